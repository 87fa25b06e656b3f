/* The evaluator loop: one switch over cur_op; classification of new forms,
 * generic argument evaluation, application by type, bodies and the begin hook.
 * Steps keep no state outside the registers and the stack, so a jump may leave at any step. */
#include "eval/eval.h"

#include <string.h>

#include "core/cell.h"
#include "core/constants.h"
#include "core/heap.h"
#include "core/lets.h"
#include "core/scratch.h"
#include "core/stacks.h"
#include "core/symbols.h"
#include "data/chars.h"
#include "data/hash_tables.h"
#include "data/lists.h"
#include "data/numbers.h"
#include "data/string_ops.h"
#include "data/strings.h"
#include "data/vectors.h"
#include "optimizer/steps.h"
#include "eval/c_objects.h"
#include "eval/error.h"
#include "eval/errors_internal.h"
#include "eval/eval_internal.h"
#include "eval/forms.h"
#include "eval/forms_more.h"
#include "eval/do_loops.h"
#include "eval/lambda_star.h"
#include "core/continuations.h"
#include "eval/values.h"
#include "eval/setters.h"
#include "eval/sort_steps.h"
#include "core/opcodes.h"
#include "eval/profile.h"
#include "io/format.h"
#include "io/ports.h"
#include "io/read.h"
#include "io/tokens.h"
#include "optimizer/families.h"

/* ---- raising errors ---- */


[[noreturn]] __attribute__((cold, noinline)) static void syntax_error_1(zv_scheme *sc, const char *ctrl,
                                                                         zv_pointer x) {
  raise_error(sc, sc->syntax_error_symbol, set_elist_2(sc, text(sc, ctrl), x));
}

/* Argument-count errors whose message shows (f arg ...): ctrl takes f twice and args. */
[[noreturn]] __attribute__((cold, noinline)) static void arity_error(zv_scheme *sc, const char *ctrl,
                                                                      zv_pointer f, zv_pointer args) {
  raise_error(sc, sc->wrong_number_of_args_symbol, set_elist_4(sc, text(sc, ctrl), f, f, args));
}

/* The error for applying what cannot be applied, naming the whole call: the
 * fast paths apply from the call in code, the general path from the call
 * kept beside the op stack entry it popped. */
/* The innermost call within form (quoted data left out) whose head is a
 * variable now bound to obj and whose argument count is n: a fast step's
 * form holds the calls its fx arguments made, and the failing one is named. */
static zv_pointer call_of_within(zv_scheme *sc, zv_pointer form, zv_pointer obj, zv_int n, int depth) {
  if (!is_pair(form) || depth > 64 || car(form) == sc->quote_symbol) return nullptr;
  for (zv_pointer p = form; is_pair(p); p = cdr(p))
    if (zv_pointer inner = call_of_within(sc, car(p), obj, n, depth + 1)) return inner;
  if (!is_symbol(car(form)) || proper_list_length(cdr(form)) != n) return nullptr;
  zv_pointer slot = lookup_slot_from(car(form), sc->curlet);
  return (is_slot(slot) && slot_value(slot) == obj) ? form : nullptr;
}

[[noreturn]] __attribute__((cold, noinline)) void apply_error(zv_scheme *sc, zv_pointer obj, zv_pointer args) {
  zv_pointer form = is_pair(sc->code) ? sc->code : applied_call(sc, obj);
  if (!form) form = (sc->cur_code && is_pair(sc->cur_code)) ? current_code(sc) : sc->code;
  if (is_pair(form))
    if (zv_pointer inner = call_of_within(sc, form, obj, proper_list_length(args), 0)) form = inner;
  if (is_null(obj))
    raise_error(sc, sc->syntax_error_symbol,
               set_elist_3(sc, text(sc, "attempt to apply nil to ~S in ~S?"), args, form));
  raise_error(sc, sc->syntax_error_symbol,
             set_elist_5(sc, text(sc, "attempt to apply ~A ~S to ~S in ~S?"), prepackaged_type_name(sc, obj), obj,
                         args, form));
}

/* ---- helpers of the loop ---- */

/* syntax-error for cyclic code, else the stack grows. */
static void check_for_cyclic_code(zv_scheme *sc, zv_pointer code) {
  if (tree_is_cyclic(sc, code)) syntax_error_1(sc, "attempt to evaluate a circular list: ~A", code);
  resize_stack(sc);
}

/* ---- the checkers of special forms ---- */

static syntax_checker_t syntax_checkers[NUM_OPS];

static bool is_checked_syntax_op(opcode_t op) {
  switch (op) {
#define ZV_SYNTAX_CASE(op) case op:
    ZV_CHECKED_SYNTAX_OPS(ZV_SYNTAX_CASE)
#undef ZV_SYNTAX_CASE
    return true;
  default:
    return false;
  }
}

void set_syntax_checker(opcode_t op, syntax_checker_t checker) {
  if (is_checked_syntax_op(op)) syntax_checkers[op] = checker;
}

syntax_checker_t syntax_checker(opcode_t op) { return is_checked_syntax_op(op) ? syntax_checkers[op] : nullptr; }


/* Start-up installs a checker for every checked special form. */
static inline goto_t run_syntax_checker(zv_scheme *sc) { return syntax_checkers[sc->cur_op](sc); }

/* ---- the unknown operator ---- */

/* cur_op names no operation this loop can run. */
[[noreturn]] __attribute__((cold, noinline)) static void unknown_operator(zv_scheme *sc) {
  opcode_t op = sc->cur_op;
  zv_pointer form = (sc->cur_code && is_pair(sc->cur_code)) ? current_code(sc) : sc->F;
  zv_pointer type = make_symbol(sc, "unknown-operator");
  zv_pointer num = make_integer(sc, zv_int(op));
  if (op >= 0 && op < NUM_OPS)
    raise_error(sc, type,
                set_elist_4(sc, text(sc, "unknown operator: ~D (~A) in ~A"), num, text(sc, op_names[op]), form));
  raise_error(sc, type, set_elist_3(sc, text(sc, "unknown operator: ~D in ~A"), num, form));
}

/* A step returned a continuation point that the loop has no label for: an
 * internal fault, reported as an error rather than run on. */
