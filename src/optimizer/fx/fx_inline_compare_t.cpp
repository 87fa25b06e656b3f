/* The let-relative members of the inline numeric comparisons, and the
 * numeric tests that only the let-relative rewriting installs: (not (< u
 * t)), (= (car v) (op t u)), the zero-remainder tests and zero? and
 * positive? of slot 2. The comparisons are the shapes of the s members
 * (fx_inline_numeric.h) with operands read from fixed slots of the current
 * let (t, u, v) or of its outlet (T, U), from the outlet by search (o) or
 * through the global slot (g). Every case outside an inline path goes to
 * the generic entry of the call that the general path makes, with the
 * operands in the call's order, so methods, argument positions and
 * messages are the general path's. */
#include "optimizer/fx/fx_inline_numeric.h"

using namespace fx_inline;
namespace op = fx_inline::operand;

/* ==== = ==== */

zv_pointer fx_num_eq_ts(zv_scheme *sc, zv_pointer e) { return compare2<NumEq, op::t, op::s2>(sc, e); }
zv_pointer fx_num_eq_us(zv_scheme *sc, zv_pointer e) { return compare2<NumEq, op::u, op::s2>(sc, e); }
zv_pointer fx_num_eq_vs(zv_scheme *sc, zv_pointer e) { return compare2<NumEq, op::v, op::s2>(sc, e); }
zv_pointer fx_num_eq_to(zv_scheme *sc, zv_pointer e) { return compare2<NumEq, op::t, op::o2>(sc, e); }
zv_pointer fx_num_eq_tg(zv_scheme *sc, zv_pointer e) { return compare2<NumEq, op::t, op::g2>(sc, e); }
zv_pointer fx_num_eq_tu(zv_scheme *sc, zv_pointer e) { return compare2<NumEq, op::t, op::u>(sc, e); }
zv_pointer fx_num_eq_tv(zv_scheme *sc, zv_pointer e) { return compare2<NumEq, op::t, op::v>(sc, e); }
zv_pointer fx_num_eq_ut(zv_scheme *sc, zv_pointer e) { return compare2<NumEq, op::u, op::t>(sc, e); }
zv_pointer fx_num_eq_tT(zv_scheme *sc, zv_pointer e) { return compare2<NumEq, op::t, op::T>(sc, e); }
zv_pointer fx_num_eq_uU(zv_scheme *sc, zv_pointer e) { return compare2<NumEq, op::u, op::U>(sc, e); }
zv_pointer fx_num_eq_vU(zv_scheme *sc, zv_pointer e) { return compare2<NumEq, op::v, op::U>(sc, e); }

/* an integer constant */
zv_pointer fx_num_eq_ti(zv_scheme *sc, zv_pointer e) { return compare_k<NumEq, op::t, op::k2>(sc, e); }
zv_pointer fx_num_eq_ui(zv_scheme *sc, zv_pointer e) { return compare_k<NumEq, op::u, op::k2>(sc, e); }
zv_pointer fx_num_eq_vi(zv_scheme *sc, zv_pointer e) { return compare_k<NumEq, op::v, op::k2>(sc, e); }
zv_pointer fx_num_eq_Ti(zv_scheme *sc, zv_pointer e) { return compare_k<NumEq, op::T, op::k2>(sc, e); }
zv_pointer fx_num_eq_oi(zv_scheme *sc, zv_pointer e) { return compare_k<NumEq, op::o1, op::k2>(sc, e); }

/* the literal 0 */
zv_pointer fx_num_eq_t0(zv_scheme *sc, zv_pointer e) { return compare_k<NumEq, op::t, Digit<0>>(sc, e); }
zv_pointer fx_num_eq_u0(zv_scheme *sc, zv_pointer e) { return compare_k<NumEq, op::u, Digit<0>>(sc, e); }
zv_pointer fx_num_eq_v0(zv_scheme *sc, zv_pointer e) { return compare_k<NumEq, op::v, Digit<0>>(sc, e); }

/* ==== < ==== */

