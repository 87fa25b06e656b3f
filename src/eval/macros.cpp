/* Macros: the forms that make them (define-macro and its five kin, macro,
 * macro*, bacro, bacro*), the steps that apply them at optimized call sites
 * and evaluate several expansions, macroexpand, and the step that hands a
 * read-time expansion back to the reader. A macro's arguments are bound
 * unevaluated; its body's value, the expansion, is then evaluated in the
 * caller's let (OP_EVAL_MACRO), except under macroexpand. */
#include <string.h>

#include "core/cell.h"
#include "core/constants.h"
#include "core/lets.h"
#include "core/scratch.h"
#include "core/stacks.h"
#include "core/symbols.h"
#include "data/lists.h"
#include "data/strings.h"
#include "eval/c_functions.h"
#include "optimizer/hooks.h"
#include "eval/error.h"
#include "eval/eval_internal.h"
#include "eval/forms.h"
#include "eval/lambda_star.h"
#include "eval/values.h"
#include "io/ports.h"
#include "optimizer/families.h"

/* The code pair of an anonymous macro form carries this mark once checked. */
constexpr uint64_t T_MACRO_CODE_CHECKED = bit(59);

/* ---- errors ---- */


[[noreturn]] __attribute__((cold, noinline)) static void macro_syntax_error(zv_scheme *sc, const char *ctrl,
                                                                            zv_pointer a) {
  zv_error(sc, sc->syntax_error_symbol, set_elist_2(sc, text(sc, ctrl), a));
  raise_returned(__func__);
}

[[noreturn]] __attribute__((cold, noinline)) static void macro_syntax_error(zv_scheme *sc, const char *ctrl,
                                                                            zv_pointer a, zv_pointer b) {
  zv_error(sc, sc->syntax_error_symbol, set_elist_3(sc, text(sc, ctrl), a, b));
  raise_returned(__func__);
}

/* ---- the forms that make macros ---- */

zv_pointer cur_op_to_caller(zv_scheme *sc, opcode_t op) {
  switch (op) {
  case OP_DEFINE_MACRO_STAR: return sc->define_macro_star_symbol;
  case OP_DEFINE_BACRO: return sc->define_bacro_symbol;
  case OP_DEFINE_BACRO_STAR: return sc->define_bacro_star_symbol;
  case OP_DEFINE_EXPANSION: return sc->define_expansion_symbol;
  case OP_DEFINE_EXPANSION_STAR: return sc->define_expansion_star_symbol;
  case OP_MACRO: return sc->macro_symbol;
  case OP_MACRO_STAR: return sc->macro_star_symbol;
  case OP_BACRO: return sc->bacro_symbol;
  case OP_BACRO_STAR: return sc->bacro_star_symbol;
  default: return sc->define_macro_symbol;
  }
}

static bool is_starred_macro_op(opcode_t op) {
  return op == OP_DEFINE_MACRO_STAR || op == OP_DEFINE_BACRO_STAR || op == OP_DEFINE_EXPANSION_STAR ||
         op == OP_MACRO_STAR || op == OP_BACRO_STAR;
}

/* The parameter list of a macro form: a symbol, () or a list of plain
 * names (unstarred), or a lambda*-style list, which is stored back
 * normalized through set_params. form is shown in the checkers' messages. */
static void check_macro_params(zv_scheme *sc, opcode_t op, zv_pointer caller, zv_pointer holder, bool in_car,
                               zv_pointer form) {
  zv_pointer params = in_car ? car(holder) : cdr(holder);
  if (is_starred_macro_op(op)) {
    zv_pointer checked = check_lambda_star_args(sc, params, nullptr, form);
    if (in_car)
      set_car(holder, checked);
    else
      set_cdr(holder, checked);
    return;
  }
  for (zv_pointer x = params; is_pair(x); x = cdr(x))
    if (!is_symbol(car(x))) macro_syntax_error(sc, "~A parameter name, ~A, is not a symbol", caller, car(x));
  check_lambda_args(sc, params, nullptr, form);
}

/* A syntax keyword may be redefined as a macro; at safety 1 or more that is reported. */
static void macro_syntactic_name(zv_scheme *sc, zv_pointer name) {
  if (sc->safety > 0) {
    zv_pointer name_text = symbol_name_cell(name);
    zv_pointer code_text = object_to_truncated_string(sc, sc->code, 80);
    zv_warn(sc, 256, "%.*s: syntactic keywords tend to behave badly if redefined: %.*s\n",
            int(string_length(name_text)), string_value(name_text), int(string_length(code_text)),
            string_value(code_text));
  }
  mark_symbol_local(sc, name);
}

