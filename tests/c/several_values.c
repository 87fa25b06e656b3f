/* Several values through a host's C functions called from Scheme: a
 * procedure the host applies (zv_call, zv_apply_function) or code it
 * evaluates (zv_eval) gives them back as a list zv_is_multiple_value
 * recognises; returned as the C function's value they reach the caller as
 * the values themselves, in a body's first and later runs; a C function
 * that gives several values itself (through values) serves as a method.
 * Every entry that hands a host several values outside any evaluation hands
 * a plain list, written inside other data as an ordinary list, and leaves
 * the stack as it found it. Exits 0 when all hold. */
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

/* (x-and-w x): x and the symbol w, given by values through zv_call; a safe
 * function, so that map and for-each call it directly */
static zv_pointer g_x_and_w(zv_scheme *sc, zv_pointer args) {
  return zv_call(sc, zv_name_to_value(sc, "values"), zv_list(sc, 2, zv_car(args), zv_make_symbol(sc, "w")));
}
/* (wind thunk), (wind-both thunk), (catch-all thunk): thunk's values
 * through zv_dynamic_wind, with no before and after thunks and with both,
 * and through zv_call_with_catch; (load-values): those of a loaded text */
static zv_pointer g_wind(zv_scheme *sc, zv_pointer args) {
  return zv_dynamic_wind(sc, zv_f(sc), zv_car(args), zv_f(sc));
}
static zv_pointer g_wind_both(zv_scheme *sc, zv_pointer args) {
  zv_pointer nothing = zv_name_to_value(sc, "nothing");
  return zv_dynamic_wind(sc, nothing, zv_car(args), nothing);
}
static zv_pointer g_catch_all(zv_scheme *sc, zv_pointer args) {
  return zv_call_with_catch(sc, zv_t(sc), zv_car(args), zv_f(sc));
}
static zv_pointer g_load_values(zv_scheme *sc, zv_pointer args) {
  (void)args;
  return zv_load_c_string(sc, "(values 1 2)", 12);
}

/* The host-level entries, each handed (1 2 3) as several values. */
static zv_pointer three(zv_scheme *sc) {
  return zv_list(sc, 3, zv_make_integer(sc, 1), zv_make_integer(sc, 2), zv_make_integer(sc, 3));
}
static zv_pointer thunk3(zv_scheme *sc) { return zv_name_to_value(sc, "thunk3"); }
static zv_pointer by_call(zv_scheme *sc) { return zv_call(sc, thunk3(sc), zv_nil(sc)); }
static zv_pointer by_call_values(zv_scheme *sc) { return zv_call(sc, zv_name_to_value(sc, "values"), three(sc)); }
static zv_pointer by_apply_values(zv_scheme *sc) {
  return zv_apply_function(sc, zv_name_to_value(sc, "values"), three(sc));
}
static zv_pointer by_wind(zv_scheme *sc) { return zv_dynamic_wind(sc, zv_f(sc), thunk3(sc), zv_f(sc)); }
static zv_pointer by_wind_both(zv_scheme *sc) {
  zv_pointer nothing = zv_name_to_value(sc, "nothing");
  return zv_dynamic_wind(sc, nothing, thunk3(sc), nothing);
}
static zv_pointer by_catch(zv_scheme *sc) { return zv_call_with_catch(sc, zv_t(sc), thunk3(sc), zv_f(sc)); }
static zv_pointer by_catch_handler(zv_scheme *sc) {
  return zv_call_with_catch(sc, zv_t(sc), zv_name_to_value(sc, "raises"), zv_name_to_value(sc, "handler3"));
}
static zv_pointer by_load(zv_scheme *sc) { return zv_load_c_string(sc, "(values 1 2 3)", 14); }
static zv_pointer by_eval_string(zv_scheme *sc) { return zv_eval_c_string(sc, "(values 1 2 3)"); }
/* a public entry that runs an open object's method */
static zv_pointer by_append(zv_scheme *sc) { return zv_append(sc, zv_nil(sc), zv_name_to_value(sc, "appends-3")); }

