/* What the fx evaluators of built-ins done inline (arithmetic, comparisons
 * and their fused nested forms) share: reading a variable of the code with
 * the general path's unbound-variable report, keeping values that wait
 * across that report, and the numeric results they make.
 *
 * Operands are read from the code itself (cadr, caddr of the call and of
 * its inner calls), not from caches: a cache of an inner call may be
 * rewritten when that call's own evaluator is chosen. */
#ifndef ZV_OPTIMIZER_FX_INLINE_COMMON_H
#define ZV_OPTIMIZER_FX_INLINE_COMMON_H

#include "core/protect.h"
#include "core/stacks.h"
#include "data/arith.h"
#include "data/numbers.h"
#include "optimizer/fx_evaluators.h"

namespace fx_inline {

/* ---- variables ----
 * A symbol without a binding goes to the unbound-variable handling with
 * form, the innermost call that reads it, recorded as the current code, so
 * the error names it as the general path's does. The handling may run any
 * code and collect: up to two values read or computed before wait in a
 * protection frame meanwhile. */

[[gnu::cold, gnu::noinline]] zv_pointer unbound_in(zv_scheme *sc, zv_pointer sym, zv_pointer form, zv_pointer held1,
                                                   zv_pointer held2);

/* sym's value from the current let; see above when it has none. */
inline zv_pointer var(zv_scheme *sc, zv_pointer sym, zv_pointer form, zv_pointer held1 = nullptr,
                      zv_pointer held2 = nullptr) {
  zv_pointer v = fx_lookup_s(sc, sym);
  if (!v) [[unlikely]]
    return unbound_in(sc, sym, form, held1, held2);
  return v;
}

/* sym's global slot while the symbol has never been bound locally, else as var. */
inline zv_pointer global_var(zv_scheme *sc, zv_pointer sym, zv_pointer form, zv_pointer held1 = nullptr,
                             zv_pointer held2 = nullptr) {
  zv_pointer v = fx_lookup_g(sc, sym);
  if (!v) [[unlikely]]
    return unbound_in(sc, sym, form, held1, held2);
  return v;
}

/* ---- values waiting while a later call runs ---- */

inline void hold(zv_scheme *sc, zv_pointer v) { gc_hold(sc, v); }
inline zv_pointer release(zv_scheme *sc) { return gc_release(sc); }

/* ---- numbers ---- */

inline bool is_int(zv_pointer p) { return type(p) == T_INTEGER; }
inline bool is_flo(zv_pointer p) { return type(p) == T_REAL; }
inline zv_pointer truth(zv_scheme *sc, bool b) { return b ? sc->T : sc->F; }

/* An integer, ratio or real as a double, as the generic comparisons convert. */
inline zv_double real_of(zv_pointer x) {
  return is_flo(x) ? real(x) : is_int(x) ? zv_double(integer(x)) : rational_to_double(x);
}

/* The three integer operations with their overflow test: true when the
 * exact result does not fit (never undefined behaviour). */
struct Add {
  static bool ints(zv_int a, zv_int b, zv_int *r) { return add_overflow(a, b, r); }
  static zv_double reals(zv_double a, zv_double b) { return a + b; }
  static zv_pointer generic(zv_scheme *sc, zv_pointer x, zv_pointer y) { return add_p_pp(sc, x, y); }
};
struct Subtract {
  static bool ints(zv_int a, zv_int b, zv_int *r) { return subtract_overflow(a, b, r); }
  static zv_double reals(zv_double a, zv_double b) { return a - b; }
  static zv_pointer generic(zv_scheme *sc, zv_pointer x, zv_pointer y) { return subtract_p_pp(sc, x, y); }
};
struct Multiply {
  static bool ints(zv_int a, zv_int b, zv_int *r) { return multiply_overflow(a, b, r); }
  static zv_double reals(zv_double a, zv_double b) { return a * b; }
  static zv_pointer generic(zv_scheme *sc, zv_pointer x, zv_pointer y) { return multiply_p_pp(sc, x, y); }
};

/* f(sc, x, y) with x and y waiting in a protection frame meanwhile: either
 * may be a value just made (by a method, say) that nothing else holds, and
 * f may allocate or run code before it is done with them. */
template <class F> inline zv_pointer kept_call(zv_scheme *sc, F f, zv_pointer x, zv_pointer y) {
  check_stack_size(sc);
  push_stack(sc, OP_GC_PROTECT, x, y);
  zv_pointer r = f(sc, x, y);
  sc->stack_end -= FRAME_WORDS;
  return r;
}

/* Op's typed implementation on x and y, both kept meanwhile. */
template <class Op> [[gnu::noinline]] zv_pointer generic_kept(zv_scheme *sc, zv_pointer x, zv_pointer y) {
  return kept_call(sc, Op::generic, x, y);
}

/* x op y: two integers or two reals inline, everything else (and an
 * integer overflow) by the built-in's typed implementation, which turns an
 * overflowing integer result into a real. */
template <class Op> inline zv_pointer arith(zv_scheme *sc, zv_pointer x, zv_pointer y) {
  if (is_int(x) && is_int(y)) {
    zv_int r;
    if (!Op::ints(integer(x), integer(y), &r)) return make_integer(sc, r);
  } else if (is_flo(x) && is_flo(y))
    return make_real(sc, Op::reals(real(x), real(y)));
  return generic_kept<Op>(sc, x, y);
}

} // namespace fx_inline

/* The square of any number, as the generic (* x x) gives it. */
zv_pointer fx_sqr_1(zv_scheme *sc, zv_pointer x);

/* The square of variable sym as (* sym sym) computes it, form being that call. */
zv_pointer fx_sqr_var(zv_scheme *sc, zv_pointer sym, zv_pointer form);

/* (vector-ref (vector-ref vec i) j) for the three values. */
zv_pointer fx_vref_vref_3(zv_scheme *sc, zv_pointer vec, zv_pointer i, zv_pointer j);

#endif
