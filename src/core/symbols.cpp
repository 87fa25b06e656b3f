/* Symbols: interning through the fixed-size symbol table, keywords, the
 * generated symbols of zv_gensym and of the gensym built-in (collectable
 * heap symbols unlinked from the table when they die), enumeration, and the
 * symbol and keyword built-ins. */
#include "core/symbols.h"

#include <string.h>

#include "core/blocks.h"
#include "core/error.h"
#include "core/gc.h"
#include "core/heap.h"
#include "core/lets.h"
#include "core/opcodes.h"
#include "core/scratch.h"
#include "core/text.h"
#include "data/strings.h"
#include "data/vectors.h"

/* ---- the table ---- */

static inline zv_pointer *symbol_buckets(zv_scheme *sc) { return sc->symbol_table->object.vector.elements.objects; }

void init_symbol_table(zv_scheme *sc) {
  size_t bytes = SYMBOL_TABLE_SIZE * sizeof(zv_pointer);
  zv_pointer *els = (zv_pointer *)permalloc(sc, bytes);
  for (uint32_t i = 0; i < SYMBOL_TABLE_SIZE; i++) els[i] = sc->nil;
  /* A header for the element array, so that the table reads as a plain vector. */
  block_t *b = mallocate_block(sc);
  b->dx.data = els;
  b->size = zv_int(bytes);
  b->ex.ex_info = nullptr;
  zv_pointer t = alloc_pointer(sc);
  set_full_type(t, T_VECTOR | T_UNHEAP);
  t->object.vector.length = SYMBOL_TABLE_SIZE;
  t->object.vector.elements.objects = els;
  t->object.vector.block = b;
  sc->symbol_table = t;
  sc->gensym_counter = 0;
  sc->syms_tag = 0;
  sc->syms_tag2 = 0;
  sc->alloc_symbol_cells = nullptr;
  sc->alloc_symbol_k = SYMBOL_CHUNK_BYTES;
}

/* The bucket pair of the name, or null. */
static zv_pointer find_bucket_pair(zv_scheme *sc, const char *name, zv_int len, uint64_t hash) {
  for (zv_pointer x = symbol_buckets(sc)[symbol_bucket(hash)]; is_pair(x); x = cdr(x))
    if (x->object.sym_cons.hash == hash && x->object.sym_cons.location == uint64_t(len) &&
        local_strncmp(name, x->object.sym_cons.fstr, size_t(len)))
      return x;
  return nullptr;
}

zv_pointer symbol_table_find(zv_scheme *sc, const char *name, zv_int len) {
  zv_pointer x = find_bucket_pair(sc, name, len, raw_string_hash((const uint8_t *)name, len));
  return x ? car(x) : nullptr;
}

/* Links sym at the front of its bucket through the pair p. */
static void link_bucket_pair(zv_scheme *sc, zv_pointer p, zv_pointer sym, const char *name, zv_int len,
                             uint64_t hash, uint32_t location) {
  zv_pointer *buckets = symbol_buckets(sc);
  set_full_type(p, BUCKET_PAIR_TYPE);
  p->object.sym_cons.unused_car = sym;
  p->object.sym_cons.unused_cdr = buckets[location];
  p->object.sym_cons.hash = hash;
  p->object.sym_cons.fstr = name;
  p->object.sym_cons.location = uint64_t(len);
  buckets[location] = p;
}

/* The information block of a new symbol: empty stamp, type word and
 * builtin slot, no keyword or documentation. */
static void init_symbol_info(zv_scheme *sc, block_t *info) {
  info->dx.data = nullptr;
  info->index = 0;
  info->ln.tag = 0;
  info->size = 0;
  info->nx.ksym = nullptr;
  info->ex.ex_ptr = sc->undefined;
}

static void init_symbol_fields(zv_scheme *sc, zv_pointer sym, zv_pointer name) {
  sym->object.sym.name = name;
  sym->object.sym.global_slot = sc->undefined;
  sym->object.sym.local_slot = sc->nil;
  sym->object.sym.id = 0;
  sym->object.sym.ctr = 0;
  sym->object.sym.tag = 0;
}

/* A name of two or more bytes that starts or ends with a colon. */
static inline bool is_keyword_name(const char *name, zv_int len) {
  return len > 1 && (name[0] == ':' || name[len - 1] == ':');
}

/* Creates one interned symbol in bucket `location`. With `plain` it is a
 * keyword whose plain symbol is `plain` (already interned). */
