/* Operation codes of the evaluator loop: the enumeration, the twin rule, the
 * printed names and the layout of the resume steps' frames. The lists
 * themselves are opcodes.def and resume_frames.def; everything here is
 * derived from them. */
#ifndef ZV_CORE_OPCODES_H
#define ZV_CORE_OPCODES_H

#include <stdint.h>

/* An operation code: held in cur_op, in the op word of a stack frame, in the
 * 16-bit opt_choice field of a classified form, and in begin_op. */
typedef intptr_t opcode_t;

/* The codes as an enumeration type, so that a switch over all of them can be
 * checked for completeness by the compiler (the evaluator loop's is). */
enum opcode_enum : opcode_t {
#define ZV_OP(name, ...) OP_##name,
#define ZV_OP_N(name, text, ...) OP_##name,
#define ZV_OP2(name, ...) OP_##name, HOP_##name,
#define ZV_OP2_N(name, text, htext, ...) OP_##name, HOP_##name,
#define ZV_HOP(name, ...) HOP_##name,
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

/* ---- operands computed in place ---- */

/* The operands each code computes in place and takes as one value each
 * (bit i: operand i, counted from 1), from opcodes.def; 0 for most codes. */
extern const uint8_t op_in_place_operands[NUM_OPS];

/* The bits of operand positions i... (each 1 to 7). */
template <class... T> constexpr uint8_t operand_bits(T... i) { return uint8_t((0u | ... | (1u << i))); }

/* ---- the frames of the resume steps ---- */

/* What a word of a resume step's frame holds. */
enum resume_word : uint8_t {
  RW_NONE,     /* nothing of a resume frame: the code has no row */
  RW_NIL,      /* () */
  RW_CALL,     /* the call */
  RW_CALLEE,   /* the function called */
  RW_TARGET,   /* what a generalized set! assigns through: the object, or its setter */
  RW_VALUE,    /* the value of an operand got before the frame, or a constant operand, as it is */
  RW_GATHERED, /* the values of the operands before, newest first: a list the step adds to and reverses in place */
  RW_PENDING,  /* the argument holders after the one waited on, followed by the values of the operands
                * before, newest first: a fresh list whose first pair the step fills with the value
                * waited on, then adds to and reverses in place */
  RW_VALUES,   /* a fresh copy of an operand's several values, which the step appends to in place */
  RW_TAGGED,   /* an operand's value, or its several values as (#<unused> v ...): a fresh list the
                * step appends to in place */
  RW_LET,      /* the let whose slots take the arguments */
  /* the words of the special forms' frames */
  RW_FORM,     /* the form, or what of it the step goes on with (a branch, the clauses left, a loop's
                * body or the rest of a pass), as it is */
  RW_NOT_TEST, /* the symbol not when the value waited on is x of an if's test (not x); else the
                * form's rest, as it is */
  RW_VARIABLE, /* the variable a set! assigns */
  RW_LET_FORM, /* a let, or a one-binding let*, whose one binding's value the frame waits on */
  RW_LOOP,     /* a do loop's (steppers . end), as it is */
};

/* What several values arriving at a resume frame become. */
enum resume_values : uint8_t {
  RV_LIST,    /* the frame takes its mv code, whose step gets them as a plain list */
  RV_TAGGED,  /* the frame takes its mv code, whose step gets them as one value, (#<unused> v ...) */
  RV_MARKED,  /* the step gets them as a marked multiple-values list */
  RV_SPLICED, /* they are spliced into the closure call's arguments, as the general path splices them */
  /* at the special forms' frames, as at the general path's frames of those forms */
  RV_FIRST,   /* the step gets the first value; an args word RW_NOT_TEST that holds not applies not
               * to them all (its too-many-arguments error) */
  RV_AND,     /* the step gets and's value of them: the first #f, else the last value */
  RV_DROPPED, /* the step drops its value: it gets them as the plain list */
  RV_REFUSED, /* an error that names what the code word holds: set!'s variable, or the let's binding */
};

/* A resume step's frame (code, let, args, op words): one row of resume_frames.def. */
struct resume_frame {
  resume_word code, args;  /* what the code and args words hold */
  uint8_t below;           /* protect frames just below that keep values got earlier */
  resume_word below_args;  /* what their args words hold */
  resume_values values;    /* what several values arriving there become */
  uint16_t mv;             /* the code the frame takes then */
};
static_assert(sizeof(resume_frame) == 8, "a resume frame's row is one word");

struct resume_frame_table {
  resume_frame rows[NUM_OPS];
  uint8_t most_below; /* the most protect frames any row keeps below */
  uint16_t last;      /* the highest code with a row */
};

constexpr resume_frame_table make_resume_frames() {
  resume_frame_table t{}; /* RW_NONE everywhere */
#define ZV_RESUME(name, code, args, below, below_args, values, mv) \
  t.rows[OP_##name] = {code, args, below, below_args, values, OP_##mv};
#include "resume_frames.def"
  for (opcode_t op = 0; op < NUM_OPS; op++) {
    const resume_frame &r = t.rows[op];
    if (r.code == RW_NONE) continue;
    if (r.below > t.most_below) t.most_below = r.below;
    t.last = uint16_t(op);
  }
  return t;
}

/* Indexed by code; a code with no row reads code == RW_NONE. */
inline constexpr resume_frame_table resume_frames = make_resume_frames();

/* The row of op; an empty one for a value that is no code (a frame's op word
 * read back from a damaged stack must not index past the table). */
inline const resume_frame &resume_frame_of(opcode_t op) {
  return resume_frames.rows[(op >= 0 && op < NUM_OPS) ? op : OP_UNOPT];
}

#endif
