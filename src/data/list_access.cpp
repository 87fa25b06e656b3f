/* List access by position (list-ref, list-set!, list-tail), association-list
 * searches (assq, assv, assoc) and membership searches (memq, memv, member),
 * with their typed variants and C interface.
 *
 * Every search is safe on circular lists: a slow pointer moves one pair each
 * time the main walk has moved N pairs, and the search gives #f when the two
 * meet. Each element is tested before the walk moves past it, so an element
 * of a cycle is still found. */
#include "data/lists.h"
#include "data/map.h"

#include <cstring>

#include "core/c_function_record.h"
#include "core/error.h"
#include "core/lets.h"
#include "core/protect.h"
#include "core/scratch.h"
#include "core/symbols.h"
#include "data/arith.h"
#include "data/closure_paths.h"
#include "data/equal.h"
#include "data/hash_tables.h"
#include "data/numbers.h"
#include "data/string_ops.h"
#include "data/strings.h"

static inline zv_pointer name_of(zv_pointer sym) { return symbol_name_cell(sym); }

/* ---- the C interface of positional access ---- */

extern "C" zv_pointer zv_list_ref(zv_scheme *sc, zv_pointer lst, zv_int num) {
  if (num < 0) return sc->nil;
  zv_pointer p = lst;
  for (zv_int i = 0; is_pair(p) && i < num; i++) p = cdr(p);
  return is_pair(p) ? car(p) : sc->nil;
}

extern "C" zv_pointer zv_list_set(zv_scheme *sc, zv_pointer lst, zv_int num, zv_pointer val) {
  (void)sc;
  if (num < 0) return val;
  zv_pointer p = lst;
  for (zv_int i = 0; is_pair(p) && i < num; i++) p = cdr(p);
  if (is_pair(p)) set_car(p, val);
  return val;
}

/* ---- the index check and the walk ---- */

/* index_cell names the index in messages; when it is null (typed variants)
 * the index is boxed here, on the error path only. */
[[gnu::cold]] static zv_pointer index_range_error(zv_scheme *sc, zv_pointer caller, zv_int pos, zv_int index,
                                                 zv_pointer index_cell, zv_pointer descr) {
  return out_of_range_error_prepackaged(sc, name_of(caller), make_integer(sc, pos),
                                        index_cell ? index_cell : make_integer(sc, index), descr);
}

/* Raises out-of-range unless 0 <= index <= max-list-length. */
static inline void check_list_index(zv_scheme *sc, zv_pointer caller, zv_int pos, zv_int index,
                                    zv_pointer index_cell) {
  if (index < 0) index_range_error(sc, caller, pos, index, index_cell, its_negative_string);
  else if (index > sc->max_list_length) index_range_error(sc, caller, pos, index, index_cell, its_too_large_string);
}

/* The pair at position index of lst (a pair): out-of-range when the list
 * ends with () first, wrong-type-arg at position 1 when it ends otherwise. */
static zv_pointer list_walk(zv_scheme *sc, zv_pointer caller, zv_pointer lst, zv_int pos, zv_int index,
                            zv_pointer index_cell) {
  zv_pointer p = lst;
  for (zv_int i = 0; is_pair(p) && i < index; i++) p = cdr(p);
  if (is_pair(p)) return p;
  if (is_null(p)) return index_range_error(sc, caller, pos, index, index_cell, its_too_large_string);
  return wrong_type_arg_error_prepackaged(sc, name_of(caller), make_integer(sc, 1), lst,
                                          type_name_string(sc, lst), a_proper_list_string);
}

/* ---- list-ref ---- */

zv_pointer list_ref_1(zv_scheme *sc, zv_pointer lst, zv_pointer ind) {
  if (!is_integer(ind)) return method_or_bust_pp(sc, ind, sc->list_ref_symbol, lst, ind, T_INTEGER, 2);
  zv_int index = integer(ind);
  check_list_index(sc, sc->list_ref_symbol, 2, index, ind);
  return car(list_walk(sc, sc->list_ref_symbol, lst, 2, index, ind));
}

