/* reverse and reverse!: a reversed copy of any sequence, and the in-place
 * reversal of lists, strings and the vector kinds; zv_reverse (a list's
 * reversed copy) and any_list_reverse_in_place, which the evaluator uses. */
#include <string.h>

#include "core/c_object_record.h"
#include "core/cell.h"
#include "core/error.h"
#include "core/gc.h"
#include "core/heap.h"
#include "core/lets.h"
#include "core/protect.h"
#include "core/scratch.h"
#include "core/symbols.h"
#include "data/hash_tables.h"
#include "data/lists.h"
#include "data/sequences.h"
#include "data/strings.h"
#include "data/vectors.h"


/* ---- lists ---- */

extern "C" zv_pointer zv_reverse(zv_scheme *sc, zv_pointer a) {
  if (is_null(a)) return a;
  if (!is_pair(cdr(a))) return is_null(cdr(a)) ? cons(sc, car(a), sc->nil) : cons(sc, cdr(a), car(a));
  /* x runs two pairs per pass and p one, so a circular list ends the walk */
  sc->w = cons(sc, car(a), sc->nil);
  zv_pointer x = cdr(a), p = a;
  while (is_pair(x)) {
    sc->w = cons(sc, car(x), sc->w);
    if (is_pair(cdr(x))) {
      x = cdr(x);
      sc->w = cons(sc, car(x), sc->w);
    }
    if (x == p) break;
    x = cdr(x);
    p = cdr(p);
  }
  zv_pointer result = is_null(x) ? sc->w : cons(sc, x, sc->w);
  sc->w = sc->nil;
  return result;
}

zv_pointer any_list_reverse_in_place(zv_scheme *sc, zv_pointer term, zv_pointer list) {
  if (is_null(list)) return term;
  zv_pointer p = list;
  while (true) {
    zv_pointer q = cdr(p);
    if (is_null(q)) {
      set_cdr(p, term);
      return p;
    }
    if (!is_pair(q) || is_immutable(q)) return sc->nil;
    set_cdr(p, term);
    term = p;
    p = q;
  }
}

/* ---- reverse ---- */

static zv_pointer hash_table_reverse(zv_scheme *sc, zv_pointer table) {
  zv_pointer result = make_hash_table(sc, hash_table_mask(table) + 1);
  gc_protect_via_stack(sc, result);
  hash_entry_t **elements = hash_table_elements(table);
  for (zv_int i = 0; i <= hash_table_mask(table); i++)
    for (hash_entry_t *e = elements[i]; e; e = hash_entry_next(e))
      hash_table_set(sc, result, hash_entry_value(e), hash_entry_key(e));
  gc_unprotect_via_stack(sc);
  return result;
}

/* Element i of the result is element (len - 1 - i) of the source, over the
 * whole row-major storage. */
static zv_pointer vector_reverse(zv_scheme *sc, zv_pointer p) {
  zv_int len = vector_length(p);
  zv_pointer v;
  if (type(p) != T_BYTE_VECTOR && vector_dimension_info(p))
    v = zv_vector_copy_1(sc, p); /* same kind and shape; every element is overwritten below */
  else {
    v = make_vector_1(sc, len, type(p) == T_VECTOR, type(p));
    add_to_gc_list(sc->vectors, v);
  }
  switch (type(p)) {
  case T_BYTE_VECTOR: {
    uint8_t *src = p->object.vector.elements.bytes, *dst = v->object.vector.elements.bytes;
    for (zv_int i = 0; i < len; i++) dst[i] = src[len - 1 - i];
    break;
  }
  case T_INT_VECTOR: {
    zv_int *src = p->object.vector.elements.ints, *dst = v->object.vector.elements.ints;
    for (zv_int i = 0; i < len; i++) dst[i] = src[len - 1 - i];
    break;
  }
  case T_FLOAT_VECTOR: {
    zv_double *src = p->object.vector.elements.floats, *dst = v->object.vector.elements.floats;
    for (zv_int i = 0; i < len; i++) dst[i] = src[len - 1 - i];
    break;
  }
  default: {
    zv_pointer *src = p->object.vector.elements.objects, *dst = v->object.vector.elements.objects;
    for (zv_int i = 0; i < len; i++) dst[i] = src[len - 1 - i];
    break;
  }
  }
  return v;
}

