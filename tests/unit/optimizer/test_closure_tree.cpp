/* The body of a closure rewritten for its own let when a call site of it
 * is classified: by the optimizer (one, two and three arguments) and by the
 * resolvers of unknown sites at their first run. Each callee's body is
 * stripped of its evaluator first, as if the walk at the closure's making
 * had found nothing to annotate; the site's classification gives it one,
 * which must read the parameters by slot. */
#include <gtest/gtest.h>

#include <string>

#include "core/cell.h"
#include "data/lists.h"
#include "optimizer/annotation.h"
#include "optimizer/sites/optimize.h"
#include "optimizer/steps/closure_calls.h"
#include "optimizer/sites/closure_tree.h"
#include "eval/eval_internal.h"
#include "init_fixture.h"
#include "optimizer/families.h"
#include "optimizer/fx/fx_evaluators.h"
#include "optimizer/fx/fx_selection.h"
#include "zv.h"

namespace {

class ClosureTree : public InitScheme {
protected:
  void SetUp() override {
    InitScheme::SetUp();
    if (!family_on(FAMILY_FX_LET_REWRITING) || !family_on(FAMILY_FX_SELECTION) ||
        !family_on(FAMILY_CALL_SITE_OPTIMIZER) || !family_on(FAMILY_CLOSURE_CALLS) ||
        !family_on(FAMILY_FX_COMPARISONS) || !family_on(FAMILY_FX_ARITHMETIC))
      GTEST_SKIP() << "the optimizer is off";
    eval("(define gv 0)");
  }

