/* Float compilers for calls of one and two arguments, and the float cells
 * they build. A float chain stands only for an expression whose general
 * value is a real: every call has a real operand (a real constant, a
 * variable holding a real, or a float call), and its other operands are
 * integer constants or variables, which the general path turns into the
 * same doubles. max and min are left to the general path. The arithmetic
 * is separate roundings, as the general path does it: no fused
 * multiply-add; + and * keep their written operand order (float_order.h),
 * which decides the NaN of two NaNs. */
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("fp-contract=off")
#endif

#include <math.h>

#include "core/lets.h"
#include "data/arith.h"
#include "data/float_order.h"
#include "data/numbers.h"
#include "data/vectors.h"
#include "eval/c_functions.h"
#include "optimizer/cells/cells.h"

/* ---- which calls a float chain may hold ---- */

enum float_arg_t { FLOAT_ARG_NO, FLOAT_ARG_EXACT, FLOAT_ARG_REAL };

/* How an argument stands in a float chain: a real value, an integer leaf
 * the general path converts just as the chain does, or neither (an exact
 * call would be computed in doubles where the general path computes
 * exactly, the general path divides by a ratio exactly, and an exact 0
 * leaves a -0.0 beside it as it is). */
static float_arg_t float_arg(zv_scheme *sc, zv_pointer a) {
  if (is_pair(a)) return FLOAT_ARG_REAL; /* a float call; its own compile checks it */
  if (is_t_real(a)) return FLOAT_ARG_REAL;
  if (is_t_integer(a)) return (integer(a) == 0) ? FLOAT_ARG_NO : FLOAT_ARG_EXACT;
  zv_pointer slot = opt_real_symbol(sc, a);
  if (!slot) return FLOAT_ARG_NO;
  zv_pointer x = slot_value(slot);
  return is_t_real(x) ? FLOAT_ARG_REAL : is_t_integer(x) ? FLOAT_ARG_EXACT : FLOAT_ARG_NO;
}

/* ---- one-argument cells ---- */

#define D1_ARG 1
#define D1_FUNC 3
#define D1_CHILD 4
#define D1_CHILD_F 5
#define D1_VAR(o) cell_slot_real(o, (o)->v[D1_ARG].p)
#define D1_CHILD_D(o) (o)->v[D1_CHILD_F].fd((o)->v[D1_CHILD].o1)

/* The sign bit cleared: -0.0 gives 0.0. */
static inline zv_double magnitude(zv_double x) { return signbit(x) ? -x : x; }

/* The interpreter-taking float implementations of the built-ins (/ and the
 * remainders) raise an error on a zero divisor and treat infinities in
 * their own way: a zero or a value that is not finite goes to the general
 * path, whose error names every operand and whose value is the answer; and
 * none is called on the made-up value of a bailed operand. The two-operand
 * ones also leave large operands to the general path: an integer operand
 * beyond 10^13 has its own errors there, and past 2^53 its float is not it. */
static inline zv_double call_7d(opt_info *o, zv_double x) {
  if (cell_bailed(o->sc) || x == 0.0 || !isfinite(x)) {
    cell_bail(o->sc);
    return 0.0;
  }
  return o->v[D1_FUNC].d_7d_f(o->sc, x);
}
static inline zv_double call_7dd(opt_info *o, zv_double x, zv_double y) {
  constexpr zv_double LARGE_OPERAND = 1e13;
  if (cell_bailed(o->sc) || y == 0.0 || !(fabs(x) <= LARGE_OPERAND) || !(fabs(y) <= LARGE_OPERAND)) {
    cell_bail(o->sc);
    return 0.0;
  }
  return o->v[3].d_7dd_f(o->sc, x, y);
}

zv_double opt_d_d_c(opt_info *o) { return o->v[D1_FUNC].d_d_f(o->v[D1_ARG].x); }
zv_double opt_d_7d_c(opt_info *o) { return call_7d(o, o->v[D1_ARG].x); }
zv_double opt_d_d_s(opt_info *o) { return o->v[D1_FUNC].d_d_f(D1_VAR(o)); }
zv_double opt_d_d_s_abs(opt_info *o) { return magnitude(D1_VAR(o)); }
zv_double opt_d_d_f(opt_info *o) { return o->v[D1_FUNC].d_d_f(D1_CHILD_D(o)); }
zv_double opt_d_d_f_abs(opt_info *o) { return magnitude(D1_CHILD_D(o)); }
zv_double opt_d_d_f_sin(opt_info *o) { return sin(D1_CHILD_D(o)); }
zv_double opt_d_d_f_cos(opt_info *o) { return cos(D1_CHILD_D(o)); }

zv_double opt_d_7d_s(opt_info *o) { return call_7d(o, D1_VAR(o)); }
zv_double opt_d_7d_f(opt_info *o) { return call_7d(o, D1_CHILD_D(o)); }
zv_double opt_d_7d_f_divide(opt_info *o) { return call_7d(o, D1_CHILD_D(o)); }

/* ---- element reads taken over from a child ----
 * A parent that reads its child's float-vector element itself, from the
 * child's operands, does what the child would: a vector of another kind
 * or rank, a non-integer index or one out of range bails. The child's
 * record stays in the pool (its evaluator is no longer run). */

static inline zv_double fv_bail(opt_info *o) {
  cell_bail(o->sc);
  return 0.0;
}

/* (float-vector-ref w i) of an opt_d_7pi_ss_fvref_direct record r: i is
 * proven below the length, so only the kind and the sign are tested. */
static inline zv_double fv_direct(opt_info *o, opt_info *r) {
  zv_pointer w = slot_value(r->v[AX_OBJ].p);
  zv_int i = cell_slot_integer(o, r->v[AX_IDX].p);
  if (type(w) != T_FLOAT_VECTOR || i < 0 || cell_bailed(o->sc)) return fv_bail(o);
  return float_vector_floats(w)[i];
}

