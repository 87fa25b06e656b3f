/* The unique constants: (), #<unused>, #t, #f, #<undefined>, #<unspecified>
 * and a second unspecified object per interpreter, and the process-wide
 * #<eof>; the C functions and built-ins that hand them out and test them.
 *
 * Process start-up calls init_eof_and_char_cells once; zv_init calls
 * make_unique_constants before the heap exists. */
#ifndef ZV_CORE_CONSTANTS_H
#define ZV_CORE_CONSTANTS_H

#include "core/cell.h"
#include "core/scheme.h"

/* The process-wide #<eof>: the first of 257 permanent cells whose other 256
 * are the character cells (filled by the character code). */
extern zv_pointer eof_object;
extern zv_cell *character_cells;

/* Allocates the block of #<eof> and the character cells; idempotent. */
void init_eof_and_char_cells(void);

/* A permanent, immutable constant of the given type with its own copy of the
 * printed name (OP_CON in opt_choice). */
zv_pointer make_unique(zv_scheme *sc, const char *name, cell_type_t typ);

/* Makes the seven constants in order and links ()'s car, cdr and let id. */
void make_unique_constants(zv_scheme *sc);

/* Frees #<undefined>'s copy of its name (the other copies are saved pointers). */
void free_unique_constants(zv_scheme *sc);

/* The constant-symbol test: the symbol, or its visible binding, is immutable. */
bool is_constant_symbol(zv_scheme *sc, zv_pointer sym);

/* ---- built-ins and their typed variants ---- */

zv_pointer g_is_null(zv_scheme *sc, zv_pointer args);
zv_pointer g_is_undefined(zv_scheme *sc, zv_pointer args);
zv_pointer g_is_unspecified(zv_scheme *sc, zv_pointer args);
zv_pointer g_is_eof_object(zv_scheme *sc, zv_pointer args);
zv_pointer g_is_boolean(zv_scheme *sc, zv_pointer args);
zv_pointer g_not(zv_scheme *sc, zv_pointer args);
zv_pointer g_is_constant(zv_scheme *sc, zv_pointer args);
zv_pointer g_is_immutable(zv_scheme *sc, zv_pointer args);
zv_pointer g_immutable(zv_scheme *sc, zv_pointer args);

bool is_null_b_p(zv_pointer p);
bool is_eof_object_b_p(zv_pointer p);
bool not_b_7p(zv_scheme *sc, zv_pointer p);
bool is_constant_b_7p(zv_scheme *sc, zv_pointer p);
zv_pointer is_constant_p_p(zv_scheme *sc, zv_pointer p);

#endif
