/* The optimizer's families: every group of fast paths that can be switched
 * on or off as one. Each place that stores a specialised operation code,
 * chooses an fx evaluator or compiles a cell asks its family first, and
 * takes its general path when the family is off. A build with ZV_OPTIMIZER
 * off has every family off, so every form runs its general path there: the
 * oracle that the fast paths are held to. */
#ifndef ZV_OPTIMIZER_FAMILIES_H
#define ZV_OPTIMIZER_FAMILIES_H

#include <stdint.h>

#include <array>

#include "core/opcodes.h"

#ifndef ZV_OPTIMIZER
#define ZV_OPTIMIZER 1
#endif

/* ---- the list ----
 * X(name, on, description): FAMILY_name, whether the family is on in an
 * optimizing build, and what it holds. */
#define ZV_FAMILIES(X)                                                                                                 \
  /* operation codes stored in call sites by the call-site optimizer and the resolvers */                           \
  X(SAFE_C_CALLS, true, "calls of safe C functions on symbols, constants, fx-computed arguments or nested safe calls") \
  X(CLOSURE_CALLS, true, "calls of thunks, closures and safe closures by argument shape")                            \
  X(ANY_CLOSURE_CALLS, true, "calls of a closure of any kind with three or more arguments or fx-computed arguments") \
  X(CLOSURE_STAR_CALLS, true, "calls of closures with optional and keyword parameters")                             \
  X(UNSAFE_C_CALLS, true, "calls of C functions that may call back into the evaluator")                             \
  X(SAFE_C_EVALUATED_ARGS, true, "calls of safe C functions with arguments that need the evaluator")                 \
  X(APPLY_CALLS, true, "apply of a function to symbol, fx-computed or list arguments")                              \
  X(PORT_CALLS, true, "with-input-from-string, with-output-to-string and call-with-output-string of an in-place lambda") \
  X(LOOKED_UP_CALLS, true, "calls whose head is looked up again at every evaluation")                               \
  X(MAP_FOR_EACH_CALLS, true, "map and for-each of an in-place lambda over one or two lists")                       \
  X(CATCH_EXIT_CALLS, true, "catch and call-with-exit whose thunk and handler are in-place lambdas")                \
  X(IMPLICIT_INDEXING, true, "applications of vectors, strings, pairs, hash tables, lets and continuations")        \
  X(UNKNOWN_CALL_SITES, true, "call sites whose callee is resolved at their first evaluation")                      \
  X(DIRECT_FORMS, true, "three-argument calls through a direct C implementation, and hash-table increments")       \
  X(FX_BODIES, true, "begin bodies whose forms are all fx-computed")                                                \
  /* specialised operation codes of the special forms, stored by their checkers */                                  \
  X(FORM_SHORTCUTS, true, "when/unless on a symbol test, case on a computed selector, cond with a => lambda, "        \
                          "let-temporarily through a setter, and define of a plain function built directly")         \
  X(IF_WHEN_UNLESS, true, "if, when and unless by the shape of their test and branches")                             \
  X(AND_OR, true, "and and or by how many clauses are fx-computed")                                                 \
  X(LET_SHAPES, true, "let, named let and let* with fx-computed values or bodies, and reused lets")                 \
  X(SET_SHAPES, true, "set! of a symbol by the shape of its value, of pairs and dilambdas, and increments")        \
  X(CASE_SHAPES, true, "case by the kind of its selector, keys and results")                                        \
  X(COND_SHAPES, true, "cond with fx-computed tests, and cond with one => clause")                                  \
  X(DO_VARIANTS, true, "do loops without variables or body, simple, counting and fx-computed do loops")            \
  X(LET_TEMPORARILY_SHAPES, true, "let-temporarily of fx-computed values, *zv* fields and a setter")                \
  X(DEFINE_WITH_LET_SHORTCUTS, true, "with-let on a symbol or (unlet)")                                                \
  X(TAIL_CALLS, true, "self tail calls run as loops, by the shape of the body")                                     \
  X(RECURSION, true, "self-recursive bodies run on the recursion engine, by their shape")                           \
  /* passes and choices that store no code of their own */                                                          \
  X(CALL_SITE_OPTIMIZER, true, "the pass that classifies the call sites of a body when its function is made")      \
  X(BODY_SAFETY, true, "rating a body as safe, so its let is reused and its calls skip their checks")              \
  X(FX_SELECTION, true, "choosing an fx evaluator for an expression, and symbols read without an unbound check")    \
  X(FX_LET_REWRITING, true, "rewriting variable reads in fx expressions relative to the enclosing let")           \
  /* fx evaluators, by what they compute */                                                                          \
  X(FX_LEAF_READERS, true, "fx evaluators that read a variable or a constant")                                      \
  X(FX_LEAF_C_CALLS, true, "fx evaluators of safe C calls whose arguments are variables or constants")              \
  X(FX_LIST_ACCESSORS, true, "fx evaluators of car, cdr and their kin, pair construction, sequence and hash-table " \
                             "access, length, iterate, and floor of sqrt, random and complex parts")             \
  X(FX_PREDICATES, true, "fx evaluators of type predicates, identity, membership and character equality")           \
  X(FX_ARITHMETIC, true, "fx evaluators of addition, subtraction, multiplication and their fused forms")            \
  X(FX_COMPARISONS, true, "fx evaluators of numeric comparisons")                                                   \
  X(FX_NESTED_CALLS, true,  "fx evaluators of nested calls and calls with fx-computed arguments")                    \
  X(FX_CLOSURE_CALLS, true, "fx evaluators of calls of safe closures and thunks")                                   \
  X(FX_CONDITIONALS, true, "fx evaluators of if, and, or, begin, cond and case")                                    \
  /* compiled cells, by the value they compute */                                                                    \
  X(COMPILED_INTEGER, true, "compiled cells of integer-valued expressions")                                         \
  X(COMPILED_FLOAT, true, "compiled cells of float-valued expressions")                                             \
  X(COMPILED_BOOLEAN, true, "compiled cells of boolean-valued expressions")                                          \
  X(COMPILED_OBJECT, true, "compiled cells of expressions of any value, and the bridge to fx evaluators")           \
  X(COMPILED_SYNTAX, true, "compiled quote, set!, begin, when, unless, and, or, if, cond, case and let-temporarily") \
  X(COMPILED_DO_LOOPS, true, "do loops compiled whole, and their runners")

