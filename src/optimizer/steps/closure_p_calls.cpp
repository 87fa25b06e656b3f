/* Closure calls whose arguments need the evaluator (one or two arguments,
 * and three or four of any kind), calls with a lambda written as the first
 * argument, and the safe-closure shapes whose body is one C call. A call
 * pushes a resume frame per evaluated argument; the frame keeps the callee
 * and the values computed so far, so an argument that calls the same
 * closure again, escapes, or collects garbage loses nothing. Several values
 * returned by an argument are spliced into the call as the general path
 * splices them (closure_p_values). */
#include <stdint.h>

#include "core/cell.h"
#include "core/lets.h"
#include "core/stacks.h"
#include "data/lists.h"
#include "optimizer/annotation.h"
#include "optimizer/steps/closure_calls.h"
#include "optimizer/steps/closure_calls_internal.h"
#include "eval/eval_internal.h"
#include "eval/values.h"
#include "io/ports.h"

namespace {

/* The site has exactly n argument holders (it may have been changed since
 * it was classified). */
inline bool has_n_args(zv_pointer call, int32_t n) {
  zv_pointer p = cdr(call);
  for (; n > 0; n--, p = cdr(p))
    if (!is_pair(p)) return false;
  return is_null(p);
}

inline zv_pointer nth_holder(zv_pointer call, int32_t k) {
  zv_pointer p = cdr(call);
  while (k-- > 0) p = cdr(p);
  return p;
}

/* Binds f's n (one or two) parameters to the values waiting in the protect
 * frame on top of the stack (args word, then code word) and leaves f's body
 * in code; f is in code while the let is made. */
void enter_from_top(zv_scheme *sc, zv_pointer f, int32_t n) {
  waiting_values w;
  w.at = stack_depth(sc) - FRAME_WORDS;
  w.n = n;
  w.listed = false;
  sc->code = f;
  /* a body stale or a begin hook set: the body walked again, and the hook
   * run once the parameters are bound (see body_is_current) */
  if (!body_is_current(sc, closure_body(f))) [[unlikely]] {
    refresh_closure_body(sc, f);
    bind_arguments(sc, f, w);
    sc->code = closure_body(f);
    begin_hook_at_call(sc, sc->code);
    return;
  }
  bind_arguments(sc, f, w);
  sc->code = closure_body(f);
}

/* As enter_from_top, with the values v1 (and v2) put in a new protect
 * frame. Entered just after a frame was popped, so the push has room. */
void enter_with(zv_scheme *sc, zv_pointer f, zv_pointer v1, zv_pointer v2, int32_t n) {
  push_stack(sc, OP_GC_PROTECT, v1, v2);
  enter_from_top(sc, f, n);
}

/* The resume frame of (f a p) with a's value v: the value waits in a protect
 * frame below (the one f's parameters are bound from), the callee in the
 * args word and the call in the code word. The caller has room for both. */
inline void push_ap_frames(zv_scheme *sc, bool safe, zv_pointer call, zv_pointer f, zv_pointer v) {
  push_stack(sc, OP_GC_PROTECT, v, sc->nil);
  push_stack(sc, safe ? OP_SAFE_CLOSURE_AP_1 : OP_CLOSURE_AP_1, f, call);
}

/* ---- three or four arguments of any kind ----
 * The values wait in protect frames, three to a frame (waiting_word), and
 * the callee after them, at index n; the resume frame above them holds the
 * call site. */

/* Two for both counts: the stack copy of a continuation (core/continuations.cpp)
 * finds the waiting values in the two protect frames below the resume frame. */
constexpr int32_t kp_frames(int32_t n) { return (n + 3) / 3; }
static_assert(kp_frames(3) == 2 && kp_frames(4) == 2, "waiting frames of three or four arguments");
constexpr int32_t KP_FRAMES = 2;

/* The stack word of value i (0 .. 3) or of the callee (index n), from the
 * first waiting frame: waiting_word(i) within frame i / 3. */
constexpr int32_t kp_offsets[5] = {2, 0, 1, FRAME_WORDS + 2, FRAME_WORDS};
inline zv_pointer *kp_word(zv_scheme *sc, int64_t at, int32_t i) { return sc->stack_start + at + kp_offsets[i]; }

template <int32_t N> constexpr opcode_t kp_resume_op(int32_t k) {
  constexpr opcode_t three[3] = {OP_ANY_CLOSURE_3P_1, OP_ANY_CLOSURE_3P_2, OP_ANY_CLOSURE_3P_3};
  constexpr opcode_t four[4] = {OP_ANY_CLOSURE_4P_1, OP_ANY_CLOSURE_4P_2, OP_ANY_CLOSURE_4P_3,
                                OP_ANY_CLOSURE_4P_4};
  return (N == 3) ? three[k] : four[k];
}

/* Binds f's N parameters to the values waiting from at: a closure that is
 * not safe in a new let made here, any other as bind_arguments binds it;
 * code is f's body. */
template <int32_t N> [[gnu::always_inline]] inline void kp_bind(zv_scheme *sc, zv_pointer f, int64_t at) {
  sc->code = f;
  if (!has_flag(f, T_SAFE_CLOSURE)) {
    bind_in_new_let(sc, f, [&](int32_t i) { return *kp_word(sc, at, i); });
    sc->stack_end = sc->stack_start + at;
  } else {
    waiting_values w;
    w.at = at;
    w.n = N;
    w.listed = false;
    bind_arguments(sc, f, w);
  }
  sc->code = closure_body(f);
}

/* A body stale, values waiting among the arguments or a begin hook set (see
 * body_is_current): several values go to the general application (see
 * apply_waiting_spliced); else the body is walked again when it must be,
 * the parameters are bound and the hook of the call runs. */
template <int32_t N>
[[gnu::cold, gnu::noinline]] closure_p_t kp_enter_stale(zv_scheme *sc, zv_pointer call, zv_pointer f, int64_t at) {
  waiting_values w;
  w.at = at;
  w.n = N;
  w.listed = false;
  if (operand_values_wait(sc) && apply_waiting_spliced(sc, f, call, w)) return CLOSURE_P_START;
  sc->code = f;
  refresh_closure_body(sc, f);
  kp_bind<N>(sc, f, at);
  begin_hook_at_call(sc, sc->code);
  return CLOSURE_P_BEGIN;
}

/* Computes the N arguments from index k (holder h) on; the first that
 * needs the evaluator gets a resume frame. At the end f's parameters are
 * bound: a closure that is not safe in a new let made here, any other as
 * bind_arguments binds it. */
template <int32_t N> closure_p_t kp_continue(zv_scheme *sc, zv_pointer call, zv_pointer h, int32_t k, int64_t at) {
  for (; k < N; k++, h = cdr(h)) {
    zv_pointer v;
    if (!arg_value(sc, h, &v)) {
      push_stack(sc, kp_resume_op<N>(k), *kp_word(sc, at, N), call);
      sc->code = car(h);
      return CLOSURE_P_EVAL;
    }
    *kp_word(sc, at, k) = v;
  }
  zv_pointer f = *kp_word(sc, at, N);
  if (!body_is_current(sc, closure_body(f))) [[unlikely]]
    return kp_enter_stale<N>(sc, call, f, at);
  kp_bind<N>(sc, f, at);
  return CLOSURE_P_BEGIN;
}

template <int32_t N> closure_p_t kp_start(zv_scheme *sc) {
  zv_pointer call = sc->code;
  if (!has_n_args(call, N)) return CLOSURE_P_RECLASSIFY;
  check_stack_size(sc);
  int64_t at = stack_depth(sc);
  push_stack(sc, OP_GC_PROTECT, sc->nil, sc->nil);
  push_stack(sc, OP_GC_PROTECT, sc->nil, sc->nil);
  *kp_word(sc, at, N) = opt1(call);
  return kp_continue<N>(sc, call, cdr(call), 0, at);
}

/* Resumed with value k in value: the holder of argument k + 1 is found
 * from the call. */
template <int32_t N> closure_p_t kp_resume(zv_scheme *sc, int32_t k) {
  int64_t at = stack_depth(sc) - KP_FRAMES * FRAME_WORDS;
  *kp_word(sc, at, k) = sc->value;
  zv_pointer call = sc->code;
  return kp_continue<N>(sc, call, nth_holder(call, k + 1), k + 1, at);
}

} // namespace

