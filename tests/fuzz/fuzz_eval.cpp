/* Fuzz target `eval`: the bytes as Scheme text, each form read and evaluated
 * in turn; an error that nothing in the text catches ends that form only.
 * The step budget ends programs that run too long. An interpreter serves 64
 * inputs (making one costs far more than most inputs), reset between them. */
#include "harness.h"

#include <stdlib.h>

#include "io/read.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  char *text = fuzz_c_string(data, size);
  zv_scheme *sc = fuzz_shared_scheme(64);
  fuzz_reset_scheme(sc);
  zv_pointer port = zv_open_input_string(sc, text);
  zv_int loc = zv_gc_protect(sc, port);
  fuzz_start_budget(sc, 200000);
  for (size_t n = 0; n <= size; n++) {
    bool failed = false;
    zv_pointer form = read_port_reporting_errors(sc, port, &failed);
    if (failed || form == zv_eof_object(sc)) break;
    zv_int form_loc = zv_gc_protect(sc, form);
    zv_eval(sc, form, zv_rootlet(sc));
    zv_gc_unprotect_at(sc, form_loc);
  }
  fuzz_stop_budget();
  zv_gc_unprotect_at(sc, loc);
  free(text);
  return 0;
}
