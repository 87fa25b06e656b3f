/* cond and case: their checkers and evaluator steps, and => (feed_to). A step that chooses a clause runs its last
 * expression in tail position: no frame of the form stays under it. */
#include "eval/forms_more.h"

#include "core/cell.h"
#include "core/constants.h"
#include "core/lets.h"
#include "core/scratch.h"
#include "core/stacks.h"
#include "core/symbols.h"
#include "data/lists.h"
#include "data/numbers.h"
#include "eval/error.h"
#include "eval/eval_internal.h"
#include "eval/forms.h"
#include "io/ports.h"
#include "zv.h"
#include "eval/values.h"


/* ---- small helpers ---- */

static inline goto_t unspecified(zv_scheme *sc) {
  sc->value = sc->unspecified;
  return goto_start;
}

/* The body in list runs like begin's: its first form is evaluated with a
 * frame for the rest. */
static inline goto_t run_body(zv_scheme *sc, zv_pointer body) {
  if (is_pair(cdr(body))) {
    check_stack_size(sc);
    push_stack_no_args(sc, sc->begin_op, cdr(body));
  }
  sc->code = car(body);
  return goto_eval;
}

/* The integer-keys mark of a case form (flag bit 25 of its pair). */
constexpr uint64_t T_CASE_INTEGER_KEYS = T_NO_INT_OPT;

/* ---- => ---- */

/* code is (=> receiver): a receiver named by a variable is applied at once,
 * and an anonymous closure it holds is named in an arity error by (=> receiver)
 * on every run and either path, not by whatever form was recorded last. */
goto_t feed_to(zv_scheme *sc) {
  zv_pointer target = cadr(sc->code), v = sc->value;
  if (is_multiple_value(v)) {
    clear_flag(v, T_VALUES);
    sc->args = v;
    if (is_symbol(target)) {
      zv_pointer f = more_head_value(sc, target);
      note_applied_call(sc, f, sc->code);
      sc->code = f;
      return goto_apply;
    }
  } else if (is_symbol(target)) {
    zv_pointer f = more_head_value(sc, target);
    sc->args = has_flag(f, T_COPY_ARGS) ? cons(sc, v, sc->nil) : set_plist_1(sc, v);
    note_applied_call(sc, f, sc->code);
    sc->code = f;
    return goto_apply;
  } else
    sc->args = cons(sc, v, sc->nil);
  check_stack_size(sc);
  sc->cur_op = OP_FEED_TO_1;
  push_stack_direct(sc, OP_FEED_TO_1);
  sc->code = target;
  return goto_eval;
}

/* code is the clause's (=> receiver) again: an anonymous receiver is named by
 * its form in an arity error, on every run, not by whatever form ran last. */
void op_feed_to_1(zv_scheme *sc) {
  note_applied_call(sc, sc->value, cadr(sc->code));
  sc->code = sc->value;
}

/* ---- cond: checking ---- */

void check_cond(zv_scheme *sc) {
  zv_pointer form = sc->code, code = cdr(form);
  if (!is_pair(code)) more_syntax_error(sc, "cond, but no body: ~A", form);
  /* A circular clause list has no end to walk to. */
  if (zv_list_length(sc, code) == 0) more_syntax_error(sc, "cond: stray dot? ~S", form);
  bool one_expr = true, feed = false;
  zv_pointer x = code;
  for (; is_pair(x); x = cdr(x)) {
    zv_pointer c = car(x);
    if (!is_pair(c)) more_syntax_error(sc, "every clause in cond must be a list: ~S in ~A", c, more_short_form(sc, form));
    if (!zv_is_proper_list(sc, cdr(c))) more_syntax_error(sc, "stray dot? ~S in ~A", c, more_short_form(sc, form));
    if (is_null(cdr(c))) {
      one_expr = false;
      continue;
    }
    if (is_pair(cddr(c))) one_expr = false;
    if (is_undefined_feed_to(sc, cadr(c))) {
      if (!is_pair(cddr(c))) more_syntax_error(sc, "cond: '=>' target missing?  ~S in ~A", x, more_short_form(sc, form));
      if (!is_null(cdddr(c)))
        more_syntax_error(sc, "cond: '=>' has too many targets: ~S in ~A", x, more_short_form(sc, form));
      feed = true;
    }
  }
  if (!is_null(x)) more_syntax_error(sc, "cond: stray dot? ~S", form);

  opcode_t general = feed ? OP_COND_UNCHECKED : one_expr ? OP_COND_SIMPLE_O : OP_COND_SIMPLE;
  store_op(form, general, general);
  cond_choice(sc, form, general);
  set_opt3(code, caar(code));
}

