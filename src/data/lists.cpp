/* Pairs, the car/cdr family, list predicates and lengths, and list
 * construction and copying. The C interface trusts its caller; the built-ins
 * and their typed variants check every pair they step through. Builders keep
 * their partial results in the record's marked scratch fields (value, w, y,
 * u, temp6), so a collection started by a later allocation keeps them. */
#include "data/lists.h"

#include <cstdarg>
#include <cstring>

#include "core/constants.h"
#include "core/error.h"
#include "core/lets.h"
#include "core/protect.h"
#include "core/scratch.h"
#include "core/symbols.h"
#include "data/numbers.h"
#include "data/sequences.h"
#include "data/strings.h"

/* The name string of a built-in's symbol, for error reports. */
static inline zv_pointer name_of(zv_pointer sym) { return symbol_name_cell(sym); }

/* ---- the C interface ---- */

extern "C" zv_pointer zv_cons(zv_scheme *sc, zv_pointer a, zv_pointer b) { return cons(sc, a, b); }
extern "C" bool zv_is_pair(zv_pointer p) { return is_pair(p); }
extern "C" zv_pointer zv_car(zv_pointer p) { return car(p); }
extern "C" zv_pointer zv_cdr(zv_pointer p) { return cdr(p); }
extern "C" zv_pointer zv_set_car(zv_pointer p, zv_pointer q) {
  set_car(p, q);
  return q;
}
extern "C" zv_pointer zv_set_cdr(zv_pointer p, zv_pointer q) {
  set_cdr(p, q);
  return q;
}

/* The steps of an accessor's name, in the order they are taken (its letters
 * between c and r, right to left). */
template <size_t N>
struct cxr_steps {
  char s[N];
  constexpr cxr_steps(const char (&a)[N]) {
    for (size_t i = 0; i < N; i++) s[i] = a[i];
  }
  static constexpr size_t count = N - 1;
};

template <cxr_steps S>
static inline zv_pointer cxr_unchecked(zv_pointer p) {
  for (size_t i = 0; i < S.count; i++) p = (S.s[i] == 'a') ? car(p) : cdr(p);
  return p;
}

#define ZV_CXR_C_ACCESSOR(name, steps, typed) \
  extern "C" zv_pointer zv_##name(zv_pointer p) { return cxr_unchecked<steps>(p); }
ZV_CXR_ACCESSORS(ZV_CXR_C_ACCESSOR)
#undef ZV_CXR_C_ACCESSOR

/* ---- cons, car, cdr, set-car!, set-cdr! ---- */

zv_pointer g_cons(zv_scheme *sc, zv_pointer args) { return cons(sc, car(args), cadr(args)); }
zv_pointer cons_p_pp(zv_scheme *sc, zv_pointer p1, zv_pointer p2) { return cons(sc, p1, p2); }

zv_pointer g_car(zv_scheme *sc, zv_pointer args) {
  zv_pointer p = car(args);
  if (is_pair(p)) return car(p);
  return method_or_bust_one_arg(sc, p, sc->car_symbol, args, T_PAIR);
}

zv_pointer g_cdr(zv_scheme *sc, zv_pointer args) {
  zv_pointer p = car(args);
  if (is_pair(p)) return cdr(p);
  return method_or_bust_one_arg(sc, p, sc->cdr_symbol, args, T_PAIR);
}

zv_pointer car_p_p(zv_scheme *sc, zv_pointer p) {
  if (is_pair(p)) return car(p);
  return method_or_bust_one_arg(sc, p, sc->car_symbol, set_plist_1(sc, p), T_PAIR);
}

zv_pointer cdr_p_p(zv_scheme *sc, zv_pointer p) {
  if (is_pair(p)) return cdr(p);
  return method_or_bust_one_arg(sc, p, sc->cdr_symbol, set_plist_1(sc, p), T_PAIR);
}

zv_pointer g_set_car(zv_scheme *sc, zv_pointer args) {
  zv_pointer p = car(args);
  if (is_pair(p) && !is_immutable(p)) {
    set_car(p, cadr(args));
    return cadr(args);
  }
  return mutable_method_or_bust(sc, p, sc->set_car_symbol, args, T_PAIR, 1);
}

