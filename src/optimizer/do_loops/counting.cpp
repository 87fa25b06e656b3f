/* Counting do loops. The runner builds the loop's let exactly as the general
 * loop does (the variable's slot carries its step expression) and keeps the
 * general loop's registers (code the body, args the pair (steppers . end)),
 * so that at any pass it can hand the loop to the general loop's steps.
 *
 * Every pass reads the variable's slot and the limit's binding afresh, and
 * stores the stepped value as an ordinary integer cell: an assignment to the
 * variable or to the limit in the body is honoured as the general loop
 * honours it, and a value the body keeps (in a list, a closure, a result
 * form) is never changed afterwards. The test and the step are done natively
 * only while both operands are integers and the sum does not overflow;
 * otherwise the general loop evaluates that test or step with its own
 * functions and runs the rest of the loop. */
#include "optimizer/do_loops/counting.h"

#include "optimizer/do_loops/compiled.h"
#include "optimizer/do_loops/let_relative.h"
#include "optimizer/do_loops/safety.h"

#include "core/cell.h"
#include "core/lets.h"
#include "core/stacks.h"
#include "data/lists.h"
#include "data/numbers.h"
#include "eval/c_functions.h"
#include "eval/do_loops.h"
#include "eval/eval_internal.h"
#include "optimizer/cells/cells.h"
#include "optimizer/families.h"
#include "optimizer/annotation.h"

/* ---- the shape ---- */

/* A call classified as a safe C call whose callee check is skipped. */
static bool is_hop_c_call(zv_pointer p, opcode_t a, opcode_t b, opcode_t c) {
  if (!is_pair(p) || !is_optimized(p)) return false;
  opcode_t op = optimize_op(p);
  return (op == a || op == b || op == c) && has_flag(p, T_HAS_FN) && is_c_function(opt1(p));
}

static bool is_list_3(zv_pointer p) {
  return is_pair(p) && is_pair(cdr(p)) && is_pair(cddr(p)) && is_null(cdddr(p));
}

/* The tree mentions a symbol that defines (define, varlet ...): such a body
 * could add a binding to the loop's let behind the slots the loop holds. */
static bool has_definers(zv_pointer tree) {
  for (; is_pair(tree); tree = cdr(tree))
    if (has_definers(car(tree))) return true;
  return is_symbol(tree) && has_flag(tree, T_DEFINER);
}

/* The classified test calls the built-in >= (or a copy of it). */
static bool is_geq_test(zv_scheme *sc, zv_pointer test) {
  zv_pointer geq = builtin_value(sc->geq_symbol);
  return geq && is_c_function(geq) && c_function_class(opt1(test)) == c_function_class(geq);
}

bool counting_loop_shape(zv_scheme *sc, zv_pointer form) {
  if (!op_family_on(OP_SAFE_DOTIMES)) return false;
  zv_pointer tail = cdr(form), vars = car(tail), end = cadr(tail), body = cddr(tail);
  if (!is_pair(vars) || !is_null(cdr(vars)) || !is_pair(body) || !is_pair(end)) return false;
  zv_pointer entry = car(vars), v = car(entry);
  if (!is_list_3(entry) || !has_flag(cdr(entry), T_HAS_FX)) return false;

  /* the step: (+ v k) or (+ k v), k an integer */
  zv_pointer step = caddr(entry);
  if (!is_list_3(step) || !is_hop_c_call(step, HOP_SAFE_C_SC, HOP_SAFE_C_CS, HOP_SAFE_C_NC)) return false;
  if (c_function_class(opt1(step)) != sc->add_class) return false;
  if (!((cadr(step) == v && is_integer(caddr(step))) || (caddr(step) == v && is_integer(cadr(step))))) return false;

  /* the test: (= v n) or (>= v n), n an integer or a variable other than v */
  zv_pointer test = car(end);
  if (!has_flag(end, T_HAS_FX) || !is_list_3(test)) return false;
  if (!is_hop_c_call(test, HOP_SAFE_C_SS, HOP_SAFE_C_SC, HOP_SAFE_C_NC)) return false;
  if ((c_function_class(opt1(test)) != sc->num_eq_class && !is_geq_test(sc, test)) || cadr(test) != v) return false;
  zv_pointer limit = caddr(test);
  if (!(is_integer(limit) || (is_symbol(limit) && limit != v && !is_keyword(limit)))) return false;

  return !tree_is_cyclic(sc, body) && !has_definers(body);
}

/* ---- the runner ---- */

/* The step and the test are still the classified calls of + and of = or >=
 * that the shape was chosen for: a global rebinding strips them (and the
 * general path may classify them again for other callees), and the native
 * step and test then stand for nothing. */
