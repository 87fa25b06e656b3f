/* Float compilers for the hosts' typed implementations (a C object's data,
 * any object, an integer beside a double; no, one, two or three operands),
 * with their fused forms, and the long sums and products and the variable
 * shapes of three-operand arithmetic of the built-ins. A host's
 * implementation may change state, so its call is built only as the root of
 * a chain (cell_effect_allowed), and a root cell reads every operand, and
 * takes every bail, before its first call. A C object's data is read when
 * the cell runs, from a variable whose value is checked to be a C object of
 * the type the compile saw. */
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("fp-contract=off")
#endif

#include <math.h>

#include "core/lets.h"
#include "core/protect.h"
#include "data/arith.h"
#include "data/float_order.h"
#include "data/numbers.h"
#include "eval/c_functions.h"
#include "eval/c_objects.h"
#include "optimizer/cells/cells.h"

/* ---- operands ---- */

/* The data of the C object in slot s when it is still a C object with tag,
 * else a bail and null. */
static inline void *cobj_data(opt_info *o, zv_pointer s, zv_int tag) {
  zv_pointer x = slot_value(s);
  if (is_c_object(x) && c_object_tag(x) == tag) [[likely]]
    return c_object_value(x);
  cell_bail(o->sc);
  return nullptr;
}

/* Any object but one with methods, whose function would run Scheme code. */
static inline zv_pointer object_in(opt_info *o, zv_pointer s) {
  zv_pointer x = slot_value(s);
  if (has_methods(x)) [[unlikely]]
    cell_bail(o->sc);
  return x;
}

#define CHILD_D(o, r, f) (o)->v[f].fd((o)->v[r].o1)
#define CHILD_I(o, r, f) (o)->v[f].fi((o)->v[r].o1)
#define BAILED(o) cell_bailed((o)->sc)

/* A d_7dd implementation under the tests of the float cells' own: a zero
 * divisor, or an operand that is large or not finite, goes to the general
 * path. */
static inline zv_double call_7dd_checked(opt_info *o, zv_d_7dd_t f, zv_double x, zv_double y) {
  constexpr zv_double LARGE_OPERAND = 1e13;
  if (BAILED(o) || y == 0.0 || !(fabs(x) <= LARGE_OPERAND) || !(fabs(y) <= LARGE_OPERAND)) {
    cell_bail(o->sc);
    return 0.0;
  }
  return f(o->sc, x, y);
}

/* The slot of the C-object variable arg for the host function f, and its
 * tag: the type predicate that f's signature names for its first argument
 * must answer #t, and the value must be a C object. */
static zv_pointer c_object_arg(zv_scheme *sc, zv_pointer f, zv_pointer arg, zv_int *tag) {
  zv_pointer sig = c_function_signature(f);
  if (!is_symbol(arg) || !is_pair(sig) || !is_pair(cdr(sig)) || !is_symbol(car(cdr(sig)))) return nullptr;
  zv_pointer slot = opt_types_match(sc, car(cdr(sig)), arg);
  if (!slot || !is_c_object(slot_value(slot))) return nullptr;
  *tag = c_object_tag(slot_value(slot));
  return slot;
}

/* The host implementation of kind k of f, where a call may be built. */
static void *host_impl(zv_scheme *sc, opt_info *opc, zv_pointer f, opt_func_t k) {
  void *impl = opt_func(f, k);
  return (impl && cell_effect_allowed(sc, opc)) ? impl : nullptr;
}

/* Compiles the argument list args into a float child at the next record.
 * A cell that may change state itself (the root, or a child its parent lent
 * that leave) lends it on to the child, which it may fold: *changed then
 * tells whether the child (or anything below it) took it, so that one left
 * unfolded is refused. A child that took it makes its lender one that
 * changes state too. */
static bool float_child(zv_scheme *sc, opt_info *opc, zv_pointer args, bool *changed) {
  cell_pool_t *pool = cell_pool_of(sc);
  bool root = opc == sc->opts[0];
  *changed = false;
  if (!root && opc != pool->effect_child) return float_optimize(sc, args);
  bool taken = pool->child_effect;
  cell_allow_child_effect(sc, sc->opts[sc->pc]);
  bool ok = float_optimize(sc, args);
  *changed = cell_child_effect(sc);
  pool->effect_child = root ? nullptr : opc;
  pool->child_effect = taken || *changed;
  return ok;
}

/* A child that took the leave and was not folded: refused, but in a trial. */
static inline bool unfolded_change(zv_scheme *sc, bool changed) { return changed && !cell_effect_trial(sc); }

/* ---- no argument, one argument ---- */

zv_double opt_d_f(opt_info *o) { return o->v[D0_FUNC].d_f(); }

zv_double opt_d_v(opt_info *o) {
  zv_d_v_t f = o->v[DV_FUNC].d_v_f;
  void *d = cobj_data(o, o->v[DV_OBJ].p, o->v[DV_TAG].i);
  return BAILED(o) ? 0.0 : f(d);
}

zv_double opt_d_p_s(opt_info *o) {
  zv_d_p_t f = o->v[DP_FUNC].d_p_f;
  zv_pointer x = object_in(o, o->v[DP_OBJ].p);
  return BAILED(o) ? 0.0 : f(x);
}

/* The child's value waits in a protection frame while f runs. */
zv_double opt_d_p_f(opt_info *o) {
  zv_d_p_t f = o->v[DP_FUNC].d_p_f;
  zv_pointer x = o->v[DP_CHILD_F].fp(o->v[DP_CHILD].o1);
  if (!BAILED(o) && has_methods(x)) cell_bail(o->sc);
  if (BAILED(o)) return 0.0;
  gc_hold(o->sc, x);
  zv_double r = f(x);
  gc_unprotect_via_stack(o->sc);
  return r;
}

bool d_ok(zv_scheme *sc, opt_info *opc, zv_pointer s_func) {
  void *f = host_impl(sc, opc, s_func, o_d);
  if (!f) return false;
  opc->v[D0_FUNC].obj = f;
  opc->v[CELL_EVALUATOR].fd = opt_d_f;
  return true;
}

bool d_v_ok(zv_scheme *sc, opt_info *opc, zv_pointer s_func, zv_pointer car_x) {
  void *f = host_impl(sc, opc, s_func, o_d_v);
  zv_int tag;
  zv_pointer slot = f ? c_object_arg(sc, s_func, car(cdr(car_x)), &tag) : nullptr;
  if (!slot) return false;
  opc->v[DV_OBJ].p = slot;
  opc->v[DV_FUNC].obj = f;
  opc->v[DV_TAG].i = tag;
  opc->v[CELL_EVALUATOR].fd = opt_d_v;
  return true;
}

