/* Typed element reads of int-, byte- and float-vectors by one to three
 * indices, and the proof that lets a read inside a counting loop skip its
 * index test. A checked cell tests the vector's kind, rank and every index
 * itself and bails on anything else, so the general path raises the error
 * with its own text; the _direct and _unchecked cells are built only on a
 * complete proof (cell_index_proven) and still test the vector's kind. */
#include "core/lets.h"
#include "core/protect.h"
#include "core/symbols.h"
#include "data/lists.h"
#include "data/numbers.h"
#include "data/vectors.h"
#include "optimizer/cells/cells.h"

/* ---- the in-range proof ---- */

/* Heads that assign the variable named in their second element, and heads
 * that can assign any variable without naming it. */
static bool assigns_named(zv_scheme *sc, zv_pointer head) {
  return head == sc->set_symbol || head == sc->define_symbol || head == sc->define_star_symbol ||
         head == sc->define_constant_symbol || head == sc->let_temporarily_symbol;
}
static bool assigns_any(zv_scheme *sc, zv_pointer head) {
  return head == sc->with_let_symbol || head == sc->eval_symbol || head == sc->eval_string_symbol ||
         head == sc->let_set_symbol || head == sc->varlet_symbol || head == sc->load_symbol;
}

/* sym occurs anywhere in tree x; *budget bounds the walk (false when it runs out). */
static bool occurs(zv_pointer sym, zv_pointer x, int32_t *budget, bool *out) {
  for (; is_pair(x); x = cdr(x)) {
    if (--*budget < 0) return false;
    if (car(x) == sym) {
      *out = true;
      return true;
    }
    if (is_pair(car(x)) && !occurs(sym, car(x), budget, out)) return false;
    if (*out) return true;
  }
  if (x == sym) *out = true;
  return true;
}

/* sym is (or may be) assigned somewhere in the code tree x; true also when
 * the tree is too large to look through. */
static bool may_assign(zv_scheme *sc, zv_pointer sym, zv_pointer x, int32_t *budget) {
  for (; is_pair(x); x = cdr(x)) {
    if (--*budget < 0) return true;
    zv_pointer form = car(x);
    if (!is_pair(form)) continue;
    zv_pointer head = car(form);
    if (is_symbol(head)) {
      if (assigns_any(sc, head)) return true;
      if (assigns_named(sc, head) && is_pair(cdr(form))) {
        bool found = false;
        if (cadr(form) == sym) return true;
        if (!occurs(sym, cadr(form), budget, &found) || found) return true;
      }
    }
    if (may_assign(sc, sym, form, budget)) return true;
  }
  return false;
}

bool cell_index_proven(zv_scheme *sc, zv_pointer index_slot, zv_pointer obj_sym, zv_int size) {
  if (!is_slot(index_slot) || !has_flag(index_slot, T_STEP_END) || !has_flag(index_slot, T_STEP_END_OK))
    return false;
  zv_pointer n = slot_value(index_slot);
  if (type(n) != T_INTEGER || !has_flag(n, T_MUTABLE)) return false;
  zv_int start = n->object.number.fraction_value.numerator;
  zv_int end = n->object.number.fraction_value.denominator;
  if (start < 0 || start > end || end > size) return false;
  zv_pointer loop = sc->cell_loop;
  if (!loop || !is_pair(loop) || !is_symbol(obj_sym)) return false;
  int32_t budget = 100000;
  return !may_assign(sc, obj_sym, loop, &budget);
}

/* ---- where an element lies ---- */

#define BAILED(o) cell_bail_check(o)
static inline bool cell_bail_check(opt_info *o) { return cell_bailed(o->sc); }

/* The offset of element (i), (i j) or (i j k) of v when v has kind t and
 * that rank and every index is in range; else -1. */
