// Pairs and the car/cdr family, list predicates and lengths, list
// construction and copying, and the C apply helpers.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/constants.h"
#include "core/gc.h"
#include "core/scheme.h"
#include "core/symbols.h"
#include "data/lists.h"
#include "data/numbers.h"
#include "data/strings.h"
#include "fixture.h"

namespace {

/* Sizes of the long inputs. The stress build collects every few allocations,
 * so there an input built cell by cell is kept smaller. */
#ifdef ZV_GC_STRESS
constexpr zv_int kLong = 20000;
#else
constexpr zv_int kLong = 1000000;
#endif

class Lists : public AllFieldsScheme {
protected:
  // The order matters: the base SetUp prepares sc, the safe lists are then initialised, and
  // collection is switched on last, when that setup is complete. From then on an allocation in a
  // test may trigger a collection.
  void SetUp() override {
    AllFieldsScheme::SetUp();
    init_safe_lists(sc);
    // This is far above the million-pair lists built below, so the limit matters only where a test
    // lowers it. The cast makes the shift happen in zv_int.
    sc->max_list_length = zv_int(1) << 30;
    zv_gc_on(sc, true);
  }
  // free_tree_pointers works on sc, so it has to come before the base teardown.
  void TearDown() override {
    free_tree_pointers(sc);
    BareScheme::TearDown();
  }

  // Protects p from collection and returns it, so that it can wrap an expression. The protection
  // slot is not remembered, so the object stays protected for the rest of the test.
  zv_pointer keep(zv_pointer p) {
    zv_gc_protect(sc, p);
    return p;
  }
  zv_pointer sym(const char *name) { return make_symbol(sc, name); }
  /* A fresh list of the elements, ending in tail. */
  /* n pairs whose last cdr points back to pair number `entry` (0-based). */
  zv_pointer circular(int prefix, int cycle) {
    // The list is still proper during the walk, which lets the loop end at (); only then is the
    // last cdr redirected. circular(1, 2) makes three pairs whose last points to pair 1. cycle
    // must be at least 1, or entry would still be null when it is stored.
    zv_pointer head = keep(make_list(sc, prefix + cycle, num(1)));
    zv_pointer p = head, entry = nullptr, last = nullptr;
    for (int i = 0; is_pair(p); p = cdr(p), i++) {
      if (i == prefix) entry = p;
      last = p;
    }
    set_cdr(last, entry);
    return head;
  }
  // The stored length is used, not a search for a terminating zero.
  static std::string text(zv_pointer s) {
    return std::string(s->object.string.svalue, size_t(s->object.string.length));
  }
  /* Element i of one of the scratch error lists. */
  static zv_pointer nth(zv_pointer lst, int i) {
    while (i-- > 0) lst = cdr(lst);
    // i counts from 0, and lst must have more than i pairs because the walk does not test for the
    // end.
    return car(lst);
  }
  // Runs f and yields the type of the error it raised. The details stay in scratch lists on sc, so
  // a test has to read them before it provokes the next error.
  template <typename F> zv_pointer error_of(F f) { return catch_zv_error(sc, f); }
};

// ---- pairs ----

TEST_F(Lists, ConsMakesAHeapPairOfExactlyItsTwoCells) {
  zv_pointer a = sym("a"), b = num(5);
  zv_pointer p = zv_cons(sc, a, b);
  EXPECT_EQ(full_type(p), 0x200001u);
  EXPECT_EQ(zv_car(p), a);
  EXPECT_EQ(zv_cdr(p), b);
  EXPECT_TRUE(zv_is_pair(p));
  EXPECT_FALSE(zv_is_pair(sc->nil));
  // Two calling conventions recur in these tests: the g_ functions take one Scheme list of
  // arguments, while the _p_p and _p_pp forms take the arguments directly.
  EXPECT_EQ(full_type(cons_p_pp(sc, a, b)), 0x200001u);
  zv_pointer q = g_cons(sc, list({a, b}));
  EXPECT_EQ(car(q), a);
  EXPECT_EQ(cdr(q), b);
  // () reads as a pair of #<unspecified>s
  EXPECT_EQ(zv_car(sc->nil), sc->unspecified);
  EXPECT_EQ(zv_cdr(sc->nil), sc->unspecified);
}

TEST_F(Lists, ConsUncheckedWithTypeKeepsTheModelsTypeByteAndTwoFlags) {
  zv_pointer model = cons(sc, sc->nil, sc->nil);
  set_full_type(model, T_PAIR | T_SAFE_PROCEDURE | T_IMMUTABLE | T_GLOBAL | T_HAS_FX | OPT_CHOICE_MASK);
  zv_pointer p = cons_unchecked_with_type(sc, model, num(1), num(2));
  // The comparison is exact, so it also shows that T_GLOBAL, T_HAS_FX and the OPT_CHOICE_MASK bits
  // set on the model were not carried over.
  EXPECT_EQ(full_type(p), T_PAIR | T_SAFE_PROCEDURE | T_IMMUTABLE);
  zv_pointer q = permanent_cons(sc, num(1), sc->nil, PERMANENT_PAIR_TYPE);
  EXPECT_EQ(full_type(q), 0x4000000001000001u);
}

/* The 28 compositions against a complete binary tree of depth 4 whose leaf
 * at path s (a string of a/d steps) is a distinct small integer. */
struct Cxr {
  const char *name;
  // The steps are applied from left to right, which is the reverse of the letters in the name:
  // caddr is "dda".
  const char *steps;
  zv_pointer (*c)(zv_pointer);
  zv_pointer (*g)(zv_scheme *, zv_pointer);
  // Null here does not mean that no typed form exists; the tests then ask typed_of, which looks it
  // up by the g function.
  zv_pointer (*typed)(zv_scheme *, zv_pointer);
};
#define ZV_TEST_CXR_NO_TYPED(name) nullptr
// car and cdr are written out by hand with their typed forms. The accessor macro generates the
// other rows, building the printed name and both function names from one token and leaving typed
// null.
const Cxr cxrs[] = {
  {"car", "a", zv_car, g_car, car_p_p},
  {"cdr", "d", zv_cdr, g_cdr, cdr_p_p},
#define ZV_TEST_CXR(name, steps, typed) {#name, steps, zv_##name, g_##name, nullptr},
  ZV_CXR_ACCESSORS(ZV_TEST_CXR)
#undef ZV_TEST_CXR
};
// Each row pairs a built-in with its typed form. The built-in serves as the search key, and
// four-letter accessors without a row have no typed form to test.
zv_pointer (*const typed_cxrs[][2])(zv_scheme *, zv_pointer) = {
  {g_caar, caar_p_p},     {g_cadr, cadr_p_p},     {g_cdar, cdar_p_p},     {g_cddr, cddr_p_p},
  {g_caaar, caaar_p_p},   {g_caadr, caadr_p_p},   {g_cadar, cadar_p_p},   {g_caddr, caddr_p_p},
  {g_cdaar, cdaar_p_p},   {g_cdadr, cdadr_p_p},   {g_cddar, cddar_p_p},   {g_cdddr, cdddr_p_p},
  {g_caaddr, caaddr_p_p}, {g_cadadr, cadadr_p_p}, {g_caddar, caddar_p_p}, {g_cadddr, cadddr_p_p}};

// The declaration reads from the inside out: typed_of takes a g function and returns a pointer to
// a function of the same signature, or null when the table has no such row.
zv_pointer (*typed_of(zv_pointer (*g)(zv_scheme *, zv_pointer)))(zv_scheme *, zv_pointer) {
  for (auto &t : typed_cxrs)
    if (t[0] == g) return t[1];
  return nullptr;
}

TEST_F(Lists, EveryCompositionWalksItsLettersRightToLeft) {
  // build the tree bottom-up: leaf value = 1 + index of the path in binary
  zv_pointer level[16];
  // The leaves are 100 to 115 from left to right. Each pass joins neighbours in place, which works
  // because slot i is written only after slots 2i and 2i+1 have been read. Taking car picks the
  // lower half and cdr the upper: cadddr goes d, d, d, a and reaches leaf 14, the value 114.
  for (int i = 0; i < 16; i++) level[i] = num(100 + i);
  for (int width = 8; width >= 1; width /= 2)
    for (int i = 0; i < width; i++) level[i] = cons(sc, level[2 * i], level[2 * i + 1]);
  zv_pointer tree = keep(level[0]);
  int typed_seen = 0;
  for (const Cxr &c : cxrs) {
    zv_pointer expected = tree;
    // The expected value is found with single car and cdr steps, independently of the accessor
    // under test.
    for (const char *s = c.steps; *s; s++) expected = (*s == 'a') ? car(expected) : cdr(expected);
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.c(tree), expected);
    EXPECT_EQ(c.g(sc, list({tree})), expected);
    auto typed = c.typed ? c.typed : typed_of(c.g);
    if (typed) {
      EXPECT_EQ(typed(sc, tree), expected);
      typed_seen++;
    }
  }
  // The count is car and cdr plus the 16 rows of typed_cxrs. Without it, a failed lookup would
  // silently skip the typed check.
  EXPECT_EQ(typed_seen, 18);
}

