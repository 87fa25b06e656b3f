/* Hash tables: the table cell and its entries, the process-wide mapper and
 * checker tables with every mapper and checker, making, lookup, storing,
 * removal and growth. */
#include "data/hash_tables.h"

#include <math.h>
#include <string.h>

#include "zv.h"
#include "core/c_function_record.h"
#include "core/error.h"
#include "core/gc.h"
#include "core/heap.h"
#include "core/lets.h"
#include "core/scratch.h"
#include "core/stacks.h"
#include "core/symbols.h"
#include "data/arith.h"
#include "data/chars.h"
#include "data/equal.h"
#include "data/lists.h"
#include "data/numbers.h"
#include "data/string_ops.h"
#include "data/strings.h"
#include "eval/eval.h"

/* ---- process-wide tables ---- */

hash_map_t default_hash_map[NUM_TYPES];
// Filled by init_hash_maps as a copy of default_hash_map, so equivalent? and equal? tables place a
// key in the same bucket and differ only in how they compare keys.
hash_map_t equivalent_hash_map[NUM_TYPES];
hash_map_t eq_hash_map[NUM_TYPES];
// In the string and character maps, a key type without a mapper of its own falls back to
// hash_map_nil, which puts all keys of that type in one bucket.
hash_map_t string_eq_hash_map[NUM_TYPES];
hash_map_t string_ci_eq_hash_map[NUM_TYPES];
hash_map_t char_eq_hash_map[NUM_TYPES];
hash_map_t char_ci_eq_hash_map[NUM_TYPES];
// This map and the next hold one function for all types, because the table's own procedure does
// the hashing and the key's type plays no part.
hash_map_t closure_hash_map[NUM_TYPES];
hash_map_t c_function_hash_map[NUM_TYPES];
// Indexed by the type of a key being stored: the checker that hash_table_set_checker gives a table
// while its keys are of one kind. The next table is indexed by the type of the sought key at each
// lookup through hash_equal.
hash_check_t default_hash_checks[NUM_TYPES];
hash_check_t equal_hash_checks[NUM_TYPES];

// The bucket count is a power of two and the mask is that count less one, so the AND yields a
// valid index for a negative hash as well: with mask 7, a hash of -1 gives bucket 7.
static inline hash_entry_t *bucket(zv_pointer table, zv_int h) {
  return hash_table_elements(table)[h & hash_table_mask(table)];
}

/* The raw hash the table's own mapper gives key. */
static inline zv_int mapped(zv_scheme *sc, zv_pointer table, zv_pointer key) {
  return hash_table_mapper(table)[type(key)](sc, table, key);
}

/* ---- mappers: key -> raw hash ---- */

/* Every key of one type shares a bucket. */
static zv_int hash_map_nil(zv_scheme *, zv_pointer, zv_pointer key) { return type(key); }

// Drops the low 8 bits of the address, so cells at 0x1200 and 0x12f0 both hash to 0x12. Such
// collisions are harmless because the searches that rely on this hash still compare the keys in
// the chain.
static inline zv_int address_hash(zv_pointer p) { return zv_int(reinterpret_cast<uintptr_t>(p) >> 8); }

static zv_int hash_map_eq(zv_scheme *, zv_pointer, zv_pointer key) { return address_hash(key); }
static zv_int hash_map_symbol(zv_scheme *, zv_pointer, zv_pointer key) { return address_hash(key); }
// Hashes the symbol and not the syntax cell, since hash_equal_syntax treats two cells with the
// same symbol as one key and they must meet in one bucket.
static zv_int hash_map_syntax(zv_scheme *, zv_pointer, zv_pointer key) {
  return address_hash(key->object.syn.symbol);
}

static zv_int hash_map_char(zv_scheme *, zv_pointer, zv_pointer key) { return key->object.chr.c; }
// Uses the upper-case code, the same field hash_ci_char compares, so both cases of a letter share
// a bucket.
static zv_int hash_map_ci_char(zv_scheme *, zv_pointer, zv_pointer key) { return key->object.chr.up_c; }

/* |n|, wrapping for the most negative integer. */
static inline zv_int int_hash(zv_int n) { return (n < 0) ? zv_int(0 - uint64_t(n)) : n; }

// The bin of a real is the integer part of its absolute value: -2.5 and 2.0 both give 2, which is
// also the hash of the integer 2. NaN and the infinities go to 0, and values from 2^63 up are
// capped, because converting them to a 64-bit integer would be undefined.
zv_int hash_float_location(zv_double x) {
  if (isnan(x) || isinf(x)) return 0;
  x = fabs(x);
  if (x >= 9223372036854775808.0) return INT64_MAX;
  return zv_int(floor(x));
}

static zv_int hash_map_int(zv_scheme *, zv_pointer, zv_pointer key) { return int_hash(integer(key)); }
// Integer division truncates toward zero, so -7/2 gives -3 and then 3, the same bin that
// hash_float_location gives -3.5. Searches that compare numbers across types depend on this
// agreement.
static zv_int hash_map_ratio(zv_scheme *, zv_pointer, zv_pointer key) {
  return int_hash(numerator(key) / denominator(key));
}
static zv_int hash_map_real(zv_scheme *, zv_pointer, zv_pointer key) { return hash_float_location(real(key)); }
// Only the real part counts, so complex numbers that differ in the imaginary part share a bin and
// are told apart by the checker.
static zv_int hash_map_complex(zv_scheme *, zv_pointer, zv_pointer key) {
  return hash_float_location(real_part(key));
}

/* Up to 8 bytes: the bytes themselves, little-endian; longer strings: the sum
 * of the words of the first 16 bytes. Cached in the string. */
