/* Do loops: the checker (syntax checks, then the optimizer's choice through
 * its hook) and the general loop, which evaluates inits, the end test, the
 * body and the steps through the evaluator stack. The loop's let is made once per run
 * of the loop; its slots are updated in place on every pass, after all step
 * values of the pass have been computed. */
#include "eval/do_loops.h"

#include <string.h>

#include "core/cell.h"
#include "core/constants.h"
#include "core/heap.h"
#include "core/lets.h"
#include "core/protect.h"
#include "core/scratch.h"
#include "core/stacks.h"
#include "core/symbols.h"
#include "data/lists.h"
#include "data/strings.h"
#include "eval/error.h"
#include "eval/eval_internal.h"
#include "eval/forms.h"
#include "io/ports.h"
#include "io/printer.h"
#include "eval/values.h"
#include "eval/forms_more.h"
#include "optimizer/hooks.h"


/* ---- raising errors ---- */


[[noreturn]] __attribute__((cold, noinline)) static void do_syntax_error(zv_scheme *sc, const char *ctrl,
                                                                         zv_pointer a) {
  raise_error(sc, sc->syntax_error_symbol, set_elist_2(sc, text(sc, ctrl), a));
}

/* ---- helpers of the checker ---- */

/* The tree mentions a symbol marked matched (quoted data too). */
static bool tree_match(zv_pointer tree) {
  for (; is_pair(tree); tree = cdr(tree))
    if (tree_match(car(tree))) return true;
  return is_symbol(tree) && has_flag(tree, T_MATCHED);
}

/* ---- the checker: syntax ---- */

/* The last cdr of a chain of pairs is (), and the chain is not circular. */
static inline bool ends_in_nil(zv_scheme *sc, zv_pointer p) { return zv_is_proper_list(sc, p); }

/* Every malformed shape raises syntax-error; the form keeps OP_DO. Afterwards
 * the symbol set holds exactly the loop's names (none without variables), so
 * the test's fx function never takes a name left from an earlier check as bound. */
static void check_do_for_obvious_errors(zv_scheme *sc, zv_pointer form) {
  zv_pointer tail = cdr(form);
  if (!is_pair(tail) || (!is_pair(car(tail)) && !is_null(car(tail))))
    do_syntax_error(sc, "do: variable list is not a list: ~S", form);
  if (!is_pair(cdr(tail))) do_syntax_error(sc, "do body is messed up: ~A", form);
  zv_pointer end = cadr(tail);
  if (!is_pair(end) && !is_null(end)) do_syntax_error(sc, "do: end-test and end-value list is not a list: ~A", form);

  zv_pointer vars = car(tail);
  clear_symbol_list(sc);
  if (is_pair(vars)) {
    zv_pointer x = vars;
    /* A circular list meets one of its names twice: a duplicate. */
    for (; is_pair(x); x = cdr(x)) {
      zv_pointer y = car(x);
      if (!is_pair(y)) do_syntax_error(sc, "do: variable name missing? ~A", form);
      zv_pointer name = car(y);
      if (!is_symbol(name)) do_syntax_error(sc, "do step variable: ~S is not a symbol?", y);
      if (is_constant_symbol(sc, name)) do_syntax_error(sc, "do step variable: ~S is immutable", y);
      if (!is_pair(cdr(y))) do_syntax_error(sc, "do: step variable has no initial value: ~A", x);
      zv_pointer step = cddr(y);
      if (is_pair(step)) {
        if (!is_null(cdr(step))) do_syntax_error(sc, "do: step variable info has extra stuff after the increment: ~A", x);
      } else if (!is_null(step))
        do_syntax_error(sc, "do: step variable info is an improper list?: ~A", x);
      mark_symbol_local(sc, name);
      if (symbol_is_in_list(sc, name)) do_syntax_error(sc, "duplicate identifier in do: ~A", x);
      add_symbol_to_list(sc, name);
    }
    if (!is_null(x)) do_syntax_error(sc, "do: list of variables is improper: ~A", form);
  }
  if (is_pair(end) && !ends_in_nil(sc, end)) do_syntax_error(sc, "stray dot in do end section? ~A", form);
  if (!ends_in_nil(sc, cddr(tail))) do_syntax_error(sc, "stray dot in do body? ~A", form);
}

/* ---- the checker: the endless loop's warning ---- */

static inline bool has_step(zv_pointer entry) { return is_pair(cddr(entry)); }

static void clear_variable_marks(zv_pointer vars) {
  for (zv_pointer p = vars; is_pair(p); p = cdr(p)) clear_flag(caar(p), T_MATCHED);
}

/* Some step reads another stepping variable, or is a cyclic tree. Every
 * mark set here is cleared before it returns. */
