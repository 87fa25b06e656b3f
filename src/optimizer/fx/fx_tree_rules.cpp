/* The let-relative rewrite rules for one holder (fx_tree_in): given the
 * variables that occupy the first three slots of the let the code runs in,
 * a holder's evaluator that finds a variable by search is replaced by the
 * variant that reads the slot directly (t, u, v), the global slot (g), or
 * starts the search at the outlet (o) when the let holds nothing else.
 *
 * Each block of rules belongs to one operation code of the expression and
 * is tried in order; the first rule that matches decides. A rule whose
 * evaluator is not available (its family off) leaves the holder and every
 * cache as they were. */
#include "optimizer/fx/fx_tree.h"

#include <initializer_list>

#include "core/lets.h"
#include "core/symbols.h"
#include "data/arith.h"
#include "data/chars.h"
#include "data/equal.h"
#include "data/lists.h"
#include "data/numbers.h"
#include "data/string_ops.h"
#include "data/vectors.h"
#include "eval/builtin_bodies.h"
#include "optimizer/typed_impls.h"
#include "optimizer/fx/fx_evaluators.h"
#include "optimizer/fx/fx_selection.h"

namespace {

/* One holder under the rules: its expression, its current evaluator and
 * the rewriting context. */
struct rule_ctx {
  // The interpreter whose symbols the rules compare heads with; with_fx needs it to install a
  // choice.
  zv_scheme *sc;
  // e is car(holder). The evaluator belongs to the holder cell and not to the expression, so the
  // rules replace it in holder and use e to read the shape.
  zv_pointer holder, e;
  // Read once when the context is built, so was() goes on answering for the evaluator the holder
  // had on entry, even after a rule has stored something in a nearby cell.
  zv_function f;
  // Null stands for a missing slot. No operand of an expression is null, so the rules for a
  // missing slot simply do not match.
  zv_pointer v1, v2, v3;
  // When true, a name that differs from v1, v2 and v3 may still be bound in this let. Starting its
  // search at the outlet would then skip its binding, so outer() answers false for every name.
  bool more;