zv_pointer g_set_cdr(zv_scheme *sc, zv_pointer args) {
  zv_pointer p = car(args);
  if (is_pair(p) && !is_immutable(p)) {
    set_cdr(p, cadr(args));
    return cadr(args);
  }
  return mutable_method_or_bust(sc, p, sc->set_cdr_symbol, args, T_PAIR, 1);
}

zv_pointer set_car_p_pp(zv_scheme *sc, zv_pointer p, zv_pointer v) {
  if (is_pair(p) && !is_immutable(p)) {
    set_car(p, v);
    return v;
  }
  return mutable_method_or_bust(sc, p, sc->set_car_symbol, set_plist_2(sc, p, v), T_PAIR, 1);
}

zv_pointer set_cdr_p_pp(zv_scheme *sc, zv_pointer p, zv_pointer v) {
  if (is_pair(p) && !is_immutable(p)) {
    set_cdr(p, v);
    return v;
  }
  return mutable_method_or_bust(sc, p, sc->set_cdr_symbol, set_plist_2(sc, p, v), T_PAIR, 1);
}

/* ---- the compositions caar .. cddddr ---- */

/* "a pair whose cYr is also a pair", for the 14 paths Y of one to three
 * letters, in the order car cdr caar cadr cdar cddr caaar .. cdddr. */
static zv_pointer *const pair_path_strings[14] = {
  &car_a_list_string,   &cdr_a_list_string,   &caar_a_list_string,  &cadr_a_list_string,
  &cdar_a_list_string,  &cddr_a_list_string,  &caaar_a_list_string, &caadr_a_list_string,
  &cadar_a_list_string, &caddr_a_list_string, &cdaar_a_list_string, &cdadr_a_list_string,
  &cddar_a_list_string, &cdddr_a_list_string};

/* Index in pair_path_strings of the path walked by the first k steps: the
 * path's name reads those steps right to left, a before d. */
template <cxr_steps S>
static constexpr int path_index(size_t k) {
  int v = 0;
  for (size_t i = 0; i < k; i++) v = 2 * v + (S.s[k - 1 - i] == 'd');
  return (1 << k) - 2 + v;
}
static_assert(path_index<cxr_steps("dda")>(2) == 5, "cddr");
static_assert(path_index<cxr_steps("ada")>(2) == 4, "cdar");
static_assert(path_index<cxr_steps("ddda")>(3) == 13, "cdddr");
static_assert(path_index<cxr_steps("aad")>(1) == 0, "car");

/* The accessor's wrong-type error after k steps: names the whole argument p
 * and the description of the path walked so far. */
[[gnu::cold]] static zv_pointer cxr_path_error(zv_scheme *sc, zv_pointer sym, zv_pointer p, int index) {
  return simple_wrong_type_arg_error_prepackaged(sc, name_of(sym), p, sc->unused, *pair_path_strings[index]);
}

/* An accessor applied to p. args is the built-in's own argument list for
 * the method call, or null to pass (p) in plist_1. */
template <cxr_steps S>
static inline zv_pointer cxr(zv_scheme *sc, zv_pointer p, zv_pointer sym, zv_pointer args) {
  if (!is_pair(p)) return method_or_bust_one_arg(sc, p, sym, args ? args : set_plist_1(sc, p), T_PAIR);
  zv_pointer x = p;
  for (size_t i = 0; i < S.count; i++) {
    x = (S.s[i] == 'a') ? car(x) : cdr(x);
    if (i + 1 < S.count && !is_pair(x)) return cxr_path_error(sc, sym, p, path_index<S>(i + 1));
  }
  return x;
}

/* Accessors with a typed variant: the g_ body passes its own argument list
 * when it does the work itself, or delegates to the typed variant. */
#define ZV_CXR_OWN(name, steps)                                                        \
  zv_pointer name##_p_p(zv_scheme *sc, zv_pointer p) {                                \
    return cxr<steps>(sc, p, sc->name##_symbol, nullptr);                             \
  }                                                                                   \
  zv_pointer g_##name(zv_scheme *sc, zv_pointer args) {                               \
    return cxr<steps>(sc, car(args), sc->name##_symbol, args);                        \
  }
#define ZV_CXR_DELEGATES(name, steps)                                                  \
  zv_pointer name##_p_p(zv_scheme *sc, zv_pointer p) {                                \
    return cxr<steps>(sc, p, sc->name##_symbol, nullptr);                             \
  }                                                                                   \
  zv_pointer g_##name(zv_scheme *sc, zv_pointer args) { return name##_p_p(sc, car(args)); }
