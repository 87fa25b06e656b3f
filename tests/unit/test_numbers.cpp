/* Number cells: constructors, ratios, gcd, accessors and predicates,
 * rationalize and exactness, rounding. Also the helpers that the other
 * number test files share (parse a number, show a value, call a built-in). */
#include <math.h>
#include <string.h>

#include <initializer_list>
#include <string>

#include "core/constants.h"
#include "core/heap.h"
#include "core/scratch.h"
#include "core/symbols.h"
#include "data/lists.h"
#include "data/numbers.h"
#include "data/strings.h"
#include "fixture.h"
#include "values_helpers.h"

/* ---- shared helpers ---- */

/* Number tables, description strings and the built-ins' symbol fields, which
 * a bare record lacks; error data recorded in a slot that tests read. */
void number_test_setup(zv_scheme *sc) {
  // The tests fill these process-wide tables themselves because the record handed in is bare:
  // constants such as small_ints, and the texts that number printing and error messages use, have
  // to exist before a test touches them.
  init_int_limits();
  init_ctables();
  init_pows();
  init_strings();
  // One-argument rationalize falls back on this tolerance. It is wide enough to turn 1e-20 into 0
  // and narrow enough to keep 0.1 at 1/10, and the expected texts below depend on both.
  sc->default_rationalize_error = 1e-12;
  sc->float_format_precision = 16;
// Each entry of the included list becomes one assignment to the field it names. The third macro
// argument is dropped, so a symbol is made whatever its entry says there.
#define ZV_SYMBOL(field, name, when) sc->field = make_symbol(sc, name);
#include "core/symbol_fields.def"
  // Until an error is raised the slot's value is nil, which error_message recognises as not being
  // a list and reports as "?".
  zv_pointer slot = new_cell(sc, T_SLOT);
  slot->object.slt.sym = sc->nil;
  slot->object.slt.val = sc->nil;
  slot->object.slt.nxt = sc->nil;
  sc->error_data = slot;
}

// Spells an argument position for the ~:D directive. Words exist for 0 to 5; any other number gets
// its digits plus "th", so 6 gives "6th".
static std::string ordinal(zv_int n) {
  static const char *const names[] = {"zeroth", "first", "second", "third", "fourth", "fifth"};
  // Both ends are tested before indexing, so a negative or large position never reads outside the
  // six names.
  return (n >= 0 && n <= 5) ? names[n] : std::to_string(n) + "th";
}

/* The printed text of a value: numbers as the printer writes them, strings
 * quoted, symbols, booleans, undefined objects and lists. */
std::string show(zv_scheme *sc, zv_pointer p, bool quote_strings = true) {
  // Callers start with a null result, so a null that gets this far is printed as a visible
  // mismatch instead of being dereferenced.
  if (!p) return "<null>";
  // Numbers span several cell types, so they are taken out before the switch, which then handles
  // the other kinds.
  if (is_number(p)) {
    zv_int len;
    char *t = number_to_string_base_10(sc, p, 0, 16, 'g', &len);
    // The text is copied by its explicit length, so the returned string does not depend on the
    // printer's buffer afterwards.
    return std::string(t, len);
  }
  switch (type(p)) {
  case T_STRING: {
    // Building from pointer and length keeps the whole text, even if it contains a zero byte.
    std::string s(string_value(p), string_length(p));
    return quote_strings ? "\"" + s + "\"" : s;
  }
  case T_SYMBOL: return symbol_name(p);
  case T_BOOLEAN: return (p == sc->T) ? "#t" : "#f";
  case T_NIL: return "()";
  case T_UNDEFINED: return p->object.undef.name;
  case T_UNSPECIFIED: return "#<unspecified>";
  case T_EOF: return "#<eof>";
  case T_CHARACTER: return std::string("#\\") + (char)p->object.chr.c;
  case T_PAIR: {
    std::string s = "(";
    // The loop moves p itself along the list and adds a space only if another pair follows.
    // Afterwards p holds the tail: nil for a proper list, otherwise the value after the dot, so a
    // pair of 1 and 2 prints as "(1 . 2)". The list must end, since nothing here detects a cycle.
    for (; is_pair(p); p = cdr(p)) s += show(sc, car(p), quote_strings) + (is_pair(cdr(p)) ? " " : "");
    if (!is_null(p)) s += " . " + show(sc, p, quote_strings);
    return s + ")";
  }
  default: return std::string("#<") + type_names[type(p)] + ">";
  }
}

/* The message of the last error, from its control string and arguments
 * (the directives the number code uses: ~A ~S ~D ~:D ~{~S~^ ~}). */
std::string error_message(zv_scheme *sc) {
  zv_pointer info = sc->error_data->object.slt.val;
  // The slot is expected to hold a list whose head is the control string and whose rest are the
  // arguments. Any other content, such as the initial nil, yields "?" instead of a bad read.
  if (!is_pair(info) || !is_string(car(info))) return "?";
  std::string ctrl(string_value(car(info)), string_length(car(info))), out;
  zv_pointer args = cdr(info);
  for (size_t i = 0; i < ctrl.size(); i++) {
    if (ctrl[i] != '~') {
      out += ctrl[i];
      continue;
    }
    std::string rest = ctrl.substr(i);
    // When the arguments have run out, nil stands in, so a surplus ~A or ~S prints "()".
    zv_pointer a = is_pair(args) ? car(args) : sc->nil;
    if (rest.compare(0, 3, "~:D") == 0) {
      out += ordinal(integer(a));
      // Together with the loop's own increment this passes the three characters of "~:D". The
      // other branches likewise add one less than the directive's length.
      i += 2;
    } else if (rest.compare(0, 11, "~{~S~^ ~}") == 0 || rest.compare(0, 9, "~{~S~^ ~}") == 0) {
      std::string l = show(sc, a);
      // A list argument is shown with its parentheses and then loses the first and last character:
      // "(1 2)" has five characters, so substr(1, 3) leaves "1 2". An empty list "()" leaves
      // nothing.
      out += l.substr(1, l.size() - 2);
      i += 8;
    } else {
      // Only ~S keeps the quotes around strings; ~A and ~D print them plain. If the control string
      // ends in a lone ~, the index equals its size, and std::string then yields a zero character,
      // so the read stays valid.
      out += show(sc, a, ctrl[i + 1] == 'S');
      i += 1;
    }
    // Every directive uses up one argument, including the list directive, which takes its whole
    // list as one.
    if (is_pair(args)) args = cdr(args);
  }
  return out;
}

