/* map and for-each: their checks and choice of way, the generic loop of a
 * safe C function, the evaluator steps that apply any procedure element by
 * element (OP_FOR_EACH, OP_MAP and their closure variants), and the steps of
 * member and assoc whose equality procedure the evaluator runs.
 *
 * A circular list is refused up front (wrong-type-arg, "a proper list"):
 * walking one would only stop at an arbitrary point, after visiting some
 * elements twice. */
#include <string.h>

#include "core/c_function_record.h"
#include "core/cell.h"
#include "core/constants.h"
#include "core/error.h"
#include "core/heap.h"
#include "core/lets.h"
#include "core/protect.h"
#include "core/scratch.h"
#include "core/stacks.h"
#include "core/symbols.h"
#include "data/chars.h"
#include "data/closure_paths.h"
#include "data/lists.h"
#include "data/map.h"
#include "data/numbers.h"
#include "data/sequences.h"
#include "data/strings.h"
#include "eval/eval_internal.h"
#include "eval/sort_steps.h"
#include "eval/values.h"
#include "io/ports.h"

static inline zv_pointer name_of(zv_pointer sym) { return symbol_name_cell(sym); }

/* Filled by the optimizer at start-up; all null until then. */
closure_paths_t closure_paths = {};

static inline bool iterator_is_running(zv_pointer it) { return has_flag(it, T_ITER_OK); }

/* ---- errors ---- */

[[noreturn]] __attribute__((cold, noinline)) static void not_a_sequence(zv_scheme *sc, zv_pointer caller, zv_int k,
                                                                         zv_pointer x) {
  wrong_type_arg_error_prepackaged(sc, name_of(caller), make_integer(sc, k), x, type_name_string(sc, x),
                                   a_sequence_string);
  raise_returned(__func__);
}

[[noreturn]] __attribute__((cold, noinline)) static void circular_list_error(zv_scheme *sc, zv_pointer caller,
                                                                              zv_int k, zv_pointer x) {
  wrong_type_arg_error_prepackaged(sc, name_of(caller), make_integer(sc, k), x, type_name_string(sc, x),
                                   a_proper_list_string);
  raise_returned(__func__);
}

/* "for-each ~A: ~A argument~P?" / "map ~A: ~A argument~P?" */
[[noreturn]] __attribute__((cold, noinline)) static void arity_error(zv_scheme *sc, const char *ctrl, zv_pointer f,
                                                                      zv_int n) {
  zv_pointer num = make_integer(sc, n);
  zv_error(sc, sc->wrong_number_of_args_symbol, set_elist_4(sc, text(sc, ctrl), f, num, num));
  raise_returned(__func__);
}

void map_circular_list_error(zv_scheme *sc, zv_pointer caller, zv_int k, zv_pointer x) {
  circular_list_error(sc, caller, k, x);
}

static inline void check_not_circular(zv_scheme *sc, zv_pointer caller, zv_int k, zv_pointer seq) {
  if (is_pair(seq) && zv_list_length(sc, seq) == 0) circular_list_error(sc, caller, k, seq);
}

/* ---- sequences, iterators and counters ---- */

/* Checks every sequence of args (argument 2 on): a non-sequence other than
 * () and a circular list raise; *has_null tells whether one was (). Returns
 * the number of sequences. */
static zv_int check_sequences(zv_scheme *sc, zv_pointer caller, zv_pointer args, bool *has_null) {
  zv_int k = 2;
  *has_null = false;
  for (zv_pointer p = cdr(args); is_pair(p); p = cdr(p), k++) {
    zv_pointer x = car(p);
    if (is_null(x))
      *has_null = true;
    else if (!t_mappable_p[type(x)])
      not_a_sequence(sc, caller, k, x);
    else
      check_not_circular(sc, caller, k, x);
  }
  return k - 2;
}

/* The iterator that walks seq (argument k): seq itself when it is one. */
static zv_pointer iterator_of(zv_scheme *sc, zv_pointer caller, zv_int k, zv_pointer seq) {
  if (is_iterator(seq)) return seq;
  if (!t_mappable_p[type(seq)]) not_a_sequence(sc, caller, k, seq);
  return make_iterator(sc, seq);
}

