/* Bitwise operations and shifts, quotient/remainder/modulo, and random
 * states: the generator's exact sequence, reproducibility from a seed, the
 * ranges of random over the four kinds, and the typed variants. */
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

// These helpers are declared by hand, so a change to a definition's parameter list shows up only
// at link time. The default for quote_strings belongs to this declaration and applies to the calls
// below.
std::string show(zv_scheme *sc, zv_pointer p, bool quote_strings = true);
std::string error_message(zv_scheme *sc);
std::string call_text(zv_scheme *sc, zv_function f, std::initializer_list<const char *> texts);
zv_pointer arith_open_let_with_method(zv_scheme *sc, zv_pointer sym, zv_function f);
zv_pointer arith_method_returning_args(zv_scheme *sc, zv_pointer args);

namespace {

// Fixture that reduces results and raised errors alike to text, so one string comparison covers
// both. It also makes NaN testable: "+nan.0" equals "+nan.0" as text, while NaN never equals
// itself as a number.
class BitsRandom : public ArithScheme {
protected:
  std::string call(zv_function f, std::initializer_list<const char *> texts) { return call_text(sc, f, texts); }
  zv_pointer n(const char *text) { return num(sc, text); }
  // Runs f under catch_zv_error and gives either the shown result or "type: message", the same
  // form call returns for errors. Typed variants can therefore be compared with the generic
  // function even where both are expected to fail.
  template <typename F> std::string outcome(F f) {
    // Stays null if f raises, since the assignment in the lambda is then never reached. The error
    // branch must return before result is shown.
    zv_pointer result = nullptr;
    zv_pointer err = catch_zv_error(sc, [&] { result = f(); });
    if (err) return show(sc, err) + ": " + error_message(sc);
    return show(sc, result);
  }
};

/* ---- bitwise operations ---- */

TEST_F(BitsRandom, LogicalOperations) {
  // With no arguments each operation gives its identity element: 0 for or and xor, and -1, all
  // bits set, for and.
  EXPECT_EQ(call(g_logior, {}), "0");
  EXPECT_EQ(call(g_logxor, {}), "0");
  EXPECT_EQ(call(g_logand, {}), "-1");
  // 12 is 1100 and 10 is 1010 in binary, so and gives 1000 (8), or gives 1110 (14) and xor gives
  // 0110 (6).
  EXPECT_EQ(call(g_logand, {"12", "10"}), "8");
  EXPECT_EQ(call(g_logior, {"12", "10"}), "14");
  EXPECT_EQ(call(g_logxor, {"12", "10"}), "6");
  // The most negative integer has only its top bit set, so or-ing in 1, 2 and 4 raises it by 7.
  // The sign bit is treated as an ordinary bit.
  EXPECT_EQ(call(g_logior, {"1", "2", "4", "-9223372036854775808"}), "-9223372036854775801");
  EXPECT_EQ(call(g_logand, {"-1", "9223372036854775807", "255"}), "255");
  // Folds from the left: -1 xor 5 is -6, and flipping the lowest bit of -6 gives -5.
  EXPECT_EQ(call(g_logxor, {"-1", "5", "1"}), "-5");
  // In two's complement the complement of n is -n - 1, so it cannot overflow: the most negative
  // integer maps to the largest one.
  EXPECT_EQ(call(g_lognot, {"0"}), "-1");
  EXPECT_EQ(call(g_lognot, {"-1"}), "0");
  EXPECT_EQ(call(g_lognot, {"-9223372036854775808"}), "9223372036854775807");
  /* errors name the true position */
  EXPECT_EQ(call(g_logior, {"1", "a"}), "wrong-type-arg: logior second argument, a, is a symbol but should be an integer");
  EXPECT_EQ(call(g_logand, {"1", "2", "1.5"}),
            "wrong-type-arg: logand third argument, 1.5, is a real but should be an integer");
  // With a single-argument function the message says just "argument", without an ordinal such as
  // "first".
  EXPECT_EQ(call(g_lognot, {"1/2"}), "wrong-type-arg: lognot argument, 1/2, is a ratio but should be an integer");
  // The typed variants take and return raw integers and get no sc. The two suffix forms differ in
  // the number of operands: ii takes two, iii takes three.
  EXPECT_EQ(logior_i_ii(12, 10), 14);
  EXPECT_EQ(logxor_i_ii(12, 10), 6);
  EXPECT_EQ(logand_i_ii(12, 10), 8);
  EXPECT_EQ(logior_i_iii(1, 2, 4), 7);
  // 7 xor 2 is 5, and 5 xor 4 is 1. The next line narrows 7 to 6 and then to 4, so in both cases
  // the third operand changes the outcome.
  EXPECT_EQ(logxor_i_iii(7, 2, 4), 1);
  EXPECT_EQ(logand_i_iii(7, 6, 12), 4);
  EXPECT_EQ(lognot_i_i(5), -6);
}

TEST_F(BitsRandom, AnOpenArgumentGetsTheRestAndTheAccumulator) {
  // The method hands back its argument list, so the shown result is exactly what logior passed on
  // when it met the open let. In the last case below, 3 or 1 is 3, which is why two integers
  // arrive as the single value 3.
  zv_pointer e = arith_open_let_with_method(sc, sc->logior_symbol, arith_method_returning_args);
  zv_pointer five = make_integer(sc, 5);
  /* (logior 1 e 5): the method receives (1 e 5) */
  EXPECT_EQ(show(sc, g_logior(sc, list_p_ppp(sc, int_one, e, five))), "(1 #<let> 5)");
  /* (logior 0 e 5): the accumulator still holds its start value: (e 5) */
  EXPECT_EQ(show(sc, g_logior(sc, list_p_ppp(sc, int_zero, e, five))), "(#<let> 5)");
  /* (logior 3 1 e): the arguments folded so far come as one accumulator: (3 e) */
  EXPECT_EQ(show(sc, g_logior(sc, list_p_ppp(sc, make_integer(sc, 3), int_one, e))), "(3 #<let>)");
}

TEST_F(BitsRandom, LogbitAndAsh) {
  // Bit indexes past the word read the sign, so bit 200 of -1 is set. A positive ash count shifts
  // left and a negative one shifts right with sign fill, so large right shifts end at 0 or -1.
  // Left shifts by 62 keep only the two lowest bits: 3 (binary 11) becomes -2^62, while -3 (ending
  // in 01) becomes 2^62. A count of 63 is accepted for -1 but rejected for 1, and 0 may be shifted
  // by 1000.
  struct {
    zv_function f;
    // The expected text is either the printed value or the full "type: message" of the error.
    const char *a, *b, *expected;
  } cases[] = {
      {g_logbit, "5", "0", "#t"},
      {g_logbit, "5", "1", "#f"},
      {g_logbit, "5", "2", "#t"},
      {g_logbit, "-1", "200", "#t"},
      {g_logbit, "1", "63", "#f"},
      {g_logbit, "-9223372036854775808", "62", "#f"},
      {g_logbit, "1", "-1", "out-of-range: logbit? second argument, -1, is out of range (it is negative)"},
      {g_logbit, "1.0", "1", "wrong-type-arg: logbit? first argument, 1.0, is a real but should be an integer"},
      {g_logbit, "1", "a", "wrong-type-arg: logbit? second argument, a, is a symbol but should be an integer"},
      {g_ash, "1", "3", "8"},
      {g_ash, "8", "-3", "1"},
      {g_ash, "-8", "-1", "-4"},
      {g_ash, "-1", "-1", "-1"},
      {g_ash, "-1", "-100", "-1"},
      {g_ash, "5", "-100", "0"},
      {g_ash, "5", "-63", "0"},
      {g_ash, "-9223372036854775808", "-63", "-1"},
      {g_ash, "0", "1000", "0"},
      {g_ash, "1", "62", "4611686018427387904"},
      {g_ash, "-1", "62", "-4611686018427387904"},
      {g_ash, "-3", "62", "4611686018427387904"},
      {g_ash, "3", "62", "-4611686018427387904"},
      {g_ash, "-1", "63", "-9223372036854775808"},
      {g_ash, "1", "63", "out-of-range: ash second argument, 63, is out of range (it is too large)"},
      {g_ash, "1", "9223372036854775807", "out-of-range: ash second argument, 9223372036854775807, is out of range (it is too large)"},
      {g_ash, "1", "-9223372036854775808", "0"},
      {g_ash, "1/2", "1", "wrong-type-arg: ash first argument, 1/2, is a ratio but should be an integer"},
      {g_ash, "1", "1.0", "wrong-type-arg: ash second argument, 1.0, is a real but should be an integer"},
  };
  for (const auto &c : cases) EXPECT_EQ(call(c.f, {c.a, c.b}), c.expected) << c.a << " " << c.b;
}

TEST_F(BitsRandom, TypedShiftsAndLogbitMatchTheGeneric) {
  // Mixes zero, small values of both signs and the two extremes, so that sign fill, lost high bits
  // and range errors all occur in the loops below.
  const zv_int ns[] = {0, 1, -1, 5, -8, 3, ZV_INT_MAX, ZV_INT_MIN, 123456789};
  for (zv_int v : ns) {
    // Runs past the 64-bit word width in both directions, so oversized counts are compared as well
    // as ordinary ones.
    for (zv_int k = -70; k <= 70; k++) {
      // The generic ash is the reference. Its text may be an error, which the checked ash_i_7ii
      // has to reproduce word for word.
      std::string want = outcome([&] { return g_ash(sc, list_p_pp(sc, make_integer(sc, v), make_integer(sc, k))); });
      EXPECT_EQ(outcome([&] { return make_integer(sc, ash_i_7ii(sc, v, k)); }), want) << v << " " << k;
      // The second argument here is 2, yet the result must equal a right shift by one: 5 gives 2,
      // not 1. Do not read that argument as a shift count.
      if (k == -1) { EXPECT_EQ(std::to_string(rsh_i_i2_direct(v, 2)), want); }
      // The count is passed on still negative, and down to -70, so this variant has to handle
      // counts wider than the word.
      if (k < -1) { EXPECT_EQ(std::to_string(rsh_i_ii_unchecked(v, k)), want) << v << " " << k; }
      // Stops at 62 because from 63 on the generic function can raise an error, as (ash 1 63)
      // does, and a raw integer result could not express that.
      if (k >= 0 && k <= 62) { EXPECT_EQ(std::to_string(lsh_i_ii_unchecked(v, k)), want) << v << " " << k; }
    }
    // Starts below zero to include the negative-index error and ends above 63 to include reads
    // past the top bit.
    for (zv_int i = -2; i <= 70; i++) {
      std::string want = outcome([&] { return g_logbit(sc, list_p_pp(sc, make_integer(sc, v), make_integer(sc, i))); });
      // The typed predicate returns a plain truth value, so it is mapped to sc->T or sc->F to
      // print the same way as the generic result.
      EXPECT_EQ(outcome([&] { return logbit_b_7ii(sc, v, i) ? sc->T : sc->F; }), want);
      EXPECT_EQ(outcome([&] { return logbit_b_7pp(sc, make_integer(sc, v), make_integer(sc, i)) ? sc->T : sc->F; }), want);
    }
  }
  // The pp variant receives whole objects and so has to check their types itself; the ii variant
  // cannot be handed a real at all.
  EXPECT_EQ(outcome([&] { return logbit_b_7pp(sc, n("1.5"), int_one) ? sc->T : sc->F; }),
            "wrong-type-arg: logbit? first argument, 1.5, is a real but should be an integer");
}

/* ---- quotient, remainder, modulo ---- */

TEST_F(BitsRandom, QuotientRemainderModuloSigns) {
  // Quotient truncates toward zero, remainder takes the sign of x and modulo the sign of y. For -7
  // and 2 the quotient is -3, the remainder -7 + 6 = -1, and modulo adds the divisor to give 1.
  // Modulo by zero returns x, where the other two raise division-by-zero.
  struct {
    // Each operation has its own column because their limits differ. The quotient limit depends on
    // the result: 1e19 by 1000001 passes with 9999990000010, while 1e14 by 1.0 fails. Modulo still
    // accepts 1e14 by 1.0 but rejects 1e18 as its first argument.
    const char *x, *y, *quotient, *remainder, *modulo;
  } cases[] = {
      {"7", "2", "3", "1", "1"},
      {"-7", "2", "-3", "-1", "1"},
      {"7", "-2", "-3", "1", "-1"},
      {"-7", "-2", "3", "-1", "-1"},
      {"6", "3", "2", "0", "0"},
      {"7.5", "2", "3", "1.5", "1.5"},
      {"5.5", "2", "2", "1.5", "1.5"},
      {"5.5", "-2", "-2", "1.5", "-0.5"},
      {"-5.5", "2.0", "-2", "-1.5", "0.5"},
      {"7/2", "1/2", "7", "0", "0"},
      {"7/2", "2", "1", "3/2", "3/2"},
      {"-7/2", "2", "-1", "-3/2", "1/2"},
      {"1/2", "-1/4", "-2", "0", "0"},
      {"7", "2/3", "10", "1/3", "1/3"},
      {"-7", "2/3", "-10", "-1/3", "1/3"},
      {"7/3", "0.5", "4", "0.3333333333333335", "0.3333333333333335"},
      {"-9223372036854775808", "-1", "out-of-range: quotient argument, (-9223372036854775808 -1), is out of range (it is too large)",
       "0", "0"},
      {"-9223372036854775808", "2", "-4611686018427387904", "0", "0"},
      {"9223372036854775807", "-9223372036854775808", "0", "9223372036854775807", "-1"},
      {"7", "0", "division-by-zero: quotient: division by zero, (quotient 7 0)",
       "division-by-zero: remainder: division by zero, (remainder 7 0)", "7"},
      {"7.5", "0.0", "division-by-zero: quotient: division by zero, (quotient 7.5 0.0)",
       "division-by-zero: remainder: division by zero, (remainder 7.5 0.0)", "7.5"},
      {"1/2", "0", "division-by-zero: quotient: division by zero, (quotient 1/2 0)",
       "division-by-zero: remainder: division by zero, (remainder 1/2 0)", "1/2"},
      {"+nan.0", "0", "+nan.0", "division-by-zero: remainder: division by zero, (remainder +nan.0 0)", "+nan.0"},
      {"+inf.0", "2", "+nan.0", "+nan.0", "+nan.0"},
      {"2.0", "+nan.0", "wrong-type-arg: quotient second argument, +nan.0, is a real but should be a normal real",
       "+nan.0", "+nan.0"},
      {"1.0", "+inf.0", "wrong-type-arg: quotient second argument, +inf.0, is a real but should be a normal real",
       "+nan.0", "+nan.0"},
      {"3", "+inf.0", "+nan.0", "+nan.0", "+nan.0"},
      {"1e14", "1.0", "out-of-range: quotient argument, 1e+14, is out of range (it is too large)",
       "out-of-range: remainder argument, (1e+14 1.0), is out of range (it is too large)", "0.0"},
      {"1e18", "3.0", "out-of-range: quotient argument, 333333333333333300.0, is out of range (it is too large)",
       "out-of-range: remainder argument, (1e+18 3.0), is out of range (it is too large)",
       "out-of-range: modulo first argument, 1e+18, is out of range (it is too large)"},
      {"1", "1e-300", "out-of-range: quotient argument, 9.999999999999999e+299, is out of range (it is too large)",
       "out-of-range: remainder argument, (1 1e-300), is out of range (it is too large)",
       "out-of-range: modulo argument, (/ 1 1e-300), is out of range (intermediate result is too large)"},
      {"1+i", "2", "wrong-type-arg: quotient first argument, 1.0+1.0i, is a complex number but should be a real",
       "wrong-type-arg: remainder first argument, 1.0+1.0i, is a complex number but should be a real",
       "wrong-type-arg: modulo first argument, 1.0+1.0i, is a complex number but should be a real"},
      {"2", "a", "wrong-type-arg: quotient second argument, a, is a symbol but should be a real",
       "wrong-type-arg: remainder second argument, a, is a symbol but should be a real",
       "wrong-type-arg: modulo second argument, a, is a symbol but should be a real"},
      {"1e19", "1000001", "9999990000010", "0.0", "out-of-range: modulo first argument, 1e+19, is out of range (it is too large)"},
      {"1e13", "1/3", "out-of-range: quotient argument, 3e+13, is out of range (it is too large)",
       "out-of-range: remainder argument, (1e+13 1/3), is out of range (it is too large)", "0.0"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(call(g_quotient, {c.x, c.y}), c.quotient) << "quotient " << c.x << " " << c.y;
    EXPECT_EQ(call(g_remainder, {c.x, c.y}), c.remainder) << "remainder " << c.x << " " << c.y;
    EXPECT_EQ(call(g_modulo, {c.x, c.y}), c.modulo) << "modulo " << c.x << " " << c.y;
  }
  /* a most negative numerator divided by -1/3 has no exact quotient */
  zv_pointer x = make_ratio(sc, ZV_INT_MIN, 3), y = n("-1/3");
  // Dividing -2^63/3 by -1/3 gives 2^63, one more than the largest integer. The 12 characters
  // compared are the length of "out-of-range", so the error type is fixed here but not the
  // message.
  EXPECT_EQ(outcome([&] { return quotient_p_pp(sc, x, y); }).substr(0, 12), "out-of-range");
  EXPECT_EQ(outcome([&] { return remainder_p_pp(sc, x, y); }).substr(0, 12), "out-of-range");
  EXPECT_EQ(outcome([&] { return modulo_p_pp(sc, x, n("-9223372036854775808")); }),
            "out-of-range: modulo argument, (/ -9223372036854775808/3 -9223372036854775808), is out of range "
            "(intermediate result is too large)");
}

TEST_F(BitsRandom, DivisionVariantsMatchTheGeneric) {
  // Sixteen values paired with each other give 256 cases, covering integers, ratios and reals with
  // zeros, both integer extremes, NaN and infinity.
  const char *const texts[] = {"0", "1", "-1", "2", "-7", "13", "9223372036854775807", "-9223372036854775808",
                               "1/2", "-7/3", "0.0", "2.5", "-7.5", "1e15", "+nan.0", "+inf.0"};
  std::vector<zv_pointer> values;
  for (const char *t : texts) values.push_back(n(t));
  for (zv_pointer x : values)
    for (zv_pointer y : values) {
      // The list-taking functions set the expected text for each pair, errors included. The
      // variants below must agree with it wherever their parameter types can hold the operands.
      std::string q = outcome([&] { return g_quotient(sc, list_p_pp(sc, x, y)); });
      std::string r = outcome([&] { return g_remainder(sc, list_p_pp(sc, x, y)); });
      std::string m = outcome([&] { return g_modulo(sc, list_p_pp(sc, x, y)); });
      EXPECT_EQ(outcome([&] { return quotient_p_pp(sc, x, y); }), q);
      EXPECT_EQ(outcome([&] { return remainder_p_pp(sc, x, y); }), r);
      EXPECT_EQ(outcome([&] { return modulo_p_pp(sc, x, y); }), m);
      // The pi variants take the divisor as a raw integer, while x may still be any kind of
      // number.
      if (is_t_integer(y)) {
        zv_int iy = integer(y);
        EXPECT_EQ(outcome([&] { return quotient_p_pi(sc, x, iy); }), q) << show(sc, x) << " " << iy;
        EXPECT_EQ(outcome([&] { return remainder_p_pi(sc, x, iy); }), r);
        EXPECT_EQ(outcome([&] { return modulo_p_pi(sc, x, iy); }), m);
        if (is_t_integer(x)) {
          zv_int ix = integer(x);
          EXPECT_EQ(outcome([&] { return make_integer(sc, quotient_i_7ii(sc, ix, iy)); }), q);
          EXPECT_EQ(outcome([&] { return make_integer(sc, remainder_i_7ii(sc, ix, iy)); }), r);
          // modulo_i_ii gets no sc and is called outside outcome. That works because integer
          // modulo raises nothing here: a zero divisor gives back x.
          EXPECT_EQ(show(sc, make_integer(sc, modulo_i_ii(ix, iy))), m);
          // Divisors below 1 are left out: 0 makes the generic function raise an error, and -1
          // overflows for the most negative integer.
          if (iy >= 1) { EXPECT_EQ(show(sc, make_integer(sc, quotient_i_ii_unchecked(ix, iy))), q); }
          // These two variants are compared only for divisors of 2 and up, so the test establishes
          // nothing about them for 1, 0 or negative divisors.
          if (iy >= 2) {
            EXPECT_EQ(show(sc, make_integer(sc, remainder_i_ii_unchecked(ix, iy))), r);
            EXPECT_EQ(show(sc, make_integer(sc, modulo_i_ii_unchecked(ix, iy))), m);
          }
        }
      }
      if (is_t_real(x) && is_t_real(y)) {
        EXPECT_EQ(outcome([&] { return make_real(sc, remainder_d_7dd(sc, real(x), real(y))); }), r);
        EXPECT_EQ(outcome([&] { return make_real(sc, modulo_d_7dd(sc, real(x), real(y))); }), m);
      }
    }
}

/* ---- random numbers ---- */

TEST_F(BitsRandom, GeneratorStepAndStateLists) {
  zv_pointer r = make_random_state(sc, 1, 0);
  // A draw first advances the state and then divides the new seed by 4294967295.5. The divisor
  // lies just above the largest 32-bit value, which keeps the quotient below 1. The comparison is
  // exact, and the seed and carry checks must follow this call because they read the advanced
  // state.
  EXPECT_EQ(next_random(r), 2131995753.0 / 4294967295.5);
  EXPECT_EQ(random_seed(r), 2131995753u);
  EXPECT_EQ(random_carry(r), 0u);
  /* seed 0 and carry 0 stay there and draw 0.0 */
  zv_pointer z = make_random_state(sc, 0, 0);
  for (int i = 0; i < 3; i++) EXPECT_EQ(zv_random(sc, z), 0.0);
  EXPECT_EQ(show(sc, zv_random_state_to_list(sc, list_p_p(sc, z))), "(0 0)");
  /* the words stay below 2^32 and draws stay in [0, 1) */
  zv_pointer big = make_random_state(sc, 0xffffffffULL, 0xffffffffULL);
  // The state starts with both words at the largest 32-bit value. The assertions stop at the first
  // violation instead of repeating it through the remaining draws.
  for (int i = 0; i < 1000; i++) {
    zv_double d = next_random(big);
    ASSERT_GE(d, 0.0);
    ASSERT_LT(d, 1.0);
    ASSERT_LT(random_seed(big), 1ULL << 32);
    ASSERT_LT(random_carry(big), 1ULL << 32);
  }
  // Without an argument the default state is listed. This expects its initial words, which holds
  // because the draws above all name their own state.
  EXPECT_EQ(call(zv_random_state_to_list, {}), "(1234 1675393560)");
  // With only a seed given, the carry is filled in with 1675393560; with two arguments, as below,
  // both words are taken as they are.
  zv_pointer s = zv_random_state(sc, list_p_p(sc, n("1234")));
  EXPECT_EQ(show(sc, zv_random_state_to_list(sc, list_p_p(sc, s))), "(1234 1675393560)");
  EXPECT_EQ(show(sc, zv_random_state_to_list(sc, list_p_p(sc, zv_random_state(sc, list_p_pp(sc, n("7"), n("9")))))),
            "(7 9)");
  EXPECT_TRUE(zv_is_random_state(s));
  EXPECT_FALSE(zv_is_random_state(int_one));
  // The Scheme-level predicate returns the sc->T or sc->F object itself, so pointers are compared
  // here.
  EXPECT_EQ(g_is_random_state(sc, list_p_p(sc, s)), sc->T);
  EXPECT_EQ(g_is_random_state(sc, list_p_p(sc, int_one)), sc->F);
  EXPECT_EQ(call(zv_random_state, {"-1"}), "out-of-range: random-state first argument, -1, is out of range (it is negative)");
  EXPECT_EQ(call(zv_random_state, {"1", "-1"}),
            "out-of-range: random-state second argument, -1, is out of range (it is negative)");
  EXPECT_EQ(call(zv_random_state, {"1.5"}),
            "wrong-type-arg: random-state first argument, 1.5, is a real but should be an integer");
  EXPECT_EQ(call(zv_random_state, {"1", "a"}),
            "wrong-type-arg: random-state second argument, a, is a symbol but should be an integer");
  EXPECT_EQ(call(zv_random_state_to_list, {"5"}),
            "wrong-type-arg: random-state->list first argument, 5, is an integer but should be a random-state object");
}

TEST_F(BitsRandom, SequencesAreReproducibleFromASeed) {
  // Two separate states with equal seeds: drawing from one must not advance the other.
  zv_pointer a = zv_random_state(sc, list_p_p(sc, n("1234"))), b = zv_random_state(sc, list_p_p(sc, n("1234")));
  for (int i = 0; i < 20; i++) {
    zv_pointer ra = g_random(sc, list_p_pp(sc, n("1000000"), a));
    zv_pointer rb = g_random(sc, list_p_pp(sc, n("1000000"), b));
    EXPECT_EQ(integer(ra), integer(rb));
  }
  /* a state rebuilt from its list continues the same sequence */
  zv_pointer copy = zv_random_state(sc, zv_random_state_to_list(sc, list_p_p(sc, a)));
  // The copy was made after 20 draws, so equality here shows that the list carries the carry as
  // well as the seed.
  for (int i = 0; i < 20; i++) EXPECT_EQ(next_random(a), next_random(copy));
  /* the default state: zv_random, random_d_7d and random_i_7i all draw from it */
  zv_set_default_random_state(sc, 99, 5);
  // A mirror of the default state. Each check below draws once from the default and once from ref,
  // so the two stay in step only if every function uses exactly one draw. Adding, removing or
  // reordering a call on one side alone breaks all later checks.
  zv_pointer ref = make_random_state(sc, 99, 5);
  // A null state selects the default one.
  EXPECT_EQ(zv_random(sc, nullptr), next_random(ref));
  EXPECT_EQ(random_d_7d(sc, 2.0), 2.0 * next_random(ref));
  // Integer results are the scaled draw truncated toward zero, so a limit of 1000 gives 0 to 999.
  EXPECT_EQ(random_i_7i(sc, 1000), zv_int(1000.0 * next_random(ref)));
  EXPECT_EQ(integer(random_p_p(sc, n("1000"))), zv_int(1000.0 * next_random(ref)));
  EXPECT_EQ(real(random_p_p(sc, n("3.0"))), 3.0 * next_random(ref));
  EXPECT_EQ(integer(g_random_i(sc, list_p_p(sc, n("50")))), zv_int(50.0 * next_random(ref)));
  EXPECT_EQ(real(g_random_f(sc, list_p_p(sc, n("0.5")))), 0.5 * next_random(ref));
  EXPECT_EQ(integer(g_random_1(sc, list_p_p(sc, n("77")))), zv_int(77.0 * next_random(ref)));
  EXPECT_EQ(integer(g_random(sc, list_p_p(sc, n("77")))), zv_int(77.0 * next_random(ref)));
  /* a complex number takes two draws, real part first */
  zv_pointer c = g_random(sc, list_p_p(sc, n("2+4i")));
  // The declarators are evaluated from left to right, so r1 is the earlier draw. Folding both
  // calls into one expression could lose that order.
  zv_double r1 = next_random(ref), r2 = next_random(ref);
  EXPECT_EQ(real_part(c), 2.0 * r1);
  EXPECT_EQ(imag_part(c), 4.0 * r2);
  /* a ratio falls back to the generic rule through random_p_p and random_1 */
  EXPECT_EQ(type(random_p_p(sc, n("1/3"))), T_RATIO);
}

TEST_F(BitsRandom, RandomRangesByKind) {
  zv_pointer state = zv_random_state(sc, list_p_p(sc, n("42")));
  // Parses the limit and draws from the explicitly seeded state, which keeps the run repeatable
  // and independent of the default state.
  auto draw = [&](const char *text) { return g_random(sc, list_p_pp(sc, n(text), state)); };
  EXPECT_EQ(show(sc, draw("0")), "0");
  // A draw is below 1, so truncating it to an integer always leaves 0.
  EXPECT_EQ(show(sc, draw("1")), "0");
  EXPECT_EQ(show(sc, draw("0.0")), "0.0");
  for (int i = 0; i < 500; i++) {
    // Truncation toward zero makes the ranges mirror images: 10 gives 0 to 9 and -10 gives -9 to
    // 0. Neither reaches the limit itself.
    zv_pointer a = draw("10"), b = draw("-10"), c = draw("1.0"), d = draw("1/3");
    // The type is asserted before the integer accessor reads the value.
    ASSERT_EQ(type(a), T_INTEGER);
    EXPECT_GE(integer(a), 0);
    EXPECT_LE(integer(a), 9);
    EXPECT_GE(integer(b), -9);
    EXPECT_LE(integer(b), 0);
    ASSERT_EQ(type(c), T_REAL);
    EXPECT_GE(real(c), 0.0);
    EXPECT_LT(real(c), 1.0);
    // A ratio limit may produce a value that reduces to an integer, such as 0, so both types are
    // accepted.
    ASSERT_TRUE(is_t_ratio(d) || is_t_integer(d));
    EXPECT_GE(zv_real(d), 0.0);
    // The upper bound includes the limit itself plus a small margin, unlike the strict bound for
    // reals above.
    EXPECT_LE(zv_real(d), 1.0 / 3.0 + 1e-12);
  }
  /* very small ratios keep their numerator and grow the denominator */
  for (int i = 0; i < 50; i++) {
    zv_pointer t = draw("1/100000000000");
    ASSERT_EQ(type(t), T_RATIO);
    // With the numerator fixed at 1 and the denominator at least 100000000000, the result is
    // positive and no larger than the limit.
    EXPECT_EQ(numerator(t), 1);
    EXPECT_GE(denominator(t), 100000000000);
    // For a negative limit the result must lie between the limit and 0.
    zv_pointer u = draw("-50/100000000000000001");
    EXPECT_LE(zv_real(u), 0.0);
    EXPECT_GE(zv_real(u), -50.0 / 100000000000000001.0);
  }
  /* no room left below the largest integer: the ratio comes back unchanged, no draw */
  zv_pointer before = zv_random_state_to_list(sc, list_p_p(sc, state));
  EXPECT_EQ(show(sc, draw("1/9223372036854775807")), "1/9223372036854775807");
  // Comparing the listed words before and after shows that the state was not advanced.
  EXPECT_EQ(show(sc, zv_random_state_to_list(sc, list_p_p(sc, state))), show(sc, before));
  /* extreme integers stay in range */
  for (int i = 0; i < 200; i++) {
    // Only the sign is checked: a scaled draw that wrapped around would land on the wrong side of
    // zero.
    zv_pointer hi = draw("9223372036854775807"), lo = draw("-9223372036854775808");
    EXPECT_GE(integer(hi), 0);
    EXPECT_LE(integer(lo), 0);
  }
  zv_pointer cz = draw("1+1i");
  // A result whose imaginary part comes out as 0.0 may be represented as a real, so either type
  // passes.
  EXPECT_TRUE(is_t_complex(cz) || is_t_real(cz));
  // An explicit #f is rejected; it does not stand for the default state.
  EXPECT_EQ(call(g_random, {"5", "#f"}),
            "wrong-type-arg: random second argument, #f, is boolean but should be a random-state object");
  EXPECT_EQ(call(g_random, {"a"}), "wrong-type-arg: random first argument, a, is a symbol but should be a number");
}

TEST_F(BitsRandom, RandomChooser) {
  // The symbol f is only a marker: getting it back means the chooser kept the function it was
  // given.
  zv_pointer f = make_symbol(sc, "generic"), x = make_symbol(sc, "x");
  // The chooser looks at the limit as written in the expression: an integer constant selects
  // random_i, a real constant random_f, and a symbol, whose value is not yet known, random_1.
  EXPECT_EQ(random_chooser(sc, f, 1, list_p_pp(sc, sc->random_symbol, n("5")), true), sc->random_i);
  EXPECT_EQ(random_chooser(sc, f, 1, list_p_pp(sc, sc->random_symbol, n("5.0")), true), sc->random_f);
  EXPECT_EQ(random_chooser(sc, f, 1, list_p_pp(sc, sc->random_symbol, x), true), sc->random_1);
  // The same call with the last flag false keeps f, so the flag alone decides this case.
  EXPECT_EQ(random_chooser(sc, f, 1, list_p_pp(sc, sc->random_symbol, x), false), f);
  // With two arguments, where a state is passed, f is kept even though the flag is true.
  EXPECT_EQ(random_chooser(sc, f, 2, list_p_ppp(sc, sc->random_symbol, x, x), true), f);
}

} // namespace
