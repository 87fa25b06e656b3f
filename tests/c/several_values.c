/* Several values through a host's C functions called from Scheme: a
 * procedure the host applies (zv_call, zv_apply_function) or code it
 * evaluates (zv_eval) gives them back as a list zv_is_multiple_value
 * recognises; returned as the C function's value they reach the caller as
 * the values themselves, in a body's first and later runs; a C function
 * that gives several values itself (through values) serves as a method. Exits 0
 * when all hold. */
#include <stdlib.h>
#include <string.h>
#include "host_check.h"

/* (count-values thunk): how many values thunk gives */
static zv_pointer g_count_values(zv_scheme *sc, zv_pointer args) {
  zv_pointer v = zv_call(sc, zv_car(args), zv_nil(sc));
  return zv_make_integer(sc, zv_is_multiple_value(sc, v) ? zv_list_length(sc, v) : 1);
}
/* (pass-on thunk): thunk's values */
static zv_pointer g_pass_on(zv_scheme *sc, zv_pointer args) {
  return zv_apply_function(sc, zv_car(args), zv_nil(sc));
}
/* (eval-on form): form's values */
static zv_pointer g_eval_on(zv_scheme *sc, zv_pointer args) { return zv_eval(sc, zv_car(args), zv_nil(sc)); }
/* (two-values x . rest): 1 and 2, given by values itself */
static zv_pointer g_two_values(zv_scheme *sc, zv_pointer args) {
  (void)args;
  return zv_call(sc, zv_name_to_value(sc, "values"), zv_list(sc, 2, zv_make_integer(sc, 1), zv_make_integer(sc, 2)));
}

int main(void) {
  zv_scheme *sc = zv_init();
  if (!sc) return 1;
  zv_define_function(sc, "count-values", g_count_values, 1, 0, false, "");
  zv_define_function(sc, "pass-on", g_pass_on, 1, 0, false, "");
  zv_define_function(sc, "eval-on", g_eval_on, 1, 0, false, "");
  zv_define_function(sc, "two-values", g_two_values, 1, 0, true, "");
  zv_eval_c_string(sc, "(define one-open (openlet (inlet 'car two-values 'abs two-values)))");
  static const char *const bodies[][2] = {
      {"(list (count-values (lambda () (values 1 2 3))) (count-values (lambda () 4)))", "(3 1)"},
      {"(list (pass-on (lambda () (values 1 2))) 3)", "(1 2 3)"},
      {"(list 0 (eval-on '(values 1 2)) 3)", "(0 1 2 3)"},
      {"(if (pass-on (lambda () (values #f 1))) 'y 'n)", "n"},
      {"(catch #t (lambda () (let ((a (pass-on (lambda () (values 1 2))))) a)) (lambda (type info) type))",
       "syntax-error"},
      {"(list (car one-open) (abs one-open) 3)", "(1 2 1 2 3)"},
  };
  for (size_t i = 0; i < sizeof bodies / sizeof bodies[0]; i++) {
    char text[512];
    /* at top level, then as a function's body on its first and second call */
    check_text(sc, bodies[i][0], bodies[i][1]);
    snprintf(text, sizeof text, "(define (body-%zu) %s)", i, bodies[i][0]);
    zv_eval_c_string(sc, text);
    snprintf(text, sizeof text, "(list (body-%zu) (body-%zu))", i, i);
    char want[512];
    snprintf(want, sizeof want, "(%s %s)", bodies[i][1], bodies[i][1]);
    check_text(sc, text, want);
  }
  zv_free(sc);
  if (failures == 0) printf("several values through C functions: ok\n");
  return failures != 0;
}