/* (float-vector-ref w i) of a one-dimensional float vector w. */
static inline zv_double fv_at1(opt_info *o, zv_pointer w, zv_int i) {
  if (type(w) != T_FLOAT_VECTOR || vector_ndims(w) != 1 || uint64_t(i) >= uint64_t(vector_length(w)) ||
      cell_bailed(o->sc))
    return fv_bail(o);
  return float_vector_floats(w)[i];
}

/* (float-vector-ref w c j) of an opt_d_7pii_scs record r. */
static inline zv_double fv_scs(opt_info *o, opt_info *r) {
  zv_pointer w = slot_value(r->v[AX_OBJ].p);
  zv_int i = r->v[2].i;
  zv_int j = cell_slot_integer(o, r->v[3].p);
  vdims_t *d = (type(w) == T_FLOAT_VECTOR) ? vector_dimension_info(w) : nullptr;
  if (!d || vdims_rank(d) != 2 || uint64_t(i) >= uint64_t(vdims_dims(d)[0]) ||
      uint64_t(j) >= uint64_t(vdims_dims(d)[1]) || cell_bailed(o->sc))
    return fv_bail(o);
  return float_vector_floats(w)[i * vdims_offsets(d)[0] + j];
}

zv_double opt_abs_d_ss_fvref(opt_info *o) { return magnitude(fv_direct(o, o->v[D1_CHILD].o1)); }

/* ---- one-argument compiler ---- */

bool d_d_ok(zv_scheme *sc, opt_info *opc, zv_pointer f, zv_pointer expr) {
  int32_t start = sc->pc;
  zv_pointer a = car(cdr(expr));
  if (float_arg(sc, a) != FLOAT_ARG_REAL) return false;
  void *impl = opt_func(f, o_d_d);
  bool seven = false;
  if (!cell_pure_impl(impl)) {
    impl = opt_func(f, o_d_7d);
    /* a draw changes the random state: only as the root, of a real constant or variable */
    bool draw = impl == (void *)random_d_7d && cell_effect_allowed(sc, opc) && !is_pair(a);
    if (!draw && !cell_pure_impl(impl)) return false;
    seven = true;
  }
  opc->v[D1_FUNC].obj = impl;
  if (is_t_real(a)) {
    opc->v[D1_ARG].x = real(a);
    opc->v[CELL_EVALUATOR].fd = seven ? opt_d_7d_c : opt_d_d_c;
    return true;
  }
  zv_pointer slot = opt_float_symbol(sc, a);
  if (slot) {
    opc->v[D1_ARG].p = slot;
    opc->v[CELL_EVALUATOR].fd = seven ? opt_d_7d_s : (impl == (void *)abs_d_d) ? opt_d_d_s_abs : opt_d_d_s;
    return true;
  }
  opc->v[D1_CHILD].o1 = sc->opts[sc->pc];
  if (!float_optimize(sc, cdr(expr))) {
    pc_fallback(sc, start);
    return false;
  }
  opc->v[D1_CHILD_F].fd = opc->v[D1_CHILD].o1->v[CELL_EVALUATOR].fd;
  if (impl == (void *)abs_d_d && opc->v[D1_CHILD_F].fd == opt_d_7pi_ss_fvref_direct)
    opc->v[CELL_EVALUATOR].fd = opt_abs_d_ss_fvref;
  else if (seven)
    opc->v[CELL_EVALUATOR].fd = (impl == (void *)divide_d_7d) ? opt_d_7d_f_divide : opt_d_7d_f;
  else
    opc->v[CELL_EVALUATOR].fd = (impl == (void *)abs_d_d)   ? opt_d_d_f_abs
                   : (impl == (void *)sin_d_d) ? opt_d_d_f_sin
                   : (impl == (void *)cos_d_d) ? opt_d_d_f_cos
                                               : opt_d_d_f;
  return true;
}

/* ---- two-argument cells ---- */

#define DD_FUNC 3
#define DD_C1(o) (o)->v[2].x /* cs: the constant is the first argument */
#define DD_C2(o) (o)->v[2].x
#define DD_CC1(o) (o)->v[1].x
#define DD_S1(o) cell_slot_real(o, (o)->v[1].p)
#define DD_S2(o) cell_slot_real(o, (o)->v[2].p)
#define DD_F4(o) (o)->v[5].fd((o)->v[4].o1)
#define DD_F8(o) (o)->v[9].fd((o)->v[8].o1)
#define DD_F10(o) (o)->v[11].fd((o)->v[10].o1)

#define DD_PLAIN(o, a, b) (o)->v[DD_FUNC].d_dd_f(a, b)
#define DD_SEVEN(o, a, b) call_7dd(o, a, b)
#define DD_ADD(o, a, b) ordered_add(a, b)
#define DD_SUB(o, a, b) ((a) - (b))
#define DD_MUL(o, a, b) ordered_mul(a, b)

/* Operands left to right, then the operation. */
#define DD_CELL(name, A1, A2, OP) \
  zv_double name(opt_info *o) {   \
    zv_double a = A1(o);          \
    zv_double b = A2(o);          \
    return OP(o, a, b);           \
  }

