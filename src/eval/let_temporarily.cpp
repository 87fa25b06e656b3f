/* let-temporarily: its checker, the general path that saves, sets and
 * restores any place through the evaluator, and the restores that errors
 * and jumps out of the body run (let_temp_done, let_temp_unwind), the
 * restoring frames of the optimizer's shapes (forms/let_temporarily.cpp)
 * included.
 *
 * On every path the old values are all read first, in binding order, and
 * the new values are then assigned in binding order, so a later value
 * expression sees the new value of an earlier place; the places are put
 * back last binding first. The restoring frame is on the stack before the
 * first assignment, so an error while assigning restores the places
 * already set. */
#include <string.h>

#include "core/cell.h"
#include "core/constants.h"
#include "core/lets.h"
#include "core/scratch.h"
#include "core/stacks.h"
#include "core/symbols.h"
#include "data/lists.h"
#include "data/strings.h"
#include "eval/error.h"
#include "eval/eval_internal.h"
#include "eval/forms.h"
#include "eval/setters.h"
#include "eval/settings_let.h"
#include "eval/values.h"
#include "io/ports.h"
#include "optimizer/families.h"
#include "optimizer/hooks.h"

/* ---- errors ---- */

[[noreturn]] __attribute__((cold, noinline)) static void syntax_error(zv_scheme *sc, const char *ctrl, zv_pointer a) {
  zv_error(sc, sc->syntax_error_symbol, set_elist_2(sc, text(sc, ctrl), a));
  raise_returned(__func__);
}

[[noreturn]] __attribute__((cold, noinline)) void let_temp_immutable_error(zv_scheme *sc, zv_pointer sym) {
  immutable_object_error(sc, set_elist_3(sc, immutable_error_string, sc->let_temporarily_symbol, sym));
}

void let_temp_check_zv_field(zv_scheme *sc, zv_pointer field) {
  uint8_t index = symbol_zv_field(field);
  if (index != SL_NO_FIELD && index < SL_NUM_FIELDS && zv_let_immutable_field[index])
    immutable_object_error(sc, set_elist_2(sc, text(sc, "let-temporarily: can't set! (*zv* '~S)"), field));
}

/* ---- the checker ---- */

static void check_let_temporarily(zv_scheme *sc) {
  zv_pointer form = sc->code, tail = cdr(form);
  if (!is_pair(tail) || (!is_pair(car(tail)) && !is_null(car(tail))))
    syntax_error(sc, "let-temporarily: variable list is messed up: ~A", form);
  zv_pointer bindings = car(tail);
  for (zv_pointer x = bindings; !is_null(x); x = cdr(x)) {
    if (!is_pair(x)) syntax_error(sc, "let-temporarily: improper list of variables? ~A", form);
    zv_pointer binding = car(x);
    if (!is_pair(binding))
      syntax_error(sc, "let-temporarily: bad variable ~S (it should be a pair (name value))", binding);
    zv_pointer place = car(binding);
    if (is_symbol(place)) {
      if (is_constant_symbol(sc, place))
        zv_error(sc, sc->wrong_type_arg_symbol,
                 set_elist_3(sc, cant_bind_immutable_string, sc->let_temporarily_symbol, x));
    } else if (!is_pair(place))
      syntax_error(sc, "let-temporarily: bad variable ~S (the name should be a symbol  or a pair)", binding);
    if (!is_pair(cdr(binding))) syntax_error(sc, "let-temporarily: variable declaration value is messed up: ~S", binding);
    if (!is_null(cddr(binding)))
      syntax_error(sc, "let-temporarily: variable declaration has more than one value?: ~A", binding);
  }
  zv_pointer body = cdr(tail);
  if (!zv_is_proper_list(sc, body)) syntax_error(sc, "stray dot in let-temporarily body: ~S", body);
  set_syntactic_pair(form, OP_LET_TEMP_UNCHECKED);
  let_temporarily_choice(sc, form, OP_LET_TEMP_UNCHECKED);
}

static goto_t run_let_temporarily(zv_scheme *sc) {
  check_let_temporarily(sc);
  return op_let_temp_unchecked(sc);
}

void init_let_temporarily_checker(void) { set_syntax_checker(OP_LET_TEMPORARILY, run_let_temporarily); }

/* ---- the general path ----
 * The save list in args, (A0 A1 A2 A3):
 *   while old values are read: A0 the bindings still to read, A2 the old
 *   values read so far (last first);
 *   from then on: A1 the bindings still to assign and A3 their old values
 *   (binding order), A0 the places assigned so far and A2 their old values
 *   (last assigned first), which is what a restore puts back. */

static inline zv_pointer a0(zv_pointer s) { return car(s); }
static inline zv_pointer a1(zv_pointer s) { return cadr(s); }
static inline zv_pointer a2(zv_pointer s) { return caddr(s); }
static inline zv_pointer a3(zv_pointer s) { return cadddr(s); }
static inline void set_a0(zv_pointer s, zv_pointer x) { set_car(s, x); }
static inline void set_a1(zv_pointer s, zv_pointer x) { set_car(cdr(s), x); }
static inline void set_a2(zv_pointer s, zv_pointer x) { set_car(cddr(s), x); }
static inline void set_a3(zv_pointer s, zv_pointer x) { set_car(cdddr(s), x); }

