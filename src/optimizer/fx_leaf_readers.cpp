/* The leaf readers: fx evaluators of a constant, a quoted datum and a
 * variable read in one of several ways (searched from the current or the
 * enclosing let, through the global slot, or at a fixed slot). */
#include "core/protect.h"
#include "optimizer/fx_evaluators.h"

/* ---- constants ---- */

/* An atom that evaluates to itself, a keyword, or else while it is global. */
zv_pointer fx_c(zv_scheme *, zv_pointer expr) { return expr; }

/* (quote x): x of the code itself, the same cell at every evaluation. */
zv_pointer fx_q(zv_scheme *, zv_pointer expr) { return cadr(expr); }

/* ---- searched variables ---- */
/* fx_s is chosen for a symbol that the selection finds bound wherever the
 * code runs, fx_unsafe_s for any other; all four still send a symbol found
 * unbound to the unbound-variable handling rather than pass on nothing. */

/* The handling as the general path gives it to a symbol evaluated as a
 * form: the symbol is recorded as the current form and is the code register
 * meanwhile, so an error names no enclosing form. The code register is
 * given back, and kept from the collector in a protection frame. */
[[gnu::cold, gnu::noinline]] static zv_pointer unbound_form(zv_scheme *sc, zv_pointer sym) {
  set_current_code(sc, sym);
  gc_protect_via_stack(sc, sc->code);
  sc->code = sym;
  zv_pointer v = unbound_variable(sc, sym);
  sc->code = sc->stack_end[2 - FRAME_WORDS]; /* the frame's args word */
  gc_unprotect_via_stack(sc);
  return v;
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
