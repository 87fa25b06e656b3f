/* Call sites of safe closures whose body is one fx-computed form: the rows
 * that give such a call the operation whose unchecked twin an fx evaluator
 * computes, so that the call is safely optimized. */
#include "optimizer/sites/closure_fx_sites.h"

#include "core/lets.h"
#include "core/symbols.h"
#include "data/lists.h"
#include "optimizer/annotation.h"
#include "eval/eval_internal.h"
#include "eval/forms.h"
#include "optimizer/sites/optimize.h"
#include "optimizer/fx/fx_selection.h"

namespace {

inline bool is_plain_symbol(zv_pointer p) { return is_symbol(p) && !is_keyword(p); }

/* The shape of the call, by its arguments; OP_UNOPT when no row fits. */
opcode_t fx_shape(zv_pointer expr, int32_t nargs) {
  zv_pointer args = cdr(expr);
  bool s1 = is_plain_symbol(car(args));
  switch (nargs) {
  case 1: return s1 ? OP_SAFE_CLOSURE_S_A : OP_SAFE_CLOSURE_A_A;
  case 2:
    if (s1 && is_plain_symbol(cadr(args))) return OP_SAFE_CLOSURE_SS_A;
    /* a symbol and a constant keep the SC shapes, whose body the loop starts */
    return (s1 && !is_pair(cadr(args))) ? OP_UNOPT : OP_SAFE_CLOSURE_AA_A;
  case 3:
    if (s1 && is_plain_symbol(cadr(args)) && is_plain_symbol(caddr(args))) return OP_SAFE_CLOSURE_3S_A;
    return OP_UNOPT;
  default: return OP_UNOPT;
  }
}

} // namespace

bool closure_fx_site(zv_scheme *sc, zv_pointer expr, zv_pointer func, int32_t hop, int32_t nargs, zv_pointer e) {
  if (type(func) != T_CLOSURE || !has_flag(func, T_SAFE_CLOSURE) || has_methods(func)) return false;
  zv_pointer body = closure_body(func);
  if (!is_pair(body) || !is_null(cdr(body)) || !is_fxable(sc, car(body))) return false;
  opcode_t shape = fx_shape(expr, nargs);
  if (shape == OP_UNOPT) return false;
  opcode_t op = opcode_t(shape + ((hop != 0) ? 1 : 0));
  if (!may_store_op(op)) return false;
  /* the body runs in a let of the closure's parameters: they are always bound there */
  fx_annotate_arg(sc, body, closure_args(func));
  if (!has_flag(body, T_HAS_FX)) return false;
  zv_pointer args = cdr(expr);
  for (zv_pointer p = args; is_pair(p); p = cdr(p)) fx_annotate_arg(sc, p, e);
  set_opt3_count(args, nargs);
  /* the s shapes keep the (last but one) argument symbol at hand */
  if (shape == OP_SAFE_CLOSURE_S_A) set_opt2(expr, car(args));
  if (shape == OP_SAFE_CLOSURE_SS_A || shape == OP_SAFE_CLOSURE_3S_A) set_opt2(expr, cadr(args));
  set_flag(func, T_ONE_FORM_FX_ARG);
  set_safe_optimize_op(expr, op);
  clear_flag(expr, T_UNSAFELY_OPT);
  cache_closure(sc, expr, func);
  return true;
}