static inline zv_int at1(zv_pointer v, zv_int t, zv_int i) {
  if (type(v) != t || vector_ndims(v) != 1 || uint64_t(i) >= uint64_t(vector_length(v))) return -1;
  return i;
}
static inline zv_int at2(zv_pointer v, zv_int t, zv_int i, zv_int j) {
  if (type(v) != t) return -1;
  vdims_t *d = vector_dimension_info(v);
  if (!d || vdims_rank(d) != 2) return -1;
  zv_int *dims = vdims_dims(d);
  if (uint64_t(i) >= uint64_t(dims[0]) || uint64_t(j) >= uint64_t(dims[1])) return -1;
  return i * vdims_offsets(d)[0] + j;
}
static inline zv_int at3(zv_pointer v, zv_int t, zv_int i, zv_int j, zv_int k) {
  if (type(v) != t) return -1;
  vdims_t *d = vector_dimension_info(v);
  if (!d || vdims_rank(d) != 3) return -1;
  zv_int *dims = vdims_dims(d);
  if (uint64_t(i) >= uint64_t(dims[0]) || uint64_t(j) >= uint64_t(dims[1]) || uint64_t(k) >= uint64_t(dims[2]))
    return -1;
  zv_int *off = vdims_offsets(d);
  return i * off[0] + j * off[1] + k;
}

static inline zv_int int_element(zv_pointer v, zv_int k) {
  return (type(v) == T_INT_VECTOR) ? int_vector_ints(v)[k] : zv_int(byte_vector_bytes(v)[k]);
}

#define OBJ(o) slot_value((o)->v[AX_OBJ].p)
#define SLOT_INT(o, n) cell_slot_integer(o, (o)->v[n].p)
#define CHILD_I(o, n) (o)->v[(n) + 1].fi((o)->v[n].o1)

static inline zv_int int_at(opt_info *o, zv_pointer v, zv_int k) {
  if (k < 0 || BAILED(o)) {
    cell_bail(o->sc);
    return 0;
  }
  return int_element(v, k);
}
static inline zv_double float_at(opt_info *o, zv_pointer v, zv_int k) {
  if (k < 0 || BAILED(o)) {
    cell_bail(o->sc);
    return 0.0;
  }
  return float_vector_floats(v)[k];
}

/* ---- integer cells ---- */

zv_int opt_i_7pi_ss(opt_info *o) {
  zv_pointer v = OBJ(o);
  zv_int i = SLOT_INT(o, AX_IDX);
  return int_at(o, v, at1(v, o->v[AX_KIND].i, i));
}
/* A proven index: only the kind is tested. */
zv_int opt_7pi_ss_ivref(opt_info *o) {
  zv_pointer v = OBJ(o);
  zv_int i = SLOT_INT(o, AX_IDX);
  return int_at(o, v, (type(v) == T_INT_VECTOR) ? i : -1);
}
zv_int opt_7pi_ss_bvref(opt_info *o) {
  zv_pointer v = OBJ(o);
  zv_int i = SLOT_INT(o, AX_IDX);
  return int_at(o, v, (type(v) == T_BYTE_VECTOR) ? i : -1);
}
zv_int opt_i_7pi_sf(opt_info *o) {
  zv_pointer v = OBJ(o);
  zv_int i = CHILD_I(o, AX_CHILD);
  return int_at(o, v, at1(v, o->v[AX_KIND].i, i));
}
zv_int opt_i_7pii_sss(opt_info *o) {
  zv_pointer v = OBJ(o);
  zv_int i = SLOT_INT(o, 2), j = SLOT_INT(o, 3);
  return int_at(o, v, at2(v, o->v[AX_KIND].i, i, j));
}
zv_int opt_i_pii_sss_ivref_unchecked(opt_info *o) {
  zv_pointer v = OBJ(o);
  zv_int i = SLOT_INT(o, 2), j = SLOT_INT(o, 3);
  vdims_t *d = (type(v) == T_INT_VECTOR) ? vector_dimension_info(v) : nullptr;
  return int_at(o, v, (d && vdims_rank(d) == 2) ? i * vdims_offsets(d)[0] + j : -1);
}
zv_int opt_i_7pii_ssf(opt_info *o) {
  if (o->v[AX_KIND].i < 0) [[unlikely]]
    return typed_store_i_7pii_ssf(o);
  zv_pointer v = OBJ(o);
  zv_int i = SLOT_INT(o, AX_IDX);
  zv_int j = CHILD_I(o, AX_CHILD);
  return int_at(o, v, at2(v, o->v[AX_KIND].i, i, j));
}
zv_int opt_i_7pii_sff(opt_info *o) {
  if (o->v[AX_KIND].i < 0) [[unlikely]]
    return typed_store_i_7pii_sff(o);
  zv_pointer v = OBJ(o);
  zv_int i = CHILD_I(o, AX_FF_CHILD1);
  if (BAILED(o)) return 0;
  zv_int j = CHILD_I(o, AX_FF_CHILD2);
  return int_at(o, v, at2(v, o->v[AX_KIND].i, i, j));
}
zv_int opt_i_7piii_ssss(opt_info *o) {
  if (o->v[AX_KIND].i < 0) [[unlikely]]
    return typed_store_i_7piii_ssss(o);
  zv_pointer v = OBJ(o);
  zv_int i = SLOT_INT(o, 2), j = SLOT_INT(o, 3), k = SLOT_INT(o, 4);
  return int_at(o, v, at3(v, T_INT_VECTOR, i, j, k));
}
zv_int opt_i_7piii_sssc(opt_info *o) {
  if (o->v[AX_KIND].i < 0) [[unlikely]]
    return typed_store_i_7piii_sssc(o);
  zv_pointer v = OBJ(o);
  zv_int i = SLOT_INT(o, 2), j = SLOT_INT(o, 3);
  return int_at(o, v, at3(v, T_INT_VECTOR, i, j, o->v[4].i));
}
zv_int opt_i_7piii_sfff(opt_info *o) {
  if (o->v[AX_KIND].i < 0) [[unlikely]]
    return typed_store_i_7piii_sfff(o);
  zv_pointer v = OBJ(o);
  zv_int i = CHILD_I(o, AX_FF_CHILD1);
  if (BAILED(o)) return 0;
  zv_int j = CHILD_I(o, AX_FF_CHILD2);
  if (BAILED(o)) return 0;
  zv_int k = o->v[6].fi(o->v[4].o1);
  return int_at(o, v, at3(v, T_INT_VECTOR, i, j, k));
}

