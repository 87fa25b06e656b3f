/* quotient, remainder and modulo over integers, ratios and reals, with the
 * fixed limits that stand in for multiprecision intermediates; and max and
 * min, which return one of their argument cells. */
#include "data/arith.h"

#include <math.h>

#include "core/error.h"
#include "core/lets.h"
#include "core/scratch.h"
#include "core/symbols.h"
#include "data/lists.h"
#include "data/numbers.h"
#include "data/strings.h"

/* Limits on intermediate values (magnitudes; beyond means strictly greater). */
static constexpr zv_double REAL_QUOTIENT_LIMIT = 1e13;
// Matches REAL_QUOTIENT_LIMIT in size. It lies well below 2^53, about 9.0e15, so an integer within
// it converts to a double without rounding.
static constexpr zv_int INTEGER_MAGNITUDE_LIMIT = 10000000000000LL;
// Applied to a real dividend, and to a real divisor when the dividend is a ratio. Against an
// integer or real dividend, a real divisor is not held to it.
static constexpr zv_double MODULO_REAL_OPERAND_LIMIT = 1e17;
// Lies above the 64-bit integer range, which is fine because modulo floors this quotient as a
// double and does not cast it to an integer.
static constexpr zv_double MODULO_QUOTIENT_LIMIT = 1e19;

/* |n| beyond 10^13; the most negative integer counts as beyond. */
static bool integer_beyond_limit(zv_int n) {
  // Compares against both signed bounds instead of taking an absolute value, which would overflow
  // for the most negative integer. Exactly 10^13 is still within the limit.
  return n == ZV_INT_MIN || n > INTEGER_MAGNITUDE_LIMIT || n < -INTEGER_MAGNITUDE_LIMIT;
}

/* Numerator and denominator of an integer or ratio cell. */
static void rational_parts(zv_pointer p, zv_int *n, zv_int *d) {
  // Whatever is not an integer is read as a ratio, so callers must have ruled out reals first.
  if (is_t_integer(p)) {
    *n = integer(p);
    *d = 1;
  } else {
    *n = numerator(p);
    *d = denominator(p);
  }
}

static zv_pointer caller_name(zv_pointer sym) { return symbol_name_cell(sym); }

/* The first operand is checked before the second. */
static zv_pointer real_kind_error(zv_scheme *sc, zv_pointer sym, zv_pointer x, zv_pointer y) {
  // Callers come here only after at least one operand failed is_small_real, so when x passes, y
  // must be the culprit and needs no test of its own.
  if (!is_small_real(x)) return method_or_bust_pp(sc, x, sym, x, y, T_REAL, 1);
  return method_or_bust_pp(sc, y, sym, x, y, T_REAL, 2);
}

static zv_pointer too_large(zv_scheme *sc, zv_pointer sym, zv_pointer obj, zv_pointer reason) {
  return simple_out_of_range_error_prepackaged(sc, caller_name(sym), obj, reason);
}

// Drops the fraction toward zero, so 7.9 gives 7 and -7.9 gives -7. The limit has to be tested
// before the cast, since converting a double outside the integer range is undefined; an infinity
// is stopped there too. A NaN would pass the comparison, so xf must not be one. The error is
// reported under the name of caller.
zv_pointer zv_truncate(zv_scheme *sc, zv_pointer caller, zv_double xf) {
  if (fabs(xf) > REAL_QUOTIENT_LIMIT) return too_large(sc, caller, wrap_real(sc, xf), its_too_large_string);
  return make_integer(sc, zv_int(xf));
}

/* The truncated quotient of a/b by u/v (u != 0). False when an exact
 * intermediate (or the quotient itself) has no 64-bit value; *p is then
 * the quotient computed in doubles. */
