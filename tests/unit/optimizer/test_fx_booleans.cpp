/* The boolean twins of the numeric comparisons, run on comparison calls
 * planted by hand (second operand cached as the classifier leaves it) in a
 * let of the test's own, and held to the comparison's general answer: the
 * integer fast path, the general comparison of other numbers, its error
 * for a non-number, and the unbound-variable error of a missing variable. */
#include <gtest/gtest.h>

#include <string>

#include "core/cell.h"
#include "core/lets.h"
#include "data/lists.h"
#include "eval/eval_internal.h"
#include "init_fixture.h"
#include "optimizer/fx/fx_booleans.h"
#include "optimizer/fx/fx_evaluators.h"
#include "zv.h"

namespace {

zv_b_7p_t planted_fb = nullptr;
zv_pointer planted_expr = nullptr;
zv_pointer run_fb(zv_scheme *sc, zv_pointer) { return planted_fb(sc, planted_expr) ? sc->T : sc->F; }

class FbRun : public InitScheme {
protected:
  void SetUp() override {
    InitScheme::SetUp();
    zv_define_function(sc, "run-fb", run_fb, 0, 0, false, nullptr);
  }
  /* The twin's answer for call (its cached operand in opt2 of the argument
   * pair: a symbol named by cached, or else the integer in it) inside
   * (let bindings ...), as #t, #f or (error type). */
  std::string answer(zv_b_7p_t fb, const char *call, const char *cached, const char *bindings) {
    planted_expr = hold(eval((std::string("'") + call).c_str()));
    if (cached) {
      zv_pointer c = eval((std::string("'") + cached).c_str());
      set_opt2(cdr(planted_expr), c);
    }
    planted_fb = fb;
    std::string body = std::string("(catch #t (lambda () (let ") + bindings +
                       " (run-fb))) (lambda (type info) (list 'error type)))";
    return eval_written(body.c_str());
  }
};

TEST_F(FbRun, TwinsAgreeWithTheirComparisons) {
  struct {
    zv_b_7p_t fb;
    const char *call, *cached, *bindings, *want;
  } cases[] = {
      /* two variables: integers inline, other numbers by the general comparison */
      {fb_lt_ss, "(< a b)", "b", "((a 3) (b 4))", "#t"},
      {fb_lt_ss, "(< a b)", "b", "((a 4) (b 3))", "#f"},
      {fb_lt_ss, "(< a b)", "b", "((a 3.5) (b 4))", "#t"},
      {fb_lt_ss, "(< a b)", "b", "((a 1/2) (b 1/3))", "#f"},
      {fb_lt_ss, "(< a b)", "b", "((a \"s\") (b 4))", "(error wrong-type-arg)"},
      {fb_lt_ss, "(< a b)", "b", "((a 3))", "(error unbound-variable)"},
      {fb_lt_ss, "(< a b)", "b", "((b 3))", "(error unbound-variable)"},
      {fb_gt_ss, "(> a b)", "b", "((a 4) (b 3))", "#t"},
      {fb_gt_ss, "(> a b)", "b", "((a 4) (b 4.5))", "#f"},
      {fb_leq_ss, "(<= a b)", "b", "((a 4) (b 4))", "#t"},
      {fb_leq_ss, "(<= a b)", "b", "((a 4.5) (b 4))", "#f"},
      {fb_geq_ss, "(>= a b)", "b", "((a 4) (b 4))", "#t"},
      {fb_geq_ss, "(>= a b)", "b", "((a -9223372036854775808) (b 9223372036854775807))", "#f"},
      {fb_num_eq_ss, "(= a b)", "b", "((a 4) (b 4))", "#t"},
      {fb_num_eq_ss, "(= a b)", "b", "((a 4) (b 4.0))", "#t"},
      {fb_num_eq_ss, "(= a b)", "b", "((a 4) (b 'x))", "(error wrong-type-arg)"},
      /* the current let's first slot (one binding, so slot 1 is a) */
      {fb_lt_ts, "(< a b)", "b", "((a 3))", "(error unbound-variable)"},
      {fb_leq_ti, "(<= a 10)", "10", "((a 3))", "#t"},
      {fb_leq_ti, "(<= a 10)", "10", "((a 10.5))", "#f"},
      {fb_leq_ti, "(<= a 10)", "10", "((a 10))", "#t"},
      {fb_leq_ti, "(<= a 10)", "10", "((a #\\a))", "(error wrong-type-arg)"},
      /* a variable against zero */
      {fb_num_eq_s0, "(= a 0)", nullptr, "((a 0))", "#t"},
      {fb_num_eq_s0, "(= a 0)", nullptr, "((a 0.0))", "#t"},
      {fb_num_eq_s0, "(= a 0)", nullptr, "((a -0.0))", "#t"},
      {fb_num_eq_s0, "(= a 0)", nullptr, "((a 1/2))", "#f"},
      {fb_num_eq_s0, "(= a 0)", nullptr, "((a 'z))", "(error wrong-type-arg)"},
      {fb_num_eq_s0f, "(= a 0.0)", nullptr, "((a 0.0))", "#t"},
      {fb_num_eq_s0f, "(= a 0.0)", nullptr, "((a -0.0))", "#t"},
      {fb_num_eq_s0f, "(= a 0.0)", nullptr, "((a 0))", "#t"},
      {fb_num_eq_s0f, "(= a 0.0)", nullptr, "((a +nan.0))", "#f"},
      {fb_num_eq_s0f, "(= a 0.0)", nullptr, "((a 1))", "#f"},
  };
  for (auto &c : cases)
    EXPECT_EQ(answer(c.fb, c.call, c.cached, c.bindings), c.want) << c.call << " in " << c.bindings;
}

TEST_F(FbRun, SlotTwinsReadTheLetsFirstSlots) {
  /* Two slots in either order: equal values agree whichever is first, and
   * swapping the values swaps the answer. */
  EXPECT_EQ(answer(fb_gt_tu, "(> a b)", nullptr, "((a 5) (b 5))"), "#f");
  EXPECT_EQ(answer(fb_gt_tu, "(> a b)", nullptr, "((a 5.5) (b 5.5))"), "#f");
  EXPECT_NE(answer(fb_gt_tu, "(> a b)", nullptr, "((a 1) (b 2))"),
            answer(fb_gt_tu, "(> a b)", nullptr, "((a 2) (b 1))"));
  EXPECT_NE(answer(fb_gt_tu, "(> a b)", nullptr, "((a 1.5) (b 2))"),
            answer(fb_gt_tu, "(> a b)", nullptr, "((a 2) (b 1.5))"));
  EXPECT_EQ(answer(fb_gt_tu, "(> a b)", nullptr, "((a 'x) (b 'x))"), "(error wrong-type-arg)");
  EXPECT_EQ(answer(fb_leq_ui, "(<= b 3)", "3", "((a 3) (b 3))"), "#t");
  EXPECT_EQ(answer(fb_leq_ui, "(<= b 3)", "3", "((a 3.5) (b 3.5))"), "#f");
  EXPECT_EQ(answer(fb_lt_ts, "(< a b)", "b", "((a 3))"), "(error unbound-variable)");
}

TEST(FbTwins, EachComparisonEvaluatorOnTheListHasItsTwin) {
  EXPECT_EQ(fb_twin(nullptr), nullptr);
  EXPECT_EQ(fb_twin(&fx_c_ss), nullptr);
  struct {
    zv_function fx;
    zv_b_7p_t fb;
  } twins[] = {
#define ZV_FB_ROW(fx, fb) {fx, &fb},
      ZV_FB_TWINS(ZV_FB_ROW)
#undef ZV_FB_ROW
  };
  /* every evaluator of the list: its twin when it has one, else none */
  for (const fx_entry &e : fx_evaluators) {
    zv_b_7p_t want = nullptr;
    for (auto &t : twins)
      if (t.fx == e.f) want = t.fb;
    EXPECT_EQ(fb_twin(e.f), want) << e.name;
  }
  if (family_on(FAMILY_FX_COMPARISONS)) {
    EXPECT_EQ(fb_twin(&fx_num_eq_ss), &fb_num_eq_ss);
  }
}

} // namespace
