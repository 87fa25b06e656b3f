/* The call steps that only the call-site optimizer chooses, run on forms
 * given their operation by hand: heads looked up or computed at each call
 * ((f), (f s), (f c), (f a), (f a b)), apply with two arguments, and the
 * unchecked safe C call on constants. Each case runs the form first on the
 * general path, then three times under its stored operation; all must agree
 * unless the step's own errors differ. */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/cell.h"
#include "core/lets.h"
#include "core/opcodes.h"
#include "core/scheme.h"
#include "data/lists.h"
#include "eval/error.h"
#include "eval/eval_internal.h"
#include "init_fixture.h"
#include "zv.h"

namespace {

/* The argument lists the recording functions received, and the order in
 * which the logging fx functions ran. */
std::vector<zv_pointer> lists_seen;
std::string fx_log;

/* A symbol's value, or a constant itself. */
zv_pointer fx_symbol(zv_scheme *sc, zv_pointer sym) {
  if (!is_symbol(sym)) return sym;
  zv_pointer v = lookup(sc, sym);
  return v ? v : unbound_variable(sc, sym);
}
zv_pointer fx_logged(zv_scheme *sc, zv_pointer sym) {
  fx_log += symbol_name(sym);
  return fx_symbol(sc, sym);
}
/* A fresh vector #(10 20 30), reachable from nothing but the step. */
zv_pointer fx_fresh_vector(zv_scheme *sc, zv_pointer) {
  zv_pointer v = zv_make_vector(sc, 3);
  for (zv_int i = 0; i < 3; i++) zv_vector_set(sc, v, i, zv_make_integer(sc, 10 * (i + 1)));
  return v;
}
/* A fresh closure, made by a nested evaluation (which uses every register). */
zv_pointer fx_fresh_closure(zv_scheme *sc, zv_pointer) { return zv_eval_c_string(sc, "(lambda (a b) (list b a))"); }
/* The symbol's value after a nested evaluation that allocates. */
zv_pointer fx_churn(zv_scheme *sc, zv_pointer sym) {
  zv_eval_c_string(sc, "(let loop ((i 0) (l ())) (if (< i 200) (loop (+ i 1) (cons i l)) (length l)))");
  return fx_symbol(sc, sym);
}
zv_pointer seen(zv_scheme *sc, zv_pointer args) {
  lists_seen.push_back(args);
  return zv_cons(sc, car(args), sc->nil);
}

class Calls : public InitScheme {
protected:
  void SetUp() override {
    InitScheme::SetUp();
    lists_seen.clear();
    fx_log.clear();
    zv_define_function(sc, "seen", seen, 1, 0, false, nullptr);
    zv_define_safe_function(sc, "seen-all", seen, 0, 0, true, nullptr);
    eval("(define x '(1 2))");
    eval("(define y 3)");
  }

  /* (define (probe) text): the body form, after one run on the general path
   * (its result in general_result). */
  zv_pointer probe(const char *text) {
    eval((std::string("(define (probe) ") + text + ")").c_str());
    general_result = run();
    return car(closure_body(eval("probe")));
  }
  /* The value of (probe), or (error type message). */
  std::string run() { return eval_written(("(catch #t probe " + error_outcome + ")").c_str()); }
  /* Three runs under the form's stored operation, which none of them changes. */
  void expect_runs(zv_pointer form, const std::string &want, const std::string &what) {
    opcode_t op = optimize_op(form);
    for (int i = 0; i < 3; i++) EXPECT_EQ(run(), want) << what << ", run " << i;
    EXPECT_EQ(optimize_op(form), op) << what;
  }

