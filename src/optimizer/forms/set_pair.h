/* The set! shortcuts for targets (H I) and (H), H a symbol: the checker's
 * choice among them, their evaluator steps (set_pair.cpp, reached from the
 * loop through set_pair_cases.inc), and the respecialisation of a vector
 * target into the implicit vector-set operations. */
#ifndef ZV_OPTIMIZER_FORMS_SET_PAIR_H
#define ZV_OPTIMIZER_FORMS_SET_PAIR_H

#include "core/opcodes.h"
#include "core/scheme.h"
#include "eval/eval.h"
#include "optimizer/hooks.h"

/* The operation for (set! T V) with a pair target T, args being (T V), with
 * the annotations it needs; OP_SET_UNCHECKED when no shortcut applies. */
opcode_t set_pair_choice(zv_scheme *sc, zv_pointer args);

/* The steps; code holds the form. Each returns where the loop goes on. */
goto_t op_set_pair(zv_scheme *sc);      /* OP_SET_PAIR, OP_SET_LET_S */
goto_t op_set_pair_p(zv_scheme *sc);    /* OP_SET_PAIR_P */
goto_t op_set_pair_p_1(zv_scheme *sc);  /* OP_SET_PAIR_P_1, its resume frame */
goto_t op_set_pair_fx(zv_scheme *sc);   /* OP_SET_PAIR_ZA, OP_SET_PAIR_A, OP_SET_LET_FX */
goto_t op_set_pws(zv_scheme *sc);       /* OP_SET_PWS */
/* The dilambda steps: a safe closure setter of two parameters is run in its
 * own let when no activation of it still reads that let; any other setter
 * or object is assigned through as the steps above do. */
goto_t op_set_dilambda(zv_scheme *sc);      /* OP_SET_DILAMBDA */
goto_t op_set_dilambda_p(zv_scheme *sc);    /* OP_SET_DILAMBDA_P */
goto_t op_set_dilambda_p_1(zv_scheme *sc);  /* OP_SET_DILAMBDA_P_1, its resume frame */
goto_t op_set_dilambda_sa_a(zv_scheme *sc); /* OP_SET_DILAMBDA_SA_A */

#endif
