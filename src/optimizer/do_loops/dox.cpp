/* Fx-computed do loops and loops without variables: the choice and the
 * runners (see dox.h). */
#include "optimizer/do_loops/dox.h"

#include "optimizer/do_loops/choice.h"
#include "optimizer/do_loops/compiled.h"
#include "optimizer/do_loops/let_relative.h"

#include "core/cell.h"
#include "core/lets.h"
#include "core/stacks.h"
#include "core/symbols.h"
#include "data/lists.h"
#include "data/numbers.h"
#include "data/vectors.h"
#include "eval/c_functions.h"
#include "eval/do_loops.h"
#include "eval/eval.h"
#include "eval/eval_internal.h"
#include "eval/values.h"
#include "io/ports.h"
#include "optimizer/cells/cells.h"
#include "optimizer/families.h"
#include "optimizer/fx/fx_selection.h"
#include "optimizer/hooks.h"
#include "zv.h"

/* ---- the choice ---- */

static inline bool has_step(zv_pointer entry) { return is_pair(cddr(entry)); }

/* A variable of the loop: a pair of vars whose car names sym. */
static bool is_loop_variable(zv_pointer sym, zv_pointer vars) {
  for (zv_pointer p = vars; is_pair(p); p = cdr(p))
    if (caar(p) == sym) return true;
  return false;
}

static bool vector_has_definers(zv_pointer v) {
  for (zv_int i = 0, n = vector_length(v); i < n; i++) {
    zv_pointer e = vector_elements(v)[i];
    if (is_pair(e) && is_symbol(car(e)) && has_flag(car(e), T_DEFINER)) return true;
  }
  return false;
}

/* Quoted data are walked too (eval may run them in the loop's let), and
 * may be cyclic: a cycle, or nesting too deep to walk, counts as a definer,
 * so that the general loop takes the form. */
static bool tree_has_definers(zv_scheme *sc, zv_pointer tree, zv_pointer vars, int depth) {
  if (depth > 800 || ((depth & 15) == 15 && machine_stack_is_low())) return true;
  zv_pointer slow = tree; /* at half speed: a cdr cycle brings p back to it */
  zv_pointer p = tree;
  for (int64_t i = 0; is_pair(p); p = cdr(p), i++) {
    if (i > 0 && (i & 1) == 0) slow = cdr(slow);
    if (i > 0 && p == slow) return true;
    zv_pointer e = car(p);
    if (is_pair(e)) {
      if (tree_has_definers(sc, e, vars, depth + 1)) return true;
    } else if (is_symbol(e)) {
      if (!has_flag(e, T_DEFINER)) continue;
      /* (varlet e 'v ...) of a loop variable stays in the loop's let */
      if (e != sc->varlet_symbol) return true;
      if (is_pair(cdr(p)) && is_symbol(cadr(p)) && !is_loop_variable(cadr(p), vars)) return true;
    } else if (is_normal_vector(e)) {
      if (vector_has_definers(e)) return true;
    } else if ((is_c_function(e) || type(e) == T_SYNTAX) && has_flag(e, T_DEFINER))
      return true;
  }
  return false;
}

bool do_tree_has_definers(zv_scheme *sc, zv_pointer tree) {
  /* a cyclic tree cannot be walked: the general loop takes it */
  return tree_is_cyclic(sc, tree) || tree_has_definers(sc, tree, is_pair(cdr(tree)) ? cadr(tree) : sc->nil, 0);
}

/* The tree mentions a symbol marked matched (quoted data too). */
static bool mentions_marked(zv_pointer tree) {
  for (; is_pair(tree); tree = cdr(tree))
    if (mentions_marked(car(tree))) return true;
  return is_symbol(tree) && has_flag(tree, T_MATCHED);
}

/* Some step reads another stepping variable. Every mark set here is cleared
 * before it returns. */
static bool steps_read_steppers(zv_pointer vars) {
  for (zv_pointer p = vars; is_pair(p); p = cdr(p))
    if (has_step(car(p))) set_flag(caar(p), T_MATCHED);
  bool found = false;
  for (zv_pointer p = vars; is_pair(p) && !found; p = cdr(p)) {
    zv_pointer entry = car(p);
    if (!has_step(entry)) continue;
    clear_flag(car(entry), T_MATCHED);
    found = mentions_marked(caddr(entry));
    set_flag(car(entry), T_MATCHED);
  }
  for (zv_pointer p = vars; is_pair(p); p = cdr(p)) clear_flag(caar(p), T_MATCHED);
  return found;
}

/* Every init and step holder of vars has an fx function (not merely an
 * fx-able expression: an fx choice can fail), and no init is a definer or
 * binder symbol. */
static bool fx_inits_and_steps(zv_pointer vars) {
  for (zv_pointer p = vars; is_pair(p); p = cdr(p)) {
    zv_pointer entry = car(p), init = cadr(entry);
    if (!has_flag(cdr(entry), T_HAS_FX)) return false;
    if (is_symbol(init) && (has_flag(init, T_DEFINER) || has_flag(init, T_BINDER))) return false;
    if (has_step(entry) && !has_flag(cddr(entry), T_HAS_FX)) return false;
  }
  return true;
}

/* A body of one fx-able form gets its fx function, so the runner can run the
 * whole loop without the evaluator's stack. */
static void annotate_one_form_body(zv_scheme *sc, zv_pointer body, zv_pointer vars) {
  if (!is_pair(body) || !is_null(cdr(body)) || !is_pair(car(body)) || !is_fxable(sc, car(body))) return;
  zv_function f = fx_choose(sc, body, vars, do_symbol_is_safe);
  if (f) set_fx_proc(body, f);
}

/* ---- simple loops ---- */

/* A call classified as a safe C call whose callee check is skipped. */
static bool is_hop_c_call(zv_pointer p, opcode_t a, opcode_t b) {
  if (!is_pair(p) || !is_optimized(p)) return false;
  opcode_t op = optimize_op(p);
  return (op == a || op == b) && has_flag(p, T_HAS_FN) && is_c_function(opt1(p));
}

static bool is_list_3(zv_pointer p) {
  return is_pair(p) && is_pair(cdr(p)) && is_pair(cddr(p)) && is_null(cdddr(p));
}

/* The comparisons a simple loop's test may make. */
enum simple_test { TEST_NONE, TEST_EQ, TEST_LT, TEST_GT, TEST_LEQ, TEST_GEQ };

static bool same_class(zv_pointer f, zv_pointer sym) {
  zv_pointer g = builtin_value(sym);
  return g && is_c_function(g) && c_function_class(f) == c_function_class(g);
}

