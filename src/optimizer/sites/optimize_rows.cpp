/* Classifier rows for implicit indexing, call/cc and call-with-exit, the port
 * scopes and map/for-each of a lambda written in place, and closures*.
 * Every row asks may_store_op before it writes anything, so a row whose
 * step is missing or whose family is off leaves the site untouched. */
#include "optimizer/sites/optimize_rows.h"

#include "core/cell.h"
#include "core/constants.h"
#include "core/lets.h"
#include "core/symbols.h"
#include "data/lists.h"
#include "eval/builtin_bodies.h"
#include "eval/c_functions.h"
#include "eval/eval_internal.h"
#include "eval/forms.h"
#include "optimizer/fx/fx_selection.h"
#include "optimizer/sites/optimize.h"
#include "optimizer/values_decision.h"

namespace {

inline bool is_plain_symbol(zv_pointer p) { return is_symbol(p) && !is_keyword(p); }

/* (quote x) exactly. */
inline bool is_quote_form(zv_scheme *sc, zv_pointer p) {
  return is_pair(p) && car(p) == sc->quote_symbol && is_pair(cdr(p)) && is_null(cddr(p));
}

/* A parameter an in-place lambda may bind in a let of the step's own. */
inline bool bindable(zv_pointer p) {
  return is_plain_symbol(p) && !has_flag(p, T_IMMUTABLE) && !has_flag(p, T_POSSIBLY_CONSTANT);
}

/* The parameter list of a lambda is exactly n distinct bindable symbols. */
bool takes_n_params(zv_pointer lambda, int n) {
  zv_pointer params = cadr(lambda);
  zv_pointer seen[2] = {nullptr, nullptr};
  int k = 0;
  for (zv_pointer p = params; is_pair(p); p = cdr(p), k++) {
    if (k >= n || !bindable(car(p))) return false;
    for (int i = 0; i < k; i++)
      if (seen[i] == car(p)) return false;
    if (k < 2) seen[k] = car(p);
    if (!is_pair(cdr(p)) && !is_null(cdr(p))) return false;
  }
  return k == n;
}

/* An in-place lambda whose head still means the lambda syntax here. */
inline bool in_place_lambda(zv_scheme *sc, zv_pointer x, zv_pointer e) {
  return is_ok_lambda(sc, x) && !direct_memq(sc->lambda_symbol, e);
}

/* op may be stored into expr: its step exists, its family is on, and the one
 * decision of several values takes it. */
static inline bool may_install(zv_scheme *sc, opcode_t op, zv_pointer expr) {
  return may_store_op(op) && !op_refused(sc, op, expr);
}

bool store(zv_scheme *sc, zv_pointer expr, opcode_t op, bool safely) {
  return install_op(sc, expr, op, safely ? OP_SAFELY : OP_UNSAFELY);
}

/* The function the C function's chooser picks for n arguments, cached with its entry. */
zv_pointer choose_c(zv_scheme *sc, zv_pointer func, int32_t n, zv_pointer expr) {
  zv_pointer f = c_function_chooser(func)(sc, func, n, expr, true);
  if (!f || (type(f) != T_C_FUNCTION && type(f) != T_C_RST_NO_REQ_FUNCTION)) f = func;
  set_c_function(expr, f);
  return f;
}

bool fx_every(zv_scheme *sc, zv_pointer holders, zv_pointer e) {
  fx_annotate_args(sc, holders, e);
  for (zv_pointer p = holders; is_pair(p); p = cdr(p))
    if (!has_flag(p, T_HAS_FX)) return false;
  return true;
}


/* ---- closures* ----
 * Every shape computes its arguments by their fx functions and binds them
 * through the closure*'s own binder, so the shapes differ only in the
 * codes they are stored as. The unchecked twin comes only from the driver's
 * hop (an immutable binding of the head): an immutable closure* may sit in
 * a binding that can change, and the unchecked twin would go on calling it. */

inline bool has_rest(zv_scheme *sc, zv_pointer f) { return arglist_has_rest(sc, closure_args(f)); }

/* The name of the first parameter ((name default) gives name). */
inline zv_pointer first_param(zv_pointer f) {
  zv_pointer p = car(closure_args(f));
  return is_pair(p) ? car(p) : p;
}

bool closure_star_site(zv_scheme *sc, zv_pointer expr, zv_pointer func, int32_t op, int32_t n, zv_pointer e,
                       opt_t *result) {
  if (!may_store_op(opcode_t(op))) return false;
  if (!fx_every(sc, cdr(expr), e)) return false;
  set_unsafe_optimize_op(expr, opcode_t(op));
  cache_closure(sc, expr, func);
  if (n > 0) set_opt3_count(cdr(expr), n);
  *result = OPT_F;
  return true;
}


} // namespace

