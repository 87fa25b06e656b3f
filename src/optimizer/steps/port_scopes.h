/* Port scopes and map/for-each whose procedure is a lambda written in place:
 * the steps run the lambda's body in a let they make themselves instead of
 * making a closure and applying the built-in. A first argument that is not
 * a string takes the built-in itself (its errors and methods). */
#ifndef ZV_OPTIMIZER_STEPS_PORT_SCOPES_H
#define ZV_OPTIMIZER_STEPS_PORT_SCOPES_H

#include "core/scheme.h"
#include "eval/eval.h"

/* OP_WITH_IO, (with-input-from-string a (lambda () body ...)) and its five
 * siblings: true when code is the body (BEGIN); false when the first
 * argument is to be evaluated first (code is it, an OP_WITH_IO_1 frame
 * waits: EVAL). */
bool op_with_io(zv_scheme *sc);
/* OP_WITH_IO_C (a string constant) and OP_WITH_IO_1 (value is the first
 * argument): true when code is the body (BEGIN), false when the built-in
 * was applied instead (value set, frames pushed: the loop head). */
bool op_with_io_1(zv_scheme *sc, zv_pointer first);
/* OP_WITH_OUTPUT_TO_STRING and OP_CALL_WITH_OUTPUT_STRING: code becomes
 * the body (BEGIN). */
void op_with_output_to_string(zv_scheme *sc);
void op_call_with_output_string(zv_scheme *sc);
/* OP_MAP_FOR_EACH_FA and OP_MAP_FOR_EACH_FAA: value is the result; frames
 * may wait (the loop head). */
void op_map_for_each_fa(zv_scheme *sc);
void op_map_for_each_faa(zv_scheme *sc);

#endif
