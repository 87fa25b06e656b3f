/* fx evaluators of a call of a safe C function on one to three variables
 * and constants through a typed implementation of the function, cached in
 * the first argument pair when the evaluator was chosen: the values go to
 * it as plain arguments, with no argument list. One-argument forms find the
 * implementation in that pair's opt2, the others in its opt3. */
#include "core/protect.h"
#include "data/numbers.h"
#include "optimizer/fx/fx_evaluators.h"

namespace {

/* ---- operands: value(sc, args) is null only for a variable with no binding ---- */

struct S1 { /* s: the first argument, searched */
  static zv_pointer value(zv_scheme *sc, zv_pointer args) { return fx_lookup_s(sc, car(args)); }
  static zv_pointer symbol(zv_pointer args) { return car(args); }
};
struct G1 { /* g: the first argument, through its global slot while it is global */
  static zv_pointer value(zv_scheme *sc, zv_pointer args) { return fx_lookup_g(sc, car(args)); }
  static zv_pointer symbol(zv_pointer args) { return car(args); }
};
struct O1 { /* o: the first argument, searched from the enclosing let */
  static zv_pointer value(zv_scheme *sc, zv_pointer args) { return fx_lookup_o(sc, car(args)); }
  static zv_pointer symbol(zv_pointer args) { return car(args); }
};
struct S_opt1 {
  static zv_pointer value(zv_scheme *sc, zv_pointer args) { return fx_lookup_s(sc, opt1(args)); }
  static zv_pointer symbol(zv_pointer args) { return opt1(args); }
};
struct S_opt2 {
  static zv_pointer value(zv_scheme *sc, zv_pointer args) { return fx_lookup_s(sc, opt2(args)); }
  static zv_pointer symbol(zv_pointer args) { return opt2(args); }
};
struct C_opt1 { /* constants and slots are never unbound */
  static zv_pointer value(zv_scheme *, zv_pointer args) { return opt1(args); }
  static zv_pointer symbol(zv_pointer) { return nullptr; }
};
struct C_opt2 {
  static zv_pointer value(zv_scheme *, zv_pointer args) { return opt2(args); }
  static zv_pointer symbol(zv_pointer) { return nullptr; }
};
template <int N> struct Slot {
  static zv_pointer value(zv_scheme *sc, zv_pointer) { return fx_slot_value(sc, N); }
  static zv_pointer symbol(zv_pointer) { return nullptr; }
};
template <int N> struct OuterSlot {
  static zv_pointer value(zv_scheme *sc, zv_pointer) { return fx_outer_slot_value(sc, N); }
  static zv_pointer symbol(zv_pointer) { return nullptr; }
};

/* ---- a variable found unbound ----
 * Off the fast path: the operands are read again in argument order, each
 * unbound one through the unbound-variable handling (which may run code),
 * with the call recorded as the current form as on the general path; the
 * values read so far wait in a protection frame meanwhile. */

template <class A> zv_pointer checked(zv_scheme *sc, zv_pointer expr, zv_pointer args) {
  zv_pointer v = A::value(sc, args);
  if (v) return v;
  set_current_code(sc, expr);
  return unbound_variable(sc, A::symbol(args));
}


template <class A> [[gnu::cold, gnu::noinline]] zv_pointer direct_1_unbound(zv_scheme *sc, zv_pointer expr) {
  zv_pointer args = cdr(expr);
  return reinterpret_cast<zv_p_p_t>(opt2(args))(sc, checked<A>(sc, expr, args));
}

template <class A, class B> [[gnu::cold, gnu::noinline]] zv_pointer direct_2_unbound(zv_scheme *sc, zv_pointer expr) {
  zv_pointer args = cdr(expr);
  zv_pointer a = checked<A>(sc, expr, args);
  gc_hold(sc, a);
  zv_pointer b = checked<B>(sc, expr, args);
  gc_unprotect_via_stack(sc);
  return reinterpret_cast<zv_p_pp_t>(opt3(args))(sc, a, b);
}

template <class A, class B, class D>
[[gnu::cold, gnu::noinline]] zv_pointer direct_3_unbound(zv_scheme *sc, zv_pointer expr) {
  zv_pointer args = cdr(expr);
  zv_pointer a = checked<A>(sc, expr, args);
  gc_hold(sc, a);
  zv_pointer b = checked<B>(sc, expr, args);
  gc_hold(sc, b);
  zv_pointer c = checked<D>(sc, expr, args);
  sc->stack_end -= 2 * FRAME_WORDS;
  return reinterpret_cast<zv_p_ppp_t>(opt3(args))(sc, a, b, c);
}

/* ---- the shapes ---- */

template <class A> inline zv_pointer direct_1(zv_scheme *sc, zv_pointer expr) {
  zv_pointer args = cdr(expr);
  zv_pointer a = A::value(sc, args);
  if (!a) [[unlikely]]
    return direct_1_unbound<A>(sc, expr);
  return reinterpret_cast<zv_p_p_t>(opt2(args))(sc, a);
}

template <class A, class B> inline zv_pointer direct_2(zv_scheme *sc, zv_pointer expr) {
  zv_pointer args = cdr(expr);
  zv_pointer a = A::value(sc, args), b = B::value(sc, args);
  if (!a || !b) [[unlikely]]
    return direct_2_unbound<A, B>(sc, expr);
  return reinterpret_cast<zv_p_pp_t>(opt3(args))(sc, a, b);
}

template <class A, class B, class D> inline zv_pointer direct_3(zv_scheme *sc, zv_pointer expr) {
  zv_pointer args = cdr(expr);
  zv_pointer a = A::value(sc, args), b = B::value(sc, args), c = D::value(sc, args);
  if (!a || !b || !c) [[unlikely]]
    return direct_3_unbound<A, B, D>(sc, expr);
  return reinterpret_cast<zv_p_ppp_t>(opt3(args))(sc, a, b, c);
}

/* (f x i): the integer constant's value, not its cell. */
template <class A> inline zv_pointer direct_pi(zv_scheme *sc, zv_pointer expr) {
  zv_pointer args = cdr(expr);
  zv_pointer a = A::value(sc, args);
  if (!a) [[unlikely]]
    a = checked<A>(sc, expr, args);
  return reinterpret_cast<zv_p_pi_t>(opt3(args))(sc, a, integer(opt2(args)));
}

using t_ = Slot<1>;
using u_ = Slot<2>;

} // namespace

