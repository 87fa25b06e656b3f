/* The collector: per-type mark routines driven by an explicit mark stack,
 * the collection driver with its roots, the heap sweep, and the fifteen
 * collection lists whose dead members release their outside memory.
 *
 * Process start-up calls init_mark_functions once (under the start-up lock);
 * areas whose records the collector cannot read themselves (ports, C objects,
 * C functions*) install their routines and release actions right after it,
 * with set_mark_function and set_gc_list_actions. Nothing writes these
 * process-wide tables after that: what varies at run time (gensyms, views
 * of other vectors, function ports, C functions* with traced defaults) is
 * recognized by each routine from the cell's own flags.
 *
 * Marking never recurses: gc_mark sets a container's mark and pushes it on
 * the thread's mark stack, and the drain loop traces it. */
#ifndef ZV_CORE_GC_H
#define ZV_CORE_GC_H

#include <stddef.h>
#include <stdint.h>

#include "core/cell.h"
#include "core/scheme.h"

/* ---- collection lists ---- */

/* The cells of one kind that own memory outside the cell. */
struct gc_list_t {
  zv_pointer *list;   /* registered cells in registration order; null = dropped */
  zv_int size;        /* capacity (4 when made, doubled when full) */
  zv_int loc;         /* cells registered */
  zv_scheme *sc;      /* owner, for reporting a failed registration */
};

/* The fifteen lists in the order the sweep walks them. */
#define ZV_GC_LISTS(X)                                                         \
  X(GC_LIST_STRINGS, strings)                                                 \
  X(GC_LIST_GENSYMS, gensyms)                                                 \
  X(GC_LIST_UNDEFINEDS, undefineds)                                           \
  X(GC_LIST_C_OBJECTS, c_objects)                                             \
  X(GC_LIST_LAMBDAS, lambdas)                                                 \
  X(GC_LIST_VECTORS, vectors)                                                 \
  X(GC_LIST_MULTIVECTORS, multivectors)                                       \
  X(GC_LIST_HASH_TABLES, hash_tables)                                         \
  X(GC_LIST_WEAK_HASH_ITERATORS, weak_hash_iterators)                         \
  X(GC_LIST_OPT1_FUNCS, opt1_funcs)                                           \
  X(GC_LIST_INPUT_PORTS, input_ports)                                         \
  X(GC_LIST_INPUT_STRING_PORTS, input_string_ports)                           \
  X(GC_LIST_OUTPUT_PORTS, output_ports)                                       \
  X(GC_LIST_CONTINUATIONS, continuations)                                     \
  X(GC_LIST_WEAK_REFS, weak_refs)

enum gc_list_kind_t {
#define ZV_GC_LIST_ENUM(kind, field) kind,
  ZV_GC_LISTS(ZV_GC_LIST_ENUM)
#undef ZV_GC_LIST_ENUM
  GC_NUM_LISTS
};
static_assert(GC_NUM_LISTS == 15, "fifteen collection lists");

/* What the sweep does with a registered cell: `dead` runs for a cell the heap
 * sweep has just freed (type word 0; its union still holds what it held),
 * `live` for a survivor, which stays listed while it returns true. */
typedef void (*gc_dead_action_t)(zv_scheme *sc, zv_pointer p);
typedef bool (*gc_live_action_t)(zv_scheme *sc, zv_pointer p);

/* Installs a list's actions; only during process start-up. */
void set_gc_list_actions(gc_list_kind_t kind, gc_dead_action_t dead, gc_live_action_t live);
/* The actions installed for a list. */
gc_dead_action_t gc_list_dead_action(gc_list_kind_t kind);
gc_live_action_t gc_list_live_action(gc_list_kind_t kind);

/* A new empty list of capacity 4 for sc, or null when memory fails. */
gc_list_t *make_gc_list(zv_scheme *sc);

/* Makes the fifteen lists (in start-up order); raises out-of-memory on failure. */
void make_gc_lists(zv_scheme *sc);

/* Interpreter teardown: runs the release of every registered cell, dead or
 * alive, and empties the lists. */
void release_gc_lists(zv_scheme *sc);

/* Frees the fifteen lists (interpreter teardown). */
void free_gc_lists(zv_scheme *sc);

/* Out-of-line growth of add_to_gc_list; raises out-of-memory, with the list
 * unchanged, when the array cannot be doubled. */
