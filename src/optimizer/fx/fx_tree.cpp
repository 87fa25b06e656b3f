/* The let-relative rewriting walkers: fx_tree hands every annotated holder
 * of a piece of code to the rules for the let the code runs in,
 * fx_tree_outer to the rules for that let's outlet (fx_tree_out, here), and
 * fx_curlet_tree and fx_curlet_tree_in take the variables from the let that
 * is current when a form is classified at its first evaluation. Nothing
 * here evaluates or allocates: a rewrite replaces one evaluator by another
 * in the same holder. */
#include "optimizer/fx/fx_tree.h"

#include <initializer_list>

#include "core/lets.h"
#include "core/stacks.h"
#include "core/symbols.h"
#include "optimizer/fx/fx_evaluators.h"
#include "optimizer/fx/fx_selection.h"

/* ---- the walks ---- */

namespace {

/* A form the walks do not enter: its head is a syntax object (then neither
 * it nor the rest of its list), a defining or binding form, or quoted data
 * (which carries no annotations). */
inline bool stops_walk(zv_scheme *sc, zv_pointer x) {
  return type(x) == T_SYNTAX ||
         (is_symbol(x) && (has_flag(x, T_DEFINER | T_BINDER) || x == sc->quote_symbol));
}

/* The name bound by (let ((name init)) body ...), a let of exactly one
 * binding; null when the form is no such let (a binding that is no pair
 * gives no name either, and the form's own checker rejects it). */
inline bool is_one_binding_let(zv_scheme *sc, zv_pointer tree, zv_pointer *name) {
  if (car(tree) != sc->let_symbol || !is_pair(cdr(tree))) return false;
  zv_pointer bindings = cadr(tree);
  if (!is_pair(bindings) || !is_null(cdr(bindings))) return false;
  *name = is_pair(car(bindings)) ? caar(bindings) : nullptr;
  return true;
}

/* Preorder over car and cdr, the cdr chain in a loop. A walk so deep that
 * the machine stack runs low stops there: the holders below keep their
 * evaluators, which is always correct. */
void walk_in(zv_scheme *sc, zv_pointer tree, zv_pointer v1, zv_pointer v2, zv_pointer v3, bool more) {
  if (machine_stack_is_low()) return;
  for (; is_pair(tree); tree = cdr(tree)) {
    zv_pointer x = car(tree);
    if (stops_walk(sc, x)) {
      zv_pointer name;
      if (!is_one_binding_let(sc, tree, &name)) return;
      /* the body runs in a let whose only slot is name */
      tree = cdr(tree);
      v1 = name;
      v2 = v3 = nullptr;
      continue;
    }
    if (has_flag(tree, T_HAS_FX) && fx_tree_in(sc, tree, v1, v2, v3, more)) continue;
    if (is_pair(x)) walk_in(sc, x, v1, v2, v3, more);
  }
}

void walk_out(zv_scheme *sc, zv_pointer tree, zv_pointer v1, zv_pointer v2, zv_pointer v3) {
  if (machine_stack_is_low()) return;
  for (; is_pair(tree); tree = cdr(tree)) {
    zv_pointer x = car(tree);
    if (stops_walk(sc, x)) return;
    if (has_flag(tree, T_HAS_FX) && fx_tree_out(sc, tree, v1, v2, v3, false)) continue;
    if (is_pair(x)) walk_out(sc, x, v1, v2, v3);
  }
}

/* The symbols of the first three slots of let e (null for missing ones),
 * and whether it has a fourth. */
struct let_vars {
  zv_pointer v[3] = {nullptr, nullptr, nullptr};
  bool more = false;
};
let_vars first_slots(zv_pointer e) {
  let_vars r;
  zv_pointer s = let_slots(e);
  for (int i = 0; i < 3 && s; i++, s = next_slot(s)) r.v[i] = slot_symbol(s);
  r.more = (s != nullptr);
  return r;
}

} // namespace

void fx_tree(zv_scheme *sc, zv_pointer tree, zv_pointer var1, zv_pointer var2, zv_pointer var3, bool more_vars) {
  if (!family_on(FAMILY_FX_LET_REWRITING)) return;
  walk_in(sc, tree, var1, var2, var3, more_vars);
}

