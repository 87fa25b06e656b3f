/* Unbound variables: what is tried, in order, before a symbol with no
 * visible binding becomes the unbound-variable error (an open let's
 * let-ref-fallback, autoloading, *unbound-variable-hook*), and the error's
 * message, which points at the enclosing code or at a stray comma. */
#include <string.h>

#include <cmath>
#include <initializer_list>
#include <numeric>

#include "core/cell.h"
#include "core/lets.h"
#include "core/scratch.h"
#include "core/symbols.h"
#include "data/arith.h"
#include "data/chars.h"
#include "data/hash_tables.h"
#include "data/lists.h"
#include "data/numbers.h"
#include "data/strings.h"
#include "data/vectors.h"
#include "eval/autoload.h"
#include "eval/c_functions.h"
#include "eval/error.h"
#include "eval/eval_internal.h"
#include "io/tokens.h"

/* ---- the hook's state while it runs ----
 * While *unbound-variable-hook* runs, the field reads () and history is
 * off. An error that leaves the hook gives both back (zv_error calls the
 * restore below), wherever the error is caught. */
static thread_local struct {
  zv_scheme *sc;
  zv_pointer hook;
  bool history;
} running_hook = {nullptr, nullptr, false};

void restore_unbound_variable_hook(zv_scheme *sc) {
  if (running_hook.sc != sc) return;
  running_hook.sc = nullptr;
  sc->unbound_variable_hook = running_hook.hook;
  if (is_pair(sc->z2_1)) set_car(sc->z2_1, sc->nil);
  zv_set_history_enabled(sc, running_hook.history);
}

static bool hook_is_active(zv_scheme *sc, zv_pointer hook) {
  if (!hook || !(t_procedure_p[type(hook)] || (is_c_object(hook) && has_flag(hook, T_SAFE_PROCEDURE)))) return false;
  return is_pair(hook_function_list(sc, hook));
}


/* ---- the error ---- */

/* What of form's elements reads nothing: a lambda's parameter list, a named
 * let's name (in *skip), and the bindings list of a let, let*, letrec,
 * letrec*, named let or do (in *bindings), whose variable names are not
 * reads. */
static void unread_parts(zv_scheme *sc, zv_pointer form, zv_pointer *skip, zv_pointer *bindings) {
  *skip = *bindings = nullptr;
  zv_pointer h = car(form), rest = cdr(form);
  if (!is_pair(rest)) return;
  if (h == sc->lambda_symbol || h == sc->lambda_star_symbol)
    *skip = rest;
  else if (h == sc->let_symbol && is_symbol(car(rest))) {
    *skip = rest;
    if (is_pair(cdr(rest))) *bindings = cdr(rest);
  } else if (h == sc->let_symbol || h == sc->let_star_symbol || h == sc->letrec_symbol ||
             h == sc->letrec_star_symbol || h == sc->do_symbol)
    *bindings = rest;
}

static zv_pointer innermost_holder(zv_scheme *sc, zv_pointer sym, zv_pointer tree, int depth, int *budget,
                                   zv_pointer *parent);

/* The binding of the bindings list that reads sym in its value (or step),
 * or the innermost form in those that does; its variable is no read. */
static zv_pointer binding_holder(zv_scheme *sc, zv_pointer sym, zv_pointer bindings, int depth, int *budget,
                                 zv_pointer *parent) {
  for (zv_pointer b = bindings; is_pair(b); b = cdr(b)) {
    zv_pointer binding = car(b);
    if (!is_pair(binding)) continue;
    for (zv_pointer q = cdr(binding); is_pair(q); q = cdr(q)) {
      if (--*budget < 0) return nullptr;
      zv_pointer a = car(q);
      if (a == sym) {
        if (!*parent) *parent = bindings;
        return binding;
      }
      if (is_pair(a))
        if (zv_pointer r = innermost_holder(sc, sym, a, depth + 2, budget, parent)) {
          if (r == a && !*parent) *parent = binding;
          return r;
        }
    }
  }
  return nullptr;
}

/* The form of tree that holds sym itself as an element (or as its dotted
 * tail), the first met in left-to-right order, skipping quoted forms and the
 * parts that read nothing (parameters, a let's variables): the innermost
 * form whose evaluation reads sym. Naming it rather than the whole recorded
 * form makes the message the same whether the code runs for the first time
 * (each form recorded as it is classified) or later (only body forms
 * recorded), and whatever evaluators the optimizer chose. The search is
 * bounded in depth and in steps (the code may be circular); NULL when it
 * gives up or finds nothing. */
static zv_pointer innermost_holder(zv_scheme *sc, zv_pointer sym, zv_pointer tree, int depth, int *budget,
                                   zv_pointer *parent) {
  if (car(tree) == sc->quote_symbol || depth > 200) return nullptr;
  zv_pointer skip, bindings;
  unread_parts(sc, tree, &skip, &bindings);
  /* a case's clauses: their datum lists are data, not code; a cond's: every
   * element is evaluated (a test that is a syntax keyword starts no form) */
  bool cond = car(tree) == sc->cond_symbol;
  zv_pointer clauses = (car(tree) == sc->case_symbol && is_pair(cdr(tree))) ? cddr(tree) : cond ? cdr(tree) : nullptr;
  zv_pointer p = tree;
  for (; is_pair(p); p = cdr(p)) {
    if (--*budget < 0) return nullptr;
    if (p == skip) continue;
    zv_pointer a = car(p);
    if (clauses && p != tree && (cond || p != cdr(tree)) && is_pair(a)) {
      for (zv_pointer q = cond ? a : cdr(a); is_pair(q); q = cdr(q)) {
        if (--*budget < 0) return nullptr;
        if (car(q) == sym) {
          if (!*parent) *parent = tree;
          return a;
        }
        if (is_pair(car(q)))
          if (zv_pointer r = innermost_holder(sc, sym, car(q), depth + 2, budget, parent)) {
            if (r == car(q) && !*parent) *parent = a;
            return r;
          }
      }
      continue;
    }
    if (p == bindings) {
      if (zv_pointer r = binding_holder(sc, sym, a, depth + 1, budget, parent)) return r;
      continue;
    }
    if (a == sym) return tree;
    if (is_pair(a))
      if (zv_pointer r = innermost_holder(sc, sym, a, depth + 1, budget, parent)) {
        if (r == a && !*parent) *parent = tree;
        return r;
      }
  }
  return p == sym ? tree : nullptr;
}

/* The operands before the body of a form whose body forms the evaluator
 * starts one by one (counting the head), or -1 for any other form. */
static int body_start(zv_scheme *sc, zv_pointer form) {
  zv_pointer h = car(form);
  if (h == sc->begin_symbol) return 1;
  if (h == sc->let_symbol) return (is_pair(cdr(form)) && is_symbol(cadr(form))) ? 3 : 2;
  if (h == sc->let_star_symbol || h == sc->letrec_symbol || h == sc->letrec_star_symbol || h == sc->when_symbol ||
      h == sc->unless_symbol || h == sc->with_let_symbol || h == sc->let_temporarily_symbol ||
      h == sc->lambda_symbol)
    return 2;
  return -1;
}

/* sym is an element of the list p (which may be circular: bounded). */
static bool among(zv_pointer sym, zv_pointer p) {
  for (int budget = 100000; is_pair(p) && --budget > 0; p = cdr(p))
    if (car(p) == sym) return true;
  return false;
}

/* sym is one of form's body forms: read alone, as no call's operand. */
static bool is_body_form_of(zv_scheme *sc, zv_pointer sym, zv_pointer form) {
  int start = body_start(sc, form);
  if (start < 0) return false;
  zv_pointer p = form;
  for (int i = 0; i < start && is_pair(p); i++) p = cdr(p);
  return among(sym, p);
}

/* holder is a clause of parent, a cond or case, and sym one of the clause's
 * body forms (after its test or datum list), or holder is parent's end
 * clause, parent a do, and sym one of its result forms. */
static bool is_clause_body_form_of(zv_scheme *sc, zv_pointer sym, zv_pointer holder, zv_pointer parent) {
  if (parent && is_pair(parent) && car(parent) == sc->do_symbol && is_pair(cdr(parent)) && is_pair(cddr(parent)) &&
      caddr(parent) == holder) /* a do's end clause: its result forms are a body */
    return among(sym, cdr(holder));
  if (!parent || !is_pair(parent) || (car(parent) != sc->cond_symbol && car(parent) != sc->case_symbol)) return false;
  zv_pointer clauses = cdr(parent);
  if (car(parent) == sc->case_symbol) clauses = is_pair(clauses) ? cdr(clauses) : sc->nil;
  bool is_clause = false;
  for (int budget = 100000; is_pair(clauses) && --budget > 0 && !is_clause; clauses = cdr(clauses))
    is_clause = car(clauses) == holder;
  return is_clause && among(sym, cdr(holder));
}

/* The unbound-variable error, naming call when there is one and sym is not
 * one of its body forms (a body form is read alone, by no call). */
static zv_pointer unbound_error(zv_scheme *sc, zv_pointer sym, zv_pointer call, zv_pointer parent = nullptr) {
  if (!call || is_body_form_of(sc, sym, call) || is_clause_body_form_of(sc, sym, call, parent))
    return zv_error(sc, sc->unbound_variable_symbol, set_elist_2(sc, text(sc, "unbound variable ~S"), sym));
  return zv_error(sc, sc->unbound_variable_symbol,
                  set_elist_3(sc, text(sc, "unbound variable ~S in ~S"), sym, call));
}

/* The pair of tree whose cdr chain reaches tail (by identity): the call
 * whose argument list ends with tail. Bounded like innermost_holder. */
static zv_pointer owner_of_tail(zv_pointer tail, zv_pointer tree, int depth, int *budget, zv_pointer *parent) {
  if (depth > 200) return nullptr;
  for (zv_pointer p = tree; is_pair(p); p = cdr(p)) {
    if (--*budget < 0) return nullptr;
    if (cdr(p) == tail) return tree;
    if (is_pair(car(p)))
      if (zv_pointer r = owner_of_tail(tail, car(p), depth + 1, budget, parent)) {
        if (r == car(p) && !*parent) *parent = tree;
        return r;
      }
  }
  return nullptr;
}

/* The form of tree that has form as one of its elements (by identity), or
 * null; bounded like innermost_holder. */
static zv_pointer form_holding(zv_pointer form, zv_pointer tree, int depth, int *budget) {
  if (depth > 200) return nullptr;
  for (zv_pointer p = tree; is_pair(p); p = cdr(p)) {
    if (--*budget < 0) return nullptr;
    zv_pointer a = car(p);
    if (a == form) return tree;
    if (is_pair(a))
      if (zv_pointer r = form_holding(form, a, depth + 1, budget)) return r;
  }
  return nullptr;
}

/* code is the bindings list of a form of enclosing, or the rest of one
 * (a step that computes a let's values has it in code). */
static bool is_bindings_list(zv_scheme *sc, zv_pointer code, zv_pointer enclosing) {
  int budget = 100000;
  zv_pointer list = code, ignored = nullptr;
  zv_pointer form = form_holding(list, enclosing, 0, &budget);
  if (!form) {
    budget = 100000;
    list = owner_of_tail(code, enclosing, 0, &budget, &ignored);
    if (!list) return false;
    budget = 100000;
    form = form_holding(list, enclosing, 0, &budget);
    if (!form) return false;
  }
  zv_pointer skip, bindings;
  unread_parts(sc, form, &skip, &bindings);
  return bindings && car(bindings) == list;
}

/* The form of code that reads sym, named unless sym is one of a body's forms
 * there (of a body, or of a cond or case clause): a body form is read alone,
 * by no call, whichever path runs it. Of a whole form, the occurrence its
 * evaluation reaches first when the values that decide are known, else the
 * first in the form. enclosing, when given, is a form that code (maybe the
 * rest of a form, when whole_form is false) lies in: the holder's parent is
 * looked for there, so that a cond clause is known as one. */
static bool first_read_holder(zv_scheme *sc, zv_pointer sym, zv_pointer form, zv_pointer *holder, zv_pointer *parent);

static zv_pointer unbound_in(zv_scheme *sc, zv_pointer sym, zv_pointer code, zv_pointer enclosing = nullptr,
                             bool whole_form = true) {
  int budget = 100000;
  zv_pointer parent = nullptr, holder = nullptr;
  if (enclosing && is_bindings_list(sc, code, enclosing))
    holder = binding_holder(sc, sym, code, 0, &budget, &parent);
  else if (!whole_form || !first_read_holder(sc, sym, code, &holder, &parent))
    holder = innermost_holder(sc, sym, code, 0, &budget, &parent);
  if (!holder) holder = code;
  if (enclosing) {
    budget = 100000;
    parent = form_holding(holder, enclosing, 0, &budget);
    if (!parent && holder == code) { /* code is the rest of a form: that form holds sym */
      budget = 100000;
      if (zv_pointer form = owner_of_tail(code, enclosing, 0, &budget, &parent)) {
        holder = form;
        budget = 100000;
        parent = form_holding(holder, enclosing, 0, &budget);
      }
    }
  }
  return unbound_error(sc, sym, holder, parent);
}

