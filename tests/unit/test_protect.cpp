// Protection interface: the protected-objects vector with its free-index
// stack, protection frames, and what survives a collection.
#include <gtest/gtest.h>

#include "core/blocks.h"
#include "core/gc.h"
#include "core/heap.h"
#include "core/opcodes.h"
#include "core/protect.h"
#include "core/scratch.h"
#include "core/stacks.h"
#include "fixture.h"

namespace {

// Checks the table that keeps heap cells alive for a host, and the stack frames that do the same
// for a shorter time. Protecting pops an index off a free stack and stores the cell in that
// element; releasing pushes the index back, and an empty free stack makes the vector double. The
// survival tests build an otherwise unreferenced pair, protect or release it, run a collection,
// then look at the cell through the old pointer to see whether it is still the same pair. Expected
// indexes depend on a table starting at 16 free elements, so the order of protects and releases
// within a test matters.
class ProtectTest : public CollectingScheme {
 protected:
  // A fresh pair (marker . ()) that nothing references.
  zv_pointer fresh(zv_pointer marker) {
    zv_pointer p = new_cell(sc, T_PAIR);
    set_car(p, marker);
    set_cdr(p, sc->nil);
    return p;
  }
  // Pushes every recent cell out of the collector's window, then collects.
  void collect() {
    for (int i = 0; i < 400; i++) new_cell(sc, T_REAL)->object.number.real_value = 0.0;
    gc(sc);
  }
  // A stale pointer is read on purpose here. The marker is compared as well as the type, so a cell
  // reused for some other pair does not count as a survivor.
  static bool still(zv_pointer p, zv_pointer marker) { return type(p) == T_PAIR && car(p) == marker; }
  // Reads the raw slot without a bounds check, so i must be below the vector's length.
  zv_pointer element(zv_int i) { return sc->protected_objects->object.vector.elements.objects[i]; }
};

TEST_F(ProtectTest, IndexesComeDownFromTheTopAndTheVectorDoubles) {
  EXPECT_EQ(sc->protected_objects_size, 16);
  EXPECT_EQ(sc->protected_objects_free_list_loc, 15);
  // Each protect pops one index, so after sixteen of them the free stack location has gone from 15
  // to -1, meaning empty.
  for (zv_int expect = 15; expect >= 0; expect--) EXPECT_EQ(zv_gc_protect(sc, small_ints[expect]), expect);
  EXPECT_EQ(zv_gc_protect(sc, sc->T), 31);  // the 17th grows the vector to 32
  EXPECT_EQ(sc->protected_objects_size, 32);
  EXPECT_EQ(sc->protected_objects->object.vector.length, 32);
  // Growth adds indexes 16 to 31, which puts the location at 15; handing out 31 then leaves 14.
  EXPECT_EQ(sc->protected_objects_free_list_loc, 14);  // 16 .. 30 are free
  for (zv_int i = 0; i < 16; i++) EXPECT_EQ(element(i), small_ints[i]);
  for (zv_int i = 16; i < 31; i++) EXPECT_EQ(element(i), sc->unused);
  EXPECT_EQ(zv_gc_protect(sc, sc->F), 30);
}

TEST_F(ProtectTest, ReleasedIndexesAreReusedAndReleasedOnce) {
  // Emptying the free stack first makes a double push visible: one release gives location 0, two
  // would give 1.
  for (int i = 0; i < 16; i++) zv_gc_protect(sc, sc->T);
  zv_gc_unprotect_at(sc, 5);
  zv_gc_unprotect_at(sc, 5);  // already free: pushed only once
  EXPECT_EQ(sc->protected_objects_free_list_loc, 0);
  EXPECT_EQ(zv_gc_protect(sc, sc->F), 5);
  EXPECT_EQ(zv_gc_protect(sc, sc->F), 31);  // 5 is not handed out twice
  // Indexes outside the table are ignored.
  for (zv_int bad : {zv_int(-1), zv_int(32), zv_int(1000), zv_int(1) << 40}) zv_gc_unprotect_at(sc, bad);
  EXPECT_EQ(sc->protected_objects_free_list_loc, 14);
}

TEST_F(ProtectTest, ProtectedAtAnswersForEveryIndex) {
  zv_pointer x = fresh(sc->T);
  zv_int i = zv_gc_protect(sc, x);
  EXPECT_EQ(zv_gc_protected_at(sc, i), x);
  EXPECT_EQ(zv_gc_protected_at(sc, 0), sc->unspecified);  // free element
  for (zv_int bad : {zv_int(-1), zv_int(16), zv_int(1000)}) EXPECT_EQ(zv_gc_protected_at(sc, bad), sc->unspecified);
  zv_gc_unprotect_at(sc, i);
  EXPECT_EQ(zv_gc_protected_at(sc, i), sc->unspecified);
}

TEST_F(ProtectTest, ViaLocationKeepsTheIndexReserved) {
  zv_pointer x = fresh(sc->T), y = fresh(sc->F);
  zv_int i = zv_gc_protect(sc, x);
  // The element is overwritten with #f but its index is not pushed back, so the slot stays owned
  // by the caller.
  EXPECT_EQ(zv_gc_unprotect_via_location(sc, i), sc->F);
  EXPECT_EQ(element(i), sc->F);
  EXPECT_EQ(zv_gc_protected_at(sc, i), sc->F);
  // Forty protects use the 15 indexes left, the 16 added by growing to 32, and 9 more after the
  // next doubling, so the reservation is tested across two growths.
  for (int k = 0; k < 40; k++) ASSERT_NE(zv_gc_protect(sc, sc->T), i);
  EXPECT_EQ(zv_gc_protect_via_location(sc, y, i), y);
  EXPECT_EQ(zv_gc_protected_at(sc, i), y);
  zv_gc_unprotect_at(sc, i);
  // The free stack is last in, first out, so the index just released comes back first.
  EXPECT_EQ(zv_gc_protect(sc, x), i);
  // Indexes outside the table are ignored, and the results are still given.
  for (zv_int bad : {zv_int(-1), sc->protected_objects_size, zv_int(1) << 40}) {
    EXPECT_EQ(zv_gc_protect_via_location(sc, y, bad), y);
    EXPECT_EQ(zv_gc_unprotect_via_location(sc, bad), sc->F);
  }
}

TEST_F(ProtectTest, ProtectedCellsSurviveACollectionAndReleasedOnesGo) {
  zv_pointer kept = fresh(sc->T), dropped = fresh(sc->F), reserved = fresh(sc->unused);
  zv_int k = zv_gc_protect(sc, kept);
  zv_int d = zv_gc_protect(sc, dropped);
  zv_int r = zv_gc_protect(sc, sc->nil);
  zv_gc_protect_via_location(sc, reserved, r);
  zv_gc_unprotect_at(sc, d);
  collect();
  EXPECT_TRUE(still(kept, sc->T));
  EXPECT_TRUE(still(reserved, sc->unused));
  EXPECT_FALSE(still(dropped, sc->F));
  // Dropping the reference is enough to let the cell go, even though index r stays reserved.
  zv_gc_unprotect_via_location(sc, r);
  zv_gc_unprotect_at(sc, k);
  collect();
  EXPECT_FALSE(still(kept, sc->T));
  EXPECT_FALSE(still(reserved, sc->unused));
}

TEST_F(ProtectTest, ProtectionFramesLastUntilPopped) {
  zv_pointer x = fresh(sc->T);
  EXPECT_EQ(zv_gc_protect_via_stack(sc, x), x);
  // Depth counts words, and a frame takes four: the protected value is the third and the opcode
  // the fourth.
  EXPECT_EQ(stack_depth(sc), 4);
  EXPECT_EQ(sc->stack_start[2], x);
  EXPECT_EQ(word_to_op(sc->stack_start[3]), OP_GC_PROTECT);
  collect();
  EXPECT_TRUE(still(x, sc->T));
  EXPECT_EQ(zv_gc_unprotect_via_stack(sc, x), x);
  EXPECT_EQ(stack_depth(sc), 0);
  collect();
  EXPECT_FALSE(still(x, sc->T));
}

// A host may protect through the stack many times in a row: the stack grows
// as for any other push instead of running off its end.
TEST_F(ProtectTest, HostProtectionFramesGrowTheStack) {
  const int n = 5000;
  for (int i = 0; i < n; i++) zv_gc_protect_via_stack(sc, small_ints[i]);
  EXPECT_EQ(stack_depth(sc), 4 * n);
  EXPECT_GE(sc->stack_size, 4u * n + 2048);
  EXPECT_LT(sc->stack_end, sc->stack_resize_trigger);
  // Frames come off in reverse order of pushing; stack_end points just past the top frame, so its
  // value is at -2.
  for (int i = n - 1; i >= 0; i--) {
    ASSERT_EQ(sc->stack_end[-2], small_ints[i]);
    zv_gc_unprotect_via_stack(sc, small_ints[i]);
  }
  EXPECT_EQ(stack_depth(sc), 0);
  zv_gc_unprotect_via_stack(sc, sc->nil);  // nothing left: the stack stays whole
  EXPECT_EQ(sc->stack_end, sc->stack_start);
}

TEST_F(ProtectTest, InternalFrameForm) {
  zv_pointer x = fresh(sc->T);
  gc_protect_via_stack(sc, x);
  EXPECT_EQ(sc->stack_start[2], x);
  EXPECT_EQ(word_to_op(sc->stack_start[3]), OP_GC_PROTECT);
  gc_unprotect_via_stack(sc);
  EXPECT_EQ(stack_depth(sc), 0);
}

#ifdef ZV_DEBUG
TEST_F(ProtectTest, FailedGrowthRaisesAndKeepsTheTable) {
  for (zv_int i = 15; i >= 0; i--) zv_gc_protect(sc, small_ints[i]);  // index i holds small_ints[i]
  // Kept to show that a failed growth leaves the old element block in place.
  zv_pointer *elements = sc->protected_objects->object.vector.elements.objects;
  zv_alloc_failure_countdown = 1;
  zv_pointer err = catch_zv_error(sc, [&] { zv_gc_protect(sc, sc->T); });
  zv_alloc_failure_countdown = 0;
  EXPECT_EQ(err, sc->out_of_memory_symbol);
  EXPECT_EQ(sc->protected_objects_size, 16);
  EXPECT_EQ(sc->protected_objects->object.vector.length, 16);
  EXPECT_EQ(sc->protected_objects->object.vector.elements.objects, elements);
  EXPECT_EQ(sc->protected_objects_free_list_loc, -1);
  EXPECT_EQ(zv_gc_protect(sc, sc->T), 31);  // a later attempt succeeds
  for (zv_int i = 0; i < 16; i++) EXPECT_EQ(element(i), small_ints[i]);
}
#endif

}  // namespace
