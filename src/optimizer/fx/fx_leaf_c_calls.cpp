/* fx evaluators of a call of a safe C function whose one to three
 * arguments are variables and constants: the values go into a reused
 * argument list (t1_1, t2_1, t3_1), whose cars the collector marks, and the
 * callee's generic entry, cached in opt2 of the call, is called with it.
 * Each shape is one template instance over the places of its operands. */
#include "core/protect.h"
#include "optimizer/fx/fx_evaluators.h"

namespace {

/* ---- where an operand is cached: the first argument pair's car or opt field ---- */

struct AtCar {
  static zv_pointer at(zv_pointer args) { return car(args); }
};
struct AtOpt1 {
  static zv_pointer at(zv_pointer args) { return opt1(args); }
};
struct AtOpt2 {
  static zv_pointer at(zv_pointer args) { return opt2(args); }
};
struct AtOpt3 {
  static zv_pointer at(zv_pointer args) { return opt3(args); }
};

/* ---- how it is read ----
 * value(sc, args) is the operand's value, null only when a variable has no
 * binding; symbol(args) is then the variable. Reads neither allocate nor
 * evaluate anything. */

template <class Place> struct S { /* searched from the current let */
  static constexpr bool may_be_unbound = true;
  static zv_pointer value(zv_scheme *sc, zv_pointer args) { return fx_lookup_s(sc, Place::at(args)); }
  static zv_pointer symbol(zv_pointer args) { return Place::at(args); }
};
template <class Place> struct G { /* the global slot while the symbol is global */
  static constexpr bool may_be_unbound = true;
  static zv_pointer value(zv_scheme *sc, zv_pointer args) { return fx_lookup_g(sc, Place::at(args)); }
  static zv_pointer symbol(zv_pointer args) { return Place::at(args); }
};
template <class Place> struct O { /* searched from the enclosing let */
  static constexpr bool may_be_unbound = true;
  static zv_pointer value(zv_scheme *sc, zv_pointer args) { return fx_lookup_o(sc, Place::at(args)); }
  static zv_pointer symbol(zv_pointer args) { return Place::at(args); }
};
template <class Place> struct C { /* a constant, or a quoted datum cached without its quote */
  static constexpr bool may_be_unbound = false;
  static zv_pointer value(zv_scheme *, zv_pointer args) { return Place::at(args); }
  static zv_pointer symbol(zv_pointer) { return nullptr; }
};
template <int N> struct Slot { /* slot N of the current let: t, u, v */
  static constexpr bool may_be_unbound = false;
  static zv_pointer value(zv_scheme *sc, zv_pointer) { return fx_slot_value(sc, N); }
  static zv_pointer symbol(zv_pointer) { return nullptr; }
};
template <int N> struct OuterSlot { /* slot N of the enclosing let: T, U, V */
  static constexpr bool may_be_unbound = false;
  static zv_pointer value(zv_scheme *sc, zv_pointer) { return fx_outer_slot_value(sc, N); }
  static zv_pointer symbol(zv_pointer) { return nullptr; }
};

using s1 = S<AtCar>;
using t_ = Slot<1>;
using u_ = Slot<2>;
using v_ = Slot<3>;

/* ---- a variable found unbound ----
 * Off the fast path: every operand is read again in argument order, each
 * unbound one through the unbound-variable handling, which may run Scheme
 * code; the call is recorded as the current form first, so an error names
 * it as the general path's would. Values read so far wait in a protection
 * frame meanwhile, and the list is filled only after the last read. */

template <class A> [[gnu::cold, gnu::noinline]] zv_pointer checked_value(zv_scheme *sc, zv_pointer args) {
  zv_pointer v = A::value(sc, args);
  return (A::may_be_unbound && !v) ? unbound_variable(sc, A::symbol(args)) : v;
}

template <class A> [[gnu::cold, gnu::noinline]] zv_pointer call_1_unbound(zv_scheme *sc, zv_pointer expr) {
  set_current_code(sc, expr);
  set_car(sc->t1_1, checked_value<A>(sc, cdr(expr)));
  return fx_c_entry(expr)(sc, sc->t1_1);
}

template <class A, class B> [[gnu::cold, gnu::noinline]] zv_pointer call_2_unbound(zv_scheme *sc, zv_pointer expr) {
  set_current_code(sc, expr);
  zv_pointer args = cdr(expr);
  zv_pointer a = checked_value<A>(sc, args);
  gc_protect_via_stack(sc, a);
  zv_pointer b = checked_value<B>(sc, args);
  gc_unprotect_via_stack(sc);
  set_car(sc->t2_1, a);
  set_car(sc->t2_2, b);
  return fx_c_entry(expr)(sc, sc->t2_1);
}

template <class A, class B, class D>
[[gnu::cold, gnu::noinline]] zv_pointer call_3_unbound(zv_scheme *sc, zv_pointer expr) {
  set_current_code(sc, expr);
  zv_pointer args = cdr(expr);
  zv_pointer a = checked_value<A>(sc, args);
  push_stack(sc, OP_GC_PROTECT, a, sc->nil); /* a in the frame's args word, b later in its code word */
  zv_pointer b = checked_value<B>(sc, args);
  sc->stack_end[-FRAME_WORDS] = b;
  zv_pointer c = checked_value<D>(sc, args);
  sc->stack_end -= FRAME_WORDS;
  set_car(sc->t3_1, a);
  set_car(sc->t3_2, b);
  set_car(sc->t3_3, c);
  return fx_c_entry(expr)(sc, sc->t3_1);
}

/* ---- the shapes ---- */

template <class A> inline zv_pointer call_1(zv_scheme *sc, zv_pointer expr) {
  zv_pointer a = A::value(sc, cdr(expr));
  if (A::may_be_unbound && !a) [[unlikely]]
    return call_1_unbound<A>(sc, expr);
  set_car(sc->t1_1, a);
  return fx_c_entry(expr)(sc, sc->t1_1);
}

template <class A, class B> inline zv_pointer call_2(zv_scheme *sc, zv_pointer expr) {
  zv_pointer args = cdr(expr);
  zv_pointer a = A::value(sc, args), b = B::value(sc, args);
  if ((A::may_be_unbound && !a) || (B::may_be_unbound && !b)) [[unlikely]]
    return call_2_unbound<A, B>(sc, expr);
  set_car(sc->t2_1, a);
  set_car(sc->t2_2, b);
  return fx_c_entry(expr)(sc, sc->t2_1);
}

template <class A, class B, class D> inline zv_pointer call_3(zv_scheme *sc, zv_pointer expr) {
  zv_pointer args = cdr(expr);
  zv_pointer a = A::value(sc, args), b = B::value(sc, args), c = D::value(sc, args);
  if ((A::may_be_unbound && !a) || (B::may_be_unbound && !b) || (D::may_be_unbound && !c)) [[unlikely]]
    return call_3_unbound<A, B, D>(sc, expr);
  set_car(sc->t3_1, a);
  set_car(sc->t3_2, b);
  set_car(sc->t3_3, c);
  return fx_c_entry(expr)(sc, sc->t3_1);
}

} // namespace

