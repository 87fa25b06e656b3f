/* Writers of strings, symbols, vectors, lists and hash tables in every mode:
 * escapes, symbol forms, print-length, multidimensional and uniform vectors,
 * quote abbreviations, readable forms and their fix-ups. The fixture helpers
 * are those of test_printer.cpp. */
#include <math.h>
#include <string.h>

#include <initializer_list>
#include <string>
#include <utility>

#include "core/blocks.h"
#include "core/constants.h"
#include "core/heap.h"
#include "core/symbols.h"
#include "data/lists.h"
#include "data/numbers.h"
#include "data/strings.h"
#include "fixture.h"
#include "io/ports.h"
#include "io/printer.h"

// These helpers are defined in another source file and declared here by hand. The parameter types
// must match the definitions exactly, since a difference shows up only when the tests are linked.
std::string print_text(zv_scheme *sc, zv_pointer obj, use_write_t mode);
zv_pointer test_list(zv_scheme *sc, std::initializer_list<zv_pointer> items, zv_pointer tail);
zv_pointer test_vector(zv_scheme *sc, std::initializer_list<zv_pointer> items, std::initializer_list<zv_int> dims);
zv_pointer test_filled_vector(zv_scheme *sc, zv_int len, zv_pointer x);
zv_pointer test_hash_table(zv_scheme *sc, std::initializer_list<std::pair<zv_pointer, zv_pointer>> entries, bool weak);

// The port's callback receives no place to put its output, so the text gathers in this file-level
// string. That allows one function port to be in use at a time.
static std::string function_port_text;
// The text arrives one byte at a time and is appended as it comes, so a NUL byte does not end it.
static void collect_char(zv_scheme *, uint8_t c, zv_pointer) { function_port_text.push_back(char(c)); }

class WriteData : public PrinterScheme {
protected:
  std::string out(zv_pointer obj, use_write_t mode = P_WRITE) { return print_text(sc, obj, mode); }
  /* the same through a port that is not a string port */
  std::string out_function_port(zv_pointer obj, use_write_t mode = P_WRITE) {
    // Text left by an earlier call has to go first, because the string outlives the port. The
    // return statement copies it, so a later call does not change a result already handed out.
    function_port_text.clear();
    zv_pointer port = zv_open_output_function(sc, collect_char);
    object_out(sc, obj, port, mode);
    return function_port_text;
  }
  zv_pointer I(zv_int n) { return make_integer(sc, n); }
  zv_pointer R(zv_double x) { return make_real(sc, x); }
  // The length is passed explicitly, so strings with embedded NUL bytes, such as the three bytes
  // of "a\0b", keep their full length.
  zv_pointer S(const std::string &s) { return make_string_with_length(sc, s.data(), zv_int(s.size())); }
  zv_pointer Y(const char *s) { return make_symbol(sc, s); }
  // The character code is used directly as the index into the table of character cells, with no
  // range check.
  zv_pointer C(int c) { return &character_cells[c]; }
  // A null tail stands for the empty list. The default cannot be sc->nil, because a default
  // argument may not use a non-static member.
  zv_pointer L(std::initializer_list<zv_pointer> items, zv_pointer tail = nullptr) {
    return test_list(sc, items, tail ? tail : sc->nil);
  }
  zv_pointer V(std::initializer_list<zv_pointer> items, std::initializer_list<zv_int> dims = {}) {
    return test_vector(sc, items, dims);
  }
  /* an int, float or byte vector through the cell layout */
  zv_pointer typed(cell_type_t t, std::initializer_list<double> items, std::initializer_list<zv_int> dims = {}) {
    // A normal vector without elements supplies the cell and the dimension record. Its type,
    // block, length and element pointer are then replaced. The length comes from items and not
    // from dims, so the caller must give as many items as the dimensions multiply to: six for {2,
    // 3}, none for {2, 0}.
    zv_pointer v = test_vector(sc, {}, dims);
    zv_int len = zv_int(items.size());
    // Eight bytes are reserved per element for each kind, which is enough for the widest one, and
    // at least one element's worth, so the request is never for zero bytes.
    block_t *b = mallocate(sc, 8 * size_t(len > 0 ? len : 1));
    // The dimension record hangs on the old block, so it has to be carried over before that block
    // is replaced two lines below. Without it a 2 by 3 vector would print as a flat one.
    b->ex.ex_info = v->object.vector.block->ex.ex_info;
    set_full_type(v, t);
    v->object.vector.block = b;
    v->object.vector.length = len;
    // The same address serves the three kinds. The loop below writes through the element type that
    // matches t, and bytes are packed at the start of the block.
    v->object.vector.elements.ints = (zv_int *)b->dx.data;
    zv_int i = 0;
    for (double x : items) {
      if (t == T_INT_VECTOR) v->object.vector.elements.ints[i] = zv_int(x);
      if (t == T_FLOAT_VECTOR) v->object.vector.elements.floats[i] = x;
      if (t == T_BYTE_VECTOR) v->object.vector.elements.bytes[i] = uint8_t(x);
      i++;
    }
    return v;
  }
  zv_pointer typed_filled(cell_type_t t, zv_int len, double x) {
    // This builds a flat vector by giving an empty one a new block. The null record below marks it
    // as having one dimension. There is no guard for a length of zero as in typed, and the tests
    // here pass 1001 or more.
    zv_pointer v = typed(t, {});
    block_t *b = mallocate(sc, 8 * size_t(len));
    b->ex.ex_info = nullptr;
    v->object.vector.block = b;
    v->object.vector.length = len;
    v->object.vector.elements.ints = (zv_int *)b->dx.data;
    for (zv_int i = 0; i < len; i++) {
      if (t == T_INT_VECTOR) v->object.vector.elements.ints[i] = zv_int(x);
      if (t == T_FLOAT_VECTOR) v->object.vector.elements.floats[i] = x;
      if (t == T_BYTE_VECTOR) v->object.vector.elements.bytes[i] = uint8_t(x);
    }
    return v;
  }
  // The flag is set on the object itself, and returning it lets the call be nested inside an
  // expression.
  zv_pointer immutable(zv_pointer p) {
    set_immutable(p);
    return p;
  }
};

