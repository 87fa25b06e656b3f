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
/* sequence?'s typed implementation (b_p): the type test alone, no methods. */
bool is_sequence_b(zv_pointer p);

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

/* ---- iterators ---- */

inline bool is_iterator(zv_pointer p) { return type(p) == T_ITERATOR; }
/* The iterator's next element or #<eof>, through its step function (which
 * may run Scheme or host code; zv_iterate is the C entry). */
zv_pointer iterator_next(zv_scheme *sc, zv_pointer it);
/* A new iterator over e, or what e's make-iterator method returns;
 * wrong-type-arg for what cannot be iterated (zv_make_iterator is the C
 * entry). */
zv_pointer make_iterator(zv_scheme *sc, zv_pointer e);


/* The step function of a finished iterator: #<eof> for ever. */
zv_pointer iterator_finished(zv_scheme *sc, zv_pointer iterator);
/* Ends it (finished step, iter-ok cleared) and returns #<eof>. */
zv_pointer iterator_quit(zv_pointer it);
/* The value of sym bound in procedure x's own let (its funclet, not the call
 * let a safe closure keeps inside it) or that let's outlet (nothing further
 * out), or null. */
zv_pointer funclet_entry(zv_scheme *sc, zv_pointer x, zv_pointer sym);

zv_pointer g_make_iterator(zv_scheme *sc, zv_pointer args);
zv_pointer g_iterate(zv_scheme *sc, zv_pointer args);
zv_pointer g_iterator_sequence(zv_scheme *sc, zv_pointer args);
zv_pointer g_iterator_is_at_end(zv_scheme *sc, zv_pointer args);
zv_pointer g_is_iterator(zv_scheme *sc, zv_pointer args);
/* Typed variants for the optimizer. */
zv_pointer iterate_p_p(zv_scheme *sc, zv_pointer iter);
bool is_iterator_b_7p(zv_scheme *sc, zv_pointer obj);
bool iterator_is_at_end_b_7p(zv_scheme *sc, zv_pointer obj);

/* ---- reverse, fill!, append ---- */

/* Relinks list's cdrs in place with term after its last pair; returns the
 * new first pair, term for (), or () for an improper tail or an immutable
 * pair. */
zv_pointer any_list_reverse_in_place(zv_scheme *sc, zv_pointer term, zv_pointer list);
zv_pointer reverse_p_p(zv_scheme *sc, zv_pointer p);
zv_pointer g_reverse(zv_scheme *sc, zv_pointer args);
zv_pointer g_reverse_in_place(zv_scheme *sc, zv_pointer args);

/* The list case of fill! (args: (list value [start [end]])). */
zv_pointer pair_fill(zv_scheme *sc, zv_pointer args);

zv_pointer g_append(zv_scheme *sc, zv_pointer args);
/* The fixed two-argument variant behind sc->append_2. */
zv_pointer g_append_2(zv_scheme *sc, zv_pointer args);
zv_pointer append_p_ppp(zv_scheme *sc, zv_pointer a, zv_pointer b, zv_pointer c);
/* The call-site chooser of append: append_2 for two arguments. */
zv_pointer append_chooser(zv_scheme *sc, zv_pointer f, int32_t args, zv_pointer expr, bool ops);
/* A new vector of kind typ holding the elements of every sequence in args;
 * caller names append or vector-append in errors. */
zv_pointer vector_append(zv_scheme *sc, zv_pointer args, uint8_t typ, zv_pointer caller);

/* ---- sorting (sort.cpp) ---- */

zv_pointer g_sort(zv_scheme *sc, zv_pointer args);

/* ---- conversions ---- */

/* A fresh list of the elements of any sequence; lists and non-sequences
 * are returned as they are; #f for a C object without a usable length. */
zv_pointer object_to_list(zv_scheme *sc, zv_pointer obj);
/* A new let describing obj (value, type, and its kind's keys), or #f. */
zv_pointer object_to_let_p_p(zv_scheme *sc, zv_pointer obj);
zv_pointer g_object_to_let(zv_scheme *sc, zv_pointer args);

#endif
