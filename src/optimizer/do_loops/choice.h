/* The do checker's choice (do_choice, declared in optimizer/hooks.h) and
 * the name test that the do choices give the fx chooser. */
#ifndef ZV_OPTIMIZER_DO_LOOPS_CHOICE_H
#define ZV_OPTIMIZER_DO_LOOPS_CHOICE_H

#include "core/scheme.h"

/* The fx chooser's test for the names in a loop's expressions: sym has a
 * global slot, names one of the entries of e, or is bound as seen from curlet. */
bool do_symbol_is_safe(zv_scheme *sc, zv_pointer sym, zv_pointer e);

#endif
