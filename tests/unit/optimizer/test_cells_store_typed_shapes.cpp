/* Which typed store cell a compile leaves at the root of the chain: the
 * shapes chosen by the vector's kind and the operands' forms, the fusions of
 * a float store with a read, the check-free stores that a loop's marks (made
 * by hand here) allow only on a complete proof, and the result-ignoring
 * forms that a discarded float store becomes. */
#include <gtest/gtest.h>

#include <string>

#include "core/lets.h"
#include "core/scheme.h"
#include "data/arith.h"
#include "data/numbers.h"
#include "data/vectors.h"
#include "init_fixture.h"
#include "optimizer/cells/cells.h"
#include "optimizer/families.h"

namespace {

class TypedStoreShapes : public CellLoopScheme {
protected:
  void SetUp() override {
    CellLoopScheme::SetUp();
    define_globals("(begin (define i 1) (define j 2) (define k 0) (define x 1.5) (define iv (int-vector 1 2 3))"
                   "  (define bv (byte-vector 1 2 3)) (define fv (float-vector 1 2 3)) (define fw (float-vector 4 5 6))"
                   "  (define im (make-int-vector '(3 4) 0)) (define bm (make-byte-vector '(3 4) 0))"
                   "  (define fm (make-float-vector '(3 4) 0.0)) (define f3 (make-float-vector '(2 3 4) 0.0))"
                   "  (define civ (immutable! (int-vector 1 2 3))) (define cfv (immutable! (float-vector 1 2 3))))");
  }
  static std::string name_of(void *r) {
    for (int32_t n = 0; n < cell_names_count; n++)
      if (cell_names[n].address == r) return cell_names[n].name;
    return "unnamed";
  }
  /* The root's evaluator (a converter's wrapped one) after compiling text;
   * "none" when it does not compile. */
  std::string root(const char *text) {
    zv_pointer h = zv_gc_protect_via_stack(sc, zv_cons(sc, eval(text), zv_nil(sc)));
    zv_pfunc f = zv_optimize(sc, h);
    zv_gc_unprotect_via_stack(sc, h);
    if (!f) return "none";
    opt_info *o = sc->opts[0];
    void *r = (void *)o->v[0].fp;
    if (o->v[CELL_WRAPPED].fp && (r == (void *)i_to_p || r == (void *)d_to_p)) r = (void *)o->v[CELL_WRAPPED].fp;
    return name_of(r);
  }
  void mark(const char *name, zv_int start, zv_int end) {
    zv_pointer slot = lookup_slot_from(zv_make_symbol(sc, name), sc->curlet);
    zv_pointer n = make_mutable_integer(sc, start);
    n->object.number.fraction_value.denominator = end;
    slot_set_value(slot, n);
    set_flag(slot, T_STEP_END);
    set_flag(slot, T_STEP_END_OK);
  }
  void loop(const char *text) { sc->cell_loop = keep(eval(text)); }
};

TEST_F(TypedStoreShapes, ShapesByKindAndOperands) {
  struct {
    const char *text, *cell;
  } table[] = {
      {"'(int-vector-set! iv i 3)", "opt_i_7pii_ssc"},
      {"'(int-vector-set! iv i (+ i 1))", "opt_i_7pii_ssf"},
      {"'(int-vector-set! iv (+ i 1) 3)", "opt_i_7pii_sff"},
      {"'(byte-vector-set! bv i 3)", "opt_i_7pii_ssc"},
      {"'(byte-vector-set! bv i (+ i 1))", "opt_i_7pii_ssf"},
      {"'(int-vector-set! im i j 5)", "opt_i_7piii_sssc"},
      {"'(int-vector-set! im i j k)", "opt_i_7piii_ssss"},
      {"'(int-vector-set! im i j (+ k 1))", "opt_i_7piii_sssf"},
      {"'(int-vector-set! im (+ i 1) 0 5)", "opt_i_7piii_sfff"},
      {"'(byte-vector-set! bm i j 5)", "opt_i_7piii_sssc"},
      {"'(float-vector-set! fv i x)", "opt_d_7pid_sss"},
      {"'(float-vector-set! fv i 0.5)", "opt_d_7pid_ssc"},
      {"'(float-vector-set! fv i (+ x 1.0))", "opt_d_7pid_ssf"},
      {"'(float-vector-set! fv (+ i 1) x)", "opt_d_7pid_sff"},
      {"'(float-vector-set! fv i (float-vector-ref fw j))", "opt_d_7pid_ss_ss"},
      {"'(float-vector-set! fv i (* (float-vector-ref fv j) x))", "opt_d_7pid_ssfo_fv"},
      {"'(float-vector-set! fv i (+ (float-vector-ref fv j) x))", "opt_d_7pid_ssfo_fv"},
      {"'(float-vector-set! fv i (* (float-vector-ref fw j) x))", "opt_d_7pid_ssf"}, /* another vector */
      {"'(float-vector-set! fm i j 0.0)", "opt_d_7piid_sssc"},
      {"'(float-vector-set! fm 0 j x)", "opt_d_7piid_scsf"},
      {"'(float-vector-set! fm i j (+ x 1.0))", "opt_d_7piid_sssf"},
      {"'(float-vector-set! fm (+ i 1) j x)", "opt_d_7piid_sfff"},
      {"'(float-vector-set! f3 i j k x)", "opt_d_7piiid_ssssf"},
  };
  for (auto &row : table) EXPECT_EQ(root(row.text), ZV_OPTIMIZER ? row.cell : "none") << row.text;
}

/* Calls that no typed store cell may take: another kind, an immutable
 * vector, a value of the wrong kind, or a value whose general result is not
 * the one the cell would give. */
TEST_F(TypedStoreShapes, RefusedWhereTheStoreWouldDiffer) {
  if (!ZV_OPTIMIZER) GTEST_SKIP() << "nothing compiles";
  const char *typed[] = {"opt_i_7pii_ssc", "opt_i_7pii_ssf",  "opt_i_7pii_sff", "opt_i_7piii_sssc",
                         "opt_d_7pid_sss", "opt_d_7pid_ssc",  "opt_d_7pid_ssf", "opt_d_7piiid_ssssf"};
  for (const char *text : {"'(int-vector-set! bv i 3)", "'(byte-vector-set! iv i 3)", "'(int-vector-set! civ i 3)",
                           "'(int-vector-set! iv i x)", "'(int-vector-set! iv i 1.5)", "'(int-vector-set! im i 3)",
                           "'(float-vector-set! cfv i x)", "'(float-vector-set! fv i 1)", "'(float-vector-set! fv i 1/2)",
                           "'(float-vector-set! fv i k)", "'(float-vector-set! iv i x)", "'(float-vector-set! fm i x)",
                           "'(float-vector-set! f3 i j (+ k 1) x)", "'(int-vector-set! im i (+ j 1) 5)",
                           "'(let ((int-vector-set! byte-vector-set!)) (int-vector-set! iv i 3))"}) {
    std::string r = root(text);
    for (const char *t : typed) EXPECT_NE(r, t) << text;
  }
  /* a name bound to the other setter stores as that setter does */
  eval("(define bset byte-vector-set!)");
  EXPECT_EQ(root("'(bset bv i 3)"), "opt_i_7pii_ssc");
  EXPECT_NE(root("'(bset iv i 3)"), "opt_i_7pii_ssc");
}

TEST_F(TypedStoreShapes, CheckFreeStoresOnlyOnAProof) {
  if (!ZV_OPTIMIZER) GTEST_SKIP() << "nothing compiles";
  loop("'((= i 3) (display i))");
  mark("i", 0, 3);
  EXPECT_EQ(root("'(int-vector-set! iv i 3)"), "opt_i_7pii_ssc");
  EXPECT_EQ(sc->opts[0]->v[AX_FUNC].obj, (void *)int_vector_set_i_7pii_direct);
  EXPECT_EQ(root("'(int-vector-set! iv i (+ i 1))"), "opt_i_7pii_ssf_vset");
  EXPECT_EQ(root("'(byte-vector-set! bv i (+ i 1))"), "opt_i_7pii_ssf");
  EXPECT_EQ(sc->opts[0]->v[AX_FUNC].obj, (void *)byte_vector_set_i_7pii_direct);
  EXPECT_EQ(root("'(float-vector-set! fv i x)"), "opt_d_7pid_sss");
  EXPECT_EQ(sc->opts[0]->v[4].obj, (void *)float_vector_set_d_7pid_direct);
  mark("i", 0, 4); /* the end passes the length */
  EXPECT_EQ(root("'(int-vector-set! iv i (+ i 1))"), "opt_i_7pii_ssf");
  EXPECT_EQ(sc->opts[0]->v[AX_FUNC].obj, (void *)int_vector_set_i_7pii);
  EXPECT_EQ(root("'(float-vector-set! fv i x)"), "opt_d_7pid_sss");
  EXPECT_EQ(sc->opts[0]->v[4].obj, (void *)float_vector_set_d_7pid);
  mark("i", 0, 3);
  loop("'((= i 3) (set! iv (int-vector 1)))"); /* the vector is assigned in the loop */
  EXPECT_EQ(root("'(int-vector-set! iv i (+ i 1))"), "opt_i_7pii_ssf");

  loop("'((= i 3) (display i))");
  mark("i", 0, 3);
  mark("j", 0, 4);
  EXPECT_EQ(root("'(int-vector-set! im i j (+ k 1))"), "opt_i_piii_sssf_ivset_unchecked");
  EXPECT_EQ(root("'(byte-vector-set! bm i j (+ k 1))"), "opt_i_7piii_sssf"); /* never for byte vectors */
  EXPECT_EQ(root("'(float-vector-set! fm i j (+ x 1.0))"), "opt_d_7piid_sssf_unchecked");
  EXPECT_EQ(root("'(float-vector-set! fm i j 0.0)"), "opt_d_7piid_sssc"); /* no unchecked constant form */
  mark("j", 0, 5);
  EXPECT_EQ(root("'(int-vector-set! im i j (+ k 1))"), "opt_i_7piii_sssf");
  EXPECT_EQ(root("'(float-vector-set! fm i j (+ x 1.0))"), "opt_d_7piid_sssf");
  mark("i", 0, 2);
  mark("j", 0, 3);
  mark("k", 0, 4);
  EXPECT_EQ(root("'(float-vector-set! f3 i j k x)"), "opt_d_7piiid_ssssf_unchecked");
  mark("k", 0, 5);
  EXPECT_EQ(root("'(float-vector-set! f3 i j k x)"), "opt_d_7piiid_ssssf");
}

/* A proven store still checks what the proof does not cover: the byte's
 * range, the vector's kind and mutability. */
TEST_F(TypedStoreShapes, ProvenStoresKeepTheirOtherChecks) {
  if (!ZV_OPTIMIZER) GTEST_SKIP() << "nothing compiles";
  loop("'((= i 3) (display i))");
  mark("i", 2, 3);
  eval("(define n 299)");
  EXPECT_EQ(written(eval("(catch #t (lambda () (zv-optimize (list '(byte-vector-set! bv i (+ n 1))))) "
                         "(lambda (t info) (list t (apply format #f info))))")),
            "(wrong-type-arg \"byte-vector-set! third argument, 300, is an integer but should be a byte\")");
  EXPECT_EQ(written(eval("bv")), "#u(1 2 3)");
  EXPECT_EQ(written(eval("(zv-optimize (list '(byte-vector-set! bv i (- n 44))))")), "255");
  EXPECT_EQ(written(eval("bv")), "#u(1 2 255)");
  EXPECT_EQ(written(eval("(zv-optimize (list '(int-vector-set! iv i (+ i 5))))")), "7");
  EXPECT_EQ(written(eval("iv")), "#i(1 2 7)");
}

/* The float-store roots whose value is discarded become forms that store
 * and return nothing; other roots keep their evaluator's kind. */
TEST_F(TypedStoreShapes, ResultIgnoringForms) {
  if (!ZV_OPTIMIZER) GTEST_SKIP() << "nothing compiles";
  struct {
    const char *text, *nr;
  } table[] = {
      {"(int-vector-set! iv i 3)", "i_to_p_nr"},
      {"(float-vector-set! fv i (+ x 1.0))", "opt_d_7pid_ssf_nr"},
      {"(float-vector-set! fv i (+ (float-vector-ref fv j) x))", "opt_d_7pid_ssfo_fv_add_nr"},
      {"(float-vector-set! fv i (- (float-vector-ref fv j) x))", "opt_d_7pid_ssfo_fv_sub_nr"},
      {"(float-vector-set! fv i (* (float-vector-ref fv j) x))", "opt_d_7pid_ssfo_fv_nr"},
      {"(float-vector-set! fv i x)", "d_to_p_nr"},
  };
  ASSERT_TRUE(ensure_cell_pool(sc));
  for (auto &row : table) {
    SCOPED_TRACE(row.text);
    eval("(set! fv (float-vector 1 2 3))");
    zv_pointer h = zv_gc_protect_via_stack(sc, zv_cons(sc, eval((std::string("'") + row.text).c_str()), zv_nil(sc)));
    cell_note_root(sc, h);
    sc->pc = 0;
    ASSERT_TRUE(cell_optimize_1(sc, h));
    opt_info *o = sc->opts[0];
    oo_idp_nr_fixup(o);
    EXPECT_EQ(name_of((void *)o->v[0].fp), row.nr);
    EXPECT_EQ(o->v[0].fp(o), nullptr);
    EXPECT_FALSE(cell_bailed(sc));
    zv_gc_unprotect_via_stack(sc, h);
  }
  EXPECT_EQ(written(eval("fv")), "#r(1.0 1.5 3.0)"); /* the last row's store */
  /* past the end: nothing stored, the chain bails */
  eval("(set! i 3)");
  zv_pointer h = zv_gc_protect_via_stack(
      sc, zv_cons(sc, eval("'(float-vector-set! fv i (+ (float-vector-ref fv j) x))"), zv_nil(sc)));
  cell_note_root(sc, h);
  sc->pc = 0;
  ASSERT_TRUE(cell_optimize_1(sc, h));
  oo_idp_nr_fixup(sc->opts[0]);
  EXPECT_EQ(sc->opts[0]->v[0].fp(sc->opts[0]), nullptr);
  EXPECT_TRUE(cell_bailed(sc));
  zv_gc_unprotect_via_stack(sc, h);
  EXPECT_EQ(written(eval("fv")), "#r(1.0 1.5 3.0)");
}

}  // namespace
