/* The mathematical built-ins: abs, magnitude, angle, complex and bignum;
 * exp and log; the trigonometric and hyperbolic functions; sqrt and expt;
 * gcd and lcm. Exact arguments keep exact results where they fit 64 bits. */
#include <math.h>
#include <string.h>

#include "core/error.h"
#include "core/heap.h"
#include "core/lets.h"
#include "core/scratch.h"
#include "core/symbols.h"
#include "data/lists.h"
#include "data/numbers.h"
#include "data/strings.h"

static inline zv_pointer name_of(zv_pointer sym) { return symbol_name_cell(sym); }

/* ---- the C library's complex functions ----
 * Called directly (C++ headers do not declare them), so every complex result
 * is the C library's own, branch cuts and signed zeros included. */
extern "C" {
double _Complex csqrt(double _Complex z);
double _Complex cpow(double _Complex z, double _Complex w);
double _Complex cexp(double _Complex z);
double _Complex clog(double _Complex z);
double _Complex csin(double _Complex z);
double _Complex ccos(double _Complex z);
double _Complex ctan(double _Complex z);
double _Complex casin(double _Complex z);
double _Complex cacos(double _Complex z);
double _Complex catan(double _Complex z);
double _Complex csinh(double _Complex z);
double _Complex ccosh(double _Complex z);
double _Complex ctanh(double _Complex z);
double _Complex casinh(double _Complex z);
double _Complex cacosh(double _Complex z);
double _Complex catanh(double _Complex z);
}

static inline double _Complex to_c99(const zv_complex &z) {
  double _Complex c;
  __real__ c = z.real();
  __imag__ c = z.imag();
  return c;
}

static inline zv_complex from_c99(double _Complex c) { return zv_complex(__real__ c, __imag__ c); }

template <double _Complex (*F)(double _Complex)> static zv_complex c99(const zv_complex &z) { return from_c99(F(to_c99(z))); }

static zv_complex c99_pow(const zv_complex &z, const zv_complex &w) { return from_c99(cpow(to_c99(z), to_c99(w))); }

/* ---- abs, magnitude, angle, complex, bignum ---- */

zv_pointer abs_p_p(zv_scheme *sc, zv_pointer x) {
  switch (type(x)) {
  case T_INTEGER: {
    zv_int v = integer(x);
    if (v >= 0) return x;
    if (v == ZV_INT_MIN)
      return simple_out_of_range_error_prepackaged(sc, name_of(sc->abs_symbol), set_plist_1(sc, x),
                                                   result_is_too_large_string);
    return zv_make_integer(sc, -v);
  }
  case T_RATIO: {
    zv_int p = numerator(x);
    if (p > 0) return x;
    if (p == ZV_INT_MIN) return make_ratio(sc, ZV_INT_MAX, denominator(x));
    return make_simple_ratio(sc, -p, denominator(x));
  }
  case T_REAL: {
    zv_double d = real(x);
    if (isnan(d)) return real_NaN;
    return signbit(d) ? zv_make_real(sc, -d) : x;
  }
  default:
    return method_or_bust_p(sc, x, sc->abs_symbol, T_REAL);
  }
}

/* The most negative integer has no 64-bit absolute value: it saturates. */
zv_int abs_i_i(zv_int i) { return (i >= 0) ? i : ((i == ZV_INT_MIN) ? ZV_INT_MAX : -i); }

zv_double abs_d_d(zv_double d) { return fabs(d); }

zv_pointer g_abs(zv_scheme *sc, zv_pointer args) { return abs_p_p(sc, car(args)); }

zv_pointer magnitude_p_p(zv_scheme *sc, zv_pointer x) {
  switch (type(x)) {
  case T_INTEGER: {
    zv_int v = integer(x);
    if (v == ZV_INT_MIN) return mostfix;
    return (v >= 0) ? x : zv_make_integer(sc, -v);
  }
  case T_RATIO:
  case T_REAL:
    return abs_p_p(sc, x);
  case T_COMPLEX: {
    zv_double re = real_part(x), im = imag_part(x), h;
    if (im == 0.0)
      h = fabs(re);
    else if (re == 0.0)
      h = fabs(im);
    else if (im == re) {
      /* one unit in the last place below the double nearest sqrt(2) */
      static const uint64_t root2_bits = 0x3FF6A09E667F3BCCULL;
      zv_double root2;
      memcpy(&root2, &root2_bits, 8);
      h = fabs(im) * root2;
    } else if (isnan(re) || isnan(im))
      h = NAN;
    else {
      /* the plain sum of squares while it neither overflows nor underflows */
      zv_double ii = im * im, rr = re * re;
      if (is_clean_product(ii, im, im) && is_clean_product(rr, re, re) && isfinite(ii + rr))
        h = sqrt(ii + rr);
      else
        h = hypot(re, im);
    }
    return zv_make_real(sc, h);
  }
  default:
    return method_or_bust_with_type_one_arg_p(sc, x, sc->magnitude_symbol, a_number_string);
  }
}

zv_pointer g_magnitude(zv_scheme *sc, zv_pointer args) { return magnitude_p_p(sc, car(args)); }

