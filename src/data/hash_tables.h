/* Hash tables: chained tables with power-of-two bucket arrays, the per-type
 * mappers (key -> raw hash) and checkers (key -> entry or unentry) chosen per
 * table, lookup, insertion, removal and fourfold growth. zv_make_hash_table,
 * zv_hash_table_ref, zv_hash_table_set and zv_is_hash_table are in zv.h.
 *
 * Start-up runs init_hash_maps once per process, and gives each record its
 * permanent absent-key entry `unentry` (value #f). */
#ifndef ZV_DATA_HASH_TABLES_H
#define ZV_DATA_HASH_TABLES_H

#include "core/blocks.h"
#include "core/cell.h"
#include "core/scheme.h"

/* ---- the table cell ---- */

inline zv_int hash_table_mask(zv_pointer p) { return p->object.hasher.mask; }
inline hash_entry_t **hash_table_elements(zv_pointer p) { return p->object.hasher.elements; }
inline hash_check_t hash_table_checker(zv_pointer p) { return p->object.hasher.hash_func; }
inline hash_map_t *hash_table_mapper(zv_pointer p) { return p->object.hasher.loc; }
inline block_t *hash_table_block(zv_pointer p) { return p->object.hasher.block; }
/* The entry count and the procedure pair live in the bucket block's header. */
inline zv_int hash_table_entries(zv_pointer p) { return p->object.hasher.block->nx.nx_int; }
inline void hash_table_set_entries(zv_pointer p, zv_int n) { p->object.hasher.block->nx.nx_int = n; }
inline zv_pointer hash_table_procedures(zv_pointer p) { return p->object.hasher.block->ex.ex_ptr; }

/* ---- entries: block headers with key, raw hash, next and value ---- */

inline zv_pointer hash_entry_key(hash_entry_t *e) { return e->dx.d_ptr; }
inline zv_pointer hash_entry_value(hash_entry_t *e) { return e->ex.ex_ptr; }
inline void hash_entry_set_value(hash_entry_t *e, zv_pointer v) { e->ex.ex_ptr = v; }
inline zv_int hash_entry_raw_hash(hash_entry_t *e) { return e->size; }
inline hash_entry_t *hash_entry_next(hash_entry_t *e) { return e->nx.next; }

/* ---- process-wide tables ---- */

/* The mapper table of default (equal?) tables, by key type code. */
extern hash_map_t default_hash_map[NUM_TYPES];
/* The checker a default table takes for its first key, by key type code. */
extern hash_check_t default_hash_checks[NUM_TYPES];
/* What hash_equal calls for a key of each type code. */
extern hash_check_t equal_hash_checks[NUM_TYPES];

void init_hash_maps(void);

/* The checker of an empty default table: every key is absent. */
hash_entry_t *hash_empty(zv_scheme *sc, zv_pointer table, zv_pointer key);
/* The general equal? checker: dispatches on the key's type code. */
hash_entry_t *hash_equal(zv_scheme *sc, zv_pointer table, zv_pointer key);

/* ---- operations ---- */

/* Grows the bucket array fourfold, reusing every entry's stored raw hash. */
void resize_hash_table(zv_scheme *sc, zv_pointer table);
/* Adds a key that the caller knows is new enough: the first value given for
 * a key stays; no kind or typer checks. */
zv_pointer hash_table_add(zv_scheme *sc, zv_pointer table, zv_pointer key, zv_pointer value);
/* Picks (or generalises to hash_equal) the checker of a table whose checker
 * is not fixed, for a key of type code typ. */
void hash_table_set_checker(zv_pointer table, uint8_t typ);
/* Unlinks entry from its bucket and frees it; an emptied default table
 * forgets its checker. */
void remove_from_hash_table(zv_scheme *sc, zv_pointer table, hash_entry_t *entry);
/* A new entry with key, value and raw hash, linked nowhere yet. */
hash_entry_t *make_hash_entry(zv_scheme *sc, zv_pointer key, zv_pointer value, zv_int raw_hash);

/* The record's permanent absent-key entry (start-up). */
void init_unentry(zv_scheme *sc);

#endif
