// Scratch lists (shapes, sharing, fillers, which the collector keeps) and the
// integer, real and string wrapper rings.
#include <gtest/gtest.h>

#include <set>

#include "core/gc.h"
#include "core/heap.h"
#include "core/scratch.h"
#include "fixture.h"

namespace {

// Compares cell addresses as well as values, because the lists and wrapper cells are held in sc
// and handed out again instead of being made per call. The helpers walk a list along its cdrs. The
// tests first pin the untouched shapes and the pairs that lists have in common, then let the
// fillers overwrite the cars, and last run the collector over filled lists. A later store into a
// shared pair or a full ring replaces what an earlier caller put there, and several checks rest on
// that.
class ScratchTest : public CollectingScheme {
 protected:
  // Number of pairs before the list ends in (); -1 if it does not within 100.
  int length_of(zv_pointer p) {
    // The limit of 100 ends the walk on a circular list: p is then still a pair, not (), and the
    // result is -1, as it is for a dotted tail.
    int n = 0;
    for (; n < 100 && type(p) == T_PAIR; n++, p = cdr(p)) {}
    return p == sc->nil ? n : -1;
  }
  // Needs a list that ends, since nothing bounds the walk. The terminating object is not looked
  // at, so () passes.
  bool all_scratch_pairs_of_nil(zv_pointer p) {
    for (; type(p) == T_PAIR; p = cdr(p))
      if (full_type(p) != SCRATCH_PAIR_TYPE || car(p) != sc->nil) return false;
    return true;
  }
  // Counts from 0; n must be below the length, as no check for the end is made.
  zv_pointer nth(zv_pointer p, int n) {
    while (n-- > 0) p = cdr(p);
    return car(p);
  }
};

TEST_F(ScratchTest, ListsHaveTheirShapes) {
  struct { const char *name; zv_pointer list; int length; } lists[] = {
      {"elist_1", sc->elist_1, 1}, {"elist_2", sc->elist_2, 2}, {"elist_3", sc->elist_3, 3},
      {"elist_4", sc->elist_4, 4}, {"elist_5", sc->elist_5, 5}, {"elist_6", sc->elist_6, 6},
      {"elist_7", sc->elist_7, 7}, {"plist_1", sc->plist_1, 1}, {"plist_2", sc->plist_2, 2},
      {"plist_3", sc->plist_3, 3}, {"qlist_2", sc->qlist_2, 2}, {"qlist_3", sc->qlist_3, 3},
      {"clist_1", sc->clist_1, 1}, {"dlist_1", sc->dlist_1, 1}, {"u1_1", sc->u1_1, 1},
      {"u2_1", sc->u2_1, 2},       {"temp_cell_2", sc->temp_cell_2, 1}, {"t1_1", sc->t1_1, 1},
      {"t2_1", sc->t2_1, 2},       {"t3_1", sc->t3_1, 3}, {"t4_1", sc->t4_1, 4},
      {"z2_1", sc->z2_1, 2},
  };
  for (auto &l : lists) {
    EXPECT_EQ(length_of(l.list), l.length) << l.name;
    EXPECT_TRUE(all_scratch_pairs_of_nil(l.list)) << l.name;
  }
  // The tails are the same pairs, not equal copies, so filling a longer list also changes the
  // shorter one it ends in.
  EXPECT_EQ(cdr(sc->elist_6), sc->elist_5);
  EXPECT_EQ(cdr(cdr(sc->elist_7)), sc->elist_5);
  EXPECT_EQ(cdr(sc->t4_1), sc->t3_1);
  EXPECT_EQ(cdr(sc->t3_1), sc->t3_2);
  EXPECT_EQ(cdr(sc->t3_2), sc->t3_3);
  EXPECT_EQ(cdr(sc->t2_1), sc->t2_2);
  EXPECT_EQ(cdr(sc->z2_1), sc->z2_2);
  EXPECT_EQ(cdr(sc->u2_1), sc->u2_2);
  EXPECT_EQ(cdr(sc->plist_2), sc->plist_2_2);
}

TEST_F(ScratchTest, FillersStoreInPlace) {
  zv_pointer a = small_ints[1], b = small_ints[2], c = small_ints[3], d = small_ints[4], e = small_ints[5],
             f = small_ints[6], g = small_ints[7];
  // With 1 to 6 stored, the first pair holds 1 and the shared tail, elist_5, holds 2 to 6.
  EXPECT_EQ(set_elist_6(sc, a, b, c, d, e, f), sc->elist_6);
  EXPECT_EQ(car(sc->elist_6), a);
  for (int i = 0; i < 5; i++) EXPECT_EQ(nth(sc->elist_5, i), small_ints[i + 2]);  // elist_5 is (b c d e f)
  EXPECT_EQ(set_elist_7(sc, a, b, c, d, e, f, g), sc->elist_7);
  for (int i = 0; i < 7; i++) EXPECT_EQ(nth(sc->elist_7, i), small_ints[i + 1]);
  EXPECT_EQ(set_elist_4(sc, a, b, c, d), sc->elist_4);
  EXPECT_EQ(nth(sc->elist_4, 3), d);
  EXPECT_EQ(set_plist_2(sc, a, b), sc->plist_2);
  EXPECT_EQ(car(sc->plist_2_2), b);
  EXPECT_EQ(nth(set_plist_3(sc, a, b, c), 2), c);
  EXPECT_EQ(nth(set_qlist_3(sc, c, b, a), 0), c);
  EXPECT_EQ(nth(set_qlist_2(sc, d, e), 1), e);
  EXPECT_EQ(car(set_clist_1(sc, f)), f);
  EXPECT_EQ(car(set_dlist_1(sc, g)), g);
  // This filler is given the list to fill. It starts at t4_1 and runs on through t3_1, t3_2 and
  // t3_3, so d lands in the last of these.
  EXPECT_EQ(nth(set_wlist_4(sc->t4_1, a, b, c, d), 3), d);
  EXPECT_EQ(car(sc->t3_3), d);  // t4_1 shares t3_1's pairs
}

TEST_F(ScratchTest, UlistsPutElementsInFrontOfAListWithoutCopying) {
  zv_pointer lst = sc->t2_1;
  zv_pointer u = set_ulist_1(sc, sc->T, lst);
  EXPECT_EQ(u, sc->u1_1);
  EXPECT_EQ(car(u), sc->T);
  EXPECT_EQ(cdr(u), lst);
  // Here two pairs are linked before lst: u2_1 holds #t, its cdr holds #f, and only then does lst
  // follow.
  zv_pointer u2 = set_ulist_2(sc, sc->T, sc->F, lst);
  EXPECT_EQ(u2, sc->u2_1);
  EXPECT_EQ(car(u2), sc->T);
  EXPECT_EQ(car(cdr(u2)), sc->F);
  EXPECT_EQ(cdr(cdr(u2)), lst);
}

TEST_F(ScratchTest, WrapIntegerLendsSmallIntsOrRingCells) {
  EXPECT_EQ(wrap_integer(sc, 0), small_ints[0]);
  // 8191 still comes from small_ints while 8192 and -1 take ring cells, so both edges of the range
  // are covered.
  EXPECT_EQ(wrap_integer(sc, 8191), small_ints[8191]);
  zv_pointer big = wrap_integer(sc, 8192);
  zv_pointer neg = wrap_integer(sc, -1);
  EXPECT_NE(big, neg);
  EXPECT_EQ(full_type(big), INTEGER_WRAPPER_TYPE);
  EXPECT_EQ(big->object.number.integer_value, 8192);
  EXPECT_EQ(neg->object.number.integer_value, -1);
  EXPECT_TRUE(has_flag(big, T_MUTABLE));
  EXPECT_FALSE(has_flag(big, T_PRINT_NAME));
}

TEST_F(ScratchTest, WrappersRotateThroughFourCells) {
  zv_pointer r[5];
  // The fifth call returns to the first cell: r[0] now reads 1.5 * 4 = 6.0, while r[1] still has
  // its 1.5.
  for (int i = 0; i < 5; i++) r[i] = wrap_real(sc, 1.5 * i);
  std::set<zv_pointer> distinct(r, r + 4);
  EXPECT_EQ(distinct.size(), 4u);
  EXPECT_EQ(r[4], r[0]);
  EXPECT_EQ(r[0]->object.number.real_value, 6.0);
  EXPECT_EQ(r[1]->object.number.real_value, 1.5);
  EXPECT_EQ(full_type(r[0]), REAL_WRAPPER_TYPE);

  zv_pointer n[5];
  // Negative values keep small_ints out of play, so each call takes a ring cell; the fifth, -104,
  // overwrites -100.
  for (int i = 0; i < 5; i++) n[i] = wrap_integer(sc, -100 - i);
  EXPECT_EQ(std::set<zv_pointer>(n, n + 4).size(), 4u);
  EXPECT_EQ(n[4], n[0]);
  EXPECT_EQ(n[0]->object.number.integer_value, -104);
}

TEST_F(ScratchTest, StringWrapperRingHasEightEmptyStrings) {
  zv_pointer p = sc->string_wrappers;
  std::set<zv_pointer> cells;
  for (int i = 0; i < 8; i++, p = cdr(p)) {
    zv_pointer s = car(p);
    cells.insert(s);
    EXPECT_EQ(full_type(s), STRING_WRAPPER_TYPE);
    EXPECT_EQ(s->object.string.length, 0);
    ASSERT_NE(s->object.string.svalue, nullptr);
    EXPECT_EQ(s->object.string.svalue[0], '\0');
  }
  EXPECT_EQ(p, sc->string_wrappers);  // circular
  EXPECT_EQ(cells.size(), 8u);
}

// The collector keeps what the marked scratch lists hold.
TEST_F(ScratchTest, MarkedScratchListsKeepTheirElements) {
  zv_pointer held[4];
  for (int i = 0; i < 4; i++) {
    held[i] = new_cell(sc, T_PAIR);
    set_car(held[i], small_ints[i]);
    set_cdr(held[i], sc->nil);
  }
  set_elist_3(sc, sc->nil, sc->nil, held[0]);
  set_plist_2(sc, sc->nil, held[1]);
  set_car(sc->t3_3, held[2]);
  set_ulist_1(sc, held[3], sc->nil);
  // Further allocations, so that the four pairs are no longer among the latest cells made when the
  // collector runs.
  for (int i = 0; i < 400; i++) new_cell(sc, T_REAL)->object.number.real_value = 0.0;
  gc(sc);
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(type(held[i]), T_PAIR) << i;
    EXPECT_EQ(car(held[i]), small_ints[i]) << i;
  }
}

}  // namespace
