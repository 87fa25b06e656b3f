/* Walks over code trees, shared by core's strips and copies (closures.cpp)
 * and the optimizer's: a growable stack of cells from the C allocator, a
 * walk that visits every pair reachable from some trees once, and what a
 * strip of annotations clears on one pair. */
#ifndef ZV_CORE_CODE_WALKS_H
#define ZV_CORE_CODE_WALKS_H

#include <stdlib.h>

#include "core/blocks.h"
#include "core/cell.h"
#include "core/opcodes.h"
#include "core/scheme.h"

/* A growable array of cells from the C allocator, released before the walk
 * returns (nothing a walk calls can raise an error but its own growth). */
struct cell_stack {
  zv_pointer *items = nullptr;
  size_t top = 0, cap = 0;
};

static inline bool cell_stack_push(cell_stack *s, zv_pointer p) {
  if (s->top == s->cap) {
    size_t cap = s->cap ? s->cap * 2 : 64;
    zv_pointer *items = (zv_pointer *)zv_c_realloc(s->items, cap * sizeof(zv_pointer));
    if (!items) return false;
    s->items = items;
    s->cap = cap;
  }
  s->items[s->top++] = p;
  return true;
}

static inline void cell_stack_free(cell_stack *s) {
  free(s->items);
  s->items = nullptr;
  s->top = s->cap = 0;
}

/* Calls visit on every pair reachable through cars and cdrs from the trees
 * waiting in todo, each once, until visit returns true (the result is then
 * true); todo is emptied and freed, failed tells whether memory ran out.
 * Visited pairs carry tree-collected during the walk, so shared and cyclic
 * structure costs nothing extra, and pairs that carry it beforehand are
 * passed by; every mark the walk made is cleared before it returns. */
template <typename Visit>
static bool walk_pairs_core(cell_stack &todo, bool &failed, Visit visit) {
  cell_stack seen;
  bool stopped = false;
  while (!stopped && !failed && todo.top > 0) {
    zv_pointer p = todo.items[--todo.top];
    for (; is_pair(p) && !has_flag(p, T_TREE_COLLECTED); p = cdr(p)) {
      if (!cell_stack_push(&seen, p)) {
        failed = true;
        break;
      }
      set_flag(p, T_TREE_COLLECTED);
      if (visit(p)) {
        stopped = true;
        break;
      }
      if (is_pair(car(p)) && !cell_stack_push(&todo, car(p))) {
        failed = true;
        break;
      }
    }
  }
  for (size_t i = 0; i < seen.top; i++) clear_flag(seen.items[i], T_TREE_COLLECTED);
  cell_stack_free(&seen);
  cell_stack_free(&todo);
  return stopped;
}

/* The same, raising out-of-memory when the walk could not be done (or, given
 * out_of_memory, setting it instead). */
template <typename Visit>
static bool walk_pairs_from(zv_scheme *sc, cell_stack &todo, bool failed, Visit visit, bool *out_of_memory = nullptr) {
  bool stopped = walk_pairs_core(todo, failed, visit);
  if (failed) {
    if (out_of_memory) *out_of_memory = true;
    else out_of_memory_error(sc, "a code walk");
  }
  return stopped;
}

/* The flags that the optimizer and the checkers leave on code pairs. */
constexpr uint64_t ANNOTATION_FLAGS = T_OPTIMIZED | T_SYNTACTIC | T_UNSAFELY_OPT | T_CHECKED | T_HAS_FX | T_HAS_GX |
                                      T_HAS_FN | T_FX_TREEABLE | T_FX_TREED | T_UNKNOPT | T_SAFE_CLOSURE |
                                      T_VERY_SAFE_CLOSURE;

/* Every stored code goes, the general evaluator's own too: a call with a
 * lambda or a form as its head keeps fx functions in its argument holders
 * that the walk's new annotations of those arguments no longer fit. The one
 * exception is the call of an in-place lambda that binds its arguments one
 * by one: it reads no annotation and relies on no binding, and taking it
 * back to its first-run form would move where a wrong argument count is
 * raised (after every argument instead of at the first one too many). */
static inline bool clear_annotations_of(zv_pointer x) {
  if (optimize_op(x) != OP_F_NP) set_optimize_op(x, OP_UNOPT);
  clear_flag(x, ANNOTATION_FLAGS);
  return false;
}

#endif
