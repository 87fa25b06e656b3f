/* Interpreter start-up and teardown: zv_init assembles a complete
 * interpreter from the areas' initializers and registers every syntax form
 * and built-in; zv_free releases it again. */
#ifndef ZV_EVAL_INIT_H
#define ZV_EVAL_INIT_H

#include "core/scheme.h"

/* Registers the syntax forms, the record's symbols, keywords and error
 * templates, and every row of the built-in table; switches the collector on. */
void init_rootlet(zv_scheme *sc);

/* A permanent signature list from its text (see builtins.def), circular
 * from entry cycle when cycle >= 0. */
zv_pointer signature_from_text(zv_scheme *sc, const char *text, int cycle);

#endif