static goto_t let_temp_assign(zv_scheme *sc);

/* Reads the old values; a place that is a pair is evaluated through the
 * evaluator (OP_LET_TEMP_INIT1 resumes). code is the tail. */
static goto_t let_temp_read(zv_scheme *sc) {
  zv_pointer save = sc->args;
  while (is_pair(a0(save))) {
    zv_pointer place = car(car(a0(save)));
    set_a0(save, cdr(a0(save)));
    if (is_pair(place)) {
      check_stack_size(sc);
      push_stack(sc, OP_LET_TEMP_INIT1, save, sc->code);
      sc->code = place;
      return goto_eval;
    }
    zv_pointer old = lookup_from(sc, place, sc->curlet);
    if (!old) old = unbound_variable(sc, place);
    set_a2(save, cons(sc, old, a2(save)));
  }
  /* all read: the protecting frame gives way to the restoring frame */
  zv_pointer bindings = car(sc->code);
  set_a1(save, bindings);
  set_a3(save, proper_list_reverse_in_place(sc, a2(save)));
  set_a2(save, sc->nil);
  pop_stack(sc);
  sc->code = cdr(sc->code);
  push_stack(sc, OP_LET_TEMP_DONE, save, sc->code);
  return let_temp_assign(sc);
}

goto_t op_let_temp_unchecked(zv_scheme *sc) {
  sc->code = cdr(sc->code);
  sc->args = cons(sc, sc->nil, sc->nil);
  sc->args = cons(sc, sc->nil, sc->args);
  sc->args = cons(sc, sc->nil, sc->args);
  sc->args = cons(sc, car(sc->code), sc->args);
  check_stack_size(sc);
  push_stack(sc, OP_GC_PROTECT, sc->args, sc->code);
  return let_temp_read(sc);
}

goto_t op_let_temp_init1(zv_scheme *sc) {
  set_a2(sc->args, cons(sc, sc->value, a2(sc->args)));
  return let_temp_read(sc);
}

/* The first binding still to assign has been assigned: it moves to the
 * places a restore puts back. */
static void let_temp_assigned(zv_scheme *sc) {
  zv_pointer save = sc->args;
  set_a2(save, cons(sc, car(a3(save)), a2(save)));
  set_a0(save, cons(sc, caar(a1(save)), a0(save)));
  set_a1(save, cdr(a1(save)));
  set_a3(save, cdr(a3(save)));
}

/* Stores value into a variable's slot, as seen from the current let. */
static void let_temp_store(zv_scheme *sc, zv_pointer sym, zv_pointer value) {
  zv_pointer slot = lookup_slot_from(sym, sc->curlet);
  if (!is_slot(slot)) unbound_variable_error(sc, sym);
  if (is_immutable(slot)) let_temp_immutable_error(sc, sym);
  value = slot_has_setter(slot) ? call_setter(sc, slot, value) : value;
  slot_set_value_noted(sc, slot, value);
}

void let_temp_body_check(zv_scheme *sc, uint32_t epoch) {
  if (sc->code_epoch != epoch && is_pair(sc->code) && family_on(FAMILY_CALL_SITE_OPTIMIZER))
    clear_all_annotations(sc, sc->code);
}

/* Assigns the new values in binding order. code is the body; the restoring
 * frame is below. */
static goto_t let_temp_assign(zv_scheme *sc) {
  uint32_t epoch = sc->code_epoch;
  while (is_pair(a1(sc->args))) {
    zv_pointer binding = car(a1(sc->args)), place = car(binding), expr = cadr(binding);
    if (is_symbol(place)) {
      if (is_pair(expr)) {
        check_stack_size(sc);
        push_stack(sc, OP_LET_TEMP_INIT2, sc->args, sc->code);
        push_stack_no_args(sc, OP_SET_FROM_LET_TEMP, place);
        sc->code = expr;
        return goto_eval;
      }
      zv_pointer value = is_symbol(expr) ? lookup_checked(sc, expr) : expr;
      uint32_t before = sc->code_epoch;
      let_temp_store(sc, place, value);
      /* the value expressions still to run have not started */
      if (sc->code_epoch != before && family_on(FAMILY_CALL_SITE_OPTIMIZER))
        clear_all_annotations(sc, cdr(a1(sc->args)));
    } else {
      /* (*zv* 'field): a read-only field is refused before its value is computed */
      if (car(place) == sc->zv_let_symbol && is_pair(cdr(place)) && is_null(cddr(place)) && is_pair(cadr(place)) &&
          car(cadr(place)) == sc->quote_symbol && is_pair(cdr(cadr(place))) && is_symbol(cadr(cadr(place))))
        let_temp_check_zv_field(sc, cadr(cadr(place)));
      /* (set! place expr), run by the evaluator; OP_LET_TEMP_INIT2 resumes */
      check_stack_size(sc);
      push_stack(sc, OP_LET_TEMP_INIT2, sc->args, sc->code);
      sc->code = cons(sc, expr, sc->nil);
      sc->code = cons(sc, place, sc->code);
      sc->code = cons(sc, sc->set_symbol, sc->code);
      check_set(sc);
      return op_set_unchecked(sc);
    }
    let_temp_assigned(sc);
  }
  let_temp_body_check(sc, epoch);
  if (is_pair(sc->code)) return goto_begin;
  sc->value = sc->nil;
  return goto_start; /* the restoring frame pops next */
}

