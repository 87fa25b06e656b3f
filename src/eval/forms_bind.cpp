/* let*, letrec and letrec*: their checkers and general steps (the choice
 * of the fx functions of their values, and of let*'s specialised
 * operations, is the optimizer's: optimizer/forms/let.cpp). let* puts
 * consecutive bindings into one let while nothing can have captured it
 * (capture_let_counter unchanged); letrec computes every value with all
 * names bound to #<undefined> and commits them together; letrec* stores each
 * value as soon as it is computed. */
#include "eval/forms_more.h"

#include "core/cell.h"
#include "core/constants.h"
#include "core/heap.h"
#include "core/lets.h"
#include "core/stacks.h"
#include "core/symbols.h"
#include "data/lists.h"
#include "eval/error.h"
#include "eval/eval_internal.h"
#include "eval/forms.h"
#include "eval/values.h"

/* ---- let*: checking ---- */

/* The let* form in code. Named: (let* name bindings body ...). */
static bool validate_let_star(zv_scheme *sc, bool *shadowed, zv_int *count) {
  zv_pointer form = sc->code, tail = cdr(form);
  if (!is_pair(tail)) more_syntax_error(sc, "let* variable list is messed up: ~A", form);
  if (!is_pair(cdr(tail))) more_syntax_error(sc, "let* has no body: ~A", form);
  zv_pointer second = car(tail), bindings = second;
  bool named = is_symbol(second);
  if (named) {
    bindings = cadr(tail);
    if (!is_pair(bindings) && !is_null(bindings)) more_syntax_error(sc, "let* variable list is messed up: ~A", form);
    if (is_null(cddr(tail))) more_syntax_error(sc, "named let* has no body: ~A", form);
    if (!is_pair(cddr(tail))) more_syntax_error(sc, "named let* stray dot? ~A", form);
    if (is_constant_symbol(sc, second)) more_cant_bind_immutable(sc, sc->let_star_symbol, form);
    mark_symbol_local(sc, second);
  } else if (!is_pair(second) && !is_null(second))
    more_syntax_error(sc, "let* variable declaration value is missing: ~A", form);
  /* A name may repeat, so a circular list would never meet an end. */
  if (is_pair(bindings) && zv_list_length(sc, bindings) == 0)
    more_syntax_error(sc, "let* variable list is not a proper list: ~A in ~A", bindings, more_short_form(sc, form));

  clear_symbol_list(sc);
  *shadowed = false;
  zv_int n = 0;
  zv_pointer x = bindings;
  for (; is_pair(x); x = cdr(x), n++) {
    zv_pointer b = car(x);
    if (!is_pair(b)) more_syntax_error(sc, "let* variable list, ~A, is messed up in ~A", b, more_short_form(sc, form));
    if (!is_pair(cdr(b))) {
      if (is_null(cdr(b)))
        more_syntax_error(sc, "let* variable declaration, but no value?: ~A in ~A", b, more_short_form(sc, form));
      more_syntax_error(sc, "let* variable declaration is not a proper list: ~A in ~A", b, more_short_form(sc, form));
    }
    if (!is_null(cddr(b))) {
      if (is_pair(cddr(b)))
        more_syntax_error(sc, "let* variable declaration has more than one value?: ~A in ~A", b,
                          more_short_form(sc, form));
      more_syntax_error(sc, "let* variable declaration is not a proper list: ~A in ~A", b, more_short_form(sc, form));
    }
    zv_pointer var = car(b);
    if (!is_symbol(var))
      more_syntax_error(sc, "bad variable, ~S, in let* (it is not a symbol): ~A", var, more_short_form(sc, form));
    if (is_constant_symbol(sc, var)) more_cant_bind_immutable(sc, sc->let_star_symbol, b);
    if (named && symbol_is_in_arg_list(var, cdr(x)))
      more_syntax_error(sc, "named let* parameter, ~A, is used twice in the parameter list in ~A", var,
                        more_short_form(sc, form));
    if (symbol_is_in_list(sc, var)) *shadowed = true;
    add_symbol_to_list(sc, var);
    mark_symbol_local(sc, var);
  }
  if (!is_null(x)) more_syntax_error(sc, "let* variable list is not a proper list: ~A in ~A", x, more_short_form(sc, form));
  /* the list after the bindings, or after a loop's name (its bindings then
   * the body), which is what the report shows */
  if (!zv_is_proper_list(sc, cdr(tail))) more_syntax_error(sc, "stray dot in let* body: ~S", cdr(tail));
  *count = n;
  return named;
}

