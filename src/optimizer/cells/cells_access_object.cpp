/* Object-valued element reads: (vector-ref v i), (string-ref s i),
 * (list-ref l i), (hash-table-ref h k), (let-ref e k) and the implicit
 * indexing (v i), (s i), (l i), (h k), (e 'sym). A checked cell tests the
 * object's kind and the index itself and bails on anything it cannot read
 * (a value with methods, another kind, an index out of range), so the
 * general path raises the error with its own text; the direct cells are
 * built only on a complete proof (cell_index_proven) and still test the
 * kind. */
#include "core/lets.h"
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

/* What a checked cell insists on, kept in v[AX_KIND]. */
enum access_kind_t : zv_int {
  K_ANY_VECTOR, /* a one-dimensional vector of any kind */
  K_VECTOR,     /* a one-dimensional normal vector */
  K_STRING,
  K_LIST,
  K_HASH_TABLE, /* one whose lookup runs no Scheme code */
  K_LET,        /* one without methods, read by a symbol */
  K_CALL,       /* any two-object implementation, in v[AX_FUNC] */
};
static_assert(K_CALL == AX_KIND_CALL, "the kind the two-object compiler stores");
static_assert(K_ANY_VECTOR == AX_KIND_ANY_VECTOR && K_VECTOR == AX_KIND_VECTOR && K_STRING == AX_KIND_STRING &&
                  K_LIST == AX_KIND_LIST,
              "the kinds a store's folded read reads by");

#define OBJ(o) slot_value((o)->v[AX_OBJ].p)
#define BAILED_P(o) cell_bailed((o)->sc)

static inline zv_pointer bail_p(opt_info *o) {
  cell_bail(o->sc);
  return o->sc->F;
}

/* ---- reads by an integer ---- */

static inline bool in_vector(zv_pointer v, zv_int i) {
  return vector_ndims(v) == 1 && uint64_t(i) < uint64_t(vector_length(v));
}

/* Element i of a vector of any kind, boxed where the kind needs it; the
 * caller has tested the index. */
static inline zv_pointer vector_element(zv_scheme *sc, zv_pointer v, zv_int i) {
  switch (type(v)) {
  case T_INT_VECTOR: return make_integer(sc, int_vector_ints(v)[i]);
  case T_FLOAT_VECTOR: return make_real(sc, float_vector_floats(v)[i]);
  case T_BYTE_VECTOR: return make_integer(sc, byte_vector_bytes(v)[i]);
  default: return vector_elements(v)[i];
  }
}

/* Element i of obj as kind says, or a bail. */
static zv_pointer ref_checked(opt_info *o, zv_pointer obj, zv_int i) {
  if (cell_bailed(o->sc)) return o->sc->F;
  switch (o->v[AX_KIND].i) {
  case K_VECTOR:
    if (type(obj) == T_VECTOR && in_vector(obj, i)) return vector_elements(obj)[i];
    break;
  case K_ANY_VECTOR:
    if ((type(obj) == T_VECTOR || type(obj) == T_INT_VECTOR || type(obj) == T_FLOAT_VECTOR ||
         type(obj) == T_BYTE_VECTOR) &&
        in_vector(obj, i))
      return vector_element(o->sc, obj, i);
    break;
  case K_STRING:
    if (is_string(obj) && uint64_t(i) < uint64_t(string_length(obj))) return chars[uint8_t(string_value(obj)[i])];
    break;
  case K_LIST:
    if (i >= 0 && i < (1 << 24)) {
      zv_pointer p = obj;
      for (zv_int k = 0; k < i && is_pair(p); k++) p = cdr(p);
      if (is_pair(p)) return car(p);
    }
    break;
  default: break;
  }
  return bail_p(o);
}

#define SLOT_INT(o, n) cell_slot_integer(o, (o)->v[n].p)

zv_pointer opt_p_pi_ss(opt_info *o) {
  zv_pointer obj = OBJ(o);
  return ref_checked(o, obj, SLOT_INT(o, AX_IDX));
}
zv_pointer opt_p_pi_ss_sref(opt_info *o) {
  zv_pointer obj = OBJ(o);
  zv_int i = SLOT_INT(o, AX_IDX);
  if (is_string(obj) && uint64_t(i) < uint64_t(string_length(obj)) && !cell_bailed(o->sc))
    return chars[uint8_t(string_value(obj)[i])];
  return bail_p(o);
}
zv_pointer opt_p_pi_ss_vref(opt_info *o) {
  zv_pointer obj = OBJ(o);
  zv_int i = SLOT_INT(o, AX_IDX);
  if (type(obj) == T_VECTOR && in_vector(obj, i) && !cell_bailed(o->sc)) return vector_elements(obj)[i];
  return bail_p(o);
}
zv_pointer opt_p_pi_ss_lref(opt_info *o) {
  zv_pointer obj = OBJ(o);
  return ref_checked(o, obj, SLOT_INT(o, AX_IDX));
}