bool do_steps_read_steppers(zv_scheme *sc, zv_pointer vars) {
  for (zv_pointer p = vars; is_pair(p); p = cdr(p))
    if (has_step(car(p))) set_flag(caar(p), T_MATCHED);
  for (zv_pointer p = vars; is_pair(p); p = cdr(p)) {
    zv_pointer entry = car(p);
    if (!has_step(entry)) continue;
    clear_flag(car(entry), T_MATCHED);
    zv_pointer step = caddr(entry);
    if (tree_is_cyclic(sc, step) || tree_match(step)) {
      clear_variable_marks(vars);
      return true;
    }
    set_flag(car(entry), T_MATCHED);
  }
  clear_variable_marks(vars);
  return false;
}

/* A loop with neither an end test nor a body never ends: with safety on,
 * the checker says so, unless a step reads another stepper. */
static void warn_if_endless(zv_scheme *sc, zv_pointer form) {
  zv_pointer tail = cdr(form);
  if (!is_null(cadr(tail)) || !is_null(cddr(tail)) || sc->safety <= 0) return;
  if (do_steps_read_steppers(sc, car(tail))) return;
  zv_pointer str = object_to_string(sc, form, false);
  zv_warn(sc, 256, "%s: infinite do loop: %s\n", "do_end_bad", string_value(str));
}

zv_pointer check_do(zv_scheme *sc) {
  zv_pointer form = sc->code;
  check_do_for_obvious_errors(sc, form);
  set_syntactic_pair(form, OP_DO_UNCHECKED);
  warn_if_endless(sc, form);
  do_choice(sc, form, OP_DO_UNCHECKED);
  return optimize_op(form) == OP_DO_UNCHECKED ? cdr(form) : sc->nil;
}

/* ---- the general loop: set-up ---- */

goto_t run_do(zv_scheme *sc) {
  if (is_null(check_do(sc))) {
    sc->cur_op = optimize_op(sc->code);
    return goto_top_no_pop;
  }
  op_do_unchecked(sc);
  return goto_do_unchecked;
}

void op_do_unchecked(zv_scheme *sc) {
  check_stack_size(sc);
  push_stack_no_code(sc, OP_GC_PROTECT, sc->code); /* keeps the form alive while the loop runs */
  sc->code = cdr(sc->code);
}

bool do_unchecked(zv_scheme *sc) {
  zv_pointer tail = sc->code;
  if (is_null(car(tail))) {
    sc->curlet = make_let_slowly(sc, sc->curlet); /* definitions in the body stay in the loop */
    sc->args = cons(sc, sc->nil, cadr(sc->code));
    sc->code = cddr(sc->code);
    return false;
  }
  sc->args = sc->nil;
  sc->value = tail;
  sc->code = car(tail);
  return op_do_init_1(sc);
}

/* The gathered list is (T v1 v2 ...) after reversal. Its first pair becomes
 * the loop's let and the others the variables' slots, each added at the
 * front, so the let's first slot binds the last variable. */
static void make_do_let(zv_scheme *sc) {
  zv_pointer first = proper_list_reverse_in_place(sc, sc->args);
  zv_pointer tail = car(first), values = cdr(first);
  sc->code = tail;
  sc->args = values;
  zv_pointer e = reuse_as_let(sc, first, sc->curlet);
  sc->curlet = e;
  int64_t id = let_id(e);
  zv_pointer entries = car(tail);
  for (zv_pointer p = values; is_pair(p); entries = cdr(entries)) {
    zv_pointer next = cdr(p), entry = car(entries), sym = car(entry), value = car(p);
    zv_pointer slot = p;
    set_full_type(slot, SLOT_TYPE);
    slot->object.slt.sym = sym;
    slot->object.slt.val = value;
    slot->object.slt.nxt = let_slots(e);
    let_set_slots(e, slot);
    cache_local_binding(sym, id, slot);
    if (has_step(entry)) slot_set_expression(slot, cddr(entry));
    p = next;
  }
  /* The steppers in the order of the form: the slots run last to first. */
  sc->value = sc->nil;
  for (zv_pointer s = let_slots(e); s; s = next_slot(s))
    if (has_flag(s, T_HAS_EXPRESSION)) sc->value = cons(sc, s, sc->value);
  sc->args = cons(sc, sc->value, cadr(tail));
  sc->value = sc->nil;
  sc->code = cddr(tail);
}

