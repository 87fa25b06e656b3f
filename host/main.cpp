// The zv host program: `zv FILE...` loads each file in turn, `zv -e TEXT`
// evaluates every form of TEXT, and with no arguments it runs an interactive
// read-eval-print loop over standard input. An error that nothing catches is
// reported on stderr and makes the exit status 1.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "zv.h"

extern "C" void GL_update(void) {}

namespace {

const char usage_text[] =
    "usage: zv FILE...   load each FILE in turn\n"
    "       zv -e TEXT   evaluate every form of TEXT\n"
    "       zv           read-eval-print loop on standard input\n"
    "       zv --help    print this text\n";

// Set when anything reaches the error port: the interpreter writes its
// report of an uncaught error there.
bool error_reported = false;

void error_port_char(zv_scheme *, uint8_t c, zv_pointer) {
  error_reported = true;
  std::fputc(c, stderr);
}

// How many forms the interactive loop has evaluated since its last prompt:
// the value of each after the first starts a new line.
int forms_since_prompt = 0;

// Evaluates every form of text at top level. With write_values, each form is
// evaluated as (write FORM), as zv_repl does, values on lines of their own,
// and an evaluation error does not stop the forms after it; without, the
// first error stops. A read error always ends the text. Every form takes at
// least one byte, so reading stops after one read per byte even when an
// *error-hook* keeps a read error from being reported.
void eval_text(zv_scheme *sc, const char *text, bool write_values) {
  zv_pointer port = zv_open_input_string(sc, text);
  zv_int loc = zv_gc_protect(sc, port);
  zv_pointer eof = zv_eof_object(sc);
  zv_pointer write_symbol = zv_make_symbol(sc, "write");
  size_t reads = std::strlen(text) + 1;
  for (size_t n = 0; n < reads; n++) {
    if (write_values) error_reported = false;
    zv_pointer form = zv_read(sc, port);
    if (form == eof || error_reported) break;
    zv_int floc = zv_gc_protect(sc, form);
    if (write_values) {
      if (forms_since_prompt++ > 0) std::fputc('\n', stdout);
      zv_eval(sc, zv_list(sc, 2, write_symbol, form), zv_nil(sc));
    } else
      zv_eval(sc, form, zv_nil(sc));
    zv_gc_unprotect_at(sc, floc);
    if (!write_values && error_reported) break;
  }
  zv_close_input_port(sc, port);
  zv_gc_unprotect_at(sc, loc);
}

// ---- the interactive loop ----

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
// prefixes and "#(" style vector openers.
size_t complete_prefix(const std::string &text) {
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
    }
  };
  while (i < n) {
    char c = text[i];
    if (is_space(c)) {
      i++;
      between_forms();
    } else if (c == ';') {
      size_t nl = text.find('\n', i);
      if (nl == std::string::npos) return clean;
      i = nl + 1;
      between_forms();
    } else if (c == '"') {
      size_t j = i + 1;
      while (j < n && text[j] != '"') j += (text[j] == '\\') ? 2 : 1;
      if (j >= n) return clean;
      i = j + 1;
      datum_done();
    } else if (c == '(') {
      depth++;
      i++;
    } else if (c == ')') {
      i++;
      if (depth > 0) depth--;
      datum_done(); // at top level a stray ")" is the reader's to report
    } else if (c == '\'' || c == '`' || c == ',') {
      i += (c == ',' && i + 1 < n && text[i + 1] == '@') ? 2 : 1;
      if (depth == 0) quoted = true;
    } else if (c == '#' && i + 1 < n && (text[i + 1] == '|' || text[i + 1] == '!')) {
      const char close[] = {text[i + 1], '#', '\0'};
      size_t end = text.find(close, i + 2);
      if (end == std::string::npos) return clean;
      i = end + 2;
      between_forms();
    } else {
      // a name, number or sharp constant; "#\" takes the next byte whatever it is
      size_t j = i + 1;
      if (c == '#' && j < n && text[j] == '\\') {
        if (j + 1 >= n) return clean;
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

// Reads lines from standard input until they hold whole forms, then
// evaluates each of them, writing its value as zv_repl does; a form left
// open waits for the next lines (without a prompt). At end of input the
// unfinished text goes to the reader, which reports it.
void repl(zv_scheme *sc) {
  std::string text;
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
    if (!got_line) {
      if (!text.empty()) eval_text(sc, text.c_str(), true);
      std::fputc('\n', stdout);
      if (std::ferror(stdin)) std::fputs("read error on stdin\n", stderr);
      return;
    }
    size_t end = complete_prefix(text);
    if (end == 0) continue;
    std::string forms = text.substr(0, end);
    text.erase(0, end);
    eval_text(sc, forms.c_str(), true);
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
  if (argc == 1) {
    // errors inside the loop are reported there and do not end it
    repl(sc);
    error_reported = false;
  } else if (eval_arg)
    eval_text(sc, argv[2], false);
  else {
    for (int i = 1; i < argc && !error_reported; i++) {
      zv_pointer result = zv_load(sc, argv[i]);
      if (!error_reported && !result) {
        std::fprintf(stderr, "zv: can't load %s\n", argv[i]);
        status = 1;
        break;
      }
    }
  }
  if (error_reported) status = 1;
  zv_set_current_error_port(sc, zv_f(sc));
  zv_gc_unprotect_at(sc, errp_loc);
  zv_free(sc);
  return status;
}
