/* The direct call forms as the call-site optimizer leaves them in a body:
 * (f s1 s2 a) through f's typed three-argument implementation when the head
 * names its function through a global binding, and the hash-table counting
 * idiom either way round; the idiom's values and errors are the Scheme
 * test direct_forms.scm's. */
#include <gtest/gtest.h>

#include <string>

#include "core/lets.h"
#include "core/scheme.h"
#include "data/lists.h"
#include "optimizer/annotation.h"
#include "eval/forms.h"
#include "optimizer/typed_impls.h"
#include "init_fixture.h"

namespace {

class DirectForms : public InitScheme {
protected:
  /* The last form of the body of the function that text defines, at the
   * path of cars given by depth (0: the form itself, 1: its last argument). */
  zv_pointer site(const char *text, int depth = 0) {
    eval(text);
    zv_pointer f = eval("f");
    zv_pointer body = closure_body(f);
    while (is_pair(cdr(body))) body = cdr(body);
    zv_pointer form = car(body);
    for (int k = 0; k < depth; k++) {
      zv_pointer p = form;
      while (is_pair(cdr(p))) p = cdr(p);
      form = car(p);
    }
    return form;
  }
};

TEST_F(DirectForms, ClassifiedSites) {
  struct {
    const char *text;
    int depth;
    opcode_t op;
  } table[] = {
      {"(define (f v i x) (vector-set! v i (+ x 1)))", 0, HOP_SSA_DIRECT},
      {"(define (f h k) (hash-table-set! h k (+ (or (hash-table-ref h k) 0) 1)))", 0, HOP_HASH_TABLE_INCREMENT},
      {"(define (f h k) (hash-table-set! h k (+ 1 (or (hash-table-ref h k) 0))))", 0, HOP_HASH_TABLE_INCREMENT},
      /* not the idiom: another key, another increment, another default */
      {"(define (f h k j) (hash-table-set! h k (+ (or (hash-table-ref h j) 0) 1)))", 0, HOP_SSA_DIRECT},
      {"(define (f h k) (hash-table-set! h k (+ 2 (or (hash-table-ref h k) 0))))", 0, HOP_SSA_DIRECT},
      {"(define (f h k) (hash-table-set! h k (+ 1 (or (hash-table-ref h k) 1))))", 0, HOP_SSA_DIRECT},
      /* a head the body itself rebinds before the call: the step checks it at each run */
      {"(define (f h k new) (set! hash-table-set! new) (hash-table-set! h k (+ 1 (or (hash-table-ref h k) 0))))", 0,
       HOP_HASH_TABLE_INCREMENT},
      {"(define (f v i x new) (set! vector-set! new) (vector-set! v i (+ x 1)))", 0, HOP_SSA_DIRECT},
      /* a head bound in a let can be rebound without the code knowing: the checked shape */
      {"(define f (let ((vs vector-set!)) (lambda (v i x) (vs v i (+ x 1)))))", 0, OP_SAFE_C_SSA},
  };
  for (auto &row : table) {
    zv_pointer form = site(row.text, row.depth);
    zv_gc_protect(sc, form);
    opcode_t want = row.op;
    if (!may_store_op(want)) want = may_store_op(HOP_SAFE_C_SSA) ? HOP_SAFE_C_SSA : optimize_op(form);
    EXPECT_STREQ(op_name(optimize_op(form)), op_name(want)) << row.text;
    if (optimize_op(form) == HOP_SSA_DIRECT || optimize_op(form) == HOP_HASH_TABLE_INCREMENT) {
      /* the implementation in the first argument's holder, which no longer counts as an fx holder */
      EXPECT_EQ(opt2(cdr(form)), static_cast<zv_pointer>(opt_func(lookup(sc, car(form)), o_p_ppp))) << row.text;
      EXPECT_FALSE(has_flag(cdr(form), T_HAS_FX)) << row.text;
      EXPECT_EQ(opt3(form), cddr(form)) << row.text;
    }
  }
}

}  // namespace
