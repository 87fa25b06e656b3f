/* The if-shaped self recursions beyond the one-parameter combinations:
 * the tak-like nesting (if t z (f (f a a a) (f a a a) (f a a a))), run
 * like the other shapes with each pending level's values in protection
 * frames of the evaluation stack, and the typed runs of the fib-like
 * shapes (if t z (op (f a) (f a))), whose parts then run as compiled
 * integer or float chains on a box in the parameter's slot with the
 * pending numbers in a native array. A typed run that meets what its
 * chains cannot compute (an overflow, a value of another kind) or that
 * fills its array hands its pending levels, as frames, to the object run
 * of engine.cpp, which goes on from the same point. */
#include "optimizer/fx/fx_choose_calls.h"
#include "optimizer/fx/fx_selection.h"
#include "optimizer/fx/fx_tree.h"
#include "optimizer/recursion/recursion.h"

#include "core/lets.h"
#include "core/protect.h"
#include "core/stacks.h"
#include "data/lists.h"
#include "data/numbers.h"
#include "eval/c_functions.h"
#include "eval/eval.h"
#include "eval/eval_internal.h"
#include "optimizer/cells/cells.h"
#include "optimizer/families.h"
#include "eval/forms.h"
#include "optimizer/hooks.h"
#include "optimizer/annotation.h"
#include "optimizer/sites/optimize.h"
#include "zv.h"
#include "optimizer/values_decision.h"

namespace {

zv_int length_of(zv_pointer x) {
  zv_pointer end;
  zv_int n = proper_list_length_with_end(x, &end);
  return is_null(end) ? n : -1;
}

/* A self call evaluated as the general path does, in the let F. */
zv_pointer general_call(zv_scheme *sc, zv_pointer expr, zv_pointer F) {
  zv_pointer r = recur_general_call(sc, expr);
  sc->curlet = F;
  return r;
}

inline zv_pointer *frame(zv_scheme *sc, int64_t at) { return sc->stack_start + at; }

/* A self call of n fx-computable arguments. */
bool is_self_call(zv_scheme *sc, zv_pointer name, zv_pointer x, int n) {
  if (!is_pair(x) || car(x) != name || length_of(x) != n + 1) return false;
  for (zv_pointer p = cdr(x); is_pair(p); p = cdr(p))
    if (!recur_arg_ok(sc, car(p))) return false;
  return true;
}

/* ---- the tak-like shape ---- */

/* The three parameter slots get the values of the call's arguments, all
 * computed while they still hold this level's values: the first two wait
 * in a frame of their own. */
void set_args3(zv_scheme *sc, zv_pointer call, zv_pointer s1, zv_pointer s2, zv_pointer s3) {
  zv_pointer a = cdr(call);
  check_stack_size(sc);
  int64_t at = stack_depth(sc);
  push_stack(sc, OP_GC_PROTECT, sc->nil, sc->nil);
  zv_pointer v = fx_call(sc, a);
  frame(sc, at)[0] = v;
  v = fx_call(sc, cdr(a));
  frame(sc, at)[2] = v;
  v = fx_call(sc, cddr(a));
  slot_set_value(s3, v);
  slot_set_value(s2, frame(sc, at)[2]);
  slot_set_value(s1, frame(sc, at)[0]);
  sc->stack_end = frame(sc, at);
}

} // namespace

/* Each pending level holds three frames: (x y), (z phase), (r1 r2), where
 * phase is the inner call whose value the level waits for. The outer call
 * is in tail position: its level's frames go before it starts. */
