/* The typed compile drivers, which hand an expression to the compiler for
 * its shape and wanted result kind, and the public entries that compile an
 * expression from record 0 and return the function that runs it. */
#include "core/constants.h"
#include "core/error.h"
#include "core/lets.h"
#include "core/protect.h"
#include "core/symbols.h"
#include "data/lists.h"
#include "data/numbers.h"
#include "eval/c_functions.h"
#include "eval/eval_internal.h"
#include "io/ports.h"
#include "optimizer/cells/cells.h"
#include "optimizer/families.h"
#include "optimizer/values_decision.h"

/* ---- common steps ---- */

zv_pointer cell_callee_slot(zv_scheme *sc, zv_pointer head) {
  /* a head that no let running code can search binds (most are built-ins)
   * is read from its global slot without the walk out of curlet */
  if (binding_is_global_only(head)) return global_slot(head);
  zv_pointer slot = lookup_slot_from(head, sc->curlet);
  if (is_slot(slot) && global_slot(head) != slot && optimizer_value_class(slot_value(slot)) == 2) [[unlikely]]
    return sc->undefined;
  return slot;
}

/* The head's slot seen from curlet for a call x, or null: a non-symbol
 * head, a dotted or circular form, or a special form, which each driver
 * has taken to its own special-form step before asking (a refusal leaves
 * the form to the evaluator). */
static zv_pointer call_head_slot(zv_scheme *sc, zv_pointer x, zv_int *len) {
  zv_pointer head = car(x);
  if (!is_symbol(head)) return nullptr;
  *len = zv_list_length(sc, x); /* negative when dotted, 0 when circular */
  if (*len <= 0 || has_flag(head, T_SYNTACTIC) || has_flag(x, T_SYNTACTIC)) return nullptr;
  zv_pointer slot = cell_callee_slot(sc, head);
  return is_slot(slot) ? slot : nullptr;
}

/* ---- macro calls in integer and float contexts ----
 * The general path expands a macro call each time it evaluates it, and a
 * chain is compiled once to run any number of times. So a call is
 * expanded here, once, only when its macro computes the expansion from its
 * argument forms and constants alone: a body of one template, as the
 * reader turns a quasiquote into, made of the parameters, constants,
 * quoted data, the built-ins list-values, list and cons over such parts,
 * and apply-values of the rest parameter. Expanding it runs no other code,
 * raises no error once the argument count fits, and gives the same
 * expansion at every evaluation. The expansions stay protected in the
 * pool until an expansion of a later compile replaces them. */

/* The guard cell of an expanded call: the head's slot, the macro it held,
 * and the expansion's chain with its evaluator. */
constexpr int MACRO_SLOT = 1;
constexpr int MACRO_VALUE = 2;
constexpr int MACRO_CHILD = 3;
constexpr int MACRO_CHILD_F = 4;

constexpr int32_t MAX_CELL_EXPANSIONS = 128; /* per compile: a macro may expand into its own call */
constexpr int32_t TEMPLATE_BUDGET = 256;    /* parts of a template looked at */

static bool is_parameter(zv_pointer sym, zv_pointer params) {
  for (; is_pair(params); params = cdr(params))
    if (car(params) == sym) return true;
  return params == sym;
}

struct macro_template {
  zv_pointer params, rest, let; /* parameter list, rest parameter (or null), the macro's let */
  int32_t budget;
};

/* head is the symbol builtin and names that built-in in the macro's let. */
static bool names_builtin(zv_pointer head, zv_pointer builtin, const macro_template &m) {
  if (head != builtin || is_parameter(head, m.params)) return false;
  zv_pointer slot = lookup_slot_from(head, m.let);
  return is_slot(slot) && slot_value(slot) == builtin_value(head);
}