bool d_p_ok(zv_scheme *sc, opt_info *opc, zv_pointer s_func, zv_pointer car_x) {
  int32_t start = sc->pc;
  void *f = host_impl(sc, opc, s_func, o_d_p);
  if (!f) return false;
  zv_pointer a = car(cdr(car_x));
  opc->v[DP_FUNC].obj = f;
  if (is_symbol(a)) {
    zv_pointer slot = opt_simple_symbol(sc, a);
    if (!slot) return false;
    opc->v[DP_OBJ].p = slot;
    opc->v[CELL_EVALUATOR].fd = opt_d_p_s;
    return true;
  }
  opc->v[DP_CHILD].o1 = sc->opts[sc->pc];
  if (!cell_optimize(sc, cdr(car_x))) {
    pc_fallback(sc, start);
    return false;
  }
  opc->v[DP_CHILD_F].fp = opc->v[DP_CHILD].o1->v[CELL_EVALUATOR].fp;
  opc->v[CELL_EVALUATOR].fd = opt_d_p_f;
  return true;
}

/* ---- a C object's data and a double ---- */

zv_double opt_d_vd_c(opt_info *o) {
  zv_d_vd_t f = o->v[VD_FUNC].d_vd_f;
  void *d = cobj_data(o, o->v[VD_OBJ].p, o->v[VD_TAG].i);
  return BAILED(o) ? 0.0 : f(d, o->v[VD_ARG].x);
}
zv_double opt_d_vd_s(opt_info *o) {
  zv_d_vd_t f = o->v[VD_FUNC].d_vd_f;
  void *d = cobj_data(o, o->v[VD_OBJ].p, o->v[VD_TAG].i);
  zv_double x = cell_slot_real(o, o->v[VD_ARG].p);
  return BAILED(o) ? 0.0 : f(d, x);
}
zv_double opt_d_vd_f(opt_info *o) {
  zv_d_vd_t f = o->v[VD_FUNC].d_vd_f;
  zv_double x = CHILD_D(o, VD_CHILD, VD_CHILD_F);
  void *d = cobj_data(o, o->v[VD_OBJ].p, o->v[VD_TAG].i);
  return BAILED(o) ? 0.0 : f(d, x);
}
/* f(d, g(e)) */
zv_double opt_d_vd_o(opt_info *o) {
  zv_d_vd_t f = o->v[VD_FUNC].d_vd_f;
  zv_d_v_t g = o->v[VDO_INNER_FUNC].d_v_f;
  void *d = cobj_data(o, o->v[VD_OBJ].p, o->v[VD_TAG].i);
  void *e = cobj_data(o, o->v[VDO_INNER_OBJ].p, o->v[VDO_INNER_TAG].i);
  if (BAILED(o)) return 0.0;
  zv_double y = g(e);
  return f(d, y);
}
/* f(d, g(e, x)) */
zv_double opt_d_vd_o2(opt_info *o) {
  zv_d_vd_t f = o->v[VDO2_FUNC].d_vd_f, g = o->v[VDO2_INNER_FUNC].d_vd_f;
  void *d = cobj_data(o, o->v[VDO2_OBJ].p, o->v[VDO2_TAG].i);
  void *e = cobj_data(o, o->v[VDO2_INNER_OBJ].p, o->v[VDO2_INNER_TAG].i);
  zv_double x = cell_slot_real(o, o->v[VDO2_REAL].p);
  if (BAILED(o)) return 0.0;
  zv_double y = g(e, x);
  return f(d, y);
}
/* f(d, h(c, x)), h a built-in's */
zv_double opt_d_vd_o3(opt_info *o) {
  zv_d_vd_t f = o->v[VD_FUNC].d_vd_f;
  void *d = cobj_data(o, o->v[VD_OBJ].p, o->v[VD_TAG].i);
  zv_double x = cell_slot_real(o, o->v[VDO1_REAL].p);
  return BAILED(o) ? 0.0 : f(d, o->v[VDO1_INNER].d_dd_f(o->v[VDO3_CONST].x, x));
}
/* f(d, h(x, grandchild)), x read first */
zv_double opt_d_vd_o1(opt_info *o) {
  zv_d_vd_t f = o->v[VD_FUNC].d_vd_f;
  zv_double x = cell_slot_real(o, o->v[VDO1_REAL].p);
  zv_double y = CHILD_D(o, VDO1_GRANDCHILD, VDO1_GRANDCHILD_F);
  void *d = cobj_data(o, o->v[VD_OBJ].p, o->v[VD_TAG].i);
  return BAILED(o) ? 0.0 : f(d, o->v[VDO1_INNER].d_dd_f(x, y));
}
zv_double opt_d_vd_o1_mul(opt_info *o) {
  zv_d_vd_t f = o->v[VD_FUNC].d_vd_f;
  zv_double x = cell_slot_real(o, o->v[VDO1_REAL].p);
  zv_double y = CHILD_D(o, VDO1_GRANDCHILD, VDO1_GRANDCHILD_F);
  void *d = cobj_data(o, o->v[VD_OBJ].p, o->v[VD_TAG].i);
  return BAILED(o) ? 0.0 : f(d, ordered_mul(x, y));
}
/* f(d, g(e, grandchild)) */
zv_double opt_d_vd_ff(opt_info *o) {
  zv_d_vd_t f = o->v[VD_FUNC].d_vd_f, g = o->v[VDFF_INNER_FUNC].d_vd_f;
  zv_double y = CHILD_D(o, VDO1_GRANDCHILD, VDO1_GRANDCHILD_F);
  void *d = cobj_data(o, o->v[VD_OBJ].p, o->v[VD_TAG].i);
  void *e = cobj_data(o, o->v[VDFF_INNER_OBJ].p, o->v[VDFF_INNER_TAG].i);
  if (BAILED(o)) return 0.0;
  zv_double z = g(e, y);
  return f(d, z);
}

/* Folds the call's float argument, compiled at opts[start], into opc (the
 * record before it) for the shapes that have a fused cell. */
