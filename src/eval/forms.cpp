/* The evaluator steps of quote, if, when, unless, and, or, lambda, lambda*,
 * define, define*, define-constant, with-let, let, named let, set! of
 * variables and calls of lambda expressions, and the first-run steps that
 * the loop reaches through its checker table. Steps keep everything in the
 * registers and on the stack, and every frame they push is tested for room,
 * so nesting any of these forms deeply grows the stack instead of
 * overrunning it. */
#include "eval/forms.h"
#include "eval/forms_more.h"
#include "eval/do_loops.h"
#include "eval/lambda_star.h"
#include "core/continuations.h"
#include "eval/values.h"
#include "eval/setters.h"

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
#include "data/numbers.h"
#include "data/strings.h"
#include "eval/builtin_bodies.h"
#include "eval/c_functions.h"
#include "eval/error.h"
#include "eval/eval_internal.h"
#include "io/ports.h"

/* ---- raising errors ---- */


[[noreturn]] __attribute__((cold, noinline)) static void syntax_error(zv_scheme *sc, const char *ctrl, zv_pointer a) {
  raise_error(sc, sc->syntax_error_symbol, set_elist_2(sc, text(sc, ctrl), a));
}
[[noreturn]] __attribute__((cold, noinline)) static void syntax_error(zv_scheme *sc, const char *ctrl, zv_pointer a,
                                                                      zv_pointer b) {
  raise_error(sc, sc->syntax_error_symbol, set_elist_3(sc, text(sc, ctrl), a, b));
}

/* ---- open lets ---- */

/* set! of a name that only an open let's let-set-fallback knows: the method
 * applied to a fresh list (let symbol value), whose result is the form's
 * value (the value itself when the method has gone); code is kept in a
 * protect frame meanwhile and restored. */
static zv_pointer set_through_fallback(zv_scheme *sc, zv_pointer e, zv_pointer sym, zv_pointer value) {
  push_stack(sc, OP_GC_PROTECT, value, sc->code);
  zv_pointer method = find_method(sc, e, sc->let_set_fallback_symbol);
  if (method != sc->undefined) {
    sc->args = cons(sc, value, sc->nil);
    sc->args = cons(sc, sym, sc->args);
    sc->args = cons(sc, e, sc->args);
    value = apply_method_function(sc, method, sc->args);
  }
  sc->stack_end -= FRAME_WORDS;
  sc->code = sc->stack_end[0];
  return value;
}

/* ---- small helpers ---- */

/* The value of a form that is a symbol or a constant (no evaluation needed). */
static inline zv_pointer atom_value(zv_scheme *sc, zv_pointer x) { return is_symbol(x) ? lookup_checked(sc, x) : x; }

/* Makes sure the next few allocations may take cells unchecked. */
static inline void reserve_cells(zv_scheme *sc) {
  if (sc->free_heap_top <= sc->free_heap_trigger) try_to_call_gc(sc);
}

/* Closure type words without flags. */
constexpr uint64_t CLOSURE_TYPE = T_CLOSURE, CLOSURE_STAR_TYPE = T_CLOSURE_STAR;

static inline bool is_closure_or_star(zv_pointer p) { return type(p) == T_CLOSURE || type(p) == T_CLOSURE_STAR; }

/* The arity a checked lambda form cached in opt3 of its cdr. */
static inline int32_t cached_lambda_arity(zv_pointer form) { return int32_t(cdr(form)->object.cons.o3.n); }

static inline bool is_checked_lambda(zv_pointer form) {
  return is_syntactic_pair(form) && optimize_op(form) == OP_LAMBDA_UNCHECKED;
}

/* Continuations of the steps that return bool, for the first-run steps. */
static inline goto_t eval_or_start(bool to_eval) { return to_eval ? goto_eval : goto_start; }
static inline goto_t begin_or_eval(bool to_begin) { return to_begin ? goto_begin : goto_eval; }

/* ---- syntax cells ---- */

zv_pointer make_syntax(zv_scheme *sc, const char *name, opcode_t op, int32_t min_args, int32_t max_args,
                       const char *doc) {
  zv_pointer sym = make_symbol(sc, name);
  zv_pointer syn = alloc_pointer(sc);
  set_full_type(syn, T_SYNTAX | T_SYNTACTIC | T_DONT_EVAL_ARGS | T_GLOBAL | T_UNHEAP);
  syn->object.syn.symbol = sym;
  syn->object.syn.op = op;
  syn->object.syn.min_args = min_args;
  syn->object.syn.max_args = max_args;
  syn->object.syn.documentation = sc->F;
  if (doc) { /* a permanent string over the text, which is not copied */
    zv_pointer str = alloc_pointer(sc);
    set_full_type(str, PERMANENT_STRING_TYPE);
    str->object.string.length = zv_int(strlen(doc));
    str->object.string.svalue = const_cast<char *>(doc);
    syn->object.syn.documentation = str;
  }
  zv_pointer slot = make_permanent_slot(sc, sym, syn);
  set_global_slot(sym, slot);
  set_local_slot(sym, sc->nil);
  if (builtin_slot(sym) == sc->undefined) set_builtin_slot(sym, make_permanent_slot(sc, sym, syn));
  set_flag(sym, T_SYNTACTIC | T_GLOBAL | T_UNHEAP);
  return syn;
}

/* ---- quote and lambda ---- */

static goto_t run_quote(zv_scheme *sc) {
  sc->value = check_quote(sc, sc->code);
  return goto_start;
}

zv_pointer op_lambda(zv_scheme *sc, zv_pointer form) {
  int32_t arity = check_lambda(sc, form, false);
  uint64_t typ = (arity < 0) ? (CLOSURE_TYPE | T_COPY_ARGS) : CLOSURE_TYPE;
  return make_closure(sc, cadr(form), cddr(form), typ, arity);
}

static goto_t run_lambda(zv_scheme *sc) {
  sc->value = op_lambda(sc, sc->code);
  return goto_start;
}

