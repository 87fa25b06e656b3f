/* The evaluation stack and the op stack: creation, reset and growth. */
#include "core/stacks.h"

#include <pthread.h>
#include <stdlib.h>
#include <string.h>

#include "core/blocks.h"
#include "core/error.h"
#include "core/gc.h"
#include "core/heap.h"
#include "core/opcodes.h"
#include "core/scratch.h"
#include "core/symbols.h"
#include "data/strings.h"

/* ---- creation ---- */

void init_stacks(zv_scheme *sc) {
  /* The evaluation stack: a vector of 4096 () entries on the vectors list,
   * retyped T_STACK with no flags. The block comes first so that the cell is
   * complete as soon as it exists. */
  block_t *b = mallocate(sc, INITIAL_STACK_SIZE * sizeof(zv_pointer));
  zv_pointer *objects = (zv_pointer *)b->dx.data;
  for (uint32_t i = 0; i < INITIAL_STACK_SIZE; i++) objects[i] = sc->nil;
  b->ex.ex_info = nullptr;
  zv_pointer stk = new_cell(sc, T_STACK);
  stk->object.stk.length = INITIAL_STACK_SIZE;
  stk->object.stk.objects = objects;
  stk->object.stk.block = b;
  stk->object.stk.top = 0;
  stk->object.stk.flags = 0;
  sc->stack = stk;
  sc->stack_size = INITIAL_STACK_SIZE;
  sc->stack_start = objects;
  sc->stack_end = objects;
  sc->stack_resize_trigger = objects + (INITIAL_STACK_SIZE - STACK_RESIZE_MARGIN);
  sc->max_stack_size = DEFAULT_MAX_STACK_SIZE;
  add_to_gc_list(sc->vectors, stk);

  /* The op stack: a bare array from the C allocator. */
  zv_pointer *ops = (zv_pointer *)zv_c_malloc(2 * INITIAL_OP_STACK_SIZE * sizeof(zv_pointer));
  if (!ops) out_of_memory_error(sc, "the op stack");
  for (uint32_t i = 0; i < INITIAL_OP_STACK_SIZE; i++) {
    ops[i] = sc->nil;
    ops[INITIAL_OP_STACK_SIZE + i] = sc->nil;
  }
  sc->op_stack = ops;
  sc->op_stack_size = INITIAL_OP_STACK_SIZE;
  sc->op_stack_now = ops;
  sc->op_stack_end = ops + INITIAL_OP_STACK_SIZE;
}

void free_stacks(zv_scheme *sc) {
  free(sc->op_stack);
  sc->op_stack = sc->op_stack_now = sc->op_stack_end = nullptr;
  sc->op_stack_size = 0;
}

/* ---- reset ---- */

void stack_reset(zv_scheme *sc) {
  sc->stack_end = sc->stack_start;
  sc->stack_start[3] = op_to_word(OP_EVAL_DONE);
  sc->stack_end = sc->stack_start + FRAME_WORDS;
  release_stack_reserve(sc);
}

/* ---- growth ---- */

/* Raises stack-too-big; returns only when no jump point is held. */
static void report_stack_too_big(zv_scheme *sc, const char *message) {
  zv_error(sc, make_symbol(sc, "stack-too-big", 13),
           set_elist_1(sc, wrap_string(sc, message, zv_int(strlen(message)))));
}

[[noreturn]] static void stack_too_big(zv_scheme *sc, const char *message) {
  report_stack_too_big(sc, message);
  raise_returned(__func__);
}

/* The trigger's place when it keeps margin entries below the end. */
static inline zv_pointer *trigger_below_end(zv_scheme *sc, uint32_t margin) {
  return sc->stack_start + (sc->stack_size - margin);
}

/* The room below the usual trigger must be at least what the reserve gave:
 * a catch handler that runs just below the point where the stack ran out
 * keeps the reserve. */
void release_stack_reserve(zv_scheme *sc) {
  zv_pointer *usual = trigger_below_end(sc, STACK_RESIZE_MARGIN);
  if (sc->stack_resize_trigger > usual && sc->stack_end <= usual - (STACK_RESIZE_MARGIN - STACK_ERROR_MARGIN))
    sc->stack_resize_trigger = usual;
}

void restore_stack_trigger(zv_scheme *sc) { sc->stack_resize_trigger = trigger_below_end(sc, STACK_RESIZE_MARGIN); }

/* The stack cannot grow: the handling of the error gets the room between
 * the trigger and the error margin, or, when that handling is what ran out,
 * the room up to the last margin for its own report. The error is raised
 * once per level; the trigger goes back when the unwinding cuts the stack. */
[[noreturn]] static void stack_cannot_grow(zv_scheme *sc, const char *message) {
  zv_pointer *for_handling = trigger_below_end(sc, STACK_ERROR_MARGIN);
  zv_pointer *for_report = trigger_below_end(sc, STACK_LAST_MARGIN);
  if (sc->stack_resize_trigger < for_handling)
    sc->stack_resize_trigger = for_handling;
  else if (sc->stack_resize_trigger < for_report)
    sc->stack_resize_trigger = for_report;
  stack_too_big(sc, message);
}

