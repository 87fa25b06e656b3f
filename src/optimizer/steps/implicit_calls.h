/* Calls whose head is a collection, a let, an iterator or the settings let
 * (implicit indexing), as the call-site optimizer classified them: the
 * evaluator steps of calls_more_cases.inc and the settings-let field readers
 * and writers. (Lets: op_implicit_let_ref_c and _a, core/lets.h.) Each step looks its head up again and answers what the loop
 * does next; a head that no longer holds the expected kind of object takes
 * the general call, so every value and error is the general path's. */
#ifndef ZV_OPTIMIZER_STEPS_IMPLICIT_CALLS_H
#define ZV_OPTIMIZER_STEPS_IMPLICIT_CALLS_H

#include <stdint.h>

#include "core/scheme.h"
#include "eval/eval.h"

/* What the loop does after an implicit-indexing step. */
enum implicit_next_t : uint8_t {
  IMPLICIT_DONE,    /* value is the result: the loop head */
  IMPLICIT_GENERAL, /* the head changed kind; value is its value: the general call (nothing was evaluated) */
  IMPLICIT_APPLY,   /* code is the object, args a new list of the argument values: APPLY */
  IMPLICIT_UNSET,   /* a vector-set form whose target is no longer a vector: it became a general set! (EVAL) */
  IMPLICIT_SET,     /* a vector-set form the general set! runs now, the form unchanged (op_set_unchecked) */
};

/* sc->code is the call form (h a ...) (or the set! form of the setters). */
implicit_next_t op_implicit_iterate(zv_scheme *sc);
implicit_next_t op_implicit_vector_ref_a(zv_scheme *sc);
implicit_next_t op_implicit_vector_ref_aa(zv_scheme *sc);
implicit_next_t op_implicit_vector_set_3(zv_scheme *sc);
implicit_next_t op_implicit_vector_set_4(zv_scheme *sc);
implicit_next_t op_implicit_string_ref_a(zv_scheme *sc);
implicit_next_t op_implicit_pair_ref_a(zv_scheme *sc);
implicit_next_t op_implicit_pair_ref_aa(zv_scheme *sc);
implicit_next_t op_implicit_hash_table_ref_a(zv_scheme *sc);

/* ---- closures* with fx-computed arguments ----
 * closure_star_is_fine: the checked codes' test; true when the head names a
 * closure* (now cached in opt1), else false with value = the head's value.
 * closure_star_args: code becomes the cached closure* and args a new list
 * of the fx-computed argument values, for APPLY, whose binder treats
 * keywords, rest and defaults exactly as the general call does. */
bool closure_star_is_fine(zv_scheme *sc);
void closure_star_args(zv_scheme *sc);

#endif