void op_lambda_unchecked(zv_scheme *sc) {
  zv_pointer form = sc->code;
  int32_t arity = cached_lambda_arity(form);
  uint64_t typ = (arity < 0) ? (CLOSURE_TYPE | T_COPY_ARGS) : CLOSURE_TYPE;
  reserve_cells(sc);
  sc->value = make_closure_unchecked(sc, cadr(form), cddr(form), typ, arity);
}

/* The parameter list takes a rest argument (:rest or a dotted tail). */
static bool arglist_has_rest(zv_scheme *sc, zv_pointer args) {
  zv_pointer p = args;
  for (; is_pair(p); p = cdr(p))
    if (car(p) == sc->rest_keyword) return true;
  return !is_null(p);
}

/* code is (parameters . body). */
static void op_lambda_star(zv_scheme *sc) {
  zv_pointer params = car(sc->code), body = cdr(sc->code);
  uint64_t typ;
  if (is_pair(params))
    typ = arglist_has_rest(sc, params) ? (CLOSURE_STAR_TYPE | T_COPY_ARGS) : CLOSURE_STAR_TYPE;
  else
    typ = is_symbol(params) ? (CLOSURE_TYPE | T_COPY_ARGS) : CLOSURE_TYPE;
  sc->value = make_closure(sc, params, body, typ, CLOSURE_ARITY_NOT_SET);
}

static goto_t run_lambda_star(zv_scheme *sc) {
  check_lambda_star(sc);
  op_lambda_star(sc);
  return goto_start;
}

void op_lambda_star_unchecked(zv_scheme *sc) {
  sc->code = cdr(sc->code);
  op_lambda_star(sc);
}

/* ---- calls of lambda expressions ---- */

/* A parameter bound by one of these lets is marked local first, so that
 * head positions in the body do not read the global binding. */
static inline zv_pointer local_parameter(zv_scheme *sc, zv_pointer sym) {
  if (!has_flag(sym, T_LOCAL)) mark_symbol_local_first(sc, sym);
  return sym;
}

/* These steps run the lambda's body without making its closure. */
void op_f(zv_scheme *sc) {
  count_in_place_lambda(sc);
  sc->curlet = make_let(sc, sc->curlet);
  sc->code = opt3(sc->code);
}

void op_f_a(zv_scheme *sc) {
  count_in_place_lambda(sc);
  sc->value = fx_call(sc, cdr(sc->code));
  zv_pointer param = local_parameter(sc, opt3(cdr(sc->code)));
  sc->curlet = make_let_with_slot(sc, sc->curlet, param, sc->value);
  sc->code = opt3(sc->code);
}

void op_f_aa(zv_scheme *sc) {
  count_in_place_lambda(sc);
  zv_pointer args = cdr(sc->code);
  gc_protect_via_stack(sc, fx_call(sc, args));
  sc->value = fx_call(sc, cdr(args));
  zv_pointer p1 = local_parameter(sc, opt3(args)), p2 = local_parameter(sc, cadr(cadr(car(sc->code))));
  sc->curlet = make_let_with_two_slots(sc, sc->curlet, p1, sc->stack_end[-2], p2, sc->value);
  gc_unprotect_via_stack(sc);
  sc->code = opt3(sc->code);
}

/* An arity error of ((lambda params ...) arg ...) names the call and the
 * values its arguments gave, as the error of an anonymous closure applied
 * from that call does. */
[[noreturn]] __attribute__((cold, noinline)) static void lambda_call_arity_error(zv_scheme *sc, const char *ctrl,
                                                                                 zv_pointer call, zv_pointer values) {
  raise_error(sc, sc->wrong_number_of_args_symbol, set_elist_4(sc, text(sc, ctrl), call, cadr(car(call)), values));
}

/* Arguments are evaluated in the caller's let into the slots of a let that
 * becomes current, and known to its parameters, only once all are in. A
 * head lambda that is not marked checked (its first run failed there, or its
 * marks were stripped since) is checked first, as evaluating it would; one
 * that takes a rest argument sends the call back to classification, which
 * evaluates it the general way. */
void op_f_np(zv_scheme *sc) {
  zv_pointer call = sc->code, head = car(call);
  if (!is_checked_lambda(head)) check_lambda(sc, head, false);
  if (cached_lambda_arity(head) <= 0) {
    set_optimize_op(call, OP_UNOPT);
    return;
  }
  if (!is_pair(cdr(call)))
    lambda_call_arity_error(sc, "~S: not enough arguments: ((lambda ~S ...)~{~^ ~S~})", call, sc->nil);
  count_in_place_lambda(sc);
  /* The let lives in args while its slots are made; they hold #<undefined>. */
  sc->args = make_let_slowly(sc, sc->curlet);
  zv_pointer last = nullptr;
  for (zv_pointer p = cadr(head); is_pair(p); p = cdr(p)) {
    zv_pointer slot = make_slot(sc, local_parameter(sc, car(p)), sc->undefined);
    if (last)
      slot_set_next(last, slot);
    else
      let_set_slots(sc->args, slot);
    last = slot;
  }
  if (sc->stack_end + FRAME_WORDS >= sc->stack_resize_trigger) resize_stack(sc);
  push_stack(sc, OP_GC_PROTECT, let_slots(sc->args), cddr(call));
  push_stack(sc, OP_F_NP_1, sc->args, call);
  sc->code = cadr(call);
}

/* Too many values (left over: a list, newest first) or too few (left: the
 * first slot not filled) for the call in code, whose let is in args. */