/* ---- any number of constants: the code's own argument list is the list of values ---- */

/* A callee that hands its argument list back (list-values) gets a copy, so
 * that no caller can change the code through the value. */
zv_pointer fx_c_nc(zv_scheme *sc, zv_pointer expr) {
  zv_pointer args = cdr(expr), v = fx_c_entry(expr)(sc, args);
  return (v == args) ? copy_proper_list(sc, args) : v;
}

/* ---- one argument ---- */

zv_pointer fx_c_s(zv_scheme *sc, zv_pointer expr) { return call_1<s1>(sc, expr); }
zv_pointer fx_c_g(zv_scheme *sc, zv_pointer expr) { return call_1<G<AtCar>>(sc, expr); }
zv_pointer fx_c_o(zv_scheme *sc, zv_pointer expr) { return call_1<O<AtCar>>(sc, expr); }
zv_pointer fx_c_t(zv_scheme *sc, zv_pointer expr) { return call_1<t_>(sc, expr); }
zv_pointer fx_c_u(zv_scheme *sc, zv_pointer expr) { return call_1<u_>(sc, expr); }
zv_pointer fx_c_v(zv_scheme *sc, zv_pointer expr) { return call_1<v_>(sc, expr); }
zv_pointer fx_c_T(zv_scheme *sc, zv_pointer expr) { return call_1<OuterSlot<1>>(sc, expr); }
zv_pointer fx_c_V(zv_scheme *sc, zv_pointer expr) { return call_1<OuterSlot<3>>(sc, expr); }

/* ---- two arguments: the second cached in opt2, a leading constant in opt1 ---- */