static bool rational_quotient(zv_int a, zv_int b, zv_int u, zv_int v, zv_int *q, zv_double *p) {
  // Equal denominators cancel, leaving a / u: 7/3 by 2/3 is 7 / 2 = 3. No product is formed, so
  // large numerators cause no overflow.
  if (b == v) {
    // The most negative integer divided by -1 is 2^63, which does not fit; this case drops through
    // to the computation in doubles.
    if (!(a == ZV_INT_MIN && u == -1)) {
      *q = a / u;
      return true;
    }
  } else if (a == u) {
    *q = v / b;
    // Equal numerators cancel, which u != 0 permits: 3/2 by 3/7 is 7 / 2 = 3.
    return true;
  } else {
    zv_int av, ub;
    // The general case cross-multiplies: 7/2 by 2/3 becomes 21 / 4 = 5. Both products must fit,
    // and the one overflowing division is excluded as above.
    if (!multiply_overflow(a, v, &av) && !multiply_overflow(u, b, &ub) && !(av == ZV_INT_MIN && ub == -1)) {
      *q = av / ub;
      return true;
    }
  }
  *p = (zv_double(a) / zv_double(u)) * (zv_double(v) / zv_double(b));
  // *q has not been set on this path, so the caller must work from *p and apply its own limit to
  // it.
  return false;
}

/* ---- quotient ---- */

zv_int quotient_i_7ii(zv_scheme *sc, zv_int x, zv_int y) {
  if (y == 0) {
    // The return that follows keeps control away from the division below, which is undefined for a
    // zero divisor.
    division_by_zero_error(sc, sc->quotient_symbol, set_elist_2(sc, wrap_integer(sc, x), int_zero));
    return 0;
  }
  // Handled apart from the general division because negating the most negative integer overflows,
  // and x / y would overflow in the same way.
  if (y == -1) {
    if (x == ZV_INT_MIN) {
      too_large(sc, sc->quotient_symbol, list_p_pp(sc, leastfix, minus_one), its_too_large_string);
      return 0;
    }
    return -x;
  }
  return x / y;
}

/* The truncated quotient of two finite-or-not reals, x finite. */
static zv_pointer real_quotient(zv_scheme *sc, zv_pointer x, zv_pointer y) {
  zv_double dx = real(x), dy = real(y);
  if (dy == 0.0) return division_by_zero_error(sc, sc->quotient_symbol, list_p_pp(sc, x, y));
  // A real dividend makes a non-finite divisor an error here, whereas quotient_p_pp answers NaN
  // for the same divisor under an integer or ratio dividend.
  if (!isfinite(dy))
    return wrong_type_arg_error_prepackaged(sc, caller_name(sc->quotient_symbol), int_two, y, sc->unused,
                                            a_normal_real_string);
  zv_double q = dx / dy;
  // With both operands finite and dy non-zero, q can overflow to infinity but cannot be NaN, so
  // this test catches whatever the cast could not hold.
  if (fabs(q) > REAL_QUOTIENT_LIMIT) return too_large(sc, sc->quotient_symbol, wrap_real(sc, q), its_too_large_string);
  return make_integer(sc, zv_int(q));
}

zv_pointer quotient_p_pp(zv_scheme *sc, zv_pointer x, zv_pointer y) {
  if (!is_small_real(x) || !is_small_real(y)) return real_kind_error(sc, sc->quotient_symbol, x, y);
  // Two integers are divided exactly over the whole 64-bit range; the 10^13 limit applies only to
  // quotients computed in doubles.
  if (is_t_integer(x) && is_t_integer(y)) return make_integer(sc, quotient_i_7ii(sc, integer(x), integer(y)));
  if (!is_t_real(x)) {
    if (!is_t_real(y)) { /* two rationals, at least one a ratio */
      // rational_quotient needs a non-zero divisor. Only an integer is tested, since a ratio cell
      // is taken to have a non-zero numerator.
      if (is_t_integer(y) && integer(y) == 0) return division_by_zero_error(sc, sc->quotient_symbol, list_p_pp(sc, x, y));
      zv_int a, b, u, v, q;
      zv_double p;
      rational_parts(x, &a, &b);
      rational_parts(y, &u, &v);
      if (rational_quotient(a, b, u, v, &q, &p)) return make_integer(sc, q);
      return zv_truncate(sc, sc->quotient_symbol, p);
    }
    zv_double dy = real(y);
    if (dy == 0.0) return division_by_zero_error(sc, sc->quotient_symbol, list_p_pp(sc, x, y));
    if (!isfinite(dy)) return real_NaN;
    zv_double dx = is_t_integer(x) ? zv_double(integer(x)) : rational_to_double(x);
    return zv_truncate(sc, sc->quotient_symbol, dx / dy);
  }
  zv_double dx = real(x);
  // Tested before y is examined, so an infinite or NaN dividend gives NaN even over zero.
  // remainder_p_pp decides the other way and reports the division by zero.
  if (!isfinite(dx)) return real_NaN;
  switch (type(y)) {
  case T_INTEGER:
    if (integer(y) == 0) return division_by_zero_error(sc, sc->quotient_symbol, list_p_pp(sc, x, y));
    return zv_truncate(sc, sc->quotient_symbol, dx / zv_double(integer(y)));
  case T_RATIO: return zv_truncate(sc, sc->quotient_symbol, dx / rational_to_double(y));
  default: return real_quotient(sc, x, y);
  }
}

