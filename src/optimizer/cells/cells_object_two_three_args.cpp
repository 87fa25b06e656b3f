/* Object cells of calls with two or three object arguments through the
 * built-ins' typed implementations ((cons x y), (assq 'k alist),
 * (set-car! p (f q)), (* a b c), (list 1 2 3), (char-position #\a s i)),
 * the two-index implicit reads (m i j) and (lst i j), and the list
 * increment (set! (L i) (+ (L i) k)).
 *
 * A cell calls only an implementation that computes (or, as the root of a
 * chain where cell_effect_allowed says so, one that stores); it bails
 * before the call when an operand has methods (a method would run Scheme
 * code inside the chain) or when a bail came earlier, so the general path
 * then raises its own error. A fresh value made by a child waits in a
 * protection frame of its own while later children and the function run. */
#include "core/lets.h"
#include "core/protect.h"
#include "core/symbols.h"
#include "data/arith.h"
#include "data/chars.h"
#include "data/hash_tables.h"
#include "data/lists.h"
#include "data/numbers.h"
#include "data/sequences.h"
#include "data/vectors.h"
#include "eval/c_functions.h"
#include "optimizer/cells/cells.h"

#define BAILED(o) cell_bailed((o)->sc)
#define SLOT(o, k) slot_value((o)->v[k].p)
#define CHILD(o, rec, fn) (o)->v[fn].fp((o)->v[rec].o1)

/* x may be handed to a typed implementation: no bail so far, no methods. */
static inline bool plain_operand(opt_info *o, zv_pointer x) {
  if (BAILED(o)) return false;
  if (has_methods(x)) [[unlikely]] {
    cell_bail(o->sc);
    return false;
  }
  return true;
}

/* f of a and b; held (a fresh value, or null) waits in a frame while f runs. */
static inline zv_pointer pp_call(opt_info *o, zv_p_pp_t f, zv_pointer a, zv_pointer b, zv_pointer held) {
  if (!plain_operand(o, a) || !plain_operand(o, b)) return o->sc->F;
  if (!held) return f(o->sc, a, b);
  gc_hold(o->sc, held);
  zv_pointer r = f(o->sc, a, b);
  gc_unprotect_via_stack(o->sc);
  return r;
}

zv_pointer cell_pp_call(opt_info *o, zv_pointer a, zv_pointer b, zv_pointer held) {
  return pp_call(o, o->v[AX_FUNC].p_pp_f, a, b, held);
}

/* ---- two objects ---- */

zv_pointer opt_p_pp_cs(opt_info *o) { return pp_call(o, o->v[3].p_pp_f, o->v[2].p, SLOT(o, 1), nullptr); }
zv_pointer opt_p_pp_cc(opt_info *o) { return pp_call(o, o->v[3].p_pp_f, o->v[1].p, o->v[2].p, nullptr); }

/* set-car! and set-cdr! of a mutable pair inline; anything else gets the
 * implementation's own answer (its error). */
template <bool CAR>
static inline zv_pointer set_pair_field(opt_info *o, zv_pointer p, zv_pointer v, zv_pointer held) {
  if (BAILED(o)) return o->sc->F;
  if (is_pair(p) && !is_immutable(p)) {
    if (CAR)
      set_car(p, v);
    else
      set_cdr(p, v);
    return v;
  }
  return pp_call(o, CAR ? set_car_p_pp : set_cdr_p_pp, p, v, held);
}

zv_pointer opt_set_car_pp_ss(opt_info *o) { return set_pair_field<true>(o, SLOT(o, 1), SLOT(o, 2), nullptr); }

zv_pointer opt_p_pp_sf_add(opt_info *o) {
  zv_pointer a = SLOT(o, 1);
  zv_pointer b = CHILD(o, 4, 5);
  return pp_call(o, add_p_pp, a, b, b);
}
zv_pointer opt_p_pp_sf_sub(opt_info *o) {
  zv_pointer a = SLOT(o, 1);
  zv_pointer b = CHILD(o, 4, 5);
  return pp_call(o, subtract_p_pp, a, b, b);
}
zv_pointer opt_p_pp_sf_set_car(opt_info *o) {
  zv_pointer p = SLOT(o, 1);
  zv_pointer v = CHILD(o, 4, 5);
  return set_pair_field<true>(o, p, v, v);
}
zv_pointer opt_p_pp_sf_set_cdr(opt_info *o) {
  zv_pointer p = SLOT(o, 1);
  zv_pointer v = CHILD(o, 4, 5);
  return set_pair_field<false>(o, p, v, v);
}