static inline bool still_classified(zv_scheme *sc, zv_pointer step, zv_pointer test) {
  return is_hop_c_call(step, HOP_SAFE_C_SC, HOP_SAFE_C_CS, HOP_SAFE_C_NC) && c_function_class(opt1(step)) == sc->add_class &&
         is_hop_c_call(test, HOP_SAFE_C_SS, HOP_SAFE_C_SC, HOP_SAFE_C_NC) &&
         (c_function_class(opt1(test)) == sc->num_eq_class || is_geq_test(sc, test));
}

/* k of the step (+ v k) or (+ k v). */
static inline zv_int step_amount(zv_pointer step) {
  return is_integer(caddr(step)) ? integer(caddr(step)) : integer(cadr(step));
}

/* The end test (= v limit) or (>= v limit) against the current values: 1
 * ended, 0 not, -1 not plain integers (the general loop evaluates the
 * test). Which test it is matters only once the counter is past the limit. */
static inline int test_ended(zv_scheme *sc, zv_pointer slot, zv_pointer test) {
  zv_pointer x = slot_value(slot), limit = caddr(test);
  zv_pointer n = is_symbol(limit) ? lookup_from(sc, limit, sc->curlet) : limit;
  if (!is_integer(x) || !n || !is_integer(n)) return -1;
  if (integer(x) == integer(n)) return 1;
  if (integer(x) < integer(n)) [[likely]] return 0;
  return c_function_class(opt1(test)) != sc->num_eq_class;
}

/* Adds k to the variable: false when the general step must do it. */
static inline bool step_once(zv_scheme *sc, zv_pointer slot, zv_int k) {
  zv_pointer x = slot_value(slot);
  zv_int n;
  if (!is_integer(x) || __builtin_add_overflow(integer(x), k, &n)) return false;
  slot_set_value(slot, make_integer(sc, n));
  return true;
}

/* args = (steppers . end), code = the body: the loop ended. */
static counting_next ended(zv_scheme *sc) {
  sc->value = sc->T;
  sc->code = cddr(sc->args);
  sc->args = sc->nil;
  return COUNT_END_CLAUSES;
}

/* A native pass ends in the loops' tick (eval.h's loop_tick), which tells
 * the host about progress now and then and finds a begin hook set: the
 * general loop then runs the passes from the next end test, and its passes
 * run the hook. A loop that starts while a hook is set, or whose pass the
 * evaluator ran, goes to the general loop in the same way. */

/* The passes of a body of one fx form, run here without the evaluator's
 * stack; sc->args and sc->code are left as the general loop needs them. A
 * body that rebinds a global (+ or = among them, for all the native step
 * and test know) leaves the step to the general loop. */
static counting_next run_fx_body(zv_scheme *sc, zv_pointer slot, zv_pointer test, zv_int k) {
  zv_pointer body = sc->code;
  uint32_t epoch = sc->code_epoch;
  for (;;) {
    fx_call(sc, body);
    if (epoch_moved(sc, epoch) || !step_once(sc, slot, k)) return COUNT_GENERAL_STEP;
    int t = test_ended(sc, slot, test);
    if (t) return (t > 0) ? ended(sc) : COUNT_GENERAL_END;
    if (loop_tick(sc)) [[unlikely]]
      return COUNT_GENERAL_END;
  }
}

/* The body is the one form (set! x e), x a variable other than the counter
 * that set! may store into directly (bound, not immutable, no setter) and e
 * fx-computed: its slot, else null. */
static zv_pointer assigned_slot(zv_scheme *sc, zv_pointer body, zv_pointer v) {
  if (!is_pair(body) || !is_null(cdr(body))) return nullptr;
  zv_pointer form = car(body);
  if (!is_pair(form) || car(form) != sc->set_symbol || !is_pair(cdr(form)) || !is_pair(cddr(form)) ||
      !is_null(cdddr(form)))
    return nullptr;
  zv_pointer x = cadr(form);
  if (!is_symbol(x) || x == v || !has_flag(cddr(form), T_HAS_FX)) return nullptr;
  zv_pointer set = lookup_from(sc, sc->set_symbol, sc->curlet);
  if (!set || type(set) != T_SYNTAX || syntax_opcode(set) != OP_SET) return nullptr;
  zv_pointer slot = lookup_slot_from(x, sc->curlet);
  if (!is_slot(slot) || is_immutable(slot) || slot_has_setter(slot)) return nullptr;
  return slot;
}

/* The passes of a body (set! x e): e's value stored as set! stores it. When
 * e never keeps the counter, the counter is one cell stepped in place, and
 * an ordinary integer again whenever the loop leaves this runner. */