zv_pointer fx_lt_ts(zv_scheme *sc, zv_pointer e) { return compare2<Lt, op::t, op::s2>(sc, e); }
zv_pointer fx_lt_tg(zv_scheme *sc, zv_pointer e) { return compare2<Lt, op::t, op::g2>(sc, e); }
zv_pointer fx_lt_tu(zv_scheme *sc, zv_pointer e) { return compare2<Lt, op::t, op::u>(sc, e); }
zv_pointer fx_lt_ut(zv_scheme *sc, zv_pointer e) { return compare2<Lt, op::u, op::t>(sc, e); }
zv_pointer fx_lt_tT(zv_scheme *sc, zv_pointer e) { return compare2<Lt, op::t, op::T>(sc, e); }
zv_pointer fx_lt_tU(zv_scheme *sc, zv_pointer e) { return compare2<Lt, op::t, op::U>(sc, e); }
zv_pointer fx_lt_tf(zv_scheme *sc, zv_pointer e) { return compare2<Lt, op::t, op::k2>(sc, e); }
zv_pointer fx_lt_ti(zv_scheme *sc, zv_pointer e) { return compare_k<Lt, op::t, op::k2>(sc, e); }
zv_pointer fx_lt_t0(zv_scheme *sc, zv_pointer e) { return compare_k<Lt, op::t, Digit<0>>(sc, e); }
zv_pointer fx_lt_t1(zv_scheme *sc, zv_pointer e) { return compare_k<Lt, op::t, Digit<1>>(sc, e); }
zv_pointer fx_lt_t2(zv_scheme *sc, zv_pointer e) { return compare_k<Lt, op::t, Digit<2>>(sc, e); }

/* ==== <= ==== */

zv_pointer fx_leq_ts(zv_scheme *sc, zv_pointer e) { return compare2<Leq, op::t, op::s2>(sc, e); }
zv_pointer fx_leq_tu(zv_scheme *sc, zv_pointer e) { return compare2<Leq, op::t, op::u>(sc, e); }
zv_pointer fx_leq_ti(zv_scheme *sc, zv_pointer e) { return compare_k<Leq, op::t, op::k2>(sc, e); }
zv_pointer fx_leq_ui(zv_scheme *sc, zv_pointer e) { return compare_k<Leq, op::u, op::k2>(sc, e); }
zv_pointer fx_leq_vi(zv_scheme *sc, zv_pointer e) { return compare_k<Leq, op::v, op::k2>(sc, e); }

/* ==== > ==== */

zv_pointer fx_gt_ts(zv_scheme *sc, zv_pointer e) { return compare2<Gt, op::t, op::s2>(sc, e); }
zv_pointer fx_gt_to(zv_scheme *sc, zv_pointer e) { return compare2<Gt, op::t, op::o2>(sc, e); }
/* g read as every g operand is: the global slot only while the symbol is
 * global, and an unbound symbol through the unbound-variable handling */
zv_pointer fx_gt_tg(zv_scheme *sc, zv_pointer e) { return compare2<Gt, op::t, op::g2>(sc, e); }
zv_pointer fx_gt_tu(zv_scheme *sc, zv_pointer e) { return compare2<Gt, op::t, op::u>(sc, e); }
zv_pointer fx_gt_ut(zv_scheme *sc, zv_pointer e) { return compare2<Gt, op::u, op::t>(sc, e); }
zv_pointer fx_gt_tT(zv_scheme *sc, zv_pointer e) { return compare2<Gt, op::t, op::T>(sc, e); }
zv_pointer fx_gt_ti(zv_scheme *sc, zv_pointer e) { return compare_k<Gt, op::t, op::k2>(sc, e); }
zv_pointer fx_gt_ui(zv_scheme *sc, zv_pointer e) { return compare_k<Gt, op::u, op::k2>(sc, e); }

/* ==== >= ==== */

zv_pointer fx_geq_ts(zv_scheme *sc, zv_pointer e) { return compare2<Geq, op::t, op::s2>(sc, e); }
zv_pointer fx_geq_tu(zv_scheme *sc, zv_pointer e) { return compare2<Geq, op::t, op::u>(sc, e); }
zv_pointer fx_geq_us(zv_scheme *sc, zv_pointer e) { return compare2<Geq, op::u, op::s2>(sc, e); }
zv_pointer fx_geq_vs(zv_scheme *sc, zv_pointer e) { return compare2<Geq, op::v, op::s2>(sc, e); }
zv_pointer fx_geq_st(zv_scheme *sc, zv_pointer e) { return compare2<Geq, op::s1, op::t>(sc, e); }
zv_pointer fx_geq_to(zv_scheme *sc, zv_pointer e) { return compare2<Geq, op::t, op::o2>(sc, e); }
zv_pointer fx_geq_ot(zv_scheme *sc, zv_pointer e) { return compare2<Geq, op::o1, op::t>(sc, e); }
zv_pointer fx_geq_vo(zv_scheme *sc, zv_pointer e) { return compare2<Geq, op::v, op::o2>(sc, e); }
zv_pointer fx_geq_tT(zv_scheme *sc, zv_pointer e) { return compare2<Geq, op::t, op::T>(sc, e); }
zv_pointer fx_geq_TU(zv_scheme *sc, zv_pointer e) { return compare2<Geq, op::T, op::U>(sc, e); }
zv_pointer fx_geq_tf(zv_scheme *sc, zv_pointer e) { return compare2<Geq, op::t, op::k2>(sc, e); }
zv_pointer fx_geq_ti(zv_scheme *sc, zv_pointer e) { return compare_k<Geq, op::t, op::k2>(sc, e); }
zv_pointer fx_geq_t0(zv_scheme *sc, zv_pointer e) { return compare_k<Geq, op::t, Digit<0>>(sc, e); }

