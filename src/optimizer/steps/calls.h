/* The evaluator steps of calls whose head is found anew at every evaluation
 * (a looked-up symbol, an fx-computed expression or a call) and of apply with
 * two arguments (calls.cpp; their cases are calls_cases.inc). Each is entered with code = the call form. */
#ifndef ZV_OPTIMIZER_STEPS_CALLS_H
#define ZV_OPTIMIZER_STEPS_CALLS_H

#include "core/scheme.h"

/* ---- heads looked up or computed at each evaluation ---- */
/* A step that returns bool answers true when it has computed the call itself
 * (value set: the loop head), false when code = the function and args = its
 * argument list (APPLY). The others always leave code and args for APPLY. */

/* (f) */
void op_s(zv_scheme *sc);
/* (f s): a one-argument C function is called at once on t1_1. */
bool op_s_s(zv_scheme *sc);
/* (f c) */
void op_s_c(zv_scheme *sc);
/* (f a), a with an fx function in opt2 of its holder. */
bool op_s_a(zv_scheme *sc);
/* (f a b) */
void op_s_aa(zv_scheme *sc);
/* (h a) and (h a b) where the head expression h has its fx function in opt2
 * of the call (the call is the head's holder). */
bool op_a_a(zv_scheme *sc);
void op_a_aa(zv_scheme *sc);

/* f applied to the call's one or two fx arguments. op_x_a calls a C function
 * of exactly one required argument without copy-args at once (true); else it
 * raises the apply error for an object that cannot be applied, or leaves f in
 * code and the argument list in args (false). op_x_aa always leaves them. A
 * function with dont-eval-args gets the argument forms. */
bool op_x_a(zv_scheme *sc, zv_pointer f);
void op_x_aa(zv_scheme *sc, zv_pointer f);

/* ((g ...) s): the head call is evaluated under an OP_P_S_1 frame (the loop
 * tests the stack first); OP_P_S_1 applies its value to s's value. */
void op_p_s(zv_scheme *sc);
void op_p_s_1(zv_scheme *sc);

/* ---- apply with two arguments ---- */

/* (apply f lst) with lst a symbol (its symbol in opt2 of the call), an fx
 * expression, or an fx expression known to give a fresh proper list. */
void op_apply_ss(zv_scheme *sc);
void op_apply_sa(zv_scheme *sc);
void op_apply_sl(zv_scheme *sc);

#endif
