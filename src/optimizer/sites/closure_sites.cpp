/* Call sites of closures: the classifier rows that pick a closure call's
 * operation by its argument shape and the callee's form (also used by the
 * resolvers of unknown call sites, resolve_sites.cpp). A site gets an
 * operation only when may_store_op allows it; otherwise it is left to the
 * general path. */
#include "core/cell.h"
#include "core/lets.h"
#include "core/symbols.h"
#include "data/lists.h"
#include "data/numbers.h"
#include "optimizer/annotation.h"
#include "eval/c_functions.h"
#include "optimizer/steps/closure_calls.h"
#include "optimizer/sites/closure_fx_sites.h"
#include "eval/error.h"
#include "eval/eval_internal.h"
#include "eval/forms.h"
#include "core/c_function_record.h"
#include "io/format.h"
#include "io/printer.h"
#include "optimizer/sites/optimize.h"
#include "optimizer/families.h"
#include "optimizer/fx/fx_evaluators.h"
#include "optimizer/fx/fx_selection.h"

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

/* A parameter a lambda written at a call may bind: a plain symbol that is
 * neither immutable nor possibly a constant. */
inline bool bindable(zv_pointer p) {
  return is_plain_symbol(p) && !has_flag(p, T_IMMUTABLE) && !has_flag(p, T_POSSIBLY_CONSTANT);
}

/* (lambda params body ...) whose head still means the lambda syntax and
 * whose parameters evaluating it would accept without complaint: distinct
 * bindable symbols, a dotted tail or a lone rest symbol among them. Any
 * other lambda is left to the general path, which reports its faults when
 * it is evaluated. */
bool lambda_at_call(zv_scheme *sc, zv_pointer x, zv_pointer e) {
  if (!is_ok_lambda(sc, x) || (is_pair(e) && direct_memq(sc->lambda_symbol, e))) return false;
  zv_pointer params = cadr(x);
  int n = 0;
  for (zv_pointer p = params; is_pair(p); p = cdr(p), n++) {
    if (n >= 8 || !bindable(car(p))) return false;
    for (zv_pointer q = params; q != p; q = cdr(q))
      if (car(q) == car(p)) return false;
    zv_pointer tail = cdr(p);
    if (!is_pair(tail) && !is_null(tail)) {
      if (!bindable(tail)) return false;
      for (zv_pointer q = params; is_pair(q); q = cdr(q))
        if (car(q) == tail) return false;
    }
  }
  return is_pair(params) || is_null(params) || bindable(params);
}

/* The operation of a call with an argument that only the evaluator can
 * compute (P): one or two arguments by their shape, three or four of any
 * kind, or any number. */
opcode_t evaluated_shape_op(zv_scheme *sc, zv_pointer expr, zv_pointer func, int32_t nargs, zv_pointer e) {
  zv_pointer body = closure_body(func);
  bool safe = has_flag(func, T_SAFE_CLOSURE), one_form = is_pair(body) && is_null(cdr(body));
  if (nargs == 1) {
    if (!safe) return OP_CLOSURE_P;
    return (one_form && has_flag(body, T_HAS_FX) && fx_proc(body)) ? OP_SAFE_CLOSURE_P_A : OP_SAFE_CLOSURE_P;
  }
  if (nargs == 2) {
    zv_pointer a = cadr(expr), b = caddr(expr);
    if (is_fxable(sc, a)) return safe ? OP_SAFE_CLOSURE_AP : OP_CLOSURE_AP;
    bool fb = is_fxable(sc, b);
    if (fb && one_form && lambda_at_call(sc, a, e)) return OP_CLOSURE_FA;
    if (fb) return safe ? OP_SAFE_CLOSURE_PA : OP_CLOSURE_PA;
    return safe ? OP_SAFE_CLOSURE_PP : OP_CLOSURE_PP;
  }
  if (nargs == 3) return OP_ANY_CLOSURE_3P;
  if (nargs == 4) return OP_ANY_CLOSURE_4P;
  return OP_ANY_CLOSURE_NP;
}

/* (f (lambda ...) a): opt2 holds the lambda's parameters and body. The
 * closures made from it are never safe: no own let is laid out for them. */
void store_fa_site(zv_scheme *sc, zv_pointer expr, zv_pointer func, int32_t op, zv_pointer e) {
  zv_pointer lambda = cadr(expr);
  clear_flag(cdr(expr), T_HAS_FX);
  fx_annotate_arg(sc, cddr(expr), e);
  set_opt2(expr, cdr(lambda));
  clear_flag(cddr(lambda), T_SAFE_CLOSURE);
  for (zv_pointer p = cadr(lambda); is_pair(p); p = cdr(p)) mark_symbol_local(sc, car(p));
  set_opt3_count(cdr(expr), 2);
  set_unsafe_optimize_op(expr, opcode_t(op));
  cache_closure(sc, expr, func);
}

