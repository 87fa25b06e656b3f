/* The heap and cell allocation: the free-cell stack, heap growth, permanent
 * and big cells, and moving objects out of the heap. */
#include "core/heap.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "core/blocks.h"
#include "core/error.h"
#include "core/gc.h"
#include "core/opcodes.h"
#include "core/scratch.h"
#include "core/stacks.h"
#include "core/symbols.h"
#include "data/strings.h"

/* ---- the heap's life ---- */

/* Allocates a zero-filled chunk of n cells with its heap_block_t record just
 * past the cells and extra bytes past the record, and records it as a saved
 * pointer. A chunk of a huge page or more takes one huge page of slack and
 * starts its cells on a huge page: the collector sweeps every cell, so the
 * chunk is touched whole. Returns null (nothing allocated) when the C
 * allocator fails; add_saved_pointer itself frees the chunk and raises when
 * it cannot record it. */
static heap_block_t *new_heap_chunk(zv_scheme *sc, int64_t n, int64_t offset, size_t extra = 0) {
  size_t bytes = size_t(n) * sizeof(zv_cell) + sizeof(heap_block_t) + extra;
  size_t slack = bytes >= HUGE_PAGE_BYTES ? HUGE_PAGE_BYTES : 0;
  void *chunk = zv_c_calloc(1, bytes + slack);
  if (!chunk) return nullptr;
  add_saved_pointer(sc, chunk);
  zv_cell *cells = (zv_cell *)(slack ? advise_huge_pages(chunk, bytes + slack) : chunk);
  heap_block_t *hb = (heap_block_t *)(cells + n);
  hb->start = intptr_t(cells);
  hb->end = intptr_t(cells + n);
  hb->offset = offset;
  hb->next = nullptr;
  return hb;
}

/* The first chunk holds the first heap's two pointer arrays past its record:
 * start-up fills both whole, and one allocation lets them share its huge
 * pages. They leave it when the heap grows. */
static bool in_first_chunk(zv_scheme *sc, zv_cell **array) {
  heap_block_t *hb = sc->heap_blocks;
  while (hb && hb->next) hb = hb->next;
  if (!hb) return false;
  zv_cell **first = (zv_cell **)(hb + 1);
  return array == first || array == first + (hb->end - hb->start) / intptr_t(sizeof(zv_cell));
}

void make_heap(zv_scheme *sc, int64_t size) {
  sc->heap_size = 0;
  sc->heap = sc->free_heap = sc->free_heap_top = sc->free_heap_trigger = nullptr;
  heap_block_t *hb = new_heap_chunk(sc, size, 0, 2 * size_t(size) * sizeof(zv_pointer));
  if (!hb) out_of_memory_error(sc, "the heap");
  sc->heap = (zv_cell **)(hb + 1);
  sc->free_heap = sc->heap + size;
  zv_cell *cells = (zv_cell *)hb->start;
  for (int64_t i = 0; i < size; i++) {
    sc->heap[i] = &cells[i];
    sc->free_heap[i] = &cells[i];
  }
  sc->heap_size = size;
  sc->free_heap_top = sc->free_heap + size;
  sc->free_heap_trigger = sc->free_heap + GC_TRIGGER_SIZE;
  sc->previous_free_heap_top = sc->free_heap_top;
  sc->heap_blocks = hb;

  sc->gc_temps_size = GC_TEMPS_SIZE;
  sc->gc_resize_heap_fraction = 0.8;
  sc->gc_resize_heap_by_4_fraction = 0.67;
  sc->max_heap_size = DEFAULT_MAX_HEAP_SIZE;
  sc->gc_calls = 0;
  sc->gc_total_time = 0;
  sc->gc_stats = 0;
}

void init_permanent_cells(zv_scheme *sc) {
  sc->alloc_pointer_k = PERMANENT_CHUNK_CELLS;
  sc->alloc_big_pointer_k = PERMANENT_CHUNK_CELLS;
  sc->alloc_pointer_cells = nullptr;
  sc->alloc_big_pointer_cells = nullptr;
  sc->permanent_cells = 0;
}

