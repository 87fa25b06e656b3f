/* The tail-call recognizer: decides whether a function's only body form
 * calls the function itself only in tail position, in one of the shapes
 * that the loop runs (and/or, if, nested if, when, cond), stores the
 * shape's code in the form and gives its tests, results and arguments their
 * fx functions. It allocates nothing and raises no error. */
#include "optimizer/fx/fx_tree.h"
#include "optimizer/sites/optimize.h"
#include "optimizer/tail_calls/tail_calls.h"

#include <initializer_list>

#include "core/lets.h"
#include "core/symbols.h"
#include "data/lists.h"
#include "eval/eval_internal.h"
#include "eval/forms.h"
#include "optimizer/families.h"
#include "optimizer/fx/fx_choose_calls.h"
#include "optimizer/fx/fx_selection.h"
#include "optimizer/hooks.h"
#include "optimizer/annotation.h"
#include "optimizer/values_decision.h"

namespace {

struct tc_ctx {
  zv_scheme *sc;
  zv_pointer name, args;
  zv_int vars;
  zv_pointer p1, p2, p3; /* the first three parameter names, null when missing */
  zv_int count;          /* occurrences of name in the form */
};

/* The safe C calls are walked no further; calls of closures, of unsafe C
 * functions, applications, macros and the loop codes are not safe. */
bool walk_fxable(zv_pointer tree) {
  for (zv_pointer p = cdr(tree); is_pair(p); p = cdr(p)) {
    zv_pointer x = car(p);
    if (!is_pair(x) || !is_optimized(x)) continue;
    opcode_t op = optimize_op(x);
    if (op >= OP_SAFE_C_NC && op <= HOP_SAFE_C_P) return true;
    if ((op >= OP_THUNK && op <= OP_DEFINE1) || op >= OP_TC_AND_A_OR_A_LA) return false;
    if (!walk_fxable(x)) return false;
  }
  return true;
}

bool is_safe_fxable(zv_scheme *sc, zv_pointer p) {
  if (!is_pair(p)) return is_fxable(sc, p);
  if (is_optimized(p) && fx_function(optimize_op(p))) return walk_fxable(p);
  return is_fxable(sc, p); /* a quoted datum */
}

/* A test, result or argument the loop computes by its fx function, taking
 * its value as one value (see is_fxable_value). */
bool fxable(const tc_ctx &c, zv_pointer p) { return is_fxable_value(c.sc, p); }

/* The arguments of a self call are walked as those of a call of an unknown
 * function, so their safe C calls keep their checked forms. A call whose
 * head has only ever had its one global binding may run unchecked, as the
 * same call elsewhere in the body does; nested safe C calls likewise. */
void unchecked_safe_calls(zv_pointer x) {
  if (!is_pair(x) || !is_optimized(x)) return;
  opcode_t op = optimize_op(x);
  if (op < OP_SAFE_C_NC || op > HOP_SAFE_C_P) return;
  for (zv_pointer p = cdr(x); is_pair(p); p = cdr(p)) unchecked_safe_calls(car(p));
  zv_pointer head = car(x);
  if (op_has_twin(op) && !is_hop_twin(op) && is_symbol(head) && has_flag(head, T_GLOBAL) && symbol_ctr(head) == 1 &&
      may_store_op(opcode_t(op | 1)))
    set_optimize_op(x, opcode_t(op | 1));
}

/* A self call of exactly k arguments: the first fx-able, the others safely so.
 * An argument may give several values (a host's C function, a method, a
 * closure): they come back handed on, and the loop's look around applies
 * the call to them spliced, as the general path does, so the loop keeps
 * them rather than refusing the call. */
bool is_self_call(const tc_ctx &c, zv_pointer x, zv_int k) {
  if (!is_pair(x) || car(x) != c.name) return false;
  zv_pointer end;
  if (proper_list_length_with_end(cdr(x), &end) != k || !is_null(end) || k < 1) return false;
  for (zv_pointer p = cdr(x); is_pair(p); p = cdr(p)) unchecked_safe_calls(car(p));
  if (!is_fxable(c.sc, cadr(x))) return false;
  for (zv_pointer p = cddr(x); is_pair(p); p = cdr(p))
    if (!is_safe_fxable(c.sc, car(p))) return false;
  return true;
}

bool headed_by(zv_pointer x, zv_pointer sym) { return is_pair(x) && car(x) == sym; }

zv_int length_of(zv_pointer x) {
  zv_pointer end;
  zv_int n = proper_list_length_with_end(x, &end);
  return is_null(end) ? n : -1;
}

void annotate(const tc_ctx &c, zv_pointer holder) { fx_annotate_arg(c.sc, holder, c.args); }
void annotate_list(const tc_ctx &c, zv_pointer list) { fx_annotate_args(c.sc, list, c.args); }
bool annotated(zv_pointer holder) { return has_flag(holder, T_HAS_FX) && fx_proc(holder); }

/* Stores op in F; marked optimized only when every result is fx-computed. */
bool install(const tc_ctx &c, zv_pointer F, opcode_t op, bool all_fx) {
  /* every occurrence of the name is one of the shape's self calls */
  zv_int calls = (op == OP_TC_IF_A_Z_IF_A_L3A_L3A || op == OP_TC_COND_A_Z_A_LAA_LAA) ? 2 : 1;
  if (c.count != calls) return false;
  if (all_fx)
    set_safe_optimize_op(F, op);
  else
    set_form_op(F, op);
  fx_tree(c.sc, cdr(F), c.p1, c.p2, c.p3, false);
  return all_fx;
}

/* The let-relative rewriting of a let loop (let ((v i)) m): the init runs
 * in the call's let, whose first slots are the parameters; the parts of m
 * run in the let of v alone, whose outlet is the call's let. A parameter
 * that v shadows is not offered to the outer rules: there its name means v. */
void let_tree_init(const tc_ctx &c, zv_pointer init_holder) {
  fx_tree(c.sc, init_holder, c.p1, c.p2, c.p3, false);
}
void let_tree_body(const tc_ctx &c, zv_pointer v, zv_pointer tree) {
  fx_tree(c.sc, tree, v, nullptr, nullptr, false);
  zv_pointer o1 = c.p1 == v ? nullptr : c.p1, o2 = c.p2 == v ? nullptr : c.p2, o3 = c.p3 == v ? nullptr : c.p3;
  fx_tree_outer(c.sc, tree, o1, o2, o3, false);
}

/* Each test of a shape is annotated before the shape is installed; a shape
 * whose tests or arguments did not get an fx function is refused (the
 * annotation of a holder already known fx-able cannot fail, but a loop must
 * never meet a holder without one). */
bool all_annotated(zv_pointer list) {
  for (zv_pointer p = list; is_pair(p); p = cdr(p))
    if (!annotated(p)) return false;
  return true;
}

/* ---- and/or ---- */

/* (and a (or a (f ...))), (or a (and a (f ...))), their forms with one more
 * operand inside, (or a a (and a a (f a))) and (and a (if a z (f a))). */
bool check_and_or(const tc_ctx &c, zv_pointer F, bool *matched) {
  zv_scheme *sc = c.sc;
  zv_pointer h = car(F);
  bool is_and = (h == sc->and_symbol);
  zv_int len = length_of(F);
  if (len < 3) return false;
  zv_pointer other = is_and ? sc->or_symbol : sc->and_symbol;
  if (len == 3 && fxable(c, cadr(F))) {
    zv_pointer X = caddr(F);
    zv_int n = length_of(X);
    if (headed_by(X, other) && (n == 3 || (n == 4 && c.vars == 1)) && fxable(c, cadr(X)) &&
        (n == 3 || fxable(c, caddr(X)))) {
      zv_pointer L = (n == 3) ? caddr(X) : cadddr(X);
      if (!is_self_call(c, L, c.vars)) return false;
      opcode_t op;
      if (n == 4)
        op = is_and ? OP_TC_AND_A_OR_A_A_LA : OP_TC_OR_A_AND_A_A_LA;
      else if (c.vars == 1)
        op = is_and ? OP_TC_AND_A_OR_A_LA : OP_TC_OR_A_AND_A_LA;
      else if (c.vars == 2)
        op = is_and ? OP_TC_AND_A_OR_A_LAA : OP_TC_OR_A_AND_A_LAA;
      else
        op = is_and ? OP_TC_AND_A_OR_A_L3A : OP_TC_OR_A_AND_A_L3A;
      if (!may_store_op(op)) return false;
      annotate(c, cdr(F));
      annotate(c, cdr(X));
      if (n == 4) annotate(c, cddr(X));
      annotate_list(c, cdr(L));
      if (!annotated(cdr(F)) || !annotated(cdr(X)) || (n == 4 && !annotated(cddr(X))) || !all_annotated(cdr(L)))
        return false;
      *matched = true;
      return install(c, F, op, true);
    }
    /* (and a (if t z (f a))) */
    if (is_and && c.vars == 1 && length_of(X) == 4 && headed_by(X, sc->if_symbol) && fxable(c, cadr(X)) &&
        tree_count(sc, c.name, X, 0) == 1) {
      zv_pointer T = caddr(X), E = cadddr(X);
      bool call_last = is_self_call(c, E, 1);
      if (!call_last && !is_self_call(c, T, 1)) return false;
      opcode_t op = call_last ? OP_TC_AND_A_IF_A_Z_LA : OP_TC_AND_A_IF_A_LA_Z;
      if (!may_store_op(op)) return false;
      zv_pointer L = call_last ? E : T, zh = call_last ? cddr(X) : cdddr(X);
      annotate(c, cdr(F));
      annotate(c, cdr(X));
      annotate_list(c, cdr(L));
      if (!annotated(cdr(F)) || !annotated(cdr(X)) || !all_annotated(cdr(L))) return false;
      bool z_fx = fxable(c, car(zh));
      if (z_fx) annotate(c, zh);
      *matched = true;
      return install(c, F, op, z_fx && annotated(zh));
    }
    return false;
  }
  /* (or a1 a2 (and b1 b2 (f a))) */
  if (!is_and && len == 4 && c.vars == 1 && fxable(c, cadr(F)) && fxable(c, caddr(F))) {
    zv_pointer Y = cadddr(F);
    if (length_of(Y) != 4 || !headed_by(Y, sc->and_symbol) || !fxable(c, cadr(Y)) || !fxable(c, caddr(Y)))
      return false;
    zv_pointer L = cadddr(Y);
    if (!is_self_call(c, L, 1) || !may_store_op(OP_TC_OR_A_A_AND_A_A_LA)) return false;
    annotate(c, cdr(F));
    annotate(c, cddr(F));
    annotate(c, cdr(Y));
    annotate(c, cddr(Y));
    annotate_list(c, cdr(L));
    if (!annotated(cdr(F)) || !annotated(cddr(F)) || !annotated(cdr(Y)) || !annotated(cddr(Y)) ||
        !all_annotated(cdr(L)))
      return false;
    *matched = true;
    return install(c, F, OP_TC_OR_A_A_AND_A_A_LA, true);
  }
  return false;
}

/* (or a1 (and b1 b2 (f a b c))) or (if a1 #t (and b1 b2 (f a b c))), three parameters. */
bool check_or_if(const tc_ctx &c, zv_pointer F, bool *matched) {
  zv_scheme *sc = c.sc;
  zv_int len = length_of(F);
  zv_pointer Y;
  if (car(F) == sc->or_symbol && len == 3)
    Y = caddr(F);
  else if (car(F) == sc->if_symbol && len == 4 && caddr(F) == sc->T)
    Y = cadddr(F);
  else
    return false;
  if (!fxable(c, cadr(F)) || length_of(Y) != 4 || !headed_by(Y, sc->and_symbol) || !fxable(c, cadr(Y)) ||
      !fxable(c, caddr(Y)))
    return false;
  zv_pointer L = cadddr(Y);
  if (!is_self_call(c, L, 3) || !may_store_op(OP_TC_OR_A_AND_A_A_L3A)) return false;
  annotate(c, cdr(F));
  annotate(c, cdr(Y));
  annotate(c, cddr(Y));
  annotate_list(c, cdr(L));
  if (!annotated(cdr(F)) || !annotated(cdr(Y)) || !annotated(cddr(Y)) || !all_annotated(cdr(L))) return false;
  *matched = true;
  return install(c, F, OP_TC_OR_A_AND_A_A_L3A, true);
}

/* ---- if ---- */

bool check_if(const tc_ctx &c, zv_pointer F, bool *matched) {
  zv_scheme *sc = c.sc;
  if (length_of(F) != 4 || !fxable(c, cadr(F))) return false;
  annotate(c, cdr(F));
  if (!annotated(cdr(F))) return false;
  zv_pointer T = caddr(F), E = cadddr(F);
  static const opcode_t z_first[3] = {OP_TC_IF_A_Z_LA, OP_TC_IF_A_Z_LAA, OP_TC_IF_A_Z_L3A};
  static const opcode_t call_first[3] = {OP_TC_IF_A_LA_Z, OP_TC_IF_A_LAA_Z, OP_TC_IF_A_L3A_Z};
  bool e_call = is_self_call(c, E, c.vars);
  if (e_call || is_self_call(c, T, c.vars)) {
    if (tree_count(sc, c.name, F, 0) != 1) return false;
    opcode_t op = (e_call ? z_first : call_first)[c.vars - 1];
    if (!may_store_op(op)) return false;
    zv_pointer L = e_call ? E : T, zh = e_call ? cddr(F) : cdddr(F);
    annotate_list(c, cdr(L));
    if (!all_annotated(cdr(L))) return false;
    bool z_fx = fxable(c, car(zh));
    if (z_fx) annotate(c, zh);
    *matched = true;
    return install(c, F, op, z_fx && annotated(zh));
  }
  /* (if t1 z1 (if t2 ...)) */
  if (length_of(E) != 4 || !headed_by(E, sc->if_symbol) || !fxable(c, cadr(E))) return false;
  if (tree_count(sc, c.name, T, 0) > 0) return false;
  zv_pointer T2 = caddr(E), E2 = cadddr(E);
  opcode_t op;
  zv_pointer zh2 = nullptr; /* holder of the inner result */
  if (c.vars == 3) {
    if (!is_self_call(c, T2, 3) || !is_self_call(c, E2, 3)) return false;
    op = OP_TC_IF_A_Z_IF_A_L3A_L3A;
  } else {
    bool e2_call = is_self_call(c, E2, c.vars);
    if (!e2_call && !is_self_call(c, T2, c.vars)) return false;
    zh2 = e2_call ? cddr(E) : cdddr(E);
    if (tree_count(sc, c.name, car(zh2), 0) > 0) return false;
    if (c.vars == 1)
      op = e2_call ? OP_TC_IF_A_Z_IF_A_Z_LA : OP_TC_IF_A_Z_IF_A_LA_Z;
    else
      op = e2_call ? OP_TC_IF_A_Z_IF_A_Z_LAA : OP_TC_IF_A_Z_IF_A_LAA_Z;
  }
  if (!may_store_op(op)) return false;
  annotate(c, cdr(E));
  if (!annotated(cdr(E))) return false;
  if (c.vars == 3) {
    annotate_list(c, cdr(T2));
    annotate_list(c, cdr(E2));
    if (!all_annotated(cdr(T2)) || !all_annotated(cdr(E2))) return false;
  } else {
    zv_pointer L = (zh2 == cddr(E)) ? E2 : T2;
    annotate_list(c, cdr(L));
    if (!all_annotated(cdr(L))) return false;
  }
  bool r = fxable(c, T);
  if (r) annotate(c, cddr(F));
  if (zh2) {
    if (fxable(c, car(zh2)))
      annotate(c, zh2);
    else
      r = false;
  }
  r = r && annotated(cddr(F)) && (!zh2 || annotated(zh2));
  *matched = true;
  return install(c, F, op, r);
}

/* (if t1 z1 (let* ((x1 i1) (x2 i2) ...) (if t2 z2 (f a b)))), two
 * parameters. The loop makes one let for all the variables and refills it
 * each pass, so the shape is taken only where that let gives what the
 * let* gives: distinct names, and no init that names its own or a later
 * variable (which the let* would look up outside). A let, whose inits all
 * see the outer bindings, keeps the general path. */
bool check_if_let(const tc_ctx &c, zv_pointer F) {
  zv_scheme *sc = c.sc;
  if (c.vars != 2 || c.count != 1 || length_of(F) != 4 || !fxable(c, cadr(F))) return false;
  zv_pointer E = cadddr(F);
  if (!headed_by(E, sc->let_star_symbol) || length_of(E) != 3 || length_of(cadr(E)) < 1) return false;
  zv_pointer inner = caddr(E);
  if (!headed_by(inner, sc->if_symbol) || length_of(inner) != 4 || !fxable(c, cadr(inner))) return false;
  zv_pointer call = cadddr(inner);
  if (!is_self_call(c, call, 2)) return false;
  for (zv_pointer p = cadr(E); is_pair(p); p = cdr(p)) {
    zv_pointer b = car(p);
    if (length_of(b) != 2 || !is_symbol(car(b)) || car(b) == c.name || !is_safe_fxable(sc, cadr(b))) return false;
    for (zv_pointer q = cadr(E); q != p; q = cdr(q))
      if (caar(q) == car(b)) return false;
    if (p != cadr(E))
      for (zv_pointer q = p; is_pair(q); q = cdr(q))
        if (tree_count(sc, caar(q), cadr(b), 0) != 0) return false;
  }
  if (!may_store_op(OP_TC_IF_A_Z_LET_IF_A_Z_LAA)) return false;
  annotate(c, cdr(F));
  if (!annotated(cdr(F))) return false;
  for (zv_pointer p = cadr(E); is_pair(p); p = cdr(p)) {
    annotate(c, cdar(p));
    if (!annotated(cdar(p))) return false;
  }
  annotate(c, cdr(inner));
  annotate_list(c, cdr(call));
  if (!annotated(cdr(inner)) || !all_annotated(cdr(call))) return false;
  bool r = true;
  for (zv_pointer zh : {cddr(F), cddr(inner)}) {
    if (fxable(c, car(zh))) annotate(c, zh);
    r = r && annotated(zh);
  }
  if (r)
    set_safe_optimize_op(F, OP_TC_IF_A_Z_LET_IF_A_Z_LAA);
  else
    set_form_op(F, OP_TC_IF_A_Z_LET_IF_A_Z_LAA);
  return r;
}

/* ---- when ---- */

bool check_when(const tc_ctx &c, zv_pointer F) {
  zv_int len = length_of(F);
  if (len < 3 || !fxable(c, cadr(F))) return false;
  zv_pointer p = cddr(F);
  for (; is_pair(cdr(p)); p = cdr(p))
    if (!fxable(c, car(p))) return false;
  zv_pointer L = car(p);
  if (!is_self_call(c, L, c.vars)) return false;
  if (tree_count(c.sc, c.name, F, 0) != 1) return false;
  opcode_t op = (c.vars == 1) ? OP_TC_WHEN_LA : (c.vars == 2) ? OP_TC_WHEN_LAA : OP_TC_WHEN_L3A;
  if (!may_store_op(op)) return false;
  annotate(c, cdr(F));
  for (p = cddr(F); is_pair(cdr(p)); p = cdr(p)) annotate(c, p);
  annotate_list(c, cdr(L));
  if (!annotated(cdr(F)) || !all_annotated(cdr(L))) return false;
  for (p = cddr(F); is_pair(cdr(p)); p = cdr(p))
    if (!annotated(p)) return false;
  return install(c, F, op, true);
}

/* ---- cond ---- */

bool is_else_clause(zv_scheme *sc, zv_pointer clause) {
  return is_pair(clause) && (car(clause) == sc->else_symbol || car(clause) == sc->T);
}

/* A clause (t r) with an fx-able test. */
bool is_two_clause(const tc_ctx &c, zv_pointer clause) {
  return length_of(clause) == 2 && fxable(c, car(clause));
}

bool check_cond(const tc_ctx &c, zv_pointer F) {
  zv_scheme *sc = c.sc;
  if (c.vars < 1 || c.vars > 2) return false;
  zv_int n = length_of(cdr(F));
  if (n != 2 && n != 3) return false;
  zv_pointer c1 = cadr(F), c2 = caddr(F), c3 = (n == 3) ? cadddr(F) : nullptr;
  zv_pointer last = (n == 3) ? c3 : c2;
  if (!is_two_clause(c, c1) || !is_else_clause(sc, last) || length_of(last) != 2) return false;
  if (n == 3 && !is_two_clause(c, c2)) return false;
  zv_pointer r_else = cadr(last);
  opcode_t op;
  zv_pointer zh = nullptr; /* holder of the result that is not a call and not z1 */
  zv_pointer L, L2 = nullptr;
  if (n == 2) {
    if (tree_count(sc, c.name, F, 0) != 1) return false;
    if (is_self_call(c, r_else, c.vars)) {
      L = r_else;
      zh = cdr(c1);
      op = (c.vars == 1) ? OP_TC_COND_A_Z_LA : OP_TC_COND_A_Z_LAA;
    } else if (is_self_call(c, cadr(c1), c.vars)) {
      L = cadr(c1);
      zh = cdr(last);
      op = (c.vars == 1) ? OP_TC_COND_A_LA_Z : OP_TC_COND_A_LAA_Z;
    } else
      return false;
  } else if (c.vars == 2 && is_self_call(c, cadr(c2), 2) && is_self_call(c, r_else, 2) &&
             tree_count(sc, c.name, F, 0) == 2) {
    L = cadr(c2);
    L2 = r_else;
    op = OP_TC_COND_A_Z_A_LAA_LAA;
  } else {
    if (tree_count(sc, c.name, F, 0) != 1) return false;
    if (is_self_call(c, r_else, c.vars)) {
      L = r_else;
      zh = cdr(c2);
      op = (c.vars == 1) ? OP_TC_COND_A_Z_A_Z_LA : OP_TC_COND_A_Z_A_Z_LAA;
    } else if (is_self_call(c, cadr(c2), c.vars)) {
      L = cadr(c2);
      zh = cdr(c3);
      op = (c.vars == 1) ? OP_TC_COND_A_Z_A_LA_Z : OP_TC_COND_A_Z_A_LAA_Z;
    } else
      return false;
  }
  if (!may_store_op(op)) return false;
  annotate(c, c1);
  if (n == 3) annotate(c, c2);
  annotate_list(c, cdr(L));
  if (L2) annotate_list(c, cdr(L2));
  if (!annotated(c1) || (n == 3 && !annotated(c2)) || !all_annotated(cdr(L)) || (L2 && !all_annotated(cdr(L2))))
    return false;
  bool r = true;
  /* z1, the first clause's result, when it is not the call */
  if (L != cadr(c1)) {
    if (fxable(c, cadr(c1)))
      annotate(c, cdr(c1));
    else
      r = false;
    r = r && annotated(cdr(c1));
  }
  if (zh && zh != cdr(c1)) {
    if (fxable(c, car(zh)))
      annotate(c, zh);
    else
      r = false;
    r = r && annotated(zh);
  }
  return install(c, F, op, r);
}

/* ---- let ---- */

/* (let ((v i)) (cond (t1 r1) ... (else rn))): each clause is a test and one
 * result, the last clause's test is else or #t, and a result is either a
 * self call of every parameter or an expression in which the name does not
 * occur. The loop makes the let once per call and recomputes v after each
 * rebinding; the self calls are marked for it. */
bool check_let_cond(const tc_ctx &c, zv_pointer F) {
  zv_scheme *sc = c.sc;
  zv_pointer binding = caadr(F), m = caddr(F);
  if (car(binding) == c.name || length_of(cdr(m)) < 1) return false;
  zv_int calls = 0;
  bool all_fx = true;
  for (zv_pointer p = cdr(m); is_pair(p); p = cdr(p)) {
    zv_pointer clause = car(p);
    if (length_of(clause) != 2) return false;
    if (is_null(cdr(p)) ? !is_else_clause(sc, clause) : !fxable(c, car(clause))) return false;
    zv_pointer r = cadr(clause);
    if (headed_by(r, c.name)) {
      if (!is_self_call(c, r, c.vars) || tree_count(sc, c.name, cdr(r), 0) != 0) return false;
      calls++;
    } else if (is_pair(r) && has_flag(r, T_HIGH_C))
      return false; /* the loop would take this marked form for a self call */
    else if (tree_count(sc, c.name, r, 0) != 0)
      return false;
    else if (!fxable(c, r))
      all_fx = false;
  }
  if (calls < 1 || calls != c.count || !may_store_op(OP_TC_LET_COND)) return false;
  annotate(c, cdr(binding));
  if (!annotated(cdr(binding))) return false;
  for (zv_pointer p = cdr(m); is_pair(p); p = cdr(p)) {
    zv_pointer clause = car(p), r = cadr(clause);
    if (is_pair(cdr(p))) {
      annotate(c, clause);
      if (!annotated(clause)) return false;
    }
    if (headed_by(r, c.name)) {
      annotate_list(c, cdr(r));
      if (!all_annotated(cdr(r))) return false;
    } else if (fxable(c, r)) {
      annotate(c, cdr(clause));
      all_fx = all_fx && annotated(cdr(clause));
    }
  }
  for (zv_pointer p = cdr(m); is_pair(p); p = cdr(p))
    if (headed_by(cadr(car(p)), c.name)) set_flag(cadr(car(p)), T_HIGH_C);
  if (all_fx)
    set_safe_optimize_op(F, OP_TC_LET_COND);
  else
    set_form_op(F, OP_TC_LET_COND);
  let_tree_init(c, cdr(binding));
  for (zv_pointer p = cdr(m); is_pair(p); p = cdr(p)) let_tree_body(c, car(binding), car(p));
  return all_fx;
}

/* (let ((v i)) m) with m (if t z (f ...)) of one or two parameters, or
 * (when t e ... (f a b)), (unless ...) or (if t (f a b)) of two. The loop
 * makes the let once per call; its variable is recomputed after each
 * rebinding. */
bool check_let(const tc_ctx &c, zv_pointer F) {
  zv_scheme *sc = c.sc;
  if (length_of(F) != 3 || length_of(cadr(F)) != 1) return false;
  zv_pointer binding = caadr(F), m = caddr(F);
  if (length_of(binding) != 2 || !is_symbol(car(binding)) || !fxable(c, cadr(binding)) || !is_pair(m)) return false;
  zv_int mlen = length_of(m);
  if (headed_by(m, sc->cond_symbol)) return check_let_cond(c, F);
  if (mlen < 3 || !fxable(c, cadr(m))) return false;
  zv_pointer h = car(m);
  opcode_t op;
  zv_pointer L, zh = nullptr;
  if (h == sc->if_symbol && mlen == 4 && (c.vars == 1 || c.vars == 2)) {
    L = cadddr(m);
    zh = cddr(m);
    op = (c.vars == 1) ? OP_TC_LET_IF_A_Z_LA : OP_TC_LET_IF_A_Z_LAA;
  } else if (c.vars == 2 && ((h == sc->if_symbol && mlen == 3) || h == sc->when_symbol || h == sc->unless_symbol)) {
    zv_pointer q = cddr(m);
    for (; is_pair(cdr(q)); q = cdr(q))
      if (!fxable(c, car(q))) return false;
    L = car(q);
    op = (h == sc->unless_symbol) ? OP_TC_LET_UNLESS_LAA : OP_TC_LET_WHEN_LAA;
  } else
    return false;
  /* every occurrence of the name is the self call (v is not the name) */
  if (c.count != 1 || !is_self_call(c, L, c.vars) || !may_store_op(op)) return false;
  annotate(c, cdr(binding));
  annotate(c, cdr(m));
  annotate_list(c, cdr(L));
  if (!annotated(cdr(binding)) || !annotated(cdr(m)) || !all_annotated(cdr(L))) return false;
  if (!zh) {
    for (zv_pointer q = cddr(m); is_pair(cdr(q)); q = cdr(q)) annotate(c, q);
    for (zv_pointer q = cddr(m); is_pair(cdr(q)); q = cdr(q))
      if (!annotated(q)) return false;
  }
  bool r = true;
  if (zh) {
    r = fxable(c, car(zh));
    if (r) annotate(c, zh);
    r = r && annotated(zh);
  }
  if (r)
    set_safe_optimize_op(F, op);
  else
    set_form_op(F, op);
  let_tree_init(c, cdr(binding));
  let_tree_body(c, car(binding), cdr(m));
  return r;
}

/* ---- case ---- */

/* (case s ((k) r) ... (else r)), one parameter: each clause has a single key
 * that compares by identity, the last clause is else, and a clause's result
 * is either one self call or a body in which the name does not occur. The
 * loop reads the clauses from the form itself; nothing is cached in the
 * clause pairs, which the case form's own checker also writes. */
bool check_case(const tc_ctx &c, zv_pointer F) {
  zv_scheme *sc = c.sc;
  if (c.vars != 1 || length_of(F) < 3 || !fxable(c, cadr(F))) return false;
  zv_int calls = 0;
  bool all_fx = true;
  for (zv_pointer p = cddr(F); is_pair(p); p = cdr(p)) {
    zv_pointer clause = car(p);
    if (!is_pair(clause)) return false;
    zv_pointer keys = car(clause), results = cdr(clause);
    if (is_pair(keys)) {
      if (!is_null(cdr(keys)) || !t_simple_p[type(car(keys))]) return false;
    } else if (keys != sc->else_symbol || !is_null(cdr(p)))
      return false;
    zv_int n = length_of(results);
    if (n < 1) return false;
    zv_pointer e = car(results);
    if (e == sc->feed_to_symbol) return false;
    if (n == 1 && headed_by(e, c.name)) {
      if (!is_self_call(c, e, 1) || tree_count(sc, c.name, cdr(e), 0) != 0) return false;
      calls++;
    } else if (is_pair(e) && has_flag(e, T_HIGH_C))
      return false; /* the loop would take this marked form for a self call */
    else if (tree_count(sc, c.name, results, 0) != 0)
      return false;
    else if (n != 1 || !fxable(c, e))
      all_fx = false;
  }
  zv_pointer last = cddr(F);
  while (is_pair(cdr(last))) last = cdr(last);
  if (!is_null(cdr(last)) || is_pair(car(car(last))) || calls != c.count || !may_store_op(OP_TC_CASE_LA)) return false;
  annotate(c, cdr(F));
  if (!annotated(cdr(F))) return false;
  for (zv_pointer p = cddr(F); is_pair(p); p = cdr(p)) {
    zv_pointer results = cdar(p), e = car(results);
    if (headed_by(e, c.name)) {
      set_flag(e, T_HIGH_C);
      annotate_list(c, cdr(e));
      if (!all_annotated(cdr(e))) return false;
    } else if (is_null(cdr(results)) && fxable(c, e)) {
      annotate(c, results);
      all_fx = all_fx && annotated(results);
    }
  }
  if (all_fx)
    set_safe_optimize_op(F, OP_TC_CASE_LA);
  else
    set_form_op(F, OP_TC_CASE_LA);
  fx_tree(sc, cdr(F), c.p1, nullptr, nullptr, false);
  return all_fx;
}

bool check_tc_shapes(zv_scheme *sc, zv_pointer name, zv_int vars, zv_pointer args, zv_pointer body) {
  if (!family_on(FAMILY_TAIL_CALLS) || !is_pair(body) || !is_symbol(name)) return false;
  /* The loop rebinds exactly the parameters it is given: a rest parameter
   * (or a default, or anything but a proper list of vars names) refuses. */
  if (vars < 1 || vars > 3) return false;
  zv_pointer p = args;
  zv_pointer names[3] = {nullptr, nullptr, nullptr};
  for (zv_int i = 0; i < vars; i++, p = cdr(p)) {
    if (!is_pair(p) || !is_symbol(car(p)) || car(p) == name) return false;
    names[i] = car(p);
  }
  if (!is_null(p)) return false;
  tc_ctx c = {sc, name, args, vars, names[0], names[1], names[2], tree_count(sc, name, body, 0)};
  zv_pointer h = car(body);
  /* case and cond-in-let loops may call themselves from any number of clauses */
  if (c.count < 1 || (c.count > 2 && h != sc->case_symbol && h != sc->let_symbol)) return false;
  bool matched = false;
  bool r = false;
  if (h == sc->and_symbol || h == sc->or_symbol) r = check_and_or(c, body, &matched);
  if (matched) return r;
  if (vars == 3 && (h == sc->or_symbol || h == sc->if_symbol)) r = check_or_if(c, body, &matched);
  if (matched) return r;
  if (h == sc->if_symbol) r = check_if(c, body, &matched);
  if (matched) return r;
  if (h == sc->if_symbol && vars == 2 && length_of(body) == 4 && headed_by(cadddr(body), sc->let_star_symbol))
    return check_if_let(c, body);
  if (h == sc->cond_symbol) return check_cond(c, body);
  if (h == sc->let_symbol) return check_let(c, body);
  if (h == sc->when_symbol) return check_when(c, body);
  if (h == sc->case_symbol) return check_case(c, body);
  return false;
}

} // namespace

void plain_self_calls(zv_scheme *sc, zv_pointer name, zv_pointer body, bool forms) {
  /* only the pairs that hold a self call are entered: a few levels at most */
  for (zv_pointer p = body; is_pair(p); p = cdr(p)) {
    zv_pointer x = car(p);
    if (!is_pair(x) || car(x) == sc->quote_symbol || tree_count(sc, name, x, 0) == 0) continue;
    zv_pointer h = car(x);
    if (h == name) {
      x->tf.sflag = T_PAIR; /* a call the general path has not classified */
      set_form_op(x, OP_PAIR_SYM);
    } else if (forms && (h == sc->if_symbol || h == sc->and_symbol || h == sc->or_symbol))
      set_syntactic_pair(x, h == sc->if_symbol ? OP_IF_UNCHECKED : h == sc->and_symbol ? OP_AND_P : OP_OR_P);
    plain_self_calls(sc, name, x, forms);
  }
}

bool check_tc(zv_scheme *sc, zv_pointer name, zv_int vars, zv_pointer args, zv_pointer body) {
  bool r = check_tc_shapes(sc, name, vars, args, body);
  if (is_tc_op(optimize_op(body))) plain_self_calls(sc, name, body, false);
  return r;
}
