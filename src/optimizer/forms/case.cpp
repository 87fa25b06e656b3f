/* case by shape: the choice among case's specialised operations, made after
 * its checker has validated the form, and the steps of those operations. */
#include "optimizer/forms/case.h"

#include "core/cell.h"
#include "core/constants.h"
#include "core/lets.h"
#include "core/stacks.h"
#include "core/symbols.h"
#include "data/equal.h"
#include "data/lists.h"
#include "data/numbers.h"
#include "eval/eval_internal.h"
#include "eval/values.h"
#include "eval/forms.h"
#include "eval/forms_more.h"
#include "optimizer/fx/fx_selection.h"
#include "optimizer/fx/fx_tree.h"
#include "optimizer/hooks.h"
#include "optimizer/sites/optimize.h"
#include "optimizer/values_decision.h"

static inline goto_t unspecified(zv_scheme *sc) {
  sc->value = sc->unspecified;
  return goto_start;
}

/* ---- choosing ---- */

/* What the walk over the clauses learns. */
struct case_shape {
  // Each flag starts at the value that allows the narrowest operation, and the walk only ever
  // moves it the other way, so clause order does not change the final shape.
  bool keys_simple = true, keys_single = true, bodies_simple = true, use_fx = true, has_else = false, has_feed = false;
  int key_type = -1; /* the common type of the keys; NUM_TYPES when mixed */
};

// Needs a clause whose key part is a pair; case_choice sends the other kind to case_else_shape.
// The state builds up across clauses: keys (1 2) then (a) leave key_type at T_INTEGER, then at
// NUM_TYPES, which no later key can undo.
static void case_keys_shape(zv_pointer clause, case_shape *s) {
  zv_pointer keys = car(clause), k = keys;
  for (; is_pair(k); k = cdr(k)) {
    zv_pointer key = car(k);
    if (!t_simple_p[type(key)]) s->keys_simple = false;
    if (s->key_type < 0)
      s->key_type = type(key);
    else if (s->key_type != int(type(key)))
      s->key_type = NUM_TYPES;
    // The flag sits on the symbol itself, so it is shared by all case forms. op_case_s_g reads it
    // to turn away a selector that is no key without scanning the clauses.
    if (is_symbol(key) && s->key_type == T_SYMBOL) set_flag(key, T_CASE_KEY);
  }
  if (is_pair(cdr(keys))) s->keys_single = false;
}

/* The else clause (keys is not a pair) at x. */
static void case_else_shape(zv_scheme *sc, zv_pointer code, zv_pointer x, case_shape *s) {
  zv_pointer clause = car(x), results = cdr(clause);
  s->has_else = true;
  if (!is_pair(results)) {
    set_opt3(code, sc->nil); /* an else clause without results gives the selector */
    return;
  }
  if (is_pair(cdr(results))) {
    set_opt3(code, results);
    s->bodies_simple = false;
    return;
  }
  // The single-result steps evaluate opt3 as one expression, while case_e_g_1 hands it to
  // case_results as a list. The flags cover just the clauses walked so far, so this relies on else
  // coming last.
  set_opt3(code, (s->bodies_simple && s->keys_single) ? car(results) : results);
  set_opt1(x, car(results));
}

/* The operation by the shape; A when the selector has an fx function. */
static opcode_t case_op(zv_pointer code, const case_shape &s, bool a, zv_scheme *sc) {
  if (s.has_feed || !s.bodies_simple || !s.keys_single) {
    if (!s.keys_simple) return a ? OP_CASE_A_G_G : OP_CASE_P_G_G;
    // Replaces the #<unspecified> set by case_choice with the marker that case_e_g_1 tests for a
    // missing else clause.
    if (!s.has_else) set_opt3(code, sc->unused);
    if (!a) return OP_CASE_P_E_G;
    return (s.key_type == T_SYMBOL) ? OP_CASE_A_S_G : OP_CASE_A_E_G;
  }
  if (s.keys_simple) return a ? OP_CASE_A_E_S : OP_CASE_P_E_S;
  // Integer keys reach this point only when their type is not in t_simple_p, so they are compared
  // by value rather than by identity.
  if (s.key_type == T_INTEGER) return a ? OP_CASE_A_I_S : OP_CASE_P_I_S;
  return a ? OP_CASE_A_G_S : OP_CASE_P_G_S;
}

/* The whole-form fx operation of an A shape with fx results and an else clause. */
static opcode_t case_all_fx_op(opcode_t op) {
  switch (op) {
  case OP_CASE_A_E_S: return OP_CASE_A_E_S_A;
  case OP_CASE_A_I_S: return OP_CASE_A_I_S_A;
  case OP_CASE_A_G_S: return OP_CASE_A_G_S_A;
  case OP_CASE_A_S_G: return OP_CASE_A_S_G_A;
  default: return op;
  }
}

