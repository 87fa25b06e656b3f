/* An error that nothing catches inside a nested entry (one that a C function
 * or a begin hook calls while an evaluation runs) leaves the same way with
 * or without *error-hook* functions: on to the outermost entry, which
 * returns the error's type, and the C code after the failed nested call
 * never runs. The hook functions take the error once, in place of the one
 * report. The protection frames the host pushed beneath the outermost
 * entry stay. Prints its line when every check holds. */
#include "host_check.h"
#include <string.h>

static zv_pointer sym(zv_scheme *sc, const char *name) { return zv_make_symbol(sc, name); }
static zv_pointer ev(zv_scheme *sc, const char *text) { return zv_eval_c_string(sc, text); }

/* ---- the nested calls ---- */

static void nested_eval_string(zv_scheme *sc) { ev(sc, "(car 1)"); }
static void nested_eval(zv_scheme *sc) { zv_eval(sc, zv_list(sc, 2, sym(sc, "car"), zv_make_integer(sc, 1)), zv_nil(sc)); }
static void nested_call(zv_scheme *sc) { zv_call(sc, ev(sc, "(lambda () (car 1))"), zv_nil(sc)); }
static void nested_throw(zv_scheme *sc) { zv_call(sc, ev(sc, "(lambda () (throw 'nowhere 1))"), zv_nil(sc)); }
static void nested_apply(zv_scheme *sc) { zv_apply_function(sc, ev(sc, "(lambda () (vector-ref #(1) 5))"), zv_nil(sc)); }
static void nested_load(zv_scheme *sc) { zv_load_c_string(sc, "(car 1)", 7); }
static void nested_dynamic_wind(zv_scheme *sc) {
  zv_dynamic_wind(sc, zv_f(sc), ev(sc, "(lambda () (car 1))"), zv_f(sc));
}
static void nested_catch_other_tag(zv_scheme *sc) {
  zv_call_with_catch(sc, sym(sc, "other"), ev(sc, "(lambda () (car 1))"), ev(sc, "(lambda (type info) type)"));
}

static const struct {
  const char *entry;
  const char *error;
  void (*call)(zv_scheme *sc);
} nested[] = {
    {"zv_eval_c_string", "wrong-type-arg", nested_eval_string},
    {"zv_eval", "wrong-type-arg", nested_eval},
    {"zv_call", "wrong-type-arg", nested_call},
    {"zv_call of an uncaught throw", "uncaught-throw", nested_throw},
    {"zv_apply_function", "out-of-range", nested_apply},
    {"zv_load_c_string", "wrong-type-arg", nested_load},
    {"zv_dynamic_wind", "wrong-type-arg", nested_dynamic_wind},
    {"zv_call_with_catch of another tag", "wrong-type-arg", nested_catch_other_tag},
};
enum { NUM_NESTED = sizeof(nested) / sizeof(nested[0]) };

/* ---- the two ways in ---- */

static int current;   /* the row being run */
static int after;     /* how often C code ran after a failed nested call */

/* (nested): the row's call, from a C function that Scheme called */
static zv_pointer g_nested(zv_scheme *sc, zv_pointer args) {
  (void)args;
  nested[current].call(sc);
  after++;
  return sym(sc, "c-function-value");
}

/* a begin hook that makes the row's call once */
static void nesting_hook(zv_scheme *sc, bool *stop) {
  (void)stop;
  zv_set_begin_hook(sc, NULL);
  nested[current].call(sc);
  after++;
}

