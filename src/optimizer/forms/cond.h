/* The steps of cond's specialised operations (cond.cpp), reached from the
 * loop through cond_cases.inc. Each returns goto_start (value set),
 * goto_eval, goto_begin or goto_feed_to, as the general cond steps do. */
#ifndef ZV_OPTIMIZER_FORMS_COND_H
#define ZV_OPTIMIZER_FORMS_COND_H

#include "core/scheme.h"
#include "eval/eval.h"

goto_t op_cond_na_np(zv_scheme *sc);
goto_t op_cond_na_np_1(zv_scheme *sc);
goto_t op_cond_na_np_o(zv_scheme *sc);
goto_t op_cond_na_2e(zv_scheme *sc);
goto_t op_cond_na_3e(zv_scheme *sc);
goto_t op_cond_feed(zv_scheme *sc);
goto_t op_cond_feed_1(zv_scheme *sc);

/* A last clause's test that is always true: #t, or else while it is the
 * real else (never bound locally, and globally still itself). */
bool is_default_test(zv_scheme *sc, zv_pointer test);

#endif
