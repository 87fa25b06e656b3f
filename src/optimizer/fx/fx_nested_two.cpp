/* fx evaluators of calls with two nested calls (f (g ...) (h ...)), of calls
 * nested two deep (f (g (h ...))), and of nested calls whose own arguments
 * have fx evaluators (f (g a ...)). Every call is a safe C call: through its
 * generic entry on the reused lists t1_1, t2_1 and t3_1, or through the
 * typed implementations the selection cached in the code (the _direct
 * members). A value that must outlive a later call or argument waits in a
 * protection frame, never in a reused list, which any call may refill; a
 * list is filled only once every value that goes into it is computed. */
#include "core/c_function_record.h"
#include "core/protect.h"
#include "core/stacks.h"
#include "eval/eval.h"
#include "eval/values.h"
#include "optimizer/fx/fx_evaluators.h"

namespace {

/* ---- values waiting in a protection frame ----
 * One frame holds up to two values: the first in its args word, the second
 * in its code word. The stack grows first when it has reached its trigger,
 * so evaluators nested any depth, each keeping a value, stay inside it. */

inline void keep(zv_scheme *sc, zv_pointer v) {
  check_stack_size(sc);
  push_stack(sc, OP_GC_PROTECT, v, sc->nil);
}
inline zv_pointer kept(zv_scheme *sc) { return sc->stack_end[2 - FRAME_WORDS]; }
inline zv_pointer kept2(zv_scheme *sc) { return sc->stack_end[-FRAME_WORDS]; }
inline void set_kept(zv_scheme *sc, zv_pointer v) { sc->stack_end[2 - FRAME_WORDS] = v; }
inline void set_kept2(zv_scheme *sc, zv_pointer v) { sc->stack_end[-FRAME_WORDS] = v; }
inline void drop(zv_scheme *sc) { sc->stack_end -= FRAME_WORDS; }

/* ---- variables ----
 * A symbol without a binding goes to the unbound-variable handling with the
 * whole call recorded as the current form, so the error names the innermost
 * form that reads it, as the general path's does. The handling may run any
 * code: pending, a value computed earlier and held nowhere else, waits in a
 * frame meanwhile, and no reused list holds a value the call still needs. */

[[gnu::cold, gnu::noinline]] zv_pointer unbound(zv_scheme *sc, zv_pointer sym, zv_pointer expr, zv_pointer pending) {
  set_current_code(sc, expr);
  keep(sc, pending ? pending : sc->nil);
  zv_pointer v = unbound_variable(sc, sym);
  drop(sc);
  return v;
}

inline zv_pointer var(zv_scheme *sc, zv_pointer sym, zv_pointer expr, zv_pointer pending = nullptr) {
  zv_pointer v = lookup(sc, sym);
  if (!v) [[unlikely]]
    return unbound(sc, sym, expr, pending);
  return v;
}

/* ---- inner calls through their generic entries ----
 * Operands are read from the code itself: a cache of the inner call may be
 * rewritten when the inner call's own evaluator is chosen. */

/* (g s) on t1_1. */
inline zv_pointer call_s(zv_scheme *sc, zv_pointer g, zv_pointer expr) {
  set_car(sc->t1_1, var(sc, cadr(g), expr));
  return fx_c_entry(g)(sc, sc->t1_1);
}

/* (g s1 s2) on t2_1. */
inline zv_pointer call_ss(zv_scheme *sc, zv_pointer g, zv_pointer expr) {
  zv_pointer x = var(sc, cadr(g), expr);
  zv_pointer y = var(sc, caddr(g), expr, x);
  set_car(sc->t2_1, x);
  set_car(sc->t2_2, y);
  return fx_c_entry(g)(sc, sc->t2_1);
}

/* The value of the expression held by holder, by its own evaluator. */
inline zv_pointer arg(zv_scheme *sc, zv_pointer holder) { return fx_call(sc, holder); }

/* (g a1 a2): the first value waits while the second is computed. */
inline zv_pointer call_aa(zv_scheme *sc, zv_pointer g) {
  zv_pointer holder = cdr(g);
  keep(sc, arg(sc, holder));
  zv_pointer y = arg(sc, cdr(holder));
  set_car(sc->t2_1, kept(sc));
  set_car(sc->t2_2, y);
  drop(sc);
  if (operand_values_wait(sc)) [[unlikely]]
    return apply_c_spliced(sc, g, sc->t2_1);
  return fx_c_entry(g)(sc, sc->t2_1);
}

inline zv_pointer negation(zv_scheme *sc, zv_pointer v) { return (v == sc->F) ? sc->T : sc->F; }

/* ---- typed implementations cached in the code ---- */

inline zv_p_p_t as_p_p(zv_pointer p) { return reinterpret_cast<zv_p_p_t>(p); }
inline zv_p_pp_t as_p_pp(zv_pointer p) { return reinterpret_cast<zv_p_pp_t>(p); }

using inner_call_t = zv_pointer (*)(zv_scheme *, zv_pointer, zv_pointer);

/* ---- a rebinding inside the first inner call ----
 * The first inner call may run code (an open object's method) that rebinds
 * a global, moving the code epoch; the general path looks the second inner
 * call's head up only after the first call returns. The second inner call
 * is then evaluated afresh and f is applied to both values, several values
 * spliced in, as the general path applies it. The first value waits in the
 * frame on top, which is dropped here. */
[[gnu::cold, gnu::noinline]] zv_pointer second_after_rebinding(zv_scheme *sc, zv_pointer expr) {
  zv_pointer y = as_operand_value(sc, eval_form_nested(sc, caddr(expr)));
  set_kept2(sc, cons(sc, y, sc->nil));
  zv_pointer lst = cons(sc, kept(sc), kept2(sc));
  drop(sc);
  return apply_to_operands(sc, c_function_base(opt1(expr)), expr, lst);
}

/* (f (g ...) (h ...)) through generic entries: g's value waits in a frame
 * while h's operands are read and h runs; f gets both on t2_1. */
template <inner_call_t First, inner_call_t Second> zv_pointer two_calls(zv_scheme *sc, zv_pointer expr) {
  zv_pointer args = cdr(expr);
  uint32_t epoch = sc->code_epoch;
  keep(sc, First(sc, car(args), expr));
  if (epoch_moved(sc, epoch)) [[unlikely]]
    return second_after_rebinding(sc, expr);
  zv_pointer y = Second(sc, cadr(args), expr);
  set_car(sc->t2_2, y);
  set_car(sc->t2_1, kept(sc));
  drop(sc);
  return fx_c_entry(expr)(sc, sc->t2_1);
}

/* (f (g (h s))): each result replaces, in t1_1, the argument that gave it.
 * The value of (g (h s)). */
inline zv_pointer inner_op_opsqq(zv_scheme *sc, zv_pointer expr) {
  zv_pointer g = cadr(expr);
  set_car(sc->t1_1, call_s(sc, cadr(g), expr));
  return fx_c_entry(g)(sc, sc->t1_1);
}

/* The value of (g s1 (h s2)): s1 is read first, as the general path reads
 * it (an unbound s1 is reported before anything h raises), and waits in a
 * frame while h runs. */
inline zv_pointer inner_op_s_opsqq(zv_scheme *sc, zv_pointer expr) {
  zv_pointer g = cadr(expr);
  keep(sc, var(sc, cadr(g), expr));
  zv_pointer r = call_s(sc, caddr(g), expr);
  set_car(sc->t2_1, kept(sc));
  drop(sc);
  set_car(sc->t2_2, r);
  return fx_c_entry(g)(sc, sc->t2_1);
}

/* The value of (g (h x) s), x being the value given. */
inline zv_pointer inner_op_opxq_sq(zv_scheme *sc, zv_pointer expr, zv_pointer x) {
  zv_pointer g = cadr(expr), h = cadr(g);
  set_car(sc->t1_1, x);
  zv_pointer r = fx_c_entry(h)(sc, sc->t1_1);
  zv_pointer y = var(sc, caddr(g), expr, r);
  set_car(sc->t2_1, r);
  set_car(sc->t2_2, y);
  return fx_c_entry(g)(sc, sc->t2_1);
}

} // namespace

