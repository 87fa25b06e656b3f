/* Hash tables as far as they exist: bucket counts, storing, replacing and
 * removing, fourfold growth, the checker a default table picks from its
 * keys; and the host's built-in autoload name tables. */
#include <gtest/gtest.h>

#include <string>

#include "core/cell.h"
#include "data/hash_tables.h"
#include "eval/autoload.h"
#include "init_fixture.h"
#include "zv.h"

namespace {

class HashTables : public InitScheme {
protected:
  zv_pointer table(zv_int size) {
    zv_pointer t = zv_make_hash_table(sc, size);
    zv_gc_protect(sc, t);
    return t;
  }
  zv_pointer sym(const char *name) { return zv_make_symbol(sc, name); }
  zv_pointer str(const char *text) {
    zv_pointer s = zv_make_string(sc, text);
    zv_gc_protect(sc, s);
    return s;
  }
  std::string eval_written(const char *text) {
    char *s = zv_object_to_c_string(sc, zv_eval_c_string(sc, text));
    std::string r = s ? s : "";
    free(s);
    return r;
  }
};

TEST_F(HashTables, BucketCountsArePowersOfTwo) {
  const zv_int cases[][2] = {{0, 2}, {1, 2}, {2, 2}, {3, 4}, {8, 8}, {9, 16}, {1000, 1024}};
  for (const auto &c : cases) {
    zv_pointer t = table(c[0]);
    EXPECT_TRUE(zv_is_hash_table(t));
    EXPECT_EQ(hash_table_mask(t) + 1, c[1]) << "size " << c[0];
    EXPECT_EQ(hash_table_entries(t), 0);
  }
}

TEST_F(HashTables, StoreReplaceRemove) {
  zv_pointer t = table(8);
  zv_pointer a = sym("a");
  EXPECT_EQ(zv_hash_table_ref(sc, t, a), zv_f(sc));
  EXPECT_EQ(zv_hash_table_set(sc, t, a, zv_make_integer(sc, 1)), zv_make_integer(sc, 1));
  zv_hash_table_set(sc, t, a, zv_make_integer(sc, 2));
  EXPECT_EQ(hash_table_entries(t), 1);
  EXPECT_EQ(zv_integer(zv_hash_table_ref(sc, t, a)), 2);
  /* #f removes; removing an absent key changes nothing */
  EXPECT_EQ(zv_hash_table_set(sc, t, a, zv_f(sc)), zv_f(sc));
  EXPECT_EQ(zv_hash_table_ref(sc, t, a), zv_f(sc));
  EXPECT_EQ(zv_hash_table_set(sc, t, sym("b"), zv_f(sc)), zv_f(sc));
  EXPECT_EQ(hash_table_entries(t), 0);
  EXPECT_EQ(hash_table_checker(t), hash_empty);
}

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
  for (int i = 0; i < 200; i++) {
    snprintf(name, sizeof name, "k%d", i);
    zv_hash_table_set(sc, t, sym(name), zv_make_integer(sc, i));
  }
  EXPECT_EQ(hash_table_entries(t), 200);
  EXPECT_EQ(hash_table_mask(t) + 1, 512);
  for (int i = 0; i < 200; i++) {
    snprintf(name, sizeof name, "k%d", i);
    EXPECT_EQ(zv_integer(zv_hash_table_ref(sc, t, sym(name))), i);
  }
}

