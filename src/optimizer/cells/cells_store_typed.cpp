/* Typed element stores as compiled cells: int-vector-set! and
 * byte-vector-set! by one or two indices (integer cells), float-vector-set!
 * by one to three indices (float cells), the fused float stores of a read
 * of another element, and the result-ignoring forms of the one-index float
 * stores.
 *
 * A store changes state, so its cell is built only where
 * cell_effect_allowed says so: every child runs before it and a bail can
 * only come before the store. The cell writes only when the general path
 * would make exactly that store without an error: the vector still has the
 * kind, rank and mutability it must have, every index is in range (a
 * proven index, cell_index_proven, skips only that test) and a byte is
 * within 0..255. Otherwise it writes nothing and bails, so the general path
 * runs the call once and raises its own error with its own text. The
 * setter in a cell's operands (the checked one, or the _direct one for a
 * proven index) names which store the cell stands for; it is never called
 * blindly. A host's typed setter (d_7pid) in the same place is called, as
 * the last thing the one-index cells do, once every operand was read and
 * nothing bailed: the host's function does its own tests, and a bail before
 * it leaves its one call to the general path. */
#include "core/lets.h"
#include "core/symbols.h"
#include "data/arith.h"
#include "data/float_order.h"
#include "data/lists.h"
#include "data/numbers.h"
#include "data/vectors.h"
#include "eval/c_functions.h"
#include "eval/c_objects.h"
#include "optimizer/cells/cells.h"

#define BAILED(o) cell_bailed((o)->sc)
#define OBJ(o) slot_value((o)->v[AX_OBJ].p)
#define SLOT_INT(o, n) cell_slot_integer(o, (o)->v[n].p)
#define SLOT_REAL(o, n) cell_slot_real(o, (o)->v[n].p)
#define CHILD_I(o, n) (o)->v[(n) + 1].fi((o)->v[n].o1)
#define CHILD_D(o, n) (o)->v[(n) + 1].fd((o)->v[n].o1)

/* ---- where a store may write ---- */

/* v is a vector of kind t that stores through its plain setter, neither
 * immutable nor with methods. */
static inline bool writable(zv_pointer v, uint8_t t) {
  if (type(v) != t || is_immutable(v) || has_methods(v)) return false;
  auto set = v->object.vector.setv.vset;
  return (t == T_INT_VECTOR)     ? set == int_vector_setter
         : (t == T_FLOAT_VECTOR) ? set == float_vector_setter
                                 : set == byte_vector_setter;
}

/* The offset of element (i), (i j) or (i j k) of v when v is writable as
 * kind t, has that rank and every index is in range (proven: the loop's
 * proof stands for the range test); else -1. */
static inline zv_int where1(zv_pointer v, uint8_t t, zv_int i, bool proven) {
  if (!writable(v, t) || vector_ndims(v) != 1) return -1;
  if (!proven && uint64_t(i) >= uint64_t(vector_length(v))) return -1;
  return i;
}
static inline zv_int where2(zv_pointer v, uint8_t t, zv_int i, zv_int j, bool proven) {
  if (!writable(v, t)) return -1;
  vdims_t *d = vector_dimension_info(v);
  if (!d || vdims_rank(d) != 2) return -1;
  zv_int *dims = vdims_dims(d);
  if (!proven && (uint64_t(i) >= uint64_t(dims[0]) || uint64_t(j) >= uint64_t(dims[1]))) return -1;
  return i * vdims_offsets(d)[0] + j;
}
static inline zv_int where3(zv_pointer v, uint8_t t, zv_int i, zv_int j, zv_int k, bool proven) {
  if (!writable(v, t)) return -1;
  vdims_t *d = vector_dimension_info(v);
  if (!d || vdims_rank(d) != 3) return -1;
  zv_int *dims = vdims_dims(d);
  if (!proven &&
      (uint64_t(i) >= uint64_t(dims[0]) || uint64_t(j) >= uint64_t(dims[1]) || uint64_t(k) >= uint64_t(dims[2])))
    return -1;
  zv_int *off = vdims_offsets(d);
  return i * off[0] + j * off[1] + k;
}

/* ---- integer and byte stores ---- */

/* A store cell keeps its vector kind negated in v[AX_KIND] (a read keeps
 * it as it is), so the cells that reads and stores share can tell them
 * apart. */
static inline uint8_t store_kind(opt_info *o) { return uint8_t(-o->v[AX_KIND].i); }

static inline zv_int int_store(opt_info *o, zv_pointer v, zv_int flat, zv_int x) {
  uint8_t t = store_kind(o);
  if (flat < 0 || BAILED(o) || (t == T_BYTE_VECTOR && uint64_t(x) > 255)) {
    cell_bail(o->sc);
    return 0;
  }
  if (t == T_INT_VECTOR)
    int_vector_ints(v)[flat] = x;
  else
    byte_vector_bytes(v)[flat] = uint8_t(x);
  return x;
}

static inline bool direct_setter(opt_info *o, int n) {
  return o->v[n].obj == (void *)int_vector_set_i_7pii_direct || o->v[n].obj == (void *)byte_vector_set_i_7pii_direct;
}

