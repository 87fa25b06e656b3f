/* The self-recursion recognizer: decides whether a function's only body
 * form is (if t z K) or (if t K z) with K a call of a safe C function on
 * two operands, one or both of them self calls of one argument, every
 * other part fx-computable. It stores the shape's code and gives the parts
 * their fx functions only once the whole shape has matched. */
#include "optimizer/fx/fx_tree.h"
#include "optimizer/recursion/recursion.h"

#include "core/lets.h"
#include "core/symbols.h"
#include "data/lists.h"
#include "eval/c_functions.h"
#include "eval/eval_internal.h"
#include "eval/forms.h"
#include "optimizer/families.h"
#include "optimizer/fx/fx_choose_calls.h"
#include "optimizer/fx/fx_selection.h"
#include "optimizer/hooks.h"
#include "optimizer/annotation.h"
#include "optimizer/sites/optimize.h"
#include "optimizer/values_decision.h"

namespace {

zv_int length_of(zv_pointer x) {
  zv_pointer end;
  zv_int n = proper_list_length_with_end(x, &end);
  return is_null(end) ? n : -1;
}

bool annotated(zv_pointer holder) { return has_flag(holder, T_HAS_FX) && fx_proc(holder); }

/* A safe C call that the walk left in its checked form, as it does in the
 * arguments of a call of a not yet known function: its head has only ever
 * had its one global binding, so it may run unchecked as the same call
 * elsewhere in the body does. */
bool may_uncheck(zv_pointer x) {
  if (!is_pair(x) || !is_optimized(x)) return false;
  opcode_t op = optimize_op(x);
  zv_pointer head = car(x);
  return op >= OP_SAFE_C_NC && op <= HOP_SAFE_C_P && op_has_twin(op) && !is_hop_twin(op) && is_symbol(head) &&
         has_flag(head, T_GLOBAL) && symbol_ctr(head) == 1 && may_store_op(opcode_t(op | 1)) &&
         fx_function(opcode_t(op | 1));
}

void uncheck_safe_calls(zv_pointer x) {
  if (!is_pair(x) || !is_optimized(x)) return;
  opcode_t op = optimize_op(x);
  if (op < OP_SAFE_C_NC || op > HOP_SAFE_C_P) return;
  for (zv_pointer p = cdr(x); is_pair(p); p = cdr(p)) uncheck_safe_calls(car(p));
  if (may_uncheck(x)) set_optimize_op(x, opcode_t(op | 1));
}

/* A self call of one argument that is fx-computable, or becomes so in its
 * unchecked form. */
bool is_self_call_1(zv_scheme *sc, zv_pointer name, zv_pointer x) {
  return is_pair(x) && car(x) == name && length_of(x) == 2 && (is_fxable_value(sc, cadr(x)) || may_uncheck(cadr(x)));
}

/* A call of n operands (two by default) whose head names, and has only
 * ever named, its global binding: a safe C function that takes n
 * arguments. */
bool is_combining_call(zv_scheme *sc, zv_pointer name, zv_pointer param, zv_pointer k, zv_int n = 2) {
  if (!is_pair(k) || length_of(k) != n + 1) return false;
  zv_pointer op = car(k);
  if (!is_symbol(op) || op == name || op == param || !has_flag(op, T_GLOBAL) || symbol_ctr(op) != 1) return false;
  zv_pointer f = global_value(sc, op);
  return is_c_function(f) && !is_c_function_star(f) && is_safe_procedure(f) && c_function_required_args(f) <= n &&
         c_function_all_args(f) >= n;
}

} // namespace

