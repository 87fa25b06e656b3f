/* fx evaluators of a safe C call one of whose arguments is itself a safe C
 * call on variables and constants: (f (g ...) ...), the inner call first,
 * and (f x (g ...)), the inner call second. The inner call runs, then the
 * outer one, both through reused argument lists (or through typed
 * implementations cached in the code), with no evaluator frame and no
 * argument list consed.
 *
 * Places, for an expression E = (f a1 a2 ...): A1 = cdr(E) is the first
 * argument pair, A2 = cdr(A1); G is the inner call, G1 = cdr(G) its first
 * argument pair, G2 = cdr(G1). opt2 of E and of G hold f's and g's generic
 * entries; opt1/opt2/opt3 of A1 and E cache operands and typed
 * implementations as each member says.
 *
 * What survives what:
 * - A reused list is filled only once every operand of its call is known,
 *   and a call's result is kept only until the next call is made.
 * - Reads of variables neither allocate nor run code, except when a
 *   variable is unbound: then (off the fast path) the read goes to the
 *   unbound-variable handling, which may run Scheme code that uses the
 *   same lists and collects, so every value read or computed before waits
 *   in a protection frame, and the form recorded for the error message is
 *   the inner call for g's operands and the whole call for f's.
 * - In (f x (g ...)) x is read first, as the general path reads it, and
 *   waits in a protection frame while g runs (g may run Scheme code that
 *   rebinds x's variable, or collect). */
#include "core/protect.h"
#include "core/scratch.h"
#include "data/arith.h"
#include "data/float_order.h"
#include "data/numbers.h"
#include "optimizer/typed_impls.h"
#include "optimizer/fx/fx_evaluators.h"

