/* What the optimizer offers the general evaluator. Besides the family
 * switches (families.h) and the specialised steps that the loop's one switch
 * includes (steps.h and the *_cases.inc files), these are the only
 * optimizer declarations that src/eval and src/core read: the start-up of the
 * optimizer's tables, the walk a new body goes through, the fx choices and
 * shortcuts that the special forms' checkers ask for, and the closure-call
 * services of the binders. */
#ifndef ZV_OPTIMIZER_HOOKS_H
#define ZV_OPTIMIZER_HOOKS_H

#include <stdint.h>

#include "zv.h"

#include "core/cell.h"
#include "core/opcodes.h"
#include "core/scheme.h"

/* ---- start-up ---- */

/* Fills the table once per process (start-up calls it under its lock; any
 * number of threads may call it, and each returns only once the table is
 * complete). An entry is filled only when its evaluator exists and its
 * family is on, and only the unchecked (odd) call codes have one. */
void init_fx_function(void);

/* Installs each built-in's chooser, records the classes of +, -, * and =,
 * and makes every fixed-shape variant into its field of the record. */
void init_choosers(zv_scheme *sc);

/* Entries per block; a block is released only with the interpreter. */
constexpr int32_t OPT_FUNCS_PER_BLOCK = 256;

/* Files the built-ins' typed implementations on their C functions; zv_init
 * runs it once, after the built-ins, choosers and typers are in place. */
void init_opt_functions(zv_scheme *sc);

/* Fills the table of the built-ins' closure paths (data/closure_paths.h)
 * once per process, under start-up's lock as init_fx_function. */
void init_closure_paths(void);

/* The built-in zv-optimize (cells/cell_drivers.cpp). */
zv_pointer g_optimize(zv_scheme *sc, zv_pointer args);

/* ---- the walk over a body and the fx choices (sites/optimize.cpp, fx/) ---- */

/* Runs the call-site optimizer over a macro body whose parameters are args;
 * true when the annotations it left are unusable and must be cleared. */
bool optimize_macro_body(zv_scheme *sc, zv_pointer args, zv_pointer body);
/* The same for a lambda body that is not rated, with the hop value hop. */
bool optimize_plain_body(zv_scheme *sc, zv_pointer args, zv_pointer body, int32_t hop);
/* Strips f's body and walks it again as when f was made, keeping what a
 * running activation has started (core's refresh_closure_body). */
void rewalk_closure_body(zv_scheme *sc, zv_pointer f);
/* The code epoch has just advanced (core's advance_code_epoch): the code
 * that the evaluation stack holds and the step under way lose their
 * annotations, to be classified afresh as they run (sites/epoch.cpp). */
void strip_code_at_new_epoch(zv_scheme *sc);

/* holder's fx function computed a form that runs as a new form from now on
 * (core's note_code_binding_change): the function evaluates it afresh. */
void evaluate_holder_afresh(zv_pointer holder);

void optimize_lambda(zv_scheme *sc, bool unstarred_lambda, zv_pointer func, zv_pointer args, zv_pointer body);
bool is_fxable(zv_scheme *sc, zv_pointer p);

/* A call whose head is a form, code being (head . args), with head's
 * operation stored: when that operation has an fx function and args are one
 * or two fx-computed arguments, code gets OP_A_A or OP_A_AA with its fx
 * annotations and the answer is true. Defined in sites/head_calls.cpp. */
bool fx_head_call(zv_scheme *sc, zv_pointer code, zv_pointer head, zv_pointer args);
/* A call ((lambda params body ...) arg ...) whose params are a pair: true,
 * with OP_F_A or OP_F_AA stored and the arguments' fx annotations, when
 * params are one or two plain symbols matched by as many fx-computed
 * arguments (sites/head_calls.cpp). */
bool lambda_call_choice(zv_scheme *sc, zv_pointer code, zv_pointer head, zv_pointer args);

/* ---- what the checkers ask for (forms/set_pair.cpp) ---- */

/* (set! (v i) x) or (set! (v i j) x) on the vector vec, about to run through
 * the general path: stores the implicit vector-set operation in form when
 * the indices and the value can be computed by fx functions. code is (T V). */
void implicit_vector_set_opt(zv_scheme *sc, zv_pointer vec, zv_pointer form);

/* ---- the special forms' choices (forms/) ----
 * A checker validates its form and stores the form's general operation
 * general, then asks its hook for a specialised operation: the hook
 * annotates the form and stores the operation it chooses, or leaves the
 * general one. With the optimizer off it does nothing. */

void cond_choice(zv_scheme *sc, zv_pointer form, opcode_t general);
void case_choice(zv_scheme *sc, zv_pointer form, opcode_t general);
/* let and named let of n bindings, n > 0 (forms/let.cpp); a named let's
 * checker calls it with the parameter list in args, before the body is
 * optimized. */
void let_choice(zv_scheme *sc, zv_pointer form, opcode_t general, zv_int n);
/* let*: shadowed is true when a name is bound twice. */
void let_star_choice(zv_scheme *sc, zv_pointer form, opcode_t general, bool shadowed);
/* letrec and letrec*: the fx functions of the values; the operation stays. */
void letrec_choice(zv_scheme *sc, zv_pointer form);
/* set! of a variable or of a pair target (forms/set.cpp). */
void set_choice(zv_scheme *sc, zv_pointer form, opcode_t general);

/* if (general OP_IF_UNCHECKED); when and unless (general OP_WHEN_P or
 * OP_UNLESS_P), whose form with one body form takes if's choice; and and
 * or with at least one clause (general OP_AND_P or OP_OR_P). */
void if_choice(zv_scheme *sc, zv_pointer form, opcode_t general);
void when_unless_choice(zv_scheme *sc, zv_pointer form, opcode_t general);
void and_or_choice(zv_scheme *sc, zv_pointer form, opcode_t general);

/* do (do_loops/choice.cpp): the fx functions of the test, the first result,
 * the inits and the steps, which the general loop reads too, and a runner. */
void do_choice(zv_scheme *sc, zv_pointer form, opcode_t general);
void let_temporarily_choice(zv_scheme *sc, zv_pointer form, opcode_t general);

/* ---- closure calls (steps/closure_calls.cpp) ---- */

/* The own let of safe closure f may be refilled for a call made at stack
 * depth depth: no activation of f that still reads it is running. */
bool own_let_is_free(zv_scheme *sc, zv_pointer f, zv_pointer let, int64_t depth);
/* Resolves code by its argument count for callee f. */
bool unknown_any(zv_scheme *sc, zv_pointer f, zv_pointer code);
/* Several values arrived at a resume frame of these calls (the frame on top
 * of the stack): the frames of the call become one that applies the callee
 * to every argument, values spliced in (false), or one that collects the
 * rest of the arguments as ANY_CLOSURE_NP does, the callee on the op stack
 * (true: the values, marked, go to that frame). */
bool closure_p_values(zv_scheme *sc, zv_pointer vals);

#endif