TEST_F(Lists, AccessorsOnNonPairsRaiseWrongTypeNamingAPair) {
  for (const Cxr &c : cxrs) {
    SCOPED_TRACE(c.name);
    // The empty list is included because zv_car and zv_cdr accept it and return #<unspecified>,
    // whereas the Scheme-level accessors must reject it.
    for (zv_pointer bad : {sc->nil, num(5)}) {
      EXPECT_EQ(error_of([&] { c.g(sc, list({bad})); }), sc->wrong_type_arg_symbol);
      EXPECT_EQ(text(nth(sc->simple_wrong_type_arg_info, 1)), c.name);
      EXPECT_EQ(nth(sc->simple_wrong_type_arg_info, 2), bad);
      EXPECT_EQ(text(nth(sc->simple_wrong_type_arg_info, 4)), "a pair");
      auto typed = c.typed ? c.typed : typed_of(c.g);
      if (typed) {
        EXPECT_EQ(error_of([&] { typed(sc, bad); }), sc->wrong_type_arg_symbol);
      }
    }
  }
}

TEST_F(Lists, ShortListsNameTheWholeArgumentAndThePathWalked) {
  struct Case {
    const char *name;
    zv_pointer (*g)(zv_scheme *, zv_pointer);
    std::initializer_list<int> elements;
    int dotted_tail; /* 0: proper */
    const char *description;
  };
  // The description names the longest path that could be walked before a non-pair was met. For
  // cddddr on (1 2), two cdr steps reach (), so the message speaks of cddr although the accessor
  // wanted to go further.
  const Case cases[] = {
    {"caddr", g_caddr, {1, 2}, 0, "a pair whose cddr is also a pair"},
    {"caddr", g_caddr, {1, 2}, 3, "a pair whose cddr is also a pair"},
    {"cadr", g_cadr, {1}, 2, "a pair whose cdr is also a pair"},
    {"cadddr", g_cadddr, {1, 2, 3}, 0, "a pair whose cdddr is also a pair"},
    {"caar", g_caar, {1, 2}, 0, "a pair whose car is also a pair"},
    {"cddddr", g_cddddr, {1, 2}, 0, "a pair whose cddr is also a pair"},
    {"cdaddr", g_cdaddr, {1, 2, 3}, 0, "a pair whose caddr is also a pair"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.description);
    zv_pointer lst = sc->nil;
    // The tail goes in first and the elements are consed on from last to first, so {1, 2} with
    // tail 3 gives (1 2 . 3).
    if (c.dotted_tail) lst = num(c.dotted_tail);
    std::vector<int> els(c.elements);
    for (auto it = els.rbegin(); it != els.rend(); ++it) lst = cons(sc, num(*it), lst);
    keep(lst);
    EXPECT_EQ(error_of([&] { c.g(sc, list({lst})); }), sc->wrong_type_arg_symbol);
    // The four slots of the format are filled by entries 1 to 4 of the info list: the accessor's
    // name, the object, what it is and what it should be.
    EXPECT_EQ(text(nth(sc->simple_wrong_type_arg_info, 0)), "~A argument, ~S, is ~A but should be ~A");
    EXPECT_EQ(text(nth(sc->simple_wrong_type_arg_info, 1)), c.name);
    // The error reports the list passed in, not the inner tail where the walk stopped.
    EXPECT_EQ(nth(sc->simple_wrong_type_arg_info, 2), lst);
    EXPECT_EQ(text(nth(sc->simple_wrong_type_arg_info, 3)), "a pair");
    EXPECT_EQ(text(nth(sc->simple_wrong_type_arg_info, 4)), c.description);
  }
  // a dotted tail is returned where it is the answer
  EXPECT_EQ(g_cdr(sc, list({list({num(1)}, num(2))})), num(2));
}

