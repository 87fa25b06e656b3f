/* Continuations (copies of both stacks, re-entrant), exit procedures (cuts
 * back to a recorded depth), and the with-baffle fences that keep
 * continuations from jumping back into a block. Both jumps undo what the
 * frames they leave set up: dynamic-wind after-thunks, let-temporarily,
 * port redirections, escapes. */
#include "core/continuations.h"

#include <string.h>

#include "core/blocks.h"
#include "core/c_function_record.h"
#include "core/cell.h"
#include "core/error.h"
#include "core/gc.h"
#include "core/heap.h"
#include "core/lets.h"
#include "core/scratch.h"
#include "core/stacks.h"
#include "core/symbols.h"
#include "data/lists.h"
#include "data/strings.h"
#include "eval/eval.h"
#include "eval/eval_internal.h"
#include "eval/profile.h"
#include "eval/values.h"
#include "io/ports.h"
#include "optimizer/hooks.h"

static_assert(T_CONTINUATION == 37 && T_GOTO == 38, "continuation and goto type codes");



/* The value a jump delivers: () for no arguments, the one argument, or all
 * of them as multiple values. */
static zv_pointer jump_value(zv_scheme *sc, zv_pointer args) {
  if (is_null(args)) return sc->nil;
  if (is_null(cdr(args))) return car(args);
  return splice_in_values(sc, args);
}

/* ---- continuation cells ---- */

static inline block_t *cc_block(zv_pointer c) { return c->object.cwcc.block; }
static inline zv_pointer cc_name(zv_pointer c) { return cc_block(c)->dx.d_ptr; }
static inline void cc_set_name(zv_pointer c, zv_pointer name) { cc_block(c)->dx.d_ptr = name; }
static inline zv_pointer cc_stack(zv_pointer c) { return c->object.cwcc.stack; }
/* A saved stack's flags keep, above their low bits, the code epoch at the
 * capture. */
static inline uint32_t cc_epoch(zv_pointer stk) { return uint32_t(uint64_t(stk->object.stk.flags) >> 32); }
static inline void set_cc_epoch(zv_pointer stk, uint32_t epoch) {
  stk->object.stk.flags = int64_t((uint64_t(stk->object.stk.flags) & 0xffffffffu) | (uint64_t(epoch) << 32));
}
/* Beside the low bits that copy_stack sets: the continuation was taken while
 * no evaluation ran (a host's zv_make_continuation outside any), so it has
 * no evaluation to resume. */
static constexpr int64_t CC_OUTSIDE_EVALUATION = 4;
static inline int64_t cc_depth(zv_pointer c) { return c->object.cwcc.stack_end - c->object.cwcc.stack_start; }
static inline zv_int cc_key(zv_pointer c) { return cc_block(c)->ex.ckey; }

static inline zv_pointer *stack_objects(zv_pointer stk) { return stk->object.stk.objects; }

/* A vector-like cell of n words (all ()), on the vectors list so that the
 * sweep frees its block. type is T_STACK (frames) or T_VECTOR (op stack). */
static zv_pointer make_word_vector(zv_scheme *sc, int64_t n, uint8_t typ) {
  block_t *b = mallocate(sc, size_t(n > 0 ? n : 1) * sizeof(zv_pointer));
  zv_pointer *objs = (zv_pointer *)b->dx.data;
  for (int64_t i = 0; i < n; i++) objs[i] = sc->nil;
  b->ex.ex_info = nullptr;
  b->nx.ksym = nullptr;
  zv_pointer v = new_cell(sc, typ);
  if (typ == T_STACK) {
    v->object.stk.length = n;
    v->object.stk.objects = objs;
    v->object.stk.block = b;
    v->object.stk.top = n;
    v->object.stk.flags = 0;
  } else {
    v->object.vector.length = n;
    v->object.vector.elements.objects = objs;
    v->object.vector.block = b;
    v->object.vector.vget = nullptr;
    v->object.vector.setv.vset = nullptr;
  }
  add_to_gc_list(sc->vectors, v);
  return v;
}

/* ---- copying the stack ---- */

void make_room_for_cc_stack(zv_scheme *sc) {
  int64_t free_cells = free_heap_size(sc), eighth = sc->heap_size / 8;
  if (free_cells < eighth) {
    int64_t freed = gc(sc);
    if (freed < eighth) resize_heap_to(sc, 0);
  }
}

/* Carries `immutable` from the pairs of old_list to those of new_list. */
static void copy_stack_list_set_immutable(zv_pointer old_list, zv_pointer new_list) {
  zv_pointer slow = old_list;
  bool step = false;
  for (zv_pointer o = old_list, n = new_list; is_pair(o) && is_pair(n); o = cdr(o), n = cdr(n)) {
    if (has_flag(o, T_IMMUTABLE)) set_flag(n, T_IMMUTABLE);
    if (step) {
      slow = cdr(slow);
      if (cdr(o) == slow) break;
    }
    step = !step;
  }
}

/* An upper bound on the pairs a copy of list x takes: its length, or for a
 * circular list twice the steps the slow pointer takes before the fast one
 * meets it (the pairs before the cycle and one lap are at most that). */
