// Character, byte, line and string input and output on string, file and
// function ports: the end of input on each kind, peeking, char-ready?, the
// byte and string built-ins with their argument errors, and the typed variants.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <initializer_list>
#include <string>

#include "core/gc.h"
#include "core/heap.h"
#include "core/lets.h"
#include "core/symbols.h"
#include "data/chars.h"
#include "data/lists.h"
#include "data/numbers.h"
#include "data/strings.h"
#include "port_fixture.h"
#include "io/ports.h"

namespace {

// Helpers for the tests below. An expected error is checked in two steps: raised gives the error's
// type, then control and error_arg read the details it left in sc->error_data.
class PortIo : public PortScheme {
protected:
  // Runs f and gives what catch_zv_error returns, which the tests compare with an error type
  // symbol. Read the details before raising another error, since they describe the last one.
  template <typename F> zv_pointer raised(F f) { return catch_zv_error(sc, f); }
  zv_pointer wrong_type() { return sc->wrong_type_arg_symbol; }
  // Takes the length from the port's position instead of looking for a terminator, so NUL bytes in
  // the output are kept.
  std::string output_text(zv_pointer port) {
    return std::string((const char *)port_data(port), size_t(port_position(port)));
  }
  /* The last error's control string and its i-th argument. */
  std::string control() { return text(car(slot_value(sc->error_data))); }
  // Counts from 0 after the control string, so error_arg(3) is the fourth argument. The walk has
  // no end test: i must be below the number of arguments.
  zv_pointer error_arg(int i) {
    zv_pointer p = cdr(slot_value(sc->error_data));
    while (i-- > 0) p = cdr(p);
    return car(p);
  }
  /* An input port of each kind holding text: a string port, a file read
   * through its stream, and a function port. */
  zv_pointer file_port(const std::string &content) {
    // The counter gives each call its own file, so several file ports in one test do not overwrite
    // each other.
    std::string name = dir + "/f" + std::to_string(files++);
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before fopen reads it. Binary mode keeps NUL bytes and newlines as given.
    std::ofstream(name, std::ios::binary) << content;
    return read_file(sc, fopen(name.c_str(), "r"), name.c_str(), 0, "open");
  }
  int files = 0;
};

/* A function port reading function_text; it peeks without consuming. */
std::string function_text;
// Index of the next character in function_text. Both are globals shared by the ports that use
// text_reader, so a test must set them before it reads.
size_t function_pos;
// Reading a character is the one request that advances function_pos. At the end, reads and peeks
// give eof_object and char-ready? gives false.
zv_pointer text_reader(zv_scheme *sc, zv_read_t request, zv_pointer) {
  bool at_end = function_pos >= function_text.size();
  switch (request) {
    case ZV_READ_CHAR:
      // The cast keeps the index within 0 to 255; a plain char above 127 may be negative and would
      // index before the table.
      return at_end ? eof_object : &character_cells[uint8_t(function_text[function_pos++])];
    case ZV_PEEK_CHAR: return at_end ? eof_object : &character_cells[uint8_t(function_text[function_pos])];
    case ZV_IS_CHAR_READY: return at_end ? sc->F : sc->T;
    default: return sc->unspecified;
  }
}

// Runs the same sequence over a string, a file and a function port, which must agree on the order
// of characters and on the end of input.
TEST_F(PortIo, EveryKindOfPortEndsInEof) {
  function_text = "ab";
  function_pos = 0;
  zv_pointer ports[] = {zv_open_input_string(sc, "ab"), file_port("ab"), zv_open_input_function(sc, text_reader)};
  for (zv_pointer p : ports) {
    // Adds the port's type to a failure message, since the loop body is the same for the three
    // kinds.
    SCOPED_TRACE(int(port_type(p)));
    EXPECT_EQ(g_peek_char(sc, list({p})), chr('a'));
    EXPECT_EQ(g_read_char(sc, list({p})), chr('a'));
    // Bytes come back as integers, characters as character cells, but both move the same position:
    // the byte after 'a' is 'b'.
    EXPECT_EQ(integer(g_read_byte(sc, list({p}))), 'b');
    EXPECT_EQ(g_peek_char(sc, list({p})), eof_object);
    EXPECT_EQ(g_read_char(sc, list({p})), eof_object);
    EXPECT_EQ(g_read_byte(sc, list({p})), eof_object);
    // The end of input is lasting: asking again, in whatever form, still gives eof_object.
    EXPECT_EQ(g_read_string(sc, list({num(3), p})), eof_object);
  }
  // Two characters were consumed, and the attempts at the end did not push the position beyond the
  // text.
  EXPECT_EQ(port_position(ports[0]), 2);
}

TEST_F(PortIo, PeekThenReadGivesOneCharacterTwice) {
  zv_pointer f = file_port("xyz");
  EXPECT_EQ(zv_peek_char(sc, f), chr('x'));
  EXPECT_EQ(zv_read_char(sc, f), chr('x'));
  // The typed variant and g_read_char_1 go on from where zv_read_char stopped, so mixing the entry
  // points neither loses nor repeats a character.
  EXPECT_EQ(read_char_p_p(sc, f), chr('y'));
  EXPECT_EQ(g_read_char_1(sc, list({f})), chr('z'));

  // With an empty argument list the built-ins read from sc->input_port.
  sc->input_port = zv_open_input_string(sc, "q");
  EXPECT_EQ(g_peek_char(sc, sc->nil), chr('q'));
  EXPECT_EQ(g_read_char(sc, sc->nil), chr('q'));
  EXPECT_EQ(g_read_char(sc, sc->nil), eof_object);
  EXPECT_EQ(read_char_chooser(sc, sc->T, 0, sc->nil, false), sc->T);
}

// Answers a peek with an integer and other requests with two values, so that the checks on a
// function port's results have something to reject.
zv_pointer odd_peeker(zv_scheme *sc, zv_read_t request, zv_pointer) {
  if (request == ZV_PEEK_CHAR) return zv_make_integer(sc, 7);
  zv_pointer v = cons(sc, sc->T, cons(sc, sc->F, sc->nil));
  // The flag makes the plain list (#t #f) count as multiple values.
  set_flag(v, T_VALUES);
  return v;
}

TEST_F(PortIo, PeekAndCharReadyCheckTheirPorts) {
  zv_pointer o = zv_open_output_string(sc), s = zv_open_input_string(sc, "");
  EXPECT_EQ(raised([&] { g_peek_char(sc, list({o})); }), wrong_type());
  // A closed input port is refused with the same error type as an output port; the description
  // argument tells the two cases apart.
  zv_close_input_port(sc, s);
  EXPECT_EQ(raised([&] { g_peek_char(sc, list({s})); }), wrong_type());
  EXPECT_EQ(error_arg(3), an_open_port_string);
  EXPECT_EQ(raised([&] { g_read_byte(sc, list({s})); }), wrong_type());
  EXPECT_EQ(raised([&] { g_is_char_ready(sc, list({s})); }), wrong_type());

  zv_pointer odd = zv_open_input_function(sc, odd_peeker);
  EXPECT_EQ(raised([&] { g_peek_char(sc, list({odd})); }), wrong_type());
  EXPECT_EQ(control(), "input-function-port peek-char returned: ~S");
  EXPECT_EQ(integer(error_arg(0)), 7);
  // Unlike the bad peek result, a bad char-ready? answer raises bad-result, not wrong-type.
  EXPECT_EQ(raised([&] { g_is_char_ready(sc, list({odd})); }), sc->bad_result_symbol);
  EXPECT_EQ(control(), "input-function-port char-ready? returned: ~S");

  /* without a port: a string port is ready, even an exhausted one; *stdin* is not */
  sc->input_port = zv_open_input_string(sc, "");
  EXPECT_EQ(g_is_char_ready(sc, sc->nil), sc->T);
  sc->input_port = sc->standard_input;
  EXPECT_EQ(g_is_char_ready(sc, sc->nil), sc->F);
  EXPECT_EQ(g_is_char_ready(sc, list({sc->standard_input})), sc->F);
  // With no text left, text_reader answers the ready request with false, unlike the exhausted
  // string port above.
  function_text = "";
  function_pos = 0;
  EXPECT_EQ(g_is_char_ready(sc, list({zv_open_input_function(sc, text_reader)})), sc->F);
}

TEST_F(PortIo, ReadLineOnStringPorts) {
  zv_pointer p = zv_open_input_string(sc, "one\ntwo");
  EXPECT_EQ(text(read_line_p_pp(sc, p, make_symbol(sc, "yes"))), "one\n"); /* any true value keeps it */
  // The last line has no newline and is still returned whole; the end of input shows on the next
  // call.
  EXPECT_EQ(text(g_read_line(sc, list({p}))), "two");
  EXPECT_EQ(read_line_p_p(sc, p), eof_object);
  // Counts newlines passed, not lines returned: two lines were read but the text holds one
  // newline.
  EXPECT_EQ(port_line_number(p), 1u);

  /* a NUL byte inside a line does not split or merge lines */
  zv_pointer n = open_input_string(sc, "a\0b\nc\n", 6);
  EXPECT_EQ(text(g_read_line(sc, list({n, sc->F}))), std::string("a\0b", 3));
  EXPECT_EQ(text(g_read_line(sc, list({n, sc->T}))), "c\n");
  // The newline that ends the text does not start another, empty line.
  EXPECT_EQ(g_read_line(sc, list({n})), eof_object);

  zv_pointer f = file_port(std::string("x\0y\nlast", 8));
  EXPECT_EQ(text(g_read_line(sc, list({f}))), std::string("x\0y", 3));
  // Asking to keep the newline adds none where the text has none.
  EXPECT_EQ(text(g_read_line(sc, list({f, sc->T}))), "last");
  EXPECT_EQ(g_read_line(sc, list({f})), eof_object);

  EXPECT_EQ(raised([&] { g_read_line(sc, list({num(1)})); }), wrong_type());
  EXPECT_EQ(raised([&] { read_line_p_p(sc, sc->standard_output); }), wrong_type());
}

TEST_F(PortIo, ReadStringTakesWhatIsThere) {
  zv_pointer p = zv_open_input_string(sc, "hello");
  // A request for no characters gives the empty string, not eof_object, and leaves the position
  // alone.
  EXPECT_EQ(g_read_string(sc, list({num(0), p})), nil_string);
  EXPECT_EQ(port_position(p), 0);
  EXPECT_EQ(text(g_read_string(sc, list({num(3), p}))), "hel");
  // Three are asked for and two are left: a short result is not an error, and eof_object comes
  // when nothing at all remains.
  EXPECT_EQ(text(g_read_string(sc, list({num(3), p}))), "lo");
  zv_pointer f = file_port("abcdef");
  EXPECT_EQ(text(g_read_string(sc, list({num(4), f}))), "abcd");
  EXPECT_EQ(text(g_read_string(sc, list({num(4), f}))), "ef");
  EXPECT_EQ(g_read_string(sc, list({num(4), f})), eof_object);
  function_text = "xyz";
  function_pos = 0;
  zv_pointer fn = zv_open_input_function(sc, text_reader);
  EXPECT_EQ(text(g_read_string(sc, list({num(2), fn}))), "xy");
  EXPECT_EQ(text(g_read_string(sc, list({num(2), fn}))), "z");

  sc->input_port = zv_open_input_string(sc, "in");
  EXPECT_EQ(text(g_read_string(sc, list({num(5)}))), "in");

  EXPECT_EQ(raised([&] { g_read_string(sc, list({num(-1), p})); }), wrong_type());
  // The description is at index 4 here but at 3 for the length error below, so the index to check
  // depends on which error is raised.
  EXPECT_EQ(error_arg(4), a_non_negative_integer_string);
  sc->max_string_length = 10;
  // One more than the limit set above. The port is already exhausted at this point, so getting
  // this error rather than eof_object shows that the length is checked first.
  EXPECT_EQ(raised([&] { g_read_string(sc, list({num(11), p})); }), sc->out_of_range_symbol);
  EXPECT_EQ(error_arg(3), its_too_large_string);
  zv_pointer three = str("3");
  EXPECT_EQ(raised([&] { g_read_string(sc, list({three, p})); }), wrong_type());
  EXPECT_EQ(raised([&] { g_read_string(sc, list({num(1), sc->standard_output})); }), wrong_type());
}

TEST_F(PortIo, WriteByteAndWriteChar) {
  zv_pointer o = zv_open_output_string(sc);
  // The byte is written raw, 65 appearing as "A", and the integer is returned.
  EXPECT_EQ(integer(g_write_byte(sc, list({num(65), o}))), 65);
  EXPECT_EQ(g_write_char(sc, list({chr('b'), o})), chr('b'));
  EXPECT_EQ(write_char_p_pp(sc, chr('c'), o), chr('c'));
  EXPECT_EQ(output_text(o), "Abc");

  // The two integers just outside the byte range 0 to 255.
  for (zv_int bad : {256, -1}) {
    EXPECT_EQ(raised([&] { g_write_byte(sc, list({num(bad), o})); }), wrong_type());
    EXPECT_EQ(error_arg(4), an_unsigned_byte_string);
  }
  EXPECT_EQ(raised([&] { g_write_byte(sc, list({chr('a'), o})); }), wrong_type());
  EXPECT_EQ(integer(g_write_byte(sc, list({num(66), sc->F}))), 66); /* #f: nothing written */
  EXPECT_EQ(output_text(o), "Abc");

  /* without a port: the current output port, which may be #f */
  sc->output_port = o;
  g_write_char(sc, list({chr('d')}));
  write_char_p_p(sc, chr('e'));
  g_write_byte(sc, list({num('f')}));
  EXPECT_EQ(output_text(o), "Abcdef");
  sc->output_port = sc->F;
  EXPECT_EQ(write_char_p_p(sc, chr('x')), chr('x'));
  EXPECT_EQ(zv_write_char(sc, chr('x'), sc->F), chr('x'));
  EXPECT_EQ(output_text(o), "Abcdef");

  EXPECT_EQ(raised([&] { g_write_char(sc, list({num(1), o})); }), wrong_type());
  EXPECT_EQ(raised([&] { write_char_p_pp(sc, chr('a'), sc->standard_input); }), wrong_type());
  zv_close_output_port(sc, o);
  EXPECT_EQ(raised([&] { g_write_char(sc, list({chr('a'), o})); }), wrong_type());
  EXPECT_EQ(error_arg(3), an_open_port_string);
  EXPECT_EQ(raised([&] { g_write_byte(sc, list({num(1), o})); }), wrong_type());
  EXPECT_EQ(error_arg(4), an_open_port_string);
}

// Collects what the function port receives; global because collect_byte is a plain function, and
// cleared by the test before use.
std::string function_output;
void collect_byte(zv_scheme *, uint8_t c, zv_pointer) { function_output += char(c); }

// The string holds a NUL and is written through both the built-in and the typed variant, so a path
// that stopped at the terminator would lose the "e".
TEST_F(PortIo, EveryKindOfOutputPortTakesCharactersBytesAndStrings) {
  std::string name = dir + "/out";
  function_output.clear();
  zv_pointer ports[] = {zv_open_output_string(sc), zv_open_output_file(sc, name.c_str(), "w"),
                        zv_open_output_function(sc, collect_byte)};
  zv_pointer s = str(std::string("cd\0e", 4));
  for (zv_pointer p : ports) {
    EXPECT_EQ(g_write_char(sc, list({chr('a'), p})), chr('a'));
    EXPECT_EQ(integer(g_write_byte(sc, list({num('b'), p}))), 'b');
    EXPECT_EQ(g_write_string(sc, list({s, p})), s);
    EXPECT_EQ(write_string_p_pp(sc, s, p), s);
  }
  // Closing comes before the file is read back, since output still held in the port's buffer would
  // be missing from it.
  zv_close_output_port(sc, ports[1]);
  std::ifstream in(name, std::ios::binary);
  std::string file_text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // "ab" and twice the 4 bytes of s make 10.
  std::string expected("abcd\0ecd\0e", 10);
  EXPECT_EQ(output_text(ports[0]), expected);
  EXPECT_EQ(file_text, expected);
  EXPECT_EQ(function_output, expected);
}

TEST_F(PortIo, WriteStringSelectsAndChecksItsRange) {
  zv_pointer o = zv_open_output_string(sc), s = str("abcd");
  EXPECT_EQ(g_write_string(sc, list({s, o})), s);
  EXPECT_EQ(g_write_string(sc, list({s, o, num(2), num(2)})), s); /* nothing written */
  EXPECT_EQ(g_write_string(sc, list({s, o, num(3)})), s);
  EXPECT_EQ(write_string_p_pp(sc, s, o), s);
  // The four writes give "abcd", nothing, "d" (from index 3 to the end) and "abcd".
  EXPECT_EQ(output_text(o), "abcddabcd");
  // With #f as the port nothing is written, but the selected part is still returned: start 1 is
  // included and end 3 is not, which gives "bc".
  zv_pointer part = g_write_string(sc, list({s, sc->F, num(1), num(3)}));
  EXPECT_EQ(text(part), "bc");
  // Without a range the same string object comes back, not a copy.
  EXPECT_EQ(g_write_string(sc, list({s, sc->F})), s);
  EXPECT_EQ(write_string_p_pp(sc, s, sc->F), s);

  // A range, the error type it must raise and the description expected at index 3.
  struct Case {
    zv_pointer start, end, error;
    zv_pointer descr;
  };
  // The string has length 4. Start 5 is too large even though end equals it, end 2 lies below
  // start 3, and end 9 is beyond the string.
  const Case cases[] = {
      {num(-1), num(2), sc->out_of_range_symbol, its_negative_string},
      {num(5), num(5), sc->out_of_range_symbol, its_too_large_string},
      {num(3), num(2), sc->out_of_range_symbol, its_too_small_string},
      {num(0), num(9), sc->out_of_range_symbol, its_too_large_string},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(raised([&] { g_write_string(sc, list({s, o, c.start, c.end})); }), c.error);
    EXPECT_EQ(error_arg(3), c.descr);
  }
  zv_pointer one = str("1");
  EXPECT_EQ(raised([&] { g_write_string(sc, list({s, o, one})); }), wrong_type());
  EXPECT_EQ(raised([&] { g_write_string(sc, list({num(1), o})); }), wrong_type());
  EXPECT_EQ(raised([&] { g_write_string(sc, list({s, sc->standard_input})); }), wrong_type());
  zv_close_output_port(sc, o);
  EXPECT_EQ(raised([&] { g_write_string(sc, list({s, o})); }), wrong_type());
  EXPECT_EQ(raised([&] { write_string_p_pp(sc, s, o); }), wrong_type());
}

TEST_F(PortIo, ReadingWithoutAPortSkipsTheLoadersText) {
  zv_pointer l = zv_open_input_string(sc, "   (more code)");
  // Marks the port as the one the loader reads its code from. Reads that name no port must then
  // not consume that code, even though it is the current input port.
  set_loader_port(l);
  sc->input_port = l;
  for (auto f : {g_read_char, g_read_byte, g_read_line})
    EXPECT_EQ(f(sc, sc->nil), eof_object);
  EXPECT_EQ(g_read_string(sc, list({num(2)})), eof_object);
  // The first character left is the parenthesis, so the reads above passed the three blanks and
  // stopped there. Naming the port explicitly reads it as usual.
  EXPECT_EQ(zv_read_char(sc, l), chr('(')); /* still there for the loader */
}

TEST_F(PortIo, LinesSurviveCollectionsWhileTheyAreRead) {
  /* many lines, the collector on: each new string may collect the ones before */
  std::string content;
  for (int i = 0; i < 500; i++) content += "line " + std::to_string(i) + "\n";
  zv_pointer ports[] = {file_port(content), zv_open_input_string(sc, content.c_str())};
  // The ports are held here by C++ locals, so they are protected for as long as collections can
  // run.
  zv_int locs[2] = {zv_gc_protect(sc, ports[0]), zv_gc_protect(sc, ports[1])};
  sc->gc_off = false;
  for (zv_pointer p : ports)
    for (int i = 0; i < 500; i++) {
      zv_pointer line = g_read_line(sc, list({p}));
      // Compared before the forced collection below, as the line itself is not protected and is
      // not needed after this.
      ASSERT_EQ(text(line), "line " + std::to_string(i));
      // Forces a collection at 0, 25 and so on up to 475, which is 20 for each port, on top of
      // those that allocation may start.
      if (i % 25 == 0) gc(sc);
    }
  sc->gc_off = true;
  // 500 newlines were passed, so the count also held up across the collections.
  EXPECT_EQ(port_line_number(ports[1]), 500u);
  zv_gc_unprotect_at(sc, locs[0]);
  zv_gc_unprotect_at(sc, locs[1]);
}

} // namespace
