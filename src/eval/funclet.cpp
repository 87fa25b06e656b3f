/* funclet: the let in which a function was defined (a closure's own let, the
 * rootlet for a C function, a C object's let or ()). */
#include <string.h>

#include "core/cell.h"
#include "core/lets.h"
#include "core/scratch.h"
#include "core/symbols.h"
#include "data/strings.h"
#include "eval/builtins_missing.h"
#include "eval/error.h"

zv_pointer g_funclet(zv_scheme *sc, zv_pointer args) {
  static const char unbound[] = "funclet argument, '~S, is unbound";
  static const char descr[] = "a procedure or a macro";
  zv_pointer p = car(args);
  if (is_symbol(p)) {
    zv_pointer sym = p;
    if (symbol_ctr(sym) != 0) p = zv_symbol_value(sc, sym);
    if (symbol_ctr(sym) == 0 || p == sc->undefined)
      return zv_error(sc, sc->wrong_type_arg_symbol,
                      set_elist_2(sc, wrap_string(sc, unbound, sizeof(unbound) - 1), sym));
  }
  if (has_active_methods(sc, p)) {
    zv_pointer func = find_method(sc, find_let(sc, p), sc->funclet_symbol);
    if (func != sc->undefined) return apply_method_function(sc, func, args);
  }
  if (type(p) == T_C_OBJECT || type(p) >= T_CLOSURE) {
    zv_pointer e = find_let(sc, p);
    if (e != sc->nil) return e;
    return (type(p) == T_C_OBJECT) ? sc->nil : sc->rootlet;
  }
  return wrong_type_error_nr(sc, sc->funclet_symbol, 0, p, wrap_string(sc, descr, sizeof(descr) - 1));
}
