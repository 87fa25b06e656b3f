/* Characters: the permanent character cells and case tables built once per
 * process, the conversion, case and class built-ins, the ten comparisons
 * with their typed and call-site variants, and char-position and
 * string-position. */
#include "data/chars.h"

#include <ctype.h>
#include <pthread.h>
#include <stdio.h>
#include <string.h>

#include "core/constants.h"
#include "core/error.h"
#include "core/lets.h"
#include "core/opcodes.h"
#include "core/scratch.h"
#include "core/symbols.h"
#include "data/arith.h"
#include "data/lists.h"
#include "data/numbers.h"
#include "data/strings.h"

/* ---- the process-wide tables ---- */

zv_pointer *chars = nullptr;
uint8_t uppers[256];
uint8_t lowers[256];

/* chars_table[0] is #<eof>, chars_table[c + 1] character c. */
static zv_pointer chars_table[257];
static pthread_once_t uppers_once = PTHREAD_ONCE_INIT;
static pthread_once_t chars_once = PTHREAD_ONCE_INIT;

static void build_case_tables(void) {
  for (int i = 0; i < 256; i++) {
    uppers[i] = uint8_t(toupper(i));
    lowers[i] = uint8_t(tolower(i));
  }
}

void init_uppers(void) { pthread_once(&uppers_once, build_case_tables); }

/* The written form of character c: a name, the character itself, or hex. */
static void set_character_name(zv_pointer p, int c) {
  static const struct {
    int code;
    const char *name;
  } names[] = {{0, "#\\null"},   {7, "#\\alarm"},  {8, "#\\backspace"}, {9, "#\\tab"},     {10, "#\\newline"},
               {13, "#\\return"}, {27, "#\\escape"}, {32, "#\\space"},     {127, "#\\delete"}};
  char *dest = p->object.chr.c_name;
  const size_t room = sizeof(p->object.chr.c_name);
  for (const auto &n : names)
    if (n.code == c) {
      p->object.chr.length = int32_t(snprintf(dest, room, "%s", n.name));
      return;
    }
  if (c > 32 && c < 127)
    p->object.chr.length = int32_t(snprintf(dest, room, "#\\%c", c));
  else
    p->object.chr.length = int32_t(snprintf(dest, room, "#\\x%x", unsigned(c)));
}

static void build_char_cells(void) {
  init_uppers();
  if (!white_space) init_ctables();
  init_eof_and_char_cells();
  chars_table[0] = eof_object;
  for (int c = 0; c < 256; c++) {
    zv_pointer p = &character_cells[c];
    set_full_type(p, CHARACTER_TYPE);
    set_optimize_op(p, OP_CON);
    p->object.chr.c = uint8_t(c);
    p->object.chr.up_c = uint8_t(toupper(c));
    p->object.chr.alpha_c = isalpha(c) != 0;
    p->object.chr.digit_c = (c >= '0' && c <= '9');
    p->object.chr.space_c = white_space[c];
    /* Latin-1 upper-case letters count as upper case whatever the locale says. */
    p->object.chr.upper_c = (isupper(c) != 0) || (c >= 0xC0 && c <= 0xCF);
    p->object.chr.lower_c = islower(c) != 0;
    set_character_name(p, c);
    chars_table[c + 1] = p;
  }
  chars = chars_table + 1;
}

void init_chars(void) { pthread_once(&chars_once, build_char_cells); }

/* ---- C interface ---- */

extern "C" {
zv_pointer zv_make_character(zv_scheme *, uint8_t c) { return chars[c]; }
bool zv_is_character(zv_pointer p) { return is_character(p); }
uint8_t zv_character(zv_pointer p) { return character(p); }
}

/* ---- conversion and case ---- */

zv_pointer g_is_char(zv_scheme *sc, zv_pointer args) {
  zv_pointer p = car(args);
  if (is_character(p)) return sc->T;
  return has_active_methods(sc, p) ? apply_boolean_method(sc, p, sc->is_char_symbol) : sc->F;
}

zv_pointer is_char_p_p(zv_scheme *sc, zv_pointer p) { return is_character(p) ? sc->T : sc->F; }