/* ==== (not (< u t)) ====
 * The negation of <, not >=: a NaN makes (< u t) false, so the form is #t;
 * a method of < answers for an open let, as in the general path. */

zv_pointer fx_not_lt_ut(zv_scheme *sc, zv_pointer e) {
  return truth(sc, compare2<Lt, op::u, op::t>(sc, cadr(e)) == sc->F);
}

/* ==== (= (car v) (op t u)) ====
 * The car first (inline on a pair, else car's generic entry), then t and u;
 * three integers inline when t op u fits. Otherwise the car waits in a
 * frame while op makes its sum or difference (a real on overflow), and =
 * compares the two as the general path does. */

namespace {
template <class Op> zv_pointer num_eq_car_v_op_tu(zv_scheme *sc, zv_pointer e) {
  zv_pointer a = fx_access<FxCar>(sc, op::v::read(sc, e));
  zv_pointer x = op::t::read(sc, e), y = op::u::read(sc, e);
  zv_int r;
  if (is_t_integer(a) && is_t_integer(x) && is_t_integer(y) && !Op::ints(integer(x), integer(y), &r))
    return truth(sc, integer(a) == r);
  gc_hold(sc, a);
  zv_pointer b = arith<Op>(sc, x, y);
  a = gc_release(sc);
  return compare<NumEq>(sc, e, a, b);
}
} // namespace

zv_pointer fx_num_eq_car_v_add_tu(zv_scheme *sc, zv_pointer e) { return num_eq_car_v_op_tu<Add>(sc, e); }
zv_pointer fx_num_eq_car_v_subtract_tu(zv_scheme *sc, zv_pointer e) { return num_eq_car_v_op_tu<Subtract>(sc, e); }

/* ==== zero remainders ====
 * E is (zero? G) or (= G 0), G = (remainder a b): two integers inline
 * (a divisor of 0 excepted), anything else through remainder's generic
 * entry on (a b) and then E's on the remainder, the general path's calls. */

namespace {
zv_pointer zero_remainder(zv_scheme *sc, zv_pointer e, zv_pointer a, zv_pointer b) {
  if (is_t_integer(a) && is_t_integer(b) && integer(b) != 0) {
    zv_int d = integer(b); /* -1 divides everything; INT64_MIN % -1 is not computed */
    return truth(sc, d == -1 || integer(a) % d == 0);
  }
  zv_pointer r = entry2(sc, cadr(e), a, b);
  return is_pair(cddr(e)) ? entry2(sc, e, r, caddr(e)) : entry1(sc, e, r);
}
} // namespace

/* (= (remainder (car u) t) 0) */
zv_pointer fx_is_zero_remainder_car(zv_scheme *sc, zv_pointer e) {
  zv_pointer a = fx_access<FxCar>(sc, op::u::read(sc, e));
  return zero_remainder(sc, e, a, op::t::read(sc, e));
}

/* (zero? (remainder o t)) */
zv_pointer fx_is_zero_remainder_o(zv_scheme *sc, zv_pointer e) {
  zv_pointer a = op::o1::read(sc, cadr(e));
  return zero_remainder(sc, e, a, op::t::read(sc, e));
}

/* (zero? (remainder t i)) */
zv_pointer fx_is_zero_remainder_ti(zv_scheme *sc, zv_pointer e) {
  return zero_remainder(sc, e, op::t::read(sc, e), op::k2::read(sc, cadr(e)));
}

/* ==== zero? and positive? of u ====
 * An integer inline; anything else by the call's generic entry. */

zv_pointer fx_is_zero_u(zv_scheme *sc, zv_pointer e) {
  zv_pointer x = op::u::read(sc, e);
  if (is_t_integer(x)) return truth(sc, integer(x) == 0);
  return entry1(sc, e, x);
}

zv_pointer fx_is_positive_u(zv_scheme *sc, zv_pointer e) {
  zv_pointer x = op::u::read(sc, e);
  if (is_t_integer(x)) return truth(sc, integer(x) > 0);
  return entry1(sc, e, x);
}
