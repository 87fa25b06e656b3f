/* Numeric text: byte tables and powers, printing in radix 2-16 and the
 * shortest round-trip form, parsing tokens, digit text to reals, and the
 * # constants. */
#include <float.h>
#include <math.h>
#include <string.h>

#include <initializer_list>
#include <random>
#include <string>

#include "core/blocks.h"
#include "core/c_function_record.h"
#include "core/constants.h"
#include "core/heap.h"
#include "core/symbols.h"
#include "data/arith.h"
#include "data/lists.h"
#include "data/numbers.h"
#include "data/strings.h"
#include "fixture.h"
#include "io/ports.h"
#include "values_helpers.h"

// Checks the conversion of numbers to text and back, by comparing results with tables of expected
// strings and by round trips over random doubles. Helpers in the fixture hand text to the reader
// or a value to one of the printers and return a std::string, so most checks are plain string
// comparisons. The round-trip tests join the two directions: a double is printed, read back and
// compared. All interpreter calls share the fixture's sc, and a test that changes a setting in it,
// such as the float precision or the list of # readers, puts it back before it ends.
std::string show(zv_scheme *sc, zv_pointer p, bool quote_strings = true);
std::string error_message(zv_scheme *sc);
std::string call_text(zv_scheme *sc, zv_function f, std::initializer_list<const char *> texts);

class NumberText : public NumberScheme {
protected:
  // The result comes back as printed text, and an error as its type, a colon and its message, so
  // one column of expected strings covers both outcomes.
  std::string call(zv_function f, std::initializer_list<const char *> texts) { return call_text(sc, f, texts); }
  /* make_atom on a copy of text; the copy must come back unchanged */
  std::string atom(const char *text, int32_t radix = 10, bool want_symbol = true) {
    // make_atom takes a writable buffer, so the token is copied out of the const text. A token of
    // 1100 bytes or more would be cut by snprintf and then fail the comparison with text below.
    char buf[1100];
    snprintf(buf, sizeof(buf), "%s", text);
    zv_pointer p = make_atom(sc, buf, radix, want_symbol);
    EXPECT_STREQ(buf, text) << "token changed";
    // Every symbol becomes the same word, so a table need not repeat the token. With want_symbol
    // false a token that is not a number shows as "#f" instead.
    if (is_symbol(p)) return "symbol";
    return show(sc, p);
  }
  // The printer hands back a block that the caller owns. Its bytes are copied using the reported
  // length, and the strlen check proves that the length agrees with the terminator.
  std::string radix_text(zv_pointer p, int32_t radix, zv_int width = 0, zv_int precision = 16) {
    zv_int len;
    block_t *b = number_to_string_with_radix(sc, p, radix, width, precision, 'g', &len);
    std::string s((const char *)b->dx.data, len);
    EXPECT_EQ(strlen((const char *)b->dx.data), (size_t)len);
    // Only after s has its own copy may the block go back to the heap, since b->dx.data is not to
    // be read after that.
    liberate(sc, b);
    return s;
  }
  // Unlike the block in radix_text, the returned pointer is not released here, so the text is
  // copied at once and no test holds on to t.
  std::string base10(zv_pointer p, zv_int width, zv_int precision, char letter) {
    zv_int len;
    char *t = number_to_string_base_10(sc, p, width, precision, letter, &len);
    EXPECT_EQ(strlen(t), (size_t)len);
    return std::string(t, len);
  }
};

/* ---- tables ---- */

TEST_F(NumberText, CharacterTables) {
  // Index -1 is the usual value of EOF. The table needs a readable entry just before index 0, so a
  // reader can look up the result of a read without testing for the end first.
  EXPECT_FALSE(white_space[-1]);
  for (int c : {9, 10, 11, 12, 13, 32, 0x85, 0xa0}) EXPECT_TRUE(white_space[c]) << c;
  // The cast gives all the entries of the braced list one type, without which the loop's list type
  // could not be deduced.
  for (int c : {0, (int)'a', 0x80, 0xff}) EXPECT_FALSE(white_space[c]) << c;
  // 256 marks a byte that is no digit. It is larger than any radix, so a single "less than radix"
  // test rejects it. The uint8_t cast keeps the index from going negative where char is signed.
  EXPECT_EQ(digits[(uint8_t)'g'], 256);
  EXPECT_EQ(digits[(uint8_t)'F'], 15);
  EXPECT_EQ(digits[(uint8_t)'f'], 15);
  EXPECT_EQ(digits[(uint8_t)'7'], 7);
  EXPECT_EQ(digits[200], 256);
  for (int c = 0; c < 256; c++) {
    // These are the bytes that cannot be part of a name. The set is narrower than white_space: 11,
    // 12, 0x85 and 0xa0 count as white space above and yet are accepted in names.
    bool name_ok = !(c == 0 || c == 9 || c == 10 || c == 13 || c == 32 || c == '"' || c == '(' || c == ')' || c == ';');
    EXPECT_EQ(char_ok_in_a_name[c], name_ok) << c;
    // Newline is the one control byte below 32 that needs no escape in a string. Bytes from 160 up
    // are left alone too, while 127 to 159 are escaped.
    bool slash = (c < 32 && c != 10) || (c >= 127 && c < 160) || c == '\\' || c == '"';
    EXPECT_EQ(slashify_table[c], slash) << c;
    // A symbol needs escaping for either reason: '(' is fine inside a string but would end a name,
    // so it is set here and clear in slashify_table.
    EXPECT_EQ(symbol_slashify_table[c], slash || !name_ok) << c;
    EXPECT_EQ(exponent_table[c], c == 'e' || c == 'E' || c == '@') << c;
    EXPECT_EQ(number_table[c], (c >= '0' && c <= '9') || c == '.' || c == '+' || c == '-' || c == '#') << c;
  }
}

TEST_F(NumberText, PowersAndDigitCounts) {
  // Entry r is the largest n for which r to the power n is at most 2^63, so n digits fit whatever
  // they are. Radix 10 gives 18, because 10^19 is past 2^63; radix 8 gives 21, because 8^21 is
  // exactly 2^63. Radixes 0 and 1 have no digits and hold 0.
  int expected[] = {0, 0, 63, 39, 31, 27, 24, 22, 21, 19, 18, 18, 17, 17, 16, 16, 15};
  for (int r = 0; r <= 16; r++) EXPECT_EQ(zv_int_digits_by_radix[r], expected[r]) << r;
  // The comparison is exact, so dpow may not differ from pow even in the last bit, on either side
  // of an exponent of 64 in size.
  EXPECT_EQ(dpow(10, 63), pow(10.0, 63.0));
  EXPECT_EQ(dpow(10, 64), pow(10.0, 64.0));
  EXPECT_EQ(dpow(10, -65), pow(10.0, -65.0));
  EXPECT_EQ(dpow(2, -64), ldexp(1.0, -64));
  EXPECT_EQ(dpow(16, 3), 4096.0);
}

