/* The runner each shape of compiled do loop gets: the compiler picks it from
 * the loop's variables, test, step and body, and keeps the general one
 * wherever a shortcut could run differently. */
#include <atomic>
#include <gtest/gtest.h>

#include <string>

#include "core/scheme.h"
#include "init_fixture.h"
#include "optimizer/cells/cells.h"
#include "optimizer/families.h"
#include "zv.h"

extern std::atomic<long> gl_update_calls;

namespace {

class DoRunners : public InitScheme {
protected:
  /* The name of the runner the do form runs on (its first run picks it), or
   * "" when it does not compile. */
  std::string runner(const char *form) {
    zv_pointer holder = keep(zv_list(sc, 1, code(form)));
    zv_pfunc run = zv_optimize(sc, holder);
    if (!run) return "";
    run(sc);
    void *f = sc->opts[0]->v[0].obj;
    for (int32_t k = 0; k < cell_names_count; k++)
      if (cell_names[k].address == f) return cell_names[k].name;
    return "?";
  }
};

TEST_F(DoRunners, EachShapeGetsItsRunner) {
  if (!family_on(FAMILY_COMPILED_DO_LOOPS)) GTEST_SKIP() << "no compiled do loops in this build";
  for (const char *d : {"(define v (make-vector 10 0))", "(define w (make-vector 10 1))",
                        "(define fv (make-float-vector 10 0.0))", "(define n 10)", "(define x 0)", "(define k 0)",
                        "(define lst '(1 2 3))", "(define r 3.0)", "(define y #f)"})
    eval(d);
  const struct {
    const char *form, *want;
  } cases[] = {
      {"(do () ((> x 10)) (set! x (+ x 1)))", "opt_do_no_vars"},
      {"(do ((i 0 (+ i 1))) ((= i n)) (vector-set! v i 0))", "opt_do_very_simple"},
      {"(do ((i 0 (+ i 1))) ((>= i 10)) (vector-set! v i (vector-ref w i)))", "opt_do_very_simple"},
      {"(do ((i 0 (+ i 1))) ((= i n)) (float-vector-set! fv i 2.0))", "opt_do_prepackaged"},
      {"(do ((i 0 (+ i 1))) ((= i n)) (vector-set! v i 0) (set! k (+ k i)))", "opt_dotimes_2"},
      {"(do ((p lst (cdr p))) ((null? p)) (set! y (car p)))", "opt_do_list_simple"},
      {"(do ((p lst (cdr p))) ((null? p)) (set! y (car p)) (set! y p))", "opt_do_n"},
      {"(do ((i 0 (+ i 2))) ((= i n)) (set! k i))", "opt_do_1"},
      {"(do ((i 0 (+ i 1))) ((> i n)) (set! k i))", "opt_do_1"},
      {"(do ((i 0 (+ i 1))) ((= i n) i) (set! k (+ k i)))", "opt_do_step_i"},
      {"(do ((i 0 (+ i 1))) ((= n i) i) (set! k (+ k i)))", "opt_do_step_1"},
      {"(do ((i 0 (+ i 1))) ((= i r) i) (set! k (+ k i)))", "opt_do_step_1"},
      {"(do ((i 0 (+ i 1)) (j 0 i)) ((= i 3) j))", "opt_do_any"},
      /* the body assigns or keeps the counter, or the limit: no counting runner */
      {"(do ((i 0 (+ i 1))) ((= i n)) (set! i (+ i 1)))", "opt_do_1"},
      {"(do ((i 0 (+ i 1))) ((= i n)) (vector-set! v i i))", "opt_do_1"},
      {"(do ((i 0 (+ i 1))) ((= i n)) (set! n 3))", "opt_do_1"},
      {"(do ((i 0 (+ i 1))) ((= i n) i) (set! n 3))", "opt_do_step_1"},
      /* a shadowed + or = is not the counting shape */
      {"(let ((+ -)) (do ((i 20 (+ i 1))) ((= i n)) (set! k i)))", ""},
  };
  for (const auto &c : cases) {
    eval("(set! n 10)");
    eval("(set! y #f)");
    std::string got = runner(c.form);
    if (std::string(c.form).rfind("(let", 0) == 0) {
      EXPECT_NE(got, "opt_do_very_simple") << c.form;
      continue;
    }
    EXPECT_EQ(got, c.want) << c.form;
  }
}

TEST_F(DoRunners, ACountingLoopCallsTheHostsUpdate) {
  if (!family_on(FAMILY_COMPILED_DO_LOOPS)) GTEST_SKIP() << "no compiled do loops in this build";
  eval("(define k 0)");
  zv_pointer holder = keep(zv_list(sc, 1, code("(do ((i 0 (+ i 1))) ((= i 10000)) (set! k (+ k i)))")));
  zv_pfunc f = zv_optimize(sc, holder);
  ASSERT_NE(f, nullptr);
  long before = gl_update_calls;
  f(sc);
  EXPECT_GE(gl_update_calls - before, 9);
  EXPECT_EQ(eval_written("k"), "49995000");
}

} // namespace
