/* Element stores and two-index access as compiled cells: (vector-set! v i x),
 * (string-set! s i c), (list-set! l i x), (vector-ref m i j),
 * (vector-set! m i j x), (hash-table-set! h k x) and (let-set! e 'x v).
 *
 * A store changes state, so its cell is built only where cell_effect_allowed
 * says so: every child runs before it and a bail can only come before the
 * store. The store itself goes through one of the guarded stores below,
 * which write only when the general path would make exactly that store
 * without an error or a call out to Scheme code: the object still has the
 * kind and mutability it must have, the index is in range and the value
 * suits the element kind. In every other case the guard writes nothing and
 * the cell bails, so the general path runs the whole call once and raises
 * its own error with its own text. Nothing is ever read or written outside
 * an object, whatever the variables hold when the chain runs. */
#include "core/lets.h"
#include "core/opcodes.h"
#include "core/protect.h"
#include "core/symbols.h"
#include "data/chars.h"
#include "data/hash_tables.h"
#include "data/lists.h"
#include "data/numbers.h"
#include "data/string_ops.h"
#include "data/strings.h"
#include "data/vectors.h"
#include "eval/c_functions.h"
#include "optimizer/cells/cells.h"

#define BAILED(o) cell_bailed((o)->sc)

/* ---- guarded stores ----
 * Each returns the value the general path returns, or null (nothing
 * written) when the store must be left to the general path. */

/* Element flat of a vector of any kind whose index is known to be in range;
 * false when the value does not suit the kind or the vector stores through
 * anything but the plain setters (a typer, a host's setter). */
static inline bool store_element(zv_pointer v, zv_int flat, zv_pointer val) {
  switch (type(v)) {
  case T_VECTOR:
    if (has_flag(v, T_TYPED_VECTOR)) return false; /* the typer may run Scheme code */
    vector_elements(v)[flat] = val;
    return true;
  case T_INT_VECTOR:
    if (v->object.vector.setv.vset != int_vector_setter || !is_t_integer(val)) return false;
    int_vector_ints(v)[flat] = integer(val);
    return true;
  case T_FLOAT_VECTOR:
    if (v->object.vector.setv.vset != float_vector_setter) return false;
    if (is_t_real(val))
      float_vector_floats(v)[flat] = real(val);
    else if (is_t_integer(val))
      float_vector_floats(v)[flat] = zv_double(integer(val));
    else
      return false;
    return true;
  case T_BYTE_VECTOR:
    if (v->object.vector.setv.vset != byte_vector_setter || !is_t_integer(val) || uint64_t(integer(val)) > 255)
      return false;
    byte_vector_bytes(v)[flat] = uint8_t(integer(val));
    return true;
  default: return false;
  }
}

static inline bool plain_mutable(zv_pointer x) { return !is_immutable(x) && !has_methods(x); }

zv_pointer cell_store_vector(zv_scheme *, zv_pointer v, zv_int i, zv_pointer val) {
  /* the commonest store first: a plain normal vector */
  if (type(v) == T_VECTOR && plain_mutable(v) && !has_flag(v, T_TYPED_VECTOR) && vector_has_one_dimension(v) &&
      uint64_t(i) < uint64_t(vector_length(v))) [[likely]] {
    vector_elements(v)[i] = val;
    return val;
  }
  if (!is_any_vector(v) || !plain_mutable(v) || !vector_has_one_dimension(v) || i < 0 || i >= vector_length(v))
    return nullptr;
  return store_element(v, i, val) ? val : nullptr;
}

zv_pointer cell_store_string(zv_scheme *, zv_pointer s, zv_int i, zv_pointer c) {
  if (!is_string(s) || !plain_mutable(s) || !is_character(c) || i < 0 || i >= string_length(s)) return nullptr;
  string_value(s)[i] = char(character(c));
  return c;
}

/* The stores of an index that a counting loop proves within the object's
 * length (cell_index_proven): the kind, mutability and value are tested as
 * above, the index is not. */
zv_pointer cell_store_vector_direct(zv_scheme *, zv_pointer v, zv_int i, zv_pointer val) {
  if (type(v) == T_VECTOR && plain_mutable(v) && !has_flag(v, T_TYPED_VECTOR) && vector_has_one_dimension(v))
      [[likely]] {
    vector_elements(v)[i] = val;
    return val;
  }
  if (!is_any_vector(v) || !plain_mutable(v) || !vector_has_one_dimension(v)) return nullptr;
  return store_element(v, i, val) ? val : nullptr;
}

zv_pointer cell_store_string_direct(zv_scheme *, zv_pointer s, zv_int i, zv_pointer c) {
  if (!is_string(s) || !plain_mutable(s) || !is_character(c)) return nullptr;
  string_value(s)[i] = char(character(c));
  return c;
}

/* The walk stops at the list's end, so a cycle or a dotted end cannot run
 * past the object; a short list is list-set!'s to report. */
zv_pointer cell_store_list(zv_scheme *sc, zv_pointer lst, zv_int i, zv_pointer val) {
  if (!is_pair(lst) || !plain_mutable(lst) || i < 0 || i >= sc->max_list_length) return nullptr;
  zv_pointer p = lst;
  for (zv_int k = 0; k < i; k++) {
    p = cdr(p);
    if (!is_pair(p)) return nullptr;
  }
  if (is_immutable(p)) return nullptr;
  set_car(p, val);
  return val;
}

/* Two indices into a two-dimensional vector of any kind. */
zv_pointer cell_store_vector_2(zv_scheme *, zv_pointer v, zv_int i1, zv_int i2, zv_pointer val) {
  if (!is_any_vector(v) || !plain_mutable(v) || vector_ndims(v) != 2) return nullptr;
  vdims_t *d = vector_dimension_info(v);
  const zv_int *dims = vdims_dims(d);
  if (i1 < 0 || i1 >= dims[0] || i2 < 0 || i2 >= dims[1]) return nullptr;
  zv_int flat = i1 * vdims_offsets(d)[0] + i2;
  if (flat < 0 || flat >= vector_length(v)) return nullptr;
  return store_element(v, flat, val) ? val : nullptr;
}

