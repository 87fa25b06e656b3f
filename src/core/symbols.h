/* Symbols and keywords: the symbol table that interns every name, the fields
 * of a symbol and of its information block, generated symbols, the symbol
 * set that marks a group of symbols in constant time, and the symbol and
 * keyword built-ins.
 *
 * Start-up calls init_symbol_table (after the heap and the permanent
 * allocators exist); interned symbols live until the interpreter is freed. */
#ifndef ZV_CORE_SYMBOLS_H
#define ZV_CORE_SYMBOLS_H

#include <stdint.h>
#include <string.h>

#include "core/blocks.h"
#include "core/cell.h"
#include "core/scheme.h"

/* ---- the table ---- */

constexpr uint32_t SYMBOL_TABLE_SIZE = 32749;   /* buckets; a prime, never resized */

/* One interned symbol's cells and information block, carved together from a
 * chunk of SYMBOLS_PER_CHUNK bundles; the name's bytes are in permanent memory. */
struct symbol_bundle_t {
  zv_cell symbol;
  zv_cell name;      /* the name string */
  zv_cell bucket;    /* the pair that links the symbol into its bucket */
  block_t info;      /* the information block */
};
constexpr uint32_t SYMBOLS_PER_CHUNK = 64;
constexpr uint32_t SYMBOL_CHUNK_BYTES = SYMBOLS_PER_CHUNK * sizeof(symbol_bundle_t);
static_assert(sizeof(symbol_bundle_t) == 184 && SYMBOL_CHUNK_BYTES == 11776, "symbol bundle layout");

/* Type words of a symbol's parts. */
constexpr uint64_t INTERNED_SYMBOL_TYPE = T_SYMBOL | T_UNHEAP;
constexpr uint64_t KEYWORD_FLAGS = T_GLOBAL | T_IMMUTABLE | T_KEYWORD;
constexpr uint64_t GENSYM_TYPE = T_SYMBOL | T_GENSYM;
constexpr uint64_t SYMBOL_NAME_TYPE = T_STRING | T_IMMUTABLE | T_UNHEAP;
constexpr uint64_t BUCKET_PAIR_TYPE = T_PAIR | T_IMMUTABLE | T_UNHEAP;

/* The raw hash of a name: up to 8 bytes read as one little-endian word; a
 * longer name, the sum of the words made of its first 16 bytes. */
inline uint64_t raw_string_hash(const uint8_t *key, zv_int len) {
  uint64_t w[2] = {0, 0};
  if (len > 0) memcpy(w, key, (len <= 16) ? size_t(len) : 16);
  if constexpr (__BYTE_ORDER__ == __ORDER_BIG_ENDIAN__) {
    w[0] = __builtin_bswap64(w[0]);
    w[1] = __builtin_bswap64(w[1]);
  }
  return (len <= 8) ? w[0] : w[0] + w[1];
}

inline uint32_t symbol_bucket(uint64_t hash) { return uint32_t(hash % SYMBOL_TABLE_SIZE); }

/* ---- fields of a symbol ---- */

inline zv_pointer symbol_name_cell(zv_pointer p) { return p->object.sym.name; }
inline const char *symbol_name(zv_pointer p) { return p->object.sym.name->object.string.svalue; }
inline zv_int symbol_name_length(zv_pointer p) { return p->object.sym.name->object.string.length; }
inline uint64_t symbol_hash(zv_pointer p) { return p->object.sym.name->object.string.hash; }

/* The information block, reached through the name string's block word. */
inline block_t *symbol_info(zv_pointer p) { return p->object.sym.name->object.string.block; }

inline zv_pointer global_slot(zv_pointer p) { return p->object.sym.global_slot; }
inline void set_global_slot(zv_pointer p, zv_pointer slot) { p->object.sym.global_slot = slot; }
inline zv_pointer local_slot(zv_pointer p) { return p->object.sym.local_slot; }
inline void set_local_slot(zv_pointer p, zv_pointer slot) { p->object.sym.local_slot = slot; }
inline int64_t symbol_id(zv_pointer p) { return p->object.sym.id; }
inline void set_symbol_id(zv_pointer p, int64_t id) { p->object.sym.id = id; }
inline uint32_t symbol_ctr(zv_pointer p) { return p->object.sym.ctr; }

/* A keyword's plain symbol (the name without the colon). */
inline zv_pointer keyword_symbol(zv_pointer p) { return symbol_info(p)->nx.ksym; }
/* The symbol's documentation text (a documented symbol only). */
inline const char *symbol_help(zv_pointer p) { return symbol_info(p)->nx.documentation; }
/* The slot holding the symbol's first permanent top-level value, or #<undefined>. */
inline zv_pointer builtin_slot(zv_pointer p) { return symbol_info(p)->ex.ex_ptr; }
inline void set_builtin_slot(zv_pointer p, zv_pointer slot) { symbol_info(p)->ex.ex_ptr = slot; }
/* The per-symbol type word: bits 0-7 the type code a type-predicate symbol
 * tests, bits 8-15 the symbol's *zv* field index. */
