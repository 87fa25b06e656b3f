/* Sites whose head changes kind after they were resolved for a macro, an
 * exit procedure, a continuation or a C object: the site is resolved again
 * for what the head names now and runs that operation, and each call gives
 * the general call's value. C objects are made only by a host, so their
 * site is tested here; the other kinds' values are resolve_heads.scm's. */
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

class ResolveHeads : public InitScheme {
protected:
  /* A function made while its head is unbound; the heads live in a let of
   * their own, hl ((put! 'name value) rebinds one), so no global binding
   * changes and the body is never walked again: every change of kind goes
   * through the site's step and the resolvers. The site is returned. */
  void SetUp() override {
    InitScheme::SetUp();
    eval("(define hl (inlet))");
    eval("(define (put! name v) (cutlet hl name) (varlet hl name v))");
  }
  zv_pointer head_site(const char *name, const char *lambda) {
    zv_pointer f = eval(("(define " + std::string(name) + " (with-let hl " + lambda + "))").c_str());
    return car(closure_body(f));
  }
  /* the written value of text, and the code the site holds afterwards */
  std::string run(zv_pointer call, const char *text, opcode_t *op) {
    std::string v = eval_written(text);
    *op = opcode_t(optimize_op(call));
    return v;
  }
};

bool resolvers_on() { return family_on(FAMILY_UNKNOWN_CALL_SITES) && family_on(FAMILY_FX_SELECTION); }

/* the code a row wants, or any code at all when it may not be stored */
bool has_op(opcode_t got, opcode_t want) { return !may_store_op(want) || (got & ~1) == (want & ~1); }

zv_pointer cell_ref(zv_scheme *sc, zv_pointer args) {
  zv_int base = *static_cast<zv_int *>(zv_c_object_value(zv_car(args)));
  zv_int sum = base;
  for (zv_pointer p = zv_cdr(args); zv_is_pair(p); p = zv_cdr(p)) sum += zv_integer(zv_car(p));
  return zv_make_integer(sc, sum);
}

/* (h x) first resolved for a C object, then for a C function, a closure, an
 * exit procedure and the C object again: each time the new operation is
 * stored and gives the call's value. */
TEST_F(ResolveHeads, CObjectSiteReResolves) {
  static zv_int base = 100;
  zv_int tag = zv_make_c_type(sc, "cell");
  zv_c_type_set_ref(sc, tag, cell_ref);
  zv_define_variable(sc, "box", zv_make_c_object(sc, tag, &base));
  zv_pointer call = head_site("f", "(lambda (x) (h x))");
  EXPECT_EQ(optimize_op(call), resolvers_on() ? OP_UNKNOWN_G : OP_UNOPT) << op_name(opcode_t(optimize_op(call)));
  eval("(put! 'h box)");
  opcode_t op;
  EXPECT_EQ(run(call, "(list (f 1) (f 2) (f 3))", &op), "(101 102 103)");
  EXPECT_TRUE(!resolvers_on() || has_op(op, OP_IMPLICIT_C_OBJECT_REF_A)) << op_name(op);
  eval("(put! 'h -)");
  EXPECT_EQ(run(call, "(list (f 1) (f 2) (f 3))", &op), "(-1 -2 -3)");
  EXPECT_TRUE(!resolvers_on() || has_op(op, OP_SAFE_C_A)) << op_name(op);
  eval("(put! 'h box)");
  EXPECT_EQ(run(call, "(list (f 1) (f 2))", &op), "(101 102)");
  EXPECT_TRUE(!resolvers_on() || has_op(op, OP_IMPLICIT_C_OBJECT_REF_A)) << op_name(op);
  eval("(put! 'h (lambda (a) (* a 10)))");
  EXPECT_EQ(run(call, "(list (f 1) (f 2) (f 3))", &op), "(10 20 30)");
  EXPECT_TRUE(!resolvers_on() || (op != OP_IMPLICIT_C_OBJECT_REF_A && op != OP_UNOPT)) << op_name(op);
  eval("(put! 'h box)");
  EXPECT_EQ(eval_written("(list (f 1) (call-with-exit (lambda (k) (put! 'h k) (f 5) 'not-left)))"), "(101 5)");
  eval("(put! 'h box)");
  EXPECT_EQ(run(call, "(list (f 7) (f 8))", &op), "(107 108)");
  EXPECT_TRUE(!resolvers_on() || has_op(op, OP_IMPLICIT_C_OBJECT_REF_A)) << op_name(op);
  EXPECT_EQ(eval_written("(begin (put! 'h 42) (catch #t (lambda () (f 1)) (lambda (type info) type)))"), "syntax-error");
}

