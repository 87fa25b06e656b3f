/* Start-up calls init_protected_objects (after the heap and the collection
 * lists exist): the protection vector of 16 elements and its free-index
 * stack. zv_free calls free_protected_objects.
 *
 * Protection from the collector: a growable vector of protected cells kept
 * at indexes until released, and protection frames on the evaluation stack. */
#ifndef ZV_CORE_PROTECT_H
#define ZV_CORE_PROTECT_H

#include "core/cell.h"
#include "core/opcodes.h"
#include "core/scheme.h"
#include "core/stacks.h"

constexpr zv_int INITIAL_PROTECTED_OBJECTS = 16;

/* The vector (every element #<unused>) and the free indexes 0 .. 15, 15 on top. */
void init_protected_objects(zv_scheme *sc);

/* Releases the free-index stack (the vector goes with the heap). */
void free_protected_objects(zv_scheme *sc);

/* The interpreter's own protection frame: args = val, operation OP_GC_PROTECT.
 * No room test: callers are inside the evaluator's trigger margin. */
inline void gc_protect_via_stack(zv_scheme *sc, zv_pointer val) {
  push_stack_no_code_no_let(sc, OP_GC_PROTECT, val);
}

/* Removes the frame pushed by gc_protect_via_stack. */
inline void gc_unprotect_via_stack(zv_scheme *sc) { sc->stack_end -= FRAME_WORDS; }

/* ---- values waiting in code that may nest without bound ----
 * The fx evaluators call one another as deep as the code nests, each
 * keeping values in protection frames; these frames grow the stack first,
 * as every push of the evaluator loop does. */

/* Keeps v in a new protection frame, after the room test. */
inline void gc_hold(zv_scheme *sc, zv_pointer v) {
  check_stack_size(sc);
  gc_protect_via_stack(sc, v);
}
/* The value of the top protection frame. */
inline zv_pointer gc_held(zv_scheme *sc) { return sc->stack_end[2 - FRAME_WORDS]; }
/* Removes the top protection frame and gives its value. */
inline zv_pointer gc_release(zv_scheme *sc) {
  zv_pointer v = gc_held(sc);
  gc_unprotect_via_stack(sc);
  return v;
}

#endif
