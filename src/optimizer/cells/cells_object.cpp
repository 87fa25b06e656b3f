/* Object cells for calls of no argument, of one argument, and of two integer
 * or two double arguments: each returns a zv_pointer, boxing the result of
 * a typed implementation or calling a safe C function's generic entry.
 * Every cell whose operand comes from a slot or a child checks for a bail
 * before it calls anything, so nothing runs on a made-up value; a call that
 * changes state is built only where nothing can bail after it (see
 * cell_effect_allowed). */
#include <math.h>

#include <algorithm>
#include <functional>

#include "core/lets.h"
#include "core/protect.h"
#include "core/scratch.h"
#include "core/symbols.h"
#include "data/arith.h"
#include "data/chars.h"
#include "data/lists.h"
#include "data/numbers.h"
#include "data/sequences.h"
#include "data/hash_tables.h"
#include "data/string_ops.h"
#include "data/vectors.h"
#include "eval/c_functions.h"
#include "io/ports.h"
#include "io/printer.h"
#include "optimizer/cells/cells.h"

/* ---- which implementations a cell may call ---- */

/* The built-ins' typed implementations that change state (ports, the random
 * state, an iterator's position). The other registered ones only compute
 * or make fresh objects, which a second run on the general path makes
 * again without anyone seeing the first. */
static bool impl_changes_state(void *impl) {
  static void *const changing[] = {
      (void *)random_p_p,  (void *)random_i_7i,    (void *)random_d_7d,   (void *)display_p_p,
      (void *)write_p_p,   (void *)write_char_p_p, (void *)read_char_p_p, (void *)read_line_p_p,
      (void *)newline_p,   (void *)newline_p_p,    (void *)iterate_p_p,
      /* stores: a bail after one would run it again on the general path */
      (void *)vector_set_p_pip, (void *)vector_set_p_pip_unchecked, (void *)string_set_p_pip,
      (void *)string_set_p_pip_unchecked, (void *)list_set_p_pip, (void *)list_set_p_pip_unchecked,
      (void *)vector_set_p_ppp, (void *)int_vector_set_p_ppp, (void *)hash_table_set_p_ppp, (void *)zv_let_set,
      (void *)vector_set_p_piip, (void *)set_car_p_pp, (void *)set_cdr_p_pp, (void *)float_vector_set_d_7pid,
      (void *)float_vector_set_d_7piid, (void *)float_vector_set_d_7piiid, (void *)int_vector_set_i_7pii,
      (void *)int_vector_set_i_7piii, (void *)byte_vector_set_i_7pii, (void *)byte_vector_set_i_7piii,
      /* output through a port argument, and a line read from one */
      (void *)write_string_p_pp, (void *)display_p_pp, (void *)write_p_pp, (void *)write_char_p_pp,
      (void *)read_line_p_pp,
  };
  /* sorted once per process, so each compile's question is a binary search */
  constexpr size_t n = sizeof(changing) / sizeof(changing[0]);
  static const struct sorted_t {
    void *items[n];
    sorted_t() {
      std::copy(changing, changing + n, items);
      std::sort(items, items + n, std::less<void *>());
    }
  } sorted;
  return std::binary_search(sorted.items, sorted.items + n, impl, std::less<void *>());
}

/* The registered implementations in address order, made once per process
 * (the table is the same for every interpreter): a compile asks about
 * several implementations per call it compiles. */
namespace {
constexpr int32_t BUILTIN_IMPLS_MAX = 1024;
struct builtin_impls_t {
  void *sorted[BUILTIN_IMPLS_MAX];
  bool pure[BUILTIN_IMPLS_MAX]; /* beside sorted: changes no state */
  int32_t count = 0;
  builtin_impls_t() {
    for (int32_t i = 0; i < opt_registrations_count && count < BUILTIN_IMPLS_MAX; i++)
      if (opt_registrations[i].registered && opt_registrations[i].func) sorted[count++] = opt_registrations[i].func;
    std::sort(sorted, sorted + count, std::less<void *>());
    for (int32_t i = 0; i < count; i++) pure[i] = !impl_changes_state(sorted[i]);
  }
};
const builtin_impls_t &builtin_impls() {
  static const builtin_impls_t impls;
  return impls;
}
/* impl's place in the sorted table, or -1 (also when the table is too small
 * for the registrations: then the caller searches them). */
int32_t builtin_impl_index(void *impl) {
  const builtin_impls_t &t = builtin_impls();
  if (!impl || opt_registrations_count > BUILTIN_IMPLS_MAX) return -1;
  void *const *at = std::lower_bound(t.sorted, t.sorted + t.count, impl, std::less<void *>());
  return (at != t.sorted + t.count && *at == impl) ? int32_t(at - t.sorted) : -1;
}
}  // namespace