DD_CELL(opt_d_dd_cc, DD_CC1, DD_C2, DD_PLAIN)
DD_CELL(opt_d_dd_cs, DD_C1, DD_S1, DD_PLAIN)
DD_CELL(opt_d_dd_cf, DD_CC1, DD_F4, DD_PLAIN)
DD_CELL(opt_d_dd_sc, DD_S1, DD_C2, DD_PLAIN)
DD_CELL(opt_d_dd_ss, DD_S1, DD_S2, DD_PLAIN)
DD_CELL(opt_d_dd_sf, DD_S1, DD_F4, DD_PLAIN)
DD_CELL(opt_d_dd_fc, DD_F4, DD_C2, DD_PLAIN)
DD_CELL(opt_d_dd_fs, DD_F4, DD_S1, DD_PLAIN)
DD_CELL(opt_d_dd_ff, DD_F8, DD_F10, DD_PLAIN)
DD_CELL(opt_d_7dd_cc, DD_CC1, DD_C2, DD_SEVEN)
DD_CELL(opt_d_7dd_cs, DD_C1, DD_S1, DD_SEVEN)
DD_CELL(opt_d_7dd_cf, DD_CC1, DD_F4, DD_SEVEN)
DD_CELL(opt_d_7dd_sc, DD_S1, DD_C2, DD_SEVEN)
DD_CELL(opt_d_7dd_ss, DD_S1, DD_S2, DD_SEVEN)
DD_CELL(opt_d_7dd_sf, DD_S1, DD_F4, DD_SEVEN)
DD_CELL(opt_d_7dd_fc, DD_F4, DD_C2, DD_SEVEN)
DD_CELL(opt_d_7dd_fs, DD_F4, DD_S1, DD_SEVEN)
DD_CELL(opt_d_7dd_ff, DD_F8, DD_F10, DD_SEVEN)
DD_CELL(opt_d_dd_1f_subtract, DD_CC1, DD_F4, DD_SUB)
DD_CELL(opt_d_dd_sc_sub, DD_S1, DD_C2, DD_SUB)
DD_CELL(opt_d_dd_ss_add, DD_S1, DD_S2, DD_ADD)
DD_CELL(opt_d_dd_ss_mul, DD_S1, DD_S2, DD_MUL)
DD_CELL(opt_d_dd_sf_add, DD_S1, DD_F4, DD_ADD)
DD_CELL(opt_d_dd_sf_sub, DD_S1, DD_F4, DD_SUB)
DD_CELL(opt_d_dd_sf_mul, DD_S1, DD_F4, DD_MUL)
DD_CELL(opt_d_dd_fc_add, DD_F4, DD_C2, DD_ADD)
DD_CELL(opt_d_dd_fc_subtract, DD_F4, DD_C2, DD_SUB)
DD_CELL(opt_d_dd_fs_add, DD_F4, DD_S1, DD_ADD)
DD_CELL(opt_d_dd_fs_sub, DD_F4, DD_S1, DD_SUB)
DD_CELL(opt_d_dd_fs_mul, DD_F4, DD_S1, DD_MUL)
DD_CELL(opt_d_dd_ff_add, DD_F4, DD_F10, DD_ADD)
DD_CELL(opt_d_dd_ff_sub, DD_F4, DD_F10, DD_SUB)
DD_CELL(opt_d_dd_ff_mul, DD_F8, DD_F10, DD_MUL)

/* Element reads of the child at v[4] taken over (see above). */
zv_double opt_d_dd_fc_fvref_add(opt_info *o) { return ordered_add(fv_direct(o, o->v[4].o1), o->v[2].x); }
zv_double opt_d_dd_sf_mul_fvref(opt_info *o) {
  zv_double x = DD_S1(o);
  zv_double e = fv_scs(o, o->v[4].o1);
  return ordered_mul(x, e);
}
zv_double opt_d_dd_fs_add_fvref(opt_info *o) {
  zv_double e = fv_scs(o, o->v[4].o1);
  zv_double x = DD_S1(o);
  return ordered_add(e, x);
}
/* child1 + (float-vector-ref w index-child): the second operand's vector
 * slot in v[6] and its index child in v[8]/v[9]; child1 runs first. */
zv_double opt_d_dd_ff_add_fv_ref(opt_info *o) {
  zv_double a = DD_F4(o);
  zv_pointer w = slot_value(o->v[6].p);
  zv_int i = o->v[9].fi(o->v[8].o1);
  return ordered_add(a, fv_at1(o, w, i));
}

/* (float-vector-ref w i j) of an opt_d_7pii_sss record r. */
static inline zv_double fv_sss(opt_info *o, opt_info *r) {
  zv_pointer w = slot_value(r->v[AX_OBJ].p);
  zv_int i = cell_slot_integer(o, r->v[2].p);
  zv_int j = cell_slot_integer(o, r->v[3].p);
  vdims_t *d = (type(w) == T_FLOAT_VECTOR) ? vector_dimension_info(w) : nullptr;
  if (!d || vdims_rank(d) != 2 || uint64_t(i) >= uint64_t(vdims_dims(d)[0]) ||
      uint64_t(j) >= uint64_t(vdims_dims(d)[1]) || cell_bailed(o->sc))
    return fv_bail(o);
  return float_vector_floats(w)[i * vdims_offsets(d)[0] + j];
}

/* The product of two two-index reads of variables, taken over from the
 * children (v[8], v[10]), whose records stay: the first read first. */
zv_double opt_d_dd_ff_mul_sss(opt_info *o) {
  zv_double a = fv_sss(o, o->v[8].o1);
  zv_double b = fv_sss(o, o->v[10].o1);
  return ordered_mul(a, b);
}

/* (* v v) of one variable read as a double: the child runs once. */
zv_double opt_d_dd_ff_square(opt_info *o) {
  zv_double a = DD_F8(o);
  return a * a;
}

/* child1 + g1 * g2: the product rounds, then the sum, as on the general path. */
zv_double opt_d_dd_ff_add_mul(opt_info *o) {
  zv_double a = DD_F4(o);
  zv_double g1 = DD_F8(o);
  zv_double g2 = DD_F10(o);
  zv_double p = ordered_mul(g1, g2);
  return ordered_add(a, p);
}

/* (random b) - c with real constants, as the root of the chain only (the
 * draw changes the random state); separate roundings, as the general path. */
zv_double opt_subtract_random_f_f(opt_info *o) {
  zv_double r = random_d_7d(o->sc, o->v[1].x);
  return r - o->v[2].x;
}

static bool subtract_random_fusion(zv_scheme *sc, opt_info *opc, zv_pointer a1, zv_pointer a2) {
  if (!is_small_real(a2)) return false;
  zv_pointer b = one_arg_call_of(sc, a1, o_d_7d, (void *)random_d_7d);
  /* asked last: a child that a root lets change state takes the leave here */
  if (!b || !is_t_real(b) || !cell_effect_allowed(sc, opc)) return false;
  opc->v[1].x = real(b);
  opc->v[2].x = zv_number_to_real(sc, a2);
  opc->v[CELL_EVALUATOR].fd = opt_subtract_random_f_f;
  return true;
}

