/* The recursion engine: runs a self-recursive body marked by the
 * recognizer in the let of the outermost call. Every level writes its
 * argument into the parameter's slot and goes on; the values a level still
 * needs after its self call returns wait in a protection frame of the
 * evaluation stack. So the run takes no machine stack per level, its
 * pending values are marked by the collector, an error unwinds them with
 * the stack, a run started inside another one simply pushes above it, and
 * a recursion too deep for (*zv* 'max-stack-size) raises stack-too-big as
 * the evaluator's own frames would. */
#include "optimizer/recursion/recursion.h"

#include "core/lets.h"
#include "core/protect.h"
#include "core/stacks.h"
#include "data/lists.h"
#include "eval/c_functions.h"
#include "eval/eval.h"
#include "eval/eval_internal.h"
#include "eval/values.h"
#include "optimizer/fx/fx_evaluators.h"
#include "zv.h"

namespace {

enum recur_kind { A_LA, LA_A, LA_LA };

/* The parts of the form, read from its shape (the recognizer checked it). */
struct recur_shape {
  zv_pointer test, z;  /* holders */
  bool base_on;        /* the test's truth that selects z */
  zv_pointer K, op;    /* the combining call and its head */
  recur_kind kind;
  zv_pointer a;        /* A_LA, LA_A: the holder of the plain operand */
  zv_pointer call1, call2; /* the self calls (call2 only for LA_LA) */
  zv_pointer cf;       /* the combining call's C function when the run began, or null */
};

void read_shape(zv_pointer F, recur_shape &s) {
  opcode_t op = optimize_op(F);
  bool a_op = (op == OP_RECUR_IF_A_A_opA_LAq || op == OP_RECUR_IF_A_A_opLA_Aq || op == OP_RECUR_IF_A_A_opLA_LAq);
  s.test = cdr(F);
  s.base_on = a_op;
  s.z = a_op ? cddr(F) : cdddr(F);
  s.K = a_op ? cadddr(F) : caddr(F);
  s.op = car(s.K);
  s.call2 = nullptr;
  if (op == OP_RECUR_IF_A_A_opLA_LAq || op == OP_RECUR_IF_A_opLA_LAq_A) {
    s.kind = LA_LA;
    s.a = nullptr;
    s.call1 = cadr(s.K);
    s.call2 = caddr(s.K);
  } else if (op == OP_RECUR_IF_A_A_opA_LAq || op == OP_RECUR_IF_A_opA_LAq_A) {
    s.kind = A_LA;
    s.a = cdr(s.K);
    s.call1 = caddr(s.K);
  } else {
    s.kind = LA_A;
    s.a = cddr(s.K);
    s.call1 = cadr(s.K);
  }
}

/* The pending frame of a level: code word, let word, args word. Its place
 * is kept as a depth, as the stack may move when it grows. */
inline zv_pointer *frame(zv_scheme *sc, int64_t at) { return sc->stack_start + at; }

/* The combining function applied to (x y), both in the frame at depth at:
 * through its C function cf while the name named cf when the level began
 * (as the general path takes a call's head before its operands), else
 * through the value it named then, kept in the frame below. An operand
 * that is several values (from a holder that a rebinding during the run
 * stripped, or a callee that gave them) is spliced, as the general path
 * splices it (K is the combining call): looked for where the name was
 * rebound, and everywhere once the run is Checked (see recur_resume). */
template <bool Checked>
zv_pointer combine(zv_scheme *sc, zv_pointer cf, zv_pointer op_marker, int64_t base, int64_t at, int xi, int yi,
                   zv_pointer K) {
  zv_pointer x = frame(sc, at)[xi], y = frame(sc, at)[yi];
  if (at - FRAME_WORDS < base || frame(sc, at - FRAME_WORDS)[0] != op_marker) {
    if (Checked && (is_multiple_value(x) || is_multiple_value(y))) [[unlikely]]
      return recur_combine_values(sc, cf, K, x, y);
    set_car(sc->t2_1, x);
    set_car(sc->t2_2, y);
    return c_function_call(cf)(sc, sc->t2_1);
  }
  zv_pointer fv = frame(sc, at - FRAME_WORDS)[2];
  if (is_multiple_value(x) || is_multiple_value(y)) [[unlikely]]
    return recur_combine_values(sc, fv, K, x, y);
  zv_pointer args = cons(sc, y, sc->nil);
  args = cons(sc, frame(sc, at)[xi], args);
  return zv_apply_function(sc, fv, args);
}

constexpr int CODE_WORD = 0, ARGS_WORD = 2;

} // namespace