/* ---- one or two arguments ---- */

closure_p_t op_closure_p(zv_scheme *sc, opcode_t resume) {
  zv_pointer call = sc->code;
  if (!has_n_args(call, 1)) return CLOSURE_P_RECLASSIFY;
  check_stack_size(sc);
  /* the callee waits in the args word (no list, so a stack copy leaves it
   * alone) and the call in the code word, named if several values from the
   * argument make the count wrong */
  push_stack(sc, resume, opt1(call), call);
  sc->code = cadr(call);
  return CLOSURE_P_EVAL;
}

closure_p_t op_closure_ap(zv_scheme *sc, bool safe) {
  zv_pointer call = sc->code, v;
  if (!has_n_args(call, 2)) return CLOSURE_P_RECLASSIFY;
  check_stack_size(sc);
  if (!arg_value(sc, cdr(call), &v)) return CLOSURE_P_RECLASSIFY;
  if (is_waiting_values(sc, v)) [[unlikely]] {
    /* a's holder, stripped by a rebinding while the step was under way,
     * gave several values: they wait for p as the any-count step's */
    sc->args = v;
    return any_closure_np_after(sc, call, cddr(call)) ? CLOSURE_P_EVAL : CLOSURE_P_START;
  }
  push_ap_frames(sc, safe, call, opt1(call), v);
  sc->code = caddr(call);
  return CLOSURE_P_EVAL;
}

