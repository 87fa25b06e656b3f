// Block allocator: size classes, reuse through the free lists, the permanent
// pool, the saved-pointer list, and failures of the C allocator.
#include <gtest/gtest.h>

#include <setjmp.h>
#include <stdlib.h>
#include <string.h>

#include "core/blocks.h"
#include "core/scheme.h"

namespace {

class BlocksTest : public ::testing::Test {
 protected:
  zv_scheme *sc = nullptr;
  void SetUp() override {
    sc = static_cast<zv_scheme *>(calloc(1, sizeof(zv_scheme)));
    init_block_allocator(sc);
  }
  void TearDown() override {
    free_saved_pointers(sc);
    free(sc);
  }
  int list_length(int c) {
    int n = 0;
    for (block_t *b = sc->block_lists[c]; b; b = b->nx.next) n++;
    return n;
  }
};

// Runs f with a jump point installed; true when f raised an error.
template <class F>
bool raises(zv_scheme *sc, F f) {
  sigjmp_buf jb;
  sigjmp_buf *old = sc->goto_start;
  bool old_ok = sc->longjmp_ok;
  sc->goto_start = &jb;
  sc->longjmp_ok = true;
  bool raised = true;
  if (sigsetjmp(jb, 0) == 0) {
    f();
    raised = false;
  }
  sc->goto_start = old;
  sc->longjmp_ok = old_ok;
  return raised;
}

TEST_F(BlocksTest, SizeClassesFollowTheRequest) {
  struct { size_t bytes; int32_t cls; } cases[] = {
      {1, 3},   {8, 3},    {9, 4},    {16, 4},     {17, 5},     {129, 8},    {256, 8},
      {257, 9}, {512, 9},  {513, 10}, {4096, 12},  {32769, 16}, {65536, 16}, {65537, 17},
  };
  for (auto &c : cases) {
    block_t *b = mallocate(sc, c.bytes);
    EXPECT_EQ(b->index, c.cls) << c.bytes << " bytes";
    EXPECT_EQ(b->size, zv_int(c.bytes));
    ASSERT_NE(b->dx.data, nullptr);
    memset(b->dx.data, 0xab, c.cls == 17 ? c.bytes : size_t(1) << c.cls);  // the whole area is usable
    liberate(sc, b);
  }
}

TEST_F(BlocksTest, FreedBlocksServeLaterRequestsOfTheirClass) {
  block_t *a = mallocate(sc, 20);
  void *data = a->dx.data;
  liberate(sc, a);
  EXPECT_EQ(sc->block_lists[5], a);
  block_t *b = mallocate(sc, 32);  // same class 5
  EXPECT_EQ(b, a);
  EXPECT_EQ(b->dx.data, data);
  EXPECT_EQ(b->size, 32);
  EXPECT_EQ(sc->block_lists[5], nullptr);
}

TEST_F(BlocksTest, EmptyClassBorrowsTheNextClassWhole) {
  block_t *big = mallocate(sc, 64);
  liberate(sc, big);
  ASSERT_EQ(sc->block_lists[5], nullptr);
  block_t *b = mallocate(sc, 20);
  EXPECT_EQ(b, big);
  EXPECT_EQ(b->index, 6);
  liberate(sc, b);
  EXPECT_EQ(sc->block_lists[6], b);
  EXPECT_EQ(sc->block_lists[5], nullptr);
  // Two classes up is not borrowed: a new block of class 5 is made.
  block_t *c = mallocate(sc, 10);  // class 4; list 5 empty, list 6 not next
  EXPECT_EQ(c->index, 4);
  EXPECT_EQ(sc->block_lists[6], b);
}

TEST_F(BlocksTest, ZeroBytesGiveABareHeader) {
  block_t *h = mallocate(sc, 0);
  EXPECT_EQ(h->index, 0);
  EXPECT_EQ(h->size, 0);
  EXPECT_EQ(h->dx.data, nullptr);
  liberate(sc, h);
  EXPECT_EQ(sc->block_lists[0], h);
  block_t *bare = mallocate_block(sc);
  EXPECT_EQ(bare, h);
  liberate_block(sc, bare);
  EXPECT_EQ(sc->block_lists[0], bare);
}

TEST_F(BlocksTest, LargeBlocksGoBackToTheCAllocator) {
  block_t *b = mallocate(sc, 100000);
  EXPECT_EQ(b->index, 17);
  liberate(sc, b);
  EXPECT_EQ(b->dx.data, nullptr);  // area freed (ASan/LSan would report a leak otherwise)
  EXPECT_EQ(sc->block_lists[0], b);
  EXPECT_EQ(sc->block_lists[17], nullptr);
  block_t *c = mallocate(sc, 100000);
  EXPECT_NE(c->dx.data, nullptr);
  EXPECT_EQ(c->index, 17);
  liberate(sc, c);
}

TEST_F(BlocksTest, HeadersComeInChunksInAddressOrder) {
  block_t *first = mallocate_block(sc);
  EXPECT_EQ(first->index, 0);
  EXPECT_EQ(list_length(0), 255);
  block_t *second = mallocate_block(sc);
  EXPECT_EQ(second, first + 1);
  EXPECT_EQ(sc->saved_pointers_loc, 1);
}

TEST_F(BlocksTest, CallocateClearsReusedData) {
  block_t *b = mallocate(sc, 200);
  memset(b->dx.data, 0xff, 200);
  liberate(sc, b);
  block_t *c = callocate(sc, 200);
  ASSERT_EQ(c, b);
  const unsigned char *d = static_cast<const unsigned char *>(c->dx.data);
  for (int i = 0; i < 200; i++) ASSERT_EQ(d[i], 0) << i;
}

TEST_F(BlocksTest, ReallocateCopiesAndReleasesTheOldBlock) {
  block_t *old = mallocate(sc, 24);
  memcpy(old->dx.data, "abcdefghijklmnopqrstuvw", 24);
  block_t *grown = reallocate(sc, old, 100000);
  EXPECT_EQ(grown->index, 17);
  EXPECT_EQ(memcmp(grown->dx.data, "abcdefghijklmnopqrstuvw", 24), 0);
  EXPECT_EQ(sc->block_lists[5], old);
  block_t *again = reallocate(sc, grown, 200000);  // class 17 to class 17
  EXPECT_EQ(memcmp(again->dx.data, "abcdefghijklmnopqrstuvw", 24), 0);
  EXPECT_EQ(sc->block_lists[0], grown);
  liberate(sc, again);
}

TEST_F(BlocksTest, PermallocRoundsAlignsAndKeepsItsChunk) {
  char *a = permalloc(sc, 1);
  char *b = permalloc(sc, 1);
  EXPECT_EQ(b - a, 8);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 8, 0u);
  char *chunk = sc->alloc_string_cells;
  char *c = permalloc(sc, 5000);  // fits in the chunk
  EXPECT_EQ(c, b + 8);
  char *fill = permalloc(sc, PERMANENT_CHUNK_SIZE - sc->alloc_string_k - 16);
  EXPECT_EQ(fill, c + 5000);
  char *own = permalloc(sc, 4096);  // does not fit: its own area
  EXPECT_TRUE(own < chunk || own >= chunk + PERMANENT_CHUNK_SIZE);
  EXPECT_EQ(sc->alloc_string_cells, chunk);
  char *small = permalloc(sc, 16);  // the chunk still serves
  EXPECT_EQ(small, chunk + PERMANENT_CHUNK_SIZE - 16);
  char *next = permalloc(sc, 8);  // exhausted: a new chunk, the old tail abandoned
  EXPECT_NE(sc->alloc_string_cells, chunk);
  EXPECT_EQ(next, sc->alloc_string_cells);
}

