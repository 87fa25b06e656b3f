/* fx evaluators of calls whose argument count the shape does not fix: a
 * safe C function on any number of fx arguments, variables, or alternating
 * constants and fx arguments, through an argument list lent by the cache of
 * reusable lists; and list, vector and inlet built straight from their
 * argument values. The count is cached in opt3 of the first argument pair. */
#include "core/constants.h"
#include "core/protect.h"
#include "data/lists.h"
#include "data/vectors.h"
#include "optimizer/annotation.h"
#include "optimizer/fx/fx_evaluators.h"

namespace {


/* ---- lending a list ----
 * A cached list is marked in use while it is lent, so that a nested call of
 * the same length gets a fresh one; a fresh one waits in a protection frame.
 * The length recorded for the error entry (which releases the list recorded
 * last) is the lender's while its list is out: a nested call of another
 * length puts back the record it found when it gives its own list back. */

struct lent_list {
  zv_pointer list;
  int32_t outer; /* the record found on lending */
};

inline lent_list lend(zv_scheme *sc, zv_int n) {
  int32_t outer = sc->current_safe_list;
  zv_pointer lst = safe_list_if_possible(sc, n);
  if (in_heap(lst)) {
    sc->current_safe_list = outer; /* the cached list of this length is someone else's */
    gc_hold(sc, lst);
  }
  return {lst, outer};
}

inline void give_back(zv_scheme *sc, lent_list l) {
  if (in_heap(l.list))
    gc_unprotect_via_stack(sc);
  else
    clear_flag(l.list, T_IN_USE);
  sc->current_safe_list = l.outer;
}

inline zv_int arg_count(zv_pointer expr) { return opt3_count(cdr(expr)); }

/* Calls the generic entry on the lent list filled by fill(list, argument pairs). */
template <class Fill> inline zv_pointer call_on_lent(zv_scheme *sc, zv_pointer expr, Fill fill) {
  lent_list l = lend(sc, arg_count(expr));
  fill(l.list, cdr(expr));
  zv_pointer v = operand_values_wait(sc) ? apply_c_spliced(sc, expr, l.list) : fx_c_entry(expr)(sc, l.list);
  give_back(sc, l);
  return v;
}

/* A variable of (f s ...), (list s ...), (vector s ...): searched; one found
 * unbound goes to the unbound-variable handling with the call as the
 * current form. Values read so far sit in their list (lent or fresh, held)
 * or vector (held by the caller) meanwhile. */
[[gnu::cold, gnu::noinline]] zv_pointer unbound_operand(zv_scheme *sc, zv_pointer expr, zv_pointer sym,
                                                        zv_pointer keep) {
  gc_hold(sc, keep);
  set_current_code(sc, expr);
  zv_pointer v = unbound_variable(sc, sym);
  gc_unprotect_via_stack(sc);
  return v;
}

inline zv_pointer var_s(zv_scheme *sc, zv_pointer expr, zv_pointer sym, zv_pointer keep) {
  zv_pointer v = fx_lookup_s(sc, sym);
  return v ? v : unbound_operand(sc, expr, sym, keep);
}

} // namespace

/* ---- through the generic entry on a lent list ---- */

zv_pointer fx_c_na(zv_scheme *sc, zv_pointer expr) {
  return call_on_lent(sc, expr, [sc](zv_pointer lst, zv_pointer h) {
    for (zv_pointer p = lst; is_pair(h) && is_pair(p); p = cdr(p), h = cdr(h)) set_car(p, fx_call(sc, h));
  });
}

zv_pointer fx_c_ns(zv_scheme *sc, zv_pointer expr) {
  return call_on_lent(sc, expr, [sc, expr](zv_pointer lst, zv_pointer h) {
    for (zv_pointer p = lst; is_pair(h) && is_pair(p); p = cdr(p), h = cdr(h))
      set_car(p, var_s(sc, expr, car(h), lst));
  });
}

/* (f c a c a ...): each constant's value sits in opt2 of its pair. */
zv_pointer fx_c_all_ca(zv_scheme *sc, zv_pointer expr) {
  return call_on_lent(sc, expr, [sc](zv_pointer lst, zv_pointer h) {
    for (zv_pointer p = lst; is_pair(h) && is_pair(cdr(h)) && is_pair(cdr(p)); p = cddr(p), h = cddr(h)) {
      set_car(p, opt2(h));
      set_car(cdr(p), fx_call(sc, cdr(h)));
    }
  });
}

/* ---- list and vector of the values ---- */

zv_pointer fx_list_ns(zv_scheme *sc, zv_pointer expr) {
  zv_pointer lst = make_list(sc, arg_count(expr), sc->nil);
  for (zv_pointer p = lst, h = cdr(expr); is_pair(h) && is_pair(p); p = cdr(p), h = cdr(h))
    set_car(p, var_s(sc, expr, car(h), lst));
  return lst;
}