/* The argument of C call form b after its first, quoted or not. */
inline zv_pointer second_constant(zv_scheme *sc, zv_pointer b) {
  zv_pointer c = caddr(b);
  return (is_pair(c) && car(c) == sc->quote_symbol && is_pair(cdr(c)) && quote_is_the_syntax(sc)) ? cadr(c) : c;
}

/* Body call b's built-in looks at the current let as it runs: the printer
 * writes a built-in as #_name where that let rebinds the name, and these
 * read variables from it. Such a body runs in the closure's own let, so no
 * shape that skips the let takes it. */
static bool reads_current_let(zv_scheme *sc, zv_pointer b, zv_pointer func) {
  zv_pointer head = car(b);
  if (!is_symbol(head)) return true;
  zv_pointer f = lookup_from(sc, head, closure_let(func));
  if (!f || !is_c_function(f)) return true;
  zv_pointer base = c_function_base(f);
  zv_function g = c_function_call(base ? base : f);
  return g == g_object_to_string || g == g_format || g == g_write || g == g_display || g == g_symbol_to_value ||
         g == g_is_defined;
}

/* A one-argument call of safe closure func whose body is one C call on the
 * parameter (and a constant): the shape that computes the whole call by one
 * fx function, written over the one-form-has-fx shape already stored. While
 * that fx function is off the site keeps the shape it has, whose step
 * computes the body by the body's own fx function. */
void one_c_call_shape(zv_scheme *sc, zv_pointer expr, zv_pointer func, int32_t hop) {
  zv_pointer body = closure_body(func), params = closure_args(func);
  if (!has_flag(func, T_SAFE_CLOSURE) || !is_pair(body) || !is_null(cdr(body)) || !is_pair(params)) return;
  zv_pointer b = car(body);
  if (!is_pair(b) || !has_flag(body, T_HAS_FX) || !fx_proc(body) || !is_pair(cdr(b)) || cadr(b) != car(params) ||
      reads_current_let(sc, b, func))
    return;
  opcode_t bop = optimize_op(b);
  bool sym = is_plain_symbol(cadr(expr));
  zv_function fx = nullptr;
  int32_t op;
  if (bop == HOP_SAFE_C_S && sym && is_null(cddr(b))) {
    op = hop + OP_SAFE_CLOSURE_S_TO_S;
    fx = FX_IF_ON(fx_safe_closure_s_to_s);
  } else if (bop == HOP_SAFE_C_SC && is_pair(cddr(b)) && is_null(cdddr(b))) {
    bool vref = is_symbol(car(b)) && car(b) == sc->vector_ref_symbol && has_flag(car(b), T_GLOBAL);
    zv_pointer c = second_constant(sc, b);
    if (sym) {
      op = hop + OP_SAFE_CLOSURE_S_TO_SC;
      fx = vref ? FX_IF_ON(fx_safe_closure_s_to_vref) : FX_IF_ON(fx_safe_closure_s_to_sc);
      if (is_integer(c) && integer(c) == 1) {
        if (car(b) == sc->subtract_symbol) fx = FX_IF_ON(fx_safe_closure_s_to_sub1);
        if (car(b) == sc->add_symbol) fx = FX_IF_ON(fx_safe_closure_s_to_add1);
      }
    } else {
      op = hop + OP_SAFE_CLOSURE_A_TO_SC;
      fx = vref ? FX_IF_ON(fx_safe_closure_a_to_vref) : FX_IF_ON(fx_safe_closure_a_to_sc);
    }
  } else
    return;
  if (!fx || !may_store_op(opcode_t(op))) return;
  if (op - hop != OP_SAFE_CLOSURE_S_TO_S) set_opt3(cdr(expr), second_constant(sc, b));
  set_safe_optimize_op(expr, opcode_t(op));
  /* the whole call's fx function: in the argument's holder for a symbol
   * argument (which needs none of its own), in the site for an fx one */
  set_fx_proc((op - hop == OP_SAFE_CLOSURE_A_TO_SC) ? expr : cdr(expr), fx);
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
  refresh_stale_callee(sc, func);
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
    int32_t op = hop + evaluated_shape_op(sc, expr, func, nargs, e);
    if (!may_store_op(opcode_t(op))) op = hop + OP_ANY_CLOSURE_NP;
    if (!may_store_op(opcode_t(op))) return OPT_F;
    if (op - hop == OP_CLOSURE_FA)
      store_fa_site(sc, expr, func, op, e);
    else
      store_closure_site(sc, expr, func, op, nargs, e);
    return OPT_F;
  }
  if (closure_fx_site(sc, expr, func, hop, nargs, e)) {
    /* a body that is one C call on the parameter is computed without binding it */
    if (nargs == 1) one_c_call_shape(sc, expr, func, hop);
    return OPT_T;
  }
  int32_t op = hop + fixed_shape_op(sc, expr, func, nargs, e);
  if (!may_store_op(opcode_t(op))) return OPT_F;
  store_closure_site(sc, expr, func, op, nargs, e);
  return OPT_F;
}