/* syntax-error: the call as written, (caller . args), became (elem . the
 * indices after the first), and elem can't take arguments. */
[[gnu::cold]] static zv_pointer cant_take_arguments(zv_scheme *sc, zv_pointer caller, zv_pointer args,
                                                   zv_pointer elem) {
  static const char ctrl[] = "~$ becomes ~$, but ~S can't take arguments";
  /* args may be a list the caller lends again: the error keeps a copy */
  sc->w = copy_proper_list(sc, args);
  sc->w = cons(sc, caller, sc->w);
  sc->y = cons(sc, elem, cdddr(sc->w));
  zv_pointer info = set_elist_4(sc, wrap_string(sc, ctrl, (zv_int)sizeof(ctrl) - 1), sc->w, sc->y, elem);
  sc->w = sc->unused;
  sc->y = sc->unused;
  return zv_error(sc, sc->syntax_error_symbol, info);
}

/* The lookup of obj by index surely runs no Scheme code: a list's integer
 * index, or a symbol or integer key of a table with a built-in checker. */
static bool lookup_runs_no_code(zv_pointer obj, zv_pointer index) {
  if (is_pair(obj)) return is_integer(index);
  if (!is_hash_table(obj) || !(is_symbol(index) || is_integer(index))) return false;
  hash_check_t checker = hash_table_checker(obj);
  return checker != hash_closure && checker != hash_c_function;
}

zv_pointer ref_with_indices(zv_scheme *sc, zv_pointer caller, zv_pointer obj, zv_pointer indices,
                            zv_pointer (*first)(zv_scheme *sc, zv_pointer seq, zv_pointer index)) {
  /* one protection frame keeps obj (which may be a value a fallback just
   * made) and the copy of the indices; where the first lookup surely runs
   * no Scheme code, the indices are read in place */
  const bool held = !lookup_runs_no_code(obj, car(indices));
  if (held) {
    check_stack_size(sc);
    push_stack(sc, OP_GC_PROTECT, sc->nil, obj);
    indices = copy_proper_list(sc, indices);
    sc->stack_end[2 - FRAME_WORDS] = indices;
  }
  zv_pointer elem = first(sc, obj, car(indices));
  if (t_applicable_p[type(elem)]) [[likely]]
    elem = implicit_index(sc, elem, cdr(indices));
  else {
    gc_hold(sc, elem);
    elem = caller ? cant_take_arguments(sc, caller, cons(sc, obj, indices), elem)
                  : implicit_index_checked(sc, obj, elem, indices);
    gc_unprotect_via_stack(sc);
  }
  if (held) pop_own_frame(sc); /* passes on the mark of values the last index handed on */
  return elem;
}

/* The global value of a built-in's symbol (the function itself, which error
 * texts print by name), or the symbol when it has none. */
static zv_pointer builtin_function(zv_pointer sym) {
  zv_pointer slot = global_slot(sym);
  return type(slot) == T_SLOT ? slot_value(slot) : sym;
}

zv_pointer g_list_ref(zv_scheme *sc, zv_pointer args) {
  zv_pointer lst = car(args);
  if (!is_pair(lst)) return method_or_bust(sc, lst, sc->list_ref_symbol, args, T_PAIR, 1);
  if (is_pair(cddr(args))) [[unlikely]]
    return ref_with_indices(sc, builtin_function(sc->list_ref_symbol), lst, cdr(args), list_ref_1);
  return list_ref_1(sc, lst, cadr(args));
}

zv_pointer list_ref_p_pi_unchecked(zv_scheme *sc, zv_pointer lst, zv_int index) {
  check_list_index(sc, sc->list_ref_symbol, 2, index, nullptr);
  return car(list_walk(sc, sc->list_ref_symbol, lst, 2, index, nullptr));
}

zv_pointer list_ref_p_pi(zv_scheme *sc, zv_pointer lst, zv_int index) {
  if (!is_pair(lst))
    return method_or_bust_with_type_pi(sc, lst, sc->list_ref_symbol, lst, index, sc->prepackaged_type_names[T_PAIR],
                                       1);
  return list_ref_p_pi_unchecked(sc, lst, index);
}