/* sym is read somewhere in form (not only in its data, parameters or
 * variable names). */
static bool reads(zv_scheme *sc, zv_pointer sym, zv_pointer form) {
  int budget = 100000;
  zv_pointer parent = nullptr;
  return zv_tree_memq(sc, sym, form) && innermost_holder(sc, sym, form, 0, &budget, &parent);
}

/* The most recent form of the history ring that holds sym, looking back no
 * further than the newest entry that reads sym alone or is a place cleared
 * after an error; another symbol or a constant run as a body form (the value
 * of an inner body, say) is passed over. A first run records each subform as
 * it starts, so the form that reads sym may lie behind a sibling evaluated
 * before it; a later run records only the body form. */
static zv_pointer recent_form_holding(zv_scheme *sc, zv_pointer sym) {
  zv_pointer ring = sc->cur_code;
  if (!ring || !is_pair(ring)) return nullptr;
  zv_pointer found = nullptr;
  for (zv_pointer p = cdr(ring);; p = cdr(p)) { /* oldest to newest */
    zv_pointer c = car(p);
    if (!is_pair(c)) {
      if (c == sym || is_null(c)) found = nullptr;
    } else if (reads(sc, sym, c))
      found = c;
    if (p == ring || !is_pair(cdr(p))) break;
  }
  return found;
}

/* The general path evaluates a call's arguments with code at the rest of the
 * argument list: the call itself, when a form of the history ring holds it,
 * is what the message names, as the fast paths (which keep the call) do. */
static zv_pointer call_of_arguments(zv_scheme *sc, zv_pointer tail, zv_pointer *parent) {
  zv_pointer ring = sc->cur_code;
  if (!ring || !is_pair(ring)) return nullptr;
  int budget = 100000;
  zv_pointer p = ring;
  for (zv_int i = 0; i < sc->history_size && is_pair(p); i++, p = cdr(p))
    if (is_pair(car(p))) {
      *parent = nullptr;
      if (zv_pointer call = owner_of_tail(tail, car(p), 0, &budget, parent)) return call;
    }
  return nullptr;
}

static zv_pointer owner_in_trees(zv_scheme *sc, zv_pointer tail, zv_pointer cur, zv_pointer *parent,
                                 zv_pointer *found_in);

/* The general path looks up an argument with code at the rest of its call's
 * argument list, and a head with code at the call: that call, when the op
 * stack's top entry (the call whose arguments are being evaluated) or code
 * itself is it. */
static zv_pointer call_reading(zv_scheme *sc, zv_pointer sym) {
  if (sc->code == sym && sc->cur_op == OP_EVAL_ARGS3) { /* the last argument, resumed after a form */
    zv_pointer call = arguments_call(sc);
    if (!call) return nullptr;
    zv_pointer p = call;
    for (int budget = 100000; is_pair(cdr(p)) && --budget > 0;) p = cdr(p);
    return car(p) == sym ? call : nullptr;
  }
  if (!is_pair(sc->code) || car(sc->code) != sym) return nullptr;
  if (zv_pointer call = arguments_call(sc)) {
    int budget = 100000;
    for (zv_pointer p = cdr(call); is_pair(p) && --budget > 0; p = cdr(p))
      if (p == sc->code) return call;
  }
  if (sc->cur_op == OP_UNOPT || sc->cur_op == OP_CLEAR_OPTS || sc->cur_op == OP_PAIR_SYM) {
    zv_pointer parent = nullptr;
    if (owner_in_trees(sc, sc->code, nullptr, &parent, nullptr)) return nullptr; /* the rest of a form: no call */
    return sc->code;
  }
  return nullptr;
}

/* form is tree, one of its subforms or the rest of one of them (by
 * identity); bounded like innermost_holder. */
static bool within_1(zv_pointer form, zv_pointer tree, int depth, int *budget) {
  if (depth > 200) return false;
  for (zv_pointer p = tree; is_pair(p); p = cdr(p)) {
    if (p == form) return true;
    if (--*budget < 0) return false;
    if (is_pair(car(p)) && within_1(form, car(p), depth + 1, budget)) return true;
  }
  return false;
}

static bool within(zv_pointer form, zv_pointer tree) {
  int budget = 100000;
  return within_1(form, tree, 0, &budget);
}

/* The first non-null answer of find over the trees where a form being
 * evaluated can be found, nearest first: cur (the recorded form holding the
 * symbol), the form recorded last, the call whose arguments are being
 * gathered, and the code and args words of the stack's top frames (a loop's
 * frame keeps its form). */
template <typename Find> static zv_pointer first_in_trees(zv_scheme *sc, zv_pointer cur, Find find) {
  for (zv_pointer tree : {cur, sc->cur_code && is_pair(sc->cur_code) ? current_code(sc) : nullptr, arguments_call(sc)})
    if (tree && is_pair(tree))
      if (zv_pointer r = find(tree)) return r;
  zv_pointer *frame = sc->stack_end;
  for (int k = 0; k < 16 && frame - sc->stack_start >= FRAME_WORDS; k++) {
    frame -= FRAME_WORDS;
    for (int word : {0, 2})
      if (is_pair(frame[word]))
        if (zv_pointer r = find(frame[word])) return r;
  }
  return nullptr;
}

/* The form whose rest is tail (by identity), looked for in the trees of
 * first_in_trees; *parent is the form holding it and *found_in (when asked
 * for) the tree it lies in. Null when no tree holds tail. */
static zv_pointer owner_in_trees(zv_scheme *sc, zv_pointer tail, zv_pointer cur, zv_pointer *parent,
                                 zv_pointer *found_in) {
  return first_in_trees(sc, cur, [&](zv_pointer tree) -> zv_pointer {
    int budget = 100000;
    *parent = nullptr;
    if (found_in) *found_in = tree;
    return owner_of_tail(tail, tree, 0, &budget, parent);
  });
}

/* The element of a form just before tail, tail being the rest of that form:
 * that element when it is a form, or the form itself when it is an atom
 * (the form reads it; *parent is then the form holding it, for the
 * clause-body rule). Null when no tree holds tail. */
static zv_pointer element_before(zv_scheme *sc, zv_pointer tail, zv_pointer cur, zv_pointer *parent) {
  zv_pointer form = owner_in_trees(sc, tail, cur, parent, nullptr);
  int budget = 100000;
  for (zv_pointer p = form; form && is_pair(p) && --budget > 0; p = cdr(p))
    if (cdr(p) == tail) {
      if (!is_pair(car(p))) return form;
      *parent = nullptr;
      return car(p);
    }
  return nullptr;
}

/* The value form of a set! of place in tree that reads sym (the set!
 * frame keeps only the place). */
static zv_pointer set_value_reading(zv_scheme *sc, zv_pointer place, zv_pointer sym, zv_pointer tree) {
  int budget = 100000;
  return match_in_tree(sc, tree, 0, &budget, [&](zv_pointer form) -> zv_pointer {
    bool is_set = car(form) == sc->set_symbol && is_pair(cdr(form)) && cadr(form) == place && is_pair(cddr(form)) &&
                  is_pair(caddr(form));
    return (is_set && reads(sc, sym, caddr(form))) ? caddr(form) : nullptr;
  });
}

/* Which argument (1 for the first) the call steps' frame of op waits for,
 * the call in its code word; 0 for any other frame. */
static int32_t awaited_argument(opcode_t op) {
  switch (op) {
  case OP_SAFE_C_P_1:
  case OP_SAFE_C_PS_1:
  case OP_SAFE_C_PC_1:
  case OP_SAFE_C_PA_1:
  case OP_SAFE_C_PP_1:
  case OP_SAFE_C_3P_1:
  case OP_C_P_1:
  case OP_ANY_CLOSURE_3P_1:
  case OP_ANY_CLOSURE_4P_1:
  case OP_CLOSURE_P_1:
  case OP_SAFE_CLOSURE_P_1:
  case OP_SAFE_CLOSURE_P_A_1:
  case OP_CLOSURE_PP_1:
  case OP_SAFE_CLOSURE_PP_1:
    return 1;
  case OP_SAFE_C_SP_1:
  case OP_SAFE_CONS_SP_1:
  case OP_SAFE_ADD_SP_1:
  case OP_SAFE_MULTIPLY_SP_1:
  case OP_SAFE_C_PP_5:
  case OP_SAFE_C_3P_2:
  case OP_SAFE_C_3P_2_MV:
  case OP_C_AP_1:
  case OP_ANY_CLOSURE_3P_2:
  case OP_ANY_CLOSURE_4P_2:
    return 2;
  case OP_SAFE_C_3P_3:
  case OP_SAFE_C_3P_3_MV:
  case OP_SAFE_C_SSP_1:
  case OP_ANY_CLOSURE_3P_3:
  case OP_ANY_CLOSURE_4P_3:
    return 3;
  case OP_ANY_CLOSURE_4P_4:
    return 4;
  default:
    return 0;
  }
}

/* How many operands of its call a step resumed as op has computed, when it
 * computes the rest itself (from their fx functions); 0 otherwise. */
static int32_t resumed_operands(opcode_t op) {
  switch (op) {
  case OP_SAFE_C_PA_1:
  case OP_CLOSURE_PA_1:
  case OP_SAFE_CLOSURE_PA_1:
    return 1;
  case OP_ANY_CLOSURE_3P_1:
  case OP_ANY_CLOSURE_3P_2:
  case OP_ANY_CLOSURE_4P_1:
  case OP_ANY_CLOSURE_4P_2:
  case OP_ANY_CLOSURE_4P_3:
    return awaited_argument(op);
  default:
    return 0;
  }
}

/* The call whose remaining operands a resumed collecting step computes
 * (code is those operands' holders; a C call waits on the op stack, a
 * closure call beside its callee there), with the count of operands before
 * them in *done; null for any other step. */
static zv_pointer collecting_call(zv_scheme *sc, zv_pointer code, int32_t *done) {
  opcode_t op = sc->cur_op;
  if (sc->op_stack_now <= sc->op_stack) return nullptr;
  zv_pointer call;
  if (op == OP_ANY_C_NP_1 || op == OP_ANY_C_NP_2 || op == OP_ANY_C_NP_MV)
    call = sc->op_stack_now[-1];
  else if (op == OP_ANY_CLOSURE_NP_1 || op == OP_ANY_CLOSURE_NP_2 || op == OP_ANY_CLOSURE_NP_MV)
    call = sc->op_stack_now[sc->op_stack_size - 1];
  else
    return nullptr;
  if (!call || !is_pair(call) || !is_optimized(call)) return nullptr;
  int32_t n = 0;
  for (zv_pointer p = cdr(call); is_pair(p) && n < 100000; p = cdr(p), n++)
    if (p == code) {
      *done = n;
      return call;
    }
  return nullptr;
}

/* form is, or lies within, one of the first n operands of call. */
static bool within_operands(zv_pointer form, zv_pointer call, int32_t n) {
  zv_pointer p = cdr(call);
  for (; n > 0 && is_pair(p); n--, p = cdr(p))
    if (is_pair(car(p)) && within(form, car(p))) return true;
  return false;
}

/* The k-th argument of call, when call is an optimized call and that
 * argument a form; null otherwise. */
static zv_pointer call_argument(zv_pointer call, int32_t k) {
  if (!is_pair(call) || !is_optimized(call)) return nullptr;
  zv_pointer p = cdr(call);
  for (; k > 1 && is_pair(p); k--) p = cdr(p);
  return (is_pair(p) && is_pair(car(p))) ? car(p) : nullptr;
}

/* The form whose value the frame on top of the stack waits for: the
 * argument of the call whose arguments the general path gathers, the
 * binding whose initial value a let or let* computes, the subform of an
 * if, when, unless, and or or under way (see element_before for parent), or
 * a do's variable clause whose initial value or step is computed, its end
 * clause or a cond clause while its test runs, an if's test run under the
 * frame that keeps the if's rest, a set!'s new value (one that reads sym),
 * a case form while its selector runs, or an inline lambda call's or a
 * one-argument C call's argument. A
 * symbol read alone in that form's tail (an if branch, the last operand of
 * and) is read by it, whatever the history ring recorded around it. Null for
 * any other frame. *alone is set when the form is a do variable's clause
 * whose step is sym itself. */
