/* fx evaluators of +, - and * on two variables or a variable and a numeric
 * constant, and of squares. Each computes two integers (with the overflow
 * test) or two reals inline and hands every other pair of operands to the
 * built-in's typed implementation, so values, open-let methods and error
 * messages are those of the generic call on the same two values; an integer
 * result that does not fit in 64 bits becomes the real the generic call
 * gives. */
#include "core/scratch.h"
#include "optimizer/fx_inline.h"

using namespace fx_inline;

namespace {

/* ---- operands ----
 * E = (op a b): a is cadr(E), b caddr(E). */

inline zv_pointer first_var(zv_scheme *sc, zv_pointer e) { return var(sc, cadr(e), e); }
inline zv_pointer second_var(zv_scheme *sc, zv_pointer e) { return var(sc, caddr(e), e); }

/* ---- (op s 1) ---- */

template <bool add> inline zv_pointer by_one(zv_scheme *sc, zv_pointer e) {
  zv_pointer x = first_var(sc, e);
  if (is_t_integer(x)) {
    zv_int r;
    if (!(add ? add_overflow(integer(x), 1, &r) : subtract_overflow(integer(x), 1, &r))) return make_integer(sc, r);
  }
  return add ? g_add_x1_1(sc, x, 1) : minus_c1(sc, x);
}

/* ---- (op s i) and (op i s) ----
 * Op on two integers inline; otherwise (and on overflow) the typed
 * implementation with the operands in the call's order. */

template <class Op, bool constant_first> inline zv_pointer with_int(zv_scheme *sc, zv_pointer e) {
  zv_pointer k = constant_first ? cadr(e) : caddr(e);
  zv_pointer x = constant_first ? second_var(sc, e) : first_var(sc, e);
  if (is_t_integer(x)) {
    zv_int r;
    if (!(constant_first ? Op::ints(integer(k), integer(x), &r) : Op::ints(integer(x), integer(k), &r)))
      return make_integer(sc, r);
  }
  return constant_first ? Op::generic(sc, k, x) : Op::generic(sc, x, k);
}

/* ---- (op s f) and (op f s) ---- */

template <class Op, bool constant_first> inline zv_pointer with_real(zv_scheme *sc, zv_pointer e) {
  zv_pointer k = constant_first ? cadr(e) : caddr(e);
  zv_pointer x = constant_first ? second_var(sc, e) : first_var(sc, e);
  if (is_t_real(x)) return make_real(sc, constant_first ? Op::reals(real(k), real(x)) : Op::reals(real(x), real(k)));
  return constant_first ? Op::generic(sc, k, x) : Op::generic(sc, x, k);
}

/* ---- (op s1 s2) ---- */

template <class Op> inline zv_pointer two_vars(zv_scheme *sc, zv_pointer e) {
  zv_pointer x = first_var(sc, e);
  zv_pointer y = var(sc, caddr(e), e, x);
  return arith<Op>(sc, x, y);
}

} // namespace

/* ==== + and - by one ==== */

zv_pointer fx_add_s1(zv_scheme *sc, zv_pointer e) { return by_one<true>(sc, e); }
zv_pointer fx_subtract_s1(zv_scheme *sc, zv_pointer e) { return by_one<false>(sc, e); }

/* ==== an integer constant ==== */

zv_pointer fx_add_si(zv_scheme *sc, zv_pointer e) { return with_int<Add, false>(sc, e); }
zv_pointer fx_subtract_si(zv_scheme *sc, zv_pointer e) { return with_int<Subtract, false>(sc, e); }
zv_pointer fx_multiply_si(zv_scheme *sc, zv_pointer e) { return with_int<Multiply, false>(sc, e); }
zv_pointer fx_multiply_is(zv_scheme *sc, zv_pointer e) { return with_int<Multiply, true>(sc, e); }

/* ==== a real constant ==== */

zv_pointer fx_add_sf(zv_scheme *sc, zv_pointer e) { return with_real<Add, false>(sc, e); }
zv_pointer fx_add_fs(zv_scheme *sc, zv_pointer e) { return with_real<Add, true>(sc, e); }
zv_pointer fx_subtract_sf(zv_scheme *sc, zv_pointer e) { return with_real<Subtract, false>(sc, e); }
zv_pointer fx_subtract_fs(zv_scheme *sc, zv_pointer e) { return with_real<Subtract, true>(sc, e); }
zv_pointer fx_multiply_sf(zv_scheme *sc, zv_pointer e) { return with_real<Multiply, false>(sc, e); }
zv_pointer fx_multiply_fs(zv_scheme *sc, zv_pointer e) { return with_real<Multiply, true>(sc, e); }

