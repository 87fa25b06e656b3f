/* Start-up calls init_stacks (after the heap and the collection lists exist,
 * with gc off): the evaluation stack and the op stack. zv_free calls free_stacks.
 *
 * The evaluation stack of four-word frames (code, let, args, operation) and
 * the op stack of single values. Pushes do not test for room: the evaluator
 * calls check_stack_size before operations that push, and the 2048 entries
 * between the trigger and the end of the array hold 512 frames. */
#ifndef ZV_CORE_STACKS_H
#define ZV_CORE_STACKS_H

#include "core/cell.h"
#include "core/opcodes.h"
#include "core/scheme.h"

constexpr uint32_t INITIAL_STACK_SIZE = 4096;
constexpr uint32_t STACK_RESIZE_MARGIN = 2048;     /* entries between the trigger and the end */
/* When the stack cannot grow, stack-too-big is raised with the trigger moved
 * up into the margin: the entries it passes are the room the error's handling
 * (unwinding, a catch handler, *error-hook*, the report) may use. Should that
 * run out too, the trigger moves once more, to give the second error's report
 * room; the entries left above it take the pushes made without a test. */
constexpr uint32_t STACK_ERROR_MARGIN = 1024;
constexpr uint32_t STACK_LAST_MARGIN = 512;
/* The starting (*zv* 'max-stack-size), the same on every machine: 2^22
 * entries rather than 2^30, so that a runaway recursion ends in stack-too-big
 * quickly and in bounded memory (each level also grows the heap by a let and
 * its values: a few hundred MB at this limit, where 2^30 took gigabytes and
 * seconds), while a plain recursion a million levels deep still has room. */
constexpr uint32_t DEFAULT_MAX_STACK_SIZE = 4194304;
constexpr uint32_t INITIAL_OP_STACK_SIZE = 64;
constexpr int FRAME_WORDS = 4;

/* The frame layout is the layout of the first four registers. */
static_assert(offsetof(zv_scheme, args) - offsetof(zv_scheme, code) == 2 * sizeof(zv_pointer), "frame words");

/* Makes both stacks: 4096 entries and 64 entries, every entry (). */
void init_stacks(zv_scheme *sc);

/* Releases the op stack's array (the evaluation stack's block goes with the heap). */
void free_stacks(zv_scheme *sc);

/* Doubles the evaluation stack; raises stack-too-big past max_stack_size or
 * when the memory cannot be had, with the stack unchanged and the trigger
 * moved up for the error's handling. */
void resize_stack(zv_scheme *sc);
/* resize_stack for a host's own frame. Outside any evaluation the limit is
 * reported as stack-too-big (with no jump point the report returns) and the
 * stack doubles all the same, so that the frame is pushed and the host's
 * pop, which cannot know of the error, finds it. */
void resize_stack_for_host(zv_scheme *sc);

/* After a stack-too-big: gives the trigger its usual place again once the
 * stack is back below it by at least the room the error's handling had
 * (called where unwinding cuts the stack, as a catch does before its handler
 * runs there). */
void release_stack_reserve(zv_scheme *sc);

/* After a stack-too-big whose handling is over (reported or given to
 * *error-hook*, and the evaluation abandoned): the trigger goes back to its
 * usual place wherever the stack stands, so a later error has the whole
 * reserve again. */
void restore_stack_trigger(zv_scheme *sc);

/* Empties the evaluation stack down to one OP_EVAL_DONE frame. */
void stack_reset(zv_scheme *sc);

/* Doubles the op stack; raises out-of-memory, with the op stack unchanged,
 * when the memory cannot be had. */
void resize_op_stack(zv_scheme *sc);

/* ---- frames ---- */

/* A frame's op word may carry the values mark above the operation's 16
 * bits: several values that a run of Scheme code started from C gave came
 * back to that C code while the frame was the one the loop pops next (see
 * leave_c_run in eval/entry.cpp). Every reader but the loop's own pop sees
 * the operation alone; the loop's pop keeps the mark, which its range test
 * of the operation sends to a cold path (deliver_to_marked_frame in
 * eval/values.h). */
constexpr uintptr_t FRAME_OP_BITS = 0xffff;
constexpr uintptr_t FRAME_VALUES_MARK = uintptr_t(1) << 16;
static_assert(NUM_OPS <= FRAME_OP_BITS, "an operation fits below the values mark");
inline zv_pointer op_to_word(opcode_t op) { return reinterpret_cast<zv_pointer>(op); }
inline opcode_t word_to_op(zv_pointer w) { return opcode_t(reinterpret_cast<uintptr_t>(w) & FRAME_OP_BITS); }
/* The frame whose op word is *word is marked for several values. */
inline void mark_frame_for_values(zv_pointer *word) {
  *word = reinterpret_cast<zv_pointer>(reinterpret_cast<uintptr_t>(*word) | FRAME_VALUES_MARK);
}
inline void unmark_frame_for_values(zv_pointer *word) {
  *word = reinterpret_cast<zv_pointer>(reinterpret_cast<uintptr_t>(*word) & ~FRAME_VALUES_MARK);
}
inline bool frame_marked_for_values(zv_pointer word) {
  return (reinterpret_cast<uintptr_t>(word) & FRAME_VALUES_MARK) != 0;
}
/* The op word of the frame on top of the stack. */
inline opcode_t stack_top_op(zv_scheme *sc) { return word_to_op(sc->stack_end[-1]); }