/* ---- printing ---- */

TEST_F(NumberText, DefaultRealText) {
  // The choice of notation depends on the digits as well as the size: 1e7 is written out but 1e8
  // is not, and 123456789012345680000.0 is written out while the smaller 1e20 is not. On the small
  // side 0.000001 is still written out and 1e-7 takes an exponent.
  struct {
    double x;
    const char *text;
  } rows[] = {{0.0, "0.0"},         {-0.0, "-0.0"},      {NAN, "+nan.0"},    {-NAN, "-nan.0"},
              {INFINITY, "+inf.0"}, {-INFINITY, "-inf.0"}, {1.0, "1.0"},     {0.1, "0.1"},
              {123.456, "123.456"}, {1e7, "10000000.0"}, {1e8, "1e+8"},      {1e20, "1e+20"},
              {1e100, "1e+100"},    {1e-7, "1e-7"},      {1.5e-7, "1.5e-7"}, {0.001, "0.001"},
              {0.000001, "0.000001"}, {1.2345678, "1.2345678"}, {1e-300, "1e-300"}, {-2.5, "-2.5"},
              {5e-324, "5e-324"},   {1.7976931348623157e308, "1.7976931348623157e+308"},
              {123456789012345680000.0, "123456789012345680000.0"}, {2.0 / 3.0, "0.6666666666666666"},
              {1.5e300, "1.5e+300"}, {-1.25e-10, "-1.25e-10"}, {3.0e10, "3e+10"}, {1.5e10, "1.5e+10"}, {1.5e7, "15000000.0"}};
  char buf[64];
  for (auto &r : rows) {
    // The buffer is reused from row to row and read as a C string, so a missing terminator would
    // show up as leftovers of a longer earlier text. The same text must also come out when the
    // double is wrapped in a Scheme real.
    fpconv_dtoa(r.x, buf);
    EXPECT_STREQ(buf, r.text);
    EXPECT_EQ(show(sc, zv_make_real(sc, r.x)), r.text);
  }
}

/* Every finite double prints in the fewest significant digits that read back. */
static double nan_with_bits(uint64_t bits) {
  // Copying the bytes keeps the sign and payload as given. Assigning the integer would convert its
  // numeric value instead.
  double d;
  memcpy(&d, &bits, 8);
  return d;
}

/* A NaN prints with the sign its sign bit gives, payload or none, in every
 * way of printing a real but the other radixes' (always +nan.0). */
TEST_F(NumberText, NaNTextFollowsTheSignBit) {
  // The rows cover a plain NaN, one with a payload, and one with the top fraction bit clear, each
  // with both signs. The last pair still needs a non-zero fraction, because 0x7ff0000000000000 is
  // infinity.
  const struct {
    uint64_t bits;
    const char *text;
  } rows[] = {{0x7ff8000000000000ULL, "+nan.0"}, {0xfff8000000000000ULL, "-nan.0"},
              {0x7ff8000000000123ULL, "+nan.0"}, {0xfff8000000000123ULL, "-nan.0"},
              {0x7ff0000000000001ULL, "+nan.0"}, {0xfff0000000000001ULL, "-nan.0"}};
  char buf[64];
  for (auto &r : rows) {
    double d = nan_with_bits(r.bits);
    ASSERT_TRUE(isnan(d));
    fpconv_dtoa(d, buf);
    EXPECT_STREQ(buf, r.text) << std::hex << r.bits;
    zv_pointer x = zv_make_real(sc, d);
    EXPECT_EQ(show(sc, x), r.text) << std::hex << r.bits;
    // C's own formatting spells these values "nan" or "-nan", so this route has to arrive at the
    // Scheme spelling too, and the precision must not affect it.
    EXPECT_EQ(base10(x, 0, 10, 'g'), r.text) << "C library path " << std::hex << r.bits;
    EXPECT_EQ(base10(x, 0, 3, 'f'), r.text) << "C library path " << std::hex << r.bits;
    EXPECT_EQ(radix_text(x, 2), "+nan.0");
    // The sign of the imaginary part doubles as the separator, so there is exactly one sign
    // between "1.0" and "nan.0i".
    EXPECT_EQ(show(sc, make_complex_not_0i(sc, 1.0, d)), std::string("1.0") + r.text + "i");
  }
  /* The NaNs that invalid operations make carry the sign the machine gives
   * them, and print it. */
  struct {
    zv_function f;
    std::initializer_list<const char *> args;
  } invalid[] = {{g_subtract, {"+inf.0", "+inf.0"}}, {g_multiply, {"0.0", "+inf.0"}}, {g_add, {"+inf.0", "-inf.0"}}};
  // volatile forces the subtraction to happen at run time. A compiler folding it could pick a NaN
  // sign different from the processor's, and that sign varies between machines, hence the computed
  // expectation below.
  volatile double inf = INFINITY;
  double machine_nan = inf - inf;
  for (auto &op : invalid) EXPECT_EQ(call(op.f, op.args), signbit(machine_nan) ? "-nan.0" : "+nan.0");
  /* A sign written on a NaN part is kept and prints back. */
  EXPECT_EQ(atom("1-nan.0i"), "1.0-nan.0i");
  EXPECT_EQ(atom("1+nan.0i"), "1.0+nan.0i");
  // The sign bit is checked on the value itself, so the test does not rest on the printer alone.
  // The temporary string lives until the end of the full expression, long enough for make_atom to
  // work in its buffer.
  EXPECT_TRUE(signbit(imag_part(make_atom(sc, (char *)std::string("1-nan.0i").data(), 10, false))));
}