void free_heap_arrays(zv_scheme *sc) {
  if (!in_first_chunk(sc, sc->heap)) free(sc->heap);
  if (!in_first_chunk(sc, sc->free_heap)) free(sc->free_heap);
  sc->heap = sc->free_heap = nullptr;
  sc->free_heap_top = sc->free_heap_trigger = sc->previous_free_heap_top = nullptr;
  sc->heap_blocks = nullptr; /* the chunks (and their records) are saved pointers */
  sc->heap_size = 0;
  for (gc_obj_t *g = sc->permanent_objects; g;) {
    gc_obj_t *n = g->nxt;
    free(g);
    g = n;
  }
  for (gc_obj_t *g = sc->permanent_lets; g;) {
    gc_obj_t *n = g->nxt;
    free(g);
    g = n;
  }
  sc->permanent_objects = sc->permanent_lets = nullptr;
}

/* ---- cyclic argument lists ----
 * Above safety 0 the evaluator refuses a cyclic argument list before it
 * gathers any of it; at safety 0 nothing looks, and the gathering would take
 * every cell there is. So when the heap must grow, the lists being gathered
 * are looked at: the one the code register walks (the rest of the arguments
 * in the general loop, or the call itself on a fast path of any number of
 * arguments), and the rest of the arguments that waits in each argument
 * frame below a form being evaluated. Ordinary calls pay nothing. (The fast
 * paths of a fixed number of arguments take the count made when the call
 * was classified, so a cycle made later is never walked there.) */

/* The pairs of lst, counted along its cdrs (each once, a cycle included),
 * and in *cyclic whether they come round. */
static int64_t list_pairs(zv_pointer lst, bool *cyclic) {
  zv_pointer slow = lst, fast = lst;
  *cyclic = false;
  while (is_pair(fast) && is_pair(cdr(fast))) {
    fast = cdr(cdr(fast));
    slow = cdr(slow);
    if (fast == slow) {
      *cyclic = true;
      break;
    }
  }
  if (!*cyclic) {
    int64_t n = 0;
    for (zv_pointer p = lst; is_pair(p); p = cdr(p)) n++;
    return n;
  }
  /* where the cycle starts (mu pairs in), and its length */
  int64_t mu = 0, lambda = 1;
  for (slow = lst; slow != fast; slow = cdr(slow), fast = cdr(fast)) mu++;
  for (fast = cdr(slow); fast != slow; fast = cdr(fast)) lambda++;
  return mu + lambda;
}

static bool is_cyclic_list(zv_pointer lst) {
  bool cyclic;
  list_pairs(lst, &cyclic);
  return cyclic;
}

/* True when p is one of the pairs of lst. */
static bool holds_pair(zv_pointer lst, zv_pointer p) {
  bool cyclic;
  int64_t n = list_pairs(lst, &cyclic);
  for (int64_t i = 0; i < n; i++, lst = cdr(lst))
    if (lst == p) return true;
  return false;
}

/* An error raised from inside a growth of the heap. While it is on its way
 * to its handler it takes the cells the trigger kept back (the trigger drops
 * to its plain margin), and a growth its handling needs neither checks nor
 * raises again (grow_heap): the info's own cells are made once the mark is
 * set. The raise returns only when there is no jump point to leave by. */
static inline void begin_growth_raise(zv_scheme *sc, void *frame) {
  sc->growth_raise_frame = uintptr_t(frame);
  sc->free_heap_trigger = normal_gc_trigger(sc);
}

/* Raises syntax-error for the cyclic argument list rest, naming the whole
 * argument list of call when rest is part of it (call may be anything
 * else), as the check at a call's first argument does. */
