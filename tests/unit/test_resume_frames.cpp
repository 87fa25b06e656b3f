// The layout of the resume steps' frames: every code named as a resume step
// (a name ending _1 ... _5 or _MV) has a row or is listed here as no resume
// step, every row of a call's operand is named so, and the rows agree with
// each other.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <string>

#include "core/opcodes.h"

namespace {

// Every code with the name it has in opcodes.def.
std::map<std::string, opcode_t> codes_by_name() {
  std::map<std::string, opcode_t> out;
#define ZV_OP(name, ...) out["OP_" #name] = OP_##name;
#define ZV_OP_N(name, text, ...) out["OP_" #name] = OP_##name;
#define ZV_OP2(name, ...) out["OP_" #name] = OP_##name, out["HOP_" #name] = HOP_##name;
#define ZV_OP2_N(name, text, htext, ...) out["OP_" #name] = OP_##name, out["HOP_" #name] = HOP_##name;
#define ZV_HOP(name, ...) out["HOP_" #name] = HOP_##name;
#include "core/opcodes.def"
  return out;
}

bool named_as_resume_step(const std::string &name) {
  static const std::regex suffix("_([1-5]|MV)$");
  return std::regex_search(name, suffix);
}

bool has_row(opcode_t op) { return resume_frame_of(op).code != RW_NONE; }

// The rows of the special forms' frames, which several values reach as the
// general path's frames of those forms.
bool is_form_row(const resume_frame &r) {
  return r.values == RV_FIRST || r.values == RV_AND || r.values == RV_DROPPED || r.values == RV_REFUSED;
}

// The codes whose names end as a resume step's do but that have no row, and why.
const std::set<std::string> not_resume_steps = {
    // the number in the name counts operands, bindings or forms: no frame
    "OP_SAFE_CLOSURE_STAR_NA_1", "HOP_SAFE_CLOSURE_STAR_NA_1", "OP_SAFE_CLOSURE_STAR_NA_2",
    "HOP_SAFE_CLOSURE_STAR_NA_2", "OP_IMPLICIT_VECTOR_SET_3", "OP_IMPLICIT_VECTOR_SET_4", "OP_LET_TEMP_FX_1",
    "OP_INCREMENT_BY_1", "OP_DECREMENT_BY_1", "OP_LET_A_OLD_2", "OP_LET_A_NEW_2", "OP_AND_S_2", "OP_OR_S_2",
    "OP_OR_S_TYPE_2",
    // frames of special forms, waiting on a clause's test, a loop's pass, a
    // macro's expansion, a body: read by the forms' own steps
    "OP_FEED_TO_1",
    "OP_COND_NA_NP_1", "OP_COND_FEED_1", "OP_DO_NO_VARS_NO_OPT_1", "OP_DO_NO_BODY_FX_VARS_STEP_1",
    "OP_EVAL_MACRO_MV", "OP_MACROEXPAND_1", "OP_SET_WITH_LET_1", "OP_SET_WITH_LET_2", "OP_CATCH_1", "OP_CATCH_2",
    // frames of built-ins waiting on a procedure's result
    "OP_FOR_EACH_1", "OP_FOR_EACH_2", "OP_FOR_EACH_3", "OP_MAP_1", "OP_MAP_2", "OP_MAP_GATHER_1",
    "OP_MAP_GATHER_2", "OP_MAP_GATHER_3"};

}  // namespace

TEST(ResumeFrames, EveryCodeNamedAsAResumeStepHasARowOrIsListed) {
  const auto codes = codes_by_name();
  ASSERT_EQ(codes.size(), size_t(NUM_OPS));
  int rows = 0, form_rows = 0;
  for (const auto &[name, op] : codes) {
    if (has_row(op)) {
      rows++;
      if (is_form_row(resume_frame_of(op)))
        form_rows++;
      else
        EXPECT_TRUE(named_as_resume_step(name)) << name << " has a row but is not named as a resume step";
      EXPECT_FALSE(not_resume_steps.count(name)) << name << " has a row and is listed as no resume step";
    } else if (named_as_resume_step(name)) {
      EXPECT_TRUE(not_resume_steps.count(name)) << name << " has no row in resume_frames.def";
    }
  }
  for (const std::string &name : not_resume_steps) EXPECT_TRUE(codes.count(name)) << name << " is no code";
  EXPECT_EQ(rows, 72);
  EXPECT_EQ(form_rows, 17);
}

