/* The classifiers of call sites by argument count: each picks a site's
 * operation, cached callee and argument fx functions from the kind of its
 * head's value and the shape of its arguments. Here: C functions, C
 * functions with keyword parameters, and the generic forms of unsafe C
 * calls; a site of any other callee is left unannotated (OPT_F).
 *
 * Every operation goes through may_store_op: a row whose step is missing or
 * whose family is off leaves the site exactly as it found it (the snapshot
 * of the call and its first holders is put back), so the site runs on the
 * general path. */
#include <stdint.h>

#include "core/constants.h"
#include "core/lets.h"
#include "core/symbols.h"
#include "data/arith.h"
#include "data/lists.h"
#include "eval/builtin_bodies.h"
#include "eval/c_functions.h"
#include "optimizer/steps/closure_calls.h"
#include "optimizer/sites/closure_tree.h"
#include "optimizer/fx/fx_choose_calls.h"
#include "optimizer/sites/optimize.h"
#include "optimizer/sites/optimize_rows.h"
#include "optimizer/typed_impls.h"
#include "eval/values.h"
#include "optimizer/fx/fx_evaluators.h"
#include "optimizer/fx/fx_selection.h"
#include "zv.h"
#include "optimizer/values_decision.h"

namespace {

/* A row whose operation may not be stored: the site is put back as it was
 * and counts as OPT_F. Never leaves this file. */
constexpr opt_t REFUSED = opt_t(3);

/* ---- small tests on code ---- */

inline bool is_plain_symbol(zv_pointer p) { return is_symbol(p) && !is_keyword(p); }

/* quote is one of the names bound by the code being optimized. */
bool quote_is_local(zv_scheme *sc, zv_pointer e) { return direct_memq(sc->quote_symbol, e); }

/* Some argument is a quote form while quote is a local name: such a body is
 * given up (the driver does not count these forms as quotes). */
bool quotes_rebound(zv_scheme *sc, zv_pointer expr, zv_pointer e) {
  if (!quote_is_local(sc, e)) return false;
  for (zv_pointer p = cdr(expr); is_pair(p); p = cdr(p))
    if (is_pair(car(p)) && car(car(p)) == sc->quote_symbol) return true;
  return false;
}

/* (quote x) with quote still meaning the syntax. */
bool is_proper_quote_form(zv_scheme *sc, zv_pointer p) {
  return is_pair(p) && car(p) == sc->quote_symbol && quote_is_the_syntax(sc) && is_pair(cdr(p)) &&
         is_null(cddr(p));
}

/* A form headed by the symbol quote, whatever follows. */
inline bool is_quote_headed(zv_scheme *sc, zv_pointer p) { return is_pair(p) && car(p) == sc->quote_symbol; }

/* The datum of a quote form. */
inline zv_pointer quoted(zv_pointer p) { return car(cdr(p)); }

/* A constant that is read as itself or through quote. */
inline zv_pointer constant_of(zv_scheme *sc, zv_pointer p) { return is_quote_headed(sc, p) ? quoted(p) : p; }

inline bool is_plain_c_function_cell(zv_pointer f) {
  return type(f) == T_C_FUNCTION || type(f) == T_C_RST_NO_REQ_FUNCTION;
}

inline bool takes_args(zv_pointer f, zv_int n) {
  return c_function_required_args(f) <= n && c_function_all_args(f) >= n;
}


/* ---- the site's snapshot ----
 * The cells a classification writes besides the holders' fx functions: the
 * call and its first three holders (operation, flags, opt fields). A
 * refused row puts them back; later holders only lose fx marks. */

constexpr int SAVED_CELLS = 4;

struct site_snapshot {
  zv_pointer cell[SAVED_CELLS];
  uint64_t word[SAVED_CELLS];
  zv_pointer o1[SAVED_CELLS], o2[SAVED_CELLS], o3[SAVED_CELLS];
  uint64_t later_fx;   /* bit i: holder SAVED_CELLS-1+i had has-fx (up to 64) */
  int n;
};

void save_site(site_snapshot *s, zv_pointer expr) {
  s->n = 0;
  s->later_fx = 0;
  zv_pointer p = expr;
  for (; is_pair(p) && s->n < SAVED_CELLS; p = cdr(p)) {
    int i = s->n++;
    s->cell[i] = p;
    s->word[i] = full_type(p);
    s->o1[i] = opt1(p);
    s->o2[i] = opt2(p);
    s->o3[i] = opt3(p);
  }
  for (int i = 0; is_pair(p) && i < 64; p = cdr(p), i++)
    if (has_flag(p, T_HAS_FX | T_HAS_GX)) s->later_fx |= uint64_t(1) << i;
}

void restore_site(const site_snapshot *s, zv_pointer expr) {
  for (int i = 0; i < s->n; i++) {
    zv_pointer p = s->cell[i];
    set_full_type(p, s->word[i]);
    set_opt1(p, s->o1[i]);
    set_opt2(p, s->o2[i]);
    p->object.cons.o3.opt3 = s->o3[i];
  }
  zv_pointer p = expr;
  for (int i = 0; i < s->n && is_pair(p); i++) p = cdr(p);
  for (int i = 0; is_pair(p); p = cdr(p), i++)
    if (i >= 64 || !(s->later_fx & (uint64_t(1) << i))) clear_flag(p, T_HAS_FX | T_HAS_GX);
}

/* ---- writing a site ---- */

enum site_flags { SET_SAFELY, SET_UNSAFELY, OP_ONLY };

/* Stores op in the call with the given marks when its step exists, its
 * family is on and the one decision of several values takes it (op takes
 * no operand in place that may give them); false (nothing written)
 * otherwise. */
bool set_site(zv_scheme *sc, zv_pointer expr, int32_t op, site_flags how) {
  return install_op(sc, expr, opcode_t(op), how == SET_SAFELY ? OP_SAFELY : how == SET_UNSAFELY ? OP_UNSAFELY : OP_FORM_ONLY);
}

/* Asks the function's chooser for the function to call with nargs
 * arguments at this site, and caches it with its C entry. */
zv_pointer choose(zv_scheme *sc, zv_pointer func, int32_t nargs, zv_pointer expr) {
  zv_pointer f = c_function_chooser(func)(sc, func, nargs, expr, true);
  if (!f || !is_plain_c_function_cell(f)) f = func;
  set_c_function(expr, f);
  return f;
}

/* Only permanent evidence skips the cached-callee check: a head symbol
 * whose binding is constant. (A function cell's own immutability, or a head
 * that no let binds yet, says nothing about the binding when the call
 * runs.) */
int32_t promote_hop(zv_scheme *sc, zv_pointer expr, int32_t hop) {
  if (hop == 0 && is_symbol(car(expr)) && is_constant_symbol(sc, car(expr))) return 1;
  return hop;
}

/* Where a quote form is the only argument the driver could not classify, a
 * constant head takes the unchecked twin. */
int32_t quote_hop(zv_scheme *sc, zv_pointer expr, int32_t hop, int32_t quotes, int32_t bad_pairs) {
  if (bad_pairs == quotes && is_symbol(car(expr)) && is_constant_symbol(sc, car(expr))) return 1;
  return hop;
}

/* The C entries whose sites take rows of their own when an argument is an
 * in-place lambda (continuations, port scopes, catch, map and for-each,
 * optimize_rows.cpp): a site no such row takes is left unannotated. */
bool is_scoping_entry(zv_function ff) {
  return ff == g_call_cc || ff == g_call_with_exit || ff == g_call_with_output_string ||
         ff == g_with_output_to_string || ff == g_with_input_from_string || ff == g_with_input_from_file ||
         ff == g_with_output_to_file || ff == g_call_with_input_string || ff == g_call_with_input_file ||
         ff == g_call_with_output_file || ff == g_catch || ff == g_map || ff == g_for_each;
}

bool is_lambda_form(zv_scheme *sc, zv_pointer p) {
  return is_pair(p) && car(p) == sc->lambda_symbol && walk_reads_as_syntax(sc, car(p));
}

/* ---- folding nested safe C calls ---- */

/* The shape of a safe C call whose argument is a call, with the argument
 * evaluated on its own. */
int32_t unfolded_op(combine_op_t cop) {
  switch (cop) {
  case E_C_P: return OP_SAFE_C_P;
  case E_C_PP: return OP_SAFE_C_PP;
  case E_C_CP: return OP_SAFE_C_CP;
  case E_C_SP: return OP_SAFE_C_SP;
  case E_C_PC: return OP_SAFE_C_PC;
  case E_C_PS: return OP_SAFE_C_PS;
  }
  return OP_SAFE_C_P;
}

/* An inner call's operation without its twin bit (-1 for an atom). */
inline int32_t inner_op(zv_pointer x) { return is_pair(x) ? int32_t(optimize_op(x) & ~1) : -1; }

/* A folded operation and the fields it stores (at most two). */
struct fold_t {
  int32_t op;
  int n;
  struct {
    zv_pointer pair;
    int field; /* 1, 2 or 3: opt1, opt2, opt3 */
    zv_pointer value;
  } w[2];
  void put(zv_pointer pair, int field, zv_pointer value) { w[n++] = {pair, field, value}; }
};

/* The unfolded shape and its fields: (f x c) keeps c in opt3 of its
 * arguments, folded or not. */
fold_t unfolded_fold(zv_pointer expr, combine_op_t cop, zv_pointer e2) {
  fold_t f = {unfolded_op(cop), 0, {}};
  if (cop == E_C_PC) f.put(cdr(expr), 3, e2);
  return f;
}

/* The row of the folding tables for expr, whose inner call is x (and y
 * for two calls); writes nothing. */
fold_t fold_of(zv_pointer expr, combine_op_t cop, zv_pointer e1, zv_pointer e2) {
  fold_t f = {unfolded_op(cop), 0, {}};
  zv_pointer args = cdr(expr);
  zv_pointer x = (cop == E_C_SP || cop == E_C_CP) ? e2 : e1;
  int32_t xop = inner_op(x);
  switch (cop) {
  case E_C_P:
    switch (xop) {
    case OP_SAFE_C_NC: f.op = OP_SAFE_C_opNCq; break;
    case OP_SAFE_C_S: f.op = OP_SAFE_C_opSq; break;
    case OP_SAFE_C_SS:
      f.op = OP_SAFE_C_opSSq;
      f.put(expr, 3, cadr(x));
      f.put(args, 1, caddr(x));
      break;
    case OP_SAFE_C_SC: f.op = OP_SAFE_C_opSCq; break;
    case OP_SAFE_C_CS: f.op = OP_SAFE_C_opCSq; break;
    case OP_SAFE_C_opSq:
      f.op = OP_SAFE_C_op_opSqq;
      f.put(expr, 3, cadr(x));
      f.put(args, 3, cadr(cadr(x)));
      break;
    case OP_SAFE_C_S_opSq:
      f.op = OP_SAFE_C_op_S_opSqq;
      f.put(expr, 3, caddr(x));
      break;
    case OP_SAFE_C_opSq_S:
      f.op = OP_SAFE_C_op_opSq_Sq;
      f.put(expr, 3, cadr(x));
      break;
    case OP_SAFE_C_A: f.op = OP_SAFE_C_opAq; break;
    case OP_SAFE_C_AA: f.op = OP_SAFE_C_opAAq; break;
    case OP_SAFE_C_AAA: f.op = OP_SAFE_C_opAAAq; break;
    }
    break;
  case E_C_SP:
    switch (xop) {
    case OP_SAFE_C_S: f.op = OP_SAFE_C_S_opSq; break;
    case OP_SAFE_C_SS: f.op = OP_SAFE_C_S_opSSq; break;
    case OP_SAFE_C_SC: f.op = OP_SAFE_C_S_opSCq; break;
    case OP_SAFE_C_CS: f.op = OP_SAFE_C_S_opCSq; break;
    case OP_SAFE_C_A:
      f.op = OP_SAFE_C_S_opAq;
      f.put(expr, 3, cdr(x));
      break;
    case OP_SAFE_C_AA: f.op = OP_SAFE_C_S_opAAq; break;
    }
    if (f.op == OP_SAFE_C_S_opSSq || f.op == OP_SAFE_C_S_opSCq || f.op == OP_SAFE_C_S_opCSq)
      f.put(args, 2, caddr(x));
    break;
  case E_C_PS:
    switch (xop) {
    case OP_SAFE_C_S:
      f.op = OP_SAFE_C_opSq_S;
      f.put(args, 1, cadr(x));
      f.put(expr, 3, e2);
      break;
    case OP_SAFE_C_SS: f.op = OP_SAFE_C_opSSq_S; break;
    case OP_SAFE_C_CS: f.op = OP_SAFE_C_opCSq_S; break;
    case OP_SAFE_C_opSSq:
      f.op = OP_SAFE_C_op_opSSqq_S;
      f.put(args, 1, cadr(x));
      f.put(expr, 3, cadr(x));
      break;
    case OP_SAFE_C_A: f.op = OP_SAFE_C_opAq_S; break;
    }
    break;
  case E_C_PC:
    switch (xop) {
    case OP_SAFE_C_S:
      f.op = OP_SAFE_C_opSq_C;
      f.put(args, 1, cadr(x));
      f.put(args, 2, e2);
      break;
    case OP_SAFE_C_SS:
      f.op = OP_SAFE_C_opSSq_C;
      f.put(args, 3, e2);
      break;
    case OP_SAFE_C_SC: f.op = OP_SAFE_C_opSCq_C; break;
    case OP_SAFE_C_CS: f.op = OP_SAFE_C_opCSq_C; break;
    default: f = unfolded_fold(expr, cop, e2); break;
    }
    break;
  case E_C_CP:
    switch (xop) {
    case OP_SAFE_C_S:
      f.op = OP_SAFE_C_C_opSq;
      f.put(expr, 3, x);
      break;
    case OP_SAFE_C_SC:
      f.op = OP_SAFE_C_C_opSCq;
      f.put(args, 1, cadr(x));
      f.put(args, 2, caddr(x));
      break;
    case OP_SAFE_C_SS:
      f.op = OP_SAFE_C_C_opSSq;
      f.put(args, 1, cadr(x));
      break;
    }
    break;
  case E_C_PP: {
    int32_t yop = inner_op(e2);
    bool x_optimized = is_pair(x) && is_optimized(x);
    if (xop == OP_SAFE_C_S && yop == OP_SAFE_C_S)
      f.op = OP_SAFE_C_opSq_opSq;
    else if (xop == OP_SAFE_C_SS && yop == OP_SAFE_C_S && x_optimized)
      f.op = OP_SAFE_C_opSSq_opSq;
    else if (xop == OP_SAFE_C_SS && yop == OP_SAFE_C_SS && x_optimized)
      f.op = OP_SAFE_C_opSSq_opSSq;
    else if (xop == OP_SAFE_C_S && yop == OP_SAFE_C_SS)
      f.op = OP_SAFE_C_opSq_opSSq;
    break;
  }
  }
  return f;
}

void store_fold(const fold_t &f) {
  for (int i = 0; i < f.n; i++) {
    if (f.w[i].field == 1)
      set_opt1(f.w[i].pair, f.w[i].value);
    else if (f.w[i].field == 2)
      set_opt2(f.w[i].pair, f.w[i].value);
    else
      set_opt3(f.w[i].pair, f.w[i].value);
  }
}

/* A folded code may be stored while both twins have a step and its family
 * is on. */
inline bool may_store_fold(int32_t op) { return may_store_op(opcode_t(op)) && may_store_op(opcode_t(op + 1)); }

/* The hop of a folded site: the unchecked twin checks no callee, so it is
 * taken only while every folded inner call is unchecked too; a checked
 * inner call keeps the whole site checked, inner sites included. */
int32_t fold_hop(int32_t hop, int32_t op, combine_op_t cop, zv_pointer e1, zv_pointer e2) {
  if (hop == 0 || op == unfolded_op(cop)) return hop;
  for (zv_pointer x : {e1, e2})
    if (x && is_pair(x) && is_optimized(x) && !(optimize_op(x) & 1)) return 0;
  return hop;
}

/* fx-annotates the holder (every holder of the list) and tells whether it
 * (each) got an fx function: a shape that reads its arguments through fx
 * functions is taken only when they all have one. */
bool fx_one(zv_scheme *sc, zv_pointer holder, zv_pointer e) {
  fx_annotate_arg(sc, holder, e);
  return has_flag(holder, T_HAS_FX);
}

bool fx_all(zv_scheme *sc, zv_pointer holders, zv_pointer e) {
  fx_annotate_args(sc, holders, e);
  for (zv_pointer p = holders; is_pair(p); p = cdr(p))
    if (!has_flag(p, T_HAS_FX)) return false;
  return true;
}

/* ---- shared steps ---- */

} // namespace

