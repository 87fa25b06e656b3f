/* Hash tables: chained tables with power-of-two bucket arrays, the per-type
 * mappers (key -> raw hash) and checkers (key -> entry or unentry) chosen per
 * table, lookup, insertion, removal and fourfold growth. zv_make_hash_table,
 * zv_hash_table_ref, zv_hash_table_set and zv_is_hash_table are in zv.h;
 * the first three are the C entries of make_hash_table, hash_table_ref and
 * hash_table_set below.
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
inline void hash_table_set_procedures(zv_pointer p, zv_pointer x) { p->object.hasher.block->ex.ex_ptr = x; }
/* The live-iterator count of a weak table. */
inline uint32_t hash_table_iterators(zv_pointer p) { return p->object.hasher.block->ln.tag; }
inline void hash_table_set_iterators(zv_pointer p, uint32_t n) { p->object.hasher.block->ln.tag = n; }
/* A typed table's typers sit in the procedure pair's opt1 and opt2 words. */
inline zv_pointer hash_table_key_typer(zv_pointer p) { return hash_table_procedures(p)->object.cons.opt1; }
inline zv_pointer hash_table_value_typer(zv_pointer p) { return hash_table_procedures(p)->object.cons.o2.opt2; }

/* ---- entries: block headers with key, raw hash, next and value ---- */

inline zv_pointer hash_entry_key(hash_entry_t *e) { return e->dx.d_ptr; }
inline zv_pointer hash_entry_value(hash_entry_t *e) { return e->ex.ex_ptr; }
inline void hash_entry_set_value(hash_entry_t *e, zv_pointer v) { e->ex.ex_ptr = v; }
inline zv_int hash_entry_raw_hash(hash_entry_t *e) { return e->size; }
inline hash_entry_t *hash_entry_next(hash_entry_t *e) { return e->nx.next; }

/* ---- process-wide tables ---- */

/* Mapper tables by key type code: default (equal?, = and eqv? tables),
 * equivalent?, eq?, string=?, string-ci=?, char=?, char-ci=?, and the two
 * that call a user mapper closure or C function. */
extern hash_map_t default_hash_map[NUM_TYPES];
extern hash_map_t equivalent_hash_map[NUM_TYPES];
extern hash_map_t eq_hash_map[NUM_TYPES];
extern hash_map_t string_eq_hash_map[NUM_TYPES];
extern hash_map_t string_ci_eq_hash_map[NUM_TYPES];
extern hash_map_t char_eq_hash_map[NUM_TYPES];
extern hash_map_t char_ci_eq_hash_map[NUM_TYPES];
extern hash_map_t closure_hash_map[NUM_TYPES];
extern hash_map_t c_function_hash_map[NUM_TYPES];
/* The checker a default table takes for its first key, by key type code. */
extern hash_check_t default_hash_checks[NUM_TYPES];
/* What hash_equal calls for a key of each type code. */
extern hash_check_t equal_hash_checks[NUM_TYPES];

void init_hash_maps(void);

/* The checker of an empty default table: every key is absent. */
hash_entry_t *hash_empty(zv_scheme *sc, zv_pointer table, zv_pointer key);
/* The general equal? checker: dispatches on the key's type code. */
hash_entry_t *hash_equal(zv_scheme *sc, zv_pointer table, zv_pointer key);
/* The checkers a table can be given (a key of the wrong kind is absent). */
hash_entry_t *hash_eq(zv_scheme *sc, zv_pointer table, zv_pointer key);
hash_entry_t *hash_symbol(zv_scheme *sc, zv_pointer table, zv_pointer key);
hash_entry_t *hash_char(zv_scheme *sc, zv_pointer table, zv_pointer key);
hash_entry_t *hash_ci_char(zv_scheme *sc, zv_pointer table, zv_pointer key);
hash_entry_t *hash_int(zv_scheme *sc, zv_pointer table, zv_pointer key);
hash_entry_t *hash_float(zv_scheme *sc, zv_pointer table, zv_pointer key);
hash_entry_t *hash_string(zv_scheme *sc, zv_pointer table, zv_pointer key);
hash_entry_t *hash_ci_string(zv_scheme *sc, zv_pointer table, zv_pointer key);
hash_entry_t *hash_eqv(zv_scheme *sc, zv_pointer table, zv_pointer key);
hash_entry_t *hash_number_num_eq(zv_scheme *sc, zv_pointer table, zv_pointer key);
hash_entry_t *hash_equivalent(zv_scheme *sc, zv_pointer table, zv_pointer key);
/* User checkers: the car of the procedure pair, a C function or a closure. */
hash_entry_t *hash_c_function(zv_scheme *sc, zv_pointer table, zv_pointer key);
hash_entry_t *hash_closure(zv_scheme *sc, zv_pointer table, zv_pointer key);