bool op_recur_run_lopl3a(zv_scheme *sc, zv_pointer code) {
  constexpr int64_t LEVEL = 3 * FRAME_WORDS;
  zv_pointer let = sc->curlet;
  zv_pointer s1 = let_slots(let), s2 = next_slot(s1), s3 = next_slot(s2);
  zv_pointer test = cdr(code), z = cddr(code), E = cadddr(code);
  zv_pointer name = car(E);
  if (!names_self<true>(name, let, code)) return false;
  zv_pointer L[3] = {cadr(E), caddr(E), cadddr(E)};
  const int64_t base = stack_depth(sc);
  zv_pointer r = nullptr;
  /* each self call is a pass of the loops' tick (eval.h) */
  auto called = [&]() {
    if (loop_tick(sc)) [[unlikely]]
      run_self_call_hook(sc, name, let);
  };
  for (;;) {
    /* descend: a level whose test does not select z starts its first call */
    for (;;) {
      if (fx_call(sc, test) != sc->F) {
        r = fx_call(sc, z);
        break;
      }
      check_stack_size(sc);
      push_stack(sc, OP_GC_PROTECT, slot_value(s2), slot_value(s1));
      push_stack(sc, OP_GC_PROTECT, L[0], slot_value(s3));
      push_stack(sc, OP_GC_PROTECT, sc->F, sc->F);
      if (!names_self<true>(name, let, code)) {
        r = general_call(sc, L[0], let);
        break;
      }
      set_args3(sc, L[0], s1, s2, s3);
      called();
    }
    /* ascend: give r to the pending levels until one starts a call again */
    bool again = false;
    while (stack_depth(sc) > base) {
      int64_t at = stack_depth(sc) - LEVEL;
      zv_pointer *e = frame(sc, at);
      zv_pointer phase = e[FRAME_WORDS + 2];
      if (phase == L[2]) {
        /* the outer call, on the three values */
        slot_set_value(s1, e[2 * FRAME_WORDS]);
        slot_set_value(s2, e[2 * FRAME_WORDS + 2]);
        slot_set_value(s3, r);
        sc->stack_end = e;
        if (names_self<true>(name, let, code)) {
          called();
          again = true;
          break;
        }
        zv_pointer f = lookup_slot_from(name, let);
        f = is_slot(f) ? slot_value(f) : sc->undefined;
        push_stack(sc, OP_GC_PROTECT, sc->nil, f);
        zv_pointer args = cons(sc, slot_value(s3), sc->nil);
        frame(sc, at)[2] = args;
        args = cons(sc, slot_value(s2), args);
        frame(sc, at)[2] = args;
        args = cons(sc, slot_value(s1), args);
        frame(sc, at)[2] = args;
        r = zv_apply_function(sc, frame(sc, at)[0], args);
        sc->curlet = let;
        sc->stack_end = frame(sc, at);
        continue;
      }
      /* the first or second inner call returned: the next one starts with
       * this level's arguments back in the slots */
      int next = (phase == L[0]) ? 1 : 2;
      e[2 * FRAME_WORDS + (next == 1 ? 0 : 2)] = r;
      slot_set_value(s1, e[0]);
      slot_set_value(s2, e[2]);
      slot_set_value(s3, e[FRAME_WORDS]);
      e[FRAME_WORDS + 2] = L[next];
      if (!names_self<true>(name, let, code)) {
        r = general_call(sc, L[next], let);
        continue;
      }
      set_args3(sc, L[next], s1, s2, s3);
      called();
      again = true;
      break;
    }
    if (!again) break;
  }
  sc->value = r;
  return true;
}

/* ---- typed runs of the fib-like shapes ---- */

