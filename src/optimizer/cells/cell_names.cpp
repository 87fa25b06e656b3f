/* The name table of the compiled cells, made from cell_names.def. */
#include "optimizer/cells/cells.h"

const cell_name_t cell_names[] = {
#define ZV_CELL(name, ...) {#name, (void *)name, operand_bits(__VA_ARGS__)},
#include "optimizer/cells/cell_names.def"
#undef ZV_CELL
};
const int32_t cell_names_count = int32_t(sizeof(cell_names) / sizeof(cell_names[0]));