  /* x is none of the let's variables, and the let holds no others. */
  bool outer(zv_pointer x) const { return !more && x != v1 && x != v2 && x != v3; }
  /* The holder's evaluator is g (an unavailable g matches nothing). */
  bool was(zv_function g) const { return g && f == g; }
  /* Installs g; false, with nothing changed, when g is not available. */
  bool give(zv_function g) const {
    // FX_IF_ON gives null for an evaluator whose family is off; the test keeps that null from
    // reaching the holder.
    if (!g) return false;
    // with_fx may refuse as well, so a rule that matched can still end in false, and walk_in then
    // goes on into the expression.
    return with_fx(sc, holder, g);
  }
};

/* One rule of a list: source evaluator gives target evaluator. */
struct swap {
  // Either side may be null. A null source matches nothing through was(), while a null target ends
  // the block with false and leaves the holder alone.
  zv_function from, to;
};

/* The rule of list t whose source is the holder's evaluator: installs its
 * target (when available) and sets *matched; false when none matched. */
bool by_list(const rule_ctx &c, std::initializer_list<swap> t, bool *matched) {
  // Entries are tried in the order written, and the first source that equals the evaluator ends
  // the search even if its target cannot be installed.
  for (const swap &s : t)
    if (c.was(s.from)) {
      *matched = true;
      // matched is already set here, so the caller can tell a rule that matched without effect
      // (stop, answer false) from a list without a match (go on to the next rule).
      return c.give(s.to);
    }
  // *matched is not written on this path, so the caller must set it to false beforehand, as
  // BY_LIST does.
  return false;
}

/* Tries the list and ends the block when one of its rules matched. */
#define BY_LIST(...)                                                                                                   \
  do {                                                                                                                 \
    bool matched_ = false;                                                                                             \
    bool given_ = by_list(c, {__VA_ARGS__}, &matched_);                                                                \
    if (matched_) return given_;                                                                                       \
  } while (0)

/* f was src: install dst (when available) and end the block. */
#define RULE(src, dst)                                                                                                 \
  do {                                                                                                                 \
    if (c.was(src)) return c.give(dst);                                                                                \
  } while (0)

/* ---- tests and stores ---- */

inline bool is_global_sym(zv_pointer x) { return is_symbol(x) && has_flag(x, T_GLOBAL); }
// The type test comes first because integer() reads the integer field of the cell. A real 1.0 is
// therefore not taken for 1.
inline bool int_is(zv_pointer x, zv_int n) { return is_t_integer(x) && integer(x) == n; }
// For an optimized call, opt2 is the C function chosen for it, so comparing it with a g_ function
// recognises a specialised call. This holds for the call cell only: in an argument holder opt2 is
// an evaluator or a cached value.
inline zv_function c_fn_of(zv_pointer call) { return reinterpret_cast<zv_function>(opt2(call)); }
// The cast only gives a function's address the type of an opt field. The result is not a cell and
// must not be read as one.
inline zv_pointer impl_cell(void *f) { return static_cast<zv_pointer>(f); }
inline bool impl_is(zv_pointer cached, void *f) { return static_cast<void *>(cached) == f; }
#define IMPL(f) reinterpret_cast<void *>(f)

/* The typed implementation of kind k of head h, while h keeps its built-in
 * value; null otherwise. */
void *offers(zv_pointer h, opt_func_t k) {
  // A redefined head must not go on running the built-in's code, so its typed implementation is
  // offered only while the symbol is unchanged.
  if (!symbol_is_unchanged(h)) return nullptr;
  // This is null too when the built-in has no implementation of kind k, so each caller has to test
  // the result before caching it.
  return opt_func(slot_value(global_slot(h)), k);
}

/* The fx of argument holder p is g (read without its has-fx mark; an
 * unavailable g matches nothing). */
inline bool fx_of_is(zv_pointer p, zv_function g) { return g && fx_proc(p) == g; }

/* A cache store into opt2 of an argument holder takes the place of its
 * evaluator, so the holder loses its has-fx mark. */
inline void store_opt2(zv_pointer p, zv_pointer v) {
  // The evaluator and the cached value share the opt2 field: after this store the argument can no
  // longer be computed through the holder, only by an evaluator of the whole call that knows what
  // the field now is.
  set_opt2(p, v);
  // With the marks left on, a later walk would take the cached value for an evaluator and hand the
  // holder to the rules.
  clear_flag(p, T_HAS_FX | T_HAS_GX);
}

/* x's value is an argument shape: (g y ...) with at least n arguments. */
bool is_call_with(zv_pointer p, int n) {
  // Guards the cadr and caddr reads of the callers. With n = 2, (g y z) and (g y z w) pass, while
  // (g y), (g y . z) and a symbol fail.
  if (!is_pair(p)) return false;
  zv_pointer a = cdr(p);
  for (int i = 0; i < n; i++, a = cdr(a))
    if (!is_pair(a)) return false;
  return true;
}

/* ---- the symbol holder ---- */

bool symbol_rules(const rule_ctx &c) {
  // Only the plain search is rewritten. A symbol holder that already reads a slot is left as it is
  // when a later pass brings other variables.
  if (!c.was(FX_IF_ON(fx_s))) return false;
  zv_pointer x = c.e;
  // The let's own variables are tried before the global test, since a local binding hides a global
  // one of the same name.
  if (x == c.v1) return c.give(FX_IF_ON(fx_t));
  if (x == c.v2) return c.give(FX_IF_ON(fx_u));
  if (x == c.v3) return c.give(FX_IF_ON(fx_v));
  if (is_global_sym(x)) return c.give(FX_IF_ON(fx_g));
  // The three comparisons above have excluded v1 to v3, so knowing that the let has no further
  // slots is enough to start at the outlet.
  if (!c.more) return c.give(FX_IF_ON(fx_o));
  return false;
}

/* ---- calls on symbols and constants ---- */

/* (h a) */
bool safe_c_s(const rule_ctx &c) {
  // The blocks below are chosen by the slot a occupies. Within a block the evaluator picks the
  // target, and an evaluator with no rule falls through to the final false.
  zv_scheme *sc = c.sc;
  zv_pointer h = car(c.e), args = cdr(c.e), a = car(args);
  if (a == c.v1) {
    RULE(FX_IF_ON(fx_c_s), FX_IF_ON(fx_c_t));
    // With the direct evaluator, opt2 of the argument list is the address of the typed
    // implementation. Comparing it with that of cddr_p_p recognises a cddr call without looking at
    // the head.
    if (c.was(FX_IF_ON(fx_c_s_direct)))
      return c.give(impl_is(opt2(args), IMPL(cddr_p_p)) ? FX_IF_ON(fx_cddr_t) : FX_IF_ON(fx_c_t_direct));
    BY_LIST({FX_IF_ON(fx_car_s), FX_IF_ON(fx_car_t)}, {FX_IF_ON(fx_cdr_s), FX_IF_ON(fx_cdr_t)}, {FX_IF_ON(fx_cddr_s), FX_IF_ON(fx_cddr_t)},
            {FX_IF_ON(fx_cadr_s), FX_IF_ON(fx_cadr_t)}, {FX_IF_ON(fx_not_s), FX_IF_ON(fx_not_t)}, {FX_IF_ON(fx_is_null_s), FX_IF_ON(fx_is_null_t)},
            {FX_IF_ON(fx_is_pair_s), FX_IF_ON(fx_is_pair_t)}, {FX_IF_ON(fx_is_symbol_s), FX_IF_ON(fx_is_symbol_t)},
            {FX_IF_ON(fx_is_eof_s), FX_IF_ON(fx_is_eof_t)}, {FX_IF_ON(fx_is_string_s), FX_IF_ON(fx_is_string_t)},
            {FX_IF_ON(fx_is_vector_s), FX_IF_ON(fx_is_vector_t)}, {FX_IF_ON(fx_is_integer_s), FX_IF_ON(fx_is_integer_t)},
            {FX_IF_ON(fx_is_procedure_s), FX_IF_ON(fx_is_procedure_t)}, {FX_IF_ON(fx_is_type_s), FX_IF_ON(fx_is_type_t)},
            {FX_IF_ON(fx_length_s), FX_IF_ON(fx_length_t)}, {FX_IF_ON(fx_real_part_s), FX_IF_ON(fx_real_part_t)},
            {FX_IF_ON(fx_imag_part_s), FX_IF_ON(fx_imag_part_t)});
  }
  if (a == c.v2) {
    /* by the head's name, once its typed implementation is known */
    auto by_name = [&]() -> zv_function {
      // Going by name is sound here because both users know the head still has its built-in value:
      // one has just had an implementation from offers, the other has a direct evaluator already.
      if (h == sc->cddr_symbol) return FX_IF_ON(fx_cddr_u);
      if (h == sc->is_positive_symbol) return FX_IF_ON(fx_is_positive_u);
      if (h == sc->is_zero_symbol) return FX_IF_ON(fx_is_zero_u);
      return FX_IF_ON(fx_c_u_direct);
    };
    // For (zero? y) with y in the second slot, offers yields the implementation of zero?, by_name
    // yields fx_is_zero_u, and the implementation is cached in args. A head without such an
    // implementation gets fx_c_u and no cache.
    if (c.was(FX_IF_ON(fx_c_s))) {
      void *pp = offers(h, o_p_p);
      if (!pp) return c.give(FX_IF_ON(fx_c_u));
      zv_function g = by_name();
      // This test must precede the store: store_opt2 overwrites the evaluator of the argument,
      // which is still needed if the call keeps its old evaluator.
      if (!g) return false;
      store_opt2(args, impl_cell(pp));
      return c.give(g);
    }
    // The implementation is cached already when the evaluator is a direct one, so only the
    // evaluator changes.
    if (c.was(FX_IF_ON(fx_c_s_direct))) return c.give(by_name());
    BY_LIST({FX_IF_ON(fx_cdr_s), FX_IF_ON(fx_cdr_u)}, {FX_IF_ON(fx_cadr_s), FX_IF_ON(fx_cadr_u)}, {FX_IF_ON(fx_cddr_s), FX_IF_ON(fx_cddr_u)},
            {FX_IF_ON(fx_car_s), FX_IF_ON(fx_car_u)}, {FX_IF_ON(fx_is_null_s), FX_IF_ON(fx_is_null_u)}, {FX_IF_ON(fx_is_type_s), FX_IF_ON(fx_is_type_u)},
            {FX_IF_ON(fx_is_pair_s), FX_IF_ON(fx_is_pair_u)}, {FX_IF_ON(fx_is_symbol_s), FX_IF_ON(fx_is_symbol_u)},
            {FX_IF_ON(fx_is_eof_s), FX_IF_ON(fx_is_eof_u)});
  }
  if (a == c.v3)
    BY_LIST({FX_IF_ON(fx_cdr_s), FX_IF_ON(fx_cdr_v)}, {FX_IF_ON(fx_is_null_s), FX_IF_ON(fx_is_null_v)}, {FX_IF_ON(fx_is_pair_s), FX_IF_ON(fx_is_pair_v)},
            {FX_IF_ON(fx_c_s), FX_IF_ON(fx_c_v)}, {FX_IF_ON(fx_c_s_direct), FX_IF_ON(fx_c_v_direct)});
  // Here a is known not to be in this let, so the search may begin one let further out. When more
  // is set this block is skipped and the full search stays.
  if (c.outer(a))
    BY_LIST({FX_IF_ON(fx_is_null_s), FX_IF_ON(fx_is_null_o)}, {FX_IF_ON(fx_car_s), FX_IF_ON(fx_car_o)}, {FX_IF_ON(fx_cdr_s), FX_IF_ON(fx_cdr_o)},
            {FX_IF_ON(fx_cadr_s), FX_IF_ON(fx_cadr_o)}, {FX_IF_ON(fx_cddr_s), FX_IF_ON(fx_cddr_o)}, {FX_IF_ON(fx_iterate_s), FX_IF_ON(fx_iterate_o)},
            {FX_IF_ON(fx_not_s), FX_IF_ON(fx_not_o)}, {FX_IF_ON(fx_c_s), FX_IF_ON(fx_c_o)}, {FX_IF_ON(fx_c_s_direct), FX_IF_ON(fx_c_o_direct)});
  return false;
}

/* (h a b) */
bool safe_c_ss(const rule_ctx &c) {
  // The order of the blocks settles calls that fit several: (h x y) with x first and y second is
  // decided by the a == v1 block, and the later blocks see it only if no rule there matched.
  zv_pointer a = cadr(c.e), b = caddr(c.e);
  if (a == c.v1) {
    // True when both operands sit in the first two slots. (+ x y) then goes from fx_add_ss to
    // fx_add_tu with no search left, while (+ x z) becomes fx_add_ts and z is still searched.
    bool tu = (b == c.v2);
    BY_LIST({FX_IF_ON(fx_c_ss), tu ? FX_IF_ON(fx_c_tu) : FX_IF_ON(fx_c_ts)},
            {FX_IF_ON(fx_c_ss_direct), tu ? FX_IF_ON(fx_c_tu_direct) : FX_IF_ON(fx_c_ts_direct)},
            {FX_IF_ON(fx_add_ss), tu ? FX_IF_ON(fx_add_tu) : FX_IF_ON(fx_add_ts)},
            {FX_IF_ON(fx_subtract_ss), tu ? FX_IF_ON(fx_subtract_tu) : FX_IF_ON(fx_subtract_ts)},
            {FX_IF_ON(fx_cons_ss), tu ? FX_IF_ON(fx_cons_tu) : FX_IF_ON(fx_cons_ts)});
    if (tu)
      BY_LIST({FX_IF_ON(fx_gt_ss), FX_IF_ON(fx_gt_tu)}, {FX_IF_ON(fx_lt_ss), FX_IF_ON(fx_lt_tu)}, {FX_IF_ON(fx_leq_ss), FX_IF_ON(fx_leq_tu)},
              {FX_IF_ON(fx_geq_ss), FX_IF_ON(fx_geq_tu)}, {FX_IF_ON(fx_multiply_ss), FX_IF_ON(fx_multiply_tu)},
              {FX_IF_ON(fx_num_eq_ss), FX_IF_ON(fx_num_eq_tu)}, {FX_IF_ON(fx_memq_ss), FX_IF_ON(fx_memq_tu)},
              {FX_IF_ON(fx_is_eq_ss), FX_IF_ON(fx_is_eq_tu)}, {FX_IF_ON(fx_vref_ss), FX_IF_ON(fx_vref_tu)});
    else {
      BY_LIST({FX_IF_ON(fx_multiply_ss), FX_IF_ON(fx_multiply_ts)}, {FX_IF_ON(fx_leq_ss), FX_IF_ON(fx_leq_ts)},
              {FX_IF_ON(fx_lt_ss), FX_IF_ON(fx_lt_ts)}, {FX_IF_ON(fx_vref_ss), FX_IF_ON(fx_vref_ts)});
      // The second operand takes the most direct read that is proven. For (= x n): n in the third
      // slot gives tv, a global n gives tg, an n outside a let without further slots gives to, and
      // with more set the search stays, ts.
      if (c.was(FX_IF_ON(fx_num_eq_ss)))
        return c.give(b == c.v3          ? FX_IF_ON(fx_num_eq_tv)
                      : is_global_sym(b) ? FX_IF_ON(fx_num_eq_tg)
                      : c.outer(b)       ? FX_IF_ON(fx_num_eq_to)
                                         : FX_IF_ON(fx_num_eq_ts));
      // The global test comes before outer() because a global symbol usually satisfies both, and
      // its slot can be read with no search at all.
      if (c.was(FX_IF_ON(fx_gt_ss)))
        return c.give(is_global_sym(b) ? FX_IF_ON(fx_gt_tg) : c.outer(b) ? FX_IF_ON(fx_gt_to) : FX_IF_ON(fx_gt_ts));
      if (c.was(FX_IF_ON(fx_geq_ss))) return c.give(c.outer(b) ? FX_IF_ON(fx_geq_to) : FX_IF_ON(fx_geq_ts));
      if (c.was(FX_IF_ON(fx_is_eq_ss))) return c.give(c.outer(b) ? FX_IF_ON(fx_is_eq_to) : FX_IF_ON(fx_is_eq_ts));
    }
    BY_LIST({FX_IF_ON(fx_lt_sg), FX_IF_ON(fx_lt_tg)}, {FX_IF_ON(fx_sqr_s), FX_IF_ON(fx_sqr_t)});
  }
  if (b == c.v1) {
    // The second operand is the first variable from here on, so the first operand decides between
    // the searched, global and outlet variants.
    BY_LIST({FX_IF_ON(fx_c_ss), FX_IF_ON(fx_c_st)}, {FX_IF_ON(fx_hash_table_ref_ss), FX_IF_ON(fx_hash_table_ref_st)},
            {FX_IF_ON(fx_cons_ss), FX_IF_ON(fx_cons_st)});
    // A global first operand gets its own variant; any other one is still found by search.
    if (c.was(FX_IF_ON(fx_c_ss_direct))) return c.give(is_global_sym(a) ? FX_IF_ON(fx_c_gt_direct) : FX_IF_ON(fx_c_st_direct));
    if (c.was(FX_IF_ON(fx_vref_ss)))
      return c.give(is_global_sym(a) ? FX_IF_ON(fx_vref_gt) : c.outer(a) ? FX_IF_ON(fx_vref_ot) : FX_IF_ON(fx_vref_st));
    if (a == c.v2) BY_LIST({FX_IF_ON(fx_gt_ss), FX_IF_ON(fx_gt_ut)}, {FX_IF_ON(fx_lt_ss), FX_IF_ON(fx_lt_ut)});
    if (c.was(FX_IF_ON(fx_geq_ss))) return c.give(c.outer(a) ? FX_IF_ON(fx_geq_ot) : FX_IF_ON(fx_geq_st));
    if (a == c.v2)
      BY_LIST({FX_IF_ON(fx_num_eq_ss), FX_IF_ON(fx_num_eq_ut)}, {FX_IF_ON(fx_add_ss), FX_IF_ON(fx_add_ut)},
              {FX_IF_ON(fx_subtract_ss), FX_IF_ON(fx_subtract_ut)});
  }
  if (a == c.v2) {
    BY_LIST({FX_IF_ON(fx_num_eq_ss), FX_IF_ON(fx_num_eq_us)}, {FX_IF_ON(fx_geq_ss), FX_IF_ON(fx_geq_us)},
            {FX_IF_ON(fx_add_ss), b == c.v3 ? FX_IF_ON(fx_add_uv) : FX_IF_ON(fx_add_us)}, {FX_IF_ON(fx_subtract_ss), FX_IF_ON(fx_subtract_us)});
    // No evaluator is tested here. With operands in the second and third slots, whatever the list
    // above did not name becomes the general fx_c_uv; (* y z) under fx_multiply_ss is such a case.
    if (b == c.v3) return c.give(FX_IF_ON(fx_c_uv));
  }
  if (a == c.v3) {
    RULE(FX_IF_ON(fx_num_eq_ss), FX_IF_ON(fx_num_eq_vs));
    if (b == c.v2) RULE(FX_IF_ON(fx_add_ss), FX_IF_ON(fx_add_vu));
    if (c.was(FX_IF_ON(fx_geq_ss))) return c.give(c.outer(b) ? FX_IF_ON(fx_geq_vo) : FX_IF_ON(fx_geq_vs));
  }
  return false;
}

/* fx_lt_t1, fx_lt_t2 or fx_lt_ti by the constant. */
inline zv_function lt_t_by_value(zv_pointer k) {
  // (< x 1) gets fx_lt_t1, (< x 2) gets fx_lt_t2 and (< x 7) gets fx_lt_ti. int_is checks the
  // type, so the function may be called with a constant that is no integer, as happens when the
  // rule list in safe_c_sc is built.
  return int_is(k, 1) ? FX_IF_ON(fx_lt_t1) : int_is(k, 2) ? FX_IF_ON(fx_lt_t2) : FX_IF_ON(fx_lt_ti);
}

/* (h a c), c a constant */
bool safe_c_sc(const rule_ctx &c) {
  zv_pointer args = cdr(c.e), a = car(args), k = cadr(args);
  // The call's function tells specialised comparisons apart when the evaluator alone does not, so
  // the rules below test sometimes one and sometimes the other.
  zv_function cf = c_fn_of(c.e);
  if (a == c.v1) {
    RULE(FX_IF_ON(fx_char_eq_sc), FX_IF_ON(fx_char_eq_tc));
    // This stands before the fx_c_sc rule, so a character comparison under the general evaluator
    // still gets the specialised variant.
    if (cf == g_char_equal_2) return c.give(FX_IF_ON(fx_char_eq_tc));
    // A holder with the general evaluator ends here. The function tests that follow are therefore
    // reached only by holders with some other evaluator.
    RULE(FX_IF_ON(fx_c_sc), FX_IF_ON(fx_c_tc));
    RULE(FX_IF_ON(fx_add_sf), FX_IF_ON(fx_add_tf));
    if (cf == g_less_xf) return c.give(FX_IF_ON(fx_lt_tf));
    if (cf == g_less_x0) return c.give(FX_IF_ON(fx_lt_t0));
    // The function says that the constant is compared as an integer, and its value then picks the
    // variant: 1 and 2 have their own.
    if (cf == g_less_xi) return c.give(lt_t_by_value(k));
    if (cf == g_geq_xf) return c.give(FX_IF_ON(fx_geq_tf));
    // (>= x 0) has a variant of its own; (>= x 3) takes fx_geq_ti.
    if (cf == g_geq_xi) return c.give(int_is(k, 0) ? FX_IF_ON(fx_geq_t0) : FX_IF_ON(fx_geq_ti));
    if (cf == g_leq_xi) return c.give(FX_IF_ON(fx_leq_ti));
    if (cf == g_greater_xi) return c.give(FX_IF_ON(fx_gt_ti));
    RULE(FX_IF_ON(fx_leq_si), FX_IF_ON(fx_leq_ti));
    RULE(FX_IF_ON(fx_gt_si), FX_IF_ON(fx_gt_ti));
    // In this shape the typed implementation is in opt3 of the argument list, so replacing it does
    // not disturb opt2 of the holder.
    if (c.was(FX_IF_ON(fx_c_sc_direct))) {
      zv_pointer impl = opt3(args);
      // An integer constant index is required: a vector-ref with another constant stays with the
      // general direct evaluator below.
      if (impl_is(impl, IMPL(vector_ref_p_pp)) && is_t_integer(k)) return c.give(FX_IF_ON(fx_vector_ref_tc));
      zv_function g = FX_IF_ON(fx_c_tc_direct);
      // The availability test comes before opt3 is changed, so a holder that keeps fx_c_sc_direct
      // also keeps the implementation it was chosen with.
      if (!g) return false;
      // (string-ref s 0) swaps the cached implementation for the one made for index 0; (string-ref
      // s 1) keeps string_ref_p_pp. Both run under fx_c_tc_direct, which has the same o_p_pp kind
      // to call.
      if (impl_is(impl, IMPL(string_ref_p_pp)) && int_is(k, 0))
        set_opt3(args, impl_cell(impl_of_kind<o_p_pp>(string_ref_p_p0)));
      return c.give(g);
    }
    if (c.was(FX_IF_ON(fx_c_si_direct))) {
      zv_pointer impl = opt3(args);
      if (impl_is(impl, IMPL(vector_ref_p_pi))) return c.give(FX_IF_ON(fx_vector_ref_tc));
      zv_function g = FX_IF_ON(fx_c_ti_direct);
      if (!g) return false;
      return c.give(g);
    }
    // lt_t_by_value(k) is computed whenever this list is built, but it is used only if the
    // evaluator is fx_lt_si.
    BY_LIST({FX_IF_ON(fx_is_eq_sc), FX_IF_ON(fx_is_eq_tc)}, {FX_IF_ON(fx_add_s1), FX_IF_ON(fx_add_t1)}, {FX_IF_ON(fx_add_si), FX_IF_ON(fx_add_ti)},
            {FX_IF_ON(fx_subtract_s1), FX_IF_ON(fx_subtract_t1)}, {FX_IF_ON(fx_subtract_si), FX_IF_ON(fx_subtract_ti)},
            {FX_IF_ON(fx_subtract_sf), FX_IF_ON(fx_subtract_tf)}, {FX_IF_ON(fx_multiply_sf), FX_IF_ON(fx_multiply_tf)},
            {FX_IF_ON(fx_lt_si), lt_t_by_value(k)}, {FX_IF_ON(fx_num_eq_si), FX_IF_ON(fx_num_eq_ti)},
            {FX_IF_ON(fx_num_eq_s0), FX_IF_ON(fx_num_eq_t0)}, {FX_IF_ON(fx_memq_sc), FX_IF_ON(fx_memq_tc)});
  }
  // An evaluator without an entry here keeps its search, which stays correct and is only slower.
  if (a == c.v2)
    BY_LIST({FX_IF_ON(fx_c_sc), FX_IF_ON(fx_c_uc)}, {FX_IF_ON(fx_num_eq_s0), FX_IF_ON(fx_num_eq_u0)}, {FX_IF_ON(fx_num_eq_si), FX_IF_ON(fx_num_eq_ui)},
            {FX_IF_ON(fx_add_s1), FX_IF_ON(fx_add_u1)}, {FX_IF_ON(fx_subtract_s1), FX_IF_ON(fx_subtract_u1)},
            {FX_IF_ON(fx_subtract_si), FX_IF_ON(fx_subtract_ui)}, {FX_IF_ON(fx_multiply_si), FX_IF_ON(fx_multiply_ui)},
            {FX_IF_ON(fx_is_eq_sc), FX_IF_ON(fx_is_eq_uc)}, {FX_IF_ON(fx_leq_si), FX_IF_ON(fx_leq_ui)}, {FX_IF_ON(fx_gt_si), FX_IF_ON(fx_gt_ui)});
  if (a == c.v3)
    BY_LIST({FX_IF_ON(fx_num_eq_s0), FX_IF_ON(fx_num_eq_v0)}, {FX_IF_ON(fx_num_eq_si), FX_IF_ON(fx_num_eq_vi)}, {FX_IF_ON(fx_add_s1), FX_IF_ON(fx_add_v1)},
            {FX_IF_ON(fx_subtract_s1), FX_IF_ON(fx_subtract_v1)}, {FX_IF_ON(fx_leq_si), FX_IF_ON(fx_leq_vi)}, {FX_IF_ON(fx_c_sc), FX_IF_ON(fx_c_vc)});
  // Only these two evaluators have a variant that starts at the outlet; any other call on an outer
  // variable keeps the full search.
  if (c.outer(a)) BY_LIST({FX_IF_ON(fx_num_eq_si), FX_IF_ON(fx_num_eq_oi)}, {FX_IF_ON(fx_c_sc), FX_IF_ON(fx_c_oc)});
  return false;
}

/* (h c a) */
bool safe_c_cs(const rule_ctx &c) {
  zv_pointer h = car(c.e), args = cdr(c.e), a = cadr(args);
  if (a == c.v1) {
    // cons is decided by its head alone, whatever the evaluator. fx_matches also requires the
    // symbol to be unchanged, so a redefined cons goes on to the general rules.
    if (fx_matches(h, c.sc->cons_symbol)) return c.give(FX_IF_ON(fx_cons_ct));
    if (c.was(FX_IF_ON(fx_c_cs))) {
      // With a typed implementation the direct variant is used and the address cached; without one
      // the call gets fx_c_ct, which needs no cache.
      void *pp = offers(h, o_p_pp);
      if (!pp) return c.give(FX_IF_ON(fx_c_ct));
      zv_function g = FX_IF_ON(fx_c_ct_direct);
      if (!g) return false;
      // The function chosen for this call has a direct counterpart of its own, which takes the
      // place of the implementation offered for the head.
      if (c_fn_of(c.e) == g_tree_set_memq_1) pp = impl_of_kind<o_p_pp>(tree_set_memq_direct_p_pp);
      // opt3 is used and not opt2, so the constant's holder keeps its evaluator and its mark.
      set_opt3(args, impl_cell(pp));
      return c.give(g);
    }
  }
  if (a == c.v2) RULE(FX_IF_ON(fx_c_cs), FX_IF_ON(fx_c_cu));
  return false;
}

/* (h a b c) */
bool safe_c_sss(const rule_ctx &c) {
  zv_pointer h = car(c.e), a = cadr(c.e), b = caddr(c.e), k = car(cdddr(c.e));
  // For (h x y z) with x and y in the first two slots, a z in the third gives fx_c_tuv, and any
  // other third argument is searched by fx_c_tus.
  if (a == c.v1 && b == c.v2 && (c.was(FX_IF_ON(fx_c_sss)) || c.was(FX_IF_ON(fx_c_sss_direct))))
    return c.give(k == c.v3 ? FX_IF_ON(fx_c_tuv) : FX_IF_ON(fx_c_tus));
  if (b == c.v1) {
    // (vector-set! v i w) with i as first variable: both v and w must lie outside the let for
    // fx_vset_oto. If either is local, or more is set, they are searched by fx_vset_sts.
    if (fx_matches(h, c.sc->vector_set_symbol)) return c.give(c.outer(a) && c.outer(k) ? FX_IF_ON(fx_vset_oto) : FX_IF_ON(fx_vset_sts));
    return c.give(FX_IF_ON(fx_c_sts));
  }
  return false;
}

/* (h a c b) */
bool safe_c_scs(const rule_ctx &c) {
  zv_pointer a = cadr(c.e), b = car(cdddr(c.e));
  if (a == c.v1) {
    RULE(FX_IF_ON(fx_c_scs), FX_IF_ON(fx_c_tcs));
    // In (h x c y) the third argument gets a slot read only if it is the second variable;
    // otherwise it is still searched.
    RULE(FX_IF_ON(fx_c_scs_direct), b == c.v2 ? FX_IF_ON(fx_c_tcu_direct) : FX_IF_ON(fx_c_tcs_direct));
  }
  return false;
}

/* (h a b c) */
bool safe_c_ssc(const rule_ctx &c) {
  // The operation code already fixes the shape (two symbols, then a constant), so the positions of
  // the two variables decide alone.
  if (cadr(c.e) == c.v1 && caddr(c.e) == c.v2) return c.give(FX_IF_ON(fx_c_tuc));
  return false;
}

/* (h c a b) */
bool safe_c_css(const rule_ctx &c) {
  if (caddr(c.e) == c.v1 && car(cdddr(c.e)) == c.v3) return c.give(FX_IF_ON(fx_c_ctv));
  return false;
}

/* ---- one nested call first ---- */

/* (h (g x)) */
bool safe_c_opsq(const rule_ctx &c) {
  zv_scheme *sc = c.sc;
  // inner is the nested call (g x). The operation code guarantees the shape, so g and x are read
  // without tests.
  zv_pointer h = car(c.e), args = cdr(c.e), inner = car(args), g = car(inner), x = cadr(inner);
  if (x == c.v1) {
    // These evaluators merge both calls into one step, as for (null? (cdr x)), so a single
    // replacement covers the nested variable too.
    BY_LIST({FX_IF_ON(fx_is_pair_car_s), FX_IF_ON(fx_is_pair_car_t)}, {FX_IF_ON(fx_is_pair_cdr_s), FX_IF_ON(fx_is_pair_cdr_t)},
            {FX_IF_ON(fx_is_pair_cadr_s), FX_IF_ON(fx_is_pair_cadr_t)}, {FX_IF_ON(fx_is_symbol_cadr_s), FX_IF_ON(fx_is_symbol_cadr_t)},
            {FX_IF_ON(fx_is_pair_cddr_s), FX_IF_ON(fx_is_pair_cddr_t)}, {FX_IF_ON(fx_is_null_cdr_s), FX_IF_ON(fx_is_null_cdr_t)},
            {FX_IF_ON(fx_is_null_cadr_s), FX_IF_ON(fx_is_null_cadr_t)}, {FX_IF_ON(fx_is_null_cddr_s), FX_IF_ON(fx_is_null_cddr_t)},
            {FX_IF_ON(fx_not_is_pair_s), FX_IF_ON(fx_not_is_pair_t)}, {FX_IF_ON(fx_not_is_null_s), FX_IF_ON(fx_not_is_null_t)},
            {FX_IF_ON(fx_not_is_symbol_s), FX_IF_ON(fx_not_is_symbol_t)}, {FX_IF_ON(fx_c_car_s), FX_IF_ON(fx_c_car_t)},
            {FX_IF_ON(fx_c_cdr_s), FX_IF_ON(fx_c_cdr_t)});
    // One searched evaluator serves every type test of a car; symbol? has a slot variant of its
    // own and the other heads share the general one.
    RULE(FX_IF_ON(fx_is_type_car_s), h == sc->is_symbol_symbol ? FX_IF_ON(fx_is_symbol_car_t) : FX_IF_ON(fx_is_type_car_t));
    if (c.was(FX_IF_ON(fx_c_opsq))) {
      void *hp = offers(h, o_p_p), *gp = offers(g, o_p_p);
      // The direct variant needs an implementation for both heads. If either is missing, both
      // calls go through their C functions, and no address is cached.
      zv_function to = (hp && gp) ? FX_IF_ON(fx_c_optq_direct) : FX_IF_ON(fx_c_optq);
      if (!to) return false;
      // Both targets are given the variable in opt1; the two addresses are stored only for the
      // direct one. All stores wait until the target is known to be available.
      set_opt1(args, c.v1);
      if (hp && gp) {
        store_opt2(args, impl_cell(hp));
        set_opt3(args, impl_cell(gp));
      }
      return c.give(to);
    }
    BY_LIST({FX_IF_ON(fx_is_type_opsq), FX_IF_ON(fx_is_type_optq)}, {FX_IF_ON(fx_not_opsq), FX_IF_ON(fx_not_optq)});
  }
  if (x == c.v2)
    BY_LIST({FX_IF_ON(fx_c_car_s), FX_IF_ON(fx_c_car_u)}, {FX_IF_ON(fx_not_is_null_s), FX_IF_ON(fx_not_is_null_u)},
            {FX_IF_ON(fx_not_is_pair_s), FX_IF_ON(fx_not_is_pair_u)}, {FX_IF_ON(fx_is_pair_cdr_s), FX_IF_ON(fx_is_pair_cdr_u)});
  if (x == c.v3) RULE(FX_IF_ON(fx_not_is_pair_s), FX_IF_ON(fx_not_is_pair_v));
  return false;
}

/* (h (g x y)) */
bool safe_c_opssq(const rule_ctx &c) {
  zv_pointer args = cdr(c.e), inner = car(args), x = cadr(inner), y = caddr(inner);
  if (c.was(FX_IF_ON(fx_c_opssq))) {
    // y is tested first, so (h (g x x)) with x as first variable takes fx_c_opstq.
    if (y == c.v1) return c.give(FX_IF_ON(fx_c_opstq));
    if (x == c.v1 && y == c.v2) return c.give(FX_IF_ON(fx_c_optuq));
    return false;
  }
  if (c.was(FX_IF_ON(fx_c_opssq_direct))) {
    if (x == c.v1 && y == c.v2) return c.give(FX_IF_ON(fx_c_optuq_direct));
    // (zero? (remainder n x)) with x first and n outside the let is recognised by the two cached
    // addresses, zero? in opt2 and remainder in opt3. If n is local or more is set, the general
    // direct variant is used.
    if (y == c.v1)
      return c.give(impl_is(opt2(args), IMPL(is_zero_p_p)) && impl_is(opt3(args), IMPL(remainder_p_pp)) && c.outer(x)
                        ? FX_IF_ON(fx_is_zero_remainder_o)
                        : FX_IF_ON(fx_c_opstq_direct));
    return false;
  }
  // (not (< y x)) with x first and y second becomes one comparison if the nested call runs
  // g_less_2; another nested function is called by fx_not_oputq and its result negated.
  if (c.was(FX_IF_ON(fx_not_opssq)) && x == c.v2 && y == c.v1)
    return c.give(c_fn_of(inner) == g_less_2 ? FX_IF_ON(fx_not_lt_ut) : FX_IF_ON(fx_not_oputq));
  return false;
}

/* (h (g x c)) */
bool safe_c_opscq(const rule_ctx &c) {
  zv_pointer inner = cadr(c.e), x = cadr(inner), k = caddr(inner);
  if (x != c.v1) return false;
  // (zero? (remainder x 3)) qualifies. A divisor of 0, 1 or below takes the general path, where
  // remainder itself deals with it, including the error for zero.
  bool zero_rem = c_fn_of(c.e) == g_is_zero && c_fn_of(inner) == g_remainder && is_t_integer(k) && integer(k) >= 2;
  return c.give(zero_rem ? FX_IF_ON(fx_is_zero_remainder_ti) : FX_IF_ON(fx_c_optcq));
}

/* ---- a nested call in the second place ---- */

/* (h a (g x)) */
bool safe_c_s_opsq(const rule_ctx &c) {
  // x is the variable of the nested call and a the outer one; the pair of slots they occupy
  // selects the rule.
  zv_pointer a = cadr(c.e), x = cadr(caddr(c.e));
  if (a == c.v1) {
    if (x == c.v2) {
      RULE(FX_IF_ON(fx_c_s_car_s), FX_IF_ON(fx_c_t_car_u));
      RULE(FX_IF_ON(fx_c_s_opsq_direct), FX_IF_ON(fx_c_t_opuq_direct));
    }
    if (x == c.v3) {
      RULE(FX_IF_ON(fx_add_s_car_s), FX_IF_ON(fx_add_t_car_v));
      RULE(FX_IF_ON(fx_c_s_car_s), FX_IF_ON(fx_c_t_car_v));
    }
    // This comes after the tests for the second and third slots, so it takes what is left: a is
    // read from its slot and the nested variable is still searched.
    RULE(FX_IF_ON(fx_c_s_opsq_direct), FX_IF_ON(fx_c_t_opsq_direct));
  }
  if (a == c.v2) {
    if (x == c.v1) RULE(FX_IF_ON(fx_add_s_car_s), FX_IF_ON(fx_add_u_car_t));
    if (x == c.v3) RULE(FX_IF_ON(fx_c_s_opsq_direct), FX_IF_ON(fx_c_u_opvq_direct));
  }
  // Here a lies in some other place and only the nested variable can be read directly.
  if (x == c.v1) RULE(FX_IF_ON(fx_c_s_car_s), FX_IF_ON(fx_c_s_car_t));
  return false;
}

/* (h a (g x y)) */
bool safe_c_s_opssq(const rule_ctx &c) {
  zv_pointer a = cadr(c.e), inner = caddr(c.e), x = cadr(inner), y = caddr(inner);
  if (y == c.v1 && c_fn_of(c.e) == g_vector_ref_2 && is_global_sym(a) && is_global_sym(x)) {
    zv_function g = FX_IF_ON(fx_vref_g_vref_gt);
    if (!g) return false;
    set_opt3(c.e, cdr(inner));
    return c.give(g);
  }
  if (y == c.v1) RULE(FX_IF_ON(fx_c_s_opssq_direct), FX_IF_ON(fx_c_s_opstq_direct));
  // Only the first operand and the nested call's last argument are read from slots; the nested
  // call's first argument is still found by search.
  if (a == c.v1 && y == c.v2) RULE(FX_IF_ON(fx_c_s_opssq_direct), FX_IF_ON(fx_c_t_opsuq_direct));
  return false;
}

/* (h a (g x c)) */
bool safe_c_s_opscq(const rule_ctx &c) {
  zv_pointer a = cadr(c.e), x = cadr(caddr(c.e));
  if (a == c.v1) {
    // (h x (g y 1)) with y second reads both variables from slots; with y elsewhere only x is read
    // so.
    RULE(FX_IF_ON(fx_c_s_opscq_direct), x == c.v2 ? FX_IF_ON(fx_c_t_opucq_direct) : FX_IF_ON(fx_c_t_opscq_direct));
    // The variant for an integer constant exists only with an outlet search, so outer() must hold
    // for the nested variable.
    if (c.outer(x)) RULE(FX_IF_ON(fx_c_s_opsiq_direct), FX_IF_ON(fx_c_t_opoiq_direct));
  }
  if (a == c.v2 && x == c.v1) RULE(FX_IF_ON(fx_c_s_opscq), FX_IF_ON(fx_c_u_optcq));
  return false;
}

/* ---- a nested call first, then a symbol or constant ---- */

/* (h (g x) b) */
bool safe_c_opsq_s(const rule_ctx &c) {
  zv_scheme *sc = c.sc;
  zv_pointer h = car(c.e), args = cdr(c.e), inner = car(args), g = car(inner), x = cadr(inner), b = cadr(args);
  if (x == c.v1) {
    // The call becomes direct only if both heads offer an implementation; the outer one goes into
    // opt2 of args and the nested one into opt3.
    if (c.was(FX_IF_ON(fx_c_opsq_s))) {
      void *hp = offers(h, o_p_pp), *gp = offers(g, o_p_p);
      if (!hp || !gp) return c.give(FX_IF_ON(fx_c_optq_s));
      zv_function to = FX_IF_ON(fx_c_optq_s_direct);
      if (!to) return false;
      // args is also the holder of the nested call, whose evaluator is overwritten here. That is
      // acceptable because the target computes the nested call itself from the cached addresses.
      store_opt2(args, impl_cell(hp));
      set_opt3(args, impl_cell(gp));
      return c.give(to);
    }
    RULE(FX_IF_ON(fx_c_opsq_s_direct), FX_IF_ON(fx_c_optq_s_direct));
    // (cons (car x) b) needs no addresses, only the variable in opt1; b is read from the third
    // slot if it is there and searched otherwise.
    if (c.was(FX_IF_ON(fx_cons_car_s_s))) {
      zv_function to = (b == c.v3) ? FX_IF_ON(fx_cons_car_t_v) : FX_IF_ON(fx_cons_car_t_s);
      if (!to) return false;
      set_opt1(args, c.v1);
      return c.give(to);
    }
  }
  if (x == c.v2 && b == c.v1) {
    // With y second and x first, (cons (car y) x) gets fx_cons_car_u_t, (cons (cdr y) x) gets
    // fx_cons_opuq_t, and a head other than cons gets the general direct variant.
    auto by_name = [&]() -> zv_function {
      if (h == sc->cons_symbol) return (g == sc->car_symbol) ? FX_IF_ON(fx_cons_car_u_t) : FX_IF_ON(fx_cons_opuq_t);
      return FX_IF_ON(fx_c_opuq_t_direct);
    };
    if (c.was(FX_IF_ON(fx_c_opsq_s))) {
      void *hp = offers(h, o_p_pp), *gp = offers(g, o_p_p);
      if (!hp || !gp) return c.give(FX_IF_ON(fx_c_opuq_t));
      zv_function to = by_name();
      if (!to) return false;
      store_opt2(args, impl_cell(hp));
      set_opt3(args, impl_cell(gp));
      return c.give(to);
    }
    // Nothing is cached on this path: only the way the two variables are read changes.
    if (c.was(FX_IF_ON(fx_c_opsq_s_direct)) || c.was(FX_IF_ON(fx_cons_car_s_s))) return c.give(by_name());
  }
  return false;
}

/* (h (g x) c) */
bool safe_c_opsq_c(const rule_ctx &c) {
  zv_pointer h = car(c.e), args = cdr(c.e), inner = car(args), g = car(inner), x = cadr(inner), k = cadr(args);
  if (x != c.v1) return false;
  RULE(FX_IF_ON(fx_is_eq_car_sq), FX_IF_ON(fx_is_eq_car_tq));
  // fx_c_optq_c is accepted too, so a holder that already reads the slot can still gain a direct
  // variant.
  if (!c.was(FX_IF_ON(fx_c_opsq_c)) && !c.was(FX_IF_ON(fx_c_optq_c))) return false;
  // Answering true without a change makes walk_in pass over this call, so the nested (g x) keeps
  // its evaluator as well.
  if (c_fn_of(c.e) == g_lint_let_ref) return true;
  zv_function plain = FX_IF_ON(fx_c_optq_c);
  void *hp = offers(h, o_p_pp), *gp = offers(g, o_p_p);
  if (hp && gp) {
    if (zv_function to = FX_IF_ON(fx_c_optq_c_direct)) {
      // A call that runs g_memq_2 caches the implementation made for that function and not the one
      // memq offers in general. Both addresses go into opt3 fields, one on the call and one on
      // args, so no evaluator is overwritten.
      set_opt3(c.e, impl_cell(c_fn_of(c.e) == g_memq_2 ? impl_of_kind<o_p_pp>(memq_2_p_pp) : hp));
      set_opt3(args, impl_cell(gp));
      return c.give(to);
    }
  } else if (is_t_integer(k)) {
    // Tried only when the first pair of implementations is incomplete and the constant is an
    // integer: g then yields a machine integer, which h takes together with the constant.
    void *gi = offers(g, o_i_7p), *hi = offers(h, o_p_ii);
    if (gi && hi) {
      if (zv_function to = FX_IF_ON(fx_c_optq_i_direct)) {
        set_opt3(c.e, impl_cell(hi));
        set_opt3(args, impl_cell(gi));
        return c.give(to);
      }
    }
  }
  // Reached when no direct variant could be used. The general slot variant needs no cache.
  if (plain) c.give(plain);
  return plain != nullptr;
}

/* (h (g x) c b) */
bool safe_c_opsq_cs(const rule_ctx &c) {
  // Both conditions must hold, the nested variable first and the last argument second, since the
  // target reads both from slots.
  if (cadr(cadr(c.e)) == c.v1 && car(cdddr(c.e)) == c.v2) RULE(FX_IF_ON(fx_c_opsq_cs), FX_IF_ON(fx_c_optq_cu));
  return false;
}

/* ---- two nested calls ---- */

/* (h (g x) (k y)) */
bool safe_c_opsq_opsq(const rule_ctx &c) {
  zv_scheme *sc = c.sc;
  if (!c.was(FX_IF_ON(fx_c_opsq_opsq_direct))) return false;
  zv_pointer args = cdr(c.e), in1 = car(args), in2 = cadr(args), g = car(in1), k = car(in2);
  zv_pointer x = cadr(in1), y = cadr(in2);
  // The same first variable on both sides, as in (h (g x) (k x)): one variable in opt1 serves both
  // nested calls.
  if (x == c.v1 && y == c.v1) {
    zv_function to = FX_IF_ON(fx_c_optq_optq_direct);
    if (!to) return false;
    set_opt1(args, c.v1);
    return c.give(to);
  }
  // Two car calls are merged wherever their variables live. (eq? (car x) (car y)) on the first two
  // slots gets the eq? variant, another head there gets fx_car_t_car_u, and other variables get
  // fx_car_s_car_s.
  if (g == k && g == sc->car_symbol) {
    zv_function to = (x == c.v1 && y == c.v2)
                         ? (impl_is(opt3(c.e), IMPL(is_eq_p_pp)) ? FX_IF_ON(fx_is_eq_car_car_tu) : FX_IF_ON(fx_car_t_car_u))
                         : FX_IF_ON(fx_car_s_car_s);
    if (!to) return false;
    // The variables themselves are cached here, x in opt1 and y in opt2, in place of addresses.
    // The holder of the first nested call thereby loses its evaluator.
    set_opt1(args, x);
    store_opt2(args, y);
    return c.give(to);
  }
  return false;
}

/* (h (g x) (k y z)) */
bool safe_c_opsq_opssq(const rule_ctx &c) {
  zv_scheme *sc = c.sc;
  if (!c.was(FX_IF_ON(fx_c_opsq_opssq))) return false;
  zv_pointer h = car(c.e), args = cdr(c.e), in1 = car(args), in2 = cadr(args);
  zv_pointer g = car(in1), x = cadr(in1), k = car(in2), y = cadr(in2), z = caddr(in2);
  // Without both variables of the second nested call in the first two slots, the holder is left
  // for the walk to go into.
  if (y != c.v1 || z != c.v2) return false;
  void *hp = offers(h, o_p_pp), *gp = offers(g, o_p_p), *kp = offers(k, o_p_pp);
  if (!hp || !gp || !kp) return false;
  // (= (car z) (+ x y)) with x, y, z in slots one to three is computed in one step, and likewise
  // with a minus. Comparing names is enough because offers has just shown all three heads to be
  // unchanged.
  bool fused = h == sc->num_eq_symbol && g == sc->car_symbol && x == c.v3 &&
               (k == sc->add_symbol || k == sc->subtract_symbol);
  zv_function to = !fused                  ? FX_IF_ON(fx_c_opsq_optuq_direct)
                   : (k == sc->add_symbol) ? FX_IF_ON(fx_num_eq_car_v_add_tu)
                                           : FX_IF_ON(fx_num_eq_car_v_subtract_tu);
  if (!to) return false;
  // Where each value goes is an agreement with the evaluators: h in opt3 of the call, g in opt2
  // and k in opt3 of args, the second variable in opt1 of args. A change here must be made in them
  // too.
  set_opt3(c.e, impl_cell(hp));
  store_opt2(args, impl_cell(gp));
  set_opt3(args, impl_cell(kp));
  set_opt1(args, c.v2);
  // Only the fused forms get the first variable in the second argument's holder, which then gives
  // up its evaluator; the general variant leaves that holder intact.
  if (fused) store_opt2(cdr(args), c.v1);
  return c.give(to);
}

/* (h (g x y) c) */
bool safe_c_opssq_c(const rule_ctx &c) {
  zv_scheme *sc = c.sc;
  zv_pointer h = car(c.e), inner = cadr(c.e), k = caddr(c.e), g = car(inner), x = cadr(inner), y = caddr(inner);
  if (!c.was(FX_IF_ON(fx_c_opssq_c)) || y != c.v1) return false;
  void *hp = offers(h, o_p_pp);
  if (!hp) return c.give(FX_IF_ON(fx_c_opstq_c));
  // (eq? (vector-ref v x) c) with v outside the let and x first is merged. A constant of type
  // T_UNSPECIFIED is kept out and takes the direct path below.
  if (h == sc->is_eq_symbol && type(k) != T_UNSPECIFIED && g == sc->vector_ref_symbol && c.outer(x))
    return c.give(FX_IF_ON(fx_is_eq_vref_opotq_c));
  zv_function to = FX_IF_ON(fx_c_opstq_c_direct);
  if (!to) return false;
  set_opt3(c.e, impl_cell(hp));
  return c.give(to);
}

/* (h (g x y) b) */
bool safe_c_opssq_s(const rule_ctx &c) {
  if (!c.was(FX_IF_ON(fx_vref_vref_ss_s))) return false;
  zv_pointer inner = cadr(c.e), x = cadr(inner), y = caddr(inner), b = caddr(c.e);
  // In (vector-ref (vector-ref m i) j) with m global and j first, the row index i starts at the
  // outlet if it is proven to be outside the let, and is searched in full otherwise.
  if (b == c.v1 && is_global_sym(x)) return c.give(c.outer(y) ? FX_IF_ON(fx_vref_vref_go_t) : FX_IF_ON(fx_vref_vref_gs_t));
  // The other supported layout has all three operands in slots, in the order they are written.
  if (x == c.v1 && y == c.v2 && b == c.v3) return c.give(FX_IF_ON(fx_vref_vref_tu_v));
  return false;
}

/* (h (g (k x)) b) */
bool safe_c_op_opsq_sq(const rule_ctx &c) {
  zv_pointer h = car(c.e);
  // For (not (g (k x))) the three nested cadr calls reach (g (k x)), then (k x), then x. Only not
  // has a merged variant, and only with x first.
  if (fx_matches(h, c.sc->not_symbol) && cadr(cadr(cadr(c.e))) == c.v1)
    return c.give(FX_IF_ON(fx_not_op_optq_sq));
  return false;
}

/* ---- fx-computed arguments ---- */

/* (string-ref x (- (string-length x) 1)) and (string-ref x (- (length x) 1)) with x var1. */
bool is_string_ref_last(const rule_ctx &c) {
  zv_scheme *sc = c.sc;
  zv_pointer arg2 = cddr(c.e), e2 = car(arg2);
  // The evaluator and the shape are checked before any deeper read, so cadr and caddr below cannot
  // run past the end of the list.
  if (!fx_of_is(arg2, FX_IF_ON(fx_c_opsq_c)) || !is_call_with(e2, 2)) return false;
  zv_pointer inner = cadr(e2);
  // For (string-ref s (- (string-length s) 1)) the nested variable must be the same first variable
  // and the constant exactly 1; (- (string-length s) 2) or the length of another string fails
  // here.
  if (!is_call_with(inner, 1) || cadr(inner) != c.v1 || !int_is(caddr(e2), 1)) return false;
  return car(c.e) == sc->string_ref_symbol && car(e2) == sc->subtract_symbol &&
         (car(inner) == sc->string_length_symbol || car(inner) == sc->length_symbol);
}

/* (h a e) */
bool safe_c_sa(const rule_ctx &c) {
  zv_pointer a = cadr(c.e);
  // The last-character form needs no computed index at all. Any other index expression is still
  // computed through its own evaluator by fx_c_ta.
  if (a == c.v1) return c.give(is_string_ref_last(c) ? FX_IF_ON(fx_string_ref_t_last) : FX_IF_ON(fx_c_ta));
  // A holder with the direct evaluator stays direct, so the implementation cached for it remains
  // in use.
  if (a == c.v2) return c.give(c.was(FX_IF_ON(fx_c_sa_direct)) ? FX_IF_ON(fx_c_ua_direct) : FX_IF_ON(fx_c_ua));
  return false;
}

/* (h e a) */
bool safe_c_as(const rule_ctx &c) {
  if (caddr(c.e) == c.v1) return c.give(FX_IF_ON(fx_c_at));
  return false;
}

/* (= (remainder (car x) y) 0), once its argument reads as (remainder (car u) t) */
bool safe_c_ac(const rule_ctx &c) {
  zv_pointer args = cdr(c.e), e1 = car(args);
  if (!c.was(FX_IF_ON(fx_c_ac)) && !c.was(FX_IF_ON(fx_c_ac_direct))) return false;
  // The zero is compared by identity with the shared int_zero cell, and the first argument must
  // already have the evaluator that reads its variables from the second and first slots.
  if (c_fn_of(c.e) != g_num_eq_xi || cadr(args) != int_zero || !fx_of_is(args, FX_IF_ON(fx_c_opuq_t_direct))) return false;
  if (!is_call_with(e1, 2) || car(e1) != c.sc->remainder_symbol) return false;
  zv_pointer inner = cadr(e1);
  // opt2 is a function only in an optimized call, so is_optimized must be asked before c_fn_of
  // reads it.
  if (!is_call_with(inner, 1) || !is_optimized(inner) || c_fn_of(inner) != g_car) return false;
  zv_function to = FX_IF_ON(fx_is_zero_remainder_car);
  if (!to) return false;
  return c.give(to);
}

/* (h a e), h a safe closure */
bool safe_closure_s_a(const rule_ctx &c) {
  if (cadr(c.e) == c.v1) RULE(FX_IF_ON(fx_safe_closure_s_a), FX_IF_ON(fx_safe_closure_t_a));
  return false;
}

/* ---- special forms ---- */

/* (and (pair? x) (pair? (cdr x)) (null? (cddr x))) and (pair? (cddr x)) in the last place */
bool and_3a(const rule_ctx &c) {
  if (!c.was(FX_IF_ON(fx_and_3a))) return false;
  // h1, h2 and h3 are the holders of the three clauses, p1, p2 and p3 their expressions.
  zv_pointer h1 = cdr(c.e), h2 = cdr(h1), h3 = cdr(h2), p1 = car(h1), p2 = car(h2), p3 = car(h3);
  if (!is_call_with(p1, 1) || cadr(p1) != c.v1) return false;
  // The first two clauses must be in the same state, both already reading the slot or both still
  // searching; a mixture is not rewritten.
  bool t_pair = fx_of_is(h1, FX_IF_ON(fx_is_pair_t)) && fx_of_is(h2, FX_IF_ON(fx_is_pair_cdr_t));
  bool s_pair = fx_of_is(h1, FX_IF_ON(fx_is_pair_s)) && fx_of_is(h2, FX_IF_ON(fx_is_pair_cdr_s));
  if (!t_pair && !s_pair) return false;
  zv_function len2 = FX_IF_ON(fx_len2_t), len3 = FX_IF_ON(fx_len3_t);
  if (!len2 && !len3) return false;
  set_opt1(h1, c.v1);
  // The evaluators tell which test a clause makes but not on which variable, so each clause is
  // checked to be about x as well.
  if (!is_call_with(p2, 1) || !is_call_with(cadr(p2), 1) || cadr(cadr(p2)) != c.v1) return false;
  if (!is_call_with(p3, 1) || !is_call_with(cadr(p3), 1) || cadr(cadr(p3)) != c.v1) return false;
  // Once x and its cdr are pairs, a null cddr means exactly two elements, as in (1 2).
  if (fx_of_is(h3, FX_IF_ON(fx_is_null_cddr_t)) || fx_of_is(h3, FX_IF_ON(fx_is_null_cddr_s))) return c.give(len2);
  // A pair as cddr means at least three elements: (1 2 3) passes and (1 2) does not.
  if (fx_of_is(h3, FX_IF_ON(fx_is_pair_cddr_t)) || fx_of_is(h3, FX_IF_ON(fx_is_pair_cddr_s))) return c.give(len3);
  return false;
}

/* (if x e1 e2) */
bool if_s_a_a(const rule_ctx &c) {
  // Only a test variable outside the let has a variant; a local one keeps the present evaluator,
  // and the walk goes on into the branches.
  if (c.outer(cadr(c.e))) return c.give(FX_IF_ON(fx_if_o_a_a));
  return false;
}

// Hands the expression to the block for its operation code. The code fixes the shape of the
// argument list, which is why the blocks read cadr, caddr and the rest without testing for pairs.
// A code without a block gives false, so the walk enters the subexpressions.
bool compound_rules(const rule_ctx &c) {
  switch (optimize_op(c.e)) {
  case HOP_SAFE_C_S: return safe_c_s(c);
  case HOP_SAFE_C_SS: return safe_c_ss(c);
  case HOP_SAFE_C_SC: return safe_c_sc(c);
  case HOP_SAFE_C_CS: return safe_c_cs(c);
  case HOP_SAFE_C_SSS: return safe_c_sss(c);
  case HOP_SAFE_C_SCS: return safe_c_scs(c);
  case HOP_SAFE_C_SSC: return safe_c_ssc(c);
  case HOP_SAFE_C_CSS: return safe_c_css(c);
  case HOP_SAFE_C_opSq: return safe_c_opsq(c);
  case HOP_SAFE_C_opSSq: return safe_c_opssq(c);
  case HOP_SAFE_C_opSCq: return safe_c_opscq(c);
  case HOP_SAFE_C_S_opSq: return safe_c_s_opsq(c);
  case HOP_SAFE_C_S_opSSq: return safe_c_s_opssq(c);
  case HOP_SAFE_C_S_opSCq: return safe_c_s_opscq(c);
  case HOP_SAFE_C_opSq_S: return safe_c_opsq_s(c);
  case HOP_SAFE_C_opSq_C: return safe_c_opsq_c(c);
  case HOP_SAFE_C_opSq_CS: return safe_c_opsq_cs(c);
  case HOP_SAFE_C_opSq_opSq: return safe_c_opsq_opsq(c);
  case HOP_SAFE_C_opSq_opSSq: return safe_c_opsq_opssq(c);
  case HOP_SAFE_C_opSSq_C: return safe_c_opssq_c(c);
  case HOP_SAFE_C_opSSq_S: return safe_c_opssq_s(c);
  case HOP_SAFE_C_op_opSq_Sq: return safe_c_op_opsq_sq(c);
  case HOP_SAFE_C_SA: return safe_c_sa(c);
  case HOP_SAFE_C_AS: return safe_c_as(c);
  case HOP_SAFE_C_AC: return safe_c_ac(c);
  case HOP_SAFE_CLOSURE_S_A: return safe_closure_s_a(c);
  // For the special forms the code describes the clauses, which are computed through their own
  // holders; the rules therefore look at those holders' evaluators.
  case OP_AND_3A: return and_3a(c);
  case OP_IF_S_A_A: return if_s_a_a(c);
  default: return false;
  }
}

} // namespace

// Builds the context from the holder's present state, then applies the symbol rules or the block
// for the call. On false, walk_in continues into a compound expression; on true it skips it, so
// whatever a replaced evaluator still computes through nested holders runs with their old
// evaluators.
bool fx_tree_in(zv_scheme *sc, zv_pointer tree, zv_pointer var1, zv_pointer var2, zv_pointer var3, bool more_vars) {
  if (!family_on(FAMILY_FX_LET_REWRITING)) return false;
  rule_ctx c{sc, tree, car(tree), fx_proc(tree), var1, var2, var3, more_vars};
  // Symbol holders are not marked as examined, so a later pass may try them again; symbol_rules
  // then acts only if the holder still searches.
  if (is_symbol(c.e)) return symbol_rules(c);
  // A constant reads no variable, so there is nothing to rewrite.
  if (!is_pair(c.e)) return false;
  /* A compound holder is examined once, whatever a later pass brings. */
  if (has_flag(tree, T_FX_TREED)) return false;
  // The mark is set before the rules run, so a holder that no rule matched is also finished: a
  // second pass with other variables will not change it.
  set_flag(tree, T_FX_TREED);
  return compound_rules(c);
}