zv_pointer g_angle(zv_scheme *sc, zv_pointer args) {
  zv_pointer x = car(args);
  switch (type(x)) {
  case T_INTEGER: return (integer(x) < 0) ? real_pi : int_zero;
  case T_RATIO: return (numerator(x) < 0) ? real_pi : int_zero;
  case T_REAL:
    if (isnan(real(x))) return x;
    return (real(x) < 0.0) ? real_pi : real_zero;
  case T_COMPLEX: return zv_make_real(sc, atan2(imag_part(x), real_part(x)));
  default: return method_or_bust_with_type_one_arg_p(sc, x, sc->angle_symbol, a_number_string);
  }
}

zv_pointer g_complex(zv_scheme *sc, zv_pointer args) {
  zv_pointer x = car(args), y = car(cdr(args));
  switch (type(y)) {
  case T_INTEGER:
    if (!is_small_real(x)) return method_or_bust(sc, x, sc->complex_symbol, args, T_REAL, 1);
    if (integer(y) == 0) return x;
    return zv_make_complex(sc, zv_real(x), (zv_double)integer(y));
  case T_REAL:
    if (!is_small_real(x)) return method_or_bust(sc, x, sc->complex_symbol, args, T_REAL, 1);
    if (real(y) == 0.0) return x;
    return zv_make_complex(sc, zv_real(x), real(y));
  case T_RATIO:
    if (!is_small_real(x)) return method_or_bust(sc, x, sc->complex_symbol, args, T_REAL, 1);
    return zv_make_complex(sc, zv_real(x), rational_to_double(y));
  default:
    return method_or_bust(sc, is_let(x) ? x : y, sc->complex_symbol, args, T_REAL, 2);
  }
}

zv_pointer complex_p_ii(zv_scheme *sc, zv_int x, zv_int y) {
  if (y == 0) return zv_make_integer(sc, x);
  return make_complex_not_0i(sc, (zv_double)x, (zv_double)y);
}

zv_pointer complex_p_dd(zv_scheme *sc, zv_double x, zv_double y) {
  if (y == 0.0) return zv_make_real(sc, x);
  return make_complex_not_0i(sc, x, y);
}

static zv_pointer bignum_error(zv_scheme *sc, const char *msg, zv_pointer arg) {
  return zv_error(sc, make_symbol(sc, "bignum-error"), set_elist_2(sc, wrap_string(sc, msg, (zv_int)strlen(msg)), arg));
}

zv_pointer g_bignum(zv_scheme *sc, zv_pointer args) {
  zv_pointer p = car(args);
  if (is_number(p)) {
    if (!is_null(cdr(args))) return bignum_error(sc, "bignum of a number takes only one argument: ~S", args);
    return p;
  }
  zv_pointer n = g_string_to_number_1(sc, args, sc->bignum_symbol);
  if (n == sc->F) return bignum_error(sc, "bignum string argument does not represent a number: ~S", p);
  return n;
}

/* ---- exp and log ---- */

zv_double exp_d_d(zv_double x) { return exp(x); }

zv_pointer exp_p_p(zv_scheme *sc, zv_pointer z) {
  switch (type(z)) {
  case T_INTEGER: return (integer(z) == 0) ? int_one : zv_make_real(sc, exp((zv_double)integer(z)));
  case T_RATIO: return zv_make_real(sc, exp(rational_to_double(z)));
  case T_REAL: return zv_make_real(sc, exp(real(z)));
  case T_COMPLEX: return c_complex_to_zv(sc, c99<cexp>(zv_to_c_complex(z)));
  default: return method_or_bust_with_type_one_arg_p(sc, z, sc->exp_symbol, a_number_string);
  }
}

zv_pointer g_exp(zv_scheme *sc, zv_pointer args) { return exp_p_p(sc, car(args)); }

static const zv_double LOG_2_RECIPROCAL = 1.4426950408889634;
static const zv_double PI = 3.141592653589793;

static bool is_positive_real(zv_scheme *sc, zv_pointer p) { return is_small_real(p) && is_positive(sc, p); }