/* One iterator per sequence of args (argument 2 on), in argument order. */
static zv_pointer make_iterators(zv_scheme *sc, zv_pointer caller, zv_pointer args) {
  sc->temp3 = args;
  sc->z = sc->nil;
  zv_int k = 2;
  for (zv_pointer p = cdr(args); is_pair(p); p = cdr(p), k++) {
    zv_pointer it = iterator_of(sc, caller, k, car(p));
    sc->z = cons(sc, it, sc->z);
  }
  sc->temp3 = sc->nil;
  return proper_list_reverse_in_place(sc, sc->z);
}

/* A new loop state over list (the caller keeps list reachable). The stack
 * flag tells the continuation copier to copy counters found in frames. */
static zv_pointer make_counter(zv_scheme *sc, zv_pointer list) {
  zv_pointer c = new_cell(sc, T_COUNTER);
  c->object.ctr.result = sc->nil;
  c->object.ctr.list = list;
  c->object.ctr.env = sc->nil;
  c->object.ctr.slots = sc->nil;
  c->object.ctr.cap = 0;
  sc->stack->object.stk.flags |= 2;
  return c;
}

/* (iterators . argument list): the argument list has one pair a sequence. */
static zv_pointer iterators_and_arguments(zv_scheme *sc, zv_pointer caller, zv_pointer args, zv_int n) {
  sc->z = make_iterators(sc, caller, args);
  zv_pointer arglist = make_list(sc, n, sc->nil);
  sc->z = cons(sc, sc->z, arglist);
  return sc->z;
}

/* Whether an iterator of the list runs code for its steps (one over a
 * procedure, or a C object's), which may give several values as one
 * element: a marked values list. */
static bool steps_run_code(zv_pointer iterators) {
  for (; is_pair(iterators); iterators = cdr(iterators)) {
    zv_pointer seq = car(iterators)->object.iter.obj;
    if ((type(seq) >= T_CLOSURE && type(seq) <= T_BACRO_STAR) || is_c_object(seq)) return true;
  }
  return false;
}

/* How a step of the iterators went: one ended, or each gave an element,
 * with several values among them (only when their steps run code). */
enum filled_t : uint8_t { FILL_ENDED, FILL_PLAIN, FILL_SEVERAL };

/* Steps every iterator into the matching car of arglist. */
template <bool code_steps>
static inline filled_t fill_arguments(zv_scheme *sc, zv_pointer iterators, zv_pointer arglist) {
  filled_t filled = FILL_PLAIN;
  for (; is_pair(iterators); iterators = cdr(iterators), arglist = cdr(arglist)) {
    zv_pointer it = car(iterators);
    zv_pointer v = iterator_next(sc, it);
    set_car(arglist, v);
    if (!iterator_is_running(it)) return FILL_ENDED;
    if (code_steps && is_multiple_value(v)) [[unlikely]]
      filled = FILL_SEVERAL;
  }
  return filled;
}

/* results (newest first) with v, a call's value other than (values),
 * gathered as the general map gathers it: several values join one by one. */
static inline zv_pointer gathered(zv_scheme *sc, zv_pointer v, zv_pointer results) {
  if (is_multiple_value(v)) [[unlikely]]
    return revappend(sc, v, results);
  return cons(sc, v, results);
}

/* ---- safe C functions: the generic loops ---- */

/* One call of f, a safe C function, when an element was several values: f
 * applied to the elements with those values in its place, as a call of f on
 * them splices them, its argument count checked as apply checks it. Several
 * values f gives come back as a marked list. */
static zv_pointer call_on_spliced(zv_scheme *sc, zv_pointer f, zv_pointer arglist) {
  zv_pointer args = splice_operand_values(sc, arglist);
  gc_hold(sc, args);
  zv_pointer r = apply_from_c(sc, f, args, RUN_USED);
  gc_unprotect_via_stack(sc);
  return r;
}

/* The loops call f directly. Several values it gives come back marked (a
 * method's handed on, or values' through zv_call): map gathers them as the
 * general map does, for-each drops them. An element of several values has
 * them spliced into its call (call_on_spliced); only iterators whose steps
 * run code give one, and the loops over other sequences do not look. */
template <bool code_steps>
static void for_each_c_loop(zv_scheme *sc, zv_pointer f, zv_pointer iterators, zv_pointer arglist) {
  zv_function gf = c_function_call(f);
  while (filled_t filled = fill_arguments<code_steps>(sc, iterators, arglist)) {
    if (code_steps && filled == FILL_SEVERAL) [[unlikely]]
      call_on_spliced(sc, f, arglist);
    else
      gf(sc, arglist);
  }
}