static zv_int string_raw_hash(zv_pointer key) {
  // Zero doubles as "not computed yet", so a string whose hash really is 0 is just hashed again at
  // each call. The cached value is not compared with the bytes here, so it holds only as long as
  // the bytes stay as they were.
  uint64_t h = string_hash(key);
  if (h != 0) return zv_int(h);
  zv_int n = string_length(key);
  const uint8_t *s = reinterpret_cast<const uint8_t *>(string_value(key));
  uint64_t w1 = 0, w2 = 0;
  // Bytes past the sixteenth do not count, so long strings with a common 16-byte start collide.
  // For 10 bytes, the first eight go to w1 and the last two to w2; for "ab" the result is 0x6261.
  zv_int k = (n > 16) ? 16 : n;
  for (zv_int i = 0; i < k && i < 8; i++) w1 |= uint64_t(s[i]) << (8 * i);
  for (zv_int i = 8; i < k; i++) w2 |= uint64_t(s[i]) << (8 * (i - 8));
  h = w1 + w2;
  set_string_hash(key, h);
  return zv_int(h);
}

static zv_int hash_map_string(zv_scheme *, zv_pointer, zv_pointer key) { return string_raw_hash(key); }

// Combines the length with the upper-cased first byte: "Abc" and "aBC" both give 3 + 16 * 65 =
// 1043. The rest of the string is left to the comparison in hash_ci_string.
static zv_int hash_map_ci_string(zv_scheme *, zv_pointer, zv_pointer key) {
  zv_int n = string_length(key);
  if (n == 0) return 0;
  return n + 16 * zv_int(uppers[uint8_t(string_value(key)[0])]);
}

// Uses only the number of entries, which does not depend on the order of the buckets or on how
// large the key table has grown.
static zv_int hash_map_hash_table(zv_scheme *, zv_pointer, zv_pointer key) { return hash_table_entries(key); }

// Length plus the first two elements: three bytes starting 5, 7 give 15. The int, float and
// general vector mappers follow the same scheme, so vectors of different kinds that start with the
// same plain numbers get the same raw hash. A change to one has to be made to all.
static zv_int hash_map_byte_vector(zv_scheme *, zv_pointer, zv_pointer key) {
  zv_int n = key->object.vector.length;
  const uint8_t *b = key->object.vector.elements.bytes;
  if (n == 0) return 0;
  if (n == 1) return b[0];
  return n + b[0] + b[1];
}

static zv_int hash_map_int_vector(zv_scheme *, zv_pointer, zv_pointer key) {
  zv_int n = key->object.vector.length;
  const zv_int *v = key->object.vector.elements.ints;
  if (n == 0) return 0;
  if (n == 1) return int_hash(v[0]);
  // The sum is done unsigned because large elements may overflow it, and unsigned arithmetic wraps
  // where signed overflow would be undefined.
  return zv_int(uint64_t(n) + uint64_t(int_hash(v[0])) + uint64_t(int_hash(v[1])));
}

static zv_int hash_map_float_vector(zv_scheme *, zv_pointer, zv_pointer key) {
  zv_int n = key->object.vector.length;
  const zv_double *v = key->object.vector.elements.floats;
  if (n == 0) return 0;
  if (n == 1) return hash_float_location(v[0]);
  return zv_int(uint64_t(n) + uint64_t(hash_float_location(v[0])) + uint64_t(hash_float_location(v[1])));
}

/* Structured keys hash only elements that hold no further structure, so
 * hashing never walks more than a few cells. */
static inline bool is_structured(zv_pointer p) { return t_sequence_p[type(p)] || has_methods(p); }

// An element that is structured adds nothing of its own, so the recursion through mapped stops
// after one level, even for a vector that contains itself. With a structured first element only
// the length is left; with a structured second one, the first element's hash stands alone.
static zv_int hash_map_vector(zv_scheme *sc, zv_pointer table, zv_pointer key) {
  zv_int n = key->object.vector.length;
  if (n == 0) return 0;
  zv_pointer e0 = key->object.vector.elements.objects[0];
  if (is_structured(e0)) return n;
  if (n == 1) return mapped(sc, table, e0);
  zv_pointer e1 = key->object.vector.elements.objects[1];
  if (is_structured(e1)) return mapped(sc, table, e0);
  return zv_int(uint64_t(n) + uint64_t(mapped(sc, table, e0)) + uint64_t(mapped(sc, table, e1)));
}

static zv_int hash_let_slot(zv_scheme *sc, zv_pointer table, zv_pointer slot) {
  zv_int h = address_hash(slot_symbol(slot));
  zv_pointer v = slot_value(slot);
  return is_structured(v) ? h : zv_int(uint64_t(h) + uint64_t(mapped(sc, table, v)));
}

// A let with several names hashes to the number of distinct names, which does not depend on the
// order of its slots. Slots a, b, a give 2; slots a, a count as one name and give the hash of the
// first slot.
static zv_int hash_map_let(zv_scheme *sc, zv_pointer table, zv_pointer key) {
  zv_pointer slots = let_slots(key);
  if (is_rootlet(sc, key) || !slots) return 0;
  if (!next_slot(slots)) return hash_let_slot(sc, table, slots);
  zv_int names = 0;
  // A flag on the symbol marks names already counted, so no set has to be allocated. The flag is
  // shared by all users of the symbol, so the second loop must clear it on each slot's symbol
  // before the function returns.
  for (zv_pointer s = slots; s; s = next_slot(s))
    if (!has_flag(slot_symbol(s), T_MATCHED)) {
      set_flag(slot_symbol(s), T_MATCHED);
      names++;
    }
  for (zv_pointer s = slots; s; s = next_slot(s)) clear_flag(slot_symbol(s), T_MATCHED);
  return (names == 1) ? hash_let_slot(sc, table, slots) : names;
}