/* ---- strings ---- */

TEST_F(WriteData, StringsInEachMode) {
  // With write, tab, quote and backslash are escaped but a newline stays as it is. Other control
  // bytes, and those from 0x7f to 0x9f, become hex escapes, and bytes from 0xa0 up pass through.
  // The limit for the short form lies between the rows of 1000 and 1001 equal characters. Display
  // leaves the text unchanged at either length.
  struct { std::string text; std::string write, display; } cases[] = {
      {"ab", "\"ab\"", "ab"},
      {"", "\"\"", ""},
      {std::string("a\tb\nc\x01", 6), "\"a\\tb\nc\\x01;\"", std::string("a\tb\nc\x01", 6)},
      {"q\"\\", "\"q\\\"\\\\\"", "q\"\\"},
      {"\x08\x0c\x0d\x1b\x7f\x9f\xa0\xff", "\"\\b\\f\\r\\x1b;\\x7f;\\x9f;\xa0\xff\"", "\x08\x0c\x0d\x1b\x7f\x9f\xa0\xff"},
      {"\xe2\x82\xac", "\"\xe2\\x82;\xac\"", "\xe2\x82\xac"}, /* a UTF-8 continuation byte below 160 */
      {std::string("a\0b", 3), "\"a\\x00;b\"", std::string("a\0b", 3)},
      {std::string(1000, 'a'), "\"" + std::string(1000, 'a') + "\"", std::string(1000, 'a')},
      {std::string(1001, 'a'), "(make-string 1001 #\\a)", std::string(1001, 'a')},
      {std::string(1001, ' '), "(make-string 1001 #\\space)", std::string(1001, ' ')},
      {std::string(1001, '\x01'), "(make-string 1001 #\\x1)", std::string(1001, '\x01')},
  };
  for (auto &c : cases) {
    zv_pointer s = S(c.text);
    EXPECT_EQ(out(s, P_WRITE), c.write);
    EXPECT_EQ(out(s, P_DISPLAY), c.display);
    // The function port must receive the same text as the string port, including the long strings
    // and those with NUL bytes.
    EXPECT_EQ(out_function_port(s, P_WRITE), c.write);
  }
  /* a long run of NULs is no repeated character: written in full, escaped */
  std::string nuls;
  for (int i = 0; i < 1001; i++) nuls += "\\x00;";
  EXPECT_EQ(out(S(std::string(1001, '\0'))), "\"" + nuls + "\"");
}