static zv_pointer for_each_c_function(zv_scheme *sc, zv_pointer f, zv_pointer args, zv_int n) {
  zv_pointer state = iterators_and_arguments(sc, sc->for_each_symbol, args, n);
  check_stack_size(sc);
  const int64_t depth = stack_depth(sc);
  push_stack(sc, OP_GC_PROTECT, sc->args, state);
  sc->z = sc->nil;
  if (steps_run_code(car(state)))
    for_each_c_loop<true>(sc, f, car(state), cdr(state));
  else
    for_each_c_loop<false>(sc, f, car(state), cdr(state));
  sc->stack_end = sc->stack_start + depth;
  return sc->unspecified;
}

/* Only a loop whose f may give several values (c_function_may_give_values),
 * or whose steps run code (an object they give may be opened there), looks
 * at each result for them. */
template <bool code_steps, bool gives_values>
static void map_c_loop(zv_scheme *sc, zv_pointer f, zv_pointer iterators, zv_pointer arglist, zv_pointer holder) {
  zv_function gf = c_function_call(f);
  while (filled_t filled = fill_arguments<code_steps>(sc, iterators, arglist)) {
    zv_pointer r = (code_steps && filled == FILL_SEVERAL) ? call_on_spliced(sc, f, arglist) : gf(sc, arglist);
    if (r == sc->no_value) continue;
    sc->value = r;
    /* gathered's choice written out: the loop's code stays as short */
    if (gives_values && is_multiple_value(r)) [[unlikely]]
      set_car(holder, revappend(sc, r, car(holder)));
    else
      set_car(holder, cons(sc, r, car(holder)));
  }
}

static zv_pointer map_c_function(zv_scheme *sc, zv_pointer f, zv_pointer args, zv_int n) {
  zv_pointer state = iterators_and_arguments(sc, sc->map_symbol, args, n);
  zv_pointer saved_args = sc->args;
  zv_pointer holder = cons(sc, sc->nil, sc->code); /* car: the results, newest first */
  check_stack_size(sc);
  const int64_t depth = stack_depth(sc);
  push_stack(sc, OP_GC_PROTECT, state, holder);
  sc->z = sc->nil;
  if (steps_run_code(car(state)))
    map_c_loop<true, true>(sc, f, car(state), cdr(state), holder);
  else if (c_function_may_give_values(sc, f))
    map_c_loop<false, true>(sc, f, car(state), cdr(state), holder);
  else
    map_c_loop<false, false>(sc, f, car(state), cdr(state), holder);
  sc->stack_end = sc->stack_start + depth;
  sc->args = saved_args;
  return proper_list_reverse_in_place(sc, car(holder));
}

static inline bool is_safe_c_function(zv_pointer f) {
  return (type(f) == T_C_FUNCTION || type(f) == T_C_RST_NO_REQ_FUNCTION) && is_safe_procedure(f);
}

/* The one parameter of a closure, or of a closure* (the name of a
 * (name default) entry). */
static inline zv_pointer first_parameter_name(zv_pointer f) {
  zv_pointer p = car(closure_args(f));
  return is_pair(p) ? car(p) : p;
}

/* ---- for-each ---- */

/* The call a loop of f keeps for f's argument errors (loop_call): only a
 * closure* can raise one inside the loop (a closure's argument count is
 * checked before it). The call is part of the code running, which keeps it
 * reachable. */
static inline zv_pointer call_for_loop(zv_scheme *sc, zv_pointer f, zv_pointer sym) {
  return (type(f) == T_CLOSURE_STAR) ? running_call(sc, sym) : nullptr;
}

