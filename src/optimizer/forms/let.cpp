/* let, named let, let* and letrec by shape: the choice of their specialised
 * operations and of the fx functions of their values and bodies, made after
 * their checkers have validated the form and stored its general operation.
 * The specialised steps are in let_steps.cpp. */
#include "core/cell.h"
#include "core/constants.h"
#include "core/lets.h"
#include "core/scratch.h"
#include "core/symbols.h"
#include "data/lists.h"
#include "eval/eval_internal.h"
#include "eval/forms.h"
#include "eval/forms_more.h"
#include "optimizer/forms/let_steps.h"
#include "optimizer/fx/fx_choose_calls.h"
#include "optimizer/fx/fx_selection.h"
#include "optimizer/fx/fx_tree.h"
#include "optimizer/hooks.h"
#include "optimizer/sites/optimize.h"
#include "optimizer/values_decision.h"

/* ---- let ---- */

/* The reuse rule: a permanent form with a safe body refills one permanent
 * let (the _OLD code); otherwise a new let per run (the _NEW twin, OLD + 1).
 * A shape whose family is off runs as OP_LET_UNCHECKED. */
static opcode_t let_reuse_choice(zv_scheme *sc, zv_pointer form, zv_pointer bindings, opcode_t old_op) {
  zv_pointer tail = cdr(form), body = cdr(tail);
  if (may_store_op(old_op) && is_unheap(form) && body_is_safe(sc, sc->unused, body, true) >= SAFE_BODY) {
    zv_pointer e = make_permanent_let(sc, bindings);
    init_reused_let(sc, e);
    set_opt3(tail, e);
    return old_op;
  }
  set_opt3(tail, sc->nil);
  return may_store_op(old_op + 1) ? old_op + 1 : OP_LET_UNCHECKED;
}

/* A one-form body of an OP_LET_A_* let. */
static opcode_t check_let_a_body(zv_scheme *sc, zv_pointer form) {
  zv_pointer tail = cdr(form), body = cdr(tail), binding = opt2(tail), var = car(binding);
  if (is_fxable_value(sc, car(body))) {
    fx_annotate_arg(sc, body, set_plist_1(sc, var));
    fx_tree(sc, body, var, nullptr, nullptr, false);
    return OP_LET_A_A_OLD;
  }
  if (has_flag(cdr(binding), T_FX_TREEABLE)) fx_tree(sc, body, var, nullptr, nullptr, false);
  return OP_LET_A_P_OLD;
}

/* The value is computed by its fx function: OP_LET_A_* by the body's shape. */
static opcode_t let_one_fx_value(zv_scheme *sc, zv_pointer form, zv_pointer binding, bool body_all_fx) {
  zv_pointer tail = cdr(form), body = cdr(tail), var = car(binding);
  set_opt2(tail, binding);
  fx_annotate_arg(sc, cdr(binding), sc->curlet);
  if (is_null(cdr(body))) return check_let_a_body(sc, form);
  if (body_all_fx) {
    fx_annotate_args(sc, body, set_plist_1(sc, var));
    fx_tree(sc, body, var, nullptr, nullptr, false);
    return OP_LET_A_FX_OLD;
  }
  if (has_flag(body, T_FX_TREEABLE)) fx_tree(sc, body, var, nullptr, nullptr, false);
  return OP_LET_A_OLD;
}

/* Every body form is fx-computable, the last one as the let's value. */
static bool all_fxable(zv_scheme *sc, zv_pointer forms) {
  for (zv_pointer p = forms; is_pair(p); p = cdr(p))
    if (is_pair(cdr(p)) ? !is_fxable(sc, car(p)) : !is_fxable_value(sc, car(p))) return false;
  return true;
}

/* The operation of a let with one binding. */
static opcode_t check_let_one_var(zv_scheme *sc, zv_pointer form, zv_pointer bindings) {
  zv_pointer tail = cdr(form), body = cdr(tail), binding = car(bindings);
  zv_pointer var = car(binding), value = cadr(binding);
  opcode_t op;
  if (!is_pair(value)) {
    op = let_one_fx_value(sc, form, binding, false);
  } else {
    op = is_null(cdr(body)) ? OP_LET_ONE_P_OLD : OP_LET_ONE_OLD;
    set_opt2(body, var);
    set_opt2(tail, value);
    if (is_optimized(value)) {
      zv_pointer callee = opt1(value);
      if (optimize_op(value) == HOP_SAFE_C_SS && callee && is_plain_c_function(callee) &&
          callee->object.fnc.ff == g_assq) {
        op = OP_LET_opaSSq_OLD;
        set_opt2(tail, cadr(value));
        set_opt3(body, caddr(value));
        set_opt1(tail, var);
      } else if (is_fxable_value(sc, value))
        op = let_one_fx_value(sc, form, binding, all_fxable(sc, body));
    }
  }
  if (op == OP_LET_A_OLD && is_pair(cdr(body)) && is_null(cddr(body))) op = OP_LET_A_OLD_2;
  return op;
}

static opcode_t let_one_binding_op(zv_scheme *sc, zv_pointer form, zv_pointer bindings) {
  opcode_t op = check_let_one_var(sc, form, bindings);
  if (op >= OP_LET_FX_OLD && op <= OP_LET_A_NEW_2) op = let_reuse_choice(sc, form, bindings, op);
  return may_store_op(op) ? op : OP_LET_UNCHECKED;
}

/* The fx functions of a named let's values and its operation by their
 * number n; the checker has stored OP_NAMED_LET. */
