/* Multiple values: values travel as a proper list, and the evaluator frame
 * waiting for the value (the frame on top of the stack) decides what becomes
 * of them. splice_in_values makes that decision; zv_values is the built-in. */
#include "eval/values.h"

#include <string.h>

#include "core/cell.h"
#include "core/lets.h"
#include "core/protect.h"
#include "core/scratch.h"
#include "core/stacks.h"
#include "data/lists.h"
#include "data/strings.h"
#include "eval/error.h"
#include "eval/eval.h"
#include "eval/eval_internal.h"
#include "io/ports.h"
#include "optimizer/hooks.h"

void init_values_checkers(void) {}

/* ---- raising errors ---- */


/* (values v ...), the call the values would have come from, for messages.
 * A fresh pair: the error's info outlives this splice. */
static zv_pointer values_call(zv_scheme *sc, zv_pointer args) {
  sc->temp9 = args;
  zv_pointer call = cons(sc, sc->values_symbol, args);
  sc->temp9 = sc->nil;
  return call;
}

/* syntax-error "~A: can't bind ~A to ~S": form names the binding form. */
[[noreturn]] __attribute__((cold, noinline)) static void cant_bind(zv_scheme *sc, zv_pointer form, zv_pointer var,
                                                                    zv_pointer args) {
  zv_pointer call = values_call(sc, args);
  zv_error(sc, sc->syntax_error_symbol, set_elist_4(sc, text(sc, "~A: can't bind ~A to ~S"), form, var, call));
  raise_returned(__func__);
}

/* syntax-error "~A: can't set ~A to ~S": target is what set! assigns. */
[[noreturn]] __attribute__((cold, noinline)) static void cant_set(zv_scheme *sc, zv_pointer target, zv_pointer args) {
  zv_pointer call = values_call(sc, args);
  zv_error(sc, sc->syntax_error_symbol, set_elist_4(sc, text(sc, "~A: can't set ~A to ~S"), sc->set_symbol, target, call));
  raise_returned(__func__);
}

void cant_set_values(zv_scheme *sc, zv_pointer target, zv_pointer args) { cant_set(sc, target, args); }

/* ---- the copy rule ---- */

/* The list to keep in marked form: a fresh copy when args is a constant or
 * the caller's own argument list (copy-args), else args itself. */
static zv_pointer keepable(zv_scheme *sc, zv_pointer args) {
  if (has_flag(args, T_COPY_ARGS)) {
    clear_flag(args, T_COPY_ARGS);
    sc->temp9 = args;
    args = copy_proper_list(sc, args);
    sc->temp9 = sc->nil;
  } else if (is_immutable(args)) {
    sc->temp9 = args;
    args = copy_proper_list(sc, args);
    sc->temp9 = sc->nil;
  }
  return args;
}

extern "C" bool zv_is_multiple_value(zv_scheme *sc, zv_pointer p) {
  return p && (is_multiple_value(p) || (p == sc->host_values && is_pair(p)));
}

static inline zv_pointer marked(zv_scheme *sc, zv_pointer args) {
  args = keepable(sc, args);
  set_flag(args, T_VALUES);
  return args;
}

/* Conses every value of args but the last onto the list in *slot (a frame
 * word, so the growing list is on the stack); returns the last value. */
static zv_pointer cons_all_but_last(zv_scheme *sc, zv_pointer args, zv_pointer *slot) {
  sc->temp9 = args;
  zv_pointer p = args;
  for (; is_pair(cdr(p)); p = cdr(p)) *slot = cons(sc, car(p), *slot);
  sc->temp9 = sc->nil;
  return car(p);
}

/* and's value of several values: the first #f, else the last value. */
static zv_pointer and_of_values(zv_scheme *sc, zv_pointer args) {
  zv_pointer p = args;
  for (; is_pair(cdr(p)); p = cdr(p))
    if (car(p) == sc->F) return sc->F;
  return car(p);
}

/* or's value of several values: the first true value, else the last. */
static zv_pointer or_of_values(zv_scheme *sc, zv_pointer args) {
  zv_pointer p = args;
  for (; is_pair(cdr(p)); p = cdr(p))
    if (car(p) != sc->F) return car(p);
  return car(p);
}

/* The built-in not applied to several values: its argument-count error, as
 * the general path raises it. */
[[noreturn]] __attribute__((cold, noinline)) static void not_of_values(zv_scheme *sc, zv_pointer args) {
  zv_pointer slot = builtin_slot(sc->not_symbol);
  zv_pointer f = is_slot(slot) ? slot_value(slot) : sc->not_symbol;
  args = keepable(sc, args);
  sc->temp9 = args;
  zv_pointer info = set_elist_4(sc, text(sc, "~A: too many arguments: (~A~{~^ ~S~})"), f, f, args);
  sc->temp9 = sc->nil;
  zv_error(sc, sc->wrong_number_of_args_symbol, info);
  raise_returned(__func__);
}

