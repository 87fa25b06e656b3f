/* fx evaluators of a call of a safe C function with one to four arguments of
 * which some have fx evaluators of their own (`a`: a nested call, an if, any
 * fx-computable form), the others being variables, slots or constants; their
 * `_direct` forms through a typed implementation; and the built-ins done
 * inline on such arguments (+, -, *, cons, eq?, not, number->string, the
 * last character of a string).
 *
 * Running an `a` argument may collect and may refill the scratch lists
 * t1_1 .. t4_1 (it may be a call of the same shape), and an unbound variable
 * may run Scheme code (a hook, an autoload). So every value is computed into
 * a local first; a value that must wait while something else runs waits in a
 * protection frame; the scratch list is filled only after the last operand. */
#include "core/c_function_record.h"
#include "core/protect.h"
#include "data/arith.h"
#include "data/chars.h"
#include "data/equal.h"
#include "data/numbers.h"
#include "data/strings.h"
#include "eval/eval.h"
#include "optimizer/fx/fx_evaluators.h"
#include "optimizer/fx/fx_selection.h"
#include "optimizer/values_decision.h"

namespace {

/* ---- waiting values ---- */


/* The value of the argument whose holder is h. */
inline zv_pointer arg(zv_scheme *sc, zv_pointer h) { return fx_call(sc, h); }

/* ---- variable operands ----
 * A variable found unbound goes to the unbound-variable handling with the
 * call recorded as the current form (its error names the call, as the
 * general path's does); values got before it wait in frames meanwhile, since
 * the handling may run any code. */

[[gnu::cold, gnu::noinline]] zv_pointer unbound_operand(zv_scheme *sc, zv_pointer expr, zv_pointer sym,
                                                        zv_pointer keep1, zv_pointer keep2) {
  gc_hold(sc, keep1);
  gc_hold(sc, keep2);
  set_current_code(sc, expr);
  zv_pointer v = unbound_variable(sc, sym);
  sc->stack_end -= 2 * FRAME_WORDS;
  return v;
}

/* s: searched from the current let. */
inline zv_pointer var_s(zv_scheme *sc, zv_pointer expr, zv_pointer sym, zv_pointer keep1 = nullptr,
                        zv_pointer keep2 = nullptr) {
  zv_pointer v = fx_lookup_s(sc, sym);
  if (!v) [[unlikely]]
    return unbound_operand(sc, expr, sym, keep1 ? keep1 : sc->nil, keep2 ? keep2 : sc->nil);
  return v;
}

/* g: the global slot while the symbol is global, else searched. */
inline zv_pointer var_g(zv_scheme *sc, zv_pointer expr, zv_pointer sym, zv_pointer keep1 = nullptr,
                        zv_pointer keep2 = nullptr) {
  zv_pointer v = fx_lookup_g(sc, sym);
  if (!v) [[unlikely]]
    return unbound_operand(sc, expr, sym, keep1 ? keep1 : sc->nil, keep2 ? keep2 : sc->nil);
  return v;
}

/* ---- calling the generic entry ---- */

inline zv_pointer call1(zv_scheme *sc, zv_pointer expr, zv_pointer x) {
  set_car(sc->t1_1, x);
  return fx_c_entry(expr)(sc, sc->t1_1);
}
inline zv_pointer call2(zv_scheme *sc, zv_pointer expr, zv_pointer x, zv_pointer y) {
  set_car(sc->t2_1, x);
  set_car(sc->t2_2, y);
  return fx_c_entry(expr)(sc, sc->t2_1);
}
inline zv_pointer call3(zv_scheme *sc, zv_pointer expr, zv_pointer x, zv_pointer y, zv_pointer z) {
  set_car(sc->t3_1, x);
  set_car(sc->t3_2, y);
  set_car(sc->t3_3, z);
  return fx_c_entry(expr)(sc, sc->t3_1);
}

/* The same where two or more of the values were computed in turn, or one
 * that may be a form with a tail (see tail_may_give_values): the function goes
 * the general way when one of them is several values. */
inline zv_pointer call2_computed(zv_scheme *sc, zv_pointer expr, zv_pointer x, zv_pointer y) {
  if (operand_values_wait(sc)) [[unlikely]] {
    set_car(sc->t2_1, x);
    set_car(sc->t2_2, y);
    return apply_c_spliced(sc, expr, sc->t2_1);
  }
  return call2(sc, expr, x, y);
}
inline zv_pointer call3_computed(zv_scheme *sc, zv_pointer expr, zv_pointer x, zv_pointer y, zv_pointer z) {
  if (operand_values_wait(sc)) [[unlikely]] {
    set_car(sc->t3_1, x);
    set_car(sc->t3_2, y);
    set_car(sc->t3_3, z);
    return apply_c_spliced(sc, expr, sc->t3_1);
  }
  return call3(sc, expr, x, y, z);
}

/* Two `a` arguments: the first waits in a frame while the second runs. */
inline void two_args(zv_scheme *sc, zv_pointer args, zv_pointer *x, zv_pointer *y) {
  gc_hold(sc, arg(sc, args));
  *y = arg(sc, cdr(args));
  *x = gc_release(sc);
}

/* Three arguments run in order (`a`, or g/constant readers, whose unbound
 * path may run code): the first two wait in frames. */
inline void three_args(zv_scheme *sc, zv_pointer args, zv_pointer *x, zv_pointer *y, zv_pointer *z) {
  gc_hold(sc, arg(sc, args));
  gc_hold(sc, arg(sc, cdr(args)));
  *z = arg(sc, cddr(args));
  *y = gc_release(sc);
  *x = gc_release(sc);
}

/* The same for four, into t4_1 (whose cdr is t3_1); t4_1's car is cleared
 * after the call. */
inline zv_pointer call_four(zv_scheme *sc, zv_pointer expr) {
  zv_pointer args = cdr(expr);
  gc_hold(sc, arg(sc, args));
  gc_hold(sc, arg(sc, cdr(args)));
  gc_hold(sc, arg(sc, cddr(args)));
  zv_pointer w = arg(sc, cdddr(args));
  zv_pointer *e = sc->stack_end;
  set_car(sc->t4_1, e[2 - 3 * FRAME_WORDS]);
  set_car(sc->t3_1, e[2 - 2 * FRAME_WORDS]);
  set_car(sc->t3_2, e[2 - FRAME_WORDS]);
  set_car(sc->t3_3, w);
  sc->stack_end -= 3 * FRAME_WORDS;
  zv_pointer v = operand_values_wait(sc) ? apply_c_spliced(sc, expr, sc->t4_1) : fx_c_entry(expr)(sc, sc->t4_1);
  set_car(sc->t4_1, sc->F);
  return v;
}

} // namespace

