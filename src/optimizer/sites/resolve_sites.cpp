/* The resolvers of call sites whose callee was unknown when their body was
 * walked: at a site's first run (or when a cached callee's re-check fails)
 * they pick the operation the site keeps from the kind of the head's value,
 * its arity and the shape of the arguments, and hand the site to the rows of
 * C functions, closures, closures*, implicit indexing and macros. A row
 * whose code may not be stored (its family is off) gives the site back to
 * the general path: it is cleared and classified afresh. */
#include "core/cell.h"
#include "core/lets.h"
#include "core/symbols.h"
#include "data/lists.h"
#include "optimizer/fx/fx_tree.h"
#include "optimizer/annotation.h"
#include "optimizer/steps/c_calls.h"
#include "eval/c_functions.h"
#include "optimizer/steps/closure_calls.h"
#include "optimizer/sites/closure_tree.h"
#include "eval/error.h"
#include "eval/eval_internal.h"
#include "eval/forms.h"
#include "optimizer/sites/optimize.h"
#include "optimizer/families.h"
#include "optimizer/fx/fx_selection.h"
#include "optimizer/values_decision.h"

namespace {

inline bool is_plain_symbol(zv_pointer p) { return is_symbol(p) && !is_keyword(p); }

/* A C function that takes n arguments (one: it takes any at all). */
inline bool arity_fits(zv_pointer f, zv_int n) {
  if (type(f) == T_C_RST_NO_REQ_FUNCTION) return true;
  if (type(f) != T_C_FUNCTION) return false;
  return c_function_required_args(f) <= n && c_function_all_args(f) >= n && c_function_all_args(f) != 0;
}

inline bool is_plain_closure(zv_pointer f) { return type(f) == T_CLOSURE && !has_methods(f); }

inline bool is_one_form(zv_pointer f) {
  zv_pointer body = closure_body(f);
  return is_pair(body) && is_null(cdr(body));
}

inline int32_t count_args(zv_pointer code) {
  int32_t n = 0;
  for (zv_pointer p = cdr(code); is_pair(p); p = cdr(p)) n++;
  return n;
}

/* The hop rule of run-time resolution: the head has been bound once, to an
 * immutable binding, and the site is not inside some other function (whose
 * let could bind the name anew); inside the callee's own body an immutable
 * local binding counts too. */
bool is_immutable_and_stable(zv_scheme *sc, zv_pointer sym) {
  if (!is_symbol(sym) || symbol_ctr(sym) != 1) return false;
  if (has_flag(sym, T_GLOBAL)) {
    zv_pointer g = global_slot(sym);
    if (is_slot(g) && is_immutable(g)) return true;
  }
  for (zv_pointer e = sc->curlet; is_let(e); e = let_outlet(e))
    if (is_funclet(e) && funclet_function(e) != sym) return false;
  zv_pointer slot = lookup_slot_from(sym, sc->curlet);
  return is_slot(slot) && is_immutable(slot);
}

/* The head names no binding at all (its value came from the unbound-variable
 * handling): the unbound-variable error. */
void head_check(zv_scheme *sc, zv_pointer code) {
  if (is_symbol(car(code)) && !is_slot(lookup_slot_from(car(code), sc->curlet))) unbound_variable_error(sc, car(code));
}

/* The site loses its annotations and is classified afresh by the general path. */
bool clear_and_reclassify(zv_scheme *sc) {
  head_check(sc, sc->code);
  set_form_op(sc->code, OP_CLEAR_OPTS);
  return true;
}

/* Stores op; a closure or closure* callee is cached in opt1 (registered, so
 * the collector keeps it while the code lives: a cell freed and made again
 * at the same address must never pass the identity check). */
bool fix(zv_scheme *sc, zv_pointer code, zv_pointer f, int32_t op) {
  if (!install_op(sc, code, opcode_t(op), OP_FORM_ONLY)) return false;
  if (type(f) == T_CLOSURE || type(f) == T_CLOSURE_STAR) {
    set_flag(code, T_OPTIMIZED | T_UNSAFELY_OPT);
    cache_closure(sc, code, f);
  }
  return true;
}

/* A code that evaluates the head at every run; while it may not be stored,
 * the site is classified afresh. */
bool generic(zv_scheme *sc, zv_pointer code, int32_t op) {
  head_check(sc, code);
  if (fix(sc, code, sc->F, op)) return true;
  return clear_and_reclassify(sc);
}

/* A C callee stored by a resolver: the function itself, never a variant. */
bool fix_c(zv_scheme *sc, zv_pointer code, zv_pointer f, int32_t op, bool safe) {
  if (!install_op(sc, code, opcode_t(op), safe ? OP_SAFELY : OP_UNSAFELY)) return false;
  set_c_function(code, f);
  return true;
}

/* Every holder from holders on gets its fx function; false when one has none. */
bool fx_every(zv_scheme *sc, zv_pointer holders) {
  fx_annotate_args(sc, holders, sc->curlet);
  for (zv_pointer p = holders; is_pair(p); p = cdr(p))
    if (!has_flag(p, T_HAS_FX)) return false;
  return true;
}

/* The arguments' fx choices are rewritten relative to the current let. */
void curlet_tree(zv_scheme *sc, zv_pointer code) {
  if (is_fx_treeable(cdr(code)) && is_let(sc->curlet) && let_slots(sc->curlet)) fx_curlet_tree(sc, cdr(code));
}

/* The macro rows of every resolver. */
bool macro_row(zv_scheme *sc, zv_pointer code, zv_pointer f) {
  if (type(f) == T_MACRO) return fix(sc, code, f, OP_MACRO_D);
  if (type(f) == T_MACRO_STAR) return fix(sc, code, f, OP_MACRO_STAR_D);
  return false;
}

/* The closure rows, shared with the classifier: true when a code was stored. */
bool closure_rows(zv_scheme *sc, zv_pointer code, zv_pointer f, int32_t hop, int32_t n) {
  set_opt1(code, sc->unused);
  if (n == 0)
    optimize_thunk(sc, code, f, hop, sc->curlet);
  else {
    closure_call_site(sc, code, f, hop, n, sc->curlet);
    /* the site may have annotated the body: it is rewritten for f's own let */
    tree_closure_site(sc, code, f, n);
  }
  return opt1(code) == f;
}

/* ---- closures* ---- */

inline bool closure_star_safe(zv_pointer f) { return has_flag(f, T_SAFE_CLOSURE); }

/* Every argument computed by its fx function and the count stored, then op. */
bool fix_closure_star(zv_scheme *sc, zv_pointer code, zv_pointer f, int32_t op, int32_t n) {
  if (!may_store_op(opcode_t(op)) || !fx_every(sc, cdr(code))) return false;
  if (n > 0) set_opt3_count(cdr(code), n);
  return fix(sc, code, f, op);
}

/* (f a): a closure* called with one argument. */
bool fxify_closure_star_g(zv_scheme *sc, zv_pointer f, zv_pointer code, int32_t hop) {
  if (has_methods(f) || closure_star_arity_to_int(sc, f) == 0) return false;
  bool safe = closure_star_safe(f), rest = arglist_has_rest(sc, closure_args(f));
  int32_t op;
  if (safe && closure_star_arity_to_int(sc, f) == 1 && !rest)
    op = OP_SAFE_CLOSURE_STAR_A1;
  else if (has_simple_args(closure_body(f)))
    op = rest ? (safe ? OP_SAFE_CLOSURE_STAR_NA_1 : OP_CLOSURE_STAR_NA) : (safe ? OP_SAFE_CLOSURE_STAR_A : OP_CLOSURE_STAR_A);
  else
    op = safe ? OP_SAFE_CLOSURE_STAR_NA_1 : OP_CLOSURE_STAR_NA;
  return fix_closure_star(sc, code, f, hop + op, 1);
}

/* (f a b): a closure* called with two arguments. */
bool fixup_closure_star_aa(zv_scheme *sc, zv_pointer f, zv_pointer code, int32_t hop) {
  if (has_methods(f)) return false;
  int32_t k = closure_star_arity_to_int(sc, f);
  bool safe = closure_star_safe(f);
  zv_pointer a = cadr(code), p = car(closure_args(f));
  int32_t op;
  if (k == 1 && is_keyword(a) && keyword_symbol(a) == (is_pair(p) ? car(p) : p))
    op = safe ? OP_SAFE_CLOSURE_STAR_KA : OP_CLOSURE_STAR_KA;
  else if (k == 2 && has_simple_args(closure_body(f)))
    op = !safe ? OP_CLOSURE_STAR_NA : is_one_form(f) ? OP_SAFE_CLOSURE_STAR_AA_O : OP_SAFE_CLOSURE_STAR_AA;
  else
    op = safe ? OP_SAFE_CLOSURE_STAR_NA_2 : OP_CLOSURE_STAR_NA;
  return fix_closure_star(sc, code, f, hop + op, 2);
}

/* (f a b c ...): n arguments fit a closure* that takes k (negative: any
 * number), keyword and value pairs counted. */
bool closure_star_n(zv_scheme *sc, zv_pointer f, zv_pointer code, int32_t hop, int32_t n) {
  if (has_methods(f)) return false;
  int32_t k = closure_star_arity_to_int(sc, f);
  if (k >= 0 && n > 2 * k) return false;
  bool safe = closure_star_safe(f);
  if (safe && n == 3 && k == 3) return fix_closure_star(sc, code, f, OP_SAFE_CLOSURE_STAR_3A, n);
  int32_t op = !safe ? OP_CLOSURE_STAR_NA : n == 1 ? OP_SAFE_CLOSURE_STAR_NA_1 : n == 2 ? OP_SAFE_CLOSURE_STAR_NA_2
                                                                                        : OP_SAFE_CLOSURE_STAR_NA;
  return fix_closure_star(sc, code, f, hop + op, n);
}

/* ---- implicit indexing ---- */

/* The code of a one-argument call of an object applied by implicit indexing. */
int32_t implicit_one_op(zv_pointer f) {
  switch (type(f)) {
  case T_STRING: return OP_IMPLICIT_STRING_REF_A;
  case T_PAIR: return OP_IMPLICIT_PAIR_REF_A;
  case T_HASH_TABLE: return OP_IMPLICIT_HASH_TABLE_REF_A;
  case T_CONTINUATION: return OP_IMPLICIT_CONTINUATION_A;
  case T_GOTO: return OP_IMPLICIT_GOTO_A;
  case T_C_OBJECT: return OP_IMPLICIT_C_OBJECT_REF_A;
  default: return is_any_vector(f) ? int32_t(OP_IMPLICIT_VECTOR_REF_A) : -1;
  }
}

bool fix_implicit(zv_scheme *sc, zv_pointer code, zv_pointer f, int32_t op, int32_t n) {
  if (op < 0 || !may_store_op(opcode_t(op)) || !fx_every(sc, cdr(code))) return false;
  set_opt3_count(cdr(code), n);
  return fix(sc, code, f, op);
}

/* ---- the closure steps of (f x) ---- */

/* A site resolved before steps down to a more general operation than the one
 * it has, and never to a twin. */
int32_t step_down(zv_pointer code, bool safe) {
  int32_t cur = int32_t(optimize_op(code)) & ~1;
  switch (cur) {
  case OP_SAFE_CLOSURE_S_O:
  case OP_SAFE_CLOSURE_S_A:
  case OP_SAFE_CLOSURE_S_TO_S:
  case OP_SAFE_CLOSURE_S_TO_SC:
    return safe ? OP_SAFE_CLOSURE_S : OP_CLOSURE_S;
  case OP_CLOSURE_S_O:
  case OP_SAFE_CLOSURE_S:
    return OP_CLOSURE_S;
  case OP_CLOSURE_S:
    return safe ? OP_SAFE_CLOSURE_S : OP_S_S;
  default:
    return OP_S_S;
  }
}

bool closure_g(zv_scheme *sc, zv_pointer code, zv_pointer f) {
  zv_pointer x = cadr(code);
  bool safe = has_flag(f, T_SAFE_CLOSURE);
  int32_t hop = is_immutable_and_stable(sc, car(code)) ? 1 : 0;
  if (has_flag(code, T_UNKNOPT)) {
    int32_t op = step_down(code, safe);
    if (op == OP_S_S) return generic(sc, code, OP_S_S);
    if (!fix(sc, code, f, op)) return clear_and_reclassify(sc);
    set_opt2(code, x);
    return true;
  }
  int32_t op = is_one_form(f) ? (safe ? OP_SAFE_CLOSURE_S_O : OP_CLOSURE_S_O) : (safe ? OP_SAFE_CLOSURE_S : OP_CLOSURE_S);
  if (!fix(sc, code, f, hop + op)) return clear_and_reclassify(sc);
  set_opt2(code, x);
  set_flag(code, T_UNKNOPT);
  return true;
}

/* The start of every resolver: the head's value, or the unbound-variable
 * error for a head that names nothing. */
inline zv_pointer callee(zv_scheme *sc) {
  zv_pointer f = sc->last_function;
  if (!f) unbound_variable_error(sc, car(sc->code));
  return f;
}

/* The head names no binding, and its value f came from the unbound-variable
 * handling (a hook or an autoload supplied it): the call applies f as the
 * general path applies what its head gave, its arguments evaluated by the
 * general loop, and nothing is stored, so that the next run asks again.
 * True: the frame that does so is pushed and value is f (START pops it). */
inline bool unbound_head_applied(zv_scheme *sc, zv_pointer f) {
  zv_pointer code = sc->code;
  if (!is_symbol(car(code)) || is_slot(lookup_slot_from(car(code), sc->curlet))) return false;
  check_stack_size(sc);
  push_stack_no_args(sc, OP_EVAL_ARGS, code);
  sc->value = f;
  return true;
}

/* A head whose value is a syntax keyword (a variable bound to set!, say)
 * makes the site that special form, as on the general path, which the site
 * is given back to: the keyword's checker sees the site as written. */
inline bool is_syntax_callee(zv_pointer f) { return type(f) == T_SYNTAX; }

} // namespace

