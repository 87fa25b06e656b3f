/* Hash tables: the table cell and its entries, the process-wide mapper and
 * checker tables, making, lookup, storing, removal and growth. */
#include "data/hash_tables.h"

#include <string.h>

#include "core/gc.h"
#include "core/heap.h"
#include "core/scratch.h"
#include "core/symbols.h"
#include "data/equal.h"
#include "data/numbers.h"
#include "data/strings.h"
#include "eval/error.h"
#include "zv.h"

/* ---- process-wide tables ---- */

hash_map_t default_hash_map[NUM_TYPES];
hash_check_t default_hash_checks[NUM_TYPES];
hash_check_t equal_hash_checks[NUM_TYPES];

/* ---- mappers: key -> raw hash ---- */

/* Every key of one type shares a bucket. */
static zv_int hash_map_nil(zv_scheme *, zv_pointer, zv_pointer key) { return type(key); }

static inline zv_int address_hash(zv_pointer p) { return zv_int(reinterpret_cast<uintptr_t>(p) >> 8); }

static zv_int hash_map_symbol(zv_scheme *, zv_pointer, zv_pointer key) { return address_hash(key); }

static zv_int hash_map_char(zv_scheme *, zv_pointer, zv_pointer key) { return key->object.chr.c; }

/* |n|, wrapping for the most negative integer. */
static inline zv_int int_hash(zv_int n) { return (n < 0) ? zv_int(0 - uint64_t(n)) : n; }

static zv_int hash_map_int(zv_scheme *, zv_pointer, zv_pointer key) { return int_hash(integer(key)); }

/* Up to 8 bytes: the bytes themselves, little-endian; longer strings: the sum
 * of the words of the first 16 bytes. Cached in the string. */
static zv_int string_raw_hash(zv_pointer key) {
  uint64_t h = string_hash(key);
  if (h != 0) return zv_int(h);
  zv_int n = string_length(key);
  const uint8_t *s = reinterpret_cast<const uint8_t *>(string_value(key));
  uint64_t w1 = 0, w2 = 0;
  zv_int k = (n > 16) ? 16 : n;
  for (zv_int i = 0; i < k && i < 8; i++) w1 |= uint64_t(s[i]) << (8 * i);
  for (zv_int i = 8; i < k; i++) w2 |= uint64_t(s[i]) << (8 * (i - 8));
  h = w1 + w2;
  set_string_hash(key, h);
  return zv_int(h);
}

static zv_int hash_map_string(zv_scheme *, zv_pointer, zv_pointer key) { return string_raw_hash(key); }

/* ---- checkers: key -> entry or unentry ---- */

static inline hash_entry_t *bucket(zv_pointer table, zv_int h) {
  return hash_table_elements(table)[h & hash_table_mask(table)];
}

hash_entry_t *hash_empty(zv_scheme *sc, zv_pointer, zv_pointer) { return sc->unentry; }

static hash_entry_t *hash_symbol(zv_scheme *sc, zv_pointer table, zv_pointer key) {
  for (hash_entry_t *e = bucket(table, address_hash(key)); e; e = hash_entry_next(e))
    if (hash_entry_key(e) == key) return e;
  return sc->unentry;
}

static hash_entry_t *hash_char(zv_scheme *sc, zv_pointer table, zv_pointer key) {
  if (type(key) != T_CHARACTER) return sc->unentry;
  for (hash_entry_t *e = bucket(table, key->object.chr.c); e; e = hash_entry_next(e))
    if (hash_entry_key(e) == key) return e;
  return sc->unentry;
}

static hash_entry_t *hash_int(zv_scheme *sc, zv_pointer table, zv_pointer key) {
  if (!is_integer(key)) return sc->unentry;
  zv_int n = integer(key);
  for (hash_entry_t *e = bucket(table, int_hash(n)); e; e = hash_entry_next(e))
    if (is_integer(hash_entry_key(e)) && integer(hash_entry_key(e)) == n) return e;
  return sc->unentry;
}

static hash_entry_t *hash_string(zv_scheme *sc, zv_pointer table, zv_pointer key) {
  if (!is_string(key)) return sc->unentry;
  zv_int h = string_raw_hash(key);
  zv_int n = string_length(key);
  for (hash_entry_t *e = bucket(table, h); e; e = hash_entry_next(e)) {
    zv_pointer k = hash_entry_key(e);
    if (string_raw_hash(k) == h && string_length(k) == n &&
        (n <= 8 || memcmp(string_value(k), string_value(key), size_t(n)) == 0))
      return e;
  }
  return sc->unentry;
}

hash_entry_t *hash_equal(zv_scheme *sc, zv_pointer table, zv_pointer key) {
  return equal_hash_checks[type(key)](sc, table, key);
}

static hash_entry_t *hash_equal_eq(zv_scheme *sc, zv_pointer table, zv_pointer key) {
  zv_int h = hash_table_mapper(table)[type(key)](sc, table, key);
  for (hash_entry_t *e = bucket(table, h); e; e = hash_entry_next(e))
    if (hash_entry_key(e) == key) return e;
  return sc->unentry;
}