[[noreturn]] __attribute__((cold, noinline)) static void lambda_call_values_error(zv_scheme *sc, zv_pointer left) {
  bool few = is_slot(left);
  /* reversed in place: the frame made the list, and a continuation taken in a
   * later argument holds its own copy of it */
  sc->w = few ? sc->nil : reverse_in_place_unchecked(sc, sc->nil, left);
  zv_pointer filled = sc->nil;
  for (zv_pointer slot = let_slots(sc->args); slot && slot != left; slot = next_slot(slot))
    filled = cons(sc, slot_value(slot), filled);
  zv_pointer values = reverse_in_place_unchecked(sc, sc->w, filled);
  sc->w = sc->nil;
  lambda_call_arity_error(sc, few ? "~S: not enough arguments: ((lambda ~S ...)~{~^ ~S~})"
                                  : "~S: too many arguments: ((lambda ~S ...)~{~^ ~S~})",
                          sc->code, values);
}

/* Every argument is evaluated before an arity error, as in any call. The
 * protect frame's args word holds the next slot to fill; once the
 * parameters run out it holds the values left over, newest first, for the
 * error. */
bool op_f_np_1(zv_scheme *sc) {
  zv_pointer *frame = sc->stack_end - FRAME_WORDS; /* the protect frame: code = arguments left */
  auto take = [&](zv_pointer v) {
    if (is_slot(frame[2])) {
      slot_set_value(frame[2], v);
      zv_pointer next = next_slot(frame[2]);
      frame[2] = next ? next : sc->nil;
    } else {
      frame[2] = cons(sc, v, frame[2]);
    }
  };
  if (is_multiple_value(sc->value))
    for (zv_pointer v = sc->value; is_pair(v); v = cdr(v)) take(car(v));
  else
    take(sc->value);
  zv_pointer rest = frame[0];
  if (is_pair(rest)) {
    frame[0] = cdr(rest);
    push_stack(sc, OP_F_NP_1, sc->args, sc->code);
    sc->code = car(rest);
    return true;
  }
  if (!is_null(frame[2])) lambda_call_values_error(sc, frame[2]);
  zv_pointer e = sc->args;
  let_set_id(e, next_let_id(sc));
  sc->curlet = e;
  update_symbol_ids(sc, e);
  sc->code = cddr(car(sc->code));
  sc->stack_end -= FRAME_WORDS;
  return false;
}

/* ---- if ---- */

static goto_t run_if(zv_scheme *sc) {
  sc->code = check_if(sc, sc->code);
  check_stack_size(sc);
  push_stack_no_args(sc, OP_IF1, cdr(sc->code));
  sc->code = car(sc->code);
  return goto_eval;
}

void op_if_unchecked(zv_scheme *sc) {
  check_stack_size(sc);
  push_stack_no_args(sc, OP_IF1, cddr(sc->code));
  sc->code = cadr(sc->code);
}

/* The chosen branch: a form to evaluate, else its value at once. */
bool op_if1(zv_scheme *sc) {
  sc->code = (sc->value != sc->F) ? car(sc->code) : cadr(sc->code);
  if (is_pair(sc->code)) return true;
  sc->value = atom_value(sc, sc->code);
  return false;
}

/* ---- when and unless ---- */

static goto_t run_when_unless(zv_scheme *sc, bool is_when) {
  if (is_when)
    check_when(sc);
  else
    check_unless(sc);
  check_stack_size(sc);
  push_stack_no_args(sc, is_when ? OP_WHEN_PP : OP_UNLESS_PP, cddr(sc->code));
  sc->code = cadr(sc->code);
  return goto_eval;
}

static goto_t run_when(zv_scheme *sc) { return run_when_unless(sc, true); }
static goto_t run_unless(zv_scheme *sc) { return run_when_unless(sc, false); }

void op_when_p(zv_scheme *sc) {
  check_stack_size(sc);
  push_stack_no_args(sc, OP_WHEN_PP, cddr(sc->code));
  sc->code = cadr(sc->code);
}

void op_unless_p(zv_scheme *sc) {
  check_stack_size(sc);
  push_stack_no_args(sc, OP_UNLESS_PP, cddr(sc->code));
  sc->code = cadr(sc->code);
}

/* code is the body; it runs like begin's when run_body, else unspecified. */
static inline bool when_body(zv_scheme *sc, bool run_body) {
  if (!run_body) {
    sc->value = sc->unspecified;
    return false;
  }
  if (is_pair(cdr(sc->code))) push_stack_no_args(sc, sc->begin_op, cdr(sc->code));
  sc->code = car(sc->code);
  return true;
}

bool op_when_pp(zv_scheme *sc) { return when_body(sc, sc->value != sc->F); }
bool op_unless_pp(zv_scheme *sc) { return when_body(sc, sc->value == sc->F); }

/* ---- and and or ---- */

/* The clause loop; stop_on_false for and, else or. The last clause needing
 * the evaluator runs in tail position. */
static inline bool clause_loop(zv_scheme *sc, bool stop_on_false, opcode_t resume) {
  for (;;) {
    zv_pointer p = sc->code;
    if (has_flag(p, T_HAS_FX)) {
      zv_pointer v = fx_call(sc, p);
      sc->code = cdr(p);
      /* several values come as a marked list, never #f */
      if (v != sc->F && is_waiting_values(sc, v)) [[unlikely]]
        v = is_null(sc->code) ? delivered_operand_values(sc, v) : clause_operand_values(sc, v, stop_on_false);
      sc->value = v;
      if (is_null(sc->code) || (v == sc->F) == stop_on_false) return false;
      continue;
    }
    if (is_pair(cdr(p))) {
      check_stack_size(sc);
      push_stack_no_args(sc, resume, cdr(p));
    }
    sc->code = car(p);
    return true;
  }
}

bool and_p_clauses(zv_scheme *sc) { return clause_loop(sc, true, OP_AND_P1); }
bool or_p_clauses(zv_scheme *sc) { return clause_loop(sc, false, OP_OR_P1); }

bool op_and_p(zv_scheme *sc) {
  sc->code = cdr(sc->code);
  return and_p_clauses(sc);
}

bool op_or_p(zv_scheme *sc) {
  sc->code = cdr(sc->code);
  return or_p_clauses(sc);
}