TEST(ResumeFrames, RowsAgreeWithTheirMultipleValuesSteps) {
  for (opcode_t op = 0; op < NUM_OPS; op++) {
    const resume_frame &r = resume_frame_of(op);
    if (r.code == RW_NONE) continue;
    const char *name = op_names[op];
    EXPECT_NE(r.args, RW_NONE) << name;
    EXPECT_GE(op, 1) << name;
    EXPECT_LE(op, resume_frames.last) << name;
    EXPECT_LE(r.below, resume_frames.most_below) << name;
    EXPECT_EQ(r.below > 0, r.below_args != RW_NONE) << name;
    // a form's frame stays as it is, keeps nothing below, and an error names
    // the variable or the binding form that its code word holds
    if (is_form_row(r)) {
      EXPECT_EQ(r.mv, op) << name;
      EXPECT_EQ(r.below, 0) << name;
      EXPECT_EQ(r.values == RV_REFUSED, r.code == RW_VARIABLE || r.code == RW_LET_FORM) << name;
    }
    // only a step that takes the first value reads an args word of not
    if (r.args == RW_NOT_TEST) {
      EXPECT_EQ(r.values, RV_FIRST) << name;
    }
    // the code word of a call's frame holds the call (a stack trace shows
    // it), but in the frames of a generalized set!, which wait on its new value
    if (!is_form_row(r) && op != OP_SET_PAIR_P_1 && op != OP_SET_DILAMBDA_P_1) {
      EXPECT_EQ(r.code, RW_CALL) << name;
    }

    // a plain or tagged list goes to another step; spliced values stay in the call
    if (r.values == RV_LIST) {
      EXPECT_NE(r.mv, op) << name;
    }
    if (r.values == RV_SPLICED) {
      EXPECT_EQ(r.mv, op) << name;
    }
    if (r.mv == op) continue;
    // the frame that took the _MV code is the same frame, waiting on the same operand
    const resume_frame &m = resume_frame_of(r.mv);
    ASSERT_NE(m.code, RW_NONE) << name << " becomes " << op_names[r.mv] << ", which has no row";
    EXPECT_EQ(m.mv, r.mv) << op_names[r.mv] << " is the last step of " << name;
    EXPECT_EQ(m.code, r.code) << name;
    EXPECT_EQ(m.below, r.below) << name;
    EXPECT_TRUE(std::regex_search(op_names[r.mv], std::regex("_mv$"))) << op_names[r.mv];
    // a tagged list is one value the _MV step carries on to the next operand
    EXPECT_EQ(r.values == RV_TAGGED, m.values == RV_TAGGED) << name;
  }
}

