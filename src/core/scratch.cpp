/* The permanent scratch lists and the integer, real and string wrapper rings. */
#include "core/scratch.h"

#include "core/blocks.h"
#include "core/heap.h"

/* A permanent immutable pair (car ()) whose cdr is given. */
static zv_pointer scratch_pair(zv_scheme *sc, zv_pointer cdr_value) {
  zv_pointer p = alloc_pointer(sc);
  set_full_type(p, SCRATCH_PAIR_TYPE);
  set_car(p, sc->nil);
  set_cdr(p, cdr_value);
  return p;
}

/* A permanent list of n pairs, every element (), ending in tail. */
static zv_pointer scratch_list(zv_scheme *sc, int n, zv_pointer tail) {
  zv_pointer p = tail;
  for (int i = 0; i < n; i++) p = scratch_pair(sc, p);
  return p;
}

/* A ring of n permanent pairs whose cars are n permanent cells of type word
 * `type`, all fields zero (an integer or real 0, an empty string). */
static zv_pointer wrapper_ring(zv_scheme *sc, int n, uint64_t type) {
  zv_pointer first = scratch_pair(sc, sc->nil);
  zv_pointer last = first;
  for (int i = 1; i < n; i++) {
    zv_pointer p = scratch_pair(sc, sc->nil);
    set_cdr(last, p);
    last = p;
  }
  set_cdr(last, first);
  zv_pointer p = first;
  for (int i = 0; i < n; i++, p = cdr(p)) {
    zv_pointer cell = alloc_pointer(sc);
    set_full_type(cell, type);
    set_car(p, cell);
  }
  return first;
}

void init_scratch_lists(zv_scheme *sc) {
  zv_pointer nil = sc->nil;
  sc->temp_cell_2 = scratch_pair(sc, nil);
  sc->t1_1 = scratch_pair(sc, nil);
  sc->t2_2 = scratch_pair(sc, nil);
  sc->t2_1 = scratch_pair(sc, sc->t2_2);
  sc->t3_3 = scratch_pair(sc, nil);
  sc->t3_2 = scratch_pair(sc, sc->t3_3);
  sc->t3_1 = scratch_pair(sc, sc->t3_2);
  sc->t4_1 = scratch_pair(sc, sc->t3_1);
  sc->z2_2 = scratch_pair(sc, nil);
  sc->z2_1 = scratch_pair(sc, sc->z2_2);
  sc->u1_1 = scratch_pair(sc, nil);
  sc->u2_2 = scratch_pair(sc, nil);
  sc->u2_1 = scratch_pair(sc, sc->u2_2);

  sc->plist_1 = scratch_list(sc, 1, nil);
  sc->plist_2_2 = scratch_pair(sc, nil);
  sc->plist_2 = scratch_pair(sc, sc->plist_2_2);
  sc->plist_3 = scratch_list(sc, 3, nil);
  sc->qlist_2 = scratch_list(sc, 2, nil);
  sc->qlist_3 = scratch_list(sc, 3, nil);
  sc->clist_1 = scratch_list(sc, 1, nil);
  sc->dlist_1 = scratch_list(sc, 1, nil);

  sc->elist_1 = scratch_list(sc, 1, nil);
  sc->elist_2 = scratch_list(sc, 2, nil);
  sc->elist_3 = scratch_list(sc, 3, nil);
  sc->elist_4 = scratch_list(sc, 4, nil);
  sc->elist_5 = scratch_list(sc, 5, nil);
  sc->elist_6 = scratch_list(sc, 1, sc->elist_5);
  sc->elist_7 = scratch_list(sc, 2, sc->elist_5);

  sc->integer_wrappers = wrapper_ring(sc, INTEGER_WRAPPERS, INTEGER_WRAPPER_TYPE);
  sc->real_wrappers = wrapper_ring(sc, REAL_WRAPPERS, REAL_WRAPPER_TYPE);
  sc->string_wrappers = wrapper_ring(sc, STRING_WRAPPERS, STRING_WRAPPER_TYPE);
  /* A string wrapper lent before it is set still reads as a valid empty
   * text: point each at one permanent NUL byte. */
  char *empty = permalloc(sc, 1);
  empty[0] = '\0';
  zv_pointer p = sc->string_wrappers;
  for (int i = 0; i < STRING_WRAPPERS; i++, p = cdr(p)) car(p)->object.string.svalue = empty;
}
