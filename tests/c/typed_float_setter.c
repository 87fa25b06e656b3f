/* A host's typed float-vector setter: my-fset! has a generic entry and a
 * d_7pid entry, each counting its calls. A compiled store calls the typed
 * entry (in loops, and through zv_optimize) with what the general path
 * gives the generic one, and every store is made exactly once: a chain that
 * bails (a value that is no longer a float, a read out of range) leaves the
 * store to the general path without making it first. The stored elements
 * and values are the general path's. Exits 0 when all hold. */
#include <math.h>
#include <string.h>
#include "host_check.h"

static long typed_calls = 0, generic_calls = 0, data_calls = 0;

/* (my-fset! v i x): v[i] := x; the value is x as a double */
static zv_pointer g_fset(zv_scheme *sc, zv_pointer args) {
  zv_pointer v = zv_car(args), i = zv_cadr(args), x = zv_caddr(args);
  generic_calls++;
  if (!zv_is_float_vector(v)) return zv_wrong_type_arg_error(sc, "my-fset!", 1, v, "a float-vector");
  if (!zv_is_integer(i)) return zv_wrong_type_arg_error(sc, "my-fset!", 2, i, "an integer");
  if (!zv_is_real(x)) return zv_wrong_type_arg_error(sc, "my-fset!", 3, x, "a real");
  if (zv_integer(i) < 0 || zv_integer(i) >= zv_vector_length(v))
    return zv_out_of_range_error(sc, "my-fset!", 2, i, "it is not a valid index");
  zv_double d = zv_number_to_real(sc, x);
  zv_float_vector_elements(v)[zv_integer(i)] = d;
  return zv_make_real(sc, d);
}
static zv_double d_fset(zv_scheme *sc, zv_pointer v, zv_int i, zv_double x) {
  typed_calls++;
  if (!zv_is_float_vector(v)) {
    zv_wrong_type_arg_error(sc, "my-fset!", 1, v, "a float-vector");
    return 0.0;
  }
  if (i < 0 || i >= zv_vector_length(v)) {
    zv_out_of_range_error(sc, "my-fset!", 2, zv_make_integer(sc, i), "it is not a valid index");
    return 0.0;
  }
  zv_float_vector_elements(v)[i] = x;
  return x;
}
/* the same store, but its generic entry's value is the vector, and its
 * signature does not say the value is a real */
static zv_pointer g_fset_vector(zv_scheme *sc, zv_pointer args) {
  g_fset(sc, args);
  return zv_car(args);
}

/* (cell-val c): the number a C object holds */
typedef struct {
  double value;
} cell_t;
static zv_int cell_tag;
static zv_double d_cell_val(void *p) {
  data_calls++;
  return ((cell_t *)p)->value;
}
static zv_pointer g_cell_val(zv_scheme *sc, zv_pointer args) {
  data_calls++;
  zv_pointer p = zv_car(args);
  return zv_make_real(sc, zv_is_c_object(p) ? ((cell_t *)zv_c_object_value(p))->value : -1.0);
}
static zv_pointer g_is_cell(zv_scheme *sc, zv_pointer args) {
  zv_pointer p = zv_car(args);
  return zv_make_boolean(sc, zv_is_c_object(p) && zv_c_object_type(p) == cell_tag);
}

static long stores(void) { return typed_calls + generic_calls; }

/* the floats of the vector bound to name */
static zv_double *floats(zv_scheme *sc, const char *name) {
  return zv_float_vector_elements(zv_name_to_value(sc, name));
}

/* runs text (a loop that stores into fv) after resetting fv to 100
 * elements of 1.0: wants the stores made, typed_min to typed_max of them
 * typed calls, and fv[k] = want(k) */
