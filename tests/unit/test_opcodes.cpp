// Operation codes: the length and order of the list, the printed names and
// the pairing of checked codes with their unchecked twins.
#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include <set>
#include <string>

#include "core/opcodes.h"

namespace {

// Pairs a code with a printed name that rule_name would not produce. For example, rule_name turns
// F_NP into "f_np", while the list prints OP_F_NP as "f_p", so it needs an entry below.
struct named_code {
  opcode_t op;
  const char *name;
};

// The printed names that do not follow the rule (lower case, "h_" before a
// HOP_ code's name).
const named_code name_exceptions[] = {
    {OP_SAFE_C_STAR, "safe_c_function*"},
    {HOP_SAFE_C_STAR, "h_safe_c_function*"},
    {OP_SAFE_C_STAR_A, "safe_c_function*_a"},
    {HOP_SAFE_C_STAR_A, "h_safe_c_function*_a"},
    {OP_SAFE_C_STAR_AA, "safe_c_function*_aa"},
    {HOP_SAFE_C_STAR_AA, "h_safe_c_function*_aa"},
    {OP_SAFE_C_STAR_NA, "safe_c_function*_fx"},
    {HOP_SAFE_C_STAR_NA, "h_safe_c_function*_fx"},
    {HOP_CLOSURE_SAS, "h_closure_sas "},
    {OP_CLOSURE_STAR_A, "closure*_a"},
    {HOP_CLOSURE_STAR_A, "h_closure*_a"},
    {OP_CLOSURE_STAR_NA, "closure*_fx"},
    {HOP_CLOSURE_STAR_NA, "h_closure*_fx"},
    {OP_SAFE_CLOSURE_STAR_A, "safe_closure*_a"},
    {HOP_SAFE_CLOSURE_STAR_A, "h_safe_closure*_a"},
    {OP_SAFE_CLOSURE_STAR_AA, "safe_closure*_aa"},
    {HOP_SAFE_CLOSURE_STAR_AA, "h_safe_closure*_aa"},
    {OP_SAFE_CLOSURE_STAR_AA_O, "safe_closure*_aa_o"},
    {HOP_SAFE_CLOSURE_STAR_AA_O, "h_safe_closure*_aa_o"},
    {OP_SAFE_CLOSURE_STAR_A1, "safe_closure*_a1"},
    {HOP_SAFE_CLOSURE_STAR_A1, "h_safe_closure*_a1"},
    {OP_SAFE_CLOSURE_STAR_KA, "safe_closure*_ka"},
    {HOP_SAFE_CLOSURE_STAR_KA, "h_safe_closure*_ka"},
    {OP_CLOSURE_STAR_KA, "closure*_ka"},
    {HOP_CLOSURE_STAR_KA, "h_closure*_ka"},
    {OP_SAFE_CLOSURE_STAR_3A, "safe_closure*_3a"},
    {HOP_SAFE_CLOSURE_STAR_3A, "h_safe_closure*_3a"},
    {OP_SAFE_CLOSURE_STAR_NA, "safe_closure*_fx"},
    {HOP_SAFE_CLOSURE_STAR_NA, "h_safe_closure*_fx"},
    {OP_SAFE_CLOSURE_STAR_NA_0, "safe_closure*_fx_0"},
    {HOP_SAFE_CLOSURE_STAR_NA_0, "h_safe_closure*_fx_0"},
    {OP_SAFE_CLOSURE_STAR_NA_1, "safe_closure*_fx_1"},
    {HOP_SAFE_CLOSURE_STAR_NA_1, "h_safe_closure*_fx_1"},
    {OP_SAFE_CLOSURE_STAR_NA_2, "safe_closure*_fx_2"},
    {HOP_SAFE_CLOSURE_STAR_NA_2, "h_safe_closure*_fx_2"},
    {OP_C_NA, "c_fx"},
    {HOP_C_NA, "h_c_fx"},
    {OP_MACRO_STAR_D, "macro*_d"},
    {OP_WITH_IO, "with_input_from_string"},
    {OP_WITH_IO_1, "with_input_from_string_1"},
    {OP_WITH_IO_C, "with_input_from_string_c"},
    {OP_F_NP, "f_p"},
    {OP_F_NP_1, "f_p_1"},
    {OP_IMPLICIT_ZV_LET_REF_S, "implicit_*zv*_ref_s"},
    {OP_IMPLICIT_ZV_LET_SET_SA, "implicit_*zv*_set_sa"},
    {OP_UNKNOWN, "unknown_thunk"},
    {OP_SYM, "symbol"},
    {OP_CON, "constant"},
    {OP_CALL_CC, "call/cc"},
    {OP_LET_STAR, "let*"},
    {OP_LET_STAR1, "let*1"},
    {OP_LET_STAR2, "let*2"},
    {OP_LET_STAR_SHADOWED, "let*-shadowed"},
    {OP_LETREC_STAR, "letrec*"},
    {OP_LETREC_STAR1, "letrec*1"},
    {OP_DEFINE_MACRO_STAR, "define_macro*"},
    {OP_DEFINE_EXPANSION_STAR, "define_expansion*"},
    {OP_MACRO_STAR, "macro*"},
    {OP_DEFINE_STAR, "define*"},
    {OP_LAMBDA_STAR, "lambda*"},
    {OP_LAMBDA_STAR_DEFAULT, "lambda*_default"},
    {OP_DEFINE_BACRO_STAR, "define_bacro*"},
    {OP_BACRO_STAR, "bacro*"},
    {OP_INCREMENT_BY_1, "increment_1"},
    {OP_DECREMENT_BY_1, "decrement_1"},
    {OP_LETREC_STAR_UNCHECKED, "letrec*_unchecked"},
    {OP_LAMBDA_STAR_UNCHECKED, "lambda*_unchecked"},
    {OP_DEFINE_STAR_UNCHECKED, "define*_unchecked"},
    {OP_NAMED_LET_STAR, "named_let*"},
    {OP_LET_STAR_FX, "let*_fx"},
    {OP_LET_STAR_FX_A, "let*_fx_a"},
    {OP_AND_SAFE_P2, "op_and_safe_p2"},
    {OP_TC_IF_A_Z_LET_IF_A_Z_LAA, "if_a_z_let_if_a_z_laa"},
    {OP_RECUR_COND_A_A_opA_LAq, "recur_cond_a_a_op_a_laq"},
    {OP_RECUR_COND_A_A_opA_LAAq, "recur_cond_a_a_op_a_laaq"},
};

// Linear search by code value. A null result means the code has no listed exception, and the
// caller then falls back on rule_name.
const char *exception_for(opcode_t op) {
  for (const named_code &e : name_exceptions)
    if (e.op == op) return e.name;
  return nullptr;
}

// Builds the expected name from an identifier without its OP_ or HOP_ prefix, as the rows below
// spell it. ASCII capitals are lowered; digits, underscores and letters already in lower case pass
// through. SAFE_C_opSq_C with hop set becomes "h_safe_c_opsq_c".
std::string rule_name(const char *id, bool hop) {
  std::string s = hop ? "h_" : "";
  for (const char *p = id; *p; p++) s += (*p >= 'A' && *p <= 'Z') ? char(*p - 'A' + 'a') : *p;
  return s;
}

}  // namespace

