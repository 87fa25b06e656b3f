/* Fuzz target `format`: the bytes up to the first NUL are the control
 * string; each further NUL-separated piece is read as a datum and becomes an
 * argument (at most four). The first byte picks the destination: #f, #t (the
 * discarded current output) or an output string port. */
#include "harness.h"

#include <stdlib.h>
#include <string.h>

#include "io/read.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  char *text = fuzz_c_string(data + 1, size - 1);
  const char *end = text + size - 1;
  zv_scheme *sc = fuzz_shared_scheme(500);
  fuzz_start_budget(sc, 1000000);

  zv_pointer out;
  switch (data[0] % 3) {
  case 0: out = zv_f(sc); break;
  case 1: out = zv_t(sc); break;
  default: out = zv_open_output_string(sc); break;
  }
  zv_pointer ctrl = zv_make_string(sc, text);
  zv_pointer args = zv_list(sc, 2, out, ctrl);
  zv_int loc = zv_gc_protect(sc, args);
  zv_pointer last = zv_cdr(args);
  int count = 0;
  for (const char *piece = text + strlen(text) + 1; piece < end && count < 4; piece += strlen(piece) + 1) {
    zv_pointer port = zv_open_input_string(sc, piece);
    zv_int port_loc = zv_gc_protect(sc, port);
    bool failed = false;
    zv_pointer x = read_port_reporting_errors(sc, port, &failed);
    zv_close_input_port(sc, port);
    zv_gc_unprotect_at(sc, port_loc);
    if (failed || x == zv_eof_object(sc)) continue;
    zv_set_cdr(last, zv_cons(sc, x, zv_nil(sc)));
    last = zv_cdr(last);
    count++;
  }
  zv_call(sc, zv_name_to_value(sc, "format"), args);
  if (!zv_is_boolean(out)) zv_close_output_port(sc, out);
  zv_gc_unprotect_at(sc, loc);
  fuzz_stop_budget();
  free(text);
  return 0;
}
