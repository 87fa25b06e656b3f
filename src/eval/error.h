/* The evaluator's error machinery: the error let, the catchers of the stack
 * frames and the catch walk, escapes' stack depths, stack traces and
 * history, unbound variables, the jump-point protocol of the C entries, and
 * the error built-ins. What every floor raises is in core/error.h. */
#ifndef ZV_EVAL_ERROR_H
#define ZV_EVAL_ERROR_H

#include <setjmp.h>

#include "core/cell.h"
#include "core/error.h"
#include "core/opcodes.h"
#include "core/scheme.h"

/* ---- the error let and start-up ---- */

/* Makes the owlet: a let over () with the slots error-type, error-data,
 * error-code, error-line, error-file, error-position and error-history,
 * made in that order (line and position hold mutable integers outside the
 * heap); sets the record's owlet and slot fields. Start-up calls it once,
 * after the rootlet and the symbol fields exist. */
void init_owlet(zv_scheme *sc);

/* The history rings: eval_history1, eval_history2 and history_pairs of
 * history_size (8 when unset) permanent pairs each, the one-pair sink, and
 * cur_code at the first ring. Start-up calls it once. */
void init_history(zv_scheme *sc);

/* Fills type_to_typers: each cell type's predicate symbol, or #f. */
void init_type_to_typers(zv_scheme *sc);

/* ---- stack depths kept by escapes ----
 * A catch cell (rcatch), an exit procedure of call-with-exit (rexit) and a
 * catch-all let (edat.ctall) record where their escape cuts the stacks back
 * to, always in the same units: goto_loc counts words of the evaluation
 * stack (stack_end - stack_start; a frame is four words) and op_stack_loc
 * entries of the op stack (op_stack_now - op_stack). */
inline uint64_t stack_words(zv_scheme *sc) { return uint64_t(sc->stack_end - sc->stack_start); }
inline uint64_t op_stack_entries(zv_scheme *sc) { return uint64_t(sc->op_stack_now - sc->op_stack); }

inline uint64_t catch_goto_loc(zv_pointer c) { return c->object.rcatch.goto_loc; }
inline uint64_t catch_op_stack_loc(zv_pointer c) { return c->object.rcatch.op_stack_loc; }
inline zv_pointer catch_tag(zv_pointer c) { return c->object.rcatch.tag; }
inline zv_pointer catch_handler(zv_pointer c) { return c->object.rcatch.handler; }
inline sigjmp_buf *catch_cstack(zv_pointer c) { return c->object.rcatch.cstack; }

/* An exit procedure's stack depth, in the units above. */
inline uint64_t goto_loc(zv_pointer g) { return g->object.rexit.goto_loc; }

/* ---- catching ---- */

/* A frame's entry of the catchers table: i indexes the frame's op word on
 * the stack (its code, let and args are the words at i-3, i-2, i-1). True:
 * the error or throw ends here; the function has cut the stacks and set the
 * registers where the evaluator resumes. False: the walk goes on (the frame's
 * unwinding work is done). */
typedef bool (*catch_function_t)(zv_scheme *sc, zv_int i, zv_pointer type, zv_pointer info, bool *reset_hook);

/* One entry per operation code; null for frames that need nothing. Constant
 * data: a frame kind built later adds its row to the table's definition. */
extern const catch_function_t (&catchers)[NUM_OPS];

/* Before a jump to target: a report in progress that the jump abandons is
 * forgotten (zv_error limits how deeply reports nest), and so is an
 * out-of-memory raise that it leaves. */
void leave_abandoned_report(zv_scheme *sc, const sigjmp_buf *target);

/* Walks the frames from the top through the catchers; true when one caught. */
bool catch_walk(zv_scheme *sc, zv_pointer type, zv_pointer info, bool *reset_hook);
/* Before the jump of an error that nothing caught: the input frames that
 * the walk kept (from the first load frame down) are unwound. */
void unwind_kept_input_frames(zv_scheme *sc);

/* A new catch cell at the current stack depths; its cstack is goto_start. */
zv_pointer make_catch(zv_scheme *sc, zv_pointer tag, zv_pointer handler);
/* Makes the catch's own C entry the current jump point again. */
void load_catch_cstack(zv_scheme *sc, zv_pointer c);

/* ---- pieces of the error path ---- */

/* Sets error-line, error-position and error-file from the current input
 * port (while loading or reading), else 0, 0 and #f. */
void fill_error_location(zv_scheme *sc);
/* The call in code ends in a non-list: syntax-error naming the function
 * (from the op stack) and the arguments collected. */