/* ---- the decision ---- */

/* The dynamic-unwind frame's function sees (values v ...) as the result.
 * The function may run any code, so the old value and the list wait in a
 * protect frame meanwhile. */
static void values_to_dynamic_unwind(zv_scheme *sc, zv_pointer args) {
  zv_pointer *frame = sc->stack_end - FRAME_WORDS;
  zv_pointer func = frame[0], data = frame[2];
  bool was_marked = has_flag(args, T_VALUES);
  clear_flag(args, T_VALUES);
  check_stack_size(sc);
  const int64_t depth = stack_depth(sc);
  push_stack(sc, OP_GC_PROTECT, args, sc->value);
  sc->value = cons(sc, sc->values_symbol, args);
  apply_from_c(sc, func, set_plist_2(sc, data, sc->value), RUN_USED);
  sc->stack_end = sc->stack_start + depth; /* the protect frame and whatever the call left */
  sc->value = sc->stack_end[0];
  if (was_marked) set_flag(args, T_VALUES);
}

/* A resume step's frame, top, as its row r says: the frame may take the
 * code of the step that receives several values, and the values go to that
 * step in the form it reads them. */
static zv_pointer values_to_resume_step(zv_scheme *sc, zv_pointer *top, const resume_frame &r, zv_pointer args) {
  top[3] = op_to_word(r.mv);
  switch (r.values) {
  case RV_LIST:
    sc->value = args;
    return args;
  case RV_TAGGED: {
    sc->temp9 = args;
    zv_pointer copy = copy_proper_list(sc, args);
    sc->temp9 = copy;
    zv_pointer result = cons(sc, sc->unused, copy);
    sc->temp9 = sc->nil;
    return result;
  }
  case RV_SPLICED:
    if (closure_p_values(sc, args)) return marked(sc, args);
    return sc->unspecified;
  case RV_FIRST:
    /* the test of (if (not x) ...), x evaluated under a frame marked not:
     * not itself receives the values */
    if (r.args == RW_NOT_TEST && top[2] == sc->not_symbol) not_of_values(sc, args);
    return car(args);
  case RV_AND:
    return and_of_values(sc, args);
  case RV_DROPPED:
    return args;
  case RV_REFUSED:
    if (r.code == RW_VARIABLE) cant_set(sc, top[0], args);
    /* RW_LET_FORM: a let, or a let* of one binding, and the variable of that binding */
    cant_bind(sc, car(top[0]) == sc->let_star_symbol ? sc->let_star_symbol : sc->let_symbol, caar(cadr(top[0])),
              args);
  case RV_MARKED:
    break;
  }
  return marked(sc, args);
}