/* Stores the form's general operation, then asks for its shape. */
static void classify_let_star(zv_scheme *sc, bool named, bool shadowed, zv_int n) {
  zv_pointer form = sc->code, tail = cdr(form);
  zv_pointer bindings = named ? cadr(tail) : car(tail), body = named ? cddr(tail) : cdr(tail);
  opcode_t general;
  if (n == 0) {
    if (named) set_opt1(form, body);
    general = named ? OP_NAMED_LET_NO_VARS : OP_LET_NO_VARS;
  } else {
    set_opt2(tail, cadr(car(bindings)));
    general = named ? OP_NAMED_LET_STAR : OP_LET_STAR2;
  }
  store_op(form, general, general);
  let_star_choice(sc, form, general, shadowed);
}

bool check_let_star(zv_scheme *sc) {
  bool shadowed;
  zv_int n;
  bool named = validate_let_star(sc, &shadowed, &n);
  classify_let_star(sc, named, shadowed, n);

  zv_pointer tail = cdr(sc->code);
  if (named) {
    zv_pointer name = car(tail), bindings = cadr(tail), body = cddr(tail);
    sc->curlet = make_let_slowly(sc, sc->curlet);
    if (is_null(bindings)) {
      /* As OP_NAMED_LET_NO_VARS runs it later: a plain closure, its let
       * marked as the function's. */
      set_flag(sc->curlet, T_FUNCLET);
      sc->curlet->object.envr.edat.efnc.function = name;
      sc->code = body;
      sc->x = make_closure(sc, sc->nil, body, T_CLOSURE, 0);
      add_slot_checked(sc, sc->curlet, name, sc->x);
      sc->x = sc->nil;
      sc->curlet = make_let_slowly(sc, sc->curlet);
      return false;
    }
    check_stack_size(sc);
    push_stack(sc, OP_LET_STAR1, tail, bindings);
    sc->code = cadr(car(bindings));
    return true;
  }
  zv_pointer bindings = car(tail);
  if (is_null(bindings)) {
    sc->curlet = make_let_slowly(sc, sc->curlet);
    sc->code = cdr(tail);
    return false;
  }
  check_stack_size(sc);
  push_stack(sc, shadowed ? OP_LET_STAR_SHADOWED : OP_LET_STAR1, tail, bindings);
  sc->code = cadr(car(bindings));
  return true;
}

/* ---- let*: steps ---- */

/* code has been consumed: code becomes the tail's body, and a named let*
 * binds its loop function in the outlet of the innermost let. */
static void finish_let_star(zv_scheme *sc) {
  zv_pointer tail = sc->args;
  if (!is_symbol(car(tail))) {
    sc->code = cdr(tail);
    return;
  }
  zv_pointer bindings = cadr(tail), body = cddr(tail);
  int32_t arity = is_null(bindings) ? 0 : CLOSURE_ARITY_NOT_SET;
  sc->x = make_closure(sc, bindings, body, T_CLOSURE_STAR, arity);
  add_slot_checked(sc, let_outlet(sc->curlet), car(tail), sc->x);
  sc->x = sc->nil;
  sc->code = body;
}

/* The let that a let* made for its latest bindings keeps, while one of its
 * values is with the evaluator, the capture counter it is joined under and
 * its first slot, in its spare words. */
static inline void note_let_star_let(zv_scheme *sc, uint64_t remembered) {
  zv_pointer e = sc->curlet;
  e->object.envr.edat.ctall.op_stack_loc = remembered;
  e->object.envr.edat.ctall.goto_loc = uint64_t(reinterpret_cast<uintptr_t>(let_slots(e)));
}

/* A value came back from the evaluator for sym: the let* let that is current
 * takes sym too when nothing captured it meanwhile (the counter it noted is
 * still current), nothing else bound a name in it (its first slot is the one
 * noted), and it does not bind sym already (a continuation taken while the
 * value was computed comes back a second time). Gives the counter to join
 * under, with last set to the let's last slot, or NO_COUNTER for a new let. */
static uint64_t let_star_let_to_join(zv_scheme *sc, zv_pointer sym, zv_pointer *last) {
  zv_pointer e = sc->curlet;
  if (e->object.envr.edat.ctall.op_stack_loc != sc->capture_let_counter ||
      e->object.envr.edat.ctall.goto_loc != uint64_t(reinterpret_cast<uintptr_t>(let_slots(e))))
    return NO_COUNTER;
  zv_pointer s = let_slots(e);
  for (;; s = next_slot(s)) {
    if (slot_symbol(s) == sym) return NO_COUNTER;
    if (!next_slot(s)) break;
  }
  *last = s;
  return sc->capture_let_counter;
}

/* value is the value of the binding at the head of code, args the tail.
 * Bindings share a let while nothing can have captured it, whether their
 * values were computed here or by the evaluator. */