zv_pointer g_quotient(zv_scheme *sc, zv_pointer args) { return quotient_p_pp(sc, car(args), cadr(args)); }

zv_pointer quotient_p_pi(zv_scheme *sc, zv_pointer x, zv_int y) {
  // Divisors 0 and -1 are left to the full path, which raises the division error and guards the
  // overflow of the most negative integer.
  if (is_t_integer(x) && y != 0 && y != -1) return make_integer(sc, integer(x) / y);
  return quotient_p_pp(sc, x, wrap_integer(sc, y));
}

/* ---- remainder ---- */

zv_int remainder_i_7ii(zv_scheme *sc, zv_int x, zv_int y) {
  // Besides being a shortcut, this keeps the most negative integer % -1 from being evaluated,
  // which is undefined in C++.
  if (y == 1 || y == -1) return 0;
  if (y == 0) {
    division_by_zero_error(sc, sc->remainder_symbol, set_elist_2(sc, wrap_integer(sc, x), int_zero));
    return 0;
  }
  // The sign follows the dividend: -7 and 2 give -1, where modulo_i_ii gives 1.
  return x % y;
}

// Expects a non-zero y; the callers here report zero themselves first. For -7.5 and 2.0, q is
// -3.75, truncated to -3, and the result is -1.5.
zv_double c_rem_dbl(zv_scheme *sc, zv_double x, zv_double y) {
  if (!isfinite(y)) return NAN;
  zv_double q = x / y;
  if (fabs(q) > REAL_QUOTIENT_LIMIT) {
    too_large(sc, sc->remainder_symbol, list_p_pp(sc, wrap_real(sc, x), wrap_real(sc, y)), its_too_large_string);
    return 0.0;
  }
  return x - y * trunc(q);
}

zv_double remainder_d_7dd(zv_scheme *sc, zv_double x, zv_double y) {
  // Tested before x is checked for being finite, so an infinite x over zero is a division error
  // and not NaN.
  if (y == 0.0) {
    division_by_zero_error(sc, sc->remainder_symbol, list_p_pp(sc, wrap_real(sc, x), wrap_real(sc, y)));
    return 0.0;
  }
  if (!isfinite(x)) return NAN;
  return c_rem_dbl(sc, x, y);
}

/* x - y * (quotient x y), through the generic kernels. */
static zv_pointer remainder_general(zv_scheme *sc, zv_pointer x, zv_pointer y) {
  // Limit errors met while dividing carry the name of quotient, because quotient_p_pp reports
  // under its own symbol.
  return subtract_p_pp(sc, x, multiply_p_pp(sc, y, quotient_p_pp(sc, x, y)));
}

