/* The mathematical built-ins on integers, ratios, reals and complex numbers,
 * their branch cuts and exact cases, and each typed variant against its
 * built-in on the same inputs. */
#include <math.h>
#include <string.h>

#include <initializer_list>
#include <string>

#include "core/c_function_record.h"
#include "core/heap.h"
#include "core/lets.h"
#include "core/symbols.h"
#include "data/lists.h"
#include "data/numbers.h"
#include "data/strings.h"
#include "fixture.h"
#include "values_helpers.h"

// The tests compare printed text instead of cells. A call that returns yields its printed result,
// and a call that raises an error yields "type: message", so one expected string covers both
// outcomes and also pins exactness: "3" and "3.0" are different answers.
std::string show(zv_scheme *sc, zv_pointer p, bool quote_strings = true);
std::string error_message(zv_scheme *sc);
std::string call_text(zv_scheme *sc, zv_function f, std::initializer_list<const char *> texts);
std::string call_p_p(zv_scheme *sc, zv_p_p_t f, const char *text);

// Adds only a shorthand that binds the fixture's interpreter to call_text, so a test names just
// the built-in and the texts of its arguments.
class Math : public NumberScheme {
protected:
  std::string call(zv_function f, std::initializer_list<const char *> texts) { return call_text(sc, f, texts); }
};

// One row of a test table. The argument list is only a view of an array that lives until the end
// of the run_cases call expression, so rows are written inline in that call and must not be stored
// for later use.
struct math_case {
  zv_function f;
  std::initializer_list<const char *> args;
  const char *expected;
};

// Uses EXPECT, not ASSERT, so a failing row does not hide the ones after it. The label printed on
// failure is just the first argument; rows that share it are told apart by their expected text.
static void run_cases(zv_scheme *sc, std::initializer_list<math_case> cases) {
  for (auto &c : cases) EXPECT_EQ(call_text(sc, c.f, c.args), c.expected) << *c.args.begin();
}

/* Inputs every one-argument variant is compared on. */
static const char *const sample_inputs[] = {"0", "1", "-1", "2", "-7", "9223372036854775807", "3/4", "-5/2",
                                            "0.0", "-0.0", "0.5", "-2.5", "1e300", "+inf.0", "-inf.0", "+nan.0",
                                            "1+2i", "0-1i", "-3.5+0.5i"};

/* ---- abs, magnitude, angle, complex, bignum ---- */

TEST_F(Math, AbsMagnitudeAngle) {
  // The smallest 64-bit integer, -9223372036854775808, has no positive counterpart: abs raises
  // out-of-range for it, while magnitude saturates to 9223372036854775807. Angle keeps exactness
  // only for a positive exact number, where the answer is the integer 0; a negative real of
  // whatever type gives pi as a real, and -0.0 counts as not negative and gives 0.0.
  run_cases(sc, {
      {g_abs, {"-5"}, "5"},
      {g_abs, {"-9223372036854775808"}, "out-of-range: abs argument, (-9223372036854775808), is out of range (result is too large)"},
      {g_abs, {"-0.0"}, "0.0"},
      {g_abs, {"-nan.0"}, "+nan.0"},
      {g_abs, {"-inf.0"}, "+inf.0"},
      {g_abs, {"-3/4"}, "3/4"},
      {g_abs, {"1+2i"}, "wrong-type-arg: abs argument, 1.0+2.0i, is a complex number but should be a real"},
      {g_abs, {"a"}, "wrong-type-arg: abs argument, a, is a symbol but should be a real"},
      {g_magnitude, {"-9223372036854775808"}, "9223372036854775807"},
      {g_magnitude, {"3+4i"}, "5.0"},
      {g_magnitude, {"0-2i"}, "2.0"},
      {g_magnitude, {"3+3i"}, "4.242640687119285"},
      {g_magnitude, {"1e200+1e200i"}, "1.4142135623730949e+200"},
      {g_magnitude, {"1e200+2e200i"}, "2.2360679774997897e+200"}, /* the squares overflow: hypot */
      {g_magnitude, {"3e300+4e300i"}, "5e+300"},
      {g_magnitude, {"3e-300-4e-300i"}, "5e-300"},                 /* the squares underflow */
      {g_magnitude, {"1.7976931348623157e308+1e300i"}, "1.7976931348623157e+308"},
      {g_magnitude, {"+inf.0+1i"}, "+inf.0"},
      {g_magnitude, {"+nan.0+1i"}, "+nan.0"},
      {g_magnitude, {"-7/2"}, "7/2"},
      {g_magnitude, {"a"}, "wrong-type-arg: magnitude argument, a, is a symbol but should be a number"},
      {g_angle, {"-1"}, "3.141592653589793"},
      {g_angle, {"1"}, "0"},
      {g_angle, {"-1/2"}, "3.141592653589793"},
      {g_angle, {"-0.0"}, "0.0"},
      {g_angle, {"+inf.0"}, "0.0"},
      {g_angle, {"-inf.0"}, "3.141592653589793"},
      {g_angle, {"+nan.0"}, "+nan.0"},
      {g_angle, {"0+1i"}, "1.5707963267948966"},
      {g_angle, {"a"}, "wrong-type-arg: angle argument, a, is a symbol but should be a number"},
  });
  // These compare pointers, not values: an argument that is already non-negative must come back as
  // the same cell, with no new one made.
  zv_pointer five = zv_make_integer(sc, 5), q = make_ratio(sc, 3, 4), r = zv_make_real(sc, 2.5);
  EXPECT_EQ(abs_p_p(sc, five), five);
  EXPECT_EQ(abs_p_p(sc, q), q);
  EXPECT_EQ(abs_p_p(sc, r), r);
  // Inside a ratio the smallest integer saturates instead of raising an error: only the numerator
  // is changed, to 9223372036854775807, and the denominator 3 stays.
  EXPECT_EQ(show(sc, abs_p_p(sc, make_ratio(sc, ZV_INT_MIN, 3))), "9223372036854775807/3");
  // Also a pointer comparison: the answer for a NaN is the shared real_NaN cell.
  EXPECT_EQ(g_angle(sc, cons(sc, real_NaN, sc->nil)), real_NaN);
}