namespace {

/* ---- protection frames that test for room first ---- */


/* ---- places: where an operand, the inner call or an implementation is ---- */

struct E_opt3 {
  static zv_pointer at(zv_pointer e) { return opt3(e); }
};
struct A1_car {
  static zv_pointer at(zv_pointer e) { return cadr(e); }
};
struct A1_opt1 {
  static zv_pointer at(zv_pointer e) { return opt1(cdr(e)); }
};
struct A1_opt2 {
  static zv_pointer at(zv_pointer e) { return opt2(cdr(e)); }
};
struct A1_opt3 {
  static zv_pointer at(zv_pointer e) { return opt3(cdr(e)); }
};
struct A2_car {
  static zv_pointer at(zv_pointer e) { return caddr(e); }
};
/* opt3 of E holding the inner call's first argument pair: its car and its opt2 */
struct E3_car {
  static zv_pointer at(zv_pointer e) { return car(opt3(e)); }
};
struct E3_opt2 {
  static zv_pointer at(zv_pointer e) { return opt2(opt3(e)); }
};
/* the inner call: first argument, second argument, or cached in opt3 of E */
using GFirst = A1_car;
using GLater = A2_car;
using GOpt3 = E_opt3;
template <class Gp> struct G1_car {
  static zv_pointer at(zv_pointer e) { return cadr(Gp::at(e)); }
};
template <class Gp> struct G1_opt1 {
  static zv_pointer at(zv_pointer e) { return opt1(cdr(Gp::at(e))); }
};
template <class Gp> struct G1_opt2 {
  static zv_pointer at(zv_pointer e) { return opt2(cdr(Gp::at(e))); }
};
template <class Gp> struct G2_car {
  static zv_pointer at(zv_pointer e) { return caddr(Gp::at(e)); }
};

template <class T, class P> inline T impl_at(zv_pointer e) { return reinterpret_cast<T>(P::at(e)); }

/* ---- how an operand is read ----
 * value(sc, e) is null only for an unbound variable; symbol(e) names it. */

template <class P> struct S { /* searched from the current let */
  static constexpr bool may_be_unbound = true, is_constant = false;
  static zv_pointer value(zv_scheme *sc, zv_pointer e) { return fx_lookup_s(sc, P::at(e)); }
  static zv_pointer symbol(zv_pointer e) { return P::at(e); }
};
template <class P> struct O { /* searched from the enclosing let */
  static constexpr bool may_be_unbound = true, is_constant = false;
  static zv_pointer value(zv_scheme *sc, zv_pointer e) { return fx_lookup_o(sc, P::at(e)); }
  static zv_pointer symbol(zv_pointer e) { return P::at(e); }
};
template <class P> struct C { /* a constant of the code */
  static constexpr bool may_be_unbound = false, is_constant = true;
  static zv_pointer value(zv_scheme *, zv_pointer e) { return P::at(e); }
  static zv_pointer symbol(zv_pointer) { return nullptr; }
};
template <int N> struct Slot { /* slot N of the current let */
  static constexpr bool may_be_unbound = false, is_constant = false;
  static zv_pointer value(zv_scheme *sc, zv_pointer) { return fx_slot_value(sc, N); }
  static zv_pointer symbol(zv_pointer) { return nullptr; }
};
using t_ = Slot<1>;
using u_ = Slot<2>;
using v_ = Slot<3>;

template <class A> inline bool unbound(zv_pointer v) { return A::may_be_unbound && !v; }

/* The operand's value, an unbound variable's through the unbound-variable handling. */
template <class A> [[gnu::noinline]] zv_pointer checked(zv_scheme *sc, zv_pointer e) {
  zv_pointer v = A::value(sc, e);
  return unbound<A>(v) ? unbound_variable(sc, A::symbol(e)) : v;
}

/* ---- the inner call through g's generic entry ----
 * Inner<Gp, Xs...>::call(sc, e): g's result, g being the call at Gp and Xs
 * its operands in argument order. */

template <class Gp, class... Xs> struct Inner;

template <class Gp> struct Inner<Gp> { /* constants only: the code's own list */
  static zv_pointer call(zv_scheme *sc, zv_pointer e) {
    zv_pointer g = Gp::at(e);
    return fx_c_entry(g)(sc, cdr(g));
  }
};

template <class Gp, class A> struct Inner<Gp, A> {
  [[gnu::cold, gnu::noinline]] static zv_pointer slow(zv_scheme *sc, zv_pointer e) {
    set_current_code(sc, Gp::at(e));
    set_car(sc->t1_1, checked<A>(sc, e));
    return fx_c_entry(Gp::at(e))(sc, sc->t1_1);
  }
  static zv_pointer call(zv_scheme *sc, zv_pointer e) {
    zv_pointer a = A::value(sc, e);
    if (unbound<A>(a)) [[unlikely]]
      return slow(sc, e);
    set_car(sc->t1_1, a);
    return fx_c_entry(Gp::at(e))(sc, sc->t1_1);
  }
};

template <class Gp, class A, class B> struct Inner<Gp, A, B> {
  [[gnu::cold, gnu::noinline]] static zv_pointer slow(zv_scheme *sc, zv_pointer e) {
    set_current_code(sc, Gp::at(e));
    gc_hold(sc, checked<A>(sc, e));
    zv_pointer b = checked<B>(sc, e);
    set_car(sc->t2_1, gc_release(sc));
    set_car(sc->t2_2, b);
    return fx_c_entry(Gp::at(e))(sc, sc->t2_1);
  }
  static zv_pointer call(zv_scheme *sc, zv_pointer e) {
    zv_pointer a = A::value(sc, e), b = B::value(sc, e);
    if (unbound<A>(a) || unbound<B>(b)) [[unlikely]]
      return slow(sc, e);
    set_car(sc->t2_1, a);
    set_car(sc->t2_2, b);
    return fx_c_entry(Gp::at(e))(sc, sc->t2_1);
  }
};

/* ---- the inner call through g's typed implementation (at Ip) ---- */

template <class Ip, class A> struct TypedInner1 {
  [[gnu::cold, gnu::noinline]] static zv_pointer slow(zv_scheme *sc, zv_pointer e, zv_pointer g) {
    set_current_code(sc, g);
    return impl_at<zv_p_p_t, Ip>(e)(sc, checked<A>(sc, e));
  }
  template <class Gp> static zv_pointer call(zv_scheme *sc, zv_pointer e) {
    zv_pointer a = A::value(sc, e);
    if (unbound<A>(a)) [[unlikely]]
      return slow(sc, e, Gp::at(e));
    return impl_at<zv_p_p_t, Ip>(e)(sc, a);
  }
};

/* K: zv_p_pp_t, or zv_p_pi_t with B an integer constant */
template <class K, class Ip, class A, class B> struct TypedInner2 {
  static zv_pointer apply(zv_scheme *sc, zv_pointer e, zv_pointer a, zv_pointer b) {
    if constexpr (std::is_same_v<K, zv_p_pi_t>)
      return impl_at<K, Ip>(e)(sc, a, integer(b));
    else
      return impl_at<K, Ip>(e)(sc, a, b);
  }
  [[gnu::cold, gnu::noinline]] static zv_pointer slow(zv_scheme *sc, zv_pointer e, zv_pointer g) {
    set_current_code(sc, g);
    gc_hold(sc, checked<A>(sc, e));
    zv_pointer b = checked<B>(sc, e);
    return apply(sc, e, gc_release(sc), b);
  }
  template <class Gp> static zv_pointer call(zv_scheme *sc, zv_pointer e) {
    zv_pointer a = A::value(sc, e), b = B::value(sc, e);
    if (unbound<A>(a) || unbound<B>(b)) [[unlikely]]
      return slow(sc, e, Gp::at(e));
    return apply(sc, e, a, b);
  }
};

/* ---- the outer call, its first argument being the inner call's result r ----
 * Out<Ys...>::call(sc, e, r): f's generic entry on r and the operands Ys,
 * which are read only now, after the inner call has returned. */

template <class... Ys> struct Out;

template <> struct Out<> {
  static zv_pointer call(zv_scheme *sc, zv_pointer e, zv_pointer r) {
    set_car(sc->t1_1, r);
    return fx_c_entry(e)(sc, sc->t1_1);
  }
};

template <class B> struct Out<B> {
  [[gnu::cold, gnu::noinline]] static zv_pointer slow(zv_scheme *sc, zv_pointer e, zv_pointer r) {
    set_current_code(sc, e);
    gc_hold(sc, r);
    zv_pointer b = checked<B>(sc, e);
    set_car(sc->t2_1, gc_release(sc));
    set_car(sc->t2_2, b);
    return fx_c_entry(e)(sc, sc->t2_1);
  }
  static zv_pointer call(zv_scheme *sc, zv_pointer e, zv_pointer r) {
    zv_pointer b = B::value(sc, e);
    if (unbound<B>(b)) [[unlikely]]
      return slow(sc, e, r);
    set_car(sc->t2_1, r);
    set_car(sc->t2_2, b);
    return fx_c_entry(e)(sc, sc->t2_1);
  }
};

template <class B, class D> struct Out<B, D> {
  [[gnu::cold, gnu::noinline]] static zv_pointer slow(zv_scheme *sc, zv_pointer e, zv_pointer r) {
    set_current_code(sc, e);
    check_stack_size(sc);
    push_stack(sc, OP_GC_PROTECT, r, sc->nil); /* r in the args word, b later in the code word */
    sc->stack_end[-FRAME_WORDS] = checked<B>(sc, e);
    zv_pointer d = checked<D>(sc, e);
    zv_pointer b = sc->stack_end[-FRAME_WORDS];
    set_car(sc->t3_1, gc_release(sc));
    set_car(sc->t3_2, b);
    set_car(sc->t3_3, d);
    return fx_c_entry(e)(sc, sc->t3_1);
  }
  static zv_pointer call(zv_scheme *sc, zv_pointer e, zv_pointer r) {
    zv_pointer b = B::value(sc, e), d = D::value(sc, e);
    if (unbound<B>(b) || unbound<D>(d)) [[unlikely]]
      return slow(sc, e, r);
    set_car(sc->t3_1, r);
    set_car(sc->t3_2, b);
    set_car(sc->t3_3, d);
    return fx_c_entry(e)(sc, sc->t3_1);
  }
};

/* f through its typed implementation at Ip: on r alone (p_p), or on r and B (p_pp). */
template <class Ip> struct TypedOut1 {
  static zv_pointer call(zv_scheme *sc, zv_pointer e, zv_pointer r) { return impl_at<zv_p_p_t, Ip>(e)(sc, r); }
};
template <class Ip, class B> struct TypedOut2 {
  [[gnu::cold, gnu::noinline]] static zv_pointer slow(zv_scheme *sc, zv_pointer e, zv_pointer r) {
    set_current_code(sc, e);
    gc_hold(sc, r);
    zv_pointer b = checked<B>(sc, e);
    return impl_at<zv_p_pp_t, Ip>(e)(sc, gc_release(sc), b);
  }
  static zv_pointer call(zv_scheme *sc, zv_pointer e, zv_pointer r) {
    zv_pointer b = B::value(sc, e);
    if (unbound<B>(b)) [[unlikely]]
      return slow(sc, e, r);
    return impl_at<zv_p_pp_t, Ip>(e)(sc, r, b);
  }
};

/* (f (g ...) ...): In computes g's result, Outer calls f. */
template <class In, class Outer> inline zv_pointer first(zv_scheme *sc, zv_pointer e) {
  return Outer::call(sc, e, In::call(sc, e));
}
template <class Gp, class TIn, class Outer> inline zv_pointer first_typed(zv_scheme *sc, zv_pointer e) {
  return Outer::call(sc, e, TIn::template call<Gp>(sc, e));
}

/* ---- (f x (g ...)): x first, then g, then f ---- */

/* x's value; an unbound variable's through the unbound-variable handling,
 * the whole call recorded as the form that reads it. */
template <class X> inline zv_pointer first_operand(zv_scheme *sc, zv_pointer e) {
  zv_pointer a = X::value(sc, e);
  if (unbound<X>(a)) [[unlikely]] {
    set_current_code(sc, e);
    a = unbound_variable(sc, X::symbol(e));
  }
  return a;
}

/* g's result and x's value, x having waited in a protection frame while g
 * ran (a constant of the code needs none). */
template <class X, class G> inline zv_pointer later_inner(zv_scheme *sc, zv_pointer e, zv_pointer *a) {
  zv_pointer x = first_operand<X>(sc, e);
  if constexpr (X::is_constant) {
    *a = x;
    return G::call(sc, e);
  } else {
    gc_hold(sc, x);
    zv_pointer r = G::call(sc, e);
    *a = gc_release(sc);
    return r;
  }
}

/* f through its generic entry on (x r). */
template <class X, class In> inline zv_pointer later(zv_scheme *sc, zv_pointer e) {
  zv_pointer a;
  zv_pointer r = later_inner<X, In>(sc, e, &a);
  set_car(sc->t2_1, a);
  set_car(sc->t2_2, r);
  return fx_c_entry(e)(sc, sc->t2_1);
}

/* Adapts a typed inner call to later_inner: the inner call is the second argument. */
template <class TIn> struct AtLater {
  static zv_pointer call(zv_scheme *sc, zv_pointer e) { return TIn::template call<GLater>(sc, e); }
};

/* f's p_pp implementation in opt2 of A1 on x and g's result through TIn. */
template <class X, class TIn> inline zv_pointer later_typed(zv_scheme *sc, zv_pointer e) {
  zv_pointer a;
  zv_pointer r = later_inner<X, AtLater<TIn>>(sc, e, &a);
  return impl_at<zv_p_pp_t, A1_opt2>(e)(sc, a, r);
}

/* g's operands that the typed members find in fields */
using sE3 = S<E_opt3>;
using sA1o1 = S<A1_opt1>;

} // namespace

