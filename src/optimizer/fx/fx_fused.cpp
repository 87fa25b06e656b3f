/* fx evaluators of two-level shapes computed in one step: an outer built-in
 * on an inner vector-ref, arithmetic call, cons, car or cdr, every leaf a
 * variable or a constant. Each reads its operands in the general path's
 * order (the inner call's first, the outer call's later operand after the
 * inner result), computes the common operand types inline, and otherwise
 * calls the typed implementations or the call's generic entry in that same
 * order, so values, errors and the variable that an unbound-variable error
 * names are the general path's. A fast path rounds each real operation on
 * its own, in the order the general path does it: it never contracts a
 * product and a sum into one operation.
 *
 * Places, for E = (f a1 a2): a1 = cadr(E), a2 = caddr(E); an inner call
 * (g b1 b2) has its operands at cadr and caddr. A value that waits while a
 * later call may run code (a method, the unbound-variable handling) sits
 * in a protection frame. */
#include <type_traits>

#include "core/scratch.h"
#include "data/equal.h"
#include "data/lists.h"
#include "data/vectors.h"
#include "eval/builtin_bodies.h"
#include "optimizer/typed_impls.h"
#include "optimizer/fx/fx_inline.h"
#include "optimizer/fx/fx_inline_numeric.h"
#include "optimizer/fx/fx_inline_shapes.h"

using namespace fx_inline;

/* ==== a vector element inside a call, or a call inside vector-ref ==== */

namespace {
/* (f s (vector-ref v i)) */
template <class Op> inline zv_pointer s_vref(zv_scheme *sc, zv_pointer e) {
  zv_pointer s = var(sc, cadr(e), e);
  zv_pointer el = inner_vref(sc, caddr(e), &s);
  if constexpr (std::is_void_v<Op>)
    return entry2(sc, e, s, el);
  else
    return arith<Op>(sc, s, el);
}
/* (f (vector-ref v i) s) */
template <class Op> inline zv_pointer vref_s(zv_scheme *sc, zv_pointer e) {
  zv_pointer el = inner_vref(sc, cadr(e));
  zv_pointer s = var(sc, caddr(e), e, el);
  if constexpr (std::is_void_v<Op>)
    return entry2(sc, e, el, s);
  else
    return arith<Op>(sc, el, s);
}
} // namespace

zv_pointer fx_add_s_vref(zv_scheme *sc, zv_pointer e) { return s_vref<Add>(sc, e); }
zv_pointer fx_subtract_s_vref(zv_scheme *sc, zv_pointer e) { return s_vref<Subtract>(sc, e); }
zv_pointer fx_multiply_s_vref(zv_scheme *sc, zv_pointer e) { return s_vref<Multiply>(sc, e); }
zv_pointer fx_href_s_vref(zv_scheme *sc, zv_pointer e) { return s_vref<void>(sc, e); }
zv_pointer fx_lref_s_vref(zv_scheme *sc, zv_pointer e) { return s_vref<void>(sc, e); }
zv_pointer fx_geq_s_vref(zv_scheme *sc, zv_pointer e) {
  zv_pointer s = var(sc, cadr(e), e);
  zv_pointer el = inner_vref(sc, caddr(e), &s);
  return compare<Geq>(sc, e, s, el);
}
zv_pointer fx_is_eq_s_vref(zv_scheme *sc, zv_pointer e) { return is_eq_vref<Rs, Rs, Rs>(sc, e); }

zv_pointer fx_add_vref_s(zv_scheme *sc, zv_pointer e) { return vref_s<Add>(sc, e); }
zv_pointer fx_subtract_vref_s(zv_scheme *sc, zv_pointer e) { return vref_s<Subtract>(sc, e); }
zv_pointer fx_gt_vref_s(zv_scheme *sc, zv_pointer e) {
  zv_pointer el = inner_vref(sc, cadr(e));
  zv_pointer s = var(sc, caddr(e), e, el);
  return compare<Gt>(sc, e, el, s);
}

/* (vector-ref v (+ s1 s2)) */
zv_pointer fx_vref_s_add(zv_scheme *sc, zv_pointer e) {
  zv_pointer in = caddr(e);
  zv_pointer v = var(sc, cadr(e), e);
  zv_pointer x = var(sc, cadr(in), in, v);
  zv_pointer y = var(sc, caddr(in), in, v, x);
  zv_int n;
  if (is_t_integer(x) && is_t_integer(y) && !add_overflow(integer(x), integer(y), &n) && type(v) == T_VECTOR &&
      vector_has_one_dimension(v) && uint64_t(n) < uint64_t(vector_length(v)))
    return vector_elements(v)[n];
  gc_hold(sc, v);
  zv_pointer i = add_p_pp(sc, x, y);
  v = gc_release(sc);
  return vref_kept(sc, v, i);
}

