/* zv: an embeddable Scheme interpreter. The public C interface.
 * Every function takes the interpreter record first; values are cells owned
 * by the interpreter's heap (protect one to keep it across further calls). */
#ifndef ZV_H
#define ZV_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct zv_scheme zv_scheme;
typedef struct zv_cell *zv_pointer;
typedef int64_t zv_int;
typedef double zv_double;
typedef zv_pointer (*zv_function)(zv_scheme *sc, zv_pointer args);

/* Supplied by the host: called at every dispatch step of the evaluator and on
 * entry to the public evaluation, call and load functions. */
void GL_update(void);

/* ---- cells, heap and collector ---- */

/* ---- symbols, keywords, lets and definitions ---- */

/* ---- pairs and lists ---- */

/* ---- numbers ---- */

/* ---- characters and strings ---- */

/* ---- ports, printer and format ---- */

/* ---- errors and evaluation ---- */

/* ---- start-up and settings ---- */

#ifdef __cplusplus
}
#endif

#endif