/* ---- the resolvers ---- */

/* What the head of the site in code names. An unbound head is an error of
 * the site itself: the site is recorded first, as the general path records a
 * form it runs unclassified, so the error names it and not the form before. */
zv_pointer unknown_site_callee(zv_scheme *sc) {
  zv_pointer f = lookup(sc, car(sc->code));
  if (f) return f;
  set_current_code(sc, sc->code);
  return unbound_variable(sc, car(sc->code));
}

static bool resolve_unknown(zv_scheme *sc) {
  zv_pointer code = sc->code, f = callee(sc);
  if (unbound_head_applied(sc, f)) return false;
  if (is_syntax_callee(f)) return clear_and_reclassify(sc);
  int32_t hop = is_immutable_and_stable(sc, car(code)) ? 1 : 0;
  if ((type(f) == T_CLOSURE || type(f) == T_CLOSURE_STAR) && !has_methods(f)) {
    /* a thunk, a closure* (its defaults fill every parameter), or a
     * closure whose parameter list is one symbol */
    if ((is_null(closure_args(f)) || type(f) == T_CLOSURE_STAR || is_symbol(closure_args(f))) &&
        closure_rows(sc, code, f, hop, 0))
      return true;
    return generic(sc, code, OP_S);
  }
  switch (type(f)) {
  case T_GOTO:
    if (fix(sc, code, f, OP_IMPLICIT_GOTO)) return true;
    break;
  case T_ITERATOR:
    if (fix(sc, code, f, OP_IMPLICIT_ITERATE)) return true;
    break;
  default:
    if (macro_row(sc, code, f)) return true;
    break;
  }
  return generic(sc, code, OP_S);
}

