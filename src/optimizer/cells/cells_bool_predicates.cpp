/* Boolean cells of one argument (a predicate applied to an integer, a
 * double or an object, read from a variable or computed by a child chain),
 * their compiler b_idp_ok, and the boolean and/or cells. A cell that calls
 * an implementation which may raise an error or run a method first checks
 * that no bail came and that its value carries no methods; otherwise it
 * bails and the general path gives the answer or the error. */
#include "core/lets.h"
#include "core/protect.h"
#include "data/arith.h"
#include "data/sequences.h"
#include "eval/eval_internal.h"
#include "optimizer/cells/cells.h"

/* ---- which implementations a cell may call ---- */

void *bool_impl(zv_scheme *sc, opt_info *opc, zv_pointer f, opt_func_t k) {
  void *impl = opt_func(f, k);
  if (!impl) return nullptr;
  return (cell_pure_impl(impl) || (!cell_builtin_impl(impl) && cell_effect_allowed(sc, opc))) ? impl : nullptr;
}

/* The implementation of kind k registered on the built-in bound at start-up
 * to the symbol field sym: some are inline functions of a header, whose
 * address only the registry knows. */
static void *builtin_impl(zv_scheme *sc, zv_pointer zv_scheme::*sym, opt_func_t k) {
  zv_pointer f = builtin_value(sc->*sym);
  return f ? opt_func(f, k) : nullptr;
}

/* ---- run-time checks ---- */

#define B_BAILED(o) cell_bailed((o)->sc)

/* x may be handed to an implementation that takes the interpreter: no bail
 * came before, and x has no methods (they would run Scheme code inside the
 * chain); else a bail. */
static inline bool callable_value(opt_info *o, zv_pointer x) {
  if (B_BAILED(o) || has_methods(x)) [[unlikely]] {
    cell_bail(o->sc);
    return false;
  }
  return true;
}

/* ---- one-argument cells ---- */

#define B1_SLOT_VALUE(o) slot_value((o)->v[B1_SLOT].p)
#define B1_P_CHILD_VALUE(o) (o)->v[B1_P_CHILD_F].fp((o)->v[B1_P_CHILD].o1)

/* A host's implementation may change state: nothing is called after a bail. */
bool opt_b_i_s(opt_info *o) {
  zv_int n = cell_slot_integer(o, o->v[B1_SLOT].p);
  return !B_BAILED(o) && o->v[B1_FUNC].b_i_f(n);
}
bool opt_b_d_s(opt_info *o) {
  zv_double x = cell_slot_real(o, o->v[B1_SLOT].p);
  return !B_BAILED(o) && o->v[B1_FUNC].b_d_f(x);
}
bool opt_b_p_s(opt_info *o) { return o->v[B1_FUNC].b_p_f(B1_SLOT_VALUE(o)); }

/* (if (not (pred var)) then): opt_b_p_s's predicate and slot in the root */
zv_pointer opt_if_nbp_s(opt_info *o) {
  if (o->v[IFN_P_FUNC].b_p_f(slot_value(o->v[IFN_P_SLOT].p))) return o->sc->unspecified;
  return o->v[IFN_THEN_F].fp(o->v[IFN_THEN].o1);
}

bool opt_b_7p_s(opt_info *o) {
  zv_pointer x = B1_SLOT_VALUE(o);
  return callable_value(o, x) && o->v[B1_FUNC].b_7p_f(o->sc, x);
}

bool opt_b_i_f(opt_info *o) {
  zv_int n = o->v[B1_CHILD_F].fi(o->v[B1_CHILD].o1);
  return !B_BAILED(o) && o->v[B1_FUNC].b_i_f(n);
}
bool opt_b_d_f(opt_info *o) {
  zv_double x = o->v[B1_CHILD_F].fd(o->v[B1_CHILD].o1);
  return !B_BAILED(o) && o->v[B1_FUNC].b_d_f(x);
}
bool opt_b_p_f(opt_info *o) {
  zv_pointer x = B1_P_CHILD_VALUE(o);
  return !B_BAILED(o) && o->v[B1_FUNC].b_p_f(x);
}

bool opt_b_7p_f(opt_info *o) {
  zv_pointer x = B1_P_CHILD_VALUE(o);
  if (!callable_value(o, x)) return false;
  /* the child's value may be fresh: it waits in a frame while f runs */
  gc_hold(o->sc, x);
  bool r = o->v[B1_FUNC].b_7p_f(o->sc, x);
  gc_unprotect_via_stack(o->sc);
  return r;
}

