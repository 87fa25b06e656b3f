/* cond by shape: the choice among cond's specialised operations, made after
 * its checker has validated the form, and the steps of those operations. */
#include "optimizer/forms/cond.h"

#include "core/cell.h"
#include "core/constants.h"
#include "core/lets.h"
#include "core/stacks.h"
#include "core/symbols.h"
#include "data/lists.h"
#include "eval/eval_internal.h"
#include "eval/values.h"
#include "eval/forms.h"
#include "eval/forms_more.h"
#include "io/ports.h"
#include "optimizer/fx/fx_choose_calls.h"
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

/* (lambda (v) e) with v a symbol that may be bound. */
static bool is_one_parameter_lambda(zv_scheme *sc, zv_pointer r) {
  if (!is_proper_list_3(sc, r) || car(r) != sc->lambda_symbol) return false;
  zv_pointer params = cadr(r);
  return is_pair(params) && is_null(cdr(params)) && is_symbol(car(params)) && !is_constant_symbol(sc, car(params));
}

/* A last clause's test that is always true, so the shapes that take that
 * clause as the default need not compute it: #t, or else while it is the
 * real else (never bound locally, and globally still itself). */
bool is_default_test(zv_scheme *sc, zv_pointer test) {
  if (test == sc->T) return true;
  if (test != sc->else_symbol || !has_flag(test, T_GLOBAL)) return false;
  zv_pointer slot = global_slot(test);
  return is_slot(slot) && slot_value(slot) == sc->else_symbol;
}

void cond_choice(zv_scheme *sc, zv_pointer form, opcode_t general) {
  zv_pointer code = cdr(form);
  bool feed = general == OP_COND_UNCHECKED, one_expr = general == OP_COND_SIMPLE_O;
  bool all_fx = true;
  for (zv_pointer p = code; is_pair(p); p = cdr(p)) {
    zv_pointer c = car(p);
    if (is_fxable(sc, car(c))) fx_annotate_arg(sc, c, sc->curlet);
    for (zv_pointer b = cdr(c); is_pair(b); b = cdr(b)) {
      if (has_flag(b, T_HAS_FX)) continue;
      /* a body's last form is the cond's value, which the steps hand on as one */
      bool value_fx = is_pair(cdr(b)) || !may_give_values(sc, car(b));
      zv_function f = value_fx ? fx_choose(sc, b, sc->curlet, let_symbol_is_safe) : nullptr;
      if (f)
        set_fx_proc(b, f);
      else
        all_fx = false;
    }
  }
  if (has_flag(code, T_FX_TREEABLE) && curlet_has_slots(sc)) fx_curlet_tree(sc, code);

  opcode_t op;
  if (feed) {
    op = general;
    if (is_null(cdr(code))) {
      zv_pointer receiver = caddr(car(code));
      if (is_one_parameter_lambda(sc, receiver) && may_store_op(OP_COND_FEED)) {
        mark_symbol_local(sc, car(cadr(receiver)));
        set_opt2(code, receiver);
        op = OP_COND_FEED;
      }
    }
  } else {
    zv_int n = 0;
    zv_pointer p = code;
    bool test_with_tail = false;
    for (; is_pair(p); p = cdr(p), n++) {
      if (!has_flag(car(p), T_HAS_FX) || !is_pair(cdar(p))) break;
      test_with_tail = test_with_tail || may_give_values(sc, caar(p));
    }
    if (is_pair(p))
      op = general;
    else {
      op = all_fx ? OP_COND_NA_NA : one_expr ? OP_COND_NA_NP_O : OP_COND_NA_NP;
      if (one_expr && (n == 2 || n == 3)) {
        zv_pointer last_test = car(n == 2 ? cadr(code) : caddr(code));
        if (is_default_test(sc, last_test)) op = (n == 2) ? OP_COND_NA_2E : OP_COND_NA_3E;
      }
      /* The NP steps take any value but #f as true. A test whose tail may
       * give several values (see tail_may_give_values) is tested by the
       * first of them on the general path; the other steps test fx values
       * that way and keep such a test. */
      if (test_with_tail && (op == OP_COND_NA_NP || op == OP_COND_NA_NP_O)) op = general;
    }
  }
  install_form_op(sc, form, op, general);
}

