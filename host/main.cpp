// The zv host program: `zv FILE...` loads each file in turn, `zv -e TEXT`
// evaluates every form of TEXT, and with no arguments it runs the
// interpreter's read-eval-print loop (zv_repl) over standard input. An error that nothing catches
// is reported on stderr and makes the exit status 1.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "zv.h"

extern "C" void GL_update(void) {}

namespace {

// Set when anything reaches the error port: the interpreter writes its
// report of an uncaught error there.
bool error_reported = false;

void error_port_char(zv_scheme *, uint8_t c, zv_pointer) {
  error_reported = true;
  std::fputc(c, stderr);
}

// Evaluates every form of text at top level, stopping at the first error.
void eval_text(zv_scheme *sc, const char *text) {
  zv_pointer port = zv_open_input_string(sc, text);
  zv_int loc = zv_gc_protect(sc, port);
  zv_pointer eof = zv_eof_object(sc);
  for (;;) {
    bool before = error_reported;
    zv_pointer form = zv_read(sc, port);
    if (form == eof || error_reported != before) break;
    zv_int floc = zv_gc_protect(sc, form);
    zv_eval(sc, form, zv_nil(sc));
    zv_gc_unprotect_at(sc, floc);
    if (error_reported != before) break;
  }
  zv_close_input_port(sc, port);
  zv_gc_unprotect_at(sc, loc);
}

} // namespace

int main(int argc, char **argv) {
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
    zv_repl(sc);
    error_reported = false;
  }
  else if (std::strcmp(argv[1], "-e") == 0) {
    if (argc != 3) {
      std::fprintf(stderr, "usage: zv [FILE...] | zv -e TEXT\n");
      status = 2;
    } else
      eval_text(sc, argv[2]);
  } else {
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