static hash_entry_t *hash_equal_integer(zv_scheme *sc, zv_pointer table, zv_pointer key) {
  zv_int n = integer(key);
  for (hash_entry_t *e = bucket(table, int_hash(n)); e; e = hash_entry_next(e))
    if (is_integer(hash_entry_key(e)) && integer(hash_entry_key(e)) == n) return e;
  return sc->unentry;
}

/* The stored raw hash must agree in all 64 bits before equal? is asked. */
static hash_entry_t *hash_equal_any(zv_scheme *sc, zv_pointer table, zv_pointer key) {
  zv_int h = hash_table_mapper(table)[type(key)](sc, table, key);
  for (hash_entry_t *e = bucket(table, h); e; e = hash_entry_next(e))
    if (hash_entry_raw_hash(e) == h && is_equal_1(sc, key, hash_entry_key(e), nullptr)) return e;
  return sc->unentry;
}

void init_hash_maps(void) {
  for (int t = 0; t < NUM_TYPES; t++) {
    default_hash_map[t] = hash_map_nil;
    equal_hash_checks[t] = hash_equal_any;
    default_hash_checks[t] = hash_equal;
  }
  default_hash_map[T_CHARACTER] = hash_map_char;
  default_hash_map[T_SYMBOL] = hash_map_symbol;
  default_hash_map[T_INTEGER] = hash_map_int;
  default_hash_map[T_STRING] = hash_map_string;

  default_hash_checks[T_STRING] = hash_string;
  default_hash_checks[T_INTEGER] = hash_int;
  default_hash_checks[T_SYMBOL] = hash_symbol;
  default_hash_checks[T_CHARACTER] = hash_char;
  equal_hash_checks[T_SYMBOL] = hash_equal_eq;
  equal_hash_checks[T_CHARACTER] = hash_equal_eq;
  equal_hash_checks[T_INTEGER] = hash_equal_integer;
}

void init_unentry(zv_scheme *sc) {
  block_t *e = reinterpret_cast<block_t *>(permalloc(sc, sizeof(block_t)));
  memset(e, 0, sizeof(block_t));
  e->ex.ex_ptr = sc->F;
  sc->unentry = e;
}

/* ---- making a table ---- */

extern "C" zv_pointer zv_make_hash_table(zv_scheme *sc, zv_int size) {
  if (size < 2)
    size = 2;
  else if ((size & (size - 1)) != 0) {
    uint64_t n = uint64_t(size) - 1;
    n |= n >> 1;
    n |= n >> 2;
    n |= n >> 4;
    n |= n >> 8;
    n |= n >> 16;
    n |= n >> 32;
    size = zv_int(n + 1);
  }
  size_t bytes = size_t(size) * sizeof(hash_entry_t *);
  block_t *b = mallocate_or_null(sc, bytes);
  if (!b) {
    static const char msg[] = "hash-table not allocated! size: ~D bytes";
    zv_error(sc, make_symbol(sc, "memory-error"),
             set_elist_2(sc, wrap_string(sc, msg, sizeof(msg) - 1), zv_make_integer(sc, zv_int(bytes))));
    return sc->F;
  }
  memset(b->dx.data, 0, bytes);
  zv_pointer table = new_cell(sc, T_HASH_TABLE | T_SAFE_PROCEDURE);
  table->object.hasher.mask = size - 1;
  table->object.hasher.block = b;
  table->object.hasher.elements = reinterpret_cast<hash_entry_t **>(b->dx.data);
  table->object.hasher.hash_func = hash_empty;
  table->object.hasher.loc = default_hash_map;
  b->nx.nx_int = 0;
  b->ex.ex_ptr = sc->nil;
  b->ln.tag = 0;
  add_to_gc_list(sc->hash_tables, table);
  return table;
}

extern "C" bool zv_is_hash_table(zv_pointer p) { return type(p) == T_HASH_TABLE; }

/* ---- lookup ---- */

extern "C" zv_pointer zv_hash_table_ref(zv_scheme *sc, zv_pointer table, zv_pointer key) {
  return hash_entry_value(hash_table_checker(table)(sc, table, key));
}

/* ---- storing ---- */

hash_entry_t *make_hash_entry(zv_scheme *sc, zv_pointer key, zv_pointer value, zv_int raw_hash) {
  hash_entry_t *e = mallocate_block(sc);
  e->dx.d_ptr = key;
  e->ex.ex_ptr = value;
  e->size = raw_hash;
  e->nx.next = nullptr;
  return e;
}

void hash_table_set_checker(zv_pointer table, uint8_t typ) {
  hash_check_t wanted = default_hash_checks[typ];
  hash_check_t current = hash_table_checker(table);
  if (current == wanted) return;
  if (current == hash_empty)
    table->object.hasher.hash_func = wanted;
  else {
    table->object.hasher.hash_func = hash_equal;
    set_flag(table, T_HASH_CHOSEN);
  }
}

