/* Self-recursive bodies run on the recursion engine: the codes the
 * recognizer stores in the bodies of typical recursive functions, and the
 * bodies it must leave alone. */
#include <gtest/gtest.h>

#include <string>

#include "core/cell.h"
#include "core/lets.h"
#include "core/opcodes.h"
#include "body_code_fixture.h"
#include "optimizer/families.h"
#include "optimizer/fx/fx_evaluators.h"
#include "zv.h"

namespace {

class Recursion : public BodyCodeScheme {
protected:
  void SetUp() override {
    InitScheme::SetUp();
    if (!family_on(FAMILY_RECURSION) || !family_on(FAMILY_CALL_SITE_OPTIMIZER)) GTEST_SKIP() << "the optimizer is off";
  }
};

TEST_F(Recursion, ShapesCarryTheirCodes) {
  struct row {
    const char *definition;
    opcode_t want;
  } rows[] = {
      {"(define (f n) (if (< n 2) n (+ (f (- n 1)) (f (- n 2)))))", OP_RECUR_IF_A_A_opLA_LAq},
      {"(define (f n) (if (>= n 2) (+ (f (- n 1)) (f (- n 2))) n))", OP_RECUR_IF_A_opLA_LAq_A},
      {"(define (f n) (if (= n 0) 1 (* n (f (- n 1)))))", OP_RECUR_IF_A_A_opA_LAq},
      {"(define (f n) (if (> n 0) (* n (f (- n 1))) 1))", OP_RECUR_IF_A_opA_LAq_A},
      {"(define (f n) (if (= n 0) 1 (* (f (- n 1)) n)))", OP_RECUR_IF_A_A_opLA_Aq},
      {"(define (f n) (if (> n 0) (- (f (- n 1)) n) 0))", OP_RECUR_IF_A_opLA_Aq_A},
      {"(define (f l) (if (null? l) 0 (+ 1 (f (cdr l)))))", OP_RECUR_IF_A_A_opA_LAq},
      {"(define (f x) (if (pair? x) (cons (car x) (f (cdr x))) '()))", OP_RECUR_IF_A_opA_LAq_A},
      /* a combining function named by a global alias */
      {"(begin (define plus +) (define (f n) (if (= n 0) 0 (plus (f (- n 1)) n))))", OP_RECUR_IF_A_A_opLA_Aq},
      {"(define (f x y z) (if (not (< y x)) z (f (f (- x 1) y z) (f (- y 1) z x) (f (- z 1) x y))))",
       OP_RECUR_IF_A_A_LopL3A_L3A_L3Aq},
  };
  for (const row &r : rows) EXPECT_EQ(op_name(code_of(r.definition)), std::string(op_name(r.want))) << r.definition;
}

/* Near-misses: a rest parameter, two parameters, the name used elsewhere
 * or shadowed, a combining call that is no safe C function, a self call of
 * another count of arguments. */
TEST_F(Recursion, OtherBodiesAreRefused) {
  const char *definitions[] = {
      "(define (f n . r) (if (< n 2) n (+ (f (- n 1)) (f (- n 2)))))",
      "(define (f n) (if (< n 2) (f 0) (+ 1 (f (- n 1)))))",
      "(define (f n) (if (< n 2) n (+ 1 (f (- n 1) 2))))",
      "(define (f n) (if (< n 2) n (+ 1 (f))))",
      "(define (f n) (if (< n 2) n (list 1 2 (f (- n 1)))))",
      "(define (f n) (if (< n 2) n (+ n (f (- n 1)) 1)))",
      "(define (g x y) (+ x y)) (define (f n) (if (< n 2) n (g n (f (- n 1)))))",
      "(define (f n) (if (< n 2) n (let ((f car)) (+ 1 (f (list n))))))",
      "(define (f -) (if (< - 2) - (- 1 (f 1))))",
      /* near-misses of the tak-like nesting */
      "(define (f x y . z) (if (not (< y x)) z (f (f (- x 1) y z) (f (- y 1) z x) (f (- z 1) x y))))",
      "(define (f x y z) (if (not (< y x)) z (+ (f (- x 1) y z) (f (- y 1) z x) (f (- z 1) x y))))",
      "(define (f x y z) (if (not (< y x)) z (f (f (- x 1) y) (f (- y 1) z x) (f (- z 1) x y))))",
      "(define (f x y z) (if (not (< y x)) (f 1 2 3) (f (f (- x 1) y z) (f (- y 1) z x) (f (- z 1) x y))))",
      "(define (f x y f) (if (not (< y x)) f (f (f (- x 1) y f) (f (- y 1) f x) (f (- f 1) x y))))",
  };
  for (const char *d : definitions) {
    opcode_t op = code_of(d);
    EXPECT_FALSE(op >= OP_RECUR_IF_A_A_opA_LAq && op <= OP_RECUR_AND_A_OR_A_LAA_LAA) << d << ": " << op_name(op);
  }
}

/* cond, and and or bodies: the code of each shape, and near-misses. */
TEST_F(Recursion, CondAndOrShapesCarryTheirCodes) {
  struct row {
    const char *definition;
    opcode_t want;
  } rows[] = {
      {"(define (f n) (cond ((= n 0) 1) (else (* n (f (- n 1))))))", OP_RECUR_COND_A_A_opA_LAq},
      {"(define (f n m) (cond ((= n 0) m) (#t (+ n (f (- n 1) (* m 2))))))", OP_RECUR_COND_A_A_opA_LAAq},
      {"(define (f n) (cond ((= n 0) 0) ((= n 1) 1) (else (+ (f (- n 1)) (f (- n 2))))))",
       OP_RECUR_COND_A_A_A_A_opLA_LAq},
      {"(define (f a b) (cond ((= a 0) b) ((= b 0) 0) (else (+ (f (- a 1) b) (f a (- b 1))))))",
       OP_RECUR_COND_A_A_A_A_opLAA_LAAq},
      {"(define (f a b) (cond ((= a 0) b) ((= b 0) a) (else (* 2 (f (- a 1) b)))))", OP_RECUR_COND_A_A_A_A_opA_LAAq},
      {"(define (f m n) (cond ((= m 0) (+ n 1)) ((= n 0) (f (- m 1) 1)) (else (f (- m 1) (f m (- n 1))))))",
       OP_RECUR_COND_A_A_A_LAA_LopA_LAAq},
      {"(define (f a b) (cond ((= a 0) b) ((odd? a) (f (- a 1) (+ b 1))) (else (+ 1 (f (- a 1) b)))))",
       OP_RECUR_COND_A_A_A_LAA_opA_LAAq},
      {"(define (f x y) (and (pair? x) (or (eq? (car x) y) (f (car x) y) (f (cdr x) y))))",
       OP_RECUR_AND_A_OR_A_LAA_LAA},
  };
  for (const row &r : rows) EXPECT_EQ(op_name(code_of(r.definition)), std::string(op_name(r.want))) << r.definition;
}

TEST_F(Recursion, OtherCondAndOrBodiesAreRefused) {
  const char *definitions[] = {
      /* a rest parameter; three parameters; a self call of the wrong count */
      "(define (f m . n) (cond ((= m 0) 1) ((= m 1) 2) (else (f (- m 1) (f m 1)))))",
      "(define (f m n k) (cond ((= m 0) 1) ((= n 0) 2) (else (f (- m 1) (f m (- n 1))))))",
      "(define (f m n) (cond ((= m 0) (+ n 1)) ((= n 0) (f (- m 1))) (else (f (- m 1) (f m (- n 1))))))",
      /* Ackermann under another name at the else's head; the self call in the first place */
      "(define (g m n) m) (define (f m n) (cond ((= m 0) (+ n 1)) ((= n 0) (f (- m 1) 1)) (else (g (- m 1) (f m (- n 1))))))",
      "(define (f m n) (cond ((= m 0) (+ n 1)) ((= n 0) (f (- m 1) 1)) (else (f (f m (- n 1)) (- m 1)))))",
      /* no else clause; a clause of two results; the name used elsewhere */
      "(define (f n) (cond ((= n 0) 1) ((> n 0) (* n (f (- n 1))))))",
      "(define (f n) (cond ((= n 0) 1 2) (else (* n (f (- n 1))))))",
      "(define (f n) (cond ((= n 0) (f 0)) (else (* n (f (- n 1))))))",
      /* the and/or shape with one parameter, a missing or, a shadowed name */
      "(define (f x) (and (pair? x) (or (null? x) (f (car x)) (f (cdr x)))))",
      "(define (f x y) (and (pair? x) (f (car x) y) (f (cdr x) y)))",
      "(define (f x y) (and (pair? x) (or (eq? x y) (let ((f list)) (f (car x) y)) (f (cdr x) y))))",
  };
  for (const char *d : definitions) {
    opcode_t op = code_of(d);
    EXPECT_FALSE(op >= OP_RECUR_IF_A_A_opA_LAq && op <= OP_RECUR_AND_A_OR_A_LAA_LAA) << d << ": " << op_name(op);
  }
}

/* The if bodies that run as the cond shapes: a nested if or and, a
 * combining call of three operands, more parameters with one self call. */
TEST_F(Recursion, MoreIfShapesCarryTheirCodes) {
  struct row {
    const char *definition;
    opcode_t want;
  } rows[] = {
      {"(define (f n) (if (< n 1) 0 (+ n (f (- n 1)) (f (- n 2)))))", OP_RECUR_IF_A_A_opA_LA_LAq},
      {"(define (f n) (if (>= n 1) (+ n (f (- n 1)) (f (- n 2))) 0))", OP_RECUR_IF_A_opA_LA_LAq_A},
      {"(define (f n) (if (< n 1) 1 (+ (f (- n 1)) (f (- n 2)) (f (- n 3)))))", OP_RECUR_IF_A_A_opLA_LA_LAq},
      {"(define (f n) (if (< n 1) 0 (if (= n 1) 1 (+ (f (- n 1)) (f (- n 2))))))", OP_RECUR_IF_A_A_IF_A_A_opLA_LAq},
      {"(define (f a b) (if (= a 0) b (if (= b 0) 0 (+ (f (- a 1) b) (f a (- b 1))))))",
       OP_RECUR_IF_A_A_IF_A_A_opLAA_LAAq},
      {"(define (f n m) (if (< n 2) m (+ m (f (- n 1) m))))", OP_RECUR_IF_A_A_opA_LAAq},
      {"(define (f n m) (if (>= n 2) (+ m (f (- n 1) m)) m))", OP_RECUR_IF_A_opA_LAAq_A},
      {"(define (f a b c) (if (= a 0) (+ b c) (* 2 (f (- a 1) c b))))", OP_RECUR_IF_A_A_opA_L3Aq},
      {"(define (f x n) (if (null? x) #t (and (> n 0) (f (cdr x) (- n 1)) (f (cdr x) (- n 2)))))",
       OP_RECUR_IF_A_A_AND_A_LAA_LAA},
      {"(define (f a b) (if (= a 0) b (if (odd? a) (f (- a 1) (+ b 1)) (+ 1 (f (- a 1) b)))))",
       OP_RECUR_IF_A_A_IF_A_LAA_opA_LAAq},
  };
  for (const row &r : rows) EXPECT_EQ(op_name(code_of(r.definition)), std::string(op_name(r.want))) << r.definition;
}

TEST_F(Recursion, OtherMoreIfBodiesAreRefused) {
  const char *definitions[] = {
      /* a rest parameter; the self call first with two parameters; the wrong count */
      "(define (f n . m) (if (< n 2) m (+ m (f (- n 1) m))))",
      "(define (f n m) (if (< n 2) m (+ (f (- n 1) m) m)))",
      "(define (f n m) (if (< n 2) m (+ m (f (- n 1)))))",
      /* the mirror of three parameters; the three-operand call with two parameters or a plain last operand */
      "(define (f a b c) (if (> a 0) (* 2 (f (- a 1) c b)) (+ b c)))",
      "(define (f n m) (if (< n 1) 0 (+ n (f (- n 1) m) (f (- n 2) m))))",
      "(define (f n) (if (< n 1) 0 (+ (f (- n 1)) (f (- n 2)) n)))",
      "(define (f n) (if (>= n 1) (+ (f (- n 1)) (f (- n 2)) (f (- n 3))) 1))",
      /* the and shape with one parameter or a self call as its test; a shadowed name */
      "(define (f x) (if (null? x) #t (and (pair? x) (f (car x)) (f (cdr x)))))",
      "(define (f x n) (if (null? x) #t (and (f x 0) (f (cdr x) (- n 1)) (f (cdr x) (- n 2)))))",
      "(define (f x n) (if (null? x) #t (and (> n 0) (let ((f list)) (f (cdr x) n)) (f (cdr x) (- n 2)))))",
      /* a nested if whose inner result uses the name elsewhere; three parameters */
      "(define (f n) (if (< n 1) 0 (if (= n 1) (f 0) (+ (f (- n 1)) (f (- n 2))))))",
      "(define (f a b c) (if (= a 0) b (if (= b 0) c (+ (f (- a 1) b c) (f a (- b 1) c)))))",
  };
  for (const char *d : definitions) {
    opcode_t op = code_of(d);
    EXPECT_FALSE(op >= OP_RECUR_IF_A_A_opA_LAq && op <= OP_RECUR_AND_A_OR_A_LAA_LAA) << d << ": " << op_name(op);
  }
}

/* A body of one of the five shapes with an fx evaluator, called in the
 * argument of another function's call, is computed by that evaluator
 * (with the value the evaluator loop gives). */
TEST_F(Recursion, BodiesComputedByTheirFxEvaluators) {
  struct row {
    const char *definition, *use;
    const char *evaluator;
    long long want;
  } rows[] = {
      {"(define (f n) (if (= n 0) 1 (* n (f (- n 1)))))", "(define (g) (+ 1 (f 5)))", "fx_recur_if_a_a_opa_laq", 121},
      {"(define (f n) (if (> n 0) (* n (f (- n 1))) 1))", "(define (g) (+ 1 (f 5)))", "fx_recur_if_a_opa_laq_a", 121},
      {"(define (f x n) (if (null? x) #t (and (> n 0) (f (cdr x) (- n 1)) (f (cdr x) (- n 2)))))",
       "(define (g) (if (f '(a b) 3) 1 0))", "fx_recur_if_a_a_and_a_laa_laa", 1},
      {"(define (f n) (cond ((< n 1) 0) ((= n 1) 1) (else (+ (f (- n 1)) (f (- n 2))))))",
       "(define (g) (+ 1 (f 10)))", "fx_recur_cond_a_a_a_a_opla_laq", 56},
      {"(define (f x y) (and (pair? x) (or (eq? (car x) y) (f (car x) y) (f (cdr x) y))))",
       "(define (g) (if (f '(a (b)) 'b) 1 0))", "fx_recur_and_a_or_a_laa_laa", 1},
  };
  for (const row &r : rows) {
    code_of(r.definition);
    eval(r.use);
    zv_pointer v = eval("(g)");
    ASSERT_EQ(type(v), T_INTEGER) << r.use;
    EXPECT_EQ(zv_integer(v), r.want) << r.use;
    const char *name = fx_name(fx_proc(closure_body(eval("f"))));
    EXPECT_STREQ(name ? name : "none", r.evaluator) << r.definition;
  }
}

} // namespace
