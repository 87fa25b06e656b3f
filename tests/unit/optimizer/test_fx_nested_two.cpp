/* Calls with two nested calls, calls nested two deep and nested calls with
 * fx-computed arguments, planted by hand as the classifier and the fx
 * choice leave them (operation codes, callees, entries, cached operands and
 * typed implementations). Each body is run first as classified, then with
 * the planted form: through the evaluator loop under both twins of its code,
 * or through `(run-fx)` for the evaluators only the selection installs.
 * Values and errors must agree. The interpreter keeps a single recent cell
 * across a collection, and `churn` collects and refills the reused lists in
 * the middle of a call, so a value that waits unprotected is lost. */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/cell.h"
#include "core/gc.h"
#include "core/lets.h"
#include "core/stacks.h"
#include "data/lists.h"
#include "optimizer/annotation.h"
#include "eval/eval_internal.h"
#include "core/opcodes.h"
#include "init_fixture.h"
#include "optimizer/fx/fx_evaluators.h"
#include "planted_run.h"
#include "optimizer/fx/fx_selection.h"
#include "zv.h"

namespace {

/* ---- helpers run by the planted code ---- */

/* Collects with only its argument held, then runs code that refills the
 * reused lists with cells of its own; gives its argument back. */
zv_pointer churn_1(zv_scheme *sc, zv_pointer x) {
  zv_int loc = zv_gc_protect(sc, x);
  gc(sc);
  zv_eval_c_string(sc, "(let loop ((i 0) (l ())) (if (< i 300) (loop (+ i 1) (cons (list 'junk i) l)) (length l)))");
  zv_gc_unprotect_at(sc, loc);
  return x;
}
/* (churn x) or (churn x y): gives its last argument back. */
zv_pointer churn(zv_scheme *sc, zv_pointer args) { return churn_1(sc, is_pair(cdr(args)) ? cadr(args) : car(args)); }

/* A fresh list (x x) from the typed implementation, as `copy` would make;
 * a cell made after it fills the window of recent cells a collection keeps. */
zv_pointer twice_p_p(zv_scheme *sc, zv_pointer x) {
  zv_pointer p = zv_cons(sc, x, zv_cons(sc, x, sc->nil));
  zv_gc_protect_via_stack(sc, p);
  zv_cons(sc, sc->nil, sc->nil);
  zv_gc_unprotect_via_stack(sc, p);
  return p;
}
zv_pointer twice(zv_scheme *sc, zv_pointer args) { return twice_p_p(sc, car(args)); }

/* The fx evaluator an argument of an A shape gets: a symbol is read (with
 * its unbound check), a constant or quote is itself, a call of `churn` is
 * run by its C function, any other call by a nested evaluation. */
zv_pointer fx_test_arg(zv_scheme *sc, zv_pointer x) {
  if (is_symbol(x)) return fx_s(sc, x);
  if (!is_pair(x)) return x;
  if (car(x) == sc->quote_symbol) return cadr(x);
  return zv_eval(sc, x, sc->curlet);
}

/* ---- planting ---- */

/* The pair's callee (opt1), its generic entry (opt2), `optimized` and op. */
void plant_site(zv_scheme *sc, zv_pointer call, opcode_t op) {
  set_c_function(call, lookup(sc, car(call)));
  set_safe_optimize_op(call, op);
}

/* An inner call of symbols: (g s) or (g s1 s2), with the caches of its shape. */
void plant_leaf(zv_scheme *sc, zv_pointer call, bool hop) {
  bool two = is_pair(cddr(call));
  if (two) set_opt2(cdr(call), caddr(call));
  plant_site(sc, call, opcode_t((two ? OP_SAFE_C_SS : OP_SAFE_C_S) | (hop ? 1 : 0)));
}

/* An inner call of fx arguments: each holder gets fx_test_arg. */
void plant_a(zv_scheme *sc, zv_pointer call) {
  int n = 0;
  for (zv_pointer h = cdr(call); is_pair(h); h = cdr(h), n++) set_fx_proc(h, fx_test_arg);
  plant_site(sc, call, n == 1 ? OP_SAFE_C_A : n == 2 ? OP_SAFE_C_AA : OP_SAFE_C_AAA);
  if (n == 3) set_opt3(call, cddr(call));
}

zv_p_p_t p_p_of(zv_scheme *sc, zv_pointer sym) { return zv_p_p_function(lookup(sc, sym)); }
zv_p_pp_t p_pp_of(zv_scheme *sc, zv_pointer sym) { return zv_p_pp_function(lookup(sc, sym)); }
zv_pointer as_cell(void *f) { return reinterpret_cast<zv_pointer>(f); }

/* Plants expr, whose outer code (even or odd) is op, with the inner calls
 * and caches of op's shape (inner sites get checked codes unless hop). The
 * middle call of a doubly nested shape is only checked, never run by the
 * loop: any code of the right parity stands for its own. */
void plant(zv_scheme *sc, zv_pointer expr, opcode_t op, bool inner_hop = false) {
  zv_pointer a1 = cdr(expr), g = car(a1);
  switch (opcode_t(op & ~1)) {
  case OP_SAFE_C_opSq_opSq: case OP_SAFE_C_opSSq_opSq: case OP_SAFE_C_opSq_opSSq: case OP_SAFE_C_opSSq_opSSq:
    plant_leaf(sc, g, inner_hop);
    plant_leaf(sc, cadr(a1), inner_hop);
    break;
  case OP_SAFE_C_op_opSqq: /* (f (g (h s))) */
    plant_leaf(sc, cadr(g), inner_hop);
    plant_site(sc, g, opcode_t(OP_SAFE_C_A | (inner_hop ? 1 : 0)));
    set_opt3(expr, cadr(g));
    set_opt3(a1, cadr(cadr(g)));
    break;
  case OP_SAFE_C_op_S_opSqq: /* (f (g s (h s))) */
    plant_leaf(sc, caddr(g), inner_hop);
    plant_site(sc, g, opcode_t(OP_SAFE_C_A | (inner_hop ? 1 : 0)));
    set_opt3(expr, caddr(g));
    break;
  case OP_SAFE_C_op_opSq_Sq: /* (f (g (h s) s)) */
    plant_leaf(sc, cadr(g), inner_hop);
    plant_site(sc, g, opcode_t(OP_SAFE_C_A | (inner_hop ? 1 : 0)));
    set_opt3(expr, cadr(g));
    break;
  case OP_SAFE_C_op_opSSqq_S: /* (f (g (h s s)) s) */
    plant_leaf(sc, cadr(g), inner_hop);
    plant_site(sc, g, opcode_t(OP_SAFE_C_A | (inner_hop ? 1 : 0)));
    set_opt1(a1, cadr(g));
    set_opt3(expr, cadr(g));
    break;
  case OP_SAFE_C_opAq: case OP_SAFE_C_opAAq: case OP_SAFE_C_opAAAq: case OP_SAFE_C_opAq_S:
    plant_a(sc, g);
    break;
  case OP_SAFE_C_S_opAq: case OP_SAFE_C_S_opAAq:
    plant_a(sc, cadr(a1));
    if ((op & ~1) == OP_SAFE_C_S_opAq) set_opt3(expr, cdr(cadr(a1)));
    break;
  default:
    FAIL() << "no planting for " << op_name(op);
  }
  plant_site(sc, expr, op);
}

/* The typed implementations the selection caches for the _direct members. */
void plant_direct(zv_scheme *sc, zv_pointer expr, zv_function f) {
  zv_pointer a1 = cdr(expr), g = car(a1);
  ASSERT_NE(p_pp_of(sc, car(expr)), nullptr);
  ASSERT_NE(p_p_of(sc, car(g)), nullptr);
  set_opt3(expr, as_cell((void *)p_pp_of(sc, car(expr))));
  if (f == fx_c_op_opssqq_s_direct) {
    set_opt2(a1, as_cell((void *)p_p_of(sc, car(g))));
    set_opt3(a1, as_cell((void *)p_pp_of(sc, car(cadr(g)))));
    return;
  }
  zv_pointer h = cadr(a1);
  set_opt2(a1, as_cell((void *)p_p_of(sc, car(g))));
  bool h_two = is_pair(cddr(h));
  set_opt3(a1, as_cell(h_two ? (void *)p_pp_of(sc, car(h)) : (void *)p_p_of(sc, car(h))));
  set_opt1(a1, cadr(h));
}

class NestedTwo : public InitScheme {
protected:
  void SetUp() override {
    InitScheme::SetUp();
    zv_define_function(sc, "run-fx", run_fx, 0, 0, false, nullptr);
    zv_define_safe_function(sc, "churn", churn, 1, 1, false, nullptr);
    zv_define_safe_function(sc, "twice", twice, 1, 0, false, nullptr);
    zv_set_p_p_function(sc, zv_name_to_value(sc, "twice"), twice_p_p);
    zv_set_p_p_function(sc, zv_name_to_value(sc, "churn"), churn_1);
    eval("(define g2 cons)");
    eval("(set! (*zv* 'gc-temps-size) 1)");
    eval("(define x '(1 2))");
    eval("(define y 3)");
    eval("(define z 4)");
    eval("(define r 1/3)");
    eval("(define d 2.5)");
    eval("(define big 9223372036854775807)");
    eval("(define small -9223372036854775808)");
    eval("(define s \"hello\")");
    eval("(define v #(a b c d e))");
    eval("(define g1 car)");
    planted_fx = nullptr;
    planted_expr = nullptr;
  }