/* The child runs before the variable is read. */
zv_pointer opt_p_pp_fs(opt_info *o) {
  zv_pointer a = CHILD(o, 4, 5);
  return pp_call(o, o->v[3].p_pp_f, a, SLOT(o, 1), a);
}
zv_pointer opt_p_pp_fs_vref(opt_info *o) {
  zv_pointer a = CHILD(o, 4, 5);
  return pp_call(o, vector_ref_p_pp, a, SLOT(o, 1), a);
}
/* The pair is made here; the child's value waits while it is allocated. */
zv_pointer opt_p_pp_fs_cons(opt_info *o) {
  zv_pointer a = CHILD(o, 4, 5);
  if (BAILED(o)) return o->sc->F;
  gc_hold(o->sc, a);
  zv_pointer r = cons(o->sc, a, SLOT(o, 1));
  gc_unprotect_via_stack(o->sc);
  return r;
}
zv_pointer opt_p_pp_fc(opt_info *o) {
  zv_pointer a = CHILD(o, 4, 5);
  return pp_call(o, o->v[3].p_pp_f, a, o->v[2].p, a);
}

/* The first value waits in a frame of its own while the second child runs
 * (it may make any number of cells), the second beside it while f runs. */
zv_pointer opt_p_pp_ff(opt_info *o) {
  zv_scheme *sc = o->sc;
  zv_pointer a = CHILD(o, 10, 11);
  if (BAILED(o)) return sc->F;
  gc_hold(sc, a);
  zv_pointer b = CHILD(o, 8, 9);
  zv_pointer r = pp_call(o, o->v[3].p_pp_f, a, b, b);
  gc_unprotect_via_stack(sc);
  return r;
}

/* An object child and an integer constant through the p_pi implementation. */
zv_pointer opt_p_pi_fc(opt_info *o) {
  zv_pointer a = CHILD(o, 4, 5);
  if (!plain_operand(o, a)) return o->sc->F;
  gc_hold(o->sc, a);
  zv_pointer r = o->v[3].p_pi_f(o->sc, a, o->v[2].i);
  gc_unprotect_via_stack(o->sc);
  return r;
}

/* The same with the child (g x) of a variable opened into the cell: v[1]
 * x's slot, v[4] g's p_p implementation. */
zv_pointer opt_p_pi_fco(opt_info *o) {
  zv_pointer x = SLOT(o, 1);
  if (!plain_operand(o, x)) return o->sc->F;
  zv_pointer a = o->v[4].p_p_f(o->sc, x);
  if (!plain_operand(o, a)) return o->sc->F;
  gc_hold(o->sc, a);
  zv_pointer r = o->v[3].p_pi_f(o->sc, a, o->v[2].i);
  gc_unprotect_via_stack(o->sc);
  return r;
}

/* The first argument took exactly one record, a one-argument call of a
 * variable: opc takes over its operands and gives the record back. */
static bool p_pi_fc_combinable(zv_scheme *sc, opt_info *opc) {
  if (sc->pc < 2 || sc->opts[sc->pc - 2] != opc) return false;
  opt_info *child = sc->opts[sc->pc - 1];
  if (child->v[CELL_EVALUATOR].fp != opt_p_p_s) return false;
  opc->v[4].p_p_f = child->v[2].p_p_f;
  opc->v[1].p = child->v[1].p;
  opc->v[CELL_EVALUATOR].fp = opt_p_pi_fco;
  pc_fallback(sc, sc->pc - 1);
  return true;
}

/* ---- cheaper searches for a constant key ----
 * Each stands for its function on a non-empty list and gives the
 * function's own answer (an error included) for anything else, whatever
 * the variable holds when the chain runs. */

