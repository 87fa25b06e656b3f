/* The let-relative members of the inline arithmetic and comparison
 * evaluators, planted by hand, so that each is tried on every kind of
 * operand whichever shapes the fx tree rules install it on: each row's form
 * is classified in a probe body, the member is put into the form's holder,
 * and the probe's value (or error) for each set of operands must be the
 * general path's for the same form run in lets that bind the same
 * variables. In the probe the current let's slots are x, y, z (t, u, v);
 * in an inner let they are p, q, r and the outlet's are x, y, z (T, U, V).
 * Also: every member is on the list of evaluators. */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/cell.h"
#include "optimizer/annotation.h"
#include "eval/eval_internal.h"
#include "init_fixture.h"
#include "optimizer/fx/fx_evaluators.h"
#include "zv.h"

namespace {

/* ---- every member is on the list ---- */

#define ZV_MEMBERS_T(X)                                                                                              \
  X(fx_add_T1) X(fx_add_U1) X(fx_add_V1) X(fx_add_sqr_T) X(fx_add_t1) X(fx_add_t_car_v) X(fx_add_tf) X(fx_add_ti)   \
  X(fx_add_ts) X(fx_add_tu) X(fx_add_u1) X(fx_add_u_car_t) X(fx_add_us) X(fx_add_ut) X(fx_add_uv) X(fx_add_v1)      \
  X(fx_add_vu) X(fx_subtract_T1) X(fx_subtract_U1) X(fx_subtract_t1) X(fx_subtract_tf) X(fx_subtract_ti)           \
  X(fx_subtract_ts) X(fx_subtract_tu) X(fx_subtract_u1) X(fx_subtract_ui) X(fx_subtract_us) X(fx_subtract_ut)      \
  X(fx_subtract_v1) X(fx_multiply_Ts) X(fx_multiply_tf) X(fx_multiply_ts) X(fx_multiply_ui) X(fx_sqr_t)            \
  X(fx_geq_TU) X(fx_geq_ot) X(fx_geq_st) X(fx_geq_t0) X(fx_geq_tT) X(fx_geq_tf) X(fx_geq_ti) X(fx_geq_to)          \
  X(fx_geq_ts) X(fx_geq_us) X(fx_geq_vo) X(fx_geq_vs) X(fx_gt_tT) X(fx_gt_tg) X(fx_gt_ti) X(fx_gt_to) X(fx_gt_ts)  \
  X(fx_gt_tu) X(fx_gt_ui) X(fx_gt_ut) X(fx_leq_ti) X(fx_leq_ts) X(fx_leq_ui) X(fx_leq_vi) X(fx_lt_t0) X(fx_lt_t1)  \
  X(fx_lt_t2) X(fx_lt_tT) X(fx_lt_tU) X(fx_lt_tf) X(fx_lt_tg) X(fx_lt_ti) X(fx_lt_ts) X(fx_lt_ut) X(fx_not_lt_ut)  \
  X(fx_num_eq_Ti) X(fx_num_eq_car_v_add_tu) X(fx_num_eq_car_v_subtract_tu) X(fx_num_eq_oi) X(fx_num_eq_t0)         \
  X(fx_num_eq_tT) X(fx_num_eq_tg) X(fx_num_eq_ti) X(fx_num_eq_to) X(fx_num_eq_ts) X(fx_num_eq_tv) X(fx_num_eq_u0)  \
  X(fx_num_eq_uU) X(fx_num_eq_ui) X(fx_num_eq_us) X(fx_num_eq_ut) X(fx_num_eq_v0) X(fx_num_eq_vU) X(fx_num_eq_vi)  \
  X(fx_num_eq_vs) X(fx_is_zero_remainder_car) X(fx_is_zero_remainder_o) X(fx_is_zero_remainder_ti) X(fx_is_zero_u) \
  X(fx_is_positive_u) X(fx_lt_tu) X(fx_leq_tu) X(fx_geq_tu) X(fx_num_eq_tu) X(fx_multiply_tu)

TEST(FxInlineT, EveryMemberIsListed) {
  const struct {
    const char *name;
    zv_function f;
  } members[] = {
#define ZV_ROW(name) {#name, &name},
      ZV_MEMBERS_T(ZV_ROW)
#undef ZV_ROW
  };
  EXPECT_EQ(std::size(members), 99u);
  for (const auto &m : members) {
    EXPECT_STREQ(fx_name(m.f), m.name) << "missing from the list, or sharing an address";
    for (const fx_entry &e : fx_evaluators)
      if (e.f == m.f) {
        EXPECT_TRUE(e.family == FAMILY_FX_ARITHMETIC || e.family == FAMILY_FX_COMPARISONS) << m.name;
      }
  }
}

/* ---- planted members against the general path ---- */

const bool planting_works = family_on(FAMILY_FX_SELECTION) && family_on(FAMILY_FX_NESTED_CALLS);

enum where_t { OWN, INNER };

using sets_t = std::vector<std::string>;

/* Operands x y z for the probe's own let. */
const sets_t nums = {
    "1 2 3",       "8190 1 -1",      "big 1 -1",  "small -1 1",       "1/2 3/4 -1/3",  "1.5 -0.0 2.5",
    "+nan.0 1.0 0", "+inf.0 -inf.0 1", "1+2i 2 0+1i", "'a 1 2",           "1 \"s\" 2",     "ol 1 2",
    "1 ol 2",      "0 big small",    "-0.0 0 0.0", "3037000500 3037000499 2", "7 7 -7",
    "9007199254740992.0 9007199254740993 1",
};

/* Operands x y z p q r: the outlet's, then the inner let's. Each set of
 * nums over another, and over itself (equal values across the lets). */
sets_t inner_sets() {
  sets_t r;
  for (size_t i = 0; i < nums.size(); i++) {
    r.push_back(nums[i] + " " + nums[(3 * i + 1) % nums.size()]);
    r.push_back(nums[i] + " " + nums[i]);
  }
  return r;
}
const sets_t inner_nums = inner_sets();

/* (op t (car v)) and (op u (car t)): lists and other values for the car */
const sets_t car_z = {"1 0 '(2)",  "big 0 '(1)",     "8190 0 '(1)", "1.5 0 '(2.5)", "1 0 '(1/2)", "1 0 5",
                      "1 0 ol",    "1 0 '()",        "'a 0 '(1)",   "ol 0 '(1)",    "1 0 '(a)",   "1 0 '(ol)",
                      "-1 0 '(small)"};
const sets_t car_x = {"'(2) 1 0", "'(1) big 0", "'(2.5) 1.5 0", "5 1 0", "ol 1 0", "'(a) 1 0", "'(1) ol 0", "'(1) 'a 0"};
/* (= (car v) (op t u)) */
const sets_t car_v_tu = {"1 2 '(3)",     "1 2 '(-1)",  "big 1 '(9223372036854775808.0)", "small 1 '(-9223372036854775807)",
                         "small 1 '(-9223372036854775809.0)", "1.5 1.5 '(3.0)", "1/2 1/2 '(1)", "1 2 '(3.0)",
                         "+nan.0 1 '(1)", "1 'a '(2)",  "'a 1 '(2)",  "1 2 5",  "1 2 ol",  "ol 1 '(2)",  "1 2 '(ol)",
                         "1 2 '(a)"};
/* (= (remainder (car y) x) 0) */
const sets_t rem_car = {"3 '(9) 0",   "2 '(7) 0",  "0 '(9) 0",  "-1 '(small) 0", "2.0 '(4) 0", "1.5 '(4.5) 0",
                        "3 '(1/2) 0", "'a '(4) 0", "2 5 0",     "2 ol 0",        "2 '(ol) 0",  "ol '(4) 0",
                        "2 '(-4) 0",  "big '(big) 0"};
/* (zero? (remainder x p)), x outer and p the inner let's first slot */
const sets_t rem_o = {"9 0 0 3 0 0",  "7 0 0 2 0 0",   "7 0 0 0 0 0",  "small 0 0 -1 0 0", "7.5 0 0 2 0 0", "9 0 0 2.5 0 0",
                      "1/2 0 0 2 0 0", "'a 0 0 2 0 0", "9 0 0 'a 0 0", "ol 0 0 2 0 0",     "9 0 0 ol 0 0",  "-4 0 0 2 0 0"};

struct Row {
  zv_function f;
  where_t where;
  const char *text;
  const sets_t *sets;
};

class FxInlineTPlanted : public ErrorOfScheme {
protected:
  void SetUp() override {
    ErrorOfScheme::SetUp();
    eval("(define big 9223372036854775807)");
    eval("(define small -9223372036854775808)");
    eval("(define gv 0)");
    eval("(define (set-gv! x y z . more) (set! gv z))");
    eval("(define ol (openlet (inlet '+ (lambda a 'plus) '- (lambda a 'minus) '* (lambda a 'times) "
         "'= (lambda a 'same) '< (lambda a 'less) '<= (lambda a #f) '> (lambda a #f) '>= (lambda a 'geq) "
         "'car (lambda a 6) 'remainder (lambda a 'rem) 'zero? (lambda a 'zero) 'positive? (lambda a 'pos))))");
  }

