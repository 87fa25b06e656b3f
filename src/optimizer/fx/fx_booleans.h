/* The boolean twins of eleven numeric comparisons: an if form whose test is
 * one of them computes its truth as a C bool, without a value cell. Each
 * twin takes the tested expression itself (not its holder). */
#ifndef ZV_OPTIMIZER_FX_FX_BOOLEANS_H
#define ZV_OPTIMIZER_FX_FX_BOOLEANS_H

#include "core/opcodes.h"
#include "core/types.h"

/* X(fx, fb): fx is the twin's fx evaluator as an expression, FX_IF_ON(name)
 * (null while its family is off); a null fx has no twin. */
#define ZV_FB_TWINS(X)                            \
  X(FX_IF_ON(fx_num_eq_ss), fb_num_eq_ss)         \
  X(FX_IF_ON(fx_lt_ss), fb_lt_ss)                 \
  X(FX_IF_ON(fx_lt_ts), fb_lt_ts)                 \
  X(FX_IF_ON(fx_gt_ss), fb_gt_ss)                 \
  X(FX_IF_ON(fx_leq_ss), fb_leq_ss)               \
  X(FX_IF_ON(fx_leq_ti), fb_leq_ti)               \
  X(FX_IF_ON(fx_leq_ui), fb_leq_ui)               \
  X(FX_IF_ON(fx_geq_ss), fb_geq_ss)               \
  X(FX_IF_ON(fx_gt_tu), fb_gt_tu)                 \
  X(FX_IF_ON(fx_num_eq_s0), fb_num_eq_s0)         \
  X(FX_IF_ON(fx_num_eq_s0f), fb_num_eq_s0f)

#define ZV_FB_DECLARE(fx, fb) bool fb(zv_scheme *sc, zv_pointer expr);
ZV_FB_TWINS(ZV_FB_DECLARE)
#undef ZV_FB_DECLARE

/* The boolean twin of fx evaluator f, or null when it has none. */
zv_b_7p_t fb_twin(zv_function f);

/* Switches form to op, with the twin in opt3 of cdr(form), when the test in
 * holder has a twin; otherwise leaves the form as it is. */
void fb_annotate(zv_scheme *sc, zv_pointer form, zv_pointer holder, opcode_t op);

#endif
