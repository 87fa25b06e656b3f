/* Do loops choose their runner at their first run: the code each loop shape
 * gets in a function body. */
#include <gtest/gtest.h>

#include "body_code_fixture.h"
#include "optimizer/families.h"
#include "optimizer/do_loops/safety.h"
#include "core/symbols.h"
#include "data/lists.h"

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
      /* a body of several forms that compiles runs compiled; one that does
       * not is left to the evaluator after its first run */
      {"(define (f v) (do ((x '(1 2) (cdr x))) ((null? x) v) (display (car x)) (newline)))", OP_DOX},
      {"(define (f v) (do ((x '(1 2) (cdr x))) ((null? x) v) (g (car x)) (g 1)))", OP_DOX_INIT},
      /* no body, one stepper, one fx result */
      {"(define (f v) (do ((i 0 (+ i 1))) ((= i 10) i)))", OP_DOX_NO_BODY},
      {"(define (f v) (do ((x v (cdr x))) ((null? x))))", OP_DOX},
      /* steps that read one another: pending without a body, general with one */
      {"(define (f v) (do ((i 0 (+ i 1)) (j 0 (+ j i))) ((= i 4) j)))", OP_DOX_PENDING_NO_BODY},
      {"(define (f v) (do ((i 0 (+ i 1)) (j 0 i)) ((= i 3) j) (display i)))", OP_DO_UNCHECKED},
      /* no variables */
      {"(define (f v) (do () ((= v 3) v) (set! v (+ v 1))))", OP_DO_NO_VARS_NO_OPT},
      /* a body that compiles keeps its code; one that does not is never compiled again */
      {"(define (f v) (do () ((= (vector-ref v 0) 3) v) (vector-set! v 1 1) (vector-set! v 0 (+ (vector-ref v 0) 1))))",
       OP_DO_NO_VARS},
      {"(define (f v) (do () ((= (vector-ref v 0) 3) v) (g v) (vector-set! v 0 (+ (vector-ref v 0) 1))))",
       OP_DO_NO_VARS_NO_OPT},
      /* steppers without a body, a test left to the evaluator: one stepper */
      {"(define (f v) (do ((i 0 (+ i 1)) (k 0 (+ k 1))) ((g i) i)))", OP_DO_NO_BODY_FX_VARS},
      /* a test the fx chooser rejects, no body, fx inits and steps */
      {"(define (f v) (do ((i 0 (+ i 1))) ((g i) i)))", OP_DO_NO_BODY_FX_VARS},
      /* the counting loop keeps its place */
      {"(define (f v) (do ((i 0 (+ i 1))) ((= i 3) v) (vector-set! v i 0)))", OP_SAFE_DOTIMES},
      /* a safe body that assigns something, or a >= test: the counting loop with steps of its own */
      {"(define (f v) (do ((i 0 (+ i 1))) ((= i 3) v) (set! v v) (vector-set! v i 0)))", OP_SAFE_DO},
      {"(define (f v) (do ((i 0 (+ i 1))) ((>= i 3) v) (vector-set! v i 0)))", OP_SAFE_DO},
      /* an unsafe body (it stores the counter) keeps OP_SAFE_DOTIMES, which re-boxes it ... */
      {"(define (f v) (do ((i 0 (+ i 1))) ((= i 3) v) (vector-set! v 0 i)))", OP_SAFE_DOTIMES},
      /* ... unless it is one syntax form */
      {"(define (f v) (do ((i 0 (+ i 1))) ((= i 3) v) (when (> i 0) (vector-set! v 0 i))))", OP_DOTIMES_P},
      {"(define (f v) (do ((i 0 (+ i 2))) ((= i 4) v) (when (> i 0) (vector-set! v 0 i))))", OP_SAFE_DOTIMES},
      /* one variable stepped by a constant and ended by a comparison */
      {"(define (f v) (do ((i 2 (- i 1))) ((< i 0) v) (vector-set! v i 0)))", OP_SIMPLE_DO},
      {"(define (f v) (do ((i 0 (+ 2 i))) ((> i 2) v) (display i)))", OP_SIMPLE_DO},
      {"(define (f v) (do ((i 9 (- i 3))) ((<= i 0) v) (display i)))", OP_SIMPLE_DO},
      /* a step with the constant first is no stride; a test of the limit against the variable neither */
      {"(define (f v) (do ((i 3 (- 1 i))) ((< i 0) v) (display i)))", OP_DOX},
      {"(define (f v) (do ((i 0 (+ i 1))) ((< 2 i) v) (display i)))", OP_DOX},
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