/* ---- two nested calls ---- */

zv_pointer fx_c_opsq_opsq(zv_scheme *sc, zv_pointer expr) { return two_calls<call_s, call_s>(sc, expr); }
zv_pointer fx_c_opssq_opsq(zv_scheme *sc, zv_pointer expr) { return two_calls<call_ss, call_s>(sc, expr); }
zv_pointer fx_c_opsq_opssq(zv_scheme *sc, zv_pointer expr) { return two_calls<call_s, call_ss>(sc, expr); }
zv_pointer fx_c_opssq_opssq(zv_scheme *sc, zv_pointer expr) { return two_calls<call_ss, call_ss>(sc, expr); }

/* Typed: f's implementation in opt3 of the call, g's and h's in opt2 and
 * opt3 of its argument list. The implementations take their arguments as
 * plain values, which nothing else holds: the first result waits in a frame
 * while h runs, and both stay there while f runs. */

/* (f (g s1) (h s2)): s2 cached in opt1 of the argument list. */
zv_pointer fx_c_opsq_opsq_direct(zv_scheme *sc, zv_pointer expr) {
  zv_pointer args = cdr(expr);
  zv_pointer x = var(sc, cadr(car(args)), expr);
  uint32_t epoch = sc->code_epoch;
  keep(sc, as_p_p(opt2(args))(sc, x));
  if (epoch_moved(sc, epoch)) [[unlikely]]
    return second_after_rebinding(sc, expr);
  zv_pointer y = var(sc, opt1(args), expr);
  set_kept2(sc, as_p_p(opt3(args))(sc, y));
  zv_pointer v = as_p_pp(opt3(expr))(sc, kept(sc), kept2(sc));
  drop(sc);
  return v;
}

