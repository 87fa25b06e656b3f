/* Calls whose head is itself a form, ((f x) y) or ((if a b c) y): when the
 * head's operation has an fx function and every argument is fx-computed, the
 * call gets OP_A_A or OP_A_AA and its arguments their fx functions. A head
 * lambda of one or two plain parameters, given as many fx-computed
 * arguments, gets OP_F_A or OP_F_AA. */
#include "core/cell.h"
#include "core/constants.h"
#include "core/symbols.h"
#include "data/lists.h"
#include "eval/eval_internal.h"
#include "eval/forms.h"
#include "optimizer/fx/fx_selection.h"
#include "optimizer/hooks.h"
#include "optimizer/sites/optimize.h"
#include "optimizer/values_decision.h"

/* One or two arguments, every one of them fx-able. */
static bool fxable_one_or_two(zv_scheme *sc, zv_pointer args) {
  if (!is_pair(args) || !is_fxable(sc, car(args))) return false;
  zv_pointer rest = cdr(args);
  return is_null(rest) || (is_pair(rest) && is_null(cdr(rest)) && is_fxable(sc, car(rest)));
}

/* The call pair gets fx annotations and OP_A_A / OP_A_AA for a head whose
 * operation has fx function f. */
static void set_fx_head_call(zv_scheme *sc, zv_pointer code, zv_pointer args, zv_function f) {
  fx_annotate_args(sc, args, sc->curlet);
  set_fx_proc(code, f);
  set_form_op(code, is_null(cdr(args)) ? OP_A_A : OP_A_AA);
}

bool fx_head_call(zv_scheme *sc, zv_pointer code, zv_pointer head, zv_pointer args) {
  zv_function f = fx_function(optimize_op(head));
  if (!f || !fxable_one_or_two(sc, args)) return false;
  set_fx_head_call(sc, code, args, f);
  return true;
}

bool lambda_call_choice(zv_scheme *sc, zv_pointer code, zv_pointer head, zv_pointer args) {
  zv_pointer params = cadr(head);
  auto plain_parameter = [sc](zv_pointer p) { return is_symbol(p) && !is_keyword(p) && !is_constant_symbol(sc, p); };
  zv_pointer p1 = car(params);
  if (!plain_parameter(p1) || !is_pair(args) || !is_fxable(sc, car(args))) return false;
  set_opt3(args, p1);
  if (is_null(cdr(params)) && is_null(cdr(args))) {
    fx_annotate_args(sc, args, sc->curlet);
    return install_op(sc, code, OP_F_A, OP_FORM_ONLY);
  }
  if (is_pair(cdr(params)) && is_pair(cdr(args)) && is_null(cddr(params)) && is_null(cddr(args)) &&
      is_fxable(sc, cadr(args)) && plain_parameter(cadr(params)) && cadr(params) != p1) {
    fx_annotate_args(sc, args, sc->curlet);
    return install_op(sc, code, OP_F_AA, OP_FORM_ONLY);
  }
  return false;
}
