/* The printed names of the operation codes, built at compile time from
 * opcodes.def, and the compile-time checks on the list: its length, the
 * layout of the twin pairs, and the codes that other code names by value. */
#include "opcodes.h"

#include <array>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>

namespace {

/* ---- the list as rows ---- */

enum op_kind { OPK_PLAIN, OPK_CHECKED, OPK_UNCHECKED, OPK_LONE_HOP };

/* One row per code: the name after its OP_/HOP_ prefix, the printed name
 * when it departs from the rule (else null), and the row's kind. */
struct op_row {
  // Both rows of a pair carry the same id, without a prefix, so only kind tells OP_X from HOP_X.
  const char *id;
  // A non-null text is the whole printed name: no "h_" is put before it and its case is kept.
  const char *text;
  // Used twice: twins_are_laid_out checks it against the code's position, and is_hop_row derives
  // the "h_" prefix from it.
  op_kind kind;
};

// A row does not store its code; its index is the code. That holds because the list is expanded in
// the same order as in the enumeration, with a pair giving its checked row first and its unchecked
// row second.
constexpr op_row op_rows[] = {
#define ZV_OP(name, ...) {#name, nullptr, OPK_PLAIN},
#define ZV_OP_N(name, text, ...) {#name, text, OPK_PLAIN},
#define ZV_OP2(name, ...) {#name, nullptr, OPK_CHECKED}, {#name, nullptr, OPK_UNCHECKED},
#define ZV_OP2_N(name, text, htext, ...) {#name, text, OPK_CHECKED}, {#name, htext, OPK_UNCHECKED},
#define ZV_HOP(name, ...) {#name, nullptr, OPK_LONE_HOP},
#include "opcodes.def"
};
// A macro that gave too few or too many rows would shift the later rows against their codes, and
// op_rows[op] would then describe another operation.
static_assert(sizeof(op_rows) / sizeof(op_rows[0]) == NUM_OPS, "one row per code");

// Written out because the standard strlen is not constexpr, and these lengths set an array size at
// compile time. The terminating null is not counted.
constexpr size_t cstr_len(const char *s) {
  size_t n = 0;
  while (s[n]) n++;
  return n;
}

// Stops at the first difference or at the end of a, so it never reads past the end of b. For "AB"
// and "ABC" it stops at index 2 and compares the null with 'C', which gives false.
constexpr bool same_cstr(const char *a, const char *b) {
  size_t i = 0;
  for (; a[i] && a[i] == b[i]; i++) {}
  return a[i] == b[i];
}

/* Every code in the twin range is half of a pair, checked at the even code
 * and unchecked at the odd one with the same name; no code outside is. */
constexpr bool twins_are_laid_out() {
  for (opcode_t op = 0; op < NUM_OPS; op++) {
    const op_row &r = op_rows[op];
    // Outside the range the parity of a code means nothing, so only the kind is tested. A lone
    // HOP_ code is allowed here, but half of a pair is not.
    if (!op_has_twin(op)) {
      if (r.kind != OPK_PLAIN && r.kind != OPK_LONE_HOP) return false;
    } else if ((op & 1) == 0) {
      // The range starts at the even code 2, so an even code has to open a pair.
      if (r.kind != OPK_CHECKED) return false;
    } else if (r.kind != OPK_UNCHECKED || !same_cstr(r.id, op_rows[op - 1].id)) {
      // Reached for an odd code of the wrong kind or with a name unlike its neighbour's. Code 3,
      // for example, is compared with row 2, and both must read SAFE_C_NC. op - 1 stays inside the
      // table, as the lowest odd code in the range is 3.
      return false;
    }
  }
  return true;
}
// Other code relies on this layout, since is_hop_twin tells the two halves apart by the low bit
// alone. An entry of the wrong kind inside the range stops the build here.
static_assert(twins_are_laid_out(), "codes 2-351 are even OP_/odd HOP_ pairs, and no others");

/* ---- printed names ---- */

/* The rule: the name lower-cased, after "h_" for a HOP_ code. */
constexpr bool is_hop_row(const op_row &r) { return r.kind == OPK_UNCHECKED || r.kind == OPK_LONE_HOP; }

// Must agree with what make_names writes, because the buffers are sized from it. Without a text of
// its own, HOP_SAFE_C_NC counts 2 for "h_" and 9 for SAFE_C_NC, 11 in all. The terminating null is
// left out and added in name_buf.
constexpr size_t name_len(const op_row &r) {
  return r.text ? cstr_len(r.text) : (is_hop_row(r) ? 2 : 0) + cstr_len(r.id);
}

// One width serves all names, so a single longer entry in the list widens every buffer in the
// table.
constexpr size_t longest_name() {
  size_t n = 0;
  for (const op_row &r : op_rows)
    if (name_len(r) > n) n = name_len(r);
  return n;
}

using name_buf = std::array<char, longest_name() + 1>;

constexpr std::array<name_buf, NUM_OPS> make_names() {
  // The braces set every byte to zero. The copies below write no terminator and rely on this:
  // name_buf has one byte more than the longest name, so at least one zero follows each.
  std::array<name_buf, NUM_OPS> out{};
  for (size_t i = 0; i < NUM_OPS; i++) {
    const op_row &r = op_rows[i];
    // d moves forward through this row's buffer only. There is no bounds check, since name_len has
    // already counted the same characters.
    char *d = out[i].data();
    if (r.text) {
      for (const char *s = r.text; *s; s++) *d++ = *s;
      // Skips the prefix and the lower-casing, which belong to the rule for names without a text.
      continue;
    }
    if (is_hop_row(r)) {
      *d++ = 'h';
      *d++ = '_';
    }
    // Only A to Z change; digits, underscores and letters already in lower case are copied as they
    // are, so SAFE_C_opSq becomes safe_c_opsq. The cast is needed because the arithmetic on *s
    // gives an int.
    for (const char *s = r.id; *s; s++) *d++ = (*s >= 'A' && *s <= 'Z') ? char(*s - 'A' + 'a') : *s;
  }
  return out;
}

// Has static storage, so the pointers that op_names takes into its buffers stay valid for the
// whole run.
constexpr std::array<name_buf, NUM_OPS> op_name_text = make_names();

} // namespace