/* vector-set! and int-vector-set! with the index as an object: the stores
 * above once the index is an integer (and, for int-vector-set!, the vector
 * an int vector). */
zv_pointer cell_store_vector_at(zv_scheme *sc, zv_pointer v, zv_pointer index, zv_pointer val) {
  return is_t_integer(index) ? cell_store_vector(sc, v, integer(index), val) : nullptr;
}

zv_pointer cell_store_int_vector_at(zv_scheme *sc, zv_pointer v, zv_pointer index, zv_pointer val) {
  return (type(v) == T_INT_VECTOR && is_t_integer(index)) ? cell_store_vector(sc, v, integer(index), val) : nullptr;
}

/* A plain table: no typers, no Scheme hash or equality functions, and a key
 * whose comparison cannot reach a method. */
zv_pointer cell_store_hash(zv_scheme *sc, zv_pointer t, zv_pointer key, zv_pointer val) {
  if (!is_hash_table(t) || !plain_mutable(t) || has_flag(t, T_TYPED_HASH_TABLE) ||
      hash_table_mapper(t) != default_hash_map || has_methods(key))
    return nullptr;
  return zv_hash_table_set(sc, t, key, val);
}

/* A variable of the let itself (not of an outer let), neither immutable nor
 * with a setter: the one store let-set! then makes. */
zv_pointer cell_store_let(zv_scheme *sc, zv_pointer e, zv_pointer sym, zv_pointer val) {
  if (!is_let(e) || !plain_mutable(e) || is_rootlet(sc, e) || !is_symbol(sym) || is_keyword(sym)) return nullptr;
  for (zv_pointer s = let_slots(e); s && is_slot(s); s = next_slot(s))
    if (slot_symbol(s) == sym) {
      if (is_immutable(s) || slot_has_setter(s)) return nullptr;
      symbol_increment_ctr(sym);
      slot_set_value_noted(sc, s, val);
      return val;
    }
  return nullptr;
}

/* ---- the element reads a store takes over ----
 * Each reads as the read cell it stands for: null where that cell bails. */

static inline bool in_vector(zv_pointer v, zv_int i) {
  return vector_ndims(v) == 1 && uint64_t(i) < uint64_t(vector_length(v));
}

zv_pointer cell_read_vector(zv_scheme *, zv_pointer v, zv_int i) {
  return (type(v) == T_VECTOR && in_vector(v, i)) ? vector_elements(v)[i] : nullptr;
}

zv_pointer cell_read_any_vector(zv_scheme *sc, zv_pointer v, zv_int i) {
  switch (type(v)) {
  case T_VECTOR: return in_vector(v, i) ? vector_elements(v)[i] : nullptr;
  case T_INT_VECTOR: return in_vector(v, i) ? make_integer(sc, int_vector_ints(v)[i]) : nullptr;
  case T_FLOAT_VECTOR: return in_vector(v, i) ? make_real(sc, float_vector_floats(v)[i]) : nullptr;
  case T_BYTE_VECTOR: return in_vector(v, i) ? make_integer(sc, byte_vector_bytes(v)[i]) : nullptr;
  default: return nullptr;
  }
}

zv_pointer cell_read_string(zv_scheme *, zv_pointer s, zv_int i) {
  return (is_string(s) && uint64_t(i) < uint64_t(string_length(s))) ? chars[uint8_t(string_value(s)[i])] : nullptr;
}

/* The walk is bounded by the read's own limit and the list's end. */
zv_pointer cell_read_list(zv_scheme *, zv_pointer lst, zv_int i) {
  if (i < 0 || i >= (zv_int(1) << 24)) return nullptr;
  zv_pointer p = lst;
  for (zv_int k = 0; k < i && is_pair(p); k++) p = cdr(p);
  return is_pair(p) ? car(p) : nullptr;
}

/* Indices a counting loop proves in range: the kind is still tested. */
zv_pointer cell_read_vector_direct(zv_scheme *, zv_pointer v, zv_int i) {
  return type(v) == T_VECTOR ? vector_elements(v)[i] : nullptr;
}
zv_pointer cell_read_string_direct(zv_scheme *, zv_pointer s, zv_int i) {
  return is_string(s) ? chars[uint8_t(string_value(s)[i])] : nullptr;
}
zv_pointer cell_read_int_vector_direct(zv_scheme *sc, zv_pointer v, zv_int i) {
  return type(v) == T_INT_VECTOR ? make_integer(sc, int_vector_ints(v)[i]) : nullptr;
}
zv_pointer cell_read_float_vector_direct(zv_scheme *sc, zv_pointer v, zv_int i) {
  return type(v) == T_FLOAT_VECTOR ? make_real(sc, float_vector_floats(v)[i]) : nullptr;
}

/* The read standing for the element read cell r (of an object variable by
 * an index variable), or null for any other cell. opt_p_pi_ss reads by the
 * kind it keeps. */
static cell_read_pi_t read_of(opt_info *r) {
  cell_fp_t f = r->v[CELL_EVALUATOR].fp;
  if (f == opt_p_pi_ss_vref) return cell_read_vector;
  if (f == opt_p_pi_ss_vref_direct) return cell_read_vector_direct;
  if (f == opt_p_pi_ss_sref) return cell_read_string;
  if (f == opt_p_pi_ss_sref_direct) return cell_read_string_direct;
  if (f == opt_p_pi_ss_lref) return cell_read_list;
  if (f == opt_p_pi_ss_ivref_direct) return cell_read_int_vector_direct;
  if (f == opt_p_pi_ss_fvref_direct) return cell_read_float_vector_direct;
  if (f != opt_p_pi_ss) return nullptr;
  switch (r->v[AX_KIND].i) {
  case AX_KIND_ANY_VECTOR: return cell_read_any_vector;
  case AX_KIND_VECTOR: return cell_read_vector;
  case AX_KIND_STRING: return cell_read_string;
  case AX_KIND_LIST: return cell_read_list;
  default: return nullptr;
  }
}

