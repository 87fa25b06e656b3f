/* The with-let shortcuts: a body that only reads one variable from a let named
 * by a symbol, or from (unlet), is answered by one lookup, without entering
 * the let or making unlet's let. Whatever the lookup cannot answer as
 * entering the let would (a value that is no let, an unbound variable, a
 * rebound unlet) is left to the general with-let step, so every error and
 * fallback is the general path's own. */
#include "optimizer/forms/with_let_steps.h"

#include "core/cell.h"
#include "core/lets.h"
#include "data/lists.h"
#include "eval/c_functions.h"

/* The single-symbol body of (with-let e body ...), or null. */
static inline zv_pointer only_symbol(zv_pointer body) {
  return (is_pair(body) && is_null(cdr(body)) && is_symbol(car(body))) ? car(body) : nullptr;
}

bool op_with_let_s(zv_scheme *sc) {
  zv_pointer tail = cdr(sc->code), s = only_symbol(cdr(tail));
  if (!s) return false;
  zv_pointer e = lookup(sc, car(tail));
  if (!e || !is_let(e)) return false;
  /* the rootlet is entered as the top level, whose lets are () */
  zv_pointer slot = lookup_slot_from(s, is_rootlet(sc, e) ? sc->nil : e);
  if (!is_slot(slot)) return false;
  sc->value = slot_value(slot);
  return true;
}

bool op_with_unlet_s(zv_scheme *sc) {
  zv_pointer s = caddr(sc->code);
  zv_pointer u = lookup(sc, sc->unlet_symbol);
  if (!u || !is_c_function(u) || c_function_call(u) != g_unlet) return false;
  zv_pointer v = unlet_builtin_value(sc, s);
  if (!v) {
    /* unlet's let lies over the current let and does not bind s */
    zv_pointer slot = lookup_slot_from(s, sc->curlet);
    if (!is_slot(slot)) return false;
    v = slot_value(slot);
  }
  sc->value = v;
  return true;
}