bool check_recur(zv_scheme *sc, zv_pointer name, zv_int vars, zv_pointer args, zv_pointer body) {
  if (!family_on(FAMILY_RECURSION) || !is_symbol(name)) return false;
  if (is_pair(body) && (car(body) == sc->cond_symbol || car(body) == sc->and_symbol))
    return check_recur_cond(sc, name, vars, args, body);
  if (check_recur_if_more(sc, name, vars, args, body)) return true;
  if (vars != 1) return check_recur_if_multi(sc, name, vars, args, body);
  /* the engine rebinds exactly the one parameter: (x) and nothing else */
  if (!is_pair(args) || !is_symbol(car(args)) || car(args) == name || !is_null(cdr(args))) return false;
  if (!is_pair(body) || car(body) != sc->if_symbol || length_of(body) != 4) return false;
  zv_pointer t = cadr(body), T = caddr(body), E = car(cdddr(body));
  if (!is_fxable_value(sc, t)) return false;
  zv_pointer K, zh;
  bool a_op;
  if (is_fxable_value(sc, T) && is_combining_call(sc, name, car(args), E)) {
    K = E, zh = cddr(body), a_op = true;
  } else if (is_fxable_value(sc, E) && is_combining_call(sc, name, car(args), T)) {
    K = T, zh = cdddr(body), a_op = false;
  } else
    return false;
  zv_pointer X = cadr(K), Y = caddr(K);
  bool x_self = is_self_call_1(sc, name, X), y_self = is_self_call_1(sc, name, Y);
  opcode_t op;
  int calls;
  if (x_self && y_self) {
    op = a_op ? OP_RECUR_IF_A_A_opLA_LAq : OP_RECUR_IF_A_opLA_LAq_A;
    calls = 2;
  } else if (y_self && is_fxable_value(sc, X)) {
    op = a_op ? OP_RECUR_IF_A_A_opA_LAq : OP_RECUR_IF_A_opA_LAq_A;
    calls = 1;
  } else if (x_self && is_fxable_value(sc, Y)) {
    op = a_op ? OP_RECUR_IF_A_A_opLA_Aq : OP_RECUR_IF_A_opLA_Aq_A;
    calls = 1;
  } else
    return false;
  /* every use of the name is one of the shape's self calls */
  if (tree_count(sc, name, body, 0) != calls || !may_store_op(op)) return false;

  if (x_self) uncheck_safe_calls(cadr(X));
  if (y_self) uncheck_safe_calls(cadr(Y));
  zv_pointer holders[5];
  int n = 0;
  holders[n++] = cdr(body);
  holders[n++] = zh;
  if (calls == 2) {
    holders[n++] = cdr(X);
    holders[n++] = cdr(Y);
  } else if (y_self) {
    holders[n++] = cdr(K);
    holders[n++] = cdr(Y);
  } else {
    holders[n++] = cdr(X);
    holders[n++] = cddr(K);
  }
  for (int i = 0; i < n; i++) fx_annotate_arg(sc, holders[i], args);
  for (int i = 0; i < n; i++)
    if (!annotated(holders[i])) return false;
  recur_install(sc, name, body, op);
  fx_tree(sc, cdr(body), car(args), nullptr, nullptr, false);
  return true;
}

/* ---- helpers of the multi-parameter shapes (if_shapes.cpp) ---- */

bool recur_arg_ok(zv_scheme *sc, zv_pointer x) { return is_fxable_value(sc, x) || may_uncheck(x); }

void recur_uncheck_args(zv_pointer call) {
  for (zv_pointer p = cdr(call); is_pair(p); p = cdr(p)) uncheck_safe_calls(car(p));
}

bool recur_annotated(zv_pointer holder) { return annotated(holder); }

void recur_install(zv_scheme *sc, zv_pointer name, zv_pointer body, opcode_t op) {
  plain_self_calls(sc, name, body, true);
  set_safe_optimize_op(body, op);
}
/* ---- cond, and and or bodies ---- */