/* ---- continuations and port scopes of one argument ---- */

bool scope_one_arg(zv_scheme *sc, zv_pointer expr, zv_pointer func, zv_pointer e, opt_t *result) {
  zv_pointer x = cadr(expr);
  if (is_safe_procedure(func) || !in_place_lambda(sc, x, e)) return false;
  zv_function ff = c_function_call(func);
  if (ff == g_call_cc || ff == g_call_with_exit || ff == g_call_with_output_string) {
    if (!takes_n_params(x, 1)) return false;
    zv_pointer param = car(cadr(x));
    if (ff == g_call_with_output_string) {
      if (!store(sc, expr, OP_CALL_WITH_OUTPUT_STRING, false)) return false;
      set_opt2(expr, cddr(x));
      set_opt3(expr, param);
    } else {
      /* call/cc has no family of its own: it goes with call-with-exit */
      if (!family_on(FAMILY_CATCH_EXIT_CALLS)) return false;
      opcode_t op = (ff == g_call_cc) ? OP_CALL_CC : is_null(cdr(cddr(x))) ? OP_CALL_WITH_EXIT_O : OP_CALL_WITH_EXIT;
      if (!store(sc, expr, op, false)) return false;
      choose_c(sc, func, 1, expr);
      set_opt2(expr, cdr(x));
    }
    mark_symbol_local(sc, param);
    *result = OPT_F;
    return true;
  }
  if (ff == g_with_output_to_string && is_null(cadr(x))) {
    if (!store(sc, expr, OP_WITH_OUTPUT_TO_STRING, false)) return false;
    set_opt2(expr, cddr(x));
    *result = OPT_F;
    return true;
  }
  return false;
}

/* ---- port scopes of two arguments ----
 * The site's function stays in opt1 (a first argument that is not a string
 * runs it); opt2 holds the lambda's body. */

bool port_scope_two_args(zv_scheme *sc, zv_pointer expr, zv_pointer func, zv_pointer e, opt_t *result) {
  zv_pointer a = cadr(expr), b = caddr(expr);
  if (!in_place_lambda(sc, b, e) || !is_fxable(sc, a)) return false;
  zv_function ff = c_function_call(func);
  bool thunk = (ff == g_with_input_from_string || ff == g_with_input_from_file || ff == g_with_output_to_file);
  bool one = (ff == g_call_with_input_string || ff == g_call_with_input_file || ff == g_call_with_output_file);
  if (thunk ? !is_null(cadr(b)) : !(one && takes_n_params(b, 1))) return false;
  if (!store(sc, expr, is_string(a) ? OP_WITH_IO_C : OP_WITH_IO, false)) return false;
  set_opt1(expr, func);
  set_opt2(expr, cddr(b));
  if (one) {
    set_opt3(expr, car(cadr(b)));
    mark_symbol_local(sc, car(cadr(b)));
  }
  *result = OPT_F;
  return true;
}

/* ---- catch of in-place lambdas ----
 * (catch tag (lambda () body ...) (lambda params handler ...)): the thunk's
 * body runs inside a catch frame of the step's own, and the handler is made
 * only when something is caught. With tag #t and a handler whose one form
 * is a datum, its first parameter (the error type) or (car params), no
 * handler is made at all: the catch-all frame holds what it returns (for
 * (car params) the parameter list's symbol, which stands for the type as
 * the first parameter does). */

