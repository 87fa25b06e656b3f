/* Characters: the 256 permanent character cells and the case tables, shared
 * by every interpreter of the process; the character built-ins (conversion,
 * case, class predicates, comparison, character and substring search) with
 * their typed variants and call-site choosers.
 *
 * Process start-up calls init_chars (which runs init_uppers first) once the
 * byte-class tables exist; both are idempotent and safe from any thread. */
#ifndef ZV_DATA_CHARS_H
#define ZV_DATA_CHARS_H

#include <stdint.h>

#include "core/cell.h"
#include "core/scheme.h"

/* ---- process-wide tables ---- */

/* chars[c] is the cell of character c (0 .. 255); chars[-1] is #<eof>. The
 * cells lie in one block in code order, so their addresses order like their
 * codes. Null until init_chars has run. */
extern zv_pointer *chars;

/* toupper and tolower of every byte, fixed when the tables are built. */
extern uint8_t uppers[256];
extern uint8_t lowers[256];

/* Fills uppers and lowers. */
void init_uppers(void);
/* Fills the 256 character cells (after init_uppers and the byte-class
 * tables, which it makes when they are missing) and the chars table. */
void init_chars(void);

/* ---- the character part of a cell ---- */

/* Type word of every character cell. */
constexpr uint64_t CHARACTER_TYPE = T_CHARACTER | T_IMMUTABLE | T_UNHEAP;

inline bool is_character(zv_pointer p) { return type(p) == T_CHARACTER; }
inline uint8_t character(zv_pointer p) { return p->object.chr.c; }
inline uint8_t upper_character(zv_pointer p) { return p->object.chr.up_c; }
inline bool is_char_alphabetic(zv_pointer p) { return p->object.chr.alpha_c; }
inline bool is_char_numeric(zv_pointer p) { return p->object.chr.digit_c; }
inline bool is_char_whitespace(zv_pointer p) { return p->object.chr.space_c; }
inline bool is_char_uppercase(zv_pointer p) { return p->object.chr.upper_c; }
inline bool is_char_lowercase(zv_pointer p) { return p->object.chr.lower_c; }
/* The written form ("#\a", "#\space", "#\x1f") and its byte count. */
inline const char *character_name(zv_pointer p) { return p->object.chr.c_name; }
inline int32_t character_name_length(zv_pointer p) { return p->object.chr.length; }

/* The shared cell of byte c. */
inline zv_pointer make_character(uint8_t c) { return chars[c]; }

/* ---- conversion, case and class built-ins ---- */

zv_pointer g_is_char(zv_scheme *sc, zv_pointer args);
zv_pointer g_char_upcase(zv_scheme *sc, zv_pointer args);
zv_pointer g_char_downcase(zv_scheme *sc, zv_pointer args);
zv_pointer g_char_to_integer(zv_scheme *sc, zv_pointer args);
zv_pointer g_integer_to_char(zv_scheme *sc, zv_pointer args);
zv_pointer g_is_char_upper_case(zv_scheme *sc, zv_pointer args);
zv_pointer g_is_char_lower_case(zv_scheme *sc, zv_pointer args);
zv_pointer g_is_char_alphabetic(zv_scheme *sc, zv_pointer args);
zv_pointer g_is_char_numeric(zv_scheme *sc, zv_pointer args);
zv_pointer g_is_char_whitespace(zv_scheme *sc, zv_pointer args);

/* typed variants (zv_is_character, the b_p form, is in zv.h) */
zv_pointer is_char_p_p(zv_scheme *sc, zv_pointer p);
zv_int char_to_integer_i_7p(zv_scheme *sc, zv_pointer p);
zv_pointer char_to_integer_p_p(zv_scheme *sc, zv_pointer p);
zv_pointer integer_to_char_p_p(zv_scheme *sc, zv_pointer p);
zv_pointer integer_to_char_p_i(zv_scheme *sc, zv_int i);
zv_pointer char_upcase_p_p(zv_scheme *sc, zv_pointer p);
zv_pointer is_char_alphabetic_p_p(zv_scheme *sc, zv_pointer p);
zv_pointer is_char_numeric_p_p(zv_scheme *sc, zv_pointer p);
zv_pointer is_char_whitespace_p_p(zv_scheme *sc, zv_pointer p);
bool is_char_upper_case_b_7p(zv_scheme *sc, zv_pointer p);
bool is_char_lower_case_b_7p(zv_scheme *sc, zv_pointer p);
bool is_char_alphabetic_b_7p(zv_scheme *sc, zv_pointer p);
bool is_char_numeric_b_7p(zv_scheme *sc, zv_pointer p);
bool is_char_whitespace_b_7p(zv_scheme *sc, zv_pointer p);
/* For arguments known to be characters (a string-ref call): no type test. */
zv_pointer char_upcase_p_p_unchecked(zv_scheme *sc, zv_pointer p);
zv_pointer is_char_whitespace_p_p_unchecked(zv_scheme *sc, zv_pointer p);

/* ---- comparison ---- */