static int64_t list_copy_cells(zv_pointer x) {
  int64_t steps = 0;
  zv_pointer slow = x, fast = x;
  while (is_pair(fast) && is_pair(cdr(fast))) {
    fast = cddr(fast);
    slow = cdr(slow);
    steps++;
    if (fast == slow) return 2 * steps + 2;
  }
  return 2 * steps + 1;
}

/* Whether a frame word that holds what w says is a list the frame's step may
 * change in place, which a copy of the stack must copy. A value kept as it
 * is (an argument's value, a constant, the call, a form) comes back as it
 * was: a copy would break eq? on the value, and lose the annotations of the
 * call. A tagged word is a list of values only when it starts with #<unused>. */
static inline bool word_is_gathered(zv_scheme *sc, resume_word w, zv_pointer x) {
  switch (w) {
  case RW_GATHERED:
  case RW_PENDING:
  case RW_VALUES:
    return true;
  case RW_TAGGED:
    return car(x) == sc->unused;
  default:
    return false;
  }
}

/* Whether the args word objs[i] (x, a pair) holds a list the frame's step
 * may change in place: the resume steps' frames say what they keep there,
 * and in the protect frames just below them; the general if step keeps its
 * form there. Any other frame's list is one it gathers. */
static bool args_word_is_gathered(zv_scheme *sc, zv_pointer *objs, int64_t i, int64_t depth) {
  auto op_at = [&](int64_t k) { return (k < depth) ? word_to_op(objs[k]) : OP_EVAL; /* no frame there */ };
  zv_pointer x = objs[i];
  opcode_t op = op_at(i + 1);
  switch (op) {
  case OP_IF1: /* the if form, or its rest */
    return false;
  case OP_GC_PROTECT:
    for (int64_t d = 1; d <= resume_frames.most_below; d++) {
      opcode_t above = op_at(i + 1 + d * FRAME_WORDS);
      const resume_frame &r = resume_frame_of(above);
      if (r.below >= d) return word_is_gathered(sc, r.below_args, x);
      if (above != OP_GC_PROTECT) break;
    }
    return true;
  default: {
    const resume_frame &r = resume_frame_of(op);
    return r.code == RW_NONE || word_is_gathered(sc, r.args, x);
  }
  }
}

/* A loop of map or for-each that walks its sequences through iterators
 * keeps its position in them, not in its counter: the iterator in the
 * counter's list for a one-sequence loop, a list of iterators for the
 * general loop. The other loops keep the list position itself. */
static bool loop_state_is_iterator_list(zv_pointer c, opcode_t op) {
  return (op == OP_FOR_EACH || op == OP_MAP || op == OP_MAP_GATHER) && is_pair(c->object.ctr.list);
}

static int64_t loop_state_cells(zv_pointer c, opcode_t op) {
  zv_pointer state = c->object.ctr.list;
  if (type(state) == T_ITERATOR) return 1;
  if (!loop_state_is_iterator_list(c, op)) return 0;
  int64_t n = 0;
  for (zv_pointer p = state; is_pair(p); p = cdr(p)) n += 2;
  return n;
}

/* A copy of an iterator at its current position; one over a weak table
 * holds the table's entries as the original does. */
static zv_pointer copy_iterator_unchecked(zv_scheme *sc, zv_pointer it) {
  zv_pointer x = new_cell_unchecked(sc, full_type(it));
  x->object = it->object;
  if (has_flag(x, T_WEAK_HASH_ITERATOR)) {
    zv_pointer table = x->object.iter.obj;
    if (is_hash_table(table) && table->object.hasher.block) {
      table->object.hasher.block->ln.tag++;
      add_to_gc_list(sc->weak_hash_iterators, x);
    } else
      clear_flag(x, T_WEAK_HASH_ITERATOR);
  }
  return x;
}

/* The counter's position, copied so that a resumed loop goes on from where
 * it was when the stack was saved, however far the first run went. */
static zv_pointer copy_loop_state_unchecked(zv_scheme *sc, zv_pointer c, opcode_t op) {
  zv_pointer state = c->object.ctr.list;
  if (type(state) == T_ITERATOR) return copy_iterator_unchecked(sc, state);
  if (!loop_state_is_iterator_list(c, op)) return state;
  zv_pointer head = sc->nil, tail = sc->nil;
  for (zv_pointer p = state; is_pair(p); p = cdr(p)) {
    zv_pointer it = car(p);
    zv_pointer q = cons_unchecked(sc, (type(it) == T_ITERATOR) ? copy_iterator_unchecked(sc, it) : it, sc->nil);
    if (is_null(head))
      head = q;
    else
      set_cdr(tail, q);
    tail = q;
  }
  return head;
}

/* The cells a stack copy takes: its argument lists and counters. */
static int64_t stack_copy_cells(zv_scheme *sc, zv_pointer *objs, int64_t depth, bool counters) {
  int64_t n = 0;
  for (int64_t i = 2; i < depth; i += FRAME_WORDS) {
    zv_pointer x = objs[i];
    if (is_pair(x) && args_word_is_gathered(sc, objs, i, depth))
      n += list_copy_cells(x);
    else if (counters && type(x) == T_COUNTER)
      n += 1 + list_copy_cells(x->object.ctr.result) + loop_state_cells(x, word_to_op(objs[i + 1]));
  }
  return n;
}

