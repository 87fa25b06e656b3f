/* fx evaluators of cons on variables and constants, and of car, cdr, cadr
 * and cddr on a variable: the pair is made or read inline; a value without
 * the needed pairs goes to the accessor's generic entry, which calls an
 * open let's method or raises the accessor's own error. */
#include "optimizer/fx_inline.h"

#include "data/lists.h"

/* ---- variables found unbound ---- */

zv_pointer fx_inline_unbound(zv_scheme *sc, zv_pointer form, zv_pointer sym, zv_pointer keep) {
  gc_hold(sc, keep ? keep : sc->nil);
  set_current_code(sc, form);
  zv_pointer v = unbound_variable(sc, sym);
  gc_unprotect_via_stack(sc);
  return v;
}

void fx_read2_unbound(zv_scheme *sc, zv_pointer form, zv_pointer s1, zv_pointer s2, zv_pointer *a, zv_pointer *b) {
  *a = fx_var(sc, form, s1);
  *b = fx_var(sc, form, s2, *a);
}

/* ---- pair construction ----
 * Both values are read before the cell is taken, and each is held by the
 * let chain or the code while it is. Only a value that the unbound-variable
 * handling supplied is held by nothing: that path keeps both in frames. */

/* (cons x y) with x and/or y read again, each unbound one through the handling. */
[[gnu::cold, gnu::noinline]] static zv_pointer cons_unbound(zv_scheme *sc, zv_pointer expr, zv_pointer x_const,
                                                           zv_pointer x_sym, zv_pointer y_sym) {
  zv_pointer x = x_sym ? fx_var(sc, expr, x_sym) : x_const;
  gc_hold(sc, x);
  gc_hold(sc, fx_var(sc, expr, y_sym, x));
  zv_pointer p = cons(sc, x, gc_held(sc));
  sc->stack_end -= 2 * FRAME_WORDS;
  return p;
}

/* (cons c1 c2): the constants of the code itself. */
zv_pointer fx_cons_cc(zv_scheme *sc, zv_pointer expr) {
  zv_pointer args = cdr(expr);
  return cons(sc, car(args), cadr(args));
}

/* (cons s1 s2): s2 cached in opt2 of the first argument pair. */
zv_pointer fx_cons_ss(zv_scheme *sc, zv_pointer expr) {
  zv_pointer args = cdr(expr);
  zv_pointer x = fx_lookup_s(sc, car(args)), y = fx_lookup_s(sc, opt2(args));
  if (!x || !y) [[unlikely]]
    return cons_unbound(sc, expr, nullptr, car(args), opt2(args));
  return cons(sc, x, y);
}

/* (cons c s): the constant cached in opt1, s in opt2 of the first argument pair. */
zv_pointer fx_cons_cs(zv_scheme *sc, zv_pointer expr) {
  zv_pointer args = cdr(expr);
  zv_pointer y = fx_lookup_s(sc, opt2(args));
  if (!y) [[unlikely]]
    return cons_unbound(sc, expr, opt1(args), nullptr, opt2(args));
  return cons(sc, opt1(args), y);
}

/* ---- accessors ---- */

/* (acc s): the variable is the car of the first argument pair. */
template <class Acc> static inline zv_pointer accessor_s(zv_scheme *sc, zv_pointer expr) {
  return fx_access<Acc>(sc, fx_var(sc, expr, cadr(expr)));
}

zv_pointer fx_car_s(zv_scheme *sc, zv_pointer expr) { return accessor_s<FxCar>(sc, expr); }
zv_pointer fx_cdr_s(zv_scheme *sc, zv_pointer expr) { return accessor_s<FxCdr>(sc, expr); }
zv_pointer fx_cadr_s(zv_scheme *sc, zv_pointer expr) { return accessor_s<FxCadr>(sc, expr); }
zv_pointer fx_cddr_s(zv_scheme *sc, zv_pointer expr) { return accessor_s<FxCddr>(sc, expr); }
