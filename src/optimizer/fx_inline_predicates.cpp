/* fx evaluators of type predicates, not, eq?, memq, assq and char=? on
 * variables and constants, and of pair?, null? and symbol? of a list
 * element of a variable. A predicate answers #t from the value's type
 * alone; on the false branch an open value (methods, while open lets are
 * in use) is asked through the predicate's generic entry, as the general
 * path asks it, so a body and the top level give one answer. */
#include "optimizer/fx_inline.h"

#include "core/constants.h"
#include "data/equal.h"
#include "data/strings.h"
#include "data/vectors.h"
#include "eval/c_functions.h"

using namespace fx_inline;

namespace {

/* ---- the predicates ----
 * test(v): the inline answer; generic: the built-in's generic entry. */

struct Null {
  static bool test(zv_scheme *sc, zv_pointer v) { return v == sc->nil; }
  static zv_pointer generic(zv_scheme *sc, zv_pointer args) { return g_is_null(sc, args); }
};
struct Pair {
  static bool test(zv_scheme *, zv_pointer v) { return is_pair(v); }
  static zv_pointer generic(zv_scheme *sc, zv_pointer args) { return g_is_pair(sc, args); }
};
struct Symbol {
  static bool test(zv_scheme *, zv_pointer v) { return type(v) == T_SYMBOL; }
  static zv_pointer generic(zv_scheme *sc, zv_pointer args) { return g_is_symbol(sc, args); }
};
struct Eof {
  static bool test(zv_scheme *, zv_pointer v) { return v == eof_object; }
  static zv_pointer generic(zv_scheme *sc, zv_pointer args) { return g_is_eof_object(sc, args); }
};
struct Integer {
  static bool test(zv_scheme *, zv_pointer v) { return type(v) == T_INTEGER; }
  static zv_pointer generic(zv_scheme *sc, zv_pointer args) { return g_is_integer(sc, args); }
};
struct String {
  static bool test(zv_scheme *, zv_pointer v) { return type(v) == T_STRING; }
  static zv_pointer generic(zv_scheme *sc, zv_pointer args) { return g_is_string(sc, args); }
};
struct Vector {
  static bool test(zv_scheme *, zv_pointer v) { return t_vector_p[type(v)]; }
  static zv_pointer generic(zv_scheme *sc, zv_pointer args) { return g_is_vector(sc, args); }
};
struct Procedure {
  static bool test(zv_scheme *, zv_pointer v) { return zv_is_procedure(v); }
  static zv_pointer generic(zv_scheme *sc, zv_pointer args) { return g_is_procedure(sc, args); }
};
struct ProperList {
  static bool test(zv_scheme *sc, zv_pointer v) { return zv_is_proper_list(sc, v); }
  static zv_pointer generic(zv_scheme *sc, zv_pointer args) { return g_is_proper_list(sc, args); }
};
struct Keyword {
  static bool test(zv_scheme *, zv_pointer v) { return is_keyword(v); }
  static zv_pointer generic(zv_scheme *sc, zv_pointer args) { return g_is_keyword(sc, args); }
};

/* P's answer for v: #t inline, else what the generic predicate says for an
 * open value, else #f. */
template <class P> inline zv_pointer answer(zv_scheme *sc, zv_pointer v) {
  if (P::test(sc, v)) return sc->T;
  if (has_active_methods(sc, v)) [[unlikely]]
    return P::generic(sc, set_plist_1(sc, v));
  return sc->F;
}

/* (p? s): the variable is the car of the first argument pair. */
template <class P> inline zv_pointer predicate_s(zv_scheme *sc, zv_pointer expr) {
  return answer<P>(sc, var(sc, cadr(expr), expr));
}

/* (not (p? s)): s cached in opt3 of the expression; the inner call reads it. */
template <class P> inline zv_pointer not_predicate_s(zv_scheme *sc, zv_pointer expr) {
  zv_pointer v = var(sc, opt3(expr), cadr(expr));
  return answer<P>(sc, v) == sc->F ? sc->T : sc->F;
}

/* (p? (acc s)): s cached in opt2 of the first argument pair; the inner
 * call reads it. Without the needed pairs, the accessor's generic entry
 * gives the element (a method's answer, or its error). */
template <class Acc, class P> inline zv_pointer predicate_of_element_s(zv_scheme *sc, zv_pointer expr) {
  zv_pointer args = cdr(expr);
  return answer<P>(sc, fx_access<Acc>(sc, var(sc, opt2(args), car(args))));
}

} // namespace

/* ---- type predicates on a variable ---- */

zv_pointer fx_is_null_s(zv_scheme *sc, zv_pointer expr) { return predicate_s<Null>(sc, expr); }
zv_pointer fx_is_pair_s(zv_scheme *sc, zv_pointer expr) { return predicate_s<Pair>(sc, expr); }
zv_pointer fx_is_symbol_s(zv_scheme *sc, zv_pointer expr) { return predicate_s<Symbol>(sc, expr); }
zv_pointer fx_is_eof_s(zv_scheme *sc, zv_pointer expr) { return predicate_s<Eof>(sc, expr); }
zv_pointer fx_is_integer_s(zv_scheme *sc, zv_pointer expr) { return predicate_s<Integer>(sc, expr); }
zv_pointer fx_is_string_s(zv_scheme *sc, zv_pointer expr) { return predicate_s<String>(sc, expr); }
zv_pointer fx_is_vector_s(zv_scheme *sc, zv_pointer expr) { return predicate_s<Vector>(sc, expr); }
zv_pointer fx_is_procedure_s(zv_scheme *sc, zv_pointer expr) { return predicate_s<Procedure>(sc, expr); }
zv_pointer fx_is_proper_list_s(zv_scheme *sc, zv_pointer expr) { return predicate_s<ProperList>(sc, expr); }
zv_pointer fx_is_keyword_s(zv_scheme *sc, zv_pointer expr) { return predicate_s<Keyword>(sc, expr); }

