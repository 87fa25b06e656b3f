/* The specialised steps of let, named let and let* (let_steps.cpp), reached
 * from the loop through let_cases.inc. Each comment says where the loop goes
 * next. */
#ifndef ZV_OPTIMIZER_FORMS_LET_STEPS_H
#define ZV_OPTIMIZER_FORMS_LET_STEPS_H

#include "core/scheme.h"
#include "eval/eval.h"
#include "optimizer/hooks.h"

/* ---- let: reused is true for the _OLD code of a twin pair, whose form
 * refills its own let; false for the _NEW twin, which makes a new let ---- */

/* A permanent form's reused let, just made by the checker: no filling yet. */
void init_reused_let(zv_scheme *sc, zv_pointer e);

void op_let_fx(zv_scheme *sc, bool reused);                       /* BEGIN */
void op_let_2a(zv_scheme *sc, bool reused);                       /* EVAL */
void op_let_3a(zv_scheme *sc, bool reused);                       /* EVAL */
bool op_let_opassq(zv_scheme *sc, bool reused);                   /* true BEGIN, false EVAL */
void op_let_one(zv_scheme *sc, bool reused, bool one_form);       /* EVAL */
void op_let_one_1(zv_scheme *sc, bool reused, bool one_form);     /* one_form EVAL, else BEGIN */
void op_let_a(zv_scheme *sc, bool reused);                        /* BEGIN */
void op_let_a_fx(zv_scheme *sc, bool reused);                     /* loop head */

void op_named_let_a(zv_scheme *sc);                            /* BEGIN */
void op_named_let_aa(zv_scheme *sc);                           /* BEGIN */
void op_named_let_fx(zv_scheme *sc);                           /* BEGIN */

/* ---- let* ---- */

void op_let_star_fx(zv_scheme *sc);                            /* BEGIN */
void op_let_star_fx_a(zv_scheme *sc);                          /* loop head */

#endif
