// The zv host program: `zv FILE...` loads each file in turn, `zv -e TEXT`
// evaluates every form of TEXT, and with no arguments it runs an interactive
// read-eval-print loop over standard input. An error that nothing catches is
// reported on stderr (unless an *error-hook* function takes it), ends the run
// of files or text and makes the exit status 1; other text on stderr
// (warnings, statistics) is no error.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "zv.h"

extern "C" void GL_update(void) {}

namespace {

const char usage_text[] =
    "usage: zv FILE...   load each FILE in turn\n"
    "       zv -e TEXT   evaluate every form of TEXT\n"
    "       zv           read-eval-print loop on standard input\n"
    "       zv --help    print this text\n";

void error_port_char(zv_scheme *, uint8_t c, zv_pointer) { std::fputc(c, stderr); }

// Whether an error was reported (nothing caught it, and no *error-hook*
// function took it) since the count was `before`: text on the error port
// may be a warning or statistics, so the interpreter's own count tells.
bool failed_since(zv_scheme *sc, zv_int before) { return zv_reported_errors(sc) != before; }

// Evaluates every form of text at top level, stopping at the first error
// reported (in reading or evaluating); false after such an error.
// Every form takes at least one byte, so reading stops after one read per
// byte whatever the reader does.
bool eval_text(zv_scheme *sc, const char *text) {
  zv_pointer port = zv_open_input_string(sc, text);
  zv_int loc = zv_gc_protect(sc, port);
  zv_pointer eof = zv_eof_object(sc);
  size_t reads = std::strlen(text) + 1;
  bool ok = true;
  for (size_t n = 0; n < reads && ok; n++) {
    zv_int before = zv_reported_errors(sc);
    zv_pointer form = zv_read(sc, port);
    if (failed_since(sc, before)) ok = false;
    if (!ok || form == eof) break;
    zv_int floc = zv_gc_protect(sc, form);
    zv_eval(sc, form, zv_nil(sc));
    zv_gc_unprotect_at(sc, floc);
    if (failed_since(sc, before)) ok = false;
  }
  zv_close_input_port(sc, port);
  zv_gc_unprotect_at(sc, loc);
  return ok;
}

// Loads a file given as an argument; false after an error reported in it, or
// when it cannot be read, which is told in the words of the load built-in.
bool load_file(zv_scheme *sc, const char *name) {
  zv_int before = zv_reported_errors(sc);
  zv_pointer result = zv_load(sc, name);
  if (failed_since(sc, before)) return false;
  if (result) return true;
  zv_pointer written = zv_object_to_string(sc, zv_make_string(sc, name), true);
  struct stat st;
  if (stat(name, &st) == 0 && S_ISDIR(st.st_mode)) {
    std::fprintf(stderr, "zv: load: %s is a directory\n", zv_string(written));
    return false;
  }
  errno = 0;
  if (FILE *f = std::fopen(name, "r")) std::fclose(f); // it appeared meanwhile: errno stays 0
  std::fprintf(stderr, "zv: load: %s %s\n", std::strerror(errno ? errno : ENOENT), zv_string(written));
  return false;
}

// ---- the interactive loop ----

// How many forms the loop has evaluated since its last prompt: the value of
// each after the first starts a new line.
int forms_since_prompt = 0;

// As the reader has them: the bytes skipped between tokens, and those that
// end a name or number.
bool is_space(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  return (u >= 9 && u <= 13) || u == ' ' || u == 0x85 || u == 0xa0;
}
bool ends_name(char c) { return std::strchr("\t\n\r \"();", c) != nullptr; }

// The length of text's longest prefix that ends between top-level forms:
// every form in it is complete, and what follows it starts a form (or a
// string, comment or quote) that needs more input. Follows the reader's
// syntax: lists, strings with backslash escapes, ";" line comments, "#|...|#"
// and "#!...!#" block comments (not nested), "#\c" characters, quote
// prefixes and "#(" style vector openers. Each top-level datum's end offset
// in that prefix goes to ends.
size_t complete_prefix(const std::string &text, std::vector<size_t> &ends) {
  size_t n = text.size(), i = 0, clean = 0;
  int depth = 0;
  bool quoted = false; // a quote prefix at top level awaits its datum
  auto between_forms = [&] {
    if (depth == 0 && !quoted) clean = i;
  };
  auto datum_done = [&] {
    if (depth == 0) {
      quoted = false;
      clean = i;
      ends.push_back(i);
    }
  };
  while (i < n) {
    char c = text[i];
    if (is_space(c)) {
      i++;
      between_forms();
    } else if (c == ';') {
      size_t nl = text.find('\n', i);
      if (nl == std::string::npos) break;
      i = nl + 1;
      between_forms();
    } else if (c == '"') {
      size_t j = i + 1;
      while (j < n && text[j] != '"') j += (text[j] == '\\') ? 2 : 1;
      if (j >= n) break;
      i = j + 1;
      datum_done();
    } else if (c == '(') {
      depth++;
      i++;
    } else if (c == ')') {
      i++;
      if (depth > 0) depth--;
      datum_done(); // at top level a stray ")" is the reader's to report
    } else if (c == ',' && depth == 0 && !quoted && !(i + 1 < n && text[i + 1] == '@')) {
      i++;
      datum_done(); // a comma outside any list is the reader's to report
    } else if (c == '\'' || c == '`' || c == ',') {
      i += (c == ',' && i + 1 < n && text[i + 1] == '@') ? 2 : 1;
      if (depth == 0) quoted = true;
    } else if (c == '#' && i + 1 < n && (text[i + 1] == '|' || text[i + 1] == '!')) {
      const char close[] = {text[i + 1], '#', '\0'};
      size_t end = text.find(close, i + 2);
      if (end == std::string::npos) break;
      i = end + 2;
      between_forms();
    } else {
      // a name, number or sharp constant; "#\" takes the next byte whatever it is
      size_t j = i + 1;
      if (c == '#' && j < n && text[j] == '\\') {
        if (j + 1 >= n) break;
        j += 2;
      }
      while (j < n && !ends_name(text[j])) j++;
      i = j;
      if (c == '#' && i < n && text[i] == '(') {
        if (depth == 0) quoted = true; // "#(", "#u8(", "#i2d(" open a vector
      } else
        datum_done();
    }
  }
  return clean;
}

// The loop's reader: the port of the text of one form, and the type and info
// of the error that ended the read (#f when none), in protected places.
struct loop_reader {
  zv_int port_loc, failure_loc, fns_loc;
} reader;

zv_pointer read_form(zv_scheme *sc, zv_pointer) { return zv_read(sc, zv_gc_protected_at(sc, reader.port_loc)); }

zv_pointer keep_read_error(zv_scheme *sc, zv_pointer args) {
  zv_gc_protect_via_location(sc, zv_list(sc, 2, zv_car(args), zv_cadr(args)), reader.failure_loc);
  return zv_f(sc);
}

void setup_reader(zv_scheme *sc) {
  reader.port_loc = zv_gc_protect(sc, zv_f(sc));
  reader.failure_loc = zv_gc_protect(sc, zv_f(sc));
  reader.fns_loc = zv_gc_protect(sc, zv_nil(sc));
  zv_pointer fns = zv_list(sc, 2, zv_make_function(sc, "read-form", read_form, 0, 0, false, nullptr),
                           zv_make_function(sc, "keep-read-error", keep_read_error, 2, 0, false, nullptr));
  zv_gc_protect_via_location(sc, fns, reader.fns_loc);
}

// An error's message as the interpreter's report gives it: info formatted
// when it starts with a control string, else the type and info written.
std::string error_message(zv_scheme *sc, zv_pointer type, zv_pointer info) {
  if (zv_is_pair(info) && zv_is_string(zv_car(info)) && std::strchr(zv_string(zv_car(info)), '~') &&
      !(zv_is_symbol(type) && std::strcmp(zv_symbol_name(type), "format-error") == 0)) {
    zv_int loc = zv_gc_protect(sc, zv_cons(sc, zv_f(sc), info));
    const char *text = zv_format(sc, zv_gc_protected_at(sc, loc));
    std::string message = text ? text : "";
    zv_gc_unprotect_at(sc, loc);
    if (text) return message;
  }
  std::string text = zv_string(zv_object_to_string(sc, type, true));
  return text + " " + zv_string(zv_object_to_string(sc, info, true));
}

// Reports an error that ended the read of the loop's input (a read error, or
// one in code that the read ran), with the line of standard input where the
// reader was. The interpreter's report would name the loop's read, and the
// previous form, as its place.
void report_read_error(zv_scheme *sc, zv_pointer failure, long line) {
  std::string text = "\n;" + error_message(sc, zv_car(failure), zv_cadr(failure));
  text += "\n;    standard input, line " + std::to_string(line) + "\n";
  zv_pointer port = zv_current_error_port(sc);
  if (zv_is_output_port(sc, port))
    zv_display(sc, zv_make_string_with_length(sc, text.data(), zv_int(text.size())), port);
  else
    std::fputs(text.c_str(), stderr);
}

// Writes a form's value on the current output port; several values, each
// with a space between them.
void write_value(zv_scheme *sc, zv_pointer value) {
  zv_pointer port = zv_current_output_port(sc);
  if (!zv_is_multiple_value(sc, value)) {
    zv_write(sc, value, port);
    return;
  }
  zv_int loc = zv_gc_protect(sc, value);
  for (zv_pointer p = value; zv_is_pair(p); p = zv_cdr(p)) {
    if (p != value) zv_write_char(sc, zv_make_character(sc, ' '), port);
    zv_write(sc, zv_car(p), port);
  }
  zv_gc_unprotect_at(sc, loc);
}

// Reads the one form of text, whose first line is line of standard input,
// evaluates it and writes its value (each value of several, with a space
// between them). An error ends only this form: one in the read is reported
// as above, any other by the interpreter.
void eval_form_text(zv_scheme *sc, const std::string &text, long line) {
  zv_pointer port = zv_open_input_string(sc, text.c_str());
  zv_gc_protect_via_location(sc, port, reader.port_loc);
  zv_gc_protect_via_location(sc, zv_f(sc), reader.failure_loc);
  zv_int line0 = zv_port_line_number(sc, port);
  zv_int before = zv_reported_errors(sc);
  zv_pointer fns = zv_gc_protected_at(sc, reader.fns_loc);
  zv_pointer form = zv_call_with_catch(sc, zv_t(sc), zv_car(fns), zv_cadr(fns));
  zv_pointer failure = zv_gc_protected_at(sc, reader.failure_loc);
  if (zv_is_pair(failure))
    report_read_error(sc, failure, line + long(zv_port_line_number(sc, port) - line0));
  else if (!failed_since(sc, before) && form != zv_eof_object(sc)) {
    zv_int floc = zv_gc_protect(sc, form);
    if (forms_since_prompt++ > 0) std::fputc('\n', stdout);
    zv_add_to_history(sc, form); // the place of an error in it, not the read's
    zv_int uncaught = zv_uncaught_errors(sc);
    zv_pointer value = zv_eval(sc, form, zv_nil(sc));
    // a form that ended in an error, even one the hook took, has no value
    if (zv_uncaught_errors(sc) == uncaught) write_value(sc, value);
    zv_gc_unprotect_at(sc, floc);
  }
  zv_close_input_port(sc, port);
  zv_gc_protect_via_location(sc, zv_f(sc), reader.port_loc);
  zv_gc_protect_via_location(sc, zv_f(sc), reader.failure_loc);
}

long count_lines(const std::string &text, size_t from, size_t to) {
  long n = 0;
  for (size_t i = from; i < to; i++) n += (text[i] == '\n');
  return n;
}

// Evaluates the forms of text, which starts on line of standard input, one
// by one up to each end in ends, then the rest of it up to upto as one more.
void eval_forms(zv_scheme *sc, const std::string &text, long line, const std::vector<size_t> &ends, size_t upto) {
  size_t from = 0;
  for (size_t end : ends) {
    eval_form_text(sc, text.substr(from, end - from), line);
    line += count_lines(text, from, end);
    from = end;
  }
  if (from < upto) eval_form_text(sc, text.substr(from, upto - from), line);
}

// Reads lines from standard input until they hold whole forms, then
// evaluates each of them and writes its value; a form left open waits for
// the next lines (without a prompt). At end of input the unfinished text
// goes to the reader, which reports it.
void repl(zv_scheme *sc) {
  setup_reader(sc);
  std::string text;
  long line = 1; // of standard input, where text starts
  std::vector<size_t> ends;
  for (;;) {
    if (text.empty()) {
      forms_since_prompt = 0;
      std::fputs("\n> ", stdout);
      std::fflush(stdout);
    }
    bool got_line = false;
    for (int c; (c = std::getc(stdin)) != EOF;) {
      got_line = true;
      text += (c == '\0') ? ' ' : char(c); // a NUL would end the reader's text early
      if (c == '\n') break;
    }
    ends.clear();
    if (!got_line) {
      complete_prefix(text, ends);
      eval_forms(sc, text, line, ends, text.size());
      std::fputc('\n', stdout);
      if (std::ferror(stdin)) std::fputs("read error on stdin\n", stderr);
      return;
    }
    size_t end = complete_prefix(text, ends);
    if (end == 0) continue;
    std::string forms = text.substr(0, end);
    text.erase(0, end);
    eval_forms(sc, forms, line, ends, 0);
    line += count_lines(forms, 0, forms.size());
  }
}

} // namespace

