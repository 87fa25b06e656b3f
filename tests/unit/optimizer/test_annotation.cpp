/* The call-site annotation vocabulary: operation stores and their flags,
 * counts displacing source locations, holders, and closures cached in code
 * kept alive by the opt1_funcs list. */
#include <gtest/gtest.h>

#include "core/cell.h"
#include "core/gc.h"
#include "core/heap.h"
#include "data/numbers.h"
#include "optimizer/annotation.h"
#include "fixture.h"

namespace {

using Annotation = BareScheme;

zv_pointer fx_dummy(zv_scheme *, zv_pointer x) { return x; }

TEST_F(Annotation, SafeAndUnsafeOperations) {
  zv_pointer p = pair(sc->nil, sc->nil);
  set_unsafe_optimize_op(p, OP_UNKNOWN);
  EXPECT_TRUE(is_optimized(p));
  EXPECT_FALSE(is_safely_optimized(p));
  /* a safe store after an unsafe one keeps unsafely-opt */
  set_safe_optimize_op(p, HOP_SAFE_C_NC);
  EXPECT_EQ(optimize_op(p), HOP_SAFE_C_NC);
  EXPECT_FALSE(is_safely_optimized(p));

  zv_pointer q = pair(sc->nil, sc->nil);
  set_safe_optimize_op(q, HOP_SAFE_C_NC);
  EXPECT_TRUE(is_safely_optimized(q));
  /* syntactic and optimized together do not count as optimized */
  set_flag(q, T_SYNTACTIC);
  EXPECT_FALSE(is_optimized(q));
  /* checked lies outside the low halfword */
  set_checked(q);
  EXPECT_TRUE(is_checked(q));
}

TEST_F(Annotation, CountReplacesLocation) {
  zv_pointer p = pair(sc->nil, sc->nil);
  set_flag(p, T_LINE_NUMBER);
  set_opt3_count(p, 3);
  EXPECT_FALSE(has_flag(p, T_LINE_NUMBER));
  EXPECT_EQ(opt3_count(p), 3);
}

TEST_F(Annotation, Holders) {
  zv_pointer h = pair(sc->nil, sc->nil);
  annotate_holder(h, nullptr); /* a failed choice: asked again later */
  EXPECT_FALSE(has_flag(h, T_HAS_FX));
  EXPECT_EQ(opt2(h), nullptr);
  annotate_holder(h, fx_dummy);
  EXPECT_TRUE(has_flag(h, T_HAS_FX));
  EXPECT_EQ(fx_proc(h), fx_dummy);
  /* an annotated holder is left alone */
  annotate_holder(h, nullptr);
  EXPECT_EQ(fx_proc(h), fx_dummy);
}

TEST_F(Annotation, AtomsOfABody) {
  zv_pointer s = make_symbol(sc, "annotated-atom");
  annotate_atom(s);
  EXPECT_EQ(optimize_op(s), OP_SYM);
  zv_pointer k = make_symbol(sc, ":annotated-key");
  annotate_atom(k);
  EXPECT_EQ(optimize_op(k), OP_CON);
  zv_pointer r = make_real(sc, 1.5);
  annotate_atom(r);
  EXPECT_EQ(optimize_op(r), OP_CON);
}

TEST_F(Annotation, CachedCalleeLivesAsLongAsItsCode) {
  sc->gc_off = false;
  zv_pointer code = pair(sc->nil, sc->nil);
  sc->value = code;
  zv_pointer callee = make_real(sc, 2.5); /* any cell stands for the closure */
  cache_closure(sc, code, callee);
  cache_closure(sc, code, callee); /* registered once */
  zv_int listed = 0;
  for (zv_int i = 0; i < sc->opt1_funcs->loc; i++) listed += (sc->opt1_funcs->list[i] == code);
  EXPECT_EQ(listed, 1);
  sc->previous_free_heap_top = sc->free_heap_top;
  gc(sc);
  EXPECT_EQ(type(callee), T_REAL);
  EXPECT_EQ(callee->object.number.real_value, 2.5);
  /* once the code dies, so does what it cached */
  sc->value = sc->nil;
  sc->previous_free_heap_top = sc->free_heap_top;
  gc(sc);
  EXPECT_EQ(callee->tf.flag, 0u);
}

} // namespace
