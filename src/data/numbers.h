/* Number cells: integers, ratios, reals and complex numbers, their shared
 * constants, constructors and accessors, numeric text (printing, parsing,
 * sharp constants) and the elementary and transcendental functions. */
#ifndef ZV_DATA_NUMBERS_H
#define ZV_DATA_NUMBERS_H

#include <float.h>
#include <stdint.h>

#include <complex>

#include "core/cell.h"
#include "core/error.h"
#include "core/heap.h"
#include "core/types.h"

/* The complex double of the number code. Its arithmetic keeps C's
 * infinity-recovering product; the elementary functions on it are the C
 * library's csqrt, cexp, clog ... called directly (see math.cpp), never the
 * std:: templates. */
typedef std::complex<double> zv_complex;

/* ---- process-wide constants (made by the first zv_init) ---- */

#define NUM_SMALL_INTS 8192
/* The largest zv_int, 9223372036854775807, the positive end of a signed 64-bit integer. */
#define ZV_INT_MAX ((zv_int)INT64_MAX)
/* The range is lopsided: the magnitude of this value is ZV_INT_MAX + 1, so negating it does not
   fit in a zv_int. Test for it before any negation or absolute value. */
#define ZV_INT_MIN ((zv_int)INT64_MIN)

extern zv_int zv_int_min;
/* make_integer indexes this array with 0 .. NUM_SMALL_INTS - 1 and makes no null test, so it has
   to be filled before the first small integer is asked for. The cells are handed out again and
   again, so changing one in place would change that number for every holder. */
extern zv_pointer *small_ints;
extern zv_pointer int_zero, int_one, int_two, int_three;
/* A NaN never compares equal, not even to itself, and make_real puts each result in a new cell. So
   neither a pointer test against real_NaN nor == on the values finds every NaN; use a NaN
   predicate. */
extern zv_pointer real_zero, real_one, real_NaN, real_infinity, real_minus_infinity, real_pi;
extern zv_pointer arity_not_set, max_arity, minus_one, minus_two, complex_NaN;
extern zv_pointer mostfix, leastfix;

/* Start-up steps, run once per process under the start-up lock. */
void init_int_limits(void);
void init_small_ints(void);
void init_ctables(void);
void init_pows(void);

/* ---- hot accessors ---- */

static inline zv_int integer(zv_pointer p) { return p->object.number.integer_value; }
/* Like the other field accessors, this does not look at the type tag. The caller must already know
   that p is a T_REAL. */
static inline zv_double real(zv_pointer p) { return p->object.number.real_value; }
/* Meant for a T_RATIO cell: an integer keeps its value in integer_value, not here, so test the
   type first when p may be either. */
static inline zv_int numerator(zv_pointer p) { return p->object.number.fraction_value.numerator; }
static inline zv_int denominator(zv_pointer p) { return p->object.number.fraction_value.denominator; }
static inline zv_double real_part(zv_pointer p) { return p->object.number.complex_value.rl; }
static inline zv_double imag_part(zv_pointer p) { return p->object.number.complex_value.im; }
/* The setters write only the value. The type tag and the T_PRINT_NAME flag stay as they were, so a
   cached text would no longer match the number; that is why set_number_name skips mutable cells.
   Use these on a fresh cell or on one that nobody shares. */
static inline void set_integer(zv_pointer p, zv_int x) { p->object.number.integer_value = x; }
static inline void set_real(zv_pointer p, zv_double x) { p->object.number.real_value = x; }
/* Stores the pair exactly as given: no division by the gcd, no moving of the sign and no test for
   d == 0. Passing 2 and 4 leaves 2/4 in the cell, so any normalizing has to come before the call. */
static inline void set_fraction(zv_pointer p, zv_int n, zv_int d) {
  p->object.number.fraction_value.numerator = n;
  p->object.number.fraction_value.denominator = d;
}
/* Stores both parts without a look at im, so a zero imaginary part does not turn the cell into a
   real. */
static inline void set_complex(zv_pointer p, zv_double rl, zv_double im) {
  p->object.number.complex_value.rl = rl;
  p->object.number.complex_value.im = im;
}

