/* Hash tables at C level: bucket counts, storing, replacing and removing,
 * fourfold growth, the checker a default table picks from its keys, the
 * mappers of vectors and lets (built directly here), weak tables under
 * collection, entry copying, hash codes and the call-site choosers; and the
 * host's built-in autoload name tables. */
#include <gtest/gtest.h>

#include <string>

#include "core/cell.h"
#include "core/gc.h"
#include "core/heap.h"
#include "core/lets.h"
#include "core/symbols.h"
#include "data/hash_tables.h"
#include "eval/forms.h"
#include "core/opcodes.h"
#include "io/autoload.h"
#include "init_fixture.h"
#include "optimizer/sites/choosers.h"
#include "zv.h"

namespace {

// Drives hash tables through their C entry points and then reads back the mask, entry count,
// checker and flags to see what state each operation left. Cells held only in C locals are lost to
// a collection once they leave the recent-cell window, so the helpers that make tables and strings
// also protect them. Behaviour that involves a raised error goes through Scheme text instead: a C
// function is registered under a name, called inside catch, and the written result is compared.
// The autoload tests use the same interpreter set-up but no table of their own.
class HashTables : public InitScheme {
protected:
  zv_pointer table(zv_int size) {
    zv_pointer t = zv_make_hash_table(sc, size);
    zv_gc_protect(sc, t);
    return t;
  }
  // Asking for the same name again gives the same symbol cell, so tests may compare results with
  // sym("a") by pointer.
  zv_pointer sym(const char *name) { return zv_make_symbol(sc, name); }
  zv_pointer str(const char *text) {
    zv_pointer s = zv_make_string(sc, text);
    zv_gc_protect(sc, s);
    return s;
  }
  // Returns the result in written form, so a string result carries its quotes. The C string
  // belongs to the caller and is freed here; a null one becomes the empty string.
  std::string eval_written(const char *text) {
    char *s = zv_object_to_c_string(sc, zv_eval_c_string(sc, text));
    std::string r = s ? s : "";
    free(s);
    return r;
  }
};

TEST_F(HashTables, BucketCountsArePowersOfTwo) {
  // Pairs of requested size and expected bucket count. Sizes 0 and 1 are raised to the minimum of
  // 2, an exact power such as 8 stays, and 9 goes up to 16.
  const zv_int cases[][2] = {{0, 2}, {1, 2}, {2, 2}, {3, 4}, {8, 8}, {9, 16}, {1000, 1024}};
  for (const auto &c : cases) {
    zv_pointer t = table(c[0]);
    EXPECT_TRUE(zv_is_hash_table(t));
    // The mask is the bucket count less one, so a request for 9 leaves a mask of 15.
    EXPECT_EQ(hash_table_mask(t) + 1, c[1]) << "size " << c[0];
    EXPECT_EQ(hash_table_entries(t), 0);
  }
}

/* A size above 2^32 buckets is refused, never rounded into an overflow: by
 * the C entry as make-hash-table refuses it, and by the maker itself. */
static zv_pointer huge_table(zv_scheme *sc, zv_pointer args) { return zv_make_hash_table(sc, zv_integer(zv_car(args))); }
// Calls the maker directly, without the C entry's own range check, so the maker's refusal shows up
// as memory-error rather than out-of-range.
static zv_pointer huge_table_made(zv_scheme *sc, zv_pointer args) {
  return make_hash_table(sc, zv_integer(zv_car(args)));
}

// The makers are registered as Scheme functions so that catch can turn the raised error into its
// type symbol, which is then compared as text.
TEST_F(HashTables, HugeSizesAreRefused) {
  zv_define_function(sc, "huge-table", huge_table, 1, 0, false, "test");
  zv_define_function(sc, "huge-table-made", huge_table_made, 1, 0, false, "test");
  // The largest 64-bit integer cannot be rounded up to a power of two without overflow, 2^32 + 1
  // is just past the limit, and 2^62 buckets of eight-byte pointers would need 2^65 bytes.
  for (const char *size : {"9223372036854775807", "4294967297", "4611686018427387904"})
    for (const auto &[maker, type] : {std::pair{"huge-table", "out-of-range"}, {"huge-table-made", "memory-error"}})
      EXPECT_EQ(eval_written((std::string("(catch #t (lambda () (") + maker + " " + size +
                              ")) (lambda (type info) type))").c_str()),
                type)
          << maker << " " << size;
}

// Results are compared by pointer where they are symbols, #f or small integers, because those are
// shared cells; 1 made twice is the same cell.
TEST_F(HashTables, StoreReplaceRemove) {
  zv_pointer t = table(8);
  zv_pointer a = sym("a");
  // A missing key reads as #f, which is why storing #f can stand for removal: a lookup could not
  // tell the two apart.
  EXPECT_EQ(zv_hash_table_ref(sc, t, a), zv_f(sc));
  EXPECT_EQ(zv_hash_table_set(sc, t, a, zv_make_integer(sc, 1)), zv_make_integer(sc, 1));
  zv_hash_table_set(sc, t, a, zv_make_integer(sc, 2));
  // The second store under a replaced the value in its entry, so the count stays at 1.
  EXPECT_EQ(hash_table_entries(t), 1);
  EXPECT_EQ(zv_integer(zv_hash_table_ref(sc, t, a)), 2);
  /* #f removes; removing an absent key changes nothing */
  EXPECT_EQ(zv_hash_table_set(sc, t, a, zv_f(sc)), zv_f(sc));
  EXPECT_EQ(zv_hash_table_ref(sc, t, a), zv_f(sc));
  EXPECT_EQ(zv_hash_table_set(sc, t, sym("b"), zv_f(sc)), zv_f(sc));
  EXPECT_EQ(hash_table_entries(t), 0);
  // Removing the last entry also resets the checker, which leaves the table free to choose again
  // from its next key.
  EXPECT_EQ(hash_table_checker(t), hash_empty);
}

// Growth happens when the entry count exceeds the mask. With 8 buckets the mask is 7, so seven
// entries fit and the eighth takes the table to 32 buckets.
TEST_F(HashTables, GrowsFourfoldWhenTheCountPassesTheMask) {
  zv_pointer t = table(8);
  char name[16];
  for (int i = 0; i < 7; i++) {
    snprintf(name, sizeof name, "k%d", i);
    zv_hash_table_set(sc, t, sym(name), zv_make_integer(sc, i));
  }
  EXPECT_EQ(hash_table_mask(t) + 1, 8);
  zv_hash_table_set(sc, t, sym("k7"), zv_make_integer(sc, 7));
  EXPECT_EQ(hash_table_mask(t) + 1, 32);
  // Starts again at k0, so the first eight stores replace values and only 192 entries are new, for
  // a total of 200.
  for (int i = 0; i < 200; i++) {
    snprintf(name, sizeof name, "k%d", i);
    zv_hash_table_set(sc, t, sym(name), zv_make_integer(sc, i));
  }
  EXPECT_EQ(hash_table_entries(t), 200);
  // From 32 buckets the 32nd entry passes mask 31 and gives 128, then the 128th passes mask 127
  // and gives 512, which holds 200 without more growth.
  EXPECT_EQ(hash_table_mask(t) + 1, 512);
  // Growth moves entries to other buckets, so each key is looked up again to show that none was
  // lost on the way.
  for (int i = 0; i < 200; i++) {
    snprintf(name, sizeof name, "k%d", i);
    EXPECT_EQ(zv_integer(zv_hash_table_ref(sc, t, sym(name))), i);
  }
}

TEST_F(HashTables, CheckerFollowsTheKeys) {
  zv_pointer t = table(8);
  // s1 and s2 are separate cells with the same text. long1 and long2 agree in their first sixteen
  // bytes and differ only at the end, so a comparison that stopped at the prefix would confuse
  // them.
  zv_pointer s1 = str("x"), s2 = str("x"), long1 = str("a string longer than sixteen"),
             long2 = str("a string longer than sixteen!");
  zv_hash_table_set(sc, t, s1, zv_make_integer(sc, 1));
  zv_hash_table_set(sc, t, long1, zv_make_integer(sc, 3));
  EXPECT_FALSE(has_flag(t, T_HASH_CHOSEN));
  EXPECT_EQ(zv_integer(zv_hash_table_ref(sc, t, s2)), 1); /* equal?, not eq? */
  EXPECT_EQ(zv_hash_table_ref(sc, t, long2), zv_f(sc));   /* same first 16 bytes, other text */
  /* a key of another kind switches to the general checker, and both stay reachable */
  zv_hash_table_set(sc, t, zv_make_integer(sc, 1), zv_make_integer(sc, 2));
  // While the keys were all strings the flag was clear; the integer key sets it and installs
  // hash_equal, which can compare keys of mixed kinds.
  EXPECT_TRUE(has_flag(t, T_HASH_CHOSEN));
  EXPECT_EQ(hash_table_checker(t), hash_equal);
  EXPECT_EQ(zv_integer(zv_hash_table_ref(sc, t, s2)), 1);
  EXPECT_EQ(zv_integer(zv_hash_table_ref(sc, t, zv_make_integer(sc, 1))), 2);
  // The list is kept in a protected local because the same key is needed again below to remove its
  // entry. The lookup uses a fresh list holding s2, so it succeeds only by comparing structure.
  zv_pointer lst = zv_list(sc, 2, zv_make_integer(sc, 1), s1);
  zv_gc_protect(sc, lst);
  zv_hash_table_set(sc, t, lst, zv_make_integer(sc, 4));
  EXPECT_EQ(zv_integer(zv_hash_table_ref(sc, t, zv_list(sc, 2, zv_make_integer(sc, 1), s2))), 4);
  /* emptied, the table forgets its checker and picks the integer one again */
  zv_hash_table_set(sc, t, s1, zv_f(sc));
  zv_hash_table_set(sc, t, long1, zv_f(sc));
  zv_hash_table_set(sc, t, zv_make_integer(sc, 1), zv_f(sc));
  zv_hash_table_set(sc, t, lst, zv_f(sc));
  // All four keys, the two strings, the integer and the list, have to be removed before the
  // checker and the flag are reset.
  EXPECT_EQ(hash_table_checker(t), hash_empty);
  EXPECT_FALSE(has_flag(t, T_HASH_CHOSEN));
  zv_hash_table_set(sc, t, zv_make_integer(sc, -5), zv_t(sc));
  EXPECT_EQ(zv_hash_table_ref(sc, t, zv_make_integer(sc, -5)), zv_t(sc));
  // The sign is part of the key: with only -5 stored, a lookup of 5 finds nothing.
  EXPECT_EQ(zv_hash_table_ref(sc, t, zv_make_integer(sc, 5)), zv_f(sc));
}

// Unlike zv_hash_table_set, hash_table_add leaves an existing entry alone, so the second call with
// 2 changes neither the count nor the value 1.
TEST_F(HashTables, AddKeepsTheFirstValue) {
  zv_pointer t = table(8);
  hash_table_add(sc, t, sym("a"), zv_make_integer(sc, 1));
  hash_table_add(sc, t, sym("a"), zv_make_integer(sc, 2));
  EXPECT_EQ(hash_table_entries(t), 1);
  EXPECT_EQ(zv_integer(zv_hash_table_ref(sc, t, sym("a"))), 1);
}

TEST_F(HashTables, BuiltInAutoloadNames) {
  // Names and file names alternate, and the count passed with an array is the number of pairs: 3
  // for these six strings.
  static const char *first[] = {"alpha", "a.scm", "beta", "b.scm", "gamma", "g.scm"};
  static const char *second[] = {"alpha", "other.scm", "delta", "d.scm"};
  zv_autoload_set_names(sc, first, 3);
  zv_autoload_set_names(sc, second, 2);
  for (int i = 0; i < 5; i++) zv_autoload_set_names(sc, second, 2); /* the arrays grow past 4 tables */
  // Starts as true so that the first lookup has to write false for the check to pass.
  bool loaded = true;
  EXPECT_STREQ(find_autoload_name(sc, sym("gamma"), &loaded, false), "g.scm");
  EXPECT_FALSE(loaded);
  // The last argument asks for the entry to be marked as loaded. The flag reported is the state
  // before that mark, so this call still gives false and the next lookup of alpha gives true.
  EXPECT_STREQ(find_autoload_name(sc, sym("alpha"), &loaded, true), "a.scm"); /* the first table wins */
  EXPECT_FALSE(loaded);
  find_autoload_name(sc, sym("alpha"), &loaded, false);
  EXPECT_TRUE(loaded);
  EXPECT_STREQ(find_autoload_name(sc, sym("delta"), &loaded, false), "d.scm");
  EXPECT_EQ(find_autoload_name(sc, sym("epsilon"), &loaded, false), nullptr);
  /* *autoload* looks in the name tables first, then the autoload table */
  zv_pointer r = zv_eval_c_string(sc, "(list (*autoload* 'beta) (*autoload* 'lint.scm) (*autoload* 'zeta))");
  char *text = zv_object_to_c_string(sc, r);
  EXPECT_STREQ(text, "(\"b.scm\" \"lint.scm\" #f)");
  free(text);
}

TEST_F(HashTables, AutoloadWarningsAtSafetyTwo) {
  // The names are expected in ascending order. Positions count both halves of each pair, so the
  // name a, which follows b, is names[2] in the warning.
  static const char *unsorted[] = {"b", "b.scm", "a", "a.scm"};
  zv_let_field_set(sc, zv_make_symbol(sc, "safety"), zv_make_integer(sc, 2));
  // Capture has to start before the names are registered, since the order warning is written
  // during that call.
  testing::internal::CaptureStderr();
  zv_autoload_set_names(sc, unsorted, 2);
  // The second call repeats the same file name in a new string, and the third gives x another
  // file, which is the change the warning reports.
  zv_autoload(sc, sym("x"), zv_make_permanent_string(sc, "x.scm"));
  zv_autoload(sc, sym("x"), zv_make_permanent_string(sc, "x.scm"));
  zv_autoload(sc, sym("x"), zv_make_permanent_string(sc, "y.scm"));
  fflush(stderr);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("zv_autoload_set_names: names[2]: a is out of order"), std::string::npos) << err;
  EXPECT_NE(err.find("'x autoload value changed"), std::string::npos) << err;
  /* registered anyway: a misplaced name may still be found */
  bool loaded = false;
  EXPECT_STREQ(find_autoload_name(sc, sym("b"), &loaded, false), "b.scm");
}

