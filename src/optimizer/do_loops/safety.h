/* Do-loop safety analysis: static tests on a loop's code that tell whether
 * a fast runner may take the loop over. A runner that keeps the stepper in
 * one mutable cell needs a body that binds no name over it, leaves the loop
 * only through code it can see, never stores the counter anywhere and never
 * assigns it. */
#ifndef ZV_OPTIMIZER_DO_LOOPS_SAFETY_H
#define ZV_OPTIMIZER_DO_LOOPS_SAFETY_H

#include "core/scheme.h"

/* body (a list of forms) is safe for the counting runners with stepper as
 * their counter; var_list lists names bound by forms enclosing the body.
 * Sets *has_set (when has_set is not NULL; it is never cleared) when the
 * body stores or assigns something that forbids keeping the counter in one
 * mutable cell. The end test of the do form in sc->code decides whether a
 * set! of a name is safe. A with-let, a binding form that rebinds the
 * stepper, a set! of the stepper, a definition, a lambda and any call not
 * yet classified make the body unsafe. Allocates nothing. */
bool do_is_safe(zv_scheme *sc, zv_pointer body, zv_pointer stepper, zv_pointer var_list, bool *has_set);

/* False when the call expr has var as its first argument or as its last
 * element (the value a setter stores). */
bool safe_stepper_expr(zv_pointer expr, zv_pointer var);

#endif