zv_int opt_i_7pii_ssc(opt_info *o) {
  zv_pointer v = OBJ(o);
  zv_int i = SLOT_INT(o, AX_IDX);
  return int_store(o, v, where1(v, store_kind(o), i, direct_setter(o, AX_FUNC)), o->v[4].i);
}

/* The vector and index, then the value's child. */
zv_int typed_store_i_7pii_ssf(opt_info *o) {
  zv_pointer v = OBJ(o);
  zv_int i = SLOT_INT(o, AX_IDX);
  if (BAILED(o)) return 0;
  zv_int x = CHILD_I(o, AX_CHILD);
  return int_store(o, v, where1(v, store_kind(o), i, direct_setter(o, AX_FUNC)), x);
}

zv_int opt_i_7pii_ssf_vset(opt_info *o) {
  zv_pointer v = OBJ(o);
  zv_int i = SLOT_INT(o, AX_IDX);
  if (BAILED(o)) return 0;
  zv_int x = CHILD_I(o, AX_CHILD);
  return int_store(o, v, where1(v, T_INT_VECTOR, i, true), x);
}

/* The index child, the value child, then the vector. */
zv_int typed_store_i_7pii_sff(opt_info *o) {
  zv_int i = CHILD_I(o, AX_FF_CHILD1);
  if (BAILED(o)) return 0;
  zv_int x = CHILD_I(o, AX_FF_CHILD2);
  zv_pointer v = OBJ(o);
  return int_store(o, v, where1(v, store_kind(o), i, false), x);
}

zv_int typed_store_i_7piii_sssc(opt_info *o) {
  zv_pointer v = OBJ(o);
  zv_int i = SLOT_INT(o, 2), j = SLOT_INT(o, 3);
  return int_store(o, v, where2(v, store_kind(o), i, j, false), o->v[4].i);
}

zv_int typed_store_i_7piii_ssss(opt_info *o) {
  zv_pointer v = OBJ(o);
  zv_int i = SLOT_INT(o, 2), j = SLOT_INT(o, 3), x = SLOT_INT(o, 4);
  return int_store(o, v, where2(v, store_kind(o), i, j, false), x);
}

zv_int opt_i_7piii_sssf(opt_info *o) {
  zv_pointer v = OBJ(o);
  zv_int i = SLOT_INT(o, 2), j = SLOT_INT(o, 3);
  if (BAILED(o)) return 0;
  zv_int x = CHILD_I(o, AX_FF_CHILD1);
  return int_store(o, v, where2(v, store_kind(o), i, j, false), x);
}

/* Both indices proven: the vector, the value's child, then the indices. */
zv_int opt_i_piii_sssf_ivset_unchecked(opt_info *o) {
  zv_pointer v = OBJ(o);
  zv_int x = CHILD_I(o, AX_FF_CHILD1);
  if (BAILED(o)) return 0;
  zv_int i = SLOT_INT(o, 2), j = SLOT_INT(o, 3);
  return int_store(o, v, where2(v, T_INT_VECTOR, i, j, true), x);
}

/* The three children in order, then the vector. */
zv_int typed_store_i_7piii_sfff(opt_info *o) {
  zv_int i = CHILD_I(o, AX_FF_CHILD1);
  if (BAILED(o)) return 0;
  zv_int j = CHILD_I(o, AX_FF_CHILD2);
  if (BAILED(o)) return 0;
  zv_int x = o->v[6].fi(o->v[4].o1);
  zv_pointer v = OBJ(o);
  return int_store(o, v, where2(v, store_kind(o), i, j, false), x);
}

/* ---- float stores ---- */

static inline zv_double float_store(opt_info *o, zv_pointer v, zv_int flat, zv_double x) {
  if (flat < 0 || BAILED(o)) {
    cell_bail(o->sc);
    return 0.0;
  }
  float_vector_floats(v)[flat] = x;
  return x;
}

static inline bool fv_proven(opt_info *o) { return o->v[4].d_7pid_f == float_vector_set_d_7pid_direct; }
static inline zv_int fv_at1(opt_info *o, zv_pointer v, zv_int i) {
  return where1(v, T_FLOAT_VECTOR, i, fv_proven(o));
}

/* The setter in v[4] is a host's, not float-vector-set!'s. */
static inline bool host_setter(opt_info *o) {
  zv_d_7pid_t f = o->v[4].d_7pid_f;
  return f != float_vector_set_d_7pid && f != float_vector_set_d_7pid_direct;
}

/* The host's setter of v, i and x, or a bail (after one, or for a vector
 * variable that now holds a value with methods). */
static inline zv_double host_store(opt_info *o, zv_pointer v, zv_int i, zv_double x) {
  if (BAILED(o) || has_methods(v)) {
    cell_bail(o->sc);
    return 0.0;
  }
  return o->v[4].d_7pid_f(o->sc, v, i, x);
}

/* The one-index store of x at i of v by the setter in v[4]: float-vector-
 * set!'s own (with the range test unless the index is proven), or the
 * host's call. */
static inline zv_double store1(opt_info *o, zv_pointer v, zv_int i, zv_double x) {
  zv_d_7pid_t f = o->v[4].d_7pid_f;
  if (f == float_vector_set_d_7pid_direct) return float_store(o, v, where1(v, T_FLOAT_VECTOR, i, true), x);
  if (f == float_vector_set_d_7pid) return float_store(o, v, where1(v, T_FLOAT_VECTOR, i, false), x);
  return host_store(o, v, i, x);
}