static void circular_arguments_error(zv_scheme *sc, zv_pointer call, zv_pointer rest) {
  begin_growth_raise(sc, __builtin_frame_address(0));
  zv_pointer all = (is_pair(call) && holds_pair(cdr(call), rest)) ? cdr(call) : rest;
  zv_error(sc, sc->syntax_error_symbol,
           set_elist_2(sc, wrap_string(sc, "attempt to evaluate a circular list: ~A", 39), all));
  sc->growth_raise_frame = 0;
}

static void refuse_cyclic_gathering(zv_scheme *sc) {
  zv_pointer code = sc->code;
  if (code && is_pair(code) && is_cyclic_list(code)) {
    /* the general loop walks the arguments of the call beside the op stack's
     * top; a fast path holds the call itself */
    zv_pointer call = (sc->op_stack_now > sc->op_stack) ? sc->op_stack_now[sc->op_stack_size - 1] : sc->nil;
    if (is_pair(call) && holds_pair(cdr(call), code))
      circular_arguments_error(sc, call, code);
    else
      circular_arguments_error(sc, code, cdr(code));
    return;
  }
  /* the rest of a call's arguments, waiting at the head of the values in the
   * frame of an argument being evaluated (the general loop's, and the fast
   * paths' frames of any number of arguments) */
  for (zv_pointer *f = sc->stack_start; f < sc->stack_end; f += FRAME_WORDS) {
    opcode_t op = word_to_op(f[3]);
    if ((op != OP_EVAL_ARGS4 && resume_frame_of(op).args != RW_PENDING) || !is_pair(f[2])) continue;
    zv_pointer rest = car(f[2]);
    if (is_pair(rest) && is_cyclic_list(rest)) {
      circular_arguments_error(sc, f[0], rest);
      return;
    }
  }
}

/* ---- growth ---- */

/* The largest heap whose arrays and chunk sizes fit the address space. */
static constexpr int64_t HEAP_SIZE_LIMIT = int64_t(ZV_MAX_ALLOCATION / sizeof(zv_cell));

/* Raises heap-too-big (as begin_growth_raise says). */
static void heap_limit_error(zv_scheme *sc) {
  begin_growth_raise(sc, __builtin_frame_address(0));
  zv_error(sc, make_symbol(sc, "heap-too-big"),
           set_elist_3(sc, wrap_string(sc, "heap has grown past (*zv* 'max-heap-size): ~S > ~S", 50),
                       wrap_integer(sc, sc->max_heap_size), wrap_integer(sc, sc->heap_size)));
  sc->growth_raise_frame = 0;
}

/* array grown to new_size pointers, or null (array kept) when the memory
 * cannot be had; an array in the first chunk is copied out, its first
 * `live` pointers (those the growth keeps). */
static zv_cell **grown_array(zv_scheme *sc, zv_cell **array, int64_t live, int64_t new_size) {
  size_t bytes = size_t(new_size) * sizeof(zv_pointer);
  if (!in_first_chunk(sc, array)) return (zv_cell **)zv_c_realloc(array, bytes);
  zv_cell **copy = (zv_cell **)zv_c_malloc(bytes);
  if (copy) memcpy(copy, array, size_t(live) * sizeof(zv_pointer));
  return copy;
}

enum heap_cells_outcome { CELLS_ADDED, NO_POINTER_ARRAY, NO_MEMORY };

/* Grows the heap to new_size cells; the heap stays as it was when the memory
 * cannot be had (the arrays may have grown, which is harmless). Every piece
 * of memory is obtained before anything is linked. */