/* ---- object, index, value ----
 * Every cell reads the object and the index variables (the sff cells run
 * the index child first), then computes the value, and only then has the
 * store judge all three, as the general path does; a bail before the store
 * leaves the whole call to it. */

__attribute__((always_inline)) static inline zv_pointer pip_put(opt_info *o, cell_store_pip_t store, zv_pointer obj,
                                                                zv_int i, zv_pointer val) {
  if (BAILED(o)) return o->sc->F;
  zv_pointer r = store(o->sc, obj, i, val);
  if (r) return r;
  cell_bail(o->sc);
  return o->sc->F;
}

static inline cell_store_pip_t store_in(opt_info *o, int n) {
  return reinterpret_cast<cell_store_pip_t>(o->v[n].obj);
}

zv_pointer opt_p_pip_sss(opt_info *o) {
  zv_pointer obj = slot_value(o->v[PIP_OBJ].p);
  zv_int i = cell_slot_integer(o, o->v[PIP_INDEX].p);
  return pip_put(o, store_in(o, PIP_SSS_FUNC), obj, i, slot_value(o->v[PIP_SSS_VALUE].p));
}

/* The vector store with its index test, called directly. */
zv_pointer opt_p_pip_sss_vset(opt_info *o) {
  zv_pointer obj = slot_value(o->v[PIP_OBJ].p);
  zv_int i = cell_slot_integer(o, o->v[PIP_INDEX].p);
  return pip_put(o, cell_store_vector, obj, i, slot_value(o->v[PIP_SSS_VALUE].p));
}

zv_pointer opt_p_pip_ssc(opt_info *o) {
  zv_pointer obj = slot_value(o->v[PIP_OBJ].p);
  zv_int i = cell_slot_integer(o, o->v[PIP_INDEX].p);
  return pip_put(o, store_in(o, PIP_FUNC), obj, i, o->v[PIP_VALUE].p);
}

__attribute__((always_inline)) static inline zv_pointer pip_ssf(opt_info *o, cell_store_pip_t store) {
  zv_pointer obj = slot_value(o->v[PIP_OBJ].p);
  zv_int i = cell_slot_integer(o, o->v[PIP_INDEX].p);
  if (BAILED(o)) return o->sc->F;
  zv_pointer val = o->v[PIP_VALUE_F].fp(o->v[PIP_VALUE].o1);
  return pip_put(o, store, obj, i, val);
}

zv_pointer opt_p_pip_ssf(opt_info *o) { return pip_ssf(o, store_in(o, PIP_FUNC)); }
zv_pointer opt_p_pip_ssf_vset(opt_info *o) { return pip_ssf(o, cell_store_vector); }
/* A string store whose index a counting loop proves in range. */
zv_pointer opt_p_pip_ssf_sset(opt_info *o) { return pip_ssf(o, cell_store_string_direct); }

/* (vector-set! v i (vector-ref w j)) and the like: the read's record taken
 * over, its object and index variables read after the store's. */
zv_pointer opt_p_pip_sso(opt_info *o) {
  zv_pointer obj = slot_value(o->v[PIP_OBJ].p);
  zv_int i = cell_slot_integer(o, o->v[PIP_INDEX].p);
  zv_pointer src = slot_value(o->v[PIP_SSO_OBJ].p);
  zv_int j = cell_slot_integer(o, o->v[PIP_SSO_INDEX].p);
  if (BAILED(o)) return o->sc->F;
  /* the commonest read and store, a normal vector's, called directly */
  cell_read_pi_t read = reinterpret_cast<cell_read_pi_t>(o->v[PIP_SSO_READ].obj);
  zv_pointer val = (read == cell_read_vector) ? cell_read_vector(o->sc, src, j) : read(o->sc, src, j);
  if (!val) [[unlikely]] {
    cell_bail(o->sc);
    return o->sc->F;
  }
  /* the read cannot bail: it gives null instead */
  cell_store_pip_t store = store_in(o, PIP_SSO_FUNC);
  zv_pointer r = (store == cell_store_vector) ? cell_store_vector(o->sc, obj, i, val) : store(o->sc, obj, i, val);
  if (r) [[likely]]
    return r;
  cell_bail(o->sc);
  return o->sc->F;
}

/* (vector-set! v i (f c)), c a constant: f's record taken over. */
zv_pointer opt_p_pip_c(opt_info *o) {
  zv_pointer obj = slot_value(o->v[PIP_OBJ].p);
  zv_int i = cell_slot_integer(o, o->v[PIP_INDEX].p);
  if (BAILED(o)) return o->sc->F;
  zv_pointer val = o->v[PIP_C_FUNC].p_p_f(o->sc, o->v[PIP_C_ARG].p);
  return pip_put(o, store_in(o, PIP_FUNC), obj, i, val);
}

/* (vector-set! v i (f x)), x computed by a child: f's record taken over, its
 * argument tested as that record tests it (a value with methods bails) and
 * held while f runs. */
zv_pointer opt_p_pip_ssf1(opt_info *o) {
  zv_scheme *sc = o->sc;
  zv_pointer obj = slot_value(o->v[PIP_OBJ].p);
  zv_int i = cell_slot_integer(o, o->v[PIP_INDEX].p);
  if (BAILED(o)) return sc->F;
  zv_pointer x = o->v[PIP_F1_CHILD_F].fp(o->v[PIP_F1_CHILD].o1);
  if (BAILED(o)) return sc->F;
  if (has_methods(x)) [[unlikely]] {
    cell_bail(sc);
    return sc->F;
  }
  gc_hold(sc, x);
  zv_pointer val = o->v[PIP_F1_FUNC].p_p_f(sc, x);
  gc_unprotect_via_stack(sc);
  return pip_put(o, store_in(o, PIP_FUNC), obj, i, val);
}

