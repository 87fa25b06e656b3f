/* What the closure call steps share between closure_calls.cpp and
 * closure_p_calls.cpp: reading an argument that needs no evaluator, and
 * binding values that wait on the stack to a callee's parameters. */
#ifndef ZV_OPTIMIZER_STEPS_CLOSURE_CALLS_INTERNAL_H
#define ZV_OPTIMIZER_STEPS_CLOSURE_CALLS_INTERNAL_H

#include <stdint.h>

#include "core/cell.h"
#include "core/heap.h"
#include "core/lets.h"
#include "core/scheme.h"
#include "core/stacks.h"
#include "eval/eval_internal.h"

/* The value of the argument in holder h: a symbol's binding (its error when
 * it has none), an fx argument's result, or a constant. False for a form
 * that only the evaluator can compute. */
inline bool arg_value(zv_scheme *sc, zv_pointer h, zv_pointer *v) {
  zv_pointer x = car(h);
  if (is_pair(x)) {
    if (!has_flag(h, T_HAS_FX) || !fx_proc(h)) return false;
    *v = fx_call(sc, h);
    return true;
  }
  *v = is_symbol(x) ? lookup_checked(sc, x) : x;
  return true;
}

/* A closure body that is one form with the fx function chosen for that very
 * form: an atom, or a form classified in place (one put there since, still
 * unclassified, is not: the fx function was chosen for another). */
inline bool is_fx_body(zv_pointer body) {
  if (!is_pair(body) || !is_null(cdr(body)) || !has_flag(body, T_HAS_FX) || !fx_proc(body)) return false;
  zv_pointer form = car(body);
  return !is_pair(form) || is_optimized(form) || is_syntactic_pair(form);
}

/* Where the values wait while later arguments are computed: the words of
 * protect frames, three to a frame (args, code, let, in that order), or a
 * reusable list held in the first frame's args word (listed). The frames
 * are found by their depth, as a nested evaluation may move the stack. */
struct waiting_values {
  int64_t at;
  int32_t n;
  bool listed;
  zv_pointer *frame(zv_scheme *sc) const { return sc->stack_start + at; }
};

/* The word of its frame that value i (counted from 0) waits in. */
inline int waiting_word(int32_t i) {
  static const int words[3] = {2, 0, 1};
  return words[i % 3];
}

/* Makes a new let over f's let, binding f's parameters in order to
 * value(0), value(1) ..., and makes it curlet. At most 63 parameters: the
 * let's checked allocation leaves room for their slots, so nothing collects
 * (and the stack does not move) while the values are read and linked. */
template <typename Value> inline void bind_in_new_let(zv_scheme *sc, zv_pointer f, Value value) {
  zv_pointer e = make_let(sc, closure_let(f));
  sc->curlet = e;
  int64_t id = let_id(e);
  zv_pointer last = nullptr;
  int32_t i = 0;
  for (zv_pointer p = closure_args(f); is_pair(p); p = cdr(p), i++) {
    zv_pointer symbol = car(p), slot = new_cell_unchecked(sc, SLOT_TYPE);
    slot->object.slt.sym = symbol;
    slot->object.slt.val = value(i);
    slot->object.slt.nxt = nullptr;
    if (!has_flag(symbol, T_LOCAL)) mark_symbol_local_first(sc, symbol);
    cache_local_binding(symbol, id, slot);
    if (last)
      slot_set_next(last, slot);
    else
      let_set_slots(e, slot);
    last = slot;
  }
}

/* Binds f's parameters to the waiting values (one per parameter, in order)
 * and makes that let curlet: f's own let when f is safe and no activation
 * of it still reads that let, else a new let. The frames of the values are
 * popped. */
void bind_arguments(zv_scheme *sc, zv_pointer f, waiting_values &w);
/* In place of bind_arguments when one of the waiting values is several
 * values (see splice_operand_values), asked while some may be (the test of
 * f's body at the entry epoch failed): the frames are popped and f (called
 * by call) waits in an OP_APPLY frame on the values spliced, for the loop
 * to pop; true then. False: none is. */
bool apply_waiting_spliced(zv_scheme *sc, zv_pointer f, zv_pointer call, waiting_values &w);

/* The call (f a ... p ...) of the closure opt1(call), whose arguments
 * before the holder h (an argument for the evaluator) gave the values in
 * args, newest first, one of them several values as a marked list (a
 * holder that a rebinding stripped while the step was under way): the
 * call goes on as the any-count step from h on, which splices them once
 * every value is in, as the general path does. True: code is the argument
 * to evaluate (EVAL); false: an OP_APPLY frame of f on the spliced values
 * waits for the loop (START). The stack has room for a frame. */
bool any_closure_np_after(zv_scheme *sc, zv_pointer call, zv_pointer h);

#endif