static heap_cells_outcome add_heap_cells(zv_scheme *sc, int64_t new_size, int64_t old_free) {
  int64_t old_size = sc->heap_size;
  if (new_size > HEAP_SIZE_LIMIT) return NO_MEMORY;
  zv_cell **h = grown_array(sc, sc->heap, old_size, new_size);
  if (!h) return NO_POINTER_ARRAY;
  sc->heap = h;

  /* the free stack keeps its entries up to the top after the last
   * collection (the free cells, and those handed out since) */
  zv_cell **fh = grown_array(sc, sc->free_heap, sc->previous_free_heap_top - sc->free_heap, new_size);
  if (!fh) return NO_MEMORY;
  if (fh != sc->free_heap) {
    sc->previous_free_heap_top = fh + (sc->previous_free_heap_top - sc->free_heap);
    sc->free_heap = fh;
    sc->free_heap_top = fh + old_free;
    sc->free_heap_trigger = fh + GC_TRIGGER_SIZE;
  }

  heap_block_t *hb = new_heap_chunk(sc, new_size - old_size, old_size);
  if (!hb) return NO_MEMORY;

  /* Link the new cells: each takes its heap position and goes on the free
   * stack above all older free cells. */
  zv_cell *cells = (zv_cell *)hb->start;
  zv_cell **fp = sc->free_heap_top;
  for (int64_t k = old_size; k < new_size; k += HEAP_GROWTH_GRANULE) {
    zv_cell *c = cells + (k - old_size);
    for (int64_t j = 0; j < HEAP_GROWTH_GRANULE; j++) {
      sc->heap[k + j] = c + j;
      *fp++ = c + j;
    }
  }
  sc->free_heap_top = fp;
  hb->next = sc->heap_blocks;
  sc->heap_blocks = hb;
  sc->heap_size = new_size;
  sc->previous_free_heap_top = sc->free_heap_top;
  return CELLS_ADDED;
}

/* The code being evaluated (the current history entry), displayed and cut
 * to 80 characters, into buf for the growth report: the heap has just grown,
 * so the printer has cells to spare. Open lets' methods do not run. Empty
 * while the collector runs, and before start-up has made the printer's
 * record of this interpreter and the history. */
static void code_being_evaluated(zv_scheme *sc, char *buf, size_t size) {
  buf[0] = '\0';
  if (!sc->circle_info || gc_in_progress(sc) || !sc->cur_code || !is_pair(sc->cur_code)) return;
  bool old_openlets = sc->has_openlets;
  sc->has_openlets = false;
  zv_pointer text = object_to_truncated_string(sc, car(sc->cur_code), 80);
  sc->has_openlets = old_openlets;
  snprintf(buf, size, "%s", string_value(text));
}

/* Grows the heap to new_size cells for a request of `size` (0: the growth
 * policy). An optional growth that fails leaves the heap as it was and
 * raises nothing. A needed growth that fails takes a small one, with the
 * memory reserve given up (so that the error's handling, and the program
 * once it drops what filled the heap, have cells to use), and raises
 * out-of-memory all the same. While that error is on its way, its handling
 * takes the cells left, or the small growth, without raising again. */
static void add_cells_for(zv_scheme *sc, int64_t new_size, int64_t size, bool optional) {
  int64_t old_size = sc->heap_size;
  int64_t old_free = free_heap_size(sc);
  heap_cells_outcome added = add_heap_cells(sc, new_size, old_free);
  if (added == NO_POINTER_ARRAY) {
    zv_warn(sc, 256, "heap reallocation failed! tried to get %lld bytes (will retry with a smaller amount)\n",
            (long long)(new_size * int64_t(sizeof(zv_pointer))));
    added = add_heap_cells(sc, old_size + INITIAL_HEAP_SIZE, old_free);
  }
  if (added != CELLS_ADDED) {
    if (optional) return;
    bool raising = out_of_memory_is_raising(sc);
    if (raising && free_heap_size(sc) > GC_TRIGGER_SIZE) return;
    release_memory_reserve(sc);
    bool small = add_heap_cells(sc, old_size + INITIAL_HEAP_SIZE, old_free) == CELLS_ADDED;
    if (raising && small) return;
    out_of_memory_error(sc, "a larger heap");
  }

  if (sc->gc_stats & 2) {
    char from[96];
    code_being_evaluated(sc, from, sizeof(from));
    if (size != 0)
      zv_warn(sc, 512, "heap grows to %lld (old free/size: %lld/%lld, requested %lld) from %s\n",
              (long long)sc->heap_size, (long long)old_free, (long long)old_size, (long long)size, from);
    else
      zv_warn(sc, 512, "heap grows to %lld (old free/size: %lld/%lld) from %s\n", (long long)sc->heap_size,
              (long long)old_free, (long long)old_size, from);
  }
}

