/* The fx evaluators of whole conditional and sequencing forms: if, and, or,
 * begin, cond and case whose parts all have fx evaluators of their own. Each
 * runs the parts that the form's meaning calls for, in order, through their
 * holders, and returns the form's value without a frame of the loop. The
 * checkers and the body walk fill the cached fields that each one reads. */
#include "core/cell.h"
#include "core/lets.h"
#include "core/protect.h"
#include "core/scheme.h"
#include "data/numbers.h"
#include "data/vectors.h"
#include "optimizer/annotation.h"
#include "optimizer/forms/if_steps.h"
#include "eval/eval_internal.h"
#include "eval/forms.h"
#include "optimizer/fx/fx_evaluators.h"

/* ---- shared pieces ---- */

/* The holders from p on run in order; the last one's value is returned. */
static inline zv_pointer run_all(zv_scheme *sc, zv_pointer p) {
  for (; is_pair(cdr(p)); p = cdr(p)) fx_call(sc, p);
  return fx_call(sc, p);
}

/* A clause of or that is not the last: several values computed without a
 * frame give their first true value, else #f. */
static inline zv_pointer or_clause(zv_scheme *sc, zv_pointer v) {
  return (v == sc->F) ? v : clause_operand_value(sc, v, false);
}

/* ---- if ---- */

zv_pointer fx_if_a_c_c(zv_scheme *sc, zv_pointer form) {
  return operand_true(sc, fx_call(sc, cdr(form))) ? opt1(form) : opt2(form);
}

zv_pointer fx_if_a_a(zv_scheme *sc, zv_pointer form) {
  return operand_true(sc, fx_call(sc, cdr(form))) ? fx_call(sc, opt1(form)) : sc->unspecified;
}

zv_pointer fx_if_a_a_a(zv_scheme *sc, zv_pointer form) {
  return fx_call(sc, operand_true(sc, fx_call(sc, cdr(form))) ? opt1(form) : opt2(form));
}

zv_pointer fx_if_s_a_a(zv_scheme *sc, zv_pointer form) {
  return fx_call(sc, if_s_test(sc, cadr(form)) ? opt1(form) : opt2(form));
}

zv_pointer fx_if_not_a_a(zv_scheme *sc, zv_pointer form) {
  return operand_false_for_not(sc, fx_call(sc, opt1(form))) ? fx_call(sc, opt2(form)) : sc->unspecified;
}

zv_pointer fx_if_not_a_a_a(zv_scheme *sc, zv_pointer form) {
  return fx_call(sc, operand_false_for_not(sc, fx_call(sc, opt1(form))) ? opt2(form) : opt3(form));
}

zv_pointer fx_if_is_type_s_a_a(zv_scheme *sc, zv_pointer form) {
  return fx_call(sc, if_is_type_s_test(sc, cdr(form)) ? cddr(form) : opt2(form));
}

/* (if (and a1 a2) s else): s's value when both tests hold. */
zv_pointer fx_if_and2_s_a(zv_scheme *sc, zv_pointer form) {
  if (clause_operand_true(sc, fx_call(sc, opt1(form)), true) && operand_true(sc, fx_call(sc, opt2(form))))
    return lookup_checked(sc, opt3(form));
  return fx_call(sc, cdddr(form));
}

/* (if o a a): the test variable is read from the enclosing let. */
zv_pointer fx_if_o_a_a(zv_scheme *sc, zv_pointer form) {
  zv_pointer sym = cadr(form);
  return fx_call(sc, (fx_bound(sc, fx_lookup_o(sc, sym), sym) != sc->F) ? opt1(form) : opt2(form));
}

/* ---- and, or ---- */

zv_pointer fx_and_2a(zv_scheme *sc, zv_pointer form) {
  zv_pointer p = cdr(form);
  return clause_operand_true(sc, fx_call(sc, p), true) ? fx_call(sc, cdr(p)) : sc->F;
}

zv_pointer fx_and_3a(zv_scheme *sc, zv_pointer form) {
  zv_pointer p = cdr(form);
  if (!clause_operand_true(sc, fx_call(sc, p), true) || !clause_operand_true(sc, fx_call(sc, cdr(p)), true)) return sc->F;
  return fx_call(sc, cddr(p));
}

zv_pointer fx_and_n(zv_scheme *sc, zv_pointer form) {
  zv_pointer v = sc->T;
  for (zv_pointer p = cdr(form); is_pair(p); p = cdr(p)) {
    v = fx_call(sc, p);
    if (is_pair(cdr(p)) && !clause_operand_true(sc, v, true)) return sc->F;
  }
  return v;
}

zv_pointer fx_or_2a(zv_scheme *sc, zv_pointer form) {
  zv_pointer p = cdr(form);
  zv_pointer v = or_clause(sc, fx_call(sc, p));
  return (v != sc->F) ? v : fx_call(sc, cdr(p));
}