// Finds the truncated quotient q, then forms a/b - q * u/v in exact integer arithmetic. For 7/2
// and 2/3, q is 5, m is 10, av is 21 and mb is 20, so the result is 1 over 6. y must not be zero.
static zv_pointer rational_remainder(zv_scheme *sc, zv_pointer x, zv_pointer y) {
  zv_int a, b, u, v, q;
  zv_double p;
  rational_parts(x, &a, &b);
  rational_parts(y, &u, &v);
  if (!rational_quotient(a, b, u, v, &q, &p)) {
    // The exact quotient was unavailable, so the one in doubles is used, but only once the limit
    // guarantees that it can be cast.
    if (fabs(p) > REAL_QUOTIENT_LIMIT) return too_large(sc, sc->remainder_symbol, list_p_pp(sc, x, y), its_too_large_string);
    q = zv_int(p);
  }
  // x is smaller in magnitude than y and so is its own remainder; the same cell is returned.
  if (q == 0) return x;
  zv_int m, d;
  if (!multiply_overflow(u, q, &m)) {
    // With a shared denominator only the numerators matter: 7/3 and 2/3 give q = 3 and (7 - 6)
    // over 3. If this does not apply, the cross-multiplied form below is tried.
    if (b == v && !subtract_overflow(a, m, &d)) return make_ratio_with_div_check(sc, sc->remainder_symbol, d, b);
    zv_int av, mb, bv;
    if (!multiply_overflow(a, v, &av) && !multiply_overflow(m, b, &mb) && !subtract_overflow(av, mb, &d) &&
        !multiply_overflow(b, v, &bv))
      return make_ratio_with_div_check(sc, sc->remainder_symbol, d, bv);
  }
  return too_large(sc, sc->remainder_symbol, list_p_pp(sc, x, y), intermediate_too_large_string);
}

/* f - y * trunc(f / y) for a finite f and finite non-zero y, or too large. */
static zv_pointer real_remainder(zv_scheme *sc, zv_pointer x, zv_pointer y, zv_double f, zv_double dy) {
  // f and dy are the double values of x and y; the cells themselves serve only the error report.
  // For 7.0 and 2.5, q is 2.8 and the result is 7 - 5 = 2.0.
  zv_double q = f / dy;
  if (fabs(q) > REAL_QUOTIENT_LIMIT) return too_large(sc, sc->remainder_symbol, list_p_pp(sc, x, y), its_too_large_string);
  return make_real(sc, f - dy * trunc(q));
}

zv_pointer remainder_p_pp(zv_scheme *sc, zv_pointer x, zv_pointer y) {
  if (!is_small_real(x) || !is_small_real(y)) return real_kind_error(sc, sc->remainder_symbol, x, y);
  switch (type(x)) {
  case T_INTEGER:
    if (is_t_integer(y)) return make_integer(sc, remainder_i_7ii(sc, integer(x), integer(y)));
    if (is_t_ratio(y)) return rational_remainder(sc, x, y);
    if (real(y) == 0.0) return division_by_zero_error(sc, sc->remainder_symbol, list_p_pp(sc, x, y));
    if (!isfinite(real(y))) return real_NaN;
    return real_remainder(sc, x, y, zv_double(integer(x)), real(y));
  case T_RATIO:
    // Must come before rational_remainder, which would otherwise divide by a zero numerator.
    if (is_t_integer(y) && integer(y) == 0) return division_by_zero_error(sc, sc->remainder_symbol, list_p_pp(sc, x, y));
    if (!is_t_real(y)) return rational_remainder(sc, x, y);
    if (real(y) == 0.0) return division_by_zero_error(sc, sc->remainder_symbol, list_p_pp(sc, x, y));
    if (!isfinite(real(y))) return real_NaN;
    if (integer_beyond_limit(numerator(x))) return remainder_general(sc, x, y);
    return real_remainder(sc, x, y, rational_to_double(x), real(y));
  default: { /* a real dividend */
    zv_double dx = real(x);
    if (!isfinite(dx)) {
      // A zero divisor takes precedence over a non-finite dividend, as in remainder_d_7dd.
      if ((is_t_integer(y) && integer(y) == 0) || (is_t_real(y) && real(y) == 0.0))
        return division_by_zero_error(sc, sc->remainder_symbol, list_p_pp(sc, x, y));
      return real_NaN;
    }
    switch (type(y)) {
    case T_INTEGER: {
      zv_int iy = integer(y);
      if (iy == 0) return division_by_zero_error(sc, sc->remainder_symbol, list_p_pp(sc, x, y));
      zv_double q = dx / zv_double(iy);
      if (fabs(q) > REAL_QUOTIENT_LIMIT) return too_large(sc, sc->remainder_symbol, list_p_pp(sc, x, y), its_too_large_string);
      // The limit just tested makes this cast valid, and multiplying as integers keeps the product
      // exact until the final subtraction.
      zv_int t = zv_int(q), prod;
      /* A dividend of 2^63 or more can push y * t past 64 bits: use doubles then. */
      if (multiply_overflow(iy, t, &prod)) return make_real(sc, dx - zv_double(iy) * zv_double(t));
      return make_real(sc, dx - zv_double(prod));
    }
    case T_RATIO:
      if (integer_beyond_limit(numerator(y))) return remainder_general(sc, x, y);
      return real_remainder(sc, x, y, dx, rational_to_double(y));
    default:
      // c_rem_dbl does not look for zero, so it is caught here; a non-finite divisor is left to it
      // and yields NaN.
      if (real(y) == 0.0) return division_by_zero_error(sc, sc->remainder_symbol, list_p_pp(sc, x, y));
      return make_real(sc, c_rem_dbl(sc, dx, real(y)));
    }
  }
  }
}