int main(int argc, char **argv) {
  bool eval_arg = argc > 1 && std::strcmp(argv[1], "-e") == 0;
  if (eval_arg && argc != 3) {
    std::fputs(usage_text, stderr);
    return 2;
  }
  for (int i = 1; i < argc && !eval_arg; i++) {
    if (std::strcmp(argv[i], "--help") == 0) {
      std::fputs(usage_text, stdout);
      return 0;
    }
    if (argv[i][0] == '-') {
      std::fprintf(stderr, "zv: unknown option %s\n%s", argv[i], usage_text);
      return 2;
    }
  }

  zv_scheme *sc = zv_init();
  if (!sc) {
    std::fprintf(stderr, "zv: out of memory\n");
    return 2;
  }
  zv_pointer errp = zv_open_output_function(sc, error_port_char);
  zv_int errp_loc = zv_gc_protect(sc, errp);
  zv_set_current_error_port(sc, errp);

  int status = 0;
  if (argc == 1)
    repl(sc); // errors inside the loop are reported there and do not end it
  else if (eval_arg)
    status = eval_text(sc, argv[2]) ? 0 : 1;
  else
    for (int i = 1; i < argc && status == 0; i++) status = load_file(sc, argv[i]) ? 0 : 1;
  zv_set_current_error_port(sc, zv_f(sc));
  zv_gc_unprotect_at(sc, errp_loc);
  zv_free(sc);
  return status;
}