namespace {

enum typed_combine { TC_NONE, TC_ADD, TC_SUBTRACT, TC_MULTIPLY };

/* Levels a typed run keeps natively; a deeper run goes on as an object run. */
constexpr int TYPED_DEPTH = 512;

struct typed_level {
  union {
    zv_int i;
    zv_double d;
  } v;
  bool second; /* v is the first call's value, not the level's argument */
};

/* What the typed run hands on: the levels, the current argument, and the
 * value of a level that just ended (when have_r). */
template <typename T> struct typed_state {
  typed_level lv[TYPED_DEPTH];
  int depth = 0;
  T n{}, r{};
  bool have_r = false;
};

template <typename T> zv_pointer box_of(zv_scheme *sc, T x) {
  if constexpr (std::is_same_v<T, zv_int>)
    return make_integer(sc, x);
  else
    return make_real(sc, x);
}

template <typename T> T &val(typed_level &l) {
  if constexpr (std::is_same_v<T, zv_int>)
    return l.v.i;
  else
    return l.v.d;
}

/* The pending levels become the object run's frames (first-call frames
 * hold the argument, second-call frames the first call's value) and the
 * object run takes over; epoch is the code epoch when the typed run began,
 * and cf its combining function. */
template <typename T>
void hand_on(zv_scheme *sc, zv_pointer code, zv_pointer K, zv_pointer slot, typed_state<T> &st, uint32_t epoch,
             zv_pointer cf) {
  int64_t base = stack_depth(sc);
  for (int k = 0; k < st.depth; k++) {
    check_stack_size(sc);
    push_stack(sc, OP_GC_PROTECT, sc->nil, st.lv[k].second ? cdr(K) : K);
    zv_pointer v = box_of<T>(sc, val<T>(st.lv[k]));
    frame(sc, stack_depth(sc) - FRAME_WORDS)[2] = v;
  }
  slot_set_value(slot, box_of<T>(sc, st.n));
  op_recur_resume(sc, code, base, st.have_r ? box_of<T>(sc, st.r) : nullptr, epoch, cf);
}

template <typename T> inline bool combine(typed_combine c, T x, T y, T *out) {
  if constexpr (std::is_same_v<T, zv_int>) {
    switch (c) {
    case TC_ADD: return !__builtin_add_overflow(x, y, out);
    case TC_SUBTRACT: return !__builtin_sub_overflow(x, y, out);
    default: return !__builtin_mul_overflow(x, y, out);
    }
  } else {
    *out = (c == TC_ADD) ? x + y : (c == TC_SUBTRACT) ? x - y : x * y;
    return true;
  }
}

template <typename T> using chain_fn = std::conditional_t<std::is_same_v<T, zv_int>, cell_fi_t, cell_fd_t>;

template <typename T> inline chain_fn<T> evaluator_of(opt_info *o) {
  if constexpr (std::is_same_v<T, zv_int>)
    return o->v[CELL_EVALUATOR].fi;
  else
    return o->v[CELL_EVALUATOR].fd;
}

/* The four chains of a typed run. When each took exactly one record, no
 * cell below a root can rewrite the root's evaluator, so the run calls the
 * evaluators fetched once (Cached) instead of reading each root per call. */
template <typename T, bool Cached> struct typed_parts {
  opt_info *tc, *rc, *x1, *x2;
  cell_fb_t ft;
  chain_fn<T> fr, f1, f2;
  typed_parts(opt_info *t, opt_info *r, opt_info *a, opt_info *b)
      : tc(t), rc(r), x1(a), x2(b), ft(t->v[CELL_EVALUATOR].fb), fr(evaluator_of<T>(r)), f1(evaluator_of<T>(a)),
        f2(evaluator_of<T>(b)) {}
  bool test() const { return Cached ? ft(tc) : tc->v[CELL_EVALUATOR].fb(tc); }
  T result() const { return Cached ? fr(rc) : evaluator_of<T>(rc)(rc); }
  T first() const { return Cached ? f1(x1) : evaluator_of<T>(x1)(x1); }
  T second() const { return Cached ? f2(x2) : evaluator_of<T>(x2)(x2); }
};

template <typename T> inline void set_box(zv_pointer box, T x) {
  if constexpr (std::is_same_v<T, zv_int>)
    set_integer(box, x);
  else
    set_real(box, x);
}

/* The run itself: false when it handed on (st says from where), true with
 * the value in *out. The box is the parameter's value throughout. */
template <typename T, bool Cached>
bool typed_run(zv_scheme *sc, const typed_parts<T, Cached> &c, bool base_on, typed_combine how, zv_pointer box,
               typed_state<T> &st, T *out) {
  T n = st.n;
  for (;;) {
    /* descend */
    T r;
    for (;;) {
      bool t = c.test();
      if (cell_bailed(sc)) goto bailed;
      if (t == base_on) {
        r = c.result();
        if (cell_bailed(sc)) goto bailed;
        break;
      }
      /* the chains run no code that could set a begin hook: the host's
       * progress call may, and the object run then runs its passes */
      if (st.depth == TYPED_DEPTH || loop_tick(sc)) goto bailed;
      T a = c.first();
      if (cell_bailed(sc)) goto bailed;
      typed_level &l = st.lv[st.depth++];
      val<T>(l) = n;
      l.second = false;
      n = a;
      set_box<T>(box, n);
    }
    /* ascend */
    for (;;) {
      if (st.depth == 0) {
        *out = r;
        return true;
      }
      typed_level &l = st.lv[st.depth - 1];
      if (!l.second) {
        n = val<T>(l);
        set_box<T>(box, n);
        T a = c.second();
        if (cell_bailed(sc)) {
          st.n = n;
          st.r = r;
          st.have_r = true;
          return false;
        }
        val<T>(l) = r;
        l.second = true;
        n = a;
        set_box<T>(box, n);
        break;
      }
      T v;
      if (!combine<T>(how, val<T>(l), r, &v)) {
        st.n = n;
        st.r = r;
        st.have_r = true;
        return false;
      }
      r = v;
      st.depth--;
    }
  }
bailed:
  st.n = n;
  st.have_r = false;
  return false;
}

/* The typed run of one kind from argument n: the parameter holds a mutable
 * box of it while the chains run; a plain number when the run ends, else
 * the object run takes the pending levels over. */
template <typename T>
void run_typed_kind(zv_scheme *sc, zv_pointer code, zv_pointer K, zv_pointer slot, T n, opt_info *tc, opt_info *rc,
                    opt_info *x1, opt_info *x2, bool a_op, typed_combine how, bool cached, zv_pointer cf) {
  const uint32_t epoch = sc->code_epoch;
  int64_t held = cell_chain_hold(sc);
  typed_state<T> st;
  st.n = n;
  zv_pointer box;
  if constexpr (std::is_same_v<T, zv_int>)
    box = make_mutable_integer(sc, n);
  else
    box = zv_make_mutable_real(sc, n);
  slot_set_value(slot, box);
  T out{};
  bool done = cached ? typed_run<T, true>(sc, typed_parts<T, true>(tc, rc, x1, x2), a_op, how, box, st, &out)
                     : typed_run<T, false>(sc, typed_parts<T, false>(tc, rc, x1, x2), a_op, how, box, st, &out);
  cell_chain_release(sc, held);
  if (!done) {
    hand_on<T>(sc, code, K, slot, st, epoch, cf);
    return;
  }
  if constexpr (std::is_same_v<T, zv_int>)
    slot_set_value(slot, make_integer(sc, integer(box)));
  else
    slot_set_value(slot, make_real(sc, real(box)));
  sc->value = box_of<T>(sc, out);
}

/* The built-in +, - or * that cf is, or TC_NONE. */
typed_combine combine_of(zv_scheme *sc, zv_pointer cf) {
  if (cf == builtin_value(sc->add_symbol)) return TC_ADD;
  if (cf == builtin_value(sc->subtract_symbol)) return TC_SUBTRACT;
  if (cf == builtin_value(sc->multiply_symbol)) return TC_MULTIPLY;
  return TC_NONE;
}

/* The typed run of code when its parts compile for the argument's kind;
 * false (nothing done) when they do not. */
bool try_typed(zv_scheme *sc, zv_pointer code) {
  zv_pointer let = sc->curlet;
  zv_pointer slot = let_slots(let);
  zv_pointer arg = slot_value(slot);
  bool ints = type(arg) == T_INTEGER, reals = type(arg) == T_REAL;
  /* the typed run has no self call of its own: the object run's calls run a begin hook */
  if ((!ints && !reals) || sc->begin_hook) return false;
  if (!family_on(FAMILY_COMPILED_BOOLEAN) || !family_on(ints ? FAMILY_COMPILED_INTEGER : FAMILY_COMPILED_FLOAT))
    return false;
  bool a_op = optimize_op(code) == OP_RECUR_IF_A_A_opLA_LAq;
  zv_pointer test = cdr(code), z = a_op ? cddr(code) : cdddr(code);
  zv_pointer K = a_op ? cadddr(code) : caddr(code);
  zv_pointer call1 = cadr(K), call2 = caddr(K);
  if (!names_self<true>(car(call1), let, code)) return false;
  /* the combining function, as the name gives it now: the built-in +, - or * */
  zv_pointer op_slot = lookup_slot_from(car(K), let);
  zv_pointer cf = is_slot(op_slot) ? slot_value(op_slot) : nullptr;
  typed_combine how = combine_of(sc, cf);
  if (how == TC_NONE) return false;
  if (reals && (!float_value_is_real(sc, car(z)) || !float_value_is_real(sc, cadr(call1)) ||
                !float_value_is_real(sc, cadr(call2))))
    return false;
  /* a chain already running (this run reached from its cells) keeps its records */
  if (!ensure_cell_pool(sc) || cell_chain_running(sc)) return false;
  cell_note_root(sc, test);
  /* Record 0 stays unused: only a root there may change state, and these
   * chains may run again on the general path after a bail. */
  sc->pc = 1;
  int32_t t = sc->pc;
  if (!bool_optimize(sc, test) || sc->pc >= CELL_POOL_SIZE) return false;
  int32_t rr = sc->pc;
  if (!(ints ? int_optimize_1(sc, z) : float_optimize_1(sc, z)) || sc->pc >= CELL_POOL_SIZE) return false;
  int32_t a1 = sc->pc;
  if (!(ints ? int_optimize_1(sc, cdr(call1)) : float_optimize_1(sc, cdr(call1))) || sc->pc >= CELL_POOL_SIZE)
    return false;
  int32_t a2 = sc->pc;
  if (!(ints ? int_optimize_1(sc, cdr(call2)) : float_optimize_1(sc, cdr(call2))) || sc->pc >= CELL_POOL_SIZE)
    return false;
  opt_info *tc = sc->opts[t], *rc = sc->opts[rr], *x1 = sc->opts[a1], *x2 = sc->opts[a2];
  /* integer runs of one record per part call their evaluators directly */
  bool cached = ints && rr == t + 1 && a1 == rr + 1 && a2 == a1 + 1 && sc->pc == a2 + 1;
  if (ints)
    run_typed_kind<zv_int>(sc, code, K, slot, integer(arg), tc, rc, x1, x2, a_op, how, cached, cf);
  else
    run_typed_kind<zv_double>(sc, code, K, slot, real(arg), tc, rc, x1, x2, a_op, how, false, cf);
  return true;
}

/* ---- typed runs of the one-call shapes (if t z (op a (f x))) ---- */

/* Levels a linear typed run keeps natively; a deeper run goes on as an
 * object run from there. */
constexpr int LINEAR_DEPTH = 2048;

/* A pending level holds the plain operand's value when it comes first (it
 * is computed before the self call), else the level's own argument (the
 * operand is computed after the self call returns, as the object run does). */
struct linear_state {
  zv_int lv[LINEAR_DEPTH];
  int depth = 0;
  int peak = 0; /* the depth where the descent stopped */
  zv_int n = 0, r = 0;
  bool have_r = false;
};

/* False when it handed on (st says from where), true with the value in
 * *out. The box is the parameter's value throughout. */
bool linear_run(zv_scheme *sc, opt_info *tc, opt_info *rc, opt_info *ac, opt_info *xc, bool base_on, bool a_first,
                typed_combine how, zv_pointer box, linear_state &st, zv_int *out) {
  zv_int n = st.n, r;
  /* descend */
  for (;;) {
    bool t = tc->v[CELL_EVALUATOR].fb(tc);
    if (cell_bailed(sc)) goto bailed;
    if (t == base_on) {
      r = rc->v[CELL_EVALUATOR].fi(rc);
      if (cell_bailed(sc)) goto bailed;
      st.peak = st.depth;
      break;
    }
    /* as in typed_run */
    if (st.depth == LINEAR_DEPTH || loop_tick(sc)) goto bailed;
    zv_int pending = n;
    if (a_first) {
      pending = ac->v[CELL_EVALUATOR].fi(ac);
      if (cell_bailed(sc)) goto bailed;
    }
    zv_int x = xc->v[CELL_EVALUATOR].fi(xc);
    if (cell_bailed(sc)) goto bailed;
    st.lv[st.depth++] = pending;
    n = x;
    set_integer(box, n);
  }
  /* ascend */
  for (; st.depth > 0; st.depth--) {
    zv_int p = st.lv[st.depth - 1], c;
    bool ok;
    if (a_first)
      ok = combine<zv_int>(how, p, r, &c);
    else {
      n = p;
      set_integer(box, n);
      zv_int a = ac->v[CELL_EVALUATOR].fi(ac);
      ok = !cell_bailed(sc) && combine<zv_int>(how, r, a, &c);
    }
    if (!ok) {
      st.n = n;
      st.r = r;
      st.have_r = true;
      return false;
    }
    r = c;
  }
  *out = r;
  return true;
bailed:
  st.n = n;
  st.have_r = false;
  return false;
}

/* The pending levels become the object run's frames, laid out as its own
 * (the operand's value under a #f code word, or the level's argument under
 * the combining call), and the object run takes over; epoch is the code
 * epoch when the typed run began, and cf its combining function. */
void linear_hand_on(zv_scheme *sc, zv_pointer code, zv_pointer K, bool a_first, zv_pointer slot,
                    linear_state &st, uint32_t epoch, zv_pointer cf) {
  int64_t base = stack_depth(sc);
  for (int k = 0; k < st.depth; k++) {
    check_stack_size(sc);
    push_stack(sc, OP_GC_PROTECT, sc->nil, a_first ? sc->F : K);
    zv_pointer v = make_integer(sc, st.lv[k]);
    frame(sc, stack_depth(sc) - FRAME_WORDS)[2] = v;
  }
  slot_set_value(slot, make_integer(sc, st.n));
  op_recur_resume(sc, code, base, st.have_r ? make_integer(sc, st.r) : nullptr, epoch, cf);
}

/* The typed run of a one-call shape on an integer argument when its parts
 * compile as integer chains; false (nothing done) when they do not. */
/* Compiling the four chains costs about as much as a dozen levels of the
 * object run: a body whose chains do not compile, or whose recursion proved
 * shallower than that, is marked and keeps to the object run. */
constexpr int LINEAR_WORTH_IT = 16;

bool try_typed_linear(zv_scheme *sc, zv_pointer code) {
  if (has_flag(code, T_DIRECT_OPT)) return false;
  zv_pointer let = sc->curlet;
  zv_pointer slot = let_slots(let);
  zv_pointer arg = slot_value(slot);
  /* as try_typed, the object run while a begin hook is set */
  if (type(arg) != T_INTEGER || sc->begin_hook || !family_on(FAMILY_COMPILED_BOOLEAN) ||
      !family_on(FAMILY_COMPILED_INTEGER))
    return false;
  opcode_t op = optimize_op(code);
  bool a_op = (op == OP_RECUR_IF_A_A_opA_LAq || op == OP_RECUR_IF_A_A_opLA_Aq);
  bool a_first = (op == OP_RECUR_IF_A_A_opA_LAq || op == OP_RECUR_IF_A_opA_LAq_A);
  zv_pointer test = cdr(code), z = a_op ? cddr(code) : cdddr(code);
  zv_pointer K = a_op ? cadddr(code) : caddr(code);
  zv_pointer a = a_first ? cdr(K) : cddr(K), call = a_first ? caddr(K) : cadr(K);
  if (!names_self<true>(car(call), let, code)) return false;
  /* the combining function, as the name gives it here and globally (the
   * object run that may take over reads the global one): the built-in +, - or * */
  zv_pointer op_slot = lookup_slot_from(car(K), let);
  zv_pointer cf = is_slot(op_slot) ? slot_value(op_slot) : nullptr;
  if (!cf || cf != global_value(sc, car(K))) return false;
  typed_combine how = combine_of(sc, cf);
  if (how == TC_NONE) return false;
  /* a chain already running (this run reached from its cells) keeps its records */
  if (!ensure_cell_pool(sc) || cell_chain_running(sc)) return false;
  cell_note_root(sc, test);
  /* record 0 stays unused, as in try_typed */
  sc->pc = 1;
  int32_t t = sc->pc, rr = 0, ai = 0, xi = 0;
  bool compiled = bool_optimize(sc, test) && sc->pc < CELL_POOL_SIZE && (rr = sc->pc, int_optimize_1(sc, z)) &&
                  sc->pc < CELL_POOL_SIZE && (ai = sc->pc, int_optimize_1(sc, a)) && sc->pc < CELL_POOL_SIZE &&
                  (xi = sc->pc, int_optimize_1(sc, cdr(call))) && sc->pc < CELL_POOL_SIZE;
  if (!compiled) {
    set_flag(code, T_DIRECT_OPT);
    return false;
  }
  opt_info *tc = sc->opts[t], *rc = sc->opts[rr], *ac = sc->opts[ai], *xc = sc->opts[xi];
  const uint32_t epoch = sc->code_epoch;
  int64_t held = cell_chain_hold(sc);
  linear_state st;
  st.n = integer(arg);
  zv_pointer box = make_mutable_integer(sc, st.n);
  slot_set_value(slot, box);
  zv_int out = 0;
  bool done = linear_run(sc, tc, rc, ac, xc, a_op, a_first, how, box, st, &out);
  cell_chain_release(sc, held);
  if (done && st.peak < LINEAR_WORTH_IT) set_flag(code, T_DIRECT_OPT);
  if (done) {
    slot_set_value(slot, make_integer(sc, integer(box)));
    sc->value = make_integer(sc, out);
  } else
    linear_hand_on(sc, code, K, a_first, slot, st, epoch, cf);
  return true;
}

} // namespace

