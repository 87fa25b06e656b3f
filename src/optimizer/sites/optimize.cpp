/* The walk over a body when its function or macro is made: the driver that
 * classifies each expression by its head, the special forms (which parts
 * are code, which names they bind), the body-safety rating that lets a
 * closure reuse its let, the symbol-safety predicates and variable
 * collectors, and the argument annotators. Every operation code goes
 * through may_store_op: a site whose step or family is missing stays
 * unannotated and the evaluator classifies it when it first runs. */
#include <stdio.h>
#include <string.h>

#include "core/code_walks.h"
#include "core/constants.h"
#include "core/heap.h"
#include "core/lets.h"
#include "core/scratch.h"
#include "core/stacks.h"
#include "core/symbols.h"
#include "data/lists.h"
#include "data/strings.h"
#include "eval/c_functions.h"
#include "eval/error.h"
#include "optimizer/fx/fx_tree.h"
#include "optimizer/sites/optimize.h"
#include "io/ports.h"
#include "optimizer/families.h"
#include "optimizer/fx/fx_evaluators.h"
#include "optimizer/fx/fx_selection.h"
#include "optimizer/recursion/recursion.h"
#include "optimizer/tail_calls/tail_calls.h"
#include "optimizer/values_decision.h"

/* ---- bookkeeping of the walk ---- */

/* Nesting beyond this is left unannotated (and rated unsafe), so a deeply
 * nested body never exhausts the C stack: the evaluator runs it unannotated. */
constexpr int32_t MAX_OPTIMIZE_DEPTH = 800;

namespace {
/* Counts one level of the walk for as long as the enclosing call runs. No
 * destructor: an error that unwinds through the walk leaves the count,
 * and the next top-level entry starts it afresh. */
inline bool enter_level(zv_scheme *sc) {
  return ++sc->optimize_depth <= MAX_OPTIMIZE_DEPTH && !machine_stack_is_low();
}
inline void leave_level(zv_scheme *sc) { sc->optimize_depth--; }

/* Keeps a variable list made during the walk reachable by the collector
 * until the top-level entry releases them all. The pair that files e can
 * collect: e must stay reachable meanwhile (the collectors hold it in w). */
inline zv_pointer keep_vars(zv_scheme *sc, zv_pointer e) {
  if (is_pair(e)) sc->optimizer_vars = cons(sc, e, sc->optimizer_vars);
  return e;
}

/* (a . e), filed as keep_vars files a list: the filing pair is made first,
 * so the new pair is reachable before anything else is allocated. */
inline zv_pointer cons_vars(zv_scheme *sc, zv_pointer a, zv_pointer e) {
  sc->optimizer_vars = cons(sc, sc->nil, sc->optimizer_vars);
  zv_pointer p = cons(sc, a, e);
  set_car(sc->optimizer_vars, p);
  return p;
}

inline bool is_memq(zv_pointer sym, zv_pointer lst) {
  for (zv_pointer x = lst; is_pair(x); x = cdr(x))
    if (car(x) == sym) return true;
  return false;
}

/* (quote x) with quote still the syntax form. */
inline bool is_proper_quote(zv_scheme *sc, zv_pointer p) {
  return is_pair(p) && car(p) == sc->quote_symbol && quote_is_the_syntax(sc) && is_pair(cdr(p)) &&
         is_null(cddr(p));
}

inline bool is_plain_c_function_cell(zv_pointer f) {
  return type(f) == T_C_FUNCTION || type(f) == T_C_RST_NO_REQ_FUNCTION;
}

/* Stores op as a safe (unsafe) operation where install_op takes it. */
inline bool store_safe_op(zv_scheme *sc, zv_pointer p, opcode_t op) { return install_op(sc, p, op, OP_SAFELY); }
inline bool store_unsafe_op(zv_scheme *sc, zv_pointer p, opcode_t op) { return install_op(sc, p, op, OP_UNSAFELY); }

inline opcode_t op_plus(opcode_t op, int32_t hop) { return opcode_t(int32_t(op) + hop); }

/* The number of arguments in the list args that an fx function can compute
 * (fx_count takes the call instead). */
int32_t fx_count_args(zv_scheme *sc, zv_pointer args) {
  int32_t n = 0;
  for (zv_pointer x = args; is_pair(x); x = cdr(x))
    if (is_fxable(sc, car(x))) n++;
  return n;
}

/* The keyword spelled like sym (":name"), if the table holds one. */
zv_pointer symbol_table_find_keyword(zv_scheme *sc, zv_pointer sym) {
  char buf[256];
  zv_int len = symbol_name_length(sym);
  if (len + 1 > zv_int(sizeof(buf))) return nullptr;
  buf[0] = ':';
  memcpy(buf + 1, symbol_name(sym), size_t(len));
  return symbol_table_find(sc, buf, len + 1);
}

/* A call whose head is the function's own name (func is a symbol). */
inline bool is_self(zv_pointer func, zv_pointer x) { return is_symbol(func) && x == func; }

} // namespace

/* ---- symbol safety ---- */

bool let_symbol_is_safe(zv_scheme *sc, zv_pointer sym, zv_pointer e) {
  if (is_slot(global_slot(sym))) return true;
  if (is_null(e)) e = sc->rootlet;
  if (is_let(e) && has_flag(e, T_WITH_LET)) return false;
  return is_slot(lookup_slot_from(sym, sc->curlet));
}

bool let_symbol_is_safe_or_listed(zv_scheme *sc, zv_pointer sym, zv_pointer e) {
  return symbol_is_in_list(sc, sym) || let_symbol_is_safe(sc, sym, e);
}

bool let_star_symbol_is_safe(zv_scheme *sc, zv_pointer sym, zv_pointer e) {
  if (symbol_is_in_list(sc, sym) || is_slot(global_slot(sym))) return true;
  return is_let(e) && !has_flag(e, T_WITH_LET) && is_slot(lookup_slot_from(sym, sc->curlet));
}

bool pair_symbol_is_safe(zv_scheme *, zv_pointer sym, zv_pointer e) {
  return is_slot(global_slot(sym)) || is_memq(sym, e);
}

/* ---- variable collection ---- */

zv_pointer collect_variables(zv_scheme *sc, zv_pointer lst, zv_pointer e) {
  if (!is_pair(lst)) return e;
  sc->w = e;
  for (zv_pointer p = lst; is_pair(p); p = cdr(p)) sc->w = cons(sc, add_symbol_to_list(sc, caar(p)), sc->w);
  zv_pointer result = keep_vars(sc, sc->w);
  sc->w = sc->nil;
  return result;
}

zv_pointer collect_parameters(zv_scheme *sc, zv_pointer lst, zv_pointer e) {
  int64_t id = next_let_id(sc);
  auto take = [&](zv_pointer sym) {
    set_symbol_id(sym, id);
    add_symbol_to_list(sc, sym);
    sc->w = cons(sc, sym, sc->w);
  };
  sc->w = e;
  if (is_symbol(lst))
    take(lst);
  else {
    zv_pointer p = lst;
    for (; is_pair(p); p = cdr(p)) {
      zv_pointer v = is_pair(car(p)) ? caar(p) : car(p);
      if (is_symbol(v) && !is_keyword(v)) take(v);
    }
    if (is_symbol(p) && !is_keyword(p)) take(p);
  }
  zv_pointer result = keep_vars(sc, sc->w);
  sc->w = sc->nil;
  return result;
}

bool arglist_has_rest(zv_scheme *sc, zv_pointer args) {
  zv_pointer p = args;
  for (; is_pair(p); p = cdr(p))
    if (car(p) == sc->rest_keyword) return true;
  return !is_null(p);
}

/* ---- argument annotation ---- */

bool gx_annotate_arg(zv_scheme *sc, zv_pointer holder, zv_pointer e) {
  zv_pointer arg = car(holder);
  if (!is_pair(arg) || !is_optimized(arg) || !is_symbol(car(arg)) || symbol_ctr(car(arg)) != 1) return false;
  opcode_t op = optimize_op(arg);
  if (op < OP_SAFE_C_NC || op > HOP_SAFE_C_3P) return false;
  opcode_t unchecked = opcode_t(op | 1);
  if (!may_store_op(unchecked)) return false;
  set_optimize_op(arg, unchecked);
  zv_function f = fx_choose(sc, holder, e, fx_symbol_checker(e));
  set_optimize_op(arg, op);
  if (!f) return false;
  set_opt2(holder, reinterpret_cast<zv_pointer>(f));
  set_has_gx(holder);
  return true;
}

void gx_annotate_args(zv_scheme *sc, zv_pointer args, zv_pointer e) {
  for (zv_pointer p = args; is_pair(p); p = cdr(p)) gx_annotate_arg(sc, p, e);
}

/* ---- the optimizer's lookup ---- */