zv_pointer g_for_each(zv_scheme *sc, zv_pointer args) {
  zv_pointer f = car(args);
  zv_pointer call = call_for_loop(sc, f, sc->for_each_symbol);
  sc->value = f;
  zv_int n = proper_list_length(cdr(args));
  bool check_arity = true;
  if (is_c_object(f)) {
    sc->temp8 = copy_proper_list(sc, args);
    args = sc->temp8;
  } else if (type(f) == T_CLOSURE && n == 1 && is_pair(closure_args(f)) && is_null(cdr(closure_args(f))))
    check_arity = false;
  else if (!t_applicable_p[type(f)])
    return method_or_bust_with_type(sc, f, sc->for_each_symbol, args, something_applicable_string, 1);
  if (check_arity && !zv_is_aritable(sc, f, n)) arity_error(sc, "for-each ~A: ~A argument~P?", f, n);

  bool has_null;
  check_sequences(sc, sc->for_each_symbol, args, &has_null);
  sc->temp8 = sc->nil;
  if (has_null) return sc->unspecified;
  if (is_safe_c_function(f)) return for_each_c_function(sc, f, args, n);
  if (is_any_closure(f)) check_body_epoch(sc, f);
  if (n == 1) {
    if ((type(f) == T_CLOSURE && closure_arity_to_int(sc, f) == 1 && !is_constant_symbol(sc, car(closure_args(f)))) ||
        (type(f) == T_CLOSURE_STAR && closure_star_arity_to_int(sc, f) == 1 &&
         !is_constant_symbol(sc, first_parameter_name(f)))) {
      if (closure_paths.for_each && !has_flag(closure_body(f), T_NO_OPT))
        if (zv_pointer r = closure_paths.for_each(sc, f, cadr(args))) return r;
      return for_each_closure_fallback(sc, f, cadr(args));
    }
  } else if (n == 2 && type(f) == T_CLOSURE && closure_paths.for_each_2)
    if (zv_pointer r = closure_paths.for_each_2(sc, f, cadr(args), caddr(args))) return r;
  /* the loop's counter: the iterators in list, the argument list in result,
   * and for a closure* the call in env */
  zv_pointer state = iterators_and_arguments(sc, sc->for_each_symbol, args, n);
  check_stack_size(sc);
  zv_pointer c = make_counter(sc, car(state));
  c->object.ctr.result = cdr(state);
  if (call) c->object.ctr.env = call;
  push_stack(sc, OP_FOR_EACH, c, f);
  sc->z = sc->nil;
  return sc->unspecified;
}

/* ---- map ---- */

zv_pointer g_map(zv_scheme *sc, zv_pointer args) {
  zv_pointer f = car(args);
  zv_pointer call = call_for_loop(sc, f, sc->map_symbol);
  bool has_null;
  zv_int n = check_sequences(sc, sc->map_symbol, args, &has_null);
  if (is_c_object(f)) {
    sc->temp8 = copy_proper_list(sc, args);
    args = sc->temp8;
  }
  switch (type(f)) {
  case T_CLOSURE:
  case T_CLOSURE_STAR: {
    check_body_epoch(sc, f);
    int32_t a = (type(f) == T_CLOSURE) ? closure_arity_to_int(sc, f) : closure_star_arity_to_int(sc, f);
    zv_pointer param = (n == 1 && a == 1) ? first_parameter_name(f) : nullptr;
    if (param && !is_constant_symbol(sc, param)) {
      if (has_null) return sc->nil;
      zv_pointer seq = cadr(args);
      if (type(f) == T_CLOSURE_STAR) break; /* the general loop, which binds by keyword */
      /* a body that did not compile is marked: no call to learn that again */
      if (closure_paths.map && !has_flag(closure_body(f), T_NO_OPT))
        if (zv_pointer r = closure_paths.map(sc, f, seq)) return r;
      sc->z = iterator_of(sc, sc->map_symbol, 2, seq);
      check_stack_size(sc);
      push_stack(sc, OP_MAP_1, make_counter(sc, sc->z), f);
      sc->z = sc->nil;
      symbol_increment_ctr(param);
      return sc->nil;
    }
    if ((a >= 0 && n > a) || (type(f) == T_CLOSURE && n < (a < 0 ? -a : a)))
      arity_error(sc, "map ~A: ~A argument~P?", f, n);
    break;
  }
  case T_C_FUNCTION:
    if (c_function_required_args(f) > n || c_function_all_args(f) < n) arity_error(sc, "map ~A: ~A argument~P?", f, n);
    [[fallthrough]];
  case T_C_RST_NO_REQ_FUNCTION:
    if (has_null) return sc->nil;
    if (is_safe_procedure(f)) return map_c_function(sc, f, args, n);
    /* (map values seq) is the sequence's elements as a list, made in one
     * step. A list comes back as itself, and a C object that gives no list
     * (no usable length) is left to the general loop and its error. */
    if (n == 1 && f == global_value(sc, sc->values_symbol) && !has_methods(cadr(args))) {
      zv_pointer seq = cadr(args);
      zv_pointer r = object_to_list(sc, seq);
      if (r != seq && (is_pair(r) || is_null(r))) {
        sc->temp8 = sc->nil;
        return r;
      }
    }
    break;
  default:
    if (!t_applicable_p[type(f)]) {
      sc->temp8 = sc->nil;
      return method_or_bust_with_type(sc, f, sc->map_symbol, args, something_applicable_string, 1);
    }
    if (!is_pair(f) && !zv_is_aritable(sc, f, n)) arity_error(sc, "map ~A: ~A argument~P?", f, n);
    break;
  }
  if (has_null) {
    sc->temp8 = sc->nil;
    return sc->nil;
  }
  if (n == 2 && type(f) == T_CLOSURE && closure_paths.map_2)
    if (zv_pointer r = closure_paths.map_2(sc, f, cadr(args), caddr(args))) return r;
  sc->z = make_iterators(sc, sc->map_symbol, args);
  sc->temp8 = sc->nil;
  check_stack_size(sc);
  zv_pointer c = make_counter(sc, sc->z);
  if (call) c->object.ctr.env = call; /* the general loop's counter has no let in env */
  push_stack(sc, OP_MAP, c, f);
  sc->z = sc->nil;
  return sc->nil;
}

