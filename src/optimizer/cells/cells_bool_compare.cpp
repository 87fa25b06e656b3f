/* Boolean cells of two arguments: comparisons of two integers, of two
 * doubles and of an object with an integer (=, <, <=, >, >=, logbit?), and
 * of two objects through a b_pp or b_7pp implementation (eq?, eqv?,
 * equal?, the character and string comparisons and the rest), with their
 * compilers. The numeric cells compare as the general path's kernels do
 * (an integer beside a double as that double, NaN unordered); a value the
 * kernels would refuse or hand to a method makes the cell bail, so the
 * general path raises its own error or calls the method. */
#include "core/lets.h"
#include "core/protect.h"
#include "data/arith.h"
#include "data/chars.h"
#include "data/lists.h"
#include "data/numbers.h"
#include "data/string_ops.h"
#include "eval/c_functions.h"
#include "optimizer/cells/cells.h"

#define B_BAILED(o) cell_bailed((o)->sc)

/* ---- two integers ---- */

#define BII_S1(o) cell_slot_integer(o, (o)->v[BB_ARG1].p)
#define BII_S2(o) cell_slot_integer(o, (o)->v[BB_ARG2].p)
#define BII_C2(o) (o)->v[BB_ARG2].i
#define BII_F1(o) (o)->v[BB_CHILD_F].fi((o)->v[BB_CHILD].o1)
#define BII_FF2(o) (o)->v[BB_FF_CHILD_F].fi((o)->v[BB_FF_CHILD].o1)

/* A host's implementation may change state, and logbit? raises on a
 * negative index: neither is called after a bail. */
#define BII_CALL(o, a, b) (!B_BAILED(o) && (o)->v[BB_FUNC].b_ii_f(a, b))
#define BII_CALL7(o, a, b) (!B_BAILED(o) && (o)->v[BB_FUNC].b_7ii_f((o)->sc, a, b))
#define BII_LT(o, a, b) ((a) < (b))
#define BII_LEQ(o, a, b) ((a) <= (b))
#define BII_GT(o, a, b) ((a) > (b))
#define BII_GEQ(o, a, b) ((a) >= (b))
#define BII_EQ(o, a, b) ((a) == (b))

/* Operands left to right, then the comparison. */
#define BII_CELL(name, A1, A2, OP) \
  bool name(opt_info *o) {         \
    zv_int a = A1(o);              \
    zv_int b = A2(o);              \
    return OP(o, a, b);            \
  }
/* The same when the second operand is a child that may raise: after a bail
 * in the first (the general path's first step, which may raise) it does
 * not run. */
#define BII_CELL_F2(name, A1, A2, OP)      \
  bool name(opt_info *o) {                 \
    zv_int a = A1(o);                      \
    if (B_BAILED(o)) [[unlikely]]          \
      return false;                        \
    zv_int b = A2(o);                      \
    return OP(o, a, b);                    \
  }

BII_CELL(opt_b_ii_ss, BII_S1, BII_S2, BII_CALL)
BII_CELL(opt_b_ii_ss_lt, BII_S1, BII_S2, BII_LT)
BII_CELL(opt_b_ii_ss_leq, BII_S1, BII_S2, BII_LEQ)
BII_CELL(opt_b_ii_ss_gt, BII_S1, BII_S2, BII_GT)
BII_CELL(opt_b_ii_ss_geq, BII_S1, BII_S2, BII_GEQ)
BII_CELL(opt_b_ii_ss_eq, BII_S1, BII_S2, BII_EQ)
BII_CELL(opt_b_7ii_ss, BII_S1, BII_S2, BII_CALL7)
BII_CELL(opt_b_ii_sc, BII_S1, BII_C2, BII_CALL)
BII_CELL(opt_b_ii_sc_lt, BII_S1, BII_C2, BII_LT)
BII_CELL(opt_b_ii_sc_leq, BII_S1, BII_C2, BII_LEQ)
BII_CELL(opt_b_ii_sc_gt, BII_S1, BII_C2, BII_GT)
BII_CELL(opt_b_ii_sc_geq, BII_S1, BII_C2, BII_GEQ)
BII_CELL(opt_b_ii_sc_eq, BII_S1, BII_C2, BII_EQ)
BII_CELL(opt_b_7ii_sc, BII_S1, BII_C2, BII_CALL7)
BII_CELL_F2(opt_b_ii_sf, BII_S1, BII_F1, BII_CALL)
BII_CELL_F2(opt_b_ii_sf_eq, BII_S1, BII_F1, BII_EQ)
BII_CELL(opt_b_ii_fs, BII_F1, BII_S2, BII_CALL)
BII_CELL(opt_b_ii_fc, BII_F1, BII_C2, BII_CALL)
BII_CELL(opt_b_ii_fc_eq, BII_F1, BII_C2, BII_EQ)
BII_CELL_F2(opt_b_ii_ff, BII_F1, BII_FF2, BII_CALL)

/* the constant built in */
bool opt_b_ii_sc_lt_0(opt_info *o) { return BII_S1(o) < 0; }
bool opt_b_ii_sc_lt_1(opt_info *o) { return BII_S1(o) < 1; }
bool opt_b_ii_sc_lt_2(opt_info *o) { return BII_S1(o) < 2; }
bool opt_b_ii_sc_leq_0(opt_info *o) { return BII_S1(o) <= 0; }
bool opt_b_ii_sc_gt_0(opt_info *o) { return BII_S1(o) > 0; }
bool opt_b_ii_sc_geq_0(opt_info *o) { return BII_S1(o) >= 0; }
bool opt_b_ii_sc_eq_0(opt_info *o) { return BII_S1(o) == 0; }
bool opt_b_ii_sc_eq_1(opt_info *o) { return BII_S1(o) == 1; }