/* Calls f on the arguments read from texts; the result's text, or
 * "error-type: message" when it raises. */
std::string call_text(zv_scheme *sc, zv_function f, std::initializer_list<const char *> texts) {
  zv_pointer args = sc->nil;
  // cons adds at the front, so the texts are walked backwards to get the list in written order.
  // For {"5", "2"} the 2 is consed first and the 5 second, giving (5 2).
  for (auto it = std::rbegin(texts); it != std::rend(texts); ++it) {
    sc->args = args; /* a root while the next argument is made */
    args = cons(sc, num(sc, *it), args);
  }
  // The loop stores the list only before it makes the next argument, so the last cons is not
  // covered yet. This assignment keeps the complete list reachable while f runs and allocates.
  sc->args = args;
  zv_pointer result = nullptr;
  // The lambda writes result through a reference. If f raises, that assignment never happens and
  // result stays null, so err has to be examined first.
  zv_pointer err = catch_zv_error(sc, [&] { result = f(sc, args); });
  if (err) return show(sc, err) + ": " + error_message(sc);
  return show(sc, result);
}

/* The same for a one-cell typed variant. */
std::string call_p_p(zv_scheme *sc, zv_p_p_t f, const char *text) {
  zv_pointer arg = num(sc, text), result = nullptr;
  // The single argument is stored as it is, not in a list, purely to keep it reachable during the
  // call.
  sc->args = arg;
  zv_pointer err = catch_zv_error(sc, [&] { result = f(sc, arg); });
  if (err) return show(sc, err) + ": " + error_message(sc);
  return show(sc, result);
}

// Supplies the fixture's interpreter to call_text, so a table row needs no more than a built-in,
// its argument texts and the expected text.
class Numbers : public NumberScheme {
protected:
  std::string call(zv_function f, std::initializer_list<const char *> texts) { return call_text(sc, f, texts); }
};

/* ---- constructors and constants ---- */

TEST_F(Numbers, SmallIntegersAreSharedOthersAreNew) {
  // These comparisons are between cell addresses, not numeric values. Up to 8191 the same cell
  // comes back each time; 8192 and -1 lie outside the shared range, so two calls give two cells.
  EXPECT_EQ(zv_make_integer(sc, 8191), zv_make_integer(sc, 8191));
  EXPECT_EQ(zv_make_integer(sc, 0), int_zero);
  EXPECT_NE(zv_make_integer(sc, 8192), zv_make_integer(sc, 8192));
  EXPECT_NE(zv_make_integer(sc, -1), zv_make_integer(sc, -1));
  EXPECT_EQ(full_type(small_ints[5000]), T_INTEGER | T_IMMUTABLE | T_UNHEAP);
  // Single digits carry a ready-made print name and so have one flag more than 5000.
  EXPECT_EQ(full_type(small_ints[5]), T_INTEGER | T_IMMUTABLE | T_UNHEAP | T_PRINT_NAME);
  EXPECT_EQ(full_type(zv_make_integer(sc, 9000)), (uint64_t)T_INTEGER);
  zv_pointer m = make_mutable_integer(sc, 3);
  EXPECT_EQ(full_type(m), T_INTEGER | T_IMMUTABLE | T_MUTABLE);
  // Asking for 0.0 gives a new cell, not the shared real_zero; reals have no counterpart to the
  // small integer table.
  EXPECT_NE(zv_make_real(sc, 0.0), real_zero);
}

TEST_F(Numbers, ConstantsCarryTheirNames) {
  struct {
    zv_pointer p;
    const char *name;
  } rows[] = {{small_ints[0], "0"},          {small_ints[9], "9"},         {real_zero, "0.0"},
              {real_one, "1.0"},             {real_NaN, "+nan.0"},         {real_infinity, "+inf.0"},
              {real_minus_infinity, "-inf.0"}, {minus_one, "-1"},         {minus_two, "-2"},
              {complex_NaN, "+nan.0+nan.0i"}, {mostfix, "9223372036854775807"}, {leastfix, "-9223372036854775808"}};
  for (auto &r : rows) {
    // An ASSERT is used because the stored name read next means something only if the cell has
    // one.
    ASSERT_TRUE(has_number_name(r.p)) << r.name;
    EXPECT_STREQ(number_name(r.p), r.name);
    // The printer must produce the same text as the stored name, so a cached name cannot change
    // what a constant looks like.
    EXPECT_EQ(show(sc, r.p), r.name);
  }
  // Names stop at 9: the integer 10 is shared but gets no stored text, and neither does real_pi.
  EXPECT_FALSE(has_number_name(small_ints[10]));
  EXPECT_FALSE(has_number_name(real_pi));
  EXPECT_EQ(integer(arity_not_set), 1073741824);
  EXPECT_EQ(integer(max_arity), 536870912);
  uint64_t bits;
  double nan_value = real(real_NaN);
  // A NaN compares unequal even to itself, so the bits are copied out and compared as an integer.
  // The pattern is the positive quiet NaN with no payload; a set sign bit would fail here.
  memcpy(&bits, &nan_value, 8);
  EXPECT_EQ(bits, 0x7ff8000000000000ULL);
}

// A complex value whose imaginary part equals zero collapses to a real. Since -0.0 == 0.0 it
// collapses too, while a NaN imaginary part equals nothing and keeps the value complex.
TEST_F(Numbers, ComplexWithZeroImaginaryPartIsReal) {
  EXPECT_TRUE(is_t_real(zv_make_complex(sc, 1.0, 0.0)));
  EXPECT_TRUE(is_t_real(zv_make_complex(sc, 1.0, -0.0)));
  EXPECT_TRUE(is_t_complex(zv_make_complex(sc, 1.0, NAN)));
  EXPECT_TRUE(is_one(zv_make_complex(sc, 1.0, 0.0)));
  EXPECT_TRUE(is_t_real(c_complex_to_zv(sc, zv_complex(2.0, 0.0))));
}

