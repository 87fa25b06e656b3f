/* Compiling calls of a host's typed implementations (a C object's data, any
 * object, an integer beside a double) from a C host. Each compiled value
 * must be the general path's, and each run must call the host as often as
 * the general path does: a chain that bails never calls it first, a call
 * that is not the chain's root is not compiled, a C object's data is read
 * from the variable's value at each run and only when it is a C object of
 * the type the compile saw. Exits 0 when all hold. */
#include <math.h>
#include "host_check.h"

/* ---- the host's type and functions ----
 * A gen holds a number; every call of a function on it, typed or generic,
 * counts in calls (the host's state that must change once per run). */

typedef struct {
  double value;
} gen;

static zv_int gen_tag, other_tag;
static long calls = 0;

static double gen_value(void *p) {
  calls++;
  return ((gen *)p)->value;
}

static zv_pointer g_is_gen(zv_scheme *sc, zv_pointer args) {
  zv_pointer p = zv_car(args);
  return zv_make_boolean(sc, zv_is_c_object(p) && zv_c_object_type(p) == gen_tag);
}
/* answers #t for anything: the compiler must check the value itself */
static zv_pointer g_anything(zv_scheme *sc, zv_pointer args) {
  (void)args;
  return zv_t(sc);
}

static zv_pointer real_arg(zv_scheme *sc, zv_pointer args, int k) {
  (void)sc;
  while (k-- > 0) args = zv_cdr(args);
  return zv_car(args);
}
static double gen_arg(zv_pointer args) {
  zv_pointer p = zv_car(args);
  return zv_is_c_object(p) ? gen_value(zv_c_object_value(p)) : -1000.0;
}

/* (gen-val g) */
static double d_v_gen_val(void *p) { return gen_value(p); }
static zv_pointer g_gen_val(zv_scheme *sc, zv_pointer args) { return zv_make_real(sc, gen_arg(args)); }
/* (gen-add g x) = value + x */
static double d_vd_gen_add(void *p, double x) { return gen_value(p) + x; }
static zv_pointer g_gen_add(zv_scheme *sc, zv_pointer args) {
  double v = gen_arg(args);
  return zv_make_real(sc, v + zv_number_to_real(sc, real_arg(sc, args, 1)));
}
/* (gen-mad g x y) = value + x * y */
static double d_vdd_gen_mad(void *p, double x, double y) { return gen_value(p) + x * y; }
static zv_pointer g_gen_mad(zv_scheme *sc, zv_pointer args) {
  double v = gen_arg(args);
  return zv_make_real(sc, v + zv_number_to_real(sc, real_arg(sc, args, 1)) * zv_number_to_real(sc, real_arg(sc, args, 2)));
}
/* (gen-at g i x) = value * i + x */
static double d_vid_gen_at(void *p, zv_int i, double x) { return gen_value(p) * (double)i + x; }
static zv_pointer g_gen_at(zv_scheme *sc, zv_pointer args) {
  double v = gen_arg(args);
  return zv_make_real(sc, v * (double)zv_integer(real_arg(sc, args, 1)) + zv_number_to_real(sc, real_arg(sc, args, 2)));
}
/* (scale i x) = i * x */
static double d_id_scale(zv_int i, double x) {
  calls++;
  return (double)i * x;
}
static zv_pointer g_scale(zv_scheme *sc, zv_pointer args) {
  calls++;
  return zv_make_real(sc, zv_number_to_real(sc, zv_car(args)) * zv_number_to_real(sc, real_arg(sc, args, 1)));
}
/* (pair-or x p) = x + 1 when p is a pair, else x; (count-pair i p) likewise */
static double d_pd_pair_or(zv_pointer p, double x) {
  calls++;
  return zv_is_pair(p) ? x + 1.0 : x;
}
static zv_pointer g_pair_or(zv_scheme *sc, zv_pointer args) {
  calls++;
  return zv_make_real(sc, zv_is_pair(zv_car(args)) ? zv_real(real_arg(sc, args, 1)) + 1.0 : zv_real(real_arg(sc, args, 1)));
}
static double d_ip_count_pair(zv_int i, zv_pointer p) {
  calls++;
  return (double)i + (zv_is_pair(p) ? 1.0 : 0.0);
}
static zv_pointer g_count_pair(zv_scheme *sc, zv_pointer args) {
  calls++;
  return zv_make_real(sc, (double)zv_integer(zv_car(args)) + (zv_is_pair(real_arg(sc, args, 1)) ? 1.0 : 0.0));
}
/* (nth-weight p i) = i + 0.5, or i + 1.5 when p is a pair */
static double d_7pi_nth_weight(zv_scheme *sc, zv_pointer p, zv_int i) {
  (void)sc;
  calls++;
  return (double)i + (zv_is_pair(p) ? 1.5 : 0.5);
}
static zv_pointer g_nth_weight(zv_scheme *sc, zv_pointer args) {
  calls++;
  return zv_make_real(sc, (double)zv_integer(real_arg(sc, args, 1)) + (zv_is_pair(zv_car(args)) ? 1.5 : 0.5));
}
/* (tick) counts up; (pair-weight p) */
static double d_tick(void) { return (double)++calls; }
static zv_pointer g_tick(zv_scheme *sc, zv_pointer args) {
  (void)args;
  return zv_make_real(sc, (double)++calls);
}
static double d_p_weight(zv_pointer p) {
  calls++;
  return zv_is_pair(p) ? 1.5 : 0.5;
}
static zv_pointer g_weight(zv_scheme *sc, zv_pointer args) {
  calls++;
  return zv_make_real(sc, zv_is_pair(zv_car(args)) ? 1.5 : 0.5);
}
#if ZV_OPTIMIZER
/* (nested-val g): gen-val that tries a compile of its own while it runs */
static zv_scheme *the_sc;
static zv_pointer nested_holder;
static int nested_compiled = -1;
static double d_v_nested(void *p) {
  nested_compiled = zv_optimize(the_sc, nested_holder) != NULL;
  return gen_value(p);
}
#endif
/* (any-val g): its signature names anything? */
static zv_pointer g_any_val(zv_scheme *sc, zv_pointer args) { return zv_make_real(sc, gen_arg(args)); }