/* A step computing a binding's value by a nested evaluation (a stale fx
 * function re-evaluates its form) keeps the bindings from that one: when
 * rest is such, and the binding's value is sym, the binding reads it, as
 * the general path names it. list is the bindings list (rest's owner), in
 * tree: a form's bindings, or the first element of a let's rest. */
static zv_pointer binding_computed(zv_scheme *sc, zv_pointer sym, zv_pointer rest, zv_pointer list, zv_pointer tree) {
  zv_pointer b = car(rest);
  if (!is_pair(b) || !is_pair(cdr(b)) || cadr(b) != sym || !tree) return nullptr;
  int budget = 100000;
  zv_pointer holder = form_holding(list, tree, 0, &budget);
  if (!holder) return nullptr;
  if (car(holder) == list) return b;
  zv_pointer skip, bindings;
  unread_parts(sc, holder, &skip, &bindings);
  return (bindings && car(bindings) == list) ? b : nullptr;
}

static zv_pointer awaited_form(zv_scheme *sc, zv_pointer sym, zv_pointer cur, zv_pointer *parent, bool *alone) {
  if (sc->stack_end - sc->stack_start < FRAME_WORDS) return nullptr;
  zv_pointer *top = sc->stack_end - FRAME_WORDS;
  switch (stack_top_op(sc)) {
  case OP_EVAL_ARGS2:   /* the last argument */
  case OP_EVAL_ARGS5:
  case OP_EVAL_ARGS3:   /* the argument before the last, an atom */
  case OP_EVAL_ARGS4: { /* the argument before the frame's rest */
    zv_pointer call = arguments_call(sc);
    if (!call) return nullptr;
    opcode_t op = stack_top_op(sc);
    int budget = 100000;
    for (zv_pointer p = cdr(call); is_pair(p) && --budget > 0; p = cdr(p)) {
      zv_pointer next = cdr(p);
      if ((op == OP_EVAL_ARGS4 && next == top[0]) ||
          (op == OP_EVAL_ARGS3 && is_pair(next) && is_null(cdr(next)) && car(next) == top[0]) ||
          ((op == OP_EVAL_ARGS2 || op == OP_EVAL_ARGS5) && is_null(next)))
        return car(p);
    }
    return nullptr;
  }
  case OP_LET1:
    return let1_binding(top[2]);
  case OP_LET_STAR1:
  case OP_LET_STAR_SHADOWED: /* code: the bindings from the one being computed */
    return is_pair(top[0]) ? car(top[0]) : nullptr;
  case OP_IF1: /* code: the branches after the test; args: the if form on a later run */
    if (is_pair(top[2]) && car(top[2]) == sc->if_symbol && is_pair(cdr(top[2])) && cddr(top[2]) == top[0])
      return is_pair(cadr(top[2])) ? cadr(top[2]) : top[2];
    [[fallthrough]];
  case OP_WHEN_PP:
  case OP_UNLESS_PP:
  case OP_AND_P1:
  case OP_OR_P1:
  case OP_DO_INIT: /* code: the do's variables after the one whose initial value is computed */
    return is_pair(top[0]) ? element_before(sc, top[0], cur, parent) : nullptr;
  case OP_DO_STEP2: { /* args: the slots from the one being stepped; its expression is the rest of its variable's clause */
    if (!is_pair(top[2]) || !is_slot(car(top[2]))) return nullptr;
    zv_pointer step = slot_expression(car(top[2]));
    if (!is_pair(step)) return nullptr;
    if (is_pair(car(step))) return car(step);
    zv_pointer clause = owner_in_trees(sc, step, cur, parent, nullptr);
    *parent = nullptr;
    *alone = car(step) == sym;
    return clause;
  }
  case OP_COND1: /* code: the clauses from the one whose test runs */
  case OP_COND1_SIMPLE:
  case OP_COND1_SIMPLE_O: {
    if (!is_pair(top[0]) || !is_pair(car(top[0]))) return nullptr;
    zv_pointer clause = car(top[0]), test = car(clause);
    if (is_pair(test)) return test;
    if (!is_symbol(test)) return nullptr;
    /* the test itself: the clause reads it; the cond is its parent */
    if (zv_pointer cond = owner_in_trees(sc, top[0], cur, parent, nullptr)) *parent = cond;
    return clause;
  }
  case OP_F_NP_1: { /* code: ((lambda ...) arg ...); the protect frame below keeps the arguments after this one */
    zv_pointer call = top[0], *below = top - FRAME_WORDS;
    if (!is_pair(call) || below < sc->stack_start || word_to_op(below[3]) != OP_GC_PROTECT) return nullptr;
    int budget = 100000;
    for (zv_pointer p = cdr(call); is_pair(p) && --budget > 0; p = cdr(p))
      if (cdr(p) == below[0]) return is_pair(car(p)) ? car(p) : call;
    return nullptr;
  }
  case OP_CLOSURE_PA_1: /* args: the call, waiting for its first argument */
  case OP_SAFE_CLOSURE_PA_1:
    return call_argument(top[2], 1);
  case OP_SET1: { /* code: the place whose new value is computed */
    zv_pointer place = top[0];
    return first_in_trees(sc, cur, [&](zv_pointer tree) { return set_value_reading(sc, place, sym, tree); });
  }
  case OP_CASE_G_G: /* code: the case form whose selector runs */
  case OP_CASE_E_S:
  case OP_CASE_I_S:
  case OP_CASE_G_S:
  case OP_CASE_E_G:
    return (is_pair(top[0]) && car(top[0]) == sc->case_symbol) ? top[0] : nullptr;
  case OP_IF_PP:  /* args: (test branch ...) while the test runs */
  case OP_IF_PPP:
    return is_pair(top[2]) ? car(top[2]) : nullptr;
  case OP_EVAL_DONE: { /* code: the form a nested evaluation runs, or the rest of a body it runs */
    zv_pointer ignored = nullptr, tree = nullptr;
    if (!is_pair(top[0])) return nullptr;
    zv_pointer owner = owner_in_trees(sc, top[0], cur, &ignored, &tree);
    return owner ? binding_computed(sc, sym, top[0], owner, tree) : top[0];
  }
  case OP_DO_END1: /* args: (steppers . end clause) */
    return (is_pair(top[2]) && is_pair(cdr(top[2]))) ? cdr(top[2]) : nullptr;
  default:
    /* a call step waiting for one of its arguments keeps the call in code */
    if (int32_t k = awaited_argument(stack_top_op(sc))) return call_argument(top[0], k);
    return nullptr;
  }
}

/* The end clause of a do loop whose test is sym or a form, while the test
 * may run: every path that runs a do keeps (steppers . end clause) in args
 * then. The clause must be a do form's own (looked for by identity with
 * first_in_trees), so args of any other shape is not mistaken for it. */
static zv_pointer do_end_clause_testing(zv_scheme *sc, zv_pointer sym) {
  zv_pointer a = sc->args;
  if (!a || !is_pair(a) || !is_pair(cdr(a)) || !(car(cdr(a)) == sym || is_pair(car(cdr(a))))) return nullptr;
  zv_pointer clause = cdr(a);
  return first_in_trees(sc, nullptr, [&](zv_pointer tree) -> zv_pointer {
    int budget = 100000;
    zv_pointer form = form_holding(clause, tree, 0, &budget);
    bool is_end = form && car(form) == sc->do_symbol && is_pair(cdr(form)) && is_pair(cddr(form)) &&
                  caddr(form) == clause;
    return is_end ? clause : nullptr;
  });
}

/* The innermost form of form that reads sym whatever the values met on the
 * way: a call's operands in order, and the test of an if, when or unless
 * or the first operand of and or or. Null when form may finish without
 * reading sym, or reads it only where that depends on a value. */
static zv_pointer sure_reader(zv_scheme *sc, zv_pointer sym, zv_pointer form, int depth, int *budget) {
  if (depth > 50 || !is_pair(form)) return nullptr;
  zv_pointer h = car(form);
  if (h == sc->if_symbol || h == sc->when_symbol || h == sc->unless_symbol || h == sc->and_symbol ||
      h == sc->or_symbol) {
    if (!is_pair(cdr(form))) return nullptr;
    zv_pointer first = cadr(form);
    return first == sym ? form : sure_reader(sc, sym, first, depth + 1, budget);
  }
  if (h == sym) return form; /* the head is read first */
  if (!is_symbol(h) || has_flag(h, T_SYNTACTIC)) return nullptr;
  for (zv_pointer p = cdr(form); is_pair(p) && --*budget > 0; p = cdr(p)) {
    zv_pointer a = car(p);
    if (a == sym) return form;
    if (is_pair(a)) {
      if (zv_pointer r = sure_reader(sc, sym, a, depth + 1, budget)) return r;
      if (zv_tree_memq(sc, sym, a)) return nullptr; /* read there, maybe: no sure answer */
    }
  }
  return nullptr;
}

/* The binding (place sym) of a let-temporarily whose new value, sym, is
 * being read: its restoring frame is on top, its args (save) holding the
 * bindings still to assign second. */
static zv_pointer let_temporarily_binding_reading(zv_scheme *sc, zv_pointer sym) {
  if (sc->stack_end - sc->stack_start < FRAME_WORDS || stack_top_op(sc) != OP_LET_TEMP_DONE) return nullptr;
  zv_pointer save = sc->stack_end[2 - FRAME_WORDS];
  if (!is_pair(save) || !is_pair(cdr(save)) || !is_pair(cadr(save))) return nullptr;
  zv_pointer binding = car(cadr(save));
  return (is_pair(binding) && is_pair(cdr(binding)) && cadr(binding) == sym) ? binding : nullptr;
}

/* The do form that a loop running its passes by fx calls keeps in a
 * protect frame near the top (under the frame that ends a pass while the
 * steps run, and those that keep a step's values so far), when it reads
 * sym: the form the history ring recorded for the loop's first pass, before
 * a long run pushed it out. */
static zv_pointer do_form_running(zv_scheme *sc, zv_pointer sym) {
  zv_pointer *frame = sc->stack_end;
  for (int k = 0; k < 5 && frame - sc->stack_start >= FRAME_WORDS; k++) {
    frame -= FRAME_WORDS;
    opcode_t op = word_to_op(frame[3]);
    if (op == OP_DO_END) continue;
    if (op != OP_GC_PROTECT) return nullptr;
    zv_pointer form = frame[2];
    if (is_pair(form) && car(form) == sc->do_symbol) return reads(sc, sym, form) ? form : nullptr;
  }
  return nullptr;
}

/* A do loop's step computing a stepper's next value by its fx function: the
 * steps of the pass from that stepper's slot are in args. The general path
 * waits for the step under its frame, and names the step's read (a step that
 * is sym itself: the variable's clause). */
static bool fx_read_named(zv_scheme *sc, zv_pointer sym, zv_pointer form, zv_pointer *holder, zv_pointer *parent,
                          int32_t after);

/* What a step computed by its fx function read: a step that is sym itself
 * is its variable's clause, a step form names its first read. */
static zv_pointer step_read_named(zv_scheme *sc, zv_pointer sym, zv_pointer step, zv_pointer *parent) {
  if (car(step) == sym) {
    zv_pointer clause = owner_in_trees(sc, step, nullptr, parent, nullptr);
    *parent = nullptr;
    return clause;
  }
  zv_pointer holder = nullptr;
  return (is_pair(car(step)) && fx_read_named(sc, sym, car(step), &holder, parent, 0)) ? holder : nullptr;
}

static zv_pointer do_step_reading(zv_scheme *sc, zv_pointer sym, zv_pointer *parent) {
  opcode_t op = sc->cur_op;
  if (op != OP_DO_UNCHECKED && op != OP_DO_INIT && op != OP_DO_END && op != OP_DO_END1 && op != OP_DO_STEP &&
      op != OP_DO_STEP2)
    return nullptr;
  zv_pointer a = sc->args;
  if (!is_pair(a) || !is_slot(car(a)) || !has_flag(car(a), T_HAS_EXPRESSION)) return nullptr;
  zv_pointer step = slot_expression(car(a));
  if (!is_pair(step) || !has_flag(step, T_HAS_FX)) return nullptr;
  return step_read_named(sc, sym, step, parent);
}

/* ---- the read that an fx-evaluated form made ----
 * A form run whole by fx evaluators leaves no trace of which of its
 * occurrences of sym was read. Following its evaluation order, with the
 * tests' values where they are known without running anything (constants,
 * variables' values, pure predicates and comparisons of those), finds the
 * occurrence; it is named as the general path's frames name it. */

/* A value known without running anything: an object of the code or of a
 * variable, or a number computed here (kept apart, so that nothing is
 * allocated on the error path). A number read from an object keeps it too,
 * for eq?. */