  std::string fx_of(zv_pointer h) {
    if (!has_flag(h, T_HAS_FX)) return "none";
    const char *n = fx_name(fx_proc(h));
    return n ? n : "?";
  }
  zv_pointer body_of(const char *name) { return closure_body(eval(name)); }
  /* name's body holder without its evaluator and not yet examined by the walk */
  void strip(const char *name) { clear_flag(body_of(name), T_HAS_FX | T_FX_TREED); }
  /* The holder of the call inside name's body (list (op x y)), given the
   * searching evaluator f as if annotated after the closure's walk. */
  zv_pointer plant(const char *name, zv_function f) {
    zv_pointer holder = cdr(car(body_of(name)));
    set_fx_proc(holder, f);
    clear_flag(holder, T_FX_TREED);
    return holder;
  }
};

/* Sites the optimizer classifies when the caller is made. */
TEST_F(ClosureTree, ClassifiedSites) {
  struct row {
    const char *callee, *name, *caller, *want;
  } rows[] = {
      {"(define (c1 x) (* x x))", "c1", "(define (k1 a) (c1 a))", "fx_sqr_t"},
      {"(define (c1a x) (* x x))", "c1a", "(define (k1a a) (c1a (car a)))", "fx_sqr_t"},
      {"(define (c2 x y) (< x y))", "c2", "(define (k2 a b) (c2 a b))", "fx_lt_tu"},
      {"(define (c2a x y) (<= x y))", "c2a", "(define (k2a a b) (c2a (car a) b))", "fx_leq_tu"},
      {"(define (c3 x y z) (>= x y))", "c3", "(define (k3 a b c) (c3 a b c))", "fx_geq_tu"},
  };
  for (const row &r : rows) {
    eval(r.callee);
    strip(r.name);
    eval(r.caller);
    EXPECT_EQ(fx_of(body_of(r.name)), r.want) << r.caller;
  }
}

/* A site of three fx arguments rewrites the callee's body only when the
 * site lies in code the optimizer has walked (its argument list is marked
 * for rewriting): a site classified again at run time, or resolved anew
 * after its callee changed. At the caller's making the mark comes after
 * the classification, and the callee's own making has walked its body. */
TEST_F(ClosureTree, ThreeFxArguments) {
  eval("(define (c3a x y z) (list (= x y)))");
  zv_pointer site = car(closure_body(eval("(define (k3a a) (c3a (car a) (cadr a) 1))")));
  zv_pointer f = eval("c3a");
  ASSERT_TRUE(is_optimized(site));
  ASSERT_EQ(opt1(site), f);
  ASSERT_TRUE(has_flag(cdr(site), T_FX_TREEABLE));
  zv_pointer h = plant("c3a", &fx_num_eq_ss);
  clear_flag(cdr(site), T_FX_TREEABLE);
  tree_closure_site(sc, site, f, 3);
  EXPECT_EQ(fx_of(h), "fx_num_eq_ss");
  set_flag(cdr(site), T_FX_TREEABLE);
  tree_closure_site(sc, site, f, 3);
  EXPECT_EQ(fx_of(h), "fx_num_eq_tu");
  EXPECT_EQ(eval_written("(k3a '(2 2))"), "(#t)");
  EXPECT_EQ(eval_written("(k3a '(2 3.5))"), "(#f)");
}

/* Sites whose callee is defined after the caller: resolved at their first run. */
TEST_F(ClosureTree, ResolvedSites) {
  struct row {
    const char *caller, *callee, *name, *call, *value, *want;
  } rows[] = {
      /* two symbols */
      {"(define (k4 a b) (c4 a b))", "(define (c4 x y) (= x y))", "c4", "(k4 2 2)", "#t", "fx_num_eq_tu"},
      /* two fx arguments */
      {"(define (k5 b) (c5 '3 b))", "(define (c5 x y) (* x y))", "c5", "(k5 4)", "12", "fx_multiply_tu"},
      /* three symbols */
      {"(define (k6 a b c) (c6 a b c))", "(define (c6 x y z) (< x y))", "c6", "(k6 1 2 3)", "#t", "fx_lt_tu"},
      /* one fx argument */
      {"(define (k7) (c7 '5))", "(define (c7 x) (* x x))", "c7", "(k7)", "25", "fx_sqr_t"},
  };
  for (const row &r : rows) {
    eval(r.caller);
    eval(r.callee);
    zv_pointer h = body_of(r.name);
    strip(r.name);
    EXPECT_EQ(eval_written(r.call), r.value) << r.call;
    EXPECT_EQ(eval_written(r.call), r.value) << r.call;
    EXPECT_EQ(fx_of(h), r.want) << r.call;
  }
}

/* A site of fx arguments in walked code resolved to a closure* call: its
 * arguments are rewritten for the let it runs in (i and j, its first two
 * slots). */
TEST_F(ClosureTree, ResolvedClosureStarArguments) {
  if (!family_on(FAMILY_UNKNOWN_CALL_SITES)) GTEST_SKIP();
  zv_pointer e = keep(eval("(let ((i '(1)) (j 2)) (curlet))"));
  zv_pointer f = eval("(define star3 (lambda* (x (y 0) (z 0)) (list z y x)))");
  zv_pointer site = code("(star3 i j 1)");
  zv_pointer args = cdr(site);
  zv_pointer old_code = sc->code, old_let = sc->curlet;
  sc->curlet = e;
  fx_annotate_args(sc, args, e);
  EXPECT_EQ(fx_of(args), "fx_s");
  EXPECT_EQ(fx_of(cdr(args)), "fx_s");
  set_flag(args, T_FX_TREEABLE);
  set_unsafe_optimize_op(site, OP_UNKNOWN_NA);
  set_opt3_count(args, 3);
  sc->code = site;
  sc->last_function = f;
  EXPECT_TRUE(op_unknown_na(sc));
  sc->code = old_code;
  sc->curlet = old_let;
  EXPECT_EQ(opt1(site), f);
  EXPECT_EQ(fx_of(args), "fx_t");
  EXPECT_EQ(fx_of(cdr(args)), "fx_u");
}

/* Only a safe closure of up to three plain parameters is rewritten: an
 * unsafe body may bind other names in the let, and a fourth parameter or a
 * rest parameter is a slot the rules know nothing of. */
TEST_F(ClosureTree, OnlySafeClosuresOfFewParameters) {
  struct row {
    const char *def, *name;
    bool rewritten;
  } rows[] = {
      {"(define (s2 x y) (list (< x y)))", "s2", true},
      {"(define (u2 x y) (define w 1) (list (< x y)))", "u2", false},
      {"(define (r2 x y . z) (list (< x y)))", "r2", false},
      {"(define (f4 x y z w) (list (< x y)))", "f4", false},
  };
  for (const row &r : rows) {
    zv_pointer f = eval(r.def);
    f = eval(r.name);
    zv_pointer body = closure_body(f);
    while (is_pair(cdr(body))) body = cdr(body);
    /* the holder of (< x y) inside (list ...), as the selection chose it */
    zv_pointer holder = cdr(car(body));
    set_fx_proc(holder, &fx_lt_ss);
    clear_flag(holder, T_FX_TREED);
    tree_closure_body(sc, f);
    EXPECT_EQ(fx_of(holder), r.rewritten ? "fx_lt_tu" : "fx_lt_ss") << r.def;
    EXPECT_EQ(has_flag(f, T_SAFE_CLOSURE), r.name[0] != 'u') << r.def;
  }
}

} // namespace