/* ==== the inner call first: (f (g ...) ...) ==== */

/* ---- generic ---- */

zv_pointer fx_c_opncq(zv_scheme *sc, zv_pointer e) { return first<Inner<GFirst>, Out<>>(sc, e); }
zv_pointer fx_c_opsq(zv_scheme *sc, zv_pointer e) { return first<Inner<GFirst, S<G1_car<GFirst>>>, Out<>>(sc, e); }
zv_pointer fx_c_optq(zv_scheme *sc, zv_pointer e) { return first<Inner<GFirst, t_>, Out<>>(sc, e); }
zv_pointer fx_c_opssq(zv_scheme *sc, zv_pointer e) {
  return first<Inner<GFirst, sE3, sA1o1>, Out<>>(sc, e);
}
zv_pointer fx_c_opstq(zv_scheme *sc, zv_pointer e) { return first<Inner<GFirst, sE3, t_>, Out<>>(sc, e); }
zv_pointer fx_c_optuq(zv_scheme *sc, zv_pointer e) { return first<Inner<GFirst, t_, u_>, Out<>>(sc, e); }
zv_pointer fx_c_opscq(zv_scheme *sc, zv_pointer e) {
  return first<Inner<GFirst, S<G1_car<GFirst>>, C<G1_opt2<GFirst>>>, Out<>>(sc, e);
}
zv_pointer fx_c_optcq(zv_scheme *sc, zv_pointer e) {
  return first<Inner<GFirst, t_, C<G1_opt2<GFirst>>>, Out<>>(sc, e);
}
zv_pointer fx_c_opcsq(zv_scheme *sc, zv_pointer e) {
  return first<Inner<GFirst, C<G1_opt1<GFirst>>, S<G2_car<GFirst>>>, Out<>>(sc, e);
}
zv_pointer fx_c_opsq_s(zv_scheme *sc, zv_pointer e) {
  return first<Inner<GFirst, S<G1_car<GFirst>>>, Out<S<E_opt3>>>(sc, e);
}
zv_pointer fx_c_optq_s(zv_scheme *sc, zv_pointer e) { return first<Inner<GFirst, t_>, Out<S<E_opt3>>>(sc, e); }
zv_pointer fx_c_opuq_t(zv_scheme *sc, zv_pointer e) { return first<Inner<GFirst, u_>, Out<t_>>(sc, e); }
zv_pointer fx_c_opssq_s(zv_scheme *sc, zv_pointer e) {
  return first<Inner<GFirst, S<G1_car<GFirst>>, S<G1_opt2<GFirst>>>, Out<S<A2_car>>>(sc, e);
}
zv_pointer fx_c_opcsq_s(zv_scheme *sc, zv_pointer e) {
  return first<Inner<GFirst, C<G1_opt1<GFirst>>, S<G2_car<GFirst>>>, Out<S<A2_car>>>(sc, e);
}
zv_pointer fx_c_opsq_c(zv_scheme *sc, zv_pointer e) {
  return first<Inner<GFirst, S<A1_opt1>>, Out<C<A1_opt2>>>(sc, e);
}
zv_pointer fx_c_optq_c(zv_scheme *sc, zv_pointer e) { return first<Inner<GFirst, t_>, Out<C<A1_opt2>>>(sc, e); }
zv_pointer fx_c_opssq_c(zv_scheme *sc, zv_pointer e) {
  return first<Inner<GFirst, S<G1_car<GFirst>>, S<G1_opt2<GFirst>>>, Out<C<A1_opt3>>>(sc, e);
}
zv_pointer fx_c_opstq_c(zv_scheme *sc, zv_pointer e) {
  return first<Inner<GFirst, S<G1_car<GFirst>>, t_>, Out<C<A1_opt3>>>(sc, e);
}
zv_pointer fx_c_opscq_c(zv_scheme *sc, zv_pointer e) {
  return first<Inner<GFirst, S<G1_car<GFirst>>, C<G1_opt2<GFirst>>>, Out<C<A2_car>>>(sc, e);
}
zv_pointer fx_c_opcsq_c(zv_scheme *sc, zv_pointer e) {
  return first<Inner<GFirst, C<G1_opt1<GFirst>>, S<G2_car<GFirst>>>, Out<C<A2_car>>>(sc, e);
}
zv_pointer fx_c_opsq_cs(zv_scheme *sc, zv_pointer e) {
  return first<Inner<GFirst, S<A1_opt3>>, Out<C<A1_opt1>, S<A1_opt2>>>(sc, e);
}
zv_pointer fx_c_optq_cu(zv_scheme *sc, zv_pointer e) {
  return first<Inner<GFirst, t_>, Out<C<A1_opt1>, u_>>(sc, e);
}

