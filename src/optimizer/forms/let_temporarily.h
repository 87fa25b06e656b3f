/* The steps of let-temporarily's specialised operations (let_temporarily.cpp),
 * reached from the loop through let_temporarily_cases.inc; each is entered
 * with code = the form. The choice is let_temporarily_choice (hooks.h). */
#ifndef ZV_OPTIMIZER_FORMS_LET_TEMPORARILY_H
#define ZV_OPTIMIZER_FORMS_LET_TEMPORARILY_H

#include "core/scheme.h"
#include "eval/eval.h"

goto_t op_let_temp_fx(zv_scheme *sc);
bool op_let_temp_fx_1(zv_scheme *sc);
/* The one-binding, fx-body shape: false with the body's value in value and
 * the place restored; true when the binding moved the code epoch, the body
 * (in code, stripped) then runs as a body above the restoring frame. */
bool op_let_temp_a_a(zv_scheme *sc);
goto_t op_let_temp_setter(zv_scheme *sc);
goto_t op_let_temp_zv(zv_scheme *sc);

#endif
