// Ports: the operation tables (direction and closed-port errors, buffer
// growth, the standard streams), opening and closing string, file and
// function ports with their errors, get-output-string, the collector's
// release of dead ports, the current ports and the input port stack, and
// the port and pair queries.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <sstream>
#include <string>

#include "core/gc.h"
#include "core/heap.h"
#include "core/lets.h"
#include "core/scratch.h"
#include "core/symbols.h"
#include "data/chars.h"
#include "data/lists.h"
#include "data/numbers.h"
#include "data/strings.h"
#include "init_fixture.h"
#include "port_fixture.h"
#include "io/ports.h"

namespace {

// The tests drive the port code through one interpreter, sc, partly by calling a port's operation
// table through port_pf and partly by calling the built-ins with argument lists, then check return
// values, port fields and file contents. An expected error is provoked inside raised(), which
// returns the error's type symbol. message() then renders the details that the same error left in
// sc->error_data, so it has to be called after the raise and before the next one. Files live under
// the fixture's dir, and a test that changes a limit or a port field does so directly on sc.
class Ports : public PortScheme {
protected:
  std::string path(const char *name) { return dir + "/" + name; }
  // The stream is a temporary that dies at the end of the statement, so the file is flushed and
  // closed before a port opens it. Binary mode and the std::string length let NUL bytes through
  // unchanged.
  void write_file(const char *name, const std::string &content) {
    std::ofstream(path(name), std::ios::binary) << content;
  }
  // A missing file also yields an empty string, so an empty result does not prove that the file
  // exists.
  std::string file_contents(const char *name) {
    std::ifstream in(path(name), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  static zv_int ival(zv_pointer p) { return integer(p); }

  /* The last error's message, rendered from its control string and arguments. */
  std::string message() {
    // The error data is a list whose car is the control string and whose cdr holds the arguments.
    // Without a pair there is nothing to render, and the result is "?".
    zv_pointer info = slot_value(sc->error_data);
    if (!is_pair(info)) return "?";
    std::string ctrl = text(car(info)), out;
    // This cursor moves one argument per directive, so the control string must come with as many
    // arguments as it has directives.
    zv_pointer a = cdr(info);
    static const char *ordinals[] = {"zeroth", "first", "second", "third", "fourth"};
    for (size_t i = 0; i < ctrl.size(); i++) {
      if (ctrl[i] != '~') {
        out += ctrl[i];
        continue;
      }
      // For "~:D" the colon flag is 1, so the letter is at i + 2 and i advances by 2; for "~A" the
      // letter is at i + 1 and i advances by 1. Either way i ends on the letter and the loop's own
      // increment steps past it.
      bool colon = ctrl[i + 1] == ':';
      char d = ctrl[i + 1 + colon];
      i += 1 + colon;
      zv_pointer x = car(a);
      a = cdr(a);
      // "~:D" turns a position into a word, so 2 becomes "second". The table has five entries,
      // which limits such an argument to 0 through 4. With any other directive the argument goes
      // to show(), where S adds quotes to strings and other letters do not.
      if (d == 'D' && colon)
        out += ordinals[integer(x)];
      else
        out += show(x, d == 'S');
    }
    return out;
  }
  // Covers the argument types that matter for the expected messages. Quotes are added without
  // escaping the string's contents, and a type without its own case falls back to its type name,
  // as in "#<pair>" or "#<c-function>".
  std::string show(zv_pointer x, bool write) {
    switch (type(x)) {
      case T_STRING: return write ? "\"" + text(x) + "\"" : text(x);
      case T_SYMBOL: return symbol_name(x);
      case T_INTEGER: return std::to_string(integer(x));
      case T_CHARACTER: return std::string("#\\") + char(x->object.chr.c);
      case T_BOOLEAN: return x == sc->T ? "#t" : "#f";
      case T_INPUT_PORT: return "#<input-port>";
      case T_OUTPUT_PORT: return "#<output-port>";
      default: return std::string("#<") + type_names[type(x)] + ">";
    }
  }
  // Accepts a lambda or a std::function, which lets the case tables share it with the one-off
  // checks.
  template <typename F> zv_pointer raised(F f) { return catch_zv_error(sc, f); }
  // The size check comes first because m.size() - tail.size() is unsigned and would wrap to a huge
  // offset when the message is the shorter one.
  bool message_ends_with(const std::string &tail) {
    std::string m = message();
    return m.size() >= tail.size() && m.compare(m.size() - tail.size(), tail.size(), tail) == 0;
  }
  zv_pointer wrong_type() { return sc->wrong_type_arg_symbol; }

  /* Collects after pushing the recent-cell window out of reach. */
  void full_gc() {
    sc->previous_free_heap_top = sc->free_heap_top;
    gc(sc);
  }
  // The length comes from the port position rather than from a terminator, so embedded NUL bytes
  // are kept and unused buffer space is left out.
  std::string output_text(zv_pointer port) {
    return std::string((const char *)port_data(port), size_t(port_position(port)));
  }
};

/* ---- operation tables ---- */

TEST_F(Ports, StringPortsReadTheirBytesThenTheEnd) {
  zv_pointer p = zv_open_input_string(sc, "a\nb");
  EXPECT_EQ(port_pf(p), &input_string_functions);
  EXPECT_EQ(zv_read_char(sc, p), chr('a'));
  // inchar returns the raw byte as an int and counts the newline, which is why the line number
  // goes from 0 to 1 here.
  EXPECT_EQ(inchar(p), '\n');
  EXPECT_EQ(port_line_number(p), 1u);
  backchar('\n', p); /* pushing the newline back uncounts it */
  EXPECT_EQ(port_line_number(p), 0u);
  EXPECT_EQ(inchar(p), '\n');
  EXPECT_EQ(zv_read_char(sc, p), chr('b'));
  EXPECT_EQ(zv_read_char(sc, p), eof_object);
  EXPECT_EQ(inchar(p), -1);
  backchar(-1, p); /* the end pushes back nothing */
  // The text has three bytes, and neither reading at the end nor pushing back -1 moves the
  // position away from 3.
  EXPECT_EQ(port_position(p), 3);
  // A null C string opens as an empty port instead of failing.
  EXPECT_EQ(zv_read_char(sc, zv_open_input_string(sc, nullptr)), eof_object);
}

// The first group uses open ports in the wrong direction, the second uses the same ports after
// closing. Both raise the same error type, so the messages are what tell the two cases apart.
TEST_F(Ports, WrongDirectionAndClosedPortsRaiseThroughTheirTables) {
  zv_pointer in = zv_open_input_string(sc, "x"), out = zv_open_output_string(sc);
  struct Case {
    std::function<void()> op;
    const char *msg;
  };
  const Case cases[] = {
      {[&] { port_pf(out)->read_character(sc, out); },
       "read-char argument, #<output-port>, is an output string port but should be an input port"},
      {[&] { port_pf(out)->read_line(sc, out, false); },
       "read-line argument, #<output-port>, is an output string port but should be an input port"},
      {[&] { port_pf(in)->write_character(sc, 'a', in); },
       "write-char argument, #<input-port>, is an input string port but should be an output port"},
      {[&] { port_pf(in)->write_string(sc, "ab", 2, in); },
       "write argument, #<input-port>, is an input string port but should be an output port"},
      {[&] { port_pf(in)->displayer(sc, "ab", in); },
       "display argument, #<input-port>, is an input string port but should be an output port"},
  };
  // The entries are reached through the port's own table, so this also shows that the slots for
  // the opposite direction hold callable functions that raise.
  for (const Case &c : cases) {
    EXPECT_EQ(raised(c.op), wrong_type());
    EXPECT_EQ(message(), c.msg);
  }
  zv_close_input_port(sc, in);
  zv_close_output_port(sc, out);
  zv_close_output_port(sc, out); /* closing again does nothing */
  // Closing swaps the operation table, so later calls through port_pf reach the closed-port
  // versions. The messages below still say "string port", so the port's kind outlives the close.
  EXPECT_EQ(port_pf(in), &closed_port_functions);
  const Case closed[] = {
      {[&] { zv_read_char(sc, in); }, "read-char argument, #<input-port>, is an input string port but should be an open port"},
      {[&] { port_pf(in)->read_line(sc, in, true); }, "read-line argument, #<input-port>, is an input string port but should be an open port"},
      {[&] { zv_write_char(sc, chr('a'), out); }, "write-char argument, #<output-port>, is an output string port but should be an open port"},
      {[&] { port_pf(out)->write_string(sc, "ab", 2, out); }, "write argument, #<output-port>, is an output string port but should be an open port"},
      {[&] { port_pf(out)->displayer(sc, "ab", out); }, "display argument, #<output-port>, is an output string port but should be an open port"},
  };
  for (const Case &c : closed) {
    EXPECT_EQ(raised(c.op), wrong_type());
    EXPECT_EQ(message(), c.msg);
  }
  EXPECT_EQ(zv_peek_char(sc, in), eof_object); /* a closed string port shows nothing */
}

TEST_F(Ports, OutputStringPortsGrowByDoubling) {
  zv_pointer p = zv_open_output_string(sc);
  // 128 characters fill the starting buffer to its last byte without growing it; the 129th
  // character is what forces the step to 256.
  for (int i = 0; i < 128; i++) zv_write_char(sc, chr('a'), p);
  EXPECT_EQ(port_data_size(p), 128); /* filled exactly */
  zv_write_char(sc, chr('b'), p);
  EXPECT_EQ(port_data_size(p), 256);
  EXPECT_EQ(output_text(p), std::string(128, 'a') + "b");

  zv_pointer q = zv_open_output_string(sc);
  std::string s200(200, 'z');
  port_pf(q)->write_string(sc, s200.data(), 200, q);
  // The new size is twice what the text needs, not twice the old size: 200 bytes do not fit in
  // 128, so the buffer becomes 2 * 200 = 400.
  EXPECT_EQ(port_data_size(q), 400);
  /* a text taken from the port's own buffer survives the buffer's growth */
  port_pf(q)->write_string(sc, (const char *)port_data(q), 200, q);
  // The second write used the port's first 200 bytes as its source, so a source pointer left
  // dangling by a reallocation would show up as something other than 400 z's.
  EXPECT_EQ(output_text(q), std::string(400, 'z'));

  // The 4 bytes already written plus 600 more need 604, which is below the limit, but doubling
  // that to 1208 goes past 1000 and raises.
  sc->max_port_data_size = 1000;
  zv_pointer r = zv_open_output_string(sc);
  port_pf(r)->write_string(sc, "keep", 4, r);
  std::string s600(600, 'y');
  EXPECT_EQ(raised([&] { port_pf(r)->write_string(sc, s600.data(), 600, r); }), make_symbol(sc, "port-too-big"));
  EXPECT_EQ(message(), "port data size has grown past (*zv* 'max-port-data-size)");
  // The failed write must leave both the position and the earlier text as they were.
  EXPECT_EQ(output_text(r), "keep");
}

TEST_F(Ports, StandardStreamsWriteEveryByteAndReadLinesToTheEnd) {
  /* the standard ports write and read through their stream: lend them temporary files */
  FILE *out = tmpfile(), *in = tmpfile();
  fputs("one\ntwo", in);
  // The stream was just written, so it has to be repositioned before the port can read it from the
  // start.
  rewind(in);
  // These point at the port records themselves, so changing their file field redirects the
  // standard ports without opening new ones.
  port_t *o = port_port(sc->standard_output), *i = port_port(sc->standard_input);
  FILE *old_out = o->file, *old_in = i->file;
  o->file = out;
  i->file = in;
  // The explicit length of 3 carries the NUL byte; treating the text as a C string would write
  // just "a".
  port_pf(sc->standard_output)->write_string(sc, "a\0b", 3, sc->standard_output);
  zv_write_char(sc, chr('c'), sc->standard_output);
  zv_pointer l1 = port_pf(sc->standard_input)->read_line(sc, sc->standard_input, false);
  zv_pointer l2 = port_pf(sc->standard_input)->read_line(sc, sc->standard_input, true);
  zv_pointer l3 = port_pf(sc->standard_input)->read_line(sc, sc->standard_input, false);
  // The real streams go back before anything is checked, so the standard ports do not keep
  // pointers to temporary files that are closed below.
  o->file = old_out;
  i->file = old_in;
  EXPECT_EQ(text(l1), "one"); /* with_eol is honoured */
  // This read asked for the line end, but the last line has none, so the result is the bare text.
  EXPECT_EQ(text(l2), "two");
  EXPECT_EQ(l3, eof_object);
  // C requires a repositioning or a flush between writing a stream and reading it; rewind does
  // this and returns to the first byte.
  rewind(out);
  char buf[8] = {0};
  // Asking for 8 bytes and getting 4 shows that a, NUL, b and c were written and nothing after
  // them.
  EXPECT_EQ(fread(buf, 1, sizeof buf, out), 4u);
  EXPECT_EQ(std::string(buf, 4), std::string("a\0bc", 4));
  fclose(out);
  fclose(in);
  // Standard input keeps line number 0 even though a newline was read from it, unlike the file
  // ports tested below.
  EXPECT_EQ(port_line_number(sc->standard_input), 0u);
}

TEST_F(Ports, TheReadersScratchBufferGrowsPastWhatIsNeeded) {
  EXPECT_EQ(sc->strbuf_size, 1024);
  sc->strbuf[1023] = 'q';
  resize_strbuf(sc, 3000);
  // Doubling from 1024 goes through 2048 to 4096, the first size that holds 3000.
  EXPECT_EQ(sc->strbuf_size, 4096);
  // The old last byte must survive the move to the larger buffer, and the new last byte must read
  // as zero.
  EXPECT_EQ(sc->strbuf[1023], 'q');
  EXPECT_EQ(sc->strbuf[4095], 0);
}

/* ---- opening and reading files ---- */

TEST_F(Ports, SmallFilesAreReadWholeAndLargeOnesThroughTheirStream) {
  write_file("f", "first\nsecond");
  zv_pointer p = zv_open_input_file(sc, path("f").c_str(), "r");
  // A small file is held in memory, and its table differs from input_string_functions, the one
  // used by ports opened on strings.
  EXPECT_EQ(port_pf(p), &input_string_functions_1);
  EXPECT_EQ(port_line_number(p), 1u);
  EXPECT_EQ(std::string(port_filename(p)), path("f"));
  EXPECT_EQ(text(port_pf(p)->read_line(sc, p, true)), "first\n");
  EXPECT_EQ(text(port_pf(p)->read_line(sc, p, false)), "second");
  EXPECT_EQ(port_pf(p)->read_line(sc, p, false), eof_object);
  EXPECT_EQ(port_line_number(p), 2u); /* only the first line ended with a newline */

  write_file("empty", "");
  zv_pointer e = zv_open_input_file(sc, path("empty").c_str(), "r");
  // An empty file has no text to hold in memory, so its port keeps the stream table and reports
  // the end on the first read.
  EXPECT_EQ(port_pf(e), &input_file_functions);
  EXPECT_EQ(zv_read_char(sc, e), eof_object);

  /* past the size limit: lines come from the stream, NUL bytes and long lines whole */
  std::string long_line(5000, 'x');
  // The length argument 4 keeps the NUL in the first line. The file comes to 4 + 5000 + 5 = 5009
  // bytes, far above the limit of 10 passed below.
  write_file("big", std::string("a\0b\n", 4) + long_line + "\nlast");
  FILE *fp = fopen(path("big").c_str(), "r");
  // Calling read_file directly lets the test choose the size limit, so a file of about 5 KB is
  // enough to reach the stream path. The port takes charge of fp, and the test does not close it
  // itself.
  zv_pointer s = read_file(sc, fp, "big", 10, "open");
  EXPECT_EQ(port_pf(s), &input_file_functions);
  EXPECT_EQ(text(port_pf(s)->read_line(sc, s, false)), std::string("a\0b", 3));
  EXPECT_EQ(text(port_pf(s)->read_line(sc, s, false)), long_line);
  // The shared line buffer has grown to a power of two that holds the 5000-byte line.
  EXPECT_EQ(sc->read_line_buf_size, 8192);
  EXPECT_EQ(text(port_pf(s)->read_line(sc, s, true)), "last");
  EXPECT_EQ(port_pf(s)->read_line(sc, s, true), eof_object);
  // The count starts at 1 and the file has two newlines, which gives 3; the final line adds
  // nothing.
  EXPECT_EQ(port_line_number(s), 3u);
  zv_close_input_port(sc, s);
  // Closing clears both the stream and the name, so neither can be used through the closed port.
  EXPECT_EQ(port_file(s), nullptr);
  EXPECT_EQ(port_filename(s), nullptr);
}

TEST_F(Ports, FailedOpensRaiseIoErrorAndLeaveNothingOpen) {
  write_file("f", "x");
  /* nothing with a destructor may live in the frames an error jumps over */
  const std::string missing = path("missing"), f = path("f"), nodir = path("no/such/dir"), g = path("g");
  // For this reason the lambdas capture finished strings and argument lists. Writing
  // path("missing").c_str() inside one would put a temporary std::string in a skipped frame, and
  // its destructor would not run.
  zv_pointer missing_args = list({str(missing)}), bad_mode_args = list({str(f), num(1)}), bad_name_args = list({num(1)});
  struct Case {
    std::function<void()> open;
    std::string msg;
  };
  const Case cases[] = {
      {[&] { zv_open_input_file(sc, dir.c_str(), "r"); }, "open-input-file: file is a directory: \"" + dir + "\""},
      {[&] { zv_open_input_file(sc, missing.c_str(), "r"); },
       "open-input-file: No such file or directory \"" + missing + "\""},
      {[&] { zv_open_input_file(sc, f.c_str(), "q"); }, "open-input-file: invalid mode \"q\""},
      {[&] { zv_open_output_file(sc, nodir.c_str(), "w"); },
       "open-output-file: No such file or directory \"" + nodir + "\""},
      {[&] { zv_open_output_file(sc, g.c_str(), "q"); }, "open-output-file: invalid mode \"q\""},
      {[&] { g_open_input_file(sc, missing_args); }, "open-input-file: No such file or directory \"" + missing + "\""},
  };
  // The expected texts contain the system's wording for a missing file, so these checks rely on
  // the platform's error strings.
  for (const Case &c : cases) {
    EXPECT_EQ(raised(c.open), sc->io_error_symbol);
    EXPECT_EQ(message(), c.msg);
  }
  // A rejected mode must not create the output file on the way to its error.
  EXPECT_FALSE(std::filesystem::exists(g));
  /* the mode argument of the built-in must be a string */
  EXPECT_EQ(raised([&] { g_open_input_file(sc, bad_mode_args); }), wrong_type());
  EXPECT_EQ(message(), "open-input-file second argument, 1, is an integer but should be a string (a mode such as \"r\")");
  EXPECT_EQ(raised([&] { g_open_output_file(sc, bad_name_args); }), wrong_type());
}

TEST_F(Ports, ATildeNameOpensUnderHomeAndKeepsItsName) {
  const char *old = getenv("HOME");
  // The value is copied because setenv may invalidate the pointer getenv returned. After that, old
  // serves as a flag for whether HOME was set at all.
  std::string saved = old ? old : "";
  setenv("HOME", dir.c_str(), 1);
  write_file("t", "home");
  zv_pointer p = zv_open_input_file(sc, "~/t", "r");
  // HOME is restored straight after the open, before the checks. An unset variable is removed
  // again instead of being left as an empty one.
  if (old) setenv("HOME", saved.c_str(), 1); else unsetenv("HOME");
  // The port reports the name as the caller gave it, although the file was opened under the
  // expanded path.
  EXPECT_EQ(std::string(port_filename(p)), "~/t");
  EXPECT_EQ(text(port_pf(p)->read_line(sc, p, false)), "home");
}

TEST_F(Ports, OutputFilesBufferUntilFlushedOrClosed) {
  zv_pointer p = g_open_output_file(sc, list({str(path("o"))}));
  port_pf(p)->write_string(sc, "abc", 3, p);
  // The file is read through a separate stream, so bytes still waiting on the port's side do not
  // show up.
  EXPECT_EQ(file_contents("o"), "");
  EXPECT_TRUE(zv_flush_output_port(sc, p));
  EXPECT_EQ(file_contents("o"), "abc");
  zv_write_char(sc, chr('d'), p);
  // At this point "d" is still buffered. If "ef" went to the file first, the final text would have
  // the letters out of order.
  port_pf(p)->displayer(sc, "ef", p); /* display writes the buffer first */
  zv_write_char(sc, chr('g'), p);
  // "g" is still buffered here, so the full text checked next shows that closing flushes.
  EXPECT_EQ(g_close_output_port(sc, list({p})), sc->unspecified);
  EXPECT_EQ(file_contents("o"), "abcdefg");
  EXPECT_TRUE(port_is_closed(p));
  EXPECT_TRUE(zv_flush_output_port(sc, p)); /* nothing to do */

  /* a long text bypasses the buffer after flushing it */
  sc->output_port_data_size = 4;
  zv_pointer q = zv_open_output_file(sc, path("q").c_str(), "w");
  zv_write_char(sc, chr('1'), q);
  port_pf(q)->write_string(sc, "23456", 5, q);
  // Position 0 shows that the long text was not left in the buffer.
  EXPECT_EQ(port_position(q), 0);
  zv_close_output_port(sc, q);
  EXPECT_EQ(file_contents("q"), "123456");
}

TEST_F(Ports, DroppedPortsAreReleasedByTheCollector) {
  // Collection has to be enabled before full_gc() can release anything.
  sc->gc_off = false;
  zv_pointer p = zv_open_output_file(sc, path("dropped").c_str(), "w");
  port_pf(p)->write_string(sc, "kept", 4, p);
  write_file("in", "data");
  // The result is dropped on purpose, so nothing refers to this port by the time of the
  // collection.
  zv_open_input_file(sc, path("in").c_str(), "r");
  zv_pointer f = zv_open_input_function(sc, [](zv_scheme *, zv_read_t, zv_pointer) -> zv_pointer { return eof_object; });
  (void)f;
  full_gc();
  // p is still held in a C++ local here, yet the port is collected, so a local variable alone does
  // not keep a port alive. Code that needs a port across a collection must protect it, as the
  // second half of the test does.
  EXPECT_EQ(file_contents("dropped"), "kept"); /* flushed and closed when collected */
  // Dead ports must also leave the lists that track open ports, or the collector would visit freed
  // cells next time.
  EXPECT_EQ(sc->output_ports->loc, 0);
  EXPECT_EQ(sc->input_ports->loc, 0);

  /* a port keeps the string it reads */
  zv_pointer s = str("abc");
  // The protection covers the port, not s, so the string can survive the collection just through
  // the port's reference to it.
  zv_int loc = zv_gc_protect(sc, open_and_protect_input_string(sc, s));
  s = nullptr;
  full_gc();
  zv_pointer port = zv_gc_protected_at(sc, loc);
  EXPECT_EQ(text(port_original_input_string(port)), "abc");
  EXPECT_EQ(zv_read_char(sc, port), chr('a'));
  zv_gc_unprotect_at(sc, loc);
  full_gc();
  EXPECT_EQ(sc->input_string_ports->loc, 0);
}

/* ---- output strings ---- */

TEST_F(Ports, GetOutputStringCopiesOrHandsOverTheText) {
  // Length 5 leaves room in the 128-byte buffer and length 128 fills it exactly, so both the roomy
  // and the full case are covered.
  for (int n : {5, 128}) {
    zv_pointer p = zv_open_output_string(sc);
    std::string t(size_t(n), 'k');
    port_pf(p)->write_string(sc, t.data(), n, p);
    EXPECT_EQ(text(g_get_output_string(sc, list({p}))), t);
    EXPECT_EQ(output_text(p), t); /* unchanged */
    // A true second argument returns the text and then empties the port, so the next call yields
    // an empty string while the port stays usable with a 128-byte buffer.
    EXPECT_EQ(text(g_get_output_string(sc, list({p, sc->T}))), t);
    EXPECT_EQ(text(g_get_output_string(sc, list({p}))), "");
    EXPECT_EQ(port_data_size(p), 128);
  }
  zv_pointer p = zv_open_output_string(sc);
  port_pf(p)->write_string(sc, "ab", 2, p);
  zv_pointer u = g_get_output_string_uncopied(sc, list({p}));
  // The uncopied string points into the port's own buffer, so it depends on that buffer staying in
  // place.
  EXPECT_EQ(string_value(u), (char *)port_data(p));
  EXPECT_EQ(std::string(zv_get_output_string(sc, p)), "ab");
  EXPECT_EQ(text(zv_output_string(sc, p)), "ab");
  // #f stands for no port at all and yields the shared empty string.
  EXPECT_EQ(g_get_output_string(sc, list({sc->F})), nil_string);

  EXPECT_EQ(raised([&] { g_get_output_string(sc, list({p, num(1)})); }), wrong_type());
  EXPECT_EQ(message(), "get-output-string second argument, 1, is an integer but should be boolean");
  EXPECT_EQ(raised([&] { g_get_output_string(sc, list({sc->standard_output})); }), wrong_type());
  EXPECT_TRUE(message_ends_with("but should be an output string port"));
  zv_close_output_port(sc, p);
  EXPECT_EQ(raised([&] { g_get_output_string(sc, list({p})); }), wrong_type());
  EXPECT_EQ(message(), "get-output-string argument, #<output-port>, is an output string port but should be an active (open) string port");
  // The C accessor answers an empty string for a closed port, where the built-in above raises.
  EXPECT_STREQ(zv_get_output_string(sc, p), "");

  zv_pointer q = zv_open_output_string(sc);
  port_pf(q)->write_string(sc, "12345", 5, q);
  // The limit is lowered after the write, so the error comes from turning 5 bytes into a string
  // when 4 are allowed.
  sc->max_string_length = 4;
  EXPECT_EQ(raised([&] { g_get_output_string(sc, list({q})); }), sc->out_of_range_symbol);
  EXPECT_EQ(message(), "port-position 5 is greater than (*zv* 'max-string-length)");
}

TEST_F(Ports, WithOutputToStringTakesTheBufferOver) {
  zv_pointer p = zv_open_output_string(sc);
  for (int i = 0; i < 128; i++) zv_write_char(sc, chr('w'), p);
  // This operation takes its port from sc->code and leaves its result in sc->value instead of
  // using arguments and a return value.
  sc->code = p;
  op_get_output_string(sc);
  EXPECT_EQ(text(sc->value), std::string(128, 'w'));
  // The string now owns the buffer. Clearing the pointer and the needs-free mark keeps the port
  // from releasing the same memory a second time.
  EXPECT_EQ(port_data(p), nullptr);
  EXPECT_FALSE(port_needs_free(p));
  sc->code = zv_open_input_string(sc, "x");
  EXPECT_EQ(raised([&] { op_get_output_string(sc); }), wrong_type());
  EXPECT_EQ(message(), "with-output-to-string argument, #<input-port>, is an input string port but should be an open string output port");
}

/* ---- closing ---- */

TEST_F(Ports, TheStandardAndLoaderPortsStayOpen) {
  // Closing a standard port is ignored without an error, so a program cannot cut off the
  // interpreter's own streams this way.
  EXPECT_EQ(g_close_output_port(sc, list({sc->standard_output})), sc->unspecified);
  EXPECT_EQ(g_close_input_port(sc, list({sc->standard_input})), sc->unspecified);
  EXPECT_FALSE(port_is_closed(sc->standard_output));
  EXPECT_FALSE(port_is_closed(sc->standard_input));
  zv_pointer l = zv_open_input_string(sc, "(+ 1 2)");
  // The mark makes the close below do nothing, so loaded code cannot close the port its own source
  // is being read from.
  set_loader_port(l);
  g_close_input_port(sc, list({l}));
  EXPECT_FALSE(port_is_closed(l));
  EXPECT_EQ(g_close_output_port(sc, list({sc->F})), sc->unspecified);
  // The direction is still checked for a standard port; ignoring the close applies to ports of the
  // right direction.
  EXPECT_EQ(raised([&] { g_close_input_port(sc, list({sc->standard_output})); }), wrong_type());
  EXPECT_EQ(raised([&] { g_close_output_port(sc, list({num(3)})); }), wrong_type());

  // Without an argument the current output port is flushed. The result is the port that was
  // flushed, or #f when #f was passed.
  EXPECT_EQ(g_flush_output_port(sc, sc->nil), sc->standard_output);
  EXPECT_EQ(g_flush_output_port(sc, list({sc->F})), sc->F);
  zv_pointer s = zv_open_output_string(sc);
  EXPECT_EQ(g_flush_output_port(sc, list({s})), s);
  EXPECT_EQ(raised([&] { g_flush_output_port(sc, list({l})); }), wrong_type());
}

TEST_F(Ports, FileNumbersFollowTheStandardPorts) {
  EXPECT_EQ(port_file_number(sc->standard_output), 0u);
  EXPECT_EQ(port_file_number(sc->standard_error), 1u);
  EXPECT_EQ(port_file_number(sc->standard_input), 2u);
  // Numbers 0 to 2 belong to the standard ports, so the first remembered name gets 3. Repeating a
  // name returns its old number instead of adding an entry.
  EXPECT_EQ(remember_file_name(sc, "lib.scm"), 3);
  EXPECT_EQ(remember_file_name(sc, "other.scm"), 4);
  EXPECT_EQ(remember_file_name(sc, "lib.scm"), 3);
  for (int i = 0; i < 20; i++) remember_file_name(sc, ("f" + std::to_string(i)).c_str());
  // Three standard names, two libraries and twenty more make 25 entries, so this field holds the
  // highest index in use, 24, and not the count.
  EXPECT_EQ(sc->file_names_top, 24);
  // Growing the table must keep the existing indexes, because locations stored in pairs refer to
  // files by number.
  EXPECT_EQ(text(sc->file_names[4]), "other.scm");
  // Slots past the last name hold #f, which lets a lookup tell an unused number from a real one.
  EXPECT_EQ(sc->file_names[25], sc->F);
}

/* ---- function ports ---- */

std::string written;
// The callbacks take no user data, so they report through these globals. Both reader callbacks use
// this counter, and each test that relies on it resets it first.
int reads;

// Peeking leaves the counter alone and reading advances it, so "xy" can be peeked and read like
// real input. After two characters both requests give the end object. A line request returns 42,
// which is not a string, to show whether the port checks it.
zv_pointer letters(zv_scheme *sc, zv_read_t request, zv_pointer) {
  static const char text[] = "xy";
  if (request == ZV_READ_LINE) return zv_make_integer(sc, 42);
  if (request == ZV_PEEK_CHAR) return reads < 2 ? &character_cells[uint8_t(text[reads])] : eof_object;
  return reads < 2 ? &character_cells[uint8_t(text[reads++])] : eof_object;
}

void record_byte(zv_scheme *, uint8_t c, zv_pointer) { written += char(c); }

TEST_F(Ports, FunctionPortsCallTheirCallbacks) {
  reads = 0;
  zv_pointer in = zv_open_input_function(sc, letters);
  EXPECT_EQ(zv_peek_char(sc, in), chr('x'));
  EXPECT_EQ(zv_read_char(sc, in), chr('x'));
  EXPECT_EQ(zv_read_char(sc, in), chr('y'));
  EXPECT_EQ(zv_peek_char(sc, in), eof_object); /* the end can be peeked */
  EXPECT_EQ(zv_read_char(sc, in), eof_object);
  EXPECT_EQ(integer(port_pf(in)->read_line(sc, in, false)), 42); /* passed on unchecked */

  written.clear();
  zv_pointer out = zv_open_output_function(sc, record_byte);
  zv_write_char(sc, chr('a'), out);
  port_pf(out)->write_string(sc, "b\0c", 3, out);
  port_pf(out)->displayer(sc, "de", out);
  // The callback receives one byte per call, so writing and displaying both end up here in order,
  // with the NUL included.
  EXPECT_EQ(written, std::string("ab\0cde", 6));

  zv_close_input_port(sc, in);
  zv_close_output_port(sc, out);
  // Resetting the counter means that a value of 0 after the failed read proves the callback was
  // not run.
  reads = 0;
  EXPECT_EQ(raised([&] { zv_read_char(sc, in); }), wrong_type());
  EXPECT_EQ(message(), "read-char argument, #<input-port>, is an input port but should be an open port");
  EXPECT_EQ(reads, 0);
  EXPECT_EQ(raised([&] { zv_write_char(sc, chr('z'), out); }), wrong_type());
  EXPECT_EQ(written, std::string("ab\0cde", 6));
}

zv_pointer bad_reader(zv_scheme *sc, zv_read_t, zv_pointer) {
  zv_pointer v = cons(sc, zv_make_integer(sc, 1), cons(sc, zv_make_integer(sc, 2), sc->nil));
  // The first call returns the integer 65 rather than a character cell. Later calls return the
  // list (1 2) marked as multiple values, which is a different kind of error.
  if (reads++ == 0) return zv_make_integer(sc, 65);
  set_flag(v, T_VALUES);
  return v;
}

TEST_F(Ports, BadCallbackResultsAreErrors) {
  reads = 0;
  zv_pointer in = zv_open_input_function(sc, bad_reader);
  EXPECT_EQ(raised([&] { zv_read_char(sc, in); }), wrong_type());
  EXPECT_EQ(message(), "input-function-port read-char returned: 65");
  // Multiple values give the bad-result error, while the plain integer above gave the wrong-type
  // error.
  EXPECT_EQ(raised([&] { zv_read_char(sc, in); }), sc->bad_result_symbol);
  // The first item of the error data is the control string and the second is the offending value,
  // so this fetches the list the callback returned.
  zv_pointer values = car(cdr(slot_value(sc->error_data)));
  EXPECT_FALSE(has_flag(values, T_VALUES)); /* the mark is cleared */
  // The line request rejects multiple values too, although it passes an ordinary wrong value such
  // as 42 through.
  EXPECT_EQ(raised([&] { port_pf(in)->read_line(sc, in, false); }), sc->bad_result_symbol);
  EXPECT_EQ(message(), "input-function-port read-line returned: #<pair>");
}

/* C functions standing for Scheme procedures given to the built-ins. */
zv_pointer give_q(zv_scheme *, zv_pointer args) {
  // A procedure is told what is wanted by a symbol, and recording it shows which request reached
  // the procedure.
  written += symbol_name(car(args));
  return &character_cells['q'];
}
zv_pointer record_integer(zv_scheme *sc, zv_pointer args) {
  written += std::to_string(integer(car(args))) + " ";
  return sc->unspecified;
}

TEST_F(Ports, ProceduresBecomeFunctionPorts) {
  // Builds a C function cell by hand so that its arity can be chosen. The optional count is the
  // difference: required 0 and all 1 gives one optional argument.
  auto c_function = [&](zv_function f, zv_int required, zv_int all) {
    zv_pointer p = new_cell(sc, T_C_FUNCTION);
    p->object.fnc.c_proc = nullptr;
    p->object.fnc.ff = f;
    p->object.fnc.required_args = required;
    p->object.fnc.optional_args = all - required;
    p->object.fnc.all_args = all;
    return p;
  };
  written.clear();
  zv_pointer in = g_open_input_function(sc, list({c_function(give_q, 1, 1)}));
  EXPECT_EQ(zv_read_char(sc, in), chr('q'));
  EXPECT_EQ(written, "read-char");
  written.clear();
  // One optional argument is enough for an output procedure, because it can still be called with a
  // single byte.
  zv_pointer out = g_open_output_function(sc, list({c_function(record_integer, 0, 1)}));
  port_pf(out)->write_string(sc, "ab", 2, out);
  // The procedure gets each byte as an integer, so "ab" arrives as 97 and then 98.
  EXPECT_EQ(written, "97 98 ");

  EXPECT_EQ(raised([&] { g_open_input_function(sc, list({num(3)})); }), wrong_type());
  EXPECT_EQ(message(), "open-input-function zeroth argument, 3, is an integer but should be a procedure");
  // A procedure that requires two arguments cannot be called with one byte, so it is refused at
  // opening and not at the first write.
  zv_pointer two = c_function(record_integer, 2, 2);
  EXPECT_EQ(raised([&] { g_open_output_function(sc, list({two})); }), wrong_type());
  EXPECT_EQ(message(), "output-function-port function, #<c-function>, should take one argument");

  /* the collector keeps an output function port's procedure */
  sc->gc_off = false;
  zv_int loc = zv_gc_protect(sc, out);
  // An output function port stores its procedure in the field that string ports use for their
  // source string, so the collector has to mark that field here as well.
  zv_pointer proc = port_original_input_string(out);
  full_gc();
  // Keeping its type shows that the cell was not freed while the port was protected.
  EXPECT_EQ(type(proc), T_C_FUNCTION);
  zv_gc_unprotect_at(sc, loc);

  zv_close_output_port(sc, out);
  // The wrapper is called directly because the closed port's table would raise first, with a
  // different message.
  EXPECT_EQ(raised([&] { output_scheme_function_wrapper(sc, 'a', out); }), wrong_type());
  EXPECT_EQ(message(), "attempt to write to a closed output-function port");
}

/* ---- current ports and the input port stack ---- */

TEST_F(Ports, TheInputPortStackGrowsAndFallsBackToStdin) {
  zv_pointer ports[5];
  for (int i = 0; i < 5; i++) {
    ports[i] = zv_open_input_string(sc, "p");
    // Pushing saves the port that was current, so the first push stores standard input and the
    // fifth stores ports[3], while ports[4] becomes current.
    push_input_port(sc, ports[i]);
  }
  EXPECT_EQ(sc->input_port_stack_size, 8u);
  EXPECT_EQ(sc->input_port, ports[4]);
  for (int i = 4; i > 0; i--) {
    pop_input_port(sc);
    EXPECT_EQ(sc->input_port, ports[i - 1]);
  }
  // This pop takes the saved standard input off the stack. The one after it finds the stack empty
  // and still ends on standard input.
  pop_input_port(sc);
  EXPECT_EQ(sc->input_port, sc->standard_input);
  pop_input_port(sc);
  EXPECT_EQ(sc->input_port, sc->standard_input);

  /* set-current-input-port replaces the current port without touching the stack */
  zv_pointer a = zv_open_input_string(sc, "a"), b = zv_open_input_string(sc, "b");
  push_input_port(sc, a);
  EXPECT_EQ(g_set_current_input_port(sc, list({b})), a);
  // The stack still holds the one entry saved by the push, so the pop below discards b and returns
  // to standard input instead of to a.
  EXPECT_EQ(sc->input_port_stack_loc, 1u);
  pop_input_port(sc);
  EXPECT_EQ(sc->input_port, sc->standard_input);
}

TEST_F(Ports, TheCurrentPortSettersCheckTheirPorts) {
  zv_pointer closed = zv_open_input_string(sc, "x");
  zv_close_input_port(sc, closed);
  EXPECT_EQ(raised([&] { g_set_current_input_port(sc, list({closed})); }), wrong_type());
  EXPECT_EQ(message(), "set-current-input-port argument, #<input-port>, is an input port but should be an open input port");
  EXPECT_EQ(raised([&] { g_set_current_output_port(sc, list({sc->standard_input})); }), wrong_type());
  EXPECT_EQ(message(), "set-current-output-port argument, #<input-port>, is an input port but should be an open output port");
  EXPECT_EQ(raised([&] { g_set_current_error_port(sc, list({num(1)})); }), wrong_type());

  zv_pointer s = zv_open_output_string(sc);
  EXPECT_EQ(g_set_current_error_port(sc, list({s})), sc->standard_error);
  EXPECT_EQ(g_current_error_port(sc, sc->nil), s);
  // Setters return the port they replace. #f is accepted as the current output port, and the next
  // setter call returns it as the previous value.
  EXPECT_EQ(g_set_current_output_port(sc, list({sc->F})), sc->standard_output);
  EXPECT_EQ(g_current_output_port(sc, sc->nil), sc->F);
  EXPECT_EQ(zv_set_current_output_port(sc, s), sc->F);
  EXPECT_EQ(zv_current_output_port(sc), s);
}

TEST_F(Ports, CodeBeingLoadedDoesNotReadTheLoadersText) {
  zv_pointer l = zv_open_input_string(sc, "  \n (next)");
  set_loader_port(l);
  push_input_port(sc, l);
  // The loader's port still has code in it, so the answer is null. Skipping the blanks does not
  // consume the parenthesis, which the next read still finds.
  EXPECT_EQ(input_port_if_not_loading(sc), nullptr);
  EXPECT_EQ(zv_read_char(sc, l), chr('('));
  zv_pointer w = zv_open_input_string(sc, " \t\n");
  set_loader_port(w);
  sc->input_port = w;
  // With nothing but white space left, the loader's text is used up and reading moves on to
  // standard input.
  EXPECT_EQ(input_port_if_not_loading(sc), sc->standard_input);
  zv_pointer plain = zv_open_input_string(sc, "  x");
  sc->input_port = plain;
  // A port without the loader mark is returned as it is, whatever text it holds.
  EXPECT_EQ(input_port_if_not_loading(sc), plain);
}

/* ---- queries ---- */

TEST_F(Ports, PortQueries) {
  zv_pointer s = zv_open_input_string(sc, "abcdef"), o = zv_open_output_string(sc);
  EXPECT_EQ(g_is_input_port(sc, list({s})), sc->T);
  EXPECT_EQ(g_is_input_port(sc, list({o})), sc->F);
  EXPECT_EQ(g_is_output_port(sc, list({o})), sc->T);
  EXPECT_TRUE(zv_is_output_port(sc, o));
  EXPECT_FALSE(zv_is_input_port(sc, num(1)));

  for (int i = 0; i < 3; i++) zv_read_char(sc, s);
  EXPECT_EQ(ival(g_port_position(sc, list({s}))), 3);
  EXPECT_EQ(ival(g_set_port_position(sc, list({s, num(0)}))), 0);
  EXPECT_EQ(zv_read_char(sc, s), chr('a'));
  g_set_port_position(sc, list({s, num(100)})); /* never past the data */
  // The text has 6 bytes, so a request for 100 is cut to 6, and the reads that follow find the end
  // without moving.
  EXPECT_EQ(port_position(s), 6);
  EXPECT_EQ(zv_read_char(sc, s), eof_object);
  EXPECT_EQ(zv_peek_char(sc, s), eof_object);
  EXPECT_EQ(inchar(s), -1);
  EXPECT_EQ(port_pf(s)->read_line(sc, s, true), eof_object);
  EXPECT_EQ(port_position(s), 6);
  EXPECT_EQ(raised([&] { g_set_port_position(sc, list({s, num(-1)})); }), sc->out_of_range_symbol);
  EXPECT_EQ(message(), "port-position second argument, -1, is out of range (it is negative)");
  EXPECT_EQ(raised([&] { g_set_port_position(sc, list({o, num(1)})); }), wrong_type());
  EXPECT_EQ(message(), "set! port-position first argument, #<output-port>, is an output port but should be an input port");
  EXPECT_EQ(raised([&] { g_port_position(sc, list({o})); }), wrong_type());

  zv_pointer f = zv_open_input_function(sc, letters);
  // A function port has no data to be positioned in: it reports 0, and setting a position just
  // hands back the number.
  EXPECT_EQ(ival(g_port_position(sc, list({f}))), 0);
  EXPECT_EQ(ival(g_set_port_position(sc, list({f, num(7)}))), 7);

  write_file("pos", "0123456789");
  FILE *fp = fopen(path("pos").c_str(), "r");
  // A limit of 1 keeps this 10-byte file on its stream, so setting the position has to move within
  // the stream. Offset 4 lands on the digit 4.
  zv_pointer fport = read_file(sc, fp, "pos", 1, "open");
  g_set_port_position(sc, list({fport, num(4)}));
  EXPECT_EQ(ival(g_port_position(sc, list({fport}))), 4);
  EXPECT_EQ(zv_read_char(sc, fport), chr('4'));
  zv_pointer cp = g_port_file(sc, list({fport}));
  EXPECT_EQ(type(cp), T_C_POINTER);
  EXPECT_EQ(cp->object.cptr.c_pointer, (void *)port_file(fport));
  EXPECT_EQ(cp->object.cptr.c_type, make_symbol(sc, "FILE*"));
  // A string port has no stream, so the result is a C pointer holding null and not an error.
  EXPECT_EQ(g_port_file(sc, list({s}))->object.cptr.c_pointer, nullptr);

  EXPECT_EQ(g_is_port_closed(sc, list({s})), sc->F);
  zv_close_input_port(sc, s);
  EXPECT_EQ(g_is_port_closed(sc, list({s})), sc->T);
  EXPECT_EQ(raised([&] { g_port_position(sc, list({s})); }), wrong_type());
  /* The C interface's form names a port by its cell type only. */
  EXPECT_EQ(message(), "port-position argument, #<input-port>, is an input port but should be an open input port");
  EXPECT_EQ(raised([&] { g_is_port_closed(sc, list({sc->F})); }), wrong_type());
  EXPECT_EQ(message(), "port-closed? argument, #f, is boolean but should be a port");
  // #f counts as a port just while it is the current output port. The same call raised above, and
  // now it reports that the port is not closed.
  sc->output_port = sc->F;
  EXPECT_EQ(g_is_port_closed(sc, list({sc->F})), sc->F);
  EXPECT_FALSE(is_port_closed_b_7p(sc, sc->F));
}

TEST_F(Ports, LineNumbersAndFileNames) {
  zv_pointer s = zv_open_input_string(sc, "a\nb\n");
  sc->input_port = s;
  // With no argument the query uses the current input port, which was set to s above.
  EXPECT_EQ(ival(g_port_line_number(sc, sc->nil)), 0);
  port_pf(s)->read_line(sc, s, false);
  EXPECT_EQ(ival(port_line_number_p_p(sc, s)), 1);
  // A single argument is the new number for the current port; with two, the first names the port,
  // as in the call below.
  EXPECT_EQ(ival(g_set_port_line_number(sc, list({num(10)}))), 10);
  EXPECT_EQ(port_line_number(s), 10u);
  g_set_port_line_number(sc, list({s, num(12)}));
  EXPECT_EQ(zv_port_line_number(sc, s), 12);
  zv_pointer x = str("x");
  EXPECT_EQ(raised([&] { g_set_port_line_number(sc, list({s, x})); }), wrong_type());
  EXPECT_EQ(message(), "set! port-line-number second argument, \"x\", is a string but should be an integer");
  zv_close_input_port(sc, s);
  EXPECT_EQ(raised([&] { g_port_line_number(sc, list({s})); }), wrong_type());
  // This gives the count from before the close, so closing does not reset it.
  EXPECT_EQ(zv_port_line_number(sc, s), 12); /* the C query answers for closed ports */
  EXPECT_EQ(raised([&] { zv_port_line_number(sc, num(1)); }), wrong_type());
  EXPECT_EQ(message(), "port-line-number argument, 1, is an integer but should be an input port");
  /* The prepackaged form names a port by its kind. */
  EXPECT_EQ(raised([&] { zv_port_line_number(sc, zv_open_output_string(sc)); }), wrong_type());
  EXPECT_EQ(message(), "port-line-number argument, #<output-port>, is an output string port but should be an input port");

  EXPECT_EQ(text(port_filename_p_p(sc, zv_open_input_string(sc, "x"))), "");
  EXPECT_EQ(text(g_port_filename(sc, list({sc->standard_error}))), "*stderr*");
  EXPECT_STREQ(zv_port_filename(sc, sc->standard_input), "*stdin*");
  // The C query returns null for a closed port, while the built-in below raises.
  EXPECT_EQ(zv_port_filename(sc, s), nullptr);
  EXPECT_EQ(raised([&] { g_port_filename(sc, list({s})); }), wrong_type());
  EXPECT_TRUE(message_ends_with("but should be an open port"));
}

TEST_F(Ports, PairsReadFromFilesKnowWhereTheyCameFrom) {
  // The name is registered first, because a pair's location stores the file's number and the name
  // is looked up from it.
  int32_t file = remember_file_name(sc, "src.scm");
  zv_pointer p = cons(sc, num(1), sc->nil);
  EXPECT_EQ(g_pair_line_number(sc, list({p})), sc->F);
  EXPECT_EQ(g_pair_filename(sc, list({p})), sc->F);
  pair_set_location(p, make_location(17, uint64_t(file), 250));
  EXPECT_EQ(ival(pair_line_number_p_p(sc, p)), 17);
  EXPECT_EQ(text(g_pair_filename(sc, list({p}))), "src.scm");
  // File number 3000 fits in the location but is beyond the remembered names, so the lookup must
  // give #f instead of reading outside the table.
  pair_set_location(p, make_location(40, 3000, 0)); /* a number no file has */
  EXPECT_EQ(g_pair_filename(sc, list({p})), sc->F);
  EXPECT_EQ(raised([&] { g_pair_line_number(sc, list({num(1)})); }), wrong_type());
  EXPECT_EQ(message(), "pair-line-number argument, 1, is an integer but should be a pair");

  /* each field wraps modulo its width */
  uint64_t loc = make_location((1u << 24) + 5, 4096 + 1, (uint64_t(1) << 28) + 7);
  EXPECT_EQ(location_line(loc), 5u);
  EXPECT_EQ(location_file(loc), 1u);
  EXPECT_EQ(location_position(loc), 7u);
}

TEST_F(Ports, TheStandardPortsAreDefinedAndPermanent) {
  EXPECT_EQ(zv_name_to_value(sc, "*stdout*"), sc->standard_output);
  EXPECT_EQ(zv_name_to_value(sc, "*stdin*"), sc->standard_input);
  EXPECT_EQ(zv_name_to_value(sc, "*stderr*"), sc->standard_error);
  for (zv_pointer p : {sc->standard_input, sc->standard_output, sc->standard_error}) {
    // These ports are immutable and live outside the collected heap, so they need no protection
    // and a collection cannot release them.
    EXPECT_TRUE(is_immutable(p));
    EXPECT_TRUE(is_unheap(p));
    EXPECT_EQ(port_line_number(p), 0u);
  }
  EXPECT_EQ(sc->input_port, sc->standard_input);
  EXPECT_EQ(sc->error_port, sc->standard_error);
  EXPECT_EQ(sc->current_line, -1);
}

} // namespace

/* A closed function port's placeholder procedures refuse every call. */
TEST_F(InitScheme, ClosedFunctionPortPlaceholdersRaise) {
  // Binding the placeholders to names lets evaluated Scheme code call them like ordinary
  // procedures.
  zv_define_variable(sc, "closed-in", sc->closed_input_function);
  zv_define_variable(sc, "closed-out", sc->closed_output_function);
  // The handler returns the error type and the car of its details, so the message is compared as
  // Scheme would print it. The call passes two arguments, and the placeholder still raises its own
  // error rather than an arity error.
  EXPECT_EQ(eval_written("(catch #t (lambda () (closed-in 1 2)) (lambda (t i) (list t (car i))))"),
            "(wrong-type-arg \"attempt to read from a closed input-function port\")");
  EXPECT_EQ(eval_written("(catch #t (lambda () (closed-out 1)) (lambda (t i) (list t (car i))))"),
            "(wrong-type-arg \"attempt to write to a closed output-function port\")");
}