static bool d_vd_f_combinable(zv_scheme *sc, int32_t start) {
  opt_info *opc = sc->opts[start - 1], *o = sc->opts[start];
  cell_fd_t e = o->v[CELL_EVALUATOR].fd;
  if (e == opt_d_v && sc->pc == start + 1) {
    opc->v[VDO_INNER_OBJ] = o->v[DV_OBJ];
    opc->v[VDO_INNER_TAG] = o->v[DV_TAG];
    opc->v[VDO_INNER_FUNC] = o->v[DV_FUNC];
    opc->v[CELL_EVALUATOR].fd = opt_d_vd_o;
    pc_fallback(sc, start);
    return true;
  }
  if (e == opt_d_vd_s && sc->pc == start + 1) {
    opc->v[VDO2_TAG] = opc->v[VD_TAG];
    opc->v[VDO2_FUNC] = opc->v[VD_FUNC];
    opc->v[VDO2_INNER_TAG] = o->v[VD_TAG];
    opc->v[VDO2_INNER_FUNC] = o->v[VD_FUNC];
    opc->v[VDO2_REAL] = o->v[VD_ARG];
    opc->v[VDO2_INNER_OBJ] = o->v[VD_OBJ];
    opc->v[CELL_EVALUATOR].fd = opt_d_vd_o2;
    pc_fallback(sc, start);
    return true;
  }
  if (e == opt_d_dd_cs && sc->pc == start + 1) {
    opc->v[VDO1_INNER] = o->v[DD_IMPL];
    opc->v[VDO3_CONST].x = o->v[DD_ARG2].x;
    opc->v[VDO1_REAL] = o->v[DD_ARG1];
    opc->v[CELL_EVALUATOR].fd = opt_d_vd_o3;
    pc_fallback(sc, start);
    return true;
  }
  if (e == opt_d_dd_sf_mul || e == opt_d_dd_sf_add || e == opt_d_dd_sf) {
    opc->v[VDO1_REAL] = o->v[DD_ARG1];
    opc->v[VDO1_INNER] = o->v[DD_IMPL];
    opc->v[VDO1_GRANDCHILD] = o->v[DD_CHILD];
    opc->v[VDO1_GRANDCHILD_F] = o->v[DD_CHILD_F];
    opc->v[CELL_EVALUATOR].fd = (e == opt_d_dd_sf_mul) ? opt_d_vd_o1_mul : opt_d_vd_o1;
    return true;
  }
  if (e == opt_d_vd_f) {
    opc->v[VDFF_INNER_FUNC] = o->v[VD_FUNC];
    opc->v[VDFF_INNER_TAG] = o->v[VD_TAG];
    opc->v[VDFF_INNER_OBJ] = o->v[VD_OBJ];
    opc->v[VDO1_GRANDCHILD] = o->v[VD_CHILD];
    opc->v[VDO1_GRANDCHILD_F] = o->v[VD_CHILD_F];
    opc->v[CELL_EVALUATOR].fd = opt_d_vd_ff;
    return true;
  }
  return false;
}

/* The argument's child at opts[start] as a plain child, or a fold; a child
 * that changed state and does not fold is refused. */
static bool d_vd_child(zv_scheme *sc, opt_info *opc, int32_t start, bool changed) {
  if (d_vd_f_combinable(sc, start)) return true;
  if (unfolded_change(sc, changed)) return false;
  opc->v[VD_CHILD].o1 = sc->opts[start];
  opc->v[VD_CHILD_F].fd = sc->opts[start]->v[CELL_EVALUATOR].fd;
  opc->v[CELL_EVALUATOR].fd = opt_d_vd_f;
  return true;
}

bool d_vd_ok(zv_scheme *sc, opt_info *opc, zv_pointer s_func, zv_pointer car_x) {
  int32_t start = sc->pc;
  zv_pointer a1 = car(cdr(car_x)), a2 = car(cdr(cdr(car_x)));
  void *f = is_symbol(a1) ? host_impl(sc, opc, s_func, o_d_vd) : nullptr;
  zv_int tag;
  zv_pointer slot = f ? c_object_arg(sc, s_func, a1, &tag) : nullptr;
  if (!slot) return false;
  opc->v[VD_FUNC].obj = f;
  if (!is_pair(a2)) {
    opc->v[VD_OBJ].p = slot;
    opc->v[VD_TAG].i = tag;
    if (is_small_real(a2)) {
      opc->v[VD_ARG].x = zv_number_to_real(sc, a2);
      opc->v[CELL_EVALUATOR].fd = opt_d_vd_c;
      return true;
    }
    if (!is_symbol(a2)) return false;
    zv_pointer s2 = lookup_slot_from(a2, sc->curlet);
    if (!is_slot(s2)) return false;
    if (is_t_real(slot_value(s2))) {
      opc->v[VD_ARG].p = s2;
      opc->v[CELL_EVALUATOR].fd = opt_d_vd_s;
      return true;
    }
  }
  bool changed;
  if (!float_child(sc, opc, cdr(cdr(car_x)), &changed)) {
    pc_fallback(sc, start);
    return false;
  }
  opc->v[VD_OBJ].p = slot;
  opc->v[VD_TAG].i = tag;
  if (d_vd_child(sc, opc, start, changed)) return true;
  pc_fallback(sc, start);
  return false;
}

/* ---- two doubles, one or both from a host's call opened ----
 * f(c, h(d)), f(c, k(d, x)), f(h(d), child), f(h1(d1), h2(d2)) and
 * f(h(d1), k(d2, x)) of a two-double f, h a d_v and k a d_vd function:
 * the calls' records fold into the root's. Every C object and variable is
 * read, the child run and every bail taken, before the first host call. */

