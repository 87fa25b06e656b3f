/* Object cells that call a safe C function through its generic entry, on
 * two, three or up to ten arguments, with argument lists the interpreter
 * keeps for reuse; and the bridge that runs a closure call through the fx
 * evaluator chosen for it. A call that may change state (a host's
 * function, a store, a port, a closure) is built only where
 * cell_effect_allowed says so; a built-in that only computes may stand
 * anywhere, since a bailed chain's second run on the general path makes
 * its fresh result again without anyone seeing the first. */
#include "core/lets.h"
#include "core/protect.h"
#include "core/scratch.h"
#include "core/symbols.h"
#include "data/lists.h"
#include "data/string_ops.h"
#include "data/strings.h"
#include "eval/c_functions.h"
#include "eval/eval_internal.h"
#include "io/ports.h"
#include "optimizer/cells/cells.h"
#include "optimizer/fx/fx_selection.h"
#include "optimizer/hooks.h"
#include "optimizer/sites/optimize.h"

#define BAILED(o) cell_bailed((o)->sc)

/* ---- which functions a cell may call ---- */

/* The built-ins whose typed implementations count as computing only, but
 * whose calls store into their arguments, move a port or a random state,
 * or return several values (which a cell cannot splice as the general
 * path does). */
static bool builtin_changes_state(zv_scheme *sc, zv_pointer f) {
  zv_pointer syms[] = {sc->vector_set_symbol,     sc->int_vector_set_symbol, sc->float_vector_set_symbol,
                       sc->byte_vector_set_symbol, sc->list_set_symbol,       sc->string_set_symbol,
                       sc->set_car_symbol,        sc->set_cdr_symbol,        sc->hash_table_set_symbol,
                       sc->let_set_symbol,        sc->display_symbol,        sc->write_symbol,
                       sc->write_char_symbol,     sc->write_string_symbol,   sc->newline_symbol,
                       sc->read_char_symbol,      sc->read_line_symbol,      sc->random_symbol,
                       sc->iterate_symbol,        sc->copy_symbol,           sc->values_symbol};
  for (zv_pointer sym : syms) {
    zv_pointer b = builtin_value(sym);
    if (b && (b == f || (is_c_function(b) && c_function_call(b) == c_function_call(f)))) return true;
  }
  return false;
}

/* f is a built-in whose every registered typed implementation computes
 * only, and its generic entry does no more than they do. */