static bool quiet_template(zv_scheme *sc, zv_pointer t, macro_template &m) {
  if (--m.budget < 0) return false;
  if (is_symbol(t)) return is_keyword(t) || is_parameter(t, m.params);
  if (!is_pair(t)) return true;
  zv_pointer head = car(t);
  zv_int len = zv_list_length(sc, t);
  if (!is_symbol(head) || len <= 0) return false;
  if (names_builtin(head, sc->quote_symbol, m)) return len == 2;
  if (names_builtin(head, sc->apply_values_symbol, m)) return len == 2 && m.rest && car(cdr(t)) == m.rest;
  if (!names_builtin(head, sc->list_values_symbol, m) && !names_builtin(head, sc->list_symbol, m) &&
      !(len == 3 && names_builtin(head, sc->cons_symbol, m)))
    return false;
  for (zv_pointer p = cdr(t); is_pair(p); p = cdr(p))
    if (!quiet_template(sc, car(p), m)) return false;
  return true;
}

/* The macro mac expands a call of nargs arguments without running any
 * other code. */
static bool expands_quietly(zv_scheme *sc, zv_pointer mac, zv_int nargs) {
  if (type(mac) != T_MACRO) return false;
  macro_template m = {closure_args(mac), nullptr, closure_let(mac), TEMPLATE_BUDGET};
  zv_int required = 0;
  zv_pointer p = m.params;
  for (; is_pair(p); p = cdr(p), required++)
    if (!is_symbol(car(p)) || is_keyword(car(p))) return false;
  if (is_symbol(p)) m.rest = p;
  else if (!is_null(p)) return false;
  if (m.rest ? nargs < required : nargs != required) return false;
  zv_pointer body = closure_body(mac);
  return is_pair(body) && is_null(cdr(body)) && quiet_template(sc, car(body), m);
}

/* A holder of the expansion of the macro call in holder, kept with this
 * compile's other expansions; null when the call is not expanded here. */
static zv_pointer macro_expansion(zv_scheme *sc, zv_pointer holder, zv_pointer mac, zv_int len) {
  cell_pool_t *pool = cell_pool_of(sc);
  if (pool->expansions_serial != pool->compile_serial) {
    /* a new compile: the last one's chain no longer runs */
    zv_gc_protect_via_location(sc, sc->nil, pool->expansions_loc);
    pool->expansions_serial = pool->compile_serial;
    pool->expansions_made = 0;
  }
  if (has_flag(holder, T_NO_OPT) || pool->expansions_made >= MAX_CELL_EXPANSIONS ||
      !expands_quietly(sc, mac, len - 1))
    return nullptr;
  pool->expansions_made++;
  /* the expansion runs in an evaluator of its own, over the registers of
   * the step that is compiling; nothing may compile over these records */
  opcode_t op = sc->cur_op;
  gc_hold(sc, sc->code);
  gc_hold(sc, sc->args);
  gc_hold(sc, sc->value);
  gc_hold(sc, sc->curlet);
  int64_t held = cell_chain_hold(sc);
  zv_pointer e = zv_macroexpand(sc, mac, cdr(car(holder)));
  cell_chain_release(sc, held);
  sc->curlet = gc_release(sc);
  sc->value = gc_release(sc);
  sc->args = gc_release(sc);
  sc->code = gc_release(sc);
  sc->cur_op = op;
  if (is_multiple_value(e)) return nullptr;
  gc_hold(sc, e);
  zv_pointer h = cons(sc, e, sc->nil);
  gc_unprotect_via_stack(sc);
  gc_hold(sc, h);
  /* the macro too: the guard compares its address with the head's value */
  zv_pointer kept = cons(sc, mac, zv_gc_protected_at(sc, pool->expansions_loc));
  zv_gc_protect_via_location(sc, kept, pool->expansions_loc);
  kept = cons(sc, h, kept);
  gc_unprotect_via_stack(sc);
  zv_gc_protect_via_location(sc, kept, pool->expansions_loc);
  return h;
}

/* The macro call in holder, whose head's slot holds mac, as a guard cell
 * over the chain of its expansion, compiled by driver: the guard bails when
 * the head no longer holds mac, and the general path expands the call
 * afresh. */