  /* The probe with text in its body, run twice to classify it; the holder of text. */
  zv_pointer classify(where_t where, const std::string &text) {
    if (where == OWN)
      eval(("(define (probe x y z) (list " + text + " x y z))").c_str());
    else
      eval(("(define (probe x y z p0 q0 r0) (let ((p p0) (q q0) (r r0)) (list " + text + " p q r)))").c_str());
    std::string args = where == OWN ? "1 2 3" : "1 2 3 4 5 6";
    for (int i = 0; i < 2; i++) eval(("(error-of (lambda () (probe " + args + ")))").c_str());
    zv_pointer body = car(closure_body(eval("probe")));
    zv_pointer call = where == OWN ? body : car(cddr(body));
    return cdr(call);
  }

  /* text's value (or error) by the general path: a fresh form evaluated at
   * top level in lets that bind the operands. */
  std::string general(where_t where, const std::string &text, const std::string &args) {
    std::istringstream in(args);
    std::string v[6];
    for (std::string &s : v) in >> s;
    std::string form = "(let ((x " + v[0] + ") (y " + v[1] + ") (z " + v[2] + ")) ";
    if (where == INNER) form += "(let ((p " + v[3] + ") (q " + v[4] + ") (r " + v[5] + ")) ";
    form += text + (where == INNER ? "))" : ")");
    return eval_written(("(error-of (lambda () (eval '" + form + ")))").c_str());
  }
  std::string planted(const std::string &args) {
    return eval_written(("(error-of (lambda () (car (probe " + args + "))))").c_str());
  }