zv_pointer apply_c_spliced(zv_scheme *sc, zv_pointer expr, zv_pointer lst) {
  if (!holds_operand_values(lst)) return fx_c_entry(expr)(sc, lst);
  return apply_to_operands(sc, c_function_base(opt1(expr)), expr, lst);
}

zv_pointer apply_c_spliced1(zv_scheme *sc, zv_pointer expr, zv_pointer x) {
  set_car(sc->t1_1, x);
  return apply_c_spliced(sc, expr, sc->t1_1);
}

/* ---- one and two arguments, through the generic entry ----
 * (f a a): the second argument's holder is the second argument pair; in
 * (f s a), (f a s) the symbol, and in (f c a), (f a c) the constant (a
 * quoted datum without its quote), is cached in opt3 of the call. */

zv_pointer fx_c_a(zv_scheme *sc, zv_pointer expr) { return call1_computed(sc, expr, arg(sc, cdr(expr))); }

zv_pointer fx_c_aa(zv_scheme *sc, zv_pointer expr) {
  zv_pointer x, y;
  two_args(sc, cdr(expr), &x, &y);
  return call2_computed(sc, expr, x, y);
}

/* (f z a): z, read first with the unbound check, may be a value that the
 * unbound-variable handling made: it waits in a frame. */
zv_pointer fx_c_za(zv_scheme *sc, zv_pointer expr) {
  zv_pointer args = cdr(expr);
  gc_hold(sc, var_s(sc, expr, car(args)));
  zv_pointer y = arg(sc, cdr(args));
  return call2_computed(sc, expr, gc_release(sc), y);
}

zv_pointer fx_c_sa(zv_scheme *sc, zv_pointer expr) {
  zv_pointer y = arg(sc, cddr(expr));
  return call2(sc, expr, var_s(sc, expr, opt3(expr), y), y);
}

zv_pointer fx_c_ta(zv_scheme *sc, zv_pointer expr) {
  zv_pointer y = arg(sc, cddr(expr));
  return call2(sc, expr, fx_slot_value(sc, 1), y);
}

