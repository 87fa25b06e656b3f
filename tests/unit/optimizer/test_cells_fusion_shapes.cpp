/* The fused cells that read a child's vector element themselves: which
 * cell a compile leaves at the root, and how many records the chain keeps
 * (a fold of a one-record read gives the record back; a takeover keeps
 * it). A loop's marks, made by hand, prove an index in range. */
#include <gtest/gtest.h>

#include <string>

#include "core/lets.h"
#include "core/scheme.h"
#include "data/numbers.h"
#include "init_fixture.h"
#include "optimizer/cells/cells.h"

namespace {

double d_v_val(void *p) { return *(double *)p; }
double d_vd_add(void *p, double x) { return *(double *)p + x; }
/* the generic entries compute what the typed ones do */
zv_pointer g_box_val(zv_scheme *sc, zv_pointer args) {
  return zv_make_real(sc, d_v_val(zv_c_object_value(zv_car(args))));
}
zv_pointer g_box_add(zv_scheme *sc, zv_pointer args) {
  return zv_make_real(sc, d_vd_add(zv_c_object_value(zv_car(args)), zv_real(zv_cadr(args))));
}
zv_pointer g_is_box(zv_scheme *sc, zv_pointer args) { return zv_make_boolean(sc, zv_is_c_object(zv_car(args))); }

struct row_t {
  const char *text, *cell;
  int32_t pc;
};

class FusionShapes : public CellLoopScheme {
protected:
  double box1 = 2.0, box2 = 3.0;
  void SetUp() override {
    CellLoopScheme::SetUp();
    eval("(begin (define i 1) (define j 2) (define x 1.5) (define iv (int-vector 1 2 3))"
         "  (define bv (byte-vector 1 2 3)) (define fv (float-vector 1 2 3))"
         "  (define fm (make-float-vector '(3 4) 0.0)) (define y 2.5))");
    zv_int tag = zv_make_c_type(sc, "box");
    zv_define_typed_function(sc, "box?", g_is_box, 1, 0, false, "box?", nullptr);
    zv_pointer r = zv_make_symbol(sc, "real?"), b = zv_make_symbol(sc, "box?");
    zv_define_typed_function(sc, "box-val", g_box_val, 1, 0, false, "", zv_make_signature(sc, 2, r, b));
    zv_define_typed_function(sc, "box-add", g_box_add, 2, 0, false, "", zv_make_signature(sc, 3, r, b, r));
    zv_set_d_v_function(sc, eval("box-val"), d_v_val);
    zv_set_d_vd_function(sc, eval("box-add"), d_vd_add);
    zv_define_variable(sc, "b1", zv_make_c_object(sc, tag, &box1));
    zv_define_variable(sc, "b2", zv_make_c_object(sc, tag, &box2));
    sc->cell_loop = nullptr;
  }
  /* The root's evaluator (a converter's wrapped one) and pc after compiling
   * text; "none" when it does not compile. */
  std::string root(const char *text, int32_t *pc) {
    zv_pointer h = zv_gc_protect_via_stack(sc, zv_cons(sc, eval(text), zv_nil(sc)));
    zv_pfunc f = zv_optimize(sc, h);
    zv_gc_unprotect_via_stack(sc, h);
    *pc = sc->pc;
    if (!f) return "none";
    opt_info *o = sc->opts[0];
    void *r = (void *)o->v[0].fp;
    if (o->v[CELL_WRAPPED].fp && (r == (void *)i_to_p || r == (void *)d_to_p)) r = (void *)o->v[CELL_WRAPPED].fp;
    for (int32_t n = 0; n < cell_names_count; n++)
      if (cell_names[n].address == r) return cell_names[n].name;
    return "unnamed";
  }
  /* i's slot as a counting loop from start to end marks it */
  void mark(zv_int start, zv_int end) {
    zv_pointer slot = lookup_slot_from(zv_make_symbol(sc, "i"), sc->curlet);
    zv_pointer n = make_mutable_integer(sc, start);
    n->object.number.fraction_value.denominator = end;
    slot_set_value(slot, n);
    set_flag(slot, T_STEP_END);
    set_flag(slot, T_STEP_END_OK);
  }
  void expect_rows(const row_t *rows, size_t n) {
    for (size_t k = 0; k < n; k++) {
      int32_t pc = -1;
      std::string cell = root(rows[k].text, &pc);
      EXPECT_EQ(cell, ZV_OPTIMIZER ? rows[k].cell : "none") << rows[k].text;
      if (cell != "none") {
        EXPECT_EQ(pc, rows[k].pc) << rows[k].text;
      }
    }
  }
  /* The compiled chain's value of text, written, or "none". */
  std::string compiled_value(const char *text) {
    zv_pointer h = zv_gc_protect_via_stack(sc, zv_cons(sc, eval(text), zv_nil(sc)));
    zv_pfunc f = zv_optimize(sc, h);
    std::string r = f ? written(f(sc)) : "none";
    zv_gc_unprotect_via_stack(sc, h);
    return r;
  }
  void unmark() {
    zv_pointer slot = lookup_slot_from(zv_make_symbol(sc, "i"), sc->curlet);
    clear_flag(slot, T_STEP_END);
    clear_flag(slot, T_STEP_END_OK);
    eval("(set! i 1)");
    sc->cell_loop = nullptr;
  }
};

TEST_F(FusionShapes, ReadsOfVariables) {
  static const row_t rows[] = {
      /* + is the overflow-checked implementation, an i_7ii one */
      {"'(+ (int-vector-ref iv i) 1)", "opt_i_7ii_fco", 1},
      {"'(* (iv i) 3)", "opt_i_7ii_fco", 1},
      {"'(quotient (int-vector-ref iv i) 2)", "opt_i_7ii_fco", 1},
      {"'(+ (int-vector-ref iv (+ i 1)) 1)", "opt_i_ii_fc_add", 3},
      {"'(+ (byte-vector-ref bv i) 1)", "opt_i_ii_fc_add", 2},
      {"'(abs (float-vector-ref fv i))", "opt_d_d_f_abs", 2},
      {"'(+ (float-vector-ref fv i) 1.5)", "opt_d_dd_fc_add", 2},
      {"'(* x (float-vector-ref fm 1 j))", "opt_d_dd_sf_mul_fvref", 2},
      {"'(+ (float-vector-ref fm 1 j) x)", "opt_d_dd_fs_add_fvref", 2},
      {"'(+ x (float-vector-ref fm 1 j))", "opt_d_dd_sf_add", 2},
      {"'(+ (abs x) (float-vector-ref fv (+ i 1)))", "opt_d_dd_ff_add_fv_ref", 4},
      {"'(- (abs x) (float-vector-ref fv (+ i 1)))", "opt_d_dd_ff_sub", 4},
  };
  expect_rows(rows, sizeof rows / sizeof rows[0]);
}

TEST_F(FusionShapes, OpenedReads) {
  static const row_t rows[] = {
      {"'(* x (float-vector-ref fv i))", "opt_d_dd_sfo", 1},
      {"'(- (float-vector-ref fv i) x)", "opt_d_dd_fso", 1},
      {"'(/ x (float-vector-ref fv i))", "opt_d_7dd_sfo", 1},
      {"'(/ (float-vector-ref fv i) x)", "opt_d_7dd_fso", 1},
      {"'(* x (float-vector-ref fv (+ i 1)))", "opt_d_dd_sf_mul", 3},
      /* two products of elements: one record, the children given back */
      {"'(+ (* (float-vector-ref fv i) x) (* (float-vector-ref fv j) y))", "opt_d_mm_fff", 1},
      {"'(- (* x (float-vector-ref fv i)) (* (float-vector-ref fv j) y))", "opt_d_mm_fff", 1},
      /* other pairs: the children's records stay */
      {"'(* (+ (float-vector-ref fv i) x) (- (float-vector-ref fv j) y))", "opt_d_dd_fff", 3},
      {"'(* (+ x (float-vector-ref fv i)) (- y (float-vector-ref fv j)))", "opt_d_dd_fff_rev", 3},
      {"'(* (+ x (float-vector-ref fv i)) (- (float-vector-ref fv j) y))", "opt_d_dd_ff_mul", 3},
      /* the store of an operation on a read of the same vector */
      {"'(float-vector-set! fv i (* (float-vector-ref fv j) x))", "opt_d_7pid_ssfo_fv", 1},
      {"'(- (abs x) (- (float-vector-ref fv j) y))", "opt_d_dd_ff_sub", 3},
      /* two reads of two index variables: taken over, the records stay */
      {"'(* (float-vector-ref fm i j) (float-vector-ref fm j i))", "opt_d_dd_ff_mul_sss", 3},
      {"'(* (float-vector-ref fm 1 j) (float-vector-ref fm j i))", "opt_d_dd_ff_mul", 3},
      {"'(+ (float-vector-ref fm i j) (float-vector-ref fm j i))", "opt_d_dd_ff_add", 3},
      /* a literal float vector read through an object child */
      {"'(float-vector-ref #r(1.5 2.5 3.5) i)", "opt_d_7pi_ff", 3},
      {"'(float-vector-ref #r(1.5 2.5 3.5) (+ i 1))", "opt_d_7pi_ff", 3},
      {"'(+ x (float-vector-ref #r(1.5 2.5 3.5) i))", "opt_d_dd_sf_add", 4},
  };
  expect_rows(rows, sizeof rows / sizeof rows[0]);
}

TEST_F(FusionShapes, OpenedHostCalls) {
  static const row_t rows[] = {
      {"'(+ 1.0 (box-val b1))", "opt_d_dd_cfo", 1},
      {"'(/ 1.0 (box-val b1))", "opt_d_7dd_cfo", 1},
      {"'(- 1.5 (box-add b1 x))", "opt_d_dd_cfo1", 1},
      {"'(/ 1.5 (box-add b1 x))", "opt_d_7dd_cfo1", 1},
      {"'(+ (box-val b1) (box-val b2))", "opt_d_dd_ff_o2", 1},
      {"'(* (box-val b1) (box-val b2))", "opt_d_dd_ff_mul2", 1},
      {"'(* (box-val b1) (box-add b2 x))", "opt_d_dd_ff_o3", 1},
      {"'(- (box-val b1) (abs x))", "opt_d_dd_ff_o1", 3},
      {"'(* (box-val b1) (abs x))", "opt_d_dd_ff_mul1", 3},
      /* a d_vd call of a d_v call, itself opened first */
      {"'(* (box-val b1) (box-add b2 (box-val b1)))", "opt_d_dd_ff_mul4", 1},
      {"'(- (box-val b2) (box-add b1 (box-val b2)))", "opt_d_dd_ff_o4", 1},
      /* a host call that does not open is refused: it would run as a child */
      {"'(- (abs x) (box-val b1))", "none", 0},
      {"'(- (box-add b1 x) (abs x))", "none", 0},
      {"'(* (abs x) (box-add b2 (box-val b1)))", "none", 0},
      {"'(+ 1.0 (box-add b2 (box-val b1)))", "none", 0},
      {"'(* (box-val b1) (box-add b2 (abs (box-val b1))))", "none", 0},
      {"'(- (box-val b1) x)", "none", 0},
      {"'(abs (+ 1.0 (box-val b1)))", "none", 0},
  };
  expect_rows(rows, sizeof rows / sizeof rows[0]);
  /* each opened call gives the general path's value */
  for (auto &row : rows) {
    if (!ZV_OPTIMIZER || std::string(row.cell) == "none") continue;
    EXPECT_EQ(compiled_value(row.text), written(eval(("(eval " + std::string(row.text) + ")").c_str()))) << row.text;
  }
}

TEST_F(FusionShapes, ReadsOfAProvenIndex) {
  static const row_t rows[] = {
      {"'(+ (int-vector-ref iv i) 1)", "opt_i_ii_fco_ivref_add", 1},
      {"'(- (int-vector-ref iv i) 1)", "opt_i_7ii_fco", 1},
      {"'(abs (float-vector-ref fv i))", "opt_abs_d_ss_fvref", 2},
      {"'(+ (float-vector-ref fv i) 1.5)", "opt_d_dd_fc_fvref_add", 2},
      {"'(- (float-vector-ref fv i) 1.5)", "opt_d_dd_fc_subtract", 2},
  };
  sc->cell_loop = keep(eval("'((= i 3) (display (iv i)))"));
  mark(0, 3);
  expect_rows(rows, sizeof rows / sizeof rows[0]);
  unmark();
}

}  // namespace