/* A growth asked of a heap that has reached max_heap_size: the limit holds,
 * so the heap grows no more. A growth for headroom is skipped; one that is
 * needed raises heap-too-big. While that error is on its way, a growth its
 * handling needs (past the reserve it took) adds INITIAL_HEAP_SIZE cells
 * without raising again, as after a failed allocation; so does a raise that
 * came back, so that its caller can go on. */
static void grow_at_limit(zv_scheme *sc, int64_t size, bool optional) {
  if (optional) return;
  if (!growth_is_raising(sc)) heap_limit_error(sc);
  add_cells_for(sc, sc->heap_size + INITIAL_HEAP_SIZE, size, false);
}

/* resize_heap_to, and the growth after a collection (optional when the heap
 * has room enough without it). A growth that reaches max_heap_size stands and
 * raises heap-too-big. A call that is gathering a cyclic argument list is
 * refused first. While an error that a growth raised is on its way, growth
 * raises nothing more. */
static void grow_heap(zv_scheme *sc, int64_t size, bool optional) {
  int64_t old_size = sc->heap_size;
  if (size != 0 && size <= old_size) return;
  if (!gc_in_progress(sc) && !growth_is_raising(sc)) refuse_cyclic_gathering(sc);
  if (old_size >= sc->max_heap_size) {
    grow_at_limit(sc, size, optional);
    return;
  }
  int64_t new_size;
  if (size == 0) {
    int64_t old_free = free_heap_size(sc);
    new_size = (double(old_free) < double(old_size) * sc->gc_resize_heap_by_4_fraction) ? old_size * 4 : old_size * 2;
  } else {
    new_size = old_size;
    while (new_size < size && new_size <= HEAP_SIZE_LIMIT) new_size *= 2;
  }
  add_cells_for(sc, new_size, size, optional);
  if (sc->heap_size >= sc->max_heap_size && !growth_is_raising(sc)) heap_limit_error(sc);
}

void resize_heap_to(zv_scheme *sc, int64_t size) { grow_heap(sc, size, false); }

void try_to_call_gc(zv_scheme *sc) {
  if (sc->free_heap_trigger != normal_gc_trigger(sc)) {
    /* raised by the block allocator: collect for the memory outside the
     * cells; the cells are not short, so the heap does not grow (or moved
     * by the heap limit's reserve: taken back, or given up) */
    sc->free_heap_trigger = normal_gc_trigger(sc);
    if (sc->free_heap_top > sc->free_heap_trigger) {
      if (!sc->gc_off && !gc_in_progress(sc)) gc(sc);
      return;
    }
  }
  if (sc->gc_off || gc_in_progress(sc)) {
    resize_heap_to(sc, 0);
    return;
  }
  int64_t freed = gc(sc);
  if (double(freed) < double(sc->heap_size) * sc->gc_resize_heap_fraction) {
    /* Growth for headroom is optional while the collection left a quarter
     * of the heap free: failing to get it is no error. Less than that, and
     * the program would spend its time collecting. */
    grow_heap(sc, 0, free_heap_size(sc) >= sc->heap_size / 4);
  }
  /* A tiny resize fraction can leave the margin short: keep 64 unchecked cells. */
  while (sc->free_heap_top <= sc->free_heap_trigger) resize_heap_to(sc, 0);
}

void make_room_before_gc_off(zv_scheme *sc, zv_int size) {
  if (free_heap_size(sc) > size + GC_TRIGGER_SIZE) return;
  if (sc->gc_off || gc_in_progress(sc) || sc->heap_size <= 0) return;
  try_to_call_gc(sc);
  if (free_heap_size(sc) <= size + GC_TRIGGER_SIZE) check_free_heap_size(sc, size + GC_TRIGGER_SIZE + 1);
}