void fx_tree_outer(zv_scheme *sc, zv_pointer tree, zv_pointer var1, zv_pointer var2, zv_pointer var3, bool) {
  if (!family_on(FAMILY_FX_LET_REWRITING)) return;
  walk_out(sc, tree, var1, var2, var3);
}

/* The caller has checked that the current let has at least one slot (the
 * rootlet, laid out as a vector, has no slot chain to read). The
 * outer pass runs only when the current let holds nothing but its first
 * three variables, and its outlet is a let of its own (not a function's).
 * An outer variable that the current let binds again is not offered to
 * the outer rules: a holder inside a call that the first pass rewrote (and
 * so did not enter) may still read that name by search, and the name
 * means the current let's binding there. */
void fx_curlet_tree(zv_scheme *sc, zv_pointer code) {
  if (!family_on(FAMILY_FX_LET_REWRITING) || is_rootlet(sc, sc->curlet)) return;
  let_vars in = first_slots(sc->curlet);
  walk_in(sc, code, in.v[0], in.v[1], in.v[2], in.more);
  if (in.more) return;
  zv_pointer out = let_outlet(sc->curlet);
  if (!out || !is_let(out) || is_rootlet(sc, out) || is_funclet(out) || !let_slots(out)) return;
  let_vars o = first_slots(out);
  for (zv_pointer &w : o.v)
    if (w == in.v[0] || w == in.v[1] || w == in.v[2]) w = nullptr;
  walk_out(sc, code, o.v[0], o.v[1], o.v[2]);
}

void fx_curlet_tree_in(zv_scheme *sc, zv_pointer holder) {
  if (!family_on(FAMILY_FX_LET_REWRITING) || is_rootlet(sc, sc->curlet)) return;
  let_vars in = first_slots(sc->curlet);
  fx_tree_in(sc, holder, in.v[0], in.v[1], in.v[2], in.more);
}

/* ---- the rules for the enclosing let ---- */

namespace {

struct out_rule {
  zv_function from1, from2, to;
};

/* Installs the target of the first rule of t whose source is f. */
bool out_list(zv_scheme *sc, zv_pointer holder, zv_function f, std::initializer_list<out_rule> t) {
  for (const out_rule &r : t)
    if ((r.from1 && f == r.from1) || (r.from2 && f == r.from2)) {
      if (!r.to) return false;
      return with_fx(sc, holder, r.to);
    }
  return false;
}

inline bool give(zv_scheme *sc, zv_pointer holder, zv_function g) {
  if (!g) return false;
  return with_fx(sc, holder, g);
}

} // namespace

