/* Stand-ins for the call-site optimizer and expression-evaluator services
 * that the special-form checkers call. Each gives the answer that makes no
 * choice, so every form runs on its general path; the optimizer replaces
 * them. (Macro bodies go through optimize_macro_body in core/closures.cpp.) */
#include "eval/forms.h"

/* Leaves the body unannotated: no safety marks, fx functions or tail calls. */
void optimize_lambda(zv_scheme *, bool, zv_pointer, zv_pointer, zv_pointer) {}

/* No body is known to be safe, so no let is reused. */
body_t body_is_safe(zv_scheme *, zv_pointer, zv_pointer, bool) { return UNSAFE_BODY; }

/* No expression has an fx function yet. */
bool is_fxable(zv_scheme *, zv_pointer) { return false; }

/* No fx function is chosen. */
zv_function fx_choose(zv_scheme *, zv_pointer, zv_pointer, safe_symbol_t) { return nullptr; }

/* Leaves the holder without an fx function. */
zv_pointer fx_annotate_arg(zv_scheme *, zv_pointer holder, zv_pointer) { return holder; }

/* Leaves the arguments without fx functions. */
void fx_annotate_args(zv_scheme *, zv_pointer, zv_pointer) {}

/* Nothing to rewrite while no fx function exists. */
void fx_tree(zv_scheme *, zv_pointer, zv_pointer, zv_pointer, zv_pointer, bool) {}

/* Nothing to rewrite while no fx function exists. */
void fx_curlet_tree(zv_scheme *, zv_pointer) {}

/* No boolean twin exists: the form keeps its operation. */
void fb_annotate(zv_scheme *, zv_pointer, zv_pointer, opcode_t) {}

/* Every symbol read is checked. */
bool let_symbol_is_safe(zv_scheme *, zv_pointer, zv_pointer) { return false; }