TEST_F(NumberText, ShortestFormReadsBack) {
  // A fixed seed gives the same sequence in every run, so a failure can be repeated.
  std::mt19937_64 rng(12345);
  char buf[64], shortest[64];
  for (int i = 0; i < 200000; i++) {
    uint64_t b = rng();
    // Clearing the exponent field and keeping sign and fraction leaves a subnormal, or zero when
    // the fraction is zero as well.
    if (i % 4 == 1) b &= 0x800fffffffffffffULL;  /* subnormals */
    // Clearing the fraction leaves only sign and exponent. At a power of two the gap to the next
    // double below is usually half the gap above, which makes the shortest text harder to find.
    if (i % 4 == 2) b &= 0xfff0000000000000ULL;  /* powers of two */
    double d;
    memcpy(&d, &b, 8);
    // This gives values with few decimal digits, as people write them: 123456 over 10^3 is
    // 123.456.
    if (i % 4 == 3) d = (double)(rng() % 1000000) / pow(10.0, (double)(rng() % 15));
    // The masks can produce infinities and zeros. Zero has no significant digit, so the searches
    // for a non-zero digit below would find nothing.
    if (isnan(d) || isinf(d) || d == 0.0) continue;
    fpconv_dtoa(d, buf);
    ASSERT_EQ(strtod(buf, NULL), d) << buf;
    // p becomes the smallest number of significant digits at which C's correctly rounded output
    // reads back as d. "%.*e" takes the digits after the point, hence p - 1. Seventeen digits are
    // enough for any double, so the loop may end at 17 without trying it.
    int p = 1;
    for (; p < 17; p++) {
      snprintf(shortest, sizeof(shortest), "%.*e", p - 1, d);
      if (strtod(shortest, NULL) == d) break;
    }
    /* significant digits of our text, without leading or padding zeros */
    std::string digs;
    // Stopping at 'e' keeps the exponent's digits out of the count; sign and point are skipped as
    // non-digits.
    for (const char *q = buf; *q && *q != 'e'; q++)
      if (*q >= '0' && *q <= '9') digs += *q;
    // Zeros at both ends only place the decimal point. "0.00125" collects "000125", so a is 3, z
    // is 5 and the count is 3; "10000000.0" counts as 1.
    size_t a = digs.find_first_not_of('0'), z = digs.find_last_not_of('0');
    // The bound is "at most" because a shorter text may read back as d without being d rounded to
    // that many digits, and the snprintf loop tries only rounded texts.
    ASSERT_LE((int)(z - a + 1), p) << buf << " vs " << shortest;
  }
}

TEST_F(NumberText, DecimalTextWithWidthAndPrecision) {
  // The width is a minimum that pads on the left: "42" gets four spaces to reach 6. A text already
  // wider than the width is not cut.
  EXPECT_EQ(base10(num(sc, "42"), 6, 16, 'g'), "    42");
  EXPECT_EQ(base10(num(sc, "-1/3"), 6, 16, 'g'), "  -1/3");
  EXPECT_EQ(base10(num(sc, "1/3"), 0, 16, 'g'), "1/3");
  // C's %g would write 1.0 as "1", which reads back as an integer, so the result must still carry
  // ".0". A text with an exponent, such as "1e+20", needs no such mark.
  EXPECT_EQ(base10(num(sc, "1.0"), 0, 10, 'g'), "1.0");
  EXPECT_EQ(base10(num(sc, "1e20"), 0, 10, 'g'), "1e+20");
  EXPECT_EQ(base10(num(sc, "1.5"), 0, 3, 'f'), "1.500");
  EXPECT_EQ(base10(num(sc, "1.5"), 0, 2, 'e'), "1.50e+00");
  EXPECT_EQ(base10(num(sc, "1.5"), 8, 2, 'f'), "    1.50");
  EXPECT_EQ(base10(num(sc, "+inf.0"), 0, 10, 'g'), "+inf.0");
  EXPECT_EQ(base10(num(sc, "-inf.0"), 0, 10, 'g'), "-inf.0");
  EXPECT_EQ(base10(num(sc, "1+2i"), 0, 16, 'g'), "1.0+2.0i");
  EXPECT_EQ(base10(num(sc, "1-2i"), 0, 16, 'g'), "1.0-2.0i");
  EXPECT_EQ(base10(num(sc, "1+inf.0i"), 0, 16, 'g'), "1.0+inf.0i");
  // The width applies to the whole complex number and not to each part: the text has 8 characters,
  // so 4 spaces bring it to 12.
  EXPECT_EQ(base10(num(sc, "1+2i"), 12, 16, 'g'), "    1.0+2.0i");
  EXPECT_EQ(base10(num(sc, "-9223372036854775808"), 0, 16, 'g'), "-9223372036854775808");
  /* a large precision grows the buffer instead of overrunning it */
  std::string big = base10(num(sc, "1e300"), 0, 5000, 'f');
  // In fixed notation 1e300 has 301 digits before the point, then the point, then the 5000
  // decimals asked for.
  EXPECT_EQ(big.size(), (size_t)(301 + 1 + 5000));
  std::string wide = base10(num(sc, "12"), 3000, 16, 'g');
  EXPECT_EQ(wide.size(), 3000u);
}

TEST_F(NumberText, FloatifyAndIntegerText) {
  // floatify edits the text in place and updates the length through the pointer. The arrays leave
  // room for growth: "42" gains ".0" and goes from 2 to 4 characters, "inf" gains a sign as well,
  // and "1.5" stays as it is.
  char a[16] = "42", b[16] = "inf", c[16] = "1.5", d[16] = "-inf";
  zv_int la = 2, lb = 3, lc = 3, ld = 4;
  EXPECT_STREQ(floatify(a, &la), "42.0");
  EXPECT_EQ(la, 4);
  EXPECT_STREQ(floatify(b, &lb), "+inf.0");
  EXPECT_STREQ(floatify(c, &lc), "1.5");
  EXPECT_STREQ(floatify(d, &ld), "-inf.0");
  zv_int len;
  // The most negative integer has no positive counterpart in 64 bits, so a printer cannot simply
  // negate it and print the digits. Its 19 digits and the sign make 20.
  EXPECT_STREQ(integer_to_string(sc, ZV_INT_MIN, &len), "-9223372036854775808");
  EXPECT_EQ(len, 20);
  EXPECT_STREQ(integer_to_string_no_length(sc, -17), "-17");
  char buf[80];
  // A radix outside 2 to 16 is reported by a length of 0, not by an error.
  EXPECT_EQ(integer_to_string_any_base(buf, 255, 1), 0);
  EXPECT_EQ(integer_to_string_any_base(buf, 255, 17), 0);
  // The longest result there is: 2^63 in binary is a 1 and 63 zeros, and the sign makes 65
  // characters. With the terminator it needs 66 of the 80 bytes.
  EXPECT_EQ(integer_to_string_any_base(buf, ZV_INT_MIN, 2), 65);
  EXPECT_EQ(std::string(buf), "-1" + std::string(63, '0'));
  integer_to_string_any_base(buf, ZV_INT_MIN, 16);
  EXPECT_STREQ(buf, "-8000000000000000");
  integer_to_string_any_base(buf, -255, 2);
  EXPECT_STREQ(buf, "-11111111");
}