static simple_test test_kind(zv_scheme *sc, zv_pointer test) {
  zv_pointer f = opt1(test);
  if (c_function_class(f) == sc->num_eq_class) return TEST_EQ;
  if (same_class(f, sc->lt_symbol)) return TEST_LT;
  if (same_class(f, sc->gt_symbol)) return TEST_GT;
  if (same_class(f, sc->leq_symbol)) return TEST_LEQ;
  if (same_class(f, sc->geq_symbol)) return TEST_GEQ;
  return TEST_NONE;
}

/* One variable v with a body, stepped by (+ v k), (+ k v) or (- v k) with k
 * an integer, and ended by (cmp v limit), cmp one of = < > <= >=, limit an
 * integer or a variable other than v; inits, step and test fx-computed. */
static bool simple_do_shape(zv_scheme *sc, zv_pointer form) {
  if (!op_family_on(OP_SIMPLE_DO)) return false;
  zv_pointer tail = cdr(form), vars = car(tail), end = cadr(tail), body = cddr(tail);
  if (!is_pair(vars) || !is_null(cdr(vars)) || !is_pair(body) || !is_pair(end)) return false;
  zv_pointer entry = car(vars), v = car(entry);
  if (!is_list_3(entry)) return false;
  zv_pointer step = caddr(entry);
  if (!is_list_3(step) || !is_hop_c_call(step, HOP_SAFE_C_SC, HOP_SAFE_C_CS)) return false;
  uint32_t cls = c_function_class(opt1(step));
  bool by_constant = (cadr(step) == v && is_integer(caddr(step))) ||
                     (cls == sc->add_class && caddr(step) == v && is_integer(cadr(step)));
  if ((cls != sc->add_class && cls != sc->subtract_class) || !by_constant) return false;
  zv_pointer test = car(end);
  if (!is_list_3(test) || !is_hop_c_call(test, HOP_SAFE_C_SS, HOP_SAFE_C_SC) || cadr(test) != v) return false;
  zv_pointer limit = caddr(test);
  if (!(is_integer(limit) || (is_symbol(limit) && limit != v && !is_keyword(limit)))) return false;
  return test_kind(sc, test) != TEST_NONE;
}

static opcode_t dox_choice_1(zv_scheme *sc, zv_pointer form) {
  zv_pointer tail = cdr(form), vars = car(tail), end = cadr(tail), body = cddr(tail);
  if (!op_family_on(OP_DOX) || !is_pair(vars) || !is_pair(end) || !has_flag(end, T_HAS_FX)) return OP_DO_UNCHECKED;
  if (!fx_inits_and_steps(vars) || tree_is_cyclic(sc, body)) return OP_DO_UNCHECKED;
  if (steps_read_steppers(vars)) return is_null(body) ? OP_DOX_PENDING_NO_BODY : OP_DO_UNCHECKED;
  if (is_null(body)) {
    zv_pointer results = cdr(end);
    if (is_null(cdr(vars)) && has_step(car(vars)) && is_pair(results) && is_null(cdr(results)) &&
        has_flag(results, T_HAS_FX))
      return OP_DOX_NO_BODY;
    return OP_DOX;
  }
  annotate_one_form_body(sc, body, vars);
  if (simple_do_shape(sc, form)) return OP_SIMPLE_DO;
  /* a body the evaluator runs pass by pass, unless the runner may compile it */
  if (has_flag(body, T_HAS_FX) || (family_on(FAMILY_COMPILED_DO_LOOPS) && !has_flag(body, T_NO_OPT))) return OP_DOX;
  return op_family_on(OP_DOX_INIT) ? OP_DOX_INIT : OP_DOX;
}

opcode_t dox_choice(zv_scheme *sc, zv_pointer form) {
  opcode_t op = dox_choice_1(sc, form);
  do_let_rewrite(sc, form, op);
  return op;
}

static opcode_t no_vars_choice_1(zv_scheme *sc, zv_pointer form) {
  zv_pointer tail = cdr(form), end = cadr(tail), body = cddr(tail);
  if (!op_family_on(OP_DO_NO_VARS) || !is_null(car(tail)) || !is_pair(end) || !has_flag(end, T_HAS_FX))
    return OP_DO_UNCHECKED;
  if (tree_is_cyclic(sc, body)) return OP_DO_UNCHECKED;
  annotate_one_form_body(sc, body, sc->nil);
  return OP_DO_NO_VARS;
}

opcode_t no_vars_choice(zv_scheme *sc, zv_pointer form) {
  opcode_t op = no_vars_choice_1(sc, form);
  do_let_rewrite(sc, form, op);
  return op;
}

opcode_t no_body_fx_vars_choice(zv_scheme *, zv_pointer form) {
  zv_pointer tail = cdr(form), vars = car(tail), end = cadr(tail);
  if (!op_family_on(OP_DO_NO_BODY_FX_VARS) || !is_pair(vars) || !is_pair(end) || !is_null(cddr(tail)))
    return OP_DO_UNCHECKED;
  return fx_inits_and_steps(vars) ? OP_DO_NO_BODY_FX_VARS : OP_DO_UNCHECKED;
}

/* ---- the runners ---- */

/* Each native pass ends in the loops' tick (eval.h's loop_tick), which
 * tells the host about progress now and then and finds a begin hook set:
 * the general loop then runs the passes from the next one's end test, and
 * its passes run the hook. A runner that starts while a hook is set leaves
 * the loop to the general loop from its first end test. */

/* The value of a test, step or body holder: through its fx function while
 * it has one, else evaluated afresh. A continuation called in the body can
 * leave the loop's form without its annotations while its step frame waits,
 * so every pass looks again. */
static inline zv_pointer fx_or_afresh(zv_scheme *sc, zv_pointer holder) {
  return (has_flag(holder, T_HAS_FX) && fx_proc(holder)) ? fx_call(sc, holder) : eval_form_nested(sc, car(holder));
}

[[gnu::noinline]] zv_pointer eval_step_afresh(zv_scheme *sc, zv_pointer expr) {
  zv_pointer v = eval_form_nested(sc, expr);
  if (is_multiple_value(v)) refuse_do_operand_values(sc, v, true);
  return v;
}

/* A step's value: the same, with several values refused as the general
 * loop refuses them. A step whose holder a rebinding stripped is evaluated
 * afresh here; in the step under way when it came, its tails refuse them
 * (see strip_code_at_new_epoch). */
