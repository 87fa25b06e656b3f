/* The evaluator steps that belong to the error machinery, each a helper the
 * loop's case calls; the comment on each says where the case continues. */
#ifndef ZV_EVAL_ERRORS_INTERNAL_H
#define ZV_EVAL_ERRORS_INTERNAL_H

#include "core/scheme.h"
#include "eval/eval.h"

/* OP_ERROR_HOOK_QUIT, popped when *error-hook*'s functions have run (code is
 * the function list saved for it): gives the hook its functions back and
 * leaves as an error does after its report, with ERROR_JUMP, to be handed on
 * to the outermost entry; with no jump point it returns, the loop returns as
 * after OP_FLUSH_VALUES, and zv_error returns the error's type. */
void op_error_hook_quit(zv_scheme *sc);

/* OP_C_CATCH: (catch tag (lambda () body ...) (lambda params ...)) written in
 * place. Pushes the OP_CATCH_1 frame, makes the thunk's let; code is the body.
 * Returns goto_begin. */
goto_t op_c_catch(zv_scheme *sc);

/* OP_C_CATCH_ALL and OP_C_CATCH_ALL_O: the catch-all let and frame; code is
 * the stored body. The case continues at BEGIN (OP_C_CATCH_ALL) or EVAL
 * (OP_C_CATCH_ALL_O, a one-form body). */
void op_c_catch_all(zv_scheme *sc);

/* OP_C_CATCH_ALL_A: as op_c_catch_all, then value is the body form's fx
 * value. The case continues at the loop head. */
void op_c_catch_all_a(zv_scheme *sc);

/* OP_DYNAMIC_UNWIND, a popped dynamic-unwind frame (code: the function,
 * args: its argument): calls (func arg value); value is kept. The case
 * continues at the loop head. */
void op_dynamic_unwind(zv_scheme *sc);

#endif