TEST_F(Lists, SetCarAndSetCdrStoreAndReturnTheValue) {
  zv_pointer p = keep(list({num(1), num(2)}));
  zv_pointer v = sym("v");
  EXPECT_EQ(g_set_car(sc, list({p, v})), v);
  EXPECT_EQ(car(p), v);
  EXPECT_EQ(g_set_cdr(sc, list({p, num(9)})), num(9));
  EXPECT_EQ(cdr(p), num(9));
  EXPECT_EQ(set_car_p_pp(sc, p, num(3)), num(3));
  EXPECT_EQ(set_cdr_p_pp(sc, p, sc->nil), sc->nil);
  EXPECT_EQ(car(p), num(3));
  EXPECT_EQ(cdr(p), sc->nil);
}

TEST_F(Lists, SetCarRefusesImmutablePairsAndNonPairs) {
  zv_pointer fixed = keep(list({num(1)}));
  set_immutable(fixed);
  zv_pointer perm = permanent_cons(sc, num(1), sc->nil, PERMANENT_PAIR_TYPE);
  // One pair was marked afterwards and the other was created immutable. Both fields are read again
  // after the errors, since a refused store must not have written anything.
  for (zv_pointer p : {fixed, perm}) {
    EXPECT_EQ(error_of([&] { g_set_car(sc, list({p, num(2)})); }), sc->immutable_error_symbol);
    EXPECT_EQ(error_of([&] { set_cdr_p_pp(sc, p, num(2)); }), sc->immutable_error_symbol);
    EXPECT_EQ(car(p), num(1));
    EXPECT_EQ(cdr(p), sc->nil);
  }
  EXPECT_EQ(error_of([&] { g_set_car(sc, list({sc->nil, num(1)})); }), sc->wrong_type_arg_symbol);
  // Unlike the simple form, this info list carries the position of the argument, so the entries
  // after it sit one place further on.
  EXPECT_EQ(nth(sc->wrong_type_arg_info, 2), small_ints[1]);  // argument 1
  EXPECT_EQ(error_of([&] { set_cdr_p_pp(sc, num(4), num(1)); }), sc->wrong_type_arg_symbol);
  // the C setter does not look at the bit
  EXPECT_EQ(zv_set_car(fixed, num(7)), num(7));
  EXPECT_EQ(car(fixed), num(7));
  EXPECT_EQ(zv_set_cdr(perm, num(8)), num(8));
  EXPECT_EQ(cdr(perm), num(8));
}

TEST_F(Lists, ListRefAtFixedIndexes) {
  zv_pointer abc = keep(list({sym("a"), sym("b"), sym("c")}));
  EXPECT_EQ(g_list_ref_at_0(sc, list({abc, num(0)})), sym("a"));
  EXPECT_EQ(g_list_ref_at_1(sc, list({abc, num(1)})), sym("b"));
  EXPECT_EQ(g_list_ref_at_2(sc, list({abc, num(2)})), sym("c"));
  zv_pointer a = keep(list({sym("a")}));
  zv_pointer dotted = keep(list({num(1)}, num(2)));
  // The walk over (a) ends at (), so the index is at fault and argument 2 is reported along with
  // its value. In the dotted and non-list cases below, the list is at fault and the error is a
  // wrong type instead.
  EXPECT_EQ(error_of([&] { g_list_ref_at_1(sc, list({a, num(1)})); }), sc->out_of_range_symbol);
  EXPECT_EQ(text(nth(sc->out_of_range_info, 1)), "list-ref");
  EXPECT_EQ(nth(sc->out_of_range_info, 2), small_ints[2]);
  EXPECT_EQ(nth(sc->out_of_range_info, 3), num(1));
  EXPECT_EQ(text(nth(sc->out_of_range_info, 4)), "it is too large");
  /* a dotted end is list-ref's wrong-type error for argument 1, as in the built-in */
  EXPECT_EQ(error_of([&] { g_list_ref_at_1(sc, list({dotted, num(1)})); }), sc->wrong_type_arg_symbol);
  EXPECT_EQ(error_of([&] { g_list_ref_at_2(sc, list({dotted, num(2)})); }), sc->wrong_type_arg_symbol);
  EXPECT_EQ(error_of([&] { g_list_ref(sc, list({dotted, num(2)})); }), sc->wrong_type_arg_symbol);
  EXPECT_EQ(error_of([&] { g_list_ref_at_0(sc, list({num(3), num(0)})); }), sc->wrong_type_arg_symbol);
  // An empty list is rejected as the wrong type for argument 1, not as an index that is too large.
  EXPECT_EQ(error_of([&] { g_list_ref_at_2(sc, list({sc->nil, num(2)})); }), sc->wrong_type_arg_symbol);
}

