/* Lets and slots: let ids, binding and lookup through nested lets with the
 * symbol cache, the rootlet, top-level definitions and constants, the slot
 * setters of the C interface, defined? and symbol->value, and method
 * dispatch on open lets. */
#include <gtest/gtest.h>

#include <initializer_list>
#include <string.h>
#include <utility>

#include "core/c_function_record.h"
#include "core/gc.h"
#include "core/heap.h"
#include "core/lets.h"
#include "core/opcodes.h"
#include "core/stacks.h"
#include "core/symbols.h"
#include "data/lists.h"
#include "data/strings.h"
#include "eval/forms.h"
#include "fixture.h"
#include "optimizer/sites/choosers.h"

namespace {

/* A bare interpreter with its symbol fields interned and a rootlet. */
class Lets : public LetScheme {
protected:
  zv_pointer sym(const char *name) { return make_symbol(sc, name); }
  /* A C function cell running f (no C-function record). */
  zv_pointer c_function(zv_function f) {
    zv_pointer p = new_cell(sc, T_C_FUNCTION);
    p->object.fnc.c_proc = nullptr;
    p->object.fnc.ff = f;
    p->object.fnc.required_args = p->object.fnc.optional_args = 0;
    p->object.fnc.all_args = MAX_ARITY; /* any number of arguments */
    return p;
  }
  /* A new let over outer binding the names, each marked local first as the
   * binding forms' checkers do. */
  zv_pointer let_of(zv_pointer outer, std::initializer_list<std::pair<const char *, zv_pointer>> bindings) {
    zv_pointer e = make_let(sc, outer);
    for (auto &b : bindings) add_slot_checked_with_id(sc, e, sym(b.first), b.second);
    return e;
  }
  /* The error-data list of the last error: the scratch list it was raised with. */
  zv_pointer info_arg(zv_pointer info, int n) {
    for (int i = 0; i < n; i++) info = cdr(info);
    return car(info);
  }
  static zv_int ival(zv_pointer p) { return p->object.number.integer_value; }
};

/* ---- let ids ---- */

TEST_F(Lets, LetIdsStartAtOneAndOnlyGrow) {
  zv_pointer a = make_let(sc, sc->nil);
  EXPECT_EQ(let_id(a), 1);
  zv_pointer b = make_let_slowly(sc, a);
  zv_pointer c = make_let_with_slot(sc, b, sym("x"), num(1));
  zv_pointer d = reuse_as_let(sc, new_cell(sc, T_PAIR), c);
  EXPECT_LT(let_id(a), let_id(b));
  EXPECT_LT(let_id(b), let_id(c));
  EXPECT_LT(let_id(c), let_id(d));
  EXPECT_EQ(let_outlet(d), c);
  update_let_with_slot(sc, c, num(2));
  EXPECT_EQ(let_id(c), sc->let_number);
  EXPECT_GT(let_id(c), let_id(d));
  EXPECT_EQ(let_id(sc->nil), -1); /* () reads as the outermost let */
}

/* make_simple_let takes its id when it is made: a let made while its values
 * are computed must not share it, or lookup in the simple let finds the
 * other let's binding. */
TEST_F(Lets, SimpleLetIdIsUniqueWhileItsValuesAreComputed) {
  zv_pointer a = sym("a"), b = sym("b");
  mark_symbol_local(sc, a);
  mark_symbol_local(sc, b);
  zv_pointer s = make_simple_let(sc);
  EXPECT_EQ(let_id(s), sc->let_number);
  add_slot_unchecked(sc, s, a, num(1), uint64_t(let_id(s)));
  /* computing b's value calls a function whose let binds a as well */
  zv_pointer call = make_let_with_slot(sc, sc->nil, a, num(99));
  EXPECT_NE(let_id(call), let_id(s));
  add_slot_unchecked(sc, s, b, num(2), uint64_t(let_id(s)));
  sc->curlet = s;
  EXPECT_EQ(ival(lookup(sc, a)), 1);
  EXPECT_EQ(ival(lookup(sc, b)), 2);
  EXPECT_EQ(ival(lookup_from(sc, a, call)), 99);
}

/* ---- binding and lookup ---- */

TEST_F(Lets, ShadowingAndTheBindingCache) {
  zv_pointer x = sym("x");
  mark_symbol_local(sc, x);
  zv_pointer outer = make_let_with_slot(sc, sc->nil, x, num(1));
  zv_pointer outer_x = let_slots(outer);
  zv_pointer inner = make_let_with_slot(sc, outer, x, num(2));
  /* the cache names the newest binding */
  EXPECT_EQ(symbol_id(x), let_id(inner));
  EXPECT_EQ(local_slot(x), let_slots(inner));
  EXPECT_EQ(ival(lookup_from(sc, x, inner)), 2);
  /* seen from the outer let the cache is stale and the walk finds the outer binding */
  EXPECT_EQ(ival(lookup_from(sc, x, outer)), 1);
  /* lets made after the binding are skipped by id, outlets included */
  zv_pointer later = make_let(sc, inner);
  zv_pointer later2 = make_let(sc, later);
  EXPECT_EQ(ival(lookup_from(sc, x, later2)), 2);
  /* a binding added to the older let does not move the cache off the newer one */
  zv_pointer y = sym("y");
  zv_pointer newer_y = let_of(sc->nil, {{"y", num(7)}});
  add_slot_checked_with_id(sc, outer, y, num(5));
  EXPECT_EQ(symbol_id(y), let_id(newer_y));
  EXPECT_TRUE(has_flag(y, T_LOCAL));
  EXPECT_EQ(ival(lookup_from(sc, y, later2)), 5);
  EXPECT_EQ(ival(lookup_from(sc, y, newer_y)), 7);
  /* only the let itself is searched by symbol_to_local_slot */
  EXPECT_EQ(symbol_to_local_slot(sc, x, later), sc->undefined);
  EXPECT_EQ(symbol_to_local_slot(sc, x, outer), outer_x);
}

TEST_F(Lets, UnboundSymbolsAreReportedByEachInterface) {
  zv_pointer u = sym("nowhere");
  zv_pointer e = let_of(sc->nil, {{"other", num(1)}});
  sc->curlet = e;
  EXPECT_EQ(lookup_from(sc, u, e), nullptr);
  EXPECT_EQ(lookup_slot_from(u, e), sc->undefined);
  EXPECT_EQ(zv_slot(sc, u), sc->undefined);
  EXPECT_EQ(zv_symbol_value(sc, u), sc->undefined);
  EXPECT_EQ(zv_symbol_set_value(sc, u, num(3)), num(3));
  EXPECT_EQ(zv_symbol_value(sc, u), sc->undefined);
  EXPECT_EQ(zv_symbol_local_value(sc, u, e), sc->undefined);
}

TEST_F(Lets, CSetAndReadThroughSlots) {
  zv_pointer x = sym("x");
  mark_symbol_local(sc, x);
  zv_pointer e = make_let_with_slot(sc, sc->nil, x, num(1));
  sc->curlet = e;
  zv_pointer slot = zv_slot(sc, x);
  ASSERT_TRUE(is_slot(slot));
  EXPECT_EQ(zv_slot_set_value(sc, slot, num(4)), num(4));
  EXPECT_EQ(zv_slot_value(slot), num(4));
  EXPECT_EQ(zv_symbol_set_value(sc, x, num(6)), num(6));
  EXPECT_EQ(zv_symbol_value(sc, x), num(6));
  /* from the rootlet or a non-let, local bindings are not seen */
  zv_define_variable(sc, "x", num(100));
  EXPECT_EQ(zv_symbol_local_value(sc, x, sc->rootlet), num(100));
  EXPECT_EQ(zv_symbol_local_value(sc, x, e), num(6));
  EXPECT_EQ(zv_symbol_local_value(sc, x, num(0)), num(6)); /* starts from curlet */
}

/* zv_slot_set_real_value writes in place only into a mutable heap real;
 * shared constants and non-reals are replaced, never overwritten. */
TEST_F(Lets, SlotSetRealValueNeverWritesIntoSharedCells) {
  zv_pointer x = sym("x");
  mark_symbol_local(sc, x);
  zv_pointer r = zv_make_real(sc, 1.5);
  zv_pointer e = make_let_with_slot(sc, sc->nil, x, r);
  zv_pointer holder = list({r});
  zv_slot_set_real_value(sc, let_slots(e), 2.5);
  EXPECT_EQ(slot_value(let_slots(e)), r);
  EXPECT_EQ(car(holder)->object.number.real_value, 2.5);

  zv_pointer three = num(3); /* the process-wide small integer */
  slot_set_value(let_slots(e), three);
  zv_slot_set_real_value(sc, let_slots(e), 7.0);
  EXPECT_EQ(type(three), T_INTEGER);
  EXPECT_EQ(ival(three), 3);
  EXPECT_EQ(type(slot_value(let_slots(e))), T_REAL);
  EXPECT_EQ(slot_value(let_slots(e))->object.number.real_value, 7.0);

  zv_pointer literal = alloc_pointer(sc); /* a permanent immutable real, as in code */
  set_full_type(literal, T_REAL | T_IMMUTABLE | T_UNHEAP);
  literal->object.number.real_value = 0.25;
  slot_set_value(let_slots(e), literal);
  zv_slot_set_real_value(sc, let_slots(e), 9.0);
  EXPECT_EQ(literal->object.number.real_value, 0.25);
  EXPECT_EQ(slot_value(let_slots(e))->object.number.real_value, 9.0);
}

TEST_F(Lets, RefreshedAndReactivatedLetsRepointTheirSymbols) {
  zv_pointer a = sym("a"), b = sym("b");
  mark_symbol_local(sc, a);
  mark_symbol_local(sc, b);
  zv_pointer e = make_let_with_two_slots(sc, sc->nil, a, num(1), b, num(2));
  EXPECT_EQ(slot_symbol(let_slots(e)), a); /* argument order */
  make_let_with_slot(sc, e, a, num(50));   /* a newer binding of a */
  uint32_t ctr = symbol_ctr(a);
  update_let_with_two_slots(sc, e, num(10), num(20));
  EXPECT_EQ(symbol_id(a), let_id(e));
  EXPECT_EQ(symbol_ctr(a), ctr); /* refreshing does not count bindings */
  EXPECT_EQ(ival(lookup_from(sc, a, e)), 10);
  EXPECT_EQ(ival(lookup_from(sc, b, e)), 20);

  make_let_with_slot(sc, e, a, num(60));
  let_set_id(e, next_let_id(sc));
  update_symbol_ids(sc, e);
  EXPECT_EQ(local_slot(a), let_slots(e));
  EXPECT_EQ(symbol_id(a), let_id(e));
}

TEST_F(Lets, CallLetsBindTheClosureParametersInOrder) {
  zv_pointer a = sym("pa"), b = sym("pb"), c = sym("pc"), d = sym("pd");
  zv_pointer home = make_let(sc, sc->nil);
  sc->curlet = home;
  zv_pointer f = make_closure(sc, list({a, b, c, d}), list({a}), T_CLOSURE, 4);
  make_let_with_four_slots(sc, f, num(1), num(2), num(3), num(4));
  zv_pointer e = sc->curlet;
  EXPECT_EQ(let_outlet(e), home);
  zv_pointer y = let_slots(e);
  for (zv_pointer s : {a, b, c, d}) {
    ASSERT_NE(y, nullptr);
    EXPECT_EQ(slot_symbol(y), s);
    EXPECT_EQ(local_slot(s), y);
    EXPECT_EQ(symbol_id(s), let_id(e));
    y = next_slot(y);
  }
  EXPECT_EQ(y, nullptr);
  make_let_with_three_slots(sc, f, num(5), num(6), num(7));
  EXPECT_EQ(let_length(sc, sc->curlet), 3);
  EXPECT_EQ(lookup(sc, c), num(7));
  EXPECT_EQ(lookup(sc, d), nullptr); /* the first call let is not an outlet of the second */
}

TEST_F(Lets, SlotConstructorsKeepTheirOrderAndCacheRules) {
  zv_pointer e = make_let(sc, sc->nil);
  zv_pointer p = sym("p"), q = sym("q"), r = sym("r");
  zv_pointer first = add_slot_checked(sc, e, p, num(1));
  EXPECT_FALSE(has_flag(p, T_LOCAL)); /* the checked form does not mark */
  EXPECT_EQ(local_slot(p), first);
  zv_pointer last = add_slot_at_end(sc, uint64_t(let_id(e)), first, q, num(2));
  EXPECT_EQ(next_slot(first), last);
  EXPECT_EQ(next_slot(last), nullptr);
  add_slot_at_end_no_local(sc, last, r, num(3));
  EXPECT_EQ(symbol_id(r), 0);
  EXPECT_EQ(let_length(sc, e), 3);
  add_slot_unchecked_no_local(sc, e, r, num(4));
  EXPECT_TRUE(has_flag(r, T_LOCAL));
  EXPECT_EQ(symbol_id(r), 0);
  EXPECT_EQ(slot_symbol(let_slots(e)), r); /* at the front */

  zv_pointer perm = make_permanent_let(sc, list({list({p, num(0)}), list({q, num(0)})}));
  EXPECT_TRUE(is_unheap(perm));
  EXPECT_EQ(slot_symbol(let_slots(perm)), p);
  EXPECT_EQ(slot_value(let_slots(perm)), sc->F);
  EXPECT_EQ(local_slot(q), next_slot(let_slots(perm)));
  EXPECT_EQ(let_outlet(perm), sc->curlet);
}

/* ---- the rootlet and top-level definitions ---- */

TEST_F(Lets, TopLevelDefinitionAndRedefinition) {
  zv_pointer s = zv_define_variable(sc, "top", num(1));
  zv_pointer slot = global_slot(s);
  ASSERT_TRUE(is_slot(slot));
  EXPECT_TRUE(is_unheap(slot));
  EXPECT_TRUE(slot_in_rootlet(slot));
  EXPECT_EQ(rootlet_elements(sc)[sc->rootlet_entries - 1], slot);
  EXPECT_TRUE(has_flag(s, T_GLOBAL));
  EXPECT_EQ(local_slot(s), slot);
  EXPECT_EQ(builtin_slot(s) != sc->undefined, true); /* a permanent first value */
  zv_int entries = sc->rootlet_entries;
  zv_define(sc, sc->nil, s, num(2));
  zv_make_slot(sc, sc->rootlet, s, num(3));
  EXPECT_EQ(global_slot(s), slot);
  EXPECT_EQ(sc->rootlet_entries, entries);
  EXPECT_EQ(zv_symbol_value(sc, s), num(3));
  EXPECT_EQ(slot_value(builtin_slot(s)), num(1));
  EXPECT_TRUE(zv_is_defined(sc, "top"));

  /* a symbol bound locally before never becomes global */
  zv_pointer l = sym("was-local");
  mark_symbol_local(sc, l);
  zv_make_slot(sc, sc->nil, l, num(4));
  EXPECT_FALSE(has_flag(l, T_GLOBAL));
  /* a heap value gets no builtin slot */
  zv_pointer h = zv_define_variable(sc, "heap-valued", zv_make_real(sc, 1.0));
  EXPECT_EQ(builtin_slot(h), sc->undefined);

  /* a let binds locally and leaves the global binding alone */
  zv_pointer e = make_let(sc, sc->nil);
  zv_pointer local = zv_make_slot(sc, e, s, num(9));
  EXPECT_EQ(let_slots(e), local);
  EXPECT_EQ(global_slot(s), slot);
  EXPECT_EQ(zv_symbol_local_value(sc, s, e), num(9));
}

/* The redefinition hook runs before a changed global value is stored, and
 * not for an unchanged value or a local slot. Running its functions takes
 * the evaluator, whose absence is itself reported as an error here, so the
 * test sees whether it ran and what was visible when it did. */
TEST_F(Lets, RedefinitionHookRunsOnlyForChangedGlobalValues) {
  zv_pointer g = zv_define_variable(sc, "hooked", num(1));
  zv_define(sc, sc->nil, g, num(2)); /* no hook yet: a plain store */
  EXPECT_EQ(zv_symbol_value(sc, g), num(2));

  zv_pointer hook_let = make_let(sc, sc->nil);
  add_slot_checked_with_id(sc, hook_let, sc->body_symbol, sc->nil);
  sc->curlet = hook_let;
  sc->rootlet_redefinition_hook = make_closure(sc, list({sc->name_symbol, sc->value_symbol}), list({sc->nil}),
                                               T_CLOSURE, 2);
  sc->curlet = sc->nil;
  EXPECT_FALSE(rootlet_redefinition_hook_is_active(sc)); /* no functions */
  zv_define(sc, sc->nil, g, num(3));
  EXPECT_EQ(zv_symbol_value(sc, g), num(3));

  slot_set_value(let_slots(hook_let), list({sym("some-function")}));
  ASSERT_TRUE(rootlet_redefinition_hook_is_active(sc));
  EXPECT_EQ(catch_zv_error(sc, [&] { zv_define(sc, sc->nil, g, num(3)); }), nullptr); /* unchanged */
  /* a changed value calls the hook through the evaluator: tests/scheme/startup_source.scm */
  zv_pointer e = let_of(sc->nil, {{"hooked", num(1)}});
  EXPECT_EQ(catch_zv_error(sc, [&] { zv_define(sc, e, g, num(5)); }), nullptr);
}

TEST_F(Lets, IsDefinedNeverInternsAName) {
  EXPECT_FALSE(zv_is_defined(sc, "never-interned-name"));
  EXPECT_EQ(zv_symbol_table_find_name(sc, "never-interned-name"), nullptr);
  sym("interned-but-unbound");
  EXPECT_FALSE(zv_is_defined(sc, "interned-but-unbound"));
}

TEST_F(Lets, RootletDoublesWhenItFills) {
  char name[32];
  for (int i = 0; i < INITIAL_ROOTLET_SIZE - 1; i++) {
    snprintf(name, sizeof(name), "g%d", i);
    zv_define_variable(sc, name, num(i));
  }
  EXPECT_EQ(rootlet_size(sc), INITIAL_ROOTLET_SIZE);
  zv_define_variable(sc, "the-last", num(0));
  EXPECT_EQ(sc->rootlet_entries, INITIAL_ROOTLET_SIZE);
  EXPECT_EQ(rootlet_size(sc), 2 * INITIAL_ROOTLET_SIZE);
  for (zv_int i = sc->rootlet_entries; i < rootlet_size(sc); i++) ASSERT_EQ(rootlet_elements(sc)[i], sc->nil);
  EXPECT_EQ(let_length(sc, sc->rootlet), INITIAL_ROOTLET_SIZE);
  EXPECT_EQ(zv_symbol_value(sc, sym("g17")), num(17));
}

TEST_F(Lets, GlobalValuesAreKeptByTheCollector) {
  zv_pointer v = zv_make_real(sc, 4.5);
  zv_define_variable(sc, "kept", v);
  sc->gc_off = false;
  sc->previous_free_heap_top = sc->free_heap_top; /* no recent-cell window */
  gc(sc);
  EXPECT_EQ(type(v), T_REAL);
  EXPECT_EQ(zv_symbol_value(sc, sym("kept")), v);
}

/* Lets built while the collector runs keep every binding reachable from
 * curlet; the values are fresh heap cells. */
TEST_F(Lets, LetChainsSurviveCollectionsWhileTheyAreBuilt) {
  const int n = 3000;
  zv_pointer names[8];
  for (int i = 0; i < 8; i++) {
    char name[8];
    snprintf(name, sizeof(name), "v%d", i);
    names[i] = sym(name);
    mark_symbol_local(sc, names[i]);
  }
  sc->gc_off = false;
  for (int i = 0; i < n; i++) {
    zv_pointer e = make_let_with_slot(sc, sc->curlet, names[i % 8], zv_make_real(sc, i));
    sc->curlet = e;
    add_slot_checked_with_id(sc, e, names[(i + 3) % 8], zv_make_real(sc, -i));
    if (i % 500 == 0) {
      sc->previous_free_heap_top = sc->free_heap_top;
      gc(sc);
    }
  }
  sc->previous_free_heap_top = sc->free_heap_top;
  gc(sc);
  sc->gc_off = true;
  /* the newest let binds names[(n-1)%8] and names[(n+2)%8] */
  EXPECT_EQ(lookup(sc, names[(n - 1) % 8])->object.number.real_value, n - 1);
  EXPECT_EQ(lookup(sc, names[(n + 2) % 8])->object.number.real_value, -(n - 1));
  EXPECT_EQ(lookup_from(sc, names[(n - 2) % 8], let_outlet(sc->curlet))->object.number.real_value, n - 2);
  int lets = 0;
  for (zv_pointer e = sc->curlet; is_let(e); e = let_outlet(e), lets++)
    for (zv_pointer y = let_slots(e); y; y = next_slot(y)) ASSERT_EQ(type(slot_value(y)), T_REAL);
  EXPECT_EQ(lets, n);
}

TEST_F(Lets, ConstantsAndTheirErrors) {
  zv_pointer c = zv_define_constant(sc, "konst", num(1));
  EXPECT_TRUE(is_immutable(c));
  EXPECT_TRUE(has_flag(c, T_POSSIBLY_CONSTANT));
  zv_pointer slot = global_slot(c);
  EXPECT_TRUE(is_immutable(slot));
  /* guarded assignment refuses, naming let-set! and the symbol */
  EXPECT_EQ(catch_zv_error(sc, [&] { checked_slot_set_value(sc, slot, num(2)); }), sc->immutable_error_symbol);
  EXPECT_EQ(info_arg(sc->elist_3, 1), sc->let_set_symbol);
  EXPECT_EQ(info_arg(sc->elist_3, 2), c);
  EXPECT_EQ(slot_value(slot), num(1));
  /* the definition operations do not consult the flag */
  zv_define(sc, sc->nil, c, num(3));
  EXPECT_EQ(slot_value(slot), num(3));
  EXPECT_EQ(zv_define_constant_with_documentation(sc, "doc-konst", num(5), "five"), num(5));
  zv_pointer d = zv_define_variable_with_documentation(sc, "doc-var", num(6), "six");
  EXPECT_EQ(d, sym("doc-var"));
  EXPECT_STREQ(symbol_help(d), "six");
  EXPECT_TRUE(has_flag(symbol_name_cell(d), T_DOCUMENTED));
  /* a keyword's documentation word holds its plain symbol and stays so */
  zv_pointer k = zv_define_variable_with_documentation(sc, ":kw", num(1), "no");
  EXPECT_EQ(keyword_symbol(k), sym("kw"));
}

TEST_F(Lets, ImmutableRootletRefusesNewDefinitionsOnly) {
  zv_pointer old = zv_define_variable(sc, "old", num(1));
  set_immutable(sc->rootlet);
  zv_pointer fresh = sym("fresh");
  EXPECT_EQ(catch_zv_error(sc, [&] { zv_define(sc, sc->nil, fresh, num(1)); }), sc->immutable_error_symbol);
  EXPECT_EQ(info_arg(sc->elist_2, 1), fresh);
  EXPECT_EQ(global_slot(fresh), sc->undefined);
  EXPECT_EQ(catch_zv_error(sc, [&] { zv_define(sc, sc->nil, old, num(2)); }), nullptr);
  EXPECT_EQ(zv_symbol_value(sc, old), num(2));
}

/* ---- defined? and symbol->value ---- */

TEST_F(Lets, DefinedInItsForms) {
  zv_define_variable(sc, "gdef", num(1));
  zv_pointer g = sym("gdef"), x = sym("xdef"), u = sym("udef");
  zv_pointer e = let_of(sc->nil, {{"xdef", num(1)}});
  zv_pointer inner = make_let(sc, e);
  sc->curlet = inner;
  struct Case {
    zv_pointer args;
    zv_pointer expected;
  } cases[] = {
      {list({g}), sc->T},
      {list({x}), sc->T},
      {list({u}), sc->F},
      {list({x, e}), sc->T},
      {list({x, inner}), sc->F}, /* outlets are not searched */
      {list({g, inner}), sc->T},
      {list({g, inner, sc->T}), sc->F},
      {list({g, inner, sc->F}), sc->T},
      {list({g, sc->rootlet}), sc->T},
      {list({g, sc->rootlet, sc->T}), sc->F},
      {list({x, sc->rootlet}), sc->F},
  };
  for (auto &c : cases) EXPECT_EQ(g_is_defined(sc, c.args), c.expected);
  EXPECT_TRUE(is_defined_b_7p(sc, x));
  EXPECT_FALSE(is_defined_b_7pp(sc, x, inner));

  zv_pointer args = nullptr;
  args = list({num(3)});
  EXPECT_EQ(catch_zv_error(sc, [&] { g_is_defined(sc, args); }), sc->wrong_type_arg_symbol);
  args = list({x, num(3)});
  EXPECT_EQ(catch_zv_error(sc, [&] { g_is_defined(sc, args); }), sc->wrong_type_arg_symbol);
  EXPECT_EQ(ival(info_arg(sc->wrong_type_arg_info, 2)), 2);
  EXPECT_EQ(info_arg(sc->wrong_type_arg_info, 5), a_let_string);
  args = list({x, sc->rootlet, num(3)});
  EXPECT_EQ(catch_zv_error(sc, [&] { g_is_defined(sc, args); }), sc->wrong_type_arg_symbol);
  EXPECT_EQ(ival(info_arg(sc->wrong_type_arg_info, 2)), 3);
}

TEST_F(Lets, DefinedChooserTakesTheRootletForm) {
  zv_pointer variant = new_cell(sc, T_C_FUNCTION);
  sc->is_defined_in_rootlet = variant;
  zv_pointer f = new_cell(sc, T_C_FUNCTION);
  zv_pointer expr = list({sc->is_defined_symbol, sym("v"), list({sc->rootlet_symbol})});
  set_flag(sc->rootlet_symbol, T_GLOBAL);
  if (may_store_op(HOP_SAFE_C_NC)) {
    EXPECT_EQ(is_defined_chooser(sc, f, 2, expr, true), variant);
    EXPECT_TRUE(has_flag(expr, T_OPTIMIZED));
    EXPECT_EQ(optimize_op(expr), HOP_SAFE_C_NC);
  } else {
    /* the variant needs its arguments unevaluated: without that step, no variant */
    EXPECT_EQ(is_defined_chooser(sc, f, 2, expr, true), f);
    EXPECT_FALSE(has_flag(expr, T_OPTIMIZED));
  }
  zv_pointer other = list({sc->is_defined_symbol, sym("v"), list({sc->rootlet_symbol, num(1)})});
  EXPECT_EQ(is_defined_chooser(sc, f, 2, other, true), f);
  EXPECT_EQ(is_defined_chooser(sc, f, 2, expr, false), f);

  /* the variant reads the variable and asks for a global binding */
  zv_define_variable(sc, "car-like", num(1));
  zv_define_variable(sc, "v", sym("car-like"));
  zv_pointer args = cdr(expr);
  EXPECT_EQ(g_is_defined_in_rootlet(sc, args), sc->T);
  zv_define_variable(sc, "v", sym("not-global"));
  EXPECT_EQ(g_is_defined_in_rootlet(sc, args), sc->F);
  zv_define_variable(sc, "v", num(2));
  EXPECT_EQ(catch_zv_error(sc, [&] { g_is_defined_in_rootlet(sc, args); }), sc->wrong_type_arg_symbol);
  zv_pointer unbound = list({sym("unbound-v"), list({sc->rootlet_symbol})});
  EXPECT_EQ(catch_zv_error(sc, [&] { g_is_defined_in_rootlet(sc, unbound); }), sc->unbound_variable_symbol);
}

TEST_F(Lets, SymbolToValue) {
  zv_pointer x = sym("sv");
  zv_define_variable(sc, "sv", num(1));
  zv_pointer e = let_of(sc->nil, {{"sv", num(2)}});
  sc->curlet = e;
  EXPECT_EQ(g_symbol_to_value(sc, list({x})), num(2));
  EXPECT_EQ(g_symbol_to_value(sc, list({x, sc->rootlet})), num(1));
  EXPECT_EQ(g_symbol_to_value(sc, list({x, e})), num(2));
  EXPECT_EQ(g_symbol_to_value(sc, list({x, sc->unlet_symbol})), num(1)); /* its first permanent value */
  zv_define_variable(sc, "sv", num(3));
  EXPECT_EQ(g_symbol_to_value(sc, list({x, sc->unlet_symbol})), num(1));
  EXPECT_EQ(g_symbol_to_value(sc, list({sym("no-builtin"), sc->unlet_symbol})), sc->undefined);
  zv_pointer args = list({x, num(3)});
  EXPECT_EQ(catch_zv_error(sc, [&] { g_symbol_to_value(sc, args); }), sc->wrong_type_arg_symbol);
  EXPECT_EQ(ival(info_arg(sc->wrong_type_arg_info, 2)), 2);
  args = list({num(3)});
  EXPECT_EQ(catch_zv_error(sc, [&] { g_symbol_to_value(sc, args); }), sc->wrong_type_arg_symbol);
}

TEST_F(Lets, SymbolToDynamicValueTakesTheNewestLetOnTheStack) {
  zv_pointer x = sym("dyn");
  zv_define_variable(sc, "dyn", num(0));
  mark_symbol_local(sc, x);
  zv_pointer caller1 = make_let_with_slot(sc, sc->nil, x, num(1));
  zv_pointer caller2 = make_let_with_slot(sc, sc->nil, x, num(2));
  zv_pointer callee = make_let(sc, sc->nil);
  zv_pointer args = list({x});
  sc->curlet = caller2;
  push_stack(sc, OP_GC_PROTECT, sc->nil, sc->nil);
  sc->curlet = caller1;
  push_stack(sc, OP_GC_PROTECT, sc->nil, sc->nil);
  sc->curlet = callee;
  EXPECT_EQ(g_symbol_to_dynamic_value(sc, args), num(2)); /* caller2 is newer */
  sc->stack_end -= 2 * FRAME_WORDS;
  EXPECT_EQ(g_symbol_to_dynamic_value(sc, args), num(0)); /* only the global binding */
  sc->curlet = caller1;
  EXPECT_EQ(g_symbol_to_dynamic_value(sc, args), num(1));
  zv_pointer only_global = sym("only-global");
  zv_define_variable(sc, "only-global", num(5));
  EXPECT_EQ(g_symbol_to_dynamic_value(sc, list({only_global})), num(5));
}

/* ---- methods ---- */

zv_pointer method_first_arg(zv_scheme *sc, zv_pointer args) {
  (void)sc;
  return car(args);
}

zv_pointer method_answer_42(zv_scheme *sc, zv_pointer args) {
  (void)args;
  return zv_make_integer(sc, 42);
}

zv_pointer method_returns_string(zv_scheme *sc, zv_pointer args) {
  (void)args;
  return make_string_with_length(sc, "x", 1);
}

TEST_F(Lets, OpenLetMethodDispatch) {
  zv_pointer car_method = c_function(method_first_arg);
  zv_pointer open = let_of(sc->nil, {{"car", car_method}});
  zv_pointer closed = let_of(sc->nil, {{"car", car_method}});
  set_has_methods(open);
  zv_pointer args = list({open, num(1)});

  /* the method is applied to the built-in's own arguments */
  EXPECT_EQ(method_or_bust(sc, open, sc->car_symbol, args, T_PAIR, 1), open);
  EXPECT_EQ(zv_method(sc, open, sc->car_symbol), car_method);
  EXPECT_EQ(zv_method(sc, closed, sc->car_symbol), sc->undefined);

  /* an open let without the method: missing-method naming the symbol and the let */
  EXPECT_EQ(catch_zv_error(sc, [&] { method_or_bust(sc, open, sc->cdr_symbol, args, T_PAIR, 1); }),
            sc->missing_method_symbol);
  EXPECT_EQ(info_arg(sc->elist_3, 1), sc->cdr_symbol);
  EXPECT_EQ(info_arg(sc->elist_3, 2), open);

  /* a closed let, or methods switched off: wrong-type-arg with position */
  EXPECT_EQ(catch_zv_error(sc, [&] { method_or_bust(sc, closed, sc->car_symbol, args, T_PAIR, 1); }),
            sc->wrong_type_arg_symbol);
  EXPECT_EQ(ival(info_arg(sc->wrong_type_arg_info, 2)), 1);
  EXPECT_EQ(info_arg(sc->wrong_type_arg_info, 3), closed);
  sc->has_openlets = false;
  EXPECT_EQ(catch_zv_error(sc, [&] { method_or_bust_p(sc, open, sc->car_symbol, T_PAIR); }),
            sc->wrong_type_arg_symbol);
  EXPECT_EQ(info_arg(sc->simple_wrong_type_arg_info, 2), open); /* the message without a position */
  sc->has_openlets = true;

  /* a binding seen only at top level is no method */
  zv_define_variable(sc, "cadr", car_method);
  EXPECT_EQ(zv_method(sc, open, sc->cadr_symbol), sc->undefined);
  EXPECT_EQ(catch_zv_error(sc, [&] { method_or_bust_p(sc, open, sc->cadr_symbol, T_PAIR); }),
            sc->missing_method_symbol);
}

TEST_F(Lets, BooleanMethodsAndMutatorErrors) {
  zv_pointer open = let_of(sc->nil, {{"null?", c_function(method_answer_42)}});
  set_has_methods(open);
  EXPECT_EQ(ival(apply_boolean_method(sc, open, sym("null?"))), 42); /* returned unchanged */
  EXPECT_EQ(apply_boolean_method(sc, open, sym("pair?")), sc->F);

  zv_pointer frozen = list({num(1)});
  set_immutable(frozen);
  zv_pointer args = list({frozen, num(2)});
  EXPECT_EQ(catch_zv_error(sc, [&] { mutable_method_or_bust(sc, frozen, sc->set_car_symbol, args, T_PAIR, 1); }),
            sc->immutable_error_symbol);
  EXPECT_EQ(info_arg(sc->elist_3, 1), sc->set_car_symbol);
  EXPECT_EQ(info_arg(sc->elist_3, 2), frozen);
  EXPECT_EQ(catch_zv_error(sc, [&] { mutable_method_or_bust(sc, num(5), sc->set_car_symbol, args, T_PAIR, 1); }),
            sc->wrong_type_arg_symbol);

  /* the arithmetic offset is added once and reset */
  sc->error_argnum = 3;
  EXPECT_EQ(catch_zv_error(sc, [&] {
              method_or_bust_with_type_and_loc_pp(sc, num(1), sc->add_symbol, num(1), num(2), a_number_string, 2);
            }),
            sc->wrong_type_arg_symbol);
  EXPECT_EQ(ival(info_arg(sc->wrong_type_arg_info, 2)), 5);
  EXPECT_EQ(sc->error_argnum, 0);

  zv_pointer lst = list({num(1), num(2), num(3)});
  EXPECT_EQ(position_of(cddr(lst), lst), 3);

  /* the integer and real forms hand the method a boxed second argument */
  zv_pointer adder = let_of(sc->nil, {{"+", c_function(method_first_arg)}});
  set_has_methods(adder);
  EXPECT_EQ(method_or_bust_with_type_pi(sc, adder, sc->add_symbol, adder, 9000, a_number_string, 1), adder);
  EXPECT_EQ(ival(cadr(sc->plist_2)), 9000);
  EXPECT_EQ(method_or_bust_with_type_pf(sc, adder, sc->add_symbol, adder, 0.5, a_number_string, 1), adder);
  EXPECT_EQ(cadr(sc->plist_2)->object.number.real_value, 0.5);
}

TEST_F(Lets, LetLengthAndFindLet) {
  zv_pointer e = let_of(sc->nil, {{"a", num(1)}, {"b", num(2)}});
  EXPECT_EQ(let_length(sc, e), 2);
  EXPECT_EQ(let_length(sc, make_let(sc, e)), 0);
  zv_pointer counted = let_of(sc->nil, {{"length", c_function(method_answer_42)}});
  set_has_methods(counted);
  EXPECT_EQ(let_length(sc, counted), 42);
  zv_pointer odd = let_of(sc->nil, {{"length", c_function(method_returns_string)}});
  set_has_methods(odd);
  EXPECT_EQ(let_length(sc, odd), -1);

  EXPECT_EQ(find_let(sc, e), e);
  EXPECT_EQ(find_let(sc, num(1)), sc->nil);
  zv_pointer cp = new_cell(sc, T_C_POINTER);
  cp->object.cptr.info = sc->rootlet;
  EXPECT_EQ(find_let(sc, cp), sc->nil);
  cp->object.cptr.info = e;
  EXPECT_EQ(find_let(sc, cp), e);
  /* an open rootlet has no methods: every binding there is global */
  set_has_methods(sc->rootlet);
  EXPECT_EQ(zv_method(sc, sc->rootlet, sc->car_symbol), sc->undefined);
}

} // namespace