bool cell_builtin_impl(void *impl) {
  if (!impl) return false;
  if (opt_registrations_count <= BUILTIN_IMPLS_MAX) return builtin_impl_index(impl) >= 0;
  for (int32_t i = 0; i < opt_registrations_count; i++)
    if (opt_registrations[i].registered && opt_registrations[i].func == impl) return true;
  return false;
}

bool cell_pure_impl(void *impl) {
  if (opt_registrations_count <= BUILTIN_IMPLS_MAX) {
    int32_t i = builtin_impl_index(impl);
    return i >= 0 && builtin_impls().pure[i];
  }
  return cell_builtin_impl(impl) && !impl_changes_state(impl);
}

/* impl may be called by a cell in opc: a pure one anywhere; one that
 * changes state (a host's may do anything) only where cell_effect_allowed
 * says so. */
static bool object_impl_ok(zv_scheme *sc, opt_info *opc, void *impl) {
  if (!impl) return false;
  return cell_pure_impl(impl) || cell_effect_allowed(sc, opc);
}

/* A value with methods would run Scheme code inside the chain. */
static inline bool plain_value(opt_info *o, zv_pointer p) {
  if (has_methods(p)) [[unlikely]] {
    cell_bail(o->sc);
    return false;
  }
  return true;
}

#define BAILED(o) cell_bailed((o)->sc)

/* ---- no argument ---- */

zv_pointer opt_p_f(opt_info *o) { return o->v[1].p_f(o->sc); }
zv_pointer opt_p_call(opt_info *o) { return o->v[1].call(o->sc, o->sc->nil); }

/* The generic entry of f for a call of nargs arguments, as the function's
 * chooser picks it for this form. */
static zv_function generic_entry(zv_scheme *sc, zv_pointer f, int32_t nargs, zv_pointer form) {
  zv_pointer g = c_function_chooser(f)(sc, f, nargs, form, false);
  return is_c_function(g) ? c_function_call(g) : nullptr;
}

/* A safe C function that changes nothing but could run zv-optimize, which
 * would compile over the running chain, is kept out as well. */
static bool generic_call_ok(zv_scheme *sc, opt_info *opc, zv_pointer f, zv_pointer car_x) {
  return is_safe_procedure(f) && c_function_call(f) != g_optimize && cell_effect_allowed(sc, opc) &&
         !cell_call_refused(sc, car_x, true);
}

bool p_ok(zv_scheme *sc, opt_info *opc, zv_pointer s_func, zv_pointer car_x) {
  void *impl = opt_func(s_func, o_p);
  if (impl && object_impl_ok(sc, opc, impl)) {
    opc->v[1].obj = impl;
    opc->v[CELL_EVALUATOR].fp = opt_p_f;
    return true;
  }
  if (!generic_call_ok(sc, opc, s_func, car_x) || c_function_required_args(s_func) != 0) return false;
  zv_function g = generic_entry(sc, s_func, 0, car_x);
  if (!g) return false;
  opc->v[1].call = g;
  opc->v[CELL_EVALUATOR].fp = opt_p_call;
  return true;
}

/* ---- one argument ---- */

#define P_SLOT(o) slot_value((o)->v[1].p)

zv_pointer opt_p_i_c(opt_info *o) {
  zv_int n = o->v[2].i_i_f(o->v[1].i);
  return BAILED(o) ? o->sc->F : make_integer(o->sc, n);
}
zv_pointer opt_p_7i_c(opt_info *o) {
  zv_int n = o->v[2].i_7i_f(o->sc, o->v[1].i);
  return BAILED(o) ? o->sc->F : make_integer(o->sc, n);
}
zv_pointer opt_p_d_c(opt_info *o) { return make_real(o->sc, o->v[2].d_d_f(o->v[1].x)); }
zv_pointer opt_p_7d_c(opt_info *o) { return make_real(o->sc, o->v[2].d_7d_f(o->sc, o->v[1].x)); }
zv_pointer opt_p_7d_c_random(opt_info *o) { return make_real(o->sc, random_d_7d(o->sc, o->v[1].x)); }
zv_pointer opt_p_p_c(opt_info *o) { return o->v[2].p_p_f(o->sc, o->v[1].p); }

