/* The fast paths of the built-ins that take a closure (sort!, member,
 * assoc, map, for-each), which compile the closure's body and run it per
 * element without the evaluator. The optimizer fills the table once per
 * process (init_closure_paths); a built-in whose entry is null, or refuses,
 * takes its general path, which the fast path gives the same results as. */
#ifndef ZV_DATA_CLOSURE_PATHS_H
#define ZV_DATA_CLOSURE_PATHS_H

#include "core/cell.h"
#include "core/scheme.h"

struct closure_paths_t {
  /* Sorts vec, sort!'s private vector of at least two elements, by the
   * closure less; false, with vec untouched, when less has no fast form. */
  bool (*sort)(zv_scheme *sc, zv_pointer vec, zv_pointer less);
  /* member and assoc: args is the call's (obj x f), f a closure, x a
   * non-empty list (for assoc, its first element a pair). The result, or
   * null when f has no fast form. */
  zv_pointer (*member)(zv_scheme *sc, zv_pointer args);
  zv_pointer (*assoc)(zv_scheme *sc, zv_pointer args);
  /* for-each and map of f, a closure of one parameter, over seq (checked,
   * not ()); of f, a closure of two, over s1 and s2. The result, or null
   * when nothing ran: the body has no compiled form or the sequences no
   * compiled loop. */
  zv_pointer (*for_each)(zv_scheme *sc, zv_pointer f, zv_pointer seq);
  zv_pointer (*map)(zv_scheme *sc, zv_pointer f, zv_pointer seq);
  zv_pointer (*for_each_2)(zv_scheme *sc, zv_pointer f, zv_pointer s1, zv_pointer s2);
  zv_pointer (*map_2)(zv_scheme *sc, zv_pointer f, zv_pointer s1, zv_pointer s2);
};
extern closure_paths_t closure_paths;

/* The error of a list that turned out circular while map or for-each
 * walked it (the caller's name symbol, its argument number k). */
[[noreturn]] void map_circular_list_error(zv_scheme *sc, zv_pointer caller, zv_int k, zv_pointer x);

/* The error of assoc's equality step at a later element that is not a pair
 * (args is the call's argument list). */
[[noreturn]] void assoc_not_an_alist_error(zv_scheme *sc, zv_pointer args);

#endif