/* ---- opened element reads ----
 * f(x, g(w, i)) and f(g(w, i), x) of a float variable x and a read of a
 * vector variable w by an integer variable i, in one record: the read's
 * operands move into the parent (FSO_*), and the read's record is given
 * back. Every operand is read, and every bail taken, before anything is
 * called; float-vector-ref keeps its tests (a vector of another kind or
 * rank, or an index out of range, bails), whichever read was opened. */

/* g(w, i): the built-in read inline (with the tests of the read that was
 * opened: an index proven in range is not compared with the length), another
 * (a host's, which only a root holds) called once nothing bailed. */
static inline zv_double fso_element(opt_info *o, zv_d_7pi_t g, zv_pointer w, zv_int i, bool direct) {
  if (direct) {
    if (type(w) != T_FLOAT_VECTOR || i < 0 || cell_bailed(o->sc)) return fv_bail(o);
    return float_vector_floats(w)[i];
  }
  if (g == float_vector_ref_d_7pi) return fv_at1(o, w, i);
  if (cell_bailed(o->sc)) return 0.0;
  return g(o->sc, w, i);
}

/* f(a, b), with the built-ins' +, - and * done inline. */
static inline zv_double dd_apply(zv_d_dd_t f, zv_double a, zv_double b) {
  if (f == add_d_dd) return ordered_add(a, b);
  if (f == subtract_d_dd) return a - b;
  if (f == multiply_d_dd) return ordered_mul(a, b);
  return f(a, b);
}

/* The d_7dd implementation f under call_7dd's tests. */
static inline zv_double call_7dd_f(opt_info *o, zv_d_7dd_t f, zv_double x, zv_double y) {
  constexpr zv_double LARGE_OPERAND = 1e13;
  if (cell_bailed(o->sc) || y == 0.0 || !(fabs(x) <= LARGE_OPERAND) || !(fabs(y) <= LARGE_OPERAND)) {
    cell_bail(o->sc);
    return 0.0;
  }
  return f(o->sc, x, y);
}

#define FSO_OPERANDS(o, at)                                    \
  zv_pointer w = slot_value((o)->v[(at) + FSO_VEC].p);         \
  zv_int i = cell_slot_integer(o, (o)->v[(at) + FSO_IDX].p);   \
  zv_double x = cell_slot_real(o, (o)->v[(at) + FSO_REAL].p);  \
  zv_double e = fso_element(o, (o)->v[(at) + FSO_READ].d_7pi_f, w, i, (o)->v[FSO_DIRECT].i)

zv_double opt_d_dd_sfo(opt_info *o) {
  FSO_OPERANDS(o, 0);
  return cell_bailed(o->sc) ? 0.0 : dd_apply(o->v[FSO_FUNC].d_dd_f, x, e);
}
zv_double opt_d_dd_fso(opt_info *o) {
  FSO_OPERANDS(o, 0);
  return cell_bailed(o->sc) ? 0.0 : dd_apply(o->v[FSO_FUNC].d_dd_f, e, x);
}
zv_double opt_d_7dd_sfo(opt_info *o) {
  FSO_OPERANDS(o, 0);
  return call_7dd_f(o, o->v[FSO_FUNC].d_7dd_f, x, e);
}
zv_double opt_d_7dd_fso(opt_info *o) {
  FSO_OPERANDS(o, 0);
  return call_7dd_f(o, o->v[FSO_FUNC].d_7dd_f, e, x);
}

/* The child compiled at opts[start], when it took that one record and is a
 * one-index read of two variables, opened into opc as cell; false
 * otherwise. opc's v[1] holds the float variable already. */
static bool d_dd_fso_combinable(zv_scheme *sc, opt_info *opc, int32_t start, cell_fd_t cell) {
  if (sc->pc != start + 1) return false;
  opt_info *o = sc->opts[start];
  cell_fd_t e = o->v[CELL_EVALUATOR].fd;
  if (e != opt_d_7pi_ss_fvref_direct && e != opt_d_7pi_ss && e != opt_d_7pi_ss_fvref) return false;
  opc->v[FSO_FUNC] = opc->v[DD_FUNC];
  opc->v[FSO_VEC] = o->v[AX_OBJ];
  opc->v[FSO_IDX] = o->v[AX_IDX];
  opc->v[FSO_READ] = o->v[AX_FUNC];
  opc->v[FSO_DIRECT].i = (e == opt_d_7pi_ss_fvref_direct);
  opc->v[CELL_EVALUATOR].fd = cell;
  pc_fallback(sc, start);
  return true;
}
static bool d_dd_sf_combinable(zv_scheme *sc, opt_info *opc, int32_t start, bool seven) {
  return d_dd_fso_combinable(sc, opc, start, seven ? opt_d_7dd_sfo : opt_d_dd_sfo);
}
static bool d_dd_fs_combinable(zv_scheme *sc, opt_info *opc, int32_t start, bool seven) {
  return d_dd_fso_combinable(sc, opc, start, seven ? opt_d_7dd_fso : opt_d_dd_fso);
}

/* ---- pairs of opened reads ----
 * f(f1(...), f2(...)) of two opt_d_dd_fso (or two opt_d_dd_sfo) children:
 * each child's five operands are copied (finish_dd_fso) and the children
 * are no longer run. Both children's operands are read, and every bail
 * taken, before anything is called. */

bool finish_dd_fso(opt_info *opc, opt_info *o1, opt_info *o2) {
  for (int k = 0; k < FSO_WORDS; k++) {
    opc->v[FFF_TERM1 + k] = o1->v[FSO_REAL + k];
    opc->v[FFF_TERM2 + k] = o2->v[FSO_REAL + k];
  }
  opc->v[FFF_DIRECT1] = o1->v[FSO_DIRECT];
  opc->v[FFF_DIRECT2] = o2->v[FSO_DIRECT];
  return true;
}

/* One side of a pair: its operands read, its element found; the inner
 * function is called by the cell once nothing bailed. */
