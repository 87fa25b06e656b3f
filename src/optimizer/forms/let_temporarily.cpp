/* let-temporarily by shape: the choice among its specialised operations,
 * made after its checker has validated the form, and the steps of those
 * operations. Their restoring frames (OP_LET_TEMP_UNWIND, _ZV_UNWIND,
 * _SETTER_UNWIND) are the general evaluator's, which errors and jumps
 * unwind (eval/let_temporarily.cpp, eval/catch.cpp). */
#include "optimizer/forms/let_temporarily.h"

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
#include "optimizer/families.h"
#include "optimizer/fx/fx_choose_calls.h"
#include "optimizer/fx/fx_selection.h"
#include "optimizer/hooks.h"
#include "optimizer/sites/optimize.h"
#include "optimizer/values_decision.h"

/* ---- choosing ---- */

static inline bool is_quoted(zv_scheme *sc, zv_pointer p) {
  return is_pair(p) && car(p) == sc->quote_symbol && is_pair(cdr(p)) && is_null(cddr(p)) && quote_is_the_syntax(sc);
}

/* An argument of the setter shape that needs no evaluator: fx-computable,
 * a symbol, a quoted datum or a self-evaluating atom. */
static bool is_simple_argument(zv_scheme *sc, zv_pointer p) {
  return !is_pair(p) || is_quoted(sc, p) || is_fxable(sc, p);
}

/* (*zv* 'field), field a symbol that is not a keyword. */
static bool is_zv_field_place(zv_scheme *sc, zv_pointer place) {
  return is_pair(place) && car(place) == sc->zv_let_symbol && is_pair(cdr(place)) && is_null(cddr(place)) &&
         is_quoted(sc, cadr(place)) && is_symbol(cadr(cadr(place))) && !is_keyword(cadr(cadr(place)));
}

/* Every place a variable and every value fx-computed (one binding, several,
 * or one with an fx body); every place a *zv* field with an fx value; or
 * ((setter 'var e) #f) with simple arguments. A value or argument whose fx
 * function could not be chosen leaves the form general. */
void let_temporarily_choice(zv_scheme *sc, zv_pointer form, opcode_t general) {
  zv_pointer bindings = cadr(form), body = cddr(form);
  bool all_variables = is_pair(bindings), all_fields = is_pair(bindings);
  zv_int n = 0;
  for (zv_pointer x = bindings; is_pair(x); x = cdr(x), n++) {
    zv_pointer binding = car(x), place = car(binding);
    if (!is_symbol(place) || !is_fxable(sc, cadr(binding))) all_variables = false;
    if (!is_zv_field_place(sc, place) || !is_fxable(sc, cadr(binding))) all_fields = false;
  }

  opcode_t op = general;
  if (all_variables) {
    op = (n == 1) ? OP_LET_TEMP_FX_1 : OP_LET_TEMP_FX;
    for (zv_pointer x = bindings; is_pair(x); x = cdr(x)) fx_annotate_arg(sc, cdar(x), sc->curlet);
    if (op == OP_LET_TEMP_FX_1 && is_pair(body) && is_null(cdr(body)) && is_fxable_value(sc, car(body))) {
      fx_annotate_arg(sc, body, sc->curlet);
      if (has_flag(body, T_HAS_FX)) op = OP_LET_TEMP_A_A;
    }
    /* a value without its fx function takes the general path, and so does
     * a body that may bind one of the names anew */
    for (zv_pointer x = bindings; is_pair(x); x = cdr(x))
      if (!has_flag(cdar(x), T_HAS_FX)) op = general;
    if (op != general && body_may_bind(sc, body)) op = general;
  } else if (all_fields) {
    op = OP_LET_TEMP_ZV;
    for (zv_pointer x = bindings; is_pair(x); x = cdr(x)) fx_annotate_arg(sc, cdar(x), sc->curlet);
    for (zv_pointer x = bindings; is_pair(x); x = cdr(x))
      if (!has_flag(cdar(x), T_HAS_FX)) op = general;
  } else if (n == 1) {
    zv_pointer place = caar(bindings);
    if (is_pair(place) && car(place) == sc->setter_symbol && is_pair(cdr(place)) && is_pair(cddr(place)) &&
        car(cdar(bindings)) == sc->F && is_simple_argument(sc, cadr(place)) && is_simple_argument(sc, caddr(place))) {
      for (zv_pointer h = cdr(place); h != cdddr(place); h = cdr(h))
        if (is_pair(car(h)) && !is_quoted(sc, car(h))) fx_annotate_arg(sc, h, sc->curlet);
      op = OP_LET_TEMP_SETTER;
      for (zv_pointer h = cdr(place); h != cdddr(place); h = cdr(h))
        if (is_pair(car(h)) && !is_quoted(sc, car(h)) && !has_flag(h, T_HAS_FX)) op = general;
    }
  }
  install_form_op(sc, form, op, general); /* general while the shape's family is off */
}

