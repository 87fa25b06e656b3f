/* Integer compilers for calls of one and two arguments, and the integer
 * cells they build. Chains call the interpreter's own typed
 * implementations that change nothing (so a chain that bails can be run
 * again on the general path; a random draw only as the root, see
 * cell_effect_allowed), and do +, -, * and abs with overflow checks:
 * a result outside the 64-bit range bails to the general path, which gives
 * the real. */
#include "core/lets.h"
#include "data/arith.h"
#include "data/chars.h"
#include "data/numbers.h"
#include "data/vectors.h"
#include "eval/c_functions.h"
#include "optimizer/cells/cells.h"

/* ---- arithmetic that bails instead of wrapping ---- */

#define CHECKED_OP(name, overflows)                    \
  zv_int name(zv_scheme *sc, zv_int x, zv_int y) {     \
    zv_int r;                                          \
    if (overflows(x, y, &r)) [[unlikely]] {            \
      cell_bail(sc);                                   \
      return 0;                                        \
    }                                                  \
    return r;                                          \
  }
CHECKED_OP(add_i_7ii_checked, __builtin_add_overflow)
CHECKED_OP(subtract_i_7ii_checked, __builtin_sub_overflow)
CHECKED_OP(multiply_i_7ii_checked, __builtin_mul_overflow)
#undef CHECKED_OP

zv_int negate_i_7i_checked(zv_scheme *sc, zv_int x) { return subtract_i_7ii_checked(sc, 0, x); }
zv_int abs_i_7i_checked(zv_scheme *sc, zv_int x) { return (x < 0) ? subtract_i_7ii_checked(sc, 0, x) : x; }

/* ---- which implementations a chain may call ---- */

static inline bool is_builtin(zv_scheme *sc, zv_pointer f, zv_pointer zv_scheme::*sym) {
  return f == builtin_value(sc->*sym);
}

void *int_impl_i(zv_scheme *sc, zv_pointer f, bool *plain) {
  *plain = false;
  if (is_builtin(sc, f, &zv_scheme::abs_symbol)) return (void *)abs_i_7i_checked;
  if (is_builtin(sc, f, &zv_scheme::subtract_symbol)) return (void *)negate_i_7i_checked;
  void *impl = opt_func(f, o_i_i);
  if (cell_pure_impl(impl)) {
    *plain = true;
    return impl;
  }
  impl = opt_func(f, o_i_7i);
  return cell_pure_impl(impl) ? impl : nullptr;
}

enum int_op_t { INT_OTHER, INT_ADD, INT_SUBTRACT, INT_MULTIPLY };

/* The function's two-integer implementation, *plain for i_ii; +, - and *
 * get their checked forms. */
static void *int_impl_ii(zv_scheme *sc, zv_pointer f, bool *plain, int_op_t *op) {
  *plain = false;
  *op = INT_OTHER;
  if (is_builtin(sc, f, &zv_scheme::add_symbol)) {
    *op = INT_ADD;
    return (void *)add_i_7ii_checked;
  }
  if (is_builtin(sc, f, &zv_scheme::subtract_symbol)) {
    *op = INT_SUBTRACT;
    return (void *)subtract_i_7ii_checked;
  }
  if (is_builtin(sc, f, &zv_scheme::multiply_symbol)) {
    *op = INT_MULTIPLY;
    return (void *)multiply_i_7ii_checked;
  }
  void *impl = opt_func(f, o_i_ii);
  if (cell_pure_impl(impl)) {
    *plain = true;
    return impl;
  }
  impl = opt_func(f, o_i_7ii);
  return cell_pure_impl(impl) ? impl : nullptr;
}

/* ---- one-argument cells ----
 * A cell whose operand comes from a slot or a child checks for a bail before
 * it calls its implementation, so nothing is called on a made-up value. */

#define I1_BAILED(o) cell_bailed((o)->sc)
#define I1_SLOT(o) cell_slot_integer(o, (o)->v[I1_ARG].p)
#define I1_CHILD_I(o) (o)->v[I1_CHILD_F].fi((o)->v[I1_CHILD].o1)

