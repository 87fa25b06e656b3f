/* The body of a closure rewritten for the let its calls run in, when a
 * call site of it is classified (closure_tree.cpp): the site may have just
 * given the body's holders their fx functions, which then read the
 * parameters by slot as the walk at the closure's making would have them. */
#ifndef ZV_OPTIMIZER_SITES_CLOSURE_TREE_H
#define ZV_OPTIMIZER_SITES_CLOSURE_TREE_H

#include <stdint.h>

#include "core/cell.h"
#include "core/scheme.h"

/* Rewrites the body of safe closure func for its own let, whose first
 * slots are func's parameters in order. Nothing is done for any other
 * closure, nor for one with a rest parameter, keywords or more than three
 * parameters. */
void tree_closure_body(zv_scheme *sc, zv_pointer func);

/* After expr, a call of closure func with nargs arguments, was classified:
 * when the site computes the body by its fx function, or it is a call of
 * three fx arguments in code the optimizer walked, func's body is
 * rewritten as tree_closure_body does. */
void tree_closure_site(zv_scheme *sc, zv_pointer expr, zv_pointer func, int32_t nargs);

#endif