static inline zv_pointer step_value(zv_scheme *sc, zv_pointer holder) {
  return (has_flag(holder, T_HAS_FX) && fx_proc(holder)) ? fx_call(sc, holder) : eval_step_afresh(sc, car(holder));
}

/* Every form of the body has its fx function (one form: the body list's
 * own mark), so a pass runs them without the evaluator. */
static bool body_is_fx(zv_pointer body) {
  if (!is_pair(body)) return false;
  for (zv_pointer p = body; is_pair(p); p = cdr(p))
    if (!has_flag(p, T_HAS_FX)) return false;
  return true;
}

/* The steps of one pass, each computed from the old values and committed
 * together, as the general loop does. */
static inline void step_all(zv_scheme *sc, zv_pointer steppers) {
  if (is_null(steppers)) return;
  if (is_null(cdr(steppers))) {
    zv_pointer slot = car(steppers);
    slot_set_value(slot, step_value(sc, slot_expression(slot)));
    return;
  }
  for (zv_pointer p = steppers; is_pair(p); p = cdr(p)) {
    zv_pointer slot = car(p);
    slot_set_pending_value(slot, step_value(sc, slot_expression(slot)));
  }
  for (zv_pointer p = steppers; is_pair(p); p = cdr(p)) {
    zv_pointer slot = car(p);
    slot_set_value(slot, slot_pending_value(slot));
    clear_flag(slot, T_HAS_PENDING_VALUE);
  }
}

/* The loop ended: value is the end test's value. */
static goto_t ended(zv_scheme *sc) {
  sc->code = cddr(sc->args);
  sc->args = sc->nil;
  return goto_do_end_clauses;
}

/* The whole loop by fx calls: the end test, the body's forms (none, one or
 * several), the steps. */
template <int forms> static goto_t fx_passes(zv_scheme *sc, zv_pointer steppers, zv_pointer end, zv_pointer body) {
  for (;;) {
    sc->value = fx_or_afresh(sc, end);
    if (sc->value != sc->F) return ended(sc);
    if constexpr (forms == 1)
      fx_or_afresh(sc, body);
    else if constexpr (forms > 1)
      for (zv_pointer p = body; is_pair(p); p = cdr(p)) fx_or_afresh(sc, p);
    step_all(sc, steppers);
    if (loop_tick(sc)) [[unlikely]]
      return goto_do_end;
  }
}

/* At the top of a pass (the end test next): curlet the loop's let, code the
 * body, args (steppers . end). step_op is the frame under a body that the
 * evaluator runs. */
static goto_t run_passes(zv_scheme *sc, opcode_t step_op) {
  if (sc->begin_hook) [[unlikely]]
    return goto_do_end;
  zv_pointer steppers = car(sc->args), end = cdr(sc->args), body = sc->code;
  if (is_null(body)) return fx_passes<0>(sc, steppers, end, body); /* the whole loop here */
  if (body_is_fx(body)) return is_null(cdr(body)) ? fx_passes<1>(sc, steppers, end, body) : fx_passes<2>(sc, steppers, end, body);
  sc->value = fx_or_afresh(sc, end);
  if (sc->value != sc->F) return ended(sc);
  check_stack_size(sc);
  if (step_op == OP_DOX_STEP && is_null(cdr(body)) && is_pair(car(body))) step_op = OP_DOX_STEP_O;
  push_stack_direct(sc, step_op);
  if (step_op == OP_DOX_STEP_O) { /* one form: evaluated without a begin frame */
    sc->code = car(body);
    return goto_eval;
  }
  return goto_begin;
}

/* Keeps the form alive while the loop runs, as the general loop does. */
static inline void protect_form(zv_scheme *sc, zv_pointer form) {
  check_stack_size(sc);
  push_stack_no_code(sc, OP_GC_PROTECT, form);
}

/* Makes the loop's let from the inits (all fx) and sets the general loop's
 * registers. False when an init needs the evaluator after all: then the
 * general loop goes on from the OP_DO_INIT frame pushed. */
static bool make_loop_let(zv_scheme *sc, zv_pointer tail) {
  sc->args = sc->nil;
  sc->value = tail;
  sc->code = car(tail);
  return !op_do_init_1(sc);
}

/* Every stepper of the loop's let (a slot with a step) has a step that the
 * cell compilers take for the kind of its value: an integer's as an integer
 * chain, a ratio's or a real's as a float chain (any other value passes).
 * Each outcome is kept on the step holder, so a later run does not compile
 * the step again. Variables without a step keep their values as they are:
 * the body may hold on to them. */
static bool has_safe_steppers(zv_scheme *sc, zv_pointer let) {
  if (!ensure_cell_pool(sc) || cell_chain_running(sc)) return false;
  for (zv_pointer s = let_slots(let); s; s = next_slot(s)) {
    if (!has_flag(s, T_HAS_EXPRESSION)) continue;
    zv_pointer x = slot_expression(s), v = slot_value(s);
    if (!is_pair(x)) {
      if (!is_null(x) && type(x) != type(v)) return false;
      continue;
    }
    bool ints = is_integer(v);
    if (!ints && type(v) != T_RATIO && !is_t_real(v)) continue;
    uint64_t ok = ints ? T_INT_OPTABLE : T_FLOAT_OPTABLE, failed = ints ? T_NO_INT_OPT : T_NO_FLOAT_OPT;
    if (has_flag(x, ok)) continue;
    if (has_flag(x, failed)) return false;
    /* compiled on its own, outside any enclosing loop's marks */
    zv_pointer outer_loop = sc->cell_loop;
    sc->cell_loop = nullptr;
    cell_note_root(sc, x);
    sc->pc = 0;
    bool compiled = ints ? int_optimize(sc, x) : float_optimize(sc, x);
    sc->cell_loop = outer_loop;
    if (!compiled) {
      set_flag(x, failed);
      return false;
    }
    set_flag(x, ok);
  }
  return true;
}

/* A stepper (slot) stepped by (+ v 1) of its own v through the built-in +. */
static bool slot_steps_by_one(zv_scheme *sc, zv_pointer slot) {
  zv_pointer step = car(slot_expression(slot));
  return is_list_3(step) && is_hop_c_call(step, HOP_SAFE_C_SC, HOP_SAFE_C_SC) &&
         c_function_class(opt1(step)) == sc->add_class && cadr(step) == slot_symbol(slot) &&
         is_integer(caddr(step)) && integer(caddr(step)) == 1;
}

/* The loop's let holds exactly two variables, both stepping (steppers in
 * the form's order, the let's slots the other way round). */
