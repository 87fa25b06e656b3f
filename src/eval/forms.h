/* The core special forms: quote, if, when, unless, and, or, lambda, lambda*,
 * define, define*, define-constant, with-let, let, named let and set! of
 * variables. Their checkers (syntax_checkers.cpp) validate a form at its
 * first evaluation and store the operation that runs it from then on; their
 * evaluator steps (forms.cpp) run those operations. */
#ifndef ZV_EVAL_FORMS_H
#define ZV_EVAL_FORMS_H

#include "core/cell.h"
#include "core/opcodes.h"
#include "core/scheme.h"
#include "eval/eval.h"
#include "eval/eval_internal.h"
#include "optimizer/families.h"
#include "optimizer/hooks.h"

/* ---- operations that have steps ---- */

/* A checker may store op: its step exists, and it is a general code or its
 * optimizer family is on. */
inline bool may_store_op(opcode_t op) { return op >= 0 && op < NUM_OPS && op_family_on(op); }
/* Stores op in form and marks it syntactic when it may be stored, else
 * general (OP_UNOPT: leave the form's operation as it is). */
inline void store_op(zv_pointer form, opcode_t op, opcode_t general) {
  if (!may_store_op(op)) op = general;
  if (op != OP_UNOPT) set_syntactic_pair(form, op);
}

/* Process start-up: installs the first-run steps of quote, if, when, unless,
 * and, or, lambda, lambda*, define, define*, define-constant, with-let, let
 * and set! in the evaluator's checker table. Idempotent. */
void init_form_checkers(void);

/* A syntax cell named name whose forms run op, bound at top level; the
 * symbol is marked syntactic. Start-up's registration of the built-in forms
 * does the same for every form; hosts and tests use it for a bare rootlet. */
zv_pointer make_syntax(zv_scheme *sc, const char *name, opcode_t op, int32_t min_args, int32_t max_args,
                       const char *doc);

/* ---- checkers (syntax_checkers.cpp) ---- */

/* lambda and lambda* parameter lists; messages show car and cadr of form.
 * check_lambda_args writes n, or -(n+1) with a rest parameter, to arity
 * (when given). check_lambda_star_args returns the list to keep (a final
 * :allow-other-keys cut off) and flags body no-defaults when it may. */
void check_lambda_args(zv_scheme *sc, zv_pointer args, int32_t *arity, zv_pointer form);
zv_pointer check_lambda_star_args(zv_scheme *sc, zv_pointer args, zv_pointer body, zv_pointer form);
/* sym is an element of list, the name of a (name default) element, or its dotted tail. */
bool symbol_is_in_arg_list(zv_pointer sym, zv_pointer list);
/* Checks a whole lambda form, optimizes its body, caches the closure arity
 * in opt3 of cdr(form) and stores OP_LAMBDA_UNCHECKED; returns the arity. */
int32_t check_lambda(zv_scheme *sc, zv_pointer form, bool opt);
/* The same for the lambda* form in code; code becomes cdr(form). */
void check_lambda_star(zv_scheme *sc);

/* define, define* and define-constant (cur_op says which; define* switches
 * cur_op to OP_DEFINE_STAR_UNCHECKED). */
void check_define(zv_scheme *sc);
/* The word the define family's messages name, by cur_op. */
zv_pointer define1_caller(zv_scheme *sc);
void check_with_let(zv_scheme *sc);

/* The let form in code: validates, marks, stores its operation; returns cdr(form). */
zv_pointer check_let(zv_scheme *sc);

zv_pointer check_quote(zv_scheme *sc, zv_pointer form);
/* True for a form without clauses, whose value (#t, #f) is then in value. */
bool check_and(zv_scheme *sc, zv_pointer form);
bool check_or(zv_scheme *sc, zv_pointer form);
/* Validates and classifies an if form; returns cdr(form). */
zv_pointer check_if(zv_scheme *sc, zv_pointer form);
void check_when(zv_scheme *sc);
void check_unless(zv_scheme *sc);
void check_set(zv_scheme *sc);

/* ---- helpers shared by checkers and steps ---- */

/* The closure made from a lambda form (checking it first). */
zv_pointer op_lambda(zv_scheme *sc, zv_pointer form);
/* Whether calls of the safe closure f run in its funclet's own slots. A
 * closure* does whenever it is safe (the optimizer rates a lambda* body
 * safe only while its call operations are on); a plain closure only while
 * the closure call operations are on, so rating a body safe changes
 * nothing that the general path shows. */
