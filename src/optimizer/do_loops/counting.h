/* Counting do loops: one variable stepped by an integer constant through a
 * classified + call, ended by a classified = or >= test against an integer
 * constant or a variable, and a body. The runner keeps the general loop's
 * let and registers, and does the test and the step itself while both are
 * plain integer arithmetic; whenever they are not (a non-integer value, a
 * step that would overflow) it hands the loop, mid-run, to the general
 * loop, which continues exactly where the runner stopped. */
#ifndef ZV_OPTIMIZER_DO_LOOPS_COUNTING_H
#define ZV_OPTIMIZER_DO_LOOPS_COUNTING_H

#include "core/scheme.h"
#include "eval/eval.h"

/* form is a checked do form: true when it has the counting shape, with the
 * step, test and init classified; the checker then stores OP_SAFE_DOTIMES
 * (and gives a body of one fx-able form its fx function). */
bool counting_loop_shape(zv_scheme *sc, zv_pointer form);

/* What the runner asks the evaluator loop to do next. */
enum counting_next {
  COUNT_END_CLAUSES, /* the loop ended: code = the result forms, value = #t */
  COUNT_BEGIN,       /* a step frame is pushed: evaluate code as a body */
  COUNT_EVAL,        /* a step frame is pushed: evaluate code, the body's one form */
  COUNT_GENERAL_END, /* go on as the general loop at its end test */
  COUNT_GENERAL_STEP /* go on as the general loop at its steps */
};

/* OP_SAFE_DOTIMES (code = the form): sets the loop up as the general loop
 * would and runs it. */
counting_next op_safe_dotimes(zv_scheme *sc);

/* OP_SAFE_DOTIMES_STEP, OP_SAFE_DOTIMES_STEP_O, OP_SAFE_DO_STEP,
 * OP_DOTIMES_STEP_O (code = the
 * body, args = (steppers . end), curlet = the loop's let): the body's pass is
 * over; each pushes its own frame again for the next pass. */
counting_next op_safe_dotimes_step(zv_scheme *sc);
counting_next op_safe_dotimes_step_o(zv_scheme *sc);
counting_next op_safe_do_step(zv_scheme *sc);
counting_next op_dotimes_step_o(zv_scheme *sc);

/* The code such a loop gets: OP_SAFE_DO for one stepped by 1 whose body the
 * safety analysis accepts but that assigns something, or whose test is >=;
 * OP_DOTIMES_P for one stepped by 1 whose body is one syntax form that the
 * analysis rejects; else OP_SAFE_DOTIMES. OP_SAFE_DO and OP_DOTIMES_P run as
 * OP_SAFE_DOTIMES does, under step frames of their own. */
opcode_t counting_loop_op(zv_scheme *sc, zv_pointer form);

#endif
