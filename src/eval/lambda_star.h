/* Calls with optional and keyword arguments, and macros: the binders of
 * closures* and macros* (lambda_star.cpp), the arguments of C functions*,
 * and the macro-making forms, macro application steps and macroexpand
 * (macros.cpp). */
#ifndef ZV_EVAL_LAMBDA_STAR_H
#define ZV_EVAL_LAMBDA_STAR_H

#include "core/scheme.h"
#include "eval/eval.h"

/* Process start-up: installs this area's special-form checkers. Idempotent. */
void init_macro_checkers(void);

/* ---- binding closures* and macros* (lambda_star.cpp) ----
 * code holds the function, args the argument values (the unevaluated forms
 * for a macro*), curlet the let being filled. The bool binders answer true
 * when a default form waits in code for EVAL (an OP_LAMBDA_STAR_DEFAULT
 * frame resumes the binding), false when code is the body, for BEGIN. */

/* Binds into the closure's funclet, reused by every call. */
bool apply_safe_closure_star_1(zv_scheme *sc);
/* Binds into the new empty let in curlet, one slot per parameter. */
bool apply_unsafe_closure_star_1(zv_scheme *sc);
/* Binds a macro* or bacro* call's argument forms into the new let in
 * curlet (defaults stay unevaluated); code becomes the body. */
void apply_macro_star_1(zv_scheme *sc);
/* Distributes args over the slots of curlet: positional arguments,
 * keyword/value pairs and the rest parameter. Returns the value set last. */
zv_pointer lambda_star_set_args(zv_scheme *sc);
/* Computes the defaults of the slots still #<undefined>, from the slot in
 * args on; true when it has pushed a default form for evaluation. */
bool lambda_star_default(zv_scheme *sc);
/* OP_LAMBDA_STAR_DEFAULT: value is a default's value, args its slot.
 * True: another default form is in code (EVAL); false: code is the body (BEGIN). */
bool op_lambda_star_default(zv_scheme *sc);

/* ---- C functions* ----
 * The full parameter list (one value per parameter, in declaration order)
 * for the C function* in code called with the arguments in args. */
zv_pointer set_c_function_star_args(zv_scheme *sc);
/* The same for a call of num (0 or 1) positional arguments. */
zv_pointer set_c_function_star_defaults(zv_scheme *sc, int num);

/* ---- macros (macros.cpp) ---- */

/* The name of the macro-making form that op runs (define-macro for any other op). */
zv_pointer cur_op_to_caller(zv_scheme *sc, opcode_t op);
/* Applies the macro in code to the argument forms in args without pushing
 * the frame that evaluates the expansion. */
goto_t macroexpand(zv_scheme *sc);
/* OP_EXPANSION: the reader receives a read-time expansion's result. */
goto_t op_finish_expansion(zv_scheme *sc);
/* OP_MACROEXPAND_1: value is the evaluated macro, code (call). */
goto_t op_macroexpand_1(zv_scheme *sc);
/* OP_EVAL_MACRO_MV: true when the next expansion is in code (EVAL). */
bool op_eval_macro_mv(zv_scheme *sc);
/* OP_MACRO_D, OP_MACRO_STAR_D: goto_apply when code and args are set for
 * APPLY. When the head no longer names such a macro the site is resolved
 * again for what it names (goto_eval: run the site again; goto_start: the
 * resolver has computed the call, its value is in value), or set back to the
 * general call while the resolvers are off (goto_eval). */
goto_t op_macro_d(zv_scheme *sc, uint8_t macro_type);

#endif
