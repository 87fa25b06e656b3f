/* Do-loop safety analysis (see safety.h). */
#include "optimizer/do_loops/safety.h"

#include <vector>

#include "core/cell.h"
#include "core/lets.h"
#include "core/opcodes.h"
#include "data/lists.h"
#include "eval/c_functions.h"
#include "eval/eval_internal.h"

// The comparison is by identity and looks at two positions, not inside nested expressions. With
// var i, (vector-set! v 0 i) gives false because its last element is i, while (vector-set! v 0 (+
// i 1)) gives true. The walk to the last pair needs a list that ends.
bool safe_stepper_expr(zv_pointer expr, zv_pointer var) {
  if (!is_pair(expr) || !is_pair(cdr(expr))) return true;
  if (cadr(expr) == var) return false;
  zv_pointer p = expr;
  while (is_pair(cdr(p))) p = cdr(p);
  return car(p) != var;
}

namespace {

/* sym occurs in tree (quoted data too). */
bool tree_mentions(zv_pointer sym, zv_pointer tree) {
  for (; is_pair(tree); tree = cdr(tree))
    if (tree_mentions(sym, car(tree))) return true;
  // When the loop stops, tree is the list's tail, so this catches the symbol after a dot as well
  // as a bare symbol passed in directly.
  return tree == sym;
}

/* sym occurs in tree outside quoted forms. */
bool tree_mentions_unquoted(zv_scheme *sc, zv_pointer sym, zv_pointer tree) {
  if (tree == sym) return true;
  if (!is_pair(tree) || (car(tree) == sc->quote_symbol && quote_is_the_syntax(sc))) return false;
  for (; is_pair(tree); tree = cdr(tree))
    if (tree_mentions_unquoted(sc, sym, car(tree))) return true;
  return tree == sym;
}

// One recursive walk over a loop body. form sends syntax to syntax_form and other calls to
// call_form, which hand their subforms back to body, and the first false ends the walk as unsafe.
// has_set is a separate, weaker result: the body may still be safe, but something in it was stored
// or assigned.
struct scan {
  zv_scheme *sc;
  zv_pointer stepper, var_list, test;
  bool *has_set;
  std::vector<zv_pointer> bound; /* names bound inside the body, innermost last */

  // upto limits the search to the oldest names in bound, so a caller can ignore names that its own
  // form has just added.
  bool is_bound(zv_pointer sym, size_t upto) const {
    if (direct_memq(sym, var_list)) return true;
    for (size_t i = 0; i < upto; i++)
      if (bound[i] == sym) return true;
    return false;
  }
  bool is_bound(zv_pointer sym) const { return is_bound(sym, bound.size()); }
  void note_set() {
    if (has_set) *has_set = true;
  }