TEST_F(NumberText, RadixText) {
  // The exponent counts powers of the radix and is itself written in decimal: 2^70 in radix 2 is
  // "1.0e70". In radix 16 'e' is a digit, so '@' introduces the exponent: 1e20 has 17 hex digits
  // and ends in "@16". Negative zero and NaN lose their sign here, while infinity keeps it.
  struct {
    const char *num;
    int32_t radix;
    const char *text;
  } rows[] = {{"255", 16, "ff"},          {"-255", 2, "-11111111"},  {"0.5", 2, "0.1"},
              {"1/3", 3, "1/10"},          {"0", 7, "0"},             {"2.0", 2, "10.0"},
              {"-0.75", 2, "-0.11"},       {"-0.0", 2, "0.0"},        {"+nan.0", 8, "+nan.0"},
              {"-inf.0", 8, "-inf.0"},     {"1180591620717411303424.0", 2, "1.0e70"},
              {"1e20", 16, "5.6bc75e2d631@16"}, {"1.5+0.5i", 2, "1.1+0.1i"}, {"12", 10, "12"},
              {"0.1", 10, "0.1"}};
  for (auto &r : rows) EXPECT_EQ(radix_text(num(sc, r.num), r.radix), r.text) << r.num << " " << r.radix;
  EXPECT_EQ(radix_text(num(sc, "255"), 16, 5), "   ff");
  EXPECT_EQ(radix_text(num(sc, "1/2"), 2, 6), "  1/10");
  EXPECT_EQ(radix_text(num(sc, "0.5"), 2, 6), "   0.1");
  /* the fraction stops at the precision, which may exceed any fixed buffer */
  std::string third = radix_text(num(sc, "0.3333333333333333"), 2, 0, 2000);
  // Two characters for "0." and at most 2000 digits stay within this bound. A third in binary
  // repeats 01, which gives the prefix checked next.
  EXPECT_LE(third.size(), 2003u);
  EXPECT_EQ(third.substr(0, 6), "0.0101");
  std::string tenth = radix_text(num(sc, "0.1"), 3, 0, 100000);
  // A tenth has no finite form in radix 3, so digits could go on up to the precision of 100000.
  // The printer has to stop by itself long before that.
  EXPECT_LT(tenth.size(), 1200u);
  std::string pi = radix_text(num(sc, "3.141592653589793"), 16, 0, 5);
  // The digits are cut, not rounded: the sixth fraction digit of pi in hex is a, which would round
  // the last 6 up to 7.
  EXPECT_EQ(pi, "3.243f6");
  std::string wide = radix_text(num(sc, "1.5"), 2, 1000, 16);
  EXPECT_EQ(wide.size(), 1000u);
}

TEST_F(NumberText, NumberToStringBuiltin) {
  // Results are compared as printed Scheme strings, hence the quotes inside the expected text. The
  // error rows name the offending argument by position.
  struct {
    std::initializer_list<const char *> args;
    const char *expected;
  } rows[] = {
      {{"255", "16"}, "\"ff\""},
      {{"-255", "2"}, "\"-11111111\""},
      {{"0.5", "2"}, "\"0.1\""},
      {{"1/3", "3"}, "\"1/10\""},
      {{"1e20", "16"}, "\"5.6bc75e2d631@16\""},
      {{"1.5"}, "\"1.5\""},
      {{"123"}, "\"123\""},
      {{"1+2i"}, "\"1.0+2.0i\""},
      {{"12", "1"}, "out-of-range: number->string second argument, 1, is out of range (it should be between 2 and 16)"},
      {{"12", "17"}, "out-of-range: number->string second argument, 17, is out of range (it should be between 2 and 16)"},
      {{"12", "2.0"}, "wrong-type-arg: number->string second argument, 2.0, is a real but should be an integer"},
      {{"a"}, "wrong-type-arg: number->string first argument, a, is a symbol but should be a number"},
  };
  for (auto &r : rows) EXPECT_EQ(call(g_number_to_string, r.args), r.expected) << *r.args.begin();

  // The setting changes how the builtin formats reals, yet 1.0 must keep its ".0" and 1e20 its
  // short form. It goes back to 16 for the checks that follow.
  sc->float_format_precision = 10;
  EXPECT_EQ(call(g_number_to_string, {"1.0"}), "\"1.0\"");
  EXPECT_EQ(call(g_number_to_string, {"1e20"}), "\"1e+20\"");
  sc->float_format_precision = 16;

  // The direct entry points take their arguments without a list. Each must give the same text as
  // the general builtin, for integers, ratios, reals and complex numbers alike.
  const char *vals[] = {"7", "-1/3", "2.5", "1-i", "9223372036854775807"};
  for (const char *t : vals) {
    zv_pointer v = num(sc, t);
    EXPECT_EQ(show(sc, number_to_string_p_p(sc, v)), call(g_number_to_string, {t}));
    EXPECT_EQ(show(sc, number_to_string_p_pp(sc, v, zv_make_integer(sc, 7))), call(g_number_to_string, {t, "7"}));
    // number_to_string_p_i takes a raw machine integer, so it can be compared only for the integer
    // values.
    if (is_integer(v)) {
      EXPECT_EQ(show(sc, number_to_string_p_i(sc, integer(v))), call(g_number_to_string, {t}));
    }
  }
  zv_pointer err = catch_zv_error(sc, [&] { number_to_string_p_pp(sc, num(sc, "1"), num(sc, "20")); });
  EXPECT_EQ(err, sc->out_of_range_symbol);
  err = catch_zv_error(sc, [&] { number_to_string_p_p(sc, sc->T); });
  EXPECT_EQ(err, sc->wrong_type_arg_symbol);
}

TEST_F(NumberText, HostNumberToString) {
  // This entry point differs from the builtin on the same input: 0.1 prints with 20 decimals
  // instead of the shortest form, and an unusable radix such as 99 falls back to decimal instead
  // of raising an error.
  struct {
    const char *num;
    zv_int radix;
    const char *text;
  } rows[] = {{"255", 16, "ff"}, {"1/3", 10, "1/3"}, {"0.1", 10, "0.10000000000000000555"}, {"2.5", 2, "10.1"},
              {"12", 99, "12"}};
  for (auto &r : rows) {
    // The caller owns the returned C string and releases it with free, not with liberate.
    char *s = zv_number_to_string(sc, num(sc, r.num), r.radix);
    EXPECT_STREQ(s, r.text);
    free(s);
  }
}

/* ---- parsing ---- */

