/* Let*, letrec, letrec*, cond and case. The checkers validate a form at its first evaluation
 * and store the operation that runs it from then on (forms_bind.cpp,
 * forms_branch.cpp); the steps below are the bodies of those operations,
 * reached from the loop through forms_more_cases.inc. */
#ifndef ZV_EVAL_FORMS_MORE_H
#define ZV_EVAL_FORMS_MORE_H

#include "core/heap.h"
#include "core/lets.h"
#include "core/scheme.h"
#include "eval/eval.h"

/* Process start-up: installs this area's special-form checkers. Idempotent. */
void init_more_form_checkers(void);

/* ---- helpers shared by this area's files (forms_more.cpp) ---- */

[[noreturn]] void more_syntax_error(zv_scheme *sc, const char *ctrl, zv_pointer a);
[[noreturn]] void more_syntax_error(zv_scheme *sc, const char *ctrl, zv_pointer a, zv_pointer b);
[[noreturn]] void more_syntax_error(zv_scheme *sc, const char *ctrl, zv_pointer a, zv_pointer b, zv_pointer c);
/* wrong-type-arg "~A: can't bind an immutable object: ~S". */
[[noreturn]] void more_cant_bind_immutable(zv_scheme *sc, zv_pointer caller, zv_pointer x);
/* The form as written, cut to 80 characters, for messages about big forms. */
zv_pointer more_short_form(zv_scheme *sc, zv_pointer form);
/* The current let has at least one slot (fx rewriting relative to it pays). */
bool curlet_has_slots(zv_scheme *sc);
/* Every form of the list has an fx function available (at least one form). */
bool is_all_fxable(zv_scheme *sc, zv_pointer forms);
/* sym is the => marker: the symbol => while it has never been bound or
 * reads #<undefined> from the current let. A bound => is an expression. */
bool is_undefined_feed_to(zv_scheme *sc, zv_pointer sym);
/* The value of sym for a head position: its global value while it has
 * never been bound locally, else a checked lookup. */
zv_pointer more_head_value(zv_scheme *sc, zv_pointer sym);

/* ---- checkers ---- */

/* let*: validates, classifies and starts the form in code (true EVAL, false BEGIN). */
bool check_let_star(zv_scheme *sc);
/* letrec (is_letrec) or letrec*: validates and classifies the form in code. */
void check_letrec(zv_scheme *sc, bool is_letrec);
void check_cond(zv_scheme *sc);
/* The selector when it is to be evaluated (an OP_CASE_G_G frame is pushed
 * and code is the selector), else null with the selector's value in value. */
zv_pointer check_case(zv_scheme *sc);

/* ---- let*: binding, shared by its general and fx steps ---- */

/* The largest signed 64-bit integer: no counter value, so the first binding
 * handled after entering a runner always starts a new let. */
constexpr uint64_t NO_COUNTER = 9223372036854775807ULL;

/* Binds sym to value (in the value register): into the current let while
 * nothing can have captured it since this runner made it, else into a new
 * let made current. */
inline void bind_let_star(zv_scheme *sc, zv_pointer sym, uint64_t *remembered, zv_pointer *last) {
  if (*remembered == sc->capture_let_counter) {
    if (sc->free_heap_top <= sc->free_heap_trigger) try_to_call_gc(sc); /* the slot's cell, unchecked */
    *last = add_slot_at_end(sc, uint64_t(let_id(sc->curlet)), *last, sym, sc->value);
  } else {
    sc->curlet = make_let_with_slot(sc, sc->curlet, sym, sc->value);
    *last = let_slots(sc->curlet);
    *remembered = sc->capture_let_counter;
  }
}

/* ---- let*, letrec, letrec* steps (forms_bind.cpp) ----
 * As in forms.h, each comment says where the loop goes on. */

bool op_let_star1(zv_scheme *sc);              /* true EVAL, false BEGIN */
bool op_let_star_shadowed(zv_scheme *sc);      /* true EVAL, false BEGIN */
void op_let_star2(zv_scheme *sc);              /* EVAL */
void op_named_let_star(zv_scheme *sc);         /* EVAL */
bool op_letrec_unchecked(zv_scheme *sc);       /* true EVAL, false BEGIN */
bool op_letrec1(zv_scheme *sc);                /* true EVAL, false BEGIN */
bool op_letrec_star_unchecked(zv_scheme *sc);  /* true EVAL, false BEGIN */
bool op_letrec_star1(zv_scheme *sc);           /* true EVAL, false BEGIN */
/* Commits the pending values of curlet's letrec slots, then sets up its closures. */
void op_letrec2(zv_scheme *sc);
/* Optimizes and names (funclet) the closures bound in curlet. */
void letrec_setup_closures(zv_scheme *sc);

/* ---- cond and case steps (forms_branch.cpp) ----
 * The goto_t steps return goto_start (value set), goto_eval, goto_begin or
 * goto_feed_to; the loop hands goto_feed_to to feed_to. */

/* code is a clause's (=> target), value the test's value: the target's
 * value is applied to it (the values of a multiple value as arguments). */
goto_t feed_to(zv_scheme *sc);                 /* APPLY or EVAL */
void op_feed_to_1(zv_scheme *sc);              /* APPLY */

goto_t op_cond_unchecked(zv_scheme *sc);
goto_t op_cond1(zv_scheme *sc);
goto_t op_cond_simple(zv_scheme *sc);
goto_t op_cond1_simple(zv_scheme *sc);
goto_t op_cond_simple_o(zv_scheme *sc);
goto_t op_cond1_simple_o(zv_scheme *sc);

/* Case steps: value is the selector's value, code the form. */
goto_t op_case_g_g(zv_scheme *sc);
/* The P shapes: push the resume frame op and evaluate the selector. */
void op_case_p(zv_scheme *sc, opcode_t resume); /* EVAL */
/* The chosen clause's results b; the selector's value is in value. */
goto_t case_results(zv_scheme *sc, zv_pointer b);

#endif
