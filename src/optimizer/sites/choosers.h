/* Choosers that live with the optimizer's start-up rather than beside their
 * built-in. */
#ifndef ZV_OPTIMIZER_SITES_CHOOSERS_H
#define ZV_OPTIMIZER_SITES_CHOOSERS_H

#include <stdint.h>

#include "core/scheme.h"

/* defined?: (defined? sym (rootlet)) with the rootlet unrebound gets the
 * variant that takes its arguments unevaluated, under HOP_SAFE_C_NC. */
zv_pointer is_defined_chooser(zv_scheme *sc, zv_pointer f, int32_t args, zv_pointer expr, bool ops);

#endif