/* (vector-ref v (+ i 1)), 1 the call's constant */
zv_pointer fx_vref_p1(zv_scheme *sc, zv_pointer e) {
  zv_pointer in = caddr(e);
  zv_pointer v = var(sc, cadr(e), e);
  zv_pointer i = var(sc, cadr(in), in, v);
  if (is_t_integer(i) && integer(i) < INT64_MAX && type(v) == T_VECTOR && vector_has_one_dimension(v)) {
    zv_int n = integer(i) + 1;
    if (uint64_t(n) < uint64_t(vector_length(v))) return vector_elements(v)[n];
  }
  gc_hold(sc, v);
  zv_pointer k = add_p_pp(sc, i, caddr(in));
  v = gc_release(sc);
  return vref_kept(sc, v, k);
}

/* (- (vector-ref v i) (vector-ref v j)): v is read again for the second
 * element, as the general path reads it */
zv_pointer fx_sub_vref2(zv_scheme *sc, zv_pointer e) {
  zv_pointer x = inner_vref(sc, cadr(e));
  zv_pointer y = inner_vref(sc, caddr(e), &x);
  return arith<Subtract>(sc, x, y);
}

/* ==== an element of a vector of vectors ==== */

/* (vector-ref (vector-ref s1 s2) s3) */
zv_pointer fx_vref_vref_ss_s(zv_scheme *sc, zv_pointer e) { return vref_vref<Rs, Rs, Rs>(sc, e); }

/* (vector-ref g1 (vector-ref g2 s)), g1 and g2 read from their global slots
 * while global */
zv_pointer fx_vref_g_vref_gs(zv_scheme *sc, zv_pointer e) { return vref_of_vref<Rg, Rg, Rs>(sc, e); }

/* ==== arithmetic on arithmetic ==== */

/* (+ (* s1 s1) s2) */
zv_pointer fx_add_sqr_s(zv_scheme *sc, zv_pointer e) { return add_sqr<operand::s1, operand::s2>(sc, e); }

namespace {

/* (op (g s1 s2) s3): In on s1 and s2, then Out on that and s3. Two
 * integers (no overflow anywhere) or three reals inline, in that order;
 * every other case calls In and then Out, the general path's calls. Out is
 * void for a comparison through the call's generic entry. */
template <class Out, class In, class Cmp = void> zv_pointer op_in_s(zv_scheme *sc, zv_pointer e) {
  zv_pointer in = cadr(e);
  zv_pointer a = fx_lookup_s(sc, cadr(in)), b = fx_lookup_s(sc, caddr(in)), c = fx_lookup_s(sc, caddr(e));
  if (a && b && c) {
    if (is_t_integer(a) && is_t_integer(b) && is_t_integer(c)) {
      zv_int p;
      if (!In::ints(integer(a), integer(b), &p)) {
        if constexpr (std::is_void_v<Out>)
          return truth(sc, Cmp::ii(p, integer(c)));
        else {
          zv_int r;
          if (!Out::ints(p, integer(c), &r)) return make_integer(sc, r);
        }
      }
    } else if (is_t_real(a) && is_t_real(b) && is_t_real(c)) {
      zv_double p = In::reals(real(a), real(b));
      if constexpr (std::is_void_v<Out>)
        return truth(sc, Cmp::dd(p, real(c)));
      else
        return make_real(sc, Out::reals(p, real(c)));
    }
  }
  /* the general path's calls, its variables read in its order */
  a = var(sc, cadr(in), in);
  b = var(sc, caddr(in), in, a);
  zv_pointer x = In::generic(sc, a, b);
  c = var(sc, caddr(e), e, x);
  if constexpr (std::is_void_v<Out>)
    return entry2(sc, e, x, c);
  else
    return generic_kept<Out>(sc, x, c);
}

/* (op (g a b) (h c d)), g and h the same operation In: the first inner
 * result waits in a frame while the second is computed. Four integers (no
 * overflow anywhere) or four reals inline. */
template <class Out, class In, class Cmp = void> zv_pointer op_in_in(zv_scheme *sc, zv_pointer e) {
  zv_pointer in1 = cadr(e), in2 = caddr(e);
  zv_pointer a = fx_lookup_s(sc, cadr(in1)), b = fx_lookup_s(sc, caddr(in1));
  zv_pointer c = fx_lookup_s(sc, cadr(in2)), d = fx_lookup_s(sc, caddr(in2));
  if (a && b && c && d) {
    if (is_t_integer(a) && is_t_integer(b) && is_t_integer(c) && is_t_integer(d)) {
      zv_int p, q;
      if (!In::ints(integer(a), integer(b), &p) && !In::ints(integer(c), integer(d), &q)) {
        if constexpr (std::is_void_v<Out>)
          return truth(sc, Cmp::ii(p, q));
        else {
          zv_int r;
          if (!Out::ints(p, q, &r)) return make_integer(sc, r);
        }
      }
    } else if (is_t_real(a) && is_t_real(b) && is_t_real(c) && is_t_real(d)) {
      zv_double p = In::reals(real(a), real(b)), q = In::reals(real(c), real(d));
      if constexpr (std::is_void_v<Out>)
        return truth(sc, Cmp::dd(p, q));
      else
        return make_real(sc, Out::reals(p, q));
    }
  }
  /* the general path's calls, its variables read in its order */
  a = var(sc, cadr(in1), in1);
  b = var(sc, caddr(in1), in1, a);
  gc_hold(sc, In::generic(sc, a, b));
  c = var(sc, cadr(in2), in2);
  d = var(sc, caddr(in2), in2, c);
  zv_pointer y = In::generic(sc, c, d);
  zv_pointer x = gc_release(sc);
  if constexpr (std::is_void_v<Out>)
    return entry2(sc, e, x, y);
  else
    return generic_kept<Out>(sc, x, y);
}

} // namespace

