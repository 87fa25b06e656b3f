/* The evaluator steps of the with-let shortcuts (with_let_steps.cpp; their cases
 * are with_let_cases.inc): (with-let e body ...) with e a symbol, and
 * (with-let (unlet) s). Each is entered with code = the form. */
#ifndef ZV_OPTIMIZER_FORMS_WITH_LET_STEPS_H
#define ZV_OPTIMIZER_FORMS_WITH_LET_STEPS_H

#include "core/scheme.h"

/* (with-let e s), e a symbol naming a let that binds s, or the rootlet while
 * s has a global binding: value = s's value read from that let without
 * entering it; true. False (nothing changed) for any other form or value:
 * the general with-let step then runs the form. */
bool op_with_let_s(zv_scheme *sc);

/* (with-let (unlet) s) while unlet names the built-in: value = the built-in
 * value of s when (unlet) would bind it, else s's value seen from the current
 * let; true. False (nothing changed) when unlet has been rebound or s is
 * unbound: the general with-let step then runs the form. */
bool op_with_unlet_s(zv_scheme *sc);

#endif