/* ---- float cells ---- */

/* The built-in reads test their vector here; a host's d_7pi function is
 * called as it is. */
static inline zv_double d_ref1(opt_info *o, zv_pointer v, zv_int i) {
  if (o->v[AX_FUNC].d_7pi_f == float_vector_ref_d_7pi) return float_at(o, v, at1(v, T_FLOAT_VECTOR, i));
  if (BAILED(o)) return 0.0;
  return o->v[AX_FUNC].d_7pi_f(o->sc, v, i);
}

zv_double opt_d_7pi_sc(opt_info *o) { return d_ref1(o, OBJ(o), o->v[AX_IDX].i); }
zv_double opt_d_7pi_ss(opt_info *o) {
  zv_pointer v = OBJ(o);
  return d_ref1(o, v, SLOT_INT(o, AX_IDX));
}
zv_double opt_d_7pi_ss_fvref(opt_info *o) {
  zv_pointer v = OBJ(o);
  zv_int i = SLOT_INT(o, AX_IDX);
  return float_at(o, v, at1(v, T_FLOAT_VECTOR, i));
}
zv_double opt_d_7pi_ss_fvref_direct(opt_info *o) {
  zv_pointer v = OBJ(o);
  zv_int i = SLOT_INT(o, AX_IDX);
  return float_at(o, v, (type(v) == T_FLOAT_VECTOR) ? i : -1);
}
zv_double opt_d_7pi_sf(opt_info *o) {
  zv_pointer v = OBJ(o);
  return d_ref1(o, v, CHILD_I(o, AX_FF_CHILD1));
}
/* (g obj-child index-child): the object child runs first; its value, which
 * a host's g may be given fresh, is held while the index child and g run. */