// Adds the hashes of the first two elements, each plus 1, and puts the length in the low bits. The
// list (1 2) gives 2 + 3 = 5, then 5 << 3 = 40, and with length 2 the result is 42. An element
// that is itself a list contributes its own first element if that is plain.
static zv_int hash_map_pair(zv_scheme *sc, zv_pointer table, zv_pointer key) {
  uint64_t h = 0;
  zv_pointer p1 = car(key);
  if (!is_structured(p1))
    h = uint64_t(mapped(sc, table, p1)) + 1;
  else if (is_pair(p1) && !is_structured(car(p1)))
    h = uint64_t(mapped(sc, table, car(p1))) + 1;
  zv_pointer p2 = cdr(key);
  if (is_pair(p2)) {
    zv_pointer c = car(p2);
    if (!is_structured(c))
      h += uint64_t(mapped(sc, table, c)) + 1;
    else if (is_pair(c) && !is_structured(car(c)))
      h += uint64_t(mapped(sc, table, car(c))) + 1;
  }
  zv_int count = 1;
  // Counting stops at 8, which bounds the work on long lists and ends the walk on circular ones.
  for (zv_pointer p = cdr(key); is_pair(p) && count < 8; p = cdr(p)) count++;
  return zv_int((h << 3) | uint64_t(count));
}

/* The name a user procedure's parameter binds: a parameter written as a
 * list (with a default) binds its first element. */
static inline zv_pointer parameter_symbol(zv_pointer par) { return is_pair(par) ? car(par) : par; }

/* Runs closure f's body in let e, as a call of f runs it (its begin hook
 * included: eval.h); frames pushed first (the run's end at stack depth
 * base) restore the code, args and curlet registers when the run ends. */
static zv_pointer run_closure_body(zv_scheme *sc, zv_pointer f, zv_pointer e, int64_t base) {
  check_body_epoch(sc, f);
  sc->curlet = e;
  zv_pointer body = closure_body(f);
  begin_hook_at_call(sc, body);
  // With more than one expression in the body, the rest waits in a begin frame while the first is
  // evaluated, so the result is the value of the last one.
  if (is_pair(cdr(body))) push_stack(sc, sc->begin_op, sc->nil, cdr(body));
  sc->code = car(body);
  return eval_from_c(sc, base, OP_EVAL);
}

/* Whether a run of the user mapper of this procedure pair is on the stack:
 * its protect frame holds the pair and the mapper. Keeping the mapper in the pair and
 * looking for the frame means that an error or escape out of the mapper
 * cannot leave the table locked. */
static bool mapper_running(zv_scheme *sc, zv_pointer procs) {
  // Walks the frames from the top of the stack down, so the cost grows with the depth. The words
  // tested are those of the protect frame that hash_map_closure pushes: f[2] is the procedure pair
  // and f[0] the mapper. The protect frame of hash_closure holds a let and a table, so it does not
  // match.
  for (zv_pointer *f = sc->stack_end - FRAME_WORDS; f >= sc->stack_start; f -= FRAME_WORDS)
    if (word_to_op(f[3]) == OP_GC_PROTECT && f[2] == procs && f[0] == cdr(procs)) return true;
  return false;
}

static zv_int hash_map_closure(zv_scheme *sc, zv_pointer table, zv_pointer key) {
  zv_pointer procs = hash_table_procedures(table);
  zv_pointer f = cdr(procs);
  // A mapper that looks something up in its own table would need the mapper again for that key,
  // and so on without end; this turns the case into an error.
  if (mapper_running(sc, procs)) {
    static const char msg[] = "hash-table map function called recursively";
    zv_error(sc, make_symbol(sc, "hash-map-recursion"), set_elist_1(sc, wrap_string(sc, msg, sizeof(msg) - 1)));
    return 0;
  }
  check_stack_size(sc);
  zv_pointer old_let = sc->curlet;
  // The depth is taken before the frames go on, so that the run ends when the stack is back at
  // this level. The protect frame is pushed before the new let is made, so procs and f are already
  // held during that allocation, and mapper_running can find the frame.
  const int64_t base = stack_depth(sc);
  push_stack_direct(sc, OP_EVAL_DONE);
  push_stack(sc, OP_GC_PROTECT, procs, f);
  zv_pointer v =
    run_closure_body(sc, f, make_let_with_slot(sc, closure_let(f), parameter_symbol(car(closure_args(f))), key), base);
  sc->curlet = old_let;
  // Any integer will do, negative ones included, since the bucket index is masked.
  if (!is_integer(v)) {
    static const char msg[] = "hash-table map function should return an integer: ~S";
    zv_error(sc, sc->wrong_type_arg_symbol, set_elist_2(sc, wrap_string(sc, msg, sizeof(msg) - 1), v));
    return 0;
  }
  return integer(v);
}

static zv_int hash_map_c_function(zv_scheme *sc, zv_pointer table, zv_pointer key) {
  zv_pointer f = cdr(hash_table_procedures(table));
  // The key travels in the interpreter's shared one-element list, so hashing a key allocates no
  // argument list.
  set_car(sc->t1_1, key);
  return integer(c_function_call(f)(sc, sc->t1_1));
}

/* ---- checkers: key -> entry or unentry ---- */

hash_entry_t *hash_empty(zv_scheme *sc, zv_pointer, zv_pointer) { return sc->unentry; }

/* The first entry of bucket h whose key is key itself. */
static inline hash_entry_t *find_same_cell(zv_scheme *sc, zv_pointer table, zv_int h, zv_pointer key) {
  // Compares cell addresses only; the caller must pass the hash under which the table's mapper
  // filed the key, or the wrong chain is searched.
  for (hash_entry_t *e = bucket(table, h); e; e = hash_entry_next(e))
    if (hash_entry_key(e) == key) return e;
  return sc->unentry;
}

// Computes the address hash itself instead of asking the mapper, so this checker fits only tables
// whose mapper hashes keys by address, as eq_hash_map does.
hash_entry_t *hash_eq(zv_scheme *sc, zv_pointer table, zv_pointer key) {
  return find_same_cell(sc, table, address_hash(key), key);
}

