/* Calls with fx-computed arguments, variable-count and list-building calls,
 * and calls through typed implementations. A body `(list X)` is classified
 * by two runs of a probe function; the evaluator of X's holder is checked by
 * name, then replaced by the evaluator under test (with the caches its
 * selection writes), and the probe must give what it gave before. */
#include <gtest/gtest.h>

#include <string>

#include "core/cell.h"
#include "core/lets.h"
#include "core/scheme.h"
#include "core/stacks.h"
#include "data/lists.h"
#include "optimizer/annotation.h"
#include "eval/eval_internal.h"
#include "optimizer/typed_impls.h"
#include "fx_probe.h"
#include "init_fixture.h"
#include "optimizer/fx/fx_evaluators.h"
#include "zv.h"

namespace {

const bool nested_on = family_on(FAMILY_FX_NESTED_CALLS) && family_on(FAMILY_FX_SELECTION);

class FxArgs : public FxProbe {
protected:
  /* Defines (probe params) as (list text 1 2 3), runs it twice with args
   * and returns the holder of text: the pair whose car is the form. The
   * constants keep text an argument of its own (a call of one argument
   * folds a nested call into its own operation, and text's holder would
   * then hold no evaluator); run gives (value-of-text) or the error. */
  zv_pointer classify(const std::string &params, const std::string &text, const std::string &args) {
    define_probe(params, text);
    call_args = args;
    general = run();
    EXPECT_EQ(run(), general) << text;
    zv_pointer h = probe_holder();
    EXPECT_TRUE(has_flag(h, T_HAS_FX)) << text;
    return h;
  }
  std::string run() { return eval_written(("(error-of (lambda () (list (car (probe " + call_args + ")))))").c_str()); }
  std::string run(const std::string &args) {
    call_args = args;
    return run();
  }

