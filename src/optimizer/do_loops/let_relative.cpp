/* Let-relative rewriting of checked do forms (see let_relative.h), and the
 * classification of a step expression that no walk has met.
 *
 * Every runner makes the loop's let the same way (op_do_init_1): one slot
 * per variable, the last variable's first, its outlet the let the loop
 * started in; the inits run in that outer let, and the end test, the
 * results, the steps and the body in the loop's let. A form that names a
 * definer (define, varlet, eval, curlet ...) could add a slot in front of
 * them, so it is never rewritten. The outer let's layout is known in a
 * body the optimizer walked (fx-treeable code), where each run of the form
 * meets a let of the same shape, and for a form run directly in the let of
 * a running OP_SAFE_DO loop, whose form defines nothing. */
#include "optimizer/do_loops/let_relative.h"

#include "core/cell.h"
#include "core/lets.h"
#include "core/stacks.h"
#include "data/lists.h"
#include "optimizer/do_loops/dox.h"
#include "optimizer/families.h"
#include "optimizer/fx/fx_tree.h"
#include "optimizer/hooks.h"
#include "optimizer/annotation.h"
#include "optimizer/sites/optimize.h"

namespace {

inline bool has_step(zv_pointer entry) { return is_pair(cddr(entry)); }

/* The variables in the loop's let's slot order (the last entry first): the
 * first three, and whether there are more. */
struct loop_vars {
  zv_pointer v[3] = {nullptr, nullptr, nullptr};
  bool more = false;
};

loop_vars slot_order(zv_pointer vars) {
  loop_vars r;
  for (zv_pointer p = vars; is_pair(p); p = cdr(p)) {
    if (r.v[2]) r.more = true;
    r.v[2] = r.v[1];
    r.v[1] = r.v[0];
    r.v[0] = caar(p);
  }
  return r;
}

/* The outer let's first three variables, when its layout is fixed and it
 * binds none of the loop's names (a holder that a rewritten call hides from
 * the inner pass may still read such a name by search: the loop's). */
struct outer_vars {
  zv_pointer v[3] = {nullptr, nullptr, nullptr};
  bool more = false;
  bool usable = false; /* the inits may be rewritten */
  bool shadowed = false;
};

bool names_variable(zv_pointer sym, zv_pointer vars) {
  for (zv_pointer p = vars; is_pair(p); p = cdr(p))
    if (caar(p) == sym) return true;
  return false;
}

/* The form is evaluated directly in the let of a running OP_SAFE_DO loop:
 * the top frame is that loop's step frame (the form is the last of its
 * body, or in tail position there), pushed in the let that is current now,
 * so no let lies between. That loop's form defines nothing, and this form
 * sits where it is in that loop's body: each of its runs starts in a let of
 * the same layout. (A closure called in tail position from that body runs
 * under the same frame in a let of its own: the let tells them apart.) */
bool in_running_safe_do(zv_scheme *sc) {
  if (stack_depth(sc) < FRAME_WORDS) return false;
  zv_pointer *top = sc->stack_end - FRAME_WORDS;
  return word_to_op(top[3]) == OP_SAFE_DO_STEP && top[1] == sc->curlet;
}

outer_vars outer_slots(zv_scheme *sc, zv_pointer form, zv_pointer vars) {
  outer_vars o;
  zv_pointer e = sc->curlet;
  if (!is_let(e) || is_rootlet(sc, e) || !let_slots(e)) return o;
  if (!is_fx_treeable(cddr(form)) && !in_running_safe_do(sc)) return o;
  zv_pointer s = let_slots(e);
  for (int i = 0; i < 3 && s; i++, s = next_slot(s)) o.v[i] = slot_symbol(s);
  o.more = (s != nullptr);
  o.usable = true;
  for (s = let_slots(e); s; s = next_slot(s))
    if (names_variable(slot_symbol(s), vars)) o.shadowed = true;
  return o;
}

/* One holder of a list (not the rest of the list): its own fx function is
 * rewritten, or, when it keeps it, the holders inside its expression. */
void tree_in_holder(zv_scheme *sc, zv_pointer holder, const loop_vars &in) {
  if (has_flag(holder, T_HAS_FX) && fx_tree_in(sc, holder, in.v[0], in.v[1], in.v[2], in.more)) return;
  if (is_pair(car(holder))) fx_tree(sc, car(holder), in.v[0], in.v[1], in.v[2], in.more);
}

void tree_out_holder(zv_scheme *sc, zv_pointer holder, const outer_vars &out) {
  if (has_flag(holder, T_HAS_FX) && fx_tree_out(sc, holder, out.v[0], out.v[1], out.v[2], false)) return;
  if (is_pair(car(holder))) fx_tree_outer(sc, car(holder), out.v[0], out.v[1], out.v[2], false);
}

/* The end test may be rewritten: a call whose head is not a syntax object
 * nor a definer or binder. */
bool test_is_plain_call(zv_pointer end) {
  if (!is_pair(end) || !has_flag(end, T_HAS_FX) || !is_pair(car(end))) return false;
  zv_pointer head = caar(end);
  return type(head) != T_SYNTAX && !(is_symbol(head) && has_flag(head, T_DEFINER | T_BINDER));
}

/* The runners of one variable counted by a constant step: every form of
 * their body runs in the loop's let (or, past a bail, the general loop's,
 * which is the same let). */
bool simple_runner(opcode_t op) {
  return op == OP_SIMPLE_DO || op == OP_DOTIMES_P || op == OP_SAFE_DO || op == OP_SAFE_DOTIMES;
}

} // namespace

