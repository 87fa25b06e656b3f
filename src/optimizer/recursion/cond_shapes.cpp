/* The recursion engine's runs of the cond, and and or bodies that
 * check_recur_cond marks, and of the if bodies of the same shapes
 * (check_recur_if_more):
 *   (cond (t1 r1) [(t2 r2)] (else (op A (f X ...))))   a plain operand and a self call
 *   (cond (t1 r1) (t2 r2) (else (op (f X1 ...) (f X2 ...))))  two self calls
 *   (cond (t1 r1) (t2 (f X1 Y1)) (else (op A (f X2 Y2))))    a self call in tail position
 *   (cond (t1 r1) (t2 (f X1 Y1)) (else (f A (f X2 Y2))))     Ackermann's nesting
 *   (and t1 (or r1 (f X1 Y1) (f X2 Y2)))
 *   (if t1 r1 (and A (f X1 Y1) (f X2 Y2)))
 *   (if t1 r1 (op A (f X1) (f X2))), (if t1 r1 (op (f X1) (f X2) (f X3)))
 * where an if may hold its second clause as a nested if, and a mirror
 * (if t1 K r1) selects r1 when t1 is false.
 * As in op_recur_run, every level runs in the call's own let with the
 * values it still needs in a protection frame of the evaluation stack, so
 * a run takes no machine stack per level, the collector sees every pending
 * value, an error unwinds them with the stack, a run started inside another
 * pushes above it, and stack-too-big comes as with real calls. A self call
 * in tail position pushes nothing, as the general path's tail calls. */
#include "optimizer/recursion/recursion.h"

#include "core/lets.h"
#include "core/protect.h"
#include "core/stacks.h"
#include "data/lists.h"
#include "eval/c_functions.h"
#include "eval/eval.h"
#include "data/numbers.h"
#include "eval/eval_internal.h"
#include "eval/values.h"
#include "optimizer/cells/cells.h"
#include "optimizer/families.h"
#include "zv.h"

