/* The do checker's choice: the fx annotation of a checked do form's test,
 * first result, inits and steps, and the choice among the do runners (see
 * hooks.h). The general loop reads the fx functions installed here; the
 * runners' own choices are in counting.cpp and dox.cpp. */
#include "optimizer/do_loops/choice.h"

#include "core/cell.h"
#include "core/constants.h"
#include "core/heap.h"
#include "core/lets.h"
#include "core/protect.h"
#include "core/stacks.h"
#include "core/symbols.h"
#include "data/lists.h"
#include "eval/do_loops.h"
#include "eval/eval_internal.h"
#include "eval/forms.h"
#include "optimizer/do_loops/counting.h"
#include "optimizer/do_loops/dox.h"
#include "optimizer/do_loops/let_relative.h"
#include "optimizer/families.h"
#include "optimizer/fx/fx_choose_calls.h"
#include "optimizer/fx/fx_evaluators.h"
#include "optimizer/fx/fx_selection.h"
#include "optimizer/hooks.h"
#include "optimizer/sites/optimize.h"
#include "optimizer/values_decision.h"

/* ---- names ---- */

/* sym has a global slot, names one of the entries of e, or is
 * bound as seen from curlet. */
bool do_symbol_is_safe(zv_scheme *sc, zv_pointer sym, zv_pointer e) {
  if (is_slot(global_slot(sym))) return true;
  for (zv_pointer p = e; is_pair(p); p = cdr(p))
    if (is_pair(car(p)) && caar(p) == sym) return true;
  return is_slot(lookup_slot_from(sym, sc->curlet));
}

/* The names of the variable entries consed onto e, last first (unlike the
 * walk's collect_variables, the symbol set is left as it is). */
static zv_pointer collect_loop_names(zv_scheme *sc, zv_pointer vars, zv_pointer e) {
  sc->w = e;
  for (zv_pointer p = vars; is_pair(p); p = cdr(p)) sc->w = cons(sc, caar(p), sc->w);
  zv_pointer result = sc->w;
  sc->w = sc->nil;
  return result;
}

/* ---- annotation and choice ---- */

/* Stores f (when there is one) as the holder's fx function. */
static inline void annotate(zv_pointer holder, zv_function f) {
  if (f) set_fx_proc(holder, f);
}

static inline bool has_step(zv_pointer entry) { return is_pair(cddr(entry)); }

/* The fx function of an init or step holder. Where its value may be several
 * (the general loop refuses them), only a host's C function called in place
 * gets one: its variant that refuses them itself, so no runner stores them;
 * any other such holder is left to the general loop. */
static zv_function value_fx(zv_scheme *sc, zv_pointer holder, zv_pointer e,
                            bool (*checker)(zv_scheme *, zv_pointer, zv_pointer), bool step) {
  if (!may_give_values(sc, car(holder), false)) return fx_choose(sc, holder, e, checker);
  if (!is_pair(car(holder)) || fx_choose(sc, holder, e, checker) != FX_IF_ON(fx_c_host)) return nullptr;
  return step ? FX_IF_ON(fx_c_host_do_step) : FX_IF_ON(fx_c_host_do_init);
}

/* Gives every init and step holder of the loop tail, and the first result
 * holder, an fx function where one can be chosen. */
static void fxify_step_exprs(zv_scheme *sc, zv_pointer tail) {
  zv_pointer vars = car(tail), end = cadr(tail);
  check_stack_size(sc);
  gc_protect_via_stack(sc, collect_loop_names(sc, vars, sc->nil));
  zv_pointer e = sc->stack_end[-2];
  for (zv_pointer p = vars; is_pair(p); p = cdr(p)) {
    zv_pointer entry = car(p);
    annotate(cdr(entry), value_fx(sc, cdr(entry), sc->nil, do_symbol_is_safe, false));
    if (has_step(entry)) {
      zv_pointer step = caddr(entry);
      /* a step no walk has met (a loop at top level, or in code made at run
       * time) is classified here, so it can get its fx function below */
      classify_do_step(sc, step, e);
      annotate(cddr(entry), value_fx(sc, cddr(entry), vars, do_symbol_is_safe, true));
    }
  }
  if (is_pair(end) && is_pair(cdr(end)) && is_fxable(sc, cadr(end)))
    annotate(cdr(end), fx_choose(sc, cdr(end), vars, do_symbol_is_safe));
  gc_unprotect_via_stack(sc);
}

/* The choice for a form whose end test is not fx-able (or that has none). */
static void do_end_bad(zv_scheme *sc, zv_pointer form) {
  zv_pointer tail = cdr(form), vars = car(tail), end = cadr(tail);
  if (!is_null(cddr(tail))) {
    fxify_step_exprs(sc, tail);
    return;
  }
  /* A step that reads another stepper keeps the loop general, unannotated;
   * so does a loop that never ends by its test. */
  if (is_null(end) || do_steps_read_steppers(sc, vars)) return;
  fxify_step_exprs(sc, tail);
  /* With every init and step computed by fx functions the runner computes
   * them itself and leaves only the test to the evaluator. */
  if (family_on(FAMILY_DO_VARIANTS)) {
    opcode_t op = no_body_fx_vars_choice(sc, form);
    if (op != OP_DO_UNCHECKED) set_syntactic_pair(form, op);
  }
}

/* Stores in form the operation of the specialised runner that fits its
 * shape. Every shape without a runner, and every shape while the do
 * variants are off, runs as the general loop. In order: loops
 * without variables; then (unless the form defines something) counting
 * loops, whose body of one fx-able form gets its fx function so the runner
 * can run the whole loop without the evaluator's stack; then loops whose
 * inits, steps and test are all fx-computed. */
static void choose_do_variant(zv_scheme *sc, zv_pointer form) {
  if (!family_on(FAMILY_DO_VARIANTS)) return;
  zv_pointer tail = cdr(form), body = cddr(tail);
  opcode_t op;
  if (is_null(car(tail)))
    op = no_vars_choice(sc, form);
  else if (do_tree_has_definers(sc, form))
    op = OP_DO_UNCHECKED;
  else if (counting_loop_shape(sc, form)) {
    if (is_null(cdr(body)) && is_fxable(sc, car(body)))
      annotate(body, fx_choose(sc, body, car(tail), do_symbol_is_safe));
    op = counting_loop_op(sc, form);
  } else
    op = dox_choice(sc, form);
  if (op != OP_DO_UNCHECKED) set_syntactic_pair(form, op);
}

/* ---- the hook ---- */

/* The symbol set holds the loop's names (the checker left it so): the test
 * and the first result are chosen in the let the loop starts in, where a
 * loop name is bound by the time they run. */
void do_choice(zv_scheme *sc, zv_pointer form, opcode_t /* general: OP_DO_UNCHECKED */) {
  zv_pointer tail = cdr(form), end = cadr(tail);
  if (!is_pair(end) || !is_fxable(sc, car(end)) || may_give_values(sc, car(end), false))
    do_end_bad(sc, form);
  else {
    annotate(end, fx_choose(sc, end, sc->curlet, let_symbol_is_safe_or_listed));
    if (is_pair(cdr(end)) && is_fxable(sc, cadr(end)))
      annotate(cdr(end), fx_choose(sc, cdr(end), sc->curlet, let_symbol_is_safe_or_listed));
    fxify_step_exprs(sc, tail);
    choose_do_variant(sc, form);
  }
}