static bool two_steppers_only(zv_scheme *sc, zv_pointer steppers) {
  return is_pair(steppers) && is_pair(cdr(steppers)) && is_null(cddr(steppers)) &&
         let_slots(sc->curlet) == cadr(steppers) && next_slot(cadr(steppers)) == car(steppers) &&
         !next_slot(car(steppers));
}

/* The one stepper of a loop stepped by (+ v 1) through the built-in +. */
static bool steps_by_one(zv_scheme *sc, zv_pointer steppers) {
  return is_pair(steppers) && is_null(cdr(steppers)) && slot_steps_by_one(sc, car(steppers));
}

/* The bound n of a loop whose one stepper (slot) is ended by (= v n) or
 * (= n v) through the built-in =, n a variable other than v holding an
 * integer now; false for any other end test. */
static bool copy_end(zv_scheme *sc, zv_pointer slot, zv_pointer test, zv_int *end) {
  if (!is_list_3(test) || !is_hop_c_call(test, HOP_SAFE_C_SS, HOP_SAFE_C_SS) ||
      c_function_class(opt1(test)) != sc->num_eq_class)
    return false;
  zv_pointer v = slot_symbol(slot), n = (cadr(test) == v) ? caddr(test) : cadr(test);
  if ((cadr(test) != v && caddr(test) != v) || n == v) return false;
  zv_pointer bound = lookup_slot_from(n, sc->curlet);
  if (!is_slot(bound) || !is_integer(slot_value(bound))) return false;
  *end = integer(slot_value(bound));
  return true;
}

/* A loop counted by 1 from start in slot and ended by copy_end's test, whose
 * one-form body (just compiled) copies elements at the counter: copies them
 * all at once up to the bound, or up to the first position past either
 * sequence, where the passes go on (and the element access raises its
 * error there). True when the copy reached the bound: the slot then holds
 * it. */
static bool copy_if_end_ok(zv_scheme *sc, zv_pointer slot, zv_pointer test, zv_int start) {
  zv_int end;
  if (!copy_end(sc, slot, test, &end)) return false;
  zv_int reached = dox_bulk_copy(sc, slot, start, end);
  if (reached == start) return false;
  slot_set_value(slot, make_integer(sc, reached));
  return reached == end;
}

/* A loop whose body has an fx function is compiled only when it may copy a
 * whole sequence at once: one stepper counted by 1 from an integer, an end
 * test copy_end takes with a bound above the start, and a body of one store
 * (setter obj v (getter src v)) at the stepper v. */
static bool may_copy(zv_scheme *sc, zv_pointer steppers, zv_pointer end, zv_pointer body) {
  if (!is_pair(body) || !is_null(cdr(body)) || !steps_by_one(sc, steppers)) return false;
  zv_pointer slot = car(steppers), v = slot_symbol(slot), f = car(body);
  if (!is_pair(f) || !is_pair(cdr(f)) || !is_pair(cddr(f)) || cadr(cdr(f)) != v || !is_pair(cdddr(f)) ||
      !is_null(cdr(cdddr(f))))
    return false;
  zv_pointer read = car(cdddr(f));
  if (!is_list_3(read) || caddr(read) != v || !is_integer(slot_value(slot))) return false;
  zv_int limit;
  return copy_end(sc, slot, car(end), &limit) && integer(slot_value(slot)) < limit;
}

/* A pass that a compiled body left at form rest: the evaluator runs the
 * rest of the pass under the step frame op, which goes on with the loop. */
static goto_t resume_pass(zv_scheme *sc, opcode_t op, zv_pointer rest) {
  check_stack_size(sc);
  push_stack_direct(sc, op);
  sc->code = rest;
  return goto_begin;
}

/* A one-form body f whose head is a C function object (a macro or eval can
 * put one there) does not compile as it stands: a copy named by the
 * function's name is compiled instead, when that name, seen from the loop's
 * let, is bound to that very function. The copy is fresh for each run (a
 * nested loop never shares it) and stays reachable while the chain runs as
 * the pool's noted root. A failed try marks f, so later runs do not try
 * again. -1 when nothing compiled. */
static int32_t compile_by_name(zv_scheme *sc, zv_pointer body, opt_info **roots, int *kind) {
  if (!is_pair(body) || !is_null(cdr(body))) return -1;
  zv_pointer f = car(body);
  if (!is_pair(f) || !is_c_function(car(f)) || has_flag(f, T_NO_OPT) || !is_fxable(sc, f)) return -1;
  zv_pointer fn = car(f);
  zv_pointer name = make_symbol(sc, c_function_name(fn), c_function_name_length(fn));
  zv_pointer bound = lookup_slot_from(name, sc->curlet);
  if (!is_slot(bound) || slot_value(bound) != fn || !has_safe_steppers(sc, sc->curlet)) return -1;
  /* the holder is the pool's noted root before anything is put in it */
  zv_pointer holder = cons(sc, sc->nil, sc->nil);
  cell_note_root(sc, holder);
  set_car(holder, copy_tree(sc, f));
  set_car(car(holder), name);
  int32_t forms = dox_compile_body(sc, holder, roots, kind);
  if (forms < 0) set_flag(f, T_NO_OPT);
  return forms;
}

/* The end test (= v e) or (>= v e) of a loop counted by 1 in slot, through
 * the built-ins, with e an integer constant or a variable other than v that
 * holds an integer now: *bound gets e's slot (null for a constant) and
 * *lim its value. */
static bool counted_end(zv_scheme *sc, zv_pointer slot, zv_pointer test, bool *eq, zv_pointer *bound, zv_int *lim) {
  if (!is_list_3(test) || cadr(test) != slot_symbol(slot)) return false;
  zv_pointer e = caddr(test);
  if (!is_hop_c_call(test, HOP_SAFE_C_SS, HOP_SAFE_C_SC)) return false;
  *eq = c_function_class(opt1(test)) == sc->num_eq_class;
  if (!*eq && !same_class(opt1(test), sc->geq_symbol)) return false;
  if (is_integer(e)) {
    *bound = nullptr;
    *lim = integer(e);
    return true;
  }
  if (!is_symbol(e) || e == slot_symbol(slot)) return false;
  zv_pointer s = lookup_slot_from(e, sc->curlet);
  if (!is_slot(s) || !is_integer(slot_value(s))) return false;
  *bound = s;
  *lim = integer(slot_value(s));
  return true;
}

/* The counter of a compiled one-form loop: slot holds the integer i while
 * the passes leave it alone; other is the second stepper of the two-stepper
 * shape (else null); bound (null for a constant) holds the end lim while
 * the passes leave it alone. Both are compared by value: a cell the body
 * let go may come back as another number. */
