/* FxPlanted: a fixture that holds an fx evaluator to the general path by
 * planting it on a classified form. A function (probe x y z q) is defined
 * whose body computes (list text 1 2 3), directly (the current let's slots
 * are x, y, z, q) or inside (let ((w 0)) ...) (the current let's slot is w,
 * the enclosing let's slots are x, y, z, q). It runs twice as classified,
 * giving the general result; then the evaluator replaces the one in the
 * holder of text, and two more runs must give that same result, value or
 * error. */
#ifndef ZV_TESTS_FX_PLANTED_FIXTURE_H
#define ZV_TESTS_FX_PLANTED_FIXTURE_H

#include <gtest/gtest.h>

#include <string>

#include "core/cell.h"
#include "core/lets.h"
#include "data/lists.h"
#include "optimizer/annotation.h"
#include "eval/eval_internal.h"
#include "init_fixture.h"
#include "optimizer/fx/fx_evaluators.h"
#include "zv.h"

/* Where text runs: in the function's own let, or in a let inside it. */
enum class Layout { in_function, in_inner_let };

struct PlantRow {
  const char *text;
  zv_function f;
  Layout layout;
};

class FxPlanted : public ErrorOfScheme {
protected:
  /* Defines probe with text in its body, runs it twice with args and gives
   * the holder of text; general is the first run's result. */
  zv_pointer classify(const std::string &text, const std::string &args, Layout layout) {
    std::string body = "(list " + text + " 1 2 3)";
    if (layout == Layout::in_inner_let)
      body = "(let ((w 0)) " + body + ")";
    eval(("(define (probe x y z q) " + body + ")").c_str());
    call_args = args;
    general = run();
    EXPECT_EQ(run(), general) << text << " with " << args;
    zv_pointer form = car(closure_body(eval("probe")));
    if (layout == Layout::in_inner_let)
      form = caddr(form);
    return cdr(form);
  }

  std::string run() {
    return eval_written(("(begin " + setup + " (error-of (lambda () (probe " + call_args + "))))").c_str());
  }

  /* The row's evaluator planted on text's holder gives the general result
   * for each set of arguments; fix writes a cache that the evaluator's
   * choice would write. */
  void check(const PlantRow &r, const char *const *arg_sets, size_t n, void (*fix)(zv_pointer) = nullptr) {
    for (size_t i = 0; i < n; i++) {
      zv_pointer h = classify(r.text, arg_sets[i], r.layout);
      if (fix)
        fix(car(h));
      set_fx_proc(h, r.f);
      EXPECT_EQ(run(), general) << fx_name(r.f) << " on " << r.text << " with " << arg_sets[i];
      EXPECT_EQ(run(), general) << fx_name(r.f) << " on " << r.text << " with " << arg_sets[i] << " (again)";
    }
  }

  std::string setup = "#f", call_args, general;
};

#endif
