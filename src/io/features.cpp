/* Features and libraries: `provide` and `provided?` over *features*,
 * `require` (a C macro that loads the library of each feature not yet
 * provided, through the autoload tables), and the setters that check what
 * a program stores in *features* and *libraries*. */
#include "io/features.h"

#include <string.h>

#include "core/cell.h"
#include "core/error.h"
#include "core/lets.h"
#include "core/scratch.h"
#include "core/symbols.h"
#include "data/hash_tables.h"
#include "data/lists.h"
#include "data/strings.h"
#include "io/autoload.h"

bool is_memq(zv_pointer sym, zv_pointer list) { return direct_memq(sym, list); }

/* The value of *features* seen from curlet; () when it is unbound. */
static zv_pointer visible_features(zv_scheme *sc) {
  zv_pointer v = lookup(sc, sc->features_symbol);
  return v ? v : sc->nil;
}

static zv_pointer format_error(zv_scheme *sc, zv_pointer type, const char *ctrl, zv_pointer x) {
  return zv_error(sc, type, set_elist_2(sc, wrap_string(sc, ctrl, zv_int(strlen(ctrl))), x));
}

/* ---- provide ---- */

zv_pointer c_provide(zv_scheme *sc, zv_pointer sym) {
  if (!is_symbol(sym)) return method_or_bust_p(sc, sym, sc->provide_symbol, T_SYMBOL);
  zv_pointer e = sc->curlet;
  zv_pointer slot = (e == sc->nil || e == sc->shadow_rootlet) ? global_slot(sc->features_symbol)
                                                               : symbol_to_local_slot(sc, sc->features_symbol, e);
  if (is_slot(slot) && is_immutable(slot)) {
    zv_warn(sc, 256, "provide: *features* is immutable!\n");
    return sym;
  }
  zv_pointer visible = visible_features(sc);
  if (!is_slot(slot)) {
    /* a let gets its own *features*: those seen there, the new one in front */
    if (is_let(e)) {
      zv_pointer value = zv_gc_protect_via_stack(sc, cons(sc, sym, visible));
      add_slot_checked_with_id(sc, e, sc->features_symbol, value);
      zv_gc_unprotect_via_stack(sc, value);
    }
    return sym;
  }
  if (!is_memq(sym, visible) && !is_memq(sym, slot_value(slot)))
    slot_set_value_noted(sc, slot, cons(sc, sym, slot_value(slot)));
  return sym;
}

zv_pointer g_provide(zv_scheme *sc, zv_pointer args) {
  zv_pointer sym = car(args);
  if (sc->curlet != sc->nil && is_immutable(sc->curlet))
    return format_error(sc, sc->immutable_error_symbol, "can't provide '~S (current environment is immutable)", sym);
  return c_provide(sc, sym);
}

extern "C" void zv_provide(zv_scheme *sc, const char *feature) { c_provide(sc, make_symbol(sc, feature)); }

/* ---- provided? ---- */

bool is_provided_b_7p(zv_scheme *sc, zv_pointer sym) {
  if (!is_symbol(sym)) return method_or_bust_p(sc, sym, sc->is_provided_symbol, T_SYMBOL) != sc->F;
  return is_memq(sym, visible_features(sc));
}

extern "C" bool zv_is_provided(zv_scheme *sc, const char *feature) {
  return is_memq(make_symbol(sc, feature), visible_features(sc));
}

zv_pointer g_is_provided(zv_scheme *sc, zv_pointer args) {
  zv_pointer sym = car(args);
  if (!is_symbol(sym)) return method_or_bust_p(sc, sym, sc->is_provided_symbol, T_SYMBOL);
  zv_pointer fsym = sc->features_symbol;
  zv_pointer top_slot = global_slot(fsym);
  zv_pointer top = is_slot(top_slot) ? slot_value(top_slot) : sc->nil;
  if (is_memq(sym, top)) return sc->T;
  if (has_flag(fsym, T_GLOBAL)) return sc->F;
  /* no let newer than the symbol's latest binding can bind it */
  zv_pointer e = sc->curlet;
  while (is_let(e) && let_id(e) > symbol_id(fsym)) e = let_outlet(e);
  for (; is_let(e) && !is_rootlet(sc, e); e = let_outlet(e))
    for (zv_pointer y = let_slots(e); y; y = next_slot(y))
      if (slot_symbol(y) == fsym && slot_value(y) != top && is_memq(sym, slot_value(y))) return sc->T;
  return sc->F;
}