zv_int opt_i_i_c(opt_info *o) { return I1_BAILED(o) ? 0 : o->v[I1_FUNC].i_i_f(o->v[I1_ARG].i); }
zv_int opt_i_7i_c(opt_info *o) { return I1_BAILED(o) ? 0 : o->v[I1_FUNC].i_7i_f(o->sc, o->v[I1_ARG].i); }

zv_int opt_i_i_s(opt_info *o) {
  zv_int n = I1_SLOT(o);
  return I1_BAILED(o) ? 0 : o->v[I1_FUNC].i_i_f(n);
}
zv_int opt_i_7i_s(opt_info *o) {
  zv_int n = I1_SLOT(o);
  return I1_BAILED(o) ? 0 : o->v[I1_FUNC].i_7i_f(o->sc, n);
}
zv_int opt_i_i_s_abs(opt_info *o) { return abs_i_7i_checked(o->sc, I1_SLOT(o)); }
zv_int opt_i_7i_s_rand(opt_info *o) {
  zv_int n = I1_SLOT(o);
  return I1_BAILED(o) ? 0 : random_i_7i(o->sc, n);
}

zv_int opt_i_i_f(opt_info *o) {
  zv_int n = I1_CHILD_I(o);
  return I1_BAILED(o) ? 0 : o->v[I1_FUNC].i_i_f(n);
}
zv_int opt_i_7i_f(opt_info *o) {
  zv_int n = I1_CHILD_I(o);
  return I1_BAILED(o) ? 0 : o->v[I1_FUNC].i_7i_f(o->sc, n);
}
zv_int opt_i_i_f_abs(opt_info *o) { return abs_i_7i_checked(o->sc, I1_CHILD_I(o)); }

/* A double handed to an integer implementation must lie in the integer
 * range (NaN does not); out of it the general path decides. */
static inline zv_int call_i_7d(opt_info *o, zv_double x) {
  if (I1_BAILED(o) || !(x >= -9223372036854775808.0 && x < 9223372036854775808.0)) {
    cell_bail(o->sc);
    return 0;
  }
  return o->v[I1_FUNC].i_7d_f(o->sc, x);
}

zv_int opt_i_d_c(opt_info *o) { return call_i_7d(o, o->v[I1_ARG].x); }
zv_int opt_i_d_s(opt_info *o) {
  zv_pointer x = slot_value(o->v[I1_ARG].p);
  if (!is_t_real(x)) {
    cell_bail(o->sc);
    return 0;
  }
  return call_i_7d(o, real(x));
}
zv_int opt_i_7d_f(opt_info *o) { return call_i_7d(o, o->v[I1_CHILD_F].fd(o->v[I1_CHILD].o1)); }

/* An object with methods would run Scheme code inside the chain. */
static inline bool object_arg_ok(opt_info *o, zv_pointer p) {
  if (I1_BAILED(o) || has_methods(p)) {
    cell_bail(o->sc);
    return false;
  }
  return true;
}

zv_int opt_i_7p_f(opt_info *o) {
  zv_pointer p = o->v[I1_CHILD_F].fp(o->v[I1_CHILD].o1);
  return object_arg_ok(o, p) ? o->v[I1_FUNC].i_7p_f(o->sc, p) : 0;
}
zv_int opt_i_7p_f_cint(opt_info *o) {
  zv_pointer p = o->v[I1_CHILD_F].fp(o->v[I1_CHILD].o1);
  return object_arg_ok(o, p) ? char_to_integer_i_7p(o->sc, p) : 0;
}

/* ---- one-argument compiler ---- */