namespace {

constexpr int CODE_WORD = 0, LET_WORD = 1, ARGS_WORD = 2;

enum cond_kind { A_LA, LA_LA, ACK, AND_OR, IF_AND, OP3 };

/* The parts of the form, as holders (the recognizer checked the shape). */
struct cond_shape {
  cond_kind kind;
  int vars;
  bool base_on;            /* the first test's truth that selects r1 */
  zv_pointer name;
  zv_pointer t1, r1;
  zv_pointer t2, r2;       /* r2 null when the second clause is a self call (tail) */
  zv_pointer tail;         /* a self call in tail position: clause 2's, or the or's last */
  zv_pointer K;            /* the combining call, or Ackermann's outer self call */
  zv_pointer a;            /* the holder of A (IF_AND: of the and's test) */
  zv_pointer call1, call2; /* the self calls that leave work pending */
};

/* The if bodies: (if t1 r1 E) or its mirror (if t1 E r1). */
void read_if_shape(zv_pointer F, opcode_t op, cond_shape &s) {
  bool mirror = (op == OP_RECUR_IF_A_opA_LA_LAq_A || op == OP_RECUR_IF_A_opA_LAAq_A);
  s.base_on = !mirror;
  s.t1 = cdr(F);
  s.r1 = mirror ? cdddr(F) : cddr(F);
  zv_pointer E = mirror ? caddr(F) : cadddr(F);
  s.vars = (op == OP_RECUR_IF_A_A_opA_L3Aq) ? 3 : 2;
  switch (op) {
  case OP_RECUR_IF_A_A_IF_A_A_opLA_LAq:
  case OP_RECUR_IF_A_A_IF_A_A_opLAA_LAAq:
    s.vars = (op == OP_RECUR_IF_A_A_IF_A_A_opLA_LAq) ? 1 : 2;
    s.kind = LA_LA;
    s.t2 = cdr(E);
    s.r2 = cddr(E);
    s.K = cadddr(E);
    s.call1 = cadr(s.K);
    s.call2 = caddr(s.K);
    break;
  case OP_RECUR_IF_A_A_IF_A_LAA_opA_LAAq:
    s.kind = A_LA;
    s.t2 = cdr(E);
    s.tail = caddr(E);
    s.K = cadddr(E);
    s.a = cdr(s.K);
    s.call2 = caddr(s.K);
    break;
  case OP_RECUR_IF_A_A_AND_A_LAA_LAA:
    s.kind = IF_AND;
    s.a = cdr(E);
    s.call1 = caddr(E);
    s.tail = cadddr(E);
    break;
  case OP_RECUR_IF_A_A_opA_LA_LAq:
  case OP_RECUR_IF_A_opA_LA_LAq_A:
  case OP_RECUR_IF_A_A_opLA_LA_LAq:
    s.kind = OP3;
    s.vars = 1;
    s.K = E;
    s.call2 = cadddr(E);
    break;
  default: /* (op A (f X ...)) of two or three parameters */
    s.kind = A_LA;
    s.K = E;
    s.a = cdr(E);
    s.call2 = caddr(E);
    break;
  }
}

void read_cond_shape(zv_pointer F, cond_shape &s) {
  opcode_t op = optimize_op(F);
  s = cond_shape{};
  s.base_on = true;
  if (op == OP_RECUR_AND_A_OR_A_LAA_LAA) {
    zv_pointer O = caddr(F);
    s.kind = AND_OR;
    s.vars = 2;
    s.t1 = cdr(F);
    s.r1 = cdr(O);
    s.call1 = caddr(O);
    s.tail = cadddr(O);
    s.name = car(s.call1);
    return;
  }
  if (!(op >= OP_RECUR_COND_A_A_opA_LAq && op <= OP_RECUR_COND_A_A_A_LAA_opA_LAAq)) {
    read_if_shape(F, op, s);
    s.name = car(s.call1 ? s.call1 : s.call2);
    return;
  }
  bool three = is_pair(cdddr(F));
  zv_pointer c1 = cadr(F), c2 = three ? caddr(F) : nullptr, cl = three ? cadddr(F) : caddr(F);
  s.t1 = c1;
  s.r1 = cdr(c1);
  s.K = cadr(cl);
  s.vars = (op == OP_RECUR_COND_A_A_opA_LAq || op == OP_RECUR_COND_A_A_A_A_opLA_LAq) ? 1 : 2;
  if (c2) {
    s.t2 = c2;
    if (op == OP_RECUR_COND_A_A_A_LAA_LopA_LAAq || op == OP_RECUR_COND_A_A_A_LAA_opA_LAAq)
      s.tail = cadr(c2);
    else
      s.r2 = cdr(c2);
  }
  if (op == OP_RECUR_COND_A_A_A_A_opLA_LAq || op == OP_RECUR_COND_A_A_A_A_opLAA_LAAq) {
    s.kind = LA_LA;
    s.call1 = cadr(s.K);
    s.call2 = caddr(s.K);
  } else {
    s.kind = (op == OP_RECUR_COND_A_A_A_LAA_LopA_LAAq) ? ACK : A_LA;
    s.a = cdr(s.K);
    s.call2 = caddr(s.K);
  }
  s.name = car(s.call2);
}

/* The combining function's value that may be called on the preallocated
 * list: a safe C function of n arguments, as the recognizer required. */
zv_pointer direct_combiner(zv_pointer f, int n) {
  return (is_c_function(f) && !is_c_function_star(f) && is_safe_procedure(f) && c_function_required_args(f) <= n &&
          c_function_all_args(f) >= n)
             ? f
             : nullptr;
}

/* The head of the combining call as the level sees it when the call begins. */
inline zv_pointer head_value(zv_scheme *sc, zv_pointer op, zv_pointer let) {
  zv_pointer slot = lookup_slot_from(op, let);
  return is_slot(slot) ? slot_value(slot) : sc->undefined;
}

/* fv applied to (x y): directly while it is the run's C function cf, else
 * as the general path applies it, with an operand that is several values
 * (a callee that fv was rebound to gave them) spliced (K the combining
 * call); once the run is Checked (see run_cond), the operands are looked at
 * before the direct call too. */
template <bool Checked>
zv_pointer combine(zv_scheme *sc, zv_pointer cf, zv_pointer fv, zv_pointer x, zv_pointer y, zv_pointer K) {
  if (fv == cf && cf && !(Checked && (is_multiple_value(x) || is_multiple_value(y)))) {
    set_car(sc->t2_1, x);
    set_car(sc->t2_2, y);
    return c_function_call(cf)(sc, sc->t2_1);
  }
  if (is_multiple_value(x) || is_multiple_value(y)) [[unlikely]]
    return recur_combine_values(sc, fv, K, x, y);
  check_stack_size(sc);
  push_stack(sc, OP_GC_PROTECT, x, y);
  zv_pointer args = cons(sc, y, sc->nil);
  sc->stack_end[CODE_WORD - FRAME_WORDS] = args;
  args = cons(sc, x, args);
  gc_unprotect_via_stack(sc);
  return zv_apply_function(sc, fv, args);
}

/* fv applied to (x y z), as combine does for two values. */
template <bool Checked>
zv_pointer combine3(zv_scheme *sc, zv_pointer cf, zv_pointer fv, zv_pointer x, zv_pointer y, zv_pointer z,
                    zv_pointer K) {
  const bool spliced = Checked && (is_multiple_value(x) || is_multiple_value(y) || is_multiple_value(z));
  if (fv == cf && cf && !spliced) {
    set_car(sc->t3_1, x);
    set_car(sc->t3_2, y);
    set_car(sc->t3_3, z);
    return c_function_call(cf)(sc, sc->t3_1);
  }
  check_stack_size(sc);
  push_stack(sc, OP_GC_PROTECT, x, y);
  gc_hold(sc, z);
  zv_pointer args = cons(sc, z, sc->nil);
  sc->stack_end[ARGS_WORD - FRAME_WORDS] = args;
  args = cons(sc, y, args);
  sc->stack_end[ARGS_WORD - FRAME_WORDS] = args;
  args = cons(sc, x, args);
  gc_unprotect_via_stack(sc);
  gc_unprotect_via_stack(sc);
  return spliced ? apply_to_operands(sc, fv, K, args) : zv_apply_function(sc, fv, args);
}

/* The arguments of call computed while the parameters hold this level's
 * arguments, then written into them. */
void set_args(zv_scheme *sc, zv_pointer call, zv_pointer slot1, zv_pointer slot2, zv_pointer slot3 = nullptr) {
  zv_pointer p = cdr(call);
  if (!slot2) {
    slot_set_value(slot1, fx_call(sc, p));
    return;
  }
  if (slot3) {
    check_stack_size(sc);
    push_stack(sc, OP_GC_PROTECT, sc->nil, sc->nil);
    zv_pointer *w = sc->stack_end - FRAME_WORDS;
    zv_pointer v = fx_call(sc, p);
    w = sc->stack_end - FRAME_WORDS;
    w[ARGS_WORD] = v;
    v = fx_call(sc, cdr(p));
    w = sc->stack_end - FRAME_WORDS;
    w[CODE_WORD] = v;
    v = fx_call(sc, cddr(p));
    w = sc->stack_end - FRAME_WORDS;
    slot_set_value(slot1, w[ARGS_WORD]);
    slot_set_value(slot2, w[CODE_WORD]);
    slot_set_value(slot3, v);
    sc->stack_end = w;
    return;
  }
  gc_hold(sc, fx_call(sc, p));
  zv_pointer y = fx_call(sc, cdr(p));
  slot_set_value(slot1, gc_release(sc));
  slot_set_value(slot2, y);
}

inline zv_pointer *frame(zv_scheme *sc, int64_t at) { return sc->stack_start + at; }

[[gnu::always_inline]] inline void push_pending(zv_scheme *sc, zv_pointer code_word, zv_pointer args_word) {
  check_stack_size(sc);
  push_stack(sc, OP_GC_PROTECT, args_word, code_word);
}

/* A test's value: once the run is Checked, the first of several values. */
template <bool Checked> inline zv_pointer test_value(zv_pointer v) { return Checked ? tested_value(v) : v; }

/* The self function applied to the arguments waiting in the parameters,
 * one of them several values, which are spliced as the general path splices
 * them (call is the self call that computed them). */
[[gnu::cold, gnu::noinline]] zv_pointer apply_self_to_spliced(zv_scheme *sc, zv_pointer name, zv_pointer call,
                                                               zv_pointer slot1, zv_pointer slot2, zv_pointer slot3) {
  zv_pointer let = sc->curlet;
  zv_pointer operands = sc->nil;
  for (zv_pointer slot : {slot3, slot2, slot1})
    if (slot) sc->temp9 = operands = cons(sc, slot_value(slot), operands);
  sc->temp9 = sc->nil;
  return apply_to_operands(sc, slot_value(lookup_slot_from(name, let)), call, operands);
}

/* The first test's value at this level: computed, or the one a typed run
 * computed before it handed the level over (used once). */
template <bool Checked> inline bool first_test(zv_scheme *sc, const cond_shape &s, int &known) {
  if (known < 0) return (test_value<Checked>(fx_call(sc, s.t1)) != sc->F) == s.base_on;
  bool t = known;
  known = -1;
  return t;
}

/* An OP3 level's operands from the i-th on: plain ones computed into the
 * level's value frame (above its frame at depth at0) until the next self
 * call, which is given, its holder kept as the level's phase in the let
 * word of the frame at at0. The recognizer made the last operand a self
 * call. */
zv_pointer op3_next(zv_scheme *sc, const cond_shape &s, int64_t at0, int i) {
  zv_pointer h = cdr(s.K);
  for (int k = 0; k < i; k++) h = cdr(h);
  for (;; h = cdr(h), i++) {
    zv_pointer x = car(h);
    if (is_pair(x) && car(x) == s.name) {
      frame(sc, at0)[LET_WORD] = h;
      return x;
    }
    zv_pointer v = fx_call(sc, h);
    frame(sc, at0 + FRAME_WORDS)[i == 0 ? CODE_WORD : ARGS_WORD] = v;
  }
}

/* The run of the levels above base (frames already there are pending
 * levels of this run); t1_known, when not -1, is the first test's value at
 * the current level, computed already; resume, when not null, is a value
 * the pending levels take first (the run goes on with the ascent). Gives
 * the value of the outermost level.
 * Several values reach the run only once a rebinding during it moved the
 * code epoch (a holder it stripped, evaluated afresh, gives them), from the
 * general calls it falls back on, or from a combining function the name
 * was rebound to: the run looks at the epoch where a level begins and at
 * each level of an ascent, and goes on Checked once it moved (as the
 * recursion engine does): a test reads the first value, a self call's
 * argument of several values applies the function to them, and the
 * combining call splices them. */
template <bool Checked>
zv_pointer run_cond(zv_scheme *sc, zv_pointer code, const cond_shape &s, const int64_t base, int t1_known,
                    zv_pointer resume = nullptr) {
  zv_pointer let = sc->curlet;
  zv_pointer slot1 = let_slots(let), slot2 = (s.vars >= 2) ? next_slot(slot1) : nullptr;
  zv_pointer slot3 = (s.vars == 3) ? next_slot(slot2) : nullptr;
  zv_pointer name = s.name;
  zv_pointer op = (s.kind == A_LA || s.kind == LA_LA || s.kind == OP3) ? car(s.K) : nullptr;
  zv_pointer cf = op ? direct_combiner(global_value(sc, op), s.kind == OP3 ? 3 : 2) : nullptr;
  /* The frames of this run lie above base, one kind per shape. A LA_LA
   * level waiting for its second call has the combining call in its let
   * word, which otherwise holds the let. An OP3 level has two frames: the
   * level's argument and the combining call's head, with the holder of the
   * operand whose self call runs in the let word; above it the values of
   * the first two operands. */
  const uint32_t epoch = sc->code_epoch;
  zv_pointer r = resume, call = nullptr, applied = s.K;
  /* each self call is a pass of the loops' tick (eval.h) */
  auto called = [&]() {
    if (loop_tick(sc)) [[unlikely]]
      run_self_call_hook(sc, name, let);
  };
  for (;;) {
    /* descend: a level either ends with r or goes on to the self call in call */
    for (; !resume;) {
      if (!Checked && epoch_moved(sc, epoch)) return run_cond<true>(sc, code, s, base, t1_known);
      if (Checked && (is_multiple_value(slot_value(slot1)) || (slot2 && is_multiple_value(slot_value(slot2))) ||
                      (slot3 && is_multiple_value(slot_value(slot3))))) [[unlikely]] {
        r = apply_self_to_spliced(sc, name, applied, slot1, slot2, slot3);
        break;
      }
      if (s.kind == AND_OR) {
        if (test_value<Checked>(fx_call(sc, s.t1)) == sc->F) {
          r = sc->F;
          break;
        }
        r = fx_call(sc, s.r1);
        if (test_value<Checked>(r) != sc->F) break;
        /* the second call needs this level's arguments back */
        push_pending(sc, slot_value(slot1), slot_value(slot2));
        call = s.call1;
      } else if (first_test<Checked>(sc, s, t1_known)) {
        r = fx_call(sc, s.r1);
        break;
      } else if (s.t2 && test_value<Checked>(fx_call(sc, s.t2)) != sc->F) {
        if (s.r2) {
          r = fx_call(sc, s.r2);
          break;
        }
        call = s.tail;
      } else if (s.kind == A_LA) {
        push_pending(sc, sc->nil, head_value(sc, op, let));
        zv_pointer av = fx_call(sc, s.a);
        sc->stack_end[CODE_WORD - FRAME_WORDS] = av;
        call = s.call2;
      } else if (s.kind == LA_LA) {
        zv_pointer fv = head_value(sc, op, let);
        if (slot2) {
          push_pending(sc, sc->nil, fv);
          push_pending(sc, slot_value(slot1), slot_value(slot2));
        } else
          push_pending(sc, slot_value(slot1), fv);
        call = s.call1;
      } else if (s.kind == IF_AND) {
        if (test_value<Checked>(fx_call(sc, s.a)) == sc->F) {
          r = sc->F;
          break;
        }
        /* the second call needs this level's arguments back */
        push_pending(sc, slot_value(slot1), slot_value(slot2));
        call = s.call1;
      } else if (s.kind == OP3) {
        push_pending(sc, slot_value(slot1), head_value(sc, op, let));
        push_pending(sc, sc->nil, sc->nil);
        call = op3_next(sc, s, stack_depth(sc) - 2 * FRAME_WORDS, 0);
      } else {
        /* Ackermann: the outer call's head is taken before its operands */
        if (!names_self<true>(name, let, code)) {
          r = recur_general_call(sc, s.K);
          break;
        }
        push_pending(sc, sc->nil, sc->nil);
        zv_pointer av = fx_call(sc, s.a);
        sc->stack_end[CODE_WORD - FRAME_WORDS] = av;
        call = s.call2;
      }
      if (!names_self<true>(name, let, code)) {
        r = recur_general_call(sc, call);
        break;
      }
      set_args(sc, call, slot1, slot2, slot3);
      applied = call;
      called();
    }
    if (!Checked && (epoch_moved(sc, epoch) || is_multiple_value(r)))
      return run_cond<true>(sc, code, s, base, -1, r);
    resume = nullptr;
    /* ascend: give r to the pending levels until one calls itself again */
    bool again = false;
    while (!again && stack_depth(sc) > base) {
      if (!Checked && epoch_moved(sc, epoch)) return run_cond<true>(sc, code, s, base, -1, r);
      int64_t at = stack_depth(sc) - FRAME_WORDS;
      zv_pointer *e = frame(sc, at);
      call = nullptr;
      switch (s.kind) {
      case AND_OR:
        if (test_value<Checked>(r) == sc->F) {
          slot_set_value(slot1, e[CODE_WORD]);
          slot_set_value(slot2, e[ARGS_WORD]);
          call = s.tail;
        }
        sc->stack_end = e;
        break;
      case IF_AND:
        if (test_value<Checked>(r) != sc->F) {
          slot_set_value(slot1, e[CODE_WORD]);
          slot_set_value(slot2, e[ARGS_WORD]);
          call = s.tail;
        }
        sc->stack_end = e;
        break;
      case OP3: {
        int64_t at0 = at - FRAME_WORDS;
        zv_pointer phase = frame(sc, at0)[LET_WORD];
        if (phase == cdddr(s.K)) {
          r = combine3<Checked>(sc, cf, frame(sc, at0)[ARGS_WORD], e[CODE_WORD], e[ARGS_WORD], r, s.K);
          sc->stack_end = frame(sc, at0);
          break;
        }
        bool first = (phase == cdr(s.K));
        e[first ? CODE_WORD : ARGS_WORD] = r;
        slot_set_value(slot1, frame(sc, at0)[CODE_WORD]);
        call = op3_next(sc, s, at0, first ? 1 : 2);
        break;
      }
      case A_LA:
        r = combine<Checked>(sc, cf, e[ARGS_WORD], e[CODE_WORD], r, s.K);
        sc->stack_end = frame(sc, at);
        break;
      case ACK:
        /* the outer self call, its head taken when the level began */
        slot_set_value(slot1, e[CODE_WORD]);
        slot_set_value(slot2, r);
        sc->stack_end = e;
        applied = s.K;
        called();
        again = true;
        break;
      case LA_LA:
        if (e[LET_WORD] == s.K) {
          r = combine<Checked>(sc, cf, e[ARGS_WORD], e[CODE_WORD], r, s.K);
          sc->stack_end = frame(sc, at);
        } else {
          /* the first call's value waits while the second call runs with
           * this level's arguments back in the parameters */
          zv_pointer *w = e;
          if (slot2) {
            slot_set_value(slot1, e[CODE_WORD]);
            slot_set_value(slot2, e[ARGS_WORD]);
            sc->stack_end = e;
            w = e - FRAME_WORDS;
          } else
            slot_set_value(slot1, e[CODE_WORD]);
          w[CODE_WORD] = r;
          w[LET_WORD] = s.K;
          call = s.call2;
        }
        break;
      }
      if (!call) continue;
      if (names_self<true>(name, let, code)) {
        set_args(sc, call, slot1, slot2, slot3);
        applied = call;
        called();
        again = true;
      } else {
        r = recur_general_call(sc, call);
        if (!Checked && is_multiple_value(r)) return run_cond<true>(sc, code, s, base, -1, r);
      }
    }
    if (!again) break;
  }
  return is_multiple_value(r) ? hand_on_values(sc, r) : r;
}

/* ---- the integer run of Ackermann's nesting ----
 * While both parameters hold integers and all eight parts compile to
 * integer (boolean for the tests) chains, the levels run over the chains:
 * the parameters hold two mutable integers that each level rewrites in
 * place, and a pending outer call keeps its first argument, boxed, in a
 * frame as on the object path. A part whose chain bails (an overflow, a
 * value of another kind) hands the run over to the object path at that
 * level: the frames are already its own, the parameters get plain
 * integers, and a first test already computed is not computed again. The
 * chains start at record 1, so none of them is a root that may change
 * state: a part the object path computes again changes nothing. The pool
 * is held for the whole run, so code that a part calls cannot compile over
 * the chains. */

struct ack_chains {
  opt_info *t1, *r1, *t2, *x1, *y1, *a, *x2, *y2;
};

bool compile_ack(zv_scheme *sc, const cond_shape &s, ack_chains &c) {
  if (!ensure_cell_pool(sc) || cell_chain_running(sc)) return false;
  cell_clear_compile_marks(sc); /* it compiles before it notes its root */
  sc->pc = 1;
  auto part = [sc](zv_pointer holder, bool test, opt_info *&root) {
    root = sc->opts[sc->pc];
    return test ? bool_optimize(sc, holder) : int_optimize(sc, holder);
  };
  zv_pointer p1 = cdr(s.tail), p2 = cdr(s.call2);
  return part(s.t1, true, c.t1) && part(s.r1, false, c.r1) && part(s.t2, true, c.t2) && part(p1, false, c.x1) &&
         part(cdr(p1), false, c.y1) && part(s.a, false, c.a) && part(p2, false, c.x2) && part(cdr(p2), false, c.y2) &&
         sc->pc < CELL_POOL_SIZE;
}

/* The chains' evaluators, fetched once when each part took exactly one
 * record (no cell below a root can rewrite the root's evaluator then),
 * else read from each root per call. */
template <bool Cached> struct ack_calls {
  const ack_chains &c;
  cell_fb_t t1, t2;
  cell_fi_t r1, x1, y1, a, x2, y2;
  explicit ack_calls(const ack_chains &k)
      : c(k), t1(k.t1->v[CELL_EVALUATOR].fb), t2(k.t2->v[CELL_EVALUATOR].fb), r1(k.r1->v[CELL_EVALUATOR].fi), x1(k.x1->v[CELL_EVALUATOR].fi), y1(k.y1->v[CELL_EVALUATOR].fi),
        a(k.a->v[CELL_EVALUATOR].fi), x2(k.x2->v[CELL_EVALUATOR].fi), y2(k.y2->v[CELL_EVALUATOR].fi) {}
  static bool b(cell_fb_t f, opt_info *o) { return Cached ? f(o) : o->v[CELL_EVALUATOR].fb(o); }
  static zv_int i(cell_fi_t f, opt_info *o) { return Cached ? f(o) : o->v[CELL_EVALUATOR].fi(o); }
};

/* The levels over the chains until the run ends (2, with its value in *r)
 * or a part hands on: -1 when no test of the level is known, else the
 * first test's value (0 or 1). */
template <bool Cached>
[[gnu::flatten]] int ack_loop(zv_scheme *sc, zv_pointer code, zv_pointer name, const ack_calls<Cached> &k, zv_pointer v1,
             zv_pointer v2, int64_t base, zv_int *out) {
  zv_pointer let = sc->curlet;
  const ack_chains &c = k.c;
  int t1_known = -1;
  zv_int r = 0;
  for (;;) {
    /* the chains run no code that could set a begin hook: the host's
     * progress call may, and the object path then runs the level */
    if (loop_tick(sc)) [[unlikely]]
      return -1;
    bool t1 = k.b(k.t1, c.t1);
    if (cell_bailed(sc)) return t1_known;
    if (t1) {
      r = k.i(k.r1, c.r1);
      if (cell_bailed(sc)) return 1;
    } else {
      t1_known = 0;
      bool t2 = k.b(k.t2, c.t2);
      if (cell_bailed(sc)) return t1_known;
      zv_int x, y;
      if (t2) {
        x = k.i(k.x1, c.x1);
        y = k.i(k.y1, c.y1);
        if (cell_bailed(sc) || !names_self<true>(name, let, code)) return t1_known;
      } else {
        if (!names_self<true>(name, let, code)) return t1_known;
        zv_int a = k.i(k.a, c.a);
        x = k.i(k.x2, c.x2);
        y = k.i(k.y2, c.y2);
        if (cell_bailed(sc) || !names_self<true>(name, let, code)) return t1_known;
        push_pending(sc, make_integer(sc, a), sc->nil);
      }
      set_integer(v1, x);
      set_integer(v2, y);
      t1_known = -1;
      continue;
    }
    /* r goes to the pending outer calls: each is the next level */
    if (stack_depth(sc) == base) {
      *out = r;
      return 2;
    }
    zv_pointer *e = sc->stack_end - FRAME_WORDS;
    set_integer(v1, integer(e[CODE_WORD]));
    set_integer(v2, r);
    sc->stack_end = e;
    t1_known = -1;
  }
}

bool run_ack_typed(zv_scheme *sc, zv_pointer code, const cond_shape &s) {
  zv_pointer let = sc->curlet;
  zv_pointer slot1 = let_slots(let), slot2 = next_slot(slot1);
  /* the typed run has no self call of its own: the object path's calls run a begin hook */
  if (type(slot_value(slot1)) != T_INTEGER || type(slot_value(slot2)) != T_INTEGER || sc->begin_hook) return false;
  ack_chains c;
  if (!compile_ack(sc, s, c)) return false;
  bool cached = sc->pc == 9; /* eight parts of one record each, from record 1 */
  cell_note_root(sc, s.t1); /* no bail pending */
  zv_pointer name = car(s.call2);
  slot_set_value(slot1, make_mutable_integer(sc, integer(slot_value(slot1))));
  slot_set_value(slot2, make_mutable_integer(sc, integer(slot_value(slot2))));
  zv_pointer v1 = slot_value(slot1), v2 = slot_value(slot2);
  int64_t held = cell_chain_hold(sc);
  const int64_t base = stack_depth(sc);
  zv_int r = 0;
  int t1_known = cached ? ack_loop<true>(sc, code, name, ack_calls<true>(c), v1, v2, base, &r)
                        : ack_loop<false>(sc, code, name, ack_calls<false>(c), v1, v2, base, &r);
  /* the parameters get plain integers: the mutable ones stay in no let */
  slot_set_value(slot1, make_integer(sc, integer(v1)));
  slot_set_value(slot2, make_integer(sc, integer(v2)));
  if (t1_known == 2) {
    cell_chain_release(sc, held);
    sc->value = make_integer(sc, r);
    return true;
  }
  cell_note_root(sc, s.t1); /* the bail is taken over */
  sc->value = run_cond<false>(sc, code, s, base, t1_known);
  cell_chain_release(sc, held);
  return true;
}

} // namespace

bool op_recur_cond_run(zv_scheme *sc, zv_pointer code) {
  cond_shape s;
  read_cond_shape(code, s);
  if (!names_self<true>(s.name, sc->curlet, code)) return false;
  if (s.kind == ACK && run_ack_typed(sc, code, s)) return true;
  sc->value = run_cond<false>(sc, code, s, stack_depth(sc), -1);
  return true;
}