zv_pointer fx_c_ua(zv_scheme *sc, zv_pointer expr) {
  zv_pointer y = arg(sc, cddr(expr));
  return call2(sc, expr, fx_slot_value(sc, 2), y);
}

zv_pointer fx_c_as(zv_scheme *sc, zv_pointer expr) {
  zv_pointer x = arg(sc, cdr(expr));
  return call2(sc, expr, x, var_s(sc, expr, opt3(expr), x));
}

zv_pointer fx_c_at(zv_scheme *sc, zv_pointer expr) {
  zv_pointer x = arg(sc, cdr(expr));
  return call2(sc, expr, x, fx_slot_value(sc, 1));
}

zv_pointer fx_c_ca(zv_scheme *sc, zv_pointer expr) {
  zv_pointer y = arg(sc, cddr(expr));
  return call2(sc, expr, opt3(expr), y);
}

zv_pointer fx_c_ac(zv_scheme *sc, zv_pointer expr) {
  zv_pointer x = arg(sc, cdr(expr));
  return call2(sc, expr, x, opt3(expr));
}

/* (f (g s) (h s)): each argument is a call whose evaluator sits in opt2 of
 * that call's own first argument pair. */
zv_pointer fx_c_ff(zv_scheme *sc, zv_pointer expr) {
  zv_pointer args = cdr(expr);
  zv_pointer first = car(args), second = cadr(args);
  gc_hold(sc, fx_proc(cdr(first))(sc, first));
  zv_pointer y = fx_proc(cdr(second))(sc, second);
  return call2_computed(sc, expr, gc_release(sc), y);
}

/* ---- three and four arguments, through the generic entry ----
 * Walked from the first argument pair; constants are read in place. */

zv_pointer fx_c_aaa(zv_scheme *sc, zv_pointer expr) {
  zv_pointer x, y, z;
  three_args(sc, cdr(expr), &x, &y, &z);
  return call3_computed(sc, expr, x, y, z);
}

zv_pointer fx_c_3g(zv_scheme *sc, zv_pointer expr) {
  zv_pointer x, y, z;
  three_args(sc, cdr(expr), &x, &y, &z);
  return call3(sc, expr, x, y, z);
}

zv_pointer fx_c_agg(zv_scheme *sc, zv_pointer expr) {
  zv_pointer x, y, z;
  three_args(sc, cdr(expr), &x, &y, &z);
  return call3_computed(sc, expr, x, y, z);
}

zv_pointer fx_c_saa(zv_scheme *sc, zv_pointer expr) {
  zv_pointer args = cdr(expr);
  gc_hold(sc, arg(sc, cdr(args)));
  zv_pointer z = arg(sc, cddr(args));
  zv_pointer x = var_s(sc, expr, car(args), z);
  return call3_computed(sc, expr, x, gc_release(sc), z);
}

zv_pointer fx_c_ssa(zv_scheme *sc, zv_pointer expr) {
  zv_pointer args = cdr(expr);
  zv_pointer z = arg(sc, cddr(args));
  zv_pointer x = var_s(sc, expr, car(args), z);
  zv_pointer y = var_s(sc, expr, cadr(args), z, x);
  return call3_computed(sc, expr, x, y, z);
}

zv_pointer fx_c_sas(zv_scheme *sc, zv_pointer expr) {
  zv_pointer args = cdr(expr);
  zv_pointer y = arg(sc, cdr(args));
  zv_pointer x = var_s(sc, expr, car(args), y);
  zv_pointer z = var_s(sc, expr, caddr(args), y, x);
  return call3_computed(sc, expr, x, y, z);
}

zv_pointer fx_c_ass(zv_scheme *sc, zv_pointer expr) {
  zv_pointer args = cdr(expr);
  zv_pointer x = arg(sc, args);
  zv_pointer y = var_s(sc, expr, cadr(args), x);
  zv_pointer z = var_s(sc, expr, caddr(args), x, y);
  return call3_computed(sc, expr, x, y, z);
}

zv_pointer fx_c_sca(zv_scheme *sc, zv_pointer expr) {
  zv_pointer args = cdr(expr);
  zv_pointer z = arg(sc, cddr(args));
  return call3_computed(sc, expr, var_s(sc, expr, car(args), z), cadr(args), z);
}

zv_pointer fx_c_Tca(zv_scheme *sc, zv_pointer expr) {
  zv_pointer args = cdr(expr);
  zv_pointer z = arg(sc, cddr(args));
  return call3_computed(sc, expr, fx_outer_slot_value(sc, 1), cadr(args), z);
}