zv_double opt_d_7pid_sss(opt_info *o) {
  zv_pointer v = OBJ(o);
  zv_int i = SLOT_INT(o, 2);
  zv_double x = SLOT_REAL(o, 3);
  return store1(o, v, i, x);
}

zv_double opt_d_7pid_ssc(opt_info *o) {
  zv_pointer v = OBJ(o);
  zv_int i = SLOT_INT(o, 2);
  return float_store(o, v, fv_at1(o, v, i), o->v[3].x);
}

/* The vector and index, then the value's child. */
zv_double opt_d_7pid_ssf(opt_info *o) {
  zv_pointer v = OBJ(o);
  zv_int i = SLOT_INT(o, 2);
  if (BAILED(o)) return 0.0;
  zv_double x = CHILD_D(o, 10);
  return store1(o, v, i, x);
}

/* The index child, the vector, then the value child. */
zv_double opt_d_7pid_sff(opt_info *o) {
  zv_int i = CHILD_I(o, 10);
  if (BAILED(o)) return 0.0;
  zv_pointer v = OBJ(o);
  zv_double x = CHILD_D(o, 8);
  return store1(o, v, i, x);
}

/* An element of the float vector w at j, read with its range test; a bail
 * when w or j is not what the read needs. */
static inline zv_double fv_read(opt_info *o, zv_pointer w, zv_int j) {
  if (type(w) != T_FLOAT_VECTOR || vector_ndims(w) != 1 || uint64_t(j) >= uint64_t(vector_length(w))) {
    cell_bail(o->sc);
    return 0.0;
  }
  return float_vector_floats(w)[j];
}

/* (float-vector-set! v i (float-vector-ref w j)) in one record: the store's
 * vector and index, then the read. */
zv_double opt_d_7pid_ss_ss(opt_info *o) {
  zv_pointer v = OBJ(o);
  zv_int i = SLOT_INT(o, 2);
  zv_pointer w = slot_value(o->v[5].p);
  zv_int j = SLOT_INT(o, 6);
  if (BAILED(o)) return 0.0;
  zv_double x = fv_read(o, w, j);
  return store1(o, v, i, x);
}

/* (float-vector-set! v i (op (float-vector-ref v j) x)) in one record,
 * on the element storage: both indices keep their range tests, so a read
 * or store past the end bails and the general path raises its error. */
static inline zv_int ssfo_parts(opt_info *o, zv_pointer *v, zv_double *y, zv_double *x) {
  *v = OBJ(o);
  zv_int i = SLOT_INT(o, 2);
  zv_int j = SLOT_INT(o, 3);
  *x = SLOT_REAL(o, 8);
  if (BAILED(o)) return -1;
  *y = fv_read(o, *v, j);
  return where1(*v, T_FLOAT_VECTOR, i, false);
}

/* The same with a read function of its own in v[5] (not float-vector-ref),
 * called once the store's target and every operand passed their tests; or
 * with a host's setter, of a float-vector-ref read (with its tests), called
 * once the read and every operand passed theirs. */
zv_double opt_d_7pid_ssfo(opt_info *o) {
  zv_pointer v = OBJ(o);
  zv_int i = SLOT_INT(o, 2);
  zv_int j = SLOT_INT(o, 3);
  zv_double x = SLOT_REAL(o, 8);
  if (host_setter(o)) [[unlikely]] {
    zv_double y = fv_read(o, v, j);
    return host_store(o, v, i, BAILED(o) ? 0.0 : o->v[6].d_dd_f(y, x));
  }
  zv_int at = BAILED(o) ? -1 : where1(v, T_FLOAT_VECTOR, i, false);
  if (at < 0) return float_store(o, v, -1, 0.0);
  zv_double y = o->v[5].d_7pi_f(o->sc, v, j);
  return float_store(o, v, at, o->v[6].d_dd_f(y, x));
}

zv_double opt_d_7pid_ssfo_fv(opt_info *o) {
  zv_pointer v;
  zv_double y = 0.0, x = 0.0;
  zv_int at = ssfo_parts(o, &v, &y, &x);
  if (at < 0 || BAILED(o)) return float_store(o, v, -1, 0.0);
  return float_store(o, v, at, o->v[6].d_dd_f(y, x));
}

/* (float-vector-set! v i (h c)) of a host's d_v function h and a C-object
 * variable c, in one record (v[6] c's slot, v[3] its type's tag, v[5] h):
 * the store's target and c are tested first, so a store that would fail
 * bails before h runs and the general path calls h once. h is given only
 * the object's data: it cannot reach v, and the element found before the
 * call is the one stored. With a host's setter, h runs once c passed its
 * tests, then the setter. */