static bool resolve_unknown_g(zv_scheme *sc) {
  zv_pointer code = sc->code, f = callee(sc), x = cadr(code);
  /* a one-C-call shape keeps the whole call's fx function in the argument's
   * holder: the argument is annotated afresh for whatever the site becomes */
  opcode_t was = opcode_t(optimize_op(code) & ~1);
  if (was == OP_SAFE_CLOSURE_S_TO_S || was == OP_SAFE_CLOSURE_S_TO_SC) clear_flag(cdr(code), T_HAS_FX);
  if (unbound_head_applied(sc, f)) return false;
  if (is_syntax_callee(f)) return clear_and_reclassify(sc);
  bool sym = false;
  if (is_plain_symbol(x)) {
    if (!is_any_macro(f) && !is_slot(lookup_slot_from(x, sc->curlet))) return clear_and_reclassify(sc);
    sym = true;
  }
  if (has_flag(code, T_UNKNOPT) && type(f) != T_CLOSURE) {
    if (fix(sc, code, f, sym ? OP_S_S : OP_S_C)) return true;
    return clear_and_reclassify(sc);
  }
  int32_t hop = is_immutable_and_stable(sc, car(code)) ? 1 : 0;
  if (arity_fits(f, 1)) {
    bool safe = is_safe_procedure(f);
    if (sym && safe && fix_c(sc, code, f, OP_SAFE_C_S, true)) {
      op_safe_c_s(sc);
      return false;
    }
    if (sym && !safe && fix_c(sc, code, f, OP_C_S, false)) {
      op_c_s(sc);
      return false;
    }
    if (!sym && safe && fix_c(sc, code, f, OP_SAFE_C_NC, true)) return true;
  } else if (is_plain_closure(f) && closure_arity_to_int(sc, f) == 1) {
    return closure_g(sc, code, f);
  } else if (type(f) == T_CLOSURE_STAR) {
    if (fxify_closure_star_g(sc, f, code, hop)) return true;
  } else if (is_let(f)) {
    if (sym) {
      if (fix_implicit(sc, code, f, OP_IMPLICIT_LET_REF_A, 1)) return true;
    } else if (may_store_op(OP_IMPLICIT_LET_REF_C)) {
      set_opt3(code, x);
      if (fix(sc, code, f, OP_IMPLICIT_LET_REF_C)) return true;
    }
  } else if (macro_row(sc, code, f)) {
    return true;
  } else {
    int32_t op = implicit_one_op(f);
    bool ok = !is_any_vector(f) || sym || is_integer(x);
    if (type(f) == T_C_OBJECT) ok = zv_is_aritable(sc, f, 1);
    if (ok && fix_implicit(sc, code, f, op, 1)) return true;
  }
  return generic(sc, code, sym ? OP_S_S : OP_S_C);
}

