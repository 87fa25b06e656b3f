/* Typed set! cells: (set! x expr) of a variable holding an integer or a
 * real, with expr compiled by the same driver. The store changes state, so
 * it is built only as the root of a chain (cell_effect_allowed): every bail
 * comes before it, and a bailed chain stores nothing. A variable that has
 * become immutable or gained a setter since the compile is left to the
 * general path, whose error or setter call is the answer. */
#include "core/constants.h"
#include "core/lets.h"
#include "data/arith.h"
#include "data/lists.h"
#include "data/numbers.h"
#include "data/vectors.h"
#include "eval/eval_internal.h"
#include "optimizer/cells/cells.h"

/* ---- the store ---- */

/* The slot may be stored into as the compile saw it; else a bail. */
static inline bool slot_still_plain(opt_info *o, zv_pointer slot) {
  if (cell_bailed(o->sc)) return false;
  if (is_immutable(slot) || slot_has_setter(slot)) [[unlikely]] {
    cell_bail(o->sc);
    return false;
  }
  return true;
}

__attribute__((always_inline)) static inline void store(zv_scheme *sc, zv_pointer slot, zv_pointer value) {
  slot_set_value_noted(sc, slot, value);
  symbol_increment_ctr(slot_symbol(slot));
}

/* A mutable integer or real (a private counter) is written in place while
 * the slot still holds one of the kind; any other value is replaced. */
static inline bool mutable_of(zv_pointer x, uint8_t t) { return type(x) == t && has_flag(x, T_MUTABLE); }

zv_int opt_set_i_i_f(opt_info *o) {
  zv_int n = o->v[SET_CHILD_F].fi(o->v[SET_CHILD].o1);
  zv_pointer slot = o->v[SET_SLOT].p;
  if (slot_still_plain(o, slot)) store(o->sc, slot, make_integer(o->sc, n));
  return n;
}

zv_int opt_set_i_i_fm(opt_info *o) {
  zv_int n = o->v[SET_CHILD_F].fi(o->v[SET_CHILD].o1);
  zv_pointer slot = o->v[SET_SLOT].p;
  if (!slot_still_plain(o, slot)) return n;
  if (mutable_of(slot_value(slot), T_INTEGER)) {
    note_slot_change(o->sc, slot, slot_value(slot));
    set_integer(slot_value(slot), n);
  } else
    store(o->sc, slot, make_integer(o->sc, n));
  return n;
}

/* (set! x (+ y k)) in one record: v[3] y's slot, v[2] k. */
zv_int opt_set_i_i_fo(opt_info *o) {
  zv_int y = cell_slot_integer(o, o->v[3].p);
  zv_int n = cell_bailed(o->sc) ? 0 : add_i_7ii_checked(o->sc, y, o->v[2].i);
  zv_pointer slot = o->v[SET_SLOT].p;
  if (slot_still_plain(o, slot)) store(o->sc, slot, make_integer(o->sc, n));
  return n;
}

zv_double opt_set_d_d_f(opt_info *o) {
  zv_double x = o->v[SET_CHILD_F].fd(o->v[SET_CHILD].o1);
  zv_pointer slot = o->v[SET_SLOT].p;
  if (slot_still_plain(o, slot)) store(o->sc, slot, make_real(o->sc, x));
  return x;
}

zv_double opt_set_d_d_fm(opt_info *o) {
  zv_double x = o->v[SET_CHILD_F].fd(o->v[SET_CHILD].o1);
  zv_pointer slot = o->v[SET_SLOT].p;
  if (!slot_still_plain(o, slot)) return x;
  if (mutable_of(slot_value(slot), T_REAL)) {
    note_slot_change(o->sc, slot, slot_value(slot));
    set_real(slot_value(slot), x);
  } else
    store(o->sc, slot, make_real(o->sc, x));
  return x;
}

/* ---- the compilers ---- */