/* ---- the closure fallbacks ---- */

zv_pointer for_each_closure_fallback(zv_scheme *sc, zv_pointer f, zv_pointer seq) {
  check_body_epoch(sc, f);
  check_not_circular(sc, sc->for_each_symbol, 2, seq);
  check_stack_size(sc);
  if (type(f) != T_CLOSURE_STAR && is_null(cdr(closure_body(f))) && is_pair(seq)) {
    zv_pointer c = make_counter(sc, seq);
    c->object.ctr.result = seq; /* the slow pointer of the cycle check */
    push_stack(sc, OP_FOR_EACH_2, c, f);
    return sc->unspecified;
  }
  sc->z = iterator_of(sc, sc->for_each_symbol, 2, seq);
  push_stack(sc, OP_FOR_EACH_1, make_counter(sc, sc->z), f);
  sc->z = sc->nil;
  return sc->unspecified;
}

zv_pointer map_closure_fallback(zv_scheme *sc, zv_pointer f, zv_pointer seq) {
  check_body_epoch(sc, f);
  check_not_circular(sc, sc->map_symbol, 2, seq);
  check_stack_size(sc);
  if (is_null(cdr(closure_body(f))) && is_pair(seq)) {
    f->object.func.setter = seq; /* the slow pointer of the cycle check */
    push_stack(sc, OP_MAP_2, make_counter(sc, seq), f);
    return sc->unspecified;
  }
  sc->z = iterator_of(sc, sc->map_symbol, 2, seq);
  push_stack(sc, OP_MAP_1, make_counter(sc, sc->z), f);
  sc->z = sc->nil;
  return sc->nil;
}

/* ---- the evaluator steps ---- */

/* The let of one pass of a closure step, made current: the previous pass's
 * let reused while nothing can have captured it, else a new one inside the
 * closure's let binding sym to the element (kept in value meanwhile). */
static void bind_element(zv_scheme *sc, zv_pointer f, zv_pointer c, zv_pointer sym, zv_pointer element) {
  if (c->object.ctr.cap == sc->capture_let_counter) {
    zv_pointer e = c->object.ctr.env;
    let_set_slots(e, c->object.ctr.slots);
    sc->curlet = update_let_with_slot(sc, e, element);
    return;
  }
  sc->value = element;
  zv_pointer e = make_let_with_slot(sc, closure_let(f), sym, element);
  sc->curlet = e;
  c->object.ctr.env = e;
  c->object.ctr.slots = let_slots(e);
  c->object.ctr.cap = sc->capture_let_counter;
}

/* The end of a map loop: its results in element order. */
static inline void end_map(zv_scheme *sc, zv_pointer c) {
  sc->value = reverse_in_place_unchecked(sc, sc->nil, c->object.ctr.result);
  free_cell(sc, c);
}