bool op_and_p1(zv_scheme *sc) {
  if (sc->value == sc->F || is_null(sc->code)) return false;
  return and_p_clauses(sc);
}

bool op_or_p1(zv_scheme *sc) {
  if (sc->value != sc->F || is_null(sc->code)) return false;
  return or_p_clauses(sc);
}

static goto_t run_and(zv_scheme *sc) {
  if (check_and(sc, sc->code)) return goto_start;
  return eval_or_start(op_and_p(sc));
}

static goto_t run_or(zv_scheme *sc) {
  if (check_or(sc, sc->code)) return goto_start;
  return eval_or_start(op_or_p(sc));
}

/* ---- define, define*, define-constant ---- */

/* The let of a named function: under outer, naming it. A safe closure whose
 * calls reuse one let gets that let too, inside its funclet: immutable, named
 * like it, one slot per parameter; it becomes the closure's let, and funclet
 * still answers with the funclet, whether or not the calls reuse a let. */
zv_pointer make_funclet(zv_scheme *sc, zv_pointer f, zv_pointer name, zv_pointer outer) {
  zv_pointer e = make_let(sc, outer);
  set_flag(e, T_FUNCLET);
  e->object.envr.edat.efnc.function = name;
  f->object.func.env = e; /* reachable through f from here on */
  zv_pointer params = closure_args(f);
  bool star = (type(f) == T_CLOSURE_STAR), after_rest = false;
  /* The slots are laid out only where a call operation reuses them. */
  if (!has_flag(f, T_SAFE_CLOSURE) || !is_pair(params) || !reuses_funclet(f)) return e;
  e = make_let(sc, e); /* made after the funclet: its id is the higher */
  set_flag(e, T_FUNCLET);
  e->object.envr.edat.efnc.function = name;
  f->object.func.env = e;

  zv_pointer last = nullptr, first_default = sc->nil, p = params;
  auto add = [&](zv_pointer sym) {
    zv_pointer slot = make_slot(sc, sym, sc->nil);
    if (last)
      slot_set_next(last, slot);
    else
      let_set_slots(e, slot);
    cache_local_binding(sym, let_id(e), slot);
    last = slot;
    return slot;
  };
  for (; is_pair(p); p = cdr(p)) {
    zv_pointer x = car(p);
    if (!star) {
      add(x);
      continue;
    }
    if (x == sc->rest_keyword) { /* the rest name follows; it defaults to () */
      after_rest = true;
      continue;
    }
    zv_pointer slot = add(is_pair(x) ? car(x) : x);
    zv_pointer dflt = is_pair(x) ? cadr(x) : (after_rest ? sc->nil : sc->F);
    if (after_rest) set_flag(slot, T_REST_SLOT); /* a keyword may not set it */
    after_rest = false;
    slot_set_expression(slot, dflt);
    if (is_symbol(dflt) || is_pair(dflt)) {
      set_flag(slot, T_SLOT_DEFAULTS);
      if (first_default == sc->nil) first_default = slot;
    }
  }
  if (!is_null(p)) { /* a dotted rest name */
    zv_pointer slot = add(p);
    set_flag(slot, T_REST_SLOT);
    if (star) slot_set_expression(slot, sc->nil);
  }
  if (star && let_slots(e)) slot_set_pending_value(let_slots(e), first_default);
  set_immutable(e);
  return e;
}

/* The location word of the place a function was defined, if its code has one. */
static bool function_location(zv_scheme *sc, zv_pointer f, uint64_t *loc) {
  zv_pointer args = closure_args(f), body = closure_body(f);
  if (is_pair(args) && pair_has_location(args)) {
    *loc = pair_location(args);
    return true;
  }
  if (is_pair(body) && pair_has_location(body)) {
    *loc = pair_location(body);
    return true;
  }
  if (is_pair(body) && zv_is_proper_list(sc, body))
    for (zv_pointer x = cdr(body); is_pair(x); x = cdr(x))
      if (is_pair(car(x)) && pair_has_location(car(x))) {
        *loc = pair_location(car(x));
        return true;
      }
  return false;
}

static void set_one_let_file_and_line(zv_scheme *sc, zv_pointer e, zv_pointer f) {
  zv_pointer port = sc->input_port;
  if (!port || !is_input_port(port) || port == sc->standard_input || (is_file_port(port) && port_file(port) == stdin)) {
    e->object.envr.edat.efnc.line = 0;
    e->object.envr.edat.efnc.file = 0;
    clear_flag(e, T_HAS_LET_FILE);
    return;
  }
  uint64_t loc;
  if (function_location(sc, f, &loc)) {
    e->object.envr.edat.efnc.file = location_file(loc);
    e->object.envr.edat.efnc.line = location_line(loc);
  } else {
    e->object.envr.edat.efnc.file = port_file_number(port);
    e->object.envr.edat.efnc.line = port_line_number(port);
  }
  set_flag(e, T_HAS_LET_FILE);
}

/* The place f was defined, in its funclet and in the call let inside it. */
void set_let_file_and_line(zv_scheme *sc, zv_pointer e, zv_pointer f) {
  set_one_let_file_and_line(sc, e, f);
  if (is_call_let(e)) set_one_let_file_and_line(sc, let_outlet(e), f);
}

/* A value stored over an immutable binding must be the old one, or of the
 * same type and equivalent. */
static inline bool may_rebind(zv_scheme *sc, zv_pointer old_value, zv_pointer value) {
  return type(old_value) == type(value) && is_equivalent_1(sc, old_value, value, nullptr);
}

[[noreturn]] __attribute__((cold, noinline)) static void define_immutable_error(zv_scheme *sc, zv_pointer name) {
  syntax_error(sc, "define ~S, but it is immutable", name);
}

/* The slot binding name among e's own slots, or null. A symbol bound in e
 * has an id at least e's, and at exactly e's id its cache names that slot. */