zv_pointer fx_add_sub_s(zv_scheme *sc, zv_pointer e) { return op_in_s<Add, Subtract>(sc, e); }
zv_pointer fx_gt_add_s(zv_scheme *sc, zv_pointer e) { return op_in_s<void, Add, Gt>(sc, e); }
zv_pointer fx_add_mul_opssq_s(zv_scheme *sc, zv_pointer e) { return op_in_s<Add, Multiply>(sc, e); }

zv_pointer fx_sub_mul_mul(zv_scheme *sc, zv_pointer e) { return op_in_in<Subtract, Multiply>(sc, e); }
zv_pointer fx_add_mul_mul(zv_scheme *sc, zv_pointer e) { return op_in_in<Add, Multiply>(sc, e); }
zv_pointer fx_mul_sub_sub(zv_scheme *sc, zv_pointer e) { return op_in_in<Multiply, Subtract>(sc, e); }
zv_pointer fx_lt_sub2(zv_scheme *sc, zv_pointer e) { return op_in_in<void, Subtract, Lt>(sc, e); }

/* (= s1 (op s2 i)): two integers inline when s2 op i fits; otherwise the
 * sum or difference as op makes it (a real on overflow), compared by =. */
namespace {
template <class Op> zv_pointer num_eq_op_si(zv_scheme *sc, zv_pointer e) {
  zv_pointer in = caddr(e);
  zv_pointer x = var(sc, cadr(e), e);
  zv_pointer y = var(sc, cadr(in), in, x);
  zv_pointer k = caddr(in);
  zv_int r;
  if (is_t_integer(x) && is_t_integer(y) && !Op::ints(integer(y), integer(k), &r)) return truth(sc, integer(x) == r);
  gc_hold(sc, x);
  y = Op::generic(sc, y, k);
  x = gc_release(sc);
  return compare<NumEq>(sc, e, x, y);
}
} // namespace

zv_pointer fx_num_eq_add_s_si(zv_scheme *sc, zv_pointer e) { return num_eq_op_si<Add>(sc, e); }
zv_pointer fx_num_eq_subtract_s_si(zv_scheme *sc, zv_pointer e) { return num_eq_op_si<Subtract>(sc, e); }

/* ==== pairs ==== */

/* (cons (cons s1 s2) s3). A value that the unbound-variable handling
 * supplied is held by nothing: that path keeps each pair's parts in a
 * frame while the pair is made. */
