/* Implicit indexing: the steps of calls whose head is a vector, string, list,
 * hash table, let or iterator, and of (set! (v i ...) x) on a vector. The
 * common in-range reads are done here; every other case hands the object
 * and a fresh list of the argument values to APPLY, so the errors are those
 * of the general call. Arguments are computed by the fx functions in their
 * holders, after the head's kind has been checked: a head that changed kind
 * takes the general call before anything is evaluated. */
#include "optimizer/steps/implicit_calls.h"

#include "core/cell.h"
#include "core/constants.h"
#include "core/lets.h"
#include "core/protect.h"
#include "core/scratch.h"
#include "data/chars.h"
#include "data/lists.h"
#include "data/numbers.h"
#include "data/strings.h"
#include "data/vectors.h"
#include "optimizer/annotation.h"
#include "eval/eval_internal.h"
#include "eval/values.h"
#include "zv.h"

/* ---- the head and the arguments ---- */

/* The current value of the call's head (unbound: what the unbound-variable
 * handling supplies, or its error, as the general call does). */
static inline zv_pointer head_of(zv_scheme *sc, zv_pointer call) {
  zv_pointer h = car(call);
  return is_symbol(h) ? head_value(sc, h) : h;
}

static inline implicit_next_t general(zv_scheme *sc, zv_pointer obj) {
  sc->value = obj;
  return IMPLICIT_GENERAL;
}

/* APPLY of obj to (x): obj and x are kept in registers while the list is made. */
static implicit_next_t apply_1(zv_scheme *sc, zv_pointer obj, zv_pointer x) {
  sc->code = obj;
  sc->value = x;
  sc->args = cons(sc, sc->value, sc->nil);
  return IMPLICIT_APPLY;
}

/* Either index may be several values (see splice_operand_values): they are
 * spliced in as the general path splices them. */
static implicit_next_t apply_2(zv_scheme *sc, zv_pointer obj, zv_pointer x, zv_pointer y) {
  sc->code = obj;
  sc->value = x;
  sc->args = y;
  sc->args = cons(sc, sc->args, sc->nil);
  sc->args = cons(sc, sc->value, sc->args);
  if (operand_values_wait(sc)) [[unlikely]]
    sc->args = splice_operand_values(sc, sc->args);
  return IMPLICIT_APPLY;
}

/* The values of the two fx arguments in the holders h1 and h2, left to right;
 * the first waits in a protection frame while the second is computed. */
static void two_values(zv_scheme *sc, zv_pointer h1, zv_pointer h2, zv_pointer *x, zv_pointer *y) {
  gc_hold(sc, fx_call(sc, h1));
  *y = fx_call(sc, h2);
  *x = gc_release(sc);
}

/* The value of the call's one fx argument; obj, the head's value, waits in a
 * protection frame while it is computed. */
static inline zv_pointer arg_value(zv_scheme *sc, zv_pointer obj, zv_pointer call) {
  gc_hold(sc, obj);
  zv_pointer i = fx_call(sc, cdr(call));
  gc_unprotect_via_stack(sc);
  return i;
}

/* The values of the call's two fx arguments, left to right, obj held as above. */
static inline void arg_values(zv_scheme *sc, zv_pointer obj, zv_pointer call, zv_pointer *x, zv_pointer *y) {
  gc_hold(sc, obj);
  two_values(sc, cdr(call), cddr(call), x, y);
  gc_unprotect_via_stack(sc);
}

static inline bool index_in(zv_pointer i, zv_int len) {
  return is_integer(i) && integer(i) >= 0 && integer(i) < len;
}

/* ---- iterators ---- */

implicit_next_t op_implicit_iterate(zv_scheme *sc) {
  zv_pointer it = head_of(sc, sc->code);
  if (type(it) != T_ITERATOR) return general(sc, it);
  sc->value = it->object.iter.next(sc, it);
  return IMPLICIT_DONE;
}

/* ---- vectors ---- */

implicit_next_t op_implicit_vector_ref_a(zv_scheme *sc) {
  zv_pointer call = sc->code, v = head_of(sc, call);
  if (!is_any_vector(v)) return general(sc, v);
  zv_pointer i = arg_value(sc, v, call);
  if (vector_has_one_dimension(v) && index_in(i, vector_length(v))) {
    /* a float vector's getter makes a new real each time */
    sc->value = v->object.vector.vget(sc, v, integer(i));
    return IMPLICIT_DONE;
  }
  return apply_1(sc, v, i);
}

implicit_next_t op_implicit_vector_ref_aa(zv_scheme *sc) {
  zv_pointer call = sc->code, v = head_of(sc, call);
  if (!is_any_vector(v)) return general(sc, v);
  zv_pointer i, j;
  arg_values(sc, v, call, &i, &j);
  vdims_t *d = vector_dimension_info(v);
  if (d && vdims_rank(d) == 2 && index_in(i, vdims_dims(d)[0]) && index_in(j, vdims_dims(d)[1])) {
    sc->value = v->object.vector.vget(sc, v, integer(i) * vdims_offsets(d)[0] + integer(j));
    return IMPLICIT_DONE;
  }
  return apply_2(sc, v, i, j);
}

