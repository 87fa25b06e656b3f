/* fx evaluators of the numeric comparisons =, <, <=, > and >= on two
 * variables or a variable and a constant (and < on three variables). Two
 * integers, two reals, and a real against an integer constant (converted to
 * the nearest double, as the generic comparison converts it) are compared
 * inline, a NaN comparing false; every other pair goes to the call's own
 * generic entry on (a b) in the call's order, so open-let methods, argument
 * positions and messages are those of the general path. */
#include "optimizer/fx/fx_inline_numeric.h"

using namespace fx_inline;
namespace op = fx_inline::operand;

/* ==== = ==== */

zv_pointer fx_num_eq_ss(zv_scheme *sc, zv_pointer e) { return compare2<NumEq, op::s1, op::s2>(sc, e); }
zv_pointer fx_num_eq_si(zv_scheme *sc, zv_pointer e) { return compare_k<NumEq, op::s1, op::k2>(sc, e); }
zv_pointer fx_num_eq_s0(zv_scheme *sc, zv_pointer e) { return compare_k<NumEq, op::s1, op::k2>(sc, e); }

/* (= s 0.0), the constant any real equal to 0.0 */
zv_pointer fx_num_eq_s0f(zv_scheme *sc, zv_pointer e) {
  zv_pointer x = var(sc, cadr(e), e);
  if (is_t_real(x)) return truth(sc, real(x) == 0.0);
  return entry2(sc, e, x, caddr(e));
}

/* (= 0 s): the variable stays the second argument, as in the call */
zv_pointer fx_num_eq_0s(zv_scheme *sc, zv_pointer e) {
  zv_pointer x = var(sc, caddr(e), e);
  if (is_t_integer(x)) return truth(sc, integer(x) == 0);
  return entry2(sc, e, cadr(e), x);
}

/* ==== <, <=, >, >= ==== */

zv_pointer fx_lt_si(zv_scheme *sc, zv_pointer e) { return compare_k<Lt, op::s1, op::k2>(sc, e); }
zv_pointer fx_leq_si(zv_scheme *sc, zv_pointer e) { return compare_k<Leq, op::s1, op::k2>(sc, e); }
zv_pointer fx_gt_si(zv_scheme *sc, zv_pointer e) { return compare_k<Gt, op::s1, op::k2>(sc, e); }
zv_pointer fx_geq_si(zv_scheme *sc, zv_pointer e) { return compare_k<Geq, op::s1, op::k2>(sc, e); }

/* the constant from opt2: a quoted datum comes without its quote */
zv_pointer fx_lt_sc(zv_scheme *sc, zv_pointer e) { return compare2<Lt, op::s1, op::c2>(sc, e); }
zv_pointer fx_leq_sc(zv_scheme *sc, zv_pointer e) { return compare2<Leq, op::s1, op::c2>(sc, e); }
zv_pointer fx_gt_sc(zv_scheme *sc, zv_pointer e) { return compare2<Gt, op::s1, op::c2>(sc, e); }
zv_pointer fx_geq_sc(zv_scheme *sc, zv_pointer e) { return compare2<Geq, op::s1, op::c2>(sc, e); }

zv_pointer fx_lt_ss(zv_scheme *sc, zv_pointer e) { return compare2<Lt, op::s1, op::s2>(sc, e); }
zv_pointer fx_leq_ss(zv_scheme *sc, zv_pointer e) { return compare2<Leq, op::s1, op::s2>(sc, e); }
zv_pointer fx_gt_ss(zv_scheme *sc, zv_pointer e) { return compare2<Gt, op::s1, op::s2>(sc, e); }
zv_pointer fx_geq_ss(zv_scheme *sc, zv_pointer e) { return compare2<Geq, op::s1, op::s2>(sc, e); }

/* (< s g): g read from its global slot while the symbol is global */
zv_pointer fx_lt_sg(zv_scheme *sc, zv_pointer e) { return compare2<Lt, op::s1, op::g2>(sc, e); }

/* (< g1 s g2): three integers inline; anything else is the generic entry's
 * on (g1 s g2), which checks every argument as the general path does. */
zv_pointer fx_lt_gsg(zv_scheme *sc, zv_pointer e) {
  zv_pointer args = cdr(e);
  zv_pointer x = global_var(sc, car(args), e);
  zv_pointer y = var(sc, cadr(args), e, x);
  zv_pointer z = global_var(sc, caddr(args), e, x, y);
  if (is_t_integer(x) && is_t_integer(y) && is_t_integer(z))
    return truth(sc, integer(x) < integer(y) && integer(y) < integer(z));
  set_car(sc->t3_1, x);
  set_car(sc->t3_2, y);
  set_car(sc->t3_3, z);
  return fx_c_entry(e)(sc, sc->t3_1);
}