static bool generic_computes_only(zv_scheme *sc, zv_pointer f) {
  bool any = false;
#define ZV_PURE_KIND(kind, tkind, result, params, api) \
  if (void *impl = opt_func(f, o_##kind)) {            \
    if (!cell_pure_impl(impl)) return false;           \
    any = true;                                        \
  }
  ZV_OPT_KINDS(ZV_PURE_KIND)
#undef ZV_PURE_KIND
  return any && !builtin_changes_state(sc, f);
}

/* A safe C function whose arity admits nargs, that cannot run zv-optimize
 * (which would compile over the running chain), called where a change of
 * state is allowed or computing only. */
static bool generic_call_allowed(zv_scheme *sc, opt_info *opc, zv_pointer f, zv_int nargs, zv_pointer car_x) {
  if (!is_safe_procedure(f) || c_function_call(f) == g_optimize || cell_call_refused(sc, car_x, true)) return false;
  if (c_function_required_args(f) > nargs || c_function_all_args(f) < nargs) return false;
  return generic_computes_only(sc, f) || cell_effect_allowed(sc, opc);
}

/* The generic entry the function's chooser picks for this call. A
 * substring or port text that borrows its bytes is replaced by the copying
 * form: a cell's result may be stored, consed or returned, and the borrowed
 * wrapper is handed out again by later calls. */
static zv_function call_entry(zv_scheme *sc, zv_pointer f, zv_int nargs, zv_pointer form) {
  zv_pointer g = c_function_chooser(f)(sc, f, int32_t(nargs), form, false);
  if (!is_c_function(g)) return nullptr;
  zv_function fn = c_function_call(g);
  if (fn == g_substring_uncopied) return g_substring;
  if (fn == g_get_output_string_uncopied) return g_get_output_string;
  return fn;
}

/* A constant operand: a value with methods would run Scheme code. */
static inline bool plain_constant(zv_pointer x) { return !has_methods(x); }

/* The value of an operand read at run time, or null after a bail: a value
 * with methods would run Scheme code inside the chain. */
static inline zv_pointer plain(opt_info *o, zv_pointer x) {
  if (BAILED(o)) return nullptr;
  if (has_methods(x)) [[unlikely]] {
    cell_bail(o->sc);
    return nullptr;
  }
  return x;
}

#define SLOT(o, k) slot_value((o)->v[k].p)
#define CHILD(o, rec, fn) (o)->v[fn].fp((o)->v[rec].o1)

/* ---- two arguments ---- */

/* The evaluator's own two- and three-element lists for safe C calls, which
 * the collector marks and no safe function keeps. */
static inline zv_pointer args2(zv_scheme *sc, zv_pointer a, zv_pointer b) {
  set_car(sc->t2_1, a);
  set_car(sc->t2_2, b);
  return sc->t2_1;
}
static inline zv_pointer args3(zv_scheme *sc, zv_pointer a, zv_pointer b, zv_pointer c) {
  set_car(sc->t3_1, a);
  set_car(sc->t3_2, b);
  set_car(sc->t3_3, c);
  return sc->t3_1;
}

zv_pointer opt_p_call_ss(opt_info *o) {
  zv_pointer a = plain(o, SLOT(o, 1)), b = a ? plain(o, SLOT(o, 2)) : nullptr;
  return b ? o->v[3].call(o->sc, args2(o->sc, a, b)) : o->sc->F;
}

zv_pointer opt_p_call_sc(opt_info *o) {
  zv_pointer a = plain(o, SLOT(o, 1));
  return a ? o->v[3].call(o->sc, args2(o->sc, a, o->v[2].p)) : o->sc->F;
}

/* A child's fresh value waits in a protection frame while the function runs. */
static inline zv_pointer call_holding(zv_scheme *sc, zv_function f, zv_pointer held, zv_pointer args) {
  gc_hold(sc, held);
  zv_pointer r = f(sc, args);
  gc_unprotect_via_stack(sc);
  return r;
}

zv_pointer opt_p_call_sf(opt_info *o) {
  zv_pointer b = plain(o, CHILD(o, 10, 11));
  zv_pointer a = b ? plain(o, SLOT(o, 1)) : nullptr;
  return a ? call_holding(o->sc, o->v[3].call, b, args2(o->sc, a, b)) : o->sc->F;
}

zv_pointer opt_p_call_fs(opt_info *o) {
  zv_pointer a = plain(o, CHILD(o, 10, 11));
  zv_pointer b = a ? plain(o, SLOT(o, 1)) : nullptr;
  return b ? call_holding(o->sc, o->v[3].call, a, args2(o->sc, a, b)) : o->sc->F;
}

/* The first value waits in a protection frame while the second child runs
 * (it may make any number of cells) and while the function runs. */
zv_pointer opt_p_call_ff(opt_info *o) {
  zv_scheme *sc = o->sc;
  zv_pointer a = plain(o, CHILD(o, 10, 11));
  if (!a) return sc->F;
  gc_hold(sc, a);
  zv_pointer b = plain(o, CHILD(o, 8, 9));
  zv_pointer r = b ? call_holding(sc, o->v[3].call, b, args2(sc, a, b)) : sc->F;
  gc_unprotect_via_stack(sc);
  return r;
}

/* ---- three arguments ---- */

zv_pointer opt_p_call_sss(opt_info *o) {
  zv_pointer a = plain(o, SLOT(o, 1)), b = a ? plain(o, SLOT(o, 2)) : nullptr;
  zv_pointer c = b ? plain(o, SLOT(o, 3)) : nullptr;
  return c ? o->v[4].call(o->sc, args3(o->sc, a, b, c)) : o->sc->F;
}

zv_pointer opt_p_call_css(opt_info *o) {
  zv_pointer b = plain(o, SLOT(o, 2)), c = b ? plain(o, SLOT(o, 3)) : nullptr;
  return c ? o->v[4].call(o->sc, args3(o->sc, o->v[1].p, b, c)) : o->sc->F;
}

zv_pointer opt_p_call_ssf(opt_info *o) {
  zv_pointer c = plain(o, CHILD(o, 5, 6));
  zv_pointer a = c ? plain(o, SLOT(o, 1)) : nullptr;
  zv_pointer b = a ? plain(o, SLOT(o, 2)) : nullptr;
  return b ? call_holding(o->sc, o->v[4].call, c, args3(o->sc, a, b, c)) : o->sc->F;
}

/* Each value waits in a protection frame while the later children run. */
zv_pointer opt_p_call_ppp(opt_info *o) {
  zv_scheme *sc = o->sc;
  zv_pointer a = plain(o, CHILD(o, 3, 4));
  if (!a) return sc->F;
  gc_hold(sc, a);
  zv_pointer b = plain(o, CHILD(o, 5, 6));
  zv_pointer r = sc->F;
  if (b) {
    gc_hold(sc, b);
    zv_pointer c = plain(o, CHILD(o, 10, 11));
    if (c) r = call_holding(sc, o->v[2].call, c, args3(sc, a, b, c));
    gc_unprotect_via_stack(sc);
  }
  gc_unprotect_via_stack(sc);
  return r;
}

/* ---- a substring lent to a comparison ----
 * (substring s i e) as the second argument of a string=? that compares it
 * at once and keeps it nowhere: the bytes of s are lent through one of the
 * interpreter's string wrappers instead of copied. Only the comparison
 * that asked for it (opt_substring_equal_sf) ever runs this cell, and
 * nothing runs between the lending and the reading. The operands are read
 * left to right, as the general path evaluates them; anything the general
 * path would refuse (another type now, an index out of range) is a bail,
 * and the general path raises its own error. */

zv_pointer opt_p_substring_uncopied_ssf(opt_info *o) {
  zv_scheme *sc = o->sc;
  zv_pointer s = SLOT(o, 1);
  zv_int start = cell_slot_integer(o, o->v[2].p);
  zv_int end = o->v[6].fi(o->v[5].o1);
  if (BAILED(o) || type(s) != T_STRING || start < 0 || end < start || end > string_length(s)) [[unlikely]] {
    cell_bail(sc);
    return sc->F;
  }
  return wrap_string(sc, string_value(s) + start, end - start);
}

/* The lent substring, for the record the comparison named in the pool:
 * a string variable, an integer variable and an integer chain. */
static bool p_substring_uncopied_ok(zv_scheme *sc, opt_info *opc, zv_pointer s_func, zv_pointer car_x) {
  if (cell_pool_of(sc)->lend_substring != opc || !is_safe_procedure(s_func) || c_function_call(s_func) != g_substring)
    return false;
  zv_pointer a = car(cdr(car_x)), b = car(cdr(cdr(car_x))), c = car(cdr(cdr(cdr(car_x))));
  if (!is_symbol(a) || !is_symbol(b) || is_symbol(c)) return false;
  zv_pointer sa = opt_simple_symbol(sc, a), sb = opt_integer_symbol(sc, b);
  if (!sa || !sb || !is_string(slot_value(sa))) return false;
  int32_t start = sc->pc;
  opt_info *child = sc->opts[start];
  if (!int_optimize(sc, cdr(cdr(cdr(car_x))))) {
    pc_fallback(sc, start);
    return false;
  }
  opc->v[1].p = sa;
  opc->v[2].p = sb;
  opc->v[5].o1 = child;
  opc->v[6].fi = child->v[CELL_EVALUATOR].fi;
  opc->v[CELL_EVALUATOR].fp = opt_p_substring_uncopied_ssf;
  return true;
}

/* ---- any count ----
 * The argument list is lent by the cache of reusable lists (the lender's
 * depth is recorded, so an error that leaves the chain releases it where
 * it lands); a fresh heap list, when the cached one is busy, waits in a
 * protection frame. The record of the list lent last is put back as found
 * when this one is given back, for the lender outside. */

zv_pointer opt_p_call_any(opt_info *o) {
  zv_scheme *sc = o->sc;
  zv_int n = o->v[1].i;
  int32_t outer = sc->current_safe_list;
  zv_pointer lst = safe_list_if_possible(sc, n);
  bool fresh = in_heap(lst);
  if (fresh) {
    sc->current_safe_list = outer;
    gc_hold(sc, lst);
  }
  zv_pointer p = lst;
  bool ok = true;
  for (zv_int k = 0; k < n; k++, p = cdr(p)) {
    opt_info *child = o->v[3 + k].o1;
    zv_pointer x = plain(o, child->v[CELL_EVALUATOR].fp(child));
    if (!x) {
      ok = false;
      break;
    }
    set_car(p, x);
  }
  zv_pointer r = ok ? o->v[2].call(sc, lst) : sc->F;
  if (fresh)
    gc_unprotect_via_stack(sc);
  else
    clear_flag(lst, T_IN_USE);
  sc->current_safe_list = outer;
  return r;
}

/* ---- the fx bridge ---- */

zv_pointer opt_p_fx_any(opt_info *o) { return o->v[1].call(o->sc, o->v[2].p); }

/* ---- compilers ---- */

/* The slot of a symbol operand (bound, no methods now), or null. */
static inline zv_pointer operand_slot(zv_scheme *sc, zv_pointer x) {
  return is_symbol(x) ? opt_simple_symbol(sc, x) : nullptr;
}

bool p_call_pp_ok(zv_scheme *sc, opt_info *opc, zv_pointer s_func, zv_pointer car_x, int32_t pstart) {
  pc_fallback(sc, pstart);
  if (!generic_call_allowed(sc, opc, s_func, 2, car_x)) return false;
  zv_function g = call_entry(sc, s_func, 2, car_x);
  if (!g) return false;
  opc->v[3].call = g;
  zv_pointer a = car(cdr(car_x)), b = car(cdr(cdr(car_x)));
  if (is_symbol(a)) {
    zv_pointer slot = operand_slot(sc, a);
    if (!slot) {
      pc_fallback(sc, pstart);
      return false;
    }
    opc->v[1].p = slot;
    if (is_symbol(b)) {
      zv_pointer sb = operand_slot(sc, b);
      if (!sb) {
        pc_fallback(sc, pstart);
        return false;
      }
      opc->v[2].p = sb;
      opc->v[CELL_EVALUATOR].fp = opt_p_call_ss;
      return true;
    }
    if (is_pair(b)) {
      if (cell_optimize(sc, cdr(cdr(car_x)))) {
        opc->v[10].o1 = sc->opts[pstart];
        opc->v[11].fp = sc->opts[pstart]->v[CELL_EVALUATOR].fp;
        opc->v[CELL_EVALUATOR].fp = opt_p_call_sf;
        return true;
      }
      pc_fallback(sc, pstart);
    } else if (plain_constant(b)) {
      opc->v[2].p = b;
      opc->v[CELL_EVALUATOR].fp = opt_p_call_sc;
      return true;
    }
  }
  opc->v[10].o1 = sc->opts[sc->pc];
  if (!cell_optimize(sc, cdr(car_x))) {
    pc_fallback(sc, pstart);
    return false;
  }
  opc->v[11].fp = opc->v[10].o1->v[CELL_EVALUATOR].fp;
  if (is_symbol(b)) {
    zv_pointer sb = operand_slot(sc, b);
    if (!sb) {
      pc_fallback(sc, pstart);
      return false;
    }
    opc->v[1].p = sb;
    opc->v[CELL_EVALUATOR].fp = opt_p_call_fs;
    return true;
  }
  opc->v[8].o1 = sc->opts[sc->pc];
  if (!cell_optimize(sc, cdr(cdr(car_x)))) {
    pc_fallback(sc, pstart);
    return false;
  }
  opc->v[9].fp = opc->v[8].o1->v[CELL_EVALUATOR].fp;
  opc->v[CELL_EVALUATOR].fp = opt_p_call_ff;
  return true;
}

/* The simple shapes: variables and a leading constant, or two variables
 * and a child; false (pc as on entry) when they do not apply. */
static bool p_call_ppp_simple(zv_scheme *sc, opt_info *opc, zv_pointer car_x, zv_function g) {
  int32_t start = sc->pc;
  zv_pointer a = car(cdr(car_x)), b = car(cdr(cdr(car_x))), c = car(cdr(cdr(cdr(car_x))));
  bool a_slot = is_symbol(a);
  if (a_slot) {
    zv_pointer slot = operand_slot(sc, a);
    if (!slot) return false;
    opc->v[1].p = slot;
  } else if (plain_constant(a))
    opc->v[1].p = a;
  else
    return false;
  zv_pointer sb = operand_slot(sc, b);
  if (!sb) return false;
  opc->v[2].p = sb;
  if (is_symbol(c)) {
    zv_pointer sc3 = operand_slot(sc, c);
    if (!sc3) return false;
    opc->v[3].p = sc3;
    opc->v[4].call = g;
    opc->v[CELL_EVALUATOR].fp = a_slot ? opt_p_call_sss : opt_p_call_css;
    return true;
  }
  if (!a_slot) return false;
  opt_info *child = sc->opts[sc->pc];
  if (!cell_optimize(sc, cdr(cdr(cdr(car_x))))) {
    pc_fallback(sc, start);
    return false;
  }
  opc->v[4].call = g;
  opc->v[5].o1 = child;
  opc->v[6].fp = child->v[CELL_EVALUATOR].fp;
  opc->v[CELL_EVALUATOR].fp = opt_p_call_ssf;
  return true;
}

bool p_call_ppp_ok(zv_scheme *sc, opt_info *opc, zv_pointer s_func, zv_pointer car_x) {
  int32_t start = sc->pc;
  if (p_substring_uncopied_ok(sc, opc, s_func, car_x)) return true;
  if (!generic_call_allowed(sc, opc, s_func, 3, car_x)) return false;
  zv_function g = call_entry(sc, s_func, 3, car_x);
  if (!g) return false;
  if (!is_pair(car(cdr(car_x))) && p_call_ppp_simple(sc, opc, car_x, g)) return true;
  static const int rec[3] = {3, 5, 10};
  zv_pointer p = cdr(car_x);
  for (int k = 0; k < 3; k++, p = cdr(p)) {
    opt_info *child = sc->opts[sc->pc];
    if (!cell_optimize(sc, p)) {
      pc_fallback(sc, start);
      return false;
    }
    opc->v[rec[k]].o1 = child;
    opc->v[rec[k] + 1].fp = child->v[CELL_EVALUATOR].fp;
  }
  opc->v[2].call = g;
  opc->v[CELL_EVALUATOR].fp = opt_p_call_ppp;
  return true;
}

bool p_call_any_ok(zv_scheme *sc, opt_info *opc, zv_pointer s_func, zv_pointer car_x, zv_int len) {
  if (len < 2 || len > 11) return false;
  zv_int n = len - 1;
  if (!generic_call_allowed(sc, opc, s_func, n, car_x)) return false;
  zv_function g = call_entry(sc, s_func, n, car_x);
  if (!g) return false;
  opc->v[1].i = n;
  zv_int k = 0;
  zv_pointer p = cdr(car_x);
  for (; is_pair(p); p = cdr(p), k++) {
    opc->v[3 + k].o1 = sc->opts[sc->pc];
    if (!cell_optimize(sc, p)) return false;
  }
  if (!is_null(p) || k != n) return false;
  opc->v[2].call = g;
  opc->v[CELL_EVALUATOR].fp = opt_p_call_any;
  return true;
}

/* A closure's body may do anything, so the bridge stands only where a
 * change of state is allowed. */
bool p_fx_any_ok(zv_scheme *sc, opt_info *opc, zv_pointer holder) {
  if (!cell_effect_allowed(sc, opc) || cell_call_refused(sc, car(holder), true)) return false;
  zv_function f = has_flag(holder, T_HAS_FX) ? fx_proc(holder) : fx_choose(sc, holder, sc->curlet, let_symbol_is_safe);
  if (!f) return false;
  opc->v[CELL_EVALUATOR].fp = opt_p_fx_any;
  opc->v[1].call = f;
  opc->v[2].p = car(holder);
  return true;
}