bool fx_tree_out(zv_scheme *sc, zv_pointer tree, zv_pointer var1, zv_pointer var2, zv_pointer var3, bool) {
  if (!family_on(FAMILY_FX_LET_REWRITING)) return false;
  zv_pointer e = car(tree);
  zv_function f = fx_proc(tree);
  if (is_symbol(e)) {
    if (f != FX_IF_ON(fx_s) && f != FX_IF_ON(fx_o)) return false;
    if (e == var1) return give(sc, tree, FX_IF_ON(fx_T));
    if (e == var2) return give(sc, tree, FX_IF_ON(fx_U));
    if (e == var3) return give(sc, tree, FX_IF_ON(fx_V));
    return false;
  }
  if (!is_pair(e) || !is_pair(cdr(e))) return false;
  zv_pointer a1 = cadr(e);
  if (a1 == var1) {
    if (out_list(sc, tree, f,
                 {{FX_IF_ON(fx_c_s), FX_IF_ON(fx_c_o), FX_IF_ON(fx_c_T)},
                  {FX_IF_ON(fx_car_s), FX_IF_ON(fx_car_o), FX_IF_ON(fx_car_T)},
                  {FX_IF_ON(fx_cdr_s), FX_IF_ON(fx_cdr_o), FX_IF_ON(fx_cdr_T)},
                  {FX_IF_ON(fx_is_null_s), nullptr, FX_IF_ON(fx_is_null_T)},
                  {FX_IF_ON(fx_iterate_o), nullptr, FX_IF_ON(fx_iterate_T)},
                  {FX_IF_ON(fx_subtract_s1), nullptr, FX_IF_ON(fx_subtract_T1)},
                  {FX_IF_ON(fx_add_s1), nullptr, FX_IF_ON(fx_add_T1)},
                  {FX_IF_ON(fx_c_sca), nullptr, FX_IF_ON(fx_c_Tca)},
                  {FX_IF_ON(fx_cons_ss), nullptr, FX_IF_ON(fx_cons_Ts)},
                  {FX_IF_ON(fx_num_eq_oi), FX_IF_ON(fx_num_eq_si), FX_IF_ON(fx_num_eq_Ti)},
                  {FX_IF_ON(fx_num_eq_s0), nullptr, FX_IF_ON(fx_num_eq_Ti)},
                  {FX_IF_ON(fx_multiply_ss), nullptr, FX_IF_ON(fx_multiply_Ts)}}))
      return true;
    zv_pointer rest = cddr(e);
    zv_pointer a2 = is_pair(rest) ? car(rest) : nullptr;
    zv_pointer a3 = (is_pair(rest) && is_pair(cdr(rest))) ? cadr(rest) : nullptr;
    if (f == FX_IF_ON(fx_c_scs_direct) && f && a3 && a3 == var2) return give(sc, tree, FX_IF_ON(fx_c_TcU_direct));
    if (f == FX_IF_ON(fx_hash_table_ref_ss) && f && a2 && a2 == var3) return give(sc, tree, FX_IF_ON(fx_hash_table_ref_TV));
    if (f == FX_IF_ON(fx_geq_ss) && f && a2 && a2 == var2) return give(sc, tree, FX_IF_ON(fx_geq_TU));
    return false;
  }
  if (a1 == var2)
    return out_list(sc, tree, f,
                    {{FX_IF_ON(fx_subtract_s1), nullptr, FX_IF_ON(fx_subtract_U1)},
                     {FX_IF_ON(fx_add_s1), nullptr, FX_IF_ON(fx_add_U1)},
                     {FX_IF_ON(fx_car_s), FX_IF_ON(fx_car_o), FX_IF_ON(fx_car_U)},
                     {FX_IF_ON(fx_cdr_s), FX_IF_ON(fx_cdr_o), FX_IF_ON(fx_cdr_U)}});
  if (a1 == var3)
    return out_list(sc, tree, f, {{FX_IF_ON(fx_c_s), FX_IF_ON(fx_c_o), FX_IF_ON(fx_c_V)}, {FX_IF_ON(fx_add_s1), nullptr, FX_IF_ON(fx_add_V1)}});
  if (!is_pair(cddr(e))) return false;
  zv_pointer a2 = caddr(e);
  if (a2 == var1)
    return out_list(sc, tree, f,
                    {{FX_IF_ON(fx_num_eq_ts), FX_IF_ON(fx_num_eq_to), FX_IF_ON(fx_num_eq_tT)},
                     {FX_IF_ON(fx_gt_ts), FX_IF_ON(fx_gt_to), FX_IF_ON(fx_gt_tT)},
                     {FX_IF_ON(fx_lt_ts), nullptr, FX_IF_ON(fx_lt_tT)},
                     {FX_IF_ON(fx_geq_ts), FX_IF_ON(fx_geq_to), FX_IF_ON(fx_geq_tT)}});
  if (a2 == var2)
    return out_list(sc, tree, f,
                    {{FX_IF_ON(fx_c_ts), nullptr, FX_IF_ON(fx_c_tU)},
                     {FX_IF_ON(fx_cons_ts), nullptr, FX_IF_ON(fx_cons_tU)},
                     {FX_IF_ON(fx_c_ts_direct), nullptr, FX_IF_ON(fx_c_tU_direct)},
                     {FX_IF_ON(fx_lt_ts), nullptr, FX_IF_ON(fx_lt_tU)},
                     {FX_IF_ON(fx_num_eq_us), nullptr, FX_IF_ON(fx_num_eq_uU)},
                     {FX_IF_ON(fx_num_eq_vs), nullptr, FX_IF_ON(fx_num_eq_vU)}});
  if (f == FX_IF_ON(fx_add_sqr_s) && f && is_pair(a1) && is_pair(cdr(a1)) && cadr(a1) == var1)
    return give(sc, tree, FX_IF_ON(fx_add_sqr_T));
  return false;
}