zv_pointer find_uncomplicated_symbol(zv_scheme *sc, zv_pointer symbol, zv_pointer) {
  /* bound in the walked code: a parameter or local of e, or a name that a
   * define nested in an expression binds where the walk cannot place it */
  if (symbol_is_in_list(sc, symbol)) return sc->nil;
  if (has_flag(symbol, T_GLOBAL)) return global_slot(symbol);
  if (has_flag(symbol, T_HAS_KEYWORD)) {
    zv_pointer key = symbol_table_find_keyword(sc, symbol);
    if (key && symbol_is_in_list(sc, key)) return sc->nil;
  }
  int64_t id = symbol_id(symbol);
  for (zv_pointer x = sc->curlet; is_let(x); x = let_outlet(x)) {
    if (let_id(x) > id) continue;
    if (let_id(x) == id) return local_slot(symbol);
    for (zv_pointer y = let_slots(x); y; y = next_slot(y))
      if (slot_symbol(y) == symbol) return y;
  }
  return global_slot(symbol);
}

bool arg_findable(zv_scheme *sc, zv_pointer arg, zv_pointer e) {
  if (pair_symbol_is_safe(sc, arg, e)) return true;
  if (sc->in_with_let) return false;
  return is_slot(lookup_slot_from(arg, sc->curlet));
}

bool symbols_are_safe(zv_scheme *sc, zv_pointer args, zv_pointer e) {
  for (zv_pointer p = args; is_pair(p); p = cdr(p)) {
    zv_pointer a = car(p);
    if (is_symbol(a) && !is_keyword(a) && !arg_findable(sc, a, e)) return false;
  }
  return true;
}

/* ---- the undefined-identifier warning ---- */

/* Once per symbol: a symbol's tag word leaves 0 for good when it is warned
 * about or joins a symbol set. The name block's tag is given a value that
 * no set stamp reaches, so the mark never makes the symbol a member. */
static void warn_undefined(zv_scheme *sc, zv_pointer sym) {
  if (!sc->undefined_identifier_warnings || sym->object.sym.tag != 0) return;
  const char *name = symbol_name(sym);
  zv_int name_len = symbol_name_length(sym);
  zv_pointer port = sc->input_port;
  if (port && is_input_port(port) && !port_is_closed(port) && port_file(port) != stdin && port_filename(port)) {
    const char *file = port_filename(port);
    zv_warn(sc, name_len + zv_int(strlen(file)) + 64, "%s might be undefined (%s %u)\n", name, file,
            port_line_number(port));
  } else
    zv_warn(sc, name_len + 64, "; %s might be undefined\n", name);
  sym->object.sym.tag = 1;
  symbol_info(sym)->ln.tag = UINT32_MAX;
}

/* ---- the driver ---- */

opt_t optimize(zv_scheme *sc, zv_pointer code, int32_t hop, zv_pointer e) {
  zv_pointer x = code;
  for (; is_pair(x) && !is_checked(x); x = cdr(x)) {
    set_checked(x);
    zv_pointer obj = car(x);
    if (is_pair(obj)) {
      if (!is_checked(obj) && optimize_expression(sc, obj, hop, e, true) == OPT_OOPS) {
        zv_pointer p = cdr(x);
        for (zv_pointer slow = p; is_pair(p); p = cdr(p)) {
          p = cdr(p);
          if (!is_pair(p)) break;
          slow = cdr(slow);
          if (p == slow) return OPT_OOPS;
        }
        if (!is_null(p))
          zv_error(sc, sc->syntax_error_symbol,
                   set_elist_2(sc, wrap_string(sc, "stray dot in function body: ~S", 30), code));
        return OPT_OOPS;
      }
    } else
      annotate_atom(obj);
  }
  if (!is_pair(x) && !is_null(x))
    zv_error(sc, sc->syntax_error_symbol, set_elist_2(sc, wrap_string(sc, "stray dot in function body: ~S", 30), code));
  return OPT_F;
}

/* The unknown-callee path: the site's first run resolves it. */
static opt_t optimize_unknown(zv_scheme *sc, zv_pointer expr, zv_pointer e) {
  int32_t args = 0, pairs = 0, symbols = 0, quote_forms = 0;
  zv_pointer p = cdr(expr);
  for (; is_pair(p); p = cdr(p)) {
    zv_pointer a = car(p);
    args++;
    if (is_pair(a)) {
      pairs++;
      if (car(a) == sc->quote_symbol) quote_forms++;
      if (!is_checked(a) && optimize_expression(sc, a, 0, e, false) == OPT_OOPS) return OPT_OOPS;
    } else if (is_symbol(a))
      symbols++;
  }
  /* quote bound by the walked code: an argument led by it is a call, which
   * the fx function of a quote form would not make */
  if (quote_forms > 0 && is_memq(sc->quote_symbol, e)) return OPT_OOPS;
  if (!is_null(p) || is_optimized(expr)) return OPT_F;
  zv_pointer head = car(expr), arglist = cdr(expr);
  auto store = [&](opcode_t op) {
    if (!may_store_op(op)) return false;
    set_opt1(expr, sc->unused);
    set_unsafe_optimize_op(expr, op);
    return true;
  };
  if (pairs == 0) {
    if (args == 0)
      store(OP_UNKNOWN);
    else if (args == 1) {
      if (head != sc->quote_symbol && store(is_symbol(car(arglist)) ? OP_UNKNOWN_G : OP_UNKNOWN_A))
        fx_annotate_arg(sc, arglist, e);
    } else if (args == 2)
      store(OP_UNKNOWN_GG);
    else if (symbols == args) {
      if (store(OP_UNKNOWN_NS)) set_opt3_count(arglist, args);
    } else if (fx_count_args(sc, arglist) == args) {
      if (store(OP_UNKNOWN_NA)) set_opt3_count(arglist, args);
    }
    return OPT_F;
  }
  if (args == 1) {
    if (head == sc->quote_symbol && is_memq(sc->quote_symbol, e)) return OPT_OOPS;
    if (is_fxable(sc, car(arglist))) {
      if (store(OP_UNKNOWN_A)) {
        set_opt3_count(arglist, 1);
        fx_annotate_arg(sc, arglist, e);
      }
      return OPT_F;
    }
  }
  if (fx_count_args(sc, arglist) == args) {
    opcode_t op = (args == 1) ? OP_UNKNOWN_A : (args == 2) ? OP_UNKNOWN_AA : OP_UNKNOWN_NA;
    if (store(op)) {
      set_opt3_count(arglist, args);
      if (args <= 2) fx_annotate_args(sc, arglist, e);
    }
  } else if (store(OP_UNKNOWN_NP))
    set_opt3_count(arglist, args);
  return OPT_F;
}

/* The hop value of a call of func through the head symbol bound by slot. A
 * head the walk has seen defined where its binding could not be placed (in
 * an argument or a conditional) may be bound locally by the time the call
 * runs: its calls check the binding. */
static int32_t call_hop(zv_scheme *sc, zv_pointer head, zv_pointer slot, zv_pointer func, int32_t hop) {
  if (hop == 0 || symbol_is_in_list(sc, head)) return 0;
  bool immutable_binding = is_immutable(head) || (is_slot(slot) && is_immutable(slot));
  if (is_any_closure(func)) return immutable_binding ? 1 : 0;
  if (has_flag(head, T_GLOBAL)) return 1;
  zv_pointer g = global_slot(head);
  if (is_slot(g) && slot_value(g) == func) return 1;
  return immutable_binding ? 1 : 0;
}

/* The epoch a body carries while it is walked again: never the current one,
 * so that the body counts as stale, and told apart from the epochs of
 * bodies that wait for their walk. */
static inline uint32_t walking_epoch(zv_scheme *sc) { return ~sc->code_epoch; }

/* Walks again, before the walk of a body begins (a walk may not nest), the
 * bodies of the closures rated safe that its calls name, as seen from the
 * current let, when they were walked before a binding changed: the walk
 * then classifies their calls by their ratings as they are now. The
 * closures are gathered first, since a walk over the tree may run nothing. */
[[gnu::noinline]] static void refresh_stale_callees(zv_scheme *sc, zv_pointer body) {
  cell_stack todo, stale;
  bool failed = !cell_stack_push(&todo, body);
  walk_pairs_core(todo, failed, [&](zv_pointer p) {
    zv_pointer head = car(p);
    if (!is_symbol(head) || is_keyword(head)) return false;
    zv_pointer slot = lookup_slot_from(head, sc->curlet);
    if (!is_slot(slot)) return false;
    zv_pointer f = slot_value(slot);
    if (closure_rating_is_stale(sc, f) && body_epoch(closure_body(f)) != walking_epoch(sc) &&
        !cell_stack_push(&stale, f))
      failed = true;
    return failed;
  });
  /* each is a binding's value, which nothing changes while bodies are walked */
  for (size_t i = 0; !failed && i < stale.top; i++) {
    zv_pointer f = stale.items[i];
    if (machine_stack_is_low()) break;
    if (closure_rating_is_stale(sc, f) && body_epoch(closure_body(f)) != walking_epoch(sc))
      refresh_closure_body(sc, f);
  }
  cell_stack_free(&stale);
}