/* ---- steps ---- */

/* The rest of a body in code: fx-computed forms in place, the first other
 * one evaluated (with a frame resuming here unless it is the last). While a
 * begin hook is set, what follows a form is left to the body steps, which
 * run the hook before each of its forms. */
goto_t op_cond_na_np_1(zv_scheme *sc) {
  for (zv_pointer p = sc->code; is_pair(p); p = cdr(p)) {
    if (has_flag(p, T_HAS_FX)) {
      sc->value = fx_call(sc, p);
      if (sc->begin_hook && is_pair(cdr(p))) [[unlikely]] {
        check_stack_size(sc);
        push_stack_no_args(sc, sc->begin_op, cdr(p));
        return goto_start;
      }
      continue;
    }
    if (is_pair(cdr(p))) {
      check_stack_size(sc);
      push_stack_no_args(sc, sc->begin_hook ? sc->begin_op : OP_COND_NA_NP_1, cdr(p));
    }
    sc->code = car(p);
    return goto_eval;
  }
  return goto_start;
}

/* The first clause whose fx test is true, or null; value is its test's value. */
static zv_pointer first_true_clause(zv_scheme *sc, zv_pointer clauses) {
  for (zv_pointer p = clauses; is_pair(p); p = cdr(p)) {
    sc->value = fx_call(sc, car(p));
    if (sc->value != sc->F) return car(p);
  }
  return nullptr;
}

goto_t op_cond_na_np(zv_scheme *sc) {
  zv_pointer clause = first_true_clause(sc, cdr(sc->code));
  if (!clause) return unspecified(sc);
  sc->code = cdr(clause);
  return op_cond_na_np_1(sc);
}

/* The holder's value when it has an fx function (goto_start), else its
 * expression in code (goto_eval). */
static inline goto_t cond_value(zv_scheme *sc, zv_pointer holder) {
  if (has_flag(holder, T_HAS_FX)) {
    sc->value = fx_call(sc, holder);
    return goto_start;
  }
  sc->code = car(holder);
  return goto_eval;
}

goto_t op_cond_na_np_o(zv_scheme *sc) {
  zv_pointer clause = first_true_clause(sc, cdr(sc->code));
  return clause ? cond_value(sc, cdr(clause)) : unspecified(sc);
}

goto_t op_cond_na_2e(zv_scheme *sc) {
  zv_pointer clauses = cdr(sc->code);
  if (operand_true(sc, fx_call(sc, car(clauses)))) return cond_value(sc, cdar(clauses));
  return cond_value(sc, cdr(cadr(clauses)));
}

goto_t op_cond_na_3e(zv_scheme *sc) {
  zv_pointer clauses = cdr(sc->code);
  if (operand_true(sc, fx_call(sc, car(clauses)))) return cond_value(sc, cdar(clauses));
  if (operand_true(sc, fx_call(sc, cadr(clauses)))) return cond_value(sc, cdr(cadr(clauses)));
  return cond_value(sc, cdr(caddr(clauses)));
}

goto_t op_cond_feed(zv_scheme *sc) {
  sc->code = cdr(sc->code);
  zv_pointer clause = car(sc->code);
  if (has_flag(clause, T_HAS_FX)) {
    sc->value = fx_call(sc, clause);
    return op_cond_feed_1(sc);
  }
  check_stack_size(sc);
  push_stack_no_args(sc, OP_COND_FEED_1, sc->code);
  sc->code = car(clause);
  return goto_eval;
}

/* code is the clause list. A single value is bound to the receiver's
 * parameter in a new let, where the receiver's body runs; no procedure is
 * made. Multiple values become the receiver's arguments, as => gives them. */
goto_t op_cond_feed_1(zv_scheme *sc) {
  if (sc->value == sc->F) return unspecified(sc);
  zv_pointer receiver = opt2(sc->code);
  count_in_place_lambda(sc);
  if (is_multiple_value(sc->value)) {
    sc->code = cdar(sc->code); /* (=> receiver) */
    return feed_to(sc);
  }
  sc->curlet = make_let_with_slot(sc, sc->curlet, car(cadr(receiver)), sc->value);
  sc->code = caddr(receiver);
  return goto_eval;
}

