/* Self tail calls run as loops: the recognizer that marks a function body
 * whose self calls are all in tail position, and the loop that runs such a
 * body by rebinding the parameters of the call's let in place. */
#ifndef ZV_OPTIMIZER_TAIL_CALLS_TAIL_CALLS_H
#define ZV_OPTIMIZER_TAIL_CALLS_TAIL_CALLS_H

#include "core/cell.h"
#include "core/lets.h"
#include "core/opcodes.h"
#include "core/scheme.h"

/* Stores one of the OP_TC_ codes in body (the function's only form) when
 * it has a loop shape; name is the function's name, args its parameter
 * list and vars the count of its parameters. True when the code is stored
 * and every result of the form has an fx function. */
bool check_tc(zv_scheme *sc, zv_pointer name, zv_int vars, zv_pointer args, zv_pointer body);

/* Runs the loop of the body in code (sc->curlet is the call's let). True:
 * the result is in sc->value. False: sc->code holds an expression that the
 * evaluator finishes in the current let (a result without an fx function,
 * or a self call after the function's name was rebound). While a begin hook
 * is set, each self call runs the hook of the call, and a body of several
 * forms (when, unless) leaves after its first form: true, with that form's
 * value and the body step over the rest pushed, so that the hook runs before
 * each later form as on the general path (or false with the body itself,
 * when the self call that found the hook was made in the loop). */
bool op_tc_loop(zv_scheme *sc, zv_pointer code);

/* The begin hook of a self call whose let F holds the rebound parameters
 * (eval.h): the call of the closure that name names from F, whose body is
 * one form (names_self has found it so), as the general path's call runs
 * it. The loops and the recursion engine run it when their tick finds a
 * hook set. */
[[gnu::cold, gnu::noinline]] void run_self_call_hook(zv_scheme *sc, zv_pointer name, zv_pointer F);

/* The loop of a case body: true with the result in sc->value, or false
 * with a body (a list of forms) in sc->code that the evaluator finishes in
 * the current let. */
bool op_tc_case_la(zv_scheme *sc, zv_pointer code);

/* The same loop for a caller that keeps its own code and value: true with
 * the result in *out, or false with the expression in *out. */
bool op_tc_run(zv_scheme *sc, zv_pointer code, zv_pointer *out);

/* A rebinding stripped code, a loop's form among it, whose code was op (a
 * loop may be running it): the form's tests, and a case loop's key, take
 * several values from their holders, which evaluate afresh, as the general
 * path's tests and keys take them (the loop itself takes none). */
void tc_holders_after_strip(zv_scheme *sc, zv_pointer code, opcode_t op);

/* After a shape is installed in body, the parts that the evaluator may
 * still run while an engine reads the form take their plain general steps,
 * which write nothing into the form: each self call (the name, seen from
 * a call's let, may name anything after a rebinding, and the classifier of
 * a call would rewrite the holders of its arguments, which the engines read)
 * and, with forms, each nested if, and or or around one (their checkers
 * would rewrite the holders of their tests). Every occurrence of name in
 * body must be a self call. */
void plain_self_calls(zv_scheme *sc, zv_pointer name, zv_pointer body, bool forms);

/* F is the let of a call of f whose parameter slots that call reused: f's
 * own let, laid out for reuse, which a real call of f would rebind too.
 * Kept out of the loops' common path. */
[[gnu::noinline]] static inline bool in_own_funclet(zv_pointer f, zv_pointer F) {
  return closure_let(f) == F && is_funclet(F) && let_slots(F) && is_pair(closure_args(f)) &&
         slot_symbol(let_slots(F)) == car(closure_args(f));
}

/* The check of both engines that a self call may stay native: the name,
 * seen from the call's let F, still names a closure of this body whose
 * call F is: a let made over the closure's let, or the closure's own let
 * when the call reused it (as a call from a function body, a lambda or an
 * internal define's caller may). After a set!, define or any other
 * rebinding the call goes to whatever the name means now, as a real call
 * would. GlobalFirst (for functions mostly defined at top level, as the
 * recursion engines' are) reads a name that no let running code can search
 * binds from its global slot, sparing the walk out of F; a loop's local name
 * would only pay for the test. */
template <bool GlobalFirst = false>
[[gnu::always_inline]] static inline bool names_self(zv_pointer name, zv_pointer F, zv_pointer body) {
  zv_pointer slot = (GlobalFirst && binding_is_global_only(name)) ? global_slot(name) : lookup_slot_from(name, F);
  if (!is_slot(slot)) return false;
  zv_pointer f = slot_value(slot);
  return type(f) == T_CLOSURE && closure_body(f) && is_pair(closure_body(f)) && car(closure_body(f)) == body &&
         (closure_let(f) == let_outlet(F) || in_own_funclet(f, F));
}

inline bool is_tc_op(opcode_t op) { return op >= OP_TC_AND_A_OR_A_LA && op <= OP_TC_AND_A_IF_A_LA_Z; }

#endif