struct counted_state {
  zv_pointer slot, other, bound;
  zv_int i, lim;
  bool eq;
};

static inline bool holds(zv_pointer slot, zv_int n) {
  zv_pointer v = slot_value(slot);
  return is_integer(v) && integer(v) == n;
}

/* What compiled_passes gives when a global the chains or the native test
 * and step rely on was rebound by the end of a pass's body: the steps are
 * the general loop's from there. */
constexpr int32_t PASS_BODY_REBOUND = -2;
/* ... and when a pass ended with a begin hook set: the general loop goes on
 * from the next end test. */
constexpr int32_t PASS_HOOKED = -3;

/* The passes of run_compiled until the end test holds (-1), form k gives
 * up or follows a form that rebound a global (k), a pass's last form
 * rebound one (PASS_BODY_REBOUND), or a pass ended with a begin hook set
 * (PASS_HOOKED). With native, the end (= v e) or (>= v
 * e) is compared natively while the counter and the bound hold what st
 * knows; else, and whenever they do not, the end test is called. */
template <bool native>
static int32_t compiled_passes(zv_scheme *sc, counted_state &st, opt_info **roots, int32_t forms, int kind,
                               uint32_t epoch) {
  zv_pointer steppers = car(sc->args), end = cdr(sc->args);
  for (;;) {
    if (native && st.slot && (!st.bound || holds(st.bound, st.lim))) {
      if (st.eq ? st.i == st.lim : st.i >= st.lim) {
        sc->value = sc->T;
        return -1;
      }
    } else {
      sc->value = fx_or_afresh(sc, end);
      if (sc->value != sc->F) return -1;
      if (epoch_moved(sc, epoch)) return 0; /* the test rebound a global: the whole body goes */
    }
    int32_t bailed = dox_run_roots(sc, roots, forms, kind, epoch);
    if (bailed >= 0) [[unlikely]]
      return (bailed == forms) ? PASS_BODY_REBOUND : bailed;
    if (!st.slot)
      step_all(sc, steppers);
    else if (holds(st.slot, st.i) && st.i < INT64_MAX) [[likely]] {
      if (native && st.other) slot_set_value(st.other, step_value(sc, slot_expression(st.other)));
      slot_set_value(st.slot, make_integer(sc, ++st.i));
    } else {
      step_all(sc, steppers);
      zv_pointer v = slot_value(st.slot);
      if (is_integer(v))
        st.i = integer(v);
      else
        st.slot = nullptr;
    }
    if (loop_tick(sc)) [[unlikely]]
      return PASS_HOOKED;
  }
}

/* A body of several forms that does not compile now runs as fx calls when
 * every form is fx-able: each form gets its fx function (kept for later
 * runs, which still try the compile first while it may succeed). */
static bool annotate_body_forms(zv_scheme *sc, zv_pointer body, zv_pointer vars) {
  if (!is_pair(body) || is_null(cdr(body))) return false;
  for (zv_pointer p = body; is_pair(p); p = cdr(p))
    if (!is_pair(car(p)) || !is_fxable(sc, car(p))) return false;
  for (zv_pointer p = body; is_pair(p); p = cdr(p)) {
    if (has_flag(p, T_HAS_FX)) continue;
    zv_function f = fx_choose(sc, p, vars, do_symbol_is_safe);
    if (!f) return false;
    set_fx_proc(p, f);
  }
  return true;
}

/* A body without an fx function (or one that may_copy takes), compiled for
 * this run when has_safe_steppers accepts the loop's let: the end test and
 * the steps stay fx calls (the one stepper counted by 1 of a one-form body
 * is stepped natively while the body leaves it alone) reading the slots
 * every pass, so an assignment in the body is continued from as the
 * general loop does. A form that gives
 * up leaves the pass to the evaluator from that form on, under the step
 * frame the general loop would have pushed; nothing of it has run. A body
 * that cannot compile goes to the evaluator from now on.
 * Two shapes skip the fx end test: a one-form body counted by 1 and ended
 * by (= v e) or (>= v e), whose end is compared natively while the counter
 * and e's value are those the runner knows; and a one-form object chain of
 * exactly two steppers, s2 counted by 1 to an integer constant (= s2 lim)
 * and named nowhere in the body, whose other stepper is stepped alone. */
static goto_t run_compiled(zv_scheme *sc, zv_pointer form, opcode_t step_op = OP_DOX_STEP) {
  zv_pointer steppers = car(sc->args), end = cdr(sc->args), body = sc->code;
  opt_info *roots[DOTIMES_MAX_FORMS];
  int kind = 3;
  int32_t forms = -1;
  /* a chain running around this loop keeps the pool: nothing compiles here then */
  bool compiles = !cell_chain_running(sc);
  if (!has_flag(body, T_NO_OPT) && has_safe_steppers(sc, sc->curlet)) forms = dox_compile_body(sc, body, roots, &kind);
  if (forms < 0) forms = compile_by_name(sc, body, roots, &kind);
  if (forms < 0 && compiles && sc->opts[0]) cell_drop_chain(sc); /* a step or a try compiled: none runs */
  if (forms < 0 && annotate_body_forms(sc, body, cadr(form))) return run_passes(sc, step_op);
  if (forms < 0) {
    if (step_op == OP_DOX_STEP && has_flag(body, T_NO_OPT) && !has_flag(body, T_HAS_FX) && op_family_on(OP_DOX_INIT))
      set_syntactic_pair(form, OP_DOX_INIT);
    return run_passes(sc, step_op);
  }
  /* One form and one stepper counted by 1: the counter is kept natively
   * and stored as an ordinary integer after each pass; a pass that leaves
   * the slot holding anything else (the body assigned the variable) is
   * stepped as the general loop steps it, and counting goes on from there. */
  zv_pointer slot = nullptr, other = nullptr, bound = nullptr;
  zv_int i = 0, lim = 0;
  bool native_end = false, eq = true;
  uint32_t epoch = sc->code_epoch; /* the chains are compiled by now: nothing ran yet */
  if (forms == 1 && steps_by_one(sc, steppers) && is_integer(slot_value(car(steppers)))) {
    slot = car(steppers);
    if (copy_if_end_ok(sc, slot, car(end), integer(slot_value(slot)))) {
      cell_drop_chain(sc);
      sc->value = sc->T;
      return ended(sc);
    }
    i = integer(slot_value(slot));
    native_end = counted_end(sc, slot, car(end), &eq, &bound, &lim) && (!eq || i <= lim);
    if (native_end && bound) {
      /* a body that reaches the loop's let other than by name (curlet,
       * eval, ...) could bind e anew there, unseen by e's slot */
      int32_t budget = 10000;
      if (tree_reaches_lets(sc, body, &budget)) native_end = false;
    }
  } else if (forms == 1 && kind == 3 && two_steppers_only(sc, steppers) && slot_steps_by_one(sc, car(steppers)) &&
             is_integer(slot_value(car(steppers))) && counted_end(sc, car(steppers), car(end), &eq, &bound, &lim) &&
             eq && !bound && integer(slot_value(car(steppers))) < lim &&
             !zv_tree_memq(sc, slot_symbol(car(steppers)), car(body))) {
    /* the two-stepper shape: s2 (the let's second slot, the form's first
     * variable) counts; its slot gets every new value as an ordinary
     * integer, so whatever reaches the let sees the general loop's value */
    slot = car(steppers);
    other = cadr(steppers);
    i = integer(slot_value(slot));
    native_end = true;
  }
  counted_state st = {slot, other, bound, i, lim, eq};
  int64_t held = cell_chain_hold(sc);
  int32_t bailed = native_end ? compiled_passes<true>(sc, st, roots, forms, kind, epoch)
                              : compiled_passes<false>(sc, st, roots, forms, kind, epoch);
  cell_chain_release(sc, held);
  cell_drop_chain(sc); /* the chain is done with: the steps or the evaluator go on from here */
  if (bailed == PASS_BODY_REBOUND) return op_dox_step(sc);
  if (bailed == PASS_HOOKED) return goto_do_end;
  if (bailed < 0) return ended(sc);
  zv_pointer rest = body;
  for (int32_t k = 0; k < bailed; k++) rest = cdr(rest);
  return resume_pass(sc, OP_DOX_STEP, rest);
}