static inline bool is_t_integer(zv_pointer p) { return type(p) == T_INTEGER; }
static inline bool is_t_ratio(zv_pointer p) { return type(p) == T_RATIO; }
static inline bool is_t_real(zv_pointer p) { return type(p) == T_REAL; }
static inline bool is_t_complex(zv_pointer p) { return type(p) == T_COMPLEX; }
/* integer, ratio or real: the real kinds that cells carry */
static inline bool is_small_real(zv_pointer p) { return type(p) >= T_INTEGER && type(p) <= T_REAL; }
/* Names the two exact tags one by one, so it does not rely on their order as the range test above
   does. A T_REAL gives false even when its value is whole, such as 2.0. */
static inline bool is_rational(zv_pointer p) { return type(p) == T_INTEGER || type(p) == T_RATIO; }
/* The answer comes from a table indexed by the type tag, so it covers whatever types t_real_p
   marks and costs one load. The table must be filled before the first call. */
static inline bool is_real(zv_pointer p) { return t_real_p[type(p)]; }

/* The value of an integer, ratio or real as a double. */
static inline zv_double rational_to_double(zv_pointer p) {
  /* Both halves are converted before the division, so 1/2 gives 0.5 and not the 0 of an integer
     division. Very large halves can be rounded by the conversion. The fraction fields are read
     without a type test. */
  return (zv_double)numerator(p) / (zv_double)denominator(p);
}

/* ---- constructors ---- */

zv_pointer make_mutable_integer(zv_scheme *sc, zv_int n);
zv_pointer make_ratio(zv_scheme *sc, zv_int a, zv_int b);
zv_pointer make_simple_ratio(zv_scheme *sc, zv_int num, zv_int den);
zv_pointer make_ratio_with_div_check(zv_scheme *sc, zv_pointer caller, zv_int a, zv_int b);
zv_pointer make_permanent_integer(zv_int i);
zv_pointer c_complex_to_zv(zv_scheme *sc, zv_complex z);
zv_complex zv_to_c_complex(zv_pointer p);

/* The constructors inline: 0 .. 8191 are the shared small integers. */
static inline zv_pointer make_integer(zv_scheme *sc, zv_int n) {
  /* The unsigned cast checks both ends of the range with one comparison: -1 becomes 2^64 - 1 and
     fails, 8191 is taken from the shared array, and 8192 goes on to a new cell. */
  if ((uint64_t)n < (uint64_t)NUM_SMALL_INTS) return small_ints[n];
  zv_pointer p = new_cell(sc, T_INTEGER);
  set_integer(p, n);
  return p;
}
/* Allocates on every call, even for 0.0 or 1.0. Two equal reals are therefore usually different
   cells, and pointer equality says nothing about their values. */
static inline zv_pointer make_real(zv_scheme *sc, zv_double x) {
  zv_pointer p = new_cell(sc, T_REAL);
  set_real(p, x);
  return p;
}
/* A plain forward to zv_make_complex, with the real part first and the imaginary part second. */
static inline zv_pointer make_complex(zv_scheme *sc, zv_double r, zv_double i) { return zv_make_complex(sc, r, i); }

/* p = a * b lost nothing to overflow or underflow: it is finite, and normal
 * unless a factor is zero. The complex quotients and magnitude keep their
 * plain formulas while every product passes this, and rescale otherwise. */
static inline bool is_clean_product(zv_double p, zv_double a, zv_double b) {
  /* p must be the product already computed from a and b; nothing is multiplied here. 1e200 * 1e200
     gives infinity and fails the first test. 1e-200 * 1e-200 gives 0 with neither factor zero, so
     it fails as an underflow. 0.0 * 5.0 gives an exact 0 and passes, while 0.0 * infinity is NaN
     and fails. */
  return __builtin_isfinite(p) && (__builtin_fabs(p) >= DBL_MIN || a == 0.0 || b == 0.0);
}

/* A new complex cell without the zero-imaginary test (callers know im != 0). */
zv_pointer make_complex_not_0i(zv_scheme *sc, zv_double rl, zv_double im);

bool is_one(zv_pointer p);
/* Caches the printed text (at most 21 bytes) of p; mutable and permanent
 * (process-wide, shared) numbers are left alone. */
void set_number_name(zv_pointer p, const char *text, int32_t len);
/* Ask this before calling number_name or number_name_length: neither looks at the flag, and
   without it the bytes they read are not a cached text. */
static inline bool has_number_name(zv_pointer p) { return has_flag(p, T_PRINT_NAME); }
/* The name buffer starts with a length byte, so the text begins at index 1. With at most 21 bytes
   of text the buffer needs 22 bytes in all. Take the extent from number_name_length. */
