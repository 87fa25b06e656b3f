/* The steps of case's specialised operations (case.cpp), reached from the
 * loop through case_cases.inc: value is the selector's value, code the form. */
#ifndef ZV_OPTIMIZER_FORMS_CASE_H
#define ZV_OPTIMIZER_FORMS_CASE_H

#include "core/scheme.h"
#include "eval/eval.h"

goto_t op_case_e_s(zv_scheme *sc);
goto_t op_case_i_s(zv_scheme *sc);
goto_t op_case_g_s(zv_scheme *sc);
goto_t op_case_e_g(zv_scheme *sc);
goto_t op_case_s_g(zv_scheme *sc); /* OP_CASE_A_S_G after its selector */
/* The A shapes: the selector's value by its fx function. */
void op_case_a(zv_scheme *sc);

#endif