TEST_F(Numbers, MakeRatioReducesAndNormalises) {
  // The sign always ends up in the numerator, which is hard when the denominator is the minimum
  // integer, -2^63, as it cannot be negated. 5 over it shares no factor, so the result falls back
  // to a real. 6 over it first loses the factor 2, giving 3/-2^62, which can be negated to
  // -3/4611686018427387904. The minimum over -3 would need 2^63 as numerator, so that becomes a
  // real as well.
  struct {
    zv_int a, b;
    const char *expected;
  } rows[] = {
      {6, -4, "-3/2"},
      {4, 2, "2"},
      {0, -5, "0"},
      {7, -1, "-7"},
      {5, ZV_INT_MIN, "-5.421010862427522e-19"},
      {6, ZV_INT_MIN, "-3/4611686018427387904"},
      {ZV_INT_MIN, 6, "-4611686018427387904/3"},
      {ZV_INT_MIN, -3, "3074457345618258400.0"},
      {ZV_INT_MIN, ZV_INT_MIN, "1"},
      {ZV_INT_MIN, 1, "-9223372036854775808"},
      {ZV_INT_MAX, ZV_INT_MAX, "1"},
      {-12, 18, "-2/3"},
  };
  for (auto &r : rows) EXPECT_EQ(show(sc, make_ratio(sc, r.a, r.b)), r.expected) << r.a << "/" << r.b;
  // Whole results come from the shared small integers, so 4/2 is the very cell of 2 and not merely
  // an equal one.
  EXPECT_EQ(make_ratio(sc, 4, 2), small_ints[2]);
  EXPECT_EQ(make_ratio(sc, 0, 17), int_zero);
  zv_pointer r = make_ratio(sc, 6, -4);
  EXPECT_EQ(numerator(r), -3);
  EXPECT_EQ(denominator(r), 2);
}

// These pairs have no common factor, which leaves the sign and a unit denominator to deal with. As
// in make_ratio, a minimum integer that would have to be negated gives a real: its quotient by -1
// is 2^63, one more than an integer can hold.
TEST_F(Numbers, MakeSimpleRatio) {
  EXPECT_EQ(show(sc, make_simple_ratio(sc, 3, -1)), "-3");
  EXPECT_EQ(show(sc, make_simple_ratio(sc, 3, 1)), "3");
  EXPECT_EQ(show(sc, make_simple_ratio(sc, 3, -4)), "-3/4");
  EXPECT_EQ(show(sc, make_simple_ratio(sc, 1, ZV_INT_MIN)), "-1.0842021724855044e-19");
  EXPECT_EQ(show(sc, make_simple_ratio(sc, ZV_INT_MIN, -1)), "9223372036854776000.0");
}

TEST_F(Numbers, MakeRatioByZeroRaisesDivisionByZero) {
  zv_pointer err = catch_zv_error(sc, [&] { zv_make_ratio(sc, 3, 0); });
  ASSERT_EQ(err, sc->division_by_zero_symbol);
  EXPECT_EQ(error_message(sc), "make-ratio: division by zero, (make-ratio 3 0)");
  // The symbol passed in names the operation in the message, so an error met inside expt is
  // reported as expt and not as make-ratio.
  err = catch_zv_error(sc, [&] { make_ratio_with_div_check(sc, sc->expt_symbol, 1, 0); });
  EXPECT_EQ(error_message(sc), "expt: division by zero, (expt 1 0)");
  EXPECT_EQ(show(sc, zv_make_ratio(sc, 9, 12)), "3/4");
}

TEST_F(Numbers, Gcd) {
  // Signs are ignored and a zero yields the other operand's magnitude, so (0, -5) gives 5 and (0,
  // 0) gives 0. The minimum integer is -2^63 and has only factors of two: with 12 = 4 * 3 it
  // shares 4, and with 3 it shares just 1.
  struct {
    zv_int u, v, g;
  } rows[] = {{0, 0, 0},   {-12, 18, 6},    {5, 0, 5},    {0, -5, 5},  {ZV_INT_MIN, 12, 4}, {ZV_INT_MIN, ZV_INT_MIN, ZV_INT_MIN},
              {ZV_INT_MIN, 3, 1}, {12, ZV_INT_MIN, 4}, {ZV_INT_MAX, ZV_INT_MAX, ZV_INT_MAX}, {17, 5, 1}};
  for (auto &r : rows) EXPECT_EQ(c_gcd(r.u, r.v), r.g) << r.u << " " << r.v;
  /* 2^63 has no positive form: the most negative integer stands for it */
  EXPECT_EQ(c_gcd(ZV_INT_MIN, 0), ZV_INT_MIN);
  EXPECT_EQ(c_gcd(0, ZV_INT_MIN), ZV_INT_MIN);
}

TEST_F(Numbers, PrintNameCache) {
  zv_pointer p = zv_make_integer(sc, 123456);
  // The name has 22 characters, one more than a cell accepts. It is refused whole, not cut short;
  // the 21 characters below just fit.
  set_number_name(p, "1234567890123456789012", 22);
  EXPECT_FALSE(has_number_name(p));
  set_number_name(p, "123456789012345678901", 21);
  EXPECT_TRUE(has_number_name(p));
  EXPECT_EQ(number_name_length(p), 21);
  EXPECT_EQ(integer(p), 123456); /* the value is untouched */
  zv_pointer m = make_mutable_integer(sc, 5);
  set_number_name(m, "5", 1);
  // A mutable cell may change its value in place, which would leave a cached text describing the
  // old number, so it takes no name.
  EXPECT_FALSE(has_number_name(m));

  /* The shared constants (every interpreter of the process reads them, on any
   * thread) are never written: the printer's offer of a name (it caches only
   * through set_number_name) is refused, and the names they got at start-up
   * stay. */
  zv_pointer shared[] = {small_ints[10], small_ints[NUM_SMALL_INTS - 1], real_pi, arity_not_set};
  // The chosen constants start without a name, so an accepted offer would show up in
  // has_number_name. Printing them through show counts as an offer too, made before the direct
  // one.
  for (zv_pointer x : shared) {
    std::string text = show(sc, x);
    set_number_name(x, text.c_str(), (int32_t)text.size());
    EXPECT_FALSE(has_number_name(x)) << text;
  }
  // Constants that already have a name need a different check: the offered "x" must not replace
  // the text that is there.
  set_number_name(small_ints[7], "x", 1);
  EXPECT_STREQ(number_name(small_ints[7]), "7");
  set_number_name(mostfix, "x", 1);
  EXPECT_STREQ(number_name(mostfix), "9223372036854775807");
  /* an ordinary cell still caches */
  zv_pointer big = zv_make_integer(sc, 8192);
  set_number_name(big, "8192", 4);
  EXPECT_STREQ(number_name(big), "8192");
}

