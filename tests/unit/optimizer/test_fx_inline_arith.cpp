/* The inline arithmetic, comparison and fused nested evaluators. A body
 * `(list X x y z x)` is classified by two runs of a probe function; the
 * evaluator in X's holder is checked by name. The fused shapes that the
 * classification does not produce today (it computes their inner call as
 * an fx argument instead) are planted in X's holder in place of the
 * evaluator chosen there, and must give what the chosen one gives, errors
 * included. (The Scheme tests hold the chosen ones to the general path.) */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/cell.h"
#include "optimizer/annotation.h"
#include "eval/eval_internal.h"
#include "init_fixture.h"
#include "optimizer/fx/fx_evaluators.h"
#include "zv.h"

namespace {

const bool inline_on = family_on(FAMILY_FX_ARITHMETIC) && family_on(FAMILY_FX_COMPARISONS) &&
                       family_on(FAMILY_FX_NESTED_CALLS) && family_on(FAMILY_FX_SELECTION);

class FxInlineArith : public ErrorOfScheme {
protected:
  void SetUp() override {
    ErrorOfScheme::SetUp();
    eval("(define v (vector 1 2.5 9223372036854775807 'e (vector 10 20) 0))");
    eval("(define w (vector 0 4 5 9))");
    eval("(define l '(1 2))");
    eval("(define ht (hash-table 1 'one 2.5 'two))");
    eval("(define lt (inlet 'e 'found))");
  }
  /* (probe params) runs body as the body of probe-in, whose three leading
   * unused parameters keep the variables of body out of its let's first
   * slots: the evaluators seen are the selection's own, not the let-relative
   * rewriting's. */
  void define_probe(const std::string &params, const std::string &body) {
    eval(("(define (probe-in lead1 lead2 lead3 " + params + ") " + body + ")").c_str());
    eval("(define (probe . args) (apply probe-in #f #f #f args))");
  }


  /* The holder of text in the body of (probe x y z), after two runs. */
  zv_pointer classify(const std::string &text) {
    define_probe("x y z", "(list " + text + " x y z x)");
    eval("(error-of (lambda () (probe 3 4 5)))");
    eval("(error-of (lambda () (probe 3 4 5)))");
    return cdr(car(closure_body(eval("probe-in"))));
  }
  std::string run(const std::string &args) { return eval_written(("(error-of (lambda () (probe " + args + ")))").c_str()); }