zv_double opt_d_7pid_sso(opt_info *o) {
  zv_pointer v = OBJ(o);
  zv_int i = SLOT_INT(o, 2);
  zv_pointer c = slot_value(o->v[6].p);
  if (host_setter(o)) [[unlikely]] {
    if (!is_c_object(c) || c_object_tag(c) != o->v[3].i || has_methods(v)) cell_bail(o->sc);
    return host_store(o, v, i, BAILED(o) ? 0.0 : o->v[5].d_v_f(c_object_value(c)));
  }
  zv_int at = fv_at1(o, v, i);
  if (at < 0 || BAILED(o) || !is_c_object(c) || c_object_tag(c) != o->v[3].i) return float_store(o, v, -1, 0.0);
  return float_store(o, v, at, o->v[5].d_v_f(c_object_value(c)));
}

/* ---- result-ignoring forms ----
 * Installed over a d_to_p root (the float cell's operands in place, its
 * evaluator in v[CELL_WRAPPED]) whose value is not used: they store and
 * return null. */

zv_pointer opt_d_7pid_ssf_nr(opt_info *o) {
  opt_d_7pid_ssf(o);
  return nullptr;
}

zv_pointer opt_d_7pid_ssfo_fv_nr(opt_info *o) {
  opt_d_7pid_ssfo_fv(o);
  return nullptr;
}

zv_pointer opt_d_7pid_ssfo_fv_add_nr(opt_info *o) {
  zv_pointer v;
  zv_double y = 0.0, x = 0.0;
  zv_int at = ssfo_parts(o, &v, &y, &x);
  float_store(o, v, (BAILED(o)) ? -1 : at, ordered_add(y, x));
  return nullptr;
}

zv_pointer opt_d_7pid_ssfo_fv_sub_nr(opt_info *o) {
  zv_pointer v;
  zv_double y = 0.0, x = 0.0;
  zv_int at = ssfo_parts(o, &v, &y, &x);
  float_store(o, v, (BAILED(o)) ? -1 : at, y - x);
  return nullptr;
}

/* ---- float stores by two and three indices ---- */

zv_double opt_d_7piid_sssc(opt_info *o) {
  zv_pointer v = OBJ(o);
  zv_int i = SLOT_INT(o, 2), j = SLOT_INT(o, 3);
  return float_store(o, v, where2(v, T_FLOAT_VECTOR, i, j, false), o->v[4].x);
}

zv_double opt_d_7piid_sssf(opt_info *o) {
  zv_pointer v = OBJ(o);
  zv_int i = SLOT_INT(o, 2), j = SLOT_INT(o, 3);
  if (BAILED(o)) return 0.0;
  zv_double x = CHILD_D(o, 8);
  return float_store(o, v, where2(v, T_FLOAT_VECTOR, i, j, false), x);
}

zv_double opt_d_7piid_sssf_unchecked(opt_info *o) {
  zv_pointer v = OBJ(o);
  zv_int i = SLOT_INT(o, 2), j = SLOT_INT(o, 3);
  if (BAILED(o)) return 0.0;
  zv_double x = CHILD_D(o, 8);
  return float_store(o, v, where2(v, T_FLOAT_VECTOR, i, j, true), x);
}

zv_double opt_d_7piid_scsf(opt_info *o) {
  zv_pointer v = OBJ(o);
  zv_int j = SLOT_INT(o, 3);
  if (BAILED(o)) return 0.0;
  zv_double x = CHILD_D(o, 10);
  return float_store(o, v, where2(v, T_FLOAT_VECTOR, o->v[2].i, j, false), x);
}

/* The two index children, the vector, then the value child. */
zv_double opt_d_7piid_sfff(opt_info *o) {
  zv_int i = CHILD_I(o, 10);
  if (BAILED(o)) return 0.0;
  zv_int j = CHILD_I(o, 8);
  if (BAILED(o)) return 0.0;
  zv_pointer v = OBJ(o);
  zv_double x = o->v[4].fd(o->v[3].o1);
  return float_store(o, v, where2(v, T_FLOAT_VECTOR, i, j, false), x);
}

zv_double opt_d_7piiid_ssssf(opt_info *o) {
  zv_pointer v = OBJ(o);
  zv_int i = SLOT_INT(o, 2), j = SLOT_INT(o, 3), k = SLOT_INT(o, 5);
  if (BAILED(o)) return 0.0;
  zv_double x = CHILD_D(o, 10);
  return float_store(o, v, where3(v, T_FLOAT_VECTOR, i, j, k, false), x);
}

zv_double opt_d_7piiid_ssssf_unchecked(opt_info *o) {
  zv_pointer v = OBJ(o);
  zv_int i = SLOT_INT(o, 2), j = SLOT_INT(o, 3), k = SLOT_INT(o, 5);
  if (BAILED(o)) return 0.0;
  zv_double x = CHILD_D(o, 10);
  return float_store(o, v, where3(v, T_FLOAT_VECTOR, i, j, k, true), x);
}

/* ---- compilers: common steps ---- */

/* The slot of the vector variable sym when it holds a mutable vector of
 * kind t and that rank; else null. */
static zv_pointer store_slot(zv_scheme *sc, zv_pointer sym, uint8_t t, zv_int rank) {
  if (!is_symbol(sym)) return nullptr;
  zv_pointer slot = opt_simple_symbol(sc, sym);
  if (!slot) return nullptr;
  zv_pointer v = slot_value(slot);
  return (writable(v, t) && vector_ndims(v) == rank) ? slot : nullptr;
}