static zv_pointer make_interned_symbol(zv_scheme *sc, const char *name, zv_int len, uint64_t hash,
                                       uint32_t location, zv_pointer plain) {
  char *text = permalloc(sc, size_t(len) + 1);
  if (len > 0) memcpy(text, name, size_t(len));
  text[len] = '\0';

  if (sc->alloc_symbol_k == SYMBOL_CHUNK_BYTES) {
    uint8_t *chunk = (uint8_t *)zv_c_calloc(1, SYMBOL_CHUNK_BYTES);
    if (!chunk) out_of_memory_error(sc, "a new symbol");
    add_saved_pointer(sc, chunk);
    sc->alloc_symbol_cells = chunk;
    sc->alloc_symbol_k = 0;
  }
  symbol_bundle_t *bundle = (symbol_bundle_t *)(sc->alloc_symbol_cells + sc->alloc_symbol_k);
  sc->alloc_symbol_k += sizeof(symbol_bundle_t);

  zv_pointer sym = &bundle->symbol, str = &bundle->name;
  set_full_type(str, SYMBOL_NAME_TYPE);
  str->object.string.length = len;
  str->object.string.svalue = text;
  str->object.string.hash = hash;
  str->object.string.block = &bundle->info;
  str->object.string.gensym_block = nullptr;
  init_symbol_info(sc, &bundle->info);
  set_full_type(sym, INTERNED_SYMBOL_TYPE);
  init_symbol_fields(sc, sym, str);

  if (plain) {
    set_flag(sym, KEYWORD_FLAGS);
    set_optimize_op(str, OP_CON);
    bundle->info.nx.ksym = plain;
    set_flag(plain, T_HAS_KEYWORD);
    if (is_gensym(plain) && in_heap(plain)) remove_gensym_from_heap(sc, plain);
    zv_pointer slot = make_permanent_slot(sc, sym, sym);
    set_global_slot(sym, slot);
    set_local_slot(sym, slot);
  }
  link_bucket_pair(sc, &bundle->bucket, sym, text, len, hash, location);
  return sym;
}

/* A keyword's plain symbol drops its first byte when that is a colon, else
 * its last byte. Leading colons go first, one per level, and once the first
 * byte is not a colon every later level drops the last byte: level i of a
 * name with `lead` leading colons starts at min(i, lead) and is len - i long. */
static inline const char *keyword_level(const char *name, zv_int lead, zv_int i) {
  return name + ((i < lead) ? i : lead);
}

zv_pointer new_symbol(zv_scheme *sc, const char *name, zv_int len, uint64_t hash, uint32_t location) {
  if (!is_keyword_name(name, len)) return make_interned_symbol(sc, name, len, hash, location, nullptr);

  /* A keyword needs its plain symbol first, which may itself be a new
   * keyword (":a:", "::a"): find the first level that exists or is no
   * keyword, then make the levels above it bottom-up, without recursion. */
  zv_int lead = 0;
  while (lead < len && name[lead] == ':') lead++;
  zv_int d = 1;
  zv_pointer plain;
  for (;; d++) {
    const char *s = keyword_level(name, lead, d);
    plain = symbol_table_find(sc, s, len - d);
    if (plain) break;
    if (!is_keyword_name(s, len - d)) {
      uint64_t h = raw_string_hash((const uint8_t *)s, len - d);
      plain = make_interned_symbol(sc, s, len - d, h, symbol_bucket(h), nullptr);
      break;
    }
  }
  for (zv_int i = d - 1; i >= 1; i--) {
    const char *s = keyword_level(name, lead, i);
    uint64_t h = raw_string_hash((const uint8_t *)s, len - i);
    plain = make_interned_symbol(sc, s, len - i, h, symbol_bucket(h), plain);
  }
  return make_interned_symbol(sc, name, len, hash, location, plain);
}

zv_pointer make_symbol_with_length(zv_scheme *sc, const char *name, zv_int len) {
  if (len == 0) name = "";
  uint64_t hash = raw_string_hash((const uint8_t *)name, len);
  uint32_t location = symbol_bucket(hash);
  /* Names of at most 8 bytes are equal when their hashes and lengths are. */
  for (zv_pointer x = symbol_buckets(sc)[location]; is_pair(x); x = cdr(x))
    if (x->object.sym_cons.hash == hash && x->object.sym_cons.location == uint64_t(len) &&
        (len <= 8 || local_strncmp(name, x->object.sym_cons.fstr, size_t(len))))
      return car(x);
  return new_symbol(sc, name, len, hash, location);
}