/* Constant-initialized: usable from any static initializer. */
const char *const op_names[NUM_OPS] = {
#define ZV_OP(name, ...) op_name_text[OP_##name].data(),
#define ZV_OP_N(name, text, ...) op_name_text[OP_##name].data(),
#define ZV_OP2(name, ...) op_name_text[OP_##name].data(), op_name_text[HOP_##name].data(),
#define ZV_OP2_N(name, text, htext, ...) op_name_text[OP_##name].data(), op_name_text[HOP_##name].data(),
#define ZV_HOP(name, ...) op_name_text[HOP_##name].data(),
#include "opcodes.def"
};

// Indexed by code, so it has to follow the order of the enumeration. Both halves of a pair get the
// same bits, as they share one body. An entry without operand positions gives 0, while positions 1
// and 3 would give 2 + 8 = 10; bit 0 is never set, because positions start at 1.
const uint8_t op_in_place_operands[NUM_OPS] = {
#define ZV_OP(name, ...) operand_bits(__VA_ARGS__),
#define ZV_OP_N(name, text, ...) operand_bits(__VA_ARGS__),
#define ZV_OP2(name, ...) operand_bits(__VA_ARGS__), operand_bits(__VA_ARGS__),
#define ZV_OP2_N(name, text, htext, ...) operand_bits(__VA_ARGS__), operand_bits(__VA_ARGS__),
#define ZV_HOP(name, ...) operand_bits(__VA_ARGS__),
#include "opcodes.def"
};

/* ---- pinned values ---- */

/* Codes that other code, the stack layout or the recognizers name by number,
 * and the first and last code of every group of the list. A change to the
 * list that moves one of them breaks the build here. */
