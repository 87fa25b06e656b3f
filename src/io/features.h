/* Features and libraries: provide, provided?, require and the setters of
 * *features* and *libraries* (zv_provide and zv_is_provided are in zv.h). */
#ifndef ZV_IO_FEATURES_H
#define ZV_IO_FEATURES_H

#include "core/scheme.h"

/* sym is eq? to an element of list; the walk stops at the first non-pair. */
bool is_memq(zv_pointer sym, zv_pointer list);
/* Adds sym to the *features* of the current let (its own binding there,
 * made when it has none); returns sym. */
zv_pointer c_provide(zv_scheme *sc, zv_pointer sym);
/* provided?'s typed implementation: sym is in the *features* seen from curlet. */
bool is_provided_b_7p(zv_scheme *sc, zv_pointer sym);


/* The built-ins: provided?, provide, require and the setters of *features* and *libraries*. */
zv_pointer g_is_provided(zv_scheme *sc, zv_pointer args);
zv_pointer g_provide(zv_scheme *sc, zv_pointer args);
zv_pointer g_require(zv_scheme *sc, zv_pointer args);
zv_pointer g_features_set(zv_scheme *sc, zv_pointer args);
zv_pointer g_libraries_set(zv_scheme *sc, zv_pointer args);
#endif