static void loop_case(zv_scheme *sc, const char *text, long want_stores, long typed_min, long typed_max,
                      zv_double (*want)(int)) {
  zv_eval_c_string(sc, "(set! fv (make-float-vector 100 1.0))");
  long t0 = typed_calls, g0 = generic_calls;
  zv_eval_c_string(sc, text);
  long typed = typed_calls - t0, generic = generic_calls - g0;
  if (typed + generic != want_stores || typed < typed_min || typed > typed_max) {
    fprintf(stderr, "%s: %ld typed and %ld generic calls, wanted %ld stores (%ld to %ld typed)\n", text, typed,
            generic, want_stores, typed_min, typed_max);
    failures++;
  }
  zv_double *f = floats(sc, "fv");
  for (int k = 0; k < 100; k++)
    if (f[k] != want(k)) {
      fprintf(stderr, "%s: element %d is %g, wanted %g\n", text, k, f[k], want(k));
      failures++;
      break;
    }
}

static zv_double twice(int k) { (void)k; return 2.5; }
static zv_double five(int k) { (void)k; return 5.0; }
static zv_double halves(int k) { return ldexp(1.0, -k); }
static zv_double switched(int k) { return k < 50 ? 1.25 : 3.0; }
static zv_double from_w(int k) { return k < 60 ? 0.5 * (double)k : 1.0; }
static zv_double copied(int k) { return k < 60 ? (double)k : 1.0; }
static zv_double up_to_50(int k) { return k < 50 ? 1.25 : 1.0; }
static zv_double held(int k) { (void)k; return 7.5; }
static zv_double doubled(int k) { return k < 4 ? 8.0 : 16.0; }

#if ZV_OPTIMIZER
/* (run-compiled): runs the chain that zv_optimize made last */
static zv_pfunc compiled_chain;
static zv_pointer g_run_compiled(zv_scheme *sc, zv_pointer args) {
  (void)args;
  return compiled_chain(sc);
}

/* The printed value of text, or (error type), the calls made and fv after
 * it, fv having been reset first (to a fresh fv_value when given). */
typedef struct {
  char value[128], vector[128];
  long stores, typed, data;
} outcome;
static outcome run(zv_scheme *sc, const char *text, const char *fv_value) {
  char code[512];
  snprintf(code, sizeof code, "(set! fv %s)", fv_value ? fv_value : "(float-vector 1.0 2.0 3.0 4.0)");
  zv_eval_c_string(sc, code);
  long s0 = stores(), t0 = typed_calls, d0 = data_calls;
  snprintf(code, sizeof code, "(object->string (catch #t (lambda () %s) (lambda (type info) (list 'error type))))", text);
  zv_pointer r = zv_eval_c_string(sc, code);
  outcome o;
  o.stores = stores() - s0;
  o.typed = typed_calls - t0;
  o.data = data_calls - d0;
  snprintf(o.value, sizeof o.value, "%s", zv_string(r));
  snprintf(o.vector, sizeof o.vector, "%s", zv_string(zv_eval_c_string(sc, "(object->string fv)")));
  return o;
}

/* expr compiles (want_chain 1), does not (0) or either (2). Then, with var set to value
 * (when var is given), a run of the chain gives the general path's value or
 * error, leaves fv as it does and makes as many calls; with nothing
 * changed, the chain's stores are typed calls when typed is 1, else none. */