// ---- predicates and lengths ----

TEST_F(Lists, ListLengthOfProperDottedCircularAndNonLists) {
  EXPECT_EQ(zv_list_length(sc, list({num(1), num(2), num(3)})), 3);
  // A dotted list answers with minus the number of its pairs, leaving out the tail: (1 2 . 3)
  // gives -2.
  EXPECT_EQ(zv_list_length(sc, list({num(1)}, num(2))), -1);
  EXPECT_EQ(zv_list_length(sc, list({num(1), num(2)}, num(3))), -2);
  EXPECT_EQ(zv_list_length(sc, list({num(1), num(2), num(3)}, num(3))), -3);
  EXPECT_EQ(zv_list_length(sc, sc->nil), 0);
  // 0 stands for the empty list, for a non-list and for a circular list, so a caller that gets 0
  // has to look at the value itself to know which it has.
  EXPECT_EQ(zv_list_length(sc, num(5)), 0);
  // Varying the lead-in and the cycle length separately gives 42 shapes, so cycle detection is
  // tried at many different offsets.
  for (int prefix = 0; prefix <= 6; prefix++)
    for (int cycle = 1; cycle <= 6; cycle++) {
      EXPECT_EQ(zv_list_length(sc, circular(prefix, cycle)), 0) << prefix << " " << cycle;
      EXPECT_FALSE(zv_is_proper_list(sc, circular(prefix, cycle))) << prefix << " " << cycle;
    }
}

TEST_F(Lists, ProperListTestOnEveryShape) {
  for (int n = 0; n <= 12; n++) {
    EXPECT_TRUE(zv_is_proper_list(sc, make_list(sc, n, num(1)))) << n;
    // Appending to an empty list in place just returns the second argument, so n = 0 would produce
    // the plain number 2 and no dotted list.
    if (n > 0) {
      EXPECT_FALSE(zv_is_proper_list(sc, append_in_place(sc, make_list(sc, n, num(1)), num(2)))) << n;
    }
  }
  EXPECT_FALSE(zv_is_proper_list(sc, num(2)));
  zv_pointer big = keep(make_list(sc, 1000000, sc->nil));
  EXPECT_TRUE(zv_is_proper_list(sc, big));
  EXPECT_EQ(zv_list_length(sc, big), 1000000);
  EXPECT_EQ(proper_list_length(big), 1000000);
  zv_pointer end = nullptr;
  // Besides the count, this stores the object that ended the walk, so the caller can tell a proper
  // list from a dotted one: here 2 pairs, then 7.
  EXPECT_EQ(proper_list_length_with_end(list({num(1), num(2)}, num(7)), &end), 2);
  EXPECT_EQ(end, num(7));
}

TEST_F(Lists, PairListAndProperListPredicates) {
  zv_pointer dotted = keep(list({num(1)}, num(2)));
  zv_pointer cyc = circular(1, 2);
  struct Case {
    zv_pointer x;
    // is_list holds for () and for a pair of any kind, dotted and circular ones included; proper
    // also requires the chain to end in ().
    bool pair, is_list, proper;
  } cases[] = {{sc->nil, false, true, true},  {dotted, true, true, false}, {cyc, true, true, false},
               {num(3), false, false, false}, {sym("a"), false, false, false}};
  for (const Case &c : cases) {
    zv_pointer args = list({c.x});
    EXPECT_EQ(g_is_pair(sc, args), c.pair ? sc->T : sc->F);
    EXPECT_EQ(is_pair_p_p(sc, c.x), c.pair ? sc->T : sc->F);
    EXPECT_EQ(g_is_list(sc, args), c.is_list ? sc->T : sc->F);
    EXPECT_EQ(is_list_b(c.x), c.is_list);
    EXPECT_EQ(zv_is_list(sc, c.x), c.is_list);
    EXPECT_EQ(g_is_proper_list(sc, args), c.proper ? sc->T : sc->F);
    EXPECT_EQ(is_proper_list_p_p(sc, c.x), c.proper ? sc->T : sc->F);
  }
}

TEST_F(Lists, ExactShapeTests) {
  zv_pointer one = keep(list({num(1)})), two = keep(list({num(1), num(2)}));
  zv_pointer three = keep(list({num(1), num(2), num(3)})), dotted = keep(list({num(1)}, num(2)));
  EXPECT_TRUE(is_proper_list_1(sc, one));
  EXPECT_FALSE(is_proper_list_1(sc, two));
  // (1 . 2) is refused both as a list of one and as a list of two: it has one pair, but its cdr is
  // not ().
  EXPECT_FALSE(is_proper_list_1(sc, dotted));
  EXPECT_TRUE(is_proper_list_2(sc, two));
  EXPECT_FALSE(is_proper_list_2(sc, three));
  EXPECT_FALSE(is_proper_list_2(sc, dotted));
  EXPECT_TRUE(is_proper_list_3(sc, three));
  EXPECT_FALSE(is_proper_list_3(sc, two));
  EXPECT_FALSE(is_proper_list_3(sc, sc->nil));
}

// ---- construction ----

TEST_F(Lists, MakeListGivesExactlyTheLengthAsked) {
  for (zv_int n : {0, 1, 2, 6, 7, 8, 9, 63, 64, 100000}) {
    zv_pointer init = sym("a");
    zv_pointer l = keep(make_list(sc, n, init));
    EXPECT_EQ(zv_list_length(sc, l), n);
    // ASSERT stops at the first wrong element, which avoids up to 100000 separate failures.
    for (zv_pointer p = l; is_pair(p); p = cdr(p)) ASSERT_EQ(car(p), init);
    EXPECT_EQ(zv_list_length(sc, zv_make_list(sc, n, init)), n);
  }
  // The C functions treat a negative length as empty, whereas the built-in make-list raises an
  // out-of-range error for it.
  EXPECT_EQ(make_list(sc, -3, sc->F), sc->nil);
  EXPECT_EQ(zv_make_list(sc, -1, sc->F), sc->nil);
  EXPECT_EQ(protected_make_list(sc, 3, sc->T), sc->temp6);
}