/* The arguments are computed left to right, as on the general path: the
 * second waits for the first, so an error or an escape in the first leaves
 * the second uncomputed. */
closure_p_t op_closure_pa(zv_scheme *sc, bool safe) {
  zv_pointer call = sc->code, h = cddr(call);
  if (!has_n_args(call, 2) || (is_pair(car(h)) && (!has_flag(h, T_HAS_FX) || !fx_proc(h))))
    return CLOSURE_P_RECLASSIFY;
  check_stack_size(sc);
  push_stack(sc, safe ? OP_SAFE_CLOSURE_PA_1 : OP_CLOSURE_PA_1, opt1(call), call);
  sc->code = cadr(call);
  return CLOSURE_P_EVAL;
}

closure_p_t op_closure_pp(zv_scheme *sc, bool safe) {
  zv_pointer call = sc->code;
  if (!has_n_args(call, 2)) return CLOSURE_P_RECLASSIFY;
  check_stack_size(sc);
  push_stack(sc, safe ? OP_SAFE_CLOSURE_PP_1 : OP_CLOSURE_PP_1, opt1(call), call);
  sc->code = cadr(call);
  return CLOSURE_P_EVAL;
}

void op_closure_p_1(zv_scheme *sc) { enter_with(sc, sc->args, sc->value, sc->nil, 1); }

bool op_safe_closure_p_a_1(zv_scheme *sc) {
  enter_with(sc, sc->args, sc->value, sc->nil, 1);
  /* the body as it is now, walked again when a binding it relied on changed */
  zv_pointer body = sc->code;
  if (!is_fx_body(body)) return false;
  set_current_code(sc, car(body));
  sc->value = delivered_operand_value(sc, fx_call(sc, body));
  return true;
}

/* The first value waits in the protect frame on top; the second joins it. */
void op_closure_ap_1(zv_scheme *sc) {
  sc->stack_end[-FRAME_WORDS] = sc->value;
  enter_from_top(sc, sc->args, 2);
}

