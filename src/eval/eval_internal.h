/* Inline helpers of the evaluator's steps: marks on forms, the partial push
 * variants of the stack (full and direct pushes are in core/stacks.h), and
 * the history-ring step. The cached fields of code pairs are in core/cell.h. */
#ifndef ZV_EVAL_EVAL_INTERNAL_H
#define ZV_EVAL_EVAL_INTERNAL_H

#include "core/cell.h"
#include "core/lets.h"
#include "core/opcodes.h"
#include "core/scheme.h"
#include "core/stacks.h"
#include "eval/error.h"
#include "eval/eval.h"

/* ---- marks on forms ---- */

/* Stores op as the operation the loop dispatches on when it meets p as a
 * form (a call, a symbol or a constant). */
inline void set_form_op(zv_pointer p, opcode_t op) {
  set_optimize_op(p, op);
}

/* A call pair classified by the optimizer: low halfword exactly 0x801. */
inline bool is_optimized(zv_pointer p) { return low_type_bits(p) == OPTIMIZED_PAIR_SFLAG; }
/* A form marked as a special form: low halfword 0x201. */
constexpr uint16_t SYNTACTIC_PAIR_SFLAG = uint16_t(T_PAIR | T_SYNTACTIC);
static_assert(SYNTACTIC_PAIR_SFLAG == 0x201, "syntactic pair halfword");
inline bool is_syntactic_pair(zv_pointer p) { return low_type_bits(p) == SYNTACTIC_PAIR_SFLAG; }
/* Stores op and marks the form as a special form (this clears `optimized`
 * and every other flag of bits 8-15). */
inline void set_syntactic_pair(zv_pointer p, opcode_t op) {
  p->tf.sflag = SYNTACTIC_PAIR_SFLAG;
  set_form_op(p, op);
}

/* The operation stored in a syntax cell. */
inline opcode_t syntax_opcode(zv_pointer syn) { return syn->object.syn.op; }

/* ---- push variants ----
 * The operation popped from such a frame does not read the register that
 * the words a variant leaves out land in; those words are set to nil, not
 * left as the slot held, since walks of the stack (the collector, a code
 * rebinding) read every frame. */

/* code, let and op (BEGIN's body frames, OP_EVAL_ARGS). */
inline void push_stack_no_args(zv_scheme *sc, opcode_t op, zv_pointer code) {
  zv_pointer *e = sc->stack_end;
  e[0] = code;
  e[1] = sc->curlet;
  e[2] = sc->nil;
  e[3] = op_to_word(op);
  sc->stack_end = e + FRAME_WORDS;
}

/* let, args and op (OP_EVAL_ARGS2); no code (the word is cleared: the
 * code walks read it as a form the frame runs). */
inline void push_stack_no_code(zv_scheme *sc, opcode_t op, zv_pointer args) {
  zv_pointer *e = sc->stack_end;
  e[0] = sc->nil;
  e[1] = sc->curlet;
  e[2] = args;
  e[3] = op_to_word(op);
  sc->stack_end = e + FRAME_WORDS;
}

/* let and op (OP_EVAL_MACRO). */
inline void push_stack_op_let(zv_scheme *sc, opcode_t op) {
  zv_pointer *e = sc->stack_end;
  e[0] = sc->nil;
  e[1] = sc->curlet;
  e[2] = sc->nil;
  e[3] = op_to_word(op);
  sc->stack_end = e + FRAME_WORDS;
}

/* op alone (the error-quit frame). */
inline void push_stack_op(zv_scheme *sc, opcode_t op) {
  zv_pointer *e = sc->stack_end;
  e[0] = e[1] = e[2] = sc->nil;
  e[3] = op_to_word(op);
  sc->stack_end = e + FRAME_WORDS;
}

/* ---- the history ring ---- */

