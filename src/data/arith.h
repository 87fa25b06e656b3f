/* Generic arithmetic, comparison, bitwise operations and random numbers: the
 * two-argument kernels, the built-ins' C bodies (g_...), their typed variants
 * for the optimizers, the per-call-site variants and the choosers that pick
 * them, and the random-state generator. */
#ifndef ZV_DATA_ARITH_H
#define ZV_DATA_ARITH_H

#include <stdint.h>

#include "core/cell.h"
#include "core/scheme.h"

/* ---- exact 64-bit arithmetic ----
 * Each returns true when the exact result does not fit; *r then holds the
 * wrapped value. Never undefined behaviour. */

inline bool add_overflow(zv_int a, zv_int b, zv_int *r) { return __builtin_add_overflow(a, b, r); }
/* Not the same as adding -b: for b the most negative integer, -b itself does not fit. With a the
   most negative integer and b = 1 this returns true and leaves the largest integer in *r. */
inline bool subtract_overflow(zv_int a, zv_int b, zv_int *r) { return __builtin_sub_overflow(a, b, r); }
/* The wrapped value in *r says nothing of the size or sign of the true product: 2^32 * 2^32
   returns true with *r equal to 0. Test the result before using *r. */
inline bool multiply_overflow(zv_int a, zv_int b, zv_int *r) { return __builtin_mul_overflow(a, b, r); }

/* Two's-complement results (the low 64 bits) for the typed integer variants. */
inline zv_int wrapping_add(zv_int a, zv_int b) { return zv_int(uint64_t(a) + uint64_t(b)); }
/* The casts to unsigned are what make this defined, since signed overflow is undefined in C++
   while unsigned arithmetic works modulo 2^64. So 0 minus the most negative integer gives that
   same integer back. */
inline zv_int wrapping_subtract(zv_int a, zv_int b) { return zv_int(uint64_t(a) - uint64_t(b)); }

/* ---- argument shapes for the choosers ---- */

/* A chooser: (interpreter, the built-in's function, argument count, the call,
 * asked by the call-site optimizer?) -> the function to call at that site. */
typedef zv_pointer (*zv_chooser_t)(zv_scheme *sc, zv_pointer f, int32_t args, zv_pointer expr, bool ops);

/* The type-predicate symbol an argument expression's value is sure to
 * satisfy, or null when nothing is known. Never evaluates or allocates. */
zv_pointer argument_type(zv_scheme *sc, zv_pointer arg1);

/* One of the nine candidates, by what argument_type knows of the two
 * argument expressions: f = float?, i = integer?, x = anything else. */
zv_pointer chooser_check_arg_types(zv_scheme *sc, zv_pointer arg1, zv_pointer arg2, zv_pointer fallback,
                                   zv_pointer f_2_ff, zv_pointer f_2_ii, zv_pointer f_2_if, zv_pointer f_2_fi,
                                   zv_pointer f_2_xi, zv_pointer f_2_ix, zv_pointer f_2_fx, zv_pointer f_2_xf);

/* ---- addition ---- */

zv_pointer g_add(zv_scheme *sc, zv_pointer args);
/* Takes its operands directly, where g_add takes one argument list. */
zv_pointer add_p_pp(zv_scheme *sc, zv_pointer x, zv_pointer y);
zv_pointer add_p_ppp(zv_scheme *sc, zv_pointer x, zv_pointer y, zv_pointer z);
/* Takes raw integers but returns a cell, so the return type leaves room for a sum that
   add_overflow reports as not fitting. add_i_ii has no such room and wraps. */
zv_pointer add_if_overflow_to_real_or_big_integer(zv_scheme *sc, zv_int x, zv_int y);
zv_pointer integer_ratio_add_if_overflow_to_real_or_rational(zv_scheme *sc, zv_pointer x, zv_pointer y);
zv_pointer g_add_xi(zv_scheme *sc, zv_pointer x, zv_int y, int32_t loc);
zv_pointer g_add_xf(zv_scheme *sc, zv_pointer x, zv_double y, int32_t loc);
zv_pointer g_add_x1_1(zv_scheme *sc, zv_pointer x, int32_t pos);

