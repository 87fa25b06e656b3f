/* The codes that the resolvers of unknown call sites and the catch rows
 * store: a site made while its head was unbound takes the row of the kind
 * of callee its head names at its first run, and a site resolved for a
 * closure of one parameter steps down to more general codes as its head is
 * rebound. Values are the Scheme tests' business (resolve_sites.scm,
 * catch_shapes.scm); here only the codes. */
#include <gtest/gtest.h>

#include <string>

#include "core/cell.h"
#include "data/lists.h"
#include "optimizer/annotation.h"
#include "eval/eval_internal.h"
#include "eval/forms.h"
#include "optimizer/families.h"
#include "init_fixture.h"
#include "zv.h"

namespace {

class ResolveSites : public InitScheme {
protected:
  zv_pointer body_call(const char *text) { return car(closure_body(eval(text))); }
  opcode_t run(zv_pointer call, const char *text) {
    eval(text);
    return opcode_t(optimize_op(call));
  }
};

bool resolvers_on() { return may_store_op(OP_UNKNOWN_G) && family_on(FAMILY_FX_SELECTION); }

/* A head that is a parameter is unknown when the body is walked; its first
 * call resolves the site for the kind of callee it names. */
TEST_F(ResolveSites, OneSymbolArgumentByKind) {
  if (!resolvers_on()) GTEST_SKIP() << "the resolvers are off";
  eval("(define x 1)");
  eval("(define* (c* (a 1) (b 2)) a)");
  eval("(define (c1 y) (+ y 1))");
  struct {
    const char *value;
    opcode_t op;
  } rows[] = {
      {"abs", OP_SAFE_C_S},
      {"(vector 1 2 3)", OP_IMPLICIT_VECTOR_REF_A},
      {"\"abc\"", OP_IMPLICIT_STRING_REF_A},
      {"(list 1 2)", OP_IMPLICIT_PAIR_REF_A},
      {"(hash-table 1 2)", OP_IMPLICIT_HASH_TABLE_REF_A},
      {"(inlet 'a 1)", OP_IMPLICIT_LET_REF_A},
      {"c*", OP_SAFE_CLOSURE_STAR_A},
      {"c1", OP_SAFE_CLOSURE_S_O},
  };
  for (auto &r : rows) {
    /* a site of its own for each kind */
    zv_pointer call = body_call("(define (f r) (r x))");
    ASSERT_EQ(optimize_op(call), OP_UNKNOWN_G);
    opcode_t got = run(call, ("(catch #t (lambda () (f " + std::string(r.value) + ")) (lambda a #f))").c_str());
    EXPECT_EQ(got & ~1, may_store_op(r.op) ? r.op : OP_CLEAR_OPTS) << r.value << " " << op_name(got);
  }
}

/* An implicit-indexing site whose head changes kind is resolved again. */
TEST_F(ResolveSites, ImplicitIndexingReResolves) {
  if (!resolvers_on() || !may_store_op(OP_IMPLICIT_STRING_REF_A)) GTEST_SKIP() << "the resolvers are off";
  eval("(define x 1)");
  zv_pointer call = body_call("(define (f r) (r x))");
  EXPECT_EQ(run(call, "(f (vector 1 2))"), OP_IMPLICIT_VECTOR_REF_A);
  EXPECT_EQ(run(call, "(f \"ab\")"), OP_IMPLICIT_STRING_REF_A);
  EXPECT_EQ(run(call, "(f (hash-table 1 'one))"), OP_IMPLICIT_HASH_TABLE_REF_A);
  EXPECT_EQ(run(call, "(f (list 1 2))"), OP_IMPLICIT_PAIR_REF_A);
  EXPECT_EQ(eval_written("(list (f (list 1 2)) (f abs) (f \"ab\"))"), "(2 1 #\\b)");
}

TEST_F(ResolveSites, StepDownOfAOneParameterClosure) {
  if (!resolvers_on() || !may_store_op(OP_CLOSURE_S)) GTEST_SKIP() << "the resolvers are off";
  eval("(define x 1)");
  /* c1 safe with one form, c2 unsafe (it may call what is not yet defined), c3 safe with two forms */
  for (const char *def : {"(define (c1 y) (+ y 1))", "(define (c2 y) (if (> y 100) (r-undefined y) (+ y 2)))",
                          "(define (c3 y) (+ y 2) (+ y 3))"})
    eval(def);
  zv_pointer call = body_call("(define (f r) (r x))");
  EXPECT_EQ(run(call, "(f c1)") & ~1, OP_SAFE_CLOSURE_S_O);
  EXPECT_TRUE(has_flag(call, T_UNKNOPT));
  EXPECT_EQ(opt1(call), eval("c1"));
  /* another shape: the site steps down, never to a twin */
  EXPECT_EQ(run(call, "(f c2)"), OP_CLOSURE_S);
  EXPECT_EQ(run(call, "(f c3)"), OP_SAFE_CLOSURE_S);
  EXPECT_EQ(run(call, "(f c2)"), OP_CLOSURE_S);
  EXPECT_EQ(eval_written("(list (f c1) (f c2) (f c3))"), "(2 3 4)");
  /* a site resolved before that meets anything but a closure takes the general call */
  opcode_t last = run(call, "(f abs)");
  EXPECT_TRUE(last == OP_S_S || last == OP_CLEAR_OPTS || last == OP_PAIR_SYM) << op_name(last);
  EXPECT_EQ(eval_written("(list (f abs) (f c1))"), "(1 2)");
}

TEST_F(ResolveSites, ShapesByArgumentCount) {
  if (!resolvers_on()) GTEST_SKIP() << "the resolvers are off";
  eval("(define x 1)");
  eval("(define* (c*3 a b (c 0)) c)");
  eval("(define (t0) 1)");
  struct {
    const char *args, *value;
    opcode_t unknown, op;
  } rows[] = {
      {" x 2", "+", OP_UNKNOWN_GG, OP_SAFE_C_SC},
      {" (+ x 1) (- x 1)", "+", OP_UNKNOWN_NP, OP_SAFE_C_PP},
      {" x x x", "+", OP_UNKNOWN_NS, OP_SAFE_C_SSS},
      {" (+ x 1) x x", "+", OP_UNKNOWN_NP, OP_SAFE_C_3P},
      {" 1 x 2", "+", OP_UNKNOWN_NA, OP_SAFE_C_CSC},
      {" x x", "(make-vector '(2 2) 0)", OP_UNKNOWN_GG, OP_IMPLICIT_VECTOR_REF_AA},
      {" x 2 3", "c*3", OP_UNKNOWN_NA, OP_SAFE_CLOSURE_STAR_3A},
      {"", "t0", OP_UNKNOWN, OP_SAFE_THUNK_A},
      {"", "(make-iterator #(1 2))", OP_UNKNOWN, OP_IMPLICIT_ITERATE},
  };
  for (auto &r : rows) {
    zv_pointer call = body_call(("(define (f r) (r" + std::string(r.args) + "))").c_str());
    ASSERT_EQ(optimize_op(call), r.unknown) << r.args << " " << op_name(opcode_t(optimize_op(call)));
    opcode_t got = run(call, ("(f " + std::string(r.value) + ")").c_str());
    EXPECT_EQ(got & ~1, (may_store_op(r.op) ? r.op : OP_CLEAR_OPTS) & ~1) << r.args << " " << r.value << " " << op_name(got);
  }
}

TEST_F(ResolveSites, CatchRows) {
  if (!may_store_op(OP_C_CATCH) || !family_on(FAMILY_FX_SELECTION)) GTEST_SKIP() << "catch rows are off";
  eval("(define x '(1))");
  struct {
    const char *def;
    opcode_t op;
  } rows[] = {
      {"(define (f) (catch #t (lambda () (car x)) (lambda (type info) type)))", OP_C_CATCH_ALL_A},
      {"(define (f) (catch #t (lambda () (display 1) (car x)) (lambda (type info) 'no)))", OP_C_CATCH_ALL},
      {"(define (f) (catch #t (lambda () (car x)) (lambda args (car args))))", OP_C_CATCH_ALL_A},
      {"(define (f) (catch 'tag (lambda () (car x)) (lambda (type info) type)))", OP_C_CATCH},
      {"(define (f) (catch #t (lambda () (car x)) (lambda (type info) info)))", OP_C_CATCH},
      {"(define (f) (catch #t (lambda () (car x)) (lambda (type info) (list type))))", OP_C_CATCH},
      {"(define (f) (catch #t (lambda (y) (car x)) (lambda (type info) type)))", OP_UNOPT},
      {"(define (f) (catch #t (lambda () (car x)) (lambda (type) type)))", OP_UNOPT},
  };
  for (auto &r : rows) {
    zv_pointer call = body_call(r.def);
    EXPECT_EQ(optimize_op(call), may_store_op(r.op) ? r.op : OP_UNOPT) << r.def;
  }
  /* (car args) gives the type, as a handler's first parameter does */
  zv_pointer call = body_call("(define (f) (catch #t (lambda () (car 1)) (lambda args (car args))))");
  EXPECT_TRUE(is_symbol(opt2(call)));
  EXPECT_EQ(eval_written("(f)"), "wrong-type-arg");
}

} // namespace