static void run_row(zv_scheme *sc, int row, bool from_hook, bool hooked) {
  current = row;
  after = 0;
  ev(sc, "(set! hook-calls 0)");
  zv_int reported = zv_reported_errors(sc), uncaught = zv_uncaught_errors(sc);
  zv_pointer kept = zv_gc_protect_via_stack(sc, zv_make_string(sc, "kept"));
  zv_pointer also = zv_gc_protect_via_stack(sc, zv_make_string(sc, "also kept"));
  zv_pointer result;
  if (from_hook) {
    zv_set_begin_hook(sc, nesting_hook);
    result = ev(sc, "(let () (display \"\") (list 1 2))");
    zv_set_begin_hook(sc, NULL);
  } else
    result = ev(sc, "(list 1 (nested) 3)");
  ev(sc, "(gc)");
  bool frame_kept = strcmp(zv_string(kept), "kept") == 0 && strcmp(zv_string(also), "also kept") == 0;
  zv_gc_unprotect_via_stack(sc, also);
  zv_gc_unprotect_via_stack(sc, kept);
  bool type = result == sym(sc, nested[row].error);
  bool once = hooked ? zv_integer(ev(sc, "hook-calls")) == 1 && zv_reported_errors(sc) == reported
                     : zv_reported_errors(sc) == reported + 1;
  once = once && zv_uncaught_errors(sc) == uncaught + 1;
  bool usable = zv_integer(ev(sc, "(+ 1 2)")) == 3 &&
                ev(sc, "(catch #t (lambda () (car 1)) (lambda (type info) 'caught))") == sym(sc, "caught");
  if (!(type && after == 0 && once && frame_kept && usable)) {
    fprintf(stderr, "%s from %s, %s hook functions: failed:%s%s%s%s%s\n", nested[row].entry,
            from_hook ? "a begin hook" : "a C function", hooked ? "with" : "without", type ? "" : " result",
            after == 0 ? "" : " ran-after", once ? "" : " counts", frame_kept ? "" : " frame", usable ? "" : " usable");
    failures++;
  }
}

/* An error in a let-temporarily body runs the hook functions while the
 * temporary value is in place, and is then neither reported nor given to
 * them again; without hook functions it is reported once. Directly and
 * through a nested entry, in the body and in a function called twice. */
static void check_let_temporarily(zv_scheme *sc, bool hooked) {
  static const char *forms[] = {
      "(let-temporarily ((tmp 2)) (car 1))",
      "(let-temporarily ((tmp 2)) (list 1 (nested) 3))",
      "(lt-fail)",
      "(lt-fail)",
  };
  current = 0;
  ev(sc, "(define tmp 1) (define (lt-fail) (let-temporarily ((tmp 2)) (vector-ref #(1) (+ tmp 3))))");
  for (size_t i = 0; i < sizeof forms / sizeof forms[0]; i++) {
    ev(sc, "(set! hook-calls 0)");
    zv_int reported = zv_reported_errors(sc);
    zv_pointer result = ev(sc, forms[i]);
    bool type = zv_is_symbol(result) && zv_integer(ev(sc, "tmp")) == 1;
    bool once = hooked ? zv_integer(ev(sc, "hook-calls")) == 1 && zv_reported_errors(sc) == reported
                       : zv_reported_errors(sc) == reported + 1;
    if (!(type && once)) {
      fprintf(stderr, "%s, %s hook functions: failed:%s%s\n", forms[i], hooked ? "with" : "without",
              type ? "" : " result", once ? "" : " counts");
      failures++;
    }
  }
}

int main(void) {
  zv_scheme *sc = zv_init();
  if (!sc) return 1;
  zv_set_current_error_port(sc, zv_open_output_string(sc));
  zv_define_function(sc, "nested", g_nested, 0, 0, false, "(nested) makes a failing nested call");
  ev(sc, "(define hook-calls 0)");
  for (int hooked = 0; hooked < 2; hooked++) {
    ev(sc, hooked ? "(set! (hook-functions *error-hook*) (list (lambda (h) (set! hook-calls (+ hook-calls 1)))))"
                  : "(set! (hook-functions *error-hook*) ())");
    for (int row = 0; row < NUM_NESTED; row++)
      for (int from_hook = 0; from_hook < 2; from_hook++)
        run_row(sc, row, from_hook, hooked);
    check_let_temporarily(sc, hooked);
  }
  zv_free(sc);
  if (failures == 0) printf("errors out of nested entries: ok (%d calls)\n", NUM_NESTED * 4);
  return failures != 0;
}