/* A copy of a proper list in unchecked cells (room was made beforehand). */
static zv_pointer copy_proper_list_unchecked(zv_scheme *sc, zv_pointer x) {
  if (!is_pair(x)) return x;
  zv_pointer head = cons_unchecked(sc, car(x), sc->nil), tail = head;
  for (x = cdr(x); is_pair(x); x = cdr(x)) {
    zv_pointer p = cons_unchecked(sc, car(x), sc->nil);
    set_cdr(tail, p);
    tail = p;
  }
  return head;
}

zv_pointer copy_stack(zv_scheme *sc, zv_pointer new_stack, zv_pointer old_stack, int64_t depth) {
  zv_pointer *oldv = stack_objects(old_stack);
  bool counters = (old_stack->object.stk.flags & 2) != 0;
  /* Room first: the copy takes most of its cells unchecked, and a deep
   * stack can hold more lists than the free margin (this may collect, before
   * anything is copied). */
  int64_t needed = stack_copy_cells(sc, oldv, depth, counters);
  if (needed > 0) check_free_heap_size(sc, needed + GC_TRIGGER_SIZE + 1);

  zv_pointer *newv = stack_objects(new_stack);
  oldv = stack_objects(old_stack);
  memcpy(newv, oldv, size_t(depth) * sizeof(zv_pointer));
  new_stack->object.stk.flags = 0;
  zv_gc_on(sc, false);
  bool lists = false;
  for (int64_t i = 2; i < depth; i += FRAME_WORDS) {
    zv_pointer x = oldv[i];
    if (is_pair(x) && args_word_is_gathered(sc, oldv, i, depth)) {
      zv_pointer y;
      if (is_null(cdr(x)))
        y = cons_unchecked(sc, car(x), sc->nil);
      else if (is_pair(cdr(x)) && is_null(cddr(x)))
        y = cons_unchecked(sc, car(x), cons_unchecked(sc, cadr(x), sc->nil));
      else
        y = copy_any_list(sc, x);
      newv[i] = y;
      copy_stack_list_set_immutable(x, y);
      lists = true;
    } else if (counters && type(x) == T_COUNTER) {
      zv_pointer y = new_cell_unchecked(sc, T_COUNTER);
      y->object.ctr = x->object.ctr;
      /* the results gathered so far are copied too: a finished map reverses
       * its result list in place, which must not reach a copy that a
       * continuation may resume later */
      y->object.ctr.result = copy_proper_list_unchecked(sc, x->object.ctr.result);
      y->object.ctr.list = copy_loop_state_unchecked(sc, x, word_to_op(oldv[i + 1]));
      newv[i] = y;
      new_stack->object.stk.flags |= 2;
    }
  }
  if (lists) new_stack->object.stk.flags |= 1;
  zv_gc_on(sc, true);
  return new_stack;
}

/* ---- baffles ---- */

/* The key of the innermost baffle around curlet, or -1. */
static zv_int find_any_baffle(zv_scheme *sc) {
  if (sc->baffle_ctr <= 0) return -1;
  for (zv_pointer e = sc->curlet; e && is_let(e); e = let_outlet(e))
    if (has_flag(e, T_BAFFLE_LET)) return e->object.envr.edat.key;
  return -1;
}

static bool find_baffle(zv_scheme *sc, zv_int key) {
  if (sc->baffle_ctr <= 0) return false;
  for (zv_pointer e = sc->curlet; e && is_let(e); e = let_outlet(e))
    if (has_flag(e, T_BAFFLE_LET) && e->object.envr.edat.key == key) return true;
  return false;
}

/* ---- capture ---- */

extern "C" zv_pointer zv_make_continuation(zv_scheme *sc) {
  sc->continuation_counter++;
  make_room_for_cc_stack(sc);
  if (sc->continuation_counter >= 2001) {
    gc(sc);
    sc->continuation_counter = 0;
  }

  int64_t depth = stack_depth(sc);
  zv_pointer stk = make_word_vector(sc, depth, T_STACK);
  sc->temp8 = stk;
  copy_stack(sc, stk, sc->stack, depth);
  set_cc_epoch(stk, sc->code_epoch);
  if (!sc->longjmp_ok) stk->object.stk.flags |= CC_OUTSIDE_EVALUATION;

  zv_pointer c = new_cell(sc, T_CONTINUATION);
  c->object.cwcc.block = nullptr;
  c->object.cwcc.stack = stk;
  c->object.cwcc.op_stack = nullptr;
  c->object.cwcc.stack_start = stack_objects(stk);
  c->object.cwcc.stack_end = stack_objects(stk) + depth;
  sc->temp8 = c;
  block_t *b = mallocate_block(sc);
  b->dx.d_ptr = sc->F;
  b->nx.ix.i1 = uint32_t(stk->object.stk.length);
  b->ex.ckey = -1;
  c->object.cwcc.block = b;

  int64_t n = sc->op_stack_now - sc->op_stack;
  /* the functions, then the calls beside them (nil where none), so that an
   * error after a re-entry still names the call being evaluated */
  zv_pointer ops = make_word_vector(sc, 2 * n, T_VECTOR);
  sc->temp8 = c;
  memcpy(ops->object.vector.elements.objects, sc->op_stack, size_t(n) * sizeof(zv_pointer));
  for (int64_t i = 0; i < n; i++)
    ops->object.vector.elements.objects[n + i] = sc->op_stack[sc->op_stack_size + i];
  c->object.cwcc.op_stack = ops;
  b->nx.ix.i2 = uint32_t(n);
  b->ln.tag = sc->op_stack_size;
  b->ex.ckey = find_any_baffle(sc);

  sc->temp8 = sc->nil;
  add_to_gc_list(sc->continuations, c);
  return c;
}

