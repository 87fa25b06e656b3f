/* The protection interface: the protected-objects vector with its stack of
 * free indexes, and protection frames on the evaluation stack. */
#include "core/protect.h"

#include <stdlib.h>

#include "core/blocks.h"
#include "core/error.h"
#include "core/gc.h"
#include "core/heap.h"

/* ---- the protection vector ---- */

void init_protected_objects(zv_scheme *sc) {
  zv_int size = INITIAL_PROTECTED_OBJECTS;
  zv_int *free_list = (zv_int *)zv_c_malloc(size_t(size) * sizeof(zv_int));
  if (!free_list) out_of_memory_error(sc, "the protection table");
  block_t *b = mallocate_or_null(sc, size_t(size) * sizeof(zv_pointer));
  if (!b) {
    free(free_list);
    out_of_memory_error(sc, "the protection table");
  }
  b->ex.ex_info = nullptr;
  zv_pointer *elements = (zv_pointer *)b->dx.data;
  for (zv_int i = 0; i < size; i++) {
    elements[i] = sc->unused;
    free_list[i] = i;
  }
  sc->protected_objects_free_list = free_list;
  sc->protected_objects_free_list_loc = size - 1;
  sc->protected_objects_size = size;

  zv_pointer v = new_cell(sc, T_VECTOR | T_SAFE_PROCEDURE);
  v->object.vector.length = size;
  v->object.vector.elements.objects = elements;
  v->object.vector.block = b;
  v->object.vector.vget = nullptr;
  v->object.vector.setv.vset = nullptr;
  sc->protected_objects = v;
  add_to_gc_list(sc->vectors, v);
}

void free_protected_objects(zv_scheme *sc) {
  free(sc->protected_objects_free_list);
  sc->protected_objects_free_list = nullptr;
  sc->protected_objects_free_list_loc = -1;
}

static inline zv_pointer *protected_elements(zv_scheme *sc) {
  return sc->protected_objects->object.vector.elements.objects;
}

static inline bool protected_index_ok(zv_scheme *sc, zv_int loc) {
  return loc >= 0 && loc < sc->protected_objects_size;
}

/* Doubles the vector and pushes the new indexes, lowest first. Both new
 * areas are obtained before anything changes, so a failure raises
 * out-of-memory with the table as it was. */
static void grow_protected_objects(zv_scheme *sc) {
  zv_int old_size = sc->protected_objects_size;
  zv_int new_size = old_size * 2;
  /* A longer free-index array is harmless on its own, so it goes first. */
  zv_int *free_list =
      (zv_int *)zv_c_realloc(sc->protected_objects_free_list, size_t(new_size) * sizeof(zv_int));
  if (!free_list) out_of_memory_error(sc, "the protection table");
  sc->protected_objects_free_list = free_list;

  zv_pointer v = sc->protected_objects;
  block_t *b = reallocate_or_null(sc, v->object.vector.block, size_t(new_size) * sizeof(zv_pointer));
  if (!b) out_of_memory_error(sc, "the protection table");
  b->ex.ex_info = nullptr;
  zv_pointer *elements = (zv_pointer *)b->dx.data;
  v->object.vector.block = b;
  v->object.vector.elements.objects = elements;
  v->object.vector.length = new_size;
  sc->protected_objects_size = new_size;
  for (zv_int i = old_size; i < new_size; i++) {
    elements[i] = sc->unused;
    free_list[++sc->protected_objects_free_list_loc] = i;
  }
}

/* ---- the C interface ---- */

zv_int zv_gc_protect(zv_scheme *sc, zv_pointer x) {
  if (sc->protected_objects_free_list_loc < 0) grow_protected_objects(sc);
  zv_int loc = sc->protected_objects_free_list[sc->protected_objects_free_list_loc--];
  protected_elements(sc)[loc] = x;
  return loc;
}

void zv_gc_unprotect_at(zv_scheme *sc, zv_int loc) {
  if (!protected_index_ok(sc, loc)) return;
  zv_pointer *elements = protected_elements(sc);
  if (elements[loc] != sc->unused)
    sc->protected_objects_free_list[++sc->protected_objects_free_list_loc] = loc;
  elements[loc] = sc->unused;
}

zv_pointer zv_gc_protected_at(zv_scheme *sc, zv_int loc) {
  if (protected_index_ok(sc, loc)) {
    zv_pointer obj = protected_elements(sc)[loc];
    if (obj != sc->unused) return obj;
  }
  return sc->unspecified;
}

/* Changes the cell kept at a reserved index; an index outside the table is ignored. */
zv_pointer zv_gc_protect_via_location(zv_scheme *sc, zv_pointer x, zv_int loc) {
  if (protected_index_ok(sc, loc)) protected_elements(sc)[loc] = x;
  return x;
}

/* Keeps the index reserved but drops its cell (#f stands in); an index
 * outside the table is ignored. */
zv_pointer zv_gc_unprotect_via_location(zv_scheme *sc, zv_int loc) {
  if (protected_index_ok(sc, loc)) protected_elements(sc)[loc] = sc->F;
  return sc->F;
}

/* The host's protection frame: the stack grows first when it has reached
 * its trigger, as before any other push from outside the evaluator. */
zv_pointer zv_gc_protect_via_stack(zv_scheme *sc, zv_pointer x) {
  if (sc->stack_end >= sc->stack_resize_trigger) resize_stack_for_host(sc);
  gc_protect_via_stack(sc, x);
  return x;
}

/* Pops the top frame, which must be the caller's own protection frame; an
 * empty stack is left alone. */
zv_pointer zv_gc_unprotect_via_stack(zv_scheme *sc, zv_pointer x) {
  if (sc->stack_end - sc->stack_start >= FRAME_WORDS) sc->stack_end -= FRAME_WORDS;
  return x;
}