/* The index child, then the object variable, then the value child. */
__attribute__((always_inline)) static inline zv_pointer pip_sff(opt_info *o, cell_store_pip_t store) {
  zv_int i = o->v[PIP_INDEX_CHILD_F].fi(o->v[PIP_INDEX_CHILD].o1);
  if (BAILED(o)) return o->sc->F;
  zv_pointer obj = slot_value(o->v[PIP_OBJ].p);
  zv_pointer val = o->v[PIP_VALUE_CHILD_F].fp(o->v[PIP_VALUE_CHILD].o1);
  return pip_put(o, store, obj, i, val);
}

zv_pointer opt_p_pip_sff(opt_info *o) { return pip_sff(o, store_in(o, PIP_FUNC)); }
zv_pointer opt_p_pip_sff_lset(opt_info *o) { return pip_sff(o, cell_store_list); }

/* The guarded store standing for a built-in's p_pip implementation. */
static cell_store_pip_t pip_store_for(void *impl) {
  if (impl == (void *)vector_set_p_pip) return cell_store_vector;
  if (impl == (void *)string_set_p_pip) return cell_store_string;
  if (impl == (void *)list_set_p_pip) return cell_store_list;
  return nullptr;
}

/* The object variable of an element access: bound, its value neither
 * immutable nor with methods, and no vector of more than rank dimensions. */
static zv_pointer element_object_slot(zv_scheme *sc, zv_pointer sym, zv_int rank) {
  if (!is_symbol(sym)) return nullptr;
  zv_pointer slot = lookup_slot_from(sym, sc->curlet);
  if (!is_slot(slot)) return nullptr;
  zv_pointer obj = slot_value(slot);
  if (!plain_mutable(obj)) return nullptr;
  if (is_any_vector(obj) && vector_ndims(obj) != rank && rank == 2) return nullptr;
  if (is_any_vector(obj) && rank == 1 && vector_ndims(obj) > 1) return nullptr;
  return slot;
}

static inline bool is_quoted(zv_scheme *sc, zv_pointer x) {
  return is_pair(x) && car(x) == sc->quote_symbol && is_pair(cdr(x)) && is_null(cdr(cdr(x))) && quote_is_the_syntax(sc);
}

/* A literal or (quote x) as the constant it stands for; else null. */
static zv_pointer constant_value(zv_scheme *sc, zv_pointer x) {
  if (is_quoted(sc, x)) return car(cdr(x));
  if (!is_pair(x) && !is_symbol(x)) return x;
  return nullptr;
}

/* The store without the index test when the loop proves the index in
 * slot islot within the length of the object in slot oslot; else store. */
static cell_store_pip_t proven_store(zv_scheme *sc, cell_store_pip_t store, zv_pointer oslot, zv_pointer islot) {
  zv_pointer obj = slot_value(oslot);
  if (store == cell_store_vector && is_any_vector(obj) && vector_has_one_dimension(obj) &&
      cell_index_proven(sc, islot, slot_symbol(oslot), vector_length(obj)))
    return cell_store_vector_direct;
  if (store == cell_store_string && is_string(obj) &&
      cell_index_proven(sc, islot, slot_symbol(oslot), string_length(obj)))
    return cell_store_string_direct;
  return store;
}

bool p_pip_ssf_combinable(zv_scheme *sc, opt_info *opc, int32_t start) {
  if (sc->pc >= 2 && sc->opts[sc->pc - 2] == opc) {
    /* the value is one record */
    opt_info *child = sc->opts[sc->pc - 1];
    cell_read_pi_t read = read_of(child);
    if (read) {
      opc->v[PIP_SSO_FUNC] = opc->v[PIP_FUNC];
      opc->v[PIP_SSO_READ].obj = (void *)read;
      opc->v[PIP_SSO_OBJ].p = child->v[AX_OBJ].p;
      opc->v[PIP_SSO_INDEX].p = child->v[AX_IDX].p;
      opc->v[CELL_EVALUATOR].fp = opt_p_pip_sso;
      pc_fallback(sc, sc->pc - 1);
      return true;
    }
    if (child->v[CELL_EVALUATOR].fp == opt_p_p_c) {
      opc->v[PIP_C_FUNC] = child->v[2];
      opc->v[PIP_C_ARG] = child->v[1];
      opc->v[CELL_EVALUATOR].fp = opt_p_pip_c;
      pc_fallback(sc, sc->pc - 1);
      return true;
    }
  }
  /* a one-argument call of a child: the call's record stays taken, unrun */
  opt_info *call = sc->opts[start];
  if (call->v[CELL_EVALUATOR].fp == opt_p_p_f) {
    opc->v[PIP_F1_FUNC] = call->v[2];
    opc->v[PIP_F1_CHILD] = call->v[3];
    opc->v[PIP_F1_CHILD_F] = call->v[4];
    opc->v[CELL_EVALUATOR].fp = opt_p_pip_ssf1;
    return true;
  }
  return false;
}

/* The store's cells from the index and value holders. A set! form keeps
 * the cells that call the store in v[PIP_FUNC]; a call gets the ones that
 * call its commonest stores directly. */