zv_pointer g_chars_are_equal(zv_scheme *sc, zv_pointer args);
zv_pointer g_chars_are_less(zv_scheme *sc, zv_pointer args);
zv_pointer g_chars_are_greater(zv_scheme *sc, zv_pointer args);
zv_pointer g_chars_are_leq(zv_scheme *sc, zv_pointer args);
zv_pointer g_chars_are_geq(zv_scheme *sc, zv_pointer args);
zv_pointer g_chars_are_ci_equal(zv_scheme *sc, zv_pointer args);
zv_pointer g_chars_are_ci_less(zv_scheme *sc, zv_pointer args);
zv_pointer g_chars_are_ci_greater(zv_scheme *sc, zv_pointer args);
zv_pointer g_chars_are_ci_leq(zv_scheme *sc, zv_pointer args);
zv_pointer g_chars_are_ci_geq(zv_scheme *sc, zv_pointer args);

/* The shared loops: every adjacent pair's three-way result (-1, 0, 1) of the
 * codes (or of the upper-case codes) must be val, or must not be val. */
zv_pointer g_char_cmp(zv_scheme *sc, zv_pointer args, int32_t val, zv_pointer sym);
zv_pointer g_char_cmp_not(zv_scheme *sc, zv_pointer args, int32_t val, zv_pointer sym);
zv_pointer g_char_cmp_ci(zv_scheme *sc, zv_pointer args, int32_t val, zv_pointer sym);
zv_pointer g_char_cmp_ci_not(zv_scheme *sc, zv_pointer args, int32_t val, zv_pointer sym);

/* typed variants */
bool char_eq_b_7pp(zv_scheme *sc, zv_pointer p1, zv_pointer p2);
zv_pointer char_eq_p_pp(zv_scheme *sc, zv_pointer p1, zv_pointer p2);
bool char_lt_b_7pp(zv_scheme *sc, zv_pointer p1, zv_pointer p2);
bool char_leq_b_7pp(zv_scheme *sc, zv_pointer p1, zv_pointer p2);
bool char_gt_b_7pp(zv_scheme *sc, zv_pointer p1, zv_pointer p2);
bool char_geq_b_7pp(zv_scheme *sc, zv_pointer p1, zv_pointer p2);
bool char_ci_eq_b_7pp(zv_scheme *sc, zv_pointer p1, zv_pointer p2);
bool char_ci_lt_b_7pp(zv_scheme *sc, zv_pointer p1, zv_pointer p2);
bool char_ci_leq_b_7pp(zv_scheme *sc, zv_pointer p1, zv_pointer p2);
bool char_ci_gt_b_7pp(zv_scheme *sc, zv_pointer p1, zv_pointer p2);
bool char_ci_geq_b_7pp(zv_scheme *sc, zv_pointer p1, zv_pointer p2);
bool char_eq_b_unchecked(zv_pointer p1, zv_pointer p2);
bool char_lt_b_unchecked(zv_pointer p1, zv_pointer p2);
bool char_leq_b_unchecked(zv_pointer p1, zv_pointer p2);
bool char_gt_b_unchecked(zv_pointer p1, zv_pointer p2);
bool char_geq_b_unchecked(zv_pointer p1, zv_pointer p2);
bool char_ci_eq_b_unchecked(zv_pointer p1, zv_pointer p2);
bool char_ci_lt_b_unchecked(zv_pointer p1, zv_pointer p2);
bool char_ci_leq_b_unchecked(zv_pointer p1, zv_pointer p2);
bool char_ci_gt_b_unchecked(zv_pointer p1, zv_pointer p2);
bool char_ci_geq_b_unchecked(zv_pointer p1, zv_pointer p2);

/* two-argument call-site variants (records simple_char_eq, char_equal_2,
 * char_less_2, char_greater_2) and the choosers that install them */
zv_pointer g_simple_char_eq(zv_scheme *sc, zv_pointer args);
zv_pointer g_char_equal_2(zv_scheme *sc, zv_pointer args);
zv_pointer g_char_less_2(zv_scheme *sc, zv_pointer args);
zv_pointer g_char_greater_2(zv_scheme *sc, zv_pointer args);
zv_pointer char_equal_chooser(zv_scheme *sc, zv_pointer f, int32_t args, zv_pointer expr, bool ops);
zv_pointer char_less_chooser(zv_scheme *sc, zv_pointer f, int32_t args, zv_pointer expr, bool ops);
zv_pointer char_greater_chooser(zv_scheme *sc, zv_pointer f, int32_t args, zv_pointer expr, bool ops);

/* ---- character and substring search ---- */

zv_pointer g_char_position(zv_scheme *sc, zv_pointer args);
zv_pointer g_string_position(zv_scheme *sc, zv_pointer args);
/* char-position with a known character constant first (record char_position_csi). */
zv_pointer g_char_position_csi(zv_scheme *sc, zv_pointer args);
zv_pointer char_position_p_ppi(zv_scheme *sc, zv_pointer chr, zv_pointer str, zv_int start);
zv_pointer char_position_chooser(zv_scheme *sc, zv_pointer f, int32_t args, zv_pointer expr, bool ops);

#endif