// Pins codes to literal numbers. A code inserted or removed in the middle of the list shifts those
// after it, so the first failing row shows roughly where the list changed.
TEST(OpCodes, CodeValuesAndNamesAcrossEveryGroup) {
  // The first and last code of each group, and codes that other parts of the
  // interpreter name by number.
  const struct {
    opcode_t op;
    // Written as a plain number, not derived from the list, so that the row really checks the
    // position.
    opcode_t value;
    const char *name;
  } cases[] = {
      {OP_UNOPT, 0, "unopt"},
      {OP_GC_PROTECT, 1, "gc_protect"},
      {OP_SAFE_C_NC, 2, "safe_c_nc"},
      {HOP_SAFE_C_NC, 3, "h_safe_c_nc"},
      {HOP_SAFE_C_opSq_C, 51, "h_safe_c_opsq_c"},
      {HOP_SAFE_C_opSq_CS, 85, "h_safe_c_opsq_cs"},
      {HOP_SAFE_C_P, 143, "h_safe_c_p"},
      {OP_THUNK, 144, "thunk"},
      {HOP_SAFE_CLOSURE_3S_A, 263, "h_safe_closure_3s_a"},
      {OP_ANY_CLOSURE_3P, 264, "any_closure_3p"},
      {OP_CLOSURE_STAR_A, 272, "closure*_a"},
      {HOP_SAFE_CLOSURE_STAR_NA_2, 297, "h_safe_closure*_fx_2"},
      {OP_C_SS, 298, "c_ss"},
      {HOP_CL_SAS, 329, "h_cl_sas"},
      {OP_SAFE_C_PP, 330, "safe_c_pp"},
      {HOP_SAFE_C_3P, 351, "h_safe_c_3p"},
      {OP_APPLY_SS, 352, "apply_ss"},
      {OP_F_NP_1, 377, "f_p_1"},
      {OP_IMPLICIT_GOTO, 378, "implicit_goto"},
      {OP_IMPLICIT_LET_REF_C, 391, "implicit_let_ref_c"},
      {OP_IMPLICIT_ZV_LET_SET_SA, 394, "implicit_*zv*_set_sa"},
      {OP_UNKNOWN, 395, "unknown_thunk"},
      {OP_UNKNOWN_NP, 402, "unknown_np"},
      {OP_SYM, 403, "symbol"},
      {OP_CON, 404, "constant"},
      {HOP_SSA_DIRECT, 408, "h_ssa_direct"},
      {HOP_HASH_TABLE_INCREMENT, 409, "h_hash_table_increment"},
      {OP_CLEAR_OPTS, 410, "clear_opts"},
      {OP_EVAL, 412, "eval"},
      {OP_APPLY, 419, "apply"},
      {OP_BEGIN_NO_HOOK, 436, "begin_no_hook"},
      {OP_EVAL_DONE, 501, "eval_done"},
      {OP_PROFILE_IN, 509, "profile_in"},
      {OP_ERROR_QUIT, 521, "error_quit"},
      {OP_BARRIER, 544, "barrier"},
      {OP_ASSOC_IF1, 562, "assoc_if1"},
      {OP_LAMBDA_UNCHECKED, 563, "lambda_unchecked"},
      {OP_AND_SAFE_P2, 665, "op_and_safe_p2"},
      {OP_DO_NO_BODY_FX_VARS_STEP_1, 792, "do_no_body_fx_vars_step_1"},
      {OP_SAFE_C_P_1, 793, "safe_c_p_1"},
      {OP_ANY_CLOSURE_NP_2, 847, "any_closure_np_2"},
      {OP_TC_AND_A_OR_A_LA, 848, "tc_and_a_or_a_la"},
      {OP_TC_CASE_LA, 887, "tc_case_la"},
      {OP_TC_AND_A_IF_A_LA_Z, 889, "tc_and_a_if_a_la_z"},
      {OP_RECUR_IF_A_A_opA_LAq, 890, "recur_if_a_a_opa_laq"},
      {OP_RECUR_AND_A_OR_A_LAA_LAA, 914, "recur_and_a_or_a_laa_laa"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(c.op, c.value) << c.name;
    // Indexed by the literal value rather than by c.op, so a name table that has slipped against
    // the codes is noticed even when the codes themselves are right.
    EXPECT_STREQ(op_names[c.value], c.name) << "code " << c.value;
  }
  // One past the last code: the last row above is 914, so the count is 915.
  EXPECT_EQ(NUM_OPS, 915);
}

TEST(OpCodes, OneDistinctNamePerCode) {
  // Checked at compile time, since the loop below indexes op_names with each code under NUM_OPS
  // and needs an entry for it.
  static_assert(sizeof(op_names) / sizeof(op_names[0]) == 915);
  std::set<std::string> seen;
  for (opcode_t op = 0; op < NUM_OPS; op++) {
    // A fatal check, because strlen and the set insertion below would read through a null name.
    ASSERT_NE(op_names[op], nullptr) << "code " << op;
    EXPECT_GT(strlen(op_names[op]), 0u) << "code " << op;
    // insert reports false in second when the name is already in the set, so the failure names the
    // later code of a clashing pair.
    EXPECT_TRUE(seen.insert(op_names[op]).second) << "duplicate name " << op_names[op];
  }
}

// Expands the list with its own macros to recover the identifiers, then compares each printed name
// with its exception or, failing that, with the rule. The text arguments of the _N macros are
// dropped here, so a special name given in the list must also stand in name_exceptions to pass.
TEST(OpCodes, NamesFollowTheRuleExceptTheListedOnes) {
  // The list again, with the identifiers it spells, in code order.
  struct id_row {
    // The code, its identifier without prefix, and whether the prefix was HOP_. A ZV_OP2 entry
    // yields two rows with the same id, which differ in hop.
    opcode_t op;
    const char *id;
    bool hop;
  };
  static const id_row rows[] = {
#define ZV_OP(name, ...) {OP_##name, #name, false},
#define ZV_OP_N(name, text, ...) {OP_##name, #name, false},
#define ZV_OP2(name, ...) {OP_##name, #name, false}, {HOP_##name, #name, true},
#define ZV_OP2_N(name, text, htext, ...) {OP_##name, #name, false}, {HOP_##name, #name, true},
#define ZV_HOP(name, ...) {HOP_##name, #name, true},
#include "core/opcodes.def"
  };
  // A kind of entry that gave too few or too many rows would leave codes unchecked or counted
  // twice; comparing the totals shows it.
  ASSERT_EQ(sizeof(rows) / sizeof(rows[0]), size_t(NUM_OPS));
  for (const id_row &r : rows) {
    // An exception takes precedence over the rule: OP_AND_SAFE_P2 would be "and_safe_p2" by rule
    // but is expected as "op_and_safe_p2".
    const char *exc = exception_for(r.op);
    std::string want = exc ? exc : rule_name(r.id, r.hop);
    EXPECT_EQ(op_names[r.op], want) << (r.hop ? "HOP_" : "OP_") << r.id;
  }
}

TEST(OpCodes, TwinsPairEvenCheckedWithOddUnchecked) {
  for (opcode_t op = 0; op < NUM_OPS; op++) {
    // The pairs fill codes 2 to 351, which makes 350 codes or 175 pairs. Codes 0 and 1 come before
    // them and have no twin.
    bool twinned = op >= 2 && op <= 351;
    EXPECT_EQ(op_has_twin(op), twinned) << op_names[op];
    // Within the pairs the low bit tells the two apart: 2 is the checked code and 3 its unchecked
    // twin.
    EXPECT_EQ(is_hop_twin(op), twinned && (op & 1)) << op_names[op];
    // Odd codes stop here because their names are compared from the even partner, through op + 1.
    if (!twinned || (op & 1)) continue;
    // The unchecked twin prints as "h_" and the checked one's name, but for
    // one name that carries a trailing blank.
    std::string h = std::string("h_") + op_names[op];
    // The name "h_closure_sas " ends in a blank, as name_exceptions also records.
    if (op == OP_CLOSURE_SAS) h += ' ';
    EXPECT_EQ(op_names[op + 1], h);
  }
  // The two lone HOP_ codes are no one's twin, and values outside the list
  // are neither.
  for (opcode_t op : {opcode_t(HOP_SSA_DIRECT), opcode_t(HOP_HASH_TABLE_INCREMENT), opcode_t(-1),
                      opcode_t(NUM_OPS), opcode_t(INTPTR_MAX), opcode_t(INTPTR_MIN)}) {
    // Parity alone is not enough for these: 409, -1, 915 and INTPTR_MAX are all odd and would pass
    // for unchecked twins without the range test.
    EXPECT_FALSE(op_has_twin(op)) << op;
    EXPECT_FALSE(is_hop_twin(op)) << op;
  }
}

// Outside the list op_name must give an empty string, not a null pointer or a read beyond
// op_names, so its result can be printed as it is.
TEST(OpCodes, OpNameOfAnInvalidCodeIsEmpty) {
  EXPECT_STREQ(op_name(OP_SYM), "symbol");
  // 914 is the last valid code; NUM_OPS in the loop below is the first invalid one.
  EXPECT_STREQ(op_name(NUM_OPS - 1), op_names[NUM_OPS - 1]);
  // 0x10000 has its low 16 bits clear: if the code were cut to 16 bits before the range test, it
  // would be taken for code 0 and print "unopt".
  for (opcode_t op : {opcode_t(-1), opcode_t(NUM_OPS), opcode_t(0x10000), opcode_t(INTPTR_MAX), opcode_t(INTPTR_MIN)})
    EXPECT_STREQ(op_name(op), "") << op;
}
