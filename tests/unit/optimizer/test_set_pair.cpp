/* The operation set!'s checker stores for one- and zero-index targets, by
 * the kind of head and the shape of the index and the value, and the
 * implicit vector-set operations a vector target gets at its first run. */
#include <gtest/gtest.h>

#include "core/cell.h"
#include "core/lets.h"
#include "eval/eval_internal.h"
#include "eval/forms.h"
#include "optimizer/families.h"
#include "init_fixture.h"
#include "zv.h"

namespace {

class SetPair : public InitScheme {};

TEST_F(SetPair, StoredOperationByShape) {
  for (const char *def :
       {"(define p (list 1 2))", "(define v (vector 1 2 3))", "(define m (make-vector '(2 2) 0))",
        "(define h (make-hash-table))", "(define x 1)", "(define (g) 2)",
        "(define d (dilambda (lambda (i) i) (lambda (i v) (list i v))))",
        "(define d1 (dilambda (lambda (i) i) (lambda (i) (list i))))",
        "(define d3 (dilambda (lambda (i) i) (lambda (i v w) (list i v w))))",
        "(define d2 (dilambda (lambda (i) i) (lambda (i v) (display i) (list i v))))"})
    eval(def);
  struct {
    const char *form;
    opcode_t op;
  } cases[] = {
      {"(set! (p 0) x)", OP_SET_PAIR},
      {"(set! (p 0) (g))", OP_SET_PAIR_P},
      {"(set! (car p) x)", OP_SET_PAIR_A},
      {"(set! (car p) (+ x 1))", OP_SET_PAIR_A},
      {"(set! (car p) (g))", OP_SET_PAIR_P},
      {"(set! (h 'k) x)", OP_SET_LET_S},
      {"(set! (h 'k) (+ x 1))", OP_SET_LET_FX},
      {"(set! (d 0) x)", OP_SET_PAIR_ZA},
      {"(set! (d 0) (g))", OP_SET_DILAMBDA_P},
      {"(set! (d x) (+ x 1))", OP_SET_DILAMBDA_SA_A},
      {"(set! (d x) x)", OP_SET_DILAMBDA_SA_A},
      {"(set! (d x) no-such-value)", OP_SET_DILAMBDA_SA_A},
      {"(set! (d1 x) (+ x 1))", OP_SET_PAIR_ZA},
      {"(set! (d3 x) (+ x 1))", OP_SET_PAIR_ZA},
      {"(set! (d2 x) (+ x 1))", OP_SET_PAIR_ZA},
      {"(set! (newline) x)", OP_SET_PWS},
      {"(set! (*zv* 'print-length) (*zv* 'print-length))", OP_IMPLICIT_ZV_LET_SET_SA},
      {"(set! (*zv* :print-length) (*zv* 'print-length))", OP_IMPLICIT_ZV_LET_SET_SA},
      {"(set! (v x) (+ x 1))", OP_IMPLICIT_VECTOR_SET_3},
      {"(set! (m x 0) (+ x 1))", OP_IMPLICIT_VECTOR_SET_4},
      {"(set! ((g) 0) x)", OP_SET_UNCHECKED},
      {"(set! (m 0 1) x)", OP_IMPLICIT_VECTOR_SET_4},
      {"(set! (p 0 1 2) x)", OP_SET_UNCHECKED},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.form);
    eval((std::string("(define (t) ") + c.form + ")").c_str());
    zv_pointer form = car(closure_body(eval("t")));
    /* the first run checks the form and takes the general path */
    for (int run = 0; run < 2; run++) eval_written("(catch #t t (lambda args #f))");
    EXPECT_EQ(optimize_op(form), may_store_op(c.op) ? c.op : OP_SET_UNCHECKED);
  }
}

} // namespace