zv_pointer fx_or_3a(zv_scheme *sc, zv_pointer form) {
  zv_pointer p = cdr(form);
  zv_pointer v = or_clause(sc, fx_call(sc, p));
  if (v != sc->F) return v;
  v = or_clause(sc, fx_call(sc, cdr(p)));
  return (v != sc->F) ? v : fx_call(sc, cddr(p));
}

zv_pointer fx_or_n(zv_scheme *sc, zv_pointer form) {
  for (zv_pointer p = cdr(form); is_pair(p); p = cdr(p)) {
    zv_pointer v = fx_call(sc, p);
    if (!is_pair(cdr(p))) return v;
    v = or_clause(sc, v);
    if (v != sc->F) return v;
  }
  return sc->F;
}

/* (and (f s) (g s)) and (or (f s) (g s)): s is looked up once; the scratch
 * list is filled again before the second call, in case the first one used
 * it for a call of its own. */
template <bool IsAnd>
static inline zv_pointer and_or_s_2(zv_scheme *sc, zv_pointer form) {
  zv_pointer args = cdr(form);
  zv_pointer v = lookup_checked(sc, opt3(args));
  set_car(sc->t1_1, v);
  zv_pointer r = fx_c_entry(car(args))(sc, sc->t1_1);
  if ((r == sc->F) == IsAnd) return r;
  set_car(sc->t1_1, v);
  return fx_c_entry(cadr(args))(sc, sc->t1_1);
}

zv_pointer fx_and_s_2(zv_scheme *sc, zv_pointer form) { return and_or_s_2<true>(sc, form); }
zv_pointer fx_or_s_2(zv_scheme *sc, zv_pointer form) { return and_or_s_2<false>(sc, form); }

/* (or (p? s) (q? s)): the two type codes are cached in the form (the
 * first as opt3's count, the second as opt2's). An open object is asked
 * as the two predicates would ask it, in their order. */
zv_pointer fx_or_s_type_2(zv_scheme *sc, zv_pointer form) {
  zv_pointer v = lookup_checked(sc, opt3(cdr(form)));
  uint8_t t1 = uint8_t(opt3_count(form)), t2 = uint8_t(form->object.cons.o2.n);
  if (type(v) == t1 || type(v) == t2) return sc->T;
  if (!has_active_methods(sc, v)) return sc->F;
  /* the first method may rebind the variable: v is kept for the second */
  gc_hold(sc, v);
  zv_pointer r = apply_boolean_method(sc, v, sc->type_to_typers[t1]);
  if (r == sc->F) r = apply_boolean_method(sc, v, sc->type_to_typers[t2]);
  gc_release(sc);
  return r;
}

/* (or a (and a a)) and (or a (and a a a)): the inner and's tests are the
 * holders from opt3 of the form on. */
zv_pointer fx_or_and_2a(zv_scheme *sc, zv_pointer form) {
  zv_pointer v = or_clause(sc, fx_call(sc, cdr(form)));
  if (v != sc->F) return v;
  zv_pointer p = opt3(form);
  return clause_operand_true(sc, fx_call(sc, p), true) ? fx_call(sc, cdr(p)) : sc->F;
}

zv_pointer fx_or_and_3a(zv_scheme *sc, zv_pointer form) {
  zv_pointer v = or_clause(sc, fx_call(sc, cdr(form)));
  if (v != sc->F) return v;
  zv_pointer p = opt3(form);
  if (!clause_operand_true(sc, fx_call(sc, p), true) || !clause_operand_true(sc, fx_call(sc, cdr(p)), true)) return sc->F;
  return fx_call(sc, cddr(p));
}

/* (or (not (symbol? s)) (keyword? s)), s cached in opt3 of the form. An
 * open object answers through the two tests themselves. */
zv_pointer fx_not_symbol_or_keyword(zv_scheme *sc, zv_pointer form) {
  zv_pointer v = lookup_checked(sc, opt3(form));
  if (has_active_methods(sc, v)) return fx_or_2a(sc, form);
  return (!is_symbol(v) || is_keyword(v)) ? sc->T : sc->F;
}

/* (and (pair? x) (pair? (cdr x)) (null? (cddr x))), or (pair? (cddr x))
 * as the last test, x the current let's first slot: the list has exactly
 * two elements, or at least three. An open object met where a test fails
 * answers through the three tests themselves. */
template <bool at_least_three> static inline zv_pointer len_t(zv_scheme *sc, zv_pointer form) {
  zv_pointer x = fx_slot_value(sc, 1);
  zv_pointer failed = x;
  if (is_pair(x)) {
    failed = cdr(x);
    if (is_pair(failed)) {
      failed = cddr(x);
      if (at_least_three ? is_pair(failed) : is_null(failed)) return sc->T;
    }
  }
  return has_active_methods(sc, failed) ? fx_and_3a(sc, form) : sc->F;
}