// Runs every sample through the generic built-in and through the variants that accept its type.
// The smallest integer is not among the samples because there the two differ on purpose: g_abs
// raises an error and abs_i_i saturates, which is checked separately after the loop.
TEST_F(Math, AbsVariantsMatchTheBuiltin) {
  for (const char *t : sample_inputs) {
    zv_pointer v = num(sc, t);
    std::string generic = call(g_abs, {t});
    EXPECT_EQ(call_p_p(sc, abs_p_p, t), generic) << t;
    EXPECT_EQ(call_p_p(sc, magnitude_p_p, t), call(g_magnitude, {t})) << t;
    // The i_i and d_d variants take raw C numbers, so the cell's type must be checked before its
    // integer or real is read; a ratio or complex sample skips both branches.
    if (is_integer(v)) {
      EXPECT_EQ(std::to_string(abs_i_i(integer(v))), generic) << t;
    }
    if (is_t_real(v)) {
      EXPECT_EQ(show(sc, zv_make_real(sc, abs_d_d(real(v)))), generic) << t;
    }
  }
  /* no 64-bit absolute value: the integer variant saturates instead of overflowing */
  EXPECT_EQ(abs_i_i(ZV_INT_MIN), ZV_INT_MAX);
  EXPECT_EQ(abs_d_d(-0.0), 0.0);
  // The comparison above cannot see the sign of a zero, since -0.0 == 0.0 is true; signbit is what
  // shows that the sign was cleared.
  EXPECT_FALSE(signbit(abs_d_d(-0.0)));
}

// A zero imaginary part, be it 0, 0.0 or -0.0, gives back the first argument with its type intact,
// so (complex 1 0.0) is the integer 1 and not 1.0. Any other imaginary part, NaN included, turns
// both parts into reals: 1 and 1/2 become 1.0+0.5i.
TEST_F(Math, Complex) {
  run_cases(sc, {
      {g_complex, {"3", "0"}, "3"},
      {g_complex, {"1/2", "0"}, "1/2"},
      {g_complex, {"1", "0.0"}, "1"},
      {g_complex, {"1.5", "-0.0"}, "1.5"},
      {g_complex, {"1", "2"}, "1.0+2.0i"},
      {g_complex, {"1", "1/2"}, "1.0+0.5i"},
      {g_complex, {"1/4", "-2.5"}, "0.25-2.5i"},
      {g_complex, {"1", "+nan.0"}, "1.0+nan.0i"},
      {g_complex, {"a", "1"}, "wrong-type-arg: complex first argument, a, is a symbol but should be a real"},
      {g_complex, {"1", "a"}, "wrong-type-arg: complex second argument, a, is a symbol but should be a real"},
      {g_complex, {"1", "1+i"}, "wrong-type-arg: complex second argument, 1.0+1.0i, is a complex number but should be a real"},
      {g_complex, {"1+i", "1"}, "wrong-type-arg: complex first argument, 1.0+1.0i, is a complex number but should be a real"},
  });
  // Pairs with a zero second member are included because complex_p_ii must then give a plain
  // integer, as the built-in does, and not a complex number.
  struct {
    zv_int x, y;
  } ii[] = {{3, 0}, {3, 4}, {-2, -1}, {9000, 0}};
  for (auto &c : ii) {
    std::string xs = std::to_string(c.x), ys = std::to_string(c.y);
    EXPECT_EQ(show(sc, complex_p_ii(sc, c.x, c.y)), call(g_complex, {xs.c_str(), ys.c_str()}));
  }
  // The 0.0 and -0.0 rows check that the real variant also drops a zero imaginary part of either
  // sign.
  struct {
    const char *x, *y;
  } dd[] = {{"2.0", "0.0"}, {"2.0", "-0.0"}, {"1.5", "-2.5"}, {"0.0", "1.0"}};
  for (auto &c : dd)
    EXPECT_EQ(show(sc, complex_p_dd(sc, real(num(sc, c.x)), real(num(sc, c.y)))), call(g_complex, {c.x, c.y}));
}

// Builds its argument lists by hand because the texts given to call become numbers or symbols ("a"
// is reported as a symbol), while bignum also needs real string cells.
TEST_F(Math, Bignum) {
  auto str = [&](const char *t) { return make_string_with_length(sc, t, (zv_int)strlen(t)); };
  // Gives the same text form as the table tests. The result is written only when g_bignum returns
  // normally, so it may be read only when no error was caught.
  auto big = [&](zv_pointer args) {
    zv_pointer result = nullptr;
    zv_pointer err = catch_zv_error(sc, [&] { result = g_bignum(sc, args); });
    return err ? show(sc, err) + ": " + error_message(sc) : show(sc, result);
  };
  EXPECT_EQ(big(cons(sc, num(sc, "12"), sc->nil)), "12");
  EXPECT_EQ(big(cons(sc, num(sc, "1.5"), sc->nil)), "1.5");
  EXPECT_EQ(big(cons(sc, num(sc, "12"), cons(sc, num(sc, "10"), sc->nil))),
            "bignum-error: bignum of a number takes only one argument: (12 10)");
  // The second argument is the radix of the string: "ff" in base 16 is 15 * 16 + 15 = 255. It is
  // accepted from 2 to 16, and only with a string.
  EXPECT_EQ(big(cons(sc, str("ff"), cons(sc, num(sc, "16"), sc->nil))), "255");
  EXPECT_EQ(big(cons(sc, str("xyz"), sc->nil)), "bignum-error: bignum string argument does not represent a number: \"xyz\"");
  EXPECT_EQ(big(cons(sc, sc->T, sc->nil)), "wrong-type-arg: bignum first argument, #t, is boolean but should be a string");
  EXPECT_EQ(big(cons(sc, str("1"), cons(sc, num(sc, "20"), sc->nil))),
            "out-of-range: bignum second argument, 20, is out of range (it should be between 2 and 16)");
}

/* ---- exp and log ---- */