/* ---- the variable paths (every place a variable, every value fx) ---- */

/* Pushes the restoring frame of one variable; its value is not changed yet.
 * The frame restores nothing until the variable is assigned (an error in
 * its value or its setter leaves it unassigned, and the general path
 * restores only the places it assigned). */
static void let_temp_save_variable(zv_scheme *sc, zv_pointer sym) {
  zv_pointer slot = lookup_slot_from(sym, sc->curlet);
  if (!is_slot(slot)) unbound_variable_error(sc, sym);
  if (is_immutable(slot)) let_temp_immutable_error(sc, sym);
  check_stack_size(sc);
  push_stack(sc, OP_GC_PROTECT, slot_value(slot), slot);
}

/* Assigns one variable, whose restoring frame is at stack depth frame. */
static void let_temp_set_variable(zv_scheme *sc, zv_pointer binding, int64_t frame) {
  zv_pointer slot = lookup_slot_from(car(binding), sc->curlet);
  if (!is_slot(slot)) unbound_variable_error(sc, car(binding));
  zv_pointer value = fx_call(sc, cdr(binding));
  value = slot_has_setter(slot) ? call_setter(sc, slot, value) : value;
  slot_set_value_noted(sc, slot, value);
  sc->stack_start[frame + 3] = op_to_word(OP_LET_TEMP_UNWIND);
}

/* A binding moved the code epoch before the bindings in rest (a tail of the
 * binding list in code) were assigned: their fx functions may rely on what
 * it replaced, so they become (set! place value) forms, stripped, that the
 * evaluator runs ahead of the body; code becomes that body. The restoring
 * frames are already pushed. An empty body still gives (). */
static void let_temp_rest_by_set(zv_scheme *sc, zv_pointer rest) {
  clear_all_annotations(sc, rest);
  sc->w = is_pair(cdr(sc->code)) ? cdr(sc->code) : cons(sc, sc->nil, sc->nil);
  sc->w = cons(sc, sc->nil, sc->w); /* a head pair, so the forms are added in order */
  zv_pointer last = sc->w;
  for (zv_pointer x = rest; is_pair(x); x = cdr(x)) {
    /* each new pair is linked in as it is made: the next cons may collect */
    zv_pointer cell = cons(sc, sc->nil, cdr(last));
    set_cdr(last, cell);
    last = cell;
    set_car(cell, cons(sc, cadr(car(x)), sc->nil));
    set_car(cell, cons(sc, caar(x), car(cell)));
    set_car(cell, cons(sc, sc->set_symbol, car(cell)));
  }
  sc->code = cdr(sc->w);
  sc->w = sc->nil;
}

goto_t op_let_temp_fx(zv_scheme *sc) {
  uint32_t epoch = sc->code_epoch;
  sc->code = cdr(sc->code);
  int64_t frame = stack_depth(sc);
  for (zv_pointer x = car(sc->code); is_pair(x); x = cdr(x)) let_temp_save_variable(sc, caar(x));
  for (zv_pointer x = car(sc->code); is_pair(x); x = cdr(x), frame += FRAME_WORDS) {
    let_temp_set_variable(sc, car(x), frame);
    if (sc->code_epoch != epoch && is_pair(cdr(x)) && family_on(FAMILY_CALL_SITE_OPTIMIZER)) {
      if (is_pair(cdr(sc->code))) clear_all_annotations(sc, cdr(sc->code));
      /* the set! forms assign the rest: each is restored */
      for (frame += FRAME_WORDS; frame < stack_depth(sc); frame += FRAME_WORDS)
        sc->stack_start[frame + 3] = op_to_word(OP_LET_TEMP_UNWIND);
      let_temp_rest_by_set(sc, cdr(x));
      return goto_begin;
    }
  }
  sc->code = cdr(sc->code);
  let_temp_body_check(sc, epoch);
  if (is_pair(sc->code)) return goto_begin;
  sc->value = sc->nil;
  return goto_start;
}