[[noreturn]] __attribute__((cold, noinline)) static void unhandled_goto(zv_scheme *sc, goto_t g) {
  static const char *const names[] = {"goto_start", "goto_begin", "fall_through", "goto_do_end_clauses",
                                      "goto_safe_do_end_clauses", "goto_eval", "goto_apply_lambda",
                                      "goto_do_end", "goto_top_no_pop", "goto_apply", "goto_eval_args",
                                      "goto_eval_args_top", "goto_do_unchecked", "goto_pop_read_list",
                                      "goto_read_tok", "goto_feed_to"};
  const char *name = (g >= goto_start && g <= goto_feed_to) ? names[g] : "an unknown continuation point";
  raise_error(sc, make_symbol(sc, "unknown-operator"),
              set_elist_2(sc, text(sc, "no step continues at ~A"), text(sc, name)));
}

/* ---- looking values up ---- */

/* The syntax cell a syntactic symbol names at top level, or null. */
static inline zv_pointer global_syntax(zv_pointer sym) {
  zv_pointer slot = global_slot(sym);
  if (!is_slot(slot)) return nullptr;
  zv_pointer v = slot_value(slot);
  return (type(v) == T_SYNTAX) ? v : nullptr;
}

static inline bool is_syntactic_symbol(zv_pointer p) { return is_symbol(p) && has_flag(p, T_SYNTACTIC); }

/* The operation of a form led by a syntax keyword: the one stored in the
 * form when it is already a special form, else the keyword's own. */
static inline opcode_t syntax_form_op(zv_pointer form, zv_pointer syn) {
  if (is_syntactic_pair(form) && optimize_op(form) != OP_UNOPT) return optimize_op(form);
  return syntax_opcode(syn);
}

/* ---- classification of forms ---- */

/* The lambda shapes of ((lambda params body ...) arg ...): true when the call
 * got OP_F, or the optimizer's code for one or two fx-computed arguments, and
 * is to be evaluated by that code now; else a lambda with a parameter list
 * gets OP_F_NP. A dotted argument list gets none: the general call reports it. */
static bool lambda_call_shape(zv_scheme *sc, zv_pointer code, zv_pointer head, zv_pointer args) {
  if (!zv_is_proper_list(sc, args)) return false;
  if (!is_pair(cdr(head)) || !is_pair(cddr(head)) || !zv_is_proper_list(sc, cddr(head))) return false;
  set_opt3(code, cddr(head));
  zv_pointer params = cadr(head);
  if (is_null(params) && is_null(args)) {
    set_form_op(code, OP_F);
    return true;
  }
  if (!is_pair(params)) return false;
  if (lambda_call_choice(sc, code, head, args)) return true;
  set_form_op(code, OP_F_NP);
  return false;
}

/* A call whose head is itself a form. */
static goto_t eval_car_pair(zv_scheme *sc) {
  zv_pointer code = sc->code, head = car(code), args = cdr(code), g = car(head);
  if (sc->stack_end >= sc->stack_resize_trigger) check_for_cyclic_code(sc, code);

  zv_pointer syn = is_syntactic_symbol(g) ? global_syntax(g) : nullptr;
  if (syn) {
    if (!has_flag(code, T_NO_INT_OPT)) {
      if (g == sc->lambda_symbol && lambda_call_shape(sc, code, head, args)) return goto_eval;
      set_flag(code, T_NO_INT_OPT);
    }
    /* a malformed quote is applied as it stands; a quoted syntactic symbol
     * is applied as that symbol */
    if (g == sc->quote_symbol) {
      if (!is_pair(cdr(head))) apply_error(sc, head, args);
      if (is_syntactic_symbol(cadr(head))) apply_error(sc, cadr(head), args);
    }
    push_stack_no_args(sc, OP_EVAL_ARGS, code);
    sc->code = head;
    if (!has_flag(head, T_NO_OPT)) {
      if (g == sc->if_symbol && is_pair(args) && (is_null(cdr(args)) || (is_pair(cdr(args)) && is_null(cddr(args))))) {
        check_if(sc, head);
        if (fx_head_call(sc, code, head, args)) return goto_eval;
      }
      set_flag(head, T_NO_OPT);
    }
    sc->cur_op = syntax_form_op(head, syn);
    set_syntactic_pair(head, sc->cur_op);
    return goto_top_no_pop;
  }

  push_stack_no_args(sc, OP_EVAL_ARGS, code);
  if (is_pair(args) && is_optimized(head)) {
    if (fx_head_call(sc, code, head, args)) {
      sc->code = head;
      return goto_eval;
    }
  }
  if (is_pair(args) && is_null(cdr(args)) && is_symbol(car(args))) {
    set_opt3(code, car(args));
    set_form_op(code, OP_P_S);
  } else
    set_form_op(code, OP_PAIR_PAIR);
  push_stack_no_args(sc, OP_EVAL_ARGS, head);
  sc->code = g;
  return goto_eval;
}

/* OP_UNOPT: classifies the form in code by its head, stores the operation
 * that later evaluations dispatch on, and carries on evaluating it. */
static goto_t trailers(zv_scheme *sc) {
  zv_pointer code = sc->code;
  /* Only calls and forms are recorded: a later run of the same code takes
   * its stored operation and records nothing, and an unbound variable's
   * message names the form that reads it either way. */
  if (is_pair(code)) set_current_code(sc, code);
  if (!is_pair(code)) {
    if (is_symbol(code)) {
      sc->value = lookup_checked(sc, code);
      set_form_op(code, is_keyword(code) ? OP_CON : OP_SYM);
    } else {
      sc->value = code;
      /* Permanent constants (small integers, characters ...) may be shared
       * by every interpreter of the process: they are never written. */
      if (in_heap(code)) set_form_op(code, OP_CON);
    }
    return goto_start;
  }
  zv_pointer head = car(code);
  switch (type(head)) {
  case T_PAIR:
    return eval_car_pair(sc);
  case T_SYNTAX:
    sc->cur_op = syntax_opcode(head);
    set_syntactic_pair(code, sc->cur_op);
    return goto_top_no_pop;
  case T_SYMBOL:
    if (has_flag(head, T_SYNTACTIC)) {
      zv_pointer syn = global_syntax(head);
      if (syn) {
        sc->cur_op = syntax_form_op(code, syn);
        set_syntactic_pair(code, sc->cur_op);
        return goto_top_no_pop;
      }
    }
    sc->value = head_value(sc, head);
    set_form_op(code, OP_PAIR_SYM);
    return goto_eval_args_top;
  default:
    sc->value = head;
    set_form_op(code, OP_PAIR_ANY);
    return goto_eval_args_top;
  }
}

/* OP_PAIR_PAIR: the head form's own head is evaluated, the head form applied
 * to its arguments, then the result applied to the call's arguments. */