/* ---- not and type predicates, inline ---- */

namespace {
template <class In> inline zv_pointer not_of(zv_scheme *sc, zv_pointer e) {
  return (In::call(sc, e) == sc->F) ? sc->T : sc->F;
}
/* the type code is compared with the one cached in A1; an open value that
 * fails it is asked through the predicate's own generic entry, as the
 * general path asks it */
template <class In> inline zv_pointer is_type_of(zv_scheme *sc, zv_pointer e) {
  zv_pointer r = In::call(sc, e);
  if (uint8_t(type(r)) == cdr(e)->object.cons.o3.opt_type) return sc->T;
  if (has_active_methods(sc, r)) [[unlikely]]
    return fx_c_entry(e)(sc, set_plist_1(sc, r));
  return sc->F;
}
} // namespace

zv_pointer fx_not_opsq(zv_scheme *sc, zv_pointer e) { return not_of<Inner<GFirst, S<G1_car<GFirst>>>>(sc, e); }
zv_pointer fx_not_optq(zv_scheme *sc, zv_pointer e) { return not_of<Inner<GFirst, t_>>(sc, e); }
zv_pointer fx_not_opssq(zv_scheme *sc, zv_pointer e) {
  return not_of<Inner<GFirst, S<G1_car<GFirst>>, S<G1_opt2<GFirst>>>>(sc, e);
}
zv_pointer fx_not_oputq(zv_scheme *sc, zv_pointer e) { return not_of<Inner<GFirst, u_, t_>>(sc, e); }
zv_pointer fx_not_opscq(zv_scheme *sc, zv_pointer e) {
  return not_of<Inner<GFirst, S<G1_car<GFirst>>, C<G1_opt2<GFirst>>>>(sc, e);
}
zv_pointer fx_is_type_opsq(zv_scheme *sc, zv_pointer e) { return is_type_of<Inner<GFirst, S<A1_opt2>>>(sc, e); }
zv_pointer fx_is_type_optq(zv_scheme *sc, zv_pointer e) { return is_type_of<Inner<GFirst, t_>>(sc, e); }

