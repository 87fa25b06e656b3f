/* The block allocator: size-classed free lists of block headers whose data
 * areas come from the permanent pool (up to 64 KiB) or the C allocator, and
 * the saved-pointer list through which zv_free releases the pools. */
#include "core/blocks.h"

#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>

#include "core/cell.h"
#include "core/error.h"
#include "core/scratch.h"
#include "data/strings.h"

const int32_t intlen_bits[256] = {
  0, 1, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4,
  5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5,
  6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6,
  7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7,
  7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7,
  8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8,
  8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8,
  8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8,
  8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8,
};

/* ---- the C allocator ---- */

#ifdef ZV_DEBUG
int zv_alloc_failure_countdown = 0;

/* True when the test hook says that this call of the C allocator fails. */
static bool injected_failure(void) {
  if (zv_alloc_failure_countdown <= 0) return false;
  return --zv_alloc_failure_countdown == 0;
}
#else
static inline bool injected_failure(void) { return false; }
#endif

void *zv_c_malloc(size_t n) {
  if (n > ZV_MAX_ALLOCATION || injected_failure()) return nullptr;
  return malloc(n == 0 ? 1 : n);
}

void *zv_c_calloc(size_t count, size_t n) {
  if (n != 0 && count > ZV_MAX_ALLOCATION / n) return nullptr;
  if (injected_failure()) return nullptr;
  return calloc(count == 0 ? 1 : count, n == 0 ? 1 : n);
}

void *zv_c_realloc(void *p, size_t n) {
  if (n > ZV_MAX_ALLOCATION || injected_failure()) return nullptr;
  return realloc(p, n == 0 ? 1 : n);
}

void *advise_huge_pages(void *p, size_t n) {
  uintptr_t start = (uintptr_t(p) + HUGE_PAGE_BYTES - 1) & ~uintptr_t(HUGE_PAGE_BYTES - 1);
  uintptr_t end = (uintptr_t(p) + n) & ~uintptr_t(HUGE_PAGE_BYTES - 1);
  if (end <= start) return p;
#ifdef MADV_HUGEPAGE
  madvise((void *)start, end - start, MADV_HUGEPAGE); /* only a hint: a refusal changes nothing */
#endif
  return (void *)start;
}

/* ---- running out of memory ---- */

void release_memory_reserve(zv_scheme *sc) {
  free(sc->memory_reserve);
  sc->memory_reserve = nullptr;
}

/* The reserve is taken with the C allocator itself (not zv_c_malloc), so that
 * the failures a debug build injects are not spent on it. Where there is no
 * room for the whole of it, a smaller one still gives a later error's
 * handling some room. */
void renew_memory_reserve(zv_scheme *sc) {
  if (sc->memory_reserve || out_of_memory_is_raising(sc)) return;
  for (size_t size = MEMORY_RESERVE_SIZE; size >= SMALLEST_MEMORY_RESERVE; size /= 2) {
    void *room = malloc(2 * size);
    if (!room) continue;
    free(room);
    sc->memory_reserve = malloc(size);
    return;
  }
}

/* The information list is made of the scratch lists and the string wrappers,
 * so raising allocates nothing itself (a failure before start-up has made
 * them raises the error with () instead). What the error's handling then
 * allocates comes from the reserve given up here; should even that run out
 * before the error reaches its handler, the raise is not repeated (it would
 * allocate again, and recurse until the C stack ran out). */
void out_of_memory_error(zv_scheme *sc, const char *what) {
  if (out_of_memory_is_raising(sc)) abandon_without_memory(sc, false);
  release_memory_reserve(sc);
  sc->out_of_memory_frame = uintptr_t(__builtin_frame_address(0));
  zv_pointer info = sc->nil;
  if (sc->elist_2 && sc->string_wrappers)
    info = set_elist_2(sc, wrap_string(sc, "not enough memory for ~A", 24),
                       wrap_string(sc, what, zv_int(strlen(what))));
  zv_error(sc, sc->out_of_memory_symbol, info);
  /* zv_error came back: there is no jump point to leave by */
  abandon_without_memory(sc, true);
}

/* ---- saved pointers ---- */

/* Makes room for one more saved pointer; false (nothing changed) on failure. */
static bool saved_pointer_room(zv_scheme *sc) {
  if (sc->saved_pointers_loc < sc->saved_pointers_size) return true;
  zv_int new_size = sc->saved_pointers_size * 2;
  void **p = (void **)zv_c_realloc(sc->saved_pointers, size_t(new_size) * sizeof(void *));
  if (!p) return false;
  sc->saved_pointers = p;
  sc->saved_pointers_size = new_size;
  return true;
}