/* Before the first change of a binding every body is as it was walked (the
 * epoch is still 0): nothing to walk again. */
static inline void refresh_callees(zv_scheme *sc, zv_pointer body) {
  if (sc->code_epoch != 0) refresh_stale_callees(sc, body);
}

static opt_t optimize_expression_1(zv_scheme *sc, zv_pointer expr, int32_t hop, zv_pointer e, bool export_ok) {
  set_checked(expr);
  zv_pointer head = car(expr);
  if (is_symbol(head)) {
    if (walk_reads_as_syntax(sc, head) && !is_keyword(head)) {
      if (!is_pair(cdr(expr))) return OPT_OOPS;
      return optimize_syntax(sc, expr, global_value(sc, head), hop, e, export_ok);
    }
    zv_pointer slot = find_uncomplicated_symbol(sc, head, e);
    if (is_slot(slot)) {
      zv_pointer func = slot_value(slot);
      if (type(func) == T_SYNTAX) {
        if (!is_pair(cdr(expr))) return OPT_OOPS;
        return optimize_syntax(sc, expr, func, hop, e, export_ok);
      }
      if (is_any_macro(func)) return OPT_F;
      /* A stale rating is not trusted: the site is left to the resolvers, as
       * if its callee were not known yet, and its caller takes it as an
       * argument that needs the evaluator, whose frames receive whatever it
       * returns (several values among them); its first run walks the
       * callee's body again before it picks the site's operation. Only the
       * callees refresh_callees could not walk get here: one whose own walk
       * is under way (a cycle of calls), or any when the machine stack ran low. */
      if ((t_procedure_p[type(func)] || (t_applicable_p[type(func)] && has_flag(func, T_SAFE_PROCEDURE))) &&
          !closure_rating_is_stale(sc, func))
        return optimize_funcs(sc, expr, func, call_hop(sc, head, slot, func, hop), hop, e);
    } else if (slot == sc->undefined)
      warn_undefined(sc, head);
    return optimize_unknown(sc, expr, e);
  }
  if (is_plain_c_function_cell(head)) return optimize_funcs(sc, expr, head, 1, hop, e);
  if (type(head) == T_SYNTAX) {
    if (!is_pair(cdr(expr))) return OPT_OOPS;
    return optimize_syntax(sc, expr, head, hop, e, export_ok);
  }
  if (is_any_macro(head)) return OPT_F;
  /* A lambda head's body runs after the arguments, so it is walked after
   * them: a define among the arguments is seen by its calls. */
  bool head_last = is_pair(head) && (car(head) == sc->lambda_symbol || car(head) == sc->lambda_star_symbol);
  for (zv_pointer p = head_last ? cdr(expr) : expr; is_pair(p); p = cdr(p))
    if (is_pair(car(p)) && !is_checked(car(p)) && optimize_expression(sc, car(p), hop, e, false) == OPT_OOPS)
      return OPT_OOPS;
  if (head_last && !is_checked(head) && optimize_expression(sc, head, hop, e, false) == OPT_OOPS) return OPT_OOPS;
  return OPT_F;
}

opt_t optimize_expression(zv_scheme *sc, zv_pointer expr, int32_t hop, zv_pointer e, bool export_ok) {
  opt_t r = OPT_F;
  if (enter_level(sc)) r = optimize_expression_1(sc, expr, hop, e, export_ok);
  leave_level(sc);
  return r;
}

opt_t optimize_funcs(zv_scheme *sc, zv_pointer expr, zv_pointer func, int32_t hop, int32_t orig_hop, zv_pointer e) {
  int32_t args = 0, pairs = 0, symbols = 0, quotes = 0, bad_pairs = 0;
  zv_pointer p = cdr(expr);
  for (; is_pair(p); p = cdr(p)) {
    zv_pointer a = car(p);
    args++;
    if (is_pair(a)) {
      pairs++;
      if (!is_checked(a)) {
        opt_t r = optimize_expression(sc, a, orig_hop, e, false);
        if (r == OPT_OOPS) return OPT_OOPS;
        if (r == OPT_F) {
          bad_pairs++;
          if (is_proper_quote(sc, a)) quotes++;
        }
      } else if (!is_safely_optimized(a)) {
        bad_pairs++;
        if (is_proper_quote(sc, a)) quotes++;
      }
    } else if (is_symbol(a) && !is_keyword(a))
      symbols++;
  }
  if (!is_null(p)) return OPT_F;
  switch (args) {
  case 0: return optimize_thunk(sc, expr, func, hop, e);
  case 1: return optimize_func_one_arg(sc, expr, func, hop, pairs, symbols, quotes, bad_pairs, e);
  case 2: return optimize_func_two_args(sc, expr, func, hop, pairs, symbols, quotes, bad_pairs, e);
  case 3: return optimize_func_three_args(sc, expr, func, hop, pairs, symbols, quotes, bad_pairs, e);
  default: return optimize_func_many_args(sc, expr, func, hop, args, pairs, symbols, quotes, bad_pairs, e);
  }
}

opt_t optimize_thunk(zv_scheme *sc, zv_pointer expr, zv_pointer func, int32_t hop, [[maybe_unused]] zv_pointer e) {
  refresh_stale_callee(sc, func);
  zv_pointer head = car(expr);
  if (hop != 1 && is_symbol(head) && is_constant_symbol(sc, head)) hop = 1;
  if (type(func) == T_CLOSURE || type(func) == T_CLOSURE_STAR) {
    /* an immutable closure may still be replaced in a mutable binding: only the binding decides the hop */
    zv_pointer params = closure_args(func), body = closure_body(func);
    bool safe = has_flag(func, T_SAFE_CLOSURE);
    if (is_null(params)) {
      if (safe && is_pair(body) && is_null(cdr(body)) && is_fxable(sc, car(body)) &&
          store_safe_op(sc, expr, op_plus(OP_SAFE_THUNK_A, hop))) {
        /* the body runs in the thunk's own let: no name of the caller's is known there */
        fx_annotate_arg(sc, body, sc->nil);
        set_flag(func, T_ONE_FORM_FX_ARG);
        cache_closure(sc, expr, func);
        return OPT_T;
      }
      if (store_safe_op(sc, expr, op_plus(safe ? OP_SAFE_THUNK : OP_THUNK, hop))) cache_closure(sc, expr, func);
      return OPT_F;
    }
    if (is_symbol(params)) {
      if (store_unsafe_op(sc, expr, op_plus(OP_THUNK_ANY, hop))) cache_closure(sc, expr, func);
      return OPT_F;
    }
    if (type(func) == T_CLOSURE_STAR &&
        store_safe_op(sc, expr, op_plus(safe ? OP_SAFE_CLOSURE_STAR_NA_0 : OP_CLOSURE_STAR_NA, hop)))
      cache_closure(sc, expr, func);
    return OPT_F;
  }
  if (is_plain_c_function_cell(func)) {
    if (c_function_required_args(func) > 0) return OPT_F;
    if (hop == 0 && is_symbol(head) && symbol_id(head) == 0) hop = 1;
    bool safe = has_flag(func, T_SAFE_PROCEDURE);
    opcode_t op = op_plus(safe ? OP_SAFE_C_NC : OP_C, hop);
    if (!may_store_op(op)) return OPT_F;
    set_c_function(expr, c_function_chooser(func)(sc, func, 0, expr, true));
    if (safe) {
      set_safe_optimize_op(expr, op);
      return OPT_T;
    }
    set_unsafe_optimize_op(expr, op);
    return OPT_F;
  }
  if (type(func) == T_C_FUNCTION_STAR && store_safe_op(sc, expr, op_plus(OP_SAFE_C_STAR, hop))) {
    set_c_function(expr, func);
    return OPT_T;
  }
  return OPT_F;
}

bool vars_opt_ok(zv_scheme *sc, zv_pointer vars, int32_t hop, zv_pointer e) {
  for (zv_pointer p = vars; is_pair(p); p = cdr(p)) {
    zv_pointer binding = car(p);
    if (!is_pair(binding) || !is_pair(cdr(binding))) continue;
    zv_pointer value = cadr(binding);
    if (is_pair(value) && !is_checked(value) && optimize_expression(sc, value, hop, e, false) == OPT_OOPS)
      return false;
  }
  return true;
}

/* ---- special forms ---- */

static bool vars_syntax_ok(zv_pointer vars) {
  for (zv_pointer p = vars; is_pair(p); p = cdr(p)) {
    zv_pointer b = car(p);
    if (!is_pair(b) || !is_symbol(car(b)) || !is_pair(cdr(b))) return false;
  }
  return true;
}