struct known {
  enum kind_t { none, object, integer, real, ratio } kind = none;
  zv_pointer obj = nullptr;
  zv_int i = 0;
  zv_double d = 0;
  explicit operator bool() const { return kind != none; }
  bool is_number() const { return kind == integer || kind == real || kind == ratio; }
  zv_double as_double() const { return kind == integer ? zv_double(i) : d; }
};

static known known_object(zv_pointer p) {
  known k;
  k.obj = p;
  switch (type(p)) {
  case T_INTEGER: k.kind = known::integer; k.i = integer(p); break;
  case T_REAL: k.kind = known::real; k.d = real(p); break;
  case T_RATIO: k.kind = known::ratio; k.d = rational_to_double(p); break;
  default: k.kind = known::object; break;
  }
  return k;
}
static known known_integer(zv_int i) { known k; k.kind = known::integer; k.i = i; return k; }
static known known_real(zv_double d) { known k; k.kind = known::real; k.d = d; return k; }
static known known_truth(zv_scheme *sc, bool b) { known k; k.kind = known::object; k.obj = b ? sc->T : sc->F; return k; }

static known known_value(zv_scheme *sc, zv_pointer e, int depth);
static bool known_true(zv_scheme *sc, const known &v);

/* a < b (op '<'), a <= b ('l'), a = b ('='); -1 when either is no real. */
static int compare_known(const known &a, const known &b, char op) {
  if (!a.is_number() || !b.is_number()) return -1;
  if (a.kind == known::integer && b.kind == known::integer)
    return op == '<' ? a.i < b.i : op == 'l' ? a.i <= b.i : a.i == b.i;
  zv_double x = a.as_double(), y = b.as_double();
  return op == '<' ? x < y : op == 'l' ? x <= y : x == y;
}

/* +, - or * of integers, or of reals with an integer made inexact (as an
 * integer result that overflows is); a ratio is left unknown. */
static known arith_known(char op, const known &a, const known &b) {
  if (a.kind == known::ratio || b.kind == known::ratio || !a.is_number() || !b.is_number()) return {};
  if (a.kind == known::integer && b.kind == known::integer) {
    zv_int r;
    bool over = op == '+' ? add_overflow(a.i, b.i, &r) : op == '-' ? subtract_overflow(a.i, b.i, &r)
                                                       : multiply_overflow(a.i, b.i, &r);
    if (!over) return known_integer(r);
  }
  zv_double x = a.as_double(), y = b.as_double();
  return known_real(op == '+' ? x + y : op == '-' ? x - y : x * y);
}

/* The cell a known value stands for: its own, or a lent wrapper for a number
 * computed here (valid until four more numbers are wrapped). */
static zv_pointer known_cell(zv_scheme *sc, const known &x) {
  if (x.obj) return x.obj;
  return x.kind == known::integer ? wrap_integer(sc, x.i) : wrap_real(sc, x.d);
}

/* Built-ins whose own code is called on known arguments: once the
 * arguments pass the checks of their rule (no methods, the types the
 * built-in takes), they allocate nothing, change nothing and raise nothing,
 * and give #t, #f or a part of an argument. */
enum class pure_rule {
  any,      /* one argument of any type: a type predicate */
  chars,    /* characters only */
  strings,  /* strings only */
  list_eq,  /* a key read from the code or a variable, then a list */
  list_eqv, /* any key, then a list */
  list_equal, /* an atom as key, then a list */
  alist_equal /* an atom as key, then an association list */
};
struct pure_builtin {
  const char *name;
  int fewest, most;
  pure_rule rule;
};
static const pure_builtin pure_builtins[] = {
    {"boolean?", 1, 1, pure_rule::any}, {"char?", 1, 1, pure_rule::any}, {"vector?", 1, 1, pure_rule::any},
    {"list?", 1, 1, pure_rule::any}, {"proper-list?", 1, 1, pure_rule::any}, {"procedure?", 1, 1, pure_rule::any},
    {"keyword?", 1, 1, pure_rule::any}, {"hash-table?", 1, 1, pure_rule::any},
    {"eof-object?", 1, 1, pure_rule::any}, {"real?", 1, 1, pure_rule::any}, {"rational?", 1, 1, pure_rule::any},
    {"complex?", 1, 1, pure_rule::any}, {"float?", 1, 1, pure_rule::any}, {"nan?", 1, 1, pure_rule::any},
    {"infinite?", 1, 1, pure_rule::any}, {"let?", 1, 1, pure_rule::any}, {"macro?", 1, 1, pure_rule::any},
    {"byte-vector?", 1, 1, pure_rule::any}, {"int-vector?", 1, 1, pure_rule::any},
    {"float-vector?", 1, 1, pure_rule::any}, {"iterator?", 1, 1, pure_rule::any},
    {"continuation?", 1, 1, pure_rule::any}, {"input-port?", 1, 1, pure_rule::any},
    {"output-port?", 1, 1, pure_rule::any}, {"unspecified?", 1, 1, pure_rule::any},
    {"undefined?", 1, 1, pure_rule::any}, {"syntax?", 1, 1, pure_rule::any}, {"goto?", 1, 1, pure_rule::any},
    {"random-state?", 1, 1, pure_rule::any}, {"dilambda?", 1, 1, pure_rule::any},
    {"sequence?", 1, 1, pure_rule::any},
    {"char=?", 2, 3, pure_rule::chars}, {"char<?", 2, 3, pure_rule::chars}, {"char>?", 2, 3, pure_rule::chars},
    {"char<=?", 2, 3, pure_rule::chars}, {"char>=?", 2, 3, pure_rule::chars},
    {"char-ci=?", 2, 3, pure_rule::chars}, {"char-ci<?", 2, 3, pure_rule::chars},
    {"char-ci>?", 2, 3, pure_rule::chars}, {"char-ci<=?", 2, 3, pure_rule::chars},
    {"char-ci>=?", 2, 3, pure_rule::chars}, {"char-alphabetic?", 1, 1, pure_rule::chars},
    {"char-numeric?", 1, 1, pure_rule::chars}, {"char-whitespace?", 1, 1, pure_rule::chars},
    {"char-upper-case?", 1, 1, pure_rule::chars}, {"char-lower-case?", 1, 1, pure_rule::chars},
    {"char-upcase", 1, 1, pure_rule::chars}, {"char-downcase", 1, 1, pure_rule::chars},
    {"string=?", 2, 3, pure_rule::strings}, {"string<?", 2, 3, pure_rule::strings},
    {"string>?", 2, 3, pure_rule::strings}, {"string<=?", 2, 3, pure_rule::strings},
    {"string>=?", 2, 3, pure_rule::strings}, {"string-ci=?", 2, 3, pure_rule::strings},
    {"string-ci<?", 2, 3, pure_rule::strings}, {"string-ci>?", 2, 3, pure_rule::strings},
    {"string-ci<=?", 2, 3, pure_rule::strings}, {"string-ci>=?", 2, 3, pure_rule::strings},
    {"memq", 2, 2, pure_rule::list_eq}, {"assq", 2, 2, pure_rule::list_eq},
    {"memv", 2, 2, pure_rule::list_eqv}, {"assv", 2, 2, pure_rule::list_eqv},
    {"member", 2, 2, pure_rule::list_equal}, {"assoc", 2, 2, pure_rule::alist_equal},
};

static bool equal_atom(zv_pointer p);

/* The value of a pure built-in f on known arguments, by its own code; none
 * when name is not one or an argument fails its rule. */
static known known_by_builtin(zv_scheme *sc, const char *name, zv_pointer f, const known *args, int n) {
  const pure_builtin *b = nullptr;
  for (const pure_builtin &r : pure_builtins)
    if (strcmp(name, r.name) == 0) b = &r;
  if (!b || n < b->fewest || n > b->most || !is_c_function(f)) return {};
  zv_pointer cells[3];
  for (int k = 0; k < n; k++) {
    cells[k] = known_cell(sc, args[k]);
    if (has_methods(cells[k])) return {};
  }
  switch (b->rule) {
  case pure_rule::any: break;
  case pure_rule::chars:
  case pure_rule::strings:
    for (int k = 0; k < n; k++)
      if (b->rule == pure_rule::chars ? !is_character(cells[k]) : !is_string(cells[k])) return {};
    break;
  default: {
    zv_pointer l = cells[1];
    if (!is_pair(l) && !is_null(l)) return {};
    if (b->rule == pure_rule::list_eq && !args[0].obj) return {}; /* a computed number is no cell of the code */
    if ((b->rule == pure_rule::list_equal || b->rule == pure_rule::alist_equal) && !equal_atom(cells[0])) return {};
    if (b->rule == pure_rule::alist_equal && is_pair(l) && !is_pair(car(l))) return {}; /* not an alist: an error */
    break;
  }
  }
  zv_pointer args_list = n == 1 ? set_plist_1(sc, cells[0]) : n == 2 ? set_plist_2(sc, cells[0], cells[1])
                                                                     : set_plist_3(sc, cells[0], cells[1], cells[2]);
  zv_pointer r = c_function_call(f)(sc, args_list);
  return (r == sc->T || r == sc->F) ? known_truth(sc, r == sc->T) : known_object(r);
}

/* name is one of the built-ins c[ad]+r (car to cddddr). */
static bool is_cxr_name(const char *name) {
  size_t len = strlen(name);
  return len >= 3 && len <= 6 && name[0] == 'c' && name[len - 1] == 'r' && strspn(name + 1, "ad") == len - 2;
}

/* c[ad]+r, its name checked by is_cxr_name, of a known pair chain, read
 * right to left; none when a step meets no pair (the built-in raises an
 * error there). */
static known known_cxr(const char *name, const known &x) {
  if (!x.obj) return {};
  zv_pointer p = x.obj;
  size_t len = strlen(name);
  for (size_t k = len - 2; k >= 1; k--) {
    if (!is_pair(p)) return {};
    p = name[k] == 'a' ? car(p) : cdr(p);
  }
  return known_object(p);
}

/* length: a proper list's count, a dotted one's negated, a cyclic one's
 * +inf.0, a string's or a vector's length, #f for an object that has none. */
static known known_length(zv_scheme *sc, const known &x) {
  if (x.is_number()) return known_truth(sc, false);
  zv_pointer p = x.obj;
  if (is_null(p)) return known_integer(0);
  if (is_string(p)) return known_integer(string_length(p));
  if (is_any_vector(p)) return known_integer(vector_length(p));
  if (!is_pair(p)) {
    switch (type(p)) { /* these have a length of their own, or methods may give one */
    case T_HASH_TABLE: return known_integer(hash_table_mask(p) + 1); /* its size, as length gives */
    case T_C_OBJECT: case T_LET: case T_ITERATOR: case T_OUTPUT_PORT: case T_INPUT_PORT:
    case T_CLOSURE: case T_CLOSURE_STAR:
      return {};
    default:
      return known_truth(sc, false);
    }
  }
  zv_int n = 0;
  zv_pointer fast = p, slow = p;
  while (true) {
    fast = cdr(fast), n++;
    if (!is_pair(fast)) break;
    fast = cdr(fast), n++;
    if (!is_pair(fast)) break;
    slow = cdr(slow);
    if (fast == slow) return known_object(real_infinity);
  }
  return known_integer(is_null(fast) ? n : -n);
}

/* floor, ceiling, truncate or round (half to even) of an integer or of a
 * real the built-in accepts (no NaN, no infinity, within 2^53). */
static known known_rounded(const char *name, const known &x) {
  if (x.kind == known::integer) return x;
  if (x.kind != known::real || std::isnan(x.d) || std::isinf(x.d) || std::fabs(x.d) > 9007199254740992.0) return {};
  zv_double r = name[0] == 'f' ? std::floor(x.d) : name[0] == 'c' ? std::ceil(x.d)
                : name[0] == 't' ? std::trunc(x.d) : round_per_r7rs(x.d);
  return known_integer(zv_int(r));
}

/* Atoms whose equal? is their eqv? or, for strings, their contents: no walk
 * over shared structure, nothing allocated. */
static bool equal_atom(zv_pointer p) {
  switch (type(p)) {
  case T_INTEGER: case T_RATIO: case T_REAL: case T_COMPLEX: case T_STRING: case T_CHARACTER:
  case T_SYMBOL: case T_BOOLEAN: case T_NIL: case T_EOF: case T_UNSPECIFIED:
    return true;
  default:
    return false;
  }
}

/* The built-ins of one argument beyond those known_call tests by name:
 * accessors of known data and number conversions. */