/* Moves to the next place of the ring and records form there. */
inline void set_current_code(zv_scheme *sc, zv_pointer form) {
  sc->cur_code = cdr(sc->cur_code);
  set_car(sc->cur_code, form);
}

/* The first non-null answer of match over the forms of tree (tree itself,
 * then its subforms, depth first; quoted data are skipped), bounded in depth
 * and in steps (budget, shared by the caller's searches). For error paths. */
template <typename Match>
zv_pointer match_in_tree(zv_scheme *sc, zv_pointer tree, int depth, int *budget, Match match) {
  if (depth > 200 || !is_pair(tree) || car(tree) == sc->quote_symbol) return nullptr;
  if (zv_pointer r = match(tree)) return r;
  for (zv_pointer p = tree; is_pair(p) && --*budget > 0; p = cdr(p))
    if (zv_pointer r = match_in_tree(sc, car(p), depth + 1, budget, match)) return r;
  return nullptr;
}

/* ---- the call being applied ---- */

/* The call the general path gathered arguments for and is now applying f
 * from: the op stack entry just popped holds f, with its call beside it.
 * Null when f came some other way. */
inline zv_pointer applied_call(zv_scheme *sc, zv_pointer f) {
  zv_pointer *now = sc->op_stack_now;
  if (now + 1 >= sc->op_stack_end || *now != f) return nullptr;
  zv_pointer call = now[sc->op_stack_size];
  return (call && is_pair(call)) ? call : nullptr;
}

/* Leaves f beside call just above the op stack's top, as the general path
 * leaves a function whose arguments it gathered, so that applied_call names
 * the call that applied f (an apply step applies f from (apply f ...)). */
inline void note_applied_call(zv_scheme *sc, zv_pointer f, zv_pointer call) {
  zv_pointer *now = sc->op_stack_now;
  if (now + 1 >= sc->op_stack_end) return;
  *now = f;
  now[sc->op_stack_size] = call;
}

/* The call (sym ...) that is running the built-in named sym, when it is at
 * hand: the form of a fast step that calls the built-in from its form (in
 * code), or the call the general path has just gathered the arguments of
 * (the built-in beside it just above the op stack's top). Null otherwise. */
zv_pointer running_call(zv_scheme *sc, zv_pointer sym);

/* The binding whose initial value an OP_LET1 frame is waiting for. The
 * frame's args word is (value ... tail): the values of the bindings before
 * it, newest first, then the let form's tail, whose car is the binding list
 * (or the name of a named let, the bindings following). Null when the word
 * has another shape. */
inline zv_pointer let1_binding(zv_pointer frame_args) {
  zv_int done = 0;
  zv_pointer p = frame_args;
  for (int budget = 100000; is_pair(p) && is_pair(cdr(p)) && --budget > 0; p = cdr(p)) done++;
  if (!is_pair(p) || !is_pair(car(p))) return nullptr;
  zv_pointer tail = car(p);
  zv_pointer bindings = (is_symbol(car(tail)) && is_pair(cdr(tail))) ? car(cdr(tail)) : car(tail);
  for (; done > 0 && is_pair(bindings); done--) bindings = cdr(bindings);
  return (is_pair(bindings) && is_pair(car(bindings))) ? car(bindings) : nullptr;
}

/* The form recorded last. */
inline zv_pointer current_code(zv_scheme *sc) { return car(sc->cur_code); }

/* ---- reading variables ---- */

/* sym's value, or what the unbound-variable handling supplies (or its error). */
inline zv_pointer lookup_checked(zv_scheme *sc, zv_pointer sym) {
  zv_pointer v = lookup(sc, sym);
  return v ? v : unbound_variable(sc, sym);
}

/* A head symbol's value: straight from its global slot while it has never
 * been bound locally. */
inline zv_pointer head_value(zv_scheme *sc, zv_pointer sym) {
  return has_flag(sym, T_GLOBAL) ? slot_value(global_slot(sym)) : lookup_checked(sc, sym);
}

#endif
