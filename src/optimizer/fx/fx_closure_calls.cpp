/* The fx evaluators of calls of safe closures whose body is one fx-computed
 * form: the arguments are computed in the caller's let, the closure's own
 * let is refilled with them (or, while another activation of the closure
 * still reads that let, a new let is made), the body's fx function runs in
 * it, and the caller's let comes back. A second group computes bodies of a
 * known shape on the argument directly, without binding it.
 *
 * Every member first makes sure the call is still the one classified: the
 * head still names the cached closure, its body (walked again when a binding
 * it relied on changed) is still one fx-computed form of the shape taken;
 * otherwise the call goes the general way (head, arguments, application). */
#include "core/cell.h"
#include "core/lets.h"
#include "core/protect.h"
#include "core/scheme.h"
#include "core/scratch.h"
#include "core/stacks.h"
#include "core/symbols.h"
#include "data/arith.h"
#include "data/lists.h"
#include "data/numbers.h"
#include "data/strings.h"
#include "data/vectors.h"
#include "eval/c_functions.h"
#include "optimizer/steps/closure_calls.h"
#include "eval/eval.h"
#include "eval/eval_internal.h"
#include "eval/forms.h"
#include "io/ports.h"
#include "optimizer/fx/fx_evaluators.h"
#include "optimizer/fx/fx_inline.h"
#include "optimizer/fx/fx_selection.h"