zv_pointer fx_c_s_direct(zv_scheme *sc, zv_pointer expr) { return direct_1<S1>(sc, expr); }
zv_pointer fx_c_g_direct(zv_scheme *sc, zv_pointer expr) { return direct_1<G1>(sc, expr); }
zv_pointer fx_c_o_direct(zv_scheme *sc, zv_pointer expr) { return direct_1<O1>(sc, expr); }
zv_pointer fx_c_t_direct(zv_scheme *sc, zv_pointer expr) { return direct_1<t_>(sc, expr); }
zv_pointer fx_c_u_direct(zv_scheme *sc, zv_pointer expr) { return direct_1<u_>(sc, expr); }
zv_pointer fx_c_v_direct(zv_scheme *sc, zv_pointer expr) { return direct_1<Slot<3>>(sc, expr); }

zv_pointer fx_c_ss_direct(zv_scheme *sc, zv_pointer expr) { return direct_2<S1, S_opt2>(sc, expr); }
zv_pointer fx_c_sc_direct(zv_scheme *sc, zv_pointer expr) { return direct_2<S1, C_opt2>(sc, expr); }
zv_pointer fx_c_si_direct(zv_scheme *sc, zv_pointer expr) { return direct_pi<S1>(sc, expr); }
zv_pointer fx_c_tc_direct(zv_scheme *sc, zv_pointer expr) { return direct_2<t_, C_opt2>(sc, expr); }
zv_pointer fx_c_ti_direct(zv_scheme *sc, zv_pointer expr) { return direct_pi<t_>(sc, expr); }
zv_pointer fx_c_ct_direct(zv_scheme *sc, zv_pointer expr) { return direct_2<C_opt1, t_>(sc, expr); }
zv_pointer fx_c_tu_direct(zv_scheme *sc, zv_pointer expr) { return direct_2<t_, u_>(sc, expr); }
zv_pointer fx_c_ts_direct(zv_scheme *sc, zv_pointer expr) { return direct_2<t_, S_opt2>(sc, expr); }
zv_pointer fx_c_st_direct(zv_scheme *sc, zv_pointer expr) { return direct_2<S1, t_>(sc, expr); }
zv_pointer fx_c_gt_direct(zv_scheme *sc, zv_pointer expr) { return direct_2<G1, t_>(sc, expr); }
zv_pointer fx_c_tU_direct(zv_scheme *sc, zv_pointer expr) { return direct_2<t_, OuterSlot<2>>(sc, expr); }

zv_pointer fx_c_sss_direct(zv_scheme *sc, zv_pointer expr) { return direct_3<S1, S_opt1, S_opt2>(sc, expr); }
zv_pointer fx_c_scs_direct(zv_scheme *sc, zv_pointer expr) { return direct_3<S1, C_opt1, S_opt2>(sc, expr); }
zv_pointer fx_c_tcu_direct(zv_scheme *sc, zv_pointer expr) { return direct_3<t_, C_opt1, u_>(sc, expr); }
zv_pointer fx_c_tcs_direct(zv_scheme *sc, zv_pointer expr) { return direct_3<t_, C_opt1, S_opt2>(sc, expr); }
zv_pointer fx_c_TcU_direct(zv_scheme *sc, zv_pointer expr) {
  return direct_3<OuterSlot<1>, C_opt1, OuterSlot<2>>(sc, expr);
}
