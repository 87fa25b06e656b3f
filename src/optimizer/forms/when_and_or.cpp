/* when, unless, and and or by shape: the choice among their specialised
 * operations, made after their checkers have validated the form, and the
 * steps of those operations (shapes whose tests have fx functions or are a
 * bound symbol). A body runs as begin's does, its last form in tail
 * position. */
#include "optimizer/forms/when_and_or.h"

#include "core/cell.h"
#include "core/stacks.h"
#include "data/lists.h"
#include "eval/eval_internal.h"
#include "eval/forms.h"
#include "eval/forms_more.h"
#include "eval/values.h"
#include "optimizer/forms/if.h"
#include "optimizer/fx/fx_selection.h"
#include "optimizer/fx/fx_tree.h"
#include "optimizer/hooks.h"
#include "optimizer/sites/optimize.h"
#include "optimizer/values_decision.h"

static inline goto_t unspecified(zv_scheme *sc) {
  sc->value = sc->unspecified;
  return goto_start;
}

/* ---- choosing ---- */

/* Gives each clause of an and/or form that lacks one the fx function it can
 * have; counts the clauses (n) and those left without (k), and the position
 * of the first of those. The clause list is proper. */
static void annotate_clauses(zv_scheme *sc, zv_pointer clauses, int64_t *n, int64_t *k, int64_t *first_missing) {
  *n = *k = 0;
  *first_missing = -1;
  for (zv_pointer p = clauses; is_pair(p); p = cdr(p), (*n)++) {
    if (!has_flag(p, T_HAS_FX)) {
      zv_function f = fx_choose(sc, p, sc->curlet, let_symbol_is_safe);
      if (f) set_fx_proc(p, f);
    }
    if (!has_flag(p, T_HAS_FX)) {
      if (*first_missing < 0) *first_missing = *n;
      (*k)++;
    }
  }
}

void and_or_choice(zv_scheme *sc, zv_pointer form, opcode_t general) {
  zv_pointer clauses = cdr(form);
  bool is_and = general == OP_AND_P;
  int64_t n, k, missing;
  annotate_clauses(sc, clauses, &n, &k, &missing);
  opcode_t op;
  if (n == 2 && has_flag(clauses, T_HAS_FX)) {
    if (is_and && fx_is_pair_test(fx_proc(clauses))) {
      op = OP_AND_PAIR_P;
      set_opt3(form, cadr(car(clauses)));
      set_opt2(form, cadr(clauses));
    } else if (is_and)
      op = (k > 0) ? OP_AND_AP : OP_AND_2A;
    else
      op = (k > 0) ? OP_OR_AP : OP_OR_2A;
  } else if (is_and) {
    op = (k > 0) ? OP_AND_P : OP_AND_N;
    if (k == 1 && n >= 3) {
      if (missing == 0)
        op = OP_AND_SAFE_P1;
      else if (missing == 1)
        op = OP_AND_SAFE_P2;
      else if (missing == 2 && n == 3)
        op = OP_AND_SAFE_P3;
    }
  } else
    op = (k > 0) ? OP_OR_P : OP_OR_N;
  if (has_flag(clauses, T_FX_TREEABLE) && curlet_has_slots(sc)) fx_curlet_tree(sc, clauses);
  install_form_op(sc, form, op, general);
}

void when_unless_choice(zv_scheme *sc, zv_pointer form, opcode_t general) {
  zv_pointer code = cdr(form);
  bool is_when = general == OP_WHEN_P;
  if (is_null(cddr(code))) {
    set_if_opts(sc, form, true, !is_when);
    return;
  }
  zv_pointer test = car(code), body = cdr(code);
  opcode_t op = general;
  if (is_symbol(test) && symbol_is_bound(sc, test)) {
    op = is_when ? OP_WHEN_S : OP_UNLESS_S;
    set_opt2(form, car(body));
    set_opt3(form, cdr(body));
  } else if (is_fxable(sc, test)) {
    if (is_when) {
      op = OP_WHEN_A;
      if (is_pair(test)) set_opt2(form, cdr(test));
      set_opt3(form, body);
    } else {
      op = OP_UNLESS_A;
      set_opt2(form, car(body));
      set_opt3(form, cdr(body));
    }
    zv_function f = fx_choose(sc, code, sc->curlet, let_symbol_is_safe);
    if (f) set_fx_proc(code, f);
    if (is_when && fx_is_and_2a(f)) op = OP_WHEN_AND_2A;
    if (is_when && fx_is_and_3a(f)) op = OP_WHEN_AND_3A;
  } else if (is_when && is_pair(test) && car(test) == sc->and_symbol && has_flag(car(test), T_SYNTACTIC) &&
             mark_syntax_form(test) != OP_UNOPT) {
    check_and(sc, test);
    if (optimize_op(test) == OP_AND_AP) op = OP_WHEN_AND_AP;
  }
  install_form_op(sc, form, op, general);
}

/* ---- when and unless ---- */

/* The body runs (with its first form in first and the rest in rest, at
 * least one form), or the value is #<unspecified>. */