void add_saved_pointer(zv_scheme *sc, void *p) {
  if (!saved_pointer_room(sc)) {
    free(p);
    out_of_memory_error(sc, "the saved-pointer list");
  }
  sc->saved_pointers[sc->saved_pointers_loc++] = p;
}

/* C-allocator memory of n bytes, already recorded as a saved pointer; null
 * (nothing changed) when either the memory or the record cannot be had. */
static void *saved_malloc(zv_scheme *sc, size_t n) {
  if (!saved_pointer_room(sc)) return nullptr;
  void *p = zv_c_malloc(n);
  if (p) sc->saved_pointers[sc->saved_pointers_loc++] = p;
  return p;
}

void init_block_allocator(zv_scheme *sc) {
  sc->saved_pointers = (void **)zv_c_calloc(size_t(INITIAL_SAVED_POINTERS), sizeof(void *));
  if (!sc->saved_pointers) {
    sc->saved_pointers_size = 0;
    sc->saved_pointers_loc = 0;
    out_of_memory_error(sc, "the saved-pointer list");
  }
  sc->saved_pointers_size = INITIAL_SAVED_POINTERS;
  sc->saved_pointers_loc = 0;
  for (int i = 0; i < NUM_BLOCK_LISTS; i++) sc->block_lists[i] = nullptr;
  sc->alloc_string_cells = nullptr;
  sc->alloc_string_k = PERMANENT_CHUNK_SIZE;
  sc->outside_bytes_since_gc = 0;
  sc->outside_large_bytes = 0;
  sc->outside_gc_bound = OUTSIDE_GC_FLOOR;
  sc->out_of_memory_frame = 0;
  sc->memory_reserve = malloc(MEMORY_RESERVE_SIZE);
}

void free_saved_pointers(zv_scheme *sc) {
  release_memory_reserve(sc);
  for (zv_int i = 0; i < sc->saved_pointers_loc; i++) free(sc->saved_pointers[i]);
  free(sc->saved_pointers);
  sc->saved_pointers = nullptr;
  sc->saved_pointers_loc = 0;
  sc->saved_pointers_size = 0;
  for (int i = 0; i < NUM_BLOCK_LISTS; i++) sc->block_lists[i] = nullptr;
  sc->alloc_string_cells = nullptr;
  sc->alloc_string_k = PERMANENT_CHUNK_SIZE;
}

/* ---- the permanent pool ---- */

/* Counts n bytes newly taken from the C allocator for data areas (a pool
 * chunk, or an exactly-sized area). Strings and vectors keep their contents
 * outside the cells, so a program that makes few cells would otherwise never
 * collect the areas it drops: past the bound, the free stack's trigger is
 * raised to its top, and the next checking cell allocation collects
 * (try_to_call_gc), a point where a collection may happen anyway. */
static void count_outside_bytes(zv_scheme *sc, size_t n) {
  sc->outside_bytes_since_gc += n;
  if (sc->outside_bytes_since_gc > sc->outside_gc_bound && sc->free_heap_top > sc->free_heap_trigger)
    sc->free_heap_trigger = sc->free_heap_top;
}

/* The pool's slow part: an area of its own for len bytes, or a new chunk
 * whose first len bytes are taken. Null, with nothing changed, on failure. */
__attribute__((noinline)) static char *permalloc_new_area(zv_scheme *sc, size_t len) {
  if (len >= PERMALLOC_OWN_AREA) {
    char *own = (char *)saved_malloc(sc, len);
    if (own) count_outside_bytes(sc, len);
    return own;
  }
  char *chunk = (char *)saved_malloc(sc, PERMANENT_CHUNK_SIZE);
  if (!chunk) return nullptr;
  count_outside_bytes(sc, PERMANENT_CHUNK_SIZE);
  sc->alloc_string_cells = chunk;
  sc->alloc_string_k = len;
  return chunk;
}

/* permalloc without the error: null, with nothing changed, on failure. */
static inline char *permalloc_or_null(zv_scheme *sc, size_t len) {
  if (len == 0) len = 8;                       /* every caller gets a usable area */
  if (len > ZV_MAX_ALLOCATION) return nullptr;
  len = (len + 7) & ~size_t(7);
  if (sc->alloc_string_cells && len <= PERMANENT_CHUNK_SIZE - sc->alloc_string_k) {
    char *p = sc->alloc_string_cells + sc->alloc_string_k;
    sc->alloc_string_k += len;
    return p;
  }
  return permalloc_new_area(sc, len);
}

char *permalloc(zv_scheme *sc, size_t len) {
  char *p = permalloc_or_null(sc, len);
  if (!p) out_of_memory_error(sc, "permanent memory");
  return p;
}

/* ---- headers ---- */