/* per-call-site variants */
zv_pointer g_add_2(zv_scheme *sc, zv_pointer args);
/* These variants keep the signature of g_add, so one can stand in for another at a call without
   changing how arguments are passed. What differs is the shape of arguments each expects, so a
   variant must match its call site. */
zv_pointer g_add_3(zv_scheme *sc, zv_pointer args);
zv_pointer g_add_x1(zv_scheme *sc, zv_pointer args);
zv_pointer g_add_1x(zv_scheme *sc, zv_pointer args);
zv_pointer g_add_i_random(zv_scheme *sc, zv_pointer args);
zv_pointer g_add_2_ff(zv_scheme *sc, zv_pointer args);
zv_pointer g_add_2_ii(zv_scheme *sc, zv_pointer args);
zv_pointer g_add_2_if(zv_scheme *sc, zv_pointer args);
zv_pointer g_add_2_fi(zv_scheme *sc, zv_pointer args);
zv_pointer g_add_2_xi(zv_scheme *sc, zv_pointer args);
zv_pointer g_add_2_ix(zv_scheme *sc, zv_pointer args);
/* Mind the order when passing these to chooser_check_arg_types: it takes the fx candidate before
   the xf one, the reverse of the order here. The candidates share one pointer type, so the
   compiler does not catch a swap. */
zv_pointer g_add_2_xf(zv_scheme *sc, zv_pointer args);
zv_pointer g_add_2_fx(zv_scheme *sc, zv_pointer args);

/* typed variants */
zv_pointer add_p_pi(zv_scheme *sc, zv_pointer p1, zv_int i1);
zv_pointer add_p_dd(zv_scheme *sc, zv_double x, zv_double y);
/* A sum of one term is the term itself. Adding it to 0.0 instead would turn -0.0 into 0.0. */
inline zv_double add_d_d(zv_double x) { return x; }
/* Overflow gives an infinity, with no flag or error, unlike the exact integer helpers above. */
inline zv_double add_d_dd(zv_double x, zv_double y) { return x + y; }
/* Groups from the left, and rounding makes that visible: 1e16 + 1.0 + 1.0 stays 1e16, because each
   1.0 is rounded away, while 1e16 + (1.0 + 1.0) would give 1e16 + 2. Regrouping changes results. */
inline zv_double add_d_ddd(zv_double x, zv_double y, zv_double z) { return x + y + z; }
/* Also grouped from the left, so a partial sum can overflow though the full sum is small: 1e308,
   1e308, -1e308, -1e308 gives infinity, not 0. */
inline zv_double add_d_dddd(zv_double x, zv_double y, zv_double z, zv_double w) { return x + y + z + w; }
/* Integer sums wrap to the low 64 bits: the callers need an integer. */
inline zv_int add_i_ii(zv_int x, zv_int y) { return wrapping_add(x, y); }
/* A wrap in the first sum does no harm if the final sum fits, as both steps work modulo 2^64: the
   largest integer + 1 + -1 wraps to the most negative integer, then back to the largest. */
inline zv_int add_i_iii(zv_int x, zv_int y, zv_int z) { return wrapping_add(wrapping_add(x, y), z); }

/* ---- subtraction and negation ---- */

zv_pointer g_subtract(zv_scheme *sc, zv_pointer args);
zv_pointer negate_p_p(zv_scheme *sc, zv_pointer p);
zv_pointer subtract_p_pp(zv_scheme *sc, zv_pointer x, zv_pointer y);
zv_pointer subtract_if_overflow_to_real_or_big_integer(zv_scheme *sc, zv_int x, zv_int y);
zv_pointer minus_c1(zv_scheme *sc, zv_pointer x);
zv_pointer g_sub_xi(zv_scheme *sc, zv_pointer x, zv_int y);