/* Dimension k's size of the vector in slot (the length for rank 1). */
static zv_int dim_size(zv_pointer slot, int32_t k) {
  zv_pointer v = slot_value(slot);
  vdims_t *d = vector_dimension_info(v);
  return (d && vdims_rank(d) > 1) ? vdims_dims(d)[k] : vector_length(v);
}

static bool int_child(zv_scheme *sc, opt_info *opc, int n, zv_pointer holder) {
  opc->v[n].o1 = sc->opts[sc->pc];
  if (!int_optimize(sc, holder)) return false;
  opc->v[n + 1].fi = opc->v[n].o1->v[CELL_EVALUATOR].fi;
  return true;
}

/* A float child only for a value that the general path gives as a real:
 * the store's result is that value. */
static bool float_child(zv_scheme *sc, opt_info *opc, int n, zv_pointer holder) {
  if (!float_value_is_real(sc, car(holder))) return false;
  opc->v[n].o1 = sc->opts[sc->pc];
  if (!float_optimize(sc, holder)) return false;
  opc->v[n + 1].fd = opc->v[n].o1->v[CELL_EVALUATOR].fd;
  return true;
}

/* ---- integer compilers ---- */

/* (setter v i x) or (setter v i j x) of an int or byte vector (t), into
 * opc; gives back what it took when it refuses. */
static bool int_vector_store(zv_scheme *sc, opt_info *opc, uint8_t t, zv_pointer vsym, zv_pointer indexp1,
                             zv_pointer indexp2, zv_pointer valp) {
  int32_t start = sc->pc;
  if (!cell_effect_allowed(sc, opc)) return false;
  zv_pointer slot = store_slot(sc, vsym, t, indexp2 ? 2 : 1);
  if (!slot) return false;
  bool iv = t == T_INT_VECTOR;
  opc->v[AX_OBJ].p = slot;
  opc->v[AX_KIND].i = -zv_int(t);
  zv_pointer s1 = opt_integer_symbol(sc, car(indexp1));
  if (!indexp2) {
    opc->v[AX_FUNC].obj = iv ? (void *)int_vector_set_i_7pii : (void *)byte_vector_set_i_7pii;
    if (s1) {
      opc->v[AX_IDX].p = s1;
      bool proven = cell_index_proven(sc, s1, vsym, vector_length(slot_value(slot)));
      if (proven)
        opc->v[AX_FUNC].obj = iv ? (void *)int_vector_set_i_7pii_direct : (void *)byte_vector_set_i_7pii_direct;
      zv_pointer val = car(valp);
      if (is_t_integer(val)) {
        opc->v[4].i = integer(val);
        opc->v[CELL_EVALUATOR].fi = opt_i_7pii_ssc;
        return true;
      }
      if (int_child(sc, opc, AX_CHILD, valp)) {
        opc->v[CELL_EVALUATOR].fi = (proven && iv) ? opt_i_7pii_ssf_vset : opt_i_7pii_ssf;
        return true;
      }
      pc_fallback(sc, start);
      return false;
    }
    if (int_child(sc, opc, AX_FF_CHILD1, indexp1) && int_child(sc, opc, AX_FF_CHILD2, valp)) {
      opc->v[CELL_EVALUATOR].fi = opt_i_7pii_sff;
      return true;
    }
    pc_fallback(sc, start);
    return false;
  }
  opc->v[5].obj = iv ? (void *)int_vector_set_i_7piii : (void *)byte_vector_set_i_7piii;
  zv_pointer s2 = opt_integer_symbol(sc, car(indexp2));
  if (s2) {
    if (!s1) return false;
    opc->v[2].p = s1;
    opc->v[3].p = s2;
    zv_pointer val = car(valp);
    if (is_t_integer(val)) {
      opc->v[4].i = integer(val);
      opc->v[CELL_EVALUATOR].fi = opt_i_7piii_sssc;
      return true;
    }
    zv_pointer s3 = opt_integer_symbol(sc, val);
    if (s3) {
      opc->v[4].p = s3;
      opc->v[CELL_EVALUATOR].fi = opt_i_7piii_ssss;
      return true;
    }
    if (!int_child(sc, opc, AX_FF_CHILD1, valp)) {
      pc_fallback(sc, start);
      return false;
    }
    opc->v[CELL_EVALUATOR].fi = opt_i_7piii_sssf;
    if (iv && cell_index_proven(sc, s1, vsym, dim_size(slot, 0)) && cell_index_proven(sc, s2, vsym, dim_size(slot, 1)))
      opc->v[CELL_EVALUATOR].fi = opt_i_piii_sssf_ivset_unchecked;
    return true;
  }
  if (int_child(sc, opc, AX_FF_CHILD1, indexp1) && int_child(sc, opc, AX_FF_CHILD2, indexp2)) {
    opc->v[4].o1 = sc->opts[sc->pc];
    if (int_optimize(sc, valp)) {
      opc->v[6].fi = opc->v[4].o1->v[CELL_EVALUATOR].fi;
      opc->v[CELL_EVALUATOR].fi = opt_i_7piii_sfff;
      return true;
    }
  }
  pc_fallback(sc, start);
  return false;
}