/* Validates ((name . params) body ...) in code for the definer op. */
static void check_define_macro(zv_scheme *sc, opcode_t op, zv_pointer form) {
  zv_pointer caller = cur_op_to_caller(sc, op), code = sc->code;
  if (!is_pair(code)) macro_syntax_error(sc, "~A name missing (stray dot?): ~A", caller, code);
  zv_pointer head = car(code);
  if (!is_pair(head)) wrong_type_error_nr(sc, caller, 1, head, text(sc, "a list: (name ...)"));
  zv_pointer name = car(head);
  if (!is_symbol(name)) macro_syntax_error(sc, "~A: ~S is not a symbol?", caller, name);
  if (has_flag(name, T_SYNTACTIC)) macro_syntactic_name(sc, name);
  if (is_constant_symbol(sc, name)) macro_syntax_error(sc, "~A: ~S is constant", caller, name);
  if (!is_pair(cdr(code))) macro_syntax_error(sc, "~A ~A, but no body?", caller, name);
  zv_pointer params = cdr(head);
  if (!is_pair(params) && !is_null(params) && !is_symbol(params))
    macro_syntax_error(sc, "macro ~A argument list is ~S?", name, params);
  check_macro_params(sc, op, caller, head, false, form);
}

/* The six definers, checked at every evaluation: the macro is made and bound. */
static goto_t run_define_macro(zv_scheme *sc) {
  opcode_t op = sc->cur_op;
  zv_pointer form = sc->code;
  sc->code = cdr(form);
  check_define_macro(sc, op, form);
  if (is_let(sc->curlet) && is_immutable(sc->curlet))
    macro_syntax_error(sc, "define-macro ~S: let is immutable", caar(sc->code));
  sc->value = make_macro(sc, op, true);
  return goto_start;
}

/* Validates (params body ...) in code for the anonymous form op. */
static void check_macro(zv_scheme *sc, opcode_t op, zv_pointer form) {
  zv_pointer caller = cur_op_to_caller(sc, op), code = sc->code;
  if (!is_pair(code)) macro_syntax_error(sc, "~A name missing (stray dot?): ~A", caller, code);
  zv_pointer params = car(code);
  if (!is_pair(cdr(code))) macro_syntax_error(sc, "(~A ~A) has no body?", caller, params);
  if (!is_pair(params) && !is_null(params) && !is_symbol(params))
    macro_syntax_error(sc, "macro argument list is ~S?", params);
  check_macro_params(sc, op, caller, code, true, form);
  set_flag(code, T_MACRO_CODE_CHECKED);
}

/* macro, macro*, bacro, bacro*: checked once, a new unbound macro each time. */
static goto_t run_macro(zv_scheme *sc) {
  opcode_t op = sc->cur_op;
  zv_pointer form = sc->code;
  sc->code = cdr(form);
  if (!is_pair(sc->code) || !has_flag(sc->code, T_MACRO_CODE_CHECKED)) check_macro(sc, op, form);
  sc->value = make_macro(sc, op, false);
  return goto_start;
}

/* ---- applying macros ---- */

goto_t op_macro_d(zv_scheme *sc, uint8_t macro_type) {
  zv_pointer code = sc->code, head = car(code);
  zv_pointer mac = lookup(sc, head);
  if (!mac) mac = unbound_variable(sc, head);
  if (type(mac) != macro_type) {
    /* the head names something else now: the site is resolved again for it
     * (value keeps it reachable, it may come from the unbound-variable hook);
     * while the resolvers are off, the call is classified afresh */
    sc->value = mac;
    if (family_on(FAMILY_UNKNOWN_CALL_SITES)) return unknown_any(sc, mac, code) ? goto_eval : goto_start;
    sc->last_function = mac;
    set_optimize_op(code, OP_UNOPT);
    return goto_eval;
  }
  sc->args = cdr(code);
  sc->code = mac;
  return goto_apply;
}

/* One expansion's value joins the values so far (newest first); several
 * values from one expansion join them one by one. */
