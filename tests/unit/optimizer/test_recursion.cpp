/* Self-recursive bodies run on the recursion engine: the codes the
 * recognizer stores in the bodies of typical recursive functions, and the
 * bodies it must leave alone. */
#include <gtest/gtest.h>

#include <string>

#include "core/cell.h"
#include "core/lets.h"
#include "eval/opcodes.h"
#include "body_code_fixture.h"
#include "optimizer/families.h"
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
      "(define (f n m) (if (< n 2) n (+ m (f (- n 1) m))))",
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

} // namespace
