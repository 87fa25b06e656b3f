/* A do loop in a function body reads its variables from its let's slots:
 * the fx functions its steps, end test, result and inits end with after
 * the loop's first run. */
#include <gtest/gtest.h>

#include <string>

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

} // namespace
