/* fx evaluators of cons on variables and constants, and of car, cdr, cadr
 * and cddr on a variable: the pair is made or read inline; a value without
 * the needed pairs goes to the accessor's generic entry, which calls an
 * open let's method or raises the accessor's own error. The variable reads
 * that every inline evaluator shares have their cold paths here. */
#include "optimizer/fx/fx_inline.h"
#include "optimizer/fx/fx_inline_shapes.h"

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

/* ---- pair construction ---- */

/* (cons c1 c2): the constants of the code itself. */
zv_pointer fx_cons_cc(zv_scheme *sc, zv_pointer expr) {
  zv_pointer args = cdr(expr);
  return cons(sc, car(args), cadr(args));
}

/* (cons s1 s2): s2 cached in opt2 of the first argument pair. */
zv_pointer fx_cons_ss(zv_scheme *sc, zv_pointer expr) {
  zv_pointer args = cdr(expr);
  return cons_of<Rs, Rs>(sc, expr, car(args), opt2(args));
}

/* (cons c s): the constant cached in opt1, s in opt2 of the first argument pair. */
zv_pointer fx_cons_cs(zv_scheme *sc, zv_pointer expr) {
  zv_pointer args = cdr(expr);
  return cons_of<Rc, Rs>(sc, expr, opt1(args), opt2(args));
}

/* ---- accessors: the variable is the car of the first argument pair ---- */

zv_pointer fx_car_s(zv_scheme *sc, zv_pointer expr) { return accessor<FxCar, Rs>(sc, expr, cadr(expr)); }
zv_pointer fx_cdr_s(zv_scheme *sc, zv_pointer expr) { return accessor<FxCdr, Rs>(sc, expr, cadr(expr)); }
zv_pointer fx_cadr_s(zv_scheme *sc, zv_pointer expr) { return accessor<FxCadr, Rs>(sc, expr, cadr(expr)); }
zv_pointer fx_cddr_s(zv_scheme *sc, zv_pointer expr) { return accessor<FxCddr, Rs>(sc, expr, cadr(expr)); }