zv_pointer improper_arglist_error(zv_scheme *sc);
/* syntax-error for applying obj, which cannot be applied, to args (in the current form). */
[[noreturn]] void apply_error(zv_scheme *sc, zv_pointer obj, zv_pointer args);
/* (func arg value) for a popped dynamic-unwind frame; what func returns. */
zv_pointer dynamic_unwind(zv_scheme *sc, zv_pointer func, zv_pointer e);

/* ---- stack traces and history ---- */

/* The trace of the evaluation stack as a string (see stacktrace). */
zv_pointer stacktrace_1(zv_scheme *sc, zv_int frames_max, zv_int code_cols, zv_int total_cols,
                        zv_int notes_start_col, bool as_comment);
/* A reused pool pair (code . args) recording one zv_call. */
zv_pointer history_cons(zv_scheme *sc, zv_pointer code, zv_pointer args);
/* Clears, in place, the ring entries that mention the debugging machinery. */
zv_pointer cull_history(zv_scheme *sc, zv_pointer code);

/* ---- unbound variables ---- */

/* Raises unbound-variable for sym, its message naming the recorded form or
 * the code that holds sym, when one does. */
zv_pointer unbound_variable_error(zv_scheme *sc, zv_pointer sym);
/* An error is leaving *unbound-variable-hook* while it runs: the hook and
 * history recording are given back. zv_error calls it. */
void restore_unbound_variable_hook(zv_scheme *sc);
/* The let recorded for file in *libraries*, or (). */
zv_pointer loaded_library(zv_scheme *sc, const char *file);

/* ---- the evaluation interface ---- */

/* Runs body(sc, data) under a jump point of its own, tagged tag, with the
 * protocol of the C entries: an error that nothing catches ends here (the
 * frames above the starting depth go, value is the error's type) or goes on
 * to the next outer jump point; any other jump resumes the evaluator at
 * cur_op. Returns the jump code that ended it (NO_JUMP when body returned). */
int run_with_jump_point(zv_scheme *sc, int32_t tag, void (*body)(zv_scheme *sc, void *data), void *data);
/* The values list held by the splice step that the frame an entry pushed
 * at depth became when several values reached it, or null. */
zv_pointer spliced_values_at(zv_scheme *sc, int64_t depth);
/* The end of a run that an outermost entry (no evaluation under way)
 * started over stack depth depth: several values that reached the entry's
 * own frame (a splice step that nothing beneath would pop) or came back as
 * a marked list go to the host (host_value); the frames the run left go.
 * Returns the value. */
zv_pointer host_result(zv_scheme *sc, int64_t depth);
/* The end of a run that an entry started over stack depth depth: outermost
 * (no evaluation under way) as host_result; inside an evaluation, several
 * values that reached the entry's frame leave through the one exit of a C
 * run, handed on to the step under way. Returns the value. */
zv_pointer entry_result(zv_scheme *sc, int64_t depth, bool outermost);
/* An error nothing caught reached an entry whose base was at depth: the
 * abandoned evaluation's frames go (a later error must not meet their catch
 * frames, whose jump buffers are gone), and the registers are the caller's
 * again when the entry's own frame is still there. */
void abandon_evaluation(zv_scheme *sc, int64_t depth);
/* A catch or exit jump j came to an entry whose frames began at depth,
 * beneath them: an optimized catch keeps no jump point, so the jump came to
 * the innermost one. True when an outer jump point (outer, usable as
 * outer_ok says) waits: the entry then undoes its own state and hands the
 * jump on with pass_jump_outward, so that the outer entry whose frames are
 * on top resumes, instead of resuming in place and returning into the C
 * code that waited for the abandoned evaluation. */
bool jump_passes_entry(zv_scheme *sc, int j, int64_t depth, bool outer_ok, const sigjmp_buf *outer);
[[noreturn]] void pass_jump_outward(zv_scheme *sc, int j, sigjmp_buf *outer);

/* ---- built-ins ---- */

zv_pointer g_error(zv_scheme *sc, zv_pointer args);
zv_pointer g_owlet(zv_scheme *sc, zv_pointer args);
zv_pointer g_catch(zv_scheme *sc, zv_pointer args);
zv_pointer g_throw(zv_scheme *sc, zv_pointer args);
zv_pointer g_dynamic_unwind(zv_scheme *sc, zv_pointer args);
zv_pointer g_stacktrace(zv_scheme *sc, zv_pointer args);
zv_pointer g_exit(zv_scheme *sc, zv_pointer args);
zv_pointer g_emergency_exit(zv_scheme *sc, zv_pointer args);
zv_pointer g_abort(zv_scheme *sc, zv_pointer args);
zv_pointer g_type_of(zv_scheme *sc, zv_pointer args);

#endif