static void named_let_choice(zv_scheme *sc, zv_pointer form, zv_int n) {
  zv_pointer tail = cdr(form), bindings = cadr(tail);
  bool all_fx = true;
  for (zv_pointer x = bindings; is_pair(x); x = cdr(x)) {
    zv_function f =
        may_give_values(sc, car(cdar(x)), false) ? nullptr : fx_choose(sc, cdar(x), sc->curlet, let_symbol_is_safe);
    if (f)
      set_fx_proc(cdar(x), f);
    else
      all_fx = false;
  }
  opcode_t op = OP_NAMED_LET;
  if (all_fx) {
    set_opt1(tail, car(bindings));
    if (n == 1)
      op = OP_NAMED_LET_A;
    else if (n == 2) {
      op = OP_NAMED_LET_AA;
      set_opt3(tail, cadr(bindings));
    } else
      op = OP_NAMED_LET_FX;
  }
  if (op != OP_NAMED_LET) install_form_op(sc, form, op, OP_NAMED_LET);
}

void let_choice(zv_scheme *sc, zv_pointer form, opcode_t general, zv_int n) {
  /* Nothing to choose when neither a let code nor an fx function can be stored. */
  if (!family_on(FAMILY_LET_SHAPES) && !family_on(FAMILY_FX_SELECTION)) return;
  if (general == OP_NAMED_LET) {
    named_let_choice(sc, form, n);
    return;
  }
  zv_pointer tail = cdr(form), bindings = car(tail), body = cdr(tail);
  opcode_t op = general;
  if (n == 1)
    op = check_let_one_var(sc, form, bindings);
  else {
    bool all_fx = true;
    for (zv_pointer p = bindings; is_pair(p); p = cdr(p)) {
      zv_pointer holder = cdar(p);
      if (!is_fxable(sc, car(holder)) || may_give_values(sc, car(holder), false)) {
        all_fx = false;
        continue;
      }
      zv_function f = fx_choose(sc, holder, sc->curlet, let_symbol_is_safe);
      if (f) set_fx_proc(holder, f);
    }
    if (all_fx) {
      bool one_form = is_null(cdr(body));
      if (one_form && n == 2) {
        op = OP_LET_2A_OLD;
        set_opt1(tail, car(bindings));
        set_opt2(tail, cadr(bindings));
      } else if (one_form && n == 3) {
        op = OP_LET_3A_OLD;
        set_opt1(tail, cadr(bindings));
        set_opt2(tail, caddr(bindings));
      } else
        op = OP_LET_FX_OLD;
    }
  }
  if (op >= OP_LET_FX_OLD && op <= OP_LET_A_NEW_2) op = let_reuse_choice(sc, form, bindings, op);

  /* Inits may read the running let's first variables directly. */
  if (has_flag(tail, T_FX_TREEABLE) && curlet_has_slots(sc)) {
    zv_pointer s1 = let_slots(sc->curlet), s2 = next_slot(s1), s3 = s2 ? next_slot(s2) : nullptr;
    zv_pointer v2 = s2 ? slot_symbol(s2) : nullptr, v3 = s3 ? slot_symbol(s3) : nullptr;
    bool more = s3 && next_slot(s3);
    for (zv_pointer p = bindings; is_pair(p); p = cdr(p)) fx_tree(sc, cdar(p), slot_symbol(s1), v2, v3, more);
  }
  /* the checker has stored the general code */
  if (op != general) install_form_op(sc, form, op, general);
}

/* ---- let* ---- */

void let_star_choice(zv_scheme *sc, zv_pointer form, opcode_t general, bool shadowed) {
  zv_pointer tail = cdr(form);
  bool named = is_symbol(car(tail));
  zv_pointer bindings = named ? cadr(tail) : car(tail), body = named ? cddr(tail) : cdr(tail);
  zv_int n = 0;
  for (zv_pointer p = bindings; is_pair(p); p = cdr(p)) n++;
  bool all_fx = !shadowed;
  if (!shadowed)
    for (zv_pointer p = bindings; is_pair(p); p = cdr(p)) {
      zv_pointer holder = cdar(p);
      zv_function f = is_fxable(sc, car(holder)) ? fx_choose(sc, holder, sc->curlet, let_symbol_is_safe) : nullptr;
      if (f)
        set_fx_proc(holder, f);
      else
        all_fx = false;
    }
  if (named || n == 0) return;
  if (n == 1) {
    /* the shapes of a one-binding let; without one, the let* steps, so
     * that errors name let* as the form does */
    opcode_t op = let_one_binding_op(sc, form, bindings);
    if (op != OP_LET_UNCHECKED) {
      install_form_op(sc, form, op, OP_LET_UNCHECKED);
      return;
    }
  }
  opcode_t op = OP_LET_STAR2;
  if (all_fx) {
    op = OP_LET_STAR_FX;
    if (is_null(cdr(body)) && is_fxable_value(sc, car(body)) && may_store_op(OP_LET_STAR_FX_A)) {
      fx_annotate_arg(sc, body, sc->curlet);
      if (has_flag(body, T_HAS_FX)) op = OP_LET_STAR_FX_A;
    }
  }
  set_opt2(tail, cadr(car(bindings)));
  install_form_op(sc, form, op, general);
}

/* ---- letrec and letrec* ---- */

void letrec_choice(zv_scheme *sc, zv_pointer form) {
  /* The names of this letrec may be read by the values: they are bound
   * (to #<undefined> at first) before any value is computed. */
  for (zv_pointer x = cadr(form); is_pair(x); x = cdr(x)) {
    zv_pointer holder = cdar(x);
    if (!is_fxable(sc, car(holder))) continue;
    zv_function f = fx_choose(sc, holder, sc->curlet, let_symbol_is_safe);
    if (f) set_fx_proc(holder, f);
  }
}