static known known_call_1(zv_scheme *sc, const char *name, const known &x) {
  auto is = [&](const char *s) { return strcmp(name, s) == 0; };
  if (is_cxr_name(name)) return known_cxr(name, x);
  if (is("length")) return known_length(sc, x);
  if (is("floor") || is("ceiling") || is("truncate") || is("round")) return known_rounded(name, x);
  if (x.is_number() && (is("exact?") || is("inexact?")))
    return known_truth(sc, (x.kind == known::real) == is("inexact?"));
  if (x.kind == known::integer && (is("numerator") || is("denominator")))
    return known_integer(is("numerator") ? x.i : 1);
  if (x.kind == known::ratio && (is("numerator") || is("denominator")))
    return known_integer(is("numerator") ? numerator(x.obj) : denominator(x.obj));
  if (is("magnitude")) {
    if (x.kind == known::integer && x.i != INT64_MIN) return known_integer(x.i < 0 ? -x.i : x.i);
    if (x.kind == known::real) return known_real(std::fabs(x.d));
    return {};
  }
  if (is("exact->inexact") && x.is_number()) return known_real(x.as_double()); /* a ratio's d is its double */
  if (is("inexact->exact")) {
    if (x.kind == known::integer || x.kind == known::ratio) return x; /* the argument itself */
    bool integral = x.kind == known::real && std::isfinite(x.d) && std::fabs(x.d) < 4611686018427387904.0 &&
                    std::trunc(x.d) == x.d; /* other reals give ratios or errors */
    return integral ? known_integer(zv_int(x.d)) : known{};
  }
  if (is("sqrt")) { /* an exact square's root is exact; a negative's is complex */
    if (x.kind == known::integer && x.i >= 0) {
      zv_int r = exact_root(x.i);
      return r >= 0 ? known_integer(r) : known_real(std::sqrt(zv_double(x.i)));
    }
    if (x.kind == known::ratio && numerator(x.obj) >= 0 &&
        (exact_root(numerator(x.obj)) < 0 || exact_root(denominator(x.obj)) < 0))
      return known_real(std::sqrt(zv_double(numerator(x.obj)) / zv_double(denominator(x.obj))));
    return (x.kind == known::real && x.d >= 0) ? known_real(std::sqrt(x.d)) : known{};
  }
  if (x.kind != known::object) return {};
  if (is("vector-length") && is_any_vector(x.obj)) return known_integer(vector_length(x.obj));
  if (is("string-length") && is_string(x.obj)) return known_integer(string_length(x.obj));
  if (is("char->integer") && is_character(x.obj)) return known_integer(character(x.obj));
  return {};
}

/* The built-ins of two or more arguments beyond those known_call tests by
 * name: eqv?, equal? with an atom, logbit? and access to known data. */
static known known_call_n(zv_scheme *sc, const char *name, const known *args, int n) {
  auto is = [&](const char *s) { return strcmp(name, s) == 0; };
  if (n == 2 && (is("eqv?") || is("equal?"))) {
    zv_pointer a = known_cell(sc, args[0]), b = known_cell(sc, args[1]);
    if (is("eqv?")) return known_truth(sc, zv_is_eqv(sc, a, b));
    if (has_methods(a) || has_methods(b)) return {};
    /* an atom's equal? looks at the other's type first: no walk, either way round */
    if (equal_atom(a)) return known_truth(sc, zv_is_equal(sc, a, b));
    return equal_atom(b) ? known_truth(sc, zv_is_equal(sc, b, a)) : known{};
  }
  if (n == 2 && is("vector-ref") && args[0].kind == known::object && is_normal_vector(args[0].obj) &&
      vector_has_one_dimension(args[0].obj) && args[1].kind == known::integer && args[1].i >= 0 &&
      args[1].i < vector_length(args[0].obj))
    return known_object(vector_elements(args[0].obj)[args[1].i]);
  if (n == 2 && is("logbit?") && args[0].kind == known::integer && args[1].kind == known::integer &&
      args[1].i >= 0)
    return known_truth(sc, args[1].i >= 63 ? args[0].i < 0 : ((args[0].i >> args[1].i) & 1) != 0);
  if (n == 2 && (is("list-ref") || is("list-tail")) && args[0].kind == known::object &&
      (is_pair(args[0].obj) || is_null(args[0].obj)) && args[1].kind == known::integer && args[1].i >= 0 &&
      args[1].i < 65536) { /* a longer walk may go round a cycle for long */
    zv_pointer p = args[0].obj;
    for (zv_int k = 0; k < args[1].i; k++) {
      if (!is_pair(p)) return {};
      p = cdr(p);
    }
    if (is("list-tail")) return (is_pair(p) || is_null(p)) ? known_object(p) : known{};
    return is_pair(p) ? known_object(car(p)) : known{};
  }
  if (n == 2 && is("string-ref") && args[0].kind == known::object && is_string(args[0].obj) &&
      args[1].kind == known::integer && args[1].i >= 0 && args[1].i < string_length(args[0].obj))
    return known_object(make_character(uint8_t(string_value(args[0].obj)[args[1].i])));
  return {};
}

/* / of one or two integers or reals: an exact quotient of integers, or a
 * real one; a ratio, a zero divisor and a ratio argument are left unknown. */
static known known_division(const known *args, int n) {
  known a = n == 1 ? known_integer(1) : args[0], b = args[n - 1];
  for (const known *x : {&a, &b})
    if (x->kind != known::integer && x->kind != known::real) return {};
  if (b.as_double() == 0) return {};
  if (a.kind == known::integer && b.kind == known::integer) {
    if ((a.i == INT64_MIN && b.i == -1) || a.i % b.i != 0) return {};
    return known_integer(a.i / b.i);
  }
  return known_real(a.as_double() / b.as_double());
}

/* gcd and lcm of up to two integers (none gives 0 and 1); an argument of
 * -2^63 and an lcm that overflows are left unknown. */
static known known_gcd_lcm(bool gcd, const known *args, int n) {
  zv_int r = gcd ? 0 : 1;
  for (int k = 0; k < n; k++) {
    if (args[k].kind != known::integer || args[k].i == INT64_MIN) return {};
    zv_int x = args[k].i < 0 ? -args[k].i : args[k].i;
    if (gcd) {
      r = std::gcd(r, x);
    } else if (x == 0 || r == 0) {
      r = 0;
    } else if (multiply_overflow(r / std::gcd(r, x), x, &r)) {
      return {};
    }
  }
  return known_integer(r);
}

/* A call of a built-in, unchanged, that computes from its arguments alone,
 * when they are known. */
static known known_call(zv_scheme *sc, zv_pointer e, int depth) {
  zv_pointer h = car(e);
  if (!is_symbol(h) || has_flag(h, T_SYNTACTIC)) return {};
  zv_pointer builtin = builtin_slot(h), f = lookup(sc, h);
  if (!builtin || !is_slot(builtin) || !f || f != slot_value(builtin)) return {}; /* not the built-in itself */
  known args[4];
  int n = 0;
  for (zv_pointer p = cdr(e); is_pair(p); p = cdr(p)) {
    if (n == 4 || !(args[n++] = known_value(sc, car(p), depth + 1))) return {};
    if (!is_pair(cdr(p)) && !is_null(cdr(p))) return {};
  }
  const char *name = symbol_name(h);
  auto is = [&](const char *s) { return strcmp(name, s) == 0; };
  auto truth = [&](bool b) { return known_truth(sc, b); };
  if (n == 1) {
    const known &x = args[0];
    bool obj = x.kind == known::object;
    if (is("not")) return truth(obj && x.obj == sc->F);
    if (is("null?")) return truth(obj && is_null(x.obj));
    if (is("pair?")) return truth(obj && is_pair(x.obj));
    if (is("symbol?")) return truth(obj && is_symbol(x.obj));
    if (is("string?")) return truth(obj && is_string(x.obj));
    if (is("number?")) return obj ? truth(::is_number(x.obj)) : truth(true);
    if (is("integer?")) return obj ? truth(false) : truth(x.kind == known::integer); /* exact integers only */
    if (x.is_number()) {
      known zero = known_integer(0);
      if (is("zero?")) return truth(compare_known(x, zero, '=') == 1);
      if (is("positive?")) return truth(compare_known(zero, x, '<') == 1);
      if (is("negative?")) return truth(compare_known(x, zero, '<') == 1);
    }
    if (x.kind == known::integer) {
      if (is("even?") || is("odd?")) return truth((x.i % 2 == 0) == is("even?"));
      if (is("integer-length")) {
        uint64_t u = uint64_t(x.i < 0 ? ~x.i : x.i);
        return known_integer(u ? 64 - __builtin_clzll(u) : 0);
      }
      if ((is("abs") || is("-")) && x.i != INT64_MIN) return known_integer(is("abs") && x.i >= 0 ? x.i : -x.i);
      if (is("lognot")) return known_integer(~x.i);
    }
    if (x.kind == known::real && (is("abs") || is("-"))) return known_real(is("abs") ? std::fabs(x.d) : -x.d);
  }
  if (n >= 1 && (is("+") || is("-") || is("*")) && !(n == 1 && is("-"))) {
    known r = args[0];
    for (int k = 1; k < n && r; k++) r = arith_known(name[0], r, args[k]);
    return (r && r.is_number()) ? r : known{};
  }
  if (n >= 1 && (is("logand") || is("logior") || is("logxor"))) {
    zv_int r = 0;
    for (int k = 0; k < n; k++) {
      if (args[k].kind != known::integer) return {};
      r = k == 0 ? args[k].i : is("logand") ? (r & args[k].i) : is("logior") ? (r | args[k].i) : (r ^ args[k].i);
    }
    return known_integer(r);
  }
  if (n >= 2 && (is("max") || is("min"))) {
    known r = args[0];
    bool inexact = false;
    for (int k = 0; k < n; k++) {
      if (!args[k].is_number() || args[k].kind == known::ratio || std::isnan(args[k].as_double())) return {};
      inexact |= args[k].kind == known::real;
      if (k > 0 && compare_known(r, args[k], '<') == (is("max") ? 1 : 0) && compare_known(r, args[k], '=') == 0)
        r = args[k];
    }
    return inexact ? known_real(r.as_double()) : r;
  }
  if (n == 2 && (is("quotient") || is("remainder") || is("modulo")) && args[0].kind == known::integer &&
      args[1].kind == known::integer && args[1].i != 0 && !(args[0].i == INT64_MIN && args[1].i == -1)) {
    zv_int a = args[0].i, b = args[1].i, r = a % b;
    if (is("quotient")) return known_integer(a / b);
    return known_integer((is("modulo") && r != 0 && (r < 0) != (b < 0)) ? r + b : r);
  }
  if (n == 2 && is("ash") && args[0].kind == known::integer && args[1].kind == known::integer) {
    zv_int x = args[0].i, k = args[1].i;
    if (k <= 0) return known_integer(k <= -63 ? (x < 0 ? -1 : 0) : (x >> -k));
    zv_int r = k < 63 ? zv_int(uint64_t(x) << k) : 0;
    return (k < 63 && (r >> k) == x) ? known_integer(r) : known{}; /* one that overflows is unknown */
  }
  if (n == 2 && is("eq?"))
    return (args[0].obj && args[1].obj) ? truth(args[0].obj == args[1].obj) : known{};
  if (n >= 2 && (is("<") || is(">") || is("<=") || is(">=") || is("="))) {
    for (int k = 0; k + 1 < n; k++) {
      const known &a = args[k], &b = args[k + 1];
      int c = is("<") ? compare_known(a, b, '<') : is(">") ? compare_known(b, a, '<')
              : is("<=") ? compare_known(a, b, 'l') : is(">=") ? compare_known(b, a, 'l') : compare_known(a, b, '=');
      if (c < 0) return {};
      if (c == 0) return truth(false);
    }
    return truth(true);
  }
  if (known k = known_by_builtin(sc, name, slot_value(builtin), args, n)) return k;
  if ((n == 1 || n == 2) && is("/")) return known_division(args, n);
  if (n <= 2 && (is("gcd") || is("lcm"))) return known_gcd_lcm(is("gcd"), args, n);
  if (n == 1) return known_call_1(sc, name, args[0]);
  return n >= 2 ? known_call_n(sc, name, args, n) : known{};
}

