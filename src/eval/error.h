/* Raising errors and warnings: the non-local error exit through the jump
 * point of the innermost C entry, and the warning printer. */
#ifndef ZV_EVAL_ERROR_H
#define ZV_EVAL_ERROR_H

#include <setjmp.h>

#include "core/scheme.h"

/* Codes passed to the jump buffer of the innermost C entry. */
enum jump_code_t : int {
  NO_JUMP = 0,             /* sigsetjmp returned normally */
  CALL_WITH_EXIT_JUMP = 1, /* an escape left a nested C-level evaluation */
  THROW_JUMP = 2,          /* throw found its catch */
  CATCH_JUMP = 3,          /* a catch handler caught an error */
  ERROR_JUMP = 4,          /* nothing caught the error */
  ERROR_QUIT_JUMP = 5      /* end of *error-hook* processing */
};

/* Which entry installed the current jump point (`setjmp_loc`). */
enum setjmp_loc_t : int32_t {
  NO_SET_JUMP = 0,
  READ_SET_JUMP = 1,
  LOAD_SET_JUMP = 2,
  DYNAMIC_WIND_SET_JUMP = 3,
  ZV_CALL_SET_JUMP = 4,
  EVAL_SET_JUMP = 5
};

extern "C" {
/* Raises an error of the given type (normally a symbol) with info (a format
 * control string and its arguments). Records the type in `value` and, once
 * the error let exists, type and info in its error-type and error-data
 * slots; then jumps to the innermost jump point with ERROR_JUMP. Without a
 * jump point it reports the error on stderr and aborts. */
zv_pointer zv_error(zv_scheme *sc, zv_pointer type, zv_pointer info);

/* Writes at most len bytes of a printf-style warning to stderr, unless
 * warnings are muffled. Never raises. */
void zv_warn(zv_scheme *sc, zv_int len, const char *ctrl, ...) __attribute__((format(printf, 3, 4)));
}

#endif