/* Optimizes each element of lst that is an unchecked pair. */
static opt_t walk_list(zv_scheme *sc, zv_pointer lst, int32_t hop, zv_pointer e, bool export_ok) {
  for (zv_pointer p = lst; is_pair(p); p = cdr(p))
    if (is_pair(car(p)) && !is_checked(car(p)) && optimize_expression(sc, car(p), hop, e, export_ok) == OPT_OOPS)
      return OPT_OOPS;
  return OPT_F;
}

/* name becomes one of the enclosing code's variables (or, inside a
 * conditional, only its keyword joins the set). Returns the new e. */
static zv_pointer export_name(zv_scheme *sc, zv_pointer name, zv_pointer e) {
  add_symbol_to_list(sc, name);
  if (is_pair(e)) {
    if (car(e) == sc->if_keyword) {
      if (has_flag(name, T_HAS_KEYWORD))
        if (zv_pointer key = symbol_table_find_keyword(sc, name)) add_symbol_to_list(sc, key);
      return e;
    }
    set_cdr(e, cons(sc, name, cdr(e)));
    return e;
  }
  return cons_vars(sc, name, e);
}

static bool proper_list_p(zv_scheme *sc, zv_pointer p) { return zv_is_proper_list(sc, p); }

/* The fx forms of if, and, or and begin, tried after the body walk. */
static opt_t fx_if_form(zv_scheme *sc, zv_pointer expr) {
  zv_pointer parts = cdr(expr);
  if (!proper_list_p(sc, parts)) return OPT_F;
  for (zv_pointer p = parts; is_pair(p); p = cdr(p))
    if (!is_fxable(sc, car(p))) return OPT_F;
  zv_int n = proper_list_length(parts);
  if (n > 3) return OPT_OOPS;
  if (n < 2) return OPT_F;
  zv_pointer t = parts, r = cdr(parts), f = cddr(parts);
  zv_pointer test = car(t);
  bool not_test = is_pair(test) && fx_matches(car(test), sc->not_symbol) &&
                  is_pair(cdr(test)) && is_null(cddr(test)) && is_fxable(sc, cadr(test));
  /* Choose first, annotate only when the operation may be stored. */
  fx_annotate_args(sc, parts, sc->nil);
  zv_function tf = has_flag(t, T_HAS_FX) ? fx_proc(t) : nullptr;
  zv_function rf = has_flag(r, T_HAS_FX) ? fx_proc(r) : nullptr;
  zv_function ff = (is_pair(f) && has_flag(f, T_HAS_FX)) ? fx_proc(f) : nullptr;
  if (!tf || !rf || (is_pair(f) && !ff)) return OPT_F;
  if (rf == fx_q && is_pair(f)) {
    if (ff == fx_q) {
      if (!store_safe_op(sc, expr, OP_IF_A_C_C)) return OPT_F;
      set_opt1(expr, car(cdr(car(r))));
      set_opt2(expr, car(cdr(car(f))));
    } else {
      if (!store_safe_op(sc, expr, OP_IF_A_A_A)) return OPT_F;
      set_opt1(expr, r);
      set_opt2(expr, f);
    }
    return OPT_T;
  }
  if (not_test) {
    if (!store_safe_op(sc, expr, is_pair(f) ? OP_IF_NOT_A_A_A : OP_IF_NOT_A_A)) return OPT_F;
    fx_annotate_arg(sc, cdr(test), sc->nil);
    set_opt1(expr, cdr(test));
    set_opt2(expr, r);
    if (is_pair(f)) set_opt3(expr, f);
    return OPT_T;
  }
  if (is_pair(f) && rf == fx_c && ff == fx_c) {
    if (!store_safe_op(sc, expr, OP_IF_A_C_C)) return OPT_F;
    set_opt1(expr, car(r));
    set_opt2(expr, car(f));
    return OPT_T;
  }
  if (is_pair(f) && tf == &fx_and_2a && rf == fx_s) {
    if (!store_safe_op(sc, expr, OP_IF_AND2_S_A)) return OPT_F;
    set_opt1(expr, cdr(test));
    set_opt2(expr, cddr(test));
    set_opt3(expr, car(r));
    return OPT_T;
  }
  opcode_t op = !is_pair(f) ? OP_IF_A_A : (tf == fx_s) ? OP_IF_S_A_A : OP_IF_A_A_A;
  if (!store_safe_op(sc, expr, op)) return OPT_F;
  set_opt1(expr, r);
  if (is_pair(f)) set_opt2(expr, f);
  return OPT_T;
}

static opt_t fx_and_or_form(zv_scheme *sc, zv_pointer expr, bool is_and) {
  zv_pointer parts = cdr(expr);
  if (!proper_list_p(sc, parts) || fx_count_args(sc, parts) != proper_list_length(parts)) return OPT_F;
  zv_int n = proper_list_length(parts);
  if (n == 2) {
    zv_pointer a = car(parts), b = cadr(parts);
    if (is_pair(a) && is_pair(b) && optimize_op(a) == HOP_SAFE_C_S && optimize_op(b) == HOP_SAFE_C_S &&
        cadr(a) == cadr(b)) {
      zv_pointer ha = car(a), hb = car(b);
      /* type codes stand for the predicates only while both heads are the built-ins */
      if (!is_and && is_symbol(ha) && is_symbol(hb) && symbol_is_unchanged(ha) && symbol_is_unchanged(hb) &&
          symbol_type(ha) != 0 && symbol_type(hb) != 0 && store_safe_op(sc, expr, OP_OR_S_TYPE_2)) {
        set_opt3_count(expr, symbol_type(ha));
        expr->object.cons.o2.n = symbol_type(hb);
        set_opt3(parts, cadr(a));
        return OPT_T;
      }
      if (store_safe_op(sc, expr, is_and ? OP_AND_S_2 : OP_OR_S_2)) {
        set_opt3(parts, cadr(a));
        return OPT_T;
      }
    }
  }
  opcode_t op = (n == 2)   ? (is_and ? OP_AND_2A : OP_OR_2A)
                : (n == 3) ? (is_and ? OP_AND_3A : OP_OR_3A)
                           : (is_and ? OP_AND_N : OP_OR_N);
  if (!may_store_op(op)) return OPT_F;
  fx_annotate_args(sc, parts, sc->nil);
  set_safe_optimize_op(expr, op);
  return OPT_T;
}

static opt_t fx_begin_form(zv_scheme *sc, zv_pointer expr) {
  zv_pointer parts = cdr(expr);
  if (!proper_list_p(sc, parts) || fx_count_args(sc, parts) != proper_list_length(parts)) return OPT_F;
  opcode_t op = (proper_list_length(parts) == 2) ? OP_BEGIN_AA : OP_BEGIN_NA;
  if (!may_store_op(op)) return OPT_F;
  fx_annotate_args(sc, parts, sc->nil);
  set_safe_optimize_op(expr, op);
  return OPT_T;
}

static opt_t fx_cond_form(zv_scheme *sc, zv_pointer expr) {
  zv_pointer clauses = cdr(expr);
  if (!proper_list_p(sc, clauses) || !may_store_op(OP_COND_NA_NA)) return OPT_F;
  for (zv_pointer p = clauses; is_pair(p); p = cdr(p)) {
    zv_pointer c = car(p);
    if (!is_pair(c) || !is_fxable(sc, car(c)) || !is_pair(cdr(c)) || !proper_list_p(sc, cdr(c))) return OPT_F;
    /* a => clause hands its test's value on: the general path runs it */
    if (car(cdr(c)) == sc->feed_to_symbol) return OPT_F;
    for (zv_pointer q = cdr(c); is_pair(q); q = cdr(q))
      if (!is_fxable(sc, car(q))) return OPT_F;
  }
  for (zv_pointer p = clauses; is_pair(p); p = cdr(p)) {
    zv_pointer c = car(p);
    fx_annotate_arg(sc, c, sc->nil);
    fx_annotate_args(sc, cdr(c), sc->nil);
  }
  store_safe_op(sc, expr, OP_COND_NA_NA);
  return OPT_T;
}

/* A defining form (define (name . params) body...) or (define name value...). */
static opt_t optimize_define(zv_scheme *sc, zv_pointer expr, int32_t hop, zv_pointer e, bool export_ok) {
  zv_pointer second = cadr(expr);
  if (is_pair(second)) {
    zv_pointer name = car(second);
    if (export_ok && is_symbol(name))
      e = export_name(sc, name, e);
    else if (is_symbol(name))
      add_symbol_to_list(sc, name);
    zv_pointer body_e = collect_parameters(sc, cdr(second), e);
    return walk_list(sc, cddr(expr), hop, body_e, export_ok);
  }
  if (export_ok && is_symbol(second)) {
    if (walk_list(sc, cddr(expr), hop, e, false) == OPT_OOPS) return OPT_OOPS;
    export_name(sc, second, e);
    return OPT_F;
  }
  if (walk_list(sc, cddr(expr), hop, e, false) == OPT_OOPS) return OPT_OOPS;
  if (is_symbol(second)) add_symbol_to_list(sc, second);
  return OPT_F;
}

