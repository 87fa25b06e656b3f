/* The let-relative rewriting: which evaluator a holder ends with once the
 * variables of the let its code runs in are known, for functions made by
 * the optimizer (whose bodies are rewritten for their parameters) and for
 * code handed to the walkers by hand. */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/cell.h"
#include "core/lets.h"
#include "core/symbols.h"
#include "data/lists.h"
#include "eval/eval_internal.h"
#include "eval/forms.h"
#include "init_fixture.h"
#include "optimizer/families.h"
#include "optimizer/fx/fx_evaluators.h"
#include "optimizer/fx/fx_tree.h"
#include "zv.h"

namespace {

class FxTree : public InitScheme {
protected:
  void SetUp() override {
    InitScheme::SetUp();
    if (!family_on(FAMILY_FX_LET_REWRITING) || !family_on(FAMILY_FX_SELECTION)) GTEST_SKIP();
    eval("(define gv 1)");
  }
  zv_pointer sym(const char *name) { return zv_make_symbol(sc, name); }

  /* The name of holder h's evaluator, "none" without one. */
  std::string fx_of(zv_pointer h) {
    if (!has_flag(h, T_HAS_FX)) return "none";
    const char *n = fx_name(fx_proc(h));
    return n ? n : "?";
  }

  /* The evaluator of the one body form of a function made from text, or
   * of the one body form of the let that is its body: the let is classified
   * at its first run, so the function is called once (on lists; an error
   * is caught). */
  std::string body_fx(const std::string &text) {
    zv_pointer f = keep(eval(text.c_str()));
    zv_pointer body = closure_body(f);
    if (is_pair(car(body)) && car(car(body)) == sc->let_symbol) {
      zv_define_variable(sc, "tf-run", f);
      eval("(catch #t (lambda () (apply tf-run (make-list (car (arity tf-run)) (list 1 2)))) (lambda a #f))");
      return fx_of(cddr(car(body)));
    }
    return fx_of(body);
  }