zv_pointer make_symbol(zv_scheme *sc, const char *name) {
  if (!name) name = "";
  return make_symbol_with_length(sc, name, zv_int(strlen(name)));
}

/* ---- generated symbols ---- */

/* Writes "{prefix}-N" and a NUL into buf (room for plen + 32 bytes) for the
 * next counter value N whose name is not in the table yet, and returns the
 * name's length. Taking a name that is already interned would hide the
 * existing symbol from every later lookup, so taken names are skipped. */
static zv_int next_gensym_name(zv_scheme *sc, char *buf, const char *prefix, size_t plen) {
  buf[0] = '{';
  if (plen > 0) memcpy(buf + 1, prefix, plen);
  buf[plen + 1] = '}';
  buf[plen + 2] = '-';
  zv_int len;
  do {
    zv_int size; /* digits and NUL */
    char *num = pos_int_to_str(sc, zv_int(sc->gensym_counter++), &size, '\0');
    memcpy(buf + plen + 3, num, size_t(size));
    len = zv_int(plen) + 3 + size - 1;
  } while (symbol_table_find(sc, buf, len));
  return len;
}

zv_pointer zv_gensym(zv_scheme *sc, const char *prefix) {
  size_t plen = safe_strlen(prefix);
  block_t *b = mallocate(sc, plen + 32);
  char *name = (char *)b->dx.data;
  zv_int len = next_gensym_name(sc, name, prefix, plen);
  uint64_t hash = raw_string_hash((const uint8_t *)name, len);
  zv_pointer sym = new_symbol(sc, name, len, hash, symbol_bucket(hash));
  liberate(sc, b);
  return sym;
}

/* The built-in gensym's bundle: name string, bucket pair and information
 * block, followed by the name's bytes, in one block owned by the name string. */
struct gensym_bundle_t {
  zv_cell name;
  zv_cell bucket;
  block_t info;
};
static_assert(sizeof(gensym_bundle_t) % 8 == 0, "the name follows the bundle");

zv_pointer g_gensym(zv_scheme *sc, zv_pointer args) {
  const char *prefix = "gensym";
  size_t plen = 6;
  if (is_pair(args)) {
    zv_pointer p = car(args);
    if (!is_string(p)) return method_or_bust_one_arg(sc, p, sc->gensym_symbol, args, T_STRING);
    /* Up to the first NUL, and never past the string's bytes. */
    prefix = string_value(p);
    plen = strnlen(prefix, size_t(string_length(p)));
  }
  block_t *b = mallocate(sc, sizeof(gensym_bundle_t) + plen + 32);
  gensym_bundle_t *bundle = (gensym_bundle_t *)b->dx.data;
  char *name = (char *)(bundle + 1);
  zv_int len = next_gensym_name(sc, name, prefix, plen);
  uint64_t hash = raw_string_hash((const uint8_t *)name, len);

  zv_pointer str = &bundle->name;
  set_full_type(str, SYMBOL_NAME_TYPE);
  str->object.string.length = len;
  str->object.string.svalue = name;
  str->object.string.hash = hash;
  str->object.string.block = &bundle->info;
  str->object.string.gensym_block = b;
  init_symbol_info(sc, &bundle->info);

  /* Room on the gensyms list first: once in its bucket, the symbol must be
   * listed, or its bucket pair would outlive it. */
  gc_list_t *gl = sc->gensyms;
  if (gl->loc == gl->size) grow_gc_list(gl);
  zv_pointer sym = new_cell(sc, GENSYM_TYPE);
  init_symbol_fields(sc, sym, str);
  link_bucket_pair(sc, &bundle->bucket, sym, name, len, hash, symbol_bucket(hash));
  add_to_gc_list(gl, sym);
  return sym;
}

void remove_gensym_from_symbol_table(zv_scheme *sc, zv_pointer sym) {
  zv_pointer *buckets = symbol_buckets(sc);
  uint32_t location = symbol_bucket(symbol_hash(sym));
  zv_pointer x = buckets[location];
  if (!is_pair(x)) return;
  if (car(x) == sym) {
    buckets[location] = cdr(x);
    return;
  }
  for (zv_pointer prev = x, p = cdr(x); is_pair(p); prev = p, p = cdr(p))
    if (car(p) == sym) {
      set_cdr(prev, cdr(p));
      return;
    }
}