zv_pointer fx_len2_t(zv_scheme *sc, zv_pointer form) { return len_t<false>(sc, form); }
zv_pointer fx_len3_t(zv_scheme *sc, zv_pointer form) { return len_t<true>(sc, form); }

/* (and (or (> (vector-ref v j) x) (>= x (vector-ref v k)))
 *      (or (> (vector-ref v k) x) (>= x (vector-ref v j)))):
 * computed from the two elements when v is a plain vector, j and k valid
 * indexes of real elements and x a real; otherwise the two or forms run
 * through their own holders, which report what they meet. j is cached in
 * opt3 of the first or form, k in its opt1. */
zv_pointer fx_and_or_2a_vref(zv_scheme *sc, zv_pointer form) {
  zv_pointer p = cadr(form), q = cadr(p);
  zv_pointer vsym = cadr(cadr(q)), xsym = caddr(q);
  if (!is_symbol(vsym) || !is_symbol(xsym)) return fx_and_2a(sc, form);
  zv_pointer v = lookup(sc, vsym);
  if (!v || type(v) != T_VECTOR || !vector_has_one_dimension(v)) return fx_and_2a(sc, form);
  zv_pointer j = lookup(sc, opt3(p)), k = lookup(sc, opt1(p));
  if (!j || !k || !is_t_integer(j) || !is_t_integer(k)) return fx_and_2a(sc, form);
  zv_int ij = integer(j), ik = integer(k), len = vector_length(v);
  if (ij < 0 || ik < 0 || ij >= len || ik >= len) return fx_and_2a(sc, form);
  zv_pointer ej = vector_elements(v)[ij], ek = vector_elements(v)[ik];
  zv_pointer x = lookup(sc, xsym);
  if (!is_t_real(ej) || !is_t_real(ek) || !x || !is_t_real(x)) return fx_and_2a(sc, form);
  double a = real(ej), b = real(ek), xv = real(x);
  return ((a > xv || xv >= b) && (b > xv || xv >= a)) ? sc->T : sc->F;
}

/* ---- begin, cond ---- */

zv_pointer fx_begin_aa(zv_scheme *sc, zv_pointer form) {
  fx_call(sc, cdr(form));
  return fx_call(sc, cddr(form));
}

zv_pointer fx_begin_na(zv_scheme *sc, zv_pointer form) { return run_all(sc, cdr(form)); }

/* Each clause is the holder of its test; the first true one's body runs. */
zv_pointer fx_cond_na_na(zv_scheme *sc, zv_pointer form) {
  for (zv_pointer p = cdr(form); is_pair(p); p = cdr(p)) {
    zv_pointer clause = car(p);
    if (operand_true(sc, fx_call(sc, clause))) return run_all(sc, cdr(clause));
  }
  return sc->unspecified;
}

/* ---- case ----
 * The selector's holder is cdr(form); each clause pair p caches its key
 * (its key list for a general body) in opt2, and the clause's results list
 * holds their evaluators; the else clause's results are in opt3 of cdr(form). */

zv_pointer fx_case_a_e_s_a(zv_scheme *sc, zv_pointer form) {
  zv_pointer code = cdr(form), v = case_operand_key(sc, fx_call(sc, code));
  for (zv_pointer p = cdr(code); is_pair(p); p = cdr(p))
    if (opt2(p) == v) return fx_call(sc, cdar(p));
  return fx_call(sc, opt3(code));
}

zv_pointer fx_case_a_i_s_a(zv_scheme *sc, zv_pointer form) {
  zv_pointer code = cdr(form), v = case_operand_key(sc, fx_call(sc, code));
  if (is_integer(v)) {
    zv_int i = integer(v);
    for (zv_pointer p = cdr(code); is_pair(p); p = cdr(p))
      if (is_integer(opt2(p)) && integer(opt2(p)) == i) return fx_call(sc, cdar(p));
  }
  return fx_call(sc, opt3(code));
}

zv_pointer fx_case_a_g_s_a(zv_scheme *sc, zv_pointer form) {
  zv_pointer code = cdr(form), v = case_operand_key(sc, fx_call(sc, code));
  for (zv_pointer p = cdr(code); is_pair(p); p = cdr(p))
    if (zv_is_eqv(sc, opt2(p), v)) return fx_call(sc, cdar(p));
  return fx_call(sc, opt3(code));
}

/* Symbol keys: only a symbol that was once used as a key can match one. */
zv_pointer fx_case_a_s_g_a(zv_scheme *sc, zv_pointer form) {
  zv_pointer code = cdr(form), v = case_operand_key(sc, fx_call(sc, code));
  if (is_symbol(v) && has_flag(v, T_CASE_KEY))
    for (zv_pointer p = cdr(code); is_pair(p); p = cdr(p)) {
      zv_pointer keys = opt2(p);
      if (!is_pair(keys)) return run_all(sc, cdar(p));
      for (; is_pair(keys); keys = cdr(keys))
        if (car(keys) == v) return run_all(sc, cdar(p));
    }
  return run_all(sc, opt3(code));
}