zv_pointer list_ref_p_pp(zv_scheme *sc, zv_pointer lst, zv_pointer ind) {
  if (!is_pair(lst)) return g_list_ref(sc, set_plist_2(sc, lst, ind));
  if (!is_integer(ind))
    return wrong_type_arg_error_prepackaged(sc, name_of(sc->list_ref_symbol), make_integer(sc, 2), ind,
                                            type_name_string(sc, ind), sc->prepackaged_type_names[T_INTEGER]);
  return list_ref_p_pi_unchecked(sc, lst, integer(ind));
}

/* ---- list-set! ---- */

zv_pointer g_list_set_1(zv_scheme *sc, zv_pointer lst, zv_pointer args, zv_int pos) {
  while (true) {
    if (!is_pair(lst) || is_immutable(lst))
      return mutable_method_or_bust(sc, lst, sc->list_set_symbol, cons(sc, lst, args), T_PAIR, 1);
    zv_pointer ind = car(args);
    if (!is_integer(ind))
      return method_or_bust(sc, ind, sc->list_set_symbol, cons(sc, lst, args), T_INTEGER, (int32_t)pos);
    zv_int index = integer(ind);
    check_list_index(sc, sc->list_set_symbol, pos, index, ind);
    zv_pointer target = list_walk(sc, sc->list_set_symbol, lst, pos, index, ind);
    if (!is_pair(cddr(args))) {
      set_car(target, cadr(args));
      return cadr(args);
    }
    if (!is_pair(car(target)))
      return wrong_number_of_args_error(sc, "too many arguments for list-set!: ~S", args);
    lst = car(target);
    args = cdr(args);
    pos++;
  }
}

zv_pointer g_list_set(zv_scheme *sc, zv_pointer args) { return g_list_set_1(sc, car(args), cdr(args), 2); }

/* (list-set! lst i v) with i a literal integer (list_set_chooser): the walk
 * without the index's type test. max-list-length may have been lowered
 * since the chooser saw i, and a short or immutable list is list-set!'s to
 * report, so anything but the plain case goes to the built-in. */
zv_pointer g_list_set_i(zv_scheme *sc, zv_pointer args) {
  zv_pointer lst = car(args), ind = cadr(args);
  if (is_pair(lst) && !is_immutable(lst) && is_t_integer(ind) && integer(ind) >= 0 &&
      integer(ind) <= sc->max_list_length) {
    zv_pointer p = lst;
    for (zv_int i = integer(ind); i > 0 && is_pair(p); i--) p = cdr(p);
    if (is_pair(p)) {
      set_car(p, caddr(args));
      return caddr(args);
    }
  }
  return g_list_set(sc, args);
}

zv_pointer list_set_p_pip_unchecked(zv_scheme *sc, zv_pointer lst, zv_int index, zv_pointer val) {
  check_list_index(sc, sc->list_set_symbol, 2, index, nullptr);
  set_car(list_walk(sc, sc->list_set_symbol, lst, 2, index, nullptr), val);
  return val;
}

zv_pointer list_set_p_pip(zv_scheme *sc, zv_pointer lst, zv_int index, zv_pointer val) {
  if (!is_pair(lst))
    return wrong_type_arg_error_prepackaged(sc, name_of(sc->list_set_symbol), make_integer(sc, 1), lst,
                                            type_name_string(sc, lst), sc->prepackaged_type_names[T_PAIR]);
  return list_set_p_pip_unchecked(sc, lst, index, val);
}

/* ---- list-tail ---- */

zv_pointer list_tail_p_pp(zv_scheme *sc, zv_pointer lst, zv_pointer ind) {
  if (!is_integer(ind)) return method_or_bust_pp(sc, ind, sc->list_tail_symbol, lst, ind, T_INTEGER, 2);
  if (!is_list_b(lst))
    return method_or_bust_with_type_pi(sc, lst, sc->list_tail_symbol, lst, integer(ind), a_list_string, 1);
  zv_int index = integer(ind);
  check_list_index(sc, sc->list_tail_symbol, 2, index, ind);
  zv_pointer p = lst;
  for (zv_int i = 0; i < index; i++) {
    if (!is_pair(p)) return index_range_error(sc, sc->list_tail_symbol, 2, index, ind, its_too_large_string);
    p = cdr(p);
  }
  return p;
}