TEST_F(Lists, MakeListBuiltIn) {
  zv_pointer l = keep(g_make_list(sc, list({num(3)})));
  EXPECT_EQ(zv_list_length(sc, l), 3);
  EXPECT_EQ(car(l), sc->F);
  zv_pointer l2 = g_make_list(sc, list({num(2), sym("a")}));
  EXPECT_EQ(cadr(l2), sym("a"));
  EXPECT_EQ(g_make_list(sc, list({num(0)})), sc->nil);
  EXPECT_EQ(error_of([&] { g_make_list(sc, list({make_integer(sc, -1)})); }), sc->out_of_range_symbol);
  EXPECT_EQ(text(nth(sc->out_of_range_info, 4)), "it is negative");
  // The limit is inclusive: 11 is refused and 10 still succeeds.
  sc->max_list_length = 10;
  EXPECT_EQ(error_of([&] { g_make_list(sc, list({num(11)})); }), sc->out_of_range_symbol);
  EXPECT_EQ(text(nth(sc->out_of_range_info, 4)), "it is too large");
  EXPECT_EQ(zv_list_length(sc, make_list_p_pp(sc, num(10), sc->T)), 10);
  zv_pointer real = keep(make_real(sc, 2.5));
  EXPECT_EQ(error_of([&] { g_make_list(sc, list({real})); }), sc->wrong_type_arg_symbol);
  EXPECT_EQ(nth(sc->wrong_type_arg_info, 2), small_ints[1]);
}

TEST_F(Lists, ListBuildsAFreshListSharingNoPairWithItsArguments) {
  zv_pointer args = keep(list({num(1), num(2), num(3)}));
  zv_pointer l = g_list(sc, args);
  EXPECT_EQ(zv_list_length(sc, l), 3);
  for (zv_pointer p = l, q = args; is_pair(p); p = cdr(p), q = cdr(q)) {
    EXPECT_NE(p, q);
    EXPECT_EQ(car(p), car(q));
  }
  // a reused argument list is copied too
  zv_pointer reused = safe_list_if_possible(sc, 3);
  set_car(reused, num(7));
  zv_pointer copy = g_list(sc, reused);
  // The copy has to be made before the release, after which the reused list may be handed out
  // again. The copy must consist of heap pairs, so that later use of the reused list cannot change
  // it.
  release_safe_list(sc, reused);
  EXPECT_FALSE(is_unheap(copy));
  EXPECT_EQ(car(copy), num(7));
  EXPECT_EQ(g_list(sc, sc->nil), sc->nil);

  zv_pointer a = sym("a"), b = sym("b"), c = sym("c"), d = sym("d");
  EXPECT_EQ(g_list_0(sc, sc->nil), sc->nil);
  zv_pointer (*fixed[])(zv_scheme *, zv_pointer) = {g_list_1, g_list_2, g_list_3, g_list_4};
  zv_pointer all = keep(list({a, b, c, d}));
  for (int n = 1; n <= 4; n++) {
    // Each function receives all four elements and must use only the first n, so the length of the
    // result shows its arity.
    zv_pointer r = fixed[n - 1](sc, all);
    EXPECT_EQ(zv_list_length(sc, r), n);
    EXPECT_NE(r, all);
    EXPECT_EQ(car(r), a);
  }
  EXPECT_EQ(zv_list_length(sc, list_p_p(sc, a)), 1);
  zv_pointer r = list_p_ppp(sc, a, b, c);
  EXPECT_EQ(caddr(r), c);
  EXPECT_EQ(full_type(r), HEAP_PAIR_TYPE);
  EXPECT_EQ(cadr(list_p_pp(sc, a, b)), b);
}

TEST_F(Lists, ListChooserPicksTheFixedArityRecord) {
  zv_pointer f = sym("general");
  // The chooser hands back what is stored in the slot, so distinct symbols are enough to show
  // which slot it picked. With five arguments there is no fixed form, and f itself is returned.
  sc->list_0 = sym("l0");
  sc->list_4 = sym("l4");
  EXPECT_EQ(list_chooser(sc, f, 0, sc->nil, true), sc->list_0);
  EXPECT_EQ(list_chooser(sc, f, 4, sc->nil, true), sc->list_4);
  EXPECT_EQ(list_chooser(sc, f, 5, sc->nil, true), f);
}

