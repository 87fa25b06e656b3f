/* The tests of the specialised if operations, computed into a C bool: a
 * variable, a type test or a one-variable call of a safe C function, each
 * read with the unbound check of the general path. The loop's cases in
 * if_cases.inc and the whole-form if evaluators act on the result. */
#ifndef ZV_OPTIMIZER_FORMS_IF_STEPS_H
#define ZV_OPTIMIZER_FORMS_IF_STEPS_H

#include "core/cell.h"
#include "core/lets.h"
#include "core/scheme.h"
#include "eval/eval_internal.h"
#include "eval/values.h"

/* A variable's truth. */
inline bool if_s_test(zv_scheme *sc, zv_pointer sym) { return lookup_checked(sc, sym) != sc->F; }

/* The truth of (f s): call, the call form whose generic entry is cached in
 * its opt2, applied to s's value in the scratch list t1_1. */
inline bool if_opsq_test(zv_scheme *sc, zv_pointer call, zv_pointer sym) {
  set_car(sc->t1_1, lookup_checked(sc, sym));
  return reinterpret_cast<zv_function>(opt2(call))(sc, sc->t1_1) != sc->F;
}

/* (p? s): code caches s in opt2 and p?'s type code in its opt_type byte;
 * an open object's method of p? answers for it, as p? itself would ask. */
inline bool if_is_type_s_test(zv_scheme *sc, zv_pointer code) {
  zv_pointer v = lookup_checked(sc, opt2(code));
  uint8_t typ = code->object.cons.o3.opt_type;
  if (type(v) == typ) return true;
  return has_active_methods(sc, v) && apply_boolean_method(sc, v, sc->type_to_typers[typ]) != sc->F;
}

/* The boolean twin cached in opt3 of code, applied to expr. */
inline bool if_b_test(zv_scheme *sc, zv_pointer code, zv_pointer expr) {
  return reinterpret_cast<zv_b_7p_t>(opt3(code))(sc, expr);
}

/* (and a1 a2 [a3]) and (or a1 a2) over the holders cached in code. */
inline bool if_and2_test(zv_scheme *sc, zv_pointer code) {
  return clause_operand_true(sc, fx_call(sc, opt2(code)), true) && operand_true(sc, fx_call(sc, opt3(code)));
}
inline bool if_and3_test(zv_scheme *sc, zv_pointer code) {
  return clause_operand_true(sc, fx_call(sc, opt2(code)), true) &&
         clause_operand_true(sc, fx_call(sc, opt3(code)), true) && operand_true(sc, fx_call(sc, opt1(code)));
}
inline bool if_or2_test(zv_scheme *sc, zv_pointer code) {
  return clause_operand_true(sc, fx_call(sc, opt2(code)), false) || operand_true(sc, fx_call(sc, opt3(code)));
}

/* Shapes whose test needs the evaluator: a frame resuming at op with the
 * branch data, then the test (or the and/or test's form) in code. The
 * frame's args word is the symbol not when the test is x of (not x), so
 * that several values of x meet not's argument-count error there, and
 * otherwise the form after its head, (test branch ...), where an error
 * raised while the test runs finds the test. */
inline void if_push_test(zv_scheme *sc, opcode_t op, bool not_test) {
  zv_pointer code = cdr(sc->code);
  check_stack_size(sc);
  push_stack(sc, op, not_test ? sc->not_symbol : code, opt2(code));
  sc->code = opt3(code);
}

#endif