TEST_F(Numbers, HostAccessors) {
  zv_pointer r15 = zv_make_real(sc, 1.5), c12 = zv_make_complex(sc, 1.0, 2.0), q34 = make_ratio(sc, 3, 4);
  // Host accessors given the wrong kind return a neutral value and raise nothing: 0 for an integer
  // or numerator, 1 for a denominator, 0.0 for a real. A ratio still converts, so zv_real of 3/4
  // is 0.75.
  EXPECT_EQ(zv_integer(r15), 0);
  EXPECT_EQ(zv_real(c12), 0.0);
  EXPECT_EQ(zv_numerator(r15), 0);
  EXPECT_EQ(zv_denominator(r15), 1);
  EXPECT_EQ(zv_numerator(q34), 3);
  EXPECT_EQ(zv_numerator(zv_make_integer(sc, 7)), 7);
  EXPECT_EQ(zv_real_part(q34), 0.75);
  EXPECT_EQ(zv_real_part(c12), 1.0);
  EXPECT_EQ(zv_imag_part(c12), 2.0);
  EXPECT_EQ(zv_imag_part(r15), 0.0);
  EXPECT_EQ(zv_real(q34), 0.75);
  EXPECT_EQ(zv_real_part(sc->T), 0.0);
  EXPECT_EQ(zv_number_to_real(sc, q34), 0.75);
  EXPECT_EQ(zv_number_to_integer(sc, zv_make_integer(sc, -9)), -9);
  EXPECT_EQ(zv_to_c_complex(c12), zv_complex(1.0, 2.0));

  // zv_round sends halves away from zero, so 2.5 gives 3 and -2.5 gives -3. round_per_r7rs, tested
  // at the end, sends both to the even neighbour instead.
  struct {
    double x, r;
  } rounds[] = {{2.5, 3.0}, {-2.5, -3.0}, {0.5, 1.0}, {-0.4, -0.0}, {1.4, 1.0}};
  for (auto &r : rounds) {
    EXPECT_EQ(zv_round(r.x), r.r);
    // -0.0 and 0.0 compare equal, so the sign is checked on its own: -0.4 must round to negative
    // zero.
    EXPECT_EQ(signbit(zv_round(r.x)), signbit(r.r));
  }

  EXPECT_TRUE(is_one(int_one));
  EXPECT_TRUE(is_one(real_one));
  EXPECT_FALSE(is_one(make_ratio(sc, 3, 2)));
  EXPECT_FALSE(is_one(zv_make_complex(sc, 1.0, 1.0)));
  EXPECT_FALSE(is_one(sc->T));
}

TEST_F(Numbers, HostConversionsRaiseForTheWrongKind) {
  // The check concerns the cell's type, not its value: 2.0 is a whole number and is refused all
  // the same.
  zv_pointer err = catch_zv_error(sc, [&] { zv_number_to_integer(sc, zv_make_real(sc, 2.0)); });
  ASSERT_EQ(err, sc->wrong_type_arg_symbol);
  EXPECT_EQ(error_message(sc), "zv_number_to_integer argument, 2.0, is a real but should be an integer");
  err = catch_zv_error(sc, [&] { zv_number_to_real_with_caller(sc, zv_make_complex(sc, 1.0, 1.0), "my-caller"); });
  ASSERT_EQ(err, sc->wrong_type_arg_symbol);
  EXPECT_EQ(error_message(sc), "my-caller argument, 1.0+1.0i, is a complex number but should be a real number");
}

TEST_F(Numbers, HostPredicates) {
  // Each value is the model for one row of expected, in the same order. sc->T stands for the
  // non-numbers and must fail every predicate.
  zv_pointer vals[] = {zv_make_integer(sc, 3), make_ratio(sc, 1, 2), zv_make_real(sc, 1.5),
                       zv_make_complex(sc, 1, 2), sc->T};
  bool expected[][7] = {
      /* number complex real rational integer ratio bignum */
      {true, true, true, true, true, false, false},
      {true, true, true, true, false, true, false},
      {true, true, true, false, false, false, false},
      {true, true, false, false, false, false, false},
      {false, false, false, false, false, false, false},
  };
  for (int i = 0; i < 5; i++) {
    zv_pointer p = vals[i];
    // The order of these calls has to match the column heading above the table, since results are
    // compared by position.
    bool got[7] = {zv_is_number(p), zv_is_complex(p), zv_is_real(p), zv_is_rational(p),
                   zv_is_integer(p), zv_is_ratio(p), zv_is_bignum(p)};
    for (int j = 0; j < 7; j++) EXPECT_EQ(got[j], expected[i][j]) << i << " " << j;
  }
}

/* ---- rationalize and exactness ---- */

TEST_F(Numbers, CRationalize) {
  // The result is the simplest fraction within err of x. For 0.3 and 0.1 the interval is 0.2 to
  // 0.4, and 1/3 has the smallest denominator in it. For 3.14159 and 0.001, 22/7 misses by about
  // 0.0013, while 201/64 is within 0.00097. For 1e-10 and 1e-18 the upper end has a reciprocal
  // just above 9999999900, so the first whole denominator is 9999999901, written as 10000000000 -
  // 99.
  struct {
    double x, err;
    zv_int n, d;
  } rows[] = {{0.3, 0.1, 1, 3},      {-0.3, 0.1, -1, 3},   {0.1, 1e-12, 1, 10}, {3.14159, 0.001, 201, 64},
              {2.5, 0.6, 2, 1},      {1.5, 1e-12, 3, 2},   {1e-10, 1e-18, 1, 10000000000 - 99},
              {1e13, 0.5, 10000000000000, 1}};
  for (auto &r : rows) {
    // Both are cleared for each row, so an output left unwritten cannot pass with the previous
    // row's numbers.
    zv_int n = 0, d = 0;
    c_rationalize(r.x, r.err, &n, &d);
    EXPECT_EQ(n, r.n) << r.x;
    EXPECT_EQ(d, r.d) << r.x;
  }
  /* a quotient past the 64-bit range ends the search with a usable fraction */
  zv_int n = 0, d = 0;
  // The tolerance is just under x, so the interval's lower end is near 1e-26 and its reciprocal
  // far exceeds 2^63. Only a valid denominator is required here, not a particular fraction.
  c_rationalize(1e-10, 9.999999999999999e-11, &n, &d);
  EXPECT_GE(d, 1);
  zv_pointer z = zv_rationalize(sc, NAN, 0.1); /* no check, but no crash */
  EXPECT_TRUE(is_rational(z));
}