bool op_closure_pa_1(zv_scheme *sc) {
  zv_pointer f = sc->args, call = sc->code;
  /* the first value waits, f in the let word, while the second is computed */
  waiting_values w;
  w.at = stack_depth(sc);
  w.n = 2;
  w.listed = false;
  push_stack(sc, OP_GC_PROTECT, sc->value, sc->nil);
  w.frame(sc)[1] = f;
  zv_pointer v = sc->nil;
  arg_value(sc, cddr(call), &v);
  w.frame(sc)[0] = v;
  sc->code = f;
  if (!body_is_current(sc, closure_body(f))) [[unlikely]] {
    /* several values may wait among the arguments (see apply_waiting_spliced) */
    if (operand_values_wait(sc) && apply_waiting_spliced(sc, f, call, w)) return false;
    refresh_closure_body(sc, f);
    /* a begin hook, which the test tells too, runs once the parameters are bound */
    bind_arguments(sc, f, w);
    sc->code = closure_body(f);
    begin_hook_at_call(sc, sc->code);
    return true;
  }
  bind_arguments(sc, f, w);
  sc->code = closure_body(f);
  return true;
}

/* Entered just after the first value's frame was popped: the test made
 * before that frame was pushed leaves room for two. */
void op_closure_pp_1(zv_scheme *sc, bool safe) {
  zv_pointer call = sc->code;
  push_ap_frames(sc, safe, call, sc->args, sc->value);
  sc->code = caddr(call);
}

/* ---- three or four arguments ---- */

closure_p_t op_any_closure_kp(zv_scheme *sc, int32_t n) { return (n == 3) ? kp_start<3>(sc) : kp_start<4>(sc); }

closure_p_t op_any_closure_kp_1(zv_scheme *sc, int32_t n, int32_t k) {
  return (n == 3) ? kp_resume<3>(sc, k) : kp_resume<4>(sc, k);
}

/* ---- a lambda written as the first argument ---- */

closure_p_t op_closure_fa(zv_scheme *sc) {
  zv_pointer call = sc->code, lambda = opt2(call);
  if (!has_n_args(call, 2) || !is_pair(lambda) || lambda != cdr(cadr(call))) return CLOSURE_P_RECLASSIFY;
  zv_pointer h = cddr(call);
  if (is_pair(car(h)) && (!has_flag(h, T_HAS_FX) || !fx_proc(h))) return CLOSURE_P_RECLASSIFY;
  check_stack_size(sc);
  waiting_values w;
  w.at = stack_depth(sc);
  w.n = 2;
  w.listed = false;
  push_stack(sc, OP_GC_PROTECT, sc->nil, sc->nil);
  zv_pointer v = sc->nil;
  arg_value(sc, h, &v);
  w.frame(sc)[0] = v;
  /* the closure the lambda makes, in the caller's let, as evaluating it would */
  zv_pointer params = car(lambda);
  uint64_t typ = zv_is_proper_list(sc, params) ? uint64_t(T_CLOSURE) : uint64_t(T_CLOSURE | T_COPY_ARGS);
  w.frame(sc)[2] = make_closure(sc, params, cdr(lambda), typ, CLOSURE_ARITY_NOT_SET);
  zv_pointer f = opt1(call);
  check_body_epoch(sc, f);
  bind_arguments(sc, f, w);
  sc->code = closure_body(f);
  begin_hook_at_call(sc, sc->code);
  return CLOSURE_P_BEGIN;
}

/* ---- safe closures whose body is one C call ---- */

bool op_safe_closure_to_c(zv_scheme *sc, zv_pointer holder) {
  if (!has_flag(holder, T_HAS_FX) || !fx_proc(holder)) return false;
  /* a body walked again since (a binding it relies on changed) is run as it
   * is now, and while a begin hook is set (its bit in the entry epoch) the
   * call is the closure call that runs the hook */
  if (body_epoch(closure_body(opt1(sc->code))) != (sc->entry_epoch & ~ENTRY_EPOCH_VALUES_WAIT)) return false;
  sc->value = fx_proc(holder)(sc, sc->code);
  return true;
}

/* ---- several values from an argument ---- */

