/* A closure's body rewritten for its own let when a call site of the
 * closure is classified (by the optimizer or by a resolver at run time):
 * the holders a site annotates after the closure was made get the
 * let-relative evaluators too. */
#include "optimizer/sites/closure_tree.h"

#include "core/symbols.h"
#include "data/lists.h"
#include "optimizer/fx/fx_tree.h"
#include "optimizer/annotation.h"
#include "eval/eval_internal.h"
#include "eval/forms.h"
#include "optimizer/fx/fx_selection.h"

/* Only a safe closure's let is sure to hold its parameters and nothing
 * else (an unsafe body may define names in it), as the walk assumes when
 * it sends the other names to the outlet. */
void tree_closure_body(zv_scheme *sc, zv_pointer func) {
  if (type(func) != T_CLOSURE || !has_flag(func, T_SAFE_CLOSURE)) return;
  zv_pointer vars[3] = {nullptr, nullptr, nullptr};
  int n = 0;
  zv_pointer p = closure_args(func);
  for (; is_pair(p); p = cdr(p), n++) {
    if (n == 3 || !is_symbol(car(p)) || is_keyword(car(p))) return;
    vars[n] = car(p);
  }
  if (!is_null(p) || n == 0) return;
  fx_tree(sc, closure_body(func), vars[0], vars[1], vars[2], false);
}

namespace {

/* The codes whose site computes the callee's one-form body by its fx function. */
bool computes_fx_body(opcode_t op) {
  switch (opcode_t(op & ~1)) {
  case OP_SAFE_CLOSURE_S_A:
  case OP_SAFE_CLOSURE_A_A:
  case OP_SAFE_CLOSURE_SS_A:
  case OP_SAFE_CLOSURE_AA_A:
  case OP_SAFE_CLOSURE_3S_A:
  case OP_SAFE_CLOSURE_S_TO_S:
  case OP_SAFE_CLOSURE_S_TO_SC:
  case OP_SAFE_CLOSURE_A_TO_SC: return true;
  default: return false;
  }
}

} // namespace

void tree_closure_site(zv_scheme *sc, zv_pointer expr, zv_pointer func, int32_t nargs) {
  if (!is_optimized(expr) || opt1(expr) != func) return;
  if (computes_fx_body(optimize_op(expr)) ||
      (nargs == 3 && is_fx_treeable(cdr(expr)) && fx_count(sc, expr) == 3))
    tree_closure_body(sc, func);
}