bool is_set_form(zv_scheme *sc, zv_pointer x) {
  zv_pointer head = car(x);
  if (!is_symbol(head)) return false;
  zv_pointer slot = lookup_slot_from(head, sc->curlet);
  if (!is_slot(slot)) return false;
  zv_pointer v = slot_value(slot);
  return type(v) == T_SYNTAX && syntax_opcode(v) == OP_SET;
}

/* The slot of the target of (set! x expr) when a store into it may be
 * compiled: a bound variable, neither immutable nor with a setter, whose
 * value has type t. */
static zv_pointer set_target(zv_scheme *sc, zv_pointer x, uint8_t t) {
  if (!is_pair(cdr(x)) || !is_pair(cdr(cdr(x))) || !is_null(cdr(cdr(cdr(x))))) return nullptr;
  zv_pointer sym = car(cdr(x));
  if (!is_symbol(sym)) return nullptr;
  zv_pointer slot = lookup_slot_from(sym, sc->curlet);
  if (!is_slot(slot) || is_immutable(slot) || slot_has_setter(slot) || type(slot_value(slot)) != t) return nullptr;
  return slot;
}

/* The value took one record, (+ y k) of an integer variable and constant:
 * the store takes it over and gives the record back. */
static bool set_i_i_f_combinable(zv_scheme *sc, opt_info *opc) {
  if (sc->pc < 2 || sc->opts[sc->pc - 2] != opc) return false;
  opt_info *child = sc->opts[sc->pc - 1];
  if (child->v[CELL_EVALUATOR].fi != opt_i_ii_sc_add) return false;
  opc->v[3] = child->v[II_ARG1];
  opc->v[2] = child->v[II_ARG2];
  opc->v[CELL_EVALUATOR].fi = opt_set_i_i_fo;
  pc_fallback(sc, sc->pc - 1);
  return true;
}

bool opt_int_set(zv_scheme *sc, zv_pointer x) {
  zv_pointer slot = set_target(sc, x, T_INTEGER);
  if (!slot) return false;
  int32_t start = sc->pc;
  opt_info *opc = alloc_opo(sc);
  if (!cell_effect_allowed(sc, opc)) {
    pc_fallback(sc, start);
    return false;
  }
  opc->v[SET_SLOT].p = slot;
  opc->v[SET_CHILD].o1 = sc->opts[sc->pc];
  if (!int_optimize(sc, cdr(cdr(x)))) {
    pc_fallback(sc, start);
    return false;
  }
  if (set_i_i_f_combinable(sc, opc)) return true;
  opc->v[SET_CHILD_F].fi = opc->v[SET_CHILD].o1->v[CELL_EVALUATOR].fi;
  opc->v[CELL_EVALUATOR].fi = has_flag(slot_value(slot), T_MUTABLE) ? opt_set_i_i_fm : opt_set_i_i_f;
  return true;
}

bool opt_float_set(zv_scheme *sc, zv_pointer x) {
  zv_pointer slot = set_target(sc, x, T_REAL);
  if (!slot) return false;
  int32_t start = sc->pc;
  opt_info *opc = alloc_opo(sc);
  if (!cell_effect_allowed(sc, opc) || !float_value_is_real(sc, car(cdr(cdr(x))))) {
    pc_fallback(sc, start);
    return false;
  }
  opc->v[SET_SLOT].p = slot;
  opc->v[SET_CHILD].o1 = sc->opts[sc->pc];
  if (!float_optimize(sc, cdr(cdr(x)))) {
    pc_fallback(sc, start);
    return false;
  }
  opc->v[SET_CHILD_F].fd = opc->v[SET_CHILD].o1->v[CELL_EVALUATOR].fd;
  opc->v[CELL_EVALUATOR].fd = has_flag(slot_value(slot), T_MUTABLE) ? opt_set_d_d_fm : opt_set_d_d_f;
  return true;
}

