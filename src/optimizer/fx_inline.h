/* What the fx evaluators of built-ins done inline share: reading a variable
 * operand (an unbound one goes to the unbound-variable handling, its error
 * naming the call that reads it) and the truth cells. Each evaluator tests
 * exact types for its inline cases and hands every other case to the
 * built-in's own generic entry or typed implementation, so values, methods
 * and errors are the general path's. */
#ifndef ZV_OPTIMIZER_FX_INLINE_H
#define ZV_OPTIMIZER_FX_INLINE_H

#include "core/protect.h"
#include "core/scratch.h"
#include "data/lists.h"
#include "eval/builtins_missing.h"
#include "optimizer/fx_evaluators.h"

/* A variable found unbound: form is recorded as the current one (so the
 * error names it, as the general path's does) and keep, a value read
 * before, waits in a frame while the handling runs any code. */
[[gnu::cold, gnu::noinline]] zv_pointer fx_inline_unbound(zv_scheme *sc, zv_pointer form, zv_pointer sym,
                                                          zv_pointer keep);

/* s: sym's value seen from the current let; form is the call that reads
 * it, keep a value that must outlive an unbound-variable handling. */
inline zv_pointer fx_var(zv_scheme *sc, zv_pointer form, zv_pointer sym, zv_pointer keep = nullptr) {
  zv_pointer v = fx_lookup_s(sc, sym);
  if (!v) [[unlikely]]
    return fx_inline_unbound(sc, form, sym, keep);
  return v;
}

/* Two variables read in order; an unbound one goes to the handling with
 * the first value kept meanwhile. */
[[gnu::cold, gnu::noinline]] void fx_read2_unbound(zv_scheme *sc, zv_pointer form, zv_pointer s1, zv_pointer s2,
                                                   zv_pointer *a, zv_pointer *b);
inline void fx_read2(zv_scheme *sc, zv_pointer form, zv_pointer s1, zv_pointer s2, zv_pointer *a, zv_pointer *b) {
  *a = fx_lookup_s(sc, s1);
  *b = fx_lookup_s(sc, s2);
  if (!*a || !*b) [[unlikely]]
    fx_read2_unbound(sc, form, s1, s2, a, b);
}

/* The hash-table counting idiom expr, (hash-table-set! t k (+ (or
 * (hash-table-ref t k) 0) 1)), on the values table and key. */
zv_pointer fx_hash_table_increment_1(zv_scheme *sc, zv_pointer table, zv_pointer key, zv_pointer expr);

inline zv_pointer fx_truth(zv_scheme *sc, bool b) { return b ? sc->T : sc->F; }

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

#endif