/* The four-step accessors without a typed variant. */
#define ZV_CXR_GENERIC(name, steps)                                                    \
  zv_pointer g_##name(zv_scheme *sc, zv_pointer args) {                               \
    return cxr<steps>(sc, car(args), sc->name##_symbol, args);                        \
  }

ZV_CXR_OWN(caar, "aa")
ZV_CXR_OWN(cadr, "da")
ZV_CXR_OWN(cdar, "ad")
ZV_CXR_OWN(cddr, "dd")
ZV_CXR_DELEGATES(caaar, "aaa")
ZV_CXR_OWN(caadr, "daa")
ZV_CXR_OWN(cadar, "ada")
ZV_CXR_OWN(caddr, "dda")
ZV_CXR_DELEGATES(cdaar, "aad")
ZV_CXR_DELEGATES(cdadr, "dad")
ZV_CXR_DELEGATES(cddar, "add")
ZV_CXR_DELEGATES(cdddr, "ddd")
ZV_CXR_GENERIC(caaaar, "aaaa")
ZV_CXR_GENERIC(caaadr, "daaa")
ZV_CXR_GENERIC(caadar, "adaa")
ZV_CXR_DELEGATES(caaddr, "ddaa")
ZV_CXR_GENERIC(cadaar, "aada")
ZV_CXR_DELEGATES(cadadr, "dada")
ZV_CXR_DELEGATES(caddar, "adda")
ZV_CXR_DELEGATES(cadddr, "ddda")
ZV_CXR_GENERIC(cdaaar, "aaad")
ZV_CXR_GENERIC(cdaadr, "daad")
ZV_CXR_GENERIC(cdadar, "adad")
ZV_CXR_GENERIC(cdaddr, "ddad")
ZV_CXR_GENERIC(cddaar, "aadd")
ZV_CXR_GENERIC(cddadr, "dadd")
ZV_CXR_GENERIC(cdddar, "addd")
ZV_CXR_GENERIC(cddddr, "dddd")

#undef ZV_CXR_OWN
#undef ZV_CXR_DELEGATES
#undef ZV_CXR_GENERIC

/* ---- list-ref at a literal index 0, 1 or 2 ----
 * The chooser saw the index in the call. A list too short or dotted, or a
 * max-list-length lowered below the index since, goes to list-ref itself,
 * so every error is the built-in's. */

zv_pointer g_list_ref_at_0(zv_scheme *sc, zv_pointer args) {
  zv_pointer lst = car(args);
  if (!is_pair(lst) || sc->max_list_length < 0) return g_list_ref(sc, args);
  return car(lst);
}

zv_pointer g_list_ref_at_1(zv_scheme *sc, zv_pointer args) {
  zv_pointer lst = car(args);
  if (!is_pair(lst) || !is_pair(cdr(lst)) || sc->max_list_length < 1) return g_list_ref(sc, args);
  return cadr(lst);
}

zv_pointer g_list_ref_at_2(zv_scheme *sc, zv_pointer args) {
  zv_pointer lst = car(args);
  if (!is_pair(lst) || !is_pair(cdr(lst)) || !is_pair(cddr(lst)) || sc->max_list_length < 2)
    return g_list_ref(sc, args);
  return caddr(lst);
}

/* ---- list predicates and lengths ---- */

extern "C" bool zv_is_list(zv_scheme *, zv_pointer p) { return is_list_b(p); }

/* A two-speed walk: proper lists give their length, dotted lists minus the
 * number of their pairs, and a cycle (caught when the walkers meet), (),
 * and non-lists give 0. */
extern "C" zv_int zv_list_length(zv_scheme *sc, zv_pointer a) {
  zv_pointer fast = a, slow = a;
  for (zv_int i = 0;; i += 2) {
    if (!is_pair(fast)) return (fast == sc->nil) ? i : -i;
    fast = cdr(fast);
    if (!is_pair(fast)) return (fast == sc->nil) ? i + 1 : -(i + 1);
    fast = cdr(fast);
    slow = cdr(slow);
    if (fast == slow) return 0;
  }
}

/* A five-to-one walk: the end is tested after every step, the walkers are
 * compared once per five steps. On a cycle of L pairs entered after m, they
 * meet once k >= m iterations have run and 4k is a multiple of L. */
