// Symbols and keywords: interning, the table's hashing into its buckets,
// generated symbols (and their collection), keywords, the symbol set, the
// enumeration interface and the symbol and keyword built-ins.
#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include <string>

#include "core/gc.h"
#include "core/heap.h"
#include "core/lets.h"
#include "core/opcodes.h"
#include "core/scratch.h"
#include "core/symbols.h"
#include "data/lists.h"
#include "data/strings.h"
#include "fixture.h"

namespace {

// Fixture for driving the symbol table directly through the interpreter sc. Helpers intern names
// with an explicit byte length, so names holding NULs arrive whole, then look at the cells, bucket
// chains and gensym list those calls leave behind. Interned symbols are compared by address, since
// one name must give one cell. Tests that need garbage collected call collect(), and whatever must
// survive it has to be reachable from the interpreter, for instance through sc->value.
class Symbols : public SymbolScheme {
 protected:
  zv_pointer sym(const std::string &name) { return make_symbol_with_length(sc, name.data(), zv_int(name.size())); }
  std::string name_of(zv_pointer s) { return std::string(symbol_name(s), size_t(symbol_name_length(s))); }
  zv_pointer str(const std::string &text) { return make_string_with_length(sc, text.data(), zv_int(text.size())); }
  zv_pointer list1(zv_pointer a) { return zv_cons(sc, a, sc->nil); }
  zv_pointer list2(zv_pointer a, zv_pointer b) { return zv_cons(sc, a, zv_cons(sc, b, sc->nil)); }
  zv_pointer bucket(uint32_t i) { return sc->symbol_table->object.vector.elements.objects[i]; }
  // Finds the chain from the hash stored in the symbol, so a symbol filed under another bucket, or
  // whose stored hash was damaged, gives false even if it is somewhere in the table.
  bool in_bucket(zv_pointer s) {
    for (zv_pointer x = bucket(symbol_bucket(symbol_hash(s))); is_pair(x); x = cdr(x))
      if (car(x) == s) return true;
    return false;
  }
  // Only the first loc entries count; slots past loc are not looked at.
  bool on_gensyms_list(zv_pointer s) {
    for (zv_int i = 0; i < sc->gensyms->loc; i++)
      if (sc->gensyms->list[i] == s) return true;
    return false;
  }
  // Runs a full collection that keeps only what the roots reach.
  void collect() {
    // The temporaries are emptied before the collection because they could otherwise hold on to
    // cells made just before it, and a gensym meant to die would survive. Collection is left
    // switched off afterwards, so later allocations do not sweep cells held only in C++ locals.
    sc->gc_off = false;
    sc->gc_temps_size = 0;
    gc(sc);
    sc->gc_off = true;
  }
};

// ---- interning ----

TEST_F(Symbols, SameBytesGiveTheSameCellAndDifferentBytesDiffer) {
  const std::string long_a(300, 'a');
  // Lengths 8, 9, 16, 17 and 18 lie around the edges of the two eight-byte words that the hash
  // reads. "a", "a\0" and "a\0\0" all hash to 0x61, and the two long names share their first 16
  // bytes, so in these cases the length has to tell the names apart.
  const std::string names[] = {
      "a", "ab", "abcdefgh", "abcdefghi", "abcdefghijklmnop", "abcdefghijklmnopq", "abcdefghijklmnopqr",
      long_a, long_a + "b", std::string("a\0", 2), std::string("a\0\0", 3), std::string("\0a", 2),
      std::string("\xff\xfe\x80", 3), "with space", "#<odd>", std::string("x\0y\0z", 5), "", "-", "+"};
  zv_pointer cells[std::size(names)];
  for (size_t i = 0; i < std::size(names); i++) {
    cells[i] = sym(names[i]);
    ASSERT_EQ(type(cells[i]), T_SYMBOL);
    EXPECT_EQ(name_of(cells[i]), names[i]);
    EXPECT_EQ(symbol_name(cells[i])[names[i].size()], '\0') << "names are NUL-terminated";
  }
  // A second pass, run once every name is in the table, so that a later insertion that hid or
  // replaced an earlier symbol would show.
  for (size_t i = 0; i < std::size(names); i++) {
    EXPECT_EQ(sym(names[i]), cells[i]) << "re-interning " << i;
    for (size_t j = i + 1; j < std::size(names); j++) EXPECT_NE(cells[i], cells[j]) << i << " vs " << j;
  }
}

TEST_F(Symbols, CInterfaceNamesAndNullNames) {
  // The two entry points differ on null: this one answers #f, while make_symbol treats null as the
  // empty name.
  EXPECT_EQ(zv_make_symbol(sc, nullptr), sc->F);
  zv_pointer empty = zv_make_symbol(sc, "");
  EXPECT_TRUE(zv_is_symbol(empty));
  EXPECT_EQ(symbol_name_length(empty), 0);
  EXPECT_EQ(make_symbol(sc, nullptr), empty) << "make_symbol interns the empty name for null";
  zv_pointer car_sym = zv_make_symbol(sc, "car");
  EXPECT_EQ(make_symbol(sc, "car"), car_sym);
  EXPECT_EQ(make_symbol(sc, "car", 3), car_sym);
  EXPECT_STREQ(zv_symbol_name(car_sym), "car");
  // The order matters: asking for the value of an unbound name is what puts it in the table, and
  // the next check then finds it there.
  EXPECT_EQ(zv_name_to_value(sc, "not-bound-anywhere"), sc->undefined);
  EXPECT_NE(zv_symbol_table_find_name(sc, "not-bound-anywhere"), nullptr) << "the name is interned";
  EXPECT_FALSE(zv_is_symbol(sc->nil));
  EXPECT_FALSE(zv_is_syntax(car_sym));
}

TEST_F(Symbols, NewSymbolFields) {
  zv_pointer s = sym("fresh-name");
  // Comparing the whole type word, not single flags, also catches a flag that should not be set on
  // a new symbol.
  EXPECT_EQ(full_type(s), T_SYMBOL | T_UNHEAP);
  zv_pointer name = symbol_name_cell(s);
  EXPECT_EQ(full_type(name), T_STRING | T_IMMUTABLE | T_UNHEAP);
  EXPECT_EQ(string_length(name), 10);
  EXPECT_EQ(symbol_hash(s), raw_string_hash((const uint8_t *)"fresh-name", 10));
  EXPECT_EQ(global_slot(s), sc->undefined);
  EXPECT_EQ(local_slot(s), sc->nil);
  EXPECT_EQ(symbol_id(s), 0);
  EXPECT_EQ(symbol_ctr(s), 0u);
  EXPECT_EQ(builtin_slot(s), sc->undefined);
  EXPECT_EQ(symbol_type_word(s), 0u);
  EXPECT_EQ(symbol_info(s)->ln.tag, 0u);
}

// ---- the table ----

TEST_F(Symbols, RawHashReadsUpToSixteenBytes) {
  // The first eight bytes are read as a little-endian integer, so "ab" gives 0x61 + (0x62 << 8) =
  // 0x6261. Bytes 9 to 16 form a second integer that is added to the first: the ninth byte of
  // "abcdefghi" adds 0x69. Later bytes do not count, so "abcdefghijklmnopXYZ" hashes like its
  // first 16 letters.
  struct {
    std::string name;
    uint64_t hash;
  } cases[] = {
      {"", 0},
      {"a", 0x61},
      {"ab", 0x6261},
      {std::string("a\0", 2), 0x61},
      {"abcdefgh", 0x6867666564636261},
      {"abcdefghi", 0x6867666564636261ULL + 0x69},
      {"abcdefghijklmnop", 0x6867666564636261ULL + 0x706f6e6d6c6b6a69ULL},
      {"abcdefghijklmnopXYZ", 0x6867666564636261ULL + 0x706f6e6d6c6b6a69ULL},
  };
  for (auto &c : cases)
    EXPECT_EQ(raw_string_hash((const uint8_t *)c.name.data(), zv_int(c.name.size())), c.hash) << c.name;
  EXPECT_EQ(symbol_bucket(0x61), 0x61u);
  // The bucket is the hash modulo the table length of 32749, so 32754 wraps round to 5.
  EXPECT_EQ(symbol_bucket(32749 + 5), 5u);
}

TEST_F(Symbols, SymbolsSitInTheirBucketNewestFirst) {
  ASSERT_EQ(sc->symbol_table->object.vector.length, 32749);
  // "a" hashes to 97; "N\x80" to 0x804e = 97 + 32749: the same bucket.
  zv_pointer a = sym("a");
  zv_pointer b = sym("N\x80");
  ASSERT_EQ(symbol_bucket(symbol_hash(b)), 97u);
  zv_pointer x = bucket(97);
  ASSERT_TRUE(is_pair(x));
  EXPECT_EQ(car(x), b);
  EXPECT_EQ(car(cdr(x)), a);
  // The chain must end here, so this test also relies on no symbol made at startup falling into
  // bucket 97.
  EXPECT_TRUE(is_null(cdr(cdr(x))));
  EXPECT_EQ(full_type(x), T_PAIR | T_IMMUTABLE | T_UNHEAP);
  EXPECT_EQ(x->object.sym_cons.location, 2u);
  // This compares addresses, not text: the chain pair points at the bytes of the symbol's own
  // name.
  EXPECT_EQ(x->object.sym_cons.fstr, symbol_name(b));
  // "a" is now second in the chain, so finding it means going past a head whose name does not
  // match.
  EXPECT_EQ(sym("a"), a);
  EXPECT_EQ(sym("N\x80"), b);
}

TEST_F(Symbols, LongNamesSharingSixteenBytesShareABucket) {
  // The base fills all 16 bytes that the hash reads, so the suffixes cannot change the bucket.
  // "-x" and "-xy" then differ in length, while "-x" and "-z" have equal lengths and differ only
  // in a byte the hash never saw, so the lookup has to compare whole names.
  const std::string base = "0123456789abcdef";
  zv_pointer shorter = sym(base + "-x");
  zv_pointer longer = sym(base + "-xy");
  zv_pointer same_length = sym(base + "-z");
  EXPECT_NE(shorter, longer);
  EXPECT_NE(shorter, same_length);
  EXPECT_EQ(symbol_hash(shorter), symbol_hash(longer));
  EXPECT_EQ(zv_symbol_table_find_name(sc, (base + "-x").c_str()), shorter);
  EXPECT_EQ(zv_symbol_table_find_name(sc, (base + "-xy").c_str()), longer);
  EXPECT_EQ(zv_symbol_table_find_name(sc, (base + "-").c_str()), nullptr) << "only longer relatives exist";
  EXPECT_EQ(zv_symbol_table_find_name(sc, "never-interned"), nullptr);
}

TEST_F(Symbols, SymbolChunksHold64Bundles) {
  // At 64 symbols to a chunk, 200 new names need more than three chunks' worth of room (3 * 64 =
  // 192), so allocation has to move on to a new chunk several times.
  for (int i = 0; i < 200; i++) sym("chunk-" + std::to_string(i));
  // The names are read back only after all have been made, so a chunk change that overwrote
  // earlier symbols would be noticed.
  for (int i = 0; i < 200; i++) {
    zv_pointer s = sym("chunk-" + std::to_string(i));
    EXPECT_EQ(name_of(s), "chunk-" + std::to_string(i));
    EXPECT_TRUE(in_bucket(s));
  }
  EXPECT_LE(sc->alloc_symbol_k, SYMBOL_CHUNK_BYTES);
}

// ---- keywords ----

TEST_F(Symbols, KeywordShapes) {
  // One colon at either end makes a keyword, provided something else remains. A leading colon is
  // taken off before a trailing one, so ":a:" has the plain symbol "a:" and not ":a". A colon in
  // the middle has no effect. The plain name is null where there is no keyword, and the loop skips
  // those rows before using it.
  struct {
    const char *name;
    bool keyword;
    const char *plain;
  } cases[] = {
      {":a", true, "a"},     {"a:", true, "a"},     {":", false, nullptr}, {"::", true, ":"},
      {":a:", true, "a:"},   {"a:b", false, nullptr}, {"abc:", true, "abc"}, {":::", true, "::"},
  };
  for (auto &c : cases) {
    zv_pointer s = make_symbol(sc, c.name);
    EXPECT_EQ(zv_is_keyword(s), c.keyword) << c.name;
    if (!c.keyword) continue;
    EXPECT_EQ(keyword_symbol(s), make_symbol(sc, c.plain)) << c.name;
    EXPECT_TRUE(has_flag(keyword_symbol(s), T_HAS_KEYWORD)) << c.name;
  }
  // ":a" and "a:" are different names and so different symbols, yet both lead to the one plain
  // symbol "a".
  EXPECT_EQ(keyword_symbol(make_symbol(sc, ":a")), keyword_symbol(make_symbol(sc, "a:")));
  EXPECT_TRUE(zv_is_keyword(make_symbol(sc, "a:"))) << "the plain symbol of :a: is itself a keyword";
}

TEST_F(Symbols, KeywordIsBoundToItselfThroughOnePermanentSlot) {
  zv_pointer k = zv_make_keyword(sc, "key");
  EXPECT_EQ(k, make_symbol(sc, ":key"));
  EXPECT_EQ(full_type(k), T_SYMBOL | T_GLOBAL | T_IMMUTABLE | T_KEYWORD | T_UNHEAP);
  EXPECT_EQ(optimize_op(symbol_name_cell(k)), OP_CON);
  zv_pointer slot = global_slot(k);
  ASSERT_TRUE(is_slot(slot));
  // The global and local slots are the same cell and its value is the keyword itself, so a lookup
  // by either route gives the keyword.
  EXPECT_EQ(local_slot(k), slot);
  EXPECT_TRUE(is_unheap(slot));
  EXPECT_EQ(slot->object.slt.sym, k);
  EXPECT_EQ(slot->object.slt.val, k);
  EXPECT_EQ(zv_keyword_to_symbol(sc, k), make_symbol(sc, "key"));
  // Making the keyword also interned its plain symbol, which is marked as having a keyword but
  // gains neither the keyword nor the global flag.
  EXPECT_EQ(full_type(make_symbol(sc, "key")), T_SYMBOL | T_HAS_KEYWORD | T_UNHEAP);
}

TEST_F(Symbols, EmptyKeyGivesTheLoneColon) {
  zv_pointer colon = make_symbol(sc, ":");
  // A colon put before nothing leaves ":", which is no keyword because no name remains once the
  // colon is removed.
  EXPECT_EQ(zv_make_keyword(sc, ""), colon);
  EXPECT_EQ(zv_make_keyword(sc, nullptr), colon);
  EXPECT_FALSE(zv_is_keyword(colon));
}

TEST_F(Symbols, LongColonChainsAreBuiltWithoutRecursion) {
  // Each step takes off one leading colon, and the shorter name is a keyword in its turn until "k"
  // is left. Interning this one name therefore has to create a chain of 3000 further symbols, deep
  // enough to strain a recursive build.
  const std::string name = std::string(3000, ':') + "k";
  zv_pointer s = sym(name);
  int levels = 0;
  while (zv_is_keyword(s)) {
    s = keyword_symbol(s);
    levels++;
  }
  EXPECT_EQ(levels, 3000);
  EXPECT_EQ(s, sym("k"));
  EXPECT_EQ(keyword_symbol(sym(":::k")), sym("::k"));
}

// ---- generated symbols ----

TEST_F(Symbols, CGensymNamesFromPrefixAndCounter) {
  // The counter is set by hand to make the names predictable. Its value is used first and advanced
  // afterwards: 7 goes into "{x}-7", 8 into "{}-8", and 9 is left for the next call.
  sc->gensym_counter = 7;
  zv_pointer g = zv_gensym(sc, "x");
  EXPECT_EQ(name_of(g), "{x}-7");
  EXPECT_EQ(name_of(zv_gensym(sc, nullptr)), "{}-8");
  EXPECT_EQ(sc->gensym_counter, 9u);
  EXPECT_EQ(full_type(g), T_SYMBOL | T_UNHEAP) << "an ordinary interned symbol, not a gensym";
  EXPECT_EQ(make_symbol(sc, "{x}-7"), g);
  sc->gensym_counter = UINT32_MAX;
  EXPECT_EQ(name_of(zv_gensym(sc, "w")), "{w}-4294967295");
  EXPECT_EQ(name_of(zv_gensym(sc, "w")), "{w}-0") << "the counter wraps";
}

// A generated name that is already interned is skipped: the existing symbol
// must stay the one its name reads as.
TEST_F(Symbols, GensymsSkipNamesAlreadyTaken) {
  zv_pointer taken1 = make_symbol(sc, "{x}-1");
  zv_pointer taken2 = make_symbol(sc, "{gensym}-3");
  // From 0, "{x}-0" is free, "{x}-1" is taken and "{x}-2" is used, which leaves the counter at 3.
  // The built-in then finds "{gensym}-3" taken, uses 4 and leaves 5. A skipped number is used up,
  // and both functions draw on the same counter.
  sc->gensym_counter = 0;
  EXPECT_EQ(name_of(zv_gensym(sc, "x")), "{x}-0");
  zv_pointer g = zv_gensym(sc, "x");
  EXPECT_EQ(name_of(g), "{x}-2");
  EXPECT_EQ(make_symbol(sc, "{x}-1"), taken1);
  EXPECT_EQ(zv_symbol_table_find_name(sc, "{x}-1"), taken1);

  zv_pointer h = g_gensym(sc, sc->nil);
  EXPECT_EQ(name_of(h), "{gensym}-4");
  EXPECT_EQ(make_symbol(sc, "{gensym}-3"), taken2);
  EXPECT_EQ(sc->gensym_counter, 5u);
  // A name taken by an earlier built-in gensym is skipped as well.
  sc->gensym_counter = 4;
  // The name counts as taken only while h lives, and a C++ local does not keep it reachable;
  // sc->value does.
  sc->value = h;
  zv_pointer h2 = g_gensym(sc, sc->nil);
  EXPECT_EQ(name_of(h2), "{gensym}-5");
  EXPECT_EQ(make_symbol(sc, "{gensym}-4"), h);
}

TEST_F(Symbols, BuiltinGensymIsACollectableHeapSymbol) {
  sc->gensym_counter = 12;
  zv_pointer g = g_gensym(sc, sc->nil);
  EXPECT_EQ(name_of(g), "{gensym}-12");
  // There is no T_UNHEAP flag here, unlike on symbols made by zv_gensym: the cell lies in the heap
  // and the collector may take it back.
  EXPECT_EQ(full_type(g), T_SYMBOL | T_GENSYM);
  EXPECT_TRUE(is_gensym_b_p(g));
  EXPECT_EQ(g_is_gensym(sc, list1(g)), sc->T);
  EXPECT_EQ(g_is_gensym(sc, list1(zv_gensym(sc, "c"))), sc->F);
  EXPECT_TRUE(on_gensyms_list(g));
  EXPECT_TRUE(in_bucket(g));
  EXPECT_EQ(make_symbol(sc, "{gensym}-12"), g) << "reading its name finds it while it lives";
  zv_pointer name = symbol_name_cell(g);
  EXPECT_EQ(full_type(name), T_STRING | T_IMMUTABLE | T_UNHEAP);
  // The name cell is outside the heap although its symbol is not, so its storage is tied to this
  // block, which has to be given back when the gensym dies.
  EXPECT_NE(name->object.string.gensym_block, nullptr);
  EXPECT_EQ(global_slot(g), sc->undefined);
  EXPECT_EQ(builtin_slot(g), sc->undefined);

  zv_pointer with_prefix = g_gensym(sc, list1(str("tmp")));
  // The number is 14 because the zv_gensym call in the predicate check above already used 13.
  EXPECT_EQ(name_of(with_prefix), "{tmp}-14");
  zv_pointer nul_prefix = g_gensym(sc, list1(str(std::string("ab\0cd", 5))));
  EXPECT_EQ(name_of(nul_prefix), "{ab}-15") << "the prefix stops at its first NUL";
}

TEST_F(Symbols, DeadGensymsLeaveTheTableLiveOnesStay) {
  zv_pointer dead = g_gensym(sc, sc->nil);
  zv_pointer live = g_gensym(sc, sc->nil);
  // The name, bucket and block are noted before the collection, because the dead symbol's cell
  // must not be read through afterwards.
  std::string dead_name = name_of(dead);
  uint32_t dead_bucket = symbol_bucket(symbol_hash(dead));
  block_t *dead_block = symbol_name_cell(dead)->object.string.gensym_block;
  // Only live is made reachable; dead stays in a C++ local, which the collector does not look at.
  sc->value = live;
  collect();
  EXPECT_EQ(zv_symbol_table_find_name(sc, dead_name.c_str()), nullptr);
  for (zv_pointer x = bucket(dead_bucket); is_pair(x); x = cdr(x)) EXPECT_NE(car(x), dead);
  bool freed = false;
  // The block's index picks the free list to walk, and meeting the same address there shows that
  // the block was released.
  for (block_t *b = sc->block_lists[dead_block->index]; b; b = b->nx.next) freed |= (b == dead_block);
  EXPECT_TRUE(freed) << "its block went back to the allocator";
  // The list is closed up after the sweep: one entry is left and the survivor is at index 0.
  EXPECT_EQ(sc->gensyms->loc, 1);
  EXPECT_EQ(sc->gensyms->list[0], live);
  EXPECT_EQ(zv_symbol_table_find_name(sc, name_of(live).c_str()), live);
  EXPECT_TRUE(in_bucket(live));
  // Interning the dead name now makes an ordinary symbol.
  zv_pointer again = make_symbol(sc, dead_name.c_str());
  EXPECT_FALSE(is_gensym(again));
}

TEST_F(Symbols, AGensymBecomesPermanentAsThePlainSymbolOfAKeyword) {
  zv_pointer g = g_gensym(sc, sc->nil);
  std::string key = ":" + name_of(g);
  // Interning this name looks up the plain name without its colon and finds the live gensym. The
  // permanent keyword will point at it for good, so the gensym has to become permanent as well and
  // leave the list of collectable gensyms; otherwise a sweep would leave the keyword pointing at a
  // freed cell.
  zv_pointer k = make_symbol(sc, key.c_str());
  EXPECT_TRUE(zv_is_keyword(k));
  EXPECT_EQ(keyword_symbol(k), g);
  EXPECT_TRUE(is_unheap(g));
  EXPECT_TRUE(is_gensym(g)) << "it keeps its gensym flag";
  EXPECT_TRUE(has_flag(g, T_HAS_KEYWORD));
  EXPECT_FALSE(on_gensyms_list(g));
  // Nothing in this test roots g, so its new permanent status is what carries it through.
  collect();
  EXPECT_TRUE(in_bucket(g));
  EXPECT_EQ(keyword_symbol(make_symbol(sc, key.c_str())), g);
}

// ---- the symbol set ----

TEST_F(Symbols, SymbolSetStampsAndWraps) {
  zv_pointer a = sym("set-a"), b = sym("set-b");
  // Membership is a stamp: adding marks the symbol with the current tag, and clearing changes the
  // tag so that old stamps stop matching, without visiting the members.
  clear_symbol_list(sc);
  EXPECT_FALSE(symbol_is_in_list(sc, a));
  EXPECT_EQ(add_symbol_to_list(sc, a), a);
  EXPECT_TRUE(symbol_is_in_list(sc, a));
  EXPECT_FALSE(symbol_is_in_list(sc, b));
  clear_symbol_list(sc);
  EXPECT_FALSE(symbol_is_in_list(sc, a));
  // With the tag at its maximum, the next clear wraps it to 1, skipping 0, and advances the second
  // tag. The stamp b received just before the wrap must no longer match.
  sc->syms_tag = UINT32_MAX;
  uint32_t tag2 = sc->syms_tag2;
  add_symbol_to_list(sc, b);
  clear_symbol_list(sc);
  EXPECT_EQ(sc->syms_tag, 1u);
  EXPECT_EQ(sc->syms_tag2, tag2 + 1);
  EXPECT_FALSE(symbol_is_in_list(sc, b));
  add_symbol_to_list(sc, a);
  EXPECT_TRUE(symbol_is_in_list(sc, a));
}

// ---- enumeration ----

struct Walk {
  int calls = 0;
  // Empty means the walk is never stopped.
  std::string stop_at;
  std::string last;
  bool seen_target = false;
  std::string target;
};

// Records every name before deciding, so after an early stop last holds the name that ended the
// walk. Returning true ends the walk.
bool walk_callback(const char *name, void *data) {
  Walk *w = static_cast<Walk *>(data);
  w->calls++;
  w->last = name;
  if (w->target == name) w->seen_target = true;
  // The empty test is needed because the symbol with the empty name would otherwise equal an unset
  // stop_at and end the walk.
  return !w->stop_at.empty() && w->stop_at == name;
}

// Reports true only for "#false", the last of the extra names.
bool true_for_false(const char *name, void *) { return strcmp(name, "#false") == 0; }

TEST_F(Symbols, ForEachSymbolVisitsTheTableThenTheConstantNames) {
  sym("walk-me");
  Walk w;
  w.target = "walk-me";
  EXPECT_FALSE(zv_for_each_symbol_name(sc, walk_callback, &w));
  EXPECT_TRUE(w.seen_target);
  EXPECT_EQ(w.last, "#false");
  int with_extras = w.calls;

  Walk plain;
  EXPECT_FALSE(zv_for_each_symbol(sc, walk_callback, &plain));
  // Both walks cover the same table, as no symbol is interned between them, so the difference is
  // exactly the seven extra constant names.
  EXPECT_EQ(plain.calls, with_extras - 7);

  Walk stop;
  stop.stop_at = "walk-me";
  EXPECT_TRUE(zv_for_each_symbol(sc, walk_callback, &stop));
  EXPECT_EQ(stop.last, "walk-me");
  Walk stop_extra;
  // This name comes from the extras, so it shows that a walk can also be stopped after the table
  // has been passed.
  stop_extra.stop_at = "#<eof>";
  EXPECT_TRUE(zv_for_each_symbol_name(sc, walk_callback, &stop_extra));
  EXPECT_EQ(stop_extra.last, "#<eof>");
  EXPECT_TRUE(zv_for_each_symbol_name(sc, true_for_false, nullptr)) << "the result of the call for #false";
}

// ---- built-ins ----

TEST_F(Symbols, Predicates) {
  zv_pointer k = make_symbol(sc, ":k");
  EXPECT_EQ(g_is_symbol(sc, list1(sym("p"))), sc->T);
  EXPECT_EQ(g_is_symbol(sc, list1(k)), sc->T);
  EXPECT_EQ(g_is_symbol(sc, list1(str("p"))), sc->F);
  EXPECT_EQ(g_is_keyword(sc, list1(k)), sc->T);
  EXPECT_EQ(g_is_keyword(sc, list1(make_symbol(sc, ":"))), sc->F);
  EXPECT_EQ(g_is_keyword(sc, list1(make_symbol(sc, "::"))), sc->T);
  EXPECT_EQ(g_is_syntax(sc, list1(k)), sc->F);
  // An argument that is no symbol at all gives #f and raises nothing.
  EXPECT_EQ(g_is_gensym(sc, list1(sc->nil)), sc->F);
}

TEST_F(Symbols, SymbolToStringCopiesExceptTheUncopiedVariant) {
  zv_pointer s = sym("name");
  zv_pointer s1 = g_symbol_to_string(sc, list1(s));
  zv_pointer s2 = symbol_to_string_p_p(sc, s);
  // Each call builds a new string apart from the name cell. It has to be mutable and separate,
  // since writing into the shared name would change the symbol's text under its stored hash.
  EXPECT_NE(s1, s2);
  EXPECT_NE(s1, symbol_name_cell(s));
  EXPECT_FALSE(is_immutable(s1));
  EXPECT_EQ(std::string(string_value(s1), size_t(string_length(s1))), "name");
  EXPECT_EQ(g_symbol_to_string_uncopied(sc, list1(s)), symbol_name_cell(s));
  EXPECT_EQ(symbol_to_string_uncopied_p(sc, s), symbol_name_cell(s));
  zv_pointer g = g_gensym(sc, sc->nil);
  sc->value = g;
  zv_pointer gs = symbol_to_string_uncopied_p(sc, g);
  EXPECT_NE(gs, symbol_name_cell(g)) << "a gensym's name dies with it, so it is copied";
  EXPECT_EQ(std::string(string_value(gs)), name_of(g));
  zv_pointer not_a_symbol = list1(str("not a symbol"));
  zv_pointer err = catch_zv_error(sc, [&] { g_symbol_to_string(sc, not_a_symbol); });
  EXPECT_EQ(err, make_symbol(sc, "wrong-type-arg"));
}

TEST_F(Symbols, StringToSymbolKeepsEveryByte) {
  EXPECT_EQ(g_string_to_symbol(sc, list1(str("abc"))), sym("abc"));
  zv_pointer with_nul = string_to_symbol_p_p(sc, str(std::string("a\0", 2)));
  // The conversion goes by the string's length and not by a terminator, so the trailing NUL stays
  // part of the name.
  EXPECT_EQ(with_nul, sym(std::string("a\0", 2)));
  EXPECT_NE(with_nul, sym("a"));
  EXPECT_EQ(g_string_to_symbol(sc, list1(str(":kw"))), zv_make_keyword(sc, "kw"));
  zv_pointer wrong = make_symbol(sc, "wrong-type-arg");
  zv_pointer empty = list1(str(""));
  EXPECT_EQ(catch_zv_error(sc, [&] { g_string_to_symbol(sc, empty); }), wrong);
  // The error details are a list: its second element names the caller and its fifth says what was
  // wanted.
  EXPECT_STREQ(string_value(cadr(sc->simple_wrong_type_arg_info)), "string->symbol");
  EXPECT_STREQ(string_value(car(cdr(cdr(cdr(cdr(sc->simple_wrong_type_arg_info)))))), "a non-null string");
  zv_pointer number = list1(small_ints[1]);
  EXPECT_EQ(catch_zv_error(sc, [&] { g_string_to_symbol(sc, number); }), wrong);
}

TEST_F(Symbols, SymbolJoinsItsStrings) {
  zv_pointer args = zv_cons(sc, str("a"), list2(str("b"), str("c")));
  EXPECT_EQ(g_symbol(sc, args), sym("abc"));
  EXPECT_EQ(g_symbol(sc, list1(str("single"))), sym("single"));
  EXPECT_EQ(symbol_p_pp(sc, str("ab"), str("cd")), sym("abcd"));
  std::string big(300, 'q');
  EXPECT_EQ(symbol_p_pp(sc, str(big), str("!")), sym(big + "!")) << "longer names take the general path";
  zv_pointer wrong = make_symbol(sc, "wrong-type-arg");
  zv_pointer e1 = str(""), e2 = str("");
  EXPECT_EQ(catch_zv_error(sc, [&] { g_symbol(sc, list2(e1, e2)); }), wrong);
  // Both entry points refuse when the joined text is empty, not just when a single argument is.
  EXPECT_EQ(catch_zv_error(sc, [&] { symbol_p_pp(sc, e1, e2); }), wrong);
  // A non-string among several is reported at its position.
  zv_pointer a = str("a");
  EXPECT_EQ(catch_zv_error(sc, [&] { g_symbol(sc, list2(a, small_ints[5])); }), wrong);
  // The third element of the details is the argument's position: "a" is fine at 1, so the number
  // is reported at 2.
  EXPECT_EQ(cadr(cdr(sc->wrong_type_arg_info)), small_ints[2]);
  EXPECT_EQ(catch_zv_error(sc, [&] { g_symbol(sc, list1(small_ints[5])); }), wrong);
}

TEST_F(Symbols, KeywordConversions) {
  EXPECT_EQ(g_string_to_keyword(sc, list1(str("ab"))), make_symbol(sc, ":ab"));
  // Unlike string->symbol, this conversion stops at the first NUL. That is why "\0a" below counts
  // as empty and is refused like "", with out-of-range where string->symbol raises wrong-type-arg.
  EXPECT_EQ(g_string_to_keyword(sc, list1(str(std::string("ab\0cd", 5)))), make_symbol(sc, ":ab"));
  zv_pointer out_of_range = make_symbol(sc, "out-of-range");
  zv_pointer empty = list1(str("")), nul_first = list1(str(std::string("\0a", 2)));
  EXPECT_EQ(catch_zv_error(sc, [&] { g_string_to_keyword(sc, empty); }), out_of_range);
  EXPECT_EQ(catch_zv_error(sc, [&] { g_string_to_keyword(sc, nul_first); }), out_of_range);

  zv_pointer k = g_symbol_to_keyword(sc, list1(sym("x")));
  EXPECT_EQ(k, make_symbol(sc, ":x"));
  // A keyword is a symbol too, so converting it again adds another colon: x, then :x, then ::x,
  // whose plain symbol is :x.
  zv_pointer kk = g_symbol_to_keyword(sc, list1(k));
  EXPECT_EQ(kk, make_symbol(sc, "::x"));
  EXPECT_EQ(keyword_symbol(kk), k);

  EXPECT_EQ(g_keyword_to_symbol(sc, list1(k)), sym("x"));
  EXPECT_EQ(g_keyword_to_symbol(sc, list1(make_symbol(sc, ":a:"))), make_symbol(sc, "a:"));
  EXPECT_EQ(g_keyword_to_symbol(sc, list1(make_symbol(sc, ":a"))), g_keyword_to_symbol(sc, list1(make_symbol(sc, "a:"))));
  zv_pointer wrong = make_symbol(sc, "wrong-type-arg");
  zv_pointer plain = list1(sym("plain")), a_string = list1(str("s")), a_symbol = list1(sym("s"));
  // Being a symbol is not enough here; one without a keyword's colon is refused like a wrong type.
  EXPECT_EQ(catch_zv_error(sc, [&] { g_keyword_to_symbol(sc, plain); }), wrong);
  EXPECT_EQ(catch_zv_error(sc, [&] { g_symbol_to_keyword(sc, a_string); }), wrong);
  EXPECT_EQ(catch_zv_error(sc, [&] { g_string_to_keyword(sc, a_symbol); }), wrong);
  EXPECT_EQ(catch_zv_error(sc, [&] { g_gensym(sc, list1(small_ints[3])); }), wrong);
}

}  // namespace
