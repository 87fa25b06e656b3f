/* Start-up calls init_block_allocator (before the heap); zv_free calls
 * free_saved_pointers last. The hot path of mallocate is inline here.
 *
 * Memory outside cells: block headers, free lists by size class, the
 * permanent pool and the saved-pointer list that zv_free releases. */
#ifndef ZV_CORE_BLOCKS_H
#define ZV_CORE_BLOCKS_H

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "core/scheme.h"

/* A header for memory outside cells. The allocator owns dx, index, size and,
 * while the block is free, nx.next; ln, nx (while handed out) and ex belong
 * to the owner (hash entries and vector dimension records are this record). */
struct block_t {
  union {
    void *data;
    zv_pointer d_ptr;
    zv_int *i_ptr;
  } dx;
  int32_t index;               /* size class; 0 for a header without a data area */
  union {
    bool needs_free;
    uint32_t tag;
  } ln;
  zv_int size;                 /* bytes asked for when last handed out */
  union {
    block_t *next;             /* free-list link */
    char *documentation;
    zv_pointer ksym;
    zv_int nx_int;
    zv_int *ix_ptr;
    struct { uint32_t i1, i2; } ix;
  } nx;
  union {
    zv_pointer ex_ptr;
    void *ex_info;
    zv_int ckey;
  } ex;
};

static_assert(sizeof(block_t) == 40, "a block header is five words");
static_assert(offsetof(block_t, index) == 8 && offsetof(block_t, ln) == 12, "block layout");
static_assert(offsetof(block_t, size) == 16 && offsetof(block_t, nx) == 24 && offsetof(block_t, ex) == 32,
              "block layout");

/* ---- size classes ---- */

constexpr int NUM_BLOCK_LISTS = 18;
constexpr int LARGEST_POOL_CLASS = 16;         /* 64 KiB areas, the largest from the pool */
constexpr int TOP_BLOCK_LIST = 17;             /* exactly-sized areas from the C allocator */
constexpr size_t LARGEST_POOL_BLOCK = 65536;   /* class 16, the largest from the pool */
constexpr size_t PERMANENT_CHUNK_SIZE = 524288;/* one chunk of the permanent pool */
constexpr size_t PERMALLOC_OWN_AREA = 4096;    /* from here on, a request that misses the chunk gets its own area */
constexpr size_t BLOCK_HEADERS_PER_CHUNK = 256;
constexpr zv_int INITIAL_SAVED_POINTERS = 256;
/* The least number of bytes taken for data areas since the last collection that
 * asks for the next one; the bound grows with the bytes that survive in
 * exactly-sized areas (finish_collection in gc.cpp). */
constexpr size_t OUTSIDE_GC_FLOOR = size_t(32) << 20;

static_assert(sizeof(((zv_scheme *)nullptr)->block_lists) / sizeof(block_t *) == NUM_BLOCK_LISTS,
              "one free list per size class");

/* intlen_bits[i]: the number of significant bits of i (0 for 0). */
extern const int32_t intlen_bits[256];

/* The size class of a request of n > 0 bytes: 3 for 1-8, then the class whose
 * area 2^class is the smallest power of two holding n, up to 16 (64 KiB);
 * 17 above that. */
inline int32_t block_size_class(size_t n) {
  if (n <= 8) return 3;
  if (n <= 256) return intlen_bits[n - 1];
  if (n <= LARGEST_POOL_BLOCK) return 8 + intlen_bits[(n - 1) >> 8];
  return TOP_BLOCK_LIST;
}

/* ---- the C allocator ---- */

/* No single request above this many bytes (1 TiB) is passed to the C
 * allocator; it fails as if the allocator had refused it. Nothing the
 * interpreter keeps needs more, and every build then reports a runaway size
 * the same way (a sanitizer's allocator would stop the process instead). */
constexpr size_t ZV_MAX_ALLOCATION = size_t(1) << 40;

/* malloc, calloc and realloc as the interpreter's own memory code calls
 * them: null for a request above ZV_MAX_ALLOCATION, never null for 0 bytes. */
void *zv_c_malloc(size_t n);
void *zv_c_calloc(size_t count, size_t n);
void *zv_c_realloc(void *p, size_t n);

/* The size of a huge page, and the start of the first whole one inside
 * [p, p + n), with the kernel asked to back every whole one there with huge
 * pages (p itself when the range holds none). For large areas that are
 * filled or swept whole: a fault per small page costs more than the work. */
constexpr size_t HUGE_PAGE_BYTES = size_t(2) << 20;
void *advise_huge_pages(void *p, size_t n);

#ifdef ZV_DEBUG
/* Test hook of debug builds: when set to n > 0, the n-th following call of
 * the three functions above fails (and the countdown stops at 0). */
extern int zv_alloc_failure_countdown;
#endif

/* ---- allocation ---- */

/* The out-of-line part of mallocate: a larger class's block, or a new one.
 * Raises out-of-memory, with every list as it was, when memory cannot be had. */
block_t *mallocate_slow(zv_scheme *sc, size_t bytes);