  /* Code read from text whose symbol elements are holders with fx_s. */
  zv_pointer symbol_holders(const char *text) {
    zv_pointer code = keep(eval(text));
    mark_symbols(code);
    return code;
  }
  void mark_symbols(zv_pointer p) {
    for (; is_pair(p); p = cdr(p)) {
      if (is_symbol(car(p)) && !has_flag(car(p), T_DEFINER | T_BINDER)) set_fx_proc(p, &fx_s);
      if (is_pair(car(p))) mark_symbols(car(p));
    }
  }
  /* The holder of element i (0-based) of list p. */
  zv_pointer nth_pair(zv_pointer p, int i) {
    while (i-- > 0) p = cdr(p);
    return p;
  }
};

/* ---- symbol holders ---- */

TEST_F(FxTree, SymbolReadsBySlot) {
  struct row {
    const char *code, *want;
  } rows[] = {
      {"(begin (define (tf x) x) tf)", "fx_t"},
      {"(begin (define (tf x y) y) tf)", "fx_u"},
      {"(begin (define (tf x y z) z) tf)", "fx_v"},
      {"(begin (define (tf a b c d) d) tf)", "fx_s"}, /* a fourth slot is searched */
      {"(begin (define (tf x . r) r) tf)", "fx_s"},   /* so is a rest parameter */
      {"(begin (define (tf x) gv) tf)", "fx_g"},
      {"(begin (define (tf w) (let ((x 1)) x)) tf)", "fx_t"},
  };
  for (const row &r : rows) EXPECT_EQ(body_fx(r.code), r.want) << r.code;
}

/* ---- compound holders ---- */

TEST_F(FxTree, CallsOnParameters) {
  struct row {
    const char *code;
    std::string want;
  } rows[] = {
      /* safe C calls through the generic entry */
      {"(begin (define (tf x) (list x)) tf)", "fx_c_t_direct"},
      {"(begin (define (tf x y z) (list z)) tf)", "fx_c_v_direct"},
      {"(begin (define (tf w) (let ((x 1)) (list w))) tf)", "fx_c_o_direct"},
      {"(begin (define (tf x y) (list x y)) tf)", "fx_c_tu_direct"},
      {"(begin (define (tf x y z) (list x z)) tf)", "fx_c_ts_direct"},
      {"(begin (define (tf x y) (list y x)) tf)", "fx_c_st_direct"},
      {"(begin (define (tf x y) (list gv x)) tf)", "fx_c_gt_direct"},
      {"(begin (define (tf x y z) (list y z)) tf)", "fx_c_uv"},
      {"(begin (define (tf x) (list x 1)) tf)", "fx_c_tc_direct"},
      {"(begin (define (tf x y) (list y 1)) tf)", "fx_c_sc_direct"}, /* no rule */
      
      
      {"(begin (define (tf x) (list 1 x)) tf)", "fx_c_ct_direct"},
      {"(begin (define (tf x y) (list 1 y)) tf)", "fx_c_cu"},
      {"(begin (define (tf x y z) (list x y z)) tf)", "fx_c_tuv"},
      {"(begin (define (tf x y w) (list x y gv)) tf)", "fx_c_tus"},
      {"(begin (define (tf x y) (list y x y)) tf)", "fx_c_sts"},
      {"(begin (define (tf x y) (list x 1 y)) tf)", "fx_c_tcu_direct"},
      {"(begin (define (tf x y z) (list x 1 z)) tf)", "fx_c_tcs_direct"},
      {"(begin (define (tf x y) (list x y 1)) tf)", "fx_c_tuc"},
      {"(begin (define (tf x y z) (list 1 x z)) tf)", "fx_c_ctv"},
      /* built-ins done inline */
      {"(begin (define (tf x) (+ x 1)) tf)", "fx_add_t1"},
      {"(begin (define (tf x y) (+ y 1)) tf)", "fx_add_u1"},
      {"(begin (define (tf x y z) (+ z 1)) tf)", "fx_add_v1"},
      {"(begin (define (tf w) (let ((x 1)) (+ w 1))) tf)", "fx_add_s1"}, /* no rule for an outer variable */
      {"(begin (define (tf x) (car x)) tf)", "fx_car_t"},
      {"(begin (define (tf w) (let ((x 1)) (car w))) tf)", "fx_car_o"},
      {"(begin (define (tf x . r) (car r)) tf)", "fx_car_s"}, /* r is in the let */
      {"(begin (define (tf x y) (= x y)) tf)", "fx_num_eq_tu"},
      {"(begin (define (tf x y) (< x y)) tf)", "fx_lt_tu"},
      {"(begin (define (tf x y) (<= x y)) tf)", "fx_leq_tu"},
      {"(begin (define (tf x y) (>= x y)) tf)", "fx_geq_tu"},
      {"(begin (define (tf x y) (* x y)) tf)", "fx_multiply_tu"},
      {"(begin (define (tf y x) (< x y)) tf)", "fx_lt_ut"},
      {"(begin (define (tf x) (= x gv)) tf)", "fx_num_eq_tg"},
      {"(begin (define (tf w) (let ((x 1)) (= x w))) tf)", "fx_num_eq_to"},
      {"(begin (define (tf x b c d) (= x d)) tf)", "fx_num_eq_ts"},
      {"(begin (define (tf x y z) (= x z)) tf)", "fx_num_eq_tv"},
      {"(begin (define (tf x) (< x 2)) tf)", "fx_lt_t2"},
      /* nested and fx-computed arguments */
      {"(begin (define (tf s) (string-ref s (- (string-length s) 1))) tf)", "fx_string_ref_t_last"},
      {"(begin (define (tf s) (string-ref s (- (length s) 1))) tf)", "fx_string_ref_t_last"},
      {"(begin (define (tf s) (string-ref s (- (string-length s) 2))) tf)", "fx_c_ta"},
      {"(begin (define (tf s n) (string-ref s (- n 1))) tf)", "fx_c_s_opsiq_direct"}, /* n is not outer */
      {"(begin (define (tf s) (let ((n 1)) (string-ref s (- n 1)))) tf)", "fx_c_s_opsiq_direct"},
      {"(begin (define (tf x) (list (list (car x)) x)) tf)", "fx_c_at"},
      {"(begin (define (tf x) (and (pair? x) (pair? (cdr x)) (null? (cddr x)))) tf)", "fx_len2_t"},
      {"(begin (define (tf x) (and (pair? x) (pair? (cdr x)) (pair? (cddr x)))) tf)", "fx_len3_t"},
      {"(begin (define (tf x) (and (pair? x) (pair? (cdr x)) (null? (cdr x)))) tf)", "fx_and_3a"},
      {"(begin (define (tf x y) (and (pair? x) (pair? (cdr y)) (null? (cddr y)))) tf)", "fx_and_3a"},
  };
  for (const row &r : rows) EXPECT_EQ(body_fx(r.code), r.want) << r.code;
}

/* A compound holder is examined once, whether or not a rule changed it:
 * a later pass with other variables gets false and walks into it. */
TEST_F(FxTree, CompoundHolderIsExaminedOnce) {
  zv_pointer f = keep(eval("(begin (define (tf a b c d) (list d 1)) tf)"));
  zv_pointer body = closure_body(f);
  EXPECT_TRUE(has_flag(body, T_FX_TREED));
  std::string before = fx_of(body);
  EXPECT_FALSE(fx_tree_in(sc, body, sym("d"), nullptr, nullptr, false));
  EXPECT_EQ(fx_of(body), before);
}

/* A rule that stores caches for its evaluator: (cons (car x) w) with x the
 * second parameter reads both from the let's slots, and a second walk
 * changes nothing. */
TEST_F(FxTree, RuleStoresItsEvaluator) {
  zv_pointer f = keep(eval("(begin (define (tf w x a b) (cons (car x) w)) tf)"));
  zv_pointer holder = closure_body(f);
  EXPECT_EQ(fx_of(holder), "fx_cons_car_u_t");
  EXPECT_EQ(eval_written("(tf 1 '(2 3) 4 5)"), "(2 . 1)");
  clear_flag(holder, T_FX_TREED);
  EXPECT_FALSE(fx_tree_in(sc, holder, sym("x"), nullptr, nullptr, false));
  EXPECT_EQ(fx_of(holder), "fx_cons_car_u_t");
}

/* ---- the walkers ---- */

TEST_F(FxTree, WalkEntersOneBindingLetsOnly) {
  zv_pointer code = symbol_holders(
      "'(x j (let ((i j)) i j x) (let ((a 1) (b 2)) x) (let loop ((k 0)) x) (lambda (q) x) (define (h) x) (quote x) y)");
  fx_tree(sc, code, sym("x"), sym("y"), nullptr, false);
  EXPECT_EQ(fx_of(nth_pair(code, 0)), "fx_t");
  EXPECT_EQ(fx_of(nth_pair(code, 1)), "fx_o");
  zv_pointer let1 = car(nth_pair(code, 2));
  EXPECT_EQ(fx_of(cdr(car(cadr(let1)))), "fx_s"); /* the binding's value is not walked */
  EXPECT_EQ(fx_of(nth_pair(let1, 2)), "fx_t");    /* i: the inner let's only variable */
  EXPECT_EQ(fx_of(nth_pair(let1, 3)), "fx_o");
  EXPECT_EQ(fx_of(nth_pair(let1, 4)), "fx_o");    /* x is outside the inner let */
  for (int i = 3; i <= 6; i++) {
    zv_pointer form = car(nth_pair(code, i));
    zv_pointer last = form;
    while (is_pair(cdr(last))) last = cdr(last);
    EXPECT_EQ(fx_of(last), "fx_s") << i; /* not entered */
  }
  EXPECT_EQ(fx_of(nth_pair(car(nth_pair(code, 7)), 1)), "fx_s"); /* quoted data */
  EXPECT_EQ(fx_of(nth_pair(code, 8)), "fx_u");
}

TEST_F(FxTree, WalkStopsAtASyntaxObject) {
  zv_pointer code = symbol_holders("'(x (x y) x)");
  /* the middle form led by the syntax object of if */
  set_car(car(nth_pair(code, 1)), zv_symbol_value(sc, sym("if")));
  fx_tree(sc, code, sym("x"), nullptr, nullptr, true);
  EXPECT_EQ(fx_of(nth_pair(code, 0)), "fx_t");
  EXPECT_EQ(fx_of(cdr(car(nth_pair(code, 1)))), "fx_s");
  EXPECT_EQ(fx_of(nth_pair(code, 2)), "fx_t");
}

TEST_F(FxTree, MoreVariablesKeepTheSearch) {
  zv_pointer code = symbol_holders("'(x w)");
  fx_tree(sc, code, sym("x"), nullptr, nullptr, true);
  EXPECT_EQ(fx_of(nth_pair(code, 1)), "fx_s");
  /* a later pass that knows more may still rewrite it */
  fx_tree(sc, code, sym("q"), sym("w"), nullptr, false);
  EXPECT_EQ(fx_of(nth_pair(code, 0)), "fx_t");
  EXPECT_EQ(fx_of(nth_pair(code, 1)), "fx_u");
}

TEST_F(FxTree, OuterPassReadsTheOutletsSlots) {
  zv_pointer code = symbol_holders("'(x w z gv)");
  set_fx_proc(nth_pair(code, 3), &fx_g);
  fx_tree(sc, code, sym("x"), nullptr, nullptr, false);
  EXPECT_EQ(fx_of(nth_pair(code, 1)), "fx_o");
  fx_tree_outer(sc, code, sym("w"), sym("q"), sym("z"), false);
  EXPECT_EQ(fx_of(nth_pair(code, 0)), "fx_t"); /* left alone */
  EXPECT_EQ(fx_of(nth_pair(code, 1)), "fx_T");
  EXPECT_EQ(fx_of(nth_pair(code, 2)), "fx_V");
  EXPECT_EQ(fx_of(nth_pair(code, 3)), "fx_g");
}

/* fx_curlet_tree takes its variables from the running let, and from its
 * outlet only when the running let has at most three slots and its outlet
 * is no function's let; a name bound in both is left to the inner let. */
TEST_F(FxTree, CurletTreeByTheRunningLet) {
  struct row {
    const char *let;
    bool funclet;
    const char *a, *b, *c, *d;
  } rows[] = {
      {"(let ((o1 1) (o2 2)) (let ((i 0) (o2 5)) (curlet)))", false, "fx_t", "fx_T", "fx_u", "fx_o"},
      {"(let ((o1 1) (o2 2)) (let ((i 0) (o2 5)) (curlet)))", true, "fx_t", "fx_o", "fx_u", "fx_o"},
      {"(let ((o1 1) (o2 2)) (let ((i 0) (o2 5) (p 1) (q 2)) (curlet)))", false, "fx_t", "fx_s", "fx_u", "fx_s"},
  };
  for (const row &r : rows) {
    zv_pointer e = keep(eval(r.let));
    if (r.funclet) set_flag(let_outlet(e), T_FUNCLET);
    zv_pointer code = symbol_holders("'(i o1 o2 zz)");
    zv_pointer old = sc->curlet;
    sc->curlet = e;
    fx_curlet_tree(sc, code);
    sc->curlet = old;
    EXPECT_EQ(fx_of(nth_pair(code, 0)), r.a) << r.let;
    EXPECT_EQ(fx_of(nth_pair(code, 1)), r.b) << r.let;
    EXPECT_EQ(fx_of(nth_pair(code, 2)), r.c) << r.let;
    EXPECT_EQ(fx_of(nth_pair(code, 3)), r.d) << r.let;
  }
}

/* A holder inside a call that the first pass rewrote (and so did not
 * enter) still searches; when its name is bound by both lets it means the
 * inner binding, so the outer pass must not send it to the outlet's slot. */
TEST_F(FxTree, OuterPassLeavesNamesTheInnerLetBindsAgain) {
  zv_pointer e = keep(eval("(let ((o1 1) (o2 2)) (let ((i 0) (o2 5)) (curlet)))"));
  zv_pointer code = keep(eval("'((cons i (car o2)))"));
  zv_pointer expr = car(code), inner = caddr(expr);
  set_flag(expr, T_OPTIMIZED);
  set_optimize_op(expr, HOP_SAFE_C_SA);
  set_fx_proc(code, &fx_c_sa);
  set_fx_proc(cddr(expr), &fx_c_s);
  set_fx_proc(cdr(inner), &fx_s);
  zv_pointer old = sc->curlet;
  sc->curlet = e;
  fx_curlet_tree(sc, code);
  sc->curlet = old;
  EXPECT_EQ(fx_of(code), "fx_c_ta");
  EXPECT_EQ(fx_of(cdr(inner)), "fx_s");
}

TEST_F(FxTree, CurletTreeInRewritesOneHolder) {
  zv_pointer e = keep(eval("(let ((i 0)) (curlet))"));
  zv_pointer code = symbol_holders("'(i i)");
  zv_pointer old = sc->curlet;
  sc->curlet = e;
  fx_curlet_tree_in(sc, code);
  sc->curlet = old;
  EXPECT_EQ(fx_of(nth_pair(code, 0)), "fx_t");
  EXPECT_EQ(fx_of(nth_pair(code, 1)), "fx_s");
}

} // namespace