// Walks the clauses twice: the first pass settles the shape, and the second stores keys and
// results in the layout that shape's steps read.
void case_choice(zv_scheme *sc, zv_pointer form, opcode_t general) {
  zv_pointer code = cdr(form), clauses = cdr(code);
  // Stands for "no else clause" in case_else_result; it must precede the walk, where an else
  // clause overwrites it.
  set_opt3(code, sc->unspecified);

  case_shape s;
  zv_pointer x = clauses;
  for (; is_pair(x); x = cdr(x)) {
    zv_pointer clause = car(x);
    zv_pointer results = cdr(clause);
    if (!is_pair(results) || !is_null(cdr(results))) s.bodies_simple = false;
    if (s.use_fx && !is_all_fxable(sc, results)) s.use_fx = false;
    if (!is_pair(car(clause)))
      case_else_shape(sc, code, x, &s);
    else
      case_keys_shape(clause, &s);
    if (is_pair(results) && is_undefined_feed_to(sc, car(results))) s.has_feed = true;
  }

  for (x = clauses; is_pair(x); x = cdr(x)) {
    zv_pointer clause = car(x);
    if (s.keys_single && s.bodies_simple) {
      // For ((3) x), opt2 becomes 3 and opt1 becomes x. An else clause keeps its bare symbol in
      // opt2, so the steps must cope with a key that is not of the common type.
      set_opt2(x, is_pair(car(clause)) ? caar(clause) : car(clause));
      set_opt1(x, cadr(clause));
    } else {
      set_opt2(x, car(clause));
      if (is_pair(car(clause)) && is_pair(cdr(clause))) set_opt1(x, cadr(clause));
    }
  }
  zv_function f = is_fxable(sc, car(code)) ? fx_choose(sc, code, sc->curlet, let_symbol_is_safe) : nullptr;
  opcode_t op = case_op(code, s, f != nullptr, sc);
  if (f) {
    set_fx_proc(code, f);
    if (has_flag(clauses, T_FX_TREEABLE) && curlet_has_slots(sc)) fx_curlet_tree_in(sc, code);
  }
  opcode_t all_fx = case_all_fx_op(op);
  // An unchanged all_fx means the shape has no whole-form operation, as with OP_CASE_A_E_G.
  if (!s.has_feed && s.use_fx && s.has_else && all_fx != op && may_store_op(all_fx)) {
    op = all_fx;
    zv_pointer last = nullptr;
    for (x = clauses; is_pair(x); x = cdr(x)) {
      last = cdar(x);
      fx_annotate_args(sc, last, sc->curlet);
      if (has_flag(clauses, T_FX_TREEABLE) && curlet_has_slots(sc)) fx_curlet_tree(sc, last);
    }
    // The loop ends on the else clause, so opt3 now holds its result list, in place of the bare
    // expression that a single-result shape had there.
    set_opt3(code, last);
  }
  install_form_op(sc, form, op, general);

}

/* ---- steps ---- */

/* The else result of a single-result form: evaluated, or #<unspecified>
 * without an else clause. */
static inline goto_t case_else_result(zv_scheme *sc) {
  zv_pointer e = opt3(cdr(sc->code));
  if (e == sc->unspecified) return unspecified(sc);
  sc->code = e;
  return goto_eval;
}

void op_case_a(zv_scheme *sc) { sc->value = case_operand_key(sc, fx_call(sc, cdr(sc->code))); }

// The type test skips the scan when identity could not match. A selector that is the symbol else
// matches the else clause's opt2, which gives the same expression as opt3.
goto_t op_case_e_s(zv_scheme *sc) {
  zv_pointer v = sc->value;
  if (t_simple_p[type(v)])
    for (zv_pointer p = cddr(sc->code); is_pair(p); p = cdr(p))
      if (opt2(p) == v) {
        sc->code = opt1(p);
        return goto_eval;
      }
  return case_else_result(sc);
}

goto_t op_case_g_s(zv_scheme *sc) {
  zv_pointer v = sc->value;
  for (zv_pointer p = cddr(sc->code); is_pair(p); p = cdr(p))
    if (zv_is_eqv(sc, opt2(p), v)) {
      sc->code = opt1(p);
      return goto_eval;
    }
  return case_else_result(sc);
}

goto_t op_case_i_s(zv_scheme *sc) {
  zv_pointer v = sc->value;
  if (is_integer(v)) {
    zv_int i = integer(v);
    // The is_integer test on opt2 keeps integer() from being applied to the else clause's symbol.
    for (zv_pointer p = cddr(sc->code); is_pair(p); p = cdr(p))
      if (is_integer(opt2(p)) && integer(opt2(p)) == i) {
        sc->code = opt1(p);
        return goto_eval;
      }
  }
  return case_else_result(sc);
}

/* Keys compared by identity, tried only when ok (the selector can match a key). */
static goto_t case_e_g_1(zv_scheme *sc, bool ok) {
  zv_pointer v = sc->value;
  if (ok) {
    for (zv_pointer p = cddr(sc->code); is_pair(p); p = cdr(p)) {
      zv_pointer keys = opt2(p);
      // Reaching a non-pair opt2 means the else clause, so opt3 is needed only when the scan is
      // skipped.
      if (!is_pair(keys)) return case_results(sc, cdar(p));
      for (; is_pair(keys); keys = cdr(keys))
        if (car(keys) == v) return case_results(sc, cdar(p));
    }
    return unspecified(sc);
  }
  zv_pointer e = opt3(cdr(sc->code));
  if (e == sc->unused) return unspecified(sc);
  return case_results(sc, e);
}

goto_t op_case_e_g(zv_scheme *sc) { return case_e_g_1(sc, t_simple_p[type(sc->value)]); }
// A set flag may come from another case form, so it only permits the scan; the identity comparison
// still decides.
goto_t op_case_s_g(zv_scheme *sc) {
  return case_e_g_1(sc, is_symbol(sc->value) && has_flag(sc->value, T_CASE_KEY));
}