/* The stores among the i_7pii (nints 2) and i_7piii (nints 3)
 * implementations, by the value of the head: a name bound to another setter
 * stores as that one does. */
bool int_store_ok(zv_scheme *sc, opt_info *opc, zv_pointer s_func, zv_pointer car_x, zv_int nints) {
  void *f = opt_func(s_func, nints == 2 ? o_i_7pii : o_i_7piii);
  uint8_t t;
  if (f == (void *)int_vector_set_i_7pii || f == (void *)int_vector_set_i_7piii)
    t = T_INT_VECTOR;
  else if (f == (void *)byte_vector_set_i_7pii || f == (void *)byte_vector_set_i_7piii)
    t = T_BYTE_VECTOR;
  else
    return false;
  zv_pointer args = cdr(car_x);
  if (nints == 2) return int_vector_store(sc, opc, t, car(args), cdr(args), nullptr, cddr(args));
  return int_vector_store(sc, opc, t, car(args), cdr(args), cddr(args), cdddr(args));
}

/* ---- float compilers ---- */

/* The value child just compiled after opc merged into opc: a read of a
 * float vector by a variable (opt_d_7pid_ss_ss), or (op (float-vector-ref
 * v j) x) of opc's own vector v and a float variable x (opt_d_7pid_ssfo_fv,
 * which works on the element storage, for float-vector-set!; a host's
 * setter, opt_d_7pid_ssfo, calls its own). The merged records are given
 * back. */
bool d_7pid_ssf_combinable(zv_scheme *sc, opt_info *opc) {
  int32_t pc = sc->pc;
  bool host = host_setter(opc);
  if (pc >= 2 && sc->opts[pc - 2] == opc) {
    opt_info *o = sc->opts[pc - 1];
    cell_fd_t f = o->v[CELL_EVALUATOR].fd;
    if (f == opt_d_v) {
      opc->v[6].p = o->v[1].p;
      opc->v[3].i = o->v[5].i;
      opc->v[5].d_v_f = o->v[3].d_v_f;
      opc->v[CELL_EVALUATOR].fd = opt_d_7pid_sso;
      pc_fallback(sc, pc - 1);
      return true;
    }
    /* an opened read of this vector under a float variable */
    bool fvref = o->v[FSO_READ].d_7pi_f == float_vector_ref_d_7pi;
    if (f == opt_d_dd_fso && o->v[FSO_VEC].p == opc->v[AX_OBJ].p && (fvref || !host)) {
      opc->v[6] = o->v[FSO_FUNC];
      opc->v[5] = o->v[FSO_READ];
      opc->v[3] = o->v[FSO_IDX];
      opc->v[8] = o->v[FSO_REAL];
      opc->v[CELL_EVALUATOR].fd = (fvref && !host) ? opt_d_7pid_ssfo_fv : opt_d_7pid_ssfo;
      pc_fallback(sc, pc - 1);
      return true;
    }
    if ((f == opt_d_7pi_ss_fvref || f == opt_d_7pi_ss_fvref_direct) &&
        o->v[AX_FUNC].d_7pi_f == float_vector_ref_d_7pi) {
      opc->v[3].d_7pi_f = float_vector_ref_d_7pi;
      opc->v[5].p = o->v[AX_OBJ].p;
      opc->v[6].p = o->v[AX_IDX].p;
      opc->v[CELL_EVALUATOR].fd = opt_d_7pid_ss_ss;
      pc_fallback(sc, pc - 1);
      return true;
    }
    return false;
  }
  if (pc < 3 || sc->opts[pc - 3] != opc) return false;
  opt_info *o = sc->opts[pc - 2], *r = sc->opts[pc - 1];
  cell_fd_t f = o->v[CELL_EVALUATOR].fd;
  if (f != opt_d_dd_fs && f != opt_d_dd_fs_add && f != opt_d_dd_fs_sub && f != opt_d_dd_fs_mul) return false;
  if (o->v[4].o1 != r || (r->v[CELL_EVALUATOR].fd != opt_d_7pi_ss_fvref && r->v[CELL_EVALUATOR].fd != opt_d_7pi_ss_fvref_direct) ||
      r->v[AX_FUNC].d_7pi_f != float_vector_ref_d_7pi || r->v[AX_OBJ].p != opc->v[AX_OBJ].p)
    return false;
  opc->v[6].d_dd_f = o->v[3].d_dd_f;
  opc->v[5].d_7pi_f = float_vector_ref_d_7pi;
  opc->v[3].p = r->v[AX_IDX].p;
  opc->v[8].p = o->v[1].p;
  opc->v[CELL_EVALUATOR].fd = host ? opt_d_7pid_ssfo : opt_d_7pid_ssfo_fv;
  pc_fallback(sc, pc - 2);
  return true;
}

/* A value that the store could fold only if it may change state, a host's
 * call of a C object's data: a root lends it that leave, and keeps the
 * compile only when it folds into opt_d_7pid_sso. */
static inline bool call_of_a_variable(zv_pointer val) {
  return is_pair(val) && is_symbol(car(val)) && is_pair(cdr(val)) && is_symbol(cadr(val)) && is_null(cddr(val));
}

