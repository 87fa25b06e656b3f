/* Whoever adds the real body of a built-in below deletes its stub here (two definitions fail to link). */
/* Stand-ins for the C bodies of built-ins that this build does not have yet:
 * each raises missing-method naming the built-in, so calling one is an
 * ordinary, catchable error and never a made-up result. In table order. */
#include "eval/builtin_bodies.h"

#include <string.h>

#include "core/cell.h"
#include "core/scratch.h"
#include "core/symbols.h"
#include "data/strings.h"
#include "eval/error.h"

/* Both texts go in string wrappers; the error exit copies them before the
 * wrappers are lent again. */
zv_pointer builtin_not_available(zv_scheme *sc, const char *name) {
  static const char ctrl[] = "~A is not available in this build";
  return zv_error(sc, make_symbol(sc, "missing-method"),
                  set_elist_2(sc, wrap_string(sc, ctrl, (zv_int)sizeof(ctrl) - 1),
                              wrap_string(sc, name, (zv_int)strlen(name))));
}