zv_pointer splice_in_values(zv_scheme *sc, zv_pointer args) {
  if (sc->stack_end <= sc->stack_start) return marked(sc, args);
  zv_pointer *top = sc->stack_end - FRAME_WORDS; /* code, let, args, op */
  opcode_t op = word_to_op(top[3]);
  /* the frames past the last row (self tail calls, recursion) keep the marked list */
  if (op <= OP_UNOPT || op > resume_frames.last) return marked(sc, args);
  const resume_frame &r = resume_frame_of(op);
  if (r.code != RW_NONE) return values_to_resume_step(sc, top, r, args);

  switch (op) {
  case OP_EVAL_ARGS1:
  case OP_EVAL_ARGS2:
  case OP_EVAL_ARGS5:
    return cons_all_but_last(sc, args, &top[2]);

  case OP_EVAL_ARGS3:
  case OP_EVAL_ARGS4: {
    /* the argument still to do waits at the head of the list: the values
     * go in after it */
    zv_pointer pending = top[2];
    sc->temp9 = args;
    zv_pointer p = args;
    for (; is_pair(cdr(p)); p = cdr(p)) set_cdr(pending, cons(sc, car(p), cdr(pending)));
    sc->temp9 = sc->nil;
    return car(p);
  }

  case OP_EXPANSION: {
    if (top - FRAME_WORDS < sc->stack_start) return marked(sc, args);
    zv_pointer last = cons_all_but_last(sc, args, &top[-FRAME_WORDS + 2]);
    pop_stack(sc);
    return last;
  }

  /* cond tests the first value, but a clause with => or without a body
   * receives them all (so its first and later evaluations agree). */
  case OP_COND1:
  case OP_COND1_SIMPLE:
  case OP_COND1_SIMPLE_O:
    return (car(args) == sc->F) ? sc->F : marked(sc, args);

  case OP_IF1:
  case OP_WITH_LET1:
  case OP_CASE_G_G:
  case OP_WHEN_PP:
  case OP_UNLESS_PP:
  /* a comparison of sort!: a test too */
  case OP_SORT1:
  case OP_SORT2:
    return car(args);

  case OP_AND_P1:
    return and_of_values(sc, args);

  case OP_OR_P1:
    return or_of_values(sc, args);

  case OP_BEGIN_HOOK:
  case OP_BEGIN_NO_HOOK:
  case OP_BEGIN_2_UNCHECKED:
  case OP_FLUSH_VALUES:
    return args;

  case OP_SET1:
  case OP_SET_FROM_SETTER:
  case OP_SET_FROM_LET_TEMP:
    /* the setter's frame holds the variable's slot: the message names the variable */
    cant_set(sc, is_slot(top[0]) ? slot_symbol(top[0]) : top[0], args);

  /* the binding forms: where each frame keeps the variable being bound */
  case OP_LET1:
    cant_bind(sc, sc->let_symbol, car(let1_binding(top[2])), args);
  case OP_LET_STAR1:
  case OP_LET_STAR_SHADOWED:
    cant_bind(sc, sc->let_star_symbol, caar(top[0]), args);
  case OP_LETREC1:
    cant_bind(sc, sc->letrec_symbol, slot_symbol(top[2]), args);
  case OP_LETREC_STAR1:
    cant_bind(sc, sc->letrec_star_symbol, slot_symbol(top[2]), args);

  case OP_DYNAMIC_UNWIND:
  case OP_DYNAMIC_UNWIND_PROFILE:
    values_to_dynamic_unwind(sc, args);
    sc->stack_end -= FRAME_WORDS;
    return splice_in_values(sc, args);

  case OP_DEACTIVATE_GOTO:
    if (type(top[2]) == T_GOTO) top[2]->object.rexit.active = false;
    [[fallthrough]];
  case OP_BARRIER:
  case OP_CATCH:
  case OP_CATCH_1:
  case OP_CATCH_2:
  case OP_CATCH_ALL:
    pop_stack(sc);
    return splice_in_values(sc, args);

  case OP_GC_PROTECT:
    sc->stack_end -= FRAME_WORDS;
    return splice_in_values(sc, args);

  case OP_EVAL_DONE:
    /* a C-level evaluation ends here: the list goes to its caller, and the
     * frame becomes a splice step that the outer evaluator runs on popping */
    if (sc->stack_end - 2 * FRAME_WORDS >= sc->stack_start && word_to_op(top[-1]) == OP_NO_VALUES) {
      zv_error(sc, sc->error_symbol, set_elist_1(sc, text(sc, "function-port should not return multiple-values")));
      raise_returned(__func__);
    }
    {
      /* the new EVAL_DONE frame gives the entry back the registers its own
       * frame held */
      zv_pointer code = top[0], let = top[1], old_args = top[2];
      top[3] = op_to_word(OP_SPLICE_VALUES);
      top[2] = args;
      zv_pointer *e = sc->stack_end;
      e[0] = code;
      e[1] = let;
      e[2] = old_args;
      e[3] = op_to_word(OP_EVAL_DONE);
      sc->stack_end = e + FRAME_WORDS;
    }
    return args;

  default:
    return marked(sc, args);
  }
}

/* n marked lists fewer wait among operands: a consumer took them in place.
 * Once none waits, the frame on top loses the values mark that their
 * producers gave it (see hand_on_values): it did not ask for them. */
static void consumed_operand_values(zv_scheme *sc, uint32_t n = 1) {
  if (!sc->operand_values) return;
  uint32_t left = (n < sc->operand_values) ? sc->operand_values - n : 0;
  set_operand_values(sc, left);
  if (left == 0 && stack_depth(sc) >= FRAME_WORDS) unmark_frame_for_values(sc->stack_end - 1);
}

/* ---- several values handed back from C ---- */

zv_pointer hand_on_values(zv_scheme *sc, zv_pointer v) {
  as_operand_value(sc, v);
  if (stack_depth(sc) >= FRAME_WORDS) mark_frame_for_values(sc->stack_end - 1);
  return v;
}

bool deliver_to_marked_frame(zv_scheme *sc) {
  sc->cur_op = word_to_op(op_to_word(sc->cur_op));
  if (!is_multiple_value(sc->value)) return false;
  zv_pointer *e = sc->stack_end;
  e[3] = op_to_word(sc->cur_op);
  sc->stack_end = e + FRAME_WORDS;
  consumed_operand_values(sc);
  zv_pointer values = sc->value;
  clear_flag(values, T_VALUES);
  sc->value = splice_in_values(sc, values);
  return true;
}

/* ---- several values among a step's operands ---- */

