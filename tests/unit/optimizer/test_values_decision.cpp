/* The one predicate of several values and the decision the install points
 * take from it: what a call gives by its callee (a built-in before and after
 * an object is open, values, a host's C function, a closure by its body's
 * tails, an unknown head, data applied to indices), what a form with a tail
 * gives with and without stripped tails, and the rows the tables mark. */
#include <gtest/gtest.h>

#include "core/cell.h"
#include "core/opcodes.h"
#include "init_fixture.h"
#include "optimizer/fx/fx_evaluators.h"
#include "optimizer/values_decision.h"
#include "zv.h"

namespace {

zv_pointer host_values(zv_scheme *sc, zv_pointer args) {
  return zv_call(sc, zv_name_to_value(sc, "values"), zv_list(sc, 2, zv_car(args), zv_car(args)));
}

class ValuesDecision : public InitScheme {
protected:
  void SetUp() override {
    InitScheme::SetUp();
    zv_define_safe_function(sc, "hv", host_values, 1, 0, false, "");
    zv_define_typed_function(sc, "hvt", host_values, 1, 0, false, "", zv_nil(sc));
    /* shadowed first: the names the last walk bound locally stay listed */
    eval("(begin (define (shadowed x) (let ((car two)) (car x))) (define (one x) (car x))"
         " (define (two x) (values x 1)) (define (via-host x) (hv x))"
         " (define (count-down n) (if (= n 0) 'done (count-down (- n 1)))) (define (by-branch x) (if x (two x) 0))"
         " (define v (vector 1 2)) (define m (make-vector '(2 2) 0)) (define l (list 1 2)))");
  }
  bool may(const char *text, bool stripped_tails = true) { return may_give_values(sc, code(text), stripped_tails); }
};

TEST_F(ValuesDecision, CallsAnswerByTheirCallee) {
  struct {
    const char *call;
    bool before_open, after_open;
  } rows[] = {
      {"(car x)", false, true},         {"(+ x 1)", false, true},        {"(values 1 2)", true, true},
      {"(values 1)", false, false},     {"(values)", true, true},         {"(apply car x)", true, true},
      {"(hv x)", true, true},           {"(hvt x)", true, true},          {"(one x)", false, true},
      {"(two x)", true, true},          {"(via-host x)", true, true},     {"(count-down 3)", false, false},
      {"(by-branch x)", true, true},    {"(shadowed x)", true, true},     {"(no-such-function x)", true, true},
      {"((lambda (y) y) 1)", true, true}, {"(v 0)", false, false},        {"(v 0 1)", true, true},
      {"(m 0 1)", false, false},        {"(l 0)", false, false},          {"(x 'a)", true, true},
      {"'(car x)", false, false},       {"x", false, false},              {"(lambda () (values 1 2))", false, false},
  };
  for (auto &r : rows) EXPECT_EQ(may(r.call), r.before_open) << r.call << " before an object is open";
  eval("(openlet (inlet))");
  for (auto &r : rows) EXPECT_EQ(may(r.call), r.after_open) << r.call << " once an object is open";
}

TEST_F(ValuesDecision, FormsWithTailsAnswerByTheirTails) {
  struct {
    const char *form;
    bool stripped, exact;
  } rows[] = {
      {"(if x (car x) 1)", true, false}, {"(if x 1 2)", false, false},       {"(begin (car x) 1)", false, false},
      {"(and x (hv x))", true, true},     {"(cond (x 1) (else (two x)))", true, true},
      {"(let ((car cdr)) (car x))", true, true}, {"(cond ((car x)) (else 1))", true, false},
      {"(when x (count-down 1))", true, false},
      {"(do ((i 0 (+ i 1))) ((= i 2) (two i)))", true, true},
      {"(do ((i 0 (+ i 1))) ((= i 2)) (two i))", false, false},
      {"(let-temporarily ((x 1)) (car x))", true, false},
  };
  for (auto &r : rows) {
    EXPECT_EQ(may(r.form), r.stripped) << r.form << " with stripped tails";
    EXPECT_EQ(may(r.form, false), r.exact) << r.form << " in the current epoch";
  }
}

/* A marked row is refused where an operand it computes in place, or a call
 * nested in it, may give several values; an unmarked row never is. */
TEST_F(ValuesDecision, MarkedRowsAreRefusedByTheirOperands) {
  struct {
    opcode_t op;
    const char *form;
    bool refused;
  } rows[] = {
      {HOP_SAFE_C_opSq_C, "(list (car x) 'r)", false},
      {HOP_SAFE_C_opSq_C, "(list (hv x) 'r)", true},
      {HOP_SAFE_C_S_opSq, "(list x (two x))", true},
      {HOP_SAFE_C_SA, "(list x (abs (hv x)))", true},
      {HOP_SAFE_C_SA, "(list x (abs x))", false},
      {HOP_SAFE_C_A, "(list (hv x))", false},
      {OP_LET_TEMP_FX_1, "(let-temporarily ((g (hv x))) g)", true},
      {OP_LET_TEMP_FX_1, "(let-temporarily ((g (car x))) g)", false},
      {OP_IMPLICIT_VECTOR_SET_3, "(set! (v (hv 0)) 1)", true},
      {OP_AND_S_2, "(and (car x) (cdr x))", false},
  };
  for (auto &r : rows) EXPECT_EQ(op_refused(sc, r.op, code(r.form)), r.refused) << op_name(r.op) << " " << r.form;
  EXPECT_TRUE(fx_refused(sc, fx_c_opsq_c, code("(list (hv x) 'r)")));
  EXPECT_FALSE(fx_refused(sc, fx_c_a, code("(list (hv x))")));
  eval("(openlet (inlet))");
  EXPECT_TRUE(op_refused(sc, OP_AND_S_2, code("(and (car x) (cdr x))")));
  EXPECT_TRUE(fx_refused(sc, fx_and_s_2, code("(and (car x) (cdr x))")));
}

} // namespace