namespace {

/* ---- the call as classified ---- */

/* The closure the call's head names now, when it is still the cached one;
 * null otherwise (the head unbound among them). */
inline zv_pointer cached_callee(zv_scheme *sc, zv_pointer expr) {
  zv_pointer head = car(expr), v;
  if (!is_symbol(head))
    v = head;
  else if (has_flag(head, T_GLOBAL)) {
    zv_pointer slot = global_slot(head);
    v = is_slot(slot) ? slot_value(slot) : nullptr;
  } else
    v = lookup(sc, head);
  if (!v || v != opt1(expr) || type(v) != T_CLOSURE || has_methods(v)) return nullptr;
  return v;
}

/* f takes exactly n plain parameters. */
inline bool takes(zv_pointer f, int n) {
  zv_pointer p = closure_args(f);
  for (; n > 0; n--, p = cdr(p))
    if (!is_pair(p)) return false;
  return is_null(p);
}

/* f's body holder when the body is one form with an fx function. The body
 * is walked again first when a binding it relied on has changed; a walk
 * that left the form without its fx function gives it one again when the
 * form still has one. */
zv_pointer fx_body(zv_scheme *sc, zv_pointer f) {
  check_body_epoch(sc, f);
  zv_pointer body = closure_body(f);
  if (!is_pair(body) || !is_null(cdr(body))) return nullptr;
  if (has_flag(body, T_HAS_FX) && fx_proc(body)) return body;
  if (!is_fxable(sc, car(body))) return nullptr;
  fx_annotate_arg(sc, body, closure_args(f));
  return (has_flag(body, T_HAS_FX) && fx_proc(body)) ? body : nullptr;
}

/* The call still has n arguments (its code may have been changed since it
 * was classified). */
inline bool has_arguments(zv_pointer expr, int n) {
  zv_pointer p = cdr(expr);
  for (; n > 0; n--, p = cdr(p))
    if (!is_pair(p)) return false;
  return is_null(p);
}

/* The closure of a call with n arguments whose body is one fx form (its
 * holder in *body), or null when the call must go the general way. */
inline zv_pointer binding_callee(zv_scheme *sc, zv_pointer expr, int n, zv_pointer *body) {
  zv_pointer f = cached_callee(sc, expr);
  if (!f || !takes(f, n) || !has_arguments(expr, n)) return nullptr;
  *body = fx_body(sc, f);
  return *body ? f : nullptr;
}

/* ---- the general way ---- */

/* Argument holder h can be computed here: an atom, or a form with its fx function. */
inline bool computable(zv_pointer h) { return !is_pair(car(h)) || (has_flag(h, T_HAS_FX) && fx_proc(h)); }

/* The value of a computable argument: a symbol's binding (its error when it
 * has none), an fx argument's value, or a constant. */
inline zv_pointer argument_value(zv_scheme *sc, zv_pointer h, zv_pointer expr) {
  zv_pointer x = car(h);
  if (is_pair(x)) return fx_call(sc, h);
  return (is_symbol(x) && !is_keyword(x)) ? fx_inline::var(sc, x, expr) : x;
}

/* The call evaluated as the general path evaluates a call whatever its
 * annotations: the head's value, the arguments left to right, then the
 * application of whatever the head names now (which binds, checks the count
 * and runs the body). The registers and the caller's let come back when the
 * nested run (one of the evaluator's own) pops its frame. Several values
 * are handed on, as the call's value is. */
[[gnu::noinline]] zv_pointer general_call(zv_scheme *sc, zv_pointer expr) {
  return eval_code_from_c(sc, expr, is_symbol(car(expr)) ? OP_PAIR_SYM : OP_PAIR_ANY, RUN_HANDED_ON);
}

/* ---- running the body ---- */

[[noreturn, gnu::cold, gnu::noinline]] void nested_too_deeply(zv_scheme *sc) {
  static const char msg[] = "evaluations nested too deeply: no room left on the C stack";
  zv_error(sc, make_symbol(sc, "stack-too-big"), set_elist_1(sc, wrap_string(sc, msg, sizeof(msg) - 1)));
  raise_returned(__func__);
}

/* The values of a call (at most three) wait in a protection frame pushed
 * at depth at: the first in its args word, the second in its code word;
 * its let word holds the caller's let. The frame is found by its depth, as
 * a computation between may move the stack. */
inline zv_pointer *frame_at(zv_scheme *sc, int64_t at) { return sc->stack_start + at; }

inline int64_t open_frame(zv_scheme *sc) {
  if (__builtin_expect(machine_stack_is_low(), 0)) nested_too_deeply(sc);
  check_stack_size(sc);
  int64_t at = stack_depth(sc);
  push_stack(sc, OP_GC_PROTECT, sc->nil, sc->nil);
  return at;
}

/* Binds f's n parameters to the values (the first two waiting in the frame
 * at depth at, the third in v3) and makes that let the current one: f's own
 * let refilled when no activation of f still reads it, else a new let. */
void bind_values(zv_scheme *sc, zv_pointer f, int64_t at, int n, zv_pointer v3) {
  zv_pointer let = closure_let(f);
  if (has_flag(f, T_SAFE_CLOSURE) && own_let_fits(f, let)) {
    if (n == 0) {
      sc->curlet = let; /* nothing to refill: the let is only the body's outlet */
      return;
    }
    if (own_let_is_free(sc, f, let, at)) {
      int64_t id = next_let_id(sc);
      let_set_id(let, id);
      zv_pointer *w = frame_at(sc, at);
      zv_pointer slot = let_slots(let);
      for (int i = 0; i < n; i++, slot = next_slot(slot)) {
        slot_set_value(slot, (i == 0) ? w[2] : (i == 1) ? w[0] : v3);
        cache_local_binding(slot_symbol(slot), id, slot);
      }
      f->object.func.own_let_depth = uint32_t(at);
      sc->curlet = let;
      return;
    }
    /* another activation still reads the own let: this one gets a new let */
  }
  if (n == 3) gc_hold(sc, v3); /* a frame of its own above the others */
  zv_pointer e = make_let(sc, let);
  sc->curlet = e;
  zv_pointer last = nullptr, p = closure_args(f);
  for (int i = 0; i < n; i++, p = cdr(p)) {
    zv_pointer *w = frame_at(sc, at);
    last = bind_parameter(sc, e, last, car(p), (i == 0) ? w[2] : (i == 1) ? w[0] : gc_held(sc));
  }
  if (n == 3) gc_unprotect_via_stack(sc);
}

/* Ends the call: the caller's let again, the frame gone. */
inline zv_pointer close_frame(zv_scheme *sc, int64_t at, zv_pointer result) {
  sc->curlet = frame_at(sc, at)[1];
  sc->stack_end = frame_at(sc, at);
  return result;
}

/* Two fx arguments computed into the frame at depth at, one of them (or one
 * an enclosing step holds) several values (see splice_operand_values): f
 * applied to the values spliced, as the general path applies it. */
[[gnu::cold, gnu::noinline]] zv_pointer apply_two_spliced(zv_scheme *sc, zv_pointer f, zv_pointer expr, int64_t at) {
  frame_at(sc, at)[0] = cons(sc, frame_at(sc, at)[0], sc->nil);
  zv_pointer lst = cons(sc, frame_at(sc, at)[2], frame_at(sc, at)[0]);
  frame_at(sc, at)[2] = lst;
  return close_frame(sc, at, apply_to_operands(sc, f, expr, lst));
}

/* An fx argument rebound a binding that f's body was walked against (the
 * code epoch moved), or gave several values: f applied to the values in the
 * frame at depth at, as the general path applies it, which walks the body
 * again and splices them. */
[[gnu::cold, gnu::noinline]] zv_pointer apply_after_rebinding(zv_scheme *sc, zv_pointer f, zv_pointer expr,
                                                              int64_t at, int n) {
  /* each new pair waits in the frame while the next one is made */
  if (n == 2) frame_at(sc, at)[0] = cons(sc, frame_at(sc, at)[0], sc->nil);
  zv_pointer lst = cons(sc, frame_at(sc, at)[2], n == 2 ? frame_at(sc, at)[0] : sc->nil);
  frame_at(sc, at)[2] = lst;
  return close_frame(sc, at, apply_to_operands(sc, f, expr, lst));
}

/* The shape of every binding member: Args computes the values into the
 * frame (returning the third when there is one), Body runs the body. A:
 * the arguments are fx arguments, which must still have their fx functions. */
template <int N, bool A = false, typename Args, typename Body>
inline zv_pointer binding_call(zv_scheme *sc, zv_pointer expr, Args args, Body run) {
  zv_pointer body;
  zv_pointer f = binding_callee(sc, expr, N, &body);
  if (!f || (A && !computable(cdr(expr))) || (A && N == 2 && !computable(cddr(expr)))) return general_call(sc, expr);
  uint32_t epoch = sc->code_epoch;
  int64_t at = open_frame(sc);
  zv_pointer v3 = args(at);
  if constexpr (A && N == 2)
    if (operand_values_wait(sc) &&
        (is_multiple_value(frame_at(sc, at)[2]) || is_multiple_value(frame_at(sc, at)[0]))) [[unlikely]]
      return apply_two_spliced(sc, f, expr, at);
  /* one argument that is several values: f applied to them, spliced */
  if constexpr (A)
    if (epoch_moved(sc, epoch) || (N == 1 && is_waiting_values(sc, frame_at(sc, at)[2])))
      return apply_after_rebinding(sc, f, expr, at, N);
  bind_values(sc, f, at, N, v3);
  /* The frame holds the body while it runs: a rebinding inside it strips
   * the code the stack holds, and this body has no frame of the loop. */
  frame_at(sc, at)[0] = body;
  /* the call is the step of a one-form body (eval.h) */
  if (sc->begin_hook) [[unlikely]]
    run_begin_hook(sc, body, sc->unspecified);
  return close_frame(sc, at, run(body));
}

/* A symbol argument's value; one without a binding goes to the
 * unbound-variable handling with the call recorded as the current code. */
inline zv_pointer symbol_value(zv_scheme *sc, zv_pointer sym, zv_pointer expr) { return fx_inline::var(sc, sym, expr); }

/* ---- the arguments of each shape ---- */

/* one value, found by get, into the frame */
template <typename Get> inline auto one(zv_scheme *sc, Get get) {
  return [sc, get](int64_t at) {
    zv_pointer v = get();
    frame_at(sc, at)[2] = v;
    return sc->nil;
  };
}

/* The body's one form, recorded in the history first as the general path
 * records a body form it starts (an error's report names it). */
inline zv_pointer run_body(zv_scheme *sc, zv_pointer body) {
  set_current_code(sc, car(body));
  return fx_call(sc, body);
}

} // namespace