zv_double opt_d_7pi_ff(opt_info *o) {
  zv_pointer v = o->v[AX_CHILD_F].fp(o->v[AX_CHILD].o1);
  if (BAILED(o)) return 0.0;
  if (o->v[AX_FUNC].d_7pi_f == float_vector_ref_d_7pi) return d_ref1(o, v, CHILD_I(o, AX_FF_CHILD2));
  gc_hold(o->sc, v);
  zv_double r = d_ref1(o, v, CHILD_I(o, AX_FF_CHILD2));
  gc_unprotect_via_stack(o->sc);
  return r;
}
zv_double opt_d_7pii_sss(opt_info *o) {
  zv_pointer v = OBJ(o);
  zv_int i = SLOT_INT(o, 2), j = SLOT_INT(o, 3);
  return float_at(o, v, at2(v, T_FLOAT_VECTOR, i, j));
}
zv_double opt_d_7pii_sss_unchecked(opt_info *o) {
  zv_pointer v = OBJ(o);
  zv_int i = SLOT_INT(o, 2), j = SLOT_INT(o, 3);
  vdims_t *d = (type(v) == T_FLOAT_VECTOR) ? vector_dimension_info(v) : nullptr;
  return float_at(o, v, (d && vdims_rank(d) == 2) ? i * vdims_offsets(d)[0] + j : -1);
}
zv_double opt_d_7pii_scs(opt_info *o) {
  zv_pointer v = OBJ(o);
  zv_int j = SLOT_INT(o, 3);
  return float_at(o, v, at2(v, T_FLOAT_VECTOR, o->v[2].i, j));
}
zv_double opt_d_7pii_sff(opt_info *o) {
  zv_pointer v = OBJ(o);
  zv_int i = CHILD_I(o, AX_FF_CHILD1);
  if (BAILED(o)) return 0.0;
  zv_int j = CHILD_I(o, AX_FF_CHILD2);
  return float_at(o, v, at2(v, T_FLOAT_VECTOR, i, j));
}
zv_double opt_d_7piii_ssss(opt_info *o) {
  zv_pointer v = OBJ(o);
  zv_int i = SLOT_INT(o, 2), j = SLOT_INT(o, 3), k = SLOT_INT(o, 5);
  return float_at(o, v, at3(v, T_FLOAT_VECTOR, i, j, k));
}
zv_double opt_d_7piii_ssss_unchecked(opt_info *o) {
  zv_pointer v = OBJ(o);
  zv_int i = SLOT_INT(o, 2), j = SLOT_INT(o, 3), k = SLOT_INT(o, 5);
  vdims_t *d = (type(v) == T_FLOAT_VECTOR) ? vector_dimension_info(v) : nullptr;
  if (!d || vdims_rank(d) != 3) return float_at(o, v, -1);
  zv_int *off = vdims_offsets(d);
  return float_at(o, v, i * off[0] + j * off[1] + k);
}

/* ---- compilers: common steps ---- */

/* The slot of the vector variable sym when it holds a vector of kind t and
 * rank; else null. */
static zv_pointer vector_slot(zv_scheme *sc, zv_pointer sym, uint8_t t, zv_int rank) {
  if (!is_symbol(sym)) return nullptr;
  zv_pointer slot = opt_simple_symbol(sc, sym);
  if (!slot) return nullptr;
  zv_pointer v = slot_value(slot);
  return (type(v) == t && vector_ndims(v) == rank) ? slot : nullptr;
}

/* Dimension k's size of the vector in slot (the length for rank 1). */
static zv_int dim_size(zv_pointer slot, int32_t k) {
  zv_pointer v = slot_value(slot);
  vdims_t *d = vector_dimension_info(v);
  return (d && vdims_rank(d) > 1) ? vdims_dims(d)[k] : vector_length(v);
}

/* Compiles the integer expression in holder as a child stored at n, n + 1. */
static bool int_child(zv_scheme *sc, opt_info *opc, int n, zv_pointer holder) {
  opc->v[n].o1 = sc->opts[sc->pc];
  if (!int_optimize(sc, holder)) return false;
  opc->v[n + 1].fi = opc->v[n].o1->v[CELL_EVALUATOR].fi;
  return true;
}

/* ---- integer compilers ---- */

/* The read of the vector variable vsym (int or byte vector, by f) by the
 * indices in idx (a list of rank expressions), into opc. Shared by the calls
 * and the implicit indexing. */