zv_pointer g_remainder(zv_scheme *sc, zv_pointer args) {
  zv_pointer x = car(args), y = cadr(args);
  if (is_t_integer(x) && is_t_integer(y)) return make_integer(sc, remainder_i_7ii(sc, integer(x), integer(y)));
  return remainder_p_pp(sc, x, y);
}

zv_pointer remainder_p_pi(zv_scheme *sc, zv_pointer x, zv_int y) {
  // 0 must reach the error path and -1 could overflow; remainder_i_7ii handles both, along with 1.
  if (is_t_integer(x) && y != -1 && y != 0 && y != 1) return make_integer(sc, integer(x) % y);
  return remainder_p_pp(sc, x, wrap_integer(sc, y));
}

/* ---- modulo ---- */

zv_int modulo_i_ii(zv_int x, zv_int y) {
  // The result takes the sign of the divisor: for -7 and 3, r is -1 and becomes 2; for 7 and -3, r
  // is 1 and becomes -2. r and y have opposite signs when added, so the sum cannot overflow.
  if (y >= 2) {
    zv_int r = x % y;
    return (r < 0) ? r + y : r;
  }
  if (y <= -2) {
    zv_int r = x % y;
    return (r > 0) ? r + y : r;
  }
  // Only -1, 0 and 1 remain. A zero divisor returns x instead of raising an error, and -1 never
  // reaches the % operator.
  return (y == 0) ? x : 0;
}

/* out-of-range "intermediate result is too large" showing (/ x y). */
static zv_pointer modulo_intermediate(zv_scheme *sc, zv_pointer x, zv_pointer y) {
  return too_large(sc, sc->modulo_symbol, list_p_ppp(sc, sc->divide_symbol, x, y), intermediate_too_large_string);
}

static zv_pointer modulo_range(zv_scheme *sc, zv_pointer culprit, int32_t pos) {
  return out_of_range_error_prepackaged(sc, caller_name(sc->modulo_symbol), (pos == 1) ? int_one : int_two, culprit,
                                        its_too_large_string);
}

/* g - h * floor(g / h) for finite g and non-zero finite h. */
static zv_pointer modulo_real_core(zv_scheme *sc, zv_pointer x, zv_pointer y, zv_double g, zv_double h) {
  // An overflow to infinity is caught by the limit. For -7.5 and 2.0, q is -3.75, floored to -4,
  // and the result is 0.5.
  zv_double q = g / h;
  if (fabs(q) > MODULO_QUOTIENT_LIMIT) return modulo_intermediate(sc, x, y);
  return make_real(sc, g - h * floor(q));
}

