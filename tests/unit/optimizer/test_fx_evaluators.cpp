/* The leaf readers and the fx evaluators of safe C calls on leaf arguments,
 * run on code planted by hand (operation, callee and cached operands as the
 * classifier leaves them) and held to the general path: the same body is
 * run once as written and once through `(run-fx)`, a C function that calls
 * the planted evaluator on the planted expression in the caller's let. Also
 * the list of evaluators: names and addresses all distinct. */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/cell.h"
#include "core/lets.h"
#include "data/lists.h"
#include "optimizer/annotation.h"
#include "eval/eval_internal.h"
#include "init_fixture.h"
#include "optimizer/fx/fx_evaluators.h"
#include "planted_run.h"
#include "zv.h"

namespace {

/* ---- the list ---- */

zv_pointer not_an_evaluator(zv_scheme *, zv_pointer p) { return p; }

TEST(FxList, NamesAndAddressesAreDistinct) {
  std::set<std::string> names;
  std::set<zv_function> addresses;
  for (const fx_entry &e : fx_evaluators) {
    EXPECT_TRUE(names.insert(e.name).second) << "two evaluators named " << e.name;
    EXPECT_TRUE(addresses.insert(e.f).second) << e.name << " shares its address with another evaluator";
    EXPECT_EQ(std::string(e.name).rfind("fx_", 0), 0u) << e.name;
    EXPECT_LT(e.family, NUM_FAMILIES) << e.name;
    EXPECT_STREQ(fx_name(e.f), e.name);
  }
  EXPECT_EQ(names.size(), size_t(NUM_FX));
  EXPECT_STREQ(fx_name(fx_c_ss), "fx_c_ss");
  EXPECT_EQ(fx_name(nullptr), nullptr);
  EXPECT_EQ(fx_name(not_an_evaluator), nullptr);
  EXPECT_EQ(fx_evaluators[FXI_fx_c_tU].f, &fx_c_tU);
}

/* ---- running planted code ---- */

std::vector<zv_pointer> lists_seen, seconds_seen;
zv_pointer seen(zv_scheme *sc, zv_pointer args) {
  lists_seen.push_back(args);
  if (is_pair(cdr(args))) seconds_seen.push_back(cadr(args));
  return zv_cons(sc, car(args), sc->nil);
}


class FxRun : public PlantedRun {
protected:
  void SetUp() override {
    PlantedRun::SetUp();
    zv_define_function(sc, "seen", seen, 0, 0, true, nullptr);
    lists_seen.clear();
  }
  std::string run(context_t where, const std::string &body, const char *args = "'(1 2) \"str\" 3") {
    return PlantedRun::run(where, body, args);
  }