static bool resolve_unknown_a(zv_scheme *sc) {
  zv_pointer code = sc->code, f = callee(sc);
  if (unbound_head_applied(sc, f)) return false;
  if (is_syntax_callee(f)) return clear_and_reclassify(sc);
  int32_t hop = is_immutable_and_stable(sc, car(code)) ? 1 : 0;
  if (arity_fits(f, 1)) {
    bool safe = is_safe_procedure(f);
    if (fx_every(sc, cdr(code))) {
      clear_flag(code, T_HAS_FX);
      if (safe && fix_c(sc, code, f, OP_SAFE_C_A, true)) {
        op_safe_c_a(sc);
        return false;
      }
      if (!safe && fix_c(sc, code, f, OP_C_A, false)) {
        set_opt3_count(cdr(code), 1);
        op_c_a(sc);
        return false;
      }
    }
  } else if (is_plain_closure(f) && closure_arity_to_int(sc, f) == 1) {
    if (closure_rows(sc, code, f, hop, 1)) return true;
  } else if (type(f) == T_CLOSURE_STAR) {
    if (fxify_closure_star_g(sc, f, code, hop)) return true;
  } else if (is_let(f)) {
    zv_pointer a = cadr(code);
    if (is_pair(a) && car(a) == sc->quote_symbol && is_pair(cdr(a)) && quote_is_the_syntax(sc)) {
      if (may_store_op(OP_IMPLICIT_LET_REF_C)) {
        set_opt3(code, cadr(a));
        if (fix(sc, code, f, OP_IMPLICIT_LET_REF_C)) return true;
      }
    } else if (may_store_op(OP_IMPLICIT_LET_REF_A)) {
      set_opt3(code, a);
      if (fix_implicit(sc, code, f, OP_IMPLICIT_LET_REF_A, 1)) return true;
    }
  } else if (macro_row(sc, code, f)) {
    return true;
  } else if (fix_implicit(sc, code, f, implicit_one_op(f), 1)) {
    return true;
  }
  return generic(sc, code, OP_S_A);
}