static inline const char *number_name(zv_pointer p) { return p->object.number_name.name + 1; }
/* Plain char may be signed; the cast makes the length byte read as 0 .. 255 and never as a
   negative count. */
static inline int32_t number_name_length(zv_pointer p) { return (uint8_t)p->object.number_name.name[0]; }

zv_int c_gcd(zv_int u, zv_int v);
/* The type's name with its article ("a real"), the expected kind in messages. */
zv_pointer number_type_description(zv_scheme *sc, uint8_t typ);
zv_pointer division_by_zero_error(zv_scheme *sc, zv_pointer caller, zv_pointer args);

/* ---- rationalize and exactness ---- */

bool c_rationalize(zv_double ux, zv_double error, zv_int *numer, zv_int *denom);
/* The g_ functions receive all their Scheme arguments through the single args pointer, whereas the
   suffixed variants take each argument directly. */
zv_pointer g_rationalize(zv_scheme *sc, zv_pointer args);
zv_pointer g_inexact_to_exact(zv_scheme *sc, zv_pointer args);
zv_pointer g_exact_to_inexact(zv_scheme *sc, zv_pointer args);
zv_pointer g_is_exact(zv_scheme *sc, zv_pointer args);
zv_pointer g_is_inexact(zv_scheme *sc, zv_pointer args);
/* The suffix spells the signature, with the result before the arguments: p is a zv_pointer, i a
   zv_int, d a zv_double and b a bool. A 7 marks the sc parameter in variants whose result is not a
   cell; variants that return p take sc without the mark. */
zv_pointer rationalize_p_d(zv_scheme *sc, zv_double x);
zv_pointer rationalize_p_i(zv_scheme *sc, zv_int x);
zv_int rationalize_i_i(zv_int x);
bool is_exact_b_7p(zv_scheme *sc, zv_pointer p);
bool is_inexact_b_7p(zv_scheme *sc, zv_pointer p);
zv_pointer exact_to_inexact_p_p(zv_scheme *sc, zv_pointer p);
zv_pointer inexact_to_exact_p_p(zv_scheme *sc, zv_pointer p);

/* ---- accessors and predicates ---- */

extern const int32_t intlen_bits[256];
int32_t integer_length(zv_int a);

zv_pointer g_real_part(zv_scheme *sc, zv_pointer args);
zv_pointer g_imag_part(zv_scheme *sc, zv_pointer args);
zv_pointer g_numerator(zv_scheme *sc, zv_pointer args);
zv_pointer g_denominator(zv_scheme *sc, zv_pointer args);
zv_pointer g_is_number(zv_scheme *sc, zv_pointer args);
zv_pointer g_is_integer(zv_scheme *sc, zv_pointer args);
zv_pointer g_is_rational(zv_scheme *sc, zv_pointer args);
zv_pointer g_is_real(zv_scheme *sc, zv_pointer args);
zv_pointer g_is_complex(zv_scheme *sc, zv_pointer args);
zv_pointer g_is_byte(zv_scheme *sc, zv_pointer args);
zv_pointer g_is_float(zv_scheme *sc, zv_pointer args);
zv_pointer g_is_bignum(zv_scheme *sc, zv_pointer args);
zv_pointer g_is_nan(zv_scheme *sc, zv_pointer args);
zv_pointer g_is_infinite(zv_scheme *sc, zv_pointer args);
zv_pointer g_is_even(zv_scheme *sc, zv_pointer args);
zv_pointer g_is_odd(zv_scheme *sc, zv_pointer args);
zv_pointer g_is_zero(zv_scheme *sc, zv_pointer args);
zv_pointer g_is_positive(zv_scheme *sc, zv_pointer args);
zv_pointer g_is_negative(zv_scheme *sc, zv_pointer args);
zv_pointer g_integer_length(zv_scheme *sc, zv_pointer args);
zv_pointer g_integer_decode_float(zv_scheme *sc, zv_pointer args);

zv_pointer real_part_p_p(zv_scheme *sc, zv_pointer p);
zv_pointer imag_part_p_p(zv_scheme *sc, zv_pointer p);
zv_int numerator_i_7p(zv_scheme *sc, zv_pointer p);
zv_int denominator_i_7p(zv_scheme *sc, zv_pointer p);
bool is_float_b(zv_pointer p);
bool is_byte(zv_pointer p);
bool is_even_b_7p(zv_scheme *sc, zv_pointer p);
bool is_odd_b_7p(zv_scheme *sc, zv_pointer p);
static inline bool is_even_i(zv_int n) { return (n & 1) == 0; }
/* Testing the low bit is also right for negative numbers: -3 & 1 is 1, whereas -3 % 2 is -1 in
   C++, so a comparison of the remainder with 1 would miss it. */