zv_pointer opt_p_p_s(opt_info *o) {
  zv_pointer x = P_SLOT(o);
  return plain_value(o, x) ? o->v[2].p_p_f(o->sc, x) : o->sc->F;
}
zv_pointer opt_p_p_s_abs(opt_info *o) {
  zv_pointer x = P_SLOT(o);
  return plain_value(o, x) ? abs_p_p(o->sc, x) : o->sc->F;
}
/* A pair's cdr without a call; anything else gets cdr's own answer. */
zv_pointer opt_p_p_s_cdr(opt_info *o) {
  zv_pointer x = P_SLOT(o);
  if (is_pair(x)) return cdr(x);
  return plain_value(o, x) ? cdr_p_p(o->sc, x) : o->sc->F;
}
zv_pointer opt_p_p_s_iterate(opt_info *o) {
  zv_pointer x = P_SLOT(o);
  return plain_value(o, x) ? iterate_p_p(o->sc, x) : o->sc->F;
}

/* The object child of a one-argument cell, or null after a bail. */
static inline zv_pointer p_child(opt_info *o, int rec, int fn) {
  zv_pointer x = o->v[fn].fp(o->v[rec].o1);
  return (BAILED(o) || !plain_value(o, x)) ? nullptr : x;
}

/* f on a child's value, which waits in a protection frame while f runs (a
 * fresh object is reachable from nothing else). */
static inline zv_pointer call_held(zv_scheme *sc, zv_p_p_t f, zv_pointer x) {
  gc_hold(sc, x);
  zv_pointer r = f(sc, x);
  gc_unprotect_via_stack(sc);
  return r;
}

zv_pointer opt_p_p_f(opt_info *o) {
  zv_pointer x = p_child(o, 3, 4);
  return x ? call_held(o->sc, o->v[2].p_p_f, x) : o->sc->F;
}
zv_pointer opt_p_p_f_exp(opt_info *o) {
  zv_pointer x = p_child(o, 3, 4);
  return x ? call_held(o->sc, exp_p_p, x) : o->sc->F;
}
/* (f (g x)) in one record: g's result is checked as a child's would be. */
zv_pointer opt_p_p_f1(opt_info *o) {
  zv_pointer x = P_SLOT(o);
  if (!plain_value(o, x)) return o->sc->F;
  x = o->v[3].p_p_f(o->sc, x);
  return plain_value(o, x) ? call_held(o->sc, o->v[2].p_p_f, x) : o->sc->F;
}

zv_pointer opt_p_call_s(opt_info *o) {
  zv_pointer x = P_SLOT(o);
  return plain_value(o, x) ? o->v[2].call(o->sc, set_plist_1(o->sc, x)) : o->sc->F;
}
zv_pointer opt_p_call_c(opt_info *o) { return o->v[2].call(o->sc, set_plist_1(o->sc, o->v[1].p)); }
zv_pointer opt_p_call_f(opt_info *o) {
  zv_pointer x = p_child(o, 4, 5);
  if (!x) return o->sc->F;
  gc_hold(o->sc, x);
  zv_pointer r = o->v[2].call(o->sc, set_plist_1(o->sc, x));
  gc_unprotect_via_stack(o->sc);
  return r;
}

zv_pointer opt_p_i_s(opt_info *o) {
  zv_int n = cell_slot_integer(o, o->v[1].p);
  return BAILED(o) ? o->sc->F : o->v[2].p_i_f(o->sc, n);
}
zv_pointer opt_p_i_f(opt_info *o) {
  zv_int n = o->v[4].fi(o->v[3].o1);
  return BAILED(o) ? o->sc->F : o->v[2].p_i_f(o->sc, n);
}
zv_pointer opt_p_i_f_intc(opt_info *o) {
  zv_int n = o->v[4].fi(o->v[3].o1);
  return BAILED(o) ? o->sc->F : integer_to_char_p_i(o->sc, n);
}