/* Tables handed in as variables. Each form runs twice (first and later
 * evaluations). */
TEST_F(HashTables, GeneralizedSetStoresThroughTheTable) {
  zv_pointer t = table(8), inner = table(8), frozen = table(8);
  // Puts one table inside another, so that (ht in k) can fetch inner with the first key and use
  // the second key on it.
  zv_hash_table_set(sc, t, sym("in"), inner);
  zv_hash_table_set(sc, frozen, zv_make_integer(sc, 1), zv_make_integer(sc, 1));
  zv_define_variable(sc, "ht", t);
  zv_define_variable(sc, "frozen", frozen);
  zv_eval_c_string(sc, "(define k 'a)");
  zv_eval_c_string(sc, "(define in 'in)");
  const char *cases[][2] = {
      {"(list (set! (ht k) 1) (ht k) (ht 'a))", "(1 1 1)"},
      {"(let ((key \"str\") (v 'val)) (list (set! (ht key) v) (ht \"str\")))", "(val val)"},
      {"(list (set! (ht 7) #\\c) (ht 7))", "(#\\c #\\c)"},
      /* several keys: the inner table is fetched by the first */
      {"(list (set! (ht in k) 2) ((ht in) k) (ht in k))", "(2 2 2)"},
      /* #f removes the entry */
      {"(list (set! (ht 7) #f) (ht 7))", "(#f #f)"},
      /* let-temporarily puts the old value back, also on an exit */
      {"(list (let-temporarily (((ht k) 5)) (ht k)) (ht k))", "(5 1)"},
      {"(list (call-with-exit (lambda (q) (let-temporarily (((ht k) 6)) (q (ht k))))) (ht k))", "(6 1)"},
      {"(catch #t (lambda () (set! (ht) 1)) (lambda (type info) (list type (car info))))",
       "(wrong-number-of-args \"no key for hash-table-set!: ~S\")"},
  };
  for (int run = 0; run < 2; run++)
    for (const auto &c : cases) {
      // Every case starts with 1 under k. The let-temporarily cases depend on it: (ht k) reads 5
      // inside the form and must be 1 again after it, which gives (5 1).
      zv_eval_c_string(sc, "(set! (ht k) 1)");
      EXPECT_EQ(eval_written(c[0]), c[1]) << c[0] << ", run " << run;
    }
  // Frozen only now, because its one entry had to be stored first. The refused store must leave
  // that entry at 1.
  set_immutable(frozen);
  EXPECT_EQ(eval_written("(catch #t (lambda () (set! (frozen 1) 2)) (lambda (type info) type))"), "immutable-error");
  EXPECT_EQ(zv_integer(zv_hash_table_ref(sc, frozen, zv_make_integer(sc, 1))), 1);
}

