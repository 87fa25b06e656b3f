/* What the fx evaluators of built-ins done inline share: reading a variable
 * of the code with the general path's unbound-variable report, keeping
 * values that wait across that report, the truth cells, the list accessors
 * and the numeric operations. Each evaluator tests exact types for its
 * inline cases and hands every other case to the built-in's own generic
 * entry or typed implementation, so values, methods and errors are the
 * general path's.
 *
 * Operands are read from the code itself (cadr, caddr of the call and of
 * its inner calls) or from the caches that the evaluator's selection wrote
 * for it, never from caches of an inner call: those may be rewritten when
 * that call's own evaluator is chosen. */
#ifndef ZV_OPTIMIZER_FX_FX_INLINE_H
#define ZV_OPTIMIZER_FX_FX_INLINE_H

#include "core/protect.h"
#include "core/scratch.h"
#include "core/stacks.h"
#include "data/arith.h"
#include "data/float_order.h"
#include "data/lists.h"
#include "data/numbers.h"
#include "eval/builtin_bodies.h"
#include "optimizer/fx/fx_evaluators.h"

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

/* sym's value from the outlet of the current let; see var for no binding. */
inline zv_pointer outlet_var(zv_scheme *sc, zv_pointer sym, zv_pointer form, zv_pointer held1 = nullptr,
                             zv_pointer held2 = nullptr) {
  zv_pointer v = fx_lookup_o(sc, sym);
  if (!v) [[unlikely]]
    return unbound_in(sc, sym, form, held1, held2);
  return v;
}

/* Two variables read in order; an unbound one goes to the handling with
 * the first value kept meanwhile. */
[[gnu::cold, gnu::noinline]] void read2_unbound(zv_scheme *sc, zv_pointer s1, zv_pointer s2, zv_pointer form,
                                                zv_pointer *a, zv_pointer *b);
inline void read2(zv_scheme *sc, zv_pointer s1, zv_pointer s2, zv_pointer form, zv_pointer *a, zv_pointer *b) {
  *a = fx_lookup_s(sc, s1);
  *b = fx_lookup_s(sc, s2);
  if (!*a || !*b) [[unlikely]]
    read2_unbound(sc, s1, s2, form, a, b);
}

inline zv_pointer truth(zv_scheme *sc, bool b) { return b ? sc->T : sc->F; }

/* ---- numbers ---- */

/* The three integer operations with their overflow test: true when the
 * exact result does not fit (never undefined behaviour). */
struct Add {
  static bool ints(zv_int a, zv_int b, zv_int *r) { return add_overflow(a, b, r); }
  static zv_double reals(zv_double a, zv_double b) { return ordered_add(a, b); }
  static zv_pointer generic(zv_scheme *sc, zv_pointer x, zv_pointer y) { return add_p_pp(sc, x, y); }
};
struct Subtract {
  static bool ints(zv_int a, zv_int b, zv_int *r) { return subtract_overflow(a, b, r); }
  static zv_double reals(zv_double a, zv_double b) { return a - b; }
  static zv_pointer generic(zv_scheme *sc, zv_pointer x, zv_pointer y) { return subtract_p_pp(sc, x, y); }
};
struct Multiply {
  static bool ints(zv_int a, zv_int b, zv_int *r) { return multiply_overflow(a, b, r); }
  static zv_double reals(zv_double a, zv_double b) { return ordered_mul(a, b); }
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
  if (is_t_integer(x) && is_t_integer(y)) {
    zv_int r;
    if (!Op::ints(integer(x), integer(y), &r)) return make_integer(sc, r);
  } else if (is_t_real(x) && is_t_real(y))
    return make_real(sc, Op::reals(real(x), real(y)));
  return generic_kept<Op>(sc, x, y);
}

/* ---- comparisons ---- */

