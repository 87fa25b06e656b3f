/* The specialised steps of when, unless, and and or: shapes whose tests have
 * fx functions or are a bound symbol, chosen by the forms' checkers. A body
 * runs as begin's does, its last form in tail position. */
#include "optimizer/forms/when_and_or.h"

#include "core/cell.h"
#include "core/stacks.h"
#include "data/lists.h"
#include "eval/eval_internal.h"
#include "eval/forms.h"

static inline goto_t unspecified(zv_scheme *sc) {
  sc->value = sc->unspecified;
  return goto_start;
}

/* ---- when and unless ---- */

/* The body runs (with its first form in first and the rest in rest, at
 * least one form), or the value is #<unspecified>. */
static inline goto_t when_body(zv_scheme *sc, bool run, zv_pointer first, zv_pointer rest) {
  if (!run) return unspecified(sc);
  check_stack_size(sc);
  push_stack_no_args(sc, sc->begin_op, rest);
  sc->code = first;
  return goto_eval;
}

goto_t op_when_s(zv_scheme *sc) {
  zv_pointer form = sc->code;
  return when_body(sc, lookup_checked(sc, cadr(form)) != sc->F, opt2(form), opt3(form));
}

goto_t op_unless_s(zv_scheme *sc) {
  zv_pointer form = sc->code;
  return when_body(sc, lookup_checked(sc, cadr(form)) == sc->F, opt2(form), opt3(form));
}

goto_t op_when_a(zv_scheme *sc) {
  zv_pointer form = sc->code, body = opt3(form);
  return when_body(sc, fx_call(sc, cdr(form)) != sc->F, car(body), cdr(body));
}

goto_t op_unless_a(zv_scheme *sc) {
  zv_pointer form = sc->code;
  return when_body(sc, fx_call(sc, cdr(form)) == sc->F, opt2(form), opt3(form));
}

goto_t op_when_and_2a(zv_scheme *sc) {
  zv_pointer form = sc->code, clauses = opt2(form), body = opt3(form);
  bool run = fx_call(sc, clauses) != sc->F && fx_call(sc, cdr(clauses)) != sc->F;
  return when_body(sc, run, car(body), cdr(body));
}

goto_t op_when_and_3a(zv_scheme *sc) {
  zv_pointer form = sc->code, clauses = opt2(form), body = opt3(form);
  bool run = fx_call(sc, clauses) != sc->F && fx_call(sc, cdr(clauses)) != sc->F &&
             fx_call(sc, cddr(clauses)) != sc->F;
  return when_body(sc, run, car(body), cdr(body));
}

/* (when (and a p) body ...): p's value decides through OP_WHEN_PP. */
goto_t op_when_and_ap(zv_scheme *sc) {
  zv_pointer form = sc->code, clauses = cdr(cadr(form));
  if (fx_call(sc, clauses) == sc->F) return unspecified(sc);
  check_stack_size(sc);
  push_stack_no_args(sc, OP_WHEN_PP, cddr(form));
  sc->code = cadr(clauses);
  return goto_eval;
}

/* ---- and and or ---- */

/* (and a p) / (or a p): a by its fx function, p in tail position. */
static inline goto_t and_or_ap(zv_scheme *sc, bool stop_on_false) {
  zv_pointer clauses = cdr(sc->code);
  sc->value = fx_call(sc, clauses);
  if ((sc->value == sc->F) == stop_on_false) return goto_start;
  sc->code = cadr(clauses);
  return goto_eval;
}

goto_t op_and_ap(zv_scheme *sc) { return and_or_ap(sc, true); }
goto_t op_or_ap(zv_scheme *sc) { return and_or_ap(sc, false); }

/* (and (pair? s) p). */
goto_t op_and_pair_p(zv_scheme *sc) {
  if (is_pair(lookup_checked(sc, opt3(sc->code)))) {
    sc->code = opt2(sc->code);
    return goto_eval;
  }
  sc->value = sc->F;
  return goto_start;
}

/* p at the clause pair in code is evaluated; the clauses after it resume
 * at OP_AND_SAFE_P_REST. */
static inline goto_t and_safe_p(zv_scheme *sc) {
  check_stack_size(sc);
  push_stack_no_args(sc, OP_AND_SAFE_P_REST, sc->code);
  sc->code = car(sc->code);
  return goto_eval;
}

goto_t op_and_safe_p1(zv_scheme *sc) {
  sc->code = cdr(sc->code);
  return and_safe_p(sc);
}

goto_t op_and_safe_p2(zv_scheme *sc) {
  zv_pointer clauses = cdr(sc->code);
  sc->value = fx_call(sc, clauses);
  if (sc->value == sc->F) return goto_start;
  sc->code = cdr(clauses);
  return and_safe_p(sc);
}

goto_t op_and_safe_p3(zv_scheme *sc) {
  zv_pointer clauses = cdr(sc->code);
  sc->value = fx_call(sc, clauses);
  if (sc->value == sc->F) return goto_start;
  sc->value = fx_call(sc, cdr(clauses));
  if (sc->value == sc->F) return goto_start;
  sc->code = caddr(clauses);
  return goto_eval;
}

/* The clauses after p (code is p's pair), each by its fx function, up to
 * the first #f. */
goto_t op_and_safe_p_rest(zv_scheme *sc) {
  if (sc->value == sc->F) return goto_start;
  for (zv_pointer p = cdr(sc->code); is_pair(p); p = cdr(p)) {
    sc->value = fx_call(sc, p);
    if (sc->value == sc->F) break;
  }
  return goto_start;
}
