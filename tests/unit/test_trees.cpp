// Tree functions: the cycle check and the tree built-ins, on small shapes, on
// long and deep inputs, on cyclic inputs, and against plain recursive
// definitions on random trees.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>

#include "core/gc.h"
#include "core/scheme.h"
#include "core/symbols.h"
#include "data/lists.h"
#include "data/numbers.h"
#include "data/strings.h"
#include "fixture.h"

namespace {

/* Sizes of the long and deep inputs; smaller in the stress build, which
 * collects every few allocations while they are built. */
#ifdef ZV_GC_STRESS
constexpr int kLong = 20000, kDeep = 20000;
#else
constexpr int kLong = 1000000, kDeep = 100000;
#endif

class Trees : public AllFieldsScheme {
protected:
  void SetUp() override {
    AllFieldsScheme::SetUp();
    set_flag(sc->quote_symbol, T_GLOBAL);
    zv_gc_on(sc, true);
  }
  void TearDown() override {
    free_tree_pointers(sc);
    BareScheme::TearDown();
  }
  zv_pointer keep(zv_pointer p) {
    zv_gc_protect(sc, p);
    return p;
  }
  zv_pointer sym(const char *name) { return make_symbol(sc, name); }
  zv_pointer quoted(zv_pointer x) { return list({sc->quote_symbol, x}); }
  static std::string text(zv_pointer s) {
    return std::string(s->object.string.svalue, size_t(s->object.string.length));
  }
  bool no_marks_left() {
    return sc->tree_pointers_top == 0;
  }
  /* ((((... x ...)))): x wrapped in depth one-element lists. */
  zv_pointer deep(int depth, zv_pointer x) {
    zv_pointer t = x;
    for (int i = 0; i < depth; i++) t = cons(sc, t, sc->nil);
    return keep(t);
  }
  zv_int count_of(zv_pointer x, zv_pointer tree) { return integer(g_tree_count(sc, list({x, tree}))); }
  zv_int count_of(zv_pointer x, zv_pointer tree, zv_int top) {
    return integer(g_tree_count(sc, list({x, tree, num(top)})));
  }
  bool memq(zv_pointer x, zv_pointer tree) { return g_tree_memq(sc, list({x, tree})) == sc->T; }
  zv_int leaves(zv_pointer tree) { return integer(g_tree_leaves(sc, list({tree}))); }
  bool set_memq(zv_pointer syms, zv_pointer tree) { return g_tree_set_memq(sc, list({syms, tree})) == sc->T; }
};

// ---- tree-cyclic? ----

TEST_F(Trees, CycleCheckOnSmallShapes) {
  zv_pointer a = sym("a");
  EXPECT_FALSE(tree_is_cyclic(sc, num(1)));
  EXPECT_FALSE(tree_is_cyclic(sc, keep(list({a, a, a}))));
  zv_pointer ring = keep(list({a, a, a}));
  set_cdr(cddr(ring), ring);
  EXPECT_TRUE(tree_is_cyclic(sc, ring));
  zv_pointer self = keep(list({a, a}));
  set_car(cdr(self), self);  // contains itself as an element
  EXPECT_TRUE(tree_is_cyclic(sc, self));
  zv_pointer shared = keep(list({a, list({a, a})}));
  zv_pointer twice = keep(list({shared, num(1), shared}));  // the same sublist twice
  EXPECT_FALSE(tree_is_cyclic(sc, twice));
  zv_pointer nested = keep(list({list({list({a})})}));
  set_cdr(caar(nested), nested);  // a cdr deep inside leads back to the root
  EXPECT_TRUE(tree_is_cyclic(sc, nested));
  // a cycle only inside a quote form in car position is not entered
  zv_pointer inner = keep(list({a}));
  set_cdr(inner, inner);
  EXPECT_FALSE(tree_is_cyclic(sc, keep(list({a, quoted(inner)}))));
  EXPECT_TRUE(tree_is_cyclic(sc, keep(list({a, list({a, inner})}))));
  EXPECT_EQ(g_tree_is_cyclic(sc, list({ring})), sc->T);
  EXPECT_EQ(g_tree_is_cyclic(sc, list({twice})), sc->F);
  EXPECT_EQ(g_tree_is_cyclic(sc, list({sc->nil})), sc->F);
  EXPECT_TRUE(no_marks_left());
  EXPECT_FALSE(has_flag(shared, T_TREE_COLLECTED));
  EXPECT_FALSE(has_flag(self, T_TREE_COLLECTED));
}

TEST_F(Trees, CycleCheckOnLongAndDeepTrees) {
  EXPECT_FALSE(tree_is_cyclic(sc, make_list(sc, 1000000, num(1))));
  zv_pointer nested = keep(make_list(sc, kLong, sc->nil));
  for (zv_pointer p = nested; is_pair(p); p = cdr(p)) set_car(p, list({num(1)}));
  EXPECT_FALSE(tree_is_cyclic(sc, nested));
  zv_pointer d = deep(kDeep, sym("x"));
  EXPECT_FALSE(tree_is_cyclic(sc, d));
  zv_pointer bottom = d;
  while (is_pair(car(bottom))) bottom = car(bottom);
  set_car(bottom, d);  // the deepest list holds the root
  EXPECT_TRUE(tree_is_cyclic(sc, d));
  EXPECT_TRUE(no_marks_left());
}

// ---- tree-leaves ----

TEST_F(Trees, LeavesOfSmallShapes) {
  zv_pointer a = sym("a"), b = sym("b");
  EXPECT_EQ(leaves(sc->nil), 0);
  EXPECT_EQ(leaves(num(7)), 1);
  EXPECT_EQ(leaves(keep(list({a, quoted(b)}))), 2);
  EXPECT_EQ(leaves(keep(list({a}, b))), 2);
  EXPECT_EQ(leaves(keep(list({sc->nil, sc->nil}))), 2);
  EXPECT_EQ(leaves(keep(quoted(list({a, b, a})))), 1);
  EXPECT_EQ(leaves(keep(list({a, list({b, list({a}, b)}), a}))), 5);
  EXPECT_EQ(tree_leaves_i_7p(sc, keep(list({a, b}))), 2);
  EXPECT_EQ(integer(tree_leaves_p_p(sc, a)), 1);
  EXPECT_EQ(tree_len(sc, keep(list({a, list({b})}))), 2);
}

TEST_F(Trees, WalksHandleLongAndDeepTrees) {
  zv_pointer x = sym("x");
  zv_pointer d = deep(kDeep, x);  // built first: the collections meanwhile stay small
  zv_pointer flat = keep(make_list(sc, 1000000, x));
  EXPECT_EQ(leaves(flat), 1000000);
  EXPECT_EQ(count_of(x, flat), 1000000);
  EXPECT_EQ(count_of(x, flat, 10), 10);
  EXPECT_TRUE(memq(x, flat));
  EXPECT_FALSE(memq(sym("y"), flat));
  EXPECT_TRUE(set_memq(keep(list({sym("y"), x})), flat));

  EXPECT_EQ(leaves(d), 1);
  EXPECT_EQ(count_of(x, d), 1);
  EXPECT_EQ(count_of(x, d, 1), 1);
  EXPECT_TRUE(memq(x, d));
  EXPECT_FALSE(memq(sym("y"), d));
  EXPECT_TRUE(set_memq(keep(list({x})), d));

  sc->safety = 1;  // the checked paths walk the same trees
  EXPECT_EQ(leaves(d), 1);
  EXPECT_EQ(count_of(x, flat), 1000000);
  EXPECT_TRUE(no_marks_left());
}

// ---- tree-memq ----

TEST_F(Trees, MemqSearchRules) {
  zv_pointer a = sym("a"), b = sym("b"), c = sym("c");
  zv_pointer big = num(100000);  // a heap integer: found by identity only
  EXPECT_TRUE(memq(b, keep(list({a}, b))));  // in a dotted tail
  EXPECT_FALSE(memq(b, keep(list({a, quoted(b)}))));
  EXPECT_FALSE(memq(b, keep(list({a, quoted(list({b}))}))));
  EXPECT_TRUE(memq(big, keep(list({a, quoted(big)}))));
  EXPECT_FALSE(memq(num(100000), keep(list({a, quoted(big)}))));
  zv_pointer t = keep(list({a, b}));
  EXPECT_TRUE(memq(t, t));
  EXPECT_TRUE(memq(a, a));
  EXPECT_FALSE(memq(a, b));
  // quote in the middle of a list is an ordinary element
  EXPECT_TRUE(memq(c, keep(list({a, sc->quote_symbol, c}))));
  EXPECT_TRUE(memq(sc->quote_symbol, keep(list({a, sc->quote_symbol}))));
  EXPECT_TRUE(memq(c, keep(list({a, list({b, list({c})})}))));
  // the whole tree a quote form
  EXPECT_FALSE(memq(a, keep(quoted(a))));
  EXPECT_TRUE(memq(big, keep(quoted(big))));
  EXPECT_TRUE(zv_tree_memq(sc, a, keep(list({b, a}))));
}

// ---- tree-set-memq ----

TEST_F(Trees, SetMemqSearchRules) {
  zv_pointer a = sym("a"), b = sym("b"), c = sym("c");
  zv_pointer tree = keep(list({a, list({b, quoted(c)})}));
  EXPECT_FALSE(set_memq(num(1), tree));
  EXPECT_FALSE(set_memq(sc->nil, tree));
  EXPECT_TRUE(set_memq(keep(list({num(1), c, b})), tree));  // non-symbols ignored
  EXPECT_FALSE(set_memq(keep(list({c, num(1)})), tree));  // c is quoted
  EXPECT_TRUE(set_memq(keep(list({c})), keep(list({a}, c))));  // a dotted tail
  EXPECT_TRUE(set_memq(keep(list({c})), c));
  EXPECT_FALSE(set_memq(keep(list({c})), keep(quoted(c))));
  EXPECT_FALSE(set_memq(keep(list({c})), num(3)));
  EXPECT_FALSE(set_memq(keep(list({a}, c)), keep(list({c}))));  // syms' dotted tail is not a member
  EXPECT_FALSE(set_memq(keep(list({a}, c)), keep(list({b}, c))));
  EXPECT_TRUE(tree_set_memq_b_7pp(sc, keep(list({b})), tree));
  EXPECT_EQ(tree_set_memq_p_pp(sc, keep(list({c})), tree), sc->F);
  // the symbol set stays filled after the call
  EXPECT_TRUE(tree_set_memq(sc, c));
  EXPECT_FALSE(tree_set_memq(sc, b));
  EXPECT_TRUE(pair_set_memq(sc, keep(list({num(1), c}))));
  EXPECT_EQ(g_tree_set_memq_1(sc, list({keep(list({a})), tree})), sc->T);
  EXPECT_EQ(g_tree_set_memq_1(sc, list({keep(list({c})), tree})), sc->F);
}

TEST_F(Trees, SetMemqChooserWantsALiteralListOfSymbols) {
  zv_pointer f = sym("general");
  sc->tree_set_memq_syms = sym("syms-variant");
  zv_pointer a = sym("a"), b = sym("b");
  auto call = [&](zv_pointer first) { return keep(list({sc->tree_set_memq_symbol, first, sym("x")})); };
  EXPECT_EQ(tree_set_memq_chooser(sc, f, 2, call(quoted(list({a, b}))), true), sc->tree_set_memq_syms);
  EXPECT_EQ(tree_set_memq_chooser(sc, f, 2, call(quoted(list({a}, b))), true), sc->tree_set_memq_syms);
  EXPECT_EQ(tree_set_memq_chooser(sc, f, 2, call(quoted(list({a, num(1)}))), true), f);
  EXPECT_EQ(tree_set_memq_chooser(sc, f, 2, call(quoted(a)), true), f);
  EXPECT_EQ(tree_set_memq_chooser(sc, f, 2, call(list({a, b})), true), f);
  zv_pointer ring = keep(list({a, b}));
  set_cdr(cdr(ring), ring);
  EXPECT_EQ(tree_set_memq_chooser(sc, f, 2, call(quoted(ring)), true), f);
  clear_flag(sc->quote_symbol, T_GLOBAL);  // quote rebound somewhere
  EXPECT_EQ(tree_set_memq_chooser(sc, f, 2, call(quoted(list({a, b}))), true), f);
  set_flag(sc->quote_symbol, T_GLOBAL);
}

// ---- tree-count ----

TEST_F(Trees, CountRules) {
  zv_pointer a = sym("a"), b = sym("b");
  EXPECT_EQ(count_of(a, a), 1);
  EXPECT_EQ(count_of(a, b), 0);
  EXPECT_EQ(count_of(a, keep(list({a, list({a, b}), quoted(a)}, a))), 3);
  // a quote symbol in the middle of a list hides the rest of it
  EXPECT_EQ(count_of(a, keep(list({a, sc->quote_symbol, a, a}))), 1);
  // ... but not when counting up to a maximum
  EXPECT_EQ(count_of(a, keep(list({a, sc->quote_symbol, a, a})), 10), 3);
  zv_pointer t = keep(list({a, a, a, a, a}));
  EXPECT_EQ(count_of(a, t, 3), 3);
  EXPECT_EQ(count_of(a, t, 100), 5);
  EXPECT_EQ(count_of(t, t), 1);
  // the max-count must be an integer, also when the tree is not a pair
  for (zv_pointer tree : {b, t}) {
    EXPECT_EQ(catch_zv_error(sc, [&] { g_tree_count(sc, list({a, tree, sym("x")})); }), sc->wrong_type_arg_symbol);
    EXPECT_EQ(text(cadr(sc->wrong_type_arg_info)), "tree-count");
    EXPECT_EQ(caddr(sc->wrong_type_arg_info), small_ints[3]);
  }
  EXPECT_EQ(tree_count(sc, a, t, 10), 15);
  EXPECT_EQ(tree_count_at_least(sc, a, t, 0, 2), 2);
}

// ---- cyclic trees ----

TEST_F(Trees, CyclicTreesRaiseTheirErrors) {
  zv_pointer a = sym("a");
  zv_pointer cdr_ring = keep(list({a, a}));
  set_cdr(cdr(cdr_ring), cdr_ring);
  zv_pointer car_ring = keep(list({a, list({a})}));
  set_car(cadr(car_ring), car_ring);
  const char *messages[] = {"tree-leaves: tree is cyclic: ~S", "tree-memq: tree is cyclic: ~S",
                            "tree-set-memq: tree is cyclic: ~S", "tree-count: tree is cyclic: ~S",
                            "tree-count: tree is cyclic: ~S"};
  zv_pointer zz = sym("zz");
  zv_pointer zz_list = keep(list({zz}));
  auto call = [&](int k, zv_pointer t) {
    switch (k) {
    case 0: g_tree_leaves(sc, list({t})); break;
    case 1: g_tree_memq(sc, list({zz, t})); break;
    case 2: g_tree_set_memq(sc, list({zz_list, t})); break;
    case 3: g_tree_count(sc, list({zz, t})); break;
    default: g_tree_count(sc, list({zz, t, num(1000)})); break;
    }
  };
  // checked up front with safety 1; found by the walk itself with safety 0
  for (zv_int safety : {1, 0})
    for (zv_pointer tree : {cdr_ring, car_ring})
      for (int k = 0; k < 5; k++) {
        SCOPED_TRACE(std::string(messages[k]) + " safety " + std::to_string(safety));
        sc->safety = safety;
        EXPECT_EQ(catch_zv_error(sc, [&] { call(k, tree); }), sc->wrong_type_arg_symbol);
        EXPECT_EQ(text(car(sc->elist_2)), messages[k]);
        EXPECT_EQ(cadr(sc->elist_2), tree);
        EXPECT_TRUE(no_marks_left());
      }
  sc->safety = 1;
  EXPECT_EQ(catch_zv_error(sc, [&] { g_tree_set_memq(sc, list({cdr_ring, a})); }), sc->wrong_type_arg_symbol);
  EXPECT_EQ(text(car(sc->elist_2)), "tree-set-memq: symbol list is cyclic: ~S");
  // with safety 0 a cyclic symbol list is read once around
  sc->safety = 0;
  zv_pointer b = sym("b");
  zv_pointer syms = keep(list({sym("q"), b}));
  set_cdr(cdr(syms), syms);
  EXPECT_TRUE(set_memq(syms, keep(list({a, b}))));
  // a find before the check is due needs no check
  EXPECT_TRUE(memq(a, cdr_ring));
  EXPECT_EQ(count_of(a, cdr_ring, 3), 3);
  EXPECT_EQ(g_tree_is_cyclic(sc, list({car_ring})), sc->T);
}

// ---- against the recursive definitions ----

struct Reference {
  zv_scheme *sc;
  bool is_quote(zv_pointer p) { return is_pair(p) && car(p) == sc->quote_symbol; }
  zv_int len(zv_pointer p) {
    if (p == sc->nil) return 0;
    if (!is_pair(p) || is_quote(p)) return 1;
    zv_int n = 0;
    for (; is_pair(p); p = cdr(p)) n += (is_pair(car(p)) && !is_quote(car(p))) ? len(car(p)) : 1;
    return n + (p != sc->nil);
  }
  zv_int count(zv_pointer x, zv_pointer p, zv_int n) {
    if (p == x) return n + 1;
    if (!is_pair(p) || is_quote(p)) return n;
    return count(x, cdr(p), count(x, car(p), n));
  }
  zv_int at_least(zv_pointer x, zv_pointer p, zv_int n, zv_int top) {
    if (p == x) return n + 1;
    if (!is_pair(p) || is_quote(p)) return n;
    for (;;) {
      n = at_least(x, car(p), n, top);
      if (n >= top) return n;
      p = cdr(p);
      if (p == x) return n + 1;
      if (!is_pair(p)) return n;
    }
  }
  bool memq_1(zv_pointer sym, zv_pointer t) {
    if (is_quote(t)) return !is_pair(sym) && !is_symbol(sym) && is_pair(cdr(t)) && cadr(t) == sym;
    for (zv_pointer p = t;;) {
      if (car(p) == sym) return true;
      if (is_pair(car(p)) && memq_1(sym, car(p))) return true;
      p = cdr(p);
      if (p == sym) return true;
      if (!is_pair(p)) return false;
    }
  }
  bool memq(zv_pointer sym, zv_pointer t) { return sym == t || (is_pair(t) && memq_1(sym, t)); }
};

TEST_F(Trees, WalksAgreeWithTheRecursiveDefinitionsOnRandomTrees) {
  zv_pointer atoms[] = {sym("a"), sym("b"), sc->quote_symbol, sc->nil, num(1), num(12345)};
  uint64_t seed = 12345;
  auto next = [&](uint64_t n) {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    return (seed >> 33) % n;
  };
  // random trees: lists of atoms and sublists, some dotted, some shared
  std::function<zv_pointer(int)> make = [&](int depth) -> zv_pointer {
    if (depth == 0 || next(4) == 0) return atoms[next(6)];
    int n = int(next(5));
    zv_pointer tail = next(5) == 0 ? atoms[next(6)] : sc->nil;
    zv_pointer r = keep(tail);
    for (int i = 0; i < n; i++) r = keep(cons(sc, make(depth - 1), r));
    return r;
  };
  Reference ref{sc};
  for (int round = 0; round < 400; round++) {
    zv_pointer t = make(5);
    zv_pointer x = (next(3) == 0 && is_pair(t) && is_pair(car(t))) ? car(t) : atoms[next(6)];
    zv_int top = zv_int(next(6)) - 1;
    SCOPED_TRACE(round);
    EXPECT_EQ(tree_len(sc, t), ref.len(t));
    EXPECT_EQ(tree_count(sc, x, t, 0), ref.count(x, t, 0));
    EXPECT_EQ(tree_count_at_least(sc, x, t, 0, top), ref.at_least(x, t, 0, top));
    EXPECT_EQ(zv_tree_memq(sc, x, t), ref.memq(x, t));
    EXPECT_FALSE(tree_is_cyclic(sc, t));
  }
}

} // namespace
