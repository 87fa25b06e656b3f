/* append: any number of sequences joined into one new sequence of the first
 * argument's kind. Lists and strings go to their own appenders; vectors,
 * hash tables and lets are filled here by copying each argument into the
 * result with copy's element transfer (zv_copy_1 under append's name). */
#include <string.h>

#include "core/cell.h"
#include "core/error.h"
#include "core/gc.h"
#include "core/lets.h"
#include "core/protect.h"
#include "core/scratch.h"
#include "core/symbols.h"
#include "data/hash_tables.h"
#include "data/lists.h"
#include "data/numbers.h"
#include "data/sequences.h"
#include "data/string_ops.h"
#include "data/strings.h"
#include "data/vectors.h"

static inline size_t vector_element_size(uint8_t typ) { return (typ == T_BYTE_VECTOR) ? 1 : 8; }


/* ---- vectors ---- */

/* The element count of args' sequences, checking each against kind typ. */
static zv_int total_sequence_length(zv_scheme *sc, zv_pointer args, uint8_t typ, zv_pointer caller) {
  zv_int total = 0, i = 1;
  for (zv_pointer p = args; is_pair(p); p = cdr(p), i++) {
    zv_pointer x = car(p);
    zv_int n = sequence_length(sc, x);
    if (n < 0) wrong_type_error_nr(sc, caller, i, x, is_pair(x) ? a_proper_list_string : a_sequence_string);
    if (typ != T_VECTOR && n >= 1 &&
        (is_hash_table(x) || (is_let(x) && zv_method(sc, x, caller) == sc->undefined)))
      wrong_type_error_nr(sc, caller, i, x,
                          sc->prepackaged_type_names[typ == T_FLOAT_VECTOR ? T_REAL : T_INTEGER]);
    if (__builtin_add_overflow(total, n, &total)) total = INT64_MAX;
  }
  return total;
}

zv_pointer vector_append(zv_scheme *sc, zv_pointer args, uint8_t typ, zv_pointer caller) {
  gc_protect_via_stack(sc, args);
  zv_int total = total_sequence_length(sc, args, typ, caller);
  if (total > sc->max_vector_length) {
    gc_unprotect_via_stack(sc);
    return zv_error(sc, sc->out_of_range_symbol,
                    set_elist_4(sc, text(sc, "~S new vector length, ~D, is larger than (*zv* 'max-vector-length): ~D"),
                                caller, make_integer(sc, total), make_integer(sc, sc->max_vector_length)));
  }
  /* filled, typed vectors too: a piece that cannot be copied raises an
   * error that shows the result, which must not show unwritten memory */
  zv_pointer v = make_vector_1(sc, total, true, typ);
  add_to_gc_list(sc->vectors, v);
  if (total == 0) {
    gc_unprotect_via_stack(sc);
    return v;
  }
  /* Each argument is copied into a window cell that shares the result's
   * elements from the current offset on, so the result itself keeps its full
   * length and the collector sees every element already stored. */
  sc->y = v;
  zv_pointer copy_args = make_list(sc, 2, sc->F);
  gc_protect_via_stack(sc, v);
  sc->y = sc->nil;
  gc_protect_via_stack(sc, copy_args);
  zv_pointer window = new_cell(sc, full_type(v) & ~uint64_t(T_SUBVECTOR | T_COLLECTED));
  window->object.vector = v->object.vector;
  window->object.vector.block = nullptr;
  window->object.vector.length = 0;
  set_car(cdr(copy_args), window);
  uint8_t *base = v->object.vector.elements.bytes;
  size_t offset = 0;
  for (zv_pointer p = args; is_pair(p); p = cdr(p)) {
    zv_int n = sequence_length(sc, car(p));
    if (n < 1) continue;
    window->object.vector.length = n;
    window->object.vector.elements.bytes = base + offset;
    set_car(copy_args, car(p));
    zv_copy_1(sc, caller, copy_args);
    window->object.vector.length = 0;
    offset += size_t(n) * vector_element_size(typ);
  }
  gc_unprotect_via_stack(sc);
  gc_unprotect_via_stack(sc);
  gc_unprotect_via_stack(sc);
  return v;
}

/* ---- hash tables and lets ---- */

