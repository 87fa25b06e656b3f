/* The compiled-cell pool and its leaves: taking and giving back records at
 * the pool's end, the variable tests, the converters' boxing, the alias
 * test, the code-constant test and the name list. */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/cell.h"
#include "core/lets.h"
#include "core/scheme.h"
#include "data/numbers.h"
#include "init_fixture.h"
#include "optimizer/cells/cells.h"

namespace {

// Drives the compiled-cell helpers directly on sc->opts, the array of records, and sc->pc, the
// index of the next free one, instead of compiling and running whole forms. The fixture makes sure
// the pool exists, and a test then sets sc->pc or fills record 0 itself before it relies on them.
// Tests whose lookups start from sc->curlet point it at the rootlet after defining their globals.
// Fresh values that must outlive a later allocation are protected on the stack and released in
// reverse order.
class CellPool : public InitScheme {
protected:
  void SetUp() override {
    InitScheme::SetUp();
    ASSERT_TRUE(ensure_cell_pool(sc));
  }
  zv_pointer sym(const char *name) { return zv_make_symbol(sc, name); }
  /* A holder of the value of text, protected on the stack (the caller unprotects it). */
  zv_pointer held(const char *text) {
    // The value needs its own protection because zv_list allocates and may collect. Once the list
    // holds it, protecting the list is enough.
    zv_pointer x = zv_gc_protect_via_stack(sc, eval(text));
    zv_pointer h = zv_list(sc, 1, x);
    zv_gc_unprotect_via_stack(sc, x);
    return zv_gc_protect_via_stack(sc, h);
  }
};

TEST_F(CellPool, RecordsInOrderThenTheLastAgainPastTheEnd) {
  EXPECT_EQ(sc->opts[CELL_POOL_SIZE], nullptr);
  sc->pc = 0;
  // Each wrapped slot is filled beforehand, so a null afterwards proves that alloc_opo cleared it.
  for (int32_t i = 0; i < CELL_POOL_SIZE; i++) {
    sc->opts[i]->v[CELL_WRAPPED].fp = i_to_p;
    ASSERT_EQ(alloc_opo(sc), sc->opts[i]);
    EXPECT_EQ(sc->opts[i]->v[CELL_WRAPPED].fp, nullptr);
    EXPECT_EQ(sc->opts[i]->sc, sc);
  }
  EXPECT_EQ(sc->pc, CELL_POOL_SIZE);
  // Past the end the caller gets a real record, not the null entry that closes the array, but
  // successive calls then share that one record.
  EXPECT_EQ(alloc_opo(sc), sc->opts[CELL_POOL_SIZE - 1]);
  EXPECT_EQ(alloc_opo(sc), sc->opts[CELL_POOL_SIZE - 1]);
  EXPECT_EQ(sc->pc, CELL_POOL_SIZE);
}

TEST_F(CellPool, GivenBackRecordsAreHandedOutAgainWithTheirContents) {
  // Allocation at 3 returns opts[3] and moves pc on to 4; falling back to 3 makes the next call
  // return opts[3] again.
  sc->pc = 3;
  opt_info *o = alloc_opo(sc);
  o->v[1].i = 42;
  o->v[CELL_WRAPPED].fp = i_to_p;
  pc_fallback(sc, 3);
  opt_info *again = alloc_opo(sc);
  EXPECT_EQ(again, o);
  // Only the wrapped slot is reset on reuse. Other slots keep what an earlier compile left, so a
  // cell must write every slot it will read.
  EXPECT_EQ(again->v[1].i, 42);
  EXPECT_EQ(again->v[CELL_WRAPPED].fp, nullptr);
}

TEST_F(CellPool, VariableTests) {
  eval("(define cp-int 3)");
  eval("(define cp-ratio 1/3)");
  eval("(define cp-real 1.5)");
  eval("(define cp-let (openlet (inlet 'a 1)))");
  eval("(define cp-str \"s\")");
  sc->curlet = sc->rootlet;
  // The tests differ in width: 1/3 passes as a small real but is neither integer nor float, a
  // string is merely simple, and an open let fails even that test.
  struct {
    const char *name;
    bool integer, real, small_real, simple;
  } table[] = {{"cp-int", true, false, true, true},     {"cp-ratio", false, false, true, true},
               {"cp-real", false, true, true, true},    {"cp-let", false, false, false, false},
               {"cp-str", false, false, false, true},   {"cp-unbound-name", false, false, false, false}};
  for (auto &row : table) {
    zv_pointer s = sym(row.name);
    EXPECT_EQ(opt_integer_symbol(sc, s) != nullptr, row.integer) << row.name;
    EXPECT_EQ(opt_float_symbol(sc, s) != nullptr, row.real) << row.name;
    EXPECT_EQ(opt_real_symbol(sc, s) != nullptr, row.small_real) << row.name;
    EXPECT_EQ(opt_simple_symbol(sc, s) != nullptr, row.simple) << row.name;
  }
  /* a number or a pair is no variable */
  EXPECT_EQ(opt_integer_symbol(sc, zv_make_integer(sc, 3)), nullptr);
  EXPECT_EQ(opt_real_symbol(sc, zv_list(sc, 1, sym("cp-int"))), nullptr);
}

TEST_F(CellPool, TypesMatchAppliesThePredicate) {
  eval("(define cp-v (vector 1))");
  sc->curlet = sc->rootlet;
  EXPECT_NE(opt_types_match(sc, sym("vector?"), sym("cp-v")), nullptr);
  EXPECT_EQ(opt_types_match(sc, sym("string?"), sym("cp-v")), nullptr);
  // An unbound name yields null, not an error.
  EXPECT_EQ(opt_types_match(sc, sym("vector?"), sym("cp-unbound-name")), nullptr);
}

TEST_F(CellPool, AliasOfABuiltin) {
  eval("(define cp-ivs int-vector-set!)");
  eval("(define (cp-wrapper v i x) (int-vector-set! v i x))");
  zv_pointer target = sym("int-vector-set!");
  EXPECT_TRUE(is_target_or_its_alias(sym("cp-ivs"), zv_name_to_value(sc, "cp-ivs"), target));
  // The target symbol matches by name, whatever value comes with it, here the integer 1. Any other
  // symbol has to hold the builtin itself, so a wrapper function that merely calls it fails.
  EXPECT_TRUE(is_target_or_its_alias(target, zv_make_integer(sc, 1), target));
  EXPECT_FALSE(is_target_or_its_alias(sym("cp-wrapper"), zv_name_to_value(sc, "cp-wrapper"), target));
}

zv_int give_8191(opt_info *) { return 8191; }
zv_int give_8192(opt_info *) { return 8192; }
zv_int give_minus_1(opt_info *) { return -1; }
zv_double give_half(opt_info *) { return 0.5; }
zv_pointer give_nil(opt_info *o) { return o->sc->nil; }
zv_pointer give_false(opt_info *o) { return o->sc->F; }

TEST_F(CellPool, ConvertersBoxAndTest) {
  opt_info *o = sc->opts[0];
  // The evaluator has to be in v[0] before wrap_cell, which moves it to the wrapped slot and puts
  // the converter in its place.
  o->v[0].fi = give_8191;
  wrap_cell(o, i_to_p);
  EXPECT_EQ(o->v[0].fp(o), o->v[0].fp(o)); /* the shared cell */
  EXPECT_EQ(integer(o->v[0].fp(o)), 8191);
  // These lie just outside the shared integers: 8191 gives the same object twice, while 8192 and
  // -1 give a new one at each call.
  for (cell_fi_t f : {give_8192, give_minus_1}) {
    o->v[CELL_WRAPPED].fi = f;
    zv_pointer a = o->v[0].fp(o);
    // Without this, a collection during the second call could free the first number and reuse its
    // cell, making a and b equal.
    zv_gc_protect_via_stack(sc, a);
    zv_pointer b = o->v[0].fp(o);
    EXPECT_NE(a, b);
    EXPECT_EQ(integer(a), integer(b));
    zv_gc_unprotect_via_stack(sc, a);
  }
  o->v[0].fd = give_half;
  wrap_cell(o, d_to_p);
  EXPECT_EQ(real(o->v[0].fp(o)), 0.5);
  o->v[CELL_WRAPPED].fp = give_nil; /* only #f is false */
  o->v[0].fb = p_to_b;
  EXPECT_TRUE(o->v[0].fb(o));
  o->v[CELL_WRAPPED].fp = give_false;
  EXPECT_FALSE(o->v[0].fb(o));
}

TEST_F(CellPool, CodeConstants) {
  eval("(define cp-plain 1)");
  eval("(define-constant cp-fixed 1)");
  EXPECT_TRUE(is_code_constant(sc, zv_make_integer(sc, 1)));
  EXPECT_TRUE(is_code_constant(sc, zv_make_string(sc, "s")));
  // Evaluating the text strips one quote, leaving the form (quote x), which is constant; the next
  // line's text leaves the call (f x), which is not.
  EXPECT_TRUE(is_code_constant(sc, eval("''x")));
  EXPECT_FALSE(is_code_constant(sc, eval("'(f x)")));
  EXPECT_FALSE(is_code_constant(sc, sym("cp-plain")));
  EXPECT_TRUE(is_code_constant(sc, sym("cp-fixed")));
}

TEST_F(CellPool, ArgumentTypes) {
  eval("(define at-i 3)");
  eval("(define at-x 1.5)");
  eval("(define at-s \"str\")");
  eval("(define at-v (vector 1 2))");
  eval("(define at-fv (float-vector 1.0 2.0))");
  eval("(define at-open (openlet (inlet 'a 1)))");
  eval("(define (at-f n) n)");
  sc->curlet = sc->rootlet;
  // Each text is evaluated once before the test, so 'at-i checks the symbol at-i and ''at-i the
  // form (quote at-i). A want of #t means that no type could be settled.
  struct {
    const char *expr, *want;
  } table[] = {
      {"3", "integer?"}, {"1.5", "float?"}, {"\"s\"", "string?"}, {"1/2", "rational?"},
      {"'at-i", "integer?"}, {"'at-x", "float?"}, {"'at-s", "string?"}, {"'at-unbound-name", "#t"},
      {"'at-open", "#t"},
      /* + promises a number: the compile probes decide (with the optimizer) */
      {"'(+ at-i 1)", ZV_OPTIMIZER ? "integer?" : "number?"}, {"'(+ at-x 1.5)", ZV_OPTIMIZER ? "float?" : "number?"},
      {"'(+ at-s 1)", "number?"},
      {"'(string-length at-s)", "integer?"}, {"'(at-fv 0)", "float?"}, {"'(at-f 1)", "#t"},
      {"''at-i", "#t"}, {"'((lambda () 1))", "#t"}};
  for (auto &row : table) {
    zv_pointer holder = held(row.expr);
    // An arbitrary nonzero start shows that any records taken by trial compiles are given back.
    sc->pc = 7;
    EXPECT_EQ(written(opt_arg_type(sc, holder)), row.want) << row.expr;
    EXPECT_EQ(sc->pc, 7) << row.expr;
    zv_gc_unprotect_via_stack(sc, holder);
  }
  /* a locally rebound head is not typed by the global function's signature */
  zv_pointer e = eval("(inlet 'abs car 'at-i 3)");
  zv_gc_protect_via_stack(sc, e);
  zv_pointer holder = held("'(abs at-i)");
  sc->curlet = e;
  EXPECT_EQ(opt_arg_type(sc, holder), sc->T);
  sc->curlet = sc->rootlet;
  // With the global abs visible again, a trial compile narrows the type to integer? because at-i
  // is 3; without the optimizer only the signature's real? remains.
  EXPECT_EQ(opt_arg_type(sc, holder), ZV_OPTIMIZER ? sc->is_integer_symbol : sc->is_real_symbol);
  zv_gc_unprotect_via_stack(sc, holder);
  zv_gc_unprotect_via_stack(sc, e);
}

// Tests that name a root cell stop at the first entry with its address, so a repeated address
// would hide the later name.
TEST(CellNames, DistinctNamesAndAddresses) {
  std::set<std::string> names;
  std::set<void *> addresses;
  for (int32_t i = 0; i < cell_names_count; i++) {
    EXPECT_TRUE(names.insert(cell_names[i].name).second) << cell_names[i].name;
    EXPECT_TRUE(addresses.insert(cell_names[i].address).second) << cell_names[i].name;
  }
}

}  // namespace