/* Stores the resume operation of an (f s p) call whose C entry is g, as an
 * integer in opt1 of the argument list. */
void opt_sp_1(zv_scheme *, zv_function g, zv_pointer expr) {
  int32_t op = OP_SAFE_C_SP_1;
  if (g == g_cons)
    op = OP_SAFE_CONS_SP_1;
  else if (g == g_add || g == g_add_2)
    op = OP_SAFE_ADD_SP_1;
  else if (g == g_multiply || g == g_multiply_2)
    op = OP_SAFE_MULTIPLY_SP_1;
  set_opt1(cdr(expr), reinterpret_cast<zv_pointer>(intptr_t(op)));
}

namespace {

/* The generic form of a C call of which some arguments need the evaluator:
 * each argument gets its fx function (or, lacking one, its unchecked-call
 * fx function), the count goes in the argument list, and the chooser picks
 * the function. */
opt_t any_c_np(zv_scheme *sc, zv_pointer func, zv_pointer expr, zv_pointer e, int32_t num_args, int32_t op) {
  if (!may_store_op(opcode_t(op))) return REFUSED;
  safe_symbol_t checker = (is_pair(e) || is_null(e)) ? pair_symbol_is_safe : let_symbol_is_safe;
  for (zv_pointer p = cdr(expr); is_pair(p); p = cdr(p)) {
    zv_function f = fx_choose(sc, p, e, checker);
    set_opt2(p, reinterpret_cast<zv_pointer>(f));
    if (f) {
      set_flag(p, T_HAS_FX);
    } else {
      /* opt2 no longer holds the call fx function of an earlier annotation */
      clear_flag(p, T_HAS_FX | T_HAS_GX);
      gx_annotate_arg(sc, p, e);
    }
  }
  set_opt3_count(cdr(expr), num_args);
  set_site(sc, expr, op, SET_UNSAFELY);
  choose(sc, func, num_args, expr);
  return OPT_F;
}

/* The narrowed forms of a safe two-argument call whose arguments both have
 * fx functions: an argument read by the plain symbol, constant or quote
 * reader is cached in opt3 of the call instead. Only those exact readers
 * count (a symbol rewritten to a slot reader does not). */
bool narrow_safe_c_aa(zv_scheme *sc, zv_pointer arg, int32_t hop, site_flags how = SET_SAFELY) {
  zv_pointer ha = cdr(arg), hb = cddr(arg);
  zv_function fa = has_flag(ha, T_HAS_FX) ? fx_proc(ha) : nullptr;
  zv_function fb = has_flag(hb, T_HAS_FX) ? fx_proc(hb) : nullptr;
  struct rule {
    zv_function f;
    bool second;
    int32_t op;
  } rules[] = {
      {fx_s, true, OP_SAFE_C_AS}, {fx_s, false, OP_SAFE_C_SA}, {fx_c, true, OP_SAFE_C_AC},
      {fx_c, false, OP_SAFE_C_CA}, {fx_q, true, OP_SAFE_C_AC}, {fx_q, false, OP_SAFE_C_CA},
  };
  for (const rule &r : rules) {
    zv_function f = r.second ? fb : fa;
    if (!f || f != r.f) continue;
    if (!set_site(sc, arg, hop + r.op, how == OP_ONLY ? SET_SAFELY : how)) continue;
    zv_pointer x = car(r.second ? hb : ha);
    set_opt3(arg, (r.f == fx_q) ? quoted(x) : x);
    return true;
  }
  return false;
}

/* The final classification of a safe two-argument call whose arguments both
 * have fx functions; how tells the marks the site gets with the operation. */
bool check_c_aa(zv_scheme *sc, zv_pointer expr, zv_pointer func, int32_t hop, zv_pointer e, site_flags how) {
  if (!fx_all(sc, cdr(expr), e)) return false;
  if (!narrow_safe_c_aa(sc, expr, hop, how)) {
    if (!set_site(sc, expr, hop + OP_SAFE_C_AA, how)) return false;
    set_opt3(expr, cddr(expr));
  }
  choose(sc, func, 2, expr);
  return true;
}

/* A call of one or two arguments, all with fx functions, one of them an
 * unbound symbol read by a checked reader: a C function still gets a direct
 * operation. A function that may call back into the evaluator is marked as
 * needing it. Other callees are left to rows of their own. */
opt_t bad_args_wrapped(zv_scheme *sc, zv_pointer func, zv_pointer expr, int32_t n_args, int32_t hop, zv_pointer e) {
  if (!is_plain_c_function_cell(func)) return REFUSED;
  bool safe = is_safe_procedure(func);
  int32_t op = hop + (safe ? (n_args == 1 ? OP_SAFE_C_A : OP_SAFE_C_AA)
                           : has_flag(func, T_SAFE_ARGS) ? (n_args == 1 ? OP_CL_A : OP_CL_AA)
                                                         : (n_args == 1 ? OP_C_A : OP_C_AA));
  if (!set_site(sc, expr, op, safe ? SET_SAFELY : SET_UNSAFELY)) return REFUSED;
  if (!fx_all(sc, cdr(expr), e)) return REFUSED;
  set_opt3_count(cdr(expr), n_args);
  if (op == OP_SAFE_C_AA || op == HOP_SAFE_C_AA) {
    set_opt3(expr, cddr(expr));
    if (op == HOP_SAFE_C_AA) {
      check_c_aa(sc, expr, func, hop, e, SET_SAFELY);
      return OPT_T;
    }
  }
  set_c_function(expr, func);
  return safe ? OPT_T : OPT_F;
}

/* A host's C function computed in place (fx_c_host) reads each argument
 * through its holder's fx function: its calls among the arguments get the
 * all-fx shapes rather than an operation that folds them. */
static inline bool takes_fx_args(zv_scheme *sc, zv_pointer func) { return is_host_c_function(sc, func); }

/* ---- one argument ---- */

opt_t c_function_one_arg(zv_scheme *sc, zv_pointer expr, zv_pointer func, int32_t hop, int32_t pairs,
                         int32_t symbols, int32_t quotes, int32_t bad_pairs, zv_pointer e) {
  hop = promote_hop(sc, expr, hop);
  bool safe = is_safe_procedure(func), cl = has_flag(func, T_SAFE_ARGS);
  zv_pointer x = cadr(expr);
  int32_t unsafe_a = hop + (cl ? OP_CL_A : OP_C_A);
  auto unsafe_fx_a = [&]() -> opt_t {
    if (!set_site(sc, expr, unsafe_a, SET_UNSAFELY)) return REFUSED;
    if (!fx_one(sc, cdr(expr), e)) return REFUSED;
    set_opt3_count(cdr(expr), 1);
    choose(sc, func, 1, expr);
    return OPT_F;
  };

  if (pairs == 0) {
    if (safe) {
      if (!set_site(sc, expr, hop + (symbols == 0 ? OP_SAFE_C_NC : OP_SAFE_C_S), SET_SAFELY)) return REFUSED;
      choose(sc, func, 1, expr);
      return OPT_T;
    }
    if (symbols == 0) return unsafe_fx_a();
    int32_t op = (c_function_call(func) == g_read) ? OP_READ_S : (cl ? OP_CL_S : OP_C_S);
    if (!set_site(sc, expr, hop + op, SET_UNSAFELY)) return REFUSED;
    choose(sc, func, 1, expr);
    return OPT_F;
  }
  if (pairs == 1 && bad_pairs == 0) {
    if (safe) {
      int32_t op = combine_ops(sc, expr, E_C_P, x, nullptr);
      if ((op == OP_SAFE_C_P || takes_fx_args(sc, func)) && is_fxable(sc, x)) {
        if (!set_site(sc, expr, hop + OP_SAFE_C_A, SET_SAFELY)) return REFUSED;
        if (!fx_one(sc, cdr(expr), e)) return REFUSED;
      } else if (!set_site(sc, expr, fold_hop(hop, op, E_C_P, x, nullptr) + op, SET_SAFELY)) {
        return REFUSED;
      }
      choose(sc, func, 1, expr);
      return OPT_T;
    }
    if (is_fxable(sc, x)) return unsafe_fx_a();
  }
  if (pairs == 1 && bad_pairs == 1 && quotes == 1) {
    if (!safe) return unsafe_fx_a();
    if (!set_site(sc, expr, hop + OP_SAFE_C_A, SET_SAFELY)) return REFUSED;
    if (!fx_one(sc, cdr(expr), e)) return REFUSED;
    set_opt3_count(cdr(expr), 1);
    choose(sc, func, 1, expr);
    return OPT_T;
  }
  /* call/cc, call-with-exit and the port scopes of an in-place lambda */
  if (!safe && pairs == 1 && bad_pairs == 1 && quotes == 0 && is_ok_lambda(sc, x) &&
      !direct_memq(sc->lambda_symbol, e) && is_scoping_entry(c_function_call(func))) {
    opt_t r;
    return scope_one_arg(sc, expr, func, e, &r) ? r : OPT_F;
  }
  if (!set_site(sc, expr, hop + (safe ? OP_SAFE_C_P : OP_C_P), SET_UNSAFELY)) return REFUSED;
  choose(sc, func, 1, expr);
  return OPT_F;
}

opt_t classify_one_arg(zv_scheme *sc, zv_pointer expr, zv_pointer func, int32_t hop, int32_t pairs,
                       int32_t symbols, int32_t quotes, int32_t bad_pairs, zv_pointer e) {
  zv_pointer x = cadr(expr);
  if (quotes_rebound(sc, expr, e)) return OPT_OOPS;
  if (quotes > 0) {
    if (quote_is_local(sc, e)) return OPT_OOPS;
    hop = quote_hop(sc, expr, hop, quotes, bad_pairs);
  }
  if (symbols == 1 && !arg_findable(sc, x, e)) {
    /* the unbound symbol is read by a checked fx reader when the call runs */
    if (!zv_is_aritable(sc, func, 1)) return OPT_F;
    return bad_args_wrapped(sc, func, expr, 1, hop, e);
  }
  if (is_plain_c_function_cell(func) && takes_args(func, 1))
    return c_function_one_arg(sc, expr, func, hop, pairs, symbols, quotes, bad_pairs, e);
  if (is_c_function_star(func) && fx_count(sc, expr) == 1 && c_function_all_args(func) >= 1 &&
      !is_keyword(x)) {
    hop = promote_hop(sc, expr, hop);
    if (set_site(sc, expr, hop + OP_SAFE_C_STAR_A, SET_SAFELY)) {
      if (!fx_one(sc, cdr(expr), e)) return REFUSED;
      set_opt3_count(cdr(expr), 1);
      set_c_function(expr, func);
      return OPT_T;
    }
    return REFUSED;
  }
  if (type(func) == T_CLOSURE) {
    opt_t r = opt_t(closure_call_site(sc, expr, func, hop, 1, e));
    tree_closure_site(sc, expr, func, 1);
    return r;
  }
  if (opt_t r; other_callee_one_arg(sc, expr, func, hop, e, &r)) return r;
  return is_optimized(expr) ? OPT_T : REFUSED;
}

/* ---- two arguments ---- */

/* The ending of a safe two-argument row that caches nothing: the site's
 * operation (hop included), then the function variant. */
opt_t safe_two_args_site(zv_scheme *sc, zv_pointer expr, zv_pointer func, int32_t op) {
  if (!set_site(sc, expr, op, SET_SAFELY)) return REFUSED;
  choose(sc, func, 2, expr);
  return OPT_T;
}

/* (f s c) as SAFE_C_SC or (f c s) as SAFE_C_CS, c a constant or a quote
 * form: the second operand's value in opt2 of the arguments, a leading
 * constant's in opt1. */
opt_t safe_symbol_and_constant(zv_scheme *sc, zv_pointer expr, zv_pointer func, int32_t hop) {
  zv_pointer args = cdr(expr), a = cadr(expr), b = caddr(expr);
  bool symbol_first = is_plain_symbol(a);
  if (!set_site(sc, expr, hop + (symbol_first ? OP_SAFE_C_SC : OP_SAFE_C_CS), SET_SAFELY)) return REFUSED;
  if (!symbol_first) set_opt1(args, constant_of(sc, a));
  set_opt2(args, constant_of(sc, b));
  choose(sc, func, 2, expr);
  return OPT_T;
}

/* Two calls of which at most one has an fx function ((f a p), (f p a) or
 * (f p p)); how gives the site's marks. A call without one is annotated
 * for the evaluator, and a call in second place resumes through opt_sp_1. */
bool safe_calls_two_args(zv_scheme *sc, zv_pointer expr, zv_pointer func, int32_t hop, bool fa, bool fb,
                         site_flags how, zv_pointer e) {
  zv_pointer args = cdr(expr);
  /* (f a p) holds a's value as one value while p runs: an a that may give
   * several is evaluated as p is */
  if (fa && op_refused(sc, opcode_t(hop + OP_SAFE_C_AP), expr)) fa = false;
  int32_t op = fa ? OP_SAFE_C_AP : fb ? OP_SAFE_C_PA : OP_SAFE_C_PP;
  if (!set_site(sc, expr, hop + op, how)) return false;
  if (op != OP_SAFE_C_PA) opt_sp_1(sc, c_function_call(func), expr);
  if (fa) {
    if (!fx_one(sc, args, e)) return false;
    gx_annotate_arg(sc, cddr(expr), e);
  } else if (fb) {
    if (!fx_one(sc, cddr(expr), e)) return false;
    gx_annotate_arg(sc, args, e);
  } else if (may_give_values(sc, car(args), false)) {
    gx_annotate_arg(sc, cddr(expr), e); /* the first is held as one value while the second runs */
  } else {
    gx_annotate_args(sc, args, e);
  }
  if (op != OP_SAFE_C_PP) set_opt3_count(args, 2);
  choose(sc, func, 2, expr);
  return true;
}

opt_t c_function_two_args(zv_scheme *sc, zv_pointer expr, zv_pointer func, int32_t hop, int32_t pairs,
                          int32_t symbols, int32_t quotes, int32_t bad_pairs, zv_pointer e) {
  hop = promote_hop(sc, expr, hop);
  zv_pointer a = cadr(expr), b = caddr(expr);
  zv_pointer args = cdr(expr);
  bool safe = is_safe_procedure(func), cl = has_flag(func, T_SAFE_ARGS);
  bool ok = safe || (has_flag(func, T_MAYBE_SAFE) && two_args_ok(sc, expr, e));
  zv_function ff = c_function_call(func);
  int32_t unsafe_aa = hop + (cl ? OP_CL_AA : OP_C_AA);

  /* A: symbols and constants only */
  if (pairs == 0) {
    if (ok) {
      if (symbols == 1) return safe_symbol_and_constant(sc, expr, func, hop);
      if (!set_site(sc, expr, hop + (symbols == 0 ? OP_SAFE_C_NC : OP_SAFE_C_SS), SET_SAFELY)) return REFUSED;
      if (symbols == 2) set_opt2(args, b);
      choose(sc, func, 2, expr);
      return OPT_T;
    }
    if (symbols == 2) {
      if (ff == g_apply) {
        if (!set_site(sc, expr, OP_APPLY_SS, SET_UNSAFELY)) return REFUSED;
        set_opt1(expr, func);
        set_opt2(expr, b);
        clear_flag(expr, T_HAS_FN);
        return OPT_F;
      }
      if (!set_site(sc, expr, hop + (cl ? OP_CL_SS : OP_C_SS), SET_UNSAFELY)) return REFUSED;
      if (cl) set_opt2(args, b);
      choose(sc, func, 2, expr);
      return OPT_F;
    }
    if (!set_site(sc, expr, unsafe_aa, SET_UNSAFELY)) return REFUSED;
    if (!fx_all(sc, args, e)) return REFUSED;
    set_opt3_count(args, 2);
    zv_pointer chosen = choose(sc, func, 2, expr);
    if (is_safe_procedure(chosen)) {
      /* the variant the chooser picked never calls back: the site is safe */
      if (symbols == 1) {
        int32_t op = hop + (is_plain_symbol(a) ? OP_SAFE_C_SC : OP_SAFE_C_CS);
        if (may_store_op(opcode_t(op))) {
          clear_flag(args, T_HAS_FX);
          clear_flag(cddr(expr), T_HAS_FX);
          if (op == hop + OP_SAFE_C_CS) set_opt1(args, a);
          set_opt2(args, b);
          set_form_op(expr, opcode_t(op));
        }
      }
      clear_flag(expr, T_UNSAFELY_OPT);
      return OPT_T;
    }
    return REFUSED;
  }

  /* B: two calls, both classified */
  if (pairs == 2 && bad_pairs == 0 && ok) {
    int32_t op = takes_fx_args(sc, func) ? int32_t(OP_SAFE_C_PP) : combine_ops(sc, expr, E_C_PP, a, b);
    if (op != OP_SAFE_C_PP) return safe_two_args_site(sc, expr, func, fold_hop(hop, op, E_C_PP, a, b) + op);
    opcode_t aop = optimize_op(a), bop = optimize_op(b);
    if ((aop == OP_SAFE_CLOSURE_S_TO_SC || aop == HOP_SAFE_CLOSURE_S_TO_SC) &&
        (bop == OP_SAFE_CLOSURE_S_TO_SC || bop == HOP_SAFE_CLOSURE_S_TO_SC) && is_symbol(car(a)) &&
        is_symbol(car(b)) && has_flag(car(a), T_GLOBAL) && has_flag(car(b), T_GLOBAL) &&
        has_flag(cdr(a), T_HAS_FX) && fx_proc(cdr(a)) && has_flag(cdr(b), T_HAS_FX) && fx_proc(cdr(b)) &&
        may_store_op(opcode_t(hop + OP_SAFE_C_FF))) {
      /* two calls of one-form safe closures, each computed by its own fx function */
      set_opt3_count(args, 2);
      set_site(sc, expr, hop + OP_SAFE_C_FF, SET_SAFELY);
      choose(sc, func, 2, expr);
      return OPT_T;
    }
    bool fa = is_fxable(sc, a), fb = is_fxable(sc, b);
    if (fa && fb) return check_c_aa(sc, expr, func, hop, e, SET_SAFELY) ? OPT_T : REFUSED;
    return safe_calls_two_args(sc, expr, func, hop, fa, fb, SET_SAFELY, e) ? OPT_T : REFUSED;
  }

  /* C: one call, classified, beside a symbol or constant */
  if (pairs == 1 && bad_pairs == 0 && ok) {
    combine_op_t shape = is_plain_symbol(a) ? E_C_SP : !is_pair(a) ? E_C_CP : is_plain_symbol(b) ? E_C_PS : E_C_PC;
    int32_t op = combine_ops(sc, expr, shape, a, b);
    /* a call that folds into its own operation keeps that operation; one
     * that does not is computed by its fx evaluator where it has one */
    bool call_fx = (op == OP_SAFE_C_SP || op == OP_SAFE_C_CP)   ? is_fxable(sc, b)
                   : (op == OP_SAFE_C_PS || op == OP_SAFE_C_PC) ? is_fxable(sc, a)
                                                                : takes_fx_args(sc, func) && fx_count(sc, expr) == 2;
    if (call_fx) {
      if (!may_store_op(opcode_t(hop + OP_SAFE_C_AA))) return REFUSED;
      if (!fx_all(sc, args, e)) return REFUSED;
      if (!narrow_safe_c_aa(sc, expr, hop)) {
        set_site(sc, expr, hop + OP_SAFE_C_AA, SET_SAFELY);
        set_opt3(expr, cddr(expr));
      }
      choose(sc, func, 2, expr);
      return OPT_T;
    }
    if (!set_site(sc, expr, fold_hop(hop, op, shape, a, b) + op, SET_SAFELY)) return REFUSED;
    if (op == OP_SAFE_C_SP || op == OP_SAFE_C_CP) {
      opt_sp_1(sc, c_function_call(func), expr);
      set_opt3(args, a);
    } else if (op == OP_SAFE_C_PC) {
      set_opt3(args, b);
    }
    choose(sc, func, 2, expr);
    return OPT_T;
  }

  bool to_g = false;
  /* D: one argument is a quote form */
  if (bad_pairs == 1 && quotes == 1) {
    if (ok) {
      if (symbols == 1) return safe_symbol_and_constant(sc, expr, func, hop);
      if (pairs == 1 && is_pair(b)) {
        if (!set_site(sc, expr, hop + OP_SAFE_C_CQ, SET_SAFELY)) return REFUSED;
        set_opt2(args, quoted(b));
        choose(sc, func, 2, expr);
        return OPT_T;
      }
      opcode_t aop = is_pair(a) ? optimize_op(a) : OP_UNOPT;
      if (aop != OP_SAFE_C_S && aop != HOP_SAFE_C_S && is_fxable(sc, a) && is_fxable(sc, b))
        return check_c_aa(sc, expr, func, hop, e, OP_ONLY) ? OPT_T : REFUSED;
      to_g = true;
    } else {
      if (pairs == 1) {
        if (!set_site(sc, expr, unsafe_aa, SET_UNSAFELY)) return REFUSED;
        if (!fx_all(sc, args, e)) return REFUSED;
        set_opt3_count(args, 2);
        choose(sc, func, 2, expr);
        return OPT_F;
      }
      to_g = true;
    }
  }

  /* E: both arguments are quote forms */
  if (!to_g && quotes == 2) {
    if (safe) {
      if (!set_site(sc, expr, hop + OP_SAFE_C_AA, SET_SAFELY)) return REFUSED;
      set_opt3(expr, cddr(expr));
    } else {
      if (!set_site(sc, expr, unsafe_aa, SET_UNSAFELY)) return REFUSED;
      set_opt3_count(args, 2);
    }
    if (!fx_all(sc, args, e)) return REFUSED;
    choose(sc, func, 2, expr);
    return safe ? OPT_T : OPT_F;
  }

  /* F: one call the driver could not classify safely */
  if (!to_g && pairs == 1 && quotes == 0 && ok) {
    if (symbols == 1) {
      bool sp = is_plain_symbol(a);
      if (!set_site(sc, expr, hop + (sp ? OP_SAFE_C_SP : OP_SAFE_C_PS), SET_SAFELY)) return REFUSED;
      if (sp) opt_sp_1(sc, c_function_call(func), expr);
      choose(sc, func, 2, expr);
    } else {
      if (is_fxable(sc, a) && is_fxable(sc, b)) return check_c_aa(sc, expr, func, hop, e, SET_SAFELY) ? OPT_T : REFUSED;
      bool pc = is_pair(a);
      if (!set_site(sc, expr, hop + (pc ? OP_SAFE_C_PC : OP_SAFE_C_CP), SET_SAFELY)) return REFUSED;
      if (pc) {
        set_opt3(args, b);
      } else {
        opt_sp_1(sc, c_function_call(func), expr);
        set_opt3(args, a);
      }
      choose(sc, func, 2, expr);
    }
    if (bad_pairs == 0) return OPT_T;
    set_flag(expr, T_UNSAFELY_OPT);
    return OPT_F;
  }

  /* G: two calls, some not classified safely */
  if (pairs == 2 && ok) {
    opcode_t aop = optimize_op(a);
    if (bad_pairs == 1 && (aop == OP_SAFE_C_S || aop == HOP_SAFE_C_S) && is_quote_headed(sc, b)) {
      if (!is_proper_list_1(sc, cdr(b))) return OPT_OOPS;
      /* (f (g s) 'c) folded into one operation while its code may be stored */
      if (quote_is_the_syntax(sc) && may_store_fold(OP_SAFE_C_opSq_C) &&
          set_site(sc, expr, fold_hop(hop, OP_SAFE_C_opSq_C, E_C_PC, a, nullptr) + OP_SAFE_C_opSq_C, SET_SAFELY)) {
        set_opt1(args, cadr(a));
        set_opt2(args, quoted(b));
        choose(sc, func, 2, expr);
        return OPT_T;
      }
      /* unfolded, the quote is an fx constant */
      if (is_fxable(sc, a) && is_fxable(sc, b))
        return check_c_aa(sc, expr, func, hop, e, SET_SAFELY) ? OPT_T : REFUSED;
      return REFUSED;
    }
    if (quotes == 0) {
      bool fa = is_fxable(sc, a), fb = is_fxable(sc, b);
      if (fa && fb) return check_c_aa(sc, expr, func, hop, e, SET_UNSAFELY) ? OPT_T : REFUSED;
      return safe_calls_two_args(sc, expr, func, hop, fa, fb, SET_UNSAFELY, e) ? OPT_F : REFUSED;
    }
    if (quotes == 1) {
      if (is_quote_headed(sc, a)) {
        if (!is_proper_list_1(sc, cdr(a))) return OPT_OOPS;
        if (!set_site(sc, expr, hop + OP_SAFE_C_CP, SET_UNSAFELY)) return REFUSED;
        opt_sp_1(sc, c_function_call(func), expr);
        set_opt3(args, quoted(a));
      } else {
        if (!is_quote_headed(sc, b)) return REFUSED;
        if (!is_proper_list_1(sc, cdr(b))) return OPT_OOPS;
        if (!set_site(sc, expr, hop + OP_SAFE_C_PC, SET_UNSAFELY)) return REFUSED;
        set_opt3(args, quoted(b));
      }
      choose(sc, func, 2, expr);
      return OPT_F;
    }
  }

  /* H: everything else */
  if (safe) {
    if (fx_count(sc, expr) == 2) return check_c_aa(sc, expr, func, hop, e, OP_ONLY) ? OPT_T : REFUSED;
    return any_c_np(sc, func, expr, e, 2, hop + OP_ANY_C_NP);
  }
  bool fa = is_fxable(sc, a), fb = is_fxable(sc, b);
  if (fa && fb) {
    if (ff == g_apply && is_plain_symbol(a)) {
      int32_t op = OP_APPLY_SA;
      if (is_pair(b) && is_plain_symbol(car(b))) {
        zv_pointer slot = find_uncomplicated_symbol(sc, car(b), e);
        if (is_slot(slot) && is_plain_c_function_cell(slot_value(slot))) {
          zv_pointer sig = c_function_signature(slot_value(slot));
          if (is_pair(sig) && car(sig) == sc->is_proper_list_symbol) op = OP_APPLY_SL;
        }
      }
      if (!set_site(sc, expr, op, OP_ONLY)) return REFUSED;
      set_opt1(expr, func);
    } else if (!set_site(sc, expr, unsafe_aa, SET_UNSAFELY)) {
      return OPT_F;
    }
    if (!fx_all(sc, args, e)) return REFUSED;
    set_opt3_count(args, 2);
    choose(sc, func, 2, expr);
    return OPT_F;
  }
  if (fa) {
    if (is_ok_lambda(sc, b) && !direct_memq(sc->lambda_symbol, e) && is_scoping_entry(ff)) {
      opt_t r;
      return port_scope_two_args(sc, expr, func, e, &r) ? r : OPT_F;
    }
    if (!set_site(sc, expr, hop + OP_C_AP, SET_UNSAFELY)) return REFUSED;
    if (!fx_one(sc, args, e)) return REFUSED;
    choose(sc, func, 2, expr);
    return OPT_F;
  }
  /* map or for-each of an in-place lambda, else any semi-safe call of one */
  if (cl && is_symbol(car(expr)) && car(expr) != sc->values_symbol && fb && is_lambda_form(sc, a)) {
    opt_t r;
    if (map_for_each_two_args(sc, expr, func, e, &r)) return r;
    return cl_fa_two_args(sc, expr, func, hop, e, &r) ? r : OPT_F;
  }
  return any_c_np(sc, func, expr, e, 2, hop + OP_ANY_C_NP);
}

opt_t classify_two_args(zv_scheme *sc, zv_pointer expr, zv_pointer func, int32_t hop, int32_t pairs,
                        int32_t symbols, int32_t quotes, int32_t bad_pairs, zv_pointer e) {
  zv_pointer a = cadr(expr), b = caddr(expr);
  if (quotes_rebound(sc, expr, e)) return OPT_OOPS;
  if (quotes > 0) {
    if (quote_is_local(sc, e)) return OPT_OOPS;
    hop = quote_hop(sc, expr, hop, quotes, bad_pairs);
  }
  if ((is_symbol(a) && !arg_findable(sc, a, e)) || (is_symbol(b) && !arg_findable(sc, b, e))) {
    if (is_fxable(sc, a) && is_fxable(sc, b) && zv_is_aritable(sc, func, 2)) {
      if (!is_plain_c_function_cell(func)) return OPT_F;
      return bad_args_wrapped(sc, func, expr, 2, hop, e);
    }
    return OPT_F;
  }
  if (is_plain_c_function_cell(func) && takes_args(func, 2))
    return c_function_two_args(sc, expr, func, hop, pairs, symbols, quotes, bad_pairs, e);
  if (is_c_function_star(func) && fx_count(sc, expr) == 2 && c_function_all_args(func) >= 1 &&
      !is_keyword(b)) {
    hop = promote_hop(sc, expr, hop);
    if (set_site(sc, expr, hop + OP_SAFE_C_STAR_AA, SET_SAFELY)) {
      if (!fx_all(sc, cdr(expr), e)) return REFUSED;
      set_opt3_count(cdr(expr), 2);
      set_c_function(expr, func);
      return OPT_T;
    }
    return REFUSED;
  }
  if (type(func) == T_CLOSURE) {
    opt_t r = opt_t(closure_call_site(sc, expr, func, hop, 2, e));
    tree_closure_site(sc, expr, func, 2);
    return r;
  }
  if (opt_t r; other_callee_two_args(sc, expr, func, hop, e, &r)) return r;
  return is_optimized(expr) ? OPT_T : REFUSED;
}

/* ---- three arguments ---- */

/* The shapes of a safe three-argument call; OPT_F (nothing written) when
 * some argument has no fx function. */
opt_t safe_c_func_three_args(zv_scheme *sc, zv_pointer expr, zv_pointer func, int32_t hop, int32_t pairs,
                             int32_t symbols, int32_t quotes, zv_pointer e) {
  zv_pointer args = cdr(expr);
  zv_pointer a = cadr(expr), b = caddr(expr), c = car(cdddr(expr));
  if (pairs == 0) {
    int32_t op;
    switch (symbols) {
    case 0: op = OP_SAFE_C_NC; break;
    case 3: op = OP_SAFE_C_SSS; break;
    case 2: op = !is_plain_symbol(a) ? OP_SAFE_C_CSS : is_plain_symbol(b) ? OP_SAFE_C_SSC : OP_SAFE_C_SCS; break;
    default: op = is_plain_symbol(a) ? OP_SAFE_C_SCC : is_plain_symbol(b) ? OP_SAFE_C_CSC : OP_SAFE_C_CCS; break;
    }
    if (!set_site(sc, expr, hop + op, SET_SAFELY)) return REFUSED;
    if (op == OP_SAFE_C_CCS) {
      set_opt1(args, c);
      set_opt2(args, b);
      set_opt3(args, a);
    } else if (op != OP_SAFE_C_NC) {
      set_opt1(args, b);
      set_opt2(args, c);
      if (op == OP_SAFE_C_CSC) set_opt3(args, a);
    }
    choose(sc, func, 3, expr);
    return OPT_T;
  }
  if (fx_count(sc, expr) != 3) return OPT_F;
  if (quotes == 1) {
    if (symbols == 2 && is_plain_symbol(a) && is_plain_symbol(c) && is_proper_quote_form(sc, b)) {
      if (set_site(sc, expr, hop + OP_SAFE_C_SCS, SET_SAFELY)) {
        set_opt1(args, quoted(b));
        set_opt2(args, c);
        choose(sc, func, 3, expr);
        return OPT_T;
      }
    } else if (symbols == 1 && is_plain_symbol(c) && is_proper_quote_form(sc, b) && is_pair(a) &&
               (optimize_op(a) == OP_SAFE_C_S || optimize_op(a) == HOP_SAFE_C_S)) {
      if (set_site(sc, expr, fold_hop(hop, OP_SAFE_C_opSq_CS, E_C_P, a, nullptr) + OP_SAFE_C_opSq_CS, SET_SAFELY)) {
        set_opt1(args, quoted(b));
        set_opt2(args, c);
        set_opt3(args, cadr(a));
        choose(sc, func, 3, expr);
        return OPT_T;
      }
    } else if (symbols == 1 && is_plain_symbol(b) && is_proper_quote_form(sc, a) && !is_pair(c)) {
      if (set_site(sc, expr, hop + OP_SAFE_C_CSC, SET_SAFELY)) {
        set_opt1(args, b);
        set_opt2(args, c);
        set_opt3(args, quoted(a));
        choose(sc, func, 3, expr);
        return OPT_T;
      }
    }
  }
  int32_t op = OP_SAFE_C_AAA;
  if (pairs == 1) {
    if (is_pair(a)) op = OP_SAFE_C_AGG;
    if (symbols == 0 && is_pair(b))
      op = OP_SAFE_C_CAC;
    else if (symbols == 1 && is_pair(c))
      op = is_plain_symbol(b) ? OP_SAFE_C_CSA : OP_SAFE_C_SCA;
    else if (symbols == 2) {
      if (is_pair(a))
        op = OP_SAFE_C_ASS;
      else if (is_plain_symbol(a) && is_plain_symbol(b))
        op = OP_SAFE_C_SSA;
      else if (is_plain_symbol(a))
        op = OP_SAFE_C_SAS;
    }
  } else if (pairs == 2 && is_plain_symbol(a)) {
    op = OP_SAFE_C_SAA;
  }
  /* a refined shape without its step falls back to the general fx shape */
  if (!may_store_op(opcode_t(hop + op))) op = OP_SAFE_C_AAA;
  /* (f s1 s2 a) whose head names its function through a global binding
   * calls f's typed implementation directly; the step checks the head
   * again at each run, as no twin does it */
  void *direct =
      (op == OP_SAFE_C_SSA && hop == 1 && !op_refused(sc, HOP_SSA_DIRECT, expr)) ? opt_func(func, o_p_ppp) : nullptr;
  if (direct && !may_store_op(HOP_SSA_DIRECT)) direct = nullptr;
  if (!set_site(sc, expr, direct ? int32_t(HOP_SSA_DIRECT) : hop + op, SET_SAFELY)) return REFUSED;
  if (!fx_all(sc, args, e)) return REFUSED;
  set_opt3_count(args, 3);
  set_opt3(expr, cddr(expr));
  if (direct) {
    set_opt2(args, static_cast<zv_pointer>(direct));
    clear_flag(args, T_HAS_FX | T_HAS_GX);
  }
  choose(sc, func, 3, expr);
  return OPT_T;
}

opt_t c_function_three_args(zv_scheme *sc, zv_pointer expr, zv_pointer func, int32_t hop, int32_t pairs,
                            int32_t symbols, int32_t quotes, int32_t bad_pairs, zv_pointer e) {
  hop = promote_hop(sc, expr, hop);
  zv_pointer a = cadr(expr), b = caddr(expr), c = car(cdddr(expr));
  zv_pointer args = cdr(expr);
  bool safe = is_safe_procedure(func), cl = has_flag(func, T_SAFE_ARGS);
  if (safe || (has_flag(func, T_MAYBE_SAFE) && unsafe_is_safe(sc, c, e))) {
    site_snapshot s;
    save_site(&s, expr);
    if (safe_c_func_three_args(sc, expr, func, hop, pairs, symbols, quotes, e) == OPT_T) return OPT_T;
    restore_site(&s, expr); /* a refused shape leaves nothing behind */
    /* (f s1 s2 p) is not given the shape that reads s1 and s2 after p has
     * run: p may assign them, and the arguments are taken in order. */
    return any_c_np(sc, func, expr, e, 3, hop + OP_SAFE_C_3P);
  }
  if (fx_count(sc, expr) == 3) {
    int32_t op = cl ? ((is_plain_symbol(a) && is_plain_symbol(c)) ? OP_CL_SAS : OP_CL_NA) : OP_C_NA;
    if (!may_store_op(opcode_t(hop + op)) && op == OP_CL_SAS) op = OP_CL_NA;
    if (!set_site(sc, expr, hop + op, SET_UNSAFELY)) return REFUSED;
    if (!fx_all(sc, args, e)) return REFUSED;
    set_opt3_count(args, 3);
    choose(sc, func, 3, expr);
    return OPT_F;
  }
  zv_function ff = c_function_call(func);
  /* catch: a row of its own; map or for-each of an in-place lambda */
  if (ff == g_catch) {
    opt_t r;
    return catch_three_args(sc, expr, func, e, &r) ? r : OPT_F;
  }
  if (cl && is_symbol(car(expr)) && car(expr) != sc->values_symbol && is_fxable(sc, b) && is_fxable(sc, c) &&
      is_lambda_form(sc, a) && (ff == g_map || ff == g_for_each)) {
    opt_t r;
    return map_for_each_three_args(sc, expr, func, e, &r) ? r : OPT_F;
  }
  int32_t op = OP_ANY_C_NP;
  if (cl) {
    if (car(expr) == sc->member_symbol || car(expr) == sc->assoc_symbol)
      op = unsafe_is_safe(sc, c, e) ? OP_SAFE_C_3P : OP_ANY_C_NP;
    else
      op = OP_SAFE_C_3P;
  }
  (void)bad_pairs;
  return any_c_np(sc, func, expr, e, 3, hop + op);
}

opt_t classify_three_args(zv_scheme *sc, zv_pointer expr, zv_pointer func, int32_t hop, int32_t pairs,
                          int32_t symbols, int32_t quotes, int32_t bad_pairs, zv_pointer e) {
  if ((quotes > 0 && quote_is_local(sc, e)) || quotes_rebound(sc, expr, e)) return OPT_OOPS;
  bool unfindable = false;
  for (zv_pointer p = cdr(expr); is_pair(p); p = cdr(p))
    if (is_symbol(car(p)) && !arg_findable(sc, car(p), e)) unfindable = true;
  if (unfindable) {
    if (fx_count(sc, expr) != 3 || !zv_is_aritable(sc, func, 3)) return OPT_F;
    if (!is_plain_c_function_cell(func)) return OPT_F; /* closure rows of their own */
    bool safe = is_safe_procedure(func);
    int32_t op = hop + (safe ? OP_SAFE_C_AAA : has_flag(func, T_SAFE_ARGS) ? OP_CL_NA : OP_C_NA);
    if (!set_site(sc, expr, op, safe ? SET_SAFELY : SET_UNSAFELY)) return REFUSED;
    if (!fx_all(sc, cdr(expr), e)) return REFUSED;
    if (safe) {
      set_opt3(cdr(expr), cdddr(expr));
      set_opt3(expr, cddr(expr));
    } else {
      set_opt3_count(cdr(expr), 3);
    }
    set_c_function(expr, func);
    return safe ? OPT_T : OPT_F;
  }
  if (bad_pairs == quotes && is_symbol(car(expr)) && is_constant_symbol(sc, car(expr))) hop = 1;
  if (is_plain_c_function_cell(func) && takes_args(func, 3))
    return c_function_three_args(sc, expr, func, hop, pairs, symbols, quotes, bad_pairs, e);
  if (is_c_function_star(func) && fx_count(sc, expr) == 3 && c_function_all_args(func) >= 2) {
    if (set_site(sc, expr, hop + OP_SAFE_C_STAR_NA, SET_SAFELY)) {
      if (!fx_all(sc, cdr(expr), e)) return REFUSED;
      set_opt3_count(cdr(expr), 3);
      set_c_function(expr, func);
      return OPT_T;
    }
    return REFUSED;
  }
  if (type(func) == T_CLOSURE) {
    opt_t r = opt_t(closure_call_site(sc, expr, func, hop, 3, e));
    tree_closure_site(sc, expr, func, 3);
    return r;
  }
  if (opt_t r; other_callee_n_args(sc, expr, func, hop, 3, e, &r)) return r;
  if (bad_pairs > quotes) return OPT_F;
  return is_optimized(expr) ? OPT_T : REFUSED;
}

/* ---- four or more arguments ---- */

opt_t classify_many_args(zv_scheme *sc, zv_pointer expr, zv_pointer func, int32_t hop, int32_t args,
                         int32_t pairs, int32_t symbols, int32_t quotes, int32_t bad_pairs, zv_pointer e) {
  if (quotes_rebound(sc, expr, e)) return OPT_OOPS;
  if (quotes > 0) {
    if (quote_is_local(sc, e)) return OPT_OOPS;
    hop = quote_hop(sc, expr, hop, quotes, bad_pairs);
  }
  zv_pointer arglist = cdr(expr);
  if (is_plain_c_function_cell(func) && takes_args(func, args)) {
    hop = promote_hop(sc, expr, hop);
    int32_t na = (args == 4) ? OP_SAFE_C_4A : OP_SAFE_C_NA;
    if (!may_store_op(opcode_t(hop + na))) na = OP_SAFE_C_NA;
    if (is_safe_procedure(func)) {
      if (pairs == 0 && symbols == 0) {
        if (!set_site(sc, expr, hop + OP_SAFE_C_NC, SET_SAFELY)) return REFUSED;
        choose(sc, func, args, expr);
        return OPT_T;
      }
      if (pairs == 0 && symbols == args) {
        bool ns = symbols_are_safe(sc, arglist, e) && may_store_op(opcode_t(hop + OP_SAFE_C_NS));
        if (!set_site(sc, expr, hop + (ns ? int32_t(OP_SAFE_C_NS) : na), SET_SAFELY)) return REFUSED;
        if (!ns && !fx_all(sc, arglist, e)) return REFUSED;
        set_opt3_count(arglist, args);
        choose(sc, func, args, expr);
        return OPT_T;
      }
      if (fx_count(sc, expr) == args) {
        if (!set_site(sc, expr, hop + na, SET_SAFELY)) return REFUSED;
        if (!fx_all(sc, arglist, e)) return REFUSED;
        set_opt3_count(arglist, args);
        choose(sc, func, args, expr);
        /* keyword/value pairs with constant keys: the keys are read in place */
        bool all_ca = (args % 2) == 0;
        for (zv_pointer p = arglist; all_ca && is_pair(p); p = cddr(p)) {
          zv_pointer k = car(p);
          if (!(is_keyword(k) || is_quote_headed(sc, k) || (!is_pair(k) && !is_symbol(k)))) all_ca = false;
        }
        if (all_ca && may_store_op(opcode_t(hop + OP_SAFE_C_ALL_CA))) {
          set_form_op(expr, opcode_t(hop + OP_SAFE_C_ALL_CA));
          for (zv_pointer p = arglist; is_pair(p); p = cddr(p)) {
            clear_flag(p, T_HAS_FX);
            set_opt2(p, constant_of(sc, car(p)));
          }
        }
        return OPT_T;
      }
      return any_c_np(sc, func, expr, e, args, hop + OP_ANY_C_NP);
    }
    if (fx_count(sc, expr) == args) {
      if (!set_site(sc, expr, hop + (has_flag(func, T_SAFE_ARGS) ? OP_CL_NA : OP_C_NA), SET_UNSAFELY)) return REFUSED;
      if (!fx_all(sc, arglist, e)) return REFUSED;
      set_opt3_count(arglist, args);
      choose(sc, func, args, expr);
      return OPT_F;
    }
    return any_c_np(sc, func, expr, e, args, hop + OP_ANY_C_NP);
  }
  if (is_c_function_star(func) && fx_count(sc, expr) == args && c_function_all_args(func) >= args / 2) {
    hop = promote_hop(sc, expr, hop);
    if (set_site(sc, expr, hop + OP_SAFE_C_STAR_NA, SET_SAFELY)) {
      if (!fx_all(sc, arglist, e)) return REFUSED;
      set_opt3_count(arglist, args);
      set_c_function(expr, func);
      return OPT_T;
    }
    return REFUSED;
  }
  if (type(func) == T_CLOSURE) return opt_t(closure_call_site(sc, expr, func, hop, args, e));
  if (opt_t r; other_callee_n_args(sc, expr, func, hop, args, e, &r)) return r;
  return is_optimized(expr) ? OPT_T : REFUSED;
}

/* Runs one classifier with the site's snapshot: a site left unclassified
 * by a refused row gets its cells back and counts as not optimized. */
template <typename F>
opt_t guarded(zv_pointer expr, F classify) {
  site_snapshot s;
  save_site(&s, expr);
  opt_t r = classify();
  if (r == REFUSED) {
    restore_site(&s, expr);
    return OPT_F;
  }
  return r;
}

} // namespace