static void op_pair_pair(zv_scheme *sc) {
  if (sc->stack_end >= sc->stack_resize_trigger - 2 * FRAME_WORDS) {
    check_for_cyclic_code(sc, sc->code);
    resize_stack(sc);
  }
  push_stack_no_args(sc, OP_EVAL_ARGS, sc->code);
  push_stack_no_args(sc, OP_EVAL_ARGS, car(sc->code));
  sc->code = caar(sc->code);
}

/* ---- argument evaluation ---- */

/* The function in value takes its arguments unevaluated: a macro gets the
 * argument forms (true: APPLY); a syntax cell runs its form's operation
 * (false: TOP_NO_POP). */
static bool eval_args_no_eval_args(zv_scheme *sc) {
  zv_pointer f = sc->value, code = sc->code;
  if (is_any_macro(f)) {
    if (!zv_is_proper_list(sc, cdr(code))) syntax_error_1(sc, "improper list of arguments: ~S", code);
    sc->args = cdr(code);
    if (is_symbol(car(code))) {
      if (type(f) == T_MACRO)
        set_form_op(code, OP_MACRO_D);
      else if (type(f) == T_MACRO_STAR)
        set_form_op(code, OP_MACRO_STAR_D);
    }
    sc->code = f;
    return true;
  }
  if (is_symbol(car(code)) && !is_syntactic_pair(code)) {
    /* A symbol that is not flagged syntactic has been bound locally (or
     * never named a special form): the same form may run where it names a
     * variable (a body made by eval in a let binding the name, a macro's
     * expansion). It stays a call whose head is looked up each run, and a
     * new form led by the same symbol runs as the special form now. */
    sc->code = cons(sc, car(code), cdr(code));
    sc->cur_op = syntax_opcode(f);
    set_syntactic_pair(sc->code, sc->cur_op);
    return false;
  }
  sc->cur_op = syntax_form_op(code, f);
  set_syntactic_pair(code, sc->cur_op);
  return false;
}

/* The call whose arguments are being gathered: beside its function on top of
 * the op stack, or nil when the function came some other way (a setter's
 * arguments). Its argument frames keep it in their code word, so that a
 * stack trace shows the call that waits on the argument. */
static inline zv_pointer gathering_call(zv_scheme *sc) { return sc->op_stack_now[sc->op_stack_size - 1]; }

/* The next argument is a form: push the frame that resumes after it. An
 * argument still to do after it (the rest of the list, or the last atom)
 * waits at the head of the list of values gathered so far; the resume step
 * puts the form's value in that pair. */
static void eval_args_pair_car(zv_scheme *sc) {
  zv_pointer code = sc->code, rest = cdr(code);
  if (sc->stack_end >= sc->stack_resize_trigger) check_for_cyclic_code(sc, code);
  if (is_null(rest))
    push_stack(sc, OP_EVAL_ARGS2, sc->args, gathering_call(sc));
  else if (!is_pair(rest))
    improper_arglist_error(sc); /* the form before the tail is not run: it stays in code */
  else {
    bool last_atom = is_null(cdr(rest)) && !is_pair(car(rest));
    sc->args = cons(sc, last_atom ? car(rest) : rest, sc->args);
    push_stack(sc, last_atom ? OP_EVAL_ARGS3 : OP_EVAL_ARGS4, sc->args, gathering_call(sc));
  }
  sc->code = car(code);
}

/* The list of values in call order: (value . args) turned around. */
static inline zv_pointer args_with_value(zv_scheme *sc) {
  return is_null(sc->args) ? cons(sc, sc->value, sc->nil) : proper_list_reverse_in_place(sc, cons(sc, sc->value, sc->args));
}

/* The argument a, an atom, is the last: finish the list. */
static void eval_last_arg(zv_scheme *sc, zv_pointer a) {
  if (!is_null(cdr(sc->code))) improper_arglist_error(sc); /* a stays in code, not taken */
  sc->value = is_symbol(a) ? lookup_checked(sc, a) : a;
  sc->args = args_with_value(sc);
  sc->code = pop_op_stack(sc);
}

/* value holds the previous atom's value and code the one argument left:
 * true when it is a form to evaluate (EVAL), false when the list is done (APPLY). */
static bool eval_args_last_arg(zv_scheme *sc) {
  zv_pointer last = car(sc->code);
  sc->args = cons(sc, sc->value, sc->args);
  if (is_pair(last)) {
    if (sc->stack_end >= sc->stack_resize_trigger) check_for_cyclic_code(sc, sc->code);
    push_stack(sc, OP_EVAL_ARGS2, sc->args, gathering_call(sc));
    sc->code = last;
    return true;
  }
  sc->value = is_symbol(last) ? lookup_checked(sc, last) : last;
  sc->args = proper_list_reverse_in_place(sc, cons(sc, sc->value, sc->args));
  sc->code = pop_op_stack(sc);
  return false;
}

/* The resume steps after a form argument; each leaves code = the function
 * and args = the values in order. */
static void op_eval_args2(zv_scheme *sc) {
  sc->code = pop_op_stack(sc);
  sc->args = args_with_value(sc);
}

/* The last argument, an atom, waits at the head of args; it is in code
 * while it is looked up, as when no form came before it. */
static void op_eval_args3(zv_scheme *sc) {
  zv_pointer last = car(sc->args);
  set_car(sc->args, sc->value);
  sc->code = last;
  sc->value = is_symbol(last) ? lookup_checked(sc, last) : last;
  sc->args = proper_list_reverse_in_place(sc, cons(sc, sc->value, sc->args));
  sc->code = pop_op_stack(sc);
}

/* The arguments still to do wait at the head of args: code becomes them. */
static inline void op_eval_args4(zv_scheme *sc) {
  sc->code = car(sc->args);
  set_car(sc->args, sc->value);
}

/* ---- application by type ---- */

/* The argument-count tests of C functions and C macros. The count stops one
 * past the most the function takes, so a circular list cannot hang it. */
static inline void check_c_function_arity(zv_scheme *sc, zv_pointer f, zv_pointer args) {
  zv_int req = f->object.fnc.required_args, all = f->object.fnc.all_args;
  zv_int limit = (all >= MAX_ARITY) ? req : all + 1;
  zv_int n = 0;
  for (zv_pointer p = args; is_pair(p) && n < limit; p = cdr(p)) n++;
  if (n < req) arity_error(sc, "~A: not enough arguments: (~A~{~^ ~S~})", f, args);
  if (all < MAX_ARITY && n > all) arity_error(sc, "~A: too many arguments: (~A~{~^ ~S~})", f, args);
}

