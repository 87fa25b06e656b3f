/* A do form compiled whole through the host's zv_optimize: the compile
 * leaves the evaluation stack as it was however often it runs, and the
 * loop's let survives collections between the compile and the runs. */
#include <gtest/gtest.h>

#include "core/scheme.h"
#include "core/stacks.h"
#include "init_fixture.h"
#include "optimizer/families.h"
#include "zv.h"

namespace {

class CellsDo : public InitScheme {};

TEST_F(CellsDo, CompilingLeavesTheStackAndTheLoopLetSurvivesCollections) {
  eval("(define n 5)");
  zv_pointer holder = keep(zv_list(sc, 1, code("(do ((i 0 (+ i 1)) (acc () (cons i acc))) ((= i n) acc))")));
  int64_t depth = stack_depth(sc);
  if (!family_on(FAMILY_COMPILED_DO_LOOPS)) {
    EXPECT_EQ(zv_optimize(sc, holder), nullptr);
    EXPECT_EQ(stack_depth(sc), depth);
    GTEST_SKIP() << "no compiled do loops in this build";
  }
  for (int k = 0; k < 40; k++) {
    zv_pfunc f = zv_optimize(sc, holder);
    ASSERT_NE(f, nullptr) << "pass " << k;
    EXPECT_EQ(stack_depth(sc), depth);
    eval("(gc)");
    EXPECT_EQ(written(f(sc)), "(4 3 2 1 0)");
    EXPECT_EQ(written(f(sc)), "(4 3 2 1 0)");
    EXPECT_EQ(stack_depth(sc), depth);
  }
}

TEST_F(CellsDo, ALoopWithoutResultsGivesItsTestsValue) {
  eval("(define lst '(b c a d))");
  zv_pointer holder = keep(zv_list(sc, 1, code("(do ((x lst (cdr x))) ((and (eq? (car x) 'a) x)))")));
  zv_pfunc f = zv_optimize(sc, holder);
  if (!family_on(FAMILY_COMPILED_DO_LOOPS)) GTEST_SKIP() << "no compiled do loops in this build";
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(written(f(sc)), "(a d)");
}

} // namespace
