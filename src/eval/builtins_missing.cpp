/* Whoever adds the real body of a built-in below deletes its stub here (two definitions fail to link). */
/* Stand-ins for the C bodies of built-ins that this build does not have yet:
 * each raises missing-method naming the built-in, so calling one is an
 * ordinary, catchable error and never a made-up result. In table order. */
#include "eval/builtins_missing.h"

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

zv_pointer g_is_iterator(zv_scheme *sc, zv_pointer) { return builtin_not_available(sc, "iterator?"); }
zv_pointer g_symbol_table(zv_scheme *sc, zv_pointer) { return builtin_not_available(sc, "symbol-table"); }
zv_pointer g_make_iterator(zv_scheme *sc, zv_pointer) { return builtin_not_available(sc, "make-iterator"); }
zv_pointer g_iterate(zv_scheme *sc, zv_pointer) { return builtin_not_available(sc, "iterate"); }
zv_pointer g_iterator_sequence(zv_scheme *sc, zv_pointer) { return builtin_not_available(sc, "iterator-sequence"); }
zv_pointer g_iterator_is_at_end(zv_scheme *sc, zv_pointer) { return builtin_not_available(sc, "iterator-at-end?"); }
zv_pointer g_closed_input_function_port(zv_scheme *sc, zv_pointer) { return builtin_not_available(sc, "closed-input-function"); }
zv_pointer g_closed_output_function_port(zv_scheme *sc, zv_pointer) { return builtin_not_available(sc, "closed-output-function"); }
zv_pointer g_call_with_input_string(zv_scheme *sc, zv_pointer) { return builtin_not_available(sc, "call-with-input-string"); }
zv_pointer g_call_with_input_file(zv_scheme *sc, zv_pointer) { return builtin_not_available(sc, "call-with-input-file"); }
zv_pointer g_with_input_from_string(zv_scheme *sc, zv_pointer) { return builtin_not_available(sc, "with-input-from-string"); }
zv_pointer g_with_input_from_file(zv_scheme *sc, zv_pointer) { return builtin_not_available(sc, "with-input-from-file"); }
zv_pointer g_call_with_output_string(zv_scheme *sc, zv_pointer) { return builtin_not_available(sc, "call-with-output-string"); }
zv_pointer g_call_with_output_file(zv_scheme *sc, zv_pointer) { return builtin_not_available(sc, "call-with-output-file"); }
zv_pointer g_with_output_to_string(zv_scheme *sc, zv_pointer) { return builtin_not_available(sc, "with-output-to-string"); }
zv_pointer g_with_output_to_file(zv_scheme *sc, zv_pointer) { return builtin_not_available(sc, "with-output-to-file"); }
zv_pointer g_object_to_let(zv_scheme *sc, zv_pointer) { return builtin_not_available(sc, "object->let"); }
zv_pointer zv_fill(zv_scheme *sc, zv_pointer) { return builtin_not_available(sc, "fill!"); }
zv_pointer g_reverse(zv_scheme *sc, zv_pointer) { return builtin_not_available(sc, "reverse"); }
zv_pointer g_reverse_in_place(zv_scheme *sc, zv_pointer) { return builtin_not_available(sc, "reverse!"); }
zv_pointer g_append(zv_scheme *sc, zv_pointer) { return builtin_not_available(sc, "append"); }
zv_pointer g_optimize(zv_scheme *sc, zv_pointer) { return builtin_not_available(sc, "zv-optimize"); }
zv_pointer g_profile_in(zv_scheme *sc, zv_pointer) { return builtin_not_available(sc, "profile-in"); }