TEST_F(WriteData, ReadableStrings) {
  EXPECT_EQ(out(S("abc"), P_READABLE), "\"abc\"");
  EXPECT_EQ(out(immutable(S("abc")), P_READABLE), "(immutable! \"abc\")");
  // An empty string gets no immutable! wrapper even when its flag is set. Other immutable strings
  // get it in readable mode but not in write mode, as the last check of this test shows.
  EXPECT_EQ(out(immutable(S("")), P_READABLE), "\"\"");
  EXPECT_EQ(out(immutable(S(std::string(1001, 'z'))), P_READABLE), "(immutable! (make-string 1001 #\\z))");
  EXPECT_EQ(out(immutable(S("abc")), P_WRITE), "\"abc\"");
}

TEST_F(WriteData, SlashifyUnquoted) {
  zv_pointer port = zv_open_output_string(sc);
  // The last argument says whether to put quotes around the text. The inner quotes are escaped
  // either way, and the newline passes through. The second call appends to the same port, so its
  // pair of quotes ends the expected text.
  slashify_string_to_port(sc, port, "a \"b\"\n", 6, false);
  slashify_string_to_port(sc, port, "", 0, true);
  EXPECT_STREQ(zv_get_output_string(sc, port), "a \\\"b\\\"\n\"\"");
  EXPECT_FALSE(string_needs_slashification("plain text\n", 11));
  // A byte of 0x7f needs an escape, while a newline does not. That agrees with what the writer
  // does in StringsInEachMode.
  EXPECT_TRUE(string_needs_slashification("x\x7f", 2));
}

/* ---- symbols ---- */

TEST_F(WriteData, Symbols) {
  // A name that would read back as something else, such as 12 or 1/2, or that holds a delimiter,
  // is written as a symbol call in all modes. Otherwise readable mode adds a quote and key mode a
  // colon. The keyword :kw takes neither, and 1+ is plain because it is not a number.
  struct { const char *name; const char *display, *readable, *key; } cases[] = {
      {"abc", "abc", "'abc", ":abc"},
      {":kw", ":kw", ":kw", ":kw"},
      {"+", "+", "'+", ":+"},
      {"1+", "1+", "'1+", ":1+"},
      {"12", "(symbol \"12\")", "(symbol \"12\")", "(symbol \"12\")"},
      {"1/2", "(symbol \"1/2\")", "(symbol \"1/2\")", "(symbol \"1/2\")"},
      {"-2.5", "(symbol \"-2.5\")", "(symbol \"-2.5\")", "(symbol \"-2.5\")"},
      {"#foo", "(symbol \"#foo\")", "(symbol \"#foo\")", "(symbol \"#foo\")"},
      {"'q", "(symbol \"'q\")", "(symbol \"'q\")", "(symbol \"'q\")"},
      {",u", "(symbol \",u\")", "(symbol \",u\")", "(symbol \",u\")"},
      {"a b", "(symbol \"a b\")", "(symbol \"a b\")", "(symbol \"a b\")"},
      {"a(b", "(symbol \"a(b\")", "(symbol \"a(b\")", "(symbol \"a(b\")"},
      {"a;b", "(symbol \"a;b\")", "(symbol \"a;b\")", "(symbol \"a;b\")"},
      {"a\nb", "(symbol \"a\nb\")", "(symbol \"a\nb\")", "(symbol \"a\nb\")"},
      {"a\"b", "(symbol \"a\\\"b\")", "(symbol \"a\\\"b\")", "(symbol \"a\\\"b\")"},
  };
  for (auto &c : cases) {
    zv_pointer y = Y(c.name);
    EXPECT_EQ(out(y, P_DISPLAY), c.display) << c.name;
    EXPECT_EQ(out(y, P_WRITE), c.display) << c.name;
    EXPECT_EQ(out(y, P_READABLE), c.readable) << c.name;
    // Code mode gives the same text as readable mode for these symbols, so one column serves both.
    EXPECT_EQ(out(y, P_CODE), c.readable) << c.name;
    EXPECT_EQ(out(y, P_KEY), c.key) << c.name;
    EXPECT_EQ(out_function_port(y, P_READABLE), c.readable) << c.name;
  }
  /* the verdict is cached on symbols that need no symbol form */
  EXPECT_TRUE(has_flag(Y("abc"), T_CLEAN_SYMBOL));
  // Making a symbol of the same name again gives the same cell, so the flag seen here is the one
  // left by the printing in the loop. A name that needs the symbol form stays unmarked.
  EXPECT_FALSE(has_flag(Y("12"), T_CLEAN_SYMBOL));
  /* a long name going straight into a small string port buffer */
  std::string longname(3000, 'n');
  EXPECT_EQ(out(Y(longname.c_str()), P_READABLE), "'" + longname);
}