static zv_pointer own_slot(zv_pointer e, zv_pointer name) {
  int64_t id = symbol_id(name);
  if (id < let_id(e)) return nullptr;
  zv_pointer slot = local_slot(name);
  if (id == let_id(e) && slot && is_slot(slot) && slot_symbol(slot) == name) return slot;
  for (zv_pointer y = let_slots(e); y; y = next_slot(y))
    if (slot_symbol(y) == name) return y;
  return nullptr;
}

/* A function defined again in the same let takes over its slot, so that
 * redefining in a loop does not grow the let. */
static void rebind_function(zv_scheme *sc, zv_pointer slot, zv_pointer name, zv_pointer f) {
  if (is_immutable(slot)) define_immutable_error(sc, name);
  slot_set_value_noted(sc, slot, f);
  symbol_increment_ctr(name);
}

/* A define that gives name its first binding outside the rootlet: code
 * classified so far took name's global value as final (a cached built-in,
 * an unchecked call), and code running in e's scope now reaches the new
 * binding, so the change counts as a change of the global binding. */
static void note_first_local_binding(zv_scheme *sc, zv_pointer name, zv_pointer value) {
  if (!has_flag(name, T_GLOBAL)) return;
  zv_pointer slot = global_slot(name);
  if (is_slot(slot)) note_global_binding_change(sc, slot_value(slot), value);
}

/* A top-level binding of name to value (the closure's let already made). */
static void define_globally(zv_scheme *sc, zv_pointer name, zv_pointer value) {
  zv_pointer slot = global_slot(name);
  if (is_slot(slot) && is_immutable(slot) && !may_rebind(sc, slot_value(slot), value)) define_immutable_error(sc, name);
  define_slot(sc, sc->nil, name, value);
}

void op_define_with_setter(zv_scheme *sc) {
  zv_pointer name = sc->code, value = sc->value, e = sc->curlet;
  if (is_let(e) && is_immutable(e))
    raise_error(sc, sc->immutable_error_symbol,
                set_elist_2(sc, text(sc, "can't define ~S: curlet is immutable"), name));

  if (is_closure_or_star(value) && !(is_let(closure_let(value)) && is_funclet(closure_let(value)))) {
    zv_pointer body = closure_body(value);
    if (has_flag(body, T_SAFE_CLOSURE)) {
      set_flag(value, T_SAFE_CLOSURE);
      if (has_flag(body, T_VERY_SAFE_CLOSURE)) set_flag(value, T_VERY_SAFE_CLOSURE);
    }
    make_funclet(sc, value, name, closure_let(value));
    set_let_file_and_line(sc, closure_let(value), value);
    if (!is_let(e)) {
      define_globally(sc, name, value);
      return;
    }
    if (let_id(e) < symbol_id(name)) {
      /* The name was last bound in a newer let: its cache cannot say whether
       * e binds it, so e's slots are searched. */
      int64_t id = next_let_id(sc);
      for (zv_pointer y = let_slots(e); y; y = next_slot(y))
        if (slot_symbol(y) == name) {
          if (is_immutable(y)) define_immutable_error(sc, name);
          slot_set_value_noted(sc, y, value);
          cache_local_binding_uncounted(name, id, y);
          mark_symbol_local(sc, name);
          return;
        }
      note_first_local_binding(sc, name, value);
      zv_pointer slot = make_slot(sc, name, value);
      slot_set_next(slot, let_slots(e));
      let_set_slots(e, slot);
      cache_local_binding(name, id, slot);
    } else if (zv_pointer slot = own_slot(e, name))
      rebind_function(sc, slot, name, value);
    else {
      note_first_local_binding(sc, name, value);
      add_slot_checked_with_id(sc, e, name, value);
    }
    mark_symbol_local(sc, name);
    return;
  }

  zv_pointer slot = symbol_to_local_slot(sc, name, e);
  if (is_slot(slot)) {
    if (is_immutable(slot) && !may_rebind(sc, slot_value(slot), value)) define_immutable_error(sc, name);
    slot_set_value_with_hook(sc, slot, value);
    symbol_increment_ctr(name);
  } else {
    if (is_let(e) && e != sc->rootlet) note_first_local_binding(sc, name, value);
    define_slot(sc, e, name, value);
  }
  if (type(value) >= T_MACRO && type(value) <= T_BACRO_STAR) {
    set_opt2(closure_body(value), name);
    set_flag(value, T_PAIR_MACRO_SET);
  }
}

/* A definition of name refuses several values in value, its own or those
 * of the variable's setter. */
static inline void refuse_define_values(zv_scheme *sc, zv_pointer name) {
  if (is_multiple_value(sc->value)) [[unlikely]] {
    zv_pointer caller = define1_caller(sc);
    raise_error(sc, sc->syntax_error_symbol,
                set_elist_5(sc, text(sc, "~A: more than one value: (~A ~A ~S)"), caller, caller, name, sc->value));
  }
}

void op_define_from_setter(zv_scheme *sc) {
  refuse_define_values(sc, sc->code);
  op_define_with_setter(sc);
}

bool op_define1(zv_scheme *sc) {
  zv_pointer name = sc->code;
  refuse_define_values(sc, name);
  if (is_constant_symbol(sc, name)) {
    zv_pointer slot = is_slot(global_slot(name)) ? global_slot(name) : lookup_slot_from(name, sc->curlet);
    if (!is_slot(slot) || !may_rebind(sc, slot_value(slot), sc->value))
      syntax_error(sc, "~A: ~S is immutable", define1_caller(sc), name);
  }
  if (has_flag(name, T_HAS_SETTER)) {
    zv_pointer slot = lookup_slot_from(name, sc->curlet);
    if (is_slot(slot) && slot_has_setter(slot)) {
      /* The slot's own setter, as set! runs it: for a type predicate that is
       * its boolean setter, which returns the value or raises. */
      zv_pointer setter = slot_setter(slot);
      if (is_plain_c_function(setter)) {
        sc->value = call_c_function_setter(sc, setter, name, sc->value);
        refuse_define_values(sc, name);
      } else if (type(setter) >= T_CLOSURE && type(setter) <= T_C_FUNCTION_STAR) {
        check_stack_size(sc);
        sc->args = (has_flag(setter, T_HAS_LET_ARG)) ? cons(sc, sc->curlet, sc->nil) : sc->nil;
        sc->args = cons(sc, sc->value, sc->args);
        sc->args = cons(sc, name, sc->args);
        push_stack(sc, OP_DEFINE_WITH_SETTER, sc->args, name);
        sc->code = setter;
        sc->value = sc->no_value;
        return true;
      }
    }
  }
  op_define_with_setter(sc);
  return false;
}