static inline goto_t when_body(zv_scheme *sc, bool run, zv_pointer first, zv_pointer rest) {
  if (!run) return unspecified(sc);
  check_stack_size(sc);
  push_stack_no_args(sc, sc->begin_op, rest);
  sc->code = first;
  return goto_eval;
}

goto_t op_when_s(zv_scheme *sc) {
  zv_pointer form = sc->code;
  return when_body(sc, lookup_checked(sc, cadr(form)) != sc->F, opt2(form), opt3(form));
}

goto_t op_unless_s(zv_scheme *sc) {
  zv_pointer form = sc->code;
  return when_body(sc, lookup_checked(sc, cadr(form)) == sc->F, opt2(form), opt3(form));
}

goto_t op_when_a(zv_scheme *sc) {
  zv_pointer form = sc->code, body = opt3(form);
  return when_body(sc, operand_true(sc, fx_call(sc, cdr(form))), car(body), cdr(body));
}

goto_t op_unless_a(zv_scheme *sc) {
  zv_pointer form = sc->code;
  return when_body(sc, !operand_true(sc, fx_call(sc, cdr(form))), opt2(form), opt3(form));
}

goto_t op_when_and_2a(zv_scheme *sc) {
  zv_pointer form = sc->code, clauses = opt2(form), body = opt3(form);
  bool run = clause_operand_true(sc, fx_call(sc, clauses), true) && operand_true(sc, fx_call(sc, cdr(clauses)));
  return when_body(sc, run, car(body), cdr(body));
}

goto_t op_when_and_3a(zv_scheme *sc) {
  zv_pointer form = sc->code, clauses = opt2(form), body = opt3(form);
  bool run = clause_operand_true(sc, fx_call(sc, clauses), true) &&
             clause_operand_true(sc, fx_call(sc, cdr(clauses)), true) && operand_true(sc, fx_call(sc, cddr(clauses)));
  return when_body(sc, run, car(body), cdr(body));
}

/* (when (and a p) body ...): p's value decides through OP_WHEN_PP. */
goto_t op_when_and_ap(zv_scheme *sc) {
  zv_pointer form = sc->code, clauses = cdr(cadr(form));
  if (!clause_operand_true(sc, fx_call(sc, clauses), true)) return unspecified(sc);
  check_stack_size(sc);
  push_stack_no_args(sc, OP_WHEN_PP, cddr(form));
  sc->code = cadr(clauses);
  return goto_eval;
}

/* ---- and and or ---- */

/* (and a p) / (or a p): a by its fx function, p in tail position. */
static inline goto_t and_or_ap(zv_scheme *sc, bool stop_on_false) {
  zv_pointer clauses = cdr(sc->code);
  sc->value = clause_operand_value(sc, fx_call(sc, clauses), stop_on_false);
  if ((sc->value == sc->F) == stop_on_false) return goto_start;
  sc->code = cadr(clauses);
  return goto_eval;
}

goto_t op_and_ap(zv_scheme *sc) { return and_or_ap(sc, true); }
goto_t op_or_ap(zv_scheme *sc) { return and_or_ap(sc, false); }

/* (and (pair? s) p). */
goto_t op_and_pair_p(zv_scheme *sc) {
  if (is_pair(lookup_checked(sc, opt3(sc->code)))) {
    sc->code = opt2(sc->code);
    return goto_eval;
  }
  sc->value = sc->F;
  return goto_start;
}

/* p at the clause pair in code is evaluated (some clause follows it); the
 * clauses after it wait in the frame of OP_AND_SAFE_P_REST, as the general
 * and keeps them. */
static inline goto_t and_safe_p(zv_scheme *sc) {
  check_stack_size(sc);
  push_stack_no_args(sc, OP_AND_SAFE_P_REST, cdr(sc->code));
  sc->code = car(sc->code);
  return goto_eval;
}

goto_t op_and_safe_p1(zv_scheme *sc) {
  sc->code = cdr(sc->code);
  return and_safe_p(sc);
}

goto_t op_and_safe_p2(zv_scheme *sc) {
  zv_pointer clauses = cdr(sc->code);
  sc->value = clause_operand_value(sc, fx_call(sc, clauses), true);
  if (sc->value == sc->F) return goto_start;
  sc->code = cdr(clauses);
  return and_safe_p(sc);
}

goto_t op_and_safe_p3(zv_scheme *sc) {
  zv_pointer clauses = cdr(sc->code);
  sc->value = clause_operand_value(sc, fx_call(sc, clauses), true);
  if (sc->value == sc->F) return goto_start;
  sc->value = clause_operand_value(sc, fx_call(sc, cdr(clauses)), true);
  if (sc->value == sc->F) return goto_start;
  sc->code = caddr(clauses);
  return goto_eval;
}

/* The clauses after p (in code), each by its fx function, up to the first #f. */
goto_t op_and_safe_p_rest(zv_scheme *sc) {
  if (sc->value == sc->F) return goto_start;
  for (zv_pointer p = sc->code; is_pair(p); p = cdr(p)) {
    sc->value = fx_call(sc, p);
    if (is_null(cdr(p))) {
      sc->value = delivered_operand_value(sc, sc->value);
      break;
    }
    sc->value = clause_operand_value(sc, sc->value, true);
    if (sc->value == sc->F) break;
  }
  return goto_start;
}
