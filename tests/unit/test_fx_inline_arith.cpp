/* The selection hands the inline arithmetic, comparison and fused nested
 * evaluators to the calls they stand for: a body `(list X)` is classified
 * by two runs of a probe function, and the evaluator in X's holder is
 * checked by name. (The values these evaluators give are held to the
 * general path by the Scheme tests.) */
#include <gtest/gtest.h>

#include <string>

#include "core/cell.h"
#include "eval/annotation.h"
#include "eval/eval_internal.h"
#include "init_fixture.h"
#include "optimizer/fx_evaluators.h"
#include "zv.h"

namespace {

const bool inline_on = family_on(FAMILY_FX_ARITHMETIC) && family_on(FAMILY_FX_COMPARISONS) &&
                       family_on(FAMILY_FX_NESTED_CALLS) && family_on(FAMILY_FX_SELECTION);

class FxInline : public InitScheme {
protected:
  /* The evaluator chosen for text in the body of (probe x y z), after two runs. */
  std::string chosen(const std::string &text) {
    eval(("(define (probe x y z) (list " + text + " x y z x))").c_str());
    eval("(probe 3 4 5)");
    eval("(probe 3 4 5)");
    zv_pointer h = cdr(car(closure_body(eval("probe"))));
    if (!has_flag(h, T_HAS_FX)) return "none";
    const char *n = fx_name(fx_proc(h));
    return n ? n : "not an evaluator";
  }
};

TEST_F(FxInline, RulesChooseTheInlineEvaluators) {
  if (!inline_on) GTEST_SKIP() << "the inline arithmetic and comparison evaluators are off";
  eval("(define v (vector 1 2 3 4 5 6))");
  eval("(define l '(1 2))");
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
      {"(+ (* x x) (* y y))", "fx_add_sqr_sqr"},
      {"(+ (- x y) z)", "fx_add_sub_s"},
      {"(+ (* x y) z)", "fx_add_mul_opssq_s"},
      {"(- (* x y) (* z x))", "fx_sub_mul_mul"},
      {"(< (- x y) (- z x))", "fx_lt_sub2"},
      {"(- (vector-ref v x) (vector-ref v y))", "fx_sub_vref2"},
      {"(vector-ref v (+ x 1))", "fx_vref_p1"},
      {"(+ x (vector-ref v y))", "fx_add_s_vref"},
      {"(= x (+ y 1))", "fx_num_eq_add_s_si"},
      {"(+ x (car l))", "fx_add_s_car_s"},
      {"(memq (car l) '(1 2))", "fx_memq_car_s_2"},
  };
  for (const auto &r : rows) EXPECT_EQ(chosen(r.text), r.want) << r.text;
}

} // namespace
