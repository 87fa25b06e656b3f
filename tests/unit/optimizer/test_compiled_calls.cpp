/* Generic calls of safe C functions and compiled special forms: the cell a
 * compile leaves at the root, which calls may change state where, and the
 * reusable argument lists a call lends, given back when an error leaves
 * the chain. */
#include <gtest/gtest.h>

#include <string>

#include "core/scheme.h"
#include "data/lists.h"
#include "init_fixture.h"
#include "optimizer/cells/cells.h"

namespace {

class CompiledCalls : public RootletScheme {
protected:
  void SetUp() override {
    RootletScheme::SetUp();
    eval("(begin (define x 1) (define y 2) (define s \"ab\") (define l (list 1 2 3)) (define n 9223372036854775807))");
  }
  /* The root's evaluator after compiling text; "none" when it does not compile. */
  std::string root(const char *text) {
    zv_pointer h = zv_gc_protect_via_stack(sc, zv_cons(sc, eval(text), zv_nil(sc)));
    zv_pfunc f = zv_optimize(sc, h);
    zv_gc_unprotect_via_stack(sc, h);
    if (!f) return "none";
    void *e = (void *)sc->opts[0]->v[0].fp;
    for (int32_t i = 0; i < cell_names_count; i++)
      if (cell_names[i].address == e) return cell_names[i].name;
    return "unnamed";
  }
  /* The lengths whose cached argument list carries the in-use bit. */
  std::string busy() {
    std::string r;
    for (int i = 0; i < NUM_SAFE_LISTS; i++)
      if (safe_list_is_in_use(sc->safe_lists[i])) r += std::to_string(i) + " ";
    return r;
  }
};

TEST_F(CompiledCalls, RootCells) {
  struct {
    const char *text, *cell;
  } table[] = {
      {"'(string s s)", "opt_p_call_ss"},
      {"'(string s \"c\")", "opt_p_call_sc"},
      {"'(string s (symbol->string 'a))", "opt_p_call_sf"},
      {"'(string (symbol->string 'a) s)", "opt_p_call_fs"},
      {"'(string \"a\" \"b\")", "opt_p_call_ff"},
      {"'(vector x y l)", "opt_p_call_sss"},
      {"'(vector 3 y l)", "opt_p_call_css"},
      {"'(vector x y (car l))", "opt_p_call_ssf"},
      {"'(vector (car l) x y)", "opt_p_call_ppp"},
      {"'(vector 'a x y)", "opt_p_call_ppp"},
      {"'(list x x x x)", "opt_p_call_any"},
      {"'(list x x x x x x x x x x)", "opt_p_call_any"},
      {"'(list x x x x x x x x x x x)", "none"},
      {"'(member x l)", "opt_p_pp_ss"},
      {"'(begin x)", "opt_begin_p"},
      {"'(begin x y)", "opt_begin_p_1"},
      {"'(when x y)", "opt_when_p_1"},
      {"'(when x y x)", "opt_when_p_2"},
      {"'(when x y x y)", "opt_when_p"},
      {"'(unless x y)", "opt_unless_p_1"},
      {"'(unless x y x)", "opt_unless_p"},
      {"'(and x y)", "opt_and_pp"},
      {"'(or x y)", "opt_or_pp"},
      {"'(and x)", "opt_and_any_p"},
      {"'(or x y x)", "opt_or_any_p"},
      {"'(if x y)", "opt_if_bp_pb"},
      {"'(if x y x)", "opt_if_bpp"},
      {"'(if (not x) y)", "opt_if_nbp"},
      /* (if (not test) ...) that tests a common boolean cell's operands itself */
      {"'(if (not (symbol? x)) y)", "opt_if_nbp_s"},
      {"'(if (not (pair? l)) y)", "opt_if_nbp"},
      {"'(if (not (eq? x #t)) y)", "opt_if_nbp_sc"},
      {"'(if (not (equal? l 12)) y)", "opt_if_nbp_7sc"},
      {"'(if (not (eq? x (car (cdr l)))) y)", "opt_if_nbp_sf"},
      {"'(if (not (equal? l (cdr (cdr l)))) y)", "opt_if_nbp_7sf"},
      {"'(if (not (= (car l) x)) y)", "opt_if_nbp_fs"},
      {"'(if (not (< x y)) y)", "opt_if_nbp_ss"},
      {"'(if (not (= x y)) y)", "opt_if_num_eq_ii_ss"},
      {"'(if (not (< x y)) y x)", "opt_if_bpp"},
      {"'(if (< (+ x 1) 3) y)", "opt_if_bp_ii_fc"},
      {"'(cond (x 1))", "opt_cond_1b"},
      {"'(cond ((pair? l) 1) (#t 2))", "opt_cond_2"},
      {"'(cond ((pair? l) 1) (#t 1 2))", "opt_cond"},
      {"'(case x ((1) 2) (else 3))", "opt_case"},
      {"'(let-temporarily ((x 2)) y)", "opt_let_temporarily"},
      {"'(quote a)", "opt_p_c"},
      /* a call that may change state only where nothing runs after it */
      {"'(set-car! l 1)", "opt_p_pp_sc"},
      {"'(begin x (set-car! l 1))", "opt_begin_p_1"},
      {"'(if x (set-car! l 1) (set-cdr! l ()))", "opt_if_bpp"},
      {"'(begin (set-car! l 1) x)", "none"},
      {"'(list (set-car! l 1) x)", "none"},
      {"'(when (set-car! l 1) x)", "none"},
      {"'(let-temporarily ((x (set-car! l 1))) x)", "none"},
  };
  for (auto &row : table) EXPECT_EQ(root(row.text), ZV_OPTIMIZER ? row.cell : "none") << row.text;
}

/* An error inside a child while a call holds the cached list of its length
 * (and, nested, another) leaves no list lent once it lands, caught or not. */
TEST_F(CompiledCalls, ListsLentToCallsAreReleasedOnError) {
  const char *bodies[] = {
      "(list 1 2 3 4 (car x))",
      "(list 1 2 3 (string-append \"a\" \"b\" \"c\" \"d\" \"e\" (car x)) 5)",
      "(list 1 2 3 4 5 6 7 8 (list y y y y y y y (car x)))",
  };
  for (const char *body : bodies) {
    std::string caught = std::string("(catch #t (lambda () (zv-optimize (list '") + body + "))) (lambda a 'caught))";
    for (int i = 0; i < 3; i++) {
      EXPECT_EQ(eval_written(caught.c_str()), ZV_OPTIMIZER ? "caught" : "#<undefined>") << body;
      EXPECT_EQ(busy(), "") << body;
    }
    std::string top = std::string("(zv-optimize (list '") + body + "))";
    eval(top.c_str());
    EXPECT_EQ(busy(), "") << body << " uncaught";
  }
  EXPECT_EQ(eval_written("(zv-optimize (list '(list 1 2 3 4 (list y y y y y))))"),
            ZV_OPTIMIZER ? "(1 2 3 4 (2 2 2 2 2))" : "#<undefined>");
  EXPECT_EQ(busy(), "");
}

}  // namespace