/* (logbit? i c) for 0 <= c < 63: bit c of the two's complement. */
bool opt_b_7ii_sc_bit(opt_info *o) { return ((uint64_t(BII_S1(o)) >> BII_C2(o)) & 1) != 0; }

/* ---- an object and an integer ---- */

/* A value the b_pi kernels take without a method or an error: a real
 * number, or for = any number. */
static inline bool pi_value_ok(opt_info *o, zv_pointer x) {
  if (B_BAILED(o)) return false;
  bool ok = (o->v[BPI_FUNC].b_pi_f == num_eq_b_pi) ? is_number(x) : t_real_p[type(x)];
  if (!ok) [[unlikely]]
    cell_bail(o->sc);
  return ok;
}

#define BPI_CHILD(o) (o)->v[BB_CHILD_F].fp((o)->v[BB_CHILD].o1)

bool opt_b_pi_fs(opt_info *o) {
  zv_pointer x = BPI_CHILD(o);
  zv_int n = cell_slot_integer(o, o->v[BPI_INT].p);
  return pi_value_ok(o, x) && o->v[BPI_FUNC].b_pi_f(o->sc, x, n);
}

bool opt_b_pi_fs_num_eq(opt_info *o) {
  zv_pointer x = BPI_CHILD(o);
  zv_int n = cell_slot_integer(o, o->v[BPI_INT].p);
  return pi_value_ok(o, x) && num_eq_b_pi(o->sc, x, n);
}

bool opt_b_pi_fi(opt_info *o) {
  zv_pointer x = BPI_CHILD(o);
  return pi_value_ok(o, x) && o->v[BPI_FUNC].b_pi_f(o->sc, x, o->v[BPI_INT].i);
}

/* ---- two doubles ----
 * C comparisons: anything beside a NaN is unordered, -0.0 equals 0.0, as
 * on the general path. */

#define BDD_S1(o) cell_slot_real(o, (o)->v[BB_ARG1].p)
#define BDD_S2(o) cell_slot_real(o, (o)->v[BB_ARG2].p)
#define BDD_C2(o) (o)->v[BB_ARG2].x
#define BDD_C1(o) (o)->v[BB_ARG1].x /* fc: the constant is kept first */
#define BDD_F(o) (o)->v[BB_CHILD_F].fd((o)->v[BB_CHILD].o1)
#define BDD_FF2(o) (o)->v[BB_FF_CHILD_F].fd((o)->v[BB_FF_CHILD].o1)
#define BDD_CALL(o, a, b) (!B_BAILED(o) && (o)->v[BB_FUNC].b_dd_f(a, b))

#define BDD_CELL(name, A1, A2, OP) \
  bool name(opt_info *o) {         \
    zv_double a = A1(o);           \
    zv_double b = A2(o);           \
    return OP(o, a, b);            \
  }
#define BDD_CELL_F2(name, A1, A2, OP) \
  bool name(opt_info *o) {            \
    zv_double a = A1(o);              \
    if (B_BAILED(o)) [[unlikely]]     \
      return false;                   \
    zv_double b = A2(o);              \
    return OP(o, a, b);               \
  }

BDD_CELL(opt_b_dd_ss, BDD_S1, BDD_S2, BDD_CALL)
BDD_CELL(opt_b_dd_ss_lt, BDD_S1, BDD_S2, BII_LT)
BDD_CELL(opt_b_dd_ss_gt, BDD_S1, BDD_S2, BII_GT)
BDD_CELL(opt_b_dd_sc, BDD_S1, BDD_C2, BDD_CALL)
BDD_CELL(opt_b_dd_sc_lt, BDD_S1, BDD_C2, BII_LT)
BDD_CELL(opt_b_dd_sc_geq, BDD_S1, BDD_C2, BII_GEQ)
BDD_CELL(opt_b_dd_sc_eq, BDD_S1, BDD_C2, BII_EQ)
BDD_CELL_F2(opt_b_dd_sf, BDD_S1, BDD_F, BDD_CALL)
BDD_CELL(opt_b_dd_fs, BDD_F, BDD_S1, BDD_CALL) /* fs: the variable is kept first */
BDD_CELL(opt_b_dd_fs_gt, BDD_F, BDD_S1, BII_GT)
BDD_CELL(opt_b_dd_fc, BDD_F, BDD_C1, BDD_CALL)
BDD_CELL_F2(opt_b_dd_ff, BDD_F, BDD_FF2, BDD_CALL)

/* ---- two objects: what may be called ----
 * Each policy says whether the two values may be handed to the cell's
 * function (else the cell bails) and calls it. */

/* A b_pp implementation: takes no interpreter, so no method and no error. */
struct pp_call {
  static bool ok(opt_info *o, zv_pointer, zv_pointer) { return !B_BAILED(o); }
  static bool call(opt_info *o, zv_pointer a, zv_pointer b) { return o->v[BB_FUNC].b_pp_f(a, b); }
};

/* A b_7pp implementation: raises the general path's error for a wrong
 * type, but a value with methods would run Scheme code in the chain. */
