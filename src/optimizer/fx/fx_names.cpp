/* The table of every fx evaluator's name, address and family, generated
 * from fx_names.def: tests and debugging tools name an evaluator found in a
 * holder through it. */
#include <stdio.h>
#include <stdlib.h>

#include "optimizer/fx/fx_evaluators.h"

#include <algorithm>
#include <mutex>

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

/* The rows that compute operands in place, by address: the selection asks
 * for every evaluator it installs. Filled once, read only after. */
namespace {
struct in_place_row {
  zv_function f;
  uint8_t operands;
  bool operator<(const in_place_row &o) const { return reinterpret_cast<uintptr_t>(f) < reinterpret_cast<uintptr_t>(o.f); }
};
in_place_row in_place_rows[NUM_FX];
int in_place_count;
std::once_flag in_place_once;

void fill_in_place_rows() {
  for (const fx_entry &e : fx_evaluators)
    if (e.in_place) in_place_rows[in_place_count++] = {e.f, e.in_place};
  std::sort(in_place_rows, in_place_rows + in_place_count);
}
} // namespace

uint8_t fx_in_place_operands(zv_function f) {
  std::call_once(in_place_once, fill_in_place_rows);
  const in_place_row *begin = in_place_rows, *end = in_place_rows + in_place_count;
  const in_place_row *p = std::lower_bound(begin, end, in_place_row{f, 0});
  return (p != end && p->f == f) ? p->operands : 0;
}

#ifdef ZV_DEBUG
void fx_missing_slot(zv_pointer e, int n) {
  fprintf(stderr, "zv: an fx evaluator read slot %d of %s that has fewer slots\n", n,
          (e && is_let(e)) ? "a let" : "something that is not a let");
  abort();
}
#endif