/* Entries of the evaluation stack in use. */
inline int64_t stack_depth(zv_scheme *sc) { return sc->stack_end - sc->stack_start; }

/* The growth test made before operations (and deep walks) that push. */
inline void check_stack_size(zv_scheme *sc) {
  if (sc->stack_end >= sc->stack_resize_trigger) resize_stack(sc);
}

/* Pushes (code, curlet, args, op). */
inline void push_stack(zv_scheme *sc, opcode_t op, zv_pointer args, zv_pointer code) {
  zv_pointer *e = sc->stack_end;
  e[0] = code;
  e[1] = sc->curlet;
  e[2] = args;
  e[3] = op_to_word(op);
  sc->stack_end = e + FRAME_WORDS;
}

/* Pushes the current code, curlet and args registers with op. */
inline void push_stack_direct(zv_scheme *sc, opcode_t op) {
  push_stack(sc, op, sc->args, sc->code);
}

/* Pushes a frame that writes only args and the operation; the code and let
 * words keep what an earlier frame left there (always a valid cell). */
inline void push_stack_no_code_no_let(zv_scheme *sc, opcode_t op, zv_pointer args) {
  zv_pointer *e = sc->stack_end;
  e[2] = args;
  e[3] = op_to_word(op);
  sc->stack_end = e + FRAME_WORDS;
}

/* Pops the top frame into the code, curlet, args and cur_op registers. The
 * loop's own pop keeps the values mark in cur_op (keep_mark). */
inline void pop_stack(zv_scheme *sc, bool keep_mark = false) {
  zv_pointer *e = sc->stack_end - FRAME_WORDS;
  sc->stack_end = e;
  sc->code = e[0];
  sc->curlet = e[1];
  sc->args = e[2];
  sc->cur_op = keep_mark ? reinterpret_cast<opcode_t>(e[3]) : word_to_op(e[3]);
}

/* Removes the top frame, which the caller pushed as its own: a values mark
 * it carries goes to the frame below, which the loop pops next when the
 * caller's value goes straight back to it. */
inline void pop_own_frame(zv_scheme *sc) {
  zv_pointer *e = sc->stack_end - FRAME_WORDS;
  if (frame_marked_for_values(e[3]) && e > sc->stack_start) [[unlikely]]
    mark_frame_for_values(e - 1);
  sc->stack_end = e;
}

/* The same for a frame that kept the caller's code, let and args while C
 * code ran something that moves them: they go back to the registers. */
inline void pop_own_frame_with_registers(zv_scheme *sc) {
  const zv_pointer *e = sc->stack_end - FRAME_WORDS;
  sc->code = e[0];
  sc->curlet = e[1];
  sc->args = e[2];
  pop_own_frame(sc);
}

/* Cuts the stack back to depth, removing frames the caller pushed above
 * it: a values mark on the top one goes to the frame below them, as
 * pop_own_frame passes it. */
inline void pop_own_frames_to(zv_scheme *sc, int64_t depth) {
  zv_pointer *base = sc->stack_start + depth;
  if (sc->stack_end > base && frame_marked_for_values(sc->stack_end[-1]) && base > sc->stack_start) [[unlikely]]
    mark_frame_for_values(base - 1);
  sc->stack_end = base;
}

/* ---- op stack ---- */

/* Pushes x; the array doubles when x fills it, so that op_stack_now < op_stack_end
 * always holds between operations (growth happens before the store, so a
 * failed growth leaves the op stack as it was). */
inline void push_op_stack(zv_scheme *sc, zv_pointer x) {
  if (sc->op_stack_now + 1 >= sc->op_stack_end) resize_op_stack(sc);
  sc->op_stack_now[sc->op_stack_size] = sc->nil;
  *sc->op_stack_now++ = x;
}

/* The upper half of the op stack's array holds, beside each entry, the call
 * form the general path is evaluating the arguments of for the function in
 * that entry (nil for entries pushed otherwise). Error messages name it; a
 * popped entry keeps its call until the next push, so an error raised as
 * the function is applied still finds it. */
inline void push_op_stack_call(zv_scheme *sc, zv_pointer f, zv_pointer call) {
  if (sc->op_stack_now + 1 >= sc->op_stack_end) resize_op_stack(sc);
  sc->op_stack_now[sc->op_stack_size] = call;
  *sc->op_stack_now++ = f;
}

inline zv_pointer pop_op_stack(zv_scheme *sc) { return *--sc->op_stack_now; }

/* True when little of this thread's machine stack is left: code that nests
 * on it (the writers, evaluations started from C) stops with stack-too-big.
 * Below the point where it said so, the handling of that error may go on
 * into a part of the reserve before it says so again. */
bool machine_stack_is_low(void);

#endif