TEST(ResumeFrames, RowsOfSomeShapes) {
  // What the frame keeps of the call or form and of the operands before
  // it, and what waits below, shape by shape.
  const struct {
    opcode_t op;
    resume_word code, args;
    int below;
    resume_values values;
    opcode_t mv;
  } cases[] = {
      {OP_SAFE_C_P_1, RW_CALL, RW_NIL, 0, RV_LIST, OP_C_P_MV},
      {OP_SAFE_C_PC_1, RW_CALL, RW_VALUE, 0, RV_LIST, OP_SAFE_C_PC_MV},
      {OP_SAFE_ADD_SP_1, RW_CALL, RW_VALUE, 0, RV_LIST, OP_SAFE_C_SP_MV},
      {OP_SAFE_C_SSP_1, RW_CALL, RW_NIL, 0, RV_LIST, OP_SAFE_C_SSP_MV},
      {OP_SAFE_C_PP_5, RW_CALL, RW_VALUES, 0, RV_LIST, OP_SAFE_C_PP_6_MV},
      {OP_SAFE_C_3P_3, RW_CALL, RW_VALUE, 1, RV_TAGGED, OP_SAFE_C_3P_3_MV},
      {OP_SAFE_C_3P_2_MV, RW_CALL, RW_TAGGED, 0, RV_TAGGED, OP_SAFE_C_3P_2_MV},
      {OP_ANY_C_NP_2, RW_CALL, RW_PENDING, 0, RV_MARKED, OP_ANY_C_NP_MV},
      {OP_CLOSURE_AP_1, RW_CALL, RW_CALLEE, 1, RV_SPLICED, OP_CLOSURE_AP_1},
      {OP_SAFE_CLOSURE_AP_1, RW_CALL, RW_CALLEE, 1, RV_SPLICED, OP_SAFE_CLOSURE_AP_1},
      {OP_CLOSURE_PA_1, RW_CALL, RW_CALLEE, 0, RV_SPLICED, OP_CLOSURE_PA_1},
      {OP_ANY_CLOSURE_4P_4, RW_CALL, RW_CALLEE, 2, RV_SPLICED, OP_ANY_CLOSURE_4P_4},
      {OP_F_NP_1, RW_CALL, RW_LET, 1, RV_MARKED, OP_F_NP_1},
      {OP_P_S_1, RW_CALL, RW_NIL, 0, RV_MARKED, OP_P_S_1},
      {OP_SET_PAIR_P_1, RW_TARGET, RW_VALUE, 0, RV_MARKED, OP_SET_PAIR_P_1},
      {OP_IF_PPP, RW_FORM, RW_FORM, 0, RV_FIRST, OP_IF_PPP},
      {OP_IF_PR, RW_FORM, RW_NOT_TEST, 0, RV_FIRST, OP_IF_PR},
      {OP_CASE_I_S, RW_FORM, RW_NIL, 0, RV_FIRST, OP_CASE_I_S},
      {OP_AND_SAFE_P_REST, RW_FORM, RW_NIL, 0, RV_AND, OP_AND_SAFE_P_REST},
      {OP_SET_SAFE, RW_VARIABLE, RW_NIL, 0, RV_REFUSED, OP_SET_SAFE},
      {OP_LET_ONE_P_OLD_1, RW_LET_FORM, RW_NIL, 0, RV_REFUSED, OP_LET_ONE_P_OLD_1},
      {OP_DOX_STEP_O, RW_FORM, RW_LOOP, 0, RV_DROPPED, OP_DOX_STEP_O},
  };
  for (const auto &c : cases) {
    const resume_frame &r = resume_frame_of(c.op);
    const char *name = op_names[c.op];
    EXPECT_EQ(r.code, c.code) << name;
    EXPECT_EQ(r.args, c.args) << name;
    EXPECT_EQ(r.below, c.below) << name;
    EXPECT_EQ(r.values, c.values) << name;
    EXPECT_EQ(opcode_t(r.mv), c.mv) << name;
  }
  EXPECT_EQ(resume_frames.most_below, 2);
  // the frames of later codes (self tail calls, recursion) have no row
  EXPECT_EQ(resume_frames.last, OP_ANY_CLOSURE_NP_2);
  EXPECT_EQ(OP_ANY_CLOSURE_NP_2, 847);
}

TEST(ResumeFrames, CodesWithoutARowAndValuesThatAreNoCode) {
  for (opcode_t op : {opcode_t(OP_UNOPT), opcode_t(OP_GC_PROTECT), opcode_t(OP_EVAL_ARGS1), opcode_t(OP_IF1),
                      opcode_t(OP_SAFE_C_P), opcode_t(OP_CATCH_1), opcode_t(NUM_OPS - 1), opcode_t(-1),
                      opcode_t(NUM_OPS), opcode_t(INTPTR_MAX), opcode_t(INTPTR_MIN)})
    EXPECT_EQ(resume_frame_of(op).code, RW_NONE) << op;
}