static zv_pointer assq_of_list(zv_scheme *sc, zv_pointer k, zv_pointer x) {
  return is_pair(x) ? zv_assq(sc, k, x) : assq_p_pp(sc, k, x);
}
static zv_pointer memq_of_list(zv_scheme *sc, zv_pointer k, zv_pointer x) {
  return is_pair(x) ? zv_memq(sc, k, x) : memq_p_pp(sc, k, x);
}
static zv_pointer member_simple_of_list(zv_scheme *sc, zv_pointer k, zv_pointer x) {
  return is_pair(x) ? zv_memq(sc, k, x) : member_p_pp(sc, k, x);
}
static zv_pointer assoc_simple_of_list(zv_scheme *sc, zv_pointer k, zv_pointer x) {
  return (is_pair(x) && is_pair(car(x))) ? zv_assq(sc, k, x) : assoc_p_pp(sc, k, x);
}

static void *cheaper_search(void *func, zv_pointer key) {
  if (func == (void *)assq_p_pp) return (void *)assq_of_list;
  if (func == (void *)memq_p_pp) return (void *)memq_of_list;
  if (func == (void *)member_p_pp && t_simple_p[type(key)]) return (void *)member_simple_of_list;
  if (func == (void *)assoc_p_pp && t_simple_p[type(key)]) return (void *)assoc_simple_of_list;
  return func;
}

/* ---- the two-object compiler ---- */

static inline bool proper_quote(zv_scheme *sc, zv_pointer x) {
  return is_pair(x) && car(x) == sc->quote_symbol && is_pair(cdr(x)) && is_null(cdr(cdr(x))) && quote_is_the_syntax(sc);
}

/* A literal or a proper quote form as the constant it stands for; null for
 * a symbol or another pair. */
static zv_pointer constant_of(zv_scheme *sc, zv_pointer x) {
  if (proper_quote(sc, x)) return car(cdr(x));
  if (!is_pair(x) && !is_symbol(x)) return x;
  return nullptr;
}

static inline bool multidimensional(zv_pointer x) { return is_any_vector(x) && vector_ndims(x) > 1; }

/* A child compiled from holder p into the record at the pool index now:
 * its root goes to v[rec], its evaluator to v[rec + 1]. */
static bool child_into(zv_scheme *sc, opt_info *opc, int rec, zv_pointer p) {
  opt_info *root = sc->opts[sc->pc];
  if (!cell_optimize(sc, p)) return false;
  opc->v[rec].o1 = root;
  opc->v[rec + 1].fp = root->v[CELL_EVALUATOR].fp;
  return true;
}

