/* The table of the record's symbol fields and their names, derived from the
 * same list that declares the fields; start-up interns the names from it. */
#include "core/scheme.h"

#define ZV_WHEN_rootlet ZV_SYMBOL_AT_ROOTLET
#define ZV_WHEN_init ZV_SYMBOL_AT_INIT
#define ZV_WHEN_lazy ZV_SYMBOL_ON_FIRST_USE

const zv_symbol_field zv_symbol_fields[ZV_NUM_SYMBOL_FIELDS] = {
#define ZV_SYMBOL(field, name, when) {&zv_scheme::field, name, ZV_WHEN_##when},
#include "core/symbol_fields.def"
#undef ZV_SYMBOL
};
