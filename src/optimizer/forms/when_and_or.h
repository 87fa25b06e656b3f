/* The specialised steps of when, unless, and and or (when_and_or.cpp),
 * reached from the loop through when_and_or_cases.inc. Each runs with the
 * form in code and returns where the loop goes on. */
#ifndef ZV_OPTIMIZER_FORMS_WHEN_AND_OR_H
#define ZV_OPTIMIZER_FORMS_WHEN_AND_OR_H

#include "core/scheme.h"
#include "eval/eval.h"

goto_t op_when_s(zv_scheme *sc);
goto_t op_unless_s(zv_scheme *sc);
goto_t op_when_a(zv_scheme *sc);
goto_t op_unless_a(zv_scheme *sc);
goto_t op_when_and_2a(zv_scheme *sc);
goto_t op_when_and_3a(zv_scheme *sc);
goto_t op_when_and_ap(zv_scheme *sc);

goto_t op_and_ap(zv_scheme *sc);
goto_t op_or_ap(zv_scheme *sc);
goto_t op_and_pair_p(zv_scheme *sc);
goto_t op_and_safe_p1(zv_scheme *sc);
goto_t op_and_safe_p2(zv_scheme *sc);
goto_t op_and_safe_p3(zv_scheme *sc);
goto_t op_and_safe_p_rest(zv_scheme *sc);

#endif