bool p_pp_objects_ok(zv_scheme *sc, opt_info *opc, zv_pointer s_func, zv_pointer car_x, int32_t pstart,
                     bool *gave_up) {
  pc_fallback(sc, pstart);
  void *func = opt_func(s_func, o_p_pp);
  /* hash-table-ref and let-ref have cells of their own */
  if (!func || func == (void *)hash_table_ref_p_pp || func == (void *)zv_let_ref) return false;
  if (!cell_pure_impl(func) && !cell_effect_allowed(sc, opc)) return false;
  opc->v[3].obj = func;
  zv_pointer argp = cdr(car_x), a = car(argp), b = car(cdr(argp));
  if (is_symbol(a)) {
    zv_pointer slot = opt_simple_symbol(sc, a);
    if (!slot || multidimensional(slot_value(slot))) return false;
    opc->v[1].p = slot;
    if (is_symbol(b)) {
      zv_pointer sb = opt_simple_symbol(sc, b);
      if (!sb) return false;
      opc->v[2].p = sb;
      if (func == (void *)set_car_p_pp) {
        opc->v[CELL_EVALUATOR].fp = opt_set_car_pp_ss;
      } else {
        opc->v[AX_KIND].i = AX_KIND_CALL;
        opc->v[CELL_EVALUATOR].fp = opt_p_pp_ss;
      }
      return true;
    }
    if (zv_pointer c = constant_of(sc, b)) {
      opc->v[2].p = c;
      opc->v[AX_KIND].i = AX_KIND_CALL;
      opc->v[CELL_EVALUATOR].fp = opt_p_pp_sc;
      return true;
    }
    if (!child_into(sc, opc, 4, cdr(argp))) {
      pc_fallback(sc, pstart);
      *gave_up = true;
      return false;
    }
    opc->v[AX_KIND].i = AX_KIND_CALL;
    opc->v[CELL_EVALUATOR].fp = (func == (void *)add_p_pp)       ? opt_p_pp_sf_add
                   : (func == (void *)subtract_p_pp) ? opt_p_pp_sf_sub
                   : (func == (void *)set_car_p_pp)  ? opt_p_pp_sf_set_car
                   : (func == (void *)set_cdr_p_pp)  ? opt_p_pp_sf_set_cdr
                                                     : opt_p_pp_sf;
    return true;
  }
  zv_pointer ca = constant_of(sc, a);
  if (ca && !is_pair(b)) {
    if (!is_symbol(b)) {
      opc->v[1].p = ca;
      opc->v[2].p = b;
      opc->v[CELL_EVALUATOR].fp = opt_p_pp_cc;
      return true;
    }
    zv_pointer sb = opt_simple_symbol(sc, b);
    if (!sb) return false;
    opc->v[1].p = sb;
    opc->v[2].p = ca;
    if (is_pair(slot_value(sb))) opc->v[3].obj = cheaper_search(func, ca);
    opc->v[CELL_EVALUATOR].fp = opt_p_pp_cs;
    return true;
  }
  if (ca && proper_quote(sc, b)) {
    opc->v[1].p = ca;
    opc->v[2].p = car(cdr(b));
    opc->v[CELL_EVALUATOR].fp = opt_p_pp_cc;
    return true;
  }
  /* a call first, or a constant before a call: the first argument is a child */
  opt_info *first = sc->opts[sc->pc];
  if (!cell_optimize(sc, argp)) {
    pc_fallback(sc, pstart);
    *gave_up = true;
    return false;
  }
  if (is_symbol(b)) {
    zv_pointer sb = opt_simple_symbol(sc, b);
    if (!sb) {
      pc_fallback(sc, pstart);
      return false;
    }
    opc->v[1].p = sb;
    opc->v[CELL_EVALUATOR].fp = (func == (void *)vector_ref_p_pp) ? opt_p_pp_fs_vref
                   : (func == (void *)cons_p_pp)     ? opt_p_pp_fs_cons
                                                     : opt_p_pp_fs;
  } else if (is_t_integer(b) && opt_func(s_func, o_p_pi) && cell_pure_impl(opt_func(s_func, o_p_pi))) {
    opc->v[2].i = integer(b);
    opc->v[3].obj = opt_func(s_func, o_p_pi);
    opc->v[CELL_EVALUATOR].fp = opt_p_pi_fc;
    if (p_pi_fc_combinable(sc, opc)) return true;
  } else if (zv_pointer cb = constant_of(sc, b)) {
    opc->v[2].p = cb;
    opc->v[CELL_EVALUATOR].fp = opt_p_pp_fc;
  } else {
    if (!child_into(sc, opc, 8, cdr(argp))) {
      pc_fallback(sc, pstart);
      *gave_up = true;
      return false;
    }
    opc->v[10].o1 = first;
    opc->v[11].fp = first->v[CELL_EVALUATOR].fp;
    opc->v[CELL_EVALUATOR].fp = opt_p_pp_ff;
    return true;
  }
  opc->v[4].o1 = first;
  opc->v[5].fp = first->v[CELL_EVALUATOR].fp;
  return true;
}

/* ---- three objects ---- */

zv_pointer opt_p_ppp_sss(opt_info *o) {
  zv_pointer a = SLOT(o, 1), b = SLOT(o, 2), c = SLOT(o, 3);
  if (!plain_operand(o, a) || !plain_operand(o, b) || !plain_operand(o, c)) return o->sc->F;
  return o->v[4].p_ppp_f(o->sc, a, b, c);
}

/* The product of the first two, then of that and the third, whose error
 * names the third argument's place. */
zv_pointer opt_p_ppp_sss_mul(opt_info *o) {
  zv_scheme *sc = o->sc;
  zv_pointer a = SLOT(o, 1), b = SLOT(o, 2), c = SLOT(o, 3);
  if (!plain_operand(o, a) || !plain_operand(o, b) || !plain_operand(o, c)) return sc->F;
  return multiply_p_ppp(sc, a, b, c);
}