/* ---- set! as an object cell ----
 * (set! var value) and (set! (obj index ...) value), each the root of its
 * chain. A variable's store checks, as the typed ones do, that the slot is
 * still plain; an element's store goes through the guarded stores of the
 * element cells. A variable keeps the kind of value it had when the chain
 * was compiled: a store that could change an integer or real variable into
 * something else is refused, and so is one that would change a vector,
 * string, hash table, let or iterator variable into another kind. */

/* A mutable number (a loop's private counter) is stored as a copy: the
 * variable must not change when the counter is next stepped. */
static inline zv_pointer unshared(zv_scheme *sc, zv_pointer x) {
  if (!has_flag(x, T_MUTABLE)) return x;
  if (type(x) == T_INTEGER) return make_integer(sc, integer(x));
  if (type(x) == T_REAL) return make_real(sc, real(x));
  return x;
}

__attribute__((always_inline)) static inline zv_pointer set_p_store(opt_info *o, zv_pointer value) {
  zv_pointer slot = o->v[SETP_SLOT].p;
  if (!slot_still_plain(o, slot)) return o->sc->F;
  store(o->sc, slot, value);
  return value;
}

zv_pointer opt_set_p_c(opt_info *o) { return set_p_store(o, o->v[SETP_SOURCE].p); }

zv_pointer opt_set_p_i_s(opt_info *o) {
  zv_pointer x = slot_value(o->v[SETP_SOURCE].p);
  if (!is_t_integer(x)) {
    cell_bail(o->sc);
    return o->sc->F;
  }
  return set_p_store(o, unshared(o->sc, x));
}

zv_pointer opt_set_p_d_s(opt_info *o) {
  zv_pointer x = slot_value(o->v[SETP_SOURCE].p);
  if (!is_t_real(x)) {
    cell_bail(o->sc);
    return o->sc->F;
  }
  return set_p_store(o, unshared(o->sc, x));
}

zv_pointer opt_set_p_i_f(opt_info *o) {
  zv_int n = o->v[SETP_CHILD_F].fi(o->v[SETP_CHILD].o1);
  if (cell_bailed(o->sc)) return o->sc->F;
  return set_p_store(o, make_integer(o->sc, n));
}

zv_pointer opt_set_p_d_f(opt_info *o) {
  zv_double x = o->v[SETP_CHILD_F].fd(o->v[SETP_CHILD].o1);
  if (cell_bailed(o->sc)) return o->sc->F;
  return set_p_store(o, make_real(o->sc, x));
}

/* The same for the commonest float child, a variable plus a child cell:
 * called directly rather than through the record. */
zv_pointer opt_set_p_d_f_sf_add(opt_info *o) {
  zv_double x = opt_d_dd_sf_add(o->v[SETP_CHILD].o1);
  if (cell_bailed(o->sc)) return o->sc->F;
  return set_p_store(o, make_real(o->sc, x));
}

zv_pointer opt_set_p_p_f(opt_info *o) {
  zv_pointer x = o->v[SETP_CHILD_F].fp(o->v[SETP_CHILD].o1);
  if (cell_bailed(o->sc)) return o->sc->F;
  return set_p_store(o, unshared(o->sc, x));
}

/* (set! x (f a b)) and (set! x (f a k)) of integer variables a, b and an
 * integer constant k, the operation's record folded into the store's:
 * operands first, then the operation (a sum or difference that leaves the
 * integers bails, as its own cell does), then the store. */
template <bool B_IS_SLOT, int OP>
static inline zv_pointer set_p_i_fo(opt_info *o) {
  zv_int a = cell_slot_integer(o, o->v[SETP_FO_A].p);
  zv_int b = B_IS_SLOT ? cell_slot_integer(o, o->v[SETP_FO_B].p) : o->v[SETP_FO_B].i;
  if (cell_bailed(o->sc)) return o->sc->F;
  zv_int n = (OP == 1)   ? add_i_7ii_checked(o->sc, a, b)
             : (OP == 2) ? subtract_i_7ii_checked(o->sc, a, b)
                         : o->v[SETP_FO_FUNC].i_ii_f(a, b);
  if (cell_bailed(o->sc)) return o->sc->F;
  return set_p_store(o, make_integer(o->sc, n));
}