/* Where a function form's closure records its source line: the name part
 * or the value expression, whichever carries a location. */
static zv_pointer definition_location_source(zv_pointer form) {
  zv_pointer second = cadr(form);
  if (is_pair(second) && pair_has_location(second)) return second;
  zv_pointer third = caddr(form);
  if (is_pair(third) && pair_has_location(third)) return third;
  return nullptr;
}

static inline void copy_location(zv_pointer closure, zv_pointer source) {
  if (!source) return;
  zv_pointer body = closure_body(closure);
  body->object.cons.o3.n = source->object.cons.o3.n;
  set_flag(body, T_LINE_NUMBER);
}

goto_t op_define_unchecked(zv_scheme *sc) {
  zv_pointer form = sc->code, second = cadr(form);
  if (is_pair(second)) {
    zv_pointer params = cdr(second), body = cddr(form);
    if (sc->cur_op == OP_DEFINE_STAR_UNCHECKED && is_pair(params))
      /* as lambda*: a function that keeps a rest list gets its own copy of the arguments */
      sc->value = make_closure(sc, params, body,
                               arglist_has_rest(sc, params) ? (CLOSURE_STAR_TYPE | T_COPY_ARGS) : CLOSURE_STAR_TYPE,
                               CLOSURE_ARITY_NOT_SET);
    else {
      uint64_t typ = zv_is_proper_list(sc, params) ? CLOSURE_TYPE : (CLOSURE_TYPE | T_COPY_ARGS);
      sc->value = make_closure(sc, params, body, typ, is_null(params) ? 0 : CLOSURE_ARITY_NOT_SET);
    }
    copy_location(sc->value, definition_location_source(form));
    sc->code = car(second);
  } else {
    zv_pointer x = caddr(form);
    if (is_pair(x)) {
      check_stack_size(sc);
      push_stack_no_args(sc, OP_DEFINE1, second);
      sc->code = x;
      return goto_eval;
    }
    if (is_symbol(x)) {
      zv_pointer slot = global_slot(x);
      zv_pointer v = (has_flag(x, T_GLOBAL) && is_slot(slot)) ? slot_value(slot) : lookup_from(sc, x, sc->curlet);
      sc->value = v ? v : unbound_variable(sc, x);
    } else
      sc->value = x;
    sc->code = second;
  }
  return op_define1(sc) ? goto_apply : goto_start;
}

static goto_t run_define(zv_scheme *sc) {
  check_define(sc);
  return op_define_unchecked(sc);
}

void define_funchecked(zv_scheme *sc) {
  zv_pointer form = sc->code, second = cadr(form), name = car(second), params = cdr(second), body = cddr(form);
  sc->value = name;
  uint64_t typ = zv_is_proper_list(sc, params) ? CLOSURE_TYPE : (CLOSURE_TYPE | T_COPY_ARGS);
  reserve_cells(sc);
  zv_pointer f = make_closure_unchecked(sc, params, body, typ, CLOSURE_ARITY_NOT_SET);
  sc->value = f;
  /* Named here whatever its safety, as the general define does: a later
   * (define other f) must not rename it. */
  make_funclet(sc, f, name, sc->curlet);
  set_let_file_and_line(sc, closure_let(f), f);
  zv_pointer e = sc->curlet;
  if (is_let(e)) {
    if (zv_pointer slot = own_slot(e, name)) {
      rebind_function(sc, slot, name, f);
      sc->value = f;
      return;
    }
    if (let_id(e) < symbol_id(name)) next_let_id(sc);
    reserve_cells(sc);
    add_slot_unchecked(sc, e, name, f, uint64_t(sc->let_number));
  } else
    define_globally(sc, name, f);
  sc->value = f;
}

goto_t op_define_constant(zv_scheme *sc) {
  zv_pointer form = sc->code;
  if (!is_pair(cdr(form)) || !is_pair(cddr(form))) syntax_error(sc, "define-constant: not enough arguments: ~S", form);
  zv_pointer name = cadr(form), x = caddr(form);
  if (is_keyword(name)) {
    if (x == name) {
      sc->value = name;
      return goto_start;
    }
    syntax_error(sc, "~A ~A: keywords are constants", sc->define_constant_symbol, name);
  }
  if (is_symbol(name) && x == name && is_null(cdddr(form)) && symbol_id(name) == 0) {
    zv_pointer slot = global_slot(name);
    if (is_slot(slot)) set_immutable(slot);
    set_flag(name, T_POSSIBLY_CONSTANT);
    sc->value = lookup_checked(sc, name);
    return goto_start;
  }
  check_stack_size(sc);
  push_stack_no_args(sc, OP_DEFINE_CONSTANT1, name);
  check_define(sc);
  return op_define_unchecked(sc);
}

goto_t op_define_constant_unchecked(zv_scheme *sc) {
  check_stack_size(sc);
  push_stack_no_args(sc, OP_DEFINE_CONSTANT1, cadr(sc->code));
  return op_define_unchecked(sc);
}

void op_define_constant1(zv_scheme *sc) {
  zv_pointer name = is_pair(sc->code) ? car(sc->code) : sc->code;
  if (!is_symbol(name)) return;
  zv_pointer slot = lookup_slot_from(name, sc->curlet);
  set_flag(name, T_POSSIBLY_CONSTANT);
  if (!is_slot(slot)) return;
  set_immutable(slot);
  if (is_closure_or_star(slot_value(slot))) set_immutable(slot_value(slot));
}

