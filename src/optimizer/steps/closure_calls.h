/* The evaluator steps of closure calls from classified call sites: the
 * re-checks of a site's cached callee, the binding of computed arguments in
 * a new let or in a safe closure's own let, and the calls whose arguments
 * need the evaluator (closure_calls.cpp; the cases are
 * closure_calls_cases.inc). The classification of closure call sites is
 * closure_sites.cpp, the resolution of unknown call sites resolve_sites.cpp. */
#ifndef ZV_OPTIMIZER_STEPS_CLOSURE_CALLS_H
#define ZV_OPTIMIZER_STEPS_CLOSURE_CALLS_H

#include <stdint.h>

#include "core/cell.h"
#include "core/opcodes.h"
#include "core/scheme.h"
#include "optimizer/hooks.h"

/* ---- re-checks of a cached callee ----
 * Each is true when the site may go on with the callee in opt1 (possibly
 * replaced by the closure the head names now); false leaves what the head
 * names in last_function (null when it is unbound). A head bound only once
 * whose one binding still holds opt1 passes without a lookup. */

/* The low type bits a re-check compares: the closure type with its safe-closure
 * and body-form flags. */
constexpr uint16_t CLOSURE_BITS = uint16_t(T_CLOSURE);
constexpr uint16_t CLOSURE_MULTIFORM_BITS = uint16_t(T_CLOSURE | T_CLOSURE_MULTIFORM);
constexpr uint16_t CLOSURE_ONE_FORM_BITS = uint16_t(T_CLOSURE | T_CLOSURE_ONE_FORM);
constexpr uint16_t SAFE_CLOSURE_BITS = uint16_t(T_CLOSURE | T_SAFE_CLOSURE);
constexpr uint16_t SAFE_CLOSURE_MULTIFORM_BITS = uint16_t(T_CLOSURE | T_SAFE_CLOSURE | T_CLOSURE_MULTIFORM);
constexpr uint16_t SAFE_CLOSURE_ONE_FORM_BITS = uint16_t(T_CLOSURE | T_SAFE_CLOSURE | T_CLOSURE_ONE_FORM);
constexpr uint16_t SAFE_CLOSURE_FX_BITS = uint16_t(T_CLOSURE | T_SAFE_CLOSURE | T_ONE_FORM_FX_ARG);
/* What closure_is_fine_1 compares: the cell type and safe-closure. */
constexpr uint16_t CLOSURE_FINE_MASK = uint16_t(TYPE_MASK | T_SAFE_CLOSURE);
static_assert(SAFE_CLOSURE_FX_BITS == 0x1527 && CLOSURE_FINE_MASK == 0x10ff, "closure type bits");

/* The head names a closure whose low type bits (form flags included) are type
 * and whose arity is args. */
bool closure_is_ok_1(zv_scheme *sc, zv_pointer code, uint16_t type, int32_t args);
/* The same comparing only the cell type and safe-closure. */
bool closure_is_fine_1(zv_scheme *sc, zv_pointer code, uint16_t type, int32_t args);
/* The head names opt1 itself. */
bool closure_is_eq(zv_scheme *sc);
/* A plain closure whose parameter list is one symbol (thunk-any and
 * any-closure NA sites). */
bool closure_takes_rest_only(zv_scheme *sc, zv_pointer code);
/* Any plain closure (any-closure NP sites). */
bool closure_np_is_ok_1(zv_scheme *sc, zv_pointer code);

/* ---- calls on symbols, constants and fx arguments ----
 * Each computes the call's arguments left to right in the caller's let,
 * binds them to the parameters of the callee in opt1 and makes its let the
 * current let. CLOSURE_BODY: code is the body to start (BEGIN), whatever
 * its length, as the general path starts it (the first form is recorded in
 * the history as there). CLOSURE_RECLASSIFY: an argument needs the
 * evaluator after all; nothing was bound and the site is to be classified
 * afresh. CLOSURE_VALUE: the frame popped next (START) gives the call's
 * value, among them the general application of the callee to arguments
 * with several values spliced in (see splice_operand_values). */
enum closure_call_t { CLOSURE_BODY, CLOSURE_RECLASSIFY, CLOSURE_VALUE };

/* A closure of fixed arity: a safe one is called in its own let when no
 * activation of it is running, any other in a new let. */
closure_call_t op_closure_call(zv_scheme *sc);
/* A safe closure whose body is one form with an fx function: the arguments
 * are bound as op_closure_call binds them and the body's fx function
 * computes the call's value: CLOSURE_VALUE, value holds it and curlet is the
 * callee's let (the frame popped next restores the caller's). A body that
 * is no longer such a form (walked again since, or changed) is started as
 * op_closure_call starts it: CLOSURE_BODY. */