zv_pointer fx_c_ss(zv_scheme *sc, zv_pointer expr) { return call_2<s1, S<AtOpt2>>(sc, expr); }
zv_pointer fx_c_sc(zv_scheme *sc, zv_pointer expr) { return call_2<s1, C<AtOpt2>>(sc, expr); }
zv_pointer fx_c_cs(zv_scheme *sc, zv_pointer expr) { return call_2<C<AtOpt1>, S<AtOpt2>>(sc, expr); }
zv_pointer fx_c_cq(zv_scheme *sc, zv_pointer expr) { return call_2<C<AtCar>, C<AtOpt2>>(sc, expr); }
zv_pointer fx_c_tc(zv_scheme *sc, zv_pointer expr) { return call_2<t_, C<AtOpt2>>(sc, expr); }
zv_pointer fx_c_uc(zv_scheme *sc, zv_pointer expr) { return call_2<u_, C<AtOpt2>>(sc, expr); }
zv_pointer fx_c_vc(zv_scheme *sc, zv_pointer expr) { return call_2<v_, C<AtOpt2>>(sc, expr); }
zv_pointer fx_c_oc(zv_scheme *sc, zv_pointer expr) { return call_2<O<AtCar>, C<AtOpt2>>(sc, expr); }
zv_pointer fx_c_ct(zv_scheme *sc, zv_pointer expr) { return call_2<C<AtOpt1>, t_>(sc, expr); }
zv_pointer fx_c_cu(zv_scheme *sc, zv_pointer expr) { return call_2<C<AtOpt1>, u_>(sc, expr); }
zv_pointer fx_c_tu(zv_scheme *sc, zv_pointer expr) { return call_2<t_, u_>(sc, expr); }
zv_pointer fx_c_ts(zv_scheme *sc, zv_pointer expr) { return call_2<t_, S<AtOpt2>>(sc, expr); }
zv_pointer fx_c_st(zv_scheme *sc, zv_pointer expr) { return call_2<s1, t_>(sc, expr); }
zv_pointer fx_c_uv(zv_scheme *sc, zv_pointer expr) { return call_2<u_, v_>(sc, expr); }
zv_pointer fx_c_tU(zv_scheme *sc, zv_pointer expr) { return call_2<t_, OuterSlot<2>>(sc, expr); }

/* ---- three arguments: the second cached in opt1, the third in opt2 (ccs and csc differ) ---- */

zv_pointer fx_c_sss(zv_scheme *sc, zv_pointer expr) { return call_3<s1, S<AtOpt1>, S<AtOpt2>>(sc, expr); }
zv_pointer fx_c_scs(zv_scheme *sc, zv_pointer expr) { return call_3<s1, C<AtOpt1>, S<AtOpt2>>(sc, expr); }
zv_pointer fx_c_ssc(zv_scheme *sc, zv_pointer expr) { return call_3<s1, S<AtOpt1>, C<AtOpt2>>(sc, expr); }
zv_pointer fx_c_scc(zv_scheme *sc, zv_pointer expr) { return call_3<s1, C<AtOpt1>, C<AtOpt2>>(sc, expr); }
zv_pointer fx_c_csc(zv_scheme *sc, zv_pointer expr) { return call_3<C<AtOpt3>, S<AtOpt1>, C<AtOpt2>>(sc, expr); }
zv_pointer fx_c_ccs(zv_scheme *sc, zv_pointer expr) { return call_3<C<AtCar>, C<AtOpt2>, S<AtOpt1>>(sc, expr); }
zv_pointer fx_c_css(zv_scheme *sc, zv_pointer expr) { return call_3<C<AtCar>, S<AtOpt1>, S<AtOpt2>>(sc, expr); }
zv_pointer fx_c_tcs(zv_scheme *sc, zv_pointer expr) { return call_3<t_, C<AtOpt1>, S<AtOpt2>>(sc, expr); }
zv_pointer fx_c_tuc(zv_scheme *sc, zv_pointer expr) { return call_3<t_, u_, C<AtOpt2>>(sc, expr); }
zv_pointer fx_c_ctv(zv_scheme *sc, zv_pointer expr) { return call_3<C<AtCar>, t_, v_>(sc, expr); }
zv_pointer fx_c_tuv(zv_scheme *sc, zv_pointer expr) { return call_3<t_, u_, v_>(sc, expr); }
zv_pointer fx_c_tus(zv_scheme *sc, zv_pointer expr) { return call_3<t_, u_, S<AtOpt2>>(sc, expr); }
zv_pointer fx_c_sts(zv_scheme *sc, zv_pointer expr) { return call_3<s1, t_, S<AtOpt2>>(sc, expr); }
