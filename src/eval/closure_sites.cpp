/* Call sites of closures: the classifier rows that pick a closure call's
 * operation by its argument shape and the callee's form, and the resolvers
 * that give a site whose callee was unknown when its body was walked an
 * operation at its first run (or after a failed re-check). A site gets an
 * operation only when may_store_op allows it; otherwise it is left to the
 * general path. */
#include "core/cell.h"
#include "core/lets.h"
#include "core/symbols.h"
#include "data/lists.h"
#include "eval/annotation.h"
#include "eval/c_functions.h"
#include "eval/closure_calls.h"
#include "eval/closure_fx_sites.h"
#include "eval/error.h"
#include "eval/eval_internal.h"
#include "eval/forms.h"
#include "eval/optimize.h"
#include "optimizer/families.h"
#include "optimizer/fx_selection.h"

/* ---- classification ---- */

namespace {

inline bool is_plain_symbol(zv_pointer p) { return is_symbol(p) && !is_keyword(p); }

/* The operation of a call whose arguments are all symbols, constants or fx
 * arguments. The body is always started by the evaluator, so the shapes
 * that would compute a one-form body by its fx function are not chosen. */
opcode_t fixed_shape_op(zv_scheme *sc, zv_pointer expr, zv_pointer func, int32_t nargs, zv_pointer e) {
  zv_pointer body = closure_body(func), args = cdr(expr);
  bool safe = has_flag(func, T_SAFE_CLOSURE), one_form = is_pair(body) && is_null(cdr(body));
  zv_pointer a = car(args);
  if (nargs == 1) {
    if (is_plain_symbol(a)) {
      if (one_form) return safe ? OP_SAFE_CLOSURE_S_O : OP_CLOSURE_S_O;
      return safe ? OP_SAFE_CLOSURE_S : OP_CLOSURE_S;
    }
    if (!one_form) return safe ? OP_SAFE_CLOSURE_A : OP_CLOSURE_A;
    return safe ? OP_SAFE_CLOSURE_A_O : OP_CLOSURE_A_O;
  }
  zv_pointer b = cadr(args);
  if (nargs == 2) {
    if (!is_pair(a) && !is_pair(b) && is_plain_symbol(a)) {
      if (is_plain_symbol(b)) {
        if (one_form) return safe ? OP_SAFE_CLOSURE_SS_O : OP_CLOSURE_SS_O;
        return safe ? OP_SAFE_CLOSURE_SS : OP_CLOSURE_SS;
      }
      if (one_form) return safe ? OP_SAFE_CLOSURE_SC_O : OP_CLOSURE_SC_O;
      return safe ? OP_SAFE_CLOSURE_SC : OP_CLOSURE_SC;
    }
    if (one_form) return safe ? OP_SAFE_CLOSURE_AA_O : OP_CLOSURE_AA_O;
    return safe ? OP_SAFE_CLOSURE_AA : OP_CLOSURE_AA;
  }
  zv_pointer c = caddr(args);
  if (nargs == 3) {
    if (is_plain_symbol(a) && is_plain_symbol(b) && is_plain_symbol(c)) {
      return safe ? OP_SAFE_CLOSURE_3S : OP_CLOSURE_3S;
    }
    if (safe) {
      if (!is_pair(b) && !is_pair(c)) return OP_SAFE_CLOSURE_AGG;
      if (is_plain_symbol(a)) return is_plain_symbol(b) ? OP_SAFE_CLOSURE_SSA : OP_SAFE_CLOSURE_SAA;
      return OP_SAFE_CLOSURE_3A;
    }
    if (is_plain_symbol(b) && is_plain_symbol(c)) return OP_CLOSURE_ASS;
    if (is_plain_symbol(a)) return is_plain_symbol(c) ? OP_CLOSURE_SAS : OP_CLOSURE_SAA;
    if (is_plain_symbol(c)) return OP_CLOSURE_AAS;
    if (is_plain_symbol(b)) return OP_CLOSURE_ASA;
    return OP_CLOSURE_3A;
  }
  bool all_symbols = true;
  for (zv_pointer p = args; is_pair(p); p = cdr(p))
    if (!is_plain_symbol(car(p))) all_symbols = false;
  if (all_symbols && symbols_are_safe(sc, args, e))
    return safe ? OP_SAFE_CLOSURE_NS : (nargs == 4) ? OP_CLOSURE_4S : OP_CLOSURE_NS;
  return safe ? OP_SAFE_CLOSURE_NA : (nargs == 4) ? OP_CLOSURE_4A : OP_CLOSURE_NA;
}

/* Writes the site: op, every argument's fx function, the count and the callee. */
void store_closure_site(zv_scheme *sc, zv_pointer expr, zv_pointer func, int32_t op, int32_t nargs, zv_pointer e) {
  for (zv_pointer p = cdr(expr); is_pair(p); p = cdr(p)) {
    if (is_fxable(sc, car(p)))
      fx_annotate_arg(sc, p, e);
    else
      clear_flag(p, T_HAS_FX);
  }
  set_opt3_count(cdr(expr), nargs);
  set_unsafe_optimize_op(expr, opcode_t(op));
  cache_closure(sc, expr, func);
}

} // namespace