zv_pointer opt_set_p_i_fo(opt_info *o) { return set_p_i_fo<true, 0>(o); }
zv_pointer opt_set_p_i_fo_add(opt_info *o) { return set_p_i_fo<true, 1>(o); }
zv_pointer opt_set_p_i_fo1(opt_info *o) { return set_p_i_fo<false, 0>(o); }
zv_pointer opt_set_p_i_fo1_add(opt_info *o) { return set_p_i_fo<false, 1>(o); }
zv_pointer opt_set_p_i_fo1_sub(opt_info *o) { return set_p_i_fo<false, 2>(o); }

/* The value took exactly one record, the operation of two integer
 * variables or of a variable and a constant: the store takes over its
 * operands and gives the record back. */
static bool set_p_i_f_combinable(zv_scheme *sc, opt_info *opc) {
  if (sc->pc < 2 || sc->opts[sc->pc - 2] != opc) return false;
  opt_info *child = sc->opts[sc->pc - 1];
  cell_fi_t f = child->v[CELL_EVALUATOR].fi;
  cell_fp_t e;
  if (f == opt_i_ii_ss) e = opt_set_p_i_fo;
  else if (f == opt_i_ii_ss_add) e = opt_set_p_i_fo_add;
  else if (f == opt_i_ii_sc) e = opt_set_p_i_fo1;
  else if (f == opt_i_ii_sc_add) e = opt_set_p_i_fo1_add;
  else if (f == opt_i_ii_sc_sub) e = opt_set_p_i_fo1_sub;
  else return false;
  opc->v[SETP_FO_A] = child->v[II_ARG1];
  opc->v[SETP_FO_B] = child->v[II_ARG2];
  opc->v[SETP_FO_FUNC] = child->v[II_FUNC];
  opc->v[CELL_EVALUATOR].fp = e;
  pc_fallback(sc, sc->pc - 1);
  return true;
}

/* (set! x (+ (* (float-vector-ref u1 i1) x1) (* (float-vector-ref u2 i2)
 * x2))), or its difference, of a real variable x: the sum's record (its
 * operands in the words opt_d_mm_fff reads) folded into the store. */
zv_pointer opt_set_p_d_f_mm_add(opt_info *o) {
  zv_double x = opt_d_mm_fff(o);
  if (cell_bailed(o->sc)) return o->sc->F;
  return set_p_store(o, make_real(o->sc, x));
}
zv_pointer opt_set_p_d_f_mm_subtract(opt_info *o) { return opt_set_p_d_f_mm_add(o); }

/* The value took exactly one record, an opt_d_mm_fff of + or -: the store
 * takes over its operands and gives the record back. */
static bool set_p_d_f_combinable(zv_scheme *sc, opt_info *opc) {
  if (sc->pc < 2 || sc->opts[sc->pc - 2] != opc) return false;
  opt_info *child = sc->opts[sc->pc - 1];
  zv_d_dd_t f = child->v[MM_FUNC].d_dd_f;
  if (child->v[CELL_EVALUATOR].fd != opt_d_mm_fff || (f != add_d_dd && f != subtract_d_dd)) return false;
  for (int k = MM_FUNC; k <= MM_TERM2 + MM_REAL_FIRST; k++) opc->v[k] = child->v[k];
  opc->v[CELL_EVALUATOR].fp = (f == add_d_dd) ? opt_set_p_d_f_mm_add : opt_set_p_d_f_mm_subtract;
  pc_fallback(sc, sc->pc - 1);
  return true;
}

/* One of the type predicates that name numbers. */
static bool is_some_number(zv_scheme *sc, zv_pointer t) {
  return t == sc->is_integer_symbol || t == sc->is_float_symbol || t == sc->is_real_symbol ||
         t == sc->is_complex_symbol || t == sc->is_number_symbol || t == sc->is_rational_symbol;
}

/* The kinds whose variables the element and sequence cells read as that
 * kind: a store must not change them. Pairs and () may change into each
 * other. */