TEST_F(Math, ExpAndLog) {
  // Two exact integers give an exact answer where one exists: 8 in base 2 is 3, and 8 in base 4 is
  // 3/2 because 4^(3/2) = 8. Real or ratio arguments go through floating point, so 8.0 in base 2
  // is 2.9999999999999996; the expected texts pin that rounding. An exact 1 is 0 even in base 0,
  // but base 0.0 is refused for it. In base 1 the answer is zero for 1 and +inf.0 for 5.
  run_cases(sc, {
      {g_exp, {"0"}, "1"},
      {g_exp, {"0.0"}, "1.0"},
      {g_exp, {"1"}, "2.718281828459045"},
      {g_exp, {"1/2"}, "1.6487212707001282"},
      {g_exp, {"+nan.0"}, "+nan.0"},
      {g_exp, {"0+1i"}, "0.5403023058681398+0.8414709848078965i"},
      {g_exp, {"a"}, "wrong-type-arg: exp argument, a, is a symbol but should be a number"},
      {g_log, {"1"}, "0.0"},
      {g_log, {"-1"}, "0.0+3.141592653589793i"},
      {g_log, {"0"}, "-inf.0+3.141592653589793i"},
      {g_log, {"-0.0"}, "-inf.0+3.141592653589793i"},
      {g_log, {"+inf.0"}, "+inf.0"},
      {g_log, {"0+1i"}, "0.0+1.5707963267948966i"},
      {g_log, {"8", "2"}, "3"},
      {g_log, {"1", "2"}, "0"},
      {g_log, {"6", "2"}, "2.584962500721156"},
      {g_log, {"8.0", "2"}, "2.9999999999999996"},
      {g_log, {"1/8", "2"}, "-2.9999999999999996"},
      {g_log, {"0", "2"}, "-inf.0"},
      {g_log, {"1", "1"}, "0"},
      {g_log, {"1.0", "1"}, "0.0"},
      {g_log, {"5", "1"}, "+inf.0"},
      {g_log, {"5", "1.0"}, "+inf.0"},
      {g_log, {"5", "0"}, "out-of-range: log second argument, 0, is out of range (can't be zero)"},
      {g_log, {"5", "0.0"}, "out-of-range: log second argument, 0.0, is out of range (can't be zero)"},
      {g_log, {"1", "0"}, "0"},
      {g_log, {"1", "0.0"}, "out-of-range: log second argument, 0.0, is out of range (can't be zero)"},
      {g_log, {"1", "10"}, "0"},
      {g_log, {"100", "10"}, "2"},
      {g_log, {"1000", "10"}, "3"},
      {g_log, {"8", "4"}, "3/2"},
      {g_log, {"2", "3"}, "0.6309297535714574"},
      {g_log, {"100.0", "10"}, "2.0"},
      {g_log, {"+nan.0", "10"}, "+nan.0"},
      {g_log, {"2", "+nan.0+1i"}, "+nan.0"},
      {g_log, {"a", "2"}, "wrong-type-arg: log first argument, a, is a symbol but should be a number"},
      {g_log, {"2", "a"}, "wrong-type-arg: log second argument, a, is a symbol but should be a number"},
      {g_log, {"a"}, "wrong-type-arg: log first argument, a, is a symbol but should be a number"},
  });
  EXPECT_TRUE(is_t_complex(num(sc, "0")) == false);
  for (const char *t : {"-8", "0+1i"}) {
    std::string r = call(g_log, {t, "2"});
    EXPECT_NE(r.find('i'), std::string::npos) << t << " " << r;
  }
  EXPECT_NE(call(g_log, {"8", "-2"}).find('i'), std::string::npos);
  for (const char *t : sample_inputs) {
    EXPECT_EQ(call_p_p(sc, exp_p_p, t), call(g_exp, {t})) << t;
    zv_pointer v = num(sc, t);
    // exp_d_d works on a raw double, so only real samples can be passed to it; the others are
    // compared through exp_p_p alone.
    if (is_t_real(v)) {
      EXPECT_EQ(show(sc, zv_make_real(sc, exp_d_d(real(v)))), call(g_exp, {t})) << t;
    }
  }
}

/* ---- trigonometric and hyperbolic functions ---- */

TEST_F(Math, TrigSpecialPointsAndBranchCuts) {
  // An exact argument at a special point gives an exact answer, so (sin 0) is 0 but (sin 0.0) is
  // 0.0. Outside [-1, 1] asin and acos turn complex, and the signs of the imaginary parts fix the
  // side of the branch cut: asin gives a negative one at 2 and a positive one at -2, acos the
  // reverse. The arguments with a part of 400 check that tan and tanh settle on their limits.
  run_cases(sc, {
      {g_sin, {"0"}, "0"},          {g_sin, {"0.0"}, "0.0"},      {g_cos, {"0"}, "1"},
      {g_tan, {"0"}, "0"},          {g_sinh, {"0"}, "0"},         {g_cosh, {"0"}, "1"},
      {g_tanh, {"0"}, "0"},         {g_asinh, {"0"}, "0"},        {g_atanh, {"0"}, "0"},
      {g_atan, {"0"}, "0"},         {g_asin, {"0"}, "0"},         {g_acos, {"1"}, "0"},
      {g_acosh, {"1"}, "0"},        {g_acos, {"0"}, "1.5707963267948966"},
      {g_asin, {"1"}, "1.5707963267948966"},
      {g_sin, {"0+1i"}, "0.0+1.1752011936438014i"},
      {g_asin, {"2"}, "1.5707963267948966-1.3169578969248166i"},
      {g_asin, {"-2"}, "-1.5707963267948966+1.3169578969248166i"},
      {g_acos, {"2"}, "0.0+1.3169578969248166i"},
      {g_acos, {"-2"}, "3.141592653589793-1.3169578969248166i"},
      {g_acosh, {"2.0"}, "1.3169578969248166"},
      {g_atanh, {"0.5"}, "0.5493061443340548"},
      {g_tan, {"0+400i"}, "0.0+1.0i"},
      {g_tan, {"0-400i"}, "0.0-1.0i"},
      {g_tanh, {"400+1i"}, "1.0"},
      {g_tanh, {"-400+1i"}, "-1.0"},
      {g_atan, {"1", "1"}, "0.7853981633974483"},
      {g_atan, {"0", "1"}, "0.0"},
      {g_atan, {"1/2", "-1"}, "2.677945044588987"},
      {g_atan, {"1", "a"}, "wrong-type-arg: atan second argument, a, is a symbol but should be a real"},
      {g_atan, {"a", "1"}, "wrong-type-arg: atan first argument, a, is a symbol but should be a real"},
      {g_atan, {"a"}, "wrong-type-arg: atan argument, a, is a symbol but should be a number"},
      {g_sin, {"a"}, "wrong-type-arg: sin argument, a, is a symbol but should be a number"},
      {g_acosh, {"a"}, "wrong-type-arg: acosh argument, a, is a symbol but should be a number"},
  });
  // The NaN result is a complex number with NaN in both parts, not a real NaN. Its type is
  // asserted first because real_part and imag_part are then read from the cell.
  zv_pointer an = asin_p_p(sc, real_NaN);
  ASSERT_TRUE(is_t_complex(an));
  EXPECT_TRUE(isnan(real_part(an)) && isnan(imag_part(an)));
  // Below 1, acosh has no real value; the arguments cover a real, an integer and a ratio.
  for (const char *t : {"0.5", "-2", "1/2"}) EXPECT_NE(call(g_acosh, {t}).find('i'), std::string::npos) << t;
  EXPECT_NE(call(g_atanh, {"2"}).find('i'), std::string::npos);
  /* atanh of 1.0 goes through the complex function: an infinite real part */
  EXPECT_EQ(call(g_atanh, {"1.0"}), "+inf.0");
  std::string s = call(g_sin, {"1/2"});
  EXPECT_EQ(s, "0.479425538604203");
}

