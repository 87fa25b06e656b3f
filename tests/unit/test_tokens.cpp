// The reader's character level: every token kind, white space and the three
// comment forms, names against numbers, the "#" syntax with its errors,
// string literals with every escape and their errors, and the read errors'
// context, file and line, on string ports, files read whole and file streams.
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include <deque>
#include <initializer_list>
#include <string>

#include "core/c_function_record.h"
#include "core/cell.h"
#include "core/heap.h"
#include "core/lets.h"
#include "core/symbols.h"
#include "data/chars.h"
#include "data/lists.h"
#include "data/numbers.h"
#include "data/strings.h"
#include "fixture.h"
#include "io/ports.h"
#include "io/tokens.h"

std::string show(zv_scheme *sc, zv_pointer p, bool quote_strings = true);
std::string error_message(zv_scheme *sc);

namespace {

enum Kind { STRING_TEXT, WHOLE_FILE, FILE_STREAM };
const Kind all_kinds[] = {STRING_TEXT, WHOLE_FILE, FILE_STREAM};
const char *kind_name(Kind k) { return k == STRING_TEXT ? "string" : k == WHOLE_FILE ? "whole file" : "stream"; }

class Tokens : public NumberScheme {
protected:
  std::deque<std::string> texts; /* the text under each string port */

  void SetUp() override {
    NumberScheme::SetUp();
    init_chars();
    init_port_tables();
    make_rootlet(sc);
    set_port_sizes(sc);
    sc->max_vector_dimensions = 512;
    sc->current_line = -1;
    init_standard_ports(sc);
    sc->error_data = make_slot(sc, make_symbol(sc, "error-data"), sc->F);
    init_singletons(sc);
    sc->gc_off = false;
  }
  void TearDown() override {
    sc->input_port = sc->standard_input;
    free_ports(sc);
    NumberScheme::TearDown();
  }

  /* A port of the kind over text, made the current input port. */
  zv_pointer open(Kind k, const std::string &text) {
    zv_pointer port;
    if (k == STRING_TEXT) {
      texts.push_back(text);
      port = open_input_string(sc, texts.back().c_str(), zv_int(text.size()));
    } else {
      FILE *fp = tmpfile();
      EXPECT_NE(fp, nullptr);
      fwrite(text.data(), 1, text.size(), fp);
      rewind(fp);
      port = read_file(sc, fp, "test.scm", (k == WHOLE_FILE) ? -1 : 0, "test");
    }
    sc->input_port = port;
    return port;
  }

  /* A value as the tests write it: 'name for symbols, strings with \xHH;
   * for bytes outside printing ASCII, characters as #\c or #\xHH. */
  std::string describe(zv_pointer p) {
    if (is_symbol(p)) return "'" + std::string(symbol_name(p));
    if (is_string(p)) {
      std::string s = "\"";
      for (zv_int i = 0; i < string_length(p); i++) {
        uint8_t c = (uint8_t)string_value(p)[i];
        if (c < 32 || c > 126) {
          char hex[8];
          snprintf(hex, sizeof(hex), "\\x%02x;", c);
          s += hex;
        } else
          s += char(c);
      }
      return s + "\"";
    }
    if (is_character(p)) {
      uint8_t c = character(p);
      if (c > 32 && c < 127) return std::string("#\\") + char(c);
      char hex[8];
      snprintf(hex, sizeof(hex), "#\\x%02x", c);
      return hex;
    }
    return show(sc, p);
  }

  std::string describe_token(token_t t, zv_pointer v) {
    switch (t) {
    case TOKEN_LEFT_PAREN: return "(";
    case TOKEN_RIGHT_PAREN: return ")";
    case TOKEN_DOT: return ".";
    case TOKEN_QUOTE: return "quote";
    case TOKEN_BACK_QUOTE: return "backquote";
    case TOKEN_COMMA: return ",";
    case TOKEN_AT_MARK: return ",@";
    case TOKEN_VECTOR: return "#(" + show(sc, v);
    case TOKEN_BYTE_VECTOR: return "#u(" + show(sc, v);
    case TOKEN_INT_VECTOR: return "#i(" + show(sc, v);
    case TOKEN_FLOAT_VECTOR: return "#r(" + show(sc, v);
    default: return describe(v);
    }
  }

