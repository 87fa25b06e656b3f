/* The evaluator steps of C-function calls from annotated call sites: safe
 * calls on symbols, constants and fx-computed arguments, safe calls whose
 * arguments need the evaluator (with their resume and multiple-values
 * steps), unsafe and semi-safe calls, C functions* and calls of any C
 * function on evaluated arguments; and the checks that a site's cached
 * callee is still current (c_calls.cpp; the cases are c_calls_cases.inc).
 *
 * Each step is entered with code = the call (or a popped frame's code) and
 * says in its comment where the loop goes on: "loop head" means the value is
 * in value; EVAL means code is an argument form to evaluate (a resume frame
 * is pushed); APPLY means code is the function and args its argument list. */
#ifndef ZV_OPTIMIZER_STEPS_C_CALLS_H
#define ZV_OPTIMIZER_STEPS_C_CALLS_H

#include <stdint.h>

#include "core/cell.h"
#include "core/scheme.h"
#include "eval/eval_internal.h"

/* ---- cached-callee checks ---- */

/* The head of call site x still names its cached C function (opt1), or a C
 * function of the same class, which then becomes the cached one. On false
 * last_function holds what the head names (null when it is unbound). */
bool c_function_is_ok_looked_up(zv_scheme *sc, zv_pointer x);

/* The value of a head whose one binding that running code can reach is its
 * global one, read straight from the global slot; null otherwise (a lookup is
 * then needed, which walks every enclosing let). */
inline zv_pointer sole_global_value(zv_pointer sym) {
  if (!binding_is_global_only(sym)) return nullptr;
  zv_pointer slot = global_slot(sym);
  return is_slot(slot) ? slot_value(slot) : nullptr;
}

/* The head bound only once, globally, to opt1 passes without a lookup. */
inline bool c_function_is_ok(zv_scheme *sc, zv_pointer x) {
  return sole_global_value(car(x)) == opt1(x) || c_function_is_ok_looked_up(sc, x);
}
/* The head of x names exactly the cell in opt1, or the built-in that the
 * variant in opt1 stands in for; last_function holds what it names. */
bool cl_function_is_ok(zv_scheme *sc, zv_pointer x);

/* Nested sites: the outer site x, then each inner call site, left to right
 * and outermost first; an inner site whose stored code is an unchecked twin
 * counts as current without a check. The first failure fails the whole:
 * the inner call in the second element of x (cadr), in the third (caddr),
 * in both, or in the second element and the call inside it, which the
 * optimizer keeps in opt3 of x (the doubly nested op_op shapes). */
bool c_function_is_ok_cadr(zv_scheme *sc, zv_pointer x);
bool c_function_is_ok_caddr(zv_scheme *sc, zv_pointer x);
bool c_function_is_ok_cadr_caddr(zv_scheme *sc, zv_pointer x);
bool c_function_is_ok_cadr_opt3(zv_scheme *sc, zv_pointer x);

/* ---- call-site fields read by the steps ---- */

/* The step that finishes a two-argument call whose second argument needs the
 * evaluator (OP_SAFE_C_SP_1, OP_SAFE_CONS_SP_1, OP_SAFE_ADD_SP_1 or
 * OP_SAFE_MULTIPLY_SP_1), kept as an integer in opt1 of the argument list. */
inline opcode_t sp_resume_op(zv_pointer call) { return opcode_t(reinterpret_cast<intptr_t>(opt1(cdr(call)))); }
inline void set_sp_resume_op(zv_pointer call, opcode_t op) {
  set_opt1(cdr(call), reinterpret_cast<zv_pointer>(intptr_t(op)));
}

/* ---- safe calls on symbols, constants and fx arguments (loop head) ---- */

void op_safe_c_nc(zv_scheme *sc);
void op_safe_c_s(zv_scheme *sc); /* also CL_S */
void op_safe_c_ss(zv_scheme *sc); /* also CL_SS */
void op_safe_c_sc(zv_scheme *sc);
void op_safe_c_cs(zv_scheme *sc);
void op_safe_c_cq(zv_scheme *sc);
void op_safe_c_sss(zv_scheme *sc);
void op_safe_c_scs(zv_scheme *sc);
void op_safe_c_ssc(zv_scheme *sc);
void op_safe_c_css(zv_scheme *sc);
void op_safe_c_scc(zv_scheme *sc);
void op_safe_c_csc(zv_scheme *sc);
void op_safe_c_ccs(zv_scheme *sc);
void op_safe_c_ns(zv_scheme *sc);
void op_safe_c_a(zv_scheme *sc); /* also CL_A */
void op_safe_c_aa(zv_scheme *sc); /* also CL_AA */
void op_safe_c_sa(zv_scheme *sc);
void op_safe_c_as(zv_scheme *sc);
void op_safe_c_ca(zv_scheme *sc);
void op_safe_c_ac(zv_scheme *sc);
void op_safe_c_aaa(zv_scheme *sc);
void op_safe_c_agg(zv_scheme *sc);
void op_safe_c_4a(zv_scheme *sc);
void op_safe_c_na(zv_scheme *sc); /* also CL_NA */
void op_safe_c_all_ca(zv_scheme *sc);
void op_safe_c_ssa(zv_scheme *sc);
void op_safe_c_sas(zv_scheme *sc); /* also CL_SAS */
void op_safe_c_saa(zv_scheme *sc);
void op_safe_c_csa(zv_scheme *sc);
void op_safe_c_sca(zv_scheme *sc);
void op_safe_c_ass(zv_scheme *sc);
void op_safe_c_cac(zv_scheme *sc);
void op_safe_c_ff(zv_scheme *sc);
void op_cl_fa(zv_scheme *sc);

