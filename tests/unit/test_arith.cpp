/* Generic + - * /: every pair of number kinds, overflow to reals, exact
 * ratios in lowest terms, errors and their argument positions, the typed and
 * per-call-site variants against the generic built-ins, and the choosers.
 * Also the setup and helpers that the other arithmetic test files share. */
#include <math.h>

#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include "core/heap.h"
#include "core/lets.h"
#include "core/scratch.h"
#include "core/symbols.h"
#include "data/arith.h"
#include "eval/forms.h"
#include "data/lists.h"
#include "data/numbers.h"
#include "data/strings.h"
#include "core/opcodes.h"
#include "fixture.h"
#include "optimizer/sites/choosers.h"
#include "values_helpers.h"

/* Shared with the number tests (test_numbers.cpp). */
std::string show(zv_scheme *sc, zv_pointer p, bool quote_strings = true);
std::string error_message(zv_scheme *sc);
// Each text becomes one argument of f. A bare name such as "a" arrives as a symbol, which is how
// the error tables below hand a non-number to a built-in.
std::string call_text(zv_scheme *sc, zv_function f, std::initializer_list<const char *> texts);

/* ---- shared helpers ---- */

/* The number setup, type descriptions, the predicate symbol of each number
 * type, every variant field as a distinct marker (a symbol named like the
 * field) and a default random state. */
void arith_test_setup(zv_scheme *sc) {
  number_test_setup(sc);
  // The descriptions are permanent strings kept in a static array, so the first call in the
  // process makes them and later calls only store the same pointers in the new interpreter.
  static zv_pointer type_descriptions[NUM_TYPES];
  for (int i = 0; i < NUM_TYPES; i++) {
    if (!type_descriptions[i]) type_descriptions[i] = make_permanent_string(type_names_with_article[i]);
    sc->prepackaged_type_names[i] = type_descriptions[i];
  }
  // A ratio maps to the rational symbol and a real to the float symbol, not to the wider
  // predicates that would also accept an integer or a complex. The ArgumentTypes test expects
  // these same symbols from argument_type.
  sc->type_to_typers[T_INTEGER] = sc->is_integer_symbol;
  sc->type_to_typers[T_RATIO] = sc->is_rational_symbol;
  sc->type_to_typers[T_REAL] = sc->is_float_symbol;
  sc->type_to_typers[T_COMPLEX] = sc->is_complex_symbol;
  sc->type_to_typers[T_SYMBOL] = sc->is_symbol_symbol;
  sc->type_to_typers[T_STRING] = sc->is_string_symbol;
// The macro is expanded once for each entry of the included list, so a field added there is set
// here without further work. Each field holds the symbol of its own name, which makes them all
// different: a chooser test can compare the returned pointer with, say, sc->add_x1, and a failure
// shows a wrong choice rather than two equal null fields.
#define ZV_VARIANT(field) sc->field = make_symbol(sc, #field);
#include "core/variant_fields.def"
#undef ZV_VARIANT
  // A fixed seed makes the random draws the same in every run. Tests that need a particular draw
  // set the state again themselves.
  zv_set_default_random_state(sc, 1234, DEFAULT_RANDOM_CARRY);
}

/* The printed result of f(), or "error-type: message" when it raises. */
template <typename F> static std::string outcome(zv_scheme *sc, F f) {
  // When f raises, the assignment never happens and result stays null. The error branch therefore
  // has to return before result is shown.
  zv_pointer result = nullptr;
  zv_pointer err = catch_zv_error(sc, [&] { result = f(); });
  if (err) return show(sc, err) + ": " + error_message(sc);
  return show(sc, result);
}

/* A plain C function cell calling f, enough for a method binding. */
static zv_pointer c_function_cell(zv_scheme *sc, zv_function f) {
  // The cell has only the fields that a call through ff and an arity check need. c_proc is null,
  // so a cell made here must not reach code that reads the function's description through it.
  zv_pointer p = new_cell(sc, T_C_FUNCTION);
  p->object.fnc.c_proc = nullptr;
  p->object.fnc.ff = f;
  p->object.fnc.required_args = 0;
  p->object.fnc.optional_args = 0;
  p->object.fnc.all_args = 536870912;
  return p;
}

/* An open let whose method named sym is f; method lookup switched on. */
zv_pointer arith_open_let_with_method(zv_scheme *sc, zv_pointer sym, zv_function f) {
  // The let holds a single slot, from sym to the function cell. Binding the method is not enough
  // for it to be found: the let itself is flagged as having methods, and the interpreter-wide
  // has_openlets switch is turned on and stays on for the rest of the test.
  zv_pointer e = make_let(sc, sc->nil);
  add_slot_checked(sc, e, sym, c_function_cell(sc, f));
  set_has_methods(e);
  sc->has_openlets = true;
  return e;
}

/* A method that returns its argument list as it received it, copied. */
zv_pointer arith_method_returning_args(zv_scheme *sc, zv_pointer args) {
  // Consing onto the front reverses a list, so two passes are needed to get the order back: (1 e)
  // becomes (e 1) in r and (1 e) again in out. With one pass every argument order test would see
  // the arguments swapped.
  zv_pointer r = sc->nil;
  for (zv_pointer p = args; is_pair(p); p = cdr(p)) r = cons(sc, car(p), r);
  zv_pointer out = sc->nil;
  for (zv_pointer p = r; is_pair(p); p = cdr(p)) out = cons(sc, car(p), out);
  return out;
}

