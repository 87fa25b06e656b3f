/* The codes of calls whose head is looked up at each evaluation, of apply
 * with two arguments, of a semi-safe C function of an in-place lambda and of
 * the with-let shortcuts, stored from source: a function is defined, run,
 * and the site read back for its code, as the classifiers, the resolvers and
 * the failure routes of the unsafe C calls leave it. The values and errors
 * each code gives are held to the general path by tests/scheme/looked_up_calls.scm. */
#include <gtest/gtest.h>

#include <string>

#include "core/cell.h"
#include "core/lets.h"
#include "core/opcodes.h"
#include "data/lists.h"
#include "eval/forms.h"
#include "init_fixture.h"
#include "optimizer/families.h"
#include "zv.h"

namespace {

class LookedUpSites : public InitScheme {
protected:
  /* The first body form of the function named name. */
  zv_pointer site(const char *name) { return car(closure_body(eval(name))); }
  /* The value of text, or (error type) when it raises one. */
  std::string run(const std::string &text) {
    return eval_written(("(catch #t (lambda () " + text + ") (lambda (type info) (list 'error type)))").c_str());
  }
};

/* The code the site holds: want when it may be stored, else anything but want. */
void expect_code(zv_pointer form, opcode_t want, const std::string &what) {
  opcode_t op = optimize_op(form);
  if (may_store_op(want))
    EXPECT_EQ(op, want) << what << ": " << op_name(op);
  else
    EXPECT_NE(op, want) << what;
}

/* Sites made while their heads are unbound: the resolver of the first call
 * finds a head that fits no shape (here 5) and leaves the site looking its
 * head up. A later rebinding of the head may resolve the site again; the
 * values stay the general path's. */
TEST_F(LookedUpSites, ResolversStoreLookedUpHeads) {
  eval("(define (s0) (hs0))");
  eval("(define (s1 x) (hs1 x))");
  eval("(define (s1c) (hs1c :k))");
  eval("(define (s1a) (hs1a 3))");
  eval("(define (s2a x y) (hs2a x y))");
  for (const char *head : {"hs0", "hs1", "hs1c", "hs1a", "hs2a"}) eval((std::string("(define ") + head + " 5)").c_str());
  struct {
    const char *name, *call, *head, *value;
    opcode_t op;
  } cases[] = {
      {"s0", "(s0)", "(lambda () 42)", "42", OP_S},
      {"s1", "(s1 '(1 2))", "car", "1", OP_S_S},
      {"s1c", "(s1c)", "(lambda (a) a)", ":k", OP_S_C},
      {"s1a", "(s1a)", "-", "-3", OP_S_A},
      {"s2a", "(s2a 1 2)", "cons", "(1 . 2)", OP_S_AA},
  };
  for (auto &c : cases) {
    for (int i = 0; i < 2; i++) {
      EXPECT_EQ(run(c.call), "(error syntax-error)") << c.call;
      expect_code(site(c.name), c.op, c.call);
    }
    eval((std::string("(set! h") + c.name + " " + c.head + ")").c_str());
    for (int i = 0; i < 2; i++) EXPECT_EQ(run(c.call), c.value) << c.call << " with " << c.head;
  }
}

/* Unsafe C calls whose head is rebound: the site turns into the looked-up
 * call with the same arguments for good. The heads are local, so rebinding
 * one leaves the site to its own check. */
TEST_F(LookedUpSites, UnsafeCallsFallToLookedUpHeads) {
  eval("(define inner (let ((a 1)) (curlet)))");
  struct {
    const char *head, *params, *body, *call_args, *value, *rebound, *after;
    opcode_t op, looked_up;
  } cases[] = {
      {"curlet", "()", "(h)", "", "#t", "(lambda () 'none)", "none", OP_C, OP_S},
      {"outlet", "(e)", "(h e)", " inner", "#t", "let?", "#t", OP_C_S, OP_S_S},
      {"outlet", "(x)", "(h (car x))", " (list inner)", "#t", "let?", "#t", OP_C_A, OP_S_A},
      {"read", "(p)", "(h p)", " (open-input-string \"(a)\")", "#t", "input-port?", "#t", OP_READ_S, OP_S_S},
      {"eval", "(x)", "(h (car x))", " '((+ 1 2))", "#t", "list", "((+ 1 2))", OP_CL_A, OP_S_A},
  };
  for (auto &c : cases) {
    std::string def = std::string("(define box (let ((h ") + c.head + ")) (define (g . " + c.params + ") " + c.body +
                      ") (list g (lambda (v) (set! h v)))))";
    eval(def.c_str());
    zv_pointer form = car(closure_body(eval("(car box)")));
    std::string call = std::string("((car box)") + c.call_args + ")";
    expect_code(form, c.op, def);
    EXPECT_EQ(run("(not (not " + call + "))"), c.value) << def;
    expect_code(form, c.op, def);
    eval((std::string("((cadr box) ") + c.rebound + ")").c_str());
    for (int i = 0; i < 2; i++) EXPECT_EQ(run(call), c.after) << def << " after " << c.rebound;
    if (may_store_op(c.op)) expect_code(form, c.looked_up, def + " after " + c.rebound);
  }
}

TEST_F(LookedUpSites, ApplyWithTwoArguments) {
  eval("(define (keep . args) args)");
  struct {
    const char *definition, *name, *call, *value;
    opcode_t op;
  } cases[] = {
      {"(define (a-ss f l) (apply f l))", "a-ss", "(a-ss keep '(1 2))", "(1 2)", OP_APPLY_SS},
      {"(define (a-sa f l) (apply f (cdr l)))", "a-sa", "(a-sa + '(1 2 3))", "5", OP_APPLY_SA},
      {"(define (a-sl f x y) (apply f (list x y)))", "a-sl", "(a-sl keep 1 2)", "(1 2)", OP_APPLY_SL},
  };
  for (auto &c : cases) {
    eval(c.definition);
    expect_code(site(c.name), c.op, c.definition);
    for (int i = 0; i < 2; i++) EXPECT_EQ(run(c.call), c.value) << c.call;
  }
  EXPECT_EQ(run("(a-ss keep '(1 . 2))"), "(error wrong-type-arg)");
}

TEST_F(LookedUpSites, SemiSafeCallOfAnInPlaceLambda) {
  struct {
    const char *definition, *name, *call, *value;
  } cases[] = {
      {"(define (m-rest l) (map (lambda args args) l))", "m-rest", "(m-rest '(1 2))", "((1) (2))"},
      {"(define (m-dotted l) (map (lambda (x . r) (list x r)) l))", "m-dotted", "(m-dotted '(1))", "((1 ()))"},
      {"(define (m-two l) (map (lambda (a b) a) l))", "m-two", "(m-two '(1))", "(error wrong-number-of-args)"},
  };
  for (auto &c : cases) {
    eval(c.definition);
    /* map is a constant: the unchecked twin */
    expect_code(site(c.name), HOP_CL_FA, c.definition);
    for (int i = 0; i < 2; i++) EXPECT_EQ(run(c.call), c.value) << c.call;
  }
  /* a lambda that evaluating would reject keeps the general path's error */
  eval("(define (m-bad l) (map (lambda (x x) x) l))");
  EXPECT_NE(optimize_op(site("m-bad")), HOP_CL_FA);
  EXPECT_EQ(run("(m-bad '(1))"), "(error syntax-error)");
}

TEST_F(LookedUpSites, WithLetShortcuts) {
  eval("(define e1 (inlet 'x 1))");
  eval("(define (w-s e) (with-let e x))");
  eval("(define (w-unlet) (let ((car cdr)) (with-let (unlet) car)))");
  EXPECT_EQ(run("(w-s e1)"), "1");
  expect_code(site("w-s"), OP_WITH_LET_S, "(with-let e x)");
  EXPECT_EQ(run("(w-s e1)"), "1");
  EXPECT_EQ(run("(w-s 3)"), "(error wrong-type-arg)");
  EXPECT_EQ(run("(w-s (inlet 'y 2))"), "(error unbound-variable)");
  EXPECT_EQ(run("(eq? (w-unlet) car)"), "#t");
  expect_code(caddr(site("w-unlet")), OP_WITH_UNLET_S, "(with-let (unlet) car)");
  EXPECT_EQ(run("(eq? (w-unlet) car)"), "#t");
}

} // namespace