  bool body(zv_pointer forms);
  bool form(zv_pointer f);
  bool syntax_form(zv_pointer f, opcode_t op);
  bool let_form(zv_pointer f, bool sequential);
  bool do_form(zv_pointer f);
  bool set_form(zv_pointer f);
  bool call_form(zv_pointer f);
};

bool scan::body(zv_pointer forms) {
  for (zv_pointer p = forms; is_pair(p); p = cdr(p))
    if (!form(car(p))) return false;
  return true;
}

// Atoms pass, the stepper itself included, since reading it is harmless here; storing it is judged
// by the set! or call around it. A head that is itself an expression, such as ((f) x), is refused.
bool scan::form(zv_pointer f) {
  if (!is_pair(f)) return true;
  zv_pointer x = car(f);
  if (!is_symbol(x) && !((type(x) == T_C_FUNCTION || type(x) == T_C_RST_NO_REQ_FUNCTION) && is_safe_procedure(x)))
    return false;
  if (is_symbol(x) && low_type_bits(x) == (T_SYMBOL | T_SYNTACTIC)) {
    zv_pointer syn = global_value(sc, x);
    return type(syn) == T_SYNTAX && syntax_form(f, syntax_opcode(syn));
  }
  return call_form(f);
}

/* Binding forms: each name is added for the rest of the form; a let or
 * letrec may not bind a name bound around it or earlier in it, a let* or
 * letrec* a name bound around it. Inside, the stepper's name may be bound
 * anew: an assignment then reaches the inner binding. */
bool scan::let_form(zv_pointer f, bool sequential) {
  // A named let fails here, because its second element is a symbol and not a binding list.
  if (!is_pair(cdr(f)) || !(is_pair(cadr(f)) || is_null(cadr(f))) || !is_pair(cddr(f))) return false;
  // This mark serves twice: it is where bound is cut back at the end, and what a let* checks
  // against. In ((x 1) (x 2)) the second x is found among bound.size() names, so a let is refused,
  // but not among the first outer names, so a let* goes on.
  size_t outer = bound.size();
  bool safe = true;
  for (zv_pointer b = cadr(f); is_pair(b) && safe; b = cdr(b)) {
    zv_pointer binding = car(b);
    if (!is_pair(binding) || !is_symbol(car(binding)) || is_keyword(car(binding))) safe = false;
    else if (is_bound(car(binding), sequential ? outer : bound.size())) safe = false;
    else bound.push_back(car(binding));
  }
  safe = safe && body(cddr(f));
  bound.resize(outer);
  return safe;
}

bool scan::do_form(zv_pointer f) {
  if (!is_pair(cdr(f)) || !is_pair(cddr(f))) return false;
  size_t outer = bound.size();
  bool safe = true;
  // Unlike let_form, this refuses an inner loop that reuses the stepper's name.
  for (zv_pointer v = cadr(f); is_pair(v) && safe; v = cdr(v)) {
    zv_pointer entry = car(v);
    if (!is_pair(entry) || car(entry) == stepper || is_bound(car(entry))) safe = false;
    else {
      bound.push_back(car(entry));
      if (is_pair(cdr(entry))) safe = body(cdr(entry));
    }
  }
  // The end clause is walked as a list of forms, so its test and its results are both examined.
  // The inner loop may have no body.
  safe = safe && body(caddr(f)) && (!is_pair(cdddr(f)) || body(cdddr(f)));
  bound.resize(outer);
  return safe;
}

bool scan::set_form(zv_pointer f) {
  if (!is_pair(cdr(f))) return false;
  zv_pointer target = cadr(f);
  if (is_symbol(target)) {
    /* the runner's counter or its end: only the general loop sees the change */
    if (!is_bound(target)) {
      // With the end test (= i n), (set! n 5) is refused, while (set! k 5) on an outer k is
      // accepted and noted. tree_mentions also counts quoted data, which can only refuse more.
      if (target == stepper || (test && tree_mentions(target, test))) return false;
      note_set();
    }
  } else if (is_pair(target)) {
    zv_pointer head = car(target);
    if (!is_symbol(head)) return false;
    // For a target such as (v 0), the value that the head has in curlet at analysis time decides
    // whether the store is acceptable; a head with no value there is refused.
    zv_pointer v = lookup_from(sc, head, sc->curlet);
    if (!v) return false;
    bool storable = t_sequence_p[type(v)] || has_methods(v) ||
                    (is_c_function(v) && is_c_function(c_function_setter(v)) && is_safe_procedure(c_function_setter(v)));
    if (!storable) return false;
    note_set();
  } else
    return false;
  // (set! x i) fails the last test because it would store the counter itself; (set! x (+ i 1))
  // passes it.
  return body(cddr(f)) && safe_stepper_expr(f, stepper);
}

bool scan::call_form(zv_pointer f) {
  // Safety relies on the optimizer's classification, so a call must already carry it before this
  // analysis runs. The arguments are walked as forms too, which puts the same demand on nested
  // calls.
  if (low_type_bits(f) != OPTIMIZED_PAIR_SFLAG || optimize_op(f) == OP_UNKNOWN_NP) return false;
  if (!body(cdr(f))) return false;
  zv_pointer x = car(f);
  if (!is_symbol(x) || !has_flag(x, T_SETTER)) return true;
  /* a setter called without arguments stores nothing when it only makes a
   * new object; the forms after it are examined as usual */
  if (!is_pair(cdr(f)))
    return x == sc->vector_symbol || x == sc->list_symbol || x == sc->string_symbol;
  // A store into something bound inside the body is not noted. For an outer v, (vector-set! v i 0)
  // is not noted either, as i is just an index, but (vector-set! v 0 (+ i 1)) is, because its
  // value is computed from the stepper. (hash-table-set! h i 0) is noted because the key would be
  // kept in the table. A setter call without exactly three arguments is noted whatever they are.
  if (!is_bound(cadr(f))) {
    zv_pointer args = cdr(f);
    bool three = is_pair(cdr(args)) && is_pair(cddr(args)) && is_null(cdddr(args));
    zv_pointer third = three ? car(cddr(args)) : sc->nil;
    if (cadr(f) == stepper || !three || (x == sc->hash_table_set_symbol && caddr(f) == stepper) ||
        third == stepper || (is_pair(third) && tree_mentions_unquoted(sc, stepper, third)))
      note_set();
  }
  // This holds for local containers too: (vector-set! v 0 i) is unsafe wherever v is bound.
  return body(cddr(f)) && safe_stepper_expr(f, stepper);
}

bool scan::syntax_form(zv_pointer f, opcode_t op) {
  switch (op) {
  case OP_QUOTE:
    return is_pair(cdr(f)) && is_null(cddr(f));
  case OP_BEGIN: case OP_IF: case OP_WHEN: case OP_UNLESS: case OP_AND: case OP_OR: case OP_WITH_BAFFLE:
    return body(cdr(f));
  case OP_LET: case OP_LETREC:
    return let_form(f, false);
  case OP_LET_STAR: case OP_LETREC_STAR:
    return let_form(f, true);
  case OP_DO:
    return do_form(f);
  case OP_SET:
    return set_form(f);
  case OP_LET_TEMPORARILY:
    if (!is_pair(cdr(f)) || !is_pair(cadr(f)) || !is_pair(cddr(f))) return false;
    for (zv_pointer b = cadr(f); is_pair(b); b = cdr(b))
      if (!is_pair(car(b)) || !is_pair(cdar(b)) || !body(cdar(b))) return false;
    return body(cddr(f));
  case OP_COND:
    // A clause is walked as a list of forms, test first; symbols such as else and => pass as
    // atoms.
    for (zv_pointer c = cdr(f); is_pair(c); c = cdr(c))
      if (!body(car(c))) return false;
    return true;
  case OP_CASE:
    if (!is_pair(cdr(f)) || !body(cadr(f))) return false;
    // The key list of a clause is skipped because it is data: walked as a form, (1 2) would be
    // refused for its head.
    for (zv_pointer c = cddr(f); is_pair(c); c = cdr(c))
      if (!is_pair(car(c)) || !body(cdar(c))) return false;
    return true;
  default: /* with-let (its body can assign the stepper through the let it names), lambda, define ... */
    return false;
  }
}

} // namespace

// sc->code must hold the do form being analysed when this is called. Its end test stays the
// reference for the entire walk, inner do loops included. *has_set may already be true when a
// later form makes the result false.
bool do_is_safe(zv_scheme *sc, zv_pointer body, zv_pointer stepper, zv_pointer var_list, bool *has_set) {
  zv_pointer code = sc->code, test = nullptr;
  if (is_pair(code) && is_pair(cdr(code)) && is_pair(cddr(code)) && is_pair(caddr(code)) && is_pair(car(caddr(code))))
    test = car(caddr(code));
  scan s{sc, stepper, var_list, test, has_set, {}};
  return s.body(body);
}
