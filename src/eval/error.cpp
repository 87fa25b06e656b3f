/* The error exit and the warning printer. Until the catch machinery and the
 * printer exist, an error is recorded in the record and unwinds straight to
 * the innermost jump point. */
#include "eval/error.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>

#include "core/cell.h"
#include "core/gc.h"

/* The text of a symbol's name, or a placeholder for anything else. */
static const char *error_type_name(zv_pointer type) {
  if (type && type->tf.type_field == T_SYMBOL && type->object.sym.name &&
      type->object.sym.name->object.string.svalue)
    return type->object.sym.name->object.string.svalue;
  return "#<unknown error type>";
}

zv_pointer zv_error(zv_scheme *sc, zv_pointer type, zv_pointer info) {
  /* An error raised inside a collection (by a host method or an allocation
   * failure) leaves the collector's state consistent before unwinding. */
  gc_abandon(sc);

  /* Release the reusable argument list last handed out. */
  if (sc->current_safe_list > 0) {
    zv_pointer lst = sc->safe_lists[sc->current_safe_list];
    if (lst && is_pair(lst)) clear_flag(lst, T_IN_USE);
    sc->current_safe_list = 0;
  }

  sc->value = type;
  if (sc->error_type && is_slot(sc->error_type)) sc->error_type->object.slt.val = type;
  if (sc->error_data && is_slot(sc->error_data)) sc->error_data->object.slt.val = info;

  if (sc->longjmp_ok && sc->goto_start) siglongjmp(*sc->goto_start, ERROR_JUMP);

  fprintf(stderr, "zv: unhandled error %s outside any evaluation\n", error_type_name(type));
  abort();
}

void zv_warn(zv_scheme *sc, zv_int len, const char *ctrl, ...) {
  if (sc->muffle_warnings || len <= 0) return;
  char *buf = (char *)malloc(size_t(len) + 1);
  if (!buf) return;
  va_list ap;
  va_start(ap, ctrl);
  vsnprintf(buf, size_t(len) + 1, ctrl, ap);
  va_end(ap);
  fputs(buf, stderr);
  free(buf);
}