zv_pointer recur_general_call(zv_scheme *sc, zv_pointer expr) { return eval_code_from_c(sc, expr, OP_PAIR_SYM, RUN_USED); }

zv_pointer recur_combine_values(zv_scheme *sc, zv_pointer f, zv_pointer K, zv_pointer x, zv_pointer y) {
  check_stack_size(sc);
  push_stack(sc, OP_GC_PROTECT, x, y);
  zv_pointer operands = cons(sc, y, sc->nil);
  sc->stack_end[-FRAME_WORDS] = operands;
  operands = cons(sc, x, operands);
  sc->stack_end -= FRAME_WORDS;
  return apply_to_operands(sc, f, K, operands);
}



opcode_t recur_general_op(zv_scheme *sc, zv_pointer code) {
  if (car(code) == sc->cond_symbol) return OP_COND_UNCHECKED;
  if (car(code) == sc->and_symbol) return OP_AND_P;
  return OP_IF_UNCHECKED;
}

zv_pointer recur_general_eval(zv_scheme *sc, zv_pointer code) {
  return eval_code_from_c(sc, code, recur_general_op(sc, code), RUN_USED);
}

/* The run of op_recur_resume. A value that several values reach (a marked
 * values list) comes only from a holder that a rebinding during the run
 * stripped (the code epoch moved: the strip's evaluator afresh gives
 * them), from the general calls the run falls back on, or from a combining
 * function that the name was rebound to: the run looks at the epoch where
 * a level begins and where the ascent begins (and at each level of an
 * ascent that computes an operand), and goes on Checked once it moved:
 * then a test reads the first value, a self call's argument of several
 * values applies the function to them, and the combining call splices
 * them. The shape s was read from the form code when the run began. */