static bool macro_ok(zv_scheme *sc, zv_pointer holder, zv_pointer slot, zv_pointer mac, zv_int len,
                     bool (*driver)(zv_scheme *, zv_pointer), void *guard) {
  int32_t start = sc->pc;
  opt_info *opc = alloc_opo(sc);
  zv_pointer h = macro_expansion(sc, holder, mac, len);
  opt_info *child = sc->opts[sc->pc];
  if (!h || !driver(sc, h)) {
    pc_fallback(sc, start);
    return false;
  }
  opc->v[CELL_EVALUATOR].obj = guard;
  opc->v[MACRO_SLOT].p = slot;
  opc->v[MACRO_VALUE].p = mac;
  opc->v[MACRO_CHILD].o1 = child;
  opc->v[MACRO_CHILD_F] = child->v[CELL_EVALUATOR];
  return true;
}

zv_int opt_i_expanded(opt_info *o) {
  if (slot_value(o->v[MACRO_SLOT].p) != o->v[MACRO_VALUE].p) [[unlikely]] {
    cell_bail(o->sc);
    return 0;
  }
  return o->v[MACRO_CHILD_F].fi(o->v[MACRO_CHILD].o1);
}

zv_double opt_d_expanded(opt_info *o) {
  if (slot_value(o->v[MACRO_SLOT].p) != o->v[MACRO_VALUE].p) [[unlikely]] {
    cell_bail(o->sc);
    return 0.0;
  }
  return o->v[MACRO_CHILD_F].fd(o->v[MACRO_CHILD].o1);
}

/* ---- integer ---- */

/* A head that is no C function: a macro call expanded, else implicit
 * indexing. */
__attribute__((noinline)) static bool int_other_head(zv_scheme *sc, zv_pointer holder, zv_pointer slot, zv_int len) {
  zv_pointer f = slot_value(slot);
  if (type(f) == T_MACRO && macro_ok(sc, holder, slot, f, len, int_optimize, (void *)opt_i_expanded)) return true;
  return i_implicit_ok(sc, slot, car(holder), len);
}

static bool opt_int_not_pair(zv_scheme *sc, zv_pointer x) {
  if (is_t_integer(x)) {
    opt_info *o = alloc_opo(sc);
    o->v[CELL_EVALUATOR].fi = opt_i_c;
    o->v[LEAF_VALUE].i = integer(x);
    return true;
  }
  zv_pointer slot = opt_integer_symbol(sc, x);
  if (!slot) return false;
  opt_info *o = alloc_opo(sc);
  o->v[CELL_EVALUATOR].fi = opt_i_s;
  o->v[LEAF_VALUE].p = slot;
  return true;
}

bool int_optimize_1(zv_scheme *sc, zv_pointer holder) {
  if (!family_on(FAMILY_COMPILED_INTEGER)) return false;
  zv_pointer x = car(holder);
  if (!is_pair(x)) return opt_int_not_pair(sc, x);
  if (is_set_form(sc, x)) return opt_int_set(sc, x);
  zv_int len = 0;
  zv_pointer slot = call_head_slot(sc, x, &len);
  if (!slot) return false;
  zv_pointer f = slot_value(slot);
  if (!is_c_function(f)) [[unlikely]]
    return int_other_head(sc, holder, slot, len);
  opt_info *opc = alloc_opo(sc);
  int32_t start = sc->pc;
  if (len == 2) return i_idp_ok(sc, opc, f, x);
  if (len == 3) return i_ii_ok(sc, opc, f, x) || (pc_fallback(sc, start), i_7pi_ok(sc, opc, f, x));
  if (len == 4) return i_iii_ok(sc, opc, f, x) || (pc_fallback(sc, start), i_7pii_ok(sc, opc, f, x));
  if (len == 5 && i_7piii_ok(sc, opc, f, x)) return true;
  pc_fallback(sc, start);
  return i_add_any_ok(sc, opc, x);
}

