/* Operation codes of the evaluator loop: the enumeration, the twin rule and
 * the printed names. The list itself is opcodes.def; everything here is
 * derived from it. */
#ifndef ZV_EVAL_OPCODES_H
#define ZV_EVAL_OPCODES_H

#include <stdint.h>

/* An operation code: held in cur_op, in the op word of a stack frame, in the
 * 16-bit opt_choice field of a classified form, and in begin_op. */
typedef intptr_t opcode_t;

/* The codes as an enumeration type, so that a switch over all of them can be
 * checked for completeness by the compiler (the evaluator loop's is). */
enum opcode_enum : opcode_t {
#define ZV_OP(name) OP_##name,
#define ZV_OP_N(name, text) OP_##name,
#define ZV_OP2(name) OP_##name, HOP_##name,
#define ZV_OP2_N(name, text, htext) OP_##name, HOP_##name,
#define ZV_HOP(name) HOP_##name,
#include "opcodes.def"
  NUM_OPS
};

static_assert(sizeof(opcode_t) == sizeof(void *), "an operation code is as wide as a pointer");
static_assert(NUM_OPS == 915, "the evaluator has 915 operation codes");
static_assert(NUM_OPS - 1 <= 0xffff, "every code fits the 16-bit opt_choice field");

/* ---- twins ---- */

/* Codes FIRST_TWIN_OP..LAST_TWIN_OP come in pairs: the even OP_X re-checks
 * the callee cached in its call site before running the shared body; its odd
 * twin HOP_X = OP_X + 1, stored when the callee's binding cannot change, runs
 * the body at once. HOP_SSA_DIRECT and HOP_HASH_TABLE_INCREMENT lie outside
 * the pairs and have no checked twin. */
constexpr opcode_t FIRST_TWIN_OP = OP_SAFE_C_NC;
constexpr opcode_t LAST_TWIN_OP = HOP_SAFE_C_3P;
static_assert(FIRST_TWIN_OP == 2 && LAST_TWIN_OP == 351, "twin range");

constexpr bool op_has_twin(opcode_t op) { return op >= FIRST_TWIN_OP && op <= LAST_TWIN_OP; }

/* True for the unchecked (odd) half of a pair. */
constexpr bool is_hop_twin(opcode_t op) { return op_has_twin(op) && (op & 1) != 0; }

/* ---- printed names ---- */

/* The printed name of each code, indexed by code (stack listings use it). */
extern const char *const op_names[NUM_OPS];

/* op_names[op] for a valid code, "" for any other value (a frame's op word
 * read back from a damaged stack must not index past the table). */
inline const char *op_name(opcode_t op) { return (op >= 0 && op < NUM_OPS) ? op_names[op] : ""; }

#endif
