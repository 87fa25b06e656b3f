/* fx evaluators of type predicates, not, eq?, memq, assq and char=? on
 * variables and constants, and of pair?, null? and symbol? of a list
 * element of a variable. A predicate answers #t from the value's type
 * alone; on the false branch an open value (methods, while open lets are
 * in use) is asked through the predicate's generic entry, as the general
 * path asks it, so a body and the top level give one answer. */
#include "optimizer/fx/fx_inline.h"
#include "optimizer/fx/fx_inline_shapes.h"

#include "core/constants.h"
#include "data/equal.h"
#include "data/strings.h"
#include "data/vectors.h"
#include "eval/c_functions.h"

using namespace fx_inline;

/* ---- type predicates on a variable ---- */

zv_pointer fx_is_null_s(zv_scheme *sc, zv_pointer expr) { return predicate<Null, Rs>(sc, expr, cadr(expr)); }
zv_pointer fx_is_pair_s(zv_scheme *sc, zv_pointer expr) { return predicate<Pair, Rs>(sc, expr, cadr(expr)); }
zv_pointer fx_is_symbol_s(zv_scheme *sc, zv_pointer expr) { return predicate<Symbol, Rs>(sc, expr, cadr(expr)); }
zv_pointer fx_is_eof_s(zv_scheme *sc, zv_pointer expr) { return predicate<Eof, Rs>(sc, expr, cadr(expr)); }
zv_pointer fx_is_integer_s(zv_scheme *sc, zv_pointer expr) { return predicate<Integer, Rs>(sc, expr, cadr(expr)); }
zv_pointer fx_is_string_s(zv_scheme *sc, zv_pointer expr) { return predicate<String, Rs>(sc, expr, cadr(expr)); }
zv_pointer fx_is_vector_s(zv_scheme *sc, zv_pointer expr) { return predicate<Vector, Rs>(sc, expr, cadr(expr)); }
zv_pointer fx_is_procedure_s(zv_scheme *sc, zv_pointer expr) { return predicate<Procedure, Rs>(sc, expr, cadr(expr)); }
zv_pointer fx_is_proper_list_s(zv_scheme *sc, zv_pointer expr) {
  return predicate<ProperList, Rs>(sc, expr, cadr(expr));
}
zv_pointer fx_is_keyword_s(zv_scheme *sc, zv_pointer expr) { return predicate<Keyword, Rs>(sc, expr, cadr(expr)); }

/* A predicate of one type code, cached in the opt3 byte of the first
 * argument pair; an open value is asked through the call's own generic
 * entry (the predicate that the code names). */
zv_pointer fx_is_type_s(zv_scheme *sc, zv_pointer expr) {
  return type_answer(sc, expr, Rs::get(sc, cadr(expr), expr));
}

/* not asks no method: #t exactly for #f. */
zv_pointer fx_not_s(zv_scheme *sc, zv_pointer expr) { return not_of<Rs>(sc, expr, cadr(expr)); }

/* (not (p? s)): s cached in opt3 of the expression; the inner call reads it. */
zv_pointer fx_not_is_pair_s(zv_scheme *sc, zv_pointer expr) {
  return not_predicate<Pair, Rs>(sc, cadr(expr), opt3(expr));
}
zv_pointer fx_not_is_null_s(zv_scheme *sc, zv_pointer expr) {
  return not_predicate<Null, Rs>(sc, cadr(expr), opt3(expr));
}
zv_pointer fx_not_is_symbol_s(zv_scheme *sc, zv_pointer expr) {
  return not_predicate<Symbol, Rs>(sc, cadr(expr), opt3(expr));
}

/* ---- identity ---- */

/* (eq? s1 s2): s2 in opt2 of the first argument pair; the identity rule. */
zv_pointer fx_is_eq_ss(zv_scheme *sc, zv_pointer expr) {
  zv_pointer args = cdr(expr);
  return is_eq_of<Rs, Rs>(sc, expr, car(args), opt2(args));
}

/* (eq? s c): the constant in opt2 of the first argument pair. */
zv_pointer fx_is_eq_sc(zv_scheme *sc, zv_pointer expr) {
  zv_pointer args = cdr(expr);
  return is_eq_of<Rs, Rc>(sc, expr, car(args), opt2(args));
}

/* (not (eq? s1 s2)): the variables as written in the inner call. */
zv_pointer fx_not_is_eq_ss(zv_scheme *sc, zv_pointer expr) {
  zv_pointer inner = cadr(expr), a, b;
  read2(sc, cadr(inner), caddr(inner), inner, &a, &b);
  return truth(sc, !zv_is_eq(a, b));
}

/* (not (eq? s 'q)): s in opt2, the datum in opt3 of the first argument pair. */
zv_pointer fx_not_is_eq_sq(zv_scheme *sc, zv_pointer expr) {
  zv_pointer args = cdr(expr);
  return truth(sc, !zv_is_eq(var(sc, opt2(args), car(args)), opt3(args)));
}

/* (eq? (car s) 'q), (eq? (caar s) 'q): s in opt3, the datum in opt2 of the
 * first argument pair; an element got through a method is compared by the
 * identity rule too. */