TEST_F(Lists, CopyingLongAndDottedLists) {
  // a long list of distinct heap cells, copied under collection
  sc->w = make_list(sc, kLong, sc->nil);
  zv_int i = 0;
  // Each make_integer may collect, so the list stays reachable through sc->w while it is filled.
  // It is protected by keep before sc->w is cleared, which leaves no gap between the two.
  for (zv_pointer p = sc->w; is_pair(p); p = cdr(p)) set_car(p, make_integer(sc, 100000 + i++));
  zv_pointer src = keep(sc->w);
  sc->w = sc->nil;
  zv_pointer copy = keep(copy_proper_list(sc, src));
  // A full collection now would reclaim any part of the copy that was not properly reachable, and
  // the element checks after it would then fail.
  gc(sc);
  i = 0;
  zv_pointer q = src;
  for (zv_pointer p = copy; is_pair(p); p = cdr(p), q = cdr(q), i++) {
    ASSERT_NE(p, q);
    ASSERT_EQ(car(p), car(q));
    // Comparing the number as well as the identity catches a cell that both lists share but that
    // has been reused for something else.
    ASSERT_EQ(integer(car(p)), 100000 + i);
  }
  EXPECT_EQ(i, kLong);
  // The copier must leave these two fields empty, or they could keep a long list alive.
  EXPECT_EQ(sc->y, sc->nil);
  EXPECT_EQ(sc->u, sc->nil);

  zv_pointer abc = keep(list({sym("a"), sym("b")}, sym("c")));
  zv_pointer ab = copy_proper_list(sc, abc);
  // The dotted tail c is dropped: copying (a b . c) yields (a b). The argument-list variant below
  // raises a syntax error for the same input.
  EXPECT_EQ(zv_list_length(sc, ab), 2);
  EXPECT_EQ(copy_proper_list(sc, num(1)), sc->nil);

  zv_pointer args = keep(list({num(1), num(2), num(3)}));
  zv_pointer c2 = copy_proper_list_with_arglist_error(sc, args);
  EXPECT_EQ(zv_list_length(sc, c2), 3);
  EXPECT_NE(c2, args);
  EXPECT_EQ(copy_proper_list_with_arglist_error(sc, sc->nil), sc->nil);
  EXPECT_EQ(error_of([&] { copy_proper_list_with_arglist_error(sc, abc); }), sc->syntax_error_symbol);
  EXPECT_EQ(text(nth(sc->elist_2, 0)), "improper list of arguments: ~S");
  EXPECT_EQ(nth(sc->elist_2, 1), abc);
  EXPECT_EQ(error_of([&] { copy_proper_list_with_arglist_error(sc, num(3)); }), sc->syntax_error_symbol);
  EXPECT_EQ(text(nth(sc->elist_2, 0)), "stray dot?: ~S");
}

TEST_F(Lists, ListsFromC) {
  zv_pointer a = sym("a"), b = sym("b"), c = sym("c");
  zv_pointer l = zv_list(sc, 3, a, b, c);
  EXPECT_EQ(zv_list_length(sc, l), 3);
  EXPECT_EQ(caddr(l), c);
  EXPECT_EQ(zv_list(sc, 0), sc->nil);
  EXPECT_EQ(sc->w, sc->nil);
  // The count must agree with the position of the null terminator, which is cast so that the
  // variadic argument has the type zv_pointer.
  zv_pointer n = zv_list_nl(sc, 2, a, b, (zv_pointer) nullptr);
  EXPECT_EQ(zv_list_length(sc, n), 2);
  EXPECT_EQ(cadr(n), b);
  EXPECT_EQ(zv_list_nl(sc, 0, (zv_pointer) nullptr), sc->nil);
  EXPECT_EQ(error_of([&] { zv_list_nl(sc, 2, a, (zv_pointer) nullptr); }), sc->wrong_number_of_args_symbol);
  EXPECT_EQ(text(nth(sc->elist_2, 0)), "not enough arguments for zv_list_nl: ~S");
  EXPECT_EQ(car(nth(sc->elist_2, 1)), a);
  // The slot that was promised but not supplied shows up as () in the reported list.
  EXPECT_EQ(cadr(nth(sc->elist_2, 1)), sc->nil);
  EXPECT_EQ(error_of([&] { zv_list_nl(sc, 1, a, b, (zv_pointer) nullptr); }), sc->wrong_number_of_args_symbol);
  EXPECT_EQ(text(nth(sc->elist_2, 0)), "too many arguments for zv_list_nl: ~S");
  // with safety on, an invalid element is reported and kept
  sc->safety = 1;
  // Capturing has to start before zv_list is called, because the report is written to stderr
  // during that call. The position in the message counts from 1, so bad is #2.
  testing::internal::CaptureStderr();
  zv_cell free_cell{};  // a cell with the free type word: not a valid value
  zv_pointer bad = &free_cell;
  zv_pointer w = zv_list(sc, 2, a, bad);
  std::string out = testing::internal::GetCapturedStderr();
  EXPECT_NE(out.find("bad argument (#2) to zv_list: "), std::string::npos) << out;
  EXPECT_EQ(cadr(w), bad);
  sc->safety = 0;
}

TEST_F(Lists, InPlaceHelpers) {
  zv_pointer x = sym("x");
  zv_pointer term = keep(list({x}));
  zv_pointer l = keep(list({num(1), num(2), num(3)}));
  zv_pointer first = l;
  // The pairs of l are turned around and put in front of term: (1 2 3) with (x) becomes (3 2 1 x).
  // No new pairs are made for l, so its former first pair is now the one linked to term.
  zv_pointer r = reverse_in_place_unchecked(sc, term, l);
  EXPECT_EQ(zv_list_length(sc, r), 4);
  EXPECT_EQ(car(r), num(3));
  EXPECT_EQ(caddr(r), num(1));
  EXPECT_EQ(cdr(first), term);
  EXPECT_EQ(reverse_in_place_unchecked(sc, term, sc->nil), term);
  // longer than the four-pair unrolling, every length up to 9
  for (int n = 1; n <= 9; n++) {
    zv_pointer s = keep(sc->nil);
    for (int i = n; i >= 1; i--) s = cons(sc, num(i), s);
    keep(s);
    zv_pointer rev = proper_list_reverse_in_place(sc, s);
    int expect = n;
    for (zv_pointer p = rev; is_pair(p); p = cdr(p)) EXPECT_EQ(car(p), num(expect--));
    // Ending at 0 shows that exactly n elements were seen, so a lost pair cannot go unnoticed.
    EXPECT_EQ(expect, 0);
  }
  zv_pointer a = keep(list({num(1), num(2)}));
  zv_pointer b = keep(list({num(3)}));
  // The result is a itself, with its last cdr changed to point at b. An empty first list has no
  // pair to change, so b is returned.
  EXPECT_EQ(append_in_place(sc, a, b), a);
  EXPECT_EQ(cddr(a), b);
  EXPECT_EQ(append_in_place(sc, sc->nil, b), b);
}