zv_pointer as_operand_value(zv_scheme *sc, zv_pointer v) {
  if (is_multiple_value(v)) [[unlikely]]
    set_operand_values(sc, sc->operand_values + 1);
  return v;
}


void cant_bind_operand_values(zv_scheme *sc, zv_pointer form_name, zv_pointer var, zv_pointer v) {
  clear_flag(v, T_VALUES);
  cant_bind(sc, form_name, var, v);
}

void refuse_do_operand_values(zv_scheme *sc, zv_pointer v, bool step) {
  zv_pointer shown = values_call(sc, v);
  zv_error(sc, step ? sc->syntax_error_symbol : sc->wrong_type_arg_symbol,
           set_elist_2(sc, text(sc, step ? "do: variable step value can't be ~S" : "do: variable initial value can't be ~S"),
                       shown));
  raise_returned(__func__);
}

zv_pointer tested_operand_values(zv_scheme *sc, zv_pointer v) {
  if (car(v) != sc->F) return v;
  consumed_operand_values(sc);
  return sc->F;
}

void not_of_operand_values(zv_scheme *sc, zv_pointer v) {
  consumed_operand_values(sc);
  clear_flag(v, T_VALUES);
  not_of_values(sc, v);
}

zv_pointer delivered_operand_values(zv_scheme *sc, zv_pointer v) {
  consumed_operand_values(sc);
  clear_flag(v, T_VALUES);
  return splice_in_values(sc, v);
}

zv_pointer first_operand_value(zv_scheme *sc, zv_pointer v) {
  consumed_operand_values(sc);
  return car(v);
}

zv_pointer clause_operand_values(zv_scheme *sc, zv_pointer v, bool and_clause) {
  consumed_operand_values(sc);
  return and_clause ? and_of_values(sc, v) : or_of_values(sc, v);
}

bool holds_operand_values(zv_pointer lst) {
  for (zv_pointer p = lst; is_pair(p); p = cdr(p))
    if (is_multiple_value(car(p))) return true;
  return false;
}

zv_pointer splice_operand_values(zv_scheme *sc, zv_pointer operands) {
  gc_hold(sc, operands);
  zv_pointer rev = sc->nil;
  uint32_t found = 0;
  for (zv_pointer p = operands; is_pair(p); p = cdr(p)) {
    zv_pointer x = car(p);
    if (is_multiple_value(x)) {
      found++;
      for (zv_pointer q = x; is_pair(q); q = cdr(q)) {
        sc->temp9 = rev;
        rev = cons(sc, car(q), rev);
      }
    } else {
      sc->temp9 = rev;
      rev = cons(sc, x, rev);
    }
  }
  sc->temp9 = sc->nil;
  gc_unprotect_via_stack(sc);
  if (found) consumed_operand_values(sc, found);
  return proper_list_reverse_in_place(sc, rev);
}

void apply_next(zv_scheme *sc, zv_pointer f, zv_pointer call, zv_pointer args) {
  check_stack_size(sc);
  push_stack(sc, OP_APPLY, args, f);
  note_applied_call(sc, f, call);
  sc->value = sc->unspecified;
}

zv_pointer apply_to_operands(zv_scheme *sc, zv_pointer f, zv_pointer call, zv_pointer operands) {
  zv_pointer args = splice_operand_values(sc, operands);
  note_applied_call(sc, f, call);
  zv_pointer v = apply_nested(sc, f, args);
  return is_multiple_value(v) ? hand_on_values(sc, v) : v;
}

extern "C" zv_pointer zv_values(zv_scheme *sc, zv_pointer args) {
  if (is_null(args)) return sc->no_value;
  if (is_null(cdr(args))) return car(args);
  set_flag(args, T_COPY_ARGS);
  return splice_in_values(sc, args);
}

/* apply-values, which the expansion of a spliced part of a quasiquoted
 * template calls: the elements of a proper list as multiple values. */
zv_pointer g_apply_values(zv_scheme *sc, zv_pointer args) {
  if (is_null(args)) return sc->no_value;
  zv_pointer x = car(args);
  if (is_null(x)) return sc->no_value;
  if (!zv_is_proper_list(sc, x))
    return zv_error(sc, sc->wrong_type_arg_symbol,
                    set_elist_2(sc, text(sc, "apply's last argument should be a proper list: ~S"), x));
  return zv_values(sc, x);
}

zv_pointer values_p(zv_scheme *sc) { return sc->no_value; }

zv_pointer values_p_p(zv_scheme *, zv_pointer x) { return x; }

zv_pointer values_chooser(zv_scheme *sc, zv_pointer f, int32_t args, zv_pointer, bool) {
  return (args >= 2 && sc->values_uncopied) ? sc->values_uncopied : f;
}
