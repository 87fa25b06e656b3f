/* if by shape: the choice among if's specialised operations, by the kind
 * of its test and of its branches, made after its checker has validated the
 * form (when and unless with one body form take the same choice). The
 * steps of those operations are in if_cases.inc. */
#include "optimizer/forms/if.h"

#include "core/cell.h"
#include "core/lets.h"
#include "core/symbols.h"
#include "data/lists.h"
#include "eval/eval_internal.h"
#include "eval/forms.h"
#include "eval/forms_more.h"
#include "optimizer/fx/fx_booleans.h"
#include "optimizer/fx/fx_choose_calls.h"
#include "optimizer/fx/fx_selection.h"
#include "optimizer/fx/fx_tree.h"
#include "optimizer/hooks.h"
#include "optimizer/sites/optimize.h"
#include "optimizer/values_decision.h"

/* ---- marking a nested form ---- */

/* A syntactic symbol's operation, from the syntax cell it names at top level. */
static opcode_t global_syntax_op(zv_pointer sym) {
  zv_pointer slot = global_slot(sym);
  if (!is_slot(slot) || type(slot_value(slot)) != T_SYNTAX) return OP_UNOPT;
  return syntax_opcode(slot_value(slot));
}

/* Marks a form led by a syntax keyword with that keyword's operation, unless
 * it is already marked; answers the form's operation. */
opcode_t mark_syntax_form(zv_pointer form) {
  if (is_syntactic_pair(form) && optimize_op(form) != OP_UNOPT) return optimize_op(form);
  opcode_t op = global_syntax_op(car(form));
  if (op != OP_UNOPT) set_syntactic_pair(form, op);
  return op;
}

/* ---- choosing ---- */