namespace {

/* A self call of n arguments, each fx-computable or so in its unchecked form. */
bool is_self_call_n(zv_scheme *sc, zv_pointer name, zv_pointer x, zv_int n) {
  if (!is_pair(x) || car(x) != name || length_of(x) != n + 1) return false;
  for (zv_pointer p = cdr(x); is_pair(p); p = cdr(p))
    if (!recur_arg_ok(sc, car(p))) return false;
  return true;
}

/* A clause (t r) of exactly one result, or the last clause (else r). */
bool is_plain_clause(zv_pointer c) { return is_pair(c) && length_of(c) == 2; }
bool is_else_clause(zv_scheme *sc, zv_pointer c) {
  return is_plain_clause(c) && (car(c) == sc->else_symbol || car(c) == sc->T);
}

/* The shape of a cond body (two or three clauses, the last an else), or
 * OP_UNOPT when it has none; calls gets the count of its self calls. */
opcode_t cond_shape(zv_scheme *sc, zv_pointer name, zv_int vars, zv_pointer p1, zv_pointer body, int *calls) {
  zv_int n = length_of(cdr(body));
  if (n != 2 && n != 3) return OP_UNOPT;
  zv_pointer c1 = cadr(body), c2 = (n == 3) ? caddr(body) : nullptr, cl = (n == 3) ? cadddr(body) : caddr(body);
  if (!is_plain_clause(c1) || !is_fxable_value(sc, car(c1)) || !is_fxable_value(sc, cadr(c1)) || !is_else_clause(sc, cl))
    return OP_UNOPT;
  if (c2 && (!is_plain_clause(c2) || !is_fxable_value(sc, car(c2)))) return OP_UNOPT;
  zv_pointer K = cadr(cl);
  if (!is_pair(K) || length_of(K) != 3) return OP_UNOPT;
  zv_pointer X = cadr(K), Y = caddr(K);
  if (car(K) == name) {
    /* (else (f A (f X Y))) after a clause (t2 (f X1 Y1)) */
    if (vars != 2 || !c2 || !is_self_call_n(sc, name, cadr(c2), 2) || !(is_fxable_value(sc, X) || may_uncheck(X)) ||
        !is_self_call_n(sc, name, Y, 2))
      return OP_UNOPT;
    *calls = 3;
    return OP_RECUR_COND_A_A_A_LAA_LopA_LAAq;
  }
  if (!is_combining_call(sc, name, p1, K)) return OP_UNOPT;
  if (is_fxable_value(sc, X) && is_self_call_n(sc, name, Y, vars)) {
    if (!c2) {
      *calls = 1;
      return (vars == 1) ? OP_RECUR_COND_A_A_opA_LAq : OP_RECUR_COND_A_A_opA_LAAq;
    }
    if (vars != 2) return OP_UNOPT;
    if (is_self_call_n(sc, name, cadr(c2), 2)) {
      *calls = 2;
      return OP_RECUR_COND_A_A_A_LAA_opA_LAAq;
    }
    if (!is_fxable_value(sc, cadr(c2))) return OP_UNOPT;
    *calls = 1;
    return OP_RECUR_COND_A_A_A_A_opA_LAAq;
  }
  if (!c2 || !is_fxable_value(sc, cadr(c2)) || !is_self_call_n(sc, name, X, vars) || !is_self_call_n(sc, name, Y, vars))
    return OP_UNOPT;
  *calls = 2;
  return (vars == 1) ? OP_RECUR_COND_A_A_A_A_opLA_LAq : OP_RECUR_COND_A_A_A_A_opLAA_LAAq;
}

} // namespace

bool check_recur_cond(zv_scheme *sc, zv_pointer name, zv_int vars, zv_pointer args, zv_pointer body) {
  if (!family_on(FAMILY_RECURSION) || !is_symbol(name) || vars < 1 || vars > 2 || !is_pair(body)) return false;
  /* the engine rebinds exactly the parameters: a proper list of vars names */
  zv_pointer p = args, names[2] = {nullptr, nullptr};
  for (zv_int i = 0; i < vars; i++, p = cdr(p)) {
    if (!is_pair(p) || !is_symbol(car(p)) || car(p) == name) return false;
    names[i] = car(p);
  }
  if (!is_null(p)) return false;
  opcode_t op = OP_UNOPT;
  int calls = 0;
  zv_pointer holders[10];
  int n = 0;
  zv_pointer self_calls[3];
  int ncalls = 0;
  if (car(body) == sc->and_symbol) {
    /* (and t1 (or r1 (f X1 Y1) (f X2 Y2))) */
    if (vars != 2 || length_of(body) != 3) return false;
    zv_pointer O = caddr(body);
    if (!is_pair(O) || car(O) != sc->or_symbol || length_of(O) != 4 || !is_fxable_value(sc, cadr(body)) ||
        !is_fxable_value(sc, cadr(O)) || !is_self_call_n(sc, name, caddr(O), 2) || !is_self_call_n(sc, name, cadddr(O), 2))
      return false;
    op = OP_RECUR_AND_A_OR_A_LAA_LAA;
    calls = 2;
    holders[n++] = cdr(body);
    holders[n++] = cdr(O);
    self_calls[ncalls++] = caddr(O);
    self_calls[ncalls++] = cadddr(O);
  } else if (car(body) == sc->cond_symbol) {
    op = cond_shape(sc, name, vars, names[0], body, &calls);
    if (op == OP_UNOPT) return false;
    zv_pointer c1 = cadr(body), c2 = (length_of(body) == 4) ? caddr(body) : nullptr;
    zv_pointer K = cadr(car(c2 ? cdddr(body) : cddr(body)));
    holders[n++] = c1;
    holders[n++] = cdr(c1);
    if (c2) {
      holders[n++] = c2;
      if (is_pair(cadr(c2)) && car(cadr(c2)) == name)
        self_calls[ncalls++] = cadr(c2);
      else
        holders[n++] = cdr(c2);
    }
    if (is_self_call_n(sc, name, cadr(K), vars) && op != OP_RECUR_COND_A_A_A_LAA_LopA_LAAq)
      self_calls[ncalls++] = cadr(K);
    else
      holders[n++] = cdr(K);
    self_calls[ncalls++] = caddr(K);
  } else
    return false;
  /* every use of the name is one of the shape's self calls */
  if (tree_count(sc, name, body, 0) != calls || !may_store_op(op)) return false;
  for (int i = 0; i < ncalls; i++) recur_uncheck_args(self_calls[i]);
  if (op == OP_RECUR_COND_A_A_A_LAA_LopA_LAAq) uncheck_safe_calls(cadr(cadr(car(cdddr(body))))); /* A */
  for (int i = 0; i < ncalls; i++)
    for (zv_pointer q = cdr(self_calls[i]); is_pair(q); q = cdr(q)) holders[n++] = q;
  for (int i = 0; i < n; i++) fx_annotate_arg(sc, holders[i], args);
  for (int i = 0; i < n; i++)
    if (!annotated(holders[i])) return false;
  recur_install(sc, name, body, op);
  fx_tree(sc, cdr(body), names[0], names[1], nullptr, false);
  return true;
}