__attribute__((noinline)) static bool host_value_store(zv_scheme *sc, opt_info *opc, zv_pointer valp) {
  zv_pointer val = car(valp);
  if (opc != sc->opts[0] && opc != cell_pool_of(sc)->form_root) return false;
  zv_pointer slot = cell_callee_slot(sc, car(val));
  if (!is_slot(slot) || !is_c_function(slot_value(slot)) || !opt_func(slot_value(slot), o_d_v)) return false;
  cell_allow_child_effect(sc, sc->opts[sc->pc]);
  bool ok = float_child(sc, opc, 10, valp);
  cell_allow_child_effect(sc, nullptr);
  return ok && d_7pid_ssf_combinable(sc, opc) && opc->v[CELL_EVALUATOR].fd == opt_d_7pid_sso;
}

/* (float-vector-set! v index ... value) by one to three indices (indexp2,
 * indexp3 null when absent), into opc; gives back what it took when it
 * refuses. */
bool opt_float_vector_set(zv_scheme *sc, opt_info *opc, zv_pointer v, zv_pointer indexp1, zv_pointer indexp2,
                          zv_pointer indexp3, zv_pointer valp) {
  int32_t start = sc->pc;
  if (!cell_effect_allowed(sc, opc)) return false;
  zv_int rank = indexp3 ? 3 : indexp2 ? 2 : 1;
  zv_pointer slot = store_slot(sc, v, T_FLOAT_VECTOR, rank);
  if (!slot) return false;
  opc->v[AX_OBJ].p = slot;
  zv_pointer val = car(valp);
  zv_pointer s1 = opt_integer_symbol(sc, car(indexp1));
  if (rank == 1) {
    opc->v[4].d_7pid_f = float_vector_set_d_7pid;
    if (s1) {
      opc->v[2].p = s1;
      if (cell_index_proven(sc, s1, v, vector_length(slot_value(slot))))
        opc->v[4].d_7pid_f = float_vector_set_d_7pid_direct;
      zv_pointer xs = is_symbol(val) ? opt_float_symbol(sc, val) : nullptr;
      if (xs) {
        opc->v[3].p = xs;
        opc->v[CELL_EVALUATOR].fd = opt_d_7pid_sss;
        return true;
      }
      if (is_t_real(val)) {
        opc->v[3].x = real(val);
        opc->v[CELL_EVALUATOR].fd = opt_d_7pid_ssc;
        return true;
      }
      if (float_child(sc, opc, 10, valp)) {
        if (!d_7pid_ssf_combinable(sc, opc)) opc->v[CELL_EVALUATOR].fd = opt_d_7pid_ssf;
        return true;
      }
      pc_fallback(sc, start);
      if (call_of_a_variable(car(valp)) && host_value_store(sc, opc, valp)) return true;
      /* the value compiles no better after an index child */
      pc_fallback(sc, start);
      return false;
    }
    if (int_child(sc, opc, 10, indexp1) && float_child(sc, opc, 8, valp)) {
      opc->v[CELL_EVALUATOR].fd = opt_d_7pid_sff;
      return true;
    }
    pc_fallback(sc, start);
    return false;
  }
  zv_pointer s2 = opt_integer_symbol(sc, car(indexp2));
  if (rank == 2) {
    opc->v[5].d_7piid_f = float_vector_set_d_7piid;
    if (s2) {
      opc->v[3].p = s2;
      if (is_t_integer(car(indexp1))) {
        opc->v[2].i = integer(car(indexp1));
        if (float_child(sc, opc, 10, valp)) {
          opc->v[CELL_EVALUATOR].fd = opt_d_7piid_scsf;
          return true;
        }
        pc_fallback(sc, start);
        return false;
      }
      if (s1) {
        opc->v[2].p = s1;
        if (is_t_real(val)) {
          opc->v[4].x = real(val);
          opc->v[CELL_EVALUATOR].fd = opt_d_7piid_sssc;
          return true;
        }
        if (float_child(sc, opc, 8, valp)) {
          bool proven = cell_index_proven(sc, s1, v, dim_size(slot, 0)) && cell_index_proven(sc, s2, v, dim_size(slot, 1));
          opc->v[CELL_EVALUATOR].fd = proven ? opt_d_7piid_sssf_unchecked : opt_d_7piid_sssf;
          return true;
        }
        pc_fallback(sc, start);
      }
    }
    if (int_child(sc, opc, 10, indexp1) && int_child(sc, opc, 8, indexp2) && float_child(sc, opc, 3, valp)) {
      opc->v[CELL_EVALUATOR].fd = opt_d_7piid_sfff;
      return true;
    }
    pc_fallback(sc, start);
    return false;
  }
  zv_pointer s3 = opt_integer_symbol(sc, car(indexp3));
  if (!s1 || !s2 || !s3) return false;
  opc->v[4].d_7piiid_f = float_vector_set_d_7piiid;
  opc->v[2].p = s1;
  opc->v[3].p = s2;
  opc->v[5].p = s3;
  if (!float_child(sc, opc, 10, valp)) {
    pc_fallback(sc, start);
    return false;
  }
  bool proven = cell_index_proven(sc, s1, v, dim_size(slot, 0)) && cell_index_proven(sc, s2, v, dim_size(slot, 1)) &&
                cell_index_proven(sc, s3, v, dim_size(slot, 2));
  opc->v[CELL_EVALUATOR].fd = proven ? opt_d_7piiid_ssssf_unchecked : opt_d_7piiid_ssssf;
  return true;
}

