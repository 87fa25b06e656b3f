/* The fx evaluators of nested safe C calls, (f (g ...) ...) and
 * (f x (g ...)), run on code planted by hand with the caches each one
 * reads, and held to the general path: the same body runs once as written
 * and once through `(run-fx)`, a C function that calls the planted
 * evaluator on the planted expression in the caller's let. Then the
 * evaluator-loop steps of the nested operation codes, planted on a form
 * and run under both twins, and the routes of a failed nested check. */
#include <gtest/gtest.h>

#include <string.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/cell.h"
#include "core/lets.h"
#include "core/scheme.h"
#include "data/lists.h"
#include "optimizer/annotation.h"
#include "eval/eval_internal.h"
#include "optimizer/typed_impls.h"
#include "init_fixture.h"
#include "optimizer/fx/fx_evaluators.h"
#include "planted_run.h"
#include "zv.h"

namespace {

/* A host function whose typed d_pd implementation subtracts, and whose
 * generic entry raises its own wrong-type error for a non-number. */
zv_pointer sub2(zv_scheme *sc, zv_pointer args) {
  // The operands are checked left to right before either is subtracted, so when both are bad the
  // error names the first. The reported position is i + 1: a string as second operand gives "sub2
  // second argument".
  for (int i = 0; i < 2; i++) {
    zv_pointer x = i ? cadr(args) : car(args);
    if (!zv_is_real(x)) return zv_wrong_type_arg_error(sc, "sub2", i + 1, x, "a real number");
  }
  return zv_make_real(sc, zv_real(car(args)) - zv_real(cadr(args)));
}
// The second operand arrives already converted to a double, and nothing here checks either one. A
// caller has to settle that both are real numbers beforehand, or leave the call to the generic
// sub2, which raises the error under its own name.
zv_double sub2_d_pd(zv_pointer p, zv_double y) { return zv_real(p) - y; }

// Keywords are symbols that evaluate to themselves, so they count as constants. Every non-symbol
// passes too, pairs included: classify therefore also writes a leading nested call into opt1, and
// the slot keeps it unless plant_caches overwrites it.
bool is_constant(zv_pointer x) { return !is_symbol(x) || is_keyword(x); }
// Strips one quote, so the caches hold the value an evaluator would use and not the quote form:
// '(1 2) becomes (1 2), while 5 or the symbol a comes back as it is.
zv_pointer datum(zv_pointer x) { return (is_pair(x) && is_symbol(car(x)) && !strcmp(symbol_name(car(x)), "quote")) ? cadr(x) : x; }
bool is_call(zv_pointer x) { return is_pair(x) && !(is_symbol(car(x)) && !strcmp(symbol_name(car(x)), "quote")); }

/* The inner call: the first argument that is a call. */
zv_pointer inner_of(zv_pointer e) {
  // Starts after the callee and stops at the first call, skipping symbols, constants and quote
  // forms: (cons a (car b)) gives (car b), and (memq (car a) '(1 2)) gives (car a).
  for (zv_pointer p = cdr(e); is_pair(p); p = cdr(p))
    if (is_call(car(p))) return car(p);
  // A form with no nested call gives null. expect_same tests for that before it classifies the
  // inner call, but the values g1, g2, G and G1 in plant_caches need a real one.
  return nullptr;
}

/* Classifies call c as a safe C call with operation op: callee, generic
 * entry, and the flat caches of two arguments (a leading constant in opt1,
 * the second argument in opt2). */
void classify(zv_scheme *sc, zv_pointer c, opcode_t op) {
  zv_pointer args = cdr(c);
  // The flat caches are filled for two arguments and no other count. In (- (+ a b)) the inner call
  // gets opt2 = b and the outer call gets nothing; (+ 1 2 3) is left without caches as well.
  if (is_pair(args) && is_pair(cdr(args)) && !is_pair(cddr(args))) {
    if (is_constant(car(args))) set_opt1(args, car(args));
    set_opt2(args, datum(cadr(args)));
  }
  // The callee is looked up once, at planting time. A later set! of the name leaves this stored
  // function behind, which is the stale state FailedInnerCheckReclassifies depends on.
  set_c_function(c, lookup(sc, car(c)));
  set_flag(c, T_OPTIMIZED);
  set_optimize_op(c, op);
}

/* Fills the member's own caches from fields, a list of target=value:
 * targets E3 (opt3 of the call), A1.1 A1.2 A1.3 (opt1..3 of the first
 * argument pair), G1.2 (opt2 of the inner call's first argument pair);
 * values g1 g2 (the inner call's arguments, quote forms as data), G (the
 * inner call), G1 (its first argument pair), x2 (the outer call's second
 * argument), x3 (its third), gi.KIND and fi.KIND (g's and f's typed implementation of that
 * kind), and ty.pair / ty.string / ty.integer (a type code, in opt_type). */
void plant_caches(zv_scheme *sc, zv_pointer e, const char *fields) {
  // Slots named A1 live on the first argument pair of the outer call, those named G1 on the first
  // argument pair of the inner call, and E3 on the outer call's own cell.
  zv_pointer g = inner_of(e), a1 = cdr(e);
  std::istringstream in(fields);
  std::string item;
  // Items are separated by white space, so an empty fields string plants nothing and leaves just
  // what classify stored.
  while (in >> item) {
    size_t eq = item.find('=');
    ASSERT_NE(eq, std::string::npos) << fields;
    std::string target = item.substr(0, eq), value = item.substr(eq + 1);
    // A type code is a small number and not a cell, so it is stored through opt_type, bypassing
    // set_opt3. That field sits in the third slot, hence the insistence on A1.3.
    if (value.rfind("ty.", 0) == 0) {
      ASSERT_EQ(target, "A1.3");
      // A ty. name other than pair or string ends up as T_INTEGER without complaint, so a new type
      // needs its own branch here.
      cell_type_t t = value == "ty.pair" ? T_PAIR : value == "ty.string" ? T_STRING : T_INTEGER;
      a1->object.cons.o3.opt_type = uint8_t(t);
      continue;
    }
    // Stays null unless a branch below recognises the value, so a misspelled name fails the
    // assertion before any slot is written for that item.
    zv_pointer v = nullptr;
    if (value == "g1") v = datum(cadr(g));
    else if (value == "g2") v = datum(caddr(g));
    else if (value == "G") v = g;
    else if (value == "G1") v = cdr(g);
    else if (value == "x2") v = datum(caddr(e));
    else if (value == "x3") v = datum(car(cdddr(e)));
    else if (value.rfind("gi.", 0) == 0 || value.rfind("fi.", 0) == 0) {
      // The first letter picks the callee: gi. takes the implementation from the inner call's
      // function, fi. from the outer one's. In (car (cdr a)), gi.p_p belongs to cdr and fi.p_p to
      // car.
      zv_pointer fn = lookup(sc, car(value[0] == 'g' ? g : e));
      std::string kind = value.substr(3);
      // The kind is matched by its printed name, and the function pointer is cast to a cell
      // pointer because the opt slots hold cells. The evaluator must cast it back to the same
      // signature, so the kind named in fields has to be the one that evaluator calls.
      for (int k = 0; k < OPT_NUM_KINDS; k++)
        if (kind == opt_func_names[k]) v = reinterpret_cast<zv_pointer>(opt_func(fn, opt_func_t(k)));
      ASSERT_NE(v, nullptr) << value << " in " << fields;
    }
    // A failed ASSERT leaves this function alone: the calling test goes on and runs the form with
    // its remaining slots unplanted, so the first failure reported is the one to read.
    ASSERT_NE(v, nullptr) << value << " in " << fields;
    // These writes replace whatever classify put in the same slot. A1.1=g1, for example,
    // overwrites the nested call that classify had cached there as a leading constant.
    if (target == "E3") set_opt3(e, v);
    else if (target == "A1.1") set_opt1(a1, v);
    else if (target == "A1.2") set_opt2(a1, v);
    else if (target == "A1.3") set_opt3(a1, v);
    else if (target == "G1.2") set_opt2(cdr(g), v);
    else FAIL() << "target " << target;
  }
}

// One row of the tables below. A wrong fields string makes the evaluator read the wrong slots, so
// it must list each cache that the evaluator f reads and classify does not fill. A null args
// selects the defaults in expect_same.
struct Case {
  zv_function f;
  context_t where;
  const char *text, *fields, *args, *want; /* want null: only the general path's result */
};

// Runs a row through the general path first and uses that written result, errors included, as the
// expected value for the planted runs.
class NestedRun : public PlantedRun {
protected:
  void SetUp() override {
    PlantedRun::SetUp();
    // sub2 must be defined before its d_pd implementation can be attached, since the next line
    // finds the function by evaluating its name.
    zv_define_safe_function(sc, "sub2", sub2, 2, 0, false, nullptr);
    zv_set_d_pd_function(sc, eval("sub2"), sub2_d_pd);
  }