struct NumEq {
  static bool ii(zv_int a, zv_int b) { return a == b; }
  static bool dd(zv_double a, zv_double b) { return a == b; }
};
struct Lt {
  static bool ii(zv_int a, zv_int b) { return a < b; }
  static bool dd(zv_double a, zv_double b) { return a < b; }
};
struct Leq {
  static bool ii(zv_int a, zv_int b) { return a <= b; }
  static bool dd(zv_double a, zv_double b) { return a <= b; }
};
struct Gt {
  static bool ii(zv_int a, zv_int b) { return a > b; }
  static bool dd(zv_double a, zv_double b) { return a > b; }
};
struct Geq {
  static bool ii(zv_int a, zv_int b) { return a >= b; }
  static bool dd(zv_double a, zv_double b) { return a >= b; }
};

/* The generic entry of the call e on (x), the general path's own call. */
inline zv_pointer entry1(zv_scheme *sc, zv_pointer e, zv_pointer x) {
  set_car(sc->t1_1, x);
  return fx_c_entry(e)(sc, sc->t1_1);
}

/* The generic entry of the call e on (x y), the general path's own call. */
inline zv_pointer entry2(zv_scheme *sc, zv_pointer e, zv_pointer x, zv_pointer y) {
  set_car(sc->t2_1, x);
  set_car(sc->t2_2, y);
  return fx_c_entry(e)(sc, sc->t2_1);
}

/* x op y for two values in the call's order: two integers or two reals
 * inline (a NaN comparing false), else the call's generic entry. */
template <class Op> inline zv_pointer compare(zv_scheme *sc, zv_pointer e, zv_pointer x, zv_pointer y) {
  if (is_t_integer(x) && is_t_integer(y)) return truth(sc, Op::ii(integer(x), integer(y)));
  if (is_t_real(x) && is_t_real(y)) return truth(sc, Op::dd(real(x), real(y)));
  return entry2(sc, e, x, y);
}

} // namespace fx_inline

/* ---- list accessors done inline ----
 * inline_ok(v): the value has the pairs the accessor needs; take(v): the
 * element or tail then; generic: the built-in's generic entry, for every
 * other value (an open let's method, or the accessor's error). */

struct FxCar {
  static bool inline_ok(zv_pointer v) { return is_pair(v); }
  static zv_pointer take(zv_pointer v) { return car(v); }
  static zv_pointer generic(zv_scheme *sc, zv_pointer args) { return g_car(sc, args); }
};
struct FxCdr {
  static bool inline_ok(zv_pointer v) { return is_pair(v); }
  static zv_pointer take(zv_pointer v) { return cdr(v); }
  static zv_pointer generic(zv_scheme *sc, zv_pointer args) { return g_cdr(sc, args); }
};
struct FxCadr {
  static bool inline_ok(zv_pointer v) { return is_pair(v) && is_pair(cdr(v)); }
  static zv_pointer take(zv_pointer v) { return cadr(v); }
  static zv_pointer generic(zv_scheme *sc, zv_pointer args) { return g_cadr(sc, args); }
};
struct FxCddr {
  static bool inline_ok(zv_pointer v) { return is_pair(v) && is_pair(cdr(v)); }
  static zv_pointer take(zv_pointer v) { return cddr(v); }
  static zv_pointer generic(zv_scheme *sc, zv_pointer args) { return g_cddr(sc, args); }
};
struct FxCaar {
  static bool inline_ok(zv_pointer v) { return is_pair(v) && is_pair(car(v)); }
  static zv_pointer take(zv_pointer v) { return caar(v); }
  static zv_pointer generic(zv_scheme *sc, zv_pointer args) { return g_caar(sc, args); }
};

/* The accessor's value of v: inline, else through its generic entry. */
template <class Acc> inline zv_pointer fx_access(zv_scheme *sc, zv_pointer v) {
  if (Acc::inline_ok(v)) [[likely]]
    return Acc::take(v);
  return Acc::generic(sc, set_plist_1(sc, v));
}

/* The square of variable sym as (* sym sym) computes it, form being that call. */
zv_pointer fx_sqr_var(zv_scheme *sc, zv_pointer sym, zv_pointer form);
/* The square of any number, as the generic (* x x) gives it. */
zv_pointer fx_sqr_1(zv_scheme *sc, zv_pointer x);

#endif