static inline void apply_c_function(zv_scheme *sc) {
  check_c_function_arity(sc, sc->code, sc->args);
  sc->value = sc->code->object.fnc.ff(sc, sc->args);
}

static void apply_c_function_star(zv_scheme *sc) {
  sc->value = sc->code->object.fnc.ff(sc, set_c_function_star_args(sc));
}

/* The C macro's expansion goes to code, for EVAL. */
static void apply_c_macro(zv_scheme *sc) {
  check_c_function_arity(sc, sc->code, sc->args);
  sc->code = sc->code->object.fnc.ff(sc, sc->args);
}

static inline void apply_closure(zv_scheme *sc) {
  check_stack_size(sc);
  sc->curlet = make_let(sc, closure_let(sc->code));
}

/* True: a default expression waits in code (EVAL); false: code is the body (BEGIN). */
static bool apply_closure_star(zv_scheme *sc) {
  if (has_flag(sc->code, T_SAFE_CLOSURE)) return apply_safe_closure_star_1(sc);
  check_stack_size(sc);
  sc->curlet = make_let_slowly(sc, closure_let(sc->code));
  return apply_unsafe_closure_star_1(sc);
}

/* Macros and bacros: the expansion is evaluated by the OP_EVAL_MACRO frame in
 * the caller's let; the body runs in a new let over the macro's let (a
 * macro) or over the caller's let (a bacro). */
static void apply_macro_1(zv_scheme *sc, zv_pointer outlet) {
  check_stack_size(sc);
  push_stack_op_let(sc, OP_EVAL_MACRO);
  sc->curlet = make_let(sc, outlet);
  transfer_macro_info(sc, sc->code);
}

static void apply_syntax(zv_scheme *sc) {
  zv_pointer syn = sc->code, args = sc->args;
  zv_int n = 0;
  if (is_pair(args)) {
    n = zv_list_length(sc, args);
    if (n == 0) syntax_error_1(sc, "attempt to evaluate a circular list: ~S", args);
    if (sc->safety > 0 && tree_is_cyclic(sc, args))
      raise_error(sc, sc->syntax_error_symbol, set_elist_3(sc, text(sc, "apply ~S: body is circular: ~S"), syn, args));
  }
  if (n < syn->object.syn.min_args) arity_error(sc, "~A: not enough arguments: (~A~{~^ ~S~})", syn, args);
  if (syn->object.syn.max_args != -1 && n > syn->object.syn.max_args)
    arity_error(sc, "~A: too many arguments: (~A~{~^ ~S~})", syn, args);
  sc->cur_op = syntax_opcode(syn);
  sc->code = cons(sc, syn, args);
  set_syntactic_pair(sc->code, sc->cur_op);
}

static void apply_vector(zv_scheme *sc) {
  zv_pointer v = sc->code, args = sc->args;
  if (!is_pair(args))
    raise_error(sc, sc->wrong_number_of_args_symbol, set_elist_2(sc, text(sc, "vector ref: no index: (~A)"), v));
  zv_pointer index = car(args);
  if (is_null(cdr(args)) && is_integer(index) && vector_has_one_dimension(v)) {
    zv_int i = integer(index);
    if (i >= 0 && i < v->object.vector.length)
      sc->value = v->object.vector.vget(sc, v, i);
    else
      out_of_range_error_prepackaged(sc, symbol_name_cell(sc->vector_ref_symbol), small_ints[2], index,
                                     (i < 0) ? its_negative_string : its_too_large_string);
  } else
    sc->value = vector_ref_1(sc, v, args);
}

static void apply_string(zv_scheme *sc) {
  zv_pointer s = sc->code, args = sc->args;
  if (!is_pair(args))
    raise_error(sc, sc->wrong_number_of_args_symbol,
               set_elist_3(sc, text(sc, "string ref: no index: (~S~{~^ ~S~})"), s, args));
  if (!is_null(cdr(args)))
    raise_error(sc, sc->wrong_number_of_args_symbol,
               set_elist_3(sc, text(sc, "string ref: too many indices: (~S~{~^ ~S~})"), s, args));
  zv_pointer index = car(args);
  if (is_integer(index) && integer(index) >= 0 && integer(index) < string_length(s))
    sc->value = chars[uint8_t(string_value(s)[integer(index)])];
  else
    sc->value = string_ref_1(sc, s, index, sc->string_ref_symbol);
}

static void apply_hash_table(zv_scheme *sc) {
  zv_pointer table = sc->code, args = sc->args;
  if (!is_pair(args))
    raise_error(sc, sc->wrong_number_of_args_symbol, set_elist_2(sc, text(sc, "hash-table ref: no key: (~S)"), table));
  sc->value = implicit_index(sc, table, args);
}

static void apply_let(zv_scheme *sc) {
  zv_pointer e = sc->code, args = sc->args;
  if (!is_pair(args))
    raise_error(sc, sc->wrong_number_of_args_symbol, set_elist_2(sc, text(sc, "let ref: no field: (~S)"), e));
  sc->value = implicit_index(sc, e, args);
}

/* True: a multiple-values list became a call of its first value (APPLY). */
static bool apply_pair(zv_scheme *sc) {
  zv_pointer lst = sc->code;
  if (has_flag(lst, T_VALUES)) {
    sc->x = lst;
    sc->code = car(lst);
    if (is_pair(cdr(lst))) sc->args = pair_append(sc, cdr(sc->x), sc->args);
    sc->x = sc->nil;
    return true;
  }
  if (!is_pair(sc->args))
    raise_error(sc, sc->wrong_number_of_args_symbol, set_elist_2(sc, text(sc, "list ref: no index: (~S)"), lst));
  sc->value = implicit_index(sc, lst, sc->args);
  return false;
}

static void apply_iterator(zv_scheme *sc) {
  zv_pointer it = sc->code;
  if (!is_null(sc->args))
    raise_error(sc, sc->wrong_number_of_args_symbol,
               set_elist_3(sc, text(sc, "iterator takes no arguments: (~A~{~^ ~S~})"), it, sc->args));
  sc->value = it->object.iter.next(sc, it);
}