bool int_optimize(zv_scheme *sc, zv_pointer holder) {
  return int_optimize_1(sc, holder) && sc->pc < CELL_POOL_SIZE;
}

/* ---- float ---- */

__attribute__((noinline)) static bool float_other_head(zv_scheme *sc, zv_pointer holder, zv_pointer slot, zv_int len) {
  zv_pointer f = slot_value(slot);
  if (type(f) == T_MACRO && macro_ok(sc, holder, slot, f, len, float_optimize, (void *)opt_d_expanded)) return true;
  return d_implicit_ok(sc, slot, car(holder), len);
}

static bool opt_float_not_pair(zv_scheme *sc, zv_pointer x) {
  if (is_small_real(x)) {
    opt_info *o = alloc_opo(sc);
    o->v[CELL_EVALUATOR].fd = opt_d_c;
    o->v[LEAF_VALUE].x = zv_number_to_real(sc, x);
    return true;
  }
  zv_pointer slot = opt_real_symbol(sc, x);
  if (!slot) return false;
  opt_info *o = alloc_opo(sc);
  o->v[CELL_EVALUATOR].fd = is_t_real(slot_value(slot)) ? opt_d_s : opt_D_s;
  o->v[LEAF_VALUE].p = slot;
  return true;
}

/* Calls of no argument to four arguments, and + and * of six to twelve;
 * the compilers for a count are tried in turn on one record. */
bool float_optimize_1(zv_scheme *sc, zv_pointer holder) {
  if (!family_on(FAMILY_COMPILED_FLOAT)) return false;
  zv_pointer x = car(holder);
  if (!is_pair(x)) return opt_float_not_pair(sc, x);
  if (is_set_form(sc, x)) return opt_float_set(sc, x);
  zv_int len = 0;
  zv_pointer slot = call_head_slot(sc, x, &len);
  if (!slot) return false;
  zv_pointer f = slot_value(slot);
  if (!is_c_function(f)) [[unlikely]]
    return float_other_head(sc, holder, slot, len);
  opt_info *opc = alloc_opo(sc);
  int32_t start = sc->pc;
  switch (len) {
  case 1: return d_ok(sc, opc, f);
  case 2: return d_d_ok(sc, opc, f, x) || d_v_ok(sc, opc, f, x) || d_p_ok(sc, opc, f, x);
  case 3:
    return d_dd_ok(sc, opc, f, x) || d_id_ok(sc, opc, f, x) || d_vd_ok(sc, opc, f, x) || d_pd_ok(sc, opc, f, x) ||
           d_ip_ok(sc, opc, f, x) || (pc_fallback(sc, start), d_7pi_ok(sc, opc, f, x));
  case 4:
    return d_ddd_ok(sc, opc, f, x) || (pc_fallback(sc, start), d_7pid_ok(sc, opc, f, x)) || d_vid_ok(sc, opc, f, x) ||
           d_vdd_ok(sc, opc, f, x) || (pc_fallback(sc, start), d_7pii_ok(sc, opc, f, x));
  case 5:
    return d_dddd_ok(sc, opc, f, x) || (pc_fallback(sc, start), d_7piid_ok(sc, opc, f, x)) ||
           (pc_fallback(sc, start), d_7piii_ok(sc, opc, f, x));
  case 6: return d_7piiid_ok(sc, opc, f, x);
  default: return d_add_any_ok(sc, opc, x);
  }
}

bool float_optimize(zv_scheme *sc, zv_pointer holder) {
  return float_optimize_1(sc, holder) && sc->pc < CELL_POOL_SIZE;
}

/* ---- boolean ---- */

bool opt_bool_not_pair(zv_scheme *sc, zv_pointer x) {
  if (!is_symbol(x)) return false;
  zv_pointer slot = opt_simple_symbol(sc, x);
  if (!slot || (slot_value(slot) != sc->T && slot_value(slot) != sc->F)) return false;
  opt_info *o = alloc_opo(sc);
  o->v[CELL_EVALUATOR].fb = opt_b_s;
  o->v[LEAF_VALUE].p = slot;
  return true;
}