/* ---- normal vectors ---- */

TEST_F(WriteData, VectorsAndPrintLength) {
  zv_pointer v = V({I(1), Y("a"), C('b'), S("s")});
  EXPECT_EQ(out(v, P_WRITE), "#(1 a #\\b \"s\")");
  EXPECT_EQ(out(v, P_DISPLAY), "#(1 a #\\b \"s\")");
  EXPECT_EQ(out(v, P_READABLE), "(vector 1 'a #\\b \"s\")");
  EXPECT_EQ(out(V({})), "#()");
  EXPECT_EQ(out(immutable(V({I(1), I(2)})), P_READABLE), "(immutable! (vector 1 2))");
  zv_pointer five = V({I(1), I(2), I(3), I(4), I(5)});
  // Five elements are cut after three, while a vector of exactly three prints without dots.
  // Readable mode ignores the limit, since a shortened text could not be read back.
  sc->print_length = 3;
  EXPECT_EQ(out(five), "#(1 2 3 ...)");
  EXPECT_EQ(out(V({I(1), I(2), I(3)})), "#(1 2 3)");
  EXPECT_EQ(out(five, P_READABLE), "(vector 1 2 3 4 5)");
  sc->print_length = 0;
  EXPECT_EQ(out(five), "#(...)");
  // With a limit of 0 an empty vector still prints as empty, because nothing was left out.
  EXPECT_EQ(out(V({})), "#()");
  EXPECT_EQ(out(five, P_READABLE), "(vector 1 2 3 4 5)");
}

TEST_F(WriteData, MultidimensionalVectors) {
  zv_pointer m = V({I(1), I(2), I(3), I(4), I(5), I(6)}, {2, 3});
  EXPECT_EQ(out(m), "#2d((1 2 3) (4 5 6))");
  // In readable mode the shape is restored by a subvector over the flat vector, from 0 to the
  // total length of 6, with the dimensions as a quoted list.
  EXPECT_EQ(out(m, P_READABLE), "(subvector (vector 1 2 3 4 5 6) 0 6 '(2 3))");
  // The immutable! wrapper goes around the inner flat vector and not around the subvector call.
  EXPECT_EQ(out(immutable(V({I(1), I(2), I(3), I(4)}, {2, 2})), P_READABLE),
            "(subvector (immutable! (vector 1 2 3 4)) 0 4 '(2 2))");
  EXPECT_EQ(out(V({}, {2, 0})), "#2d()");
  // The limit counts elements across rows and not per row. With 4, the first row uses three and
  // the second has one left before the dots. With 3, the limit falls on the end of a row, so the
  // dots follow its closing parenthesis without a space.
  sc->print_length = 4;
  EXPECT_EQ(out(m), "#2d((1 2 3) (4 ...))");
  sc->print_length = 3;
  EXPECT_EQ(out(m), "#2d((1 2 3)...)");
  sc->print_length = 0;
  EXPECT_EQ(out(m), "#2d(...)");
  sc->print_length = 12;
  EXPECT_EQ(out(V({S("a"), S("b"), S("c"), S("d")}, {2, 2}), P_DISPLAY), "#2d((\"a\" \"b\") (\"c\" \"d\"))");
  char idx[32] = "";
  // The flat index 4 in a 2 by 3 shape is row 4 / 3 = 1 and column 4 - 3 = 1, and each index is
  // written with a space before it.
  EXPECT_STREQ(multivector_indices_to_string(sc, 4, m, idx, sizeof(idx), 1), " 1 1");
}