void grow_gc_list(gc_list_t *lst);

/* Registers p on the list. */
inline void add_to_gc_list(gc_list_t *lst, zv_pointer p) {
  if (lst->loc == lst->size) grow_gc_list(lst);
  lst->list[lst->loc++] = p;
}

/* ---- marking ---- */

typedef void (*mark_routine_t)(zv_pointer p);

/* The routine that traces a cell of each type; filled once per process. */
extern mark_routine_t mark_function[NUM_TYPES];
/* True for the types whose routine only sets the mark (or does nothing):
 * gc_mark runs them at once instead of deferring them to the mark stack. */
extern bool mark_is_leaf[NUM_TYPES];

/* Fills mark_function and mark_is_leaf; idempotent. Process start-up only. */
void init_mark_functions(void);

/* Installs a tracing routine for a type; only during process start-up (the
 * owner of a record the collector cannot read, such as a port's). */
void set_mark_function(cell_type_t t, mark_routine_t f);

/* The mark stack of the collection running on this thread. */
struct gc_mark_stack_t {
  zv_pointer *items;
  size_t top, cap;
  bool overflowed;     /* a push failed for want of memory: rescan the heap */
};
extern constinit thread_local gc_mark_stack_t gc_mark_stack;

/* Out-of-line part of a push: grows the stack, or records the overflow. */
void gc_mark_push_slow(zv_pointer p);

/* Defers tracing p: sets its mark now and pushes it. */
inline void gc_mark_push(zv_pointer p) {
  set_mark(p);
  gc_mark_stack_t &ms = gc_mark_stack;
  if (ms.top < ms.cap)
    ms.items[ms.top++] = p;
  else
    gc_mark_push_slow(p);
}

/* Marks one reference: nothing when p is marked; leaves are marked at once,
 * containers are marked and pushed, to be traced by the drain loop. */
inline void gc_mark(zv_pointer p) {
  if (!is_marked(p)) {
    cell_type_t t = type(p);
    if (mark_is_leaf[t])
      mark_function[t](p);
    else
      gc_mark_push(p);
  }
}

/* The host's mark entry: gc_mark(p). */
extern "C" void zv_mark(zv_pointer p);

/* Traces everything pushed so far (and rescans after an overflow). */
void gc_mark_drain(void);

/* The routines named after the rules they follow. Each traces its cell: sets
 * its mark and marks what it references; none recurses. */
void mark_noop(zv_pointer p);
void just_mark(zv_pointer p);
void mark_pair(zv_pointer p);
void mark_slot(zv_pointer p);
void mark_let(zv_pointer p);
void mark_vector(zv_pointer p);
void mark_stack_1(zv_pointer stack, zv_int top);
void gc_owlet_mark(zv_pointer p);

/* Element markers of typed vectors (the `marker` kept by type predicates). */
void mark_vector_1(zv_pointer v, zv_int top);
void mark_typed_vector_1(zv_pointer v, zv_int top);
void mark_symbol_vector(zv_pointer v, zv_int top);
void mark_simple_vector(zv_pointer v, zv_int top);
void just_mark_vector(zv_pointer v, zv_int top);

/* Records (or replaces) the setter of procedure p in the setters list. */
void add_setter(zv_scheme *sc, zv_pointer p, zv_pointer setter);

/* ---- collection ---- */

/* One complete collection; returns the number of cells freed. Does nothing
 * (returns 0) when a collection of sc is already running on this thread. */
int64_t gc(zv_scheme *sc);

/* The collection-list phase of gc: dead cells' releases, weak references. */
void sweep(zv_scheme *sc);

/* Adds a root-marking step for records the collector cannot read itself
 * (format levels, profiling data); only during process start-up. */
void add_gc_root_hook(void (*f)(zv_scheme *sc));

/* True while a collection of sc runs on this thread (its sweep included):
 * allocations then grow the heap instead of collecting. */
bool gc_in_progress(zv_scheme *sc);

/* Called by the error exit: if a collection of sc is running on this thread
 * it is wound up so that the heap, the lists and the marks are consistent
 * before the error unwinds past it. */
void gc_abandon(zv_scheme *sc);

/* The `gc` built-in: (gc) collects, (gc #f) switches the allocation trigger
 * off, (gc #t) on and collects. */
zv_pointer g_gc(zv_scheme *sc, zv_pointer args);

#endif
