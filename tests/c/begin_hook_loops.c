/* A begin hook stops every loop: self tail calls of every shape (reached
 * by the evaluator or through an fx caller), the recursions, do loops with
 * a body of none, one or several forms, and the loops of map, for-each,
 * sort!, member and assoc over a closure. A closure call whose body is one
 * form and a do loop's pass whose body has at most one form are body steps
 * of their own, so every pass runs the hook at least once. For each shape:
 * a hook that never stops sees at least one call per pass and changes no
 * value; one that stops at its 700th call makes the entry return
 * begin-hook-interrupt with the owlet naming the step (the rest of a body,
 * the value of the form finished before it, the let of that pass), as the
 * general path names it; and a hook set while the loop runs (by tick, a
 * safe C function each pass calls, at its 500th call) stops the next pass,
 * before tick runs again. Exits 0 when all hold. */
#include <stdlib.h>
#include <string.h>
#include "host_check.h"

static long calls = 0, stop_after = 0, ticks = 0, arm_at = 0, after_nest = 0;

static void count_hook(zv_scheme *sc, bool *stop) {
  (void)sc;
  if (++calls == stop_after) *stop = true;
}

/* (tick x): x, counted; at the arm_at-th call it sets the hook */
static zv_pointer g_tick(zv_scheme *sc, zv_pointer args) {
  if (++ticks == arm_at) zv_set_begin_hook(sc, count_hook);
  return zv_car(args);
}

/* (nest thunk): thunk's value through zv_call, counted after the call */
static zv_pointer g_nest(zv_scheme *sc, zv_pointer args) {
  zv_pointer v = zv_call(sc, zv_car(args), zv_nil(sc));
  after_nest++;
  return v;
}