/* Links a new entry at the head of its bucket and grows a full table. */
static void link_new_entry(zv_scheme *sc, zv_pointer table, hash_entry_t *e) {
  hash_entry_t **slot = &hash_table_elements(table)[hash_entry_raw_hash(e) & hash_table_mask(table)];
  e->nx.next = *slot;
  *slot = e;
  hash_table_set_entries(table, hash_table_entries(table) + 1);
  if (hash_table_entries(table) > hash_table_mask(table)) resize_hash_table(sc, table);
}

/* A table whose checker is fixed refuses keys that checker cannot compare.
 * Only the string and character checkers can be fixed so far. */
static void check_key_kind(zv_scheme *sc, zv_pointer table, zv_pointer key) {
  hash_check_t f = hash_table_checker(table);
  const char *fname = nullptr;
  if (f == hash_string && !is_string(key))
    fname = "string=?";
  else if (f == hash_char && type(key) != T_CHARACTER)
    fname = "char=?";
  if (!fname) return;
  static const char msg[] = "hash-table-set! key ~S, is ~A, but the hash-table's key function is ~A";
  zv_error(sc, sc->wrong_type_arg_symbol,
           set_elist_4(sc, wrap_string(sc, msg, sizeof(msg) - 1), key, type_name_string(sc, key),
                       make_symbol(sc, fname)));
}

void remove_from_hash_table(zv_scheme *sc, zv_pointer table, hash_entry_t *entry) {
  hash_entry_t **slot = &hash_table_elements(table)[hash_entry_raw_hash(entry) & hash_table_mask(table)];
  while (*slot != entry) slot = &(*slot)->nx.next;
  *slot = entry->nx.next;
  hash_table_set_entries(table, hash_table_entries(table) - 1);
  if (hash_table_entries(table) == 0 && hash_table_mapper(table) == default_hash_map) {
    table->object.hasher.hash_func = hash_empty;
    clear_flag(table, T_HASH_CHOSEN);
  }
  liberate_block(sc, entry);
}

extern "C" zv_pointer zv_hash_table_set(zv_scheme *sc, zv_pointer table, zv_pointer key, zv_pointer value) {
  if (value == sc->F) {
    hash_entry_t *e = hash_table_checker(table)(sc, table, key);
    if (e != sc->unentry) remove_from_hash_table(sc, table, e);
    return sc->F;
  }
  /* key and value typers belong to typed tables, which cannot be made yet */
  hash_entry_t *found = hash_table_checker(table)(sc, table, key);
  if (found != sc->unentry) {
    hash_entry_set_value(found, value);
    return value;
  }
  if (!has_flag(table, T_HASH_CHOSEN))
    hash_table_set_checker(table, type(key));
  else
    check_key_kind(sc, table, key);
  hash_entry_t *e = make_hash_entry(sc, key, value, 0);
  e->size = hash_table_mapper(table)[type(key)](sc, table, key);
  link_new_entry(sc, table, e);
  return value;
}

zv_pointer hash_table_add(zv_scheme *sc, zv_pointer table, zv_pointer key, zv_pointer value) {
  if (!has_flag(table, T_HASH_CHOSEN)) hash_table_set_checker(table, type(key));
  zv_int h = hash_table_mapper(table)[type(key)](sc, table, key);
  for (hash_entry_t *e = bucket(table, h); e; e = hash_entry_next(e))
    if (hash_entry_raw_hash(e) == h && is_equal_1(sc, key, hash_entry_key(e), nullptr)) return value;
  link_new_entry(sc, table, make_hash_entry(sc, key, value, h));
  return value;
}

/* ---- growth ---- */

void resize_hash_table(zv_scheme *sc, zv_pointer table) {
  zv_int old_len = hash_table_mask(table) + 1;
  zv_int new_len = old_len * 4;
  zv_int new_mask = new_len - 1;
  block_t *old_block = hash_table_block(table);
  block_t *nb = callocate(sc, size_t(new_len) * sizeof(hash_entry_t *));
  hash_entry_t **old_buckets = hash_table_elements(table);
  hash_entry_t **new_buckets = reinterpret_cast<hash_entry_t **>(nb->dx.data);
  for (zv_int i = 0; i < old_len; i++)
    for (hash_entry_t *e = old_buckets[i]; e;) {
      hash_entry_t *next = e->nx.next;
      hash_entry_t **slot = &new_buckets[hash_entry_raw_hash(e) & new_mask];
      e->nx.next = *slot;
      *slot = e;
      e = next;
    }
  nb->nx.nx_int = old_block->nx.nx_int;
  nb->ex.ex_ptr = old_block->ex.ex_ptr;
  nb->ln.tag = old_block->ln.tag;
  liberate(sc, old_block);
  table->object.hasher.block = nb;
  table->object.hasher.elements = new_buckets;
  table->object.hasher.mask = new_mask;
}
