/* Characters: the 256 cells and case tables over every byte, the written
 * names, conversion and class built-ins with their errors and methods, the
 * ten comparisons (all byte pairs, multi-argument folds, trailing type
 * checks), character and substring search, and every typed or call-site
 * variant against its generic built-in. The helpers at the top are shared
 * with test_string_ops.cpp. */
#include <ctype.h>
#include <string.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "core/constants.h"
#include "core/heap.h"
#include "core/lets.h"
#include "core/opcodes.h"
#include "core/symbols.h"
#include "data/chars.h"
#include "data/lists.h"
#include "data/numbers.h"
#include "data/strings.h"
#include "fixture.h"
#include "values_helpers.h"

namespace zv_chars_test {

/* What start-up provides that these built-ins read: the tables, every
 * symbol field, type descriptions and predicate symbols, an error-data slot,
 * the length limits, and each variant field as a C function record calling
 * `marker` (so that choosers' answers can be told apart by identity). */
zv_pointer marker(zv_scheme *sc, zv_pointer) { return sc->unspecified; }

// Runs once per fixture on a fresh interpreter. Symbols are interned before the type predicates
// and the error slot are filled in, because those steps read symbol fields or make symbols.
void setup(zv_scheme *sc) {
  init_strings();
  init_chars();
  intern_symbol_fields(sc);
  static zv_pointer descriptions[NUM_TYPES];
  for (int i = 0; i < NUM_TYPES; i++) {
    // The array is static, so the first call makes the permanent strings and later interpreters
    // reuse them instead of allocating another set for each test.
    if (!descriptions[i]) descriptions[i] = make_permanent_string(type_names_with_article[i]);
    sc->prepackaged_type_names[i] = descriptions[i];
  }
  // These copy symbol fields that intern_symbol_fields has just filled, so they must stay after
  // it.
  sc->type_to_typers[T_CHARACTER] = sc->is_char_symbol;
  sc->type_to_typers[T_STRING] = sc->is_string_symbol;
  sc->type_to_typers[T_INTEGER] = sc->is_integer_symbol;
  sc->type_to_typers[T_SYMBOL] = sc->is_symbol_symbol;
  // The slot starts out holding #f. Until an error stores a list here, error_message finds no pair
  // and answers "?".
  sc->error_data = make_permanent_slot(sc, make_symbol(sc, "error-data"), sc->F);
  sc->max_string_length = DEFAULT_MAX_STRING_LENGTH;
  sc->max_list_length = zv_int(1) << 30;
// Expands once for each entry in variant_fields.def and gives every field its own cell. The cells
// share one function pointer, so a chooser's answer has to be compared by cell address. The macro
// is undefined afterwards so the list can be included again with another meaning.
#define ZV_VARIANT(field)                                                                                              \
  sc->field = alloc_pointer(sc);                                                                                       \
  set_full_type(sc->field, T_C_FUNCTION | T_UNHEAP);                                                                   \
  sc->field->object.fnc.ff = marker;
#include "core/variant_fields.def"
#undef ZV_VARIANT
}

// Passes the byte count explicitly, so embedded NUL bytes survive: a three-byte std::string
// holding a, NUL and b makes a string of length 3.
zv_pointer str(zv_scheme *sc, const std::string &s) { return make_string_with_length(sc, s.data(), zv_int(s.size())); }

// Turns a result into text, so tests can compare values and errors alike as strings. With write
// set, characters appear as #\a and strings in quotes; without it, their bare contents appear.
// String contents are not escaped, and a null pointer gives "<null>" instead of being
// dereferenced.
std::string show(zv_scheme *sc, zv_pointer p, bool write = true) {
  if (!p) return "<null>";
  switch (type(p)) {
  case T_CHARACTER:
    return write ? character_name(p) : std::string(1, char(character(p)));
  case T_STRING: {
    // A string cell may have a null data pointer, from which std::string must not be built, so
    // that case gives empty text.
    std::string s = string_value(p) ? std::string(string_value(p), size_t(string_length(p))) : "";
    return write ? "\"" + s + "\"" : s;
  }
  case T_INTEGER:
    return std::to_string(integer(p));
  case T_SYMBOL:
    return symbol_name(p);
  case T_BOOLEAN:
    return (p == sc->T) ? "#t" : "#f";
  case T_NIL:
    return "()";
  case T_LET:
    return "#<let>";
  case T_UNSPECIFIED:
    return "#<unspecified>";
  case T_PAIR: {
    std::string out = "(";
    zv_pointer x = p;
    int count = 0;
    // Follows the cdr chain for at most 100 elements, so a circular list still ends, marked with "
    // ...)". A dotted tail is handled after the loop: for (1 . 2) it stops with x at 2, which is
    // neither a pair nor (), and " . 2" is added.
    for (; is_pair(x) && count < 100; x = cdr(x), count++) out += (count ? " " : "") + show(sc, car(x), write);
    if (is_pair(x)) return out + " ...)";
    if (!is_null(x)) out += " . " + show(sc, x, write);
    return out + ")";
  }
  default:
    // Types without a case of their own show as their plain type name, enough to recognise them in
    // a failure message.
    return type_names[type(p)];
  }
}

/* The error's message: its control string with ~A, ~S, ~D and ~:D filled in. */
std::string error_message(zv_scheme *sc) {
  // The slot value is a list whose car is the control string and whose cdr holds the arguments,
  // taken one per directive from left to right.
  zv_pointer info = slot_value(sc->error_data);
  if (!is_pair(info) || !is_string(car(info))) return "?";
  static const char *const ordinals[] = {"zeroth", "first", "second", "third", "fourth", "fifth", "sixth", "seventh"};
  std::string ctrl(string_value(car(info)), size_t(string_length(car(info)))), out;
  zv_pointer args = cdr(info);
  for (size_t i = 0; i < ctrl.size(); i++) {
    if (ctrl[i] != '~') {
      out += ctrl[i];
      continue;
    }
    // When the arguments run out, () is printed in their place, so a message with too few
    // arguments still gives text to compare.
    zv_pointer a = is_pair(args) ? car(args) : sc->nil;
    // This three-character directive is tested before the two-character ones, since they share the
    // same tilde. It prints an argument position: 3 becomes "third", while 8 has no entry in the
    // table and becomes "8th".
    if (ctrl.compare(i, 3, "~:D") == 0) {
      zv_int n = integer(a);
      out += (n >= 0 && n < 8) ? ordinals[n] : std::to_string(n) + "th";
      // Skips two characters here, and the loop's own increment skips the third. The other branch
      // skips one for the same reason.
      i += 2;
    } else {
      // Only ~S asks for the written form. Any other letter prints the plain form, which for an
      // integer is the same digits either way.
      out += show(sc, a, ctrl[i + 1] == 'S');
      i += 1;
    }
    if (is_pair(args)) args = cdr(args);
  }
  return out;
}

/* The printed result of f(), or "error-type: message" when it raises. */
template <typename F> std::string outcome(zv_scheme *sc, F f) {
  zv_pointer result = nullptr;
  // The callback returns nothing, so the value leaves through result, captured by reference. When
  // f raises, result stays null and the returned error type is printed with its message instead.
  zv_pointer err = catch_zv_error(sc, [&] { result = f(); });
  if (err) return show(sc, err) + ": " + error_message(sc);
  return show(sc, result);
}

/* The same for a boolean-valued f. */
template <typename F> std::string bool_outcome(zv_scheme *sc, F f) {
  // f is called inside the lambda, and so inside the catch. Calling it beforehand and passing its
  // value would let the error escape.
  return outcome(sc, [&] { return f() ? sc->T : sc->F; });
}

/* A C function cell calling f, enough for a method binding. */
zv_pointer c_function(zv_scheme *sc, zv_function f) {
  // This cell comes from the heap, unlike the variant records in setup, which are marked T_UNHEAP.
  // It is reached through the slot that open_let adds.
  zv_pointer p = new_cell(sc, T_C_FUNCTION);
  p->object.fnc.c_proc = nullptr;
  p->object.fnc.ff = f;
  p->object.fnc.required_args = 0;
  p->object.fnc.optional_args = 0;
  p->object.fnc.all_args = 536870912;
  return p;
}

/* An open let whose method named sym is f; method lookup switched on. */
zv_pointer open_let(zv_scheme *sc, zv_pointer sym, zv_function f) {
  zv_pointer e = make_let(sc, sc->nil);
  add_slot_checked(sc, e, sym, c_function(sc, f));
  // A let counts as open once this flag is set on it. A let straight from make_let holds no
  // methods to ask, which the char? test uses for its negative case.
  set_has_methods(e);
  sc->has_openlets = true;
  return e;
}

/* Methods: one answering its argument list (copied, since it may be a
 * scratch list), and constant answers. */
zv_pointer method_args(zv_scheme *sc, zv_pointer args) {
  // Reads all the elements before allocating anything, then conses from the last to the first so
  // the copy keeps the original order: for (a b) it adds b, then a. Returning the arguments lets a
  // test see exactly what a method was given.
  std::vector<zv_pointer> v;
  for (zv_pointer p = args; is_pair(p); p = cdr(p)) v.push_back(car(p));
  zv_pointer r = sc->nil;
  for (size_t i = v.size(); i > 0; i--) r = cons(sc, v[i - 1], r);
  return r;
}
zv_pointer method_true(zv_scheme *sc, zv_pointer) { return sc->T; }
zv_pointer method_false(zv_scheme *sc, zv_pointer) { return sc->F; }

} // namespace zv_chars_test