namespace {

// Base of the arithmetic tests. Arguments go in as texts and results come out as printed text, so
// one table row can hold a value or an error. The text also shows the kind of number: "5" is an
// integer, "5.0" a real and "5/2" a ratio, which a numeric comparison would not tell apart.
class Arith : public ArithScheme {
protected:
  std::string call(zv_function f, std::initializer_list<const char *> texts) { return call_text(sc, f, texts); }
  std::string show_of(zv_pointer p) { return show(sc, p); }
  zv_pointer n(const char *text) { return num(sc, text); }
};

// One table row. expected is the printed result or the "error-type: message" text.
// NegationAndInversion uses the same three fields differently: x is the operand, y its expected
// negation and expected its expected inverse.
struct BinaryCase {
  const char *x, *y, *expected;
};

/* ---- the four kinds pairwise ---- */

TEST_F(Arith, AddAllKindsAndOverflow) {
  // An exact sum becomes a real as soon as a step leaves 64 bits. 9223372036854775807/2 added to
  // itself equals 9223372036854775807, which would fit, but the numerators add up to 2^64 - 2
  // first, so a real is expected. In the row with denominators near 2^62 the common denominator
  // needs about 124 bits, and the result is the real nearest 2^-61. Exact results are reduced, so
  // 1/2 + 1/2 is the integer 1, and a complex sum whose imaginary part is zero becomes a real, as
  // in 1+2i plus 3-2i.
  const BinaryCase cases[] = {
      {"2", "3", "5"},
      {"9223372036854775807", "1", "9223372036854776000.0"},
      {"-9223372036854775808", "-1", "-9223372036854776000.0"},
      {"3", "1/2", "7/2"},
      {"1/2", "3", "7/2"},
      {"9223372036854775807", "1/2", "9223372036854776000.0"},
      {"-2", "1/2", "-3/2"},
      {"1", "0.5", "1.5"},
      {"1", "1+2i", "2.0+2.0i"},
      {"1/2", "1/2", "1"},
      {"1/2", "1/3", "5/6"},
      {"1/6", "1/3", "1/2"},
      {"1/3", "-1/3", "0"},
      {"9223372036854775807/2", "9223372036854775807/2", "9223372036854776000.0"},
      {"1/4611686018427387903", "1/4611686018427387902", "4.336808689942018e-19"},
      {"1/2", "0.5", "1.0"},
      {"1/2", "1+2i", "1.5+2.0i"},
      {"0.5", "1", "1.5"},
      {"0.5", "1/4", "0.75"},
      {"0.5", "0.25", "0.75"},
      {"0.5", "1+2i", "1.5+2.0i"},
      {"1+2i", "1", "2.0+2.0i"},
      {"1+2i", "1/2", "1.5+2.0i"},
      {"1+2i", "0.5", "1.5+2.0i"},
      {"1+2i", "3-2i", "4.0"},
      {"1+2i", "1+2i", "2.0+4.0i"},
  };
  for (const auto &c : cases) EXPECT_EQ(call(g_add, {c.x, c.y}), c.expected) << c.x << " + " << c.y;
}

// Order matters here, so most pairs of kinds appear both ways round. An exact 0 on the left is a
// case of its own: 0 - 0.0 gives -0.0, the negation, where a machine subtraction would give 0.0. A
// zero real part keeps the result complex (0.0+2.0i), while a zero imaginary part turns it into a
// real (-2.0).
TEST_F(Arith, SubtractAllKindsAndOverflow) {
  const BinaryCase cases[] = {
      {"5", "3", "2"},
      {"-9223372036854775808", "1", "-9223372036854776000.0"},
      {"1", "-9223372036854775808", "9223372036854776000.0"},
      {"9223372036854775807", "-1", "9223372036854776000.0"},
      {"3", "1/2", "5/2"},
      {"1/2", "3", "-5/2"},
      {"-9223372036854775808", "1/2", "-9223372036854776000.0"},
      {"1/2", "1/2", "0"},
      {"1/2", "1/3", "1/6"},
      {"-9223372036854775807/2", "9223372036854775807/2", "-9223372036854776000.0"},
      {"0", "1/2", "-1/2"},
      {"0", "2.0", "-2.0"},
      {"0", "0.0", "-0.0"},
      {"1", "0.5", "0.5"},
      {"1/2", "0.25", "0.25"},
      {"0.5", "1/4", "0.25"},
      {"0.5", "2", "-1.5"},
      {"1", "0+2i", "1.0-2.0i"},
      {"2.0", "1+1i", "1.0-1.0i"},
      {"1/2", "1+1i", "-0.5-1.0i"},
      {"1+2i", "1", "0.0+2.0i"},
      {"1+2i", "1/2", "0.5+2.0i"},
      {"1+2i", "0.5", "0.5+2.0i"},
      {"1+2i", "3+2i", "-2.0"},
      {"1+2i", "3+1i", "-2.0+1.0i"},
  };
  for (const auto &c : cases) EXPECT_EQ(call(g_subtract, {c.x, c.y}), c.expected) << c.x << " - " << c.y;
}

TEST_F(Arith, MultiplyAllKindsAndOverflow) {
  // The first rows sit on both sides of the 64-bit limit. 3037000499 squared is
  // 9223372030926249001 and still fits, while 3037000500 squared is just too large and becomes a
  // real. Doubling 2^62 overflows, but doubling -2^62 gives exactly the most negative integer and
  // stays exact. Ratio products are formed before they are reduced: 3/2^62 times 2^62/5 would
  // cancel to 3/5, yet 3 * 2^62 overflows first and the real 0.6000000000000001 is expected.
  const BinaryCase cases[] = {
      {"3037000499", "3037000499", "9223372030926249001"},
      {"3037000500", "3037000500", "9223372037000250000.0"},
      {"4611686018427387904", "2", "9223372036854776000.0"},
      {"-4611686018427387904", "2", "-9223372036854775808"},
      {"1/2", "2", "1"},
      {"2", "1/2", "1"},
      {"2/3", "3/4", "1/2"},
      {"3/4611686018427387904", "4611686018427387904/5", "0.6000000000000001"},
      {"4611686018427387904", "3/2", "6917529027641082000.0"},
      {"2", "0.5", "1.0"},
      {"1/2", "0.5", "0.25"},
      {"0.5", "1/2", "0.25"},
      {"0.5", "4", "2.0"},
      {"0", "1+2i", "0.0"},
      {"2", "1+2i", "2.0+4.0i"},
      {"1/2", "2+4i", "1.0+2.0i"},
      {"0.5", "2+4i", "1.0+2.0i"},
      {"2+4i", "1/2", "1.0+2.0i"},
      {"2+4i", "0.0", "0.0"},
      {"1+1i", "1-1i", "2.0"},
      {"1+2i", "3+4i", "-5.0+10.0i"},
  };
  for (const auto &c : cases) EXPECT_EQ(call(g_multiply, {c.x, c.y}), c.expected) << c.x << " * " << c.y;
}

TEST_F(Arith, DivideAllKindsZerosAndSpecialReals) {
  // Quotients of integers are exact: 6/4 reduces to 3/2, 6/3 to the integer 2, and in 1/-3 the
  // sign moves to the numerator. The most negative integer divided by -1 is 2^63, one too large,
  // so it becomes a real. A finite number over +inf.0 gives 0.0 whatever its sign. A zero divisor
  // raises even when it is a real or when the dividend is NaN, so that check comes before the NaN
  // and infinity rules.
  const BinaryCase cases[] = {
      {"6", "4", "3/2"},
      {"6", "3", "2"},
      {"1", "-3", "-1/3"},
      {"1", "2", "1/2"},
      {"-9223372036854775808", "-1", "9223372036854776000.0"},
      {"4", "2/3", "6"},
      {"4611686018427387904", "3/4", "6148914691236517000.0"},
      {"1/3", "2/3", "1/2"},
      {"1/2", "1/4", "2"},
      {"1/2", "3", "1/6"},
      {"1/3", "-2", "-1/6"},
      {"4", "2.0", "2.0"},
      {"1/2", "0.25", "2.0"},
      {"5", "+inf.0", "0.0"},
      {"-5", "+inf.0", "0.0"},
      {"5", "+nan.0", "+nan.0"},
      {"+inf.0", "+inf.0", "+nan.0"},
      {"0.0", "+nan.0", "+nan.0"},
      {"+nan.0", "2", "+nan.0"},
      {"+inf.0", "2", "+inf.0"},
      {"+inf.0", "-2", "-inf.0"},
      {"-inf.0", "-1/2", "+inf.0"},
      {"1.5", "+inf.0", "0.0"},
      {"1.0", "+nan.0+1i", "+nan.0+nan.0i"},
      {"+nan.0+1i", "1+1i", "+nan.0"},
      {"1+1i", "+inf.0+1i", "+nan.0+nan.0i"},
      {"1+1i", "1+1i", "1.0"},
      {"2", "1+1i", "1.0-1.0i"},
      {"2+4i", "2", "1.0+2.0i"},
      {"2+4i", "1/2", "4.0+8.0i"},
      {"2+4i", "0.5", "4.0+8.0i"},
      {"1", "0", "division-by-zero: /: division by zero, (/ 1 0)"},
      {"1.0", "0", "division-by-zero: /: division by zero, (/ 1.0 0)"},
      {"1", "0.0", "division-by-zero: /: division by zero, (/ 1 0.0)"},
      {"1/2", "0.0", "division-by-zero: /: division by zero, (/ 1/2 0.0)"},
      {"1.0", "-0.0", "division-by-zero: /: division by zero, (/ 1.0 -0.0)"},
      {"+nan.0", "0.0", "division-by-zero: /: division by zero, (/ +nan.0 0.0)"},
      {"1+2i", "0", "division-by-zero: /: division by zero, (/ 1.0+2.0i 0)"},
      {"1+2i", "0.0", "division-by-zero: /: division by zero, (/ 1.0+2.0i 0.0)"},
  };
  for (const auto &c : cases) EXPECT_EQ(call(g_divide, {c.x, c.y}), c.expected) << c.x << " / " << c.y;
  /* The special results are the shared constants. */
  EXPECT_EQ(divide_p_pp(sc, n("5"), n("+inf.0")), real_zero);
  // These compare cell pointers, so a fresh cell with the same value would fail. For the NaN
  // constant it is also the only equality that can hold, since a NaN is not equal to itself as a
  // number.
  EXPECT_EQ(divide_p_pp(sc, n("+inf.0"), n("-2")), real_minus_infinity);
  EXPECT_EQ(divide_p_pp(sc, n("1.0"), n("+nan.0+1i")), complex_NaN);
}

/* Complex quotients whose plain formula (through 1 / (c^2 + d^2)) would
 * overflow or underflow although the result is an ordinary number. */
TEST_F(Arith, ComplexQuotientsOfExtremeParts) {
  // In the first row 4e300 squared is already beyond the double range, so the plain formula would
  // multiply an infinite sum by 1/inf, although the true quotient is 0.25. In the second row the
  // squares underflow to zero instead. The rows with 5e-324 use the smallest positive double,
  // where any further scaling down of an operand loses it altogether.
  const BinaryCase cases[] = {
      {"1e300+1e300i", "4e300+4e300i", "0.25"},
      {"1e-300+1e-300i", "4e-300+4e-300i", "0.25"},
      {"1e308-1e308i", "1+1i", "0.0-1e+308i"},
      {"1+1i", "1e308+1e308i", "1e-308"},
      {"1e154+1e154i", "1+1e154i", "1.0-1.0i"},
      {"1+1i", "1e-170+1i", "1.0-1.0i"},
      {"5e-324+5e-324i", "5e-324-5e-324i", "0.0+1.0i"},
      {"1", "1e200+1e200i", "5e-201-5e-201i"},
      {"1", "1e-200+1e-200i", "5e+199-5e+199i"},
      {"1e300", "3e300+4e300i", "0.12-0.16i"},
      {"1/3", "1e200+1e200i", "1.6666666666666668e-201-1.6666666666666668e-201i"},
      {"0", "1e-200+1e-200i", "0.0"},
      {"1e300+1e300i", "1e308", "1e-8+1e-8i"},
      {"1e-300-1e-300i", "5e-310", "2.0000000000000062e+9-2.0000000000000062e+9i"},
      /* results beyond the double range still overflow or underflow */
      {"1e300+1e300i", "1e-10", "+inf.0+inf.0i"},
      {"1e-300+1e-300i", "1e300+1e300i", "0.0"},
      /* infinite parts keep the plain formula */
      {"+inf.0+1i", "1+1i", "+inf.0-inf.0i"},
  };
  for (const auto &c : cases) EXPECT_EQ(call(g_divide, {c.x, c.y}), c.expected) << c.x << " / " << c.y;
  /* NaNs made by the machine's arithmetic (inf x 0) carry the sign it gives them */
  volatile double inf = INFINITY;
  // inf is volatile so that the subtraction is done when the test runs and not folded by the
  // compiler. The sign of a NaN made by arithmetic depends on the processor, so the expected text
  // takes it from a NaN made the same way.
  std::string nan_text = signbit(inf - inf) ? "-nan.0" : "+nan.0";
  // Here c^2 + d^2 is infinite and its reciprocal 0. Both numerators are infinite, inf and -inf,
  // so each part is inf x 0, a NaN.
  EXPECT_EQ(call(g_divide, {"1+1i", "1+inf.0i"}), nan_text + nan_text + "i");
  // With one argument g_divide inverts, so these rows check that the inverse of a complex number
  // is guarded against extreme parts as well. The last result, 5e-309, is below the normal double
  // range and must not be flushed to zero.
  EXPECT_EQ(call(g_divide, {"1e200+1e200i"}), "5e-201-5e-201i");
  EXPECT_EQ(call(g_divide, {"1e-200-1e-200i"}), "5e+199+5e+199i");
  EXPECT_EQ(call(g_divide, {"1e308+1e308i"}), "5e-309-5e-309i");

  /* Ordinary operands keep the plain formula to the last bit, and operands
   * scaled by 2^k (k large) give the quotient of the unscaled ones. */
  std::mt19937_64 rng(99);
  // Parts of at most 1000 in size keep c^2 + d^2 at or below 2000000, well inside the range where
  // the plain formula has to be used.
  std::uniform_real_distribution<double> part(-1000.0, 1000.0);
  for (int i = 0; i < 20000; i++) {
    double r1 = part(rng), i1 = part(rng), r2 = part(rng), i2 = part(rng);
    // The reference has to use the same steps as the kernel: one reciprocal, then two
    // multiplications. Dividing each numerator by the sum of squares is equal in algebra but
    // rounds differently, and the checks below ask for equality to the last bit.
    double r = 1.0 / (r2 * r2 + i2 * i2);
    double want_re = (r1 * r2 + i1 * i2) * r, want_im = (r2 * i1 - r1 * i2) * r;
    zv_pointer q = divide_p_pp(sc, zv_make_complex(sc, r1, i1), zv_make_complex(sc, r2, i2));
    ASSERT_EQ(type(q), T_COMPLEX);
    ASSERT_EQ(real_part(q), want_re);
    ASSERT_EQ(imag_part(q), want_im);
    // Odd rounds scale by 2^900 and even rounds by 2^-900. The operands themselves stay
    // representable, but their squares, around 2^1800 or 2^-1800, do not, so each round takes the
    // path for extreme parts from one side.
    int k = (i & 1) ? 900 : -900;
    q = divide_p_pp(sc, zv_make_complex(sc, ldexp(r1, k), ldexp(i1, k)),
                    zv_make_complex(sc, ldexp(r2, k), ldexp(i2, k)));
    ASSERT_EQ(type(q), T_COMPLEX);
    // The tolerance is relative to the larger of the two parts. When a part is small because its
    // two products nearly cancel, its own relative error can be much larger, and a tolerance based
    // on it alone would fail for good results.
    double scale = fmax(fabs(want_re), fabs(want_im));
    ASSERT_NEAR(real_part(q), want_re, scale * 1e-13) << r1 << " " << i1 << " " << r2 << " " << i2;
    ASSERT_NEAR(imag_part(q), want_im, scale * 1e-13) << r1 << " " << i1 << " " << r2 << " " << i2;
  }
}

TEST_F(Arith, NegationAndInversion) {
  // Negating the most negative integer would need 2^63, so it raises, but inverting it gives a
  // real, because the ratio would need 2^63 as its denominator. Inverting a negative ratio moves
  // the sign: -9223372036854775807/3 becomes -3/9223372036854775807, keeping the denominator
  // positive.
  const BinaryCase cases[] = {
      /* x, (- x), (/ x) */
      {"5", "-5", "1/5"},
      {"-1", "1", "-1"},
      {"1/2", "-1/2", "2"},
      {"-2/3", "2/3", "-3/2"},
      {"-9223372036854775807/3", "9223372036854775807/3", "-3/9223372036854775807"},
      {"0.0", "-0.0", "division-by-zero: /: division by zero, (/ 0.0)"},
      {"-0.0", "0.0", "division-by-zero: /: division by zero, (/ -0.0)"},
      {"4.0", "-4.0", "0.25"},
      {"+inf.0", "-inf.0", "0.0"},
      {"1+2i", "-1.0-2.0i", "0.2-0.4i"},
      {"0", "0", "division-by-zero: /: division by zero, (/ 0)"},
      {"-9223372036854775808", "out-of-range: - argument, -9223372036854775808, is out of range (most-negative-fixnum can't be negated)",
       "-1.0842021724855044e-19"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(call(g_subtract, {c.x}), c.y) << "(- " << c.x << ")";
    EXPECT_EQ(call(g_divide, {c.x}), c.expected) << "(/ " << c.x << ")";
  }
  /* 0 - y is the negation of y, errors included. */
  EXPECT_EQ(call(g_subtract, {"0", "-9223372036854775808"}), call(g_subtract, {"-9223372036854775808"}));
  /* A ratio whose numerator is the most negative integer negates to a real. */
  zv_pointer r = make_ratio(sc, ZV_INT_MIN, 3);
  // 2^63 leaves remainder 2 when divided by 3, so the ratio is already in lowest terms and stays a
  // ratio. The check makes sure that negate_p_p really gets the case under test.
  ASSERT_EQ(type(r), T_RATIO);
  EXPECT_EQ(show_of(negate_p_p(sc, r)), "3074457345618258400.0");
}

// Folds go from left to right, one pair at a time. 1/2 + 1/3 is 5/6, adding 1/6 gives the integer
// 1, and only the last 0.5 makes the sum a real, 1.5.
TEST_F(Arith, ZeroOneAndManyArguments) {
  // No arguments give the neutral element of the operation, the integer 0 for a sum and 1 for a
  // product.
  EXPECT_EQ(call(g_add, {}), "0");
  EXPECT_EQ(call(g_multiply, {}), "1");
  EXPECT_EQ(call(g_add, {"1", "2", "3", "4"}), "10");
  EXPECT_EQ(call(g_add, {"1/2", "1/3", "1/6", "0.5"}), "1.5");
  EXPECT_EQ(call(g_subtract, {"10", "1", "2", "3"}), "4");
  EXPECT_EQ(call(g_multiply, {"2", "3", "1/6"}), "1");
  EXPECT_EQ(call(g_divide, {"60", "2", "3", "4"}), "5/2");
  // The first step already leaves 64 bits and gives a real, so adding -1 cannot bring back the
  // exact 9223372036854775807. Regrouping the arguments would change this result.
  EXPECT_EQ(call(g_add, {"9223372036854775807", "1", "-1"}), "9223372036854776000.0");
  /* A single number argument is returned itself. */
  zv_pointer five = make_integer(sc, 5), half = n("1/2");
  // Pointer equality: the argument's own cell must come back, not a copy of its value.
  EXPECT_EQ(g_add(sc, list_p_p(sc, five)), five);
  EXPECT_EQ(g_add(sc, list_p_p(sc, half)), half);
  EXPECT_EQ(g_multiply(sc, list_p_p(sc, five)), five);
}

/* The running value of a fold is a fresh cell held only in a C local while
 * the next step allocates; the collector keeps recent cells alive. */
TEST_F(Arith, FoldsSurviveCollections) {
  zv_pointer lst = sc->nil;
  zv_int expected = 0;
  for (int i = 0; i < 3000; i++) {
    // The 1500 odd rounds contribute 1/3 each, 500 in total, which is why the checks below add 500
    // to expected. Mixing the two kinds makes the running sum change between ratio and integer
    // along the way, so the fold keeps making new number cells.
    if (i % 2) {
      lst = cons(sc, make_ratio(sc, 1, 3), lst);
    } else {
      lst = cons(sc, make_integer(sc, 100000 + i), lst);
      expected += 100000 + i;
    }
  }
  // The list is far longer than the run of recent cells the collector spares, so the C local alone
  // would not keep it. It is stored in sc->code before the collector is turned on, and cleared
  // only after it is off again.
  sc->code = lst;
  sc->gc_off = false;
  /* each result is read before anything else is allocated */
  zv_pointer sum = g_add(sc, lst);
  ASSERT_EQ(type(sum), T_INTEGER);
  EXPECT_EQ(integer(sum), expected + 500);
  // The fold starts from 0 and takes away every element, so the result is the negated sum. The new
  // head cell is held by nothing but the call, while the rest of the list is still kept by
  // sc->code.
  zv_pointer diff = g_subtract(sc, cons(sc, int_zero, lst));
  ASSERT_EQ(type(diff), T_INTEGER);
  EXPECT_EQ(integer(diff), -(expected + 500));
  // The first product overflows to the real 9223372037000250000.0, and the fold then multiplies
  // that by 1/2, so the intermediate real has to survive the second step.
  zv_pointer big = g_multiply(sc, list_p_ppp(sc, make_integer(sc, 3037000500), make_integer(sc, 3037000500), n("1/2")));
  ASSERT_EQ(type(big), T_REAL);
  EXPECT_EQ(real(big), 4611686018500125000.0);
  sc->gc_off = true;
  sc->code = sc->nil;
}

/* ---- errors ---- */

TEST_F(Arith, WrongTypePositions) {
  // An error names the position of the bad argument only when the call has more than one. The
  // exception is (- 0 a): it is treated as the negation of a, so its message reads like that of (-
  // a). In longer calls the position counts from the start of the whole call, not from the current
  // pair of the fold.
  struct {
    zv_function f;
    std::initializer_list<const char *> args;
    const char *expected;
  } cases[] = {
      {g_add, {"a"}, "wrong-type-arg: + argument, a, is a symbol but should be a number"},
      {g_add, {"a", "1"}, "wrong-type-arg: + first argument, a, is a symbol but should be a number"},
      {g_add, {"1", "a"}, "wrong-type-arg: + second argument, a, is a symbol but should be a number"},
      {g_add, {"1", "2", "a"}, "wrong-type-arg: + third argument, a, is a symbol but should be a number"},
      {g_add, {"1", "2", "3", "a", "5"}, "wrong-type-arg: + fourth argument, a, is a symbol but should be a number"},
      {g_subtract, {"a"}, "wrong-type-arg: - argument, a, is a symbol but should be a number"},
      {g_subtract, {"0", "a"}, "wrong-type-arg: - argument, a, is a symbol but should be a number"},
      {g_subtract, {"1", "a"}, "wrong-type-arg: - second argument, a, is a symbol but should be a number"},
      {g_subtract, {"10", "1", "a"}, "wrong-type-arg: - third argument, a, is a symbol but should be a number"},
      {g_multiply, {"a"}, "wrong-type-arg: * argument, a, is a symbol but should be a number"},
      {g_multiply, {"a", "2"}, "wrong-type-arg: * first argument, a, is a symbol but should be a number"},
      {g_multiply, {"2", "a"}, "wrong-type-arg: * second argument, a, is a symbol but should be a number"},
      {g_multiply, {"2", "3", "a"}, "wrong-type-arg: * third argument, a, is a symbol but should be a number"},
      {g_divide, {"a"}, "wrong-type-arg: / argument, a, is a symbol but should be a number"},
      {g_divide, {"1", "2", "a"}, "wrong-type-arg: / third argument, a, is a symbol but should be a number"},
      {g_divide, {"a", "2"}, "wrong-type-arg: / first argument, a, is a symbol but should be a number"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(call(c.f, c.args), c.expected);
    // The argument number used for the message must be back at 0 after an error, or it would leak
    // into the next one. It is set to 0 by hand afterwards so that one failing row does not make
    // the following rows fail too.
    EXPECT_EQ(sc->error_argnum, 0) << c.expected;
    sc->error_argnum = 0;
  }
  /* The three-argument forms name the third argument. */
  zv_pointer a = make_symbol(sc, "a");
  // These kernels take their operands directly and not as a list, so they go through outcome and
  // not through call.
  EXPECT_EQ(outcome(sc, [&] { return add_p_ppp(sc, n("1"), n("2"), a); }),
            "wrong-type-arg: + third argument, a, is a symbol but should be a number");
  EXPECT_EQ(outcome(sc, [&] { return multiply_p_ppp(sc, n("1"), n("2"), a); }),
            "wrong-type-arg: * third argument, a, is a symbol but should be a number");
  EXPECT_EQ(sc->error_argnum, 0);
}

TEST_F(Arith, MethodsOfOpenLetsReceiveTheArgumentsInCallOrder) {
  zv_pointer e = arith_open_let_with_method(sc, sc->add_symbol, arith_method_returning_args);
  zv_pointer one = make_integer(sc, 1), two = make_integer(sc, 2);
  /* (+ 1 e): the kernel hands (1 e) to e's method. */
  EXPECT_EQ(show_of(add_p_pp(sc, one, e)), "(1 #<let>)");
  EXPECT_EQ(sc->error_argnum, 0);
  /* (+ 1 e) through add_2_ix: the same call order as the built-in. */
  EXPECT_EQ(show_of(g_add_2_ix(sc, list_p_pp(sc, one, e))), "(1 #<let>)");
  /* g_add_x1_1 with pos 2 gives (1 e). */
  EXPECT_EQ(show_of(g_add_x1_1(sc, e, 2)), "(1 #<let>)");
  /* (* 2 e) through mul_2_ix gives (2 e), as * does. */
  zv_pointer m = arith_open_let_with_method(sc, sc->multiply_symbol, arith_method_returning_args);
  EXPECT_EQ(show_of(g_mul_2_ix(sc, list_p_pp(sc, two, m))), "(2 #<let>)");
  EXPECT_EQ(show_of(multiply_p_pp(sc, two, m)), "(2 #<let>)");
  /* (+ obj 1 2): the method result of (obj 1) is then added to 2. */
  zv_pointer p = arith_open_let_with_method(sc, sc->add_symbol, [](zv_scheme *s, zv_pointer) { return make_integer(s, 40); });
  // The method ignores its arguments and returns 40. The answer 42 shows that the fold gave it
  // just the first pair and went on with its result; had it received the whole list, the answer
  // would be 40.
  EXPECT_EQ(show_of(g_add(sc, list_p_ppp(sc, p, one, two))), "42");
  /* A let without a / method: the kernel and inversion raise missing-method, as / does. */
  EXPECT_EQ(outcome(sc, [&] { return divide_p_pp(sc, one, e); }).substr(0, 14), "missing-method");
  // e has a method for + only, so / finds none although method lookup is on. The 14 characters
  // compared are exactly "missing-method", the error type; the message is left unchecked.
  EXPECT_EQ(outcome(sc, [&] { return invert_p_p(sc, e); }).substr(0, 14), "missing-method");
}

/* ---- variants against the generic built-ins ---- */

/* Values spanning the four kinds, zeros, signs, the integer limits, a tiny
 * ratio, NaN and infinities. */
const char *const sample_values[] = {
    "0",     "1",      "-7",     "2",     "3037000500", "9223372036854775807", "-9223372036854775808",
    "1/2",   "-7/3",   "1/4611686018427387903",         "0.0",  "-0.0", "0.5",   "-2.5",
    "1e300", "+nan.0", "+inf.0", "1+2i",  "-0.5-1.5i",
};

// Fixture for comparing a specialised function with the generic built-in on every ordered pair of
// sample values. There are 19 samples, so a double loop makes 361 pairs, with the zero divisors
// and integer overflows among them.
class ArithVariants : public Arith {
protected:
  std::vector<zv_pointer> values;
  void SetUp() override {
    Arith::SetUp();
    // The cells keep the order of sample_values, and AdditionVariantsMatchTheGenericSum picks two
    // of them by index, so new samples belong at the end of the table.
    for (const char *t : sample_values) values.push_back(n(t));
  }
  /* f(x, y) and g(x, y), both as outcomes. */
  template <typename F, typename G> void same(F f, G g, zv_pointer x, zv_pointer y, const char *what) {
    // Comparing the printed outcomes covers cases that comparing numbers would miss: two NaNs
    // count as equal, 0.0 and -0.0 as different, an integer and a real of the same value as
    // different, and two errors must agree in their whole message.
    EXPECT_EQ(outcome(sc, [&] { return f(x, y); }), outcome(sc, [&] { return g(x, y); }))
        << what << " on " << show_of(x) << ", " << show_of(y);
  }
};

// The letters in a variant's name give the operand kinds it is called with: i an integer, f a real
// and x anything. The conditions below follow them, so that a typed variant is never given an
// operand of another kind.
TEST_F(ArithVariants, AdditionVariantsMatchTheGenericSum) {
  for (zv_pointer x : values)
    for (zv_pointer y : values) {
      auto generic = [&](zv_pointer a, zv_pointer b) { return g_add(sc, list_p_pp(sc, a, b)); };
      // f is captured by value because it is a parameter of the outer lambda and no longer exists
      // when the returned lambda runs. The other captures refer to the test's own scope, which is
      // still alive then.
      auto via = [&](zv_function f) { return [&, f](zv_pointer a, zv_pointer b) { return f(sc, list_p_pp(sc, a, b)); }; };
      same(generic, via(g_add_2), x, y, "add_2");
      same(generic, [&](zv_pointer a, zv_pointer b) { return add_p_pp(sc, a, b); }, x, y, "add_p_pp");
      bool xi = is_t_integer(x), yi = is_t_integer(y), xf = is_t_real(x), yf = is_t_real(y);
      if (xf && yf) {
        same(generic, via(g_add_2_ff), x, y, "add_2_ff");
        same(generic, [&](zv_pointer a, zv_pointer b) { return add_p_dd(sc, real(a), real(b)); }, x, y, "add_p_dd");
        same(generic, [&](zv_pointer a, zv_pointer b) { return make_real(sc, add_d_dd(real(a), real(b))); }, x, y,
             "add_d_dd");
      }
      if (xi && yi) {
        same(generic, via(g_add_2_ii), x, y, "add_2_ii");
        zv_int r;
        // The raw integer kernel is compared only where the sum fits. On overflow it wraps, while
        // the generic sum becomes a real, so the two are meant to differ there; the wrapping is
        // checked at the end of the test.
        if (!add_overflow(integer(x), integer(y), &r)) {
          EXPECT_EQ(add_i_ii(integer(x), integer(y)), r);
        }
      }
      if (xi && yf) same(generic, via(g_add_2_if), x, y, "add_2_if");
      if (xf && yi) same(generic, via(g_add_2_fi), x, y, "add_2_fi");
      if (yi) {
        same(generic, via(g_add_2_xi), x, y, "add_2_xi");
        same(generic, [&](zv_pointer a, zv_pointer b) { return g_add_xi(sc, a, integer(b), 1); }, x, y, "g_add_xi");
        same(generic, [&](zv_pointer a, zv_pointer b) { return add_p_pi(sc, a, integer(b)); }, x, y, "add_p_pi");
      }
      if (xi) same(generic, via(g_add_2_ix), x, y, "add_2_ix");
      if (yf) {
        same(generic, via(g_add_2_xf), x, y, "add_2_xf");
        same(generic, [&](zv_pointer a, zv_pointer b) { return g_add_xf(sc, a, real(b), 1); }, x, y, "g_add_xf");
      }
      if (xf) same(generic, via(g_add_2_fx), x, y, "add_2_fx");
    }
  for (zv_pointer x : values) {
    // same() always passes two operands, so the one-operand comparisons ignore the second and are
    // given x twice. The reference puts the 1 on the right even for add_1x, which takes (1 a), so
    // that variant has to give the same sum from the other order.
    auto plus_one = [&](zv_pointer a, zv_pointer) { return g_add(sc, list_p_pp(sc, a, int_one)); };
    same(plus_one, [&](zv_pointer a, zv_pointer) { return g_add_x1(sc, list_p_pp(sc, a, int_one)); }, x, x, "add_x1");
    same(plus_one, [&](zv_pointer a, zv_pointer) { return g_add_1x(sc, list_p_pp(sc, int_one, a)); }, x, x, "add_1x");
    same(plus_one, [&](zv_pointer a, zv_pointer) { return g_add_x1_1(sc, a, 1); }, x, x, "g_add_x1_1");
    // values[6] is the most negative integer and values[8] is -7/3. With them g_add_3 must follow
    // the generic fold through an overflow: 9223372036854775807 + 1 turns real first, so adding
    // the most negative integer gives 0.0 and not the exact 0.
    for (zv_pointer y : values)
      for (zv_pointer z : {int_one, values[6], values[8]}) {
        std::string three = outcome(sc, [&] { return g_add(sc, list_p_ppp(sc, x, y, z)); });
        EXPECT_EQ(outcome(sc, [&] { return g_add_3(sc, list_p_ppp(sc, x, y, z)); }), three);
      }
  }
  EXPECT_EQ(add_i_iii(1, 2, 3), 6);
  EXPECT_EQ(add_d_ddd(0.5, 0.25, 1.0), 1.75);
  EXPECT_EQ(add_d_dddd(0.5, 0.25, 1.0, 2.0), 3.75);
  EXPECT_EQ(add_d_d(2.5), 2.5);
  /* Wrapping, never undefined behaviour, when an integer sum leaves 64 bits. */
  EXPECT_EQ(add_i_ii(ZV_INT_MAX, 1), ZV_INT_MIN);
  // The first step wraps to the most negative integer, and adding the largest one to that gives
  // -1.
  EXPECT_EQ(add_i_iii(ZV_INT_MAX, 1, ZV_INT_MAX), -1);
}

TEST_F(ArithVariants, SubtractionVariantsMatchTheGenericDifference) {
  for (zv_pointer x : values)
    for (zv_pointer y : values) {
      auto generic = [&](zv_pointer a, zv_pointer b) { return g_subtract(sc, list_p_pp(sc, a, b)); };
      auto via = [&](zv_function f) { return [&, f](zv_pointer a, zv_pointer b) { return f(sc, list_p_pp(sc, a, b)); }; };
      same(generic, via(g_subtract_2), x, y, "subtract_2");
      // Taking away an exact 0 as third argument leaves the difference as it is, so the
      // three-argument variant can be checked against the two-argument call, including the rows
      // where x is 0.
      same(generic, [&](zv_pointer a, zv_pointer b) { return g_subtract_3(sc, list_p_ppp(sc, a, b, int_zero)); }, x, y,
           "subtract_3");
      if (is_t_real(x)) same(generic, via(g_subtract_f2), x, y, "subtract_f2");
      /* The generic turns 0 - y into -y (an error for the most negative
       * integer, -0.0 for 0.0); these variants compute 0 - y itself. */
      if (x == int_zero) continue;
      if (is_t_real(y)) same(generic, via(g_subtract_2f), x, y, "subtract_2f");
      if (is_t_integer(y))
        same(generic, [&](zv_pointer a, zv_pointer b) { return g_sub_xi(sc, a, integer(b)); }, x, y, "g_sub_xi");
      if (is_t_integer(x) && is_t_integer(y)) {
        same(generic, [&](zv_pointer a, zv_pointer b) { return subtract_p_ii(sc, integer(a), integer(b)); }, x, y,
             "subtract_p_ii");
        zv_int r;
        // As with addition, the raw kernel is compared only where the difference fits in 64 bits.
        if (!subtract_overflow(integer(x), integer(y), &r)) { EXPECT_EQ(subtract_i_ii(integer(x), integer(y)), r); }
      }
      if (is_t_real(x) && is_t_real(y)) {
        same(generic, [&](zv_pointer a, zv_pointer b) { return subtract_p_dd(sc, real(a), real(b)); }, x, y,
             "subtract_p_dd");
        same(generic, [&](zv_pointer a, zv_pointer b) { return make_real(sc, subtract_d_dd(real(a), real(b))); }, x, y,
             "subtract_d_dd");
      }
    }
  for (zv_pointer x : values) {
    auto minus_one = [&](zv_pointer a, zv_pointer) { return g_subtract(sc, list_p_pp(sc, a, int_one)); };
    same(minus_one, [&](zv_pointer a, zv_pointer) { return g_subtract_x1(sc, list_p_pp(sc, a, int_one)); }, x, x,
         "subtract_x1");
    // minus_c1 takes the operand itself, without an argument list, but its result and errors must
    // read like those of (- a 1).
    same(minus_one, [&](zv_pointer a, zv_pointer) { return minus_c1(sc, a); }, x, x, "minus_c1");
    auto negated = [&](zv_pointer a, zv_pointer) { return g_subtract(sc, list_p_p(sc, a)); };
    same(negated, [&](zv_pointer a, zv_pointer) { return g_subtract_1(sc, list_p_p(sc, a)); }, x, x, "subtract_1");
    same(negated, [&](zv_pointer a, zv_pointer) { return negate_p_p(sc, a); }, x, x, "negate_p_p");
  }
  EXPECT_EQ(subtract_i_i(5), -5);
  EXPECT_EQ(subtract_i_i(ZV_INT_MIN), ZV_INT_MIN); /* wraps */
  EXPECT_EQ(subtract_i_iii(10, 3, 2), 5);
  EXPECT_EQ(subtract_i_ii(ZV_INT_MIN, 1), ZV_INT_MAX);
  EXPECT_EQ(subtract_d_d(2.0), -2.0);
  // The order of the operations shows in these values: (10 - 3) - 2 is 5, while 10 - (3 - 2) would
  // be 9.
  EXPECT_EQ(subtract_d_ddd(10.0, 3.0, 2.0), 5.0);
  EXPECT_EQ(subtract_d_dddd(10.0, 3.0, 2.0, 1.0), 4.0);
}

TEST_F(ArithVariants, MultiplicationVariantsMatchTheGenericProduct) {
  for (zv_pointer x : values)
    for (zv_pointer y : values) {
      auto generic = [&](zv_pointer a, zv_pointer b) { return g_multiply(sc, list_p_pp(sc, a, b)); };
      auto via = [&](zv_function f) { return [&, f](zv_pointer a, zv_pointer b) { return f(sc, list_p_pp(sc, a, b)); }; };
      same(generic, via(g_multiply_2), x, y, "multiply_2");
      // An exact 1 as third factor changes neither the value nor the kind of the product, so the
      // three-argument kernel can be compared with the two-argument call.
      same(generic, [&](zv_pointer a, zv_pointer b) { return multiply_p_ppp(sc, a, b, int_one); }, x, y,
           "multiply_p_ppp");
      bool xi = is_t_integer(x), yi = is_t_integer(y), xf = is_t_real(x), yf = is_t_real(y);
      if (xf && yf) {
        same(generic, via(g_mul_2_ff), x, y, "mul_2_ff");
        same(generic, [&](zv_pointer a, zv_pointer b) { return mul_p_dd(sc, real(a), real(b)); }, x, y, "mul_p_dd");
      }
      if (xi && yi) {
        same(generic, via(g_mul_2_ii), x, y, "mul_2_ii");
        zv_int r;
        // Unlike the integer sum, which wraps, the raw integer product returns ZV_INT_MAX when it
        // overflows, also when the true product is negative. That makes it defined for all integer
        // pairs, so no pair is skipped. r is read only when the product fits.
        EXPECT_EQ(multiply_i_ii(integer(x), integer(y)),
                  multiply_overflow(integer(x), integer(y), &r) ? ZV_INT_MAX : r);
      }
      if (xi && yf) same(generic, via(g_mul_2_if), x, y, "mul_2_if");
      if (xf && yi) same(generic, via(g_mul_2_fi), x, y, "mul_2_fi");
      if (yi) {
        same(generic, via(g_mul_2_xi), x, y, "mul_2_xi");
        same(generic, [&](zv_pointer a, zv_pointer b) { return multiply_p_pi(sc, a, integer(b)); }, x, y,
             "multiply_p_pi");
      }
      if (xi) same(generic, via(g_mul_2_ix), x, y, "mul_2_ix");
      /* g_mul_xf scales a ratio's numerator before dividing: compare away from ratios. */
      if (yf && !is_t_ratio(x)) same(generic, via(g_mul_2_xf), x, y, "mul_2_xf");
      if (xf && !is_t_ratio(y)) same(generic, via(g_mul_2_fx), x, y, "mul_2_fx");
    }
  // The numerator is scaled first: 1 * 3.0 is 3.0, and dividing by the denominator 3 gives 1.0.
  EXPECT_EQ(show_of(g_mul_xf(sc, n("1/3"), 3.0, 1)), "1.0");
  EXPECT_EQ(multiply_i_ii(4611686018427387904LL, 4), ZV_INT_MAX);
  EXPECT_EQ(multiply_i_ii(-4611686018427387904LL, 4), ZV_INT_MAX);
  EXPECT_EQ(multiply_i_iii(2, 3, 4), 24);
  // Once a step has overflowed, the result stays ZV_INT_MAX and later factors are not applied. The
  // factor 0 here does not make it 0, and the -1 in the next check does not change its sign.
  EXPECT_EQ(multiply_i_iii(ZV_INT_MAX, 2, 0), ZV_INT_MAX);
  EXPECT_EQ(multiply_i_iii(4, ZV_INT_MAX, -1), ZV_INT_MAX);
  EXPECT_EQ(multiply_d_d(1.5), 1.5);
  EXPECT_EQ(multiply_d_ddd(1.5, 2.0, 3.0), 9.0);
  EXPECT_EQ(multiply_d_dddd(1.5, 2.0, 3.0, -1.0), -9.0);
}

// The samples include 0, 0.0 and -0.0 as divisors, so the messages of the division errors are
// compared as well as the quotients.
TEST_F(ArithVariants, DivisionVariantsMatchTheGenericQuotient) {
  for (zv_pointer x : values)
    for (zv_pointer y : values) {
      auto generic = [&](zv_pointer a, zv_pointer b) { return g_divide(sc, list_p_pp(sc, a, b)); };
      same(generic, [&](zv_pointer a, zv_pointer b) { return g_divide_2(sc, list_p_pp(sc, a, b)); }, x, y, "divide_2");
      if (is_t_integer(x) && is_t_integer(y))
        same(generic, [&](zv_pointer a, zv_pointer b) { return divide_p_ii(sc, integer(a), integer(b)); }, x, y,
             "divide_p_ii");
    }
  for (zv_pointer x : values) {
    auto inverse = [&](zv_pointer a, zv_pointer) { return g_divide(sc, list_p_p(sc, a)); };
    same(inverse, [&](zv_pointer a, zv_pointer) { return g_invert_1(sc, list_p_p(sc, a)); }, x, x, "invert_1");
    if (is_t_integer(x) && x != int_zero) /* its error shows (/ 1 0) */
      same(inverse, [&](zv_pointer a, zv_pointer) { return divide_p_i(sc, integer(a)); }, x, x, "divide_p_i");
    // The dividend must be the real 1.0. With an exact 1, integers and ratios would give exact
    // inverses, for example 1/2 for 2 where 1.0 gives 0.5.
    zv_pointer one_point_0 = n("1.0");
    auto one_over = [&](zv_pointer a, zv_pointer) { return g_divide(sc, list_p_pp(sc, one_point_0, a)); };
    same(one_over, [&](zv_pointer a, zv_pointer) { return g_invert_x(sc, list_p_pp(sc, one_point_0, a)); }, x, x,
         "invert_x");
    auto half = [&](zv_pointer a, zv_pointer) { return g_divide(sc, list_p_pp(sc, a, int_two)); };
    same(half, [&](zv_pointer a, zv_pointer) { return g_divide_by_2(sc, list_p_pp(sc, a, int_two)); }, x, x,
         "divide_by_2");
  }
  /* Large denominators halve exactly when the numerator is even. */
  EXPECT_EQ(show_of(g_divide_by_2(sc, list_p_pp(sc, n("2/4611686018427387905"), int_two))), "1/4611686018427387905");
  // With an odd numerator the denominator has to double, and twice 4611686018427387905 is 2^63 +
  // 2, too large for 64 bits, so the result is a real. In the check before, the 2 in the numerator
  // is halved instead and the ratio stays exact.
  EXPECT_EQ(show_of(g_divide_by_2(sc, list_p_pp(sc, n("1/4611686018427387905"), int_two))), "1.0842021724855044e-19");
  EXPECT_EQ(show_of(g_divide_by_2(sc, list_p_pp(sc, n("7"), int_two))), "7/2");
  EXPECT_EQ(divide_d_7dd(sc, 1.0, 4.0), 0.25);
  EXPECT_EQ(divide_d_7d(sc, 4.0), 0.25);
  // The double kernels return a plain double, so the call is wrapped in make_real to fit outcome.
  // When they raise, make_real is never reached. Their message shows (/ 0.0) without the dividend
  // and without the sign of a negative zero, so it is checked here on its own and not against
  // g_divide.
  EXPECT_EQ(outcome(sc, [&] { return make_real(sc, divide_d_7d(sc, 0.0)); }),
            "division-by-zero: /: division by zero, (/ 0.0)");
  EXPECT_EQ(outcome(sc, [&] { return make_real(sc, divide_d_7dd(sc, 3.0, -0.0)); }),
            "division-by-zero: /: division by zero, (/ 0.0)");
  EXPECT_EQ(outcome(sc, [&] { return divide_p_ii(sc, 7, 0); }), "division-by-zero: /: division by zero, (/ 7 0)");
  EXPECT_EQ(outcome(sc, [&] { return divide_p_i(sc, 0); }), "division-by-zero: /: division by zero, (/ 1 0)");
}

/* ---- choosers and argument shapes ---- */

class ArithChoosers : public Arith {
protected:
  // x stands for a variable whose type is unknown when the code is optimized. f takes the place of
  // the generic function; the choosers are expected to return it unchanged when no variant suits
  // the call, and as it is only compared, a symbol will do.
  zv_pointer x, f;
  void SetUp() override {
    Arith::SetUp();
    x = make_symbol(sc, "x");
    f = make_symbol(sc, "the-generic-function");
  }
  /* The call (op a1 a2 ...) as code. */
  zv_pointer call_form(const char *op, std::initializer_list<zv_pointer> args) {
    zv_pointer p = sc->nil;
    // The list is built from its end, so the last argument is consed first and the arguments come
    // out in the order written.
    for (auto it = std::rbegin(args); it != std::rend(args); ++it) p = cons(sc, *it, p);
    return cons(sc, make_symbol(sc, op), p);
  }
  zv_pointer quoted(zv_pointer v) { return list_p_pp(sc, sc->quote_symbol, v); }
};

TEST_F(ArithChoosers, ArgumentTypes) {
  // A null result means that the type is not known. A variable gives that, a constant gives the
  // symbol of its kind, and a quoted constant is judged by what is quoted. A quote form with
  // nothing in it must give null as well.
  EXPECT_EQ(argument_type(sc, x), nullptr);
  EXPECT_EQ(argument_type(sc, n("5")), sc->is_integer_symbol);
  EXPECT_EQ(argument_type(sc, n("1/2")), sc->is_rational_symbol);
  EXPECT_EQ(argument_type(sc, n("2.5")), sc->is_float_symbol);
  EXPECT_EQ(argument_type(sc, n("1+2i")), sc->is_complex_symbol);
  EXPECT_EQ(argument_type(sc, quoted(n("7"))), sc->is_integer_symbol);
  EXPECT_EQ(argument_type(sc, quoted(x)), sc->is_symbol_symbol);
  EXPECT_EQ(argument_type(sc, list_p_p(sc, sc->quote_symbol)), nullptr);
  /* A call that is not an unchecked safe C call tells nothing. */
  zv_pointer sub = call_form("abs", {x});
  EXPECT_EQ(argument_type(sc, sub), nullptr);
  // Marking the call as optimized, with the checked form of the safe call, must not change the
  // answer. Only the unchecked HOP form, as used in the random draw test below, would promise
  // which function runs.
  set_flag(sub, T_OPTIMIZED);
  set_optimize_op(sub, OP_SAFE_C_S);
  EXPECT_EQ(argument_type(sc, sub), nullptr);
}

TEST_F(ArithChoosers, AddChooser) {
  zv_pointer one = n("1"), two = n("2"), three = n("3"), f25 = n("2.5"), f35 = n("3.5");
  // The rows below rely on the constant 1 being the shared cell int_one, as it is in code that has
  // been read.
  ASSERT_EQ(one, int_one);
  struct {
    std::initializer_list<zv_pointer> args;
    zv_pointer expected;
  } cases[] = {
      {{x, one}, sc->add_x1},          {{one, x}, sc->add_1x},       {{one, one}, sc->add_x1},
      {{two, f35}, sc->add_2_if},      {{f35, two}, sc->add_2_fi},   {{two, three}, sc->add_2_ii},
      {{n("2.0"), n("3.0")}, sc->add_2_ff}, {{x, f25}, sc->add_2_xf},  {{f25, x}, sc->add_2_fx},
      {{n("1/2"), n("2.0")}, sc->add_2_xf}, {{n("1/2"), n("1/3")}, sc->add_2}, {{x, quoted(n("7"))}, sc->add_2_xi},
      {{list_p_p(sc, sc->quote_symbol), two}, sc->add_2_xi}, {{two, x}, sc->add_2_ix}, {{x, x}, sc->add_2},
  };
  // The rows also fix which rule comes first. The constant 1 wins over the kinds, so (+ 1 1) takes
  // add_x1 and not add_2_ii. Ratios have no variant of their own and count as x: 1/2 with 2.0
  // takes add_2_xf, and two ratios take the plain add_2.
  for (const auto &c : cases) {
    zv_pointer form = call_form("+", c.args);
    EXPECT_EQ(add_chooser(sc, f, 2, form, true), c.expected) << show_of(form);
    // Asking again about the same form must give the same answer, so nothing the chooser leaves in
    // the form may affect its next decision.
    EXPECT_EQ(add_chooser(sc, f, 2, form, true), c.expected) << "asked twice: " << show_of(form);
  }
  zv_pointer form = call_form("+", {one, x});
  // With false as the last argument the operands are not examined and the call gets the plain
  // two-argument variant, even for (+ 1 x). The three-argument variant does not depend on that
  // flag. For one or four arguments the generic function comes back.
  EXPECT_EQ(add_chooser(sc, f, 2, form, false), sc->add_2);
  EXPECT_EQ(add_chooser(sc, f, 3, call_form("+", {x, x, x}), false), sc->add_3);
  EXPECT_EQ(add_chooser(sc, f, 4, call_form("+", {x, x, x, x}), true), f);
  EXPECT_EQ(add_chooser(sc, f, 1, call_form("+", {x}), true), f);
}

TEST_F(ArithChoosers, AddChooserFoldsAConstantBoundRandomDraw) {
  /* (+ 3 (random 10)) where (random 10) already calls random_i unchecked. */
  zv_pointer draw = call_form("random", {n("10")});
  set_flag(draw, T_OPTIMIZED);
  set_optimize_op(draw, HOP_SAFE_C_NC);
  // The call's o2 field holds the C function it will run. The draw can be folded into the sum only
  // if this is g_random_i, because g_add_i_random then does that function's work itself.
  draw->object.cons.o2.opt2 = reinterpret_cast<zv_pointer>(&g_random_i);
  zv_pointer form = call_form("+", {n("3"), draw});
  // The flag is set beforehand to show that folding clears it: the chooser stores the bound 10 in
  // the o3 field of this same cell, which from then on no longer holds a line number.
  set_flag(cdr(form), T_LINE_NUMBER);
  // Folding rewrites the form itself, to HOP_SAFE_C_NC, so it depends on whether that operation
  // may be stored. Both outcomes are checked, and afterwards the cell holds the bound 10 either
  // way, so the draws below do not depend on the branch taken.
  if (may_store_op(HOP_SAFE_C_NC)) {
    EXPECT_EQ(add_chooser(sc, f, 2, form, true), sc->add_i_random);
    EXPECT_EQ(add_chooser(sc, f, 2, form, true), sc->add_i_random);
    EXPECT_EQ(optimize_op(form), HOP_SAFE_C_NC);
    EXPECT_TRUE(has_flag(form, T_OPTIMIZED));
    EXPECT_FALSE(has_flag(cdr(form), T_LINE_NUMBER));
    EXPECT_EQ(cdr(form)->object.cons.o3.n, 10);
  } else {
    /* without the step the call is left alone and a plain variant is chosen */
    EXPECT_NE(add_chooser(sc, f, 2, form, true), sc->add_i_random);
    EXPECT_FALSE(has_flag(form, T_OPTIMIZED));
    EXPECT_TRUE(has_flag(cdr(form), T_LINE_NUMBER));
    cdr(form)->object.cons.o3.n = 10; /* what the chooser would have stored */
  }
  /* It draws from the default state exactly as (random 10) would. */
  for (int i = 0; i < 50; i++) {
    // The seed and carry are copied before the draw, because g_add_i_random advances the default
    // state. Drawing from the copy then gives the number it must have used. A draw u from 0 up to
    // but not including 1 gives 3 + int(10 * u), which lies between 3 and 12.
    zv_pointer saved = make_random_state(sc, random_seed(sc->default_rng), random_carry(sc->default_rng));
    zv_pointer sum = g_add_i_random(sc, cdr(form));
    zv_int expected = 3 + zv_int(10 * next_random(saved));
    ASSERT_EQ(type(sum), T_INTEGER);
    EXPECT_EQ(integer(sum), expected);
    EXPECT_GE(integer(sum), 3);
    EXPECT_LE(integer(sum), 12);
  }
  /* An integer sum that overflows gives the real. */
  zv_pointer big = call_form("+", {n("9223372036854775807"), draw});
  add_chooser(sc, f, 2, big, true);
  // The bound is stored by hand so that the call works whether or not the chooser folded it. The
  // sum overflows only if the draw is at least 1, as adding 0 would leave the integer
  // 9223372036854775807; hence the chosen random state.
  cdr(big)->object.cons.o3.n = 10;
  zv_set_default_random_state(sc, 0, 4294967295ULL); /* the first draw is large */
  zv_pointer r = g_add_i_random(sc, cdr(big));
  EXPECT_EQ(type(r), T_REAL);
}

// Each chooser has its own rules for what it does without examining the operands, so the calls
// with false matter as much as the others: subtraction and multiplication still give their
// two-argument variants, while division gives back the generic function.
TEST_F(ArithChoosers, SubtractMultiplyDivideChoosers) {
  zv_pointer one = int_one, f15 = n("1.5"), two = n("2");
  EXPECT_EQ(subtract_chooser(sc, f, 1, call_form("-", {x}), true), sc->subtract_1);
  EXPECT_EQ(subtract_chooser(sc, f, 3, call_form("-", {x, x, x}), false), sc->subtract_3);
  EXPECT_EQ(subtract_chooser(sc, f, 4, call_form("-", {x, x, x, x}), true), f);
  EXPECT_EQ(subtract_chooser(sc, f, 2, call_form("-", {x, one}), false), sc->subtract_2);
  EXPECT_EQ(subtract_chooser(sc, f, 2, call_form("-", {x, one}), true), sc->subtract_x1);
  // The constant 1 on the right comes before the real on the left, so (- 1.5 1) takes subtract_x1
  // and not subtract_f2. When both are reals, the left one decides.
  EXPECT_EQ(subtract_chooser(sc, f, 2, call_form("-", {f15, one}), true), sc->subtract_x1);
  EXPECT_EQ(subtract_chooser(sc, f, 2, call_form("-", {x, f15}), true), sc->subtract_2f);
  EXPECT_EQ(subtract_chooser(sc, f, 2, call_form("-", {f15, x}), true), sc->subtract_f2);
  EXPECT_EQ(subtract_chooser(sc, f, 2, call_form("-", {f15, n("2.5")}), true), sc->subtract_f2);
  EXPECT_EQ(subtract_chooser(sc, f, 2, call_form("-", {x, two}), true), sc->subtract_2);

  // A product of three has no variant of its own, unlike a sum or difference of three, so the
  // generic function comes back.
  EXPECT_EQ(multiply_chooser(sc, f, 3, call_form("*", {x, x, x}), true), f);
  EXPECT_EQ(multiply_chooser(sc, f, 2, call_form("*", {two, f15}), false), sc->multiply_2);
  EXPECT_EQ(multiply_chooser(sc, f, 2, call_form("*", {two, f15}), true), sc->mul_2_if);
  EXPECT_EQ(multiply_chooser(sc, f, 2, call_form("*", {x, two}), true), sc->mul_2_xi);
  EXPECT_EQ(multiply_chooser(sc, f, 2, call_form("*", {f15, x}), true), sc->mul_2_fx);
  EXPECT_EQ(multiply_chooser(sc, f, 2, call_form("*", {x, x}), true), sc->multiply_2);

  EXPECT_EQ(divide_chooser(sc, f, 1, call_form("/", {x}), false), sc->invert_1);
  // Only the real 1.0 selects the inversion variant. An exact 1 must not, because its quotient
  // with an integer or ratio is exact. In the same way, only the exact 2 as divisor selects
  // divide_by_2, not 2.0.
  EXPECT_EQ(divide_chooser(sc, f, 2, call_form("/", {n("1.0"), x}), true), sc->invert_x);
  EXPECT_EQ(divide_chooser(sc, f, 2, call_form("/", {one, x}), true), sc->divide_2);
  EXPECT_EQ(divide_chooser(sc, f, 2, call_form("/", {x, two}), true), sc->divide_by_2);
  EXPECT_EQ(divide_chooser(sc, f, 2, call_form("/", {x, n("2.0")}), true), sc->divide_2);
  EXPECT_EQ(divide_chooser(sc, f, 2, call_form("/", {x, two}), false), f);
  EXPECT_EQ(divide_chooser(sc, f, 3, call_form("/", {x, two, two}), true), f);
}

// These variants know one operand from their shape and may look only at the other, yet the message
// has to give its position in the call as written: add_x1 reports the first argument and add_1x
// the second.
TEST_F(Arith, ConstantShapeVariantsNameTheirPositions) {
  zv_pointer a = make_symbol(sc, "a");
  EXPECT_EQ(outcome(sc, [&] { return g_add_x1(sc, list_p_pp(sc, a, int_one)); }),
            "wrong-type-arg: + first argument, a, is a symbol but should be a number");
  EXPECT_EQ(outcome(sc, [&] { return g_add_1x(sc, list_p_pp(sc, int_one, a)); }),
            "wrong-type-arg: + second argument, a, is a symbol but should be a number");
  EXPECT_EQ(outcome(sc, [&] { return g_subtract_x1(sc, list_p_pp(sc, a, int_one)); }),
            "wrong-type-arg: - first argument, a, is a symbol but should be a number");
  EXPECT_EQ(outcome(sc, [&] { return g_subtract_2f(sc, list_p_pp(sc, a, n("1.5"))); }),
            "wrong-type-arg: - first argument, a, is a symbol but should be a number");
  EXPECT_EQ(outcome(sc, [&] { return g_subtract_f2(sc, list_p_pp(sc, n("1.5"), a)); }),
            "wrong-type-arg: - second argument, a, is a symbol but should be a number");
  EXPECT_EQ(outcome(sc, [&] { return g_mul_2_ix(sc, list_p_pp(sc, int_two, a)); }),
            "wrong-type-arg: * second argument, a, is a symbol but should be a number");
  EXPECT_EQ(outcome(sc, [&] { return g_divide_by_2(sc, list_p_pp(sc, a, int_two)); }),
            "wrong-type-arg: / first argument, a, is a symbol but should be a number");
  // The call is shown with both operands, (/ 1.0 0.0), as the generic division does, although the
  // variant computes an inverse.
  EXPECT_EQ(outcome(sc, [&] { return g_invert_x(sc, list_p_pp(sc, n("1.0"), n("0.0"))); }),
            "division-by-zero: /: division by zero, (/ 1.0 0.0)");
}

} // namespace
