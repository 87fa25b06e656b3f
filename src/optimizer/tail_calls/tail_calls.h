/* Self tail calls run as loops: the recognizer that marks a function body
 * whose self calls are all in tail position, and the loop that runs such a
 * body by rebinding the parameters of the call's let in place. */
#ifndef ZV_OPTIMIZER_TAIL_CALLS_TAIL_CALLS_H
#define ZV_OPTIMIZER_TAIL_CALLS_TAIL_CALLS_H

#include "core/cell.h"
#include "core/scheme.h"
#include "eval/opcodes.h"

/* Stores one of the OP_TC_ codes in body (the function's only form) when
 * it has a loop shape; name is the function's name, args its parameter
 * list and vars the count of its parameters. True when the code is stored
 * and every result of the form has an fx function. */
bool check_tc(zv_scheme *sc, zv_pointer name, zv_int vars, zv_pointer args, zv_pointer body);

/* Runs the loop of the body in code (sc->curlet is the call's let). True:
 * the result is in sc->value. False: sc->code holds an expression that the
 * evaluator finishes in the current let (a result without an fx function,
 * or a self call after the function's name was rebound). */
bool op_tc_loop(zv_scheme *sc, zv_pointer code);

/* The loop of a case body: true with the result in sc->value, or false
 * with a body (a list of forms) in sc->code that the evaluator finishes in
 * the current let. */
bool op_tc_case_la(zv_scheme *sc, zv_pointer code);

/* The same loop for a caller that keeps its own code and value: true with
 * the result in *out, or false with the expression in *out. */
bool op_tc_run(zv_scheme *sc, zv_pointer code, zv_pointer *out);

inline bool is_tc_op(opcode_t op) { return op >= OP_TC_AND_A_OR_A_LA && op <= OP_TC_AND_A_IF_A_LA_Z; }

#endif