zv_pointer g_log(zv_scheme *sc, zv_pointer args) {
  zv_pointer x = car(args);
  if (!is_number(x)) return method_or_bust_with_type(sc, x, sc->log_symbol, args, a_number_string, 1);
  if (is_null(cdr(args))) {
    if (is_small_real(x)) {
      if (is_positive(sc, x)) return zv_make_real(sc, log(zv_real(x)));
      return make_complex_not_0i(sc, log(-zv_real(x)), PI);
    }
    return c_complex_to_zv(sc, c99<clog>(zv_to_c_complex(x)));
  }
  zv_pointer y = car(cdr(args));
  if (!is_number(y)) return method_or_bust_with_type(sc, y, sc->log_symbol, args, a_number_string, 2);

  if (is_integer(y) && integer(y) == 2) {
    if (is_integer(x) && integer(x) > 0) {
      zv_int ix = integer(x);
      zv_double f = log2((zv_double)ix);
      if ((ix & (ix - 1)) == 0) return zv_make_integer(sc, (zv_int)floor(f + 0.5));
      return zv_make_real(sc, f);
    }
    if (is_positive_real(sc, x)) return zv_make_real(sc, log(zv_real(x)) * LOG_2_RECIPROCAL);
    zv_complex l = c99<clog>(zv_to_c_complex(x));
    return zv_make_complex(sc, l.real() * LOG_2_RECIPROCAL, l.imag() * LOG_2_RECIPROCAL);
  }
  if (is_integer(x) && is_integer(y) && integer(x) == 1 && integer(y) == 1) return int_zero;
  if ((is_integer(y) && integer(y) == 0) || (is_t_real(y) && real(y) == 0.0)) {
    if (is_integer(y) && is_integer(x) && integer(x) == 1) return y;
    static const char descr[] = "can't be zero";
    return out_of_range_error_prepackaged(sc, name_of(sc->log_symbol), int_two, y,
                                          wrap_string(sc, descr, sizeof(descr) - 1));
  }
  if (is_t_real(x) && isnan(real(x))) return real_NaN;
  if (is_one(y)) return is_one(x) ? real_zero : real_infinity;
  if (is_positive_real(sc, x) && is_positive_real(sc, y)) {
    if (is_rational(x) && is_rational(y)) {
      zv_double r = log(zv_real(x)) / log(zv_real(y));
      if (r > -9223372036854775808.0 && r < 9223372036854775808.0 && r == trunc(r))
        return zv_make_integer(sc, (zv_int)r);
      if (fabs(r) < 1.0e12) {
        zv_int n = 0, d = 1;
        c_rationalize(r, sc->default_rationalize_error, &n, &d);
        if (d > 0 && n > -100 && n < 100 && d < 100) return make_simple_ratio(sc, n, d);
      }
      return zv_make_real(sc, r);
    }
    return zv_make_real(sc, log(zv_real(x)) / log(zv_real(y)));
  }
  if (is_t_complex(y) && (isnan(real_part(y)) || isnan(imag_part(y)))) return real_NaN;
  return c_complex_to_zv(sc, c99<clog>(zv_to_c_complex(x)) / c99<clog>(zv_to_c_complex(y)));
}

/* ---- trigonometric and hyperbolic functions ---- */

/* The shape every member shares: an exact special point, the real function
 * on integers, ratios and reals, the complex one on complex numbers. */
template <zv_double (*RF)(zv_double), zv_complex (*CF)(const zv_complex &)>
static zv_pointer trig_p_p(zv_scheme *sc, zv_pointer z, zv_pointer sym, zv_int special, zv_pointer special_value) {
  switch (type(z)) {
  case T_INTEGER:
    if (integer(z) == special) return special_value;
    return zv_make_real(sc, RF((zv_double)integer(z)));
  case T_RATIO: return zv_make_real(sc, RF(rational_to_double(z)));
  case T_REAL: return zv_make_real(sc, RF(real(z)));
  case T_COMPLEX: return c_complex_to_zv(sc, CF(zv_to_c_complex(z)));
  default: return method_or_bust_with_type_one_arg_p(sc, z, sym, a_number_string);
  }
}

static zv_double r_sin(zv_double x) { return sin(x); }
static zv_double r_cos(zv_double x) { return cos(x); }
static zv_double r_tan(zv_double x) { return tan(x); }
static zv_double r_atan(zv_double x) { return atan(x); }
static zv_double r_sinh(zv_double x) { return sinh(x); }
static zv_double r_cosh(zv_double x) { return cosh(x); }
static zv_double r_asinh(zv_double x) { return asinh(x); }
static zv_complex c_sin(const zv_complex &z) { return c99<csin>(z); }
static zv_complex c_cos(const zv_complex &z) { return c99<ccos>(z); }
static zv_complex c_tan(const zv_complex &z) { return c99<ctan>(z); }
static zv_complex c_atan(const zv_complex &z) { return c99<catan>(z); }
static zv_complex c_sinh(const zv_complex &z) { return c99<csinh>(z); }
static zv_complex c_cosh(const zv_complex &z) { return c99<ccosh>(z); }
static zv_complex c_asinh(const zv_complex &z) { return c99<casinh>(z); }

zv_pointer sin_p_p(zv_scheme *sc, zv_pointer z) { return trig_p_p<r_sin, c_sin>(sc, z, sc->sin_symbol, 0, int_zero); }
zv_pointer cos_p_p(zv_scheme *sc, zv_pointer z) { return trig_p_p<r_cos, c_cos>(sc, z, sc->cos_symbol, 0, int_one); }
zv_pointer sinh_p_p(zv_scheme *sc, zv_pointer z) { return trig_p_p<r_sinh, c_sinh>(sc, z, sc->sinh_symbol, 0, int_zero); }
zv_pointer cosh_p_p(zv_scheme *sc, zv_pointer z) { return trig_p_p<r_cosh, c_cosh>(sc, z, sc->cosh_symbol, 0, int_one); }