  /* Every token of the current input port up to its end, with the values
   * of names, sharp constants and strings; an error ends the list with
   * "error type: message". */
  std::string read_all() {
    std::string out;
    zv_pointer err = catch_zv_error(sc, [&] {
      for (int n = 0; n < 1000; n++) {
        /* nothing with a destructor lives across these calls */
        token_t t = token(sc);
        if (t == TOKEN_EOF) return;
        zv_pointer v = sc->w;
        zv_pointer pt = sc->input_port;
        if (t == TOKEN_ATOM) v = port_pf(pt)->read_name(sc, pt);
        if (t == TOKEN_SHARP_CONST) v = port_pf(pt)->read_sharp(sc, pt);
        if (t == TOKEN_DOUBLE_QUOTE) {
          read_double_quote(sc);
          v = sc->value;
        }
        sc->value = v; /* a root while the text is made */
        if (!out.empty()) out += " ";
        out += describe_token(t, v);
      }
    });
    if (err) out += (out.empty() ? "" : " ") + std::string("error ") + show(sc, err) + ": " + error_message(sc);
    return out;
  }

  /* read_all of text on every port kind, expecting the same result. */
  void expect_tokens(const std::string &text, const std::string &expected) {
    for (Kind k : all_kinds) {
      open(k, text);
      EXPECT_EQ(read_all(), expected) << kind_name(k) << " port, text: " << text;
    }
  }