/* ---- typed: g's implementation in opt3 of A1, f's in opt2 of A1 (or opt3 of E) ---- */

zv_pointer fx_c_optq_direct(zv_scheme *sc, zv_pointer e) {
  return first_typed<GFirst, TypedInner1<A1_opt3, t_>, TypedOut1<A1_opt2>>(sc, e);
}
zv_pointer fx_c_opssq_direct(zv_scheme *sc, zv_pointer e) {
  return first_typed<GFirst, TypedInner2<zv_p_pp_t, A1_opt3, sE3, sA1o1>, TypedOut1<A1_opt2>>(sc, e);
}
zv_pointer fx_c_opstq_direct(zv_scheme *sc, zv_pointer e) {
  return first_typed<GFirst, TypedInner2<zv_p_pp_t, A1_opt3, sE3, t_>, TypedOut1<A1_opt2>>(sc, e);
}
zv_pointer fx_c_optuq_direct(zv_scheme *sc, zv_pointer e) {
  return first_typed<GFirst, TypedInner2<zv_p_pp_t, A1_opt3, t_, u_>, TypedOut1<A1_opt2>>(sc, e);
}
zv_pointer fx_c_opsq_s_direct(zv_scheme *sc, zv_pointer e) {
  return first_typed<GFirst, TypedInner1<A1_opt3, sA1o1>, TypedOut2<A1_opt2, S<E_opt3>>>(sc, e);
}
zv_pointer fx_c_optq_s_direct(zv_scheme *sc, zv_pointer e) {
  return first_typed<GFirst, TypedInner1<A1_opt3, t_>, TypedOut2<A1_opt2, S<E_opt3>>>(sc, e);
}
zv_pointer fx_c_opuq_t_direct(zv_scheme *sc, zv_pointer e) {
  return first_typed<GFirst, TypedInner1<A1_opt3, u_>, TypedOut2<A1_opt2, t_>>(sc, e);
}
zv_pointer fx_c_opssq_s_direct(zv_scheme *sc, zv_pointer e) {
  return first_typed<GFirst, TypedInner2<zv_p_pp_t, A1_opt3, S<E3_car>, S<E3_opt2>>,
                     TypedOut2<A1_opt2, S<A2_car>>>(sc, e);
}
zv_pointer fx_c_optq_c_direct(zv_scheme *sc, zv_pointer e) {
  return first_typed<GFirst, TypedInner1<A1_opt3, t_>, TypedOut2<E_opt3, C<A1_opt2>>>(sc, e);
}