bool pip_cell(zv_scheme *sc, opt_info *opc, cell_store_pip_t store, zv_pointer indexp, zv_pointer valp,
              bool set_form) {
  zv_pointer index = car(indexp), val = car(valp);
  opc->v[PIP_FUNC].obj = (void *)store;
  if (is_symbol(index)) {
    zv_pointer islot = opt_integer_symbol(sc, index);
    if (!islot) return false;
    store = proven_store(sc, store, opc->v[PIP_OBJ].p, islot);
    opc->v[PIP_FUNC].obj = (void *)store;
    opc->v[PIP_INDEX].p = islot;
    zv_pointer c = constant_value(sc, val);
    if (c) {
      opc->v[PIP_VALUE].p = c;
      opc->v[CELL_EVALUATOR].fp = opt_p_pip_ssc;
      return true;
    }
    zv_pointer vslot = is_symbol(val) ? opt_simple_symbol(sc, val) : nullptr;
    if (vslot) {
      opc->v[PIP_SSS_FUNC].obj = (void *)store;
      opc->v[PIP_SSS_VALUE].p = vslot;
      opc->v[CELL_EVALUATOR].fp = (!set_form && store == cell_store_vector) ? opt_p_pip_sss_vset : opt_p_pip_sss;
      return true;
    }
    int32_t start = sc->pc;
    opc->v[PIP_VALUE].o1 = sc->opts[start];
    if (!cell_optimize(sc, valp)) return false;
    if (p_pip_ssf_combinable(sc, opc, start)) return true;
    opc->v[PIP_VALUE_F].fp = opc->v[PIP_VALUE].o1->v[CELL_EVALUATOR].fp;
    opc->v[CELL_EVALUATOR].fp = set_form                              ? opt_p_pip_ssf
                   : (store == cell_store_string_direct) ? opt_p_pip_ssf_sset
                   : (store == cell_store_vector)        ? opt_p_pip_ssf_vset
                                                         : opt_p_pip_ssf;
    return true;
  }
  opc->v[PIP_INDEX_CHILD].o1 = sc->opts[sc->pc];
  if (!int_optimize(sc, indexp)) return false;
  opc->v[PIP_VALUE_CHILD].o1 = sc->opts[sc->pc];
  if (!cell_optimize(sc, valp)) return false;
  opc->v[PIP_INDEX_CHILD_F].fi = opc->v[PIP_INDEX_CHILD].o1->v[CELL_EVALUATOR].fi;
  opc->v[PIP_VALUE_CHILD_F].fp = opc->v[PIP_VALUE_CHILD].o1->v[CELL_EVALUATOR].fp;
  opc->v[CELL_EVALUATOR].fp = (!set_form && store == cell_store_list) ? opt_p_pip_sff_lset : opt_p_pip_sff;
  return true;
}

bool p_pip_ok(zv_scheme *sc, opt_info *opc, zv_pointer s_func, zv_pointer car_x) {
  int32_t start = sc->pc;
  cell_store_pip_t store = pip_store_for(opt_func(s_func, o_p_pip));
  if (!store || !cell_effect_allowed(sc, opc)) return false;
  zv_pointer slot = element_object_slot(sc, car(cdr(car_x)), 1);
  if (!slot) return false;
  opc->v[PIP_OBJ].p = slot;
  if (pip_cell(sc, opc, store, cdr(cdr(car_x)), cdr(cdr(cdr(car_x))), false)) return true;
  pc_fallback(sc, start);
  return false;
}

/* ---- two indices ---- */

zv_pointer opt_p_pii_sss(opt_info *o) {
  zv_pointer v = slot_value(o->v[PII_OBJ].p);
  zv_int i1 = cell_slot_integer(o, o->v[PII_INDEX1].p);
  zv_int i2 = cell_slot_integer(o, o->v[PII_INDEX2].p);
  if (BAILED(o) || has_methods(v)) {
    cell_bail(o->sc);
    return o->sc->F;
  }
  return o->v[PII_FUNC].p_pii_f(o->sc, v, i1, i2);
}

zv_pointer opt_p_pii_sff(opt_info *o) {
  zv_int i1 = o->v[PII_CHILD1_F].fi(o->v[PII_CHILD1].o1);
  zv_int i2 = o->v[PII_CHILD2_F].fi(o->v[PII_CHILD2].o1);
  zv_pointer v = slot_value(o->v[PII_OBJ].p);
  if (BAILED(o) || has_methods(v)) {
    cell_bail(o->sc);
    return o->sc->F;
  }
  return o->v[PII_FUNC].p_pii_f(o->sc, v, i1, i2);
}

bool p_pii_ok(zv_scheme *sc, opt_info *opc, zv_pointer s_func, zv_pointer car_x) {
  int32_t start = sc->pc;
  if (opt_func(s_func, o_p_pii) != (void *)vector_ref_p_pii) return false;
  zv_pointer slot = element_object_slot(sc, car(cdr(car_x)), 2);
  if (!slot || !is_normal_vector(slot_value(slot)) || vector_ndims(slot_value(slot)) != 2) return false;
  opc->v[PII_OBJ].p = slot;
  opc->v[PII_FUNC].obj = (void *)vector_ref_p_pii;
  zv_pointer a1 = car(cdr(cdr(car_x))), a2 = car(cdr(cdr(cdr(car_x))));
  zv_pointer s1 = opt_integer_symbol(sc, a1), s2 = opt_integer_symbol(sc, a2);
  if (s1 && s2) {
    opc->v[PII_INDEX1].p = s1;
    opc->v[PII_INDEX2].p = s2;
    opc->v[CELL_EVALUATOR].fp = opt_p_pii_sss;
    return true;
  }
  opc->v[PII_CHILD1].o1 = sc->opts[sc->pc];
  if (int_optimize(sc, cdr(cdr(car_x)))) {
    opc->v[PII_CHILD2].o1 = sc->opts[sc->pc];
    if (int_optimize(sc, cdr(cdr(cdr(car_x))))) {
      opc->v[PII_CHILD1_F].fi = opc->v[PII_CHILD1].o1->v[CELL_EVALUATOR].fi;
      opc->v[PII_CHILD2_F].fi = opc->v[PII_CHILD2].o1->v[CELL_EVALUATOR].fi;
      opc->v[CELL_EVALUATOR].fp = opt_p_pii_sff;
      return true;
    }
  }
  pc_fallback(sc, start);
  return false;
}

static inline zv_pointer piip_store(opt_info *o, zv_pointer v, zv_int i1, zv_int i2, zv_pointer val) {
  if (BAILED(o)) return o->sc->F;
  zv_pointer r = reinterpret_cast<cell_store_piip_t>(o->v[PIIP_FUNC].obj)(o->sc, v, i1, i2, val);
  if (r) return r;
  cell_bail(o->sc);
  return o->sc->F;
}