zv_double opt_d_dd_cfo(opt_info *o) {
  void *d = cobj_data(o, o->v[CFO_OBJ].p, o->v[CFO_TAG].i);
  if (BAILED(o)) return 0.0;
  zv_double y = o->v[CFO_INNER].d_v_f(d);
  return o->v[CFO_FUNC].d_dd_f(o->v[CFO_CONST].x, y);
}
zv_double opt_d_7dd_cfo(opt_info *o) {
  void *d = cobj_data(o, o->v[CFO_OBJ].p, o->v[CFO_TAG].i);
  if (BAILED(o)) return 0.0;
  zv_double y = o->v[CFO_INNER].d_v_f(d);
  return call_7dd_checked(o, o->v[CFO_FUNC].d_7dd_f, o->v[CFO_CONST].x, y);
}
zv_double opt_d_dd_cfo1(opt_info *o) {
  void *d = cobj_data(o, o->v[CFO1_OBJ].p, o->v[CFO1_TAG].i);
  zv_double x = cell_slot_real(o, o->v[CFO1_REAL].p);
  if (BAILED(o)) return 0.0;
  zv_double y = o->v[CFO1_INNER].d_vd_f(d, x);
  return o->v[CFO1_FUNC].d_dd_f(o->v[CFO1_CONST].x, y);
}
zv_double opt_d_7dd_cfo1(opt_info *o) {
  void *d = cobj_data(o, o->v[CFO1_OBJ].p, o->v[CFO1_TAG].i);
  zv_double x = cell_slot_real(o, o->v[CFO1_REAL].p);
  if (BAILED(o)) return 0.0;
  zv_double y = o->v[CFO1_INNER].d_vd_f(d, x);
  return call_7dd_checked(o, o->v[CFO1_FUNC].d_7dd_f, o->v[CFO1_CONST].x, y);
}
/* the child (which changes nothing) runs before h */
zv_double opt_d_dd_ff_o1(opt_info *o) {
  void *d = cobj_data(o, o->v[FFO1_OBJ].p, o->v[FFO1_TAG].i);
  zv_double b = CHILD_D(o, FFO1_CHILD, FFO1_CHILD_F);
  if (BAILED(o)) return 0.0;
  zv_double a = o->v[FFO1_INNER].d_v_f(d);
  return o->v[FFO1_FUNC].d_dd_f(a, b);
}
zv_double opt_d_dd_ff_mul1(opt_info *o) {
  void *d = cobj_data(o, o->v[FFO1_OBJ].p, o->v[FFO1_TAG].i);
  zv_double b = CHILD_D(o, FFO1_CHILD, FFO1_CHILD_F);
  if (BAILED(o)) return 0.0;
  zv_double a = o->v[FFO1_INNER].d_v_f(d);
  return ordered_mul(a, b);
}
zv_double opt_d_dd_ff_o2(opt_info *o) {
  void *d1 = cobj_data(o, o->v[FFO2_OBJ1].p, o->v[FFO2_TAG1].i);
  void *d2 = cobj_data(o, o->v[FFO2_OBJ2].p, o->v[FFO2_TAG2].i);
  if (BAILED(o)) return 0.0;
  zv_double a = o->v[FFO2_INNER1].d_v_f(d1);
  zv_double b = o->v[FFO2_INNER2].d_v_f(d2);
  return o->v[FFO2_FUNC].d_dd_f(a, b);
}
zv_double opt_d_dd_ff_mul2(opt_info *o) {
  void *d1 = cobj_data(o, o->v[FFO2_OBJ1].p, o->v[FFO2_TAG1].i);
  void *d2 = cobj_data(o, o->v[FFO2_OBJ2].p, o->v[FFO2_TAG2].i);
  if (BAILED(o)) return 0.0;
  zv_double a = o->v[FFO2_INNER1].d_v_f(d1);
  zv_double b = o->v[FFO2_INNER2].d_v_f(d2);
  return ordered_mul(a, b);
}
zv_double opt_d_dd_ff_o3(opt_info *o) {
  void *d1 = cobj_data(o, o->v[FFO3_OBJ1].p, o->v[FFO3_TAG1].i);
  void *d2 = cobj_data(o, o->v[FFO3_OBJ2].p, o->v[FFO3_TAG2].i);
  zv_double x = cell_slot_real(o, o->v[FFO3_REAL].p);
  if (BAILED(o)) return 0.0;
  zv_double a = o->v[FFO3_INNER1].d_v_f(d1);
  zv_double b = o->v[FFO3_INNER2].d_vd_f(d2, x);
  return o->v[FFO3_FUNC].d_dd_f(a, b);
}

/* f(h1(d1), k(d2, h2(d3))): the three C objects are read before h1, h2
 * and k are called, in the written order. */
zv_double opt_d_dd_ff_o4(opt_info *o) {
  void *d1 = cobj_data(o, o->v[FFO4_OBJ1].p, o->v[FFO4_TAG1].i);
  void *d2 = cobj_data(o, o->v[FFO4_OBJ2].p, o->v[FFO4_TAG2].i);
  void *d3 = cobj_data(o, o->v[FFO4_OBJ3].p, o->v[FFO4_TAG3].i);
  if (BAILED(o)) return 0.0;
  zv_double a = o->v[FFO4_INNER1].d_v_f(d1);
  zv_double y = o->v[FFO4_INNER3].d_v_f(d3);
  zv_double b = o->v[FFO4_INNER2].d_vd_f(d2, y);
  return o->v[FFO4_FUNC].d_dd_f(a, b);
}
zv_double opt_d_dd_ff_mul4(opt_info *o) {
  void *d1 = cobj_data(o, o->v[FFO4_OBJ1].p, o->v[FFO4_TAG1].i);
  void *d2 = cobj_data(o, o->v[FFO4_OBJ2].p, o->v[FFO4_TAG2].i);
  void *d3 = cobj_data(o, o->v[FFO4_OBJ3].p, o->v[FFO4_TAG3].i);
  if (BAILED(o)) return 0.0;
  zv_double a = o->v[FFO4_INNER1].d_v_f(d1);
  zv_double y = o->v[FFO4_INNER3].d_v_f(d3);
  zv_double b = o->v[FFO4_INNER2].d_vd_f(d2, y);
  return ordered_mul(a, b);
}

bool float_child_lent(zv_scheme *sc, opt_info *opc, zv_pointer args, bool *changed) {
  return float_child(sc, opc, args, changed);
}

bool d_dd_call_combinable(zv_scheme *sc, opt_info *opc, int32_t start, zv_double c, bool seven) {
  if (sc->pc != start + 1) return false;
  opt_info *o = sc->opts[start];
  cell_fd_t e = o->v[CELL_EVALUATOR].fd;
  if (e == opt_d_v) {
    opc->v[CFO_CONST].x = c;
    opc->v[CFO_OBJ] = o->v[DV_OBJ];
    opc->v[CFO_TAG] = o->v[DV_TAG];
    opc->v[CFO_INNER] = o->v[DV_FUNC];
    opc->v[CELL_EVALUATOR].fd = seven ? opt_d_7dd_cfo : opt_d_dd_cfo;
  } else if (e == opt_d_vd_s) {
    opc->v[CFO1_CONST].x = c;
    opc->v[CFO1_OBJ] = o->v[VD_OBJ];
    opc->v[CFO1_TAG] = o->v[VD_TAG];
    opc->v[CFO1_REAL] = o->v[VD_ARG];
    opc->v[CFO1_INNER] = o->v[VD_FUNC];
    opc->v[CELL_EVALUATOR].fd = seven ? opt_d_7dd_cfo1 : opt_d_dd_cfo1;
  } else
    return false;
  pc_fallback(sc, start);
  return true;
}

