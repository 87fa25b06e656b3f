/* A host's C functions of every kind (safe, typed, semi-safe, unsafe) that
 * run Scheme code in the middle of their call, through zv_eval_c_string,
 * zv_call or zv_load_c_string, and only then read their arguments: that
 * code refills the shared argument lists and moves the evaluator's
 * registers, so whatever called the function in place must give it a list
 * of its own or get its lists back, and must find its own registers again.
 * Each body gives the general path's value at top level and in a
 * function's first and second call. Exits 0 when all hold. */
#include "host_check.h"

/* Scheme code that fills the shared lists of every length, then x or (x . y) */
static const char *const churn_text =
    "(let loop ((i 0) (l ())) (if (< i 50) (loop (+ i 1) (cons (list (abs i) (max i 3) (+ i 1) "
    "(vector-ref #(1 2 3) 1)) l)) (length l)))";
static zv_pointer given(zv_scheme *sc, zv_pointer args) {
  return zv_is_pair(zv_cdr(args)) ? zv_cons(sc, zv_car(args), zv_cadr(args)) : zv_car(args);
}
static zv_pointer by_string(zv_scheme *sc, zv_pointer args) {
  zv_eval_c_string(sc, churn_text);
  return given(sc, args);
}
static zv_pointer by_call(zv_scheme *sc, zv_pointer args) {
  zv_call(sc, zv_name_to_value(sc, "churn"), zv_nil(sc));
  return given(sc, args);
}
static zv_pointer by_load(zv_scheme *sc, zv_pointer args) {
  zv_load_c_string(sc, churn_text, (zv_int)strlen(churn_text));
  return given(sc, args);
}

int main(void) {
  zv_scheme *sc = zv_init();
  if (!sc) return 1;
  char text[1024];
  snprintf(text, sizeof text, "(define (churn) %s)", churn_text);
  zv_eval_c_string(sc, text);
  static const char *const names[] = {"s-safe", "s-typed", "s-semisafe", "s-unsafe", "c-safe", "c-typed",
                                      "c-semisafe", "c-unsafe", "l-safe", "l-typed", "l-semisafe", "l-unsafe"};
  const int kinds = (int)(sizeof names / sizeof names[0]);
  for (int k = 0; k < kinds; k++) {
    zv_function f = (k < 4) ? by_string : (k < 8) ? by_call : by_load;
    switch (k % 4) {
    case 0: zv_define_safe_function(sc, names[k], f, 1, 1, false, ""); break;
    case 1: zv_define_typed_function(sc, names[k], f, 1, 1, false, "", zv_nil(sc)); break;
    case 2: zv_define_semisafe_typed_function(sc, names[k], f, 1, 1, false, "", zv_nil(sc)); break;
    default: zv_define_function(sc, names[k], f, 1, 1, false, ""); break;
    }
  }
  /* $: the function; x is 5 and y is 6 */
  static const char *const bodies[][2] = {
      {"($ x)", "5"},
      {"(begin (display \"\") ($ x))", "5"},
      {"($ x y)", "(5 . 6)"},
      {"($ (car (list x)))", "5"},
      {"($ 'a x)", "(a . 5)"},
      {"($ x 'a)", "(5 . a)"},
      {"($ (car (list x)) (cdr (list y)))", "(5)"},
      {"(list ($ x) y)", "(5 6)"},
      {"(list y ($ x y))", "(6 (5 . 6))"},
      {"(+ 0 ($ x))", "5"},
      {"(if ($ x) ($ y) 0)", "6"},
      {"(let ((a ($ x))) a)", "5"},
      {"(let ((a ($ x y))) a)", "(5 . 6)"},
      {"(do ((i 0 (+ i 1)) (a 0 ($ x))) ((= i 3) a))", "5"},
      {"(do ((i 0 (+ i 1)) (a 0)) ((= i 3) a) (set! a ($ x y)))", "(5 . 6)"},
      {"(let ((v (vector 0 0))) (do ((i 0 (+ i 1))) ((= i 2) v) (vector-set! v i ($ x y))))", "#((5 . 6) (5 . 6))"},
      {"(let loop ((i 0) (a 0)) (if (= i 3) a (loop (+ i 1) ($ x y))))", "(5 . 6)"},
      {"(let loop ((i 0) (a 0)) (if (= i 3) a (loop (+ i 1) ($ (+ x i) y))))", "(7 . 6)"},
      {"(map (lambda (z) ($ z y)) (list x x))", "((5 . 6) (5 . 6))"},
      {"(let ((acc ())) (for-each (lambda (z) (set! acc ($ z y))) (list x)) acc)", "(5 . 6)"},
      {"(cond (($ x y) => car) (else 0))", "5"},
      {"(when ($ x) ($ x y))", "(5 . 6)"},
      {"(case ($ x) ((5) 'five) (else ($ x y)))", "five"},
      {"(let* ((a ($ x)) (b ($ a y))) b)", "(5 . 6)"},
      {"(let ((fv (make-float-vector 3 0.0))) (do ((i 0 (+ i 1))) ((= i 3) fv) (float-vector-set! fv i ($ 1.5))))", "#r(1.5 1.5 1.5)"},
      {"(let ((s 0)) (do ((i 0 (+ i 1))) ((= i 3) s) (set! s (+ s ($ 2)))))", "6"},
      {"(and ($ x) ($ x y))", "(5 . 6)"},
      {"(or ($ #f) ($ x y))", "(5 . 6)"},
  };
  int count = 0;
  for (int k = 0; k < kinds; k++)
    for (size_t i = 0; i < sizeof bodies / sizeof bodies[0]; i++) {
      char body[512];
      snprintf(text, sizeof text, "(let ((x 5) (y 6)) %s)", bodies[i][0]);
      substitute(text, names[k], NULL, body, sizeof body);
      check_body_three_ways(sc, body, bodies[i][1], count++);
    }
  zv_free(sc);
  if (failures == 0) printf("hosts running Scheme mid-call: ok\n");
  return failures != 0;
}