zv_pointer g_subtract_1(zv_scheme *sc, zv_pointer args);
zv_pointer g_subtract_2(zv_scheme *sc, zv_pointer args);
zv_pointer g_subtract_3(zv_scheme *sc, zv_pointer args);
zv_pointer g_subtract_x1(zv_scheme *sc, zv_pointer args);
zv_pointer g_subtract_2f(zv_scheme *sc, zv_pointer args);
zv_pointer g_subtract_f2(zv_scheme *sc, zv_pointer args);
/* Matches zv_chooser_t parameter for parameter, as the other choosers below do. A change to that
   typedef has to be made in each of them too, or they no longer convert to it. */
zv_pointer subtract_chooser(zv_scheme *sc, zv_pointer f, int32_t args, zv_pointer expr, bool ops);

/* Returns a cell, so the return type does not force a wrapped difference as it does in
   subtract_i_ii. */
zv_pointer subtract_p_ii(zv_scheme *sc, zv_int x, zv_int y);
zv_pointer subtract_p_dd(zv_scheme *sc, zv_double x, zv_double y);
/* Flips the sign bit, of zeros as well: 0.0 gives -0.0, where 0.0 - x would give 0.0. */
inline zv_double subtract_d_d(zv_double x) { return -x; }
/* Two infinities of the same sign give NaN, not 0.0. */
inline zv_double subtract_d_dd(zv_double x, zv_double y) { return x - y; }
/* Means (x - y) - z, so 10, 3, 2 gives 5; x - (y - z) would give 9. */
inline zv_double subtract_d_ddd(zv_double x, zv_double y, zv_double z) { return x - y - z; }
inline zv_double subtract_d_dddd(zv_double x, zv_double y, zv_double z, zv_double w) { return x - y - z - w; }
/* Wrapping, like add_i_ii: -(most negative) is the most negative integer. */
inline zv_int subtract_i_i(zv_int x) { return wrapping_subtract(0, x); }
/* The most negative integer minus 1 comes back as the largest integer, with no sign to the caller
   that it wrapped. */
inline zv_int subtract_i_ii(zv_int x, zv_int y) { return wrapping_subtract(x, y); }
/* The first difference may wrap and the second undo it: the most negative integer, 1, -1 goes
   through the largest integer and ends at the most negative again, which is the exact answer. */
inline zv_int subtract_i_iii(zv_int x, zv_int y, zv_int z) { return wrapping_subtract(wrapping_subtract(x, y), z); }

/* ---- multiplication ---- */

zv_pointer g_multiply(zv_scheme *sc, zv_pointer args);
zv_pointer multiply_p_pp(zv_scheme *sc, zv_pointer x, zv_pointer y);
zv_pointer multiply_p_ppp(zv_scheme *sc, zv_pointer x, zv_pointer y, zv_pointer z);
zv_pointer multiply_if_overflow_to_real_or_big_integer(zv_scheme *sc, zv_int a, zv_int b);
zv_pointer integer_ratio_multiply_if_overflow_to_real_or_ratio(zv_scheme *sc, zv_int a, zv_pointer y);
zv_pointer g_mul_xi(zv_scheme *sc, zv_pointer x, zv_int n, int32_t loc);
zv_pointer g_mul_xf(zv_scheme *sc, zv_pointer x, zv_double d, int32_t loc);
zv_pointer multiply_p_pi(zv_scheme *sc, zv_pointer x, zv_int n);

zv_pointer g_multiply_2(zv_scheme *sc, zv_pointer args);
/* These cover the same eight argument shapes as the g_add_2 variants, one for each typed candidate
   of chooser_check_arg_types; the ninth candidate is the fallback for anything else. */