/* (f (g t) i): g's integer result goes to f's p_ii implementation without a cell. */
zv_pointer fx_c_optq_i_direct(zv_scheme *sc, zv_pointer e) {
  zv_int r = impl_at<zv_i_7p_t, A1_opt3>(e)(sc, fx_slot_value(sc, 1));
  return impl_at<zv_p_ii_t, E_opt3>(e)(sc, r, integer(opt2(cdr(e))));
}

/* (f (g s t) c): g through its generic entry on plist_2, f through its p_pp implementation. */
zv_pointer fx_c_opstq_c_direct(zv_scheme *sc, zv_pointer e) {
  zv_pointer a = S<G1_car<GFirst>>::value(sc, e);
  zv_pointer r = a ? fx_c_entry(cadr(e))(sc, set_plist_2(sc, a, fx_slot_value(sc, 1)))
                   : Inner<GFirst, S<G1_car<GFirst>>, t_>::slow(sc, e); /* unbound s: as the generic form */
  return impl_at<zv_p_pp_t, E_opt3>(e)(sc, r, opt3(cdr(e)));
}

/* ==== a nested call in the second position: (f x (g ...)) ==== */

/* ---- generic ---- */

zv_pointer fx_c_s_opsq(zv_scheme *sc, zv_pointer e) { return later<S<A1_car>, Inner<GLater, S<G1_car<GLater>>>>(sc, e); }
zv_pointer fx_c_c_opsq(zv_scheme *sc, zv_pointer e) { return later<C<A1_car>, Inner<GOpt3, S<G1_car<GOpt3>>>>(sc, e); }
zv_pointer fx_c_s_opssq(zv_scheme *sc, zv_pointer e) {
  return later<S<A1_car>, Inner<GLater, S<G1_car<GLater>>, S<G1_opt2<GLater>>>>(sc, e);
}
zv_pointer fx_c_c_opssq(zv_scheme *sc, zv_pointer e) {
  return later<C<A1_car>, Inner<GLater, S<G1_car<GLater>>, S<G1_opt2<GLater>>>>(sc, e);
}
zv_pointer fx_c_s_opscq(zv_scheme *sc, zv_pointer e) {
  return later<S<A1_car>, Inner<GLater, S<G1_car<GLater>>, C<G1_opt2<GLater>>>>(sc, e);
}
zv_pointer fx_c_c_opscq(zv_scheme *sc, zv_pointer e) {
  return later<C<A1_car>, Inner<GLater, S<G1_car<GLater>>, C<G1_opt2<GLater>>>>(sc, e);
}
zv_pointer fx_c_s_opcsq(zv_scheme *sc, zv_pointer e) {
  return later<S<A1_car>, Inner<GLater, C<G1_opt1<GLater>>, S<G2_car<GLater>>>>(sc, e);
}
zv_pointer fx_c_u_optcq(zv_scheme *sc, zv_pointer e) {
  return later<u_, Inner<GLater, t_, C<G1_opt2<GLater>>>>(sc, e);
}