/* A pass of a step runs f's body again: when a global binding that the
 * body's annotations rely on changed in an earlier pass (a function the
 * body calls rebound by something it called), the body is made fresh
 * first. A body walked on its own is walked again; the body of a lambda
 * written in place as the call's argument was walked with the enclosing
 * body, which is walked again only when it is next entered, so its
 * annotations are stripped here and its forms classified afresh as they
 * run. The counter in args waits in a protection frame meanwhile. */
static inline void refresh_step_body(zv_scheme *sc) {
  zv_pointer f = sc->code, body = closure_body(f);
  if (__builtin_expect(body_epoch(body) == sc->code_epoch, 1)) return;
  gc_hold(sc, sc->args);
  if (has_flag(body, T_CHECKED) || has_flag(body, T_SAFE_CLOSURE | T_VERY_SAFE_CLOSURE) ||
      has_flag(f, T_SAFE_CLOSURE | T_VERY_SAFE_CLOSURE))
    refresh_closure_body(sc, f);
  else {
    clear_annotations_not_running(sc, body);
    set_body_epoch(body, sc->code_epoch);
  }
  sc->args = gc_release(sc);
}

/* An element of several values (an iterator over a procedure gave them)
 * goes into the call as a call of f on the element splices it. */
bool op_for_each(zv_scheme *sc) {
  zv_pointer c = sc->args, f = sc->code, arglist = c->object.ctr.result;
  filled_t filled = fill_arguments<true>(sc, c->object.ctr.list, arglist);
  if (filled == FILL_ENDED) {
    /* the counter is left to the collector: a continuation captured in the
     * loop may still hold the frame that names it */
    sc->value = sc->unspecified;
    return false;
  }
  push_stack_direct(sc, OP_FOR_EACH);
  if (filled == FILL_SEVERAL) [[unlikely]]
    sc->args = splice_operand_values(sc, arglist);
  else
    sc->args = has_flag(f, T_COPY_ARGS) ? copy_proper_list(sc, arglist) : arglist;
  return true;
}

bool op_map(zv_scheme *sc) {
  zv_pointer c = sc->args;
  sc->x = sc->nil;
  bool several = false;
  for (zv_pointer p = c->object.ctr.list; is_pair(p); p = cdr(p)) {
    zv_pointer it = car(p);
    zv_pointer v = iterator_next(sc, it);
    if (!iterator_is_running(it)) {
      sc->x = sc->nil;
      end_map(sc, c);
      return false;
    }
    if (is_multiple_value(v)) [[unlikely]]
      several = true;
    sc->x = cons(sc, v, sc->x);
  }
  sc->x = proper_list_reverse_in_place(sc, sc->x);
  sc->cur_op = OP_MAP_GATHER;
  push_stack_direct(sc, OP_MAP_GATHER);
  if (several) [[unlikely]]
    sc->args = splice_operand_values(sc, sc->x);
  else
    sc->args = has_flag(sc->code, T_COPY_ARGS) ? copy_proper_list(sc, sc->x) : sc->x;
  sc->x = sc->nil;
  return true;
}

void op_map_gather(zv_scheme *sc) {
  zv_pointer c = sc->args, v = sc->value;
  if (v == sc->no_value) return;
  c->object.ctr.result = gathered(sc, v, c->object.ctr.result);
}

/* The element of a one-parameter closure's step was several values: the
 * closure is applied to them through the evaluator, as a call of it on the
 * element splices them, with the step's own frame (op) beneath to take the
 * value. */
static void apply_to_element_values(zv_scheme *sc, zv_pointer f, zv_pointer c, opcode_t op, zv_pointer v) {
  check_stack_size(sc);
  push_stack(sc, op, c, f);
  sc->value = v;
  zv_pointer args = splice_operand_values(sc, cons(sc, v, sc->nil));
  apply_next(sc, f, sc->nil, args);
}

bool op_for_each_1(zv_scheme *sc) {
  refresh_step_body(sc);
  zv_pointer c = sc->args, f = sc->code;
  zv_pointer v = iterator_next(sc, c->object.ctr.list);
  if (!iterator_is_running(c->object.ctr.list)) {
    sc->value = sc->unspecified;
    free_cell(sc, c);
    return false;
  }
  if (is_multiple_value(v)) [[unlikely]] {
    apply_to_element_values(sc, f, c, OP_FOR_EACH_1, v);
    return false;
  }
  bind_element(sc, f, c, first_parameter_name(f), v);
  push_stack(sc, OP_FOR_EACH_1, c, f);
  sc->code = closure_body(f);
  begin_hook_at_call(sc, closure_body(f));
  return true;
}

