/* The walk over a body when its function is made: the driver, special
 * forms, body safety, symbol safety and argument annotation. (Stand-ins
 * until the walk is built: every body is left unannotated.) */
#include "eval/optimize.h"
#include "optimizer/families.h"

/* Leaves the body unannotated: no safety marks, fx functions or tail calls. */
void optimize_lambda(zv_scheme *, bool, zv_pointer, zv_pointer, zv_pointer) {
  if (!family_on(FAMILY_CALL_SITE_OPTIMIZER)) return;
}

/* No body is known to be safe, so no let is reused. */
body_t body_is_safe(zv_scheme *, zv_pointer, zv_pointer, bool) {
  if (!family_on(FAMILY_BODY_SAFETY)) return UNSAFE_BODY;
  return UNSAFE_BODY;
}

/* Leaves the holder without an fx function. */
zv_pointer fx_annotate_arg(zv_scheme *, zv_pointer holder, zv_pointer) {
  if (!family_on(FAMILY_FX_SELECTION)) return holder;
  return holder;
}

/* Leaves the arguments without fx functions. */
void fx_annotate_args(zv_scheme *, zv_pointer, zv_pointer) {
  if (!family_on(FAMILY_FX_SELECTION)) return;
}

/* Every symbol read is checked. */
bool let_symbol_is_safe(zv_scheme *, zv_pointer, zv_pointer) {
  if (!family_on(FAMILY_FX_SELECTION)) return false;
  return false;
}
