/* Stand-ins for the expression-evaluator services that the special-form
 * checkers call (the fx selection itself is optimizer/fx_selection.cpp).
 * Each asks its family in the family table first, then gives the answer
 * that makes no choice, so every form runs on its general path; the
 * optimizer replaces the answers and keeps the questions. (Macro bodies go through optimize_macro_body in
 * core/closures.cpp.) */
#include "eval/forms.h"
#include "optimizer/families.h"

/* Nothing to rewrite while no fx function exists. */
void fx_tree(zv_scheme *, zv_pointer, zv_pointer, zv_pointer, zv_pointer, bool) {
  if (!family_on(FAMILY_FX_LET_REWRITING)) return;
}

/* Nothing to rewrite while no fx function exists. */
void fx_curlet_tree(zv_scheme *, zv_pointer) {
  if (!family_on(FAMILY_FX_LET_REWRITING)) return;
}