/* ---- C interface ---- */

zv_pointer zv_make_symbol(zv_scheme *sc, const char *name) {
  if (!name) return sc->F;
  return make_symbol_with_length(sc, name, zv_int(strlen(name)));
}

zv_pointer zv_symbol_table_find_name(zv_scheme *sc, const char *name) {
  if (!name) name = "";
  return symbol_table_find(sc, name, zv_int(strlen(name)));
}

/* Calls f on every symbol's name, buckets in order and each bucket from its
 * head; true as soon as a call returns true. */
static bool walk_symbol_names(zv_scheme *sc, bool (*f)(const char *, void *), void *data) {
  zv_pointer *buckets = symbol_buckets(sc);
  for (uint32_t i = 0; i < SYMBOL_TABLE_SIZE; i++)
    for (zv_pointer x = buckets[i]; is_pair(x); x = cdr(x))
      if (f(symbol_name(car(x)), data)) return true;
  return false;
}

bool zv_for_each_symbol_name(zv_scheme *sc, bool (*symbol_func)(const char *name, void *data), void *data) {
  static const char *const constants[] = {"#t", "#f", "#<unspecified>", "#<undefined>", "#<eof>", "#true", "#false"};
  if (walk_symbol_names(sc, symbol_func, data)) return true;
  bool result = false;
  for (const char *name : constants)
    if ((result = symbol_func(name, data))) break;
  return result;
}

bool zv_for_each_symbol(zv_scheme *sc, bool (*symbol_func)(const char *name, void *data), void *data) {
  return walk_symbol_names(sc, symbol_func, data);
}

bool zv_is_symbol(zv_pointer p) { return is_symbol(p); }

bool zv_is_syntax(zv_pointer p) { return type(p) == T_SYNTAX; }

const char *zv_symbol_name(zv_pointer p) { return symbol_name(p); }

zv_pointer zv_name_to_value(zv_scheme *sc, const char *name) { return zv_symbol_value(sc, make_symbol(sc, name)); }

/* ---- keywords ---- */

/* The keyword named by a colon and len bytes of key (the symbol ":" for len 0). */
static zv_pointer make_keyword_with_length(zv_scheme *sc, const char *key, size_t len) {
  block_t *b = mallocate(sc, len + 2);
  char *name = (char *)b->dx.data;
  name[0] = ':';
  if (len > 0) memcpy(name + 1, key, len);
  name[len + 1] = '\0';
  zv_pointer sym = make_symbol_with_length(sc, name, zv_int(len + 1));
  liberate(sc, b);
  return sym;
}

bool zv_is_keyword(zv_pointer obj) { return is_keyword(obj); }

zv_pointer zv_make_keyword(zv_scheme *sc, const char *key) {
  return make_keyword_with_length(sc, key, safe_strlen(key));
}

zv_pointer zv_keyword_to_symbol(zv_scheme *, zv_pointer key) { return keyword_symbol(key); }

/* ---- argument errors ---- */

/* An error-type symbol kept in the record, interned here if start-up has
 * not filled its field yet. */
static zv_pointer error_symbol(zv_scheme *sc, zv_pointer field, const char *name) {
  return field ? field : make_symbol(sc, name);
}

static zv_pointer non_null_string_error(zv_scheme *sc, zv_pointer caller, zv_pointer arg) {
  static const char descr[] = "a non-null string";
  return wrong_type_error_nr(sc, caller, 0, arg, wrap_string(sc, descr, sizeof(descr) - 1));
}

/* ---- symbol built-ins ---- */

zv_pointer g_is_symbol(zv_scheme *sc, zv_pointer args) {
  zv_pointer p = car(args);
  if (is_symbol(p)) return sc->T;
  return has_active_methods(sc, p) ? apply_boolean_method(sc, p, sc->is_symbol_symbol) : sc->F;
}

zv_pointer g_is_syntax(zv_scheme *sc, zv_pointer args) {
  zv_pointer p = car(args);
  if (type(p) == T_SYNTAX) return sc->T;
  return has_active_methods(sc, p) ? apply_boolean_method(sc, p, sc->is_syntax_symbol) : sc->F;
}

