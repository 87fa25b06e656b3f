/* fx evaluators of sequence and hash-table access, length and its tests,
 * iterate, the hash-table counting idiom, the let-ref accessor closure, and
 * a few numeric shapes: (floor (sqrt s)), random on an integer constant,
 * real-part and imag-part. Each finds its operands and calls the built-in's
 * typed implementation or generic entry, with an inline path only where the
 * answer cannot differ from the general path's. */
#include <math.h>

#include "data/arith.h"
#include "data/hash_tables.h"
#include "data/numbers.h"
#include "data/sequences.h"
#include "data/string_ops.h"
#include "data/strings.h"
#include "data/vectors.h"
#include "optimizer/fx/fx_inline.h"
#include "optimizer/fx/fx_inline_shapes.h"
#include "optimizer/fx/fx_selection.h"

using namespace fx_inline;

/* ---- element access ---- */

/* (vector-ref s1 s2), (string-ref s1 s2): s2 in opt2 of the first argument pair. */
zv_pointer fx_vref_ss(zv_scheme *sc, zv_pointer expr) {
  zv_pointer args = cdr(expr);
  return vref_of<Rs, Rs>(sc, expr, car(args), opt2(args));
}

zv_pointer fx_string_ref_ss(zv_scheme *sc, zv_pointer expr) {
  zv_pointer args = cdr(expr);
  return string_ref_of<Rs, Rs>(sc, expr, car(args), opt2(args));
}

/* (hash-table-ref table key): the entry's value (#f when absent), or an
 * open table's method or hash-table-ref's error. */
zv_pointer fx_hash_table_ref_ss(zv_scheme *sc, zv_pointer expr) {
  zv_pointer args = cdr(expr);
  return href_of<Rs, Rs>(sc, expr, car(args), opt2(args));
}

/* (hash-table-ref s1 (car s2)): s2 in opt2 of the first argument pair. The
 * key is got as the general path gets it, table first: a value without a
 * car goes to car's generic entry (a method, or car's error, before the
 * table is looked at), with the table kept while that runs. */
zv_pointer fx_hash_table_ref_car(zv_scheme *sc, zv_pointer expr) {
  zv_pointer args = cdr(expr);
  zv_pointer table = var(sc, car(args), expr);
  zv_pointer p = var(sc, opt2(args), cadr(args), table);
  if (is_pair(p)) [[likely]]
    return hash_table_ref_p_pp(sc, table, car(p));
  gc_hold(sc, table);
  zv_pointer key = g_car(sc, set_plist_1(sc, p));
  return hash_table_ref_p_pp(sc, gc_release(sc), key);
}

/* ---- length ---- */

zv_pointer fx_length_s(zv_scheme *sc, zv_pointer expr) { return length_of<Rs>(sc, expr, cadr(expr)); }

/* The length of x when it is a proper list, a string or a vector of any
 * kind; false for every other value (a dotted or circular list included),
 * whose length is the generic one. */
static inline bool plain_length(zv_scheme *sc, zv_pointer x, zv_int *len) {
  switch (type(x)) {
  case T_NIL: *len = 0; return true;
  case T_STRING: *len = string_length(x); return true;
  case T_VECTOR:
  case T_INT_VECTOR:
  case T_FLOAT_VECTOR:
  case T_BYTE_VECTOR: *len = x->object.vector.length; return true;
  case T_PAIR: /* the count is 0 for a circular list, negative for a dotted one */
    *len = zv_list_length(sc, x);
    return *len > 0;
  default: return false;
  }
}

/* (< (length s) i), (= (length s) i): s in opt3, the integer constant in
 * opt2 of the first argument pair. A proper list, string or vector is
 * compared inline; any other value takes the two calls as written (the
 * inner call's generic length, then the comparison's generic entry), so a
 * circular list, a hash table, a port, a let or a non-sequence gives the
 * general path's answer or error. */
template <bool less> static inline zv_pointer length_test(zv_scheme *sc, zv_pointer expr) {
  zv_pointer args = cdr(expr), inner = car(args), i = opt2(args);
  zv_pointer x = var(sc, opt3(args), inner);
  zv_int len;
  if (plain_length(sc, x, &len)) [[likely]]
    return truth(sc, less ? (len < integer(i)) : (len == integer(i)));
  zv_pointer n = fx_c_entry(inner)(sc, set_plist_1(sc, x));
  return fx_c_entry(expr)(sc, set_plist_2(sc, n, i));
}

zv_pointer fx_less_length_i(zv_scheme *sc, zv_pointer expr) { return length_test<true>(sc, expr); }
zv_pointer fx_num_eq_length_i(zv_scheme *sc, zv_pointer expr) { return length_test<false>(sc, expr); }

/* ---- iteration ---- */

zv_pointer fx_iterate_s(zv_scheme *sc, zv_pointer expr) { return iterate_of<Rs>(sc, expr, cadr(expr)); }

/* ---- the counting idiom ----
 * (hash-table-set! t k (+ (or (hash-table-ref t k) 0) 1)). */

/* Whether +, or and hash-table-ref still have their built-in meaning, so
 * that the sum is what the form as written computes. */
static inline bool increment_names_unchanged(zv_scheme *sc) {
  return symbol_is_unchanged(sc->add_symbol) && symbol_is_unchanged(sc->hash_table_ref_symbol) &&
         symbol_is_unchanged(sc->or_symbol);
}