TEST_F(HashTables, CheckerFollowsTheKeys) {
  zv_pointer t = table(8);
  zv_pointer s1 = str("x"), s2 = str("x"), long1 = str("a string longer than sixteen"),
             long2 = str("a string longer than sixteen!");
  zv_hash_table_set(sc, t, s1, zv_make_integer(sc, 1));
  zv_hash_table_set(sc, t, long1, zv_make_integer(sc, 3));
  EXPECT_FALSE(has_flag(t, T_HASH_CHOSEN));
  EXPECT_EQ(zv_integer(zv_hash_table_ref(sc, t, s2)), 1); /* equal?, not eq? */
  EXPECT_EQ(zv_hash_table_ref(sc, t, long2), zv_f(sc));   /* same first 16 bytes, other text */
  /* a key of another kind switches to the general checker, and both stay reachable */
  zv_hash_table_set(sc, t, zv_make_integer(sc, 1), zv_make_integer(sc, 2));
  EXPECT_TRUE(has_flag(t, T_HASH_CHOSEN));
  EXPECT_EQ(hash_table_checker(t), hash_equal);
  EXPECT_EQ(zv_integer(zv_hash_table_ref(sc, t, s2)), 1);
  EXPECT_EQ(zv_integer(zv_hash_table_ref(sc, t, zv_make_integer(sc, 1))), 2);
  zv_pointer lst = zv_list(sc, 2, zv_make_integer(sc, 1), s1);
  zv_gc_protect(sc, lst);
  zv_hash_table_set(sc, t, lst, zv_make_integer(sc, 4));
  EXPECT_EQ(zv_integer(zv_hash_table_ref(sc, t, zv_list(sc, 2, zv_make_integer(sc, 1), s2))), 4);
  /* emptied, the table forgets its checker and picks the integer one again */
  zv_hash_table_set(sc, t, s1, zv_f(sc));
  zv_hash_table_set(sc, t, long1, zv_f(sc));
  zv_hash_table_set(sc, t, zv_make_integer(sc, 1), zv_f(sc));
  zv_hash_table_set(sc, t, lst, zv_f(sc));
  EXPECT_EQ(hash_table_checker(t), hash_empty);
  EXPECT_FALSE(has_flag(t, T_HASH_CHOSEN));
  zv_hash_table_set(sc, t, zv_make_integer(sc, -5), zv_t(sc));
  EXPECT_EQ(zv_hash_table_ref(sc, t, zv_make_integer(sc, -5)), zv_t(sc));
  EXPECT_EQ(zv_hash_table_ref(sc, t, zv_make_integer(sc, 5)), zv_f(sc));
}

TEST_F(HashTables, AddKeepsTheFirstValue) {
  zv_pointer t = table(8);
  hash_table_add(sc, t, sym("a"), zv_make_integer(sc, 1));
  hash_table_add(sc, t, sym("a"), zv_make_integer(sc, 2));
  EXPECT_EQ(hash_table_entries(t), 1);
  EXPECT_EQ(zv_integer(zv_hash_table_ref(sc, t, sym("a"))), 1);
}

TEST_F(HashTables, BuiltInAutoloadNames) {
  static const char *first[] = {"alpha", "a.scm", "beta", "b.scm", "gamma", "g.scm"};
  static const char *second[] = {"alpha", "other.scm", "delta", "d.scm"};
  zv_autoload_set_names(sc, first, 3);
  zv_autoload_set_names(sc, second, 2);
  for (int i = 0; i < 5; i++) zv_autoload_set_names(sc, second, 2); /* the arrays grow past 4 tables */
  bool loaded = true;
  EXPECT_STREQ(find_autoload_name(sc, sym("gamma"), &loaded, false), "g.scm");
  EXPECT_FALSE(loaded);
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
  static const char *unsorted[] = {"b", "b.scm", "a", "a.scm"};
  zv_let_field_set(sc, zv_make_symbol(sc, "safety"), zv_make_integer(sc, 2));
  testing::internal::CaptureStderr();
  zv_autoload_set_names(sc, unsorted, 2);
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

/* Scheme has no hash-table constructor yet: the tables are handed in as
 * variables. Each form runs twice (first and later evaluations). */
TEST_F(HashTables, GeneralizedSetStoresThroughTheTable) {
  zv_pointer t = table(8), inner = table(8), frozen = table(8);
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
      zv_eval_c_string(sc, "(set! (ht k) 1)");
      EXPECT_EQ(eval_written(c[0]), c[1]) << c[0] << ", run " << run;
    }
  set_immutable(frozen);
  EXPECT_EQ(eval_written("(catch #t (lambda () (set! (frozen 1) 2)) (lambda (type info) type))"), "immutable-error");
  EXPECT_EQ(zv_integer(zv_hash_table_ref(sc, frozen, zv_make_integer(sc, 1))), 1);
}

} // namespace