zv_pointer g_list_tail(zv_scheme *sc, zv_pointer args) { return list_tail_p_pp(sc, car(args), cadr(args)); }

/* ---- the guarded walk shared by the searches ---- */

/* The first pair of x (a pair) whose car satisfies match, or null when the
 * list ends or the walk comes round to the slow pointer. The slow pointer
 * moves one pair for every N pairs of the walk. */
template <int N, typename Match>
static inline zv_pointer guarded_search(zv_pointer x, Match match) {
  zv_pointer slow = x;
  while (true) {
    for (int i = 0; i < N; i++) {
      if (match(car(x))) return x;
      x = cdr(x);
      if (!is_pair(x)) return nullptr;
    }
    slow = cdr(slow);
    if (x == slow) return nullptr;
  }
}

static inline zv_pointer car_or_false(zv_scheme *sc, zv_pointer p) { return p ? car(p) : sc->F; }
static inline zv_pointer tail_or_false(zv_scheme *sc, zv_pointer p) { return p ? p : sc->F; }

/* A string key matches itself or a string of the same length and bytes. */
static inline bool string_key_matches(zv_pointer key, zv_pointer v) {
  return v == key || (is_string(v) && scheme_strings_are_equal(key, v));
}

/* The plain or rest-only C function with the safe-procedure flag whose body
 * assoc and member may call directly, or null. */
static inline zv_function safe_c_body(zv_pointer f) {
  if ((type(f) == T_C_FUNCTION || type(f) == T_C_RST_NO_REQ_FUNCTION) && has_flag(f, T_SAFE_PROCEDURE))
    return c_function_call(f);
  return nullptr;
}

[[gnu::cold]] static zv_pointer not_two_arg_procedure(zv_scheme *sc, zv_pointer caller, zv_pointer f) {
  return wrong_type_arg_error_prepackaged(sc, name_of(caller), make_integer(sc, 3), f, type_name_string(sc, f),
                                          an_eq_func_string);
}

[[gnu::cold]] static zv_pointer not_an_alist(zv_scheme *sc, zv_pointer x) {
  return wrong_type_arg_error_prepackaged(sc, name_of(sc->assoc_symbol), make_integer(sc, 2), x,
                                          type_name_string(sc, x), an_association_list_string);
}

/* ---- association lists ---- */

extern "C" zv_pointer zv_assq(zv_scheme *sc, zv_pointer obj, zv_pointer x) {
  if (!is_pair(x)) return sc->F;
  return car_or_false(sc, guarded_search<8>(x, [obj](zv_pointer e) { return is_pair(e) && car(e) == obj; }));
}

static zv_pointer assoc_equal(zv_scheme *sc, zv_pointer obj, zv_pointer x) {
  if (!is_pair(x)) return sc->F;
  return car_or_false(
      sc, guarded_search<2>(x, [sc, obj](zv_pointer e) { return is_pair(e) && is_equal_1(sc, obj, car(e), nullptr); }));
}

/* equal? may run an open object's method, which may raise. */
extern "C" zv_pointer zv_assoc(zv_scheme *sc, zv_pointer obj, zv_pointer x) {
  return guard_entry(sc, [=] { return assoc_equal(sc, obj, x); });
}

/* The equal? search of the pair x. */
static zv_pointer assoc_1(zv_scheme *sc, zv_pointer obj, zv_pointer x) {
  if (is_string(obj))
    return car_or_false(
        sc, guarded_search<2>(x, [obj](zv_pointer e) { return is_pair(e) && string_key_matches(obj, car(e)); }));
  return assoc_equal(sc, obj, x);
}

zv_pointer assq_p_pp(zv_scheme *sc, zv_pointer obj, zv_pointer x) {
  if (is_pair(x)) return zv_assq(sc, obj, x);
  if (is_null(x)) return sc->F;
  return method_or_bust_with_type_pp(sc, x, sc->assq_symbol, obj, x, an_association_list_string, 2);
}