static bool int_read(zv_scheme *sc, opt_info *opc, zv_pointer vsym, zv_pointer slot, zv_pointer idx, zv_int rank) {
  int32_t start = sc->pc;
  zv_pointer v = slot_value(slot);
  bool iv = is_int_vector(v);
  opc->v[AX_OBJ].p = slot;
  opc->v[AX_KIND].i = type(v);
  zv_pointer a1 = car(idx);
  zv_pointer s1 = opt_integer_symbol(sc, a1);
  if (rank == 1) {
    opc->v[AX_FUNC].obj = iv ? (void *)int_vector_ref_i_7pi : (void *)byte_vector_ref_i_7pi;
    if (s1) {
      opc->v[AX_IDX].p = s1;
      opc->v[CELL_EVALUATOR].fi = opt_i_7pi_ss;
      if (cell_index_proven(sc, s1, vsym, vector_length(v))) {
        opc->v[CELL_EVALUATOR].fi = iv ? opt_7pi_ss_ivref : opt_7pi_ss_bvref;
        opc->v[AX_FUNC].obj = iv ? (void *)int_vector_ref_i_7pi_direct : (void *)byte_vector_ref_i_7pi_direct;
      }
      return true;
    }
    if (int_child(sc, opc, AX_CHILD, idx)) {
      opc->v[CELL_EVALUATOR].fi = opt_i_7pi_sf;
      return true;
    }
    pc_fallback(sc, start);
    return false;
  }
  zv_pointer a2 = cadr(idx);
  zv_pointer s2 = opt_integer_symbol(sc, a2);
  if (rank == 2) {
    void *f = iv ? (void *)int_vector_ref_i_7pii : (void *)byte_vector_ref_i_7pii;
    if (s1) {
      opc->v[2].p = s1;
      if (s2) {
        opc->v[3].p = s2;
        opc->v[4].obj = f;
        opc->v[CELL_EVALUATOR].fi = opt_i_7pii_sss;
        if (iv && cell_index_proven(sc, s1, vsym, dim_size(slot, 0)) && cell_index_proven(sc, s2, vsym, dim_size(slot, 1)))
          opc->v[CELL_EVALUATOR].fi = opt_i_pii_sss_ivref_unchecked;
        return true;
      }
      opc->v[AX_FUNC].obj = f;
      if (int_child(sc, opc, AX_CHILD, cdr(idx))) {
        opc->v[CELL_EVALUATOR].fi = opt_i_7pii_ssf;
        return true;
      }
      pc_fallback(sc, start);
      return false;
    }
    opc->v[AX_FUNC].obj = f;
    if (int_child(sc, opc, AX_FF_CHILD1, idx) && int_child(sc, opc, AX_FF_CHILD2, cdr(idx))) {
      opc->v[CELL_EVALUATOR].fi = opt_i_7pii_sff;
      return true;
    }
    pc_fallback(sc, start);
    return false;
  }
  /* rank 3: int vectors only */
  if (!iv) return false;
  zv_pointer a3 = caddr(idx);
  opc->v[5].obj = (void *)int_vector_ref_i_7piii;
  if (s1 && s2) {
    opc->v[2].p = s1;
    opc->v[3].p = s2;
    if (is_t_integer(a3)) {
      opc->v[4].i = integer(a3);
      opc->v[CELL_EVALUATOR].fi = opt_i_7piii_sssc;
      return true;
    }
    zv_pointer s3 = opt_integer_symbol(sc, a3);
    if (!s3) return false;
    opc->v[4].p = s3;
    opc->v[CELL_EVALUATOR].fi = opt_i_7piii_ssss;
    return true;
  }
  if (s2) return false;
  if (int_child(sc, opc, AX_FF_CHILD1, idx) && int_child(sc, opc, AX_FF_CHILD2, cdr(idx))) {
    opc->v[4].o1 = sc->opts[sc->pc];
    if (int_optimize(sc, cddr(idx))) {
      opc->v[6].fi = opc->v[4].o1->v[CELL_EVALUATOR].fi;
      opc->v[CELL_EVALUATOR].fi = opt_i_7piii_sfff;
      return true;
    }
  }
  pc_fallback(sc, start);
  return false;
}

/* The readers among the i_7pi, i_7pii and i_7piii implementations, by the
 * value of the head (so a rebound name reads as what it holds). */
static bool int_reader(zv_scheme *sc, opt_info *opc, zv_pointer s_func, zv_pointer car_x, zv_int rank) {
  void *f = opt_func(s_func, rank == 1 ? o_i_7pi : rank == 2 ? o_i_7pii : o_i_7piii);
  uint8_t t;
  if (f == (void *)int_vector_ref_i_7pi || f == (void *)int_vector_ref_i_7pii || f == (void *)int_vector_ref_i_7piii)
    t = T_INT_VECTOR;
  else if (f == (void *)byte_vector_ref_i_7pi || f == (void *)byte_vector_ref_i_7pii)
    t = T_BYTE_VECTOR;
  else
    return rank > 1 && int_store_ok(sc, opc, s_func, car_x, rank);
  zv_pointer vsym = cadr(car_x);
  zv_pointer slot = vector_slot(sc, vsym, t, rank);
  return slot && int_read(sc, opc, vsym, slot, cddr(car_x), rank);
}

