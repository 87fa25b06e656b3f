/* The string built-ins: access, construction, mutation and case mapping;
 * concatenation, substrings and copies, with the uncopied temporaries that
 * call-site choosers switch argument calls to; and the ten comparisons with
 * their kernels, typed variants and call-site variants. The string cells
 * themselves are in strings.h. */
#ifndef ZV_DATA_STRING_OPS_H
#define ZV_DATA_STRING_OPS_H

#include <stdint.h>

#include "core/cell.h"
#include "core/scheme.h"

/* ---- access and construction ---- */

zv_pointer g_is_string(zv_scheme *sc, zv_pointer args);
zv_pointer g_make_string(zv_scheme *sc, zv_pointer args);
zv_pointer g_string_length(zv_scheme *sc, zv_pointer args);
zv_pointer g_string_ref(zv_scheme *sc, zv_pointer args);
zv_pointer g_string_set(zv_scheme *sc, zv_pointer args);
zv_pointer g_string_fill(zv_scheme *sc, zv_pointer args);
zv_pointer g_string(zv_scheme *sc, zv_pointer args);
zv_pointer g_list_to_string(zv_scheme *sc, zv_pointer args);
zv_pointer g_string_to_list(zv_scheme *sc, zv_pointer args);
zv_pointer g_string_upcase(zv_scheme *sc, zv_pointer args);
zv_pointer g_string_downcase(zv_scheme *sc, zv_pointer args);

/* The index read shared by string-ref and the application of a string to an
 * index: str is a string, index any value; sym names the caller. */
zv_pointer string_ref_1(zv_scheme *sc, zv_pointer str, zv_pointer index, zv_pointer sym);
/* Body of string-fill!, also of fill! on strings (caller names the built-in). */
zv_pointer g_string_fill_1(zv_scheme *sc, zv_pointer caller, zv_pointer args);
/* Body of string and list->string: a string of the characters of args. */
zv_pointer g_string_1(zv_scheme *sc, zv_pointer args, zv_pointer caller);
/* Reads the optional start and end indexes in index_args (start at argument
 * position pos of args) into *start and *end, which arrives holding the
 * sequence's length. Returns `unused` when they are valid, or the result of
 * an index's method, which the caller returns at once. */
zv_pointer start_and_end(zv_scheme *sc, zv_pointer caller, zv_pointer args, int32_t pos, zv_pointer index_args,
                         zv_int *start, zv_int *end);

/* typed variants (zv_is_string, the b_p form, is in zv.h) */
zv_pointer make_string_p_i(zv_scheme *sc, zv_int len);
zv_int string_length_i_7p(zv_scheme *sc, zv_pointer p);
zv_pointer string_ref_p_pp(zv_scheme *sc, zv_pointer str, zv_pointer index);
zv_pointer string_ref_p_pi(zv_scheme *sc, zv_pointer str, zv_int index);
zv_pointer string_ref_p_pi_unchecked(zv_scheme *sc, zv_pointer str, zv_int index);
zv_pointer string_ref_p_pi_direct(zv_scheme *sc, zv_pointer str, zv_int index);
zv_pointer string_ref_p_p0(zv_scheme *sc, zv_pointer str, zv_pointer zero);
zv_pointer string_set_p_pip(zv_scheme *sc, zv_pointer str, zv_int index, zv_pointer chr);
zv_pointer string_set_p_pip_unchecked(zv_scheme *sc, zv_pointer str, zv_int index, zv_pointer chr);
zv_pointer string_set_p_pip_direct(zv_scheme *sc, zv_pointer str, zv_int index, zv_pointer chr);
zv_pointer string_p_p(zv_scheme *sc, zv_pointer p);
zv_pointer string_to_list_p_p(zv_scheme *sc, zv_pointer str);

/* string with one non-call argument (record string_c1) and its chooser */
zv_pointer g_string_c1(zv_scheme *sc, zv_pointer args);
zv_pointer string_chooser(zv_scheme *sc, zv_pointer f, int32_t args, zv_pointer expr, bool ops);

/* ---- concatenation, substrings and uncopied temporaries ---- */

zv_pointer g_string_append(zv_scheme *sc, zv_pointer args);
zv_pointer g_substring(zv_scheme *sc, zv_pointer args);
zv_pointer g_string_copy(zv_scheme *sc, zv_pointer args);

/* Body of string-append, also of string, list->string, symbol and append on
 * strings (caller names the built-in in errors and method lookups). */
zv_pointer g_string_append_1(zv_scheme *sc, zv_pointer args, zv_pointer caller);
/* The two-argument body; non-strings go through g_string_append_1. */
zv_pointer string_append_1(zv_scheme *sc, zv_pointer s1, zv_pointer s2);
zv_pointer string_append_p_pp(zv_scheme *sc, zv_pointer s1, zv_pointer s2);
zv_pointer g_string_append_2(zv_scheme *sc, zv_pointer args);
/* substring returning a borrowed wrapper (record substring_uncopied). */
zv_pointer g_substring_uncopied(zv_scheme *sc, zv_pointer args);

/* Switches the argument calls of expr to symbol->string to the uncopied
 * variant, and those to substring and get-output-string (at most 8) to
 * theirs when no argument of expr can run code or see a wrapper. */
void check_for_substring_temp(zv_scheme *sc, zv_pointer expr);
zv_pointer string_append_chooser(zv_scheme *sc, zv_pointer f, int32_t args, zv_pointer expr, bool ops);
zv_pointer string_substring_chooser(zv_scheme *sc, zv_pointer f, int32_t args, zv_pointer expr, bool ops);
zv_pointer string_copy_chooser(zv_scheme *sc, zv_pointer f, int32_t args, zv_pointer expr, bool ops);

