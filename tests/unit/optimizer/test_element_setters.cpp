/* Which cell an element store (vector-set!, string-set!, list-set! and
 * set! of an element) leaves at the root: the cells that call the commonest
 * stores directly, and the values folded into the store's own record (an
 * element read, a one-argument call of a constant or of a child), with the
 * records the fold gives back. */
#include <gtest/gtest.h>

#include <string>

#include "core/lets.h"
#include "core/scheme.h"
#include "data/numbers.h"
#include "init_fixture.h"
#include "optimizer/cells/cells.h"

namespace {

class ElementSetters : public CellLoopScheme {
protected:
  void SetUp() override {
    CellLoopScheme::SetUp();
    define_globals("(begin (define i 1) (define j 2) (define k 0) (define x 'a) (define c #\\q)"
                   "  (define v (vector 1 2 3)) (define w (vector 4 5 6)) (define iv (int-vector 7 8 9))"
                   "  (define fv (float-vector 1 2 3)) (define s (string #\\a #\\b #\\c)) (define t \"xyz\")"
                   "  (define l (list 1 2 3 4)) (define ll (list (list 1 2) (list 3 4))))");
  }
  /* The root's evaluator after compiling text, with the records the chain
   * takes in *pc; "none" when it does not compile. */
  std::string root(const char *text, int32_t *pc = nullptr) {
    zv_pointer h = zv_gc_protect_via_stack(sc, zv_cons(sc, eval(text), zv_nil(sc)));
    zv_pfunc f = zv_optimize(sc, h);
    zv_gc_unprotect_via_stack(sc, h);
    if (!f) return "none";
    if (pc) *pc = sc->pc;
    void *r = (void *)sc->opts[0]->v[0].fp;
    for (int32_t n = 0; n < cell_names_count; n++)
      if (cell_names[n].address == r) return cell_names[n].name;
    return "unnamed";
  }
  /* Marks name's slot as a counting loop from start to end would. */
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

TEST_F(ElementSetters, CellsByStoreAndValue) {
  struct {
    const char *text, *cell;
    int32_t records;
  } table[] = {
      {"'(vector-set! v i x)", "opt_p_pip_sss_vset", 1},
      {"'(vector-set! v i 5)", "opt_p_pip_ssc", 1},
      {"'(string-set! s i c)", "opt_p_pip_sss", 1},
      {"'(vector-set! v i (car l))", "opt_p_pip_ssf_vset", 2},
      {"'(string-set! s i (car l))", "opt_p_pip_ssf", 2},
      /* an element read, taken over: its record goes back */
      {"'(vector-set! v i (vector-ref w j))", "opt_p_pip_sso", 1},
      {"'(vector-set! v i (string-ref t j))", "opt_p_pip_sso", 1},
      {"'(vector-set! v i (list-ref l j))", "opt_p_pip_sso", 1},
      {"'(string-set! s i (string-ref t j))", "opt_p_pip_sso", 1},
      {"'(list-set! l i (vector-ref iv j))", "opt_p_pip_sso", 1},
      {"'(vector-set! v i (w j))", "opt_p_pip_sso", 1},
      /* a one-argument call of a constant, taken over */
      {"'(vector-set! v i (string->symbol \"b\"))", "opt_p_pip_c", 1},
      /* a one-argument call of a child: the call's record stays, unrun */
      {"'(vector-set! v i (car (cdr (cdr l))))", "opt_p_pip_ssf1", 4},
      {"'(list-set! l (+ k 1) x)", "opt_p_pip_sff_lset", 3},
      {"'(vector-set! v (+ k 1) x)", "opt_p_pip_sff", 3},
      /* set! of an element keeps the cells that call their store, and folds */
      {"'(set! (v i) x)", "opt_p_pip_sss", 1},
      {"'(set! (v i) (car l))", "opt_p_pip_ssf", 2},
      {"'(set! (v i) (vector-ref w j))", "opt_p_pip_sso", 1},
      {"'(set! (v i) (string->symbol \"b\"))", "opt_p_pip_c", 1},
      {"'(set! (v i) (car (cdr (cdr l))))", "opt_p_pip_ssf1", 4},
      {"'(set! (l (+ k 1)) x)", "opt_p_pip_sff", 3},
  };
  for (auto &row : table) {
    int32_t pc = -1;
    EXPECT_EQ(root(row.text, &pc), ZV_OPTIMIZER ? row.cell : "none") << row.text;
    if (ZV_OPTIMIZER) {
      EXPECT_EQ(pc, row.records) << row.text;
    }
  }
}

/* The folded cells give the store's value and leave what eval leaves. */
TEST_F(ElementSetters, FoldedCellsStore) {
  if (!ZV_OPTIMIZER) GTEST_SKIP() << "nothing compiles";
  EXPECT_EQ(written(eval("(begin (zv-optimize (list '(vector-set! v i (vector-ref w j)))) v)")), "#(1 6 3)");
  EXPECT_EQ(written(eval("(zv-optimize (list '(vector-set! v k (string->symbol \"b\"))))")), "b");
  EXPECT_EQ(written(eval("(begin (zv-optimize (list '(vector-set! v j (car (cdr (cdr l)))))) v)")), "#(b 6 3)");
  EXPECT_EQ(written(eval("(zv-optimize (list '(list-set! l (+ k 1) x)))")), "a");
  EXPECT_EQ(written(eval("l")), "(1 a 3 4)");
}

/* In a counting loop that proves the index within the object, the string
 * store without the index test gets its own cell, and a read taken over
 * keeps its own check-free choice. */
TEST_F(ElementSetters, ProvenStoresInACountingLoop) {
  if (!ZV_OPTIMIZER) GTEST_SKIP() << "nothing compiles";
  loop("'((= i 3) (string-set! s i (car l)) (vector-set! v i (vector-ref w i)))");
  mark("i", 0, 3);
  EXPECT_EQ(root("'(string-set! s i (car l))"), "opt_p_pip_ssf_sset");
  EXPECT_EQ(root("'(vector-set! v i x)"), "opt_p_pip_sss"); /* the direct store, called through the record */
  EXPECT_EQ(root("'(vector-set! v i (vector-ref w i))"), "opt_p_pip_sso");
  EXPECT_EQ(sc->opts[0]->v[PIP_SSO_READ].obj, (void *)cell_read_vector_direct);
  EXPECT_EQ(sc->opts[0]->v[PIP_SSO_FUNC].obj, (void *)cell_store_vector_direct);
  /* a set! of an element calls the store through the record */
  EXPECT_EQ(root("'(set! (s i) (char-upcase c))"), "opt_p_pip_ssf");
  EXPECT_EQ(sc->opts[0]->v[PIP_FUNC].obj, (void *)cell_store_string_direct);
  mark("i", 0, 4); /* past the string's end */
  EXPECT_EQ(root("'(string-set! s i (car l))"), "opt_p_pip_ssf");
}

} // namespace