bool op_recur_run_opla_la(zv_scheme *sc, zv_pointer code) { return try_typed(sc, code) || op_recur_run(sc, code); }

bool op_recur_run_opa_la(zv_scheme *sc, zv_pointer code) {
  return try_typed_linear(sc, code) || op_recur_run(sc, code);
}

/* ---- the recognizer of the shapes of two and three parameters ---- */

bool check_recur_if_multi(zv_scheme *sc, zv_pointer name, zv_int vars, zv_pointer args, zv_pointer body) {
  if (vars != 3) return false;
  /* exactly (x y z): the engine rebinds these three slots */
  if (length_of(args) != 3) return false;
  for (zv_pointer p = args; is_pair(p); p = cdr(p))
    if (!is_symbol(car(p)) || car(p) == name) return false;
  if (!is_pair(body) || car(body) != sc->if_symbol || length_of(body) != 4) return false;
  zv_pointer t = cadr(body), T = caddr(body), E = cadddr(body);
  if (!is_fxable_value(sc, t) || !is_fxable_value(sc, T)) return false;
  /* (f (f a a a) (f a a a) (f a a a)) */
  if (!is_pair(E) || car(E) != name || length_of(E) != 4) return false;
  for (zv_pointer p = cdr(E); is_pair(p); p = cdr(p))
    if (!is_self_call(sc, name, car(p), 3)) return false;
  if (tree_count(sc, name, body, 0) != 4 || !may_store_op(OP_RECUR_IF_A_A_LopL3A_L3A_L3Aq)) return false;
  zv_pointer e = args;
  for (zv_pointer p = cdr(E); is_pair(p); p = cdr(p)) recur_uncheck_args(car(p));
  fx_annotate_arg(sc, cdr(body), e);
  fx_annotate_arg(sc, cddr(body), e);
  for (zv_pointer p = cdr(E); is_pair(p); p = cdr(p)) fx_annotate_args(sc, cdar(p), e);
  if (!recur_annotated(cdr(body)) || !recur_annotated(cddr(body))) return false;
  for (zv_pointer p = cdr(E); is_pair(p); p = cdr(p))
    for (zv_pointer q = cdar(p); is_pair(q); q = cdr(q))
      if (!recur_annotated(q)) return false;
  recur_install(sc, name, body, OP_RECUR_IF_A_A_LopL3A_L3A_L3Aq);
  fx_tree(sc, cdr(body), car(args), cadr(args), caddr(args), false);
  return true;
}