/* ---- the jump ---- */

/* A catch made inside the thunk comes back to the thunk's run, which goes on
 * to its end: the unwinding or jump that ran it goes on after it. */
void run_thunk_nested(zv_scheme *sc, zv_pointer thunk) {
  check_stack_size(sc);
  const int64_t base = stack_depth(sc);
  push_stack_direct(sc, OP_EVAL_DONE);
  sc->args = sc->nil;
  sc->code = thunk;
  eval_from_c(sc, base, OP_APPLY);
}

void dynamic_wind_leave(zv_scheme *sc, zv_pointer w) {
  if (type(w) != T_DYNAMIC_WIND || w->object.winder.state != DWIND_BODY) return;
  w->object.winder.state = DWIND_FINISH;
  if (w->object.winder.out != sc->F) run_thunk_nested(sc, w->object.winder.out);
}

/* Some saved frame of a dynamic-wind or let-temporarily holds x in its code word. */
static bool saved_frames_hold(zv_pointer *saved, int64_t top2, zv_pointer x) {
  for (int64_t j = 3; j < top2; j += FRAME_WORDS) {
    opcode_t op = word_to_op(saved[j]);
    if ((op == OP_DYNAMIC_WIND || op == OP_LET_TEMP_DONE) && saved[j - 3] == x) return true;
  }
  return false;
}

[[noreturn]] __attribute__((cold, noinline)) static void baffled_error(zv_scheme *sc, zv_pointer c) {
  zv_pointer name = cc_name(c);
  if (is_symbol(name))
    zv_error(sc, sc->baffled_symbol, set_elist_2(sc, text(sc, "continuation ~S can't jump into with-baffle"), name));
  else
    zv_error(sc, sc->baffled_symbol, set_elist_1(sc, text(sc, "continuation can't jump into with-baffle")));
  raise_returned(__func__);
}

/* The frame that ends a C-level run of the evaluator: popping it returns to
 * the C code that started the run. */
static inline bool ends_c_run(zv_pointer op_word) {
  opcode_t op = word_to_op(op_word);
  return op == OP_EVAL_DONE || op == OP_ERROR_HOOK_QUIT;
}

/* Where the saved stack's innermost run-ending frame starts, or -1. */
static int64_t innermost_c_run_end(zv_pointer *saved, int64_t top2) {
  for (int64_t j = top2 - 1; j > 0; j -= FRAME_WORDS)
    if (ends_c_run(saved[j])) return j - 3;
  return -1;
}

/* Whether the C-level run that the saved stack's innermost run-ending frame
 * returns to is still under way, and is the one the jump resumes: the live
 * stack holds that very frame at the same place, and every run started
 * above it is left by the jump. A run that has returned (a method that a
 * built-in applied, say, called again after the built-in's call ended) has
 * no C caller any more: popping its frame would end whatever run happened to
 * be going on, silently. */
static bool saved_c_run_is_live(zv_scheme *sc, zv_pointer *saved, int64_t top2, int32_t eval_dones) {
  const int64_t at = innermost_c_run_end(saved, top2);
  if (at < 0) return true;
  int64_t top1 = stack_depth(sc);
  zv_pointer *live = sc->stack_start;
  /* the args word is not compared: a saved list there is a copy */
  if (at + FRAME_WORDS > top1 || live[at] != saved[at] || live[at + 1] != saved[at + 1] || live[at + 3] != saved[at + 3])
    return false;
  int32_t above = 0;
  for (int64_t i = at + FRAME_WORDS + 3; i < top1; i += FRAME_WORDS)
    if (ends_c_run(live[i])) above++;
  return above == eval_dones;
}

/* baffled! for a jump into a C-level run that it can't resume: named is the
 * message for a continuation with a name, unnamed for one without. */
[[noreturn]] __attribute__((cold, noinline)) static void c_run_jump_error(zv_scheme *sc, zv_pointer c,
                                                                         const char *named, const char *unnamed) {
  zv_pointer name = cc_name(c);
  if (is_symbol(name))
    zv_error(sc, sc->baffled_symbol, set_elist_2(sc, text(sc, named), name));
  else
    zv_error(sc, sc->baffled_symbol, set_elist_1(sc, text(sc, unnamed)));
  raise_returned(__func__);
}

/* The jump leaves C-level runs (left > 0) through the innermost entry's jump
 * point, which resumes the loop in the entry's own run: the run that the
 * saved stack's innermost run-ending frame ends must be that run or one
 * beneath it. A run above it, started by C code without a jump point of its
 * own (a method that a built-in applies), would have its C frames abandoned
 * with the others, and popping its frame would end the entry's evaluation
 * early, silently. */