zv_pointer g_mul_2_ff(zv_scheme *sc, zv_pointer args);
zv_pointer g_mul_2_ii(zv_scheme *sc, zv_pointer args);
zv_pointer g_mul_2_if(zv_scheme *sc, zv_pointer args);
zv_pointer g_mul_2_fi(zv_scheme *sc, zv_pointer args);
zv_pointer g_mul_2_xi(zv_scheme *sc, zv_pointer args);
zv_pointer g_mul_2_ix(zv_scheme *sc, zv_pointer args);
zv_pointer g_mul_2_xf(zv_scheme *sc, zv_pointer args);
zv_pointer g_mul_2_fx(zv_scheme *sc, zv_pointer args);
zv_pointer multiply_chooser(zv_scheme *sc, zv_pointer f, int32_t args, zv_pointer expr, bool ops);

/* Integer products saturate at the largest integer when they overflow. */
zv_int multiply_i_ii(zv_int i1, zv_int i2);
/* Saturating discards the low bits, so a later step cannot undo an overflow the way it can in
   add_i_iii. Do not treat the two kinds of overflow alike when rewriting integer expressions. */
zv_int multiply_i_iii(zv_int i1, zv_int i2, zv_int i3);
/* Returns the operand untouched, so -0.0, infinities and NaN pass through as they are. */
inline zv_double multiply_d_d(zv_double x) { return x; }
/* Zero times an infinity gives NaN, and a product too large for a double gives an infinity. */
inline zv_double multiply_d_dd(zv_double x1, zv_double x2) { return x1 * x2; }
/* Groups from the left, so a partial product can overflow: 1e200, 1e200, 1e-200 gives infinity,
   though the exact product is 1e200. */
inline zv_double multiply_d_ddd(zv_double x1, zv_double x2, zv_double x3) { return x1 * x2 * x3; }
/* The same grouping can underflow: 1e-200, 1e-200, 1e200, 1e200 reaches 0.0 at the second factor
   and stays there, though the exact product is 1. */
inline zv_double multiply_d_dddd(zv_double x1, zv_double x2, zv_double x3, zv_double x4) { return x1 * x2 * x3 * x4; }
zv_pointer mul_p_dd(zv_scheme *sc, zv_double x1, zv_double x2);

/* ---- division and inversion ---- */

zv_pointer g_divide(zv_scheme *sc, zv_pointer args);
zv_pointer divide_p_pp(zv_scheme *sc, zv_pointer x, zv_pointer y);
zv_pointer invert_p_p(zv_scheme *sc, zv_pointer p);
zv_pointer g_invert_1(zv_scheme *sc, zv_pointer args);
zv_pointer g_divide_2(zv_scheme *sc, zv_pointer args);
zv_pointer g_invert_x(zv_scheme *sc, zv_pointer args);
zv_pointer g_divide_by_2(zv_scheme *sc, zv_pointer args);
zv_pointer divide_chooser(zv_scheme *sc, zv_pointer f, int32_t args, zv_pointer expr, bool ops);
zv_double divide_d_7d(zv_scheme *sc, zv_double x);
zv_double divide_d_7dd(zv_scheme *sc, zv_double x1, zv_double x2);
zv_pointer divide_p_i(zv_scheme *sc, zv_int x);
zv_pointer divide_p_ii(zv_scheme *sc, zv_int x, zv_int y);

/* ---- quotient, remainder, modulo ---- */

zv_pointer g_quotient(zv_scheme *sc, zv_pointer args);
zv_pointer g_remainder(zv_scheme *sc, zv_pointer args);
zv_pointer g_modulo(zv_scheme *sc, zv_pointer args);
zv_pointer quotient_p_pp(zv_scheme *sc, zv_pointer x, zv_pointer y);
zv_pointer remainder_p_pp(zv_scheme *sc, zv_pointer x, zv_pointer y);
zv_pointer modulo_p_pp(zv_scheme *sc, zv_pointer x, zv_pointer y);
zv_pointer zv_truncate(zv_scheme *sc, zv_pointer caller, zv_double xf);
zv_double c_rem_dbl(zv_scheme *sc, zv_double x, zv_double y);

