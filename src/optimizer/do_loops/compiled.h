/* Counting loops run through a compiled body: the body's one form becomes a
 * chain of compiled cells that runs once per counter value (the forms of a
 * longer body, a chain each, in turn), and a store of
 * a constant or a copy of elements indexed by the counter becomes one bulk
 * operation. */
#ifndef ZV_OPTIMIZER_DO_LOOPS_COMPILED_H
#define ZV_OPTIMIZER_DO_LOOPS_COMPILED_H

#include "core/scheme.h"

/* What the compiled runner did. */
/* The longest body a compiled loop runs: each form's chain has a root of its own. */
constexpr int32_t DOTIMES_MAX_FORMS = 31;

enum dotimes_result {
  DOTIMES_NOT_RUN, /* nothing ran; the loop is as it was */
  DOTIMES_DONE,    /* the loop ran to its end; the counter holds the end as an ordinary integer */
  DOTIMES_HANDOVER, /* the body assigned the counter: a pass is over, the general loop's steps go on */
  DOTIMES_BAILED,   /* the counter holds a value whose pass has not run: the evaluator runs the passes from it */
  DOTIMES_BAILED_IN_LET /* a pass stopped inside the body's let: rest is (forms . let), the forms left to run there */
};

/* curlet is a counting loop's let, slot its counter's slot holding start,
 * and the loop ends when the counter, stepped by 1, reaches end (start <
 * end), the value of limit (a constant or a variable). tail is the form's
 * cdr and body its body list (up to 31 forms). After DOTIMES_BAILED, rest is
 * the part of the body that the pass has still to run. */
dotimes_result opt_dotimes(zv_scheme *sc, zv_pointer slot, zv_pointer tail, zv_pointer body, zv_pointer limit,
                           zv_int start, zv_int end, zv_pointer *rest);

/* As opt_dotimes, for a body of one let or let* form whose bindings and
 * body forms all compile as float chains: the let is made once for the
 * whole loop and its bindings are overwritten at every pass. Only this
 * runner returns DOTIMES_BAILED_IN_LET (after a bail in a body form; a bail
 * in a binding gives DOTIMES_BAILED with the whole body). */
dotimes_result do_let(zv_scheme *sc, zv_pointer slot, zv_pointer tail, zv_pointer body, zv_pointer limit,
                      zv_int start, zv_int end, zv_pointer *rest);

/* A simple loop's passes: curlet is the loop's let, slot its variable's
 * slot holding start, and the body (up to 31 forms) runs passes times (at
 * least once), for start, start + stride, ...; the loop's test ends it after
 * that, and its value is then start + passes * stride, an integer. limit is
 * the test's limit (a constant, or a variable the passes may not change).
 * Results as opt_dotimes; after DOTIMES_DONE the slot holds the end value. */
dotimes_result opt_simple_do(zv_scheme *sc, zv_pointer slot, zv_pointer body, zv_pointer limit,
                             zv_int start, zv_int stride, zv_int passes, zv_pointer *rest);

/* A loop without variables whose test end (the end clause, an fx holder)
 * and body (up to 31 pair forms, compiled here as chains) run without the
 * evaluator: the test before every pass, the forms in turn. DOTIMES_DONE:
 * value is the test's value. DOTIMES_NOT_RUN: the body does not compile,
 * nothing ran. DOTIMES_BAILED: a form gave up mid-pass, or the one before
 * it rebound a global; rest is the part of the body that the pass has still
 * to run. DOTIMES_HANDOVER: the last form rebound a global; the pass is over. */
dotimes_result run_no_vars_compiled(zv_scheme *sc, zv_pointer end, zv_pointer body, zv_pointer *rest);

/* body (a list of forms) runs only code the loop sees and reads the variable
 * v only as an index or an arithmetic operand, never assigning or keeping
 * it: v's value may then be one integer cell changed in place. */
bool counter_stays_inside(zv_scheme *sc, zv_pointer body, zv_pointer v);

/* As counter_stays_inside, and the body never assigns limit (a symbol, or
 * anything else for none): a counting loop may read its end once. */
bool counting_body_ok(zv_scheme *sc, zv_pointer body, zv_pointer v, zv_pointer limit);

/* A compiled do loop's one body form, root, when it stores a constant or
 * copies elements at the counter (slot) of a loop from start up to end:
 * makes the stores the element loop would make without an error, all at
 * once, and gives the position the passes go on from (start when it did
 * nothing). */
zv_int cell_bulk_store(opt_info *root, zv_pointer slot, zv_int start, zv_int end);

/* An fx-computed do loop's body (a list of forms, in the loop's let) compiled
 * without loop marks, every variable an ordinary one to the compiler: one
 * form by its result kind, up to 31 as object chains, each its own root
 * (roots, *kind as the counting runners use them). -1 when it is not
 * compiled; a body that failed to compile is marked never to be tried again. */
int32_t dox_compile_body(zv_scheme *sc, zv_pointer body, opt_info **roots, int *kind);

/* Runs the compiled forms of dox_compile_body in turn: -1, or the form k
 * that gave up (the forms before it have run, nothing of it has), or the
 * form k after one that moved the code epoch from epoch (forms when it was
 * the last: the pass's body is over). */
int32_t dox_run_roots(zv_scheme *sc, opt_info **roots, int32_t forms, int kind, uint32_t epoch);

/* The one-form body just compiled by dox_compile_body (its root record 0),
 * when it copies elements of one sequence into another at the index held in
 * slot: copies the elements start to end - 1 at once, stopping before the
 * first position past either sequence (there the element loop would raise
 * its error), and gives the position the passes go on from (start when it
 * copied nothing). */
zv_int dox_bulk_copy(zv_scheme *sc, zv_pointer slot, zv_int start, zv_int end);

/* ---- rebinding while a loop runs ----
 * A runner's compiled chains call the procedures their names held when the
 * chains were compiled, and its native tests and steps stand for the
 * built-ins the loop named when it started. A global rebinding advances the
 * code epoch: a runner notes the epoch as it starts and compares it after
 * every part that may have run code (a chain's root, an fx test or step);
 * once it moved, the general path runs the rest of the loop from the first
 * part that has not run (epoch_moved, core/lets.h). */

/* The tree names a built-in that reaches a let's bindings other than through
 * set! or a variable reference (curlet, varlet, eval, ...), by its own name
 * or by a name bound to it where curlet sees it; true too when the tree is
 * larger than *budget pairs. */
bool tree_reaches_lets(zv_scheme *sc, zv_pointer tree, int32_t *budget);

#endif
