/* Running planted code: a test plants an evaluator and the form it is
 * handed, and the built-in run-fx, called from Scheme, runs the one on the
 * other, so the evaluator is held to the general path on the same form. */
#ifndef ZV_TESTS_PLANTED_RUN_H
#define ZV_TESTS_PLANTED_RUN_H

#include <string>

#include "core/cell.h"
#include "init_fixture.h"
#include "zv.h"

inline zv_function planted_fx = nullptr;
inline zv_pointer planted_expr = nullptr;
inline zv_pointer run_fx(zv_scheme *sc, zv_pointer) { return planted_fx(sc, planted_expr); }

/* Where the planted body runs: in probe's own let (slots a, b, c), or in an
 * inner let (slots x, y, z) whose outlet is probe's. */
enum context_t { OWN, INNER };

/* An interpreter with (error-of thunk), run-fx, a global gv, and nothing
 * planted yet. */
class PlantedRun : public ErrorOfScheme {
protected:
  void SetUp() override {
    ErrorOfScheme::SetUp();
    zv_define_function(sc, "run-fx", run_fx, 0, 0, false, nullptr);
    eval("(define gv 'global-value)");
    planted_fx = nullptr;
    planted_expr = nullptr;
  }

  /* The value (or error) of body in the context, in (probe a b c) called
   * with args. */
  std::string run(context_t where, const std::string &body, const char *args) {
    std::string inner = where == OWN ? body : "(let ((x 10) (y 20) (z 30)) " + body + ")";
    eval(("(define (probe a b c) " + inner + ")").c_str());
    return eval_written(("(error-of (lambda () (probe " + std::string(args) + ")))").c_str());
  }
};

#endif