zv_pointer g_char_to_integer(zv_scheme *sc, zv_pointer args) {
  zv_pointer p = car(args);
  if (!is_character(p)) return method_or_bust_one_arg(sc, p, sc->char_to_integer_symbol, args, T_CHARACTER);
  return small_ints[character(p)];
}

zv_pointer char_to_integer_p_p(zv_scheme *sc, zv_pointer p) {
  if (!is_character(p)) return method_or_bust_p(sc, p, sc->char_to_integer_symbol, T_CHARACTER);
  return small_ints[character(p)];
}

zv_int char_to_integer_i_7p(zv_scheme *sc, zv_pointer p) {
  if (is_character(p)) return character(p);
  zv_pointer r = method_or_bust_p(sc, p, sc->char_to_integer_symbol, T_CHARACTER);
  if (!is_t_integer(r))
    wrong_type_error_nr(sc, sc->char_to_integer_symbol, 0, r, number_type_description(sc, T_INTEGER));
  return integer(r);
}

/* The character of integer cell x, or out-of-range unless 0 <= x <= 255. */
static zv_pointer integer_to_char_1(zv_scheme *sc, zv_pointer x) {
  uint64_t v = uint64_t(integer(x));
  if (v > 255) return zv_out_of_range_error(sc, symbol_name(sc->integer_to_char_symbol), 1, x, "it doen't fit in an unsigned byte");
  return chars[v];
}

zv_pointer g_integer_to_char(zv_scheme *sc, zv_pointer args) {
  zv_pointer x = car(args);
  if (!is_t_integer(x)) return method_or_bust_one_arg(sc, x, sc->integer_to_char_symbol, args, T_INTEGER);
  return integer_to_char_1(sc, x);
}

zv_pointer integer_to_char_p_p(zv_scheme *sc, zv_pointer x) {
  if (!is_t_integer(x)) return method_or_bust_p(sc, x, sc->integer_to_char_symbol, T_INTEGER);
  return integer_to_char_1(sc, x);
}

zv_pointer integer_to_char_p_i(zv_scheme *sc, zv_int i) {
  if (uint64_t(i) > 255) return integer_to_char_1(sc, wrap_integer(sc, i));
  return chars[i];
}

zv_pointer g_char_upcase(zv_scheme *sc, zv_pointer args) {
  zv_pointer p = car(args);
  if (!is_character(p)) return method_or_bust_one_arg(sc, p, sc->char_upcase_symbol, args, T_CHARACTER);
  return chars[upper_character(p)];
}

zv_pointer char_upcase_p_p(zv_scheme *sc, zv_pointer p) {
  if (!is_character(p)) return method_or_bust_p(sc, p, sc->char_upcase_symbol, T_CHARACTER);
  return chars[upper_character(p)];
}

zv_pointer char_upcase_p_p_unchecked(zv_scheme *, zv_pointer p) { return chars[upper_character(p)]; }

zv_pointer g_char_downcase(zv_scheme *sc, zv_pointer args) {
  zv_pointer p = car(args);
  if (!is_character(p)) return method_or_bust_one_arg(sc, p, sc->char_downcase_symbol, args, T_CHARACTER);
  return chars[lowers[character(p)]];
}

/* ---- class predicates ----
 * One shape per form, instantiated for each class flag below. */

typedef bool (*char_flag_t)(zv_pointer p);

/* Generic: a non-character goes to its method with the whole argument list. */
static inline zv_pointer char_class_g(zv_scheme *sc, zv_pointer args, char_flag_t flag, zv_pointer sym) {
  zv_pointer p = car(args);
  if (!is_character(p)) return method_or_bust_one_arg(sc, p, sym, args, T_CHARACTER);
  return flag(p) ? sc->T : sc->F;
}

/* p_p: the method gets (p) and its result is the answer. */
static inline zv_pointer char_class_p_p(zv_scheme *sc, zv_pointer p, char_flag_t flag, zv_pointer sym) {
  if (!is_character(p)) return method_or_bust_p(sc, p, sym, T_CHARACTER);
  return flag(p) ? sc->T : sc->F;
}

/* b_7p with a method: true unless the method answers #f. */
static inline bool char_class_b_7p_method(zv_scheme *sc, zv_pointer p, char_flag_t flag, zv_pointer sym) {
  if (!is_character(p)) return method_or_bust_p(sc, p, sym, T_CHARACTER) != sc->F;
  return flag(p);
}