/* ---- typed: g's implementation in opt3 of A1, f's p_pp in opt2 of A1 ---- */

zv_pointer fx_c_s_opsq_direct(zv_scheme *sc, zv_pointer e) {
  return later_typed<S<A1_car>, TypedInner1<A1_opt3, sA1o1>>(sc, e);
}
zv_pointer fx_c_c_opsq_direct(zv_scheme *sc, zv_pointer e) {
  return later_typed<C<A1_car>, TypedInner1<A1_opt3, sA1o1>>(sc, e);
}
zv_pointer fx_c_t_opsq_direct(zv_scheme *sc, zv_pointer e) {
  return later_typed<t_, TypedInner1<A1_opt3, sA1o1>>(sc, e);
}
zv_pointer fx_c_t_opuq_direct(zv_scheme *sc, zv_pointer e) { return later_typed<t_, TypedInner1<A1_opt3, u_>>(sc, e); }
zv_pointer fx_c_u_opvq_direct(zv_scheme *sc, zv_pointer e) { return later_typed<u_, TypedInner1<A1_opt3, v_>>(sc, e); }
zv_pointer fx_c_s_opssq_direct(zv_scheme *sc, zv_pointer e) {
  return later_typed<S<A1_car>, TypedInner2<zv_p_pp_t, A1_opt3, S<E3_car>, S<E3_opt2>>>(sc, e);
}
zv_pointer fx_c_s_opstq_direct(zv_scheme *sc, zv_pointer e) {
  return later_typed<S<A1_car>, TypedInner2<zv_p_pp_t, A1_opt3, S<E3_car>, t_>>(sc, e);
}
zv_pointer fx_c_t_opsuq_direct(zv_scheme *sc, zv_pointer e) {
  return later_typed<t_, TypedInner2<zv_p_pp_t, A1_opt3, S<E3_car>, u_>>(sc, e);
}
zv_pointer fx_c_c_opssq_direct(zv_scheme *sc, zv_pointer e) {
  return later_typed<C<A1_car>, TypedInner2<zv_p_pp_t, A1_opt3, sE3, sA1o1>>(sc, e);
}
zv_pointer fx_c_s_opscq_direct(zv_scheme *sc, zv_pointer e) {
  return later_typed<S<A1_car>, TypedInner2<zv_p_pp_t, A1_opt3, sE3, C<A1_opt1>>>(sc, e);
}
zv_pointer fx_c_t_opscq_direct(zv_scheme *sc, zv_pointer e) {
  return later_typed<t_, TypedInner2<zv_p_pp_t, A1_opt3, sE3, C<A1_opt1>>>(sc, e);
}
zv_pointer fx_c_t_opucq_direct(zv_scheme *sc, zv_pointer e) {
  return later_typed<t_, TypedInner2<zv_p_pp_t, A1_opt3, u_, C<A1_opt1>>>(sc, e);
}
zv_pointer fx_c_s_opsiq_direct(zv_scheme *sc, zv_pointer e) {
  return later_typed<S<A1_car>, TypedInner2<zv_p_pi_t, A1_opt3, sE3, C<A1_opt1>>>(sc, e);
}
zv_pointer fx_c_t_opoiq_direct(zv_scheme *sc, zv_pointer e) {
  return later_typed<t_, TypedInner2<zv_p_pi_t, A1_opt3, O<E_opt3>, C<A1_opt1>>>(sc, e);
}