/* A block whose data area holds at least `bytes` bytes (not cleared); size =
 * bytes. For 0 bytes, a bare header (index 0, size 0, no data area). */
inline block_t *mallocate(zv_scheme *sc, size_t bytes) {
  if (bytes > 0) {
    int32_t c = block_size_class(bytes);
    block_t *b = sc->block_lists[c];
    if (b) {  /* class 17 never has a list, so this is a pooled block */
      sc->block_lists[c] = b->nx.next;
      b->size = zv_int(bytes);
      return b;
    }
  }
  return mallocate_slow(sc, bytes);
}

/* mallocate, returning null instead of raising when the C allocator fails
 * (nothing changes then). For callers that report the failure their own way. */
block_t *mallocate_or_null(zv_scheme *sc, size_t bytes);

/* mallocate with the first `bytes` bytes of the data area cleared. */
block_t *callocate(zv_scheme *sc, size_t bytes);

/* A new block of `bytes` bytes holding the old block's first size bytes; the
 * old block is released. On failure the old block is untouched. */
block_t *reallocate(zv_scheme *sc, block_t *old, size_t bytes);

/* reallocate, returning null (and keeping the old block) when memory fails. */
block_t *reallocate_or_null(zv_scheme *sc, block_t *old, size_t bytes);

/* Releases a block; its owner must not touch it or its data again. */
inline void liberate(zv_scheme *sc, block_t *b) {
  if (b->index == TOP_BLOCK_LIST) {
    sc->outside_large_bytes -= size_t(b->size);
    free(b->dx.data);
    b->dx.data = nullptr;
    b->nx.next = sc->block_lists[0];
    sc->block_lists[0] = b;
  } else {
    b->nx.next = sc->block_lists[b->index];
    sc->block_lists[b->index] = b;
  }
}

/* A bare header (index 0) from list 0, refilling the list 256 at a time. */
block_t *mallocate_block(zv_scheme *sc);

/* Puts a bare header back on list 0, ignoring any data area. */
inline void liberate_block(zv_scheme *sc, block_t *b) {
  b->nx.next = sc->block_lists[0];
  sc->block_lists[0] = b;
}

/* len bytes of permanent memory, 8-byte aligned, freed only with the interpreter. */
char *permalloc(zv_scheme *sc, size_t len);

/* Records memory from the C allocator so that zv_free releases it. If the
 * list cannot grow, p is freed and out-of-memory is raised: record a chunk
 * right after obtaining it, before linking it anywhere. */
void add_saved_pointer(zv_scheme *sc, void *p);

/* ---- running out of memory ---- */

/* Memory held back from the C allocator while the interpreter has plenty:
 * when an allocation fails, it is given up, so that the handling of the
 * out-of-memory error (its location, the report, a catch handler) and the
 * program, once it drops what filled memory, have room. */
constexpr size_t MEMORY_RESERVE_SIZE = size_t(16) << 20;
constexpr size_t SMALLEST_MEMORY_RESERVE = size_t(1) << 20;

/* Raises out-of-memory with a message naming what could not be had, once:
 * the reserve is given up first, and an allocation that fails while that
 * error is on its way to its handler abandons the evaluation instead of
 * raising again (abandon_without_memory). */
[[noreturn]] void out_of_memory_error(zv_scheme *sc, const char *what);

/* True while an out-of-memory error is on its way to its handler. */
inline bool out_of_memory_is_raising(zv_scheme *sc) { return sc->out_of_memory_frame != 0; }

/* Gives the reserve back to the C allocator (if it is held). */
void release_memory_reserve(zv_scheme *sc);

/* After a collection: takes the reserve again once the C allocator has room
 * for it and as much again, so that taking it does not itself leave the
 * program short (a smaller reserve, down to SMALLEST_MEMORY_RESERVE, when
 * the room is short). */
void renew_memory_reserve(zv_scheme *sc);

/* A jump to target is leaving the frames below it: an out-of-memory raise
 * among them has reached its handler (or the top), and the next failure
 * raises again. */
inline void out_of_memory_left(zv_scheme *sc, const void *target) {
  if (sc->out_of_memory_frame != 0 && uintptr_t(target) > sc->out_of_memory_frame) sc->out_of_memory_frame = 0;
}

/* ---- clearing ---- */

inline void memclr(void *p, size_t n) { memset(p, 0, n); }

/* Clears n bytes, 64 at a time: n must be a multiple of 64 (below 8: nothing). */
inline void memclr64(void *p, size_t n) {
  uint64_t *w = (uint64_t *)p;
  for (size_t i = 0; i + 64 <= n; i += 64, w += 8) {
    w[0] = 0; w[1] = 0; w[2] = 0; w[3] = 0; w[4] = 0; w[5] = 0; w[6] = 0; w[7] = 0;
  }
}

/* ---- life of the allocator ---- */

/* The saved-pointer array (256 entries), empty block lists, no pool chunk yet. */
void init_block_allocator(zv_scheme *sc);

/* Frees every saved pointer, then the array itself. */
void free_saved_pointers(zv_scheme *sc);

#endif