/* b_7p without a method: a non-character is an error at once. */
static inline bool char_class_b_7p_strict(zv_scheme *sc, zv_pointer p, char_flag_t flag, zv_pointer sym) {
  if (!is_character(p))
    wrong_type_error_nr(sc, sym, 0, p, number_type_description(sc, T_CHARACTER));
  return flag(p);
}

zv_pointer g_is_char_upper_case(zv_scheme *sc, zv_pointer args) {
  return char_class_g(sc, args, is_char_uppercase, sc->is_char_upper_case_symbol);
}
zv_pointer g_is_char_lower_case(zv_scheme *sc, zv_pointer args) {
  return char_class_g(sc, args, is_char_lowercase, sc->is_char_lower_case_symbol);
}
zv_pointer g_is_char_alphabetic(zv_scheme *sc, zv_pointer args) {
  return char_class_g(sc, args, is_char_alphabetic, sc->is_char_alphabetic_symbol);
}
zv_pointer g_is_char_numeric(zv_scheme *sc, zv_pointer args) {
  return char_class_g(sc, args, is_char_numeric, sc->is_char_numeric_symbol);
}
zv_pointer g_is_char_whitespace(zv_scheme *sc, zv_pointer args) {
  return char_class_g(sc, args, is_char_whitespace, sc->is_char_whitespace_symbol);
}

zv_pointer is_char_alphabetic_p_p(zv_scheme *sc, zv_pointer p) {
  return char_class_p_p(sc, p, is_char_alphabetic, sc->is_char_alphabetic_symbol);
}
zv_pointer is_char_numeric_p_p(zv_scheme *sc, zv_pointer p) {
  return char_class_p_p(sc, p, is_char_numeric, sc->is_char_numeric_symbol);
}
zv_pointer is_char_whitespace_p_p(zv_scheme *sc, zv_pointer p) {
  return char_class_p_p(sc, p, is_char_whitespace, sc->is_char_whitespace_symbol);
}
zv_pointer is_char_whitespace_p_p_unchecked(zv_scheme *sc, zv_pointer p) {
  return is_char_whitespace(p) ? sc->T : sc->F;
}

bool is_char_upper_case_b_7p(zv_scheme *sc, zv_pointer p) {
  return char_class_b_7p_method(sc, p, is_char_uppercase, sc->is_char_upper_case_symbol);
}
bool is_char_lower_case_b_7p(zv_scheme *sc, zv_pointer p) {
  return char_class_b_7p_method(sc, p, is_char_lowercase, sc->is_char_lower_case_symbol);
}
bool is_char_alphabetic_b_7p(zv_scheme *sc, zv_pointer p) {
  return char_class_b_7p_strict(sc, p, is_char_alphabetic, sc->is_char_alphabetic_symbol);
}
bool is_char_numeric_b_7p(zv_scheme *sc, zv_pointer p) {
  return char_class_b_7p_strict(sc, p, is_char_numeric, sc->is_char_numeric_symbol);
}
bool is_char_whitespace_b_7p(zv_scheme *sc, zv_pointer p) {
  return char_class_b_7p_strict(sc, p, is_char_whitespace, sc->is_char_whitespace_symbol);
}

/* ---- comparison ---- */

static inline int32_t three_way(uint8_t a, uint8_t b) { return (a > b) - (a < b); }

/* After a failing pair: every remaining argument (the first at position
 * pos) must be a character or answer #t to its own char? method; the
 * answer is then #f. */
static zv_pointer char_with_error_check(zv_scheme *sc, zv_pointer rest, int32_t pos, zv_pointer sym) {
  for (zv_pointer x = rest; is_pair(x); x = cdr(x), pos++) {
    zv_pointer a = car(x);
    if (is_character(a)) continue;
    if (has_active_methods(sc, a) && apply_boolean_method(sc, a, sc->is_char_symbol) != sc->F) continue;
    return wrong_type_error_nr(sc, sym, pos, a, number_type_description(sc, T_CHARACTER));
  }
  return sc->F;
}

/* The loop every comparison shares: pass(prev, a) decides each adjacent
 * pair. A non-character before the answer is known gets the comparison's
 * own method with (prev a ...); afterwards only char? can excuse it. */
