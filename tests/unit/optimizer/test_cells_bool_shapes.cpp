/* Which boolean cell a compile leaves at the root of the chain, and how many
 * records the chain keeps: the shapes chosen by the arguments' types, the
 * constants with cells of their own, the folded inner calls and the typed
 * comparisons. */
#include <gtest/gtest.h>

#include <string>

#include "core/scheme.h"
#include "init_fixture.h"
#include "optimizer/cells/cells.h"

namespace {

// Compiles small boolean expressions and checks which evaluator ends up at the root of the chain
// and how many records the chain takes. SetUp defines the globals the expressions read, root
// compiles one expression against them, and the test walks a table of expected results. The
// compiled function is only tested for null and never called, so the rows pin down the choice of
// cell and not the value it computes. The chain is read from sc->opts and sc->pc, state the
// interpreter shares between compiles, so each result has to be taken before the next compile.
class BoolCellShapes : public RootletScheme {
protected:
  // The kind of value each variable holds decides the expected cells: (char=? c #\a) gets
  // opt_b_pp_sc_typed while c holds a character, but (char=? s #\a) gets opt_b_7pp_sc because s
  // holds a string. Giving a variable another kind of value here changes the rows that use it.
  void SetUp() override {
    RootletScheme::SetUp();
    eval("(begin (define i 5) (define j 7) (define x 1.5) (define y 2.5) (define s \"abc\") (define t \"abd\")"
         "  (define c #\\a) (define d #\\b) (define l (list 1 2 3)) (define m (list 4 5)) (define e (list \"str\"))"
         "  (define a #t) (define b #f) (define q 'sym) (define it (make-iterator (list 1))) (define v (vector 1)))");
  }
  /* The root's evaluator and pc after compiling text; "none" when it does
   * not compile. */
  std::string root(const char *text, int32_t *pc) {
    // Evaluating the quoted text strips the quote, leaving the form itself to be compiled. The new
    // list is held only by this C++ local, so it stays on the protection stack during the compile;
    // it is released before the early return so that both outcomes leave the stack balanced.
    zv_pointer h = zv_gc_protect_via_stack(sc, zv_cons(sc, eval(text), zv_nil(sc)));
    zv_pfunc f = zv_optimize(sc, h);
    zv_gc_unprotect_via_stack(sc, h);
    *pc = sc->pc;
    if (!f) return "none";
    // Addresses are compared as plain pointers, so an object cell such as opt_and_pp is found
    // through fb too.
    void *r = (void *)sc->opts[0]->v[0].fb;
    for (int32_t k = 0; k < cell_names_count; k++)
      if (cell_names[k].address == r) return cell_names[k].name;
    // Kept apart from "none": the form did compile, but its root evaluator has no entry in
    // cell_names.
    return "unnamed";
  }
};

// Rows that differ by one operand mark where a choice flips: modulo by 3 folds into the root and
// leaves one record, while modulo by 1 stays a child and leaves two.
TEST_F(BoolCellShapes, RootCellAndRecordsKept) {
  struct {
    const char *text, *cell;
    // Records in the whole chain, root included: (< (+ i 1) (- j 1)) takes 3, one for the
    // comparison and one for each inner call.
    int32_t pc;
  } table[] = {
      /* variables, predicates */
      {"'a", "opt_b_s", 1},
      {"'(even? i)", "opt_b_i_s", 1},
      {"'(even? (+ i 1))", "opt_b_i_f", 2},
      {"'(zero? (modulo i 3))", "opt_zero_mod", 1},
      {"'(zero? (modulo i 1))", "opt_b_i_f", 2},
      {"'(zero? (+ 1 (modulo i 3)))", "opt_b_i_f", 3},
      {"'(zero? x)", "opt_b_d_s", 1},
      {"'(positive? x)", "opt_b_d_s_is_positive", 1},
      {"'(zero? (+ x 1.0))", "opt_b_d_f", 2},
      {"'(integer? i)", "opt_b_p_s_is_integer", 1},
      {"'(pair? l)", "opt_b_p_s_is_pair", 1},
      {"'(symbol? s)", "opt_b_p_s", 1},
      {"'(pair? (cdr l))", "opt_b_p_f", 2},
      {"'(string? (car l))", "opt_b_p_f_is_string", 2},
      {"'(not a)", "opt_b_7p_s", 1},
      {"'(not (car l))", "opt_b_7p_f", 2},
      {"'(iterator-at-end? it)", "opt_b_7p_s_iter_at_end", 1},
      {"'(iterator-at-end? l)", "opt_b_7p_s", 1},
      /* and/or */
      {"'(and)", "opt_and_any_b", 1},
      {"'(or)", "opt_or_any_b", 1},
      {"'(and (< i j) (pair? l))", "opt_and_bb", 3},
      {"'(or a b a)", "opt_or_any_b", 4},
      {"'(or (= i 0) (and (> j 1) (< j 9)))", "opt_or_bb", 5},
      {"'(and a a a a a a a a a a a a)", "opt_and_any_b", 13},
      {"'(and a a a a a a a a a a a a a)", "none", 0},
      {"'(and (< i j) (vector-ref v 0))", "opt_and_pp", 3}, /* an object and, not a boolean one */
      /* two integers */
      {"'(< i 0)", "opt_b_ii_sc_lt_0", 1},
      {"'(< i 2)", "opt_b_ii_sc_lt_2", 1},
      {"'(< i 3)", "opt_b_ii_sc_lt", 1},
      {"'(> i 1)", "opt_b_ii_sc_gt", 1},
      {"'(>= i 0)", "opt_b_ii_sc_geq_0", 1},
      {"'(= i 1)", "opt_b_ii_sc_eq_1", 1},
      {"'(< i j)", "opt_b_ii_ss_lt", 1},
      {"'(< 0 i)", "opt_b_ii_fs", 2},
      {"'(= (+ i 1) j)", "opt_b_ii_fs", 2},
      {"'(= i (+ j 1))", "opt_b_ii_sf_eq", 2},
      {"'(= (+ i 1) 3)", "opt_b_ii_fc_eq", 2},
      {"'(< (+ i 1) (- j 1))", "opt_b_ii_ff", 3},
      {"'(logbit? i 5)", "opt_b_7ii_sc_bit", 1},
      {"'(logbit? i 63)", "opt_b_7ii_sc", 1},
      {"'(logbit? i -1)", "opt_b_7ii_sc", 1},
      {"'(logbit? i j)", "opt_b_7ii_ss", 1},
      {"'(logbit? (+ i 1) 3)", "opt_b_7pp_ff", 3},
      /* an object and an integer, two doubles */
      {"'(< x 2)", "opt_b_pi_fi", 2},
      {"'(< x i)", "opt_b_pi_fs", 2},
      {"'(= x i)", "opt_b_pi_fs_num_eq", 2},
      {"'(= (car e) 0)", "opt_b_pi_fi", 2},
      {"'(< x 1.5)", "opt_b_dd_sc_lt", 1},
      {"'(> x y)", "opt_b_dd_ss_gt", 1},
      {"'(< x (+ y 1.0))", "opt_b_dd_sf", 2},
      {"'(< (+ x 1.0) y)", "opt_b_dd_fs", 2},
      {"'(> (* x 2.0) y)", "opt_b_dd_fs_gt", 2},
      {"'(< (+ x 1.0) 2.5)", "opt_b_dd_fc", 2},
      {"'(< (+ x 1.0) (- y 1.0))", "opt_b_dd_ff", 3},
      {"'(< i x)", "opt_b_7pp_ss_lt", 1},
      /* two objects */
      {"'(eq? s t)", "opt_b_pp_ss", 1},
      {"'(char<? c d)", "opt_b_7pp_ss_char_lt", 1},
      {"'(char=? c #\\a)", "opt_b_pp_sc_typed", 1},
      {"'(char=? s #\\a)", "opt_b_7pp_sc", 1},
      {"'(char=? c (integer->char i))", "opt_b_pp_sf_char_eq", 2},
      {"'(char<? (integer->char i) (integer->char j))", "opt_b_pp_ff_typed", 3},
      {"'(string=? (symbol->string q) t)", "opt_b_pp_fs_typed", 2},
      {"'(char=? c (car l))", "opt_b_7pp_car_sf", 1},
      {"'(equal? s (car l))", "opt_car_equal_sf", 1},
      {"'(equivalent? s (car l))", "opt_car_equivalent_sf", 1},
      {"'(equal? s (reverse l))", "opt_is_equal_sfo", 1},
      {"'(eqv? s (reverse l))", "opt_b_7pp_sfo", 1},
      {"'(eq? s (reverse l))", "opt_b_pp_sfo", 1},
      {"'(equal? (cadr l) (cadr m))", "opt_b_cadr_cadr", 1},
      {"'(equal? (cadr l) (car m))", "opt_b_7pp_ffo", 1},
      {"'(eq? (car l) (car m))", "opt_b_pp_ffo_is_eq", 1},
      {"'(equal? (car (list s)) t)", "opt_b_7pp_fs", 2},
  };
  for (auto &row : table) {
    // Starts at a count no row expects.
    int32_t pc = -1;
    std::string cell = root(row.text, &pc);
    EXPECT_EQ(cell, ZV_OPTIMIZER ? row.cell : "none") << row.text;
    // A refused compile leaves no chain to count, so the 0 in the "none" row is never compared.
    if (cell != "none") {
      EXPECT_EQ(pc, row.pc) << row.text;
    }
  }
}

}  // namespace