/* A vector cell over a C array (no block), kept alive by protection. */
template <typename T> static zv_pointer raw_vector(zv_scheme *sc, uint8_t typ, T *data, zv_int n) {
  // The cell borrows the caller's array, which must last as long as the vector is used. The length
  // may be smaller than the array: the tests pass 0 and 1 over three elements.
  zv_pointer v = new_cell(sc, typ);
  v->object.vector.length = n;
  // One pointer field serves all element kinds; the cell's type decides whether the data is read
  // as cells, integers, doubles or bytes.
  v->object.vector.elements.objects = reinterpret_cast<zv_pointer *>(data);
  v->object.vector.block = nullptr;
  v->object.vector.vget = nullptr;
  v->object.vector.setv.vset = nullptr;
  zv_gc_protect(sc, v);
  return v;
}

TEST_F(HashTables, VectorKeysHashTheirFirstTwoElements) {
  zv_pointer e123[] = {zv_make_integer(sc, 1), zv_make_integer(sc, 2), zv_make_integer(sc, 3)};
  zv_pointer e124[] = {zv_make_integer(sc, 1), zv_make_integer(sc, 2), zv_make_integer(sc, 4)};
  // The two vectors differ only in their third element, which the hash ignores, so both give 3 + 1
  // + 2 = 6 and collide on purpose.
  zv_pointer v123 = raw_vector(sc, T_VECTOR, e123, 3), v124 = raw_vector(sc, T_VECTOR, e124, 3);
  zv_pointer other123 = raw_vector(sc, T_VECTOR, e123, 3);
  EXPECT_EQ(zv_hash_code(sc, v123, zv_f(sc)), 6); /* length + 1 + 2 */
  EXPECT_EQ(zv_hash_code(sc, v124, zv_f(sc)), 6);
  zv_pointer inner = zv_list(sc, 1, zv_make_integer(sc, 1));
  zv_gc_protect(sc, inner);
  zv_pointer nested[] = {inner, zv_make_integer(sc, 2)};
  EXPECT_EQ(zv_hash_code(sc, raw_vector(sc, T_VECTOR, nested, 2), zv_f(sc)), 2); /* structured first element */
  zv_pointer tail[] = {zv_make_integer(sc, 7), inner};
  EXPECT_EQ(zv_hash_code(sc, raw_vector(sc, T_VECTOR, tail, 2), zv_f(sc)), 7); /* structured second element */
  EXPECT_EQ(zv_hash_code(sc, raw_vector(sc, T_VECTOR, e123, 0), zv_f(sc)), 0);
  // A single element gives its own hash without the length added: 1 here, not 2.
  EXPECT_EQ(zv_hash_code(sc, raw_vector(sc, T_VECTOR, e123, 1), zv_f(sc)), 1);

  // Negative elements count by magnitude and reals lose their fraction: -5 and 6 give 3 + 5 + 6 =
  // 14, while 2.5 and -3.75 give 3 + 2 + 3 = 8.
  zv_int ints[] = {-5, 6, 7};
  double floats[] = {2.5, -3.75, 1.0};
  uint8_t bytes[] = {10, 20, 30};
  const struct {
    zv_pointer v;
    zv_int want;
  } cases[] = {
      {raw_vector(sc, T_INT_VECTOR, ints, 3), 3 + 5 + 6}, {raw_vector(sc, T_INT_VECTOR, ints, 1), 5},
      {raw_vector(sc, T_FLOAT_VECTOR, floats, 3), 3 + 2 + 3}, {raw_vector(sc, T_FLOAT_VECTOR, floats, 1), 2},
      {raw_vector(sc, T_BYTE_VECTOR, bytes, 3), 3 + 10 + 20}, {raw_vector(sc, T_BYTE_VECTOR, bytes, 1), 10},
      {raw_vector(sc, T_BYTE_VECTOR, bytes, 0), 0},
  };
  for (const auto &c : cases) EXPECT_EQ(zv_hash_code(sc, c.v, zv_f(sc)), c.want) << type(c.v);

  /* equal vectors find each other; vectors sharing a hash stay apart */
  zv_pointer t = table(8);
  // Both keys hash to 6 and so land in the same bucket, where only comparing the contents keeps
  // them as two entries. other123 is a different cell with equal elements and must find the first.
  zv_hash_table_set(sc, t, v123, sym("a"));
  zv_hash_table_set(sc, t, v124, sym("b"));
  EXPECT_EQ(hash_table_entries(t), 2);
  EXPECT_EQ(zv_hash_table_ref(sc, t, other123), sym("a"));
  EXPECT_EQ(zv_hash_table_ref(sc, t, v124), sym("b"));
}

