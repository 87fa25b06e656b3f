/* Do loops whose end test, inits and steps are all computed by fx functions,
 * and loops without variables. The runners build the loop's let exactly as
 * the general loop does and keep its registers while they run (curlet the
 * loop's let, code the body, args the pair (steppers . end)), so a pass that
 * goes through the evaluator re-enters them from an ordinary frame, and a
 * continuation taken in the body resumes them as it resumes the general
 * loop. Every pass reads the slots afresh: an assignment in the body is
 * continued from, and every value stored is an ordinary cell. A loop whose
 * body is empty or one fx form runs whole inside one evaluator step. */
#ifndef ZV_OPTIMIZER_DO_LOOPS_DOX_H
#define ZV_OPTIMIZER_DO_LOOPS_DOX_H

#include "core/opcodes.h"
#include "core/scheme.h"
#include "eval/eval.h"
#include "optimizer/hooks.h"

/* The do-loop choices other than the counting loop's, each given a checked,
 * annotated form; each returns the code to store, or OP_DO_UNCHECKED for the
 * general loop. */
bool do_tree_has_definers(zv_scheme *sc, zv_pointer tree);       /* the form defines something */
opcode_t dox_choice(zv_scheme *sc, zv_pointer form);             /* fx inits, steps and test */
opcode_t no_vars_choice(zv_scheme *sc, zv_pointer form);         /* no variables, an fx test */
opcode_t no_body_fx_vars_choice(zv_scheme *sc, zv_pointer form); /* no body, a test left to the evaluator */

/* expr, a do step (or a tail of one) whose holder a rebinding stripped,
 * evaluated afresh: several values (a rebinding gave its tail a callee that
 * returns them) are refused as the general loop refuses them. */
zv_pointer eval_step_afresh(zv_scheme *sc, zv_pointer expr);

/* ---- the runners ----
 * Each returns where the evaluator loop goes on: goto_do_end_clauses (code
 * = the result forms, value = the end test's value), goto_begin (a step
 * frame is pushed, code is the body), goto_eval (code is an expression to
 * evaluate; a frame waits for its value), or goto_do_end (the general loop
 * goes on at its end test). */

goto_t op_dox(zv_scheme *sc);                       /* OP_DOX and its bodiless twins; code = the form */
goto_t op_dox_init(zv_scheme *sc);                  /* OP_DOX_INIT: OP_DOX whose body the evaluator runs */
goto_t op_dox_step(zv_scheme *sc);                  /* OP_DOX_STEP, OP_DOX_STEP_O: the body's pass is over */
goto_t op_do_no_vars(zv_scheme *sc);                /* OP_DO_NO_VARS; code = the form */
goto_t op_do_no_vars_no_opt(zv_scheme *sc);         /* OP_DO_NO_VARS_NO_OPT: a body that did not compile */
goto_t op_do_no_vars_step(zv_scheme *sc);           /* OP_DO_NO_VARS_NO_OPT_1: the body's pass is over */
goto_t op_do_no_body_fx_vars(zv_scheme *sc);        /* OP_DO_NO_BODY_FX_VARS; code = the form */
goto_t op_do_no_body_fx_vars_step(zv_scheme *sc);   /* OP_DO_NO_BODY_FX_VARS_STEP: value = the test's value */
/* OP_SIMPLE_DO; code = the form. An OP_DOX loop of one variable stepped by
 * an integer constant and ended by a comparison with a limit: when the
 * number of passes is known at the start it runs them through the compiled
 * body, else (and whenever the compiled body gives up) as OP_DOX. */
goto_t op_simple_do(zv_scheme *sc);
/* OP_SIMPLE_DO_STEP: the simple loop's pass is over; the integer step is
 * made natively while it stays an integer. */
goto_t op_simple_do_step(zv_scheme *sc);

#endif
