/* fx evaluators of vector, hash-table and iterator access, length and
 * complex parts, and of the nested vector-ref shapes, whose variables are
 * read from fixed places: the current let's slots (t, u, v), the enclosing
 * let's slots (T, V), the enclosing let (o), the global slot (g) or a
 * cached symbol (s). Each is an instance of the shape of its searched twin
 * (fx_inline_shapes.h) and calls the same typed implementations, so values
 * and errors are the built-ins' own. */
#include "core/lets.h"
#include "optimizer/fx/fx_inline.h"
#include "optimizer/fx/fx_inline_shapes.h"

using namespace fx_inline;

/* ---- element access: a first variable at the car of the first argument
 * pair, a second as written in the call ---- */

zv_pointer fx_vref_st(zv_scheme *sc, zv_pointer e) { return vref_of<Rs, Rt>(sc, e, cadr(e), nullptr); }
zv_pointer fx_vref_ts(zv_scheme *sc, zv_pointer e) { return vref_of<Rt, Rs>(sc, e, nullptr, caddr(e)); }
zv_pointer fx_vref_tu(zv_scheme *sc, zv_pointer e) { return vref_of<Rt, Ru>(sc, e, nullptr, nullptr); }
zv_pointer fx_vref_ot(zv_scheme *sc, zv_pointer e) { return vref_of<Ro, Rt>(sc, e, cadr(e), nullptr); }
zv_pointer fx_vref_gt(zv_scheme *sc, zv_pointer e) { return vref_of<Rg, Rt>(sc, e, cadr(e), nullptr); }

/* (vector-ref t k): k the constant cached in opt2 of the first argument
 * pair, an integer for every call that the choice gives this evaluator */
zv_pointer fx_vector_ref_tc(zv_scheme *sc, zv_pointer e) {
  zv_pointer v = fx_slot_value(sc, 1), k = opt2(cdr(e));
  if (is_t_integer(k)) [[likely]]
    return vector_ref_p_pi(sc, v, integer(k));
  return vector_ref_p_pp(sc, v, k);
}

/* (vector-set! s1 t s2), (vector-set! o1 t o2): the third variable as written */
zv_pointer fx_vset_sts(zv_scheme *sc, zv_pointer e) {
  return vset_of<Rs, Rt, Rs>(sc, e, cadr(e), nullptr, car(cdddr(e)));
}
zv_pointer fx_vset_oto(zv_scheme *sc, zv_pointer e) {
  return vset_of<Ro, Rt, Ro>(sc, e, cadr(e), nullptr, car(cdddr(e)));
}

zv_pointer fx_hash_table_ref_st(zv_scheme *sc, zv_pointer e) { return href_of<Rs, Rt>(sc, e, cadr(e), nullptr); }
zv_pointer fx_hash_table_ref_TV(zv_scheme *sc, zv_pointer e) { return href_of<RT, RV>(sc, e, nullptr, nullptr); }

/* ---- length, iterate, complex parts ---- */

zv_pointer fx_length_t(zv_scheme *sc, zv_pointer e) { return length_of<Rt>(sc, e, nullptr); }
zv_pointer fx_iterate_o(zv_scheme *sc, zv_pointer e) { return iterate_of<Ro>(sc, e, cadr(e)); }
zv_pointer fx_iterate_T(zv_scheme *sc, zv_pointer e) { return iterate_of<RT>(sc, e, nullptr); }
zv_pointer fx_real_part_t(zv_scheme *sc, zv_pointer e) { return real_part_of<Rt>(sc, e, nullptr); }
zv_pointer fx_imag_part_t(zv_scheme *sc, zv_pointer e) { return imag_part_of<Rt>(sc, e, nullptr); }

/* ---- vector elements of vectors ---- */

/* (vector-ref (vector-ref t u) v), (vector-ref (vector-ref g o) t),
 * (vector-ref (vector-ref g s) t) */
zv_pointer fx_vref_vref_tu_v(zv_scheme *sc, zv_pointer e) { return vref_vref<Rt, Ru, Rv>(sc, e); }
zv_pointer fx_vref_vref_go_t(zv_scheme *sc, zv_pointer e) { return vref_vref<Rg, Ro, Rt>(sc, e); }
zv_pointer fx_vref_vref_gs_t(zv_scheme *sc, zv_pointer e) { return vref_vref<Rg, Rs, Rt>(sc, e); }

/* (vector-ref g1 (vector-ref g2 t)) */
zv_pointer fx_vref_g_vref_gt(zv_scheme *sc, zv_pointer e) { return vref_of_vref<Rg, Rg, Rt>(sc, e); }

/* (eq? (vector-ref o t) c): c cached in opt3 of the first argument pair */
zv_pointer fx_is_eq_vref_opotq_c(zv_scheme *sc, zv_pointer e) { return is_eq_vref_c<Ro, Rt>(sc, e); }

/* (f s1 s2 s3), f the safe closure cached in opt1 of the call, whose body
 * is (vector-ref (vector-ref p1 p2) p3) on its three parameters: the body's
 * value computed from the arguments without making f's let. When the head
 * names another value now, or a binding that f's body relies on has changed
 * since it was walked, the call as written runs instead (the call step
 * re-checks its callee and walks the body again). */
zv_pointer fx_vref_vref_3_no_let(zv_scheme *sc, zv_pointer e) {
  zv_pointer f = fx_lookup_s(sc, car(e));
  if (f != opt1(e) || !is_any_closure(f) || body_epoch(closure_body(f)) != sc->code_epoch) [[unlikely]]
    return zv_eval(sc, e, sc->curlet);
  zv_pointer v, i;
  read_two<Rs, Rs>(sc, e, cadr(e), caddr(e), &v, &i);
  zv_pointer j = Rs::get(sc, car(cdddr(e)), e, v, i);
  zv_pointer w = vref(sc, v, i, &j);
  return vref(sc, w, j);
}