bool op_map_1(zv_scheme *sc) {
  refresh_step_body(sc);
  zv_pointer c = sc->args, f = sc->code;
  zv_pointer v = iterator_next(sc, c->object.ctr.list);
  if (!iterator_is_running(c->object.ctr.list)) {
    end_map(sc, c);
    return false;
  }
  if (is_multiple_value(v)) [[unlikely]] {
    apply_to_element_values(sc, f, c, OP_MAP_GATHER_1, v);
    return false;
  }
  bind_element(sc, f, c, car(closure_args(f)), v);
  sc->cur_op = OP_MAP_GATHER_1;
  push_stack(sc, OP_MAP_GATHER_1, c, f);
  sc->code = closure_body(f);
  begin_hook_at_call(sc, closure_body(f));
  return true;
}

bool op_for_each_2(zv_scheme *sc) {
  refresh_step_body(sc);
  zv_pointer c = sc->args, f = sc->code, lst = c->object.ctr.list;
  if (!is_pair(lst)) {
    sc->value = sc->unspecified;
    free_cell(sc, c);
    return false;
  }
  zv_pointer v = car(lst);
  c->object.ctr.list = cdr(lst);
  if (sc->cur_op == OP_FOR_EACH_3) {
    c->object.ctr.result = cdr(c->object.ctr.result);
    if (c->object.ctr.result == c->object.ctr.list)
      circular_list_error(sc, sc->for_each_symbol, 2, c->object.ctr.list);
    sc->cur_op = OP_FOR_EACH_2;
  } else
    sc->cur_op = OP_FOR_EACH_3;
  push_stack_direct(sc, sc->cur_op);
  bind_element(sc, f, c, car(closure_args(f)), v);
  sc->code = car(closure_body(f));
  begin_hook_at_call(sc, closure_body(f));
  return true;
}

bool op_map_2(zv_scheme *sc) {
  refresh_step_body(sc);
  zv_pointer c = sc->args, f = sc->code, lst = c->object.ctr.list;
  if (!is_pair(lst)) {
    end_map(sc, c);
    return false;
  }
  zv_pointer v = car(lst);
  c->object.ctr.list = cdr(lst);
  if (sc->cur_op == OP_MAP_GATHER_3) {
    f->object.func.setter = cdr(closure_setter(f));
    if (closure_setter(f) == c->object.ctr.list) circular_list_error(sc, sc->map_symbol, 2, c->object.ctr.list);
    sc->cur_op = OP_MAP_GATHER_2;
  } else
    sc->cur_op = OP_MAP_GATHER_3;
  push_stack_direct(sc, sc->cur_op);
  bind_element(sc, f, c, car(closure_args(f)), v);
  sc->code = car(closure_body(f));
  begin_hook_at_call(sc, closure_body(f));
  return true;
}

/* ---- member and assoc with an equality procedure ---- */

/* The frame's args word is (state position slow), with the call for a
 * closure* after them (loop_call): state is a pair whose car is the
 * built-in's argument list (a copy of a lent scratch or reused list, which
 * the next call of its length refills), position the list pair being tested
 * and slow the slow pointer of the cycle check. The positions are elements
 * of the frame's list, which a continuation copies when it is taken and
 * again when it is resumed, so that re-entering a test resumes the search
 * where it was. The first test is an OP_APPLY frame. */
