/* A begin hook stops a loop of self tail calls whose body has a step between
 * two of its forms: a when of two forms, and a cond clause of two forms,
 * each alone and under a let. The hook runs once per pass, before the self
 * call, as the body step of the general path runs it; when it asks to stop,
 * the entry returns begin-hook-interrupt and the owlet holds the value of
 * the form finished before the stop, the rest of the body and the let of
 * that pass. A loop with no such step never runs the hook. Exits 0 when all
 * hold. */
#include <stdlib.h>
#include <string.h>
#include "host_check.h"

static long calls = 0, stop_after = 0;

static void count_hook(zv_scheme *sc, bool *stop) {
  (void)sc;
  if (++calls == stop_after) *stop = true;
}

static const char *const definitions[] = {
    "(define (spin-when n) (when (> n 0) (display \"\") (spin-when (- n 1))))",
    "(define (spin-cond n) (cond ((> n 0) (display \"\") (spin-cond (- n 1))) (else 'done)))",
    "(define (spin-let-when n m) (let ((k (+ n m))) (when (> k m) (display \"\") (spin-let-when (- n 1) m))))",
    "(define (spin-let-cond n) (let ((k n)) (cond ((<= k 0) 'done) (else (display \"\") (spin-let-cond (- k 1))))))",
    "(define (spin-named n) (let loop ((i n)) (when (> i 0) (display \"\") (loop (- i 1)))))",
    "(define (spin-if n) (if (> n 0) (spin-if (- n 1)) 'done))",
};

/* The written form of the value of text. */
static int writes(zv_scheme *sc, const char *text, const char *want) {
  char *got = zv_object_to_c_string(sc, zv_eval_c_string(sc, text));
  int same = got && strcmp(got, want) == 0;
  if (!same) fprintf(stderr, "%s gave %s, want %s\n", text, got ? got : "(null)", want);
  free(got);
  return same;
}

int main(void) {
  zv_scheme *sc = zv_init();
  if (!sc) return 1;
  for (size_t i = 0; i < sizeof(definitions) / sizeof(definitions[0]); i++) zv_eval_c_string(sc, definitions[i]);

  static const struct {
    const char *run, *result; /* a run with a hook that never stops, and its value */
    long passes;              /* the hook's calls meanwhile */
    const char *stopped;      /* a run that the hook stops at its 1000th call */
    const char *where;        /* then: error-code, and the pass's variable in the owlet's outlet */
  } loops[] = {
      {"(spin-when 5000)", "#<unspecified>", 5000, "(spin-when 100000)", "(((spin-when (- n 1))) n 99001)"},
      {"(spin-cond 5000)", "done", 5000, "(spin-cond 100000)", "(((spin-cond (- n 1))) n 99001)"},
      {"(spin-let-when 5000 3)", "#<unspecified>", 5000, "(spin-let-when 100000 3)",
       "(((spin-let-when (- n 1) m)) k 99004)"},
      {"(spin-let-cond 5000)", "done", 5000, "(spin-let-cond 100000)", "(((spin-let-cond (- k 1))) k 99001)"},
      {"(spin-named 5000)", "#<unspecified>", 5000, "(spin-named 100000)", "(((loop (- i 1))) i 99001)"},
  };
  for (size_t i = 0; i < sizeof(loops) / sizeof(loops[0]); i++) {
    zv_set_begin_hook(sc, count_hook);
    calls = 0;
    stop_after = -1;
    CHECK(writes(sc, loops[i].run, loops[i].result));
    CHECK(calls == loops[i].passes);
    if (calls != loops[i].passes) fprintf(stderr, "%s: %ld calls\n", loops[i].run, calls);

    calls = 0;
    stop_after = 1000;
    zv_pointer r = zv_eval_c_string(sc, loops[i].stopped);
    zv_set_begin_hook(sc, NULL);
    CHECK(calls == 1000);
    CHECK(r == zv_make_symbol(sc, "begin-hook-interrupt"));
    /* read before anything else runs: a collection clears error-data */
    zv_gc_on(sc, false);
    CHECK(writes(sc, "(let ((o (owlet))) (list (o 'error-type) (o 'error-data)))", "(#f \"\")"));
    zv_gc_on(sc, true);
    CHECK(writes(sc, "(let* ((o (owlet)) (e (outlet o)) (v (car (let->list e)))) (list (o 'error-code) (car v) (cdr v)))",
                 loops[i].where));
  }

  /* no body step, no hook: the loop runs to its end */
  zv_set_begin_hook(sc, count_hook);
  calls = 0;
  stop_after = 1;
  CHECK(writes(sc, "(spin-if 100000)", "done"));
  CHECK(calls == 0);
  zv_set_begin_hook(sc, NULL);

  zv_free(sc);
  if (failures) return 1;
  printf("begin hook in loops: ok\n");
  return 0;
}
