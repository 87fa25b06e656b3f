/* fx evaluators of type predicates, not, eq?, memq, char=? and the
 * predicates of a list element, whose variables are read from fixed
 * places: the current let's slots (t, u, v), the enclosing let's first
 * slot (T), the enclosing let (o) or a cached symbol (s). Each is an
 * instance of the shape of its searched twin (fx_inline_shapes.h): a
 * predicate answers #t from the value's type and asks an open value's
 * method only on the false branch, as the generic predicate does. */
#include "optimizer/fx/fx_inline.h"
#include "optimizer/fx/fx_inline_shapes.h"

using namespace fx_inline;

/* ---- type predicates: an o variable is the car of the first argument pair ---- */

zv_pointer fx_is_null_t(zv_scheme *sc, zv_pointer e) { return predicate<Null, Rt>(sc, e, nullptr); }
zv_pointer fx_is_null_u(zv_scheme *sc, zv_pointer e) { return predicate<Null, Ru>(sc, e, nullptr); }
zv_pointer fx_is_null_v(zv_scheme *sc, zv_pointer e) { return predicate<Null, Rv>(sc, e, nullptr); }
zv_pointer fx_is_null_o(zv_scheme *sc, zv_pointer e) { return predicate<Null, Ro>(sc, e, cadr(e)); }
zv_pointer fx_is_null_T(zv_scheme *sc, zv_pointer e) { return predicate<Null, RT>(sc, e, nullptr); }
zv_pointer fx_is_pair_t(zv_scheme *sc, zv_pointer e) { return predicate<Pair, Rt>(sc, e, nullptr); }
zv_pointer fx_is_pair_u(zv_scheme *sc, zv_pointer e) { return predicate<Pair, Ru>(sc, e, nullptr); }
zv_pointer fx_is_pair_v(zv_scheme *sc, zv_pointer e) { return predicate<Pair, Rv>(sc, e, nullptr); }
zv_pointer fx_is_symbol_t(zv_scheme *sc, zv_pointer e) { return predicate<Symbol, Rt>(sc, e, nullptr); }
zv_pointer fx_is_symbol_u(zv_scheme *sc, zv_pointer e) { return predicate<Symbol, Ru>(sc, e, nullptr); }
zv_pointer fx_is_eof_t(zv_scheme *sc, zv_pointer e) { return predicate<Eof, Rt>(sc, e, nullptr); }
zv_pointer fx_is_eof_u(zv_scheme *sc, zv_pointer e) { return predicate<Eof, Ru>(sc, e, nullptr); }
zv_pointer fx_is_integer_t(zv_scheme *sc, zv_pointer e) { return predicate<Integer, Rt>(sc, e, nullptr); }
zv_pointer fx_is_string_t(zv_scheme *sc, zv_pointer e) { return predicate<String, Rt>(sc, e, nullptr); }
zv_pointer fx_is_vector_t(zv_scheme *sc, zv_pointer e) { return predicate<Vector, Rt>(sc, e, nullptr); }
zv_pointer fx_is_procedure_t(zv_scheme *sc, zv_pointer e) { return predicate<Procedure, Rt>(sc, e, nullptr); }

/* the predicate of the type code cached in the byte of opt3 of the first argument pair */
zv_pointer fx_is_type_t(zv_scheme *sc, zv_pointer e) { return type_answer(sc, e, fx_slot_value(sc, 1)); }
zv_pointer fx_is_type_u(zv_scheme *sc, zv_pointer e) { return type_answer(sc, e, fx_slot_value(sc, 2)); }

zv_pointer fx_not_t(zv_scheme *sc, zv_pointer e) { return not_of<Rt>(sc, e, nullptr); }
zv_pointer fx_not_o(zv_scheme *sc, zv_pointer e) { return not_of<Ro>(sc, e, cadr(e)); }

/* (not (p? x)) */
zv_pointer fx_not_is_pair_t(zv_scheme *sc, zv_pointer e) { return not_predicate<Pair, Rt>(sc, e, nullptr); }
zv_pointer fx_not_is_pair_u(zv_scheme *sc, zv_pointer e) { return not_predicate<Pair, Ru>(sc, e, nullptr); }
zv_pointer fx_not_is_pair_v(zv_scheme *sc, zv_pointer e) { return not_predicate<Pair, Rv>(sc, e, nullptr); }
zv_pointer fx_not_is_null_t(zv_scheme *sc, zv_pointer e) { return not_predicate<Null, Rt>(sc, e, nullptr); }
zv_pointer fx_not_is_null_u(zv_scheme *sc, zv_pointer e) { return not_predicate<Null, Ru>(sc, e, nullptr); }
zv_pointer fx_not_is_symbol_t(zv_scheme *sc, zv_pointer e) { return not_predicate<Symbol, Rt>(sc, e, nullptr); }