closure_call_t op_safe_closure_fx(zv_scheme *sc);
/* (f) of a closure whose parameter list is one symbol: it is bound to (). */
void op_thunk_any(zv_scheme *sc);
/* (f a ...) of a closure whose parameter list is one symbol: a new list of
 * the values is bound to it. */
closure_call_t op_any_closure_na(zv_scheme *sc);

/* ---- calls with evaluated arguments ----
 * True: code is an argument to evaluate (EVAL, a resume frame is pushed).
 * False: code is the callee and args its argument list (APPLY), so the
 * general application binds them and reports a wrong count. */
bool op_any_closure_np(zv_scheme *sc);
/* The site still has the argument count it was classified with. */
bool any_closure_np_fits(zv_scheme *sc);
bool op_any_closure_np_1(zv_scheme *sc);
bool op_any_closure_np_mv(zv_scheme *sc);

/* ---- calls with one or two evaluated arguments, three or four of any
 * kind, and a lambda written as the first argument (closure_p_calls.cpp) ----
 * The first steps answer EVAL (code is an argument to evaluate, a resume
 * frame waits for its value), BEGIN (code is the callee's body, its let
 * made and current) or RECLASSIFY (the site no longer has the shape it was
 * classified with; nothing was pushed). */
enum closure_p_t { CLOSURE_P_EVAL, CLOSURE_P_BEGIN, CLOSURE_P_RECLASSIFY, CLOSURE_P_START };

/* (f p): resume is the step of the kind of f (P_1, SAFE P_1, SAFE P_A_1). */
closure_p_t op_closure_p(zv_scheme *sc, opcode_t resume);
/* (f a p), (f p a), (f p p) of a plain or a safe closure. */
closure_p_t op_closure_ap(zv_scheme *sc, bool safe);
closure_p_t op_closure_pa(zv_scheme *sc, bool safe);
closure_p_t op_closure_pp(zv_scheme *sc, bool safe);
/* The resume steps: the last argument's value is in value; each leaves the
 * body in code (BEGIN), except the PP step, which leaves the second
 * argument in code (EVAL), and the PA step, false when the general
 * application of the callee waits in the frame popped next (START: the fx
 * argument gave several values). The first steps answer START so too. */
void op_closure_p_1(zv_scheme *sc);
/* The resume step of (f p) of a safe closure whose body is one fx form: as
 * op_closure_p_1, then true when the body's fx function computed the
 * call's value (value; curlet is f's let, the frame popped next restores
 * the caller's), false when the body is to be started (code). */
bool op_safe_closure_p_a_1(zv_scheme *sc);
void op_closure_ap_1(zv_scheme *sc);
bool op_closure_pa_1(zv_scheme *sc);
void op_closure_pp_1(zv_scheme *sc, bool safe);
/* n (3 or 4) arguments, at least one evaluated; the resume step of the
 * argument at index k. */
closure_p_t op_any_closure_kp(zv_scheme *sc, int32_t n);
closure_p_t op_any_closure_kp_1(zv_scheme *sc, int32_t n, int32_t k);
/* (f (lambda ...) a): a new closure at every call. */
closure_p_t op_closure_fa(zv_scheme *sc);
/* A safe closure whose body is one C call: true when the fx function of the
 * whole call in holder computed the value; false: call it as any safe
 * closure. */
bool op_safe_closure_to_c(zv_scheme *sc, zv_pointer holder);

/* ---- a safe closure's own let ---- */

/* let, f's own let, holds one slot per parameter, in parameter order, and
 * nothing else: the layout a refill of its slots needs. */
bool own_let_fits(zv_pointer f, zv_pointer let);


/* ---- resolvers of unknown call sites (resolve_sites.cpp) ----
 * Entered with code = the site and last_function = what its head names. The
 * first three answer false when they computed the call's value (value); all
 * others always answer true (evaluate code again). */
zv_pointer unknown_site_callee(zv_scheme *sc); /* what the site's head names, or its error */
bool op_unknown(zv_scheme *sc);
bool op_unknown_g(zv_scheme *sc);
bool op_unknown_a(zv_scheme *sc);
bool op_unknown_gg(zv_scheme *sc);
bool op_unknown_aa(zv_scheme *sc);
bool op_unknown_ns(zv_scheme *sc);
bool op_unknown_na(zv_scheme *sc);
bool op_unknown_np(zv_scheme *sc);

/* ---- closure rows of the classifiers (closure_sites.cpp) ----
 * expr is a call of closure func with nargs arguments (1 or more), e the
 * names of the enclosing code (or a let at run time). Answers OPT_T or
 * OPT_F as the classifiers do; nothing is written when no fitting operation
 * may be stored. */
int closure_call_site(zv_scheme *sc, zv_pointer expr, zv_pointer func, int32_t hop, int32_t nargs, zv_pointer e);

#endif