goto_t op_let_temp_init2(zv_scheme *sc) {
  let_temp_assigned(sc);
  return let_temp_assign(sc);
}

/* (set! place 'old) in a nested evaluation; registers come back as they were. */
static void let_temp_set_place(zv_scheme *sc, zv_pointer place, zv_pointer old) {
  check_stack_size(sc);
  const int64_t base = stack_depth(sc);
  push_stack_direct(sc, OP_EVAL_DONE);
  if (is_symbol(old) || is_pair(old)) {
    sc->code = cons(sc, old, sc->nil);
    old = cons(sc, sc->quote_symbol, sc->code);
  }
  sc->code = cons(sc, old, sc->nil);
  sc->code = cons(sc, place, sc->code);
  sc->code = cons(sc, sc->set_symbol, sc->code);
  check_set(sc);
  eval_from_c(sc, base, OP_SET_UNCHECKED);
}

void op_let_temp_done1(zv_scheme *sc) {
  /* each place leaves the save list before it is restored, so that an
   * error in a restore never restores it twice */
  while (is_pair(a0(sc->args))) {
    zv_pointer save = sc->args, place = car(a0(save)), old = car(a2(save));
    set_a0(save, cdr(a0(save)));
    set_a2(save, cdr(a2(save)));
    if (is_symbol(place)) {
      zv_pointer slot = lookup_slot_from(place, sc->curlet);
      if (!is_slot(slot)) continue;
      if (is_immutable(slot)) let_temp_immutable_error(sc, place);
      if (slot_has_setter(slot)) {
        sc->value = old;
        old = call_setter(sc, slot, old);
      }
      slot_set_value_noted(sc, slot, old);
    } else {
      sc->value = old;
      let_temp_set_place(sc, place, old);
    }
  }
  pop_stack(sc);
  sc->value = sc->code;
}

/* OP_LET_TEMP_DONE popped: the body's value is kept in a frame while the
 * places are restored. */
void op_let_temp_done(zv_scheme *sc) {
  check_stack_size(sc);
  push_stack(sc, OP_GC_PROTECT, sc->args, sc->value);
  op_let_temp_done1(sc);
  if (is_multiple_value(sc->value)) sc->value = splice_in_values(sc, sc->value);
}

void let_temp_done(zv_scheme *sc, zv_pointer args, zv_pointer code, zv_pointer let) {
  opcode_t op = sc->cur_op;
  check_stack_size(sc);
  push_stack(sc, OP_GC_PROTECT, sc->args, sc->code);
  push_stack(sc, OP_GC_PROTECT, sc->nil, sc->value);
  sc->args = args;
  sc->code = code;
  sc->curlet = let;
  op_let_temp_done1(sc);
  zv_pointer *e = sc->stack_end - FRAME_WORDS;
  sc->stack_end = e;
  sc->code = e[0];
  sc->curlet = e[1];
  sc->args = e[2];
  sc->cur_op = op;
}

/* ---- the restoring frames of the specialised paths ---- */

void let_temp_unwind(zv_scheme *sc, zv_pointer slot, zv_pointer old_value) {
  if (slot_has_setter(slot)) {
    check_stack_size(sc);
    push_stack(sc, OP_GC_PROTECT, old_value, sc->value);
    old_value = call_setter(sc, slot, old_value);
    sc->stack_end -= FRAME_WORDS;
    sc->value = sc->stack_end[0];
  }
  slot_set_value_noted(sc, slot, old_value);
}

/* ---- ((setter 'var let) #f): the variable's setter is removed ---- */

/* The unwind frames popped in normal flow: the body's value passes on,
 * several values spliced. */
void op_let_temp_setter_unwind(zv_scheme *sc) {
  if (is_slot(sc->code) && sc->args != sc->unused) slot_set_setter(sc->code, sc->args);
  if (is_multiple_value(sc->value)) sc->value = splice_in_values(sc, sc->value);
}

void op_let_temp_unwind_frame(zv_scheme *sc) {
  let_temp_unwind(sc, sc->code, sc->args);
  if (is_multiple_value(sc->value)) sc->value = splice_in_values(sc, sc->value);
}

/* ---- (((*zv* 'field) value) ...): settings fields ---- */

void op_let_temp_zv_unwind(zv_scheme *sc) {
  check_stack_size(sc);
  push_stack(sc, OP_GC_PROTECT, sc->args, sc->value);
  g_zv_let_set_fallback(sc, set_plist_3(sc, sc->zv_let, sc->code, sc->args));
  sc->stack_end -= FRAME_WORDS;
  sc->value = sc->stack_end[0];
  if (is_multiple_value(sc->value)) sc->value = splice_in_values(sc, sc->value);
}
