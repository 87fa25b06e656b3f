/* Generic sequences: the length of any value through the per-type length
 * table, and the element count that the sequence operations size their
 * results by.
 *
 * The table is complete from the start; init_length_functions, which start-up
 * runs with the other process-wide tables, sets it again to the same entries. */
#ifndef ZV_DATA_SEQUENCES_H
#define ZV_DATA_SEQUENCES_H

#include "core/cell.h"
#include "core/scheme.h"

/* ---- length ---- */

/* One entry: the length of obj as a cell (an integer, +inf.0, #f, or a
 * length method's result). */
typedef zv_pointer (*length_function_t)(zv_scheme *sc, zv_pointer obj);

/* Indexed by the whole type byte (256 entries). */
extern length_function_t *const length_functions;

/* Sets the table to its entries; process start-up, under the start-up lock. */
void init_length_functions(void);

/* The length of any value: a list's pair count (negated for a dotted list,
 * +inf.0 for a circular one), a string's or vector's length, a hash table's
 * bucket count, a let's bindings, a string port's size or position, a file's
 * size; #f for a value that has none. */
inline zv_pointer zv_length(zv_scheme *sc, zv_pointer obj) { return length_functions[type(obj)](sc, obj); }

zv_pointer g_length(zv_scheme *sc, zv_pointer args);

/* The entries that object->let also calls directly: obj is a pair (a string). */
zv_pointer pair_length(zv_scheme *sc, zv_pointer obj);
zv_pointer str_length(zv_scheme *sc, zv_pointer obj);

/* ---- element counts ---- */

/* The number of elements of a sequence, or a negative number for what cannot
 * be counted: a proper list's length, minus the pair count of a dotted list,
 * -1 for a circular list; 0 for (); a string's or vector's length; a hash
 * table's entry count; a let's bindings; a C object's length when that is an
 * integer; -1 for anything else. */
zv_int sequence_length(zv_scheme *sc, zv_pointer obj);

/* ---- copy ---- */

/* The body of copy, (source [dest [start [end]]]) in args; caller names the
 * operation in error messages (append and the conversions reuse it). Returns
 * the duplicate, the destination, or what a copy method returned. */
zv_pointer zv_copy_1(zv_scheme *sc, zv_pointer caller, zv_pointer args);
/* (copy source): the one-argument duplicate. */
zv_pointer copy_p_p(zv_scheme *sc, zv_pointer source);

#endif