void do_let_rewrite(zv_scheme *sc, zv_pointer form, opcode_t op, bool safe_body) {
  if (!family_on(FAMILY_FX_LET_REWRITING) || op == OP_DO_UNCHECKED) return;
  zv_pointer tail = cdr(form), vars = car(tail), end = cadr(tail), body = cddr(tail);
  if (tree_is_cyclic(sc, form) || do_tree_has_definers(sc, form)) return;
  outer_vars out = outer_slots(sc, form, vars);

  if (is_null(vars)) {
    /* the test runs in a let of its own (it takes the body's definitions),
     * whose outlet is the let the loop started in */
    if (out.usable && test_is_plain_call(end)) tree_out_holder(sc, end, out);
    return;
  }

  loop_vars in = slot_order(vars);
  bool outer = out.usable && !out.shadowed && !in.more;
  for (zv_pointer p = vars; is_pair(p); p = cdr(p)) {
    zv_pointer entry = car(p);
    /* the init runs in the outer let */
    if (out.usable && has_flag(cdr(entry), T_HAS_FX))
      fx_tree_in(sc, cdr(entry), out.v[0], out.v[1], out.v[2], out.more);
    if (has_step(entry)) {
      fx_tree(sc, cddr(entry), in.v[0], in.v[1], in.v[2], in.more);
      if (outer) fx_tree_outer(sc, cddr(entry), out.v[0], out.v[1], out.v[2], false);
    }
  }
  if (is_pair(end)) {
    zv_pointer results = cdr(end);
    if (is_pair(results) && is_null(cdr(results)) && has_flag(results, T_HAS_FX)) {
      fx_tree(sc, results, in.v[0], in.v[1], in.v[2], in.more);
      if (outer) fx_tree_outer(sc, results, out.v[0], out.v[1], out.v[2], false);
    }
    if (test_is_plain_call(end)) {
      tree_in_holder(sc, end, in);
      if (outer) tree_out_holder(sc, end, out);
    }
  }
  /* The body runs in the loop's let: a one-form body computed by its fx
   * function under every runner, and the whole body (each of its forms) of
   * a simple or counting loop that the optimizer walked or whose body the
   * safety analysis accepted. */
  bool whole = is_pair(body) && simple_runner(op) && (is_fx_treeable(body) || safe_body);
  if (is_pair(body) && (whole || (is_null(cdr(body)) && has_flag(body, T_HAS_FX)))) {
    fx_tree(sc, body, in.v[0], in.v[1], in.v[2], in.more);
    if (outer) fx_tree_outer(sc, body, out.v[0], out.v[1], out.v[2], false);
  }
}

/* ---- steps met first by the do checker ---- */

void classify_do_step(zv_scheme *sc, zv_pointer step, zv_pointer e) {
  if (!family_on(FAMILY_CALL_SITE_OPTIMIZER) || !is_pair(step) || is_checked(step)) return;
  /* a walk of its own, with the caller's walk state put back after it */
  int64_t depth = sc->optimize_depth;
  zv_pointer kept = sc->optimizer_vars;
  bool with_let = sc->in_with_let;
  sc->optimize_depth = 0;
  sc->in_with_let = false;
  if (optimize_expression(sc, step, 0, e, false) == OPT_OOPS) clear_walk_optimizations(sc, step);
  sc->optimize_depth = depth;
  sc->optimizer_vars = kept;
  sc->in_with_let = with_let;
}