/* For a divisor not known in advance. The two values kept from quotient_i_ii_unchecked below are
   the hard ones: x / 0 has no value, and the most negative integer / -1 is 2^63, one more than the
   largest integer. */
zv_int quotient_i_7ii(zv_scheme *sc, zv_int x, zv_int y);
zv_pointer quotient_p_pi(zv_scheme *sc, zv_pointer x, zv_int y);
zv_int remainder_i_7ii(zv_scheme *sc, zv_int x, zv_int y);
zv_double remainder_d_7dd(zv_scheme *sc, zv_double x, zv_double y);
zv_pointer remainder_p_pi(zv_scheme *sc, zv_pointer x, zv_int y);
zv_int modulo_i_ii(zv_int x, zv_int y);
zv_double modulo_d_7dd(zv_scheme *sc, zv_double x, zv_double y);
zv_pointer modulo_p_pi(zv_scheme *sc, zv_pointer x, zv_int y);

/* For a constant divisor only: at least 1 for quotient, at least 2 for the
 * other two, so the divisor is never 0 or -1. */
inline zv_int quotient_i_ii_unchecked(zv_int x, zv_int y) { return x / y; }
/* The result takes the sign of x, as C++ division truncates toward zero: -7 and 3 give -1. Use the
   modulo form where a result from 0 to y - 1 is needed. */
inline zv_int remainder_i_ii_unchecked(zv_int x, zv_int y) { return x % y; }
/* Folds the C++ remainder into 0 to y - 1: for -7 and 3, r is -1 and the result is 2. This is
   right only for a positive y; with -7 and -3 the sum would be -4. */
inline zv_int modulo_i_ii_unchecked(zv_int x, zv_int y) {
  zv_int r = x % y;
  /* A negative r is greater than -y, so r + y lies between 1 and y - 1 and cannot overflow. A zero
     r is returned as it is, not as y. */
  return (r < 0) ? r + y : r;
}

/* ---- max and min ---- */

zv_pointer g_max(zv_scheme *sc, zv_pointer args);
zv_pointer g_min(zv_scheme *sc, zv_pointer args);
zv_pointer max_p_pp(zv_scheme *sc, zv_pointer x, zv_pointer y);
zv_pointer min_p_pp(zv_scheme *sc, zv_pointer x, zv_pointer y);
zv_pointer g_max_2(zv_scheme *sc, zv_pointer args);
zv_pointer g_max_3(zv_scheme *sc, zv_pointer args);
zv_pointer g_min_2(zv_scheme *sc, zv_pointer args);
zv_pointer g_min_3(zv_scheme *sc, zv_pointer args);
zv_pointer max_chooser(zv_scheme *sc, zv_pointer f, int32_t args, zv_pointer expr, bool ops);
zv_pointer min_chooser(zv_scheme *sc, zv_pointer f, int32_t args, zv_pointer expr, bool ops);

inline zv_int max_i_ii(zv_int x, zv_int y) { return (x > y) ? x : y; }
/* Pairwise folding is free of order effects here, as equal integers cannot be told apart; the
   double versions below do depend on order. */
inline zv_int max_i_iii(zv_int x, zv_int y, zv_int z) { return max_i_ii(max_i_ii(x, y), z); }
inline zv_int min_i_ii(zv_int x, zv_int y) { return (x < y) ? x : y; }
inline zv_int min_i_iii(zv_int x, zv_int y, zv_int z) { return min_i_ii(min_i_ii(x, y), z); }
/* A NaN operand wins; on equal values (0.0 and -0.0) the second is returned. */
inline zv_double max_d_dd(zv_double x, zv_double y) { return (x > y || x != x) ? x : y; }
/* x != x holds only for NaN, which returns a NaN x; a NaN in y makes both tests false, so y is
   returned. Compiler modes that assume no NaNs may drop the test. On a tie, 0.0 and -0.0 give
   -0.0, and the swapped call gives 0.0. */