static counting_next run_assignment(zv_scheme *sc, zv_pointer slot, zv_pointer test, zv_int k, zv_pointer target) {
  zv_pointer form = car(sc->code), sym = cadr(form), value = cddr(form);
  zv_pointer counter = nullptr;
  if (counter_stays_inside(sc, sc->code, slot_symbol(slot))) {
    counter = make_mutable_integer(sc, integer(slot_value(slot)));
    slot_set_value(slot, counter);
  }
  uint32_t epoch = sc->code_epoch;
  for (;;) {
    zv_pointer x = fx_call(sc, value);
    slot_set_value_noted(sc, target, x);
    symbol_increment_ctr(sym);
    if (epoch_moved(sc, epoch)) [[unlikely]] { /* a global rebound: the step is the general loop's */
      if (counter && slot_value(slot) == counter) slot_set_value(slot, make_integer(sc, integer(counter)));
      return COUNT_GENERAL_STEP;
    }
    if (counter) {
      zv_int n;
      if (slot_value(slot) != counter || __builtin_add_overflow(integer(counter), k, &n)) {
        if (slot_value(slot) == counter) slot_set_value(slot, make_integer(sc, integer(counter)));
        return COUNT_GENERAL_STEP;
      }
      set_integer(counter, n);
    } else if (!step_once(sc, slot, k))
      return COUNT_GENERAL_STEP;
    int t = test_ended(sc, slot, test);
    if (t || loop_tick(sc)) [[unlikely]] {
      if (counter) slot_set_value(slot, make_integer(sc, integer(counter)));
      return (t > 0) ? ended(sc) : COUNT_GENERAL_END;
    }
  }
}

/* The step frame of a counting loop's code. */
static opcode_t step_op(zv_pointer form) {
  opcode_t op = opcode_t(optimize_op(form));
  return (op == OP_SAFE_DO) ? OP_SAFE_DO_STEP : (op == OP_DOTIMES_P) ? OP_DOTIMES_STEP_O : OP_SAFE_DOTIMES_STEP;
}

/* The step frame under the body: a body of one pair form is evaluated as
 * that form, without a begin frame. */
static counting_next push_step(zv_scheme *sc, opcode_t op) {
  check_stack_size(sc);
  zv_pointer body = sc->code;
  bool one_form = is_pair(body) && is_null(cdr(body)) && is_pair(car(body));
  if (op == OP_SAFE_DOTIMES_STEP && one_form) op = OP_SAFE_DOTIMES_STEP_O;
  if (op == OP_DOTIMES_STEP_O && !one_form) op = OP_SAFE_DO_STEP;
  push_stack_direct(sc, op);
  if (op == OP_SAFE_DOTIMES_STEP || op == OP_SAFE_DO_STEP) return COUNT_BEGIN;
  sc->code = car(body);
  return COUNT_EVAL;
}

/* What the set-up asks op_safe_dotimes to push: a step frame under the
 * body (code), or one under the rest of a bailed pass (the step frame keeps
 * the whole body; this pass runs its rest). The step frame's code is chosen
 * out here, so the passes run inside are compiled as one function. */
constexpr counting_next COUNT_PUSH_STEP = counting_next(COUNT_GENERAL_STEP + 1);
constexpr counting_next COUNT_PUSH_BAILED = counting_next(COUNT_GENERAL_STEP + 2);

__attribute__((noinline)) static counting_next start_counting(zv_scheme *sc) {
  zv_pointer form = sc->code, tail = cdr(form);
  check_stack_size(sc);
  push_stack_no_code(sc, OP_GC_PROTECT, form); /* as the general loop: keeps the form alive */
  sc->value = fx_call(sc, cdar(car(tail)));   /* the init, in the surrounding let */
  sc->args = cons(sc, tail, sc->nil);
  sc->code = sc->nil;
  op_do_init_1(sc); /* the loop's let: curlet; code = the body, args = (steppers . end) */

  zv_pointer slot = caar(sc->args), test = car(cadr(tail)), limit = caddr(test); /* (= v limit) or (>= v limit) */
  zv_pointer step = caddr(caar(tail));
  if (!still_classified(sc, step, test) || sc->begin_hook) return COUNT_GENERAL_END;
  int t = test_ended(sc, slot, test);
  if (t) return (t > 0) ? ended(sc) : COUNT_GENERAL_END;
  zv_int k = step_amount(step);
  if (k == 1) { /* a compiled body, when it compiles */
    zv_pointer x = slot_value(slot), n = is_symbol(limit) ? lookup_from(sc, limit, sc->curlet) : limit;
    zv_pointer rest = sc->code;
    if (is_integer(x) && n && is_integer(n) && integer(x) < integer(n))
      switch (opt_dotimes(sc, slot, tail, sc->code, limit, integer(x), integer(n), &rest)) {
      case DOTIMES_DONE: return ended(sc);
      case DOTIMES_HANDOVER: return COUNT_GENERAL_STEP;
      case DOTIMES_BAILED:
      case DOTIMES_BAILED_IN_LET:
        sc->value = rest;
        return COUNT_PUSH_BAILED;
      case DOTIMES_NOT_RUN: break;
      }
  }
  if (has_flag(sc->code, T_HAS_FX)) return run_fx_body(sc, slot, test, k);
  if (zv_pointer target = assigned_slot(sc, sc->code, slot_symbol(slot)))
    return run_assignment(sc, slot, test, k, target);
  return COUNT_PUSH_STEP;
}

