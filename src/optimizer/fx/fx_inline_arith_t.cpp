/* The let-relative members of the inline +, - and * evaluators and of the
 * squares: the same shapes as the s members of fx_inline_arith.cpp and
 * fx_fused.cpp (fx_inline_numeric.h), with an operand read from a fixed
 * slot of the current let (t, u, v) or of its outlet (T, U, V) instead of
 * by search. The let-relative rewriting installs them only in code that
 * runs in lets with those slots. */
#include "optimizer/fx/fx_inline_numeric.h"

using namespace fx_inline;
namespace op = fx_inline::operand;

/* ==== + and - by one ==== */

zv_pointer fx_add_t1(zv_scheme *sc, zv_pointer e) { return by_one<true, op::t>(sc, e); }
zv_pointer fx_add_u1(zv_scheme *sc, zv_pointer e) { return by_one<true, op::u>(sc, e); }
zv_pointer fx_add_v1(zv_scheme *sc, zv_pointer e) { return by_one<true, op::v>(sc, e); }
zv_pointer fx_add_T1(zv_scheme *sc, zv_pointer e) { return by_one<true, op::T>(sc, e); }
zv_pointer fx_add_U1(zv_scheme *sc, zv_pointer e) { return by_one<true, op::U>(sc, e); }
zv_pointer fx_add_V1(zv_scheme *sc, zv_pointer e) { return by_one<true, op::V>(sc, e); }

zv_pointer fx_subtract_t1(zv_scheme *sc, zv_pointer e) { return by_one<false, op::t>(sc, e); }
zv_pointer fx_subtract_u1(zv_scheme *sc, zv_pointer e) { return by_one<false, op::u>(sc, e); }
zv_pointer fx_subtract_v1(zv_scheme *sc, zv_pointer e) { return by_one<false, op::v>(sc, e); }
zv_pointer fx_subtract_T1(zv_scheme *sc, zv_pointer e) { return by_one<false, op::T>(sc, e); }
zv_pointer fx_subtract_U1(zv_scheme *sc, zv_pointer e) { return by_one<false, op::U>(sc, e); }

/* ==== an integer or a real constant, the second argument ==== */

zv_pointer fx_add_ti(zv_scheme *sc, zv_pointer e) { return arith2<Add, op::t, op::k2>(sc, e); }
zv_pointer fx_subtract_ti(zv_scheme *sc, zv_pointer e) { return arith2<Subtract, op::t, op::k2>(sc, e); }
zv_pointer fx_subtract_ui(zv_scheme *sc, zv_pointer e) { return arith2<Subtract, op::u, op::k2>(sc, e); }
zv_pointer fx_multiply_ui(zv_scheme *sc, zv_pointer e) { return arith2<Multiply, op::u, op::k2>(sc, e); }

zv_pointer fx_add_tf(zv_scheme *sc, zv_pointer e) { return arith2<Add, op::t, op::k2>(sc, e); }
zv_pointer fx_subtract_tf(zv_scheme *sc, zv_pointer e) { return arith2<Subtract, op::t, op::k2>(sc, e); }
zv_pointer fx_multiply_tf(zv_scheme *sc, zv_pointer e) { return arith2<Multiply, op::t, op::k2>(sc, e); }

/* ==== two variables ==== */

zv_pointer fx_add_ts(zv_scheme *sc, zv_pointer e) { return arith2<Add, op::t, op::s2>(sc, e); }
zv_pointer fx_add_tu(zv_scheme *sc, zv_pointer e) { return arith2<Add, op::t, op::u>(sc, e); }
zv_pointer fx_add_us(zv_scheme *sc, zv_pointer e) { return arith2<Add, op::u, op::s2>(sc, e); }
zv_pointer fx_add_ut(zv_scheme *sc, zv_pointer e) { return arith2<Add, op::u, op::t>(sc, e); }
zv_pointer fx_add_uv(zv_scheme *sc, zv_pointer e) { return arith2<Add, op::u, op::v>(sc, e); }
zv_pointer fx_add_vu(zv_scheme *sc, zv_pointer e) { return arith2<Add, op::v, op::u>(sc, e); }

zv_pointer fx_subtract_ts(zv_scheme *sc, zv_pointer e) { return arith2<Subtract, op::t, op::s2>(sc, e); }
zv_pointer fx_subtract_tu(zv_scheme *sc, zv_pointer e) { return arith2<Subtract, op::t, op::u>(sc, e); }
zv_pointer fx_subtract_us(zv_scheme *sc, zv_pointer e) { return arith2<Subtract, op::u, op::s2>(sc, e); }
zv_pointer fx_subtract_ut(zv_scheme *sc, zv_pointer e) { return arith2<Subtract, op::u, op::t>(sc, e); }

zv_pointer fx_multiply_ts(zv_scheme *sc, zv_pointer e) { return arith2<Multiply, op::t, op::s2>(sc, e); }
zv_pointer fx_multiply_tu(zv_scheme *sc, zv_pointer e) { return arith2<Multiply, op::t, op::u>(sc, e); }
zv_pointer fx_multiply_Ts(zv_scheme *sc, zv_pointer e) { return arith2<Multiply, op::T, op::s2>(sc, e); }

/* ==== squares ==== */

/* (* t t) */
zv_pointer fx_sqr_t(zv_scheme *sc, zv_pointer e) { return square_of<op::t>(sc, e); }

/* (+ (* T T) s) */
zv_pointer fx_add_sqr_T(zv_scheme *sc, zv_pointer e) { return add_sqr<op::T, op::s2>(sc, e); }

/* ==== a car as the second operand ==== */

/* (+ t (car v)) */
zv_pointer fx_add_t_car_v(zv_scheme *sc, zv_pointer e) { return arith_car<Add, op::t, op::v>(sc, e); }
/* (+ u (car t)) */
zv_pointer fx_add_u_car_t(zv_scheme *sc, zv_pointer e) { return arith_car<Add, op::u, op::t>(sc, e); }
