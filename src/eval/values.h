/* Multiple values, apply and eval (implicit indexing, which apply_eval.cpp
 * defines too, is declared in core/lets.h for every floor). */
#ifndef ZV_EVAL_VALUES_H
#define ZV_EVAL_VALUES_H

#include "core/cell.h"
#include "core/scheme.h"
#include "core/stacks.h"
#include "data/map.h"

/* Process start-up: installs this area's special-form checkers. Idempotent. */
void init_values_checkers(void);

/* ---- multiple values (values.cpp) ---- */

/* The C body of values: no_value for (), the element of a one-element list,
 * else the list handed to splice_in_values (marked copy-args first). */
extern "C" zv_pointer zv_values(zv_scheme *sc, zv_pointer args);

/* Delivers the values list args to the frame on top of the stack: a resume
 * step's frame takes them as its row of resume_frames.def says; any other
 * splices them into an argument list, keeps or tests them in a conditional,
 * raises in a binding or assignment, or marks the list for steps that take
 * it. Returns what the waiting step receives as its value; may rewrite or
 * pop the top frames. */
zv_pointer splice_in_values(zv_scheme *sc, zv_pointer args);
/* syntax-error "set!: can't set target to (values v ...)", the error of an
 * assignment given the values args. */
[[noreturn]] void cant_set_values(zv_scheme *sc, zv_pointer target, zv_pointer args);
zv_pointer g_apply_values(zv_scheme *sc, zv_pointer args);

/* ---- several values handed back from C (values.cpp) ----
 * Several values that a run of Scheme code started by C code gave come back
 * to that code as a marked values list (leave_c_run in entry.cpp), which
 * marks the frame the loop pops next (see FRAME_VALUES_MARK in
 * core/stacks.h): when the C code's value goes straight back to the loop,
 * the list reaches that frame, and the values are delivered to it as the
 * general path delivers them. The consumer decides: a step that takes the
 * list in place (splices it into its operands, tests or refuses it, see
 * below) takes the mark back from the frame on top once no list waits, so
 * that only a frame the values go to keeps it. */

/* v, a marked values list that C code gives as the value it hands on: it
 * counts as waiting among the operands of the step under way (see
 * as_operand_value below), and the frame on top of the stack, which the
 * loop pops next, is marked for it. */
zv_pointer hand_on_values(zv_scheme *sc, zv_pointer v);
/* op, as the loop popped it, is a valid operation with the values mark. */
inline bool is_marked_frame_op(opcode_t op) {
  return (uintptr_t(op) & ~FRAME_VALUES_MARK) < uintptr_t(NUM_OPS) && frame_marked_for_values(op_to_word(op));
}
/* The loop popped a marked frame into the registers (cur_op with its mark):
 * when value is a marked values list, the frame is back on top, unmarked,
 * with the values delivered to it (value is what it receives), and the
 * answer is true (the loop pops it next); otherwise cur_op is the frame's
 * operation, which runs as it is, and the answer is false. */
bool deliver_to_marked_frame(zv_scheme *sc);

/* ---- several values among a step's operands (values.cpp) ----
 * A step that computes its operands without frames of its own has nowhere
 * to splice several values that a nested run gave it as an operand (an fx
 * holder whose annotations a rebinding stripped while the step was under
 * way, see eval_form_nested): they travel as a marked values list, and
 * sc->operand_values counts those not yet spliced. A step that applies a
 * callee to operands it computed in turn looks at the count (a closure
 * call at its entry epoch, see set_operand_values in core/lets.h) before
 * it applies; while it is not zero and the step holds such a list, the
 * step splices its marked operands and applies the callee as the general
 * path does. */

/* Some marked list may wait among the operands of a step under way. */
inline bool operand_values_wait(zv_scheme *sc) { return sc->operand_values != 0; }
/* v, the value of an operand computed without a frame; a marked values
 * list is counted. */
zv_pointer as_operand_value(zv_scheme *sc, zv_pointer v);
/* v is such a marked list, computed without a frame by a step that does not
 * splice it into operands: the checks below, by what the step does with v. */
inline bool is_waiting_values(zv_scheme *sc, zv_pointer v) {
  return operand_values_wait(sc) && is_pair(v) && has_flag(v, T_VALUES);
}
/* v, computed without a frame as the value that a let (form_name let, let*
 * or letrec) binds to var: such a marked list is refused as the general
 * path refuses several values there. */
[[noreturn]] void cant_bind_operand_values(zv_scheme *sc, zv_pointer form_name, zv_pointer var, zv_pointer v);
inline zv_pointer bound_operand_value(zv_scheme *sc, zv_pointer form_name, zv_pointer var, zv_pointer v) {
  if (is_waiting_values(sc, v)) [[unlikely]]
    cant_bind_operand_values(sc, form_name, var, v);
  return v;
}
/* The error of several values v given as a do variable's step (step) or
 * initial value, "(values v ...)" in its text: the general loop's, which
 * the compiled loops raise too; do_operand_value raises it for such a
 * marked list computed without a frame. */