zv_pointer opt_p_piip_sssc(opt_info *o) {
  zv_pointer v = slot_value(o->v[PII_OBJ].p);
  zv_int i1 = cell_slot_integer(o, o->v[PII_INDEX1].p);
  zv_int i2 = cell_slot_integer(o, o->v[PII_INDEX2].p);
  return piip_store(o, v, i1, i2, o->v[PIIP_CONSTANT].p);
}

zv_pointer opt_p_piip_sssf(opt_info *o) {
  zv_pointer v = slot_value(o->v[PII_OBJ].p);
  zv_int i1 = cell_slot_integer(o, o->v[PII_INDEX1].p);
  zv_int i2 = cell_slot_integer(o, o->v[PII_INDEX2].p);
  if (BAILED(o)) return o->sc->F;
  zv_pointer val = o->v[PIIP_VALUE_F].fp(o->v[PIIP_VALUE].o1);
  return piip_store(o, v, i1, i2, val);
}

/* Under a loop proof of both indices: the vector, the value child, then
 * the indices, and the store with no index test. The vector's kind, shape,
 * mutability and typer are still tested. */
zv_pointer vector_set_piip_sssf_unchecked(opt_info *o) {
  zv_pointer v = slot_value(o->v[PII_OBJ].p);
  zv_pointer val = o->v[PIIP_VALUE_F].fp(o->v[PIIP_VALUE].o1);
  zv_int i1 = cell_slot_integer(o, o->v[PII_INDEX1].p);
  zv_int i2 = cell_slot_integer(o, o->v[PII_INDEX2].p);
  if (!BAILED(o) && type(v) == T_VECTOR && plain_mutable(v) && !has_flag(v, T_TYPED_VECTOR) && vector_ndims(v) == 2) {
    vector_elements(v)[i1 * vdims_offsets(vector_dimension_info(v))[0] + i2] = val;
    return val;
  }
  cell_bail(o->sc);
  return o->sc->F;
}

/* The index children (first, then second), the vector, the value child. */
zv_pointer opt_p_piip_sfff(opt_info *o) {
  zv_int i1 = o->v[PII_CHILD1_F].fi(o->v[PII_CHILD1].o1);
  zv_int i2 = o->v[PII_CHILD2_F].fi(o->v[PII_CHILD2].o1);
  if (BAILED(o)) return o->sc->F;
  zv_pointer v = slot_value(o->v[PII_OBJ].p);
  zv_pointer val = o->v[PIIP_SFFF_VALUE_F].fp(o->v[PIIP_SFFF_VALUE].o1);
  return piip_store(o, v, i1, i2, val);
}

bool p_piip_to_sx(zv_scheme *sc, opt_info *opc, zv_pointer indexp1, zv_pointer indexp2, zv_pointer valp,
                  zv_pointer obj) {
  zv_pointer s2 = opt_integer_symbol(sc, car(indexp2));
  if (!s2) return false;
  opc->v[PII_INDEX2].p = s2;
  zv_pointer s1 = opt_integer_symbol(sc, car(indexp1));
  if (s1) {
    opc->v[PII_INDEX1].p = s1;
    zv_pointer c = constant_value(sc, car(valp));
    if (c) {
      opc->v[PIIP_CONSTANT].p = c;
      opc->v[CELL_EVALUATOR].fp = opt_p_piip_sssc;
      return true;
    }
    opc->v[PIIP_VALUE].o1 = sc->opts[sc->pc];
    if (!cell_optimize(sc, valp)) return false;
    opc->v[PIIP_VALUE_F].fp = opc->v[PIIP_VALUE].o1->v[CELL_EVALUATOR].fp;
    opc->v[CELL_EVALUATOR].fp = opt_p_piip_sssf;
    if (is_normal_vector(obj) && !has_flag(obj, T_TYPED_VECTOR) && vector_ndims(obj) == 2) {
      const zv_int *dims = vdims_dims(vector_dimension_info(obj));
      zv_pointer sym = slot_symbol(opc->v[PII_OBJ].p);
      if (cell_index_proven(sc, s1, sym, dims[0]) && cell_index_proven(sc, s2, sym, dims[1]))
        opc->v[CELL_EVALUATOR].fp = vector_set_piip_sssf_unchecked;
    }
    return true;
  }
  opc->v[PII_CHILD1].o1 = sc->opts[sc->pc];
  if (!int_optimize(sc, indexp1)) return false;
  opc->v[PII_CHILD2].o1 = sc->opts[sc->pc];
  if (!int_optimize(sc, indexp2)) return false;
  opc->v[PIIP_SFFF_VALUE].o1 = sc->opts[sc->pc];
  if (!cell_optimize(sc, valp)) return false;
  opc->v[PII_CHILD1_F].fi = opc->v[PII_CHILD1].o1->v[CELL_EVALUATOR].fi;
  opc->v[PII_CHILD2_F].fi = opc->v[PII_CHILD2].o1->v[CELL_EVALUATOR].fi;
  opc->v[PIIP_SFFF_VALUE_F].fp = opc->v[PIIP_SFFF_VALUE].o1->v[CELL_EVALUATOR].fp;
  opc->v[CELL_EVALUATOR].fp = opt_p_piip_sfff;
  return true;
}

bool p_piip_ok(zv_scheme *sc, opt_info *opc, zv_pointer s_func, zv_pointer car_x) {
  int32_t start = sc->pc;
  if (!opt_func(s_func, o_p_piip) || opt_func(s_func, o_p_pip) != (void *)vector_set_p_pip ||
      !cell_effect_allowed(sc, opc))
    return false;
  zv_pointer slot = element_object_slot(sc, car(cdr(car_x)), 2);
  if (!slot || !is_any_vector(slot_value(slot)) || vector_ndims(slot_value(slot)) != 2) return false;
  opc->v[PII_OBJ].p = slot;
  opc->v[PIIP_FUNC].obj = (void *)cell_store_vector_2;
  zv_pointer args = cdr(cdr(car_x));
  if (p_piip_to_sx(sc, opc, args, cdr(args), cdr(cdr(args)), slot_value(slot))) return true;
  pc_fallback(sc, start);
  return false;
}