static const char *const definitions[] = {
    "(define v (make-vector 2 0))",
    "(define fv (make-float-vector 2 0.0))",
    "(define total 0)",
    "(define lst (make-list 2000 1))",
    "(define vec (make-vector 2000 1))",
    "(define alist (make-list 2000 (cons 1 2)))",
    /* tail calls */
    "(define (tc-when n) (when (> n 0) (tick n) (tc-when (- n 1))))",
    "(define (tc-if n) (if (<= n 0) 'done (tc-if (- (tick n) 1))))",
    "(define (tc-cond n) (cond ((<= n 0) 'done) (else (tc-cond (- (tick n) 1)))))",
    "(define (tc-cond2 n) (cond ((> n 0) (tick n) (tc-cond2 (- n 1))) (else 'done)))",
    "(define (tc-or n) (or (<= n 0) (and (> (tick n) 0) (tc-or (- n 1)))))",
    "(define (tc-let-when n m) (let ((k (+ n m))) (when (> k m) (vector-set! v 0 (tick k)) (tc-let-when (- n 1) m))))",
    "(define (tc-let-if n) (let ((k (tick n))) (if (<= k 0) 'done (tc-let-if (- k 1)))))",
    "(define (tc-let-cond n) (let ((k (tick n))) (cond ((<= k 0) 'done) (else (tc-let-cond (- k 1))))))",
    "(define (tc-if-let a b) (if (<= a 0) 'done (let* ((x (tick a)) (y (- x 1))) (if (< y 0) 'no (tc-if-let y b)))))",
    "(define (tc-case n) (case (tick n) ((0) 'done) (else (tc-case (- n 1)))))",
    "(define (tc-named n) (let loop ((i n)) (if (> i 0) (loop (- (tick i) 1)) 'done)))",
    "(define (via-list n) (list (tc-let-when n 3)))",
    "(define (via-if n) (if (tc-if n) 1 2))",
    "(define (via-let n) (let ((r (tc-when n))) r))",
    /* calls of one-form closures inside a pass */
    "(define (add1 x) (+ x 1))",
    "(define (sq x) (* x x))",
    "(define (pair-of x y) (cons x y))",
    "(define (tc-calls n acc) (if (= n 0) acc (tc-calls (- n 1) (+ acc (sq (tick n))))))",
    "(define (do-calls n) (do ((i 0 (add1 i))) ((= i n) (car (pair-of 'done i))) (vector-set! v 0 (pair-of (tick i) i))))",
    /* recursions */
    "(define (rec-sum n) (if (= n 0) 0 (+ (tick n) (rec-sum (- n 1)))))",
    "(define (rec-fib n) (if (< n 2) (tick n) (+ (rec-fib (- n 1)) (rec-fib (- n 2)))))",
    "(define (rec-tak x y z) (if (not (< y x)) (tick z) (rec-tak (rec-tak (- x 1) y z) (rec-tak (- y 1) z x) "
    "(rec-tak (- z 1) x y))))",
    "(define (rec-ack m n) (cond ((= m 0) (+ (tick n) 1)) ((= n 0) (rec-ack (- m 1) 1)) "
    "(else (rec-ack (- m 1) (rec-ack m (- n 1))))))",
    "(define (via-vector n) (vector (rec-sum n)))",
    /* do loops */
    "(define (do-fx2 n) (do ((i 0 (+ i 1))) ((= i n) 'done) (vector-set! v 0 (tick i)) (vector-set! v 1 i)))",
    "(define (do-fx1 n) (do ((i 0 (+ i 1))) ((= i n) 'done) (vector-set! v 0 (tick i))))",
    "(define (do-none n) (do ((i 0 (+ i (tick 1)))) ((= i n) 'done)))",
    "(define (do-no-vars n) (let ((i 0)) (do () ((= i n) 'done) (set! i (+ (tick i) 1)))))",
    "(define (do-let n) (do ((i 0 (+ i 1))) ((= i n) 'done) (let ((x i)) (tick x))))",
    "(define (do-geq n) (do ((i 0 (+ i 1))) ((>= i n) 'done) (set! total (+ total (tick i)))))",
    "(define (do-float n) (do ((i 0 (+ i 1))) ((= i n) 'done) (float-vector-set! fv 0 (* 2.0 (tick i)))))",
    "(define (do-two n) (do ((i 0 (+ i 1)) (j n (- j 1))) ((= j 0) 'done) (vector-set! v 0 (tick i))))",
    /* a do loop compiled by zv-optimize, which the general path evaluates */
    "(define (do-endless) (do () (#f) (vector-set! v 0 (tick 1))))",
    "(define (do-root n) (do ((i 0 (+ i 1))) ((= i n) 'done) (tick i)))",
    "(define (do-dox n) (do ((i 0 (+ i 1)) (j 0 (+ j 2))) ((= i n) 'done) (tick j)))",
    "(define (do-compiled n) (let* ((form (list 'do '((i 0 (+ i 1))) (list (list '= 'i n) ''done) '(tick i))) "
    "(r (zv-optimize (list form)))) (if (eq? r #<undefined>) (eval form) r)))",
    /* closures applied by built-ins, whose bodies compile (tick called last) */
    "(define (each-1 n) (for-each (lambda (x) (tick x)) lst))",
    "(define (map-2 n) (length (map (lambda (x) (vector-set! v 0 x) (tick x)) lst)))",
    "(define (map-seqs n) (length (map (lambda (x y) (tick (+ x y))) vec vec)))",
    "(define (sort-it n) (let ((w (make-vector n 0))) (do ((i 0 (+ i 1))) ((= i n)) (vector-set! w i (- n i))) "
    "(vector-ref (sort! w (lambda (a b) (tick (< a b)))) 0)))",
    "(define (member-it n) (member 2 lst (lambda (a b) (tick (= a b)))))",
    "(define (assoc-it n) (assoc 2 alist (lambda (a b) (tick (= a b)))))",
    /* a closure that a built-in applies from C, in a nested run */
    "(define ht (make-hash-table 8 (cons (lambda (a b) (= a (tick b))) (lambda (x) 0))))",
    "(hash-table-set! ht 7 'seven)",
    "(define (probe n) (do ((i 0 (+ i 1))) ((= i n) 'done) (hash-table-ref ht 7)))",
};

/* The written form of the value of text. */
static char *written(zv_scheme *sc, const char *text) { return zv_object_to_c_string(sc, zv_eval_c_string(sc, text)); }

static int writes(zv_scheme *sc, const char *text, const char *want) {
  char *got = written(sc, text);
  int same = got && strcmp(got, want) == 0;
  if (!same) fprintf(stderr, "%s gave %s, want %s\n", text, got ? got : "(null)", want);
  free(got);
  return same;
}

