/* The family table's derived parts: the names and descriptions, and the
 * compile-time checks that keep the lists in families.h, and the
 * code-to-family table made from them there, sound. */
#include "optimizer/families.h"

namespace {

/* ---- names ---- */

constexpr const char *names[NUM_FAMILIES] = {
#define ZV_FAMILY_NAME(name, on, description) #name,
    ZV_FAMILIES(ZV_FAMILY_NAME)
#undef ZV_FAMILY_NAME
};

constexpr const char *descriptions[NUM_FAMILIES] = {
#define ZV_FAMILY_DESCRIPTION(name, on, description) description,
    ZV_FAMILIES(ZV_FAMILY_DESCRIPTION)
#undef ZV_FAMILY_DESCRIPTION
};

/* ---- the family of each code ---- */

/* Every range lies inside the codes and runs forward, and no code is in
 * two ranges. */
constexpr bool ranges_are_sound() {
  for (int i = 0; i < NUM_FAMILY_RANGES; i++) {
    const family_range &r = family_ranges[i];
    if (r.family >= NUM_FAMILIES || r.first < 0 || r.last >= NUM_OPS || r.first > r.last) return false;
    for (int j = 0; j < i; j++)
      if (r.first <= family_ranges[j].last && family_ranges[j].first <= r.last) return false;
  }
  return true;
}
static_assert(ranges_are_sound(), "each family range is a run of real codes, and no code is in two families");

/* The general codes that the classification and the checkers fall back on
 * stay outside every family, so that they are always allowed. */
static_assert(op_families[OP_UNOPT] == NO_FAMILY && op_families[OP_PAIR_SYM] == NO_FAMILY &&
                  op_families[OP_IF_UNCHECKED] == NO_FAMILY && op_families[OP_WHEN_P] == NO_FAMILY &&
                  op_families[OP_UNLESS_P] == NO_FAMILY && op_families[OP_AND_P] == NO_FAMILY &&
                  op_families[OP_OR_P] == NO_FAMILY && op_families[OP_LET_UNCHECKED] == NO_FAMILY &&
                  op_families[OP_SET_NORMAL] == NO_FAMILY && op_families[OP_CASE_P_G_G] == NO_FAMILY &&
                  op_families[OP_COND_UNCHECKED] == NO_FAMILY && op_families[OP_DO_UNCHECKED] == NO_FAMILY &&
                  op_families[OP_LET_TEMP_UNCHECKED] == NO_FAMILY && op_families[OP_DEFINE_UNCHECKED] == NO_FAMILY,
              "general codes belong to no family");

} // namespace

const char *family_name(family_t f) { return f < NUM_FAMILIES ? names[f] : ""; }
const char *family_description(family_t f) { return f < NUM_FAMILIES ? descriptions[f] : ""; }
