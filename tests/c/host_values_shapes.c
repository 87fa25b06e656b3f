/* A host's C functions of every kind (safe, typed, semi-safe, unsafe) that
 * give several values, through values or by returning a procedure's
 * values, in the operand slots of the shapes the optimizer computes in
 * place: each body gives the general path's result at top level and in a
 * function's first and second call, whatever the kind. Exits 0 when all
 * hold. */
#include <stdlib.h>
#include <string.h>
#include "host_check.h"

/* (hv x): x and w, given by values itself */
static zv_pointer g_hv(zv_scheme *sc, zv_pointer args) {
  return zv_call(sc, zv_name_to_value(sc, "values"), zv_list(sc, 2, zv_car(args), zv_make_symbol(sc, "w")));
}
/* (hc thunk): thunk's values */
static zv_pointer g_hc(zv_scheme *sc, zv_pointer args) { return zv_call(sc, zv_car(args), zv_nil(sc)); }

int main(void) {
  zv_scheme *sc = zv_init();
  if (!sc) return 1;
  static const char *const kinds[][2] = {{"hv-safe", "hc-safe"}, {"hv-typed", "hc-typed"},
                                         {"hv-semisafe", "hc-semisafe"}, {"hv-unsafe", "hc-unsafe"}};
  zv_define_safe_function(sc, kinds[0][0], g_hv, 1, 0, false, "");
  zv_define_safe_function(sc, kinds[0][1], g_hc, 1, 0, false, "");
  zv_define_typed_function(sc, kinds[1][0], g_hv, 1, 0, false, "", zv_nil(sc));
  zv_define_typed_function(sc, kinds[1][1], g_hc, 1, 0, false, "", zv_nil(sc));
  zv_define_semisafe_typed_function(sc, kinds[2][0], g_hv, 1, 0, false, "", zv_nil(sc));
  zv_define_semisafe_typed_function(sc, kinds[2][1], g_hc, 1, 0, false, "", zv_nil(sc));
  zv_define_unsafe_typed_function(sc, kinds[3][0], g_hv, 1, 0, false, "", zv_nil(sc));
  zv_define_unsafe_typed_function(sc, kinds[3][1], g_hc, 1, 0, false, "", zv_nil(sc));
  zv_eval_c_string(sc, "(define (two) (values 1 2))");
  zv_eval_c_string(sc, "(define thunks (vector (lambda () 'a) (lambda () 'b) (lambda () 'c)))");
  zv_eval_c_string(sc, "(define vref vector-ref)");
  /* $: the function that gives (values x 'w); &: the one that gives a thunk's values */
  static const char *const bodies[][2] = {
      {"(list ($ 5) 'z)", "(5 w z)"},
      {"(list 'a ($ 5))", "(a 5 w)"},
      {"(list ($ 5) ($ 5))", "(5 w 5 w)"},
      {"(list (car (list ($ 5))))", "(5)"},
      {"(+ 1 ($ 5))", "wrong-type-arg"},
      {"(if ($ #f) 'y 'n)", "n"},
      {"(if (not ($ 5)) 'y 'n)", "wrong-number-of-args"},
      {"(let ((a ($ 5))) a)", "syntax-error"},
      {"(and ($ #f) 'y)", "#f"},
      {"(cond (($ 5) => list) (else 'n))", "(5 w)"},
      {"(let ((v (vector 1 2 3))) (set! (v 0) ($ 5)) v)", "wrong-number-of-args"},
      {"(vector-ref (vector 1 2 3) ($ 0))", "syntax-error"},
      {"(do ((i 0 (+ i 1)) (s () (cons ($ i) s))) ((= i 2) s))", "wrong-number-of-args"},
      /* a do variable's step or initial value refuses several values, as the
       * general loop does; one value goes on */
      {"(do ((i 0 (+ i 1)) (s 0 ($ i))) ((= i 2) s))", "syntax-error"},
      {"(do ((i ($ 0) (+ i 1))) ((= i 2) i))", "wrong-type-arg"},
      {"(do ((i 0 (+ i 1)) (s 0 (& (lambda () (values i i))))) ((= i 2) s))", "syntax-error"},
      {"(do ((i 0 (+ i 1)) (s 0 (& (lambda () i)))) ((= i 3) s))", "2"},
      {"(do ((i (& (lambda () 0)) (+ i 1)) (s () (cons i s))) ((= i 3) s))", "(2 1 0)"},
      {"(let ((v (vector 0))) (do ((i 0 (+ i 1))) ((= i 3) v) (vector-set! v 0 (& (lambda () (+ i (vector-ref v 0)))))))",
       "#(3)"},
      /* a call among the host call's arguments */
      {"(list ($ (car (list 5))) 'z)", "(5 w z)"},
      {"(list (& (car (list two))) 'z)", "(1 2 z)"},
      {"(list ((lambda (x) ($ x)) 5) 'z)", "(5 w z)"},
      /* a call of variables among a self call's arguments, checked at each run:
       * computed in place while its head names its function, as written after */
      {"(let loop ((i 0) (acc 0)) (if (= i 3) acc (loop (+ i 1) ($ (* 2 i)))))", "wrong-number-of-args"},
      {"(let loop ((i 0) (acc ())) (if (= i 3) acc (loop (+ i 1) (cons (& (vector-ref thunks i)) acc))))",
       "(c b a)"},
      {"(begin (set! vref vector-ref) (let loop ((i 0) (acc ())) (if (= i 3) acc (begin (if (= i 1) (set! vref "
       "(lambda (v k) (lambda () 'z)))) (loop (+ i 1) (cons (& (vref thunks i)) acc))))))",
       "(z z a)"},
      {"(list (& two) 'z)", "(1 2 z)"},
      {"(list (& two) (& two))", "(1 2 1 2)"},
      {"(+ 1 (& two))", "4"},
      {"(if (& two) 'y 'n)", "y"},
      /* a host's call as the argument of another: its values spliced there */
      {"(list ($ ($ 5)))", "wrong-number-of-args"},
      /* a self call's arguments, which the loops compute and look at */
      {"(let loop ((i 0) (acc 0)) (if (= i 3) acc (loop (+ i 1) ($ acc))))", "wrong-number-of-args"},
      {"(let loop ((i 0) (acc 0) (z 1)) (if (= i 3) acc (loop ($ i) acc z)))", "wrong-number-of-args"},
      {"(let loop ((i 0) (acc 0)) (if (= i 3) acc (loop (+ i 1) (& (lambda () (if (> i 1) (values i i) i))))))",
       "wrong-number-of-args"},
      {"(let loop ((i 0) (acc ())) (if (= i 3) acc (loop (+ i 1) (cons (& (lambda () i)) acc))))", "(2 1 0)"},
      {"(let () (define (lp i a b) (if (= i 3) (list a b) (lp (+ i 1) (& (lambda () (values i 'q)))))) (lp 0 0 0))",
       "(2 q)"},
  };
  int count = 0;
  for (size_t k = 0; k < sizeof kinds / sizeof kinds[0]; k++)
    for (size_t i = 0; i < sizeof bodies / sizeof bodies[0]; i++) {
      char body[512];
      substitute(bodies[i][0], kinds[k][0], kinds[k][1], body, sizeof body);
      check_body_three_ways(sc, body, bodies[i][1], count++);
    }
  zv_free(sc);
  if (failures == 0) printf("host values shapes: ok\n");
  return failures != 0;
}