/* ---- if bodies run as the cond shapes are ---- */

namespace {

/* exactly vars parameter names, none of them the function's name: the
 * engine rebinds exactly these slots */
bool plain_params(zv_pointer name, zv_int vars, zv_pointer args, zv_pointer names[3]) {
  zv_pointer p = args;
  for (zv_int i = 0; i < vars; i++, p = cdr(p)) {
    if (!is_pair(p) || !is_symbol(car(p)) || car(p) == name) return false;
    names[i] = car(p);
  }
  return is_null(p);
}

bool is_self_call_of(zv_scheme *sc, zv_pointer name, zv_pointer x, zv_int n) {
  if (!is_pair(x) || car(x) != name || length_of(x) != n + 1) return false;
  for (zv_pointer p = cdr(x); is_pair(p); p = cdr(p))
    if (!recur_arg_ok(sc, car(p))) return false;
  return true;
}

/* The code of an if body (if t T E) beyond the shapes of check_recur and
 * check_recur_if_multi, or OP_UNOPT; the plain holders to annotate and the
 * self calls go to holders and calls. */
opcode_t if_more_shape(zv_scheme *sc, zv_pointer name, zv_int vars, zv_pointer p1, zv_pointer body,
                       zv_pointer *holders, int *nh, zv_pointer *calls, int *nc) {
  zv_pointer T = caddr(body), E = cadddr(body);
  *nh = *nc = 0;
  holders[(*nh)++] = cdr(body);
  bool t_fx = is_fxable_value(sc, T);
  if (t_fx && vars <= 2 && is_pair(E) && length_of(E) == 4) {
    zv_pointer t2 = cadr(E), T2 = caddr(E), K = cadddr(E);
    if (car(E) == sc->if_symbol && is_fxable_value(sc, t2) && is_combining_call(sc, name, p1, K)) {
      /* (if t T (if t2 T2 (op X Y))) */
      zv_pointer X = cadr(K), Y = caddr(K);
      holders[(*nh)++] = cddr(body);
      holders[(*nh)++] = cdr(E);
      if (is_fxable_value(sc, T2) && is_self_call_of(sc, name, X, vars) && is_self_call_of(sc, name, Y, vars)) {
        holders[(*nh)++] = cddr(E);
        calls[(*nc)++] = X;
        calls[(*nc)++] = Y;
        return (vars == 1) ? OP_RECUR_IF_A_A_IF_A_A_opLA_LAq : OP_RECUR_IF_A_A_IF_A_A_opLAA_LAAq;
      }
      if (vars == 2 && is_self_call_of(sc, name, T2, 2) && is_fxable_value(sc, X) && is_self_call_of(sc, name, Y, 2)) {
        holders[(*nh)++] = cdr(K);
        calls[(*nc)++] = T2;
        calls[(*nc)++] = Y;
        return OP_RECUR_IF_A_A_IF_A_LAA_opA_LAAq;
      }
      return OP_UNOPT;
    }
    if (car(E) == sc->and_symbol && vars == 2 && is_fxable_value(sc, t2) && is_self_call_of(sc, name, T2, 2) &&
        is_self_call_of(sc, name, K, 2)) {
      /* (if t T (and b (f X1 Y1) (f X2 Y2))) */
      holders[(*nh)++] = cddr(body);
      holders[(*nh)++] = cdr(E);
      calls[(*nc)++] = T2;
      calls[(*nc)++] = K;
      return OP_RECUR_IF_A_A_AND_A_LAA_LAA;
    }
  }
  /* one combining call K in either branch, the other the result */
  zv_pointer K = nullptr, z = nullptr;
  bool a_op = false;
  zv_int n = 0;
  for (zv_int m = 2; m <= 3 && !K; m++) {
    if (t_fx && is_combining_call(sc, name, p1, E, m))
      K = E, z = cddr(body), a_op = true, n = m;
    else if (is_fxable_value(sc, E) && is_combining_call(sc, name, p1, T, m))
      K = T, z = cdddr(body), n = m;
  }
  if (!K) return OP_UNOPT;
  holders[(*nh)++] = z;
  zv_pointer X = cadr(K), Y = caddr(K);
  if (n == 2) {
    /* (op A (f X ...)) of two or three parameters */
    if (vars < 2 || !is_fxable_value(sc, X) || !is_self_call_of(sc, name, Y, vars) || (vars == 3 && !a_op))
      return OP_UNOPT;
    holders[(*nh)++] = cdr(K);
    calls[(*nc)++] = Y;
    return (vars == 3) ? OP_RECUR_IF_A_A_opA_L3Aq : a_op ? OP_RECUR_IF_A_A_opA_LAAq : OP_RECUR_IF_A_opA_LAAq_A;
  }
  /* (op X (f Y) (f Z)) of one parameter, X a plain operand or a self call */
  zv_pointer Z = cadddr(K);
  if (vars != 1 || !is_self_call_of(sc, name, Y, 1) || !is_self_call_of(sc, name, Z, 1)) return OP_UNOPT;
  opcode_t op;
  if (is_self_call_of(sc, name, X, 1)) {
    if (!a_op) return OP_UNOPT;
    calls[(*nc)++] = X;
    op = OP_RECUR_IF_A_A_opLA_LA_LAq;
  } else if (is_fxable_value(sc, X)) {
    holders[(*nh)++] = cdr(K);
    op = a_op ? OP_RECUR_IF_A_A_opA_LA_LAq : OP_RECUR_IF_A_opA_LA_LAq_A;
  } else
    return OP_UNOPT;
  calls[(*nc)++] = Y;
  calls[(*nc)++] = Z;
  return op;
}

} // namespace