/* A macro site is resolved again by the argument count when its head names
 * something else: one symbol argument through the one-symbol resolver (a C
 * function's site computes the call at once), several arguments through the
 * resolver of evaluated arguments. */
TEST_F(ResolveHeads, MacroSiteGoesThroughTheResolvers) {
  if (!resolvers_on() || !may_store_op(OP_SAFE_C_S)) GTEST_SKIP() << "the resolvers are off";
  eval("(define-macro (m . args) `(list 'm ,@args))");
  zv_pointer one = head_site("f1", "(lambda (x) (h1 x))");
  zv_pointer two = head_site("f2", "(lambda (x) (h2 x (+ x 1)))");
  eval("(put! 'h1 m)");
  eval("(put! 'h2 m)");
  opcode_t op;
  EXPECT_EQ(run(one, "(f1 1)", &op), "(m 1)");
  EXPECT_EQ(op, OP_MACRO_D) << op_name(op);
  EXPECT_EQ(run(two, "(f2 1)", &op), "(m 1 2)");
  EXPECT_EQ(op, OP_MACRO_D) << op_name(op);
  eval("(put! 'h1 abs)");
  eval("(put! 'h2 (lambda (a b) (if (> a 100) (h-undefined a) (list b a))))");
  EXPECT_EQ(run(one, "(f1 -4)", &op), "4");
  EXPECT_EQ(op, OP_SAFE_C_S) << op_name(op);
  EXPECT_EQ(opt1(one), eval("abs"));
  EXPECT_EQ(run(two, "(f2 1)", &op), "(2 1)");
  EXPECT_TRUE(has_op(op, OP_CLOSURE_AP) || has_op(op, OP_CLOSURE_AA)) << op_name(op);
  EXPECT_EQ(opt3_count(cdr(two)), 2);
  EXPECT_EQ(eval_written("(list (f1 -5) (f2 3))"), "(5 (4 3))");
  /* and back to a macro, then a macro* */
  eval("(put! 'h1 m)");
  EXPECT_EQ(run(one, "(list (f1 1) (f1 2))", &op), "((m 1) (m 2))");
  EXPECT_EQ(op, OP_MACRO_D) << op_name(op);
  eval("(define-macro* (m* (a 0) (b 0)) `(list 'm* ,a ,b))");
  eval("(put! 'h1 m*)");
  EXPECT_EQ(run(one, "(list (f1 1) (f1 2))", &op), "((m* 1 0) (m* 2 0))");
  EXPECT_EQ(op, OP_MACRO_STAR_D) << op_name(op);
}

/* An exit-procedure or continuation site whose head becomes a closure runs
 * the closure's operation, and comes back to the escape. */