enum family_t : uint8_t {
#define ZV_FAMILY_ENUM(name, on, description) FAMILY_##name,
  ZV_FAMILIES(ZV_FAMILY_ENUM)
#undef ZV_FAMILY_ENUM
      NUM_FAMILIES,
  /* The family of a general code: the general path stores it, so it is always allowed. */
  NO_FAMILY = NUM_FAMILIES
};

/* ---- the codes of each family ----
 * R(family, first, last): the codes first..last (in code order) belong to
 * the family. Codes not listed belong to no family: the general operations
 * that the classification and the checkers store, and the resume steps
 * that are only ever pushed on the stack. */
#define ZV_FAMILY_CODES(R)                                                                                             \
  R(SAFE_C_CALLS, OP_SAFE_C_NC, HOP_SAFE_C_P)                                                                          \
  R(CLOSURE_CALLS, OP_THUNK, HOP_SAFE_CLOSURE_3S_A)                                                                    \
  R(ANY_CLOSURE_CALLS, OP_ANY_CLOSURE_3P, HOP_ANY_CLOSURE_NP)                                                          \
  R(CLOSURE_STAR_CALLS, OP_CLOSURE_STAR_A, HOP_SAFE_CLOSURE_STAR_NA_2)                                                 \
  R(UNSAFE_C_CALLS, OP_C_SS, HOP_CL_SAS)                                                                               \
  R(SAFE_C_EVALUATED_ARGS, OP_SAFE_C_PP, HOP_SAFE_C_3P)                                                                \
  R(APPLY_CALLS, OP_APPLY_SS, OP_APPLY_SL)                                                                             \
  R(PORT_CALLS, OP_WITH_IO, OP_WITH_IO)                                                                                \
  R(PORT_CALLS, OP_WITH_OUTPUT_TO_STRING, OP_CALL_WITH_OUTPUT_STRING)                                                  \
  R(LOOKED_UP_CALLS, OP_S, OP_S_AA)                                                                                    \
  R(MAP_FOR_EACH_CALLS, OP_MAP_FOR_EACH_FA, OP_MAP_FOR_EACH_FAA)                                                       \
  R(CATCH_EXIT_CALLS, OP_CALL_WITH_EXIT, OP_C_CATCH_ALL_A)                                                             \
  R(IMPLICIT_INDEXING, OP_IMPLICIT_GOTO, OP_IMPLICIT_ZV_LET_SET_SA)                                                    \
  R(UNKNOWN_CALL_SITES, OP_UNKNOWN, OP_UNKNOWN_NP)                                                                     \
  R(DIRECT_FORMS, HOP_SSA_DIRECT, HOP_HASH_TABLE_INCREMENT)                                                            \
  R(FX_BODIES, OP_BEGIN_NA, OP_BEGIN_AA)                                                                               \
  R(FORM_SHORTCUTS, OP_WHEN_S, OP_WHEN_S)                                                                              \
  R(IF_WHEN_UNLESS, OP_WHEN_A, OP_WHEN_A)                                                                              \
  R(IF_WHEN_UNLESS, OP_WHEN_AND_AP, OP_WHEN_AND_3A)                                                                    \
  R(FORM_SHORTCUTS, OP_UNLESS_S, OP_UNLESS_S)                                                                          \
  R(IF_WHEN_UNLESS, OP_UNLESS_A, OP_UNLESS_A)                                                                          \
  R(IF_WHEN_UNLESS, OP_IF_A_C_C, OP_IF_OR2_N_N)                                                                        \
  R(AND_OR, OP_AND_AP, OP_AND_SAFE_P3)                                                                                 \
  R(AND_OR, OP_AND_2A, OP_AND_S_2)                                                                                     \
  R(AND_OR, OP_OR_AP, OP_OR_S_TYPE_2)                                                                                  \
  R(LET_SHAPES, OP_NAMED_LET_A, OP_NAMED_LET_FX)                                                                       \
  R(LET_SHAPES, OP_LET_FX_OLD, OP_LET_STAR_FX_A)                                                                       \
  R(SET_SHAPES, OP_SET_SYMBOL_C, OP_SET_SYMBOL_A)                                                                      \
  R(SET_SHAPES, OP_SET_PAIR, OP_SET_DILAMBDA_P)                                                                        \
  R(SET_SHAPES, OP_SET_DILAMBDA_SA_A, OP_SET_PAIR_ZA)                                                                  \
  R(SET_SHAPES, OP_SET_PWS, OP_SET_LET_FX)                                                                             \
  R(SET_SHAPES, OP_INCREMENT_BY_1, OP_SET_CONS)                                                                        \
  R(CASE_SHAPES, OP_CASE_A_E_S, OP_CASE_A_S_G)                                                                         \
  R(FORM_SHORTCUTS, OP_CASE_P_E_S, OP_CASE_P_E_G)                                                                      \
  R(CASE_SHAPES, OP_CASE_A_I_S_A, OP_CASE_A_S_G_A)                                                                     \
  R(COND_SHAPES, OP_COND_NA_NA, OP_COND_NA_NP)                                                                         \
  R(COND_SHAPES, OP_COND_NA_2E, OP_COND_NA_NP_O)                                                                       \
  R(FORM_SHORTCUTS, OP_COND_FEED, OP_COND_FEED)                                                                        \
  R(DO_VARIANTS, OP_SIMPLE_DO, OP_SIMPLE_DO)                                                                           \
  R(DO_VARIANTS, OP_SAFE_DOTIMES, OP_SAFE_DOTIMES)                                                                     \
  R(DO_VARIANTS, OP_SAFE_DO, OP_SAFE_DO)                                                                               \
  R(DO_VARIANTS, OP_DOX, OP_DOX)                                                                                       \
  R(DO_VARIANTS, OP_DOX_NO_BODY, OP_DOTIMES_P)                                                                         \
  R(DO_VARIANTS, OP_DO_NO_VARS, OP_DO_NO_VARS_NO_OPT)                                                                  \
  R(DO_VARIANTS, OP_DO_NO_BODY_FX_VARS, OP_DO_NO_BODY_FX_VARS)                                                         \
  R(LET_TEMPORARILY_SHAPES, OP_LET_TEMP_ZV, OP_LET_TEMP_FX_1)                                                         \
  R(FORM_SHORTCUTS, OP_LET_TEMP_SETTER, OP_LET_TEMP_SETTER)                                                            \
  R(LET_TEMPORARILY_SHAPES, OP_LET_TEMP_A_A, OP_LET_TEMP_A_A)                                                          \
  R(FORM_SHORTCUTS, OP_DEFINE_FUNCHECKED, OP_DEFINE_FUNCHECKED)                                                        \
  R(DEFINE_WITH_LET_SHORTCUTS, OP_WITH_LET_S, OP_WITH_UNLET_S)                                                         \
  R(TAIL_CALLS, OP_TC_AND_A_OR_A_LA, OP_TC_AND_A_IF_A_LA_Z)                                                            \
  R(RECURSION, OP_RECUR_IF_A_A_opA_LAq, OP_RECUR_AND_A_OR_A_LAA_LAA)