/* Each value waits in a frame of its own while the later children run. */
zv_pointer opt_p_ppp_fff(opt_info *o) {
  zv_scheme *sc = o->sc;
  zv_pointer a = CHILD(o, 10, 11);
  if (BAILED(o)) return sc->F;
  gc_hold(sc, a);
  zv_pointer r = sc->F;
  zv_pointer b = CHILD(o, 8, 9);
  if (!BAILED(o)) {
    gc_hold(sc, b);
    zv_pointer c = CHILD(o, 4, 5);
    if (plain_operand(o, a) && plain_operand(o, b) && plain_operand(o, c)) {
      gc_hold(sc, c);
      r = o->v[3].p_ppp_f(sc, a, b, c);
      gc_unprotect_via_stack(sc);
    }
    gc_unprotect_via_stack(sc);
  }
  gc_unprotect_via_stack(sc);
  return r;
}

/* A fresh list of three constants at every run. */
zv_pointer opt_list_3c(opt_info *o) {
  zv_scheme *sc = o->sc;
  zv_pointer l = cons(sc, o->v[4].p, sc->nil);
  gc_hold(sc, l);
  l = cons(sc, o->v[8].p, l);
  gc_unprotect_via_stack(sc);
  gc_hold(sc, l);
  l = cons(sc, o->v[10].p, l);
  gc_unprotect_via_stack(sc);
  return l;
}

/* The three-object implementations that compute only; a value with
 * methods leaves the call to the general path (the stores' null). */
template <zv_p_ppp_t F>
static zv_pointer plain_ppp(zv_scheme *sc, zv_pointer a, zv_pointer b, zv_pointer c) {
  if (has_methods(a) || has_methods(b) || has_methods(c)) return nullptr;
  return F(sc, a, b, c);
}

static cell_store_ppp_t pure_ppp(void *impl) {
  if (impl == (void *)add_p_ppp) return plain_ppp<add_p_ppp>;
  if (impl == (void *)multiply_p_ppp) return plain_ppp<multiply_p_ppp>;
  if (impl == (void *)list_p_ppp) return plain_ppp<list_p_ppp>;
  if (impl == (void *)append_p_ppp) return plain_ppp<append_p_ppp>;
  if (impl == (void *)vector_append_p_ppp) return plain_ppp<vector_append_p_ppp>;
  return nullptr;
}

bool p_ppp_objects_ok(zv_scheme *sc, opt_info *opc, zv_pointer s_func, zv_pointer car_x, bool *gave_up) {
  int32_t start = sc->pc;
  void *impl = opt_func(s_func, o_p_ppp);
  cell_store_ppp_t plain = pure_ppp(impl);
  if (!plain) return false;
  zv_pointer argp = cdr(car_x), a = car(argp), b = car(cdr(argp)), c = car(cdr(cdr(argp)));
  if (is_symbol(a)) {
    zv_pointer slot = opt_simple_symbol(sc, a);
    if (!slot || multidimensional(slot_value(slot))) return false;
    opc->v[1].p = slot;
    zv_pointer sb = is_symbol(b) ? opt_simple_symbol(sc, b) : nullptr;
    zv_pointer s3 = is_symbol(c) ? opt_simple_symbol(sc, c) : nullptr;
    if (sb && s3) {
      opc->v[2].p = sb;
      opc->v[3].p = s3;
      opc->v[4].obj = impl;
      opc->v[CELL_EVALUATOR].fp = (impl == (void *)multiply_p_ppp) ? opt_p_ppp_sss_mul : opt_p_ppp_sss;
      return true;
    }
    /* the other shapes are those of the hash-table store, through plain */
    if (ppp_cell(sc, opc, plain, cdr(argp), cdr(cdr(argp)), false)) return true;
    pc_fallback(sc, start);
    *gave_up = true;
    return false;
  }
  static const int rec[3] = {10, 8, 4};
  zv_pointer p = argp;
  for (int k = 0; k < 3; k++, p = cdr(p))
    if (!child_into(sc, opc, rec[k], p)) {
      pc_fallback(sc, start);
      *gave_up = true;
      return false;
    }
  opc->v[3].obj = impl;
  opc->v[CELL_EVALUATOR].fp = opt_p_ppp_fff;
  if (impl == (void *)list_p_ppp && opc->v[11].fp == opt_p_c && opc->v[9].fp == opt_p_c && opc->v[5].fp == opt_p_c) {
    opc->v[10].p = opc->v[10].o1->v[LEAF_VALUE].p;
    opc->v[8].p = opc->v[8].o1->v[LEAF_VALUE].p;
    opc->v[4].p = opc->v[4].o1->v[LEAF_VALUE].p;
    opc->v[CELL_EVALUATOR].fp = opt_list_3c;
  }
  return true;
}