bool d_dd_ff_o_combinable(zv_scheme *sc, opt_info *opc, int32_t start, bool changed2) {
  opt_info *o1 = sc->opts[start], *o2 = opc->v[DD_FF_CHILD2].o1;
  if (opc->v[DD_FF_CHILD1].o1 != o1 || o1->v[CELL_EVALUATOR].fd != opt_d_v) return false;
  bool mul = opc->v[DD_IMPL].d_dd_f == multiply_d_dd;
  cell_fd_t e2 = o2->v[CELL_EVALUATOR].fd;
  if (sc->pc == start + 2 && e2 == opt_d_v) {
    opc->v[FFO2_TAG1] = o1->v[DV_TAG];
    opc->v[FFO2_OBJ1] = o1->v[DV_OBJ];
    opc->v[FFO2_INNER1] = o1->v[DV_FUNC];
    opc->v[FFO2_TAG2] = o2->v[DV_TAG];
    opc->v[FFO2_OBJ2] = o2->v[DV_OBJ];
    opc->v[FFO2_INNER2] = o2->v[DV_FUNC];
    opc->v[CELL_EVALUATOR].fd = mul ? opt_d_dd_ff_mul2 : opt_d_dd_ff_o2;
    pc_fallback(sc, start);
    return true;
  }
  if (sc->pc == start + 2 && e2 == opt_d_vd_s) {
    opc->v[FFO3_FUNC] = opc->v[DD_IMPL];
    opc->v[FFO3_TAG1] = o1->v[DV_TAG];
    opc->v[FFO3_OBJ1] = o1->v[DV_OBJ];
    opc->v[FFO3_INNER1] = o1->v[DV_FUNC];
    opc->v[FFO3_TAG2] = o2->v[VD_TAG];
    opc->v[FFO3_OBJ2] = o2->v[VD_OBJ];
    opc->v[FFO3_INNER2] = o2->v[VD_FUNC];
    opc->v[FFO3_REAL] = o2->v[VD_ARG];
    opc->v[CELL_EVALUATOR].fd = opt_d_dd_ff_o3;
    pc_fallback(sc, start);
    return true;
  }
  if (sc->pc == start + 2 && e2 == opt_d_vd_o) {
    opc->v[FFO4_TAG1] = o1->v[DV_TAG];
    opc->v[FFO4_OBJ1] = o1->v[DV_OBJ];
    opc->v[FFO4_INNER1] = o1->v[DV_FUNC];
    opc->v[FFO4_INNER2] = o2->v[VD_FUNC];
    opc->v[FFO4_INNER3] = o2->v[VDO_INNER_FUNC];
    opc->v[FFO4_TAG2] = o2->v[VD_TAG];
    opc->v[FFO4_OBJ2] = o2->v[VD_OBJ];
    opc->v[FFO4_TAG3] = o2->v[VDO_INNER_TAG];
    opc->v[FFO4_OBJ3] = o2->v[VDO_INNER_OBJ];
    opc->v[CELL_EVALUATOR].fd = mul ? opt_d_dd_ff_mul4 : opt_d_dd_ff_o4;
    pc_fallback(sc, start);
    return true;
  }
  if (unfolded_change(sc, changed2)) return false;
  opc->v[FFO1_TAG] = o1->v[DV_TAG];
  opc->v[FFO1_OBJ] = o1->v[DV_OBJ];
  opc->v[FFO1_INNER] = o1->v[DV_FUNC];
  opc->v[CELL_EVALUATOR].fd = mul ? opt_d_dd_ff_mul1 : opt_d_dd_ff_o1;
  return true;
}

/* ---- an integer and a double ---- */

zv_double opt_d_id_sc(opt_info *o) {
  zv_d_id_t f = o->v[ID_FUNC].d_id_f;
  zv_int i = cell_slot_integer(o, o->v[ID_INT].p);
  return BAILED(o) ? 0.0 : f(i, o->v[ID_CONST].x);
}
zv_double opt_d_id_sf(opt_info *o) {
  zv_d_id_t f = o->v[ID_FUNC].d_id_f;
  zv_int i = cell_slot_integer(o, o->v[ID_INT].p);
  zv_double x = CHILD_D(o, ID_CHILD, ID_CHILD_F);
  return BAILED(o) ? 0.0 : f(i, x);
}
zv_double opt_d_id_cf(opt_info *o) {
  zv_d_id_t f = o->v[ID_FUNC].d_id_f;
  zv_double x = CHILD_D(o, ID_CHILD, ID_CHILD_F);
  return BAILED(o) ? 0.0 : f(o->v[ID_INT].i, x);
}
zv_double opt_d_id_ff(opt_info *o) {
  zv_d_id_t f = o->v[ID_FUNC].d_id_f;
  zv_int i = CHILD_I(o, ID_ICHILD, ID_ICHILD_F);
  zv_double x = CHILD_D(o, ID_FCHILD, ID_FCHILD_F);
  return BAILED(o) ? 0.0 : f(i, x);
}
/* f(i, g(e, x)) */
zv_double opt_d_id_sfo(opt_info *o) {
  zv_d_id_t f = o->v[IDSFO_FUNC].d_id_f;
  zv_d_vd_t g = o->v[IDSFO_INNER].d_vd_f;
  zv_int i = cell_slot_integer(o, o->v[ID_INT].p);
  void *e = cobj_data(o, o->v[IDSFO_INNER_OBJ].p, o->v[IDSFO_INNER_TAG].i);
  zv_double x = cell_slot_real(o, o->v[IDSFO_REAL].p);
  if (BAILED(o)) return 0.0;
  zv_double y = g(e, x);
  return f(i, y);
}
/* f(i, g(e)) */
zv_double opt_d_id_sfo1(opt_info *o) {
  zv_d_id_t f = o->v[ID_FUNC].d_id_f;
  zv_d_v_t g = o->v[IDSFO1_INNER].d_v_f;
  zv_int i = cell_slot_integer(o, o->v[ID_INT].p);
  void *e = cobj_data(o, o->v[IDSFO1_INNER_OBJ].p, o->v[IDSFO1_INNER_TAG].i);
  if (BAILED(o)) return 0.0;
  zv_double y = g(e);
  return f(i, y);
}