hash_entry_t *hash_symbol(zv_scheme *sc, zv_pointer table, zv_pointer key) {
  return find_same_cell(sc, table, address_hash(key), key);
}

// Finding a character by its cell relies on equal characters being the same cell. The type test
// comes first because the character field is read from the key to pick the bucket.
hash_entry_t *hash_char(zv_scheme *sc, zv_pointer table, zv_pointer key) {
  if (type(key) != T_CHARACTER) return sc->unentry;
  return find_same_cell(sc, table, key->object.chr.c, key);
}

hash_entry_t *hash_ci_char(zv_scheme *sc, zv_pointer table, zv_pointer key) {
  if (type(key) != T_CHARACTER) return sc->unentry;
  zv_int h = hash_table_mapper(table)[T_CHARACTER](sc, table, key);
  for (hash_entry_t *e = bucket(table, h); e; e = hash_entry_next(e)) {
    zv_pointer k = hash_entry_key(e);
    if (type(k) == T_CHARACTER && k->object.chr.up_c == key->object.chr.up_c) return e;
  }
  return sc->unentry;
}

/* The entry whose key is the integer n, in bucket |n|. */
static inline hash_entry_t *find_integer(zv_scheme *sc, zv_pointer table, zv_int n) {
  // Since the bucket comes from |n|, 5 and -5 share a chain and the value test tells them apart.
  for (hash_entry_t *e = bucket(table, int_hash(n)); e; e = hash_entry_next(e))
    if (is_integer(hash_entry_key(e)) && integer(hash_entry_key(e)) == n) return e;
  return sc->unentry;
}

hash_entry_t *hash_int(zv_scheme *sc, zv_pointer table, zv_pointer key) {
  return is_integer(key) ? find_integer(sc, table, integer(key)) : sc->unentry;
}

/* The entry whose key is a real numerically equal to x (never a NaN). */
static inline hash_entry_t *find_real(zv_scheme *sc, zv_pointer table, zv_double x) {
  // A NaN equals nothing, so the walk could not succeed. In tables that search this way, each
  // store under a NaN key therefore links another entry.
  if (isnan(x)) return sc->unentry;
  for (hash_entry_t *e = bucket(table, hash_float_location(x)); e; e = hash_entry_next(e))
    if (type(hash_entry_key(e)) == T_REAL && real(hash_entry_key(e)) == x) return e;
  return sc->unentry;
}

hash_entry_t *hash_float(zv_scheme *sc, zv_pointer table, zv_pointer key) {
  return (type(key) == T_REAL) ? find_real(sc, table, real(key)) : sc->unentry;
}

hash_entry_t *hash_string(zv_scheme *sc, zv_pointer table, zv_pointer key) {
  if (!is_string(key)) return sc->unentry;
  zv_int h = string_raw_hash(key);
  zv_int n = string_length(key);
  for (hash_entry_t *e = bucket(table, h); e; e = hash_entry_next(e)) {
    zv_pointer k = hash_entry_key(e);
    // For strings of up to 8 bytes the hash is the bytes themselves, so equal hashes and equal
    // lengths already prove equality and memcmp is skipped. Longer strings can share a hash and
    // need the full comparison.
    if (is_string(k) && string_raw_hash(k) == h && string_length(k) == n &&
        (n <= 8 || memcmp(string_value(k), string_value(key), size_t(n)) == 0))
      return e;
  }
  return sc->unentry;
}

hash_entry_t *hash_ci_string(zv_scheme *sc, zv_pointer table, zv_pointer key) {
  if (!is_string(key)) return sc->unentry;
  for (hash_entry_t *e = bucket(table, hash_map_ci_string(sc, table, key)); e; e = hash_entry_next(e))
    if (is_string(hash_entry_key(e)) && scheme_strequal_ci(key, hash_entry_key(e))) return e;
  return sc->unentry;
}

hash_entry_t *hash_eqv(zv_scheme *sc, zv_pointer table, zv_pointer key) {
  zv_int h = mapped(sc, table, key);
  // The test on the sought key is made once, outside the loop. numbers_are_eqv answers false for a
  // stored key of another type, so the chain may hold mixed keys.
  bool number = is_number(key);
  for (hash_entry_t *e = bucket(table, h); e; e = hash_entry_next(e))
    if (number ? numbers_are_eqv(key, hash_entry_key(e)) : zv_is_eqv(sc, key, hash_entry_key(e))) return e;
  return sc->unentry;
}

static hash_entry_t *hash_num_eq(zv_scheme *sc, zv_pointer table, zv_pointer key) {
  zv_int h = mapped(sc, table, key);
  for (hash_entry_t *e = bucket(table, h); e; e = hash_entry_next(e))
    if (is_number(hash_entry_key(e)) && num_eq_b_7pp(sc, key, hash_entry_key(e))) return e;
  return sc->unentry;
}

hash_entry_t *hash_number_num_eq(zv_scheme *sc, zv_pointer table, zv_pointer key) {
  switch (type(key)) {
  case T_INTEGER: break;
  case T_RATIO:
  case T_REAL:
    // NaN keys are turned away before the search; ratios and reals share this test, and complex
    // keys are checked in both parts below.
    if (isnan(zv_number_to_real(sc, key))) return sc->unentry;
    break;
  case T_COMPLEX:
    if (isnan(real_part(key)) || isnan(imag_part(key))) return sc->unentry;
    break;
  default: return sc->unentry;
  }
  return hash_num_eq(sc, table, key);
}

/* ---- equal? tables: dispatch on the sought key's type ---- */

hash_entry_t *hash_equal(zv_scheme *sc, zv_pointer table, zv_pointer key) {
  return equal_hash_checks[type(key)](sc, table, key);
}