int closure_call_site(zv_scheme *sc, zv_pointer expr, zv_pointer func, int32_t hop, int32_t nargs, zv_pointer e) {
  if (type(func) != T_CLOSURE || has_methods(func) || nargs < 1) return OPT_F;
  /* the hop (no re-check) only for a binding that cannot change: an immutable value alone is no such binding */
  hop = (hop != 0) ? 1 : 0;
  int32_t arity = closure_arity_to_int(sc, func);
  bool all_fx = (fx_count(sc, expr) == nargs);
  if (arity != nargs) {
    /* a closure whose parameter list is one symbol gets the values as a list of their own */
    if (arity == -1 && is_symbol(closure_args(func)) && all_fx && may_store_op(opcode_t(hop + OP_ANY_CLOSURE_NA)))
      store_closure_site(sc, expr, func, hop + OP_ANY_CLOSURE_NA, nargs, e);
    return OPT_F;
  }
  if (!all_fx) {
    int32_t op = hop + OP_ANY_CLOSURE_NP;
    if (may_store_op(opcode_t(op))) store_closure_site(sc, expr, func, op, nargs, e);
    return OPT_F;
  }
  if (closure_fx_site(sc, expr, func, hop, nargs, e)) return OPT_T;
  int32_t op = hop + fixed_shape_op(sc, expr, func, nargs, e);
  if (!may_store_op(opcode_t(op))) return OPT_F;
  store_closure_site(sc, expr, func, op, nargs, e);
  return OPT_F;
}

/* ---- resolution of unknown call sites ---- */

namespace {

/* The head names no binding at all (its value came from the unbound-variable
 * handling): the unbound-variable error. */
void head_check(zv_scheme *sc, zv_pointer code) {
  if (is_symbol(car(code)) && !is_slot(lookup_slot_from(car(code), sc->curlet))) unbound_variable_error(sc, car(code));
}

/* The site loses its annotations and is classified afresh by the general path. */
bool clear_and_reclassify(zv_scheme *sc) {
  head_check(sc, sc->code);
  set_form_op(sc->code, OP_CLEAR_OPTS);
  return true;
}

/* The hop rule of run-time resolution: a head bound once, immutably, at top level. */
int32_t stable_hop(zv_scheme *sc, zv_pointer sym) {
  if (!is_symbol(sym) || symbol_ctr(sym) != 1 || !has_flag(sym, T_GLOBAL)) return 0;
  zv_pointer slot = global_slot(sym);
  (void)sc;
  return (is_slot(slot) && is_immutable(slot)) ? 1 : 0;
}

/* Resolves the site in code for the callee in last_function. */
bool resolve(zv_scheme *sc) {
  zv_pointer code = sc->code, f = sc->last_function;
  if (!f) {
    unbound_variable_error(sc, car(code));
    return true;
  }
  int32_t nargs = 0;
  for (zv_pointer p = cdr(code); is_pair(p); p = cdr(p)) nargs++;
  if (type(f) == T_CLOSURE && !has_methods(f)) {
    head_check(sc, code);
    int32_t hop = stable_hop(sc, car(code));
    /* a row that stores nothing leaves opt1 unlike f: the site is then cleared */
    set_opt1(code, sc->unused);
    if (nargs == 0)
      optimize_thunk(sc, code, f, hop, sc->curlet);
    else
      closure_call_site(sc, code, f, hop, nargs, sc->curlet);
    if (opt1(code) == f) return true;
  }
  if (type(f) == T_MACRO && may_store_op(OP_MACRO_D)) {
    set_form_op(code, OP_MACRO_D);
    return true;
  }
  if (type(f) == T_MACRO_STAR && may_store_op(OP_MACRO_STAR_D)) {
    set_form_op(code, OP_MACRO_STAR_D);
    return true;
  }
  return clear_and_reclassify(sc);
}

} // namespace

bool op_unknown(zv_scheme *sc) { return resolve(sc); }
bool op_unknown_g(zv_scheme *sc) { return resolve(sc); }
bool op_unknown_a(zv_scheme *sc) { return resolve(sc); }
bool op_unknown_gg(zv_scheme *sc) { return resolve(sc); }
bool op_unknown_aa(zv_scheme *sc) { return resolve(sc); }
bool op_unknown_ns(zv_scheme *sc) { return resolve(sc); }
bool op_unknown_na(zv_scheme *sc) { return resolve(sc); }
bool op_unknown_np(zv_scheme *sc) { return resolve(sc); }

bool unknown_any(zv_scheme *sc, zv_pointer f, zv_pointer code) {
  sc->last_function = f;
  zv_pointer old = sc->code;
  sc->code = code;
  bool r = resolve(sc);
  sc->code = old;
  return r;
}
