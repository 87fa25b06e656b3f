/* Setters and dilambdas, generalized set!, let-temporarily. */
#ifndef ZV_EVAL_SETTERS_H
#define ZV_EVAL_SETTERS_H

#include "core/scheme.h"
#include "eval/eval.h"

/* Process start-up: installs this area's special-form checkers. Idempotent. */
void init_setter_checkers(void);
void init_let_temporarily_checker(void);

/* ---- setters of slots ---- */

/* The value to store into slot (which has a setter) for new_value: the
 * setter's result. A procedure setter runs in a nested evaluation. Several
 * values are refused as set! refuses them (setter_result). */
zv_pointer call_setter(zv_scheme *sc, zv_pointer slot, zv_pointer new_value);
/* A C-function setter called on (symbol value) or, when it takes the let,
 * (symbol value curlet), in a scratch list the setter must not keep, over
 * a frame of its own: several values it gives (values itself) come back as
 * a marked values list, which the caller refuses before it stores. */
zv_pointer call_c_function_setter(zv_scheme *sc, zv_pointer func, zv_pointer symbol, zv_pointer new_value);
/* v, a setter's result for the variable symbol, as it is stored: several
 * values raise set!'s "can't set" error, as set! refuses them. */
[[noreturn]] void refuse_setter_values(zv_scheme *sc, zv_pointer symbol, zv_pointer v);
inline zv_pointer setter_result(zv_scheme *sc, zv_pointer symbol, zv_pointer v) {
  if (is_multiple_value(v)) [[unlikely]]
    refuse_setter_values(sc, symbol, v);
  return v;
}

/* Gives p (a symbol's global binding, or a procedure) the setter, as
 * (set! (setter p) setter) does; zv_set_setter is the C entry. */
zv_pointer set_setter(zv_scheme *sc, zv_pointer p, zv_pointer setter);

/* ---- generalized set! (code holds the form (set! (H I ...) V)) ---- */

/* Starts (set! (H I ...) V): assigns at once (goto_start, value = the
 * result) or leaves what the returned continuation needs. */
goto_t set_implicit(zv_scheme *sc);
/* The set function or procedure setter that (set! (obj I) V) applies to
 * (obj index value), or (index value) when *with_obj comes back false; it
 * judges the index and value once both are evaluated. No setter raises
 * no-setter at once; null: run the general path. code is (T V). */
zv_pointer set_one_index_plan(zv_scheme *sc, zv_pointer obj, bool *with_obj);
/* The set function that (set! (obj I) V) applies to (obj index value) when
 * obj is a vector of any kind, a string, a pair, a hash table, a let or a C
 * object; null for any other object. */
zv_pointer one_index_set_function(zv_scheme *sc, zv_pointer obj);
/* OP_SET2: value is the object a computed head gave, args its indices, code (V). */
goto_t op_set2(zv_scheme *sc);
/* OP_SET_WITH_LET_1 (value = V's value, args (e x)) and OP_SET_WITH_LET_2
 * (value = e's value, args (x value)). */
goto_t op_set_with_let_1(zv_scheme *sc);
goto_t op_set_with_let_2(zv_scheme *sc);

/* ---- let-temporarily ---- */

/* The restore of the general path: args, code and curlet are the
 * OP_LET_TEMP_DONE frame's words; restores the places already set, last
 * first. The frame on top of the stack (an OP_GC_PROTECT frame whose code is
 * the value to deliver) is popped and value set from it. */
void op_let_temp_done1(zv_scheme *sc);
/* OP_LET_TEMP_DONE popped with the body's value in value: restores the places. */
void op_let_temp_done(zv_scheme *sc);
/* Restores the places of an OP_LET_TEMP_DONE frame that an error or a jump
 * is leaving; registers and stack are as they were afterwards, except value. */
void let_temp_done(zv_scheme *sc, zv_pointer args, zv_pointer code, zv_pointer let);
/* Puts old_value back into slot, through the slot's setter when it has one. */
void let_temp_unwind(zv_scheme *sc, zv_pointer slot, zv_pointer old_value);
/* sym's slot is immutable: the error let-temporarily raises for it. */
[[noreturn]] void let_temp_immutable_error(zv_scheme *sc, zv_pointer sym);
/* The place (*zv* 'field): raises let-temporarily's immutable-error when the
 * settings field is read-only, on every path that sets it. */
void let_temp_check_zv_field(zv_scheme *sc, zv_pointer field);
/* The body in code has not started: when the values just assigned moved the
 * code epoch (epoch is the one before them), the body loses its annotations
 * and is classified afresh as it runs, since it may rely on what they held. */
void let_temp_body_check(zv_scheme *sc, uint32_t epoch);

/* The steps of let-temporarily, for its cases in the evaluator loop. */
goto_t op_let_temp_unchecked(zv_scheme *sc);
goto_t op_let_temp_init1(zv_scheme *sc);
goto_t op_let_temp_init2(zv_scheme *sc);
void op_let_temp_unwind_frame(zv_scheme *sc);
void op_let_temp_setter_unwind(zv_scheme *sc);
void op_let_temp_zv_unwind(zv_scheme *sc);

/* ---- built-ins ---- */

zv_pointer g_dilambda(zv_scheme *sc, zv_pointer args);
zv_pointer g_is_dilambda(zv_scheme *sc, zv_pointer args);
zv_pointer g_setter(zv_scheme *sc, zv_pointer args);
zv_pointer g_set_setter(zv_scheme *sc, zv_pointer args);

#endif