zv_pointer sin_p_d(zv_scheme *sc, zv_double x) { return zv_make_real(sc, sin(x)); }
zv_pointer cos_p_d(zv_scheme *sc, zv_double x) { return zv_make_real(sc, cos(x)); }
zv_double sin_d_d(zv_double x) { return sin(x); }
zv_double cos_d_d(zv_double x) { return cos(x); }
zv_double tan_d_d(zv_double x) { return tan(x); }
zv_double sinh_d_d(zv_double x) { return sinh(x); }
zv_double cosh_d_d(zv_double x) { return cosh(x); }
zv_double tanh_d_d(zv_double x) { return tanh(x); }
zv_double atan_d_dd(zv_double y, zv_double x) { return atan2(y, x); }

zv_pointer tan_p_p(zv_scheme *sc, zv_pointer z) {
  if (is_t_complex(z)) {
    if (imag_part(z) > 350.0) return make_complex_not_0i(sc, 0.0, 1.0);
    if (imag_part(z) < -350.0) return make_complex_not_0i(sc, 0.0, -1.0);
    return c_complex_to_zv(sc, c_tan(zv_to_c_complex(z)));
  }
  return trig_p_p<r_tan, c_tan>(sc, z, sc->tan_symbol, 0, int_zero);
}

static const zv_double HALF_PI = 1.5707963267948966;

/* |x| and the complex w = |x| (1 + sqrt(1 + 1/|x|) csqrt(1 - 1/|x|)) of the
 * arcsine and arccosine beyond [-1, 1]; returns clog(w). */
static zv_complex log_of_w(zv_double x) {
  zv_double ax = fabs(x), r = 1.0 / ax;
  zv_complex w = ax * (1.0 + sqrt(1.0 + r) * c99<csqrt>(zv_complex(1.0 - r, 0.0)));
  return c99<clog>(w);
}

zv_pointer c_asin(zv_scheme *sc, zv_double x) {
  if (fabs(x) <= 1.0) return zv_make_real(sc, asin(x));
  zv_complex l = log_of_w(x);
  zv_complex r(HALF_PI + l.imag(), -l.real());
  return c_complex_to_zv(sc, (x < 0.0) ? -r : r);
}

zv_pointer c_acos(zv_scheme *sc, zv_double x) {
  if (fabs(x) <= 1.0) return zv_make_real(sc, acos(x));
  zv_complex il = zv_complex(0.0, 1.0) * log_of_w(x);
  if (x > 0.0) return c_complex_to_zv(sc, il);
  return c_complex_to_zv(sc, PI - il);
}

/* asin and acos of complex numbers with a part beyond 1e7, where the
 * library's casin and cacos lose accuracy. */
static zv_pointer big_asin(zv_scheme *sc, zv_complex z) {
  zv_complex s1 = c99<csqrt>(1.0 - z), s2 = c99<csqrt>(1.0 + z);
  return zv_make_complex(sc, atan(z.real() / (s1 * s2).real()), asinh((s2 * std::conj(s1)).imag()));
}

static zv_pointer big_acos(zv_scheme *sc, zv_complex z) {
  zv_complex s1 = c99<csqrt>(1.0 - z), s2 = c99<csqrt>(1.0 + z);
  zv_double im = asinh((s1 * std::conj(s2)).imag());
  if (s2.real() == 0.0) return zv_make_complex(sc, HALF_PI, im);
  return zv_make_complex(sc, 2.0 * atan(s1.real() / s2.real()), im);
}

static bool has_big_part(zv_pointer z) { return fabs(real_part(z)) > 1.0e7 || fabs(imag_part(z)) > 1.0e7; }

zv_pointer asin_p_p(zv_scheme *sc, zv_pointer z) {
  switch (type(z)) {
  case T_INTEGER:
    if (integer(z) == 0) return int_zero;
    return c_asin(sc, (zv_double)integer(z));
  case T_RATIO: return c_asin(sc, rational_to_double(z));
  case T_REAL: return c_asin(sc, real(z));
  case T_COMPLEX:
    if (has_big_part(z)) return big_asin(sc, zv_to_c_complex(z));
    return c_complex_to_zv(sc, c99<casin>(zv_to_c_complex(z)));
  default: return method_or_bust_with_type_one_arg_p(sc, z, sc->asin_symbol, a_number_string);
  }
}

zv_pointer acos_p_p(zv_scheme *sc, zv_pointer z) {
  switch (type(z)) {
  case T_INTEGER:
    if (integer(z) == 1) return int_zero;
    return c_acos(sc, (zv_double)integer(z));
  case T_RATIO: return c_acos(sc, rational_to_double(z));
  case T_REAL: return c_acos(sc, real(z));
  case T_COMPLEX:
    if (has_big_part(z)) return big_acos(sc, zv_to_c_complex(z));
    return c_complex_to_zv(sc, c99<cacos>(zv_to_c_complex(z)));
  default: return method_or_bust_with_type_one_arg_p(sc, z, sc->acos_symbol, a_number_string);
  }
}