/* ---- comparison ---- */

/* Kernels over two strings, bounded by their lengths (NUL is a byte). */
int32_t scheme_strcmp(zv_pointer s1, zv_pointer s2);     /* -1, 0, 1 in byte order */
bool scheme_strings_are_equal(zv_pointer s1, zv_pointer s2);
int32_t scheme_strcasecmp(zv_pointer s1, zv_pointer s2); /* the same after uppers */
bool scheme_strequal_ci(zv_pointer s1, zv_pointer s2);
/* A string, or an open object whose string? method answers true. */
bool is_string_via_method(zv_scheme *sc, zv_pointer p);
/* After a failing pair at x: every argument after x must pass
 * is_string_via_method (else wrong-type at its position); returns #f. */
zv_pointer string_check_method(zv_scheme *sc, zv_pointer caller, zv_pointer x, zv_pointer args);

zv_pointer g_strings_are_equal(zv_scheme *sc, zv_pointer args);
zv_pointer g_strings_are_less(zv_scheme *sc, zv_pointer args);
zv_pointer g_strings_are_greater(zv_scheme *sc, zv_pointer args);
zv_pointer g_strings_are_leq(zv_scheme *sc, zv_pointer args);
zv_pointer g_strings_are_geq(zv_scheme *sc, zv_pointer args);
zv_pointer g_strings_are_ci_equal(zv_scheme *sc, zv_pointer args);
zv_pointer g_strings_are_ci_less(zv_scheme *sc, zv_pointer args);
zv_pointer g_strings_are_ci_greater(zv_scheme *sc, zv_pointer args);
zv_pointer g_strings_are_ci_leq(zv_scheme *sc, zv_pointer args);
zv_pointer g_strings_are_ci_geq(zv_scheme *sc, zv_pointer args);

/* The shared bodies: every adjacent pair's three-way result must be val
 * (or must not be val, for the _not forms). */
zv_pointer g_string_cmp(zv_scheme *sc, zv_pointer args, int32_t val, zv_pointer sym);
zv_pointer g_string_cmp_not(zv_scheme *sc, zv_pointer args, int32_t val, zv_pointer sym);
zv_pointer g_string_ci_cmp(zv_scheme *sc, zv_pointer args, int32_t val, zv_pointer sym);
zv_pointer g_string_ci_cmp_not(zv_scheme *sc, zv_pointer args, int32_t val, zv_pointer sym);

/* typed variants */
bool string_eq_b_7pp(zv_scheme *sc, zv_pointer p1, zv_pointer p2);
bool string_lt_b_7pp(zv_scheme *sc, zv_pointer p1, zv_pointer p2);
bool string_gt_b_7pp(zv_scheme *sc, zv_pointer p1, zv_pointer p2);
bool string_leq_b_7pp(zv_scheme *sc, zv_pointer p1, zv_pointer p2);
bool string_geq_b_7pp(zv_scheme *sc, zv_pointer p1, zv_pointer p2);
bool string_ci_eq_b_7pp(zv_scheme *sc, zv_pointer p1, zv_pointer p2);
bool string_ci_lt_b_7pp(zv_scheme *sc, zv_pointer p1, zv_pointer p2);
bool string_ci_gt_b_7pp(zv_scheme *sc, zv_pointer p1, zv_pointer p2);
bool string_ci_leq_b_7pp(zv_scheme *sc, zv_pointer p1, zv_pointer p2);
bool string_ci_geq_b_7pp(zv_scheme *sc, zv_pointer p1, zv_pointer p2);
bool string_eq_b_unchecked(zv_pointer p1, zv_pointer p2);
bool string_lt_b_unchecked(zv_pointer p1, zv_pointer p2);
bool string_gt_b_unchecked(zv_pointer p1, zv_pointer p2);
bool string_leq_b_unchecked(zv_pointer p1, zv_pointer p2);
bool string_geq_b_unchecked(zv_pointer p1, zv_pointer p2);
bool string_ci_eq_b_unchecked(zv_pointer p1, zv_pointer p2);
bool string_ci_lt_b_unchecked(zv_pointer p1, zv_pointer p2);
bool string_ci_gt_b_unchecked(zv_pointer p1, zv_pointer p2);
bool string_ci_leq_b_unchecked(zv_pointer p1, zv_pointer p2);
bool string_ci_geq_b_unchecked(zv_pointer p1, zv_pointer p2);

/* two-argument call-site variants (records string_equal_2, string_equal_2c,
 * string_less_2, string_greater_2) and their choosers */
zv_pointer g_string_equal_2(zv_scheme *sc, zv_pointer args);
zv_pointer g_string_equal_2c(zv_scheme *sc, zv_pointer args);
zv_pointer g_string_less_2(zv_scheme *sc, zv_pointer args);
zv_pointer g_string_greater_2(zv_scheme *sc, zv_pointer args);
zv_pointer string_equal_chooser(zv_scheme *sc, zv_pointer f, int32_t args, zv_pointer expr, bool ops);
zv_pointer string_less_chooser(zv_scheme *sc, zv_pointer f, int32_t args, zv_pointer expr, bool ops);
zv_pointer string_greater_chooser(zv_scheme *sc, zv_pointer f, int32_t args, zv_pointer expr, bool ops);

#endif