/* Folds a float child that took one record and calls a C object's data. */
static bool d_id_sf_combinable(zv_scheme *sc, opt_info *opc) {
  if (sc->pc < 2 || sc->opts[sc->pc - 2] != opc) return false;
  opt_info *o = sc->opts[sc->pc - 1];
  if (o->v[CELL_EVALUATOR].fd == opt_d_vd_s) {
    opc->v[IDSFO_FUNC] = opc->v[ID_FUNC];
    opc->v[IDSFO_INNER_OBJ] = o->v[VD_OBJ];
    opc->v[IDSFO_INNER_TAG] = o->v[VD_TAG];
    opc->v[IDSFO_INNER] = o->v[VD_FUNC];
    opc->v[IDSFO_REAL] = o->v[VD_ARG];
    opc->v[CELL_EVALUATOR].fd = opt_d_id_sfo;
  } else if (o->v[CELL_EVALUATOR].fd == opt_d_v) {
    opc->v[IDSFO1_INNER_OBJ] = o->v[DV_OBJ];
    opc->v[IDSFO1_INNER_TAG] = o->v[DV_TAG];
    opc->v[IDSFO1_INNER] = o->v[DV_FUNC];
    opc->v[CELL_EVALUATOR].fd = opt_d_id_sfo1;
  } else
    return false;
  pc_fallback(sc, sc->pc - 1);
  return true;
}

bool d_id_ok(zv_scheme *sc, opt_info *opc, zv_pointer s_func, zv_pointer car_x) {
  int32_t start = sc->pc;
  void *f = host_impl(sc, opc, s_func, o_d_id);
  if (!f) return false;
  zv_pointer a1 = car(cdr(car_x)), a2 = car(cdr(cdr(car_x)));
  opc->v[ID_FUNC].obj = f;
  zv_pointer slot = opt_integer_symbol(sc, a1);
  if (slot) {
    opc->v[ID_INT].p = slot;
    if (is_t_real(a2)) {
      opc->v[ID_CONST].x = real(a2);
      opc->v[CELL_EVALUATOR].fd = opt_d_id_sc;
      return true;
    }
    opc->v[ID_CHILD].o1 = sc->opts[sc->pc];
    bool changed;
    if (float_child(sc, opc, cdr(cdr(car_x)), &changed)) {
      if (d_id_sf_combinable(sc, opc)) return true;
      if (!unfolded_change(sc, changed)) {
        opc->v[ID_CHILD_F].fd = opc->v[ID_CHILD].o1->v[CELL_EVALUATOR].fd;
        opc->v[CELL_EVALUATOR].fd = opt_d_id_sf;
        return true;
      }
    }
    pc_fallback(sc, start);
  }
  if (is_t_integer(a1)) {
    opc->v[ID_CHILD].o1 = sc->opts[sc->pc];
    if (float_optimize(sc, cdr(cdr(car_x)))) {
      opc->v[ID_INT].i = integer(a1);
      opc->v[ID_CHILD_F].fd = opc->v[ID_CHILD].o1->v[CELL_EVALUATOR].fd;
      opc->v[CELL_EVALUATOR].fd = opt_d_id_cf;
      return true;
    }
    pc_fallback(sc, start);
  }
  opc->v[ID_ICHILD].o1 = sc->opts[sc->pc];
  if (!int_optimize(sc, cdr(car_x))) {
    pc_fallback(sc, start);
    return false;
  }
  opc->v[ID_FCHILD].o1 = sc->opts[sc->pc];
  if (!float_optimize(sc, cdr(cdr(car_x)))) {
    pc_fallback(sc, start);
    return false;
  }
  opc->v[ID_ICHILD_F].fi = opc->v[ID_ICHILD].o1->v[CELL_EVALUATOR].fi;
  opc->v[ID_FCHILD_F].fd = opc->v[ID_FCHILD].o1->v[CELL_EVALUATOR].fd;
  opc->v[CELL_EVALUATOR].fd = opt_d_id_ff;
  return true;
}

/* ---- an object and a double, an integer and an object ---- */

zv_double opt_d_pd_ss(opt_info *o) {
  zv_d_pd_t f = o->v[PD_FUNC].d_pd_f;
  zv_pointer p = object_in(o, o->v[PD_OBJ].p);
  zv_double x = cell_slot_real(o, o->v[PD_REAL].p);
  return BAILED(o) ? 0.0 : f(p, x);
}
zv_double opt_d_pd_sf(opt_info *o) {
  zv_d_pd_t f = o->v[PD_FUNC].d_pd_f;
  zv_pointer p = object_in(o, o->v[PD_OBJ].p);
  zv_double x = CHILD_D(o, PD_CHILD, PD_CHILD_F);
  return BAILED(o) ? 0.0 : f(p, x);
}
zv_double opt_d_ip_ss(opt_info *o) {
  zv_d_ip_t f = o->v[IP_FUNC].d_ip_f;
  zv_int i = cell_slot_integer(o, o->v[IP_INT].p);
  zv_pointer p = object_in(o, o->v[IP_OBJ].p);
  return BAILED(o) ? 0.0 : f(i, p);
}

bool d_pd_ok(zv_scheme *sc, opt_info *opc, zv_pointer s_func, zv_pointer car_x) {
  int32_t start = sc->pc;
  zv_pointer a1 = car(cdr(car_x));
  void *f = is_symbol(a1) ? host_impl(sc, opc, s_func, o_d_pd) : nullptr;
  if (!f) return false;
  zv_pointer slot = lookup_slot_from(a1, sc->curlet);
  if (!is_slot(slot)) return false;
  opc->v[PD_FUNC].obj = f;
  opc->v[PD_OBJ].p = slot;
  zv_pointer s2 = opt_float_symbol(sc, car(cdr(cdr(car_x))));
  if (s2) {
    opc->v[PD_REAL].p = s2;
    opc->v[CELL_EVALUATOR].fd = opt_d_pd_ss;
    return true;
  }
  opc->v[PD_CHILD].o1 = sc->opts[sc->pc];
  if (!float_optimize(sc, cdr(cdr(car_x)))) {
    pc_fallback(sc, start);
    return false;
  }
  opc->v[PD_CHILD_F].fd = opc->v[PD_CHILD].o1->v[CELL_EVALUATOR].fd;
  opc->v[CELL_EVALUATOR].fd = opt_d_pd_sf;
  return true;
}

bool d_ip_ok(zv_scheme *sc, opt_info *opc, zv_pointer s_func, zv_pointer car_x) {
  void *f = host_impl(sc, opc, s_func, o_d_ip);
  zv_pointer a2 = car(cdr(cdr(car_x)));
  zv_pointer slot = f ? opt_integer_symbol(sc, car(cdr(car_x))) : nullptr;
  if (!slot || !is_symbol(a2)) return false;
  zv_pointer s2 = lookup_slot_from(a2, sc->curlet);
  if (!is_slot(s2)) return false;
  opc->v[IP_FUNC].obj = f;
  opc->v[IP_INT].p = slot;
  opc->v[IP_OBJ].p = s2;
  opc->v[CELL_EVALUATOR].fd = opt_d_ip_ss;
  return true;
}