  /* The case through the general path, then through its evaluator on the planted code. */
  void expect_same(const Case &c) {
    // The defaults bind a to 3, b to the list (1 2) and c to "str", so a row without args can
    // reach a wrong-type error just by choosing its operand.
    const char *args = c.args ? c.args : "3 '(1 2) \"str\"";
    std::string what = std::string(fx_name(c.f)) + " " + c.text + " on " + args;
    std::string general = run(c.where, c.text, args);
    if (c.want) {
      EXPECT_EQ(general, c.want) << what << ", general path";
    }
    planted_expr = code(c.text);
    // Every row gets the same operation code, whatever member it tests, because (run-fx) calls the
    // evaluator in planted_fx directly and does not choose it by code.
    classify(sc, planted_expr, HOP_SAFE_C_NC);
    if (zv_pointer g = inner_of(planted_expr)) classify(sc, g, HOP_SAFE_C_NC);
    // Has to follow both classify calls, which would otherwise overwrite the opt1 and opt2 slots
    // planted here.
    plant_caches(sc, planted_expr, c.fields);
    planted_fx = c.f;
    // The second run shows that the evaluator leaves its caches usable. With the general run this
    // makes three evaluations per row, a number HookedUnboundOperands counts on.
    for (int i = 0; i < 2; i++) EXPECT_EQ(run(c.where, "(run-fx)", args), general) << what << ", run " << i;
  }
  void expect_same(std::initializer_list<Case> cases) {
    for (const Case &c : cases) expect_same(c);
  }
};

// The largest and smallest 64-bit integers and a ratio, bound to a, b and c. Negating b or
// multiplying a by b leaves the integer range, while (+ a b) is -1, so rows can test both sides of
// the overflow.
const char *const big = "9223372036854775807 -9223372036854775808 1/3";

/* ---- the inner call first ---- */

TEST_F(NestedRun, InnerCallFirstGenericMembers) {
  // Rows without a wanted text are mostly errors or results whose spelling is left to the general
  // path. Worked row: (- (+ a b)) on big reads a from E3 and b from A1.1, adds them to -1 and
  // negates that to 1. In (* c 3) the ratio 1/3 becomes the integer 1, giving -1.
  expect_same({
      {fx_c_opncq, OWN, "(- (+ 1 2 3))", "", nullptr, "-6"},
      {fx_c_opncq, OWN, "(car (vector-ref #(1 2) 5))", "", nullptr, nullptr},
      {fx_c_opsq, OWN, "(abs (- a))", "", nullptr, "3"},
      {fx_c_opsq, OWN, "(abs (- b))", "", big, nullptr},
      {fx_c_opsq, OWN, "(abs (car a))", "", nullptr, nullptr},
      {fx_c_opsq, OWN, "(car (cdr nowhere))", "", nullptr, nullptr},
      {fx_c_optq, OWN, "(car (cdr a))", "", "'(1 2) 0 0", "2"},
      {fx_c_opssq, OWN, "(- (+ a b))", "E3=g1 A1.1=g2", big, "1"},
      {fx_c_opssq, OWN, "(- (+ a c))", "E3=g1 A1.1=g2", big, nullptr},
      {fx_c_opssq, OWN, "(- (+ a nowhere))", "E3=g1 A1.1=g2", nullptr, nullptr},
      {fx_c_opstq, OWN, "(length (cons gv a))", "E3=g1", nullptr, "-1"},
      {fx_c_optuq, OWN, "(abs (* a b))", "", big, "8.507059173023462e+37"},
      {fx_c_opscq, OWN, "(- (* a 2))", "", big, "-18446744073709552000.0"},
      {fx_c_opscq, OWN, "(- (* c 3))", "", big, "-1"},
      {fx_c_opscq, OWN, "(- (vector-ref b 1))", "", nullptr, nullptr},
      {fx_c_optcq, OWN, "(- (/ a 2.5))", "", nullptr, "-1.2"},
      {fx_c_opcsq, OWN, "(- (- 1/2 c))", "", nullptr, nullptr},
      {fx_c_opcsq, OWN, "(- (- 1/2 a))", "", nullptr, "5/2"},
      {fx_c_opsq_s, OWN, "(cons (car b) a)", "E3=x2", nullptr, "(1 . 3)"},
      {fx_c_opsq_s, OWN, "(+ (- a) b)", "E3=x2", nullptr, nullptr},
      {fx_c_opsq_s, OWN, "(cons (car b) nowhere)", "E3=x2", nullptr, nullptr},
      {fx_c_optq_s, INNER, "(list (- x) a)", "E3=x2", nullptr, "(-10 3)"},
      {fx_c_opuq_t, OWN, "(list (cdr b) a)", "", nullptr, "((2) 3)"},
      {fx_c_opssq_s, OWN, "(+ (* a c) a)", "G1.2=g2", big, "12297829382473034000.0"},
      {fx_c_opssq_s, INNER, "(+ (* x y) a)", "G1.2=g2", nullptr, "203"},
      {fx_c_opcsq_s, OWN, "(list (- 1 a) c)", "", nullptr, "(-2 \"str\")"},
      {fx_c_opsq_c, OWN, "(+ (- a) 1/2)", "A1.1=g1 A1.2=x2", nullptr, "-5/2"},
      {fx_c_opsq_c, OWN, "(+ (- a) 1)", "A1.1=g1 A1.2=x2", big, "-9223372036854775806"},
      {fx_c_optq_c, OWN, "(+ (- a) 1.5)", "A1.2=x2", nullptr, "-1.5"},
      {fx_c_opssq_c, OWN, "(list (cons a b) 'q)", "G1.2=g2 A1.3=x2", nullptr, "((3 1 2) q)"},
      {fx_c_opstq_c, INNER, "(list (cons y x) #t)", "A1.3=x2", nullptr, "((20 . 10) #t)"},
      {fx_c_opscq_c, OWN, "(* (+ a 1) 2.0)", "", big, "18446744073709552000.0"},
      {fx_c_opcsq_c, OWN, "(string-ref (string-append \"ab\" c) 2)", "", nullptr, "#\\s"},
      {fx_c_opcsq_c, OWN, "(string-ref (string-append \"ab\" c) 9)", "", nullptr, nullptr},
      {fx_c_opsq_cs, OWN, "(list (car b) 0 a)", "A1.3=g1 A1.1=x2 A1.2=x3", nullptr, nullptr},
      {fx_c_optq_cu, OWN, "(list (- a) 0 b)", "A1.1=x2", nullptr, "(-3 0 (1 2))"},
  });
}

// #f alone counts as false: the element () and the number 0 both make not return #f. The type rows
// compare the inner result with the code planted in A1.3, so (pair? (cdr b)) sees (2) and gives
// #t.
TEST_F(NestedRun, NotAndTypeTests) {
  expect_same({
      {fx_not_opsq, OWN, "(not (car a))", "", "'(#f) 0 0", "#t"},
      {fx_not_opsq, OWN, "(not (car a))", "", "'(()) 0 0", "#f"},
      {fx_not_opsq, OWN, "(not (car a))", "", nullptr, nullptr},
      {fx_not_optq, OWN, "(not (abs a))", "", "0 0 0", "#f"},
      {fx_not_opssq, OWN, "(not (memq a b))", "G1.2=g2", "3 '(1 2) 0", "#t"},
      {fx_not_oputq, OWN, "(not (assq b a))", "", "'((1 . 2)) 1 0", "#f"},
      {fx_not_opscq, OWN, "(not (string=? c \"str\"))", "", nullptr, "#f"},
      {fx_is_type_opsq, OWN, "(pair? (cdr b))", "A1.2=g1 A1.3=ty.pair", nullptr, "#t"},
      {fx_is_type_opsq, OWN, "(string? (car b))", "A1.2=g1 A1.3=ty.string", nullptr, "#f"},
      {fx_is_type_optq, OWN, "(integer? (car a))", "A1.3=ty.integer", nullptr, nullptr},
  });
}

TEST_F(NestedRun, InnerCallFirstTypedMembers) {
  // The inner implementation sits in A1.3 and the outer one usually in A1.2. Where A1.2 is needed
  // for the constant, as in (+ (- a) 1), the outer one moves to E3. With the i_7p and p_ii pair
  // the length stays a plain integer between the calls: "abc" gives 3 - 1 = 2, and "" gives -1.
  expect_same({
      {fx_c_optq_direct, OWN, "(abs (- a))", "A1.3=gi.p_p A1.2=fi.p_p", big, "9223372036854775807"},
      {fx_c_optq_direct, OWN, "(abs (- a))", "A1.3=gi.p_p A1.2=fi.p_p", "-9223372036854775808 0 0", nullptr},
      {fx_c_optq_direct, OWN, "(car (cdr a))", "A1.3=gi.p_p A1.2=fi.p_p", nullptr, nullptr},
      {fx_c_opssq_direct, OWN, "(- (* a c))", "E3=g1 A1.1=g2 A1.3=gi.p_pp A1.2=fi.p_p", big, nullptr},
      {fx_c_opssq_direct, OWN, "(- (* nowhere c))", "E3=g1 A1.1=g2 A1.3=gi.p_pp A1.2=fi.p_p", nullptr, nullptr},
      {fx_c_opstq_direct, INNER, "(- (+ gv x))", "E3=g1 A1.3=gi.p_pp A1.2=fi.p_p", nullptr, nullptr},
      {fx_c_optuq_direct, OWN, "(- (+ a b))", "A1.3=gi.p_pp A1.2=fi.p_p", "1/2 1.5 0", "-2.0"},
      {fx_c_opsq_s_direct, OWN, "(+ (- a) c)", "A1.1=g1 A1.3=gi.p_p A1.2=fi.p_pp E3=x2", big, nullptr},
      {fx_c_opsq_s_direct, OWN, "(+ (- a) c)", "A1.1=g1 A1.3=gi.p_p A1.2=fi.p_pp E3=x2", "1 2 \"x\"", nullptr},
      {fx_c_opsq_s_direct, OWN, "(+ (- a) nowhere)", "A1.1=g1 A1.3=gi.p_p A1.2=fi.p_pp E3=x2", nullptr, nullptr},
      {fx_c_optq_s_direct, OWN, "(cons (car a) b)", "A1.3=gi.p_p A1.2=fi.p_pp E3=x2", nullptr, nullptr},
      {fx_c_opuq_t_direct, OWN, "(cons (car b) a)", "A1.3=gi.p_p A1.2=fi.p_pp", nullptr, "(1 . 3)"},
      {fx_c_opssq_s_direct, OWN, "(- (* a b) c)", "E3=G1 A1.3=gi.p_pp A1.2=fi.p_pp", big, nullptr},
      {fx_c_opssq_s_direct, OWN, "(- (* a b) c)", "E3=G1 A1.3=gi.p_pp A1.2=fi.p_pp", "1.5 2 1/2", "2.5"},
      {fx_c_optq_c_direct, OWN, "(+ (- a) 1)", "A1.3=gi.p_p E3=fi.p_pp A1.2=x2", big, "-9223372036854775806"},
      {fx_c_optq_c_direct, OWN, "(memq (car a) '(1 2))", "A1.3=gi.p_p E3=fi.p_pp A1.2=x2", "'(2) 0 0", "(2)"},
      {fx_c_optq_i_direct, OWN, "(- (string-length a) 1)", "A1.3=gi.i_7p E3=fi.p_ii A1.2=x2", "\"abc\" 0 0", "2"},
      {fx_c_optq_i_direct, OWN, "(- (string-length a) 1)", "A1.3=gi.i_7p E3=fi.p_ii A1.2=x2", "\"\" 0 0", "-1"},
      {fx_c_optq_i_direct, OWN, "(- (string-length a) 1)", "A1.3=gi.i_7p E3=fi.p_ii A1.2=x2", nullptr, nullptr},
      {fx_c_opstq_c_direct, OWN, "(+ (- c a) 1)", "E3=fi.p_pp A1.3=x2", "1 2 3", "3"},
      {fx_c_opstq_c_direct, OWN, "(+ (- c a) 1)", "E3=fi.p_pp A1.3=x2", "'a 2 3", nullptr},
      {fx_c_opstq_c_direct, OWN, "(+ (- nowhere a) 1)", "E3=fi.p_pp A1.3=x2", nullptr, nullptr},
  });
}

/* ---- a nested call in the second position ---- */

TEST_F(NestedRun, LaterPositionGenericMembers) {
  // The nested call comes second here, so the outer first operand is already waiting when it runs
  // or fails. In (- 1/2 (* b c)) with b = "s" the error must come from the multiplication, just as
  // on the general path.
  expect_same({
      {fx_c_s_opsq, OWN, "(cons a (car b))", "", nullptr, "(3 . 1)"},
      {fx_c_s_opsq, OWN, "(+ a (- b))", "", big, nullptr},
      {fx_c_s_opsq, OWN, "(+ c (- a))", "", nullptr, nullptr},
      {fx_c_s_opsq, OWN, "(+ nowhere (car 5))", "", nullptr, nullptr}, /* x is read before g runs */
      {fx_c_s_opsq, OWN, "(+ a (car nowhere))", "", nullptr, nullptr},
      {fx_c_c_opsq, OWN, "(string-append \"ab\" (symbol->string a))", "E3=G", "'cd 0 0", "\"abcd\""},
      {fx_c_s_opssq, OWN, "(- a (* b c))", "", big, "12297829382473034000.0"},
      {fx_c_c_opssq, OWN, "(- 1/2 (* b c))", "", big, nullptr},
      {fx_c_c_opssq, OWN, "(- 1/2 (* b c))", "", "0 \"s\" 1", nullptr},
      {fx_c_s_opscq, OWN, "(list a (vector-ref b 1))", "", "0 #(a b) 0", "(0 b)"},
      {fx_c_s_opscq, OWN, "(list a (vector-ref b 5))", "", "0 #(a b) 0", nullptr},
      {fx_c_c_opscq, OWN, "(* 2 (+ a 1))", "", big, "18446744073709552000.0"},
      {fx_c_s_opcsq, OWN, "(list c (- 10 a))", "", nullptr, "(\"str\" 7)"},
      {fx_c_u_optcq, OWN, "(list b (* a 1.5))", "", nullptr, "((1 2) 4.5)"},
  });
}

TEST_F(NestedRun, LaterPositionTypedMembers) {
  // For an inner call of one argument: its operand in A1.1, its implementation in A1.3 and the
  // outer implementation in A1.2.
  const char *p1 = "A1.1=g1 A1.3=gi.p_p A1.2=fi.p_pp";
  const char *p2 = "E3=g1 A1.1=g2 A1.3=gi.p_pp A1.2=fi.p_pp";
  // E3 holds the inner call's argument pair instead of one operand, so both inner operands are
  // reached through that single slot.
  const char *g1 = "E3=G1 A1.3=gi.p_pp A1.2=fi.p_pp";
  const char *pc = "E3=g1 A1.1=g2 A1.3=gi.p_pp A1.2=fi.p_pp";
  // Differs from pc in the inner kind alone: p_pi takes its second operand as a C integer, so
  // these rows need an integer constant there, such as the 1 in (vector-ref b 1).
  const char *pi = "E3=g1 A1.1=g2 A1.3=gi.p_pi A1.2=fi.p_pp";
  expect_same({
      {fx_c_s_opsq_direct, OWN, "(+ a (- c))", p1, big, "9223372036854776000.0"},
      {fx_c_s_opsq_direct, OWN, "(+ a (- c))", p1, "1 2 \"x\"", nullptr},
      {fx_c_s_opsq_direct, OWN, "(+ nowhere (- c))", p1, nullptr, nullptr},
      {fx_c_c_opsq_direct, OWN, "(cons \"k\" (car a))", p1, "'(1) 0 0", "(\"k\" . 1)"},
      {fx_c_t_opsq_direct, INNER, "(cons x (car a))", "A1.1=g1 A1.3=gi.p_p A1.2=fi.p_pp", "'(1) 0 0", "(10 . 1)"},
      {fx_c_t_opuq_direct, OWN, "(- a (abs b))", "A1.3=gi.p_p A1.2=fi.p_pp", big, nullptr},
      {fx_c_u_opvq_direct, OWN, "(- b (abs c))", "A1.3=gi.p_p A1.2=fi.p_pp", big, nullptr},
      {fx_c_s_opssq_direct, OWN, "(+ a (* b c))", g1, big, nullptr},
      {fx_c_s_opssq_direct, OWN, "(+ a (* b c))", g1, "1.5 2 1/4", "2.0"},
      {fx_c_s_opstq_direct, OWN, "(cons c (cons b a))", "E3=G1 A1.3=gi.p_pp A1.2=fi.p_pp", nullptr, nullptr},
      {fx_c_t_opsuq_direct, OWN, "(cons a (cons gv b))", "E3=G1 A1.3=gi.p_pp A1.2=fi.p_pp", nullptr, nullptr},
      {fx_c_c_opssq_direct, OWN, "(* 2 (- a b))", p2, big, "36893488147419103000.0"},
      {fx_c_c_opssq_direct, OWN, "(* 2 (- a c))", p2, nullptr, nullptr},
      {fx_c_s_opscq_direct, OWN, "(- a (* b 2))", pc, big, "27670116110564327000.0"},
      {fx_c_t_opscq_direct, OWN, "(- a (* c 2))", pc, nullptr, nullptr},
      {fx_c_t_opucq_direct, OWN, "(vector-ref a (+ b 1))", "A1.1=g2 A1.3=gi.p_pp A1.2=fi.p_pp", "#(a b c) 1 0", "c"},
      {fx_c_s_opsiq_direct, OWN, "(list a (vector-ref b 1))", pi, "0 #(a b) 0", "(0 b)"},
      {fx_c_s_opsiq_direct, OWN, "(list a (vector-ref b 1))", pi, "0 #(a) 0", nullptr},
      {fx_c_s_opsiq_direct, OWN, "(list a (vector-ref b 1))", pi, "0 \"ab\" 0", nullptr},
      {fx_c_s_opsiq_direct, OWN, "(+ a (+ c 1))", pi, big, "9223372036854776000.0"},
      {fx_c_t_opoiq_direct, INNER, "(list x (string-ref b 1))", pi, "0 \"ab\" 0", "(10 #\\b)"},
  });
}

/* The arithmetic refinements of (f c (g s1 s2)). */
TEST_F(NestedRun, ConstantTimesAProduct) {
  // The grouping shows in the extreme rows. 1e10 * 1e-10 is 1, so 1e300 times it is 1e+300,
  // whereas multiplying 1e300 by 1e10 first would overflow. 1e300 * 1e20 is already infinite, so
  // 1e-300 cannot bring it back, whereas the other grouping would give about 1e20.
  const char *fields = "E3=g1 A1.1=g2 A1.3=gi.p_pp A1.2=fi.p_pp";
  // The inner result passes to the outer multiplication as a double: 3.0 - 1/2 is 2.5, and twice
  // that is 5.0. The 1/2 has to be converted first, which is why a string in its place needs a
  // check before the typed call.
  const char *dd = "E3=g1 A1.1=g2 A1.3=gi.d_pd A1.2=fi.p_dd";
  expect_same({
      {fx_multiply_c_opssq, OWN, "(* 2.0 (* a b))", fields, "3.0 4.0 0", "24.0"},
      {fx_multiply_c_opssq, OWN, "(* 2.0 (* a b))", fields, "3 4.0 0", "24.0"},
      /* c times the product, as the general path multiplies */
      {fx_multiply_c_opssq, OWN, "(* 1e300 (* a b))", fields, "1e10 1e-10 0", "1e+300"},
      {fx_multiply_c_opssq, OWN, "(* 1e-300 (* a b))", fields, "1e300 1e20 0", "+inf.0"},
      {fx_multiply_c_opssq, OWN, "(* 2.0 (* a b))", fields, big, nullptr},
      {fx_multiply_c_opssq, OWN, "(* 2.0 (* a c))", fields, nullptr, nullptr},
      {fx_multiply_c_opssq, OWN, "(* 2.0 (* nowhere c))", fields, nullptr, nullptr},
      {fx_c_nc_opssq_direct, OWN, "(* 2 (sub2 a b))", dd, "3.0 1/2 0", "5.0"},
      {fx_c_nc_opssq_direct, OWN, "(* 1/2 (sub2 a b))", dd, "3.0 1 0", "1.0"},
      /* a second operand that is not a real number: g's own error, not a converter's */
      {fx_c_nc_opssq_direct, OWN, "(* 2 (sub2 a b))", dd, "3.0 \"s\" 0",
       "(error wrong-type-arg \"sub2 second argument, \\\"s\\\", is a string but should be a real number\")"},
      {fx_c_nc_opssq_direct, OWN, "(* 2 (sub2 a nowhere))", dd, "3.0 1 0", nullptr},
  });
}

/* An unbound operand goes to the unbound-variable handling at its place in
 * the order of the general path; the hook collects and allocates while the
 * values computed before wait. */
TEST_F(NestedRun, HookedUnboundOperands) {
  eval("(define asked ())");
  // The hook returns a fresh list such as (u1 "zzz") in place of the missing value. Since it
  // collects first and then allocates, a waiting operand that the collector cannot reach could be
  // reused and show up as a changed result.
  eval("(set! (hook-functions *unbound-variable-hook*)"
       "  (list (lambda (h) (set! asked (cons (h 'variable) asked)) (gc) (make-list 1000 0)"
       "          (set! (h 'result) (list (h 'variable) (make-string 3 #\\z))))))");
  const struct {
    Case c;
    // The names the hook should be asked for in one evaluation, in operand order, written as a
    // list.
    const char *asked;
  } cases[] = {
      {{fx_c_opsq_s, OWN, "(list (list a) u1)", "E3=x2", nullptr, "((3) (u1 \"zzz\"))"}, "(u1)"},
      {{fx_c_opssq_s, OWN, "(list (list u1 u2) u3)", "G1.2=g2", nullptr, nullptr}, "(u1 u2 u3)"},
      {{fx_c_opsq_cs, OWN, "(list (list a) 0 u1)", "A1.3=g1 A1.1=x2 A1.2=x3", nullptr, nullptr}, "(u1)"},
      {{fx_c_s_opsq, OWN, "(list u1 (list u2))", "", nullptr, nullptr}, "(u1 u2)"},
      {{fx_c_s_opsq_direct, OWN, "(cons u1 (list a))", "A1.1=g1 A1.3=gi.p_p A1.2=fi.p_pp", nullptr,
        "((u1 \"zzz\") 3)"},
       "(u1)"},
      {{fx_c_opsq_s_direct, OWN, "(cons (list a) u1)", "A1.1=g1 A1.3=gi.p_p A1.2=fi.p_pp E3=x2", nullptr, nullptr},
       "(u1)"},
  };
  for (const auto &h : cases) {
    // Cleared per case, since the count below covers the runs of one row.
    eval("(set! asked ())");
    expect_same(h.c);
    // Drops the outer parentheses so the names can be repeated: "(u1 u2)" becomes "u1 u2", and the
    // expected list is (u1 u2 u1 u2 u1 u2).
    std::string once = std::string(h.asked).substr(1, strlen(h.asked) - 2);
    // Three repeats stand for one general run and two planted ones. The hook conses each name on
    // the front, so the list is reversed to compare the order of asking. A variable looked up
    // twice, or in the wrong order, fails here even if the result is right.
    EXPECT_EQ(eval_written("(reverse asked)"), "(" + once + " " + once + " " + once + ")") << h.c.text;
  }
}

/* ---- the evaluator-loop steps of the nested codes ---- */

class NestedSteps : public InitScheme {
protected:
  void SetUp() override {
    InitScheme::SetUp();
    // Globals, because probe takes no parameters and its body has to find its operands by name.
    eval("(define x '(1 2))");
    eval("(define y 3)");
    eval("(define z 4.5)");
    eval("(define s \"hello\")");
    eval("(define v #(1 2))");
  }
  // Defines a fresh probe, records its result in general before anything is planted, and returns
  // the first form of its body. That is the form later calls of probe evaluate, so planting on it
  // changes what run executes.
  zv_pointer probe(const std::string &text) {
    eval(("(define (probe) " + text + ")").c_str());
    general = run();
    return car(closure_body(eval("probe")));
  }
  std::string run() {
    // Errors are caught and turned into text, so a failing form can be compared in the same way as
    // one that returns a value.
    return eval_written(("(catch #t probe " + error_outcome + ")").c_str());
  }
  /* The outer code and the inner call's own (checked with the outer's checked twin). */
  void plant(zv_pointer form, opcode_t op, const char *fields) {
    // The low bit separates the twins: an even code is the checked one, and setting the bit gives
    // the unchecked one. The inner call below receives the same bit.
    bool checked = !(op & 1);
    zv_pointer g = inner_of(form);
    // The inner code depends on the argument count alone, constants included: (- 10 y) is planted
    // as SS just like (* y z).
    int n = zv_list_length(sc, cdr(g));
    classify(sc, g, opcode_t((n == 0 ? OP_SAFE_C_NC : n == 1 ? OP_SAFE_C_S : OP_SAFE_C_SS) | (checked ? 0 : 1)));
    classify(sc, form, op);
    plant_caches(sc, form, fields);
  }
  void expect_like_general(opcode_t op, const char *text, const char *fields, const char *want) {
    // Expects the checked, even code. Given an odd one, both passes would run the same twin.
    for (opcode_t twin : {op, opcode_t(op | 1)}) {
      // A new form for each twin, so the second pass cannot profit from caches or a code left by
      // the first.
      zv_pointer form = probe(text);
      if (want) {
        EXPECT_EQ(general, want) << text;
      }
      plant(form, twin, fields);
      for (int i = 0; i < 3; i++) EXPECT_EQ(run(), general) << op_name(twin) << " " << text << ", run " << i;
      // The code must still be in place after the runs. Had a check failed and the form been
      // reclassified, the results could match without the planted step having done the work.
      EXPECT_EQ(optimize_op(form), twin) << text;
    }
  }
  // Written by probe and read afterwards, so probe must run before any comparison against it.
  std::string general;
};

TEST_F(NestedSteps, EachCodeRunsItsEvaluator) {
  // With y = 3 and z = 4.5, (+ (* y z) y) is 13.5 + 3 = 16.5. The rows with a null want fail on
  // purpose: (car y) on a number, and index 9 in a vector of two elements.
  const struct {
    opcode_t op;
    const char *text, *fields, *want;
  } cases[] = {
      {OP_SAFE_C_opNCq, "(- (+ 1 2))", "", "-3"},
      {OP_SAFE_C_opSq, "(- (car x))", "", "-1"},
      {OP_SAFE_C_opSq, "(- (car y))", "", nullptr},
      {OP_SAFE_C_opSSq, "(- (* y z))", "E3=g1 A1.1=g2", "-13.5"},
      {OP_SAFE_C_opSCq, "(- (* y 2))", "", "-6"},
      {OP_SAFE_C_opCSq, "(- (- 10 y))", "", "-7"},
      {OP_SAFE_C_opSq_S, "(cons (car x) y)", "E3=x2", "(1 . 3)"},
      {OP_SAFE_C_opSq_C, "(cons (car x) 'q)", "A1.1=g1 A1.2=x2", "(1 . q)"},
      {OP_SAFE_C_opSSq_S, "(+ (* y z) y)", "G1.2=g2", "16.5"},
      {OP_SAFE_C_opSSq_C, "(+ (* y z) 1)", "G1.2=g2 A1.3=x2", "14.5"},
      {OP_SAFE_C_opCSq_S, "(+ (- 1 y) y)", "", "1"},
      {OP_SAFE_C_opCSq_C, "(+ (- 1 y) 2)", "", "0"},
      {OP_SAFE_C_opSCq_C, "(string-ref (substring s 1) 0)", "", "#\\e"},
      {OP_SAFE_C_opSq_CS, "(list (car x) 0 y)", "A1.3=g1 A1.1=x2 A1.2=x3", "(1 0 3)"},
      {OP_SAFE_C_S_opSq, "(cons y (car x))", "", "(3 . 1)"},
      {OP_SAFE_C_C_opSq, "(cons 0 (car x))", "E3=G", "(0 . 1)"},
      {OP_SAFE_C_S_opSSq, "(- y (* y z))", "", "-10.5"},
      {OP_SAFE_C_C_opSSq, "(- 1 (* y z))", "", "-12.5"},
      {OP_SAFE_C_S_opSCq, "(list y (vector-ref v 9))", "", nullptr},
      {OP_SAFE_C_C_opSCq, "(list 0 (* y 2))", "", "(0 6)"},
      {OP_SAFE_C_S_opCSq, "(list y (- 1 y))", "", "(3 -2)"},
  };
  for (const auto &c : cases) expect_like_general(c.op, c.text, c.fields, c.want);
}

/* A checked code whose inner callee no longer names its function is
 * classified afresh, and that very evaluation calls what the name now
 * names; an unchecked inner call is not looked at. */
TEST_F(NestedSteps, FailedInnerCheckReclassifies) {
  // One code with the inner call first and one with it second, since each has its own route out of
  // a failed check.
  for (opcode_t op : {OP_SAFE_C_opSq, OP_SAFE_C_S_opSq}) {
    const char *text = op == OP_SAFE_C_opSq ? "(list (g y))" : "(list y (g y))";
    // Restores g for the second pass, because the first one leaves it bound to a closure.
    eval("(define g abs)");
    zv_pointer form = probe(text);
    plant(form, op, "");
    // Confirms that the planted form works while the cached function still matches the name, so
    // the difference seen below comes from the set! alone.
    EXPECT_EQ(run(), general);
    eval("(set! g (lambda (v) (list 'closure v)))");
    // Using the stale abs would give (3) or (3 3), so the closure's list proves that the new value
    // was called in this same evaluation.
    EXPECT_EQ(run(), op == OP_SAFE_C_opSq ? "((closure 3))" : "(3 (closure 3))") << op_name(op);
    EXPECT_NE(optimize_op(form), op);
  }
}

} // namespace