void check_free_heap_size(zv_scheme *sc, zv_int size) {
  if (free_heap_size(sc) >= size) return;
  gc(sc);
  while (free_heap_size(sc) < size) {
    resize_heap_to(sc, 0);
    /* the heap cannot grow and the out-of-memory error is on its way */
    if (out_of_memory_is_raising(sc) && free_heap_size(sc) < size) out_of_memory_error(sc, "a larger heap");
  }
}

#ifdef ZV_GC_STRESS
static thread_local int64_t gc_stress_counter = 0;

/* A stress build collects often unless the environment says ZV_GC_STRESS=0,
 * so that one sanitized stress build also runs what takes minutes under
 * stress (long fuzz inputs) at the normal pace, and ZV_GC_STRESS=N (a
 * whole number from 2 to 1000) collects N times less often, for a test that
 * runs the same loop or recursion millions of times. The stretch is 0 for
 * no stress, 1 for the full pace. */
static int64_t gc_stress_stretch() {
  static const int64_t stretch = [] {
    const char *v = getenv("ZV_GC_STRESS");
    if (!v) return int64_t(1);
    if (strcmp(v, "0") == 0) return int64_t(0);
    char *end = nullptr;
    long n = strtol(v, &end, 10);
    return (end != v && *end == '\0' && n >= 1 && n <= 1000) ? int64_t(n) : int64_t(1);
  }();
  return stretch;
}

void gc_stress_step(zv_scheme *sc) {
  int64_t stretch = gc_stress_stretch();
  if (stretch == 0) return;
  int64_t interval = sc->heap_size / ZV_GC_STRESS_HEAP_DIVISOR;
  if (interval < ZV_GC_STRESS_INTERVAL) interval = ZV_GC_STRESS_INTERVAL;
  interval *= stretch;
  if (++gc_stress_counter < interval) return;
  gc_stress_counter = 0;
  if (!sc->gc_off && !gc_in_progress(sc) && sc->heap_size > 0) gc(sc);
}
#endif

/* ---- permanent cells ---- */

zv_pointer alloc_pointer(zv_scheme *sc) {
  if (sc->alloc_pointer_k == PERMANENT_CHUNK_CELLS) {
    zv_cell *chunk = (zv_cell *)zv_c_calloc(PERMANENT_CHUNK_CELLS, sizeof(zv_cell));
    if (!chunk) out_of_memory_error(sc, "permanent cells");
    add_saved_pointer(sc, chunk);
    sc->permanent_cells += PERMANENT_CHUNK_CELLS;
    sc->alloc_pointer_cells = chunk;
    sc->alloc_pointer_k = 0;
  }
  return &sc->alloc_pointer_cells[sc->alloc_pointer_k++];
}

zv_pointer alloc_big_pointer(zv_scheme *sc, int64_t loc) {
  if (sc->alloc_big_pointer_k == PERMANENT_CHUNK_CELLS) {
    zv_big_cell *chunk = (zv_big_cell *)zv_c_calloc(PERMANENT_CHUNK_CELLS, sizeof(zv_big_cell));
    if (!chunk) out_of_memory_error(sc, "permanent cells");
    add_saved_pointer(sc, chunk);
    sc->permanent_cells += PERMANENT_CHUNK_CELLS;
    sc->alloc_big_pointer_cells = chunk;
    sc->alloc_big_pointer_k = 0;
  }
  zv_big_cell *b = &sc->alloc_big_pointer_cells[sc->alloc_big_pointer_k++];
  b->big_hloc = loc;
  return &b->cell;
}

int64_t heap_location(zv_scheme *sc, zv_pointer p) {
  intptr_t a = intptr_t(p);
  for (heap_block_t *hb = sc->heap_blocks; hb; hb = hb->next)
    if (a >= hb->start && a < hb->end) return hb->offset + (a - hb->start) / intptr_t(sizeof(zv_cell));
  return ((zv_big_cell *)p)->big_hloc;
}

