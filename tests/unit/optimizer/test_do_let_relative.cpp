/* A do loop in a function body reads its variables from its let's slots:
 * the fx functions its steps, end test, result, inits and body end with
 * after the loop's first run. */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "body_code_fixture.h"
#include "core/cell.h"
#include "data/lists.h"
#include "optimizer/families.h"
#include "optimizer/fx/fx_evaluators.h"

namespace {

std::string fx_of(zv_pointer holder) {
  if (!has_flag(holder, T_HAS_FX) || !fx_proc(holder)) return "none";
  const char *n = fx_name(fx_proc(holder));
  return n ? n : "?";
}

class DoLetRelative : public BodyCodeScheme {
protected:
  void SetUp() override {
    InitScheme::SetUp();
    if (!family_on(FAMILY_DO_VARIANTS) || !family_on(FAMILY_FX_LET_REWRITING) ||
        !family_on(FAMILY_CALL_SITE_OPTIMIZER))
      GTEST_SKIP() << "the optimizer is off";
  }
  /* The do form at the given place of f's body, after (f args) ran once. */
  zv_pointer loop_after(const char *definition, const char *call) {
    eval(definition);
    eval(call);
    return eval("f");
  }
};

zv_pointer first_form(zv_pointer f) { return car(closure_body(f)); }

/* (do vars (test result) ...): step holder of entry k, the end clause, the
 * result holder, the init holder of entry k */
zv_pointer entry(zv_pointer form, int k) {
  zv_pointer p = cadr(form);
  while (k-- > 0) p = cdr(p);
  return car(p);
}
zv_pointer end_clause(zv_pointer form) { return caddr(form); }

TEST_F(DoLetRelative, StepsAndTestReadTheLoopsSlots) {
  struct row {
    const char *definition, *call;
    int entry;
    const char *step, *test, *result;
  } rows[] = {
      /* one stepper, no body: the step and test read the first slot */
      {"(define (f n) (do ((i 0 (+ i 1))) ((= i n) i)))", "(f 3)", 0, "fx_add_t1", "fx_num_eq_tT", "fx_t"},
      /* two steppers: the last one is the let's first slot */
      {"(define (f n) (do ((i 0 (+ i 1)) (k 10 (- k 1))) ((= i n) k) (display k)))", "(with-output-to-string (lambda () (f 3)))",
       0, "fx_add_u1", "fx_num_eq_us", "fx_t"},
      {"(define (f n) (do ((i 0 (+ i 1)) (k 10 (- k 1))) ((= i n) k) (display k)))", "(with-output-to-string (lambda () (f 3)))",
       1, "fx_subtract_t1", "fx_num_eq_us", "fx_t"},
      /* a stepper that shadows a variable of the surrounding let: no outer reads */
      {"(define (f i n) (do ((i 0 (+ i 1))) ((= i n) i)))", "(f 9 3)", 0, "fx_add_t1", "fx_num_eq_to", "fx_t"},
      /* a loop in the body of another reads the outer loop's variable from its slot */
      {"(define (f n) (let ((s 0)) (do ((i 0 (+ i 1))) ((= i n) s) (do ((j 0 (+ j 1))) ((= j i)) (set! s (+ s j))))))",
       "(f 3)", 0, "fx_add_t1", "fx_num_eq_tT", "none"},
  };
  for (const row &r : rows) {
    zv_pointer form = first_form(loop_after(r.definition, r.call));
    if (car(form) == eval("'let")) form = car(cddr(form)); /* (let (...) (do ...)) */
    if (is_pair(cdddr(form)) && is_pair(car(cdddr(form))) && car(car(cdddr(form))) == eval("'do"))
      form = car(cdddr(form)); /* the inner loop */
    EXPECT_EQ(fx_of(cddr(entry(form, r.entry))), r.step) << r.definition;
    EXPECT_EQ(fx_of(end_clause(form)), r.test) << r.definition;
    EXPECT_EQ(fx_of(cdr(end_clause(form))), r.result) << r.definition;
  }
}

TEST_F(DoLetRelative, InitsReadTheSurroundingLet) {
  zv_pointer form = first_form(loop_after("(define (f n a) (do ((i a (+ i 1)) (k n)) ((= i k) i)))", "(f 3 1)"));
  EXPECT_EQ(fx_of(cdr(entry(form, 0))), "fx_u");
  EXPECT_EQ(fx_of(cdr(entry(form, 1))), "fx_t");
  EXPECT_EQ(fx_of(cddr(entry(form, 0))), "fx_add_u1");
  EXPECT_EQ(fx_of(end_clause(form)), "fx_num_eq_ut");
}

/* A loop met first at top level has its step classified by the checker
 * (the checked code, which has no fx function: the general loop runs it). */
TEST_F(DoLetRelative, TopLevelStepsAreClassified) {
  eval("(define form (list 'do (list (list 'i 0 (list '+ 'i 1))) (list (list '= 'i 'n) 'i)))");
  EXPECT_EQ(zv_integer(eval("(eval form (inlet 'n 3))")), 3);
  EXPECT_EQ(zv_integer(eval("(eval form (inlet 'm 1 'n 4))")), 4);
  zv_pointer form = eval("form");
  zv_pointer step = caddr(entry(form, 0));
  EXPECT_TRUE(is_optimized(step));
  EXPECT_STREQ(op_name(opcode_t(optimize_op(step))), "safe_c_sc"); /* the checked twin: no fx function */
  EXPECT_EQ(fx_of(cddr(entry(form, 0))), "none");
  EXPECT_EQ(fx_of(end_clause(form)), "none");
}

/* let-temporarily of a name the loop reads takes the body's annotations
 * back: the loop is checked and rewritten again at its next run. */
TEST_F(DoLetRelative, RewrittenAgainAfterAnnotationsAreCleared) {
  eval("(define k 1)");
  eval("(define (f n) (let-temporarily ((k 2)) (do ((i 0 (+ i k))) ((>= i n) i))))");
  EXPECT_EQ(zv_integer(eval("(f 5)")), 6);
  EXPECT_EQ(zv_integer(eval("(f 5)")), 6);
  EXPECT_EQ(zv_integer(eval("k")), 1);
}

/* The fx functions of the holders of tree (preorder) whose expression is
 * written as text, one name each. */
class DoBodyRelative : public DoLetRelative {
protected:
  std::vector<std::string> fx_at(zv_pointer tree, const std::string &text) {
    std::vector<std::string> found;
    std::function<void(zv_pointer)> walk = [&](zv_pointer t) {
      for (; is_pair(t); t = cdr(t)) {
        if (has_flag(t, T_HAS_FX) && written(car(t)) == text) found.push_back(fx_of(t));
        if (is_pair(car(t))) walk(car(t));
      }
    };
    walk(tree);
    return found;
  }
  using names = std::vector<std::string>;
};

/* Every form of a counting or simple loop's body reads the loop's variable
 * from its let's first slot; a loop run directly in the let of a running
 * safe loop reads that loop's variable from its outlet's first slot, also
 * in a function body the optimizer did not mark (the call/cc keeps it
 * unmarked); a loop in a closure called last in such a body does not take
 * the running loop's let for its own outlet. */
TEST_F(DoBodyRelative, BodiesOfSeveralFormsReadTheLoopsSlots) {
  struct row {
    const char *name, *definition, *call, *text;
    names want;
  } rows[] = {
      {"f1", "(define (f1 n vv) (do ((i 0 (+ i 1))) ((= i n) vv) (vector-set! vv i (+ i 1)) (vector-set! vv i (+ i 2))))",
       "(f1 3 (make-vector 3))", "(+ i 1)", {"fx_add_t1", "fx_add_t1"}},
      {"f2", "(define (f2 n vv) (do ((i 0 (+ i 1))) ((= i n) vv) (vector-set! vv i (+ i 1)) (vector-set! vv i (+ i 2))))",
       "(f2 3 (make-vector 3))", "i", {"fx_t", "fx_t"}},
      {"f3", "(define (f3 n vv) (do ((i 0 (+ i 1))) ((= i n) vv) (vector-set! vv i (+ i 1)) (vector-set! vv i (+ i 2))))",
       "(f3 3 (make-vector 3))", "(+ i 2)", {"fx_add_ti"}},
      /* counted down: a simple loop */
      {"f4", "(define (f4 m) (let ((acc ())) (do ((i m (- i 1))) ((< i 0) acc) (set! acc (cons (+ i 1) acc)) (set! acc (cons 0 acc)))))",
       "(f4 3)", "(+ i 1)", {"fx_add_t1"}},
      {"f5", "(define (f5 n) (call/cc (lambda (k) k)) (let ((v (make-vector 12 0)) (m 3)) (do ((i 0 (+ i 1))) ((= i m) v) "
       "(vector-set! v i n) (do ((j 0 (+ j 1))) ((= j 2)) (vector-set! v (+ i j) (+ i 1)) (vector-set! v (+ i 6) (- i 1))))))",
       "(f5 3)", "(+ i 1)", {"fx_add_t1", "fx_add_T1"}},
      {"f6", "(define (f6 n) (call/cc (lambda (k) k)) (let ((v (make-vector 12 0)) (m 3)) (do ((i 0 (+ i 1))) ((= i m) v) "
       "(vector-set! v i n) (do ((j 0 (+ j 1))) ((= j 2)) (vector-set! v (+ i j) (+ i 1)) (vector-set! v (+ i 6) (- i 1))))))",
       "(f6 3)", "(- i 1)", {"fx_subtract_T1"}},
  };
  for (const row &r : rows) {
    eval(r.definition);
    eval(r.call);
    EXPECT_EQ(fx_at(closure_body(eval(r.name)), r.text), r.want) << r.definition << " " << r.text;
  }
}

TEST_F(DoBodyRelative, ClosureCalledLastInARunningLoopKeepsItsReads) {
  eval("(define (g v k i) (call/cc (lambda (c) c)) (do ((j 0 (+ j 1))) ((= j 2)) (vector-set! v (+ i j) (+ i 1)) "
       "(vector-set! v (+ i 6) (- k 1))))");
  eval("(define (f) (let ((v (make-vector 12 0))) (do ((i 0 (+ i 1))) ((>= i 3) v) (vector-set! v i 0) (g v (* 10 i) i))))");
  EXPECT_EQ(eval_written("(f)"), "#(1 2 3 3 0 0 -1 9 19 0 0 0)");
  zv_pointer g = eval("g");
  EXPECT_EQ(fx_at(closure_body(g), "(+ i 1)"), names({"fx_add_s1"}));
  EXPECT_EQ(fx_at(closure_body(g), "(- k 1)"), names({"fx_subtract_s1"}));
}

} // namespace