// At magnitude 1e8 the square is 1e16, which is past 2^53, so adding or subtracting 1 is no longer
// exact in a double. The test therefore checks identities that a formula losing the small term
// would break, instead of fixed digits.
TEST_F(Math, AsinAcosOfLargeComplexNumbers) {
  zv_pointer z = num(sc, "100000000+1i");
  zv_pointer a = asin_p_p(sc, z), c = acos_p_p(sc, z);
  ASSERT_TRUE(is_t_complex(a));
  ASSERT_TRUE(is_t_complex(c));
  /* asin z + acos z = pi/2 */
  EXPECT_NEAR(real_part(a) + real_part(c), 1.5707963267948966, 1e-12);
  // The sum pi/2 is real, so the two imaginary parts must cancel.
  EXPECT_NEAR(imag_part(a) + imag_part(c), 0.0, 1e-9);
  // For an argument this close to the real axis the imaginary part is nearly asinh(1e8), about
  // 19.11, and it is positive because the argument lies above the axis.
  EXPECT_NEAR(imag_part(a), asinh(1e8) + 0.0, 1e-6);
  // The same size along the imaginary axis, checked by a round trip: the sine of the arcsine must
  // give the argument back. A tolerance of 1.0 on 1e8 is a relative error of 1e-8.
  zv_pointer w = num(sc, "1+100000000i");
  zv_pointer sa = sin_p_p(sc, asin_p_p(sc, w));
  EXPECT_NEAR(real_part(sa), 1.0, 1e-6);
  EXPECT_NEAR(imag_part(sa), 1e8, 1.0);
}

// Pairs each built-in with its variants and compares the printed results. Function pointers in two
// tables keep the loops common: the first kind takes a cell of any numeric type, the second a raw
// double, which is why its loop runs only for real samples.
TEST_F(Math, TrigVariantsMatchTheBuiltins) {
  struct {
    zv_function g;
    zv_p_p_t p;
  } pp[] = {{g_sin, sin_p_p},   {g_cos, cos_p_p},   {g_tan, tan_p_p},   {g_asin, asin_p_p},
            {g_acos, acos_p_p}, {g_sinh, sinh_p_p}, {g_cosh, cosh_p_p}};
  // asin and acos have no row here: a real argument such as 2 gives a complex result, which a
  // double cannot hold.
  struct {
    zv_function g;
    zv_double (*d)(zv_double);
  } dd[] = {{g_sin, sin_d_d}, {g_cos, cos_d_d}, {g_tan, tan_d_d}, {g_sinh, sinh_d_d}, {g_cosh, cosh_d_d}, {g_tanh, tanh_d_d}};
  for (const char *t : sample_inputs) {
    zv_pointer v = num(sc, t);
    for (auto &f : pp) EXPECT_EQ(call_p_p(sc, f.p, t), call(f.g, {t})) << t;
    if (is_t_real(v)) {
      for (auto &f : dd) EXPECT_EQ(show(sc, zv_make_real(sc, f.d(real(v)))), call(f.g, {t})) << t;
      EXPECT_EQ(show(sc, sin_p_d(sc, real(v))), call(g_sin, {t})) << t;
      EXPECT_EQ(show(sc, cos_p_d(sc, real(v))), call(g_cos, {t})) << t;
      // The argument order matters: the sample is the first argument of both calls and 2.0 the
      // second, since swapping them would give a different angle.
      EXPECT_EQ(show(sc, zv_make_real(sc, atan_d_dd(real(v), 2.0))), call(g_atan, {t, "2.0"})) << t;
    }
  }
}

/* ---- sqrt and expt ---- */

TEST_F(Math, Sqrt) {
  // The root of an exact number stays exact only when it is exact: 9/4 gives 3/2, 9/5 a real.
  // 3037000499 squared is 9223372030926249001, the largest square that fits in 64 bits, so the row
  // after it, the largest integer, must become a real. Negative numbers give a complex result with
  // a 0.0 real part, but -0.0 stays -0.0.
  run_cases(sc, {
      {g_sqrt, {"16"}, "4"},
      {g_sqrt, {"15"}, "3.872983346207417"},
      {g_sqrt, {"9223372030926249001"}, "3037000499"},
      {g_sqrt, {"9223372036854775807"}, "3037000499.97605"},
      {g_sqrt, {"-4"}, "0.0+2.0i"},
      {g_sqrt, {"-9223372036854775808"}, "0.0+3037000499.97605i"},
      {g_sqrt, {"9/4"}, "3/2"},
      {g_sqrt, {"9/5"}, "1.3416407864998738"},
      {g_sqrt, {"-1/4"}, "0.0+0.5i"},
      {g_sqrt, {"-0.0"}, "-0.0"},
      {g_sqrt, {"+nan.0"}, "+nan.0"},
      {g_sqrt, {"-nan.0"}, "+nan.0"},
      {g_sqrt, {"-4.0"}, "0.0+2.0i"},
      {g_sqrt, {"-inf.0"}, "0.0+inf.0i"},
      {g_sqrt, {"+inf.0"}, "+inf.0"},
      {g_sqrt, {"-4+0i"}, "0.0+2.0i"},
      {g_sqrt, {"3+4i"}, "2.0+1.0i"},
      {g_sqrt, {"a"}, "wrong-type-arg: sqrt argument, a, is a symbol but should be a number"},
  });
  // Compares pointers: a NaN of either sign gives the shared real_NaN cell, which is why its sign
  // is gone from the printed text.
  EXPECT_EQ(g_sqrt(sc, cons(sc, num(sc, "-nan.0"), sc->nil)), real_NaN);
  for (const char *t : sample_inputs) EXPECT_EQ(call_p_p(sc, sqrt_p_p, t), call(g_sqrt, {t})) << t;
}