zv_pointer opt_p_d_s(opt_info *o) {
  zv_double x = cell_slot_real(o, o->v[1].p);
  return BAILED(o) ? o->sc->F : o->v[2].p_d_f(o->sc, x);
}
zv_pointer opt_p_d_f(opt_info *o) {
  zv_double x = o->v[4].fd(o->v[3].o1);
  return BAILED(o) ? o->sc->F : o->v[2].p_d_f(o->sc, x);
}

/* (/ n): the general path's error for n = 0 names n alone. */
static zv_pointer divide_p_i_or_bail(zv_scheme *sc, zv_int n) {
  if (n == 0) {
    cell_bail(sc);
    return sc->F;
  }
  return divide_p_i(sc, n);
}

/* ---- one-argument compilers ---- */

bool p_i_ok(zv_scheme *sc, opt_info *opc, zv_pointer s_func, zv_pointer car_x, int32_t pstart) {
  void *impl = opt_func(s_func, o_p_i);
  if (!impl || !object_impl_ok(sc, opc, impl)) return false;
  zv_pointer a = car(cdr(car_x));
  zv_pointer slot = opt_integer_symbol(sc, a);
  opc->v[2].obj = (impl == (void *)divide_p_i) ? (void *)divide_p_i_or_bail : impl;
  if (slot) {
    opc->v[1].p = slot;
    opc->v[CELL_EVALUATOR].fp = opt_p_i_s;
    return true;
  }
  if (!int_optimize(sc, cdr(car_x))) {
    pc_fallback(sc, pstart);
    return false;
  }
  opc->v[CELL_EVALUATOR].fp = (impl == (void *)integer_to_char_p_i) ? opt_p_i_f_intc : opt_p_i_f;
  opc->v[3].o1 = sc->opts[pstart];
  opc->v[4].fi = sc->opts[pstart]->v[CELL_EVALUATOR].fi;
  return true;
}

/* The child must be a call: a float chain stands only for a real value,
 * and a variable holding an exact number would be read as a double. */
bool p_d_ok(zv_scheme *sc, opt_info *opc, zv_pointer s_func, zv_pointer car_x, int32_t pstart) {
  void *impl = opt_func(s_func, o_p_d);
  if (!impl || !object_impl_ok(sc, opc, impl)) return false;
  zv_pointer a = car(cdr(car_x));
  zv_pointer slot = opt_float_symbol(sc, a);
  opc->v[2].obj = impl;
  if (slot) {
    opc->v[1].p = slot;
    opc->v[CELL_EVALUATOR].fp = opt_p_d_s;
    return true;
  }
  if (!is_pair(a)) return false;
  opc->v[3].o1 = sc->opts[sc->pc];
  if (!float_optimize(sc, cdr(car_x))) {
    pc_fallback(sc, pstart);
    return false;
  }
  opc->v[4].fd = opc->v[3].o1->v[CELL_EVALUATOR].fd;
  opc->v[CELL_EVALUATOR].fp = opt_p_d_f;
  return true;
}

/* The one-integer implementation for a constant argument: the integer
 * compiler's (with the overflow-checked abs and negation), or random's
 * where a change of state is allowed. */
static void *p_int_constant_impl(zv_scheme *sc, opt_info *opc, zv_pointer f, bool *plain) {
  void *impl = int_impl_i(sc, f, plain);
  if (impl) return impl;
  *plain = false;
  impl = opt_func(f, o_i_7i);
  return (impl == (void *)random_i_7i && cell_effect_allowed(sc, opc)) ? impl : nullptr;
}

/* The one-double implementation for a real constant; the interpreter-taking
 * ones raise their own errors on a zero or infinite argument, which the
 * general path words with every operand, so those are left to it. */
static void *p_real_constant_impl(zv_scheme *sc, opt_info *opc, zv_pointer f, zv_double x, bool *plain) {
  *plain = true;
  void *impl = opt_func(f, o_d_d);
  if (impl && cell_builtin_impl(impl)) return impl;
  *plain = false;
  impl = opt_func(f, o_d_7d);
  if (impl == (void *)random_d_7d) return cell_effect_allowed(sc, opc) ? impl : nullptr;
  return (cell_builtin_impl(impl) && x != 0.0 && isfinite(x)) ? impl : nullptr;
}