static bool jump_resumes_entry_run(zv_scheme *sc, zv_pointer *saved, int64_t top2, int32_t left) {
  if (left == 0 || !sc->longjmp_ok || !sc->goto_start) return true;
  const int64_t at = innermost_c_run_end(saved, top2);
  /* the entry's own run-ending frame, when it has one, is the first frame
   * it pushed (a load's run ends with a frame of its own kind, beneath) */
  const int64_t entry = sc->jump_depth;
  if (at < entry) return true;
  return at == entry && entry + FRAME_WORDS <= stack_depth(sc) && ends_c_run(sc->stack_start[entry + 3]);
}

/* The run-ending frames above the part the two stacks share (the walk of
 * call_with_current_continuation's unwind, counting only). */
static int32_t c_runs_left(zv_scheme *sc, zv_pointer *saved, int64_t top2) {
  int32_t n = 0;
  zv_pointer *live = sc->stack_start;
  for (int64_t i = stack_depth(sc) - 1; i > 0; i -= FRAME_WORDS) {
    if (i < top2 && live[i - 3] == saved[i - 3]) break;
    if (ends_c_run(live[i])) n++;
  }
  return n;
}

void call_with_current_continuation(zv_scheme *sc) {
  zv_pointer c = sc->code;
  if (cc_key(c) != -1 && !find_baffle(sc, cc_key(c))) baffled_error(sc, c);
  /* checked before anything is unwound: a refused jump leaves all as it was */
  {
    if (cc_stack(c)->object.stk.flags & CC_OUTSIDE_EVALUATION)
      c_run_jump_error(sc, c, "continuation ~S can't jump back into a C-level call that has returned",
                       "continuation can't jump back into a C-level call that has returned");
    zv_pointer *saved = c->object.cwcc.stack_start;
    int32_t left = c_runs_left(sc, saved, cc_depth(c));
    if (!saved_c_run_is_live(sc, saved, cc_depth(c), left))
      c_run_jump_error(sc, c, "continuation ~S can't jump back into a C-level call that has returned",
                       "continuation can't jump back into a C-level call that has returned");
    if (!jump_resumes_entry_run(sc, saved, cc_depth(c), left))
      c_run_jump_error(sc, c, "continuation ~S can't jump back into a C-level call from one nested in it",
                       "continuation can't jump back into a C-level call from one nested in it");
  }

  /* Unwind the live frames above the part the two stacks share, innermost
   * first. Thunks run above the live top, and may move the stack: indices only. */
  zv_pointer *saved = c->object.cwcc.stack_start;
  int64_t top1 = stack_depth(sc), top2 = cc_depth(c);
  int64_t shared = -1; /* op word of the highest frame both stacks share */
  int32_t eval_dones = 0;
  for (int64_t i = top1 - 1; i > 0; i -= FRAME_WORDS) {
    zv_pointer *live = sc->stack_start;
    zv_pointer code = live[i - 3];
    if (i < top2 && code == saved[i - 3]) {
      shared = i;
      break;
    }
    switch (word_to_op(live[i])) {
    case OP_EVAL_DONE:
      eval_dones++; /* a nested C-level evaluation is being left */
      break;
    case OP_ERROR_HOOK_QUIT:
      /* an *error-hook* run, nested too: the hook gets its functions back */
      set_hook_function_list(sc, sc->error_hook, code);
      set_hook_function_list(sc, sc->let_temp_hook, sc->nil);
      eval_dones++;
      break;
    case OP_DYNAMIC_WIND:
      if (!saved_frames_hold(saved, top2, code)) dynamic_wind_leave(sc, code);
      break;
    case OP_LET_TEMP_DONE:
      if (!saved_frames_hold(saved, top2, code)) unwind_let_temp_done(sc, live[i - 1], code, live[i - 2]);
      break;
    case OP_DYNAMIC_UNWIND:
      live[i] = op_to_word(OP_GC_PROTECT);
      break;
    case OP_DYNAMIC_UNWIND_PROFILE:
      live[i] = op_to_word(OP_GC_PROTECT);
      profile_frame_unwound(sc, live[i - 1]); /* the profiled call being left ends here */
      break;
    case OP_LET_TEMP_UNWIND:
      /* restored once: an error in the restore does not come back to it */
      live[i] = op_to_word(OP_GC_PROTECT);
      unwind_let_temp_variable(sc, code, live[i - 1]);
      break;
    case OP_LET_TEMP_SETTER_UNWIND:
      unwind_let_temp_setter(code, live[i - 1], sc->unused);
      break;
    case OP_LET_TEMP_ZV_UNWIND:
      unwind_let_temp_zv(sc, code, live[i - 1]);
      break;
    case OP_UNWIND_INPUT:
      if (live[i - 1] != sc->unused) sc->input_port = live[i - 1];
      break;
    case OP_UNWIND_OUTPUT:
      if (live[i - 1] != sc->unused) sc->output_port = live[i - 1];
      break;
    case OP_BARRIER:
      if (i > top2) return; /* the jump is abandoned here */
      break;
    case OP_DEACTIVATE_GOTO:
      if (i > top2 && type(live[i - 1]) == T_GOTO) live[i - 1]->object.rexit.active = false;
      break;
    default:
      break;
    }
  }

  /* Rewind into the saved frames above the shared part, outermost first.
   * Starting just above the shared part (not at the live top's position)
   * enters every winder that the jump enters, and a winder already in its
   * body (one the unwind kept because the saved stack holds it too) is not
   * entered again, so before- and after-thunks alternate. */
  for (int64_t j = (shared < 0) ? 3 : shared + FRAME_WORDS; j < top2; j += FRAME_WORDS) {
    opcode_t op = word_to_op(saved[j]);
    if (op == OP_DYNAMIC_WIND) {
      zv_pointer w = saved[j - 3];
      if (type(w) == T_DYNAMIC_WIND && w->object.winder.state != DWIND_BODY) {
        if (w->object.winder.in != sc->F) run_thunk_nested(sc, w->object.winder.in);
        w->object.winder.state = DWIND_BODY;
      }
    } else if (op == OP_DEACTIVATE_GOTO && type(saved[j - 1]) == T_GOTO)
      saved[j - 1]->object.rexit.active = true;
  }

  /* Restore the evaluation stack. */
  while (uint64_t(top2) + STACK_RESIZE_MARGIN >= uint64_t(sc->stack_size)) resize_stack(sc);
  zv_pointer stk = cc_stack(c);
  if (stk->object.stk.flags & 3) {
    make_room_for_cc_stack(sc);
    copy_stack(sc, sc->stack, stk, top2);
  } else
    memcpy(sc->stack_start, c->object.cwcc.stack_start, size_t(top2) * sizeof(zv_pointer));
  sc->stack_end = sc->stack_start + top2;
  /* A rebinding since the capture stripped the code the running stack held,
   * not the code this saved stack re-enters: strip that now. */
  if (cc_epoch(stk) != sc->code_epoch) {
    strip_code_at_new_epoch(sc);
    set_cc_epoch(stk, sc->code_epoch);
  }

  /* Restore the op stack (the live array is never smaller than a saved one
   * needs: it only grows). */
  uint32_t n = cc_block(c)->nx.ix.i2;
  while (sc->op_stack_size <= n) resize_op_stack(sc);
  zv_pointer *ops = c->object.cwcc.op_stack->object.vector.elements.objects;
  memcpy(sc->op_stack, ops, size_t(n) * sizeof(zv_pointer));
  for (uint32_t i = 0; i < n; i++) sc->op_stack[sc->op_stack_size + i] = is_pair(ops[n + i]) ? ops[n + i] : sc->nil;
  sc->op_stack_now = sc->op_stack + n;

  sc->value = jump_value(sc, sc->args);

  /* Leaving a nested evaluation (an after-thunk run during an unwind, say):
   * the C frames of that evaluation are abandoned through the innermost
   * entry's jump point, which resumes the loop on the restored stack. */
  if (eval_dones > 0 && sc->longjmp_ok && sc->goto_start) {
    pop_stack(sc);
    leave_abandoned_report(sc, sc->goto_start);
    siglongjmp(*sc->goto_start, CALL_WITH_EXIT_JUMP);
  }
}