// int_pow_ok tells whether a power fits in 64 bits, nth_roots holds the limits for the base, and
// int_to_int computes the power itself. The first two are checked at their edges: 3037000499
// squared fits, while 3037000500 squared is 9223372037000250000, just above 9223372036854775807.
TEST_F(Math, IntegerPowers) {
  EXPECT_TRUE(int_pow_ok(3037000499, 2));
  EXPECT_FALSE(int_pow_ok(3037000500, 2));
  EXPECT_TRUE(int_pow_ok(-2, 62));
  EXPECT_FALSE(int_pow_ok(2, 63));
  // Refused even for the power 1, where the result would fit: the smallest integer is not accepted
  // as a base.
  EXPECT_FALSE(int_pow_ok(ZV_INT_MIN, 1));
  EXPECT_FALSE(int_pow_ok(1, -1));
  // Recomputes both r^n and (r + 1)^n for each power. For n = 62 the entry must be 2, since 2^62
  // fits and 3^62 does not.
  for (int n = 2; n < 63; n++) {
    /* the table's rule: the largest r with r^n <= 2^63 - 1 */
    zv_int r = nth_roots[n], p = 1, q = 1;
    // The flags gather overflow with |= because a product that has wrapped can look harmless in
    // later steps; one overflow on the way must be remembered to the end.
    bool over = false, over_next = false;
    for (int i = 0; i < n; i++) {
      over |= __builtin_mul_overflow(p, r, &p);
      over_next |= __builtin_mul_overflow(q, r + 1, &q);
    }
    EXPECT_FALSE(over) << n;
    EXPECT_TRUE(over_next) << n;
    // p is the true power only because no step overflowed, so it can serve as the expected value
    // here.
    EXPECT_EQ(int_to_int(r, n), p) << n;
  }
  EXPECT_EQ(int_to_int(-3, 3), -27);
  EXPECT_EQ(int_to_int(2, 62), (zv_int)1 << 62);
  EXPECT_EQ(int_to_int(7, 1), 7);
}

TEST_F(Math, Expt) {
  // An integer power that no longer fits becomes a real: 2^62 is exact, 2^63 is not. Parity is
  // taken from the integer power itself: 9007199254740993 is 2^53 + 1, which a double would round
  // to an even number, yet -1.0 to that power must be -1.0. The smallest integer cannot be
  // negated, so it has rows of its own as a power; it is even and a multiple of 4, hence 1 for -1
  // and 1.0 for the imaginary unit. A zero base raises division-by-zero for powers with a negative
  // real part.
  run_cases(sc, {
      {g_expt, {"0", "0"}, "1"},
      {g_expt, {"0.0", "0"}, "0.0"},
      {g_expt, {"0", "0.0"}, "0.0"},
      {g_expt, {"0", "5"}, "0"},
      {g_expt, {"0.0", "5"}, "0.0"},
      {g_expt, {"0", "-1"}, "division-by-zero: expt: division by zero, (expt 0 -1)"},
      {g_expt, {"0.0", "-1/2"}, "division-by-zero: expt: division by zero, (expt 0.0 -1/2)"},
      {g_expt, {"0", "-1+1i"}, "division-by-zero: expt: division by zero, (expt 0 -1.0+1.0i)"},
      {g_expt, {"0", "+nan.0"}, "+nan.0"},
      {g_expt, {"0", "1+nan.0i"}, "+nan.0"},
      {g_expt, {"0", "1+1i"}, "0.0"},
      {g_expt, {"3", "0"}, "1"},
      {g_expt, {"3.0", "0"}, "1.0"},
      {g_expt, {"+nan.0", "0"}, "+nan.0"},
      {g_expt, {"5", "1"}, "5"},
      {g_expt, {"1/2", "1.0"}, "0.5"},
      {g_expt, {"2.0", "1.0"}, "2.0"},
      {g_expt, {"2", "62"}, "4611686018427387904"},
      {g_expt, {"2", "63"}, "9223372036854776000.0"},
      {g_expt, {"3037000499", "2"}, "9223372030926249001"},
      {g_expt, {"3037000500", "2"}, "9223372037000250000.0"},
      {g_expt, {"2", "-2"}, "1/4"},
      {g_expt, {"-2", "-3"}, "-1/8"},
      {g_expt, {"2/3", "3"}, "8/27"},
      {g_expt, {"2/3", "-2"}, "9/4"},
      {g_expt, {"-2/3", "-3"}, "-27/8"},
      {g_expt, {"-1", "-9223372036854775808"}, "1"},
      {g_expt, {"-1", "-3"}, "-1"},
      {g_expt, {"-1", "4"}, "1"},
      {g_expt, {"1", "-9223372036854775808"}, "1"},
      {g_expt, {"7", "-9223372036854775808"}, "0"},
      {g_expt, {"-9223372036854775808", "2"}, "8.507059173023462e+37"},
      {g_expt, {"3/4", "-9223372036854775808"}, "+inf.0"},
      {g_expt, {"4/3", "-9223372036854775808"}, "0"},
      {g_expt, {"-1.0", "3"}, "-1.0"},
      {g_expt, {"-1.0", "9007199254740993"}, "-1.0"},
      {g_expt, {"-1.0", "2"}, "1.0"},
      {g_expt, {"-1.0", "-9223372036854775808"}, "1.0"},
      {g_expt, {"0+1i", "2"}, "-1.0"},
      {g_expt, {"0+1i", "3"}, "0.0-1.0i"},
      {g_expt, {"0+1i", "-1"}, "0.0-1.0i"},
      {g_expt, {"0-1i", "5"}, "0.0-1.0i"},
      {g_expt, {"0+1i", "4"}, "1.0"},
      {g_expt, {"0+1i", "-9223372036854775808"}, "1.0"},
      {g_expt, {"0-1i", "-3"}, "0.0-1.0i"},
      {g_expt, {"4", "1/2"}, "2"},
      {g_expt, {"-4", "1/2"}, "0.0+2.0i"},
      {g_expt, {"2", "1/2"}, "1.4142135623730951"},
      {g_expt, {"-8", "1/3"}, "-2.0"},
      {g_expt, {"2", "0.5"}, "1.4142135623730951"},
      {g_expt, {"+nan.0", "2"}, "+nan.0"},
      {g_expt, {"2", "+nan.0"}, "+nan.0"},
      {g_expt, {"2.5", "0.0"}, "1.0"},
      {g_expt, {"a", "2"}, "wrong-type-arg: expt first argument, a, is a symbol but should be a number"},
      {g_expt, {"2", "a"}, "wrong-type-arg: expt second argument, a, is a symbol but should be a number"},
  });
  for (const char *t : {"-2 0.5", "-2.0 3", "-3 41", "1+i 2", "2 1+i"}) {
    char a[32], b[32];
    // Splits the text at the space into base and power; the width 31 leaves room for the
    // terminating null in the 32-byte buffers.
    sscanf(t, "%31s %31s", a, b);
    std::string r = call(g_expt, {a, b});
    EXPECT_EQ(r.find("error"), std::string::npos) << t << " " << r;
  }
  EXPECT_NE(call(g_expt, {"-2", "0.5"}).find('i'), std::string::npos);
  zv_pointer n = zv_make_real(sc, 2.0);
  // A pointer comparison: raising to the power 1.0 returns the base cell itself.
  EXPECT_EQ(expt_p_pp(sc, n, real_one), n);
  /* cube roots are rounded to nearest: exact for every perfect cube (the
   * library's cbrt gives 3.0000000000000004 for 27) */
  for (zv_int k = -3000; k <= 3000; k += 7) {
    // The largest cube here is 2.7e10 in size, which both the integer type and a double hold
    // exactly, so any difference comes from the root. Negative k shows that the power 1/3 gives
    // the real root, -3 for -27, not a complex one.
    zv_pointer cube = expt_p_pp(sc, zv_make_integer(sc, k * k * k), make_ratio(sc, 1, 3));
    ASSERT_TRUE(is_t_real(cube));
    EXPECT_EQ(real(cube), zv_double(k)) << k;
  }
  // Covers real, ratio and negative bases and the ends of the double range, down to 5e-324, the
  // smallest positive double. The answer is a real even for an exact base: 27 gives 3.0, not 3.
  run_cases(sc, {
      {g_expt, {"27", "1/3"}, "3.0"},
      {g_expt, {"27.0", "1/3"}, "3.0"},
      {g_expt, {"-27", "1/3"}, "-3.0"},
      {g_expt, {"1/8", "1/3"}, "0.5"},
      {g_expt, {"1e300", "1/3"}, "1e+100"},
      {g_expt, {"-0.0", "1/3"}, "0.0"},
      {g_expt, {"+inf.0", "1/3"}, "+inf.0"},
      {g_expt, {"5e-324", "1/3"}, "1.7031839360032603e-108"},
  });
  // All 64 pairs go through both expt_p_pp and g_expt. Pairs that raise errors belong to the
  // comparison too, such as 0 to the power -1.
  const char *bases[] = {"0", "2", "-3", "1/2", "2.5", "-1.0", "0+1i", "1+2i"};
  const char *powers[] = {"0", "1", "-1", "3", "1/2", "0.5", "1.0", "2+i"};
  for (const char *b : bases)
    for (const char *p : powers) {
      zv_pointer bv = num(sc, b), pv = num(sc, p), result = nullptr;
      // expt_p_pp takes its two cells directly and not as an argument list, so call cannot run it.
      // The error is caught here and put into the same "type: message" form that call returns.
      zv_pointer err = catch_zv_error(sc, [&] { result = expt_p_pp(sc, bv, pv); });
      std::string got = err ? show(sc, err) + ": " + error_message(sc) : show(sc, result);
      EXPECT_EQ(got, call(g_expt, {b, p})) << b << " " << p;
    }
}

