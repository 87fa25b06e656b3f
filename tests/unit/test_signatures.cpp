// Signature lists and permanent lists, and the cache of reusable argument
// lists with its in-use flags.
#include <gtest/gtest.h>

#include <string>

#include "core/gc.h"
#include "core/scheme.h"
#include "core/symbols.h"
#include "data/lists.h"
#include "data/numbers.h"
#include "data/strings.h"
#include "fixture.h"

namespace {

// Covers lists that live outside the heap and are either fixed, as signatures are, or lent out
// again and again as argument lists. Borrowing a cached list sets its in-use bit and notes its
// length in current_safe_list; a request for a length that is already lent gets a fresh heap list.
// Releasing clears the bit, so the tests pair each cached loan with a release, except where an
// error is expected to do it. Address comparisons tell a cached list from a fresh one.
class Signatures : public AllFieldsScheme {
protected:
  // The safe lists are made once the base fixture has set up sc, and the collector is switched on
  // last.
  void SetUp() override {
    AllFieldsScheme::SetUp();
    init_safe_lists(sc);
    zv_gc_on(sc, true);
  }
  zv_pointer sym(const char *name) { return make_symbol(sc, name); }
  // Does not look for the end, so on a circular list an index past its length wraps round.
  static zv_pointer nth(zv_pointer lst, int i) {
    while (i-- > 0) lst = cdr(lst);
    return car(lst);
  }
  /* Whether any safe list, or (), carries the in-use bit. */
  int in_use_count() {
    // Slots without a list hold (), so a bit wrongly set on () would be counted once for each such
    // slot.
    int n = 0;
    for (int i = 0; i < NUM_SAFE_LISTS; i++)
      if (safe_list_is_in_use(sc->safe_lists[i])) n++;
    return n;
  }
};

// ---- signatures ----

TEST_F(Signatures, PermanentListsAreImmutableAndOutsideTheHeap) {
  EXPECT_EQ(permanent_list(sc, 0), sc->nil);
  // A negative length is treated like 0 and gives ().
  EXPECT_EQ(permanent_list(sc, -2), sc->nil);
  zv_pointer l = permanent_list(sc, 5);
  EXPECT_EQ(zv_list_length(sc, l), 5);
  for (zv_pointer p = l; is_pair(p); p = cdr(p)) {
    // Compares the whole type word, so a surplus flag fails as surely as a missing one.
    EXPECT_EQ(full_type(p), 0x4000000001000001u);
    EXPECT_EQ(car(p), sc->nil);
  }
}

TEST_F(Signatures, SignatureHoldsItsEntriesInOrder) {
  zv_pointer pair_p = sym("pair?");
  zv_pointer sig = zv_make_signature(sc, 3, pair_p, sc->T, sc->T);
  ASSERT_EQ(zv_list_length(sc, sig), 3);
  EXPECT_EQ(nth(sig, 0), pair_p);
  EXPECT_EQ(nth(sig, 1), sc->T);
  EXPECT_EQ(nth(sig, 2), sc->T);
  for (zv_pointer p = sig; is_pair(p); p = cdr(p)) {
    EXPECT_TRUE(is_immutable(p));
    EXPECT_TRUE(is_unheap(p));
  }
  // a signature survives collections: its pairs are never swept
  gc(sc);
  EXPECT_EQ(nth(sig, 0), pair_p);
  // Scheme code cannot change it
  EXPECT_EQ(catch_zv_error(sc, [&] { set_car_p_pp(sc, cdr(sig), sc->F); }), sc->immutable_error_symbol);
  EXPECT_EQ(nth(sig, 1), sc->T);
  EXPECT_EQ(zv_make_signature(sc, 0), sc->nil);
}

TEST_F(Signatures, ListEntriesAndBooleansAreValid) {
  // An entry may itself be a list, here one of two type predicates, and it is kept as a nested
  // list.
  zv_pointer choice = zv_make_signature(sc, 1, zv_make_signature(sc, 2, sym("integer?"), sym("real?")));
  EXPECT_TRUE(is_pair(car(choice)));
  testing::internal::CaptureStderr();
  zv_make_signature(sc, 3, sc->F, choice, sym("x"));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(Signatures, InvalidEntriesWarnWithTheirPositionAndAreKept) {
  zv_pointer kw = make_symbol(sc, ":key");
  ASSERT_TRUE(is_keyword(kw));
  zv_pointer s = make_string_with_length(sc, "s", 1);
  testing::internal::CaptureStderr();
  // Positions count from 0. #t at 0 is valid; the keyword, the number and the string at 1, 2 and 3
  // each draw a warning.
  zv_pointer sig = zv_make_signature(sc, 4, sc->T, kw, num(5), s);
  std::string out = testing::internal::GetCapturedStderr();
  EXPECT_NE(out.find("zv_make_signature got an invalid entry at position 1"), std::string::npos) << out;
  EXPECT_NE(out.find("zv_make_signature got an invalid entry at position 2"), std::string::npos) << out;
  EXPECT_NE(out.find("zv_make_signature got an invalid entry at position 3"), std::string::npos) << out;
  EXPECT_EQ(out.find("position 0"), std::string::npos) << out;
  // A warning does not drop or replace the entry, so the signature keeps its length and order.
  EXPECT_EQ(nth(sig, 1), kw);
  EXPECT_EQ(nth(sig, 2), num(5));
  EXPECT_EQ(nth(sig, 3), s);

  testing::internal::CaptureStderr();
  zv_make_circular_signature(sc, 0, 2, num(1), sc->T);
  out = testing::internal::GetCapturedStderr();
  EXPECT_NE(out.find("zv_make_circular_signature got an invalid entry at position 0"), std::string::npos) << out;

  sc->muffle_warnings = true;
  testing::internal::CaptureStderr();
  // The same kind of entry that warned above is now silent, because only the flag has changed.
  zv_make_signature(sc, 1, num(1));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(Signatures, CircularSignaturesRepeatFromTheCyclePoint) {
  zv_pointer number_p = sym("number?");
  // Cycle point 1 of length 2: the last pair links back to the pair at index 1, which is itself.
  zv_pointer sig = zv_make_circular_signature(sc, 1, 2, number_p, number_p);
  EXPECT_EQ(cddr(sig), cdr(sig));  // the second pair's cdr is itself
  // A circular list has no end to count to, and its length is given as 0.
  EXPECT_EQ(zv_list_length(sc, sig), 0);
  EXPECT_FALSE(zv_is_proper_list(sc, sig));
  zv_pointer p = sig;
  for (int i = 0; i < 10; i++, p = cdr(p)) EXPECT_EQ(car(p), number_p);

  zv_pointer r = sym("real?"), i = sym("integer?"), s = sym("string?");
  zv_pointer whole = zv_make_circular_signature(sc, 0, 3, r, i, s);
  EXPECT_EQ(cdddr(whole), whole);
  // With cycle point 2 of length 4 the entries run r, i, s, #t, s, #t, s: indexes 4 and 6 fall on
  // s and 5 on #t.
  zv_pointer tail = zv_make_circular_signature(sc, 2, 4, r, i, s, sc->T);
  EXPECT_EQ(nth(tail, 4), s);
  EXPECT_EQ(nth(tail, 5), sc->T);
  EXPECT_EQ(nth(tail, 6), s);
  // an impossible cycle point leaves the list plain
  zv_pointer plain = zv_make_circular_signature(sc, 3, 3, r, i, s);
  EXPECT_EQ(zv_list_length(sc, plain), 3);
  EXPECT_EQ(zv_make_circular_signature(sc, 0, 0), sc->nil);
}

// ---- reusable argument lists ----

TEST_F(Signatures, StartUpMakesLengthsOneToSeven) {
  EXPECT_EQ(sc->safe_lists[0], sc->nil);
  for (int n = 1; n < 8; n++) {
    EXPECT_EQ(zv_list_length(sc, sc->safe_lists[n]), n);
    EXPECT_TRUE(is_unheap(sc->safe_lists[n]));
  }
  // Lengths from 8 up start without a list; their slots hold () until a request fills them.
  for (int n = 8; n < NUM_SAFE_LISTS; n++) EXPECT_EQ(sc->safe_lists[n], sc->nil);
  EXPECT_EQ(sc->current_safe_list, 0);
  EXPECT_EQ(in_use_count(), 0);
}

TEST_F(Signatures, NestedRequestsOfOneLengthGetACachedThenAFreshList) {
  zv_pointer outer = safe_list_if_possible(sc, 3);
  EXPECT_EQ(outer, sc->safe_lists[3]);
  EXPECT_TRUE(safe_list_is_in_use(outer));
  EXPECT_EQ(sc->current_safe_list, 3);
  // The cached list of 3 is lent, so this one comes from the heap and carries no flag that needs
  // clearing.
  zv_pointer inner = safe_list_if_possible(sc, 3);
  EXPECT_NE(inner, outer);
  EXPECT_FALSE(is_unheap(inner));
  EXPECT_EQ(zv_list_length(sc, inner), 3);
  release_safe_list(sc, inner);  // a fresh list: nothing to clear
  EXPECT_EQ(in_use_count(), 1);
  release_safe_list(sc, outer);
  EXPECT_EQ(in_use_count(), 0);
  EXPECT_EQ(sc->current_safe_list, 0);
  // Once released, the same cached list is handed out again.
  EXPECT_EQ(safe_list_if_possible(sc, 3), outer);
  release_safe_list(sc, outer);
}

TEST_F(Signatures, LongerListsAreMadeOnFirstUseAndReused) {
  // Length 12 has no list at start-up, so this call makes one outside the heap and keeps it in its
  // slot.
  zv_pointer l12 = make_safe_list(sc, 12);
  EXPECT_EQ(sc->safe_lists[12], l12);
  EXPECT_EQ(zv_list_length(sc, l12), 12);
  EXPECT_TRUE(is_unheap(l12));
  EXPECT_EQ(sc->current_safe_list, 12);
  release_safe_list(sc, l12);
  EXPECT_EQ(safe_list_if_possible(sc, 12), l12);
  zv_pointer busy = make_safe_list(sc, 12);  // in use: a fresh list, counter set all the same
  EXPECT_NE(busy, l12);
  EXPECT_EQ(sc->current_safe_list, 12);
  release_safe_list(sc, l12);
  // These lengths are served with heap lists. No slot is flagged for them, so the count below is 0
  // without a release.
  for (zv_int n : {64, 100}) {
    zv_pointer big = make_safe_list(sc, n);
    EXPECT_FALSE(is_unheap(big));
    EXPECT_EQ(zv_list_length(sc, big), n);
  }
  EXPECT_EQ(in_use_count(), 0);
}

TEST_F(Signatures, LengthZeroFlagsNothing) {
  // () is one shared object that also fills the empty slots, so an in-use bit on it would make
  // those slots look lent. The saved word shows that neither lending nor release touches it.
  uint64_t nil_word = full_type(sc->nil);
  EXPECT_EQ(make_safe_list(sc, 0), sc->nil);
  EXPECT_EQ(safe_list_if_possible(sc, 0), sc->nil);
  EXPECT_EQ(full_type(sc->nil), nil_word);
  EXPECT_EQ(sc->safe_lists[0], sc->nil);
  release_safe_list(sc, sc->nil);
  EXPECT_EQ(full_type(sc->nil), nil_word);
}

TEST_F(Signatures, SafeListOneAndTwo) {
  zv_pointer one = safe_list_1(sc);
  EXPECT_EQ(one, sc->safe_lists[1]);
  EXPECT_EQ(sc->current_safe_list, 1);
  // The first list is still lent, so a second request for one element has to be met with a fresh
  // list.
  zv_pointer fresh = safe_list_1(sc);
  EXPECT_NE(fresh, one);
  EXPECT_EQ(zv_list_length(sc, fresh), 1);
  EXPECT_EQ(sc->current_safe_list, 1);
  zv_pointer two = safe_list_2(sc);
  EXPECT_EQ(two, sc->safe_lists[2]);
  EXPECT_EQ(sc->current_safe_list, 2);
  zv_pointer fresh2 = safe_list_2(sc);
  EXPECT_EQ(zv_list_length(sc, fresh2), 2);
  EXPECT_FALSE(is_unheap(fresh2));
  EXPECT_EQ(sc->current_safe_list, 2);  // unchanged by the fresh one
  release_safe_list(sc, two);
  release_safe_list(sc, one);
  EXPECT_EQ(in_use_count(), 0);
}

TEST_F(Signatures, AnErrorReleasesTheListLastLent) {
  zv_pointer l = safe_list_if_possible(sc, 4);
  // Taking the car of an integer raises the error while current_safe_list is 4. When it has been
  // caught, the bit is clear and the counter is back to 0 with no release by the borrower.
  EXPECT_EQ(catch_zv_error(sc, [&] { car_p_p(sc, num(1)); }), sc->wrong_type_arg_symbol);
  EXPECT_FALSE(safe_list_is_in_use(l));
  EXPECT_EQ(sc->current_safe_list, 0);
  EXPECT_EQ(safe_list_if_possible(sc, 4), l);
  release_safe_list(sc, l);
}

TEST_F(Signatures, ValuesInALentListSurviveCollections) {
  zv_pointer l = safe_list_if_possible(sc, 5);
  int i = 0;
  // The values start at 1000000, well beyond the small integers, so each is a cell of its own that
  // is held through the lent list.
  for (zv_pointer p = l; is_pair(p); p = cdr(p)) set_car(p, make_integer(sc, 1000000 + i++));
  for (int k = 0; k < 3; k++) gc(sc);
  // fill the heap's freed cells with other integers
  for (int k = 0; k < 10000; k++) make_integer(sc, -k - 10);
  i = 0;
  for (zv_pointer p = l; is_pair(p); p = cdr(p), i++) {
    // Checked with ASSERT, since reading an integer from a cell of another type would mean
    // nothing.
    ASSERT_EQ(type(car(p)), T_INTEGER);
    EXPECT_EQ(integer(car(p)), 1000000 + i);
  }
  release_safe_list(sc, l);
}

} // namespace