/* ---- call/cc and continuation? ---- */

bool is_continuation_b_p(zv_pointer p) { return type(p) == T_CONTINUATION; }

zv_pointer g_call_cc(zv_scheme *sc, zv_pointer args) {
  zv_pointer p = car(args);
  if (!t_procedure_p[type(p)]) {
    if (has_active_methods(sc, p)) {
      zv_pointer e = find_let(sc, p);
      zv_pointer m = find_method(sc, e, sc->call_cc_symbol);
      if (m == sc->undefined) m = find_method(sc, e, sc->call_with_current_continuation_symbol);
      if (m != sc->undefined) {
        note_running_call(sc, m, sc->call_cc_symbol);
        return zv_apply_function(sc, m, args);
      }
    }
    return simple_wrong_type_arg_error_prepackaged(sc, sc->call_cc_symbol, p, sc->unused, a_procedure_string);
  }
  if (!(type(p) == T_CLOSURE && closure_arity(p) == 1) && !zv_is_aritable(sc, p, 1))
    return zv_error(sc, sc->wrong_type_arg_symbol,
                    set_elist_2(sc, text(sc, "call/cc procedure, ~A, should take one argument"), p));
  zv_pointer k = zv_make_continuation(sc);
  sc->w = k;
  if (is_any_closure(p) && is_pair(closure_args(p)) && is_symbol(car(closure_args(p))))
    cc_set_name(k, car(closure_args(p)));
  check_stack_size(sc);
  push_stack(sc, OP_APPLY, cons(sc, k, sc->nil), p);
  sc->w = sc->nil;
  return sc->nil;
}

zv_pointer g_is_continuation(zv_scheme *sc, zv_pointer args) {
  zv_pointer p = car(args);
  if (type(p) == T_CONTINUATION) return sc->T;
  if (has_active_methods(sc, p)) return apply_boolean_method(sc, p, sc->is_continuation_symbol);
  return sc->F;
}

/* ---- exit procedures ---- */

