/* Shared pieces of the fuzz harnesses: an interpreter with small limits, the
 * host-side built-ins a generated program must not reach (files, processes,
 * exit), and a step budget that ends long runs through the interpreter's own
 * error path. Every target defines LLVMFuzzerTestOneInput on top of these. */
#ifndef ZV_TESTS_FUZZ_HARNESS_H
#define ZV_TESTS_FUZZ_HARNESS_H

#include <stddef.h>
#include <stdint.h>

#include "zv.h"

/* A fresh interpreter with the fuzzing limits set, output discarded, and the
 * host-reaching built-ins replaced by ones that raise an error. */
zv_scheme *fuzz_make_scheme(void);
void fuzz_free_scheme(zv_scheme *sc);

/* From now on, raise fuzz-step-limit in sc once `steps` dispatch steps have
 * run; fuzz_stop_budget switches the limit off again. */
void fuzz_start_budget(zv_scheme *sc, int64_t steps);
void fuzz_stop_budget(void);

/* A shared interpreter for targets that leave little state behind: made on
 * first use and made afresh every `uses` calls, so memory stays bounded. */
zv_scheme *fuzz_shared_scheme(int uses);
/* Frees the shared interpreter, so that a leak check at exit sees what
 * zv_free failed to release. */
void fuzz_free_shared_scheme(void);

/* Undoes what one input may have done to a shared interpreter: built-in names
 * get their first values back, output goes nowhere again. */
void fuzz_reset_scheme(zv_scheme *sc);

/* The same bytes as a NUL-terminated copy (malloc; the caller frees it). */
char *fuzz_c_string(const uint8_t *data, size_t size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

#endif