/* ---- members that bind the parameters ---- */

/* (f s) */
zv_pointer fx_safe_closure_s_a(zv_scheme *sc, zv_pointer expr) {
  return binding_call<1>(sc, expr, one(sc, [=] { return symbol_value(sc, cadr(expr), expr); }),
                         [=](zv_pointer body) { return run_body(sc, body); });
}

/* (f t): the argument is the first slot of the current let */
zv_pointer fx_safe_closure_t_a(zv_scheme *sc, zv_pointer expr) {
  return binding_call<1>(sc, expr, one(sc, [=] { return fx_slot_value(sc, 1); }),
                         [=](zv_pointer body) { return run_body(sc, body); });
}

/* (f a) */
zv_pointer fx_safe_closure_a_a(zv_scheme *sc, zv_pointer expr) {
  return binding_call<1, true>(sc, expr, one(sc, [=] { return argument_value(sc, cdr(expr), expr); }),
                               [=](zv_pointer body) { return run_body(sc, body); });
}

/* (f s1 s2) */
zv_pointer fx_safe_closure_ss_a(zv_scheme *sc, zv_pointer expr) {
  auto args = [=](int64_t at) {
    zv_pointer v1 = symbol_value(sc, cadr(expr), expr);
    frame_at(sc, at)[2] = v1;
    zv_pointer v2 = symbol_value(sc, caddr(expr), expr);
    frame_at(sc, at)[0] = v2;
    return sc->nil;
  };
  return binding_call<2>(sc, expr, args, [=](zv_pointer body) { return run_body(sc, body); });
}

