/* Raising errors and warnings: the non-local error exit through the jump
 * point of the innermost C entry, the warning printer, the words that name a
 * type in messages, and the prepackaged wrong-type, out-of-range and
 * wrong-number-of-arguments errors every built-in raises. */
#ifndef ZV_EVAL_ERROR_H
#define ZV_EVAL_ERROR_H

#include <setjmp.h>

#include "core/cell.h"
#include "core/scheme.h"
#include "eval/opcodes.h"

/* Codes passed to the jump buffer of the innermost C entry. */
enum jump_code_t : int {
  NO_JUMP = 0,             /* sigsetjmp returned normally */
  CALL_WITH_EXIT_JUMP = 1, /* an escape left a nested C-level evaluation */
  THROW_JUMP = 2,          /* throw found its catch */
  CATCH_JUMP = 3,          /* a catch handler caught an error */
  ERROR_JUMP = 4,          /* nothing caught the error */
  ERROR_QUIT_JUMP = 5      /* end of *error-hook* processing */
};

/* Which entry installed the current jump point (`setjmp_loc`). */
enum setjmp_loc_t : int32_t {
  NO_SET_JUMP = 0,
  READ_SET_JUMP = 1,
  LOAD_SET_JUMP = 2,
  DYNAMIC_WIND_SET_JUMP = 3,
  ZV_CALL_SET_JUMP = 4,
  EVAL_SET_JUMP = 5
};

/* zv_error, zv_warn and the three C-callable raisers (zv_wrong_type_arg_error,
 * zv_out_of_range_error, zv_wrong_number_of_args_error) are declared in zv.h.
 *
 * zv_error records the error in the error let (the owlet), walks the stack
 * frames from the top through the catchers table below, and when nothing
 * catches runs *error-hook*'s functions or prints the report (message,
 * location, stack trace) on the error port. The info it records and hands
 * on is stable: a scratch list, and any temporary wrapper cell in it, is
 * replaced by a fresh copy, so the next error cannot rewrite it. Then it
 * jumps to the innermost jump point; without one it returns `type`. Until
 * start-up has made the owlet, an uncaught error is recorded and unwinds
 * without a report (the printer may not exist yet). */

/* zv_error where a jump point is known to be held (inside the evaluator and
 * its checkers), so it never returns. */
[[noreturn]] inline void raise_error(zv_scheme *sc, zv_pointer type, zv_pointer info) {
  zv_error(sc, type, info);
  __builtin_unreachable();
}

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

/* Memory ran out where nothing that allocates can run (while an
 * out-of-memory error was already on its way, its reserve spent): a bare
 * line on the standard error stream unless the error was reported, and the
 * evaluation is abandoned through the jump point as after an uncaught
 * error. With no jump point the process stops: the caller cannot go on
 * without the memory it asked for. */
[[noreturn]] void abandon_without_memory(zv_scheme *sc, bool reported);

/* (a b) made without letting the collector run: for the error path, whose
 * objects may live only in C locals while it allocates. */
zv_pointer error_list_2(zv_scheme *sc, zv_pointer a, zv_pointer b);

/* Walks the frames from the top through the catchers; true when one caught. */
bool catch_walk(zv_scheme *sc, zv_pointer type, zv_pointer info, bool *reset_hook);
/* Before the jump of an error that nothing caught: the input frames that
 * the walk kept (from the first load frame down) are unwound. */
void unwind_kept_input_frames(zv_scheme *sc);

/* A new catch cell at the current stack depths; its cstack is goto_start. */
zv_pointer make_catch(zv_scheme *sc, zv_pointer tag, zv_pointer handler);
/* Makes the catch's own C entry the current jump point again. */
void load_catch_cstack(zv_scheme *sc, zv_pointer c);

/* The functions of a hook (the `body` of its let), () for anything else;
 * and replacing them. */
zv_pointer hook_function_list(zv_scheme *sc, zv_pointer hook);
void set_hook_function_list(zv_scheme *sc, zv_pointer hook, zv_pointer funcs);

/* ---- pieces of the error path ---- */

/* Sets error-line, error-position and error-file from the current input
 * port (while loading or reading), else 0, 0 and #f. */
void fill_error_location(zv_scheme *sc);
/* p's displayed form as a new string, cut near len characters with "...". */
zv_pointer object_to_truncated_string(zv_scheme *sc, zv_pointer p, zv_int len);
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

/* The value found for an unbound symbol (let-ref-fallback, autoload,
 * *unbound-variable-hook*); otherwise raises unbound-variable. */