TEST_F(Numbers, RationalizeBuiltin) {
  // Among several integers in the interval the one nearest zero wins: 5 with 2 covers 3 to 7 and
  // gives 3, and -5 with 2.7 covers -7.7 to -2.3 and gives -3. An interval that contains zero
  // gives 0 whatever the size of the first argument, so 1e13 passes with tolerance 1e14 and is out
  // of range with the default one.
  struct {
    std::initializer_list<const char *> args;
    const char *expected;
  } rows[] = {
      {{"3/10", "1/10"}, "1/3"},
      {{".3", "1/10"}, "1/3"},
      {{"-.3", "1/10"}, "-1/3"},
      {{"5", "0.5"}, "5"},
      {{"5", "2"}, "3"},
      {{"-5", "2.7"}, "-3"},
      {{"5", "5"}, "0"},
      {{"-9223372036854775808", "2"}, "-9223372036854775806"},
      {{"-9223372036854775808", "1e19"}, "0"},
      {{"1/3", "0"}, "1/3"},
      {{"1/3", "0.0"}, "1/3"},
      {{"1/3"}, "1/3"},
      {{"1e-20"}, "0"},
      {{"1e-20", "0"}, "0"},
      {{"0.5", "0.5"}, "0"},
      {{"1e13", "1e14"}, "0"},
      {{"1", "+inf.0"}, "0"},
      {{"0.5", "+inf.0"}, "0"},
      {{"1e13"}, "out-of-range: rationalize first argument, 1e+13, is out of range (it is too large)"},
      {{"+nan.0"}, "out-of-range: rationalize first argument, +nan.0, is out of range (a normal real)"},
      {{"+inf.0"}, "out-of-range: rationalize first argument, +inf.0, is out of range (a normal real)"},
      {{"1", "+nan.0"}, "out-of-range: rationalize second argument, +nan.0, is out of range (NaN usually indicates a numerical error)"},
      {{"a"}, "wrong-type-arg: rationalize first argument, a, is a symbol but should be a real"},
      {{"1", "1+i"}, "wrong-type-arg: rationalize second argument, 1.0+1.0i, is a complex number but should be a real"},
  };
  for (auto &r : rows) EXPECT_EQ(call(g_rationalize, r.args), r.expected) << *r.args.begin();
}

// The typed variants bypass the argument list, so their results are compared with the built-in's
// on the same texts and not with a second table of answers.
TEST_F(Numbers, RationalizeVariantsMatchTheBuiltin) {
  const char *reals[] = {"0.1", "1.5", "-2.25", "3.14159", "1e-20", "123456.789"};
  for (const char *t : reals) {
    zv_pointer x = num(sc, t);
    EXPECT_EQ(show(sc, rationalize_p_d(sc, real(x))), call(g_rationalize, {t})) << t;
  }
  EXPECT_EQ(show(sc, rationalize_p_i(sc, 12)), call(g_rationalize, {"12"}));
  EXPECT_EQ(rationalize_i_i(-7), -7);
  zv_pointer err = catch_zv_error(sc, [&] { rationalize_p_d(sc, NAN); });
  EXPECT_EQ(err, sc->out_of_range_symbol);
  err = catch_zv_error(sc, [&] { rationalize_p_d(sc, 1e13); });
  EXPECT_EQ(error_message(sc), "rationalize first argument, 1e+13, is out of range (it is too large)");
}

TEST_F(Numbers, ExactAndInexact) {
  // 0.1 becomes the short 1/10 and not the exact binary fraction that the double holds. Whole
  // reals convert up to 2^53 = 9007199254740992; 1e16 lies beyond and is out of range. An infinity
  // is reported as a wrong type instead, and a ratio passes through as it is.
  struct {
    zv_function f;
    const char *arg, *expected;
  } rows[] = {
      {g_inexact_to_exact, "1.5", "3/2"},
      {g_inexact_to_exact, "0.1", "1/10"},
      {g_inexact_to_exact, "3.0", "3"},
      {g_inexact_to_exact, "-0.0", "0"},
      {g_inexact_to_exact, "1e15", "1000000000000000"},
      {g_inexact_to_exact, "9007199254740992.0", "9007199254740992"},
      {g_inexact_to_exact, "1/3", "1/3"},
      {g_inexact_to_exact, "1e16", "out-of-range: inexact->exact argument, 1e+16, is out of range (it is too large)"},
      {g_inexact_to_exact, "+inf.0", "wrong-type-arg: inexact->exact argument, +inf.0, is a real but should be a normal real"},
      {g_inexact_to_exact, "1+2i", "wrong-type-arg: inexact->exact argument, 1.0+2.0i, is a complex number but should be a real"},
      {g_exact_to_inexact, "1/3", "0.3333333333333333"},
      {g_exact_to_inexact, "7", "7.0"},
      {g_exact_to_inexact, "1+2i", "1.0+2.0i"},
      {g_exact_to_inexact, "a", "wrong-type-arg: exact->inexact argument, a, is a symbol but should be a number"},
      {g_is_exact, "1.0", "#f"},
      {g_is_exact, "1/2", "#t"},
      {g_is_exact, "1", "#t"},
      {g_is_inexact, "1+2i", "#t"},
      {g_is_inexact, "2", "#f"},
      {g_is_exact, "a", "wrong-type-arg: exact? argument, a, is a symbol but should be a number"},
      {g_is_inexact, "a", "wrong-type-arg: inexact? argument, a, is a symbol but should be a number"},
  };
  for (auto &r : rows) EXPECT_EQ(call(r.f, {r.arg}), r.expected) << r.arg;
  zv_pointer x = zv_make_real(sc, 1.5);
  // An argument that is already inexact comes back as the same cell, with no copy made.
  EXPECT_EQ(g_exact_to_inexact(sc, cons(sc, x, sc->nil)), x);
  const char *vals[] = {"1", "1/2", "1.5", "1+i"};
  for (const char *t : vals) {
    zv_pointer v = num(sc, t);
    EXPECT_EQ(is_exact_b_7p(sc, v) ? "#t" : "#f", call(g_is_exact, {t}));
    EXPECT_EQ(is_inexact_b_7p(sc, v) ? "#t" : "#f", call(g_is_inexact, {t}));
  }
}

/* ---- accessors and predicates ---- */