static opt_t optimize_let(zv_scheme *sc, zv_pointer expr, opcode_t op, int32_t hop, zv_pointer e) {
  zv_pointer rest = cdr(expr), name = nullptr, bindings, body;
  if (op == OP_LET && is_symbol(car(rest))) {
    name = car(rest);
    if (!is_pair(cdr(rest))) return OPT_F;
    bindings = cadr(rest);
    if (!is_list_b(bindings)) return OPT_OOPS;
    body = cddr(rest);
  } else {
    bindings = car(rest);
    body = cdr(rest);
    if (is_null(bindings))
      e = cons_vars(sc, sc->nil, e);
    else if (!is_pair(bindings))
      return OPT_OOPS;
  }
  if (!is_pair(body) || !vars_syntax_ok(bindings)) return OPT_OOPS;
  if (op == OP_LET) {
    if (!vars_opt_ok(sc, bindings, hop, e)) return OPT_OOPS;
    e = collect_variables(sc, bindings, e);
  } else if (op == OP_LETREC || op == OP_LETREC_STAR) {
    e = collect_variables(sc, bindings, e);
    if (!vars_opt_ok(sc, bindings, hop, e)) return OPT_OOPS;
  } else { /* let* */
    for (zv_pointer p = bindings; is_pair(p); p = cdr(p)) {
      zv_pointer value = car(cdr(car(p)));
      if (is_pair(value) && !is_checked(value) && optimize_expression(sc, value, hop, e, false) == OPT_OOPS)
        return OPT_OOPS;
      e = cons_vars(sc, add_symbol_to_list(sc, caar(p)), e);
    }
  }
  if (name) e = cons_vars(sc, add_symbol_to_list(sc, name), e);
  return walk_list(sc, body, hop, e, true);
}

static opt_t optimize_do(zv_scheme *sc, zv_pointer expr, int32_t hop, zv_pointer e) {
  zv_pointer vars = cadr(expr);
  if (is_null(vars))
    e = cons_vars(sc, sc->nil, e);
  else if (!is_pair(vars))
    return OPT_OOPS;
  for (zv_pointer p = vars; is_pair(p); p = cdr(p)) {
    zv_pointer clause = car(p);
    if (!is_pair(clause) || !is_symbol(car(clause)) || !is_pair(cdr(clause))) return OPT_OOPS;
    zv_pointer init = cadr(clause);
    if (is_pair(init) && !is_checked(init) && optimize_expression(sc, init, hop, e, false) == OPT_OOPS)
      return OPT_OOPS;
  }
  e = collect_variables(sc, vars, e);
  for (zv_pointer p = vars; is_pair(p); p = cdr(p)) {
    zv_pointer clause = car(p);
    if (is_pair(cddr(clause))) {
      zv_pointer step = caddr(clause);
      if (is_pair(step) && !is_checked(step) && optimize_expression(sc, step, hop, e, false) == OPT_OOPS)
        return OPT_OOPS;
    }
  }
  return walk_list(sc, cddr(expr), hop, e, true);
}

static opt_t optimize_syntax_1(zv_scheme *sc, zv_pointer expr, zv_pointer func, int32_t hop, zv_pointer e,
                               bool export_ok) {
  opcode_t op = syntax_opcode(func);
  zv_pointer body = cdr(expr);
  bool fx_ok = (hop == 1) && (car(expr) == func || (is_symbol(car(expr)) && symbol_id(car(expr)) == 0));
  switch (op) {
  case OP_QUOTE:
  case OP_MACROEXPAND:
    return (is_pair(body) && is_null(cdr(body))) ? OPT_F : OPT_OOPS;

  case OP_DEFINE:
  case OP_DEFINE_STAR:
  case OP_DEFINE_CONSTANT:
  case OP_DEFINE_MACRO:
  case OP_DEFINE_MACRO_STAR:
  case OP_DEFINE_EXPANSION:
  case OP_DEFINE_EXPANSION_STAR:
    return optimize_define(sc, expr, hop, e, export_ok);

  case OP_LET:
  case OP_LET_STAR:
  case OP_LETREC:
  case OP_LETREC_STAR:
    return optimize_let(sc, expr, op, hop, e);

  case OP_LAMBDA:
  case OP_LAMBDA_STAR:
  case OP_MACRO:
  case OP_MACRO_STAR: {
    zv_pointer params = car(body);
    if (!is_symbol(params) && !is_pair(params) && !is_null(params)) return OPT_OOPS;
    zv_pointer inner = is_null(params) ? cons_vars(sc, sc->nil, e) : collect_parameters(sc, params, e);
    return walk_list(sc, cdr(body), hop, inner, true);
  }

  case OP_IF:
  case OP_WHEN:
  case OP_UNLESS: {
    if (!is_pair(cdr(body))) return OPT_OOPS;
    if (walk_list(sc, body, hop, cons_vars(sc, sc->if_keyword, e), true) == OPT_OOPS) return OPT_OOPS;
    return (op == OP_IF && fx_ok) ? fx_if_form(sc, expr) : OPT_F;
  }

  case OP_AND:
  case OP_OR:
    if (walk_list(sc, body, hop, cons_vars(sc, sc->if_keyword, e), true) == OPT_OOPS) return OPT_OOPS;
    return fx_ok ? fx_and_or_form(sc, expr, op == OP_AND) : OPT_F;

  case OP_BEGIN:
    if (walk_list(sc, body, hop, e, export_ok) == OPT_OOPS) return OPT_OOPS;
    return fx_ok ? fx_begin_form(sc, expr) : OPT_F;

  case OP_WITH_BAFFLE:
    return walk_list(sc, body, hop, cons_vars(sc, sc->nil, e), true);

  case OP_SET: {
    zv_pointer target = car(body);
    if (is_pair(target)) {
      if (car(target) == sc->outlet_symbol) return OPT_OOPS;
      if (!is_checked(target)) {
        set_checked(target);
        if (walk_list(sc, cdr(target), hop, e, true) == OPT_OOPS) return OPT_OOPS;
      }
    }
    if (!is_pair(cdr(body))) return OPT_OOPS;
    if (walk_list(sc, cdr(body), hop, e, true) == OPT_OOPS) return OPT_OOPS;
    /* a set! inside an expression or a conditional: the calls of its name
     * check the binding (see call_hop). One in a body's sequence needs no
     * mark, since the forms after it are stripped when it rebinds. */
    if (is_symbol(target) && (!export_ok || (is_pair(e) && car(e) == sc->if_keyword)))
      add_symbol_to_list(sc, target);
    return OPT_F;
  }

  case OP_LET_TEMPORARILY: {
    zv_pointer bindings = car(body);
    if (!is_pair(bindings) && !is_null(bindings)) return OPT_OOPS;
    for (zv_pointer p = bindings; is_pair(p); p = cdr(p)) {
      zv_pointer b = car(p);
      if (is_pair(b) && is_pair(cdr(b))) {
        zv_pointer value = cadr(b);
        if (is_pair(value) && !is_checked(value) && optimize_expression(sc, value, hop, e, false) == OPT_OOPS)
          return OPT_OOPS;
      }
    }
    return walk_list(sc, cdr(body), hop, e, export_ok);
  }

  case OP_COND: {
    for (zv_pointer p = body; is_pair(p); p = cdr(p)) {
      zv_pointer clause = car(p);
      if (!is_pair(clause)) continue;
      zv_pointer ce = cons_vars(sc, sc->if_keyword, e);
      if (walk_list(sc, clause, hop, ce, false) == OPT_OOPS) return OPT_OOPS;
    }
    return fx_cond_form(sc, expr);
  }

  case OP_CASE: {
    zv_pointer selector = car(body);
    if (is_pair(selector) && !is_checked(selector) && optimize_expression(sc, selector, hop, e, false) == OPT_OOPS)
      return OPT_OOPS;
    for (zv_pointer p = cdr(body); is_pair(p); p = cdr(p))
      if (is_pair(car(p)) && walk_list(sc, cdar(p), hop, e, false) == OPT_OOPS) return OPT_OOPS;
    return OPT_F;
  }

  case OP_DO:
    return optimize_do(sc, expr, hop, e);

  case OP_WITH_LET: {
    bool old = sc->in_with_let;
    if (!old) {
      zv_pointer le = car(body);
      bool plain = is_pair(le) && (car(le) == sc->curlet_symbol || car(le) == sc->rootlet_symbol ||
                                   car(le) == sc->unlet_symbol);
      sc->in_with_let = !plain;
    }
    opt_t r = walk_list(sc, body, 0, sc->nil, true);
    sc->in_with_let = old;
    return r;
  }

  case OP_DEFINE_BACRO:
  case OP_DEFINE_BACRO_STAR:
  case OP_BACRO:
  case OP_BACRO_STAR:
    return OPT_F;

  default:
    return walk_list(sc, body, hop, e, true);
  }
}