bool i_7pi_ok(zv_scheme *sc, opt_info *opc, zv_pointer s_func, zv_pointer car_x) {
  return int_reader(sc, opc, s_func, car_x, 1);
}
bool i_7pii_ok(zv_scheme *sc, opt_info *opc, zv_pointer s_func, zv_pointer car_x) {
  return int_reader(sc, opc, s_func, car_x, 2);
}
bool i_7piii_ok(zv_scheme *sc, opt_info *opc, zv_pointer s_func, zv_pointer car_x) {
  return int_reader(sc, opc, s_func, car_x, 3);
}

/* ---- float compilers ---- */

static bool float_read(zv_scheme *sc, opt_info *opc, zv_pointer vsym, zv_pointer slot, zv_pointer idx, zv_int rank) {
  int32_t start = sc->pc;
  opc->v[AX_OBJ].p = slot;
  zv_pointer a1 = car(idx);
  zv_pointer s1 = opt_integer_symbol(sc, a1);
  if (rank == 1) {
    opc->v[AX_FUNC].d_7pi_f = float_vector_ref_d_7pi;
    if (s1) {
      opc->v[AX_IDX].p = s1;
      opc->v[CELL_EVALUATOR].fd = cell_index_proven(sc, s1, vsym, vector_length(slot_value(slot))) ? opt_d_7pi_ss_fvref_direct
                                                                                       : opt_d_7pi_ss_fvref;
      return true;
    }
    if (is_t_integer(a1)) {
      opc->v[AX_IDX].i = integer(a1);
      opc->v[CELL_EVALUATOR].fd = opt_d_7pi_sc;
      return true;
    }
    if (int_child(sc, opc, AX_FF_CHILD1, idx)) {
      opc->v[CELL_EVALUATOR].fd = opt_d_7pi_sf;
      return true;
    }
    pc_fallback(sc, start);
    return false;
  }
  zv_pointer a2 = cadr(idx);
  zv_pointer s2 = opt_integer_symbol(sc, a2);
  if (rank == 2) {
    opc->v[4].d_7pii_f = float_vector_ref_d_7pii;
    if (s2 && s1) {
      opc->v[2].p = s1;
      opc->v[3].p = s2;
      bool proven =
          cell_index_proven(sc, s1, vsym, dim_size(slot, 0)) && cell_index_proven(sc, s2, vsym, dim_size(slot, 1));
      opc->v[CELL_EVALUATOR].fd = proven ? opt_d_7pii_sss_unchecked : opt_d_7pii_sss;
      return true;
    }
    if (s2 && is_t_integer(a1)) {
      opc->v[2].i = integer(a1);
      opc->v[3].p = s2;
      opc->v[CELL_EVALUATOR].fd = opt_d_7pii_scs;
      return true;
    }
    if (int_child(sc, opc, AX_FF_CHILD1, idx) && int_child(sc, opc, AX_FF_CHILD2, cdr(idx))) {
      opc->v[CELL_EVALUATOR].fd = opt_d_7pii_sff;
      return true;
    }
    pc_fallback(sc, start);
    return false;
  }
  zv_pointer s3 = opt_integer_symbol(sc, caddr(idx));
  if (!s1 || !s2 || !s3) return false;
  opc->v[4].d_7piii_f = float_vector_ref_d_7piii;
  opc->v[2].p = s1;
  opc->v[3].p = s2;
  opc->v[5].p = s3;
  bool proven = cell_index_proven(sc, s1, vsym, dim_size(slot, 0)) &&
                cell_index_proven(sc, s2, vsym, dim_size(slot, 1)) && cell_index_proven(sc, s3, vsym, dim_size(slot, 2));
  opc->v[CELL_EVALUATOR].fd = proven ? opt_d_7piii_ssss_unchecked : opt_d_7piii_ssss;
  return true;
}

/* (g obj index) whose object is not a variable: float-vector-ref of a
 * literal float vector, or a host's g of any object, as an object child
 * and an index child (opt_d_7pi_ff). */