static void agrees(zv_scheme *sc, const char *expr, int want_chain, int typed, const char *var, const char *value) {
  char quoted[256];
  snprintf(quoted, sizeof quoted, "'%s", expr);
  zv_eval_c_string(sc, "(set! fv (float-vector 1.0 2.0 3.0 4.0))");
  zv_pointer h = holder(sc, quoted);
  zv_pfunc f = zv_optimize(sc, h);
  if (want_chain != 2 && (f != NULL) != (want_chain != 0)) {
    fprintf(stderr, "%s: compiled %d, wanted %d\n", expr, f != NULL, want_chain);
    failures++;
  }
  if (!f) return;
  compiled_chain = f;
  zv_pointer sym = var ? zv_make_symbol(sc, var) : NULL;
  zv_int loc = var ? zv_gc_protect(sc, zv_symbol_value(sc, sym)) : 0;
  int is_fv = var && strcmp(var, "fv") == 0;
  if (var && !is_fv) zv_symbol_set_value(sc, sym, zv_eval_c_string(sc, value));
  outcome c = run(sc, "(run-compiled)", is_fv ? value : NULL);
  outcome g = run(sc, expr, is_fv ? value : NULL);
  if (var) {
    zv_symbol_set_value(sc, sym, zv_gc_protected_at(sc, loc));
    zv_gc_unprotect_at(sc, loc);
  }
  if (strcmp(c.value, g.value) != 0 || strcmp(c.vector, g.vector) != 0 || c.stores != g.stores || c.data != g.data ||
      (!var && c.typed != (typed ? c.stores : 0))) {
    fprintf(stderr, "%s with %s = %s: compiled %s, %s, %ld stores (%ld typed), %ld reads; general %s, %s, %ld stores, %ld reads\n",
            expr, var ? var : "nothing", var ? value : "", c.value, c.vector, c.stores, c.typed, c.data, g.value, g.vector,
            g.stores, g.data);
    failures++;
  }
}
#endif