extern "C" bool zv_is_proper_list(zv_scheme *sc, zv_pointer lst) {
  zv_pointer fast = lst, slow = lst;
  for (;;) {
    if (!is_pair(fast)) return fast == sc->nil;
    for (int i = 0; i < 4; i++) {
      fast = cdr(fast);
      if (!is_pair(fast)) return fast == sc->nil;
    }
    fast = cdr(fast);
    slow = cdr(slow);
    if (fast == slow) return false;
  }
}

zv_pointer g_is_pair(zv_scheme *sc, zv_pointer args) {
  zv_pointer p = car(args);
  if (is_pair(p)) return sc->T;
  if (has_methods(p) && sc->has_openlets) return apply_boolean_method(sc, p, sc->is_pair_symbol);
  return sc->F;
}

zv_pointer g_is_list(zv_scheme *sc, zv_pointer args) {
  zv_pointer p = car(args);
  if (is_list_b(p)) return sc->T;
  if (has_methods(p) && sc->has_openlets) return apply_boolean_method(sc, p, sc->is_list_symbol);
  return sc->F;
}

zv_pointer g_is_proper_list(zv_scheme *sc, zv_pointer args) {
  return zv_is_proper_list(sc, car(args)) ? sc->T : sc->F;
}

zv_pointer is_pair_p_p(zv_scheme *sc, zv_pointer p) { return is_pair(p) ? sc->T : sc->F; }
zv_pointer is_proper_list_p_p(zv_scheme *sc, zv_pointer p) { return zv_is_proper_list(sc, p) ? sc->T : sc->F; }

/* ---- making lists ---- */

/* Short lists take one checking allocation for their last pair and prepend
 * the rest within the free margin; longer ones reserve every cell first. */
constexpr zv_int SHORT_LIST_LENGTH = 7;

zv_pointer make_big_list(zv_scheme *sc, zv_int len, zv_pointer init) {
  check_free_heap_size(sc, len + 1);
  sc->value = sc->nil;
  for (zv_int i = 0; i < len; i++) sc->value = cons_unchecked(sc, init, sc->value);
  return sc->value;
}

zv_pointer make_list(zv_scheme *sc, zv_int len, zv_pointer init) {
  if (len == 0) return sc->nil;
  if (uint64_t(len - 1) < uint64_t(SHORT_LIST_LENGTH)) {
    zv_pointer x = cons(sc, init, sc->nil);
    for (zv_int i = 1; i < len; i++) x = cons_unchecked(sc, init, x);
    return x;
  }
  return make_big_list(sc, len, init);
}

zv_pointer refuse_list_length(zv_scheme *sc, zv_pointer caller, zv_int arg_n, zv_int len) {
  if (len <= sc->max_list_length) [[likely]]
    return nullptr;
  return out_of_range_error_nr(sc, caller, arg_n, make_integer(sc, len), its_too_large_string);
}

zv_pointer protected_make_list(zv_scheme *sc, zv_int len, zv_pointer init) {
  sc->temp6 = make_list(sc, len, init);
  return sc->temp6;
}

extern "C" zv_pointer zv_make_list(zv_scheme *sc, zv_int len, zv_pointer init) {
  return guard_entry(sc, [=] {
    zv_pointer refused = refuse_list_length(sc, sc->make_list_symbol, 1, len);
    return refused ? refused : make_list(sc, len, init);
  });
}

zv_pointer make_list_p_pp(zv_scheme *sc, zv_pointer n, zv_pointer init) {
  if (!is_integer(n)) return method_or_bust(sc, n, sc->make_list_symbol, set_plist_2(sc, n, init), T_INTEGER, 1);
  zv_int len = integer(n);
  if (len == 0) return sc->nil;
  if (len < 0)
    return out_of_range_error_prepackaged(sc, name_of(sc->make_list_symbol), small_ints[1], n, its_negative_string);
  zv_pointer refused = refuse_list_length(sc, sc->make_list_symbol, 1, len);
  return refused ? refused : make_list(sc, len, init);
}

zv_pointer g_make_list(zv_scheme *sc, zv_pointer args) {
  return make_list_p_pp(sc, car(args), is_pair(cdr(args)) ? cadr(args) : sc->F);
}

/* ---- copying lists ---- */