// ---- append on lists ----

TEST_F(Lists, AppendOfLists) {
  zv_pointer one = keep(list({num(1)}));
  zv_pointer two = keep(list({num(2)}));
  EXPECT_EQ(g_list_append(sc, list({sc->nil, num(5)})), num(5));
  // The first list is copied, and a final argument that is no list becomes the dotted tail, giving
  // (1 . 2).
  zv_pointer r = g_list_append(sc, list({one, num(2)}));
  EXPECT_EQ(car(r), num(1));
  EXPECT_EQ(cdr(r), num(2));
  EXPECT_NE(r, one);
  r = g_list_append(sc, list({one, two}));
  EXPECT_EQ(cdr(r), two);  // the last argument is shared
  // The same list is passed twice: the earlier one is copied and only the last is shared, so the
  // result has three pairs and its cddr is two itself.
  r = g_list_append(sc, list({one, sc->nil, two, two}));
  EXPECT_EQ(zv_list_length(sc, r), 3);
  EXPECT_EQ(cddr(r), two);
  EXPECT_EQ(g_list_append(sc, sc->nil), sc->nil);
  EXPECT_EQ(g_list_append(sc, list({sc->nil, sc->nil})), sc->nil);
  EXPECT_EQ(sc->y, sc->nil);
}

TEST_F(Lists, AppendWithStringsCopiesTheSequence) {
  zv_pointer s = keep(make_string_with_length(sc, "ab", 2));
  zv_pointer one = keep(list({num(1)}));
  zv_pointer two = keep(list({num(2)}));
  zv_pointer r = keep(g_list_append(sc, list({one, s, two})));
  ASSERT_EQ(zv_list_length(sc, r), 4);
  // Characters come from a preallocated table, so they can be compared by address. The uint8_t
  // cast keeps the index from being negative where char is signed.
  EXPECT_EQ(cadr(r), &character_cells[uint8_t('a')]);
  EXPECT_EQ(caddr(r), &character_cells[uint8_t('b')]);
  EXPECT_NE(cdddr(r), two);  // a fresh copy of the last list
  EXPECT_EQ(car(cdddr(r)), num(2));
  r = g_list_append(sc, list({sc->nil, s, num(3)}));
  // The result is (#\\a #\\b . 3), and -2 means two pairs with a dotted end.
  EXPECT_EQ(zv_list_length(sc, r), -2);
  EXPECT_EQ(cddr(r), num(3));
  zv_pointer empty = keep(make_string_with_length(sc, "", 0));
  // An empty string adds no element, but its presence still causes the last list to be copied. In
  // the next call nothing at all precedes the last argument, and that argument is returned as it
  // is.
  r = g_list_append(sc, list({one, empty, two}));
  EXPECT_EQ(zv_list_length(sc, r), 2);
  EXPECT_NE(cdr(r), two);
  r = g_list_append(sc, list({sc->nil, empty, two}));
  EXPECT_EQ(r, two);
}

TEST_F(Lists, AppendErrorsNameTheArgument) {
  zv_pointer dotted = keep(list({num(1)}, num(2)));
  zv_pointer one = keep(list({num(1)}));
  zv_pointer three = keep(list({num(3)}));
  zv_pointer *before = sc->stack_end;
  EXPECT_EQ(error_of([&] { g_list_append(sc, list({dotted, three})); }), sc->wrong_type_arg_symbol);
  EXPECT_EQ(nth(sc->wrong_type_arg_info, 2), small_ints[1]);
  EXPECT_EQ(text(nth(sc->wrong_type_arg_info, 5)), "a proper list");
  // A non-list is allowed only as the last argument. In the middle it must be a sequence, and the
  // reported position is 2.
  EXPECT_EQ(error_of([&] { g_list_append(sc, list({one, num(2), three})); }), sc->wrong_type_arg_symbol);
  EXPECT_EQ(nth(sc->wrong_type_arg_info, 2), small_ints[2]);
  EXPECT_EQ(text(nth(sc->wrong_type_arg_info, 5)), "a sequence");
  zv_pointer cyc = circular(1, 3);
  EXPECT_EQ(error_of([&] { g_list_append(sc, list({one, cyc, three})); }), sc->wrong_type_arg_symbol);
  EXPECT_EQ(text(nth(sc->wrong_type_arg_info, 5)), "a proper list");
  // The partial result must be dropped from sc->y on the error path too.
  EXPECT_EQ(sc->y, sc->nil);
  sc->stack_end = before;  // error unwinding would cut the stack back
}

TEST_F(Lists, AppendKeepsItsPartialResultThroughCollections) {
  // many list arguments: the result grows across many collections
  zv_pointer args = sc->nil;
  for (int i = 0; i < 300; i++) args = cons(sc, list({num(i), num(i + 1)}), keep(args));
  // The leading () adds nothing, so the 300 lists of two elements give 600.
  args = keep(cons(sc, sc->nil, args));
  zv_pointer r = g_list_append(sc, args);
  EXPECT_EQ(zv_list_length(sc, r), 600);
  // A cell reclaimed while the result was still growing would probably no longer hold an integer,
  // so the type check exposes a lost partial result.
  for (zv_pointer p = r; is_pair(p); p = cdr(p)) ASSERT_EQ(type(car(p)), T_INTEGER);
}

// ---- C apply helpers ----

