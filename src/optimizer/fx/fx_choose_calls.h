/* The choice of an fx evaluator for calls of the shapes that have rules of
 * their own (known built-ins, nested calls, typed implementations, bodies of
 * safe closures): fx_selection.cpp asks here before it falls back on the
 * operation's default evaluator. */
#ifndef ZV_OPTIMIZER_FX_FX_CHOOSE_CALLS_H
#define ZV_OPTIMIZER_FX_FX_CHOOSE_CALLS_H

#include "core/cell.h"
#include "core/scheme.h"

/* The evaluator for the optimized call car(holder) when its operation has
 * rules of its own: true with *f set (null when neither a rule nor the
 * operation's default gives one), false when the operation has no rules.
 * The caches of the rule taken are stored in the call only when *f is not
 * null: a rule whose evaluator is not available changes nothing. */
bool fx_choose_call_rules(zv_scheme *sc, zv_pointer holder, zv_function *f);

/* For tests: runs the rules as if every family were on, stores the caches
 * of the rule taken, and gives that evaluator's spelling in the rules
 * ("FX_IF_ON(fx_c_g)"); "default" when
 * the operation's default decides, null when the operation has no rules. */
const char *fx_choose_call_plan(zv_scheme *sc, zv_pointer holder);

/* A form with a tail (and, or, if, cond, begin...) that can give several
 * values: one of its tails (as far as the special forms it is made of go) is
 * a call, which a rebinding earlier in the form can strip and turn into a
 * call of a procedure returning them. Tails that are constants or variables
 * give one value. Computed as an operand, such a form keeps an evaluator
 * that splices them (see operand_values_wait). Once an object is open
 * (sc->objects_opened), a call itself may give them too: a built-in it
 * calls may run a method. */
bool tail_may_give_values(zv_scheme *sc, zv_pointer x);
/* x is such a form or call, and some object is open: a call in it may run
 * a method that gives several values from the first operand on, before any
 * rebinding. A step that takes the value of its first operand, of a test
 * or of a binding as one value leaves such an x to the evaluator. */
inline bool method_may_give_values(zv_scheme *sc, zv_pointer x) {
  return sc->objects_opened && tail_may_give_values(sc, x);
}
/* x may be computed by its fx function where a step takes its value as one
 * value (a branch or a body's last form that the step returns, a value it
 * binds or assigns): not a form whose tail may give several values, which
 * such a step would hand on as one; the step evaluates it instead, as a
 * step of its own that delivers or refuses them as the general path does. */
bool is_fxable_value(zv_scheme *sc, zv_pointer x);

#endif