zv_pointer copy_proper_list(zv_scheme *sc, zv_pointer lst) {
  if (!is_pair(lst)) return sc->nil;
  sc->u = lst;
  zv_pointer tp = cons(sc, car(lst), sc->nil);
  sc->y = tp;
  zv_pointer p = cdr(lst);
  /* Two unchecked allocations, then a checking one: the trigger margin
   * covers the unchecked ones. */
  for (zv_pointer last = tp; is_pair(p);) {
    zv_pointer x = cons_unchecked(sc, car(p), sc->nil);
    set_cdr(last, x);
    last = x;
    p = cdr(p);
    if (!is_pair(p)) break;
    x = cons_unchecked(sc, car(p), sc->nil);
    set_cdr(last, x);
    last = x;
    p = cdr(p);
    if (!is_pair(p)) break;
    x = cons(sc, car(p), sc->nil);
    set_cdr(last, x);
    last = x;
    p = cdr(p);
  }
  sc->y = sc->nil;
  sc->u = sc->nil;
  return tp;
}

/* The cycle is found without marking the source: tortoise and hare meet
 * inside it, and a pointer from the head and one from the meeting point,
 * moving in step, meet at its first pair. No flag of the source changes, so
 * pairs that carry the multiple-values flag (or any other) keep it. */
zv_pointer copy_any_list(zv_scheme *sc, zv_pointer a) {
  zv_pointer slow = a, fast = a, start = nullptr;
  while (is_pair(fast) && is_pair(cdr(fast))) {
    fast = cdr(cdr(fast));
    slow = cdr(slow);
    if (fast == slow) {
      start = a;
      while (start != slow) {
        start = cdr(start);
        slow = cdr(slow);
      }
      break;
    }
  }
  zv_int count = 0; /* pairs to copy when circular: those before the cycle and one lap */
  if (start) {
    for (zv_pointer p = a; p != start; p = cdr(p)) count++;
    zv_pointer p = start;
    do {
      count++;
      p = cdr(p);
    } while (p != start);
  }
  sc->u = a;
  sc->w = cons(sc, car(a), sc->nil);
  zv_pointer last = sc->w, start_copy = (a == start) ? last : nullptr, p = cdr(a);
  if (start) {
    for (zv_int i = 1; i < count; i++, p = cdr(p)) {
      zv_pointer x = cons(sc, car(p), sc->nil);
      set_cdr(last, x);
      last = x;
      if (p == start) start_copy = x;
    }
    set_cdr(last, start_copy);
  } else {
    for (; is_pair(p); p = cdr(p)) {
      zv_pointer x = cons(sc, car(p), sc->nil);
      set_cdr(last, x);
      last = x;
    }
    set_cdr(last, p);
  }
  zv_pointer result = sc->w;
  sc->w = sc->nil;
  sc->u = sc->nil;
  return result;
}

zv_pointer copy_proper_list_with_arglist_error(zv_scheme *sc, zv_pointer lst) {
  if (lst == sc->nil) return lst;
  if (!is_pair(lst))
    return zv_error(sc, sc->syntax_error_symbol, set_elist_2(sc, wrap_string(sc, "stray dot?: ~S", 14), lst));
  sc->u = lst;
  zv_pointer tp = cons(sc, car(lst), sc->nil);
  sc->y = tp;
  zv_pointer p = cdr(lst);
  for (zv_pointer last = tp; is_pair(p); p = cdr(p)) {
    zv_pointer x = cons(sc, car(p), sc->nil);
    set_cdr(last, x);
    last = x;
  }
  sc->y = sc->nil;
  sc->u = sc->nil;
  if (p != sc->nil)
    return zv_error(sc, sc->syntax_error_symbol,
                    set_elist_2(sc, wrap_string(sc, "improper list of arguments: ~S", 30), lst));
  return tp;
}

/* ---- list and its fixed-arity variants ---- */

zv_pointer g_list(zv_scheme *sc, zv_pointer args) { return copy_proper_list(sc, args); }

zv_pointer list_p_p(zv_scheme *sc, zv_pointer p1) { return cons(sc, p1, sc->nil); }

zv_pointer list_p_pp(zv_scheme *sc, zv_pointer p1, zv_pointer p2) {
  zv_pointer x = cons(sc, p2, sc->nil);
  return cons_unchecked(sc, p1, x);
}

zv_pointer list_p_ppp(zv_scheme *sc, zv_pointer p1, zv_pointer p2, zv_pointer p3) {
  zv_pointer x = cons(sc, p3, sc->nil);
  x = cons_unchecked(sc, p2, x);
  return cons_unchecked(sc, p1, x);
}

