/* The optimizer's family table: its flags, the codes of each family, and
 * that the optimizer's entry points and the checkers make no specialised
 * choice while a family is off. */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/cell.h"
#include "core/lets.h"
#include "data/lists.h"
#include "eval/eval_internal.h"
#include "eval/forms.h"
#include "core/opcodes.h"
#include "optimizer/fx/fx_selection.h"
#include "optimizer/hooks.h"
#include "init_fixture.h"
#include "optimizer/families.h"
#include "optimizer/sites/optimize.h"

namespace {

// The set is written out by hand and compared with the live flags, so switching a family on or off
// fails here until the set is changed to match.
TEST(Families, OnlyTheFamiliesHeldToTheGeneralPathAreOn) {
  /* The form shortcuts were built with the general path; the walk over a
   * body and its safety rating store no code of their own; the other
   * families listed are held to the general path by their tests (the
   * three-way Scheme tests among them). Each is on wherever the optimizer
   * is; a family joins this list once its tests hold it to the general
   * path. */
  const std::set<int> on = {FAMILY_FORM_SHORTCUTS,  FAMILY_CALL_SITE_OPTIMIZER, FAMILY_BODY_SAFETY,
                            FAMILY_SAFE_C_CALLS,    FAMILY_UNSAFE_C_CALLS,      FAMILY_SAFE_C_EVALUATED_ARGS,
                            FAMILY_FX_LEAF_READERS, FAMILY_FX_LEAF_C_CALLS, FAMILY_FX_SELECTION,
                            FAMILY_FX_NESTED_CALLS, FAMILY_COMPILED_INTEGER, FAMILY_COMPILED_FLOAT, FAMILY_COMPILED_BOOLEAN,
                            FAMILY_COMPILED_OBJECT, FAMILY_FX_LIST_ACCESSORS, FAMILY_FX_PREDICATES,
                            FAMILY_FX_ARITHMETIC, FAMILY_FX_COMPARISONS, FAMILY_FX_BODIES,
                            FAMILY_IF_WHEN_UNLESS, FAMILY_AND_OR, FAMILY_CASE_SHAPES, FAMILY_COND_SHAPES,
                            FAMILY_FX_CONDITIONALS, FAMILY_CLOSURE_CALLS, FAMILY_FX_CLOSURE_CALLS,
                            FAMILY_ANY_CLOSURE_CALLS, FAMILY_UNKNOWN_CALL_SITES,
                            FAMILY_IMPLICIT_INDEXING, FAMILY_PORT_CALLS, FAMILY_MAP_FOR_EACH_CALLS,
                            FAMILY_CATCH_EXIT_CALLS, FAMILY_CLOSURE_STAR_CALLS,
                            FAMILY_LET_SHAPES, FAMILY_SET_SHAPES, FAMILY_LET_TEMPORARILY_SHAPES,
                            FAMILY_DIRECT_FORMS, FAMILY_FX_LET_REWRITING, FAMILY_APPLY_CALLS,
                            FAMILY_LOOKED_UP_CALLS, FAMILY_DEFINE_WITH_LET_SHORTCUTS, FAMILY_COMPILED_SYNTAX,
                            FAMILY_DO_VARIANTS, FAMILY_TAIL_CALLS, FAMILY_RECURSION,
                            FAMILY_COMPILED_DO_LOOPS};
  // The loop covers the whole range of families, so one missing from the set must be off, not
  // merely unlisted. Without the optimizer the expected value is false for each family, whatever
  // the set holds.
  for (int f = 0; f < NUM_FAMILIES; f++)
    EXPECT_EQ(family_on(family_t(f)), ZV_OPTIMIZER && on.count(f) > 0) << family_name(family_t(f));
  // NO_FAMILY itself reads as off, yet op_family_on lets codes that belong to no family through.
  // The two questions have different answers and must not be merged.
  EXPECT_FALSE(family_on(NO_FAMILY));
#if !ZV_OPTIMIZER
  // Reads the flag array directly, so a flag left set is noticed even if family_on would answer
  // false for it.
  for (bool on : family_flags) EXPECT_FALSE(on);
#endif
}

TEST(Families, NamesAndDescriptions) {
  std::set<std::string> names;
  for (int f = 0; f < NUM_FAMILIES; f++) {
    std::string name = family_name(family_t(f));
    EXPECT_FALSE(name.empty()) << f;
    // insert reports false in its second member when the name is already in the set, which is how
    // a duplicate shows up.
    EXPECT_TRUE(names.insert(name).second) << "two families named " << name;
    EXPECT_GT(std::string(family_description(family_t(f))).size(), 10u) << name;
  }
  // The answer for NO_FAMILY has to be an empty string, not null: EXPECT_STREQ treats a null
  // pointer and "" as different.
  EXPECT_STREQ(family_name(NO_FAMILY), "");
  EXPECT_STREQ(family_description(NO_FAMILY), "");
}

TEST(Families, EachCodeIsARealCodeInOneFamily) {
  // Counts how many ranges cover each code. It starts at zero, so after the loop 0 means no
  // family, 1 a single owner and 2 or more an overlap.
  int owners[NUM_OPS] = {};
  for (const family_range &r : family_ranges) {
    ASSERT_LT(r.family, NUM_FAMILIES);
    // The bounds are asserted, not just expected, because the range's codes index owners below. A
    // bad range has to end the test before it writes outside the array.
    ASSERT_GE(r.first, 0) << family_name(r.family);
    ASSERT_LT(r.last, NUM_OPS) << family_name(r.family);
    ASSERT_LE(r.first, r.last) << family_name(r.family);
    // Both ends belong to the range, so one with first equal to last covers exactly one code.
    for (opcode_t op = r.first; op <= r.last; op++) {
      owners[op]++;
      // Holds the lookup to the table: op_family has to name the same family as the range the code
      // was found in.
      EXPECT_EQ(op_family(op), r.family) << op_name(op);
    }
  }
  for (opcode_t op = 0; op < NUM_OPS; op++) {
    EXPECT_LE(owners[op], 1) << op_name(op) << " is in two families";
    // A code that no range covers must be reported as having no family, rather than taking that of
    // a neighbouring range.
    if (owners[op] == 0) {
      EXPECT_EQ(op_family(op), NO_FAMILY) << op_name(op);
    }
  }
  // Values outside 0 to NUM_OPS - 1 must also give NO_FAMILY. -1 and NUM_OPS are the nearest ones
  // on either side.
  for (opcode_t bad : {opcode_t(-1), opcode_t(NUM_OPS), opcode_t(0x10000)}) EXPECT_EQ(op_family(bad), NO_FAMILY);
}

TEST(Families, GeneralCodesAreAlwaysAllowed) {
  /* What classification and the checkers store on their general paths, and
   * resume steps, which are pushed and never stored. */
  for (opcode_t op : {OP_UNOPT, OP_SYM, OP_CON, OP_PAIR_SYM, OP_PAIR_PAIR, OP_PAIR_ANY, OP_P_S, OP_F, OP_F_NP,
                      OP_MACRO_D, OP_QUOTE_UNCHECKED, OP_LAMBDA_UNCHECKED, OP_IF_UNCHECKED, OP_WHEN_P, OP_UNLESS_P,
                      OP_AND_P, OP_OR_P, OP_LET_UNCHECKED, OP_LET_NO_VARS, OP_NAMED_LET, OP_NAMED_LET_NO_VARS,
                      OP_LET_STAR2, OP_NAMED_LET_STAR, OP_LETREC_UNCHECKED, OP_SET_UNCHECKED, OP_SET_NORMAL,
                      OP_CASE_P_G_G, OP_COND_UNCHECKED, OP_COND_SIMPLE, OP_COND_SIMPLE_O, OP_DO_UNCHECKED,
                      OP_DEFINE_UNCHECKED, OP_DEFINE_STAR_UNCHECKED, OP_DEFINE_CONSTANT_UNCHECKED,
                      OP_WITH_LET_UNCHECKED, OP_LET_TEMP_UNCHECKED, OP_BEGIN_UNCHECKED, OP_IF_PP, OP_WHEN_PP,
                      OP_CASE_G_G, OP_SAFE_C_PP_1, OP_DOX_STEP, OP_SET_PAIR_P_1, OP_WITH_IO_1}) {
    EXPECT_EQ(op_family(op), NO_FAMILY) << op_name(op);
    // Having no family means allowed, whichever families are off, so a checker can still store its
    // general code.
    EXPECT_TRUE(op_family_on(op)) << op_name(op);
  }
  /* The first and last code of each group of the list, against an off-by-one range. */
  struct {
    opcode_t op;
    family_t family;
  } edges[] = {{OP_SAFE_C_NC, FAMILY_SAFE_C_CALLS},          {HOP_SAFE_C_P, FAMILY_SAFE_C_CALLS},
               {OP_THUNK, FAMILY_CLOSURE_CALLS},             {HOP_SAFE_CLOSURE_3S_A, FAMILY_CLOSURE_CALLS},
               {OP_C_SS, FAMILY_UNSAFE_C_CALLS},             {HOP_SAFE_C_3P, FAMILY_SAFE_C_EVALUATED_ARGS},
               {OP_IMPLICIT_GOTO, FAMILY_IMPLICIT_INDEXING}, {OP_UNKNOWN_NP, FAMILY_UNKNOWN_CALL_SITES},
               {OP_WHEN_A, FAMILY_IF_WHEN_UNLESS},             {OP_IF_OR2_N_N, FAMILY_IF_WHEN_UNLESS},
               {OP_LET_STAR_FX_A, FAMILY_LET_SHAPES},        {OP_SET_CONS, FAMILY_SET_SHAPES},
               {OP_CASE_A_S_G, FAMILY_CASE_SHAPES},          {OP_COND_FEED, FAMILY_FORM_SHORTCUTS},
               {OP_DOX_INIT, FAMILY_DO_VARIANTS},            {OP_LET_TEMP_A_A, FAMILY_LET_TEMPORARILY_SHAPES},
               {OP_TC_AND_A_OR_A_LA, FAMILY_TAIL_CALLS},     {OP_RECUR_AND_A_OR_A_LAA_LAA, FAMILY_RECURSION}};
  // The second check compares with the family's current flag, so the rows hold whether it is on or
  // off. For example, OP_COND_FEED must follow FAMILY_FORM_SHORTCUTS, although cond shapes have a
  // family of their own.
  for (auto &e : edges) {
    EXPECT_EQ(op_family(e.op), e.family) << op_name(e.op);
    EXPECT_EQ(op_family_on(e.op), family_on(e.family)) << op_name(e.op);
  }
}

/* ---- no choice while a family is off ---- */

class FamiliesOff : public InitScheme {
protected:
  /* The form read from text, evaluated twice; its stored operation. */
  opcode_t stored_op(const char *text) {
    // The text carries its own quote, so this evaluation only yields the form as data; nothing in
    // it has run yet.
    zv_pointer f = eval(text);
    // Only a C++ local holds the form, so it is protected while the evaluations below may allocate
    // and collect.
    zv_int loc = zv_gc_protect(sc, f);
    zv_eval(sc, f, zv_rootlet(sc));
    // The second evaluation runs the form with whatever code the first one left in it, so the code
    // read back has also been through a run.
    zv_eval(sc, f, zv_rootlet(sc));
    zv_gc_unprotect_at(sc, loc);
    return optimize_op(f);
  }
};

// Each block runs only while its family is off. With the optimizer on and the flags as the first
// test demands, all three are skipped.
TEST_F(FamiliesOff, EntryPointsMakeNoChoice) {
  zv_pointer f = eval("'(+ x 1)");
  zv_int loc = zv_gc_protect(sc, f);
  zv_pointer x = eval("'x");
  // The pair whose car is x, that is (x 1). The fx functions below take such a holder, not the
  // bare expression, and has_flag then looks for their mark on it.
  zv_pointer holder = cdr(f);
  if (!family_on(FAMILY_FX_SELECTION)) {
    EXPECT_FALSE(is_fxable(sc, f));
    EXPECT_FALSE(is_fxable(sc, x));
    EXPECT_EQ(fx_choose(sc, holder, sc->curlet, let_symbol_is_safe), nullptr);
    EXPECT_EQ(fx_annotate_arg(sc, holder, sc->curlet), holder);
    fx_annotate_args(sc, cdr(f), sc->curlet);
    EXPECT_FALSE(has_flag(holder, T_HAS_FX));
    EXPECT_FALSE(let_symbol_is_safe(sc, x, sc->curlet));
  }
  if (!family_on(FAMILY_BODY_SAFETY)) {
    // The body is a list of one plain call, (+ x 1), and must still be rated UNSAFE_BODY while the
    // rating is off.
    EXPECT_EQ(body_is_safe(sc, sc->unused, cons(sc, f, sc->nil), true), UNSAFE_BODY);
  }
  if (!family_on(FAMILY_CALL_SITE_OPTIMIZER)) {
    zv_pointer body = cons(sc, f, sc->nil);
    optimize_lambda(sc, true, sc->unused, cons(sc, x, sc->nil), body);
    EXPECT_FALSE(optimize_macro_body(sc, cons(sc, x, sc->nil), body));
    // The body list shares the pair f, so a code stored by either optimizer call above would be
    // visible here.
    EXPECT_FALSE(is_optimized(f));
    EXPECT_EQ(optimize_op(f), OP_UNOPT);
  }
  zv_gc_unprotect_at(sc, loc);
}

TEST_F(FamiliesOff, CheckersStoreTheirGeneralCodes) {
  // stored_op evaluates in the rootlet, so the x and e used by the forms need global values. With
  // e bound to the rootlet, (with-let e x) finds this same x.
  eval("(define x 5)");
  eval("(define e (rootlet))");
  struct {
    const char *text;
    family_t family;
    opcode_t specialised, general;
  } cases[] = {
      {"'(when x 1 2)", FAMILY_FORM_SHORTCUTS, OP_WHEN_S, OP_WHEN_P},
      {"'(unless x 1 2)", FAMILY_FORM_SHORTCUTS, OP_UNLESS_S, OP_UNLESS_P},
      {"'(define (f) 1)", FAMILY_FORM_SHORTCUTS, OP_DEFINE_FUNCHECKED, OP_DEFINE_UNCHECKED},
      {"'(with-let e x)", FAMILY_DEFINE_WITH_LET_SHORTCUTS, OP_WITH_LET_S, OP_WITH_LET_UNCHECKED},
      {"'(case (abs x) ((1) 'a) ((5) 'b))", FAMILY_FORM_SHORTCUTS, OP_CASE_P_I_S, OP_CASE_P_G_G},
      {"'(case (car '(q)) ((a) 1) (else 2))", FAMILY_FORM_SHORTCUTS, OP_CASE_P_E_S, OP_CASE_P_G_G},
      {"'(case x ((1) 'a) ((5) 'b))", FAMILY_CASE_SHAPES, OP_CASE_A_I_S, OP_CASE_P_G_G},
      {"'(case 'q ((a) 1) (else 2))", FAMILY_CASE_SHAPES, OP_CASE_A_E_S_A, OP_CASE_P_G_G},
      {"'(cond (x => (lambda (v) (+ v 1))))", FAMILY_FORM_SHORTCUTS, OP_COND_FEED, OP_COND_UNCHECKED},
      {"'(let-temporarily (((setter 'x e) #f)) 1)", FAMILY_FORM_SHORTCUTS, OP_LET_TEMP_SETTER,
       OP_LET_TEMP_UNCHECKED},
      {"'(do ((i 0 (+ i 1))) ((= i 3) i))", FAMILY_DO_VARIANTS, OP_DO_UNCHECKED, OP_DO_UNCHECKED},
  };
  // The do row names one code in both columns, so it demands OP_DO_UNCHECKED whatever the state of
  // its family.
  for (auto &c : cases) {
    opcode_t op = stored_op(c.text);
    if (family_on(c.family)) {
      // An enabled family may still decline a form, so either code passes; a disabled one leaves
      // only the general code. For (case x ((1) 'a) ((5) 'b)) that means OP_CASE_A_I_S or
      // OP_CASE_P_G_G when on, and OP_CASE_P_G_G alone when off.
      EXPECT_TRUE(op == c.specialised || op == c.general) << c.text << ": " << op_name(op);
    } else {
      EXPECT_EQ(op, c.general) << c.text << ": " << op_name(op);
    }
    // Asks the family table as well: the stored code must have no family or one that is on, which
    // also catches a row that names the wrong family for its specialised code.
    EXPECT_TRUE(op_family_on(op)) << c.text << ": " << op_name(op);
  }
}

} // namespace
