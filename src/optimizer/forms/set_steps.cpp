/* The specialised steps of (set! symbol value): a constant, another
 * variable's value, a value with an fx function, a value that needs the
 * evaluator, a cons onto the variable, and the increments. set.cpp chooses
 * them; the value is computed without a frame where it can be.
 *
 * The store itself is the general one (op_set1): the target is looked up
 * when the form runs, so a binding that has gone, a variable made constant
 * or a setter added since the form was checked behave as on the general
 * path. A step that would read the variable (the increments, cons) and
 * finds it unbound, or meets a value it has no fast path for, runs the
 * general path instead, so that the value expression is evaluated as it
 * is written and reports its own error. */
#include "core/cell.h"
#include "core/constants.h"
#include "core/lets.h"
#include "core/scratch.h"
#include "core/stacks.h"
#include "core/symbols.h"
#include "data/arith.h"
#include "data/lists.h"
#include "data/numbers.h"
#include "eval/c_functions.h"
#include "eval/error.h"
#include "eval/eval_internal.h"
#include "eval/forms.h"
#include "optimizer/forms/set_steps.h"

/* ---- the store and the general path ---- */

/* Stores value into sym as OP_SET1 does; true: APPLY (a procedure setter). */
static inline goto_t store(zv_scheme *sc, zv_pointer sym, zv_pointer value) {
  sc->code = sym;
  sc->value = value;
  return op_set1(sc) ? goto_apply : goto_start;
}

/* The general path for the form in code: nothing of it has run yet. */
static goto_t set_general(zv_scheme *sc, zv_pointer form) {
  sc->code = form;
  if (op_set_normal(sc)) return goto_eval;
  return op_set1(sc) ? goto_apply : goto_start;
}

/* ---- constants, variables, fx values ---- */

goto_t op_set_symbol_c(zv_scheme *sc) {
  zv_pointer args = cdr(sc->code);
  return store(sc, car(args), opt2(args));
}

goto_t op_set_symbol_s(zv_scheme *sc) {
  zv_pointer args = cdr(sc->code), v = opt2(args);
  zv_pointer x = lookup_from(sc, v, sc->curlet);
  return store(sc, car(args), x ? x : unbound_variable(sc, v));
}

goto_t op_set_symbol_a(zv_scheme *sc) {
  zv_pointer args = cdr(sc->code);
  return store(sc, car(args), fx_call(sc, cdr(args)));
}

/* (set! s p): the value comes back to OP_SET_SAFE. */
void op_set_symbol_p(zv_scheme *sc) {
  zv_pointer args = cdr(sc->code);
  check_stack_size(sc);
  push_stack_no_args(sc, OP_SET_SAFE, car(args));
  sc->code = cadr(args);
}

goto_t op_set_safe(zv_scheme *sc) { return op_set1(sc) ? goto_apply : goto_start; }

/* (set! s (cons y s)): the checker chose it only while the call's callee
 * was the cons built-in; rebinding cons advances the code epoch, which
 * strips this form's code and has it checked again. */
goto_t op_set_cons(zv_scheme *sc) {
  zv_pointer form = sc->code, args = cdr(form), sym = car(args);
  zv_pointer slot = lookup_slot_from(sym, sc->curlet);
  zv_pointer y = lookup_from(sc, opt2(args), sc->curlet);
  if (!is_slot(slot) || !y) return set_general(sc, form);
  sc->value = cons(sc, y, slot_value(slot));
  return store(sc, sym, sc->value);
}

/* ---- increments ---- */

/* x + d (d is 1 or -1) for the number kinds computed directly; null when
 * x is of another kind or the sum does not fit, for the general path. */
static zv_pointer add_small(zv_scheme *sc, zv_pointer x, zv_int d) {
  switch (type(x)) {
  case T_INTEGER: {
    zv_int r;
    if (__builtin_add_overflow(integer(x), d, &r)) return nullptr;
    return make_integer(sc, r);
  }
  case T_RATIO: {
    zv_int dq, r;
    if (__builtin_mul_overflow(d, denominator(x), &dq) || __builtin_add_overflow(numerator(x), dq, &r))
      return nullptr;
    return make_ratio(sc, r, denominator(x));
  }
  case T_REAL:
    return make_real(sc, real(x) + zv_double(d));
  case T_COMPLEX:
    return make_complex(sc, real_part(x) + zv_double(d), imag_part(x));
  default:
    return nullptr;
  }
}

/* (set! s (+ s 1)), (set! s (+ 1 s)) and (set! s (- s 1)). */
goto_t op_increment_by(zv_scheme *sc, zv_int d) {
  zv_pointer form = sc->code, sym = cadr(form);
  zv_pointer slot = lookup_slot_from(sym, sc->curlet);
  if (!is_slot(slot)) return set_general(sc, form);
  zv_pointer v = add_small(sc, slot_value(slot), d);
  if (!v) return set_general(sc, form);
  return store(sc, sym, v);
}

/* (set! s (f s a)) and (set! s (f s a b)), f a safe C function: the other
 * arguments by their fx functions, in order, then f on the scratch list. */
goto_t op_increment_sa(zv_scheme *sc, bool two) {
  zv_pointer form = sc->code, args = cdr(form), sym = car(args), call = cadr(args), more = opt2(args);
  zv_pointer slot = lookup_slot_from(sym, sc->curlet);
  zv_pointer f = opt1(call);
  /* the function must still be the one the call was classified with */
  if (!is_slot(slot) || !f || !is_c_function(f) || (is_symbol(car(call)) && lookup(sc, car(call)) != f))
    return set_general(sc, form);
  zv_pointer a = fx_call(sc, more);
  zv_pointer result;
  if (two) {
    check_stack_size(sc);
    push_stack(sc, OP_GC_PROTECT, a, sc->nil);
    zv_pointer b = fx_call(sc, cdr(more));
    sc->stack_end -= FRAME_WORDS;
    a = sc->stack_end[2];
    set_car(sc->t3_1, slot_value(slot));
    set_car(sc->t3_2, a);
    set_car(sc->t3_3, b);
    result = c_function_call(f)(sc, sc->t3_1);
  } else {
    set_car(sc->t2_1, slot_value(slot));
    set_car(sc->t2_2, a);
    result = c_function_call(f)(sc, sc->t2_1);
  }
  return store(sc, sym, result);
}