/* false for -0.0, 0.0 and NaN */
bool opt_b_d_s_is_positive(opt_info *o) { return cell_slot_real(o, o->v[B1_SLOT].p) > 0.0; }
bool opt_b_p_s_is_integer(opt_info *o) { return type(B1_SLOT_VALUE(o)) == T_INTEGER; }
bool opt_b_p_s_is_pair(opt_info *o) { return type(B1_SLOT_VALUE(o)) == T_PAIR; }
bool opt_b_p_f_is_string(opt_info *o) { return type(B1_P_CHILD_VALUE(o)) == T_STRING; }

/* The iterator's flag while the variable still holds an iterator; anything
 * else is left to the general path (its error, or its method). */
bool opt_b_7p_s_iter_at_end(opt_info *o) {
  zv_pointer x = B1_SLOT_VALUE(o);
  if (type(x) != T_ITERATOR) [[unlikely]] {
    cell_bail(o->sc);
    return false;
  }
  return !has_flag(x, T_ITER_OK);
}

/* (zero? (modulo i k)) for a constant k >= 2: a truncating remainder is 0
 * exactly when the modulo is. */
bool opt_zero_mod(opt_info *o) { return (cell_slot_integer(o, o->v[B1_SLOT].p) % o->v[B1_FUNC].i) == 0; }

/* ---- one-argument compiler ---- */

/* The integer form: a variable, a child chain, or zero of a modulo by a
 * constant folded into one record. False with pc anywhere past cur. */
static bool b_i_ok(zv_scheme *sc, opt_info *opc, zv_pointer car_x, void *impl) {
  zv_pointer a = car(cdr(car_x));
  opc->v[B1_FUNC].obj = impl;
  if (is_symbol(a)) {
    zv_pointer slot = opt_integer_symbol(sc, a);
    if (!slot) return false;
    opc->v[B1_SLOT].p = slot;
    opc->v[CELL_EVALUATOR].fb = opt_b_i_s;
    return true;
  }
  int32_t cur = sc->pc;
  opt_info *child = sc->opts[cur];
  if (!int_optimize(sc, cdr(car_x))) return false;
  if (car(car_x) == sc->is_zero_symbol && impl == builtin_impl(sc, &zv_scheme::is_zero_symbol, o_b_i) &&
      sc->pc == cur + 1 && child->v[CELL_EVALUATOR].fi == opt_i_ii_sc && child->v[II_FUNC].i_ii_f == modulo_i_ii_unchecked) {
    opc->v[B1_SLOT] = child->v[II_ARG1];
    opc->v[B1_FUNC] = child->v[II_ARG2];
    opc->v[CELL_EVALUATOR].fb = opt_zero_mod;
    pc_fallback(sc, cur);
    return true;
  }
  opc->v[B1_CHILD].o1 = child;
  opc->v[B1_CHILD_F].fi = child->v[CELL_EVALUATOR].fi;
  opc->v[CELL_EVALUATOR].fb = opt_b_i_f;
  return true;
}

/* The float form: a variable holding a real, or a float child; a float
 * chain stands only for a real value (see float_value_is_real). */
static bool b_d_ok(zv_scheme *sc, opt_info *opc, zv_pointer car_x, void *impl) {
  zv_pointer a = car(cdr(car_x));
  opc->v[B1_FUNC].obj = impl;
  if (is_symbol(a)) {
    zv_pointer slot = opt_float_symbol(sc, a);
    if (!slot) return false;
    opc->v[B1_SLOT].p = slot;
    opc->v[CELL_EVALUATOR].fb = (impl == builtin_impl(sc, &zv_scheme::is_positive_symbol, o_b_d)) ? opt_b_d_s_is_positive : opt_b_d_s;
    return true;
  }
  if (!float_value_is_real(sc, a)) return false;
  opt_info *child = sc->opts[sc->pc];
  if (!float_optimize(sc, cdr(car_x))) return false;
  opc->v[B1_CHILD].o1 = child;
  opc->v[B1_CHILD_F].fd = child->v[CELL_EVALUATOR].fd;
  opc->v[CELL_EVALUATOR].fb = opt_b_d_f;
  return true;
}