zv_pointer fx_vector_ns(zv_scheme *sc, zv_pointer expr) {
  zv_int n = arg_count(expr);
  zv_pointer v = make_simple_vector(sc, n);
  zv_pointer *els = vector_elements(v);
  for (zv_int i = 0; i < n; i++) els[i] = sc->nil; /* a complete vector while an unbound read runs code */
  zv_int i = 0;
  for (zv_pointer h = cdr(expr); is_pair(h) && i < n; h = cdr(h), i++) {
    zv_pointer x = var_s(sc, expr, car(h), v);
    vector_elements(v)[i] = x;
  }
  return v;
}

/* The walk ends with the argument list, whatever the count says. */
zv_pointer fx_vector_all_a(zv_scheme *sc, zv_pointer expr) {
  zv_int n = arg_count(expr);
  zv_pointer v = zv_make_vector(sc, n);
  gc_hold(sc, v);
  zv_int i = 0;
  for (zv_pointer h = cdr(expr); is_pair(h) && i < n; h = cdr(h), i++) {
    zv_pointer x = fx_call(sc, h);
    vector_elements(v)[i] = x;
  }
  if (operand_values_wait(sc)) [[unlikely]] {
    zv_pointer lst = sc->nil;
    while (i-- > 0) {
      sc->temp9 = lst;
      lst = cons(sc, vector_elements(v)[i], lst);
    }
    sc->temp9 = sc->nil;
    gc_unprotect_via_stack(sc);
    gc_hold(sc, lst);
    v = apply_c_spliced(sc, expr, lst);
  }
  gc_unprotect_via_stack(sc);
  sc->value = v;
  return v;
}

/* ---- inlet ---- */

/* The symbol a key form names: :x and x: name x, (quote x) names x; null
 * for any other form. */
static zv_pointer inlet_key(zv_scheme *sc, zv_pointer k) {
  if (is_keyword(k)) return keyword_symbol(k);
  if (is_pair(k) && car(k) == sc->quote_symbol && is_pair(cdr(k)) && is_symbol(cadr(k)) && !is_keyword(cadr(k)))
    return cadr(k);
  return nullptr;
}

/* The values bound in e, the let fx_inlet_ca made, one of them several
 * values: inlet applied to the keys as written (a keyword, or a quoted
 * symbol) and the values spliced, as the general path applies it. e waits
 * in the top protection frame. */
[[gnu::cold, gnu::noinline]] static zv_pointer inlet_spliced(zv_scheme *sc, zv_pointer expr, zv_pointer e) {
  zv_pointer lst = sc->nil;
  zv_pointer slot = let_slots(e);
  for (zv_pointer p = cdr(expr); is_pair(p) && slot; p = cddr(p), slot = next_slot(slot)) {
    zv_pointer key = is_keyword(car(p)) ? car(p) : cadr(car(p));
    sc->temp9 = lst;
    lst = cons(sc, key, lst);
    sc->temp9 = lst;
    lst = cons(sc, slot_value(slot), lst);
  }
  sc->temp9 = sc->nil;
  gc_hold(sc, lst);
  lst = proper_list_reverse_in_place(sc, lst);
  zv_pointer v = apply_c_spliced(sc, expr, lst);
  gc_unprotect_via_stack(sc);
  return v;
}

/* (inlet k a k a ...): a new let whose slots bind the keys to the values in
 * argument order. A key that is not a plain non-constant name makes it the
 * call as written, through inlet's generic entry, so its error (naming the
 * key's own position) and the order in which the values run are the
 * general path's. */
zv_pointer fx_inlet_ca(zv_scheme *sc, zv_pointer expr) {
  for (zv_pointer p = cdr(expr); is_pair(p); p = cddr(p)) {
    zv_pointer key = is_pair(cdr(p)) ? inlet_key(sc, car(p)) : nullptr;
    if (!key || is_constant_symbol(sc, key)) return fx_c_all_ca(sc, expr);
  }
  zv_pointer e = make_let_slowly(sc, sc->nil);
  gc_hold(sc, e);
  zv_pointer last = nullptr;
  for (zv_pointer p = cdr(expr); is_pair(p); p = cddr(p)) {
    zv_pointer value = fx_call(sc, cdr(p));
    gc_hold(sc, value);
    last = bind_parameter(sc, e, last, inlet_key(sc, car(p)), value);
    gc_unprotect_via_stack(sc);
  }
  if (operand_values_wait(sc)) [[unlikely]]
    e = inlet_spliced(sc, expr, e);
  gc_unprotect_via_stack(sc);
  return e;
}
