/* fx evaluators of cons, car, cdr, cadr and cddr, and of car and cdr
 * inside a call, whose variables are read from fixed places: the current
 * let's slots (t, u, v), the enclosing let's slots (T, U), the enclosing
 * let (o) or a cached symbol (s). Each is an instance of the shape of its
 * searched twin (fx_inline_shapes.h), so values, methods and errors are
 * the same. */
#include "optimizer/fx/fx_inline.h"
#include "optimizer/fx/fx_inline_shapes.h"

using namespace fx_inline;

/* ---- pair construction: the first argument at the car of the first
 * argument pair (a constant cached in its opt1), the second at the car of
 * the second ---- */

zv_pointer fx_cons_ct(zv_scheme *sc, zv_pointer e) { return cons_of<Rc, Rt>(sc, e, opt1(cdr(e)), nullptr); }
zv_pointer fx_cons_st(zv_scheme *sc, zv_pointer e) { return cons_of<Rs, Rt>(sc, e, cadr(e), nullptr); }
zv_pointer fx_cons_ts(zv_scheme *sc, zv_pointer e) { return cons_of<Rt, Rs>(sc, e, nullptr, caddr(e)); }
zv_pointer fx_cons_tu(zv_scheme *sc, zv_pointer e) { return cons_of<Rt, Ru>(sc, e, nullptr, nullptr); }
zv_pointer fx_cons_Ts(zv_scheme *sc, zv_pointer e) { return cons_of<RT, Rs>(sc, e, nullptr, caddr(e)); }
zv_pointer fx_cons_tU(zv_scheme *sc, zv_pointer e) { return cons_of<Rt, RU>(sc, e, nullptr, nullptr); }

/* ---- accessors: an o variable is the car of the first argument pair ---- */

zv_pointer fx_car_t(zv_scheme *sc, zv_pointer e) { return accessor<FxCar, Rt>(sc, e, nullptr); }
zv_pointer fx_car_u(zv_scheme *sc, zv_pointer e) { return accessor<FxCar, Ru>(sc, e, nullptr); }
zv_pointer fx_car_o(zv_scheme *sc, zv_pointer e) { return accessor<FxCar, Ro>(sc, e, cadr(e)); }
zv_pointer fx_car_T(zv_scheme *sc, zv_pointer e) { return accessor<FxCar, RT>(sc, e, nullptr); }
zv_pointer fx_car_U(zv_scheme *sc, zv_pointer e) { return accessor<FxCar, RU>(sc, e, nullptr); }
zv_pointer fx_cdr_t(zv_scheme *sc, zv_pointer e) { return accessor<FxCdr, Rt>(sc, e, nullptr); }
zv_pointer fx_cdr_u(zv_scheme *sc, zv_pointer e) { return accessor<FxCdr, Ru>(sc, e, nullptr); }
zv_pointer fx_cdr_v(zv_scheme *sc, zv_pointer e) { return accessor<FxCdr, Rv>(sc, e, nullptr); }
zv_pointer fx_cdr_o(zv_scheme *sc, zv_pointer e) { return accessor<FxCdr, Ro>(sc, e, cadr(e)); }
zv_pointer fx_cdr_T(zv_scheme *sc, zv_pointer e) { return accessor<FxCdr, RT>(sc, e, nullptr); }
zv_pointer fx_cdr_U(zv_scheme *sc, zv_pointer e) { return accessor<FxCdr, RU>(sc, e, nullptr); }
zv_pointer fx_cadr_t(zv_scheme *sc, zv_pointer e) { return accessor<FxCadr, Rt>(sc, e, nullptr); }
zv_pointer fx_cadr_u(zv_scheme *sc, zv_pointer e) { return accessor<FxCadr, Ru>(sc, e, nullptr); }
zv_pointer fx_cadr_o(zv_scheme *sc, zv_pointer e) { return accessor<FxCadr, Ro>(sc, e, cadr(e)); }
zv_pointer fx_cddr_t(zv_scheme *sc, zv_pointer e) { return accessor<FxCddr, Rt>(sc, e, nullptr); }
zv_pointer fx_cddr_u(zv_scheme *sc, zv_pointer e) { return accessor<FxCddr, Ru>(sc, e, nullptr); }
zv_pointer fx_cddr_o(zv_scheme *sc, zv_pointer e) { return accessor<FxCddr, Ro>(sc, e, cadr(e)); }

/* ---- car and cdr inline inside a call ---- */

/* (f (car t)), (f (car u)), (f (cdr t)) */
zv_pointer fx_c_car_t(zv_scheme *sc, zv_pointer e) { return c_car<true, Rt>(sc, e); }
zv_pointer fx_c_car_u(zv_scheme *sc, zv_pointer e) { return c_car<true, Ru>(sc, e); }
zv_pointer fx_c_cdr_t(zv_scheme *sc, zv_pointer e) { return c_car<false, Rt>(sc, e); }

/* (p? (car t)): the predicate's answer for the car; a value without a car
 * gets car's own method or error, as (p? (car s)) does */
zv_pointer fx_is_type_car_t(zv_scheme *sc, zv_pointer e) { return is_type_car<Rt>(sc, e); }

/* (cons (car t) s), (cons (car t) v), (cons (car u) t) */
zv_pointer fx_cons_car_t_s(zv_scheme *sc, zv_pointer e) { return cons_car<Rt, Rs>(sc, e); }
zv_pointer fx_cons_car_t_v(zv_scheme *sc, zv_pointer e) { return cons_car<Rt, Rv>(sc, e); }
zv_pointer fx_cons_car_u_t(zv_scheme *sc, zv_pointer e) { return cons_car<Ru, Rt>(sc, e); }

/* (cons (g u) t): g's typed implementation, cached in opt3 of the first
 * argument pair; its result waits in a frame while the pair is made. */
zv_pointer fx_cons_opuq_t(zv_scheme *sc, zv_pointer e) {
  zv_pointer r = reinterpret_cast<zv_p_p_t>(opt3(cdr(e)))(sc, fx_slot_value(sc, 2));
  return kept_call(sc, cons, r, fx_slot_value(sc, 1));
}

/* (f s (car t)), (f t (car u)), (f t (car v)): f's generic entry on t2_1 */
zv_pointer fx_c_s_car_t(zv_scheme *sc, zv_pointer e) { return c_a_car<Rs, Rt>(sc, e); }
zv_pointer fx_c_t_car_u(zv_scheme *sc, zv_pointer e) { return c_a_car<Rt, Ru>(sc, e); }
zv_pointer fx_c_t_car_v(zv_scheme *sc, zv_pointer e) { return c_a_car<Rt, Rv>(sc, e); }

/* (f (car s1) (car s2)), (f (car t) (car u)): f's typed implementation,
 * cached in opt3 of the call */
zv_pointer fx_car_s_car_s(zv_scheme *sc, zv_pointer e) { return typed_two_cars<true, Rs, Rs>(sc, e); }
zv_pointer fx_car_t_car_u(zv_scheme *sc, zv_pointer e) { return typed_two_cars<true, Rt, Ru>(sc, e); }

/* (eq? (car t) (car u)) */
zv_pointer fx_is_eq_car_car_tu(zv_scheme *sc, zv_pointer e) { return is_eq_two_cars<Rt, Ru>(sc, e); }
