/* Stand-ins for the prepackaged error raisers that the number code calls,
 * until the error area exports them.
 * They live in their own namespace so that the real ones can replace them
 * without a clash: delete this file and the matching block of numbers.h. */
#define ZV_NUMBER_FALLBACKS 1
#include <string.h>

#include "core/scratch.h"
#include "core/symbols.h"
#include "data/numbers.h"
#include "data/strings.h"
#include "eval/error.h"

namespace zv_number_fallbacks {

// Builds the argument lists for wrong-type and out-of-range errors and hands them to zv_error. The
// two entry points taking C strings turn caller and description into Scheme strings, then pick a
// raiser with or without an argument position. Each raiser puts its format text first in the list,
// followed by the values in the order the text's directives consume them.
static zv_pointer text(zv_scheme *sc, const char *s) { return wrap_string(sc, s, (zv_int)strlen(s)); }

// Prefers the ready-made Scheme string for the argument's type; a null table entry falls back to
// wrapping the C name at the same type index.
static zv_pointer type_name_of(zv_scheme *sc, zv_pointer arg) {
  zv_pointer name = sc->prepackaged_type_names[type(arg)];
  return name ? name : text(sc, type_names_with_article[type(arg)]);
}

zv_pointer wrong_type_arg_error_prepackaged(zv_scheme *sc, zv_pointer caller, zv_pointer arg_n, zv_pointer arg,
                                            zv_pointer typnam, zv_pointer descr) {
  // sc->unused means the caller gave no type name, so it is derived from arg; any other value is
  // kept as passed.
  if (typnam == sc->unused) typnam = type_name_of(sc, arg);
  // Six elements: the format text plus one value for each of its five directives. Changing the
  // text means changing the list and its size together.
  return zv_error(sc, sc->wrong_type_arg_symbol,
                  set_elist_6(sc, text(sc, "~A ~:D argument, ~S, is ~A but should be ~A"), caller, arg_n, arg,
                              typnam, descr));
}

zv_pointer simple_wrong_type_arg_error_prepackaged(zv_scheme *sc, zv_pointer caller, zv_pointer arg,
                                                   zv_pointer typnam, zv_pointer descr) {
  if (typnam == sc->unused) typnam = type_name_of(sc, arg);
  return zv_error(sc, sc->wrong_type_arg_symbol,
                  set_elist_5(sc, text(sc, "~A argument, ~S, is ~A but should be ~A"), caller, arg, typnam, descr));
}

zv_pointer out_of_range_error_prepackaged(zv_scheme *sc, zv_pointer caller, zv_pointer arg_n, zv_pointer arg,
                                          zv_pointer descr) {
  return zv_error(sc, sc->out_of_range_symbol,
                  set_elist_5(sc, text(sc, "~A ~:D argument, ~S, is out of range (~A)"), caller, arg_n, arg, descr));
}

zv_pointer simple_out_of_range_error_prepackaged(zv_scheme *sc, zv_pointer caller, zv_pointer arg,
                                                 zv_pointer descr) {
  // Without arg_n the text has three directives, hence four elements.
  return zv_error(sc, sc->out_of_range_symbol,
                  set_elist_4(sc, text(sc, "~A argument, ~S, is out of range (~A)"), caller, arg, descr));
}

zv_pointer zv_wrong_type_arg_error(zv_scheme *sc, const char *caller, zv_int arg_n, zv_pointer arg,
                                   const char *descr) {
  // Positions count from 1: arg_n 2 is wrapped and reported, while 0 or a negative value selects
  // the message without a position.
  if (arg_n > 0)
    return wrong_type_arg_error_prepackaged(sc, text(sc, caller), wrap_integer(sc, arg_n), arg, sc->unused,
                                            text(sc, descr));
  return simple_wrong_type_arg_error_prepackaged(sc, text(sc, caller), arg, sc->unused, text(sc, descr));
}

zv_pointer zv_out_of_range_error(zv_scheme *sc, const char *caller, zv_int arg_n, zv_pointer arg,
                                 const char *descr) {
  // Same rule as in zv_wrong_type_arg_error, but no type name is passed since the message shows
  // none.
  if (arg_n > 0)
    return out_of_range_error_prepackaged(sc, text(sc, caller), wrap_integer(sc, arg_n), arg, text(sc, descr));
  return simple_out_of_range_error_prepackaged(sc, text(sc, caller), arg, text(sc, descr));
}

} // namespace zv_number_fallbacks