bool op_let_temp_fx_1(zv_scheme *sc) {
  uint32_t epoch = sc->code_epoch;
  sc->code = cdr(sc->code);
  zv_pointer binding = caar(sc->code);
  const int64_t frame = stack_depth(sc);
  let_temp_save_variable(sc, car(binding));
  let_temp_set_variable(sc, binding, frame);
  sc->code = cdr(sc->code);
  let_temp_body_check(sc, epoch);
  return is_pair(sc->code);
}

bool op_let_temp_a_a(zv_scheme *sc) {
  uint32_t epoch = sc->code_epoch;
  op_let_temp_fx_1(sc);
  if (sc->code_epoch != epoch && family_on(FAMILY_CALL_SITE_OPTIMIZER)) return true;
  sc->value = fx_call(sc, sc->code);
  pop_stack(sc);
  let_temp_unwind(sc, sc->code, sc->args);
  return false;
}

/* ---- ((setter 'var let) #f): the variable's setter is removed ---- */

/* The value of such an argument, held in holder's car. */
static zv_pointer simple_argument_value(zv_scheme *sc, zv_pointer holder) {
  if (has_flag(holder, T_HAS_FX)) return fx_call(sc, holder);
  zv_pointer p = car(holder);
  if (is_symbol(p)) return is_keyword(p) ? p : lookup_checked(sc, p);
  return is_pair(p) ? cadr(p) : p;
}

goto_t op_let_temp_setter(zv_scheme *sc) {
  sc->code = cdr(sc->code);
  zv_pointer place = car(caar(sc->code));
  zv_pointer sym = simple_argument_value(sc, cdr(place));
  sc->value = sym;
  zv_pointer e = simple_argument_value(sc, cddr(place));
  if (!is_symbol(sym)) wrong_type_error_nr(sc, sc->setter_symbol, 1, sym, a_symbol_string);
  if (!is_let(e) && !is_null(e) && !is_rootlet(sc, e)) wrong_type_error_nr(sc, sc->setter_symbol, 2, e, a_let_string);
  zv_pointer slot = (is_null(e) || is_rootlet(sc, e)) ? global_slot(sym) : lookup_slot_from(sym, e);
  if (!is_slot(slot)) unbound_variable_error(sc, sym);
  check_stack_size(sc);
  /* #<unused>: the slot had no setter, and the restore leaves it alone */
  push_stack(sc, OP_LET_TEMP_SETTER_UNWIND, slot_has_setter(slot) ? slot_setter(slot) : sc->unused, slot);
  if (slot_has_setter(slot)) slot_set_setter(slot, sc->F);
  sc->code = cdr(sc->code);
  if (is_pair(sc->code)) return goto_begin;
  sc->value = sc->nil;
  return goto_start;
}

/* ---- (((*zv* 'field) value) ...): settings fields ---- */

goto_t op_let_temp_zv(zv_scheme *sc) {
  sc->code = cdr(sc->code);
  /* every old value is saved before any field is set; a read-only field
   * gets no restoring frame, and is refused as the general path refuses it
   * when its turn to be set comes, after which the fields set before it are
   * restored */
  for (zv_pointer x = car(sc->code); is_pair(x); x = cdr(x)) {
    zv_pointer field = cadr(cadr(caar(x)));
    zv_pointer old = g_zv_let_ref_fallback(sc, set_plist_2(sc, sc->zv_let, field));
    uint8_t index = symbol_zv_field(field);
    if (index < SL_NUM_FIELDS && zv_let_immutable_field[index]) continue;
    check_stack_size(sc);
    push_stack(sc, OP_LET_TEMP_ZV_UNWIND, old, field);
  }
  for (zv_pointer x = car(sc->code); is_pair(x); x = cdr(x)) {
    let_temp_check_zv_field(sc, cadr(cadr(caar(x))));
    zv_pointer value = fx_call(sc, cdar(x));
    g_zv_let_set_fallback(sc, set_plist_3(sc, sc->zv_let, cadr(cadr(caar(x))), value));
  }
  sc->code = cdr(sc->code);
  if (is_pair(sc->code)) return goto_begin;
  sc->value = sc->nil;
  return goto_start;
}