TEST_F(HashTables, LetKeysHashByTheirSlots) {
  zv_pointer two = make_let(sc, zv_nil(sc));
  zv_gc_protect(sc, two);
  add_slot_checked_with_id(sc, two, sym("a"), zv_make_integer(sc, 100));
  add_slot_checked_with_id(sc, two, sym("b"), zv_make_integer(sc, 200));
  EXPECT_EQ(zv_hash_code(sc, two, zv_f(sc)), 2); /* two distinct names, whatever the values */

  zv_pointer one = make_let(sc, zv_nil(sc));
  zv_gc_protect(sc, one);
  add_slot_checked_with_id(sc, one, sym("a"), zv_make_integer(sc, 5));
  // A let with one distinct name hashes to its symbol's address shifted right by 8 plus the hash
  // of the value. The address differs between runs, so the expected number is computed here.
  zv_int base = zv_int(reinterpret_cast<uintptr_t>(sym("a")) >> 8);
  EXPECT_EQ(zv_hash_code(sc, one, zv_f(sc)), base + 5);
  add_slot_checked_with_id(sc, one, sym("a"), zv_make_integer(sc, 6)); /* one name bound twice */
  // The name now has two slots but still counts once, and the newer value 6 is the one that enters
  // the hash.
  EXPECT_EQ(zv_hash_code(sc, one, zv_f(sc)), base + 6);
  // Hashing must leave no T_MATCHED mark on the symbol, which is shared by all code that uses the
  // name.
  EXPECT_FALSE(has_flag(sym("a"), T_MATCHED));

  EXPECT_EQ(zv_hash_code(sc, make_let(sc, zv_nil(sc)), zv_f(sc)), 0);
  EXPECT_EQ(zv_hash_code(sc, zv_rootlet(sc), zv_f(sc)), 0);
}

