/* The typed-implementation registry: filing and lookup on a C function's
 * list, block allocation, objects that have no list, and the built-ins'
 * registration table (its counts and what start-up files). */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <utility>

#include "core/cell.h"
#include "core/lets.h"
#include "core/scheme.h"
#include "data/arith.h"
#include "data/numbers.h"
#include "data/vectors.h"
#include "eval/c_functions.h"
#include "optimizer/typed_impls.h"
#include "init_fixture.h"

namespace {

zv_pointer no_op(zv_scheme *sc, zv_pointer) { return zv_nil(sc); }
zv_double half(zv_double x) { return x / 2; }
zv_double third(zv_double x) { return x / 3; }
zv_double twice_sum(zv_double x, zv_double y) { return 2 * (x + y); }
zv_int sum3(zv_int a, zv_int b, zv_int c) { return a + b + c; }

class TypedImpls : public InitScheme {
protected:
  zv_pointer host_function() { return zv_make_function(sc, "host", no_op, 0, 0, false, "host"); }
  zv_pointer builtin(const char *name) { return global_value(sc, zv_make_symbol(sc, name)); }
};

TEST_F(TypedImpls, NewestEntryOfAKindWinsAndNullShadowsToo) {
  zv_pointer f = host_function();
  zv_gc_protect_via_stack(sc, f);
  EXPECT_EQ(zv_d_d_function(f), nullptr);
  zv_set_d_d_function(sc, f, half);
  zv_set_d_dd_function(sc, f, twice_sum);
  EXPECT_EQ(zv_d_d_function(f), half);
  EXPECT_EQ(zv_d_dd_function(f), twice_sum);
  zv_set_d_d_function(sc, f, third);
  EXPECT_EQ(zv_d_d_function(f), third);
  EXPECT_EQ(zv_d_dd_function(f), twice_sum);
  zv_set_d_d_function(sc, f, nullptr);
  EXPECT_EQ(zv_d_d_function(f), nullptr);
  EXPECT_EQ(zv_d_ddd_function(f), nullptr);
  /* the kinds that borrow another kind's type are kinds of their own */
  zv_set_i_iii_function(sc, f, sum3);
  EXPECT_EQ(zv_i_iii_function(f), sum3);
  EXPECT_EQ(zv_i_ii_function(f), nullptr);
  zv_gc_unprotect_via_stack(sc, f);
}

/* A setter given an object that has no list files nothing: the lookups and
 * the registry's next free entry are as before, and a warning names the
 * setter and the object's type. */
TEST_F(TypedImpls, ObjectsWithoutAListGiveNullAndSettersWarn) {
  zv_pointer integer = zv_make_integer(sc, 12);
  zv_pointer closure = eval("(lambda (x) x)");
  zv_gc_protect_via_stack(sc, closure);
  zv_pointer star = zv_make_function_star(sc, "star", no_op, "(a 1)", "star");
  zv_gc_protect_via_stack(sc, star);
  zv_pointer c_macro = builtin("quasiquote");
  ASSERT_TRUE(is_c_macro(c_macro));
  zv_pointer port = zv_open_output_string(sc);
  zv_gc_protect_via_stack(sc, port);
  zv_pointer old_port = zv_set_current_error_port(sc, port);
  const struct {
    zv_pointer x;
    const char *what;
  } cases[] = {{integer, "an integer"}, {closure, "a function"}, {star, "a c-function*"}, {c_macro, "a c-macro"},
               {nullptr, "a null pointer"}};
  std::string want;
  for (const auto &c : cases) {
    opt_funcs_t *block = sc->alloc_opt_func_cells;
    int32_t k = sc->alloc_opt_func_k;
    zv_set_d_d_function(sc, c.x, half);
    zv_set_p_pp_function(sc, c.x, nullptr);
    EXPECT_EQ(sc->alloc_opt_func_cells, block) << c.what;
    EXPECT_EQ(sc->alloc_opt_func_k, k) << c.what;
    if (c.x) {
      EXPECT_EQ(zv_d_d_function(c.x), nullptr);
      EXPECT_EQ(opt_func(c.x, o_d_d), nullptr);
    }
    want += std::string("zv_set_d_d_function: ") + c.what + " is not a C function; nothing is registered\n" +
            "zv_set_p_pp_function: " + c.what + " is not a C function; nothing is registered\n";
    EXPECT_EQ(zv_get_output_string(sc, port), want) << c.what;
  }
  /* a C function is filed quietly */
  zv_pointer f = host_function();
  zv_gc_protect_via_stack(sc, f);
  zv_set_d_d_function(sc, f, half);
  EXPECT_EQ(zv_d_d_function(f), half);
  EXPECT_EQ(zv_get_output_string(sc, port), want);
  zv_gc_unprotect_via_stack(sc, f);
  zv_set_current_error_port(sc, old_port);
  zv_gc_unprotect_via_stack(sc, port);
  zv_gc_unprotect_via_stack(sc, star);
  zv_gc_unprotect_via_stack(sc, closure);
}

TEST_F(TypedImpls, EntriesComeFromBlocksOf256AndStayValid) {
  int32_t registered = 0;
  for (int32_t i = 0; i < opt_registrations_count; i++) registered += opt_registrations[i].registered;
  /* start-up took one whole block and part of a second */
  ASSERT_GT(registered, OPT_FUNCS_PER_BLOCK);
  EXPECT_EQ(sc->alloc_opt_func_k, registered - OPT_FUNCS_PER_BLOCK);
  zv_pointer f = host_function();
  zv_gc_protect_via_stack(sc, f);
  /* 600 entries on one function cross two more block boundaries */
  for (int i = 0; i < 600; i++) add_opt_func(sc, f, opt_func_t(i % OPT_NUM_KINDS), (void *)(uintptr_t)(i + 1));
  int walked = 0;
  for (opt_funcs_t *o = c_function_opt_data(f); o; o = o->next, walked++)
    ASSERT_EQ(o->func, (void *)(uintptr_t)(600 - walked));
  EXPECT_EQ(walked, 600);
  for (int k = 0; k < OPT_NUM_KINDS; k++) {
    int newest = 599 - ((599 - k) % OPT_NUM_KINDS);
    EXPECT_EQ(opt_func(f, opt_func_t(k)), (void *)(uintptr_t)(newest + 1)) << opt_func_names[k];
  }
  /* the built-ins' entries in the first block are still there */
  EXPECT_EQ(zv_d_dd_function(builtin("+")), add_d_dd);
  zv_gc_unprotect_via_stack(sc, f);
}

TEST_F(TypedImpls, KindNamesFollowTheTable) {
  EXPECT_STREQ(opt_func_names[o_d_v], "d_v");
  EXPECT_STREQ(opt_func_names[o_d], "d");
  EXPECT_STREQ(opt_func_names[o_b_pp_unchecked], "b_pp_unchecked");
  EXPECT_STREQ(opt_func_names[o_b_d], "b_d");
  std::set<std::string> names(opt_func_names, opt_func_names + OPT_NUM_KINDS);
  EXPECT_EQ(names.size(), size_t(OPT_NUM_KINDS));
}

/* ---- the built-ins' table ---- */

TEST_F(TypedImpls, TableCounts) {
  EXPECT_EQ(opt_registrations_count, 437);
  std::map<zv_pointer, std::set<int>> kinds_of;
  std::set<void *> impls;
  std::set<int> kinds_used;
  int withheld = 0;
  for (int32_t i = 0; i < opt_registrations_count; i++) {
    const opt_registration_t &r = opt_registrations[i];
    EXPECT_TRUE(kinds_of[sc->*r.symbol].insert(r.kind).second) << "two of one kind: " << r.func_name;
    impls.insert(r.func);
    kinds_used.insert(r.kind);
    withheld += !r.registered;
  }
  EXPECT_EQ(kinds_of.size(), 231u);
  EXPECT_EQ(impls.size(), 436u);
  EXPECT_EQ(kinds_used.size(), 48u);
  for (opt_func_t k : {o_d, o_d_v, o_d_vd, o_d_vdd, o_d_vid, o_d_id, o_d_ip, o_d_pd, o_d_p})
    EXPECT_EQ(kinds_used.count(k), 0u) << opt_func_names[k];
  std::map<size_t, int> by_count;
  for (auto &[sym, kinds] : kinds_of) by_count[kinds.size()]++;
  std::map<size_t, int> want = {{1, 132}, {2, 60}, {3, 17}, {4, 11}, {6, 3}, {8, 5}, {10, 2}, {12, 1}};
  EXPECT_EQ(by_count, want);
  /* withheld: the integer sums, differences, products and abs, which wrap
     or saturate where the built-in gives a real */
  EXPECT_EQ(withheld, 8);
}

/* Each withheld row has a shape on which the built-in's value is a real or an
   error, which an integer result cannot give. */
TEST_F(TypedImpls, WithheldRowsCannotRepresentTheBuiltInsValue) {
  const char *const big = "(- (expt 2 62) (expt 2 62) (expt 2 62) (expt 2 62))"; /* -2^63 */
  std::map<std::string, std::string> cases = {
      {"add_i_ii", "(+ 9223372036854775807 1)"},
      {"add_i_iii", "(+ 9223372036854775807 1 0)"},
      {"subtract_i_i", std::string("(- ") + big + ")"},
      {"subtract_i_ii", std::string("(- ") + big + " 1)"},
      {"subtract_i_iii", std::string("(- ") + big + " 1 0)"},
      {"multiply_i_ii", "(* 4611686018427387904 4)"},
      {"multiply_i_iii", "(* 4611686018427387904 4 1)"},
      {"abs_i_i", std::string("(abs ") + big + ")"},
  };
  int withheld = 0;
  for (int32_t i = 0; i < opt_registrations_count; i++) {
    const opt_registration_t &r = opt_registrations[i];
    if (r.registered) continue;
    withheld++;
    ASSERT_EQ(cases.count(r.func_name), 1u) << r.func_name;
    std::string text = "(catch #t (lambda () " + cases[r.func_name] + ") (lambda args 'error))";
    zv_pointer generic = eval(text.c_str());
    EXPECT_FALSE(zv_is_integer(generic)) << r.func_name << ": " << written(generic);
  }
  EXPECT_EQ(withheld, int(cases.size()));
}

TEST_F(TypedImpls, StartUpFilesEveryRegisteredRowOnItsBuiltIn) {
  for (int32_t i = 0; i < opt_registrations_count; i++) {
    const opt_registration_t &r = opt_registrations[i];
    zv_pointer f = global_value(sc, sc->*r.symbol);
    ASSERT_TRUE(is_c_function(f)) << r.func_name;
    EXPECT_EQ(opt_func(f, r.kind), r.registered ? r.func : nullptr) << r.func_name;
  }
}

TEST_F(TypedImpls, BuiltInLookups) {
  EXPECT_EQ(zv_d_7pi_function(builtin("float-vector-ref")), float_vector_ref_d_7pi);
  EXPECT_EQ(zv_d_d_function(builtin("atan")), nullptr);
  EXPECT_EQ(zv_d_dd_function(builtin("atan")), atan_d_dd);
  EXPECT_EQ(zv_p_p_function(builtin("symbol")), zv_p_p_function(builtin("string->symbol")));
  EXPECT_NE(zv_p_p_function(builtin("symbol")), nullptr);
  EXPECT_EQ(zv_p_p_function(builtin("/")), invert_p_p);
  EXPECT_EQ(zv_p_p_function(builtin("-")), negate_p_p);
  EXPECT_EQ(zv_i_iii_function(builtin("max")), max_i_iii);
  EXPECT_EQ(zv_d_dd_function(builtin("+")), add_d_dd);
  EXPECT_EQ(zv_d_v_function(builtin("+")), nullptr);
  EXPECT_NE(zv_b_7pp_function(builtin("char<?")), nullptr);
  EXPECT_NE(zv_b_pp_unchecked_function(builtin("char<?")), nullptr);
  EXPECT_NE((void *)zv_b_7pp_function(builtin("char<?")), (void *)zv_b_pp_unchecked_function(builtin("char<?")));
  EXPECT_EQ(zv_b_pp_function(builtin("char<?")), nullptr);
  /* a built-in outside the table has no entries at all */
  EXPECT_EQ(c_function_opt_data(builtin("string-upcase")), nullptr);
  /* rebinding a name does not carry the entries along */
  eval("(define (atan . args) 0)");
  EXPECT_EQ(zv_d_dd_function(builtin("atan")), nullptr);
}

}  // namespace
