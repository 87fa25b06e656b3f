/* The table of every fx evaluator's name, address and family, generated
 * from fx_names.def: tests and debugging tools name an evaluator found in a
 * holder through it. */
#include <stdio.h>
#include <stdlib.h>

#include "optimizer/fx/fx_evaluators.h"


const fx_entry fx_evaluators[NUM_FX] = {
#define ZV_FX(name, family, ...) {#name, name, FAMILY_##family, operand_bits(__VA_ARGS__)},
#include "optimizer/fx/fx_names.def"
};

const char *fx_name(zv_function f) {
  if (!f) return nullptr;
  for (const fx_entry &e : fx_evaluators)
    if (e.f == f) return e.name;
  return nullptr;
}

#ifdef ZV_DEBUG
void fx_missing_slot(zv_pointer e, int n) {
  fprintf(stderr, "zv: an fx evaluator read slot %d of %s that has fewer slots\n", n,
          (e && is_let(e)) ? "a let" : "something that is not a let");
  abort();
}
#endif
