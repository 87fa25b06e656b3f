/* Fuzz target `read`: the bytes as an input string port, read datum by datum
 * until the end of the text or a read error; each datum is also written, so
 * whatever the reader can build (cycles, odd symbols) goes through the printer. */
#include "harness.h"

#include <stdlib.h>

#include "io/read.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  char *text = fuzz_c_string(data, size);
  zv_scheme *sc = fuzz_shared_scheme(500);
  fuzz_start_budget(sc, 1000000);
  zv_pointer port = zv_open_input_string(sc, text);
  zv_int loc = zv_gc_protect(sc, port);
  for (size_t n = 0; n <= size; n++) {
    bool failed = false;
    zv_pointer x = read_port_reporting_errors(sc, port, &failed);
    if (failed || x == zv_eof_object(sc)) break;
    zv_object_to_string(sc, x, true);
  }
  zv_close_input_port(sc, port);
  zv_gc_unprotect_at(sc, loc);
  fuzz_stop_budget();
  free(text);
  return 0;
}
