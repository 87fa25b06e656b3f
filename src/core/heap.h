/* The heap: every collectable cell, the free-cell stack the allocations pop,
 * heap growth, permanent cells outside the heap, and the lists that tell the
 * collector about objects made permanent.
 *
 * Start-up calls init_permanent_cells with the new record, then make_heap
 * (with gc_off true) after the unique constants exist; every constructor
 * then takes its cell with new_heap_cell. */
#ifndef ZV_CORE_HEAP_H
#define ZV_CORE_HEAP_H

#include <stdint.h>

#include "core/cell.h"
#include "core/scheme.h"

/* One chunk of heap cells. The record lives just past the chunk's cells. */
struct heap_block_t {
  intptr_t start;      /* address of the chunk's first cell */
  intptr_t end;        /* address just past its last cell */
  int64_t offset;      /* heap index of the first cell */
  heap_block_t *next;  /* next older chunk */
};

/* A node of the permanent-object lists; prepended, never removed. */
struct gc_obj_t {
  zv_pointer p;
  gc_obj_t *nxt;
};

constexpr int64_t INITIAL_HEAP_SIZE = 64000;
constexpr int64_t GC_TRIGGER_SIZE = 64;          /* collect when this many or fewer cells are free */
constexpr int64_t GC_TEMPS_SIZE = 256;           /* recent cells a collection keeps */
constexpr int64_t HEAP_GROWTH_GRANULE = 32;      /* heap sizes are multiples of this */
constexpr uint32_t PERMANENT_CHUNK_CELLS = 256;  /* cells per permanent-cell chunk */
constexpr int64_t DEFAULT_MAX_HEAP_SIZE = int64_t(1) << 62;
/* Free cells that the trigger keeps back, beyond GC_TRIGGER_SIZE, once the
 * heap has reached max_heap_size: it grows no more, so they are the room a
 * heap-too-big error takes on its way to its handler. */
constexpr int64_t HEAP_LIMIT_RESERVE = 1024;
static_assert(INITIAL_HEAP_SIZE % HEAP_GROWTH_GRANULE == 0, "heap size granule");

#ifndef ZV_GC_STRESS_INTERVAL
/* In stress builds, the checking allocation collects once per this many
 * cells, or once per heap_size / ZV_GC_STRESS_HEAP_DIVISOR cells in a large
 * heap, so that a test holding millions of cells still runs in seconds. */
#define ZV_GC_STRESS_INTERVAL 100
#endif
#ifndef ZV_GC_STRESS_HEAP_DIVISOR
#define ZV_GC_STRESS_HEAP_DIVISOR 512
#endif

/* ---- allocation ---- */

/* True while an error that a growth of the heap raised (heap-too-big, a
 * cyclic argument list) is on its way to its handler. */
inline bool growth_is_raising(zv_scheme *sc) { return sc->growth_raise_frame != 0; }

/* The trigger's place after a collection: GC_TRIGGER_SIZE cells above the
 * bottom of the free stack, and HEAP_LIMIT_RESERVE more while the heap is at
 * max_heap_size and no error that a growth raised is using them. */
inline zv_cell **normal_gc_trigger(zv_scheme *sc) {
  bool reserve = sc->heap_size >= sc->max_heap_size && !growth_is_raising(sc);
  return sc->free_heap + GC_TRIGGER_SIZE + (reserve ? HEAP_LIMIT_RESERVE : 0);
}

/* A jump to target is leaving the frames below it: a raise of heap growth
 * among them has reached its handler (or the top), and the trigger takes its
 * reserve back at the next collection. */
inline void growth_raise_left(zv_scheme *sc, const void *target) {
  if (sc->growth_raise_frame != 0 && uintptr_t(target) > sc->growth_raise_frame) sc->growth_raise_frame = 0;
}

/* Collects, and grows the heap when too little was freed; only grows while
 * gc_off (or while a collection is running). */
void try_to_call_gc(zv_scheme *sc);

#ifdef ZV_GC_STRESS
/* Stress builds: a full collection every ZV_GC_STRESS_INTERVAL allocations. */
void gc_stress_step(zv_scheme *sc);
#endif