/* ---- char-position from a constant character ---- */

zv_pointer opt_p_ppi_psf(opt_info *o) {
  zv_pointer s = SLOT(o, 1);
  zv_int i = o->v[5].fi(o->v[4].o1);
  if (!plain_operand(o, s)) return o->sc->F;
  return o->v[3].p_ppi_f(o->sc, o->v[2].p, s, i);
}
zv_pointer opt_p_ppi_psf_cpos(opt_info *o) {
  zv_pointer s = SLOT(o, 1);
  zv_int i = o->v[5].fi(o->v[4].o1);
  if (!plain_operand(o, s)) return o->sc->F;
  return char_position_p_ppi(o->sc, o->v[2].p, s, i);
}

bool p_ppi_ok(zv_scheme *sc, opt_info *opc, zv_pointer s_func, zv_pointer car_x) {
  int32_t start = sc->pc;
  void *impl = opt_func(s_func, o_p_ppi);
  if (!impl || !cell_pure_impl(impl)) return false;
  zv_pointer argp = cdr(car_x), ch = car(argp), s = car(cdr(argp));
  if (!is_character(ch) || !is_symbol(s)) return false;
  opt_info *child = sc->opts[sc->pc];
  if (!int_optimize(sc, cdr(cdr(argp)))) {
    pc_fallback(sc, start);
    return false;
  }
  zv_pointer slot = opt_simple_symbol(sc, s);
  if (!slot) {
    pc_fallback(sc, start);
    return false;
  }
  opc->v[1].p = slot;
  opc->v[2].p = ch;
  opc->v[3].obj = impl;
  opc->v[4].o1 = child;
  opc->v[5].fi = child->v[CELL_EVALUATOR].fi;
  opc->v[CELL_EVALUATOR].fp = (impl == (void *)char_position_p_ppi) ? opt_p_ppi_psf_cpos : opt_p_ppi_psf;
  return true;
}

/* ---- two-index implicit reads ----
 * (m i j) of a two-dimensional normal vector and (lst i j) of a list of
 * lists. The reads test everything they rely on and bail otherwise, so the
 * general path raises its error with its own text; the check-free read
 * stands only on a complete loop proof for both indices and still tests
 * the vector's kind and shape. */

/* Element (i, j) of a two-dimensional normal vector, or a bail. */
static zv_pointer vector_ref_2_or_bail(zv_scheme *sc, zv_pointer v, zv_int i, zv_int j) {
  if (type(v) == T_VECTOR && !has_methods(v) && vector_ndims(v) == 2) {
    vdims_t *d = vector_dimension_info(v);
    const zv_int *dims = vdims_dims(d);
    if (uint64_t(i) < uint64_t(dims[0]) && uint64_t(j) < uint64_t(dims[1]))
      return vector_elements(v)[i * vdims_offsets(d)[0] + j];
  }
  cell_bail(sc);
  return sc->F;
}

zv_pointer vector_ref_pii_sss_unchecked(opt_info *o) {
  zv_pointer v = SLOT(o, PII_OBJ);
  zv_int i = cell_slot_integer(o, o->v[PII_INDEX1].p);
  zv_int j = cell_slot_integer(o, o->v[PII_INDEX2].p);
  if (!BAILED(o) && type(v) == T_VECTOR && vector_ndims(v) == 2)
    return vector_elements(v)[i * vdims_offsets(vector_dimension_info(v))[0] + j];
  cell_bail(o->sc);
  return o->sc->F;
}

/* Element j of the list that is element i of lst, or a bail. */
zv_pointer opt_p_pii_sff_lref(opt_info *o) {
  zv_int i = o->v[PII_CHILD1_F].fi(o->v[PII_CHILD1].o1);
  zv_int j = o->v[PII_CHILD2_F].fi(o->v[PII_CHILD2].o1);
  zv_pointer p = SLOT(o, PII_OBJ);
  if (!BAILED(o)) {
    zv_int limit = o->sc->max_list_length;
    for (int level = 0; level < 2; level++) {
      zv_int n = level ? j : i;
      if (!is_pair(p) || has_methods(p) || n < 0 || n >= limit) break;
      for (zv_int k = 0; k < n && is_pair(p); k++) p = cdr(p);
      if (!is_pair(p)) break;
      p = car(p);
      if (level) return p;
    }
  }
  cell_bail(o->sc);
  return o->sc->F;
}