zv_pointer unbound_variable(zv_scheme *sc, zv_pointer sym);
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
/* Runs body(sc, data), a nested run of the evaluator inside an entry (a
 * dynamic-wind thunk run while the stack unwinds), under a jump point of its
 * own: a catch made inside the run resumes it there, and the run goes on to
 * its end, instead of resuming at the entry, which would take the run's end
 * for its own and return. Every other jump goes on to the entry. Without an
 * entry, body just runs. */
void run_nested_with_jump_point(zv_scheme *sc, void (*body)(zv_scheme *sc, void *data), void *data);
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
/* wrong-number-of-args when args does not suit C function (or C macro) f's
 * counts; the result is zv_error's, or null when the count is fine. */
zv_pointer check_c_function_args(zv_scheme *sc, zv_pointer f, zv_pointer args);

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

/* ---- type names ---- */

enum article_t : int32_t { NO_ARTICLE = 0, INDEFINITE_ARTICLE = 1 };

/* `name` (null reads as "") in the reusable buffer `typnam`, after "a " or
 * "an " (before a lower-case vowel) for INDEFINITE_ARTICLE. Valid until the
 * next call: use it at once. */
const char *make_type_name(zv_scheme *sc, const char *name, article_t article);

/* The constant name of a type code ("pair", or "a pair" with the article);
 * null for a code above 48. */
const char *type_name_from_type(int32_t typ, article_t article);

/* The name of arg's type, naming ports by kind, c-objects by their C type and
 * open lets by their class-name; "messed up object" for a broken cell. The
 * text may live in `typnam` (see make_type_name). */
const char *type_name(zv_scheme *sc, zv_pointer arg, article_t article);

/* A string cell naming x's type with its article, for wrong-type messages:
 * an open object's class-name, a port's kind, a c-object's C type, else the
 * entry of prepackaged_type_names. */
zv_pointer prepackaged_type_name(zv_scheme *sc, zv_pointer x);

/* The entry of prepackaged_type_names for arg's type code, or a temporary
 * string of type_name; ports are not told apart ("an input port"). */
zv_pointer type_name_string(zv_scheme *sc, zv_pointer arg);

/* Start-up: fills prepackaged_type_names with 49 permanent strings and makes
 * the four permanent info lists with their templates, and the error-type
 * symbols if the record lacks them. Fills only what is missing, so the
 * raisers call it too and work on a record that start-up has not finished. */
void init_prepackaged_errors(zv_scheme *sc);

/* ---- prepackaged errors ----
 * `caller` is a string cell (a built-in's name), `arg_n` an integer cell,
 * `typnam` a string cell or #<unused> (then arg's own type name is used),
 * `descr` a string cell. Each fills its permanent info list and returns what
 * zv_error returns (it returns only when no C entry holds a jump point). */

/* "~A ~:D argument, ~S, is ~A but should be ~A" */
zv_pointer wrong_type_arg_error_prepackaged(zv_scheme *sc, zv_pointer caller, zv_pointer arg_n, zv_pointer arg,
                                            zv_pointer typnam, zv_pointer descr);
/* "~A argument, ~S, is ~A but should be ~A" */
zv_pointer simple_wrong_type_arg_error_prepackaged(zv_scheme *sc, zv_pointer caller, zv_pointer arg,
                                                   zv_pointer typnam, zv_pointer descr);
/* "~A ~:D argument, ~S, is out of range (~A)" */
zv_pointer out_of_range_error_prepackaged(zv_scheme *sc, zv_pointer caller, zv_pointer arg_n, zv_pointer arg,
                                          zv_pointer descr);
/* "~A argument, ~S, is out of range (~A)" */
zv_pointer simple_out_of_range_error_prepackaged(zv_scheme *sc, zv_pointer caller, zv_pointer arg,
                                                 zv_pointer descr);

/* The shape most built-ins want: `caller` is the built-in's symbol (or its
 * name string), arg_n its argument's position, or 0 for the template without
 * one; arg's own type name is filled in. The result is zv_error's. */
zv_pointer wrong_type_error_nr(zv_scheme *sc, zv_pointer caller, zv_int arg_n, zv_pointer arg, zv_pointer descr);
zv_pointer out_of_range_error_nr(zv_scheme *sc, zv_pointer caller, zv_int arg_n, zv_pointer arg, zv_pointer descr);

/* wrong-number-of-args with the interpreter's own control text `ctrl` (a
 * literal with one directive for `args`, such as "too many arguments for
 * list-set!: ~S") in the two-element scratch error list. Host text goes
 * through zv_wrong_number_of_args_error instead, which never reads it as a
 * control string. */
zv_pointer wrong_number_of_args_error(zv_scheme *sc, const char *ctrl, zv_pointer args);

#endif