static bool d_7pi_ff_ok(zv_scheme *sc, opt_info *opc, void *f, zv_pointer car_x) {
  zv_pointer obj = cadr(car_x);
  if (f == (void *)float_vector_ref_d_7pi) {
    if (!is_float_vector(obj) || vector_ndims(obj) != 1) return false;
  } else if (!(cell_pure_impl(f) || cell_effect_allowed(sc, opc)))
    return false;
  int32_t start = sc->pc;
  opc->v[AX_FUNC].obj = f;
  opc->v[AX_CHILD].o1 = sc->opts[sc->pc];
  if (cell_optimize(sc, cdr(car_x)) && int_child(sc, opc, AX_FF_CHILD2, cddr(car_x))) {
    opc->v[AX_CHILD_F].fp = opc->v[AX_CHILD].o1->v[CELL_EVALUATOR].fp;
    opc->v[CELL_EVALUATOR].fd = opt_d_7pi_ff;
    return true;
  }
  pc_fallback(sc, start);
  return false;
}

bool d_7pi_ok(zv_scheme *sc, opt_info *opc, zv_pointer s_func, zv_pointer car_x) {
  void *f = opt_func(s_func, o_d_7pi);
  if (!f) return false;
  zv_pointer vsym = cadr(car_x);
  if (!is_symbol(vsym)) return d_7pi_ff_ok(sc, opc, f, car_x);
  if (f == (void *)float_vector_ref_d_7pi) {
    zv_pointer slot = vector_slot(sc, vsym, T_FLOAT_VECTOR, 1);
    return slot && float_read(sc, opc, vsym, slot, cddr(car_x), 1);
  }
  /* a host's function of an object and an index, which may do anything */
  if (!is_symbol(vsym) || !(cell_pure_impl(f) || cell_effect_allowed(sc, opc))) return false;
  zv_pointer slot = opt_simple_symbol(sc, vsym);
  if (!slot) return false;
  int32_t start = sc->pc;
  opc->v[AX_OBJ].p = slot;
  opc->v[AX_FUNC].obj = f;
  zv_pointer a = caddr(car_x);
  zv_pointer s = opt_integer_symbol(sc, a);
  if (s) {
    opc->v[AX_IDX].p = s;
    opc->v[CELL_EVALUATOR].fd = opt_d_7pi_ss;
    return true;
  }
  if (is_t_integer(a)) {
    opc->v[AX_IDX].i = integer(a);
    opc->v[CELL_EVALUATOR].fd = opt_d_7pi_sc;
    return true;
  }
  if (int_child(sc, opc, AX_FF_CHILD1, cddr(car_x))) {
    opc->v[CELL_EVALUATOR].fd = opt_d_7pi_sf;
    return true;
  }
  pc_fallback(sc, start);
  return false;
}

bool d_7pii_ok(zv_scheme *sc, opt_info *opc, zv_pointer s_func, zv_pointer car_x) {
  if (opt_func(s_func, o_d_7pii) != (void *)float_vector_ref_d_7pii) return false;
  zv_pointer slot = vector_slot(sc, cadr(car_x), T_FLOAT_VECTOR, 2);
  return slot && float_read(sc, opc, cadr(car_x), slot, cddr(car_x), 2);
}

bool d_7piii_ok(zv_scheme *sc, opt_info *opc, zv_pointer s_func, zv_pointer car_x) {
  if (opt_func(s_func, o_d_7piii) != (void *)float_vector_ref_d_7piii) return false;
  zv_pointer slot = vector_slot(sc, cadr(car_x), T_FLOAT_VECTOR, 3);
  return slot && float_read(sc, opc, cadr(car_x), slot, cddr(car_x), 3);
}

/* ---- implicit indexing of typed vectors ---- */

bool i_implicit_ok(zv_scheme *sc, zv_pointer s_slot, zv_pointer car_x, zv_int len) {
  zv_pointer v = slot_value(s_slot);
  if ((!is_int_vector(v) && !is_byte_vector(v)) || len < 2 || len > 4 || vector_ndims(v) != len - 1) return false;
  if (len == 4 && !is_int_vector(v)) return false;
  return int_read(sc, alloc_opo(sc), car(car_x), s_slot, cdr(car_x), len - 1);
}

bool d_implicit_ok(zv_scheme *sc, zv_pointer s_slot, zv_pointer car_x, zv_int len) {
  zv_pointer v = slot_value(s_slot);
  if (!is_float_vector(v) || len < 2 || len > 4 || vector_ndims(v) != len - 1) return false;
  return float_read(sc, alloc_opo(sc), car(car_x), s_slot, cdr(car_x), len - 1);
}
