/* The profiler: call counts and processor time per profiled closure.
 * make_closure puts (profile-in position (curlet)) in front of each body
 * while (*zv* 'profile) is on; the evaluator's OP_PROFILE_IN step counts the
 * call and slips an OP_DYNAMIC_UNWIND_PROFILE frame under the body, whose
 * popping (or unwinding) ends the call's timing. zv_free calls free_profile_info. */
#ifndef ZV_EVAL_PROFILE_H
#define ZV_EVAL_PROFILE_H

#include "core/cell.h"
#include "core/profile_data.h"
#include "core/scheme.h"

/* Words per position in timing_data, and their order. */
constexpr zv_int PROFILE_WORDS = 5;
enum profile_word_t { PROFILE_CALLS, PROFILE_DEPTH, PROFILE_START, PROFILE_INCLUSIVE, PROFILE_EXCLUSIVE };

/* Entries of every per-position array, and of excl, when the tables are made. */
constexpr zv_int PROFILE_INITIAL_SIZE = 16;

/* Past this many stack entries a profiled call raises stack-too-big instead
 * of growing the stack (each active profiled call holds one more frame). */
constexpr zv_int PROFILE_MAX_STACK_SIZE = 10000000;

/* (profile-in position let): counts a call of the function whose let is let;
 * #f. Called from Scheme, a position must be an integer that the closure
 * maker has handed out. */
zv_pointer g_profile_in(zv_scheme *sc, zv_pointer args);

/* (profile-out position value): ends a call's timing; #f. The C function of
 * sc->profile_out, the code word of every OP_DYNAMIC_UNWIND_PROFILE frame. */
zv_pointer g_profile_out(zv_scheme *sc, zv_pointer args);

/* Places the frame (code, curlet, args, op) directly under the top frame. */
void swap_stack(zv_scheme *sc, opcode_t op, zv_pointer code, zv_pointer args);

/* (*zv* 'profile-info): the profile list, #f when nothing is recorded. */
zv_pointer profile_info_out(zv_scheme *sc);
/* (set! (*zv* 'profile-info) #f): forgets every record; #f. */
zv_pointer clear_profile_info(zv_scheme *sc);
/* Makes sc->profile_data when it is null. */
void make_profile_info(zv_scheme *sc);
/* Releases sc->profile_data and its arrays. */
void free_profile_info(zv_scheme *sc);

/* An OP_DYNAMIC_UNWIND_PROFILE frame is being left by an error, throw or
 * continuation: its call's timing ends as if the body had returned. */
void profile_frame_unwound(zv_scheme *sc, zv_pointer position);

/* The collector's part: the gensyms among the recorded names stay alive. */
void mark_profile_names(zv_scheme *sc);

/* ---- evaluator steps ---- */

/* OP_PROFILE_IN: code is (profile-in position (curlet)). */
void op_profile_in(zv_scheme *sc);
/* OP_DYNAMIC_UNWIND_PROFILE: the popped frame's args is the position. */
void op_dynamic_unwind_profile(zv_scheme *sc);

#endif
