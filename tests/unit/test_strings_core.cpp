// String cells: owned strings and their registration, the shared empty
// string, wrappers, permanent strings, the C interface, the description
// strings, and the release of dead strings' blocks by the collector.
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "core/blocks.h"
#include "core/gc.h"
#include "core/opcodes.h"
#include "core/scratch.h"
#include "core/symbols.h"
#include "data/strings.h"
#include "fixture.h"

namespace {

// Exercises string cells end to end: each test builds strings through the interpreter sc, then
// checks their type bits, bytes, block and place on the strings list. The helpers read a cell by
// its stored length, find it on sc->strings and look for a block on its free list. Collection
// matters in the last test, which roots two strings in sc->u and sc->w, runs the collector once
// and compares list positions and blocks before and after.
class Strings : public SymbolScheme {
 protected:
  // Built from the stored length instead of the first NUL, so "a\0b" compares as three bytes.
  std::string text_of(zv_pointer s) { return std::string(string_value(s), size_t(string_length(s))); }
  // Gives a position, not just a yes or no, so the collector test can compare order; -1 means not
  // registered.
  zv_int strings_index(zv_pointer s) {
    for (zv_int i = 0; i < sc->strings->loc; i++)
      if (sc->strings->list[i] == s) return i;
    return -1;
  }
  bool on_free_list(block_t *b) {
    // Searches just the list chosen by the block's own index, following nx.next to the end.
    for (block_t *p = sc->block_lists[b->index]; p; p = p->nx.next)
      if (p == b) return true;
    return false;
  }
};

TEST_F(Strings, OwnedStringsCopyEveryByteAndEndInNul) {
  // The explicit counts keep embedded NULs; built from a bare literal, "a\0b" would stop after one
  // character.
  const std::string texts[] = {std::string("a\0b", 3), "plain", std::string(1000, 'x'), std::string("\0\0", 2)};
  for (const std::string &t : texts) {
    zv_pointer s = make_string_with_length(sc, t.data(), zv_int(t.size()));
    EXPECT_EQ(full_type(s), T_STRING | T_SAFE_PROCEDURE);
    EXPECT_EQ(text_of(s), t);
    EXPECT_NE(string_value(s), t.data());
    EXPECT_EQ(string_value(s)[t.size()], '\0');
    EXPECT_EQ(string_hash(s), 0u);
    ASSERT_NE(string_block(s), nullptr);
    EXPECT_EQ(string_block(s)->dx.data, string_value(s));
    EXPECT_GE(strings_index(s), 0) << "registered on the strings list";
  }
  // A zero length here still makes a fresh cell, whereas make_empty_string with length 0 returns
  // nil_string.
  zv_pointer empty = make_string_with_length(sc, "", 0);
  EXPECT_NE(empty, nil_string);
  EXPECT_EQ(string_length(empty), 0);
  EXPECT_EQ(string_value(empty)[0], '\0');
}

TEST_F(Strings, EmptyStringsFillAndBlocks) {
  EXPECT_EQ(make_empty_string(sc, 0, 'x'), nil_string);
  EXPECT_EQ(make_empty_string(sc, 0, 0), nil_string);
  zv_pointer filled = make_empty_string(sc, 5, 'z');
  // The exact comparison also shows that T_SAFE_PROCEDURE is absent, unlike on strings from
  // make_string_with_length.
  EXPECT_EQ(full_type(filled), uint64_t(T_STRING));
  EXPECT_EQ(text_of(filled), "zzzzz");
  EXPECT_EQ(string_value(filled)[5], '\0');
  // With a fill of 0 only the length and the closing NUL are checked, not the three bytes between.
  zv_pointer raw = make_empty_string(sc, 3, 0);
  EXPECT_EQ(string_length(raw), 3);
  EXPECT_EQ(string_value(raw)[3], '\0');
  EXPECT_GE(strings_index(raw), 0);

  block_t *b = string_to_block(sc, "hello", 5);
  EXPECT_STREQ((char *)b->dx.data, "hello");
  // The string takes over block b itself, and length 4 puts a NUL over the 'o' at index 4, so
  // "hello" becomes "hell".
  zv_pointer s = block_to_string(sc, b, 4);
  EXPECT_EQ(full_type(s), T_STRING | T_SAFE_PROCEDURE);
  EXPECT_EQ(string_block(s), b);
  EXPECT_EQ(text_of(s), "hell");
  EXPECT_EQ(string_value(s)[4], '\0');
  EXPECT_GE(strings_index(s), 0);
}

TEST_F(Strings, WrapperRingLendsEightCells) {
  static const char texts[9][4] = {"w0", "w1", "w2", "w3", "w4", "w5", "w6", "w7", "w8"};
  zv_pointer w[9];
  for (int i = 0; i < 9; i++) w[i] = wrap_string(sc, texts[i], 2);
  for (int i = 0; i < 8; i++)
    for (int j = i + 1; j < 8; j++) EXPECT_NE(w[i], w[j]);
  // The ninth wrap reuses the first cell, so w[0] now shows "w8" and its earlier text is gone; a
  // caller may hold at most eight at once.
  EXPECT_EQ(w[8], w[0]);
  EXPECT_EQ(string_value(w[0]), texts[8]) << "no copy";
  EXPECT_EQ(full_type(w[0]), T_STRING | T_SAFE_PROCEDURE | T_IMMUTABLE | T_UNHEAP);
  EXPECT_EQ(string_block(w[0]), nullptr);
  // Planted directly in the field. Nine wraps have left w[1] next in turn, so the eight calls
  // below lend every cell once more, starting with this one.
  w[1]->object.string.hash = 1234;
  for (int i = 0; i < 8; i++) wrap_string(sc, "again", 5);
  EXPECT_EQ(string_hash(w[1]), 0u) << "a lent wrapper starts without a cached hash";
  zv_pointer z = zv_make_string_wrapper(sc, nullptr);
  EXPECT_EQ(string_length(z), 0);
  EXPECT_EQ(string_value(z), nullptr);
  zv_pointer c = zv_make_string_wrapper(sc, "c-text");
  EXPECT_EQ(text_of(c), "c-text");
  EXPECT_EQ(strings_index(c), -1) << "wrappers are never on the strings list";
}

TEST_F(Strings, PermanentStringsAndTheSharedEmptyString) {
  EXPECT_EQ(full_type(nil_string) & ~OPT_CHOICE_MASK, T_STRING | T_UNHEAP)
      << "shared by every interpreter: permanent, not immutable";
  EXPECT_EQ(optimize_op(nil_string), OP_CON);
  EXPECT_EQ(string_length(nil_string), 0);

  static const char constant[] = "constant text";
  // Keeps the caller's pointer instead of copying, so the characters must outlive the cell; hence
  // the static array.
  zv_pointer p = make_permanent_string(constant);
  EXPECT_EQ(full_type(p) & ~OPT_CHOICE_MASK, T_STRING | T_IMMUTABLE | T_UNHEAP);
  EXPECT_EQ(optimize_op(p), OP_CON);
  EXPECT_EQ(string_value(p), constant);
  EXPECT_EQ(string_length(p), 13);
  zv_pointer n = make_permanent_string(nullptr);
  EXPECT_EQ(string_length(n), 0);
  free(p);
  free(n);

  char buffer[] = "copied";
  zv_pointer q = zv_make_permanent_string(sc, buffer);
  // Changing the source after the call proves that this variant copied the characters.
  buffer[0] = 'X';
  EXPECT_EQ(text_of(q), "copied");
  EXPECT_TRUE(is_immutable(q));
  EXPECT_TRUE(is_unheap(q));
  EXPECT_EQ(optimize_op(q), OP_CON);
  EXPECT_EQ(string_block(q), nullptr);
  // Null yields the shared empty string here, while make_permanent_string(nullptr) makes a
  // separate cell that is freed above.
  EXPECT_EQ(zv_make_permanent_string(sc, nullptr), nil_string);
}

/* Strings all interpreters share are never written after start-up: a cached
 * hash is kept only on the interpreter's own heap strings. */
TEST_F(Strings, HashCacheSkipsSharedStrings) {
  static const char constant[] = "constant";
  zv_pointer p = make_permanent_string(constant);
  for (zv_pointer shared : {nil_string, a_number_string, p, zv_make_permanent_string(sc, "x")}) {
    // The store is silently skipped for these strings: the hash stays 0, the value that stands for
    // "not cached".
    set_string_hash(shared, 77);
    EXPECT_EQ(string_hash(shared), 0u) << text_of(shared);
  }
  free(p);
  zv_pointer own = zv_make_string(sc, "own");
  set_string_hash(own, 77);
  EXPECT_EQ(string_hash(own), 77u);
}

TEST_F(Strings, CInterface) {
  EXPECT_EQ(zv_make_string(sc, nullptr), nil_string);
  zv_pointer e = zv_make_string(sc, "");
  EXPECT_NE(e, nil_string);
  EXPECT_TRUE(zv_is_string(e));
  // Without a length the text ends at the first NUL, giving 2; the call with an explicit 5 keeps
  // all the bytes.
  zv_pointer cut = zv_make_string(sc, "ab\0cd");
  EXPECT_EQ(zv_string_length(cut), 2);
  EXPECT_STREQ(zv_string(cut), "ab");
  zv_pointer all = zv_make_string_with_length(sc, "ab\0cd", 5);
  EXPECT_EQ(zv_string_length(all), 5);
  // Six bytes are compared: the five counted ones and the closing NUL.
  EXPECT_EQ(memcmp(zv_string(all), "ab\0cd", 6), 0);
  EXPECT_FALSE(zv_is_string(sc->nil));
  EXPECT_FALSE(zv_is_string(make_symbol(sc, "sym")));

  zv_pointer out_of_range = make_symbol(sc, "out-of-range");
  EXPECT_EQ(catch_zv_error(sc, [&] { zv_make_string_with_length(sc, "abc", -1); }), out_of_range);
  // A null pointer is an error only when bytes are asked for; with length 0 it gives an empty
  // string.
  EXPECT_EQ(catch_zv_error(sc, [&] { zv_make_string_with_length(sc, nullptr, 3); }), out_of_range);
  EXPECT_EQ(zv_string_length(zv_make_string_with_length(sc, nullptr, 0)), 0);
}

TEST_F(Strings, DescriptionStrings) {
  // Counts the entries the list macro expands to, so adding or removing a description string means
  // changing the expected total too.
  int count = 0;
// Expanded once per list entry; the ASSERT ends the test on a null global before the later lines
// dereference it.
#define CHECK_DESCRIPTION(global, text)                 \
  ASSERT_NE(global, nullptr);                           \
  EXPECT_STREQ(string_value(global), text);             \
  EXPECT_EQ(string_length(global), zv_int(strlen(text))); \
  EXPECT_TRUE(is_immutable(global));                    \
  EXPECT_TRUE(is_unheap(global));                       \
  count++;
  ZV_DESCRIPTION_STRINGS(CHECK_DESCRIPTION)
#undef CHECK_DESCRIPTION
  EXPECT_EQ(count, 62);
  EXPECT_STREQ(string_value(a_random_state_object_string), "a random-state object");
  EXPECT_STREQ(string_value(its_too_large_string), "it is too large");
  zv_pointer before = a_number_string;
  // The globals are already set, so this repeat call must leave the existing cells in place.
  init_strings();
  EXPECT_EQ(a_number_string, before) << "made once per process";
}

TEST_F(Strings, CollectorReleasesDeadStringsAndKeepsLiveOnes) {
  zv_pointer live1 = make_string_with_length(sc, "live one", 8);
  sc->u = live1;
  zv_pointer dead = make_string_with_length(sc, "dead", 4);
  // Created last so that the dead string lies between two live ones on the list, and removing it
  // must close the gap without reordering.
  zv_pointer live2 = make_empty_string(sc, 100, 'q');
  sc->w = live2;
  // Taken before the collection, since the dead cell must not be read afterwards; later checks use
  // just its address.
  block_t *dead_block = string_block(dead), *live_block = string_block(live1);
  zv_int before = strings_index(live1);
  ASSERT_LT(before, strings_index(live2));

  sc->gc_off = false;
  sc->gc_temps_size = 0;
  gc(sc);
  sc->gc_off = true;

  EXPECT_EQ(strings_index(dead), -1);
  EXPECT_TRUE(on_free_list(dead_block));
  EXPECT_FALSE(on_free_list(live_block));
  EXPECT_EQ(string_block(live1), live_block);
  EXPECT_EQ(text_of(live1), "live one");
  EXPECT_EQ(text_of(live2), std::string(100, 'q'));
  EXPECT_LT(strings_index(live1), strings_index(live2)) << "survivors keep their order";
  // Entries ahead of it may also be dropped, so a survivor can move towards the front but not
  // back.
  EXPECT_LE(strings_index(live1), before);
  // Drops the roots so that these strings are not kept alive beyond the test.
  sc->u = sc->w = sc->nil;
}

}  // namespace