bool i_idp_ok(zv_scheme *sc, opt_info *opc, zv_pointer f, zv_pointer expr) {
  int32_t start = sc->pc;
  zv_pointer a = car(cdr(expr));
  opc->v[I1_CHILD].o1 = sc->opts[start];
  bool plain;
  void *impl = int_impl_i(sc, f, &plain);
  if (!impl && opt_func(f, o_i_7i) == (void *)random_i_7i && cell_effect_allowed(sc, opc)) {
    /* a draw: only as the root, of a constant or an integer variable */
    zv_pointer slot;
    opc->v[I1_FUNC].obj = (void *)random_i_7i;
    if (is_t_integer(a)) {
      opc->v[I1_ARG].i = integer(a);
      opc->v[CELL_EVALUATOR].fi = opt_i_7i_c;
      return true;
    }
    if ((slot = opt_integer_symbol(sc, a))) {
      opc->v[I1_ARG].p = slot;
      opc->v[CELL_EVALUATOR].fi = opt_i_7i_s_rand;
      return true;
    }
  }
  if (impl) {
    opc->v[I1_FUNC].obj = impl;
    zv_pointer slot;
    if (is_t_integer(a)) {
      opc->v[I1_ARG].i = integer(a);
      opc->v[CELL_EVALUATOR].fi = plain ? opt_i_i_c : opt_i_7i_c;
      return true;
    }
    if ((slot = opt_integer_symbol(sc, a))) {
      opc->v[I1_ARG].p = slot;
      opc->v[CELL_EVALUATOR].fi = (impl == (void *)abs_i_7i_checked) ? opt_i_i_s_abs : plain ? opt_i_i_s : opt_i_7i_s;
      return true;
    }
    if (int_optimize(sc, cdr(expr))) {
      opc->v[I1_CHILD_F].fi = opc->v[I1_CHILD].o1->v[CELL_EVALUATOR].fi;
      opc->v[CELL_EVALUATOR].fi = (impl == (void *)abs_i_7i_checked) ? opt_i_i_f_abs : plain ? opt_i_i_f : opt_i_7i_f;
      return true;
    }
    pc_fallback(sc, start);
  }
  if (!is_t_ratio(a)) {
    void *d = opt_func(f, o_i_7d);
    if (cell_pure_impl(d)) {
      opc->v[I1_FUNC].obj = d;
      zv_pointer slot;
      if (is_t_integer(a) || is_t_real(a)) {
        opc->v[I1_ARG].x = zv_number_to_real(sc, a);
        opc->v[CELL_EVALUATOR].fi = opt_i_d_c;
        return true;
      }
      if ((slot = opt_float_symbol(sc, a))) {
        opc->v[I1_ARG].p = slot;
        opc->v[CELL_EVALUATOR].fi = opt_i_d_s;
        return true;
      }
      /* a rational read as a double could round: those take the object route */
      if (float_optimize(sc, cdr(expr)) && opc->v[I1_CHILD].o1->v[CELL_EVALUATOR].fd != opt_D_s) {
        opc->v[I1_CHILD_F].fd = opc->v[I1_CHILD].o1->v[CELL_EVALUATOR].fd;
        opc->v[CELL_EVALUATOR].fi = opt_i_7d_f;
        return true;
      }
      pc_fallback(sc, start);
    }
  }
  void *p = opt_func(f, o_i_7p);
  if (!cell_pure_impl(p)) return false;
  opc->v[I1_FUNC].obj = p;
  if (cell_optimize(sc, cdr(expr))) {
    opc->v[I1_CHILD_F].fp = opc->v[I1_CHILD].o1->v[CELL_EVALUATOR].fp;
    opc->v[CELL_EVALUATOR].fi = (p == (void *)char_to_integer_i_7p) ? opt_i_7p_f_cint : opt_i_7p_f;
    return true;
  }
  pc_fallback(sc, start);
  return false;
}

/* ---- two-argument cells ---- */

#define II_C1(o) (o)->v[II_ARG1].i
#define II_C2(o) (o)->v[II_ARG2].i
#define II_S1(o) cell_slot_integer(o, (o)->v[II_ARG1].p)
#define II_S2(o) cell_slot_integer(o, (o)->v[II_ARG2].p)
#define II_F2(o) (o)->v[II_CHILD2_F].fi((o)->v[II_CHILD2].o1)
#define II_F1(o) (o)->v[II_CHILD1_F].fi((o)->v[II_CHILD1].o1)
#define II_FF2(o) (o)->v[II_FF_CHILD2_F].fi((o)->v[II_FF_CHILD2].o1)