/* ---- entry points ---- */

opt_t optimize_func_one_arg(zv_scheme *sc, zv_pointer expr, zv_pointer func, int32_t hop, int32_t pairs,
                            int32_t symbols, int32_t quotes, int32_t bad_pairs, zv_pointer e) {
  return guarded(expr, [&] { return classify_one_arg(sc, expr, func, hop, pairs, symbols, quotes, bad_pairs, e); });
}

opt_t optimize_func_two_args(zv_scheme *sc, zv_pointer expr, zv_pointer func, int32_t hop, int32_t pairs,
                             int32_t symbols, int32_t quotes, int32_t bad_pairs, zv_pointer e) {
  return guarded(expr,
                 [&] { return classify_two_args(sc, expr, func, hop, pairs, symbols, quotes, bad_pairs, e); });
}

opt_t optimize_func_three_args(zv_scheme *sc, zv_pointer expr, zv_pointer func, int32_t hop, int32_t pairs,
                               int32_t symbols, int32_t quotes, int32_t bad_pairs, zv_pointer e) {
  return guarded(expr,
                 [&] { return classify_three_args(sc, expr, func, hop, pairs, symbols, quotes, bad_pairs, e); });
}

opt_t optimize_func_many_args(zv_scheme *sc, zv_pointer expr, zv_pointer func, int32_t hop, int32_t args,
                              int32_t pairs, int32_t symbols, int32_t quotes, int32_t bad_pairs, zv_pointer e) {
  return guarded(expr, [&] {
    return classify_many_args(sc, expr, func, hop, args, pairs, symbols, quotes, bad_pairs, e);
  });
}

