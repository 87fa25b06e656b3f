/* The conditional evaluators that only the rewriting for the current let
 * or a special shape of the selection installs, run on forms planted by hand
 * (cached fields as those leave them) in a let of the test's own, and held
 * to the general path: the same form evaluated as written in the same let. */
#include <gtest/gtest.h>

#include <string>

#include "core/cell.h"
#include "core/lets.h"
#include "data/lists.h"
#include "eval/eval_internal.h"
#include "init_fixture.h"
#include "optimizer/fx/fx_evaluators.h"
#include "planted_run.h"
#include "zv.h"

namespace {

class FxConditionals : public InitScheme {
protected:
  void SetUp() override {
    InitScheme::SetUp();
    zv_define_function(sc, "run-fx", run_fx, 0, 0, false, nullptr);
  }
  /* The form read from text, kept for the test. */
  zv_pointer plant(zv_function f, const char *text) {
    planted_expr = hold(eval((std::string("'") + text).c_str()));
    planted_fx = f;
    return planted_expr;
  }
  /* The planted evaluator's value in (let bindings ...), and the form's own. */
  std::string by_fx(const char *bindings) {
    return eval_written((std::string("(let ") + bindings + " (run-fx))").c_str());
  }
  std::string by_eval(const char *bindings, const char *text) {
    return eval_written((std::string("(let ") + bindings + " " + text + ")").c_str());
  }
};

TEST_F(FxConditionals, ListLengthTestsOfTheFirstSlot) {
  const char *len2 = "(and (pair? t) (pair? (cdr t)) (null? (cddr t)))";
  const char *len3 = "(and (pair? t) (pair? (cdr t)) (pair? (cddr t)))";
  for (const char *value : {"'(1 2)", "'(1 2 3)", "'(1 . 2)", "'(1 2 3 4)", "'(1 2 3 . 4)", "'(1)", "'()", "5"}) {
    std::string bindings = std::string("((t ") + value + "))";
    plant(fx_len2_t, len2);
    EXPECT_EQ(by_fx(bindings.c_str()), by_eval(bindings.c_str(), len2)) << value;
    plant(fx_len3_t, len3);
    EXPECT_EQ(by_fx(bindings.c_str()), by_eval(bindings.c_str(), len3)) << value;
  }
}

TEST_F(FxConditionals, NotSymbolOrKeyword) {
  const char *text = "(or (not (symbol? s)) (keyword? s))";
  for (const char *value : {"5", "\"str\"", ":key", "'abc", "#f", "'()"}) {
    zv_pointer f = plant(fx_not_symbol_or_keyword, text);
    set_opt3(f, cadr(cadr(cadr(f))));
    std::string bindings = std::string("((s ") + value + "))";
    EXPECT_EQ(by_fx(bindings.c_str()), by_eval(bindings.c_str(), text)) << value;
  }
}

TEST_F(FxConditionals, IfReadsItsTestFromTheEnclosingLet) {
  /* (if o a a): o is found past the current let's own slots */
  const char *text = "(if o 'yes 'no)";
  for (const char *value : {"#f", "0", "'()"}) {
    zv_pointer f = plant(fx_if_o_a_a, text);
    set_fx_proc(cddr(f), fx_q);
    set_fx_proc(cdddr(f), fx_q);
    set_opt1(f, cddr(f));
    set_opt2(f, cdddr(f));
    std::string outer = std::string("((o ") + value + "))";
    std::string got = eval_written((std::string("(let ") + outer + " (let ((o 'inner)) (run-fx)))").c_str());
    EXPECT_EQ(got, by_eval(outer.c_str(), text)) << value;
  }
}

TEST_F(FxConditionals, VectorIntervalTestOfRealElements) {
  const char *text = "(and (or (> (vector-ref v j) x) (>= x (vector-ref v k)))"
                     " (or (> (vector-ref v k) x) (>= x (vector-ref v j))))";
  const char *lets[] = {
      "((v (vector 1.0 2.0 3.0)) (j 0) (k 2) (x 1.5))", "((v (vector 1.0 2.0 3.0)) (j 2) (k 0) (x 1.5))",
      "((v (vector 1.0 2.0 3.0)) (j 1) (k 1) (x 2.0))", "((v (vector 1.0 2.0 3.0)) (j 1) (k 1) (x 0.5))",
      "((v (vector +nan.0 2.0)) (j 0) (k 1) (x 1.0))",  "((v (vector 1.0 +nan.0)) (j 0) (k 1) (x 1.0))",
      "((v (vector 5.0 2.0)) (j 0) (k 1) (x +nan.0))",
  };
  for (const char *bindings : lets) {
    zv_pointer f = plant(fx_and_or_2a_vref, text);
    zv_pointer first_or = cadr(f);
    set_opt3(first_or, caddr(cadr(cadr(first_or)))); /* j */
    set_opt1(first_or, caddr(caddr(caddr(first_or)))); /* k */
    EXPECT_EQ(by_fx(bindings), by_eval(bindings, text)) << bindings;
  }
}

} // namespace