/* The stack doubled to new_size entries (at most UINT32_MAX). */
static void grow_stack_to(zv_scheme *sc, uint64_t new_size) {
  int64_t depth = sc->stack_end - sc->stack_start;
  zv_pointer stk = sc->stack;
  block_t *b = reallocate_or_null(sc, stk->object.stk.block, size_t(new_size) * sizeof(zv_pointer));
  if (!b) stack_cannot_grow(sc, "no room to expand stack?");
  b->ex.ex_info = nullptr;
  zv_pointer *objects = (zv_pointer *)b->dx.data;
  for (uint64_t i = sc->stack_size; i < new_size; i++) objects[i] = sc->nil;

  stk->object.stk.block = b;
  stk->object.stk.objects = objects;
  stk->object.stk.length = zv_int(new_size);
  sc->stack_size = uint32_t(new_size);
  sc->stack_start = objects;
  sc->stack_end = objects + depth;
  sc->stack_resize_trigger = objects + (new_size - STACK_RESIZE_MARGIN);
  if (sc->gc_stats & 4)  /* the stack-growth report bit */
    zv_warn(sc, 128, "stack grows to %u\n", sc->stack_size);
}

void resize_stack(zv_scheme *sc) {
  /* 64-bit arithmetic: the doubled size never wraps, whatever max_stack_size holds. */
  uint64_t new_size = uint64_t(sc->stack_size) * 2;
  if (new_size > sc->max_stack_size || new_size > UINT32_MAX)
    stack_cannot_grow(sc, "stack has grown past (*zv* 'max-stack-size)");
  grow_stack_to(sc, new_size);
}

void resize_stack_for_host(zv_scheme *sc) {
  uint64_t new_size = uint64_t(sc->stack_size) * 2;
  if (sc->longjmp_ok || new_size > UINT32_MAX) {
    resize_stack(sc);
    return;
  }
  /* grown first: the report needs room of its own */
  grow_stack_to(sc, new_size);
  if (new_size > sc->max_stack_size) report_stack_too_big(sc, "stack has grown past (*zv* 'max-stack-size)");
}

void resize_op_stack(zv_scheme *sc) {
  int64_t depth = sc->op_stack_now - sc->op_stack;
  uint64_t new_size = uint64_t(sc->op_stack_size) * 2;
  zv_pointer *ops = (new_size > UINT32_MAX)
                        ? nullptr
                        : (zv_pointer *)zv_c_realloc(sc->op_stack, 2 * size_t(new_size) * sizeof(zv_pointer));
  if (!ops) out_of_memory_error(sc, "the op stack");
  /* the calls beside the entries move up to the new upper half */
  memmove(ops + new_size, ops + sc->op_stack_size, size_t(sc->op_stack_size) * sizeof(zv_pointer));
  for (uint64_t i = sc->op_stack_size; i < new_size; i++) {
    ops[i] = sc->nil;
    ops[new_size + i] = sc->nil;
  }
  sc->op_stack = ops;
  sc->op_stack_size = uint32_t(new_size);
  sc->op_stack_now = ops + depth;
  sc->op_stack_end = ops + new_size;
}

/* ---- the machine stack ---- */

/* The lowest frame address that code recursing on the machine stack may
 * reach on this thread: the stack's low end plus a reserve for the deepest
 * single level and the error exit; *handling is the lower address that the
 * handling of the guard's own error may reach, a quarter of the reserve above
 * the low end. 0 when the bounds are unknown. */
static uintptr_t find_stack_limit(uintptr_t *handling) {
  uintptr_t low = 0;
  size_t size = 0;
  *handling = 0;
#if defined(__linux__)
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) != 0) return 0;
  void *addr = nullptr;
  int r = pthread_attr_getstack(&attr, &addr, &size);
  pthread_attr_destroy(&attr);
  if (r != 0 || !addr) return 0;
  low = uintptr_t(addr);
#elif defined(__APPLE__)
  uintptr_t high = uintptr_t(pthread_get_stackaddr_np(pthread_self()));
  size = pthread_get_stacksize_np(pthread_self());
  low = high - size;
#else
  return 0;
#endif
  size_t reserve = size / 8;
  if (reserve < 64 * 1024) reserve = 64 * 1024;
  if (reserve > 1024 * 1024) reserve = 1024 * 1024;
  if (size <= reserve) return 0;
  *handling = low + reserve / 4;
  return low + reserve;
}

/* The guard's state on this thread. Once it has fired, the error it raises
 * is handled (a catch handler, *error-hook*, the report) below the frame
 * where it fired, down to the handling limit; a check made above that frame
 * finds the handling over, as the stack has unwound past it. */
static thread_local struct {
  bool known;
  uintptr_t limit, handling_limit, fired_at;
} machine_stack = {false, 0, 0, 0};

bool machine_stack_is_low(void) {
  if (!machine_stack.known) {
    machine_stack.limit = find_stack_limit(&machine_stack.handling_limit);
    machine_stack.known = true;
  }
  uintptr_t here = uintptr_t(__builtin_frame_address(0));
  if (machine_stack.fired_at != 0) {
    if (here <= machine_stack.fired_at) return here < machine_stack.handling_limit;
    machine_stack.fired_at = 0;
  }
  if (here >= machine_stack.limit) return false;
  machine_stack.fired_at = here;
  return true;
}