/* A predicate of one type code, cached in the opt3 byte of the first
 * argument pair; an open value is asked through the call's own generic
 * entry (the predicate that the code names). */
zv_pointer fx_is_type_s(zv_scheme *sc, zv_pointer expr) {
  zv_pointer args = cdr(expr);
  zv_pointer v = var(sc, car(args), expr);
  if (type(v) == args->object.cons.o3.opt_type) return sc->T;
  if (has_active_methods(sc, v)) [[unlikely]]
    return fx_c_entry(expr)(sc, set_plist_1(sc, v));
  return sc->F;
}

/* not asks no method: #t exactly for #f. */
zv_pointer fx_not_s(zv_scheme *sc, zv_pointer expr) {
  return truth(sc, var(sc, cadr(expr), expr) == sc->F);
}

zv_pointer fx_not_is_pair_s(zv_scheme *sc, zv_pointer expr) { return not_predicate_s<Pair>(sc, expr); }
zv_pointer fx_not_is_null_s(zv_scheme *sc, zv_pointer expr) { return not_predicate_s<Null>(sc, expr); }
zv_pointer fx_not_is_symbol_s(zv_scheme *sc, zv_pointer expr) { return not_predicate_s<Symbol>(sc, expr); }

/* ---- identity ---- */

/* (eq? s1 s2): s2 in opt2 of the first argument pair; the identity rule. */
zv_pointer fx_is_eq_ss(zv_scheme *sc, zv_pointer expr) {
  zv_pointer args = cdr(expr), a, b;
  read2(sc, car(args), opt2(args), expr, &a, &b);
  return truth(sc, zv_is_eq(a, b));
}

/* (eq? s c): the constant in opt2 of the first argument pair. */
zv_pointer fx_is_eq_sc(zv_scheme *sc, zv_pointer expr) {
  zv_pointer args = cdr(expr);
  return truth(sc, zv_is_eq(var(sc, car(args), expr), opt2(args)));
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
template <class Acc> static inline zv_pointer is_eq_element_sq(zv_scheme *sc, zv_pointer expr) {
  zv_pointer args = cdr(expr);
  return truth(sc, zv_is_eq(fx_access<Acc>(sc, var(sc, opt3(args), car(args))), opt2(args)));
}
zv_pointer fx_is_eq_car_sq(zv_scheme *sc, zv_pointer expr) { return is_eq_element_sq<FxCar>(sc, expr); }
zv_pointer fx_is_eq_caar_sq(zv_scheme *sc, zv_pointer expr) { return is_eq_element_sq<FxCaar>(sc, expr); }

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
  zv_pointer args = cdr(expr), a, b;
  read2(sc, car(args), opt2(args), expr, &a, &b);
  return memq_p_pp(sc, a, b);
}

zv_pointer fx_memq_sc(zv_scheme *sc, zv_pointer expr) {
  zv_pointer args = cdr(expr);
  return memq_p_pp(sc, var(sc, car(args), expr), opt2(args));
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

/* (char=? s c), c a character in opt2 of the first argument pair: identity
 * of the shared character cells; a value that is not a character goes to
 * the call's own generic entry (a method, or char=?'s error). */
zv_pointer fx_char_eq_sc(zv_scheme *sc, zv_pointer expr) {
  zv_pointer args = cdr(expr), c = opt2(args);
  zv_pointer v = var(sc, car(args), expr);
  if (v == c) return sc->T;
  if (type(v) == T_CHARACTER) return sc->F;
  return fx_c_entry(expr)(sc, set_plist_2(sc, v, c));
}

/* ---- pair?, null? and symbol? of a list element ---- */

zv_pointer fx_is_pair_car_s(zv_scheme *sc, zv_pointer expr) { return predicate_of_element_s<FxCar, Pair>(sc, expr); }
zv_pointer fx_is_pair_cdr_s(zv_scheme *sc, zv_pointer expr) { return predicate_of_element_s<FxCdr, Pair>(sc, expr); }
zv_pointer fx_is_pair_cadr_s(zv_scheme *sc, zv_pointer expr) { return predicate_of_element_s<FxCadr, Pair>(sc, expr); }
zv_pointer fx_is_pair_cddr_s(zv_scheme *sc, zv_pointer expr) { return predicate_of_element_s<FxCddr, Pair>(sc, expr); }
zv_pointer fx_is_null_cdr_s(zv_scheme *sc, zv_pointer expr) { return predicate_of_element_s<FxCdr, Null>(sc, expr); }
zv_pointer fx_is_null_cadr_s(zv_scheme *sc, zv_pointer expr) { return predicate_of_element_s<FxCadr, Null>(sc, expr); }
zv_pointer fx_is_null_cddr_s(zv_scheme *sc, zv_pointer expr) { return predicate_of_element_s<FxCddr, Null>(sc, expr); }
zv_pointer fx_is_symbol_cadr_s(zv_scheme *sc, zv_pointer expr) {
  return predicate_of_element_s<FxCadr, Symbol>(sc, expr);
}