/* (f a1 a2): left to right, as the general path computes them */
zv_pointer fx_safe_closure_aa_a(zv_scheme *sc, zv_pointer expr) {
  auto args = [=](int64_t at) {
    zv_pointer v1 = argument_value(sc, cdr(expr), expr);
    frame_at(sc, at)[2] = v1;
    zv_pointer v2 = argument_value(sc, cddr(expr), expr);
    frame_at(sc, at)[0] = v2;
    return sc->nil;
  };
  return binding_call<2, true>(sc, expr, args, [=](zv_pointer body) { return run_body(sc, body); });
}

/* (f s1 s2 s3) */
zv_pointer fx_safe_closure_3s_a(zv_scheme *sc, zv_pointer expr) {
  auto args = [=](int64_t at) {
    zv_pointer p = cdr(expr);
    zv_pointer v1 = symbol_value(sc, car(p), expr);
    frame_at(sc, at)[2] = v1;
    zv_pointer v2 = symbol_value(sc, cadr(p), expr);
    frame_at(sc, at)[0] = v2;
    return symbol_value(sc, caddr(p), expr);
  };
  return binding_call<3>(sc, expr, args, [=](zv_pointer body) { return run_body(sc, body); });
}

/* (f): the closure's let made current unchanged */
zv_pointer fx_safe_thunk_a(zv_scheme *sc, zv_pointer expr) {
  return binding_call<0>(sc, expr, [=](int64_t) { return sc->nil; },
                         [=](zv_pointer body) { return run_body(sc, body); });
}