TEST_F(BlocksTest, SavedPointerListDoubles) {
  for (int i = 0; i < 256; i++) add_saved_pointer(sc, malloc(1));
  EXPECT_EQ(sc->saved_pointers_size, 256);
  add_saved_pointer(sc, malloc(1));
  EXPECT_EQ(sc->saved_pointers_size, 512);
  EXPECT_EQ(sc->saved_pointers_loc, 257);
}

TEST_F(BlocksTest, MemclrHelpers) {
  unsigned char buf[200];
  memset(buf, 0xee, sizeof(buf));
  memclr64(buf, 128);
  EXPECT_EQ(buf[127], 0);
  EXPECT_EQ(buf[128], 0xee);
  memclr64(buf + 128, 7);  // below 8: nothing
  EXPECT_EQ(buf[128], 0xee);
  memclr(buf + 128, 3);
  EXPECT_EQ(buf[130], 0);
  EXPECT_EQ(buf[131], 0xee);
}

// A request no allocator can meet is an interpreter error, and the free
// lists are as they were.
TEST_F(BlocksTest, HugeRequestRaisesAndChangesNothing) {
  block_t *b = mallocate(sc, 40);
  liberate(sc, b);
  zv_int saved = sc->saved_pointers_loc;
  block_t *head0 = sc->block_lists[0];
  EXPECT_TRUE(raises(sc, [&] { mallocate(sc, size_t(1) << 50); }));
  EXPECT_TRUE(raises(sc, [&] { callocate(sc, SIZE_MAX); }));
  EXPECT_TRUE(raises(sc, [&] { permalloc(sc, SIZE_MAX - 3); }));
  block_t *keep = mallocate(sc, 40);
  EXPECT_TRUE(raises(sc, [&] { reallocate(sc, keep, size_t(1) << 60); }));
  EXPECT_EQ(keep->index, 6);  // the old block is still the caller's
  EXPECT_EQ(sc->block_lists[0], head0);
  EXPECT_EQ(sc->saved_pointers_loc, saved);
  EXPECT_EQ(mallocate_or_null(sc, size_t(1) << 50), nullptr);
}