/* ---- cond: steps ---- */

/* How a chosen clause's body runs, by the loop that chose it. */
enum cond_body_t { COND_GENERAL, COND_SIMPLE, COND_SIMPLE_O };

/* code is the clause list from the chosen clause on, value its test's value. */
static goto_t cond_chosen(zv_scheme *sc, cond_body_t kind) {
  zv_pointer body = cdar(sc->code);
  if (is_null(body)) {
    if (is_multiple_value(sc->value)) sc->value = splice_in_values(sc, sc->value);
    return goto_start;
  }
  if (kind == COND_SIMPLE_O || is_null(cdr(body))) {
    if (has_flag(body, T_HAS_FX)) {
      sc->value = delivered_operand_value(sc, fx_call(sc, body));
      return goto_start;
    }
    sc->code = car(body);
    return goto_eval;
  }
  if (kind == COND_GENERAL && is_undefined_feed_to(sc, car(body))) {
    sc->code = body;
    return goto_feed_to;
  }
  /* the first form by its fx function, unless a begin hook is set: the
   * hook runs before each later form, which the whole body's run gives */
  if (has_flag(body, T_HAS_FX) && !sc->begin_hook) {
    sc->value = fx_call(sc, body);
    body = cdr(body);
  }
  return run_body(sc, body);
}

/* The clause loop: code is the clause list from the clause just tested on,
 * value its test's value; tests without fx functions resume at op. */
static goto_t cond_loop(zv_scheme *sc, opcode_t op, cond_body_t kind) {
  while (sc->value == sc->F) {
    sc->code = cdr(sc->code);
    if (is_null(sc->code)) return unspecified(sc);
    zv_pointer clause = car(sc->code);
    if (has_flag(clause, T_HAS_FX)) {
      sc->value = tested_operand_value(sc, fx_call(sc, clause));
      continue;
    }
    check_stack_size(sc);
    push_stack_no_args(sc, op, sc->code);
    sc->code = car(clause);
    return goto_eval;
  }
  return cond_chosen(sc, kind);
}

/* code is the form: the first test, then the clause loop. */
static goto_t cond_start(zv_scheme *sc, opcode_t op, cond_body_t kind) {
  sc->code = cdr(sc->code);
  zv_pointer clause = car(sc->code);
  if (has_flag(clause, T_HAS_FX)) {
    sc->value = tested_operand_value(sc, fx_call(sc, clause));
    return cond_loop(sc, op, kind);
  }
  check_stack_size(sc);
  push_stack_no_args(sc, op, sc->code);
  sc->code = car(clause);
  return goto_eval;
}

goto_t op_cond_unchecked(zv_scheme *sc) { return cond_start(sc, OP_COND1, COND_GENERAL); }
goto_t op_cond1(zv_scheme *sc) { return cond_loop(sc, OP_COND1, COND_GENERAL); }
goto_t op_cond_simple(zv_scheme *sc) { return cond_start(sc, OP_COND1_SIMPLE, COND_SIMPLE); }
goto_t op_cond1_simple(zv_scheme *sc) { return cond_loop(sc, OP_COND1_SIMPLE, COND_SIMPLE); }
goto_t op_cond_simple_o(zv_scheme *sc) { return cond_start(sc, OP_COND1_SIMPLE_O, COND_SIMPLE_O); }
goto_t op_cond1_simple_o(zv_scheme *sc) { return cond_loop(sc, OP_COND1_SIMPLE_O, COND_SIMPLE_O); }

/* ---- case: checking ---- */

/* The keys of clause: a proper list; key_type becomes their common type
 * (NUM_TYPES when mixed). */
static void check_case_keys(zv_scheme *sc, zv_pointer form, zv_pointer clause, int *key_type) {
  zv_pointer keys = car(clause), k = keys;
  for (; is_pair(k); k = cdr(k)) {
    zv_pointer key = car(k);
    if (*key_type < 0)
      *key_type = type(key);
    else if (*key_type != int(type(key)))
      *key_type = NUM_TYPES;
  }
  if (!is_null(k)) more_syntax_error(sc, "case key list ~S is improper, in ~A", clause, more_short_form(sc, form));
}

/* The else clause (keys is not a pair) at x. */
static void check_case_else(zv_scheme *sc, zv_pointer form, zv_pointer x) {
  zv_pointer clause = car(x), keys = car(clause);
  if (keys != sc->else_symbol && (!is_symbol(keys) || zv_symbol_value(sc, keys) != sc->else_symbol))
    more_syntax_error(sc, "case clause key-list ~S in ~S is not a proper list or 'else', in ~A", keys, clause,
                      more_short_form(sc, form));
  if (!is_null(cdr(x))) more_syntax_error(sc, "case 'else' clause is not the last clause: ~S", x);
}