/* and/or while their head means the special form where x is compiled. */
static bool bool_syntax(zv_scheme *sc, zv_pointer x) {
  zv_pointer slot = cell_callee_slot(sc, car(x));
  zv_int len = zv_list_length(sc, x);
  if (!is_slot(slot) || type(slot_value(slot)) != T_SYNTAX || len <= 0) return false;
  opcode_t op = syntax_opcode(slot_value(slot));
  if (op == OP_AND) return opt_b_and(sc, x, len);
  if (op == OP_OR) return opt_b_or(sc, x, len);
  return false;
}

/* A variable holding a boolean, and/or of boolean clauses, and calls of
 * C functions with boolean implementations: a predicate of one argument,
 * or a comparison of two chosen by the arguments' types: two integers,
 * an object and an integer variable or constant, two doubles, else two
 * objects. */
bool bool_optimize_nw_1(zv_scheme *sc, zv_pointer holder) {
  if (!family_on(FAMILY_COMPILED_BOOLEAN)) return false;
  zv_pointer x = car(holder);
  if (!is_pair(x)) return opt_bool_not_pair(sc, x);
  if (is_symbol(car(x)) && (has_flag(car(x), T_SYNTACTIC) || has_flag(x, T_SYNTACTIC))) return bool_syntax(sc, x);
  zv_int len = 0;
  zv_pointer slot = call_head_slot(sc, x, &len);
  if (!slot || !is_c_function(slot_value(slot))) return false;
  zv_pointer f = slot_value(slot);
  if (len == 2) return b_idp_ok(sc, f, x, opt_arg_type(sc, cdr(x)));
  if (len != 3) return false;
  opt_info *opc = alloc_opo(sc);
  bool bpf_case = true;
  void *pp = bool_impl(sc, opc, f, o_b_pp);
  if (!pp) {
    bpf_case = false;
    if (!(pp = bool_impl(sc, opc, f, o_b_7pp))) return false;
  }
  zv_pointer t1 = opt_arg_type(sc, cdr(x)), t2 = opt_arg_type(sc, cdr(cdr(x)));
  zv_pointer a1 = car(cdr(x)), a2 = car(cdr(cdr(x)));
  int32_t start = sc->pc;
  if (t2 == sc->is_integer_symbol) {
    if (t1 == sc->is_integer_symbol && b_ii_ok(sc, opc, f, x, a1, a2)) return true;
    pc_fallback(sc, start);
    if (!is_pair(a2) && b_pi_ok(sc, opc, f, x, a2)) return true;
    pc_fallback(sc, start);
  }
  if (t1 == sc->is_float_symbol && t2 == sc->is_float_symbol && b_dd_ok(sc, opc, f, x, a1, a2)) return true;
  pc_fallback(sc, start);
  opc->v[BB_FUNC].obj = pp;
  return b_pp_ok(sc, opc, f, x, a1, a2, bpf_case);
}

bool bool_optimize_nw(zv_scheme *sc, zv_pointer holder) {
  return bool_optimize_nw_1(sc, holder) && sc->pc < CELL_POOL_SIZE;
}

bool bool_optimize(zv_scheme *sc, zv_pointer holder) {
  int32_t start = sc->pc;
  if (bool_optimize_nw_1(sc, holder) && sc->pc < CELL_POOL_SIZE) return true;
  pc_fallback(sc, start);
  opt_info *w = sc->opts[start];
  if (!cell_optimize_1(sc, holder) || sc->pc >= CELL_POOL_SIZE) return false;
  if (w->v[CELL_WRAPPED].fp) return false;
  w->v[CELL_WRAPPED] = w->v[CELL_EVALUATOR];
  w->v[CELL_EVALUATOR].fb = p_to_b;
  return true;
}

/* ---- object ---- */