bool op_let_star1(zv_scheme *sc) {
  uint64_t remembered = NO_COUNTER;
  zv_pointer last = nullptr;
  zv_pointer tail = sc->args;
  if (sc->code != (is_symbol(car(tail)) ? cadr(tail) : car(tail))) /* back from a later binding's value */
    remembered = let_star_let_to_join(sc, caar(sc->code), &last);
  for (;;) {
    bind_let_star(sc, caar(sc->code), &remembered, &last);
    sc->code = cdr(sc->code);
    if (!is_pair(sc->code)) break;
    zv_pointer holder = cdar(sc->code);
    if (!has_flag(holder, T_HAS_FX)) {
      check_stack_size(sc);
      note_let_star_let(sc, remembered);
      sc->cur_op = OP_LET_STAR1;
      push_stack_direct(sc, OP_LET_STAR1);
      sc->code = car(holder);
      return true;
    }
    sc->value = bound_operand_value(sc, sc->let_star_symbol, caar(sc->code), fx_call(sc, holder));
  }
  finish_let_star(sc);
  return false;
}

/* As op_let_star1 with one let per binding (a name bound twice). */
bool op_let_star_shadowed(zv_scheme *sc) {
  for (;;) {
    sc->curlet = make_let_with_slot(sc, sc->curlet, caar(sc->code), sc->value);
    sc->code = cdr(sc->code);
    if (!is_pair(sc->code)) break;
    zv_pointer holder = cdar(sc->code);
    if (!has_flag(holder, T_HAS_FX)) {
      check_stack_size(sc);
      sc->cur_op = OP_LET_STAR_SHADOWED;
      push_stack_direct(sc, OP_LET_STAR_SHADOWED);
      sc->code = car(holder);
      return true;
    }
    sc->value = bound_operand_value(sc, sc->let_star_symbol, caar(sc->code), fx_call(sc, holder));
  }
  sc->code = cdr(sc->args);
  return false;
}

void op_let_star2(zv_scheme *sc) {
  zv_pointer tail = cdr(sc->code);
  check_stack_size(sc);
  push_stack(sc, OP_LET_STAR1, tail, car(tail));
  sc->code = opt2(tail);
}

void op_named_let_star(zv_scheme *sc) {
  zv_pointer tail = cdr(sc->code);
  sc->curlet = make_let_slowly(sc, sc->curlet);
  check_stack_size(sc);
  push_stack(sc, OP_LET_STAR1, tail, cadr(tail));
  sc->code = opt2(tail);
}

/* ---- letrec and letrec*: checking ---- */

void check_letrec(zv_scheme *sc, bool is_letrec) {
  zv_pointer caller = is_letrec ? sc->letrec_symbol : sc->letrec_star_symbol;
  zv_pointer form = sc->code, tail = cdr(form);
  if (!is_pair(tail) || (!is_pair(car(tail)) && !is_null(car(tail))))
    more_syntax_error(sc, "~A: variable list is messed up: ~A", caller, form);
  if (!is_pair(cdr(tail))) more_syntax_error(sc, "~A has no body: ~A", caller, form);
  zv_pointer bindings = car(tail);
  /* A circular list is left to the duplicate test, which it always fails. */
  if (is_pair(bindings) && zv_list_length(sc, bindings) < 0)
    more_syntax_error(sc, "~A: improper list of variables? ~A", caller, form);

  clear_symbol_list(sc);
  for (zv_pointer x = bindings; is_pair(x); x = cdr(x)) {
    zv_pointer b = car(x);
    if (!is_pair(b)) more_syntax_error(sc, "~A: bad variable ~S (should be a pair (name value))", caller, b);
    zv_pointer var = car(b);
    if (!is_symbol(var)) more_syntax_error(sc, "~A: bad variable ~S (it is not a symbol)", caller, b);
    if (is_constant_symbol(sc, var)) more_cant_bind_immutable(sc, caller, x);
    if (!is_pair(cdr(b))) {
      if (is_null(cdr(b))) more_syntax_error(sc, "~A: variable declaration has no value?: ~A", caller, b);
      more_syntax_error(sc, "~A: variable declaration is not a proper list?: ~A", caller, b);
    }
    if (!is_null(cddr(b))) {
      if (is_pair(cddr(b))) more_syntax_error(sc, "~A: variable declaration has more than one value?: ~A", caller, b);
      more_syntax_error(sc, "~A: variable declaration is not a proper list?: ~A", caller, b);
    }
    if (symbol_is_in_list(sc, var)) more_syntax_error(sc, "~A: duplicate identifier: ~A", caller, var);
    add_symbol_to_list(sc, var);
    mark_symbol_local(sc, var);
  }
  if (!zv_is_proper_list(sc, cdr(tail))) more_syntax_error(sc, "stray dot in ~A body: ~S", caller, cdr(tail));

  store_op(form, is_letrec ? OP_LETREC_UNCHECKED : OP_LETREC_STAR_UNCHECKED, OP_UNOPT);
  letrec_choice(sc, form);
}

