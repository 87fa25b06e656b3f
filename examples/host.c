/* A C host's everyday needs: one interpreter per thread, catching a Scheme
 * error and reading its message, and keeping a Scheme value alive across calls. */
#include <pthread.h>
#include <stdbool.h>
#include <stdio.h>
#include <string.h>
#include "zv.h"

/* Every interpreter calls this, on the thread that runs it: with several
 * threads it must be safe to call from all of them at once. */
void GL_update(void) {}

/* Set by on_error; a thread-local, since each thread runs its own interpreter. */
static _Thread_local bool caught;

/* The handler given to zv_call_with_catch: args is (type info), and info is
 * normally a format control string and its arguments. Returns the message,
 * (apply format #f info). */
static zv_pointer on_error(zv_scheme *sc, zv_pointer args) {
  zv_pointer info = zv_cadr(args);
  caught = true;
  if (zv_is_pair(info) && zv_is_string(zv_car(info)))
    return zv_call(sc, zv_name_to_value(sc, "format"), zv_cons(sc, zv_f(sc), info));
  return zv_object_to_string(sc, info, false);
}

/* Calls thunk (a procedure of no arguments); true with its value's printed
 * form in out, or false with the message of the error it raised. Nothing
 * allocates before the call, so thunk needs no protection. */
static bool call_caught(zv_scheme *sc, zv_pointer thunk, char *out, size_t size) {
  caught = false;
  zv_pointer result = zv_call_with_catch(sc, zv_t(sc), thunk, zv_name_to_value(sc, "on-error"));
  if (caught)
    snprintf(out, size, "%s", zv_string(result));
  else
    snprintf(out, size, "%s", zv_string(zv_object_to_string(sc, result, true)));
  return !caught;
}

struct job {
  int n;           /* the input */
  char out[512];   /* what the thread found: plain C text, safe to read elsewhere */
  bool ok;
};

/* One thread: its own interpreter, from zv_init to zv_free; no value of it
 * leaves the thread. */
static void *run_job(void *arg) {
  struct job *job = arg;
  zv_scheme *sc = zv_init();
  if (!sc) return NULL;
  zv_define_function(sc, "on-error", on_error, 2, 0, false, "(on-error type info) the message of an error");

  /* A procedure the host calls many times: protected, so the collector keeps
   * it while no Scheme variable refers to it. */
  zv_pointer f = zv_eval_c_string(sc, "(lambda (n) (if (< n 0) (error 'negative \"~A is below 0\" n) (* n n)))");
  zv_int loc = zv_gc_protect(sc, f);
  zv_eval_c_string(sc, "(begin (make-list 100000 0) (gc))"); /* garbage, then a collection */

  char text[64], bad[128], worse[128];
  /* (make-thunk f n) is a procedure of no arguments that calls (f n) */
  zv_pointer call = zv_eval_c_string(sc, "(lambda (f n) (lambda () (f n)))");
  zv_int call_loc = zv_gc_protect(sc, call);
  zv_pointer thunk = zv_call(sc, call, zv_list(sc, 2, zv_gc_protected_at(sc, loc), zv_make_integer(sc, job->n)));
  bool good = call_caught(sc, thunk, text, sizeof text);
  thunk = zv_call(sc, call, zv_list(sc, 2, zv_gc_protected_at(sc, loc), zv_make_integer(sc, -job->n)));
  bool bad_failed = !call_caught(sc, thunk, bad, sizeof bad);
  /* a built-in's error: the message names the built-in and the argument */
  thunk = zv_call(sc, call, zv_list(sc, 2, zv_gc_protected_at(sc, loc), zv_make_symbol(sc, "nine")));
  bool worse_failed = !call_caught(sc, thunk, worse, sizeof worse);
  job->ok = good && bad_failed && worse_failed;
  snprintf(job->out, sizeof job->out, "%d squared is %s; %s; %s", job->n, text, bad, worse);

  zv_gc_unprotect_at(sc, call_loc);
  zv_gc_unprotect_at(sc, loc);
  zv_free(sc);
  return NULL;
}

int main(void) {
  enum { THREADS = 4 };
  struct job jobs[THREADS];
  pthread_t threads[THREADS];
  for (int i = 0; i < THREADS; i++) {
    memset(&jobs[i], 0, sizeof jobs[i]);
    jobs[i].n = i + 2;
    if (pthread_create(&threads[i], NULL, run_job, &jobs[i]) != 0) return 1;
  }
  int failed = 0;
  for (int i = 0; i < THREADS; i++) {
    pthread_join(threads[i], NULL);
    printf("%s\n", jobs[i].out);
    if (!jobs[i].ok) failed = 1;
  }
  return failed;
}