zv_pointer g_sin(zv_scheme *sc, zv_pointer args) { return sin_p_p(sc, car(args)); }
zv_pointer g_cos(zv_scheme *sc, zv_pointer args) { return cos_p_p(sc, car(args)); }
zv_pointer g_tan(zv_scheme *sc, zv_pointer args) { return tan_p_p(sc, car(args)); }
zv_pointer g_asin(zv_scheme *sc, zv_pointer args) { return asin_p_p(sc, car(args)); }
zv_pointer g_acos(zv_scheme *sc, zv_pointer args) { return acos_p_p(sc, car(args)); }
zv_pointer g_sinh(zv_scheme *sc, zv_pointer args) { return sinh_p_p(sc, car(args)); }
zv_pointer g_cosh(zv_scheme *sc, zv_pointer args) { return cosh_p_p(sc, car(args)); }

zv_pointer g_atan(zv_scheme *sc, zv_pointer args) {
  zv_pointer y = car(args);
  if (is_null(cdr(args))) return trig_p_p<r_atan, c_atan>(sc, y, sc->atan_symbol, 0, int_zero);
  zv_pointer x = car(cdr(args));
  if (!is_small_real(y)) return method_or_bust(sc, y, sc->atan_symbol, args, T_REAL, 1);
  if (!is_small_real(x)) return method_or_bust(sc, x, sc->atan_symbol, args, T_REAL, 2);
  return zv_make_real(sc, atan2(zv_real(y), zv_real(x)));
}

zv_pointer g_tanh(zv_scheme *sc, zv_pointer args) {
  zv_pointer z = car(args);
  switch (type(z)) {
  case T_INTEGER:
    if (integer(z) == 0) return int_zero;
    return zv_make_real(sc, tanh((zv_double)integer(z)));
  case T_RATIO: return zv_make_real(sc, tanh(rational_to_double(z)));
  case T_REAL: return zv_make_real(sc, tanh(real(z)));
  case T_COMPLEX:
    if (real_part(z) > 350.0) return real_one;
    if (real_part(z) < -350.0) return zv_make_real(sc, -1.0);
    return c_complex_to_zv(sc, c99<ctanh>(zv_to_c_complex(z)));
  default: return method_or_bust_with_type_one_arg_p(sc, z, sc->tanh_symbol, a_number_string);
  }
}

zv_pointer g_asinh(zv_scheme *sc, zv_pointer args) {
  return trig_p_p<r_asinh, c_asinh>(sc, car(args), sc->asinh_symbol, 0, int_zero);
}

zv_pointer g_acosh(zv_scheme *sc, zv_pointer args) {
  zv_pointer z = car(args);
  zv_double x;
  switch (type(z)) {
  case T_INTEGER:
    if (integer(z) == 1) return int_zero;
    x = (zv_double)integer(z);
    break;
  case T_RATIO: x = rational_to_double(z); break;
  case T_REAL: x = real(z); break;
  case T_COMPLEX: return c_complex_to_zv(sc, c99<cacosh>(zv_to_c_complex(z)));
  default: return method_or_bust_with_type_one_arg_p(sc, z, sc->acosh_symbol, a_number_string);
  }
  if (x >= 1.0) return zv_make_real(sc, acosh(x));
  return c_complex_to_zv(sc, c99<cacosh>(zv_complex(x, 0.0)));
}

zv_pointer g_atanh(zv_scheme *sc, zv_pointer args) {
  zv_pointer z = car(args);
  zv_double x;
  switch (type(z)) {
  case T_INTEGER:
    if (integer(z) == 0) return int_zero;
    x = (zv_double)integer(z);
    break;
  case T_RATIO: x = rational_to_double(z); break;
  case T_REAL: x = real(z); break;
  case T_COMPLEX: return c_complex_to_zv(sc, c99<catanh>(zv_to_c_complex(z)));
  default: return method_or_bust_with_type_one_arg_p(sc, z, sc->atanh_symbol, a_number_string);
  }
  if (fabs(x) < 1.0) return zv_make_real(sc, atanh(x));
  return c_complex_to_zv(sc, c99<catanh>(zv_complex(x, 0.0)));
}

/* ---- sqrt and expt ---- */

const zv_int nth_roots[63] = {
  ZV_INT_MAX, ZV_INT_MAX, 3037000499, 2097151, 55108, 6208, 1448, 511, 234, 127, 78, 52, 38, 28, 22, 18,
  15, 13, 11, 9, 8, 7, 7, 6, 6, 5, 5, 5, 4, 4, 4, 4, 3, 3, 3, 3, 3, 3, 3, 3, 2, 2,
  2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2};

bool int_pow_ok(zv_int x, zv_int n) {
  if (n < 0 || n > 62 || x == ZV_INT_MIN) return false;
  return ((x < 0) ? -x : x) <= nth_roots[n];
}

zv_int int_to_int(zv_int x, zv_int n) {
  zv_int result = 1, pw = x;
  while (n > 0) {
    if (n & 1) {
      zv_int r;
      if (__builtin_mul_overflow(result, pw, &r)) return result; /* outside the int_pow_ok guarantee */
      result = r;
    }
    n >>= 1;
    if (n == 0 || __builtin_mul_overflow(pw, pw, &pw)) break;
  }
  return result;
}

