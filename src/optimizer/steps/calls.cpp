/* Calls whose head is found anew at every evaluation: a symbol looked up
 * ((f), (f s), (f c), (f a), (f a b)), an expression with an fx function
 * ((h a), (h a b)) or a call ((g ...) s); and apply with two arguments. Nothing
 * about the head is cached, so a rebinding takes effect at the next call.
 * The steps run inside the evaluator loop (their cases are calls_cases.inc). */
#include "optimizer/steps/calls.h"

#include <string.h>

#include "core/cell.h"
#include "core/lets.h"
#include "core/scratch.h"
#include "core/stacks.h"
#include "data/lists.h"
#include "data/strings.h"
#include "eval/c_functions.h"
#include "eval/error.h"
#include "eval/eval_internal.h"
#include "eval/values.h"
#include "zv.h"

/* ---- shared helpers ---- */

static inline bool is_applicable(zv_pointer f) { return t_applicable_p[type(f)]; }

/* A C function that may be called at once on a one-element scratch list:
 * exactly one required argument, and it does not keep its argument list. */
static inline bool is_one_arg_c_function(zv_pointer f) {
  return (type(f) == T_C_FUNCTION || type(f) == T_C_RST_NO_REQ_FUNCTION) && c_function_required_args(f) == 1 &&
         !has_flag(f, T_COPY_ARGS);
}

/* The protect frame of op_x_a and op_x_aa keeps the function in its args
 * word and the argument list made so far in its code word. */
static inline void push_protect_frame(zv_scheme *sc, zv_pointer f) { push_stack(sc, OP_GC_PROTECT, f, sc->nil); }
static inline zv_pointer &protected_arguments(zv_scheme *sc) { return sc->stack_end[-FRAME_WORDS]; }
static inline void pop_protect_frame(zv_scheme *sc) { sc->stack_end -= FRAME_WORDS; }

/* A head that cannot be applied, once its argument values are in args: the
 * error names the call itself (code), as the general path names the call it
 * gathered the arguments for. */
[[noreturn]] __attribute__((cold, noinline)) static void head_not_applicable(zv_scheme *sc, zv_pointer call,
                                                                              zv_pointer f) {
  sc->code = call;
  apply_error(sc, f, sc->args);
}

/* ---- heads looked up at each evaluation ---- */
/* The function is kept in value while the arguments are looked up: the
 * unbound-variable handling gives value back as it found it. */

void op_s(zv_scheme *sc) {
  sc->value = lookup_checked(sc, car(sc->code));
  if (!is_applicable(sc->value)) apply_error(sc, sc->value, sc->nil);
  note_applied_call(sc, sc->value, sc->code); /* an anonymous closure's errors name this call */
  sc->code = sc->value;
  sc->args = sc->nil;
}

bool op_s_s(zv_scheme *sc) {
  zv_pointer code = sc->code, arg = cadr(code);
  sc->value = lookup_checked(sc, car(code));
  zv_pointer f = sc->value;
  if (is_one_arg_c_function(f)) {
    set_car(sc->t1_1, lookup_checked(sc, arg));
    sc->value = c_function_call(f)(sc, sc->t1_1);
    return true;
  }
  if (!is_applicable(f)) {
    /* APPLY reports it with the argument's value, as the general path does */
    sc->args = lookup_checked(sc, arg);
    sc->args = cons(sc, sc->args, sc->nil);
    head_not_applicable(sc, code, f);
  } else if (has_flag(f, T_DONT_EVAL_ARGS))
    sc->args = cons(sc, arg, sc->nil);
  else {
    sc->args = lookup_checked(sc, arg);
    sc->args = has_flag(f, T_COPY_ARGS) ? cons(sc, sc->args, sc->nil) : set_plist_1(sc, sc->args);
  }
  note_applied_call(sc, f, code); /* an anonymous closure's errors name this call */
  sc->code = f;
  return false;
}

void op_s_c(zv_scheme *sc) {
  zv_pointer code = sc->code, c = cadr(code);
  sc->value = lookup_checked(sc, car(code));
  zv_pointer f = sc->value;
  if (!is_applicable(f)) apply_error(sc, f, cdr(code));
  /* a list that becomes part of a form (syntax) or is kept must be fresh */
  sc->args = has_flag(f, T_DONT_EVAL_ARGS | T_COPY_ARGS) ? cons(sc, c, sc->nil) : set_plist_1(sc, c);
  note_applied_call(sc, f, code); /* an anonymous closure's errors name this call */
  sc->code = f;
}

/* f must be reachable from a register (the callers keep it in value). The
 * fx functions may use any register, so f and the values computed so far wait
 * in a protect frame while the next argument is computed. */