TEST_F(HashTables, WeakTablesCullDeadKeysUnlessIterated) {
  // The variable w keeps the table itself reachable, while its keys are fresh pairs that nothing
  // but the table refers to.
  zv_eval_c_string(sc, "(define w (make-weak-hash-table))");
  zv_pointer w = zv_name_to_value(sc, "w");
  for (int i = 0; i < 20; i++) zv_hash_table_set(sc, w, zv_cons(sc, zv_make_integer(sc, i), zv_nil(sc)), zv_t(sc));
  EXPECT_EQ(hash_table_mask(w) + 1, 32);
  /* a running iterator keeps the keys, also across growth */
  hash_table_set_iterators(w, 1);
  for (int i = 20; i < 40; i++) zv_hash_table_set(sc, w, zv_cons(sc, zv_make_integer(sc, i), zv_nil(sc)), zv_t(sc));
  // The 32nd entry passes mask 31 and takes the table to 128 buckets; the iterator count must be
  // carried through that growth.
  EXPECT_EQ(hash_table_mask(w) + 1, 128);
  EXPECT_EQ(hash_table_iterators(w), 1u);
  // Without these throwaway pairs the newest keys could survive merely for being recent, and
  // neither collection below would show what the iterator count does.
  for (int i = 0; i < 1000; i++) zv_cons(sc, zv_nil(sc), zv_nil(sc)); /* past the recent-allocation window */
  gc(sc);
  EXPECT_EQ(hash_table_entries(w), 40);
  // With no iterator left, the same keys are held only weakly and the next collection removes all
  // 40 entries.
  hash_table_set_iterators(w, 0);
  gc(sc);
  EXPECT_EQ(hash_table_entries(w), 0);
  /* emptied, the default table picks its checker afresh */
  EXPECT_EQ(hash_table_checker(w), hash_empty);
  EXPECT_FALSE(has_flag(w, T_HASH_CHOSEN));
  zv_hash_table_set(sc, w, zv_make_integer(sc, 3), zv_t(sc));
  EXPECT_EQ(hash_table_checker(w), hash_int);
}