  std::string general_result;
};

/* general: what the general path gives when it differs. A head that cannot
 * be applied is reported with the argument values, as the general path
 * reports it. */
struct Case {
  const char *definitions, *form, *want, *general = nullptr;
};

/* ---- heads looked up at each evaluation ---- */

TEST_F(Calls, LookedUpHeads) {
  struct OpCase {
    opcode_t op;
    Case c;
  } cases[] = {
      {OP_S, {"(define (f) 42)", "(f)", "42"}},
      {OP_S, {"(define f list)", "(f)", "()"}},
      {OP_S, {"(define f 5)", "(f)", "(error syntax-error \"attempt to apply an integer 5 to () in (f)?\")"}},
      {OP_S, {"", "(nowhere)", "(error unbound-variable \"unbound variable nowhere\")"}},
      {OP_S_S, {"(define f car)", "(f x)", "1"}},
      {OP_S_S, {"(define (f a) (cons 0 a))", "(f x)", "(0 1 2)"}},
      {OP_S_S, {"(define-macro (f a) `',a)", "(f x)", "x"}},
      {OP_S_S, {"(define f 5)", "(f x)", "(error syntax-error \"attempt to apply an integer 5 to ((1 2)) in (f x)?\")"}},
      {OP_S_S, {"(define f car)", "(f nowhere)", "(error unbound-variable \"unbound variable nowhere\")"}},
      {OP_S_S, {"(define f #(a b c d))", "(f y)", "d"}},
      {OP_S_C, {"(define (f a) (* a 2))", "(f 3)", "6"}},
      {OP_S_C, {"(define f abs)", "(f -3)", "3"}},
      {OP_S_C, {"(define f \"abc\")", "(f 1)", "#\\b"}},
      {OP_S_C, {"(define-macro (f a) `(+ ,a 1))", "(f 3)", "4"}},
      {OP_S_C, {"(define f 5)", "(f 3)", "(error syntax-error \"attempt to apply an integer 5 to (3) in (f 3)?\")"}},
  };
  for (const OpCase &oc : cases) {
    const Case &c = oc.c;
    std::string what = std::string(op_name(oc.op)) + " " + c.definitions + " " + c.form;
    eval(c.definitions);
    zv_pointer form = probe(c.form);
    EXPECT_EQ(general_result, c.general ? c.general : c.want) << what << ", general path";
    set_form_op(form, oc.op);
    expect_runs(form, c.want, what);
  }
}

TEST_F(Calls, OneArgumentCFunctionsAreCalledOnTheScratchList) {
  zv_pointer form = probe("(seen x)");
  set_form_op(form, OP_S_S);
  lists_seen.clear();
  EXPECT_EQ(run(), "((1 2))");
  ASSERT_EQ(lists_seen.size(), 1u);
  EXPECT_EQ(lists_seen[0], sc->t1_1);

  /* a function taking any number of arguments goes through APPLY */
  form = probe("(seen-all x)");
  set_form_op(form, OP_S_S);
  lists_seen.clear();
  EXPECT_EQ(run(), "((1 2))");
  ASSERT_EQ(lists_seen.size(), 1u);
  EXPECT_NE(lists_seen[0], sc->t1_1);
}

/* A function that keeps its argument list gets a fresh one at every call. */
TEST_F(Calls, CopyArgsFunctionsGetFreshLists) {
  eval("(define (f . args) args)");
  for (opcode_t op : {OP_S_S, OP_S_C}) {
    zv_pointer form = probe(op == OP_S_S ? "(f y)" : "(f 3)");
    set_form_op(form, op);
    eval("(define r1 (probe))");
    eval("(define r2 (probe))");
    EXPECT_EQ(eval_written("(list r1 r2 (eq? r1 r2))"), "((3) (3) #f)") << op_name(op);
  }
}

/* ---- heads with fx arguments, looked up or computed ---- */

/* The form's fx annotations: each argument through fx, and for OP_A_A and
 * OP_A_AA the head as well (the call is the head's holder). */
void annotate(zv_pointer form, opcode_t op, zv_function head_fx, zv_function arg_fx) {
  for (zv_pointer h = cdr(form); is_pair(h); h = cdr(h)) set_fx_proc(h, arg_fx);
  if (op == OP_A_A || op == OP_A_AA) set_fx_proc(form, head_fx);
  set_form_op(form, op);
}

TEST_F(Calls, FxArguments) {
  Case one[] = {
      {"(define f car)", "(f x)", "1"},
      {"(define (f a) (cons 0 a))", "(f x)", "(0 1 2)"},
      {"(define-macro (f a) `',a)", "(f x)", "x"},
      {"(define (f . args) args)", "(f x)", "((1 2))"},
      {"(define f 5)", "(f x)", "(error syntax-error \"attempt to apply an integer 5 to ((1 2)) in (f x)?\")"},
      {"(define f car)", "(f nowhere)", "(error unbound-variable \"unbound variable nowhere\")"},
  };
  Case two[] = {
      {"(define f cons)", "(f x y)", "((1 2) . 3)"},
      {"(define (f a b) (list b a))", "(f x y)", "(3 (1 2))"},
      {"(define-macro (f a b) `'(,b ,a))", "(f x y)", "(y x)"},
      {"(define f #(#(a b) #(c d e f)))", "(f 1 y)", "f"},
      {"(define f 5)", "(f x y)", "(error syntax-error \"attempt to apply an integer 5 to ((1 2) 3) in (f x y)?\")"},
  };
  for (opcode_t op : {OP_S_A, OP_A_A})
    for (const Case &c : one) {
      std::string what = std::string(op_name(op)) + " " + c.definitions;
      eval(c.definitions);
      zv_pointer form = probe(c.form);
      EXPECT_EQ(general_result, c.general ? c.general : c.want) << what << ", general path";
      annotate(form, op, fx_symbol, fx_symbol);
      expect_runs(form, c.want, what);
    }
  for (opcode_t op : {OP_S_AA, OP_A_AA})
    for (const Case &c : two) {
      std::string what = std::string(op_name(op)) + " " + c.definitions;
      eval(c.definitions);
      zv_pointer form = probe(c.form);
      EXPECT_EQ(general_result, c.general ? c.general : c.want) << what << ", general path";
      annotate(form, op, fx_symbol, fx_symbol);
      expect_runs(form, c.want, what);
    }
}

/* In order, as the general path computes them: the first one's error comes first. */
TEST_F(Calls, TwoFxArgumentsAreComputedInOrder) {
  eval("(define f list)");
  for (opcode_t op : {OP_S_AA, OP_A_AA}) {
    zv_pointer form = probe("(f x y)");
    annotate(form, op, fx_logged, fx_logged);
    fx_log.clear();
    EXPECT_EQ(run(), "((1 2) 3)");
    EXPECT_EQ(fx_log, op == OP_A_AA ? "fxy" : "xy") << op_name(op);
  }
}

/* A head computed fresh, and arguments whose computation allocates and runs
 * nested evaluations: the head and the values so far must survive. */
TEST_F(Calls, ComputedHeadsSurviveTheirArguments) {
  zv_pointer form = probe("(f y)");
  eval("(define y 1)");
  annotate(form, OP_A_A, fx_fresh_vector, fx_churn);
  expect_runs(form, "20", "a fresh vector");

  eval("(define f #f)");
  form = probe("(f x y)");
  annotate(form, OP_A_AA, fx_fresh_closure, fx_churn);
  expect_runs(form, "(1 (1 2))", "a fresh closure");
}

/* ---- apply with two arguments ---- */

TEST_F(Calls, ApplyWithTwoArguments) {
  eval("(define (keep . args) args)");
  eval("(define dotted '(1 . 2))");
  eval("(define circular (let ((c (list 1 2))) (set-cdr! (cdr c) c) c))");
  eval("(define numbers '(1 2 3))");
  eval("(define nested '((1 2)))");
  struct ApplyCase {
    const char *f, *lst, *want;
    bool like_apply; /* the general path (apply itself) gives the same */
  } cases[] = {
      {"+", "numbers", "6", true},
      {"keep", "numbers", "(1 2 3)", true},
      {"car", "nested", "1", true},
      {"+", "dotted", "(error wrong-type-arg \"apply's last argument should be a proper list: (+ (1 . 2))\")", true},
      {"+", "y", "(error wrong-type-arg \"apply's last argument should be a proper list: (+ 3)\")", true},
      {"+", "circular",
       "(error wrong-type-arg \"apply's last argument should be a proper list: (+ #1=(1 2 . #1#))\")", true},
      {"keep", "circular",
       "(error wrong-type-arg \"apply's last argument should be a proper list: (keep #1=(1 2 . #1#))\")", true},
      /* a function that keeps its list: the list is checked before it is copied */
      {"keep", "dotted", "(error wrong-type-arg \"apply's last argument should be a proper list: (keep (1 . 2))\")",
       true},
      {"keep", "y", "(error wrong-type-arg \"apply's last argument should be a proper list: (keep 3)\")", true},
      {"nowhere", "numbers", "(error unbound-variable \"unbound variable nowhere\")", true},
  };
  for (opcode_t op : {OP_APPLY_SS, OP_APPLY_SA}) {
    for (const ApplyCase &c : cases) {
      std::string text = std::string("(apply ") + c.f + " " + c.lst + ")";
      std::string what = std::string(op_name(op)) + " " + text;
      zv_pointer form = probe(text.c_str());
      if (c.like_apply) {
        EXPECT_EQ(general_result, c.want) << what << ", general path";
      }
      if (op == OP_APPLY_SS) {
        set_opt2(form, caddr(form));
      } else {
        set_fx_proc(cddr(form), fx_symbol);
      }
      set_form_op(form, op);
      expect_runs(form, c.want, what);
    }
  }
  /* the copy is fresh; OP_APPLY_SL passes its known-fresh list as it is */
  zv_pointer form = probe("(apply keep numbers)");
  set_opt2(form, caddr(form));
  set_form_op(form, OP_APPLY_SS);
  EXPECT_EQ(eval_written("(eq? (probe) numbers)"), "#f");
  set_fx_proc(cddr(form), fx_symbol);
  set_form_op(form, OP_APPLY_SL);
  EXPECT_EQ(eval_written("(eq? (probe) numbers)"), "#t");
  expect_runs(form, "(1 2 3)", "apply_sl");
}

/* ---- the unchecked safe C call on constants ---- */

TEST_F(Calls, SafeCallOnConstantsGetsTheCodesOwnArguments) {
  zv_pointer form = probe("(seen-all 1 2 3)");
  set_opt1(form, eval("seen-all"));
  set_opt2(form, reinterpret_cast<zv_pointer>(&seen));
  set_form_op(form, HOP_SAFE_C_NC);
  lists_seen.clear();
  expect_runs(form, "(1)", "h_safe_c_nc");
  ASSERT_EQ(lists_seen.size(), 3u);
  for (zv_pointer p : lists_seen) EXPECT_EQ(p, cdr(form));
}

} // namespace