TEST_F(WriteData, UniformVectors) {
  /* the short form needs 1001 or more elements to be written */
  EXPECT_EQ(out(test_filled_vector(sc, 2000, I(1)), P_READABLE), "(make-vector 2000 1)");
  // In write mode the short form depends on the print length too: at 5000 the 2000 equal elements
  // give make-vector, while at 12, at the end of this test, the same vector is cut off with dots.
  sc->print_length = 5000;
  EXPECT_EQ(out(test_filled_vector(sc, 2000, I(1))), "(make-vector 2000 1)");
  zv_pointer strs = immutable(test_filled_vector(sc, 1001, S("x")));
  // In the short form the element is written in the caller's mode, so display drops the quotes
  // here, whereas inside #(...) it keeps them.
  EXPECT_EQ(out(strs, P_DISPLAY), "(make-vector 1001 x)");
  EXPECT_EQ(out(strs, P_READABLE), "(make-vector 1001 \"x\")");
  /* uniform only when every element is the same, even past print-length */
  sc->print_length = 2000;
  zv_pointer almost = test_filled_vector(sc, 1500, I(1));
  // Only the last of the 1500 elements differs, so a check that stopped early would wrongly give
  // the short form. The limit of 2000 lets all of them print, and the text must end in 2.
  almost->object.vector.elements.objects[1499] = I(2);
  std::string s = out(almost);
  EXPECT_EQ(s.substr(0, 6), "#(1 1 ");
  EXPECT_EQ(s.substr(s.size() - 3), " 2)");
  sc->print_length = 12;
  EXPECT_EQ(out(test_filled_vector(sc, 2000, I(1))), "#(1 1 1 1 1 1 1 1 1 1 1 1 ...)");
}

/* ---- typed vectors ---- */

TEST_F(WriteData, TypedVectors) {
  EXPECT_EQ(out(typed(T_INT_VECTOR, {1, 2, 3})), "#i(1 2 3)");
  EXPECT_EQ(out_function_port(typed(T_INT_VECTOR, {1, -2, 3})), "#i(1 -2 3)");
  // Whole numbers keep a decimal point so that they read back as reals, and the infinities have
  // names of their own.
  EXPECT_EQ(out(typed(T_FLOAT_VECTOR, {1, 0.5, 1e20, INFINITY, -INFINITY})), "#r(1.0 0.5 1e+20 +inf.0 -inf.0)");
  EXPECT_EQ(out(typed(T_BYTE_VECTOR, {1, 2, 255})), "#u(1 2 255)");
  EXPECT_EQ(out(typed(T_INT_VECTOR, {})), "#i()");
  EXPECT_EQ(out(typed(T_FLOAT_VECTOR, {})), "#r()");
  EXPECT_EQ(out(immutable(typed(T_BYTE_VECTOR, {1, 2})), P_READABLE), "(immutable! #u(1 2))");
  EXPECT_EQ(out(immutable(typed(T_BYTE_VECTOR, {1, 2})), P_WRITE), "#u(1 2)");
  // The prefix holds both the element kind and the number of dimensions. A flat vector has no
  // number in it, as in #i.
  EXPECT_EQ(out(typed(T_INT_VECTOR, {1, 2, 3, 4, 5, 6}, {2, 3})), "#i2d((1 2 3) (4 5 6))");
  EXPECT_EQ(out(typed(T_FLOAT_VECTOR, {1, 0.5, 2, 3}, {2, 2})), "#r2d((1.0 0.5) (2.0 3.0))");
  EXPECT_EQ(out(typed(T_INT_VECTOR, {}, {2, 0})), "#i2d()");
  sc->print_length = 2;
  EXPECT_EQ(out(typed(T_INT_VECTOR, {1, 2, 3})), "#i(1 2 ...)");
  EXPECT_EQ(out(typed(T_INT_VECTOR, {1, 2, 3}), P_READABLE), "#i(1 2 3)");
  sc->print_length = 0;
  EXPECT_EQ(out(typed(T_INT_VECTOR, {1, 2, 3})), "#i(...)");
  EXPECT_EQ(out(typed(T_FLOAT_VECTOR, {1}, {1, 1})), "#r2d(...)");
  sc->print_length = 12;
  // With a print length of 12 write mode still lists the elements, whereas readable mode, which
  // ignores the limit, uses the short form for the same vector.
  EXPECT_EQ(out(typed_filled(T_FLOAT_VECTOR, 2000, 1.0)).substr(0, 12), "#r(1.0 1.0 1");
  EXPECT_EQ(out(typed_filled(T_FLOAT_VECTOR, 2000, 1.0), P_READABLE), "(make-float-vector 2000 1.0)");
  EXPECT_EQ(out(immutable(typed_filled(T_INT_VECTOR, 2000, 7)), P_READABLE), "(immutable! (make-int-vector 2000 7))");
  EXPECT_EQ(out(typed_filled(T_BYTE_VECTOR, 1001, 9), P_READABLE), "(make-byte-vector 1001 9)");
  /* NaN equals nothing: never the uniform form */
  std::string nans = out(typed_filled(T_FLOAT_VECTOR, 1001, NAN), P_READABLE);
  // The first sixteen characters are enough: three for the opening, then two names of six
  // characters with a space between them.
  EXPECT_EQ(nans.substr(0, 16), "#r(+nan.0 +nan.0");
  /* many integers into a string port's buffer */
  sc->print_length = 100000;
  zv_pointer big = typed_filled(T_INT_VECTOR, 50000, -1234567);
  // One different element keeps the vector from taking the uniform short form, so all 50000
  // numbers are written out.
  big->object.vector.elements.ints[0] = 5;
  std::string s = out(big);
  // The opening #i( takes 3 characters and the first number 1. Each of the other 49999 takes 9, a
  // space and the eight characters of -1234567, and the closing parenthesis takes 1, which makes
  // 449996.
  EXPECT_EQ(s.size(), size_t(3 + 1 + 49999 * 9 + 1));
  EXPECT_EQ(s, out_function_port(big));
}