/* Proven indices: the kind is still tested. */
zv_pointer opt_p_pi_ss_sref_direct(opt_info *o) {
  zv_pointer obj = OBJ(o);
  zv_int i = SLOT_INT(o, AX_IDX);
  if (is_string(obj) && !cell_bailed(o->sc)) return chars[uint8_t(string_value(obj)[i])];
  return bail_p(o);
}
zv_pointer opt_p_pi_ss_vref_direct(opt_info *o) {
  zv_pointer obj = OBJ(o);
  zv_int i = SLOT_INT(o, AX_IDX);
  if (type(obj) == T_VECTOR && !cell_bailed(o->sc)) return vector_elements(obj)[i];
  return bail_p(o);
}
zv_pointer opt_p_pi_ss_fvref_direct(opt_info *o) {
  zv_pointer obj = OBJ(o);
  zv_int i = SLOT_INT(o, AX_IDX);
  if (type(obj) == T_FLOAT_VECTOR && !cell_bailed(o->sc)) return make_real(o->sc, float_vector_floats(obj)[i]);
  return bail_p(o);
}
zv_pointer opt_p_pi_ss_ivref_direct(opt_info *o) {
  zv_pointer obj = OBJ(o);
  zv_int i = SLOT_INT(o, AX_IDX);
  if (type(obj) == T_INT_VECTOR && !cell_bailed(o->sc)) return make_integer(o->sc, int_vector_ints(obj)[i]);
  return bail_p(o);
}

zv_pointer opt_p_pi_sc(opt_info *o) { return ref_checked(o, OBJ(o), o->v[AX_IDX].i); }
zv_pointer opt_p_pi_sc_lref(opt_info *o) { return ref_checked(o, OBJ(o), o->v[AX_IDX].i); }
zv_pointer opt_p_pi_sf(opt_info *o) {
  zv_pointer obj = OBJ(o);
  zv_int i = o->v[AX_CHILD_F].fi(o->v[AX_CHILD].o1);
  return ref_checked(o, obj, i);
}
zv_pointer opt_p_pi_sf_sref(opt_info *o) { return opt_p_pi_sf(o); }

/* ---- reads by a key ---- */

/* A table whose lookup runs only C code: no equality or mapper of the
 * program's own, no typers. */
static inline bool plain_hash_table(zv_pointer h) {
  if (!is_hash_table(h) || has_methods(h) || has_flag(h, T_TYPED_HASH_TABLE)) return false;
  zv_pointer procs = hash_table_procedures(h);
  return !is_pair(procs) && !is_any_closure(procs);
}

static zv_pointer key_ref(opt_info *o, zv_pointer obj, zv_pointer key) {
  if (cell_bailed(o->sc)) return o->sc->F;
  if (o->v[AX_KIND].i == K_CALL) return cell_pp_call(o, obj, key, nullptr);
  if (o->v[AX_KIND].i == K_HASH_TABLE) {
    if (plain_hash_table(obj)) return zv_hash_table_ref(o->sc, obj, key);
  } else if (is_let(obj) && !has_methods(obj) && is_symbol(key) && !is_keyword(key)) {
    return zv_let_ref(o->sc, obj, key);
  }
  return bail_p(o);
}

zv_pointer opt_p_pp_ss(opt_info *o) { return key_ref(o, OBJ(o), slot_value(o->v[AX_IDX].p)); }
zv_pointer opt_p_pp_sc(opt_info *o) { return key_ref(o, OBJ(o), o->v[AX_IDX].p); }
zv_pointer opt_p_pp_sf(opt_info *o) {
  zv_pointer obj = OBJ(o);
  zv_pointer key = o->v[AX_CHILD_F].fp(o->v[AX_CHILD].o1);
  if (o->v[AX_KIND].i == K_CALL) return BAILED_P(o) ? o->sc->F : cell_pp_call(o, obj, key, key);
  return key_ref(o, obj, key);
}
zv_pointer opt_p_pp_sf_href(opt_info *o) { return opt_p_pp_sf(o); }

/* ---- choosing the cell ---- */

/* The kind and the accessor that a read of obj by an integer uses, or
 * false for an object that is not read that way. */