/* A bare header from list 0, or null (list unchanged) when no chunk can be had. */
static block_t *header_or_null(zv_scheme *sc) {
  if (!sc->block_lists[0]) {
    block_t *chunk = (block_t *)saved_malloc(sc, BLOCK_HEADERS_PER_CHUNK * sizeof(block_t));
    if (!chunk) return nullptr;
    for (size_t i = 0; i < BLOCK_HEADERS_PER_CHUNK - 1; i++) chunk[i].nx.next = &chunk[i + 1];
    chunk[BLOCK_HEADERS_PER_CHUNK - 1].nx.next = nullptr;
    sc->block_lists[0] = chunk;
  }
  block_t *b = sc->block_lists[0];
  sc->block_lists[0] = b->nx.next;
  b->index = 0;
  return b;
}

block_t *mallocate_block(zv_scheme *sc) {
  block_t *b = header_or_null(sc);
  if (!b) out_of_memory_error(sc, "a block header");
  return b;
}

/* ---- blocks ---- */

/* An exactly-sized area of bytes (above 64 KiB) from the C allocator, counted
 * as memory outside the cells; null, with nothing changed, on failure. */
__attribute__((noinline)) static block_t *mallocate_large(zv_scheme *sc, size_t bytes) {
  block_t *b = header_or_null(sc);
  if (!b) return nullptr;
  void *data = zv_c_malloc(bytes);
  if (!data) {
    liberate_block(sc, b);
    return nullptr;
  }
  sc->outside_large_bytes += bytes;
  count_outside_bytes(sc, bytes);
  b->dx.data = data;
  b->index = TOP_BLOCK_LIST;
  b->size = zv_int(bytes);
  return b;
}

/* The C allocator refused a new area for class c: a free block of any larger
 * pool class serves instead, used whole (it keeps its class, as in the c + 1
 * case). Pool memory never goes back to the C allocator, so once memory runs
 * out, the blocks that a program has dropped are all there is. */
static block_t *larger_free_block(zv_scheme *sc, int32_t c) {
  for (int32_t k = c + 1; k <= LARGEST_POOL_CLASS; k++) {
    block_t *b = sc->block_lists[k];
    if (b) {
      sc->block_lists[k] = b->nx.next;
      return b;
    }
  }
  return nullptr;
}

block_t *mallocate_or_null(zv_scheme *sc, size_t bytes) {
  if (bytes > ZV_MAX_ALLOCATION) return nullptr;
  if (bytes == 0) {
    block_t *h = header_or_null(sc);
    if (!h) return nullptr;
    h->dx.data = nullptr;
    h->size = 0;
    return h;
  }
  int32_t c = block_size_class(bytes);
  if (c == TOP_BLOCK_LIST) return mallocate_large(sc, bytes);
  block_t *b = nullptr;
  if (sc->block_lists[c]) {
    b = sc->block_lists[c];
    sc->block_lists[c] = b->nx.next;
  } else if (c < LARGEST_POOL_CLASS && sc->block_lists[c + 1]) {
    b = sc->block_lists[c + 1];   /* used whole: it keeps class c + 1 */
    sc->block_lists[c + 1] = b->nx.next;
  } else {
    b = header_or_null(sc);
    void *data = b ? permalloc_or_null(sc, size_t(1) << c) : nullptr;
    if (data) {
      b->dx.data = data;
      b->index = c;
    } else {
      if (b) liberate_block(sc, b);
      b = larger_free_block(sc, c);
      if (!b) return nullptr;
    }
  }
  b->size = zv_int(bytes);
  return b;
}

block_t *mallocate_slow(zv_scheme *sc, size_t bytes) {
  block_t *b = mallocate_or_null(sc, bytes);
  if (!b) out_of_memory_error(sc, "a block");
  return b;
}

block_t *callocate(zv_scheme *sc, size_t bytes) {
  block_t *b = mallocate(sc, bytes);
  if (b->index != 0 && b->dx.data) {
    size_t whole = bytes & ~size_t(63);
    memclr64(b->dx.data, whole);
    memclr((char *)b->dx.data + whole, bytes - whole);
  }
  return b;
}

block_t *reallocate_or_null(zv_scheme *sc, block_t *old, size_t bytes) {
  block_t *b = mallocate_or_null(sc, bytes);
  if (!b) return nullptr;
  if (old->index != 0 && old->dx.data && b->dx.data) {
    size_t n = size_t(old->size);
    memcpy(b->dx.data, old->dx.data, n < bytes ? n : bytes);
  }
  liberate(sc, old);
  return b;
}

block_t *reallocate(zv_scheme *sc, block_t *old, size_t bytes) {
  block_t *b = reallocate_or_null(sc, old, bytes);
  if (!b) out_of_memory_error(sc, "a larger block");
  return b;
}