zv_pointer assv_p_pp(zv_scheme *sc, zv_pointer obj, zv_pointer x) {
  if (!is_pair(x)) {
    if (is_null(x)) return sc->F;
    return method_or_bust_with_type_pp(sc, x, sc->assv_symbol, obj, x, an_association_list_string, 2);
  }
  if (t_simple_p[type(obj)]) return zv_assq(sc, obj, x);
  return car_or_false(
      sc, guarded_search<2>(x, [sc, obj](zv_pointer e) { return is_pair(e) && zv_is_eqv(sc, obj, car(e)); }));
}

zv_pointer assoc_p_pp(zv_scheme *sc, zv_pointer obj, zv_pointer x) {
  if (is_null(x)) return sc->F;
  if (!is_pair(x))
    return method_or_bust_with_type(sc, x, sc->assoc_symbol, set_plist_2(sc, obj, x), an_association_list_string, 2);
  if (!is_pair(car(x))) return not_an_alist(sc, x);
  return t_simple_p[type(obj)] ? zv_assq(sc, obj, x) : assoc_1(sc, obj, x);
}

/* assq and assv also stand in for (assoc x 'alist eq?) and (assoc x 'alist
 * eqv?) at call sites (assoc_chooser); there the evaluated third argument
 * is checked, so a rebound eq? or eqv? still gets assoc's own search. */
static inline bool is_other_than(zv_pointer args, zv_function body) {
  return is_pair(cddr(args)) && safe_c_body(caddr(args)) != body;
}

zv_pointer g_assq(zv_scheme *sc, zv_pointer args) {
  if (is_other_than(args, g_is_eq)) return g_assoc(sc, args);
  return assq_p_pp(sc, car(args), cadr(args));
}

zv_pointer g_assv(zv_scheme *sc, zv_pointer args) {
  if (is_other_than(args, g_is_eqv)) return g_assoc(sc, args);
  return assv_p_pp(sc, car(args), cadr(args));
}

zv_pointer g_assoc(zv_scheme *sc, zv_pointer args) {
  zv_pointer obj = car(args), x = cadr(args);
  if (!is_null(x)) {
    if (!is_pair(x))
      return method_or_bust_with_type(sc, x, sc->assoc_symbol, args, an_association_list_string, 2);
    if (!is_pair(car(x))) return not_an_alist(sc, x);
  }
  if (!is_pair(cddr(args))) {
    if (is_null(x)) return sc->F;
    return t_simple_p[type(obj)] ? zv_assq(sc, obj, x) : assoc_1(sc, obj, x);
  }
  zv_pointer f = caddr(args);
  if (zv_function func = safe_c_body(f)) {
    if (func == g_is_eq) return is_null(x) ? sc->F : zv_assq(sc, obj, x);
    if (func == g_is_eqv) return assv_p_pp(sc, obj, x);
    if (!zv_is_aritable(sc, f, 2)) return not_two_arg_procedure(sc, sc->assoc_symbol, f);
    if (is_null(x)) return sc->F;
    /* obj and x stay reachable through args while func runs; both cars of
     * the scratch list are set for every call, since func may lend it out. */
    return car_or_false(sc, guarded_search<2>(x, [sc, func, obj, x](zv_pointer e) {
                          if (!is_pair(e)) not_an_alist(sc, x);
                          set_car(sc->t2_1, obj);
                          set_car(sc->t2_2, car(e));
                          return func(sc, sc->t2_1) != sc->F;
                        }));
  }
  if (type(f) <= T_RANDOM_STATE)
    return method_or_bust_with_type_one_arg_p(sc, f, sc->assoc_symbol, a_procedure_string);
  if (!zv_is_aritable(sc, f, 2)) return not_two_arg_procedure(sc, sc->assoc_symbol, f);
  if (is_null(x)) return sc->F;
  if (type(f) == T_CLOSURE && closure_paths.assoc)
    if (zv_pointer r = closure_paths.assoc(sc, args)) return r;
  /* A Scheme equality procedure is run by the evaluator's assoc step. */
  return start_assoc_if(sc, args, x);
}

