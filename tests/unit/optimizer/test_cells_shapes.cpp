/* Which cell a compile leaves at the root of the chain, and how many records
 * it keeps: the folds that absorb a child give its record back, a draw or a
 * host call is compiled only as the root. */
#include <gtest/gtest.h>

#include <string>

#include "core/scheme.h"
#include "init_fixture.h"
#include "optimizer/cells/cells.h"

namespace {

double d_v_val(void *p) { return *(double *)p; }
double d_vd_add(void *p, double x) { return *(double *)p + x; }
double d_id_scale(zv_int i, double x) { return (double)i * x; }
double d_vid_at(void *p, zv_int i, double x) { return *(double *)p * (double)i + x; }
zv_pointer g_real(zv_scheme *sc, zv_pointer) { return zv_make_real(sc, 0.0); }
zv_pointer g_is_box(zv_scheme *sc, zv_pointer args) { return zv_make_boolean(sc, zv_is_c_object(zv_car(args))); }

class CellShapes : public RootletScheme {
protected:
  double box1 = 2.0, box2 = 3.0;
  void SetUp() override {
    RootletScheme::SetUp();
    zv_int tag = zv_make_c_type(sc, "box");
    zv_define_typed_function(sc, "box?", g_is_box, 1, 0, false, "box?", nullptr);
    zv_pointer r = zv_make_symbol(sc, "real?"), b = zv_make_symbol(sc, "box?"), i = zv_make_symbol(sc, "integer?");
    zv_define_typed_function(sc, "box-val", g_real, 1, 0, false, "", zv_make_signature(sc, 2, r, b));
    zv_define_typed_function(sc, "box-add", g_real, 2, 0, false, "", zv_make_signature(sc, 3, r, b, r));
    zv_define_typed_function(sc, "scale", g_real, 2, 0, false, "", zv_make_signature(sc, 3, r, i, r));
    zv_define_typed_function(sc, "box-at", g_real, 3, 0, false, "", zv_make_signature(sc, 4, r, b, i, r));
    zv_set_d_v_function(sc, eval("box-val"), d_v_val);
    zv_set_d_vd_function(sc, eval("box-add"), d_vd_add);
    zv_set_d_id_function(sc, eval("scale"), d_id_scale);
    zv_set_d_vid_function(sc, eval("box-at"), d_vid_at);
    zv_define_variable(sc, "b1", zv_make_c_object(sc, tag, &box1));
    zv_define_variable(sc, "b2", zv_make_c_object(sc, tag, &box2));
    eval("(begin (define x 1.5) (define y 2.5) (define n 3) (define l (list 1 2 3)))");
  }
  /* The root's evaluator (the wrapped one under a converter) and pc after
   * compiling text; "none" when it does not compile. */
  std::string root(const char *text, int32_t *pc) {
    zv_pointer h = zv_gc_protect_via_stack(sc, zv_cons(sc, eval(text), zv_nil(sc)));
    zv_pfunc f = zv_optimize(sc, h);
    zv_gc_unprotect_via_stack(sc, h);
    *pc = sc->pc;
    if (!f) return "none";
    opt_info *o = sc->opts[0];
    /* under a converter, the cell it wraps (opt_fmv keeps a record in that slot) */
    cell_fp_t c = o->v[0].fp;
    bool wrapped = c == i_to_p || c == d_to_p || c == i_to_p_nr || c == d_to_p_nr || c == opt_p_ii_ss_add;
    void *e = wrapped ? (void *)o->v[CELL_WRAPPED].fp : (void *)o->v[0].fp;
    for (int32_t i = 0; i < cell_names_count; i++)
      if (cell_names[i].address == e) return cell_names[i].name;
    return "unnamed";
  }
};

/* Without the optimizer nothing compiles. */
TEST_F(CellShapes, RootCellAndRecordsKept) {
  struct {
    const char *text, *cell;
    int32_t pc;
  } table[] = {
      {"'(random 10)", "opt_i_7i_c", 1},
      {"'(random n)", "opt_i_7i_s_rand", 1},
      {"'(random 2.5)", "opt_d_7d_c", 1},
      {"'(+ 5 (random 10))", "opt_add_i_random_i", 1},
      {"'(- (random 10) 5)", "opt_subtract_random_i_i", 1},
      {"'(- (random 1.0) 0.5)", "opt_subtract_random_f_f", 1},
      {"'(+ (random 10) 5)", "none", 0},
      {"'(car (reverse l))", "opt_p_p_f1", 1},
      {"'(cdr l)", "opt_p_p_s_cdr", 1},
      {"'(number->string (+ n 1))", "opt_p_i_f", 2},
      {"'(integer->char (+ n 65))", "opt_p_i_f_intc", 2},
      {"'(/ (+ n 1) (- n 1))", "opt_p_ii_ff_divide", 3},
      {"'(< x 2.5)", "opt_b_dd_sc_lt", 1},
      {"'(string)", "opt_p_call", 1},
      {"'(set! n (+ n 1))", "opt_set_i_i_fo", 1},
      {"'(set! n (* n 2))", "opt_set_i_i_f", 2},
      {"'(set! x (* x 2.0))", "opt_set_d_d_f", 2},
      {"'(+ x y (abs x))", "opt_d_ddd_ssf", 2},
      {"'(* x (abs y) (abs x))", "opt_d_ddd_sff", 3},
      {"'(+ x y x y x y)", "opt_d_add_any_f", 7},
      {"'(box-val b1)", "opt_d_v", 1},
      {"'(box-add b1 (box-val b2))", "opt_d_vd_o", 1},
      {"'(box-add b1 (box-add b2 x))", "opt_d_vd_o2", 1},
      {"'(box-add b1 (* 2.0 x))", "opt_d_vd_o3", 1},
      {"'(box-add b1 (* x (abs y)))", "opt_d_vd_o1_mul", 3},
      {"'(box-add b1 (box-add b2 (abs y)))", "opt_d_vd_ff", 3},
      {"'(scale n (box-add b1 x))", "opt_d_id_sfo", 1},
      {"'(scale n (box-val b1))", "opt_d_id_sfo1", 1},
      {"'(+ 1.0 (box-val b1))", "opt_d_dd_cfo", 1}, /* the host call opened into the root */
      /* host calls folded into a root of three operands */
      {"'(+ (box-val b1) (box-val b2) (box-val b1))", "opt_d_ddd_fff1", 1},
      {"'(* (box-val b1) x (abs y))", "opt_d_ddd_fff2", 4},
      {"'(- (box-val b1) (box-add b2 x) y)", "none", 0},
      {"'(+ (abs x) (box-val b1) y)", "none", 0},
      {"'(box-at b1 n (* (box-val b1) (box-add b2 (+ x (* (box-val b2) (box-add b1 x))))))", "opt_fmv", 6},
      {"'(box-at b1 n (* (box-val b1) (box-add b2 (+ x (* (box-val b2) (box-add b1 y))))))", "none", 0},
      {"'(box-at b1 n (* (box-val b1) (box-add b2 (- x (* (box-val b2) (box-add b1 x))))))", "none", 0},
      {"'(box-at b1 n (* x (abs y)))", "opt_d_vid_ssf", 3},
      {"'(box-add b1 (+ 1.0 (box-val b2)))", "none", 0},
  };
  for (auto &row : table) {
    int32_t pc = -1;
    std::string cell = root(row.text, &pc);
    EXPECT_EQ(cell, ZV_OPTIMIZER ? row.cell : "none") << row.text;
    if (cell != "none") {
      EXPECT_EQ(pc, row.pc) << row.text;
    }
  }
}

/* The multiply chain is folded from its compiled parts: a product of a
 * d_v call and a d_vd call of a sum (opt_d_dd_ff_mul1 over opt_d_vd_o1),
 * whose product of host calls opened in its own record (opt_d_dd_ff_o3). */
TEST_F(CellShapes, MultiplyChainFoldsItsCompiledParts) {
  int32_t pc = -1;
  std::string cell = root("'(box-at b1 n (* (box-val b1) (box-add b2 (+ x (* (box-val b2) (box-add b1 x))))))", &pc);
  if (!ZV_OPTIMIZER) {
    EXPECT_EQ(cell, "none");
    return;
  }
  ASSERT_EQ(cell, "opt_fmv");
  opt_info *o = sc->opts[0];
  EXPECT_EQ(o->v[12].o1, sc->opts[1]);
  EXPECT_EQ(o->v[12].o1->v[0].fd, opt_d_dd_ff_mul1);
  EXPECT_EQ(o->v[13].o1, sc->opts[3]);
  EXPECT_EQ(o->v[13].o1->v[0].fd, opt_d_vd_o1);
  EXPECT_EQ(o->v[14].o1, sc->opts[5]);
  EXPECT_EQ(o->v[14].o1->v[0].fd, opt_d_dd_ff_o3);
  /* not the chain: the trial's host calls are given back, and a child
   * that changes nothing is compiled as before */
  EXPECT_EQ(root("'(box-at b1 n (* (box-val b1) (box-add b2 x)))", &pc), "none");
  EXPECT_EQ(root("'(box-at b1 n (+ (box-val b1) (box-add b2 (+ x (* (box-val b2) (box-add b1 x))))))", &pc), "none");
  EXPECT_EQ(root("'(box-at b1 n (* x (abs y)))", &pc), "opt_d_vid_ssf");
  EXPECT_EQ(pc, 3);
}

}  // namespace