/* x^n for n >= 1 when it fits in 64 bits, into *r. Beyond int_pow_ok this
 * is only -2^63, the power of a negative power of two whose magnitude, to an
 * odd n, reaches exactly 2^63 ((expt -2 63), (expt -8 21)). */
static bool int_pow_fits(zv_int x, zv_int n, zv_int *r) {
  if (int_pow_ok(x, n)) {
    *r = int_to_int(x, n);
    return true;
  }
  if (x >= 0 || x == ZV_INT_MIN || !(n & 1) || n > 63) return false;
  uint64_t m = (uint64_t)0 - (uint64_t)x;
  if ((m & (m - 1)) != 0 || __builtin_ctzll(m) * n != 63) return false;
  *r = ZV_INT_MIN;
  return true;
}

/* The exact square root of v >= 0 when v is a perfect square, else -1. */
static zv_int exact_root(zv_int v) {
  zv_int r = (zv_int)sqrt((zv_double)v), sq;
  if (!__builtin_mul_overflow(r, r, &sq) && sq == v) return r;
  return -1;
}

zv_pointer sqrt_p_p(zv_scheme *sc, zv_pointer z) {
  switch (type(z)) {
  case T_INTEGER: {
    zv_int x = integer(z);
    if (x < 0) return zv_make_complex(sc, 0.0, sqrt(-(zv_double)x));
    zv_int r = exact_root(x);
    if (r >= 0) return zv_make_integer(sc, r);
    return zv_make_real(sc, sqrt((zv_double)x));
  }
  case T_RATIO: {
    zv_int p = numerator(z), q = denominator(z);
    if (p < 0) return zv_make_complex(sc, 0.0, sqrt((-(zv_double)p) / (zv_double)q));
    zv_int rp = exact_root(p);
    if (rp >= 0) {
      zv_int rq = exact_root(q);
      if (rq >= 0) return make_ratio(sc, rp, rq);
    }
    return zv_make_real(sc, sqrt((zv_double)p / (zv_double)q));
  }
  case T_REAL: {
    zv_double x = real(z);
    if (isnan(x)) return real_NaN;
    if (x >= 0.0) return zv_make_real(sc, sqrt(x));
    return make_complex_not_0i(sc, 0.0, sqrt(-x));
  }
  case T_COMPLEX:
    return c_complex_to_zv(sc, c99<csqrt>(zv_to_c_complex(z)));
  default:
    return method_or_bust_with_type_one_arg_p(sc, z, sc->sqrt_symbol, a_number_string);
  }
}

zv_pointer g_sqrt(zv_scheme *sc, zv_pointer args) { return sqrt_p_p(sc, car(args)); }

/* The cube root of x, rounded to nearest. The C library's cbrt may be one
 * unit in the last place off (27 gives 3.0000000000000004), so its result r
 * gets one Newton step whose residual r^3 - x is formed exactly enough with
 * fused multiply-adds. x is first scaled by 2^(-3k) to between 1/4 and 8, so
 * that no step can overflow or underflow; the root is scaled back by 2^k. */
static zv_double cube_root(zv_double x) {
  if (x == 0.0 || !isfinite(x)) return cbrt(x);
  int k = ilogb(x) / 3;
  x = ldexp(x, -3 * k);
  zv_double r = cbrt(x);
  zv_double r2 = r * r, e2 = fma(r, r, -r2);  /* r^2 = r2 + e2 exactly */
  zv_double r3 = r2 * r, e3 = fma(r2, r, -r3); /* r2 * r = r3 + e3 exactly */
  zv_double residual = ((r3 - x) + e3) + e2 * r;
  return ldexp(r - residual / (3.0 * r2), k);
}

static bool is_exact_or_real_zero(zv_pointer p) {
  return (is_integer(p) && integer(p) == 0) || (is_t_real(p) && real(p) == 0.0);
}