static known known_value(zv_scheme *sc, zv_pointer e, int depth) {
  if (depth > 20) return {};
  if (is_symbol(e)) {
    if (is_keyword(e)) return known_object(e);
    zv_pointer v = lookup(sc, e); /* a syntax keyword evaluates to its syntax */
    return v ? known_object(v) : known{};
  }
  if (!is_pair(e)) return known_object(e);
  if (car(e) == sc->quote_symbol) return (is_pair(cdr(e)) && is_null(cddr(e))) ? known_object(cadr(e)) : known{};
  if (car(e) == sc->if_symbol) { /* the branch a known test takes; none taken is left unknown */
    if (!is_pair(cdr(e)) || !is_pair(cddr(e))) return {};
    known test = known_value(sc, cadr(e), depth + 1);
    if (!test) return {};
    zv_pointer branch = known_true(sc, test) ? cddr(e) : cdddr(e);
    return is_pair(branch) ? known_value(sc, car(branch), depth + 1) : known{};
  }
  if (car(e) == sc->and_symbol || car(e) == sc->or_symbol) { /* the value of the operand that settles it */
    known v = known_truth(sc, car(e) == sc->and_symbol);
    for (zv_pointer p = cdr(e); is_pair(p); p = cdr(p)) {
      if (!(v = known_value(sc, car(p), depth + 1))) return {};
      if (known_true(sc, v) != (car(e) == sc->and_symbol)) return v;
    }
    return v;
  }
  if (car(e) == sc->cond_symbol) { /* the chosen clause's value; none chosen, or =>, is left unknown */
    for (zv_pointer p = cdr(e); is_pair(p); p = cdr(p)) {
      zv_pointer clause = car(p);
      if (!is_pair(clause)) return {};
      known test = known_value(sc, car(clause), depth + 1);
      if (!test) return {};
      if (!known_true(sc, test)) continue;
      known v = test;
      for (zv_pointer q = cdr(clause); is_pair(q); q = cdr(q))
        if (car(q) == sc->feed_to_symbol || !(v = known_value(sc, car(q), depth + 1))) return {};
      return v;
    }
    return {};
  }
  return known_call(sc, e, depth);
}

/* The truth of a known value: every value but #f is true. */
static bool known_true(zv_scheme *sc, const known &v) { return !(v.kind == known::object && v.obj == sc->F); }

enum class read_order { none, found, unknown };

/* Where the first read of sym lies: the form holding that occurrence, and
 * the form the general path's frames would wait for around it (a call's
 * operand, a test, or the form the search began with; a body form or branch
 * keeps the one around its form). */
struct first_read_site {
  zv_pointer holder, awaited, parent; /* parent: the cond of a clause holding it */
  bool operand; /* an operand of a procedure call */
};

static read_order first_read(zv_scheme *sc, zv_pointer sym, zv_pointer form, zv_pointer awaited, int depth,
                             int *budget, first_read_site *site);

/* x evaluated as an element of form: in tail position it keeps awaited,
 * else it is what the general path's frame waits for. */
static read_order read_element(zv_scheme *sc, zv_pointer sym, zv_pointer x, zv_pointer form, zv_pointer awaited,
                               bool tail, bool operand, int depth, int *budget,
                               first_read_site *site) {
  if (x == sym) {
    *site = {form, tail ? awaited : x, nullptr, operand};
    return read_order::found;
  }
  if (!is_pair(x)) return read_order::none;
  return first_read(sc, sym, x, tail ? awaited : x, depth + 1, budget, site);
}

/* The rest of a form that may or may not run, by a value not known. */
static read_order unless_read_in(zv_scheme *sc, zv_pointer sym, zv_pointer rest) {
  return (is_pair(rest) && reads(sc, sym, rest)) ? read_order::unknown : read_order::none;
}

static read_order first_read(zv_scheme *sc, zv_pointer sym, zv_pointer form, zv_pointer awaited, int depth,
                             int *budget, first_read_site *site) {
  if (depth > 50 || --*budget < 0) return read_order::unknown;
  zv_pointer h = car(form);
  if (h == sc->quote_symbol || h == sc->lambda_symbol || h == sc->lambda_star_symbol)
    return read_order::none; /* a datum, or a function made: nothing read */
  if (h == sc->if_symbol || h == sc->when_symbol || h == sc->unless_symbol) {
    if (!is_pair(cdr(form))) return read_order::unknown;
    zv_pointer test = cadr(form), rest = cddr(form);
    read_order r = read_element(sc, sym, test, form, awaited, false, false, depth, budget, site);
    if (r != read_order::none) return r;
    known v = known_value(sc, test, 0);
    if (!v) return unless_read_in(sc, sym, rest);
    bool yes = known_true(sc, v) == (h != sc->unless_symbol);
    if (h == sc->if_symbol) {
      zv_pointer branch = yes ? rest : (is_pair(rest) ? cdr(rest) : sc->nil);
      if (!is_pair(branch)) return read_order::none;
      return read_element(sc, sym, car(branch), form, awaited, true, false, depth, budget, site);
    }
    if (!yes) return read_order::none;
    for (zv_pointer p = rest; is_pair(p); p = cdr(p)) {
      r = read_element(sc, sym, car(p), form, awaited, true, false, depth, budget, site);
      if (r != read_order::none) return r;
    }
    return read_order::none;
  }
  if (h == sc->and_symbol || h == sc->or_symbol || h == sc->begin_symbol) {
    for (zv_pointer p = cdr(form); is_pair(p); p = cdr(p)) {
      bool last = !is_pair(cdr(p)), body = h == sc->begin_symbol;
      read_order r = read_element(sc, sym, car(p), form, awaited, last || body, false, depth, budget, site);
      if (r != read_order::none) return r;
      if (last || h == sc->begin_symbol) continue;
      known v = known_value(sc, car(p), 0);
      if (!v) return unless_read_in(sc, sym, cdr(p));
      if (!known_true(sc, v) == (h == sc->and_symbol)) return read_order::none; /* the form's value is settled */
    }
    return read_order::none;
  }
  if (h == sc->cond_symbol) {
    for (zv_pointer p = cdr(form); is_pair(p); p = cdr(p)) {
      zv_pointer clause = car(p);
      if (!is_pair(clause)) return read_order::unknown;
      read_order r = read_element(sc, sym, car(clause), clause, awaited, false, false, depth, budget, site);
      if (r == read_order::found && site->holder == clause) site->parent = form;
      if (r != read_order::none) return r;
      known v = known_value(sc, car(clause), 0);
      if (!v) return unless_read_in(sc, sym, p);
      if (!known_true(sc, v)) continue;
      if (is_pair(cdr(clause)) && cadr(clause) == sc->feed_to_symbol) return unless_read_in(sc, sym, cdr(clause));
      for (zv_pointer q = cdr(clause); is_pair(q); q = cdr(q)) {
        r = read_element(sc, sym, car(q), clause, awaited, true, false, depth, budget, site);
        if (r == read_order::found && site->holder == clause) site->parent = form;
        if (r != read_order::none) return r;
      }
      return read_order::none;
    }
    return read_order::none;
  }
  if ((h == sc->let_symbol || h == sc->let_star_symbol) && is_pair(cdr(form))) {
    /* the values of the bindings, in order; a value read alone names its binding */
    zv_pointer bindings = cadr(form);
    if (h == sc->let_symbol && is_symbol(bindings) && is_pair(cddr(form))) bindings = caddr(form); /* named */
    bool shadowed = false;
    for (zv_pointer p = bindings; is_pair(p); p = cdr(p)) {
      zv_pointer b = car(p);
      if (!is_pair(b) || !is_pair(cdr(b))) return read_order::unknown;
      read_order r = read_element(sc, sym, cadr(b), b, awaited, false, false, depth, budget, site);
      if (r != read_order::none) return r;
      shadowed |= car(b) == sym;
      if (shadowed && h == sc->let_star_symbol) return read_order::none; /* later values read the local */
    }
    if (shadowed || cadr(form) == sym) return read_order::none; /* a named let's name is bound in its body */
    /* The body runs in the new let, where known values would be looked up
     * wrongly: its forms are passed while they do not hold sym, and one that
     * is sym itself is read alone, as a body form. */
    for (zv_pointer p = bindings == cadr(form) ? cddr(form) : cdddr(form); is_pair(p); p = cdr(p)) {
      if (--*budget < 0) return read_order::unknown;
      if (car(p) == sym) return read_element(sc, sym, sym, form, awaited, true, false, depth, budget, site);
      if (is_pair(car(p)) && zv_tree_memq(sc, sym, car(p))) return read_order::unknown; /* may read or define it */
    }
    return read_order::none;
  }
  if (is_symbol(h) && has_flag(h, T_SYNTACTIC)) return unless_read_in(sc, sym, form);
  /* a call: the head, then the operands in order, when it evaluates them */
  if (h == sym) {
    *site = {form, form, nullptr, false};
    return read_order::found;
  }
  if (is_symbol(h)) {
    zv_pointer f = lookup(sc, h);
    if (!f || is_any_macro(f)) return unless_read_in(sc, sym, form);
  } else if (is_pair(h)) {
    read_order r = first_read(sc, sym, h, h, depth + 1, budget, site);
    if (r != read_order::none) return r;
  }
  for (zv_pointer p = cdr(form); is_pair(p); p = cdr(p)) {
    read_order r = read_element(sc, sym, car(p), form, awaited, false, true, depth, budget, site);
    if (r != read_order::none) return r;
  }
  return read_order::none;
}

/* The site of the first read of sym in form's evaluation, when it is known;
 * with after > 0, form is a call whose first after operands are computed,
 * and the read is looked for in the rest. */
static bool first_read_of(zv_scheme *sc, zv_pointer sym, zv_pointer form, first_read_site *site,
                          int32_t after = 0) {
  int budget = 10000;
  if (!is_pair(form)) return false;
  if (after == 0) return first_read(sc, sym, form, form, 0, &budget, site) == read_order::found;
  zv_pointer p = cdr(form);
  for (; after > 0 && is_pair(p); after--) p = cdr(p);
  for (; is_pair(p); p = cdr(p)) {
    read_order r = read_element(sc, sym, car(p), form, form, false, true, 0, &budget, site);
    if (r != read_order::none) return r == read_order::found;
  }
  return false;
}

/* The form holding the occurrence of sym that the fx evaluation of form
 * read first, in *holder, when the general path names it too (or, for a body
 * form read alone, names nothing): a call's operand names the call; any
 * other occurrence must be what unbound_in finds in the form that the
 * general path's frames wait for around it. False when that is not known,
 * or a value not known decides. */
static bool fx_read_named(zv_scheme *sc, zv_pointer sym, zv_pointer form, zv_pointer *holder, zv_pointer *parent,
                          int32_t after = 0) {
  first_read_site site{};
  if (!first_read_of(sc, sym, form, &site, after)) return false;
  *holder = site.holder;
  *parent = site.parent;
  if (site.operand || site.awaited == sym) return true;
  if (!is_pair(site.awaited)) return false;
  zv_pointer named = nullptr, ignored = nullptr;
  if (first_read_holder(sc, sym, site.awaited, &named, &ignored)) return named == site.holder;
  int budget = 100000;
  return innermost_holder(sc, sym, site.awaited, 0, &budget, &ignored) == site.holder;
}

/* The form holding the occurrence of sym that form's evaluation reaches
 * first, when the values that decide are known. */
static bool first_read_holder(zv_scheme *sc, zv_pointer sym, zv_pointer form, zv_pointer *holder, zv_pointer *parent) {
  first_read_site site{};
  if (!first_read_of(sc, sym, form, &site)) return false;
  *holder = site.holder;
  *parent = site.parent;
  return true;
}

/* A do loop run whole by fx functions (each pass's test, body and steps),
 * with the body in code and (steppers . end clause) in args. When the
 * evaluation-order search says that neither the test, nor the body, nor
 * the steppers' inits read sym, a step read it: the first whose step may
 * read it, named as the general path's step frame names it. */
static zv_pointer dox_step_reading(zv_scheme *sc, zv_pointer sym, zv_pointer *parent) {
  zv_pointer a = sc->args;
  /* the step after a body that the evaluator ran: the test and the body of
   * this pass, and the inits, are done; only the steps run here */
  bool stepping = sc->cur_op == OP_DOX_STEP || sc->cur_op == OP_DOX_STEP_O;
  if ((sc->cur_op != OP_DOX && !stepping) || !is_pair(a) || !is_pair(car(a)) || !is_pair(cdr(a))) return nullptr;
  auto never = [&](zv_pointer form) {
    if (!is_pair(form)) return form != sym;
    if (!zv_tree_memq(sc, sym, form)) return true;
    int budget = 10000;
    first_read_site site{};
    return first_read(sc, sym, form, form, 0, &budget, &site) == read_order::none;
  };
  for (zv_pointer s = car(a); is_pair(s); s = cdr(s)) {
    zv_pointer slot = car(s);
    if (!is_slot(slot) || !has_flag(slot, T_HAS_EXPRESSION) || !is_pair(slot_expression(slot))) return nullptr;
  }
  if (!stepping) {
    if (!never(cadr(a))) return nullptr;
    for (zv_pointer p = sc->code; is_pair(p); p = cdr(p))
      if (!never(car(p))) return nullptr;
    for (zv_pointer s = car(a); is_pair(s); s = cdr(s)) {
      zv_pointer ignored = nullptr, clause = owner_in_trees(sc, slot_expression(car(s)), nullptr, &ignored, nullptr);
      if (!clause || !is_pair(cdr(clause)) || !never(cadr(clause))) return nullptr;
    }
  }
  for (zv_pointer s = car(a); is_pair(s); s = cdr(s)) {
    zv_pointer step = slot_expression(car(s));
    if (!never(car(step))) return step_read_named(sc, sym, step, parent); /* sym itself is never "never" */
  }
  return nullptr;
}