static inline bool values_plain(opt_info *o, zv_pointer a, zv_pointer b) {
  if (B_BAILED(o) || has_methods(a) || has_methods(b)) [[unlikely]] {
    cell_bail(o->sc);
    return false;
  }
  return true;
}
template <bool (*f)(zv_scheme *, zv_pointer, zv_pointer)> struct fixed_7pp_call {
  static bool ok(opt_info *o, zv_pointer a, zv_pointer b) { return values_plain(o, a, b); }
  static bool call(opt_info *o, zv_pointer a, zv_pointer b) { return f(o->sc, a, b); }
};
struct b_7pp_call {
  static bool ok(opt_info *o, zv_pointer a, zv_pointer b) { return values_plain(o, a, b); }
  static bool call(opt_info *o, zv_pointer a, zv_pointer b) { return o->v[BB_FUNC].b_7pp_f(o->sc, a, b); }
};

/* An unchecked comparison (characters or strings), installed when both
 * arguments had the types it takes at compile time: the types are tested
 * again at each run, and a value of another type is left to the general
 * path. */
constexpr int BB_TYPE1 = 6;
constexpr int BB_TYPE2 = 7;
struct typed_call {
  static bool ok(opt_info *o, zv_pointer a, zv_pointer b) {
    if (B_BAILED(o) || type(a) != o->v[BB_TYPE1].i || type(b) != o->v[BB_TYPE2].i) [[unlikely]] {
      cell_bail(o->sc);
      return false;
    }
    return true;
  }
  static bool call(opt_info *o, zv_pointer a, zv_pointer b) { return o->v[BB_FUNC].b_pp_f(a, b); }
};
/* Characters are unique cells: char=? of two characters is identity. */
struct char_eq_call {
  static bool ok(opt_info *o, zv_pointer a, zv_pointer b) { return typed_call::ok(o, a, b); }
  static bool call(opt_info *, zv_pointer a, zv_pointer b) { return a == b; }
};

/* ---- two objects: the shapes ----
 * A value computed by a child may be fresh, reachable from nothing else:
 * it waits in a protection frame while later operands run and while the
 * function runs (equal? may allocate). A variable's value read before a
 * child runs waits too, as the child may set the variable. */

#define BPP_S1(o) slot_value((o)->v[BB_ARG1].p)
#define BPP_S2(o) slot_value((o)->v[BB_ARG2].p)
#define BPP_C2(o) (o)->v[BB_ARG2].p
#define BPP_F(o) (o)->v[BB_CHILD_F].fp((o)->v[BB_CHILD].o1)
#define BPP_FF1(o) (o)->v[BB_FF_CHILD_F].fp((o)->v[BB_FF_CHILD].o1)

template <class P> static inline bool held_call(opt_info *o, zv_pointer a, zv_pointer b, int frames) {
  bool r = P::ok(o, a, b) && P::call(o, a, b);
  o->sc->stack_end -= frames * FRAME_WORDS;
  return r;
}

template <class P> static inline bool pp_ss(opt_info *o) {
  zv_pointer a = BPP_S1(o), b = BPP_S2(o);
  return P::ok(o, a, b) && P::call(o, a, b);
}
template <class P> static inline bool pp_sc(opt_info *o) {
  zv_pointer a = BPP_S1(o), b = BPP_C2(o);
  return P::ok(o, a, b) && P::call(o, a, b);
}
template <class P> static inline bool pp_sf(opt_info *o) {
  zv_pointer a = BPP_S1(o);
  gc_hold(o->sc, a);
  zv_pointer b = BPP_F(o);
  gc_hold(o->sc, b);
  return held_call<P>(o, a, b, 2);
}
template <class P> static inline bool pp_fs(opt_info *o) {
  zv_pointer a = BPP_F(o);
  gc_hold(o->sc, a);
  zv_pointer b = BPP_S1(o);
  return held_call<P>(o, a, b, 1);
}
template <class P> static inline bool pp_ff(opt_info *o) {
  zv_pointer a = BPP_FF1(o);
  /* a first operand that bailed stands for the general path's first step,
   * which may raise: the second operand must not raise before it */
  if (B_BAILED(o)) [[unlikely]]
    return false;
  gc_hold(o->sc, a);
  zv_pointer b = BPP_F(o);
  gc_hold(o->sc, b);
  return held_call<P>(o, a, b, 2);
}

bool opt_b_pp_ss(opt_info *o) { return pp_ss<pp_call>(o); }
bool opt_b_7pp_ss(opt_info *o) { return pp_ss<b_7pp_call>(o); }
bool opt_b_7pp_ss_lt(opt_info *o) { return pp_ss<fixed_7pp_call<lt_b_7pp>>(o); }
bool opt_b_7pp_ss_gt(opt_info *o) { return pp_ss<fixed_7pp_call<gt_b_7pp>>(o); }
bool opt_b_7pp_ss_char_lt(opt_info *o) { return pp_ss<fixed_7pp_call<char_lt_b_7pp>>(o); }
bool opt_b_pp_sc(opt_info *o) { return pp_sc<pp_call>(o); }
bool opt_b_7pp_sc(opt_info *o) { return pp_sc<b_7pp_call>(o); }
bool opt_b_pp_sf(opt_info *o) { return pp_sf<pp_call>(o); }
bool opt_b_7pp_sf(opt_info *o) { return pp_sf<b_7pp_call>(o); }
bool opt_b_pp_fs(opt_info *o) { return pp_fs<pp_call>(o); }
bool opt_b_7pp_fs(opt_info *o) { return pp_fs<b_7pp_call>(o); }
bool opt_b_pp_ff(opt_info *o) { return pp_ff<pp_call>(o); }
bool opt_b_7pp_ff(opt_info *o) { return pp_ff<b_7pp_call>(o); }
bool opt_b_pp_sc_typed(opt_info *o) { return pp_sc<typed_call>(o); }
bool opt_b_pp_sf_typed(opt_info *o) { return pp_sf<typed_call>(o); }
bool opt_b_pp_fs_typed(opt_info *o) { return pp_fs<typed_call>(o); }
bool opt_b_pp_ff_typed(opt_info *o) { return pp_ff<typed_call>(o); }
bool opt_b_pp_sf_char_eq(opt_info *o) { return pp_sf<char_eq_call>(o); }
bool opt_b_pp_ff_char_eq(opt_info *o) { return pp_ff<char_eq_call>(o); }