  std::string call_args, general;
};

/* The typed implementation of kind k of the built-in named name. */
template <class T> T impl_of(zv_scheme *sc, const char *name, opt_func_t k) {
  return reinterpret_cast<T>(opt_func(lookup(sc, zv_make_symbol(sc, name)), k));
}

/* ---- the defaults of the call codes ---- */

/* Heads that no rule of the fx choice names (gcd and vector have no typed
 * implementation of these arities): each call code's default evaluator. An
 * argument (car (reverse x)) beside a variable or constant is a call that
 * does not fold into the outer call's operation. */
TEST_F(FxArgs, CallCodesGetTheirDefaultEvaluators) {
  if (!nested_on) GTEST_SKIP() << "the nested-call evaluators are off";
  const struct {
    const char *text, *fx, *want;
  } cases[] = {
      {"(gcd (+ (car x) n 1))", "fx_c_a", "(12)"},
      {"(gcd (abs (car x)) (cadr x))", "fx_c_aa", "(1)"},
      {"(gcd n (car (reverse x)))", "fx_c_sa", "(2)"},
      {"(gcd (car (reverse x)) n)", "fx_c_as", "(2)"},
      {"(gcd 6 (car (reverse x)))", "fx_c_ca", "(2)"},
      {"(gcd (car (reverse x)) 6)", "fx_c_ac", "(2)"},
      {"(gcd (car x) (cadr x) (car x))", "fx_c_aaa", "(1)"},
      {"(vector n n (car x))", "fx_c_ssa", "(#(10 10 1))"},
      {"(vector n (car x) n)", "fx_c_sas", "(#(10 1 10))"},
      {"(vector n (car x) (cadr x))", "fx_c_saa", "(#(10 1 2))"},
      {"(vector 1 n (car x))", "fx_c_csa", "(#(1 10 1))"},
      {"(vector n 1 (car x))", "fx_c_sca", "(#(10 1 1))"},
      {"(vector (car x) n n)", "fx_c_ass", "(#(1 10 10))"},
      {"(vector 1 (car x) 2)", "fx_c_cac", "(#(1 1 2))"},
      {"(vector (car x) (cadr x) (car x) (cadr x))", "fx_c_4a", "(#(1 2 1 2))"},
      {"(gcd (car x) (car x) (car x) (car x) (cadr x))", "fx_c_na", "(1)"},
      {"(gcd n n n n n)", "fx_c_ns", "(10)"},
  };
  for (const auto &c : cases) {
    zv_pointer h = classify("x n", c.text, "'(1 2) 10");
    EXPECT_EQ(general, c.want) << c.text;
    EXPECT_EQ(name_of(has_flag(h, T_HAS_FX) ? fx_proc(h) : nullptr), c.fx) << c.text;
  }
}

/* Built-ins that rules name: the evaluator the whole selection hands out. */
TEST_F(FxArgs, KnownBuiltinsGetTheirRulesEvaluators) {
  if (!nested_on) GTEST_SKIP() << "the nested-call evaluators are off";
  const struct {
    const char *text, *fx, *want;
  } cases[] = {
      {"(abs (+ (car x) n 1))", "fx_c_a_direct", "(12)"},
      {"(not (+ (car x) n 1))", "fx_not_a", "(#f)"},
      {"(+ (abs (car x)) (cadr x))", "fx_add_aa", "(3)"},
      {"(- (abs (car x)) (cadr x))", "fx_subtract_aa", "(-1)"},
      {"(cons (abs (car x)) (cadr x))", "fx_cons_aa", "((1 . 2))"},
      {"(+ n (car (reverse x)))", "fx_add_sa", "(12)"},
      {"(* n (car (reverse x)))", "fx_multiply_sa", "(20)"},
      {"(assoc n (car (reverse x)))", "fx_c_sa_direct",
       "(error wrong-type-arg \"assoc second argument, 2, is an integer but should be an association list\")"},
      {"(+ (car (reverse x)) n)", "fx_add_as", "(12)"},
      {"(assoc (car (reverse x)) n)", "fx_c_as_direct",
       "(error wrong-type-arg \"assoc second argument, 10, is an integer but should be an association list\")"},
      {"(cons 5 (car (reverse x)))", "fx_cons_ca", "((5 . 2))"},
      {"(cons (car (reverse x)) 5)", "fx_cons_ac", "((2 . 5))"},
      {"(eq? (car (reverse x)) 5)", "fx_is_eq_ac", "(#f)"},
      {"(list n n (car x))", "fx_c_ssa_direct", "((10 10 1))"},
      {"(list 1 'q 'r)", "fx_c_3g", "((1 q r))"},
      {"(list (car x) 1 'q \"s\")", "fx_c_4a", "((1 1 q \"s\"))"},
      {"(list n 'q 1 n)", "fx_c_4g", "((10 q 1 10))"},
      {"(vector (car x) (car x) (car x) (car x) (cadr x))", "fx_vector_all_a", "(#(1 1 1 1 2))"},
      {"(list n n n n n)", "fx_list_ns", "((10 10 10 10 10))"},
      {"(vector n n n n n)", "fx_vector_ns", "(#(10 10 10 10 10))"},
  };
  for (const auto &c : cases) {
    zv_pointer h = classify("x n", c.text, "'(1 2) 10");
    EXPECT_EQ(general, c.want) << c.text;
    EXPECT_EQ(name_of(has_flag(h, T_HAS_FX) ? fx_proc(h) : nullptr), c.fx) << c.text;
  }
}

/* Nested calls folded into one operation: the evaluator the selection hands
 * out for the folded form (a rule's own evaluator, or the shape's default
 * where the rule's is not available), with the general path's value. */
TEST_F(FxArgs, NestedShapesGetTheirRulesEvaluators) {
  if (!nested_on) GTEST_SKIP() << "the nested-call evaluators are off";
  const struct {
    const char *text, *fx, *want;
  } cases[] = {
      {"(pair? (car x))", "fx_is_pair_car_s", "(#f)"},
      {"(not (abs n))", "fx_not_opsq", "(#f)"},
      {"(abs (+ n n))", "fx_c_opssq_direct", "(20)"},
      {"(not (< n n))", "fx_not_opssq", "(#t)"},
      {"(not (< n 1))", "fx_not_opscq", "(#t)"},
      {"(cons n (car x))", "fx_c_s_car_s", "((10 . 1))"},
      {"(cons 1 (car x))", "fx_c_c_opsq_direct", "((1 . 1))"},
      {"(+ n (* n n))", "fx_c_s_sqr", "(110)"},
      {"(* 2.5 (* n n))", "fx_c_c_sqr", "(250.0)"},
      {"(* 2 (* n n))", "fx_c_c_sqr", "(200)"},
      {"(= n (+ n 1))", "fx_num_eq_add_s_si", "(#f)"},
      {"(+ n (* n 1.5))", "fx_c_s_opscq_direct", "(25.0)"},
      {"(cons (car x) n)", "fx_cons_car_s_s", "((1 . 10))"},
      {"(+ (* n n) n)", "fx_add_sqr_s", "(110)"},
      {"(cons (car x) (cdr x))", "fx_c_opsq_opsq_direct", "((1 2))"},
      {"(not (pair? (cdr x)))", "fx_not_is_pair_opsq", "(#f)"},
      {"(not (eq? n (car x)))", "fx_not_op_s_opsqq", "(#t)"},
      {"(cons (car (assq n x)) n)", "fx_c_op_opssqq_s_direct",
       "(error wrong-type-arg \"car argument, #f, is boolean but should be a pair\")"},
  };
  for (const auto &c : cases) {
    zv_pointer h = classify("x n", c.text, "'(1 2) 10");
    EXPECT_EQ(general, c.want) << c.text;
    EXPECT_EQ(name_of(has_flag(h, T_HAS_FX) ? fx_proc(h) : nullptr), c.fx) << c.text;
  }
}

/* ---- evaluators put in place of a default ---- */

struct Planted {
  const char *params, *text, *args;
  zv_function f;
  void (*caches)(zv_scheme *sc, zv_pointer expr); /* what the selection writes, or null */
};

class FxPlant : public FxArgs {
protected:
  void SetUp() override {
    FxArgs::SetUp();
    lead_params = false;
  }
  /* the probe's value through the default, then through c.f */
  void same(const Planted &c, const std::string &other_args = "") {
    zv_pointer h = classify(c.params, c.text, c.args);
    std::string want = general;
    if (c.caches) c.caches(sc, car(h));
    set_fx_proc(h, c.f);
    EXPECT_EQ(run(), want) << name_of(c.f) << " " << c.text << " " << c.args;
    if (!other_args.empty()) {
      std::string planted = run(other_args);
      zv_pointer h2 = classify(c.params, c.text, other_args);
      (void)h2;
      EXPECT_EQ(planted, general) << name_of(c.f) << " " << c.text << " " << other_args;
    }
  }
};

/* Inline built-ins: values, and the errors of the built-in they stand for.
 * An argument (car (reverse x)) is a call that no outer call folds into its
 * own operation, so the outer call keeps the shape of fx-computed arguments. */
TEST_F(FxPlant, InlineBuiltinsAgreeWithTheirCalls) {
  if (!nested_on) GTEST_SKIP();
  auto sa_symbol = [](zv_scheme *, zv_pointer e) { set_opt3(e, cadr(e)); };
  auto as_symbol = [](zv_scheme *, zv_pointer e) { set_opt3(e, caddr(e)); };
  auto c_second = [](zv_scheme *, zv_pointer e) { set_opt3(e, is_pair(caddr(e)) ? cadr(caddr(e)) : caddr(e)); };
  auto c_first = [](zv_scheme *, zv_pointer e) { set_opt3(e, is_pair(cadr(e)) ? cadr(cadr(e)) : cadr(e)); };
  const struct {
    Planted p;
    const char *more[4]; /* other arguments, each run both ways */
  } cases[] = {
      {{"x y", "(+ (car (reverse x)) (car (reverse y)))", "'(1.5) '(2.25)", fx_add_aa, nullptr},
       {"'(1) '(2.5)", "'(9223372036854775807) '(1)", "'(a) '(1)", "'(1/2) '(\"s\")"}},
      {{"x y", "(- (car (reverse x)) (car (reverse y)))", "'(1.5) '(2.25)", fx_subtract_aa, nullptr},
       {"'(-9223372036854775808) '(1)", "'(1/3) '(1/6)", "'(1) '(#\\c)", "'(#t) '(1.0)"}},
      {{"x y", "(* (car (reverse x)) (car (reverse y)))", "'(1.5) '(2.0)", fx_multiply_aa, nullptr},
       {"'(4294967296) '(4294967296)", "'(2/3) '(1.5)", "'(1.0) '(x)", "'(1e300) '(1e10)"}},
      {{"x y", "(+ (car (reverse x)) y)", "'(1.5) 2.0", fx_add_as, as_symbol}, {"'(1) 9223372036854775807", "'(1) 'z"}},
      {{"x y", "(+ y (car (reverse x)))", "'(1.5) 2.0", fx_add_sa, sa_symbol}, {"'(1) 1/2", "'(1) \"s\""}},
      {{"x y", "(* y (car (reverse x)))", "'(1.5) 2.0", fx_multiply_sa, nullptr}, {"'(3) -3074457345618258603", "'(a) 2"}},
      {{"x y", "(number->string (car (reverse x)) (car (reverse y)))", "'(255) '(16)", fx_number_to_string_aa, nullptr},
       {"'(1/3) '(2)", "'(1) '(1)", "'(1) '(a)", "'(q) '(10)"}},
      {{"x y", "(cons (car (reverse x)) (car (reverse y)))", "'(1) '(2)", fx_cons_aa, nullptr}, {"1 '(2)"}},
      {{"x y", "(cons y (car (reverse x)))", "'(1) 2", fx_cons_sa, sa_symbol}, {"1 2"}},
      {{"x y", "(cons (car (reverse x)) y)", "'(1) 2", fx_cons_as, as_symbol}, {"'(()) ()"}},
      {{"x y", "(cons 'k (car (reverse x)))", "'(1) 2", fx_cons_ca, c_first}, {}},
      {{"x y", "(cons (car (reverse x)) 'k)", "'(1) 2", fx_cons_ac, c_second}, {"1 2"}},
      {{"x y", "(eq? (car (reverse x)) 'k)", "'(k) 2", fx_is_eq_ac, c_second}, {"'(j) 2", "(list #<unspecified>) 2"}},
      {{"x y", "(not (list-ref (reverse x) 0))", "'(#f) 2", fx_not_a, nullptr}, {"'(()) 2", "'(0) 2", "1 2"}},
  };
  for (const auto &c : cases) {
    same(c.p);
    for (const char *more : c.more)
      if (more) same(c.p, more);
  }
}

/* (* c (* x y)) computes c·(x·y) through the inner product first. */
TEST_F(FxPlant, ProductOfAProduct) {
  if (!nested_on) GTEST_SKIP();
  zv_pointer h = classify("x y", "(* (car x) (* (car y) (cadr y)))", "'(1e300) '(1e10 1e-10)");
  EXPECT_EQ(general, "(1e+300)");
  set_fx_proc(h, fx_multiply_aa);
  EXPECT_EQ(run(), "(1e+300)");
}

/* The last character of a string; everything else is the general call's. */
TEST_F(FxPlant, LastCharacter) {
  if (!nested_on) GTEST_SKIP();
  eval("(define odd-length (openlet (inlet 'length (lambda (s) 1.5) 'string-length (lambda (s) 1.5))))");
  for (const char *text : {"(string-ref t (- (string-length t) 1))", "(string-ref t (- (length t) 1))"}) {
    auto sa = [](zv_scheme *, zv_pointer e) { set_opt3(e, cadr(e)); };
    Planted p = {"t", text, "\"abc\"", fx_string_ref_t_last, sa};
    same(p);
    for (const char *more : {"\"\"", "\"x\"", "5", "'(1 2)", "odd-length", "(string #\\xff)"}) same(p, more);
  }
  EXPECT_EQ(run("\"\""), "(error out-of-range \"string-ref second argument, -1, is out of range (it is negative)\")");
}

/* Generic forms the rewriting or the selection makes. */
TEST_F(FxPlant, GenericFormsAgreeWithTheGeneralPath) {
  if (!nested_on) GTEST_SKIP();
  auto sa = [](zv_scheme *, zv_pointer e) { set_opt3(e, cadr(e)); };
  auto second_pair = [](zv_scheme *, zv_pointer e) { set_opt3(e, cddr(e)); };
  const Planted cases[] = {
      {"x y", "(list x (car (reverse y)))", "1 '(2)", fx_c_ta, sa},
      {"y x", "(list x (car (reverse y)))", "'(2) 1", fx_c_ua, sa},
      {"x y", "(list (car (reverse y)) x)", "1 '(2)", fx_c_at, nullptr},
      {"x y", "(list x (car (reverse y)))", "1 '(2)", fx_c_za, second_pair},
      {"x y", "(list (car (reverse y)) 'q 1)", "1 '(2)", fx_c_3g, nullptr},
      {"x y", "(list gx (car (reverse y)) \"c\")", "1 '(2)", fx_c_gac, nullptr},
      {"x y", "(list (car (reverse y)) 1 'q \"s\")", "1 '(2)", fx_c_4g, nullptr},
      {"x y", "(list nowhere (car (reverse y)))", "1 '(2)", fx_c_za, second_pair},
      {"x y", "(list unknown (car (reverse y)) \"c\")", "1 '(2)", fx_c_gac, nullptr},
  };
  eval("(define gx 'global)");
  for (const Planted &c : cases) same(c);
  /* (f T c a): slot 1 of the enclosing let */
  eval("(define (probe x y) (let ((z 3)) (list (list z 1 (car y)))))");
  call_args = "1 '(2)";
  general = run();
  EXPECT_EQ(run(), general);
  zv_pointer let_body = caddr(car(closure_body(eval("probe"))));
  zv_pointer h = cdr(let_body);
  EXPECT_EQ(name_of(fx_proc(h)), "fx_c_sca");
  set_fx_proc(h, fx_c_Tca);
  EXPECT_EQ(run(), "((1 1 2))");
}

/* The car of t4_1 while the run goes on: a C function of its own reads it. */
zv_pointer t4_1_car(zv_scheme *sc, zv_pointer) { return car(sc->t4_1); }

/* After a four-argument call the car of t4_1 is #f again. */
TEST_F(FxPlant, FourArgumentsClearT41) {
  if (!nested_on) GTEST_SKIP();
  zv_define_safe_function(sc, "t4-1-car", t4_1_car, 0, 0, false, nullptr);
  /* the call computed by its evaluator, as an argument of a call that reads
   * t4_1 next */
  eval("(define (probe x) (list (list (car x) (cadr x) (car x) (cadr x)) (t4-1-car)))");
  zv_pointer h = cdr(car(closure_body(eval("probe"))));
  EXPECT_EQ(eval_written("(probe '(1 2))"), "((1 2 1 2) #f)");
  EXPECT_EQ(eval_written("(probe '(1 2))"), "((1 2 1 2) #f)");
  EXPECT_EQ(name_of(fx_proc(h)), "fx_c_4a");
}

/* ---- calls through typed implementations ---- */

TEST_F(FxPlant, DirectFormsAgreeWithTheGenericCall) {
  if (!nested_on) GTEST_SKIP();
  /* (f a) implementation in opt3 of the call; (f s a), (f a s), (f a c): in
   * opt3 of the first argument pair, the s or c in opt3 of the call;
   * (f s s a): in opt2 of the first argument pair */
  static zv_scheme *S;
  S = sc;
  auto a_direct = [](zv_scheme *s, zv_pointer e) { set_opt3(e, (zv_pointer)opt_func(lookup(s, car(e)), o_p_p)); };
  auto pp_first = [](zv_scheme *s, zv_pointer e) {
    set_opt3(cdr(e), (zv_pointer)opt_func(lookup(s, car(e)), o_p_pp));
  };
  auto sa_direct = [](zv_scheme *s, zv_pointer e) {
    set_opt3(e, cadr(e));
    set_opt3(cdr(e), (zv_pointer)opt_func(lookup(s, car(e)), o_p_pp));
  };
  auto as_direct = [](zv_scheme *s, zv_pointer e) {
    set_opt3(e, caddr(e));
    set_opt3(cdr(e), (zv_pointer)opt_func(lookup(s, car(e)), o_p_pp));
  };
  auto ac_direct = [](zv_scheme *s, zv_pointer e) {
    set_opt3(e, is_pair(caddr(e)) ? cadr(caddr(e)) : caddr(e));
    set_opt3(cdr(e), (zv_pointer)opt_func(lookup(s, car(e)), o_p_pp));
  };
  auto ssa_direct = [](zv_scheme *s, zv_pointer e) {
    set_opt2(cdr(e), (zv_pointer)opt_func(lookup(s, car(e)), o_p_ppp));
  };
  for (const char *name : {"car", "cons", "list"})
    ASSERT_NE(opt_func(lookup(sc, zv_make_symbol(sc, name)), name[0] == 'c' && name[1] == 'a' ? o_p_p
                                                             : name[0] == 'c'                 ? o_p_pp
                                                                                              : o_p_ppp),
              nullptr)
        << name;
  const struct {
    Planted p;
    const char *more;
  } cases[] = {
      {{"x y", "(car (list-tail (reverse x) 1))", "'(1 2) 0", fx_c_a_direct, a_direct}, "'(1) 0"},
      {{"x y", "(cons y (car (reverse x)))", "'(1 2) 0", fx_c_sa_direct, sa_direct}, "1 0"},
      {{"x y", "(cons (car (reverse x)) y)", "'(1 2) 0", fx_c_as_direct, as_direct}, "1 0"},
      {{"x y", "(cons (car (reverse x)) 'k)", "'(1 2) 0", fx_c_ac_direct, ac_direct}, "1 0"},
      {{"x y", "(list y y (car (reverse x)))", "'(1 2) 0", fx_c_ssa_direct, ssa_direct}, "1 0"},
      {{"y x", "(cons x (car (reverse y)))", "'(1 2) 0", fx_c_ua_direct, pp_first}, "1 0"},
  };
  for (const auto &c : cases) {
    same(c.p);
    same(c.p, c.more);
  }
  (void)S;
}

/* The leaf shapes: each through the built-in's typed implementation. */
TEST_F(FxPlant, LeafDirectForms) {
  if (!nested_on) GTEST_SKIP();
  auto p1 = [](zv_scheme *s, zv_pointer e) { set_opt2(cdr(e), (zv_pointer)opt_func(lookup(s, car(e)), o_p_p)); };
  auto p2 = [](zv_scheme *s, zv_pointer e) {
    zv_pointer a = cdr(e);
    set_opt1(a, cadr(a)); /* a leading constant */
    set_opt2(a, is_pair(cadr(a)) ? cadr(cadr(a)) : cadr(a));
    set_opt3(a, (zv_pointer)opt_func(lookup(s, car(e)), o_p_pp));
  };
  auto p3 = [](zv_scheme *s, zv_pointer e) {
    zv_pointer a = cdr(e);
    set_opt1(a, is_pair(cadr(a)) ? cadr(cadr(a)) : cadr(a)); /* a constant without its quote */
    set_opt2(a, caddr(a));
    set_opt3(a, (zv_pointer)opt_func(lookup(s, car(e)), o_p_ppp));
  };
  auto pi = [](zv_scheme *s, zv_pointer e) {
    zv_pointer a = cdr(e);
    set_opt2(a, cadr(a));
    set_opt3(a, (zv_pointer)opt_func(lookup(s, car(e)), o_p_pi));
  };
  eval("(define gx '(g))");
  const struct {
    Planted p;
    const char *more;
  } cases[] = {
      {{"x y z", "(car x)", "'(1) 2 3", fx_c_s_direct, p1}, "1 2 3"},
      {{"x y z", "(car gx)", "'(1) 2 3", fx_c_g_direct, p1}, nullptr},
      {{"x y z", "(car x)", "'(1) 2 3", fx_c_t_direct, p1}, "5 2 3"},
      {{"y x z", "(car x)", "2 '(1) 3", fx_c_u_direct, p1}, nullptr},
      {{"y z x", "(car x)", "2 3 '(1)", fx_c_v_direct, p1}, nullptr},
      {{"x y z", "(cons x y)", "1 2 3", fx_c_ss_direct, p2}, nullptr},
      {{"x y z", "(cons x 'k)", "1 2 3", fx_c_sc_direct, p2}, nullptr},
      {{"x y z", "(cons x 'k)", "1 2 3", fx_c_tc_direct, p2}, nullptr},
      {{"x y z", "(cons x y)", "1 2 3", fx_c_tu_direct, p2}, nullptr},
      {{"x y z", "(cons x gx)", "1 2 3", fx_c_ts_direct, p2}, nullptr},
      {{"x y z", "(cons gx x)", "1 2 3", fx_c_gt_direct, nullptr}, nullptr},
      {{"x y z", "(list x y z)", "1 2 3", fx_c_sss_direct, p3}, nullptr},
      {{"x y z", "(list x 'k z)", "1 2 3", fx_c_scs_direct, p3}, nullptr},
      {{"x y z", "(list x 'k y)", "1 2 3", fx_c_tcu_direct, p3}, nullptr},
      {{"x y z", "(list x 'k gx)", "1 2 3", fx_c_tcs_direct, p3}, nullptr},
      {{"x y z", "(string-ref x 1)", "\"abc\" 2 3", fx_c_si_direct, pi}, "\"a\" 2 3"},
      {{"x y z", "(string-ref x 1)", "\"abc\" 2 3", fx_c_ti_direct, pi}, "'a 2 3"},
      {{"x y z", "(car nowhere)", "1 2 3", fx_c_s_direct, p1}, nullptr},
      {{"x y z", "(cons x nowhere)", "1 2 3", fx_c_ss_direct, p2}, nullptr},
  };
  for (const auto &c : cases) {
    if (!c.p.caches) continue; /* gx in car with slot in opt: below */
    same(c.p);
    if (c.more) same(c.p, c.more);
  }
  /* (f g t): g in the car, the slot read; (f c t): the constant in opt1 */
  zv_pointer h = classify("x y z", "(cons gx x)", "1 2 3");
  set_opt3(cdr(car(h)), (zv_pointer)opt_func(lookup(sc, car(car(h))), o_p_pp));
  std::string want = general;
  set_fx_proc(h, fx_c_gt_direct);
  EXPECT_EQ(run(), want);
  h = classify("x y z", "(cons 'k x)", "1 2 3");
  set_opt1(cdr(car(h)), cadr(cadr(car(h))));
  set_opt3(cdr(car(h)), (zv_pointer)opt_func(lookup(sc, car(car(h))), o_p_pp));
  want = general;
  set_fx_proc(h, fx_c_ct_direct);
  EXPECT_EQ(run(), want);
}

/* ---- variable counts: the cache of reusable lists ---- */

TEST_F(FxArgs, LentListsAreGivenBack) {
  if (!nested_on) GTEST_SKIP();
  auto nine = "(+ (car x) (car x) (car x) (car x) (car x) (car x) (car x) (car x) (car x))";
  int64_t depth = stack_depth(sc);
  zv_pointer h = classify("x", nine, "'(1)");
  EXPECT_EQ(name_of(fx_proc(h)), "fx_c_na");
  EXPECT_EQ(general, "(9)");
  ASSERT_TRUE(is_pair(sc->safe_lists[9]));
  EXPECT_FALSE(has_flag(sc->safe_lists[9], T_IN_USE));
  EXPECT_EQ(sc->current_safe_list, 0);
  EXPECT_EQ(stack_depth(sc), depth);
  /* an error mid-call gives the list back */
  EXPECT_EQ(run("'(a)"), "(error wrong-type-arg \"+ first argument, a, is a symbol but should be a number\")");
  EXPECT_FALSE(has_flag(sc->safe_lists[9], T_IN_USE));
  /* an error inside a nested call of another length, after it has given its own list back */
  std::string nested = std::string("(+ (car x) (car x) (car x) (car x) (car x) (+ (car x) (car x) (car x) (car x) (car x) "
                                   "(car x) (car x) (car x)) (car x) (car x) (car y))");
  classify("x y", nested, "'(1) '(1)");
  EXPECT_EQ(general, "(16)");
  EXPECT_EQ(run("'(1) 3"), "(error wrong-type-arg \"car argument, 3, is an integer but should be a pair\")");
  EXPECT_FALSE(has_flag(sc->safe_lists[9], T_IN_USE));
  EXPECT_EQ(run("'(1) '(1)"), "(16)");
  EXPECT_EQ(stack_depth(sc), depth);
}

/* list and vector build straight from the values; each agrees with the
 * generic call put in its place. */
TEST_F(FxArgs, ListBuilders) {
  if (!nested_on) GTEST_SKIP();
  zv_pointer h = classify("a b", "(list a b a b a)", "1 \"s\"");
  EXPECT_EQ(name_of(fx_proc(h)), "fx_list_ns");
  EXPECT_EQ(general, "((1 \"s\" 1 \"s\" 1))");
  set_fx_proc(h, fx_c_ns);
  EXPECT_EQ(run(), general);
  h = classify("a b", "(vector a b a b a)", "1 \"s\"");
  EXPECT_EQ(name_of(fx_proc(h)), "fx_vector_ns");
  EXPECT_EQ(general, "(#(1 \"s\" 1 \"s\" 1))");
  set_fx_proc(h, fx_c_ns);
  EXPECT_EQ(run(), general);

  h = classify("x", "(vector (car x) (cadr x) (car x) (cadr x) (car x))", "'(1 2)");
  EXPECT_EQ(name_of(fx_proc(h)), "fx_vector_all_a");
  EXPECT_EQ(general, "(#(1 2 1 2 1))");
  set_fx_proc(h, fx_c_na);
  EXPECT_EQ(run(), general);
  set_fx_proc(h, fx_vector_all_a);
  /* a count larger than the list stops at the list's end */
  set_opt3_count(cdr(car(h)), 7);
  EXPECT_EQ(run(), "(#(1 2 1 2 1 () ()))");
}

TEST_F(FxPlant, Inlet) {
  if (!nested_on) GTEST_SKIP();
  for (const char *text : {"(inlet :a (car x) 'b (cadr x))", "(inlet 'a (car x) 'a (cadr x))", "(inlet b: (car x) :c (cadr x))"}) {
    zv_pointer h = classify("x", text, "'(1 2)");
    EXPECT_EQ(name_of(fx_proc(h)), "fx_inlet_ca") << text;
    set_fx_proc(h, fx_c_all_ca);
    EXPECT_EQ(run(), general) << text;
  }
  EXPECT_EQ(general, "((inlet 'b 1 'c 2))");
  /* a constant key: inlet's own error, naming the key's position */
  zv_pointer h = classify("x", "(inlet 'a (car x) 'pi (cadr x))", "'(1 2)");
  EXPECT_EQ(general, "(error wrong-type-arg \"inlet third argument, pi, is a symbol but should be a non-constant symbol\")");
  set_fx_proc(h, fx_c_all_ca);
  EXPECT_EQ(run(), general);
}

} // namespace