template <typename Pass>
static inline zv_pointer char_compare_loop(zv_scheme *sc, zv_pointer args, zv_pointer sym, Pass pass) {
  zv_pointer prev = car(args);
  if (!is_character(prev)) return method_or_bust(sc, prev, sym, args, T_CHARACTER, 1);
  int32_t pos = 2;
  for (zv_pointer x = cdr(args); is_pair(x); x = cdr(x), pos++) {
    zv_pointer a = car(x);
    if (!is_character(a)) return method_or_bust(sc, a, sym, set_ulist_1(sc, prev, x), T_CHARACTER, pos);
    if (!pass(prev, a)) return char_with_error_check(sc, cdr(x), pos + 1, sym);
    prev = a;
  }
  return sc->T;
}

zv_pointer g_char_cmp(zv_scheme *sc, zv_pointer args, int32_t val, zv_pointer sym) {
  return char_compare_loop(sc, args, sym,
                           [val](zv_pointer a, zv_pointer b) { return three_way(character(a), character(b)) == val; });
}

zv_pointer g_char_cmp_not(zv_scheme *sc, zv_pointer args, int32_t val, zv_pointer sym) {
  return char_compare_loop(sc, args, sym,
                           [val](zv_pointer a, zv_pointer b) { return three_way(character(a), character(b)) != val; });
}

zv_pointer g_char_cmp_ci(zv_scheme *sc, zv_pointer args, int32_t val, zv_pointer sym) {
  return char_compare_loop(sc, args, sym, [val](zv_pointer a, zv_pointer b) {
    return three_way(upper_character(a), upper_character(b)) == val;
  });
}

zv_pointer g_char_cmp_ci_not(zv_scheme *sc, zv_pointer args, int32_t val, zv_pointer sym) {
  return char_compare_loop(sc, args, sym, [val](zv_pointer a, zv_pointer b) {
    return three_way(upper_character(a), upper_character(b)) != val;
  });
}

zv_pointer g_chars_are_equal(zv_scheme *sc, zv_pointer args) {
  return char_compare_loop(sc, args, sc->char_eq_symbol, [](zv_pointer a, zv_pointer b) { return a == b; });
}
zv_pointer g_chars_are_less(zv_scheme *sc, zv_pointer args) { return g_char_cmp(sc, args, -1, sc->char_lt_symbol); }
zv_pointer g_chars_are_greater(zv_scheme *sc, zv_pointer args) { return g_char_cmp(sc, args, 1, sc->char_gt_symbol); }
zv_pointer g_chars_are_leq(zv_scheme *sc, zv_pointer args) { return g_char_cmp_not(sc, args, 1, sc->char_leq_symbol); }
zv_pointer g_chars_are_geq(zv_scheme *sc, zv_pointer args) { return g_char_cmp_not(sc, args, -1, sc->char_geq_symbol); }
zv_pointer g_chars_are_ci_equal(zv_scheme *sc, zv_pointer args) {
  return g_char_cmp_ci(sc, args, 0, sc->char_ci_eq_symbol);
}
zv_pointer g_chars_are_ci_less(zv_scheme *sc, zv_pointer args) {
  return g_char_cmp_ci(sc, args, -1, sc->char_ci_lt_symbol);
}
zv_pointer g_chars_are_ci_greater(zv_scheme *sc, zv_pointer args) {
  return g_char_cmp_ci(sc, args, 1, sc->char_ci_gt_symbol);
}
zv_pointer g_chars_are_ci_leq(zv_scheme *sc, zv_pointer args) {
  return g_char_cmp_ci_not(sc, args, 1, sc->char_ci_leq_symbol);
}
zv_pointer g_chars_are_ci_geq(zv_scheme *sc, zv_pointer args) {
  return g_char_cmp_ci_not(sc, args, -1, sc->char_ci_geq_symbol);
}

/* Unchecked two-argument forms: identity of the shared cells, and the order
 * of the codes (the cells lie in code order, so this is their address order). */
