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

#include "core/scheme.h"
#include "eval/eval.h"
#include "eval/opcodes.h"

/* ---- the choice (the do checker calls these on a checked, annotated form) ---- */

/* The tree contains a definition: a definer symbol (varlet only when it
 * names a symbol that is not a loop variable), a definer function or syntax
 * object, or a definer call among a vector's elements. */
bool do_tree_has_definers(zv_scheme *sc, zv_pointer tree);

/* form has variables, an fx end test and fx inits and steps: OP_DOX,
 * OP_DOX_NO_BODY or OP_DOX_PENDING_NO_BODY (a bodiless loop whose steps read
 * one another's variables). OP_DO_UNCHECKED otherwise: the general loop. A
 * body of one fx-able form gets its fx function. */
opcode_t dox_choice(zv_scheme *sc, zv_pointer form);

/* form has no variables and an fx end test: OP_DO_NO_VARS (a body of one
 * fx-able form gets its fx function), else OP_DO_UNCHECKED. */
opcode_t no_vars_choice(zv_scheme *sc, zv_pointer form);

/* form has no body and an end test without an fx function: OP_DO_NO_BODY_FX_VARS
 * when it has variables and every init and step has an fx function, else
 * OP_DO_UNCHECKED. */
opcode_t no_body_fx_vars_choice(zv_scheme *sc, zv_pointer form);

/* ---- the runners ----
 * Each returns where the evaluator loop goes on: goto_do_end_clauses (code
 * = the result forms, value = the end test's value), goto_begin (a step
 * frame is pushed, code is the body), goto_eval (code is an expression to
 * evaluate; a frame waits for its value), or goto_do_end (the general loop
 * goes on at its end test). */

goto_t op_dox(zv_scheme *sc);                       /* OP_DOX and its bodiless twins; code = the form */
goto_t op_dox_step(zv_scheme *sc);                  /* OP_DOX_STEP: the body's pass is over */
goto_t op_do_no_vars(zv_scheme *sc);                /* OP_DO_NO_VARS; code = the form */
goto_t op_do_no_vars_step(zv_scheme *sc);           /* OP_DO_NO_VARS_NO_OPT_1: the body's pass is over */
goto_t op_do_no_body_fx_vars(zv_scheme *sc);        /* OP_DO_NO_BODY_FX_VARS; code = the form */
goto_t op_do_no_body_fx_vars_step(zv_scheme *sc);   /* OP_DO_NO_BODY_FX_VARS_STEP: value = the test's value */

#endif