namespace {

/* The body (and a1 a2), run clause by clause; the general way when the body
 * is no longer such a form. */
inline bool is_and_2a(zv_pointer b) {
  return is_pair(b) && is_optimized(b) && optimize_op(b) == OP_AND_2A && is_pair(cdr(b)) && is_pair(cddr(b)) &&
         has_flag(cdr(b), T_HAS_FX) && has_flag(cddr(b), T_HAS_FX);
}
inline zv_pointer run_and_2a(zv_scheme *sc, zv_pointer b) {
  return clause_operand_true(sc, fx_call(sc, cdr(b)), true) ? fx_call(sc, cddr(b)) : sc->F;
}

/* (and (pair? p) a2) with pair? the built-in and p the first parameter: as
 * the optimizer forms it (a2 computed by its fx function, or (g p) by g's
 * C function when the and reads p once for both clauses), or as the
 * and-checker forms it. */
inline bool is_and_pair(zv_scheme *sc, zv_pointer f, zv_pointer b) {
  if (!is_pair(b) || !is_pair(cdr(b)) || !is_pair(cddr(b)) || !is_null(cdddr(b))) return false;
  opcode_t op = optimize_op(b);
  if (op != OP_AND_S_2 && ((op != OP_AND_2A && op != OP_AND_PAIR_P) || !has_flag(cddr(b), T_HAS_FX) || !fx_proc(cddr(b))))
    return false;
  zv_pointer t = cadr(b);
  return is_pair(t) && fx_matches(car(t), sc->is_pair_symbol) && is_pair(cdr(t)) && cadr(t) == car(closure_args(f)) &&
         is_null(cddr(t));
}
/* a2 of such a body once p is known to hold pair v */
inline zv_pointer run_and_pair_rest(zv_scheme *sc, zv_pointer b, zv_pointer v) {
  if (optimize_op(b) != OP_AND_S_2) return fx_call(sc, cddr(b));
  set_car(sc->t1_1, v);
  return fx_c_entry(caddr(b))(sc, sc->t1_1);
}

} // namespace

/* (f s), body (and a1 a2) */
zv_pointer fx_safe_closure_s_and_2a(zv_scheme *sc, zv_pointer expr) {
  return binding_call<1>(sc, expr, one(sc, [=] { return symbol_value(sc, cadr(expr), expr); }), [=](zv_pointer body) {
    zv_pointer b = car(body);
    if (!is_and_2a(b)) return run_body(sc, body);
    set_current_code(sc, b);
    return run_and_2a(sc, b);
  });
}

/* (f a), body (and a1 a2) */
zv_pointer fx_safe_closure_a_and_2a(zv_scheme *sc, zv_pointer expr) {
  auto arg = one(sc, [=] { return argument_value(sc, cdr(expr), expr); });
  return binding_call<1, true>(sc, expr, arg, [=](zv_pointer body) {
    zv_pointer b = car(body);
    if (!is_and_2a(b)) return run_body(sc, body);
    set_current_code(sc, b);
    return run_and_2a(sc, b);
  });
}

/* (f s), body (and (pair? p) a2): the test reads the value just bound */
zv_pointer fx_safe_closure_s_and_pair(zv_scheme *sc, zv_pointer expr) {
  zv_pointer f = opt1(expr);
  return binding_call<1>(sc, expr, one(sc, [=] { return symbol_value(sc, cadr(expr), expr); }), [=](zv_pointer body) {
    zv_pointer b = car(body);
    if (!is_and_pair(sc, f, b)) return run_body(sc, body);
    zv_pointer v = slot_value(let_slots(sc->curlet));
    /* an open object answers pair? by its method, as the general path asks it */
    if (!is_pair(v) && has_active_methods(sc, v)) return run_body(sc, body);
    set_current_code(sc, b);
    return is_pair(v) ? run_and_pair_rest(sc, b, v) : sc->F;
  });
}

/* ---- members that skip the let ---- */