static bool two_index_children(zv_scheme *sc, opt_info *opc, zv_pointer indices) {
  opc->v[PII_CHILD1].o1 = sc->opts[sc->pc];
  if (!int_optimize(sc, indices)) return false;
  opc->v[PII_CHILD2].o1 = sc->opts[sc->pc];
  if (!int_optimize(sc, cdr(indices))) return false;
  opc->v[PII_CHILD1_F].fi = opc->v[PII_CHILD1].o1->v[CELL_EVALUATOR].fi;
  opc->v[PII_CHILD2_F].fi = opc->v[PII_CHILD2].o1->v[CELL_EVALUATOR].fi;
  return true;
}

bool p_implicit_two_ok(zv_scheme *sc, zv_pointer s_slot, zv_pointer car_x) {
  zv_pointer obj = slot_value(s_slot), indices = cdr(car_x);
  if (has_methods(obj)) return false;
  bool matrix = type(obj) == T_VECTOR && vector_ndims(obj) == 2;
  if (!matrix && !is_pair(obj)) return false;
  opt_info *opc = alloc_opo(sc);
  int32_t start = sc->pc;
  opc->v[PII_OBJ].p = s_slot;
  if (matrix) {
    zv_pointer s1 = opt_integer_symbol(sc, car(indices)), s2 = opt_integer_symbol(sc, car(cdr(indices)));
    if (s1 && s2) {
      opc->v[PII_INDEX1].p = s1;
      opc->v[PII_INDEX2].p = s2;
      opc->v[PII_FUNC].obj = (void *)vector_ref_2_or_bail;
      opc->v[CELL_EVALUATOR].fp = opt_p_pii_sss;
      const zv_int *dims = vdims_dims(vector_dimension_info(obj));
      if (cell_index_proven(sc, s1, car(car_x), dims[0]) && cell_index_proven(sc, s2, car(car_x), dims[1]))
        opc->v[CELL_EVALUATOR].fp = vector_ref_pii_sss_unchecked;
      return true;
    }
    if (two_index_children(sc, opc, indices)) {
      opc->v[PII_FUNC].obj = (void *)vector_ref_2_or_bail;
      opc->v[CELL_EVALUATOR].fp = opt_p_pii_sff;
      return true;
    }
  } else if (two_index_children(sc, opc, indices)) {
    opc->v[CELL_EVALUATOR].fp = opt_p_pii_sff_lref;
    return true;
  }
  pc_fallback(sc, start - 1);
  return false;
}

/* ---- implicit reads by any number of indices ----
 * (v i j k ...) of a vector of any kind with as many dimensions as indices,
 * and (lst i j k ...) of nested lists, as a generic call of the object and
 * its indices. The accessor reads only an element that the general path
 * would give: anything else (a sub-vector, an index of another type or out
 * of range, an object with methods) bails, and the general path answers. */

zv_pointer cell_implicit_ref(zv_scheme *sc, zv_pointer args) {
  zv_pointer obj = car(args), idx = cdr(args);
  if (is_any_vector(obj)) {
    vdims_t *d = vector_dimension_info(obj);
    zv_int rank = d ? vdims_rank(d) : 1, flat = 0, k = 0;
    if (rank < 2 || has_methods(obj)) goto bail;
    for (zv_pointer p = idx; is_pair(p); p = cdr(p), k++) {
      zv_pointer x = car(p);
      if (k >= rank || !is_t_integer(x) || uint64_t(integer(x)) >= uint64_t(vdims_dims(d)[k])) goto bail;
      flat += (k < rank - 1) ? integer(x) * vdims_offsets(d)[k] : integer(x);
    }
    if (k != rank || flat < 0 || flat >= vector_length(obj)) goto bail;
    switch (type(obj)) {
    case T_VECTOR: return vector_elements(obj)[flat];
    case T_INT_VECTOR: return make_integer(sc, int_vector_ints(obj)[flat]);
    case T_FLOAT_VECTOR: return make_real(sc, float_vector_floats(obj)[flat]);
    case T_BYTE_VECTOR: return make_integer(sc, byte_vector_bytes(obj)[flat]);
    default: goto bail;
    }
  }
  if (is_pair(obj)) {
    zv_pointer p = obj;
    for (; is_pair(idx); idx = cdr(idx)) {
      zv_pointer x = car(idx);
      if (!is_pair(p) || has_methods(p) || !is_t_integer(x) || integer(x) < 0 || integer(x) >= sc->max_list_length)
        goto bail;
      for (zv_int k = integer(x); k > 0 && is_pair(p); k--) p = cdr(p);
      if (!is_pair(p)) goto bail;
      p = car(p);
    }
    return p;
  }
bail:
  cell_bail(sc);
  return sc->F;
}