/* (f v i x) of a host's d_7pid function f, v a variable: f is called by the
 * chain's root only, as its last step (see host_store). The index is a
 * variable or a child, the value a float variable or a child, which may
 * merge into opc as for float-vector-set!. */
static bool host_setter_store(zv_scheme *sc, opt_info *opc, zv_d_7pid_t f, zv_pointer vsym, zv_pointer indexp,
                              zv_pointer valp) {
  int32_t start = sc->pc;
  zv_pointer slot = is_symbol(vsym) ? opt_simple_symbol(sc, vsym) : nullptr;
  if (!slot || !cell_effect_allowed(sc, opc)) return false;
  opc->v[AX_OBJ].p = slot;
  opc->v[4].d_7pid_f = f;
  zv_pointer s1 = opt_integer_symbol(sc, car(indexp));
  if (s1) {
    opc->v[2].p = s1;
    zv_pointer val = car(valp);
    zv_pointer xs = is_symbol(val) ? opt_float_symbol(sc, val) : nullptr;
    if (xs) {
      opc->v[3].p = xs;
      opc->v[CELL_EVALUATOR].fd = opt_d_7pid_sss;
      return true;
    }
    if (float_child(sc, opc, 10, valp)) {
      if (!d_7pid_ssf_combinable(sc, opc)) opc->v[CELL_EVALUATOR].fd = opt_d_7pid_ssf;
      return true;
    }
    pc_fallback(sc, start);
    if (call_of_a_variable(val) && host_value_store(sc, opc, valp)) return true;
    /* the value compiles no better after an index child */
    pc_fallback(sc, start);
    return false;
  }
  if (int_child(sc, opc, 10, indexp) && float_child(sc, opc, 8, valp)) {
    opc->v[CELL_EVALUATOR].fd = opt_d_7pid_sff;
    return true;
  }
  pc_fallback(sc, start);
  return false;
}

/* Calls whose head holds the built-in float-vector-set! (by its value, not
 * its name), by one, two and three indices, and calls of a host's d_7pid
 * function. */
bool d_7pid_ok(zv_scheme *sc, opt_info *opc, zv_pointer s_func, zv_pointer car_x) {
  void *f = opt_func(s_func, o_d_7pid);
  zv_pointer a = cdr(car_x);
  if (f == (void *)float_vector_set_d_7pid) return opt_float_vector_set(sc, opc, car(a), cdr(a), nullptr, nullptr, cddr(a));
  if (!f || cell_builtin_impl(f)) return false;
  return host_setter_store(sc, opc, zv_d_7pid_t(f), car(a), cdr(a), cddr(a));
}

bool d_7piid_ok(zv_scheme *sc, opt_info *opc, zv_pointer s_func, zv_pointer car_x) {
  if (opt_func(s_func, o_d_7piid) != (void *)float_vector_set_d_7piid) return false;
  zv_pointer a = cdr(car_x);
  return opt_float_vector_set(sc, opc, car(a), cdr(a), cddr(a), nullptr, cdddr(a));
}

bool d_7piiid_ok(zv_scheme *sc, opt_info *opc, zv_pointer s_func, zv_pointer car_x) {
  if (opt_func(s_func, o_d_7piiid) != (void *)float_vector_set_d_7piiid) return false;
  zv_pointer a = cdr(car_x);
  return opt_float_vector_set(sc, opc, car(a), cdr(a), cddr(a), cdddr(a), cdr(cdddr(a)));
}

/* ---- as object cells ---- */

/* A host's d_7pid function stands for its call in an object chain only
 * when its signature says that the call's value is a real, which the float
 * cell's value boxed is. */
static bool host_setter_result_ok(zv_scheme *sc, zv_pointer s_func) {
  void *f = opt_func(s_func, o_d_7pid);
  if (!f || f == (void *)float_vector_set_d_7pid) return true;
  zv_pointer sig = c_function_signature(s_func);
  return is_pair(sig) && (car(sig) == sc->is_float_symbol || car(sig) == sc->is_real_symbol);
}

/* The typed stores of a call of len elements as the root of an object
 * chain: the integer or float cell in opc, boxed by its converter. */
bool p_typed_store_ok(zv_scheme *sc, opt_info *opc, zv_pointer s_func, zv_pointer car_x, zv_int len) {
  int32_t start = sc->pc;
  if (len == 4 || len == 5) {
    if (int_store_ok(sc, opc, s_func, car_x, len - 2)) {
      wrap_cell(opc, i_to_p);
      return true;
    }
    pc_fallback(sc, start);
  }
  bool ok = (len == 4)   ? host_setter_result_ok(sc, s_func) && d_7pid_ok(sc, opc, s_func, car_x)
            : (len == 5) ? d_7piid_ok(sc, opc, s_func, car_x)
            : (len == 6) ? d_7piiid_ok(sc, opc, s_func, car_x)
                         : false;
  if (ok) {
    wrap_cell(opc, d_to_p);
    return true;
  }
  pc_fallback(sc, start);
  return false;
}