namespace {

/* The body form (op p ...) of a one-parameter closure, when the call's head
 * still names it and the form is still a call of the classified operation
 * op on the parameter first; null otherwise. */
inline zv_pointer direct_body(zv_scheme *sc, zv_pointer expr, opcode_t op) {
  zv_pointer f = cached_callee(sc, expr);
  if (!f || !takes(f, 1) || !has_arguments(expr, 1)) return nullptr;
  check_body_epoch(sc, f);
  zv_pointer body = closure_body(f);
  if (!is_pair(body) || !is_null(cdr(body))) return nullptr;
  zv_pointer b = car(body);
  if (!is_pair(b) || !is_optimized(b) || optimize_op(b) != op || !is_pair(cdr(b)) || cadr(b) != car(closure_args(f)))
    return nullptr;
  return b;
}

/* The argument v of a call whose body's form was checked before v was
 * computed, and whose computation rebound a binding (the code epoch moved),
 * v several values, or of a call made while a begin hook is set: the callee,
 * the head's value checked before, applied to v as the general path applies
 * it, which runs the hook of the call (eval.h). */
[[gnu::cold, gnu::noinline]] zv_pointer apply_one_after_rebinding(zv_scheme *sc, zv_pointer expr, zv_pointer v) {
  gc_hold(sc, v);
  zv_pointer lst = cons(sc, v, sc->nil);
  sc->stack_end[2 - FRAME_WORDS] = lst; /* held while the operands are spliced */
  zv_pointer result = apply_to_operands(sc, opt1(expr), expr, lst);
  gc_unprotect_via_stack(sc);
  return result;
}

/* (op p c): the constant, as the body's call caches it. */
inline zv_pointer body_constant(zv_pointer b) { return opt2(cdr(b)); }

/* (op p 1) with op the unchanged built-in name */
inline zv_pointer one_step_body(zv_scheme *sc, zv_pointer expr, zv_pointer name) {
  zv_pointer b = direct_body(sc, expr, HOP_SAFE_C_SC);
  if (!b || !fx_matches(car(b), name) || !is_pair(cddr(b)) || !is_null(cdddr(b))) return nullptr;
  zv_pointer c = caddr(b);
  return (is_t_integer(c) && integer(c) == 1) ? b : nullptr;
}

/* (* p p) with * the unchanged built-in */
inline bool is_sqr_body(zv_scheme *sc, zv_pointer expr) {
  zv_pointer f = cached_callee(sc, expr);
  if (!f || !takes(f, 1) || !has_arguments(expr, 1)) return false;
  check_body_epoch(sc, f);
  zv_pointer body = closure_body(f);
  if (!is_pair(body) || !is_null(cdr(body))) return false;
  zv_pointer b = car(body), p = car(closure_args(f));
  return is_pair(b) && fx_matches(car(b), sc->multiply_symbol) && is_pair(cdr(b)) && cadr(b) == p &&
         is_pair(cddr(b)) && caddr(b) == p && is_null(cdddr(b));
}

/* ---- the computations ---- */

zv_pointer call_entry_1(zv_scheme *sc, zv_pointer b, zv_pointer v) {
  set_car(sc->t1_1, v);
  return fx_c_entry(b)(sc, sc->t1_1);
}

/* the constant goes in first when the value was computed before it */
zv_pointer call_entry_2(zv_scheme *sc, zv_pointer b, zv_pointer v) {
  set_car(sc->t2_2, body_constant(b));
  set_car(sc->t2_1, v);
  return fx_c_entry(b)(sc, sc->t2_1);
}

zv_pointer add1(zv_scheme *sc, zv_pointer v) {
  if (is_t_integer(v)) {
    zv_int i = integer(v);
    if (i != INT64_MAX) return make_integer(sc, i + 1);
  }
  return g_add_x1_1(sc, v, 1);
}

zv_pointer sub1(zv_scheme *sc, zv_pointer v) {
  if (is_t_integer(v)) {
    zv_int i = integer(v);
    if (i != INT64_MIN) return make_integer(sc, i - 1);
  }
  return minus_c1(sc, v);
}

} // namespace

/* (f s), body (op p) */
zv_pointer fx_safe_closure_s_to_s(zv_scheme *sc, zv_pointer expr) {
  zv_pointer b = direct_body(sc, expr, HOP_SAFE_C_S);
  if (!b) return general_call(sc, expr);
  zv_pointer v = symbol_value(sc, cadr(expr), expr);
  if (sc->begin_hook) [[unlikely]]
    return apply_one_after_rebinding(sc, expr, v);
  return call_entry_1(sc, b, v);
}

/* (f s), body (op p c) */
zv_pointer fx_safe_closure_s_to_sc(zv_scheme *sc, zv_pointer expr) {
  zv_pointer b = direct_body(sc, expr, HOP_SAFE_C_SC);
  if (!b) return general_call(sc, expr);
  zv_pointer v = symbol_value(sc, cadr(expr), expr);
  if (sc->begin_hook) [[unlikely]]
    return apply_one_after_rebinding(sc, expr, v);
  return call_entry_2(sc, b, v);
}