bool op_x_a(zv_scheme *sc, zv_pointer f) {
  zv_pointer call = sc->code, holder = cdr(call);
  if (is_one_arg_c_function(f)) {
    zv_function ff = c_function_call(f);
    zv_pointer x = fx_call(sc, holder);
    if (!is_waiting_values(sc, x)) [[likely]] {
      set_car(sc->t1_1, x);
      sc->value = ff(sc, sc->t1_1);
      return true;
    }
    /* several values: f applied to them all, as the general path applies it */
    push_protect_frame(sc, f);
    sc->args = x;
    sc->args = splice_operand_values(sc, cons(sc, sc->args, sc->nil));
    pop_protect_frame(sc);
  } else if (is_applicable(f) && has_flag(f, T_DONT_EVAL_ARGS)) {
    /* a head that cannot be applied gets its argument's value: APPLY reports it as the general path does */
    sc->args = cons(sc, car(holder), sc->nil);
  } else {
    push_protect_frame(sc, f);
    sc->args = fx_call(sc, holder);
    sc->args = cons(sc, sc->args, sc->nil);
    if (operand_values_wait(sc)) [[unlikely]] /* the argument is several values */
      sc->args = splice_operand_values(sc, sc->args);
    pop_protect_frame(sc);
    if (!is_applicable(f)) head_not_applicable(sc, call, f);
  }
  note_applied_call(sc, f, call); /* an anonymous closure's errors name this call, as on a first run */
  sc->code = f;
  return false;
}

/* The arguments are computed in order, as the general path computes them, so
 * the first one's error comes first. A head that cannot be applied gets the
 * values: APPLY reports it as the general path does. */
void op_x_aa(zv_scheme *sc, zv_pointer f) {
  zv_pointer call = sc->code, holder = cdr(call);
  if (is_applicable(f) && has_flag(f, T_DONT_EVAL_ARGS)) {
    sc->args = cons(sc, cadr(holder), sc->nil);
    sc->args = cons(sc, car(holder), sc->args);
  } else {
    push_protect_frame(sc, f);
    sc->args = fx_call(sc, holder);
    zv_pointer first = cons(sc, sc->args, sc->nil);
    protected_arguments(sc) = first;
    sc->value = fx_call(sc, cdr(holder));
    sc->value = cons(sc, sc->value, sc->nil);
    set_cdr(protected_arguments(sc), sc->value);
    if (operand_values_wait(sc)) [[unlikely]] /* one of them is several values */
      protected_arguments(sc) = splice_operand_values(sc, protected_arguments(sc));
    sc->args = protected_arguments(sc);
    pop_protect_frame(sc);
    if (!is_applicable(f)) head_not_applicable(sc, call, f);
  }
  note_applied_call(sc, f, call); /* an anonymous closure's errors name this call, as on a first run */
  sc->code = f;
}

bool op_s_a(zv_scheme *sc) {
  sc->value = lookup_checked(sc, car(sc->code));
  return op_x_a(sc, sc->value);
}

void op_s_aa(zv_scheme *sc) {
  sc->value = lookup_checked(sc, car(sc->code));
  op_x_aa(sc, sc->value);
}

bool op_a_a(zv_scheme *sc) {
  sc->value = fx_call(sc, sc->code);
  return op_x_a(sc, sc->value);
}

void op_a_aa(zv_scheme *sc) {
  sc->value = fx_call(sc, sc->code);
  op_x_aa(sc, sc->value);
}

/* ---- a call as the head ---- */

void op_p_s(zv_scheme *sc) {
  push_stack_no_args(sc, OP_P_S_1, sc->code);
  sc->code = car(sc->code);
}

/* value = the head's value; code = the call. A function with dont-eval-args
 * gets the argument form itself. */
void op_p_s_1(zv_scheme *sc) {
  zv_pointer f = sc->value;
  if (has_flag(f, T_DONT_EVAL_ARGS))
    sc->args = cdr(sc->code);
  else {
    sc->args = lookup_checked(sc, cadr(sc->code));
    sc->args = has_flag(f, T_COPY_ARGS) ? cons(sc, sc->args, sc->nil) : set_plist_1(sc, sc->args);
  }
  note_applied_call(sc, f, sc->code); /* an anonymous closure's errors name this call, as on a first run */
  sc->code = f;
}

/* ---- apply with two arguments ---- */

/* code = the function, args = the list: apply's own checks, then a function
 * that keeps its argument list gets a copy. */
static void check_apply_list(zv_scheme *sc) {
  check_apply_of_list(sc, sc->code, sc->args);
  if (has_flag(sc->code, T_COPY_ARGS)) sc->args = copy_proper_list(sc, sc->args);
}

void op_apply_ss(zv_scheme *sc) {
  zv_pointer code = sc->code;
  sc->args = lookup_checked(sc, opt2(code));
  sc->code = lookup_checked(sc, cadr(code));
  note_applied_call(sc, sc->code, code);
  check_apply_list(sc);
}

void op_apply_sa(zv_scheme *sc) {
  zv_pointer code = sc->code;
  sc->args = fx_call(sc, cddr(code));
  sc->code = head_value(sc, cadr(code));
  note_applied_call(sc, sc->code, code);
  check_apply_list(sc);
}

void op_apply_sl(zv_scheme *sc) {
  zv_pointer code = sc->code;
  sc->args = fx_call(sc, cddr(code));
  sc->code = head_value(sc, cadr(code));
  note_applied_call(sc, sc->code, code);
  check_apply_of_list(sc, sc->code, sc->args);
}