TEST_F(HashTables, CopyRanges) {
  zv_pointer src = table(8);
  for (int i = 0; i < 4; i++) zv_hash_table_set(sc, src, zv_make_integer(sc, i), zv_make_integer(sc, i * 10));
  zv_pointer part = table(8);
  // The range includes its start and excludes its end, so 1 to 3 copies two entries. Which two
  // depends on the table's internal order, so only the count is checked.
  hash_table_copy(sc, src, part, 1, 3);
  EXPECT_EQ(hash_table_entries(part), 2);
  EXPECT_EQ(hash_table_checker(part), hash_int);
  zv_pointer none = table(8);
  // The source has four entries, so a range that starts at 5 copies nothing.
  hash_table_copy(sc, src, none, 5, 9);
  EXPECT_EQ(hash_table_entries(none), 0);
  /* into a table with entries: present keys take the new value, new keys are added */
  zv_pointer full = table(8);
  zv_hash_table_set(sc, full, zv_make_integer(sc, 0), sym("old"));
  zv_hash_table_set(sc, full, sym("s"), sym("kept"));
  hash_table_copy(sc, src, full, 0, 4);
  // Key 0 was present and changes from old to 0, keys 1 to 3 are new, and s is untouched: two
  // entries plus three make five.
  EXPECT_EQ(hash_table_entries(full), 5);
  for (int i = 0; i < 4; i++) EXPECT_EQ(zv_integer(zv_hash_table_ref(sc, full, zv_make_integer(sc, i))), i * 10);
  EXPECT_EQ(zv_hash_table_ref(sc, full, sym("s")), sym("kept"));
}