struct fso_side_t {
  zv_double x, e;
  zv_d_dd_t f;
};
static inline fso_side_t fff_side(opt_info *o, int at, int direct) {
  zv_pointer w = slot_value(o->v[at + FSO_VEC - FSO_REAL].p);
  zv_int i = cell_slot_integer(o, o->v[at + FSO_IDX - FSO_REAL].p);
  zv_double x = cell_slot_real(o, o->v[at].p);
  zv_double e = fso_element(o, o->v[at + FSO_READ - FSO_REAL].d_7pi_f, w, i, o->v[direct].i);
  return {x, e, o->v[at + FSO_FUNC - FSO_REAL].d_dd_f};
}

zv_double opt_d_dd_fff(opt_info *o) {
  fso_side_t s1 = fff_side(o, FFF_TERM1, FFF_DIRECT1), s2 = fff_side(o, FFF_TERM2, FFF_DIRECT2);
  if (cell_bailed(o->sc)) return 0.0;
  zv_double a = dd_apply(s1.f, s1.e, s1.x);
  zv_double b = dd_apply(s2.f, s2.e, s2.x);
  return dd_apply(o->v[FFF_OUTER].d_dd_f, a, b);
}
zv_double opt_d_dd_fff_rev(opt_info *o) {
  fso_side_t s1 = fff_side(o, FFF_TERM1, FFF_DIRECT1), s2 = fff_side(o, FFF_TERM2, FFF_DIRECT2);
  if (cell_bailed(o->sc)) return 0.0;
  zv_double a = dd_apply(s1.f, s1.x, s1.e);
  zv_double b = dd_apply(s2.f, s2.x, s2.e);
  return dd_apply(o->v[FFF_OUTER].d_dd_f, a, b);
}

/* Two products of float-vector elements and float variables: the read's
 * tests kept, as in the reads; either factor first, as written. The
 * result's words are those of opt_d_mm_fff (MM_*), which the set! of a
 * variable reads too. */
static inline zv_double mm_term(opt_info *o, int at) {
  zv_pointer w = slot_value(o->v[at + MM_VEC].p);
  zv_int i = cell_slot_integer(o, o->v[at + MM_IDX].p);
  zv_double x = cell_slot_real(o, o->v[at + MM_REAL].p);
  zv_double e = fv_at1(o, w, i);
  return o->v[at + MM_REAL_FIRST].i ? ordered_mul(x, e) : ordered_mul(e, x);
}

zv_double opt_d_mm_fff(opt_info *o) {
  zv_double a = mm_term(o, MM_TERM1);
  zv_double b = mm_term(o, MM_TERM2);
  zv_d_dd_t f = o->v[MM_FUNC].d_dd_f;
  return (f == add_d_dd) ? ordered_add(a, b) : (f == subtract_d_dd) ? a - b : f(a, b);
}

/* A product child c (one opened record) of float-vector-ref: its operands
 * go to the term at `at`; false when it is not one. */
static bool mm_term_of(opt_info *opc, opt_info *c, int at) {
  cell_fd_t e = c->v[CELL_EVALUATOR].fd;
  if ((e != opt_d_dd_fso && e != opt_d_dd_sfo) || c->v[FSO_FUNC].d_dd_f != multiply_d_dd ||
      c->v[FSO_READ].d_7pi_f != float_vector_ref_d_7pi)
    return false;
  opc->v[at + MM_REAL] = c->v[FSO_REAL];
  opc->v[at + MM_VEC] = c->v[FSO_VEC];
  opc->v[at + MM_IDX] = c->v[FSO_IDX];
  opc->v[at + MM_REAL_FIRST].i = (e == opt_d_dd_sfo);
  return true;
}

/* Both children, compiled from start, took one record each and are such
 * products: opc becomes opt_d_mm_fff and gives the two records back. */
bool d_dd_mm_combinable(zv_scheme *sc, opt_info *opc, int32_t start) {
  if (sc->pc != start + 2) return false;
  opt_info **r = sc->opts + start;
  if (!mm_term_of(opc, r[0], MM_TERM1) || !mm_term_of(opc, r[1], MM_TERM2)) return false;
  opc->v[CELL_EVALUATOR].fd = opt_d_mm_fff;
  pc_fallback(sc, start);
  return true;
}

/* The merges of two children (first in v[8], second in v[10]) of a plain
 * f; false when none applies. */
bool d_dd_ff_combinable(zv_scheme *sc, opt_info *opc, int32_t start) {
  opt_info *o1 = opc->v[8].o1, *o2 = opc->v[10].o1;
  cell_fd_t e1 = o1->v[CELL_EVALUATOR].fd, e2 = o2->v[CELL_EVALUATOR].fd;
  if (d_dd_mm_combinable(sc, opc, start)) return true;
  if (e1 == opt_d_dd_fso && e2 == opt_d_dd_fso) {
    opc->v[CELL_EVALUATOR].fd = opt_d_dd_fff;
    return finish_dd_fso(opc, o1, o2);
  }
  if (e1 == opt_d_dd_sfo && e2 == opt_d_dd_sfo) {
    opc->v[CELL_EVALUATOR].fd = opt_d_dd_fff_rev;
    return finish_dd_fso(opc, o1, o2);
  }
  return false;
}

/* ---- two-argument compiler ---- */

/* An operand of (f a1 a2) is an integer leaf. Asked again only on the path
 * of the remainders, so the common compile keeps nothing for it. */
[[gnu::noinline]] static bool has_exact_operand(zv_scheme *sc, zv_pointer a1, zv_pointer a2) {
  return float_arg(sc, a1) == FLOAT_ARG_EXACT || float_arg(sc, a2) == FLOAT_ARG_EXACT;
}

