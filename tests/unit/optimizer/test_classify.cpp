/* The classifiers of C-function call sites, seen from inside: a function is
 * defined, and the call that is its body is read back for the operation, the
 * unchecked twin, the cached callee and the cached operands. A row whose
 * operation may not be stored (its step missing or its family off) must
 * leave the call exactly as the reader made it. */
#include <gtest/gtest.h>

#include <string>

#include "core/cell.h"
#include "core/lets.h"
#include "data/lists.h"
#include "optimizer/annotation.h"
#include "eval/c_functions.h"
#include "eval/forms.h"
#include "optimizer/sites/optimize.h"
#include "optimizer/families.h"
#include "init_fixture.h"
#include "zv.h"

namespace {

zv_pointer keys_fn(zv_scheme *sc, zv_pointer args) { return zv_cons(sc, zv_car(args), sc->nil); }

class Classify : public InitScheme {
protected:
  void SetUp() override {
    InitScheme::SetUp();
    zv_define_safe_function_star(sc, "keys*", keys_fn, "a (b 2)", nullptr);
  }
  /* The first body form of the function that text defines and evaluates to. */
  zv_pointer body_call(const char *text) { return car(closure_body(eval(text))); }
  zv_pointer value_of(const char *name) { return zv_name_to_value(sc, name); }
  zv_pointer sym(const char *name) { return zv_make_symbol(sc, name); }
};

/* The code the site gets: op itself, or nothing when it may not be stored. */
opcode_t stored(opcode_t op) { return may_store_op(op) ? op : OP_UNOPT; }
/* The same for a shape whose arguments are read by fx functions. */
opcode_t stored_fx(opcode_t op) {
  return family_on(FAMILY_FX_SELECTION) && family_on(FAMILY_FX_LEAF_READERS) ? stored(op) : OP_UNOPT;
}

TEST_F(Classify, OneArgument) {
  zv_pointer call = body_call("(define (f x) (car x))");
  EXPECT_EQ(optimize_op(call), stored(HOP_SAFE_C_S));
  if (optimize_op(call) != OP_UNOPT) {
    EXPECT_EQ(opt1(call), value_of("car"));
    EXPECT_TRUE(has_flag(call, T_HAS_FN));
    EXPECT_FALSE(has_flag(call, T_UNSAFELY_OPT));
  }

  call = body_call("(define (f p) (read p))");
  EXPECT_EQ(optimize_op(call), stored(HOP_READ_S));
  if (optimize_op(call) != OP_UNOPT) {
    EXPECT_TRUE(has_flag(call, T_UNSAFELY_OPT));
  }

  call = body_call("(define (f x) (values x))");
  EXPECT_EQ(optimize_op(call), stored(has_flag(value_of("values"), T_SAFE_ARGS) ? HOP_CL_S : HOP_C_S));
  if (optimize_op(call) != OP_UNOPT) {
    EXPECT_TRUE(has_flag(call, T_UNSAFELY_OPT));
  }
}

TEST_F(Classify, QuoteBoundLocallyLeavesTheBodyUnannotated) {
  zv_pointer f = eval("(define (f quote) (car 'x) (+ 1 2))");
  for (zv_pointer p = closure_body(f); is_pair(p); p = cdr(p)) {
    EXPECT_EQ(optimize_op(car(p)), OP_UNOPT);
    EXPECT_FALSE(has_flag(car(p), T_OPTIMIZED));
  }
}

TEST_F(Classify, TwoArguments) {
  zv_pointer call = body_call("(define (f x y) (+ x y))");
  EXPECT_EQ(optimize_op(call), stored(HOP_SAFE_C_SS));
  if (optimize_op(call) != OP_UNOPT) {
    EXPECT_EQ(opt2(cdr(call)), sym("y"));
    EXPECT_TRUE(is_c_function(opt1(call)));
  }

  call = body_call("(define (f x) (cons 'a x))");
  EXPECT_EQ(optimize_op(call), stored(HOP_SAFE_C_CS));
  if (optimize_op(call) != OP_UNOPT) {
    EXPECT_EQ(opt1(cdr(call)), sym("a"));
    EXPECT_EQ(opt2(cdr(call)), sym("x"));
  }

  call = body_call("(define (f x) (memq x '(a b)))");
  EXPECT_EQ(optimize_op(call), stored(HOP_SAFE_C_SC));
  if (optimize_op(call) != OP_UNOPT) {
    EXPECT_EQ(car(opt2(cdr(call))), sym("a"));
  }

  call = body_call("(define (f g l) (apply g l))");
  EXPECT_EQ(optimize_op(call), stored(OP_APPLY_SS));
  if (optimize_op(call) != OP_UNOPT) {
    EXPECT_EQ(opt1(call), value_of("apply"));
    EXPECT_EQ(opt2(call), sym("l"));
  }
}

TEST_F(Classify, ThreeAndMoreArguments) {
  zv_pointer call = body_call("(define (f x y z) (list x y z))");
  EXPECT_EQ(optimize_op(call), stored(HOP_SAFE_C_SSS));
  if (optimize_op(call) != OP_UNOPT) {
    EXPECT_EQ(opt1(cdr(call)), sym("y"));
    EXPECT_EQ(opt2(cdr(call)), sym("z"));
  }

  call = body_call("(define (f x) (list 1 2 x))");
  EXPECT_EQ(optimize_op(call), stored(HOP_SAFE_C_CCS));
  if (optimize_op(call) != OP_UNOPT) {
    EXPECT_EQ(opt1(cdr(call)), sym("x"));
    EXPECT_EQ(zv_integer(opt2(cdr(call))), 2);
    EXPECT_EQ(zv_integer(opt3(cdr(call))), 1);
  }

  call = body_call("(define (f a b c d) (list a b c d))");
  EXPECT_EQ(optimize_op(call), stored(HOP_SAFE_C_NS));
  if (optimize_op(call) != OP_UNOPT) {
    EXPECT_EQ(opt3_count(cdr(call)), 4);
  }
}

TEST_F(Classify, KeywordParameters) {
  zv_pointer call = body_call("(define (f x) (keys* x))");
  EXPECT_EQ(optimize_op(call), stored_fx(HOP_SAFE_C_STAR_A));
  if (optimize_op(call) != OP_UNOPT) {
    EXPECT_EQ(opt1(call), value_of("keys*"));
  }

  call = body_call("(define (f x) (keys* x :b))");
  EXPECT_EQ(optimize_op(call), OP_UNOPT) << "a trailing keyword takes its value from an argument that is missing";

  call = body_call("(define (f x y) (keys* :a x :b y))");
  EXPECT_EQ(optimize_op(call), stored_fx(HOP_SAFE_C_STAR_NA));
  if (optimize_op(call) != OP_UNOPT) {
    EXPECT_EQ(opt3_count(cdr(call)), 4);
  }
}

/* A head bound by an enclosing let may be set to another function after its
 * call was classified: the site keeps the checked code. */
TEST_F(Classify, LocalHeadKeepsTheCheck) {
  zv_pointer call = body_call("(let ((op car)) (define (f x) (op x)) f)");
  opcode_t op = optimize_op(call);
  EXPECT_TRUE(op == OP_UNOPT || op == OP_SAFE_C_S) << op_name(op);
}

/* A row that is refused writes nothing: operation, flags, cached fields and
 * argument marks are as before. */
TEST_F(Classify, RefusedRowLeavesTheSiteAlone) {
  eval("(define v (vector 1 2))");
  zv_pointer expr = eval("(copy '(vector-ref v 1))");
  zv_gc_protect(sc, expr);
  uint64_t words[3] = {full_type(expr), full_type(cdr(expr)), full_type(cddr(expr))};
  zv_pointer o3 = opt3(expr);
  opt_t r = optimize_func_two_args(sc, expr, value_of("vector-ref"), 0, 0, 1, 0, 0, sc->nil);
  if (!may_store_op(OP_SAFE_C_SC)) {
    EXPECT_EQ(r, OPT_F);
    EXPECT_EQ(full_type(expr), words[0]);
    EXPECT_EQ(full_type(cdr(expr)), words[1]);
    EXPECT_EQ(full_type(cddr(expr)), words[2]);
    EXPECT_EQ(opt3(expr), o3);
  } else {
    EXPECT_EQ(r, OPT_T);
    EXPECT_EQ(optimize_op(expr), OP_SAFE_C_SC);
  }
}

} // namespace
