/* Value makers that several unit test files share: a number (or symbol) read
 * from its text, and a proper list of given values. */
#ifndef ZV_TESTS_VALUES_HELPERS_H
#define ZV_TESTS_VALUES_HELPERS_H

#include <stdio.h>

#include <initializer_list>

#include "core/scheme.h"
#include "data/lists.h"
#include "data/numbers.h"

/* A value read from text the way the reader reads a token (symbols for non-numbers). */
inline zv_pointer num(zv_scheme *sc, const char *text) {
  char buf[256];
  snprintf(buf, sizeof(buf), "%s", text);
  return make_atom(sc, buf, 10, true);
}

/* The proper list of items, in their order. */
inline zv_pointer list(zv_scheme *sc, std::initializer_list<zv_pointer> items) {
  zv_pointer r = sc->nil;
  for (const zv_pointer *p = items.end(); p != items.begin();) r = cons(sc, *--p, r);
  return r;
}

#endif
