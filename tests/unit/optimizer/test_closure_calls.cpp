/* Closure calls from classified sites: the operations the classifier and the
 * resolvers give them, calls of safe closures that allocate nothing, a safe
 * closure's own let while another activation of it runs, and binding counts
 * that never wrap. */
#include <gtest/gtest.h>

#include <string>

#include "core/cell.h"
#include "core/lets.h"
#include "core/scheme.h"
#include "core/stacks.h"
#include "core/symbols.h"
#include "optimizer/annotation.h"
#include "optimizer/steps/closure_calls.h"
#include "eval/eval_internal.h"
#include "core/opcodes.h"
#include "optimizer/families.h"
#include "init_fixture.h"
#include "zv.h"

namespace {

class ClosureCalls : public InitScheme {
protected:
  /* The first body form of the function named name. */
  zv_pointer first_form(const char *name) { return car(closure_body(zv_name_to_value(sc, name))); }
  std::string op_of(zv_pointer form) { return op_name(optimize_op(form)); }
};

const bool calls_on = family_on(FAMILY_CALL_SITE_OPTIMIZER) && family_on(FAMILY_CLOSURE_CALLS);

/* A site classified when its function is made gets the closure operation of
 * its shape; one whose callee comes later gets it at its first run. */
TEST_F(ClosureCalls, SitesGetTheirShapes) {
  if (!calls_on || !family_on(FAMILY_UNKNOWN_CALL_SITES)) GTEST_SKIP() << "closure calls are off";
  for (const char *def : {"(define (s1 a) (+ a 1))", "(define (sa a) (+ 1 a))", "(define (sb a) (abs a))", "(define u1-seen #f)", "(define (u1 a) (set! u1-seen (list a)) a)",
                          "(define (s2 a b) (+ a b) (- a b))", "(define (r . xs) xs)",
                          "(define (s4 a b c d) (list a b c d))", "(define (s3 a b c) (list a b c))",
                          "(define (ap2 f y) (f y))",
                          "(define (uu a) (call/cc (lambda (k) a)))"})
    eval(def);
  const struct {
    const char *def, *op_before, *call, *op_after;
  } cases[] = {
      {"(define (c1 x) (s1 x))", "safe_closure_s_to_sc", "(c1 1)", "safe_closure_s_to_sc"},
      {"(define (d5 x) (s1 (car x)))", "safe_closure_a_to_sc", "(d5 '(1))", "safe_closure_a_to_sc"},
      {"(define (d6 x) (sa x))", "safe_closure_s_a", "(d6 1)", "safe_closure_s_a"},
      {"(define (d7 x) (sa (car x)))", "safe_closure_a_a", "(d7 '(1))", "safe_closure_a_a"},
      {"(define (d8 x) (sb x))", "safe_closure_s_to_s", "(d8 1)", "safe_closure_s_to_s"},
      {"(define (c2 x) (u1 (car x)))", "safe_closure_a", "(c2 '(1))", "safe_closure_a"},
      {"(define (c3 x) (s2 x 3))", "safe_closure_sc", "(c3 1)", "safe_closure_sc"},
      {"(define (c4 x) (r x 1 2))", "any_closure_na", "(c4 1)", "any_closure_na"},
      {"(define (c5 x) (s4 x x (s1 x) x))", "any_closure_4p", "(c5 1)", "any_closure_4p"},
      {"(define (c7 x) (s1 (s1 x)))", "safe_closure_p_a", "(c7 1)", "safe_closure_p_a"},
      {"(define (c8 x) (uu (u1 x)))", "closure_p", "(c8 1)", "closure_p"},
      {"(define (c9 x) (s2 x (u1 x)))", "safe_closure_ap", "(c9 1)", "safe_closure_ap"},
      {"(define (d1 x) (s2 (u1 x) x))", "safe_closure_pa", "(d1 1)", "safe_closure_pa"},
      {"(define (d2 x) (s2 (u1 x) (u1 x)))", "safe_closure_pp", "(d2 1)", "safe_closure_pp"},
      {"(define (d3 x) (ap2 (lambda (z) (+ z x)) x))", "closure_fa", "(d3 1)", "closure_fa"},
      {"(define (d4 x) (s3 (u1 x) x x))", "any_closure_3p", "(d4 1)", "any_closure_3p"},
      {"(define (c6 x) (later-one x))", "unknown_g", "(c6 1)", "safe_closure_s_o"},
  };
  for (const auto &c : cases) {
    eval(c.def);
    std::string name = std::string(c.def).substr(9, 2);
    zv_pointer form = first_form(name.c_str());
    EXPECT_EQ(op_of(form), c.op_before) << c.def;
    if (std::string(c.op_before) == "unknown_g") eval("(define (later-one a) (* a 2))");
    std::string first = eval_written(c.call);
    EXPECT_EQ(eval_written(c.call), first) << c.def;
    EXPECT_EQ(op_of(form), c.op_after) << c.def;
  }
}

/* A loop of calls of a safe closure conses nothing and leaves the stack as
 * it found it; the own let holds the last call's values. */
TEST_F(ClosureCalls, SafeClosureCallsAllocateNothing) {
  if (!calls_on) GTEST_SKIP() << "closure calls are off";
  for (const char *def : {"(define (inc1 x) (+ x 1))", "(define (add3 a b c) (+ a b c))",
                          "(define (two-forms a b) (- a 1) (+ a b))",
                          "(define (callers x y) (inc1 x) (add3 x y x) (two-forms y x) (inc1 (+ x 1)))"})
    eval(def);
  eval("(callers 1 2)");
  zv_pointer e = eval("(let ((x 1) (y 2)) (curlet))");
  zv_gc_protect(sc, e);
  for (zv_pointer p = closure_body(zv_name_to_value(sc, "callers")); is_pair(p); p = cdr(p)) {
    zv_pointer form = car(p);
    std::string what = written(form) + " " + op_of(form);
    ASSERT_EQ(op_of(form).find("safe_closure_"), 0u) << what;
    zv_pointer first = zv_eval(sc, form, e);
    auto free_before = sc->free_heap_top;
    int64_t depth = stack_depth(sc);
    for (int i = 0; i < 200; i++) EXPECT_EQ(zv_eval(sc, form, e), first) << what;
    EXPECT_EQ(sc->free_heap_top, free_before) << what;
    EXPECT_EQ(stack_depth(sc), depth) << what;
  }
  /* (inc1 x) computes (+ x 1) without binding x; add3's let holds the last call's values */
  zv_pointer add3 = zv_name_to_value(sc, "add3");
  std::string values;
  for (zv_pointer slot = let_slots(closure_let(add3)); slot; slot = next_slot(slot))
    values += written(slot_value(slot)) + " ";
  EXPECT_EQ(values, "1 2 1 ");
}

/* A stand-in for a body's fx function: shows that the call took it. */
zv_pointer marked_body(zv_scheme *sc, zv_pointer) { return zv_make_symbol(sc, "by-fx"); }

/* A site of a safe closure whose body is one fx form computes the call by
 * the body's fx function, the one the body has now: a body walked again
 * gets its own again, a body of several forms is started as any body. */
TEST_F(ClosureCalls, OneFormBodiesRunByTheirFxFunction) {
  if (!calls_on) GTEST_SKIP() << "closure calls are off";
  for (const char *def : {"(define (fb x) (list 1 x))", "(define (fb2 x y) (list y x))", "(define (fb0) (list 0))",
                          "(define (use-fb y) (fb y))", "(define (use-fb-a y) (fb (car y)))",
                          "(define (use-fb2 y) (fb2 y y))", "(define (use-fb0) (fb0))", "(define bump car)",
                          "(define fb-seen #f)", "(define (fb-u a) (set! fb-seen a) a)", "(define (use-fb-p y) (fb (fb-u y)))"})
    eval(def);
  const char *calls[] = {"(use-fb 1)", "(use-fb-a '(1))", "(use-fb2 1)", "(use-fb0)", "(use-fb-p 1)"};
  const char *general[] = {"(1 1)", "(1 1)", "(1 1)", "(0)", "(1 1)"};
  for (int i = 0; i < 5; i++) EXPECT_EQ(eval_written(calls[i]), general[i]) << calls[i];
  const char *ops[] = {"safe_closure_s_a", "safe_closure_a_a", "safe_closure_ss_a", "safe_thunk_a", "safe_closure_p_a"};
  const char *users[] = {"use-fb", "use-fb-a", "use-fb2", "use-fb0", "use-fb-p"};
  for (int i = 0; i < 5; i++) EXPECT_EQ(op_of(first_form(users[i])), ops[i]) << users[i];
  zv_pointer bodies[] = {closure_body(eval("fb")), closure_body(eval("fb2")), closure_body(eval("fb0"))};
  for (zv_pointer b : bodies) set_fx_proc(b, marked_body);
  for (const char *c : calls) EXPECT_EQ(eval_written(c), "by-fx") << c;
  /* a binding changed since: the bodies are walked again and get their own fx functions */
  eval("(set! bump cdr)");
  for (int i = 0; i < 5; i++) EXPECT_EQ(eval_written(calls[i]), general[i]) << calls[i];
  /* a body form replaced in place: the fx function chosen for the old one is not taken */
  for (zv_pointer b : bodies) set_fx_proc(b, marked_body);
  eval("(set-car! (cddr (procedure-source fb)) (list 'list ''new 'x))");
  for (int i = 0; i < 2; i++) {
    EXPECT_EQ(eval_written("(use-fb 1)"), "(new 1)");
    EXPECT_EQ(eval_written("(use-fb-p 1)"), "(new 1)");
  }
  EXPECT_EQ(eval_written("(use-fb2 1)"), "by-fx");
  /* a second form added to a body */
  for (zv_pointer b : bodies) set_fx_proc(b, marked_body);
  eval("(set-cdr! (cddr (procedure-source fb)) (list ''two))");
  EXPECT_EQ(eval_written("(use-fb 1)"), "two");
  EXPECT_EQ(eval_written("(use-fb-a '(1))"), "two");
  EXPECT_EQ(eval_written("(use-fb-p 1)"), "two");
}

/* While an activation of a safe closure runs, another call of it gets a new
 * let, and the running one reads its own parameters afterwards. */
TEST_F(ClosureCalls, OwnLetOfARunningActivationIsNotRefilled) {
  if (!calls_on) GTEST_SKIP() << "closure calls are off";
  for (const char *def :
       {"(define inner-let #f)", "(define (sf x o) (list x (car o) x))",
        "(define o (openlet (inlet 'car (lambda (self) (if inner-let 'deepest (begin (set! inner-let #t) (cadr (sf 100 self))))))))",
        "(define (run) (set! inner-let #f) (sf 5 o))"})
    eval(def);
  zv_pointer sf = zv_name_to_value(sc, "sf");
  ASSERT_TRUE(has_flag(sf, T_SAFE_CLOSURE));
  for (int i = 0; i < 3; i++) EXPECT_EQ(eval_written("(run)"), "(5 deepest 5)");
  zv_pointer own = closure_let(sf);
  /* the outer call refilled the own let; the inner one, made while it ran, did not */
  EXPECT_EQ(written(slot_value(let_slots(own))), "5");
  EXPECT_TRUE(own_let_is_free(sc, sf, own, stack_depth(sc)));
}

/* *error-hook* calls the safe closure whose call raised the error: the let
 * the error names keeps the parameters of the call that raised it. */
TEST_F(ClosureCalls, ErrorHookCallingTheFailedClosure) {
  if (!calls_on) GTEST_SKIP() << "closure calls are off";
  for (const char *def : {"(define (sf3 x) (+ 1 (car x)))", "(define (hook-call) (sf3 '(41)))", "(define seen #f)",
                          "(define (outer) (sf3 5))", "(outer)",
                          "(set! (hook-functions *error-hook*) (list (lambda (h) (set! seen (hook-call)))))"})
    eval(def);
  eval("(outer)");
  eval("(set! (hook-functions *error-hook*) ())");
  EXPECT_EQ(eval_written("(list seen ((outlet (owlet)) 'x))"), "(42 5)");
}

/* A site whose head had one binding sees every value and binding the C
 * interface gives that name, in the let of a function or at top level. */
TEST_F(ClosureCalls, BindingsChangedFromCAreSeen) {
  if (!calls_on) GTEST_SKIP() << "closure calls are off";
  zv_pointer e = eval("(let ((hc-once (lambda (x) (+ x 1)))) (define (call-hc y) (hc-once y)) (curlet))");
  zv_gc_protect(sc, e);
  zv_pointer call = zv_eval_c_string_with_environment(sc, "(lambda () (call-hc 1))", e);
  zv_gc_protect(sc, call);
  zv_pointer sym = zv_make_symbol(sc, "hc-once");
  auto run = [&] { return written(zv_call(sc, call, sc->nil)); };
  EXPECT_EQ(run(), "2");
  EXPECT_EQ(run(), "2");
  zv_let_set(sc, e, sym, zv_eval_c_string(sc, "(lambda (x) (* x 10))"));
  EXPECT_EQ(run(), "10");
  zv_varlet(sc, e, sym, zv_eval_c_string(sc, "(lambda (x) (* x 100))"));
  EXPECT_EQ(run(), "100");
  zv_define(sc, e, sym, zv_eval_c_string(sc, "(lambda (x) (- x))"));
  EXPECT_EQ(run(), "-1");
  zv_pointer top = zv_make_symbol(sc, "hc-top");
  zv_define(sc, sc->nil, top, zv_eval_c_string(sc, "(lambda (x) (+ x 1))"));
  eval("(define (call-top y) (hc-top y))");
  EXPECT_EQ(eval_written("(call-top 1)"), "2");
  zv_symbol_set_value(sc, top, zv_eval_c_string(sc, "(lambda (x) (* x 7))"));
  EXPECT_EQ(eval_written("(call-top 1)"), "7");
}

/* A binding count stops at its largest value: a name bound that often is
 * never taken for a name bound once. */
TEST_F(ClosureCalls, BindingCountsDoNotWrap) {
  zv_pointer sym = zv_make_symbol(sc, "counted-often");
  sym->object.sym.ctr = UINT32_MAX - 1;
  eval("(let ((counted-often 1)) (let ((counted-often 2)) counted-often))");
  EXPECT_EQ(symbol_ctr(sym), UINT32_MAX);
  eval("(let ((counted-often 3)) counted-often)");
  EXPECT_EQ(symbol_ctr(sym), UINT32_MAX);
}

/* A parameter bound by the general application of a closure counts one
 * binding per call, not one per step that makes and caches its slot. */
TEST_F(ClosureCalls, AParameterBindingCountsOnce) {
  zv_pointer sym = zv_make_symbol(sc, "counted-once");
  uint32_t before = symbol_ctr(sym);
  eval("(apply (lambda (counted-once) counted-once) (list 1))");
  EXPECT_EQ(symbol_ctr(sym), before + 1);
}

} // namespace