static zv_pointer start_search_if(zv_scheme *sc, opcode_t op, zv_pointer args, zv_pointer x, zv_pointer element) {
  zv_pointer f = caddr(args), obj = car(args);
  zv_pointer named_by = call_for_loop(sc, f, (op == OP_MEMBER_IF) ? sc->member_symbol : sc->assoc_symbol);
  sc->w = named_by ? cons(sc, named_by, sc->nil) : sc->nil;
  sc->w = cons(sc, x, sc->w);
  sc->w = cons(sc, x, sc->w);
  sc->w = cons(sc, args, sc->w);
  if (!in_heap(args)) set_car(sc->w, copy_proper_list(sc, args));
  set_car(sc->w, cons(sc, car(sc->w), sc->nil));
  check_stack_size(sc);
  push_stack(sc, op, sc->w, f);
  zv_pointer call;
  if (has_flag(f, T_COPY_ARGS)) {
    sc->w = cons(sc, element, sc->nil);
    call = cons(sc, obj, sc->w);
  } else {
    set_car(sc->t2_1, obj);
    set_car(sc->t2_2, element);
    call = sc->t2_1;
  }
  push_stack(sc, OP_APPLY, call, f);
  sc->w = sc->unused;
  return sc->unspecified;
}

zv_pointer start_member_if(zv_scheme *sc, zv_pointer args, zv_pointer x) {
  return start_search_if(sc, OP_MEMBER_IF, args, x, car(x));
}

zv_pointer start_assoc_if(zv_scheme *sc, zv_pointer args, zv_pointer x) {
  return start_search_if(sc, OP_ASSOC_IF, args, x, caar(x));
}

/* state is the search's (args). */
[[noreturn]] __attribute__((cold, noinline)) static void assoc_not_an_alist(zv_scheme *sc, zv_pointer state) {
  zv_error(sc, sc->wrong_type_arg_symbol,
           set_elist_2(sc, text(sc, "assoc: second argument is not an alist: ~S"), state));
  raise_returned(__func__);
}

void assoc_not_an_alist_error(zv_scheme *sc, zv_pointer args) { assoc_not_an_alist(sc, cons(sc, args, sc->nil)); }

/* One step of either search, entered with f's result for the element at
 * opt1 in value. The two operations of a pair alternate, and every second
 * step moves the slow pointer. */
static bool search_if_step(zv_scheme *sc, bool assoc) {
  zv_pointer state = car(sc->args), position = cdr(sc->args), slow = cddr(sc->args);
  if (sc->value != sc->F) {
    sc->value = assoc ? caar(position) : car(position);
    return false;
  }
  zv_pointer p = cdar(position);
  if (!is_pair(p)) return false;
  set_car(position, p);
  opcode_t first = assoc ? OP_ASSOC_IF : OP_MEMBER_IF, second = assoc ? OP_ASSOC_IF1 : OP_MEMBER_IF1;
  if (sc->cur_op == second) {
    if (p == car(slow)) {
      sc->value = sc->F;
      return false;
    }
    set_car(slow, cdar(slow));
    sc->cur_op = first;
  } else
    sc->cur_op = second;
  push_stack_direct(sc, sc->cur_op);
  zv_pointer element = car(p);
  if (assoc) {
    if (!is_pair(element)) assoc_not_an_alist(sc, state);
    element = car(element);
  }
  zv_pointer obj = car(car(state));
  if (has_flag(sc->code, T_COPY_ARGS)) {
    sc->value = element;
    sc->args = cons(sc, element, sc->nil);
    sc->args = cons(sc, obj, sc->args);
  } else
    sc->args = set_plist_2(sc, obj, element);
  return true;
}

bool op_member_if(zv_scheme *sc) { return search_if_step(sc, false); }
bool op_assoc_if(zv_scheme *sc) { return search_if_step(sc, true); }

/* ---- the call a loop applies its procedure for ---- */

zv_pointer loop_call(zv_scheme *sc, zv_pointer f) {
  if (sc->stack_end - sc->stack_start < FRAME_WORDS) return nullptr;
  zv_pointer *top = sc->stack_end - FRAME_WORDS, code = top[0], args = top[2], call = nullptr;
  switch (word_to_op(top[3])) {
  case OP_MAP_GATHER:
  case OP_FOR_EACH:
    if (code == f && type(args) == T_COUNTER) call = args->object.ctr.env;
    break;
  case OP_MEMBER_IF:
  case OP_MEMBER_IF1:
  case OP_ASSOC_IF:
  case OP_ASSOC_IF1:
    if (code == f && is_pair(args) && is_pair(cdr(args)) && is_pair(cddr(args)) && is_pair(cdddr(args)))
      call = car(cdddr(args));
    break;
  case OP_SORT1:
  case OP_SORT2:
    call = sort_loop_call(args, f);
    break;
  default:
    break;
  }
  return (call && is_pair(call)) ? call : nullptr;
}