zv_pointer g_list_0(zv_scheme *sc, zv_pointer) { return sc->nil; }
zv_pointer g_list_1(zv_scheme *sc, zv_pointer args) { return list_p_p(sc, car(args)); }
zv_pointer g_list_2(zv_scheme *sc, zv_pointer args) { return list_p_pp(sc, car(args), cadr(args)); }
zv_pointer g_list_3(zv_scheme *sc, zv_pointer args) { return list_p_ppp(sc, car(args), cadr(args), caddr(args)); }

zv_pointer g_list_4(zv_scheme *sc, zv_pointer args) {
  zv_pointer x = cons(sc, car(cdddr(args)), sc->nil);
  x = cons_unchecked(sc, caddr(args), x);
  x = cons_unchecked(sc, cadr(args), x);
  return cons_unchecked(sc, car(args), x);
}

zv_pointer list_chooser(zv_scheme *sc, zv_pointer f, int32_t args, zv_pointer, bool) {
  switch (args) {
  case 0: return sc->list_0;
  case 1: return sc->list_1;
  case 2: return sc->list_2;
  case 3: return sc->list_3;
  case 4: return sc->list_4;
  default: return f;
  }
}

/* ---- lists from C ---- */

/* Warns about every element that is not a valid cell; never raises. */
void check_list_validity(zv_scheme *sc, const char *caller, zv_pointer lst) {
  int32_t i = 1;
  for (zv_pointer p = lst; is_pair(p); p = cdr(p), i++)
    if (!zv_is_valid(sc, car(p))) zv_warn(sc, 256, "bad argument (#%d) to %s: %p\n", i, caller, (void *)car(p));
}

/* A fresh list of the num_values cells of ap, for the C entry who. With
 * terminated (zv_list_nl) the count must match the cells before a NULL: a
 * NULL among the first num_values, or none right after them, is an error. */
static zv_pointer list_of_arguments(zv_scheme *sc, const char *who, zv_int num_values, va_list ap, bool terminated) {
  if (zv_pointer refused = refuse_list_length(sc, text(sc, who), 2, num_values)) return refused;
  sc->w = make_list(sc, num_values, sc->nil);
  for (zv_pointer p = sc->w; is_pair(p); p = cdr(p)) {
    zv_pointer q = va_arg(ap, zv_pointer);
    if (terminated && !q) return wrong_number_of_args_error(sc, "not enough arguments for zv_list_nl: ~S", sc->w);
    set_car(p, q);
  }
  if (terminated && va_arg(ap, zv_pointer))
    return wrong_number_of_args_error(sc, "too many arguments for zv_list_nl: ~S", sc->w);
  if (sc->safety > 0) check_list_validity(sc, who, sc->w);
  zv_pointer result = sc->w;
  sc->w = sc->nil;
  return result;
}

extern "C" zv_pointer zv_list(zv_scheme *sc, zv_int num_values, ...) {
  if (num_values <= 0) return sc->nil;
  va_list ap;
  va_start(ap, num_values);
  zv_pointer result = guard_entry(sc, [&] { return list_of_arguments(sc, "zv_list", num_values, ap, false); });
  va_end(ap);
  return result;
}

extern "C" zv_pointer zv_list_nl(zv_scheme *sc, zv_int num_values, ...) {
  if (num_values <= 0) return sc->nil;
  va_list ap;
  va_start(ap, num_values);
  zv_pointer result = guard_entry(sc, [&] { return list_of_arguments(sc, "zv_list_nl", num_values, ap, true); });
  va_end(ap);
  return result;
}

/* ---- destructive helpers ---- */

zv_pointer append_in_place(zv_scheme *sc, zv_pointer a, zv_pointer b) {
  if (a == sc->nil) return b;
  zv_pointer p = a;
  while (cdr(p) != sc->nil) p = cdr(p);
  set_cdr(p, b);
  return a;
}

zv_pointer reverse_in_place_unchecked(zv_scheme *sc, zv_pointer term, zv_pointer list) {
  zv_pointer p = list, result = term;
  for (;;) {
    zv_pointer q;
    if (p == sc->nil) return result;
    q = cdr(p); set_cdr(p, result); result = p; p = q;
    if (p == sc->nil) return result;
    q = cdr(p); set_cdr(p, result); result = p; p = q;
    if (p == sc->nil) return result;
    q = cdr(p); set_cdr(p, result); result = p; p = q;
    if (p == sc->nil) return result;
    q = cdr(p); set_cdr(p, result); result = p; p = q;
  }
}

