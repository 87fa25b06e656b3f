/* Documentation texts, help and signatures of procedures, syntax and data. */
#ifndef ZV_EVAL_DOCS_H
#define ZV_EVAL_DOCS_H

#include "core/cell.h"
#include "core/scheme.h"

/* Makes the shared signature lists of applicable data (string_signature ...
 * pair_signature); once per interpreter, during zv_init. */
void init_signatures(zv_scheme *sc);


zv_pointer g_documentation(zv_scheme *sc, zv_pointer args);
zv_pointer g_help(zv_scheme *sc, zv_pointer args);
zv_pointer g_signature(zv_scheme *sc, zv_pointer args);

#endif
