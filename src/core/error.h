/* Raising errors from any floor: the codes of the jump points that C entries
 * hold, the raisers that built-ins call (the prepackaged wrong-type,
 * out-of-range and wrong-number-of-arguments errors), and the words that
 * name a type in messages. The raisers end in zv_error, whose catch walk,
 * hooks and report are the evaluator's (src/eval), where they are defined. */
#ifndef ZV_CORE_ERROR_H
#define ZV_CORE_ERROR_H

#include <stdint.h>

#include "core/cell.h"
#include "core/scheme.h"

/* Codes passed to the jump buffer of the innermost C entry. */
enum jump_code_t : int {
  NO_JUMP = 0,             /* sigsetjmp returned normally */
  CALL_WITH_EXIT_JUMP = 1, /* an escape left a nested C-level evaluation */
  THROW_JUMP = 2,          /* throw found its catch */
  CATCH_JUMP = 3,          /* a catch handler caught an error */
  ERROR_JUMP = 4           /* nothing caught the error (reported, or taken by *error-hook*) */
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
 * frames from the top through the catchers (eval/error.h), and when nothing
 * catches runs *error-hook*'s functions or prints the report (message,
 * location, stack trace) on the error port. The info it records and hands
 * on is stable: a scratch list, and any temporary wrapper cell in it, is
 * replaced by a fresh copy, so the next error cannot rewrite it. Then it
 * jumps to the innermost jump point; without one it returns `type`. Until
 * start-up has made the owlet, an uncaught error is recorded and unwinds
 * without a report (the printer may not exist yet). */

/* A raise returned where the code relied on it not returning: no jump point
 * was held, which the public entries never allow (each takes one of its own
 * when none is held, through guard_entry below). A broken invariant, not a
 * user's error: one line naming the raiser on the standard error stream,
 * then abort, before anything runs on with the bad input. */
[[noreturn, gnu::cold, gnu::noinline]] void raise_returned(const char *raiser);

/* zv_error where a jump point is known to be held (inside the evaluator and
 * its checkers), so it never returns. */
[[noreturn]] inline void raise_error(zv_scheme *sc, zv_pointer type, zv_pointer info,
                                     const char *raiser = __builtin_FUNCTION()) {
  zv_error(sc, type, info);
  raise_returned(raiser);
}

/* ---- public entries outside any evaluation ----
 * A public entry that can raise runs its work through guard_entry. Inside an
 * evaluation (a jump point is held) the work runs as it is; with none held
 * it runs under a jump point of its own, as the evaluation entries do, so
 * that an error ends the work there: it is reported as ever, and the entry
 * returns its stated result. Entries that cannot raise do not use it. */

/* body(data) under a jump point of its own; the caller's curlet is kept and
 * given back when an error ends body. True when body ran to its end. The
 * evaluator's (src/eval), beside its jump-point protocol. */
bool run_guarded(zv_scheme *sc, void (*body)(void *data), void *data);

/* v as a public entry outside any evaluation hands it to its host: several
 * values (a marked values list) as a fresh plain list that the record keeps
 * (host_values), which zv_is_multiple_value recognises and which, kept in
 * other data, is an ordinary list; anything else (null too) as it is. The evaluator's
 * (src/eval), beside its entries. */
zv_pointer host_value(zv_scheme *sc, zv_pointer v);

/* Runs body() under run_guarded, its result stored in *result; true when
 * it ran to its end. */
template <typename R, typename F> inline bool run_guarded_into(zv_scheme *sc, F &body, R *result) {
  struct run_t {
    F *body;
    R *result;
  } run = {&body, result};
  auto step = [](void *data) {
    run_t *r = static_cast<run_t *>(data);
    *r->result = (*r->body)();
  };
  return run_guarded(sc, step, &run);
}

/* The result of body(), or when an error ends it, what the entry states:
 * the error's type for a Scheme value (the value the error left), nothing
 * for no result. */
template <typename F> inline auto guard_entry(zv_scheme *sc, F body) -> decltype(body()) {
  if (sc->longjmp_ok) [[likely]]
    return body();
  if constexpr (__is_same(decltype(body()), void)) {
    run_guarded(sc, [](void *data) { (*static_cast<F *>(data))(); }, &body);
  } else {
    static_assert(__is_same(decltype(body()), zv_pointer), "other results state their own fallback");
    zv_pointer result = nullptr;
    return run_guarded_into(sc, body, &result) ? host_value(sc, result) : sc->value;
  }
}

/* The same for a C result, which is on_error when an error ends body. */
template <typename R, typename F> inline R guard_entry(zv_scheme *sc, R on_error, F body) {
  if (sc->longjmp_ok) [[likely]]
    return body();
  R result = on_error;
  return run_guarded_into(sc, body, &result) ? result : on_error;
}

/* (a b) made without letting the collector run: for the error path, whose
 * objects may live only in C locals while it allocates. */
zv_pointer error_list_2(zv_scheme *sc, zv_pointer a, zv_pointer b);

/* Memory ran out where nothing that allocates can run (while an
 * out-of-memory error was already on its way, its reserve spent): a bare
 * line on the standard error stream unless the error was reported, and the
 * evaluation is abandoned through the jump point as after an uncaught
 * error. With no jump point the process stops: the caller cannot go on
 * without the memory it asked for. */
[[noreturn]] void abandon_without_memory(zv_scheme *sc, bool reported);

/* The value found for an unbound symbol (let-ref-fallback, autoload,
 * *unbound-variable-hook*); otherwise raises unbound-variable. */
zv_pointer unbound_variable(zv_scheme *sc, zv_pointer sym);

/* p's displayed form as a new string, cut near len characters with "...".
 * The printer's, for the texts that name a form in reports of every floor. */
zv_pointer object_to_truncated_string(zv_scheme *sc, zv_pointer p, zv_int len);

/* Leaves f beside the call (sym ...) that is running the built-in named sym,
 * when that call is at hand, so that f's apply and arity errors name that
 * call on every path, as they name a call that applies f itself: for a
 * procedure the built-in applies in its place (a method) or hands its work
 * to. The evaluator's (src/eval), which keeps the record of calls. */
void note_running_call(zv_scheme *sc, zv_pointer f, zv_pointer sym);

/* wrong-number-of-args when args does not suit C function (or C macro) f's
 * counts; the result is zv_error's, or null when the count is fine. The
 * evaluator's, which checks every call of a C function so. */
zv_pointer check_c_function_args(zv_scheme *sc, zv_pointer f, zv_pointer args);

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
