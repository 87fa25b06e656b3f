/* Stand-ins for the call-site optimizer and expression-evaluator services
 * that the special-form checkers call. Each asks its family in the family
 * table first, then gives the answer that makes no choice, so every form
 * runs on its general path; the optimizer replaces the answers and keeps
 * the questions. (Macro bodies go through optimize_macro_body in
 * core/closures.cpp.) */
#include "eval/forms.h"
#include "optimizer/families.h"

/* No expression has an fx function yet. */
bool is_fxable(zv_scheme *, zv_pointer) {
  if (!family_on(FAMILY_FX_SELECTION)) return false;
  return false;
}

/* No fx function is chosen. */
zv_function fx_choose(zv_scheme *, zv_pointer, zv_pointer, safe_symbol_t) {
  if (!family_on(FAMILY_FX_SELECTION)) return nullptr;
  return nullptr;
}

/* Nothing to rewrite while no fx function exists. */
void fx_tree(zv_scheme *, zv_pointer, zv_pointer, zv_pointer, zv_pointer, bool) {
  if (!family_on(FAMILY_FX_LET_REWRITING)) return;
}

/* Nothing to rewrite while no fx function exists. */
void fx_curlet_tree(zv_scheme *, zv_pointer) {
  if (!family_on(FAMILY_FX_LET_REWRITING)) return;
}

/* No boolean twin exists: the form keeps its operation. */
void fb_annotate(zv_scheme *, zv_pointer, zv_pointer, opcode_t op) {
  if (!family_on(FAMILY_FX_SELECTION) || !op_family_on(op)) return;
}
