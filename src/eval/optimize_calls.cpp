/* The classifiers of call sites by argument count: each picks a site's
 * operation, cached callee and argument fx functions from the kind of its
 * head's value and the shape of its arguments. (Stand-ins until they are
 * built: every site is left unannotated.) */
#include "eval/optimize.h"

opt_t optimize_func_one_arg(zv_scheme *, zv_pointer, zv_pointer, int32_t, int32_t, int32_t, int32_t, int32_t,
                            zv_pointer) {
  return OPT_F;
}

opt_t optimize_func_two_args(zv_scheme *, zv_pointer, zv_pointer, int32_t, int32_t, int32_t, int32_t, int32_t,
                             zv_pointer) {
  return OPT_F;
}

opt_t optimize_func_three_args(zv_scheme *, zv_pointer, zv_pointer, int32_t, int32_t, int32_t, int32_t, int32_t,
                               zv_pointer) {
  return OPT_F;
}

opt_t optimize_func_many_args(zv_scheme *, zv_pointer, zv_pointer, int32_t, int32_t, int32_t, int32_t, int32_t,
                              int32_t, zv_pointer) {
  return OPT_F;
}

bool unsafe_is_safe(zv_scheme *, zv_pointer, zv_pointer) { return false; }
bool is_ok_lambda(zv_scheme *, zv_pointer) { return false; }
opt_t wrap_bad_args(zv_scheme *, zv_pointer, zv_pointer, int32_t, int32_t, int32_t, zv_pointer) { return OPT_F; }