#ifdef ZV_DEBUG
// Failures of the C allocator at each step leave the allocator consistent.
TEST_F(BlocksTest, FailedCAllocatorLeavesTheListsConsistent) {
  // Header chunk refill.
  zv_alloc_failure_countdown = 1;
  EXPECT_TRUE(raises(sc, [&] { mallocate_block(sc); }));
  EXPECT_EQ(sc->block_lists[0], nullptr);
  EXPECT_EQ(sc->saved_pointers_loc, 0);

  // Class-17 data area: the header taken for it goes back on list 0.
  block_t *h = mallocate_block(sc);
  liberate_block(sc, h);
  int headers = list_length(0);
  zv_alloc_failure_countdown = 1;
  EXPECT_TRUE(raises(sc, [&] { mallocate(sc, 70000); }));
  EXPECT_EQ(list_length(0), headers);

  // Pool chunk for a small class.
  zv_alloc_failure_countdown = 1;
  EXPECT_TRUE(raises(sc, [&] { mallocate(sc, 100); }));
  EXPECT_EQ(list_length(0), headers);
  EXPECT_EQ(sc->alloc_string_cells, nullptr);

  // The saved-pointer list cannot grow: the pointer is freed, not lost in a half-grown list.
  for (int i = int(sc->saved_pointers_loc); i < 256; i++) add_saved_pointer(sc, malloc(1));
  zv_alloc_failure_countdown = 1;
  EXPECT_TRUE(raises(sc, [&] { add_saved_pointer(sc, malloc(8)); }));
  EXPECT_EQ(sc->saved_pointers_size, 256);
  EXPECT_EQ(sc->saved_pointers_loc, 256);
  zv_alloc_failure_countdown = 0;

  // Everything works again afterwards.
  block_t *b = mallocate(sc, 100);
  EXPECT_EQ(b->index, 7);
}
#endif

}  // namespace