static hash_entry_t *hash_equal_eq(zv_scheme *sc, zv_pointer table, zv_pointer key) {
  // Asks the mapper because this entry serves both symbols, hashed by address, and characters,
  // hashed by code.
  return find_same_cell(sc, table, mapped(sc, table, key), key);
}

static hash_entry_t *hash_equal_syntax(zv_scheme *sc, zv_pointer table, zv_pointer key) {
  for (hash_entry_t *e = bucket(table, mapped(sc, table, key)); e; e = hash_entry_next(e)) {
    zv_pointer k = hash_entry_key(e);
    if (type(k) == T_SYNTAX && k->object.syn.symbol == key->object.syn.symbol) return e;
  }
  return sc->unentry;
}

static hash_entry_t *hash_equal_integer(zv_scheme *sc, zv_pointer table, zv_pointer key) {
  return find_integer(sc, table, integer(key));
}

static hash_entry_t *hash_equal_ratio(zv_scheme *sc, zv_pointer table, zv_pointer key) {
  zv_int n = numerator(key), d = denominator(key);
  for (hash_entry_t *e = bucket(table, int_hash(n / d)); e; e = hash_entry_next(e)) {
    zv_pointer k = hash_entry_key(e);
    if (type(k) == T_RATIO && numerator(k) == n && denominator(k) == d) return e;
  }
  return sc->unentry;
}

static hash_entry_t *hash_equal_real(zv_scheme *sc, zv_pointer table, zv_pointer key) {
  return find_real(sc, table, real(key));
}

static hash_entry_t *hash_equal_complex(zv_scheme *sc, zv_pointer table, zv_pointer key) {
  zv_double rl = real_part(key), im = imag_part(key);
  for (hash_entry_t *e = bucket(table, hash_float_location(rl)); e; e = hash_entry_next(e)) {
    zv_pointer k = hash_entry_key(e);
    if (type(k) == T_COMPLEX && real_part(k) == rl && imag_part(k) == im) return e;
  }
  return sc->unentry;
}

/* The stored raw hash must agree in all 64 bits before equal? is asked. */
static hash_entry_t *hash_equal_any(zv_scheme *sc, zv_pointer table, zv_pointer key) {
  zv_int h = mapped(sc, table, key);
  // Different raw hashes can share a bucket: with mask 7, hashes 3 and 11 both land in bucket 3.
  // Comparing the full hashes first avoids a costly structural comparison for such neighbours.
  for (hash_entry_t *e = bucket(table, h); e; e = hash_entry_next(e))
    if (hash_entry_raw_hash(e) == h && is_equal_1(sc, key, hash_entry_key(e), nullptr)) return e;
  return sc->unentry;
}

/* ---- equivalent? tables ---- */

/* The first entry of the chain whose key is equivalent? to the number key
 * within the hash-table nearness, or null. */
static hash_entry_t *find_number_in_bin(zv_scheme *sc, hash_entry_t *chain, zv_pointer key) {
  // The equivalence test reads its tolerance from the interpreter, so the table's own tolerance is
  // swapped in for the walk and the user's setting put back before returning.
  zv_double saved = sc->equivalent_float_epsilon;
  sc->equivalent_float_epsilon = sc->hash_table_float_epsilon;
  hash_entry_t *e = chain;
  while (e && !equivalents[type(key)](sc, key, hash_entry_key(e), nullptr)) e = hash_entry_next(e);
  sc->equivalent_float_epsilon = saved;
  return e;
}

/* Numbers are looked for in their own bin and, when they lie within the
 * nearness of a bin's edge, in the neighbouring bin. */
hash_entry_t *hash_equivalent(zv_scheme *sc, zv_pointer table, zv_pointer key) {
  if (is_number(key)) {
    if (is_nan_b_7p(sc, key)) {
      // Real NaNs are filed in bin 0 by hash_float_location, so only that chain is walked, and any
      // NaN in it counts as a match.
      for (hash_entry_t *e = hash_table_elements(table)[0]; e; e = hash_entry_next(e))
        if (is_nan_b_7p(sc, hash_entry_key(e))) return e;
      return sc->unentry;
    }
    zv_double f = fabs((type(key) == T_COMPLEX) ? real_part(key) : zv_number_to_real(sc, key));
    // An infinity is capped here but filed in bin 0 by the mapper. The search still reaches it:
    // the capped value masks to the last bucket, frac is then infinite, and the step to the next
    // bin wraps round to 0.
    zv_int b = (f >= 9223372036854775808.0) ? INT64_MAX : zv_int(floor(f));
    zv_int mask = hash_table_mask(table);
    zv_int i = b & mask;
    hash_entry_t *e = find_number_in_bin(sc, hash_table_elements(table)[i], key);
    if (e) return e;
    zv_double eps = sc->hash_table_float_epsilon, frac = f - zv_double(b);
    // Two numbers within the tolerance can lie on either side of an integer. With a tolerance of
    // 1e-6, the key 3.0000001 has bin 3 and frac 1e-7, so bin 2 is tried too, where 2.9999999
    // would be. Neighbours wrap at the ends of the bucket array, as bins themselves do: with mask
    // 7, key 8.0 is in bucket 0 and its lower neighbour is bucket 7.
    if (frac <= eps)
      e = find_number_in_bin(sc, hash_table_elements(table)[(i == 0) ? mask : i - 1], key);
    else if (frac >= 1.0 - eps)
      e = find_number_in_bin(sc, hash_table_elements(table)[(i == mask) ? 0 : i + 1], key);
    return e ? e : sc->unentry;
  }
  zv_int h = mapped(sc, table, key);
  // An identity pass over the chain comes first, since it is cheap and spares a structural
  // comparison when the very same object is the key.
  hash_entry_t *e = find_same_cell(sc, table, h, key);
  if (e != sc->unentry) return e;
  for (e = bucket(table, h); e; e = hash_entry_next(e))
    if (hash_entry_raw_hash(e) == h && is_equivalent_1(sc, hash_entry_key(e), key, nullptr)) return e;
  return sc->unentry;
}