static bool kind_is_fixed(zv_pointer x) {
  switch (type(x)) {
  case T_STRING:
  case T_C_OBJECT:
  case T_VECTOR:
  case T_INT_VECTOR:
  case T_FLOAT_VECTOR:
  case T_BYTE_VECTOR:
  case T_HASH_TABLE:
  case T_LET:
  case T_ITERATOR: return true;
  default: return false;
  }
}

/* (set! x value) where x holds an integer or a real and value may leave it
 * holding something else: accepted only in the body of a counting loop
 * that this very form belongs to (sc->cell_loop, its end clause and body),
 * where x is no counter and is read at most once more in the end test and
 * body, as an object store. Every cell that reads x as a number tests its
 * kind and bails, and a store is the last thing its root does, so a later
 * form that finds x changed runs on the general path from there. The first
 * such check marks the loop (T_HIGH_C) and the later ones in it skip the
 * count. */
static bool check_type_uncertainty(zv_scheme *sc, opt_info *opc, zv_pointer sym, zv_pointer form, zv_pointer slot,
                                   int32_t start) {
  zv_pointer loop = sc->cell_loop;
  if (!loop || !is_pair(loop) || !is_pair(car(loop))) return false;
  zv_pointer x = slot_value(slot);
  if (has_flag(slot, T_STEP_END) || has_flag(x, T_MUTABLE)) return false;
  if (!has_flag(loop, T_HIGH_C) && tree_count_at_least(sc, form, loop, 0, 1) > 0 &&
      tree_count(sc, sym, car(car(loop)), tree_count(sc, sym, cdr(loop), 0)) > 2)
    return false;
  set_flag(loop, T_HIGH_C);
  pc_fallback(sc, start);
  opt_info *child = sc->opts[start];
  if (!cell_optimize_1(sc, cdr(cdr(form))) || sc->pc >= CELL_POOL_SIZE) return false;
  opc->v[SETP_CHILD].o1 = child;
  opc->v[SETP_CHILD_F].fp = child->v[CELL_EVALUATOR].fp;
  opc->v[CELL_EVALUATOR].fp = opt_set_p_p_f;
  return true;
}

static bool set_variable(zv_scheme *sc, opt_info *opc, zv_pointer sym, zv_pointer form) {
  zv_pointer valp = cdr(cdr(form));
  int32_t start = sc->pc;
  if (is_constant_symbol(sc, sym) || has_flag(sym, T_HAS_SETTER)) return false;
  zv_pointer slot = lookup_slot_from(sym, sc->curlet);
  if (!is_slot(slot) || is_immutable(slot) || slot_has_setter(slot) || type(slot_value(slot)) == T_SYNTAX)
    return false;
  opc->v[SETP_SLOT].p = slot;
  zv_pointer old = slot_value(slot), val = car(valp);
  opt_info *child = sc->opts[sc->pc];
  if (is_t_integer(old)) {
    zv_pointer src = opt_integer_symbol(sc, val);
    if (src) {
      opc->v[SETP_SOURCE].p = src;
      opc->v[CELL_EVALUATOR].fp = opt_set_p_i_s;
      return true;
    }
    if (is_symbol(val) || !int_optimize(sc, valp)) /* the store could change x's kind */
      return check_type_uncertainty(sc, opc, sym, form, slot, start);
    if (set_p_i_f_combinable(sc, opc)) return true;
    opc->v[SETP_CHILD].o1 = child;
    opc->v[SETP_CHILD_F].fi = child->v[CELL_EVALUATOR].fi;
    opc->v[CELL_EVALUATOR].fp = opt_set_p_i_f;
    return true;
  }
  if (is_t_real(old)) {
    if (is_t_real(val)) {
      opc->v[SETP_SOURCE].p = val;
      opc->v[CELL_EVALUATOR].fp = opt_set_p_c;
      return true;
    }
    zv_pointer src = opt_float_symbol(sc, val);
    if (src) {
      opc->v[SETP_SOURCE].p = src;
      opc->v[CELL_EVALUATOR].fp = opt_set_p_d_s;
      return true;
    }
    if (!is_pair(val) || !float_optimize(sc, valp)) return check_type_uncertainty(sc, opc, sym, form, slot, start);
    if (set_p_d_f_combinable(sc, opc)) return true;
    opc->v[SETP_CHILD].o1 = child;
    opc->v[SETP_CHILD_F].fd = child->v[CELL_EVALUATOR].fd;
    opc->v[CELL_EVALUATOR].fp = (child->v[CELL_EVALUATOR].fd == opt_d_dd_sf_add) ? opt_set_p_d_f_sf_add : opt_set_p_d_f;
    return true;
  }
  zv_pointer vtype = opt_arg_type(sc, valp), otype = zv_type_of(sc, old);
  if (is_some_number(sc, vtype) && !is_some_number(sc, otype)) return false;
  if (vtype != otype && kind_is_fixed(old)) return false;
  if (is_symbol(otype) && is_some_number(sc, otype)) return false; /* a ratio or complex variable */
  if (!cell_optimize(sc, valp)) return false;
  opc->v[SETP_CHILD].o1 = child;
  opc->v[SETP_CHILD_F].fp = child->v[CELL_EVALUATOR].fp;
  opc->v[CELL_EVALUATOR].fp = opt_set_p_p_f;
  return true;
}

