/* Continuations, exit procedures, dynamic-wind and with-baffle. */
#ifndef ZV_CORE_CONTINUATIONS_H
#define ZV_CORE_CONTINUATIONS_H

#include "core/scheme.h"

/* Process start-up: installs this area's special-form checkers. Idempotent. */
void init_continuation_checkers(void);

/* ---- continuations ---- */

/* A new continuation holding copies of both stacks as they are now. */
extern "C" zv_pointer zv_make_continuation(zv_scheme *sc);
/* Applies the continuation in code to the arguments in args: the live stack
 * is unwound, the saved one rewound and restored, and value delivered. */
void call_with_current_continuation(zv_scheme *sc);
/* Collects, and grows the heap, when fewer than an eighth of the cells are free. */
void make_room_for_cc_stack(zv_scheme *sc);
/* Fills new_stack's first depth words from old_stack, with fresh copies of
 * the argument lists and counters the frames hold. */
zv_pointer copy_stack(zv_scheme *sc, zv_pointer new_stack, zv_pointer old_stack, int64_t depth);
bool is_continuation_b_p(zv_pointer p);
zv_pointer g_call_cc(zv_scheme *sc, zv_pointer args);
zv_pointer g_is_continuation(zv_scheme *sc, zv_pointer args);

/* ---- exit procedures ---- */

/* A new active escape marking the current depth of both stacks. */
zv_pointer make_goto(zv_scheme *sc, zv_pointer name);
/* Applies the escape in code to the arguments in args. */
void call_with_exit(zv_scheme *sc);
zv_pointer g_call_with_exit(zv_scheme *sc, zv_pointer args);
zv_pointer g_is_goto(zv_scheme *sc, zv_pointer args);

/* ---- evaluator steps ---- */

/* (call/cc (lambda (k) body...)) and (call-with-exit (lambda (k) body...)):
 * curlet binds k, code becomes the body. */
void op_call_cc(zv_scheme *sc);
void op_call_with_exit(zv_scheme *sc);
/* (k a) and (exit a) with a literal head bound to an escape or continuation;
 * false when the head's value is not one (the general call path then runs). */
bool op_implicit_goto(zv_scheme *sc);
bool op_implicit_goto_a(zv_scheme *sc);
bool op_implicit_continuation_a(zv_scheme *sc);
/* OP_WITH_BAFFLE_UNCHECKED: false when the body is empty (value is ()). */
bool op_with_baffle_unchecked(zv_scheme *sc);
/* The frames of the port-scoping built-ins. */
void op_unwind_input(zv_scheme *sc);
void op_unwind_output(zv_scheme *sc);

/* ---- dynamic-wind ---- */

zv_pointer g_dynamic_wind(zv_scheme *sc, zv_pointer args);
zv_pointer g_dynamic_wind_unchecked(zv_scheme *sc, zv_pointer args);
zv_pointer g_dynamic_wind_init(zv_scheme *sc, zv_pointer args);
zv_pointer g_dynamic_wind_body(zv_scheme *sc, zv_pointer args);
/* A literal thunk (lambda () form ...), and dynamic-wind's chooser, which
 * skips the argument checks for literal thunks and #f. */
bool is_ok_thunk(zv_scheme *sc, zv_pointer arg);
zv_pointer dynamic_wind_chooser(zv_scheme *sc, zv_pointer f, int32_t args, zv_pointer expr, bool ops);
/* OP_DYNAMIC_WIND with the winder in code: true when it goes on to apply a thunk. */
bool op_dynamic_wind(zv_scheme *sc);
/* Runs a dynamic-wind from the host; returns the body's value. */
extern "C" zv_pointer zv_dynamic_wind(zv_scheme *sc, zv_pointer init, zv_pointer body, zv_pointer finish);
/* Applies thunk to no arguments in a nested run of the evaluator; the
 * registers code, curlet and args come back as they were. */
void run_thunk_nested(zv_scheme *sc, zv_pointer thunk);
/* The winder in a frame being left: from DWIND_BODY, runs its after-thunk once. */
void dynamic_wind_leave(zv_scheme *sc, zv_pointer winder);

/* ---- undoing let-temporarily, shared with the error walk ---- */

void unwind_let_temp_done(zv_scheme *sc, zv_pointer args, zv_pointer code, zv_pointer let);
void unwind_let_temp_zv(zv_scheme *sc, zv_pointer field, zv_pointer value);
/* A variable's old value, restored through its setter. */
void unwind_let_temp_variable(zv_scheme *sc, zv_pointer slot, zv_pointer old_value);
/* A setter that let-temporarily removed, put back (unused: none was removed). */
void unwind_let_temp_setter(zv_pointer slot, zv_pointer setter, zv_pointer unused);

#endif