/* (string=? v (substring s i e)): the substring cell lends its bytes,
 * which are compared before anything else runs. The variable is read
 * first, as in every sf shape, and waits while the child runs. */
bool opt_substring_equal_sf(opt_info *o) {
  zv_scheme *sc = o->sc;
  zv_pointer a = BPP_S1(o);
  gc_hold(sc, a);
  zv_pointer b = opt_p_substring_uncopied_ssf(o->v[BB_CHILD].o1);
  gc_unprotect_via_stack(sc);
  if (B_BAILED(o)) return false;
  if (type(a) != T_STRING) [[unlikely]] {
    cell_bail(sc);
    return false;
  }
  return scheme_strings_are_equal(a, b);
}

/* ---- if cells that run their test's comparison themselves ----
 * The test's value is computed exactly as by the boolean cell whose
 * operands the root took over (the same reads, holds, checks and bails);
 * then the root chooses its branch. */

/* (if (not test) then) once test is known: a bail ends the chain. */
static inline zv_pointer if_not(opt_info *o, bool t) {
  if (B_BAILED(o)) return o->sc->F;
  return t ? o->sc->unspecified : o->v[IFN_THEN_F].fp(o->v[IFN_THEN].o1);
}

template <class P> static inline zv_pointer if_not_sc(opt_info *o) {
  zv_pointer a = slot_value(o->v[IFN_SLOT].p), b = o->v[IFN_ARG].p;
  return if_not(o, P::ok(o, a, b) && P::call(o, a, b));
}
template <class P> static inline zv_pointer if_not_sf(opt_info *o) {
  zv_pointer a = slot_value(o->v[IFN_SLOT].p);
  gc_hold(o->sc, a);
  zv_pointer b = o->v[IFN_CHILD_F].fp(o->v[IFN_CHILD].o1);
  gc_hold(o->sc, b);
  return if_not(o, held_call<P>(o, a, b, 2));
}
static_assert(IFN_FUNC == BB_FUNC, "the object policies read the function where the comparisons keep it");

zv_pointer opt_if_nbp_sc(opt_info *o) { return if_not_sc<pp_call>(o); }
zv_pointer opt_if_nbp_7sc(opt_info *o) { return if_not_sc<b_7pp_call>(o); }
zv_pointer opt_if_nbp_sf(opt_info *o) { return if_not_sf<pp_call>(o); }
zv_pointer opt_if_nbp_7sf(opt_info *o) { return if_not_sf<b_7pp_call>(o); }

/* the object child, then the integer variable, as opt_b_pi_fs reads them;
 * the function sits where pi_value_ok looks for it */
static_assert(BPI_FUNC == IFN_P_FUNC, "opt_if_nbp_fs keeps the function in BPI_FUNC");
zv_pointer opt_if_nbp_fs(opt_info *o) {
  zv_pointer x = o->v[IFN_CHILD_F].fp(o->v[IFN_CHILD].o1);
  zv_int n = cell_slot_integer(o, o->v[IFN_P_SLOT].p);
  return if_not(o, pi_value_ok(o, x) && o->v[BPI_FUNC].b_pi_f(o->sc, x, n));
}

zv_pointer opt_if_nbp_ss(opt_info *o) {
  zv_int a = cell_slot_integer(o, o->v[IFN_SLOT].p);
  zv_int b = cell_slot_integer(o, o->v[IFN_ARG].p);
  return if_not(o, !B_BAILED(o) && o->v[IFN_FUNC].b_ii_f(a, b));
}

zv_pointer opt_if_num_eq_ii_ss(opt_info *o) {
  zv_int a = cell_slot_integer(o, o->v[IFN_SLOT].p);
  zv_int b = cell_slot_integer(o, o->v[IFN_ARG].p);
  return if_not(o, a == b);
}

/* (if (f child c) then): opt_b_ii_fc's operands where it keeps them */
zv_pointer opt_if_bp_ii_fc(opt_info *o) {
  zv_int a = BII_F1(o);
  if (B_BAILED(o)) return o->sc->F;
  return o->v[BB_FUNC].b_ii_f(a, BII_C2(o)) ? o->v[IF_FC_THEN_F].fp(o->v[IF_FC_THEN].o1) : o->sc->unspecified;
}

/* ---- two objects: one-argument calls opened into the cell ---- */

/* g applied to the value of a variable, as the opt_p_p_s cell it replaces
 * would: a value with methods (or an earlier bail) is a bail. Null then. */