static bool opt_cell_not_pair(zv_scheme *sc, zv_pointer x) {
  opt_info *o;
  if (is_symbol(x)) {
    zv_pointer slot = opt_simple_symbol(sc, x);
    if (!slot) return false;
    o = alloc_opo(sc);
    o->v[CELL_EVALUATOR].fp = opt_p_s;
    o->v[LEAF_VALUE].p = slot;
    return true;
  }
  o = alloc_opo(sc);
  o->v[CELL_EVALUATOR].fp = opt_p_c;
  o->v[LEAF_VALUE].p = x;
  return true;
}

/* The special form x of length len: the head's value where x is compiled
 * must still be syntax (a form whose head was rebound loses its mark). A
 * head with no binding is refused: the general path raises its error, and
 * a hook run here could start a compile over these records. */
static bool p_syntax(zv_scheme *sc, zv_pointer x, zv_int len) {
  if (!family_on(FAMILY_COMPILED_SYNTAX)) return false;
  zv_pointer slot = cell_callee_slot(sc, car(x));
  if (!is_slot(slot)) return false;
  zv_pointer v = slot_value(slot);
  if (type(v) != T_SYNTAX) {
    clear_flag(x, T_SYNTACTIC);
    return false;
  }
  switch (syntax_opcode(v)) {
  case OP_QUOTE: return opt_cell_quote(sc, x);
  case OP_BEGIN: return len >= 2 && opt_cell_begin(sc, x, len);
  case OP_WHEN:
  case OP_UNLESS: return len >= 3 && opt_cell_when(sc, x, len);
  case OP_IF: return opt_cell_if(sc, x, len);
  case OP_AND:
  case OP_OR: return opt_cell_and(sc, x, len);
  case OP_COND: return len >= 2 && opt_cell_cond(sc, x);
  case OP_CASE: return len >= 3 && opt_cell_case(sc, x);
  case OP_LET_TEMPORARILY: return opt_cell_let_temporarily(sc, x, len);
  case OP_SET: return len == 3 && opt_cell_set(sc, x);
  case OP_DO: return opt_cell_do(sc, x, len);
  default: return false;
  }
}

bool cell_call_refused(zv_scheme *sc, zv_pointer x, bool generic) {
  if (sc->cell_compile_asked || (!generic && !sc->objects_opened)) return false;
  return may_give_values(sc, x);
}

/* Calls of a C function by argument count: the integer chain of the same
 * call boxed by a converter, the typed object compilers, else a generic
 * call; a closure call through its fx evaluator; and special forms. */
bool cell_optimize_1(zv_scheme *sc, zv_pointer holder) {
  if (!family_on(FAMILY_COMPILED_OBJECT)) return false;
  zv_pointer x = car(holder);
  if (!is_pair(x)) return opt_cell_not_pair(sc, x);
  if (!is_symbol(car(x))) return false;
  if (has_flag(car(x), T_SYNTACTIC) || has_flag(x, T_SYNTACTIC)) return p_syntax(sc, x, zv_list_length(sc, x));
  if (cell_call_refused(sc, x, false)) return false;
  zv_int len = 0;
  zv_pointer slot = call_head_slot(sc, x, &len);
  if (!slot) return false;
  zv_pointer f = slot_value(slot);
  if (is_any_closure(f)) return p_fx_any_ok(sc, alloc_opo(sc), holder);
  if (!is_c_function(f)) return p_implicit_ok(sc, slot, x, len);
  opt_info *opc = alloc_opo(sc);
  int32_t start = sc->pc;
  if (len == 1) return p_ok(sc, opc, f, x);
  if (len == 2 || len == 3) {
    pc_fallback(sc, start - 1);
    if (int_optimize(sc, holder)) {
      wrap_cell(opc, i_to_p);
      if (opc->v[CELL_WRAPPED].fi == opt_i_ii_ss_add) opc->v[CELL_EVALUATOR].fp = opt_p_ii_ss_add;
      return true;
    }
    pc_fallback(sc, start);
    opc->v[CELL_WRAPPED].fp = nullptr;
  }
  if (len == 2) return p_i_ok(sc, opc, f, x, start) || p_d_ok(sc, opc, f, x, start) || p_p_ok(sc, opc, f, x);
  /* a typed call whose argument did not compile leaves out the generic
   * call, which would compile the same arguments again (at every level of
   * a deep nest) */
  bool gave_up = false;
  if (len == 3)
    return p_pi_ok(sc, opc, f, x) || (pc_fallback(sc, start), p_pp_ok(sc, opc, f, x)) ||
           (pc_fallback(sc, start), p_ii_ok(sc, opc, f, x, start)) || p_dd_ok(sc, opc, f, x, start) ||
           p_pp_objects_ok(sc, opc, f, x, start, &gave_up) || (!gave_up && p_call_pp_ok(sc, opc, f, x, start));
  if ((len >= 4 && len <= 6) && p_typed_store_ok(sc, opc, f, x, len)) return true;
  if (len == 4)
    return p_pii_ok(sc, opc, f, x) || p_pip_ok(sc, opc, f, x) || p_ppp_ok(sc, opc, f, x) || p_ppi_ok(sc, opc, f, x) ||
           p_ppp_objects_ok(sc, opc, f, x, &gave_up) || (!gave_up && p_call_ppp_ok(sc, opc, f, x));
  if (len == 5 && p_piip_ok(sc, opc, f, x)) return true;
  return p_call_any_ok(sc, opc, f, x, len);
}