void free_cell(zv_scheme *sc, zv_pointer p) {
  set_full_type(p, 0);
  *(sc->free_heap_top++) = p;
}

zv_pointer petrify(zv_scheme *sc, zv_pointer x) {
  int64_t loc = heap_location(sc, x);
  zv_pointer p = alloc_big_pointer(sc, loc);
  sc->heap[loc] = p;
  free_cell(sc, p);
  set_unheap(x);
  return x;
}

void remove_gensym_from_heap(zv_scheme *sc, zv_pointer x) {
  petrify(sc, x);
  gc_list_t *gl = sc->gensyms;
  for (zv_int i = 0; i < gl->loc; i++)
    if (gl->list[i] == x) {
      for (zv_int j = i + 1; j < gl->loc; j++) gl->list[j - 1] = gl->list[j];
      gl->list[--gl->loc] = nullptr;
      break;
    }
  /* Symbols are marked by their own gensym flag, so nothing else changes. */
}

/* Pending car subtrees of remove_from_heap, reused between calls. */
static thread_local zv_pointer *rfh_stack = nullptr;
static thread_local size_t rfh_cap = 0;

struct rfh_stack_owner_t {
  ~rfh_stack_owner_t() { free(rfh_stack); }
};
static thread_local rfh_stack_owner_t rfh_stack_owner;

static void rfh_push(zv_scheme *sc, size_t &top, zv_pointer p) {
  if (top == rfh_cap) {
    (void)&rfh_stack_owner; /* registers the thread's cleanup */
    size_t cap = rfh_cap ? rfh_cap * 2 : 256;
    zv_pointer *s = (zv_pointer *)zv_c_realloc(rfh_stack, cap * sizeof(zv_pointer));
    if (!s) out_of_memory_error(sc, "moving an object out of the heap");
    rfh_stack = s;
    rfh_cap = cap;
  }
  rfh_stack[top++] = p;
}

/* One object: pairs are petrified along the cdr chain, their cars pushed. */
static void remove_one_from_heap(zv_scheme *sc, zv_pointer x, size_t &top) {
  while (!is_unheap(x)) {
    switch (type(x)) {
    case T_PAIR:
      petrify(sc, x);
      rfh_push(sc, top, car(x));
      x = cdr(x);
      continue; /* the tail follows the same rules */
    case T_SYMBOL:
      if (has_flag(x, T_GENSYM)) remove_gensym_from_heap(sc, x);
      return;
    case T_LET:
      if (has_flag(x, T_FUNCLET)) set_immutable(x);
      add_permanent_object(sc, x);
      return;
    case T_VECTOR:
    case T_HASH_TABLE:
    case T_CLOSURE:
    case T_CLOSURE_STAR:
    case T_MACRO:
    case T_MACRO_STAR:
    case T_BACRO:
    case T_BACRO_STAR:
      add_permanent_object(sc, x);
      return;
    default:
      petrify(sc, x);
      return;
    }
  }
}

void remove_from_heap(zv_scheme *sc, zv_pointer x) {
  size_t top = 0;
  rfh_push(sc, top, x);
  while (top > 0) {
    zv_pointer p = rfh_stack[--top];
    remove_one_from_heap(sc, p, top);
  }
}

void add_permanent_object(zv_scheme *sc, zv_pointer x) {
  gc_obj_t *g = (gc_obj_t *)zv_c_malloc(sizeof(gc_obj_t));
  if (!g) out_of_memory_error(sc, "the permanent-object list");
  g->p = x;
  g->nxt = sc->permanent_objects;
  sc->permanent_objects = g;
}

void add_permanent_let_or_slot(zv_scheme *sc, zv_pointer x) {
  gc_obj_t *g = (gc_obj_t *)zv_c_malloc(sizeof(gc_obj_t));
  if (!g) out_of_memory_error(sc, "the permanent-object list");
  g->p = x;
  g->nxt = sc->permanent_lets;
  sc->permanent_lets = g;
}