static bool integer_access(zv_pointer obj, zv_int *kind, void **f) {
  switch (type(obj)) {
  case T_PAIR:
    *kind = K_LIST;
    *f = (void *)list_ref_p_pi_unchecked;
    return true;
  case T_STRING:
    *kind = K_STRING;
    *f = (void *)string_ref_p_pi_unchecked;
    return true;
  case T_VECTOR:
    if (!vector_has_one_dimension(obj)) return false;
    *kind = K_VECTOR;
    *f = (void *)normal_vector_ref_p_pi_unchecked;
    return true;
  case T_INT_VECTOR:
  case T_FLOAT_VECTOR:
  case T_BYTE_VECTOR:
    if (!vector_has_one_dimension(obj)) return false;
    *kind = K_ANY_VECTOR;
    *f = (void *)vector_ref_p_pi_unchecked;
    return true;
  default: return false;
  }
}

void check_unchecked(zv_scheme *sc, zv_pointer obj, zv_pointer obj_sym, zv_pointer slot, opt_info *opc,
                     zv_pointer s_func) {
  auto head_is = [&](zv_pointer zv_scheme::*sym) { return s_func == builtin_value(sc->*sym); };
  bool any = !s_func || head_is(&zv_scheme::vector_ref_symbol);
  void *direct = nullptr;
  zv_int size = 0;
  switch (type(obj)) {
  case T_STRING:
    if (!s_func || head_is(&zv_scheme::string_ref_symbol)) direct = (void *)string_ref_p_pi_direct;
    size = string_length(obj);
    break;
  case T_VECTOR:
    if (any) direct = (void *)normal_vector_ref_p_pi_direct;
    size = vector_length(obj);
    break;
  case T_INT_VECTOR:
    if (any || head_is(&zv_scheme::int_vector_ref_symbol)) direct = (void *)int_vector_ref_p_pi_direct;
    size = vector_length(obj);
    break;
  case T_FLOAT_VECTOR:
    if (any || head_is(&zv_scheme::float_vector_ref_symbol)) direct = (void *)float_vector_ref_p_pi_direct;
    size = vector_length(obj);
    break;
  default: return; /* byte vectors and lists keep the checked read */
  }
  if (direct && (is_string(obj) || vector_has_one_dimension(obj)) && cell_index_proven(sc, slot, obj_sym, size)) opc->v[AX_FUNC].obj = direct;
}

void fixup_p_pi_ss(opt_info *opc) {
  void *f = opc->v[AX_FUNC].obj;
  cell_fp_t e = opt_p_pi_ss;
  if (f == (void *)string_ref_p_pi_unchecked) e = opt_p_pi_ss_sref;
  else if (f == (void *)string_ref_p_pi_direct) e = opt_p_pi_ss_sref_direct;
  else if (f == (void *)normal_vector_ref_p_pi_unchecked) e = opt_p_pi_ss_vref;
  else if (f == (void *)float_vector_ref_p_pi_direct) e = opt_p_pi_ss_fvref_direct;
  else if (f == (void *)int_vector_ref_p_pi_direct) e = opt_p_pi_ss_ivref_direct;
  else if (f == (void *)normal_vector_ref_p_pi_direct) e = opt_p_pi_ss_vref_direct;
  else if (f == (void *)list_ref_p_pi_unchecked) e = opt_p_pi_ss_lref;
  opc->v[CELL_EVALUATOR].fp = e;
}

/* The read of the object in slot (named obj_sym) by the integer expression
 * in holder idx, into opc; s_func is the callee, null for implicit indexing. */
static bool integer_read(zv_scheme *sc, opt_info *opc, zv_pointer obj_sym, zv_pointer slot, zv_pointer idx,
                         zv_pointer s_func, zv_int kind, void *f) {
  int32_t start = sc->pc;
  opc->v[AX_OBJ].p = slot;
  opc->v[AX_KIND].i = kind;
  opc->v[AX_FUNC].obj = f;
  zv_pointer a = car(idx);
  zv_pointer s = opt_integer_symbol(sc, a);
  if (s) {
    opc->v[AX_IDX].p = s;
    check_unchecked(sc, slot_value(slot), obj_sym, s, opc, s_func);
    fixup_p_pi_ss(opc);
    return true;
  }
  if (is_t_integer(a)) {
    opc->v[AX_IDX].i = integer(a);
    opc->v[CELL_EVALUATOR].fp = (f == (void *)list_ref_p_pi_unchecked) ? opt_p_pi_sc_lref : opt_p_pi_sc;
    return true;
  }
  if (is_symbol(a)) return false; /* a variable that holds no integer now */
  opc->v[AX_CHILD].o1 = sc->opts[sc->pc];
  if (!int_optimize(sc, idx)) {
    pc_fallback(sc, start);
    return false;
  }
  opc->v[AX_CHILD_F].fi = opc->v[AX_CHILD].o1->v[CELL_EVALUATOR].fi;
  opc->v[CELL_EVALUATOR].fp = (f == (void *)string_ref_p_pi_unchecked) ? opt_p_pi_sf_sref : opt_p_pi_sf;
  return true;
}