// Writes x / y as j / k with j = a * v and k = u * b, floors it to f, and returns x - f * y. For
// -7/2 and 2/3, j is -21 and k is 4; f goes from -5 to -6, d is -21 + 24 = 3 and bv is 6, giving
// 1/2. y must not be zero.
static zv_pointer rational_modulo(zv_scheme *sc, zv_pointer x, zv_pointer y) {
  zv_int a, b, u, v, k, j;
  rational_parts(x, &a, &b);
  rational_parts(y, &u, &v);
  if (multiply_overflow(u, b, &k)) return modulo_intermediate(sc, x, y);
  // Here x is an integer and y is 1 or -1 over v, so x is an exact multiple of y. Returning now
  // also keeps j / -1 from overflowing.
  if (k == 1 || k == -1) return int_zero;
  if (multiply_overflow(a, v, &j)) return modulo_intermediate(sc, x, y);
  zv_int f = j / k;
  // Integer division truncates toward zero; an inexact quotient of operands with opposite signs is
  // therefore one too high for a floor.
  if ((j % k != 0) && ((j < 0) != (k < 0))) f--;
  if (f == 0) return x;
  zv_int bv, fk, d;
  if (multiply_overflow(b, v, &bv) || multiply_overflow(f, k, &fk) || subtract_overflow(j, fk, &d))
    return modulo_intermediate(sc, x, y);
  return make_ratio_with_div_check(sc, sc->modulo_symbol, d, bv);
}

// Unlike quotient and remainder, a zero divisor is no error here: x comes back unchanged, provided
// it passes the limit tests made before the divisor is examined.
zv_pointer modulo_p_pp(zv_scheme *sc, zv_pointer x, zv_pointer y) {
  if (!is_small_real(x) || !is_small_real(y)) return real_kind_error(sc, sc->modulo_symbol, x, y);
  switch (type(x)) {
  case T_INTEGER:
    switch (type(y)) {
    case T_INTEGER: return make_integer(sc, modulo_i_ii(integer(x), integer(y)));
    case T_RATIO: return rational_modulo(sc, x, y);
    default: {
      // Checked before the divisor, so an oversized integer is an error even when y is 0.0 or NaN.
      if (integer_beyond_limit(integer(x))) return modulo_range(sc, x, 1);
      zv_double dy = real(y);
      if (dy == 0.0) return x;
      if (isnan(dy)) return y;
      if (isinf(dy)) return real_NaN;
      return modulo_real_core(sc, x, y, zv_double(integer(x)), dy);
    }
    }
  case T_RATIO:
    switch (type(y)) {
    case T_INTEGER: {
      zv_int a = numerator(x), iy = integer(y);
      if (iy == 0) return x;
      // x is no larger than its numerator, so when the divisor exceeds that with the same sign, x
      // is already reduced. The next line is the negative counterpart.
      if (iy >= 1 && a >= 1 && iy > a) return x;
      if (a < 0 && iy < 0 && iy < a) return x;
      if (iy == ZV_INT_MIN) return modulo_intermediate(sc, x, y);
      // x is iy over its denominator, hence nearer to zero than iy and of the same sign: 5/3
      // modulo 5 is 5/3.
      if (a == iy) return x;
      return rational_modulo(sc, x, y);
    }
    case T_RATIO:
      // A shared denominator reduces this to integer modulo on the numerators, with no products to
      // overflow: 7/3 and 2/3 give 1/3.
      if (denominator(x) == denominator(y))
        return make_ratio(sc, modulo_i_ii(numerator(x), numerator(y)), denominator(x));
      // Equal numerators with a larger denominator put x nearer to zero than y on the same side,
      // as with 3/7 and 3/2.
      if (numerator(x) == numerator(y) && denominator(x) > denominator(y)) return x;
      return rational_modulo(sc, x, y);
    default: {
      zv_double dy = real(y);
      // Must precede the magnitude test, which would otherwise report infinity as out of range. A
      // NaN passes that test and is returned further down.
      if (isinf(dy)) return real_NaN;
      if (fabs(dy) > MODULO_REAL_OPERAND_LIMIT) return modulo_range(sc, y, 2);
      if (dy == 0.0) return x;
      if (isnan(dy)) return y;
      return modulo_real_core(sc, x, y, rational_to_double(x), dy);
    }
    }
  default: {
    zv_double dx = real(x);
    if (isnan(dx)) return x;
    if (isinf(dx)) return real_NaN;
    if (fabs(dx) > MODULO_REAL_OPERAND_LIMIT) return modulo_range(sc, x, 1);
    switch (type(y)) {
    case T_INTEGER:
      if (integer_beyond_limit(integer(y))) return modulo_range(sc, y, 2);
      if (integer(y) == 0) return x;
      return modulo_real_core(sc, x, y, dx, zv_double(integer(y)));
    case T_RATIO: return modulo_real_core(sc, x, y, dx, rational_to_double(y));
    default: {
      zv_double dy = real(y);
      if (dy == 0.0) return x;
      if (isnan(dy)) return y;
      if (isinf(dy)) return real_NaN;
      return modulo_real_core(sc, x, y, dx, dy);
    }
    }
  }
  }
}