zv_pointer expt_p_pp(zv_scheme *sc, zv_pointer n, zv_pointer pw) {
  if (!is_number(n)) return method_or_bust_with_type_pp(sc, n, sc->expt_symbol, n, pw, a_number_string, 1);
  if (!is_number(pw)) return method_or_bust_with_type_pp(sc, pw, sc->expt_symbol, n, pw, a_number_string, 2);

  if (is_exact_or_real_zero(n)) {
    if (is_exact_or_real_zero(pw)) return (is_integer(n) && is_integer(pw)) ? int_one : real_zero;
    if (is_small_real(pw)) {
      if (is_negative(sc, pw)) return division_by_zero_error(sc, sc->expt_symbol, set_plist_2(sc, n, pw));
      if (is_t_real(pw) && isnan(real(pw))) return pw;
    } else {
      if (real_part(pw) < 0.0) return division_by_zero_error(sc, sc->expt_symbol, set_plist_2(sc, n, pw));
      if (isnan(real_part(pw)) || isnan(imag_part(pw))) return real_NaN;
    }
    return (is_integer(n) && is_integer(pw)) ? int_zero : real_zero;
  }

  if (is_integer(pw)) {
    zv_int y = integer(pw);
    if (y == 0) {
      if (is_rational(n)) return int_one;
      if (isnan(zv_real_part(n)) || isnan(zv_imag_part(n))) return n;
      return real_one;
    }
    if (y == 1) return n;
    zv_int ay = (y == ZV_INT_MIN) ? ZV_INT_MAX : ((y < 0) ? -y : y);
    switch (type(n)) {
    case T_INTEGER: {
      zv_int x = integer(n);
      if (x == 1) return n;
      if (x == -1) {
        if (y == ZV_INT_MIN) return int_one;
        return (y & 1) ? n : int_one;
      }
      if (y == ZV_INT_MIN) return int_zero;
      if (x == ZV_INT_MIN) return zv_make_real(sc, pow(-9223372036854775808.0, (zv_double)y));
      if (int_pow_ok(x, ay)) {
        if (y > 0) return zv_make_integer(sc, int_to_int(x, y));
        return make_ratio(sc, 1, int_to_int(x, ay));
      }
      zv_int r;
      if (y > 0 && int_pow_fits(x, y, &r)) return zv_make_integer(sc, r);
      break;
    }
    case T_RATIO: {
      zv_int p = numerator(n), q = denominator(n);
      if (y == ZV_INT_MIN) {
        uint64_t ap = (p < 0) ? (uint64_t)0 - (uint64_t)p : (uint64_t)p;
        return (ap > (uint64_t)q) ? int_zero : real_infinity;
      }
      if (int_pow_ok(p, ay) && int_pow_ok(q, ay)) {
        if (y > 0) return make_ratio(sc, int_to_int(p, y), int_to_int(q, y));
        return make_ratio_with_div_check(sc, sc->expt_symbol, int_to_int(q, ay), int_to_int(p, ay));
      }
      /* a numerator of -2^63: (expt -2/3 63), or (expt -1/2 -63) whose
       * numerator is -(2^63) over the denominator (-p)^63 */
      zv_int r;
      if (y > 0 && int_pow_ok(q, y) && int_pow_fits(p, y, &r)) return make_ratio(sc, r, int_to_int(q, y));
      if (y < 0 && p < 0 && int_pow_fits(-q, ay, &r)) {
        if (p == -1) return zv_make_integer(sc, r);
        if (int_pow_ok(p, ay)) return make_ratio(sc, r, int_to_int(-p, ay));
      }
      break;
    }
    case T_REAL:
      if (real(n) == -1.0) {
        if (y == ZV_INT_MIN) return real_one;
        return (y & 1) ? n : real_one;
      }
      break;
    case T_COMPLEX: {
      zv_double im = imag_part(n);
      if (real_part(n) == 0.0 && (im == 1.0 || im == -1.0)) {
        int m = (y == ZV_INT_MIN) ? 0 : (int)(ay % 4);
        bool same = (im > 0.0) == (y > 0);
        switch (m) {
        case 0: return real_one;
        case 1: return make_complex_not_0i(sc, 0.0, same ? 1.0 : -1.0);
        case 2: return zv_make_real(sc, -1.0);
        default: return make_complex_not_0i(sc, 0.0, same ? -1.0 : 1.0);
        }
      }
      break;
    }
    default:
      break;
    }
  } else if (is_t_real(pw) && real(pw) == 1.0) {
    if (is_rational(n)) return zv_make_real(sc, zv_real(n));
    return n;
  }

  if (is_small_real(n) && is_small_real(pw)) {
    if (is_t_ratio(pw) && numerator(pw) == 1) {
      if (denominator(pw) == 2) return sqrt_p_p(sc, n);
      if (denominator(pw) == 3) return zv_make_real(sc, cube_root(zv_real(n)));
    }
    zv_double x = zv_real(n), y = zv_real(pw);
    if (isnan(x)) return n;
    if (isnan(y)) return pw;
    if (y == 0.0) return real_one;
    if (x > 0.0) return zv_make_real(sc, pow(x, y));
    /* A negative base to an integer power is real: the sign comes from the
     * exponent's parity, which a double above 2^53 cannot hold. */
    if (is_integer(pw)) {
      zv_double r = pow(-x, y);
      return zv_make_real(sc, (integer(pw) & 1) ? -r : r);
    }
    if (is_t_real(pw) && isfinite(y) && y == trunc(y)) return zv_make_real(sc, pow(x, y));
  }
  return c_complex_to_zv(sc, c99_pow(zv_to_c_complex(n), zv_to_c_complex(pw)));
}

zv_pointer g_expt(zv_scheme *sc, zv_pointer args) { return expt_p_pp(sc, car(args), car(cdr(args))); }

/* ---- gcd and lcm ---- */

/* The running result n/d as a number (d <= 1: the integer n). */
static zv_pointer partial_result(zv_scheme *sc, zv_int n, zv_int d) {
  return (d <= 1) ? zv_make_integer(sc, n) : make_ratio(sc, n, d);
}