counting_next op_safe_dotimes(zv_scheme *sc) {
  opcode_t op = step_op(sc->code);
  counting_next next = start_counting(sc);
  if (next == COUNT_PUSH_STEP) return push_step(sc, op);
  if (next == COUNT_PUSH_BAILED) {
    check_stack_size(sc);
    push_stack_direct(sc, op);
    if (is_pair(sc->value) && is_let(cdr(sc->value))) { /* the rest of a pass inside the body's let */
      sc->code = car(sc->value);
      sc->curlet = cdr(sc->value);
    } else
      sc->code = sc->value;
    return COUNT_BEGIN;
  }
  return next;
}

/* A pass of the body ran on the evaluator: a global rebinding there has
 * stripped the step's and the test's classification (their callees may no
 * longer be + and = or >=), and the step and test are then the general
 * loop's. Nothing classifies them again while this loop's frames run them,
 * so their marks suffice here; start_counting checked their callees. */
template <opcode_t op> static inline counting_next counting_step(zv_scheme *sc) {
  zv_pointer slot = caar(sc->args), end = cdr(sc->args);
  /* the slot's expression is the step holder (step) */
  zv_pointer step = car(slot_expression(slot));
  if (!is_optimized(step) || !is_optimized(car(end)) || !step_once(sc, slot, step_amount(step)))
    return COUNT_GENERAL_STEP;
  int t = test_ended(sc, slot, car(end));
  if (t || sc->begin_hook) [[unlikely]]
    return (t > 0) ? ended(sc) : COUNT_GENERAL_END;
  /* the frame's code is the one push_step chose at the first pass */
  check_stack_size(sc);
  push_stack_direct(sc, op);
  if (op == OP_SAFE_DOTIMES_STEP || op == OP_SAFE_DO_STEP) return COUNT_BEGIN;
  sc->code = car(sc->code);
  return COUNT_EVAL;
}

counting_next op_safe_dotimes_step(zv_scheme *sc) { return counting_step<OP_SAFE_DOTIMES_STEP>(sc); }
counting_next op_safe_dotimes_step_o(zv_scheme *sc) { return counting_step<OP_SAFE_DOTIMES_STEP_O>(sc); }
counting_next op_safe_do_step(zv_scheme *sc) { return counting_step<OP_SAFE_DO_STEP>(sc); }
counting_next op_dotimes_step_o(zv_scheme *sc) { return counting_step<OP_DOTIMES_STEP_O>(sc); }

/* *safe: the safety analysis accepted the body. */
static opcode_t counting_loop_op_1(zv_scheme *sc, zv_pointer form, bool *safe) {
  zv_pointer tail = cdr(form), entry = caar(tail), test = car(cadr(tail)), body = cddr(tail);
  if (step_amount(caddr(entry)) != 1) return OP_SAFE_DOTIMES;
  bool has_set = false;
  if (do_is_safe(sc, body, car(entry), sc->nil, &has_set)) {
    *safe = true;
    if (op_family_on(OP_SAFE_DO) && (has_set || c_function_class(opt1(test)) != sc->num_eq_class)) return OP_SAFE_DO;
    return OP_SAFE_DOTIMES;
  }
  /* one syntax form (let, if, when ...) that the analysis rejects */
  zv_pointer f = car(body);
  if (op_family_on(OP_DOTIMES_P) && is_null(cdr(body)) && is_pair(f) &&
      (is_syntactic_pair(f) || (is_symbol(car(f)) && low_type_bits(car(f)) == (T_SYMBOL | T_SYNTACTIC))))
    return OP_DOTIMES_P;
  return OP_SAFE_DOTIMES;
}

opcode_t counting_loop_op(zv_scheme *sc, zv_pointer form) {
  bool safe = false;
  opcode_t op = counting_loop_op_1(sc, form, &safe);
  do_let_rewrite(sc, form, op, safe);
  return op;
}