/* ---- lists ---- */

TEST_F(WriteData, ListsInEachMode) {
  // Readable mode builds a proper list with list and a dotted one with nested cons calls. The
  // quote mark is used only for a proper list of two elements that starts with quote. Longer,
  // shorter or dotted ones are written out, and so is quasiquote. Readable mode does not use the
  // mark at all, because the list is data to be rebuilt.
  struct { zv_pointer obj; const char *write, *display, *readable; } cases[] = {
      {L({I(1), I(2), I(3)}), "(1 2 3)", "(1 2 3)", "(list 1 2 3)"},
      {L({I(1), I(2)}, I(3)), "(1 2 . 3)", "(1 2 . 3)", "(cons 1 (cons 2 3))"},
      {L({I(1)}, S("t")), "(1 . \"t\")", "(1 . \"t\")", "(cons 1 \"t\")"},
      {L({I(1), C('a'), Y("x")}), "(1 #\\a x)", "(1 #\\a x)", "(list 1 #\\a 'x)"},
      {L({S("s"), C('b')}), "(\"s\" #\\b)", "(\"s\" #\\b)", "(list \"s\" #\\b)"},
      {L({L({I(1)}), L({I(2), L({I(3)})})}), "((1) (2 (3)))", "((1) (2 (3)))", "(list (list 1) (list 2 (list 3)))"},
      {L({sc->quote_symbol, Y("x")}), "'x", "'x", "(list 'quote 'x)"},
      {L({sc->quote_symbol, S("s")}), "'\"s\"", "'\"s\"", "(list 'quote \"s\")"},
      {L({sc->quote_symbol, I(1), I(2)}), "(quote 1 2)", "(quote 1 2)", "(list 'quote 1 2)"},
      {L({sc->quote_symbol}), "(quote)", "(quote)", "(list 'quote)"},
      {L({sc->quote_symbol}, Y("a")), "(quote . a)", "(quote . a)", "(cons 'quote 'a)"},
      {L({sc->quasiquote_symbol, Y("x")}), "(quasiquote x)", "(quasiquote x)", "(list 'quasiquote 'x)"},
      {L({sc->quote_symbol, L({I(1), I(2)})}), "'(1 2)", "'(1 2)", "(list 'quote (list 1 2))"},
      {immutable(L({I(1), I(2)})), "(1 2)", "(1 2)", "(immutable! (list 1 2))"},
      {immutable(L({I(1)}, I(2))), "(1 . 2)", "(1 . 2)", "(immutable! (cons 1 2))"},
  };
  for (auto &c : cases) {
    EXPECT_EQ(out(c.obj, P_WRITE), c.write);
    EXPECT_EQ(out(c.obj, P_DISPLAY), c.display);
    EXPECT_EQ(out(c.obj, P_READABLE), c.readable);
    EXPECT_EQ(out_function_port(c.obj, P_WRITE), c.write);
  }
  zv_pointer v = L({I(1), I(2)});
  // The flag marks the list as several values, and the writer then puts the word values in front
  // of the elements.
  set_flag(v, T_VALUES);
  EXPECT_EQ(out(v), "(values 1 2)");
}