/* (set! (obj index ...) value): obj a variable holding a list, string,
 * vector of any kind, hash table or let; the store is the one the general
 * path makes, through the guarded stores. */
static bool set_element(zv_scheme *sc, opt_info *opc, zv_pointer target, zv_pointer valp) {
  zv_pointer sym = car(target), indices = cdr(target);
  if (!is_symbol(sym) || !is_pair(indices)) return false;
  zv_int n = zv_list_length(sc, indices);
  if (n < 1 || n > 2) return false;
  zv_pointer slot = lookup_slot_from(sym, sc->curlet);
  if (!is_slot(slot)) return false;
  zv_pointer obj = slot_value(slot);
  if (is_immutable(obj) || has_methods(obj)) return false;
  opc->v[PIP_OBJ].p = slot;
  switch (type(obj)) {
  case T_PAIR:
    return n == 1 &&
           (list_increment_ok(sc, opc, target, car(valp)) || pip_cell(sc, opc, cell_store_list, indices, valp, true));
  case T_STRING:
    return n == 1 && opt_arg_type(sc, valp) == sc->is_char_symbol && pip_cell(sc, opc, cell_store_string, indices, valp, true);
  case T_VECTOR:
  case T_INT_VECTOR:
  case T_FLOAT_VECTOR:
  case T_BYTE_VECTOR:
    if (n != vector_ndims(obj)) return false;
    if (n == 1) return pip_cell(sc, opc, cell_store_vector, indices, valp, true);
    opc->v[PIIP_FUNC].obj = (void *)cell_store_vector_2;
    return p_piip_to_sx(sc, opc, indices, cdr(indices), valp, obj);
  case T_HASH_TABLE: return n == 1 && ppp_cell(sc, opc, cell_store_hash, indices, valp, false);
  case T_LET: return n == 1 && ppp_cell(sc, opc, cell_store_let, indices, valp, true);
  default: return false;
  }
}

bool opt_cell_set(zv_scheme *sc, zv_pointer form) {
  int32_t start = sc->pc;
  opt_info *opc = alloc_opo(sc);
  if (!cell_effect_allowed(sc, opc) || zv_list_length(sc, form) != 3) {
    pc_fallback(sc, start);
    return false;
  }
  zv_pointer target = car(cdr(form)), valp = cdr(cdr(form));
  bool ok = is_symbol(target) ? set_variable(sc, opc, target, form)
            : is_pair(target) ? set_element(sc, opc, target, valp)
                              : false;
  if (ok) return true;
  pc_fallback(sc, start);
  return false;
}