static inline zv_pointer opened(opt_info *o, zv_p_p_t g, zv_pointer x) {
  if (B_BAILED(o) || has_methods(x)) [[unlikely]] {
    cell_bail(o->sc);
    return nullptr;
  }
  return g(o->sc, x);
}

/* The car of a pair inline; car's own answer or error for anything else. */
static inline zv_pointer opened_car(opt_info *o, zv_pointer x) {
  return is_pair(x) ? car(x) : opened(o, car_p_p, x);
}
static inline zv_pointer opened_cadr(opt_info *o, zv_pointer x) {
  return (is_pair(x) && is_pair(cdr(x))) ? car(cdr(x)) : opened(o, cadr_p_p, x);
}

/* (f v1 (g v2)) */
template <class P> static inline bool pp_sfo(opt_info *o, zv_pointer b) {
  if (!b) return false;
  zv_pointer a = BPP_S1(o);
  gc_hold(o->sc, b);
  return held_call<P>(o, a, b, 1);
}

bool opt_b_pp_sfo(opt_info *o) { return pp_sfo<pp_call>(o, opened(o, o->v[BB_INNER1].p_p_f, BPP_S2(o))); }
bool opt_b_7pp_sfo(opt_info *o) { return pp_sfo<b_7pp_call>(o, opened(o, o->v[BB_INNER1].p_p_f, BPP_S2(o))); }
bool opt_is_equal_sfo(opt_info *o) {
  return pp_sfo<fixed_7pp_call<zv_is_equal>>(o, opened(o, o->v[BB_INNER1].p_p_f, BPP_S2(o)));
}
bool opt_is_equivalent_sfo(opt_info *o) {
  return pp_sfo<fixed_7pp_call<zv_is_equivalent>>(o, opened(o, o->v[BB_INNER1].p_p_f, BPP_S2(o)));
}
bool opt_car_equal_sf(opt_info *o) { return pp_sfo<fixed_7pp_call<zv_is_equal>>(o, opened_car(o, BPP_S2(o))); }
bool opt_car_equivalent_sf(opt_info *o) {
  return pp_sfo<fixed_7pp_call<zv_is_equivalent>>(o, opened_car(o, BPP_S2(o)));
}
bool opt_b_7pp_car_sf(opt_info *o) { return pp_sfo<b_7pp_call>(o, opened_car(o, BPP_S2(o))); }

/* (f (g1 v1) (g2 v2)): g1's result waits while g2 runs. */
template <class P> static inline bool pp_ffo(opt_info *o, zv_pointer a, zv_pointer (*second)(opt_info *)) {
  if (!a) return false;
  gc_hold(o->sc, a);
  zv_pointer b = second(o);
  if (!b) {
    gc_unprotect_via_stack(o->sc);
    return false;
  }
  gc_hold(o->sc, b);
  return held_call<P>(o, a, b, 2);
}

static zv_pointer inner2(opt_info *o) { return opened(o, o->v[BB_INNER2].p_p_f, BPP_S2(o)); }
static zv_pointer cadr2(opt_info *o) { return opened_cadr(o, BPP_S2(o)); }

bool opt_b_pp_ffo(opt_info *o) { return pp_ffo<pp_call>(o, opened(o, o->v[BB_INNER1].p_p_f, BPP_S1(o)), inner2); }
bool opt_b_pp_ffo_is_eq(opt_info *o) {
  zv_pointer a = opened(o, o->v[BB_INNER1].p_p_f, BPP_S1(o));
  if (!a) return false;
  gc_hold(o->sc, a); /* g2 might allocate */
  zv_pointer b = inner2(o);
  gc_unprotect_via_stack(o->sc);
  return b && zv_is_eq(a, b);
}
bool opt_b_7pp_ffo(opt_info *o) {
  return pp_ffo<b_7pp_call>(o, opened(o, o->v[BB_INNER1].p_p_f, BPP_S1(o)), inner2);
}
bool opt_b_cadr_cadr(opt_info *o) { return pp_ffo<b_7pp_call>(o, opened_cadr(o, BPP_S1(o)), cadr2); }

/* ---- compilers ---- */

/* The variable's slot when the expression is a symbol bound to an integer. */
static inline zv_pointer integer_slot(zv_scheme *sc, zv_pointer a) { return opt_integer_symbol(sc, a); }

/* Compiles the argument held by holder into a child of opc at child slot k
 * (and its evaluator at k + 1), with driver d. */
static bool child_at(zv_scheme *sc, opt_info *opc, int k, zv_pointer holder, bool (*d)(zv_scheme *, zv_pointer)) {
  opt_info *c = sc->opts[sc->pc];
  if (!d(sc, holder)) return false;
  opc->v[k].o1 = c;
  opc->v[k + 1].obj = (void *)c->v[CELL_EVALUATOR].fp;
  return true;
}

