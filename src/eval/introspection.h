/* Builders of the reporting fields of *zv* (memory-usage, stack, history,
 * catches, c-types, file-names, gc-protected-objects) and the kmg size pair. */
#ifndef ZV_EVAL_INTROSPECTION_H
#define ZV_EVAL_INTROSPECTION_H

#include "core/cell.h"
#include "core/scheme.h"

/* (bytes . text): the count and a string showing it in decimal units (1.5k, 4.1M, 2.0G). */
zv_pointer kmg(zv_scheme *sc, zv_int bytes);
/* A new let of the interpreter's memory measurements. */
zv_pointer memory_usage(zv_scheme *sc);
/* One (code args let name) per frame of stack's top words, innermost first. */
zv_pointer sl_stack_entries(zv_scheme *sc, zv_pointer stack, int64_t top);
/* The history ring after culling (the ring itself). */
zv_pointer sl_history(zv_scheme *sc);
zv_pointer sl_active_catches(zv_scheme *sc);
zv_pointer sl_c_types(zv_scheme *sc);
zv_pointer sl_file_names(zv_scheme *sc);
zv_pointer sl_protected_objects(zv_scheme *sc);

#endif