/* ---- loops without a body ----
 * Three shapes skip fx calls that the passes would make; each gives the
 * general loop's values at every step, so whatever sees the let (a step
 * that reads (curlet), an error raised by a step) sees the same. */

/* sym, seen from the loop's let, names its built-in. */
static bool names_builtin(zv_scheme *sc, zv_pointer sym) {
  zv_pointer s = lookup_slot_from(sym, sc->curlet);
  return is_slot(s) && slot_value(s) == builtin_value(sym);
}

/* The slot's step is (f v k) with f the built-in named by fsym
 * (as the loop's let sees it) and v the slot's own variable; k an integer
 * constant, or nothing for a one-argument f. */
static bool own_call(zv_scheme *sc, zv_pointer slot, zv_pointer fsym, zv_int *k) {
  zv_pointer holder = slot_expression(slot), x = car(holder);
  if (!has_flag(holder, T_HAS_FX) || !fx_proc(holder) || !is_pair(x) || car(x) != fsym || !is_pair(cdr(x)) ||
      cadr(x) != slot_symbol(slot))
    return false;
  if (k) {
    if (!is_pair(cddr(x)) || !is_integer(caddr(x)) || !is_null(cdddr(x))) return false;
    *k = integer(caddr(x));
  } else if (!is_null(cddr(x)))
    return false;
  return names_builtin(sc, fsym);
}

/* (cdr v): the walk takes each cdr itself; a value that is not a pair goes
 * to the step's fx function (its error, or an open let's method). */
static goto_t walk_cdrs(zv_scheme *sc, zv_pointer slot, zv_pointer end) {
  zv_pointer holder = slot_expression(slot);
  uint32_t epoch = sc->code_epoch;
  for (;;) {
    sc->value = fx_or_afresh(sc, end);
    if (sc->value != sc->F) return ended(sc);
    if (epoch_moved(sc, epoch)) return op_dox_step(sc); /* cdr may be rebound: the step as the general loop's */
    zv_pointer x = slot_value(slot);
    slot_set_value(slot, is_pair(x) ? cdr(x) : step_value(sc, holder));
    if (loop_tick(sc)) [[unlikely]]
      return goto_do_end;
  }
}

/* What count_to_test did. */
enum count_result { COUNT_NOT_DONE, COUNT_DONE, COUNT_REBOUND, COUNT_HOOKED };

/* (+ v 1) from an integer, ended by a comparison of built-in numbers (its
 * value #t when it holds) that compiles as a boolean chain: v is one
 * mutable integer stepped in place while the chain tests it, and an
 * ordinary integer again before anything else runs. COUNT_NOT_DONE when
 * the test does not compile (marked, so later runs do not try) or the
 * counter reaches the largest integer: the passes go on from the slot's
 * value. COUNT_REBOUND when a test that did not hold rebound a global: the
 * pass's step is the general loop's. COUNT_HOOKED when a pass ended with a
 * begin hook set: the general loop goes on from the next end test. */
static count_result count_to_test(zv_scheme *sc, zv_pointer slot, zv_pointer end) {
  zv_pointer test = car(end);
  if (has_flag(end, T_DIRECT_OPT) || !is_list_3(test) || !is_hop_c_call(test, HOP_SAFE_C_SS, HOP_SAFE_C_SC) ||
      test_kind(sc, test) == TEST_NONE || !ensure_cell_pool(sc) || cell_chain_running(sc))
    return COUNT_NOT_DONE;
  cell_note_root(sc, end);
  sc->pc = 0;
  uint32_t epoch = sc->code_epoch;
  if (!bool_optimize(sc, end) || sc->pc >= CELL_POOL_SIZE) {
    cell_drop_chain(sc);
    set_flag(end, T_DIRECT_OPT);
    return COUNT_NOT_DONE;
  }
  opt_info *root = sc->opts[0];
  cell_fb_t f = root->v[CELL_EVALUATOR].fb;
  zv_pointer counter = make_mutable_integer(sc, integer(slot_value(slot)));
  slot_set_value(slot, counter);
  int64_t held = cell_chain_hold(sc);
  count_result done = COUNT_NOT_DONE;
  for (;;) {
    bool holds = f(root);
    if (cell_bailed(sc)) break;
    if (holds) {
      done = COUNT_DONE;
      break;
    }
    if (epoch_moved(sc, epoch)) {
      done = COUNT_REBOUND;
      break;
    }
    zv_int i = integer(counter);
    if (i == INT64_MAX) break;
    set_integer(counter, i + 1);
    if (loop_tick(sc)) [[unlikely]] {
      done = COUNT_HOOKED;
      break;
    }
  }
  cell_chain_release(sc, held);
  cell_drop_chain(sc);
  slot_set_value(slot, make_integer(sc, integer(counter)));
  if (done == COUNT_DONE) sc->value = sc->T;
  return done;
}