/* The handler's result that the catch-all frame can give without calling
 * it, or null. */
static zv_pointer catch_all_datum(zv_scheme *sc, zv_pointer handler, zv_pointer e) {
  zv_pointer params = cadr(handler), body = cddr(handler);
  if (!is_null(cdr(body))) return nullptr;
  zv_pointer h = car(body);
  if (!is_pair(h)) {
    if (!is_symbol(h)) return h;
    return (is_pair(params) && h == car(params)) ? h : nullptr;
  }
  if (is_quote_form(sc, h)) return direct_memq(sc->quote_symbol, e) ? nullptr : h;
  if (is_symbol(params) && car(h) == sc->car_symbol && is_pair(cdr(h)) && cadr(h) == params && is_null(cddr(h)) &&
      !direct_memq(sc->car_symbol, e))
    return params;
  return nullptr;
}

bool catch_three_args(zv_scheme *sc, zv_pointer expr, zv_pointer func, zv_pointer e, opt_t *result) {
  zv_pointer tag = cadr(expr), thunk = caddr(expr), handler = car(cdddr(expr));
  if (is_pair(tag) && (!is_quote_form(sc, tag) || direct_memq(sc->quote_symbol, e))) return false;
  if (!in_place_lambda(sc, thunk, e) || !in_place_lambda(sc, handler, e) || !is_null(cadr(thunk))) return false;
  zv_pointer params = cadr(handler);
  if (is_symbol(params) ? !bindable(params) : !takes_n_params(handler, 2)) return false;
  zv_pointer datum = (tag == sc->T) ? catch_all_datum(sc, handler, e) : nullptr;
  if (!datum) {
    if (!store(sc, expr, OP_C_CATCH, false)) return false;
    choose_c(sc, func, 3, expr);
    *result = OPT_F;
    return true;
  }
  zv_pointer body = cddr(thunk);
  opcode_t op = OP_C_CATCH_ALL;
  if (is_null(cdr(body))) op = is_fxable(sc, car(body)) ? OP_C_CATCH_ALL_A : OP_C_CATCH_ALL_O;
  if (!may_store_op(op)) return false;
  if (op == OP_C_CATCH_ALL_A) {
    fx_annotate_arg(sc, body, e);
    if (!has_flag(body, T_HAS_FX)) {
      op = OP_C_CATCH_ALL_O;
      if (!may_store_op(op)) return false;
    }
  }
  store(sc, expr, op, false);
  set_opt1(expr, func);
  set_opt2(expr, datum);
  set_flag(expr, T_HAS_FN);
  set_opt1(cdr(expr), (op == OP_C_CATCH_ALL_O) ? car(body) : body);
  *result = OPT_F;
  return true;
}

/* ---- map and for-each of an in-place lambda ---- */

static bool map_for_each(zv_scheme *sc, zv_pointer expr, zv_pointer func, zv_pointer e, int32_t n_seqs,
                         opt_t *result) {
  zv_pointer lambda = cadr(expr);
  opcode_t op = (n_seqs == 1) ? OP_MAP_FOR_EACH_FA : OP_MAP_FOR_EACH_FAA;
  if (!has_flag(func, T_SAFE_ARGS) || !is_symbol(car(expr)) || car(expr) == sc->values_symbol) return false;
  if (!in_place_lambda(sc, lambda, e) || !takes_n_params(lambda, n_seqs)) return false;
  for (zv_pointer p = cddr(expr); is_pair(p); p = cdr(p))
    if (!is_fxable(sc, car(p))) return false;
  zv_function ff = c_function_call(c_function_chooser(func)(sc, func, n_seqs + 1, expr, false));
  if ((ff != g_map && ff != g_for_each) || !may_install(sc, op, expr)) return false;
  if (!fx_every(sc, cddr(expr), e)) return false;
  choose_c(sc, func, n_seqs + 1, expr);
  set_opt2(expr, (ff == g_for_each) ? reinterpret_cast<zv_pointer>(ff) : nullptr);
  set_opt3(expr, cdr(lambda));
  for (zv_pointer p = cadr(lambda); is_pair(p); p = cdr(p)) mark_symbol_local(sc, car(p));
  store(sc, expr, op, false);
  *result = OPT_F;
  return true;
}