TEST_F(WriteData, ListPrintLength) {
  zv_pointer five = L({I(1), I(2), I(3), I(4), I(5)});
  sc->print_length = 3;
  EXPECT_EQ(out(five), "(1 2 3 ...)");
  EXPECT_EQ(out_function_port(five), "(1 2 3 ...)");
  EXPECT_EQ(out(L({I(1), I(2), I(3)})), "(1 2 3)");
  EXPECT_EQ(out(five, P_READABLE), "(list 1 2 3 4 5)");
  /* also when the printed object has labelled parts */
  zv_pointer c = L({I(0)});
  // The pair becomes its own cdr, which gives it the label #1 below. The plain list beside it must
  // still be cut after three elements although the whole object is written with labels.
  set_cdr(c, c);
  EXPECT_EQ(out(L({five, c})), "((1 2 3 ...) #1=(0 . #1#))");
  sc->print_length = 2;
  // The dotted tail counts as something left out: after two elements the dots replace it, and the
  // 3 is not shown.
  EXPECT_EQ(out(L({I(1), I(2)}, I(3))), "(1 2 ...)");
  sc->print_length = 0;
  // With a limit of 0 a list prints as dots in double parentheses, even when it has a single
  // element.
  EXPECT_EQ(out(five), "((...))");
  EXPECT_EQ(out(L({I(1)})), "((...))");
}

TEST_F(WriteData, ReadableCyclicListFixups) {
  /* car fix-ups (rows 1, 2) and the dotted tails of one, two and three pairs (rows 6-8) */
  zv_pointer d1 = L({I(0)}, I(5));
  // The 0 in the list is a placeholder, replaced here by the list itself. The readable text works
  // the same way: it builds the list with #f in that place, then stores the reference, then the
  // dotted tail.
  set_car(d1, d1);
  EXPECT_EQ(out(d1, P_READABLE), "(let ((<1> (list #f)))\n  (set-car! <1> <1>)   (set-cdr! <1> 5)   <1>)\n");
  zv_pointer d2 = L({I(0), I(7)}, I(5));
  set_car(d2, d2);
  // The fix-up for the tail has to reach the last pair: <1> itself for one pair, (cdr <1>) for
  // two, and list-tail with 2 for three.
  EXPECT_EQ(out(d2, P_READABLE),
            "(let ((<1> (list #f 7)))\n  (set-car! <1> <1>)   (set-cdr! (cdr <1>) 5)   <1>)\n");
  zv_pointer d3 = L({I(6), I(0), I(7)}, I(5));
  // The cycle sits in the second element, so the fix-up stores through index 1 with set! instead
  // of using set-car!.
  set_car(cdr(d3), d3);
  EXPECT_EQ(out(d3, P_READABLE),
            "(let ((<1> (list 6 #f 7)))\n  (set! (<1> 1) <1>) (set-cdr! (list-tail <1> 2) 5)   <1>)\n");
  /* a list without a label of its own that holds a cycle: the let form */
  zv_pointer c = L({I(9)});
  set_cdr(c, c);
  // The cycle is built first under its label. The outer list has none, so it is made in an inner
  // let with #f as placeholder, filled in by set-car! and returned as the value.
  EXPECT_EQ(out(L({c, I(1)}), P_READABLE),
            "(let ((<1> (list 9)))\n  (set-cdr! <1> <1>)   (let ((<L> (list #f 1)))   (set-car! <L> <1>)     <L>))\n");
  /* a cdr that comes back after one pair */
  zv_pointer two = L({I(1), I(2)});
  // The last pair points back to the first. Both elements go into the list call, and a single
  // set-cdr! on the second pair closes the circle.
  set_cdr(cdr(two), two);
  EXPECT_EQ(out(two, P_READABLE), "(let ((<1> (list 1 2)))\n  (set-cdr! (cdr <1>) <1>)   <1>)\n");
}