  std::string chosen(const std::string &text) {
    zv_pointer h = classify(text);
    if (!has_flag(h, T_HAS_FX)) return "none";
    const char *n = fx_name(fx_proc(h));
    return n ? n : "not an evaluator";
  }
};

TEST_F(FxInlineArith, RulesChooseTheInlineEvaluators) {
  if (!inline_on) GTEST_SKIP() << "the inline arithmetic and comparison evaluators are off";
  eval("(define g1 1)");
  eval("(define g2 9)");
  const struct {
    const char *text, *want;
  } rows[] = {
      {"(+ x 1)", "fx_add_s1"},
      {"(- x 5)", "fx_subtract_si"},
      {"(* 2.5 x)", "fx_multiply_fs"},
      {"(- 1.5 x)", "fx_subtract_fs"},
      {"(* x y)", "fx_multiply_ss"},
      {"(* x x)", "fx_sqr_s"},
      {"(= 0 x)", "fx_num_eq_0s"},
      {"(= x 0.0)", "fx_num_eq_s0f"},
      {"(> x 7)", "fx_gt_si"},
      {"(< x y)", "fx_lt_ss"},
      {"(< g1 x g2)", "fx_lt_gsg"},
      {"(+ (* x x) (* y y))", "fx_add_sqr_sqr"},
      {"(- (* x y) (* z x))", "fx_sub_mul_mul"},
      {"(< (- x y) (- z x))", "fx_lt_sub2"},
      {"(- (vector-ref v x) (vector-ref v y))", "fx_sub_vref2"},
      {"(memq (car l) '(1 2))", "fx_memq_car_s_2"},
      {"(abs (car l))", "fx_c_car_s"},
      {"(not (pair? (car l)))", "fx_not_is_pair_opsq"},
      {"(cons (cdr l) (cdr l))", "fx_cdr_s_cdr_s"},
  };
  for (const auto &r : rows) EXPECT_EQ(chosen(r.text), r.want) << r.text;
}

TEST_F(FxInlineArith, PlantedFusedShapesAgreeWithTheChosenEvaluator) {
  if (!inline_on) GTEST_SKIP() << "the inline arithmetic and comparison evaluators are off";
  /* an open let binds the names of its methods: made after the classified
   * bodies it must not change, here where the choice is made by hand */
  eval("(define ol (openlet (inlet '+ (lambda a 'plus) '* (lambda a 'times) '> (lambda a #f) 'car (lambda a 5))))");
  const char *big = "9223372036854775807 ";
  const struct {
    const char *text;
    zv_function f;
    std::vector<std::string> args;
  } rows[] = {
      /* (a - b) + c in that order; overflow gives the general path's real */
      {"(+ (- x y) z)", fx_add_sub_s,
       {"1e16 1e16 1.0", "1 2 3", std::string(big) + "-1 1", "1 2 " + std::string(big), "1/2 1 1", "1.5 2 3",
        "'a 1 2", "1 2 'a", "+nan.0 1.0 2.0", "1.0 2.0 3"}},
      /* the product rounded, then the sum: never one fused operation */
      {"(+ (* x y) z)", fx_add_mul_opssq_s,
       {"4294967296 4294967296 0", std::string(big) + "2 -1", "3 3 " + std::string(big), "0.1 0.1 -0.01",
        "1e308 10.0 -1e308", "2 3 1/2", "'a 1 2", "1 2 \"s\"", "ol 1 2"}},
      {"(> (+ x y) z)", fx_gt_add_s,
       {"+nan.0 1.0 0.0", std::string(big) + "1 0", "1 2 3", "1.5 2.5 3.0", "1 'a 2", "1 2 ol", "1 2 1+i"}},
      {"(+ (* x x) y)", fx_add_sqr_s,
       {"1+1i 3-2i 0", "1+1i 0.5+0.5i 0", "1.5 2.0 0", "3037000500 1 0", "2/3 1 0", "'a 1 0", "1+1i 2 0",
        "2.0 1+1i 0", "1+1i 'a 0"}},
      {"(cons (cons x y) z)", fx_cons_cons_s, {"1 2 3", "'(a) () #f"}},
      /* a vector element inside a call, a call inside vector-ref */
      {"(+ x (vector-ref v y))", fx_add_s_vref, {"1 0", "1 2", "1.5 1", "1 3", "1 9", "1 -1", "1 'k", "'a 0"}},
      {"(- x (vector-ref v y))", fx_subtract_s_vref, {"1 0", "-2 2", "1 3", "1 9"}},
      {"(* x (vector-ref v y))", fx_multiply_s_vref, {"2 1", "2 2", "ol 0"}},
      {"(eq? x (vector-ref v y))", fx_is_eq_s_vref, {"1 0", "'e 3", "2.5 1"}},
      {"(>= x (vector-ref v y))", fx_geq_s_vref, {"1 0", "+nan.0 1", "2.5 1", "1 3", "1 9"}},
      {"(hash-table-ref ht (vector-ref v y))", fx_href_s_vref, {"0 0", "0 1", "0 2", "0 9"}},
      {"(let-ref lt (vector-ref v y))", fx_lref_s_vref, {"0 3", "0 0"}},
      {"(+ (vector-ref v x) y)", fx_add_vref_s, {"0 1", "2 1", "3 1", "9 1", "0 'a"}},
      {"(- (vector-ref v x) y)", fx_subtract_vref_s, {"0 1", "2 -1", "1 2.5"}},
      {"(> (vector-ref v x) y)", fx_gt_vref_s, {"0 1", "1 2", "1 +nan.0", "3 1", "0 ol"}},
      {"(vector-ref v (+ x y))", fx_vref_s_add, {"1 1", "5 1", "6 0", std::string(big) + "1", "1 1.0", "'a 1"}},
      {"(vector-ref v (+ x 1))", fx_vref_p1, {"-1", "4", "5", big, "1.0", "'a", "1/2"}},
      {"(vector-ref (vector-ref v x) y)", fx_vref_vref_ss_s, {"4 1", "4 2", "0 0", "9 0", "4 'a"}},
      {"(vector-ref v (vector-ref w x))", fx_vref_g_vref_gs, {"0", "1", "3", "4", "'a"}},
      /* (= s1 (op s2 i)) */
      {"(= x (+ y 1))", fx_num_eq_add_s_si,
       {"3 2", "3 3", std::string("9223372036854775808.0 ") + big, "2.5 1.5", "1/2 -1/2", "'a 1", "1 'a", "ol 1"}},
      {"(= x (- y 1))", fx_num_eq_subtract_s_si, {"1 2", "-9223372036854775809.0 -9223372036854775808", "1 'a"}},
      /* car and cdr as a later operand */
      {"(+ x (car y))", fx_add_s_car_s,
       {"5 '(3 4)", "8190 '(3)", "-1 '(0)", "1.5 '(2)", std::string(big) + "'(1)", "1 5", "1 ol", "'a '(1)"}},
      {"(list x (car y))", fx_c_s_car_s, {"1 '(2)", "1 5", "1 ol"}},
      {"(cons x (cdr y))", fx_cons_s_cdr_s, {"1 '(2)", "1 '(2 3)", "1 5"}},
      {"(cons (car x) y)", fx_cons_car_s_s, {"'(1) 2", "5 2", "ol 2"}},
      /* squares as an operand */
      {"(list x (* y y))", fx_c_s_sqr, {"1 3", "1 3037000500", "1 2/3", "1 1+2i", "1 0+1i", "1 'a", "1 ol"}},
      {"(list 2 (* y y))", fx_c_c_sqr, {"1 3", "1 -1.5", "1 'a"}},
  };
  for (const auto &r : rows) {
    zv_pointer h = classify(r.text);
    zv_function chosen = fx_proc(h);
    for (const std::string &args : r.args) {
      set_fx_proc(h, chosen);
      std::string want = run(args);
      set_fx_proc(h, r.f);
      EXPECT_EQ(run(args), want) << fx_name(r.f) << " " << r.text << " on " << args;
    }
  }
}

} // namespace