bool d_dd_ok(zv_scheme *sc, opt_info *opc, zv_pointer f, zv_pointer expr) {
  int32_t start = sc->pc;
  zv_pointer a1 = car(cdr(expr)), a2 = car(cdr(cdr(expr)));
  float_arg_t k1 = float_arg(sc, a1), k2 = float_arg(sc, a2);
  if (k1 == FLOAT_ARG_NO || k2 == FLOAT_ARG_NO || (k1 != FLOAT_ARG_REAL && k2 != FLOAT_ARG_REAL)) return false;
  void *impl = opt_func(f, o_d_dd);
  bool seven = false;
  if (!cell_pure_impl(impl)) {
    impl = opt_func(f, o_d_7dd);
    if (!cell_pure_impl(impl)) return false;
    /* the general path computes the remainders of an exact operand: their
     * too-large errors show it as the caller gave it, not as its double, and
     * a real's remainder by an integer subtracts the exact product of the
     * divisor and the quotient, whose zero has no sign (-0.0 rem -2 is -0.0,
     * -0.0 rem -2.0 is 0.0) */
    if ((impl == (void *)remainder_d_7dd || impl == (void *)modulo_d_7dd) && has_exact_operand(sc, a1, a2))
      return false;
    seven = true;
  }
  /* max and min keep an exact operand exact, and choose between 0.0 and
   * -0.0 in their own way: the general path computes them */
  if (impl == (void *)max_d_dd || impl == (void *)min_d_dd) return false;
  opc->v[DD_FUNC].obj = impl;
  bool add = !seven && impl == (void *)add_d_dd, sub = !seven && impl == (void *)subtract_d_dd,
       mul = !seven && impl == (void *)multiply_d_dd;
  zv_pointer slot;
  if (is_small_real(a1)) {
    zv_double c = zv_number_to_real(sc, a1);
    if (is_small_real(a2)) {
      opc->v[1].x = c;
      opc->v[2].x = zv_number_to_real(sc, a2);
      opc->v[CELL_EVALUATOR].fd = seven ? opt_d_7dd_cc : opt_d_dd_cc;
      return true;
    }
    if ((slot = opt_float_symbol(sc, a2))) {
      opc->v[1].p = slot;
      opc->v[2].x = c;
      opc->v[CELL_EVALUATOR].fd = seven ? opt_d_7dd_cs : opt_d_dd_cs;
      return true;
    }
    /* a root opens a host's call here: a call that took the leave to
     * change state and did not open is refused */
    bool changed = false;
    opc->v[4].o1 = sc->opts[sc->pc];
    if (!float_child_lent(sc, opc, cdr(cdr(expr)), &changed)) {
      pc_fallback(sc, start);
      return false;
    }
    if (d_dd_call_combinable(sc, opc, start, c, seven)) return true;
    if (changed && !cell_effect_trial(sc)) {
      pc_fallback(sc, start);
      return false;
    }
    opc->v[1].x = c;
    opc->v[5].fd = opc->v[4].o1->v[CELL_EVALUATOR].fd;
    opc->v[CELL_EVALUATOR].fd = seven ? opt_d_7dd_cf : (sub && c == 1.0) ? opt_d_dd_1f_subtract : opt_d_dd_cf;
    return true;
  }
  if ((slot = opt_float_symbol(sc, a1))) {
    opc->v[1].p = slot;
    if (is_small_real(a2)) {
      opc->v[2].x = zv_number_to_real(sc, a2);
      opc->v[CELL_EVALUATOR].fd = seven ? opt_d_7dd_sc : sub ? opt_d_dd_sc_sub : opt_d_dd_sc;
      return true;
    }
    if ((slot = opt_float_symbol(sc, a2))) {
      opc->v[2].p = slot;
      opc->v[CELL_EVALUATOR].fd = seven ? opt_d_7dd_ss : mul ? opt_d_dd_ss_mul : add ? opt_d_dd_ss_add : opt_d_dd_ss;
      return true;
    }
    /* in a trial the child may hold host calls for a fold further up */
    bool changed = false;
    opc->v[4].o1 = sc->opts[sc->pc];
    if (!(cell_effect_trial(sc) ? float_child_lent(sc, opc, cdr(cdr(expr)), &changed)
                                : float_optimize(sc, cdr(cdr(expr))))) {
      pc_fallback(sc, start);
      return false;
    }
    if (d_dd_sf_combinable(sc, opc, start, seven)) return true;
    opc->v[5].fd = opc->v[4].o1->v[CELL_EVALUATOR].fd;
    if (mul && opc->v[5].fd == opt_d_7pii_scs) {
      opc->v[CELL_EVALUATOR].fd = opt_d_dd_sf_mul_fvref;
      return true;
    }
    opc->v[CELL_EVALUATOR].fd = seven ? opt_d_7dd_sf : mul ? opt_d_dd_sf_mul : add ? opt_d_dd_sf_add : sub ? opt_d_dd_sf_sub : opt_d_dd_sf;
    return true;
  }
  if (sub && subtract_random_fusion(sc, opc, a1, a2)) return true;
  /* with two children, a root may open host calls of a plain f */
  bool lend = !seven && !is_small_real(a2) && !opt_float_symbol(sc, a2);
  bool changed1 = false, changed2 = false;
  opt_info *first = sc->opts[sc->pc];
  if (!(lend ? float_child_lent(sc, opc, cdr(expr), &changed1) : float_optimize(sc, cdr(expr)))) {
    pc_fallback(sc, start);
    return false;
  }
  if (is_small_real(a2)) {
    opc->v[2].x = zv_number_to_real(sc, a2);
    opc->v[4].o1 = first;
    opc->v[5].fd = first->v[CELL_EVALUATOR].fd;
    if (add && first->v[CELL_EVALUATOR].fd == opt_d_7pi_ss_fvref_direct) {
      opc->v[CELL_EVALUATOR].fd = opt_d_dd_fc_fvref_add;
      return true;
    }
    opc->v[CELL_EVALUATOR].fd = seven ? opt_d_7dd_fc : add ? opt_d_dd_fc_add : sub ? opt_d_dd_fc_subtract : opt_d_dd_fc;
    return true;
  }
  if ((slot = opt_float_symbol(sc, a2))) {
    opc->v[1].p = slot;
    if (d_dd_fs_combinable(sc, opc, start, seven)) return true;
    opc->v[4].o1 = first;
    opc->v[5].fd = first->v[CELL_EVALUATOR].fd;
    if (add && first->v[CELL_EVALUATOR].fd == opt_d_7pii_scs) {
      opc->v[CELL_EVALUATOR].fd = opt_d_dd_fs_add_fvref;
      return true;
    }
    opc->v[CELL_EVALUATOR].fd = seven ? opt_d_7dd_fs : mul ? opt_d_dd_fs_mul : add ? opt_d_dd_fs_add : sub ? opt_d_dd_fs_sub : opt_d_dd_fs;
    return true;
  }
  opc->v[10].o1 = sc->opts[sc->pc];
  if (!(lend ? float_child_lent(sc, opc, cdr(cdr(expr)), &changed2) : float_optimize(sc, cdr(cdr(expr))))) {
    pc_fallback(sc, start);
    return false;
  }
  opc->v[8].o1 = first;
  opc->v[9].fd = first->v[CELL_EVALUATOR].fd;
  opc->v[11].fd = opc->v[10].o1->v[CELL_EVALUATOR].fd;
  if (seven) {
    opc->v[CELL_EVALUATOR].fd = opt_d_7dd_ff;
    return true;
  }
  if (changed1 || changed2) {
    if (d_dd_ff_o_combinable(sc, opc, start, changed2)) return true;
    if (!cell_effect_trial(sc)) {
      pc_fallback(sc, start);
      return false;
    }
  }
  if (d_dd_ff_combinable(sc, opc, start)) return true;
  opc->v[CELL_EVALUATOR].fd = opt_d_dd_ff;
  if (mul) {
    /* one variable on both sides is read once; a repeated call runs twice */
    opt_info *c2 = opc->v[10].o1;
    if (a1 == a2 && is_symbol(a1))
      opc->v[CELL_EVALUATOR].fd = opt_d_dd_ff_square;
    else if (first->v[CELL_EVALUATOR].fd == opt_d_7pii_sss && c2->v[CELL_EVALUATOR].fd == opt_d_7pii_sss)
      opc->v[CELL_EVALUATOR].fd = opt_d_dd_ff_mul_sss;
    else
      opc->v[CELL_EVALUATOR].fd = opt_d_dd_ff_mul;
    return true;
  }
  if (add) {
    opt_info *c2 = opc->v[10].o1;
    opc->v[4].o1 = first;
    opc->v[5].fd = first->v[CELL_EVALUATOR].fd;
    if (c2->v[CELL_EVALUATOR].fd == opt_d_dd_ff_mul) {
      for (int k = 8; k <= 11; k++) opc->v[k] = c2->v[k];
      opc->v[CELL_EVALUATOR].fd = opt_d_dd_ff_add_mul;
    } else if (c2->v[CELL_EVALUATOR].fd == opt_d_7pi_sf && c2->v[AX_FUNC].d_7pi_f == float_vector_ref_d_7pi) {
      opc->v[6] = c2->v[AX_OBJ];
      opc->v[8] = c2->v[AX_FF_CHILD1];
      opc->v[9] = c2->v[AX_FF_CHILD1_F];
      opc->v[CELL_EVALUATOR].fd = opt_d_dd_ff_add_fv_ref;
    } else
      opc->v[CELL_EVALUATOR].fd = opt_d_dd_ff_add;
    return true;
  }
  if (sub) {
    opc->v[4].o1 = first;
    opc->v[5].fd = first->v[CELL_EVALUATOR].fd;
    opc->v[CELL_EVALUATOR].fd = opt_d_dd_ff_sub;
  }
  return true;
}