/* (set! (v i) x) and (set! (v i j) x). A target that is no longer a vector
 * (or is unbound) turns the form into a general set!. An immutable vector, a
 * rank other than the indices', and an index written as a variable or
 * constant that is not in range are left to the general set!, which
 * reports them before the value is computed; every other case computes the
 * indices, then the value, and stores through vector-set!'s own entry, as
 * the general set! does. */
static implicit_next_t vector_set(zv_scheme *sc, int32_t n_indices) {
  zv_pointer form = sc->code, target = cadr(form);
  zv_pointer head = car(target);
  zv_pointer v = is_symbol(head) ? lookup(sc, head) : head;
  if (!v || !is_any_vector(v)) return IMPLICIT_UNSET;
  if (is_immutable(v) || vector_ndims(v) != n_indices) return IMPLICIT_SET;
  gc_hold(sc, v);
  zv_pointer holder = cdr(target);
  if (n_indices == 1) {
    zv_pointer i = fx_call(sc, holder);
    if (!is_pair(car(holder)) && !index_in(i, vector_length(v))) {
      gc_unprotect_via_stack(sc);
      return IMPLICIT_SET;
    }
    gc_hold(sc, i);
    zv_pointer x = fx_call(sc, cddr(form));
    i = gc_release(sc);
    gc_unprotect_via_stack(sc);
    sc->value = g_vector_set_3(sc, set_wlist_3(sc->t3_1, v, i, x));
  } else {
    zv_pointer i, j;
    two_values(sc, holder, cdr(holder), &i, &j);
    gc_hold(sc, i);
    gc_hold(sc, j);
    zv_pointer x = fx_call(sc, cddr(form));
    j = gc_release(sc);
    i = gc_release(sc);
    gc_unprotect_via_stack(sc);
    sc->value = g_vector_set_4(sc, set_wlist_4(sc->t4_1, v, i, j, x));
  }
  return IMPLICIT_DONE;
}

implicit_next_t op_implicit_vector_set_3(zv_scheme *sc) { return vector_set(sc, 1); }
implicit_next_t op_implicit_vector_set_4(zv_scheme *sc) { return vector_set(sc, 2); }

/* ---- strings, lists, hash tables ---- */

implicit_next_t op_implicit_string_ref_a(zv_scheme *sc) {
  zv_pointer call = sc->code, s = head_of(sc, call);
  if (!is_string(s)) return general(sc, s);
  zv_pointer i = arg_value(sc, s, call);
  if (index_in(i, string_length(s))) {
    sc->value = chars[uint8_t(string_value(s)[integer(i)])];
    return IMPLICIT_DONE;
  }
  return apply_1(sc, s, i);
}

/* A list marked as multiple values applies its first element: the general call. */
static inline bool is_plain_list_head(zv_pointer l) { return is_pair(l) && !has_flag(l, T_VALUES); }

/* One argument read from a head of one kind; any other head takes the
 * general call. sc->value holds the argument while the read runs. */
template <bool (*IsKind)(zv_pointer), zv_pointer (*Ref)(zv_scheme *, zv_pointer, zv_pointer)>
static inline implicit_next_t implicit_ref_a(zv_scheme *sc) {
  zv_pointer call = sc->code, x = head_of(sc, call);
  if (!IsKind(x)) return general(sc, x);
  zv_pointer i = arg_value(sc, x, call);
  sc->value = i;
  sc->value = Ref(sc, x, i);
  return IMPLICIT_DONE;
}

implicit_next_t op_implicit_pair_ref_a(zv_scheme *sc) { return implicit_ref_a<is_plain_list_head, list_ref_1>(sc); }

implicit_next_t op_implicit_pair_ref_aa(zv_scheme *sc) {
  zv_pointer call = sc->code, l = head_of(sc, call);
  if (!is_plain_list_head(l)) return general(sc, l);
  zv_pointer i, j;
  arg_values(sc, l, call, &i, &j);
  return apply_2(sc, l, i, j);
}

implicit_next_t op_implicit_hash_table_ref_a(zv_scheme *sc) {
  return implicit_ref_a<is_hash_table, zv_hash_table_ref>(sc);
}

/* ---- closures* ---- */

bool closure_star_is_fine(zv_scheme *sc) {
  zv_pointer call = sc->code, f = head_of(sc, call);
  if (type(f) != T_CLOSURE_STAR) return general(sc, f), false;
  if (f != opt1(call)) cache_closure(sc, call, f);
  return true;
}

void closure_star_args(zv_scheme *sc) {
  zv_pointer call = sc->code;
  zv_int n = 0;
  for (zv_pointer p = cdr(call); is_pair(p); p = cdr(p)) n++;
  if (n == 0) {
    sc->args = sc->nil;
  } else {
    /* the list waits in a protection frame: an fx function may use the registers */
    gc_hold(sc, make_list(sc, n, sc->F));
    zv_pointer q = gc_held(sc);
    for (zv_pointer p = cdr(call); is_pair(p); p = cdr(p), q = cdr(q)) set_car(q, fx_call(sc, p));
    if (operand_values_wait(sc)) [[unlikely]] { /* one of them is several values */
      zv_pointer spliced = splice_operand_values(sc, gc_held(sc));
      sc->stack_end[2 - FRAME_WORDS] = spliced;
    }
    sc->args = gc_release(sc);
  }
  sc->code = opt1(call);
  note_applied_call(sc, sc->code, call); /* an anonymous closure*'s errors name this call */
}