/* ---- hash tables ---- */

TEST_F(WriteData, HashTables) {
  zv_pointer a1 = test_hash_table(sc, {{Y("a"), I(1)}}, false);
  // The symbol key is quoted and the text is the same in all three modes, display included.
  for (use_write_t m : {P_DISPLAY, P_WRITE, P_READABLE}) EXPECT_EQ(out(a1, m), "(hash-table 'a 1)");
  EXPECT_EQ(out(a1, P_CODE), "(hash-table 'a 1)");
  zv_pointer kw = test_hash_table(sc, {{Y(":k"), L({I(2)})}}, false);
  EXPECT_EQ(out(kw), "(hash-table :k (2))");
  // The modes differ in the value: readable mode needs a call that builds the list, where write
  // mode prints the bare (2). The keyword key needs no quote in either.
  EXPECT_EQ(out(kw, P_READABLE), "(hash-table :k (list 2))");
  EXPECT_EQ(out(test_hash_table(sc, {{S("k"), S("v")}}, false), P_DISPLAY), "(hash-table \"k\" \"v\")");
  EXPECT_EQ(out(test_hash_table(sc, {}, false)), "(hash-table)");
  EXPECT_EQ(out(test_hash_table(sc, {}, true)), "(weak-hash-table)");
  // An empty table is written without the immutable! wrapper, like an empty string, while the
  // table with one entry below gets it.
  EXPECT_EQ(out(immutable(test_hash_table(sc, {}, false)), P_READABLE), "(hash-table)");
  EXPECT_EQ(out(immutable(test_hash_table(sc, {{Y("a"), I(1)}}, false)), P_READABLE),
            "(immutable! (hash-table 'a 1))");
  zv_pointer weak = test_hash_table(sc, {{Y("a"), I(1)}}, true);
  EXPECT_EQ(out(weak), "(weak-hash-table 'a 1)");
  EXPECT_EQ(weak->object.hasher.block->ln.tag, 0u);
  zv_pointer two = test_hash_table(sc, {{Y("a"), I(1)}, {Y("b"), I(2)}}, false);
  sc->print_length = 1;
  // The limit counts entries and not keys and values separately, so with 1 a whole pair is written
  // before the dots.
  EXPECT_EQ(out(two), "(hash-table 'a 1 ...)");
  EXPECT_EQ(out(two, P_READABLE), "(hash-table 'a 1 'b 2)");
  sc->print_length = 0;
  EXPECT_EQ(out(two), "(hash-table ...)");
  EXPECT_EQ(out(weak), "(hash-table ...)");
}

TEST_F(WriteData, HashTableOnACycleWithPlainAndStructuredEntries) {
  /* every entry with a structured key or value becomes a fix-up, cyclic or not */
  zv_pointer t = test_hash_table(sc, {{Y("a"), I(1)}, {Y("b"), sc->nil}, {Y("c"), L({I(3)})}}, false);
  // The table cannot be among its own initial entries, so b starts with () and its value is
  // replaced here. The code relies on the helper putting the entry for b in slot 1.
  t->object.hasher.elements[1]->ex.ex_ptr = t;
  EXPECT_EQ(out(t, P_READABLE),
            "(let ((<1> (hash-table 'a 1)))\n  (set! (<1> 'b) <1>)   (set! (<1> 'c) (list 3))   <1>)\n");
  // Write mode needs no fix-ups: the table gets a label, the entry for b refers to it, and the
  // entries keep their places.
  EXPECT_EQ(out(t), "#1=(hash-table 'a 1 'b #1# 'c (3))");
}