zv_pointer proper_list_reverse_in_place(zv_scheme *sc, zv_pointer list) {
  return reverse_in_place_unchecked(sc, sc->nil, list);
}

zv_pointer revappend(zv_scheme *sc, zv_pointer a, zv_pointer b) {
  if (is_null(a)) return b;
  sc->temp9 = b;
  zv_pointer p = copy_proper_list(sc, a);
  sc->temp9 = sc->nil;
  return reverse_in_place_unchecked(sc, b, p);
}

/* ---- append on lists ---- */

/* A fresh list of the elements of the sequence p (n of them), copied by the
 * generic copy into a list made for it. */
static zv_pointer sequence_to_fresh_list(zv_scheme *sc, zv_pointer p, zv_int n) {
  zv_pointer lst = protected_make_list(sc, n, sc->F);
  return zv_copy_1(sc, sc->append_symbol, set_plist_2(sc, p, lst));
}

/* args is a fresh copy of append's argument list, protected for the
 * duration by a frame on the stack; the result grows behind `last`, with its
 * head in y. Every argument but the last is copied; the last is shared. */
zv_pointer g_list_append(zv_scheme *sc, zv_pointer args) {
  gc_protect_via_stack(sc, args);
  zv_pointer head = sc->nil, last = nullptr;
  bool all_lists = true;
  for (zv_pointer rest = args; is_pair(rest); rest = cdr(rest)) {
    zv_pointer p = car(rest);
    /* p's own append takes over: the remaining arguments from p on, after
     * what has been made so far. args stays protected during the call,
     * whose values are append's own (a mark they left passes on). */
    if (has_active_methods(sc, p) && find_method(sc, find_let(sc, p), sc->append_symbol) != sc->undefined) {
      zv_pointer result =
          find_and_apply_method(sc, p, sc->append_symbol, (head == sc->nil) ? rest : set_ulist_1(sc, head, rest));
      sc->y = sc->nil;
      pop_own_frame(sc);
      return result;
    }
    if (!is_pair(cdr(rest))) { /* the last argument */
      if (head == sc->nil) {
        gc_unprotect_via_stack(sc);
        return p;
      }
      if (all_lists || p == sc->nil)
        set_cdr(last, p);
      else {
        zv_int n = sequence_length(sc, p);
        if (n > 0)
          set_cdr(last, sequence_to_fresh_list(sc, p, n));
        else if (n < 0)
          set_cdr(last, p);
      }
      sc->y = sc->nil;
      gc_unprotect_via_stack(sc);
      return head;
    }
    if (!t_sequence_p[type(p)] && !has_methods(p)) {
      sc->y = sc->nil;
      return wrong_type_arg_error_prepackaged(sc, name_of(sc->append_symbol), make_integer(sc, position_of(rest, args)),
                                              p, sc->unused, a_sequence_string);
    }
    if (p == sc->nil) continue;
    if (is_pair(p)) {
      if (!zv_is_proper_list(sc, p)) {
        sc->y = sc->nil;
        return wrong_type_arg_error_prepackaged(sc, name_of(sc->append_symbol),
                                                make_integer(sc, position_of(rest, args)), p, sc->unused,
                                                a_proper_list_string);
      }
      for (zv_pointer q = p; is_pair(q); q = cdr(q)) {
        zv_pointer x = cons(sc, car(q), sc->nil);
        if (head == sc->nil)
          head = sc->y = x;
        else
          set_cdr(last, x);
        last = x;
      }
      continue;
    }
    zv_int n = sequence_length(sc, p);
    if (n < 0) {
      sc->y = sc->nil;
      return wrong_type_arg_error_prepackaged(sc, name_of(sc->append_symbol), make_integer(sc, position_of(rest, args)),
                                              p, sc->unused, a_sequence_string);
    }
    all_lists = false;
    if (n == 0) continue;
    zv_pointer fresh = sequence_to_fresh_list(sc, p, n);
    if (head == sc->nil)
      head = sc->y = fresh;
    else
      set_cdr(last, fresh);
    for (last = fresh; is_pair(cdr(last)); last = cdr(last)) {}
  }
  gc_unprotect_via_stack(sc);
  return sc->nil;
}