bool op_do_init_1(zv_scheme *sc) {
  for (;;) {
    sc->args = cons(sc, sc->value, sc->args);
    if (!is_pair(sc->code)) break;
    zv_pointer holder = cdar(sc->code);
    if (has_flag(holder, T_HAS_FX)) {
      sc->value = do_operand_value(sc, fx_call(sc, holder), false);
    } else {
      zv_pointer init = car(holder);
      if (is_symbol(init)) {
        zv_pointer v = lookup_from(sc, init, sc->curlet);
        sc->value = v ? v : unbound_variable(sc, init);
      } else if (is_pair(init)) {
        check_stack_size(sc);
        push_stack(sc, OP_DO_INIT, sc->args, cdr(sc->code));
        sc->code = init;
        return true;
      } else
        sc->value = init;
    }
    sc->code = cdr(sc->code);
  }
  make_do_let(sc);
  return false;
}

bool op_do_init(zv_scheme *sc) {
  if (is_multiple_value(sc->value)) refuse_do_operand_values(sc, sc->value, false);
  return op_do_init_1(sc);
}

/* ---- the general loop: passes ---- */

bool op_do_end(zv_scheme *sc) {
  zv_pointer end = cdr(sc->args);
  if (!is_pair(end)) {
    sc->value = sc->F;
    return false;
  }
  if (has_flag(end, T_HAS_FX)) {
    sc->value = tested_operand_value(sc, fx_call(sc, end));
    return false;
  }
  check_stack_size(sc);
  push_stack_direct(sc, OP_DO_END1);
  sc->code = car(end);
  return true;
}

goto_t op_do_end1(zv_scheme *sc) {
  if (sc->value != sc->F) {
    /* The pair (steppers . end) is left to the collector: a continuation
     * taken in the body may still hold frames that refer to it. */
    sc->code = cddr(sc->args);
    sc->args = sc->nil;
    return goto_do_end_clauses;
  }
  bool no_steppers = is_null(car(sc->args));
  /* a body of one form or none has no body step: the pass is the step */
  if (sc->begin_hook && (!is_pair(sc->code) || !is_pair(cdr(sc->code)))) [[unlikely]]
    run_begin_hook(sc, sc->code, sc->value);
  if (is_pair(sc->code)) {
    check_stack_size(sc);
    push_stack_direct(sc, no_steppers ? OP_DO_END : OP_DO_STEP);
    return goto_begin;
  }
  return no_steppers ? goto_do_end : fall_through;
}

bool op_do_step(zv_scheme *sc) {
  check_stack_size(sc);
  push_stack_direct(sc, OP_DO_END);
  sc->args = car(sc->args);
  sc->code = sc->args;
  return do_step1(sc);
}

bool do_step1(zv_scheme *sc) {
  while (is_pair(sc->args)) {
    zv_pointer slot = car(sc->args), holder = slot_expression(slot);
    if (!has_flag(holder, T_HAS_FX)) {
      check_stack_size(sc);
      push_stack_direct(sc, OP_DO_STEP2);
      sc->code = car(holder);
      return false;
    }
    slot_set_pending_value(slot, do_operand_value(sc, fx_call(sc, holder), true));
    sc->args = cdr(sc->args);
  }
  /* Every step of the pass has seen the old values: commit them together. */
  for (zv_pointer p = sc->code; is_pair(p); p = cdr(p)) {
    zv_pointer slot = car(p);
    slot_set_value(slot, slot_pending_value(slot));
    clear_flag(slot, T_HAS_PENDING_VALUE);
  }
  zv_pointer *frame = sc->stack_end - FRAME_WORDS; /* the OP_DO_END frame: body, loop let, (steppers . end) */
  sc->stack_end = frame;
  sc->code = frame[0];
  sc->curlet = frame[1];
  sc->args = frame[2];
  return true;
}

bool op_do_step2(zv_scheme *sc) {
  if (is_multiple_value(sc->value)) refuse_do_operand_values(sc, sc->value, true);
  slot_set_pending_value(car(sc->args), sc->value);
  sc->args = cdr(sc->args);
  return do_step1(sc);
}

/* ---- the end clauses ---- */

goto_t do_end_clauses(zv_scheme *sc, bool safe) {
  if (is_null(sc->code)) {
    if (!safe && is_multiple_value(sc->value)) sc->value = splice_in_values(sc, sc->value);
    return goto_start;
  }
  return do_end_code(sc);
}

goto_t do_end_code(zv_scheme *sc) {
  zv_pointer results = sc->code;
  if (is_pair(cdr(results))) {
    if (is_undefined_feed_to(sc, car(results))) return goto_feed_to;
    check_stack_size(sc);
    push_stack_no_args(sc, sc->begin_op, cdr(results));
    sc->code = car(results);
    return goto_eval;
  }
  if (has_flag(results, T_HAS_FX)) {
    sc->value = delivered_operand_value(sc, fx_call(sc, results));
    return goto_start;
  }
  sc->code = car(results);
  return goto_eval;
}

/* ---- registration ---- */

void init_do_checkers(void) { set_syntax_checker(OP_DO, run_do); }