/* The bin of a double: 0 for a NaN or an infinity, else floor(|x|),
 * saturating at 2^63 - 1. */
zv_int hash_float_location(zv_double x);

/* ---- operations ---- */

/* A new empty equal? table of at least size buckets (a power of two, at
 * least 2); a size above 2^32 raises memory-error. */
zv_pointer make_hash_table(zv_scheme *sc, zv_int size);
/* make-hash-table's upper bound on a size (caller's first argument): 2^32
 * or more, or above (*zv* 'max-vector-length), raises out-of-range "it is
 * too large" before anything is allocated. Null for a size below it, else
 * the error's result. */
zv_pointer refuse_hash_table_size(zv_scheme *sc, zv_pointer caller, zv_int size);
/* The value stored under key, or #f; the table's checker (which may be
 * Scheme code) finds the entry. */
inline zv_pointer hash_table_ref(zv_scheme *sc, zv_pointer table, zv_pointer key) {
  return hash_entry_value(hash_table_checker(table)(sc, table, key));
}
/* Stores value under key (#f removes the key) after the table's kind and
 * typer checks; returns value. */
zv_pointer hash_table_set(zv_scheme *sc, zv_pointer table, zv_pointer key, zv_pointer value);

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

/* Raises wrong-type-arg unless key and value satisfy a typed table's typers. */
void check_hash_types(zv_scheme *sc, zv_pointer table, zv_pointer key, zv_pointer value);
/* Whether a typed table's value typer accepts value (always true for an untyped table). */
bool hash_table_value_accepts(zv_scheme *sc, zv_pointer table, zv_pointer value);
/* A typer's name: #t, a C function's name symbol, a closure's name. */
zv_pointer hash_table_typer_symbol(zv_scheme *sc, zv_pointer typer);
/* A typer's name as text, for messages. */
const char *hash_table_typer_name(zv_scheme *sc, zv_pointer typer);
/* Copies the entries at positions start .. end - 1 of old_hash into
 * new_hash, keeping their raw hashes; returns new_hash. */
zv_pointer hash_table_copy(zv_scheme *sc, zv_pointer old_hash, zv_pointer new_hash, zv_int start, zv_int end);

/* ---- built-ins, their typed forms and call-site choosers ---- */

zv_pointer g_make_hash_table(zv_scheme *sc, zv_pointer args);
zv_pointer g_make_weak_hash_table(zv_scheme *sc, zv_pointer args);
zv_pointer g_hash_table(zv_scheme *sc, zv_pointer args);
zv_pointer g_weak_hash_table(zv_scheme *sc, zv_pointer args);
zv_pointer g_is_hash_table(zv_scheme *sc, zv_pointer args);
zv_pointer g_is_weak_hash_table(zv_scheme *sc, zv_pointer args);
zv_pointer g_hash_table_ref(zv_scheme *sc, zv_pointer args);
zv_pointer g_hash_table_set(zv_scheme *sc, zv_pointer args);
zv_pointer g_hash_table_entries(zv_scheme *sc, zv_pointer args);
zv_pointer g_hash_code(zv_scheme *sc, zv_pointer args);
zv_pointer g_hash_table_ref_2(zv_scheme *sc, zv_pointer args);
zv_pointer g_hash_table_2(zv_scheme *sc, zv_pointer args);
zv_pointer hash_table_ref_p_pp(zv_scheme *sc, zv_pointer table, zv_pointer key);
zv_pointer hash_table_set_p_ppp(zv_scheme *sc, zv_pointer table, zv_pointer key, zv_pointer value);
zv_int hash_table_entries_i_7p(zv_scheme *sc, zv_pointer p);
zv_pointer hash_table_ref_chooser(zv_scheme *sc, zv_pointer f, int32_t args, zv_pointer expr, bool ops);
zv_pointer hash_table_chooser(zv_scheme *sc, zv_pointer f, int32_t args, zv_pointer expr, bool ops);
/* The table part of the counting idiom that the chooser of hash-table-set!
 * (optimizer/sites/choosers.cpp) turns into one operation: a present integer
 * value is raised by one in place, an absent key stores 1, any other value
 * raises +'s wrong-type error. */
zv_pointer hash_table_increment_1(zv_scheme *sc, zv_pointer table, zv_pointer key);

/* The record's permanent absent-key entry (start-up). */
void init_unentry(zv_scheme *sc);

#endif