static inline bool is_odd_i(zv_int n) { return (n & 1) != 0; }
zv_pointer is_even_p_p(zv_scheme *sc, zv_pointer p);
zv_pointer is_odd_p_p(zv_scheme *sc, zv_pointer p);
bool is_zero_b_7p(zv_scheme *sc, zv_pointer p);
bool is_positive_b_7p(zv_scheme *sc, zv_pointer p);
bool is_negative_b_7p(zv_scheme *sc, zv_pointer p);
static inline bool is_zero_i(zv_int n) { return n == 0; }
static inline bool is_positive_i(zv_int n) { return n > 0; }
static inline bool is_negative_i(zv_int n) { return n < 0; }
/* True for -0.0 as well, since the two zeros compare equal. */
static inline bool is_zero_d(zv_double x) { return x == 0.0; }
static inline bool is_positive_d(zv_double x) { return x > 0.0; }
/* NaN fails this test and also the zero and positive tests, so a double can be none of the three.
   -0.0 is not negative here, although its sign bit is set. */
static inline bool is_negative_d(zv_double x) { return x < 0.0; }
zv_pointer is_zero_p_p(zv_scheme *sc, zv_pointer p);
zv_pointer is_positive_p_p(zv_scheme *sc, zv_pointer p);
zv_pointer is_negative_p_p(zv_scheme *sc, zv_pointer p);
bool is_nan_b_7p(zv_scheme *sc, zv_pointer p);
bool is_infinite_b_7p(zv_scheme *sc, zv_pointer p);
zv_int integer_length_i_i(zv_int n);
/* Sign tests on a real number (integer, ratio or real); false for others. */
bool is_positive(zv_scheme *sc, zv_pointer p);
bool is_negative(zv_scheme *sc, zv_pointer p);

/* ---- rounding ---- */

zv_pointer g_floor(zv_scheme *sc, zv_pointer args);
zv_pointer g_ceiling(zv_scheme *sc, zv_pointer args);
zv_pointer g_truncate(zv_scheme *sc, zv_pointer args);
zv_pointer g_round(zv_scheme *sc, zv_pointer args);
zv_pointer floor_p_p(zv_scheme *sc, zv_pointer p);
zv_pointer ceiling_p_p(zv_scheme *sc, zv_pointer p);
zv_pointer truncate_p_p(zv_scheme *sc, zv_pointer p);
zv_pointer round_p_p(zv_scheme *sc, zv_pointer p);
/* An integer is already whole, so all four integer variants return their argument. They give
   integers the same set of operations as the double variants below. */
static inline zv_int floor_i_i(zv_int i) { return i; }
static inline zv_int ceiling_i_i(zv_int i) { return i; }
static inline zv_int truncate_i_i(zv_int i) { return i; }
static inline zv_int round_i_i(zv_int i) { return i; }
/* The result is a zv_int, so NaN, the infinities and doubles beyond the 64-bit range have no
   representable answer. The same holds for the three variants that follow. */
zv_int floor_i_7d(zv_scheme *sc, zv_double x);
zv_int ceiling_i_7d(zv_scheme *sc, zv_double x);
zv_int truncate_i_7d(zv_scheme *sc, zv_double x);
zv_int round_i_7d(zv_scheme *sc, zv_double x);
zv_int floor_i_7p(zv_scheme *sc, zv_pointer p);
zv_int ceiling_i_7p(zv_scheme *sc, zv_pointer p);
/* Round half to even on a double (no range checks). */
zv_double round_per_r7rs(zv_double x);

/* ---- character class tables and powers ---- */

extern bool *exponent_table;
/* These tables are reached through pointers, so they must be set up before use. Index them with an
   unsigned char value: a plain char above 127 can be negative. */
extern bool *char_ok_in_a_name;
/* Index -1 is legal, so the pointer has to sit at least one element inside its storage. It is not
   the start of the allocation. */
extern bool *white_space;         /* valid for -1 .. 255 */
extern bool *number_table;
extern int32_t *digits;
extern bool *slashify_table;
extern bool *symbol_slashify_table;
/* Seventeen entries let a radix up to 16 serve directly as the index, without subtracting an
   offset. */