int main(void) {
  zv_scheme *sc = zv_init();
  if (!sc) return 1;
  zv_set_curlet(sc, zv_rootlet(sc));
  zv_pointer float_sym = zv_make_symbol(sc, "float?"), real_sym = zv_make_symbol(sc, "real?");
  zv_pointer fv_sym = zv_make_symbol(sc, "float-vector?"), int_sym = zv_make_symbol(sc, "integer?");
  zv_define_typed_function(sc, "my-fset!", g_fset, 3, 0, false, "(my-fset! v i x) stores x at i",
                           zv_make_signature(sc, 4, float_sym, fv_sym, int_sym, float_sym));
  zv_set_d_7pid_function(sc, zv_name_to_value(sc, "my-fset!"), d_fset);
  zv_define_typed_function(sc, "my-fset-vector!", g_fset_vector, 3, 0, false, "(my-fset-vector! v i x) stores x at i",
                           zv_make_signature(sc, 4, zv_t(sc), fv_sym, int_sym, float_sym));
  zv_set_d_7pid_function(sc, zv_name_to_value(sc, "my-fset-vector!"), d_fset);
  cell_tag = zv_make_c_type(sc, "cell");
  zv_define_typed_function(sc, "cell?", g_is_cell, 1, 0, false, "cell?", NULL);
  zv_define_typed_function(sc, "cell-val", g_cell_val, 1, 0, false, "(cell-val c)",
                           zv_make_signature(sc, 2, real_sym, zv_make_symbol(sc, "cell?")));
  zv_set_d_v_function(sc, zv_name_to_value(sc, "cell-val"), d_cell_val);
  static cell_t c1 = {7.5};
  zv_define_variable(sc, "c", zv_make_c_object(sc, cell_tag, &c1));

  zv_eval_c_string(sc,
                   "(begin (define fv #f) (define w (make-float-vector 60 0.0))"
                   " (do ((k 0 (+ k 1))) ((= k 60)) (float-vector-set! w k (* 1.0 k)))"
                   " (define (fill fv x) (do ((i 0 (+ i 1))) ((= i 100) fv) (my-fset! fv i x)))"
                   " (define (fill-twice fv x) (do ((i 0 (+ i 1))) ((= i 100) fv) (my-fset! fv i (* x 2.0))))"
                   " (define (fill-halves fv x) (do ((i 1 (+ i 1))) ((= i 100) fv) (my-fset! fv i (* (float-vector-ref fv (- i 1)) x))))"
                   " (define (fill-from fv j x) (do ((i 0 (+ i 1))) ((= i 100) fv) (my-fset! fv i (* (float-vector-ref fv j) x))))"
                   " (define (fill-offset fv x) (do ((i 0 (+ i 1))) ((= i 100) fv) (my-fset! fv (+ i 0) x)))"
                   " (define (fill-cell fv) (do ((i 0 (+ i 1))) ((= i 100) fv) (my-fset! fv i (cell-val c))))"
                   " (define (copy-w fv) (do ((i 0 (+ i 1))) ((= i 60) fv) (my-fset! fv i (float-vector-ref w i))))"
                   " (define (fill-switch fv x) (do ((i 0 (+ i 1))) ((= i 100) fv) (if (= i 50) (set! x 3)) (my-fset! fv i x)))"
                   " (define (scale-w fv x) (catch 'out-of-range (lambda () (do ((i 0 (+ i 1))) ((= i 100) fv)"
                   "   (my-fset! fv i (* (float-vector-ref w i) x)))) (lambda args 'out)))"
                   " (define (fill-short fv x) (catch 'out-of-range (lambda () (do ((i 0 (+ i 1))) ((= i 100) fv)"
                   "   (my-fset! fv i x))) (lambda args 'out))))");

  /* three runs of each loop: each store once, by the typed entry once compiled */
  long typed_min = ZV_OPTIMIZER ? 1 : 0, typed_max = ZV_OPTIMIZER ? 300 : 0;
  loop_case(sc, "(begin (fill fv 2.5) (fill fv 2.5) (fill fv 2.5))", 300, 200 * typed_min, typed_max, twice);
  loop_case(sc, "(begin (fill-twice fv 2.5) (fill-twice fv 2.5) (fill-twice fv 2.5))", 300, 200 * typed_min, typed_max, five);
  loop_case(sc, "(begin (fill-halves fv 2.0) (fill-halves fv 0.5) (fill-halves fv 0.5))", 297, 198 * typed_min, typed_max,
            halves);
  loop_case(sc, "(begin (fill-from fv 3 2.0) (fill-from fv 3 2.0) (fill-from fv 3 2.0))", 300, 200 * typed_min, typed_max,
            doubled);
  loop_case(sc, "(begin (fill-offset fv 2.5) (fill-offset fv 2.5) (fill-offset fv 2.5))", 300, 200 * typed_min, typed_max,
            twice);
  loop_case(sc, "(begin (fill-cell fv) (fill-cell fv) (fill-cell fv))", 300, 200 * typed_min, typed_max, held);
  loop_case(sc, "(begin (copy-w fv) (copy-w fv) (copy-w fv))", 180, 120 * typed_min, typed_max, copied);
  /* bails mid-loop: x turns into an integer, a read goes past w's end, a
   * store past fv's end fails in the host's function */
  loop_case(sc, "(begin (fill-switch fv 1.25) (fill-switch fv 1.25) (fill-switch fv 1.25))", 300, 100 * typed_min,
            typed_max, switched);
  loop_case(sc, "(begin (scale-w fv 0.5) (scale-w fv 0.5) (scale-w fv 0.5))", 180, 120 * typed_min, typed_max, from_w);
  CHECK(zv_eval_c_string(sc, "(scale-w fv 0.5)") == zv_make_symbol(sc, "out"));
  {
    const char *text = "(let ((v (make-float-vector 50 1.0))) (list (fill-short v 1.25) (fill-short v 1.25) (fill-short v 1.25) v))";
    long s0 = stores();
    zv_pointer r = zv_eval_c_string(sc, text);
    CHECK(stores() - s0 == 3 * 51); /* 50 stores and the failing one */
    CHECK(zv_car(r) == zv_make_symbol(sc, "out") && zv_caddr(r) == zv_make_symbol(sc, "out"));
    zv_pointer v = zv_car(zv_cdddr(r));
    for (int k = 0; k < 50; k++) CHECK(zv_float_vector_elements(v)[k] == up_to_50(k));
  }

#if ZV_OPTIMIZER
  /* each shape through zv_optimize, against the general path */
  zv_define_variable(sc, "i", zv_make_integer(sc, 1));
  zv_define_variable(sc, "j", zv_make_integer(sc, 3));
  zv_define_variable(sc, "x", zv_make_real(sc, 2.5));
  zv_define_variable(sc, "n", zv_make_integer(sc, 2));
  zv_define_typed_function(sc, "run-compiled", g_run_compiled, 0, 0, false, "(run-compiled)", NULL);
  static const char *const shapes[] = {
      "(my-fset! fv i x)", "(my-fset! fv i (* x 2.0))", "(my-fset! fv (+ i 1) x)", "(my-fset! fv (+ i 1) (- x))",
      "(my-fset! fv i (* (float-vector-ref fv j) x))", "(my-fset! fv i (+ (float-vector-ref fv j) x))",
      "(my-fset! fv i (float-vector-ref fv j))", "(my-fset! fv i (cell-val c))", "(my-fset! fv i 1.5)",
      "(my-fset! fv i (* (float-vector-ref fv (- j 1)) x))",
      /* loops compiled whole, whose stores of a value at the counter would
       * otherwise run as bulk stores that bypass the host */
      "(do ((i 0 (+ i 1))) ((= i 4) fv) (my-fset! fv i (* x 2.0)))",
      "(do ((i 0 (+ i 1))) ((= i 4) fv) (my-fset! fv i (float-vector-ref w i)))",
  };
  /* a variable that turns out otherwise: the chain bails before the store,
   * or the host's function raises its error, once */
  static const char *const changes[][2] = {
      {"x", "2"}, {"i", "1.5"}, {"i", "4"}, {"i", "-1"}, {"j", "4"}, {"j", "-1"},
      {"fv", "(vector 1.0 2.0)"}, {"fv", "(float-vector 1.0)"}, {"c", "1.5"},
  };
  size_t n = sizeof(shapes) / sizeof(shapes[0]);
  for (size_t k = 0; k < n; k++) {
    agrees(sc, shapes[k], 1, 1, NULL, NULL);
    for (size_t b = 0; b < sizeof(changes) / sizeof(changes[0]); b++)
      agrees(sc, shapes[k], 1, 1, changes[b][0], changes[b][1]);
  }
  /* refused: the store is not the chain's root; a value the general path
   * gives exactly */
  agrees(sc, "(+ 1.0 (my-fset! fv i x))", 2, 0, NULL, NULL);
  agrees(sc, "(my-fset! fv i (my-fset! fv j x))", 2, 0, NULL, NULL);
  agrees(sc, "(my-fset! fv i n)", 2, 0, NULL, NULL);
  /* a setter whose signature does not say its value is a real, in an
   * object chain: its generic entry */
  agrees(sc, "(do ((i 0 (+ i 1))) ((= i 4) fv) (my-fset-vector! fv i x))", 1, 0, NULL, NULL);

  /* host calls opened into a product: with two NaNs, the first one's */
  {
    static cell_t n1, n2;
    zv_define_variable(sc, "n1", zv_make_c_object(sc, cell_tag, &n1));
    zv_define_variable(sc, "n2", zv_make_c_object(sc, cell_tag, &n2));
    zv_pointer y = zv_make_symbol(sc, "y");
    zv_define_variable(sc, "y", zv_make_real(sc, 1.0));
    static const char *const products[] = {"'(* (cell-val n1) (cell-val n2))", "'(* (cell-val n1) (+ y 0.0))"};
    for (size_t k = 0; k < sizeof(products) / sizeof(products[0]); k++)
      for (int sign = 0; sign < 2; sign++) {
        n1.value = sign ? -NAN : NAN;
        n2.value = sign ? NAN : -NAN;
        zv_symbol_set_value(sc, y, zv_make_real(sc, n2.value));
        zv_pfunc f = zv_optimize(sc, holder(sc, products[k]));
        CHECK(f != NULL);
        if (f) CHECK(zv_is_real(f(sc)) && !signbit(zv_real(f(sc))) == !signbit(n1.value));
      }
  }
#else
  CHECK(zv_optimize(sc, holder(sc, "'(my-fset! fv i x)")) == NULL);
#endif
  zv_free(sc);
  if (failures) return 1;
  printf("host typed float setter: ok\n");
  return 0;
}
