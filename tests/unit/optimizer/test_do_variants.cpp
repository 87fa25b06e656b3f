/* Do loops choose their runner at their first run: the code each loop shape
 * gets in a function body. */
#include <gtest/gtest.h>

#include "body_code_fixture.h"
#include "optimizer/families.h"

namespace {

class DoVariants : public BodyCodeScheme {
protected:
  void SetUp() override {
    InitScheme::SetUp();
    if (!family_on(FAMILY_DO_VARIANTS) || !family_on(FAMILY_CALL_SITE_OPTIMIZER)) GTEST_SKIP() << "the optimizer is off";
  }
};

TEST_F(DoVariants, ShapesCarryTheirCodes) {
  struct row {
    const char *definition;
    opcode_t want;
  } rows[] = {
      /* several steppers, a one-form body */
      {"(define (f v) (do ((i 0 (+ i 1)) (k 10 (- k 1))) ((= i 3) v) (vector-set! v i k)))", OP_DOX},
      /* a body the evaluator runs */
      {"(define (f v) (do ((x '(1 2) (cdr x))) ((null? x) v) (display (car x)) (newline)))", OP_DOX},
      /* no body, one stepper, one fx result */
      {"(define (f v) (do ((i 0 (+ i 1))) ((= i 10) i)))", OP_DOX_NO_BODY},
      {"(define (f v) (do ((x v (cdr x))) ((null? x))))", OP_DOX},
      /* steps that read one another: pending without a body, general with one */
      {"(define (f v) (do ((i 0 (+ i 1)) (j 0 (+ j i))) ((= i 4) j)))", OP_DOX_PENDING_NO_BODY},
      {"(define (f v) (do ((i 0 (+ i 1)) (j 0 i)) ((= i 3) j) (display i)))", OP_DO_UNCHECKED},
      /* no variables */
      {"(define (f v) (do () ((= v 3) v) (set! v (+ v 1))))", OP_DO_NO_VARS},
      /* a test the fx chooser rejects, no body, fx inits and steps */
      {"(define (f v) (do ((i 0 (+ i 1))) ((g i) i)))", OP_DO_NO_BODY_FX_VARS},
      /* the counting loop keeps its place */
      {"(define (f v) (do ((i 0 (+ i 1))) ((= i 3) v) (vector-set! v i 0)))", OP_SAFE_DOTIMES},
      /* a definition keeps the general loop */
      {"(define (f v) (do ((i 0 (+ i 1)) (k 0 (+ k 1))) ((= i 3) v) (define z i)))", OP_DO_UNCHECKED},
      /* a step without an fx function */
      {"(define (f v) (do ((i 0 (g i))) ((= i 3) v) (display i)))", OP_DO_UNCHECKED},
  };
  eval("(define (g x) (if (vector? x) x (> x 2)))");
  for (const row &r : rows) {
    eval(r.definition);
    zv_pointer f = eval("f");
    ASSERT_EQ(type(f), T_CLOSURE) << r.definition;
    zv_pointer form = car(closure_body(f));
    /* the checker chooses at the form's first run; an error there is fine */
    eval("(catch #t (lambda () (with-output-to-string (lambda () (f (vector 0 0 0))))) (lambda args #f))");
    EXPECT_STREQ(op_name(opcode_t(optimize_op(form))), op_name(r.want)) << r.definition;
  }
}

} // namespace