static bool resolve_unknown_gg(zv_scheme *sc) {
  zv_pointer code = sc->code, f = callee(sc), args = cdr(code);
  if (unbound_head_applied(sc, f)) return false;
  if (is_syntax_callee(f)) return clear_and_reclassify(sc);
  zv_pointer x1 = car(args), x2 = cadr(args);
  bool s1 = is_plain_symbol(x1), s2 = is_plain_symbol(x2);
  if ((s1 && !is_slot(lookup_slot_from(x1, sc->curlet))) || (s2 && !is_slot(lookup_slot_from(x2, sc->curlet))))
    return clear_and_reclassify(sc);
  int32_t hop = is_immutable_and_stable(sc, car(code)) ? 1 : 0;
  if (arity_fits(f, 2)) {
    if (is_safe_procedure(f)) {
      int32_t op = (s1 && s2) ? OP_SAFE_C_SS : s1 ? OP_SAFE_C_SC : s2 ? OP_SAFE_C_CS : OP_SAFE_C_NC;
      if (fix_c(sc, code, f, op, true)) {
        if (op == OP_SAFE_C_CS) set_opt1(args, x1);
        if (op != OP_SAFE_C_NC) set_opt2(args, x2);
        set_opt3_count(args, 2);
        return true;
      }
    } else if (may_store_op(has_flag(f, T_SAFE_ARGS) ? OP_CL_NA : OP_C_NA) && fx_every(sc, args)) {
      set_opt3_count(args, 2);
      if (fix_c(sc, code, f, has_flag(f, T_SAFE_ARGS) ? OP_CL_NA : OP_C_NA, false)) return true;
    }
  } else if (is_plain_closure(f) && closure_arity_to_int(sc, f) == 2) {
    if (closure_rows(sc, code, f, hop, 2)) return true;
  } else if (type(f) == T_CLOSURE_STAR) {
    int32_t k = closure_star_arity_to_int(sc, f);
    if (k != 0 && k != 1 && fixup_closure_star_aa(sc, f, code, hop)) return true;
  } else if (is_pair(f) || is_any_vector(f)) {
    if (fix_implicit(sc, code, f, is_pair(f) ? OP_IMPLICIT_PAIR_REF_AA : OP_IMPLICIT_VECTOR_REF_AA, 2)) return true;
  } else if (macro_row(sc, code, f)) {
    return true;
  }
  fx_every(sc, args);
  return generic(sc, code, OP_S_AA);
}