inline zv_double min_d_dd(zv_double x, zv_double y) { return (x < y || x != x) ? x : y; }
/* Nested from the right, and a NaN survives each level: for 5.0, 1.0, NaN the inner call returns
   its second operand, NaN, and the outer call does the same. */
inline zv_double max_d_ddd(zv_double x, zv_double y, zv_double z) { return max_d_dd(x, max_d_dd(y, z)); }
inline zv_double max_d_dddd(zv_double w, zv_double x, zv_double y, zv_double z) {
  return max_d_dd(w, max_d_dd(x, max_d_dd(y, z)));
}
/* On ties the last of the equal operands is returned, since each level prefers its second: 0.0,
   0.0, -0.0 gives -0.0. */
inline zv_double min_d_ddd(zv_double x, zv_double y, zv_double z) { return min_d_dd(x, min_d_dd(y, z)); }
inline zv_double min_d_dddd(zv_double w, zv_double x, zv_double y, zv_double z) {
  return min_d_dd(w, min_d_dd(x, min_d_dd(y, z)));
}

/* ---- numeric comparison ---- */

/* The five comparisons: X(prefix, Scheme name, C operator, generic built-in). */
#define ZV_NUMERIC_COMPARISONS(X)                 \
  X(num_eq, "=", ==, g_num_eq)                    \
  X(lt, "<", <, g_less)                           \
  X(leq, "<=", <=, g_less_or_equal)               \
  X(gt, ">", >, g_greater)                        \
  X(geq, ">=", >=, g_greater_or_equal)

/* Turns one row of the list into nine declarations, two of them with inline bodies; the lt row
   gives g_less, lt_b_7pp, lt_b_ii and so on. Each row applies its own operator, which matters for
   doubles: with a NaN operand both < and >= are false, so one cannot be written as the negation of
   the other. */
#define ZV_COMPARISON_DECLS(op, name, cop, generic)                                 \
  zv_pointer generic(zv_scheme *sc, zv_pointer args);                               \
  bool op##_b_7pp(zv_scheme *sc, zv_pointer x, zv_pointer y);                       \
  zv_pointer op##_p_pp(zv_scheme *sc, zv_pointer x, zv_pointer y);                  \
  inline bool op##_b_ii(zv_int x, zv_int y) { return x cop y; }                     \
  inline bool op##_b_dd(zv_double x, zv_double y) { return x cop y; }               \
  zv_pointer op##_p_ii(zv_scheme *sc, zv_int x, zv_int y);                          \
  zv_pointer op##_p_dd(zv_scheme *sc, zv_double x, zv_double y);                    \
  bool op##_b_pi(zv_scheme *sc, zv_pointer x, zv_int y);                            \
  zv_pointer op##_p_pi(zv_scheme *sc, zv_pointer x, zv_int y);
/* A row added to the list gets its whole set of declarations here. Only the helper macro is
   undefined afterwards; ZV_NUMERIC_COMPARISONS stays defined for code that includes this header. */
ZV_NUMERIC_COMPARISONS(ZV_COMPARISON_DECLS)
#undef ZV_COMPARISON_DECLS

/* Failure paths of the kernels: a method's answer as a boolean, or an error. */
bool eq_out_x(zv_scheme *sc, zv_pointer x, zv_pointer y);
/* Returns bool like num_eq_b_7pp, so a kernel can return this call as its own answer. */
bool eq_out_y(zv_scheme *sc, zv_pointer x, zv_pointer y);
bool lt_out_x(zv_scheme *sc, zv_pointer x, zv_pointer y);
bool lt_out_y(zv_scheme *sc, zv_pointer x, zv_pointer y);
bool leq_out_x(zv_scheme *sc, zv_pointer x, zv_pointer y);
bool leq_out_y(zv_scheme *sc, zv_pointer x, zv_pointer y);
bool gt_out_x(zv_scheme *sc, zv_pointer x, zv_pointer y);
bool gt_out_y(zv_scheme *sc, zv_pointer x, zv_pointer y);
bool geq_out_x(zv_scheme *sc, zv_pointer x, zv_pointer y);
bool geq_out_y(zv_scheme *sc, zv_pointer x, zv_pointer y);