  /* probe's body, run once as classified; the body form. */
  zv_pointer probe(const std::string &text, const char *params = "") {
    eval(("(define (probe " + std::string(params) + ") " + text + ")").c_str());
    general = run();
    /* the call site of a thunk may have given the body an fx function chosen
     * for the form as classified: the planted codes run the form instead */
    clear_flag(closure_body(eval("probe")), T_HAS_FX);
    return car(closure_body(eval("probe")));
  }
  std::string run(const char *args = "") {
    return eval_written(("(catch #t (lambda () (probe " + std::string(args) + ")) " + error_outcome + ")").c_str());
  }

  /* text run through the loop under each twin of op, three times each. */
  void expect_loop_like_general(const std::string &text, opcode_t op, const char *want = nullptr) {
    for (opcode_t twin : {op, opcode_t(op | 1)}) {
      zv_pointer form = probe(text);
      if (want) {
        EXPECT_EQ(general, want) << text << ", as classified";
      }
      plant(sc, form, twin);
      for (int i = 0; i < 3; i++) EXPECT_EQ(run(), general) << text << " as " << op_name(twin) << ", run " << i;
      EXPECT_EQ(optimize_op(form), twin) << text << " kept its code";
    }
  }

  /* text run by the evaluator f (after planting op's shape and, for a
   * _direct member, its typed implementations), in probe's own let. */
  void expect_fx_like_general(zv_function f, const std::string &text, opcode_t op, const char *want = nullptr,
                              const char *params = "", const char *args = "") {
    eval(("(define (probe " + std::string(params) + ") " + text + ")").c_str());
    general = run(args);
    if (want) {
      EXPECT_EQ(general, want) << text << ", as classified";
    }
    zv_pointer form = keep(eval(("'" + text).c_str()));
    plant(sc, form, op);
    std::string name = fx_name(f);
    if (name.size() > 7 && name.compare(name.size() - 7, 7, "_direct") == 0) plant_direct(sc, form, f);
    planted_fx = f;
    planted_expr = form;
    eval(("(define (probe " + std::string(params) + ") (run-fx))").c_str());
    for (int i = 0; i < 2; i++) EXPECT_EQ(run(args), general) << text << " by " << name << ", run " << i;
  }