TEST_F(NumberText, StringToInteger) {
  // Reading stops at the first byte that is no digit in the radix, so "12/5" gives 12 and "zz"
  // gives 0. Leading zeros do not count towards the size. In radix 16 the sign matters only below
  // 2^63: -7fffffffffffffff is negated, while ffffffffffffffff gives -1 with or without a minus.
  struct {
    const char *text;
    int32_t radix;
    zv_int value;
    bool overflow;
  } rows[] = {
      {"9223372036854775807", 10, ZV_INT_MAX, false},
      {"-9223372036854775808", 10, ZV_INT_MIN, false},
      {"-09223372036854775808", 10, ZV_INT_MIN, false},
      {"9223372036854775808", 10, 0, true},
      {"99999999999999999999999", 10, 0, true},
      {"-9223372036854775809", 10, 0, true},
      {"7fffffffffffffff", 16, ZV_INT_MAX, false},
      {"-8000000000000000", 16, ZV_INT_MIN, false},
      /* sixteen hex digits: the 64-bit pattern, whatever the sign */
      {"8000000000000000", 16, ZV_INT_MIN, false},
      {"ffffffffffffffff", 16, -1, false},
      {"-ffffffffffffffff", 16, -1, false},
      {"+00fffffffffffffffe", 16, -2, false},
      {"-7fffffffffffffff", 16, -ZV_INT_MAX, false},
      {"10000000000000000", 16, 0, true},
      {"8000000000000000a", 16, 0, true},
      {"8000000000000000/3", 16, ZV_INT_MIN, false},
      /* 2^63 in another radix: the most negative integer, whatever the sign */
      {"-1" "000000000000000000000000000000000000000000000000000000000000000", 2, ZV_INT_MIN, false},
      {"1" "000000000000000000000000000000000000000000000000000000000000000", 2, ZV_INT_MIN, false},
      {"1000000000000000000000", 8, ZV_INT_MIN, false},
      {"-1000000000000000000000", 8, ZV_INT_MIN, false},
      /* one past it, and values that wrap past 2^64 onto 2^63, overflow */
      {"1" "000000000000000000000000000000000000000000000000000000000000001", 2, 0, true},
      {"10000000000000000000001", 8, 0, true},
      {"5501203013133131110411040", 6, 0, true}, /* 6 x 2^62: 2^63 modulo 2^64 */
      {"1" "000000000000000000000000000000000000000000000000000000000000000" "0", 2, 0, true},
      {"+0017", 10, 17, false},
      {"12/5", 10, 12, false},
      {"zz", 36 > 16 ? 16 : 16, 0, false},
      {"777", 8, 511, false},
  };
  for (auto &r : rows) {
    // The flag starts as false for each row, so a true from an earlier row cannot carry over.
    bool overflow = false;
    zv_int v = string_to_integer(r.text, r.radix, &overflow);
    EXPECT_EQ(overflow, r.overflow) << r.text;
    // On overflow the returned value has no meaning to rely on, so the 0 in those rows is only a
    // filler.
    if (!r.overflow) {
      EXPECT_EQ(v, r.value) << r.text;
    }
  }
}

TEST_F(NumberText, DigitTextToReals) {
  // The exponent is a power of the radix: "1.8@1" in radix 16 is 1.5 times 16, and "1.1e1" in
  // radix 2 is 1.5 times 2. Exponents too big for 32 bits must still end in infinity or zero, and
  // "0.1e309" must not overflow although 1e309 alone would.
  struct {
    const char *text;
    int32_t radix;
    double value;
  } rows[] = {
      {"1.5", 10, 1.5},
      {"123.456", 10, 123.0 + 456.0 * dpow(10, -3)},
      {"100.0", 10, 100.0},
      {"1e400", 10, INFINITY},
      {"1e-400", 10, 0.0},
      {"-0.0", 10, -0.0},
      {"-0.0e30", 10, -0.0},
      {"-0.0e30", 2, -0.0},
      {"-0.000e-5", 10, -0.0},
      {"0.1234567890123456789012e20", 10, 12345678901234567890.0},
      {"1.8@1", 16, 24.0},
      {"1.1e1", 2, 3.0},
      {"1e99999999999", 10, INFINITY},
      {"1e-99999999999", 10, 0.0},
      {"1e2147483647", 10, INFINITY},
      {".5", 10, 0.5},
      {"12345678901234567890.5", 10, 12345678901234567890.0},
      {"0.000000000000000000000000000001", 10, 1e-30},
      {"123456789012345678901234567890e-10", 10, 12345678901234567890.0},
      {"0.1e309", 10, 1e308},
      {"1.7976931348623157e308", 10, 1.7976931348623157e308},
      {"2.5e-320", 10, 2.5e-320},
      {"2.2250738585072014e-308", 10, 2.2250738585072014e-308},
      {"0.0000000000000000000000000001e5", 10, 1e-23},
      {"0.00000000001234567890123456789", 10, 1.234567890123456789e-11},
  };
  for (auto &r : rows) {
    double d = string_to_double_with_radix_1(r.text, r.radix);
    // Zero and infinity need an exact comparison, as a relative tolerance is useless for them. The
    // sign is tested apart because -0.0 equals 0.0.
    if (r.value == 0.0 || isinf(r.value)) {
      EXPECT_EQ(d, r.value) << r.text;
      EXPECT_EQ(signbit(d), signbit(r.value)) << r.text;
    } else
      EXPECT_NEAR(d, r.value, fabs(r.value) * 1e-15) << r.text;
  }
  /* radix 10 gives the nearest double, ties to even */
  struct {
    // 2^53 + 1 lies midway between 2^53 and 2^53 + 2 and goes to the one with the even
    // significand. Adding .0001 breaks the tie, and the result moves up to 9007199254740994.
    const char *text;
    double value;
  } exact[] = {
      {"9.332636185032189e-302", 0x1p-1000},
      {"9007199254740993", 9007199254740992.0},     /* 2^53 + 1: a tie, to even */
      {"9007199254740993.0001", 9007199254740994.0},
      {"9007199254740995", 9007199254740996.0},
      {"2.4703282292062327e-324", 0.0},              /* just below half the smallest subnormal */
      {"2.4703282292062328e-324", 0x1p-1074},
      {"-2.4703282292062328e-324", -0x1p-1074},
      {"1.7976931348623158e308", 1.7976931348623157e308},
      {"1.7976931348623159e308", INFINITY},          /* past the largest double's rounding range */
      {"2.2250738585072011e-308", 0x0.fffffffffffffp-1022},
      {"0.1", 0.1},
      {"+0.1", 0.1},
      {"1@2", 100.0},
      {"1.5E-3", 0.0015},
      {"000123.4500e+1", 1234.5},
  };
  for (auto &r : exact) {
    double d = string_to_double_with_radix_1(r.text, 10);
    // Comparing bytes catches an error in the last bit and also tells -0.0 from 0.0.
    EXPECT_EQ(memcmp(&d, &r.value, 8), 0) << r.text << " gave " << d;
  }
  /* digits far beyond those that decide the rounding still decide a tie */
  std::string tie = "9007199254740993." + std::string(900, '0');
  // With 900 zeros the text is still an exact tie and goes to the even neighbour. A single 1 after
  // them, in the next check, puts it above the midpoint, so digits dropped from a long text must
  // leave a trace when they are not zero.
  EXPECT_EQ(string_to_double_with_radix_1(tie.c_str(), 10), 9007199254740992.0);
  EXPECT_EQ(string_to_double_with_radix_1((tie + "1").c_str(), 10), 9007199254740994.0);
  std::string tiny = "0." + std::string(2000, '0') + "1e2000";
  // The 1 stands at decimal place 2001 and the exponent moves it back to the first. Neither
  // 10^-2001 nor 10^2000 fits a double, so zeros and exponent have to be combined before any
  // scaling; the next check does the same from the other side.
  EXPECT_EQ(string_to_double_with_radix_1(tiny.c_str(), 10), 0.1);
  std::string big = "1" + std::string(2000, '0') + "e-2000";
  EXPECT_EQ(string_to_double_with_radix_1(big.c_str(), 10), 1.0);

  /* the smallest subnormal reads back from its printed forms, not as 0 */
  EXPECT_EQ(string_to_double_with_radix_1("5e-324", 10), 5e-324);
  EXPECT_EQ(string_to_double_with_radix_1("4.9406564584124654e-324", 10), 5e-324);
  EXPECT_EQ(string_to_double_with_radix_1("1.5", 10), 1.5);
  EXPECT_EQ(string_to_double_with_radix_1("123.456", 10), 123.0 + 456.0 * dpow(10, -3));
}