zv_pointer g_modulo(zv_scheme *sc, zv_pointer args) { return modulo_p_pp(sc, car(args), cadr(args)); }

zv_double modulo_d_7dd(zv_scheme *sc, zv_double x, zv_double y) {
  // Tested first, so an infinite x gives NaN even when y is zero, in agreement with modulo_p_pp.
  if (!isfinite(x) || !isfinite(y)) return NAN;
  if (y == 0.0) return x;
  if (fabs(x) > MODULO_REAL_OPERAND_LIMIT) {
    out_of_range_error_prepackaged(sc, caller_name(sc->modulo_symbol), int_one, wrap_real(sc, x), its_too_large_string);
    return 0.0;
  }
  zv_double q = x / y;
  if (q > MODULO_QUOTIENT_LIMIT || q < -MODULO_QUOTIENT_LIMIT) {
    modulo_intermediate(sc, wrap_real(sc, x), wrap_real(sc, y));
    return 0.0;
  }
  return x - y * floor(q);
}

zv_pointer modulo_p_pi(zv_scheme *sc, zv_pointer x, zv_int y) {
  // No divisor needs excluding, since modulo_i_ii defines a result for 0 and -1 too.
  if (is_t_integer(x)) return make_integer(sc, modulo_i_ii(integer(x), y));
  return modulo_p_pp(sc, x, wrap_integer(sc, y));
}

/* ---- max and min ---- */

/* Each step returns x or y itself. A NaN wins; on equal values x is kept.
 * Integers are compared exactly with each other, as doubles otherwise. */
zv_pointer max_p_pp(zv_scheme *sc, zv_pointer x, zv_pointer y) {
  switch (type(x)) {
  case T_INTEGER:
    switch (type(y)) {
    case T_INTEGER: return (integer(x) < integer(y)) ? y : x;
    case T_RATIO: return (rational_to_double(y) > zv_double(integer(x))) ? y : x;
    case T_REAL:
      // Comparisons with NaN are false, so without this test x would be kept and the NaN lost.
      if (isnan(real(y))) return y;
      return (real(y) > zv_double(integer(x))) ? y : x;
    default: break;
    }
    break;
  case T_RATIO:
    switch (type(y)) {
    case T_INTEGER: return (rational_to_double(x) < zv_double(integer(y))) ? y : x;
    case T_RATIO: return (rational_to_double(x) < rational_to_double(y)) ? y : x;
    case T_REAL:
      if (isnan(real(y))) return y;
      return (rational_to_double(x) < real(y)) ? y : x;
    default: break;
    }
    break;
  case T_REAL:
    switch (type(y)) {
    case T_INTEGER:
      if (isnan(real(x))) return x;
      return (real(x) < zv_double(integer(y))) ? y : x;
    // A NaN in x needs no test: the comparison is false and x is returned.
    case T_RATIO: return (real(x) < rational_to_double(y)) ? y : x;
    case T_REAL:
      if (isnan(real(x))) return x;
      // Written with >= so that a NaN in y makes it false and selects y, while equal values still
      // keep x.
      return (real(x) >= real(y)) ? x : y;
    default: break;
    }
    break;
  default: return method_or_bust_pp(sc, x, sc->max_symbol, x, y, T_REAL, 1);
  }
  // Reached only when x has an accepted type and y does not.
  return method_or_bust_pp(sc, y, sc->max_symbol, x, y, T_REAL, 2);
}

