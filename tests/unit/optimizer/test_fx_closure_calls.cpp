/* The fx evaluators of calls of safe closures: which evaluator a call site
 * gets as the argument of another call, the values and errors of each
 * evaluator planted in such a site (the members that skip the let among
 * them), calls that allocate nothing, and a callee or body changed under a
 * site, which then takes the general path. */
#include <gtest/gtest.h>

#include <string>

#include "core/cell.h"
#include "core/lets.h"
#include "core/scheme.h"
#include "core/stacks.h"
#include "optimizer/annotation.h"
#include "eval/eval_internal.h"
#include "core/opcodes.h"
#include "optimizer/families.h"
#include "optimizer/fx/fx_evaluators.h"
#include "init_fixture.h"
#include "zv.h"

namespace {

class FxClosureCalls : public InitScheme {
protected:
  void SetUp() override {
    InitScheme::SetUp();
    for (const char *def :
         {"(define-constant (c-add1 x) (+ x 1))", "(define-constant (c-sub1 x) (- x 1))",
          "(define-constant (c-add2 x) (+ x 2))", "(define-constant (c-vref x) (vector-ref x 2))",
          "(define-constant (c-sqr x) (* x x))", "(define-constant (c-abs x) (abs x))",
          "(define-constant (c-head x) (and (pair? x) (car x)))",
          "(define-constant (c-big x) (and (integer? x) (> x 3)))",
          "(define-constant (c-other x) (and (pair? z) (car x)))", "(define z '(1))",
          "(define-constant (c-pair x y) (list x y))", "(define-constant (c-3 x y w) (vector w y x))",
          "(define-constant (c-thunk) (list 1 2))", "(define (m-add1 x) (+ x 1))",
          "(define-constant (c-inc x) (+ 1 x))", "(define (m-inc x) (+ 1 x))"})
      eval(def);
  }
  /* The holder of the call inside the first body form of caller name:
   * (g (f ...)) gives the pair whose car is (f ...). */
  zv_pointer inner_holder(const char *name) { return cdr(car(closure_body(zv_name_to_value(sc, name)))); }
  std::string fx_of(zv_pointer holder) {
    if (!has_flag(holder, T_HAS_FX)) return "none";
    const char *n = fx_name(fx_proc(holder));
    return n ? n : "?";
  }
};

const bool fx_on = family_on(FAMILY_CALL_SITE_OPTIMIZER) && family_on(FAMILY_CLOSURE_CALLS) &&
                   family_on(FAMILY_FX_CLOSURE_CALLS) && family_on(FAMILY_FX_SELECTION);

/* What each call shape gets as an argument of a safe C call. */
TEST_F(FxClosureCalls, EachSiteGetsItsEvaluator) {
  if (!fx_on) GTEST_SKIP() << "fx closure calls are off";
  const struct {
    const char *def, *op, *fx;
  } cases[] = {
      /* a body that is one C call on the parameter: computed without binding it */
      {"(define (k1 y) (list (c-add1 y)))", "h_safe_closure_s_to_sc", "fx_safe_closure_s_to_add1"},
      {"(define (k2 y) (list (c-add1 (car y))))", "h_safe_closure_a_to_sc", "fx_safe_closure_a_to_sc"},
      {"(define (k3 y) (list (c-add1 3)))", "h_safe_closure_a_to_sc", "fx_safe_closure_a_to_sc"},
      {"(define (kg y) (list (c-vref y)))", "h_safe_closure_s_to_sc", "fx_safe_closure_s_to_vref"},
      {"(define (kh y) (list (c-vref (car y))))", "h_safe_closure_a_to_sc", "fx_safe_closure_a_to_vref"},
      {"(define (ki y) (list (c-abs y)))", "h_safe_closure_s_to_s", "fx_safe_closure_s_to_s"},
      {"(define (kj y) (list (c-inc y)))", "h_safe_closure_s_a", "fx_safe_closure_t_a"},
      {"(define (kk y) (list (c-inc (car y))))", "h_safe_closure_a_a", "fx_safe_closure_a_a"},
      {"(define (k4 y) (list (c-head y)))", "h_safe_closure_s_a", "fx_safe_closure_s_and_pair"},
      {"(define (k5 y) (list (c-other y)))", "h_safe_closure_s_a", "fx_safe_closure_s_and_2a"},
      {"(define (k6 y) (list (c-big y)))", "h_safe_closure_s_a", "fx_safe_closure_s_and_2a"},
      {"(define (k7 y) (list (c-big (car y))))", "h_safe_closure_a_a", "fx_safe_closure_a_and_2a"},
      {"(define (k8 y) (list (c-sqr y)))", "h_safe_closure_s_a", "fx_safe_closure_s_sqr"},
      {"(define (k9 y w) (list (c-pair y w)))", "h_safe_closure_ss_a", "fx_safe_closure_ss_a"},
      {"(define (ka y w) (list (c-pair 1 y)))", "h_safe_closure_aa_a", "fx_safe_closure_aa_a"},
      /* a symbol and a constant: the SC shape, started by the loop */
      {"(define (kf y w) (list (c-pair y 1)))", "h_safe_closure_sc_o", "none"},
      {"(define (kb y w) (list (c-pair (car y) w)))", "h_safe_closure_aa_a", "fx_safe_closure_aa_a"},
      {"(define (kc y w) (list (c-3 y w y)))", "h_safe_closure_3s_a", "fx_safe_closure_3s_a"},
      {"(define (kd y w) (list (c-thunk)))", "h_safe_thunk_a", "fx_safe_thunk_a"},
      /* a binding that may change: the checked twin, which no evaluator computes */
      {"(define (ke y) (list (m-add1 y)))", "safe_closure_s_to_sc", "none"},
      {"(define (kl y) (list (m-inc y)))", "safe_closure_s_a", "none"},
  };
  for (const auto &c : cases) {
    eval(c.def);
    std::string name = std::string(c.def).substr(9, 2);
    zv_pointer h = inner_holder(name.c_str());
    EXPECT_EQ(op_name(optimize_op(car(h))), std::string(c.op)) << c.def;
    EXPECT_EQ(fx_of(h), c.fx) << c.def;
  }
}

/* Two calls of closures whose bodies are one C call on the parameter and a
 * constant, as the arguments of a C call: each computed by its own
 * evaluator, found in its argument's holder. */
TEST_F(FxClosureCalls, TwoOneCallBodiesAsArguments) {
  if (!fx_on) GTEST_SKIP() << "fx closure calls are off";
  eval("(define (kff a b) (+ (c-add1 a) (c-vref b)))");
  zv_pointer form = car(closure_body(zv_name_to_value(sc, "kff")));
  EXPECT_EQ(optimize_op(form) & ~1, OP_SAFE_C_FF) << op_name(optimize_op(form));
  EXPECT_EQ(fx_of(cdr(cadr(form))), "fx_safe_closure_s_to_add1");
  EXPECT_EQ(fx_of(cdr(caddr(form))), "fx_safe_closure_s_to_vref");
  for (int i = 0; i < 2; i++) EXPECT_EQ(eval_written("(kff 1 (vector 1 2 3))"), "5");
  EXPECT_EQ(eval_written("(catch #t (lambda () (kff 1 (vector 1))) (lambda (t i) (apply format #f i)))"),
            "\"vector-ref second argument, 2, is out of range (it is too large)\"");
}

/* Each evaluator planted in the argument holder of (list (f ...)): values,
 * the general path's errors, and the general path when the body is not of
 * the evaluator's shape. */
TEST_F(FxClosureCalls, PlantedEvaluatorsGiveTheGeneralValues) {
  if (!fx_on) GTEST_SKIP() << "fx closure calls are off";
  const struct {
    const char *callee;
    zv_function f;
    const char *arg, *want;
  } cases[] = {
      {"c-add1", fx_safe_closure_s_to_add1, "41", "(42)"},
      {"c-add1", fx_safe_closure_s_to_add1, "8191", "(8192)"},
      {"c-add1", fx_safe_closure_s_to_add1, "-5", "(-4)"},
      {"c-add1", fx_safe_closure_s_to_add1, "1.5", "(2.5)"},
      {"c-add1", fx_safe_closure_s_to_add1, "\"a\"", "+ first argument, \"a\", is a string but should be a number"},
      {"c-sub1", fx_safe_closure_s_to_sub1, "0", "(-1)"},
      {"c-sub1", fx_safe_closure_s_to_sub1, "'a", "- first argument, a, is a symbol but should be a number"},
      {"c-add2", fx_safe_closure_s_to_sc, "40", "(42)"},
      {"c-add2", fx_safe_closure_s_to_add1, "40", "(42)"}, /* not (+ x 1): the general way */
      {"c-add1", fx_safe_closure_s_to_sub1, "40", "(41)"},
      {"c-vref", fx_safe_closure_s_to_vref, "(vector 1 2 3)", "(3)"},
      {"c-vref", fx_safe_closure_s_to_vref, "(vector 1 2)",
       "vector-ref second argument, 2, is out of range (it is too large)"},
      {"c-vref", fx_safe_closure_s_to_vref, "5", "vector-ref first argument, 5, is an integer but should be a vector"},
      {"c-vref", fx_safe_closure_s_to_sc, "(vector 4 5 6)", "(6)"},
      {"c-abs", fx_safe_closure_s_to_s, "-3", "(3)"},
      {"c-add1", fx_safe_closure_s_to_s, "3", "(4)"}, /* not (op x): the general way */
      {"c-sqr", fx_safe_closure_s_sqr, "7", "(49)"},
      {"c-sqr", fx_safe_closure_s_sqr, "\"s\"", "* first argument, \"s\", is a string but should be a number"},
      {"c-head", fx_safe_closure_s_and_pair, "'(1 2)", "(1)"},
      {"c-head", fx_safe_closure_s_and_pair, "3", "(#f)"},
      {"c-big", fx_safe_closure_s_and_pair, "5", "(#t)"}, /* not (pair? x): as and */
      {"c-big", fx_safe_closure_s_and_2a, "5", "(#t)"},
      {"c-big", fx_safe_closure_s_and_2a, "2.5", "(#f)"},
  };
  for (const auto &c : cases) {
    std::string def = std::string("(define (pl y) (list (") + c.callee + " y)))";
    eval(def.c_str());
    zv_pointer h = inner_holder("pl");
    ASSERT_TRUE(has_flag(h, T_HAS_FX)) << def;
    set_fx_proc(h, c.f);
    std::string call = std::string("(catch #t (lambda () (pl ") + c.arg + ")) (lambda (t i) (apply format #f i)))";
    for (int i = 0; i < 2; i++) {
      zv_pointer r = eval(call.c_str());
      EXPECT_EQ(zv_is_string(r) ? std::string(zv_string(r)) : written(r), c.want) << def << " " << c.arg;
    }
  }
  /* the a members: the argument computed by its own evaluator */
  const struct {
    const char *callee;
    zv_function f;
    const char *arg, *want;
  } a_cases[] = {
      {"c-add2", fx_safe_closure_a_to_sc, "(list 40)", "(42)"},
      {"c-vref", fx_safe_closure_a_to_vref, "(list (vector 1 2 3))", "(3)"},
      {"c-sqr", fx_safe_closure_a_sqr, "(list 1.5)", "(2.25)"},
      {"c-big", fx_safe_closure_a_and_2a, "(list 9)", "(#t)"},
      {"c-add1", fx_safe_closure_a_to_vref, "(list 1)", "(2)"}, /* not vector-ref: the general way */
  };
  for (const auto &c : a_cases) {
    std::string def = std::string("(define (pa y) (list (") + c.callee + " (car y))))";
    eval(def.c_str());
    zv_pointer h = inner_holder("pa");
    ASSERT_TRUE(has_flag(h, T_HAS_FX)) << def;
    set_fx_proc(h, c.f);
    std::string call = std::string("(pa ") + c.arg + ")";
    for (int i = 0; i < 2; i++) EXPECT_EQ(eval_written(call.c_str()), c.want) << def << " " << c.arg;
  }
}

/* The argument read from the first slot of the current let. */
TEST_F(FxClosureCalls, FirstSlotArgument) {
  if (!fx_on) GTEST_SKIP() << "fx closure calls are off";
  eval("(define (pt y) (list (c-add1 y)))");
  zv_pointer h = inner_holder("pt");
  set_fx_proc(h, fx_safe_closure_t_a);
  EXPECT_EQ(eval_written("(pt 9)"), "(10)");
}

/* Calls through the evaluators allocate nothing, leave the stack and the
 * caller's let as they were, and leave the own let holding the last values. */
TEST_F(FxClosureCalls, CallsAllocateNothing) {
  if (!fx_on) GTEST_SKIP() << "fx closure calls are off";
  eval("(define-constant (c-sum x y) (+ x y))");
  eval("(define-constant (c-sum3 x y w) (+ x y w))");
  eval("(define (loop-body y w) (+ 0 (c-add1 y)) (+ 0 (c-add1 (+ y 1))) (+ 0 (c-sum y w)) (+ 0 (c-sum y (+ w 1)))"
       " (+ 0 (c-sum3 y w y)) (not (c-head y)) (not (c-big y)))");
  eval("(loop-body 1 2)");
  zv_pointer e = eval("(let ((y 1) (w 2)) (curlet))");
  zv_gc_protect(sc, e);
  for (zv_pointer p = closure_body(zv_name_to_value(sc, "loop-body")); is_pair(p); p = cdr(p)) {
    zv_pointer form = car(p);
    std::string what = written(form);
    std::string f = fx_of(is_pair(cddr(form)) ? cddr(form) : cdr(form));
    EXPECT_EQ(f.find("fx_safe_closure_"), 0u) << what << " " << f;
    zv_pointer first = zv_eval(sc, form, e);
    auto free_before = sc->free_heap_top;
    int64_t depth = stack_depth(sc);
    for (int i = 0; i < 200; i++) EXPECT_EQ(zv_eval(sc, form, e), first) << what;
    EXPECT_EQ(sc->free_heap_top, free_before) << what;
    EXPECT_EQ(stack_depth(sc), depth) << what;
  }
  EXPECT_EQ(written(slot_value(let_slots(closure_let(zv_name_to_value(sc, "c-sum"))))), "1");
}

/* A site whose cached callee is no longer what its head names, or whose
 * callee's body is no longer one fx form, takes the general path. */
TEST_F(FxClosureCalls, ChangedCalleeTakesTheGeneralPath) {
  if (!fx_on) GTEST_SKIP() << "fx closure calls are off";
  eval("(define (pc y) (list (c-inc y)))");
  EXPECT_EQ(eval_written("(pc 1)"), "(2)");
  zv_pointer h = inner_holder("pc");
  ASSERT_EQ(fx_of(h), "fx_safe_closure_t_a"); /* y is the first slot of pc's let */
  /* the site's cache now holds another closure than the head names */
  zv_pointer site = car(h);
  zv_pointer other = eval("(lambda (x) (- x 1))");
  zv_gc_protect(sc, other);
  zv_pointer cached = opt1(site);
  set_opt1(site, other);
  EXPECT_EQ(eval_written("(pc 1)"), "(2)");
  set_opt1(site, cached);
  /* a callee whose body has two forms */
  eval("(define-constant (c-two x) (+ x 1) (+ x 2))");
  eval("(define (pd y) (list (c-inc y)))");
  zv_pointer hd = inner_holder("pd");
  set_opt1(car(hd), zv_name_to_value(sc, "c-two"));
  set_car(car(hd), zv_make_symbol(sc, "c-two"));
  EXPECT_EQ(eval_written("(pd 1)"), "(3)");
  EXPECT_EQ(eval_written("(catch #t (lambda () (pd 'a)) (lambda (t i) t))"), "wrong-type-arg");
}

/* *error-hook* calls the closure whose fx call raised the error: the let the
 * error names keeps the parameters of that call. */
TEST_F(FxClosureCalls, ErrorHookCallingTheFailedClosure) {
  if (!fx_on) GTEST_SKIP() << "fx closure calls are off";
  for (const char *def : {"(define-constant (ce x) (+ 1 (car x)))", "(define (hook-call) (list (ce '(41))))",
                          "(define seen #f)", "(define (outer y) (list (ce y)))",
                          "(set! (hook-functions *error-hook*) (list (lambda (h) (set! seen (hook-call)))))"})
    eval(def);
  EXPECT_EQ(fx_of(inner_holder("outer")), "fx_safe_closure_t_a");
  eval("(outer 5)");
  eval("(set! (hook-functions *error-hook*) ())");
  EXPECT_EQ(eval_written("(list seen ((outlet (owlet)) 'x))"), "((42) 5)");
}

} // namespace