static void check_host_entries(zv_scheme *sc) {
  static const struct {
    const char *name;
    zv_pointer (*run)(zv_scheme *sc);
  } entries[] = {
      {"zv_call of a closure", by_call},     {"zv_call of values", by_call_values},
      {"zv_apply_function of values", by_apply_values}, {"zv_dynamic_wind", by_wind},
      {"zv_dynamic_wind with thunks", by_wind_both},    {"zv_call_with_catch", by_catch},
      {"zv_call_with_catch's handler", by_catch_handler},
      {"zv_load_c_string", by_load},         {"zv_eval_c_string", by_eval_string},
      {"zv_append of a method", by_append},
  };
  zv_eval_c_string(sc, "(define (thunk3) (values 1 2 3))");
  zv_eval_c_string(sc, "(define (raises) (car 1))");
  zv_eval_c_string(sc, "(define (handler3 type info) (values 1 2 3))");
  zv_eval_c_string(sc, "(define appends-3 (openlet (inlet 'append (lambda args (values 1 2 3)))))");
  /* a caught error leaves the entries' base frame beneath an empty stack
   * once: the depth is taken after one */
  by_catch_handler(sc);
  zv_pointer depth = zv_eval_c_string(sc, "(*zv* 'stack-top)");
  for (size_t i = 0; i < sizeof entries / sizeof entries[0]; i++) {
    zv_pointer v = entries[i].run(sc);
    bool several = zv_is_multiple_value(sc, v);
    char *alone = zv_object_to_c_string(sc, v);
    char *inside = zv_object_to_c_string(sc, zv_list(sc, 2, v, zv_make_integer(sc, 0)));
    if (!several || strcmp(alone, "(1 2 3)") != 0 || strcmp(inside, "((1 2 3) 0)") != 0) {
      fprintf(stderr, "%s: %s, %s inside a list, several %d\n", entries[i].name, alone, inside, several);
      failures++;
    }
    free(alone);
    free(inside);
    /* the next entry's value is its own */
    CHECK(!zv_is_multiple_value(sc, zv_eval_c_string(sc, "(list 1 2 3)")));
    CHECK(zv_is_eqv(sc, zv_eval_c_string(sc, "(*zv* 'stack-top)"), depth));
  }
}

int main(void) {
  zv_scheme *sc = zv_init();
  if (!sc) return 1;
  zv_define_function(sc, "count-values", g_count_values, 1, 0, false, "");
  zv_define_function(sc, "pass-on", g_pass_on, 1, 0, false, "");
  zv_define_function(sc, "eval-on", g_eval_on, 1, 0, false, "");
  zv_define_function(sc, "two-values", g_two_values, 1, 0, true, "");
  zv_define_function(sc, "wind", g_wind, 1, 0, false, "");
  zv_define_function(sc, "wind-both", g_wind_both, 1, 0, false, "");
  zv_define_function(sc, "catch-all", g_catch_all, 1, 0, false, "");
  zv_define_function(sc, "load-values", g_load_values, 0, 0, false, "");
  zv_define_safe_function(sc, "x-and-w", g_x_and_w, 1, 0, false, "");
  zv_eval_c_string(sc, "(define (nothing) #f)");
  zv_eval_c_string(sc, "(define one-open (openlet (inlet 'car two-values 'abs two-values)))");
  static const char *const bodies[][2] = {
      {"(list (count-values (lambda () (values 1 2 3))) (count-values (lambda () 4)))", "(3 1)"},
      {"(list (pass-on (lambda () (values 1 2))) 3)", "(1 2 3)"},
      {"(list 0 (eval-on '(values 1 2)) 3)", "(0 1 2 3)"},
      {"(if (pass-on (lambda () (values #f 1))) 'y 'n)", "n"},
      {"(catch #t (lambda () (let ((a (pass-on (lambda () (values 1 2))))) a)) (lambda (type info) type))",
       "syntax-error"},
      {"(list (car one-open) (abs one-open) 3)", "(1 2 1 2 3)"},
      {"(list 0 (wind (lambda () (values 1 2))) (wind-both (lambda () (values 3 4))) 5)", "(0 1 2 3 4 5)"},
      {"(list 0 (catch-all (lambda () (values 1 2))) (load-values) 3)", "(0 1 2 1 2 3)"},
      {"(list 0 (map x-and-w '(1 2)) (for-each x-and-w '(3)) (x-and-w 4) 5)", "(0 (1 w 2 w) #<unspecified> 4 w 5)"},
      {"(let ((s 1)) (set! (setter 's) (lambda (n v) (x-and-w v))) (catch #t (lambda () (set! s 2)) (lambda (type info) type)))",
       "syntax-error"},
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
  check_host_entries(sc);
  zv_free(sc);
  if (failures == 0) printf("several values through C functions: ok\n");
  return failures != 0;
}