/* One row of ZV_FAMILY_CODES. */
struct family_range {
  family_t family;
  opcode_t first, last;
};

constexpr family_range family_ranges[] = {
#define ZV_FAMILY_RANGE(family, first, last) {FAMILY_##family, first, last},
    ZV_FAMILY_CODES(ZV_FAMILY_RANGE)
#undef ZV_FAMILY_RANGE
};
constexpr int NUM_FAMILY_RANGES = int(sizeof(family_ranges) / sizeof(family_ranges[0]));

/* ---- flags ---- */

/* Whether each family is on; every flag is off in a build without the optimizer. */
constexpr bool family_flags[NUM_FAMILIES] = {
#define ZV_FAMILY_FLAG(name, on, description) ZV_OPTIMIZER && (on),
    ZV_FAMILIES(ZV_FAMILY_FLAG)
#undef ZV_FAMILY_FLAG
};

constexpr bool family_on(family_t f) { return f < NUM_FAMILIES && family_flags[f]; }

/* The family's name as written in the list (SAFE_C_CALLS ...) and its
 * description; "" for NO_FAMILY or any other value. */
const char *family_name(family_t f);
const char *family_description(family_t f);

/* ---- operation codes ---- */

/* The family of every code, made once at compile time from the ranges. */
constexpr std::array<family_t, NUM_OPS> make_op_families() {
  std::array<family_t, NUM_OPS> t{};
  for (family_t &f : t) f = NO_FAMILY;
  for (const family_range &r : family_ranges)
    for (opcode_t op = r.first; op <= r.last; op++) t[op] = r.family;
  return t;
}
inline constexpr std::array<family_t, NUM_OPS> op_families = make_op_families();

/* The family that op belongs to; NO_FAMILY for a general code, a resume
 * step, or a value that is no operation code. Inline: every checked form
 * asks it once or twice. */
inline family_t op_family(opcode_t op) { return (op >= 0 && op < NUM_OPS) ? op_families[op] : NO_FAMILY; }

/* op may be stored in a form: it is a general code, or its family is on. */
inline bool op_family_on(opcode_t op) {
  family_t f = op_family(op);
  return f == NO_FAMILY || family_on(f);
}

#endif