  /* The body through the general path, then through f on the planted
   * expression; both results must be want. */
  void expect_same(zv_function f, context_t where, const std::string &text, const std::string &want,
                   const char *args = "'(1 2) \"str\" 3") {
    std::string what = std::string(fx_name(f)) + " " + text;
    EXPECT_EQ(run(where, text, args), want) << what << ", general path";
    planted_fx = f;
    EXPECT_EQ(run(where, "(run-fx)", args), want) << what;
  }
};

/* ---- leaf readers ---- */

TEST_F(FxRun, ConstantsAndQuotedData) {
  for (const char *text : {":key", "else", "12", "\"text\"", "#\\a", "()", "#t"}) {
    planted_expr = code(text);
    expect_same(fx_c, OWN, text, eval_written((std::string("'") + text).c_str()));
  }
  /* the datum of the code itself, the same cell at every evaluation */
  planted_expr = code("(quote (1 2))");
  planted_fx = fx_q;
  eval("(define (probe) (list (run-fx) (run-fx)))");
  eval("(define r (probe))");
  EXPECT_EQ(eval_written("r"), "((1 2) (1 2))");
  EXPECT_EQ(eval_written("(eq? (car r) (cadr r))"), "#t");
  EXPECT_EQ(car(eval("(car r)")), car(cadr(planted_expr)));
}

TEST_F(FxRun, Variables) {
  struct Case {
    zv_function f;
    context_t where;
    const char *symbol, *want;
  } cases[] = {
      {fx_s, OWN, "b", "\"str\""},    {fx_s, INNER, "a", "(1 2)"},     {fx_unsafe_s, INNER, "y", "20"},
      {fx_unsafe_s, OWN, "gv", "global-value"}, {fx_g, OWN, "gv", "global-value"}, {fx_g, OWN, "c", "3"},
      {fx_o, INNER, "c", "3"},        {fx_o, INNER, "gv", "global-value"},
      {fx_t, OWN, "a", "(1 2)"},      {fx_u, OWN, "b", "\"str\""},     {fx_v, OWN, "c", "3"},
      {fx_t, INNER, "x", "10"},       {fx_v, INNER, "z", "30"},
      {fx_T, INNER, "a", "(1 2)"},    {fx_U, INNER, "b", "\"str\""},   {fx_V, INNER, "c", "3"},
  };
  for (const Case &c : cases) {
    planted_expr = code(c.symbol);
    expect_same(c.f, c.where, c.symbol, c.want);
  }
}

/* A slot reader reads its slot whatever symbol the slot binds. */
TEST_F(FxRun, SlotReadersDoNotLookAtTheSymbol) {
  planted_expr = code("not-a");
  planted_fx = fx_t;
  EXPECT_EQ(run(OWN, "(run-fx)"), "(1 2)");
  planted_fx = fx_T;
  EXPECT_EQ(run(INNER, "(run-fx)"), "(1 2)");
}

/* fx_g reads the global slot only while the symbol has never been bound
 * locally; afterwards it finds the local binding where there is one. */
TEST_F(FxRun, GlobalReadAfterALocalBinding) {
  eval("(define shadowed 'outside)");
  zv_pointer sym = code("shadowed");
  EXPECT_TRUE(has_flag(sym, T_GLOBAL));
  planted_expr = sym;
  planted_fx = fx_g;
  eval("(define (read-it) (run-fx))");
  EXPECT_EQ(eval_written("(read-it)"), "outside");
  eval("(define (bind-it shadowed) (run-fx))");
  EXPECT_FALSE(has_flag(sym, T_GLOBAL));
  EXPECT_EQ(eval_written("(bind-it 'inside)"), "inside");
  EXPECT_EQ(eval_written("(read-it)"), "outside");
}

/* Every searched or global read of a symbol without a binding ends as the
 * general path does: the unbound-variable error, or the hook's value. */
TEST_F(FxRun, UnboundVariables) {
  for (zv_function f : {fx_s, fx_unsafe_s, fx_g, fx_o}) {
    planted_expr = code("nowhere");
    expect_same(f, INNER, "nowhere", "(error unbound-variable \"unbound variable nowhere\")");
  }
  eval("(set! (hook-functions *unbound-variable-hook*) (list (lambda (h) (set! (h 'result) (list 'hooked (h 'variable))))))");
  for (zv_function f : {fx_s, fx_unsafe_s, fx_g, fx_o}) {
    planted_expr = code("nowhere");
    expect_same(f, INNER, "nowhere", "(hooked nowhere)");
  }
}

/* ---- safe C calls on leaf arguments ---- */

/* Gives call expr the operation op, its head's C function and generic
 * entry, and the operand caches the classifier makes for its shape:
 * two arguments: a leading constant in opt1, the second in opt2; three:
 * the second in opt1 and the third in opt2, except (c s c): the first in
 * opt3, and (c c s): the third in opt1, the second in opt2, the first in
 * opt3. A quoted argument is cached without its quote. */
void plant_call(zv_scheme *sc, zv_pointer expr, opcode_t op) {
  zv_pointer args = cdr(expr);
  auto datum = [](zv_pointer x) { return is_pair(x) ? cadr(x) : x; };
  auto constant = [](zv_pointer x) { return !is_symbol(x) || is_keyword(x); };
  zv_int n = zv_list_length(sc, args);
  if (n == 2) {
    if (constant(car(args))) set_opt1(args, car(args));
    set_opt2(args, datum(cadr(args)));
  } else if (n == 3) {
    zv_pointer a = car(args), b = cadr(args), c = caddr(args);
    if (constant(a) && !constant(b) && constant(c)) {
      set_opt3(args, a);
      set_opt1(args, b);
      set_opt2(args, c);
    } else if (constant(a) && constant(b) && !constant(c)) {
      set_opt3(args, a);
      set_opt1(args, c);
      set_opt2(args, b);
    } else {
      set_opt1(args, b);
      set_opt2(args, datum(c));
    }
  }
  set_c_function(expr, lookup(sc, car(expr)));
  set_flag(expr, T_OPTIMIZED);
  set_optimize_op(expr, op);
}

struct CallCase {
  zv_function f;
  opcode_t op; /* the call's operation before any rewriting */
  context_t where;
  const char *text, *want;
};

TEST_F(FxRun, CallsAgreeWithTheGeneralPath) {
  const CallCase cases[] = {
      {fx_c_nc, HOP_SAFE_C_NC, OWN, "(list 1 \"two\" #\\3)", "(1 \"two\" #\\3)"},
      {fx_c_s, HOP_SAFE_C_S, OWN, "(list b)", "(\"str\")"},
      {fx_c_s, HOP_SAFE_C_S, INNER, "(car a)", "1"},
      {fx_c_g, HOP_SAFE_C_S, OWN, "(list gv)", "(global-value)"},
      {fx_c_g, HOP_SAFE_C_S, OWN, "(list c)", "(3)"},
      {fx_c_t, HOP_SAFE_C_S, OWN, "(list a)", "((1 2))"},
      {fx_c_u, HOP_SAFE_C_S, OWN, "(list b)", "(\"str\")"},
      {fx_c_v, HOP_SAFE_C_S, OWN, "(list c)", "(3)"},
      {fx_c_o, HOP_SAFE_C_S, INNER, "(list a)", "((1 2))"},
      {fx_c_T, HOP_SAFE_C_S, INNER, "(list a)", "((1 2))"},
      {fx_c_V, HOP_SAFE_C_S, INNER, "(list c)", "(3)"},
      {fx_c_ss, HOP_SAFE_C_SS, OWN, "(list c a)", "(3 (1 2))"},
      {fx_c_ss, HOP_SAFE_C_SS, INNER, "(cons y b)", "(20 . \"str\")"},
      {fx_c_sc, HOP_SAFE_C_SC, OWN, "(list b 2.5)", "(\"str\" 2.5)"},
      {fx_c_sc, HOP_SAFE_C_SC, OWN, "(list b 'q)", "(\"str\" q)"},
      {fx_c_cs, HOP_SAFE_C_CS, OWN, "(list 1/2 c)", "(1/2 3)"},
      {fx_c_cq, HOP_SAFE_C_CQ, OWN, "(list 1 '(q r))", "(1 (q r))"},
      {fx_c_tc, HOP_SAFE_C_SC, OWN, "(list a 2)", "((1 2) 2)"},
      {fx_c_uc, HOP_SAFE_C_SC, OWN, "(list b 2)", "(\"str\" 2)"},
      {fx_c_vc, HOP_SAFE_C_SC, OWN, "(list c 2)", "(3 2)"},
      {fx_c_oc, HOP_SAFE_C_SC, INNER, "(list b 2)", "(\"str\" 2)"},
      {fx_c_ct, HOP_SAFE_C_CS, OWN, "(list 2 a)", "(2 (1 2))"},
      {fx_c_cu, HOP_SAFE_C_CS, OWN, "(list 2 b)", "(2 \"str\")"},
      {fx_c_tu, HOP_SAFE_C_SS, OWN, "(list a b)", "((1 2) \"str\")"},
      {fx_c_ts, HOP_SAFE_C_SS, OWN, "(list a gv)", "((1 2) global-value)"},
      {fx_c_st, HOP_SAFE_C_SS, OWN, "(list c a)", "(3 (1 2))"},
      {fx_c_uv, HOP_SAFE_C_SS, OWN, "(list b c)", "(\"str\" 3)"},
      {fx_c_tU, HOP_SAFE_C_SS, INNER, "(list x b)", "(10 \"str\")"},
      {fx_c_sss, HOP_SAFE_C_SSS, OWN, "(list c b a)", "(3 \"str\" (1 2))"},
      {fx_c_scs, HOP_SAFE_C_SCS, OWN, "(list a 1 c)", "((1 2) 1 3)"},
      {fx_c_ssc, HOP_SAFE_C_SSC, OWN, "(list a b 2)", "((1 2) \"str\" 2)"},
      {fx_c_scc, HOP_SAFE_C_SCC, OWN, "(list c 1 #t)", "(3 1 #t)"},
      {fx_c_csc, HOP_SAFE_C_CSC, OWN, "(list 1 b 2)", "(1 \"str\" 2)"},
      {fx_c_ccs, HOP_SAFE_C_CCS, OWN, "(list 1 2 c)", "(1 2 3)"},
      {fx_c_css, HOP_SAFE_C_CSS, OWN, "(list 1 b c)", "(1 \"str\" 3)"},
      {fx_c_tcs, HOP_SAFE_C_SCS, OWN, "(list a 1 c)", "((1 2) 1 3)"},
      {fx_c_tuc, HOP_SAFE_C_SSC, OWN, "(list a b 1)", "((1 2) \"str\" 1)"},
      {fx_c_ctv, HOP_SAFE_C_CSS, OWN, "(list 1 a c)", "(1 (1 2) 3)"},
      {fx_c_tuv, HOP_SAFE_C_SSS, OWN, "(list a b c)", "((1 2) \"str\" 3)"},
      {fx_c_tus, HOP_SAFE_C_SSS, OWN, "(list a b gv)", "((1 2) \"str\" global-value)"},
      {fx_c_sts, HOP_SAFE_C_SSS, OWN, "(list c a b)", "(3 (1 2) \"str\")"},
      /* the callee's own errors, with its messages */
      {fx_c_s, HOP_SAFE_C_S, OWN, "(car c)",
       "(error wrong-type-arg \"car argument, 3, is an integer but should be a pair\")"},
      {fx_c_sc, HOP_SAFE_C_SC, OWN, "(vector-ref b 0)",
       "(error wrong-type-arg \"vector-ref first argument, \\\"str\\\", is a string but should be a vector\")"},
      {fx_c_ss, HOP_SAFE_C_SS, OWN, "(string-ref b c)",
       "(error out-of-range \"string-ref second argument, 3, is out of range (it is too large)\")"},
  };
  for (const CallCase &c : cases) {
    planted_expr = code(c.text);
    plant_call(sc, planted_expr, c.op);
    expect_same(c.f, c.where, c.text, c.want);
  }
}

/* An unbound variable in any position: the error the general path raises,
 * and a hook's values are asked for in argument order. */
TEST_F(FxRun, UnboundArguments) {
  const CallCase cases[] = {
      {fx_c_s, HOP_SAFE_C_S, OWN, "(car nowhere)", ""},
      {fx_c_g, HOP_SAFE_C_S, OWN, "(list nowhere)", ""},
      {fx_c_o, HOP_SAFE_C_S, INNER, "(list nowhere)", ""},
      {fx_c_ss, HOP_SAFE_C_SS, OWN, "(list a nowhere)", ""},
      {fx_c_ss, HOP_SAFE_C_SS, OWN, "(list nowhere a)", ""},
      {fx_c_oc, HOP_SAFE_C_SC, INNER, "(list nowhere 1)", ""},
      {fx_c_cs, HOP_SAFE_C_CS, OWN, "(list 1 nowhere)", ""},
      {fx_c_sss, HOP_SAFE_C_SSS, OWN, "(list a b nowhere)", ""},
      {fx_c_ccs, HOP_SAFE_C_CCS, OWN, "(list 1 2 nowhere)", ""},
      {fx_c_sts, HOP_SAFE_C_SSS, OWN, "(list b a nowhere)", ""},
  };
  for (const CallCase &c : cases) {
    std::string want = "(error unbound-variable \"unbound variable nowhere\")";
    planted_expr = code(c.text);
    plant_call(sc, planted_expr, c.op);
    expect_same(c.f, c.where, c.text, want);
  }
  /* the hook supplies fresh values, asked for left to right, and collects
   * between them: the values read before must survive */
  eval("(define asked ())");
  eval("(set! (hook-functions *unbound-variable-hook*)"
       "  (list (lambda (h) (set! asked (cons (h 'variable) asked)) (gc)"
       "          (set! (h 'result) (list (h 'variable) (make-string 3 #\\z))))))");
  const struct {
    CallCase c;
    const char *asked; /* by the general path, then by the evaluator */
  } hooked[] = {
      {{fx_c_ss, HOP_SAFE_C_SS, OWN, "(list u1 u2)", "((u1 \"zzz\") (u2 \"zzz\"))"}, "(u1 u2 u1 u2)"},
      {{fx_c_sss, HOP_SAFE_C_SSS, OWN, "(list u1 u2 u3)", "((u1 \"zzz\") (u2 \"zzz\") (u3 \"zzz\"))"},
       "(u1 u2 u3 u1 u2 u3)"},
      {{fx_c_sss, HOP_SAFE_C_SSS, OWN, "(list u1 a u3)", "((u1 \"zzz\") (1 2) (u3 \"zzz\"))"}, "(u1 u3 u1 u3)"},
      {{fx_c_css, HOP_SAFE_C_CSS, OWN, "(list 0 u1 u2)", "(0 (u1 \"zzz\") (u2 \"zzz\"))"}, "(u1 u2 u1 u2)"},
  };
  for (const auto &h : hooked) {
    planted_expr = code(h.c.text);
    plant_call(sc, planted_expr, h.c.op);
    eval("(set! asked ())");
    expect_same(h.c.f, h.c.where, h.c.text, h.c.want);
    EXPECT_EQ(eval_written("(reverse asked)"), h.asked) << h.c.text;
  }
}

/* The constants are the code's own cells: fx_c_nc passes the code's
 * argument list itself, fx_c_sc the code's string. */
TEST_F(FxRun, ConstantsAreTheCodesOwnCells) {
  planted_expr = code("(seen 1 2 3)");
  plant_call(sc, planted_expr, HOP_SAFE_C_NC);
  planted_fx = fx_c_nc;
  EXPECT_EQ(run(OWN, "(list (run-fx) (run-fx))"), "((1) (1))");
  ASSERT_EQ(lists_seen.size(), 2u);
  for (zv_pointer p : lists_seen) EXPECT_EQ(p, cdr(planted_expr));

  planted_expr = code("(seen a \"text\")");
  plant_call(sc, planted_expr, HOP_SAFE_C_SC);
  planted_fx = fx_c_sc;
  lists_seen.clear();
  seconds_seen.clear();
  EXPECT_EQ(run(OWN, "(run-fx)"), "((1 2))");
  ASSERT_EQ(lists_seen.size(), 1u);
  EXPECT_EQ(lists_seen[0], sc->t2_1);
  ASSERT_EQ(seconds_seen.size(), 1u);
  EXPECT_EQ(seconds_seen[0], caddr(planted_expr));
}

/* One-, two- and three-argument calls fill t1_1, t2_1 and t3_1. */
TEST_F(FxRun, ReusedLists) {
  const struct {
    zv_function f;
    opcode_t op;
    const char *text;
    zv_pointer zv_scheme::*list;
  } cases[] = {
      {fx_c_s, HOP_SAFE_C_S, "(seen a)", &zv_scheme::t1_1},
      {fx_c_ss, HOP_SAFE_C_SS, "(seen a b)", &zv_scheme::t2_1},
      {fx_c_sss, HOP_SAFE_C_SSS, "(seen a b c)", &zv_scheme::t3_1},
  };
  for (auto &c : cases) {
    planted_expr = code(c.text);
    plant_call(sc, planted_expr, c.op);
    planted_fx = c.f;
    lists_seen.clear();
    EXPECT_EQ(run(OWN, "(run-fx)"), "((1 2))") << c.text;
    ASSERT_EQ(lists_seen.size(), 1u);
    EXPECT_EQ(lists_seen[0], sc->*(c.list)) << c.text;
  }
}

} // namespace