TEST_F(Numbers, AccessorBuiltins) {
  // The zero returned as imaginary part follows the exactness of the argument: 5 and 1/2 give 0,
  // while 5.0 gives 0.0. The text 6/4 is reduced as it is read, so its numerator is 3.
  struct {
    zv_function f;
    const char *arg, *expected;
  } rows[] = {
      {g_real_part, "3/4", "3/4"},
      {g_real_part, "1.5+2.5i", "1.5"},
      {g_imag_part, "5", "0"},
      {g_imag_part, "5.0", "0.0"},
      {g_imag_part, "1+2i", "2.0"},
      {g_imag_part, "1/2", "0"},
      {g_numerator, "6/4", "3"},
      {g_denominator, "6/4", "2"},
      {g_denominator, "7", "1"},
      {g_numerator, "-7", "-7"},
      {g_numerator, "0.5", "wrong-type-arg: numerator argument, 0.5, is a real but should be an integer or a ratio"},
      {g_real_part, "a", "wrong-type-arg: real-part argument, a, is a symbol but should be a number"},
      {g_imag_part, "a", "wrong-type-arg: imag-part argument, a, is a symbol but should be a number"},
  };
  for (auto &r : rows) EXPECT_EQ(call(r.f, {r.arg}), r.expected) << r.arg;
  zv_pointer q = make_ratio(sc, 3, 4);
  // A real number is its own real part, so the argument cell itself must come back; for the
  // ratio's imaginary part it must be the shared zero.
  EXPECT_EQ(g_real_part(sc, cons(sc, q, sc->nil)), q);
  EXPECT_EQ(g_imag_part(sc, cons(sc, q, sc->nil)), int_zero);
  const char *vals[] = {"1", "-3/4", "2.5", "1.5-2i"};
  for (const char *t : vals) {
    zv_pointer v = num(sc, t);
    EXPECT_EQ(show(sc, real_part_p_p(sc, v)), call(g_real_part, {t}));
    EXPECT_EQ(show(sc, imag_part_p_p(sc, v)), call(g_imag_part, {t}));
  }
  EXPECT_EQ(numerator_i_7p(sc, num(sc, "-6/4")), -3);
  EXPECT_EQ(denominator_i_7p(sc, num(sc, "-6/4")), 2);
  EXPECT_EQ(numerator_i_7p(sc, num(sc, "9")), 9);
  EXPECT_EQ(denominator_i_7p(sc, num(sc, "9")), 1);
  EXPECT_EQ(catch_zv_error(sc, [&] { numerator_i_7p(sc, num(sc, "1.5")); }), sc->wrong_type_arg_symbol);
}

TEST_F(Numbers, TypePredicates) {
  const char *vals[] = {"1", "-1", "255", "256", "1/2", "1.0", "255.0", "1+2i", "+nan.0", "a"};
  // Letter i of answers belongs to vals[i]. For bytes, 1 and 255 pass while -1, 256 and the real
  // 255.0 fail. NaN counts as a real and a float but not as a rational.
  struct {
    zv_function f;
    const char *answers; /* one letter per value: t or f */
  } rows[] = {
      {g_is_number, "ttttttttt" "f"},   {g_is_complex, "tttttttttf"}, {g_is_real, "tttttttftf"},
      {g_is_rational, "ttttt" "fffff"}, {g_is_integer, "ttttffffff"}, {g_is_byte, "tftfffffff"},
      {g_is_float, "fffffttftf"},       {g_is_bignum, "ffffffffff"},  {g_is_nan, "fffffffftf"},
      {g_is_infinite, "ffffffffff"},
  };
  // Each answers string needs exactly ten letters, one per value; a split literal such as "ttttt"
  // "fffff" is joined by the compiler into ten.
  for (auto &r : rows)
    for (int i = 0; i < 10; i++)
      EXPECT_EQ(call(r.f, {vals[i]}), r.answers[i] == 't' ? "#t" : "#f") << vals[i] << " " << r.answers;
  // For a complex number one bad part is enough: a NaN or infinite imaginary part decides the
  // answer although the real part is 1. 1e308 is large but still below the double limit of about
  // 1.8e308.
  EXPECT_EQ(call(g_is_nan, {"1+nan.0i"}), "#t");
  EXPECT_EQ(call(g_is_infinite, {"-inf.0"}), "#t");
  EXPECT_EQ(call(g_is_infinite, {"1e308"}), "#f");
  EXPECT_EQ(call(g_is_infinite, {"1+inf.0i"}), "#t");
  /* the b_p variants agree with the built-ins */
  for (const char *t : vals) {
    zv_pointer v = num(sc, t);
    EXPECT_EQ(zv_is_number(v) ? "#t" : "#f", call(g_is_number, {t}));
    EXPECT_EQ(zv_is_integer(v) ? "#t" : "#f", call(g_is_integer, {t}));
    EXPECT_EQ(zv_is_rational(v) ? "#t" : "#f", call(g_is_rational, {t}));
    EXPECT_EQ(zv_is_real(v) ? "#t" : "#f", call(g_is_real, {t}));
    EXPECT_EQ(zv_is_complex(v) ? "#t" : "#f", call(g_is_complex, {t}));
    EXPECT_EQ(is_float_b(v) ? "#t" : "#f", call(g_is_float, {t}));
    EXPECT_EQ(is_byte(v) ? "#t" : "#f", call(g_is_byte, {t}));
    EXPECT_EQ(is_nan_b_7p(sc, v) ? "#t" : "#f", call(g_is_nan, {t}));
    EXPECT_EQ(is_infinite_b_7p(sc, v) ? "#t" : "#f", call(g_is_infinite, {t}));
  }
}