TEST_F(ResolveHeads, EscapeSitesReResolve) {
  if (!resolvers_on() || !may_store_op(OP_IMPLICIT_GOTO_A)) GTEST_SKIP() << "the resolvers are off";
  zv_pointer call = head_site("f", "(lambda (x) (k x))");
  opcode_t op;
  EXPECT_EQ(run(call, "(call-with-exit (lambda (e) (put! 'k e) (f 3) 'not-left))", &op), "3");
  EXPECT_EQ(op, OP_IMPLICIT_GOTO_A) << op_name(op);
  eval("(put! 'k (lambda (a) (+ a 1)))");
  EXPECT_EQ(run(call, "(list (f 1) (f 2))", &op), "(2 3)");
  EXPECT_TRUE(op != OP_IMPLICIT_GOTO_A && op != OP_UNOPT && op != OP_CLEAR_OPTS) << op_name(op);
  EXPECT_EQ(run(call, "(call/cc (lambda (c) (put! 'k c) (f 4) 'not-left))", &op), "4");
  EXPECT_EQ(op, OP_IMPLICIT_CONTINUATION_A) << op_name(op);
  eval("(put! 'k car)");
  EXPECT_EQ(run(call, "(list (f '(5)) (f '(6)))", &op), "(5 6)");
  EXPECT_EQ(op, OP_SAFE_C_A) << op_name(op);
  EXPECT_EQ(run(call, "(call-with-exit (lambda (e) (put! 'k e) (f 7) 'not-left))", &op), "7");
  EXPECT_EQ(op, OP_IMPLICIT_GOTO_A) << op_name(op);
}

/* A call of no arguments resolved for an exit procedure or an iterator is
 * resolved again when its head becomes a thunk, and back. */
TEST_F(ResolveHeads, NoArgumentSitesReResolve) {
  if (!resolvers_on() || !may_store_op(OP_IMPLICIT_ITERATE)) GTEST_SKIP() << "the resolvers are off";
  zv_pointer call = head_site("f", "(lambda () (h))");
  opcode_t op;
  EXPECT_EQ(run(call, "(begin (put! 'h (make-iterator #(1 2 3))) (list (f) (f)))", &op), "(1 2)");
  EXPECT_EQ(op, OP_IMPLICIT_ITERATE) << op_name(op);
  EXPECT_EQ(run(call, "(begin (put! 'h (lambda () 'thunk)) (list (f) (f)))", &op), "(thunk thunk)");
  EXPECT_TRUE(op != OP_IMPLICIT_ITERATE && op != OP_UNOPT && op != OP_CLEAR_OPTS) << op_name(op);
  EXPECT_EQ(run(call, "(call-with-exit (lambda (k) (put! 'h k) (f) 'not-left))", &op), "()");
  EXPECT_EQ(op, OP_IMPLICIT_GOTO) << op_name(op);
  EXPECT_EQ(run(call, "(begin (put! 'h (make-iterator #(4 5))) (list (f) (f)))", &op), "(4 5)");
  EXPECT_EQ(op, OP_IMPLICIT_ITERATE) << op_name(op);
}

/* A safe C function at a site of two fx arguments: an argument that is a
 * plain symbol, constant or quote is read from the site itself. */
TEST_F(ResolveHeads, SafeCallOfTwoFxArgumentsNarrows) {
  if (!resolvers_on() || !may_store_op(OP_SAFE_C_AC)) GTEST_SKIP() << "the resolvers are off";
  zv_pointer ac = head_site("fac", "(lambda (x) (h x 'k))");
  zv_pointer ca = head_site("fca", "(lambda (x) (h '(q) x))");
  EXPECT_EQ(optimize_op(ac), OP_UNKNOWN_AA) << op_name(opcode_t(optimize_op(ac)));
  eval("(put! 'h cons)");
  opcode_t op;
  EXPECT_EQ(run(ac, "(list (fac 1) (fac 2))", &op), "((1 . k) (2 . k))");
  EXPECT_EQ(op, OP_SAFE_C_SA) << op_name(op);
  EXPECT_EQ(opt1(ac), eval("cons"));
  EXPECT_EQ(run(ca, "(list (fca 1) (fca 2))", &op), "(((q) . 1) ((q) . 2))");
  EXPECT_EQ(op, OP_SAFE_C_AS) << op_name(op);
  eval("(put! 'h list)");
  EXPECT_EQ(eval_written("(list (fac 1) (fca 1))"), "((1 k) ((q) 1))");
}

} // namespace