static zv_pointer gcd_lcm_range_error(zv_scheme *sc, zv_pointer sym, zv_pointer args, zv_pointer descr) {
  return simple_out_of_range_error_prepackaged(sc, name_of(sym), args, descr);
}

static zv_pointer gcd_lcm_type_error(zv_scheme *sc, zv_pointer sym, zv_pointer p, zv_pointer args) {
  return wrong_type_arg_error_prepackaged(sc, name_of(sym), zv_make_integer(sc, position_of(p, args)), car(p),
                                          sc->unused, a_rational_string);
}

/* A non-number met while folding: its method gets (partial-result x rest...). */
static zv_pointer gcd_lcm_method(zv_scheme *sc, zv_pointer sym, zv_pointer p, zv_pointer args, zv_int n, zv_int d) {
  zv_pointer partial = partial_result(sc, n, d);
  return method_or_bust_with_type(sc, car(p), sym, cons(sc, partial, p), a_rational_string, position_of(p, args));
}

zv_pointer g_gcd(zv_scheme *sc, zv_pointer args) {
  if (is_null(args)) return int_zero;
  if (is_null(cdr(args))) {
    zv_pointer x = car(args);
    if (!is_rational(x)) return method_or_bust_with_type(sc, x, sc->gcd_symbol, args, a_rational_string, 1);
    return abs_p_p(sc, x);
  }
  zv_int n = 0, d = 1;
  for (zv_pointer p = args; is_pair(p); p = cdr(p)) {
    zv_pointer x = car(p);
    switch (type(x)) {
    case T_INTEGER:
      if (integer(x) == ZV_INT_MIN) return gcd_lcm_range_error(sc, sc->gcd_symbol, args, its_too_large_string);
      n = c_gcd(n, integer(x));
      break;
    case T_RATIO: {
      n = c_gcd(n, numerator(x));
      /* 2^63 (a lone most negative numerator) has no positive 64-bit form */
      if (n == ZV_INT_MIN) return gcd_lcm_range_error(sc, sc->gcd_symbol, args, its_too_large_string);
      zv_int q = denominator(x);
      if (d == 1)
        d = q;
      else if (__builtin_mul_overflow(d / c_gcd(d, q), q, &d))
        return gcd_lcm_range_error(sc, sc->gcd_symbol, args, intermediate_too_large_string);
      break;
    }
    default:
      if (is_number(x)) return gcd_lcm_type_error(sc, sc->gcd_symbol, p, args);
      return gcd_lcm_method(sc, sc->gcd_symbol, p, args, n, d);
    }
  }
  return (d <= 1) ? zv_make_integer(sc, n) : make_simple_ratio(sc, n, d);
}

zv_pointer g_lcm(zv_scheme *sc, zv_pointer args) {
  if (is_null(args)) return int_one;
  if (is_null(cdr(args))) {
    zv_pointer x = car(args);
    if (!is_rational(x)) return method_or_bust_with_type(sc, x, sc->lcm_symbol, args, a_rational_string, 1);
    return abs_p_p(sc, x);
  }
  zv_int n = 1, d = 0;
  for (zv_pointer p = args; is_pair(p); p = cdr(p)) {
    zv_pointer x = car(p);
    switch (type(x)) {
    case T_INTEGER: {
      zv_int v = integer(x);
      if (v == 0) {
        /* the result is 0, but the remaining arguments must still be rational */
        for (zv_pointer q = cdr(p); is_pair(q); q = cdr(q)) {
          zv_pointer y = car(q);
          if (is_rational(y)) continue;
          if (!is_number(y) && sc->has_openlets && has_methods(y) &&
              apply_boolean_method(sc, y, sc->is_rational_symbol) != sc->F)
            continue;
          return gcd_lcm_type_error(sc, sc->lcm_symbol, q, args);
        }
        return int_zero;
      }
      if (v == ZV_INT_MIN) return gcd_lcm_range_error(sc, sc->lcm_symbol, args, its_too_large_string);
      if (v < 0) v = -v;
      if (__builtin_mul_overflow(n / c_gcd(n, v), v, &n))
        return gcd_lcm_range_error(sc, sc->lcm_symbol, args, result_is_too_large_string);
      d = 1;
      break;
    }
    case T_RATIO: {
      zv_int b = numerator(x);
      if (b == ZV_INT_MIN) return gcd_lcm_range_error(sc, sc->lcm_symbol, args, its_too_large_string);
      if (b < 0) b = -b;
      if (__builtin_mul_overflow(n / c_gcd(n, b), b, &n))
        return gcd_lcm_range_error(sc, sc->lcm_symbol, args, intermediate_too_large_string);
      if (d == 0)
        d = (p == args) ? denominator(x) : 1;
      else
        d = c_gcd(d, denominator(x));
      break;
    }
    default:
      if (is_number(x)) return gcd_lcm_type_error(sc, sc->lcm_symbol, p, args);
      return gcd_lcm_method(sc, sc->lcm_symbol, p, args, n, d);
    }
  }
  return (d <= 1) ? zv_make_integer(sc, n) : make_simple_ratio(sc, n, d);
}
