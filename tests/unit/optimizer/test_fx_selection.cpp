/* Choosing fx evaluators: the table of default evaluators by operation
 * code, is_fxable, is_gxable and fx_count, with_fx, the unchanged test
 * behind fx_matches, and fx_choose on atoms, symbols, quote forms and calls
 * given their operation by hand. The choices are named through the list of
 * evaluators. Where the selection's family is off, every answer is none. */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "core/cell.h"
#include "core/lets.h"
#include "data/lists.h"
#include "eval/eval_internal.h"
#include "eval/forms.h"
#include "fx_probe.h"
#include "init_fixture.h"
#include "optimizer/families.h"
#include "optimizer/fx/fx_evaluators.h"
#include "optimizer/fx/fx_selection.h"
#include "zv.h"

namespace {

const bool selecting = family_on(FAMILY_FX_SELECTION);
const bool leaves = selecting && family_on(FAMILY_FX_LEAF_READERS);

/* ---- the table ---- */

struct Default {
  opcode_t op;
  zv_function f;
  family_t family;
};
const Default defaults[] = {
#define ZV_FX_DEFAULT(op, evaluator) {op, evaluator, fx_families[FXI_##evaluator]},
#include "optimizer/fx/fx_defaults.def"
};

/* An operation's default evaluator takes in place no operand that the
 * operation does not: where the one decision of several values takes the
 * operation, it takes its default too. */
TEST(FxFunction, DefaultsTakeNoOperandInPlaceTheirCodesDoNot) {
  for (const Default &d : defaults) {
    uint8_t fx = fx_in_place_operands(d.f), op = op_in_place_operands[d.op];
    EXPECT_EQ(fx & ~op, 0) << op_name(d.op) << " and " << fx_name(d.f);
  }
}

TEST(FxFunction, EntriesAreTheDefaultsOfEvaluatorsWhoseFamilyIsOn) {
  init_fx_function();
  int filled = 0;
  for (opcode_t op = 0; op < NUM_OPS; op++) {
    zv_function f = fx_function(op);
    if (!f) continue;
    filled++;
    const char *name = fx_name(f);
    ASSERT_NE(name, nullptr) << op_name(op) << " holds no evaluator of the list";
    EXPECT_TRUE(is_hop_twin(op) || !op_has_twin(op)) << op_name(op) << " is a checked call code";
  }
  int expected = 0;
  for (const Default &d : defaults) {
    bool on = false;
    for (const fx_entry &e : fx_evaluators)
      if (e.f == d.f) on = family_on(e.family);
    EXPECT_EQ(fx_function(d.op), on ? d.f : nullptr) << op_name(d.op);
    expected += on;
  }
  EXPECT_EQ(filled, expected);
  EXPECT_EQ(fx_function(OP_SAFE_C_S), nullptr);
  EXPECT_EQ(fx_function(OP_TC_WHEN_LA), nullptr);
  EXPECT_EQ(fx_function(opcode_t(-1)), nullptr);
  EXPECT_EQ(fx_function(opcode_t(NUM_OPS)), nullptr);
  if (family_on(FAMILY_FX_LEAF_C_CALLS)) {
    EXPECT_EQ(fx_function(HOP_SAFE_C_S), &fx_c_s);
    EXPECT_EQ(fx_function(HOP_SAFE_C_SCC), &fx_c_scc);
  }
}

/* Threads that start at once all find the table complete. */
TEST(FxFunction, ReadByManyThreadsAtOnce) {
  std::vector<std::thread> threads;
  std::vector<int> counts(8, -1);
  for (int t = 0; t < 8; t++)
    threads.emplace_back([t, &counts] {
      init_fx_function();
      int n = 0;
      for (const Default &d : defaults) n += fx_function(d.op) != nullptr;
      counts[t] = n;
    });
  for (std::thread &t : threads) t.join();
  for (int n : counts) EXPECT_EQ(n, counts[0]);
}

/* ---- code given operations by hand ---- */

/* A checker that accepts or refuses every symbol, counting its calls. */
int checker_calls = 0;
bool accept_all(zv_scheme *, zv_pointer, zv_pointer) { return ++checker_calls, true; }
bool refuse_all(zv_scheme *, zv_pointer, zv_pointer) { return ++checker_calls, false; }

class FxSelect : public InitScheme {
protected:
  /* A call of text given op as the optimizer would mark it. */
  zv_pointer call(const std::string &text, opcode_t op) {
    zv_pointer p = code(text);
    set_flag(p, T_OPTIMIZED);
    set_optimize_op(p, op);
    return p;
  }
  /* The name of what fx_choose gives expr in a fresh holder. */
  std::string choice(zv_pointer expr, safe_symbol_t checker = refuse_all) {
    zv_pointer holder = keep(zv_cons(sc, expr, sc->nil));
    return name_of(fx_choose(sc, holder, sc->nil, checker));
  }
  std::string choice(const std::string &text, safe_symbol_t checker = refuse_all) {
    return choice(code(text), checker);
  }
};

TEST_F(FxSelect, Atoms) {
  eval("(define top 1)");
  const struct {
    const char *text, *want;
  } cases[] = {{"12", "fx_c"},   {"\"s\"", "fx_c"}, {"#\\a", "fx_c"},     {"#t", "fx_c"},
               {"()", "fx_c"},   {"#(1 2)", "fx_c"}, {":key", "fx_c"},
               {"top", "fx_g"},  {"car", "fx_g"},   {"free-var", "fx_unsafe_s"}};
  for (auto &c : cases) {
    EXPECT_EQ(choice(c.text), leaves ? c.want : "none") << c.text;
    EXPECT_EQ(is_fxable(sc, code(c.text)), leaves) << c.text;
  }
  /* else evaluates to itself: a constant while it is global, else read by search */
  zv_pointer else_sym = code("else");
  EXPECT_EQ(choice(else_sym), !leaves ? "none" : has_flag(else_sym, T_GLOBAL) ? "fx_c" : "fx_unsafe_s");
  /* only a symbol without the global flag asks the checker */
  checker_calls = 0;
  choice(":key", accept_all);
  choice("top", accept_all);
  EXPECT_EQ(checker_calls, 0);
  EXPECT_EQ(choice("free-var", accept_all), leaves ? "fx_s" : "none");
  EXPECT_EQ(checker_calls, leaves ? 1 : 0);

  /* once bound locally, a global name (else included) goes through the checker */
  eval("(let ((top 2) (else 3)) top)");
  EXPECT_EQ(choice("top", accept_all), leaves ? "fx_s" : "none");
  EXPECT_EQ(choice("else", refuse_all), leaves ? "fx_unsafe_s" : "none");
}

TEST_F(FxSelect, QuoteForms) {
  zv_pointer q = code("(quote (1 2))");
  EXPECT_EQ(is_fxable(sc, q), leaves);
  EXPECT_EQ(choice(q), leaves ? "fx_q" : "none");
  if (leaves) {
    EXPECT_TRUE(is_syntactic_pair(q));
    EXPECT_EQ(optimize_op(q), OP_QUOTE_UNCHECKED);
    EXPECT_EQ(choice(q), "fx_q"); /* and again once checked */
  }
  /* a malformed quote gets nothing, and no error: the general path
   * reports it if the form is ever evaluated */
  for (const char *text : {"(quote)", "(quote a b)", "(quote . a)"}) {
    zv_pointer p = code(text);
    EXPECT_FALSE(is_fxable(sc, p)) << text;
    EXPECT_EQ(choice(p), "none") << text;
    EXPECT_EQ(optimize_op(p), OP_UNOPT) << text;
  }
  EXPECT_EQ(eval_written("(and #f (quote))"), "#f");
  /* a local binding of quote ends its global meaning */
  eval("(let ((quote list)) (quote 1))");
  EXPECT_FALSE(is_fxable(sc, code("(quote 1)")));
  EXPECT_EQ(choice("(quote 1)"), "none");
}

TEST_F(FxSelect, Calls) {
  /* each default of the table, through fx_choose, while its family is on */
  for (const Default &d : defaults) {
    bool calls = selecting && family_on(d.family);
    zv_pointer p = call("(f a b)", d.op);
    EXPECT_EQ(is_fxable(sc, p), calls) << op_name(d.op);
    EXPECT_EQ(choice(p), calls ? name_of(d.f) : "none") << op_name(d.op);
  }
  /* the checked twin, a code without a default, an unoptimized call, and a
   * checked special form (its halfword is not exactly the optimized one) */
  for (zv_pointer p : {call("(f a)", OP_SAFE_C_S), call("(f a)", HOP_SAFE_C_P), code("(f a)")}) {
    EXPECT_FALSE(is_fxable(sc, p));
    EXPECT_EQ(choice(p), "none");
  }
  zv_pointer special = call("(f a)", HOP_SAFE_C_S);
  set_syntactic_pair(special, OP_QUOTE_UNCHECKED);
  set_optimize_op(special, HOP_SAFE_C_S);
  EXPECT_FALSE(is_fxable(sc, special));
  EXPECT_EQ(choice(special), "none");
}

TEST_F(FxSelect, Counts) {
  struct {
    const char *text;
    int32_t fxable;
  } cases[] = {{"(f)", 0}, {"(f 1 x (g y))", 2}, {"(f a . b)", 1}, {"(f 'a (quote) #t)", 2}};
  for (auto &c : cases) EXPECT_EQ(fx_count(sc, code(c.text)), leaves ? c.fxable : 0) << c.text;
  zv_pointer p = code("(f 1 (g y))");
  set_flag(cadr(cdr(p)), T_OPTIMIZED);
  set_optimize_op(cadr(cdr(p)), HOP_SAFE_C_S);
  EXPECT_EQ(fx_count(sc, p), leaves ? (family_on(FAMILY_FX_LEAF_C_CALLS) ? 2 : 1) : 0);
}

/* is_gxable asks whether the unchecked twin has a default, for a head
 * bound exactly once. */
TEST_F(FxSelect, Gxable) {
  bool calls = family_on(FAMILY_FX_LEAF_C_CALLS);
  eval("(define once 1)");
  eval("(define twice 1)");
  eval("(define twice 2)");
  EXPECT_EQ(symbol_ctr(car(code("(once)"))), 1u);
  EXPECT_EQ(is_gxable(call("(once a)", OP_SAFE_C_S)), calls);
  EXPECT_EQ(is_gxable(call("(once a)", HOP_SAFE_C_S)), calls);
  EXPECT_FALSE(is_gxable(call("(twice a)", OP_SAFE_C_S)));
  EXPECT_FALSE(is_gxable(call("((f) a)", OP_SAFE_C_S)));
  EXPECT_EQ(is_gxable(call("(once a)", OP_SAFE_C_opSq)), family_on(FAMILY_FX_NESTED_CALLS));
  EXPECT_FALSE(is_gxable(call("(once a)", OP_SAFE_C_P)));
  EXPECT_FALSE(is_gxable(call("(once a)", opcode_t(352))));
  EXPECT_FALSE(is_gxable(code("(once a)")));
}

TEST_F(FxSelect, WithFxReplacesAChoice) {
  zv_pointer holder = keep(zv_cons(sc, code("x"), sc->nil));
  EXPECT_TRUE(with_fx(sc, holder, fx_s));
  EXPECT_TRUE(has_flag(holder, T_HAS_FX));
  EXPECT_TRUE(with_fx(sc, holder, fx_t));
  EXPECT_EQ(fx_proc(holder), &fx_t);
}

/* Unchanged: the name still means what it meant at start-up. */
TEST_F(FxSelect, Unchanged) {
  zv_pointer car_sym = code("car"), cdr_sym = code("cdr"), mine = code("mine"), list_sym = code("list");
  EXPECT_TRUE(symbol_is_unchanged(car_sym));
  EXPECT_TRUE(fx_matches(car_sym, car_sym));
  EXPECT_FALSE(fx_matches(car_sym, cdr_sym));
  EXPECT_FALSE(fx_matches(code("12"), code("12")));
  eval("(define (mine) 1)");
  EXPECT_FALSE(fx_matches(mine, mine)); /* first defined after start-up */
  eval("(set! car cdr)");
  EXPECT_FALSE(fx_matches(car_sym, car_sym));
  eval("(define (f list) list)");
  EXPECT_FALSE(fx_matches(list_sym, list_sym)); /* bound locally */
  EXPECT_TRUE(fx_matches(cdr_sym, cdr_sym));
}

} // namespace
