/* Signature lists: permanent lists of a procedure's result type and argument
 * types, circular from a cycle point for rest arguments, and permanent_list,
 * the maker of permanent lists they share with the reusable argument lists.
 * Nothing here allocates from the heap but a refused length's error. */
#include <cstdarg>

#include "core/error.h"
#include "data/lists.h"
#include "data/strings.h"

zv_pointer permanent_list(zv_scheme *sc, zv_int len) {
  zv_pointer result = sc->nil;
  for (zv_int i = 0; i < len; i++) result = permanent_cons(sc, sc->nil, result, PERMANENT_PAIR_TYPE);
  return result;
}

/* A valid entry is a list, a boolean, or a symbol that is not a keyword. */
static bool is_valid_signature_entry(zv_pointer p) {
  switch (type(p)) {
  case T_PAIR:
  case T_BOOLEAN:
    return true;
  case T_SYMBOL:
    return !has_flag(p, T_KEYWORD);
  default:
    return false;
  }
}

/* Stores the len entries of ap into lst in order, warning about invalid
 * ones (they are stored all the same). Returns the pair at cycle_point (or
 * null when it is out of range) and the last pair through *last. */
static zv_pointer fill_signature(zv_scheme *sc, zv_pointer lst, zv_int cycle_point, va_list ap, const char *who,
                                 zv_pointer *last) {
  zv_pointer cycle_pair = nullptr;
  zv_int i = 0;
  for (zv_pointer p = lst; is_pair(p); p = cdr(p), i++) {
    zv_pointer entry = va_arg(ap, zv_pointer);
    set_car(p, entry);
    if (!is_valid_signature_entry(entry))
      zv_warn(sc, 512, "%s got an invalid entry at position %lld", who, (long long)i);
    if (i == cycle_point) cycle_pair = p;
    *last = p;
  }
  return cycle_pair;
}

/* The signature list of the len entries of ap, circular from cycle_point
 * (plain for one outside 0 .. len-1, which no caller passes, rather than
 * pointing its end at a pair that does not exist). A len above
 * (*zv* 'max-list-length), len_arg-th argument of who, is refused before
 * anything is made. */
static zv_pointer signature_list(zv_scheme *sc, zv_int cycle_point, zv_int len, va_list ap, const char *who,
                                 zv_int len_arg) {
  if (zv_pointer refused = refuse_list_length(sc, text(sc, who), len_arg, len)) return refused;
  zv_pointer lst = permanent_list(sc, len);
  if (len < 1) return lst;
  zv_pointer last = nullptr;
  zv_pointer cycle_pair = fill_signature(sc, lst, cycle_point, ap, who, &last);
  if (cycle_pair) set_cdr(last, cycle_pair);
  return lst;
}

extern "C" zv_pointer zv_make_signature(zv_scheme *sc, zv_int len, ...) {
  va_list ap;
  va_start(ap, len);
  zv_pointer lst = guard_entry(sc, [&] { return signature_list(sc, -1, len, ap, "zv_make_signature", 2); });
  va_end(ap);
  return lst;
}

extern "C" zv_pointer zv_make_circular_signature(zv_scheme *sc, zv_int cycle_point, zv_int len, ...) {
  va_list ap;
  va_start(ap, len);
  zv_pointer lst =
      guard_entry(sc, [&] { return signature_list(sc, cycle_point, len, ap, "zv_make_circular_signature", 3); });
  va_end(ap);
  return lst;
}