/* (f (g t) (h t)): t read once, before g, and kept (g may run any code). */
zv_pointer fx_c_optq_optq_direct(zv_scheme *sc, zv_pointer expr) {
  zv_pointer args = cdr(expr);
  zv_pointer t = fx_slot_value(sc, 1);
  uint32_t epoch = sc->code_epoch;
  keep(sc, t);
  set_kept2(sc, t);
  set_kept(sc, as_p_p(opt2(args))(sc, t));
  if (epoch_moved(sc, epoch)) [[unlikely]]
    return second_after_rebinding(sc, expr);
  set_kept2(sc, as_p_p(opt3(args))(sc, kept2(sc)));
  zv_pointer v = as_p_pp(opt3(expr))(sc, kept(sc), kept2(sc));
  drop(sc);
  return v;
}

/* (f (g s) (h t u)): h is a two-argument implementation. */
zv_pointer fx_c_opsq_optuq_direct(zv_scheme *sc, zv_pointer expr) {
  zv_pointer args = cdr(expr);
  zv_pointer x = var(sc, cadr(car(args)), expr);
  uint32_t epoch = sc->code_epoch;
  keep(sc, as_p_p(opt2(args))(sc, x));
  if (epoch_moved(sc, epoch)) [[unlikely]]
    return second_after_rebinding(sc, expr);
  set_kept2(sc, as_p_pp(opt3(args))(sc, fx_slot_value(sc, 1), fx_slot_value(sc, 2)));
  zv_pointer v = as_p_pp(opt3(expr))(sc, kept(sc), kept2(sc));
  drop(sc);
  return v;
}

/* ---- doubly nested calls ---- */

zv_pointer fx_c_op_opsqq(zv_scheme *sc, zv_pointer expr) {
  set_car(sc->t1_1, inner_op_opsqq(sc, expr));
  return fx_c_entry(expr)(sc, sc->t1_1);
}

zv_pointer fx_not_op_opsqq(zv_scheme *sc, zv_pointer expr) { return negation(sc, inner_op_opsqq(sc, expr)); }

zv_pointer fx_c_op_s_opsqq(zv_scheme *sc, zv_pointer expr) {
  set_car(sc->t1_1, inner_op_s_opsqq(sc, expr));
  return fx_c_entry(expr)(sc, sc->t1_1);
}

zv_pointer fx_not_op_s_opsqq(zv_scheme *sc, zv_pointer expr) { return negation(sc, inner_op_s_opsqq(sc, expr)); }

/* (f (g (h s1) s2)) */
zv_pointer fx_c_op_opsq_sq(zv_scheme *sc, zv_pointer expr) {
  zv_pointer h = cadr(cadr(expr));
  set_car(sc->t1_1, inner_op_opxq_sq(sc, expr, var(sc, cadr(h), expr)));
  return fx_c_entry(expr)(sc, sc->t1_1);
}

/* (not (g (h t) s)) */
zv_pointer fx_not_op_optq_sq(zv_scheme *sc, zv_pointer expr) {
  return negation(sc, inner_op_opxq_sq(sc, expr, fx_slot_value(sc, 1)));
}

/* (f (g (h s1 s2)) s3): g's value waits in a local while s3 is read, kept
 * in a frame only when s3 has no binding. */
zv_pointer fx_c_op_opssqq_s(zv_scheme *sc, zv_pointer expr) {
  zv_pointer g = cadr(expr);
  set_car(sc->t1_1, call_ss(sc, cadr(g), expr));
  zv_pointer r = fx_c_entry(g)(sc, sc->t1_1);
  zv_pointer z = var(sc, caddr(expr), expr, r);
  set_car(sc->t2_1, r);
  set_car(sc->t2_2, z);
  return fx_c_entry(expr)(sc, sc->t2_1);
}

