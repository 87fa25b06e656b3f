/* Self tail calls run as loops: the codes the recognizer stores in the
 * bodies of typical loop functions, the bodies it must leave alone, and a
 * counting loop that allocates nothing per iteration. */
#include <gtest/gtest.h>

#include <string>

#include "core/cell.h"
#include "core/lets.h"
#include "core/opcodes.h"
#include "body_code_fixture.h"
#include "optimizer/families.h"
#include "optimizer/fx/fx_evaluators.h"
#include "optimizer/fx/fx_selection.h"
#include "optimizer/tail_calls/tail_calls.h"
#include "zv.h"

namespace {

class TailCalls : public BodyCodeScheme {
protected:
  void SetUp() override {
    InitScheme::SetUp();
    if (!family_on(FAMILY_TAIL_CALLS) || !family_on(FAMILY_CALL_SITE_OPTIMIZER)) GTEST_SKIP() << "the optimizer is off";
  }
};

TEST_F(TailCalls, ShapesCarryTheirCodes) {
  struct row {
    const char *definition;
    opcode_t want;
  } rows[] = {
      {"(define (f x y) (and (not (null? y)) (or (null? x) (f (cdr x) (cdr y)))))", OP_TC_AND_A_OR_A_LAA},
      {"(define (f x) (or (memq x '(a b)) (and (symbol? x) (f 'a))))", OP_TC_OR_A_AND_A_LA},
      {"(define (f x) (and (pair? x) (or (null? (cdr x)) (f (cdr x)))))", OP_TC_AND_A_OR_A_LA},
      {"(define (f x) (or (null? x) (eq? (car x) 'a) (and (pair? x) (symbol? (car x)) (f (cdr x)))))",
       OP_TC_OR_A_A_AND_A_A_LA},
      {"(define (f x y n) (if (memq x y) #t (and (pair? y) (> n 0) (f x (cdr y) (- n 1)))))", OP_TC_OR_A_AND_A_A_L3A},
      {"(define (f n) (if (< n 0) n (f (- n 1))))", OP_TC_IF_A_Z_LA},
      {"(define (f n) (if (>= n 0) (f (- n 1)) n))", OP_TC_IF_A_LA_Z},
      {"(define (f n acc) (if (< n 1) acc (f (- n 1) (+ acc n))))", OP_TC_IF_A_Z_LAA},
      {"(define (f a b c) (if (= a 0) (list a b c) (f (- a 1) (+ b a) c)))", OP_TC_IF_A_Z_L3A},
      {"(define (f x y) (if (null? y) #f (if (null? x) #t (f (cdr x) (cdr y)))))", OP_TC_IF_A_Z_IF_A_Z_LAA},
      {"(define (f x) (if (null? x) 0 (if (pair? x) (f (cdr x)) 1)))", OP_TC_IF_A_Z_IF_A_LA_Z},
      {"(define (f x) (and (> x 0) (if (odd? x) x (f (- x 2)))))", OP_TC_AND_A_IF_A_Z_LA},
      {"(define (f n) (when (> n 0) (display n) (f (- n 1))))", OP_TC_WHEN_LA},
      {"(define (f x y) (when (> x 0) (vector-set! y x x) (f (- x 1) y)))", OP_TC_WHEN_LAA},
      {"(define (f x) (cond ((null? x) 0) (else (f (cdr x)))))", OP_TC_COND_A_Z_LA},
      {"(define (f x n) (cond ((null? x) n) ((eq? (car x) 'a) 'a) (else (f (cdr x) (+ n 1)))))",
       OP_TC_COND_A_Z_A_Z_LAA},
      {"(define (f x n) (cond ((null? x) n) ((eq? (car x) 'a) (f (cdr x) (+ n 1))) (else (f (cdr x) n))))",
       OP_TC_COND_A_Z_A_LAA_LAA},
      {"(define (f x) (let ((y (cdr x))) (if (null? y) (car x) (f y))))", OP_TC_LET_IF_A_Z_LA},
      {"(define (f i n) (let ((x (* i i))) (if (> x n) x (f (+ i 1) n))))", OP_TC_LET_IF_A_Z_LAA},
      {"(define (f in out) (let ((c (read-char in))) (unless (eof-object? c) (write-char c out) (f in out))))",
       OP_TC_LET_UNLESS_LAA},
      {"(define (f x y) (let ((x (cdr x))) (if (pair? x) (f x y))))", OP_TC_LET_WHEN_LAA},
      {"(define (f x) (case (car x) ((a) (f (cdr x))) ((b) (f (cddr x))) ((c) (f x)) (else x)))", OP_TC_CASE_LA},
      {"(define (f x) (case (car x) ((#\\a) (f (cdr x))) (else (display x) x)))", OP_TC_CASE_LA},
      {"(define (f a b n) (let ((k (- n 1))) (cond ((<= n 0) (list a b)) (else (f b a k)))))", OP_TC_LET_COND},
      {"(define (f l n) (let ((x (car l))) (cond ((null? l) n) ((eq? x 'a) (f (cdr l) (+ n 1))) (else (f (cdr l) n)))))",
       OP_TC_LET_COND},
      {"(define (f a b) (if (= a 0) b (let* ((x a) (y (+ x 1))) (if (> y 10) y (f (- a 1) y)))))",
       OP_TC_IF_A_Z_LET_IF_A_Z_LAA},
  };
  for (const row &r : rows) EXPECT_EQ(op_name(code_of(r.definition)), std::string(op_name(r.want))) << r.definition;
}

/* A rest parameter would not be rebound by the loop; a self call outside
 * tail position, or one that passes another count of arguments, is a real call. */
TEST_F(TailCalls, OtherBodiesKeepTheirGeneralForms) {
  const char *definitions[] = {
      "(define (f x . rest) (if (null? rest) x (f (+ x 1))))",
      "(define (f n) (if (< n 0) n (+ 1 (f (- n 1)))))",
      "(define (f n) (if (< n 0) (f 0) (f (- n 1))))",
      "(define (f n m) (if (< n 0) n (f (- n 1))))",
      "(define* (f n (m 1)) (if (< n 0) n (f (- n 1) m)))",
      /* the let's variable is the name: its call is not a self call */
      "(define (f x) (let ((f car)) (if (null? x) 0 (f x))))",
      /* a let's inits see the outer bindings; a let* init that names its own or a later variable, or a name bound twice */
      "(define (f a b) (if (= a 0) b (let ((x a) (y (+ a 1))) (if (> y 10) y (f (- a 1) y)))))",
      "(define (f a b) (if (= a 0) b (let* ((x a) (y (+ x y))) (if (> y 10) y (f (- a 1) y)))))",
      "(define (f a b) (if (= a 0) b (let* ((x a) (x (+ x 1))) (if (> x 10) x (f (- a 1) x)))))",
      /* case: two keys, a number key, no else, =>, a self call inside a result */
      "(define (f x) (case (car x) ((a b) (f (cdr x))) (else x)))",
      "(define (f x) (case (car x) ((1) (f (cdr x))) (else x)))",
      "(define (f x) (case (car x) ((a) (f (cdr x))) ((b) x)))",
      "(define (f x) (case (car x) ((a) (f (cdr x))) (else => list)))",
      "(define (f x) (case (car x) ((a) (list (f (cdr x)))) (else x)))",
      /* let and cond: no else clause, a clause of two results */
      "(define (f l) (let ((x (car l))) (cond ((null? x) 0) ((pair? x) (f (cdr l))))))",
      "(define (f l) (let ((x (car l))) (cond ((null? x) 0 1) (else (f (cdr l))))))",
  };
  for (const char *d : definitions) EXPECT_FALSE(is_tc_op(code_of(d))) << d;
}

/* A counting loop over integers updates its parameters in place: the heap
 * does not shrink by a cell per iteration. */
TEST_F(TailCalls, CountingLoopAllocatesNoCellPerIteration) {
  eval("(define (f n acc) (if (< n 1) acc (f (- n 1) (+ acc 20000))))");
  eval("(f 10 0)");
  eval("(gc)");
  zv_int before = zv_integer(eval("(*zv* 'free-heap-size)"));
  zv_pointer r = eval("(f 20000 0)");
  zv_int after = zv_integer(eval("(*zv* 'free-heap-size)"));
  EXPECT_EQ(written(r), "400000000");
  EXPECT_LT(before - after, 1000);
}

/* The other fast paths allocate nothing per iteration either: the float
 * countdown, the walks over two lists and along one, and the character copy. */
TEST_F(TailCalls, FastPathsAllocateNoCellPerIteration) {
  eval("(define (g n acc) (if (< n 0.5) acc (g (- n 1.0) (+ acc 2.0))))");
  eval("(define (cmp x y) (and (not (null? y)) (or (null? x) (cmp (cdr x) (cdr y)))))");
  eval("(define (both x y) (if (null? y) #f (if (null? x) #t (both (cdr x) (cdr y)))))");
  eval("(define (walk t u) (if (= u 0) (car t) (walk (cdr t) (- u 1))))");
  eval("(define (copy in out) (let ((c (read-char in))) (unless (eof-object? c) (write-char c out) (copy in out))))");
  eval("(define l1 (make-list 20000 1))");
  eval("(define l2 (make-list 20001 2))");
  eval("(define text (make-string 20000 #\\a))");
  eval("(define sink (open-output-string))");
  struct row {
    const char *call, *want;
  } rows[] = {
      {"(g 20000.0 0.0)", "40000.0"},
      {"(cmp l1 l2)", "#t"},
      {"(both l2 l1)", "#f"},
      {"(walk l2 20000)", "2"},
      {"(begin (copy (open-input-string text) sink) (length (get-output-string sink)))", "20000"},
  };
  for (const row &r : rows) {
    eval("(gc)");
    zv_int before = zv_integer(eval("(*zv* 'free-heap-size)"));
    zv_pointer v = eval(r.call);
    zv_int after = zv_integer(eval("(*zv* 'free-heap-size)"));
    EXPECT_EQ(written(v), r.want) << r.call;
    EXPECT_LT(before - after, 1000) << r.call;
  }
}

/* The name of the fx evaluator in holder h, or "-" when it has none. */
std::string fx_of(zv_pointer h) {
  if (!has_flag(h, T_HAS_FX) || !fx_proc(h)) return "-";
  const char *n = fx_name(fx_proc(h));
  return n ? n : "?";
}

/* A let loop's init runs in the call's let, the parts of its body in the
 * let of its one variable: both read their variables from those lets'
 * slots once the loop is installed, and a parameter that the variable
 * shadows is read as the variable. */
TEST_F(TailCalls, LetLoopsReadTheirLetsSlots) {
  if (!family_on(FAMILY_FX_LET_REWRITING)) GTEST_SKIP() << "no let-relative rewriting";
  auto body = [&](const char *definition) {
    eval(definition);
    return car(closure_body(eval("f")));
  };
  /* (let ((k (- n 1))) (if (< k 0) acc (f k (+ acc n)))) */
  zv_pointer F = body("(define (f n acc) (let ((k (- n 1))) (if (< k 0) acc (f k (+ acc n)))))");
  EXPECT_EQ(op_name(opcode_t(optimize_op(F))), std::string(op_name(OP_TC_LET_IF_A_Z_LAA)));
  zv_pointer m = caddr(F), call = car(cdddr(m));
  EXPECT_EQ(fx_of(cdr(car(cadr(F)))), "fx_subtract_t1");
  EXPECT_EQ(fx_of(cdr(m)), "fx_lt_t0");
  EXPECT_EQ(fx_of(cddr(m)), "fx_U");
  EXPECT_EQ(fx_of(cdr(call)), "fx_unsafe_s"); /* the variable read as an argument: no slot rule */
  /* one parameter, the variable shadowing it */
  F = body("(define (f x) (let ((x (cdr x))) (if (null? x) 0 (f x))))");
  EXPECT_EQ(op_name(opcode_t(optimize_op(F))), std::string(op_name(OP_TC_LET_IF_A_Z_LA)));
  m = caddr(F);
  EXPECT_EQ(fx_of(cdr(car(cadr(F)))), "fx_cdr_t");
  EXPECT_EQ(fx_of(cdr(m)), "fx_is_null_t");
  EXPECT_EQ(fx_of(cdr(car(cdddr(m)))), "fx_t");
  /* when: the effect and the arguments */
  F = body("(define (f x y) (let ((c (car x))) (when (pair? (cdr x)) (vector-set! y 0 c) (f (cdr x) y))))");
  EXPECT_EQ(op_name(opcode_t(optimize_op(F))), std::string(op_name(OP_TC_LET_WHEN_LAA)));
  m = caddr(F);
  EXPECT_EQ(fx_of(cdr(car(cadr(F)))), "fx_car_t");
  EXPECT_EQ(fx_of(cdr(car(cdddr(m)))), "fx_cdr_T");
  EXPECT_EQ(fx_of(cddr(car(cdddr(m)))), "fx_U");
  /* cond */
  F = body("(define (f l n) (let ((x (car l))) (cond ((eq? x 'a) n) (else (f (cdr l) (+ n 1))))))");
  EXPECT_EQ(op_name(opcode_t(optimize_op(F))), std::string(op_name(OP_TC_LET_COND)));
  m = caddr(F);
  zv_pointer last = car(cddr(m));
  EXPECT_EQ(fx_of(cdr(car(cadr(F)))), "fx_car_t");
  EXPECT_EQ(fx_of(cdr(car(cdr(m)))), "fx_U");
  EXPECT_EQ(fx_of(cdr(cadr(last))), "fx_cdr_T");
  EXPECT_EQ(fx_of(cddr(cadr(last))), "fx_add_U1");
}

/* The let loops run as fx expressions too, through their own evaluators. */
TEST_F(TailCalls, LetLoopsHaveFxEvaluators) {
  struct row {
    opcode_t op;
    zv_function f;
  } rows[] = {{OP_TC_LET_WHEN_LAA, fx_tc_let_when_laa},
              {OP_TC_LET_UNLESS_LAA, fx_tc_let_unless_laa},
              {OP_TC_LET_IF_A_Z_LA, fx_tc_let_if_a_z_la},
              {OP_TC_LET_IF_A_Z_LAA, fx_tc_let_if_a_z_laa}};
  for (const row &r : rows) EXPECT_EQ(fx_function(r.op), r.f) << op_name(r.op);
  if (family_on(FAMILY_LET_TEMPORARILY_SHAPES)) {
    EXPECT_EQ(fx_function(OP_LET_TEMP_A_A), &fx_let_temp_a_a);
  }
}

/* let-temporarily of one variable and one fx body computed by its fx
 * evaluator, as an fx caller runs it: the value, the variable put back
 * (through its setter), and the caller's registers as they were. */
TEST_F(TailCalls, LetTemporarilyFxEvaluator) {
  if (!family_on(FAMILY_LET_TEMPORARILY_SHAPES)) GTEST_SKIP() << "let-temporarily shapes are off";
  eval("(define lt-x 1)");
  eval("(define lt-seen '())");
  eval("(set! (setter 'lt-x) (lambda (s v) (set! lt-seen (cons v lt-seen)) v))");
  eval("(define (lt-f) (let-temporarily ((lt-x (+ lt-x 4))) (* lt-x 10)))");
  EXPECT_EQ(eval_written("(lt-f)"), "50");
  zv_pointer form = car(closure_body(eval("lt-f")));
  ASSERT_EQ(op_name(opcode_t(optimize_op(form))), std::string(op_name(OP_LET_TEMP_A_A)));
  zv_pointer code = sc->code, args = sc->args;
  opcode_t op = sc->cur_op;
  EXPECT_EQ(written(fx_let_temp_a_a(sc, form)), "50");
  EXPECT_EQ(sc->code, code);
  EXPECT_EQ(sc->args, args);
  EXPECT_EQ(sc->cur_op, op);
  EXPECT_EQ(eval_written("(list lt-x lt-seen)"), "(1 (1 5 1 5))");
}

} // namespace