opt_t optimize_syntax(zv_scheme *sc, zv_pointer expr, zv_pointer func, int32_t hop, zv_pointer e, bool export_ok) {
  if (type(func) != T_SYNTAX) return OPT_F;
  return optimize_syntax_1(sc, expr, func, hop, e, export_ok);
}

/* ---- body safety ---- */

static inline body_t min_body(body_t a, body_t b) { return (a < b) ? a : b; }

void set_rec_tc_args(zv_scheme *sc, zv_int args) {
  if (sc->rec_tc_args == -1)
    sc->rec_tc_args = args;
  else if (sc->rec_tc_args != args)
    sc->rec_tc_args = -2;
}

static body_t form_is_safe_1(zv_scheme *sc, zv_pointer func, zv_pointer x, bool at_end);

/* min with form_is_safe when p is a pair; unsafe stays unsafe. */
static inline body_t min_form(zv_scheme *sc, body_t r, zv_pointer func, zv_pointer p, bool at_end) {
  return is_pair(p) ? min_body(r, form_is_safe(sc, func, p, at_end)) : r;
}

body_t body_is_safe(zv_scheme *sc, zv_pointer func, zv_pointer body, bool at_end) {
  if (!family_on(FAMILY_BODY_SAFETY)) return UNSAFE_BODY;
  body_t r = VERY_SAFE_BODY;
  zv_pointer p = body, slow = body;
  for (int i = 0; is_pair(p); p = cdr(p), i++) {
    if (is_pair(car(p))) {
      r = min_body(r, form_is_safe(sc, func, car(p), at_end && is_null(cdr(p))));
      if (r == UNSAFE_BODY) return UNSAFE_BODY;
    }
    if (i & 1) {
      slow = cdr(slow);
      if (slow == cdr(p)) return UNSAFE_BODY;
    }
  }
  return is_null(p) ? r : UNSAFE_BODY;
}

body_t form_is_safe(zv_scheme *sc, zv_pointer func, zv_pointer x, bool at_end) {
  body_t r = UNSAFE_BODY;
  if (enter_level(sc)) r = form_is_safe_1(sc, func, x, at_end);
  leave_level(sc);
  return r;
}

static body_t let_form_is_safe(zv_scheme *sc, zv_pointer func, zv_pointer x, bool at_end) {
  zv_pointer rest = cdr(x), let_name = func;
  bool named = is_symbol(car(rest));
  if (named) {
    let_name = car(rest);
    if (!is_pair(cdr(rest)) || is_self(func, let_name)) return UNSAFE_BODY;
    if (is_symbol(func)) add_symbol_to_list(sc, func);
    rest = cdr(rest);
  }
  body_t r = VERY_SAFE_BODY;
  zv_pointer p = car(rest);
  for (; is_pair(p); p = cdr(p)) {
    zv_pointer b = car(p);
    if (!is_pair(b) || !is_pair(cdr(b))) return UNSAFE_BODY;
    zv_pointer var = car(b);
    if (!is_symbol(var) || var == let_name || is_self(func, var)) return UNSAFE_BODY;
    add_symbol_to_list(sc, var);
    r = min_form(sc, r, func, cadr(b), false);
    if (r == UNSAFE_BODY) return r;
  }
  return min_body(r, body_is_safe(sc, let_name, cdr(rest), named ? true : at_end));
}

static body_t do_form_is_safe(zv_scheme *sc, zv_pointer func, zv_pointer x, bool at_end) {
  zv_pointer rest = cdr(x);
  if (!is_pair(cdr(rest))) return UNSAFE_BODY;
  body_t r = VERY_SAFE_BODY;
  for (zv_pointer p = car(rest); is_pair(p); p = cdr(p)) {
    zv_pointer clause = car(p);
    if (!is_pair(clause) || !is_pair(cdr(clause))) return UNSAFE_BODY;
    zv_pointer var = car(clause);
    if (!is_symbol(var) || is_self(func, var)) return UNSAFE_BODY;
    add_symbol_to_list(sc, var);
    r = min_form(sc, r, func, cadr(clause), false);
    if (is_pair(cddr(clause))) r = min_form(sc, r, func, caddr(clause), false);
    if (r == UNSAFE_BODY) return r;
  }
  zv_pointer end = cadr(rest);
  if (is_pair(end)) r = min_body(r, body_is_safe(sc, func, end, at_end));
  if (r == UNSAFE_BODY) return r;
  return min_body(r, body_is_safe(sc, func, cddr(rest), false));
}

static body_t syntax_form_is_safe(zv_scheme *sc, zv_pointer func, zv_pointer x, bool at_end) {
  zv_pointer h = car(x), body = cdr(x);
  if (!is_pair(body)) return UNSAFE_BODY;
  zv_pointer syn = global_value(sc, h);
  if (!is_syntactic_pair(x) && type(syn) != T_SYNTAX) return UNSAFE_BODY; /* the name was rebound */
  opcode_t op = is_syntactic_pair(x) ? optimize_op(x) : syntax_opcode(syn);
  body_t r = VERY_SAFE_BODY;
  switch (op) {
  case OP_BEGIN:
  case OP_AND:
  case OP_OR:
  case OP_WITH_BAFFLE:
    return body_is_safe(sc, func, body, at_end);
  case OP_QUOTE:
  case OP_QUOTE_UNCHECKED:
    return is_null(cdr(body)) ? VERY_SAFE_BODY : UNSAFE_BODY;
  case OP_IF:
    if (!is_pair(cdr(body))) return UNSAFE_BODY;
    r = min_form(sc, r, func, car(body), false);
    r = min_form(sc, r, func, cadr(body), at_end);
    if (is_pair(cddr(body))) r = min_form(sc, r, func, caddr(body), at_end);
    return r;
  case OP_WHEN:
  case OP_UNLESS:
    if (!is_pair(cdr(body))) return UNSAFE_BODY;
    r = min_form(sc, r, func, car(body), false);
    return (r == UNSAFE_BODY) ? r : min_body(r, body_is_safe(sc, func, cdr(body), at_end));
  case OP_COND: {
    zv_pointer p = body;
    for (; is_pair(p); p = cdr(p)) {
      zv_pointer clause = car(p);
      if (!is_pair(clause)) return UNSAFE_BODY;
      r = min_form(sc, r, func, car(clause), false);
      if (r == UNSAFE_BODY) return r;
      r = min_body(r, body_is_safe(sc, func, cdr(clause), at_end));
      if (r == UNSAFE_BODY) return r;
    }
    return is_null(p) ? r : UNSAFE_BODY;
  }
  case OP_CASE:
    if (!is_pair(cdr(body))) return UNSAFE_BODY;
    r = min_form(sc, r, func, car(body), false);
    for (zv_pointer p = cdr(body); is_pair(p) && r != UNSAFE_BODY; p = cdr(p)) {
      zv_pointer clause = car(p);
      if (!is_pair(clause)) return UNSAFE_BODY;
      if (is_pair(cdr(clause))) r = min_body(r, body_is_safe(sc, func, cdr(clause), at_end));
    }
    return r;
  case OP_SET:
    if (!is_pair(cdr(body)) || is_self(func, car(body))) return UNSAFE_BODY;
    r = min_form(sc, r, func, cadr(body), false);
    return min_form(sc, r, func, car(body), false);
  case OP_LET:
  case OP_LET_STAR:
  case OP_LETREC:
  case OP_LETREC_STAR:
    return let_form_is_safe(sc, func, x, at_end);
  case OP_DO:
    return do_form_is_safe(sc, func, x, at_end);
  case OP_WITH_LET:
    if (!is_pair(cdr(body)) || is_pair(car(body))) return UNSAFE_BODY;
    return min_body(SAFE_BODY, body_is_safe(sc, sc->F, cdr(body), at_end));
  case OP_LET_TEMPORARILY: {
    zv_pointer bindings = car(body);
    if (!is_pair(bindings) || !proper_list_p(sc, bindings)) return UNSAFE_BODY;
    for (zv_pointer p = bindings; is_pair(p); p = cdr(p)) {
      zv_pointer b = car(p);
      if (!is_pair(b) || !is_pair(cdr(b))) return UNSAFE_BODY;
      r = min_form(sc, r, sc->F, cadr(b), false);
      if (r == UNSAFE_BODY) return r;
    }
    return min_body(r, body_is_safe(sc, sc->F, cdr(body), at_end));
  }
  default:
    return UNSAFE_BODY;
  }
}

