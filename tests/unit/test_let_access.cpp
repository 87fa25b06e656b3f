/* Let access: let-ref and let-set! with keywords, globals, open lets'
 * methods and fallbacks and their errors; rootlet, curlet, outlet and the
 * outlet setter; the shadow rootlet; the fast let-ref/let-set! forms and
 * their choosers; the implicit let-reference steps; let copying. */
#include <gtest/gtest.h>

#include <string.h>

#include <initializer_list>
#include <string>
#include <utility>

#include "core/c_function_record.h"
#include "core/heap.h"
#include "core/lets.h"
#include "core/opcodes.h"
#include "core/scratch.h"
#include "core/stacks.h"
#include "core/symbols.h"
#include "data/lists.h"
#include "data/numbers.h"
#include "data/strings.h"
#include "eval/eval_internal.h"
#include "fixture.h"

namespace {

// Drives the let accessors through their C entry points, on lets assembled by hand from cells,
// slots and flags rather than by evaluating program text. A test builds its lets with let_of, sets
// the flags the accessors consult, then compares results by address or catches an error and reads
// its details from the lists the scheme object keeps. The callbacks leave their trace in calls and
// last_args, which SetUp clears before each test, so a count covers one test alone. Most later
// steps in a test depend on the flags, values and outlets left by the earlier ones.
int calls = 0;
zv_pointer last_args = nullptr;

/* Fallbacks and methods: record their arguments and answer. */
zv_pointer answer_dflt(zv_scheme *sc, zv_pointer args) {
  // The symbol returned is not the value of any binding in these tests, so a result equal to dflt
  // shows that this function answered.
  calls++;
  last_args = args;
  return make_symbol(sc, "dflt");
}
zv_pointer answer_third(zv_scheme *, zv_pointer args) {
  calls++;
  last_args = args;
  // For a let-set! fallback the arguments are the let, the symbol and the value, so this returns
  // the value: (e x 7) gives 7.
  return car(cdr(cdr(args)));
}
/* A setter: stores twice the integer it is given. */
zv_pointer doubling_setter(zv_scheme *sc, zv_pointer args) {
  calls++;
  // The new value is the second argument, after the symbol. Storing 5 therefore yields 10, which
  // tells a setter's result from the value handed in.
  return make_integer(sc, 2 * integer(cadr(args)));
}
// Ignores the expression it is given, so a step using it gets b as its key whatever the code says.
zv_pointer fx_symbol_b(zv_scheme *sc, zv_pointer) { return make_symbol(sc, "b"); }

class LetAccess : public LetScheme {
protected:
  void SetUp() override {
    LetScheme::SetUp();
    // Both variables outlive a fixture object, so without this reset a test would start with the
    // previous test's count and arguments.
    calls = 0;
    last_args = nullptr;
  }
  zv_pointer sym(const char *name) { return make_symbol(sc, name); }
  // Results are compared with a fresh call of this by address, which works only while equal
  // integers are one shared object, as they are for the small values used here. A larger value
  // should be compared through integer().
  zv_pointer I(zv_int n) { return make_integer(sc, n); }
  // Makes a bare function cell with just a C function and argument limits. c_proc stays null, so
  // such a cell suits only code that does not read the function's record.
  zv_pointer c_function(zv_function f) {
    zv_pointer p = new_cell(sc, T_C_FUNCTION);
    p->object.fnc.c_proc = nullptr;
    p->object.fnc.ff = f;
    p->object.fnc.required_args = p->object.fnc.optional_args = 0;
    p->object.fnc.all_args = MAX_ARITY; /* any number of arguments */
    return p;
  }
  /* A new let over outer binding the names in order (the first is found first). */
  zv_pointer let_of(zv_pointer outer, std::initializer_list<std::pair<const char *, zv_pointer>> bindings) {
    zv_pointer e = make_let(sc, outer);
    zv_pointer last = nullptr;
    for (auto &b : bindings) {
      zv_pointer s = sym(b.first);
      // The method tests depend on a name bound here no longer counting as global, since a let-ref
      // or let-set! method is skipped while its name has that flag.
      mark_symbol_local(sc, s);
      last = last ? add_slot_at_end(sc, uint64_t(let_id(e)), last, s, b.second)
                  : add_slot_checked_with_id(sc, e, s, b.second);
    }
    return e;
  }
  // Counts from 0 and does not check the length, so the list must have more than n elements. In
  // wrong_type_arg_info the tests read 2 as the argument number, 3 as the offending object and 5
  // as the description.
  zv_pointer info(zv_pointer lst, int n) {
    for (int i = 0; i < n; i++) lst = cdr(lst);
    return car(lst);
  }
  // Takes the length from the string object instead of looking for a terminating null.
  std::string str(zv_pointer s) { return std::string(string_value(s), size_t(string_length(s))); }
  /* The wrong-type error's description (last element of its info list). */
  std::string wrong_type_description() { return str(info(sc->wrong_type_arg_info, 5)); }
};

/* ---- let-ref ---- */

TEST_F(LetAccess, LetRefReadsLetsAndGlobals) {
  // The value 11 occurs in neither let below, so reading it back can only mean that the global was
  // found.
  zv_define_variable(sc, "car", I(11));
  EXPECT_EQ(zv_let_ref(sc, sc->rootlet, sym("car")), I(11));
  EXPECT_EQ(zv_let_ref(sc, sc->rootlet, sym("never-defined")), sc->undefined);
  zv_pointer e = let_of(sc->nil, {{"a", I(1)}});
  zv_pointer inner = let_of(e, {{"b", I(2)}});
  EXPECT_EQ(zv_let_ref(sc, e, sym("a")), I(1));
  EXPECT_EQ(zv_let_ref(sc, inner, sym("a")), I(1)); /* through the outlet */
  EXPECT_EQ(zv_let_ref(sc, inner, sym("b")), I(2));
  EXPECT_EQ(zv_let_ref(sc, e, sym("car")), I(11)); /* a closed let sees the globals */
  EXPECT_EQ(zv_let_ref(sc, e, sym(":a")), I(1));   /* a keyword stands for its symbol */
  EXPECT_EQ(zv_let_ref(sc, e, sym("never-defined")), sc->undefined);
  set_has_methods(e);
  EXPECT_EQ(zv_let_ref(sc, e, sym("car")), sc->undefined); /* an open one does not */
  EXPECT_EQ(g_let_ref(sc, list({inner, sym("b")})), I(2));
}

TEST_F(LetAccess, LetRefErrors) {
  EXPECT_EQ(catch_zv_error(sc, [&] { zv_let_ref(sc, I(1), sym("a")); }), sc->wrong_type_arg_symbol);
  EXPECT_EQ(info(sc->wrong_type_arg_info, 3), I(1));
  EXPECT_EQ(wrong_type_description(), "a let (environment)");
  zv_pointer e = let_of(sc->nil, {{"a", I(1)}});
  // Here the let is good and the key is not, so the error reports argument 2 rather than the let.
  EXPECT_EQ(catch_zv_error(sc, [&] { zv_let_ref(sc, e, I(2)); }), sc->wrong_type_arg_symbol);
  EXPECT_EQ(integer(info(sc->wrong_type_arg_info, 2)), 2);
  EXPECT_EQ(wrong_type_description(), "a symbol");
  /* C objects and other open objects are not lets here */
  EXPECT_EQ(catch_zv_error(sc, [&] { zv_let_ref(sc, list({e}), sym("a")); }), sc->wrong_type_arg_symbol);
}

TEST_F(LetAccess, FallbacksAnswerForMissingNames) {
  zv_pointer fb = c_function(answer_dflt);
  zv_pointer e = let_of(sc->nil, {{"let-ref-fallback", fb}, {"a", I(1)}});
  set_has_methods(e);
  // The binding alone does not make a fallback: this flag on the let is what lets a miss reach it,
  // as the cleared flag further down shows.
  set_flag(e, T_LET_REF_FALLBACK);
  sc->code = sym("saved-code");
  sc->value = sym("saved-value");
  EXPECT_EQ(zv_let_ref(sc, e, sym("x")), sym("dflt"));
  EXPECT_EQ(info(last_args, 0), e);
  EXPECT_EQ(info(last_args, 1), sym("x"));
  EXPECT_EQ(sc->code, sym("saved-code")); /* the fallback's frame restores both */
  EXPECT_EQ(sc->value, sym("saved-value"));
  // Without a fallback the same call is a wrong-type error, as in LetRefErrors.
  EXPECT_EQ(zv_let_ref(sc, e, I(1)), sym("dflt")); /* a non-symbol goes to it too */
  EXPECT_EQ(zv_let_ref(sc, e, sym("a")), I(1));
  // The misses on x and on 1 account for the two calls; a was found in the let and never reached
  // the fallback.
  EXPECT_EQ(calls, 2);
  /* the fallback is called whatever has_openlets says */
  sc->has_openlets = false;
  EXPECT_EQ(zv_let_ref(sc, e, sym("y")), sym("dflt"));
  sc->has_openlets = true;
  /* bound but without the flag: nothing answers */
  clear_flag(e, T_LET_REF_FALLBACK);
  EXPECT_EQ(zv_let_ref(sc, e, sym("x")), sc->undefined);
  /* an inner let carrying the flag finds the fallback in its outlet */
  zv_pointer inner = let_of(e, {{"b", I(2)}});
  set_has_methods(inner);
  set_flag(inner, T_LET_REF_FALLBACK);
  EXPECT_EQ(zv_let_ref(sc, inner, sym("zz")), sym("dflt"));
  // The function was found in e, but the let it receives is inner, the one the reference started
  // from.
  EXPECT_EQ(info(last_args, 0), inner);
}

TEST_F(LetAccess, LetRefAndLetSetMethods) {
  zv_pointer m = c_function(answer_dflt);
  zv_pointer e = let_of(sc->nil, {{"let-ref", m}, {"let-set!", m}, {"a", I(1)}});
  set_has_methods(e);
  /* binding the names in a let cleared their global flags */
  ASSERT_FALSE(has_flag(sc->let_ref_symbol, T_GLOBAL));
  // The method wins over the let's own binding of a, so the answer is dflt and not 1.
  EXPECT_EQ(zv_let_ref(sc, e, sym("a")), sym("dflt"));
  // The method replaces the store altogether: a still reads as 1 below, not 5.
  EXPECT_EQ(zv_let_set(sc, e, sym("a"), I(5)), sym("dflt"));
  // Only let-set! passes a third argument, so this also shows that the recorded call is the second
  // one.
  EXPECT_EQ(info(last_args, 2), I(5));
  EXPECT_EQ(calls, 2);
  /* methods count only while has_openlets is on and the names are not global */
  sc->has_openlets = false;
  EXPECT_EQ(zv_let_ref(sc, e, sym("a")), I(1));
  sc->has_openlets = true;
  // Putting the global flag back by hand imitates names that no let binds; the methods are still
  // in e, but they are no longer looked for.
  set_flag(sc->let_ref_symbol, T_GLOBAL);
  set_flag(sc->let_set_symbol, T_GLOBAL);
  EXPECT_EQ(zv_let_ref(sc, e, sym("a")), I(1));
  EXPECT_EQ(zv_let_set(sc, e, sym("a"), I(5)), I(5));
  EXPECT_EQ(calls, 2);
}

/* ---- let-set! ---- */

TEST_F(LetAccess, LetSetStoresInTheChain) {
  zv_pointer e = let_of(sc->nil, {{"a", I(1)}});
  zv_pointer inner = let_of(e, {{"b", I(2)}});
  // The name is found in the outer let and its slot there is overwritten. Reading it back through
  // e, not inner, shows that no new binding was made in inner.
  EXPECT_EQ(zv_let_set(sc, inner, sym("a"), I(10)), I(10));
  EXPECT_EQ(zv_let_ref(sc, e, sym("a")), I(10));
  EXPECT_EQ(zv_let_set(sc, e, sym(":a"), I(20)), I(20)); /* keyword */
  EXPECT_EQ(zv_let_ref(sc, e, sym("a")), I(20));
  EXPECT_EQ(g_let_set(sc, list({inner, sym("b"), I(3)})), I(3));
  EXPECT_EQ(zv_let_ref(sc, inner, sym("b")), I(3));
  // let_of may already have raised this counter, so only the difference across the next call is
  // tested.
  uint32_t before = symbol_ctr(sym("b"));
  let_set_p_ppp_2(sc, inner, sym("b"), I(4));
  EXPECT_EQ(symbol_ctr(sym("b")), before + 1);
  /* the rootlet */
  zv_define_variable(sc, "g", I(1));
  EXPECT_EQ(zv_let_set(sc, sc->rootlet, sym("g"), I(2)), I(2));
  EXPECT_EQ(slot_value(global_slot(sym("g"))), I(2));
}

TEST_F(LetAccess, LetSetErrors) {
  zv_pointer e = let_of(sc->nil, {{"a", I(1)}});
  /* not in the chain: never falls through to a global */
  zv_define_variable(sc, "g", I(1));
  // Reading and writing differ here: a closed let sees a global when read, but a store must find
  // its slot in the let or its outlets. The message is built in elist_3 as format string, symbol
  // and let, not in wrong_type_arg_info.
  EXPECT_EQ(catch_zv_error(sc, [&] { zv_let_set(sc, e, sym("g"), I(2)); }), sc->wrong_type_arg_symbol);
  EXPECT_EQ(str(info(sc->elist_3, 0)), "let-set!: ~A is not defined in ~A");
  EXPECT_EQ(info(sc->elist_3, 1), sym("g"));
  EXPECT_EQ(info(sc->elist_3, 2), e);
  EXPECT_EQ(catch_zv_error(sc, [&] { zv_let_set(sc, sc->rootlet, sym("nowhere"), I(2)); }),
            sc->wrong_type_arg_symbol);
  EXPECT_EQ(info(sc->elist_3, 1), sym("nowhere"));
  /* constants and syntax at top level */
  zv_define_constant(sc, "k", I(1));
  EXPECT_EQ(catch_zv_error(sc, [&] { zv_let_set(sc, sc->rootlet, sym("k"), I(3)); }), sc->wrong_type_arg_symbol);
  EXPECT_EQ(wrong_type_description(), "a non-constant symbol");
  // The refusal has to come before the store, so the constant keeps its value 1.
  EXPECT_EQ(slot_value(global_slot(sym("k"))), I(1));
  // A minimal syntax cell with only its symbol filled in. The store is refused because of the
  // value now bound to the name, not because of the name itself.
  zv_pointer syn = new_cell(sc, T_SYNTAX);
  syn->object.syn.symbol = sym("if");
  zv_define(sc, sc->nil, sym("if"), syn);
  EXPECT_EQ(catch_zv_error(sc, [&] { zv_let_set(sc, sc->rootlet, sym("if"), I(3)); }), sc->wrong_type_arg_symbol);
  EXPECT_EQ(wrong_type_description(), "a non-syntactic keyword");
  /* argument types */
  EXPECT_EQ(catch_zv_error(sc, [&] { zv_let_set(sc, I(1), sym("a"), I(3)); }), sc->wrong_type_arg_symbol);
  EXPECT_EQ(wrong_type_description(), "a let (environment)");
  EXPECT_EQ(catch_zv_error(sc, [&] { zv_let_set(sc, e, I(1), I(3)); }), sc->wrong_type_arg_symbol);
  EXPECT_EQ(wrong_type_description(), "a symbol");
  EXPECT_EQ(catch_zv_error(sc, [&] { let_set_p_ppp_2(sc, e, I(1), I(3)); }), sc->wrong_type_arg_symbol);
  /* an immutable slot */
  zv_pointer slot = let_slots(e);
  set_immutable(slot);
  EXPECT_EQ(catch_zv_error(sc, [&] { zv_let_set(sc, e, sym("a"), I(3)); }), sc->immutable_error_symbol);
  EXPECT_EQ(slot_value(slot), I(1));
}

TEST_F(LetAccess, SetFallbackAndSetters) {
  zv_pointer e = let_of(sc->nil, {{"let-set-fallback", c_function(answer_third)}, {"a", I(1)}});
  set_has_methods(e);
  set_flag(e, T_SET_FALLBACK);
  EXPECT_EQ(zv_let_set(sc, e, sym("x"), I(7)), I(7));
  EXPECT_EQ(info(last_args, 0), e);
  EXPECT_EQ(info(last_args, 1), sym("x"));
  EXPECT_EQ(zv_let_set(sc, e, I(1), I(8)), I(8)); /* a non-symbol goes to it too */
  EXPECT_EQ(calls, 2);
  /* a global slot's setter runs on the new value */
  zv_define_variable(sc, "watched", I(1));
  zv_pointer slot = global_slot(sym("watched"));
  // A setter takes two steps, the function in the slot and the flag on the slot; both are set by
  // hand here.
  slot_set_setter(slot, c_function(doubling_setter));
  set_flag(slot, T_HAS_SETTER);
  // The setter's result is both stored and returned: 5 goes in, 10 comes back.
  EXPECT_EQ(zv_let_set(sc, sc->rootlet, sym("watched"), I(5)), I(10));
  EXPECT_EQ(slot_value(slot), I(10));
}

/* ---- the standard lets ---- */

TEST_F(LetAccess, RootletCurletAndShadowRootlet) {
  EXPECT_EQ(zv_rootlet(sc), sc->rootlet);
  EXPECT_EQ(g_rootlet(sc, sc->nil), sc->rootlet);
  sc->curlet = sc->nil;
  uint64_t counter = sc->capture_let_counter;
  EXPECT_EQ(g_curlet(sc, sc->nil), sc->rootlet);
  // An empty curlet is held as (). This entry returns it raw, while g_curlet just above turns it
  // into the rootlet.
  EXPECT_EQ(zv_curlet(sc), sc->nil);
  // The two calls, g_curlet and zv_curlet, each add one to the counter.
  EXPECT_EQ(sc->capture_let_counter, counter + 2);
  zv_pointer e = let_of(sc->nil, {{"a", I(1)}});
  sc->curlet = e;
  EXPECT_EQ(g_curlet(sc, sc->nil), e);

  EXPECT_EQ(zv_shadow_rootlet(sc), sc->nil);
  // Returns the previous shadow rootlet, here (), so a caller can put it back later.
  EXPECT_EQ(zv_set_shadow_rootlet(sc, e), sc->nil);
  EXPECT_EQ(zv_shadow_rootlet(sc), e);
  EXPECT_TRUE(zv_is_let(e));
  EXPECT_FALSE(zv_is_let(sc->nil));
  EXPECT_FALSE(zv_is_openlet(e));
  set_has_methods(e);
  EXPECT_TRUE(zv_is_openlet(e));
}

TEST_F(LetAccess, SetCurletRenewsTheLetsId) {
  zv_pointer a = sym("a");
  zv_pointer e = let_of(sc->nil, {{"a", I(1)}});
  zv_pointer other = let_of(sc->nil, {{"a", I(2)}}); /* a's cache now names this one */
  sc->curlet = other;
  // Returns the let that was current. Entering e must also point a back at e's slot, because the
  // symbol still names the slot in other and lookup would otherwise give 2.
  EXPECT_EQ(zv_set_curlet(sc, e), other);
  EXPECT_EQ(sc->curlet, e);
  // The new id is the latest let number, and the symbols bound in e take it over, which is what
  // makes their cached slots count as current.
  EXPECT_EQ(let_id(e), sc->let_number);
  EXPECT_EQ(symbol_id(a), let_id(e));
  EXPECT_EQ(lookup(sc, a), I(1));
  EXPECT_EQ(zv_set_curlet(sc, sc->rootlet), e);
  EXPECT_EQ(sc->curlet, sc->nil); /* the rootlet is held as () */
}

TEST_F(LetAccess, Outlets) {
  zv_pointer e = let_of(sc->nil, {{"a", I(1)}});
  zv_pointer inner = let_of(e, {});
  EXPECT_EQ(outlet_p_p(sc, sc->rootlet), sc->rootlet);
  // The stored outlet of e is (), which is shown to callers as the rootlet.
  EXPECT_EQ(outlet_p_p(sc, e), sc->rootlet);
  EXPECT_EQ(outlet_p_p(sc, inner), e);
  EXPECT_EQ(zv_outlet(sc, inner), e);
  EXPECT_EQ(g_outlet(sc, list({inner})), e);
  EXPECT_EQ(catch_zv_error(sc, [&] { outlet_p_p(sc, I(1)); }), sc->wrong_type_arg_symbol);
  EXPECT_EQ(wrong_type_description(), "a let");
}

TEST_F(LetAccess, SettingAnOutlet) {
  zv_pointer e = let_of(sc->nil, {{"a", I(1)}});
  zv_pointer f = let_of(sc->nil, {{"b", I(2)}});
  EXPECT_EQ(g_set_outlet(sc, list({e, f})), f);
  EXPECT_EQ(let_outlet(e), f);
  // Lookup follows the new link at once: b is bound only in f.
  EXPECT_EQ(zv_let_ref(sc, e, sym("b")), I(2));
  /* the rootlet is stored as () */
  EXPECT_EQ(g_set_outlet(sc, list({e, sc->rootlet})), sc->rootlet);
  EXPECT_EQ(let_outlet(e), sc->nil);
  EXPECT_EQ(outlet_p_p(sc, e), sc->rootlet);
  /* the rootlet's outlet never changes */
  EXPECT_EQ(g_set_outlet(sc, list({sc->rootlet, e})), e);
  /* a chain back to e */
  g_set_outlet(sc, list({f, e}));
  EXPECT_EQ(catch_zv_error(sc, [&] { g_set_outlet(sc, list({e, f})); }), sym("cyclic-let"));
  EXPECT_EQ(catch_zv_error(sc, [&] { g_set_outlet(sc, list({e, e})); }), sym("cyclic-let"));
  // Both refused calls leave the outlet as it was.
  EXPECT_EQ(let_outlet(e), sc->nil);
  /* the other refusals */
  EXPECT_EQ(catch_zv_error(sc, [&] { g_set_outlet(sc, list({I(1), e})); }), sc->wrong_type_arg_symbol);
  EXPECT_EQ(catch_zv_error(sc, [&] { g_set_outlet(sc, list({e, I(1)})); }), sc->wrong_type_arg_symbol);
  EXPECT_EQ(integer(info(sc->wrong_type_arg_info, 2)), 2);
  // A fresh let stands in for the scheme's own one, whose outlet may not be changed; the refusal
  // is by identity and has its own error type.
  sc->zv_let = make_let(sc, sc->nil);
  EXPECT_EQ(catch_zv_error(sc, [&] { g_set_outlet(sc, list({sc->zv_let, e})); }), sc->out_of_range_symbol);
  set_immutable(f);
  EXPECT_EQ(catch_zv_error(sc, [&] { g_set_outlet(sc, list({f, sc->rootlet})); }), sc->immutable_error_symbol);
  // Still e from the link made above, so the refusal came before any change.
  EXPECT_EQ(let_outlet(f), e);
}

/* ---- fast forms and choosers ---- */

TEST_F(LetAccess, FastLetRefSearchesTheLetThenItsOutlet) {
  zv_define_variable(sc, "g", I(7));
  zv_pointer outer = let_of(sc->nil, {{"a", I(1)}});
  zv_pointer e = let_of(outer, {{"b", I(2)}});
  EXPECT_EQ(g_lint_let_ref(sc, list({e, sym("b")})), I(2));
  EXPECT_EQ(g_lint_let_ref(sc, list({e, sym("a")})), I(1));
  EXPECT_EQ(g_lint_let_ref(sc, list({e, sym("g")})), I(7));
  EXPECT_EQ(g_lint_let_ref(sc, list({sc->rootlet, sym("g")})), I(7));
  EXPECT_EQ(g_lint_let_ref(sc, list({sc->rootlet, sym("nothing")})), sc->undefined);
  EXPECT_EQ(catch_zv_error(sc, [&] { g_lint_let_ref(sc, list({I(1), sym("a")})); }), sc->wrong_type_arg_symbol);
  /* a miss consults e's methods, as let-ref does, not its outlet's */
  set_has_methods(outer);
  // Opening outer does not hide the global, because only the methods flag of the let being
  // searched counts after a miss. Opening e itself below does hide it.
  EXPECT_EQ(g_lint_let_ref(sc, list({e, sym("g")})), I(7));
  zv_pointer open = let_of(sc->nil, {{"let-ref-fallback", c_function(answer_dflt)}});
  set_has_methods(open);
  set_flag(open, T_LET_REF_FALLBACK);
  // The two-argument form and the argument-list form must give the same answer.
  EXPECT_EQ(lint_let_ref_p_pp(sc, open, sym("g")), sym("dflt"));
  EXPECT_EQ(g_lint_let_ref(sc, list({open, sym("g")})), sym("dflt"));
  set_has_methods(e);
  EXPECT_EQ(g_lint_let_ref(sc, list({e, sym("g")})), sc->undefined);
  // An open let loses sight of globals only; names in its outlet are still found.
  EXPECT_EQ(g_lint_let_ref(sc, list({e, sym("a")})), I(1));
}

TEST_F(LetAccess, FastLetSet) {
  zv_define_variable(sc, "g", I(7));
  zv_pointer e = let_of(sc->nil, {{"a", I(1)}});
  EXPECT_EQ(g_lint_let_set(sc, list({e, sym("a"), I(5)})), I(5));
  EXPECT_EQ(zv_let_ref(sc, e, sym("a")), I(5));
  /* a global of the name is not e's binding: let-set!'s error, the global unchanged */
  EXPECT_EQ(catch_zv_error(sc, [&] { g_lint_let_set(sc, list({e, sym("g"), I(8)})); }), sc->wrong_type_arg_symbol);
  EXPECT_EQ(slot_value(global_slot(sym("g"))), I(7));
  EXPECT_EQ(g_lint_let_set(sc, list({sc->rootlet, sym("g"), I(9)})), I(9));
  EXPECT_EQ(catch_zv_error(sc, [&] { g_lint_let_set(sc, list({e, sym("nowhere"), I(1)})); }),
            sc->wrong_type_arg_symbol);
  EXPECT_EQ(catch_zv_error(sc, [&] { g_lint_let_set(sc, list({I(1), sym("a"), I(1)})); }),
            sc->wrong_type_arg_symbol);
  zv_pointer open = let_of(sc->nil, {{"let-set-fallback", c_function(answer_third)}});
  set_has_methods(open);
  set_flag(open, T_SET_FALLBACK);
  EXPECT_EQ(g_lint_let_set(sc, list({open, sym("zz"), I(4)})), I(4));
  // Only the last store reached the fallback; the earlier errors and hits did not call it.
  EXPECT_EQ(calls, 1);
}

TEST_F(LetAccess, ChoosersPickTheFastFormsForTheirShapes) {
  // The choosers only return one of these cells and nothing is called, so the three need only have
  // different addresses.
  zv_pointer f = c_function(answer_dflt), fast_ref = c_function(g_lint_let_ref), fast_set = c_function(g_lint_let_set);
  sc->lint_let_ref = fast_ref;
  sc->lint_let_set = fast_set;
  set_flag(sc->let_ref_symbol, T_GLOBAL);
  set_flag(sc->let_set_symbol, T_GLOBAL);
  zv_pointer quoted = list({sc->quote_symbol, sym("field")});
  zv_pointer expr = list({sc->let_ref_symbol, list({sc->cdr_symbol, sym("x")}), quoted});
  // No optimizer runs in this test, so the operation code that describes the shape is set by hand.
  // The expression is (let-ref (cdr x) 'field).
  set_optimize_op(expr, HOP_SAFE_C_opSq_C);
  EXPECT_EQ(let_ref_chooser(sc, f, 2, expr, false), f); /* only the call-site optimizer asks */
  EXPECT_EQ(let_ref_chooser(sc, f, 2, expr, true), fast_ref);
  // Choosing the fast form also leaves the unquoted field name on the argument list.
  EXPECT_EQ(opt3(cdr(expr)), sym("field"));
  /* another shape, a constant-looking name, or a rebound let-ref: the function itself */
  zv_pointer other = list({sc->let_ref_symbol, list({sc->car_symbol, sym("x")}), quoted});
  set_optimize_op(other, HOP_SAFE_C_opSq_C);
  EXPECT_EQ(let_ref_chooser(sc, f, 2, other, true), f);
  set_optimize_op(expr, OP_SAFE_C_opSq_C);
  EXPECT_EQ(let_ref_chooser(sc, f, 2, expr, true), f);
  // Each condition is restored before the next is broken, so every refusal has exactly one cause.
  set_optimize_op(expr, HOP_SAFE_C_opSq_C);
  set_flag(sym("field"), T_POSSIBLY_CONSTANT);
  EXPECT_EQ(let_ref_chooser(sc, f, 2, expr, true), f);
  clear_flag(sym("field"), T_POSSIBLY_CONSTANT);
  clear_flag(sc->let_ref_symbol, T_GLOBAL);
  EXPECT_EQ(let_ref_chooser(sc, f, 2, expr, true), f);

  zv_pointer set_expr = list({sc->let_set_symbol, list({sc->cdr_symbol, sym("x")}), quoted, sym("v")});
  set_optimize_op(set_expr, HOP_SAFE_C_opSq_CS);
  EXPECT_EQ(let_set_chooser(sc, f, 3, set_expr, true), fast_set);
  // For let-set! the name supplying the value matters too: v alone, marked as possibly constant,
  // is enough to refuse.
  set_flag(sym("v"), T_POSSIBLY_CONSTANT);
  EXPECT_EQ(let_set_chooser(sc, f, 3, set_expr, true), f);
}

/* ---- a call whose head holds a let ---- */

TEST_F(LetAccess, ImplicitLetReferences) {
  zv_pointer e = let_of(sc->nil, {{"a", I(1)}, {"b", I(2)}});
  zv_define_variable(sc, "env", e);
  zv_define_variable(sc, "num", I(3));
  sc->curlet = sc->nil;
  /* (env 'a) */
  sc->code = list({sym("env"), list({sc->quote_symbol, sym("a")})});
  // The step takes its key already unquoted from here, so the test fills it in as the preparation
  // of the code would.
  set_opt3(sc->code, sym("a"));
  EXPECT_TRUE(op_implicit_let_ref_c(sc));
  EXPECT_EQ(sc->value, I(1));
  /* (env x) with x computed by its fx function */
  sc->code = list({sym("env"), sym("x")});
  set_fx_proc(cdr(sc->code), fx_symbol_b);
  int64_t depth = stack_depth(sc);
  EXPECT_TRUE(op_implicit_let_ref_a(sc));
  EXPECT_EQ(sc->value, I(2));
  // Computing the argument must leave the stack as deep as it was.
  EXPECT_EQ(stack_depth(sc), depth);
  /* the head is no longer a let: handed back with last_function */
  sc->code = list({sym("num"), sym("x")});
  set_fx_proc(cdr(sc->code), fx_symbol_b);
  EXPECT_FALSE(op_implicit_let_ref_a(sc));
  // The value found in the head, 3, is kept so that the caller can go on with it without a second
  // lookup.
  EXPECT_EQ(sc->last_function, I(3));
  set_opt3(sc->code, sym("a"));
  EXPECT_FALSE(op_implicit_let_ref_c(sc));
  /* an unbound head */
  sc->code = list({sym("unbound-head"), sym("x")});
  EXPECT_EQ(catch_zv_error(sc, [&] { op_implicit_let_ref_c(sc); }), sc->unbound_variable_symbol);
}

/* ---- copies and slot chains ---- */

TEST_F(LetAccess, LetCopy) {
  zv_pointer x = sym("x");
  zv_pointer outer = let_of(sc->nil, {});
  // The name x is bound twice, so the copy can be checked for order and for which binding stays
  // visible.
  zv_pointer e = let_of(outer, {{"x", I(1)}, {"y", I(2)}, {"x", I(3)}});
  set_has_methods(e);
  set_flag(e, T_SET_FALLBACK);
  zv_pointer y_slot = next_slot(let_slots(e));
  set_immutable(let_slots(e));
  slot_set_setter(y_slot, c_function(doubling_setter));
  set_flag(y_slot, T_HAS_SETTER);

  zv_pointer c = let_copy(sc, e);
  EXPECT_NE(c, e);
  EXPECT_EQ(let_outlet(c), outer);
  // A newer id is needed for the symbols' cached slots to move from e to the copy.
  EXPECT_GT(let_id(c), let_id(e));
  EXPECT_TRUE(has_methods(c));
  EXPECT_TRUE(has_flag(c, T_SET_FALLBACK));
  EXPECT_FALSE(has_flag(c, T_LET_REF_FALLBACK));
  EXPECT_EQ(sc->temp3, sc->nil);
  /* same order, same values; the first binding of x stays the visible one */
  zv_pointer s = let_slots(c);
  EXPECT_EQ(slot_symbol(s), x);
  EXPECT_EQ(slot_value(s), I(1));
  EXPECT_EQ(slot_value(next_slot(s)), I(2));
  EXPECT_EQ(slot_value(next_slot(next_slot(s))), I(3));
  EXPECT_EQ(next_slot(next_slot(next_slot(s))), nullptr);
  // The copy's second x, holding 3, must not take over the symbol's cached slot; if it did, a
  // reference would read 3 instead of 1.
  EXPECT_EQ(local_slot(x), s);
  EXPECT_EQ(zv_let_ref(sc, c, x), I(1));
  /* an immutable slot is mutable in the copy; setters are kept */
  EXPECT_FALSE(is_immutable(s));
  // The copied setter turns 4 into 8. The next check finds 2 in e, so the copy has slots of its
  // own.
  EXPECT_EQ(zv_let_set(sc, c, sym("y"), I(4)), I(8));
  EXPECT_EQ(zv_let_ref(sc, e, sym("y")), I(2));

  // The rootlet is returned itself, not copied, and a non-let gives ().
  EXPECT_EQ(let_copy(sc, sc->rootlet), sc->rootlet);
  EXPECT_EQ(let_copy(sc, I(1)), sc->nil);
}

TEST_F(LetAccess, ReverseSlotsAndSlotInLet) {
  zv_pointer e = let_of(sc->nil, {{"a", I(1)}, {"b", I(2)}, {"c", I(3)}});
  zv_pointer first = let_slots(e);
  EXPECT_EQ(slot_in_let(sc, e, sym("b")), next_slot(first));
  EXPECT_EQ(slot_in_let(sc, e, sym("zz")), sc->undefined);
  EXPECT_EQ(slot_in_let(sc, let_of(e, {}), sym("a")), sc->undefined); /* outlets are not searched */
  // Reverses the links in place and makes no new slots. The let still points at its former first
  // slot, now the last, so e shows only a afterwards; a caller has to store the returned head
  // itself.
  zv_pointer r = reverse_slots(sc, first);
  EXPECT_EQ(slot_symbol(r), sym("c"));
  EXPECT_EQ(slot_symbol(next_slot(r)), sym("b"));
  EXPECT_EQ(next_slot(next_slot(r)), first);
  EXPECT_EQ(next_slot(first), nullptr);
  EXPECT_EQ(reverse_slots(sc, nullptr), nullptr);
}

} // namespace