bool map_for_each_two_args(zv_scheme *sc, zv_pointer expr, zv_pointer func, zv_pointer e, opt_t *result) {
  return map_for_each(sc, expr, func, e, 1, result);
}

bool map_for_each_three_args(zv_scheme *sc, zv_pointer expr, zv_pointer func, zv_pointer e, opt_t *result) {
  return map_for_each(sc, expr, func, e, 2, result);
}

/* ---- a semi-safe C function of an in-place lambda and one fx argument ---- */

/* Parameters that evaluating the lambda accepts without complaint: distinct
 * bindable symbols, with a bindable rest symbol or none. */
static bool params_accepted(zv_pointer params) {
  zv_pointer p = params;
  for (; is_pair(p); p = cdr(p)) {
    if (!bindable(car(p))) return false;
    for (zv_pointer q = params; q != p; q = cdr(q))
      if (car(q) == car(p)) return false;
  }
  if (is_null(p)) return true;
  if (!bindable(p)) return false;
  for (zv_pointer q = params; is_pair(q); q = cdr(q))
    if (car(q) == p) return false;
  return true;
}

bool cl_fa_two_args(zv_scheme *sc, zv_pointer expr, zv_pointer func, int32_t hop, zv_pointer e, opt_t *result) {
  zv_pointer lambda = cadr(expr);
  opcode_t op = opcode_t(hop + OP_CL_FA);
  if (!has_flag(func, T_SAFE_ARGS) || !is_symbol(car(expr)) || car(expr) == sc->values_symbol) return false;
  /* a lambda that evaluating would reject (or whose tree is cyclic) stays with the general path */
  if (!in_place_lambda(sc, lambda, e) || !params_accepted(cadr(lambda)) || tree_is_cyclic(sc, lambda)) return false;
  if (!may_install(sc, op, expr)) return false;
  fx_annotate_arg(sc, cddr(expr), e);
  if (!has_flag(cddr(expr), T_HAS_FX)) return false;
  clear_flag(cdr(expr), T_HAS_FX);
  choose_c(sc, func, 2, expr);
  zv_pointer p = cadr(lambda);
  for (; is_pair(p); p = cdr(p)) mark_symbol_local(sc, car(p));
  if (is_symbol(p)) mark_symbol_local(sc, p);
  store(sc, expr, op, false);
  *result = OPT_F;
  return true;
}

/* ---- vectors, lists, lets and *zv* ---- */