/* Copies every argument in args into dest, in order (later keys win). */
static zv_pointer copy_each_into(zv_scheme *sc, zv_pointer args, zv_pointer dest) {
  gc_protect_via_stack(sc, args);
  gc_protect_via_stack(sc, dest);
  zv_pointer copy_args = make_list(sc, 2, sc->F);
  set_car(cdr(copy_args), dest);
  gc_protect_via_stack(sc, copy_args);
  for (zv_pointer p = args; is_pair(p); p = cdr(p)) {
    set_car(copy_args, car(p));
    zv_copy_1(sc, sc->append_symbol, copy_args);
  }
  gc_unprotect_via_stack(sc);
  gc_unprotect_via_stack(sc);
  gc_unprotect_via_stack(sc);
  return dest;
}

static zv_pointer hash_table_append(zv_scheme *sc, zv_pointer args) {
  return copy_each_into(sc, args, make_hash_table(sc, sc->default_hash_table_length));
}

static zv_pointer let_append(zv_scheme *sc, zv_pointer args) {
  gc_protect_via_stack(sc, args);
  zv_pointer e = make_let_slowly(sc, sc->nil);
  gc_unprotect_via_stack(sc);
  return copy_each_into(sc, args, e);
}

/* ---- append ---- */

zv_pointer g_append(zv_scheme *sc, zv_pointer args) {
  if (is_null(args)) return sc->nil;
  if (is_null(cdr(args))) return car(args);
  sc->value = args;
  args = copy_proper_list(sc, args);
  sc->value = args;
  zv_pointer a1 = car(args);
  switch (type(a1)) {
  case T_NIL:
  case T_PAIR:
    return g_list_append(sc, args);
  case T_STRING:
    return g_string_append_1(sc, args, sc->append_symbol);
  case T_VECTOR:
  case T_INT_VECTOR:
  case T_FLOAT_VECTOR:
  case T_BYTE_VECTOR:
    return vector_append(sc, args, type(a1), sc->append_symbol);
  case T_HASH_TABLE:
    return hash_table_append(sc, args);
  default: {
    zv_pointer m = zv_method(sc, a1, sc->append_symbol);
    if (m != sc->undefined) return apply_method(sc, m, sc->append_symbol, args);
    if (is_let(a1)) return let_append(sc, args);
    return wrong_type_error_nr(sc, sc->append_symbol, 1, a1, a_sequence_string);
  }
  }
}

static zv_pointer append_2(zv_scheme *sc, zv_pointer a, zv_pointer b) {
  if (is_pair(a)) {
    if (!is_pair(b) && !is_null(b)) {
      zv_pointer lst = make_list(sc, 2, a);
      set_car(cdr(lst), b);
      return g_list_append(sc, lst);
    }
    /* copy a's pairs; slow moves one pair for every two copied, so a cycle ends the walk */
    sc->y = cons(sc, car(a), sc->nil);
    zv_pointer last = sc->y, p = cdr(a), slow = a;
    bool odd = false;
    while (is_pair(p)) {
      zv_pointer np = cons(sc, car(p), sc->nil);
      set_cdr(last, np);
      last = np;
      p = cdr(p);
      if (odd) slow = cdr(slow);
      odd = !odd;
      if (p == slow) break;
    }
    if (!is_null(p)) {
      sc->y = sc->nil;
      return wrong_type_error_nr(sc, sc->append_symbol, 1, a, a_proper_list_string);
    }
    set_cdr(last, b);
    zv_pointer result = sc->y;
    sc->y = sc->nil;
    return result;
  }
  /* b's own append method answers for it, as in the general append */
  if (is_null(a) && !has_active_methods(sc, b)) return b;
  return g_append(sc, set_plist_2(sc, a, b));
}

extern "C" zv_pointer zv_append(zv_scheme *sc, zv_pointer a, zv_pointer b) {
  return guard_entry(sc, [=] { return append_2(sc, a, b); });
}

zv_pointer g_append_2(zv_scheme *sc, zv_pointer args) { return append_2(sc, car(args), cadr(args)); }

zv_pointer append_p_ppp(zv_scheme *sc, zv_pointer a, zv_pointer b, zv_pointer c) {
  return g_append(sc, set_plist_3(sc, a, b, c));
}

zv_pointer append_chooser(zv_scheme *sc, zv_pointer f, int32_t args, zv_pointer, bool) {
  return (args == 2 && sc->append_2) ? sc->append_2 : f;
}