TEST_F(Numbers, ParityAndSign) {
  // The -3 rows matter because -3 % 2 is -1 in C++, so a parity test that looked for 1 would miss
  // negative odd numbers. Negative zero is zero and not negative, and NaN is neither positive nor
  // negative. zero? accepts complex numbers, while the sign tests insist on a real.
  struct {
    zv_function f;
    const char *arg, *expected;
  } rows[] = {
      {g_is_even, "-3", "#f"},
      {g_is_odd, "-3", "#t"},
      {g_is_even, "0", "#t"},
      {g_is_odd, "-9223372036854775808", "#f"},
      {g_is_even, "2.0", "wrong-type-arg: even? argument, 2.0, is a real but should be an integer"},
      {g_is_odd, "1/2", "wrong-type-arg: odd? argument, 1/2, is a ratio but should be an integer"},
      {g_is_zero, "-0.0", "#t"},
      {g_is_zero, "+nan.0", "#f"},
      {g_is_zero, "0+1i", "#f"},
      {g_is_zero, "0", "#t"},
      {g_is_zero, "1/2", "#f"},
      {g_is_zero, "a", "wrong-type-arg: zero? argument, a, is a symbol but should be a number"},
      {g_is_positive, "-1/2", "#f"},
      {g_is_negative, "-1/2", "#t"},
      {g_is_positive, "+nan.0", "#f"},
      {g_is_negative, "+nan.0", "#f"},
      {g_is_negative, "-0.0", "#f"},
      {g_is_positive, "1e-300", "#t"},
      {g_is_positive, "1+1i", "wrong-type-arg: positive? argument, 1.0+1.0i, is a complex number but should be a real"},
      {g_is_negative, "a", "wrong-type-arg: negative? argument, a, is a symbol but should be a real"},
  };
  for (auto &r : rows) EXPECT_EQ(call(r.f, {r.arg}), r.expected) << r.arg;

  // All of these are real numbers, complex values and symbols being left out, because the variants
  // below are called outside catch_zv_error and the sign tests raise for those kinds.
  const char *vals[] = {"0", "7", "-8", "1/2", "-3/4", "0.0", "-2.5", "+nan.0"};
  for (const char *t : vals) {
    zv_pointer v = num(sc, t);
    EXPECT_EQ(show(sc, is_zero_p_p(sc, v)), call(g_is_zero, {t}));
    EXPECT_EQ(show(sc, is_positive_p_p(sc, v)), call(g_is_positive, {t}));
    EXPECT_EQ(show(sc, is_negative_p_p(sc, v)), call(g_is_negative, {t}));
    EXPECT_EQ(is_zero_b_7p(sc, v) ? "#t" : "#f", call(g_is_zero, {t}));
    // The _i variants take a bare integer, and the parity tests raise for other kinds, so this
    // block runs for whole numbers alone.
    if (is_integer(v)) {
      zv_int n = integer(v);
      EXPECT_EQ(is_zero_i(n) ? "#t" : "#f", call(g_is_zero, {t}));
      EXPECT_EQ(is_positive_i(n) ? "#t" : "#f", call(g_is_positive, {t}));
      EXPECT_EQ(is_negative_i(n) ? "#t" : "#f", call(g_is_negative, {t}));
      EXPECT_EQ(is_even_i(n) ? "#t" : "#f", call(g_is_even, {t}));
      EXPECT_EQ(is_odd_i(n) ? "#t" : "#f", call(g_is_odd, {t}));
      EXPECT_EQ(show(sc, is_even_p_p(sc, v)), call(g_is_even, {t}));
      EXPECT_EQ(show(sc, is_odd_p_p(sc, v)), call(g_is_odd, {t}));
      EXPECT_EQ(is_even_b_7p(sc, v) ? "#t" : "#f", call(g_is_even, {t}));
    }
    if (is_t_real(v)) {
      double d = real(v);
      EXPECT_EQ(is_zero_d(d) ? "#t" : "#f", call(g_is_zero, {t}));
      EXPECT_EQ(is_positive_d(d) ? "#t" : "#f", call(g_is_positive, {t}));
      EXPECT_EQ(is_negative_d(d) ? "#t" : "#f", call(g_is_negative, {t}));
    }
  }
}

TEST_F(Numbers, IntegerLength) {
  // Counts the bits needed without the sign. A negative n counts like its complement -n - 1: -8
  // becomes 7 and needs 3 bits, -9 becomes 8 and needs 4, and -1 becomes 0 and needs none. The
  // minimum integer therefore gives 63, the same as the maximum.
  struct {
    const char *arg, *expected;
  } rows[] = {{"0", "0"},   {"255", "8"}, {"256", "9"}, {"-1", "0"}, {"-8", "3"}, {"-9", "4"},
              {"9223372036854775807", "63"}, {"-9223372036854775808", "63"}, {"4294967296", "33"},
              {"1.0", "wrong-type-arg: integer-length first argument, 1.0, is a real but should be an integer"}};
  for (auto &r : rows) {
    EXPECT_EQ(call(g_integer_length, {r.arg}), r.expected) << r.arg;
    zv_pointer v = num(sc, r.arg);
    // The row for 1.0 expects an error text and has no integer to pass, so the typed variant is
    // skipped for it.
    if (is_integer(v)) {
      EXPECT_EQ(std::to_string(integer_length_i_i(integer(v))), r.expected);
    }
  }
}

TEST_F(Numbers, IntegerDecodeFloat) {
  // The value is mantissa * 2^exponent * sign. 1.0 is 2^52 * 2^-52, hence 4503599627370496 and
  // -52; -1.5 has the mantissa 1.5 * 2^52 with the sign apart. Both zeros report sign 1. Infinity
  // is decoded from its raw exponent field, 2047 - 1075 = 972, and the smallest subnormal keeps
  // its bare mantissa of 1.
  struct {
    const char *arg, *expected;
  } rows[] = {{"1.0", "(4503599627370496 -52 1)"},
              {"-1.5", "(6755399441055744 -52 -1)"},
              {"0.5", "(4503599627370496 -53 1)"},
              {"0.0", "(0 0 1)"},
              {"-0.0", "(0 0 1)"},
              {"+inf.0", "(4503599627370496 972 1)"},
              {"4.9406564584124654e-324", "(1 -1074 1)"},
              {"1", "wrong-type-arg: integer-decode-float argument, 1, is an integer but should be a non-rational real"}};
  for (auto &r : rows) EXPECT_EQ(call(g_integer_decode_float, {r.arg}), r.expected) << r.arg;
}

/* ---- rounding ---- */