extern int32_t zv_int_digits_by_radix[17];
double dpow(int32_t x, int32_t y);

/* ---- number printing ---- */

char *number_to_string_base_10(zv_scheme *sc, zv_pointer obj, zv_int width, zv_int precision,
                               char float_choice, zv_int *nlen);
/* Returns a block_t where the base 10 function returns a bare char *, so the two results cannot be
   handled alike. The text length comes back through nlen. */
block_t *number_to_string_with_radix(zv_scheme *sc, zv_pointer obj, int32_t radix, zv_int width,
                                     zv_int precision, char float_choice, zv_int *nlen);
char *integer_to_string(zv_scheme *sc, zv_int num, zv_int *nlen);
char *integer_to_string_no_length(zv_scheme *sc, zv_int num);
/* Writes into the caller's buffer and is not told its size. Radix 2 is the longest case:
   ZV_INT_MIN takes 64 digits and a minus sign, 65 characters before any terminator. */
zv_int integer_to_string_any_base(char *buf, zv_int n, int32_t radix);
/* The length goes in by pointer and the text comes back as the result, so continue with the
   returned pointer and *nlen, not with copies saved before the call. */
char *floatify(char *str, zv_int *nlen);
void insert_spaces(zv_scheme *sc, const char *src, zv_int width, zv_int len);
/* The shortest text that reads back as x, laid out as the printer's default
 * real form; writes at most 32 bytes plus NUL into dest; returns the length. */
int32_t fpconv_dtoa(double x, char *dest);
zv_pointer g_number_to_string(zv_scheme *sc, zv_pointer args);
zv_pointer number_to_string_p_p(zv_scheme *sc, zv_pointer p);
zv_pointer number_to_string_p_i(zv_scheme *sc, zv_int p);
zv_pointer number_to_string_p_pp(zv_scheme *sc, zv_pointer p, zv_pointer radix);

/* ---- number parsing ---- */

zv_pointer make_atom(zv_scheme *sc, char *q, int32_t radix, bool want_symbol);
/* Any zv_int can be a valid parse result, so overflow is reported through its own flag. Look at
   the flag before using the value. */
zv_int string_to_integer(const char *str, int32_t radix, bool *overflow);
zv_double string_to_double_with_radix_1(const char *ur_str, int32_t radix);
zv_pointer make_undefined_bignum(zv_scheme *sc, const char *name);
/* str is a writable char *, unlike the const text parameters nearby, so a string literal cannot be
   passed directly. */
zv_pointer string_to_number(zv_scheme *sc, char *str, int32_t radix);
zv_pointer g_string_to_number_1(zv_scheme *sc, zv_pointer args, zv_pointer caller);
zv_pointer g_string_to_number(zv_scheme *sc, zv_pointer args);
zv_pointer string_to_number_p_p(zv_scheme *sc, zv_pointer str);
zv_pointer string_to_number_p_pp(zv_scheme *sc, zv_pointer str, zv_pointer radix);

/* ---- sharp constants and undefined objects ---- */

zv_pointer make_sharp_constant(zv_scheme *sc, const char *name, zv_pointer pt, bool error_if_bad_number);
zv_pointer check_sharp_readers(zv_scheme *sc, const char *name);
zv_pointer unknown_sharp_constant(zv_scheme *sc, const char *name, zv_pointer pt);
zv_pointer make_undefined(zv_scheme *sc, const char *name);
zv_pointer g_sharp_readers_set(zv_scheme *sc, zv_pointer args);

/* ---- abs, magnitude, angle, complex, bignum ---- */

zv_pointer g_abs(zv_scheme *sc, zv_pointer args);
zv_pointer g_magnitude(zv_scheme *sc, zv_pointer args);
zv_pointer g_angle(zv_scheme *sc, zv_pointer args);
zv_pointer g_complex(zv_scheme *sc, zv_pointer args);
zv_pointer g_bignum(zv_scheme *sc, zv_pointer args);
zv_pointer abs_p_p(zv_scheme *sc, zv_pointer x);
/* ZV_INT_MIN has no positive counterpart in a zv_int, so callers have to consider that argument
   separately. */
zv_int abs_i_i(zv_int i);
zv_double abs_d_d(zv_double d);
zv_pointer magnitude_p_p(zv_scheme *sc, zv_pointer x);
/* A complex cell holds its parts as zv_double, so integer parts beyond 2^53 may be rounded. */
zv_pointer complex_p_ii(zv_scheme *sc, zv_int x, zv_int y);
zv_pointer complex_p_dd(zv_scheme *sc, zv_double x, zv_double y);

