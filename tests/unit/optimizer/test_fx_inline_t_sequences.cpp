/* The let-relative members of the sequence evaluators (vector-ref,
 * vector-set!, hash-table-ref, length, iterate, complex parts, vectors of
 * vectors, eq? of a vector element), planted on classified forms and held
 * to the general path: indices in and out of range, other vector kinds,
 * wrong types, open lets, and global variables read while global, after
 * a local binding of the name, and unbound. */
#include "fx_planted_fixture.h"

namespace {

const bool sequences_on =
    family_on(FAMILY_FX_LIST_ACCESSORS) && family_on(FAMILY_FX_ARITHMETIC) && family_on(FAMILY_FX_SELECTION);

class FxInlineTSequences : public FxPlanted {
protected:
  void SetUp() override {
    FxPlanted::SetUp();
    eval("(define gv (vector 'a 'b 'c))");
    eval("(define gvv (vector (vector 1 2) (float-vector 0.5 1.5) (vector :k 'b)))");
    eval("(define table (let ((h (make-hash-table))) (hash-table-set! h 'k 'found) (hash-table-set! h 1 'one) h))");
    eval("(define refs (openlet (inlet 'vector-ref (lambda (v i) (list 'vref i)) 'hash-table-ref "
         "(lambda (t k) (list 'href k)) 'iterate (lambda (x) 'next) 'length (lambda (x) 42) "
         "'real-part (lambda (x) 'rp) 'imag-part (lambda (x) 'ip) 'vector-set! (lambda (v i x) 'set))))");
  }
};

const char *const indexed[] = {
    "(vector 'a 'b 'c) 1 2 (vector 'x 'y)",
    "(vector 'a 'b 'c) 3 0 (vector 'x 'y)",
    "(vector 'a 'b 'c) -1 1 (vector 'x 'y)",
    "(vector 'a 'b 'c) 1.0 2 (vector 'x 'y)",
    "(float-vector 1.5 2.5) 1 0 (int-vector 7 8)",
    "(make-vector '(2 3) 4) 1 2 (vector 'x)",
    "\"abc\" 1 2 table",
    "refs 1 2 refs",
    "table 'k 1 table",
    "5 0 0 5",
};
constexpr size_t n_indexed = sizeof(indexed) / sizeof(indexed[0]);

TEST_F(FxInlineTSequences, ElementAccess) {
  if (!sequences_on)
    GTEST_SKIP();
  const PlantRow rows[] = {
      {"(vector-ref q x)", fx_vref_st, Layout::in_function},
      {"(vector-ref x q)", fx_vref_ts, Layout::in_function},
      {"(vector-ref x y)", fx_vref_tu, Layout::in_function},
      {"(vector-ref gv x)", fx_vref_gt, Layout::in_function},
      {"(vector-ref q w)", fx_vref_ot, Layout::in_inner_let},
      {"(hash-table-ref q x)", fx_hash_table_ref_st, Layout::in_function},
      {"(hash-table-ref x z)", fx_hash_table_ref_TV, Layout::in_inner_let},
      {"(vector-set! q x z)", fx_vset_sts, Layout::in_function},
      {"(vector-set! q w z)", fx_vset_oto, Layout::in_inner_let},
      {"(length x)", fx_length_t, Layout::in_function},
      {"(real-part x)", fx_real_part_t, Layout::in_function},
      {"(imag-part x)", fx_imag_part_t, Layout::in_function},
  };
  for (const PlantRow &r : rows)
    check(r, indexed, n_indexed);
  const char *const numbers[] = {"1.5+2.5i 1 2 3", "7 1 2 3", "7.5 1 2 3", "1/2 1 2 3", "\"x\" 1 2 3"};
  check({"(real-part x)", fx_real_part_t, Layout::in_function}, numbers, 5);
  check({"(imag-part x)", fx_imag_part_t, Layout::in_function}, numbers, 5);
  classify("(vector-ref x y)", "(vector 'a 'b 'c) 3 0 0", Layout::in_function);
  EXPECT_EQ(general.substr(0, 27), "(error out-of-range \"vector");
}

/* (vector-ref t k): k cached in opt2 of the first argument pair. */
TEST_F(FxInlineTSequences, ConstantIndex) {
  if (!sequences_on)
    GTEST_SKIP();
  auto index_in_opt2 = [](zv_pointer e) {
    set_opt2(cdr(e), caddr(e));
    clear_flag(cdr(e), T_HAS_FX | T_HAS_GX);
  };
  for (const char *text : {"(vector-ref x 1)", "(vector-ref x 0)", "(vector-ref x 5)", "(vector-ref x -1)"})
    check({text, fx_vector_ref_tc, Layout::in_function}, indexed, n_indexed, index_in_opt2);
}

/* iterate advances its iterator: each run makes a fresh one. */
TEST_F(FxInlineTSequences, Iterate) {
  if (!sequences_on)
    GTEST_SKIP();
  const char *const its[] = {"(make-iterator '(1 2)) 1 2 (make-iterator (vector 3 4))", "refs 1 2 refs", "5 1 2 ()"};
  check({"(iterate x)", fx_iterate_T, Layout::in_inner_let}, its, 3);
  check({"(iterate q)", fx_iterate_o, Layout::in_inner_let}, its, 3);
  check({"(iterate nowhere)", fx_iterate_o, Layout::in_inner_let}, its, 1);
}

/* Vectors of vectors, and eq? of a vector element: g read while global,
 * after a local binding of the name (searched then) and when unbound. */
TEST_F(FxInlineTSequences, VectorsOfVectors) {
  if (!sequences_on)
    GTEST_SKIP();
  const char *const idx[] = {
      "(vector (vector 1 2) (vector 3 4)) 1 0 0",
      "(vector (vector 1 2) (float-vector 3.5 4.5)) 1 1 1",
      "(vector (vector 1 2)) 1 0 0",
      "(vector (vector 1 2)) 0 2 0",
      "(make-vector '(2 3) 7) 1 2 0",
      "(vector 5) 0 0 0",
      "refs 0 0 0",
      "(vector (vector :k 'b) refs) 0 0 1",
  };
  constexpr size_t n = sizeof(idx) / sizeof(idx[0]);
  const PlantRow rows[] = {
      {"(vector-ref (vector-ref x y) z)", fx_vref_vref_tu_v, Layout::in_function},
      {"(vector-ref (vector-ref gvv q) w)", fx_vref_vref_go_t, Layout::in_inner_let},
      {"(vector-ref (vector-ref gvv q) w)", fx_vref_vref_gs_t, Layout::in_inner_let},
      {"(vector-ref gv (vector-ref gvv x))", fx_vref_g_vref_gt, Layout::in_function},
      {"(vector-ref (vector-ref gvv y) x)", fx_vref_vref_ss_s, Layout::in_function},
      {"(eq? q (vector-ref x y))", fx_is_eq_s_vref, Layout::in_function},
  };
  for (const PlantRow &r : rows)
    check(r, idx, n);
  /* eq? by its identity rule: c cached in opt3 of the first argument pair */
  auto c_in_opt3 = [](zv_pointer e) {
    set_opt3(cdr(e), caddr(e));
    clear_flag(cdr(e), T_LINE_NUMBER);
  };
  check({"(eq? (vector-ref q w) :k)", fx_is_eq_vref_opotq_c, Layout::in_inner_let}, idx, n, c_in_opt3);
  const char *const unspecified_elements[] = {"1 2 3 (vector (if #f #f))", "1 2 3 (vector 1)"};
  check({"(eq? (vector-ref q w) #<unspecified>)", fx_is_eq_vref_opotq_c, Layout::in_inner_let}, unspecified_elements, 2,
        c_in_opt3);
  const char *const unspecified[] = {"(vector #<unspecified>) 0 0 (if #f #f)", "(vector 1) 0 0 (if #f #f)"};
  check({"(eq? q (vector-ref x y))", fx_is_eq_s_vref, Layout::in_function}, unspecified, 2);
  /* gv and gvv bound locally somewhere: their reads search from then on */
  eval("(let ((gv 1) (gvv 2)) (+ gv gvv))");
  for (size_t i = 0; i < 3; i++)
    check(rows[i + 1], idx, n);
  /* unbound */
  const char *const one[] = {"1 2 3 4"};
  check({"(vector-ref nowhere x)", fx_vref_gt, Layout::in_function}, one, 1);
  check({"(vector-ref (vector-ref nowhere q) w)", fx_vref_vref_go_t, Layout::in_inner_let}, one, 1);
  check({"(vector-ref (vector-ref gvv nowhere) w)", fx_vref_vref_go_t, Layout::in_inner_let}, one, 1);
  check({"(vector-ref gv (vector-ref nowhere x))", fx_vref_g_vref_gt, Layout::in_function}, one, 1);
}

/* (f x y z) of a safe closure whose body is (vector-ref (vector-ref a b) c):
 * the body's value without the closure's let while f is the closure cached
 * in opt1 of the call, and the call as written once f names another value. */
TEST_F(FxInlineTSequences, VectorOfVectorsClosureWithoutItsLet) {
  if (!sequences_on)
    GTEST_SKIP();
  eval("(define (f a b c) (vector-ref (vector-ref a b) c))");
  const char *const idx[] = {"(vector (vector 1 2) (vector 3 4)) 1 0 0", "(vector (vector 1 2)) 0 2 0",
                             "(vector 5) 0 0 0", "refs 0 0 0"};
  auto callee_in_opt1 = [](zv_pointer e) {
    ASSERT_TRUE(is_symbol(car(e)));
    set_opt1(e, slot_value(global_slot(car(e))));
  };
  check({"(f x y z)", fx_vref_vref_3_no_let, Layout::in_function}, idx, 4, callee_in_opt1);
  zv_pointer h = classify("(f x y z)", idx[0], Layout::in_function);
  callee_in_opt1(car(h));
  set_fx_proc(h, fx_vref_vref_3_no_let);
  EXPECT_EQ(run(), "(3 1 2 3)");
  eval("(define (f a b c) (list 'other a))");
  EXPECT_EQ(run(), "((other #(#(1 2) #(3 4))) 1 2 3)");
  eval("(define f 5)");
  EXPECT_EQ(run().rfind("(error syntax-error \"attempt to apply an integer 5 to (#(#(1 2) #(3 4)) 1 0)", 0), 0u);
}

} // namespace
