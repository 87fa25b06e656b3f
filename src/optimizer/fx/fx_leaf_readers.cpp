/* The leaf readers: fx evaluators of a constant, a quoted datum and a
 * variable read in one of several ways (searched from the current or the
 * enclosing let, through the global slot, or at a fixed slot). */
#include "core/protect.h"
#include "optimizer/fx/fx_evaluators.h"

/* ---- constants ---- */

/* An atom that evaluates to itself, or a keyword. */
zv_pointer fx_c(zv_scheme *, zv_pointer expr) { return expr; }

/* (quote x): x of the code itself, the same cell at every evaluation. */
zv_pointer fx_q(zv_scheme *, zv_pointer expr) { return cadr(expr); }

/* ---- searched variables ---- */
/* fx_s is chosen for a symbol that the selection finds bound wherever the
 * code runs, fx_unsafe_s for any other; all four still send a symbol found
 * unbound to the unbound-variable handling rather than pass on nothing. */

/* An unbound symbol goes to the unbound-variable handling as the general
 * path's read of it does: the error names the innermost recorded form that
 * reads it. */
[[gnu::cold, gnu::noinline]] static zv_pointer unbound_form(zv_scheme *sc, zv_pointer sym) {
  return unbound_variable(sc, sym);
}

static inline zv_pointer found_or_unbound(zv_scheme *sc, zv_pointer v, zv_pointer sym) {
  if (!v) [[unlikely]]
    return unbound_form(sc, sym);
  return v;
}

zv_pointer fx_s(zv_scheme *sc, zv_pointer expr) { return found_or_unbound(sc, fx_lookup_s(sc, expr), expr); }

zv_pointer fx_unsafe_s(zv_scheme *sc, zv_pointer expr) {
  zv_pointer v = lookup(sc, expr);
  if (!v) [[unlikely]]
    return unbound_form(sc, expr);
  return v;
}

zv_pointer fx_g(zv_scheme *sc, zv_pointer expr) { return found_or_unbound(sc, fx_lookup_g(sc, expr), expr); }

zv_pointer fx_o(zv_scheme *sc, zv_pointer expr) { return found_or_unbound(sc, fx_lookup_o(sc, expr), expr); }

/* ---- fixed slots: the expression is not read ---- */

zv_pointer fx_t(zv_scheme *sc, zv_pointer) { return fx_slot_value(sc, 1); }
zv_pointer fx_u(zv_scheme *sc, zv_pointer) { return fx_slot_value(sc, 2); }
zv_pointer fx_v(zv_scheme *sc, zv_pointer) { return fx_slot_value(sc, 3); }
zv_pointer fx_T(zv_scheme *sc, zv_pointer) { return fx_outer_slot_value(sc, 1); }
zv_pointer fx_U(zv_scheme *sc, zv_pointer) { return fx_outer_slot_value(sc, 2); }
zv_pointer fx_V(zv_scheme *sc, zv_pointer) { return fx_outer_slot_value(sc, 3); }