/* ---- with-let ---- */

void activate_with_let(zv_scheme *sc, zv_pointer e) {
  if (!is_let(e))
    raise_error(sc, sc->wrong_type_arg_symbol,
                set_elist_2(sc, text(sc, "with-let takes an environment argument: ~A"), e));
  if (is_rootlet(sc, e)) {
    sc->curlet = sc->nil;
    return;
  }
  count_deferred_bindings(e);
  set_flag(e, T_WITH_LET);
  let_set_id(e, next_let_id(sc));
  sc->curlet = e;
  update_symbol_ids(sc, e);
}

bool op_with_let_unchecked(zv_scheme *sc) {
  sc->code = cdr(sc->code);
  zv_pointer e = car(sc->code);
  if (is_pair(e)) {
    check_stack_size(sc);
    push_stack_no_args(sc, OP_WITH_LET1, cdr(sc->code));
    sc->code = e;
    return true;
  }
  sc->value = atom_value(sc, e);
  sc->code = cdr(sc->code);
  op_with_let1(sc);
  return false;
}

void op_with_let1(zv_scheme *sc) {
  if (sc->value != sc->curlet) activate_with_let(sc, sc->value);
}

static goto_t run_with_let(zv_scheme *sc) {
  check_with_let(sc);
  return op_with_let_unchecked(sc) ? goto_eval : goto_begin;
}

/* ---- let and named let ---- */

/* Turns each pair of values into a slot of e binding the next variable of
 * bindings to its car, in order; no cell is allocated. */
static void values_to_slots(zv_pointer e, zv_pointer values, zv_pointer bindings) {
  int64_t id = let_id(e);
  zv_pointer last = nullptr;
  for (zv_pointer p = values, b = bindings; is_pair(p); b = cdr(b)) {
    zv_pointer next = cdr(p), value = car(p), sym = caar(b);
    zv_pointer slot = p;
    set_full_type(slot, SLOT_TYPE);
    slot->object.slt.sym = sym;
    slot->object.slt.val = value;
    slot->object.slt.nxt = nullptr;
    cache_local_binding(sym, id, slot);
    if (last)
      slot_set_next(last, slot);
    else
      let_set_slots(e, slot);
    last = slot;
    p = next;
  }
}

void op_named_let_1(zv_scheme *sc) {
  zv_pointer tail = sc->code, name = car(tail), bindings = cadr(tail), body = cddr(tail);
  int32_t arity = int32_t(tail->object.cons.o2.n);
  /* The parameter list, in binding order. */
  sc->w = sc->nil;
  for (zv_pointer b = bindings; is_pair(b); b = cdr(b)) sc->w = cons(sc, caar(b), sc->w);
  sc->w = proper_list_reverse_in_place(sc, sc->w);
  sc->curlet = make_let_slowly(sc, sc->curlet);
  sc->x = make_closure_unchecked(sc, sc->w, body, T_CLOSURE, arity);
  add_slot_unchecked(sc, sc->curlet, name, sc->x, uint64_t(let_id(sc->curlet)));
  sc->curlet = make_let_slowly(sc, sc->curlet);
  values_to_slots(sc->curlet, sc->args, bindings);
  sc->x->object.func.env = sc->curlet;
  sc->x = sc->nil;
  sc->code = body;
  sc->w = sc->nil;
}

bool op_let1(zv_scheme *sc) {
  sc->args = cons(sc, sc->value, sc->args);
  for (zv_pointer x = sc->code; is_pair(x); x = cdr(x)) {
    zv_pointer holder = cdar(x);
    if (!has_flag(holder, T_HAS_FX)) {
      check_stack_size(sc);
      push_stack(sc, OP_LET1, sc->args, cdr(x));
      sc->code = car(holder);
      return false;
    }
    sc->value = bound_operand_value(sc, sc->let_symbol, caar(x), fx_call(sc, holder));
    sc->args = cons(sc, sc->value, sc->args);
  }
  /* (tail value ...): the first cell becomes the let, the others its slots. */
  zv_pointer first = proper_list_reverse_in_place(sc, sc->args);
  zv_pointer tail = car(first), values = cdr(first);
  sc->code = tail;
  zv_pointer e = reuse_as_let(sc, first, sc->curlet);
  sc->curlet = e;
  if (is_symbol(car(tail))) {
    sc->args = values;
    op_named_let_1(sc);
    return true;
  }
  values_to_slots(e, values, car(tail));
  sc->code = cdr(tail);
  return true;
}

bool op_let(zv_scheme *sc) {
  zv_pointer tail = check_let(sc);
  sc->code = tail;
  sc->value = tail;
  bool named = is_symbol(car(tail));
  zv_pointer bindings = named ? cadr(tail) : car(tail);
  if (is_null(bindings)) {
    sc->curlet = make_let(sc, sc->curlet);
    if (!named) {
      sc->code = cdr(tail);
      return true;
    }
    zv_pointer name = car(tail), body = cddr(tail);
    sc->x = make_closure_unchecked(sc, sc->nil, body, T_CLOSURE, 0);
    set_flag(sc->curlet, T_FUNCLET);
    sc->curlet->object.envr.edat.efnc.function = name;
    add_slot_checked(sc, sc->curlet, name, sc->x);
    sc->curlet = make_let_slowly(sc, sc->curlet);
    sc->code = body;
    sc->x = sc->nil;
    return true;
  }
  sc->args = sc->nil;
  sc->code = bindings;
  return op_let1(sc);
}

static goto_t run_let(zv_scheme *sc) { return begin_or_eval(op_let(sc)); }

