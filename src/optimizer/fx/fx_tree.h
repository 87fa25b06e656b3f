/* Let-relative rewriting: once the variables that will occupy the first
 * slots of the let in which code runs are known, the fx evaluators of the
 * code that find those variables by search are replaced by variants that
 * read the slots directly. The walkers (fx_tree and its kin) live in
 * fx_tree.cpp, the rules for one holder in fx_tree_rules.cpp. A rewritten
 * holder is valid only while the code runs in a let whose first slots hold
 * var1, var2, var3 in that order (and, for the outer rules, whose outlet's
 * slots hold theirs). */
#ifndef ZV_OPTIMIZER_FX_FX_TREE_H
#define ZV_OPTIMIZER_FX_FX_TREE_H

#include "core/cell.h"
#include "core/scheme.h"
#include "eval/forms.h"

/* ---- the walkers (fx_tree.cpp) ---- */

void fx_tree(zv_scheme *sc, zv_pointer tree, zv_pointer var1, zv_pointer var2, zv_pointer var3, bool more_vars);
void fx_curlet_tree(zv_scheme *sc, zv_pointer code);
void fx_curlet_tree_in(zv_scheme *sc, zv_pointer holder);
void fx_tree_outer(zv_scheme *sc, zv_pointer tree, zv_pointer var1, zv_pointer var2, zv_pointer var3, bool more_vars);

/* ---- the rules for one holder (fx_tree_rules.cpp) ---- */

/* The rules for the current let on one holder: var1..var3 are the let's
 * first three variables (null for a missing slot); more_vars says that the
 * let may hold other bindings. A compound holder is examined once (its
 * fx-treed mark). True when the holder needs no further walking: its
 * evaluator was replaced (or must be kept as it is). */
bool fx_tree_in(zv_scheme *sc, zv_pointer tree, zv_pointer var1, zv_pointer var2, zv_pointer var3, bool more_vars);

/* The rules for the enclosing let on one holder: var1..var3 are the
 * outlet's first three variables. True when the holder was rewritten. */
bool fx_tree_out(zv_scheme *sc, zv_pointer tree, zv_pointer var1, zv_pointer var2, zv_pointer var3, bool more_vars);

#endif