static bool resolve_unknown_aa(zv_scheme *sc) {
  zv_pointer code = sc->code, f = callee(sc), args = cdr(code);
  if (unbound_head_applied(sc, f)) return false;
  if (is_syntax_callee(f)) return clear_and_reclassify(sc);
  int32_t hop = is_immutable_and_stable(sc, car(code)) ? 1 : 0;
  if (arity_fits(f, 2)) {
    bool safe = is_safe_procedure(f);
    int32_t op = safe ? OP_SAFE_C_AA : has_flag(f, T_SAFE_ARGS) ? OP_CL_NA : OP_C_NA;
    if (may_store_op(opcode_t(op)) && fx_every(sc, args)) {
      set_opt3_count(args, 2);
      if (safe && safe_c_aa_to_ag_ga(sc, code, 0))
        return fix_c(sc, code, f, optimize_op(code), true) || clear_and_reclassify(sc);
      if (safe) set_opt3(code, cddr(code));
      if (fix_c(sc, code, f, op, safe)) return true;
    }
  } else if (is_plain_closure(f) && closure_arity_to_int(sc, f) == 2) {
    if (closure_rows(sc, code, f, hop, 2)) {
      curlet_tree(sc, code);
      return true;
    }
  } else if (type(f) == T_CLOSURE_STAR) {
    if (fixup_closure_star_aa(sc, f, code, hop)) return true;
  } else if (is_pair(f) || is_any_vector(f)) {
    if (fix_implicit(sc, code, f, is_pair(f) ? OP_IMPLICIT_PAIR_REF_AA : OP_IMPLICIT_VECTOR_REF_AA, 2)) return true;
  } else if (macro_row(sc, code, f)) {
    return true;
  }
  return generic(sc, code, OP_S_AA);
}