/* ---- membership ---- */

extern "C" zv_pointer zv_memq(zv_scheme *sc, zv_pointer obj, zv_pointer x) {
  if (!is_pair(x)) return sc->F;
  return tail_or_false(sc, guarded_search<4>(x, [obj](zv_pointer e) { return e == obj; }));
}

/* No cycle guard: x must not be circular. */
extern "C" zv_pointer zv_member(zv_scheme *sc, zv_pointer obj, zv_pointer x) {
  return guard_entry(sc, [=] {
    for (zv_pointer p = x; is_pair(p); p = cdr(p))
      if (is_equal_1(sc, obj, car(p), nullptr)) return p;
    return sc->F;
  });
}

/* The eqv? search of the pair x for the number obj; other elements are skipped. */
static zv_pointer memv_number(zv_scheme *sc, zv_pointer obj, zv_pointer x) {
  return tail_or_false(
      sc, guarded_search<4>(x, [obj](zv_pointer e) { return t_number_p[type(e)] && numbers_are_eqv(obj, e); }));
}

/* The equal? search of the pair x. */
static zv_pointer member(zv_scheme *sc, zv_pointer obj, zv_pointer x) {
  if (is_string(obj))
    return tail_or_false(sc, guarded_search<2>(x, [obj](zv_pointer e) { return string_key_matches(obj, e); }));
  return tail_or_false(sc, guarded_search<4>(x, [sc, obj](zv_pointer e) { return is_equal_1(sc, obj, e, nullptr); }));
}

/* The search of member without an equality procedure, x a pair. */
static inline zv_pointer member_of_pair(zv_scheme *sc, zv_pointer obj, zv_pointer x) {
  if (t_simple_p[type(obj)]) return zv_memq(sc, obj, x);
  if (t_number_p[type(obj)]) return memv_number(sc, obj, x);
  return member(sc, obj, x);
}

zv_pointer memq_p_pp(zv_scheme *sc, zv_pointer obj, zv_pointer x) {
  if (is_pair(x)) return zv_memq(sc, obj, x);
  if (is_null(x)) return sc->F;
  return method_or_bust_with_type_pp(sc, x, sc->memq_symbol, obj, x, a_list_string, 2);
}

zv_pointer memv_p_pp(zv_scheme *sc, zv_pointer obj, zv_pointer x) {
  if (!is_pair(x)) {
    if (is_null(x)) return sc->F;
    return method_or_bust_with_type_pp(sc, x, sc->memv_symbol, obj, x, a_list_string, 2);
  }
  if (t_simple_p[type(obj)]) return zv_memq(sc, obj, x);
  if (t_number_p[type(obj)]) return memv_number(sc, obj, x);
  return tail_or_false(sc, guarded_search<2>(x, [sc, obj](zv_pointer e) { return zv_is_eqv(sc, obj, e); }));
}

zv_pointer member_p_pp(zv_scheme *sc, zv_pointer obj, zv_pointer x) {
  if (is_null(x)) return sc->F;
  if (!is_pair(x))
    return method_or_bust_with_type(sc, x, sc->member_symbol, set_plist_2(sc, obj, x), a_list_string, 2);
  return member_of_pair(sc, obj, x);
}

zv_pointer g_memq(zv_scheme *sc, zv_pointer args) { return memq_p_pp(sc, car(args), cadr(args)); }

/* memv also stands in for (member x 'list eqv?) (member_chooser). */
zv_pointer g_memv(zv_scheme *sc, zv_pointer args) {
  if (is_other_than(args, g_is_eqv)) return g_member(sc, args);
  return memv_p_pp(sc, car(args), cadr(args));
}

