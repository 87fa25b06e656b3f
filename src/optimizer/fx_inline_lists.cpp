/* fx evaluators of cons on variables and constants, and of car, cdr, cadr
 * and cddr on a variable: the pair is made or read inline; a value without
 * the needed pairs goes to the accessor's generic entry, which calls an
 * open let's method or raises the accessor's own error. The variable reads
 * that every inline evaluator shares have their cold paths here. */
#include "optimizer/fx_inline.h"

#include "data/lists.h"

using namespace fx_inline;

/* ---- variables found unbound ---- */

namespace fx_inline {

zv_pointer unbound_in(zv_scheme *sc, zv_pointer sym, zv_pointer form, zv_pointer held1, zv_pointer held2) {
  set_current_code(sc, form);
  check_stack_size(sc);
  push_stack(sc, OP_GC_PROTECT, held1 ? held1 : sc->nil, held2 ? held2 : sc->nil);
  zv_pointer v = unbound_variable(sc, sym);
  sc->stack_end -= FRAME_WORDS;
  return v;
}

void read2_unbound(zv_scheme *sc, zv_pointer s1, zv_pointer s2, zv_pointer form, zv_pointer *a, zv_pointer *b) {
  *a = var(sc, s1, form);
  *b = var(sc, s2, form, *a);
}

} // namespace fx_inline

/* ---- pair construction ----
 * Both values are read before the cell is taken, and each is held by the
 * let chain or the code while it is. Only a value that the unbound-variable
 * handling supplied is held by nothing: that path keeps both in frames. */

/* (cons x y) with x and/or y read again, each unbound one through the handling. */
[[gnu::cold, gnu::noinline]] static zv_pointer cons_unbound(zv_scheme *sc, zv_pointer expr, zv_pointer x_const,
                                                           zv_pointer x_sym, zv_pointer y_sym) {
  zv_pointer x = x_sym ? var(sc, x_sym, expr) : x_const;
  gc_hold(sc, x);
  gc_hold(sc, var(sc, y_sym, expr, x));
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
  return fx_access<Acc>(sc, var(sc, cadr(expr), expr));
}

zv_pointer fx_car_s(zv_scheme *sc, zv_pointer expr) { return accessor_s<FxCar>(sc, expr); }
zv_pointer fx_cdr_s(zv_scheme *sc, zv_pointer expr) { return accessor_s<FxCdr>(sc, expr); }
zv_pointer fx_cadr_s(zv_scheme *sc, zv_pointer expr) { return accessor_s<FxCadr>(sc, expr); }
zv_pointer fx_cddr_s(zv_scheme *sc, zv_pointer expr) { return accessor_s<FxCddr>(sc, expr); }