namespace {

using namespace zv_chars_test;

// Prepares the interpreter for the character built-ins and gives short names to the helpers above.
// The wrappers pass the fixture's sc along, so the test bodies can nest list building inside a
// single call.
class Chars : public BareScheme {
protected:
  void SetUp() override {
    // The base class has to run first, because setup writes into the interpreter that sc points
    // to.
    BareScheme::SetUp();
    setup(sc);
  }
  template <typename F> std::string run(F f) { return outcome(sc, f); }
  template <typename F> std::string run_b(F f) { return bool_outcome(sc, f); }
  zv_pointer l(std::initializer_list<zv_pointer> items) { return list(sc, items); }
  zv_pointer s(const std::string &t) { return str(sc, t); }
  // Indexes the table directly, so c must lie between 0 and 255. The entry at -1 is #<eof>, which
  // is not a character.
  zv_pointer ch(int c) { return chars[c]; }
  zv_pointer n(zv_int i) { return make_integer(sc, i); }
};

/* ---- cells and tables ---- */

TEST_F(Chars, CellsAndTablesOverEveryByte) {
  // The whitespace set is written out by hand rather than taken from isspace, because 0x85 and
  // 0xa0 count here and the C library leaves them out in its default locale.
  bool white[256] = {false};
  for (int c : {9, 10, 11, 12, 13, 32, 0x85, 0xa0}) white[c] = true;
  // A fatal assertion, since the lines below index through this pointer.
  ASSERT_NE(chars, nullptr);
  EXPECT_EQ(chars[-1], eof_object);
  for (int c = 0; c < 256; c++) {
    zv_pointer p = chars[c];
    SCOPED_TRACE(c);
    EXPECT_EQ(p, &character_cells[c]);
    EXPECT_EQ(full_type(p), CHARACTER_TYPE | (uint64_t(OP_CON) << OPT_CHOICE_SHIFT));
    EXPECT_EQ(character(p), c);
    // The expected case mappings come from the C library, so they follow the current locale. In
    // the default one, bytes above 127 map to themselves.
    EXPECT_EQ(upper_character(p), toupper(c));
    EXPECT_EQ(uppers[c], toupper(c));
    EXPECT_EQ(lowers[c], tolower(c));
    EXPECT_EQ(is_char_alphabetic(p), isalpha(c) != 0);
    EXPECT_EQ(is_char_numeric(p), c >= '0' && c <= '9');
    EXPECT_EQ(is_char_whitespace(p), white[c]);
    // Bytes 0xc0 to 0xcf count as upper case even where isupper says no. For 200, which is 0xc8,
    // the flag is therefore true although its lower-case mapping follows tolower, so this flag
    // can't be derived from the case tables.
    EXPECT_EQ(is_char_uppercase(p), isupper(c) != 0 || (c >= 0xc0 && c <= 0xcf));
    EXPECT_EQ(is_char_lowercase(p), islower(c) != 0);
    EXPECT_EQ(character_name_length(p), int32_t(strlen(character_name(p))));
    if (c > 0) { EXPECT_LT(chars[c - 1], p) << "cells lie in code order"; }
  }
  /* Building again changes nothing. */
  zv_pointer a = chars[65];
  init_uppers();
  init_chars();
  EXPECT_EQ(chars[65], a);
  EXPECT_EQ(character(chars[65]), 'A');
}

TEST_F(Chars, WrittenNames) {
  // Covers the bytes with names, plain printing characters, and bytes written in hexadecimal. The
  // hex digits are lower case and unpadded: 1 gives x1 and 31 gives x1f.
  const struct {
    int code;
    const char *name;
  } cases[] = {{0, "#\\null"},    {7, "#\\alarm"}, {8, "#\\backspace"}, {9, "#\\tab"},   {10, "#\\newline"},
               {13, "#\\return"}, {27, "#\\escape"}, {32, "#\\space"},  {127, "#\\delete"}, {1, "#\\x1"},
               {31, "#\\x1f"},    {128, "#\\x80"}, {200, "#\\xc8"},     {255, "#\\xff"}, {65, "#\\A"},
               {33, "#\\!"},      {126, "#\\~"},   {11, "#\\xb"}};
  for (const auto &c : cases) {
    EXPECT_STREQ(character_name(chars[c.code]), c.name);
    EXPECT_EQ(character_name_length(chars[c.code]), int32_t(strlen(c.name)));
  }
}

TEST_F(Chars, CInterface) {
  // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would never end.
  for (int c = 0; c < 256; c++) {
    EXPECT_EQ(zv_make_character(sc, uint8_t(c)), chars[c]);
    EXPECT_EQ(zv_character(chars[c]), c);
    EXPECT_TRUE(zv_is_character(chars[c]));
  }
  EXPECT_FALSE(zv_is_character(n(65)));
  // The eof cell sits right before character 0 in memory, yet it must not pass as a character.
  EXPECT_FALSE(zv_is_character(eof_object));
}

/* ---- conversion and case ---- */

TEST_F(Chars, ConversionAndCaseOverEveryByte) {
  for (int c = 0; c < 256; c++) {
    SCOPED_TRACE(c);
    zv_pointer p = ch(c), i = n(c);
    // Compares cell addresses, not values. It holds because integers in this range share one cell
    // each, so separate conversions of the same code give the same pointer.
    EXPECT_EQ(g_char_to_integer(sc, l({p})), i);
    EXPECT_EQ(char_to_integer_p_p(sc, p), i);
    // The native form returns a C integer, so this one is compared by value with c.
    EXPECT_EQ(char_to_integer_i_7p(sc, p), c);
    EXPECT_EQ(g_integer_to_char(sc, l({i})), p);
    EXPECT_EQ(integer_to_char_p_p(sc, i), p);
    EXPECT_EQ(integer_to_char_p_i(sc, c), p);
    EXPECT_EQ(g_char_upcase(sc, l({p})), ch(toupper(c)));
    EXPECT_EQ(char_upcase_p_p(sc, p), ch(toupper(c)));
    EXPECT_EQ(char_upcase_p_p_unchecked(sc, p), ch(toupper(c)));
    EXPECT_EQ(g_char_downcase(sc, l({p})), ch(tolower(c)));
  }
  EXPECT_EQ(g_char_upcase(sc, l({ch('a')})), ch('A'));
  EXPECT_EQ(g_char_downcase(sc, l({ch('A')})), ch('a'));
  EXPECT_EQ(g_char_upcase(sc, l({ch('1')})), ch('1'));
}

TEST_F(Chars, IntegerToCharRange) {
  const char *msg = "out-of-range: integer->char first argument, ~, is out of range (it doen't fit in an unsigned byte)";
  // 256 is the first value past a byte and -1 the first below it. 1 << 40 has a low byte of 0, so
  // cutting it down to eight bits before the check would wrongly give character 0. The two
  // extremes cover the ends of the integer range.
  for (zv_int bad : {zv_int(256), zv_int(-1), zv_int(1) << 40, ZV_INT_MIN, ZV_INT_MAX}) {
    std::string expected = msg;
    // The tilde in the template marks where the rejected value goes. Everything else must match
    // the raised message character for character, so the two change together.
    expected.replace(expected.find('~'), 1, std::to_string(bad));
    zv_pointer x = n(bad);
    EXPECT_EQ(run([&] { return g_integer_to_char(sc, l({x})); }), expected);
    EXPECT_EQ(run([&] { return integer_to_char_p_p(sc, x); }), expected);
    // The native form receives the number unboxed but must still raise the same message as the
    // forms that take a cell.
    EXPECT_EQ(run([&] { return integer_to_char_p_i(sc, bad); }), expected);
  }
  zv_pointer a = make_symbol(sc, "a");
  EXPECT_EQ(run([&] { return g_integer_to_char(sc, l({a})); }),
            "wrong-type-arg: integer->char argument, a, is a symbol but should be an integer");
  EXPECT_EQ(run([&] { return integer_to_char_p_p(sc, a); }),
            "wrong-type-arg: integer->char argument, a, is a symbol but should be an integer");
}

TEST_F(Chars, ConversionErrorsAndMethods) {
  zv_pointer one = n(1);
  EXPECT_EQ(run([&] { return g_char_to_integer(sc, l({one})); }),
            "wrong-type-arg: char->integer argument, 1, is an integer but should be a character");
  EXPECT_EQ(run([&] { return g_char_upcase(sc, l({one})); }),
            "wrong-type-arg: char-upcase argument, 1, is an integer but should be a character");
  EXPECT_EQ(run([&] { return char_upcase_p_p(sc, one); }),
            "wrong-type-arg: char-upcase argument, 1, is an integer but should be a character");
  EXPECT_EQ(run([&] { return g_char_downcase(sc, l({one})); }),
            "wrong-type-arg: char-downcase argument, 1, is an integer but should be a character");
  EXPECT_EQ(run([&] { return n(char_to_integer_i_7p(sc, one)); }),
            "wrong-type-arg: char->integer argument, 1, is an integer but should be a character");
  /* An open object answers through its method of the built-in's name. */
  zv_pointer e = open_let(sc, sc->char_to_integer_symbol, [](zv_scheme *s, zv_pointer) { return make_integer(s, 42); });
  EXPECT_EQ(run([&] { return g_char_to_integer(sc, l({e})); }), "42");
  EXPECT_EQ(run([&] { return char_to_integer_p_p(sc, e); }), "42");
  // The native form unwraps the integer cell that the method returns, which works only when the
  // answer really is an integer.
  EXPECT_EQ(char_to_integer_i_7p(sc, e), 42);
  zv_pointer u = open_let(sc, sc->char_upcase_symbol, method_args);
  // The method returns its argument list, so the printed text shows that it received one argument,
  // the let itself.
  EXPECT_EQ(run([&] { return char_upcase_p_p(sc, u); }), "(#<let>)");
  /* A method answering a non-integer cannot become a native integer. */
  zv_pointer bad = open_let(sc, sc->char_to_integer_symbol, method_true);
  // Both "wrong-type-arg" and "missing-method" are 14 characters long, so this cut keeps the error
  // type and ignores the wording after it.
  EXPECT_EQ(run([&] { return n(char_to_integer_i_7p(sc, bad)); }).substr(0, 14), "wrong-type-arg");
  /* An open let without the method is missing-method, not a wrong type. */
  zv_pointer none = open_let(sc, sc->char_downcase_symbol, method_true);
  EXPECT_EQ(run([&] { return g_char_upcase(sc, l({none})); }).substr(0, 14), "missing-method");
}

/* ---- predicates ---- */

TEST_F(Chars, ClassPredicatesAgreeOverEveryByte) {
  // Puts the generic built-in, its typed forms and the cell accessor side by side. The accessor
  // gives the expected answer, since the table test above checks it over every byte. The first two
  // rows have no p_p form, and the loop skips a null one.
  struct Pred {
    zv_function g;
    zv_pointer (*p_p)(zv_scheme *, zv_pointer);
    bool (*b_7p)(zv_scheme *, zv_pointer);
    bool (*flag)(zv_pointer);
  } preds[] = {
      {g_is_char_upper_case, nullptr, is_char_upper_case_b_7p, is_char_uppercase},
      {g_is_char_lower_case, nullptr, is_char_lower_case_b_7p, is_char_lowercase},
      {g_is_char_alphabetic, is_char_alphabetic_p_p, is_char_alphabetic_b_7p, is_char_alphabetic},
      {g_is_char_numeric, is_char_numeric_p_p, is_char_numeric_b_7p, is_char_numeric},
      {g_is_char_whitespace, is_char_whitespace_p_p, is_char_whitespace_b_7p, is_char_whitespace},
  };
  // One list is reused and just its car changes, which avoids building a new list for every byte
  // of every predicate.
  zv_pointer args = l({sc->nil});
  for (const Pred &pr : preds)
    for (int c = 0; c < 256; c++) {
      set_car(args, ch(c));
      zv_pointer expected = pr.flag(ch(c)) ? sc->T : sc->F;
      EXPECT_EQ(pr.g(sc, args), expected) << c;
      if (pr.p_p) { EXPECT_EQ(pr.p_p(sc, ch(c)), expected) << c; }
      // The b_7p form gives a native bool, so the expected cell is reduced to one by comparing it
      // with #t.
      EXPECT_EQ(pr.b_7p(sc, ch(c)), expected == sc->T) << c;
    }
  for (int c = 0; c < 256; c++) {
    EXPECT_EQ(is_char_whitespace_p_p_unchecked(sc, ch(c)), is_char_whitespace_p_p(sc, ch(c)));
    set_car(args, ch(c));
    EXPECT_EQ(g_is_char(sc, args), sc->T);
    EXPECT_EQ(is_char_p_p(sc, ch(c)), sc->T);
  }
  /* The spot checks. */
  EXPECT_EQ(g_is_char_upper_case(sc, l({ch(200)})), sc->T);
  EXPECT_EQ(g_is_char_numeric(sc, l({ch('5')})), sc->T);
  EXPECT_EQ(g_is_char_whitespace(sc, l({ch(160)})), sc->T);
  EXPECT_EQ(g_is_char_whitespace(sc, l({ch(133)})), sc->T);
}

TEST_F(Chars, PredicateErrorsAndMethods) {
  zv_pointer one = n(1);
  // As a type predicate, char? answers #f for something else, whereas the class predicates below
  // raise an error for the same integer.
  EXPECT_EQ(g_is_char(sc, l({one})), sc->F);
  EXPECT_EQ(is_char_p_p(sc, one), sc->F);
  EXPECT_EQ(g_is_char(sc, l({eof_object})), sc->F);
  EXPECT_EQ(run([&] { return g_is_char_alphabetic(sc, l({one})); }),
            "wrong-type-arg: char-alphabetic? argument, 1, is an integer but should be a character");
  EXPECT_EQ(run_b([&] { return is_char_alphabetic_b_7p(sc, one); }),
            "wrong-type-arg: char-alphabetic? argument, 1, is an integer but should be a character");
  EXPECT_EQ(run_b([&] { return is_char_upper_case_b_7p(sc, one); }),
            "wrong-type-arg: char-upper-case? argument, 1, is an integer but should be a character");
  EXPECT_EQ(run([&] { return is_char_whitespace_p_p(sc, one); }),
            "wrong-type-arg: char-whitespace? argument, 1, is an integer but should be a character");

  /* char? asks an open object's own char? method. */
  zv_pointer yes = open_let(sc, sc->is_char_symbol, method_true);
  EXPECT_EQ(g_is_char(sc, l({yes})), sc->T);
  EXPECT_EQ(is_char_p_p(sc, yes), sc->F) << "the typed form looks at the type only";
  zv_pointer plain = make_let(sc, sc->nil);
  // This let has no methods flag, so it is simply not a character, and no missing-method error is
  // raised.
  EXPECT_EQ(g_is_char(sc, l({plain})), sc->F);

  /* The class predicates offer the call to a method of their own name. */
  zv_pointer up = open_let(sc, sc->is_char_upper_case_symbol, method_args);
  EXPECT_EQ(run([&] { return g_is_char_upper_case(sc, l({up})); }), "(#<let>)");
  // The same method returns a list, which the boolean form turns into true because it is not #f.
  EXPECT_TRUE(is_char_upper_case_b_7p(sc, up));
  zv_pointer low = open_let(sc, sc->is_char_lower_case_symbol, method_false);
  EXPECT_FALSE(is_char_lower_case_b_7p(sc, low));
  zv_pointer alpha = open_let(sc, sc->is_char_alphabetic_symbol, method_true);
  EXPECT_EQ(run([&] { return is_char_alphabetic_p_p(sc, alpha); }), "#t");
  /* ... except the three strict boolean forms, which never look. */
  EXPECT_EQ(run_b([&] { return is_char_alphabetic_b_7p(sc, alpha); }),
            "wrong-type-arg: char-alphabetic? argument, #<let>, is a let but should be a character");
}

/* ---- comparison ---- */

typedef bool (*b_7pp_t)(zv_scheme *, zv_pointer, zv_pointer);
// Takes no interpreter argument, so there is none at hand for raising an error or calling a
// method. The tests pass it character cells only.
typedef bool (*b_pp_t)(zv_pointer, zv_pointer);

// Ties each comparison to a plain integer relation that serves as the model. When ci is set, the
// test upcases both codes before applying rel, so the relation itself never deals with case.
struct CharComparison {
  const char *name;
  zv_function g;
  b_7pp_t b_7pp;
  b_pp_t unchecked;
  bool ci;
  bool (*rel)(int, int);
};

const CharComparison char_comparisons[] = {
    {"char=?", g_chars_are_equal, char_eq_b_7pp, char_eq_b_unchecked, false, [](int a, int b) { return a == b; }},
    {"char<?", g_chars_are_less, char_lt_b_7pp, char_lt_b_unchecked, false, [](int a, int b) { return a < b; }},
    {"char>?", g_chars_are_greater, char_gt_b_7pp, char_gt_b_unchecked, false, [](int a, int b) { return a > b; }},
    {"char<=?", g_chars_are_leq, char_leq_b_7pp, char_leq_b_unchecked, false, [](int a, int b) { return a <= b; }},
    {"char>=?", g_chars_are_geq, char_geq_b_7pp, char_geq_b_unchecked, false, [](int a, int b) { return a >= b; }},
    {"char-ci=?", g_chars_are_ci_equal, char_ci_eq_b_7pp, char_ci_eq_b_unchecked, true,
     [](int a, int b) { return a == b; }},
    {"char-ci<?", g_chars_are_ci_less, char_ci_lt_b_7pp, char_ci_lt_b_unchecked, true,
     [](int a, int b) { return a < b; }},
    {"char-ci>?", g_chars_are_ci_greater, char_ci_gt_b_7pp, char_ci_gt_b_unchecked, true,
     [](int a, int b) { return a > b; }},
    {"char-ci<=?", g_chars_are_ci_leq, char_ci_leq_b_7pp, char_ci_leq_b_unchecked, true,
     [](int a, int b) { return a <= b; }},
    {"char-ci>=?", g_chars_are_ci_geq, char_ci_geq_b_7pp, char_ci_geq_b_unchecked, true,
     [](int a, int b) { return a >= b; }},
};

TEST_F(Chars, ComparisonsOverEveryPairOfBytes) {
  // Reused for all 65536 pairs of each comparison by replacing its two elements. The built-ins
  // must not keep or alter the list between calls.
  zv_pointer args = l({sc->nil, sc->nil});
  for (const CharComparison &cmp : char_comparisons)
    for (int a = 0; a < 256; a++)
      for (int b = 0; b < 256; b++) {
        // Folding goes to upper case, which matters for the characters between Z and a. With a and
        // [ (91), a becomes 65 and sorts before it, while folding to lower case would leave 97 and
        // reverse the answer.
        int x = cmp.ci ? toupper(a) : a, y = cmp.ci ? toupper(b) : b;
        bool expected = cmp.rel(x, y);
        set_car(args, ch(a));
        set_car(cdr(args), ch(b));
        zv_pointer g = cmp.g(sc, args);
        // A plain condition replaces separate expectations because this runs 655360 times. A
        // failure is recorded with the name and both codes, and the loop goes on.
        if (g != (expected ? sc->T : sc->F) || cmp.b_7pp(sc, ch(a), ch(b)) != expected ||
            cmp.unchecked(ch(a), ch(b)) != expected)
          ADD_FAILURE() << cmp.name << " on " << a << ", " << b;
      }
  /* The two-argument call-site forms and char_eq_p_pp agree too. */
  for (int a = 0; a < 256; a++)
    for (int b = 0; b < 256; b++) {
      set_car(args, ch(a));
      set_car(cdr(args), ch(b));
      // The generic built-ins serve as the reference here, since the loop above has just checked
      // them against the integer model.
      if (g_char_equal_2(sc, args) != g_chars_are_equal(sc, args) || g_simple_char_eq(sc, args) != g_chars_are_equal(sc, args) ||
          char_eq_p_pp(sc, ch(a), ch(b)) != g_chars_are_equal(sc, args) ||
          g_char_less_2(sc, args) != g_chars_are_less(sc, args) || g_char_greater_2(sc, args) != g_chars_are_greater(sc, args))
        ADD_FAILURE() << "call-site forms on " << a << ", " << b;
    }
}

TEST_F(Chars, MultiArgumentComparisons) {
  // Each row tests a whole chain of arguments. The greater-than row c b a a fails only at its last
  // pair, so stopping early would miss it. For a and B the plain order compares 97 with 66 and
  // says #f, while the case-folded one compares 65 with 66 and says #t. The row 127, 128 needs
  // unsigned codes, since as a signed byte 128 would be negative.
  const struct {
    zv_function g;
    std::vector<int> codes;
    const char *expected;
  } cases[] = {
      {g_chars_are_less, {'a', 'b', 'c'}, "#t"},
      {g_chars_are_less, {'a', 'c', 'b'}, "#f"},
      {g_chars_are_less, {'a', 'a'}, "#f"},
      {g_chars_are_leq, {'a', 'a', 'b'}, "#t"},
      {g_chars_are_geq, {'b', 'a', 'a'}, "#t"},
      {g_chars_are_greater, {'c', 'b', 'a', 'a'}, "#f"},
      {g_chars_are_equal, {'x', 'x', 'x', 'x'}, "#t"},
      {g_chars_are_equal, {'a', 'A'}, "#f"},
      {g_chars_are_ci_equal, {'a', 'A', 'a'}, "#t"},
      {g_chars_are_less, {'a', 'B'}, "#f"},
      {g_chars_are_ci_less, {'a', 'B'}, "#t"},
      {g_chars_are_ci_less, {'a', '['}, "#t"},
      {g_chars_are_less, {'a', '['}, "#f"},
      {g_chars_are_less, {127, 128}, "#t"},
      {g_chars_are_ci_leq, {'a', 'A', 'b', 'B'}, "#t"},
      {g_chars_are_ci_geq, {'B', 'b', 'A', 'c'}, "#f"},
  };
  for (const auto &c : cases) {
    zv_pointer args = sc->nil;
    // Conses from the last code to the first, so the finished list has the same order as the row.
    for (size_t i = c.codes.size(); i > 0; i--) args = cons(sc, ch(c.codes[i - 1]), args);
    EXPECT_EQ(run([&] { return c.g(sc, args); }), c.expected) << show(sc, args);
  }
}

TEST_F(Chars, ComparisonTypeErrorsAndMethods) {
  zv_pointer one = n(1);
  /* Types are checked to the end even once the answer is #f. */
  EXPECT_EQ(run([&] { return g_chars_are_less(sc, l({ch('b'), ch('a'), one})); }),
            "wrong-type-arg: char<? third argument, 1, is an integer but should be a character");
  EXPECT_EQ(run([&] { return g_chars_are_equal(sc, l({ch('b'), ch('a'), ch('c'), one})); }),
            "wrong-type-arg: char=? fourth argument, 1, is an integer but should be a character");
  // The position in the message is that of the offending argument, here the second, and not that
  // of the pair being compared.
  EXPECT_EQ(run([&] { return g_chars_are_less(sc, l({ch('a'), one})); }),
            "wrong-type-arg: char<? second argument, 1, is an integer but should be a character");
  EXPECT_EQ(run([&] { return g_chars_are_ci_geq(sc, l({one, ch('a')})); }),
            "wrong-type-arg: char-ci>=? first argument, 1, is an integer but should be a character");

  /* Before the answer is known, the comparison's own method gets (prev x ...). */
  zv_pointer e = open_let(sc, sc->char_lt_symbol, method_args);
  EXPECT_EQ(run([&] { return g_chars_are_less(sc, l({ch('a'), e, ch('z')})); }), "(#\\a #<let> #\\z)");
  EXPECT_EQ(run([&] { return g_chars_are_less(sc, l({ch('a'), ch('b'), e})); }), "(#\\b #<let>)");
  // With the let in first place there is no earlier character to put in front, so the method gets
  // the argument list from its start.
  EXPECT_EQ(run([&] { return g_chars_are_less(sc, l({e, ch('a')})); }), "(#<let> #\\a)");
  /* After it, only a char? method can excuse the argument. */
  EXPECT_EQ(run([&] { return g_chars_are_less(sc, l({ch('b'), ch('a'), e})); }).substr(0, 14), "wrong-type-arg");
  zv_pointer like_char = open_let(sc, sc->is_char_symbol, method_true);
  // The char? method only lets the argument through the check. The result was already settled as
  // #f by b and a, and it stays so.
  EXPECT_EQ(run([&] { return g_chars_are_less(sc, l({ch('b'), ch('a'), like_char})); }), "#f");
  zv_pointer not_char = open_let(sc, sc->is_char_symbol, method_false);
  EXPECT_EQ(run([&] { return g_chars_are_less(sc, l({ch('b'), ch('a'), not_char})); }),
            "wrong-type-arg: char<? third argument, #<let>, is a let but should be a character");

  /* Typed forms: the method gets (p1 p2) and counts as true unless #f. */
  EXPECT_EQ(run_b([&] { return char_lt_b_7pp(sc, ch('a'), one); }),
            "wrong-type-arg: char<? second argument, 1, is an integer but should be a character");
  EXPECT_EQ(run_b([&] { return char_ci_eq_b_7pp(sc, one, ch('a')); }),
            "wrong-type-arg: char-ci=? first argument, 1, is an integer but should be a character");
  // The method answers with a list rather than a boolean, and that counts as true. The same let
  // without a character method would not excuse a third argument above.
  EXPECT_TRUE(char_lt_b_7pp(sc, ch('a'), e));
  zv_pointer f = open_let(sc, sc->char_eq_symbol, method_false);
  EXPECT_FALSE(char_eq_b_7pp(sc, f, ch('a')));
  EXPECT_EQ(run([&] { return char_eq_p_pp(sc, f, ch('a')); }), "#f");
  zv_pointer eq = open_let(sc, sc->char_eq_symbol, method_args);
  // This form passes on the method's own value, so the list comes back whole, where the boolean
  // form would reduce it to true.
  EXPECT_EQ(run([&] { return char_eq_p_pp(sc, ch('a'), eq); }), "(#\\a #<let>)");
  EXPECT_EQ(run([&] { return g_char_equal_2(sc, l({ch('a'), eq})); }), "(#\\a #<let>)");
  // The two-argument forms name the generic comparison in their errors, so a user can't tell from
  // the message which form ran.
  EXPECT_EQ(run([&] { return g_char_less_2(sc, l({ch('a'), one})); }),
            "wrong-type-arg: char<? second argument, 1, is an integer but should be a character");
  EXPECT_EQ(run([&] { return g_char_greater_2(sc, l({one, ch('a')})); }),
            "wrong-type-arg: char>? first argument, 1, is an integer but should be a character");
}

TEST_F(Chars, Choosers) {
  // Choosers hand this value back unchanged when no variant fits, so comparing with it shows that
  // the generic version was kept.
  zv_pointer f = make_symbol(sc, "the-built-in");
  zv_pointer a = ch('a'), b = ch('b'), x = make_symbol(sc, "x");
  zv_pointer consts = l({sc->char_eq_symbol, a, b}), vars = l({sc->char_eq_symbol, x, b});
  // simple_char_eq is chosen when both operands are character constants and the flag is true.
  // Clearing the flag, or putting the symbol x first, falls back to char_equal_2, and a third
  // operand rules out both.
  EXPECT_EQ(char_equal_chooser(sc, f, 2, consts, true), sc->simple_char_eq);
  EXPECT_EQ(char_equal_chooser(sc, f, 2, consts, false), sc->char_equal_2);
  EXPECT_EQ(char_equal_chooser(sc, f, 2, vars, true), sc->char_equal_2);
  EXPECT_EQ(char_equal_chooser(sc, f, 3, l({sc->char_eq_symbol, a, b, a}), true), f);
  EXPECT_EQ(char_less_chooser(sc, f, 2, vars, true), sc->char_less_2);
  // The argument count decides: one or four operands keep the generic comparison, since the
  // variants take exactly two.
  EXPECT_EQ(char_less_chooser(sc, f, 1, vars, true), f);
  EXPECT_EQ(char_greater_chooser(sc, f, 2, vars, false), sc->char_greater_2);
  EXPECT_EQ(char_greater_chooser(sc, f, 4, vars, false), f);
  // The call-site form needs a character constant to search for and a true flag, and it accepts a
  // call with or without the start argument. A symbol in first place keeps the generic built-in.
  EXPECT_EQ(char_position_chooser(sc, f, 2, l({sc->char_position_symbol, a, x}), true), sc->char_position_csi);
  EXPECT_EQ(char_position_chooser(sc, f, 3, l({sc->char_position_symbol, a, x, x}), true), sc->char_position_csi);
  EXPECT_EQ(char_position_chooser(sc, f, 2, l({sc->char_position_symbol, a, x}), false), f);
  EXPECT_EQ(char_position_chooser(sc, f, 2, l({sc->char_position_symbol, x, x}), true), f);
}

/* ---- search ---- */

TEST_F(Chars, CharAndStringPosition) {
  // The length is given because building from the literal alone would stop at its embedded NUL and
  // lose the b.
  const std::string nul("a\0b", 3);
  // One table drives both searches. A string given to char-position is a set of characters: cb in
  // abcb matches b at 1, or c at 2 when starting from 2. string-position needs the whole text: bc
  // in abcbc is at 3 from 2. A start at or past the end gives #f, not an error. Searching for b
  // does not go past a NUL in the text, but NUL itself can be found as a character, and the
  // terminator of abc does not count.
  const struct {
    bool string_search; /* string-position rather than char-position */
    std::string what;   /* a one-byte `what` with char_what is a character */
    bool char_what;
    std::string in;
    zv_int start; /* -2: no start argument */
    const char *expected;
  } cases[] = {
      {false, "b", true, "abcb", -2, "1"},
      {false, "b", true, "abcb", 2, "3"},
      {false, "z", true, "abc", -2, "#f"},
      {false, "a", true, "abc", 3, "#f"},
      {false, "a", true, "abc", 10, "#f"},
      {false, "a", true, "", 0, "#f"},
      {false, "cb", false, "abcb", -2, "1"},
      {false, "cb", false, "abcb", 2, "2"},
      {false, "", false, "abc", -2, "#f"},
      {false, "xyz", false, "abc", -2, "#f"},
      {false, "b", true, nul, -2, "#f"},
      {false, "b", false, nul, -2, "#f"},
      {false, std::string("\0", 1), true, nul, -2, "1"},
      {false, std::string("\0", 1), true, "abc", -2, "#f"},
      {false, std::string("\0b", 2), false, nul, -2, "#f"},
      {false, "\xc8", true, "ab\xc8", -2, "2"},
      {true, "bc", false, "abcbc", -2, "1"},
      {true, "bc", false, "abcbc", 2, "3"},
      {true, "", false, "abc", -2, "#f"},
      {true, "abcd", false, "abc", -2, "#f"},
      {true, "abc", false, "abc", -2, "0"},
      {true, "c", false, "abc", 3, "#f"},
      {true, "b", false, nul, -2, "#f"},
      {true, std::string("\0", 1), false, nul, -2, "#f"},
  };
  for (const auto &c : cases) {
    // The cast keeps the index within 0 to 255. Where char is signed, byte 0xc8 would otherwise
    // give -56 and read before the table.
    zv_pointer what = c.char_what ? ch(uint8_t(c.what[0])) : s(c.what), in = s(c.in);
    zv_pointer args = (c.start == -2) ? l({what, in}) : l({what, in, n(c.start)});
    std::string label = show(sc, args);
    if (c.string_search) {
      EXPECT_EQ(run([&] { return g_string_position(sc, args); }), c.expected) << label;
      // The remaining checks belong to the forms of char-position, so a string-position row ends
      // here.
      continue;
    }
    EXPECT_EQ(run([&] { return g_char_position(sc, args); }), c.expected) << label;
    // The typed form has no optional argument, so a missing start becomes 0, the beginning of the
    // string.
    zv_int start = (c.start == -2) ? 0 : c.start;
    EXPECT_EQ(run([&] { return char_position_p_ppi(sc, what, in, start); }), c.expected) << label;
    // The call-site form is compared only when searching for a character, which is the case its
    // chooser selects it for.
    if (c.char_what) { EXPECT_EQ(run([&] { return g_char_position_csi(sc, args); }), c.expected) << label; }
  }
}

TEST_F(Chars, SearchStopsAtTheEndOfABorrowedText) {
  /* A wrapper into the middle of a string has no NUL after its text. */
  zv_pointer whole = s("abcdef");
  // Points into the bytes of whole, covering two of them, so whole must stay alive while part is
  // used. The next byte in memory is d, where a search that relies on a terminator would carry on.
  zv_pointer part = wrap_string(sc, string_value(whole) + 1, 2); /* "bc" */
  // d lies directly after the last byte of part, so finding it would mean the length was ignored.
  EXPECT_EQ(g_char_position(sc, l({ch('d'), part})), sc->F);
  EXPECT_EQ(g_char_position(sc, l({s("de"), part})), sc->F);
  // The first letter matches at index 1, the last one in range, and the second would lie outside.
  // A match has to fit entirely inside the text.
  EXPECT_EQ(g_string_position(sc, l({s("cd"), part})), sc->F);
  // The index counts from the start of part, not of whole, so c is at 1 rather than 2.
  EXPECT_EQ(g_string_position(sc, l({s("c"), part})), n(1));
  // Here the needle is the borrowed one. Its length is 1, so the bytes after c must not become
  // part of what is searched for.
  zv_pointer needle = wrap_string(sc, string_value(whole) + 2, 1); /* "c", followed by "def" */
  EXPECT_EQ(g_string_position(sc, l({needle, s("xc")})), n(1));
}

TEST_F(Chars, SearchErrors) {
  // The symbol is named abc on purpose: it prints without quotes in the messages, so it can't be
  // confused with the string of the same letters.
  zv_pointer abc = s("abc"), one = n(1), sym = make_symbol(sc, "abc"), minus = n(-1);
  EXPECT_EQ(run([&] { return g_char_position(sc, l({one, abc})); }),
            "wrong-type-arg: char-position first argument, 1, is an integer but should be a character");
  EXPECT_EQ(run([&] { return g_char_position(sc, l({ch('a'), sym})); }),
            "wrong-type-arg: char-position second argument, abc, is a symbol but should be a string");
  EXPECT_EQ(run([&] { return g_char_position(sc, l({ch('a'), abc, sym})); }),
            "wrong-type-arg: char-position third argument, abc, is a symbol but should be an integer");
  const char *negative = "wrong-type-arg: char-position third argument, -1, is an integer but should be a non-negative integer";
  // A negative start is an error in all three forms, unlike a start beyond the end, which just
  // finds nothing.
  EXPECT_EQ(run([&] { return g_char_position(sc, l({ch('a'), abc, minus})); }), negative);
  EXPECT_EQ(run([&] { return g_char_position_csi(sc, l({ch('a'), abc, minus})); }), negative);
  EXPECT_EQ(run([&] { return char_position_p_ppi(sc, ch('a'), abc, -1); }), negative);
  EXPECT_EQ(run([&] { return char_position_p_ppi(sc, ch('a'), sym, 0); }),
            "wrong-type-arg: char-position second argument, abc, is a symbol but should be a string");
  /* the call-site form hands anything unusual to the generic one */
  EXPECT_EQ(run([&] { return g_char_position_csi(sc, l({ch('a'), sym})); }),
            "wrong-type-arg: char-position second argument, abc, is a symbol but should be a string");
  // string-position takes a string as its first argument and rejects a character, while
  // char-position accepts either.
  EXPECT_EQ(run([&] { return g_string_position(sc, l({ch('a'), abc})); }),
            "wrong-type-arg: string-position first argument, #\\a, is a character but should be a string");
  EXPECT_EQ(run([&] { return g_string_position(sc, l({abc, abc, minus})); }),
            "wrong-type-arg: string-position third argument, -1, is an integer but should be a non-negative integer");
  zv_pointer e = open_let(sc, sc->char_position_symbol, method_args);
  // The method is found whether the let comes first or last, and both times it receives the
  // complete argument list in its original order.
  EXPECT_EQ(run([&] { return g_char_position(sc, l({e, abc})); }), "(#<let> \"abc\")");
  EXPECT_EQ(run([&] { return g_char_position(sc, l({ch('a'), abc, e})); }), "(#\\a \"abc\" #<let>)");
}

} // namespace