bool char_eq_b_unchecked(zv_pointer p1, zv_pointer p2) { return p1 == p2; }
bool char_lt_b_unchecked(zv_pointer p1, zv_pointer p2) { return character(p1) < character(p2); }
bool char_leq_b_unchecked(zv_pointer p1, zv_pointer p2) { return character(p1) <= character(p2); }
bool char_gt_b_unchecked(zv_pointer p1, zv_pointer p2) { return character(p1) > character(p2); }
bool char_geq_b_unchecked(zv_pointer p1, zv_pointer p2) { return character(p1) >= character(p2); }
bool char_ci_eq_b_unchecked(zv_pointer p1, zv_pointer p2) { return upper_character(p1) == upper_character(p2); }
bool char_ci_lt_b_unchecked(zv_pointer p1, zv_pointer p2) { return upper_character(p1) < upper_character(p2); }
bool char_ci_leq_b_unchecked(zv_pointer p1, zv_pointer p2) { return upper_character(p1) <= upper_character(p2); }
bool char_ci_gt_b_unchecked(zv_pointer p1, zv_pointer p2) { return upper_character(p1) > upper_character(p2); }
bool char_ci_geq_b_unchecked(zv_pointer p1, zv_pointer p2) { return upper_character(p1) >= upper_character(p2); }

/* Checked two-argument form: a non-character's method gets (p1 p2), and
 * counts as true unless it answers #f. For char=? this matches the order
 * "first checked, same cell, second checked": a cell equal to a character
 * is one. */
template <zv_b_pp_t rel> static inline bool char_b_7pp(zv_scheme *sc, zv_pointer p1, zv_pointer p2, zv_pointer sym) {
  if (!is_character(p1)) return method_or_bust_pp(sc, p1, sym, p1, p2, T_CHARACTER, 1) != sc->F;
  if (!is_character(p2)) return method_or_bust_pp(sc, p2, sym, p1, p2, T_CHARACTER, 2) != sc->F;
  return rel(p1, p2);
}

bool char_eq_b_7pp(zv_scheme *sc, zv_pointer p1, zv_pointer p2) {
  return char_b_7pp<char_eq_b_unchecked>(sc, p1, p2, sc->char_eq_symbol);
}
bool char_lt_b_7pp(zv_scheme *sc, zv_pointer p1, zv_pointer p2) {
  return char_b_7pp<char_lt_b_unchecked>(sc, p1, p2, sc->char_lt_symbol);
}
bool char_leq_b_7pp(zv_scheme *sc, zv_pointer p1, zv_pointer p2) {
  return char_b_7pp<char_leq_b_unchecked>(sc, p1, p2, sc->char_leq_symbol);
}
bool char_gt_b_7pp(zv_scheme *sc, zv_pointer p1, zv_pointer p2) {
  return char_b_7pp<char_gt_b_unchecked>(sc, p1, p2, sc->char_gt_symbol);
}
bool char_geq_b_7pp(zv_scheme *sc, zv_pointer p1, zv_pointer p2) {
  return char_b_7pp<char_geq_b_unchecked>(sc, p1, p2, sc->char_geq_symbol);
}
bool char_ci_eq_b_7pp(zv_scheme *sc, zv_pointer p1, zv_pointer p2) {
  return char_b_7pp<char_ci_eq_b_unchecked>(sc, p1, p2, sc->char_ci_eq_symbol);
}
bool char_ci_lt_b_7pp(zv_scheme *sc, zv_pointer p1, zv_pointer p2) {
  return char_b_7pp<char_ci_lt_b_unchecked>(sc, p1, p2, sc->char_ci_lt_symbol);
}
bool char_ci_leq_b_7pp(zv_scheme *sc, zv_pointer p1, zv_pointer p2) {
  return char_b_7pp<char_ci_leq_b_unchecked>(sc, p1, p2, sc->char_ci_leq_symbol);
}
bool char_ci_gt_b_7pp(zv_scheme *sc, zv_pointer p1, zv_pointer p2) {
  return char_b_7pp<char_ci_gt_b_unchecked>(sc, p1, p2, sc->char_ci_gt_symbol);
}
bool char_ci_geq_b_7pp(zv_scheme *sc, zv_pointer p1, zv_pointer p2) {
  return char_b_7pp<char_ci_geq_b_unchecked>(sc, p1, p2, sc->char_ci_geq_symbol);
}