bool is_real_via_method_1(zv_scheme *sc, zv_pointer p);
bool is_number_via_method(zv_scheme *sc, zv_pointer p);
bool ratio_lt_pi(zv_pointer x, zv_int y);
bool ratio_leq_pi(zv_pointer x, zv_int y);
zv_pointer num_eq_xx(zv_scheme *sc, zv_pointer x, zv_pointer y);

zv_pointer g_num_eq_2(zv_scheme *sc, zv_pointer args);
zv_pointer g_num_eq_xi(zv_scheme *sc, zv_pointer args);
zv_pointer g_num_eq_ix(zv_scheme *sc, zv_pointer args);
zv_pointer g_less_2(zv_scheme *sc, zv_pointer args);
zv_pointer g_less_xi(zv_scheme *sc, zv_pointer args);
zv_pointer g_less_x0(zv_scheme *sc, zv_pointer args);
zv_pointer g_less_xf(zv_scheme *sc, zv_pointer args);
zv_pointer g_greater_2(zv_scheme *sc, zv_pointer args);
zv_pointer g_greater_xi(zv_scheme *sc, zv_pointer args);
zv_pointer g_greater_xf(zv_scheme *sc, zv_pointer args);
zv_pointer g_leq_2(zv_scheme *sc, zv_pointer args);
zv_pointer g_leq_xi(zv_scheme *sc, zv_pointer args);
zv_pointer g_leq_ixx(zv_scheme *sc, zv_pointer args);
zv_pointer g_geq_2(zv_scheme *sc, zv_pointer args);
zv_pointer g_geq_xi(zv_scheme *sc, zv_pointer args);
zv_pointer g_geq_xf(zv_scheme *sc, zv_pointer args);

zv_pointer num_eq_chooser(zv_scheme *sc, zv_pointer f, int32_t args, zv_pointer expr, bool ops);
zv_pointer less_chooser(zv_scheme *sc, zv_pointer f, int32_t args, zv_pointer expr, bool ops);
zv_pointer greater_chooser(zv_scheme *sc, zv_pointer f, int32_t args, zv_pointer expr, bool ops);
zv_pointer leq_chooser(zv_scheme *sc, zv_pointer f, int32_t args, zv_pointer expr, bool ops);
zv_pointer geq_chooser(zv_scheme *sc, zv_pointer f, int32_t args, zv_pointer expr, bool ops);

/* ---- bitwise operations ---- */

zv_pointer g_logior(zv_scheme *sc, zv_pointer args);
zv_pointer g_logxor(zv_scheme *sc, zv_pointer args);
zv_pointer g_logand(zv_scheme *sc, zv_pointer args);
zv_pointer g_lognot(zv_scheme *sc, zv_pointer args);
zv_pointer g_logbit(zv_scheme *sc, zv_pointer args);
zv_pointer g_ash(zv_scheme *sc, zv_pointer args);

/* n shifted left (k > 0) or arithmetically right (k < 0); raises
 * out-of-range for k of 63 or more unless n is 0, or n is -1 and k is 63. */
zv_int c_ash(zv_scheme *sc, zv_int n, zv_int k);

/* Negative operands act as two's-complement bit patterns, so the result is negative if either
   operand is: -8 | 3 is -5. No bitwise result here can overflow. */