#define II_PLAIN(o, a, b) o->v[II_FUNC].i_ii_f(a, b)
#define II_SEVEN(o, a, b) o->v[II_FUNC].i_7ii_f(o->sc, a, b)
#define II_ADD(o, a, b) add_i_7ii_checked(o->sc, a, b)
#define II_SUB(o, a, b) subtract_i_7ii_checked(o->sc, a, b)
#define II_MUL(o, a, b) multiply_i_7ii_checked(o->sc, a, b)

/* Operands first, left to right; then the operation, unless a bail came. */
#define II_CELL(name, A1, A2, OP)           \
  zv_int name(opt_info *o) {                \
    zv_int a = A1(o);                       \
    zv_int b = A2(o);                       \
    if (cell_bailed(o->sc)) return 0;       \
    return OP(o, a, b);                     \
  }

II_CELL(opt_i_ii_cc, II_C1, II_C2, II_PLAIN)
II_CELL(opt_i_ii_cs, II_C1, II_S2, II_PLAIN)
II_CELL(opt_i_ii_cs_mul, II_C1, II_S2, II_MUL)
II_CELL(opt_i_ii_sc, II_S1, II_C2, II_PLAIN)
II_CELL(opt_i_ii_sc_add, II_S1, II_C2, II_ADD)
II_CELL(opt_i_ii_sc_sub, II_S1, II_C2, II_SUB)
II_CELL(opt_i_ii_ss, II_S1, II_S2, II_PLAIN)
II_CELL(opt_i_ii_ss_add, II_S1, II_S2, II_ADD)
II_CELL(opt_i_ii_cf, II_C1, II_F2, II_PLAIN)
II_CELL(opt_i_ii_cf_mul, II_C1, II_F2, II_MUL)
II_CELL(opt_i_ii_sf, II_S1, II_F2, II_PLAIN)
II_CELL(opt_i_ii_sf_add, II_S1, II_F2, II_ADD)
II_CELL(opt_i_ii_fc, II_F1, II_C2, II_PLAIN)
II_CELL(opt_i_ii_fc_add, II_F1, II_C2, II_ADD)
II_CELL(opt_i_ii_fc_mul, II_F1, II_C2, II_MUL)
II_CELL(opt_i_ii_ff, II_F1, II_FF2, II_PLAIN)
II_CELL(opt_i_7ii_cc, II_C1, II_C2, II_SEVEN)
II_CELL(opt_i_7ii_cs, II_C1, II_S2, II_SEVEN)
II_CELL(opt_i_7ii_sc, II_S1, II_C2, II_SEVEN)
II_CELL(opt_i_7ii_ss, II_S1, II_S2, II_SEVEN)
II_CELL(opt_i_7ii_cf, II_C1, II_F2, II_SEVEN)
II_CELL(opt_i_7ii_sf, II_S1, II_F2, II_SEVEN)
II_CELL(opt_i_7ii_fc, II_F1, II_C2, II_SEVEN)
II_CELL(opt_i_7ii_ff, II_F1, II_FF2, II_SEVEN)

/* ---- a vector element read and a constant ----
 * (f (int-vector-ref v i) k) whose first operand compiled to a read of a
 * vector variable by an integer variable: the read's operands move into
 * the parent, which reads the element itself, as the read did (an object
 * of another kind, or an index out of range, bails), then applies f. The
 * direct form (an index proven in range) tests only the kind. */

static inline zv_int fco_element(opt_info *o, bool direct) {
  zv_pointer v = slot_value(o->v[FCO_OBJ].p);
  zv_int i = cell_slot_integer(o, o->v[FCO_IDX].p);
  zv_int t = o->v[FCO_KIND].i;
  bool ok = type(v) == t && i >= 0 &&
            (direct || (vector_ndims(v) == 1 && uint64_t(i) < uint64_t(vector_length(v))));
  if (!ok || cell_bailed(o->sc)) {
    cell_bail(o->sc);
    return 0;
  }
  return int_vector_ints(v)[i];
}