/* Walks the arguments of a self call x: r, or lower when one of them is. */
static body_t self_call_args_are_safe(zv_scheme *sc, zv_pointer func, zv_pointer x, body_t r) {
  zv_pointer p = cdr(x), slow = p;
  for (int i = 0; is_pair(p); p = cdr(p), i++) {
    zv_pointer a = car(p);
    if (is_pair(a)) {
      if (is_self(func, car(a))) sc->not_tc = true;
      r = min_body(r, form_is_safe(sc, func, a, false));
      if (r == UNSAFE_BODY) return r;
    } else if (is_self(func, a))
      return UNSAFE_BODY;
    if (i & 1) {
      slow = cdr(slow);
      if (slow == cdr(p)) return UNSAFE_BODY;
    }
  }
  return is_null(p) ? r : UNSAFE_BODY;
}

/* Walks the arguments of a call of a safe callee f. A self call among them
 * rates the body a recursive one at best; its own arguments run in the
 * caller's let like the others and are rated as well. */
static body_t args_are_safe(zv_scheme *sc, zv_pointer func, zv_pointer f, zv_pointer x, body_t r) {
  zv_pointer p = cdr(x), slow = p;
  bool scope_safe = is_plain_c_function_cell(f) && has_flag(f, T_SCOPE_SAFE);
  for (int i = 0; is_pair(p); p = cdr(p), i++) {
    zv_pointer a = car(p);
    if (is_pair(a)) {
      if (car(a) == sc->quote_symbol) {
      } else if (is_self(func, car(a))) {
        sc->got_rec = true;
        set_rec_tc_args(sc, proper_list_length(cdr(a)));
        r = self_call_args_are_safe(sc, func, a, min_body(r, RECUR_BODY));
      } else if (scope_safe && car(a) == sc->lambda_symbol && walk_reads_as_syntax(sc, car(a))) {
        if (!is_pair(cdr(a))) return UNSAFE_BODY;
        zv_pointer q = cadr(a);
        for (; is_pair(q); q = cdr(q)) {
          if (!is_symbol(car(q))) return UNSAFE_BODY;
          add_symbol_to_list(sc, car(q));
        }
        r = min_body(r, body_is_safe(sc, func, cddr(a), false));
      } else
        r = min_body(r, form_is_safe(sc, func, a, false));
      if (r == UNSAFE_BODY) return r;
    } else if (is_self(func, a))
      return UNSAFE_BODY;
    if (i & 1) {
      slow = cdr(slow);
      if (slow == cdr(p)) return UNSAFE_BODY;
    }
  }
  return is_null(p) ? r : UNSAFE_BODY;
}

static body_t form_is_safe_1(zv_scheme *sc, zv_pointer func, zv_pointer x, bool at_end) {
  zv_pointer h = car(x);
  if (is_symbol(h) && (full_type(h) & 0xff00) == T_SYNTACTIC && walk_reads_as_syntax(sc, h))
    return syntax_form_is_safe(sc, func, x, at_end);

  if (is_self(func, h)) { /* a self call */
    sc->got_rec = true;
    zv_int n = proper_list_length(cdr(x));
    set_rec_tc_args(sc, n);
    body_t r = VERY_SAFE_BODY;
    if (!at_end) {
      sc->not_tc = true;
      r = RECUR_BODY;
    }
    r = self_call_args_are_safe(sc, func, x, r);
    if (r == UNSAFE_BODY) return r;
    if (at_end && !sc->not_tc) {
      sc->got_tc = true;
      set_rec_tc_args(sc, n);
      return r;
    }
    return RECUR_BODY;
  }

  if (!is_symbol(h)) return UNSAFE_BODY;
  if (symbol_is_in_list(sc, h)) return UNSAFE_BODY;
  zv_pointer slot = lookup_slot_from(h, sc->curlet);
  if (!is_slot(slot)) return UNSAFE_BODY;
  zv_pointer f = slot_value(slot);
  bool c_safe = is_plain_c_function_cell(f) && has_flag(f, T_SCOPE_SAFE | T_SAFE_PROCEDURE);
  bool sequence = t_sequence_p[type(f)] || has_methods(f);
  body_t r = (sequence || (type(f) == T_CLOSURE && has_flag(f, T_VERY_SAFE_CLOSURE)) ||
              (c_safe && (is_immutable(slot) || has_flag(h, T_GLOBAL))))
                 ? VERY_SAFE_BODY
                 : SAFE_BODY;
  if (c_safe || (is_any_closure(f) && has_flag(f, T_SAFE_CLOSURE)) || sequence) return args_are_safe(sc, func, f, x, r);

  zv_pointer args = cdr(x);
  if (h == sc->quote_symbol)
    return (is_pair(args) && is_null(cdr(args)) && quote_is_the_syntax(sc)) ? r : UNSAFE_BODY;
  if (h == sc->values_symbol) {
    if (is_null(args)) return r;
    if (is_pair(args) && is_null(cdr(args))) return min_form(sc, r, func, car(args), false);
    return UNSAFE_BODY;
  }
  if (h == sc->apply_symbol && is_pair(args) && is_pair(cdr(args)) && is_null(cddr(args))) {
    zv_pointer fn = car(args), lst = cadr(args);
    if (is_pair(lst) && form_is_safe(sc, func, lst, false) == UNSAFE_BODY) return UNSAFE_BODY;
    if (!is_symbol(fn) || symbol_is_in_list(sc, fn)) return UNSAFE_BODY;
    zv_pointer fs = lookup_slot_from(fn, sc->curlet);
    if (!is_slot(fs)) return UNSAFE_BODY;
    zv_pointer fv = slot_value(fs);
    if (is_plain_c_function_cell(fv) || type(fv) == T_C_FUNCTION_STAR)
      return has_flag(fv, T_SAFE_PROCEDURE) ? r : UNSAFE_BODY;
    if (type(fv) == T_CLOSURE && has_flag(fv, T_VERY_SAFE_CLOSURE)) return r;
    return UNSAFE_BODY;
  }
  return UNSAFE_BODY;
}

/* ---- tree marks ---- */

bool tree_has_definers_or_binders(zv_scheme *sc, zv_pointer tree) {
  bool found = true; /* too deep to look at counts as found */
  if (enter_level(sc)) {
    found = false;
    zv_pointer p = tree, slow = tree;
    for (int i = 0; is_pair(p) && !found; p = cdr(p), i++) {
      zv_pointer a = car(p);
      if (is_pair(a))
        found = tree_has_definers_or_binders(sc, a);
      else
        found = is_symbol(a) && has_flag(a, T_DEFINER | T_BINDER);
      if (i & 1) {
        slow = cdr(slow);
        if (slow == cdr(p)) break; /* a cycle: every element has been seen */
      }
    }
    if (!found && !is_pair(p)) found = is_symbol(p) && has_flag(p, T_DEFINER | T_BINDER);
  }
  leave_level(sc);
  return found;
}

bool body_may_bind(zv_scheme *sc, zv_pointer body) { return tree_has_definers_or_binders(sc, body); }

/* A holder already marked has had its car walked (or is being walked, in
 * a tree whose cars lead back to it): walking it again would go round a
 * cycle of cars without end. */
void mark_fx_treeable(zv_scheme *sc, zv_pointer body) {
  if (enter_level(sc)) {
    zv_pointer slow = body;
    for (int i = 0; is_pair(body); body = cdr(body), i++) {
      if (is_pair(car(body)) && !is_fx_treeable(body)) {
        set_fx_treeable(body);
        mark_fx_treeable(sc, car(body));
      }
      if (i & 1) {
        slow = cdr(slow);
        if (slow == cdr(body)) break;
      }
    }
  }
  leave_level(sc);
}

/* ---- bodies ---- */

namespace {
/* Starts a top-level walk: a fresh depth count, and the variable lists of
 * an earlier walk released. */
inline void begin_walk(zv_scheme *sc) {
  sc->optimize_depth = 0;
  sc->optimizer_vars = sc->nil;
  sc->in_with_let = false;
}
inline void end_walk(zv_scheme *sc) {
  sc->optimizer_vars = sc->nil;
  sc->got_tc = sc->got_rec = sc->not_tc = false;
}

/* The names of a parameter list, up to its end or its first keyword: the
 * count, the first three names, whether the list was read to its end, and
 * whether it ends in a rest parameter (which the let binds after them). */
struct param_count {
  zv_int n = 0;
  zv_pointer vars[3] = {nullptr, nullptr, nullptr};
  bool to_end = true;
  bool rest = false;
};
param_count count_parameters(zv_pointer args) {
  param_count c;
  zv_pointer p = args;
  for (; is_pair(p); p = cdr(p)) {
    zv_pointer v = is_pair(car(p)) ? caar(p) : car(p);
    if (is_keyword(v)) {
      c.to_end = false;
      return c;
    }
    if (c.n < 3) c.vars[c.n] = v;
    c.n++;
  }
  c.rest = is_symbol(p);
  return c;
}
} // namespace