zv_pointer check_case(zv_scheme *sc) {
  zv_pointer form = sc->code, code = cdr(form);
  if (!is_pair(code)) more_syntax_error(sc, "case has no selector:  ~S", form);
  if (!is_pair(cdr(code))) more_syntax_error(sc, "case has no clauses?:  ~S", form);
  if (!is_pair(cadr(code))) more_syntax_error(sc, "case clause is not a list? ~S", form);
  zv_pointer clauses = cdr(code);
  /* A circular clause list is reported as a stray dot before any walk. */
  if (zv_list_length(sc, clauses) == 0) more_syntax_error(sc, "case: stray dot? ~S", form);
  int key_type = -1;
  zv_pointer x = clauses;
  for (; is_pair(x); x = cdr(x)) {
    zv_pointer clause = car(x);
    if (!is_pair(clause)) more_syntax_error(sc, "case clause ~S messed up in ~A", x, more_short_form(sc, form));
    zv_pointer results = cdr(clause);
    if (!is_null(results) && !is_pair(results))
      more_syntax_error(sc, "case clause result ~S is messed up in ~A", clause, more_short_form(sc, form));
    zv_pointer keys = car(clause);
    if (!is_pair(keys))
      check_case_else(sc, form, x);
    else {
      if (zv_list_length(sc, keys) == 0)
        more_syntax_error(sc, "case key list ~S is improper, in ~A", clause, more_short_form(sc, form));
      check_case_keys(sc, form, clause, &key_type);
    }
    if (!zv_is_proper_list(sc, results))
      more_syntax_error(sc, "case: stray dot? ~S in ~A", clause, more_short_form(sc, form));
    if (is_pair(results) && is_undefined_feed_to(sc, car(results))) {
      if (!is_pair(cdr(results)))
        more_syntax_error(sc, "case: '=>' target missing: ~S in ~A", clause, more_short_form(sc, form));
      if (!is_null(cddr(results)))
        more_syntax_error(sc, "case: '=>' has too many targets: ~S in ~A", clause, more_short_form(sc, form));
    }
  }
  if (!is_null(x)) more_syntax_error(sc, "case: stray dot? ~S", form);
  if (key_type == T_INTEGER) set_flag(form, T_CASE_INTEGER_KEYS);
  store_op(form, OP_CASE_P_G_G, OP_CASE_P_G_G);
  case_choice(sc, form, OP_CASE_P_G_G);

  zv_pointer selector = car(code);
  if (is_pair(selector)) {
    check_stack_size(sc);
    push_stack_no_args(sc, OP_CASE_G_G, form);
    sc->code = selector;
    return selector;
  }
  sc->value = is_symbol(selector) ? lookup_checked(sc, selector) : selector;
  return nullptr;
}

/* ---- case: steps ---- */

/* The chosen clause's results b; v, the selector's value, is in value. */
goto_t case_results(zv_scheme *sc, zv_pointer b) {
  if (is_null(b)) return goto_start;
  if (is_null(cdr(b))) {
    sc->code = car(b);
    return goto_eval;
  }
  if (is_undefined_feed_to(sc, car(b))) {
    sc->code = b;
    return goto_feed_to;
  }
  return run_body(sc, b);
}

void op_case_p(zv_scheme *sc, opcode_t resume) {
  check_stack_size(sc);
  push_stack_no_args(sc, resume, sc->code);
  sc->code = cadr(sc->code);
}

goto_t op_case_g_g(zv_scheme *sc) {
  zv_pointer v = sc->value, form = sc->code;
  bool int_keys = has_flag(form, T_CASE_INTEGER_KEYS), simple = t_simple_p[type(v)];
  for (zv_pointer x = cddr(form); is_pair(x); x = cdr(x)) {
    zv_pointer clause = car(x), keys = car(clause);
    if (!is_pair(keys)) return case_results(sc, cdr(clause));
    if (int_keys) {
      if (!is_integer(v)) continue;
      for (; is_pair(keys); keys = cdr(keys))
        if (integer(car(keys)) == integer(v)) return case_results(sc, cdr(clause));
    } else if (simple) {
      for (; is_pair(keys); keys = cdr(keys))
        if (car(keys) == v) return case_results(sc, cdr(clause));
    } else
      for (; is_pair(keys); keys = cdr(keys))
        if (zv_is_eqv(sc, car(keys), v)) return case_results(sc, cdr(clause));
  }
  return unspecified(sc);
}
