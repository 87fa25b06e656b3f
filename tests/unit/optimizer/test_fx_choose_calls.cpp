/* The rules that choose a call's fx evaluator by its operation, run on
 * forms given their operation and callee by hand as the call-site optimizer
 * leaves them. The rules are asked in planning mode (every evaluator they
 * name counts as written) for the rule taken and the caches it writes, and
 * in the real choice for what is handed out today: a rule whose evaluator
 * is not available is passed over and writes nothing. */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/cell.h"
#include "core/lets.h"
#include "core/symbols.h"
#include "data/lists.h"
#include "data/numbers.h"
#include "data/string_ops.h"
#include "optimizer/annotation.h"
#include "eval/c_functions.h"
#include "eval/eval_internal.h"
#include "eval/forms.h"
#include "optimizer/typed_impls.h"
#include "init_fixture.h"
#include "optimizer/families.h"
#include "optimizer/fx/fx_choose_calls.h"
#include "optimizer/fx/fx_evaluators.h"
#include "optimizer/fx/fx_selection.h"
#include "zv.h"

namespace {

class FxChooseCalls : public InitScheme {
protected:
  void SetUp() override {
    InitScheme::SetUp();
    eval("(define g1 1)");
    eval("(define g2 2)");
  }

  /* Gives every call inside p (quote forms aside) whose head is bound to a
   * C function the C function the chooser picks for it, as the optimizer
   * caches it in opt2 of the call. */
  void cache_callees(zv_pointer p) {
    if (!is_pair(p) || car(p) == sc->quote_symbol) return;
    if (is_symbol(car(p))) {
      zv_pointer v = zv_symbol_value(sc, car(p));
      if (type(v) == T_C_FUNCTION || type(v) == T_C_RST_NO_REQ_FUNCTION) {
        zv_pointer f = c_function_chooser(v)(sc, v, int32_t(zv_list_length(sc, cdr(p))), p, false);
        if (!f || (type(f) != T_C_FUNCTION && type(f) != T_C_RST_NO_REQ_FUNCTION)) f = v;
        set_c_function(p, f);
      }
    }
    for (zv_pointer q = cdr(p); is_pair(q); q = cdr(q)) cache_callees(car(q));
  }

  /* text read as a call given op, with its callees cached. */
  zv_pointer site(const std::string &text, opcode_t op) {
    zv_pointer p = keep(eval(("'" + text).c_str()));
    cache_callees(p);
    set_flag(p, T_OPTIMIZED);
    set_optimize_op(p, op);
    return p;
  }

  /* The rule's evaluator for expr as planned ("fx_car_s"), or "default". */
  std::string plan(zv_pointer expr) {
    zv_pointer holder = keep(zv_cons(sc, expr, sc->nil));
    const char *spelled = fx_choose_call_plan(sc, holder);
    if (!spelled) return "no rules";
    std::string s = spelled;
    size_t open = s.find('('), close = s.rfind(')');
    return (open == std::string::npos) ? s : s.substr(open + 1, close - open - 1);
  }
  std::string plan(const std::string &text, opcode_t op) { return plan(site(text, op)); }

  /* What fx_choose hands out today. */
  zv_function choose(zv_pointer expr) {
    zv_pointer holder = keep(zv_cons(sc, expr, sc->nil));
    return fx_choose(sc, holder, sc->nil, nullptr);
  }