/* The idiom on the values table and key. Done directly only in a mutable
 * table without key or value typers (whose tests could run any code, or
 * refuse the key or the sum), while the names of the sum keep their
 * built-in meaning: a count below the largest integer is replaced in its
 * entry, and a new key gets 1 through the table's own setter. Every other
 * case (no table, an immutable or typed one, a count that is no integer or
 * would overflow, a name rebound) evaluates the sum as written and stores
 * it through hash-table-set!, so values and errors are those of the three
 * calls (a bad count is named by +, a refused one by the setter). */
static zv_pointer fx_hash_table_increment_1(zv_scheme *sc, zv_pointer table, zv_pointer key, zv_pointer expr) {
  if (is_hash_table(table) && !is_immutable(table) && !has_flag(table, T_TYPED_HASH_TABLE) &&
      increment_names_unchanged(sc)) {
    hash_entry_t *e = hash_table_checker(table)(sc, table, key);
    if (e == sc->unentry) return zv_hash_table_set(sc, table, key, int_one);
    zv_pointer v = hash_entry_value(e);
    if (is_t_integer(v) && integer(v) < ZV_INT_MAX) {
      zv_pointer n = make_integer(sc, integer(v) + 1);
      hash_entry_set_value(e, n);
      return n;
    }
  }
  gc_hold(sc, table);
  gc_hold(sc, key);
  zv_pointer w = fx_call(sc, cdddr(expr));
  zv_pointer result = hash_table_set_p_ppp(sc, sc->stack_end[2 - 2 * FRAME_WORDS], gc_held(sc), w);
  sc->stack_end -= 2 * FRAME_WORDS;
  return result;
}

/* The idiom's step: the table and key variables as written in the call. */
zv_pointer fx_hash_table_increment(zv_scheme *sc, zv_pointer expr) {
  zv_pointer table, key;
  read2(sc, cadr(expr), caddr(expr), expr, &table, &key);
  return fx_hash_table_increment_1(sc, table, key, expr);
}

/* ---- the let-ref accessor closure ----
 * (f s) of a closure whose body is (let-ref (cdr p) 'name): s in opt2 of
 * the call, name in opt2 of its first argument pair. A value that is no
 * pair goes to cdr's generic entry (a method, or cdr's error), and what is
 * not a let to let-ref's, as the body would. */
zv_pointer fx_lint_let_ref_s(zv_scheme *sc, zv_pointer expr) {
  zv_pointer sym = opt2(cdr(expr));
  zv_pointer v = var(sc, opt2(expr), expr);
  zv_pointer e = is_pair(v) ? cdr(v) : g_cdr(sc, set_plist_1(sc, v));
  if (is_let(e) && !is_rootlet(sc, e)) [[likely]] {
    for (zv_pointer y = let_slots(e); y; y = next_slot(y))
      if (slot_symbol(y) == sym) return slot_value(y);
    return lint_let_ref_from(sc, e, let_outlet(e), sym);
  }
  return g_lint_let_ref(sc, set_plist_2(sc, e, sym));
}

/* ---- square root, random, complex parts ---- */

/* (floor (sqrt s)): s in opt2 of the first argument pair. A non-negative
 * integer below 2^53 or real below 2^104 has a root that the double square
 * root gives exactly as sqrt does (an integer's exact root included) and
 * that floor takes to an integer; every other value takes sqrt and floor
 * as written, so huge roots, NaN, infinities, negative and complex
 * arguments and non-numbers give their values and errors. */
zv_pointer fx_floor_sqrt_s(zv_scheme *sc, zv_pointer expr) {
  zv_pointer args = cdr(expr);
  zv_pointer x = var(sc, opt2(args), car(args));
  if (is_t_integer(x)) {
    zv_int n = integer(x);
    if (n >= 0 && n < (zv_int(1) << 53)) return make_integer(sc, zv_int(floor(sqrt(zv_double(n)))));
  } else if (is_t_real(x)) {
    zv_double d = real(x);
    if (d >= 0.0 && d < 0x1p104)
      return make_integer(sc, zv_int(floor(sqrt(d))));
  }
  zv_pointer root = sqrt_p_p(sc, x);
  return floor_p_p(sc, root);
}

/* (random n), n an integer constant: the car of the first argument pair. */
zv_pointer fx_random_i(zv_scheme *sc, zv_pointer expr) {
  return make_integer(sc, random_i_7i(sc, integer(cadr(expr))));
}

/* (+ i (random n)): i the car of the first argument pair, n kept as a
 * whole number in its opt3; a sum beyond the integers is the real that +
 * gives for the two. */
zv_pointer fx_add_i_random(zv_scheme *sc, zv_pointer expr) {
  zv_pointer args = cdr(expr);
  zv_int i = integer(car(args)), k = random_i_7i(sc, args->object.cons.o3.n), sum;
  if (add_overflow(i, k, &sum)) return make_real(sc, zv_double(i) + zv_double(k));
  return make_integer(sc, sum);
}

/* (real-part s), (imag-part s) */
zv_pointer fx_real_part_s(zv_scheme *sc, zv_pointer expr) { return real_part_of<Rs>(sc, expr, cadr(expr)); }
zv_pointer fx_imag_part_s(zv_scheme *sc, zv_pointer expr) { return imag_part_of<Rs>(sc, expr, cadr(expr)); }