zv_pointer fx_c_csa(zv_scheme *sc, zv_pointer expr) {
  zv_pointer args = cdr(expr);
  zv_pointer z = arg(sc, cddr(args));
  return call3_computed(sc, expr, car(args), var_s(sc, expr, cadr(args), z), z);
}

zv_pointer fx_c_cac(zv_scheme *sc, zv_pointer expr) {
  zv_pointer args = cdr(expr);
  zv_pointer y = arg(sc, cdr(args));
  return call3_computed(sc, expr, car(args), y, caddr(args));
}

/* (f g a c): the variable is read after the fx argument; the lists are
 * filled only after that read, which may run code. */
zv_pointer fx_c_gac(zv_scheme *sc, zv_pointer expr) {
  zv_pointer args = cdr(expr);
  zv_pointer y = arg(sc, cdr(args));
  return call3_computed(sc, expr, var_g(sc, expr, car(args), y), y, caddr(args));
}

zv_pointer fx_c_4a(zv_scheme *sc, zv_pointer expr) { return call_four(sc, expr); }
zv_pointer fx_c_4g(zv_scheme *sc, zv_pointer expr) { return call_four(sc, expr); }

/* ---- a host's C function ----
 * A host's C function may give several values in any way, through values
 * into the frame on top of the stack too: called in place, it runs over a
 * frame of its own (call_c_over_frame), and its values come back handed on,
 * as a method's do; a checked code re-checks its callee first. It may keep
 * its argument list, or run Scheme code that moves the caller's registers,
 * so its arguments are computed in order into a fresh list that a
 * protection frame holds, and the registers come back afterwards: a
 * symbol's value, a quoted datum, a constant, an argument with its fx
 * function, anything else evaluated as it stands (several values it gives
 * are counted and spliced into the call). */

namespace {
/* An argument without an fx function (the walk left it a checked code, as
 * in a self call's arguments) that is a safe C call of variables and
 * constants: its default evaluator, while its head still names its
 * function; else null (the argument is evaluated as it stands). */
inline zv_function leaf_call_fx(zv_scheme *sc, zv_pointer x) {
  if (!is_optimized(x)) return nullptr;
  opcode_t op = optimize_op(x);
  if (op < OP_SAFE_C_NC || op > HOP_SAFE_C_NS) return nullptr;
  if (!(op & 1) && (!is_symbol(car(x)) || lookup(sc, car(x)) != opt1(x))) return nullptr;
  return started_fx_function(opcode_t(op | 1));
}

zv_pointer host_call(zv_scheme *sc, zv_pointer expr, c_run_use use) {
  /* a checked code's head must still name the function, or the call as
   * written runs */
  zv_pointer h = car(expr);
  if (!(optimize_op(expr) & 1) && (is_symbol(h) ? lookup(sc, h) : h) != opt1(expr))
    return eval_code_from_c(sc, expr, is_symbol(h) ? OP_PAIR_SYM : OP_PAIR_ANY, use);
  zv_int n = 0;
  for (zv_pointer p = cdr(expr); is_pair(p); p = cdr(p)) n++;
  zv_pointer list = (n == 1)   ? cons(sc, sc->F, sc->nil)
                    : (n == 2) ? cons_unchecked(sc, sc->F, cons(sc, sc->F, sc->nil))
                               : make_list(sc, n, sc->F);
  /* the list's protection frame keeps the caller's args register in its
   * code word: the function may run Scheme code that leaves another there */
  check_stack_size(sc);
  const int64_t held_at = stack_depth(sc);
  push_stack(sc, OP_GC_PROTECT, list, sc->args);
  zv_pointer q = list;
  for (zv_pointer p = cdr(expr); is_pair(p); p = cdr(p), q = cdr(q)) {
    zv_pointer x = car(p), v;
    if (is_symbol(x))
      v = is_keyword(x) ? x : var_s(sc, expr, x);
    else if (!is_pair(x))
      v = x;
    else if (has_flag(p, T_HAS_FX) && fx_proc(p))
      v = fx_call(sc, p);
    else if (car(x) == sc->quote_symbol && is_pair(cdr(x)))
      v = cadr(x);
    else if (zv_function f = leaf_call_fx(sc, x))
      v = f(sc, x);
    else
      v = as_operand_value(sc, eval_form_nested(sc, x)); /* several values are counted */
    set_car(q, v);
  }
  zv_pointer args = gc_held(sc), v;
  if (operand_values_wait(sc) && holds_operand_values(args)) [[unlikely]]
    v = apply_to_operands(sc, c_function_base(opt1(expr)), expr, args);
  else
    v = call_c_over_frame(sc, opt1(expr), args, use);
  sc->args = sc->stack_start[held_at];
  gc_unprotect_via_stack(sc);
  return v;
}
} // namespace