zv_pointer g_is_gensym(zv_scheme *sc, zv_pointer args) {
  zv_pointer p = car(args);
  if (is_gensym(p)) return sc->T;
  return has_active_methods(sc, p) ? apply_boolean_method(sc, p, sc->is_gensym_symbol) : sc->F;
}

zv_pointer g_symbol_to_string(zv_scheme *sc, zv_pointer args) {
  zv_pointer sym = car(args);
  if (!is_symbol(sym)) return method_or_bust_one_arg(sc, sym, sc->symbol_to_string_symbol, args, T_SYMBOL);
  return make_string_with_length(sc, symbol_name(sym), symbol_name_length(sym));
}

zv_pointer symbol_to_string_p_p(zv_scheme *sc, zv_pointer sym) {
  if (!is_symbol(sym))
    return method_or_bust_one_arg(sc, sym, sc->symbol_to_string_symbol, set_plist_1(sc, sym), T_SYMBOL);
  return make_string_with_length(sc, symbol_name(sym), symbol_name_length(sym));
}

/* The symbol's own immutable name string; a gensym's name is copied, since
 * it dies with the gensym. */
zv_pointer g_symbol_to_string_uncopied(zv_scheme *sc, zv_pointer args) {
  zv_pointer sym = car(args);
  if (!is_symbol(sym)) return method_or_bust_one_arg(sc, sym, sc->symbol_to_string_symbol, args, T_SYMBOL);
  if (is_gensym(sym)) return make_string_with_length(sc, symbol_name(sym), symbol_name_length(sym));
  return symbol_name_cell(sym);
}

zv_pointer symbol_to_string_uncopied_p(zv_scheme *sc, zv_pointer sym) {
  if (!is_symbol(sym))
    return method_or_bust_one_arg(sc, sym, sc->symbol_to_string_symbol, set_plist_1(sc, sym), T_SYMBOL);
  if (is_gensym(sym)) return make_string_with_length(sc, symbol_name(sym), symbol_name_length(sym));
  return symbol_name_cell(sym);
}

zv_pointer g_string_to_symbol_1(zv_scheme *sc, zv_pointer str, zv_pointer caller) {
  if (!is_string(str)) return method_or_bust_p(sc, str, caller, T_STRING);
  if (string_length(str) == 0) return non_null_string_error(sc, caller, str);
  return make_symbol_with_length(sc, string_value(str), string_length(str));
}

zv_pointer g_string_to_symbol(zv_scheme *sc, zv_pointer args) {
  return g_string_to_symbol_1(sc, car(args), sc->string_to_symbol_symbol);
}

zv_pointer string_to_symbol_p_p(zv_scheme *sc, zv_pointer str) {
  return g_string_to_symbol_1(sc, str, sc->string_to_symbol_symbol);
}

/* What string-append's worker does with `symbol`'s arguments when one is
 * not a string: the first non-string that has a `symbol` method gets the
 * call, with the strings before it joined into one string in front of the
 * rest of the arguments; any other non-string is a wrong-type error at its
 * position. */
static zv_pointer symbol_append_fallback(zv_scheme *sc, zv_pointer args) {
  zv_int len = 0;
  int32_t pos = 1;
  zv_pointer p = args;
  for (; is_pair(p); p = cdr(p), pos++) {
    zv_pointer x = car(p);
    if (is_string(x)) {
      len += string_length(x);
      continue;
    }
    if (!has_active_methods(sc, x) || find_method(sc, find_let(sc, x), sc->symbol_symbol) == sc->undefined) {
      static const char descr[] = "a string";
      return wrong_type_error_nr(sc, sc->symbol_symbol, pos, x, wrap_string(sc, descr, sizeof(descr) - 1));
    }
    if (len == 0) return find_and_apply_method(sc, x, sc->symbol_symbol, args);
    break;
  }
  zv_pointer prefix = make_empty_string(sc, len, 0);
  char *s = string_value(prefix);
  for (zv_pointer q = args; q != p; q = cdr(q)) {
    memcpy(s, string_value(car(q)), size_t(string_length(car(q))));
    s += string_length(car(q));
  }
  /* prefix is among the most recent cells, which the next collection keeps. */
  return find_and_apply_method(sc, car(p), sc->symbol_symbol, zv_cons(sc, prefix, p));
}