bool other_callee_one_arg(zv_scheme *sc, zv_pointer expr, zv_pointer func, int32_t hop, zv_pointer e,
                          opt_t *result) {
  zv_pointer x = cadr(expr);
  if (type(func) == T_CLOSURE_STAR) {
    if (is_null(closure_args(func)) || fx_count(sc, expr) != 1) return false;
    bool safe = has_flag(func, T_SAFE_CLOSURE);
    int32_t op;
    if (safe && closure_star_arity_to_int(sc, func) == 1 && !has_rest(sc, func))
      op = OP_SAFE_CLOSURE_STAR_A1;
    else if (has_simple_args(closure_body(func)) && !has_rest(sc, func))
      op = safe ? OP_SAFE_CLOSURE_STAR_A : OP_CLOSURE_STAR_A;
    else
      op = safe ? OP_SAFE_CLOSURE_STAR_NA_1 : OP_CLOSURE_STAR_NA;
    return closure_star_site(sc, expr, func, hop + op, 1, e, result);
  }
  if ((is_any_vector(func) || is_pair(func)) && is_fxable(sc, x)) {
    if (!fx_every(sc, cdr(expr), e)) return false;
    if (!store(sc, expr, is_pair(func) ? OP_IMPLICIT_PAIR_REF_A : OP_IMPLICIT_VECTOR_REF_A, false)) return false;
    set_opt3_count(cdr(expr), 1);
    *result = OPT_T;
    return true;
  }
  if (func == sc->zv_let && ((is_quote_form(sc, x) && is_symbol(cadr(x))) || is_keyword(x))) {
    zv_pointer sym = is_pair(x) ? cadr(x) : x;
    if (is_keyword(sym)) sym = keyword_symbol(sym);
    if (!store(sc, expr, OP_IMPLICIT_ZV_LET_REF_S, true)) return false;
    set_opt3(expr, sym);
    *result = OPT_T;
    return true;
  }
  if (is_let(func) && func != sc->zv_let) {
    if (is_quote_form(sc, x)) {
      if (!store(sc, expr, OP_IMPLICIT_LET_REF_C, false)) return false;
      set_opt3(expr, cadr(x));
      *result = OPT_T;
      return true;
    }
    if (is_fxable(sc, x)) {
      if (!fx_every(sc, cdr(expr), e)) return false;
      if (!store(sc, expr, OP_IMPLICIT_LET_REF_A, false)) return false;
      set_opt3(expr, x);
      set_opt3_count(cdr(expr), 1);
      *result = OPT_T;
      return true;
    }
  }
  return false;
}

bool other_callee_two_args(zv_scheme *sc, zv_pointer expr, zv_pointer func, int32_t hop, zv_pointer e,
                           opt_t *result) {
  if (type(func) == T_CLOSURE_STAR && fx_count(sc, expr) == 2) {
    int32_t n = closure_star_arity_to_int(sc, func);
    bool safe = has_flag(func, T_SAFE_CLOSURE);
    zv_pointer a = cadr(expr);
    int32_t op;
    if (n == 1 && is_keyword(a) && keyword_symbol(a) == first_param(func))
      op = safe ? OP_SAFE_CLOSURE_STAR_KA : OP_CLOSURE_STAR_KA;
    else if (has_simple_args(closure_body(func)) && n == 2)
      op = !safe ? OP_CLOSURE_STAR_NA
                 : is_null(cdr(closure_body(func))) ? OP_SAFE_CLOSURE_STAR_AA_O : OP_SAFE_CLOSURE_STAR_AA;
    else
      op = safe ? OP_SAFE_CLOSURE_STAR_NA_2 : OP_CLOSURE_STAR_NA;
    return closure_star_site(sc, expr, func, hop + op, 2, e, result);
  }
  if ((is_any_vector(func) || is_pair(func)) && is_fxable(sc, cadr(expr)) && is_fxable(sc, caddr(expr))) {
    if (!fx_every(sc, cdr(expr), e)) return false;
    if (!store(sc, expr, is_pair(func) ? OP_IMPLICIT_PAIR_REF_AA : OP_IMPLICIT_VECTOR_REF_AA, false)) return false;
    set_opt3_count(cdr(expr), 2);
    *result = OPT_T;
    return true;
  }
  return false;
}

bool other_callee_n_args(zv_scheme *sc, zv_pointer expr, zv_pointer func, int32_t hop, int32_t args, zv_pointer e,
                         opt_t *result) {
  if (type(func) != T_CLOSURE_STAR || !has_simple_args(closure_body(func))) return false;
  int32_t n = closure_star_arity_to_int(sc, func);
  if (n == 0 || n == 1 || fx_count(sc, expr) != args) return false;
  bool safe = has_flag(func, T_SAFE_CLOSURE);
  int32_t op = (safe && args == 3 && n == 3) ? OP_SAFE_CLOSURE_STAR_3A : safe ? OP_SAFE_CLOSURE_STAR_NA : OP_CLOSURE_STAR_NA;
  return closure_star_site(sc, expr, func, hop + op, args, e, result);
}
