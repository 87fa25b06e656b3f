/* The classifier rows of call sites of safe closures whose body is one
 * fx-computed form: such a call is computed by the body's fx function in
 * the closure's own let, so the site counts as safely optimized and can
 * itself be an fx argument (closure_fx_sites.cpp; the evaluators are
 * optimizer/fx/fx_closure_calls.cpp). */
#ifndef ZV_OPTIMIZER_SITES_CLOSURE_FX_SITES_H
#define ZV_OPTIMIZER_SITES_CLOSURE_FX_SITES_H

#include <stdint.h>

#include "core/cell.h"
#include "core/scheme.h"

/* expr is a call of closure func with nargs arguments (as many as func has
 * parameters, all of them symbols, constants or fx arguments), hop 0 or 1,
 * e the names of the enclosing code (or a let at run time). When func is a
 * safe closure whose body is one fx-computable form and the call has one of
 * the shapes (f s), (f a), (f s s), (f a a), (f s s s) whose operation may be
 * stored, the site gets that operation, its fields and fx arguments, the
 * body its fx function and func the one-form-has-fx mark: true. Otherwise
 * nothing is written: false. */
bool closure_fx_site(zv_scheme *sc, zv_pointer expr, zv_pointer func, int32_t hop, int32_t nargs, zv_pointer e);

#endif