/* An anonymous closure is named by the call it is applied from. */
[[noreturn]] __attribute__((cold, noinline)) static void closure_arity_error(zv_scheme *sc, const char *ctrl) {
  zv_pointer f = sc->code, name = closure_name(sc, f);
  if (!is_symbol(name))
    if (zv_pointer call = applied_call(sc, f)) name = call;
  raise_error(sc, sc->wrong_number_of_args_symbol, set_elist_4(sc, text(sc, ctrl), name, closure_args(f), sc->args));
}

/* APPLY_LAMBDA: the closure or macro in code binds its parameters to args in
 * curlet, in parameter order; then code is its body. */
[[gnu::always_inline]] static inline void apply_lambda(zv_scheme *sc) {
  zv_pointer e = sc->curlet, params = closure_args(sc->code), a = sc->args, last = nullptr;
  for (; is_pair(params); params = cdr(params), a = cdr(a)) {
    if (!is_pair(a)) closure_arity_error(sc, "~S: not enough arguments: ((lambda ~S ...)~{~^ ~S~})");
    last = bind_parameter(sc, e, last, car(params), car(a));
  }
  if (is_symbol(params)) {
    /* A lent-out scratch list is reused by the next call: the rest
     * parameter gets a copy instead, kept in args (whose other values are
     * bound already) while its slot is made. */
    if (is_pair(a) && (!in_heap(sc->args) || safe_list_is_in_use(sc->args) || !in_heap(a))) {
      a = copy_proper_list(sc, a);
      sc->args = a;
    }
    bind_parameter(sc, e, last, params, a);
  }
  else if (!is_null(a))
    closure_arity_error(sc, "~S: too many arguments: ((lambda ~S ...)~{~^ ~S~})");
  sc->code = closure_body(sc->code);
}

/* OP_EVAL_MACRO: evaluate the expansion in value (each of several, in turn). */
static void op_eval_macro(zv_scheme *sc) {
  if (is_multiple_value(sc->value)) {
    push_stack(sc, OP_EVAL_MACRO_MV, sc->nil, cdr(sc->value));
    sc->code = car(sc->value);
  } else
    sc->code = sc->value;
}

/* ---- bodies, the begin hook and quitting ---- */

/* OP_BEGIN, the first evaluation of a begin form. */
static bool op_begin(zv_scheme *sc) {
  zv_pointer form = sc->code, body = cdr(form);
  if (!zv_is_proper_list(sc, body)) syntax_error_1(sc, "unexpected dot? ~A", form);
  if (is_null(body)) {
    sc->value = sc->nil;
    return false;
  }
  set_syntactic_pair(form, (is_pair(cdr(body)) && is_null(cddr(body))) ? OP_BEGIN_2_UNCHECKED : OP_BEGIN_UNCHECKED);
  sc->code = body;
  return true;
}

/* Runs the host's hook above a barrier frame; true when it asks to stop. */
static bool call_begin_hook(zv_scheme *sc) {
  bool stop = false;
  opcode_t op = sc->cur_op;
  sc->cur_op = OP_BARRIER;
  push_stack_direct(sc, OP_BARRIER);
  sc->begin_hook(sc, &stop);
  if (stop) return true;
  pop_stack(sc);
  sc->cur_op = op;
  return false;
}

static inline void set_owlet_slot(zv_pointer slot, zv_pointer value) {
  if (slot && is_slot(slot)) slot_set_value(slot, value);
}

/* The owlet's line and position slots hold integers updated in place; a
 * shared integer is replaced instead of changed. */
static void set_owlet_integer(zv_scheme *sc, zv_pointer slot, zv_int n) {
  if (!slot || !is_slot(slot)) return;
  zv_pointer x = slot_value(slot);
  if (is_integer(x) && has_flag(x, T_MUTABLE))
    set_integer(x, n);
  else
    slot_set_value(slot, make_integer(sc, n));
}

/* The hook asked to stop before form (the rest of a body, the next form
 * first), data being the value of the form finished before it: the owlet
 * records where, value becomes the symbol begin-hook-interrupt, and the
 * evaluation is abandoned. It leaves through the outermost entry, which
 * returns that symbol, as an uncaught error leaves (no catch is searched,
 * *error-hook* does not run): from a run nested in C code (a method, a
 * comparator, a native loop) nothing of the C code goes on. Only with no
 * jump point held does it return, after zv_quit: the evaluator loop then
 * returns. */
static void stop_at_begin_hook(zv_scheme *sc, zv_pointer form, zv_pointer data) {
  set_owlet_slot(sc->error_type, sc->F);
  set_owlet_slot(sc->error_data, data);
  set_owlet_slot(sc->error_code, form);
  if (is_pair(form) && pair_has_location(form)) {
    uint64_t loc = pair_location(form);
    uint32_t file = location_file(loc);
    set_owlet_integer(sc, sc->error_line, location_line(loc));
    set_owlet_integer(sc, sc->error_position, location_position(loc));
    set_owlet_slot(sc->error_file, (sc->file_names && int32_t(file) <= sc->file_names_top) ? sc->file_names[file] : sc->F);
  } else {
    set_owlet_integer(sc, sc->error_line, 0);
    set_owlet_integer(sc, sc->error_position, 0);
    set_owlet_slot(sc->error_file, sc->F);
  }
  set_owlet_slot(sc->error_history, sc->F);
  if (sc->owlet) let_set_outlet(sc->owlet, sc->curlet);
  sc->value = make_symbol(sc, "begin-hook-interrupt");
  if (sc->longjmp_ok && sc->goto_start) {
    pop_input_port(sc);
    pass_jump_outward(sc, ERROR_JUMP, sc->goto_start);
  }
  zv_quit(sc);
}

void run_begin_hook(zv_scheme *sc, zv_pointer code, zv_pointer data) {
  /* with no jump point, nothing could leave the C code that runs the step */
  if (!sc->begin_hook || !sc->longjmp_ok) return;
  check_stack_size(sc);
  push_stack(sc, OP_GC_PROTECT, data, code);
  if (call_begin_hook(sc)) stop_at_begin_hook(sc, code, data);
  sc->stack_end -= FRAME_WORDS;
}

bool loop_ticks_out(zv_scheme *sc) {
  if (!sc->begin_hook) {
    /* while marked values lists wait, the next pass looks for them too */
    sc->loop_ticks = sc->operand_values ? 1 : LOOP_UPDATE_PASSES;
    GL_update();
  }
  /* the host may have set a hook just now */
  if (!sc->begin_hook) return false;
  sc->loop_ticks = 1;
  return true;
}

/* ---- the loop ---- */

