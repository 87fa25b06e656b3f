/* Rows of the call-site classifiers for callees that are not C functions or
 * whose argument is a lambda written in place: implicit indexing (vectors,
 * lists, lets, *zv*), call/cc and call-with-exit, the port scopes, map and
 * for-each of an in-place lambda, and closures*. Each answers whether it
 * took the site (*result is then the classifier's answer); a row whose code
 * may not be stored writes nothing and does not take the site. */
#ifndef ZV_OPTIMIZER_SITES_OPTIMIZE_ROWS_H
#define ZV_OPTIMIZER_SITES_OPTIMIZE_ROWS_H

#include "optimizer/sites/optimize.h"

/* (f (lambda ...)) with f call/cc, call-with-exit, call-with-output-string
 * or with-output-to-string. */
bool scope_one_arg(zv_scheme *sc, zv_pointer expr, zv_pointer func, zv_pointer e, opt_t *result);
/* (f a (lambda ...)) with f one of the six input/output port scopes. */
bool port_scope_two_args(zv_scheme *sc, zv_pointer expr, zv_pointer func, zv_pointer e, opt_t *result);
/* (catch tag (lambda () ...) (lambda params ...)) with a quoted or atomic tag. */
bool catch_three_args(zv_scheme *sc, zv_pointer expr, zv_pointer func, zv_pointer e, opt_t *result);
/* (map (lambda (x) ...) s) and (for-each ...), and with two sequences. */
bool map_for_each_two_args(zv_scheme *sc, zv_pointer expr, zv_pointer func, zv_pointer e, opt_t *result);
bool map_for_each_three_args(zv_scheme *sc, zv_pointer expr, zv_pointer func, zv_pointer e, opt_t *result);
/* (f (lambda params . body) a) with f a semi-safe C function (other than
 * values) that no row above took: OP_CL_FA, which makes the closure at each
 * call. */
bool cl_fa_two_args(zv_scheme *sc, zv_pointer expr, zv_pointer func, int32_t hop, zv_pointer e, opt_t *result);

/* Callees that are vectors, lists, lets or *zv* (one or two arguments) and
 * closures* (any count): the rows after the C-function rows. */
bool other_callee_one_arg(zv_scheme *sc, zv_pointer expr, zv_pointer func, int32_t hop, zv_pointer e,
                          opt_t *result);
bool other_callee_two_args(zv_scheme *sc, zv_pointer expr, zv_pointer func, int32_t hop, zv_pointer e,
                           opt_t *result);
bool other_callee_n_args(zv_scheme *sc, zv_pointer expr, zv_pointer func, int32_t hop, int32_t args,
                         zv_pointer e, opt_t *result);

#endif