/* The binding (place sym) of a let-temporarily form in tree. */
static zv_pointer let_temporarily_binding_in(zv_scheme *sc, zv_pointer place, zv_pointer sym, zv_pointer tree,
                                             int *budget) {
  return match_in_tree(sc, tree, 0, budget, [&](zv_pointer form) -> zv_pointer {
    if (car(form) != sc->let_temporarily_symbol || !is_pair(cdr(form))) return nullptr;
    for (zv_pointer p = cadr(form); is_pair(p) && --*budget > 0; p = cdr(p)) {
      zv_pointer b = car(p);
      if (is_pair(b) && car(b) == place && is_pair(cdr(b)) && cadr(b) == sym) return b;
    }
    return nullptr;
  });
}

/* The binding (place sym) of a let-temporarily that cur, (set! place sym),
 * assigns: a binding after one that changed what code may rely on is
 * assigned by such a form made for it, under the let-temporarily's frames
 * that restore the places. The binding is looked for in the forms of the
 * history ring. */
static zv_pointer let_temporarily_set_reading(zv_scheme *sc, zv_pointer sym, zv_pointer cur) {
  if (!cur || car(cur) != sc->set_symbol || !is_pair(cdr(cur)) || !is_pair(cddr(cur)) || caddr(cur) != sym)
    return nullptr;
  zv_pointer *frame = sc->stack_end;
  bool restoring = false;
  for (int k = 0; k < 3 && frame - sc->stack_start >= FRAME_WORDS && !restoring; k++) {
    frame -= FRAME_WORDS;
    restoring = word_to_op(frame[3]) == OP_LET_TEMP_UNWIND;
  }
  zv_pointer ring = sc->cur_code;
  if (!restoring || !ring || !is_pair(ring)) return nullptr;
  int budget = 100000;
  zv_pointer p = ring;
  for (zv_int i = 0; i < sc->history_size && is_pair(p); i++, p = cdr(p))
    if (zv_pointer b = let_temporarily_binding_in(sc, cadr(cur), sym, car(p), &budget)) return b;
  return nullptr;
}

/* A body form that is the symbol alone (the general path records it as it
 * starts the form): no call reads it. */
static bool read_as_body_form(zv_scheme *sc, zv_pointer sym) {
  return sc->cur_code && is_pair(sc->cur_code) && current_code(sc) == sym;
}

/* The body form of body that runs now: the one before the rest that the
 * nearest body frame keeps (none is kept while the last runs). */
static zv_pointer body_form_running(zv_scheme *sc, zv_pointer body) {
  int budget = 100000;
  for (zv_pointer *frame = sc->stack_end; frame - sc->stack_start >= FRAME_WORDS && --budget > 0;) {
    frame -= FRAME_WORDS;
    opcode_t op = word_to_op(frame[3]);
    if (op != OP_BEGIN_NO_HOOK && op != OP_BEGIN_HOOK) continue;
    for (zv_pointer p = body; is_pair(p) && --budget > 0; p = cdr(p))
      if (cdr(p) == frame[0]) return car(p);
  }
  zv_pointer p = body;
  while (is_pair(p) && is_pair(cdr(p)) && --budget > 0) p = cdr(p);
  return is_pair(p) ? car(p) : nullptr;
}

/* The answer of visit(body, &answer) for the body of the innermost named
 * function running (its let encloses curlet) for which visit returns true. */
template <typename Visit> static zv_pointer in_running_bodies(zv_scheme *sc, Visit visit) {
  for (zv_pointer x = sc->curlet; is_let(x) && x != sc->rootlet; x = let_outlet(x)) {
    if (!is_funclet(x)) continue;
    zv_pointer name = funclet_function(x);
    if (!name || !is_symbol(name)) continue;
    zv_pointer f = zv_symbol_local_value(sc, name, x), answer = nullptr;
    if (is_any_closure(f) && visit(closure_body(f), &answer)) return answer;
  }
  return nullptr;
}

/* The body of a named function running in which tail is the rest of a
 * form, by identity: where a step's code lies when the history holds
 * nothing of its function (a long computation pushed it out). */
static zv_pointer running_body_holding(zv_scheme *sc, zv_pointer tail) {
  int budget = 100000;
  return in_running_bodies(sc, [&](zv_pointer body, zv_pointer *answer) {
    zv_pointer parent = nullptr;
    if (budget <= 0 || !owner_of_tail(tail, body, 0, &budget, &parent)) return false;
    *answer = body;
    return true;
  });
}

/* The body form reading sym of the innermost named function running whose
 * body holds sym: a later run's history holds it as the read happens, but a
 * first run records every subform, and a long computation before the read
 * may have pushed it out of the ring. When several of its forms read sym,
 * the one the body's frame says runs now. */
static zv_pointer running_body_form(zv_scheme *sc, zv_pointer sym) {
  return in_running_bodies(sc, [&](zv_pointer body, zv_pointer *answer) {
    if (!zv_tree_memq(sc, sym, body)) return false;
    for (zv_pointer p = body; is_pair(p); p = cdr(p))
      if (is_pair(car(p)) && reads(sc, sym, car(p))) {
        if (*answer) {
          zv_pointer now = body_form_running(sc, body);
          *answer = (now && is_pair(now) && reads(sc, sym, now)) ? now : nullptr;
          return true;
        }
        *answer = car(p);
      }
    return true;
  });
}

/* The if step reading its branch, sym itself: the if reads it, as a symbol
 * in a form's tail is read by that form. The general path's step has the
 * test's value in value and the if form in args. An optimized step resumed
 * after a test the evaluator computed evaluates the branch with the if's
 * rest in args, or only the mark not for a (not x) test; only a branch that
 * is sym itself is read there. The newest recorded form may be one of an
 * earlier call of the same function (a recursion) and mislead. */
static zv_pointer if_branch_reading(zv_scheme *sc, zv_pointer sym) {
  zv_pointer f = sc->args;
  if (sc->code != sym) return nullptr;
  if (sc->cur_op == OP_UNOPT || sc->cur_op == OP_SYM) { /* the branch evaluated as a symbol */
    auto branch_is_sym = [&](zv_pointer form) {
      zv_pointer rest = cdr(form);
      return is_pair(rest) && is_pair(cdr(rest)) && (cadr(rest) == sym || (is_pair(cddr(rest)) && caddr(rest) == sym));
    };
    zv_pointer cur = recent_form_holding(sc, sym);
    if (f == sc->not_symbol) { /* the one such if with a (not x) test in the recorded form or running body */
      zv_pointer tree = cur ? cur : in_running_bodies(sc, [&](zv_pointer body, zv_pointer *answer) {
        *answer = body;
        return zv_tree_memq(sc, sym, body);
      });
      zv_pointer found = nullptr;
      int count = 0, budget = 100000;
      match_in_tree(sc, tree, 0, &budget, [&](zv_pointer form) -> zv_pointer {
        if (car(form) == sc->if_symbol && is_pair(cdr(form)) && is_pair(cadr(form)) &&
            car(cadr(form)) == sc->not_symbol && branch_is_sym(form))
          found = form, count++;
        return nullptr;
      });
      return count == 1 ? found : nullptr;
    }
    if (!is_pair(f)) return nullptr;
    zv_pointer parent = nullptr;
    zv_pointer form = owner_in_trees(sc, f, cur, &parent, nullptr);
    if (!form)
      if (zv_pointer body = running_body_holding(sc, f)) { /* a call in the test recorded its own body */
        int budget = 100000;
        form = owner_of_tail(f, body, 0, &budget, &parent);
      }
    return (form && cdr(form) == f && car(form) == sc->if_symbol && branch_is_sym(form)) ? form : nullptr;
  }
  if (sc->cur_op != OP_IF1 || !is_pair(f) || car(f) != sc->if_symbol || !is_pair(cdr(f)) || !is_pair(cddr(f)))
    return nullptr;
  zv_pointer branch = (sc->value != sc->F) ? caddr(f) : (is_pair(cdddr(f)) ? cadddr(f) : nullptr);
  return branch == sym ? f : nullptr;
}

static bool is_cond_step(opcode_t op) {
  return op == OP_COND || op == OP_COND_UNCHECKED || op == OP_COND_SIMPLE || op == OP_COND_SIMPLE_O ||
         op == OP_COND1 || op == OP_COND1_SIMPLE || op == OP_COND1_SIMPLE_O;
}

/* A cond step reading sym by an fx function: code is the clauses from the
 * one tested or chosen. A test that is sym, or a form that surely reads it,
 * read it: the general path waits for the test under the cond's frame, and
 * names the clause (the cond its parent) or the form's read. A test that ran
 * under the cond's frame (the step resumed after it) or that does not read
 * sym has given true: the first body form, which the step computes, read it.
 * (A test that ran did not read sym, so a clause whose test reads it surely
 * is not one whose body runs.) */
static zv_pointer cond_clause_reading(zv_scheme *sc, zv_pointer sym, zv_pointer *parent) {
  zv_pointer code = sc->code;
  opcode_t op = sc->cur_op;
  if (!is_cond_step(op) || !is_pair(code) || !is_pair(car(code))) return nullptr;
  zv_pointer clause = car(code), test = car(clause), holder = nullptr;
  bool tested = (op == OP_COND1 || op == OP_COND1_SIMPLE || op == OP_COND1_SIMPLE_O) && !has_flag(clause, T_HAS_FX);
  if (!tested) {
    if (test == sym) {
      *parent = owner_in_trees(sc, code, nullptr, parent, nullptr);
      return clause;
    }
    if (is_pair(test) && reads(sc, sym, test)) return fx_read_named(sc, sym, test, &holder, parent) ? holder : nullptr;
  }
  zv_pointer body = cdr(clause);
  if (!is_pair(body) || !is_pair(car(body)) || !reads(sc, sym, car(body))) return nullptr;
  return fx_read_named(sc, sym, car(body), &holder, parent) ? holder : nullptr;
}

/* Steps that read sym by an fx function where the general path reads it
 * alone, with code at the symbol: the clause loop of and and or, with code
 * at the operands from the last one; a cond step, with code at the clauses
 * from the one whose body forms run, the first of those holding sym being
 * sym itself. */
static bool read_alone_by_general_path(zv_scheme *sc, zv_pointer sym) {
  opcode_t op = sc->cur_op;
  zv_pointer code = sc->code;
  if (!is_pair(code)) return false;
  if (op == OP_AND || op == OP_AND_P || op == OP_AND_P1 || op == OP_OR || op == OP_OR_P || op == OP_OR_P1)
    return car(code) == sym && is_null(cdr(code));
  if (!is_cond_step(op) || !is_pair(car(code))) return false;
  int budget = 100000;
  for (zv_pointer p = cdr(car(code)); is_pair(p) && --budget > 0; p = cdr(p))
    if (car(p) == sym || (is_pair(car(p)) && zv_tree_memq(sc, sym, car(p)))) return car(p) == sym;
  return false;
}

static zv_pointer unbound_variable_named(zv_scheme *sc, zv_pointer sym, zv_pointer operand_of);

static bool is_let_form(zv_scheme *sc, zv_pointer form) {
  return is_syntactic_pair(form) && (car(form) == sc->let_symbol || car(form) == sc->let_star_symbol);
}

/* The let or let* form whose rest is code (a step that computes its values
 * by fx keeps that rest); null for any other code. */
static zv_pointer let_form_running(zv_scheme *sc, zv_pointer code, zv_pointer cur) {
  if (!is_pair(code) || !is_pair(car(code)) || is_optimized(code) || is_syntactic_pair(code)) return nullptr;
  zv_pointer parent = nullptr;
  zv_pointer form = owner_in_trees(sc, code, cur, &parent, nullptr);
  return (form && cdr(form) == code && is_let_form(sc, form)) ? form : nullptr;
}

zv_pointer unbound_variable_error(zv_scheme *sc, zv_pointer sym, zv_pointer operand_of) {
  if (operand_of || !read_alone_by_general_path(sc, sym)) return unbound_variable_named(sc, sym, operand_of);
  /* the message is found as the general path finds it */
  zv_pointer rest = sc->code;
  sc->code = sym;
  zv_pointer value = unbound_variable_named(sc, sym, nullptr);
  sc->code = rest;
  return value;
}