// Mirrors max_p_pp with the comparisons reversed; NaN still wins and x is still kept on equal
// values.
zv_pointer min_p_pp(zv_scheme *sc, zv_pointer x, zv_pointer y) {
  switch (type(x)) {
  case T_INTEGER:
    switch (type(y)) {
    case T_INTEGER: return (integer(x) > integer(y)) ? y : x;
    case T_RATIO: return (rational_to_double(y) < zv_double(integer(x))) ? y : x;
    case T_REAL:
      if (isnan(real(y))) return y;
      return (real(y) < zv_double(integer(x))) ? y : x;
    default: break;
    }
    break;
  case T_RATIO:
    switch (type(y)) {
    case T_INTEGER: return (rational_to_double(x) > zv_double(integer(y))) ? y : x;
    case T_RATIO: return (rational_to_double(x) > rational_to_double(y)) ? y : x;
    case T_REAL:
      if (isnan(real(y))) return y;
      return (rational_to_double(x) > real(y)) ? y : x;
    default: break;
    }
    break;
  case T_REAL:
    switch (type(y)) {
    case T_INTEGER:
      if (isnan(real(x))) return x;
      return (real(x) > zv_double(integer(y))) ? y : x;
    case T_RATIO: return (real(x) > rational_to_double(y)) ? y : x;
    case T_REAL:
      if (isnan(real(x))) return x;
      return (real(x) <= real(y)) ? x : y;
    default: break;
    }
    break;
  default: return method_or_bust_pp(sc, x, sc->min_symbol, x, y, T_REAL, 1);
  }
  return method_or_bust_pp(sc, y, sc->min_symbol, x, y, T_REAL, 2);
}

/* The fold shared by max and min; each argument is checked by the step that meets it. */
static zv_pointer fold_extremum(zv_scheme *sc, zv_pointer args, zv_pointer sym,
                                zv_pointer (*step)(zv_scheme *, zv_pointer, zv_pointer)) {
  // Needs at least one argument, as the first is read without a check.
  zv_pointer x = car(args), p = cdr(args);
  if (is_null(p)) {
    // A lone argument never meets a step, so its type has to be checked here.
    if (t_real_p[type(x)]) return x;
    return method_or_bust_p(sc, x, sym, T_REAL);
  }
  // Each result becomes the left operand of the next step. Once it is NaN it stays so through
  // later numbers, though their types are still checked.
  for (; is_pair(p); p = cdr(p)) x = step(sc, x, car(p));
  return x;
}

zv_pointer g_max(zv_scheme *sc, zv_pointer args) { return fold_extremum(sc, args, sc->max_symbol, max_p_pp); }
zv_pointer g_min(zv_scheme *sc, zv_pointer args) { return fold_extremum(sc, args, sc->min_symbol, min_p_pp); }

zv_pointer g_max_2(zv_scheme *sc, zv_pointer args) { return max_p_pp(sc, car(args), cadr(args)); }
zv_pointer g_max_3(zv_scheme *sc, zv_pointer args) {
  // Nested to the left, so arguments are compared and checked in the same order as in
  // fold_extremum.
  return max_p_pp(sc, max_p_pp(sc, car(args), cadr(args)), caddr(args));
}
zv_pointer g_min_2(zv_scheme *sc, zv_pointer args) { return min_p_pp(sc, car(args), cadr(args)); }
zv_pointer g_min_3(zv_scheme *sc, zv_pointer args) {
  return min_p_pp(sc, min_p_pp(sc, car(args), cadr(args)), caddr(args));
}

zv_pointer max_chooser(zv_scheme *sc, zv_pointer f, int32_t args, zv_pointer, bool) {
  // Only the argument count matters; any count other than two or three keeps the general function
  // f.
  if (args == 3) return sc->max_3;
  return (args == 2) ? sc->max_2 : f;
}

zv_pointer min_chooser(zv_scheme *sc, zv_pointer f, int32_t args, zv_pointer, bool) {
  if (args == 3) return sc->min_3;
  return (args == 2) ? sc->min_2 : f;
}