int main(void) {
  zv_scheme *sc = zv_init();
  if (!sc) return 1;
  zv_define_safe_function(sc, "tick", g_tick, 1, 0, false, "(tick x): x");
  zv_define_function(sc, "nest", g_nest, 1, 0, false, "(nest thunk): (thunk)");
  for (size_t i = 0; i < sizeof(definitions) / sizeof(definitions[0]); i++) zv_eval_c_string(sc, definitions[i]);

  static const struct {
    const char *run;    /* a run of more than 700 passes */
    const char *result; /* its value, or NULL for a loop that never ends */
    long passes;        /* the hook's calls at least, when it never stops */
    long armed;         /* tick's calls when a hook set by its 500th stops at once (501 where a pass's
                         * body has several forms: its first runs before any step of the pass) */
    const char *where;  /* after a stop at the 700th call: the owlet's error-code, error-data and outlet */
  } loops[] = {
      {"(tc-when 2000)", "#<unspecified>", 2000, 500,
       "(#f ((tc-when (- n 1))) 1651 ((n . 1651)))"},
      {"(tc-if 2000)", "done", 2000, 500,
       "(#f ((if (<= n 0) 'done (tc-if (- (tick n) 1)))) #<unspecified> ((n . 1301)))"},
      {"(tc-cond 2000)", "done", 2000, 500,
       "(#f ((cond ((<= n 0) 'done) (else (tc-cond (- (tick n) 1))))) #<unspecified> ((n . 1301)))"},
      {"(tc-cond2 2000)", "done", 2000, 500,
       "(#f ((tc-cond2 (- n 1))) 1651 ((n . 1651)))"},
      {"(tc-or 2000)", "#t", 2000, 500,
       "(#f ((or (<= n 0) (and (> (tick n) 0) (tc-or (- n 1))))) #<unspecified> ((n . 1301)))"},
      {"(tc-let-when 2000 3)", "#<unspecified>", 2000, 500,
       "(#f ((tc-let-when (- n 1) m)) 1654 ((k . 1654)))"},
      {"(tc-let-if 2000)", "done", 2000, 500,
       "(#f ((let ((k (tick n))) (if (<= k 0) 'done (tc-let-if (- k 1))))) #<unspecified> ((n . 1301)))"},
      {"(tc-let-cond 2000)", "done", 2000, 500,
       "(#f ((let ((k (tick n))) (cond ((<= k 0) 'done) (else (tc-let-cond (- k 1)))))) #<unspecified> ((n . "
       "1301)))"},
      {"(tc-if-let 2000 0)", "done", 2000, 500,
       "(#f ((if (<= a 0) 'done (let* ((x (tick a)) (y (- x 1))) (if (< y 0) 'no (tc-if-let y b))))) "
       "#<unspecified> ((a . 1301) (b . 0)))"},
      {"(tc-case 2000)", "done", 2000, 500,
       "(#f ((case (tick n) ((0) 'done) (else (tc-case (- n 1))))) #<unspecified> ((n . 1301)))"},
      {"(tc-named 2000)", "done", 2000, 500,
       "(#f ((if (> i 0) (loop (- (tick i) 1)) 'done)) #<unspecified> ((i . 1301)))"},
      {"(via-list 2000)", "(#<unspecified>)", 2000, 500,
       "(#f ((let ((k (+ n m))) (when (> k m) (vector-set! v 0 (tick k)) (tc-let-when (- n 1) m)))) "
       "#<unspecified> ((n . 1651) (m . 3)))"},
      {"(via-if 2000)", "1", 2000, 500,
       "(#f ((if (<= n 0) 'done (tc-if (- (tick n) 1)))) #<unspecified> ((n . 1302)))"},
      {"(via-let 2000)", "#<unspecified>", 2000, 500,
       "(#f ((when (> n 0) (tick n) (tc-when (- n 1)))) #<unspecified> ((n . 1651)))"},
      {"(tc-calls 2000 0)", "2668667000", 2000, 500, "(#f ((* x x)) #<unspecified> ((x . 1651)))"},
      {"(do-calls 2000)", "done", 2000, 500, "(#f ((+ x 1)) #<unspecified> ((x . 232)))"},
      {"(rec-sum 2000)", "2001000", 2000, 500,
       "(#f ((if (= n 0) 0 (+ (tick n) (rec-sum (- n 1))))) #<unspecified> ((n . 1301)))"},
      {"(rec-fib 16)", "987", 2000, 500,
       "(#f ((if (< n 2) (tick n) (+ (rec-fib (- n 1)) (rec-fib (- n 2))))) #<unspecified> ((n . 1)))"},
      {"(rec-tak 12 8 4)", "5", 1700, 500,
       "(#f ((if (not (< y x)) (tick z) (rec-tak (rec-tak (- x 1) y z) (rec-tak (- y 1) z x) (rec-tak (- z "
       "1) x y)))) #<unspecified> ((x . 5) (y . 5) (z . 4)))"},
      {"(rec-ack 2 400)", "803", 2000, 500,
       "(#f ((cond ((= m 0) (+ (tick n) 1)) ((= n 0) (rec-ack (- m 1) 1)) (else (rec-ack (- m 1) (rec-ack m "
       "(- n 1)))))) #<unspecified> ((m . 0) (n . 11)))"},
      {"(via-vector 2000)", "#(2001000)", 2000, 500,
       "(#f ((if (= n 0) 0 (+ (tick n) (rec-sum (- n 1))))) #<unspecified> ((n . 1302)))"},
      {"(do-fx2 2000)", "done", 2000, 501,
       "(#f ((vector-set! v 1 i)) 698 ((i . 698)))"},
      {"(do-fx1 2000)", "done", 2000, 500,
       "(#f ((vector-set! v 0 (tick i))) #f ((i . 698)))"},
      {"(do-none 2000)", "done", 2000, 500,
       "(#f () #f ((i . 698)))"},
      {"(do-no-vars 2000)", "done", 2000, 500,
       "(#f ((set! i (+ (tick i) 1))) #f ())"},
      {"(do-let 2000)", "done", 2000, 500,
       "(#f ((let ((x i)) (tick x))) #f ((i . 698)))"},
      {"(do-geq 2000)", "done", 2000, 500,
       "(#f ((set! total (+ total (tick i)))) #f ((i . 698)))"},
      {"(do-float 2000)", "done", 2000, 500,
       "(#f ((float-vector-set! fv 0 (* 2.0 (tick i)))) #f ((i . 698)))"},
      {"(do-two 2000)", "done", 2000, 500,
       "(#f ((vector-set! v 0 (tick i))) #f ((j . 1302) (i . 698)))"},
      {"(do-compiled 2000)", "done", 2000, 500,
       "(#f ((tick i)) #f ((i . 698)))"},
      {"(each-1 2000)", "#<unspecified>", 2000, 500, 
       "(#f ((tick x)) #<unspecified> ((x . 1)))"},
      {"(map-2 2000)", "2000", 2000, 500, 
       "(#f ((tick x)) 1 ((x . 1)))"},
      {"(map-seqs 2000)", "2000", 2000, 500, 
       "(#f ((tick (+ x y))) #<unspecified> ((x . 1) (y . 1)))"},
      {"(sort-it 400)", "1", 2000, 500, 
       "(#f ((tick (< a b))) #<unspecified> ((a . 349) (b . 298)))"},
      {"(member-it 2000)", "#f", 2000, 500, 
       "(#f ((tick (= a b))) #<unspecified> ((a . 2) (b . 1)))"},
      {"(do-root 2000)", "done", 2000, 500, "(#f ((tick i)) #f ((i . 698)))"},
      {"(do-dox 2000)", "done", 2000, 500, "(#f ((tick j)) #f ((j . 1396) (i . 698)))"},
      {"(do-endless)", NULL, 2000, 500, "(#f ((vector-set! v 0 (tick 1))) #f ())"},
      {"(probe 2000)", "done", 2000, 500, "(#f ((= a (tick b))) #<unspecified> ((a . 7) (b . 7)))"},
      {"(assoc-it 2000)", "#f", 2000, 500, 
       "(#f ((tick (= a b))) #<unspecified> ((a . 2) (b . 1)))"},
  };
  for (size_t i = 0; i < sizeof(loops) / sizeof(loops[0]); i++) {
    const char *run = loops[i].run;
    /* a hook that never stops: every pass calls it, and nothing else changes */
    zv_set_begin_hook(sc, count_hook);
    calls = 0;
    stop_after = -1;
    if (loops[i].result) {
      CHECK(writes(sc, run, loops[i].result));
      CHECK(calls >= loops[i].passes);
      if (calls < loops[i].passes) fprintf(stderr, "%s: %ld calls\n", run, calls);
    }

    /* a hook that stops at its 700th call */
    calls = 0;
    stop_after = 700;
    zv_pointer r = zv_eval_c_string(sc, run);
    zv_set_begin_hook(sc, NULL);
    CHECK(calls == 700);
    CHECK(r == zv_make_symbol(sc, "begin-hook-interrupt"));
    /* read before anything else runs: a collection clears error-data */
    zv_gc_on(sc, false);
    CHECK(writes(sc, "(let ((o (owlet))) (list (o 'error-type) (o 'error-code) (o 'error-data) "
                     "(let->list (outlet o))))",
                 loops[i].where));
    zv_gc_on(sc, true);

    /* a hook set by the loop's 500th tick stops the next pass */
    calls = 0;
    stop_after = 1;
    ticks = 0;
    arm_at = 500;
    r = zv_eval_c_string(sc, run);
    zv_set_begin_hook(sc, NULL);
    arm_at = 0;
    CHECK(r == zv_make_symbol(sc, "begin-hook-interrupt"));
    CHECK(ticks == loops[i].armed);
    if (ticks != loops[i].armed) fprintf(stderr, "%s: armed, %ld ticks\n", run, ticks);
  }

  /* a stop inside an entry that a C function made leaves through the
   * outermost entry: the C code after the call does not run */
  zv_set_begin_hook(sc, count_hook);
  calls = 0;
  stop_after = 700;
  CHECK(zv_eval_c_string(sc, "(list (nest (lambda () (tc-if 2000))) 3)") == zv_make_symbol(sc, "begin-hook-interrupt"));
  zv_set_begin_hook(sc, NULL);
  CHECK(after_nest == 0);
  CHECK(writes(sc, "(list (nest (lambda () (tc-if 20))) 3)", "(done 3)"));

  zv_free(sc);
  if (failures) return 1;
  printf("begin hook in loops: ok\n");
  return 0;
}
