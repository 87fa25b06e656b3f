/* Choosers that live with the optimizer's start-up rather than beside their
 * built-in: those that store a specialised operation code into the call. */
#ifndef ZV_OPTIMIZER_SITES_CHOOSERS_H
#define ZV_OPTIMIZER_SITES_CHOOSERS_H

#include <stdint.h>

#include "core/scheme.h"

/* defined?: (defined? sym (rootlet)) with the rootlet unrebound gets the
 * variant that takes its arguments unevaluated, under HOP_SAFE_C_NC. */
zv_pointer is_defined_chooser(zv_scheme *sc, zv_pointer f, int32_t args, zv_pointer expr, bool ops);
/* +: the fixed-count and argument-kind variants; (+ i (random k)), i and k
 * integer constants, gets add_i_random under HOP_SAFE_C_NC. */
zv_pointer add_chooser(zv_scheme *sc, zv_pointer f, int32_t args, zv_pointer expr, bool ops);
/* hash-table-set!: the counting idiom under HOP_SSA_DIRECT becomes
 * HOP_HASH_TABLE_INCREMENT; the built-in itself stays. */
zv_pointer hash_table_set_chooser(zv_scheme *sc, zv_pointer f, int32_t args, zv_pointer expr, bool ops);

#endif