/* Complex results are the C library's own (its cpow, cexp ... called
 * directly), bit for bit: the imaginary part of (-3)^41 included. */
extern "C" {
// Declared by hand with C linkage, so that the names resolve to the C library's functions and take
// the same double _Complex type as the values built below. The signatures must stay those of the C
// standard.
double _Complex cpow(double _Complex, double _Complex);
double _Complex cexp(double _Complex);
double _Complex clog(double _Complex);
double _Complex csqrt(double _Complex);
double _Complex csin(double _Complex);
double _Complex ccos(double _Complex);
double _Complex ctanh(double _Complex);
double _Complex casinh(double _Complex);
double _Complex cacosh(double _Complex);
double _Complex catanh(double _Complex);
}

/* Built through volatile parts so the compiler cannot fold the library call
 * at compile time (its exact folding differs from the run-time library). */
static double _Complex c99_of(double re, double im) {
  volatile double r = re, i = im;
  double _Complex c;
  // Each part is stored on its own. Building the value as re + im * i would do arithmetic on the
  // parts, which can change a signed zero or spread an infinity or NaN.
  __real__ c = r;
  __imag__ c = i;
  return c;
}

TEST_F(Math, ComplexResultsComeFromTheCLibrary) {
  // The parts are compared with no tolerance. ASSERT leaves only this lambda, so a result of the
  // wrong type ends its own check and the test goes on with the next one.
  auto same = [&](zv_pointer got, double _Complex want, const char *what) {
    ASSERT_TRUE(is_t_complex(got)) << what << " " << show(sc, got);
    EXPECT_EQ(real_part(got), __real__ want) << what;
    EXPECT_EQ(imag_part(got), __imag__ want) << what;
  };
  // The exact power 41/2 must reach cpow as 20.5, and the integer base -3 as a complex number with
  // a zero imaginary part.
  same(expt_p_pp(sc, zv_make_integer(sc, -3), num(sc, "41/2")), cpow(c99_of(-3, 0), c99_of(20.5, 0)), "(expt -3 41/2)");
  same(expt_p_pp(sc, num(sc, "1+2i"), num(sc, "0.5-3i")), cpow(c99_of(1, 2), c99_of(0.5, -3)), "(expt 1+2i 0.5-3i)");
  same(expt_p_pp(sc, zv_make_real(sc, -2.5), zv_make_real(sc, 0.3)), cpow(c99_of(-2.5, 0), c99_of(0.3, 0)), "(expt -2.5 0.3)");
  const struct {
    zv_function f;
    double _Complex (*c)(double _Complex);
    const char *name;
  } one[] = {{g_exp, cexp, "exp"},     {g_log, clog, "log"},       {g_sqrt, csqrt, "sqrt"},    {g_sin, csin, "sin"},
             {g_cos, ccos, "cos"},     {g_tanh, ctanh, "tanh"},    {g_asinh, casinh, "asinh"}, {g_acosh, cacosh, "acosh"},
             {g_atanh, catanh, "atanh"}};
  for (auto &o : one)
    for (const char *z : {"1+2i", "-3.5+0.25i", "0.5-7i"}) {
      // The library gets the parts read back from the parsed cell, so both sides start from
      // identical doubles and the parsing of the text cannot cause a difference.
      zv_pointer x = num(sc, z);
      same(o.f(sc, cons(sc, x, sc->nil)), o.c(c99_of(real_part(x), imag_part(x))), (std::string(o.name) + " " + z).c_str());
    }
}