#define ZV_PIN(op, n) static_assert(op == n, #op " must be " #n);
// Each pin expands to a complete static_assert with its own semicolon, so the entries need no
// separators: ZV_PIN(OP_THUNK, 144) fails with "OP_THUNK must be 144" if that code moves.
// Inserting one pair early in the list shifts every later code by 2 and so trips every pin after
// it. When a code is moved on purpose, whatever uses the old number has to change along with its
// pin. The last pin, 914, is NUM_OPS - 1, so adding a code at the end also needs the count in
// opcodes.h raised.
ZV_PIN(OP_UNOPT, 0) ZV_PIN(OP_GC_PROTECT, 1) ZV_PIN(OP_SAFE_C_NC, 2) ZV_PIN(HOP_SAFE_C_NC, 3)
ZV_PIN(HOP_SAFE_C_S, 5) ZV_PIN(HOP_SAFE_C_SS, 7) ZV_PIN(HOP_SAFE_C_SC, 9) ZV_PIN(HOP_SAFE_C_CS, 11)
ZV_PIN(HOP_SAFE_C_SSS, 15) ZV_PIN(HOP_SAFE_C_SCS, 17) ZV_PIN(HOP_SAFE_C_SSC, 19)
ZV_PIN(HOP_SAFE_C_CSS, 21) ZV_PIN(HOP_SAFE_C_opSq, 33) ZV_PIN(HOP_SAFE_C_opSSq, 35)
ZV_PIN(HOP_SAFE_C_opSCq, 37) ZV_PIN(HOP_SAFE_C_S_opSq, 41) ZV_PIN(HOP_SAFE_C_S_opSCq, 45)
ZV_PIN(HOP_SAFE_C_opSq_S, 49) ZV_PIN(HOP_SAFE_C_opSq_C, 51) ZV_PIN(HOP_SAFE_C_opSq_opSq, 53)
ZV_PIN(HOP_SAFE_C_S_opSSq, 55) ZV_PIN(HOP_SAFE_C_opSSq_C, 61) ZV_PIN(HOP_SAFE_C_opSq_opSSq, 69)
ZV_PIN(HOP_SAFE_C_opSSq_S, 71) ZV_PIN(HOP_SAFE_C_op_opSq_Sq, 83) ZV_PIN(HOP_SAFE_C_opSq_CS, 85)
ZV_PIN(HOP_SAFE_C_SA, 91) ZV_PIN(HOP_SAFE_C_AS, 93) ZV_PIN(HOP_SAFE_C_AC, 97)
ZV_PIN(HOP_SAFE_C_P, 143) ZV_PIN(OP_THUNK, 144) ZV_PIN(HOP_SAFE_CLOSURE_S_A, 209)
ZV_PIN(HOP_SAFE_CLOSURE_3S_A, 263) ZV_PIN(OP_ANY_CLOSURE_3P, 264) ZV_PIN(HOP_ANY_CLOSURE_NP, 271)
ZV_PIN(OP_CLOSURE_STAR_A, 272) ZV_PIN(HOP_SAFE_CLOSURE_STAR_NA_2, 297) ZV_PIN(OP_C_SS, 298)
ZV_PIN(HOP_CL_SAS, 329) ZV_PIN(OP_SAFE_C_PP, 330) ZV_PIN(HOP_SAFE_C_3P, 351)
ZV_PIN(OP_APPLY_SS, 352) ZV_PIN(OP_MAP_FOR_EACH_FA, 371) ZV_PIN(OP_MAP_FOR_EACH_FAA, 372)
ZV_PIN(OP_F, 373) ZV_PIN(OP_F_A, 374) ZV_PIN(OP_F_AA, 375) ZV_PIN(OP_F_NP, 376)
ZV_PIN(OP_F_NP_1, 377) ZV_PIN(OP_IMPLICIT_GOTO, 378) ZV_PIN(OP_IMPLICIT_C_OBJECT_REF_A, 387)
ZV_PIN(OP_IMPLICIT_LET_REF_C, 391) ZV_PIN(OP_IMPLICIT_LET_REF_A, 392)
ZV_PIN(OP_IMPLICIT_ZV_LET_SET_SA, 394) ZV_PIN(OP_UNKNOWN, 395) ZV_PIN(OP_UNKNOWN_NP, 402)
ZV_PIN(OP_SYM, 403) ZV_PIN(OP_CON, 404) ZV_PIN(HOP_SSA_DIRECT, 408)
ZV_PIN(HOP_HASH_TABLE_INCREMENT, 409) ZV_PIN(OP_CLEAR_OPTS, 410) ZV_PIN(OP_READ_INTERNAL, 411)
ZV_PIN(OP_EVAL, 412) ZV_PIN(OP_APPLY, 419) ZV_PIN(OP_LAMBDA, 421) ZV_PIN(OP_QUOTE, 422)
ZV_PIN(OP_QUOTE_UNCHECKED, 423) ZV_PIN(OP_C_CATCH, 428) ZV_PIN(OP_C_CATCH_ALL, 429)
ZV_PIN(OP_C_CATCH_ALL_O, 430) ZV_PIN(OP_C_CATCH_ALL_A, 431) ZV_PIN(OP_DEFINE, 432)
ZV_PIN(OP_DEFINE1, 433) ZV_PIN(OP_BEGIN_HOOK, 435) ZV_PIN(OP_BEGIN_NO_HOOK, 436) ZV_PIN(OP_IF, 441)
ZV_PIN(OP_IF1, 442) ZV_PIN(OP_WHEN, 443) ZV_PIN(OP_UNLESS, 444) ZV_PIN(OP_LET_TEMP_DONE, 462)
ZV_PIN(OP_LET_TEMP_UNWIND, 467) ZV_PIN(OP_LET_TEMP_ZV_UNWIND, 468) ZV_PIN(OP_COND, 471)
ZV_PIN(OP_COND1, 472) ZV_PIN(OP_FEED_TO_1, 473) ZV_PIN(OP_COND_SIMPLE, 474)
ZV_PIN(OP_COND1_SIMPLE, 475) ZV_PIN(OP_COND_SIMPLE_O, 476) ZV_PIN(OP_COND1_SIMPLE_O, 477)
ZV_PIN(OP_AND, 478) ZV_PIN(OP_OR, 479) ZV_PIN(OP_DEFINE_MACRO, 480)
ZV_PIN(OP_DEFINE_MACRO_STAR, 481) ZV_PIN(OP_DEFINE_EXPANSION, 482)
ZV_PIN(OP_DEFINE_EXPANSION_STAR, 483) ZV_PIN(OP_MACRO, 484) ZV_PIN(OP_MACRO_STAR, 485)
ZV_PIN(OP_CASE, 486) ZV_PIN(OP_READ_LIST, 487) ZV_PIN(OP_READ_DONE, 498)
ZV_PIN(OP_LOAD_RETURN_IF_EOF, 499) ZV_PIN(OP_LOAD_CLOSE_AND_POP_IF_EOF, 500)
ZV_PIN(OP_EVAL_DONE, 501) ZV_PIN(OP_FLUSH_VALUES, 504) ZV_PIN(OP_CATCH, 505)
ZV_PIN(OP_DYNAMIC_WIND, 506) ZV_PIN(OP_DYNAMIC_UNWIND, 507) ZV_PIN(OP_PROFILE_IN, 509)
ZV_PIN(OP_DEFINE_CONSTANT, 510) ZV_PIN(OP_DEFINE_CONSTANT1, 511) ZV_PIN(OP_DEFINE_STAR, 518)
ZV_PIN(OP_LAMBDA_STAR, 519) ZV_PIN(OP_LAMBDA_STAR_DEFAULT, 520) ZV_PIN(OP_ERROR_QUIT, 521)
ZV_PIN(OP_UNWIND_INPUT, 522) ZV_PIN(OP_UNWIND_OUTPUT, 523) ZV_PIN(OP_ERROR_HOOK_QUIT, 524)
ZV_PIN(OP_EXPANSION, 532) ZV_PIN(OP_FOR_EACH, 533) ZV_PIN(OP_FOR_EACH_1, 534)
ZV_PIN(OP_FOR_EACH_2, 535) ZV_PIN(OP_FOR_EACH_3, 536) ZV_PIN(OP_MAP, 537) ZV_PIN(OP_MAP_1, 538)
ZV_PIN(OP_MAP_2, 539) ZV_PIN(OP_MAP_GATHER, 540) ZV_PIN(OP_MAP_GATHER_1, 541)
ZV_PIN(OP_MAP_GATHER_2, 542) ZV_PIN(OP_MAP_GATHER_3, 543) ZV_PIN(OP_BARRIER, 544)
ZV_PIN(OP_DEACTIVATE_GOTO, 545) ZV_PIN(OP_DEFINE_BACRO, 546) ZV_PIN(OP_DEFINE_BACRO_STAR, 547)
ZV_PIN(OP_BACRO, 548) ZV_PIN(OP_BACRO_STAR, 549) ZV_PIN(OP_GET_OUTPUT_STRING, 550)
ZV_PIN(OP_EVAL_STRING, 558) ZV_PIN(OP_ASSOC_IF1, 562) ZV_PIN(OP_LAMBDA_UNCHECKED, 563)
ZV_PIN(OP_CATCH_1, 565) ZV_PIN(OP_CATCH_2, 566) ZV_PIN(OP_CATCH_ALL, 567)
ZV_PIN(OP_SET_DILAMBDA, 575) ZV_PIN(OP_SET_DILAMBDA_P, 576) ZV_PIN(OP_SET_DILAMBDA_P_1, 577)
ZV_PIN(OP_SET_DILAMBDA_SA_A, 578) ZV_PIN(OP_COND_UNCHECKED, 596)
ZV_PIN(OP_LAMBDA_STAR_UNCHECKED, 597) ZV_PIN(OP_DEFINE_UNCHECKED, 599)
ZV_PIN(OP_DEFINE_STAR_UNCHECKED, 600) ZV_PIN(OP_DEFINE_FUNCHECKED, 601)
ZV_PIN(OP_DEFINE_CONSTANT_UNCHECKED, 602) ZV_PIN(OP_DEFINE_WITH_SETTER, 603)
ZV_PIN(OP_IF_UNCHECKED, 659) ZV_PIN(OP_AND_P, 660) ZV_PIN(OP_AND_P1, 661) ZV_PIN(OP_AND_2A, 668)
ZV_PIN(OP_AND_3A, 669) ZV_PIN(OP_OR_P, 672) ZV_PIN(OP_OR_P1, 673) ZV_PIN(OP_WHEN_S, 680)
ZV_PIN(OP_WHEN_AND_3A, 685) ZV_PIN(OP_UNLESS_S, 686) ZV_PIN(OP_UNLESS_P, 688)
ZV_PIN(OP_IF_A_C_C, 689) ZV_PIN(OP_IF_S_A_A, 692) ZV_PIN(OP_IF_B_A, 696) ZV_PIN(OP_IF_B_P, 697)
ZV_PIN(OP_IF_B_R, 698) ZV_PIN(OP_IF_B_A_P, 699) ZV_PIN(OP_IF_B_P_A, 700) ZV_PIN(OP_IF_B_P_P, 701)
ZV_PIN(OP_IF_B_N_N, 702) ZV_PIN(OP_IF_OR2_N_N, 757) ZV_PIN(OP_IF_PP, 758) ZV_PIN(OP_IF_PRR, 761)
ZV_PIN(OP_WHEN_PP, 762) ZV_PIN(OP_UNLESS_PP, 763) ZV_PIN(OP_COND_NA_NA, 764)
ZV_PIN(OP_COND_NA_NP, 765) ZV_PIN(OP_COND_NA_NP_1, 766) ZV_PIN(OP_COND_NA_2E, 767)
ZV_PIN(OP_COND_NA_3E, 768) ZV_PIN(OP_COND_NA_NP_O, 769) ZV_PIN(OP_COND_FEED, 770)
ZV_PIN(OP_COND_FEED_1, 771) ZV_PIN(OP_DO_NO_BODY_FX_VARS_STEP_1, 792) ZV_PIN(OP_SAFE_C_P_1, 793)
ZV_PIN(OP_ANY_CLOSURE_NP_2, 847) ZV_PIN(OP_TC_AND_A_OR_A_LA, 848) ZV_PIN(OP_TC_OR_A_AND_A_LA, 849)
ZV_PIN(OP_TC_AND_A_OR_A_LAA, 850) ZV_PIN(OP_TC_OR_A_AND_A_LAA, 851)
ZV_PIN(OP_TC_AND_A_OR_A_L3A, 852) ZV_PIN(OP_TC_OR_A_AND_A_L3A, 853)
ZV_PIN(OP_TC_OR_A_A_AND_A_A_LA, 854) ZV_PIN(OP_TC_OR_A_AND_A_A_L3A, 855)
ZV_PIN(OP_TC_AND_A_OR_A_A_LA, 856) ZV_PIN(OP_TC_OR_A_AND_A_A_LA, 857) ZV_PIN(OP_TC_WHEN_LA, 858)
ZV_PIN(OP_TC_WHEN_LAA, 859) ZV_PIN(OP_TC_WHEN_L3A, 860) ZV_PIN(OP_TC_LET_WHEN_LAA, 861)
ZV_PIN(OP_TC_LET_UNLESS_LAA, 862) ZV_PIN(OP_TC_COND_A_Z_A_Z_LAA, 863)
ZV_PIN(OP_TC_COND_A_Z_A_LAA_Z, 864) ZV_PIN(OP_TC_COND_A_Z_A_LAA_LAA, 865)
ZV_PIN(OP_TC_LET_COND, 866) ZV_PIN(OP_TC_IF_A_Z_LA, 867) ZV_PIN(OP_TC_IF_A_Z_LAA, 868)
ZV_PIN(OP_TC_IF_A_Z_L3A, 869) ZV_PIN(OP_TC_IF_A_L3A_Z, 870) ZV_PIN(OP_TC_IF_A_LA_Z, 871)
ZV_PIN(OP_TC_IF_A_LAA_Z, 872) ZV_PIN(OP_TC_IF_A_Z_IF_A_Z_LA, 873)
ZV_PIN(OP_TC_IF_A_Z_IF_A_LA_Z, 874) ZV_PIN(OP_TC_IF_A_Z_IF_A_Z_LAA, 875)
ZV_PIN(OP_TC_IF_A_Z_IF_A_LAA_Z, 876) ZV_PIN(OP_TC_IF_A_Z_IF_A_L3A_L3A, 877)
ZV_PIN(OP_TC_COND_A_Z_A_Z_LA, 878) ZV_PIN(OP_TC_COND_A_Z_A_LA_Z, 879) ZV_PIN(OP_TC_COND_A_Z_LA, 880)
ZV_PIN(OP_TC_COND_A_LA_Z, 881) ZV_PIN(OP_TC_COND_A_Z_LAA, 882) ZV_PIN(OP_TC_COND_A_LAA_Z, 883)
ZV_PIN(OP_TC_LET_IF_A_Z_LA, 884) ZV_PIN(OP_TC_LET_IF_A_Z_LAA, 885)
ZV_PIN(OP_TC_IF_A_Z_LET_IF_A_Z_LAA, 886) ZV_PIN(OP_TC_CASE_LA, 887)
ZV_PIN(OP_TC_AND_A_IF_A_Z_LA, 888) ZV_PIN(OP_TC_AND_A_IF_A_LA_Z, 889)
ZV_PIN(OP_RECUR_IF_A_A_opA_LAq, 890) ZV_PIN(OP_RECUR_AND_A_OR_A_LAA_LAA, 914)
#undef ZV_PIN