/* What the printer writes, the reader reads back as the same double, bit for
 * bit: random bit patterns, subnormals, and the extremes. */
TEST_F(NumberText, PrintedRealsReadBack) {
  char buf[64];
  // Returning an assertion result instead of a bool lets the failure message show the text that
  // went wrong.
  auto reads_back = [&](double d) {
    fpconv_dtoa(d, buf);
    zv_pointer p = make_atom(sc, buf, 10, false);
    // A real printed without a point or exponent would come back as an integer, and an unreadable
    // one as #f. Both are caught here before real(p) is used.
    if (!is_t_real(p)) return ::testing::AssertionFailure() << buf << " is not read as a real";
    double r = real(p);
    if (memcmp(&r, &d, 8) != 0) return ::testing::AssertionFailure() << buf << " reads back as " << r;
    return ::testing::AssertionSuccess();
  };
  // The values sit at the edges of the format: the largest double, the smallest normal one and its
  // subnormal neighbour, and the smallest subnormal. 1e23 lies exactly halfway between two
  // doubles, so printer and reader must agree on how the tie goes.
  const double extremes[] = {DBL_MAX, DBL_MIN, DBL_TRUE_MIN, 5e-324, 1.7976931348623157e308,
                             nextafter(DBL_MIN, 0.0), nextafter(DBL_MAX, 0.0), 2 * DBL_TRUE_MIN,
                             0x1p-1000, 1e23, 8.41e21, 5e-310, 0.1, 1.0 / 3.0, -0.0, 0.0};
  for (double d : extremes) {
    EXPECT_TRUE(reads_back(d));
    EXPECT_TRUE(reads_back(-d));
  }
  std::mt19937_64 rng(777);
  for (int i = 0; i < 300000; i++) {
    uint64_t b = rng();
    if (i % 3 == 1) b &= 0x800fffffffffffffULL; /* subnormals */
    double d;
    memcpy(&d, &b, 8);
    // A NaN's payload is not printed, so its bits could not come back from the text.
    if (isnan(d) || isinf(d)) continue;
    ASSERT_TRUE(reads_back(d));
  }
}

TEST_F(NumberText, TokensThatAreNotNumbers) {
  // The near misses show the grammar: an imaginary part needs a real part before it ("+2i" fails),
  // both halves of a ratio are plain integers ("1.5/2" and "1/-2" fail), an exponent is an integer
  // with at least one digit, and "nan" needs a sign and ".0".
  const char *tokens[] = {"+",   "-",    ".",    "...",  "1+",   "1-2",  "+.",   "-.a",   "1e",    "1e+",
                          ".e1", "1/",   "/2",   "1/-2", "1/2/3", "1.5/2", "1/2e3", "1e2.5", "12abc", "+2i",
                          "+i",  "-i",   "+inf.0i", "i",  "nan", "1ee2", "1..2", "--1", "1+2", "1+2ij"};
  for (const char *t : tokens) {
    EXPECT_EQ(atom(t), "symbol") << t;
    EXPECT_EQ(atom(t, 10, false), "#f") << t;
  }
  // Above radix 10 'e' no longer introduces an exponent, and its digit value 14 is too big for
  // radix 12, so nothing is left to read it as.
  EXPECT_EQ(atom("1e5", 12), "symbol");
}

TEST_F(NumberText, TokensThatAreNumbers) {
  // Ratios are reduced, with "4/2" giving 2 and a zero denominator giving NaN. A complex number
  // holds its parts as reals and collapses to a real when the imaginary part is zero. A prefix
  // overrides the radix passed in, so "#x1f" is 31 in radix 10, while "1e5" in radix 16 is the
  // integer 485, since e is a digit there.
  struct {
    const char *token;
    int32_t radix;
    const char *value;
  } rows[] = {
      {"1.", 10, "1.0"},        {".5", 10, "0.5"},         {"-.5", 10, "-0.5"},     {"1e5", 10, "100000.0"},
      {"1@2", 10, "100.0"},     {"1@2", 16, "256.0"},      {"1e5", 16, "485"},      {"1/0", 10, "+nan.0"},
      {"0/0", 10, "+nan.0"},    {"0/5", 10, "0"},          {"4/2", 10, "2"},        {"-1/2", 10, "-1/2"},
      {"9223372036854775807", 10, "9223372036854775807"},  {"-9223372036854775808", 10, "-9223372036854775808"},
      {"9223372036854775808", 10, "#<bignum: 9223372036854775808>"},
      {"ffffffffffffffff", 16, "-1"},           {"-ffffffffffffffff", 16, "-1"},
      {"8000000000000000", 16, "-9223372036854775808"},
      {"-8000000000000000", 16, "-9223372036854775808"},
      {"10000000000000000", 16, "#<bignum: 10000000000000000>"},
      {"1+i", 10, "1.0+1.0i"},  {"1-i", 10, "1.0-1.0i"},   {"1+0i", 10, "1.0"},     {"1.5+2i", 10, "1.5+2.0i"},
      {"1/2+1/3i", 10, "0.5+0.3333333333333333i"},          {"0/0+1i", 10, "+nan.0+1.0i"},
      {"+nan.0", 10, "+nan.0"}, {"-nan.0", 10, "+nan.0"},  {"+inf.0", 10, "+inf.0"}, {"-inf.0", 10, "-inf.0"},
      {"1-nan.0i", 10, "1.0-nan.0i"}, {"+nan.0+i", 10, "+nan.0+1.0i"}, {"+inf.0-inf.0i", 10, "+inf.0-inf.0i"},
      {"+nan.0+0i", 10, "+nan.0"}, {"-inf.0+2.5i", 10, "-inf.0+2.5i"}, {"1e400", 10, "+inf.0"},
      {"1e-400", 10, "0.0"},    {"ff", 16, "255"},          {"-1.8", 16, "-1.5"},    {"101", 2, "5"},
      {"-0.0", 10, "-0.0"},     {"-0.0+1i", 10, "0.0+1.0i"}, {"1-0.0i", 10, "1.0"},  {"#x1f", 10, "31"},
      {"1+9223372036854775808i", 10, "#<bignum: 1>"},
      {"2-1/0i", 10, "2.0-nan.0i"},
  };
  for (auto &r : rows) EXPECT_EQ(atom(r.token, r.radix), r.value) << r.token << " " << r.radix;
  char nan_text[] = "+nan.0", minus_nan_text[] = "-nan.0";
  // Both spellings return the one shared NaN object, which is why "-nan.0" on its own prints as
  // "+nan.0". Inside a complex number the sign is kept, as the last check shows.
  EXPECT_EQ(make_atom(sc, nan_text, 10, false), real_NaN);
  EXPECT_EQ(make_atom(sc, minus_nan_text, 10, false), real_NaN);
  char neg_imag[] = "1-nan.0i";
  EXPECT_TRUE(signbit(imag_part(make_atom(sc, neg_imag, 10, false))));
}

