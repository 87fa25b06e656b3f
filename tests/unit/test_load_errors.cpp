/* A load that an error ends leaves the interpreter as it found it: the
 * host's next evaluation runs with the stack it had before the load. */
#include <stdio.h>

#include "init_fixture.h"

namespace {

class LoadErrors : public InitScheme {
protected:
  void SetUp() override {
    InitScheme::SetUp();
    /* reports go to a string port, not the test's output */
    zv_set_current_error_port(sc, zv_open_output_string(sc));
    eval("(define (use y) (use y) 1)");
  }
};

TEST_F(LoadErrors, AStackOverflowInALoadedStringLeavesTheNextEvaluationRoom) {
  const char text[] = "(set! (*zv* 'max-stack-size) 100000) (use 3)";
  zv_load_c_string(sc, text, sizeof(text) - 1);
  EXPECT_EQ(eval_written("(< (*zv* 'stack-top) 8)"), "#t") << "the abandoned load's frames are gone";
  EXPECT_EQ(eval_written("(+ 1 2)"), "3");
  EXPECT_EQ(eval_written("(let loop ((i 0)) (if (< i 100) (loop (+ i 1)) i))"), "100");
}

TEST_F(LoadErrors, AStackOverflowInALoadedFileLeavesTheNextEvaluationRoom) {
  char name[] = "/tmp/zv_load_errors_XXXXXX";
  int fd = mkstemp(name);
  ASSERT_GE(fd, 0);
  FILE *f = fdopen(fd, "w");
  fputs("(set! (*zv* 'max-stack-size) 100000)\n(use 3)\n", f);
  fclose(f);
  zv_load(sc, name);
  remove(name);
  EXPECT_EQ(eval_written("(< (*zv* 'stack-top) 8)"), "#t") << "the abandoned load's frames are gone";
  EXPECT_EQ(eval_written("(+ 1 2)"), "3");
}

} // namespace