/* ---- three and four arguments ---- */

/* f(child1, child2, child3), left to right. */
zv_double opt_d_ddd_fff(opt_info *o) {
  zv_double a = o->v[11].fd(o->v[10].o1);
  zv_double b = o->v[9].fd(o->v[8].o1);
  zv_double c = o->v[6].fd(o->v[5].o1);
  return o->v[4].d_ddd_f(a, b, c);
}

/* f(child1, ..., child4), left to right. */
zv_double opt_d_dddd_ffff(opt_info *o) {
  zv_double a = o->v[11].fd(o->v[10].o1);
  zv_double b = o->v[9].fd(o->v[8].o1);
  zv_double c = o->v[5].fd(o->v[4].o1);
  zv_double d = o->v[3].fd(o->v[2].o1);
  return o->v[1].d_dddd_f(a, b, c, d);
}

/* A call of +, - or * whose operands may all be read as doubles. The
 * general path folds from the left and combines two exact operands exactly,
 * so one of the first two must be real; after that every step has a real
 * side, as in the chain. */
static bool d_n_operands_ok(zv_scheme *sc, zv_pointer expr) {
  zv_pointer args = cdr(expr);
  float_arg_t k1 = float_arg(sc, car(args)), k2 = float_arg(sc, car(cdr(args)));
  if (k1 != FLOAT_ARG_REAL && k2 != FLOAT_ARG_REAL) return false;
  for (zv_pointer p = args; is_pair(p); p = cdr(p))
    if (float_arg(sc, car(p)) == FLOAT_ARG_NO) return false;
  return true;
}

/* The first n arguments of the call as float children, in the slots child[k]
 * (record) and child[k] + 1 (evaluator). */
static bool d_n_children(zv_scheme *sc, opt_info *opc, zv_pointer expr, const int *child, int n) {
  if (!d_n_operands_ok(sc, expr)) return false;
  zv_pointer args = cdr(expr);
  int32_t start = sc->pc;
  for (int k = 0; k < n; k++, args = cdr(args)) {
    opc->v[child[k]].o1 = sc->opts[sc->pc];
    if (!float_optimize(sc, args)) {
      pc_fallback(sc, start);
      return false;
    }
    opc->v[child[k] + 1].fd = opc->v[child[k]].o1->v[CELL_EVALUATOR].fd;
  }
  return true;
}

/* Only the interpreter's own +, - and * (max and min are left to the
 * general path, see above). */
static bool d_n_impl_ok(zv_scheme *sc, zv_pointer f) {
  return f == builtin_value(sc->add_symbol) || f == builtin_value(sc->subtract_symbol) ||
         f == builtin_value(sc->multiply_symbol);
}