bool closure_p_values(zv_scheme *sc, zv_pointer vals) {
  int64_t top_at = stack_depth(sc) - FRAME_WORDS, base_at = top_at;
  zv_pointer *top = sc->stack_start + top_at;
  opcode_t op = word_to_op(top[3]);
  /* what is known of the call: the call itself, the callee's place, the
   * values before the spliced ones, and the arguments still to compute */
  zv_pointer call = top[0];
  int64_t f_at = top_at;
  int32_t n_before = 0;
  int64_t before_at[3] = {0, 0, 0};
  zv_pointer remaining = sc->nil;
  switch (op) {
  case OP_CLOSURE_P_1:
  case OP_SAFE_CLOSURE_P_1:
  case OP_SAFE_CLOSURE_P_A_1:
    f_at = top_at + 2;
    break;
  case OP_CLOSURE_AP_1:
  case OP_SAFE_CLOSURE_AP_1:
    /* the first value waits in the protect frame below */
    f_at = top_at + 2;
    base_at = top_at - FRAME_WORDS;
    before_at[n_before++] = base_at + 2;
    break;
  case OP_CLOSURE_PA_1:
  case OP_SAFE_CLOSURE_PA_1:
  case OP_CLOSURE_PP_1:
  case OP_SAFE_CLOSURE_PP_1:
    f_at = top_at + 2;
    remaining = cddr(call);
    break;
  default: {
    /* three or four of any kind: the values and the callee wait below */
    int32_t n = 3, k = 0;
    if (op >= OP_ANY_CLOSURE_3P_1 && op <= OP_ANY_CLOSURE_3P_3)
      k = int32_t(op - OP_ANY_CLOSURE_3P_1);
    else {
      n = 4;
      k = int32_t(op - OP_ANY_CLOSURE_4P_1);
    }
    base_at = top_at - kp_frames(n) * FRAME_WORDS;
    for (int32_t i = 0; i < k; i++) before_at[n_before++] = base_at + (i / 3) * FRAME_WORDS + waiting_word(i);
    f_at = base_at + (n / 3) * FRAME_WORDS + waiting_word(n);
    remaining = cdr(nth_holder(call, k));
    break;
  }
  }
  /* the list is built in a protect frame of its own, the values in temp9 */
  sc->temp9 = vals;
  check_stack_size(sc);
  push_stack(sc, OP_GC_PROTECT, sc->nil, sc->nil);
  const int64_t scratch_at = stack_depth(sc) - FRAME_WORDS;
#define ZV_WORD(i) (sc->stack_start[(i)])
  bool rest_to_collect = is_pair(remaining);
  zv_pointer tail = nullptr;
  if (rest_to_collect) {
    /* the values so far, newest first, as the collecting steps keep them */
    for (int32_t i = 0; i < n_before; i++) ZV_WORD(scratch_at + 2) = cons(sc, ZV_WORD(before_at[i]), ZV_WORD(scratch_at + 2));
  } else {
    /* every argument is known: the whole list, in order */
    auto add = [&](zv_pointer v) {
      zv_pointer c = cons(sc, v, sc->nil);
      if (tail)
        set_cdr(tail, c);
      else
        ZV_WORD(scratch_at + 2) = c;
      tail = c;
    };
    for (int32_t i = 0; i < n_before; i++) add(ZV_WORD(before_at[i]));
    for (zv_pointer p = sc->temp9; is_pair(p); p = cdr(p)) add(car(p));
  }
  zv_pointer f = ZV_WORD(f_at), list = ZV_WORD(scratch_at + 2), let = ZV_WORD(top_at + 1);
#undef ZV_WORD
  sc->temp9 = sc->nil;

  /* one frame replaces the call's frames: it applies f to the list, or
   * collects the rest of the arguments as a call of any closure does */
  zv_pointer *base = sc->stack_start + base_at;
  base[1] = let;
  base[2] = list;
  sc->stack_end = base + FRAME_WORDS;
  if (!rest_to_collect) {
    base[0] = f;
    base[3] = op_to_word(OP_APPLY);
    /* the frame is popped next: an arity error of f names this call, as the
     * general path names the call it gathered the arguments of */
    note_applied_call(sc, f, call);
    return false;
  }
  /* the frame of the collecting step: the arguments still to do wait at the
   * head of the values (the frame is whole, so the cons may collect) */
  base[0] = call;
  base[3] = op_to_word(OP_ANY_CLOSURE_NP_MV);
  base[2] = cons(sc, remaining, base[2]);
  push_op_stack_call(sc, f, call);
  return true;
}