/* The key expression in holder idx: a variable, a constant, or a child. */
static bool key_read(zv_scheme *sc, opt_info *opc, zv_pointer slot, zv_pointer idx, zv_int kind, void *f) {
  int32_t start = sc->pc;
  opc->v[AX_OBJ].p = slot;
  opc->v[AX_KIND].i = kind;
  opc->v[AX_FUNC].obj = f;
  zv_pointer a = car(idx);
  if (is_symbol(a)) {
    if (is_keyword(a)) {
      opc->v[AX_IDX].p = a;
      opc->v[CELL_EVALUATOR].fp = opt_p_pp_sc;
      return true;
    }
    zv_pointer s = opt_simple_symbol(sc, a);
    if (!s) return false;
    opc->v[AX_IDX].p = s;
    opc->v[CELL_EVALUATOR].fp = opt_p_pp_ss;
    return true;
  }
  if (!is_pair(a)) {
    opc->v[AX_IDX].p = a;
    opc->v[CELL_EVALUATOR].fp = opt_p_pp_sc;
    return true;
  }
  opc->v[AX_CHILD].o1 = sc->opts[sc->pc];
  if (!cell_optimize(sc, idx)) {
    pc_fallback(sc, start);
    return false;
  }
  opc->v[AX_CHILD_F].fp = opc->v[AX_CHILD].o1->v[CELL_EVALUATOR].fp;
  opc->v[CELL_EVALUATOR].fp = (kind == K_HASH_TABLE) ? opt_p_pp_sf_href : opt_p_pp_sf;
  return true;
}

/* ---- compilers ---- */

bool p_pi_ok(zv_scheme *sc, opt_info *opc, zv_pointer s_func, zv_pointer car_x) {
  void *impl = opt_func(s_func, o_p_pi);
  zv_int want;
  if (impl == (void *)vector_ref_p_pi) want = T_VECTOR;
  else if (impl == (void *)string_ref_p_pi) want = T_STRING;
  else if (impl == (void *)list_ref_p_pi) want = T_PAIR;
  else return false;
  zv_pointer sym = cadr(car_x);
  if (!is_symbol(sym)) return false;
  zv_pointer slot = opt_simple_symbol(sc, sym);
  if (!slot) return false;
  zv_pointer obj = slot_value(slot);
  zv_int kind;
  void *f;
  bool vector_kind = type(obj) == T_VECTOR || type(obj) == T_INT_VECTOR || type(obj) == T_FLOAT_VECTOR ||
                     type(obj) == T_BYTE_VECTOR;
  if (vector_kind && !vector_has_one_dimension(obj)) return false;
  if (!integer_access(obj, &kind, &f) || (want == T_VECTOR && !vector_kind) ||
      (want != T_VECTOR && type(obj) != want)) {
    /* another kind now: a read that always bails to the general path's answer */
    kind = (want == T_VECTOR) ? K_ANY_VECTOR : (want == T_STRING) ? K_STRING : K_LIST;
    f = impl;
  }
  return integer_read(sc, opc, sym, slot, cddr(car_x), s_func, kind, f);
}

bool p_pp_ok(zv_scheme *sc, opt_info *opc, zv_pointer s_func, zv_pointer car_x) {
  void *impl = opt_func(s_func, o_p_pp);
  zv_int kind;
  if (impl == (void *)hash_table_ref_p_pp) kind = K_HASH_TABLE;
  else if (impl == (void *)zv_let_ref) kind = K_LET;
  else return false;
  zv_pointer sym = cadr(car_x);
  if (!is_symbol(sym)) return false;
  zv_pointer slot = opt_simple_symbol(sc, sym);
  if (!slot) return false;
  return key_read(sc, opc, slot, cddr(car_x), kind,
                  kind == K_HASH_TABLE ? (void *)zv_hash_table_ref : (void *)zv_let_ref);
}

bool p_implicit_ok(zv_scheme *sc, zv_pointer s_slot, zv_pointer car_x, zv_int len) {
  zv_pointer obj = slot_value(s_slot);
  if (len == 3 && p_implicit_two_ok(sc, s_slot, car_x)) return true;
  if (len >= 3) return p_implicit_any_ok(sc, s_slot, car_x, len);
  if (len != 2 || has_methods(obj)) return false;
  if (plain_hash_table(obj)) return key_read(sc, alloc_opo(sc), s_slot, cdr(car_x), K_HASH_TABLE, (void *)zv_hash_table_ref);
  if (is_let(obj)) return key_read(sc, alloc_opo(sc), s_slot, cdr(car_x), K_LET, (void *)zv_let_ref);
  zv_int kind;
  void *f;
  if (!integer_access(obj, &kind, &f)) return false;
  return integer_read(sc, alloc_opo(sc), car(car_x), s_slot, cdr(car_x), nullptr, kind, f);
}
