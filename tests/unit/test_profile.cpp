/* The profiler's tables: their first size, growth to twice a large
 * position with the earlier records kept, the nesting levels of excl, the
 * frame that swap_stack slips under the top frame, clearing, and tables
 * that could not be made. */
#include <gtest/gtest.h>

#include <string>

#include "core/blocks.h"
#include "core/opcodes.h"
#include "core/stacks.h"
#include "core/symbols.h"
#include "eval/profile.h"
#include "fixture.h"
#include "init_fixture.h"

namespace {

// Profiling is switched on only after the base SetUp, since the eval needs the interpreter to be
// there; each test then starts with sc->profile_data in place.
class Profile : public InitScheme {
protected:
  void SetUp() override {
    InitScheme::SetUp();
    eval("(set! (*zv* 'profile) 1)");
  }
  // The timing data is one flat array with PROFILE_WORDS entries per position, so a position must
  // be below pd->size.
  zv_int word(zv_int pos, profile_word_t w) { return sc->profile_data->timing_data[pos * PROFILE_WORDS + w]; }
};

TEST_F(Profile, TablesStartSmallAndGrowToTwiceAPosition) {
  profile_data_t *pd = sc->profile_data;
  ASSERT_NE(pd, nullptr);
  EXPECT_EQ(pd->size, 16);
  EXPECT_EQ(pd->excl_size, 16);
  EXPECT_EQ(pd->top, 0);

  // Each define takes the next position, so f3 gets first + 3 and f19 gets first + 19.
  zv_int first = sc->profile_position;
  std::string defs = "(begin";
  for (int i = 0; i < 20; i++) defs += " (define (f" + std::to_string(i) + ") " + std::to_string(i) + ")";
  eval((defs + ")").c_str());
  ASSERT_EQ(sc->profile_position, first + 20);

  zv_int early = first + 3, late = first + 19;
  // The early position must fit the first 16 entries, or calling f3 would already grow the tables
  // and the next size check would fail.
  ASSERT_LT(early, 16);
  eval("(f3)");
  EXPECT_EQ(pd->size, 16);
  eval("(f19)");
  // Growth follows the position, not the old size: if first were 1, late would be 20, size 40 and
  // top 21.
  EXPECT_EQ(pd->size, 2 * late);
  EXPECT_EQ(pd->top, late + 1);
  EXPECT_EQ(pd->funcs[early], make_symbol(sc, "f3"));
  EXPECT_EQ(pd->funcs[late], make_symbol(sc, "f19"));
  EXPECT_EQ(word(early, PROFILE_CALLS), 1);
  EXPECT_EQ(word(late, PROFILE_CALLS), 1);
  // Entries past top must come out of the growth empty, not with leftover memory.
  for (zv_int i = pd->top; i < pd->size; i++) {
    EXPECT_EQ(pd->funcs[i], nullptr);
    EXPECT_EQ(word(i, PROFILE_CALLS), 0);
  }

  EXPECT_EQ(eval("(begin (set! (*zv* 'profile-info) #f) (*zv* 'profile-info))"), zv_f(sc));
  EXPECT_EQ(pd->top, 0);
  EXPECT_EQ(pd->funcs[late], nullptr);
  EXPECT_EQ(word(late, PROFILE_CALLS), 0);
}

TEST_F(Profile, NestedOutermostCallsGrowTheLevels) {
  std::string defs = "(begin (define (g0) 0)";
  // The call sits inside (+ 1 ...), so it is not a tail call and all 24 functions are active at
  // once, more than the first 16 levels hold.
  for (int i = 1; i < 24; i++)
    defs += " (define (g" + std::to_string(i) + ") (+ 1 (g" + std::to_string(i - 1) + ")))";
  eval((defs + ")").c_str());
  EXPECT_EQ(eval_written("(g23)"), "23");
  profile_data_t *pd = sc->profile_data;
  EXPECT_GE(pd->excl_size, 25);
  EXPECT_EQ(pd->excl_top, 0);
  // -1 means not found; the asserts below stop the test before word() could index with it.
  zv_int outer = -1, inner = -1;
  for (zv_int i = 0; i < pd->top; i++) {
    if (pd->funcs[i] == make_symbol(sc, "g23")) outer = i;
    if (pd->funcs[i] == make_symbol(sc, "g22")) inner = i;
  }
  ASSERT_GE(outer, 0);
  ASSERT_GE(inner, 0);
  // g22 is the only profiled function g23 calls directly, so its inclusive time is all that is
  // taken off.
  EXPECT_EQ(word(outer, PROFILE_EXCLUSIVE), word(outer, PROFILE_INCLUSIVE) - word(inner, PROFILE_INCLUSIVE));
  EXPECT_EQ(word(outer, PROFILE_DEPTH), 0);
}

TEST_F(Profile, SwapStackPlacesTheFrameUnderTheTopOne) {
  int64_t depth = stack_depth(sc);
  zv_pointer a = make_symbol(sc, "a"), b = make_symbol(sc, "b"), c = make_symbol(sc, "c");
  zv_pointer let = zv_rootlet(sc);
  // A known curlet lets the let word of the lower frame be checked.
  sc->curlet = let;
  push_stack(sc, OP_GC_PROTECT, a, b);
  swap_stack(sc, OP_DYNAMIC_UNWIND_PROFILE, c, a);
  ASSERT_EQ(stack_depth(sc), depth + 2 * FRAME_WORDS);
  zv_pointer *under = sc->stack_start + depth, *top = under + FRAME_WORDS;
  EXPECT_EQ(under[0], c);
  EXPECT_EQ(under[1], let);
  EXPECT_EQ(under[2], a);
  EXPECT_EQ(word_to_op(under[3]), OP_DYNAMIC_UNWIND_PROFILE);
  EXPECT_EQ(top[0], b);
  EXPECT_EQ(top[2], a);
  EXPECT_EQ(word_to_op(top[3]), OP_GC_PROTECT);
  // Resetting stack_end drops both frames, so the evaluator never runs these made-up ones.
  sc->stack_end = sc->stack_start + depth;
}

#ifdef ZV_DEBUG
// Derives from InitScheme directly, because the Profile fixture would have made the tables before
// the failure could be set up.
class ProfileMemory : public InitScheme {};

TEST_F(ProfileMemory, TablesThatCouldNotBeMadeRaiseOutOfMemoryAndAreMadeLater) {
  zv_pointer type = catch_zv_error(sc, [&] {
    zv_alloc_failure_countdown = 2; /* the record is had, its first array is not */
    make_profile_info(sc);
  });
  zv_alloc_failure_countdown = 0;
  EXPECT_EQ(type, make_symbol(sc, "out-of-memory"));
  ASSERT_NE(sc->profile_data, nullptr);
  // The record stays attached with size 0, which lets the later profile setting make the arrays.
  EXPECT_EQ(sc->profile_data->size, 0);

  eval("(provide 'profile.scm)");
  eval("(set! (*zv* 'profile) 1)");
  EXPECT_EQ(eval_written("(begin (define (h) 'ok) (h))"), "ok");
  EXPECT_EQ(sc->profile_data->size, 16);
  EXPECT_EQ(eval_written("(vector-ref (car (*zv* 'profile-info)) (- (length (car (*zv* 'profile-info))) 1))"), "h");
}
#endif

} // namespace