bool p_implicit_any_ok(zv_scheme *sc, zv_pointer s_slot, zv_pointer car_x, zv_int len) {
  zv_pointer obj = slot_value(s_slot);
  if (len < 3 || len > 10 || has_methods(obj)) return false;
  if (!is_pair(obj) && !(is_any_vector(obj) && vector_ndims(obj) == len - 1)) return false;
  opt_info *opc = alloc_opo(sc);
  int32_t start = sc->pc;
  opc->v[1].i = len;
  zv_int k = 0;
  zv_pointer p = car_x;
  for (; is_pair(p) && k < len; p = cdr(p), k++) {
    opc->v[3 + k].o1 = sc->opts[sc->pc];
    if (!cell_optimize(sc, p)) break;
  }
  if (!is_null(p) || k != len) {
    pc_fallback(sc, start - 1);
    return false;
  }
  opc->v[2].call = cell_implicit_ref;
  opc->v[CELL_EVALUATOR].fp = opt_p_call_any;
  return true;
}

/* ---- (set! (L i) (+ (L i) k)) ---- */

/* Adds k to element i of the list in place, with list-set!'s tests; a
 * bail for anything the general path would answer otherwise. */
zv_pointer list_increment_p_pip_unchecked(opt_info *o) {
  zv_scheme *sc = o->sc;
  zv_pointer lst = SLOT(o, PIP_OBJ);
  zv_int i = cell_slot_integer(o, o->v[PIP_INDEX].p);
  if (!BAILED(o) && is_pair(lst) && !is_immutable(lst) && !has_methods(lst) && i >= 0 && i < sc->max_list_length) {
    zv_pointer p = lst;
    for (zv_int k = 0; k < i && is_pair(p); k++) p = cdr(p);
    if (is_pair(p) && !is_immutable(p)) {
      zv_pointer x = car(p);
      if (is_number(x) && !has_methods(x)) {
        zv_pointer r = add_p_pp(sc, x, o->v[PIP_FUNC].p);
        set_car(p, r);
        return r;
      }
    }
  }
  cell_bail(sc);
  return sc->F;
}

/* target (L i) and value (+ (L i) k), + meaning the built-in, k an integer
 * constant and i a variable holding an integer; opc's v[PIP_OBJ] holds L's
 * slot. */
bool list_increment_ok(zv_scheme *sc, opt_info *opc, zv_pointer target, zv_pointer value) {
  zv_pointer i = car(cdr(target));
  if (!is_symbol(i) || !is_pair(value) || zv_list_length(sc, value) != 3) return false;
  zv_pointer plus = car(value), inner = car(cdr(value)), k = car(cdr(cdr(value)));
  if (plus != sc->add_symbol || !is_t_integer(k) || !is_pair(inner) || zv_list_length(sc, inner) != 2 ||
      car(inner) != car(target) || car(cdr(inner)) != i)
    return false;
  zv_pointer fslot = lookup_slot_from(plus, sc->curlet);
  if (!is_slot(fslot) || slot_value(fslot) != builtin_value(sc->add_symbol)) return false;
  zv_pointer islot = opt_integer_symbol(sc, i);
  if (!islot) return false;
  opc->v[PIP_INDEX].p = islot;
  opc->v[PIP_FUNC].p = k;
  opc->v[CELL_EVALUATOR].fp = list_increment_p_pip_unchecked;
  return true;
}