zv_pointer make_goto(zv_scheme *sc, zv_pointer name) {
  zv_pointer g = new_cell(sc, T_GOTO);
  g->object.rexit.goto_loc = uint64_t(stack_depth(sc));
  g->object.rexit.op_stack_loc = uint64_t(sc->op_stack_now - sc->op_stack);
  g->object.rexit.active = true;
  g->object.rexit.name = name;
  return g;
}

void call_with_exit(zv_scheme *sc) {
  zv_pointer go = sc->code;
  if (!go->object.rexit.active)
    zv_error(sc, sc->invalid_escape_function_symbol,
             set_elist_1(sc, text(sc, "call-with-exit escape procedure called outside its block")));
  go->object.rexit.active = false;
  sc->op_stack_now = sc->op_stack + go->object.rexit.op_stack_loc;

  int64_t loc = int64_t(go->object.rexit.goto_loc);
  int32_t eval_dones = 0;
  for (int64_t i = stack_depth(sc) - 1; i >= 3; i -= FRAME_WORDS) {
    zv_pointer *live = sc->stack_start;
    zv_pointer code = live[i - 3], args = live[i - 1];
    switch (word_to_op(live[i])) {
    case OP_EVAL_DONE:
      eval_dones++;
      break;
    case OP_DYNAMIC_UNWIND:
    case OP_DYNAMIC_UNWIND_PROFILE:
      live[i] = op_to_word(OP_GC_PROTECT);
      apply_from_c(sc, code, set_plist_2(sc, args, sc->value), RUN_USED);
      break;
    case OP_UNWIND_OUTPUT:
    case OP_GET_OUTPUT_STRING:
      if (is_output_port(code)) zv_close_output_port(sc, code);
      if (args != sc->unused && (is_output_port(args) || args == sc->F)) sc->output_port = args;
      break;
    case OP_UNWIND_INPUT:
      if (is_input_port(code)) zv_close_input_port(sc, code);
      if (args != sc->unused && is_input_port(args)) sc->input_port = args;
      break;
    case OP_EVAL_STRING:
    case OP_LOAD_CLOSE_AND_POP_IF_EOF:
      if (sc->input_port && is_input_port(sc->input_port)) zv_close_input_port(sc, sc->input_port);
      pop_input_port(sc);
      break;
    case OP_DEACTIVATE_GOTO:
      if (type(args) == T_GOTO) args->object.rexit.active = false;
      break;
    case OP_LET_TEMP_DONE:
      unwind_let_temp_done(sc, args, code, live[i - 2]);
      break;
    case OP_LET_TEMP_UNWIND:
      live[i] = op_to_word(OP_GC_PROTECT);
      unwind_let_temp_variable(sc, code, args);
      break;
    case OP_LET_TEMP_SETTER_UNWIND:
      unwind_let_temp_setter(code, args, sc->unused);
      break;
    case OP_LET_TEMP_ZV_UNWIND:
      unwind_let_temp_zv(sc, code, args);
      break;
    case OP_DYNAMIC_WIND:
      if (type(code) == T_DYNAMIC_WIND && code->object.winder.state == DWIND_BODY) {
        /* the thunk may reuse the scratch list that holds the exit's argument */
        zv_pointer kept = (sc->args == sc->plist_1) ? car(sc->plist_1) : nullptr;
        dynamic_wind_leave(sc, code);
        if (kept) set_car(sc->plist_1, kept);
      }
      break;
    case OP_BARRIER:
      i = 0; /* the frames below are not visited */
      break;
    default:
      break;
    }
    if (i - FRAME_WORDS <= loc) break;
  }

  if (loc <= stack_depth(sc)) sc->stack_end = sc->stack_start + loc;
  sc->value = jump_value(sc, sc->args);
  if (eval_dones == 0) return;

  if (sc->longjmp_ok && sc->goto_start) {
    pop_stack(sc);
    leave_abandoned_report(sc, sc->goto_start);
    siglongjmp(*sc->goto_start, CALL_WITH_EXIT_JUMP);
  }
  for (int32_t k = 0; k < eval_dones; k++) {
    check_stack_size(sc);
    push_stack(sc, OP_EVAL_DONE, sc->args, sc->code);
  }
}

zv_pointer g_call_with_exit(zv_scheme *sc, zv_pointer args) {
  zv_pointer p = car(args);
  if (!t_procedure_p[type(p)])
    return method_or_bust_with_type_one_arg_p(sc, p, sc->call_with_exit_symbol, a_procedure_string);
  zv_pointer name = sc->F;
  if (is_any_closure(p) && is_pair(closure_args(p)) && is_symbol(car(closure_args(p)))) name = car(closure_args(p));
  uint8_t t = type(p);
  if ((t == T_C_FUNCTION_STAR || t == T_C_FUNCTION || t == T_C_RST_NO_REQ_FUNCTION) && zv_is_aritable(sc, p, 1)) {
    zv_pointer g = make_goto(sc, name);
    g->object.rexit.active = false;
    if (t == T_C_FUNCTION_STAR) {
      sc->w = g;
      zv_pointer lst = cons(sc, g, sc->nil);
      sc->w = sc->nil;
      return zv_apply_function_star(sc, p, lst);
    }
    return p->object.fnc.ff(sc, set_plist_1(sc, g));
  }
  check_stack_size(sc);
  zv_pointer g = make_goto(sc, name);
  /* an anonymous procedure's arity error names this call, on every path */
  note_running_call(sc, p, sc->call_with_exit_symbol);
  push_stack(sc, OP_DEACTIVATE_GOTO, g, p); /* keeps g reachable while its list is made */
  push_stack(sc, OP_APPLY, cons(sc, g, sc->nil), p);
  return sc->nil;
}