  void check(const Row *rows, size_t n) {
    for (size_t i = 0; i < n; i++) {
      const Row &r = rows[i];
      zv_pointer h = classify(r.where, r.text);
      ASSERT_TRUE(has_flag(h, T_HAS_FX)) << r.text;
      set_fx_proc(h, r.f);
      for (const std::string &args : *r.sets) {
        eval(("(set-gv! " + args + ")").c_str());
        std::string want = general(r.where, r.text, args);
        EXPECT_EQ(planted(args), want) << fx_name(r.f) << " " << r.text << " on " << args;
      }
    }
  }
};

const sets_t *const N3 = &nums;
const sets_t *const N6 = &inner_nums;

TEST_F(FxInlineTPlanted, Arithmetic) {
  if (!planting_works) GTEST_SKIP() << "the optimizer is off";
  const Row rows[] = {
      {fx_add_t1, OWN, "(+ x 1)", N3},
      {fx_add_u1, OWN, "(+ y 1)", N3},
      {fx_add_v1, OWN, "(+ z 1)", N3},
      {fx_add_t1, INNER, "(+ p 1)", N6},
      {fx_add_T1, INNER, "(+ x 1)", N6},
      {fx_add_U1, INNER, "(+ y 1)", N6},
      {fx_add_V1, INNER, "(+ z 1)", N6},
      {fx_subtract_t1, OWN, "(- x 1)", N3},
      {fx_subtract_u1, OWN, "(- y 1)", N3},
      {fx_subtract_v1, OWN, "(- z 1)", N3},
      {fx_subtract_T1, INNER, "(- x 1)", N6},
      {fx_subtract_U1, INNER, "(- y 1)", N6},
      {fx_add_ti, OWN, "(+ x 5)", N3},
      {fx_add_ti, OWN, "(+ x 9223372036854775807)", N3},
      {fx_subtract_ti, OWN, "(- x -5)", N3},
      {fx_subtract_ui, OWN, "(- y 7)", N3},
      {fx_multiply_ui, OWN, "(* y 3)", N3},
      {fx_multiply_ui, OWN, "(* y -9223372036854775808)", N3},
      {fx_add_tf, OWN, "(+ x 1.5)", N3},
      {fx_subtract_tf, OWN, "(- x 0.5)", N3},
      {fx_multiply_tf, OWN, "(* x -2.0)", N3},
      {fx_add_ts, OWN, "(+ x z)", N3},
      {fx_add_ts, INNER, "(+ p x)", N6},
      {fx_add_tu, OWN, "(+ x y)", N3},
      {fx_add_us, OWN, "(+ y gv)", N3},
      {fx_add_ut, OWN, "(+ y x)", N3},
      {fx_add_uv, OWN, "(+ y z)", N3},
      {fx_add_vu, OWN, "(+ z y)", N3},
      {fx_subtract_ts, OWN, "(- x z)", N3},
      {fx_subtract_tu, OWN, "(- x y)", N3},
      {fx_subtract_us, INNER, "(- q y)", N6},
      {fx_subtract_ut, OWN, "(- y x)", N3},
      {fx_multiply_ts, OWN, "(* x z)", N3},
      {fx_multiply_tu, OWN, "(* x y)", N3},
      {fx_multiply_Ts, INNER, "(* x q)", N6},
      {fx_sqr_t, OWN, "(* x x)", N3},
      {fx_add_sqr_T, INNER, "(+ (* x x) q)", N6},
      {fx_add_t_car_v, OWN, "(+ x (car z))", &car_z},
      {fx_add_u_car_t, OWN, "(+ y (car x))", &car_x},
  };
  check(rows, std::size(rows));
}

TEST_F(FxInlineTPlanted, Comparisons) {
  if (!planting_works) GTEST_SKIP() << "the optimizer is off";
  const Row rows[] = {
      /* = */
      {fx_num_eq_ts, OWN, "(= x z)", N3},
      {fx_num_eq_us, OWN, "(= y gv)", N3},
      {fx_num_eq_vs, INNER, "(= r x)", N6},
      {fx_num_eq_to, INNER, "(= p x)", N6},
      {fx_num_eq_tg, OWN, "(= x gv)", N3},
      {fx_num_eq_tu, OWN, "(= x y)", N3},
      {fx_num_eq_tv, OWN, "(= x z)", N3},
      {fx_num_eq_ut, OWN, "(= y x)", N3},
      {fx_num_eq_tT, INNER, "(= p x)", N6},
      {fx_num_eq_uU, INNER, "(= q y)", N6},
      {fx_num_eq_vU, INNER, "(= r y)", N6},
      {fx_num_eq_ti, OWN, "(= x 3)", N3},
      {fx_num_eq_ti, OWN, "(= x 9007199254740993)", N3},
      {fx_num_eq_ui, OWN, "(= y 1)", N3},
      {fx_num_eq_vi, OWN, "(= z -1)", N3},
      {fx_num_eq_Ti, INNER, "(= x 8190)", N6},
      {fx_num_eq_oi, INNER, "(= x 9223372036854775807)", N6},
      {fx_num_eq_t0, OWN, "(= x 0)", N3},
      {fx_num_eq_u0, OWN, "(= y 0)", N3},
      {fx_num_eq_v0, OWN, "(= z 0)", N3},
      /* < */
      {fx_lt_ts, OWN, "(< x z)", N3},
      {fx_lt_tg, OWN, "(< x gv)", N3},
      {fx_lt_tu, OWN, "(< x y)", N3},
      {fx_lt_ut, OWN, "(< y x)", N3},
      {fx_lt_tT, INNER, "(< p x)", N6},
      {fx_lt_tU, INNER, "(< p y)", N6},
      {fx_lt_tf, OWN, "(< x 2.5)", N3},
      {fx_lt_ti, OWN, "(< x 7)", N3},
      {fx_lt_ti, OWN, "(< x 9007199254740993)", N3},
      {fx_lt_t0, OWN, "(< x 0)", N3},
      {fx_lt_t1, OWN, "(< x 1)", N3},
      {fx_lt_t2, OWN, "(< x 2)", N3},
      /* <= */
      {fx_leq_ts, OWN, "(<= x z)", N3},
      {fx_leq_tu, OWN, "(<= x y)", N3},
      {fx_leq_ti, OWN, "(<= x 8191)", N3},
      {fx_leq_ui, OWN, "(<= y 0)", N3},
      {fx_leq_vi, OWN, "(<= z -3)", N3},
      /* > */
      {fx_gt_ts, OWN, "(> x z)", N3},
      {fx_gt_to, INNER, "(> p x)", N6},
      {fx_gt_tg, OWN, "(> x gv)", N3},
      {fx_gt_tu, OWN, "(> x y)", N3},
      {fx_gt_ut, OWN, "(> y x)", N3},
      {fx_gt_tT, INNER, "(> p x)", N6},
      {fx_gt_ti, OWN, "(> x 1)", N3},
      {fx_gt_ui, OWN, "(> y -9223372036854775808)", N3},
      /* >= */
      {fx_geq_ts, OWN, "(>= x z)", N3},
      {fx_geq_tu, OWN, "(>= x y)", N3},
      {fx_geq_us, OWN, "(>= y gv)", N3},
      {fx_geq_vs, INNER, "(>= r y)", N6},
      {fx_geq_st, OWN, "(>= z x)", N3},
      {fx_geq_to, INNER, "(>= p x)", N6},
      {fx_geq_ot, INNER, "(>= x p)", N6},
      {fx_geq_vo, INNER, "(>= r y)", N6},
      {fx_geq_tT, INNER, "(>= p x)", N6},
      {fx_geq_TU, INNER, "(>= x y)", N6},
      {fx_geq_tf, OWN, "(>= x -0.0)", N3},
      {fx_geq_ti, OWN, "(>= x 2)", N3},
      {fx_geq_t0, OWN, "(>= x 0)", N3},
  };
  check(rows, std::size(rows));
}

/* The numeric tests only the rewriting installs. (not (< u t)) is the
 * negation of <: #t with a NaN, where >= would give #f. */
TEST_F(FxInlineTPlanted, NumericTests) {
  if (!planting_works) GTEST_SKIP() << "the optimizer is off";
  const Row rows[] = {
      {fx_not_lt_ut, OWN, "(not (< y x))", N3},
      {fx_num_eq_car_v_add_tu, OWN, "(= (car z) (+ x y))", &car_v_tu},
      {fx_num_eq_car_v_subtract_tu, OWN, "(= (car z) (- x y))", &car_v_tu},
      {fx_is_zero_remainder_car, OWN, "(= (remainder (car y) x) 0)", &rem_car},
      {fx_is_zero_remainder_car, OWN, "(zero? (remainder (car y) x))", &rem_car},
      {fx_is_zero_remainder_o, INNER, "(zero? (remainder x p))", &rem_o},
      {fx_is_zero_remainder_ti, OWN, "(zero? (remainder x 3))", N3},
      {fx_is_zero_remainder_ti, OWN, "(zero? (remainder x 2))", N3},
      {fx_is_zero_u, OWN, "(zero? y)", N3},
      {fx_is_positive_u, OWN, "(positive? y)", N3},
  };
  check(rows, std::size(rows));
  /* the fault that the sound form mends */
  zv_pointer h = classify(OWN, "(not (< y x))");
  set_fx_proc(h, fx_not_lt_ut);
  EXPECT_EQ(planted("1 +nan.0 0"), "#t");
  EXPECT_EQ(planted("1 2 0"), "#t");
  EXPECT_EQ(planted("2 1 0"), "#f");
}

/* A slot member reads its slot, whatever symbol the code names: planted on
 * (+ x 1) in the probe's let, fx_add_u1 adds 1 to y. */
TEST_F(FxInlineTPlanted, SlotsNotSymbols) {
  if (!planting_works) GTEST_SKIP() << "the optimizer is off";
  zv_pointer h = classify(OWN, "(+ x 1)");
  set_fx_proc(h, fx_add_u1);
  EXPECT_EQ(planted("10 20 30"), "21");
  h = classify(INNER, "(+ x 1)");
  set_fx_proc(h, fx_add_V1);
  EXPECT_EQ(planted("10 20 30 40 50 60"), "31");
}

/* Searched, outlet and global operands without a binding: the error names
 * the call as the general path's does; a hook's value (made after a
 * collection) is used, and the slot value read before it kept. */
TEST_F(FxInlineTPlanted, UnboundOperands) {
  if (!planting_works) GTEST_SKIP() << "the optimizer is off";
  /* nog loses its global flag and has no global value; nog2 loses the flag
   * but keeps its global value, which a search finds */
  eval("(define (binder nog nog2) (list nog nog2))");
  eval("(define nog2 12)");
  const sets_t one = {"1 2 3"}, one6 = {"1 2 3 4 5 6"};
  const Row rows[] = {
      {fx_add_ts, OWN, "(+ x nowhere)", &one},
      {fx_multiply_Ts, INNER, "(* x nowhere)", &one6},
      {fx_num_eq_to, INNER, "(= p nowhere)", &one6},
      {fx_geq_ot, INNER, "(>= nowhere p)", &one6},
      {fx_geq_st, OWN, "(>= nowhere x)", &one},
      {fx_gt_tg, OWN, "(> x nog)", &one},
      {fx_gt_tg, OWN, "(> x nog2)", &one},
      {fx_lt_tg, OWN, "(< x nog)", &one},
      {fx_num_eq_oi, INNER, "(= nowhere 1)", &one6},
      {fx_is_zero_remainder_o, INNER, "(zero? (remainder nowhere p))", &one6},
      {fx_add_sqr_T, INNER, "(+ (* x x) nowhere)", &one6},
  };
  check(rows, std::size(rows));
  eval("(set! (hook-functions *unbound-variable-hook*)"
       "  (list (lambda (h) (gc) (set! (h 'result) (* 1.5 (length (make-list 3)))))))");
  check(rows, std::size(rows));
}

} // namespace
