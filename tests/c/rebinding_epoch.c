/* A global rebound through every C entry that stores into a global binding,
 * while a recursion that reads it runs (the recursion's test is a host C
 * function that rebinds it on its way down) and between two runs, before
 * and after the first open object, and a function defined again in a
 * shadow rootlet: the recursion sees the new value as the general path
 * does, in a body's first and later runs. Exits 0 when all hold. */
#include <stdlib.h>
#include <string.h>
#include "host_check.h"

enum route {
  DEFINE,
  DEFINE_VARIABLE,
  LET_SET,
  SYMBOL_SET_VALUE,
  SLOT_SET_VALUE,
  VARLET,
  MAKE_SLOT,
  EVAL_STRING,
  DEFINE_FUNCTION,
  SLOT_SET_REAL_VALUE,
  ROUTES
};
static const char *const route_names[ROUTES] = {
    "zv_define",      "zv_define_variable", "zv_let_set", "zv_symbol_set_value",   "zv_slot_set_value",
    "zv_varlet",      "zv_make_slot",       "zv_eval_c_string", "zv_define_function", "zv_slot_set_real_value"};

static int route_now;        /* how the host's test rebinds */
static char name_now[32];    /* the name it rebinds */
static zv_int new_value_loc; /* (lambda (x) (values 10 x)), protected */

/* (values 10 x), given by values itself */
static zv_pointer g_ten_and(zv_scheme *sc, zv_pointer args) {
  return zv_call(sc, zv_name_to_value(sc, "values"), zv_list(sc, 2, zv_make_integer(sc, 10), zv_car(args)));
}

static void rebind(zv_scheme *sc, int route) {
  zv_pointer sym = zv_make_symbol(sc, name_now), v = zv_gc_protected_at(sc, new_value_loc);
  char text[96];
  switch (route) {
  case DEFINE: zv_define(sc, zv_nil(sc), sym, v); break;
  case DEFINE_VARIABLE: zv_define_variable(sc, name_now, v); break;
  case LET_SET: zv_let_set(sc, zv_rootlet(sc), sym, v); break;
  case SYMBOL_SET_VALUE: zv_symbol_set_value(sc, sym, v); break;
  case SLOT_SET_VALUE: zv_slot_set_value(sc, zv_slot(sc, sym), v); break;
  case VARLET: zv_varlet(sc, zv_rootlet(sc), sym, v); break;
  case MAKE_SLOT: zv_make_slot(sc, zv_rootlet(sc), sym, v); break;
  case EVAL_STRING:
    snprintf(text, sizeof text, "(set! %s (lambda (x) (values 10 x)))", name_now);
    zv_eval_c_string(sc, text);
    break;
  case DEFINE_FUNCTION: zv_define_function(sc, name_now, g_ten_and, 1, 0, false, ""); break;
  default: zv_slot_set_real_value(sc, zv_slot(sc, sym), 1.5); break;
  }
}

/* (host-test n): rebinds the name at n = 2; true at n = 0 */
static zv_pointer g_host_test(zv_scheme *sc, zv_pointer args) {
  zv_int n = zv_integer(zv_car(args));
  if (n == 2 && route_now < ROUTES) rebind(sc, route_now);
  return zv_make_boolean(sc, n == 0);
}

static void check_route_text(zv_scheme *sc, const char *code, const char *want, const char *route, const char *when) {
  char *got = zv_object_to_c_string(sc, zv_eval_c_string(sc, code));
  if (strcmp(got, want) != 0) {
    fprintf(stderr, "%s, %s: %s: got %s, want %s\n", route, when, code, got, want);
    failures++;
  }
  free(got);
}

static int case_count = 0;

/* One route, during a run and between runs: a fresh name for each, bound
 * to abs when the recursion's body is defined. */
static void check_route(zv_scheme *sc, int route, const char *when) {
  char text[512];
  /* during the run: the list of (g n) as n goes down, g rebound at n = 2 */
  snprintf(name_now, sizeof name_now, "g%d", case_count++);
  snprintf(text, sizeof text,
           "(begin (define %s abs) (define (%s-f n) (if (host-test n) () (list (%s n) (%s-f (- n 1))))) "
           "(define (%s-run) (set! %s abs) (catch #t (lambda () (%s-f 3)) (lambda (type info) type))))",
           name_now, name_now, name_now, name_now, name_now, name_now, name_now);
  zv_eval_c_string(sc, text);
  route_now = route;
  const char *want = (route == SLOT_SET_REAL_VALUE) ? "(syntax-error syntax-error)"
                                                    : "((3 (10 2 (10 1 ()))) (3 (10 2 (10 1 ()))))";
  snprintf(text, sizeof text, "(list (%s-run) (%s-run))", name_now, name_now);
  check_route_text(sc, text, want, route_names[route], when);
  /* between runs, outside any evaluation: a body run once with g as abs */
  route_now = ROUTES; /* the test rebinds nothing */
  snprintf(name_now, sizeof name_now, "g%d", case_count++);
  snprintf(text, sizeof text,
           "(begin (define %s abs) (define (%s-f n) (if (host-test n) () (list (%s n) (%s-f (- n 1))))) "
           "(%s-f 3))",
           name_now, name_now, name_now, name_now, name_now);
  check_route_text(sc, text, "(3 (2 (1 ())))", route_names[route], when);
  rebind(sc, route);
  want = (route == SLOT_SET_REAL_VALUE) ? "syntax-error" : "(10 3 (10 2 (10 1 ())))";
  snprintf(text, sizeof text, "(catch #t (lambda () (%s-f 3)) (lambda (type info) type))", name_now);
  check_route_text(sc, text, want, route_names[route], when);
}

int main(void) {
  zv_scheme *sc = zv_init();
  if (!sc) return 1;
  zv_define_safe_function(sc, "host-test", g_host_test, 1, 0, false, "");
  new_value_loc = zv_gc_protect(sc, zv_eval_c_string(sc, "(lambda (x) (values 10 x))"));
  for (int r = 0; r < ROUTES; r++) check_route(sc, r, "before any open object");
  zv_eval_c_string(sc, "(openlet (inlet))");
  for (int r = 0; r < ROUTES; r++) check_route(sc, r, "after an open object");
  /* a function defined again in the let that holds the global bindings (a
   * shadow rootlet), from inside it */
  zv_pointer shadow = zv_eval_c_string(sc, "(inlet)");
  zv_gc_protect(sc, shadow);
  zv_set_shadow_rootlet(sc, shadow);
  zv_define(sc, zv_nil(sc), zv_make_symbol(sc, "shadowed"), zv_name_to_value(sc, "abs"));
  zv_define(sc, zv_nil(sc), zv_make_symbol(sc, "shadow"), shadow);
  check_route_text(sc,
             "(begin (define (shadowed-f n) (if (= n 0) () (list (shadowed n) (shadowed-f (- n 1))))) "
             "(shadowed-f 2))",
             "(2 (1 ()))", "define", "in a shadow rootlet");
  zv_eval_c_string(sc, "(with-let shadow (define (shadowed x) (values 10 x)))");
  check_route_text(sc, "(shadowed-f 2)", "(10 2 (10 1 ()))", "define", "in a shadow rootlet");
  zv_free(sc);
  if (failures == 0) printf("rebinding through C entries: ok\n");
  return failures != 0;
}