/* (f a b c) of a safe C function: the fixed three-argument shapes, by how
 * many arguments are calls, symbols and quoted data; false, the site
 * untouched, when none fits or a symbol argument is unbound (its error is
 * left to the argument's own reader, after any hook has had its say). */
static bool safe_c_three_args(zv_scheme *sc, zv_pointer code, zv_pointer f) {
  int32_t pairs = 0, symbols = 0, quotes = 0;
  for (zv_pointer p = cdr(code); is_pair(p); p = cdr(p)) {
    zv_pointer a = car(p);
    if (is_pair(a)) {
      pairs++;
      if (car(a) == sc->quote_symbol && quote_is_the_syntax(sc) && is_pair(cdr(a)) &&
          is_null(cddr(a)))
        quotes++;
    } else if (is_plain_symbol(a)) {
      if (!is_slot(lookup_slot_from(a, sc->curlet))) return false;
      symbols++;
    }
  }
  return optimize_safe_c_func_three_args(sc, code, f, 0, pairs, symbols, quotes, sc->curlet) == OPT_T;
}

/* The rows of n >= 3 arguments shared by the symbol and the fx resolvers. */
static bool unknown_n(zv_scheme *sc, zv_pointer f, int32_t n, bool all_symbols) {
  zv_pointer code = sc->code, args = cdr(code);
  int32_t hop = is_immutable_and_stable(sc, car(code)) ? 1 : 0;
  if (arity_fits(f, n)) {
    if (is_safe_procedure(f)) {
      if (all_symbols && n == 3 && may_store_op(OP_SAFE_C_SSS)) {
        set_opt1(args, cadr(args));
        set_opt2(args, caddr(args));
        return fix_c(sc, code, f, OP_SAFE_C_SSS, true);
      }
      if (all_symbols && may_store_op(OP_SAFE_C_NS)) {
        set_opt3_count(args, n);
        return fix_c(sc, code, f, OP_SAFE_C_NS, true);
      }
      if (n == 3 && !all_symbols && safe_c_three_args(sc, code, f)) return true;
      if (n == 3 && may_store_op(OP_SAFE_C_AAA) && fx_every(sc, args)) {
        set_opt3(args, cddr(args));
        set_opt3(code, cddr(code));
        return fix_c(sc, code, f, OP_SAFE_C_AAA, true);
      }
      int32_t op = (n == 4 && may_store_op(OP_SAFE_C_4A)) ? OP_SAFE_C_4A : OP_SAFE_C_NA;
      if (n != 3 && may_store_op(opcode_t(op)) && fx_every(sc, args)) {
        set_opt3_count(args, n);
        return fix_c(sc, code, f, op, true);
      }
    } else {
      int32_t op = has_flag(f, T_SAFE_ARGS) ? OP_CL_NA : OP_C_NA;
      if (may_store_op(opcode_t(op)) && fx_every(sc, args)) {
        set_opt3_count(args, n);
        return fix_c(sc, code, f, op, false);
      }
    }
  } else if (type(f) == T_CLOSURE && !has_methods(f)) {
    if (closure_rows(sc, code, f, hop, n)) {
      if (!all_symbols) curlet_tree(sc, code);
      return true;
    }
  } else if (type(f) == T_CLOSURE_STAR) {
    if (!closure_star_n(sc, f, code, hop, n)) return false;
    if (!all_symbols) curlet_tree(sc, code);
    return true;
  } else
    return macro_row(sc, code, f);
  return false;
}

