/* The profiler's tables (sc->profile_data), which the collector reads to
 * keep the names they record. The profiler (eval/profile.h) fills them. */
#ifndef ZV_CORE_PROFILE_DATA_H
#define ZV_CORE_PROFILE_DATA_H

#include "core/cell.h"

/* The tables, one per interpreter (sc->profile_data). Arrays come from the C
 * allocator, zero-filled, and grow with realloc; the new parts are zeroed. */
struct profile_data_t {
  zv_int size;          /* entries of funcs, let_names, files, lines; 5-word groups of timing_data */
  zv_int top;           /* one more than the highest position recorded; 0 when empty */
  zv_int excl_size;     /* entries of excl */
  zv_int excl_top;      /* nesting level of the outermost active profiled calls */
  zv_pointer *funcs;    /* per position: the function's name, or null */
  zv_pointer *let_names;/* per position: the profile-prefix symbol's value in the function's let, or null */
  zv_pointer *files;    /* per position: the definition's file name, or null */
  zv_int *timing_data;  /* per position: calls, depth, start, inclusive, exclusive */
  zv_int *excl;         /* per nesting level: time spent so far in nested profiled calls */
  zv_int *lines;        /* per position: the definition's line */
};

#endif