TEST_F(Numbers, Rounding) {
  // The columns are floor, ceiling, truncate and round, and the results are exact integers even
  // for real arguments, so -0.5 gives a plain 0 for ceiling. Round sends ties to the even
  // neighbour: 5/2 gives 2 and 7/2 gives 4. The last row is -4611686018427387903.5, whose even
  // neighbour is the one ending in 904.
  struct {
    const char *arg, *fl, *ce, *tr, *ro;
  } rows[] = {
      {"-7/2", "-4", "-3", "-3", "-4"},   {"7/2", "3", "4", "3", "4"},       {"5/2", "2", "3", "2", "2"},
      {"-5/2", "-3", "-2", "-2", "-2"},   {"7/3", "2", "3", "2", "2"},       {"8/3", "2", "3", "2", "3"},
      {"-0.5", "-1", "0", "0", "0"},      {"0.5", "0", "1", "0", "0"},       {"1.5", "1", "2", "1", "2"},
      {"-2.5", "-3", "-2", "-2", "-2"},   {"2.6", "2", "3", "2", "3"},       {"-1.5", "-2", "-1", "-1", "-2"},
      {"5", "5", "5", "5", "5"},          {"9007199254740992.0", "9007199254740992", "9007199254740992", "9007199254740992", "9007199254740992"},
      {"-9223372036854775807/2", "-4611686018427387904", "-4611686018427387903", "-4611686018427387903", "-4611686018427387904"},
  };
  for (auto &r : rows) {
    EXPECT_EQ(call(g_floor, {r.arg}), r.fl) << r.arg;
    EXPECT_EQ(call(g_ceiling, {r.arg}), r.ce) << r.arg;
    EXPECT_EQ(call(g_truncate, {r.arg}), r.tr) << r.arg;
    EXPECT_EQ(call(g_round, {r.arg}), r.ro) << r.arg;
    zv_pointer v = num(sc, r.arg);
    // The _i variants return a bare integer; turning it into text lets every variant share the
    // columns used for the built-ins.
    EXPECT_EQ(std::to_string(floor_i_7p(sc, v)), r.fl);
    EXPECT_EQ(std::to_string(ceiling_i_7p(sc, v)), r.ce);
    if (is_t_real(v)) {
      EXPECT_EQ(std::to_string(floor_i_7d(sc, real(v))), r.fl);
      EXPECT_EQ(std::to_string(ceiling_i_7d(sc, real(v))), r.ce);
      EXPECT_EQ(std::to_string(truncate_i_7d(sc, real(v))), r.tr);
      EXPECT_EQ(std::to_string(round_i_7d(sc, real(v))), r.ro);
    }
    EXPECT_EQ(show(sc, floor_p_p(sc, v)), r.fl);
    EXPECT_EQ(show(sc, ceiling_p_p(sc, v)), r.ce);
    EXPECT_EQ(show(sc, truncate_p_p(sc, v)), r.tr);
    EXPECT_EQ(show(sc, round_p_p(sc, v)), r.ro);
  }
  EXPECT_EQ(floor_i_i(-3), -3);
  EXPECT_EQ(ceiling_i_i(4), 4);
  EXPECT_EQ(truncate_i_i(5), 5);
  EXPECT_EQ(round_i_i(-6), -6);
  zv_pointer big = zv_make_integer(sc, 10000);
  // 10000 is above the shared small integers, so equal addresses prove that the argument itself
  // was returned and no new cell made.
  EXPECT_EQ(ceiling_p_p(sc, big), big);
  /* exact: the midpoint test on a huge denominator does not round through doubles */
  EXPECT_EQ(call(g_round, {"4611686018427387903/4611686018427387904"}), "1");
  // The numerator is 2^53 + 1, which a double cannot hold. Dividing as doubles would start from
  // 2^53 and give 4503599627370496, one too small.
  EXPECT_EQ(call(g_ceiling, {"9007199254740993/2"}), "4503599627370497");
  EXPECT_EQ(ceiling_i_7p(sc, num(sc, "9007199254740993/2")), 4503599627370497);
}

TEST_F(Numbers, RoundingErrors) {
  // 9007199254740994.0 is the next double after 2^53, the largest real accepted in the Rounding
  // table, so the pair fixes the limit on both sides.
  struct {
    zv_function f;
    const char *arg, *expected;
  } rows[] = {
      {g_floor, "9007199254740994.0", "out-of-range: floor argument, 9007199254740994.0, is out of range (it is too large)"},
      {g_floor, "+inf.0", "out-of-range: floor argument, +inf.0, is out of range (it is infinite)"},
      {g_round, "+nan.0", "out-of-range: round argument, +nan.0, is out of range (NaN usually indicates a numerical error)"},
      {g_truncate, "-inf.0", "out-of-range: truncate argument, -inf.0, is out of range (it is infinite)"},
      {g_floor, "1+2i", "wrong-type-arg: floor argument, 1.0+2.0i, is a complex number but should be a real number"},
      {g_ceiling, "a", "wrong-type-arg: ceiling argument, a, is a symbol but should be a real"},
  };
  for (auto &r : rows) EXPECT_EQ(call(r.f, {r.arg}), r.expected) << r.arg;

  // These variants receive a bare double, yet the error must still name the operation and print
  // the value as the built-in does.
  zv_pointer err = catch_zv_error(sc, [&] { floor_i_7d(sc, INFINITY); });
  EXPECT_EQ(err, sc->out_of_range_symbol);
  EXPECT_EQ(error_message(sc), "floor argument, +inf.0, is out of range (it is infinite)");
  // Only the message is compared from here on. It is read straight after each raise because the
  // next error replaces the recorded data.
  catch_zv_error(sc, [&] { truncate_i_7d(sc, -INFINITY); });
  EXPECT_EQ(error_message(sc), "truncate argument, -inf.0, is out of range (it is infinite)");
  catch_zv_error(sc, [&] { round_i_7d(sc, NAN); });
  EXPECT_EQ(error_message(sc), "round argument, +nan.0, is out of range (NaN usually indicates a numerical error)");
  err = catch_zv_error(sc, [&] { ceiling_i_7p(sc, num(sc, "1+i")); });
  EXPECT_EQ(err, sc->wrong_type_arg_symbol);
  EXPECT_EQ(error_message(sc), "ceiling argument, 1.0+1.0i, is a complex number but should be a real number");
}

TEST_F(Numbers, RoundToEven) {
  // Halves go to the even neighbour on both sides of zero: 1.5 and 2.5 both give 2, and -1.5 and
  // -2.5 both give -2. 2.6 is no tie and goes to the nearest integer, 3.
  struct {
    double x, r;
  } rows[] = {{0.5, 0.0}, {1.5, 2.0}, {2.5, 2.0}, {-0.5, -0.0}, {-1.5, -2.0}, {-2.5, -2.0}, {2.6, 3.0}, {3.0, 3.0}};
  for (auto &r : rows) EXPECT_EQ(round_per_r7rs(r.x), r.r) << r.x;
}