bool b_ii_ok(zv_scheme *sc, opt_info *opc, zv_pointer s_func, zv_pointer car_x, zv_pointer arg1, zv_pointer arg2) {
  bool seven = false;
  void *impl = bool_impl(sc, opc, s_func, o_b_ii);
  if (!impl) {
    impl = bool_impl(sc, opc, s_func, o_b_7ii);
    if (!impl) return false;
    seven = true;
  }
  opc->v[BB_FUNC].obj = impl;
  zv_pointer slot;
  if (is_symbol(arg1)) {
    if (!(slot = integer_slot(sc, arg1))) return false;
    opc->v[BB_ARG1].p = slot;
    if (is_t_integer(arg2)) {
      zv_int c = integer(arg2);
      opc->v[BB_ARG2].i = c;
      cell_fb_t f = seven ? opt_b_7ii_sc : opt_b_ii_sc;
      if (impl == (void *)num_eq_b_ii)
        f = (c == 0) ? opt_b_ii_sc_eq_0 : (c == 1) ? opt_b_ii_sc_eq_1 : opt_b_ii_sc_eq;
      else if (impl == (void *)lt_b_ii)
        f = (c == 0) ? opt_b_ii_sc_lt_0 : (c == 1) ? opt_b_ii_sc_lt_1 : (c == 2) ? opt_b_ii_sc_lt_2 : opt_b_ii_sc_lt;
      else if (impl == (void *)gt_b_ii)
        f = (c == 0) ? opt_b_ii_sc_gt_0 : opt_b_ii_sc_gt;
      else if (impl == (void *)leq_b_ii)
        f = (c == 0) ? opt_b_ii_sc_leq_0 : opt_b_ii_sc_leq;
      else if (impl == (void *)geq_b_ii)
        f = (c == 0) ? opt_b_ii_sc_geq_0 : opt_b_ii_sc_geq;
      else if (impl == (void *)logbit_b_7ii && c >= 0 && c < 63)
        f = opt_b_7ii_sc_bit;
      opc->v[CELL_EVALUATOR].fb = f;
      return true;
    }
    if (is_symbol(arg2)) {
      if (!(slot = integer_slot(sc, arg2))) return false;
      opc->v[BB_ARG2].p = slot;
      opc->v[CELL_EVALUATOR].fb = (impl == (void *)lt_b_ii)       ? opt_b_ii_ss_lt
                     : (impl == (void *)leq_b_ii)    ? opt_b_ii_ss_leq
                     : (impl == (void *)gt_b_ii)     ? opt_b_ii_ss_gt
                     : (impl == (void *)geq_b_ii)    ? opt_b_ii_ss_geq
                     : (impl == (void *)num_eq_b_ii) ? opt_b_ii_ss_eq
                     : seven                         ? opt_b_7ii_ss
                                                     : opt_b_ii_ss;
      return true;
    }
    if (seven || !child_at(sc, opc, BB_CHILD, cdr(cdr(car_x)), int_optimize)) return false;
    opc->v[CELL_EVALUATOR].fb = (impl == (void *)num_eq_b_ii) ? opt_b_ii_sf_eq : opt_b_ii_sf;
    return true;
  }
  if (seven) return false;
  if (is_symbol(arg2)) {
    if (!(slot = integer_slot(sc, arg2)) || !child_at(sc, opc, BB_CHILD, cdr(car_x), int_optimize)) return false;
    opc->v[BB_ARG2].p = slot;
    opc->v[CELL_EVALUATOR].fb = opt_b_ii_fs;
    return true;
  }
  if (!child_at(sc, opc, BB_CHILD, cdr(car_x), int_optimize)) return false;
  if (is_t_integer(arg2)) {
    opc->v[BB_ARG2].i = integer(arg2);
    opc->v[CELL_EVALUATOR].fb = (impl == (void *)num_eq_b_ii) ? opt_b_ii_fc_eq : opt_b_ii_fc;
    return true;
  }
  if (!child_at(sc, opc, BB_FF_CHILD, cdr(cdr(car_x)), int_optimize)) return false;
  opc->v[CELL_EVALUATOR].fb = opt_b_ii_ff;
  return true;
}

bool b_pi_ok(zv_scheme *sc, opt_info *opc, zv_pointer s_func, zv_pointer car_x, zv_pointer arg2) {
  void *impl = bool_impl(sc, opc, s_func, o_b_pi);
  if (!impl) return false;
  zv_pointer slot = nullptr;
  if (is_symbol(arg2)) {
    if (!(slot = integer_slot(sc, arg2))) return false;
    opc->v[BPI_INT].p = slot;
  } else if (is_t_integer(arg2))
    opc->v[BPI_INT].i = integer(arg2);
  else
    return false;
  if (!child_at(sc, opc, BB_CHILD, cdr(car_x), cell_optimize)) return false;
  opc->v[BPI_FUNC].obj = impl;
  opc->v[CELL_EVALUATOR].fb = !slot ? opt_b_pi_fi : (impl == (void *)num_eq_b_pi) ? opt_b_pi_fs_num_eq : opt_b_pi_fs;
  return true;
}

/* A float chain stands for a variable or call only while its value is a
 * real: an exact operand read as a double is left to the other forms. */
static bool float_operand(zv_scheme *sc, zv_pointer a) {
  return is_symbol(a) ? opt_float_symbol(sc, a) != nullptr : float_value_is_real(sc, a);
}