namespace {
/* An integer, ratio or real as a double. */
inline zv_double as_double(zv_pointer x) {
  return (type(x) == T_REAL) ? real(x) : (type(x) == T_INTEGER) ? zv_double(integer(x)) : rational_to_double(x);
}
} // namespace

/* (f c (g s1 s2)) on doubles: g's d_pd implementation on s1's value and
 * s2's as a double, f's p_dd on c and that result. An s2 that is not a
 * real number, or an unbound variable, takes the generic form, so the
 * error is the one that g's own call raises. */
zv_pointer fx_c_nc_opssq_direct(zv_scheme *sc, zv_pointer e) {
  zv_pointer p = sE3::value(sc, e), y = sA1o1::value(sc, e);
  if (!p || !y || !is_small_real(y)) [[unlikely]]
    return fx_c_c_opssq(sc, e);
  zv_double dy = as_double(y);
  zv_double r = impl_at<zv_d_pd_t, A1_opt3>(e)(p, dy);
  zv_pointer c = cadr(e);
  zv_double dc = as_double(c); /* the selection's: an integer, ratio or real */
  return impl_at<zv_p_dd_t, A1_opt2>(e)(sc, dc, r);
}

/* (* c (* s1 s2)), c a real constant: c times the product of s1 and s2, in
 * that order, as the general path multiplies. */
zv_pointer fx_multiply_c_opssq(zv_scheme *sc, zv_pointer e) {
  zv_pointer x = sE3::value(sc, e), y = sA1o1::value(sc, e);
  if (!x || !y) [[unlikely]]
    return fx_c_c_opssq(sc, e);
  if (type(x) == T_REAL && type(y) == T_REAL) return make_real(sc, ordered_mul(real(cadr(e)), ordered_mul(real(x), real(y))));
  return multiply_p_pp(sc, cadr(e), multiply_p_pp(sc, x, y));
}