zv_pointer fx_is_eq_car_sq(zv_scheme *sc, zv_pointer expr) {
  zv_pointer args = cdr(expr);
  return is_eq_element_q<FxCar, Rs>(sc, car(args), opt3(args), opt2(args));
}
zv_pointer fx_is_eq_caar_sq(zv_scheme *sc, zv_pointer expr) {
  zv_pointer args = cdr(expr);
  return is_eq_element_q<FxCaar, Rs>(sc, car(args), opt3(args), opt2(args));
}

/* (not (eq? (car s) 'q)): s in opt1, the datum in opt3 of the first argument pair. */
zv_pointer fx_not_is_eq_car_sq(zv_scheme *sc, zv_pointer expr) {
  zv_pointer args = cdr(expr);
  zv_pointer v = var(sc, opt1(args), cadr(car(args)));
  return truth(sc, !zv_is_eq(fx_access<FxCar>(sc, v), opt3(args)));
}

/* ---- membership ---- */

/* (memq s1 s2), (memq s c), (assq s1 s2): memq's and assq's own searches
 * (an open list's method, or their errors, included). */
zv_pointer fx_memq_ss(zv_scheme *sc, zv_pointer expr) {
  zv_pointer args = cdr(expr);
  return memq_of<Rs, Rs>(sc, expr, car(args), opt2(args));
}

zv_pointer fx_memq_sc(zv_scheme *sc, zv_pointer expr) {
  zv_pointer args = cdr(expr);
  return memq_of<Rs, Rc>(sc, expr, car(args), opt2(args));
}

/* (memq s '(a b c)): the first three elements unrolled; the quoted list is
 * data a program may change, so whatever follows them is walked. */
zv_pointer fx_memq_sc_3(zv_scheme *sc, zv_pointer expr) {
  zv_pointer args = cdr(expr);
  return memq_3_p_pp(sc, var(sc, car(args), expr), opt2(args));
}

/* (memq s '(a b)): the two elements compared inline while the list is
 * still two pairs long; a changed list gets memq's own walk. */
zv_pointer fx_memq_sq_2(zv_scheme *sc, zv_pointer expr) {
  zv_pointer args = cdr(expr), p = opt2(args);
  zv_pointer v = var(sc, car(args), expr);
  if (is_pair(p) && is_pair(cdr(p)) && is_null(cddr(p))) [[likely]] {
    if (car(p) == v) return p;
    if (cadr(p) == v) return cdr(p);
    return sc->F;
  }
  return memq_p_pp(sc, v, p);
}

zv_pointer fx_assq_ss(zv_scheme *sc, zv_pointer expr) {
  zv_pointer args = cdr(expr), a, b;
  read2(sc, car(args), opt2(args), expr, &a, &b);
  return assq_p_pp(sc, a, b);
}

/* (char=? s c), c the constant in opt2 of the first argument pair. */
zv_pointer fx_char_eq_sc(zv_scheme *sc, zv_pointer expr) {
  zv_pointer args = cdr(expr);
  return char_eq_of<Rs>(sc, expr, car(args), opt2(args));
}

/* ---- pair?, null? and symbol? of a list element ----
 * (p? (acc s)): s cached in opt2 of the first argument pair; the inner
 * call reads it. */

zv_pointer fx_is_pair_car_s(zv_scheme *sc, zv_pointer expr) {
  return predicate_of_element<FxCar, Pair, Rs>(sc, cadr(expr), opt2(cdr(expr)));
}
zv_pointer fx_is_pair_cdr_s(zv_scheme *sc, zv_pointer expr) {
  return predicate_of_element<FxCdr, Pair, Rs>(sc, cadr(expr), opt2(cdr(expr)));
}
zv_pointer fx_is_pair_cadr_s(zv_scheme *sc, zv_pointer expr) {
  return predicate_of_element<FxCadr, Pair, Rs>(sc, cadr(expr), opt2(cdr(expr)));
}
zv_pointer fx_is_pair_cddr_s(zv_scheme *sc, zv_pointer expr) {
  return predicate_of_element<FxCddr, Pair, Rs>(sc, cadr(expr), opt2(cdr(expr)));
}
zv_pointer fx_is_null_cdr_s(zv_scheme *sc, zv_pointer expr) {
  return predicate_of_element<FxCdr, Null, Rs>(sc, cadr(expr), opt2(cdr(expr)));
}
zv_pointer fx_is_null_cadr_s(zv_scheme *sc, zv_pointer expr) {
  return predicate_of_element<FxCadr, Null, Rs>(sc, cadr(expr), opt2(cdr(expr)));
}
zv_pointer fx_is_null_cddr_s(zv_scheme *sc, zv_pointer expr) {
  return predicate_of_element<FxCddr, Null, Rs>(sc, cadr(expr), opt2(cdr(expr)));
}
zv_pointer fx_is_symbol_cadr_s(zv_scheme *sc, zv_pointer expr) {
  return predicate_of_element<FxCadr, Symbol, Rs>(sc, cadr(expr), opt2(cdr(expr)));
}