/* ---- user checkers ---- */

hash_entry_t *hash_c_function(zv_scheme *sc, zv_pointer table, zv_pointer key) {
  // The procedure pair holds the checker in its car and the mapper in its cdr.
  zv_pointer f = car(hash_table_procedures(table));
  zv_int h = mapped(sc, table, key);
  for (hash_entry_t *e = bucket(table, h); e; e = hash_entry_next(e))
    if (hash_entry_raw_hash(e) == h) {
      set_car(sc->t2_1, key); /* the checker may itself use the scratch list */
      set_car(sc->t2_2, hash_entry_key(e));
      if (called_test(sc, f, sc->t2_1)) return e;
    }
  return sc->unentry;
}

hash_entry_t *hash_closure(zv_scheme *sc, zv_pointer table, zv_pointer key) {
  zv_pointer f = car(hash_table_procedures(table));
  zv_pointer old_let = sc->curlet;
  // The mapper may itself run Scheme code, so it is called before the let for the comparisons is
  // made.
  zv_int h = mapped(sc, table, key);
  zv_pointer pars = closure_args(f);
  // One let serves all comparisons of this lookup: the first parameter holds the sought key, and
  // the second is reset to the stored key before each run.
  zv_pointer e = make_let_with_two_slots(sc, closure_let(f), parameter_symbol(car(pars)), key,
                                         parameter_symbol(cadr(pars)), sc->F);
  zv_pointer second = next_slot(let_slots(e));
  check_stack_size(sc);
  for (hash_entry_t *x = bucket(table, h); x; x = hash_entry_next(x))
    if (hash_entry_raw_hash(x) == h) {
      slot_set_value(second, hash_entry_key(x));
      // The caller's let is put back before the frames are pushed, so it is the one they save and
      // restore. The protect frame keeps the comparison let and the table reachable while user
      // code runs.
      sc->curlet = old_let;
      const int64_t base = stack_depth(sc);
      push_stack_direct(sc, OP_EVAL_DONE);
      push_stack(sc, OP_GC_PROTECT, e, table);
      zv_pointer v = run_closure_body(sc, f, e, base);
      if (tested_value(v) != sc->F) {
        sc->curlet = old_let;
        return x;
      }
    }
  sc->curlet = old_let;
  return sc->unentry;
}

/* ---- the tables ---- */

void init_hash_maps(void) {
  // The loop gives each type a fallback in each map; the assignments after it replace the fallback
  // for types with a mapper or checker of their own, so they must stay below it.
  for (int t = 0; t < NUM_TYPES; t++) {
    default_hash_map[t] = hash_map_nil;
    string_eq_hash_map[t] = hash_map_nil;
    char_eq_hash_map[t] = hash_map_nil;
    string_ci_eq_hash_map[t] = hash_map_nil;
    char_ci_eq_hash_map[t] = hash_map_nil;
    closure_hash_map[t] = hash_map_closure;
    c_function_hash_map[t] = hash_map_c_function;
    eq_hash_map[t] = hash_map_eq;
    equal_hash_checks[t] = hash_equal_any;
    default_hash_checks[t] = hash_equal;
  }
  default_hash_map[T_PAIR] = hash_map_pair;
  default_hash_map[T_CHARACTER] = hash_map_char;
  default_hash_map[T_SYNTAX] = hash_map_syntax;
  default_hash_map[T_SYMBOL] = hash_map_symbol;
  default_hash_map[T_INTEGER] = hash_map_int;
  default_hash_map[T_RATIO] = hash_map_ratio;
  default_hash_map[T_REAL] = hash_map_real;
  default_hash_map[T_COMPLEX] = hash_map_complex;
  default_hash_map[T_STRING] = hash_map_string;
  default_hash_map[T_VECTOR] = hash_map_vector;
  default_hash_map[T_INT_VECTOR] = hash_map_int_vector;
  default_hash_map[T_FLOAT_VECTOR] = hash_map_float_vector;
  default_hash_map[T_BYTE_VECTOR] = hash_map_byte_vector;
  default_hash_map[T_HASH_TABLE] = hash_map_hash_table;
  default_hash_map[T_LET] = hash_map_let;

  string_eq_hash_map[T_STRING] = hash_map_string;
  string_eq_hash_map[T_BYTE_VECTOR] = hash_map_byte_vector;
  string_ci_eq_hash_map[T_STRING] = hash_map_ci_string;
  char_eq_hash_map[T_CHARACTER] = hash_map_char;
  char_ci_eq_hash_map[T_CHARACTER] = hash_map_ci_char;

  // Has to follow the last assignment to default_hash_map, or the copy would miss entries.
  memcpy(equivalent_hash_map, default_hash_map, sizeof(default_hash_map));

  // A type not listed here keeps hash_equal, which picks the comparison by key type at lookup.
  default_hash_checks[T_STRING] = hash_string;
  default_hash_checks[T_INTEGER] = hash_int;
  default_hash_checks[T_REAL] = hash_float;
  default_hash_checks[T_SYMBOL] = hash_symbol;
  default_hash_checks[T_CHARACTER] = hash_char;
  equal_hash_checks[T_SYNTAX] = hash_equal_syntax;
  equal_hash_checks[T_SYMBOL] = hash_equal_eq;
  equal_hash_checks[T_CHARACTER] = hash_equal_eq;
  equal_hash_checks[T_INTEGER] = hash_equal_integer;
  equal_hash_checks[T_RATIO] = hash_equal_ratio;
  equal_hash_checks[T_REAL] = hash_equal_real;
  equal_hash_checks[T_COMPLEX] = hash_equal_complex;
}

