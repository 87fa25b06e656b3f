/* Do loops: the checker that validates a do form at its first evaluation
 * and asks the optimizer's choice for a runner, and the general loop, whose
 * steps the evaluator loop runs from do_loops_cases.inc. */
#ifndef ZV_EVAL_DO_LOOPS_H
#define ZV_EVAL_DO_LOOPS_H

#include "core/scheme.h"
#include "eval/eval.h"

/* Process start-up: installs this area's special-form checkers. Idempotent. */
void init_do_checkers(void);

/* ---- the checker ---- */

/* code is a do form F. Raises syntax-error for a malformed form; otherwise
 * stores the form's general operation OP_DO_UNCHECKED and lets the
 * optimizer's choice annotate it and store a runner of its own: returns ()
 * when it did (F's new operation), or cdr(F) when the form is to run as the
 * general loop. */
zv_pointer check_do(zv_scheme *sc);

/* Some step of the variable entries vars reads another stepping variable,
 * or is a cyclic tree. */
bool do_steps_read_steppers(zv_scheme *sc, zv_pointer vars);

/* ---- the general loop ----
 * While it runs: curlet is the loop's let, code the body, args the pair
 * (steppers . end clause), where steppers lists the slots of the variables
 * that have a step, in the order of the form. */

/* Evaluates init expressions from the entries in code, gathering values on
 * args. True: an OP_DO_INIT frame is pushed and code is an init to evaluate
 * (EVAL). False: the loop's let is made and the registers are set (DO_END). */
bool op_do_init_1(zv_scheme *sc);

/* Computes the pending step values of the slots left in args. True: all are
 * committed and the OP_DO_END frame is popped (DO_END). False: an
 * OP_DO_STEP2 frame is pushed and code is a step to evaluate (EVAL). */
bool do_step1(zv_scheme *sc);

/* code is a non-empty list of result forms, value the end test's value:
 * goto_start (value is the result), goto_eval or goto_feed_to. */
goto_t do_end_code(zv_scheme *sc);

/* The evaluator steps; each comment says where the loop goes on. */
goto_t run_do(zv_scheme *sc);                 /* first run: top_no_pop or do_unchecked */
void op_do_unchecked(zv_scheme *sc);          /* DO_UNCHECKED */
bool do_unchecked(zv_scheme *sc);             /* code = cdr(F): true EVAL, false DO_END */
bool op_do_init(zv_scheme *sc);               /* true EVAL, false DO_END */
bool op_do_end(zv_scheme *sc);                /* true EVAL, false: go on as OP_DO_END1 */
/* goto_do_end_clauses, goto_begin, goto_do_end, or fall_through: go on as OP_DO_STEP. */
goto_t op_do_end1(zv_scheme *sc);
bool op_do_step(zv_scheme *sc);               /* true DO_END, false EVAL */
bool op_do_step2(zv_scheme *sc);              /* true DO_END, false EVAL */
/* The end-clause entries of every runner (code = result list, value = the
 * test's value); safe: a multiple value is left as it is. */
goto_t do_end_clauses(zv_scheme *sc, bool safe);

#endif