zv_int opt_i_ii_fco(opt_info *o) {
  zv_int a = fco_element(o, o->v[FCO_READ].obj == (void *)int_vector_ref_i_7pi_direct);
  if (cell_bailed(o->sc)) return 0;
  return o->v[II_FUNC].i_ii_f(a, o->v[FCO_CONST].i);
}
zv_int opt_i_7ii_fco(opt_info *o) {
  zv_int a = fco_element(o, o->v[FCO_READ].obj == (void *)int_vector_ref_i_7pi_direct);
  if (cell_bailed(o->sc)) return 0;
  return o->v[II_FUNC].i_7ii_f(o->sc, a, o->v[FCO_CONST].i);
}
zv_int opt_i_ii_fco_ivref_add(opt_info *o) {
  zv_int a = fco_element(o, true);
  if (cell_bailed(o->sc)) return 0;
  return add_i_7ii_checked(o->sc, a, o->v[FCO_CONST].i);
}

/* The read compiled at opts[start], as the only record the first operand
 * took, moves into opc; k is the constant second operand. */
static bool i_ii_fc_combinable(zv_scheme *sc, opt_info *opc, int32_t start, zv_int k, bool plain, int_op_t op) {
  if (sc->pc != start + 1) return false;
  opt_info *r = sc->opts[start];
  cell_fi_t e = r->v[CELL_EVALUATOR].fi;
  if ((e != opt_i_7pi_ss && e != opt_7pi_ss_ivref) || r->v[AX_KIND].i != T_INT_VECTOR) return false;
  opc->v[FCO_CONST].i = k;
  opc->v[FCO_READ] = r->v[AX_FUNC];
  opc->v[FCO_OBJ] = r->v[AX_OBJ];
  opc->v[FCO_IDX] = r->v[AX_IDX];
  opc->v[FCO_KIND] = r->v[AX_KIND];
  if (op == INT_ADD && e == opt_7pi_ss_ivref)
    opc->v[CELL_EVALUATOR].fi = opt_i_ii_fco_ivref_add;
  else
    opc->v[CELL_EVALUATOR].fi = plain ? opt_i_ii_fco : opt_i_7ii_fco;
  pc_fallback(sc, start);
  return true;
}

/* ---- random fusions ----
 * k + (random b) and (random b) - k with integer constants, as the root of
 * the chain only (the draw changes the random state), and only when no
 * draw can overflow: the draw lies between 0 and b, so k + b (b - k and
 * -k) fitting means every result fits, and the cell never bails. */

zv_int opt_add_i_random_i(opt_info *o) { return o->v[1].i + random_i_7i(o->sc, o->v[2].i); }
zv_int opt_subtract_random_i_i(opt_info *o) { return random_i_7i(o->sc, o->v[1].i) - o->v[2].i; }

/* The constant bound of x when it is (random b) with head the built-in. */
static bool random_of_constant(zv_scheme *sc, zv_pointer x, zv_int *bound) {
  zv_pointer b = one_arg_call_of(sc, x, o_i_7i, (void *)random_i_7i);
  if (!b || !is_t_integer(b)) return false;
  *bound = integer(b);
  return true;
}

static bool add_random_fusion(zv_scheme *sc, opt_info *opc, zv_int k, zv_pointer a2) {
  zv_int b, r;
  if (!cell_effect_allowed(sc, opc) || !random_of_constant(sc, a2, &b) || __builtin_add_overflow(k, b, &r))
    return false;
  opc->v[1].i = k;
  opc->v[2].i = b;
  opc->v[CELL_EVALUATOR].fi = opt_add_i_random_i;
  return true;
}

static bool subtract_random_fusion(zv_scheme *sc, opt_info *opc, zv_pointer a1, zv_int k) {
  zv_int b, r;
  if (!cell_effect_allowed(sc, opc) || !random_of_constant(sc, a1, &b) || __builtin_sub_overflow(b, k, &r) ||
      __builtin_sub_overflow(zv_int(0), k, &r))
    return false;
  opc->v[1].i = b;
  opc->v[2].i = k;
  opc->v[CELL_EVALUATOR].fi = opt_subtract_random_i_i;
  return true;
}