opt_t optimize_safe_c_func_three_args(zv_scheme *sc, zv_pointer expr, zv_pointer func, int32_t hop, int32_t pairs,
                                      int32_t symbols, int32_t quotes, zv_pointer e) {
  return guarded(expr, [&] { return safe_c_func_three_args(sc, expr, func, hop, pairs, symbols, quotes, e); });
}

opt_t set_any_c_np(zv_scheme *sc, zv_pointer func, zv_pointer expr, zv_pointer e, int32_t num_args, int32_t op) {
  return guarded(expr, [&] { return any_c_np(sc, func, expr, e, num_args, op); });
}

bool safe_c_aa_to_ag_ga(zv_scheme *sc, zv_pointer expr, int32_t hop) { return narrow_safe_c_aa(sc, expr, hop); }

bool two_args_ok(zv_scheme *sc, zv_pointer expr, zv_pointer e) {
  if (car(expr) == sc->member_symbol || car(expr) == sc->assoc_symbol) return true;
  return unsafe_is_safe(sc, cadr(expr), e);
}

/* f is a symbol whose visible binding is a safe C function and stays so:
 * a safe call of a maybe-safe function (member with f as its equality, map
 * with f as its function) never re-enters the evaluator, so a binding that
 * could later hold a closure is no evidence. */