/* Typed: h's two-argument implementation in opt3 of the argument list, g's
 * in its opt2, f's in opt3 of the call. Each result waits in the frame
 * while the next implementation runs. */
zv_pointer fx_c_op_opssqq_s_direct(zv_scheme *sc, zv_pointer expr) {
  zv_pointer args = cdr(expr), h = cadr(car(args));
  zv_pointer x = var(sc, cadr(h), expr);
  zv_pointer y = var(sc, caddr(h), expr, x);
  keep(sc, as_p_pp(opt3(args))(sc, x, y));
  set_kept(sc, as_p_p(opt2(args))(sc, kept(sc)));
  set_kept2(sc, var(sc, caddr(expr), expr));
  zv_pointer v = as_p_pp(opt3(expr))(sc, kept(sc), kept2(sc));
  drop(sc);
  return v;
}

/* ---- nested calls with fx-computed inner arguments ---- */

/* (f (g a)) */
zv_pointer fx_c_opaq(zv_scheme *sc, zv_pointer expr) {
  zv_pointer g = cadr(expr);
  return call1_computed(sc, expr, call1_computed(sc, g, arg(sc, cdr(g))));
}

/* (f (g a1 a2)) */
zv_pointer fx_c_opaaq(zv_scheme *sc, zv_pointer expr) {
  set_car(sc->t1_1, call_aa(sc, cadr(expr)));
  return fx_c_entry(expr)(sc, sc->t1_1);
}

/* (f (g a1 a2 a3)): the first two values wait in one frame. */
zv_pointer fx_c_opaaaq(zv_scheme *sc, zv_pointer expr) {
  zv_pointer g = cadr(expr), holder = cdr(g);
  keep(sc, arg(sc, holder));
  set_kept2(sc, arg(sc, cdr(holder)));
  zv_pointer z = arg(sc, cddr(holder));
  set_car(sc->t3_1, kept(sc));
  set_car(sc->t3_2, kept2(sc));
  set_car(sc->t3_3, z);
  drop(sc);
  set_car(sc->t1_1, operand_values_wait(sc) ? apply_c_spliced(sc, g, sc->t3_1) : fx_c_entry(g)(sc, sc->t3_1));
  return fx_c_entry(expr)(sc, sc->t1_1);
}

/* (f (g s a)): s is read first and waits in a frame while a is computed. */
zv_pointer fx_c_opsaq(zv_scheme *sc, zv_pointer expr) {
  zv_pointer g = cadr(expr);
  keep(sc, var(sc, cadr(g), expr));
  zv_pointer y = arg(sc, cddr(g));
  set_car(sc->t2_1, kept(sc));
  drop(sc);
  set_car(sc->t2_2, y);
  set_car(sc->t1_1, fx_c_entry(g)(sc, sc->t2_1));
  return fx_c_entry(expr)(sc, sc->t1_1);
}

/* (f s (g a)): s is read first, as the general path reads it (an unbound s
 * is reported before anything the nested call raises), and waits in a
 * frame while the nested call runs. */
zv_pointer fx_c_s_opaq(zv_scheme *sc, zv_pointer expr) {
  zv_pointer g = caddr(expr);
  keep(sc, var(sc, cadr(expr), expr));
  zv_pointer r = call1_computed(sc, g, arg(sc, cdr(g)));
  set_car(sc->t2_1, kept(sc));
  drop(sc);
  set_car(sc->t2_2, r);
  return fx_c_entry(expr)(sc, sc->t2_1);
}

/* (f (g a) s) */
zv_pointer fx_c_opaq_s(zv_scheme *sc, zv_pointer expr) {
  zv_pointer g = cadr(expr);
  zv_pointer r = call1_computed(sc, g, arg(sc, cdr(g)));
  zv_pointer y = var(sc, caddr(expr), expr, r);
  set_car(sc->t2_1, r);
  set_car(sc->t2_2, y);
  return fx_c_entry(expr)(sc, sc->t2_1);
}

/* (f s (g a1 a2)): s first, waiting in a frame while the nested call runs. */
zv_pointer fx_c_s_opaaq(zv_scheme *sc, zv_pointer expr) {
  keep(sc, var(sc, cadr(expr), expr));
  zv_pointer r = call_aa(sc, caddr(expr));
  set_car(sc->t2_1, kept(sc));
  drop(sc);
  set_car(sc->t2_2, r);
  return fx_c_entry(expr)(sc, sc->t2_1);
}