static bool resolve_unknown_ns(zv_scheme *sc) {
  zv_pointer code = sc->code, f = callee(sc);
  if (unbound_head_applied(sc, f)) return false;
  if (is_syntax_callee(f)) return clear_and_reclassify(sc);
  /* an unbound argument is reported by the general call, after any hook has had its say */
  for (zv_pointer p = cdr(code); is_pair(p); p = cdr(p))
    if (!is_slot(lookup_slot_from(car(p), sc->curlet))) return clear_and_reclassify(sc);
  if (unknown_n(sc, f, count_args(code), true)) return true;
  return clear_and_reclassify(sc);
}

static bool resolve_unknown_na(zv_scheme *sc) {
  zv_pointer code = sc->code, f = callee(sc);
  if (unbound_head_applied(sc, f)) return false;
  if (is_syntax_callee(f)) return clear_and_reclassify(sc);
  int32_t n = count_args(code);
  if (n == 0) return generic(sc, code, OP_S);
  if (unknown_n(sc, f, n, false)) return true;
  return clear_and_reclassify(sc);
}

static bool resolve_unknown_np(zv_scheme *sc) {
  zv_pointer code = sc->code, f = callee(sc);
  if (unbound_head_applied(sc, f)) return false;
  if (is_syntax_callee(f)) return clear_and_reclassify(sc);
  int32_t n = count_args(code);
  int32_t hop = is_immutable_and_stable(sc, car(code)) ? 1 : 0;
  if (arity_fits(f, n) && n > 0) {
    bool safe = is_safe_procedure(f);
    int32_t op = OP_ANY_C_NP;
    if (n == 1)
      op = safe ? OP_SAFE_C_P : OP_C_P;
    else if (n == 2 && safe) {
      opt_sp_1(sc, c_function_call(f), code);
      op = OP_SAFE_C_PP;
    }
    else if (n == 3 && safe)
      op = OP_SAFE_C_3P;
    else if (n == 3 && has_flag(f, T_SAFE_ARGS) && (car(code) == sc->assoc_symbol || car(code) == sc->member_symbol) &&
             unsafe_is_safe(sc, car(cdddr(code)), sc->curlet))
      op = OP_SAFE_C_3P;
    if (!may_store_op(opcode_t(op))) op = OP_ANY_C_NP;
    set_any_c_np(sc, f, code, sc->curlet, n, op);
    if (optimize_op(code) == op) {
      /* the site keeps the function itself, as every resolver's C row does */
      set_c_function(code, f);
      if (op == OP_SAFE_C_PP) gx_annotate_args(sc, cdr(code), sc->curlet);
      return true;
    }
  } else if (type(f) == T_CLOSURE && !has_methods(f) && closure_arity_to_int(sc, f) == n) {
    if (closure_rows(sc, code, f, hop, n)) return true;
  } else if (macro_row(sc, code, f)) {
    return true;
  }
  return clear_and_reclassify(sc);
}

/* The resolvers as the evaluator enters them: the head's value leaves
 * last_function once the site is resolved, so that the register does not
 * keep alive a function the program has dropped (a named let's loop, whose
 * let holds the loop's first values) until the next resolution. */
#define RESOLVER_ENTRY(name)                          \
  bool op_##name(zv_scheme *sc) {                     \
    bool again = resolve_##name(sc);                  \
    sc->last_function = nullptr;                      \
    return again;                                     \
  }
RESOLVER_ENTRY(unknown)
RESOLVER_ENTRY(unknown_g)
RESOLVER_ENTRY(unknown_a)
RESOLVER_ENTRY(unknown_gg)
RESOLVER_ENTRY(unknown_aa)
RESOLVER_ENTRY(unknown_ns)
RESOLVER_ENTRY(unknown_na)
RESOLVER_ENTRY(unknown_np)
#undef RESOLVER_ENTRY

bool unknown_any(zv_scheme *sc, zv_pointer f, zv_pointer code) {
  sc->last_function = f;
  sc->code = code;
  if (is_null(cdr(code))) return op_unknown(sc);
  if (is_pair(cdr(code)) && is_null(cddr(code)) && !is_pair(cadr(code))) return op_unknown_g(sc);
  set_opt3_count(cdr(code), proper_list_length(cdr(code)));
  return op_unknown_np(sc);
}