/* ---- C functions* (loop head) ---- */

void op_safe_c_star(zv_scheme *sc);
void op_safe_c_star_a(zv_scheme *sc);
void op_safe_c_star_aa(zv_scheme *sc);
void op_safe_c_star_na(zv_scheme *sc);

/* ---- safe calls with arguments that need the evaluator ---- */
/* The first steps push their resume frame (testing the stack first) and
 * leave the argument to evaluate in code (EVAL), except where a bool says
 * false: the call is done (loop head). The resume steps run with code = the
 * call again. */

void op_safe_c_p(zv_scheme *sc);   /* EVAL */
void op_safe_c_ps(zv_scheme *sc);  /* EVAL */
void op_safe_c_pc(zv_scheme *sc);  /* EVAL */
void op_safe_c_sp(zv_scheme *sc);  /* EVAL */
void op_safe_c_cp(zv_scheme *sc);  /* EVAL */
void op_safe_c_ssp(zv_scheme *sc); /* EVAL */
void op_safe_c_3p(zv_scheme *sc);  /* EVAL */
bool op_safe_c_ap(zv_scheme *sc);  /* true EVAL, false loop head */
bool op_safe_c_pa(zv_scheme *sc);  /* true EVAL, false loop head */
void op_safe_c_pp(zv_scheme *sc);  /* EVAL */

void op_safe_c_p_1(zv_scheme *sc);   /* loop head */
void op_safe_c_ps_1(zv_scheme *sc);  /* loop head */
void op_safe_c_pc_1(zv_scheme *sc);  /* loop head */
void op_safe_c_ssp_1(zv_scheme *sc); /* loop head */
void op_safe_c_pa_1(zv_scheme *sc);  /* loop head */
void op_safe_c_sp_1(zv_scheme *sc);  /* loop head */
void op_safe_cons_sp_1(zv_scheme *sc);     /* loop head */
void op_safe_add_sp_1(zv_scheme *sc);      /* loop head */
void op_safe_multiply_sp_1(zv_scheme *sc); /* loop head */
void op_safe_c_pp_1(zv_scheme *sc);  /* EVAL */
void op_safe_c_3p_1(zv_scheme *sc);  /* EVAL; also 3P_1_MV */
void op_safe_c_3p_2(zv_scheme *sc);  /* EVAL; also 3P_2_MV */
void op_safe_c_3p_3(zv_scheme *sc);  /* loop head */

/* The multiple-values steps: value holds the values list. Each leaves the
 * whole argument list in args and the function's generic entry in code
 * (APPLY), except PP_3_MV (EVAL). */
void op_c_p_mv(zv_scheme *sc);
void op_safe_c_sp_mv(zv_scheme *sc);
void op_safe_c_ps_mv(zv_scheme *sc);
void op_safe_c_pc_mv(zv_scheme *sc);
void op_safe_c_ssp_mv(zv_scheme *sc);
void op_safe_c_pa_mv(zv_scheme *sc);
void op_safe_c_pp_3_mv(zv_scheme *sc); /* EVAL */
void op_safe_c_pp_5(zv_scheme *sc);
void op_safe_c_pp_6_mv(zv_scheme *sc);
void op_safe_c_3p_3_mv(zv_scheme *sc);

/* ---- unsafe C calls: always a fresh argument list ---- */

void op_c(zv_scheme *sc);      /* loop head */
void op_c_s(zv_scheme *sc);    /* loop head */
void op_c_ss(zv_scheme *sc);   /* loop head */
void op_c_a(zv_scheme *sc);    /* loop head */
void op_c_aa(zv_scheme *sc);   /* loop head */
void op_c_na(zv_scheme *sc);   /* loop head */
void op_c_p(zv_scheme *sc);    /* EVAL */
void op_c_p_1(zv_scheme *sc);  /* loop head */
void op_c_ap(zv_scheme *sc);   /* EVAL */
void op_c_ap_1(zv_scheme *sc); /* loop head */
void op_c_ap_mv(zv_scheme *sc); /* APPLY */
void op_read_s(zv_scheme *sc);  /* loop head */

/* ---- any C function on evaluated arguments ---- */
/* The values gather newest first in args while the call waits on the op
 * stack; true: an argument form is in code (EVAL), false: done. */

bool op_any_c_np(zv_scheme *sc);    /* false: loop head */
bool op_any_c_np_1(zv_scheme *sc);  /* false: loop head; also NP_2 */
bool op_any_c_np_mv(zv_scheme *sc); /* false: APPLY */

#endif