/* An evaluation started from C (a host entry, a method, a hash-table or
 * sort! procedure) inside another one nests on the machine stack: stop
 * before it runs out. */
[[noreturn]] __attribute__((cold, noinline)) static void nested_too_deeply(zv_scheme *sc) {
  static const char msg[] = "evaluations nested too deeply: no room left on the C stack";
  zv_error(sc, make_symbol(sc, "stack-too-big"), set_elist_1(sc, wrap_string(sc, msg, sizeof(msg) - 1)));
  raise_returned(__func__);
}

zv_pointer eval_loop(zv_scheme *sc, opcode_t first_op) {
  if (machine_stack_is_low()) nested_too_deeply(sc);
  goto_t result = goto_start;
  sc->cur_op = first_op;
  goto TOP_NO_POP;

START:
  GL_update();
  pop_stack(sc, true);

TOP_NO_POP:
  GL_update();
  if (uint64_t(sc->cur_op) >= uint64_t(NUM_OPS)) [[unlikely]] {
    /* a frame marked for several values: they are delivered to it, or it
     * runs as it is */
    if (!is_marked_frame_op(sc->cur_op)) unknown_operator(sc);
    if (deliver_to_marked_frame(sc)) goto START;
  }

  /* Every code is a case below: the compiler checks it. */
#pragma GCC diagnostic push
#pragma GCC diagnostic error "-Wswitch-enum"
  switch (opcode_enum(sc->cur_op)) {
  /* ---- the loop's own points and frames ---- */
  case OP_EVAL:
    goto EVAL;
  case OP_BEGIN_NO_HOOK:
    goto BEGIN;
  case OP_GC_PROTECT:
  case OP_NO_VALUES:
  case OP_BARRIER:
  case OP_CATCH:
  case OP_CATCH_1:
  case OP_CATCH_2:
  case OP_CATCH_ALL:
    goto START;

  case OP_EVAL_DONE:
    return sc->F;
  case OP_FLUSH_VALUES:
    if (is_multiple_value(sc->value)) sc->value = sc->nil;
    return sc->F;
  case OP_ERROR_HOOK_QUIT:
    op_error_hook_quit(sc);
    if (is_multiple_value(sc->value)) sc->value = sc->nil;
    return sc->F;
  case OP_ERROR_QUIT:
    if (sc->stack_end <= sc->stack_start) stack_reset(sc);
    return sc->F;
  case OP_SPLICE_VALUES:
    sc->value = splice_in_values(sc, sc->args);
    goto START;
  case OP_DEACTIVATE_GOTO:
    if (type(sc->args) == T_GOTO) sc->args->object.rexit.active = false;
    goto START;

  /* ---- classification ---- */
  case OP_UNOPT:
    goto UNOPT;
  case OP_CLEAR_OPTS:
    if (!tree_is_cyclic(sc, sc->code)) clear_all_optimizations(sc, sc->code);
    goto UNOPT;
  case OP_SYM:
    sc->value = lookup_checked(sc, sc->code);
    goto START;
  case OP_CON:
    sc->value = sc->code;
    goto START;
  case OP_PAIR_SYM:
    sc->value = head_value(sc, car(sc->code));
    goto EVAL_ARGS_TOP;
  case OP_PAIR_ANY:
    sc->value = car(sc->code);
    goto EVAL_ARGS_TOP;
  case OP_PAIR_PAIR:
    op_pair_pair(sc);
    goto EVAL;
  /* ---- the reader and the loader ---- */
  case OP_READ_INTERNAL:
    result = op_read_internal(sc);
    goto DISPATCH;
  case OP_READ_DONE:
    result = op_read_done(sc);
    goto DISPATCH;
  case OP_READ_LIST:
    result = op_read_list(sc);
    goto DISPATCH;
  case OP_READ_NEXT:
    result = op_read_next(sc);
    goto DISPATCH;
  case OP_READ_DOT:
    result = op_read_dot(sc);
    goto DISPATCH;
  case OP_READ_QUOTE:
    result = op_read_quote(sc);
    goto DISPATCH;
  case OP_READ_QUASIQUOTE:
    result = op_read_quasiquote(sc);
    goto DISPATCH;
  case OP_READ_UNQUOTE:
    result = op_read_unquote(sc);
    goto DISPATCH;
  case OP_READ_APPLY_VALUES:
    result = op_read_apply_values(sc);
    goto DISPATCH;
  case OP_READ_VECTOR:
    result = op_read_vector(sc);
    goto DISPATCH;
  case OP_READ_BYTE_VECTOR:
    result = op_read_byte_vector(sc);
    goto DISPATCH;
  case OP_READ_INT_VECTOR:
    result = op_read_int_vector(sc);
    goto DISPATCH;
  case OP_READ_FLOAT_VECTOR:
    result = op_read_float_vector(sc);
    goto DISPATCH;
  case OP_LOAD_RETURN_IF_EOF:
    result = op_load_return_if_eof(sc);
    goto DISPATCH;
  case OP_LOAD_CLOSE_AND_POP_IF_EOF:
    result = op_load_close_and_pop_if_eof(sc);
    goto DISPATCH;
  case OP_EVAL_STRING:
    result = op_eval_string(sc);
    goto DISPATCH;

  /* ---- argument evaluation ---- */
  case OP_EVAL_ARGS:
    goto EVAL_ARGS_TOP;
  case OP_EVAL_ARGS1:
    sc->args = cons(sc, sc->value, sc->args);
    goto EVAL_ARGS;
  case OP_EVAL_ARGS2:
  case OP_EVAL_ARGS5: /* not pushed: an atom before the last form is gathered as ARGS2 frames expect */
    op_eval_args2(sc);
    goto APPLY;
  case OP_EVAL_ARGS3:
    op_eval_args3(sc);
    goto APPLY;
  case OP_EVAL_ARGS4:
    op_eval_args4(sc);
    goto EVAL_ARGS_PAIR;

  /* ---- application ---- */
  case OP_APPLY:
    goto APPLY;
  case OP_APPLY_LAMBDA:
    goto APPLY_LAMBDA;
  case OP_EVAL_MACRO:
    op_eval_macro(sc);
    goto EVAL;

  /* ---- bodies ---- */
  case OP_BEGIN:
    if (op_begin(sc)) goto BEGIN_HOOK;
    goto START;
  case OP_BEGIN_HOOK:
    goto BEGIN_HOOK;
  case OP_BEGIN_UNCHECKED:
    set_current_code(sc, sc->code);
    sc->code = cdr(sc->code);
    goto BEGIN;
  case OP_BEGIN_2_UNCHECKED:
    push_stack_no_args(sc, OP_EVAL, caddr(sc->code));
    sc->code = cadr(sc->code);
    goto EVAL;

  /* ---- catch frames made by the optimizer and dynamic-unwind ---- */
  case OP_C_CATCH:
    result = op_c_catch(sc);
    goto DISPATCH;
  case OP_C_CATCH_ALL:
    op_c_catch_all(sc);
    goto BEGIN;
  case OP_C_CATCH_ALL_O:
    op_c_catch_all(sc);
    goto EVAL;
  case OP_C_CATCH_ALL_A:
    op_c_catch_all_a(sc);
    goto START;
  case OP_DYNAMIC_UNWIND:
    op_dynamic_unwind(sc);
    goto START;
#include "eval/profile_cases.inc"

  /* ---- the general steps of the core special forms ---- */
  case OP_QUOTE_UNCHECKED:
    sc->value = cadr(sc->code);
    goto START;
  case OP_LAMBDA_UNCHECKED:
    op_lambda_unchecked(sc);
    goto START;
  case OP_LAMBDA_STAR_UNCHECKED:
    op_lambda_star_unchecked(sc);
    goto START;
  case OP_IF_UNCHECKED:
    op_if_unchecked(sc);
    goto EVAL;
  case OP_IF1:
    if (op_if1(sc)) goto EVAL;
    goto START;
  case OP_WHEN_P:
    op_when_p(sc);
    goto EVAL;
  case OP_UNLESS_P:
    op_unless_p(sc);
    goto EVAL;
  case OP_WHEN_PP:
    if (op_when_pp(sc)) goto EVAL;
    goto START;
  case OP_UNLESS_PP:
    if (op_unless_pp(sc)) goto EVAL;
    goto START;
  case OP_AND_P:
    if (op_and_p(sc)) goto EVAL;
    goto START;
  case OP_AND_P1:
    if (op_and_p1(sc)) goto EVAL;
    goto START;
  case OP_OR_P:
    if (op_or_p(sc)) goto EVAL;
    goto START;
  case OP_OR_P1:
    if (op_or_p1(sc)) goto EVAL;
    goto START;
  case OP_DEFINE_UNCHECKED:
  case OP_DEFINE_STAR_UNCHECKED:
    result = op_define_unchecked(sc);
    goto DISPATCH;
  case OP_DEFINE_CONSTANT_UNCHECKED:
    result = op_define_constant_unchecked(sc);
    goto DISPATCH;
  case OP_DEFINE_FUNCHECKED:
    define_funchecked(sc);
    goto START;
  case OP_DEFINE1:
    if (op_define1(sc)) goto APPLY;
    goto START;
  case OP_DEFINE_WITH_SETTER:
    op_define_from_setter(sc);
    goto START;
  case OP_DEFINE_CONSTANT1:
    op_define_constant1(sc);
    goto START;
  case OP_WITH_LET_UNCHECKED:
    if (op_with_let_unchecked(sc)) goto EVAL;
    goto BEGIN;
  case OP_WITH_LET1:
    op_with_let1(sc);
    goto BEGIN;
  case OP_LET_UNCHECKED:
    if (op_let_unchecked(sc)) goto BEGIN;
    goto EVAL;
  case OP_LET1:
    if (op_let1(sc)) goto BEGIN;
    goto EVAL;
  case OP_LET_NO_VARS:
    op_let_no_vars(sc);
    goto BEGIN;
  case OP_NAMED_LET:
    if (op_named_let(sc)) goto BEGIN;
    goto EVAL;
  case OP_NAMED_LET_NO_VARS:
    op_named_let_no_vars(sc);
    goto BEGIN;
  /* a call of a lambda written in place is a closure call */
  case OP_F:
    op_f(sc);
    goto CLOSURE_BODY;
  case OP_F_A:
    op_f_a(sc);
    goto CLOSURE_BODY;
  case OP_F_AA:
    op_f_aa(sc);
    goto CLOSURE_BODY;
  case OP_F_NP:
    op_f_np(sc);
    goto EVAL;
  case OP_F_NP_1:
    if (op_f_np_1(sc)) goto EVAL;
    goto CLOSURE_BODY;
  case OP_SET_UNCHECKED:
    result = op_set_unchecked(sc);
    goto DISPATCH;
  case OP_SET_NORMAL:
    if (op_set_normal(sc)) goto EVAL;
    if (op_set1(sc)) goto APPLY;
    goto START;
  case OP_SET1:
    if (op_set1(sc)) goto APPLY;
    goto START;
  case OP_SET_FROM_SETTER:
    op_set_from_setter(sc);
    goto START;
  case OP_SET_FROM_LET_TEMP:
    op_set_from_let_temp(sc);
    goto START;

  /* ---- special forms: their first run is their checker's ---- */
#define ZV_SYNTAX_CASE(op) case op:
    ZV_CHECKED_SYNTAX_OPS(ZV_SYNTAX_CASE)
#undef ZV_SYNTAX_CASE
    result = run_syntax_checker(sc);
    goto DISPATCH;

    /* ---- the steps of the other special forms and evaluator services ---- */
#include "eval/forms_more_cases.inc"
#include "eval/do_loops_cases.inc"
#include "optimizer/do_loops/counting_cases.inc"
#include "optimizer/do_loops/dox_cases.inc"
#include "eval/lambda_star_cases.inc"
#include "eval/continuations_cases.inc"
#include "eval/values_cases.inc"
#include "eval/setters_cases.inc"
#include "optimizer/forms/let_cases.inc"
#include "optimizer/forms/set_cases.inc"
#include "optimizer/forms/set_pair_cases.inc"
#include "eval/sort_cases.inc"
#include "optimizer/steps/calls_cases.inc"
#include "optimizer/steps/c_calls_cases.inc"
#include "optimizer/forms/if_cases.inc"
#include "optimizer/forms/cond_cases.inc"
#include "optimizer/forms/case_cases.inc"
#include "optimizer/steps/closure_calls_cases.inc"
#include "optimizer/steps/calls_more_cases.inc"
#include "optimizer/steps/direct_cases.inc"
#include "optimizer/steps/sites_cases.inc"
#include "optimizer/forms/when_and_or_cases.inc"
#include "optimizer/forms/with_let_cases.inc"
#include "optimizer/forms/let_temporarily_cases.inc"
#include "optimizer/tail_calls/tail_calls_cases.inc"
#include "optimizer/recursion/recursion_cases.inc"

  /* ---- the count of codes ---- */
  case NUM_OPS:
  default:
    unknown_operator(sc);
  }
#pragma GCC diagnostic pop

DISPATCH:
  switch (result) {
  case goto_start:
    goto START;
  case goto_begin:
    goto BEGIN;
  case goto_eval:
    goto EVAL;
  case goto_apply_lambda:
    goto APPLY_LAMBDA;
  case goto_top_no_pop:
    goto TOP_NO_POP;
  case goto_apply:
    goto APPLY;
  case goto_eval_args:
    goto EVAL_ARGS;
  case goto_eval_args_top:
    goto EVAL_ARGS_TOP;
  case goto_pop_read_list:
    result = pop_read_list(sc);
    goto DISPATCH;
  case goto_read_tok:
    result = read_tok(sc);
    goto DISPATCH;
  case goto_feed_to:
    result = feed_to(sc);
    goto DISPATCH;
  case goto_do_unchecked:
    goto DO_UNCHECKED;
  case goto_do_end:
    goto DO_END;
  case goto_do_end_clauses:
    goto DO_END_CLAUSES;
  case goto_safe_do_end_clauses:
    goto SAFE_DO_END_CLAUSES;
  default:
    unhandled_goto(sc, result);
  }

EVAL:
  GL_update();
  sc->cur_op = optimize_op(sc->code);
  goto TOP_NO_POP;

BEGIN:
  GL_update();
  if (is_pair(cdr(sc->code))) push_stack_no_args(sc, sc->begin_op, cdr(sc->code));
  sc->code = car(sc->code);
  set_current_code(sc, sc->code);
  goto EVAL;

BEGIN_HOOK:
  if (sc->begin_hook) {
    set_current_code(sc, sc->code);
    if (call_begin_hook(sc)) {
      stop_at_begin_hook(sc, current_code(sc), sc->value);
      return sc->F;
    }
  }
  goto BEGIN;

CLOSURE_BODY:
  /* a closure's body of one form has no body step: its call is the step */
  if (sc->begin_hook && !is_pair(cdr(sc->code))) [[unlikely]] {
    if (call_begin_hook(sc)) {
      stop_at_begin_hook(sc, sc->code, sc->unspecified);
      return sc->F;
    }
  }
  goto BEGIN;

UNOPT:
  result = trailers(sc);
  goto DISPATCH;

EVAL_ARGS_TOP:
  if (has_flag(sc->value, T_DONT_EVAL_ARGS) && (is_any_macro(sc->value) || type(sc->value) == T_SYNTAX)) {
    if (eval_args_no_eval_args(sc)) goto APPLY;
    goto TOP_NO_POP;
  }
  push_op_stack_call(sc, sc->value, sc->code);
  sc->code = cdr(sc->code);
  sc->args = sc->nil;

EVAL_ARGS:
  if (!is_pair(sc->code)) {
    if (!is_null(sc->code)) improper_arglist_error(sc);
    sc->code = pop_op_stack(sc);
    sc->args = proper_list_reverse_in_place(sc, sc->args);
    goto APPLY;
  }
  if (sc->safety > 0 && tree_is_cyclic(sc, sc->code))
    syntax_error_1(sc, "attempt to evaluate a circular list: ~A", sc->code);

EVAL_ARGS_PAIR:
  if (is_pair(car(sc->code))) {
    eval_args_pair_car(sc);
    goto EVAL;
  }
  if (!is_pair(cdr(sc->code))) {
    eval_last_arg(sc, car(sc->code));
    goto APPLY;
  }
  sc->value = is_symbol(car(sc->code)) ? lookup_checked(sc, car(sc->code)) : car(sc->code);
  sc->code = cdr(sc->code);
  if (is_null(cdr(sc->code))) {
    if (eval_args_last_arg(sc)) goto EVAL;
    goto APPLY;
  }
  sc->args = cons(sc, sc->value, sc->args);
  goto EVAL_ARGS_PAIR;

APPLY:
  switch (type(sc->code)) {
  case T_C_FUNCTION:
    apply_c_function(sc);
    goto START;
  case T_C_RST_NO_REQ_FUNCTION:
    sc->value = sc->code->object.fnc.ff(sc, sc->args);
    goto START;
  case T_C_FUNCTION_STAR:
    apply_c_function_star(sc);
    goto START;
  case T_C_MACRO:
    apply_c_macro(sc);
    goto EVAL;
  case T_CLOSURE:
    check_body_epoch(sc, sc->code);
    apply_closure(sc);
    apply_lambda(sc);
    goto CLOSURE_BODY;
  case T_CLOSURE_STAR:
    check_body_epoch(sc, sc->code);
    if (apply_closure_star(sc)) goto EVAL;
    goto CLOSURE_BODY;
  case T_MACRO:
    check_body_epoch(sc, sc->code);
    apply_macro_1(sc, closure_let(sc->code));
    goto APPLY_LAMBDA;
  case T_BACRO:
    apply_macro_1(sc, sc->curlet);
    goto APPLY_LAMBDA;
  case T_MACRO_STAR:
    check_body_epoch(sc, sc->code);
    apply_macro_1(sc, closure_let(sc->code));
    apply_macro_star_1(sc);
    goto BEGIN;
  case T_BACRO_STAR:
    apply_macro_1(sc, sc->curlet);
    apply_macro_star_1(sc);
    goto BEGIN;
  case T_SYNTAX:
    apply_syntax(sc);
    goto TOP_NO_POP;
  case T_CONTINUATION:
    call_with_current_continuation(sc);
    goto START;
  case T_GOTO:
    call_with_exit(sc);
    goto START;
  case T_VECTOR:
  case T_INT_VECTOR:
  case T_FLOAT_VECTOR:
  case T_BYTE_VECTOR:
    apply_vector(sc);
    goto START;
  case T_STRING:
    apply_string(sc);
    goto START;
  case T_HASH_TABLE:
    apply_hash_table(sc);
    goto START;
  case T_LET:
    apply_let(sc);
    goto START;
  case T_PAIR:
    if (apply_pair(sc)) goto APPLY;
    goto START;
  case T_C_OBJECT:
    apply_c_object(sc);
    goto START;
  case T_ITERATOR:
    apply_iterator(sc);
    goto START;
  default:
    apply_error(sc, sc->code, sc->args);
  }

APPLY_LAMBDA:
  apply_lambda(sc);
  goto BEGIN;
}