static zv_pointer add_expansion_value(zv_scheme *sc) {
  if (is_multiple_value(sc->value)) return revappend(sc, sc->value, sc->args);
  return cons(sc, sc->value, sc->args);
}

bool op_eval_macro_mv(zv_scheme *sc) {
  if (is_null(sc->code)) {
    sc->args = proper_list_reverse_in_place(sc, add_expansion_value(sc));
    return false;
  }
  check_stack_size(sc);
  sc->args = add_expansion_value(sc);
  push_stack(sc, OP_EVAL_MACRO_MV, sc->args, cdr(sc->code));
  sc->code = car(sc->code);
  return true;
}

/* ---- macroexpand ---- */

goto_t macroexpand(zv_scheme *sc) {
  zv_pointer mac = sc->code;
  switch (type(mac)) {
  case T_MACRO:
  case T_BACRO:
    check_stack_size(sc);
    sc->curlet = make_let(sc, (type(mac) == T_MACRO) ? closure_let(mac) : sc->curlet);
    return goto_apply_lambda;
  case T_MACRO_STAR:
  case T_BACRO_STAR:
    check_stack_size(sc);
    sc->curlet = make_let(sc, (type(mac) == T_MACRO_STAR) ? closure_let(mac) : sc->curlet);
    apply_macro_star_1(sc);
    return goto_begin;
  case T_C_MACRO:
    check_c_function_args(sc, mac, sc->args);
    sc->value = c_function_call(mac)(sc, sc->args);
    return goto_start;
  default:
    macro_syntax_error(sc, "macroexpand argument is not a macro call: ~A", sc->args);
  }
}

/* (macroexpand (m arg ...)): the expansion, not evaluated. */
static goto_t run_macroexpand(zv_scheme *sc) {
  zv_pointer form = sc->code;
  sc->code = cdr(form);
  if (!is_pair(sc->code) || !is_pair(car(sc->code)))
    macro_syntax_error(sc, "macroexpand argument is not a macro call: ~A", form);
  if (!is_null(cdr(sc->code))) macro_syntax_error(sc, "macroexpand: too many arguments: ~A", form);
  zv_pointer call = car(sc->code), m = car(call);
  if (is_pair(m)) {
    check_stack_size(sc);
    push_stack_no_args(sc, OP_MACROEXPAND_1, sc->code);
    sc->code = m;
    return goto_eval;
  }
  sc->args = cdr(call);
  if (!is_pair(sc->args) && !is_null(sc->args))
    macro_syntax_error(sc, "can't macroexpand ~S: the macro's argument list is not a list", call);
  zv_pointer mac = m;
  if (is_symbol(m)) {
    mac = lookup(sc, m);
    if (!mac) mac = unbound_variable(sc, m);
  } else if (!is_any_macro(m))
    macro_syntax_error(sc, "macroexpand argument is not a macro call: ~A", sc->code);
  sc->code = mac;
  return macroexpand(sc);
}

goto_t op_macroexpand_1(zv_scheme *sc) {
  sc->args = cdar(sc->code);
  sc->code = sc->value;
  return macroexpand(sc);
}

/* ---- read-time expansions ---- */

goto_t op_finish_expansion(zv_scheme *sc) {
  if (sc->value == sc->no_value) {
    /* (values): inside a list being read the expansion contributes nothing */
    if (stack_depth(sc) >= FRAME_WORDS && stack_top_op(sc) == OP_READ_LIST) {
      sc->stack_end[-1] = op_to_word(OP_READ_NEXT);
      return goto_start;
    }
    return goto_pop_read_list;
  }
  if (is_pair(sc->value)) sc->value = copy_body(sc, sc->value);
  return goto_pop_read_list;
}

/* ---- start-up ---- */

void init_macro_checkers(void) {
  static const opcode_t definers[] = {OP_DEFINE_MACRO,     OP_DEFINE_MACRO_STAR,     OP_DEFINE_BACRO,
                                      OP_DEFINE_BACRO_STAR, OP_DEFINE_EXPANSION,     OP_DEFINE_EXPANSION_STAR};
  for (opcode_t op : definers) set_syntax_checker(op, run_define_macro);
  static const opcode_t anonymous[] = {OP_MACRO, OP_MACRO_STAR, OP_BACRO, OP_BACRO_STAR};
  for (opcode_t op : anonymous) set_syntax_checker(op, run_macro);
  set_syntax_checker(OP_MACROEXPAND, run_macroexpand);
}