bool p_p_ok(zv_scheme *sc, opt_info *opc, zv_pointer s_func, zv_pointer car_x) {
  int32_t start = sc->pc;
  zv_pointer a = car(cdr(car_x));
  bool plain;
  if (is_t_integer(a)) {
    void *impl = p_int_constant_impl(sc, opc, s_func, &plain);
    if (impl) {
      opc->v[1].i = integer(a);
      opc->v[2].obj = impl;
      opc->v[CELL_EVALUATOR].fp = plain ? opt_p_i_c : opt_p_7i_c;
      return true;
    }
  }
  if (is_t_real(a)) {
    void *impl = p_real_constant_impl(sc, opc, s_func, real(a), &plain);
    if (impl) {
      opc->v[1].x = real(a);
      opc->v[2].obj = impl;
      opc->v[CELL_EVALUATOR].fp = plain ? opt_p_d_c : (impl == (void *)random_d_7d) ? opt_p_7d_c_random : opt_p_7d_c;
      return true;
    }
  }
  void *impl = opt_func(s_func, o_p_p);
  if (impl && object_impl_ok(sc, opc, impl)) {
    opc->v[2].obj = impl;
    if (is_symbol(a)) {
      zv_pointer slot = opt_simple_symbol(sc, a);
      if (!slot) return false;
      opc->v[1].p = slot;
      opc->v[CELL_EVALUATOR].fp = (impl == (void *)abs_p_p)       ? opt_p_p_s_abs
                     : (impl == (void *)cdr_p_p)     ? opt_p_p_s_cdr
                     : (impl == (void *)iterate_p_p) ? opt_p_p_s_iterate
                                                     : opt_p_p_s;
      return true;
    }
    if (!is_pair(a)) {
      opc->v[1].p = a;
      opc->v[CELL_EVALUATOR].fp = opt_p_p_c;
      return true;
    }
    opt_info *child = sc->opts[sc->pc];
    if (cell_optimize(sc, cdr(car_x))) {
      if (sc->pc == start + 1 && child->v[CELL_EVALUATOR].fp == opt_p_p_s) {
        opc->v[3] = child->v[2];
        opc->v[1] = child->v[1];
        opc->v[CELL_EVALUATOR].fp = opt_p_p_f1;
        pc_fallback(sc, start);
        return true;
      }
      opc->v[CELL_EVALUATOR].fp = (impl == (void *)exp_p_p) ? opt_p_p_f_exp : opt_p_p_f;
      opc->v[3].o1 = child;
      opc->v[4].fp = child->v[CELL_EVALUATOR].fp;
      return true;
    }
  }
  pc_fallback(sc, start);
  if (!generic_call_ok(sc, opc, s_func, car_x) || c_function_required_args(s_func) > 1 ||
      c_function_all_args(s_func) < 1)
    return false;
  zv_function g = generic_entry(sc, s_func, 1, car_x);
  if (!g) return false;
  opc->v[2].call = g;
  if (is_pair(a)) {
    opc->v[4].o1 = sc->opts[sc->pc];
    if (!cell_optimize(sc, cdr(car_x))) return false;
    opc->v[5].fp = opc->v[4].o1->v[CELL_EVALUATOR].fp;
    opc->v[CELL_EVALUATOR].fp = opt_p_call_f;
    return true;
  }
  if (is_symbol(a)) {
    zv_pointer slot = opt_simple_symbol(sc, a);
    if (!slot) return false;
    opc->v[1].p = slot;
    opc->v[CELL_EVALUATOR].fp = opt_p_call_s;
    return true;
  }
  opc->v[1].p = a;
  opc->v[CELL_EVALUATOR].fp = opt_p_call_c;
  return true;
}

/* ---- two integers ---- */

zv_pointer opt_p_ii_ss(opt_info *o) {
  zv_int a = cell_slot_integer(o, o->v[1].p);
  zv_int b = cell_slot_integer(o, o->v[2].p);
  return BAILED(o) ? o->sc->F : o->v[3].p_ii_f(o->sc, a, b);
}
zv_pointer opt_p_ii_fs(opt_info *o) {
  zv_int a = o->v[11].fi(o->v[10].o1);
  zv_int b = cell_slot_integer(o, o->v[2].p);
  return BAILED(o) ? o->sc->F : o->v[3].p_ii_f(o->sc, a, b);
}
zv_pointer opt_p_ii_ff(opt_info *o) {
  zv_int a = o->v[11].fi(o->v[10].o1);
  zv_int b = o->v[9].fi(o->v[8].o1);
  return BAILED(o) ? o->sc->F : o->v[3].p_ii_f(o->sc, a, b);
}
/* The exact quotient: an integer when it divides evenly, else a ratio; a
 * zero divisor raises /'s division-by-zero error with both values. */
