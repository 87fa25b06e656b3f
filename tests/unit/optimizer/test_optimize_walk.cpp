/* The optimizer's walk over a body when its function is made: what it marks
 * and rates, the undefined-identifier warning, the code epoch that makes
 * code optimized earlier see a rebound built-in, and bodies nested too
 * deeply to walk. */
#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "core/cell.h"
#include "core/gc.h"
#include "core/heap.h"
#include "core/lets.h"
#include "core/symbols.h"
#include "data/lists.h"
#include "optimizer/sites/optimize.h"
#include "init_fixture.h"
#include "optimizer/families.h"

namespace {

class Walk : public InitScheme {
protected:
  zv_pointer body_of(const char *name) { return closure_body(eval(name)); }
  /* The error type and message of a form that fails, or its value. */
  std::string outcome(const std::string &form) {
    return eval_written(("(catch #t (lambda () " + form + ") (lambda (type info) (list type (info 0))))").c_str());
  }
  /* Captures what the error port receives while text is evaluated. */
  std::string warnings_of(const char *text) {
    zv_pointer port = zv_open_output_string(sc);
    zv_int loc = zv_gc_protect(sc, port);
    zv_pointer old = zv_set_current_error_port(sc, port);
    eval(text);
    std::string out = zv_get_output_string(sc, port);
    zv_set_current_error_port(sc, old);
    zv_gc_unprotect_at(sc, loc);
    return out;
  }
};

/* ---- body ratings ---- */

TEST_F(Walk, BodyRatings) {
  if (!family_on(FAMILY_BODY_SAFETY)) GTEST_SKIP() << "body rating is off";
  struct Case {
    const char *definition, *name;
    bool safe, very_safe;
  } cases[] = {
      {"(define (f1 x) (+ x 1))", "f1", true, true},                             /* a global safe C function */
      {"(define (f2 x) (if (< x 1) 0 (f2 (- x 1))))", "f2", true, true},         /* a proper self tail call */
      {"(define (f3 x) (+ 1 (f3 (- x 1))))", "f3", false, false},                /* self call as an argument */
      {"(define (f4 x) (x 1))", "f4", false, false},                             /* the head is a parameter */
      {"(define (f5 f5) 1)", "f5", false, false},                                /* a parameter has its name */
      {"(define (f6 x) (define y 2) y)", "f6", false, false},                    /* a definition inside */
      {"(define (f7 x) (with-let (inlet) x))", "f7", false, false},              /* a let made by a call */
      {"(define (f8 e x) (with-let e x))", "f8", true, false},                   /* with-let: at most safe */
      {"(define (f9 x) (let loop ((i x)) (if (> i 0) (loop (- i 1)) i)))", "f9", true, true},
      {"(define (f10 x) (let loop ((i x)) (f10 i)))", "f10", false, false},     /* outer function in a named let */
      {"(define (f11 x) (do ((i 0 (+ i 1))) ((= i x) i)))", "f11", true, true},
      {"(define (f12 x) (do ((i 0 (+ i 1)))))", "f12", false, false},           /* no end clause */
      {"(define (f13 x) (call/cc (lambda (k) (k x))))", "f13", false, false},
      {"(define (f14 x) (cond ((pair? x) (car x)) (else 'no)))", "f14", true, true},
      {"(define (f15 x) (values))", "f15", true, false},                        /* values: no better than safe */
      {"(define (f16 x) (apply + x))", "f16", true, false},
      {"(define (f17 x) (f1 (f1 x)))", "f17", true, true},                       /* a very safe closure */
      {"(define (f18 e x) (f8 e (f1 x)))", "f18", true, false},                 /* a safe closure */
      {"(define (f19 x) (set! f19 x))", "f19", false, false},                   /* sets its own name */
      {"(define (f20 x) (let-temporarily ((x 1)) (+ x 1)))", "f20", true, true},
  };
  for (const Case &c : cases) {
    eval(c.definition);
    zv_pointer body = body_of(c.name), f = eval(c.name);
    EXPECT_EQ(has_flag(body, T_SAFE_CLOSURE), c.safe) << c.definition;
    EXPECT_EQ(has_flag(body, T_VERY_SAFE_CLOSURE), c.very_safe) << c.definition;
    EXPECT_EQ(has_flag(f, T_SAFE_CLOSURE), c.safe) << c.definition;
  }
}

TEST_F(Walk, LambdaStarBodies) {
  eval("(define* (s1 (a 1) (b 'x)) (list a b))");
  EXPECT_EQ(has_flag(body_of("s1"), T_SIMPLE_ARGS), family_on(FAMILY_CALL_SITE_OPTIMIZER));
  eval("(define* (s2 (a (let ((b 1)) b))) a)");
  EXPECT_FALSE(has_flag(body_of("s2"), T_SIMPLE_ARGS));
  EXPECT_FALSE(has_flag(body_of("s2"), T_SAFE_CLOSURE));
  /* whatever the rating, calls give the general path's values */
  EXPECT_EQ(eval_written("(list (s1) (s1 2 3) (s2) (s2 5))"), "((1 x) (2 3) 1 5)");
}

TEST_F(Walk, SelfCallCounts) {
  /* set_rec_tc_args: the first count, then -2 once two counts differ */
  zv_scheme *s = sc;
  s->rec_tc_args = -1;
  set_rec_tc_args(s, 2);
  EXPECT_EQ(s->rec_tc_args, 2);
  set_rec_tc_args(s, 2);
  EXPECT_EQ(s->rec_tc_args, 2);
  set_rec_tc_args(s, 1);
  EXPECT_EQ(s->rec_tc_args, -2);
  set_rec_tc_args(s, 2);
  EXPECT_EQ(s->rec_tc_args, -2);
  s->rec_tc_args = -1;
}

/* ---- what the walk marks ---- */

TEST_F(Walk, EveryFormIsVisitedAndAtomsAreMarked) {
  if (!family_on(FAMILY_CALL_SITE_OPTIMIZER)) GTEST_SKIP() << "the walk is off";
  eval("(define (w1 x) (length x) x \"text\" (car (cdr x)))");
  zv_pointer body = body_of("w1");
  for (zv_pointer p = body; is_pair(p); p = cdr(p)) EXPECT_TRUE(has_flag(p, T_CHECKED));
  EXPECT_TRUE(has_flag(car(body), T_CHECKED));
  EXPECT_TRUE(has_flag(car(cdr(cdr(cdr(body)))), T_CHECKED) || has_flag(cdr(cdr(cdr(body))), T_CHECKED));
  EXPECT_EQ(optimize_op(cadr(body)), OP_SYM);
  EXPECT_EQ(optimize_op(caddr(body)), OP_CON);
  /* a safe body's cells holding calls may be revisited by the fx rewriting */
  EXPECT_TRUE(has_flag(body, T_FX_TREEABLE));
  /* the whole body still runs the general way */
  EXPECT_EQ(eval_written("(w1 '(1 2 3))"), "2");
}

/* (walk-optimize body): the walk over body with hop 1 and no variables. */
zv_pointer t_walk_optimize(zv_scheme *sc, zv_pointer args) {
  clear_symbol_list(sc);
  opt_t r = optimize(sc, car(args), 1, sc->nil);
  sc->optimizer_vars = sc->nil;
  return zv_make_symbol(sc, (r == OPT_OOPS) ? "oops" : (r == OPT_T) ? "t" : "f");
}

TEST_F(Walk, GivingUp) {
  if (!family_on(FAMILY_CALL_SITE_OPTIMIZER)) GTEST_SKIP() << "the walk is off";
  zv_define_function(sc, "walk-optimize", t_walk_optimize, 1, 0, false, "(walk-optimize body)");
  struct Case {
    const char *body, *want;
  } cases[] = {
      {"'((car x) (display 1))", "f"},
      {"'((set! (outlet e) 1))", "oops"},
      {"'((quote))", "oops"},
      {"'((quote 1 2))", "oops"},
      {"'((if . 1))", "oops"},
      {"'((if))", "oops"},
      {"'((let ((a)) a))", "oops"},
      {"'((let 1 a))", "oops"},
      {"'((let loop 1 a))", "oops"},
      {"'((let loop))", "f"},
      {"'((do (1) (#t)))", "oops"},
      {"'((lambda 1 a))", "oops"},
      {"'((let-temporarily 1 a))", "oops"},
      {"'((car (if . 1)))", "oops"}, /* from an argument */
      {"'(1 . 2)", "(syntax-error \"stray dot in function body: ~S\")"},
      {"'((car x) (quote) . 2)", "(syntax-error \"stray dot in function body: ~S\")"},
  };
  for (const Case &c : cases) EXPECT_EQ(outcome(std::string("(walk-optimize ") + c.body + ")"), c.want) << c.body;
  /* a body whose first cell is already checked is left alone */
  zv_pointer body = eval("(list (list 'car 'x))");
  set_flag(body, T_CHECKED);
  EXPECT_EQ(optimize(sc, body, 1, sc->nil), OPT_F);
  EXPECT_FALSE(has_flag(car(body), T_CHECKED));
  sc->optimizer_vars = sc->nil;
}

TEST_F(Walk, MalformedFormsAreLeftToTheirCheckers) {
  struct Case {
    const char *definition, *call, *top_level;
  } cases[] = {
      {"(define (g3 x) (if x))", "(g3 1)", "(if 1)"},
      {"(define (g4 x) (quote))", "(g4 1)", "(quote)"},
      {"(define (g5 e) (set! (outlet e) 1))", "(g5 (inlet))", "(set! (outlet (inlet)) 1)"},
  };
  for (const Case &c : cases) {
    eval(c.definition);
    EXPECT_EQ(outcome(c.call), outcome(c.top_level)) << c.definition;
  }
}

TEST_F(Walk, SymbolPredicatesAndCollectors) {
  zv_pointer a = zv_make_symbol(sc, "walk-a"), b = zv_make_symbol(sc, "walk-b"), car_sym = zv_make_symbol(sc, "car");
  zv_pointer lst = zv_cons(sc, a, sc->nil);
  EXPECT_TRUE(pair_symbol_is_safe(sc, a, lst));
  EXPECT_FALSE(pair_symbol_is_safe(sc, b, lst));
  EXPECT_TRUE(pair_symbol_is_safe(sc, car_sym, lst)); /* any global */
  EXPECT_TRUE(let_symbol_is_safe(sc, car_sym, sc->nil));
  EXPECT_FALSE(let_symbol_is_safe(sc, b, sc->nil));

  /* (a (b 1) :key c . d) gives (d c b a) in front of e; keywords are skipped */
  zv_pointer params = eval("'(walk-a (walk-b 1) :key walk-c . walk-d)");
  clear_symbol_list(sc);
  zv_pointer got = collect_parameters(sc, params, eval("'(e)"));
  EXPECT_EQ(written(got), "(walk-d walk-c walk-b walk-a e)");
  EXPECT_TRUE(symbol_is_in_list(sc, zv_make_symbol(sc, "walk-c")));
  EXPECT_EQ(written(collect_parameters(sc, zv_make_symbol(sc, "args"), sc->nil)), "(args)");
  clear_symbol_list(sc);
  sc->optimizer_vars = sc->nil;

  struct RestCase {
    const char *params;
    bool rest;
  } rest_cases[] = {{"'(a :rest b)", true}, {"'(a . b)", true}, {"'args", true}, {"'(a b)", false}, {"'()", false}};
  for (const RestCase &c : rest_cases) EXPECT_EQ(arglist_has_rest(sc, eval(c.params)), c.rest) << c.params;
}

TEST_F(Walk, LookupOfHeads) {
  zv_pointer car_sym = zv_make_symbol(sc, "car"), local = zv_make_symbol(sc, "walk-local");
  EXPECT_EQ(find_uncomplicated_symbol(sc, car_sym, sc->nil), global_slot(car_sym));
  /* a local name of the code being optimized: its value is unknown */
  clear_symbol_list(sc);
  add_symbol_to_list(sc, local);
  EXPECT_EQ(find_uncomplicated_symbol(sc, local, zv_cons(sc, local, sc->nil)), sc->nil);
  clear_symbol_list(sc);
  EXPECT_EQ(find_uncomplicated_symbol(sc, zv_make_symbol(sc, "walk-never-bound"), sc->nil), sc->undefined);
  /* findable: a parameter even without a binding; inside with-let only globals and parameters */
  EXPECT_TRUE(arg_findable(sc, local, zv_cons(sc, local, sc->nil)));
  sc->in_with_let = true;
  EXPECT_FALSE(arg_findable(sc, zv_make_symbol(sc, "walk-never-bound"), sc->nil));
  EXPECT_TRUE(arg_findable(sc, car_sym, sc->nil));
  sc->in_with_let = false;
  EXPECT_TRUE(symbols_are_safe(sc, eval("'(car cdr 1 :key)"), sc->nil));
  EXPECT_FALSE(symbols_are_safe(sc, eval("'(car walk-never-bound)"), sc->nil));
}

TEST_F(Walk, TreeHelpers) {
  EXPECT_TRUE(tree_has_definers_or_binders(sc, eval("'(+ 1 (let ((b 1)) b))")));
  EXPECT_TRUE(tree_has_definers_or_binders(sc, eval("'(a (b (c . define)))")));
  EXPECT_FALSE(tree_has_definers_or_binders(sc, eval("'(+ 1 (car x))")));
  /* a cyclic list ends the search */
  EXPECT_FALSE(tree_has_definers_or_binders(sc, eval("(let ((x (list 1 2 3))) (set-cdr! (cddr x) x) x)")));
  zv_pointer t = eval("(list 'a (list 'b (list 'c)) 'd)");
  mark_fx_treeable(sc, t);
  EXPECT_FALSE(has_flag(t, T_FX_TREEABLE));
  EXPECT_TRUE(has_flag(cdr(t), T_FX_TREEABLE));
  EXPECT_TRUE(has_flag(cdr(cadr(t)), T_FX_TREEABLE));
}

/* ---- the undefined-identifier warning ---- */

TEST_F(Walk, UndefinedIdentifierWarning) {
  if (!family_on(FAMILY_CALL_SITE_OPTIMIZER)) GTEST_SKIP() << "the walk is off";
  eval("(set! (*zv* 'undefined-identifier-warnings) #t)");
  EXPECT_EQ(warnings_of("(define (u1) (walk-undefined-g 1 2))"), "; walk-undefined-g might be undefined\n");
  /* once per symbol */
  EXPECT_EQ(warnings_of("(define (u2) (walk-undefined-g 3))"), "");
  /* a parameter used as a head is no undefined name */
  EXPECT_EQ(warnings_of("(define (u3 h) (h))"), "");
  /* a name of any length is written whole */
  std::string name(3000, 'n');
  std::string text = "(define (u4) (" + name + " 1))";
  EXPECT_EQ(warnings_of(text.c_str()), "; " + name + " might be undefined\n");
  /* the symbol joins no symbol set for being warned about */
  zv_pointer sym = zv_make_symbol(sc, "walk-undefined-g");
  clear_symbol_list(sc);
  EXPECT_FALSE(symbol_is_in_list(sc, sym));

  /* read from a file: the file's name and the line */
  std::string dir = std::string("/tmp/zv-walk-") + std::to_string(getpid()) + std::string(200, 'd');
  ASSERT_EQ(system(("mkdir -p " + dir).c_str()), 0);
  std::string file = dir + "/u.scm";
  FILE *out = fopen(file.c_str(), "w");
  ASSERT_NE(out, nullptr);
  fputs("\n\n(define (u5) (walk-undefined-in-file))\n", out);
  fclose(out);
  std::string load = "(load \"" + file + "\")";
  std::string got = warnings_of(load.c_str());
  EXPECT_EQ(got, "walk-undefined-in-file might be undefined (" + file + " 3)\n");
  unlink(file.c_str());
  rmdir(dir.c_str());

  eval("(set! (*zv* 'undefined-identifier-warnings) #f)");
  EXPECT_EQ(warnings_of("(define (u6) (walk-undefined-quiet))"), "");
}

/* ---- rebinding what optimized code relied on ---- */

zv_pointer host_one(zv_scheme *sc, zv_pointer) { return zv_make_integer(sc, 1); }
zv_pointer host_two(zv_scheme *sc, zv_pointer) { return zv_make_integer(sc, 2); }

TEST_F(Walk, RebindingABuiltInIsSeenByCodeOptimizedBefore) {
  /* each row: definitions, a rebinding, then a call of code optimized before
   * it must give what the same expression gives at top level now */
  struct Case {
    std::vector<const char *> setup;
    const char *rebind, *call, *top_level;
  } cases[] = {
      {{"(define (r1 x) (car x))"}, "(set! car cdr)", "(r1 '(1 2))", "(car '(1 2))"},
      {{"(define (r2 x) (car x))"}, "(define (car x) 'mine)", "(r2 '(1 2))", "(car '(1 2))"},
      {{"(define (r3 x) (car x))"}, "(varlet (rootlet) 'car cdr)", "(r3 '(1 2))", "(car '(1 2))"},
      {{"(define (r4 x) (car x))"}, "(let-set! (rootlet) 'car cdr)", "(r4 '(1 2))", "(car '(1 2))"},
      {{"(define (r5 x) (car x))"}, "(cutlet (rootlet) 'car)", "(r5 '(1 2))", "(car '(1 2))"},
      {{"(define (r6 x) (+ (car x) 1))"}, "(set! car (lambda (x) (call/cc (lambda (k) (k 41)))))", "(r6 '(1 2))",
       "(+ (car '(1 2)) 1)"},
      {{"(define (r7 x) (map car x))"}, "(set! car cdr)", "(r7 '((1 2)))", "(map car '((1 2)))"},
      {{"(define (r8 x) (with-let (rootlet) (car x)))", "(define x '(1 2))"}, "(set! car cdr)", "(r8 0)",
       "(car '(1 2))"},
      /* a parameter or a local shadows the built-in */
      {{"(define (r9 car x) (car x))"}, "(set! car length)", "(r9 cdr '(1 2))", "'(2)"},
      {{"(define (r10 x) (let ((car cdr)) (car x)))"}, "(set! car length)", "(r10 '(1 2))", "'(2)"},
      /* a macro and a function called by the body */
      {{"(define-macro (m11 x) `(car ,x))", "(define (r11 x) (m11 x))"}, "(define-macro (m11 x) `(cdr ,x))",
       "(r11 '(1 2))", "(cdr '(1 2))"},
      {{"(define (h12 x) (car x))", "(define (r12 x) (h12 x))"}, "(define (h12 x) (cdr x))", "(r12 '(1 2))",
       "(cdr '(1 2))"},
      {{"(define* (r13 (x '(1 2))) (car x))"}, "(set! car cdr)", "(r13)", "(car '(1 2))"},
  };
  for (const Case &c : cases) {
    zv_scheme *fresh = zv_init();
    std::swap(sc, fresh);
    for (const char *d : c.setup) eval(d);
    outcome(c.call);
    eval(c.rebind);
    std::string want = outcome(c.top_level);
    EXPECT_EQ(outcome(c.call), want) << c.setup[0] << " then " << c.rebind;
    EXPECT_EQ(outcome(c.call), want) << c.setup[0] << " then " << c.rebind << ", again";
    std::swap(sc, fresh);
    zv_free(fresh);
  }
}

TEST_F(Walk, RedefinedHostFunction) {
  zv_define_function(sc, "walk-host", host_one, 0, 0, false, "(walk-host) gives 1");
  eval("(define (h1) (walk-host))");
  EXPECT_EQ(eval_written("(h1)"), "1");
  zv_define_function(sc, "walk-host", host_two, 0, 0, false, "(walk-host) gives 2");
  EXPECT_EQ(eval_written("(h1)"), "2");
}

TEST_F(Walk, EpochMovesOnlyForBindingsCodeCanRelyOn) {
  uint32_t e0 = sc->code_epoch;
  for (const char *text : {"(define walk-n 1)", "(set! walk-n 2)", "(set! walk-n 'sym)", "(define walk-l (list 1))",
                           "(set! walk-l (list 2))"})
    eval(text);
  EXPECT_EQ(sc->code_epoch, e0);
  eval("(define walk-p car)");
  EXPECT_EQ(sc->code_epoch, e0); /* a new binding: nothing relied on it */
  eval("(set! walk-p cdr)");
  EXPECT_NE(sc->code_epoch, e0);
  uint32_t e1 = sc->code_epoch;
  eval("(let ((walk-p 1)) (set! walk-p car))"); /* a local binding */
  EXPECT_EQ(sc->code_epoch, e1);
}

TEST_F(Walk, AStaleBodyIsWalkedAgainAndNeverRatedHigher) {
  if (!family_on(FAMILY_BODY_SAFETY)) GTEST_SKIP() << "body rating is off";
  eval("(define (callee x) (+ x 1))");
  eval("(define (caller x) (callee x))");
  zv_pointer f = eval("caller");
  EXPECT_TRUE(has_flag(f, T_VERY_SAFE_CLOSURE));
  EXPECT_EQ(eval_written("(caller 1)"), "2");
  /* the callee now captures a continuation: the caller's rating drops */
  eval("(define (callee x) (call/cc (lambda (k) (k (* x 10)))))");
  EXPECT_EQ(eval_written("(caller 1)"), "10");
  EXPECT_FALSE(has_flag(f, T_SAFE_CLOSURE));
  EXPECT_FALSE(has_flag(closure_body(f), T_SAFE_CLOSURE));
  EXPECT_EQ(body_epoch(closure_body(f)), sc->code_epoch);
  /* safe again: the rating stays down (the closure was made unsafe) */
  eval("(define (callee x) (+ x 2))");
  EXPECT_EQ(eval_written("(caller 1)"), "3");
  EXPECT_FALSE(has_flag(f, T_SAFE_CLOSURE));
}

/* ---- depth ---- */

TEST_F(Walk, DeeplyNestedBodiesAreOptimizedAndRun) {
  eval("(define walk-deep (let loop ((i 0) (e 'x)) (if (= i 100000) e (loop (+ i 1) (list '+ 1 e)))))");
  eval("(eval (list 'define '(walk-deep-f x) walk-deep))");
  EXPECT_EQ(eval_written("(walk-deep-f 0)"), "100000");
  EXPECT_EQ(eval_written("(walk-deep-f 1)"), "100001");
  /* as a macro body and as a lambda body too */
  eval("(eval (list 'define-macro '(walk-deep-m x) (list 'quote walk-deep)))");
  EXPECT_EQ(eval_written("((eval (list 'lambda '(x) walk-deep)) 2)"), "100002");
}

/* ---- the walk's own cells ---- */

/* Every list the walk makes is reachable before its next allocation: a
 * collection at any one allocation of a definition, with no window of
 * recent cells to keep one by luck, leaves the walk's lists of local names
 * whole, and the function its value. A list the collector took comes back
 * as another cell, and a walk along it may never end: the runs go in a
 * child that an alarm ends. */
TEST_F(Walk, ACollectionAtAnyAllocationLeavesTheWalksListsWhole) {
  const char *text = "'(define (rf1 n) (let* ((a n) (b (+ a 1))) (let loop ((i 0) (acc 1/2))"
                     " (if (>= i n) (list acc b 'q) (loop (+ i 1) (max acc i))))))";
  EXPECT_EXIT(
      {
        alarm(60);
        sc->gc_temps_size = 0;
        for (int64_t k = 0; k < 64; k++) {
          zv_pointer form = hold(eval(text)); /* a fresh copy: the walk skips code it has seen */
          /* a heap with nothing else to free, so that a cell freed there is
           * the next one taken; then the allocation after the next k collects */
          gc(sc);
          sc->free_heap_trigger = sc->free_heap_top - k;
          zv_eval(sc, form, zv_rootlet(sc));
          sc->free_heap_trigger = sc->free_heap + 64;
          std::string got = eval_written("(rf1 3)");
          if (got != "(2 4 q)") {
            fprintf(stderr, "a collection at allocation %d: %s\n", int(k + 1), got.c_str());
            _exit(1);
          }
        }
        _exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

} // namespace