/* ---- gcd and lcm ---- */

TEST_F(Math, GcdAndLcm) {
  // For ratios gcd takes the gcd of the numerators over the lcm of the denominators: 2/3 and 4/9
  // give 2/9. lcm does the opposite: 1/2 and 1/4 give 1/2. After a 0 lcm already knows its answer
  // but still checks the types of the remaining arguments. The smallest integer is refused as an
  // integer argument, and the overflow rows tell a result that is too large from an intermediate
  // one. Argument order can matter: 4 with -9223372036854775808/3 gives 4/3, though that ratio in
  // first place is refused.
  run_cases(sc, {
      {g_gcd, {}, "0"},
      {g_lcm, {}, "1"},
      {g_gcd, {"-12"}, "12"},
      {g_lcm, {"-12"}, "12"},
      {g_gcd, {"-3/4"}, "3/4"},
      {g_gcd, {"a"}, "wrong-type-arg: gcd first argument, a, is a symbol but should be an integer or a ratio"},
      {g_lcm, {"a"}, "wrong-type-arg: lcm first argument, a, is a symbol but should be an integer or a ratio"},
      {g_gcd, {"12", "18"}, "6"},
      {g_gcd, {"0", "5"}, "5"},
      {g_gcd, {"0", "0"}, "0"},
      {g_gcd, {"-4", "6"}, "2"},
      {g_gcd, {"1/2", "3"}, "1/2"},
      {g_gcd, {"2/3", "4/9"}, "2/9"},
      {g_gcd, {"12", "18", "8"}, "2"},
      {g_lcm, {"4", "6"}, "12"},
      {g_lcm, {"-4", "6"}, "12"},
      {g_lcm, {"1/2", "1/3"}, "1"},
      {g_lcm, {"1/2", "1/4"}, "1/2"},
      {g_lcm, {"3/2", "1/4"}, "3/2"},
      {g_lcm, {"1/2", "2"}, "2"},
      {g_lcm, {"0", "5"}, "0"},
      {g_lcm, {"5", "0", "1/2"}, "0"},
      {g_lcm, {"0", "1.5"}, "wrong-type-arg: lcm second argument, 1.5, is a real but should be an integer or a ratio"},
      {g_lcm, {"0", "a"}, "wrong-type-arg: lcm second argument, a, is a symbol but should be an integer or a ratio"},
      {g_gcd, {"4", "6.0"}, "wrong-type-arg: gcd second argument, 6.0, is a real but should be an integer or a ratio"},
      {g_gcd, {"4", "1+i"}, "wrong-type-arg: gcd second argument, 1.0+1.0i, is a complex number but should be an integer or a ratio"},
      {g_gcd, {"4", "6", "a"}, "wrong-type-arg: gcd third argument, a, is a symbol but should be an integer or a ratio"},
      {g_gcd, {"-9223372036854775808", "2"}, "out-of-range: gcd argument, (-9223372036854775808 2), is out of range (it is too large)"},
      {g_lcm, {"2", "-9223372036854775808"}, "out-of-range: lcm argument, (2 -9223372036854775808), is out of range (it is too large)"},
      {g_lcm, {"4611686018427387904", "3"}, "out-of-range: lcm argument, (4611686018427387904 3), is out of range (result is too large)"},
      {g_lcm, {"4611686018427387904/5", "3/7"}, "out-of-range: lcm argument, (4611686018427387904/5 3/7), is out of range (intermediate result is too large)"},
      {g_gcd, {"1/4611686018427387904", "1/3"}, "out-of-range: gcd argument, (1/4611686018427387904 1/3), is out of range (intermediate result is too large)"},
      {g_lcm, {"-9223372036854775808/3", "1"}, "out-of-range: lcm argument, (-9223372036854775808/3 1), is out of range (it is too large)"},
      {g_gcd, {"-9223372036854775808/3", "1/5"}, "out-of-range: gcd argument, (-9223372036854775808/3 1/5), is out of range (it is too large)"},
      {g_gcd, {"4", "-9223372036854775808/3"}, "4/3"},
      {g_lcm, {"9223372036854775807", "9223372036854775807"}, "9223372036854775807"},
  });
}

/* The same calls with the collector running: every result is made from
 * arguments that stay reachable, and nothing the code holds is swept. */
