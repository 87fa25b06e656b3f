/* Self-recursive function bodies run without the evaluator's closure calls:
 * the recognizer that marks a body whose self calls are combined by a safe
 * C function, and the engine that runs such a body in the call's own let,
 * keeping each pending level's values in a frame of the evaluation stack. */
#ifndef ZV_OPTIMIZER_RECURSION_RECURSION_H
#define ZV_OPTIMIZER_RECURSION_RECURSION_H

#include "core/cell.h"
#include "core/scheme.h"
#include "eval/opcodes.h"

/* Stores one of the OP_RECUR_ codes in body (the function's only form)
 * when it has a shape the engine runs; name is the function's name, args
 * its parameter list and vars the count of its parameters. True when the
 * code is stored (with every part's fx function); false leaves body as it
 * was. */
bool check_recur(zv_scheme *sc, zv_pointer name, zv_int vars, zv_pointer args, zv_pointer body);

/* Runs the recursion of the body in code (sc->curlet is the call's let)
 * and leaves its value in sc->value. */
void op_recur_run(zv_scheme *sc, zv_pointer code);

/* check_recur for a body that is a cond of two or three clauses (the last
 * an else) or (and t (or r (f ...) (f ...))). */
bool check_recur_cond(zv_scheme *sc, zv_pointer name, zv_int vars, zv_pointer args, zv_pointer body);

/* Runs the recursion of a cond, and or or body (the codes of
 * check_recur_cond) as op_recur_run does. */
void op_recur_cond_run(zv_scheme *sc, zv_pointer code);

#endif