zv_pointer g_member(zv_scheme *sc, zv_pointer args) {
  zv_pointer obj = car(args), x = cadr(args);
  if (!is_list_b(x)) return method_or_bust_with_type(sc, x, sc->member_symbol, args, a_list_string, 2);
  if (!is_pair(cddr(args))) return is_null(x) ? sc->F : member_of_pair(sc, obj, x);
  zv_pointer f = caddr(args);
  if (zv_function func = safe_c_body(f)) {
    if (func == g_is_eq) return is_null(x) ? sc->F : zv_memq(sc, obj, x);
    if (func == g_is_eqv) return memv_p_pp(sc, obj, x);
    if (func == g_less) func = g_less_2;
    else if (func == g_greater) func = g_greater_2;
    else if (!zv_is_aritable(sc, f, 2)) return not_two_arg_procedure(sc, sc->member_symbol, f);
    if (is_null(x)) return sc->F;
    /* obj and x stay reachable through args while func runs. */
    return tail_or_false(sc, guarded_search<2>(x, [sc, func, obj](zv_pointer e) {
                           set_car(sc->t2_1, obj);
                           set_car(sc->t2_2, e);
                           return func(sc, sc->t2_1) != sc->F;
                         }));
  }
  if (type(f) <= T_RANDOM_STATE)
    return method_or_bust_with_type(sc, f, sc->member_symbol, args, a_procedure_string, 3);
  if (!zv_is_aritable(sc, f, 2)) return not_two_arg_procedure(sc, sc->member_symbol, f);
  if (is_null(x)) return sc->F;
  if (type(f) == T_CLOSURE && closure_paths.member)
    if (zv_pointer r = closure_paths.member(sc, args)) return r;
  /* A Scheme equality procedure is run by the evaluator's member step. */
  return start_member_if(sc, args, x);
}

/* ---- memq over a quoted list ----
 * The variants unroll the eq? tests for the length the chooser saw in a
 * quoted list. The list is a literal a program can still change, so every
 * step tests for a pair, and whatever follows the unrolled elements goes to
 * the guarded walk: the answer is always memq's. */

/* The tail from which the fixed tests go on: x itself when it is a pair, or
 * null when the walk has ended with #f. */
template <int N> static inline zv_pointer memq_unrolled(zv_pointer obj, zv_pointer *x) {
  for (int i = 0; i < N; i++) {
    if (!is_pair(*x)) return nullptr;
    if (car(*x) == obj) return *x;
    *x = cdr(*x);
  }
  return nullptr;
}

template <int N> static inline zv_pointer memq_n_p_pp(zv_scheme *sc, zv_pointer obj, zv_pointer x) {
  if (zv_pointer p = memq_unrolled<N>(obj, &x)) return p;
  return is_pair(x) ? zv_memq(sc, obj, x) : sc->F;
}

zv_pointer memq_2_p_pp(zv_scheme *sc, zv_pointer obj, zv_pointer x) { return memq_n_p_pp<2>(sc, obj, x); }
zv_pointer memq_3_p_pp(zv_scheme *sc, zv_pointer obj, zv_pointer x) { return memq_n_p_pp<3>(sc, obj, x); }
zv_pointer memq_4_p_pp(zv_scheme *sc, zv_pointer obj, zv_pointer x) { return memq_n_p_pp<4>(sc, obj, x); }

/* The bodies also serve (member x 'list eq?) (member_chooser): a third
 * argument that is not eq? itself, as when eq? was rebound, gets member. */
#define ZV_MEMQ_VARIANT(name, walk)                                                   \
  zv_pointer name(zv_scheme *sc, zv_pointer args) {                                   \
    if (is_other_than(args, g_is_eq)) return g_member(sc, args);                      \
    zv_pointer x = cadr(args);                                                        \
    if (!is_pair(x)) return memq_p_pp(sc, car(args), x);                              \
    return walk(sc, car(args), x);                                                    \
  }
ZV_MEMQ_VARIANT(g_memq_2, memq_2_p_pp)
ZV_MEMQ_VARIANT(g_memq_3, memq_3_p_pp)
ZV_MEMQ_VARIANT(g_memq_4, memq_4_p_pp)
ZV_MEMQ_VARIANT(g_memq_any, zv_memq)
#undef ZV_MEMQ_VARIANT

/* ---- choosers ---- */

/* (quote datum) with nothing after the datum, while quote has only its
 * top-level binding: the datum, else null. */
