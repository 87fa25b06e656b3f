/* set! by shape: the choice of the specialised operation of (set! target
 * value), made after the checker has validated the form and stored its
 * general operation. The steps are in set_steps.cpp and, for pair targets,
 * set_pair.cpp. */
#include "core/cell.h"
#include "core/constants.h"
#include "core/lets.h"
#include "core/symbols.h"
#include "data/lists.h"
#include "data/numbers.h"
#include "eval/eval_internal.h"
#include "eval/forms.h"
#include "optimizer/fx/fx_choose_calls.h"
#include "optimizer/fx/fx_selection.h"
#include "optimizer/hooks.h"
#include "optimizer/sites/optimize.h"
#include "optimizer/forms/set_pair.h"
#include "optimizer/values_decision.h"

static inline bool symbol_is_bound(zv_scheme *sc, zv_pointer sym) { return is_slot(lookup_slot_from(sym, sc->curlet)); }

/* The operation of (set! sym value). */
static opcode_t set_symbol_choice(zv_scheme *sc, zv_pointer sym, zv_pointer args) {
  zv_pointer value = cadr(args), holder = cdr(args);
  if (has_flag(sym, T_SYNTACTIC | T_HAS_SETTER)) return OP_SET_NORMAL;
  if (is_symbol(value) && !is_keyword(value)) {
    if (!symbol_is_bound(sc, value)) return OP_SET_NORMAL;
    set_opt2(args, value);
    return OP_SET_SYMBOL_S;
  }
  if (!is_pair(value)) {
    set_opt2(args, value);
    return OP_SET_SYMBOL_C;
  }
  /* only a quote of one datum: (quote a b) stays an error on every run */
  if (car(value) == sc->quote_symbol && is_pair(cdr(value)) && is_null(cddr(value)) && quote_is_the_syntax(sc)) {
    set_opt2(args, cadr(value));
    return OP_SET_SYMBOL_C;
  }
  opcode_t op = OP_SET_SYMBOL_P;
  if (!is_optimized(value)) return op;

  opcode_t vop = optimize_op(value);
  if (vop == HOP_SAFE_C_SS) {
    if (cadr(value) == sym) {
      op = OP_INCREMENT_SA;
      fx_annotate_arg(sc, cddr(value), sc->curlet);
      set_opt2(args, cddr(value));
    } else {
      op = OP_SET_SYMBOL_A;
      fx_annotate_arg(sc, holder, sc->curlet);
    }
  } else if (vop == HOP_SAFE_C_NC) {
    op = OP_SET_SYMBOL_A;
    fx_annotate_arg(sc, holder, sc->curlet);
  } else {
    /* a form with a tail can give several values, which the general
     * set! refuses: it is evaluated as a step of its own */
    if (is_fxable_value(sc, value)) {
      op = OP_SET_SYMBOL_A;
      fx_annotate_arg(sc, holder, sc->curlet);
    }
    if (vop >= OP_SAFE_C_NC && vop <= HOP_SAFE_C_P && is_pair(cdr(value)) && cadr(value) == sym &&
        is_pair(cddr(value))) {
      zv_pointer more = cddr(value);
      if (is_null(cdr(more)) && is_fxable(sc, car(more))) {
        op = OP_INCREMENT_SA;
        fx_annotate_arg(sc, more, sc->curlet);
        set_opt2(args, more);
      } else if (is_pair(cdr(more)) && is_null(cddr(more)) && is_fxable(sc, car(more)) && is_fxable(sc, cadr(more))) {
        op = OP_INCREMENT_SAA;
        fx_annotate_args(sc, more, sc->curlet);
        set_opt2(args, more);
      }
    }
  }
  /* (+ sym 1), (- sym 1), (+ 1 sym) and (cons y sym) through unchecked callees. */
  if ((vop & 1) && vop >= 2 && vop <= 351 && !has_flag(value, T_UNSAFELY_OPT) && is_pair(cdr(value)) &&
      is_pair(cddr(value))) {
    zv_pointer a1 = cadr(value), a2 = caddr(value), callee = opt1(value);
    if (a1 == sym && a2 == small_ints[1]) {
      if (callee && callee == sc->add_x1)
        op = OP_INCREMENT_BY_1;
      else if (callee && callee == sc->subtract_x1)
        op = OP_DECREMENT_BY_1;
    } else if (a2 == sym && a1 == small_ints[1] && callee && callee == sc->add_1x)
      op = OP_INCREMENT_BY_1;
    else if (a2 == sym && car(value) == sc->cons_symbol && callee && callee == slot_value(builtin_slot(sc->cons_symbol)) &&
             is_symbol(a1) && symbol_is_bound(sc, a1)) {
      op = OP_SET_CONS;
      set_opt2(args, a1);
    }
  }
  return op;
}

void set_choice(zv_scheme *sc, zv_pointer form, opcode_t general) {
  zv_pointer args = cdr(form), target = car(args);
  opcode_t op = is_pair(target) ? set_pair_choice(sc, args) : set_symbol_choice(sc, target, args);
  install_form_op(sc, form, op, general);
}