// Makes the increment callable from Scheme, so that catch can report the errors it raises.
static zv_pointer increment(zv_scheme *sc, zv_pointer args) {
  return hash_table_increment_1(sc, zv_car(args), zv_car(zv_cdr(args)));
}

TEST_F(HashTables, ChoosersAndCountingIdiom) {
  zv_pointer f = zv_name_to_value(sc, "hash-table-set!");
  // Only adding exactly 1 to an or of the same table and key with default 0 counts as the idiom,
  // in either argument order. The last three forms each break one part: the amount, the key, or
  // the or.
  const char *forms[][2] = {
      {"(hash-table-set! h k (+ (or (hash-table-ref h k) 0) 1))", "yes"},
      {"(hash-table-set! h k (+ 1 (or (hash-table-ref h k) 0)))", "yes"},
      {"(hash-table-set! h k (+ 2 (or (hash-table-ref h k) 0)))", "no"},
      {"(hash-table-set! h k (+ 1 (or (hash-table-ref h j) 0)))", "no"},
      {"(hash-table-set! h k (+ 1 (and (hash-table-ref h k) 0)))", "no"},
  };
  for (const auto &c : forms) {
    zv_pointer expr = zv_eval_c_string(sc, (std::string("(quote ") + c[0] + ")").c_str());
    zv_gc_protect(sc, expr);
    set_optimize_op(expr, HOP_SSA_DIRECT);
    // The chooser returns the plain function for all these forms; recognition shows only in the
    // operation stored on the expression.
    EXPECT_EQ(hash_table_set_chooser(sc, f, 3, expr, true), f);
    // Even a matching form keeps its operation when may_store_op refuses the replacement, so the
    // expectation follows that answer.
    bool want = std::string(c[1]) == "yes" && may_store_op(HOP_HASH_TABLE_INCREMENT);
    EXPECT_EQ(optimize_op(expr) == HOP_HASH_TABLE_INCREMENT, want) << c[0];
  }
  zv_pointer t = table(8), k = sym("k");
  // A missing key counts from 0, so the first call stores 1 and the second 2.
  EXPECT_EQ(zv_integer(hash_table_increment_1(sc, t, k)), 1);
  EXPECT_EQ(zv_integer(hash_table_increment_1(sc, t, k)), 2);
  EXPECT_EQ(zv_integer(zv_hash_table_ref(sc, t, k)), 2);
  /* a value that is not an integer raises what + would */
  zv_define_function(sc, "increment", increment, 2, 0, false, "test");
  zv_define_variable(sc, "counts", t);
  EXPECT_EQ(eval_written("(begin (hash-table-set! counts 'k 'x) (catch #t (lambda () (increment counts 'k)) "
                         "(lambda (type info) (list type (apply format #f info)))))"),
            "(wrong-type-arg \"+ first argument, x, is a symbol but should be a number\")");
  /* a count at the largest integer becomes a real, a ratio count is added to,
   * and a missing or immutable table is reported by the calls as written */
  EXPECT_EQ(eval_written("(begin (hash-table-set! counts 'k 9223372036854775807) (increment counts 'k))"),
            "9223372036854776000.0");
  // The ratio takes the general addition: 1/2 + 1 = 3/2.
  EXPECT_EQ(eval_written("(begin (hash-table-set! counts 'k 1/2) (increment counts 'k))"), "3/2");
  EXPECT_EQ(eval_written("(catch #t (lambda () (increment 5 'k)) (lambda (type info) (apply format #f info)))"),
            "\"hash-table-ref first argument, 5, is an integer but should be a hash-table\"");
  EXPECT_EQ(eval_written("(catch #t (lambda () (increment (immutable! (hash-table 'k 1)) 'k))"
                         " (lambda (type info) type))"),
            eval_written("(catch #t (lambda () (hash-table-set! (immutable! (hash-table 'k 1)) 'k 2))"
                         " (lambda (type info) type))"));
  zv_pointer ref = zv_name_to_value(sc, "hash-table-ref");
  zv_pointer call = zv_eval_c_string(sc, "(quote (hash-table-ref h (substring s 1)))");
  zv_gc_protect(sc, call);
  zv_pointer chosen = hash_table_ref_chooser(sc, ref, 2, call, true);
  // Either answer is accepted for two arguments: the general function or its two-argument form.
  // With three arguments the general one must stay.
  EXPECT_TRUE(chosen == ref || chosen == sc->hash_table_ref_2);
  EXPECT_EQ(hash_table_ref_chooser(sc, ref, 3, call, true), ref);
  zv_pointer ht = zv_name_to_value(sc, "hash-table");
  EXPECT_EQ(hash_table_chooser(sc, ht, 4, call, true), ht);
}

TEST_F(HashTables, HashCodesFollowEqual) {
  zv_pointer a = str("a longer string than sixteen bytes"), b = str("a longer string than sixteen bytes");
  EXPECT_EQ(zv_hash_code(sc, a, zv_f(sc)), zv_hash_code(sc, b, zv_t(sc)));
  // The bytes are packed with the first one lowest: 97 + 98 * 256 + 99 * 65536 = 6513249.
  EXPECT_EQ(zv_hash_code(sc, str("abc"), zv_f(sc)), 6513249);
  // The magnitude of INT64_MIN does not fit in 64 signed bits, so the value comes back unchanged.
  EXPECT_EQ(zv_hash_code(sc, zv_make_integer(sc, INT64_MIN), zv_f(sc)), INT64_MIN);
  // 1e300 is far outside the integer range, so the code is pinned to INT64_MAX; converting such a
  // double directly is undefined in C++.
  EXPECT_EQ(zv_hash_code(sc, zv_make_real(sc, 1e300), zv_f(sc)), INT64_MAX);
  EXPECT_EQ(zv_hash_code(sc, zv_make_real(sc, -2.5), zv_f(sc)), 2);
}

} // namespace
