/* The computations of the list, predicate and sequence evaluators done
 * inline, each written once over operand readers: a reader says where a
 * variable's value is found (searched from the current let, from the
 * enclosing let, the global slot, or a fixed slot of either let), and every
 * evaluator of a family is one instance of its family's shape with the
 * readers its letters name (fx_car_s, fx_car_t, fx_car_T ...).
 *
 * A shape reads its operands in the general path's order: an operand of
 * the call before a later one, an inner call's operands before the call
 * that uses its result. A value that waits while a later read or call may
 * run code (the unbound-variable handling, a method) is handed on as held,
 * or waits in a protection frame. */
#ifndef ZV_OPTIMIZER_FX_FX_INLINE_SHAPES_H
#define ZV_OPTIMIZER_FX_FX_INLINE_SHAPES_H

#include "core/constants.h"
#include "core/protect.h"
#include "core/scratch.h"
#include "data/equal.h"
#include "data/hash_tables.h"
#include "data/lists.h"
#include "data/numbers.h"
#include "data/sequences.h"
#include "data/string_ops.h"
#include "data/strings.h"
#include "data/vectors.h"
#include "eval/c_functions.h"
#include "optimizer/fx/fx_inline.h"

namespace fx_inline {

/* ---- operand readers ----
 * R::get(sc, sym, form, held1, held2): the value of variable sym, as
 * written in the code, form being the innermost call that reads it (named
 * by an unbound-variable error) and held1, held2 values read before, kept
 * while the unbound-variable handling runs. R::peek(sc, sym): the value,
 * or null for a variable without a binding (no handling, nothing run). A
 * slot reader reads nothing from the code: sym is not looked at, and a
 * slot is always bound. Rc is a constant of the code: its value is sym. */

inline zv_pointer found(zv_scheme *sc, zv_pointer v, zv_pointer sym, zv_pointer form, zv_pointer h1,
                        zv_pointer h2) {
  if (!v) [[unlikely]]
    return unbound_in(sc, sym, form, h1, h2);
  return v;
}

/* A variable searched for by Look, raising the unbound-variable error when
 * it has no binding. */
template <zv_pointer (*Look)(zv_scheme *, zv_pointer)> struct SearchedVar {
  static constexpr bool may_be_unbound = true;
  static zv_pointer peek(zv_scheme *sc, zv_pointer sym) { return Look(sc, sym); }
  static zv_pointer get(zv_scheme *sc, zv_pointer sym, zv_pointer form, zv_pointer h1 = nullptr,
                        zv_pointer h2 = nullptr) {
    return found(sc, peek(sc, sym), sym, form, h1, h2);
  }
};
/* s: searched from the current let. */
using Rs = SearchedVar<fx_lookup_s>;
/* o: searched from the enclosing let, past the current let's own slots. */
using Ro = SearchedVar<fx_lookup_o>;
/* g: the global slot while the symbol has never been bound locally, else as s. */
using Rg = SearchedVar<fx_lookup_g>;
/* t, u, v: slot N of the current let. */
template <int N> struct Rslot {
  static constexpr bool may_be_unbound = false;
  static zv_pointer peek(zv_scheme *sc, zv_pointer) { return fx_slot_value(sc, N); }
  static zv_pointer get(zv_scheme *sc, zv_pointer, zv_pointer, zv_pointer = nullptr, zv_pointer = nullptr) {
    return fx_slot_value(sc, N);
  }
};
/* T, U, V: slot N of the enclosing let. */
template <int N> struct Router {
  static constexpr bool may_be_unbound = false;
  static zv_pointer peek(zv_scheme *sc, zv_pointer) { return fx_outer_slot_value(sc, N); }
  static zv_pointer get(zv_scheme *sc, zv_pointer, zv_pointer, zv_pointer = nullptr, zv_pointer = nullptr) {
    return fx_outer_slot_value(sc, N);
  }
};
/* c: a constant (or a quoted datum cached without its quote). */
struct Rc {
  static constexpr bool may_be_unbound = false;
  static zv_pointer peek(zv_scheme *, zv_pointer c) { return c; }
  static zv_pointer get(zv_scheme *, zv_pointer c, zv_pointer, zv_pointer = nullptr, zv_pointer = nullptr) {
    return c;
  }
};
using Rt = Rslot<1>;
using Ru = Rslot<2>;
using Rv = Rslot<3>;
using RT = Router<1>;
using RU = Router<2>;
using RV = Router<3>;

/* Two operands in order; the second read keeps the first. */
template <class A, class B>
inline void read_two(zv_scheme *sc, zv_pointer form, zv_pointer as, zv_pointer bs, zv_pointer *a, zv_pointer *b) {
  *a = A::get(sc, as, form);
  *b = B::get(sc, bs, form, *a);
}

/* ---- pair construction ----
 * Both values are read before the cell is taken, and each is held by a let
 * or the code while it is. Only a value that the unbound-variable handling
 * supplied is held by nothing: that path keeps both in frames. */

template <class A, class B>
[[gnu::cold, gnu::noinline]] zv_pointer cons_unbound(zv_scheme *sc, zv_pointer form, zv_pointer as, zv_pointer bs) {
  zv_pointer x = A::get(sc, as, form);
  gc_hold(sc, x);
  gc_hold(sc, B::get(sc, bs, form, x));
  zv_pointer p = cons(sc, x, gc_held(sc));
  sc->stack_end -= 2 * FRAME_WORDS;
  return p;
}

/* (cons a b), as and bs the operands as written (or cached). */
template <class A, class B> inline zv_pointer cons_of(zv_scheme *sc, zv_pointer form, zv_pointer as, zv_pointer bs) {
  zv_pointer x = A::peek(sc, as), y = B::peek(sc, bs);
  if ((A::may_be_unbound && !x) || (B::may_be_unbound && !y)) [[unlikely]]
    return cons_unbound<A, B>(sc, form, as, bs);
  return cons(sc, x, y);
}

/* ---- list accessors ---- */

/* (acc x): the accessor's value of x's value (Acc of fx_inline.h). */
template <class Acc, class R> inline zv_pointer accessor(zv_scheme *sc, zv_pointer form, zv_pointer sym) {
  return fx_access<Acc>(sc, R::get(sc, sym, form));
}

/* car or cdr of x: inline on a pair, else the built-in's generic entry
 * (which finds a method or raises car's or cdr's error); *pending waits
 * in a frame meanwhile. */
template <bool is_car> inline zv_pointer car_or_cdr(zv_scheme *sc, zv_pointer x, zv_pointer *pending = nullptr) {
  if (is_pair(x)) return is_car ? car(x) : cdr(x);
  if (pending) gc_hold(sc, *pending);
  zv_pointer r = is_car ? g_car(sc, set_plist_1(sc, x)) : g_cdr(sc, set_plist_1(sc, x));
  if (pending) *pending = gc_release(sc);
  return r;
}

/* (car x) or (cdr x) of the inner call in = (car x), x read by R. */
template <bool is_car, class R = Rs>
inline zv_pointer inner_car(zv_scheme *sc, zv_pointer in, zv_pointer *pending = nullptr) {
  return car_or_cdr<is_car>(sc, R::get(sc, cadr(in), in, pending ? *pending : nullptr), pending);
}

/* ---- predicates ----
 * test(v): the inline answer; generic: the built-in's generic entry. */

struct Null {
  static bool test(zv_scheme *sc, zv_pointer v) { return v == sc->nil; }
  static zv_pointer generic(zv_scheme *sc, zv_pointer args) { return g_is_null(sc, args); }
};
struct Pair {
  static bool test(zv_scheme *, zv_pointer v) { return is_pair(v); }
  static zv_pointer generic(zv_scheme *sc, zv_pointer args) { return g_is_pair(sc, args); }
};
struct Symbol {
  static bool test(zv_scheme *, zv_pointer v) { return type(v) == T_SYMBOL; }
  static zv_pointer generic(zv_scheme *sc, zv_pointer args) { return g_is_symbol(sc, args); }
};
struct Eof {
  static bool test(zv_scheme *, zv_pointer v) { return v == eof_object; }
  static zv_pointer generic(zv_scheme *sc, zv_pointer args) { return g_is_eof_object(sc, args); }
};
struct Integer {
  static bool test(zv_scheme *, zv_pointer v) { return type(v) == T_INTEGER; }
  static zv_pointer generic(zv_scheme *sc, zv_pointer args) { return g_is_integer(sc, args); }
};
struct String {
  static bool test(zv_scheme *, zv_pointer v) { return type(v) == T_STRING; }
  static zv_pointer generic(zv_scheme *sc, zv_pointer args) { return g_is_string(sc, args); }
};
struct Vector {
  static bool test(zv_scheme *, zv_pointer v) { return t_vector_p[type(v)]; }
  static zv_pointer generic(zv_scheme *sc, zv_pointer args) { return g_is_vector(sc, args); }
};
struct Procedure {
  static bool test(zv_scheme *, zv_pointer v) { return zv_is_procedure(v); }
  static zv_pointer generic(zv_scheme *sc, zv_pointer args) { return g_is_procedure(sc, args); }
};
struct ProperList {
  static bool test(zv_scheme *sc, zv_pointer v) { return zv_is_proper_list(sc, v); }
  static zv_pointer generic(zv_scheme *sc, zv_pointer args) { return g_is_proper_list(sc, args); }
};
struct Keyword {
  static bool test(zv_scheme *, zv_pointer v) { return is_keyword(v); }
  static zv_pointer generic(zv_scheme *sc, zv_pointer args) { return g_is_keyword(sc, args); }
};

/* P's answer for v: #t inline, else what the generic predicate says for an
 * open value, else #f. */
template <class P> inline zv_pointer answer(zv_scheme *sc, zv_pointer v) {
  if (P::test(sc, v)) return sc->T;
  if (has_active_methods(sc, v)) [[unlikely]]
    return P::generic(sc, set_plist_1(sc, v));
  return sc->F;
}

/* The answer of the predicate of one type code that call e makes: the code
 * is the byte of opt3 of e's first argument pair; an open value is asked
 * through e's own generic entry (the predicate that the code names). */
inline zv_pointer type_answer(zv_scheme *sc, zv_pointer e, zv_pointer v) {
  if (uint8_t(type(v)) == cdr(e)->object.cons.o3.opt_type) return sc->T;
  if (has_active_methods(sc, v)) [[unlikely]]
    return fx_c_entry(e)(sc, set_plist_1(sc, v));
  return sc->F;
}

/* (p? x) */
template <class P, class R> inline zv_pointer predicate(zv_scheme *sc, zv_pointer form, zv_pointer sym) {
  return answer<P>(sc, R::get(sc, sym, form));
}

/* (not x): asks no method, #t exactly for #f. */
template <class R> inline zv_pointer not_of(zv_scheme *sc, zv_pointer form, zv_pointer sym) {
  return truth(sc, R::get(sc, sym, form) == sc->F);
}

/* (not (p? x)): form is the inner call, which reads x. */
template <class P, class R> inline zv_pointer not_predicate(zv_scheme *sc, zv_pointer form, zv_pointer sym) {
  return answer<P>(sc, R::get(sc, sym, form)) == sc->F ? sc->T : sc->F;
}

/* (p? (acc x)): form is the inner call. Without the needed pairs, the
 * accessor's generic entry gives the element (a method's answer, or its
 * error). */
template <class Acc, class P, class R>
inline zv_pointer predicate_of_element(zv_scheme *sc, zv_pointer form, zv_pointer sym) {
  return answer<P>(sc, fx_access<Acc>(sc, R::get(sc, sym, form)));
}

/* ---- identity, membership, character equality ---- */

/* (eq? a b) by eq?'s identity rule. */
template <class A, class B> inline zv_pointer is_eq_of(zv_scheme *sc, zv_pointer form, zv_pointer as, zv_pointer bs) {
  zv_pointer a, b;
  read_two<A, B>(sc, form, as, bs, &a, &b);
  return truth(sc, zv_is_eq(a, b));
}

/* (memq a b): memq's own search (an open list's method, or its error). */
template <class A, class B> inline zv_pointer memq_of(zv_scheme *sc, zv_pointer form, zv_pointer as, zv_pointer bs) {
  zv_pointer a, b;
  read_two<A, B>(sc, form, as, bs, &a, &b);
  return memq_p_pp(sc, a, b);
}

/* (eq? (acc x) 'q): an element got through a method is compared by the
 * identity rule too. */
template <class Acc, class R>
inline zv_pointer is_eq_element_q(zv_scheme *sc, zv_pointer form, zv_pointer sym, zv_pointer datum) {
  return truth(sc, zv_is_eq(fx_access<Acc>(sc, R::get(sc, sym, form)), datum));
}

/* (char=? x c), c the constant: identity of the shared character cells;
 * anything else (x or c no character) goes to the call's own generic entry
 * (a method, or char=?'s error for the argument at fault). */
template <class R> inline zv_pointer char_eq_of(zv_scheme *sc, zv_pointer e, zv_pointer sym, zv_pointer c) {
  zv_pointer v = R::get(sc, sym, e);
  if (type(c) == T_CHARACTER) [[likely]] {
    if (v == c) return sc->T;
    if (type(v) == T_CHARACTER) return sc->F;
  }
  return fx_c_entry(e)(sc, set_plist_2(sc, v, c));
}

/* ---- car and cdr inside calls ----
 * Places: E = (f a1 a2); an inner (car x) has its variable at its cadr. */

/* (f (car x)), (f (cdr x)): f's generic entry on t1_1. */
template <bool is_car, class R> inline zv_pointer c_car(zv_scheme *sc, zv_pointer e) {
  set_car(sc->t1_1, inner_car<is_car, R>(sc, cadr(e)));
  return fx_c_entry(e)(sc, sc->t1_1);
}

/* (p? (car x)), p? the predicate of the type code in the byte of opt3 of
 * the first argument pair: the predicate's answer for the car. */
template <class R> inline zv_pointer is_type_car(zv_scheme *sc, zv_pointer e) {
  return type_answer(sc, e, inner_car<true, R>(sc, cadr(e)));
}

/* (f a (car x)): a is read first, as the general path reads it, and waits
 * while the car is taken (a car method may run code that uses t2_1). */
template <class A, class B> inline zv_pointer c_a_car(zv_scheme *sc, zv_pointer e) {
  zv_pointer a = A::get(sc, cadr(e), e);
  zv_pointer b = inner_car<true, B>(sc, caddr(e), &a);
  return entry2(sc, e, a, b);
}

/* (cons (car x) b) */
template <class A, class B> inline zv_pointer cons_car(zv_scheme *sc, zv_pointer e) {
  zv_pointer a = inner_car<true, A>(sc, cadr(e));
  zv_pointer d = B::get(sc, caddr(e), e, a);
  return kept_call(sc, cons, a, d); /* a may be a method's new value, d the unbound-variable handling's */
}

/* (f (car x) (car y)), (f (cdr x) (cdr y)): f's typed implementation,
 * cached in opt3 of E. */
template <bool is_car, class A, class B> inline zv_pointer typed_two_cars(zv_scheme *sc, zv_pointer e) {
  zv_pointer a = inner_car<is_car, A>(sc, cadr(e));
  zv_pointer b = inner_car<is_car, B>(sc, caddr(e), &a);
  return kept_call(sc, reinterpret_cast<zv_p_pp_t>(opt3(e)), a, b);
}

/* (eq? (car x) (car y)) by eq?'s identity rule. */
template <class A, class B> inline zv_pointer is_eq_two_cars(zv_scheme *sc, zv_pointer e) {
  zv_pointer a = inner_car<true, A>(sc, cadr(e));
  zv_pointer b = inner_car<true, B>(sc, caddr(e), &a);
  return truth(sc, zv_is_eq(a, b));
}

/* ---- sequences, hash tables, length, iterate, complex parts ---- */

template <class A, class B> inline zv_pointer vref_of(zv_scheme *sc, zv_pointer form, zv_pointer as, zv_pointer bs) {
  zv_pointer v, i;
  read_two<A, B>(sc, form, as, bs, &v, &i);
  return vector_ref_p_pp(sc, v, i);
}

template <class A, class B>
inline zv_pointer string_ref_of(zv_scheme *sc, zv_pointer form, zv_pointer as, zv_pointer bs) {
  zv_pointer s, i;
  read_two<A, B>(sc, form, as, bs, &s, &i);
  return string_ref_p_pp(sc, s, i);
}

/* (hash-table-ref table key): the entry's value (#f when absent), or an
 * open table's method or hash-table-ref's error. */
template <class A, class B> inline zv_pointer href_of(zv_scheme *sc, zv_pointer form, zv_pointer as, zv_pointer bs) {
  zv_pointer table, key;
  read_two<A, B>(sc, form, as, bs, &table, &key);
  return hash_table_ref_p_pp(sc, table, key);
}

/* (vector-set! v i x): the typed vector-set!, with its checks and errors. */
template <class A, class B, class C>
inline zv_pointer vset_of(zv_scheme *sc, zv_pointer form, zv_pointer as, zv_pointer bs, zv_pointer cs) {
  zv_pointer v, i;
  read_two<A, B>(sc, form, as, bs, &v, &i);
  zv_pointer x = C::get(sc, cs, form, v, i);
  return vector_set_p_ppp(sc, v, i, x);
}

/* (iterate x): the iterator's next function; any other value goes to
 * iterate's generic entry (a method, or its error). */
template <class R> inline zv_pointer iterate_of(zv_scheme *sc, zv_pointer form, zv_pointer sym) {
  zv_pointer it = R::get(sc, sym, form);
  if (is_iterator(it)) [[likely]]
    return it->object.iter.next(sc, it);
  return g_iterate(sc, set_plist_1(sc, it));
}

template <class R> inline zv_pointer length_of(zv_scheme *sc, zv_pointer form, zv_pointer sym) {
  return zv_length(sc, R::get(sc, sym, form));
}

/* (real-part x), (imag-part x): a complex number's part inline, every
 * other value by the typed implementations. */
template <class R> inline zv_pointer real_part_of(zv_scheme *sc, zv_pointer form, zv_pointer sym) {
  zv_pointer x = R::get(sc, sym, form);
  if (type(x) == T_COMPLEX) return make_real(sc, real_part(x));
  return real_part_p_p(sc, x);
}
template <class R> inline zv_pointer imag_part_of(zv_scheme *sc, zv_pointer form, zv_pointer sym) {
  zv_pointer x = R::get(sc, sym, form);
  if (type(x) == T_COMPLEX) return make_real(sc, imag_part(x));
  return imag_part_p_p(sc, x);
}

/* ---- vector elements inside calls ---- */

/* Element i of a one-dimensional normal vector v with i in range: no call, no allocation. */
inline bool element(zv_pointer v, zv_pointer i, zv_pointer *r) {
  if (is_t_integer(i) && type(v) == T_VECTOR && vector_has_one_dimension(v) &&
      uint64_t(integer(i)) < uint64_t(vector_length(v))) {
    *r = vector_elements(v)[integer(i)];
    return true;
  }
  return false;
}

/* The typed vector-ref on v and i, both kept meanwhile. */
[[gnu::noinline]] inline zv_pointer vref_kept(zv_scheme *sc, zv_pointer v, zv_pointer i) {
  return kept_call(sc, vector_ref_p_pp, v, i);
}

/* (vector-ref v i); *pending waits in a frame when the typed vector-ref runs. */
inline zv_pointer vref(zv_scheme *sc, zv_pointer v, zv_pointer i, zv_pointer *pending = nullptr) {
  zv_pointer r;
  if (element(v, i, &r)) return r;
  if (!pending) return vref_kept(sc, v, i);
  gc_hold(sc, *pending);
  r = vref_kept(sc, v, i);
  *pending = gc_release(sc);
  return r;
}

/* (vector-ref b1 b2) of the inner call in, b1 read by A and b2 by B. */
template <class A = Rs, class B = Rs>
inline zv_pointer inner_vref(zv_scheme *sc, zv_pointer in, zv_pointer *pending = nullptr) {
  zv_pointer p = pending ? *pending : nullptr;
  zv_pointer v = A::get(sc, cadr(in), in, p);
  zv_pointer i = B::get(sc, caddr(in), in, p, v);
  return vref(sc, v, i, pending);
}

/* (vector-ref (vector-ref a b) c) */
template <class A, class B, class C> inline zv_pointer vref_vref(zv_scheme *sc, zv_pointer e) {
  zv_pointer w = inner_vref<A, B>(sc, cadr(e));
  zv_pointer j = C::get(sc, caddr(e), e, w);
  return vref(sc, w, j);
}

/* (vector-ref a (vector-ref b c)) */
template <class A, class B, class C> inline zv_pointer vref_of_vref(zv_scheme *sc, zv_pointer e) {
  zv_pointer in = caddr(e);
  zv_pointer v = A::get(sc, cadr(e), e);
  zv_pointer w = B::get(sc, cadr(in), in, v);
  zv_pointer i = C::get(sc, caddr(in), in, v, w);
  zv_pointer k = vref(sc, w, i, &v);
  return vref(sc, v, k);
}

/* (eq? a (vector-ref b c)) by eq?'s identity rule. */
template <class A, class B, class C> inline zv_pointer is_eq_vref(zv_scheme *sc, zv_pointer e) {
  zv_pointer a = A::get(sc, cadr(e), e);
  zv_pointer el = inner_vref<B, C>(sc, caddr(e), &a);
  return truth(sc, zv_is_eq(a, el));
}

/* (eq? (vector-ref a b) c) by eq?'s identity rule, c the constant cached
 * in opt3 of the first argument pair. */
template <class A, class B> inline zv_pointer is_eq_vref_c(zv_scheme *sc, zv_pointer e) {
  return truth(sc, zv_is_eq(inner_vref<A, B>(sc, cadr(e)), opt3(cdr(e))));
}

} // namespace fx_inline

#endif