/* ---- two-argument compiler ---- */

/* The cheaper implementation a constant operand k allows, keyed on the
 * implementation itself, so that a head rebound to another built-in keeps
 * that built-in's rules. Left shifts keep ash, whose overflow rule the
 * general path has. */
static bool constant_rule(opt_info *opc, zv_int k, bool divisors_only) {
  void *impl = opc->v[II_FUNC].obj;
  zv_i_ii_t replacement = nullptr;
  if (!divisors_only && impl == (void *)modulo_i_ii && k >= 2)
    replacement = modulo_i_ii_unchecked;
  else if (!divisors_only && impl == (void *)ash_i_7ii && k == -1)
    replacement = rsh_i_i2_direct;
  else if (!divisors_only && impl == (void *)ash_i_7ii && k < -1)
    replacement = rsh_i_ii_unchecked;
  else if (impl == (void *)quotient_i_7ii && k >= 1)
    replacement = quotient_i_ii_unchecked;
  else if (impl == (void *)remainder_i_7ii && k >= 2)
    replacement = remainder_i_ii_unchecked;
  if (!replacement) return false;
  opc->v[II_FUNC].i_ii_f = replacement;
  return true;
}

bool i_ii_ok(zv_scheme *sc, opt_info *opc, zv_pointer f, zv_pointer expr) {
  bool plain;
  int_op_t op;
  void *impl = int_impl_ii(sc, f, &plain, &op);
  if (!impl || !is_pair(c_function_signature(f))) return false;
  int32_t start = sc->pc;
  opc->v[II_FUNC].obj = impl;
  zv_pointer a1 = car(cdr(expr)), a2 = car(cdr(cdr(expr)));
  zv_pointer slot;
  if (is_t_integer(a1)) {
    opc->v[II_ARG1].i = integer(a1);
    if (is_t_integer(a2)) {
      opc->v[II_ARG2].i = integer(a2);
      opc->v[CELL_EVALUATOR].fi = plain ? opt_i_ii_cc : opt_i_7ii_cc;
      return true;
    }
    if ((slot = opt_integer_symbol(sc, a2))) {
      opc->v[II_ARG2].p = slot;
      opc->v[CELL_EVALUATOR].fi = (op == INT_MULTIPLY) ? opt_i_ii_cs_mul : plain ? opt_i_ii_cs : opt_i_7ii_cs;
      return true;
    }
    if (op == INT_ADD && add_random_fusion(sc, opc, integer(a1), a2)) return true;
    opc->v[II_CHILD2].o1 = sc->opts[sc->pc];
    if (!int_optimize(sc, cdr(cdr(expr)))) {
      pc_fallback(sc, start);
      return false;
    }
    opc->v[II_CHILD2_F].fi = opc->v[II_CHILD2].o1->v[CELL_EVALUATOR].fi;
    opc->v[CELL_EVALUATOR].fi = (op == INT_MULTIPLY) ? opt_i_ii_cf_mul : plain ? opt_i_ii_cf : opt_i_7ii_cf;
    return true;
  }
  if ((slot = opt_integer_symbol(sc, a1))) {
    opc->v[II_ARG1].p = slot;
    if (is_t_integer(a2)) {
      zv_int k = integer(a2);
      opc->v[II_ARG2].i = k;
      opc->v[CELL_EVALUATOR].fi = (op == INT_ADD) ? opt_i_ii_sc_add : (op == INT_SUBTRACT) ? opt_i_ii_sc_sub
                     : plain ? opt_i_ii_sc : opt_i_7ii_sc;
      if (constant_rule(opc, k, false)) opc->v[CELL_EVALUATOR].fi = opt_i_ii_sc;
      return true;
    }
    if ((slot = opt_integer_symbol(sc, a2))) {
      opc->v[II_ARG2].p = slot;
      opc->v[CELL_EVALUATOR].fi = (op == INT_ADD) ? opt_i_ii_ss_add : plain ? opt_i_ii_ss : opt_i_7ii_ss;
      return true;
    }
    opc->v[II_CHILD2].o1 = sc->opts[sc->pc];
    if (!int_optimize(sc, cdr(cdr(expr)))) {
      pc_fallback(sc, start);
      return false;
    }
    opc->v[II_CHILD2_F].fi = opc->v[II_CHILD2].o1->v[CELL_EVALUATOR].fi;
    opc->v[CELL_EVALUATOR].fi = (op == INT_ADD) ? opt_i_ii_sf_add : plain ? opt_i_ii_sf : opt_i_7ii_sf;
    return true;
  }
  if (is_t_integer(a2)) {
    zv_int k = integer(a2);
    if (op == INT_SUBTRACT && subtract_random_fusion(sc, opc, a1, k)) return true;
    opc->v[II_ARG2].i = k;
    opc->v[II_CHILD1].o1 = sc->opts[sc->pc];
    if (!int_optimize(sc, cdr(expr))) {
      pc_fallback(sc, start);
      return false;
    }
    if (i_ii_fc_combinable(sc, opc, start, k, plain, op)) return true;
    opc->v[II_CHILD1_F].fi = opc->v[II_CHILD1].o1->v[CELL_EVALUATOR].fi;
    opc->v[CELL_EVALUATOR].fi = (op == INT_ADD) ? opt_i_ii_fc_add : (op == INT_MULTIPLY) ? opt_i_ii_fc_mul
                   : plain ? opt_i_ii_fc : opt_i_7ii_fc;
    if (constant_rule(opc, k, true)) opc->v[CELL_EVALUATOR].fi = opt_i_ii_fc;
    return true;
  }
  opc->v[II_CHILD1].o1 = sc->opts[sc->pc];
  if (!int_optimize(sc, cdr(expr))) {
    pc_fallback(sc, start);
    return false;
  }
  opc->v[II_CHILD1_F].fi = opc->v[II_CHILD1].o1->v[CELL_EVALUATOR].fi;
  opc->v[II_FF_CHILD2].o1 = sc->opts[sc->pc];
  if (!int_optimize(sc, cdr(cdr(expr)))) {
    pc_fallback(sc, start);
    return false;
  }
  opc->v[II_FF_CHILD2_F].fi = opc->v[II_FF_CHILD2].o1->v[CELL_EVALUATOR].fi;
  opc->v[CELL_EVALUATOR].fi = plain ? opt_i_ii_ff : opt_i_7ii_ff;
  return true;
}