/* The checking allocation: collects (or grows) first when 64 or fewer cells
 * are free. Afterwards at least 64 more cells may be taken unchecked. */
inline zv_pointer new_heap_cell(zv_scheme *sc) {
#ifdef ZV_GC_STRESS
  gc_stress_step(sc);
#endif
  if (sc->free_heap_top <= sc->free_heap_trigger) try_to_call_gc(sc);
  return *(--sc->free_heap_top);
}

/* Pops a free cell without the trigger test: only within 64 cells of a
 * checking allocation. */
inline zv_pointer new_heap_cell_unchecked(zv_scheme *sc) {
  return *(--sc->free_heap_top);
}

/* A heap cell with its full type word written; the caller fills the rest. */
inline zv_pointer new_cell(zv_scheme *sc, uint64_t type_word) {
  zv_pointer p = new_heap_cell(sc);
  set_full_type(p, type_word);
  return p;
}

inline zv_pointer new_cell_unchecked(zv_scheme *sc, uint64_t type_word) {
  zv_pointer p = new_heap_cell_unchecked(sc);
  set_full_type(p, type_word);
  return p;
}

/* Number of cells on the free-cell stack. */
inline int64_t free_heap_size(zv_scheme *sc) { return sc->free_heap_top - sc->free_heap; }

/* Makes sure at least size cells are free: collects once (even while gc_off),
 * then grows until the request fits. */
void check_free_heap_size(zv_scheme *sc, zv_int size);

/* For a short stretch that takes up to size cells with the collector off:
 * while the collector is on, collects now (growing the heap as
 * try_to_call_gc does) when the stretch would reach the trigger, where the
 * heap could only grow. Whatever the stretch uses must be reachable. */
void make_room_before_gc_off(zv_scheme *sc, zv_int size);

/* Grows the heap: size 0 by the growth policy (x4 or x2), otherwise to at
 * least size (doubling). Raises out-of-memory with the heap unchanged when
 * memory cannot be had, and heap-too-big once the size reaches max_heap_size;
 * a heap already that large does not grow, and raises at once. */
void resize_heap_to(zv_scheme *sc, int64_t size);

/* ---- the heap's life ---- */

/* Builds the start heap of `size` cells (INITIAL_HEAP_SIZE at start-up) and
 * sets the collector's settings to their defaults. */
void make_heap(zv_scheme *sc, int64_t size);

/* Frees the heap's arrays (its chunks are saved pointers, freed with them). */
void free_heap_arrays(zv_scheme *sc);

/* ---- permanent cells ---- */

/* Empties the permanent-cell counters (the record's first step, before the
 * unique constants take their cells). */
void init_permanent_cells(zv_scheme *sc);

/* A zero-filled permanent cell; the caller writes a type word with unheap. */
zv_pointer alloc_pointer(zv_scheme *sc);

/* A zero-filled big cell that refills heap position loc. */
zv_pointer alloc_big_pointer(zv_scheme *sc, int64_t loc);

/* Heap index of the position that holds heap cell p. */
int64_t heap_location(zv_scheme *sc, zv_pointer p);

/* Returns a cell its maker has just taken (and listed nowhere) to the free stack. */
void free_cell(zv_scheme *sc, zv_pointer p);

/* Moves heap cell x out of the heap; a fresh big cell takes its position. */
zv_pointer petrify(zv_scheme *sc, zv_pointer x);

/* petrify for a built-in gensym, which also leaves the gensyms list. */
void remove_gensym_from_heap(zv_scheme *sc, zv_pointer x);

/* Makes x permanent, and for lists everything reached through them: pairs,
 * atoms and gensyms leave the heap; vectors, hash tables, closures and lets
 * stay in it and are listed in permanent_objects. Walks without recursion. */
void remove_from_heap(zv_scheme *sc, zv_pointer x);

void add_permanent_object(zv_scheme *sc, zv_pointer x);
void add_permanent_let_or_slot(zv_scheme *sc, zv_pointer x);

#endif