bool unsafe_is_safe(zv_scheme *sc, zv_pointer f, zv_pointer e) {
  if (!is_symbol(f) || !is_constant_symbol(sc, f)) return false;
  zv_pointer slot = find_uncomplicated_symbol(sc, f, e);
  if (!is_slot(slot)) return false;
  zv_pointer v = slot_value(slot);
  return is_plain_c_function_cell(v) && is_safe_procedure(v);
}

/* (lambda params body ...) with lambda meaning the syntax and a proper,
 * non-empty body. */
bool is_ok_lambda(zv_scheme *sc, zv_pointer arg) {
  return is_pair(arg) && car(arg) == sc->lambda_symbol && walk_reads_as_syntax(sc, car(arg)) &&
         is_pair(cdr(arg)) && is_pair(cddr(arg)) && zv_is_proper_list(sc, cddr(arg));
}

/* A call with an unbound argument symbol, all arguments with fx functions. */
opt_t wrap_bad_args(zv_scheme *sc, zv_pointer func, zv_pointer expr, int32_t n_args, int32_t hop, zv_pointer e) {
  return guarded(expr, [&] { return bad_args_wrapped(sc, func, expr, n_args, hop, e); });
}

/* ---- folding ---- */

int32_t combine_ops_as_written(zv_scheme *, zv_pointer expr, combine_op_t cop, zv_pointer e1, zv_pointer e2) {
  fold_t f = fold_of(expr, cop, e1, e2);
  store_fold(f);
  return f.op;
}

/* A folded code whose step is missing or whose family is off is not
 * stored: the site keeps the unfolded shape, with that shape's fields. Nor
 * is one the one decision refuses: a folded shape takes its inner call's
 * value as one value, where that call may give several (the unfolded
 * shape evaluates it as a step, which splices them). */
int32_t combine_ops(zv_scheme *sc, zv_pointer expr, combine_op_t cop, zv_pointer e1, zv_pointer e2) {
  fold_t f = fold_of(expr, cop, e1, e2);
  if (f.op != unfolded_op(cop) && (!may_store_fold(f.op) || op_refused(sc, opcode_t(f.op), expr)))
    f = unfolded_fold(expr, cop, e2);
  store_fold(f);
  return f.op;
}
