/* fx evaluators of the settings let *zv*: (*zv* 'field) and
 * (set! (*zv* 'field) value), the field's symbol cached in the form when it
 * was classified (a keyword as its plain symbol). */
#include "core/cell.h"
#include "core/lets.h"
#include "core/symbols.h"
#include "eval/settings_let.h"
#include "optimizer/fx/fx_evaluators.h"
#include "zv.h"

static inline bool names_field(zv_pointer sym) {
  return is_symbol(sym) && symbol_zv_field(sym) != SL_NO_FIELD && symbol_zv_field(sym) < SL_NUM_FIELDS;
}

/* (*zv* 'field): the field's current value; a name that is no field raises
 * the settings let's own error on every evaluation. */
zv_pointer fx_implicit_zv_let_ref_s(zv_scheme *sc, zv_pointer expr) {
  zv_pointer sym = opt3(expr);
  if (names_field(sym)) return zv_let_field(sc, sym);
  return zv_let_ref(sc, sc->zv_let, sym);
}

/* (set! (*zv* 'field) value): the value is computed, then stored after the
 * settings let's tests. A name that is no field is refused with the error
 * of the general assignment, not stored as #<undefined>. */
zv_pointer fx_implicit_zv_let_set_sa(zv_scheme *sc, zv_pointer expr) {
  zv_pointer sym = opt3(cdr(expr));
  zv_pointer value = fx_call(sc, cddr(expr));
  if (names_field(sym)) return zv_let_field_set(sc, sym, value);
  return zv_let_set(sc, sc->zv_let, sym, value);
}
