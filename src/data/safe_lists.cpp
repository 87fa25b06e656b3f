/* The cache of reusable argument lists: one permanent list per length from 1
 * to 63, lent out for one call with the in-use bit on its first pair, so that
 * calls with a known argument count allocate no pairs. When the cached list
 * of a length is busy (a nested call) or the length is 64 or more, the caller
 * gets a fresh heap list instead. zv_error releases the list last lent, and
 * where an error lands, every list lent by the frames it unwound. */
#include "data/lists.h"

#include "core/stacks.h"

/* Marks the cached list of length n lent by the frame at the current depth. */
static inline zv_pointer lend_cached(zv_scheme *sc, zv_int n) {
  zv_pointer lst = sc->safe_lists[n];
  sc->current_safe_list = int32_t(n);
  sc->safe_list_depth[n] = stack_depth(sc);
  set_flag(lst, T_IN_USE);
  return lst;
}

void init_safe_lists(zv_scheme *sc) {
  sc->safe_lists[0] = sc->nil;
  for (int32_t i = 1; i < NUM_PREMADE_SAFE_LISTS; i++) sc->safe_lists[i] = permanent_list(sc, i);
  for (int32_t i = NUM_PREMADE_SAFE_LISTS; i < NUM_SAFE_LISTS; i++) sc->safe_lists[i] = sc->nil;
  sc->current_safe_list = 0;
  for (int32_t i = 0; i < NUM_SAFE_LISTS; i++) sc->safe_list_depth[i] = 0;
}

/* A lender whose frame lay above depth was unwound by an error and never
 * gives its list back; one at or below depth is still running. */
void release_safe_lists_above(zv_scheme *sc, int64_t depth) {
  for (int32_t i = 1; i < NUM_SAFE_LISTS; i++) {
    zv_pointer lst = sc->safe_lists[i];
    if (is_pair(lst) && has_flag(lst, T_IN_USE) && sc->safe_list_depth[i] > depth) clear_flag(lst, T_IN_USE);
  }
  if (sc->current_safe_list > 0 && !safe_list_is_in_use(sc->safe_lists[sc->current_safe_list]))
    sc->current_safe_list = 0;
}

/* A request for length 0 gets () and changes nothing: entry 0 is never made,
 * and no constant may carry the in-use bit. */

zv_pointer make_safe_list(zv_scheme *sc, zv_int n) {
  if (n <= 0) return sc->nil;
  if (n < NUM_SAFE_LISTS) {
    sc->current_safe_list = int32_t(n);
    if (!is_pair(sc->safe_lists[n])) sc->safe_lists[n] = permanent_list(sc, n);
    if (!has_flag(sc->safe_lists[n], T_IN_USE)) return lend_cached(sc, n);
  }
  return make_big_list(sc, n, sc->nil);
}

zv_pointer safe_list_if_possible(zv_scheme *sc, zv_int n) {
  if (n > 0 && n < NUM_PREMADE_SAFE_LISTS) {
    if (!has_flag(sc->safe_lists[n], T_IN_USE)) return lend_cached(sc, n);
  }
  return make_safe_list(sc, n);
}

zv_pointer safe_list_1(zv_scheme *sc) {
  if (!has_flag(sc->safe_lists[1], T_IN_USE)) return lend_cached(sc, 1);
  return cons(sc, sc->nil, sc->nil);
}

zv_pointer safe_list_2(zv_scheme *sc) {
  if (!has_flag(sc->safe_lists[2], T_IN_USE)) return lend_cached(sc, 2);
  zv_pointer x = cons(sc, sc->nil, sc->nil);
  return cons_unchecked(sc, sc->nil, x);
}