  /* The value of the only datum of text (a name, sharp constant or string). */
  zv_pointer read_one(const std::string &text, Kind k = STRING_TEXT) {
    open(k, text);
    zv_pointer v = nullptr;
    token_t t = token(sc);
    zv_pointer pt = sc->input_port;
    if (t == TOKEN_ATOM) v = port_pf(pt)->read_name(sc, pt);
    if (t == TOKEN_SHARP_CONST) v = port_pf(pt)->read_sharp(sc, pt);
    if (t == TOKEN_DOUBLE_QUOTE) {
      read_double_quote(sc);
      v = sc->value;
    }
    return v;
  }
};

/* ---- tokens ---- */

TEST_F(Tokens, EveryTokenKind) {
  expect_tokens("( ) . ' ` , ,@x \"s\" #(1 #u(1 #u8(1 #i(1 #r(1 #2d( #3i( #2r( #4u( #t #:key abc",
                "( ) . quote backquote , ,@ 'x \"s\" #(1 1 #u(1 1 #u(1 1 #i(1 1 #r(1 1 #(2 #i(3 #r(2 #u(4 #t ':key 'abc");
  /* a lone dot before ")" or a blank; a comma before a blank stays one */
  expect_tokens("(a . b) (c .) , @x ,", "( 'a . 'b ) ( 'c . ) , '@x ,");
  expect_tokens("", "");
  expect_tokens("   \t\n ", "");
}

TEST_F(Tokens, NamesStopAtDelimitersOnly) {
  expect_tokens("a'b a(b a\"s\" a;c\nb a)b", "'a'b 'a ( 'b 'a \"s\" 'a 'b 'a ) 'b");
  /* VT, FF, 0x85 and 0xA0 separate tokens but belong to a name; LF ends it */
  expect_tokens("\v\f\x85\xa0x", "'x");
  expect_tokens("a\fb a\vb a\nb", "'a\fb 'a\vb 'a 'b");
  /* no case folding, no bar quoting: bytes are bytes */
  expect_tokens("Abc abc |a b|", "'Abc 'abc '|a 'b|");
  zv_pointer k = read_one("#:key");
  EXPECT_TRUE(is_keyword(k));
  EXPECT_EQ(k, make_symbol(sc, ":key"));
}

TEST_F(Tokens, NamesAgainstNumbers) {
  struct {
    const char *text, *expected;
  } cases[] = {
      {"1+", "'1+"},    {"+", "'+"},        {"-", "'-"},         {"-1", "-1"},       {".5", "0.5"},
      {"1/2", "1/2"},   {"1e3", "1000.0"},  {"+i", "'+i"},     {"1+i", "1.0+1.0i"},  {"..", "'.."},      {"...", "'..."},
      {".foo", "'.foo"}, {"5", "5"},        {"12345", "12345"},  {"-.5e1", "-5.0"},  {"1.5x", "'1.5x"},
      {"+5", "5"},       {"x1", "'x1"},     {"*", "'*"},         {"=", "'="},        {"a", "'a"},
  };
  for (const auto &c : cases) expect_tokens(std::string(c.text) + " ", c.expected);
  for (const auto &c : cases) expect_tokens(c.text, c.expected); /* at the very end */
}

TEST_F(Tokens, OneByteNamesFromStringPortsComeFromTheCache) {
  EXPECT_EQ(read_one("5 "), zv_make_integer(sc, 5));
  zv_pointer x = read_one("x)");
  EXPECT_EQ(x, make_symbol(sc, "x"));
  EXPECT_EQ(sc->singletons[(uint8_t)'x'], x);
  open(STRING_TEXT, "x) 7 x");
  zv_pointer *top = sc->free_heap_top;
  EXPECT_EQ(read_all(), "'x ) 7 'x");
  EXPECT_EQ(sc->free_heap_top, top) << "cached names allocate nothing";
  /* the port's own text is left as it was */
  zv_pointer pt = open(WHOLE_FILE, "12 ab 3.5)");
  EXPECT_EQ(read_all(), "12 'ab 3.5 )");
  EXPECT_EQ(std::string((const char *)port_data(pt), port_data_size(pt)), "12 ab 3.5)");
}

TEST_F(Tokens, LongNamesGrowTheBuffer) {
  std::string name(5000, 'q');
  std::string digits_first = "1" + std::string(3000, 'x');
  expect_tokens(name + " " + digits_first, "'" + name + " '" + digits_first);
  EXPECT_GE(sc->strbuf_size, 5001);
}

/* ---- white space and comments ---- */

TEST_F(Tokens, Comments) {
  expect_tokens("abc;comment\n def", "'abc 'def");
  expect_tokens("abc ; comment at the end", "'abc");
  expect_tokens(";only", "");
  expect_tokens("#| a #| b |# c", "'c");               /* comments do not nest */
  expect_tokens("#|# x |# y", "'y");                   /* #|# does not end one */
  expect_tokens("#||# z", "'z");
  expect_tokens("a#|x|#b", "'a#|x|#b");               /* inside a name, # is a name byte */
  expect_tokens("#!/bin/sh !#(+ 1 2)", "( '+ 1 2 )");
  expect_tokens("#!!# w", "'w");
  expect_tokens("#| never closed", "error read-error: unexpected end of input while reading #|");
  expect_tokens("#| never closed |", "error read-error: unexpected end of input while reading #|");
  expect_tokens("#! never closed", "error read-error: unexpected end of input while reading #!");
}

TEST_F(Tokens, LinesAreCounted) {
  for (Kind k : all_kinds) {
    SCOPED_TRACE(kind_name(k));
    zv_pointer pt = open(k, "#| one\ntwo\nthree |# a ; x\n b \"s\nt\" #!\n!# c\n");
    uint32_t first = port_line_number(pt);
    EXPECT_EQ(read_all(), "'a 'b \"s\\x0a;t\" 'c");
    EXPECT_EQ(port_line_number(pt), first + 6);
  }
  /* a comment on the last line of a file without a final LF still ends a line */
  zv_pointer pt = open(FILE_STREAM, "a ;x");
  EXPECT_EQ(read_all(), "'a");
  EXPECT_EQ(port_line_number(pt), 2u);
  /* a name's stopping LF is given back and counted once */
  pt = open(FILE_STREAM, "ab\ncd");
  EXPECT_EQ(read_all(), "'ab 'cd");
  EXPECT_EQ(port_line_number(pt), 2u);
}

TEST_F(Tokens, NulEndsTheInput) {
  for (Kind k : all_kinds) {
    zv_pointer pt = open(k, std::string("a (b\0c) d", 9));
    EXPECT_EQ(read_all(), "'a ( 'b") << kind_name(k);
    if (k != FILE_STREAM) {
      EXPECT_EQ(port_position(pt), port_data_size(pt));
    }
  }
  /* a NUL ends a string port's comment, not a file stream's */
  for (Kind k : all_kinds) {
    open(k, std::string("; c\0omment\nx", 12));
    EXPECT_EQ(read_all(), k == FILE_STREAM ? "'x" : "") << kind_name(k);
  }
}

/* Runs of comments are skipped in a loop, not by nested calls. */
TEST_F(Tokens, LongRunsOfComments) {
  std::string lines, blocks;
  for (int i = 0; i < 200000; i++) lines += ";x\n";
  for (int i = 0; i < 200000; i++) blocks += "#||# ";
  expect_tokens(lines + "y", "'y");
  expect_tokens(blocks + "y", "'y");
  expect_tokens("#" + std::string(200000, 'i'), "#" + std::string(200000, 'i'));
}

/* ---- the # syntax ---- */

TEST_F(Tokens, SharpConstants) {
  expect_tokens("#t #f #true #false #T #tru", "#t #f #t #f #T #tru");
  expect_tokens("#\\a #\\space #\\newline #\\nul #\\x41 #\\x #\\x0041 #\\x7f", "#\\a #\\x20 #\\x0a #\\x00 #\\A #\\x #\\A #\\x7f");
  expect_tokens("#\\( #\\) #\\; #\\\" #\\  x", "#\\( #\\) #\\; #\\\" #\\x20 'x");
  expect_tokens("(#\\))", "( #\\) )");
  expect_tokens("#\\\n", "#\\x0a");
  expect_tokens("#\\x100 #\\Space #\\xg1", "#\\x100 #\\Space #\\xg1");
  expect_tokens("#xff #b101 #o17 #x1/2 #xA", "255 5 15 1/2 10");
  expect_tokens("#<eof> #<undefined> #<unspecified> #<closure>", "#<eof> #<undefined> #<unspecified> #<closure>");
  /* letters and counts that open no vector are given back whole */
  expect_tokens("#i5 x", "#i5 'x");
  expect_tokens("#12x #3 #u8x #u8 #u9( #i2i( #r2z", "#12x #3 #u8x #u8 #u9 ( #i2i ( #r2z");
  expect_tokens("#0d( #01d(", "#(0 #(1");
  expect_tokens("#xzz", "error read-error: #xzz is not a number");
}

TEST_F(Tokens, GivenBackBytesKeepLines) {
  for (Kind k : all_kinds) {
    zv_pointer pt = open(k, "#12\nx");
    uint32_t first = port_line_number(pt);
    EXPECT_EQ(read_all(), "#12 'x") << kind_name(k);
    EXPECT_EQ(port_line_number(pt), first + 1) << kind_name(k);
  }
}

TEST_F(Tokens, SharpErrors) {
  struct {
    const char *text, *expected;
  } cases[] = {
      {"#", "error read-error: unexpected '#' at end of input"},
      {"#i", "error read-error: unexpected '#' at end of input"},
      {"#12", "error read-error: unexpected end of input while reading #n..."},
      {"#2d", "error read-error: unexpected end of input while reading #n()"},
      {"#2u", "error read-error: unexpected end of input while reading #n()"},
      {"#00(", "error read-error: reading #00...: 0 must be a positive integer"},
      {"#513d(", "error read-error: reading #513...: 513 is too large, (*zv* 'max-vector-dimensions): 512"},
      {"#99999999999999999999999d(",
       "error read-error: reading #999...: 999 is too large, (*zv* 'max-vector-dimensions): 512"},
      {"#512d(", "#(512"},
      {"#i512d(", "#i(512"},
  };
  for (const auto &c : cases) expect_tokens(c.text, c.expected);
  /* a count past 64 bits is too large whatever the limit */
  sc->max_vector_dimensions = INT64_MAX;
  expect_tokens("#99999999999999999999d(", "error read-error: reading #9999999999999999999...: 9223372036854775807 is too "
                                            "large, (*zv* 'max-vector-dimensions): 9223372036854775807");
}

/* A reader function of *#readers* sees "#!" constants; while it runs, a
 * read that grows strbuf cannot pull the constant's text from under it. */
std::string bang_saw;
zv_pointer bang_reader(zv_scheme *sc, zv_pointer args) {
  zv_pointer str = car(args);
  bang_saw += std::string(string_value(str), string_length(str)) + " ";
  /* read a long name from another port meanwhile */
  static std::string long_name = "1" + std::string(4000, 'n');
  zv_pointer old = sc->input_port;
  zv_pointer other = open_input_string(sc, long_name.c_str(), zv_int(long_name.size()));
  sc->input_port = other;
  token(sc);
  port_pf(other)->read_name(sc, other);
  sc->input_port = old;
  return (string_length(str) > 1 && string_value(str)[1] == 'y') ? make_symbol(sc, "from-reader") : sc->F;
}

TEST_F(Tokens, SharpReaders) {
  zv_pointer f = new_cell(sc, T_C_FUNCTION);
  f->object.fnc.ff = bang_reader;
  f->object.fnc.all_args = MAX_ARITY;
  f->object.fnc.c_proc = nullptr;
  sc->value = f;
  sc->sharp_readers = make_slot(sc, make_symbol(sc, "*#readers*"), sc->nil);
  slot_set_value(sc->sharp_readers, cons(sc, cons(sc, make_character('!'), f), sc->nil));
  bang_saw.clear();
  for (Kind k : all_kinds) {
    open(k, "#!y #!xyz #(1");
    EXPECT_EQ(read_all(), "'from-reader #!xyz #(1 1") << kind_name(k);
  }
  EXPECT_EQ(bang_saw, "!y !xyz !y !xyz !y !xyz ");
  EXPECT_GE(sc->strbuf_size, 4001);
  sc->sharp_readers = nullptr;
}

/* ---- string literals ---- */

TEST_F(Tokens, StringEscapes) {
  struct {
    const char *body, *expected;
  } cases[] = {
      {"", "\"\""},
      {"abc", "\"abc\""},
      {"a\\nb", "\"a\\x0a;b\""},
      {"\\\"\\\\\\|\\/", "\"\"\\|/\""},
      {"\\t\\r\\b\\f", "\"\\x09;\\x0d;\\x08;\\x0c;\""},
      {"\\x41;", "\"A\""},
      {"\\x414243;", "\"ABC\""},
      {"\\x41", "\"A\""},
      {"\\x4", "\"\\x04;\""},
      {"\\x4g", "\"\\x04;g\""},
      {"\\xZ", "\"Z\""},
      {"\\x1b;[0m", "\"\\x1b;[0m\""},
      {"\\x;", "\"\""},
      {"\\x61;\\x62;c", "\"abc\""},
      {"\\x61\\x62;c", "\"a\\x62;c\""}, /* the backslash ends the first escape as itself */
      {"a\\\n  b", "\"a  b\""},
      {"a\\\r\nb", "\"a\\x0a;b\""},
      {"two\nlines", "\"two\\x0a;lines\""},
      {"lf\nthen\\tescape", "\"lf\\x0a;then\\x09;escape\""},
  };
  for (const auto &c : cases) expect_tokens(std::string("\"") + c.body + "\" x", std::string(c.expected) + " 'x");
}

TEST_F(Tokens, StringsKeepBytes) {
  /* a NUL after an escape, or from a file, is kept; before one on a string
   * port it ends the text */
  std::string escaped("\"a\\n\0b\"", 7);
  expect_tokens(escaped, "\"a\\x0a;\\x00;b\"");
  for (Kind k : {WHOLE_FILE, FILE_STREAM}) {
    open(k, std::string("\"a\0b\"", 5));
    /* a file read whole is a string port */
    EXPECT_EQ(read_all(), k == WHOLE_FILE ? "error read-error: end of input encountered while in a string test.scm[1],\n"
                                            ";  possible culprit: \"a...\"\n;  last top-level form at [-1]"
                                          : "\"a\\x00;b\"");
  }
  open(STRING_TEXT, std::string("\"a\0b\"", 5));
  EXPECT_EQ(read_all(), "error string-read-error: end of input encountered while in a string");
  /* long literals with escapes grow strbuf */
  std::string big(3000, 'z');
  expect_tokens("\"" + big + "\\t" + big + "\"", "\"" + big + "\\x09;" + big + "\"");
  /* every byte the printer escapes reads back */
  std::string all = "\"";
  for (int c = 0; c < 256; c++) {
    char hex[8];
    snprintf(hex, sizeof(hex), "\\x%02x;", c);
    all += hex;
  }
  open(STRING_TEXT, all + "\"");
  token(sc);
  read_double_quote(sc);
  ASSERT_TRUE(is_string(sc->value));
  ASSERT_EQ(string_length(sc->value), 256);
  for (int c = 0; c < 256; c++) EXPECT_EQ((uint8_t)string_value(sc->value)[c], c);
}

TEST_F(Tokens, EmptyAndImmutableStrings) {
  EXPECT_EQ(read_one("\"\""), nil_string);
  EXPECT_FALSE(is_immutable(read_one("\"abc\"")));
  sc->safety = 2;
  for (Kind k : all_kinds) EXPECT_TRUE(is_immutable(read_one("\"abc\"", k))) << kind_name(k);
  EXPECT_TRUE(is_immutable(read_one("\"a\\tb\"")));
  EXPECT_EQ(read_one("\"\""), nil_string);
  EXPECT_FALSE(is_immutable(nil_string)) << "the shared empty string is never flagged: every interpreter uses it";
  sc->safety = 0;
  EXPECT_FALSE(is_immutable(read_one("\"\""))) << "at any safety";
}

TEST_F(Tokens, StringErrors) {
  struct {
    const char *text, *expected;
  } cases[] = {
      {"\"\\q\"", "error read-error: unknown backslash usage -- perhaps you meant two backslashes?"},
      {"\"\\x4", "error read-error: #<eof> in midst of hex-char"},
      {"\"\\x", "error read-error: #<eof> in midst of hex-char"},
  };
  for (const auto &c : cases) {
    for (Kind k : all_kinds) {
      open(k, c.text);
      std::string got = read_all();
      EXPECT_EQ(got.substr(0, strlen(c.expected)), c.expected) << kind_name(k) << " " << c.text;
    }
  }
  /* unterminated: without a file, string-read-error with the message alone */
  for (const char *text : {"\"abc", "\"abc\\", "\"", "\"a\nb", "\"a\\tb"}) {
    open(STRING_TEXT, text);
    EXPECT_EQ(read_all(), "error string-read-error: end of input encountered while in a string") << text;
  }
}

TEST_F(Tokens, UnterminatedStringInAFile) {
  for (Kind k : {WHOLE_FILE, FILE_STREAM}) {
    zv_pointer pt = open(k, "\n\"abcdefghijkl\nmore");
    EXPECT_EQ(read_all(), "error read-error: end of input encountered while in a string test.scm[3],\n"
                          ";  possible culprit: \"abcdefgh...\"\n;  last top-level form at [-1]")
        << kind_name(k);
    EXPECT_EQ(port_line_number(pt), 3u);
  }
  open(FILE_STREAM, "\"ab");
  EXPECT_EQ(read_all(), "error read-error: end of input encountered while in a string test.scm[1],\n"
                        ";  possible culprit: \"ab...\"\n;  last top-level form at [-1]");
}

/* ---- read errors ---- */

TEST_F(Tokens, ReadErrorContext) {
  auto raise = [&](bool string_error) {
    std::string out;
    zv_pointer err = catch_zv_error(sc, [&] { read_error_1(sc, "oops", string_error); });
    if (err) out = show(sc, err) + ": " + error_message(sc);
    return out;
  };
  zv_pointer pt = open(STRING_TEXT, "(foo bar) baz");
  port_set_position(pt, 5);
  EXPECT_EQ(raise(false), "read-error: oops: ... (foo bar) baz ...");
  /* the stretch runs from the line's start (its LF included) to its end */
  pt = open(STRING_TEXT, "line one\nline two here\nline three");
  port_set_position(pt, 14);
  EXPECT_EQ(raise(false), "read-error: oops: ... \nline two here ...");
  /* at most 40 bytes either way; a position past the end means the last byte */
  pt = open(STRING_TEXT, std::string(100, 'a'));
  port_set_position(pt, 50);
  EXPECT_EQ(raise(false), "read-error: oops: ... " + std::string(80, 'a') + " ...");
  port_set_position(pt, 100);
  EXPECT_EQ(raise(false), "read-error: oops: ... " + std::string(41, 'a') + " ...");
  sc->current_file = "top.scm";
  sc->current_line = 7;
  EXPECT_EQ(raise(false), "read-error: oops: ... " + std::string(41, 'a') + " ..., last top-level form at top.scm[7]");
  pt = open(WHOLE_FILE, "(a b)\n(c d)");
  port_set_position(pt, 8);
  port_set_line_number(pt, 2);
  EXPECT_EQ(raise(false), "read-error: oops: ... \n(c d) ... test.scm[2], last top-level form at: top.scm[7]");
  open(FILE_STREAM, "(a b)");
  EXPECT_EQ(raise(false), "read-error: oops test.scm[1], last top-level form at top.scm[7]");
  sc->current_file = nullptr;
  open(STRING_TEXT, "abc");
  EXPECT_EQ(raise(true), "string-read-error: oops");
  pt = open(STRING_TEXT, "");
  EXPECT_EQ(raise(false), "read-error: oops: ");
}

}  // namespace