TEST_F(Math, BuiltinsUnderCollection) {
  zv_function one_arg[] = {g_abs, g_magnitude, g_angle, g_exp, g_log, g_sin, g_cos, g_tan, g_asin, g_acos,
                           g_atan, g_sinh, g_cosh, g_tanh, g_asinh, g_acosh, g_atanh, g_sqrt, g_floor,
                           g_round, g_rationalize, g_inexact_to_exact, g_exact_to_inexact, g_integer_decode_float,
                           g_number_to_string, g_numerator, g_imag_part};
  // Filled while the collector is still off, and kept as C++ strings outside the interpreter's
  // heap, so no collection can affect the reference values. For some pairs the text is an error
  // message, such as abs of 1+2i, so the error paths are run under collection as well.
  std::string expected[sizeof(one_arg) / sizeof(one_arg[0])][sizeof(sample_inputs) / sizeof(sample_inputs[0])];
  for (size_t f = 0; f < sizeof(one_arg) / sizeof(one_arg[0]); f++)
    for (size_t i = 0; i < sizeof(sample_inputs) / sizeof(sample_inputs[0]); i++)
      expected[f][i] = call(one_arg[f], {sample_inputs[i]});
  sc->gc_off = false;
  // Remembers the count so that the end of the test can show that a collection really happened;
  // without one the loops would prove nothing.
  zv_int calls = sc->gc_calls;
  // 27 functions on 19 inputs for 100 rounds make 51300 calls, whose cells use up the heap. ASSERT
  // stops at the first difference instead of repeating it in every round.
  for (int round = 0; round < 100; round++)
    for (size_t f = 0; f < sizeof(one_arg) / sizeof(one_arg[0]); f++)
      for (size_t i = 0; i < sizeof(sample_inputs) / sizeof(sample_inputs[0]); i++)
        ASSERT_EQ(call(one_arg[f], {sample_inputs[i]}), expected[f][i]) << sample_inputs[i];
  // Calls with several steps: gcd goes from 2/3 and 4/9 to 2/9, then to 2/27 with 8/27, and stays
  // there with 16, so partial results have to survive while the list is walked.
  for (int round = 0; round < 200; round++) {
    ASSERT_EQ(call(g_gcd, {"2/3", "4/9", "8/27", "16"}), "2/27");
    ASSERT_EQ(call(g_expt, {"2/3", "-5"}), "243/32");
    ASSERT_EQ(call(g_log, {"8", "4"}), "3/2");
  }
  EXPECT_GT(sc->gc_calls, calls);
  sc->gc_off = true;
}

/* ---- methods of open objects ---- */

static std::string method_args;
// Kept in a static, like the recorded text, because the recording function is called through a
// plain function pointer and cannot capture anything from the test.
static zv_scheme *method_sc;
// Stores the argument list as text at the moment of the call and returns a recognisable symbol, so
// a test sees both what the method was given and whether its value was passed on unchanged.
static zv_pointer record_method_args(zv_scheme *sc, zv_pointer args) {
  method_args = show(method_sc, args);
  return make_symbol(sc, "from-method");
}

/* An open let whose bindings of the given names are a C function that
 * records its arguments. */
static zv_pointer open_object(zv_scheme *sc, std::initializer_list<const char *> names) {
  // The function cell is filled in by hand. MAX_ARITY as its argument limit lets the one function
  // stand in for methods called with one argument or several.
  zv_pointer f = new_cell(sc, T_C_FUNCTION);
  f->object.fnc.ff = record_method_args;
  f->object.fnc.all_args = MAX_ARITY;
  f->object.fnc.c_proc = nullptr;
  sc->value = f;
  zv_pointer let = sc->nil;
  // The first name creates the let together with its slot and each later one adds a slot to it. At
  // least one name is needed, or there would be no let to mark as open. All the slots share the
  // same function, so the recorded text shows the arguments but not which method was called.
  for (const char *name : names)
    let = (let == sc->nil) ? make_let_with_slot(sc, sc->nil, make_symbol(sc, name), f)
                           : (add_slot_checked(sc, let, make_symbol(sc, name), f), let);
  // Two marks are needed: this one on the let itself and has_openlets on the interpreter. With the
  // second one cleared the object is treated as an ordinary let, as the end of the next test
  // shows.
  set_has_methods(let);
  sc->has_openlets = true;
  return let;
}

// Passes an open object where a number is expected and checks that the built-in hands the call to
// the object's method of the same name, with the right argument list, and returns what the method
// returns.
TEST_F(Math, OpenObjectsGetTheCall) {
  method_sc = sc;
  zv_pointer obj = open_object(sc, {"abs", "gcd", "lcm", "rational?", "number?", "expt", "log", "floor", "sqrt",
                                    "number->string", "complex"});
  sc->temp6 = obj;
  // Clears the recorded text before each call, so an empty tail after the result means that no
  // method ran.
  auto call_with = [&](zv_function f, zv_pointer args) {
    method_args.clear();
    zv_pointer result = nullptr;
    zv_pointer err = catch_zv_error(sc, [&] { result = f(sc, args); });
    return err ? show(sc, err) + ": " + error_message(sc) : show(sc, result) + " " + method_args;
  };
  zv_pointer one = cons(sc, obj, sc->nil);
  EXPECT_EQ(call_with(g_abs, one), "from-method (#<let>)");
  EXPECT_EQ(call_with(g_sqrt, one), "from-method (#<let>)");
  EXPECT_EQ(call_with(g_floor, one), "from-method (#<let>)");
  EXPECT_EQ(call_with(g_number_to_string, one), "from-method (#<let>)");
  /* a type predicate answers with its method's value as it is */
  EXPECT_EQ(call_with(g_is_number, one), "from-method (#<let>)");
  // The object has no integer? method, and a type predicate then simply answers #f; nothing
  // follows the space because nothing was recorded.
  EXPECT_EQ(call_with(g_is_integer, one), "#f ");
  /* gcd hands the method its partial result and the rest of the arguments */
  zv_pointer args = cons(sc, zv_make_integer(sc, 6), cons(sc, zv_make_integer(sc, 4), cons(sc, obj, cons(sc, zv_make_integer(sc, 8), sc->nil))));
  // By the time the object is reached, 6 and 4 have been reduced to 2, so the method gets (2
  // object 8) and not the original four arguments.
  EXPECT_EQ(call_with(g_gcd, args), "from-method (2 #<let> 8)");
  /* lcm after a 0 asks the object's rational? method and answers 0 */
  EXPECT_EQ(call_with(g_lcm, cons(sc, int_zero, cons(sc, obj, sc->nil))), "0 (#<let>)");
  // When the object is the second argument the list still keeps its order, with the number first.
  EXPECT_EQ(call_with(g_expt, cons(sc, int_two, cons(sc, obj, sc->nil))), "from-method (2 #<let>)");
  EXPECT_EQ(call_with(g_log, cons(sc, obj, cons(sc, int_two, sc->nil))), "from-method (#<let> 2)");
  EXPECT_EQ(call_with(g_complex, cons(sc, obj, cons(sc, int_two, sc->nil))), "from-method (#<let> 2)");
  /* no method of that name: missing-method */
  EXPECT_EQ(call_with(g_exp, one).substr(0, 14), "missing-method");
  // With the flag off the same let is no longer asked for a method and abs reports it as an
  // argument of the wrong type, though its abs slot is still there.
  sc->has_openlets = false;
  EXPECT_EQ(call_with(g_abs, one), "wrong-type-arg: abs argument, #<let>, is a let but should be a real");
  sc->temp6 = sc->nil;
}
