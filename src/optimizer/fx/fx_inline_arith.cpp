/* fx evaluators of +, - and * on two variables or a variable and a numeric
 * constant, and of squares. Each computes two integers (with the overflow
 * test) or two reals inline and hands every other pair of operands to the
 * built-in's typed implementation, so values, open-let methods and error
 * messages are those of the generic call on the same two values; an integer
 * result that does not fit in 64 bits becomes the real the generic call
 * gives. The shapes are those of fx_inline_numeric.h, shared with the
 * let-relative members of fx_inline_arith_t.cpp. */
#include "core/scratch.h"
#include "data/float_order.h"
#include "optimizer/fx/fx_inline_numeric.h"

using namespace fx_inline;
namespace op = fx_inline::operand;

/* ==== + and - by one ==== */

zv_pointer fx_add_s1(zv_scheme *sc, zv_pointer e) { return by_one<true, op::s1>(sc, e); }
zv_pointer fx_subtract_s1(zv_scheme *sc, zv_pointer e) { return by_one<false, op::s1>(sc, e); }

/* ==== an integer constant ==== */

zv_pointer fx_add_si(zv_scheme *sc, zv_pointer e) { return arith2<Add, op::s1, op::k2>(sc, e); }
zv_pointer fx_subtract_si(zv_scheme *sc, zv_pointer e) { return arith2<Subtract, op::s1, op::k2>(sc, e); }
zv_pointer fx_multiply_si(zv_scheme *sc, zv_pointer e) { return arith2<Multiply, op::s1, op::k2>(sc, e); }
zv_pointer fx_multiply_is(zv_scheme *sc, zv_pointer e) { return arith2<Multiply, op::k1, op::s2>(sc, e); }

/* ==== a real constant ==== */

zv_pointer fx_add_sf(zv_scheme *sc, zv_pointer e) { return arith2<Add, op::s1, op::k2>(sc, e); }
zv_pointer fx_add_fs(zv_scheme *sc, zv_pointer e) { return arith2<Add, op::k1, op::s2>(sc, e); }
zv_pointer fx_subtract_sf(zv_scheme *sc, zv_pointer e) { return arith2<Subtract, op::s1, op::k2>(sc, e); }
zv_pointer fx_subtract_fs(zv_scheme *sc, zv_pointer e) { return arith2<Subtract, op::k1, op::s2>(sc, e); }
zv_pointer fx_multiply_sf(zv_scheme *sc, zv_pointer e) { return arith2<Multiply, op::s1, op::k2>(sc, e); }
zv_pointer fx_multiply_fs(zv_scheme *sc, zv_pointer e) { return arith2<Multiply, op::k1, op::s2>(sc, e); }

/* ==== two variables ==== */

zv_pointer fx_add_ss(zv_scheme *sc, zv_pointer e) { return arith2<Add, op::s1, op::s2>(sc, e); }
zv_pointer fx_subtract_ss(zv_scheme *sc, zv_pointer e) { return arith2<Subtract, op::s1, op::s2>(sc, e); }
zv_pointer fx_multiply_ss(zv_scheme *sc, zv_pointer e) { return arith2<Multiply, op::s1, op::s2>(sc, e); }

/* ==== squares ==== */

/* The square of any number, as the generic (* x x) gives it. */
zv_pointer fx_sqr_1(zv_scheme *sc, zv_pointer x) {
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
zv_pointer fx_sqr_s(zv_scheme *sc, zv_pointer e) { return square_of<op::s1>(sc, e); }

/* (f s1 (* s2 s2)): s1 waits in a protection frame while the square is
 * made (a method of * may run any code); f's generic entry on t2_1. */
zv_pointer fx_c_s_sqr(zv_scheme *sc, zv_pointer e) {
  zv_pointer inner = caddr(e);
  gc_hold(sc, op::s1::read(sc, e));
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
      return make_real(sc, ordered_add(real(a) * real(a), real(b) * real(b)));
  }
  gc_hold(sc, fx_sqr_var(sc, cadr(in1), in1));
  zv_pointer y = fx_sqr_var(sc, cadr(in2), in2);
  return generic_kept<Add>(sc, gc_release(sc), y);
}