/* (f a), body (op p c) */
zv_pointer fx_safe_closure_a_to_sc(zv_scheme *sc, zv_pointer expr) {
  zv_pointer b = direct_body(sc, expr, HOP_SAFE_C_SC);
  if (!b || !computable(cdr(expr))) return general_call(sc, expr);
  uint32_t epoch = sc->code_epoch;
  zv_pointer v = argument_value(sc, cdr(expr), expr);
  if (epoch_moved(sc, epoch) || sc->begin_hook || is_waiting_values(sc, v))
    return apply_one_after_rebinding(sc, expr, v);
  return call_entry_2(sc, b, v);
}

/* (f s), body (vector-ref p c) */
zv_pointer fx_safe_closure_s_to_vref(zv_scheme *sc, zv_pointer expr) {
  zv_pointer b = direct_body(sc, expr, HOP_SAFE_C_SC);
  if (!b || fx_c_entry(b) != g_vector_ref_2) return general_call(sc, expr);
  zv_pointer v = symbol_value(sc, cadr(expr), expr);
  if (sc->begin_hook) [[unlikely]]
    return apply_one_after_rebinding(sc, expr, v);
  return vector_ref_p_pp(sc, v, body_constant(b));
}

/* (f a), body (vector-ref p c) */
zv_pointer fx_safe_closure_a_to_vref(zv_scheme *sc, zv_pointer expr) {
  zv_pointer b = direct_body(sc, expr, HOP_SAFE_C_SC);
  if (!b || fx_c_entry(b) != g_vector_ref_2 || !computable(cdr(expr))) return general_call(sc, expr);
  uint32_t epoch = sc->code_epoch;
  zv_pointer v = argument_value(sc, cdr(expr), expr);
  if (epoch_moved(sc, epoch) || sc->begin_hook || is_waiting_values(sc, v))
    return apply_one_after_rebinding(sc, expr, v);
  return vector_ref_p_pp(sc, v, body_constant(b));
}

/* (f s), body (+ p 1) */
zv_pointer fx_safe_closure_s_to_add1(zv_scheme *sc, zv_pointer expr) {
  if (!one_step_body(sc, expr, sc->add_symbol)) return general_call(sc, expr);
  zv_pointer v = symbol_value(sc, cadr(expr), expr);
  if (sc->begin_hook) [[unlikely]]
    return apply_one_after_rebinding(sc, expr, v);
  return add1(sc, v);
}

/* (f s), body (- p 1) */
zv_pointer fx_safe_closure_s_to_sub1(zv_scheme *sc, zv_pointer expr) {
  if (!one_step_body(sc, expr, sc->subtract_symbol)) return general_call(sc, expr);
  zv_pointer v = symbol_value(sc, cadr(expr), expr);
  if (sc->begin_hook) [[unlikely]]
    return apply_one_after_rebinding(sc, expr, v);
  return sub1(sc, v);
}

/* (f s), body (* p p) */
zv_pointer fx_safe_closure_s_sqr(zv_scheme *sc, zv_pointer expr) {
  if (!is_sqr_body(sc, expr)) return general_call(sc, expr);
  zv_pointer v = symbol_value(sc, cadr(expr), expr);
  if (sc->begin_hook) [[unlikely]]
    return apply_one_after_rebinding(sc, expr, v);
  return multiply_p_pp(sc, v, v);
}

/* (f a), body (* p p) */
zv_pointer fx_safe_closure_a_sqr(zv_scheme *sc, zv_pointer expr) {
  if (!is_sqr_body(sc, expr) || !computable(cdr(expr))) return general_call(sc, expr);
  uint32_t epoch = sc->code_epoch;
  zv_pointer v = argument_value(sc, cdr(expr), expr);
  if (epoch_moved(sc, epoch) || sc->begin_hook || is_waiting_values(sc, v))
    return apply_one_after_rebinding(sc, expr, v);
  return multiply_p_pp(sc, v, v);
}