/* p's reverse; p is held in temp3 meanwhile. */
static zv_pointer reverse_held(zv_scheme *sc, zv_pointer p) {
  switch (type(p)) {
  case T_NIL:
    return sc->nil;
  case T_PAIR:
    return zv_reverse(sc, p);
  case T_STRING: {
    zv_int len = string_length(p);
    zv_pointer s = make_empty_string(sc, len, 0);
    const char *src = string_value(p);
    char *dst = string_value(s);
    for (zv_int i = 0; i < len; i++) dst[i] = src[len - 1 - i];
    return s;
  }
  case T_VECTOR:
  case T_INT_VECTOR:
  case T_FLOAT_VECTOR:
  case T_BYTE_VECTOR:
    return vector_reverse(sc, p);
  case T_HASH_TABLE:
    return hash_table_reverse(sc, p);
  case T_C_OBJECT: {
    zv_pointer m = zv_method(sc, p, sc->reverse_symbol);
    if (m != sc->undefined) return apply_method(sc, m, sc->reverse_symbol, set_plist_1(sc, p));
    zv_function f = c_type_method(sc, p, &c_object_t::reverse);
    if (!f) zv_error(sc, sc->syntax_error_symbol, set_elist_2(sc, text(sc, "attempt to reverse ~S?"), p));
    return f(sc, set_plist_1(sc, p));
  }
  case T_LET: {
    zv_pointer m = zv_method(sc, p, sc->reverse_symbol);
    if (m != sc->undefined) return apply_method(sc, m, sc->reverse_symbol, set_plist_1(sc, p));
    return zv_error(sc, sc->wrong_type_arg_symbol, set_elist_2(sc, text(sc, "can't reverse let: ~S"), p));
  }
  default:
    return method_or_bust_with_type_one_arg_p(sc, p, sc->reverse_symbol, a_sequence_string);
  }
}

/* temp3 goes back to () once the reverse is made: a root left holding p
 * would keep it alive after the program dropped it. */
zv_pointer reverse_p_p(zv_scheme *sc, zv_pointer p) {
  sc->temp3 = p;
  zv_pointer r = reverse_held(sc, p);
  sc->temp3 = sc->nil;
  return r;
}

zv_pointer g_reverse(zv_scheme *sc, zv_pointer args) { return reverse_p_p(sc, car(args)); }

/* ---- reverse! ---- */

[[noreturn]] static void reverse_immutable(zv_scheme *sc, zv_pointer p) {
  immutable_object_error(sc, set_elist_3(sc, immutable_error_string, sc->reverseb_symbol, p));
}

/* Swaps elements from both ends towards the middle. */
template <typename T> static void swap_in_place(T *a, zv_int len) {
  for (zv_int i = 0, j = len - 1; i < j; i++, j--) {
    T t = a[i];
    a[i] = a[j];
    a[j] = t;
  }
}

/* The pairs after the first are mutable and the list ends in () or comes
 * back on itself (the slow pointer meets the fast one). */
static bool is_mutable_proper_or_circular(zv_pointer p) {
  zv_pointer slow = p;
  for (bool odd = false;; odd = !odd) {
    p = cdr(p);
    if (is_null(p)) return true;
    if (!is_pair(p) || is_immutable(p)) return false;
    if (odd) slow = cdr(slow);
    if (p == slow) return true;
  }
}

zv_pointer g_reverse_in_place(zv_scheme *sc, zv_pointer args) {
  zv_pointer p = car(args);
  switch (type(p)) {
  case T_NIL:
    return sc->nil;
  case T_PAIR: {
    if (is_immutable(p)) reverse_immutable(sc, p);
    /* An improper tail or an immutable pair is found before any pair is
     * relinked, so a refused list is left as it was. */
    if (!is_mutable_proper_or_circular(p)) zv_wrong_type_arg_error(sc, "reverse!", 1, p, "a mutable, proper list");
    return any_list_reverse_in_place(sc, sc->nil, p);
  }
  case T_STRING:
    if (is_immutable(p)) reverse_immutable(sc, p);
    swap_in_place(string_value(p), string_length(p));
    return p;
  case T_BYTE_VECTOR:
    if (is_immutable(p)) reverse_immutable(sc, p);
    swap_in_place(p->object.vector.elements.bytes, vector_length(p));
    return p;
  case T_INT_VECTOR:
    if (is_immutable(p)) reverse_immutable(sc, p);
    swap_in_place(p->object.vector.elements.ints, vector_length(p));
    return p;
  case T_FLOAT_VECTOR:
    if (is_immutable(p)) reverse_immutable(sc, p);
    swap_in_place(p->object.vector.elements.floats, vector_length(p));
    return p;
  case T_VECTOR:
    if (is_immutable(p)) reverse_immutable(sc, p);
    swap_in_place(p->object.vector.elements.objects, vector_length(p));
    return p;
  default:
    break;
  }
  bool structured = is_c_object(p) || is_hash_table(p) || is_let(p);
  if (is_immutable(p)) {
    if (structured) reverse_immutable(sc, p);
    return wrong_type_error_nr(sc, sc->reverseb_symbol, 0, p, a_sequence_string);
  }
  if (!structured || has_active_methods(sc, p))
    return method_or_bust_with_type_one_arg_p(sc, p, sc->reverseb_symbol, a_sequence_string);
  return wrong_type_error_nr(sc, sc->reverseb_symbol, 0, p, text(sc, "a vector, string, or list"));
}