bool cell_optimize(zv_scheme *sc, zv_pointer holder) {
  return cell_optimize_1(sc, holder) && sc->pc < CELL_POOL_SIZE;
}

/* ---- public entries ---- */

bool float_value_is_real(zv_scheme *sc, zv_pointer x) {
  if (is_symbol(x)) return opt_float_symbol(sc, x) != nullptr;
  return is_t_real(x) || is_pair(x); /* the float compilers take only calls with a real value */
}

/* expr may be compiled now: a pair not refused before, no debugging, a pool
 * that no running chain uses. */
static inline bool may_compile(zv_scheme *sc, zv_pointer expr) {
  return is_pair(expr) && !has_flag(expr, T_NO_OPT) && sc->debug == 0 && ensure_cell_pool(sc) &&
         !cell_chain_running(sc);
}

/* The chain of expr, compiled from record 0 once may_compile allowed it
 * (expr is noted as the root), or null. */
static zv_pfunc compile_root(zv_scheme *sc, zv_pointer expr, bool nr) {
  cell_note_root(sc, expr);
  sc->pc = 0;
  if (!has_flag(expr, T_NO_INT_OPT)) {
    if (int_optimize_1(sc, expr) && sc->pc < CELL_POOL_SIZE) return nr ? opt_int_any_nr : opt_wrap_int;
    sc->pc = 0;
    set_flag(expr, T_NO_INT_OPT);
  }
  if (!has_flag(expr, T_NO_FLOAT_OPT)) {
    if (float_value_is_real(sc, car(expr)) && float_optimize_1(sc, expr) && sc->pc < CELL_POOL_SIZE)
      return nr ? opt_float_any_nr : opt_wrap_float;
    sc->pc = 0;
    set_flag(expr, T_NO_FLOAT_OPT);
  }
  if (!has_flag(expr, T_DIRECT_OPT)) {
    if (bool_optimize_nw_1(sc, expr) && sc->pc < CELL_POOL_SIZE) return nr ? opt_bool_any_nr : opt_wrap_bool;
    sc->pc = 0;
    set_flag(expr, T_DIRECT_OPT);
  }
  if (cell_optimize_1(sc, expr) && sc->pc < CELL_POOL_SIZE) return nr ? opt_cell_any_nr : opt_wrap_cell;
  set_flag(expr, T_NO_OPT);
  return nullptr;
}

/* compile_root for a compile that was asked for. */
static zv_pfunc compile_asked(zv_scheme *sc, zv_pointer expr, bool nr) {
  sc->cell_compile_asked = true;
  zv_pfunc f = compile_root(sc, expr, nr);
  sc->cell_compile_asked = false;
  return f;
}