inline uint64_t symbol_type_word(zv_pointer p) { return uint64_t(symbol_info(p)->size); }
inline uint8_t symbol_type(zv_pointer p) { return uint8_t(symbol_type_word(p) & 0xff); }
inline void set_symbol_type(zv_pointer p, uint8_t t) {
  symbol_info(p)->size = zv_int((symbol_type_word(p) & ~uint64_t(0xff)) | t);
}
inline uint8_t symbol_zv_field(zv_pointer p) { return uint8_t((symbol_type_word(p) >> 8) & 0xff); }
inline void set_symbol_zv_field(zv_pointer p, uint8_t f) {
  symbol_info(p)->size = zv_int((symbol_type_word(p) & ~uint64_t(0xff00)) | (uint64_t(f) << 8));
}

/* A symbol made by the built-in gensym (collectable until made permanent). */
inline bool is_gensym_b_p(zv_pointer p) { return is_gensym(p); }

/* ---- interning ---- */

/* Makes the empty symbol table and resets the symbol counters. */
void init_symbol_table(zv_scheme *sc);

/* The interned symbol of exactly len bytes (NULs included), made if new. */
zv_pointer make_symbol_with_length(zv_scheme *sc, const char *name, zv_int len);
/* The interned symbol of a NUL-terminated name; null interns the empty name. */
zv_pointer make_symbol(zv_scheme *sc, const char *name);
inline zv_pointer make_symbol(zv_scheme *sc, const char *name, zv_int len) {
  return make_symbol_with_length(sc, name, len);
}

/* Creates a symbol (a keyword when its name qualifies) at the front of
 * bucket `location`; hash is the name's raw hash. Does not look the name up. */
zv_pointer new_symbol(zv_scheme *sc, const char *name, zv_int len, uint64_t hash, uint32_t location);

/* The symbol of exactly len bytes if the table holds one, else null. */
zv_pointer symbol_table_find(zv_scheme *sc, const char *name, zv_int len);

/* Unlinks a dying built-in gensym from its bucket (the sweep calls it). */
void remove_gensym_from_symbol_table(zv_scheme *sc, zv_pointer sym);

/* ---- the symbol set ---- */

/* Empties the set in constant time by moving to a fresh stamp. */
inline void clear_symbol_list(zv_scheme *sc) {
  if (++sc->syms_tag == 0) {
    sc->syms_tag = 1;
    sc->syms_tag2++;
  }
}

inline zv_pointer add_symbol_to_list(zv_scheme *sc, zv_pointer sym) {
  sym->object.sym.tag = sc->syms_tag;
  symbol_info(sym)->ln.tag = sc->syms_tag2;
  return sym;
}

inline bool symbol_is_in_list(zv_scheme *sc, zv_pointer sym) {
  return sym->object.sym.tag == sc->syms_tag && symbol_info(sym)->ln.tag == sc->syms_tag2;
}

/* ---- built-ins ---- */

zv_pointer g_is_symbol(zv_scheme *sc, zv_pointer args);
zv_pointer g_is_syntax(zv_scheme *sc, zv_pointer args);
zv_pointer g_is_gensym(zv_scheme *sc, zv_pointer args);
zv_pointer g_gensym(zv_scheme *sc, zv_pointer args);
zv_pointer g_symbol_table(zv_scheme *sc, zv_pointer args);
zv_pointer g_symbol_to_string(zv_scheme *sc, zv_pointer args);
zv_pointer symbol_to_string_p_p(zv_scheme *sc, zv_pointer sym);
zv_pointer g_symbol_to_string_uncopied(zv_scheme *sc, zv_pointer args);
zv_pointer symbol_to_string_uncopied_p(zv_scheme *sc, zv_pointer sym);
zv_pointer g_string_to_symbol_1(zv_scheme *sc, zv_pointer str, zv_pointer caller);
zv_pointer g_string_to_symbol(zv_scheme *sc, zv_pointer args);
zv_pointer string_to_symbol_p_p(zv_scheme *sc, zv_pointer str);
zv_pointer g_symbol(zv_scheme *sc, zv_pointer args);
zv_pointer symbol_p_pp(zv_scheme *sc, zv_pointer p1, zv_pointer p2);

zv_pointer g_is_keyword(zv_scheme *sc, zv_pointer args);
zv_pointer g_string_to_keyword(zv_scheme *sc, zv_pointer args);
zv_pointer g_symbol_to_keyword(zv_scheme *sc, zv_pointer args);
zv_pointer g_keyword_to_symbol(zv_scheme *sc, zv_pointer args);

#endif