/* ---- three arguments ---- */

/* f(first, second, third), the children run first to third. */
#define III_ARGS(o)                                         \
  zv_int a = (o)->v[11].fi((o)->v[10].o1);                  \
  zv_int b = (o)->v[9].fi((o)->v[8].o1);                    \
  zv_int c = (o)->v[5].fi((o)->v[4].o1);                    \
  if (cell_bailed((o)->sc)) return 0

zv_int opt_i_iii_fff(opt_info *o) {
  III_ARGS(o);
  return o->v[II_FUNC].i_iii_f(a, b, c);
}
zv_int opt_i_iii_fff_add(opt_info *o) {
  III_ARGS(o);
  return add_i_7ii_checked(o->sc, add_i_7ii_checked(o->sc, a, b), c);
}
zv_int opt_i_iii_fff_subtract(opt_info *o) {
  III_ARGS(o);
  return subtract_i_7ii_checked(o->sc, subtract_i_7ii_checked(o->sc, a, b), c);
}
zv_int opt_i_iii_fff_multiply(opt_info *o) {
  III_ARGS(o);
  return multiply_i_7ii_checked(o->sc, multiply_i_7ii_checked(o->sc, a, b), c);
}

bool i_iii_ok(zv_scheme *sc, opt_info *opc, zv_pointer f, zv_pointer expr) {
  cell_fi_t cell = opt_i_iii_fff;
  void *impl = nullptr;
  if (is_builtin(sc, f, &zv_scheme::add_symbol))
    cell = opt_i_iii_fff_add;
  else if (is_builtin(sc, f, &zv_scheme::subtract_symbol))
    cell = opt_i_iii_fff_subtract;
  else if (is_builtin(sc, f, &zv_scheme::multiply_symbol))
    cell = opt_i_iii_fff_multiply;
  else {
    impl = opt_func(f, o_i_iii);
    if (!cell_pure_impl(impl)) return false;
  }
  int32_t start = sc->pc;
  zv_pointer args = cdr(expr);
  static const int child[3] = {10, 8, 4};
  for (int k = 0; k < 3; k++, args = cdr(args)) {
    opc->v[child[k]].o1 = sc->opts[sc->pc];
    if (!int_optimize(sc, args)) {
      pc_fallback(sc, start);
      return false;
    }
    opc->v[child[k] + 1].fi = opc->v[child[k]].o1->v[CELL_EVALUATOR].fi;
  }
  opc->v[II_FUNC].obj = impl;
  opc->v[CELL_EVALUATOR].fi = cell;
  return true;
}