// Makes the one entry that checkers return for "not found". Its value is #f, so reading the value
// of a miss yields #f without a null test. Callers recognise it by address, and it must not be
// linked into a table or given another value.
void init_unentry(zv_scheme *sc) {
  block_t *e = reinterpret_cast<block_t *>(permalloc(sc, sizeof(block_t)));
  memset(e, 0, sizeof(block_t));
  e->ex.ex_ptr = sc->F;
  sc->unentry = e;
}
/* ---- making a table ---- */

/* The largest bucket count, for C callers as for make-hash-table: larger
 * sizes are refused before their rounding or byte count can overflow. */
static constexpr zv_int MAX_HASH_TABLE_SIZE = zv_int(1) << 32;

zv_pointer make_hash_table(zv_scheme *sc, zv_int size) {
  if (size > MAX_HASH_TABLE_SIZE) size = MAX_HASH_TABLE_SIZE + 1; /* rounds up and is refused below */
  if (size < 2)
    size = 2;
  else if ((size & (size - 1)) != 0) {
    // Rounds up to a power of two by copying the highest set bit of size - 1 into all lower bits:
    // 9 gives 8, then 15, then 16. The masking in bucket depends on this. Exact powers of two skip
    // this branch and keep their size.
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
  // A size over the limit is treated like a failed allocation, so both end in the same error,
  // raised before any table cell exists.
  block_t *b = (size > MAX_HASH_TABLE_SIZE) ? nullptr : mallocate_or_null(sc, bytes);
  if (!b) {
    static const char msg[] = "hash-table not allocated! size: ~D bytes";
    raise_error(sc, make_symbol(sc, "memory-error"),
                set_elist_2(sc, wrap_string(sc, msg, sizeof(msg) - 1), zv_make_integer(sc, zv_int(bytes))));
  }
  memset(b->dx.data, 0, bytes);
  zv_pointer table = new_cell(sc, T_HASH_TABLE | T_SAFE_PROCEDURE);
  table->object.hasher.mask = size - 1;
  table->object.hasher.block = b;
  table->object.hasher.elements = reinterpret_cast<hash_entry_t **>(b->dx.data);
  // A new table starts with hash_empty, so lookups return at once without hashing the key, until
  // the first store picks a real checker.
  table->object.hasher.hash_func = hash_empty;
  table->object.hasher.loc = default_hash_map;
  // These header fields of the bucket block carry per-table state, which is why resize_hash_table
  // copies the same three to the new block.
  b->nx.nx_int = 0;
  b->ex.ex_ptr = sc->nil;
  b->ln.tag = 0;
  add_to_gc_list(sc->hash_tables, table);
  return table;
}

// Returns null when the size is acceptable, otherwise the result of the error call. Sizes below 2
// pass here and are raised to 2 by make_hash_table.
zv_pointer refuse_hash_table_size(zv_scheme *sc, zv_pointer caller, zv_int size) {
  if (size < MAX_HASH_TABLE_SIZE && size <= sc->max_vector_length) [[likely]]
    return nullptr;
  return out_of_range_error_nr(sc, caller, 1, make_integer(sc, size), its_too_large_string);
}

extern "C" zv_pointer zv_make_hash_table(zv_scheme *sc, zv_int size) {
  return guard_entry(sc, [=] {
    zv_pointer refused = refuse_hash_table_size(sc, sc->make_hash_table_symbol, size);
    return refused ? refused : make_hash_table(sc, size);
  });
}

extern "C" bool zv_is_hash_table(zv_pointer p) { return type(p) == T_HASH_TABLE; }

/* ---- lookup ---- */

/* A table's own equality or mapper may be Scheme code that raises. */
extern "C" zv_pointer zv_hash_table_ref(zv_scheme *sc, zv_pointer table, zv_pointer key) {
  return guard_entry(sc, [=] { return hash_table_ref(sc, table, key); });
}

/* ---- storing ---- */

hash_entry_t *make_hash_entry(zv_scheme *sc, zv_pointer key, zv_pointer value, zv_int raw_hash) {
  // An entry is a block whose header fields are reused: key, value, raw hash and chain link.
  // Keeping the raw hash lets removal and growth find buckets without calling the mapper, which
  // may be user code. It also means that a key changed after it was stored stays filed under its
  // old hash.
  hash_entry_t *e = mallocate_block(sc);
  e->dx.d_ptr = key;
  e->ex.ex_ptr = value;
  e->size = raw_hash;
  e->nx.next = nullptr;
  return e;
}

// The first key's type picks a specialised checker; a later key that calls for another one moves
// the table to hash_equal for good, or until it is emptied. Storing 1 sets hash_int, and storing
// "a" next switches to hash_equal. Earlier entries stay findable because the mapper, which decides
// the buckets, does not change.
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
  // Growth comes once there are as many entries as buckets: with mask 7, the eighth entry makes 8
  // > 7. The new entry is already linked by then, so it is moved with the others.
  if (hash_table_entries(table) > hash_table_mask(table)) resize_hash_table(sc, table);
}

/* A table whose checker is fixed refuses new keys that checker cannot
 * compare (nothing is stored); any other fixed checker takes every key. */