zv_pointer char_eq_p_pp(zv_scheme *sc, zv_pointer p1, zv_pointer p2) {
  if (!is_character(p1)) return method_or_bust_pp(sc, p1, sc->char_eq_symbol, p1, p2, T_CHARACTER, 1);
  if (p1 == p2) return sc->T;
  if (!is_character(p2)) return method_or_bust_pp(sc, p2, sc->char_eq_symbol, p1, p2, T_CHARACTER, 2);
  return sc->F;
}

/* ---- call-site variants and choosers ---- */

/* Both arguments were typed as characters when the call was chosen; a C
 * function's method can still return something else, which char=? reports. */
zv_pointer g_simple_char_eq(zv_scheme *sc, zv_pointer args) {
  zv_pointer a = car(args), b = cadr(args);
  if (is_character(a) && is_character(b)) return (a == b) ? sc->T : sc->F;
  return g_chars_are_equal(sc, args);
}

/* Two arguments; a non-character's method gets the whole argument list. */
template <zv_b_pp_t rel> static inline zv_pointer char_2(zv_scheme *sc, zv_pointer args, zv_pointer sym) {
  zv_pointer p1 = car(args), p2 = cadr(args);
  if (!is_character(p1)) return method_or_bust(sc, p1, sym, args, T_CHARACTER, 1);
  if (!is_character(p2)) return method_or_bust(sc, p2, sym, args, T_CHARACTER, 2);
  return rel(p1, p2) ? sc->T : sc->F;
}

zv_pointer g_char_equal_2(zv_scheme *sc, zv_pointer args) {
  return char_2<char_eq_b_unchecked>(sc, args, sc->char_eq_symbol);
}
zv_pointer g_char_less_2(zv_scheme *sc, zv_pointer args) {
  return char_2<char_lt_b_unchecked>(sc, args, sc->char_lt_symbol);
}
zv_pointer g_char_greater_2(zv_scheme *sc, zv_pointer args) {
  return char_2<char_gt_b_unchecked>(sc, args, sc->char_gt_symbol);
}

zv_pointer char_equal_chooser(zv_scheme *sc, zv_pointer f, int32_t args, zv_pointer expr, bool ops) {
  if (args != 2) return f;
  if (ops && argument_type(sc, cadr(expr)) == sc->is_char_symbol && argument_type(sc, caddr(expr)) == sc->is_char_symbol)
    return sc->simple_char_eq;
  return sc->char_equal_2;
}

zv_pointer char_less_chooser(zv_scheme *sc, zv_pointer f, int32_t args, zv_pointer, bool) {
  return (args == 2) ? sc->char_less_2 : f;
}

zv_pointer char_greater_chooser(zv_scheme *sc, zv_pointer f, int32_t args, zv_pointer, bool) {
  return (args == 2) ? sc->char_greater_2 : f;
}

/* ---- character and substring search ----
 * A search reads a string's text from the start position only up to its
 * first NUL byte, and never past its length (a borrowed substring has no NUL
 * after its text). */

/* Position of byte c in s[start, len) before any NUL byte (c may be NUL
 * itself), or -1. */
static zv_int find_byte(const char *s, zv_int start, zv_int len, uint8_t c) {
  for (zv_int i = start; i < len; i++) {
    uint8_t b = uint8_t(s[i]);
    if (b == c) return i;
    if (b == 0) return -1;
  }
  return -1;
}

/* Position of the first byte of s[start, len) that is among the bytes of the
 * text of set (up to its first NUL), before any NUL byte of s; or -1. */
static zv_int find_any_byte(zv_pointer set, const char *s, zv_int start, zv_int len) {
  bool members[256] = {false};
  const char *t = string_value(set);
  bool any = false;
  for (zv_int i = 0; i < string_length(set) && t[i] != 0; i++) members[uint8_t(t[i])] = any = true;
  if (!any) return -1;
  for (zv_int i = start; i < len && s[i] != 0; i++)
    if (members[uint8_t(s[i])]) return i;
  return -1;
}

/* Position of the first occurrence of sub's text (up to its first NUL) in
 * str's text from start (up to its first NUL), or -1; an empty text is never
 * found. */
static zv_int find_text(zv_pointer sub, zv_pointer str, zv_int start) {
  const char *n = string_value(sub), *s = string_value(str);
  zv_int nlen = 0, slen = string_length(str);
  while (nlen < string_length(sub) && n[nlen] != 0) nlen++;
  if (nlen == 0) return -1;
  /* the text ends at its first NUL; a match holds none, so the search stops
   * there or at the first match, never reading the rest of a long string */
  for (zv_int i = start; i + nlen <= slen && s[i] != 0; i++)
    if (s[i] == n[0] && memcmp(s + i, n, size_t(nlen)) == 0) return i;
  return -1;
}

