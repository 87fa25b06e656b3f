/* The specialised steps of (set! symbol value) (set_steps.cpp), reached from
 * the loop through set_cases.inc. Each comment says where the loop goes next;
 * the others return it. */
#ifndef ZV_OPTIMIZER_FORMS_SET_STEPS_H
#define ZV_OPTIMIZER_FORMS_SET_STEPS_H

#include "core/scheme.h"
#include "eval/eval.h"
#include "optimizer/hooks.h"

goto_t op_set_symbol_c(zv_scheme *sc);
goto_t op_set_symbol_s(zv_scheme *sc);
goto_t op_set_symbol_a(zv_scheme *sc);
void op_set_symbol_p(zv_scheme *sc);                           /* EVAL */
goto_t op_set_safe(zv_scheme *sc);
goto_t op_set_cons(zv_scheme *sc);
goto_t op_increment_by(zv_scheme *sc, zv_int d);               /* d is 1 or -1 */
goto_t op_increment_sa(zv_scheme *sc, bool two);               /* two: (f s a b) */

#endif