/* ---- calls of a host's d_v function folded into a three-operand root ---- */

/* f(g1(e1), g2(e2), g3(e3)): every C object is read, and every bail taken,
 * before the first host call. */
zv_double opt_d_ddd_fff1(opt_info *o) {
  void *e1 = cobj_data(o, o->v[FFF1_OBJ1].p, o->v[FFF1_TAG1].i);
  void *e2 = cobj_data(o, o->v[FFF1_OBJ2].p, o->v[FFF1_TAG2].i);
  void *e3 = cobj_data(o, o->v[FFF1_OBJ3].p, o->v[FFF1_TAG3].i);
  if (BAILED(o)) return 0.0;
  zv_double a = o->v[FFF1_INNER1].d_v_f(e1);
  zv_double b = o->v[FFF1_INNER2].d_v_f(e2);
  zv_double c = o->v[FFF1_INNER3].d_v_f(e3);
  return o->v[FFF1_FUNC].d_ddd_f(a, b, c);
}

/* f(g1(e1), child2, child3): the children change nothing and may bail, so
 * they run before the host's call, which then happens once per value. */
zv_double opt_d_ddd_fff2(opt_info *o) {
  void *e1 = cobj_data(o, o->v[FFF1_OBJ1].p, o->v[FFF1_TAG1].i);
  zv_double b = CHILD_D(o, FFF2_CHILD2, FFF2_CHILD2_F);
  zv_double c = CHILD_D(o, FFF2_CHILD3, FFF2_CHILD3_F);
  if (BAILED(o)) return 0.0;
  zv_double a = o->v[FFF1_INNER1].d_v_f(e1);
  return o->v[FFF1_FUNC].d_ddd_f(a, b, c);
}

/* The first argument of the list args compiled at the next record, as a
 * child the root opc may fold: that record when it holds a call of a d_v
 * function and nothing else was taken, else null. */
static opt_info *d_v_child(zv_scheme *sc, opt_info *opc, zv_pointer args) {
  int32_t r = sc->pc;
  bool changed;
  if (!float_child(sc, opc, args, &changed) || sc->pc != r + 1) return nullptr;
  opt_info *c = sc->opts[r];
  return (c->v[CELL_EVALUATOR].fd == opt_d_v) ? c : nullptr;
}

bool d_ddd_fff_combinable(zv_scheme *sc, opt_info *opc, zv_pointer expr, void *impl) {
  zv_pointer args = cdr(expr);
  if (opc != sc->opts[0] || !is_pair(car(args))) return false;
  int32_t start = sc->pc;
  opt_info *c1 = d_v_child(sc, opc, args), *c2, *c3;
  if (!c1) {
    pc_fallback(sc, start);
    return false;
  }
  opc->v[FFF1_INNER1] = c1->v[DV_FUNC];
  opc->v[FFF1_TAG1] = c1->v[DV_TAG];
  opc->v[FFF1_OBJ1] = c1->v[DV_OBJ];
  opc->v[FFF1_FUNC].obj = impl;
  if ((c2 = d_v_child(sc, opc, cdr(args))) && (c3 = d_v_child(sc, opc, cdr(cdr(args))))) {
    opc->v[FFF1_INNER2] = c2->v[DV_FUNC];
    opc->v[FFF1_TAG2] = c2->v[DV_TAG];
    opc->v[FFF1_OBJ2] = c2->v[DV_OBJ];
    opc->v[FFF1_INNER3] = c3->v[DV_FUNC];
    opc->v[FFF1_TAG3] = c3->v[DV_TAG];
    opc->v[FFF1_OBJ3] = c3->v[DV_OBJ];
    opc->v[CELL_EVALUATOR].fd = opt_d_ddd_fff1;
    pc_fallback(sc, start); /* the three calls' records are given back */
    return true;
  }
  /* the other two as plain children, which may not change state; the first
   * call's record stays taken */
  pc_fallback(sc, start + 1);
  opc->v[FFF2_CHILD2].o1 = sc->opts[sc->pc];
  if (float_optimize(sc, cdr(args))) {
    opc->v[FFF2_CHILD3].o1 = sc->opts[sc->pc];
    if (float_optimize(sc, cdr(cdr(args)))) {
      opc->v[FFF2_CHILD2_F].fd = opc->v[FFF2_CHILD2].o1->v[CELL_EVALUATOR].fd;
      opc->v[FFF2_CHILD3_F].fd = opc->v[FFF2_CHILD3].o1->v[CELL_EVALUATOR].fd;
      opc->v[CELL_EVALUATOR].fd = opt_d_ddd_fff2;
      return true;
    }
  }
  pc_fallback(sc, start);
  return false;
}

/* ---- a C object's data and two more operands ---- */

zv_double opt_d_vid_ssf(opt_info *o) {
  zv_d_vid_t f = o->v[VID_FUNC].d_vid_f;
  zv_int i = cell_slot_integer(o, o->v[VID_INT].p);
  zv_double x = CHILD_D(o, VID_CHILD, VID_CHILD_F);
  void *d = cobj_data(o, o->v[VID_OBJ].p, o->v[VID_TAG].i);
  return BAILED(o) ? 0.0 : f(d, i, x);
}
zv_double opt_d_vdd_ff(opt_info *o) {
  zv_d_vdd_t f = o->v[VDD_FUNC].d_vdd_f;
  zv_double x = CHILD_D(o, VDD_CHILD1, VDD_CHILD1_F);
  zv_double y = CHILD_D(o, VDD_CHILD2, VDD_CHILD2_F);
  void *d = cobj_data(o, o->v[VDD_OBJ].p, o->v[VDD_TAG].i);
  return BAILED(o) ? 0.0 : f(d, x, y);
}

/* (F obj i (* (G1 a) (G2 b (+ x (* (G3 c) (G4 e x)))))), F a d_vid function,
 * G1 and G3 d_v functions, G2 and G4 d_vd functions, a to e C-object
 * variables and x one float variable: every operand is read, and every bail
 * taken, before the five host calls, made in the written order. The
 * operands lie in three records of their own (v[12] to v[14]), which are
 * never run. The product and the sum round separately, as written. */
