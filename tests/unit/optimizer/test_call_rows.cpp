/* The call-site rows for implicit indexing, the settings let, in-place
 * lambdas of call/cc, call-with-exit, the port scopes, map and for-each, and
 * closures*: the code a call gets when its function is made, and the steps
 * of the string, hash-table and iterator codes and of the vector and *zv*
 * set! forms, run on a form given the code by hand. */
#include <gtest/gtest.h>

#include <string>

#include "core/cell.h"
#include "core/lets.h"
#include "data/lists.h"
#include "optimizer/annotation.h"
#include "eval/eval_internal.h"
#include "eval/forms.h"
#include "optimizer/sites/optimize.h"
#include "optimizer/families.h"
#include "optimizer/fx/fx_selection.h"
#include "init_fixture.h"
#include "zv.h"

namespace {

class CallRows : public InitScheme {
protected:
  /* The first body form of the function that text defines and evaluates to. */
  zv_pointer body_call(const char *text) { return car(closure_body(eval(text))); }
};

/* The code the site gets: op itself, or nothing when it may not be stored. */
opcode_t stored(opcode_t op) {
  return may_store_op(op) && family_on(FAMILY_FX_SELECTION) && family_on(FAMILY_FX_LEAF_READERS) ? op : OP_UNOPT;
}

TEST_F(CallRows, ImplicitIndexing) {
  for (const char *def : {"(define v (vector 1 2 3))", "(define l (list 1 2))", "(define e (inlet 'a 1))",
                          "(define m (make-vector '(2 2) 0))"})
    eval(def);
  struct {
    const char *def;
    opcode_t op;
  } rows[] = {
      {"(define (f i) (v i))", OP_IMPLICIT_VECTOR_REF_A},
      {"(define (f i) (m i 1))", OP_IMPLICIT_VECTOR_REF_AA},
      {"(define (f i) (l i))", OP_IMPLICIT_PAIR_REF_A},
      {"(define (f i) (l i 0))", OP_IMPLICIT_PAIR_REF_AA},
      {"(define (f) (e 'a))", OP_IMPLICIT_LET_REF_C},
      {"(define (f i) (e i))", OP_IMPLICIT_LET_REF_A},
      {"(define (f) (*zv* 'print-length))", OP_IMPLICIT_ZV_LET_REF_S},
      {"(define (f) (*zv* :print-length))", OP_IMPLICIT_ZV_LET_REF_S},
  };
  for (auto &r : rows) {
    zv_pointer call = body_call(r.def);
    EXPECT_EQ(optimize_op(call), stored(r.op)) << r.def;
  }
  zv_pointer zv_call = body_call("(define (f) (*zv* :print-length))");
  if (optimize_op(zv_call) != OP_UNOPT) {
    EXPECT_EQ(opt3(zv_call), zv_make_symbol(sc, "print-length"));
  }
}

TEST_F(CallRows, InPlaceLambdas) {
  eval("(define s \"1\")");
  eval("(define l (list 1 2))");
  struct {
    const char *def;
    opcode_t op;
  } rows[] = {
      {"(define (f) (call/cc (lambda (k) (k 1))))", OP_CALL_CC},
      {"(define (f) (call-with-exit (lambda (k) (k 1))))", OP_CALL_WITH_EXIT_O},
      {"(define (f) (call-with-exit (lambda (k) (display 1) (k 1))))", OP_CALL_WITH_EXIT},
      {"(define (f) (with-output-to-string (lambda () (display 1))))", OP_WITH_OUTPUT_TO_STRING},
      {"(define (f) (call-with-output-string (lambda (p) (display 1 p))))", OP_CALL_WITH_OUTPUT_STRING},
      {"(define (f) (with-input-from-string \"1\" (lambda () (read))))", OP_WITH_IO_C},
      {"(define (f) (with-input-from-string s (lambda () (read))))", OP_WITH_IO},
      {"(define (f) (call-with-input-string s (lambda (p) (read p))))", OP_WITH_IO},
      {"(define (f) (map (lambda (x) x) l))", OP_MAP_FOR_EACH_FA},
      {"(define (f) (for-each (lambda (x y) x) l l))", OP_MAP_FOR_EACH_FAA},
  };
  for (auto &r : rows) {
    zv_pointer call = body_call(r.def);
    opcode_t want = (r.op == OP_MAP_FOR_EACH_FA || r.op == OP_MAP_FOR_EACH_FAA) ? stored(r.op)
                    : (r.op == OP_CALL_CC)                                   ? (family_on(FAMILY_CATCH_EXIT_CALLS) ? r.op : OP_UNOPT)
                    : may_store_op(r.op)                                     ? r.op
                                                                             : OP_UNOPT;
    EXPECT_EQ(optimize_op(call), want) << r.def;
  }
  /* two parameters where one is taken, or a parameter that is a constant: nothing */
  EXPECT_EQ(optimize_op(body_call("(define (f) (call/cc (lambda (k j) 1)))")), OP_UNOPT);
  EXPECT_EQ(optimize_op(body_call("(define (f) (map (lambda (pi) pi) l))")), OP_UNOPT);
}

TEST_F(CallRows, ClosuresStar) {
  for (const char *def : {"(define* (g1 a) a)", "(define* (g3 a (b 2) (c 3)) a)", "(define* (gr a :rest r) a)",
                          "(define x 1)"})
    eval(def);
  /* the three closures* are rated safe when body safety is on */
  bool safe = has_flag(eval("g3"), T_SAFE_CLOSURE);
  EXPECT_EQ(safe, family_on(FAMILY_BODY_SAFETY) && family_on(FAMILY_CALL_SITE_OPTIMIZER));
  struct {
    const char *def;
    opcode_t op, safe_op;
  } rows[] = {
      {"(define (f) (g3 x))", OP_CLOSURE_STAR_A, OP_SAFE_CLOSURE_STAR_A},
      {"(define (f) (gr x))", OP_CLOSURE_STAR_NA, OP_SAFE_CLOSURE_STAR_NA_1},
      {"(define (f) (g1 :a x))", OP_CLOSURE_STAR_KA, OP_SAFE_CLOSURE_STAR_KA},
      {"(define (f) (g3 x 2))", OP_CLOSURE_STAR_NA, OP_SAFE_CLOSURE_STAR_NA_2},
      {"(define (f) (g3 x 2 3))", OP_CLOSURE_STAR_NA, OP_SAFE_CLOSURE_STAR_3A},
      {"(define (f) (g3 x :b 2 :c 3))", OP_CLOSURE_STAR_NA, OP_SAFE_CLOSURE_STAR_NA},
  };
  for (auto &r : rows) {
    zv_pointer call = body_call(r.def);
    EXPECT_EQ(optimize_op(call) & ~1, stored(safe ? r.safe_op : r.op)) << r.def;
    if (optimize_op(call) != OP_UNOPT) {
      EXPECT_EQ(type(opt1(call)), T_CLOSURE_STAR) << r.def;
    }
  }
  EXPECT_EQ(written(eval("(f)")), "1");
}

/* The string, hash-table and iterator codes on a call given the code by
 * hand, with a head that changes kind. */
TEST_F(CallRows, StepsStoredByHand) {
  if (!may_store_op(OP_IMPLICIT_STRING_REF_A)) GTEST_SKIP() << "implicit indexing is off";
  for (const char *def : {"(define h \"abc\")", "(define i 1)", "(define (f) (h i))"}) eval(def);
  zv_pointer call = car(closure_body(eval("f")));
  fx_annotate_arg(sc, cdr(call), sc->nil);
  ASSERT_TRUE(has_flag(cdr(call), T_HAS_FX));
  set_unsafe_optimize_op(call, OP_IMPLICIT_STRING_REF_A);
  EXPECT_EQ(eval_written("(f)"), "#\\b");
  EXPECT_EQ(eval_written("(catch #t (lambda () (set! i 5) (f)) (lambda (t info) (set! i 1) (apply format #f info)))"),
            "\"string-ref second argument, 5, is out of range (it is too large)\"");
  EXPECT_EQ(eval_written("(begin (set! h (hash-table 1 'one)) (f))"), "one");
  set_unsafe_optimize_op(call, OP_IMPLICIT_HASH_TABLE_REF_A);
  EXPECT_EQ(eval_written("(f)"), "one");
  EXPECT_EQ(eval_written("(begin (set! i 2) (f))"), "#f");
  EXPECT_EQ(eval_written("(begin (set! h (vector 'a 'b 'c)) (f))"), "c");

  eval("(define it (make-iterator (list 7 8)))");
  eval("(define (g) (it))");
  zv_pointer g_call = car(closure_body(eval("g")));
  set_unsafe_optimize_op(g_call, OP_IMPLICIT_ITERATE);
  EXPECT_EQ(eval_written("(list (g) (g) (eof-object? (g)))"), "(7 8 #t)");
  EXPECT_EQ(eval_written("(begin (set! it (lambda () 'thunk)) (g))"), "thunk");
}

/* The vector and *zv* set! forms, given their codes by hand. */
TEST_F(CallRows, SetFormsStoredByHand) {
  if (!may_store_op(OP_IMPLICIT_VECTOR_SET_3) || !family_on(FAMILY_FX_LEAF_READERS)) GTEST_SKIP() << "off";
  for (const char *def : {"(define sv (vector 0 0 0))", "(define sm (make-vector '(2 2) 0))", "(define i 1)",
                          "(define (f) (set! (sv i) (+ i 10)))", "(define (g) (set! (sm 1 i) 'q))"})
    eval(def);
  zv_pointer f = car(closure_body(eval("f"))), g = car(closure_body(eval("g")));
  fx_annotate_arg(sc, cdr(cadr(f)), sc->nil);
  fx_annotate_arg(sc, cddr(f), sc->nil);
  fx_annotate_args(sc, cdr(cadr(g)), sc->nil);
  fx_annotate_arg(sc, cddr(g), sc->nil);
  set_syntactic_pair(f, OP_IMPLICIT_VECTOR_SET_3);
  set_syntactic_pair(g, OP_IMPLICIT_VECTOR_SET_4);
  EXPECT_EQ(eval_written("(list (f) (g) sv sm)"), "(11 q #(0 11 0) #2d((0 0) (0 q)))");
  const char *general = "(catch #t (lambda () (set! (sv 5) 0)) (lambda (t info) (apply format #f info)))";
  std::string want = eval_written(general);
  EXPECT_EQ(eval_written("(catch #t (lambda () (set! i 5) (f)) (lambda (t info) (set! i 1) (apply format #f info)))"),
            want);
  /* no longer a vector: the form becomes a general set! and sets the list */
  EXPECT_EQ(eval_written("(begin (set! sv (list 'a 'b)) (f) sv)"), "(a 11)");
  EXPECT_EQ(optimize_op(f), OP_SET_UNCHECKED);

  eval("(define (h v) (set! (*zv* 'print-length) v))");
  zv_pointer h = car(closure_body(eval("h")));
  set_opt3(cdr(h), zv_make_symbol(sc, "print-length"));
  fx_annotate_arg(sc, cddr(h), eval("(list 'v)"));
  set_syntactic_pair(h, OP_IMPLICIT_ZV_LET_SET_SA);
  EXPECT_EQ(eval_written("(let ((old (*zv* 'print-length))) (list (h 20) (*zv* 'print-length) (h old)))"),
            "(20 20 12)");
  EXPECT_EQ(eval_written("(catch #t (lambda () (h \"x\")) (lambda (t info) (list t (*zv* 'print-length))))"),
            "(wrong-type-arg 12)");
  /* a name that is no field: the general assignment's error, nothing stored */
  set_opt3(cdr(h), zv_make_symbol(sc, "no-such-field"));
  std::string refused = eval_written("(catch #t (lambda () (set! (*zv* 'no-such-field) 1)) (lambda (t info) t))");
  EXPECT_EQ(eval_written("(catch #t (lambda () (h 1)) (lambda (t info) t))"), refused);
  EXPECT_NE(refused, "#<undefined>");
}

} // namespace