inline bool reuses_funclet(zv_pointer f) { return type(f) == T_CLOSURE_STAR || family_on(FAMILY_CLOSURE_CALLS); }
/* Gives closure f its own let under outer, naming it name. */
zv_pointer make_funclet(zv_scheme *sc, zv_pointer f, zv_pointer name, zv_pointer outer);
/* Records in the funclet e where f was defined. */
void set_let_file_and_line(zv_scheme *sc, zv_pointer e, zv_pointer f);
/* Makes let e current for a with-let body; the rootlet means top level. */
void activate_with_let(zv_scheme *sc, zv_pointer e);

/* ---- evaluator steps (forms.cpp) ----
 * Each runs with the form (or a frame's code) in code and tells the loop
 * where to go on, as its comment says; "loop head" pops the next frame. */

void op_lambda_unchecked(zv_scheme *sc);         /* loop head */
void op_lambda_star_unchecked(zv_scheme *sc);    /* loop head */

void op_if_unchecked(zv_scheme *sc);             /* EVAL */
bool op_if1(zv_scheme *sc);                      /* true EVAL, false loop head */
void op_when_p(zv_scheme *sc);                   /* EVAL */
void op_unless_p(zv_scheme *sc);                 /* EVAL */
bool op_when_pp(zv_scheme *sc);                  /* true EVAL, false loop head */
bool op_unless_pp(zv_scheme *sc);                /* true EVAL, false loop head */
bool op_and_p(zv_scheme *sc);                    /* true EVAL, false loop head */
bool op_and_p1(zv_scheme *sc);                   /* true EVAL, false loop head */
bool op_or_p(zv_scheme *sc);                     /* true EVAL, false loop head */
bool op_or_p1(zv_scheme *sc);                    /* true EVAL, false loop head */
/* The clause loops of and and or with code = the clause list (AND_P, OR_P). */
bool and_p_clauses(zv_scheme *sc);               /* true EVAL, false loop head */
bool or_p_clauses(zv_scheme *sc);                /* true EVAL, false loop head */

goto_t op_define_unchecked(zv_scheme *sc);       /* DEFCONS: start, eval or apply */
goto_t op_define_constant_unchecked(zv_scheme *sc); /* start, eval or apply */
goto_t op_define_constant(zv_scheme *sc);        /* first run: start, eval or apply */
bool op_define1(zv_scheme *sc);                  /* true APPLY, false loop head */
void op_define_with_setter(zv_scheme *sc);       /* loop head */
void op_define_from_setter(zv_scheme *sc);       /* loop head: the setter's value, checked first */
void define_funchecked(zv_scheme *sc);           /* loop head */
void op_define_constant1(zv_scheme *sc);         /* loop head */

bool op_with_let_unchecked(zv_scheme *sc);       /* true EVAL, false BEGIN */
void op_with_let1(zv_scheme *sc);                /* BEGIN */

bool op_let(zv_scheme *sc);                      /* first run: true BEGIN, false EVAL */
bool op_let1(zv_scheme *sc);                     /* true BEGIN, false EVAL */
bool op_let_unchecked(zv_scheme *sc);            /* true BEGIN, false EVAL */
void op_let_no_vars(zv_scheme *sc);              /* BEGIN */
bool op_named_let(zv_scheme *sc);                /* true BEGIN, false EVAL */
void op_named_let_no_vars(zv_scheme *sc);        /* BEGIN */
/* Builds a named let's loop closure and lets from the tail in code and the
 * values (binding order) in args; code becomes the body. */
void op_named_let_1(zv_scheme *sc);

void op_f(zv_scheme *sc);                        /* BEGIN */
void op_f_a(zv_scheme *sc);                      /* BEGIN */
void op_f_aa(zv_scheme *sc);                     /* BEGIN */
void op_f_np(zv_scheme *sc);                     /* EVAL */
bool op_f_np_1(zv_scheme *sc);                   /* true EVAL, false BEGIN */

goto_t op_set_unchecked(zv_scheme *sc);          /* start, eval, apply, top_no_pop or eval_args */
bool op_set_normal(zv_scheme *sc);               /* true EVAL, false: go on as OP_SET1 */
bool op_set1(zv_scheme *sc);                     /* true APPLY, false loop head */
void op_set_from_setter(zv_scheme *sc);          /* loop head */
void op_set_from_let_temp(zv_scheme *sc);        /* loop head */

#endif