/* ---- require ---- */

/* (quote x) with exactly one datum while quote is not locally rebound. */
static bool is_proper_quote(zv_scheme *sc, zv_pointer p) {
  return is_pair(p) && car(p) == sc->quote_symbol && is_pair(cdr(p)) && cddr(p) == sc->nil &&
         has_flag(sc->quote_symbol, T_GLOBAL);
}

zv_pointer g_require(zv_scheme *sc, zv_pointer args) {
  /* the forms, and the caller's let that each library is loaded into */
  zv_pointer e = sc->curlet;
  zv_gc_protect_via_stack(sc, args);
  zv_gc_protect_via_stack(sc, e);
  for (zv_pointer p = args; is_pair(p); p = cdr(p)) {
    zv_pointer sym = car(p);
    if (is_proper_quote(sc, sym) && is_symbol(cadr(sym)))
      sym = cadr(sym);
    else if (!is_symbol(sym))
      return format_error(sc, sc->wrong_type_arg_symbol, "require: ~S is not a symbol", sym);
    sc->curlet = e;
    if (is_memq(sym, visible_features(sc)) || !sc->is_autoloading) continue;
    zv_pointer f = autoload_info(sc, sym);
    if (f == sc->F) return format_error(sc, sc->autoload_error_symbol, "require: no autoload info for ~S", sym);
    zv_gc_protect_via_stack(sc, f);
    if (is_pair(hook_function_list(sc, sc->autoload_hook)))
      apply_from_c(sc, sc->autoload_hook, error_list_2(sc, sym, f), RUN_USED);
    sc->curlet = e;
    if (is_string(f))
      zv_load_with_environment(sc, string_value(f), e);
    else if (type(f) == T_CLOSURE)
      zv_call(sc, f, cons(sc, e, sc->nil));
    zv_gc_unprotect_via_stack(sc, f);
  }
  sc->curlet = e;
  zv_gc_unprotect_via_stack(sc, e);
  zv_gc_unprotect_via_stack(sc, args);
  return sc->T;
}

/* ---- the setters of *features* and *libraries* ---- */

/* () or a proper list; anything else raises wrong-type-arg with ctrl. */
static void check_setter_list(zv_scheme *sc, zv_pointer value, const char *ctrl) {
  if (value != sc->nil && (!is_pair(value) || zv_list_length(sc, value) < 1))
    format_error(sc, sc->wrong_type_arg_symbol, ctrl, value);
}

zv_pointer g_features_set(zv_scheme *sc, zv_pointer args) {
  zv_pointer value = cadr(args);
  check_setter_list(sc, value, "can't set *features* to ~S");
  for (zv_pointer p = value; is_pair(p); p = cdr(p))
    if (!is_symbol(car(p)))
      return wrong_type_error_nr(sc, sc->features_symbol, 0, car(p), sc->prepackaged_type_names[T_SYMBOL]);
  return value;
}

zv_pointer g_libraries_set(zv_scheme *sc, zv_pointer args) {
  static const char descr[] = "a list of conses of the form (string . let)";
  zv_pointer value = cadr(args);
  check_setter_list(sc, value, "can't set *libraries* to ~S");
  for (zv_pointer p = value; is_pair(p); p = cdr(p)) {
    zv_pointer x = car(p);
    if (!is_pair(x) || !is_string(car(x)) || !is_let(cdr(x)))
      return wrong_type_error_nr(sc, sc->libraries_symbol, 0, x, wrap_string(sc, descr, sizeof(descr) - 1));
  }
  return value;
}
