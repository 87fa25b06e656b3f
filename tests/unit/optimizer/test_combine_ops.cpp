/* Folding a safe C call whose argument is a safe C call into one operation:
 * the tables of combine_ops (asked as written, whatever may be stored), the
 * fields each folded shape stores, and the unfolded shape that combine_ops
 * gives, storing nothing of the fold, while a folded code may not be stored. */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/cell.h"
#include "data/lists.h"
#include "optimizer/annotation.h"
#include "eval/eval_internal.h"
#include "eval/forms.h"
#include "core/opcodes.h"
#include "optimizer/sites/optimize.h"
#include "init_fixture.h"
#include "zv.h"

namespace {

class CombineOps : public InitScheme {
protected:
  static void mark(zv_pointer call, opcode_t op) {
    set_flag(call, T_OPTIMIZED);
    set_optimize_op(call, op);
  }
  std::string shown(zv_pointer x) { return x ? written(x) : "null"; }
};

/* The arguments of (f a b): the inner calls among them get ops[0] and ops[1]. */
struct Row {
  const char *text;
  combine_op_t cop;
  opcode_t first, second; /* the ops of the first and second argument calls */
  opcode_t want;
};

TEST_F(CombineOps, Tables) {
  const opcode_t none = OP_UNOPT;
  const Row rows[] = {
      /* (f x): the inner op's twin bit is ignored */
      {"(f (g))", E_C_P, OP_SAFE_C_NC, none, OP_SAFE_C_opNCq},
      {"(f (g x))", E_C_P, HOP_SAFE_C_S, none, OP_SAFE_C_opSq},
      {"(f (g x))", E_C_P, OP_SAFE_C_S, none, OP_SAFE_C_opSq},
      {"(f (g x y))", E_C_P, OP_SAFE_C_SS, none, OP_SAFE_C_opSSq},
      {"(f (g x 1))", E_C_P, HOP_SAFE_C_SC, none, OP_SAFE_C_opSCq},
      {"(f (g 1 x))", E_C_P, OP_SAFE_C_CS, none, OP_SAFE_C_opCSq},
      {"(f (g (h x)))", E_C_P, OP_SAFE_C_opSq, none, OP_SAFE_C_op_opSqq},
      {"(f (g x (h y)))", E_C_P, OP_SAFE_C_S_opSq, none, OP_SAFE_C_op_S_opSqq},
      {"(f (g (h x) y))", E_C_P, OP_SAFE_C_opSq_S, none, OP_SAFE_C_op_opSq_Sq},
      {"(f (g (h x)))", E_C_P, OP_SAFE_C_A, none, OP_SAFE_C_opAq},
      {"(f (g (h x) y))", E_C_P, OP_SAFE_C_AA, none, OP_SAFE_C_opAAq},
      {"(f (g (h x) y z))", E_C_P, HOP_SAFE_C_AAA, none, OP_SAFE_C_opAAAq},
      {"(f (g x y z))", E_C_P, OP_SAFE_C_SSS, none, OP_SAFE_C_P},
      {"(f (g x))", E_C_P, OP_C_S, none, OP_SAFE_C_P},
      /* (f s x) */
      {"(f s (g x))", E_C_SP, OP_SAFE_C_S, none, OP_SAFE_C_S_opSq},
      {"(f s (g x y))", E_C_SP, OP_SAFE_C_SS, none, OP_SAFE_C_S_opSSq},
      {"(f s (g x 1))", E_C_SP, OP_SAFE_C_SC, none, OP_SAFE_C_S_opSCq},
      {"(f s (g 1 x))", E_C_SP, OP_SAFE_C_CS, none, OP_SAFE_C_S_opCSq},
      {"(f s (g (h x)))", E_C_SP, OP_SAFE_C_A, none, OP_SAFE_C_S_opAq},
      {"(f s (g (h x) y))", E_C_SP, OP_SAFE_C_AA, none, OP_SAFE_C_S_opAAq},
      {"(f s (g))", E_C_SP, OP_SAFE_C_NC, none, OP_SAFE_C_SP},
      /* (f x s) */
      {"(f (g x) s)", E_C_PS, OP_SAFE_C_S, none, OP_SAFE_C_opSq_S},
      {"(f (g x y) s)", E_C_PS, OP_SAFE_C_SS, none, OP_SAFE_C_opSSq_S},
      {"(f (g 1 x) s)", E_C_PS, OP_SAFE_C_CS, none, OP_SAFE_C_opCSq_S},
      {"(f (g (h x y)) s)", E_C_PS, OP_SAFE_C_opSSq, none, OP_SAFE_C_op_opSSqq_S},
      {"(f (g (h x)) s)", E_C_PS, OP_SAFE_C_A, none, OP_SAFE_C_opAq_S},
      {"(f (g x 1) s)", E_C_PS, OP_SAFE_C_SC, none, OP_SAFE_C_PS},
      /* (f x c) */
      {"(f (g x) 1)", E_C_PC, OP_SAFE_C_S, none, OP_SAFE_C_opSq_C},
      {"(f (g x y) 1)", E_C_PC, OP_SAFE_C_SS, none, OP_SAFE_C_opSSq_C},
      {"(f (g x 2) 1)", E_C_PC, OP_SAFE_C_SC, none, OP_SAFE_C_opSCq_C},
      {"(f (g 2 x) 1)", E_C_PC, OP_SAFE_C_CS, none, OP_SAFE_C_opCSq_C},
      {"(f (g (h x)) 1)", E_C_PC, OP_SAFE_C_A, none, OP_SAFE_C_PC},
      /* (f c x) */
      {"(f 1 (g x))", E_C_CP, OP_SAFE_C_S, none, OP_SAFE_C_C_opSq},
      {"(f 1 (g x 2))", E_C_CP, OP_SAFE_C_SC, none, OP_SAFE_C_C_opSCq},
      {"(f 1 (g x y))", E_C_CP, OP_SAFE_C_SS, none, OP_SAFE_C_C_opSSq},
      {"(f 1 (g 2 x))", E_C_CP, OP_SAFE_C_CS, none, OP_SAFE_C_CP},
      /* (f x y) */
      {"(f (g x) (h y))", E_C_PP, OP_SAFE_C_S, HOP_SAFE_C_S, OP_SAFE_C_opSq_opSq},
      {"(f (g x y) (h z))", E_C_PP, OP_SAFE_C_SS, OP_SAFE_C_S, OP_SAFE_C_opSSq_opSq},
      {"(f (g x y) (h z w))", E_C_PP, OP_SAFE_C_SS, OP_SAFE_C_SS, OP_SAFE_C_opSSq_opSSq},
      {"(f (g x) (h z w))", E_C_PP, OP_SAFE_C_S, OP_SAFE_C_SS, OP_SAFE_C_opSq_opSSq},
      {"(f (g x 1) (h z))", E_C_PP, OP_SAFE_C_SC, OP_SAFE_C_S, OP_SAFE_C_PP},
  };
  for (const Row &r : rows) {
    zv_pointer expr = code(r.text);
    zv_pointer a = cadr(expr), b = is_pair(cddr(expr)) ? caddr(expr) : nullptr;
    bool first_is_call = is_pair(a) && r.cop != E_C_SP && r.cop != E_C_CP;
    if (first_is_call) mark(a, r.first);
    if (r.cop == E_C_SP || r.cop == E_C_CP) mark(b, r.first);
    if (r.cop == E_C_PP) mark(b, r.second);
    EXPECT_EQ(combine_ops_as_written(sc, expr, r.cop, a, b), r.want) << r.text << " " << op_name(r.first);
  }
}

/* The fields each folded shape reads, and the line-number mark an opt3 store ends. */
TEST_F(CombineOps, StoredFields) {
  zv_pointer e = code("(f (g x y))");
  mark(cadr(e), OP_SAFE_C_SS);
  set_flag(e, T_LINE_NUMBER);
  EXPECT_EQ(combine_ops_as_written(sc, e, E_C_P, cadr(e), nullptr), OP_SAFE_C_opSSq);
  EXPECT_EQ(shown(opt3(e)), "x");
  EXPECT_EQ(shown(opt1(cdr(e))), "y");
  EXPECT_FALSE(has_flag(e, T_LINE_NUMBER));

  e = code("(f (g (h x)))");
  mark(cadr(e), OP_SAFE_C_opSq);
  combine_ops_as_written(sc, e, E_C_P, cadr(e), nullptr);
  EXPECT_EQ(shown(opt3(e)), "(h x)");
  EXPECT_EQ(shown(opt3(cdr(e))), "x");

  e = code("(f (g x (h y)))");
  mark(cadr(e), OP_SAFE_C_S_opSq);
  combine_ops_as_written(sc, e, E_C_P, cadr(e), nullptr);
  EXPECT_EQ(shown(opt3(e)), "(h y)");

  e = code("(f s (g x y))");
  mark(caddr(e), OP_SAFE_C_SS);
  combine_ops_as_written(sc, e, E_C_SP, cadr(e), caddr(e));
  EXPECT_EQ(shown(opt2(cdr(e))), "y");

  e = code("(f s (g (h x)))");
  mark(caddr(e), OP_SAFE_C_A);
  combine_ops_as_written(sc, e, E_C_SP, cadr(e), caddr(e));
  EXPECT_EQ(shown(opt3(e)), "((h x))");

  e = code("(f (g x) s)");
  mark(cadr(e), OP_SAFE_C_S);
  combine_ops_as_written(sc, e, E_C_PS, cadr(e), caddr(e));
  EXPECT_EQ(shown(opt1(cdr(e))), "x");
  EXPECT_EQ(shown(opt3(e)), "s");

  e = code("(f (g (h x y)) s)");
  mark(cadr(e), OP_SAFE_C_opSSq);
  combine_ops_as_written(sc, e, E_C_PS, cadr(e), caddr(e));
  EXPECT_EQ(shown(opt1(cdr(e))), "(h x y)");
  EXPECT_EQ(shown(opt3(e)), "(h x y)");

  e = code("(f (g x) 1)");
  mark(cadr(e), OP_SAFE_C_S);
  combine_ops_as_written(sc, e, E_C_PC, cadr(e), caddr(e));
  EXPECT_EQ(shown(opt1(cdr(e))), "x");
  EXPECT_EQ(shown(opt2(cdr(e))), "1");

  for (opcode_t op : {OP_SAFE_C_SS, OP_SAFE_C_A}) { /* folded and unfolded (f x c) keep c alike */
    e = code("(f (g x y) 1)");
    mark(cadr(e), op);
    combine_ops_as_written(sc, e, E_C_PC, cadr(e), caddr(e));
    EXPECT_EQ(shown(opt3(cdr(e))), "1") << op_name(op);
  }

  e = code("(f 1 (g x))");
  mark(caddr(e), OP_SAFE_C_S);
  combine_ops_as_written(sc, e, E_C_CP, cadr(e), caddr(e));
  EXPECT_EQ(shown(opt3(e)), "(g x)");

  e = code("(f 1 (g x 2))");
  mark(caddr(e), OP_SAFE_C_SC);
  combine_ops_as_written(sc, e, E_C_CP, cadr(e), caddr(e));
  EXPECT_EQ(shown(opt1(cdr(e))), "x");
  EXPECT_EQ(shown(opt2(cdr(e))), "2");

  e = code("(f 1 (g x y))");
  mark(caddr(e), OP_SAFE_C_SS);
  combine_ops_as_written(sc, e, E_C_CP, cadr(e), caddr(e));
  EXPECT_EQ(shown(opt1(cdr(e))), "x");
}

/* Two calls fold with a first call of two symbols only while that call
 * carries no low flag besides `optimized`. */
TEST_F(CombineOps, TwoCallsNeedAnExactlyOptimizedFirstCall) {
  zv_pointer e = code("(f (g x y) (h z))");
  mark(cadr(e), OP_SAFE_C_SS);
  mark(caddr(e), OP_SAFE_C_S);
  set_flag(cadr(e), T_SAFE_CLOSURE); /* a low flag beside `optimized` */
  EXPECT_EQ(combine_ops_as_written(sc, e, E_C_PP, cadr(e), caddr(e)), OP_SAFE_C_PP);
  /* (g x) (h y z): no such condition on the first call */
  e = code("(f (g x) (h y z))");
  mark(cadr(e), OP_SAFE_C_S);
  set_flag(cadr(e), T_SAFE_CLOSURE);
  mark(caddr(e), OP_SAFE_C_SS);
  EXPECT_EQ(combine_ops_as_written(sc, e, E_C_PP, cadr(e), caddr(e)), OP_SAFE_C_opSq_opSSq);
}

/* combine_ops folds only into a code that may be stored; otherwise the
 * site keeps the unfolded shape and none of the fold's fields. */
TEST_F(CombineOps, FoldsOnlyIntoCodesThatMayBeStored) {
  struct {
    const char *text;
    combine_op_t cop;
    opcode_t inner;
    opcode_t folded, unfolded;
  } rows[] = {
      {"(list (cons x y))", E_C_P, OP_SAFE_C_SS, OP_SAFE_C_opSSq, OP_SAFE_C_P},
      {"(list (car x) s)", E_C_PS, OP_SAFE_C_S, OP_SAFE_C_opSq_S, OP_SAFE_C_PS},
      {"(list 1 (car x))", E_C_CP, OP_SAFE_C_S, OP_SAFE_C_C_opSq, OP_SAFE_C_CP},
  };
  for (auto &r : rows) {
    zv_pointer e = code(r.text);
    zv_pointer x = (r.cop == E_C_CP) ? caddr(e) : cadr(e);
    mark(x, r.inner);
    zv_pointer o1 = opt1(cdr(e)), o3 = opt3(e);
    bool may = may_store_op(r.folded) && may_store_op(opcode_t(r.folded + 1));
    int32_t got = combine_ops(sc, e, r.cop, cadr(e), is_pair(cddr(e)) ? caddr(e) : nullptr);
    EXPECT_EQ(got, may ? r.folded : r.unfolded) << r.text;
    if (!may) {
      EXPECT_EQ(opt1(cdr(e)), o1) << r.text;
      EXPECT_EQ(opt3(e), o3) << r.text;
    }
  }
}

} // namespace
