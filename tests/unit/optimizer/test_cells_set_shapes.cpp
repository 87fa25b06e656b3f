/* Which cell a compiled set! of a variable becomes: a sum or difference of
 * two float-vector products folded into one record, and a store that may
 * change the variable's kind, accepted only in a counting loop's body (the
 * loop's code set by hand here) where the variable is no counter and is
 * read at most once more. */
#include <gtest/gtest.h>

#include <string>

#include "core/cell.h"
#include "core/lets.h"
#include "core/scheme.h"
#include "init_fixture.h"
#include "optimizer/cells/cells.h"

namespace {

class SetShapes : public InitScheme {
protected:
  void SetUp() override {
    InitScheme::SetUp();
    zv_set_curlet(sc, zv_rootlet(sc));
    eval("(begin (define a (float-vector 1.5 2.5 -3.0)) (define b (float-vector 4 8 0.125)) (define i 1)"
         "  (define j 2) (define k 3) (define x 2.0) (define y 0.5) (define s 0.0) (define n 0))");
    sc->cell_loop = nullptr;
  }
  void TearDown() override {
    sc->cell_loop = nullptr;
    InitScheme::TearDown();
  }
  std::string name_of(void *e) {
    for (int32_t k = 0; k < cell_names_count; k++)
      if (cell_names[k].address == e) return cell_names[k].name;
    return "unnamed";
  }
  /* The root of form compiled by the object driver alone (the typed
   * drivers, which zv_optimize tries first, told off), its value in
   * *result and pc after the compile; "none" when it does not compile. */
  std::string object_root(zv_pointer form, zv_pointer *result = nullptr, int32_t *pc = nullptr) {
    zv_pointer h = zv_gc_protect_via_stack(sc, zv_cons(sc, form, zv_nil(sc)));
    set_flag(h, T_NO_INT_OPT);
    set_flag(h, T_NO_FLOAT_OPT);
    set_flag(h, T_DIRECT_OPT);
    zv_pfunc f = zv_optimize(sc, h);
    std::string name = "none";
    if (f) {
      name = name_of((void *)sc->opts[0]->v[0].fp);
      if (pc) *pc = sc->pc;
      if (result) *result = f(sc);
    }
    zv_gc_unprotect_via_stack(sc, h);
    return name;
  }
  std::string object_root(const char *text, zv_pointer *result = nullptr, int32_t *pc = nullptr) {
    return object_root(code(text), result, pc);
  }
};

TEST_F(SetShapes, SumsOfProductsFoldIntoTheStore) {
  struct {
    const char *form, *cell;
    int32_t pc;
  } table[] = {
      {"(set! s (+ (* (float-vector-ref a i) x) (* (float-vector-ref b j) y)))", "opt_set_p_d_f_mm_add", 1},
      {"(set! s (- (* x (float-vector-ref a i)) (* (float-vector-ref b j) y)))", "opt_set_p_d_f_mm_subtract", 1},
      {"(set! s (- (* (float-vector-ref a i) x) (* y (float-vector-ref a j))))", "opt_set_p_d_f_mm_subtract", 1},
      /* another outer function: the two-product cell as a child */
      {"(set! s (* (* (float-vector-ref a i) x) (* (float-vector-ref b j) y)))", "opt_set_p_d_f", 2},
      /* an integer factor or an index that is not a variable: no fold */
      {"(set! s (+ (* (float-vector-ref a i) x) (* (float-vector-ref b j) k)))", "opt_set_p_d_f", 7},
      {"(set! s (+ (* (float-vector-ref a 1) x) (* (float-vector-ref b j) y)))", "opt_set_p_d_f", 6},
  };
  for (auto &row : table) {
    eval("(set! s 0.0)");
    zv_pointer r = nullptr;
    int32_t pc = -1;
    std::string cell = object_root(row.form, &r, &pc);
    EXPECT_EQ(cell, ZV_OPTIMIZER ? row.cell : "none") << row.form;
    if (cell == "none") continue;
    EXPECT_EQ(pc, row.pc) << row.form;
    std::string general = eval_written(("(eval (caddr '" + std::string(row.form) + "))").c_str());
    EXPECT_EQ(written(r), general) << row.form;
    EXPECT_EQ(eval_written("s"), general) << row.form;
  }
}

/* The float driver's own compile of the sum: one record over no children. */
TEST_F(SetShapes, TwoProductCell) {
  if (!ZV_OPTIMIZER) GTEST_SKIP() << "nothing compiles";
  zv_pointer h = keep(zv_cons(sc, code("(+ (* (float-vector-ref a i) x) (* y (float-vector-ref b j)))"), zv_nil(sc)));
  zv_float_function f = zv_float_optimize(sc, h);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(name_of((void *)sc->opts[0]->v[0].fd), "opt_d_mm_fff");
  EXPECT_EQ(sc->pc, 1);
  EXPECT_EQ(f(sc), 2.5 * 2.0 + 0.5 * 0.125);
}

/* A store that may change an integer or real variable's kind. */
TEST_F(SetShapes, KindChangingStoresOnlyInACountingLoop) {
  if (!ZV_OPTIMIZER) GTEST_SKIP() << "nothing compiles";
  zv_pointer once = code("(set! n 1.5)"), str = code("(set! s \"str\")"), sym = code("(set! n x)");
  zv_pointer thrice = code("(set! n (* n 1.5))"), counter = code("(set! i 1.5)");
  /* outside a loop: refused */
  EXPECT_EQ(object_root(once), "none");
  EXPECT_EQ(written(eval("n")), "0");
  /* the loop's end clause and body, holding the very forms compiled */
  zv_pointer end = code("((= i 3))");
  auto loop = [&](std::initializer_list<zv_pointer> body) {
    zv_pointer l = zv_nil(sc);
    for (auto p = body.end(); p != body.begin();) l = zv_cons(sc, *--p, l);
    sc->cell_loop = keep(zv_cons(sc, end, l));
  };
  zv_pointer r = nullptr;
  loop({code("(display n)"), once});
  EXPECT_EQ(object_root(once, &r), "opt_set_p_p_f");
  EXPECT_EQ(written(r), "1.5");
  EXPECT_EQ(written(eval("n")), "1.5");
  eval("(set! n 0)");
  loop({str, sym});
  EXPECT_EQ(object_root(str, &r), "opt_set_p_p_f");
  EXPECT_EQ(written(eval("s")), "\"str\"");
  /* the loop is marked: a later store in it skips the count */
  EXPECT_TRUE(has_flag(sc->cell_loop, T_HIGH_C));
  EXPECT_EQ(object_root(sym, &r), "opt_set_p_p_f");
  EXPECT_EQ(written(eval("n")), "2.0");
  /* read twice more (once in the value, once in another form): refused */
  eval("(set! n 0)");
  loop({code("(display n)"), thrice});
  EXPECT_EQ(object_root(thrice), "none");
  /* read in the end test and the body: refused */
  end = code("((= n 3))");
  loop({code("(display n)"), once});
  EXPECT_EQ(object_root(once), "none");
  EXPECT_EQ(written(eval("n")), "0");
  /* a counting loop's counter: refused */
  end = code("((= i 3))");
  loop({counter});
  zv_pointer slot = lookup_slot_from(zv_make_symbol(sc, "i"), sc->curlet);
  set_flag(slot, T_STEP_END);
  EXPECT_EQ(object_root(counter), "none");
  clear_flag(slot, T_STEP_END);
  EXPECT_EQ(written(eval("i")), "1");
}

}  // namespace