template <bool Checked>
static void recur_resume(zv_scheme *sc, const recur_shape &s, zv_pointer code, int64_t base, zv_pointer resume) {
  zv_pointer let = sc->curlet;
  zv_pointer slot = let_slots(let);
  zv_pointer name = car(s.call1);
  /* a level whose head was cf pushed no frame for it: the part of the run
   * taken up Checked (the name may name another function now) combines
   * those levels with cf still */
  zv_pointer cf = s.cf;
  /* The frames of this run lie above base; the marker words of a LA_LA
   * frame are parts of the form, which no value can be. */
  zv_pointer first_pending = s.K, second_pending = cdr(s.K), op_marker = cddr(s.K);
  const uint32_t epoch = sc->code_epoch;
  zv_pointer r = resume;
  for (;;) {
    /* descend: levels whose test does not select z push a frame and go on */
    for (; !resume;) {
      if (!Checked && epoch_moved(sc, epoch)) return recur_resume<true>(sc, s, code, base, nullptr);
      if (Checked && is_multiple_value(slot_value(slot))) [[unlikely]] {
        /* the self call that began this level has an argument of several
         * values (its holder was stripped by a rebinding in the level
         * before, maybe before the run was Checked): the function is
         * applied to them, as the general path applies it */
        int64_t at = stack_depth(sc) - FRAME_WORDS;
        zv_pointer call = (at >= base && frame(sc, at)[CODE_WORD] == second_pending) ? s.call2 : s.call1;
        zv_pointer operands = cons(sc, slot_value(slot), sc->nil);
        r = apply_to_operands(sc, slot_value(lookup_slot_from(name, let)), call, operands);
        break;
      }
      zv_pointer t = fx_call(sc, s.test);
      if (Checked) t = tested_value(t);
      if ((t != sc->F) == s.base_on) {
        r = fx_call(sc, s.z);
        break;
      }
      zv_pointer call = s.call1;
      check_stack_size(sc);
      /* the head of the combining call, as it is when the level begins */
      zv_pointer op_slot = lookup_slot_from(s.op, let);
      zv_pointer fv = is_slot(op_slot) ? slot_value(op_slot) : sc->undefined;
      if (fv != cf || !cf) {
        push_stack(sc, OP_GC_PROTECT, fv, op_marker);
        check_stack_size(sc);
      }
      if (s.kind == A_LA) {
        zv_pointer av = fx_call(sc, s.a);
        push_stack(sc, OP_GC_PROTECT, av, sc->F);
      } else
        push_stack(sc, OP_GC_PROTECT, slot_value(slot), first_pending);
      if (!names_self<true>(name, let, code)) {
        r = recur_general_call(sc, call);
        break;
      }
      slot_set_value(slot, fx_call(sc, cdr(call)));
      /* each self call is a pass of the loops' tick (eval.h) */
      if (loop_tick(sc)) [[unlikely]]
        run_self_call_hook(sc, name, let);
    }
    if (!Checked && (epoch_moved(sc, epoch) || is_multiple_value(r))) return recur_resume<true>(sc, s, code, base, r);
    resume = nullptr;
    /* ascend: give r to the pending levels until one descends again */
    bool again = false;
    while (stack_depth(sc) > base) {
      int64_t at = stack_depth(sc) - FRAME_WORDS;
      zv_pointer *e = frame(sc, at);
      if (s.kind == A_LA) {
        e[CODE_WORD] = r;
        r = combine<Checked>(sc, cf, op_marker, base, at, ARGS_WORD, CODE_WORD, s.K);
      } else if (s.kind == LA_A) {
        if (!Checked && epoch_moved(sc, epoch)) return recur_resume<true>(sc, s, code, base, r);
        e[CODE_WORD] = r;
        slot_set_value(slot, e[ARGS_WORD]);
        zv_pointer av = fx_call(sc, s.a);
        e = frame(sc, at);
        e[ARGS_WORD] = av;
        r = combine<Checked>(sc, cf, op_marker, base, at, CODE_WORD, ARGS_WORD, s.K);
      } else if (e[CODE_WORD] == first_pending) {
        /* the first call's value waits while the second call runs with
         * this level's argument back in the slot */
        slot_set_value(slot, e[ARGS_WORD]);
        e[ARGS_WORD] = r;
        e[CODE_WORD] = second_pending;
        if (!names_self<true>(name, let, code)) {
          r = recur_general_call(sc, s.call2);
          e = frame(sc, at);
          e[CODE_WORD] = r;
          r = combine<true>(sc, cf, op_marker, base, at, ARGS_WORD, CODE_WORD, s.K);
        } else {
          slot_set_value(slot, fx_call(sc, cdr(s.call2)));
          if (loop_tick(sc)) [[unlikely]]
            run_self_call_hook(sc, name, let);
          again = true;
          break;
        }
      } else {
        e[CODE_WORD] = r;
        r = combine<Checked>(sc, cf, op_marker, base, at, ARGS_WORD, CODE_WORD, s.K);
      }
      if (at - FRAME_WORDS >= base && frame(sc, at - FRAME_WORDS)[0] == op_marker) at -= FRAME_WORDS;
      sc->stack_end = sc->stack_start + at;
    }
    if (!again) break;
  }
  sc->value = is_multiple_value(r) ? hand_on_values(sc, r) : r;
}

/* The shape is read once, when the run begins: a rebinding during the run
 * strips the form. */
void op_recur_resume(zv_scheme *sc, zv_pointer code, int64_t base, zv_pointer resume, uint32_t epoch, zv_pointer cf) {
  recur_shape s;
  read_shape(code, s);
  s.cf = cf;
  if (epoch_moved(sc, epoch))
    recur_resume<true>(sc, s, code, base, resume);
  else
    recur_resume<false>(sc, s, code, base, resume);
}

bool op_recur_run(zv_scheme *sc, zv_pointer code) {
  recur_shape s;
  read_shape(code, s);
  if (!names_self<true>(car(s.call1), sc->curlet, code)) return false;
  s.cf = global_value(sc, s.op);
  if (!is_c_function(s.cf)) s.cf = nullptr; /* every call then goes through the name */
  recur_resume<false>(sc, s, code, stack_depth(sc), nullptr);
  return true;
}

/* ---- the fx evaluators of recursion bodies ----
 * The caller has made the let of the closure's call the current one. */
namespace {
template <bool (*Run)(zv_scheme *, zv_pointer)> inline zv_pointer fx_recur_run(zv_scheme *sc, zv_pointer form) {
  zv_pointer e = sc->curlet;
  if (!Run(sc, form)) recur_general_eval(sc, form);
  sc->curlet = e;
  return sc->value;
}
} // namespace

#define ZV_RECUR_WRAPPER(op, name, run) \
  zv_pointer name(zv_scheme *sc, zv_pointer form) { return fx_recur_run<run>(sc, form); }
#include "optimizer/recursion/recursion_wrappers.def"