static zv_pointer unbound_variable_named(zv_scheme *sc, zv_pointer sym, zv_pointer operand_of) {
  if (zv_pointer call = operand_of ? operand_of : call_reading(sc, sym))
    return zv_error(sc, sc->unbound_variable_symbol,
                    set_elist_3(sc, text(sc, "unbound variable ~S in ~S"), sym, call));
  if (read_as_body_form(sc, sym))
    return zv_error(sc, sc->unbound_variable_symbol, set_elist_2(sc, text(sc, "unbound variable ~S"), sym));
  if (zv_pointer form = if_branch_reading(sc, sym)) return unbound_error(sc, sym, form);
  if (zv_pointer clause = do_end_clause_testing(sc, sym)) {
    if (car(clause) == sym) return unbound_error(sc, sym, clause);
    /* a test that surely reads sym read it: each pass runs the test first */
    zv_pointer holder = nullptr, parent = nullptr;
    if (fx_read_named(sc, sym, car(clause), &holder, &parent)) return unbound_error(sc, sym, holder, parent);
  }
  if (zv_pointer binding = let_temporarily_binding_reading(sc, sym)) return unbound_error(sc, sym, binding);
  {
    zv_pointer parent = nullptr;
    if (zv_pointer read = do_step_reading(sc, sym, &parent)) return unbound_error(sc, sym, read, parent);
    if (zv_pointer read = dox_step_reading(sc, sym, &parent)) return unbound_error(sc, sym, read, parent);
  }
  zv_pointer cond = nullptr;
  if (zv_pointer read = cond_clause_reading(sc, sym, &cond)) return unbound_error(sc, sym, read, cond);
  if (is_pair(sc->code) && car(sc->code) == sym) {
    zv_pointer parent = nullptr;
    if (zv_pointer call = call_of_arguments(sc, sc->code, &parent)) return unbound_error(sc, sym, call, parent);
  }
  zv_pointer cur = recent_form_holding(sc, sym);
  if (zv_pointer binding = let_temporarily_set_reading(sc, sym, cur)) return unbound_error(sc, sym, binding);
  /* A symbol evaluated alone under a frame that waits for a form holding it:
   * that form names the read, unless the recorded form lies inside it (a
   * first run records the subforms as it starts them) or elsewhere (a
   * function called from the form recorded its own body). The read runs in
   * the frame's own let when no function called from the form read it: a
   * recorded form elsewhere is then the body of a call that has returned.
   * A do step that is sym itself is the read, whatever its variable's
   * initial value recorded. */
  if (sc->code == sym) {
    zv_pointer parent = nullptr;
    bool alone = false;
    if (zv_pointer form = awaited_form(sc, sym, cur, &parent, &alone))
      if (is_pair(form) && form != cur && zv_tree_memq(sc, sym, form) &&
          (alone || !cur || within(form, cur) ||
           (sc->stack_end[1 - FRAME_WORDS] == sc->curlet && !within(cur, form))))
        return parent ? unbound_error(sc, sym, form, parent) : unbound_in(sc, sym, form);
  }
  /* A form run whole by fx evaluators, not enclosing the newest recorded
   * form that holds sym: the occurrence read is found by its evaluation order.
   * A closure call (f p a) reads a with the callee in code, the call in args. */
  zv_pointer code = sc->code;
  if ((sc->cur_op == OP_CLOSURE_PA_1 || sc->cur_op == OP_SAFE_CLOSURE_PA_1) && is_pair(sc->args)) code = sc->args;
  /* A call step resumed after the first operands were computed computes the
   * rest itself: the read lies in a later operand, and a recorded form among
   * the computed ones has finished. */
  int32_t done = resumed_operands(sc->cur_op);
  if (zv_pointer call = collecting_call(sc, code, &done)) code = call;
  if (done > 0 && is_pair(code) && is_optimized(code)) {
    bool finished = cur && within_operands(cur, code, done);
    if (!cur || finished || within(code, cur)) {
      zv_pointer holder = nullptr, parent = nullptr;
      if (fx_read_named(sc, sym, code, &holder, &parent, done)) return unbound_error(sc, sym, holder, parent);
      if (finished) cur = nullptr;
    }
  }
  /* a let step computes its bindings' values by fx with code at the let or its rest */
  zv_pointer whole = let_form_running(sc, code, cur);
  if (!whole) whole = code;
  if (is_pair(whole) && (is_optimized(whole) || is_let_form(sc, whole)) && zv_tree_memq(sc, sym, whole) &&
      !(cur && cur != whole && within(cur, whole))) {
    zv_pointer holder = nullptr, parent = nullptr;
    if (fx_read_named(sc, sym, whole, &holder, &parent)) return unbound_error(sc, sym, holder, parent);
  }
  /* A step that computes an optimized call's operands itself has the call
   * in code: it is the form that reads sym unless the newest recorded form
   * holding sym lies inside it (a nested call read sym). */
  if (is_pair(code) && is_optimized(code) && !(is_symbol(car(code)) && has_flag(car(code), T_SYNTACTIC)) &&
      among(sym, cdr(code)) && !(cur && within(cur, code))) {
    /* an operand before it that surely reads sym read it first */
    int budget = 100000;
    for (zv_pointer p = cdr(code); is_pair(p) && car(p) != sym && --budget > 0; p = cdr(p))
      if (is_pair(car(p)))
        if (zv_pointer reader = sure_reader(sc, sym, car(p), 0, &budget)) return unbound_in(sc, sym, reader, code);
    return unbound_error(sc, sym, code);
  }
  /* A step that runs a form holding sym has it in code: it is nearer the
   * read than a recorded form that encloses it (a later run records only the
   * body form). */
  if (cur && is_pair(code) && code != cur && zv_tree_memq(sc, sym, code) && within(code, cur))
    return unbound_in(sc, sym, code, cur);
  if (!cur) cur = do_form_running(sc, sym);
  if (!cur && sc->code == sym) cur = running_body_form(sc, sym);
  if (cur) return unbound_in(sc, sym, cur);
  if (is_pair(sc->code) && zv_tree_memq(sc, sym, sc->code)) {
    zv_pointer parent = nullptr, tree = nullptr; /* code may be the rest of a form (a do's result forms) */
    if (!owner_in_trees(sc, sc->code, nullptr, &parent, &tree)) tree = running_body_holding(sc, sc->code);
    return unbound_in(sc, sym, sc->code, tree, false);
  }
  zv_int len = symbol_name_length(sym);
  if (len > 1 && symbol_name(sym)[len - 1] == ',') {
    zv_pointer plain = symbol_table_find(sc, symbol_name(sym), len - 1);
    if (plain && lookup(sc, plain))
      return zv_error(sc, sc->unbound_variable_symbol,
                      set_elist_2(sc, text(sc, "unbound variable ~S (perhaps a stray comma?)"), sym));
  }
  return zv_error(sc, sc->unbound_variable_symbol, set_elist_2(sc, text(sc, "unbound variable ~S"), sym));
}

/* ---- libraries ---- */

zv_pointer loaded_library(zv_scheme *sc, const char *file) {
  zv_pointer libs = (sc->libraries_symbol && is_slot(global_slot(sc->libraries_symbol)))
                        ? slot_value(global_slot(sc->libraries_symbol))
                        : sc->nil;
  size_t len = strlen(file);
  for (zv_pointer p = libs; is_pair(p); p = cdr(p)) {
    zv_pointer entry = car(p);
    if (is_pair(entry) && is_string(car(entry)) && size_t(string_length(car(entry))) == len &&
        memcmp(string_value(car(entry)), file, len) == 0)
      return cdr(entry);
  }
  return sc->nil;
}

/* ---- the fallbacks ---- */

/* Built-in autoload: loads the library file of sym's name, once. */
static zv_pointer autoload_from_names(zv_scheme *sc, zv_pointer sym) {
  bool already = false;
  const char *file = find_autoload_name(sc, sym, &already, true);
  zv_pointer lib = sc->nil;
  if (file && !already) {
    lib = loaded_library(sc, file);
    if (!is_let(lib)) {
      if (is_pair(hook_function_list(sc, sc->autoload_hook))) {
        sc->temp6 = make_string_with_length(sc, file, zv_int(strlen(file)));
        zv_apply_function(sc, sc->autoload_hook, error_list_2(sc, sym, sc->temp6));
        sc->temp6 = sc->nil;
      }
      lib = zv_load(sc, file);
    }
  }
  zv_pointer result = zv_symbol_value(sc, sym);
  if (result == sc->undefined && is_let(lib)) {
    result = zv_symbol_local_value(sc, sym, lib);
    if (result != sc->undefined) zv_define(sc, sc->nil, sym, result);
  }
  return result;
}

/* The autoload table filled by `autoload`: a closure to call, or a file. */
static zv_pointer autoload_from_table(zv_scheme *sc, zv_pointer sym) {
  zv_pointer val = zv_hash_table_ref(sc, sc->autoload_table, sym);
  bool hook = is_pair(hook_function_list(sc, sc->autoload_hook));
  if (is_any_closure(val)) {
    if (hook) zv_apply_function(sc, sc->autoload_hook, error_list_2(sc, sym, val));
    bool old = sc->gc_off;
    sc->gc_off = true;
    zv_pointer args = cons(sc, sc->curlet, sc->nil);
    sc->gc_off = old;
    zv_call(sc, val, args);
  } else if (is_string(val)) {
    if (hook) zv_apply_function(sc, sc->autoload_hook, error_list_2(sc, sym, val));
    zv_load(sc, string_value(val));
  }
  return zv_symbol_value(sc, sym);
}

/* The hook's own call: it sees () as the hook and records no history. */
static zv_pointer call_unbound_variable_hook(zv_scheme *sc, zv_pointer sym) {
  zv_pointer hook = sc->unbound_variable_hook;
  running_hook.history = zv_set_history_enabled(sc, false);
  running_hook.hook = hook;
  running_hook.sc = sc;
  set_car(sc->z2_1, hook);
  sc->unbound_variable_hook = sc->nil;
  bool old = sc->gc_off;
  sc->gc_off = true;
  zv_pointer args = cons(sc, sym, sc->nil);
  sc->gc_off = old;
  zv_pointer result = zv_call(sc, hook, args);
  restore_unbound_variable_hook(sc);
  return result;
}

zv_pointer unbound_variable(zv_scheme *sc, zv_pointer sym, zv_pointer call) {
  zv_pointer e = sc->curlet;
  if (e && is_let(e) && has_methods(e) && has_flag(e, T_LET_REF_FALLBACK)) {
    zv_pointer f = find_method(sc, e, sc->let_ref_fallback_symbol);
    if (f != sc->undefined) return apply_method_function(sc, f, error_list_2(sc, e, sym));
  }
  if (sym == sc->unquote_symbol) {
    zv_pointer cur = (sc->cur_code && is_pair(sc->cur_code)) ? current_code(sc) : sc->nil;
    return zv_error(sc, sc->syntax_error_symbol,
                    set_elist_2(sc, text(sc, "unquote (',') occurred outside quasiquote: ~S"), cur));
  }
  if (symbol_name_length(sym) == 2 && memcmp(symbol_name(sym), "|#", 2) == 0)
    return read_error_1(sc, "unmatched |#", false);

  bool have_table = sc->autoload_table && is_hash_table(sc->autoload_table);
  bool have_hook = hook_is_active(sc, sc->unbound_variable_hook);
  if (!sc->autoload_names && !have_table && !have_hook) return unbound_variable_error(sc, sym, call);

  /* The registers, kept from the collector while the attempts run. */
  zv_pointer saved_code = sc->code, saved_args = sc->args ? sc->args : sc->nil, saved_value = sc->value;
  zv_pointer saved_curlet = sc->curlet, saved_x = sc->x, saved_z = sc->z;
  {
    zv_pointer cur = (sc->cur_code && is_pair(sc->cur_code)) ? current_code(sc) : sc->nil;
    bool old = sc->gc_off;
    sc->gc_off = true;
    zv_pointer lst = sc->nil;
    for (zv_pointer p : {saved_z, saved_x, cur, saved_curlet, saved_value, saved_args, saved_code})
      lst = cons(sc, p ? p : sc->nil, lst);
    sc->temp7 = lst;
    sc->gc_off = old;
  }

  zv_pointer result = sc->undefined;
  if (sc->is_autoloading && sc->autoload_names) result = autoload_from_names(sc, sym);
  if (result == sc->undefined && sc->is_autoloading && have_table) result = autoload_from_table(sc, sym);
  if (result == sc->undefined && hook_is_active(sc, sc->unbound_variable_hook))
    result = call_unbound_variable_hook(sc, sym);

  sc->value = saved_value;
  sc->code = saved_code;
  sc->curlet = saved_curlet;
  sc->args = saved_args;
  sc->x = saved_x;
  sc->z = saved_z;
  sc->temp7 = sc->nil;
  if (result != sc->undefined && result != sc->unspecified) return result;
  return unbound_variable_error(sc, sym, call);
}
