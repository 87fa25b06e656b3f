/* The shapes of the inline arithmetic and comparison evaluators, written
 * once over operand readers: each member is one shape instantiated with
 * readers that say where its operands are (a variable searched from the
 * current let, from its outlet or through the global slot; a slot of the
 * current let or of its outlet; a constant of the code). The s members and
 * their let-relative variants share these shapes, so a variant computes
 * exactly what its s member computes, fallbacks and errors included. */
#ifndef ZV_OPTIMIZER_FX_FX_INLINE_NUMERIC_H
#define ZV_OPTIMIZER_FX_FX_INLINE_NUMERIC_H

#include "data/float_order.h"
#include "optimizer/fx/fx_inline.h"

namespace fx_inline {

/* ---- places in a call E = (f a1 a2) ---- */

struct Arg1 {
  static zv_pointer at(zv_pointer e) { return cadr(e); }
};
struct Arg2 {
  static zv_pointer at(zv_pointer e) { return caddr(e); }
};
/* The second argument's value as the classifier stored it: a quoted datum
 * without its quote. */
struct Datum2 {
  static zv_pointer at(zv_pointer e) { return opt2(cdr(e)); }
};

/* ---- operand readers ----
 * peek(sc, e): the operand's value in call e, null for a variable without a
 * binding (never allocates, never runs code). read(sc, e, held1, held2): the
 * value, a variable without a binding through the unbound-variable handling
 * with e as the form, held1 and held2 waiting meanwhile. symbol(e): the
 * variable, for the readers that search. */

template <class P> struct Searched { /* s: from the current let */
  static constexpr bool may_be_unbound = true;
  static zv_pointer symbol(zv_pointer e) { return P::at(e); }
  static zv_pointer peek(zv_scheme *sc, zv_pointer e) { return fx_lookup_s(sc, P::at(e)); }
  static zv_pointer read(zv_scheme *sc, zv_pointer e, zv_pointer h1 = nullptr, zv_pointer h2 = nullptr) {
    return var(sc, P::at(e), e, h1, h2);
  }
};
template <class P> struct Global { /* g: the global slot while the symbol is global, else as s */
  static constexpr bool may_be_unbound = true;
  static zv_pointer symbol(zv_pointer e) { return P::at(e); }
  static zv_pointer peek(zv_scheme *sc, zv_pointer e) { return fx_lookup_g(sc, P::at(e)); }
  static zv_pointer read(zv_scheme *sc, zv_pointer e, zv_pointer h1 = nullptr, zv_pointer h2 = nullptr) {
    return global_var(sc, P::at(e), e, h1, h2);
  }
};
template <class P> struct Outer { /* o: from the outlet of the current let */
  static constexpr bool may_be_unbound = true;
  static zv_pointer symbol(zv_pointer e) { return P::at(e); }
  static zv_pointer peek(zv_scheme *sc, zv_pointer e) { return fx_lookup_o(sc, P::at(e)); }
  static zv_pointer read(zv_scheme *sc, zv_pointer e, zv_pointer h1 = nullptr, zv_pointer h2 = nullptr) {
    return outlet_var(sc, P::at(e), e, h1, h2);
  }
};
template <int N> struct Slot { /* t, u, v: slot N of the current let */
  static constexpr bool may_be_unbound = false;
  static zv_pointer symbol(zv_pointer) { return nullptr; }
  static zv_pointer peek(zv_scheme *sc, zv_pointer) { return fx_slot_value(sc, N); }
  static zv_pointer read(zv_scheme *sc, zv_pointer, zv_pointer = nullptr, zv_pointer = nullptr) {
    return fx_slot_value(sc, N);
  }
};
template <int N> struct OuterSlot { /* T, U, V: slot N of the current let's outlet */
  static constexpr bool may_be_unbound = false;
  static zv_pointer symbol(zv_pointer) { return nullptr; }
  static zv_pointer peek(zv_scheme *sc, zv_pointer) { return fx_outer_slot_value(sc, N); }
  static zv_pointer read(zv_scheme *sc, zv_pointer, zv_pointer = nullptr, zv_pointer = nullptr) {
    return fx_outer_slot_value(sc, N);
  }
};
template <class P> struct Constant { /* i, f, c: the constant in the code */
  static constexpr bool may_be_unbound = false;
  static zv_pointer symbol(zv_pointer) { return nullptr; }
  static zv_pointer peek(zv_scheme *, zv_pointer e) { return P::at(e); }
  static zv_pointer read(zv_scheme *, zv_pointer e, zv_pointer = nullptr, zv_pointer = nullptr) { return P::at(e); }
};
template <int N> struct Digit { /* 0, 1, 2: the literal of the name, a shared small integer */
  static constexpr bool may_be_unbound = false;
  static zv_pointer symbol(zv_pointer) { return nullptr; }
  static zv_pointer peek(zv_scheme *, zv_pointer) { return small_ints[N]; }
  static zv_pointer read(zv_scheme *, zv_pointer, zv_pointer = nullptr, zv_pointer = nullptr) { return small_ints[N]; }
};

/* The readers by the letters of the members' names; a trailing 1 or 2 is
 * the argument the letter stands for where the place matters. */
namespace operand {
using s1 = Searched<Arg1>;
using s2 = Searched<Arg2>;
using o1 = Outer<Arg1>;
using o2 = Outer<Arg2>;
using g2 = Global<Arg2>;
using k1 = Constant<Arg1>;
using k2 = Constant<Arg2>;
using c2 = Constant<Datum2>;
using t = Slot<1>;
using u = Slot<2>;
using v = Slot<3>;
using T = OuterSlot<1>;
using U = OuterSlot<2>;
using V = OuterSlot<3>;
} // namespace operand

/* ---- + and - by one: (op x 1) ----
 * An integer inline; anything else, and the largest (smallest) integer, by
 * the built-in's own one-step fallback, which gives the real on overflow. */

template <bool add, class X> inline zv_pointer by_one(zv_scheme *sc, zv_pointer e) {
  zv_pointer x = X::read(sc, e);
  if (is_t_integer(x)) {
    zv_int r;
    if (!(add ? add_overflow(integer(x), 1, &r) : subtract_overflow(integer(x), 1, &r))) return make_integer(sc, r);
  }
  return add ? g_add_x1_1(sc, x, 1) : minus_c1(sc, x);
}

/* ---- (op a b) for +, - and *: a read before b ---- */

template <class Op, class A, class B> inline zv_pointer arith2(zv_scheme *sc, zv_pointer e) {
  zv_pointer a = A::read(sc, e);
  zv_pointer b = B::read(sc, e, a);
  return arith<Op>(sc, a, b);
}

/* ---- squares ---- */

/* The square of X's operand in call in, read as (* x x) reads it: a
 * searched variable without a binding goes to the handling twice. */
template <class X> inline zv_pointer square_of(zv_scheme *sc, zv_pointer in) {
  if constexpr (X::may_be_unbound)
    return fx_sqr_var(sc, X::symbol(in), in);
  else
    return fx_sqr_1(sc, X::read(sc, in));
}

/* (+ (* x x) y), the square E's first argument: two reals, or two complex
 * numbers, without an intermediate cell (each operation rounded on its own,
 * in the order of the general path); otherwise the square as * makes it,
 * then y read, then +. */
template <class X, class Y> zv_pointer add_sqr(zv_scheme *sc, zv_pointer e) {
  zv_pointer in = cadr(e);
  zv_pointer a = X::peek(sc, in), b = Y::peek(sc, e);
  if (a && b) {
    if (is_t_real(a) && is_t_real(b)) return make_real(sc, ordered_add(real(a) * real(a), real(b)));
    if (type(a) == T_COMPLEX && type(b) == T_COMPLEX) {
      /* the square as * makes it (a real when its imaginary part is 0.0), then the sum as + makes it */
      zv_double r1 = real_part(a), i1 = imag_part(a), r2 = real_part(b), i2 = imag_part(b);
      zv_double re = r1 * r1 - i1 * i1, im = r1 * i1 + r1 * i1;
      if (im == 0.0) return make_complex_not_0i(sc, re + r2, i2);
      return make_complex(sc, re + r2, im + i2);
    }
  }
  zv_pointer x = square_of<X>(sc, in);
  b = Y::read(sc, e, x);
  return generic_kept<Add>(sc, x, b);
}

/* ---- (op a (car c)) ----
 * a read first, then the car of c's value (inline on a pair, else car's
 * generic entry, which finds a method or raises car's error) while a waits
 * in a frame. C's place is in the inner call (car c) = caddr(E). */

template <class C> inline zv_pointer car_operand(zv_scheme *sc, zv_pointer e, zv_pointer *pending) {
  zv_pointer in = caddr(e);
  zv_pointer c = C::read(sc, in, *pending);
  if (is_pair(c)) return car(c);
  gc_hold(sc, *pending);
  zv_pointer r = FxCar::generic(sc, set_plist_1(sc, c));
  *pending = gc_release(sc);
  return r;
}

template <class Op, class A, class C> inline zv_pointer arith_car(zv_scheme *sc, zv_pointer e) {
  zv_pointer x = A::read(sc, e);
  zv_pointer a = car_operand<C>(sc, e, &x);
  return arith<Op>(sc, x, a);
}

/* ---- comparisons ---- */

/* x op n, n the integer constant k: a real x is compared with n as the
 * nearest double, as the generic comparison converts it. */
template <class Op> inline zv_pointer compare_int(zv_scheme *sc, zv_pointer e, zv_pointer x, zv_pointer k) {
  if (is_t_integer(x)) return truth(sc, Op::ii(integer(x), integer(k)));
  if (is_t_real(x)) return truth(sc, Op::dd(real(x), zv_double(integer(k))));
  return entry2(sc, e, x, k);
}

/* (op a b), a read before b: two integers or two reals inline, else the call's generic entry. */
template <class Op, class A, class B> inline zv_pointer compare2(zv_scheme *sc, zv_pointer e) {
  zv_pointer a = A::read(sc, e);
  zv_pointer b = B::read(sc, e, a);
  return compare<Op>(sc, e, a, b);
}

/* (op a k), k an integer constant (or a literal digit). */
template <class Op, class A, class K> inline zv_pointer compare_k(zv_scheme *sc, zv_pointer e) {
  return compare_int<Op>(sc, e, A::read(sc, e), K::read(sc, e));
}

} // namespace fx_inline

#endif
