/* Which cell a compiled set! of a variable becomes: a sum or difference of
 * two float-vector products folded into one record, and a store that may
 * change the variable's kind, accepted only in a counting loop's body (the
 * loop's code set by hand here) where the variable is no counter and is
 * read at most once more. And a float-vector store of a host's C-object
 * call folded into one record that calls the host once. */
#include <gtest/gtest.h>

#include <string>

#include "core/cell.h"
#include "core/lets.h"
#include "core/scheme.h"
#include "init_fixture.h"
#include "optimizer/cells/cells.h"

namespace {

class SetShapes : public CellLoopScheme {
protected:
  void SetUp() override {
    CellLoopScheme::SetUp();
    define_globals("(begin (define a (float-vector 1.5 2.5 -3.0)) (define b (float-vector 4 8 0.125)) (define i 1)"
                   "  (define j 2) (define k 3) (define x 2.0) (define y 0.5) (define s 0.0) (define n 0))");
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
      /* an integer factor or an index that is not a variable: no fold (a read
       * of two variables under a float variable still opens into its product) */
      {"(set! s (+ (* (float-vector-ref a i) x) (* (float-vector-ref b j) k)))", "opt_set_p_d_f", 6},
      {"(set! s (+ (* (float-vector-ref a 1) x) (* (float-vector-ref b j) y)))", "opt_set_p_d_f", 5},
      /* a variable plus a child: the child's cell called directly */
      {"(set! s (+ x (* y (float-vector-ref a i))))", "opt_set_p_d_f_sf_add", 3},
      {"(set! s (- x (* y (float-vector-ref a i))))", "opt_set_p_d_f", 3},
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

/* The host's box-val: its generic entry and its d_v implementation count
 * their calls. */
int box_calls = 0;
double box_d_v(void *p) {
  box_calls++;
  return *(double *)p;
}
zv_pointer box_generic(zv_scheme *sc, zv_pointer args) {
  box_calls++;
  return zv_make_real(sc, *(double *)zv_c_object_value(zv_car(args)));
}
zv_pointer box_p(zv_scheme *sc, zv_pointer args) { return zv_make_boolean(sc, zv_is_c_object(zv_car(args))); }

TEST_F(SetShapes, FloatStoreOfAHostCall) {
  static double box1 = 2.5;
  zv_int tag = zv_make_c_type(sc, "box");
  zv_define_typed_function(sc, "box?", box_p, 1, 0, false, "box?", nullptr);
  zv_pointer r = zv_make_symbol(sc, "real?"), b = zv_make_symbol(sc, "box?");
  zv_define_typed_function(sc, "box-val", box_generic, 1, 0, false, "", zv_make_signature(sc, 2, r, b));
  zv_set_d_v_function(sc, eval("box-val"), box_d_v);
  zv_define_variable(sc, "b1", zv_make_c_object(sc, tag, &box1));
  eval("(define fv (float-vector 0 0 0))");
  zv_pointer h = keep(zv_cons(sc, code("(float-vector-set! fv i (box-val b1))"), zv_nil(sc)));
  if (ZV_OPTIMIZER) {
    ASSERT_NE(zv_optimize(sc, h), nullptr);
    EXPECT_EQ(name_of((void *)sc->opts[0]->v[0].fd), "opt_d_7pid_sso");
    EXPECT_EQ(sc->pc, 1);
  }
  /* the host is called once, also when the store fails */
  struct {
    const char *fv0, *i, *result, *fv;
  } table[] = {
      {"(float-vector 0 0 0)", "1", "2.5", "#r(0.0 2.5 0.0)"},
      {"(float-vector 0 0 0)", "3", "out-of-range", "#r(0.0 0.0 0.0)"},
      {"(float-vector 0 0 0)", "-1", "out-of-range", "#r(0.0 0.0 0.0)"},
      {"(float-vector 0 0 0)", "1.0", "wrong-type-arg", "#r(0.0 0.0 0.0)"},
      {"(immutable! (float-vector 0 0 0))", "1", "immutable-error", "#r(0.0 0.0 0.0)"},
  };
  for (auto &row : table) {
    eval((std::string("(begin (set! fv ") + row.fv0 + ") (define i " + row.i + "))").c_str());
    box_calls = 0;
    std::string got = eval_written(
        "(catch #t (lambda () (let ((r (zv-optimize (list '(float-vector-set! fv i (box-val b1))))))"
        "                       (if (eq? r #<undefined>) (float-vector-set! fv i (box-val b1)) r)))"
        "          (lambda (t info) t))");
    EXPECT_EQ(got, row.result) << row.i;
    EXPECT_EQ(eval_written("fv"), row.fv) << row.i;
    EXPECT_EQ(box_calls, 1) << row.i;
  }
  /* b1 holding a C object of another type when the chain runs: the
   * general path's call */
  if (!ZV_OPTIMIZER) return;
  static double box2 = 7.5;
  zv_define_variable(sc, "b2", zv_make_c_object(sc, zv_make_c_type(sc, "crate"), &box2));
  eval("(begin (set! i 0) (set! fv (float-vector 0 0 0)))");
  zv_pfunc f = zv_optimize(sc, h);
  ASSERT_NE(f, nullptr);
  eval("(set! b1 b2)");
  box_calls = 0;
  EXPECT_EQ(written(f(sc)), "7.5");
  EXPECT_EQ(eval_written("fv"), "#r(7.5 0.0 0.0)");
  EXPECT_EQ(box_calls, 1);
}

}  // namespace