bool check_recur_if_more(zv_scheme *sc, zv_pointer name, zv_int vars, zv_pointer args, zv_pointer body) {
  if (!family_on(FAMILY_RECURSION) || !is_symbol(name) || vars < 1 || vars > 3) return false;
  zv_pointer names[3] = {nullptr, nullptr, nullptr};
  if (!plain_params(name, vars, args, names)) return false;
  if (!is_pair(body) || car(body) != sc->if_symbol || length_of(body) != 4 || !is_fxable_value(sc, cadr(body)))
    return false;
  zv_pointer holders[16], calls[3];
  int nh, nc;
  opcode_t op = if_more_shape(sc, name, vars, names[0], body, holders, &nh, calls, &nc);
  /* every use of the name is one of the shape's self calls */
  if (op == OP_UNOPT || tree_count(sc, name, body, 0) != nc || !may_store_op(op)) return false;
  for (int i = 0; i < nc; i++) recur_uncheck_args(calls[i]);
  for (int i = 0; i < nc; i++)
    for (zv_pointer q = cdr(calls[i]); is_pair(q); q = cdr(q)) holders[nh++] = q;
  for (int i = 0; i < nh; i++) fx_annotate_arg(sc, holders[i], args);
  for (int i = 0; i < nh; i++)
    if (!annotated(holders[i])) return false;
  recur_install(sc, name, body, op);
  fx_tree(sc, cdr(body), names[0], names[1], names[2], false);
  return true;
}