bool op_let_unchecked(zv_scheme *sc) {
  zv_pointer tail = cdr(sc->code), bindings = car(tail), holder = cdar(bindings);
  sc->args = cons(sc, tail, sc->nil);
  if (has_flag(holder, T_HAS_FX)) {
    sc->value = bound_operand_value(sc, sc->let_symbol, caar(bindings), fx_call(sc, holder));
    sc->code = cdr(bindings);
    return op_let1(sc);
  }
  check_stack_size(sc);
  push_stack(sc, OP_LET1, sc->args, cdr(bindings));
  sc->code = car(holder);
  return false;
}

void op_let_no_vars(zv_scheme *sc) {
  sc->curlet = make_let(sc, sc->curlet);
  sc->code = cddr(sc->code);
}

bool op_named_let(zv_scheme *sc) {
  zv_pointer tail = cdr(sc->code);
  sc->args = sc->nil;
  sc->value = tail;
  sc->code = cadr(tail);
  return op_let1(sc);
}

/* The loop's let is marked as the function's let on every run, as on the first. */
void op_named_let_no_vars(zv_scheme *sc) {
  zv_pointer name = cadr(sc->code);
  sc->code = opt1(sc->code);
  sc->curlet = make_let(sc, sc->curlet);
  set_flag(sc->curlet, T_FUNCLET);
  sc->curlet->object.envr.edat.efnc.function = name;
  sc->args = make_closure_unchecked(sc, sc->nil, sc->code, T_CLOSURE, 0);
  add_slot_checked(sc, sc->curlet, name, sc->args);
  sc->curlet = make_let_slowly(sc, sc->curlet);
}

/* ---- set! ---- */

static goto_t run_set(zv_scheme *sc) {
  check_set(sc);
  return op_set_unchecked(sc);
}

goto_t op_set_unchecked(zv_scheme *sc) {
  if (is_pair(cadr(sc->code))) return set_implicit(sc);
  if (op_set_normal(sc)) return goto_eval;
  return op_set1(sc) ? goto_apply : goto_start;
}

bool op_set_normal(zv_scheme *sc) {
  sc->code = cdr(sc->code);
  zv_pointer v = cadr(sc->code);
  if (is_pair(v)) {
    check_stack_size(sc);
    push_stack_no_args(sc, OP_SET1, car(sc->code));
    sc->code = v;
    return true;
  }
  if (is_symbol(v)) {
    zv_pointer x = lookup_from(sc, v, sc->curlet);
    sc->value = x ? x : unbound_variable(sc, v);
  } else
    sc->value = v;
  sc->code = car(sc->code);
  return false;
}

bool op_set1(zv_scheme *sc) {
  zv_pointer sym = sc->code;
  zv_pointer slot = lookup_slot_from(sym, sc->curlet);
  if (is_slot(slot)) {
    if (is_immutable(slot))
      immutable_object_error(sc, set_elist_3(sc, immutable_error_string, sc->set_symbol, slot_symbol(slot)));
    if (slot_has_setter(slot)) {
      zv_pointer f = slot_setter(slot);
      if (is_plain_c_function(f))
        sc->value = setter_result(sc, sym, call_c_function_setter(sc, f, sym, sc->value));
      else if (type(f) >= T_CLOSURE && type(f) <= T_C_FUNCTION_STAR) {
        check_stack_size(sc);
        push_stack_no_args(sc, OP_SET_FROM_SETTER, slot);
        sc->args = has_flag(f, T_HAS_LET_ARG) ? cons(sc, sc->curlet, sc->nil) : sc->nil;
        sc->args = cons(sc, sc->value, sc->args);
        sc->args = cons(sc, sym, sc->args);
        sc->code = f;
        return true;
      }
    }
    slot_set_value_noted(sc, slot, sc->value);
    symbol_increment_ctr(sym);
    return false;
  }
  if (is_let(sc->curlet) && has_flag(sc->curlet, T_HAS_METHODS) && has_flag(sc->curlet, T_SET_FALLBACK)) {
    sc->value = set_through_fallback(sc, sc->curlet, sym, sc->value);
    return false;
  }
  raise_error(sc, sc->unbound_variable_symbol,
              set_elist_4(sc, text(sc, "~S is unbound in (set! ~S ~S)"), sym, sym, sc->value));
}

void op_set_from_setter(zv_scheme *sc) {
  slot_set_value_noted(sc, sc->code, sc->value);
}

/* let-temporarily's store into a variable; the value itself is kept. */
void op_set_from_let_temp(zv_scheme *sc) {
  zv_pointer sym = sc->code, slot = lookup_slot_from(sym, sc->curlet);
  if (!is_slot(slot)) unbound_variable(sc, sym);
  if (is_immutable(slot))
    immutable_object_error(sc, set_elist_3(sc, immutable_error_string, sc->let_temporarily_symbol, sym));
  zv_pointer value = slot_has_setter(slot) ? call_setter(sc, slot, sc->value) : sc->value;
  slot_set_value_noted(sc, slot, value);
}

/* ---- registration ---- */

void init_form_checkers(void) {
  set_syntax_checker(OP_QUOTE, run_quote);
  set_syntax_checker(OP_IF, run_if);
  set_syntax_checker(OP_WHEN, run_when);
  set_syntax_checker(OP_UNLESS, run_unless);
  set_syntax_checker(OP_AND, run_and);
  set_syntax_checker(OP_OR, run_or);
  set_syntax_checker(OP_LAMBDA, run_lambda);
  set_syntax_checker(OP_LAMBDA_STAR, run_lambda_star);
  set_syntax_checker(OP_DEFINE, run_define);
  set_syntax_checker(OP_DEFINE_STAR, run_define);
  set_syntax_checker(OP_DEFINE_CONSTANT, op_define_constant);
  set_syntax_checker(OP_WITH_LET, run_with_let);
  set_syntax_checker(OP_LET, run_let);
  set_syntax_checker(OP_SET, run_set);
  init_more_form_checkers();
  init_do_checkers();
  init_macro_checkers();
  init_continuation_checkers();
  init_values_checkers();
  init_setter_checkers();
}