zv_pointer fx_c_host(zv_scheme *sc, zv_pointer expr) { return host_call(sc, expr, RUN_HANDED_ON); }

/* The same as a do variable's step or initial value: several values are
 * refused there, with the general loop's error, before any runner stores
 * them (they come back as the run's marked list, not handed on). */
zv_pointer fx_c_host_do_step(zv_scheme *sc, zv_pointer expr) {
  zv_pointer v = host_call(sc, expr, RUN_USED);
  if (is_multiple_value(v)) [[unlikely]]
    refuse_do_operand_values(sc, v, true);
  return v;
}

zv_pointer fx_c_host_do_init(zv_scheme *sc, zv_pointer expr) {
  zv_pointer v = host_call(sc, expr, RUN_USED);
  if (is_multiple_value(v)) [[unlikely]]
    refuse_do_operand_values(sc, v, false);
  return v;
}

/* ---- through a typed implementation: no list ----
 * (f a): the implementation in opt3 of the call; the two-argument forms:
 * in opt3 of the first argument pair; (f s s a): in its opt2. */

zv_pointer fx_c_a_direct(zv_scheme *sc, zv_pointer expr) {
  return reinterpret_cast<zv_p_p_t>(opt3(expr))(sc, arg(sc, cdr(expr)));
}

zv_pointer fx_c_sa_direct(zv_scheme *sc, zv_pointer expr) {
  zv_pointer args = cdr(expr);
  gc_hold(sc, var_s(sc, expr, opt3(expr)));
  zv_pointer y = arg(sc, cdr(args));
  return reinterpret_cast<zv_p_pp_t>(opt3(args))(sc, gc_release(sc), y);
}

zv_pointer fx_c_ua_direct(zv_scheme *sc, zv_pointer expr) {
  zv_pointer args = cdr(expr);
  zv_pointer x = fx_slot_value(sc, 2); /* held by its slot */
  zv_pointer y = arg(sc, cdr(args));
  return reinterpret_cast<zv_p_pp_t>(opt3(args))(sc, x, y);
}

zv_pointer fx_c_as_direct(zv_scheme *sc, zv_pointer expr) {
  zv_pointer args = cdr(expr);
  zv_pointer x = arg(sc, args);
  zv_pointer y = var_s(sc, expr, opt3(expr), x);
  return reinterpret_cast<zv_p_pp_t>(opt3(args))(sc, x, y);
}

zv_pointer fx_c_ac_direct(zv_scheme *sc, zv_pointer expr) {
  zv_pointer args = cdr(expr);
  return reinterpret_cast<zv_p_pp_t>(opt3(args))(sc, arg(sc, args), opt3(expr));
}

zv_pointer fx_c_ssa_direct(zv_scheme *sc, zv_pointer expr) {
  zv_pointer args = cdr(expr);
  zv_pointer x = var_s(sc, expr, car(args));
  gc_hold(sc, x);
  zv_pointer y = var_s(sc, expr, cadr(args), x);
  gc_hold(sc, y);
  zv_pointer z = arg(sc, cddr(args));
  y = gc_release(sc);
  x = gc_release(sc);
  return reinterpret_cast<zv_p_ppp_t>(opt2(args))(sc, x, y, z);
}

/* ---- built-ins inline ---- */

zv_pointer fx_not_a(zv_scheme *sc, zv_pointer expr) {
  return operand_false_for_not(sc, arg(sc, cdr(expr))) ? sc->T : sc->F;
}

zv_pointer fx_is_eq_ac(zv_scheme *sc, zv_pointer expr) {
  return zv_is_eq(arg(sc, cdr(expr)), opt3(expr)) ? sc->T : sc->F;
}

/* +, -, * on two reals make the real at once; anything else goes to the
 * generic arithmetic with its exact cases, overflow to reals, errors (named
 * for the built-in and the argument position) and methods. The first value
 * waits in a frame while the second runs. */
enum class arith_op { add, subtract, multiply };