zv_pointer opt_p_ii_ff_divide(opt_info *o) {
  zv_int a = o->v[11].fi(o->v[10].o1);
  zv_int b = o->v[9].fi(o->v[8].o1);
  return BAILED(o) ? o->sc->F : divide_p_ii(o->sc, a, b);
}

bool p_ii_ok(zv_scheme *sc, opt_info *opc, zv_pointer s_func, zv_pointer car_x, int32_t pstart) {
  void *impl = opt_func(s_func, o_p_ii);
  if (!impl || !object_impl_ok(sc, opc, impl)) return false;
  zv_pointer a = car(cdr(car_x)), b = car(cdr(cdr(car_x)));
  opc->v[3].obj = impl;
  zv_pointer slot_b = opt_integer_symbol(sc, b);
  if (slot_b) {
    zv_pointer slot_a = opt_integer_symbol(sc, a);
    opc->v[2].p = slot_b;
    if (slot_a) {
      opc->v[1].p = slot_a;
      opc->v[CELL_EVALUATOR].fp = opt_p_ii_ss;
      return true;
    }
    opc->v[10].o1 = sc->opts[sc->pc];
    if (!int_optimize(sc, cdr(car_x))) {
      pc_fallback(sc, pstart);
      return false;
    }
    opc->v[11].fi = opc->v[10].o1->v[CELL_EVALUATOR].fi;
    opc->v[CELL_EVALUATOR].fp = opt_p_ii_fs;
    return true;
  }
  opc->v[10].o1 = sc->opts[sc->pc];
  if (!int_optimize(sc, cdr(car_x))) {
    pc_fallback(sc, pstart);
    return false;
  }
  opc->v[8].o1 = sc->opts[sc->pc];
  if (!int_optimize(sc, cdr(cdr(car_x)))) {
    pc_fallback(sc, pstart);
    return false;
  }
  opc->v[11].fi = opc->v[10].o1->v[CELL_EVALUATOR].fi;
  opc->v[9].fi = opc->v[8].o1->v[CELL_EVALUATOR].fi;
  opc->v[CELL_EVALUATOR].fp = (impl == (void *)divide_p_ii) ? opt_p_ii_ff_divide : opt_p_ii_ff;
  return true;
}

/* ---- two doubles ---- */

zv_pointer opt_p_dd_cc(opt_info *o) { return o->v[3].p_dd_f(o->sc, o->v[1].x, o->v[2].x); }
zv_pointer opt_p_dd_sc(opt_info *o) {
  zv_double a = cell_slot_real(o, o->v[1].p);
  return BAILED(o) ? o->sc->F : o->v[3].p_dd_f(o->sc, a, o->v[2].x);
}
zv_pointer opt_p_dd_cs(opt_info *o) {
  zv_double b = cell_slot_real(o, o->v[1].p);
  return BAILED(o) ? o->sc->F : o->v[3].p_dd_f(o->sc, o->v[2].x, b);
}

/* Real constants and variables holding reals only: an exact operand read
 * as a double could change the general path's answer (exactness, -0.0). */
bool p_dd_ok(zv_scheme *sc, opt_info *opc, zv_pointer s_func, zv_pointer car_x, int32_t pstart) {
  void *impl = opt_func(s_func, o_p_dd);
  if (!impl || !object_impl_ok(sc, opc, impl)) return false;
  zv_pointer a = car(cdr(car_x)), b = car(cdr(cdr(car_x)));
  opc->v[3].obj = impl;
  zv_pointer slot;
  if (is_t_real(b)) {
    opc->v[2].x = real(b);
    if (is_t_real(a)) {
      opc->v[1].x = real(a);
      opc->v[CELL_EVALUATOR].fp = opt_p_dd_cc;
      return true;
    }
    if ((slot = opt_float_symbol(sc, a))) {
      opc->v[1].p = slot;
      opc->v[CELL_EVALUATOR].fp = opt_p_dd_sc;
      return true;
    }
  }
  if (is_t_real(a) && (slot = opt_float_symbol(sc, b))) {
    opc->v[1].p = slot;
    opc->v[2].x = real(a);
    opc->v[CELL_EVALUATOR].fp = opt_p_dd_cs;
    return true;
  }
  pc_fallback(sc, pstart);
  return false;
}