/* f(x1, x2, x3) of three float variables. */
zv_double opt_d_ddd_sss(opt_info *o) {
  zv_double a = cell_slot_real(o, o->v[1].p);
  zv_double b = cell_slot_real(o, o->v[2].p);
  zv_double c = cell_slot_real(o, o->v[3].p);
  return o->v[4].d_ddd_f(a, b, c);
}

/* f(x1, x2, child): the variables are read first. */
zv_double opt_d_ddd_ssf(opt_info *o) {
  zv_double a = cell_slot_real(o, o->v[1].p);
  zv_double b = cell_slot_real(o, o->v[2].p);
  zv_double c = o->v[11].fd(o->v[10].o1);
  return o->v[4].d_ddd_f(a, b, c);
}

/* f(x1, child2, child3): the children run first, then the variable is read. */
zv_double opt_d_ddd_sff(opt_info *o) {
  zv_double b = o->v[11].fd(o->v[10].o1);
  zv_double c = o->v[9].fd(o->v[8].o1);
  zv_double a = cell_slot_real(o, o->v[1].p);
  return o->v[4].d_ddd_f(a, b, c);
}

bool d_ddd_ok(zv_scheme *sc, opt_info *opc, zv_pointer f, zv_pointer expr) {
  void *impl = opt_func(f, o_d_ddd);
  if (!d_n_impl_ok(sc, f) || !cell_pure_impl(impl) || !d_n_operands_ok(sc, expr)) return false;
  int32_t start = sc->pc;
  zv_pointer args = cdr(expr);
  opc->v[4].obj = impl;
  zv_pointer s1 = opt_float_symbol(sc, car(args));
  if (s1) {
    opc->v[1].p = s1;
    zv_pointer s2 = opt_float_symbol(sc, car(cdr(args)));
    if (s2) {
      opc->v[2].p = s2;
      zv_pointer s3 = opt_float_symbol(sc, car(cdr(cdr(args))));
      if (s3) {
        opc->v[3].p = s3;
        opc->v[CELL_EVALUATOR].fd = opt_d_ddd_sss;
        return true;
      }
      opc->v[10].o1 = sc->opts[sc->pc];
      if (float_optimize(sc, cdr(cdr(args)))) {
        opc->v[11].fd = opc->v[10].o1->v[CELL_EVALUATOR].fd;
        opc->v[CELL_EVALUATOR].fd = opt_d_ddd_ssf;
        return true;
      }
      pc_fallback(sc, start);
    }
    opc->v[10].o1 = sc->opts[sc->pc];
    if (float_optimize(sc, cdr(args))) {
      opc->v[8].o1 = sc->opts[sc->pc];
      if (float_optimize(sc, cdr(cdr(args)))) {
        opc->v[11].fd = opc->v[10].o1->v[CELL_EVALUATOR].fd;
        opc->v[9].fd = opc->v[8].o1->v[CELL_EVALUATOR].fd;
        opc->v[CELL_EVALUATOR].fd = opt_d_ddd_sff;
        return true;
      }
    }
    pc_fallback(sc, start);
  }
  if (d_ddd_fff_combinable(sc, opc, expr, impl)) return true;
  static const int child[3] = {10, 8, 5};
  if (!d_n_children(sc, opc, expr, child, 3)) return false;
  opc->v[4].obj = impl;
  opc->v[CELL_EVALUATOR].fd = opt_d_ddd_fff;
  return true;
}

bool d_dddd_ok(zv_scheme *sc, opt_info *opc, zv_pointer f, zv_pointer expr) {
  void *impl = opt_func(f, o_d_dddd);
  if (!d_n_impl_ok(sc, f) || !cell_pure_impl(impl)) return false;
  static const int child[4] = {10, 8, 4, 2};
  if (!d_n_children(sc, opc, expr, child, 4)) return false;
  opc->v[1].obj = impl;
  opc->v[CELL_EVALUATOR].fd = opt_d_dddd_ffff;
  return true;
}

/* ---- sums and products of many operands ---- */

constexpr int D_ANY_MAX = 12;

/* From the first operand on, one rounding per step, left to right, as the
 * general path folds: a sum of -0.0 terms stays -0.0. */
zv_double opt_d_add_any_f(opt_info *o) {
  zv_double r = o->v[2].o1->v[CELL_EVALUATOR].fd(o->v[2].o1);
  for (zv_int k = 1; k < o->v[1].i; k++) r = ordered_add(r, o->v[2 + k].o1->v[CELL_EVALUATOR].fd(o->v[2 + k].o1));
  return r;
}
zv_double opt_d_multiply_any_f(opt_info *o) {
  zv_double r = o->v[2].o1->v[CELL_EVALUATOR].fd(o->v[2].o1);
  for (zv_int k = 1; k < o->v[1].i; k++) r = ordered_mul(r, o->v[2 + k].o1->v[CELL_EVALUATOR].fd(o->v[2 + k].o1));
  return r;
}

/* + and * of the interpreter's own, with six to twelve operands. */
bool d_add_any_ok(zv_scheme *sc, opt_info *opc, zv_pointer expr) {
  zv_pointer f = slot_value(lookup_slot_from(car(expr), sc->curlet));
  bool add = f == builtin_value(sc->add_symbol);
  if (!add && f != builtin_value(sc->multiply_symbol)) return false;
  if (!d_n_operands_ok(sc, expr)) return false;
  int32_t start = sc->pc;
  zv_int n = 0;
  zv_pointer args = cdr(expr);
  for (; is_pair(args) && n < D_ANY_MAX; args = cdr(args), n++) {
    opc->v[2 + n].o1 = sc->opts[sc->pc];
    if (!float_optimize(sc, args)) break;
  }
  if (!is_null(args) || n == 0) {
    pc_fallback(sc, start);
    return false;
  }
  opc->v[1].i = n;
  opc->v[CELL_EVALUATOR].fd = add ? opt_d_add_any_f : opt_d_multiply_any_f;
  return true;
}