template <arith_op Op> inline zv_pointer arith(zv_scheme *sc, zv_pointer x, zv_pointer y) {
  if (type(x) == T_REAL && type(y) == T_REAL) {
    zv_double a = real(x), b = real(y);
    return make_real(sc, Op == arith_op::add ? a + b : Op == arith_op::subtract ? a - b : a * b);
  }
  return Op == arith_op::add ? add_p_pp(sc, x, y) : Op == arith_op::subtract ? subtract_p_pp(sc, x, y)
                                                                             : multiply_p_pp(sc, x, y);
}

template <arith_op Op> inline zv_pointer arith_aa(zv_scheme *sc, zv_pointer expr) {
  zv_pointer x, y;
  two_args(sc, cdr(expr), &x, &y);
  /* several values are a list, never a real */
  if ((type(x) != T_REAL || type(y) != T_REAL) && operand_values_wait(sc)) [[unlikely]]
    return call2_computed(sc, expr, x, y);
  return arith<Op>(sc, x, y);
}

zv_pointer fx_add_aa(zv_scheme *sc, zv_pointer expr) { return arith_aa<arith_op::add>(sc, expr); }
zv_pointer fx_subtract_aa(zv_scheme *sc, zv_pointer expr) { return arith_aa<arith_op::subtract>(sc, expr); }
zv_pointer fx_multiply_aa(zv_scheme *sc, zv_pointer expr) { return arith_aa<arith_op::multiply>(sc, expr); }

zv_pointer fx_add_as(zv_scheme *sc, zv_pointer expr) {
  zv_pointer x = arg(sc, cdr(expr));
  return arith<arith_op::add>(sc, x, var_s(sc, expr, opt3(expr), x));
}

/* (+ s a): the symbol in opt3 of the call, read first. */
zv_pointer fx_add_sa(zv_scheme *sc, zv_pointer expr) {
  gc_hold(sc, var_s(sc, expr, opt3(expr)));
  zv_pointer y = arg(sc, cddr(expr));
  return add_p_pp(sc, gc_release(sc), y);
}

/* (* s a): the symbol in the car of the first argument pair, read first. */
zv_pointer fx_multiply_sa(zv_scheme *sc, zv_pointer expr) {
  zv_pointer args = cdr(expr);
  gc_hold(sc, var_s(sc, expr, car(args)));
  zv_pointer y = arg(sc, cdr(args));
  return arith<arith_op::multiply>(sc, gc_release(sc), y);
}

zv_pointer fx_number_to_string_aa(zv_scheme *sc, zv_pointer expr) {
  zv_pointer x, y;
  two_args(sc, cdr(expr), &x, &y);
  if (operand_values_wait(sc)) [[unlikely]]
    return call2_computed(sc, expr, x, y);
  return number_to_string_p_pp(sc, x, y);
}

/* cons: both values first, then the pair. */
zv_pointer fx_cons_aa(zv_scheme *sc, zv_pointer expr) {
  zv_pointer x, y;
  two_args(sc, cdr(expr), &x, &y);
  if (operand_values_wait(sc)) [[unlikely]]
    return call2_computed(sc, expr, x, y);
  return cons(sc, x, y);
}

zv_pointer fx_cons_sa(zv_scheme *sc, zv_pointer expr) {
  gc_hold(sc, var_s(sc, expr, opt3(expr)));
  zv_pointer y = arg(sc, cddr(expr));
  return cons(sc, gc_release(sc), y);
}

zv_pointer fx_cons_as(zv_scheme *sc, zv_pointer expr) {
  zv_pointer x = arg(sc, cdr(expr));
  return cons(sc, x, var_s(sc, expr, opt3(expr), x));
}

zv_pointer fx_cons_ca(zv_scheme *sc, zv_pointer expr) { return cons(sc, opt3(expr), arg(sc, cddr(expr))); }
zv_pointer fx_cons_ac(zv_scheme *sc, zv_pointer expr) { return cons(sc, arg(sc, cdr(expr)), opt3(expr)); }

/* (string-ref t (- (string-length t) 1)), or with length, t the current
 * let's first slot: a non-empty string gives its last character at once.
 * Anything else (an empty string, a non-string, an object with methods)
 * is the call as written, through its own fx argument and string-ref's
 * generic entry, so each error is the general path's own. */
zv_pointer fx_string_ref_t_last(zv_scheme *sc, zv_pointer expr) {
  zv_pointer s = fx_slot_value(sc, 1);
  if (is_string(s) && string_length(s) > 0) [[likely]]
    return chars[uint8_t(string_value(s)[string_length(s) - 1])];
  return fx_c_ta(sc, expr);
}