zv_pfunc zv_optimize_1(zv_scheme *sc, zv_pointer expr, bool nr) {
  return may_compile(sc, expr) ? compile_asked(sc, expr, nr) : nullptr;
}

/* ---- the chains a host runs ----
 * A host may run a chain outside any evaluation: there it runs under the
 * guard of the public entries, so that an error it raises is reported and
 * the chain returns the error's type (a float chain 0.0). The interpreter's
 * own callers run the chains themselves. */
template <zv_pfunc run> static zv_pointer host_chain(zv_scheme *sc) {
  return guard_entry(sc, [sc] { return run(sc); });
}

static zv_double host_float_chain(zv_scheme *sc) {
  return guard_entry(sc, 0.0, [sc] { return opt_float_any(sc); });
}

/* The guarded form of a runner that compile_root returns. */
static zv_pfunc for_host(zv_pfunc run) {
  static constexpr zv_pfunc runners[][2] = {
      {opt_wrap_int, host_chain<opt_wrap_int>},       {opt_int_any_nr, host_chain<opt_int_any_nr>},
      {opt_wrap_float, host_chain<opt_wrap_float>},   {opt_float_any_nr, host_chain<opt_float_any_nr>},
      {opt_wrap_bool, host_chain<opt_wrap_bool>},     {opt_bool_any_nr, host_chain<opt_bool_any_nr>},
      {opt_wrap_cell, host_chain<opt_wrap_cell>},     {opt_cell_any_nr, host_chain<opt_cell_any_nr>}};
  for (const auto &r : runners)
    if (r[0] == run) return r[1];
  return run;
}

extern "C" zv_pfunc zv_optimize(zv_scheme *sc, zv_pointer expr) { return for_host(zv_optimize_1(sc, expr, false)); }
extern "C" zv_pfunc zv_optimize_nr(zv_scheme *sc, zv_pointer expr) { return for_host(zv_optimize_1(sc, expr, true)); }

extern "C" zv_float_function zv_float_optimize(zv_scheme *sc, zv_pointer expr) {
  if (!is_pair(expr) || !ensure_cell_pool(sc) || cell_chain_running(sc)) return nullptr;
  cell_note_root(sc, expr);
  sc->pc = 0;
  sc->cell_compile_asked = true;
  bool compiled = float_optimize_1(sc, expr) && sc->pc < CELL_POOL_SIZE;
  sc->cell_compile_asked = false;
  return compiled ? host_float_chain : nullptr;
}

zv_pfunc zv_bool_optimize(zv_scheme *sc, zv_pointer expr) {
  if (!is_pair(expr) || !ensure_cell_pool(sc) || cell_chain_running(sc)) return nullptr;
  cell_note_root(sc, expr);
  sc->pc = 0;
  return (bool_optimize(sc, expr) && sc->pc < CELL_POOL_SIZE) ? opt_bool_any : nullptr;
}

/* (zv-optimize holder): the value of the holder's expression through its
 * chain, or #<undefined> when it does not compile. The chain runs once,
 * here: then its root is forgotten, and with it the let it was compiled
 * in, which the collector would otherwise keep until the next compile. A
 * chain that is running (this call is inside it) is left alone. */
zv_pointer g_optimize(zv_scheme *sc, zv_pointer args) {
  /* a compile refused before it noted a root (a chain is running: this call
   * is inside it) leaves the pool alone */
  zv_pointer expr = car(args);
  if (!may_compile(sc, expr)) return sc->undefined;
  zv_pfunc f = compile_asked(sc, expr, false);
  zv_pointer v = f ? f(sc) : sc->undefined;
  cell_forget_root(sc);
  return v;
}

bool is_code_constant(zv_scheme *sc, zv_pointer p) {
  if (is_symbol(p)) return is_constant_symbol(sc, p);
  if (is_pair(p)) return car(p) == sc->quote_symbol;
  return true;
}
