/* The string built-ins: make-string (spaces by default), access and
 * mutation with their range and immutability errors, string, list->string,
 * string->list, case mapping over every byte, string-append with its length
 * limit, substring and its borrowed form, string-copy's clamping, the
 * argument rewriting of the choosers, the ten comparisons, and every typed
 * or call-site variant against its generic built-in; last, the same
 * operations with the collector running. */
#include <ctype.h>
#include <string.h>

#include <initializer_list>
#include <functional>
#include <string>
#include <vector>

#include "core/blocks.h"
#include "core/gc.h"
#include "core/heap.h"
#include "core/lets.h"
#include "core/symbols.h"
#include "data/chars.h"
#include "data/lists.h"
#include "data/numbers.h"
#include "data/string_ops.h"
#include "data/strings.h"
#include "fixture.h"
#include "io/ports.h"
#include "values_helpers.h"

namespace zv_chars_test {
// Checks the string built-ins by calling their C functions directly with hand-built argument
// lists. StringOps::run turns a result or a raised error into one text, so tables can hold both
// kinds of outcome and a typed variant can be compared with its g_ form. Lets made by open_let
// carry a method under a built-in's name and show which arguments that method receives. Chooser
// tests build optimized call cells and then look at what the chooser wrote into them. The last
// test switches the collector on and so has to protect its values.
void setup(zv_scheme *sc);
zv_pointer str(zv_scheme *sc, const std::string &s);
// The write form puts strings in quotes and prints characters as #\a; the expected texts in the
// tables depend on that.
std::string show(zv_scheme *sc, zv_pointer p, bool write = true);
std::string error_message(zv_scheme *sc);
// The result is an object whose method named sym is f. It prints as #<let>.
zv_pointer open_let(zv_scheme *sc, zv_pointer sym, zv_function f);
// Answers with the argument list it was given, so the printed result shows what the built-in
// passed on.
zv_pointer method_args(zv_scheme *sc, zv_pointer args);
// Serves as a predicate's yes, and also as an answer of the wrong type where a number is wanted.
zv_pointer method_true(zv_scheme *sc, zv_pointer args);
zv_pointer method_false(zv_scheme *sc, zv_pointer args);
} // namespace zv_chars_test