zv_double opt_fmv(opt_info *o) {
  opt_info *o1 = o->v[FMV_PART1].o1, *o2 = o->v[FMV_PART2].o1, *o3 = o->v[FMV_PART3].o1;
  zv_int i = cell_slot_integer(o, o->v[VID_INT].p);
  zv_double x = cell_slot_real(o, o2->v[VDO1_REAL].p);
  void *d = cobj_data(o, o->v[VID_OBJ].p, o->v[VID_TAG].i);
  void *a = cobj_data(o, o1->v[FFO1_OBJ].p, o1->v[FFO1_TAG].i);
  void *b = cobj_data(o, o2->v[VD_OBJ].p, o2->v[VD_TAG].i);
  void *c = cobj_data(o, o3->v[FFO3_OBJ1].p, o3->v[FFO3_TAG1].i);
  void *e = cobj_data(o, o3->v[FFO3_OBJ2].p, o3->v[FFO3_TAG2].i);
  if (BAILED(o)) return 0.0;
  zv_double p = o1->v[FFO1_INNER].d_v_f(a);
  zv_double q = o3->v[FFO3_INNER1].d_v_f(c);
  zv_double r = o3->v[FFO3_INNER2].d_vd_f(e, x);
  zv_double s = ordered_add(x, ordered_mul(q, r));
  zv_double t = o2->v[VD_FUNC].d_vd_f(b, s);
  return o->v[VID_FUNC].d_vid_f(d, i, ordered_mul(p, t));
}

/* The multiply chain of the d_vid call in opc, whose float argument was
 * compiled from start: o1 = (* (G1 a) o2), o2 = (G2 b (+ x o3)) and
 * o3 = (* (G3 c) (G4 e x)), with * and + the built-ins' own and one float
 * variable x in both places, and nothing else taken. opc becomes opt_fmv
 * over the three records, which stay taken but are no longer run. */
static bool d_vid_fmv_combinable(zv_scheme *sc, opt_info *opc, int32_t start) {
  if (sc->pc != start + 5) return false;
  opt_info *o1 = sc->opts[start], *o2 = sc->opts[start + 2], *o3 = sc->opts[start + 4];
  if (o1->v[CELL_EVALUATOR].fd != opt_d_dd_ff_mul1 || o1->v[FFO1_CHILD].o1 != o2) return false;
  if (o2->v[CELL_EVALUATOR].fd != opt_d_vd_o1 || o2->v[VDO1_INNER].d_dd_f != add_d_dd || o2->v[VDO1_GRANDCHILD].o1 != o3)
    return false;
  if (o3->v[CELL_EVALUATOR].fd != opt_d_dd_ff_o3 || o3->v[FFO3_FUNC].d_dd_f != multiply_d_dd ||
      o3->v[FFO3_REAL].p != o2->v[VDO1_REAL].p)
    return false;
  opc->v[VID_CHILD_F].fd = o1->v[CELL_EVALUATOR].fd;
  opc->v[FMV_PART1].o1 = o1;
  opc->v[FMV_PART2].o1 = o2;
  opc->v[FMV_PART3].o1 = o3;
  opc->v[CELL_EVALUATOR].fd = opt_fmv;
  return true;
}

/* The float argument of the d_vid call in opc as a child at opts[start]. A
 * cell that may change state first tries it as a trial, in which the host
 * calls below fold into their parents as far as they can: when that is the
 * multiply chain, it becomes opt_fmv. Otherwise, when the trial built a
 * host call, everything is given back and the argument compiled again as a
 * child that changes nothing. */
static bool d_vid_child(zv_scheme *sc, opt_info *opc, zv_pointer args, int32_t start) {
  cell_pool_t *pool = cell_pool_of(sc);
  if (!pool->effect_trial && (opc == sc->opts[0] || opc == pool->effect_child)) {
    bool changed;
    pool->effect_trial = true;
    bool ok = float_child(sc, opc, args, &changed);
    pool->effect_trial = false;
    if (ok && d_vid_fmv_combinable(sc, opc, start)) return true;
    if (ok && !changed) return true;
    pc_fallback(sc, start);
  }
  return float_optimize(sc, args);
}

bool d_vid_ok(zv_scheme *sc, opt_info *opc, zv_pointer s_func, zv_pointer car_x) {
  int32_t start = sc->pc;
  zv_pointer a1 = car(cdr(car_x)), a2 = car(cdr(cdr(car_x)));
  void *f = (is_symbol(a1) && is_symbol(a2)) ? host_impl(sc, opc, s_func, o_d_vid) : nullptr;
  zv_int tag;
  zv_pointer slot = f ? c_object_arg(sc, s_func, a1, &tag) : nullptr;
  zv_pointer islot = slot ? opt_integer_symbol(sc, a2) : nullptr;
  if (!islot) return false;
  opc->v[VID_FUNC].obj = f;
  opc->v[VID_OBJ].p = slot;
  opc->v[VID_INT].p = islot;
  opc->v[VID_TAG].i = tag;
  opc->v[VID_CHILD].o1 = sc->opts[sc->pc];
  opc->v[CELL_EVALUATOR].fd = opt_d_vid_ssf;
  if (!d_vid_child(sc, opc, cdr(cdr(cdr(car_x))), start)) {
    pc_fallback(sc, start);
    return false;
  }
  if (opc->v[CELL_EVALUATOR].fd == opt_fmv) return true;
  opc->v[VID_CHILD_F].fd = opc->v[VID_CHILD].o1->v[CELL_EVALUATOR].fd;
  return true;
}

bool d_vdd_ok(zv_scheme *sc, opt_info *opc, zv_pointer s_func, zv_pointer car_x) {
  int32_t start = sc->pc;
  void *f = host_impl(sc, opc, s_func, o_d_vdd);
  zv_int tag;
  zv_pointer slot = f ? c_object_arg(sc, s_func, car(cdr(car_x)), &tag) : nullptr;
  if (!slot) return false;
  opc->v[VDD_CHILD1].o1 = sc->opts[sc->pc];
  if (!float_optimize(sc, cdr(cdr(car_x)))) {
    pc_fallback(sc, start);
    return false;
  }
  opc->v[VDD_CHILD2].o1 = sc->opts[sc->pc];
  if (!float_optimize(sc, cdr(cdr(cdr(car_x))))) {
    pc_fallback(sc, start);
    return false;
  }
  opc->v[VDD_FUNC].obj = f;
  opc->v[VDD_OBJ].p = slot;
  opc->v[VDD_TAG].i = tag;
  opc->v[VDD_CHILD1_F].fd = opc->v[VDD_CHILD1].o1->v[CELL_EVALUATOR].fd;
  opc->v[VDD_CHILD2_F].fd = opc->v[VDD_CHILD2].o1->v[CELL_EVALUATOR].fd;
  opc->v[CELL_EVALUATOR].fd = opt_d_vdd_ff;
  return true;
}