/* Exactly two variables, s2 stepped by (- s2 1) from an integer n down to
 * (= s2 lim), lim an integer constant at or below n: the other's step (s1)
 * runs n - lim times, s2 gets each new value as an ordinary integer, and
 * the end test is not called. A step of s1 that rebinds a global leaves
 * s2's step of that pass and the passes after it to the general loop, and a
 * pass that ends with a begin hook set the passes after it: false then,
 * with *left set. */
static bool count_down(zv_scheme *sc, zv_pointer s2, zv_pointer s1, zv_pointer end, bool *left) {
  zv_pointer test = car(end);
  zv_int k;
  if (!own_call(sc, s2, sc->subtract_symbol, &k) || k != 1 || !is_integer(slot_value(s2)) ||
      !is_list_3(test) || cadr(test) != slot_symbol(s2) || !is_integer(caddr(test)) ||
      !is_hop_c_call(test, HOP_SAFE_C_SS, HOP_SAFE_C_SC) || c_function_class(opt1(test)) != sc->num_eq_class)
    return false;
  zv_int n = integer(slot_value(s2)), lim = integer(caddr(test));
  if (n < lim) return false; /* (= s2 lim) never holds: the general loop runs it */
  zv_pointer step = slot_expression(s1);
  uint32_t epoch = sc->code_epoch;
  while (n > lim) {
    slot_set_value(s1, step_value(sc, step));
    if (epoch_moved(sc, epoch)) {
      /* s2's step reads s2 alone: made after s1's, it sees what the general loop's sees */
      slot_set_value(s2, step_value(sc, slot_expression(s2)));
      *left = true;
      return false;
    }
    slot_set_value(s2, make_integer(sc, --n));
    if (n > lim && loop_tick(sc)) [[unlikely]] {
      *left = true;
      return false;
    }
  }
  sc->value = sc->T;
  return true;
}

/* The loop's let is current, code () and args (steppers . end). */
static goto_t run_bodiless(zv_scheme *sc) {
  zv_pointer steppers = car(sc->args), end = cdr(sc->args);
  if (is_pair(steppers) && is_null(cdr(steppers))) {
    zv_pointer slot = car(steppers);
    if (own_call(sc, slot, sc->cdr_symbol, nullptr)) return walk_cdrs(sc, slot, end);
    if (slot_steps_by_one(sc, slot) && is_integer(slot_value(slot))) switch (count_to_test(sc, slot, end)) {
      case COUNT_DONE: return ended(sc);
      case COUNT_REBOUND: return op_dox_step(sc);
      case COUNT_HOOKED: return goto_do_end;
      case COUNT_NOT_DONE: break;
      }
  } else if (two_steppers_only(sc, steppers)) {
    bool left = false;
    if (count_down(sc, car(steppers), cadr(steppers), end, &left) ||
        (!left && count_down(sc, cadr(steppers), car(steppers), end, &left)))
      return ended(sc);
  }
  return run_passes(sc, OP_DOX_STEP);
}

goto_t op_dox(zv_scheme *sc) {
  zv_pointer form = sc->code, tail = cdr(form);
  protect_form(sc, form);
  if (!make_loop_let(sc, tail)) return goto_eval;
  if (sc->begin_hook) [[unlikely]]
    return goto_do_end;
  zv_pointer body = sc->code;
  if (is_pair(body) && (!body_is_fx(body) || (is_pair(cdr(body)) && !has_flag(body, T_NO_OPT)) ||
                        may_copy(sc, car(sc->args), cdr(sc->args), body)))
    return run_compiled(sc, form);
  if (is_null(sc->code)) return run_bodiless(sc);
  return run_passes(sc, OP_DOX_STEP);
}

/* The loop's body has no fx function: every pass goes through the
 * evaluator's frames. */
goto_t op_dox_init(zv_scheme *sc) {
  zv_pointer form = sc->code;
  protect_form(sc, form);
  if (!make_loop_let(sc, cdr(form))) return goto_eval;
  return run_passes(sc, OP_DOX_STEP);
}

goto_t op_dox_step(zv_scheme *sc) {
  step_all(sc, car(sc->args));
  return run_passes(sc, OP_DOX_STEP);
}

/* The loop's let and the general loop's registers of a loop without
 * variables: code the body, args (() . end). */
static void no_vars_let(zv_scheme *sc, zv_pointer form) {
  zv_pointer tail = cdr(form);
  protect_form(sc, form);
  sc->curlet = make_let_slowly(sc, sc->curlet); /* definitions in the body stay in the loop */
  sc->args = cons(sc, sc->nil, cadr(tail));
  sc->code = cddr(tail);
}

goto_t op_do_no_vars(zv_scheme *sc) {
  zv_pointer form = sc->code;
  no_vars_let(sc, form);
  if (sc->begin_hook) [[unlikely]]
    return goto_do_end;
  zv_pointer body = sc->code;
  if (is_pair(body) && !has_flag(body, T_HAS_FX)) { /* the body compiled, when it compiles */
    zv_pointer rest = body;
    switch (run_no_vars_compiled(sc, cdr(sc->args), body, &rest)) {
    case DOTIMES_DONE: return ended(sc);
    case DOTIMES_BAILED: /* the step frame keeps the whole body; this pass runs its rest */
      return resume_pass(sc, OP_DO_NO_VARS_NO_OPT_1, rest);
    case DOTIMES_HANDOVER: /* a pass ended by rebinding a global: the passes go on generally */
      return run_passes(sc, OP_DO_NO_VARS_NO_OPT_1);
    default: /* never tried again */
      if (op_family_on(OP_DO_NO_VARS_NO_OPT)) set_syntactic_pair(form, OP_DO_NO_VARS_NO_OPT);
      break;
    }
  }
  return run_passes(sc, OP_DO_NO_VARS_NO_OPT_1);
}

goto_t op_do_no_vars_no_opt(zv_scheme *sc) {
  no_vars_let(sc, sc->code);
  return run_passes(sc, OP_DO_NO_VARS_NO_OPT_1);
}

goto_t op_do_no_vars_step(zv_scheme *sc) { return run_passes(sc, OP_DO_NO_VARS_NO_OPT_1); }

/* The test goes to the evaluator under a step frame (its _1 twin with one
 * stepper). */
static goto_t eval_test(zv_scheme *sc) {
  check_stack_size(sc);
  zv_pointer steppers = car(sc->args);
  push_stack_direct(sc, (is_pair(steppers) && is_null(cdr(steppers))) ? OP_DO_NO_BODY_FX_VARS_STEP_1
                                                                       : OP_DO_NO_BODY_FX_VARS_STEP);
  sc->code = car(cdr(sc->args));
  return goto_eval;
}