static zv_pointer define(zv_scheme *sc, const char *name, zv_function f, int req, zv_pointer sig) {
  zv_define_typed_function(sc, name, f, req, 0, false, "host test function", sig);
  return zv_eval_c_string(sc, name);
}

#if ZV_OPTIMIZER
static double as_double(zv_pointer p) { return zv_is_real(p) ? zv_real(p) : -9999.0; }

/* The expression compiles (want_chain 1), does not (0) or either (2), and
 * a compiled run gives the general path's value with as many host calls. */
static void agrees(zv_scheme *sc, const char *text, int want_chain) {
  zv_pointer h = holder(sc, text);
  zv_pfunc f = zv_optimize(sc, h);
  if (want_chain != 2 && (f != NULL) != (want_chain != 0)) {
    fprintf(stderr, "%s: compiled %d, wanted %d\n", text, f != NULL, want_chain);
    failures++;
  }
  if (!f) return;
  long before = calls;
  double compiled = as_double(f(sc));
  long compiled_calls = calls - before;
  before = calls;
  double general = as_double(zv_eval(sc, zv_car(h), zv_rootlet(sc)));
  long general_calls = calls - before;
  if (!(compiled == general || (isnan(compiled) && isnan(general))) || compiled_calls != general_calls) {
    fprintf(stderr, "%s: compiled %g with %ld calls, general %g with %ld calls\n", text, compiled, compiled_calls,
            general, general_calls);
    failures++;
  }
}

static void set(zv_scheme *sc, const char *name, zv_pointer value) {
  zv_symbol_set_value(sc, zv_make_symbol(sc, name), value);
}
#endif