/* ---- identity, membership, character equality: a second variable as
 * written in the call, a constant cached in opt2 of the first argument
 * pair (a quoted datum without its quote) ---- */

zv_pointer fx_is_eq_ts(zv_scheme *sc, zv_pointer e) { return is_eq_of<Rt, Rs>(sc, e, nullptr, caddr(e)); }
zv_pointer fx_is_eq_to(zv_scheme *sc, zv_pointer e) { return is_eq_of<Rt, Ro>(sc, e, nullptr, caddr(e)); }
zv_pointer fx_is_eq_tu(zv_scheme *sc, zv_pointer e) { return is_eq_of<Rt, Ru>(sc, e, nullptr, nullptr); }
zv_pointer fx_is_eq_tc(zv_scheme *sc, zv_pointer e) { return is_eq_of<Rt, Rc>(sc, e, nullptr, opt2(cdr(e))); }
zv_pointer fx_is_eq_uc(zv_scheme *sc, zv_pointer e) { return is_eq_of<Ru, Rc>(sc, e, nullptr, opt2(cdr(e))); }

/* (eq? (car t) 'q): the datum in opt2 of the first argument pair */
zv_pointer fx_is_eq_car_tq(zv_scheme *sc, zv_pointer e) {
  return is_eq_element_q<FxCar, Rt>(sc, cadr(e), nullptr, opt2(cdr(e)));
}

zv_pointer fx_memq_tu(zv_scheme *sc, zv_pointer e) { return memq_of<Rt, Ru>(sc, e, nullptr, nullptr); }
zv_pointer fx_memq_tc(zv_scheme *sc, zv_pointer e) { return memq_of<Rt, Rc>(sc, e, nullptr, opt2(cdr(e))); }

zv_pointer fx_char_eq_tc(zv_scheme *sc, zv_pointer e) { return char_eq_of<Rt>(sc, e, nullptr, opt2(cdr(e))); }

/* ---- pair?, null? and symbol? of a list element of t or u ---- */

zv_pointer fx_is_pair_car_t(zv_scheme *sc, zv_pointer e) {
  return predicate_of_element<FxCar, Pair, Rt>(sc, cadr(e), nullptr);
}
zv_pointer fx_is_pair_cdr_t(zv_scheme *sc, zv_pointer e) {
  return predicate_of_element<FxCdr, Pair, Rt>(sc, cadr(e), nullptr);
}
zv_pointer fx_is_pair_cdr_u(zv_scheme *sc, zv_pointer e) {
  return predicate_of_element<FxCdr, Pair, Ru>(sc, cadr(e), nullptr);
}
zv_pointer fx_is_pair_cadr_t(zv_scheme *sc, zv_pointer e) {
  return predicate_of_element<FxCadr, Pair, Rt>(sc, cadr(e), nullptr);
}
zv_pointer fx_is_pair_cddr_t(zv_scheme *sc, zv_pointer e) {
  return predicate_of_element<FxCddr, Pair, Rt>(sc, cadr(e), nullptr);
}
zv_pointer fx_is_null_cdr_t(zv_scheme *sc, zv_pointer e) {
  return predicate_of_element<FxCdr, Null, Rt>(sc, cadr(e), nullptr);
}
zv_pointer fx_is_null_cadr_t(zv_scheme *sc, zv_pointer e) {
  return predicate_of_element<FxCadr, Null, Rt>(sc, cadr(e), nullptr);
}
zv_pointer fx_is_null_cddr_t(zv_scheme *sc, zv_pointer e) {
  return predicate_of_element<FxCddr, Null, Rt>(sc, cadr(e), nullptr);
}
zv_pointer fx_is_symbol_cadr_t(zv_scheme *sc, zv_pointer e) {
  return predicate_of_element<FxCadr, Symbol, Rt>(sc, cadr(e), nullptr);
}
/* (symbol? (car t)): symbol?'s answer for the car, as for every element */
zv_pointer fx_is_symbol_car_t(zv_scheme *sc, zv_pointer e) {
  return predicate_of_element<FxCar, Symbol, Rt>(sc, cadr(e), nullptr);
}