/* Adds to the symbol list every name that a define nested inside tree binds
 * (an argument, a test, a branch, a loop's or named let's body). A loop runs
 * its body again in a let such a define has extended, so even the calls
 * that come before the define in the text may reach the new binding; the
 * walk then has their calls check it. Quoted data is not looked into. */
static void note_nested_defines(zv_scheme *sc, zv_pointer tree) {
  if (!enter_level(sc)) {
    leave_level(sc);
    return;
  }
  zv_pointer head = car(tree);
  if (head != sc->quote_symbol) {
    if (is_symbol(head) && has_flag(head, T_DEFINER) && has_flag(head, T_SYNTACTIC) && is_pair(cdr(tree))) {
      zv_pointer target = cadr(tree);
      if (is_pair(target)) target = car(target);
      if (is_symbol(target)) add_symbol_to_list(sc, target);
    }
    zv_pointer p = tree, slow = tree;
    for (int i = 0; is_pair(p); p = cdr(p), i++) {
      if (is_pair(car(p))) note_nested_defines(sc, car(p));
      if (i & 1) {
        slow = cdr(slow);
        if (slow == cdr(p)) break;
      }
    }
  }
  leave_level(sc);
}

/* The same for a body: its own defines, which bind in the body's fresh let
 * in the order they run, are left to the walk; what lies inside them and
 * inside every other form is looked at. */
static void note_body_nested_defines(zv_scheme *sc, zv_pointer body) {
  for (zv_pointer p = body; is_pair(p); p = cdr(p)) {
    zv_pointer x = car(p);
    if (!is_pair(x)) continue;
    if (is_symbol(car(x)) && has_flag(car(x), T_DEFINER) && is_pair(cdr(x))) {
      for (zv_pointer q = cddr(x); is_pair(q); q = cdr(q))
        if (is_pair(car(q))) note_nested_defines(sc, car(q));
    } else
      note_nested_defines(sc, x);
  }
}

void optimize_lambda(zv_scheme *sc, bool unstarred_lambda, zv_pointer func, zv_pointer args, zv_pointer body) {
  if (!family_on(FAMILY_CALL_SITE_OPTIMIZER)) return;
  zv_int len = zv_list_length(sc, body);
  if (len < 0)
    zv_error(sc, sc->syntax_error_symbol,
             set_elist_3(sc, wrap_string(sc, "~A: function body messed up, ~A", 31),
                         unstarred_lambda ? sc->lambda_symbol : sc->lambda_star_symbol, sc->code));
  /* A cycle through the cars could send the walk round forever. */
  if (len == 0 || tree_is_cyclic(sc, body)) return;
  refresh_callees(sc, body);
  begin_walk(sc);

  clear_symbol_list(sc);
  zv_pointer p = args;
  for (; is_pair(p); p = cdr(p)) {
    zv_pointer v = is_pair(car(p)) ? caar(p) : car(p);
    if (is_symbol(v)) add_symbol_to_list(sc, v);
  }
  if (is_symbol(p)) add_symbol_to_list(sc, p);
  sc->got_tc = sc->got_rec = sc->not_tc = false;
  sc->rec_tc_args = -1;
  body_t result = (is_symbol(func) && symbol_is_in_list(sc, func)) ? UNSAFE_BODY : body_is_safe(sc, func, body, true);
  clear_symbol_list(sc);

  if (!unstarred_lambda) {
    bool simple = true;
    for (zv_pointer q = args; is_pair(q); q = cdr(q)) {
      zv_pointer a = car(q);
      if (!is_pair(a) || !is_pair(cdr(a))) continue;
      zv_pointer d = cadr(a);
      if (is_symbol(d) || (is_pair(d) && car(d) != sc->quote_symbol)) {
        if (result != UNSAFE_BODY && tree_has_definers_or_binders(sc, d)) result = UNSAFE_BODY;
        simple = false;
        break;
      }
    }
    if (simple) set_simple_args(body);
  }
  if (result >= SAFE_BODY) {
    set_safe_closure_body(body);
    if (result == VERY_SAFE_BODY) set_very_safe_closure_body(body);
  }

  zv_pointer e = sc->nil;
  if (is_symbol(func)) e = cons_vars(sc, add_symbol_to_list(sc, func), sc->nil);
  e = collect_parameters(sc, args, e);
  note_body_nested_defines(sc, body);

  if (optimize(sc, body, 1, e) == OPT_OOPS)
    clear_walk_optimizations(sc, body);
  else if (result != UNSAFE_BODY) {
    mark_fx_treeable(sc, body);
    param_count c = count_parameters(args);
    if (c.to_end && c.n > 0) {
      fx_annotate_args(sc, body, e);
      /* a rest parameter is one more binding of the let */
      fx_tree(sc, body, c.vars[0], c.vars[1], c.vars[2], c.n > 3 || c.rest);
    }
    if (len == 1 && (unstarred_lambda || (c.to_end && sc->rec_tc_args == c.n))) {
      zv_pointer form = car(body);
      if (sc->got_tc && check_tc(sc, func, c.n, args, form)) set_safe_closure_body(body);
      if (sc->got_rec && !(is_pair(form) && optimize_op(form) >= OP_TC_AND_A_OR_A_LA &&
                           optimize_op(form) <= OP_TC_CASE_LA) &&
          check_recur(sc, func, c.n, args, form))
        set_safe_closure_body(body);
    }
  }
  set_body_epoch(body, sc->code_epoch);
  end_walk(sc);
}

/* A macro body is walked with hop 1 and the macro's parameters as its
 * variables (a bacro's is never walked). */
bool optimize_macro_body(zv_scheme *sc, zv_pointer args, zv_pointer body) {
  return optimize_plain_body(sc, args, body, 1);
}

bool optimize_plain_body(zv_scheme *sc, zv_pointer args, zv_pointer body, int32_t hop) {
  if (!family_on(FAMILY_CALL_SITE_OPTIMIZER) || !is_pair(body) || tree_is_cyclic(sc, body)) return false;
  refresh_callees(sc, body);
  begin_walk(sc);
  clear_symbol_list(sc);
  zv_pointer e = collect_parameters(sc, args, sc->nil);
  note_body_nested_defines(sc, body);
  bool oops = (optimize(sc, body, hop, e) == OPT_OOPS);
  set_body_epoch(body, sc->code_epoch);
  end_walk(sc);
  return oops;
}

/* The body is stripped and walked again as when its closure was made; its
 * rating never rises (a closure made safe has a let laid out for reuse,
 * one made unsafe does not). A form that a running activation has started
 * keeps what its frames read; the body then keeps its old epoch, so that a
 * later call walks it again. */
void rewalk_closure_body(zv_scheme *sc, zv_pointer f) {
  zv_pointer body = closure_body(f);
  if (!is_pair(body) || has_flag(body, T_OPT1_FUNC_LISTED)) return;
  uint32_t epoch = sc->code_epoch;
  constexpr uint64_t rating = T_SAFE_CLOSURE | T_VERY_SAFE_CLOSURE;
  /* the closure keeps its rating when an enclosing body's refresh stripped this one */
  uint64_t old_rating = (full_type(body) | full_type(f)) & rating;
  if (!has_flag(body, T_CHECKED) && !old_rating) {
    /* never walked: nothing in it can be stale */
    set_body_epoch(body, epoch);
    return;
  }
  /* the caller's code and let (and f) wait in a protection frame, since the
   * walk allocates; it is found by its depth, as the walk may move the stack */
  check_stack_size(sc);
  int64_t at = stack_depth(sc);
  push_stack(sc, OP_GC_PROTECT, f, sc->code);
  /* the walk looks names up as seen from where the closure was made */
  sc->curlet = closure_let(f);
  uint32_t old_epoch = body_epoch(body);
  set_body_epoch(body, walking_epoch(sc));
  bool kept = clear_annotations_not_running(sc, body);
  set_full_type(body, full_type(body) & ~rating);
  cell_type_t t = type(f);
  if (t == T_CLOSURE || t == T_CLOSURE_STAR) {
    zv_pointer e = closure_let(f);
    zv_pointer name = (is_let(e) && is_funclet(e) && is_symbol(funclet_function(e))) ? funclet_function(e) : sc->unused;
    if (old_rating)
      optimize_lambda(sc, t == T_CLOSURE, name, closure_args(f), body);
    else if (optimize_plain_body(sc, closure_args(f), body, 0))
      clear_walk_optimizations(sc, body);
  } else if (optimize_macro_body(sc, closure_args(f), body))
    clear_walk_optimizations(sc, body);
  set_full_type(body, (full_type(body) & ~rating) | (full_type(body) & old_rating));
  set_full_type(f, (full_type(f) & ~rating) | (full_type(f) & full_type(body) & rating));
  set_body_epoch(body, kept ? old_epoch : epoch);
  zv_pointer *frame = sc->stack_start + at;
  sc->code = frame[0];
  sc->curlet = frame[1];
  sc->stack_end = frame;
}