static void check_key_kind(zv_scheme *sc, zv_pointer table, zv_pointer key) {
  hash_check_t f = hash_table_checker(table);
  const char *fname = nullptr;
  if (f == hash_number_num_eq || f == hash_eq) {
    // An eq? table takes anything but numbers and an = table takes only numbers. The two sides
    // differ exactly when the key is acceptable: for eq? that means is_number is false, for = that
    // it is true.
    if ((f == hash_eq) != is_number(key)) return;
    static const char eq_msg[] = "hash-table-set! key ~S, is ~A, but the hash-table's key function is eq?";
    static const char num_msg[] = "hash-table-set! key ~S, is ~A, but the hash-table's key function is =";
    zv_pointer msg = (f == hash_eq) ? wrap_string(sc, eq_msg, sizeof(eq_msg) - 1)
                                    : wrap_string(sc, num_msg, sizeof(num_msg) - 1);
    raise_error(sc, sc->wrong_type_arg_symbol, set_elist_3(sc, msg, key, type_name_string(sc, key)));
  }
  if ((f == hash_string || f == hash_ci_string) && !is_string(key))
    fname = (f == hash_string) ? "string=?" : "string-ci=?";
  else if ((f == hash_char || f == hash_ci_char) && type(key) != T_CHARACTER)
    fname = (f == hash_char) ? "char=?" : "char-ci=?";
  if (!fname) return;
  static const char msg[] = "hash-table-set! key ~S, is ~A, but the hash-table's key function is ~A";
  raise_error(sc, sc->wrong_type_arg_symbol,
              set_elist_4(sc, wrap_string(sc, msg, sizeof(msg) - 1), key, type_name_string(sc, key),
                          make_symbol(sc, fname)));
}

void remove_from_hash_table(zv_scheme *sc, zv_pointer table, hash_entry_t *entry) {
  // Follows the links by their address, so the head of a chain and a later entry are unlinked the
  // same way. The entry must be in this table, since the loop ends only on finding it.
  hash_entry_t **slot = &hash_table_elements(table)[hash_entry_raw_hash(entry) & hash_table_mask(table)];
  while (*slot != entry) slot = &(*slot)->nx.next;
  *slot = entry->nx.next;
  hash_table_set_entries(table, hash_table_entries(table) - 1);
  // An emptied table with the default mapper forgets its checker, so the next key chooses afresh.
  // Tables with other mappers keep theirs, because it belongs with the mapper.
  if (hash_table_entries(table) == 0 && hash_table_mapper(table) == default_hash_map) {
    table->object.hasher.hash_func = hash_empty;
    clear_flag(table, T_HASH_CHOSEN);
  }
  liberate_block(sc, entry);
}

zv_pointer hash_table_set(zv_scheme *sc, zv_pointer table, zv_pointer key, zv_pointer value) {
  // Storing #f means removing the key, and a key that is absent is left so. This comes before the
  // type checks, so a typed table can drop entries too.
  if (value == sc->F) {
    hash_entry_t *e = hash_table_checker(table)(sc, table, key);
    if (e != sc->unentry) remove_from_hash_table(sc, table, e);
    return sc->F;
  }
  if (has_flag(table, T_TYPED_HASH_TABLE) && sc->safety >= 0) check_hash_types(sc, table, key, value);
  hash_entry_t *found = hash_table_checker(table)(sc, table, key);
  // An existing key keeps its entry and its original key cell; only the value changes, so neither
  // the checker nor the size of the table is affected.
  if (found != sc->unentry) {
    hash_entry_set_value(found, value);
    return value;
  }
  if (!has_flag(table, T_HASH_CHOSEN))
    hash_table_set_checker(table, type(key));
  else
    check_key_kind(sc, table, key);
  /* the mapper may run user code: the entry is made after it */
  zv_int h = mapped(sc, table, key);
  link_new_entry(sc, table, make_hash_entry(sc, key, value, h));
  return value;
}

extern "C" zv_pointer zv_hash_table_set(zv_scheme *sc, zv_pointer table, zv_pointer key, zv_pointer value) {
  return guard_entry(sc, [=] { return hash_table_set(sc, table, key, value); });
}

// Unlike hash_table_set, this keeps the old value when the key is already there, stores #f as an
// ordinary value and makes no type checks. Duplicates are found with equal?, whatever checker the
// table has.
zv_pointer hash_table_add(zv_scheme *sc, zv_pointer table, zv_pointer key, zv_pointer value) {
  if (!has_flag(table, T_HASH_CHOSEN)) hash_table_set_checker(table, type(key));
  zv_int h = mapped(sc, table, key);
  for (hash_entry_t *e = bucket(table, h); e; e = hash_entry_next(e))
    if (hash_entry_raw_hash(e) == h && is_equal_1(sc, key, hash_entry_key(e), nullptr)) return value;
  link_new_entry(sc, table, make_hash_entry(sc, key, value, h));
  return value;
}

/* ---- growth ---- */

void resize_hash_table(zv_scheme *sc, zv_pointer table) {
  zv_int old_len = hash_table_mask(table) + 1;
  // Four times the buckets, so the count stays a power of two. An entry with raw hash 11 moves
  // from bucket 3 under mask 7 to bucket 11 under mask 31.
  zv_int new_len = old_len * 4;
  zv_int new_mask = new_len - 1;
  block_t *old_block = hash_table_block(table);
  block_t *nb = callocate(sc, size_t(new_len) * sizeof(hash_entry_t *));
  hash_entry_t **old_buckets = hash_table_elements(table);
  hash_entry_t **new_buckets = reinterpret_cast<hash_entry_t **>(nb->dx.data);
  for (zv_int i = 0; i < old_len; i++)
    for (hash_entry_t *e = old_buckets[i]; e;) {
      // The link is overwritten when the entry joins its new chain, so the next one is read first.
      // Entries are relinked and not copied, so pointers to them stay valid across growth.
      hash_entry_t *next = e->nx.next;
      hash_entry_t **slot = &new_buckets[hash_entry_raw_hash(e) & new_mask];
      e->nx.next = *slot;
      *slot = e;
      e = next;
    }
  // The state in the old header is copied before that block is released.
  nb->nx.nx_int = old_block->nx.nx_int;
  nb->ex.ex_ptr = old_block->ex.ex_ptr;
  nb->ln.tag = old_block->ln.tag;
  liberate(sc, old_block);
  // Block, bucket pointer and mask describe one array and have to change together; an old mask
  // with new buckets would look in the wrong places.
  table->object.hasher.block = nb;
  table->object.hasher.elements = new_buckets;
  table->object.hasher.mask = new_mask;
}