bool b_idp_ok(zv_scheme *sc, zv_pointer s_func, zv_pointer car_x, zv_pointer arg_type) {
  opt_info *opc = alloc_opo(sc);
  int32_t cur = sc->pc;
  void *impl;
  if (arg_type == sc->is_integer_symbol && (impl = bool_impl(sc, opc, s_func, o_b_i)) &&
      b_i_ok(sc, opc, car_x, impl))
    return true;
  pc_fallback(sc, cur);
  if (arg_type == sc->is_float_symbol && (impl = bool_impl(sc, opc, s_func, o_b_d)) && b_d_ok(sc, opc, car_x, impl))
    return true;
  pc_fallback(sc, cur);

  bool plain = true;
  impl = bool_impl(sc, opc, s_func, o_b_p);
  if (!impl) {
    plain = false;
    impl = bool_impl(sc, opc, s_func, o_b_7p);
    if (!impl) return false;
  }
  opc->v[B1_FUNC].obj = impl;
  zv_pointer a = car(cdr(car_x));
  if (is_symbol(a)) {
    zv_pointer slot = opt_simple_symbol(sc, a);
    if (!slot) return false;
    opc->v[B1_SLOT].p = slot;
    if (plain)
      opc->v[CELL_EVALUATOR].fb = (impl == (void *)zv_is_integer) ? opt_b_p_s_is_integer
                     : (impl == (void *)zv_is_pair)  ? opt_b_p_s_is_pair
                                                     : opt_b_p_s;
    else
      opc->v[CELL_EVALUATOR].fb = (impl == (void *)iterator_is_at_end_b_7p && is_iterator(slot_value(slot))) ? opt_b_7p_s_iter_at_end
                                                                                                : opt_b_7p_s;
    return true;
  }
  opt_info *child = sc->opts[sc->pc];
  if (!cell_optimize(sc, cdr(car_x))) return false;
  opc->v[B1_P_CHILD].o1 = child;
  opc->v[B1_P_CHILD_F].fp = child->v[CELL_EVALUATOR].fp;
  opc->v[CELL_EVALUATOR].fb = !plain ? opt_b_7p_f : (impl == (void *)zv_is_string) ? opt_b_p_f_is_string : opt_b_p_f;
  return true;
}

/* ---- and/or ----
 * The clauses run in order until one decides; the answer is a C truth
 * value, which is the general path's value too, since every clause is a
 * boolean chain. */

bool opt_and_bb(opt_info *o) {
  return o->v[AND2_CLAUSE1_F].fb(o->v[AND2_CLAUSE1].o1) && o->v[AND2_CLAUSE2_F].fb(o->v[AND2_CLAUSE2].o1);
}

bool opt_or_bb(opt_info *o) {
  return o->v[AND2_CLAUSE1_F].fb(o->v[AND2_CLAUSE1].o1) || o->v[AND2_CLAUSE2_F].fb(o->v[AND2_CLAUSE2].o1);
}

bool opt_and_any_b(opt_info *o) {
  for (zv_int i = 0; i < o->v[AND_COUNT].i; i++) {
    opt_info *c = o->v[AND_FIRST + i].o1;
    if (!c->v[CELL_EVALUATOR].fb(c)) return false;
  }
  return true;
}

bool opt_or_any_b(opt_info *o) {
  for (zv_int i = 0; i < o->v[AND_COUNT].i; i++) {
    opt_info *c = o->v[AND_FIRST + i].o1;
    if (c->v[CELL_EVALUATOR].fb(c)) return true;
  }
  return false;
}

/* Every clause must compile as a boolean chain; more than twelve clauses,
 * or a dotted clause list, is refused. */
bool opt_b_or_and(zv_scheme *sc, zv_pointer car_x, zv_int len, bool is_and) {
  opt_info *opc = alloc_opo(sc);
  zv_pointer p = cdr(car_x);
  if (len == 3) {
    opt_info *first = sc->opts[sc->pc];
    if (!bool_optimize_nw(sc, p)) return false;
    opt_info *second = sc->opts[sc->pc];
    if (!bool_optimize_nw(sc, cdr(p))) return false;
    opc->v[AND2_CLAUSE1].o1 = first;
    opc->v[AND2_CLAUSE1_F].fb = first->v[CELL_EVALUATOR].fb;
    opc->v[AND2_CLAUSE2].o1 = second;
    opc->v[AND2_CLAUSE2_F].fb = second->v[CELL_EVALUATOR].fb;
    opc->v[CELL_EVALUATOR].fb = is_and ? opt_and_bb : opt_or_bb;
    return true;
  }
  int i = 0;
  for (; is_pair(p) && i < AND_MAX_CLAUSES; p = cdr(p), i++) {
    opc->v[AND_FIRST + i].o1 = sc->opts[sc->pc];
    if (!bool_optimize_nw(sc, p)) return false;
  }
  if (!is_null(p)) return false;
  opc->v[AND_COUNT].i = i;
  opc->v[CELL_EVALUATOR].fb = is_and ? opt_and_any_b : opt_or_any_b;
  return true;
}

bool opt_b_and(zv_scheme *sc, zv_pointer car_x, zv_int len) { return opt_b_or_and(sc, car_x, len, true); }
bool opt_b_or(zv_scheme *sc, zv_pointer car_x, zv_int len) { return opt_b_or_and(sc, car_x, len, false); }