/* ---- object, key, value: hash-table-set! and let-set! ----
 * A key or value that a child makes is fresh: it waits in a protection
 * frame of its own while the later child runs and while the store (which
 * may allocate an entry) runs. */

static inline zv_pointer ppp_store(opt_info *o, zv_pointer obj, zv_pointer key, zv_pointer val) {
  if (BAILED(o)) return o->sc->F;
  zv_pointer r = reinterpret_cast<cell_store_ppp_t>(o->v[PPP_FUNC].obj)(o->sc, obj, key, val);
  if (r) return r;
  cell_bail(o->sc);
  return o->sc->F;
}

static inline zv_pointer ppp_store_held(opt_info *o, zv_pointer obj, zv_pointer key, zv_pointer val) {
  gc_hold(o->sc, val);
  zv_pointer r = ppp_store(o, obj, key, val);
  gc_unprotect_via_stack(o->sc);
  return r;
}

zv_pointer opt_p_ppp_sss_hset(opt_info *o) {
  return ppp_store(o, slot_value(o->v[PPP_OBJ].p), slot_value(o->v[PPP_KEY].p), slot_value(o->v[PPP_SSS_VALUE].p));
}

zv_pointer opt_p_ppp_ssc(opt_info *o) {
  return ppp_store(o, slot_value(o->v[PPP_OBJ].p), slot_value(o->v[PPP_KEY].p), o->v[PPP_CONSTANT].p);
}

zv_pointer opt_p_ppp_ssf(opt_info *o) {
  zv_pointer obj = slot_value(o->v[PPP_OBJ].p), key = slot_value(o->v[PPP_KEY].p);
  zv_pointer val = o->v[PPP_CHILD_F].fp(o->v[PPP_CHILD].o1);
  return BAILED(o) ? o->sc->F : ppp_store_held(o, obj, key, val);
}

/* v[PPP_KEY] holds the value's slot in the two scs cells and in sfs. */
zv_pointer opt_p_ppp_scs(opt_info *o) {
  return ppp_store(o, slot_value(o->v[PPP_OBJ].p), o->v[PPP_CONSTANT].p, slot_value(o->v[PPP_KEY].p));
}

zv_pointer opt_p_ppp_scs_eset(opt_info *o) {
  return ppp_store(o, slot_value(o->v[PPP_OBJ].p), o->v[PPP_CONSTANT].p, slot_value(o->v[PPP_KEY].p));
}

zv_pointer opt_p_ppp_sfs(opt_info *o) {
  zv_pointer obj = slot_value(o->v[PPP_OBJ].p);
  zv_pointer key = o->v[PPP_CHILD_F].fp(o->v[PPP_CHILD].o1);
  if (BAILED(o)) return o->sc->F;
  gc_hold(o->sc, key);
  zv_pointer r = ppp_store(o, obj, key, slot_value(o->v[PPP_KEY].p));
  gc_unprotect_via_stack(o->sc);
  return r;
}

/* The key child, then the object variable, then the value child. */
zv_pointer opt_p_ppp_sff(opt_info *o) {
  zv_pointer key = o->v[PPP_KEY_CHILD_F].fp(o->v[PPP_KEY_CHILD].o1);
  if (BAILED(o)) return o->sc->F;
  zv_pointer obj = slot_value(o->v[PPP_OBJ].p);
  gc_hold(o->sc, key);
  zv_pointer val = o->v[PPP_VALUE_CHILD_F].fp(o->v[PPP_VALUE_CHILD].o1);
  zv_pointer r = BAILED(o) ? o->sc->F : ppp_store_held(o, obj, key, val);
  gc_unprotect_via_stack(o->sc);
  return r;
}

/* The object variable of a hash-table or let store: bound to a mutable,
 * method-free object of that kind. */
static zv_pointer ppp_object_slot(zv_scheme *sc, zv_pointer sym, bool hash) {
  if (!is_symbol(sym)) return nullptr;
  zv_pointer slot = lookup_slot_from(sym, sc->curlet);
  if (!is_slot(slot)) return nullptr;
  zv_pointer obj = slot_value(slot);
  if (!plain_mutable(obj) || (hash ? !is_hash_table(obj) : !is_let(obj))) return nullptr;
  return slot;
}