TEST_F(NumberText, StringToNumberBuiltin) {
  auto str = [&](const char *t) { return make_string_with_length(sc, t, (zv_int)strlen(t)); };
  auto call_s = [&](zv_pointer s, zv_pointer radix) {
    // A null radix builds a list of one argument, so the same helper tests the call with and
    // without the optional argument.
    zv_pointer args = radix ? cons(sc, s, cons(sc, radix, sc->nil)) : cons(sc, s, sc->nil);
    zv_pointer result = nullptr;
    zv_pointer err = catch_zv_error(sc, [&] { result = g_string_to_number(sc, args); });
    return err ? show(sc, err) + ": " + error_message(sc) : show(sc, result);
  };
  EXPECT_EQ(call_s(str(""), nullptr), "#f");
  EXPECT_EQ(call_s(str("12"), nullptr), "12");
  EXPECT_EQ(call_s(str("#t"), nullptr), "#f");
  EXPECT_EQ(call_s(str("abc"), zv_make_integer(sc, 16)), "2748");
  // The prefix in the text wins over the radix argument: 11 in hex is 17, not the 3 that radix 2
  // would give.
  EXPECT_EQ(call_s(str("#x11"), zv_make_integer(sc, 2)), "17");
  EXPECT_EQ(call_s(str("#xzz"), nullptr), "#f");
  // The literal is split because "\02" would be a single octal escape. The string has length 3,
  // but reading ends at the zero byte, which leaves "1".
  EXPECT_EQ(call_s(make_string_with_length(sc, "1\0" "2", 3), nullptr), "1");
  EXPECT_EQ(call_s(str("12"), zv_make_integer(sc, 1)),
            "out-of-range: string->number second argument, 1, is out of range (it should be between 2 and 16)");
  EXPECT_EQ(call_s(str("12"), zv_make_integer(sc, 17)),
            "out-of-range: string->number second argument, 17, is out of range (it should be between 2 and 16)");
  EXPECT_EQ(call_s(str("12"), zv_make_real(sc, 2.5)),
            "wrong-type-arg: string->number second argument, 2.5, is a real but should be an integer");
  EXPECT_EQ(call_s(sc->T, nullptr), "wrong-type-arg: string->number first argument, #t, is boolean but should be a string");

  const char *texts[] = {"12", "-1/2", "1.5e3", "1+i", "zork", ""};
  // The direct forms must agree with the builtin even for text that is no number and for the empty
  // string, where the answer is #f and not an error.
  for (const char *t : texts) {
    EXPECT_EQ(show(sc, string_to_number_p_p(sc, str(t))), call_s(str(t), nullptr)) << t;
    EXPECT_EQ(show(sc, string_to_number_p_pp(sc, str(t), zv_make_integer(sc, 16))),
              call_s(str(t), zv_make_integer(sc, 16)))
        << t;
  }
  EXPECT_EQ(catch_zv_error(sc, [&] { string_to_number_p_p(sc, int_one); }), sc->wrong_type_arg_symbol);
  EXPECT_EQ(catch_zv_error(sc, [&] { string_to_number_p_pp(sc, str("1"), real_one); }), sc->wrong_type_arg_symbol);
  EXPECT_EQ(catch_zv_error(sc, [&] { string_to_number_p_pp(sc, str("1"), int_zero); }), sc->out_of_range_symbol);
}

/* ---- # constants ---- */

TEST_F(NumberText, SharpConstants) {
  // The text is what follows the '#'. A name that matches nothing becomes an object that prints as
  // it was written, and that includes the d, e and i prefixes, which are not supported as number
  // markers here.
  struct {
    const char *text, *value;
  } rows[] = {{"t", "#t"},           {"true", "#t"},     {"f", "#f"},         {"false", "#f"},
              {"tru", "#tru"},       {"T", "#T"},        {"xff", "255"},      {"b101", "5"},
              {"o17", "15"},         {"x1.8", "1.5"},    {"x1/2", "1/2"},     {"d10", "#d10"},
              {"e1.5", "#e1.5"},     {"i3", "#i3"},      {"<unspecified>", "#<unspecified>"},
              {"<eof>", "#<eof>"},   {"<closure>", "#<closure>"}, {"\\x100", "#\\x100"}, {"\\Space", "#\\Space"},
              {"\\xg1", "#\\xg1"},   {"_no-such-builtin", "#_no-such-builtin"}, {"", "#"}, {"x", "#x"}};
  for (auto &r : rows) {
    zv_pointer p = make_sharp_constant(sc, r.text, NULL, false);
    EXPECT_EQ(show(sc, p), r.value) << r.text;
  }
  EXPECT_EQ(make_sharp_constant(sc, "<undefined>", NULL, false), sc->undefined);
  EXPECT_EQ(make_sharp_constant(sc, "<eof>", NULL, false), eof_object);
  // A radix prefix followed by bad digits is not kept as an unknown constant. The last argument
  // decides what happens: false returns #f, true raises a read error.
  EXPECT_EQ(make_sharp_constant(sc, "xzz", NULL, false), sc->F);
  zv_pointer err = catch_zv_error(sc, [&] { make_sharp_constant(sc, "xzz", NULL, true); });
  EXPECT_EQ(err, sc->read_error_symbol);
  EXPECT_EQ(error_message(sc), "#xzz is not a number");
  zv_pointer u = make_sharp_constant(sc, "foo", NULL, false);
  EXPECT_EQ(type(u), T_UNDEFINED);
  EXPECT_TRUE(is_immutable(u));
  // The stored length includes the '#', so "foo" gives 4.
  EXPECT_EQ(u->object.undef.len, 4);
}