/* The body safety analysis on bodies classified in a function: whether the
 * counter may live in one mutable cell, and whether the body stores or
 * assigns something. */
TEST_F(DoVariants, BodySafety) {
  struct row {
    const char *body;
    bool safe, has_set;
  } rows[] = {
      {"(vector-set! v i 0)", true, false},
      {"(vector-set! v 0 i)", false, false}, /* stores the counter */
      {"(vector-set! v j i)", false, true},
      {"(set! i 0)", false, false},           /* assigns the counter */
      {"(set! n 0)", false, false},           /* assigns the end */
      {"(set! j 0)", true, true},
      {"(let ((j 0)) (set! j 1))", true, false},
      {"(let ((i 0)) i)", true, false}, /* an inner i */
      {"(do ((i 0 (+ i 1))) ((= i 3)))", false, false},
      {"(lambda (x) x)", false, false},
      {"(define x 1)", false, false},
      {"(with-let (curlet) (set! i 1))", false, false},
      {"(vector) (set! i 5)", false, false}, /* the forms after a setter without arguments are examined */
      {"(list)", true, false},
      {"(if (> j 0) (vector-set! v i j) (set! j 1))", true, true},
  };
  for (const row &r : rows) {
    std::string def = std::string("(define (f v j n) (do ((i 0 (+ i 1))) ((= i n)) ") + r.body + "))";
    eval(def.c_str());
    zv_pointer form = car(closure_body(eval("f")));
    zv_pointer saved = sc->code;
    sc->code = form;
    bool has_set = false;
    bool safe = do_is_safe(sc, cdddr(form), make_symbol(sc, "i"), sc->nil, &has_set);
    sc->code = saved;
    EXPECT_EQ(safe, r.safe) << r.body;
    if (safe) {
      EXPECT_EQ(has_set, r.has_set) << r.body;
    }
  }
}

/* A counting loop whose body is one let or let* over reals runs natively:
 * its let is made once per run, its counter and reals change in place, so
 * a run of 2000 passes takes no more cells than one of 10. A let whose
 * body does not compile is left to the evaluator, which makes a let per
 * pass. */
TEST_F(DoVariants, LetOverRealsAllocatesPerRunOnly) {
  if (!family_on(FAMILY_COMPILED_DO_LOOPS)) GTEST_SKIP() << "the compiled runners are off";
  struct row {
    const char *definition;
    bool native;
  } rows[] = {
      {"(define (f w n) (do ((i 0 (+ i 1))) ((= i n) w) (let ((x (* 2.0 (float-vector-ref w i)))) (float-vector-set! w i (+ x 1.0)))))",
       true},
      {"(define (f w n) (do ((i 0 (+ i 1))) ((= i n) w) (let* ((x (float-vector-ref w i)) (y (* x x))) (float-vector-set! w i y))))",
       true},
      {"(define (f w n) (do ((i 0 (+ i 1))) ((= i n) w) (let ((x (float-vector-ref w i))) (float-vector-set! w i x) (list x))))",
       false},
  };
  zv_pointer w = eval("(make-float-vector 2000 0.5)");
  zv_gc_protect(sc, w);
  for (const row &r : rows) {
    eval(r.definition);
    zv_pointer f = eval("f");
    /* the cells a run takes; the stress build collects every few hundred
     * cells, so there the collections are counted instead */
    auto cells_of_run = [&](zv_int n) {
      zv_pointer args = zv_list(sc, 2, w, zv_make_integer(sc, n));
      zv_int loc = zv_gc_protect(sc, args);
      auto before = sc->free_heap_top;
      zv_int collections = sc->gc_calls;
      zv_call(sc, f, args);
#ifdef ZV_GC_STRESS
      int64_t used = sc->gc_calls - collections;
      (void)before;
#else
      int64_t used = before - sc->free_heap_top;
      (void)collections;
#endif
      zv_gc_unprotect_at(sc, loc);
      return used;
    };
    cells_of_run(2000);
    cells_of_run(2000); /* the runner chosen, the first compile done */
    int64_t few = cells_of_run(10), many = cells_of_run(2000);
#ifdef ZV_GC_STRESS
    if (r.native)
      EXPECT_LE(many, few + 1) << r.definition;
    else
      EXPECT_GT(many, few + 10) << r.definition;
#else
    if (r.native)
      EXPECT_EQ(few, many) << r.definition;
    else
      EXPECT_GT(many, few + 1000) << r.definition;
#endif
  }
}

} // namespace
