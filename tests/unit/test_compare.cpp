/* Numeric comparison: the kernels over every pair of kinds (NaN, signed
 * zeros, ratios compared as doubles, integers exactly), the generic fold
 * with its trailing type check, error positions, methods, and every
 * variant and typed form against the generic built-in; max and min. */
#include <math.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "core/heap.h"
#include "core/lets.h"
#include "core/symbols.h"
#include "data/arith.h"
#include "data/lists.h"
#include "data/numbers.h"
#include "fixture.h"
#include "values_helpers.h"

// Declared by hand, so the parameter lists must stay the same as at the definitions: a mismatch
// still compiles here and shows up as an unresolved symbol at link time.
std::string show(zv_scheme *sc, zv_pointer p, bool quote_strings = true);
std::string error_message(zv_scheme *sc);
std::string call_text(zv_scheme *sc, zv_function f, std::initializer_list<const char *> texts);
zv_pointer arith_open_let_with_method(zv_scheme *sc, zv_pointer sym, zv_function f);

namespace {

// Fixture that turns each answer into text. A returned value and a raised error both become one
// string, so a single EXPECT_EQ can check either.
class Compare : public ArithScheme {
protected:
  std::string call(zv_function f, std::initializer_list<const char *> texts) { return call_text(sc, f, texts); }
  zv_pointer n(const char *text) { return num(sc, text); }
  // Runs f under catch_zv_error and tests the caught error before touching the result, because
  // result is still null when f raised. An error becomes its type, a colon and the message, as in
  // "wrong-type-arg: < first argument, ...".
  template <typename F> std::string outcome(F f) {
    zv_pointer result = nullptr;
    zv_pointer err = catch_zv_error(sc, [&] { result = f(); });
    if (err) return show(sc, err) + ": " + error_message(sc);
    return show(sc, result);
  }
};

/* The five generic built-ins in the order of the answer strings below. */
const zv_function generics[5] = {g_num_eq, g_less, g_less_or_equal, g_greater, g_greater_or_equal};

// Each row runs through all five built-ins, and letter i of answers belongs to generics[i]. For 1
// and 2, "FTTFF" reads: = no, < yes, <= yes, > no, >= no.
TEST_F(Compare, KernelsOverMixedKinds) {
  /* answers for = < <= > >=, T or F */
  struct {
    // Operands are kept as source text, so each call gets numbers read afresh and a failing row
    // can print what it compared.
    const char *x, *y, *answers;
  } cases[] = {
      {"1", "1", "TFTFT"},
      {"1", "2", "FTTFF"},
      {"1", "1.0", "TFTFT"},
      {"1/2", "0.5", "TFTFT"},
      {"0.0", "-0.0", "TFTFT"},
      {"1", "1/2", "FFFTT"},
      {"1/2", "1/3", "FFFTT"},
      {"-1/2", "-1/3", "FTTFF"},
      {"1/3", "0.3333333333333333", "TFTFT"},
      /* the exact ratio of the double nearest 1/3: equal as doubles, not as ratios */
      {"1/3", "6004799503160661/18014398509481984", "FFTFT"},
      {"9007199254740993", "9007199254740992.0", "TFTFT"},
      {"9007199254740992", "9007199254740993", "FTTFF"},
      {"9223372036854775807", "-9223372036854775808", "FFFTT"},
      {"+nan.0", "+nan.0", "FFFFF"},
      {"1", "+nan.0", "FFFFF"},
      {"+nan.0", "1/2", "FFFFF"},
      {"+inf.0", "9223372036854775807", "FFFTT"},
      {"-inf.0", "-1/2", "FTTFF"},
      {"2.5", "5/2", "TFTFT"},
  };
  // The row "FFTFT" shows that <= is not the same as "< or =": for the two ratios near 1/3, =
  // compares exactly and says no, while the orderings go through doubles, where neither is
  // smaller, so <= and >= both hold. Likewise 9007199254740993 is 2^53 + 1, which rounds to 2^53
  // as a double and so equals 9007199254740992.0, yet differs from the integer 9007199254740992.
  for (const auto &c : cases)
    for (int i = 0; i < 5; i++)
      EXPECT_EQ(call(generics[i], {c.x, c.y}), (c.answers[i] == 'T') ? "#t" : "#f")
          << "op " << i << " on " << c.x << ", " << c.y;
  /* complex numbers: = compares them, the orderings refuse them */
  EXPECT_EQ(call(g_num_eq, {"1+2i", "1+2i"}), "#t");
  // The real parts agree here, so the imaginary parts alone must decide.
  EXPECT_EQ(call(g_num_eq, {"1+2i", "1+3i"}), "#f");
  // Mixed complex and real operands are a plain #f for =, in either order, and not an error.
  EXPECT_EQ(call(g_num_eq, {"1+2i", "1"}), "#f");
  EXPECT_EQ(call(g_num_eq, {"1.0", "1+2i"}), "#f");
  EXPECT_EQ(call(g_less, {"1+2i", "1"}),
            "wrong-type-arg: < first argument, 1.0+2.0i, is a complex number but should be a real");
  EXPECT_EQ(call(g_less, {"1", "1+2i"}),
            "wrong-type-arg: < second argument, 1.0+2.0i, is a complex number but should be a real");
  // With two unsuitable operands the first one is blamed.
  EXPECT_EQ(call(g_greater_or_equal, {"1+2i", "1+2i"}),
            "wrong-type-arg: >= first argument, 1.0+2.0i, is a complex number but should be a real");
}

// Longer argument lists are compared pair by pair. Once a pair fails the answer is fixed at #f,
// but the remaining arguments still go through a type check.
TEST_F(Compare, GenericFoldsAndTrailingTypeCheck) {
  EXPECT_EQ(call(g_less, {"1", "2", "3"}), "#t");
  EXPECT_EQ(call(g_less, {"1", "3", "2"}), "#f");
  EXPECT_EQ(call(g_greater, {"3", "2", "1"}), "#t");
  EXPECT_EQ(call(g_less_or_equal, {"1", "1", "2"}), "#t");
  EXPECT_EQ(call(g_greater_or_equal, {"2", "2", "3"}), "#f");
  EXPECT_EQ(call(g_num_eq, {"1", "1", "2"}), "#f");
  EXPECT_EQ(call(g_num_eq, {"2", "2", "2", "2"}), "#t");
  // Equality carries across kinds in a chain: an integer, a real and a ratio text whose value is
  // 2.
  EXPECT_EQ(call(g_num_eq, {"2", "2.0", "4/2"}), "#t");
  EXPECT_EQ(call(g_less, {"1", "+nan.0", "2"}), "#f");
  /* every argument is checked, even after the answer is known */
  EXPECT_EQ(call(g_less, {"3", "2", "a"}), "wrong-type-arg: < third argument, a, is a symbol but should be a real");
  // 3 < 2 settles the answer at the first pair; 1 and 5 then pass the check and a is reported by
  // its true place in the call, the fifth.
  EXPECT_EQ(call(g_less, {"3", "2", "1", "5", "a"}),
            "wrong-type-arg: < fifth argument, a, is a symbol but should be a real");
  // While the fold is still comparing, the position is that within the current pair. Here 1 < 2
  // holds, then 2 is compared with a, so a is called the second argument although it is third in
  // the call.
  EXPECT_EQ(call(g_less, {"1", "2", "a"}), "wrong-type-arg: < second argument, a, is a symbol but should be a real");
  EXPECT_EQ(call(g_less, {"3", "2", "1+i"}),
            "wrong-type-arg: < third argument, 1.0+1.0i, is a complex number but should be a real");
  // The trailing check of = asks for a number, not a real, so the complex value that < rejects
  // above passes and the answer stays #f.
  EXPECT_EQ(call(g_num_eq, {"3", "2", "1+i"}), "#f");
  EXPECT_EQ(call(g_num_eq, {"3", "2", "a"}), "wrong-type-arg: = third argument, a, is a symbol but should be a number");
  EXPECT_EQ(call(g_num_eq, {"a", "1"}), "wrong-type-arg: = first argument, a, is a symbol but should be a number");
  EXPECT_EQ(call(g_num_eq, {"1", "a"}), "wrong-type-arg: = second argument, a, is a symbol but should be a number");
  EXPECT_EQ(call(g_num_eq, {"a", "a"}), "wrong-type-arg: = first argument, a, is a symbol but should be a number");
}

// A method may return something other than a boolean. The comparison built-ins reduce it to #t or
// #f, and anything but #f counts as true.
TEST_F(Compare, MethodAnswersCountAsBooleans) {
  // The method answers 7, so a result of sc->T below proves that the value was converted and not
  // passed through.
  zv_pointer e = arith_open_let_with_method(sc, sc->lt_symbol, [](zv_scheme *s, zv_pointer) { return make_integer(s, 7); });
  zv_pointer one = int_one;
  EXPECT_EQ(g_less(sc, list_p_pp(sc, e, one)), sc->T);
  // The open let is the second operand here; its method is found there too.
  EXPECT_EQ(g_less_2(sc, list_p_pp(sc, one, e)), sc->T);
  // The kernel returns a C++ bool, so the 7 has to become true on this path as well.
  EXPECT_TRUE(lt_b_7pp(sc, e, one));
  /* the constant variants answer as the built-in does */
  EXPECT_EQ(g_less_xi(sc, list_p_pp(sc, e, one)), sc->T);
  EXPECT_EQ(g_less_x0(sc, list_p_pp(sc, e, int_zero)), sc->T);
  EXPECT_EQ(g_less_xf(sc, list_p_pp(sc, e, n("1.5"))), sc->T);
  zv_pointer f = arith_open_let_with_method(sc, sc->lt_symbol, [](zv_scheme *s, zv_pointer) { return s->F; });
  EXPECT_EQ(g_less(sc, list_p_pp(sc, f, one)), sc->F);
  /* An open value passes the trailing check through its real? method. */
  zv_pointer r = arith_open_let_with_method(sc, sc->is_real_symbol, [](zv_scheme *s, zv_pointer) { return s->T; });
  // 3 < 2 is already false, so r is never compared and meets only the trailing check. Its real?
  // method answers #t, which avoids a type error and leaves the answer #f.
  EXPECT_EQ(g_less(sc, list_p_ppp(sc, make_integer(sc, 3), int_two, r)), sc->F);
  /* num_eq_b_pi refuses an open value at once; num_eq_p_pi asks its method. */
  zv_pointer q = arith_open_let_with_method(sc, sc->num_eq_symbol, [](zv_scheme *s, zv_pointer) { return s->T; });
  // The same operand gives two outcomes: the form returning a cell dispatches to the method, the
  // form returning bool raises an error whose text names no argument position.
  EXPECT_EQ(num_eq_p_pi(sc, q, 3), sc->T);
  EXPECT_EQ(outcome([&] { return num_eq_b_pi(sc, q, 3) ? sc->T : sc->F; }),
            "wrong-type-arg: = argument, #<let>, is a let but should be a number");
}

/* ---- variants against the generic built-ins ---- */

const char *const compare_values[] = {
    "0",    "1",  "-1",    "5",      "2147483646", "-2147483647", "9223372036854775807", "-9223372036854775808",
    "1/2",  "-1/3", "7/2", "2147483647/2147483648", "0.0", "-0.0", "0.5", "5.0", "-2.5", "1e300",
    "+nan.0", "+inf.0", "-inf.0", "1+2i", "9007199254740993/2", "4611686007689969671/2147483645",
};

// Supplies the operand pool and the reference answers. The variants are compared with the generic
// built-ins on result and error text alike, so a wrong argument position in a message fails too.
class CompareVariants : public Compare {
protected:
  // Same order as compare_values. MaxMinVariantsMatchTheGeneric picks entries by index, so new
  // texts belong at the end, or those indices must be adjusted.
  std::vector<zv_pointer> values;
  // The base SetUp has to run first, since n() reads the texts with the interpreter.
  void SetUp() override {
    Compare::SetUp();
    for (const char *t : compare_values) values.push_back(n(t));
  }
  // op indexes generics, so the function tables in the tests below must list their entries in the
  // same order: =, <, <=, >, >=.
  zv_pointer generic(int op, zv_pointer x, zv_pointer y) { return generics[op](sc, list_p_pp(sc, x, y)); }
  std::string generic_text(int op, zv_pointer x, zv_pointer y) { return outcome([&] { return generic(op, x, y); }); }
};

// Runs the three two-operand shapes, bool kernel, cell-returning form and list-taking variant,
// over all ordered pairs of the pool. Complex values are included, so the errors raised by the
// orderings are compared as well.
TEST_F(CompareVariants, TwoArgumentFormsMatchTheGeneric) {
  typedef bool (*kernel_t)(zv_scheme *, zv_pointer, zv_pointer);
  typedef zv_pointer (*p_pp_t)(zv_scheme *, zv_pointer, zv_pointer);
  const kernel_t kernels[5] = {num_eq_b_7pp, lt_b_7pp, leq_b_7pp, gt_b_7pp, geq_b_7pp};
  const p_pp_t p_pps[5] = {num_eq_p_pp, lt_p_pp, leq_p_pp, gt_p_pp, geq_p_pp};
  const zv_function twos[5] = {g_num_eq_2, g_less_2, g_leq_2, g_greater_2, g_geq_2};
  for (int op = 0; op < 5; op++)
    for (zv_pointer x : values)
      for (zv_pointer y : values) {
        std::string want = generic_text(op, x, y);
        // The bool is mapped to sc->T or sc->F so that it prints like the generic answer.
        EXPECT_EQ(outcome([&] { return kernels[op](sc, x, y) ? sc->T : sc->F; }), want) << op;
        EXPECT_EQ(outcome([&] { return p_pps[op](sc, x, y); }), want) << op;
        EXPECT_EQ(outcome([&] { return twos[op](sc, list_p_pp(sc, x, y)); }), want) << op;
      }
}

// These forms take unboxed operands, so each is called just for pairs whose cells hold the
// matching kind.
TEST_F(CompareVariants, NativeValueFormsMatchTheGeneric) {
  typedef bool (*b_ii_t)(zv_int, zv_int);
  typedef bool (*b_dd_t)(zv_double, zv_double);
  typedef zv_pointer (*p_ii_t)(zv_scheme *, zv_int, zv_int);
  typedef zv_pointer (*p_dd_t)(zv_scheme *, zv_double, zv_double);
  typedef bool (*b_pi_t)(zv_scheme *, zv_pointer, zv_int);
  typedef zv_pointer (*p_pi_t)(zv_scheme *, zv_pointer, zv_int);
  const b_ii_t b_iis[5] = {num_eq_b_ii, lt_b_ii, leq_b_ii, gt_b_ii, geq_b_ii};
  const b_dd_t b_dds[5] = {num_eq_b_dd, lt_b_dd, leq_b_dd, gt_b_dd, geq_b_dd};
  const p_ii_t p_iis[5] = {num_eq_p_ii, lt_p_ii, leq_p_ii, gt_p_ii, geq_p_ii};
  const p_dd_t p_dds[5] = {num_eq_p_dd, lt_p_dd, leq_p_dd, gt_p_dd, geq_p_dd};
  const b_pi_t b_pis[5] = {num_eq_b_pi, lt_b_pi, leq_b_pi, gt_b_pi, geq_b_pi};
  const p_pi_t p_pis[5] = {num_eq_p_pi, lt_p_pi, leq_p_pi, gt_p_pi, geq_p_pi};
  for (int op = 0; op < 5; op++)
    for (zv_pointer x : values)
      for (zv_pointer y : values) {
        std::string want = generic_text(op, x, y);
        if (is_t_integer(x) && is_t_integer(y)) {
          // The integer and double bool forms receive no interpreter and return a bare bool, so no
          // error text is expected and outcome() is not needed.
          EXPECT_EQ(b_iis[op](integer(x), integer(y)) ? "#t" : "#f", want);
          EXPECT_EQ(show(sc, p_iis[op](sc, integer(x), integer(y))), want);
        }
        if (is_t_real(x) && is_t_real(y)) {
          EXPECT_EQ(b_dds[op](real(x), real(y)) ? "#t" : "#f", want);
          EXPECT_EQ(show(sc, p_dds[op](sc, real(x), real(y))), want);
        }
        // Only y has to be an integer; x may be any real kind. A complex x is kept for =, which
        // answers #f, and skipped for the orderings, which would raise an error.
        if (is_t_integer(y) && is_number(x) && (op == 0 || !is_t_complex(x))) {
          EXPECT_EQ(outcome([&] { return b_pis[op](sc, x, integer(y)) ? sc->T : sc->F; }), want)
              << op << " " << show(sc, x) << " " << show(sc, y);
          EXPECT_EQ(outcome([&] { return p_pis[op](sc, x, integer(y)); }), want);
        }
      }
  /* A ratio against an integer whose product with the denominator overflows. */
  EXPECT_TRUE(lt_b_pi(sc, n("1/3"), 4611686018427387904LL));
  // 4611686018427387904 is 2^62. Three times that exceeds the 64-bit range and would wrap to
  // -2^62, and then 1 > -2^62 would make 1/3 look greater.
  EXPECT_FALSE(gt_b_pi(sc, n("1/3"), 4611686018427387904LL));
  // The ratio kernels take no interpreter argument, so the caller must already know that the cell
  // is a ratio. Here -3.5 <= -3 holds, and below 3.5 < 3 does not.
  EXPECT_TRUE(ratio_leq_pi(n("-7/2"), -3));
  EXPECT_FALSE(ratio_lt_pi(n("7/2"), 3));
  EXPECT_EQ(outcome([&] { return lt_p_pi(sc, n("1+2i"), 1); }),
            "wrong-type-arg: < first argument, 1.0+2.0i, is a complex number but should be a real");
  EXPECT_EQ(outcome([&] { return num_eq_p_pi(sc, make_symbol(sc, "a"), 1); }),
            "wrong-type-arg: = first argument, a, is a symbol but should be a number");
}

// Calls each constant variant just for operands that satisfy its precondition, then compares it
// with the generic. The guards mirror the limits checked in the Choosers test.
TEST_F(CompareVariants, ConstantVariantsMatchTheGeneric) {
  const zv_function xis[5] = {g_num_eq_xi, g_less_xi, g_leq_xi, g_greater_xi, g_geq_xi};
  for (zv_pointer x : values)
    for (zv_pointer y : values) {
      for (int op = 0; op < 5; op++) {
        std::string want = generic_text(op, x, y);
        /* The constant variants see only the constants their choosers allow. */
        if (is_t_integer(y) && integer(y) >= -2147483647 && integer(y) <= 2147483646) {
          // The allowed constants stop one short of each end of the 32-bit range; the pool holds
          // both limits, -2147483647 and 2147483646.
          EXPECT_EQ(outcome([&] { return xis[op](sc, list_p_pp(sc, x, y)); }), want)
              << op << " " << show(sc, x) << " " << show(sc, y);
        }
        if (op == 0 && is_t_integer(x)) {
          // This variant has its integer first, and here no range limit applies: the pool's 64-bit
          // extremes are tried too.
          EXPECT_EQ(outcome([&] { return g_num_eq_ix(sc, list_p_pp(sc, x, y)); }), want);
        }
        if (op == 1 && is_t_integer(y) && integer(y) == 0) {
          EXPECT_EQ(outcome([&] { return g_less_x0(sc, list_p_pp(sc, x, y)); }), want) << show(sc, x);
        }
        if (op == 1 && is_t_real(y)) {
          // Any real constant is accepted, NaN and the infinities included.
          EXPECT_EQ(outcome([&] { return g_less_xf(sc, list_p_pp(sc, x, y)); }), want);
        }
        if (op == 3 && is_t_real(y) && real(y) > -2147483648.0 && real(y) < 2147483647.0) {
          // The bounds are strict, and NaN fails both tests, so it never reaches this variant.
          // That agrees with greater_chooser, which picks greater_2 for NaN.
          EXPECT_EQ(outcome([&] { return g_greater_xf(sc, list_p_pp(sc, x, y)); }), want) << show(sc, x);
        }
        if (op == 4 && is_t_real(y)) {
          EXPECT_EQ(outcome([&] { return g_geq_xf(sc, list_p_pp(sc, x, y)); }), want) << show(sc, x);
        }
      }
      if (is_t_integer(x))
        for (zv_pointer z : values) {
          // leq_ixx requires just the first argument to be an integer; y and z run over the whole
          // pool, so its error cases are compared as well.
          zv_pointer args = list_p_ppp(sc, x, y, z);
          EXPECT_EQ(outcome([&] { return g_leq_ixx(sc, args); }), outcome([&] { return g_less_or_equal(sc, args); }))
              << show(sc, args);
        }
    }
  /* (< x 0) under less_x0 */
  EXPECT_EQ(call(g_less_x0, {"-0.0", "0"}), "#f");
  EXPECT_EQ(call(g_less_x0, {"+nan.0", "0"}), "#f");
  EXPECT_EQ(call(g_less_x0, {"-1/2", "0"}), "#t");
  EXPECT_EQ(call(g_less_xi, {"2147483647/2147483648", "1"}), "#t");
  /* error positions of the constant variants */
  EXPECT_EQ(call(g_num_eq_ix, {"3", "a"}), "wrong-type-arg: = second argument, a, is a symbol but should be a number");
  EXPECT_EQ(call(g_num_eq_xi, {"a", "3"}), "wrong-type-arg: = first argument, a, is a symbol but should be a number");
  EXPECT_EQ(call(g_greater_xi, {"a", "3"}), "wrong-type-arg: > first argument, a, is a symbol but should be a real");
  // 5 <= 3 already fails, yet the third argument is still type-checked and reported by its place
  // in the call.
  EXPECT_EQ(call(g_leq_ixx, {"5", "3", "a"}), "wrong-type-arg: <= third argument, a, is a symbol but should be a real");
  EXPECT_EQ(call(g_leq_ixx, {"0", "5", "3"}), "#f");
  EXPECT_EQ(call(g_leq_ixx, {"0", "3", "5"}), "#t");
  EXPECT_EQ(call(g_leq_ixx, {"0", "1.5", "2"}), "#t");
}

// A chooser picks a specialised function from the argument count and the constants in the form. A
// wrong choice would hand a variant operands outside the limits used in the test above.
TEST_F(Compare, Choosers) {
  // f merely stands for the function passed in: getting it back means that the chooser found
  // nothing more specific.
  zv_pointer x = make_symbol(sc, "x"), f = make_symbol(sc, "generic");
  // The head is the < symbol even in forms given to the other choosers, so the expected picks
  // depend on which chooser is called and on the arguments.
  auto form = [&](zv_pointer a1, zv_pointer a2) { return list_p_ppp(sc, sc->lt_symbol, a1, a2); };
  EXPECT_EQ(less_chooser(sc, f, 2, form(x, n("0")), true), sc->less_x0);
  EXPECT_EQ(less_chooser(sc, f, 2, form(x, n("5")), true), sc->less_xi);
  // 2147483647 and -2147483648 lie just outside the range for less_xi, so both fall back to the
  // general two-argument version.
  EXPECT_EQ(less_chooser(sc, f, 2, form(x, n("2147483647")), true), sc->less_2);
  EXPECT_EQ(less_chooser(sc, f, 2, form(x, n("-2147483648")), true), sc->less_2);
  // The limit concerns integer constants: the same magnitude written as a real is accepted by
  // less_xf, whereas greater_chooser below turns it away.
  EXPECT_EQ(less_chooser(sc, f, 2, form(x, n("2147483647.0")), true), sc->less_xf);
  EXPECT_EQ(less_chooser(sc, f, 2, form(x, n("+nan.0")), true), sc->less_xf);
  EXPECT_EQ(less_chooser(sc, f, 2, form(x, x), true), sc->less_2);
  // With the last argument false, even a suitable constant yields the plain two-argument version.
  EXPECT_EQ(less_chooser(sc, f, 2, form(x, n("5")), false), sc->less_2);
  EXPECT_EQ(less_chooser(sc, f, 3, list_p_ppp(sc, x, x, x), true), f);
  EXPECT_EQ(greater_chooser(sc, f, 2, form(x, n("2147483646")), true), sc->greater_xi);
  // Zero has a variant of its own only for <; here it counts as an ordinary small integer.
  EXPECT_EQ(greater_chooser(sc, f, 2, form(x, n("0")), true), sc->greater_xi);
  EXPECT_EQ(greater_chooser(sc, f, 2, form(x, n("2147483647.0")), true), sc->greater_2);
  EXPECT_EQ(greater_chooser(sc, f, 2, form(x, n("1.5")), true), sc->greater_xf);
  EXPECT_EQ(greater_chooser(sc, f, 2, form(x, n("+nan.0")), true), sc->greater_2);
  EXPECT_EQ(geq_chooser(sc, f, 2, form(x, n("-2147483647")), true), sc->geq_xi);
  EXPECT_EQ(geq_chooser(sc, f, 2, form(x, n("1.5")), true), sc->geq_xf);
  EXPECT_EQ(geq_chooser(sc, f, 2, form(x, x), false), sc->geq_2);
  EXPECT_EQ(leq_chooser(sc, f, 2, form(x, n("7")), true), sc->leq_xi);
  // For <= a real constant brings no special variant, unlike >= with geq_xf.
  EXPECT_EQ(leq_chooser(sc, f, 2, form(x, n("1.5")), true), sc->leq_2);
  // A leading integer constant selects leq_ixx even though the last argument is false; with a
  // symbol in that place, f comes back.
  EXPECT_EQ(leq_chooser(sc, f, 3, cons(sc, sc->leq_symbol, list_p_ppp(sc, n("0"), x, x)), false), sc->leq_ixx);
  EXPECT_EQ(leq_chooser(sc, f, 3, cons(sc, sc->leq_symbol, list_p_ppp(sc, x, x, x)), true), f);
  EXPECT_EQ(num_eq_chooser(sc, f, 2, form(x, n("3")), true), sc->num_eq_xi);
  EXPECT_EQ(num_eq_chooser(sc, f, 2, form(n("3"), x), true), sc->num_eq_ix);
  EXPECT_EQ(num_eq_chooser(sc, f, 2, form(x, n("3.0")), true), sc->num_eq_2);
  EXPECT_EQ(num_eq_chooser(sc, f, 2, form(x, n("3")), false), sc->num_eq_2);
  EXPECT_EQ(max_chooser(sc, f, 2, form(x, x), false), sc->max_2);
  // A bare symbol is passed instead of a form, so for max and min the count alone decides: two or
  // three arguments have variants, other counts return f.
  EXPECT_EQ(max_chooser(sc, f, 3, x, true), sc->max_3);
  EXPECT_EQ(max_chooser(sc, f, 4, x, true), f);
  EXPECT_EQ(min_chooser(sc, f, 2, form(x, x), true), sc->min_2);
  EXPECT_EQ(min_chooser(sc, f, 3, x, false), sc->min_3);
  EXPECT_EQ(min_chooser(sc, f, 1, x, false), f);
}

/* ---- max and min ---- */

TEST_F(Compare, MaxMinKeepTheWinningArgumentCell) {
  // The expected texts also pin down the kind: max of 3 and 2.0 is "3", not "3.0", since the
  // winner is not converted. On a tie the first argument wins for both max and min, so 1 and 1.0
  // give 1, and 1.0 and 1 give 1.0. NaN wins from either side.
  struct {
    const char *x, *y, *max, *min;
  } cases[] = {
      {"3", "2.0", "3", "2.0"},
      {"1", "2.0", "2.0", "1"},
      {"1/2", "0.75", "0.75", "1/2"},
      {"1/2", "0.25", "1/2", "0.25"},
      {"1", "1.0", "1", "1"},
      {"1.0", "1", "1.0", "1.0"},
      {"0.0", "-0.0", "0.0", "0.0"},
      {"-0.0", "0.0", "-0.0", "-0.0"},
      {"+nan.0", "1", "+nan.0", "+nan.0"},
      {"1", "+nan.0", "+nan.0", "+nan.0"},
      {"-1/3", "1/2", "1/2", "-1/3"},
      {"9007199254740993", "9007199254740992.0", "9007199254740993", "9007199254740993"},
      {"9223372036854775807", "-9223372036854775808", "9223372036854775807", "-9223372036854775808"},
      {"1/3", "6004799503160661/18014398509481984", "1/3", "1/3"},
      {"6004799503160661/18014398509481984", "1/3", "6004799503160661/18014398509481984",
       "6004799503160661/18014398509481984"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(call(g_max, {c.x, c.y}), c.max) << c.x << " " << c.y;
    EXPECT_EQ(call(g_min, {c.x, c.y}), c.min) << c.x << " " << c.y;
  }
  zv_pointer a = n("3"), b = n("2.0");
  // These compare pointers, not values: the winning cell itself is returned, not a new number
  // equal to it.
  EXPECT_EQ(g_max(sc, list_p_pp(sc, a, b)), a);
  EXPECT_EQ(max_p_pp(sc, b, a), a);
  EXPECT_EQ(min_p_pp(sc, a, b), b);
  EXPECT_EQ(g_max(sc, list_p_p(sc, a)), a);
  // Once NaN has been met it stays the result; the later 5 does not replace it.
  EXPECT_EQ(call(g_max, {"1", "+nan.0", "5"}), "+nan.0");
  EXPECT_EQ(call(g_min, {"+nan.0", "1"}), "+nan.0");
  EXPECT_EQ(call(g_max, {"1", "7/2", "3.0", "-2"}), "7/2");
  EXPECT_EQ(call(g_min, {"1", "7/2", "3.0", "-2"}), "-2");
  /* errors */
  EXPECT_EQ(call(g_max, {"1+2i"}), "wrong-type-arg: max argument, 1.0+2.0i, is a complex number but should be a real");
  // A lone argument is type-checked too, and its message names no position.
  EXPECT_EQ(call(g_max, {"a"}), "wrong-type-arg: max argument, a, is a symbol but should be a real");
  EXPECT_EQ(call(g_max, {"a", "1"}), "wrong-type-arg: max first argument, a, is a symbol but should be a real");
  EXPECT_EQ(call(g_max, {"1", "a"}), "wrong-type-arg: max second argument, a, is a symbol but should be a real");
  // The fold reduces 1 and 2 first and then sets the winner against a, so a is reported as second
  // although it is third in the call.
  EXPECT_EQ(call(g_max, {"1", "2", "a"}), "wrong-type-arg: max second argument, a, is a symbol but should be a real");
  EXPECT_EQ(call(g_min, {"1", "1+2i"}),
            "wrong-type-arg: min second argument, 1.0+2.0i, is a complex number but should be a real");
  // A NaN already fixes the answer, but the next argument is still checked.
  EXPECT_EQ(call(g_max, {"+nan.0", "a"}), "wrong-type-arg: max second argument, a, is a symbol but should be a real");
}

// Compares the two- and three-argument variants and the unboxed forms with the generic max and
// min, error texts included.
TEST_F(CompareVariants, MaxMinVariantsMatchTheGeneric) {
  for (zv_pointer x : values)
    for (zv_pointer y : values) {
      std::string mx = outcome([&] { return g_max(sc, list_p_pp(sc, x, y)); });
      std::string mn = outcome([&] { return g_min(sc, list_p_pp(sc, x, y)); });
      EXPECT_EQ(outcome([&] { return g_max_2(sc, list_p_pp(sc, x, y)); }), mx);
      EXPECT_EQ(outcome([&] { return g_min_2(sc, list_p_pp(sc, x, y)); }), mn);
      // The third operand is limited to 1, 1/2, 0.5 and +nan.0. This covers an integer, a ratio,
      // an equal real for ties, and NaN, without running the full pool a third time.
      for (zv_pointer z : {values[1], values[8], values[14], values[18]}) {
        zv_pointer args = list_p_ppp(sc, x, y, z);
        EXPECT_EQ(outcome([&] { return g_max_3(sc, args); }), outcome([&] { return g_max(sc, args); }));
        EXPECT_EQ(outcome([&] { return g_min_3(sc, args); }), outcome([&] { return g_min(sc, args); }));
      }
      if (is_t_integer(x) && is_t_integer(y)) {
        // The unboxed result is boxed again so that it can be printed and compared with the
        // generic text.
        EXPECT_EQ(show(sc, make_integer(sc, max_i_ii(integer(x), integer(y)))), mx);
        EXPECT_EQ(show(sc, make_integer(sc, min_i_ii(integer(x), integer(y)))), mn);
      }
      if (is_t_real(x) && is_t_real(y) && real(x) != real(y)) { /* ties differ: see below */
        // NaN pairs do get here, since NaN != NaN is true; the condition drops equal values alone,
        // such as 0.0 with -0.0.
        EXPECT_EQ(show(sc, make_real(sc, max_d_dd(real(x), real(y)))), mx);
        EXPECT_EQ(show(sc, make_real(sc, min_d_dd(real(x), real(y)))), mn);
      }
    }
  /* On ties the typed double forms return the second operand. */
  EXPECT_TRUE(signbit(max_d_dd(0.0, -0.0)));
  // The generic max keeps the first argument and gives -0.0 for this pair; the double form gives
  // 0.0.
  EXPECT_FALSE(signbit(max_d_dd(-0.0, 0.0)));
  EXPECT_TRUE(isnan(max_d_dd(1.0, NAN)));
  // NaN has to win from the first place as well as from the second, tested just above.
  EXPECT_TRUE(isnan(min_d_dd(NAN, 1.0)));
  // In the longer forms the winner sits in the middle or at the end, so a form that ignored a
  // later operand would fail.
  EXPECT_EQ(max_d_ddd(1.0, 3.0, 2.0), 3.0);
  EXPECT_EQ(max_d_dddd(1.0, 3.0, 2.0, 4.0), 4.0);
  EXPECT_EQ(min_d_ddd(1.0, 3.0, -2.0), -2.0);
  EXPECT_EQ(min_d_dddd(1.0, 3.0, -2.0, -4.0), -4.0);
  EXPECT_EQ(max_i_iii(1, 3, 2), 3);
  EXPECT_EQ(min_i_iii(1, 3, -2), -2);
}

} // namespace