/* ==== two variables ==== */

zv_pointer fx_add_ss(zv_scheme *sc, zv_pointer e) { return two_vars<Add>(sc, e); }
zv_pointer fx_subtract_ss(zv_scheme *sc, zv_pointer e) { return two_vars<Subtract>(sc, e); }
zv_pointer fx_multiply_ss(zv_scheme *sc, zv_pointer e) { return two_vars<Multiply>(sc, e); }

/* ==== squares ==== */

/* The square of any number, as the generic (* x x) gives it. */
static zv_pointer fx_sqr_1(zv_scheme *sc, zv_pointer x) {
  if (is_t_integer(x)) {
    zv_int r;
    if (!multiply_overflow(integer(x), integer(x), &r)) return make_integer(sc, r);
  } else if (is_t_real(x))
    return make_real(sc, real(x) * real(x));
  return multiply_p_pp(sc, x, x);
}

/* The square of variable sym, read as (* sym sym) reads it: twice, so a
 * variable without a binding goes to the unbound-variable handling twice,
 * and the two values it gives are multiplied. */
[[gnu::cold, gnu::noinline]] static zv_pointer sqr_unbound(zv_scheme *sc, zv_pointer sym, zv_pointer form) {
  zv_pointer x = unbound_in(sc, sym, form, nullptr, nullptr);
  zv_pointer y = unbound_in(sc, sym, form, x, nullptr);
  return generic_kept<Multiply>(sc, x, y);
}
zv_pointer fx_sqr_var(zv_scheme *sc, zv_pointer sym, zv_pointer form) {
  zv_pointer x = fx_lookup_s(sc, sym);
  return x ? fx_sqr_1(sc, x) : sqr_unbound(sc, sym, form);
}

/* (* s s) */
zv_pointer fx_sqr_s(zv_scheme *sc, zv_pointer e) { return fx_sqr_var(sc, cadr(e), e); }

/* (f s1 (* s2 s2)): s1 waits in a protection frame while the square is
 * made (a method of * may run any code); f's generic entry on t2_1. */
zv_pointer fx_c_s_sqr(zv_scheme *sc, zv_pointer e) {
  zv_pointer inner = caddr(e);
  gc_hold(sc, first_var(sc, e));
  zv_pointer y = fx_sqr_var(sc, cadr(inner), inner);
  return entry2(sc, e, gc_release(sc), y);
}

/* (f c (* s s)) */
zv_pointer fx_c_c_sqr(zv_scheme *sc, zv_pointer e) {
  zv_pointer inner = caddr(e);
  zv_pointer y = fx_sqr_var(sc, cadr(inner), inner);
  return entry2(sc, e, cadr(e), y);
}

/* (+ (* s1 s1) (* s2 s2)): two integers or two reals without an
 * intermediate cell; otherwise the first square waits in a protection
 * frame while the second is made, and + adds them. */
zv_pointer fx_add_sqr_sqr(zv_scheme *sc, zv_pointer e) {
  zv_pointer in1 = cadr(e), in2 = caddr(e);
  zv_pointer a = fx_lookup_s(sc, cadr(in1)), b = fx_lookup_s(sc, cadr(in2));
  if (a && b) {
    if (is_t_integer(a) && is_t_integer(b)) {
      zv_int p, q, r;
      if (!multiply_overflow(integer(a), integer(a), &p) && !multiply_overflow(integer(b), integer(b), &q) &&
          !add_overflow(p, q, &r))
        return make_integer(sc, r);
    } else if (is_t_real(a) && is_t_real(b))
      return make_real(sc, real(a) * real(a) + real(b) * real(b));
  }
  gc_hold(sc, fx_sqr_var(sc, cadr(in1), in1));
  zv_pointer y = fx_sqr_var(sc, cadr(in2), in2);
  return generic_kept<Add>(sc, gc_release(sc), y);
}