[[gnu::cold, gnu::noinline]] static zv_pointer cons_cons_unbound(zv_scheme *sc, zv_pointer e) {
  zv_pointer in = cadr(e);
  zv_pointer x = var(sc, cadr(in), in);
  zv_pointer y = var(sc, caddr(in), in, x);
  zv_pointer p = kept_call(sc, cons, x, y);
  return kept_call(sc, cons, p, var(sc, caddr(e), e, p));
}
zv_pointer fx_cons_cons_s(zv_scheme *sc, zv_pointer e) {
  zv_pointer in = cadr(e);
  zv_pointer x = fx_lookup_s(sc, cadr(in)), y = fx_lookup_s(sc, caddr(in)), z = fx_lookup_s(sc, caddr(e));
  if (!x || !y || !z) [[unlikely]]
    return cons_cons_unbound(sc, e);
  return cons_unchecked(sc, cons(sc, x, y), z); /* within the margin the first cons left */
}

/* (p? (c-pointer-weak1 s)), p? the predicate of the type code cached in
 * the byte of opt3 of the first argument pair: its answer for the inner
 * result. A value that is not a c-pointer goes to c-pointer-weak1's own
 * generic entry (its method, or its error); a field that holds no cell
 * answers #f. */
zv_pointer fx_eq_weak1_type_s(zv_scheme *sc, zv_pointer e) {
  zv_pointer in = cadr(e);
  zv_pointer x = var(sc, cadr(in), in);
  zv_pointer r = (type(x) == T_C_POINTER) ? x->object.cptr.weak1 : fx_c_entry(in)(sc, set_plist_1(sc, x));
  if (!r) [[unlikely]]
    return sc->F;
  return type_answer(sc, e, r);
}

/* ---- car and cdr inline ---- */

/* (f (car s)), (f (cdr s)): f's generic entry on t1_1 */
zv_pointer fx_c_car_s(zv_scheme *sc, zv_pointer e) { return c_car<true, Rs>(sc, e); }
zv_pointer fx_c_cdr_s(zv_scheme *sc, zv_pointer e) { return c_car<false, Rs>(sc, e); }

/* (p? (car s)): the type code of the car against the cached byte */
zv_pointer fx_is_type_car_s(zv_scheme *sc, zv_pointer e) { return is_type_car<Rs>(sc, e); }

/* (not (pair? (g s))): g's generic entry on t1_1 */
zv_pointer fx_not_is_pair_opsq(zv_scheme *sc, zv_pointer e) {
  zv_pointer h = cadr(cadr(e));
  set_car(sc->t1_1, var(sc, cadr(h), h));
  return truth(sc, !is_pair(fx_c_entry(h)(sc, sc->t1_1)));
}

/* (cons (car s1) s2) */
zv_pointer fx_cons_car_s_s(zv_scheme *sc, zv_pointer e) { return cons_car<Rs, Rs>(sc, e); }

/* (memq (car s) 'L): memq's typed implementations (the two-element one for
 * a list of two) */
zv_pointer fx_memq_car_s(zv_scheme *sc, zv_pointer e) {
  zv_pointer a = inner_car<true>(sc, cadr(e));
  return memq_p_pp(sc, a, cadr(caddr(e)));
}
zv_pointer fx_memq_car_s_2(zv_scheme *sc, zv_pointer e) {
  zv_pointer a = inner_car<true>(sc, cadr(e));
  return memq_2_p_pp(sc, a, cadr(caddr(e)));
}

/* (f s1 (car s2)): s1 is read first, as the general path reads it, and
 * waits while the car is taken (a car method may run code that uses t2_1) */
zv_pointer fx_c_s_car_s(zv_scheme *sc, zv_pointer e) { return c_a_car<Rs, Rs>(sc, e); }

/* (+ s1 (car s2)) */
zv_pointer fx_add_s_car_s(zv_scheme *sc, zv_pointer e) {
  return arith_car<Add, operand::s1, operand::s1>(sc, e);
}

/* (cons s1 (cdr s2)) */
zv_pointer fx_cons_s_cdr_s(zv_scheme *sc, zv_pointer e) {
  zv_pointer x = var(sc, cadr(e), e);
  zv_pointer d = inner_car<false>(sc, caddr(e), &x);
  return kept_call(sc, cons, x, d); /* d may be a method's new value */
}

/* (f (cdr s1) (cdr s2)): f's typed implementation, cached in opt3 of E */
zv_pointer fx_cdr_s_cdr_s(zv_scheme *sc, zv_pointer e) { return typed_two_cars<false, Rs, Rs>(sc, e); }
