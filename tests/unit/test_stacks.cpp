// Evaluation stack and op stack: layout, frames, reset, growth and its limits.
#include <gtest/gtest.h>

#include <string.h>
#include <string>

#include "core/blocks.h"
#include "core/gc.h"
#include "core/heap.h"
#include "core/opcodes.h"
#include "core/scratch.h"
#include "core/stacks.h"
#include "core/symbols.h"
#include "fixture.h"

namespace {

// Tests the two growable stacks behind sc by driving them directly and reading their fields. A
// frame is four words, in the order code, curlet, args, op; push_stack adds one at stack_end and
// pop_stack moves it back into the registers. Growth is a separate step: check_stack_size must be
// called between pushes and calls for a resize once stack_end reaches stack_resize_trigger, which
// normally sits 2048 words below the end. The op stack instead grows inside push_op_stack. Failing
// growth is caught with catch_zv_error, after which size, start and contents must be unchanged.
class StacksTest : public CollectingScheme {
 protected:
  // Pushes n frames whose code words are distinct integers, for checking copies.
  void push_numbered_frames(int n) {
    // The index wraps at 8192 to stay inside small_ints, so code words are distinct up to 8192
    // frames and repeat after that.
    for (int i = 0; i < n; i++) push_stack(sc, OP_APPLY, sc->T, small_ints[i % 8192]);
  }
  // Valid after a caught error, whose message is the first element of elist_1.
  std::string error_text() { return string_of(car(sc->elist_1)); }
  static std::string string_of(zv_pointer s) {
    // The length comes from the cell, so a null byte inside the string does not cut the copy
    // short.
    return std::string(s->object.string.svalue, size_t(s->object.string.length));
  }
};

TEST_F(StacksTest, FreshStacksHaveTheirStartShape) {
  EXPECT_EQ(sc->stack_size, 4096u);
  EXPECT_EQ(sc->stack_end, sc->stack_start);
  // 4096 - 2048 = 2048: the margin above the trigger is as large as the part below it at this
  // size.
  EXPECT_EQ(sc->stack_resize_trigger, sc->stack_start + 2048);
  EXPECT_EQ(sc->max_stack_size, 4194304u);  // 2^22 on every machine
  EXPECT_EQ(full_type(sc->stack), uint64_t(T_STACK));  // no flags at all
  EXPECT_EQ(sc->stack->object.stk.flags, 0);
  EXPECT_EQ(sc->stack->object.stk.objects, sc->stack_start);
  EXPECT_EQ(sc->stack->object.stk.length, 4096);
  // ASSERT stops at the first wrong slot, which keeps one bad fill from printing thousands of
  // failures.
  for (uint32_t i = 0; i < sc->stack_size; i++) ASSERT_EQ(sc->stack_start[i], sc->nil) << i;
  bool listed = false;
  for (zv_int i = 0; i < sc->vectors->loc; i++) listed |= sc->vectors->list[i] == sc->stack;
  EXPECT_TRUE(listed) << "the stack cell is on the vectors list";

  EXPECT_EQ(sc->op_stack_size, 64u);
  EXPECT_EQ(sc->op_stack_now, sc->op_stack);
  EXPECT_EQ(sc->op_stack_end, sc->op_stack + 64);
  for (uint32_t i = 0; i < 64; i++) ASSERT_EQ(sc->op_stack[i], sc->nil);
}

TEST_F(StacksTest, FramesCarryTheRegistersInOrder) {
  // The values differ from one another, so two slots swapped by push or pop would show.
  zv_pointer let = sc->T, code = small_ints[7], args = small_ints[8];
  sc->curlet = let;
  push_stack(sc, OP_EVAL_DONE, args, code);
  EXPECT_EQ(stack_depth(sc), 4);
  EXPECT_EQ(sc->stack_start[0], code);
  EXPECT_EQ(sc->stack_start[1], let);
  EXPECT_EQ(sc->stack_start[2], args);
  EXPECT_EQ(word_to_op(sc->stack_start[3]), OP_EVAL_DONE);  // a plain integer, not a cell
  // The registers are overwritten first, so the checks after pop_stack can pass only if the frame
  // itself supplied the values.
  sc->code = sc->curlet = sc->args = sc->nil;
  sc->cur_op = OP_UNOPT;
  pop_stack(sc);
  EXPECT_EQ(sc->code, code);
  EXPECT_EQ(sc->curlet, let);
  EXPECT_EQ(sc->args, args);
  EXPECT_EQ(sc->cur_op, OP_EVAL_DONE);
  EXPECT_EQ(stack_depth(sc), 0);
}

TEST_F(StacksTest, ResetLeavesOneEvalDoneFrame) {
  // Forty words are on the stack before the reset, so a depth of 4 shows that the old frames are
  // gone and one new frame was pushed.
  push_numbered_frames(10);
  stack_reset(sc);
  EXPECT_EQ(stack_depth(sc), 4);
  EXPECT_EQ(word_to_op(sc->stack_start[3]), OP_EVAL_DONE);
}

TEST_F(StacksTest, GrowthDoublesAndKeepsFrames) {
  // 300 frames are 1200 words, still under the trigger at 2048; the growth below comes from the
  // direct resize_stack calls.
  push_numbered_frames(300);
  zv_pointer *old_start = sc->stack_start;
  int64_t depth = stack_depth(sc);
  // This setting makes resize_stack report on stderr. It goes back to 0 before the checks so that
  // later growth stays silent.
  sc->gc_stats = 4;
  testing::internal::CaptureStderr();
  resize_stack(sc);
  resize_stack(sc);
  std::string out = testing::internal::GetCapturedStderr();
  sc->gc_stats = 0;
  EXPECT_EQ(out, "stack grows to 8192\nstack grows to 16384\n");
  EXPECT_EQ(sc->stack_size, 16384u);
  EXPECT_NE(sc->stack_start, old_start);
  EXPECT_EQ(stack_depth(sc), depth);
  // The margin stays 2048 words whatever the size: 16384 - 2048 = 14336.
  EXPECT_EQ(sc->stack_resize_trigger, sc->stack_start + (16384 - 2048));
  EXPECT_EQ(sc->stack->object.stk.objects, sc->stack_start);
  EXPECT_EQ(sc->stack->object.stk.length, 16384);
  for (int i = 0; i < 300; i++) {
    // Frame i starts at word 4 * i with its code word and ends with its op at 4 * i + 3; frame 299
    // fills words 1196 to 1199.
    ASSERT_EQ(sc->stack_start[4 * i], small_ints[i]);
    ASSERT_EQ(word_to_op(sc->stack_start[4 * i + 3]), OP_APPLY);
  }
  // Words from 4096 up were added by the two doublings and must hold nil, not leftover memory.
  for (uint32_t i = 4096; i < sc->stack_size; i++) ASSERT_EQ(sc->stack_start[i], sc->nil) << i;
}

TEST_F(StacksTest, GrowthTestFiresAtTheTrigger) {
  // The loop pushes 2048 / 4 = 512 frames and checks before each push, as growth must not start
  // below the trigger.
  while (sc->stack_end < sc->stack_resize_trigger) {
    check_stack_size(sc);
    EXPECT_EQ(sc->stack_size, 4096u);
    push_stack(sc, OP_APPLY, sc->nil, sc->nil);
  }
  // Here stack_end equals the trigger exactly, so reaching it is enough. The new trigger is 8192 -
  // 2048 = 6144.
  check_stack_size(sc);
  EXPECT_EQ(sc->stack_size, 8192u);
  EXPECT_EQ(sc->stack_resize_trigger, sc->stack_start + 6144);
}

TEST_F(StacksTest, GrowthStopsAtMaxStackSize) {
  // The limit equals the first doubled size, so 4096 to 8192 is allowed and only the step to 16384
  // raises.
  sc->max_stack_size = 8192;
  push_numbered_frames(5);
  resize_stack(sc);
  EXPECT_EQ(sc->stack_size, 8192u);
  zv_pointer *start = sc->stack_start;
  zv_pointer err = catch_zv_error(sc, [&] { resize_stack(sc); });
  EXPECT_EQ(err, make_symbol(sc, "stack-too-big"));
  EXPECT_EQ(error_text(), "stack has grown past (*zv* 'max-stack-size)");
  EXPECT_EQ(sc->stack_size, 8192u);
  EXPECT_EQ(sc->stack_start, start);
  EXPECT_EQ(stack_depth(sc), 20);
}

TEST_F(StacksTest, HugeMaxStackSizeCannotOverflowTheDoubledSize) {
  sc->max_stack_size = UINT32_MAX;
  // Twice 0x80000000 is 2^32, which is 0 in 32 bits and would slip under the limit of UINT32_MAX.
  // The comparison has to be made in a wider type.
  sc->stack_size = 0x80000000u;  // pretend: doubling would wrap a 32-bit size
  zv_pointer err = catch_zv_error(sc, [&] { resize_stack(sc); });
  // The true size is put back before the trigger is restored, so nothing later works from the
  // false one.
  sc->stack_size = 4096;
  restore_stack_trigger(sc);
  EXPECT_EQ(err, make_symbol(sc, "stack-too-big"));
}

// A stack that cannot grow raises with the trigger moved up into the margin,
// leaving room for the error's handling; a failure of that handling gets a
// last, smaller room; the trigger goes back once the stack is below it again.
TEST_F(StacksTest, StackTooBigLeavesRoomForItsHandling) {
  // With the limit at the starting size, the first attempt to grow fails.
  sc->max_stack_size = 4096;
  zv_pointer *usual = sc->stack_start + 2048;
  while (sc->stack_end < sc->stack_resize_trigger) push_stack(sc, OP_APPLY, sc->nil, sc->nil);
  zv_pointer stack_too_big = make_symbol(sc, "stack-too-big");
  EXPECT_EQ(catch_zv_error(sc, [&] { check_stack_size(sc); }), stack_too_big);
  // The trigger moves from 2048 to 3072, which gives the handler 1024 words, or 256 frames.
  EXPECT_EQ(sc->stack_resize_trigger, sc->stack_start + (4096 - 1024));
  EXPECT_EQ(sc->stack_end, usual);

  check_stack_size(sc);  // the handling pushes freely up to the moved trigger
  while (sc->stack_end < sc->stack_resize_trigger) push_stack(sc, OP_APPLY, sc->nil, sc->nil);
  EXPECT_EQ(catch_zv_error(sc, [&] { check_stack_size(sc); }), stack_too_big);
  // The second failure moves it to 3584, another 128 frames. The final 512 words are held back, so
  // a third failure leaves the trigger there.
  EXPECT_EQ(sc->stack_resize_trigger, sc->stack_start + (4096 - 512));
  while (sc->stack_end < sc->stack_resize_trigger) push_stack(sc, OP_APPLY, sc->nil, sc->nil);
  EXPECT_EQ(catch_zv_error(sc, [&] { check_stack_size(sc); }), stack_too_big);
  EXPECT_EQ(sc->stack_resize_trigger, sc->stack_start + (4096 - 512)) << "nothing more to give";
  EXPECT_EQ(sc->stack_size, 4096u);

  // the room stays until the stack is below the usual place by as much as it gave
  sc->stack_end = usual - 1024 + FRAME_WORDS;
  release_stack_reserve(sc);
  EXPECT_EQ(sc->stack_resize_trigger, sc->stack_start + (4096 - 512));
  // The boundary is 1024 words: at 1028 the moved trigger was kept, at 1024 it returns to 2048.
  sc->stack_end = usual - 1024;
  release_stack_reserve(sc);
  EXPECT_EQ(sc->stack_resize_trigger, usual);

  // a handling that is over gives the trigger back wherever the stack stands
  while (sc->stack_end < sc->stack_resize_trigger) push_stack(sc, OP_APPLY, sc->nil, sc->nil);
  EXPECT_EQ(catch_zv_error(sc, [&] { check_stack_size(sc); }), stack_too_big);
  restore_stack_trigger(sc);
  EXPECT_EQ(sc->stack_resize_trigger, usual);

  // and a stack allowed to grow again grows from the moved trigger as usual
  EXPECT_EQ(catch_zv_error(sc, [&] { check_stack_size(sc); }), stack_too_big);
  // The trigger now stands at 3072 after the last raise, so the pushes below pass 2048 without
  // growing and the resize happens at 3072.
  sc->max_stack_size = 8192;
  push_stack(sc, OP_APPLY, sc->nil, sc->nil);
  while (sc->stack_end < sc->stack_resize_trigger) push_stack(sc, OP_APPLY, sc->nil, sc->nil);
  check_stack_size(sc);
  EXPECT_EQ(sc->stack_size, 8192u);
  EXPECT_EQ(sc->stack_resize_trigger, sc->stack_start + (8192 - 2048));
}

#ifdef ZV_DEBUG
TEST_F(StacksTest, FailedGrowthLeavesTheStackAsItWas) {
  resize_stack(sc);  // 8192 entries; the next doubling needs the C allocator
  push_numbered_frames(7);
  zv_pointer *start = sc->stack_start;
  block_t *block = sc->stack->object.stk.block;
  // A countdown of 1 makes the next allocation fail, here the one for the larger stack. It is
  // cleared right after the call so that the later resize_stack can succeed.
  zv_alloc_failure_countdown = 1;
  zv_pointer err = catch_zv_error(sc, [&] { resize_stack(sc); });
  zv_alloc_failure_countdown = 0;
  EXPECT_EQ(err, make_symbol(sc, "stack-too-big"));
  EXPECT_EQ(error_text(), "no room to expand stack?");
  EXPECT_EQ(sc->stack_size, 8192u);
  EXPECT_EQ(sc->stack_start, start);
  // The stack cell must still hold the old block, since the entries still live there.
  EXPECT_EQ(sc->stack->object.stk.block, block);
  EXPECT_EQ(stack_depth(sc), 28);
  resize_stack(sc);  // and it still grows afterwards
  EXPECT_EQ(sc->stack_size, 16384u);
  // Word 24 is the code word of frame 6, the last of the seven pushed.
  EXPECT_EQ(sc->stack_start[24], small_ints[6]);
}

TEST_F(StacksTest, FailedOpStackGrowthRaisesOutOfMemory) {
  // 63 entries leave one slot free, so the next push is the one that has to grow.
  for (int i = 0; i < 63; i++) push_op_stack(sc, small_ints[i]);
  zv_pointer *ops = sc->op_stack;
  zv_alloc_failure_countdown = 1;
  zv_pointer err = catch_zv_error(sc, [&] { push_op_stack(sc, small_ints[63]); });
  zv_alloc_failure_countdown = 0;
  EXPECT_EQ(err, sc->out_of_memory_symbol);
  EXPECT_EQ(sc->op_stack, ops);
  EXPECT_EQ(sc->op_stack_size, 64u);
  // The failed push is not counted, so 63 entries remain and op_stack_now stays below
  // op_stack_end, leaving a slot for the next push.
  EXPECT_EQ(sc->op_stack_now - sc->op_stack, 63);
  EXPECT_LT(sc->op_stack_now, sc->op_stack_end);
}
#endif

TEST_F(StacksTest, OpStackDoublesWhenFilled) {
  for (int i = 0; i < 63; i++) push_op_stack(sc, small_ints[i]);
  EXPECT_EQ(sc->op_stack_size, 64u);
  // Filling the last slot triggers the doubling at once, not the push after it, so a free slot
  // remains after a push.
  push_op_stack(sc, small_ints[63]);  // the 64th entry
  EXPECT_EQ(sc->op_stack_size, 128u);
  EXPECT_EQ(sc->op_stack_end, sc->op_stack + 128);
  EXPECT_EQ(sc->op_stack_now - sc->op_stack, 64);
  for (int i = 64; i < 128; i++) ASSERT_EQ(sc->op_stack[i], sc->nil);
  for (int i = 63; i >= 0; i--) ASSERT_EQ(pop_op_stack(sc), small_ints[i]);
  EXPECT_EQ(sc->op_stack_now, sc->op_stack);
}

// The collector treats frames and op-stack entries as roots.
TEST_F(StacksTest, StackContentsSurviveACollection) {
  zv_pointer in_frame = new_cell(sc, T_PAIR);
  set_car(in_frame, sc->T);
  set_cdr(in_frame, sc->nil);
  // in_frame goes into the args slot and on_op_stack onto the other stack, so each stack is tested
  // as a root by its own pair.
  push_stack(sc, OP_APPLY, in_frame, sc->nil);
  zv_pointer on_op_stack = new_cell(sc, T_PAIR);
  set_car(on_op_stack, sc->F);
  set_cdr(on_op_stack, sc->nil);
  push_op_stack(sc, on_op_stack);
  for (int i = 0; i < 400; i++) new_cell(sc, T_REAL)->object.number.real_value = 0.0;  // push both out of the recent-cell window
  gc(sc);
  EXPECT_EQ(type(in_frame), T_PAIR);
  EXPECT_EQ(car(in_frame), sc->T);
  EXPECT_EQ(type(on_op_stack), T_PAIR);
  EXPECT_EQ(car(on_op_stack), sc->F);
}

}  // namespace