[[noreturn]] void refuse_do_operand_values(zv_scheme *sc, zv_pointer v, bool step);
inline zv_pointer do_operand_value(zv_scheme *sc, zv_pointer v, bool step) {
  if (is_waiting_values(sc, v)) [[unlikely]]
    refuse_do_operand_values(sc, v, step);
  return v;
}
/* v, computed without a frame as a test (of cond, if, when, unless, and, or):
 * such a marked list tests its first value, as the general path tests
 * several values; the list stays the value when that value is true (a cond
 * clause without a body, or one with =>, receives them all). */
zv_pointer tested_operand_values(zv_scheme *sc, zv_pointer v);
inline zv_pointer tested_operand_value(zv_scheme *sc, zv_pointer v) {
  if (is_waiting_values(sc, v)) [[unlikely]]
    return tested_operand_values(sc, v);
  return v;
}
/* The same for a clause of and (and_clause) or or that is not the last: the
 * first #f (and) or the first true value (or) among the values, else the
 * last value. */
zv_pointer clause_operand_values(zv_scheme *sc, zv_pointer v, bool and_clause);
inline zv_pointer clause_operand_value(zv_scheme *sc, zv_pointer v, bool and_clause) {
  if (is_waiting_values(sc, v)) [[unlikely]]
    return clause_operand_values(sc, v, and_clause);
  return v;
}
/* v, computed without a frame as the x of (not x) that not tests: several
 * values meet not's argument-count error, as they do on the general path. */
[[noreturn]] void not_of_operand_values(zv_scheme *sc, zv_pointer v);
inline bool operand_false_for_not(zv_scheme *sc, zv_pointer v) {
  if (v == sc->F) return true;
  if (is_waiting_values(sc, v)) [[unlikely]]
    not_of_operand_values(sc, v);
  return false;
}
/* v, computed without a frame as the value of a whole form that the step
 * hands to the frame below: such a marked list reaches that frame as several
 * values, as the general path delivers them. */
zv_pointer delivered_operand_values(zv_scheme *sc, zv_pointer v);
inline zv_pointer delivered_operand_value(zv_scheme *sc, zv_pointer v) {
  if (is_waiting_values(sc, v)) [[unlikely]]
    return delivered_operand_values(sc, v);
  return v;
}
/* v, computed without a frame as the key of case: several values give their
 * first, as the general path takes it. */
zv_pointer first_operand_value(zv_scheme *sc, zv_pointer v);
inline zv_pointer case_operand_key(zv_scheme *sc, zv_pointer v) {
  if (is_waiting_values(sc, v)) [[unlikely]]
    return first_operand_value(sc, v);
  return v;
}
/* The truth of v, the value of a test computed without a frame, and of v as
 * a clause of and (and_clause) or or that is not the last (see above). */
inline bool operand_true(zv_scheme *sc, zv_pointer v) { return v != sc->F && tested_operand_value(sc, v) != sc->F; }
inline bool clause_operand_true(zv_scheme *sc, zv_pointer v, bool and_clause) {
  return v != sc->F && clause_operand_value(sc, v, and_clause) != sc->F;
}
/* The list of operands lst holds such a marked list (the count may stay
 * above zero after a marked list went elsewhere: a step asks this before
 * it leaves its own way). */
bool holds_operand_values(zv_pointer lst);

/* A fresh list of operands (in order) with the values of each marked values
 * list among them in its place; the count drops by the lists found. */
zv_pointer splice_operand_values(zv_scheme *sc, zv_pointer operands);
/* For a step of the loop that was about to apply f (the callee of call):
 * an OP_APPLY frame of f on args (the spliced operands), which the loop
 * pops next and applies as the general path does. value is left
 * #<unspecified>. */
void apply_next(zv_scheme *sc, zv_pointer f, zv_pointer call, zv_pointer args);
/* The same for an fx evaluator: f applied to the spliced operands at once,
 * by a nested run; several values come back handed on (hand_on_values), the
 * operand of the step the evaluator computes for, or its value. */
zv_pointer apply_to_operands(zv_scheme *sc, zv_pointer f, zv_pointer call, zv_pointer operands);

/* The compiled variants of (values) and (values x), and the chooser that
 * gives call sites of two or more arguments the uncopied values record. */
zv_pointer values_p(zv_scheme *sc);
zv_pointer values_p_p(zv_scheme *sc, zv_pointer x);
zv_pointer values_chooser(zv_scheme *sc, zv_pointer f, int32_t args, zv_pointer expr, bool ops);


/* ---- apply, eval, implicit indexing (apply_eval.cpp) ---- */

zv_pointer g_apply(zv_scheme *sc, zv_pointer args);
/* What (apply func lst) checks before it applies, raised as apply raises it:
 * func is applicable, lst is a proper list, and a safe C function accepts
 * lst's length. The specialised apply steps ask it. */
void check_apply_of_list(zv_scheme *sc, zv_pointer func, zv_pointer lst);
zv_pointer g_eval(zv_scheme *sc, zv_pointer args);

#endif