zv_pointer g_is_goto(zv_scheme *sc, zv_pointer args) { return (type(car(args)) == T_GOTO) ? sc->T : sc->F; }

/* ---- evaluator steps ---- */

/* A new let over curlet binding sym to x (held in w meanwhile). */
static void bind_in_new_let(zv_scheme *sc, zv_pointer sym, zv_pointer x) {
  sc->w = x;
  if (!has_flag(sym, T_LOCAL)) mark_symbol_local_first(sc, sym);
  sc->curlet = make_let_with_slot(sc, sc->curlet, sym, x);
  sc->w = sc->nil;
}

/* call/cc and call-with-exit of a lambda written in place: its body runs
 * in a let binding the parameter, and no closure is made. */
void op_call_cc(zv_scheme *sc) {
  zv_pointer lam = opt2(sc->code); /* (params . body) */
  count_in_place_lambda(sc);
  zv_pointer sym = car(car(lam));
  zv_pointer k = zv_make_continuation(sc);
  cc_set_name(k, sym);
  bind_in_new_let(sc, sym, k);
  sc->code = cdr(lam);
}

void op_call_with_exit(zv_scheme *sc) {
  zv_pointer lam = opt2(sc->code);
  count_in_place_lambda(sc);
  zv_pointer sym = car(car(lam));
  check_stack_size(sc);
  zv_pointer g = make_goto(sc, sym);
  push_stack_no_code_no_let(sc, OP_DEACTIVATE_GOTO, g);
  bind_in_new_let(sc, sym, g);
  sc->code = cdr(lam);
}

static zv_pointer head_value(zv_scheme *sc) {
  zv_pointer head = car(sc->code);
  if (!is_symbol(head)) return head;
  zv_pointer v = lookup(sc, head);
  return v ? v : sc->F;
}

bool op_implicit_goto(zv_scheme *sc) {
  zv_pointer g = head_value(sc);
  if (type(g) != T_GOTO) return false;
  sc->args = sc->nil;
  sc->code = g;
  call_with_exit(sc);
  return true;
}

bool op_implicit_goto_a(zv_scheme *sc) {
  zv_pointer g = head_value(sc);
  if (type(g) != T_GOTO) return false;
  sc->args = set_plist_1(sc, fx_call(sc, cdr(sc->code)));
  sc->code = g;
  call_with_exit(sc);
  return true;
}

bool op_implicit_continuation_a(zv_scheme *sc) {
  zv_pointer k = head_value(sc);
  if (type(k) != T_CONTINUATION) return false;
  sc->args = set_plist_1(sc, fx_call(sc, cdr(sc->code)));
  sc->code = k;
  call_with_current_continuation(sc);
  return true;
}

/* ---- with-baffle ---- */

bool op_with_baffle_unchecked(zv_scheme *sc) {
  sc->code = cdr(sc->code);
  if (is_null(sc->code)) {
    sc->value = sc->nil;
    return false;
  }
  zv_pointer e = make_let(sc, sc->curlet);
  set_flag(e, T_BAFFLE_LET);
  e->object.envr.edat.key = sc->baffle_ctr++;
  sc->curlet = e;
  return true;
}

static goto_t check_with_baffle(zv_scheme *sc) {
  zv_pointer form = sc->code;
  if (!zv_is_proper_list(sc, form))
    zv_error(sc, sc->syntax_error_symbol, set_elist_2(sc, text(sc, "with-baffle: unexpected dot? ~A"), form));
  set_syntactic_pair(form, OP_WITH_BAFFLE_UNCHECKED);
  return op_with_baffle_unchecked(sc) ? goto_begin : goto_start;
}

/* ---- port redirections ending normally ---- */

void op_unwind_input(zv_scheme *sc) {
  if (is_input_port(sc->code) && !port_is_closed(sc->code)) zv_close_input_port(sc, sc->code);
  if (is_input_port(sc->args) && !port_is_closed(sc->args)) sc->input_port = sc->args;
  if (is_multiple_value(sc->value)) sc->value = splice_in_values(sc, sc->value);
}

void op_unwind_output(zv_scheme *sc) {
  zv_pointer port = sc->code;
  bool file = is_output_port(port) && port_type(port) == FILE_PORT;
  if (is_output_port(port) && !port_is_closed(port)) zv_close_output_port(sc, port);
  if ((is_output_port(sc->args) && !port_is_closed(sc->args)) || sc->args == sc->F) sc->output_port = sc->args;
  if (file && is_multiple_value(sc->value)) sc->value = splice_in_values(sc, sc->value);
}

void init_continuation_checkers(void) { set_syntax_checker(OP_WITH_BAFFLE, check_with_baffle); }
