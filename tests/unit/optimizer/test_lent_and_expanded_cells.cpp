/* Two kinds of cells that stand for something else: a substring whose
 * bytes are lent, not copied, to the string=? that compares them at once
 * (and to nothing that could keep them), and a macro call compiled as its
 * expansion behind a guard on the macro's binding. */
#include <gtest/gtest.h>

#include <string>

#include "core/scheme.h"
#include "init_fixture.h"
#include "optimizer/cells/cells.h"

namespace {

class LentAndExpanded : public RootletScheme {
protected:
  void SetUp() override {
    RootletScheme::SetUp();
    eval("(begin (define s \"hello world\") (define t \"llo\") (define i 2) (define n 3) (define x 1.5)"
         "  (define r #f) (define l (list 1 2))"
         "  (define-macro (inc1 a) `(+ ,a 1)) (define-macro (twice a) `(* 2 ,a))"
         "  (define-macro (sum . xs) `(+ ,@xs)) (define-macro (self a) `(self ,a))"
         "  (define-macro (grow a) `(+ (grow ,a) 1)) (define hits 0)"
         "  (define-macro (noisy a) (set! hits (+ hits 1)) `(+ ,a 1))"
         "  (define-macro (free a) (list '+ a n)) (define-macro (shadow list) (list '+ list 1)))");
  }
  static std::string name_of(void *f) {
    for (int32_t k = 0; k < cell_names_count; k++)
      if (cell_names[k].address == f) return cell_names[k].name;
    return "unnamed";
  }
  /* The evaluators of the records a compile of text keeps, root first, and
   * the value its chain gives; "none" when it does not compile. */
  std::string cells(const char *text, std::string *value = nullptr) {
    zv_pointer h = zv_gc_protect_via_stack(sc, zv_cons(sc, eval(text), zv_nil(sc)));
    zv_pfunc f = zv_optimize(sc, h);
    std::string r = "none";
    if (f) {
      r.clear();
      for (int32_t k = 0; k < sc->pc; k++) r += (k ? " " : "") + name_of((void *)sc->opts[k]->v[0].fp);
      zv_pointer v = f(sc);
      if (value) *value = written(v);
    }
    zv_gc_unprotect_via_stack(sc, h);
    return r;
  }
  static bool has(const std::string &cells, const char *name) {
    return (" " + cells + " ").find(std::string(" ") + name + " ") != std::string::npos;
  }
};

/* The lent substring stands only under the comparison that reads it; every
 * other place its value could go (a root, a list, a set!, another
 * comparison, a string=? whose other argument is no string) copies. */
TEST_F(LentAndExpanded, SubstringLentOnlyToStringEquality) {
  if (!ZV_OPTIMIZER) GTEST_SKIP() << "nothing compiles";
  struct {
    const char *text;
    bool lent;
    const char *value;
  } table[] = {
      {"'(string=? t (substring s i (+ i 3)))", true, "#t"},
      {"'(string=? t (substring s i 5))", true, "#t"},
      {"'(string=? t (substring s (+ i 1) 5))", false, "#f"}, /* the start is a call: no shape of its own */
      {"'(if (string=? t (substring s i (+ i 3))) 1 2)", true, "1"},
      {"'(and (pair? l) (string=? t (substring s i (- n 1))))", true, "#f"},
      {"'(substring s i (+ i 3))", false, "\"llo\""},
      {"'(list (substring s i (+ i 3)) t)", false, "(\"llo\" \"llo\")"},
      {"'(set! r (substring s i (+ i 3)))", false, "\"llo\""},
      {"'(string<? t (substring s i (+ i 3)))", false, "#f"},
      {"'(equal? t (substring s i (+ i 3)))", false, "#t"},
      {"'(string=? (substring s i (+ i 3)) t)", false, "#t"},
      {"'(string=? t (string-append (substring s i (+ i 1)) \"lo\"))", false, "#t"},
      {"'(string=? n (substring s i (+ i 3)))", false, nullptr}, /* an error when run */
      {"'(string=? l (substring s i (+ i 3)))", false, nullptr},
  };
  for (auto &row : table) {
    std::string value, got = (row.value ? cells(row.text, &value) : cells(row.text));
    EXPECT_EQ(has(got, "opt_p_substring_uncopied_ssf"), row.lent) << row.text << ": " << got;
    EXPECT_EQ(has(got, "opt_substring_equal_sf"), row.lent) << row.text << ": " << got;
    if (row.value && got != "none") {
      EXPECT_EQ(value, row.value) << row.text;
    }
  }
  EXPECT_EQ(cells("'(string=? t (substring s i (+ i 3)))"), "opt_substring_equal_sf opt_p_substring_uncopied_ssf "
                                                             "opt_i_ii_sc_add");
}

/* A macro call in an integer or float context is compiled as its
 * expansion when the macro only fills in a template; any other macro, an
 * argument count the macro refuses and an expansion into itself are left to
 * the general path. */
TEST_F(LentAndExpanded, MacroCallsExpandedInTypedChains) {
  struct {
    const char *text, *cells, *value;
  } table[] = {
      {"'(+ (inc1 i) 2)", "opt_i_ii_fc_add opt_i_expanded opt_i_ii_sc_add", "5"},
      {"'(inc1 i)", "opt_i_expanded opt_i_ii_sc_add", "3"},
      {"'(+ (twice (inc1 i)) n)", "opt_i_7ii_ff opt_i_expanded opt_i_ii_cf_mul opt_i_expanded opt_i_ii_sc_add opt_i_s", "9"},
      {"'(+ (sum i n 4) 1)", nullptr, "10"},
      {"'(* (inc1 x) 2.0)", nullptr, "5.0"},
      {"'(inc1 x)", "opt_d_expanded opt_d_dd_sc", "2.5"},
      {"'(+ (noisy i) 2)", "none", nullptr},
      {"'(+ (free i) 2)", "none", nullptr},
      {"'(+ (shadow i) 2)", "none", nullptr},
      {"'(+ (inc1 i n) 2)", "none", nullptr},
      {"'(+ (self i) 2)", "none", nullptr},
      {"'(+ (grow i) 2)", "none", nullptr},
  };
  for (auto &row : table) {
    std::string value, got = cells(row.text, &value);
    if (!ZV_OPTIMIZER) {
      EXPECT_EQ(got, "none") << row.text;
      continue;
    }
    if (row.cells) {
      EXPECT_EQ(got, row.cells) << row.text;
    } else {
      EXPECT_TRUE(has(got, "opt_i_expanded") || has(got, "opt_d_expanded")) << row.text << ": " << got;
    }
    if (row.value) {
      EXPECT_EQ(value, row.value) << row.text;
    }
  }
  EXPECT_EQ(eval_written("hits"), "0"); /* a macro with effects never ran at compile time */
}

/* The expansions (and their macros) live while their chain can run: a
 * collection in between takes none of them; the first expansion of a later
 * compile lets them go. */
TEST_F(LentAndExpanded, ExpansionsKeptForTheirChain) {
  if (!ZV_OPTIMIZER) GTEST_SKIP() << "nothing compiles";
  zv_pointer h = keep(zv_cons(sc, eval("'(+ (inc1 (twice i)) (inc1 n))"), zv_nil(sc)));
  zv_pfunc f = zv_optimize(sc, h);
  ASSERT_NE(f, nullptr);
  zv_pointer kept = zv_gc_protected_at(sc, cell_pool_of(sc)->expansions_loc);
  EXPECT_EQ(written(zv_car(zv_car(kept))), "(+ n 1)");
  eval("(gc)");
  EXPECT_EQ(written(f(sc)), "9");
  ASSERT_NE(zv_optimize(sc, keep(zv_cons(sc, eval("'(+ i 1)"), zv_nil(sc)))), nullptr);
  ASSERT_NE(zv_optimize(sc, keep(zv_cons(sc, eval("'(* (twice n) 2)"), zv_nil(sc)))), nullptr);
  kept = zv_gc_protected_at(sc, cell_pool_of(sc)->expansions_loc);
  EXPECT_EQ(written(kept), "(((* 2 n)) twice)");
}

/* The guard leaves the call to the general path once the macro's name
 * holds something else, and the chain's value is then the general path's. */
TEST_F(LentAndExpanded, RebindingTheMacroBails) {
  if (!ZV_OPTIMIZER) GTEST_SKIP() << "nothing compiles";
  zv_pointer h = keep(zv_cons(sc, eval("'(+ (inc1 i) 2)"), zv_nil(sc)));
  zv_pfunc f = zv_optimize(sc, h);
  ASSERT_NE(f, nullptr);
  eval("(set! inc1 twice)");
  EXPECT_EQ(written(f(sc)), "6");
}

}  // namespace