bool b_dd_ok(zv_scheme *sc, opt_info *opc, zv_pointer s_func, zv_pointer car_x, zv_pointer arg1, zv_pointer arg2) {
  void *impl = bool_impl(sc, opc, s_func, o_b_dd);
  if (!impl || !float_operand(sc, arg1) || !float_operand(sc, arg2)) return false;
  int32_t cur = sc->pc;
  opc->v[BB_FUNC].obj = impl;
  zv_pointer slot;
  if ((slot = opt_float_symbol(sc, arg1))) {
    opc->v[BB_ARG1].p = slot;
    if (is_t_real(arg2)) {
      opc->v[BB_ARG2].x = real(arg2);
      opc->v[CELL_EVALUATOR].fb = (impl == (void *)lt_b_dd)       ? opt_b_dd_sc_lt
                     : (impl == (void *)geq_b_dd)    ? opt_b_dd_sc_geq
                     : (impl == (void *)num_eq_b_dd) ? opt_b_dd_sc_eq
                                                     : opt_b_dd_sc;
      return true;
    }
    if ((slot = opt_float_symbol(sc, arg2))) {
      opc->v[BB_ARG2].p = slot;
      opc->v[CELL_EVALUATOR].fb = (impl == (void *)lt_b_dd) ? opt_b_dd_ss_lt : (impl == (void *)gt_b_dd) ? opt_b_dd_ss_gt : opt_b_dd_ss;
      return true;
    }
    if (child_at(sc, opc, BB_CHILD, cdr(cdr(car_x)), float_optimize)) {
      opc->v[CELL_EVALUATOR].fb = opt_b_dd_sf;
      return true;
    }
  }
  pc_fallback(sc, cur);
  if (!child_at(sc, opc, BB_CHILD, cdr(car_x), float_optimize)) {
    pc_fallback(sc, cur);
    return false;
  }
  if ((slot = opt_float_symbol(sc, arg2))) {
    opc->v[BB_ARG1].p = slot;
    opc->v[CELL_EVALUATOR].fb = (impl == (void *)gt_b_dd) ? opt_b_dd_fs_gt : opt_b_dd_fs;
    return true;
  }
  if (is_t_real(arg2)) {
    opc->v[BB_ARG1].x = real(arg2);
    opc->v[CELL_EVALUATOR].fb = opt_b_dd_fc;
    return true;
  }
  if (!child_at(sc, opc, BB_FF_CHILD, cdr(cdr(car_x)), float_optimize)) {
    pc_fallback(sc, cur);
    return false;
  }
  /* ff keeps its first child with the other shapes' child */
  opc->v[CELL_EVALUATOR].fb = opt_b_dd_ff;
  return true;
}

/* ---- two objects ---- */

enum bpp_shape_t { BPP_SC, BPP_SF, BPP_FS, BPP_FF };

/* The cell type a signature's type predicate promises, for the unchecked
 * comparisons; 0 for any other. */
static uint8_t unchecked_type(zv_scheme *sc, zv_pointer pred) {
  if (pred == sc->is_char_symbol) return T_CHARACTER;
  if (pred == sc->is_string_symbol) return T_STRING;
  return 0;
}

/* Installs s_func's unchecked comparison, behind a type test of both
 * values, when both arguments have, at compile time, the types its
 * signature names. */
static void check_b_types(zv_scheme *sc, opt_info *opc, zv_pointer s_func, zv_pointer car_x, bpp_shape_t shape) {
  void *unchecked = opt_func(s_func, o_b_pp_unchecked);
  zv_pointer sig = c_function_signature(s_func);
  if (!unchecked || !cell_builtin_impl(unchecked) || !is_pair(sig) || !is_pair(cdr(sig)) || !is_pair(cdr(cdr(sig))))
    return;
  zv_pointer t1 = opt_arg_type(sc, cdr(car_x)), t2 = opt_arg_type(sc, cdr(cdr(car_x)));
  if (t1 != car(cdr(sig)) || t2 != car(cdr(cdr(sig)))) return;
  uint8_t u1 = unchecked_type(sc, t1), u2 = unchecked_type(sc, t2);
  if (!u1 || !u2) return;
  opc->v[BB_FUNC].obj = unchecked;
  opc->v[BB_TYPE1].i = u1;
  opc->v[BB_TYPE2].i = u2;
  bool char_eq = unchecked == (void *)char_eq_b_unchecked;
  switch (shape) {
  case BPP_SC: opc->v[CELL_EVALUATOR].fb = opt_b_pp_sc_typed; break;
  case BPP_SF: opc->v[CELL_EVALUATOR].fb = char_eq ? opt_b_pp_sf_char_eq : opt_b_pp_sf_typed; break;
  case BPP_FS: opc->v[CELL_EVALUATOR].fb = opt_b_pp_fs_typed; break;
  case BPP_FF: opc->v[CELL_EVALUATOR].fb = char_eq ? opt_b_pp_ff_char_eq : opt_b_pp_ff_typed; break;
  }
}

/* The inner call of a child that is one opt_p_p_s record: its variable's
 * slot and its function. */
static bool opened_call(opt_info *child) { return child->v[CELL_EVALUATOR].fp == opt_p_p_s; }