zv_pointer g_symbol(zv_scheme *sc, zv_pointer args) {
  zv_int len = 0;
  for (zv_pointer p = args; is_pair(p); p = cdr(p)) {
    if (!is_string(car(p))) {
      if (is_null(cdr(args))) return g_string_to_symbol_1(sc, car(args), sc->symbol_symbol);
      return g_string_to_symbol_1(sc, symbol_append_fallback(sc, args), sc->symbol_symbol);
    }
    len += string_length(car(p));
  }
  if (len == 0) return non_null_string_error(sc, sc->symbol_symbol, is_pair(args) ? car(args) : sc->nil);
  block_t *b = mallocate(sc, size_t(len) + 1);
  char *name = (char *)b->dx.data;
  zv_int k = 0;
  for (zv_pointer p = args; is_pair(p); p = cdr(p)) {
    memcpy(name + k, string_value(car(p)), size_t(string_length(car(p))));
    k += string_length(car(p));
  }
  name[len] = '\0';
  zv_pointer sym = make_symbol_with_length(sc, name, len);
  liberate(sc, b);
  return sym;
}

zv_pointer symbol_p_pp(zv_scheme *sc, zv_pointer p1, zv_pointer p2) {
  if (is_string(p1) && is_string(p2)) {
    zv_int l1 = string_length(p1), l2 = string_length(p2), len = l1 + l2;
    if (len > 0 && len < 256) {
      char buf[256];
      memcpy(buf, string_value(p1), size_t(l1));
      memcpy(buf + l1, string_value(p2), size_t(l2));
      buf[len] = '\0';
      return make_symbol_with_length(sc, buf, len);
    }
  }
  return g_symbol(sc, set_plist_2(sc, p1, p2));
}

/* ---- keyword built-ins ---- */

zv_pointer g_is_keyword(zv_scheme *sc, zv_pointer args) {
  zv_pointer p = car(args);
  if (is_keyword(p)) return sc->T;
  return has_active_methods(sc, p) ? apply_boolean_method(sc, p, sc->is_keyword_symbol) : sc->F;
}

zv_pointer g_string_to_keyword(zv_scheme *sc, zv_pointer args) {
  zv_pointer str = car(args);
  if (!is_string(str)) return method_or_bust_one_arg(sc, str, sc->string_to_keyword_symbol, args, T_STRING);
  if (string_length(str) == 0 || string_value(str)[0] == '\0') {
    static const char ctrl[] = "string->keyword wants a non-null string: ~S";
    return zv_error(sc, error_symbol(sc, sc->out_of_range_symbol, "out-of-range"), set_elist_2(sc, wrap_string(sc, ctrl, sizeof(ctrl) - 1), str));
  }
  /* The bytes up to the first NUL, and never past the string's length (the
   * argument may be a borrowed substring with no NUL after it). */
  return make_keyword_with_length(sc, string_value(str), strnlen(string_value(str), size_t(string_length(str))));
}

zv_pointer g_symbol_to_keyword(zv_scheme *sc, zv_pointer args) {
  zv_pointer sym = car(args);
  if (!is_symbol(sym)) return method_or_bust_one_arg(sc, sym, sc->symbol_to_keyword_symbol, args, T_SYMBOL);
  return make_keyword_with_length(sc, symbol_name(sym), strlen(symbol_name(sym)));
}

zv_pointer g_keyword_to_symbol(zv_scheme *sc, zv_pointer args) {
  zv_pointer sym = car(args);
  if (!is_keyword(sym)) {
    static const char descr[] = "a keyword";
    return method_or_bust_with_type_one_arg_p(sc, sym, sc->keyword_to_symbol_symbol,
                                              wrap_string(sc, descr, sizeof(descr) - 1));
  }
  return keyword_symbol(sym);
}

/* (symbol-table): a new vector of every interned symbol, bucket by bucket. */
zv_pointer g_symbol_table(zv_scheme *sc, zv_pointer) {
  zv_int count = 0;
  for (uint32_t i = 0; i < SYMBOL_TABLE_SIZE; i++)
    for (zv_pointer x = symbol_buckets(sc)[i]; is_pair(x); x = cdr(x)) count++;
  sc->w = make_simple_vector(sc, count);
  zv_pointer *elements = sc->w->object.vector.elements.objects;
  zv_int k = 0;
  for (uint32_t i = 0; i < SYMBOL_TABLE_SIZE; i++)
    for (zv_pointer x = symbol_buckets(sc)[i]; is_pair(x); x = cdr(x)) elements[k++] = car(x);
  zv_pointer result = sc->w;
  sc->w = sc->nil;
  return result;
}