/* The if families: five consecutive codes per test kind, by branch kind. */
constexpr opcode_t IF_P = 0, IF_P_P = 1, IF_R = 2, IF_N = 3, IF_N_N = 4;
#define ZV_IF_FAMILY_ASSERT(kind)                                                                                      \
  static_assert(OP_IF_##kind##_P_P == OP_IF_##kind##_P + IF_P_P && OP_IF_##kind##_R == OP_IF_##kind##_P + IF_R &&      \
                    OP_IF_##kind##_N == OP_IF_##kind##_P + IF_N && OP_IF_##kind##_N_N == OP_IF_##kind##_P + IF_N_N,    \
                "if family " #kind);
ZV_IF_FAMILY_ASSERT(S)
ZV_IF_FAMILY_ASSERT(opSq)
ZV_IF_FAMILY_ASSERT(IS_TYPE_S)
ZV_IF_FAMILY_ASSERT(A)
ZV_IF_FAMILY_ASSERT(AND2)
ZV_IF_FAMILY_ASSERT(AND3)
ZV_IF_FAMILY_ASSERT(P)
ZV_IF_FAMILY_ASSERT(ANDP)
ZV_IF_FAMILY_ASSERT(ORP)
ZV_IF_FAMILY_ASSERT(OR2)
#undef ZV_IF_FAMILY_ASSERT

/* The fx expressions under code read the current let's first variables by
 * position, when that let has any. */
static inline void curlet_tree_if(zv_scheme *sc, zv_pointer code) {
  if (has_flag(code, T_FX_TREEABLE) && curlet_has_slots(sc)) fx_curlet_tree(sc, code);
}

/* The boolean if operation b_op when fb_annotate finds a boolean twin of
 * the test in holder (it then switches the form to b_op), else op. */
static opcode_t fb_choice(zv_scheme *sc, zv_pointer form, zv_pointer holder, opcode_t op, opcode_t b_op) {
  fb_annotate(sc, form, holder, b_op);
  return (optimize_op(form) == b_op) ? b_op : op;
}

/* Test kind A: the test (x of a (not x) form) gets its fx function, then
 * the branch shapes are refined. */
static opcode_t if_test_fx(zv_scheme *sc, zv_pointer form, bool not_form, opcode_t op, bool refine) {
  zv_pointer code = cdr(form);
  zv_pointer holder = not_form ? cdar(code) : code;
  zv_function f = fx_choose(sc, holder, sc->curlet, let_symbol_is_safe);
  if (!f) return OP_UNOPT;
  set_fx_proc(holder, f);
  if (not_form) set_opt3(form, holder);
  if (refine) {
    zv_pointer then_holder = cdr(code), else_holder = cddr(code);
    if (op == OP_IF_A_P) {
      if (is_fxable_value(sc, car(then_holder))) {
        op = OP_IF_A_A;
        fx_annotate_arg(sc, then_holder, sc->curlet);
        set_opt1(form, then_holder);
        op = fb_choice(sc, form, code, op, OP_IF_B_A);
      } else
        op = fb_choice(sc, form, code, op, OP_IF_B_P);
    } else if (op == OP_IF_A_R)
      op = fb_choice(sc, form, code, op, OP_IF_B_R);
    else if (op == OP_IF_A_N_N)
      op = fb_choice(sc, form, holder, op, OP_IF_B_N_N);
    else if (op == OP_IF_A_P_P) {
      bool then_fx = is_fxable_value(sc, car(then_holder)), else_fx = is_fxable_value(sc, car(else_holder));
      if (then_fx) {
        set_opt1(form, then_holder);
        if (else_fx) {
          op = OP_IF_A_A_A;
          set_opt2(form, else_holder);
        } else {
          op = OP_IF_A_A_P;
          op = fb_choice(sc, form, code, op, OP_IF_B_A_P);
        }
        fx_annotate_args(sc, then_holder, sc->curlet);
      } else if (else_fx) {
        op = OP_IF_A_P_A;
        fx_annotate_args(sc, then_holder, sc->curlet);
        set_opt2(form, else_holder);
        op = fb_choice(sc, form, code, op, OP_IF_B_P_A);
      } else
        op = fb_choice(sc, form, code, op, OP_IF_B_P_P);
    }
  }
  curlet_tree_if(sc, code);
  return op;
}

opcode_t choose_if_op(zv_scheme *sc, zv_pointer form, bool one_branch, bool reversed) {
  zv_pointer code = cdr(form), test = car(code);
  bool not_form = false;
  /* (not x) only while not is the built-in and never bound locally (the
   * form may run in other lets than this one). */
  if (!reversed && is_pair(test) && fx_matches(car(test), sc->not_symbol)) {
    if (!is_pair(cdr(test)) || !is_null(cddr(test))) return OP_UNOPT;
    test = cadr(test);
    not_form = true;
  }
  opcode_t branch = one_branch ? (reversed ? IF_R : (not_form ? IF_N : IF_P)) : (not_form ? IF_N_N : IF_P_P);
  set_opt1(form, cadr(code));
  if (!one_branch) set_opt2(form, caddr(code));

  if (is_symbol(test)) {
    if (!symbol_is_bound(sc, test)) return OP_UNOPT;
    opcode_t op = OP_IF_S_P + branch;
    if (not_form) set_opt1(code, test);
    if (op == OP_IF_S_P_P && is_fxable_value(sc, caddr(code))) {
      op = OP_IF_S_P_A;
      fx_annotate_arg(sc, cddr(code), sc->curlet);
      curlet_tree_if(sc, code);
      set_opt2(form, cddr(code));
    }
    return op;
  }
  if (!is_pair(test)) return OP_UNOPT;

  opcode_t op;
  /* a call computed in place takes one value: where it may give several
   * (the one decision), the test is computed by its fx function, which
   * hands them to the test */
  if (is_optimized(test) && optimize_op(test) == HOP_SAFE_C_S && is_symbol(car(test)) &&
      !op_refused(sc, OP_IF_opSq_P + branch, form)) {
    /* a type test only while its head is still the built-in predicate */
    uint8_t typ = symbol_is_unchanged(car(test)) ? symbol_type(car(test)) : 0;
    if (typ != 0) {
      op = OP_IF_IS_TYPE_S_P + branch;
      code->object.cons.o3.n = typ;
      clear_flag(code, T_LINE_NUMBER);
      if (op == OP_IF_IS_TYPE_S_P_P && is_fxable_value(sc, caddr(code))) {
        set_opt2(form, cddr(code));
        if (is_fxable_value(sc, cadr(code))) {
          op = OP_IF_IS_TYPE_S_A_A;
          fx_annotate_arg(sc, cdr(code), sc->curlet);
        } else
          op = OP_IF_IS_TYPE_S_P_A;
        fx_annotate_arg(sc, cddr(code), sc->curlet);
        curlet_tree_if(sc, code);
      }
    } else {
      op = OP_IF_opSq_P + branch;
      if (not_form) set_opt1(code, test);
    }
    clear_flag(code, T_HAS_FX);
    set_opt2(code, cadr(test));
    return op;
  }
  if (is_optimized(test) && optimize_op(test) == HOP_SAFE_C_NC)
    return if_test_fx(sc, form, not_form, OP_IF_A_P + branch, false);
  if (is_optimized(test) && is_fxable(sc, test)) {
    switch (optimize_op(test)) {
    case OP_AND_2A:
    case OP_AND_3A:
    case OP_OR_2A:
      op = (optimize_op(test) == OP_OR_2A)    ? OP_IF_OR2_P + branch
           : (optimize_op(test) == OP_AND_2A) ? OP_IF_AND2_P + branch
                                              : OP_IF_AND3_P + branch;
      clear_flag(code, T_HAS_FX);
      set_opt2(code, cdr(test));
      set_opt3(code, cddr(test));
      if (optimize_op(test) == OP_AND_3A) set_opt1(code, cdddr(test));
      return op;
    default:
      return if_test_fx(sc, form, not_form, OP_IF_A_P + branch, true);
    }
  }

  /* The test needs the evaluator. */
  op = OP_IF_P_P + branch;
  if (is_optimized(test))
    curlet_tree_if(sc, code);
  else {
    clear_flag(code, T_HAS_FX);
    if (is_symbol(car(test)) && has_flag(car(test), T_SYNTACTIC)) {
      opcode_t test_op = mark_syntax_form(test);
      if (test_op == OP_AND)
        check_and(sc, test);
      else if (test_op == OP_OR)
        check_or(sc, test);
      switch (optimize_op(test)) {
      case OP_AND_P:
      case OP_AND_AP:
      case OP_AND_PAIR_P:
      case OP_AND_SAFE_P1:
      case OP_AND_SAFE_P2:
      case OP_AND_SAFE_P3:
      case OP_AND_N:
        op = OP_IF_ANDP_P + branch;
        break;
      case OP_OR_P:
      case OP_OR_AP:
        op = OP_IF_ORP_P + branch;
        break;
      default:
        break;
      }
    }
  }
  set_opt2(code, one_branch ? cadr(code) : cdr(code));
  set_opt3(code, test);
  return op;
}

void set_if_opts(zv_scheme *sc, zv_pointer form, bool one_branch, bool reversed) {
  /* A form checked again keeps its stored operation when no new one is
   * chosen: that operation then keeps the branches it reads too. */
  zv_pointer o1 = opt1(form), o2 = opt2(form);
  opcode_t op = choose_if_op(sc, form, one_branch, reversed);
  if (op != OP_UNOPT && install_op(sc, form, op, OP_SYNTACTIC)) return;
  set_opt1(form, o1);
  set_opt2(form, o2);
}

/* ---- the hook ---- */

void if_choice(zv_scheme *sc, zv_pointer form, opcode_t) {
  /* every code choose_if_op gives is of this family */
  if (!family_on(FAMILY_IF_WHEN_UNLESS)) return;
  set_if_opts(sc, form, is_null(cdddr(form)), false);
}