goto_t op_do_no_body_fx_vars(zv_scheme *sc) {
  zv_pointer tail = cdr(sc->code);
  protect_form(sc, sc->code);
  if (!make_loop_let(sc, tail)) return goto_eval;
  return eval_test(sc);
}

goto_t op_do_no_body_fx_vars_step(zv_scheme *sc) {
  if (sc->value != sc->F) return ended(sc);
  /* the pass of a body of none is a step: its hook, as the general loop runs it */
  if (sc->begin_hook) [[unlikely]]
    run_begin_hook(sc, sc->code, sc->value);
  step_all(sc, car(sc->args));
  return eval_test(sc);
}

/* ---- simple loops: the runner ---- */

/* The passes before test ends the loop that starts at x and steps by d,
 * when that number is known and the value that ends it is an integer:
 * false for a test the steps never meet (or meet only past the integers);
 * the general loop then runs it. */
static bool count_passes(simple_test kind, zv_int x, zv_int e, zv_int d, zv_int *passes) {
  using wide = __int128;
  wide n;
  switch (kind) {
  case TEST_EQ:
    if (x == e) n = 0;
    else if (d > 0 && x < e && (wide(e) - x) % d == 0) n = (wide(e) - x) / d;
    else if (d < 0 && x > e && (wide(x) - e) % -wide(d) == 0) n = (wide(x) - e) / -wide(d);
    else return false;
    break;
  case TEST_GEQ: /* ends when x >= e */
    if (x >= e) n = 0;
    else if (d > 0) n = (wide(e) - x + d - 1) / d;
    else return false;
    break;
  case TEST_GT: /* ends when x > e */
    if (x > e) n = 0;
    else if (d > 0) n = (wide(e) - x) / d + 1;
    else return false;
    break;
  case TEST_LEQ: /* ends when x <= e */
    if (x <= e) n = 0;
    else if (d < 0) n = (wide(x) - e - wide(d) - 1) / -wide(d);
    else return false;
    break;
  case TEST_LT: /* ends when x < e */
    if (x < e) n = 0;
    else if (d < 0) n = (wide(x) - e) / -wide(d) + 1;
    else return false;
    break;
  default: return false;
  }
  wide last = wide(x) + n * d;
  if (last > INT64_MAX || last < INT64_MIN) return false;
  *passes = zv_int(n);
  return true;
}

goto_t op_simple_do(zv_scheme *sc) {
  zv_pointer form = sc->code, tail = cdr(form);
  protect_form(sc, form);
  if (!make_loop_let(sc, tail)) return goto_eval;
  if (sc->begin_hook) [[unlikely]]
    return goto_do_end;
  /* code the body, args (steppers . end), curlet the loop's let */
  zv_pointer slot = caar(sc->args), test = car(cdr(sc->args)), limit = caddr(test);
  zv_pointer step = car(slot_expression(slot));
  /* a global rebinding since the loop was chosen stripped its step and test
   * (the general path may have classified them again for other callees) */
  if (!is_hop_c_call(step, HOP_SAFE_C_SC, HOP_SAFE_C_CS) || !is_hop_c_call(test, HOP_SAFE_C_SS, HOP_SAFE_C_SC))
    return run_passes(sc, OP_DOX_STEP);
  zv_pointer x = slot_value(slot), n = is_symbol(limit) ? lookup_from(sc, limit, sc->curlet) : limit;
  zv_int k = is_integer(caddr(step)) ? integer(caddr(step)) : integer(cadr(step)), passes;
  bool down = c_function_class(opt1(step)) == sc->subtract_class;
  if (is_integer(x) && n && is_integer(n) && !(down && k == INT64_MIN) &&
      count_passes(test_kind(sc, test), integer(x), integer(n), down ? -k : k, &passes) && passes > 0) {
    zv_pointer rest = sc->code;
    switch (opt_simple_do(sc, slot, sc->code, limit, integer(x), down ? -k : k, passes, &rest)) {
    case DOTIMES_DONE:
      sc->value = sc->T;
      return ended(sc);
    case DOTIMES_HANDOVER: return op_dox_step(sc);
    case DOTIMES_BAILED: /* the step frame keeps the whole body; this pass runs its rest */
      return resume_pass(sc, OP_DOX_STEP, rest);
    case DOTIMES_BAILED_IN_LET: /* never from this runner */
    case DOTIMES_NOT_RUN: break;
    }
  }
  /* no native count (a real counter, a test the steps may pass): the body
   * compiled, when it compiles, under the steps and test of the general loop */
  if (!body_is_fx(sc->code) && !has_flag(sc->code, T_NO_OPT) && family_on(FAMILY_COMPILED_DO_LOOPS))
    return run_compiled(sc, form, OP_SIMPLE_DO_STEP);
  return run_passes(sc, OP_SIMPLE_DO_STEP);
}

/* x stepped by the simple loop's step (+ x k), (+ k x) or (- x k): false
 * when the sum leaves the integers (the step's own function computes it). */
static inline bool simple_step(zv_scheme *sc, zv_pointer step, zv_int x, zv_int *n) {
  zv_pointer f = opt1(step);
  if (!f || !is_c_function(f)) return false;
  if (c_function_class(f) == sc->add_class) {
    zv_pointer k = is_integer(caddr(step)) ? caddr(step) : cadr(step);
    return is_integer(k) && !__builtin_add_overflow(x, integer(k), n);
  }
  return c_function_class(f) == sc->subtract_class && is_integer(caddr(step)) &&
         !__builtin_sub_overflow(x, integer(caddr(step)), n);
}

/* A pass of the body ran on the evaluator: a global rebinding there has
 * stripped the step's classification (its callee may no longer be +), and
 * the step is then the general loop's. */
goto_t op_simple_do_step(zv_scheme *sc) {
  zv_pointer steppers = car(sc->args), slot = car(steppers), holder = slot_expression(slot), x = slot_value(slot);
  zv_int n;
  if (has_flag(holder, T_HAS_FX) && fx_proc(holder) && is_integer(x) &&
      is_hop_c_call(car(holder), HOP_SAFE_C_SC, HOP_SAFE_C_CS) && simple_step(sc, car(holder), integer(x), &n))
    slot_set_value(slot, make_integer(sc, n));
  else
    step_all(sc, steppers);
  return run_passes(sc, OP_SIMPLE_DO_STEP);
}