/* ---- sums and products of any length ---- */

constexpr int ANY_MAX = 12;

zv_int opt_i_add4(opt_info *o) {
  zv_int r = o->v[6].fi(o->v[2].o1);
  for (int k = 1; k < 4; k++) r = add_i_7ii_checked(o->sc, r, o->v[6 + k].fi(o->v[2 + k].o1));
  return r;
}
zv_int opt_i_mul4(opt_info *o) {
  zv_int r = o->v[6].fi(o->v[2].o1);
  for (int k = 1; k < 4; k++) r = multiply_i_7ii_checked(o->sc, r, o->v[6 + k].fi(o->v[2 + k].o1));
  return r;
}
zv_int opt_i_add_any_f(opt_info *o) {
  zv_int r = 0;
  for (zv_int k = 0; k < o->v[1].i; k++) {
    opt_info *c = o->v[2 + k].o1;
    r = add_i_7ii_checked(o->sc, r, c->v[CELL_EVALUATOR].fi(c));
  }
  return r;
}
zv_int opt_i_multiply_any_f(opt_info *o) {
  zv_int r = 1;
  for (zv_int k = 0; k < o->v[1].i; k++) {
    opt_info *c = o->v[2 + k].o1;
    r = multiply_i_7ii_checked(o->sc, r, c->v[CELL_EVALUATOR].fi(c));
  }
  return r;
}

/* + and * while the head means the built-in, with up to twelve arguments. */
bool i_add_any_ok(zv_scheme *sc, opt_info *opc, zv_pointer expr) {
  zv_pointer f = slot_value(lookup_slot_from(car(expr), sc->curlet));
  bool add = is_builtin(sc, f, &zv_scheme::add_symbol);
  if (!add && !is_builtin(sc, f, &zv_scheme::multiply_symbol)) return false;
  int32_t start = sc->pc;
  zv_int j = 0;
  zv_pointer args = cdr(expr);
  for (; is_pair(args) && j < ANY_MAX; args = cdr(args), j++) {
    opc->v[2 + j].o1 = sc->opts[sc->pc];
    if (!int_optimize(sc, args)) break;
  }
  if (!is_null(args)) {
    pc_fallback(sc, start);
    return false;
  }
  opc->v[1].i = j;
  if (j == 4) {
    for (int k = 0; k < 4; k++) opc->v[6 + k].fi = opc->v[2 + k].o1->v[CELL_EVALUATOR].fi;
    opc->v[CELL_EVALUATOR].fi = add ? opt_i_add4 : opt_i_mul4;
  } else
    opc->v[CELL_EVALUATOR].fi = add ? opt_i_add_any_f : opt_i_multiply_any_f;
  return true;
}

/* ---- the boxed sum of two variables ---- */

zv_pointer opt_p_ii_ss_add(opt_info *o) { return make_integer(o->sc, opt_i_ii_ss_add(o)); }
