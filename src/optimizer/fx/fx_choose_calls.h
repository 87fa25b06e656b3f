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


#endif