namespace {

using namespace zv_chars_test;

// Adds short constructors and the text-making run to the bare interpreter. Cells made by l, s and
// n are held only in C++ locals, so code that runs the collector must protect them itself.
class StringOps : public BareScheme {
protected:
  // The base part runs first because setup works on sc.
  void SetUp() override {
    BareScheme::SetUp();
    setup(sc);
  }
  /* The printed result of f(), or "error-type: message" when it raises. */
  template <typename F> std::string run(F f) {
    // Stays null when f raises, but is then not read: run returns from the error branch first.
    zv_pointer result = nullptr;
    zv_pointer err = catch_zv_error(sc, [&] { result = f(); });
    // The text is the error's type, a colon and its message, as in "out-of-range: make-string
    // first argument, 17, ...".
    if (err) return show(sc, err) + ": " + error_message(sc);
    return show(sc, result);
  }
  // For the typed predicates that return a C bool: mapping it to #t or #f lets a raise and an
  // answer share the same text form.
  template <typename F> std::string run_b(F f) {
    return run([&] { return f() ? sc->T : sc->F; });
  }
  zv_pointer l(std::initializer_list<zv_pointer> items) { return list(sc, items); }
  zv_pointer s(const std::string &t) { return str(sc, t); }
  // Characters are shared cells indexed by byte value, so c must lie in 0 to 255 and results can
  // be compared by pointer.
  zv_pointer ch(int c) { return chars[c]; }
  zv_pointer n(zv_int i) { return make_integer(sc, i); }
  zv_pointer sym(const char *name) { return make_symbol(sc, name); }
  // Uses the stored length, so null bytes inside the string are kept and compared.
  std::string bytes(zv_pointer p) { return std::string(string_value(p), size_t(string_length(p))); }
};

/* ---- make-string ---- */

TEST_F(StringOps, MakeStringFillsWithSpacesByDefault) {
  /* A freed block of the same size class is what the next string gets:
   * without its own fill the string would show the old bytes. */
  block_t *b = mallocate(sc, 4);
  // Four bytes are what a string of three needs with its closing null, so the next make-string of
  // 3 gets this block.
  memset(b->dx.data, 'Z', 4);
  liberate(sc, b);
  zv_pointer three = n(3);
  zv_pointer r = g_make_string(sc, l({three}));
  EXPECT_EQ(bytes(r), "   ");
  EXPECT_EQ(string_value(r)[3], '\0');
  // The dirty block is prepared again because the first string has taken the previous one; the
  // typed form must do its own fill too.
  b = mallocate(sc, 4);
  memset(b->dx.data, 'Z', 4);
  liberate(sc, b);
  EXPECT_EQ(bytes(make_string_p_i(sc, 3)), "   ");
}

TEST_F(StringOps, MakeString) {
  // Makes 16 the longest length allowed and 17 the shortest one refused.
  sc->max_string_length = 16;
  zv_pointer a = sym("a");
  // The last row has both a negative length and a bad fill; the error names the fill, so its type
  // is checked before the range of the length.
  const struct {
    std::vector<zv_pointer> args;
    const char *expected;
  } cases[] = {
      {{n(2), ch('x')}, "\"xx\""},
      {{n(16)}, "\"                \""},
      {{n(17)}, "out-of-range: make-string first argument, 17, is out of range (it is too large)"},
      {{n(-1)}, "out-of-range: make-string first argument, -1, is out of range (it is negative)"},
      {{n(ZV_INT_MIN)}, "out-of-range: make-string first argument, -9223372036854775808, is out of range (it is negative)"},
      {{a}, "wrong-type-arg: make-string first argument, a, is a symbol but should be an integer"},
      {{n(-1), n(1)}, "wrong-type-arg: make-string second argument, 1, is an integer but should be a character"},
  };
  for (const auto &c : cases) {
    zv_pointer args = sc->nil;
    // The list is consed from the last argument back to the first, which leaves it in call order.
    for (size_t i = c.args.size(); i > 0; i--) args = cons(sc, c.args[i - 1], args);
    EXPECT_EQ(run([&] { return g_make_string(sc, args); }), c.expected) << show(sc, args);
    // The typed form takes a C integer and no fill, so it can stand in only for rows with a single
    // integer argument.
    if (c.args.size() == 1 && is_t_integer(c.args[0])) {
      zv_int len = integer(c.args[0]);
      EXPECT_EQ(run([&] { return make_string_p_i(sc, len); }), c.expected) << len;
    }
  }
  // Length zero returns the shared empty string itself, even when a fill character is given.
  EXPECT_EQ(g_make_string(sc, l({n(0), ch('a')})), nil_string);
  EXPECT_EQ(g_make_string(sc, l({n(0)})), nil_string);
  EXPECT_EQ(make_string_p_i(sc, 0), nil_string);
  // A null fill is ordinary content: the length is 3, not 0.
  EXPECT_EQ(bytes(g_make_string(sc, l({n(3), ch(0)}))), std::string(3, '\0'));
  /* An open object as the length gets the call. */
  zv_pointer e = open_let(sc, sc->make_string_symbol, method_args);
  // The method receives the whole argument list, the fill character included.
  EXPECT_EQ(run([&] { return g_make_string(sc, l({e, ch('a')})); }), "(#<let> #\\a)");
}

/* ---- string-length, string-ref ---- */

TEST_F(StringOps, StringLength) {
  // The length is passed explicitly; taken from a C string, this would stop after the "a".
  zv_pointer x = s(std::string("a\0b", 3));
  // EXPECT_EQ compares pointers here, which works because small integers are shared cells.
  EXPECT_EQ(g_string_length(sc, l({x})), n(3));
  EXPECT_EQ(string_length_i_7p(sc, x), 3);
  EXPECT_EQ(g_string_length(sc, l({nil_string})), n(0));
  zv_pointer one = n(1);
  EXPECT_EQ(run([&] { return g_string_length(sc, l({one})); }),
            "wrong-type-arg: string-length argument, 1, is an integer but should be a string");
  EXPECT_EQ(run([&] { return n(string_length_i_7p(sc, one)); }),
            "wrong-type-arg: string-length argument, 1, is an integer but should be a string");
  zv_pointer e = open_let(sc, sc->string_length_symbol, [](zv_scheme *s, zv_pointer) { return make_integer(s, 7); });
  // The typed form has to turn the method's Scheme integer back into a C integer.
  EXPECT_EQ(string_length_i_7p(sc, e), 7);
  EXPECT_EQ(run([&] { return g_string_length(sc, l({e})); }), "7");
  // This method answers #t, which cannot become a length, so the typed form raises. The 14
  // characters compared are the error type alone.
  zv_pointer odd = open_let(sc, sc->string_length_symbol, method_true);
  EXPECT_EQ(run([&] { return n(string_length_i_7p(sc, odd)); }).substr(0, 14), "wrong-type-arg");
}

TEST_F(StringOps, StringRefAndItsVariantsAgree) {
  // The last text holds bytes 0, 255 and 128: a null that must not end the string, and two that
  // are negative as signed chars.
  const std::string texts[] = {"", "a", "abc", std::string("\0\xff\x80", 3)};
  // Each text length from 0 to 3 has an index just inside or at its end here, together with both
  // kinds of negative value.
  const zv_int indexes[] = {-1, 0, 1, 2, 3, 100, ZV_INT_MIN};
  for (const std::string &t : texts)
    for (zv_int i : indexes) {
      zv_pointer x = s(t), index = n(i);
      // The expected text is worked out without the built-ins: a negative index first, then one at
      // or past the length. With "abc", index 2 gives #\c and index 3 is too large.
      std::string expected;
      if (i < 0)
        expected = "out-of-range: string-ref second argument, " + std::to_string(i) + ", is out of range (it is negative)";
      else if (i >= zv_int(t.size()))
        expected = "out-of-range: string-ref second argument, " + std::to_string(i) + ", is out of range (it is too large)";
      else
        expected = character_name(chars[uint8_t(t[size_t(i)])]);
      EXPECT_EQ(run([&] { return g_string_ref(sc, l({x, index})); }), expected);
      EXPECT_EQ(run([&] { return string_ref_p_pp(sc, x, index); }), expected);
      EXPECT_EQ(run([&] { return string_ref_p_pi(sc, x, i); }), expected);
      // Despite its name this form still checks the index and raises the same range errors.
      EXPECT_EQ(run([&] { return string_ref_p_pi_unchecked(sc, x, i); }), expected);
      // This form is called only with an index already known to be in range.
      if (i >= 0 && i < zv_int(t.size())) { EXPECT_EQ(run([&] { return string_ref_p_pi_direct(sc, x, i); }), expected); }
      // This form is meant for index 0, so it is compared on those rows only; on "" it must still
      // raise.
      if (i == 0) { EXPECT_EQ(run([&] { return string_ref_p_p0(sc, x, index); }), expected); }
    }
  zv_pointer one = n(1), abc = s("abc"), a = sym("a");
  const char *not_string = "wrong-type-arg: string-ref first argument, 1, is an integer but should be a string";
  EXPECT_EQ(run([&] { return g_string_ref(sc, l({one, one})); }), not_string);
  EXPECT_EQ(run([&] { return string_ref_p_pp(sc, one, one); }), not_string);
  EXPECT_EQ(run([&] { return string_ref_p_pi(sc, one, 1); }), not_string);
  EXPECT_EQ(run([&] { return string_ref_p_p0(sc, one, one); }), not_string);
  EXPECT_EQ(run([&] { return g_string_ref(sc, l({abc, a})); }),
            "wrong-type-arg: string-ref second argument, a, is a symbol but should be an integer");
  /* Methods: on the string with the whole list (or (str index)), on the index with (str index). */
  zv_pointer e = open_let(sc, sc->string_ref_symbol, method_args);
  EXPECT_EQ(run([&] { return g_string_ref(sc, l({e, one})); }), "(#<let> 1)");
  // The typed form holds a C integer and has to make a Scheme one for the method's argument list.
  EXPECT_EQ(run([&] { return string_ref_p_pi(sc, e, 12345); }), "(#<let> 12345)");
  // Here the object is the index, and the method is looked up on it although the first argument is
  // a real string.
  EXPECT_EQ(run([&] { return g_string_ref(sc, l({abc, e})); }), "(\"abc\" #<let>)");
}

/* ---- string-set!, string-fill! ---- */

TEST_F(StringOps, StringSetAndItsVariants) {
  zv_pointer x = s("abc");
  // The value of string-set! is the character that was stored.
  EXPECT_EQ(g_string_set(sc, l({x, n(1), ch('Z')})), ch('Z'));
  EXPECT_EQ(string_set_p_pip(sc, x, 2, ch(0)), ch(0));
  EXPECT_EQ(string_set_p_pip_unchecked(sc, x, 0, ch(200)), ch(200));
  // Character 200 is byte 0xc8, and the null stored at index 2 leaves the length at 3.
  EXPECT_EQ(bytes(x), std::string("\xc8Z\0", 3));
  string_set_p_pip_direct(sc, x, 0, ch('q'));
  EXPECT_EQ(bytes(x), std::string("qZ\0", 3));

  zv_pointer minus = n(-1), ten = n(10), a = sym("a"), one = n(1);
  /* The index is checked before the value. */
  EXPECT_EQ(run([&] { return g_string_set(sc, l({x, ten, a})); }),
            "out-of-range: string-set! second argument, 10, is out of range (it is too large)");
  // The generic form words a negative index as "a non-negative integer", while the typed form
  // below says "it is negative". Both wordings are fixed by these checks.
  EXPECT_EQ(run([&] { return g_string_set(sc, l({x, minus, ch('a')})); }),
            "out-of-range: string-set! second argument, -1, is out of range (a non-negative integer)");
  EXPECT_EQ(run([&] { return string_set_p_pip(sc, x, -1, ch('a')); }),
            "out-of-range: string-set! second argument, -1, is out of range (it is negative)");
  // Index 3 equals the length, and the unchecked form still refuses it.
  EXPECT_EQ(run([&] { return string_set_p_pip_unchecked(sc, x, 3, ch('a')); }),
            "out-of-range: string-set! second argument, 3, is out of range (it is too large)");
  EXPECT_EQ(run([&] { return g_string_set(sc, l({x, one, a})); }),
            "wrong-type-arg: string-set! third argument, a, is a symbol but should be a character");
  /* The typed form checks the value before the index. */
  EXPECT_EQ(run([&] { return string_set_p_pip(sc, x, 10, a); }),
            "wrong-type-arg: string-set! third argument, a, is a symbol but should be a character");
  EXPECT_EQ(run([&] { return g_string_set(sc, l({one, one, ch('a')})); }),
            "wrong-type-arg: string-set! first argument, 1, is an integer but should be a string");
  EXPECT_EQ(run([&] { return string_set_p_pip(sc, one, 1, ch('a')); }),
            "wrong-type-arg: string-set! first argument, 1, is an integer but should be a string");
  EXPECT_EQ(run([&] { return g_string_set(sc, l({x, a, ch('a')})); }),
            "wrong-type-arg: string-set! second argument, a, is a symbol but should be an integer");
  EXPECT_EQ(bytes(x), std::string("qZ\0", 3)) << "nothing written by a failing call";

  /* Immutable strings of every kind refuse. */
  zv_pointer whole = s("abc");
  static zv_pointer process_wide = make_permanent_string("abc"); /* lives as long as the process */
  zv_pointer immutables[] = {process_wide, zv_make_permanent_string(sc, "abc"),
                             wrap_string(sc, string_value(whole), 3), symbol_name_cell(sym("abc"))};
  // Index and character are valid in these calls, so the immutable flag is the one reason left to
  // refuse.
  for (zv_pointer im : immutables) {
    EXPECT_EQ(run([&] { return g_string_set(sc, l({im, one, ch('x')})); }),
              "immutable-error: can't string-set! \"abc\" (it is immutable)");
    EXPECT_EQ(run([&] { return string_set_p_pip(sc, im, 1, ch('x')); }),
              "immutable-error: can't string-set! \"abc\" (it is immutable)");
    EXPECT_EQ(run([&] { return g_string_fill(sc, l({im, ch('x')})); }),
              "immutable-error: can't string-fill! \"abc\" (it is immutable)");
    // Checked after the three refusals: an error raised after the write would show here.
    EXPECT_EQ(bytes(im), "abc");
  }
  /* The shared empty string (what "", (make-string 0) and (string) give) is
   * not immutable: an index into it is out of range, and a fill or a copy
   * into it has no byte to write. */
  EXPECT_EQ(run([&] { return g_string_set(sc, l({nil_string, n(0), ch('x')})); }),
            "out-of-range: string-set! second argument, 0, is out of range (it is too large)");
  EXPECT_EQ(run([&] { return string_set_p_pip(sc, nil_string, 0, ch('x')); }),
            "out-of-range: string-set! second argument, 0, is out of range (it is too large)");
  EXPECT_EQ(run([&] { return g_string_fill(sc, l({nil_string, ch('x')})); }), "#\\x");
  // The empty target has room for none of the three bytes, so it comes back unchanged and prints
  // as "".
  EXPECT_EQ(run([&] { return g_string_copy(sc, l({s("abc"), g_make_string(sc, l({n(0)}))})); }), "\"\"");
  EXPECT_EQ(string_length(nil_string), 0);
  // This closing null is shared by every user of the cell, so one byte written here would alter
  // the empty string everywhere.
  EXPECT_EQ(string_value(nil_string)[0], '\0');
}

TEST_F(StringOps, StringFill) {
  // range holds the optional start and end, which count as third and fourth argument. The end is
  // exclusive: {1, 3} on "abcd" fills two bytes and gives "azzd". A start equal to the length is
  // allowed and fills nothing, while one past it raises.
  const struct {
    std::vector<zv_int> range;
    const char *expected, *after;
  } cases[] = {
      {{}, "#\\z", "zzzz"},
      {{1}, "#\\z", "azzz"},
      {{1, 3}, "#\\z", "azzd"},
      {{1, 1}, "#\\z", "abcd"},
      {{4}, "#\\z", "abcd"},
      {{4, 4}, "#\\z", "abcd"},
      {{2, 1}, "out-of-range: string-fill! fourth argument, 1, is out of range (it is less than the start position)", "abcd"},
      {{5}, "out-of-range: string-fill! third argument, 5, is out of range (it is too large)", "abcd"},
      {{-1}, "out-of-range: string-fill! third argument, -1, is out of range (it is negative)", "abcd"},
      {{0, 5}, "out-of-range: string-fill! fourth argument, 5, is out of range (it is too large)", "abcd"},
  };
  for (const auto &c : cases) {
    // A new string for each row, since a fill changes its argument.
    zv_pointer x = s("abcd");
    zv_pointer args = sc->nil;
    for (size_t i = c.range.size(); i > 0; i--) args = cons(sc, n(c.range[i - 1]), args);
    // The string and the character go in front of the range already in args.
    args = cons(sc, x, cons(sc, ch('z'), args));
    EXPECT_EQ(run([&] { return g_string_fill(sc, args); }), c.expected) << show(sc, args);
    // Rows that raise expect "abcd", so the range must be settled before the first byte is
    // written.
    EXPECT_EQ(bytes(x), c.after) << show(sc, args);
  }
  zv_pointer x = s("ab"), one = n(1), a = sym("a");
  EXPECT_EQ(run([&] { return g_string_fill(sc, l({x, one})); }),
            "wrong-type-arg: string-fill! second argument, 1, is an integer but should be a character");
  EXPECT_EQ(run([&] { return g_string_fill(sc, l({x, ch('z'), a})); }),
            "wrong-type-arg: string-fill! third argument, a, is a symbol but should be an integer");
  EXPECT_EQ(run([&] { return g_string_fill(sc, l({one, ch('z')})); }),
            "wrong-type-arg: string-fill! first argument, 1, is an integer but should be a string");
  /* fill! names itself. */
  zv_pointer fill = sym("fill!");
  // g_string_fill_1 takes the caller's name, which then appears in the error in place of
  // string-fill!.
  EXPECT_EQ(run([&] { return g_string_fill_1(sc, fill, l({x, one})); }),
            "wrong-type-arg: fill! second argument, 1, is an integer but should be a character");
  EXPECT_EQ(bytes(x), "ab");
}

/* ---- string, list->string, string->list ---- */

TEST_F(StringOps, StringAndListToString) {
  EXPECT_EQ(g_string(sc, sc->nil), nil_string);
  EXPECT_EQ(g_list_to_string(sc, l({sc->nil})), nil_string);
  EXPECT_EQ(bytes(g_string(sc, l({ch('a'), ch(0), ch(255)}))), std::string("a\0\xff", 3));
  zv_pointer chars_list = l({ch('x'), ch('y')});
  EXPECT_EQ(bytes(g_list_to_string(sc, l({chars_list}))), "xy");
  /* Every byte through the one-argument forms. */
  for (int c = 0; c < 256; c++) {
    // The generic, typed and call-site forms are run on the same character.
    zv_pointer a = g_string(sc, l({ch(c)})), b = string_p_p(sc, ch(c)), d = g_string_c1(sc, l({ch(c)}));
    EXPECT_EQ(bytes(a), std::string(1, char(c)));
    EXPECT_EQ(bytes(b), bytes(a));
    EXPECT_EQ(bytes(d), bytes(a));
  }
  zv_pointer one = n(1);
  EXPECT_EQ(run([&] { return g_string(sc, l({ch('a'), one})); }),
            "wrong-type-arg: string second argument, 1, is an integer but should be a character");
  EXPECT_EQ(run([&] { return string_p_p(sc, one); }),
            "wrong-type-arg: string first argument, 1, is an integer but should be a character");
  EXPECT_EQ(run([&] { return g_string_c1(sc, l({one})); }),
            "wrong-type-arg: string first argument, 1, is an integer but should be a character");
  // A pair that ends in a character, not in the empty list, is refused as a whole, before its
  // elements are considered.
  zv_pointer dotted = cons(sc, ch('a'), ch('b'));
  EXPECT_EQ(run([&] { return g_list_to_string(sc, l({dotted})); }),
            "wrong-type-arg: list->string argument, (#\\a . #\\b), is a pair but should be a (proper, non-circular) "
            "list of characters");
  zv_pointer circular = l({ch('a'), ch('b')});
  // The last pair now points back to the first. The loop must be noticed, as a plain walk to the
  // end would not finish.
  set_cdr(cdr(circular), circular);
  EXPECT_EQ(run([&] { return g_list_to_string(sc, l({circular})); }).substr(0, 14), "wrong-type-arg");
  // A bad element is reported by its place in the list, here second, while a bad list is reported
  // simply as the argument.
  zv_pointer mixed = l({ch('a'), one});
  EXPECT_EQ(run([&] { return g_list_to_string(sc, l({mixed})); }),
            "wrong-type-arg: list->string second argument, 1, is an integer but should be a character");
  /* A method of the caller's name takes over: with characters before it,
   * their string is joined to the method's answer. */
  zv_pointer e = open_let(sc, sc->string_symbol, [](zv_scheme *s, zv_pointer) { return make_string_with_length(s, "xyz", 3); });
  // "ab" is collected before the object is met and "xyz" is put after it. The final c is handed to
  // the method, which ignores it, so it is missing from the result.
  EXPECT_EQ(run([&] { return g_string(sc, l({ch('a'), ch('b'), e, ch('c')})); }), "\"abxyz\"");
  zv_pointer m = open_let(sc, sc->string_symbol, method_args);
  // With nothing in front of the object the method's answer is returned as it is, here a list and
  // not a string.
  EXPECT_EQ(run([&] { return g_string(sc, l({m, ch('c')})); }), "(#<let> #\\c)");
  // Its method is for substring, so string does not find one under its own name and the type error
  // stands.
  zv_pointer other = open_let(sc, sc->substring_symbol, method_true);
  EXPECT_EQ(run([&] { return g_string(sc, l({ch('a'), other})); }),
            "wrong-type-arg: string second argument, #<let>, is a let but should be a character");
  /* the chooser */
  zv_pointer f = sym("the-built-in"), x = sym("x");
  // The arguments are the function to keep, the argument count and the whole expression. One
  // variable or constant selects string_c1; a nested call, as in the third line, keeps f.
  EXPECT_EQ(string_chooser(sc, f, 1, l({sc->string_symbol, x}), true), sc->string_c1);
  EXPECT_EQ(string_chooser(sc, f, 1, l({sc->string_symbol, ch('a')}), true), sc->string_c1);
  EXPECT_EQ(string_chooser(sc, f, 1, l({sc->string_symbol, l({x})}), true), f);
  EXPECT_EQ(string_chooser(sc, f, 2, l({sc->string_symbol, x, x}), true), f);
}

TEST_F(StringOps, StringToList) {
  // Only the string comes before the range, so start and end are second and third argument here. A
  // start equal to the length, 3, gives the empty list.
  const struct {
    std::vector<zv_int> range;
    const char *expected;
  } cases[] = {
      {{}, "(#\\a #\\b #\\c)"},
      {{1}, "(#\\b #\\c)"},
      {{3}, "()"},
      {{1, 2}, "(#\\b)"},
      {{2, 2}, "()"},
      {{4}, "out-of-range: string->list second argument, 4, is out of range (it is too large)"},
      {{2, 1}, "out-of-range: string->list third argument, 1, is out of range (it is less than the start position)"},
      {{0, 4}, "out-of-range: string->list third argument, 4, is out of range (it is too large)"},
  };
  zv_pointer x = s("abc");
  for (const auto &c : cases) {
    zv_pointer args = sc->nil;
    for (size_t i = c.range.size(); i > 0; i--) args = cons(sc, n(c.range[i - 1]), args);
    args = cons(sc, x, args);
    EXPECT_EQ(run([&] { return g_string_to_list(sc, args); }), c.expected) << show(sc, args);
  }
  EXPECT_EQ(g_string_to_list(sc, l({nil_string})), sc->nil);
  EXPECT_EQ(string_to_list_p_p(sc, nil_string), sc->nil);
  EXPECT_EQ(show(sc, string_to_list_p_p(sc, x)), "(#\\a #\\b #\\c)");
  /* max-list-length limits the generic form only. */
  sc->max_list_length = 2;
  EXPECT_EQ(run([&] { return g_string_to_list(sc, l({x})); }),
            "out-of-range: string->list first argument, \"abc\", is out of range (it is too large)");
  // The limit counts the characters asked for, not the string's length: two of the three are
  // wanted, which 2 allows.
  EXPECT_EQ(run([&] { return g_string_to_list(sc, l({x, n(1)})); }), "(#\\b #\\c)");
  EXPECT_EQ(show(sc, string_to_list_p_p(sc, x)), "(#\\a #\\b #\\c)");
  zv_pointer one = n(1);
  EXPECT_EQ(run([&] { return g_string_to_list(sc, l({one})); }),
            "wrong-type-arg: string->list argument, 1, is an integer but should be a string");
  EXPECT_EQ(run([&] { return string_to_list_p_p(sc, one); }),
            "wrong-type-arg: string->list argument, 1, is an integer but should be a string");
}

TEST_F(StringOps, CaseMappingOverEveryByte) {
  // Bytes 0 to 255 in order, so index c in the result holds the mapping of byte c.
  std::string all;
  for (int c = 0; c < 256; c++) all += char(c);
  zv_pointer x = s(all);
  zv_pointer up = g_string_upcase(sc, l({x})), down = g_string_downcase(sc, l({x}));
  ASSERT_EQ(string_length(up), 256);
  ASSERT_EQ(string_length(down), 256);
  for (int c = 0; c < 256; c++) {
    // toupper takes the value as an int from 0 to 255. The byte read back goes through uint8_t
    // because a plain char may be signed.
    EXPECT_EQ(uint8_t(string_value(up)[c]), toupper(c)) << c;
    EXPECT_EQ(uint8_t(string_value(down)[c]), tolower(c)) << c;
  }
  EXPECT_EQ(bytes(x), all) << "the argument is unchanged";
  zv_pointer same = s("ABC");
  zv_pointer r = g_string_upcase(sc, l({same}));
  // A text that needs no change still gives a new string, so changing the result cannot alter the
  // argument.
  EXPECT_NE(r, same);
  EXPECT_EQ(bytes(r), "ABC");
  // An empty argument is the exception: the result is the shared empty string.
  EXPECT_EQ(g_string_upcase(sc, l({nil_string})), nil_string);
  EXPECT_EQ(g_string_downcase(sc, l({s("")})), nil_string);
  zv_pointer one = n(1);
  EXPECT_EQ(run([&] { return g_string_upcase(sc, l({one})); }),
            "wrong-type-arg: string-upcase argument, 1, is an integer but should be a string");
  zv_pointer e = open_let(sc, sc->string_downcase_symbol, method_args);
  EXPECT_EQ(run([&] { return g_string_downcase(sc, l({e})); }), "(#<let>)");
}

/* ---- string-append ---- */

TEST_F(StringOps, StringAppend) {
  // A limit of 5 lets "abc" with "de" through and refuses "abc" with "def", whose length would be
  // 6.
  sc->max_string_length = 5;
  EXPECT_EQ(g_string_append(sc, sc->nil), nil_string);
  EXPECT_EQ(g_string_append(sc, l({s(""), nil_string, s("")})), nil_string);
  zv_pointer a = s("a"), bc = s("bc"), d = s("d"), empty = s(""), one = n(1), x = sym("x");
  EXPECT_EQ(bytes(g_string_append(sc, l({a, bc, empty, d}))), "abcd");
  zv_pointer single = g_string_append(sc, l({bc}));
  // A single argument is copied too, not handed back.
  EXPECT_NE(single, bc);
  EXPECT_EQ(bytes(single), "bc");
  // Joining goes by stored lengths, so the null at index 2 does not hide the z behind it.
  EXPECT_EQ(bytes(g_string_append(sc, l({s("ab"), s(std::string("\0z", 2))}))), std::string("ab\0z", 4));
  EXPECT_EQ(bytes(g_string_append(sc, l({s("abc"), s("de")}))), "abcde") << "the limit itself is allowed";
  zv_pointer abc = s("abc"), def = s("def");
  const char *too_long = "out-of-range: string-append new string length, 6, is larger than (*zv* 'max-string-length): 5";
  EXPECT_EQ(run([&] { return g_string_append(sc, l({abc, def})); }), too_long);
  EXPECT_EQ(run([&] { return string_append_1(sc, abc, def); }), too_long);
  EXPECT_EQ(run([&] { return g_string_append(sc, l({a, one})); }),
            "wrong-type-arg: string-append second argument, 1, is an integer but should be a string");
  EXPECT_EQ(run([&] { return g_string_append(sc, l({a, bc, x})); }),
            "wrong-type-arg: string-append third argument, x, is a symbol but should be a string");
  EXPECT_EQ(run([&] { return string_append_p_pp(sc, one, a); }),
            "wrong-type-arg: string-append first argument, 1, is an integer but should be a string");
  /* The body under other names. */
  EXPECT_EQ(run([&] { return g_string_append_1(sc, l({a, one}), sc->symbol_symbol); }),
            "wrong-type-arg: symbol second argument, 1, is an integer but should be a string");

  /* Methods: the strings before the object are joined in front of the rest. */
  zv_pointer e = open_let(sc, sc->string_append_symbol, method_args);
  // "a" and "bc" are already joined when the object is found, so the method sees one string, then
  // itself, then the rest.
  EXPECT_EQ(run([&] { return g_string_append(sc, l({a, bc, e, d})); }), "(\"abc\" #<let> \"d\")");
  // An empty string in front is still passed on, which tells the method that it was not the first
  // argument. With the object first, as in the next check, nothing is added.
  EXPECT_EQ(run([&] { return g_string_append(sc, l({empty, e, d})); }), "(\"\" #<let> \"d\")");
  EXPECT_EQ(run([&] { return string_append_1(sc, e, a); }), "(#<let> \"a\")");
}

TEST_F(StringOps, TwoArgumentAppendAgreesWithTheGeneric) {
  sc->max_string_length = 8;
  // The lengths are 0, 1, 3, 2, 5 and 9. With a limit of 8, "bcd" with "efghi" just fits, and the
  // last text is too long even beside "".
  const std::string texts[] = {"", "a", "bcd", std::string("\0\0", 2), "efghi", "123456789"};
  for (const std::string &t1 : texts)
    for (const std::string &t2 : texts) {
      zv_pointer x = s(t1), y = s(t2);
      // The generic result or error is the reference for the three two-argument forms.
      std::string generic = run([&] { return g_string_append(sc, l({x, y})); });
      EXPECT_EQ(run([&] { return string_append_1(sc, x, y); }), generic) << t1 << "+" << t2;
      EXPECT_EQ(run([&] { return string_append_p_pp(sc, x, y); }), generic);
      EXPECT_EQ(run([&] { return g_string_append_2(sc, l({x, y})); }), generic);
      if (t1.size() + t2.size() == 0) {
        /* as the generic: the shared immutable "" */
        EXPECT_EQ(string_append_1(sc, x, y), g_string_append(sc, l({x, y})));
        EXPECT_EQ(string_append_1(sc, x, y), nil_string);
      } else if (t1.size() + t2.size() <= 8) {
        zv_pointer r = string_append_1(sc, x, y);
        EXPECT_NE(r, nil_string) << "a non-empty result is always a new string";
        // With "" as one side the result has the same bytes as the other argument, yet it must be
        // a separate cell.
        EXPECT_NE(r, x);
        EXPECT_NE(r, y);
        EXPECT_EQ(string_value(r)[string_length(r)], '\0');
      }
    }
}

/* ---- substring, string-copy ---- */

TEST_F(StringOps, Substring) {
  // Start and end are second and third argument, and the end is exclusive: {1, 3} on "abcde" gives
  // "bc". A start of 5 equals the length and gives "", while 6 raises.
  const struct {
    std::vector<zv_int> range;
    const char *expected;
  } cases[] = {
      {{0}, "\"abcde\""},
      {{1, 3}, "\"bc\""},
      {{5}, "\"\""},
      {{2, 2}, "\"\""},
      {{3, 2}, "out-of-range: substring third argument, 2, is out of range (it is less than the start position)"},
      {{6}, "out-of-range: substring second argument, 6, is out of range (it is too large)"},
      {{-1}, "out-of-range: substring second argument, -1, is out of range (it is negative)"},
      {{0, 6}, "out-of-range: substring third argument, 6, is out of range (it is too large)"},
  };
  zv_pointer x = s("abcde");
  for (const auto &c : cases) {
    zv_pointer args = sc->nil;
    for (size_t i = c.range.size(); i > 0; i--) args = cons(sc, n(c.range[i - 1]), args);
    args = cons(sc, x, args);
    EXPECT_EQ(run([&] { return g_substring(sc, args); }), c.expected) << show(sc, args);
    // Copying or borrowing must not change the text, the range checks or the wording of the
    // errors.
    EXPECT_EQ(run([&] { return g_substring_uncopied(sc, args); }), c.expected) << show(sc, args);
  }
  EXPECT_EQ(g_substring(sc, l({x, n(2), n(2)})), nil_string);
  zv_pointer copy = g_substring(sc, l({x, n(1), n(3)}));
  // Comparing the full type shows that no other flag is set, so the copy is not immutable.
  EXPECT_EQ(full_type(copy), T_STRING | T_SAFE_PROCEDURE);
  EXPECT_EQ(string_value(copy)[2], '\0');
  /* The borrowed form shows the argument's own bytes in a wrapper. */
  zv_pointer w = g_substring_uncopied(sc, l({x, n(1), n(3)}));
  // The wrapper points at byte 1 of x and owns no text, so it is good only as long as x keeps
  // those bytes. Being immutable, it cannot be used to write into x.
  EXPECT_EQ(string_value(w), string_value(x) + 1);
  EXPECT_EQ(string_length(w), 2);
  EXPECT_TRUE(is_immutable(w));
  // An empty range still gives a wrapper, unlike g_substring, which returns nil_string.
  zv_pointer w0 = g_substring_uncopied(sc, l({x, n(2), n(2)}));
  EXPECT_NE(w0, nil_string);
  EXPECT_EQ(string_length(w0), 0);
  zv_pointer one = n(1), a = sym("a");
  EXPECT_EQ(run([&] { return g_substring(sc, l({one, one})); }),
            "wrong-type-arg: substring first argument, 1, is an integer but should be a string");
  EXPECT_EQ(run([&] { return g_substring(sc, l({x, a})); }),
            "wrong-type-arg: substring second argument, a, is a symbol but should be an integer");
  zv_pointer e = open_let(sc, sc->substring_symbol, method_args);
  // The method is found on the third argument, and it gets the list from the beginning.
  EXPECT_EQ(run([&] { return g_substring(sc, l({x, one, e})); }), "(\"abcde\" 1 #<let>)");
}

TEST_F(StringOps, StringCopyClampsEveryIndex) {
  // range is the start and end within the target, and out-of-range values are clamped rather than
  // raised. {4} leaves room for two of the three bytes, giving "abcdxy"; {-3} counts as 0; with
  // {1, 100} the source runs out first, giving "axyzef"; an end below the start copies nothing.
  const struct {
    const char *source, *target;
    std::vector<zv_int> range;
    const char *after;
  } cases[] = {
      {"xyz", "abcdef", {}, "xyzdef"},
      {"xyz", "abcdef", {2}, "abxyzf"},
      {"xyz", "abcdef", {4}, "abcdxy"},
      {"xyz", "abcdef", {6}, "abcdef"},
      {"xyz", "abcdef", {10}, "abcdef"},
      {"xyz", "abcdef", {-3}, "xyzdef"},
      {"xyz", "abcdef", {1, 3}, "axydef"},
      {"xyz", "abcdef", {1, -1}, "abcdef"},
      {"xyz", "abcdef", {1, 100}, "axyzef"},
      {"xyz", "abcdef", {3, 1}, "abcdef"},
      {"xyz", "abcdef", {ZV_INT_MAX}, "abcdef"},
      {"abcdefgh", "ab", {}, "ab"},
      {"", "ab", {}, "ab"},
  };
  for (const auto &c : cases) {
    zv_pointer source = s(c.source), target = s(c.target);
    zv_pointer args = sc->nil;
    for (size_t i = c.range.size(); i > 0; i--) args = cons(sc, n(c.range[i - 1]), args);
    args = cons(sc, source, cons(sc, target, args));
    // Printed before the call, because the copy changes the target shown in it.
    std::string label = show(sc, args);
    EXPECT_EQ(g_string_copy(sc, args), target) << label;
    EXPECT_EQ(bytes(target), c.after) << label;
  }
  /* One string as both source and target. */
  zv_pointer same = s("abcde");
  // Source and target overlap by four bytes. A plain forward byte copy would spread the first
  // letter and give "aaaaa"; "aabcd" needs a move that allows for overlap.
  g_string_copy(sc, l({same, same, n(1)}));
  EXPECT_EQ(bytes(same), "aabcd");
  /* Without a target: a new copy. */
  zv_pointer source = s(std::string("a\0b", 3));
  zv_pointer copy = g_string_copy(sc, l({source}));
  EXPECT_NE(copy, source);
  EXPECT_EQ(bytes(copy), bytes(source));
  zv_pointer empty_copy = g_string_copy(sc, l({nil_string}));
  // string-copy makes a new cell even for an empty string, unlike substring and the case mappings.
  EXPECT_NE(empty_copy, nil_string);
  EXPECT_EQ(string_length(empty_copy), 0);

  zv_pointer im = zv_make_permanent_string(sc, "abc"), one = n(1), a = sym("a"), t = s("abc");
  // Source and length are fine here, so the refusal comes from the target being immutable.
  EXPECT_EQ(run([&] { return g_string_copy(sc, l({t, im})); }),
            "immutable-error: can't string-copy to \"abc\"; it is immutable");
  EXPECT_EQ(run([&] { return g_string_copy(sc, l({one})); }),
            "wrong-type-arg: string-copy first argument, 1, is an integer but should be a string");
  EXPECT_EQ(run([&] { return g_string_copy(sc, l({t, one})); }),
            "wrong-type-arg: string-copy second argument, 1, is an integer but should be a string");
  EXPECT_EQ(run([&] { return g_string_copy(sc, l({t, s("xyz"), a})); }),
            "wrong-type-arg: string-copy third argument, a, is a symbol but should be an integer");
  EXPECT_EQ(run([&] { return g_string_copy(sc, l({t, s("xyz"), one, a})); }),
            "wrong-type-arg: string-copy fourth argument, a, is a symbol but should be an integer");
}

/* ---- uncopied temporaries ---- */

/* An argument call (name args...) as the call-site optimizer leaves it:
 * optimized, with f cached as its C function. */
static zv_pointer optimized_call(zv_scheme *sc, zv_pointer name, zv_function f, zv_pointer args) {
  zv_pointer call = cons(sc, name, args);
  // Sets the whole type word, so the call carries exactly these flags until a test adds another.
  set_full_type(call, T_PAIR | T_OPTIMIZED | T_HAS_FN);
  // A known starting value: a test can tell whether the chooser replaced it.
  call->object.cons.opt1 = sc->F;
  // The bytes of the function pointer are copied into the slot; cached_function reads them back
  // the same way.
  memcpy(&call->object.cons.o2, &f, sizeof(f));
  return call;
}

// Returns the C function held in the call, which stays the original one as long as no chooser has
// switched it.
static zv_function cached_function(zv_pointer call) {
  zv_function f;
  memcpy(&f, &call->object.cons.o2, sizeof(f));
  return f;
}

TEST_F(StringOps, SubstringArgumentsBecomeUncopiedUpToEight) {
  zv_pointer x = sym("x"), port = sym("port"), f = sym("the-built-in");
  std::vector<zv_pointer> subs;
  zv_pointer expr = sc->nil;
  for (int i = 0; i < 9; i++) subs.push_back(optimized_call(sc, sc->substring_symbol, g_substring, l({x, n(i)})));
  // Built from the back, so that subs[0] is the leftmost substring call and subs[8] the last.
  for (int i = 8; i >= 0; i--) expr = cons(sc, subs[size_t(i)], expr);
  zv_pointer sym_call = optimized_call(sc, sc->symbol_to_string_symbol, g_symbol_to_string, l({x}));
  // symbol->string goes first, in front of nine substring calls, which makes the ten arguments
  // passed below.
  expr = cons(sc, sc->string_eq_symbol, cons(sc, sym_call, expr));
  // With ten arguments the chooser keeps f, but it still rewrites the argument calls inside expr;
  // the checks below look at those.
  EXPECT_EQ(string_equal_chooser(sc, f, 10, expr, true), f);
  for (int i = 0; i < 8; i++) {
    EXPECT_EQ(subs[size_t(i)]->object.cons.opt1, sc->substring_uncopied) << i;
    // opt1 and the cached function have to change together, or the call would name one function
    // and run another.
    EXPECT_EQ(cached_function(subs[size_t(i)]), sc->substring_uncopied->object.fnc.ff) << i;
    EXPECT_TRUE(has_flag(subs[size_t(i)], T_HAS_FN));
  }
  EXPECT_EQ(cached_function(subs[8]), g_substring) << "the ninth keeps copying";
  EXPECT_EQ(sym_call->object.cons.opt1, sc->symbol_to_string_uncopied) << "uses no wrapper, never counted";

  /* get-output-string of one port counts against the same eight. */
  zv_pointer gos = optimized_call(sc, sc->get_output_string_symbol, g_get_output_string, l({port}));
  // The second argument is what keeps this call from being switched.
  zv_pointer gos2 = optimized_call(sc, sc->get_output_string_symbol, g_get_output_string, l({port, sc->T}));
  zv_pointer sub = optimized_call(sc, sc->substring_symbol, g_substring, l({x, n(0)}));
  zv_pointer plain = cons(sc, sc->substring_symbol, l({x, n(0)}));
  zv_pointer unsafe = optimized_call(sc, sc->substring_symbol, g_substring, l({x, n(0)}));
  set_flag(unsafe, T_UNSAFELY_OPT);
  // Both argument calls are of kinds that can be lent, so neither blocks the other.
  string_append_chooser(sc, f, 2, l({sc->string_append_symbol, gos, sub}), true);
  EXPECT_EQ(gos->object.cons.opt1, sc->get_output_string_uncopied);
  string_append_chooser(sc, f, 1, l({sc->string_append_symbol, gos2}), true);
  EXPECT_EQ(cached_function(gos2), g_get_output_string) << "only the one-argument form";
  EXPECT_EQ(sub->object.cons.opt1, sc->substring_uncopied);
  zv_pointer sub2 = optimized_call(sc, sc->substring_symbol, g_substring, l({x, n(0)}));
  // sub2 has the same form as sub, which was switched above. The difference is its neighbours:
  // plain and unsafe are calls that may run code, so sub2 has to keep copying.
  EXPECT_EQ(string_append_chooser(sc, f, 3, l({sc->string_append_symbol, plain, unsafe, sub2}), true), f);
  EXPECT_FALSE(has_flag(plain, T_HAS_FN)) << "an unoptimized call is left alone";
  EXPECT_EQ(cached_function(unsafe), g_substring) << "an unsafely optimized call is left alone";
  EXPECT_EQ(cached_function(sub2), g_substring) << "beside calls that may run code, nothing is lent";
  // Two plain variables have nothing to rewrite, and the count of two selects string_append_2.
  EXPECT_EQ(string_append_chooser(sc, f, 2, l({sc->string_append_symbol, x, x}), true), sc->string_append_2);

  /* Nine get-output-string calls: the ninth stays. */
  std::vector<zv_pointer> ports;
  zv_pointer e3 = sc->nil;
  for (int i = 0; i < 9; i++) {
    ports.push_back(optimized_call(sc, sc->get_output_string_symbol, g_get_output_string, l({port})));
    // Consing to the front makes the expression run opposite to ports, so the test counts the
    // switched calls and does not name the one left over.
    e3 = cons(sc, ports.back(), e3);
  }
  string_substring_chooser(sc, f, 9, cons(sc, sc->string_lt_symbol, e3), true);
  int switched = 0;
  for (zv_pointer p : ports) switched += (p->object.cons.opt1 == sc->get_output_string_uncopied);
  EXPECT_EQ(switched, 8);

  /* string-copy rewrites only its one-argument form. */
  zv_pointer c1 = optimized_call(sc, sc->substring_symbol, g_substring, l({x, n(0)}));
  // With a target present c1 must stay untouched, which is also why the same call can be used
  // again for the one-argument form below.
  EXPECT_EQ(string_copy_chooser(sc, f, 2, l({sc->string_copy_symbol, c1, x}), true), f);
  EXPECT_EQ(cached_function(c1), g_substring);
  EXPECT_EQ(string_copy_chooser(sc, f, 1, l({sc->string_copy_symbol, c1}), true), f);
  EXPECT_EQ(c1->object.cons.opt1, sc->substring_uncopied);
}

/* A wrapper is lent only where nothing can run between its making and its
 * reading, and where the consumer cannot hand it to Scheme code. */
TEST_F(StringOps, UncopiedOnlyWhereNothingCanRunOrSeeTheWrapper) {
  zv_pointer x = sym("x"), y = sym("y"), f = sym("the-built-in");
  // Builds the substring call under test around the given arguments.
  auto sub_of = [&](zv_pointer args) { return optimized_call(sc, sc->substring_symbol, g_substring, args); };
  // An optimized call that is neither substring nor one of the other lendable kinds, so it counts
  // as code that may run.
  auto other_call = [&] { return optimized_call(sc, sym("g"), g_string_length, l({x})); };
  // Each row wraps the same kind of substring call in a different expression and says whether it
  // may be lent. The neighbours and the consumer decide, not the substring itself.
  const struct {
    const char *what;
    bool lent;
    std::function<zv_pointer(zv_pointer)> expr; /* the call around the substring argument */
  } cases[] = {
      {"constants beside it", true, [&](zv_pointer a) { return l({sc->string_eq_symbol, a, s("abc"), n(3)}); }},
      {"alone", true, [&](zv_pointer a) { return l({sc->string_length_symbol, a}); }},
      {"a variable beside it (its value may carry a method)", false,
       [&](zv_pointer a) { return l({sc->string_eq_symbol, a, y}); }},
      {"a call after it (may run code)", false, [&](zv_pointer a) { return l({sc->string_eq_symbol, a, other_call()}); }},
      {"a call before it", false, [&](zv_pointer a) { return l({sc->string_eq_symbol, other_call(), a}); }},
      {"eval-string (runs code while it reads)", false, [&](zv_pointer a) { return l({sc->eval_string_symbol, a}); }},
  };
  for (auto &c : cases) {
    // Made anew for each row because the chooser rewrites the call in place. Variables as its own
    // arguments do not prevent lending; the first two rows show that.
    zv_pointer a = sub_of(l({x, n(0), y}));
    string_substring_chooser(sc, f, 2, c.expr(a), true);
    // opt1 starts as #f, so the comparison is false when the chooser has left the call alone.
    EXPECT_EQ(a->object.cons.opt1 == sc->substring_uncopied, c.lent) << c.what;
  }
  /* a substring whose own arguments are calls is never lent */
  zv_pointer a = sub_of(l({x, other_call()}));
  // The neighbour is a constant, so the call among the substring's own arguments is what stops the
  // lending.
  string_substring_chooser(sc, f, 2, l({sc->string_eq_symbol, a, s("abc")}), true);
  EXPECT_EQ(cached_function(a), g_substring);
  /* symbol->string lends the immutable, permanent name: always safe */
  zv_pointer sc_call = optimized_call(sc, sc->symbol_to_string_symbol, g_symbol_to_string, l({x}));
  // eval-string as the consumer and a call beside it would each stop a substring, but neither
  // stops symbol->string.
  string_substring_chooser(sc, f, 2, l({sc->eval_string_symbol, sc_call, other_call()}), true);
  EXPECT_EQ(sc_call->object.cons.opt1, sc->symbol_to_string_uncopied);
  zv_pointer name = g_symbol_to_string_uncopied(sc, l({sym("abc")}));
  EXPECT_TRUE(is_immutable(name));
  // A non-null block shows that this name has storage of its own.
  EXPECT_NE(string_block(g_symbol_to_string_uncopied(sc, l({g_gensym(sc, sc->nil)}))), nullptr)
      << "a gensym's name dies with it: copied";
}

TEST_F(StringOps, EightUncopiedSubstringsKeepTheirOwnText) {
  zv_pointer x = s("0123456789");
  zv_pointer w[8];
  // Wrapper i covers bytes i and i + 1, so neighbours overlap in the source and still need
  // separate cells.
  for (int i = 0; i < 8; i++) w[i] = g_substring_uncopied(sc, l({x, n(i), n(i + 2)}));
  // Read only after all eight exist: a wrapper used twice would show the later text at the earlier
  // index.
  for (int i = 0; i < 8; i++) {
    EXPECT_EQ(bytes(w[i]), std::string(1, char('0' + i)) + char('1' + i)) << i;
    for (int j = 0; j < i; j++) EXPECT_NE(w[i], w[j]);
  }
  /* Consumers read them like strings. */
  EXPECT_EQ(g_strings_are_equal(sc, l({w[1], s("12")})), sc->T);
  // "01" and "56" are read from their wrappers and copied into an ordinary new string.
  EXPECT_EQ(bytes(g_string_append(sc, l({w[0], w[5]}))), "0156");
}

/* ---- comparison ---- */

typedef bool (*b_7pp_t)(zv_scheme *, zv_pointer, zv_pointer);
typedef bool (*b_pp_t)(zv_pointer, zv_pointer);

// One row per comparison: its name for failure messages, its three implementations, whether case
// is ignored, and the rule the answer must follow.
struct StringComparison {
  const char *name;
  zv_function g;
  b_7pp_t b_7pp;
  b_pp_t unchecked;
  bool ci;
  // Receives a three-way result, negative, zero or positive, and says whether the comparison holds
  // for it.
  bool (*rel)(int);
};

const StringComparison string_comparisons[] = {
    {"string=?", g_strings_are_equal, string_eq_b_7pp, string_eq_b_unchecked, false, [](int r) { return r == 0; }},
    {"string<?", g_strings_are_less, string_lt_b_7pp, string_lt_b_unchecked, false, [](int r) { return r < 0; }},
    {"string>?", g_strings_are_greater, string_gt_b_7pp, string_gt_b_unchecked, false, [](int r) { return r > 0; }},
    {"string<=?", g_strings_are_leq, string_leq_b_7pp, string_leq_b_unchecked, false, [](int r) { return r <= 0; }},
    {"string>=?", g_strings_are_geq, string_geq_b_7pp, string_geq_b_unchecked, false, [](int r) { return r >= 0; }},
    {"string-ci=?", g_strings_are_ci_equal, string_ci_eq_b_7pp, string_ci_eq_b_unchecked, true,
     [](int r) { return r == 0; }},
    {"string-ci<?", g_strings_are_ci_less, string_ci_lt_b_7pp, string_ci_lt_b_unchecked, true,
     [](int r) { return r < 0; }},
    {"string-ci>?", g_strings_are_ci_greater, string_ci_gt_b_7pp, string_ci_gt_b_unchecked, true,
     [](int r) { return r > 0; }},
    {"string-ci<=?", g_strings_are_ci_leq, string_ci_leq_b_7pp, string_ci_leq_b_unchecked, true,
     [](int r) { return r <= 0; }},
    {"string-ci>=?", g_strings_are_ci_geq, string_ci_geq_b_7pp, string_ci_geq_b_unchecked, true,
     [](int r) { return r >= 0; }},
};

TEST_F(StringOps, ComparisonsAgreeOverATableOfStrings) {
  // Chosen for the places where orders go wrong: prefixes, nulls in the middle, bytes above 127,
  // and long texts that differ in the last byte. "[" lies between "Z" and "a", so "a" sorts before
  // it when folded to upper case and after it when folded to lower case; the table thus fixes the
  // direction of folding.
  const std::string texts[] = {"",      "a",   "A",         "ab",         "aB",         "abc",        "b",
                               "Z",     "[",   std::string("\0", 1), std::string("a\0b", 3), std::string("a\0c", 3),
                               "a\x01", "\x7f", "\x80",     "\xff",       "abcdefghij", "abcdefghik", "ABCDEFGHIJ",
                               "abcdefghijklmnopqrstuvwxyz", "abcdefghijklmnopqrstuvwxyZ"};
  std::vector<zv_pointer> cells;
  for (const std::string &t : texts) cells.push_back(s(t));
  // One two-element list is reused for the 21 * 21 pairs; the loop replaces its two cars.
  zv_pointer args = l({sc->nil, sc->nil});
  for (size_t i = 0; i < cells.size(); i++)
    for (size_t j = 0; j < cells.size(); j++) {
      const std::string &a = texts[i], &b = texts[j];
      std::string ua, ub;
      // The cast keeps bytes above 127 from reaching toupper as negative numbers, for which it is
      // not defined.
      for (char c : a) ua += char(toupper(uint8_t(c)));
      for (char c : b) ub += char(toupper(uint8_t(c)));
      int order = a.compare(b), ci_order = ua.compare(ub); /* unsigned byte order */
      set_car(args, cells[i]);
      set_car(cdr(args), cells[j]);
      for (const StringComparison &cmp : string_comparisons) {
        // The reference answer comes from std::string's order, folded or not, put through the
        // row's rule.
        bool expected = cmp.rel(cmp.ci ? ci_order : order);
        // The three implementations are tested together, and a failure is added only on a
        // mismatch, with the comparison's name and both strings.
        if (cmp.g(sc, args) != (expected ? sc->T : sc->F) || cmp.b_7pp(sc, cells[i], cells[j]) != expected ||
            cmp.unchecked(cells[i], cells[j]) != expected)
          ADD_FAILURE() << cmp.name << " on " << show(sc, args);
      }
      // compare may return any positive or negative number, so it is reduced to 1, 0 or -1, the
      // exact values required of scheme_strcmp.
      EXPECT_EQ(scheme_strcmp(cells[i], cells[j]), (order > 0) - (order < 0));
      EXPECT_EQ(scheme_strcasecmp(cells[i], cells[j]), (ci_order > 0) - (ci_order < 0));
      EXPECT_EQ(scheme_strequal_ci(cells[i], cells[j]), ci_order == 0);
      // The answers are the shared #t and #f cells, so comparing pointers is enough.
      EXPECT_EQ(g_string_equal_2(sc, args), g_strings_are_equal(sc, args));
      EXPECT_EQ(g_string_equal_2c(sc, args), g_strings_are_equal(sc, args));
      EXPECT_EQ(g_string_less_2(sc, args), g_strings_are_less(sc, args));
      EXPECT_EQ(g_string_greater_2(sc, args), g_strings_are_greater(sc, args));
    }
}

TEST_F(StringOps, MultiArgumentComparisonsAndTheirChecks) {
  zv_pointer a = s("a"), b = s("b"), c = s("c"), A = s("A"), one = n(1);
  EXPECT_EQ(g_strings_are_less(sc, l({a, b, c})), sc->T);
  // "a" before "c" holds but "c" before "b" does not: a chain is true only if every neighbouring
  // pair is in order.
  EXPECT_EQ(g_strings_are_less(sc, l({a, c, b})), sc->F);
  EXPECT_EQ(g_strings_are_leq(sc, l({a, a, b})), sc->T);
  EXPECT_EQ(g_strings_are_geq(sc, l({c, b, b, a})), sc->T);
  EXPECT_EQ(g_strings_are_equal(sc, l({a, a, a})), sc->T);
  EXPECT_EQ(g_strings_are_equal(sc, l({a, A})), sc->F);
  EXPECT_EQ(g_strings_are_ci_equal(sc, l({a, A, s("a")})), sc->T);
  EXPECT_EQ(g_strings_are_ci_less(sc, l({A, b, s("C")})), sc->T);
  // "A" is byte 65 and "a" is 97, so it is less when case counts; when case is ignored the two are
  // equal and the next check gives #f.
  EXPECT_EQ(g_strings_are_less(sc, l({A, a})), sc->T);
  EXPECT_EQ(g_strings_are_ci_less(sc, l({A, a})), sc->F);
  EXPECT_EQ(g_strings_are_ci_geq(sc, l({s("B"), a, A})), sc->T);
  EXPECT_EQ(g_strings_are_equal(sc, l({nil_string, s("")})), sc->T);
  EXPECT_EQ(g_strings_are_less(sc, l({nil_string, s("")})), sc->F);
  EXPECT_EQ(g_strings_are_ci_leq(sc, l({nil_string, s("")})), sc->T);

  /* Every argument is checked, also after the answer is known. */
  EXPECT_EQ(run([&] { return g_strings_are_less(sc, l({b, a, one})); }),
            "wrong-type-arg: string<? third argument, 1, is an integer but should be a string");
  // "a" and "b" already differ, yet the third argument still raises.
  EXPECT_EQ(run([&] { return g_strings_are_equal(sc, l({a, b, one})); }),
            "wrong-type-arg: string=? third argument, 1, is an integer but should be a string");
  EXPECT_EQ(run([&] { return g_strings_are_ci_geq(sc, l({a, b, c, one})); }),
            "wrong-type-arg: string-ci>=? fourth argument, 1, is an integer but should be a string");
  EXPECT_EQ(run([&] { return g_strings_are_ci_equal(sc, l({one, a})); }),
            "wrong-type-arg: string-ci=? first argument, 1, is an integer but should be a string");
  /* After a failure a string? method excuses an argument; no comparison method is called. */
  zv_pointer like = open_let(sc, sc->is_string_symbol, method_true);
  // The chain has failed at b, a, so the object needs only to pass as a string, which its string?
  // method grants; the answer stays #f.
  EXPECT_EQ(run([&] { return g_strings_are_less(sc, l({b, a, like})); }), "#f");
  zv_pointer unlike = open_let(sc, sc->is_string_symbol, method_false);
  // The same place with a string? method that says no: the argument counts as a wrong type.
  EXPECT_EQ(run([&] { return g_strings_are_ci_less(sc, l({b, a, unlike})); }),
            "wrong-type-arg: string-ci<? third argument, #<let>, is a let but should be a string");
  /* Before it, the comparison's own method gets (previous this ...). */
  zv_pointer lt = open_let(sc, sc->string_lt_symbol, method_args);
  // The method gets the argument just before the object, the object itself and what follows; "a"
  // is already dealt with and is left out.
  EXPECT_EQ(run([&] { return g_strings_are_less(sc, l({a, b, lt, c})); }), "(\"b\" #<let> \"c\")");
  zv_pointer eq = open_let(sc, sc->string_eq_symbol, method_args);
  // string=? compares against its first argument, so the method gets "a" and not the "b" just
  // before it. It is called even though "a" and "b" already differ.
  EXPECT_EQ(run([&] { return g_strings_are_equal(sc, l({a, b, eq, c})); }), "(\"a\" #<let> \"c\")");
  // With the object first there is no earlier argument to add, so the method gets the list as it
  // stands.
  EXPECT_EQ(run([&] { return g_strings_are_equal(sc, l({eq, a})); }), "(#<let> \"a\")");
  /* string=? of one cell with itself needs no comparison. */
  EXPECT_EQ(g_strings_are_equal(sc, l({a, a})), sc->T);

  /* Typed and call-site forms. */
  EXPECT_EQ(run_b([&] { return string_lt_b_7pp(sc, a, one); }),
            "wrong-type-arg: string<? second argument, 1, is an integer but should be a string");
  EXPECT_EQ(run_b([&] { return string_ci_eq_b_7pp(sc, one, a); }),
            "wrong-type-arg: string-ci=? first argument, 1, is an integer but should be a string");
  // The method answers with a list, and anything but #f counts as true in the typed form.
  EXPECT_TRUE(string_lt_b_7pp(sc, a, lt));
  zv_pointer no = open_let(sc, sc->string_eq_symbol, method_false);
  EXPECT_FALSE(string_eq_b_7pp(sc, no, a));
  // The call-site form returns the method's own value, where the typed form would reduce it to a
  // bool.
  EXPECT_EQ(run([&] { return g_string_equal_2(sc, l({a, eq})); }), "(\"a\" #<let>)");
  EXPECT_EQ(run([&] { return g_string_equal_2c(sc, l({one, a})); }),
            "wrong-type-arg: string=? first argument, 1, is an integer but should be a string");
  EXPECT_EQ(run([&] { return g_string_less_2(sc, l({a, one})); }),
            "wrong-type-arg: string<? second argument, 1, is an integer but should be a string");
  EXPECT_EQ(run([&] { return g_string_greater_2(sc, l({one, a})); }),
            "wrong-type-arg: string>? first argument, 1, is an integer but should be a string");
  EXPECT_TRUE(is_string_via_method(sc, a));
  // A let passes when its string? method says yes; without such a method, or with one that says
  // no, the answer is false.
  EXPECT_TRUE(is_string_via_method(sc, like));
  EXPECT_FALSE(is_string_via_method(sc, unlike));
  EXPECT_FALSE(is_string_via_method(sc, one));
}

TEST_F(StringOps, ComparisonChoosers) {
  zv_pointer f = sym("the-built-in"), x = sym("x"), lit = s("lit");
  // A constant string in second place selects the 2c form; in first place, as in the next check,
  // it gives the ordinary two-argument form.
  EXPECT_EQ(string_equal_chooser(sc, f, 2, l({sc->string_eq_symbol, x, lit}), true), sc->string_equal_2c);
  EXPECT_EQ(string_equal_chooser(sc, f, 2, l({sc->string_eq_symbol, lit, x}), true), sc->string_equal_2);
  EXPECT_EQ(string_equal_chooser(sc, f, 3, l({sc->string_eq_symbol, x, x, x}), true), f);
  EXPECT_EQ(string_less_chooser(sc, f, 2, l({sc->string_lt_symbol, x, x}), true), sc->string_less_2);
  EXPECT_EQ(string_less_chooser(sc, f, 3, l({sc->string_lt_symbol, x, x, x}), true), f);
  EXPECT_EQ(string_greater_chooser(sc, f, 2, l({sc->string_gt_symbol, x, x}), false), sc->string_greater_2);
  // This chooser leaves the function as it is; its work is on the argument calls, and a variable
  // gives it none.
  EXPECT_EQ(string_substring_chooser(sc, f, 1, l({sc->string_length_symbol, x}), true), f);
}

TEST_F(StringOps, IsString) {
  EXPECT_EQ(g_is_string(sc, l({s("a")})), sc->T);
  EXPECT_EQ(g_is_string(sc, l({nil_string})), sc->T);
  EXPECT_EQ(g_is_string(sc, l({ch('a')})), sc->F);
  zv_pointer like = open_let(sc, sc->is_string_symbol, method_true);
  EXPECT_EQ(g_is_string(sc, l({like})), sc->T);
  // zv_is_string looks at the cell alone and does not ask the method, unlike g_is_string.
  EXPECT_FALSE(zv_is_string(like));
}

/* ---- with the collector running ---- */

TEST_F(StringOps, ResultsSurviveCollections) {
  // From here an allocation may collect, so a value needed after the next allocation has to be
  // reachable from a root.
  sc->gc_off = false;
  zv_pointer base = s("Hello, World");
  zv_int loc = zv_gc_protect(sc, base);
  zv_pointer kept = sc->nil;
  // The slot starts with the empty list and is pointed at the new head each time kept grows.
  zv_int kept_loc = zv_gc_protect(sc, kept);
  for (int i = 0; i < 300; i++) {
    zv_pointer args = l({base, base, base});
    // The list is protected before g_string_append allocates its result. Once joined exists the
    // list is dropped and joined takes its place on the stack, with no allocation in between.
    zv_gc_protect_via_stack(sc, args);
    zv_pointer joined = g_string_append(sc, args);
    zv_gc_unprotect_via_stack(sc, args);
    zv_gc_protect_via_stack(sc, joined);
    zv_pointer up = g_string_upcase(sc, l({joined}));
    zv_gc_protect_via_stack(sc, up);
    // In "HELLO, WORLD..." bytes 7 to 11 are "WORLD"; the end index 12 is exclusive.
    zv_pointer lst = g_string_to_list(sc, l({up, n(7), n(12)}));
    zv_gc_protect_via_stack(sc, lst);
    // Bytes 12 to 16 are the "Hello" of the second copy. sub is not put on the stack; as a newly
    // made cell it is still in the collector's recent-cell window at the gc just below.
    zv_pointer sub = g_substring(sc, l({joined, n(12), n(17)}));
    gc(sc);
    ASSERT_EQ(bytes(joined), "Hello, WorldHello, WorldHello, World");
    ASSERT_EQ(bytes(up), "HELLO, WORLDHELLO, WORLDHELLO, WORLD");
    ASSERT_EQ(show(sc, lst), "(#\\W #\\O #\\R #\\L #\\D)");
    ASSERT_EQ(bytes(sub), "Hello");
    ASSERT_EQ(bytes(g_list_to_string(sc, l({lst}))), "WORLD");
    // Released in the opposite order to their protection, because they lie on a stack.
    zv_gc_unprotect_via_stack(sc, lst);
    zv_gc_unprotect_via_stack(sc, up);
    zv_gc_unprotect_via_stack(sc, joined);
    if (i % 50 == 0) {
      // Keeps a substring from iterations 0, 50, 100, 150, 200 and 250, which gives the six
      // counted at the end.
      kept = cons(sc, sub, kept);
      // Done straight after the cons, before the next allocation: until then the slot still points
      // at the old list, which does not include the new head.
      zv_gc_protect_via_location(sc, kept, kept_loc);
    }
  }
  gc(sc);
  int count = 0;
  // The older strings have been through many collections by now, reachable only through the list
  // in the protected slot.
  for (zv_pointer p = kept; is_pair(p); p = cdr(p), count++) EXPECT_EQ(bytes(car(p)), "Hello");
  EXPECT_EQ(count, 6);
  zv_gc_unprotect_at(sc, kept_loc);
  zv_gc_unprotect_at(sc, loc);
}

} // namespace