/* A # constant read from a string port takes a quoted part after it whole. */
TEST_F(NumberText, UnknownConstantTakesQuotedPartFromStringPort) {
  // The port is put together by hand around a local array, so the test can see exactly how far
  // reading moved point.
  port_t record = {};
  record.ptype = STRING_PORT;
  char text[] = "\"bar\">rest (x)";
  zv_pointer pt = new_cell(sc, T_INPUT_PORT);
  pt->object.prt.port = &record;
  pt->object.prt.data = (uint8_t *)text;
  pt->object.prt.size = (zv_int)strlen(text);
  pt->object.prt.point = 0;
  EXPECT_EQ(show(sc, make_sharp_constant(sc, "<foo", pt, true)), "#<foo\"bar\">rest");
  // The quoted part takes 5 characters and ">rest" another 5, so the port stands at the space
  // before "(x)".
  EXPECT_EQ(port_position(pt), 10);
  /* no closing quote: the port is left where it was */
  char open_text[] = "\"bar";
  pt->object.prt.data = (uint8_t *)open_text;
  pt->object.prt.size = 4;
  // point is set back to 0 so that the next check shows the port was not moved at all.
  pt->object.prt.point = 0;
  EXPECT_EQ(show(sc, make_sharp_constant(sc, "<foo", pt, true)), "#<foo");
  EXPECT_EQ(port_position(pt), 0);
  /* a text ending in > or a constant without a port takes nothing */
  pt->object.prt.data = (uint8_t *)text;
  pt->object.prt.size = (zv_int)strlen(text);
  EXPECT_EQ(show(sc, make_sharp_constant(sc, "<foo>", pt, true)), "#<foo>");
  EXPECT_EQ(show(sc, make_sharp_constant(sc, "<foo", NULL, true)), "#<foo");
  EXPECT_EQ(port_position(pt), 0);
}

// The reader is a plain function pointer and cannot capture anything, so its log has to live
// outside the test.
static std::string reader_saw;
static zv_pointer x_reader(zv_scheme *sc, zv_pointer args) {
  zv_pointer str = car(args);
  reader_saw += std::string(string_value(str), string_length(str)) + " ";
  // The length is tested before the second byte is looked at. Returning #f declines the constant
  // and passes it on to the built-in forms.
  return (string_length(str) > 1 && string_value(str)[1] == 'y') ? make_symbol(sc, "from-reader") : sc->F;
}

/* A reader function listed for a byte sees those constants before the
 * built-in forms (but not #t, #f and #_ names). */
TEST_F(NumberText, SharpReadersComeFirst) {
  zv_pointer f = new_cell(sc, T_C_FUNCTION);
  f->object.fnc.ff = x_reader;
  f->object.fnc.all_args = MAX_ARITY;
  f->object.fnc.c_proc = nullptr;
  sc->value = f;
  zv_pointer x = new_cell(sc, T_CHARACTER);
  x->object.chr.c = 'x';
  zv_pointer t = new_cell(sc, T_CHARACTER);
  t->object.chr.c = 't';
  zv_pointer slot = new_cell(sc, T_SLOT);
  slot->object.slt.sym = make_symbol(sc, "*#readers*");
  // The list pairs a character with a function, and both entries use the same reader, so the log
  // shows which constants reached it and in what order.
  slot->object.slt.val = cons(sc, cons(sc, x, f), cons(sc, cons(sc, t, f), sc->nil));
  slot->object.slt.nxt = sc->nil;
  sc->sharp_readers = slot;
  reader_saw.clear();
  EXPECT_EQ(show(sc, make_sharp_constant(sc, "xyz", NULL, true)), "from-reader");
  // The reader sees "x10" and declines it, and the built-in hex form then gives 16. "xyz" above
  // never gets that far.
  EXPECT_EQ(show(sc, make_sharp_constant(sc, "x10", NULL, true)), "16");
  EXPECT_EQ(show(sc, make_sharp_constant(sc, "t", NULL, true)), "#t");
  EXPECT_EQ(show(sc, make_sharp_constant(sc, "tru", NULL, true)), "#tru");
  EXPECT_EQ(show(sc, make_sharp_constant(sc, "b1", NULL, true)), "1");
  // "t" is missing from the log because #t is settled before the readers, and "b1" because no
  // reader is listed for 'b'. "tru" was offered and declined, and so became an unknown constant.
  EXPECT_EQ(reader_saw, "xyz x10 tru ");
  // Without this reset, later reads through sc would still call x_reader.
  sc->sharp_readers = nullptr;
}

TEST_F(NumberText, SharpReadersSetter) {
  zv_pointer sym = make_symbol(sc, "*#readers*");
  // The setter receives the symbol and the new value as a two-element list. The helper returns
  // either the accepted value or the error as text.
  auto set = [&](zv_pointer v) {
    zv_pointer result = nullptr;
    zv_pointer err = catch_zv_error(sc, [&] { result = g_sharp_readers_set(sc, cons(sc, sym, cons(sc, v, sc->nil))); });
    return err ? show(sc, err) + ": " + error_message(sc) : show(sc, result);
  };
  EXPECT_EQ(set(sc->nil), "()");
  EXPECT_EQ(set(int_one), "wrong-type-arg: can't set *#readers* to 1");
  EXPECT_EQ(set(cons(sc, int_one, sc->nil)), "wrong-type-arg: can't set *#readers* to (1)");
  zv_pointer f = new_cell(sc, T_C_FUNCTION);
  zv_pointer c = new_cell(sc, T_CHARACTER);
  c->object.chr.c = 'q';
  // A valid entry is a character paired with a function. The cases after it break one condition
  // each: the second half is not a function, or the list does not end in nil.
  sc->value = cons(sc, cons(sc, c, f), sc->nil);
  EXPECT_EQ(set(sc->value), "((#\\q . #<c-function>))");
  EXPECT_EQ(set(cons(sc, cons(sc, c, int_one), sc->nil)), "wrong-type-arg: can't set *#readers* to ((#\\q . 1))");
  EXPECT_EQ(set(cons(sc, cons(sc, c, f), int_one)), "wrong-type-arg: can't set *#readers* to ((#\\q . #<c-function>) . 1)");
}