zv_pointer last_args[9];
int last_count;
// The apply helpers take plain function pointers with no context argument, so the callbacks leave
// what they received in last_args for the test to read. Entries beyond a callback's own arguments
// keep older values.
zv_pointer first_of_1(zv_pointer a) {
  last_args[0] = a;
  last_count = 1;
  return a;
}
zv_pointer both_of_2(zv_pointer a, zv_pointer b) {
  last_args[0] = a;
  last_args[1] = b;
  last_count = 2;
  return b;
}
zv_pointer three(zv_pointer a, zv_pointer b, zv_pointer c) {
  last_args[0] = a;
  last_args[1] = b;
  last_args[2] = c;
  last_count = 3;
  // Returning null lets the test show that the helper passes the result through unchanged.
  return nullptr;
}
zv_pointer nine(zv_pointer a, zv_pointer b, zv_pointer c, zv_pointer d, zv_pointer e, zv_pointer f, zv_pointer g,
                zv_pointer h, zv_pointer i) {
  zv_pointer all[] = {a, b, c, d, e, f, g, h, i};
  for (int k = 0; k < 9; k++) last_args[k] = all[k];
  last_count = 9;
  return i;
}

TEST_F(Lists, ApplyHelpersSpreadTheList) {
  zv_pointer a = sym("a"), b = sym("b"), c = sym("c");
  zv_pointer u = sc->undefined;
  EXPECT_EQ(zv_apply_2(sc, list({a, b, c}), both_of_2), b);
  EXPECT_EQ(last_args[0], a);
  EXPECT_EQ(last_args[1], b);
  EXPECT_EQ(zv_apply_1(sc, list({c}), first_of_1), c);
  EXPECT_EQ(zv_apply_3(sc, list({a, b, c}), three), nullptr);  // f's result, unconverted
  EXPECT_EQ(last_args[2], c);

  // The n forms fill missing arguments with #<undefined>, so an empty list still leads to a call
  // with two arguments. Surplus elements are ignored.
  EXPECT_EQ(zv_apply_n_2(sc, sc->nil, both_of_2), u);
  EXPECT_EQ(last_args[0], u);
  zv_apply_n_2(sc, list({num(1)}), both_of_2);
  EXPECT_EQ(last_args[0], num(1));
  EXPECT_EQ(last_args[1], u);
  zv_apply_n_2(sc, list({num(1), num(2), num(3)}), both_of_2);
  EXPECT_EQ(last_args[1], num(2));
  // A dotted tail is not an argument: (1 . 2) supplies only the 1, and the other two are
  // undefined.
  zv_apply_n_3(sc, list({num(1)}, num(2)), three);
  EXPECT_EQ(last_args[0], num(1));
  EXPECT_EQ(last_args[1], u);
  EXPECT_EQ(last_args[2], u);
}

TEST_F(Lists, FillingApplyHelpersStopAtTheirCount) {
  zv_pointer twelve = keep(sc->nil);
  for (int i = 12; i >= 1; i--) twelve = cons(sc, num(i), twelve);
  keep(twelve);
  EXPECT_EQ(zv_apply_n_9(sc, twelve, nine), num(9));
  for (int k = 0; k < 9; k++) EXPECT_EQ(last_args[k], num(k + 1));
  EXPECT_EQ(zv_apply_9(sc, twelve, nine), num(9));
  zv_pointer four = keep(list({num(1), num(2), num(3), num(4)}, num(5)));
  // nine returns its ninth argument, which is undefined here because the list has four elements;
  // its tail 5 is not counted as a fifth.
  EXPECT_EQ(zv_apply_n_9(sc, four, nine), sc->undefined);
  EXPECT_EQ(last_args[3], num(4));
  for (int k = 4; k < 9; k++) EXPECT_EQ(last_args[k], sc->undefined);
}

} // namespace

// ---- copy_any_list ----

// Every shape is copied pair for pair (cycle entry kept), and the source's
// flags, the multiple-values flag among them, are left as they were.
TEST_F(Lists, CopyAnyListKeepsTheShapeAndLeavesTheSourceFlagsAlone) {
  struct shape { int prefix, cycle; };
  for (shape s : {shape{0, 1}, shape{0, 5}, shape{1, 1}, shape{3, 4}, shape{7, 2}}) {
    zv_pointer src = circular(s.prefix, s.cycle);
    int i = 0;
    // The loop is bounded by the number of pairs because a circular list has no end to test for.
    // Distinct cars make a misplaced element visible.
    for (zv_pointer p = src; i < s.prefix + s.cycle; p = cdr(p), i++) {
      set_car(p, num(i));
      set_flag(p, T_VALUES);
    }
    zv_pointer copy = keep(copy_any_list(sc, src));
    zv_pointer p = src, q = copy, entry = nullptr;
    for (i = 0; i < s.prefix + s.cycle; i++, p = cdr(p), q = cdr(q)) {
      SCOPED_TRACE(i);
      EXPECT_NE(p, q);
      EXPECT_EQ(car(q), car(p));
      EXPECT_TRUE(has_flag(p, T_VALUES));
      // Remembers the copy's pair at the cycle entry. After prefix + cycle steps q must be back on
      // it: for {3, 4}, seven steps lead to pair 3 again. An entry in the wrong place or a longer
      // cycle would end elsewhere.
      if (i == s.prefix) entry = q;
    }
    EXPECT_EQ(q, entry) << "prefix " << s.prefix << " cycle " << s.cycle;
  }
  zv_pointer dotted = keep(list({num(1), num(2), num(3)}, num(4)));
  // Only the second pair is flagged, so the checks below can tell whether its flag was lost and
  // whether the first pair gained one.
  set_flag(cdr(dotted), T_VALUES);
  zv_pointer copy = copy_any_list(sc, dotted);
  EXPECT_EQ(car(cddr(copy)), car(cddr(dotted)));
  EXPECT_EQ(cdr(cddr(copy)), cdr(cddr(dotted)));
  EXPECT_NE(cdr(copy), cdr(dotted));
  EXPECT_TRUE(has_flag(cdr(dotted), T_VALUES));
  EXPECT_FALSE(has_flag(dotted, T_VALUES));
  EXPECT_EQ(cdr(copy_any_list(sc, keep(list({num(9)})))), sc->nil);
}