/* ---- letrec and letrec*: steps ---- */

void letrec_setup_closures(zv_scheme *sc) {
  for (zv_pointer slot = let_slots(sc->curlet); slot; slot = next_slot(slot)) {
    zv_pointer f = slot_value(slot);
    if (type(f) != T_CLOSURE) continue;
    zv_pointer body = closure_body(f);
    if (!has_flag(f, T_SAFE_CLOSURE) || !is_pair(body) || !is_optimized(car(body)))
      optimize_lambda(sc, true, slot_symbol(slot), closure_args(f), body);
    if (is_pair(body) && has_flag(body, T_SAFE_CLOSURE)) {
      set_flag(f, T_SAFE_CLOSURE);
      if (has_flag(body, T_VERY_SAFE_CLOSURE)) set_flag(f, T_VERY_SAFE_CLOSURE);
    }
    make_funclet(sc, f, slot_symbol(slot), closure_let(f));
  }
}

void op_letrec2(zv_scheme *sc) {
  for (zv_pointer slot = let_slots(sc->curlet); slot; slot = next_slot(slot))
    if (has_flag(slot, T_CHECKED)) slot_set_value(slot, slot_pending_value(slot));
  letrec_setup_closures(sc);
}

/* Computes the pending values from slot on (code is the tail); true when
 * one needs the evaluator (its frame is pushed), false when all are in and
 * committed, with code the body. */
static bool letrec_walk(zv_scheme *sc, zv_pointer slot) {
  for (; slot; slot = next_slot(slot)) {
    zv_pointer holder = slot_expression(slot);
    if (!has_flag(holder, T_HAS_FX)) {
      check_stack_size(sc);
      push_stack(sc, OP_LETREC1, slot, sc->code);
      sc->code = car(holder);
      return true;
    }
    slot_set_pending_value(slot, bound_operand_value(sc, sc->letrec_symbol, slot_symbol(slot), fx_call(sc, holder)));
  }
  op_letrec2(sc);
  sc->code = cdr(sc->code);
  return false;
}

bool op_letrec_unchecked(zv_scheme *sc) {
  zv_pointer tail = cdr(sc->code), bindings = car(tail);
  sc->curlet = make_let_slowly(sc, sc->curlet);
  if (!is_pair(bindings)) {
    sc->code = cdr(tail);
    return false;
  }
  for (zv_pointer x = bindings; is_pair(x); x = cdr(x)) {
    zv_pointer slot = add_slot_checked(sc, sc->curlet, caar(x), sc->undefined);
    slot_set_pending_value(slot, sc->undefined);
    slot_set_expression(slot, cdar(x));
    set_flag(slot, T_CHECKED);
  }
  sc->code = tail;
  return letrec_walk(sc, let_slots(sc->curlet));
}

bool op_letrec1(zv_scheme *sc) {
  slot_set_pending_value(sc->args, sc->value);
  return letrec_walk(sc, next_slot(sc->args));
}

/* Stores the values from slot on (code is the tail), as letrec_walk; the
 * closures are set up only when some value needed the evaluator. */
static bool letrec_star_walk(zv_scheme *sc, zv_pointer slot, bool setup) {
  for (; slot; slot = next_slot(slot)) {
    zv_pointer holder = slot_expression(slot);
    if (!has_flag(holder, T_HAS_FX)) {
      check_stack_size(sc);
      push_stack(sc, OP_LETREC_STAR1, slot, sc->code);
      sc->code = car(holder);
      return true;
    }
    slot_set_value(slot, bound_operand_value(sc, sc->letrec_star_symbol, slot_symbol(slot), fx_call(sc, holder)));
  }
  if (setup) letrec_setup_closures(sc);
  sc->code = cdr(sc->code);
  return false;
}

bool op_letrec_star_unchecked(zv_scheme *sc) {
  zv_pointer tail = cdr(sc->code), bindings = car(tail);
  sc->curlet = make_let_slowly(sc, sc->curlet);
  if (!is_pair(bindings)) {
    sc->code = cdr(tail);
    return false;
  }
  for (zv_pointer x = bindings; is_pair(x); x = cdr(x)) {
    zv_pointer slot = add_slot_checked(sc, sc->curlet, caar(x), sc->undefined);
    slot_set_expression(slot, cdar(x));
  }
  let_set_slots(sc->curlet, reverse_slots(sc, let_slots(sc->curlet)));
  sc->code = tail;
  return letrec_star_walk(sc, let_slots(sc->curlet), false);
}

bool op_letrec_star1(zv_scheme *sc) {
  slot_set_value(sc->args, sc->value);
  return letrec_star_walk(sc, next_slot(sc->args), true);
}