bool b_pp_ok(zv_scheme *sc, opt_info *opc, zv_pointer s_func, zv_pointer car_x, zv_pointer arg1, zv_pointer arg2,
             bool bpf_case) {
  int32_t cur = sc->pc;
  void *f = opc->v[BB_FUNC].obj;
  zv_pointer slot1 = is_symbol(arg1) ? opt_simple_symbol(sc, arg1) : nullptr;
  if (is_symbol(arg1) && !slot1) return false;
  if (slot1 && is_symbol(arg2)) {
    zv_pointer slot2 = opt_simple_symbol(sc, arg2);
    if (!slot2) return false;
    opc->v[BB_ARG1].p = slot1;
    opc->v[BB_ARG2].p = slot2;
    opc->v[CELL_EVALUATOR].fb = bpf_case                      ? opt_b_pp_ss
                   : (f == (void *)lt_b_7pp)      ? opt_b_7pp_ss_lt
                   : (f == (void *)gt_b_7pp)      ? opt_b_7pp_ss_gt
                   : (f == (void *)char_lt_b_7pp) ? opt_b_7pp_ss_char_lt
                                                  : opt_b_7pp_ss;
    return true;
  }
  if (slot1) {
    opc->v[BB_ARG1].p = slot1;
    if (!is_pair(arg2)) {
      opc->v[BB_ARG2].p = arg2;
      opc->v[CELL_EVALUATOR].fb = bpf_case ? opt_b_pp_sc : opt_b_7pp_sc;
      check_b_types(sc, opc, s_func, car_x, BPP_SC);
      return true;
    }
    opt_info *child = sc->opts[cur];
    /* string=? may let a substring argument lend its bytes (only to the
     * comparison cell that reads them at once): when the lent cell comes
     * back under any other comparison, the argument is compiled again */
    bool lend = opt_func(s_func, o_b_pp_unchecked) == (void *)string_eq_b_unchecked;
    for (int round = lend ? 0 : 1; round < 2; round++) {
      cell_pool_of(sc)->lend_substring = (round == 0) ? child : nullptr;
      bool compiled = cell_optimize(sc, cdr(cdr(car_x)));
      cell_pool_of(sc)->lend_substring = nullptr;
      if (!compiled) break;
      if (sc->pc == cur + 1 && opened_call(child)) {
        opc->v[BB_ARG2] = child->v[1];
        opc->v[BB_INNER1] = child->v[2];
        if (bpf_case)
          opc->v[CELL_EVALUATOR].fb = opt_b_pp_sfo;
        else if (child->v[2].p_p_f == car_p_p)
          opc->v[CELL_EVALUATOR].fb = (f == (void *)zv_is_equal)        ? opt_car_equal_sf
                         : (f == (void *)zv_is_equivalent) ? opt_car_equivalent_sf
                                                           : opt_b_7pp_car_sf;
        else
          opc->v[CELL_EVALUATOR].fb = (f == (void *)zv_is_equal)        ? opt_is_equal_sfo
                         : (f == (void *)zv_is_equivalent) ? opt_is_equivalent_sfo
                                                           : opt_b_7pp_sfo;
        pc_fallback(sc, cur);
        return true;
      }
      opc->v[BB_CHILD].o1 = child;
      opc->v[BB_CHILD_F].fp = child->v[CELL_EVALUATOR].fp;
      opc->v[CELL_EVALUATOR].fb = bpf_case ? opt_b_pp_sf : opt_b_7pp_sf;
      check_b_types(sc, opc, s_func, car_x, BPP_SF);
      if (child->v[CELL_EVALUATOR].fp != opt_p_substring_uncopied_ssf) return true;
      if (opc->v[CELL_EVALUATOR].fb == opt_b_pp_sf_typed && opc->v[BB_FUNC].obj == (void *)string_eq_b_unchecked) {
        opc->v[CELL_EVALUATOR].fb = opt_substring_equal_sf;
        return true;
      }
      pc_fallback(sc, cur);
    }
    pc_fallback(sc, cur);
  } else if (is_symbol(arg2)) {
    zv_pointer slot2 = opt_simple_symbol(sc, arg2);
    if (!slot2) return false;
    if (child_at(sc, opc, BB_CHILD, cdr(car_x), cell_optimize)) {
      opc->v[BB_ARG1].p = slot2;
      opc->v[CELL_EVALUATOR].fb = bpf_case ? opt_b_pp_fs : opt_b_7pp_fs;
      check_b_types(sc, opc, s_func, car_x, BPP_FS);
      return true;
    }
    pc_fallback(sc, cur);
  }
  opt_info *first = sc->opts[sc->pc];
  if (!cell_optimize(sc, cdr(car_x))) return false;
  opt_info *second = sc->opts[sc->pc];
  if (!cell_optimize(sc, cdr(cdr(car_x)))) return false;
  if (sc->pc == cur + 2 && opened_call(first) && opened_call(second)) {
    opc->v[BB_ARG1] = first->v[1];
    opc->v[BB_INNER1] = first->v[2];
    opc->v[BB_ARG2] = second->v[1];
    opc->v[BB_INNER2] = second->v[2];
    if (bpf_case)
      opc->v[CELL_EVALUATOR].fb = (f == (void *)zv_is_eq) ? opt_b_pp_ffo_is_eq : opt_b_pp_ffo;
    else
      opc->v[CELL_EVALUATOR].fb = (first->v[2].p_p_f == cadr_p_p && second->v[2].p_p_f == cadr_p_p) ? opt_b_cadr_cadr : opt_b_7pp_ffo;
    pc_fallback(sc, cur);
    return true;
  }
  opc->v[BB_FF_CHILD].o1 = first;
  opc->v[BB_FF_CHILD_F].fp = first->v[CELL_EVALUATOR].fp;
  opc->v[BB_CHILD].o1 = second;
  opc->v[BB_CHILD_F].fp = second->v[CELL_EVALUATOR].fp;
  opc->v[CELL_EVALUATOR].fb = bpf_case ? opt_b_pp_ff : opt_b_7pp_ff;
  check_b_types(sc, opc, s_func, car_x, BPP_FF);
  return true;
}