static zv_pointer quoted_datum(zv_scheme *sc, zv_pointer p) {
  if (is_pair(p) && car(p) == sc->quote_symbol && is_pair(cdr(p)) && is_null(cddr(p)) &&
      has_flag(sc->quote_symbol, T_GLOBAL))
    return cadr(p);
  return nullptr;
}

/* The second argument of the call is a quoted proper list of at least one
 * element (its length), else 0. */
static zv_int quoted_list_length(zv_scheme *sc, zv_pointer expr) {
  if (!is_pair(cdr(expr)) || !is_pair(cddr(expr))) return 0;
  zv_pointer l = quoted_datum(sc, caddr(expr));
  if (!l || !is_pair(l)) return 0;
  zv_int n = zv_list_length(sc, l);
  return (n < 1) ? 0 : n;
}

zv_pointer memq_chooser(zv_scheme *sc, zv_pointer f, int32_t, zv_pointer expr, bool) {
  zv_int n = quoted_list_length(sc, expr);
  if (n < 1) return f;
  if (n == 2) return sc->memq_2;
  if (n % 4 == 0) return sc->memq_4;
  if (n % 3 == 0) return sc->memq_3;
  return sc->memq_any;
}

/* The third argument of a three-argument call is the symbol sym itself,
 * not rebound anywhere but at top level. */
static bool third_is_global(zv_pointer expr, zv_pointer sym) {
  return is_pair(cdr(expr)) && is_pair(cddr(expr)) && is_pair(cdddr(expr)) && car(cdddr(expr)) == sym &&
         has_flag(sym, T_GLOBAL);
}

/* (member x 'list eq?) -> member's variant with the memq search that memq's
 * chooser picks for the list, (member x 'list eqv?) -> its memv variant; the
 * list must be quoted, so that an error never names memq or memv. */
zv_pointer member_chooser(zv_scheme *sc, zv_pointer f, int32_t args, zv_pointer expr, bool ops) {
  if (args != 3 || !ops || quoted_list_length(sc, expr) < 1 || !sc->member_variants[0]) return f;
  if (third_is_global(expr, sc->is_eq_symbol)) {
    zv_pointer v = memq_chooser(sc, f, 3, expr, false);
    const zv_pointer searches[4] = {sc->memq_2, sc->memq_3, sc->memq_4, sc->memq_any};
    for (int i = 0; i < 4; i++)
      if (v == searches[i]) return sc->member_variants[i];
    return f;
  }
  if (third_is_global(expr, sc->is_eqv_symbol)) return sc->member_variants[4];
  return f;
}

/* (assoc x 'alist eq?) -> assoc's variant with assq's search, eqv? -> with
 * assv's, for a quoted list of pairs only (the searches of assoc and assq
 * then agree, errors included). */
zv_pointer assoc_chooser(zv_scheme *sc, zv_pointer f, int32_t args, zv_pointer expr, bool ops) {
  if (args != 3 || !ops || quoted_list_length(sc, expr) < 1 || !sc->assoc_variants[0]) return f;
  for (zv_pointer p = cadr(caddr(expr)); is_pair(p); p = cdr(p))
    if (!is_pair(car(p))) return f;
  if (third_is_global(expr, sc->is_eq_symbol)) return sc->assoc_variants[0];
  if (third_is_global(expr, sc->is_eqv_symbol)) return sc->assoc_variants[1];
  return f;
}

zv_pointer list_set_chooser(zv_scheme *sc, zv_pointer f, int32_t args, zv_pointer expr, bool) {
  if (args != 3) return f;
  zv_pointer ind = caddr(expr);
  if (is_t_integer(ind) && integer(ind) >= 0 && integer(ind) < sc->max_list_length) return sc->list_set_i;
  return f;
}

zv_pointer list_ref_chooser(zv_scheme *sc, zv_pointer f, int32_t args, zv_pointer expr, bool) {
  if (args != 2) return f;
  zv_pointer ind = caddr(expr);
  if (!is_t_integer(ind)) return f;
  switch (integer(ind)) {
  case 0: return sc->list_ref_at_0;
  case 1: return sc->list_ref_at_1;
  case 2: return sc->list_ref_at_2;
  default: return f;
  }
}
