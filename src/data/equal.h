/* Equality: eq?, eqv?, equal? and equivalent?, the two per-type tables that
 * equal? and equivalent? dispatch through, the scalar entries, the
 * structural entries of pairs, vectors and C pointers with the protocol that
 * keeps them finite on cyclic data (the shared-structure record), and the
 * entries of hash tables, lets, closures, iterators and C objects.
 *
 * The tables are complete from the start; init_equals, which start-up runs
 * with the other process-wide tables, sets them again to the same entries. */
#ifndef ZV_DATA_EQUAL_H
#define ZV_DATA_EQUAL_H

#include "core/cell.h"
#include "core/scheme.h"

/* ---- the tables ---- */

/* One entry: x has the type code that selected the entry; y may be anything;
 * ci is the shared-structure record of the comparison in progress, or null. */
typedef bool (*equality_function_t)(zv_scheme *sc, zv_pointer x, zv_pointer y, shared_info_t *ci);

/* Indexed by cell type code (49 entries each). */
extern equality_function_t *const equals;
extern equality_function_t *const equivalents;

/* Sets both tables to their entries; process start-up, under the start-up lock. */
void init_equals(void);

/* ---- dispatch ---- */

/* The equals (equivalents) entry of x's type code with record ci. */
inline bool is_equal_1(zv_scheme *sc, zv_pointer x, zv_pointer y, shared_info_t *ci) {
  return equals[type(x)](sc, x, y, ci);
}
inline bool is_equivalent_1(zv_scheme *sc, zv_pointer x, zv_pointer y, shared_info_t *ci) {
  return equivalents[type(x)](sc, x, y, ci);
}

/* zv_is_eq, zv_is_eqv, zv_is_equal and zv_is_equivalent are declared in zv.h. */

/* eqv? of two numbers: the same type code and the same value; a NaN is never
 * eqv? (not even to itself), and 0.0 is eqv? to -0.0. Any other type: false. */
bool numbers_are_eqv(zv_pointer a, zv_pointer b);

/* Two doubles within (*zv* 'equivalent-float-epsilon) of each other, or both NaN. */
bool floats_are_equivalent(zv_scheme *sc, zv_double a, zv_double b);

/* ---- the structural protocol ---- */

/* Records that x and y are being matched (or merges the classes they were
 * matched in); true only when both were already matched with each other. */
bool equal_ref(zv_scheme *sc, zv_pointer x, zv_pointer y, shared_info_t *ci);

/* Whether two vectors of any kinds have the same shape (a one-dimensional
 * vector matches only another one-dimensional vector). */
bool vector_rank_match(zv_pointer x, zv_pointer y);

/* ---- built-ins and their typed forms ---- */

zv_pointer g_is_eq(zv_scheme *sc, zv_pointer args);
zv_pointer g_is_eqv(zv_scheme *sc, zv_pointer args);
zv_pointer g_is_equal(zv_scheme *sc, zv_pointer args);
zv_pointer g_is_equivalent(zv_scheme *sc, zv_pointer args);

/* The cell forms: #t or #f. */
zv_pointer is_eq_p_pp(zv_scheme *sc, zv_pointer x, zv_pointer y);
zv_pointer is_eqv_p_pp(zv_scheme *sc, zv_pointer x, zv_pointer y);
zv_pointer is_equal_p_pp(zv_scheme *sc, zv_pointer x, zv_pointer y);
zv_pointer is_equivalent_p_pp(zv_scheme *sc, zv_pointer x, zv_pointer y);

#endif