bool ppp_cell(zv_scheme *sc, opt_info *opc, cell_store_ppp_t store, zv_pointer keyp, zv_pointer valp, bool is_let_store) {
  zv_pointer key = car(keyp), val = car(valp);
  opc->v[PPP_FUNC].obj = (void *)store;
  zv_pointer vslot = is_symbol(val) ? opt_simple_symbol(sc, val) : nullptr;
  zv_pointer kslot = is_symbol(key) ? opt_simple_symbol(sc, key) : nullptr;
  if (kslot) {
    opc->v[PPP_KEY].p = kslot;
    if (vslot) {
      opc->v[PPP_SSS_VALUE].p = vslot;
      opc->v[CELL_EVALUATOR].fp = opt_p_ppp_sss_hset;
      return true;
    }
    zv_pointer c = constant_value(sc, val);
    if (c) {
      opc->v[PPP_CONSTANT].p = c;
      opc->v[CELL_EVALUATOR].fp = opt_p_ppp_ssc;
      return true;
    }
    if (is_symbol(val)) return false;
    opc->v[PPP_CHILD].o1 = sc->opts[sc->pc];
    if (!cell_optimize(sc, valp)) return false;
    opc->v[PPP_CHILD_F].fp = opc->v[PPP_CHILD].o1->v[CELL_EVALUATOR].fp;
    opc->v[CELL_EVALUATOR].fp = opt_p_ppp_ssf;
    return true;
  }
  if (is_symbol(key)) return false;
  zv_pointer kc = constant_value(sc, key);
  if (kc && vslot) {
    if (is_let_store && !is_symbol(kc)) return false;
    opc->v[PPP_CONSTANT].p = kc;
    opc->v[PPP_KEY].p = vslot;
    opc->v[CELL_EVALUATOR].fp = is_let_store ? opt_p_ppp_scs_eset : opt_p_ppp_scs;
    return true;
  }
  if (vslot) {
    opc->v[PPP_CHILD].o1 = sc->opts[sc->pc];
    if (!cell_optimize(sc, keyp)) return false;
    opc->v[PPP_CHILD_F].fp = opc->v[PPP_CHILD].o1->v[CELL_EVALUATOR].fp;
    opc->v[PPP_KEY].p = vslot;
    opc->v[CELL_EVALUATOR].fp = opt_p_ppp_sfs;
    return true;
  }
  if (is_symbol(val)) return false;
  opc->v[PPP_KEY_CHILD].o1 = sc->opts[sc->pc];
  if (!cell_optimize(sc, keyp)) return false;
  opc->v[PPP_VALUE_CHILD].o1 = sc->opts[sc->pc];
  if (!cell_optimize(sc, valp)) return false;
  opc->v[PPP_KEY_CHILD_F].fp = opc->v[PPP_KEY_CHILD].o1->v[CELL_EVALUATOR].fp;
  opc->v[PPP_VALUE_CHILD_F].fp = opc->v[PPP_VALUE_CHILD].o1->v[CELL_EVALUATOR].fp;
  opc->v[CELL_EVALUATOR].fp = opt_p_ppp_sff;
  return true;
}

/* (hash-table-set! h k (+ (or (hash-table-ref h k) 0) 1)), the counting
 * idiom that the call site marked: a plain table whose count for k is an
 * integer below the largest is bumped in place, a new key gets 1, while
 * the names of the sum keep their built-in meaning. Anything else (another
 * table kind, a count of another type or at the largest integer, a renamed
 * +) bails before anything is written, and the general path runs the three
 * calls as written. */
zv_pointer opt_p_ppp_hash_table_increment(opt_info *o) {
  zv_scheme *sc = o->sc;
  zv_pointer t = slot_value(o->v[PPP_OBJ].p), key = slot_value(o->v[PPP_KEY].p);
  if (!BAILED(o) && is_hash_table(t) && plain_mutable(t) && !has_flag(t, T_TYPED_HASH_TABLE) &&
      hash_table_mapper(t) == default_hash_map && !has_methods(key) && symbol_is_unchanged(sc->add_symbol) &&
      symbol_is_unchanged(sc->or_symbol) && symbol_is_unchanged(sc->hash_table_ref_symbol)) {
    hash_entry_t *e = hash_table_checker(t)(sc, t, key);
    if (e == sc->unentry) return zv_hash_table_set(sc, t, key, int_one);
    zv_pointer v = hash_entry_value(e);
    if (is_t_integer(v) && integer(v) < ZV_INT_MAX) {
      zv_pointer n = make_integer(sc, integer(v) + 1);
      hash_entry_set_value(e, n);
      return n;
    }
  }
  cell_bail(sc);
  return sc->F;
}

/* The counting idiom with the table and key in variables; v[PPP_CALL]
 * keeps the call. */
static bool hash_increment_cell(zv_scheme *sc, opt_info *opc, zv_pointer car_x) {
  if (optimize_op(car_x) != HOP_HASH_TABLE_INCREMENT) return false;
  zv_pointer key = car(cdr(cdr(car_x)));
  zv_pointer kslot = is_symbol(key) ? opt_simple_symbol(sc, key) : nullptr;
  if (!kslot) return false;
  opc->v[PPP_KEY].p = kslot;
  opc->v[PPP_FUNC].obj = (void *)cell_store_hash;
  opc->v[PPP_CALL].p = car_x;
  opc->v[CELL_EVALUATOR].fp = opt_p_ppp_hash_table_increment;
  return true;
}

/* (vector-set! v k x) and (int-vector-set! v k x) whose index did not
 * compile as an integer: the key shapes of hash-table-set!. */
static bool vector_ppp_ok(zv_scheme *sc, opt_info *opc, cell_store_ppp_t store, zv_pointer car_x) {
  int32_t start = sc->pc;
  if (!cell_effect_allowed(sc, opc)) return false;
  zv_pointer slot = element_object_slot(sc, car(cdr(car_x)), 1);
  if (!slot) return false;
  opc->v[PPP_OBJ].p = slot;
  zv_pointer keyp = cdr(cdr(car_x));
  if (ppp_cell(sc, opc, store, keyp, cdr(keyp), false)) return true;
  pc_fallback(sc, start);
  return false;
}

bool p_ppp_ok(zv_scheme *sc, opt_info *opc, zv_pointer s_func, zv_pointer car_x) {
  int32_t start = sc->pc;
  void *impl = opt_func(s_func, o_p_ppp);
  if (impl == (void *)vector_set_p_ppp) return vector_ppp_ok(sc, opc, cell_store_vector_at, car_x);
  if (impl == (void *)int_vector_set_p_ppp) return vector_ppp_ok(sc, opc, cell_store_int_vector_at, car_x);
  bool hash = impl == (void *)hash_table_set_p_ppp;
  if (!hash && impl != (void *)zv_let_set) return false;
  if (!cell_effect_allowed(sc, opc)) return false;
  zv_pointer slot = ppp_object_slot(sc, car(cdr(car_x)), hash);
  if (!slot) return false;
  opc->v[PPP_OBJ].p = slot;
  if (hash && hash_increment_cell(sc, opc, car_x)) return true;
  zv_pointer keyp = cdr(cdr(car_x));
  if (ppp_cell(sc, opc, hash ? cell_store_hash : cell_store_let, keyp, cdr(keyp), !hash)) return true;
  pc_fallback(sc, start);
  return false;
}
