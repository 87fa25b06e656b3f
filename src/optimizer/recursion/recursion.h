/* Self-recursive function bodies run without the evaluator's closure calls:
 * the recognizer that marks a body whose self calls are combined by a safe
 * C function, and the engine that runs such a body in the call's own let,
 * keeping each pending level's values in a frame of the evaluation stack. */
#ifndef ZV_OPTIMIZER_RECURSION_RECURSION_H
#define ZV_OPTIMIZER_RECURSION_RECURSION_H

#include "core/cell.h"
#include "core/lets.h"
#include "core/opcodes.h"
#include "core/scheme.h"
#include "optimizer/tail_calls/tail_calls.h"

/* Stores one of the OP_RECUR_ codes in body (the function's only form)
 * when it has a shape the engine runs; name is the function's name, args
 * its parameter list and vars the count of its parameters. True when the
 * code is stored (with every part's fx function); false leaves body as it
 * was. */
bool check_recur(zv_scheme *sc, zv_pointer name, zv_int vars, zv_pointer args, zv_pointer body);

/* Runs the recursion of the body in code (sc->curlet is the call's let)
 * and leaves its value in sc->value. */
bool op_recur_run(zv_scheme *sc, zv_pointer code);

/* The same run taken up where a typed run left it: the frames above base
 * are its pending levels, laid out as the run's own; with resume null the
 * level whose argument is in the slot starts, else resume is the value of
 * the level that just ended. epoch is the code epoch when the typed run
 * began: a rebinding since (made by code its chains ran) puts the run on
 * its checked way at once; cf is the combining call's C function then,
 * which combines the levels handed on. */
void op_recur_resume(zv_scheme *sc, zv_pointer code, int64_t base, zv_pointer resume, uint32_t epoch,
                     zv_pointer cf);

/* The call expr evaluated as the general path evaluates it: the head's
 * current value, the arguments, the application. The registers and the
 * let come back when the nested run pops its frame. */
[[gnu::cold]] zv_pointer recur_general_call(zv_scheme *sc, zv_pointer expr);
/* f, the combining function, applied to x and y, one of them several values
 * (a marked values list), with the values spliced: the combining call K as
 * the general path applies it. */
[[gnu::cold, gnu::noinline]] zv_pointer recur_combine_values(zv_scheme *sc, zv_pointer f, zv_pointer K, zv_pointer x,
                                                             zv_pointer y);

/* ---- the shapes of two and three parameters (if_shapes.cpp) ---- */

/* check_recur for a function of vars 2 or 3 parameters. */
bool check_recur_if_multi(zv_scheme *sc, zv_pointer name, zv_int vars, zv_pointer args, zv_pointer body);

/* Recognizer helpers: an argument a self call may have (fx-computable as
 * it is or once unchecked), the unchecking of a call's arguments, and
 * whether a holder has its fx function. */
bool recur_arg_ok(zv_scheme *sc, zv_pointer x);
void recur_uncheck_args(zv_pointer call);
bool recur_annotated(zv_pointer holder);

/* Stores op in body, a shape matched in full, once its self calls and the
 * forms around them have their plain general steps (plain_self_calls): a
 * run that declines leaves the form to the general path, which then writes
 * nothing that a later run reads. */
void recur_install(zv_scheme *sc, zv_pointer name, zv_pointer body, opcode_t op);

/* Runs (if t z (f (f a a a) (f a a a) (f a a a))) as op_recur_run does. */
bool op_recur_run_lopl3a(zv_scheme *sc, zv_pointer code);

/* The fib-like shapes (op (f a) (f a)): on integers or reals through
 * compiled chains when they compile, else (or from where a chain bails)
 * as op_recur_run. */
bool op_recur_run_opla_la(zv_scheme *sc, zv_pointer code);

/* The one-call shapes (op a (f x)) of one parameter: on an integer through
 * compiled chains when they compile and op is the built-in +, - or *, else
 * (or from where a chain bails or an integer overflows) as op_recur_run. */
bool op_recur_run_opa_la(zv_scheme *sc, zv_pointer code);
/* check_recur for a body that is a cond of two or three clauses (the last
 * an else) or (and t (or r (f ...) (f ...))). */
bool check_recur_cond(zv_scheme *sc, zv_pointer name, zv_int vars, zv_pointer args, zv_pointer body);

/* check_recur for the if bodies of a nested if or and, of a combining
 * call of three operands, or of more than one parameter with one self
 * call (the shapes the cond runs serve). */
bool check_recur_if_more(zv_scheme *sc, zv_pointer name, zv_int vars, zv_pointer args, zv_pointer body);

/* Runs the recursion of a cond, and or or body (the codes of
 * check_recur_cond) as op_recur_run does. */
bool op_recur_cond_run(zv_scheme *sc, zv_pointer code);

/* Each run above returns false, having done nothing, when the function's
 * name no longer names the function whose body is running (it was rebound
 * before this call): the body then runs as the general path runs it, so a
 * recursion through the new binding never nests runs in C. This is the
 * general operation of the body's form. */
opcode_t recur_general_op(zv_scheme *sc, zv_pointer code);

/* The same for a caller that computes the body as an fx expression: the
 * form evaluated on the general path, in the current let. */
[[gnu::cold]] zv_pointer recur_general_eval(zv_scheme *sc, zv_pointer code);

#endif