inline zv_int logior_i_ii(zv_int a, zv_int b) { return a | b; }
/* Negative exactly when the signs differ: -1 ^ 5 is -6. */
inline zv_int logxor_i_ii(zv_int a, zv_int b) { return a ^ b; }
/* Negative only when both operands are: -8 & 13 is 8. An operand of -1 leaves the other unchanged. */
inline zv_int logand_i_ii(zv_int a, zv_int b) { return a & b; }
inline zv_int logior_i_iii(zv_int a, zv_int b, zv_int c) { return a | b | c; }
/* A result bit is set when an odd number of the operands have it, so 1, 1, 1 gives 1, not 0. */
inline zv_int logxor_i_iii(zv_int a, zv_int b, zv_int c) { return a ^ b ^ c; }
inline zv_int logand_i_iii(zv_int a, zv_int b, zv_int c) { return a & b & c; }
/* Equals -a - 1, so 5 gives -6. Unlike negation it fits for every input: the most negative integer
   gives the largest. */
inline zv_int lognot_i_i(zv_int a) { return ~a; }
bool logbit_b_7ii(zv_scheme *sc, zv_int n, zv_int index);
bool logbit_b_7pp(zv_scheme *sc, zv_pointer n, zv_pointer index);
zv_int ash_i_7ii(zv_scheme *sc, zv_int n, zv_int k);

/* Shifts by a constant count k, chosen by the integer compiler. */
inline zv_int rsh_i_i2_direct(zv_int n, zv_int) { return n >> 1; }
/* k below -1; k of -64 or less gives 0 or -1. */
inline zv_int rsh_i_ii_unchecked(zv_int n, zv_int k) { return (k <= -64) ? ((n < 0) ? -1 : 0) : (n >> ((-k) & 63)); }
/* 0 <= k <= 62; the low 64 bits of n * 2^k. */
inline zv_int lsh_i_ii_unchecked(zv_int n, zv_int k) { return zv_int(uint64_t(n) << (k & 63)); }

/* ---- random numbers ---- */

constexpr uint64_t RANDOM_MULTIPLIER = 2131995753;
/* Below RANDOM_MULTIPLIER, which matters for multiply-with-carry on 32-bit words: with multiplier
   m, word s and carry c < m, m * s + c is at most m * 2^32 - 1, so it fits in 64 bits and the next
   carry, its high word, is again below m. */
constexpr uint64_t DEFAULT_RANDOM_CARRY = 1675393560;
/* Even the largest 32-bit word divided by this stays below 1: 4294967295 / 4294967295.5 is about
   0.99999999988. A divisor of 4294967295 would let the quotient reach 1.0. */
constexpr double RANDOM_DIVISOR = 4294967295.5;

/* Make this test before calling random_seed or random_carry, which do not check the cell's type
   themselves. */
inline bool is_random_state(zv_pointer p) { return type(p) == T_RANDOM_STATE; }
/* Returns a copy of the word, which a later next_random on the same state does not update. */
inline uint64_t random_seed(zv_pointer p) { return p->object.rng.seed; }
/* Seed and carry together are the state: to reproduce a sequence, read both with no step in
   between and pass both to make_random_state. */
inline uint64_t random_carry(zv_pointer p) { return p->object.rng.carry; }

/* A new state cell with the given words. */
zv_pointer make_random_state(zv_scheme *sc, uint64_t seed, uint64_t carry);
/* One multiply-with-carry step on state r: a double in [0, 1). */
zv_double next_random(zv_pointer r);

zv_pointer g_random(zv_scheme *sc, zv_pointer args);
zv_pointer g_is_random_state(zv_scheme *sc, zv_pointer args);
zv_pointer g_random_i(zv_scheme *sc, zv_pointer args);
zv_pointer g_random_f(zv_scheme *sc, zv_pointer args);
zv_pointer g_random_1(zv_scheme *sc, zv_pointer args);
zv_pointer random_chooser(zv_scheme *sc, zv_pointer f, int32_t args, zv_pointer expr, bool ops);
zv_int random_i_7i(zv_scheme *sc, zv_int i);
zv_double random_d_7d(zv_scheme *sc, zv_double x);
zv_pointer random_p_p(zv_scheme *sc, zv_pointer num);

#endif