static inline zv_pointer position_or_false(zv_scheme *sc, zv_int pos) {
  return (pos < 0) ? sc->F : make_integer(sc, pos);
}

/* what a character or a string, str a string, start >= 0. */
static zv_pointer char_position_1(zv_scheme *sc, zv_pointer what, zv_pointer str, zv_int start) {
  zv_int len = string_length(str);
  if (start >= len) return sc->F;
  if (is_character(what)) return position_or_false(sc, find_byte(string_value(str), start, len, character(what)));
  return position_or_false(sc, find_any_byte(what, string_value(str), start, len));
}

/* The optional start argument at position 3 of a search: an integer
 * (else its method, *result set), not negative (a wrong-type error). */
static bool search_start(zv_scheme *sc, zv_pointer args, zv_pointer sym, zv_int *start, zv_pointer *result) {
  *start = 0;
  if (!is_pair(cddr(args))) return true;
  zv_pointer p = caddr(args);
  if (!is_t_integer(p)) {
    *result = method_or_bust(sc, p, sym, args, T_INTEGER, 3);
    return false;
  }
  if (integer(p) < 0) wrong_type_error_nr(sc, sym, 3, p, a_non_negative_integer_string);
  *start = integer(p);
  return true;
}

zv_pointer g_char_position(zv_scheme *sc, zv_pointer args) {
  zv_pointer sym = sc->char_position_symbol, what = car(args), str = cadr(args), result;
  if (!is_character(what) && !is_string(what)) return method_or_bust(sc, what, sym, args, T_CHARACTER, 1);
  if (!is_string(str)) return method_or_bust(sc, str, sym, args, T_STRING, 2);
  zv_int start;
  if (!search_start(sc, args, sym, &start, &result)) return result;
  return char_position_1(sc, what, str, start);
}

zv_pointer g_char_position_csi(zv_scheme *sc, zv_pointer args) {
  zv_pointer str = cadr(args);
  if (!is_string(str) || (is_pair(cddr(args)) && !is_t_integer(caddr(args)))) return g_char_position(sc, args);
  zv_int start = 0;
  if (is_pair(cddr(args))) {
    start = integer(caddr(args));
    if (start < 0)
      return wrong_type_error_nr(sc, sc->char_position_symbol, 3, caddr(args), a_non_negative_integer_string);
  }
  return char_position_1(sc, car(args), str, start);
}

zv_pointer char_position_p_ppi(zv_scheme *sc, zv_pointer chr, zv_pointer str, zv_int start) {
  zv_pointer sym = sc->char_position_symbol;
  if (!is_string(str)) return wrong_type_error_nr(sc, sym, 2, str, number_type_description(sc, T_STRING));
  if (start < 0) return wrong_type_error_nr(sc, sym, 3, make_integer(sc, start), a_non_negative_integer_string);
  /* The compiler passes a character; anything else must still not be read as one. */
  if (!is_character(chr) && !is_string(chr))
    return wrong_type_error_nr(sc, sym, 1, chr, number_type_description(sc, T_CHARACTER));
  return char_position_1(sc, chr, str, start);
}

zv_pointer char_position_chooser(zv_scheme *sc, zv_pointer f, int32_t args, zv_pointer expr, bool ops) {
  if (ops && (args == 2 || args == 3) && is_character(cadr(expr))) return sc->char_position_csi;
  return f;
}

zv_pointer g_string_position(zv_scheme *sc, zv_pointer args) {
  zv_pointer sym = sc->string_position_symbol, sub = car(args), str = cadr(args), result;
  if (!is_string(sub)) return method_or_bust(sc, sub, sym, args, T_STRING, 1);
  if (!is_string(str)) return method_or_bust(sc, str, sym, args, T_STRING, 2);
  zv_int start;
  if (!search_start(sc, args, sym, &start, &result)) return result;
  if (string_length(sub) == 0 || start >= string_length(str)) return sc->F;
  return position_or_false(sc, find_text(sub, str, start));
}