/* ---- exp and log ---- */

zv_pointer g_exp(zv_scheme *sc, zv_pointer args);
zv_pointer g_log(zv_scheme *sc, zv_pointer args);
zv_pointer exp_p_p(zv_scheme *sc, zv_pointer z);
/* Works on bare doubles, with no cell for the argument or the result. The _d_d variants suit
   functions whose value stays real for real input. */
zv_double exp_d_d(zv_double x);

/* ---- trigonometric and hyperbolic functions ---- */

zv_pointer g_sin(zv_scheme *sc, zv_pointer args);
zv_pointer g_cos(zv_scheme *sc, zv_pointer args);
zv_pointer g_tan(zv_scheme *sc, zv_pointer args);
zv_pointer g_asin(zv_scheme *sc, zv_pointer args);
zv_pointer g_acos(zv_scheme *sc, zv_pointer args);
zv_pointer g_atan(zv_scheme *sc, zv_pointer args);
zv_pointer g_sinh(zv_scheme *sc, zv_pointer args);
zv_pointer g_cosh(zv_scheme *sc, zv_pointer args);
zv_pointer g_tanh(zv_scheme *sc, zv_pointer args);
zv_pointer g_asinh(zv_scheme *sc, zv_pointer args);
zv_pointer g_acosh(zv_scheme *sc, zv_pointer args);
zv_pointer g_atanh(zv_scheme *sc, zv_pointer args);
zv_pointer sin_p_p(zv_scheme *sc, zv_pointer z);
zv_pointer sin_p_d(zv_scheme *sc, zv_double x);
zv_double sin_d_d(zv_double x);
zv_pointer cos_p_p(zv_scheme *sc, zv_pointer z);
zv_pointer cos_p_d(zv_scheme *sc, zv_double x);
zv_double cos_d_d(zv_double x);
zv_pointer tan_p_p(zv_scheme *sc, zv_pointer z);
zv_double tan_d_d(zv_double x);
zv_pointer asin_p_p(zv_scheme *sc, zv_pointer z);
zv_pointer acos_p_p(zv_scheme *sc, zv_pointer z);
/* y comes before x, as in C's atan2. Keeping them apart preserves the quadrant: y = 1, x = -1 is
   the angle 3pi/4, while the quotient -1 alone would give -pi/4. */
zv_double atan_d_dd(zv_double y, zv_double x);
zv_pointer sinh_p_p(zv_scheme *sc, zv_pointer z);
zv_double sinh_d_d(zv_double x);
zv_pointer cosh_p_p(zv_scheme *sc, zv_pointer z);
zv_double cosh_d_d(zv_double x);
zv_double tanh_d_d(zv_double x);
/* Takes a double but returns a cell, because the arcsine of a real outside -1 .. 1, such as 2.0,
   is complex and would not fit in a zv_double. */
zv_pointer c_asin(zv_scheme *sc, zv_double x);
/* Returns a cell for the same reason as c_asin: beyond -1 .. 1 the arccosine is complex. */
zv_pointer c_acos(zv_scheme *sc, zv_double x);

/* ---- sqrt and expt ---- */

extern const zv_int nth_roots[63];
bool int_pow_ok(zv_int x, zv_int n);
/* The plain zv_int result has no room to signal overflow, and powers outgrow it quickly: 10 to the
   18 fits, 10 to the 19 does not. Make sure the power fits before calling. */
zv_int int_to_int(zv_int x, zv_int n);
zv_pointer g_sqrt(zv_scheme *sc, zv_pointer args);
zv_pointer g_expt(zv_scheme *sc, zv_pointer args);
/* Returns a cell and has no double-only variant here, since the square root of a negative real
   such as -1.0 is not real. */
zv_pointer sqrt_p_p(zv_scheme *sc, zv_pointer z);
zv_pointer expt_p_pp(zv_scheme *sc, zv_pointer n, zv_pointer pw);

/* ---- gcd and lcm ---- */

zv_pointer g_gcd(zv_scheme *sc, zv_pointer args);
/* A least common multiple can leave the zv_int range even when both arguments fit: for 2^62 and 3
   it is 3 * 2^62, above ZV_INT_MAX. */
zv_pointer g_lcm(zv_scheme *sc, zv_pointer args);

#endif