  void *impl(const char *name, opt_func_t kind) { return opt_func(zv_name_to_value(sc, name), kind); }
  zv_pointer sym(const char *name) { return zv_make_symbol(sc, name); }
  std::string shown(zv_pointer x) { return written(x); }
};

struct Row {
  const char *text;
  opcode_t op;
  const char *want;
};

/* ---- flat calls of symbols and constants ---- */

TEST_F(FxChooseCalls, FlatCalls) {
  const Row rows[] = {
      {"(cons 1 2)", HOP_SAFE_C_NC, "fx_cons_cc"},
      {"(abs 1)", HOP_SAFE_C_NC, "default"},
      {"(list v w x y z)", HOP_SAFE_C_NS, "fx_list_ns"},
      {"(vector w x y z)", HOP_SAFE_C_NS, "fx_vector_ns"},
      {"(list x y z)", HOP_SAFE_C_NS, "default"}, /* the chooser's three-argument variant */
      /* (f s): built-ins by name, type predicates, typed implementations */
      {"(car x)", HOP_SAFE_C_S, "fx_car_s"},
      {"(length x)", HOP_SAFE_C_S, "fx_length_s"},
      {"(char? x)", HOP_SAFE_C_S, "fx_is_type_s"},
      {"(real-part x)", HOP_SAFE_C_S, "fx_real_part_s"},
      {"(abs x)", HOP_SAFE_C_S, "fx_c_s_direct"},
      {"(abs g1)", HOP_SAFE_C_S, "fx_c_g_direct"},
      {"(no-such-function x)", HOP_SAFE_C_S, "fx_c_s"},
      {"(no-such-function g1)", HOP_SAFE_C_S, "fx_c_g"},
      /* (f s1 s2) */
      {"(cons x y)", HOP_SAFE_C_SS, "fx_cons_ss"},
      {"(= x y)", HOP_SAFE_C_SS, "fx_num_eq_ss"},
      {"(< x y)", HOP_SAFE_C_SS, "fx_lt_ss"},
      {"(< x g1)", HOP_SAFE_C_SS, "fx_lt_sg"},
      {"(* x x)", HOP_SAFE_C_SS, "fx_sqr_s"},
      {"(* x y)", HOP_SAFE_C_SS, "fx_multiply_ss"},
      {"(assq x y)", HOP_SAFE_C_SS, "fx_assq_ss"},
      {"(assoc x y)", HOP_SAFE_C_SS, "fx_c_ss_direct"},
      {"(no-such-function x y)", HOP_SAFE_C_SS, "default"},
      /* (f s c): the constant's kind matters */
      {"(+ x 1)", HOP_SAFE_C_SC, "fx_add_s1"},
      {"(+ x 2)", HOP_SAFE_C_SC, "fx_add_si"},
      {"(+ x 1.5)", HOP_SAFE_C_SC, "fx_add_sf"},
      {"(+ x 1/2)", HOP_SAFE_C_SC, "fx_c_sc_direct"},
      {"(- x 1)", HOP_SAFE_C_SC, "fx_subtract_s1"},
      {"(* x 2)", HOP_SAFE_C_SC, "fx_multiply_si"},
      {"(= x 0)", HOP_SAFE_C_SC, "fx_num_eq_s0"},
      {"(= x 3)", HOP_SAFE_C_SC, "fx_num_eq_si"},
      {"(= x 0.0)", HOP_SAFE_C_SC, "fx_num_eq_s0f"},
      {"(< x 3)", HOP_SAFE_C_SC, "fx_lt_si"},
      {"(< x 3.0)", HOP_SAFE_C_SC, "fx_lt_sc"},
      {"(vector-ref v 1)", HOP_SAFE_C_SC, "fx_c_si_direct"},
      {"(memq x '(a b))", HOP_SAFE_C_SC, "fx_memq_sq_2"},
      {"(memq x '(a b c))", HOP_SAFE_C_SC, "fx_memq_sc_3"},
      {"(memq x '(a b c d e))", HOP_SAFE_C_SC, "fx_memq_sc"},
      {"(assoc x 'a)", HOP_SAFE_C_SC, "fx_c_sc_direct"},
      /* (f c s) */
      {"(cons 1 x)", HOP_SAFE_C_CS, "fx_cons_cs"},
      {"(+ 1.5 x)", HOP_SAFE_C_CS, "fx_add_fs"},
      {"(+ 2 x)", HOP_SAFE_C_CS, "default"},
      {"(* 2 x)", HOP_SAFE_C_CS, "fx_multiply_is"},
      {"(* 2.5 x)", HOP_SAFE_C_CS, "fx_multiply_fs"},
      /* three arguments */
      {"(< g1 x g2)", HOP_SAFE_C_SSS, "fx_lt_gsg"},
      {"(< x y g2)", HOP_SAFE_C_SSS, "default"},
      {"(vector-set! v i x)", HOP_SAFE_C_SSS, "fx_c_sss_direct"},
      {"(vector-set! v 0 x)", HOP_SAFE_C_SCS, "fx_c_scs_direct"},
      {"(vector-set! v i (car x))", HOP_SAFE_C_SSA, "fx_c_ssa_direct"},
      {"(list 1 'a 2)", HOP_SAFE_C_AAA, "fx_c_3g"},
      {"(list 1 (car x) 2)", HOP_SAFE_C_AAA, "default"},
      {"(list 1 'a x y)", HOP_SAFE_C_4A, "fx_c_4g"},
      {"(list 1 'a x (car y))", HOP_SAFE_C_4A, "default"},
  };
  for (const Row &r : rows) EXPECT_EQ(plan(r.text, r.op), r.want) << r.text;

  /* (= 0 x) takes its fast path only for the shared zero cell */
  zv_pointer zero = site("(= 0 x)", HOP_SAFE_C_CS);
  EXPECT_EQ(plan(zero), cadr(zero) == int_zero ? "fx_num_eq_0s" : "default");
  /* the first and last arguments of (f g a c) */
  zv_pointer gac = site("(list g1 (car x) 1)", HOP_SAFE_C_AAA);
  set_fx_proc(cdr(gac), fx_g);
  set_fx_proc(cdddr(gac), fx_c);
  EXPECT_EQ(plan(gac), "fx_c_gac");
}

TEST_F(FxChooseCalls, FlatCallCaches) {
  zv_pointer p = site("(char? x)", HOP_SAFE_C_S);
  plan(p);
  EXPECT_EQ(cdr(p)->object.cons.o3.opt_type, T_CHARACTER);
  EXPECT_FALSE(has_flag(cdr(p), T_LINE_NUMBER));

  p = site("(abs x)", HOP_SAFE_C_S);
  plan(p);
  EXPECT_EQ(static_cast<void *>(opt2(cdr(p))), impl("abs", o_p_p));

  p = site("(vector-ref v 1)", HOP_SAFE_C_SC);
  plan(p);
  EXPECT_EQ(static_cast<void *>(opt3(cdr(p))), impl("vector-ref", o_p_pi));

  p = site("(assoc x y)", HOP_SAFE_C_SS);
  plan(p);
  EXPECT_EQ(static_cast<void *>(opt3(cdr(p))), impl("assoc", o_p_pp));

  /* the (f s s a) cache takes the place of the first argument's evaluator */
  p = site("(vector-set! v i (car x))", HOP_SAFE_C_SSA);
  set_fx_proc(cdr(p), fx_s);
  plan(p);
  EXPECT_EQ(static_cast<void *>(opt2(cdr(p))), impl("vector-set!", o_p_ppp));
  EXPECT_FALSE(has_flag(cdr(p), T_HAS_FX));

  p = site("(list 1 'a x (car y))", HOP_SAFE_C_4A);
  plan(p);
  EXPECT_EQ(opt3(p), cdddr(p));
}

/* ---- nested calls ---- */

TEST_F(FxChooseCalls, NestedCalls) {
  const Row rows[] = {
      /* (f (g s)) */
      {"(pair? (car x))", HOP_SAFE_C_opSq, "fx_is_pair_car_s"},
      {"(null? (cddr x))", HOP_SAFE_C_opSq, "fx_is_null_cddr_s"},
      {"(null? (car x))", HOP_SAFE_C_opSq, "fx_is_type_car_s"},
      {"(symbol? (cadr x))", HOP_SAFE_C_opSq, "fx_is_symbol_cadr_s"},
      {"(not (pair? x))", HOP_SAFE_C_opSq, "fx_not_is_pair_s"},
      {"(not (abs x))", HOP_SAFE_C_opSq, "fx_not_opsq"},
      {"(floor (sqrt x))", HOP_SAFE_C_opSq, "fx_floor_sqrt_s"},
      {"(char? (abs x))", HOP_SAFE_C_opSq, "fx_is_type_opsq"},
      {"(abs (car x))", HOP_SAFE_C_opSq, "fx_c_car_s"},
      {"(abs (cdr x))", HOP_SAFE_C_opSq, "fx_c_cdr_s"},
      {"(abs (abs x))", HOP_SAFE_C_opSq, "default"},
      /* (f (g s1) s2) and (f s1 (g s2)) */
      {"(cons (car x) y)", HOP_SAFE_C_opSq_S, "fx_cons_car_s_s"},
      {"(assoc (cdr x) y)", HOP_SAFE_C_opSq_S, "fx_c_opsq_s_direct"},
      {"(no-such-function (car x) y)", HOP_SAFE_C_opSq_S, "default"},
      {"(hash-table-ref h (car x))", HOP_SAFE_C_S_opSq, "fx_hash_table_ref_car"},
      {"(+ y (car x))", HOP_SAFE_C_S_opSq, "fx_add_s_car_s"},
      {"(list y (car x))", HOP_SAFE_C_S_opSq, "fx_c_s_car_s"},
      {"(cons y (cdr x))", HOP_SAFE_C_S_opSq, "fx_cons_s_cdr_s"},
      {"(assoc y (cdr x))", HOP_SAFE_C_S_opSq, "fx_c_s_opsq_direct"},
      /* (f s1 (g s2 s3)) and (f (g s1 s2) s3) */
      {"(list x (* y y))", HOP_SAFE_C_S_opSSq, "fx_c_s_sqr"},
      {"(+ s (vector-ref v i))", HOP_SAFE_C_S_opSSq, "fx_add_s_vref"},
      {"(vector-ref g1 (vector-ref g1 i))", HOP_SAFE_C_S_opSSq, "fx_vref_g_vref_gs"},
      {"(vector-ref v (vector-ref v i))", HOP_SAFE_C_S_opSSq, "fx_c_s_opssq_direct"},
      {"(vector-ref v (+ i j))", HOP_SAFE_C_S_opSSq, "fx_vref_s_add"},
      {"(- (vector-ref v i) y)", HOP_SAFE_C_opSSq_S, "fx_subtract_vref_s"},
      {"(vector-ref (vector-ref v i) j)", HOP_SAFE_C_opSSq_S, "fx_vref_vref_ss_s"},
      {"(+ (* x x) y)", HOP_SAFE_C_opSSq_S, "fx_add_sqr_s"},
      {"(+ (* x z) y)", HOP_SAFE_C_opSSq_S, "fx_add_mul_opssq_s"},
      {"(cons (cons x z) y)", HOP_SAFE_C_opSSq_S, "fx_cons_cons_s"},
      {"(assoc (cons x z) y)", HOP_SAFE_C_opSSq_S, "fx_c_opssq_s_direct"},
      /* (f (g s1 s2) (h s3 s4)) */
      {"(- (* a b) (* c d))", HOP_SAFE_C_opSSq_opSSq, "fx_sub_mul_mul"},
      {"(+ (* a a) (* b b))", HOP_SAFE_C_opSSq_opSSq, "fx_add_sqr_sqr"},
      {"(+ (* a b) (* b b))", HOP_SAFE_C_opSSq_opSSq, "fx_add_mul_mul"},
      {"(< (- a b) (- c d))", HOP_SAFE_C_opSSq_opSSq, "fx_lt_sub2"},
      {"(- (vector-ref v i) (vector-ref v j))", HOP_SAFE_C_opSSq_opSSq, "fx_sub_vref2"},
      {"(- (vector-ref v i) (vector-ref w j))", HOP_SAFE_C_opSSq_opSSq, "default"},
      /* the second group */
      {"(cons 1 (car x))", HOP_SAFE_C_C_opSq, "fx_c_c_opsq_direct"},
      {"(no-such-function 1 (car x))", HOP_SAFE_C_C_opSq, "default"},
      {"(eq? (car x) 'a)", HOP_SAFE_C_opSq_C, "fx_is_eq_car_sq"},
      {"(eq? (caar x) 'a)", HOP_SAFE_C_opSq_C, "fx_is_eq_caar_sq"},
      {"(eq? (cdr x) 'a)", HOP_SAFE_C_opSq_C, "default"},
      {"(< (length x) 3)", HOP_SAFE_C_opSq_C, "fx_less_length_i"},
      {"(= (length x) 3)", HOP_SAFE_C_opSq_C, "fx_num_eq_length_i"},
      {"(< (length x) 3.0)", HOP_SAFE_C_opSq_C, "default"},
      {"(> (length x) 3)", HOP_SAFE_C_opSq_C, "default"},
      {"(not (pair? (cdr x)))", HOP_SAFE_C_op_opSqq, "fx_not_is_pair_opsq"},
      {"(not (null? (cdr x)))", HOP_SAFE_C_op_opSqq, "fx_not_op_opsqq"},
      {"(abs (abs (car x)))", HOP_SAFE_C_op_opSqq, "default"},
      {"(not (eq? x 'a))", HOP_SAFE_C_opSCq, "fx_not_is_eq_sq"},
      {"(not (< x 1))", HOP_SAFE_C_opSCq, "fx_not_opscq"},
      {"(= n (+ m 1))", HOP_SAFE_C_S_opSCq, "fx_num_eq_add_s_si"},
      {"(= n (- m 1))", HOP_SAFE_C_S_opSCq, "fx_num_eq_subtract_s_si"},
      {"(vector-ref v (+ i 1))", HOP_SAFE_C_S_opSCq, "fx_vref_p1"},
      {"(vector-ref v (+ i 2))", HOP_SAFE_C_S_opSCq, "fx_c_s_opsiq_direct"},
      {"(vector-ref v (+ i 2.0))", HOP_SAFE_C_S_opSCq, "fx_c_s_opscq_direct"},
      {"(not (eq? x y))", HOP_SAFE_C_opSSq, "fx_not_is_eq_ss"},
      {"(not (< x y))", HOP_SAFE_C_opSSq, "fx_not_opssq"},
      {"(abs (+ x y))", HOP_SAFE_C_opSSq, "fx_c_opssq_direct"},
      {"(list 2 (* x x))", HOP_SAFE_C_C_opSSq, "fx_c_c_sqr"},
      {"(no-such-function 2 (* x y))", HOP_SAFE_C_C_opSSq, "default"},
      {"(cons 2 (* x y))", HOP_SAFE_C_C_opSSq, "fx_c_c_opssq_direct"},
      {"(* 2.5 (* x y))", HOP_SAFE_C_C_opSSq, "fx_multiply_c_opssq"},
      {"(* 2 (* x y))", HOP_SAFE_C_C_opSSq, "fx_c_c_opssq_direct"},
      {"(cons (cdr x) (cdr y))", HOP_SAFE_C_opSq_opSq, "fx_cdr_s_cdr_s"},
      {"(cons (car x) (cdr y))", HOP_SAFE_C_opSq_opSq, "fx_c_opsq_opsq_direct"},
      {"(not (assoc x (car y)))", HOP_SAFE_C_op_S_opSqq, "fx_not_op_s_opsqq"},
      {"(cons (car (assq x y)) z)", HOP_SAFE_C_op_opSSqq_S, "fx_c_op_opssqq_s_direct"},
  };
  for (const Row &r : rows) EXPECT_EQ(plan(r.text, r.op), r.want) << r.text;

  /* (memq (car x) 'l): the optimizer keeps the quoted list in opt2 of the argument pair */
  for (auto [text, want] : {std::pair{"(memq (car x) '(a b))", "fx_memq_car_s_2"},
                            std::pair{"(memq (car x) '(a b c))", "fx_memq_car_s"}}) {
    zv_pointer p = site(text, HOP_SAFE_C_opSq_C);
    set_opt2(cdr(p), cadr(cadr(cdr(p))));
    EXPECT_EQ(plan(p), want) << text;
  }
}

TEST_F(FxChooseCalls, NestedCallCaches) {
  zv_pointer p = site("(eq? (car x) 'a)", HOP_SAFE_C_opSq_C);
  plan(p);
  EXPECT_EQ(opt3(cdr(p)), sym("x"));
  EXPECT_EQ(opt2(cdr(p)), sym("a"));

  p = site("(eq? (cdr x) 'a)", HOP_SAFE_C_opSq_C);
  plan(p);
  EXPECT_EQ(opt1(cdr(p)), sym("x"));

  p = site("(not (eq? x 'a))", HOP_SAFE_C_opSCq);
  plan(p);
  EXPECT_EQ(opt2(cdr(p)), sym("x"));
  EXPECT_EQ(opt3(cdr(p)), sym("a"));

  p = site("(= n (+ m 1))", HOP_SAFE_C_S_opSCq);
  plan(p);
  EXPECT_EQ(opt3(p), sym("m"));
  EXPECT_EQ(shown(opt1(cdr(p))), "1");
  EXPECT_EQ(static_cast<void *>(opt2(cdr(p))), impl("=", o_p_pp));
  EXPECT_EQ(static_cast<void *>(opt3(cdr(p))), impl("+", o_p_pi));

  p = site("(cons (cdr x) (cdr y))", HOP_SAFE_C_opSq_opSq);
  plan(p);
  EXPECT_EQ(static_cast<void *>(opt3(p)), impl("cons", o_p_pp));
  EXPECT_EQ(opt1(cdr(p)), sym("x"));
  EXPECT_EQ(opt2(cdr(p)), sym("y"));
  EXPECT_EQ(static_cast<void *>(opt3(cdr(p))), impl("cdr", o_p_p));

  p = site("(cons (car x) (cdr y))", HOP_SAFE_C_opSq_opSq);
  plan(p);
  EXPECT_EQ(opt1(cdr(p)), sym("y"));
  EXPECT_EQ(static_cast<void *>(opt2(cdr(p))), impl("car", o_p_p));

  p = site("(* 2 (* x y))", HOP_SAFE_C_C_opSSq);
  plan(p);
  EXPECT_EQ(opt3(p), sym("x"));
  EXPECT_EQ(opt1(cdr(p)), sym("y"));

  p = site("(+ s (vector-ref v i))", HOP_SAFE_C_S_opSSq);
  plan(p);
  EXPECT_EQ(shown(opt3(p)), "(v i)");
  EXPECT_EQ(static_cast<void *>(opt2(cdr(p))), impl("+", o_p_pp));
  EXPECT_EQ(static_cast<void *>(opt3(cdr(p))), impl("vector-ref", o_p_pp));

  /* rule 4 replaces rule 1's cache; a head other than - or + keeps the
   * argument list that the * rule cached */
  p = site("(- (vector-ref v i) (vector-ref v j))", HOP_SAFE_C_opSSq_opSSq);
  plan(p);
  EXPECT_EQ(opt3(p), sym("j"));
  p = site("(list (* a b) (* c d))", HOP_SAFE_C_opSSq_opSSq);
  EXPECT_EQ(plan(p), "default");
  EXPECT_EQ(shown(opt3(p)), "(c d)");
  EXPECT_EQ(shown(opt1(cdr(p))), "(a b)");

  /* (list y (car x)) caches x before its head tests */
  p = site("(list y (car x))", HOP_SAFE_C_S_opSq);
  plan(p);
  EXPECT_EQ(opt2(cdr(p)), sym("x"));
}

/* The caches of the rules whose evaluators are handed out today, as each
 * evaluator reads them: "-" leaves the field as the optimizer left it, a
 * name in angle brackets is that built-in's typed implementation of the
 * kind given, "[character]" the character type code in the field's byte,
 * anything else the written form of the field's value. */
TEST_F(FxChooseCalls, CachesOfTheRulesHandedOut) {
  const struct {
    const char *text;
    opcode_t op;
    const char *want, *e3, *a1, *a2, *a3;
  } rows[] = {
      {"(abs (car x))", HOP_SAFE_C_A, "fx_c_a_direct", "<abs p_p>", "-", "-", "-"},
      {"(assoc x (car y))", HOP_SAFE_C_SA, "fx_c_sa_direct", "-", "-", "-", "<assoc p_pp>"},
      {"(string-ref (car x) 0)", HOP_SAFE_C_AC, "fx_c_ac_direct", "-", "-", "-", "<string-ref p_p0>"},
      {"(vector-set! v i (car x))", HOP_SAFE_C_SSA, "fx_c_ssa_direct", "-", "-", "<vector-set! p_ppp>", "-"},
      {"(abs x)", HOP_SAFE_C_S, "fx_c_s_direct", "-", "-", "<abs p_p>", "-"},
      {"(vector-ref v 1)", HOP_SAFE_C_SC, "fx_c_si_direct", "-", "-", "-", "<vector-ref p_pi>"},
      {"(char? (abs x))", HOP_SAFE_C_opSq, "fx_is_type_opsq", "-", "-", "x", "[character]"},
      {"(abs (+ x y))", HOP_SAFE_C_opSSq, "fx_c_opssq_direct", "-", "-", "<abs p_p>", "<+ p_pp>"},
      {"(cons 1 (car x))", HOP_SAFE_C_C_opSq, "fx_c_c_opsq_direct", "-", "x", "<cons p_pp>", "<car p_p>"},
      {"(assoc y (cdr x))", HOP_SAFE_C_S_opSq, "fx_c_s_opsq_direct", "-", "x", "<assoc p_pp>", "<cdr p_p>"},
      {"(assoc (cdr x) y)", HOP_SAFE_C_opSq_S, "fx_c_opsq_s_direct", "-", "-", "<assoc p_pp>", "<cdr p_p>"},
      {"(list s (* v i))", HOP_SAFE_C_S_opSSq, "fx_c_s_opssq_direct", "(v i)", "-", "<list p_pp>", "<* p_pp>"},
      {"(assoc (cons x z) y)", HOP_SAFE_C_opSSq_S, "fx_c_opssq_s_direct", "(x z)", "-", "<assoc p_pp>",
       "<cons p_pp>"},
      {"(vector-ref v (+ i 2))", HOP_SAFE_C_S_opSCq, "fx_c_s_opsiq_direct", "i", "2", "<vector-ref p_pp>",
       "<+ p_pi>"},
      {"(vector-ref v (+ i 'q))", HOP_SAFE_C_S_opSCq, "fx_c_s_opscq_direct", "i", "q", "<vector-ref p_pp>",
       "<+ p_pp>"},
      {"(* 2.5 (* x y))", HOP_SAFE_C_C_opSSq, "fx_multiply_c_opssq", "x", "y", "<* p_pp>", "<* p_pp>"},
      {"(cons (car (assq x y)) z)", HOP_SAFE_C_op_opSSqq_S, "fx_c_op_opssqq_s_direct", "<cons p_pp>", "-",
       "<car p_p>", "<assq p_pp>"},
  };
  auto field = [&](zv_pointer v, const std::string &want) -> std::string {
    if (want == "-") return "-";
    if (want[0] == '<') {
      size_t sp = want.find(' ');
      std::string name = want.substr(1, sp - 1), kind = want.substr(sp + 1, want.size() - sp - 2);
      void *f = kind == "p_p" ? impl(name.c_str(), o_p_p)
                : kind == "p_pp" ? impl(name.c_str(), o_p_pp)
                : kind == "p_pi" ? impl(name.c_str(), o_p_pi)
                : kind == "p_ppp" ? impl(name.c_str(), o_p_ppp)
                : kind == "p_p0" ? reinterpret_cast<void *>(string_ref_p_p0)
                                 : nullptr;
      return static_cast<void *>(v) == f ? want : "another pointer";
    }
    return shown(v);
  };
  for (const auto &r : rows) {
    zv_pointer p = site(r.text, r.op);
    zv_pointer e3 = opt3(p), a1 = opt1(cdr(p)), a2 = opt2(cdr(p)), a3 = opt3(cdr(p));
    EXPECT_EQ(plan(p), r.want) << r.text;
    /* a field the rule leaves keeps its value */
    auto kept = [&](zv_pointer now, zv_pointer before, const char *want) -> std::string {
      if (std::string(want) == "[character]")
        return std::string(cdr(p)->object.cons.o3.opt_type == T_CHARACTER ? want : "?");
      return std::string(want) == "-" ? (now == before ? "-" : "changed") : field(now, want);
    };
    EXPECT_EQ(kept(opt3(p), e3, r.e3), r.e3) << r.text << ": opt3 of the call";
    EXPECT_EQ(kept(opt1(cdr(p)), a1, r.a1), r.a1) << r.text << ": opt1 of its arguments";
    EXPECT_EQ(kept(opt2(cdr(p)), a2, r.a2), r.a2) << r.text << ": opt2 of its arguments";
    EXPECT_EQ(kept(opt3(cdr(p)), a3, r.a3), r.a3) << r.text << ": opt3 of its arguments";
  }
}

/* ---- calls with fx-computed arguments ---- */

TEST_F(FxChooseCalls, ArgumentCalls) {
  const Row rows[] = {
      {"(not (car x))", HOP_SAFE_C_A, "fx_not_a"},
      {"(abs (car x))", HOP_SAFE_C_A, "fx_c_a_direct"},
      {"(no-such-function (car x))", HOP_SAFE_C_A, "default"},
      {"(cons (car x) 1)", HOP_SAFE_C_AC, "fx_cons_ac"},
      {"(eq? (car x) 'a)", HOP_SAFE_C_AC, "fx_is_eq_ac"},
      {"(string-ref (car x) 0)", HOP_SAFE_C_AC, "fx_c_ac_direct"},
      {"(no-such-function (car x) 0)", HOP_SAFE_C_AC, "default"},
      {"(cons 1 (car x))", HOP_SAFE_C_CA, "fx_cons_ca"},
      {"(list 1 (car x))", HOP_SAFE_C_CA, "default"},
      {"(* x (car y))", HOP_SAFE_C_SA, "fx_multiply_sa"},
      {"(+ x (car y))", HOP_SAFE_C_SA, "fx_add_sa"},
      {"(cons x (car y))", HOP_SAFE_C_SA, "fx_cons_sa"},
      {"(assoc x (car y))", HOP_SAFE_C_SA, "fx_c_sa_direct"},
      {"(+ (car x) y)", HOP_SAFE_C_AS, "fx_add_as"},
      {"(cons (car x) y)", HOP_SAFE_C_AS, "fx_cons_as"},
      {"(assoc (car x) y)", HOP_SAFE_C_AS, "fx_c_as_direct"},
      {"(+ (car x) (car y))", HOP_SAFE_C_AA, "fx_add_aa"},
      {"(- (car x) (car y))", HOP_SAFE_C_AA, "fx_subtract_aa"},
      {"(* (car x) (car y))", HOP_SAFE_C_AA, "fx_multiply_aa"},
      {"(number->string (car x) (car y))", HOP_SAFE_C_AA, "fx_number_to_string_aa"},
      {"(cons (car x) (car y))", HOP_SAFE_C_AA, "fx_cons_aa"},
      {"(assoc (car x) (car y))", HOP_SAFE_C_AA, "default"},
      {"(vector (car x) 1 2 3 4)", HOP_SAFE_C_NA, "fx_vector_all_a"},
      {"(list (car x) 1 2 3 4)", HOP_SAFE_C_NA, "default"},
  };
  for (const Row &r : rows) EXPECT_EQ(plan(r.text, r.op), r.want) << r.text;

  /* (f a1 a2) whose first argument is an unbound variable's checked read */
  zv_pointer za = site("(assoc x (car y))", HOP_SAFE_C_AA);
  set_fx_proc(cdr(za), fx_unsafe_s);
  EXPECT_EQ(plan(za), "fx_c_za");
  za = site("(+ x (car y))", HOP_SAFE_C_AA);
  set_fx_proc(cdr(za), fx_unsafe_s);
  EXPECT_EQ(plan(za), "fx_add_aa");
  /* (f (g s a)) whose inner first argument is read by fx_s */
  zv_pointer sa = site("(abs (+ x (car y)))", HOP_SAFE_C_opAAq);
  EXPECT_EQ(plan(sa), "default");
  set_fx_proc(cdr(cadr(sa)), fx_s);
  EXPECT_EQ(plan(sa), "fx_c_opsaq");
  /* inlet of keyword-value pairs */
  zv_pointer in = site("(inlet :a (car x))", HOP_SAFE_C_ALL_CA);
  EXPECT_EQ(plan(in), c_function_call(opt1(in)) == g_simple_inlet ? "fx_inlet_ca" : "default");
}

/* The typed implementation that (f a c) caches is narrowed by its constant. */
TEST_F(FxChooseCalls, ArgumentConstantNarrowsTheImplementation) {
  const struct {
    const char *text;
    void *want;
  } rows[] = {
      {"(string-ref (car x) 0)", reinterpret_cast<void *>(string_ref_p_p0)},
      {"(string-ref (car x) 1)", reinterpret_cast<void *>(string_ref_p_pp)},
      {"(memq (car x) '(a b c))", reinterpret_cast<void *>(memq_3_p_pp)},
  };
  for (auto &r : rows) {
    zv_pointer p = site(r.text, HOP_SAFE_C_AC);
    plan(p);
    EXPECT_EQ(static_cast<void *>(opt3(cdr(p))), r.want) << r.text;
  }
  /* the quoted lists of two and four elements go by the chooser's variant */
  for (const char *text : {"(memq (car x) '(a b))", "(memq (car x) '(a b c d))", "(memq (car x) '(a b c d e))"}) {
    zv_pointer p = site(text, HOP_SAFE_C_AC);
    plan(p);
    zv_function g = c_function_call(opt1(p));
    void *want = reinterpret_cast<void *>(g == g_memq_2 ? memq_2_p_pp : g == g_memq_4 ? memq_4_p_pp : memq_p_pp);
    EXPECT_EQ(static_cast<void *>(opt3(cdr(p))), want) << text;
  }
}

/* ---- calls of safe closures ---- */

TEST_F(FxChooseCalls, SafeClosureBodies) {
  struct {
    const char *lambda;
    opcode_t op;
    const char *want;
  } rows[] = {
      {"(lambda (x) (+ x 1))", HOP_SAFE_CLOSURE_S_TO_SC, "fx_safe_closure_s_to_add1"},
      {"(lambda (x) (- x 1))", HOP_SAFE_CLOSURE_S_TO_SC, "fx_safe_closure_s_to_sub1"},
      {"(lambda (x) (+ x 2))", HOP_SAFE_CLOSURE_S_TO_SC, "default"},
      {"(lambda (x) (vector-ref x 2))", HOP_SAFE_CLOSURE_S_TO_SC, "fx_safe_closure_s_to_vref"},
      {"(lambda (x) (vector-ref x 2))", HOP_SAFE_CLOSURE_A_TO_SC, "fx_safe_closure_a_to_vref"},
      {"(lambda (x) (list x 2))", HOP_SAFE_CLOSURE_A_TO_SC, "default"},
      {"(lambda (x) (list x 2))", HOP_SAFE_CLOSURE_A_A, "default"},
      {"(lambda (x y z) (list x y z))", HOP_SAFE_CLOSURE_3S_A, "default"},
  };
  for (auto &r : rows) {
    zv_pointer f = keep(eval(r.lambda));
    cache_callees(car(closure_body(f)));
    zv_pointer p = site("(f y)", r.op);
    set_opt1(p, f);
    EXPECT_EQ(plan(p), r.want) << r.lambda;
  }
  /* (lambda (x) (and (pair? x) ...)): the and-form's first test on the parameter, whichever
   * two-clause and made of it (the second clause computed by its fx function but in AND_S_2) */
  struct {
    const char *lambda;
    opcode_t op;
    bool second_fx;
    const char *want;
  } ands[] = {
      {"(lambda (x) (and (pair? x) (car x)))", OP_AND_2A, true, "fx_safe_closure_s_and_pair"},
      {"(lambda (x) (and (pair? x) (car x)))", OP_AND_S_2, false, "fx_safe_closure_s_and_pair"},
      {"(lambda (x) (and (pair? x) (+ 1 (car x))))", OP_AND_PAIR_P, true, "fx_safe_closure_s_and_pair"},
      {"(lambda (x) (and (pair? x) (+ 1 (car x))))", OP_AND_PAIR_P, false, "default"},
      {"(lambda (x) (and (pair? z) (car x)))", OP_AND_2A, true, "fx_safe_closure_s_and_2a"},
      {"(lambda (x) (and (null? x) (car x)))", OP_AND_S_2, false, "default"},
  };
  for (auto &r : ands) {
    zv_pointer f = keep(eval(r.lambda));
    zv_pointer b = car(closure_body(f));
    set_optimize_op(b, r.op);
    if (r.second_fx) set_fx_proc(cddr(b), fx_c_s);
    zv_pointer p = site("(f y)", HOP_SAFE_CLOSURE_S_A);
    set_opt1(p, f);
    EXPECT_EQ(plan(p), r.want) << r.lambda << " " << op_name(r.op);
  }
  /* (lambda (x) (let-ref (cdr x) 'name)), whose C function is that of no other call */
  zv_pointer f = keep(eval("(lambda (x) (let-ref (cdr x) 'name))"));
  zv_pointer body = car(closure_body(f));
  set_optimize_op(body, HOP_SAFE_C_opSq_C);
  set_opt2(body, reinterpret_cast<zv_pointer>(g_lint_let_ref));
  zv_pointer p = site("(f y)", HOP_SAFE_CLOSURE_S_A);
  set_opt1(p, f);
  EXPECT_EQ(plan(p), "fx_lint_let_ref_s");
  EXPECT_EQ(opt2(cdr(p)), sym("name"));
}

/* ---- a name rebound: no rule gives it the built-in's fast path ---- */

TEST_F(FxChooseCalls, ReboundNamesLoseTheirRules) {
  eval("(let ((car 1) (cdr 2) (+ 3) (not 4) (vector-ref 5) (string-ref 6)) 0)"); /* each now bound locally */
  const Row rows[] = {
      {"(car x)", HOP_SAFE_C_S, "fx_c_s"},
      {"(cdr g1)", HOP_SAFE_C_S, "fx_c_g"},
      {"(+ x 1)", HOP_SAFE_C_SC, "default"},
      {"(pair? (car x))", HOP_SAFE_C_opSq, "fx_is_type_opsq"},
      {"(abs (car x))", HOP_SAFE_C_opSq, "default"},
      {"(list y (car x))", HOP_SAFE_C_S_opSq, "default"},
      {"(cons (car x) (cdr y))", HOP_SAFE_C_opSq_opSq, "default"},
      {"(not (car x))", HOP_SAFE_C_A, "default"},
      {"(vector-ref v (+ i 1))", HOP_SAFE_C_S_opSCq, "default"},
      {"(string-ref (car x) 0)", HOP_SAFE_C_AC, "default"},
      {"(list 2 (* x x))", HOP_SAFE_C_C_opSSq, "fx_c_c_sqr"},
  };
  for (const Row &r : rows) EXPECT_EQ(plan(r.text, r.op), r.want) << r.text;

  /* a closure body (- x 1) whose - is rebound at top level */
  eval("(set! - list)");
  zv_pointer f = keep(eval("(lambda (x) (- x 1))"));
  zv_pointer p = site("(f y)", HOP_SAFE_CLOSURE_S_TO_SC);
  set_opt1(p, f);
  EXPECT_EQ(plan(p), "default");
  EXPECT_EQ(plan("(= n (- m 1))", HOP_SAFE_C_S_opSCq), "default");
}

/* ---- a rule without its evaluator ---- */

/* Rules whose caches are written only with their evaluator: each row's
 * rule writes caches when planned; when neither the rule's evaluator nor the
 * operation's default is available in this build (the optimizer-off build),
 * the choice gives null and the code keeps every field, the caches written
 * whatever the rule included. A row whose choice has an evaluator here says
 * nothing about this and is passed over; the others still run. */
TEST_F(FxChooseCalls, AnUnavailableRuleWritesNothing) {
  const std::pair<const char *, opcode_t> rows[] = {
      {"(abs (car x))", HOP_SAFE_C_opSq},              /* the (f (car s)) rule's cache */
      {"(- (* a b) (* c d))", HOP_SAFE_C_opSSq_opSSq}, /* an always-written cache and the rule's */
      {"(list 1 'a x (car y))", HOP_SAFE_C_4A},        /* an always-written cache */
  };
  auto fields = [](zv_pointer q) {
    return std::vector<zv_pointer>{opt3(q), opt1(cdr(q)), opt2(cdr(q)), opt3(cdr(q))};
  };
  int unavailable = 0;
  for (auto [text, op] : rows) {
    zv_pointer planned = site(text, op);
    std::vector<zv_pointer> before = fields(planned);
    plan(planned);
    EXPECT_NE(fields(planned), before) << text << ": planning writes the rule's caches";

    zv_pointer q = site(text, op);
    zv_pointer holder = keep(zv_cons(sc, q, sc->nil));
    before = fields(q);
    zv_function f = nullptr;
    ASSERT_TRUE(fx_choose_call_rules(sc, holder, &f)) << text;
    if (f) continue;
    unavailable++;
    EXPECT_EQ(fields(q), before) << text;
  }
  if (unavailable == 0) GTEST_SKIP() << "every row has an evaluator in this build";
}

} // namespace