  zv_pointer keep(zv_pointer p) {
    zv_gc_protect(sc, p);
    return p;
  }

  std::string general;
};

struct Case {
  opcode_t op;
  const char *text, *want; /* want: null when only the agreement is checked */
};

/* ---- through the evaluator loop ---- */

TEST_F(NestedTwo, TwoNestedCalls) {
  const Case cases[] = {
      {OP_SAFE_C_opSq_opSq, "(cons (car x) (cdr x))", "(1 2)"},
      {OP_SAFE_C_opSq_opSq, "(+ (abs small) (- big))", nullptr},
      {OP_SAFE_C_opSq_opSq, "(* (numerator r) (denominator r))", "3"},
      {OP_SAFE_C_opSq_opSq, "(+ (car y) (car x))",
       "(error wrong-type-arg \"car argument, 3, is an integer but should be a pair\")"},
      {OP_SAFE_C_opSq_opSq, "(+ (car x) (cdr x))", nullptr},
      {OP_SAFE_C_opSq_opSq, "(cons (car x) (car nowhere))",
       "(error unbound-variable \"unbound variable nowhere\")"},
      {OP_SAFE_C_opSq_opSq, "(cons (twice x) (churn y))", "(((1 2) (1 2)) . 3)"},
      {OP_SAFE_C_opSSq_opSq, "(list (vector-ref v y) (car x))", "(d 1)"},
      {OP_SAFE_C_opSSq_opSq, "(- (+ big y) (abs z))", nullptr},
      {OP_SAFE_C_opSSq_opSq, "(- (* d r) (abs small))", nullptr},
      {OP_SAFE_C_opSSq_opSq, "(list (vector-ref v big) (car x))", nullptr},
      {OP_SAFE_C_opSSq_opSq, "(list (cons y nowhere) (car x))",
       "(error unbound-variable \"unbound variable nowhere\")"},
      {OP_SAFE_C_opSSq_opSq, "(cons (list y z) (churn y))", "((3 4) . 3)"},
      {OP_SAFE_C_opSq_opSSq, "(cons (car x) (+ y z))", "(1 . 7)"},
      {OP_SAFE_C_opSq_opSSq, "(cons (twice y) (make-list y z))", "((3 3) 4 4 4)"},
      {OP_SAFE_C_opSq_opSSq, "(list (car x) (string-ref s big))", nullptr},
      {OP_SAFE_C_opSq_opSSq, "(list (car x) (+ y s))", nullptr},
      {OP_SAFE_C_opSSq_opSSq, "(+ (* y z) (- y z))", "11"},
      {OP_SAFE_C_opSSq_opSSq, "(< (+ y z) (* big y))", nullptr},
      {OP_SAFE_C_opSSq_opSSq, "(list (* r d) (/ y r))", nullptr},
      {OP_SAFE_C_opSSq_opSSq, "(cons (list y z) (list z y))", "((3 4) 4 3)"},
  };
  for (const Case &c : cases) expect_loop_like_general(c.text, c.op, c.want);
}

TEST_F(NestedTwo, DoublyNestedCalls) {
  const Case cases[] = {
      {OP_SAFE_C_op_opSqq, "(list (car (cdr x)))", "(2)"},
      {OP_SAFE_C_op_opSqq, "(- (abs (- small)))", nullptr},
      {OP_SAFE_C_op_opSqq, "(car (car (cdr x)))", "(error wrong-type-arg \"car argument, 2, is an integer but should be a pair\")"},
      {OP_SAFE_C_op_opSqq, "(list (car (cdr nowhere)))",
       "(error unbound-variable \"unbound variable nowhere\")"},
      {OP_SAFE_C_op_opSqq, "(list (churn (twice y)))", "((3 3))"},
      {OP_SAFE_C_op_S_opSqq, "(list (cons y (car x)))", "((3 . 1))"},
      {OP_SAFE_C_op_S_opSqq, "(- (+ big (abs y)))", nullptr},
      {OP_SAFE_C_op_S_opSqq, "(list (vector-ref v (car y)))", nullptr},
      {OP_SAFE_C_op_S_opSqq, "(list (cons nowhere (car x)))",
       "(error unbound-variable \"unbound variable nowhere\")"},
      {OP_SAFE_C_op_S_opSqq, "(list (cons y (churn x)))", "((3 1 2))"},
      {OP_SAFE_C_op_opSq_Sq, "(list (cons (car x) y))", "((1 . 3))"},
      {OP_SAFE_C_op_opSq_Sq, "(abs (* (numerator r) d))", "2.5"},
      {OP_SAFE_C_op_opSq_Sq, "(list (+ (car x) s))", nullptr},
      {OP_SAFE_C_op_opSq_Sq, "(list (cons (car x) nowhere))",
       "(error unbound-variable \"unbound variable nowhere\")"},
      {OP_SAFE_C_op_opSq_Sq, "(list (cons (twice y) y))", "(((3 3) . 3))"},
      {OP_SAFE_C_op_opSSqq_S, "(cons (list (cons y z)) x)", "(((3 . 4)) 1 2)"},
      {OP_SAFE_C_op_opSSqq_S, "(+ (abs (- small z)) y)", nullptr},
      {OP_SAFE_C_op_opSSqq_S, "(+ (abs (- big small)) y)", nullptr},
      {OP_SAFE_C_op_opSSqq_S, "(cons (list (cons y z)) nowhere)",
       "(error unbound-variable \"unbound variable nowhere\")"},
      {OP_SAFE_C_op_opSSqq_S, "(cons (twice (list y z)) y)", "(((3 4) (3 4)) . 3)"},
  };
  for (const Case &c : cases) expect_loop_like_general(c.text, c.op, c.want);
}

TEST_F(NestedTwo, NestedCallsWithFxArguments) {
  const Case cases[] = {
      {OP_SAFE_C_opAq, "(list (car (cdr x)))", "(2)"},
      {OP_SAFE_C_opAq, "(list (abs (+ small 0)))", nullptr},
      {OP_SAFE_C_opAq, "(list (car (+ y 1)))", nullptr},
      {OP_SAFE_C_opAq, "(list (car nowhere))", "(error unbound-variable \"unbound variable nowhere\")"},
      {OP_SAFE_C_opAAq, "(list (cons (car x) (+ y z)))", "((1 . 7))"},
      {OP_SAFE_C_opAAq, "(list (cons (twice y) (churn z)))", "(((3 3) . 4))"},
      {OP_SAFE_C_opAAq, "(- (+ (* big 1) (+ y 0)))", nullptr},
      {OP_SAFE_C_opAAq, "(list (vector-ref v (+ y 9)))", nullptr},
      {OP_SAFE_C_opAAAq, "(list (list (car x) (+ y 1) (cdr x)))", "((1 4 (2)))"},
      {OP_SAFE_C_opAAAq, "(list (list (twice y) (twice z) (churn x)))", "(((3 3) (4 4) (1 2)))"},
      {OP_SAFE_C_opAAAq, "(list (substring s (+ y 0) (car x)))", nullptr},
      {OP_SAFE_C_S_opAq, "(cons y (car (cdr x)))", "(3 . 2)"},
      {OP_SAFE_C_S_opAq, "(+ r (abs (* d -2)))", nullptr},
      {OP_SAFE_C_S_opAq, "(cons y (twice (+ z 0)))", "(3 4 4)"},
      {OP_SAFE_C_S_opAq, "(+ s (abs y))", nullptr},
      {OP_SAFE_C_S_opAq, "(cons nowhere (car (cdr x)))",
       "(error unbound-variable \"unbound variable nowhere\")"},
      {OP_SAFE_C_opAq_S, "(cons (car (cdr x)) y)", "(2 . 3)"},
      {OP_SAFE_C_opAq_S, "(cons (twice (+ z 0)) y)", "((4 4) . 3)"},
      {OP_SAFE_C_opAq_S, "(cons (car (cdr x)) nowhere)",
       "(error unbound-variable \"unbound variable nowhere\")"},
      {OP_SAFE_C_opAq_S, "(+ (abs (* big 2)) small)", nullptr},
      {OP_SAFE_C_S_opAAq, "(cons y (cons (car x) (+ y z)))", "(3 1 . 7)"},
      {OP_SAFE_C_S_opAAq, "(cons y (cons (twice z) (churn y)))", "(3 (4 4) . 3)"},
      {OP_SAFE_C_S_opAAq, "(- big (+ (* y 0) (- 1)))", nullptr},
  };
  for (const Case &c : cases) expect_loop_like_general(c.text, c.op, c.want);
}

/* ---- evaluators installed only by the selection ---- */

TEST_F(NestedTwo, SelectedMembers) {
  struct FxCase {
    zv_function f;
    opcode_t op;
    const char *text, *want, *params, *args;
  } cases[] = {
      /* typed two-call members */
      {fx_c_opsq_opsq_direct, HOP_SAFE_C_opSq_opSq, "(cons (car x) (cdr x))", "(1 2)", "", ""},
      {fx_c_opsq_opsq_direct, HOP_SAFE_C_opSq_opSq, "(cons (twice y) (churn z))", "((3 3) . 4)", "", ""},
      {fx_c_opsq_opsq_direct, HOP_SAFE_C_opSq_opSq, "(+ (car x) (car y))", nullptr, "", ""},
      {fx_c_opsq_opsq_direct, HOP_SAFE_C_opSq_opSq, "(+ (car x) (cdr x))", nullptr, "", ""},
      {fx_c_opsq_opsq_direct, HOP_SAFE_C_opSq_opSq, "(vector (twice y) (twice z))", "#((3 3) (4 4))", "", ""},
      {fx_c_opsq_opsq_direct, HOP_SAFE_C_opSq_opSq, "(cons (car x) (car nowhere))",
       "(error unbound-variable \"unbound variable nowhere\")", "", ""},
      {fx_c_optq_optq_direct, HOP_SAFE_C_opSq_opSq, "(cons (twice a) (churn a))", "((5 5) . 5)", "a", "5"},
      {fx_c_optq_optq_direct, HOP_SAFE_C_opSq_opSq, "(+ (car a) (cdr a))", nullptr, "a", "'(1 . 2.5)"},
      {fx_c_opsq_optuq_direct, HOP_SAFE_C_opSq_opSSq, "(cons (twice y) (list a b))", "((3 3) 7 8)", "a b", "7 8"},
      {fx_c_opsq_optuq_direct, HOP_SAFE_C_opSq_opSSq, "(+ (car x) (+ a b))", nullptr, "a b",
       "9223372036854775807 1"},
      {fx_c_opsq_optuq_direct, HOP_SAFE_C_opSq_opSSq, "(list (car x) (+ a b))", nullptr, "a b", "1 'q"},
      /* typed doubly nested member */
      {fx_c_op_opssqq_s_direct, HOP_SAFE_C_op_opSSqq_S, "(cons (twice (list y z)) x)", "(((3 4) (3 4)) 1 2)", "", ""},
      {fx_c_op_opssqq_s_direct, HOP_SAFE_C_op_opSSqq_S, "(cons (churn (list y z)) x)", "((3 4) 1 2)", "", ""},
      {fx_c_op_opssqq_s_direct, HOP_SAFE_C_op_opSSqq_S, "(+ (car (cons y z)) big)", nullptr, "", ""},
      {fx_c_op_opssqq_s_direct, HOP_SAFE_C_op_opSSqq_S, "(- (car (list y z)) s)", nullptr, "", ""},
      {fx_c_op_opssqq_s_direct, HOP_SAFE_C_op_opSSqq_S, "(cons (twice (list y z)) nowhere)",
       "(error unbound-variable \"unbound variable nowhere\")", "", ""},
      /* the negations: #t exactly for #f */
      {fx_not_op_opsqq, HOP_SAFE_C_op_opSqq, "(not (car (cdr a)))", "#t", "a", "'(1 #f)"},
      {fx_not_op_opsqq, HOP_SAFE_C_op_opSqq, "(not (cdr (cdr a)))", "#f", "a", "'(1 2)"},
      {fx_not_op_opsqq, HOP_SAFE_C_op_opSqq, "(not (car (cdr a)))", "#f", "a", "'(1 0)"},
      {fx_not_op_opsqq, HOP_SAFE_C_op_opSqq, "(not (car (cdr a)))", nullptr, "a", "'(1)"},
      {fx_not_op_s_opsqq, HOP_SAFE_C_op_S_opSqq, "(not (eq? a (car x)))", "#f", "a", "1"},
      {fx_not_op_s_opsqq, HOP_SAFE_C_op_S_opSqq, "(not (eq? a (car x)))", "#t", "a", "2"},
      {fx_not_op_s_opsqq, HOP_SAFE_C_op_S_opSqq, "(not (vector-ref v (car a)))", nullptr, "a", "'(9)"},
      {fx_not_op_optq_sq, HOP_SAFE_C_op_opSq_Sq, "(not (memq (car a) b))", "#t", "a b", "'(q) '(r s)"},
      {fx_not_op_optq_sq, HOP_SAFE_C_op_opSq_Sq, "(not (memq (car a) b))", "#f", "a b", "'(s) '(r s)"},
      {fx_not_op_optq_sq, HOP_SAFE_C_op_opSq_Sq, "(not (memq (car a) b))", nullptr, "a b", "3 '(r s)"},
      /* (f (g s a)): a first, then s */
      {fx_c_opsaq, HOP_SAFE_C_opAAq, "(list (cons y (car x)))", "((3 . 1))", "", ""},
      {fx_c_opsaq, HOP_SAFE_C_opAAq, "(list (cons y (churn z)))", "((3 . 4))", "", ""},
      {fx_c_opsaq, HOP_SAFE_C_opAAq, "(list (+ big (car x)))", nullptr, "", ""},
      {fx_c_opsaq, HOP_SAFE_C_opAAq, "(list (cons nowhere (car x)))",
       "(error unbound-variable \"unbound variable nowhere\")", "", ""},
  };
  for (const FxCase &c : cases) expect_fx_like_general(c.f, c.text, c.op, c.want, c.params, c.args);
}

/* (f s (g a)), (f s (g a1 a2)), (f (g s a)) and (f (g s (h s2))) read s
 * before the nested call runs, as the general path does: with s unbound,
 * the unbound variable is reported even when the nested call would fail.
 * (f (g a) s) reads s after the nested call, whose error comes first. A
 * value supplied for s by the unbound-variable hook, which itself runs code
 * that refills the reused lists, takes its place beside the nested call's
 * fresh value. */
TEST_F(NestedTwo, UnboundVariableAndTheNestedCall) {
  const struct {
    opcode_t op;
    const char *text, *want;
  } cases[] = {
      {HOP_SAFE_C_S_opAq, "(cons nowhere (car y))",
       "(error unbound-variable \"unbound variable nowhere\")"},
      {HOP_SAFE_C_S_opAAq, "(cons nowhere (cons (car y) z))",
       "(error unbound-variable \"unbound variable nowhere\")"},
      {HOP_SAFE_C_op_S_opSqq, "(list (cons nowhere (car y)))",
       "(error unbound-variable \"unbound variable nowhere\")"},
      {HOP_SAFE_C_opAq_S, "(cons (car y) nowhere)",
       "(error wrong-type-arg \"car argument, 3, is an integer but should be a pair\")"},
  };
  for (const auto &c : cases) {
    zv_pointer form = probe(c.text);
    EXPECT_EQ(general, c.want) << c.text << ", as classified";
    plant(sc, form, c.op);
    EXPECT_EQ(run(), c.want) << c.text;
  }
  /* (f (g s a)), only the selection installs it */
  expect_fx_like_general(fx_c_opsaq, "(list (cons nowhere (car y)))", HOP_SAFE_C_opAAq,
                         "(error unbound-variable \"unbound variable nowhere\")");
  eval("(set! (hook-functions *unbound-variable-hook*)"
       "  (list (lambda (h) (churn 0) (set! (h 'result) (list (h 'variable) (make-string 2 #\\z))))))");
  const Case hooked[] = {
      {HOP_SAFE_C_opAq_S, "(cons (twice (+ y 0)) nowhere)", "((3 3) nowhere \"zz\")"},
      {HOP_SAFE_C_S_opAq, "(cons nowhere (twice (+ y 0)))", "((nowhere \"zz\") 3 3)"},
      {HOP_SAFE_C_S_opAAq, "(cons nowhere (cons (twice y) z))", "((nowhere \"zz\") (3 3) . 4)"},
      {HOP_SAFE_C_op_opSSqq_S, "(cons (twice (list y z)) nowhere)", "(((3 4) (3 4)) nowhere \"zz\")"},
      {HOP_SAFE_C_op_S_opSqq, "(list (cons nowhere (twice y)))", "(((nowhere \"zz\") 3 3))"},
      {HOP_SAFE_C_op_opSq_Sq, "(list (cons (twice y) nowhere))", "(((3 3) nowhere \"zz\"))"},
  };
  for (const Case &c : hooked) expect_loop_like_general(c.text, opcode_t(c.op & ~1), c.want);
}

/* The fault the shapes guard against, shown directly: each waiting value is
 * a fresh list that only the evaluator holds while the next call collects
 * and refills the reused lists. */
TEST_F(NestedTwo, WaitingValuesSurviveCollections) {
  const Case cases[] = {
      {HOP_SAFE_C_opSq_opSq, "(list (twice y) (churn z))", "((3 3) 4)"},
      {HOP_SAFE_C_opSq_opSSq, "(list (twice y) (churn y z))", "((3 3) 4)"},
      {HOP_SAFE_C_op_S_opSqq, "(list (cons y (churn x)))", nullptr},
      {HOP_SAFE_C_op_opSSqq_S, "(cons (twice (churn y z)) y)", "((4 4) . 3)"},
      {HOP_SAFE_C_opAAAq, "(list (list (twice y) (twice z) (churn x)))", nullptr},
  };
  for (const Case &c : cases) expect_loop_like_general(c.text, opcode_t(c.op & ~1), c.want);
}

/* Each member returns with the stack top where it found it, the checked
 * codes included, and a frame left by an error is unwound. */
TEST_F(NestedTwo, StackTopIsRestored) {
  zv_pointer form = probe("(cons (twice y) (churn z))");
  plant(sc, form, HOP_SAFE_C_opSq_opSq);
  planted_fx = fx_c_opsq_opsq;
  planted_expr = form;
  int64_t depth = stack_depth(sc);
  EXPECT_EQ(written(fx_c_opsq_opsq(sc, form)), "((3 3) . 4)");
  EXPECT_EQ(stack_depth(sc), depth);
  form = probe("(list (list (car x) (+ y 1) (churn z)))");
  plant(sc, form, HOP_SAFE_C_opAAAq);
  EXPECT_EQ(written(fx_c_opaaaq(sc, form)), "((1 4 4))");
  EXPECT_EQ(stack_depth(sc), depth);
  form = probe("(cons y (cons (car x) (car y)))");
  plant(sc, form, HOP_SAFE_C_S_opAAq);
  EXPECT_EQ(run(), "(error wrong-type-arg \"car argument, 3, is an integer but should be a pair\")");
  EXPECT_EQ(stack_depth(sc), depth);
}

/* A rebound inner head fails the nested-site check of the checked code and
 * the call is classified afresh, giving the new binding's value at once.
 * The doubly nested check finds the innermost call in the code even when
 * opt3 of the call holds a typed implementation. */
TEST_F(NestedTwo, NestedSiteChecks) {
  const struct {
    opcode_t op;
    const char *text, *before, *after;
  } cases[] = {
      {OP_SAFE_C_opSq_opSq, "(list (car x) (g1 x))", "(1 1)", "(1 (2))"},
      {OP_SAFE_C_opSSq_opSSq, "(list (cons y z) (g2 z y))", "((3 . 4) (4 . 3))", "((3 . 4) (4 3))"},
      {OP_SAFE_C_op_opSqq, "(list (list (g1 x)))", "((1))", "(((2)))"},
      {OP_SAFE_C_op_S_opSqq, "(list (cons y (g1 x)))", "((3 . 1))", "((3 2))"},
      {OP_SAFE_C_op_opSq_Sq, "(list (cons (g1 x) y))", "((1 . 3))", "(((2) . 3))"},
      {OP_SAFE_C_op_opSSqq_S, "(list (g1 (list y z)) y)", "(3 3)", "((4) 3)"},
  };
  for (const auto &c : cases) {
    eval("(set! g1 car)");
    eval("(set! g2 cons)");
    zv_pointer form = probe(c.text);
    if (c.before) {
      EXPECT_EQ(general, c.before) << c.text;
    }
    plant(sc, form, c.op);
    if (c.op == OP_SAFE_C_op_opSSqq_S) set_opt3(form, as_cell((void *)p_pp_of(sc, car(form))));
    EXPECT_EQ(run(), general) << c.text;
    EXPECT_EQ(optimize_op(form), c.op) << c.text;
    eval("(set! g1 cdr)");
    eval("(set! g2 list)");
    std::string after = eval_written(("(catch #t (lambda () " + std::string(c.text) + ") " + error_outcome + ")").c_str());
    if (c.after) {
      EXPECT_EQ(after, c.after) << c.text;
    }
    EXPECT_EQ(run(), after) << c.text << " after g1 is rebound";
    EXPECT_NE(optimize_op(form), c.op) << c.text << " is classified afresh";
  }
}

/* Nested deeper than the stack's margin above its trigger, each level
 * keeping a value in a frame: the stack grows instead of being overrun. */
TEST_F(NestedTwo, DeepNestingGrowsTheStack) {
  const int levels = 1500;
  /* built directly: reading it would grow the stack first */
  zv_pointer car_sym = zv_make_symbol(sc, "car"), cons_sym = zv_make_symbol(sc, "cons");
  zv_pointer x_sym = zv_make_symbol(sc, "x"), form = zv_make_symbol(sc, "y");
  zv_gc_on(sc, false);
  for (int i = 0; i < levels; i++) {
    zv_pointer car_x = zv_list(sc, 2, car_sym, x_sym);
    form = zv_list(sc, 2, car_sym, zv_list(sc, 3, cons_sym, car_x, form));
  }
  zv_gc_on(sc, true);
  keep(form);
  /* every level (car (cons (car x) <next>)) as fx_c_opaaq, through holders */
  zv_pointer e = form;
  for (int i = 0; i < levels; i++) {
    zv_pointer g = cadr(e);
    plant_site(sc, e, HOP_SAFE_C_opAAq);
    plant_site(sc, g, HOP_SAFE_C_AA);
    zv_pointer h1 = cdr(g), h2 = cddr(g);
    plant_leaf(sc, car(h1), true);
    set_fx_proc(h1, fx_c_s);
    set_fx_proc(h2, (i + 1 < levels) ? fx_c_opaaq : fx_s);
    e = car(h2);
  }
  planted_fx = fx_c_opaaq;
  planted_expr = form;
  eval("(define (probe) (run-fx))");
  ASSERT_LT(sc->stack_size, uint32_t(levels * FRAME_WORDS));
  EXPECT_EQ(run(), "1");
  EXPECT_GE(sc->stack_size, uint32_t(levels * FRAME_WORDS));
}

/* The default evaluators of the unchecked codes, while the family is on. */
TEST(NestedTwoTable, DefaultEvaluators) {
  const struct {
    opcode_t op;
    zv_function f;
  } rows[] = {
      {HOP_SAFE_C_opSq_opSq, fx_c_opsq_opsq},     {HOP_SAFE_C_opSSq_opSq, fx_c_opssq_opsq},
      {HOP_SAFE_C_opSq_opSSq, fx_c_opsq_opssq},   {HOP_SAFE_C_opSSq_opSSq, fx_c_opssq_opssq},
      {HOP_SAFE_C_op_opSqq, fx_c_op_opsqq},       {HOP_SAFE_C_op_S_opSqq, fx_c_op_s_opsqq},
      {HOP_SAFE_C_op_opSq_Sq, fx_c_op_opsq_sq},   {HOP_SAFE_C_op_opSSqq_S, fx_c_op_opssqq_s},
      {HOP_SAFE_C_opAq, fx_c_opaq},               {HOP_SAFE_C_opAAq, fx_c_opaaq},
      {HOP_SAFE_C_opAAAq, fx_c_opaaaq},           {HOP_SAFE_C_S_opAq, fx_c_s_opaq},
      {HOP_SAFE_C_opAq_S, fx_c_opaq_s},           {HOP_SAFE_C_S_opAAq, fx_c_s_opaaq},
  };
  for (const auto &r : rows) {
    EXPECT_EQ(fx_function(r.op), family_on(FAMILY_FX_NESTED_CALLS) ? r.f : nullptr) << op_name(r.op);
    EXPECT_EQ(fx_function(opcode_t(r.op & ~1)), nullptr) << op_name(r.op);
  }
}

} // namespace