int main(void) {
  zv_scheme *sc = zv_init();
  if (!sc) return 1;
  zv_set_curlet(sc, zv_rootlet(sc));
  gen_tag = zv_make_c_type(sc, "gen");
  other_tag = zv_make_c_type(sc, "other");
  static gen g1 = {2.5}, g2 = {-4.0}, o1 = {100.0};
  zv_define_typed_function(sc, "gen?", g_is_gen, 1, 0, false, "gen?", NULL);
  zv_define_typed_function(sc, "anything?", g_anything, 1, 0, false, "anything?", NULL);
  zv_pointer real_sym = zv_make_symbol(sc, "real?"), gen_sym = zv_make_symbol(sc, "gen?");
  zv_pointer any = zv_t(sc), integer_sym = zv_make_symbol(sc, "integer?");

  zv_set_d_v_function(sc, define(sc, "gen-val", g_gen_val, 1, zv_make_signature(sc, 2, real_sym, gen_sym)), d_v_gen_val);
  zv_set_d_vd_function(sc, define(sc, "gen-add", g_gen_add, 2, zv_make_signature(sc, 3, real_sym, gen_sym, real_sym)),
                       d_vd_gen_add);
  zv_set_d_vdd_function(sc, define(sc, "gen-mad", g_gen_mad, 3, zv_make_signature(sc, 4, real_sym, gen_sym, real_sym, real_sym)),
                        d_vdd_gen_mad);
  zv_set_d_vid_function(sc, define(sc, "gen-at", g_gen_at, 3, zv_make_signature(sc, 4, real_sym, gen_sym, integer_sym, real_sym)),
                        d_vid_gen_at);
  zv_set_d_id_function(sc, define(sc, "scale", g_scale, 2, zv_make_signature(sc, 3, real_sym, integer_sym, real_sym)), d_id_scale);
  zv_set_d_pd_function(sc, define(sc, "pair-or", g_pair_or, 2, zv_make_signature(sc, 3, real_sym, any, real_sym)), d_pd_pair_or);
  zv_set_d_ip_function(sc, define(sc, "count-pair", g_count_pair, 2, zv_make_signature(sc, 3, real_sym, integer_sym, any)),
                       d_ip_count_pair);
  zv_set_d_7pi_function(sc, define(sc, "nth-weight", g_nth_weight, 2, zv_make_signature(sc, 3, real_sym, any, integer_sym)),
                        d_7pi_nth_weight);
  zv_set_d_function(sc, define(sc, "tick", g_tick, 0, zv_make_signature(sc, 1, real_sym)), d_tick);
  zv_set_d_p_function(sc, define(sc, "pair-weight", g_weight, 1, zv_make_signature(sc, 2, real_sym, any)), d_p_weight);
  zv_set_d_v_function(sc, define(sc, "any-val", g_any_val, 1, zv_make_signature(sc, 2, real_sym, zv_make_symbol(sc, "anything?"))),
                      d_v_gen_val);

  zv_define_variable(sc, "g", zv_make_c_object(sc, gen_tag, &g1));
  zv_define_variable(sc, "g2", zv_make_c_object(sc, gen_tag, &g2));
  zv_define_variable(sc, "x", zv_make_real(sc, 1.25));
  zv_define_variable(sc, "y", zv_make_real(sc, -0.5));
  zv_define_variable(sc, "n", zv_make_integer(sc, 3));
  zv_define_variable(sc, "k", zv_make_integer(sc, 1));
  zv_define_variable(sc, "l", zv_eval_c_string(sc, "(list 1 2)"));
  zv_define_variable(sc, "h", zv_make_real(sc, 1.5));
  zv_define_variable(sc, "other", zv_make_c_object(sc, other_tag, &o1));

#if ZV_OPTIMIZER
  static gen g3 = {8.0};
  /* every shape, against the general path */
  static const char *const shapes[] = {
      "'(gen-val g)", "'(gen-add g x)", "'(gen-add g 1/2)", "'(gen-add g n)", "'(gen-add g (+ x 1.0))",
      "'(gen-add g (gen-val g2))", "'(gen-add g (gen-add g2 x))", "'(gen-add g (* 2.0 x))",
      "'(gen-add g (+ x (abs y)))", "'(gen-add g (* x (abs y)))", "'(gen-add g (- x (abs y)))",
      "'(gen-add g (gen-add g2 (abs y)))", "'(gen-mad g x (abs y))", "'(gen-at g n (* x y))",
      "'(scale n 2.5)", "'(scale n 2)", "'(scale n x)", "'(scale 3 x)", "'(scale (+ n 1) x)",
      "'(scale n (gen-add g x))", "'(scale n (gen-val g))", "'(pair-or l x)", "'(pair-or n (+ x y))",
      "'(count-pair n l)", "'(count-pair n x)", "'(pair-weight l)", "'(pair-weight (cdr l))",
      "'(any-val g)", "'(+ (gen-val g) (gen-val g2) (gen-val g))", "'(* (gen-val g) x (abs y))",
      "'(- (gen-val g2) y (* x 2.0))", "'(gen-at g n (* (gen-val g) (gen-add g2 (+ x (* (gen-val g2) (gen-add g x))))))",
      /* host calls opened into a two-operand root */
      "'(+ 1.0 (gen-val g))", "'(- 1.5 (gen-add g x))", "'(* (gen-val g) (gen-val g2))",
      "'(- (gen-val g) (gen-add g2 x))", "'(* (gen-val g) (abs y))",
      "'(* (gen-val g) (gen-add g2 (gen-val g)))", "'(- (gen-val g2) (gen-add g (gen-val g2)))",
      /* a host's d_7pi function of an object child */
      "'(nth-weight (cdr l) n)", "'(nth-weight (list x) (+ n 1))",
  };
  for (size_t i = 0; i < sizeof(shapes) / sizeof(shapes[0]); i++) agrees(sc, shapes[i], 1);
  zv_pfunc t = zv_optimize(sc, holder(sc, "'(tick)"));
  CHECK(t != NULL);
  if (t) {
    long before = calls;
    CHECK(as_double(t(sc)) == (double)calls && calls - before == 1);
  }

  /* refused: a host call that is not the root (a bail after it would run
   * it again), a C-object argument the predicate or the type check rejects,
   * a constant where a variable must be */
  static const char *const refused[] = {
      "'(* (gen-add g x) (gen-add g2 x))", "'(gen-add g (+ 1.0 (gen-val g2)))",
      "'(* (abs y) (gen-add g2 (gen-val g)))", "'(* (gen-val g) (gen-add g2 (abs (gen-val g))))",
      "'(gen-at g n (* (gen-val g) (gen-add g2 x)))",
      "'(scale n (+ x (gen-val g)))",
      "'(+ (gen-val g) (gen-add g2 x) y)", "'(+ x (gen-val g) y)", "'(gen-add g (tick))", "'(scale n (tick))",
      "'(gen-at g n (* (gen-val g) (gen-add g2 (+ x (* (gen-val g2) (gen-add g y))))))",
  };
  for (size_t i = 0; i < sizeof(refused) / sizeof(refused[0]); i++) agrees(sc, refused[i], 0);
  /* no typed call for these, but the root may call the generic entry */
  agrees(sc, "'(gen-at g 3 x)", 2);
  agrees(sc, "'(gen-add \"s\" x)", 2);
  /* not a gen: no data call, though the function's generic entry may be compiled */
  agrees(sc, "'(gen-val x)", 2);
  agrees(sc, "'(any-val h)", 2);

  /* a variable that changes kind, an object rebound or collected: the data
   * is read from the variable's value at each run, and a run that cannot
   * compute natively leaves everything to the general path */
  zv_pointer h1 = holder(sc, "'(gen-add g x)");
  zv_pfunc f = zv_optimize(sc, h1);
  CHECK(f != NULL);
  if (f) {
    CHECK(as_double(f(sc)) == 3.75);
    set(sc, "g", zv_make_c_object(sc, gen_tag, &g3));
    zv_eval_c_string(sc, "(gc)");
    CHECK(as_double(f(sc)) == 9.25);
    set(sc, "x", zv_make_integer(sc, 2));
    long before = calls;
    CHECK(as_double(f(sc)) == 10.0 && calls - before == 1);
    set(sc, "g", zv_make_real(sc, 0.5)); /* no C object: the generic function's own answer */
    before = calls;
    CHECK(as_double(f(sc)) == -998.0 && calls - before == 0);
    set(sc, "g", zv_make_c_object(sc, other_tag, &o1)); /* another type */
    CHECK(as_double(f(sc)) == 102.0);
    set(sc, "g", zv_make_c_object(sc, gen_tag, &g1));
    set(sc, "x", zv_make_real(sc, 1.25));
  }
  /* a predicate that answers #t for anything: the value is still checked */
  zv_pointer h2 = holder(sc, "'(any-val other)");
  f = zv_optimize(sc, h2);
  CHECK(f != NULL);
  if (f) {
    CHECK(as_double(f(sc)) == 100.0);
    set(sc, "other", zv_make_real(sc, 7.0));
    long before = calls;
    CHECK(as_double(f(sc)) == -1000.0 && calls - before == 0);
  }
  /* the folded host calls: an operand that changes kind leaves the whole
   * call to the general path, and no host function runs twice */
  {
    static const char *const folded[] = {
        "'(+ (gen-val g) (gen-val g2) (gen-val g))", "'(* (gen-val g2) x (abs y))",
        "'(gen-at g n (* (gen-val g) (gen-add g2 (+ x (* (gen-val g2) (gen-add g x))))))",
        "'(* (gen-val g) (gen-add g2 (gen-val g)))", "'(- (gen-val g2) (gen-add g (gen-val g2)))",
    };
    static const char *const changes[][2] = {{"g2", "0.5"}, {"x", "2"}, {"n", "1.5"}, {"y", "1/2"}};
    for (size_t i = 0; i < sizeof(folded) / sizeof(folded[0]); i++)
      for (size_t c = 0; c < sizeof(changes) / sizeof(changes[0]); c++) {
        zv_pointer hf = holder(sc, folded[i]);
        zv_pfunc ff = zv_optimize(sc, hf);
        CHECK(ff != NULL);
        if (!ff) continue;
        zv_pointer old = zv_eval_c_string(sc, changes[c][0]);
        set(sc, changes[c][0], zv_eval_c_string(sc, changes[c][1]));
        long before = calls;
        double compiled = as_double(ff(sc));
        long compiled_calls = calls - before;
        before = calls;
        double general = as_double(zv_eval(sc, zv_car(hf), zv_rootlet(sc)));
        if (!(compiled == general || (isnan(compiled) && isnan(general))) || compiled_calls != calls - before) {
          fprintf(stderr, "%s with %s = %s: compiled %g with %ld calls, general %g with %ld calls\n", folded[i],
                  changes[c][0], changes[c][1], compiled, compiled_calls, general, calls - before);
          failures++;
        }
        set(sc, changes[c][0], old);
      }
  }
  /* an integer operand that overflows leaves the call to the general path, once */
  set(sc, "n", zv_make_integer(sc, 9223372036854775807LL));
  agrees(sc, "'(scale (+ n 1) x)", 1);
  set(sc, "n", zv_make_integer(sc, 3));
  /* a compile started while a chain runs is refused, and leaves the chain whole */
  the_sc = sc;
  nested_holder = holder(sc, "'(+ n 1)");
  zv_set_d_v_function(sc, define(sc, "nested-val", g_gen_val, 1, zv_make_signature(sc, 2, real_sym, gen_sym)), d_v_nested);
  zv_pfunc nf = zv_optimize(sc, holder(sc, "'(nested-val g)"));
  CHECK(nf != NULL);
  if (nf) {
    CHECK(as_double(nf(sc)) == 2.5 && nested_compiled == 0);
    CHECK(as_double(nf(sc)) == 2.5 && nested_compiled == 0);
    CHECK(zv_optimize(sc, nested_holder) != NULL);
  }
  /* a Scheme predicate is not applied while compiling */
  zv_eval_c_string(sc, "(define (scheme-gen? x) (gen? x))");
  zv_set_d_vd_function(sc, define(sc, "gen-add2", g_gen_add, 2, zv_make_signature(sc, 3, real_sym, zv_make_symbol(sc, "scheme-gen?"), real_sym)),
                       d_vd_gen_add);
  agrees(sc, "'(gen-add2 g x)", 2);
#else
  CHECK(zv_optimize(sc, holder(sc, "'(gen-val g)")) == NULL);
#endif
  zv_free(sc);
  if (failures) return 1;
  printf("host typed implementations: ok\n");
  return 0;
}
