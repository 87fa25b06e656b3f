/* The boolean twins of the numeric comparisons of variables, and
 * fb_annotate, which gives an if form whose fx test has a twin the matching
 * boolean if operation. Each twin fetches its operands as its fx evaluator
 * does, takes the integer case inline and hands every other case to the
 * comparison's general boolean form, which reports a non-number. */
#include "optimizer/fx/fx_booleans.h"

#include "core/cell.h"
#include "core/lets.h"
#include "core/scratch.h"
#include "data/arith.h"
#include "data/numbers.h"
#include "eval/eval_internal.h"
#include "eval/forms.h"
#include "eval/forms_more.h"
#include "optimizer/families.h"
#include "optimizer/fx/fx_evaluators.h"
#include "optimizer/fx/fx_inline.h"
#include "optimizer/fx/fx_tree.h"

/* ---- operands ---- */

/* s1: the variable cadr(expr); s2: the variable cached in opt2 of the
 * argument pair, read after s1 (whose value, held, is x). An unbound one
 * goes to the unbound-variable handling as in the comparison's evaluator. */
static inline zv_pointer s1(zv_scheme *sc, zv_pointer expr) { return fx_inline::var(sc, cadr(expr), expr); }
static inline zv_pointer s2(zv_scheme *sc, zv_pointer expr, zv_pointer x) {
  return fx_inline::var(sc, opt2(cdr(expr)), expr, x);
}
/* t and u: the values of the current let's first and second slots. */
static inline zv_pointer t1(zv_scheme *sc) { return fx_slot_value(sc, 1); }
static inline zv_pointer u2(zv_scheme *sc) { return fx_slot_value(sc, 2); }
/* i: the integer constant cached in opt2 of the argument pair. */
static inline zv_pointer i2(zv_pointer expr) { return opt2(cdr(expr)); }

/* ---- the twins ---- */

#define ZV_FB_COMPARE(name, x_of, y_of, op, general)               \
  bool name(zv_scheme *sc, zv_pointer expr) {                      \
    zv_pointer x = x_of, y = y_of;                                  \
    if (is_t_integer(x) && is_t_integer(y)) return integer(x) op integer(y); \
    return general(sc, x, y);                                       \
  }

ZV_FB_COMPARE(fb_num_eq_ss, s1(sc, expr), s2(sc, expr, x), ==, num_eq_b_7pp)
ZV_FB_COMPARE(fb_lt_ss, s1(sc, expr), s2(sc, expr, x), <, lt_b_7pp)
ZV_FB_COMPARE(fb_lt_ts, t1(sc), s2(sc, expr, x), <, lt_b_7pp)
ZV_FB_COMPARE(fb_gt_ss, s1(sc, expr), s2(sc, expr, x), >, gt_b_7pp)
ZV_FB_COMPARE(fb_leq_ss, s1(sc, expr), s2(sc, expr, x), <=, leq_b_7pp)
ZV_FB_COMPARE(fb_geq_ss, s1(sc, expr), s2(sc, expr, x), >=, geq_b_7pp)
#undef ZV_FB_COMPARE

bool fb_gt_tu(zv_scheme *sc, zv_pointer) {
  zv_pointer x = t1(sc), y = u2(sc);
  if (is_t_integer(x) && is_t_integer(y)) return integer(x) > integer(y);
  return gt_b_7pp(sc, x, y);
}

/* (<= x i) with i an integer constant. */
static inline bool leq_xi(zv_scheme *sc, zv_pointer x, zv_pointer i) {
  if (is_t_integer(x)) return integer(x) <= integer(i);
  return g_leq_xi(sc, set_plist_2(sc, x, i)) != sc->F;
}
bool fb_leq_ti(zv_scheme *sc, zv_pointer expr) { return leq_xi(sc, t1(sc), i2(expr)); }
bool fb_leq_ui(zv_scheme *sc, zv_pointer expr) { return leq_xi(sc, u2(sc), i2(expr)); }

/* (= s 0) and (= s 0.0): any other value is compared with the call's own
 * constant (a method sees it as the general path passes it, -0.0 too). */
bool fb_num_eq_s0(zv_scheme *sc, zv_pointer expr) {
  zv_pointer x = s1(sc, expr);
  if (is_t_integer(x)) return integer(x) == 0;
  return num_eq_b_7pp(sc, x, caddr(expr));
}

bool fb_num_eq_s0f(zv_scheme *sc, zv_pointer expr) {
  zv_pointer x = s1(sc, expr);
  if (is_t_real(x)) return real(x) == 0.0;
  return num_eq_b_7pp(sc, x, caddr(expr));
}

/* ---- choosing a twin ---- */

/* Twins are found by their fx evaluator's address. */
zv_b_7p_t fb_twin(zv_function f) {
  if (!f) return nullptr;
#define ZV_FB_MATCH(fx, fb) \
  if (f == (fx)) return &fb;
  ZV_FB_TWINS(ZV_FB_MATCH)
#undef ZV_FB_MATCH
  return nullptr;
}

/* Switches form to op, with the twin in opt3 of cdr(form), when the test in
 * holder has a twin; otherwise leaves the form as it is. */
void fb_annotate(zv_scheme *sc, zv_pointer form, zv_pointer holder, opcode_t op) {
  if (!family_on(FAMILY_FX_SELECTION) || !may_store_op(op)) return;
  zv_pointer code = cdr(form);
  if (has_flag(code, T_FX_TREEABLE) && curlet_has_slots(sc)) fx_curlet_tree(sc, code);
  if (!has_flag(holder, T_HAS_FX)) return;
  zv_b_7p_t fb = fb_twin(fx_proc(holder));
  if (!fb) return;
  set_opt3(code, reinterpret_cast<zv_pointer>(fb));
  set_syntactic_pair(form, op);
}
