/* Helpers for tests of the evaluators that function bodies are given: an
 * evaluator's name, and a fixture that defines a probe function around a
 * form and hands back the form's holder. */
#ifndef ZV_TESTS_FX_PROBE_H
#define ZV_TESTS_FX_PROBE_H

#include <string>

#include "core/cell.h"
#include "data/lists.h"
#include "init_fixture.h"
#include "optimizer/fx/fx_evaluators.h"

/* f's name in the evaluator list; "none" for no evaluator */
inline std::string name_of(zv_function f) {
  if (!f) return "none";
  const char *n = fx_name(f);
  return n ? n : "not an evaluator";
}

/* An interpreter with (error-of thunk), which gives the thunk's value or
 * (error type message). */
class FxProbe : public ErrorOfScheme {
protected:
  /* Defines (probe params) with the body (list text 1 2 3), run as the
   * body of probe-in. The constants keep text an argument of its own, so a
   * one-argument call cannot fold it away. With lead_params, probe-in has
   * three unused leading parameters that keep text's variables out of its
   * let's first slots: the evaluators seen are the selection's own, not the
   * let-relative rewriting's. */
  void define_probe(const std::string &params, const std::string &text) {
    std::string body = "(list " + text + " 1 2 3)";
    if (!lead_params) {
      eval(("(define (probe-in " + params + ") " + body + ")").c_str());
      eval("(define (probe . args) (apply probe-in args))");
      return;
    }
    eval(("(define (probe-in lead1 lead2 lead3 " + params + ") " + body + ")").c_str());
    eval("(define (probe . args) (apply probe-in #f #f #f args))");
  }
  /* the holder of text in probe-in's body: the pair whose car is the form */
  zv_pointer probe_holder() { return cdr(car(closure_body(eval("probe-in")))); }
  /* off where evaluators that read the let's first slots are planted */
  bool lead_params = true;
};

#endif
