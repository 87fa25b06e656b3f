/* Number cells: the shared constants, constructors and accessors of the host
 * interface, ratio reduction and gcd, rationalize and exactness, the number
 * predicates and accessors, and rounding. */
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

/* ---- process-wide constants ---- */

zv_int zv_int_min;
// Indexed by value: small_ints[n] is the shared cell for n, valid for 0 up to NUM_SMALL_INTS - 1.
// It stays null until init_small_ints runs.
zv_pointer *small_ints;
zv_pointer int_zero, int_one, int_two, int_three;
zv_pointer real_zero, real_one, real_NaN, real_infinity, real_minus_infinity, real_pi;
zv_pointer arity_not_set, max_arity, minus_one, minus_two, complex_NaN;
zv_pointer mostfix, leastfix;

// These static arrays back every shared constant, so the cells' addresses hold for the life of the
// process and no interpreter's heap owns them.
static zv_pointer small_int_table[NUM_SMALL_INTS];
static zv_cell small_int_cells[NUM_SMALL_INTS];
static zv_cell number_constant_cells[11];
static zv_cell extreme_int_cells[2];

// T_UNHEAP is also what set_number_name tests before caching a name, so numbers built with these
// flags keep whatever name start-up gave them.
constexpr uint64_t PERMANENT_NUMBER = T_IMMUTABLE | T_UNHEAP;

// For each radix r the entry is the count of digits that fits zv_int whatever the digits are,
// taken as floor(63 * ln 2 / ln r). The constant is that numerator rounded slightly up, so exact
// cases such as radix 2 (63) and radix 8 (21) don't fall one short; radix 10 gives 18 and radix 16
// gives 15.
void init_int_limits(void) {
  zv_int_min = ZV_INT_MIN;
  zv_int_digits_by_radix[0] = zv_int_digits_by_radix[1] = 0;
  for (int r = 2; r <= 16; r++) zv_int_digits_by_radix[r] = (int32_t)floor(43.668274 / log((double)r));
}

// The name is stored with its length in byte 0, then the characters, then a NUL: "-1" becomes 2,
// '-', '1', 0. Nothing is checked here, so the caller must make sure that len + 2 bytes fit the
// cell's name field.
static void store_number_name(zv_pointer p, const char *text, int32_t len) {
  set_flag(p, T_PRINT_NAME);
  char *name = p->object.number_name.name;
  name[0] = (char)len;
  memcpy(name + 1, text, len);
  name[len + 1] = '\0';
}

/* Start-up only (under the start-up lock): the constants' names are written
 * before any interpreter can read them. */
static void set_name(zv_pointer p, const char *name) { store_number_name(p, name, (int32_t)strlen(name)); }

// Fills the integer table first, because int_zero to int_three below are taken from it. It must
// finish before anything uses the constants, which are null pointers until then.
void init_small_ints(void) {
  small_ints = small_int_table;
  for (zv_int i = 0; i < NUM_SMALL_INTS; i++) {
    zv_pointer p = &small_int_cells[i];
    set_full_type(p, T_INTEGER | PERMANENT_NUMBER);
    set_integer(p, i);
    small_ints[i] = p;
  }
  // Only 0 to 9 get a cached name. The larger small integers stay without one, since
  // set_number_name refuses permanent cells later on.
  for (int i = 0; i < 10; i++) {
    char name[2] = {(char)('0' + i), '\0'};
    set_name(small_ints[i], name);
  }

  // Each constant owns one fixed slot of the array; the slots run from 0 to 10, with complex_NaN
  // in the last. A new constant needs a larger array as well as its own index.
  zv_pointer c = number_constant_cells;
  real_zero = &c[0];
  real_one = &c[1];
  real_NaN = &c[2];
  complex_NaN = &c[10];
  real_infinity = &c[3];
  real_minus_infinity = &c[4];
  real_pi = &c[5];
  arity_not_set = &c[6];
  max_arity = &c[7];
  minus_one = &c[8];
  minus_two = &c[9];
  set_full_type(real_zero, T_REAL | PERMANENT_NUMBER);
  set_real(real_zero, 0.0);
  set_name(real_zero, "0.0");
  set_full_type(real_one, T_REAL | PERMANENT_NUMBER);
  set_real(real_one, 1.0);
  set_name(real_one, "1.0");
  set_full_type(real_NaN, T_REAL | PERMANENT_NUMBER);
  // The NaN is built from its bit pattern, a quiet NaN with the sign bit clear, so its payload and
  // sign don't depend on how a library or compiler produces one. memcpy moves the bits without
  // breaking the aliasing rules.
  uint64_t nan_bits = 0x7ff8000000000000ULL;
  double nan_value;
  memcpy(&nan_value, &nan_bits, 8);
  set_real(real_NaN, nan_value);
  set_name(real_NaN, "+nan.0");
  set_full_type(complex_NaN, T_COMPLEX | PERMANENT_NUMBER);
  set_complex(complex_NaN, nan_value, nan_value);
  set_name(complex_NaN, "+nan.0+nan.0i");
  set_full_type(real_infinity, T_REAL | PERMANENT_NUMBER);
  set_real(real_infinity, INFINITY);
  set_name(real_infinity, "+inf.0");
  set_full_type(real_minus_infinity, T_REAL | PERMANENT_NUMBER);
  set_real(real_minus_infinity, -INFINITY);
  set_name(real_minus_infinity, "-inf.0");
  set_full_type(real_pi, T_REAL | PERMANENT_NUMBER);
  set_real(real_pi, 3.141592653589793);
  // 2^30 here against 2^29 for max_arity, so the "not set" value can't be mistaken for an arity
  // within the maximum. Neither cell gets a print name, and real_pi has none either.
  set_full_type(arity_not_set, T_INTEGER | PERMANENT_NUMBER);
  set_integer(arity_not_set, 1073741824);
  set_full_type(max_arity, T_INTEGER | PERMANENT_NUMBER);
  set_integer(max_arity, 536870912);
  set_full_type(minus_one, T_INTEGER | PERMANENT_NUMBER);
  set_integer(minus_one, -1);
  set_name(minus_one, "-1");
  set_full_type(minus_two, T_INTEGER | PERMANENT_NUMBER);
  set_integer(minus_two, -2);
  set_name(minus_two, "-2");

  // These are aliases, not copies: int_zero and small_ints[0] are the same cell.
  int_zero = small_ints[0];
  int_one = small_ints[1];
  int_two = small_ints[2];
  int_three = small_ints[3];

  // The two ends of the zv_int range, with their decimal text stored up front; the longer one
  // takes 20 characters.
  mostfix = &extreme_int_cells[0];
  leastfix = &extreme_int_cells[1];
  set_full_type(mostfix, T_INTEGER | PERMANENT_NUMBER);
  set_integer(mostfix, ZV_INT_MAX);
  set_name(mostfix, "9223372036854775807");
  set_full_type(leastfix, T_INTEGER | PERMANENT_NUMBER);
  set_integer(leastfix, ZV_INT_MIN);
  set_name(leastfix, "-9223372036854775808");
}

// Takes its cell from calloc instead of an interpreter's heap, which is why no zv_scheme is
// needed. Nothing here frees it, so each call costs a cell for the rest of the process.
zv_pointer make_permanent_integer(zv_int i) {
  zv_pointer p = (zv_pointer)calloc(1, sizeof(zv_cell));
  if (!p) abort(); /* start-up only: a process that cannot get 48 bytes cannot start */
  set_full_type(p, T_INTEGER | PERMANENT_NUMBER);
  set_integer(p, i);
  return p;
}

/* ---- constructors ---- */

zv_pointer zv_make_integer(zv_scheme *sc, zv_int n) { return make_integer(sc, n); }

// Takes a new cell on each call, so changing the value in place can't reach a shared constant. The
// cell carries T_IMMUTABLE as well; T_MUTABLE is the flag that keeps set_number_name from caching
// text that a later change would make stale.
zv_pointer make_mutable_integer(zv_scheme *sc, zv_int n) {
  zv_pointer p = new_cell(sc, T_INTEGER | T_IMMUTABLE | T_MUTABLE);
  set_integer(p, n);
  return p;
}

zv_pointer zv_make_real(zv_scheme *sc, zv_double x) { return make_real(sc, x); }

zv_pointer zv_make_mutable_real(zv_scheme *sc, zv_double x) {
  zv_pointer p = new_cell(sc, T_REAL | T_IMMUTABLE | T_MUTABLE);
  set_real(p, x);
  return p;
}

// The caller must already know that im is not zero; is_zero_b_7p relies on this when it answers
// false for a complex without looking at its parts.
zv_pointer make_complex_not_0i(zv_scheme *sc, zv_double rl, zv_double im) {
  zv_pointer p = new_cell(sc, T_COMPLEX);
  set_complex(p, rl, im);
  return p;
}

// A zero imaginary part, including -0.0, collapses to a real, so 2.0+0.0i becomes 2.0. A NaN
// imaginary part doesn't compare equal to zero and stays complex.
zv_pointer zv_make_complex(zv_scheme *sc, zv_double re, zv_double im) {
  if (im == 0.0) return zv_make_real(sc, re);
  return make_complex_not_0i(sc, re, im);
}

zv_pointer c_complex_to_zv(zv_scheme *sc, zv_complex z) { return zv_make_complex(sc, z.real(), z.imag()); }

// Works for any number through the two part accessors; a cell that is not a number gives 0+0i,
// because both of them answer 0.0 for it.
zv_complex zv_to_c_complex(zv_pointer p) { return zv_complex(zv_real_part(p), zv_imag_part(p)); }

// Stores the pair as given. The callers must pass lowest terms with d > 1, since sign tests,
// rounding and zero tests all depend on that form.
static zv_pointer new_ratio(zv_scheme *sc, zv_int n, zv_int d) {
  zv_pointer p = new_cell(sc, T_RATIO);
  set_fraction(p, n, d);
  return p;
}

// Reduces a/b to canonical form: positive denominator, no common factor, and a plain integer when
// the denominator becomes 1. For 6/-4 the signs move to -6/4, the gcd is 2 and the result is -3/2.
// b must not be zero. Where the most negative integer can't be negated, the answer is a real
// instead.
zv_pointer make_ratio(zv_scheme *sc, zv_int a, zv_int b) {
  // -ZV_INT_MIN does not fit, so b can't be made positive as it stands. With an even a, halving
  // both keeps the value and brings b to -2^62, which can be negated; with an odd a there is no
  // factor of 2 to remove.
  if (b == ZV_INT_MIN) {
    if (a & 1) return zv_make_real(sc, (zv_double)a / (zv_double)b);
    a /= 2;
    b /= 2;
  }
  if (b < 0) {
    if (a == ZV_INT_MIN) return zv_make_real(sc, (zv_double)a / (zv_double)b);
    a = -a;
    b = -b;
  }
  // The absolute value of a would overflow here, so Euclid's loop below is bypassed. Being -2^63,
  // a shares only powers of 2 with b: for b = 12 two halvings give -2^61/3.
  if (a == ZV_INT_MIN) {
    /* 2 is the only prime factor of a */
    while (((a & 1) == 0) && ((b & 1) == 0)) {
      a /= 2;
      b /= 2;
    }
  } else {
    // Euclid's algorithm on |a| and b, leaving the gcd in x. When a is 0 the gcd is b itself, so
    // the pair becomes 0/1 and comes out as integer zero.
    zv_int x = (a < 0) ? -a : a, y = b;
    while (y != 0) {
      zv_int r = x % y;
      x = y;
      y = r;
    }
    if (x != 1) {
      a /= x;
      b /= x;
    }
  }
  if (b == 1) return zv_make_integer(sc, a);
  return new_ratio(sc, a, b);
}

// For a pair already in lowest terms: it fixes the sign and turns a denominator of 1 or -1 into an
// integer, but skips the gcd. Passing 2/4 would store 2/4. The cases where negating would overflow
// go to make_ratio or become a real.
zv_pointer make_simple_ratio(zv_scheme *sc, zv_int num, zv_int den) {
  if (den == ZV_INT_MIN) {
    if (num & 1) return zv_make_real(sc, (zv_double)num / (zv_double)den);
    return make_ratio(sc, num, den);
  }
  if (den == -1) {
    if (num == ZV_INT_MIN) return make_ratio(sc, num, den);
    return zv_make_integer(sc, -num);
  }
  if (den == 1) return zv_make_integer(sc, num);
  if (den < 0) {
    if (num == ZV_INT_MIN) return make_ratio(sc, num, den);
    return new_ratio(sc, -num, -den);
  }
  return new_ratio(sc, num, den);
}

// The checked entry for the host: make_ratio would reach a remainder by zero if b were 0, so that
// case is turned into an error beforehand, inside guard_entry.
zv_pointer zv_make_ratio(zv_scheme *sc, zv_int a, zv_int b) {
  if (b == 0)
    return guard_entry(sc, [=] {
      static const char name[] = "make-ratio";
      return division_by_zero_error(sc, wrap_string(sc, name, sizeof(name) - 1),
                                    set_plist_2(sc, wrap_integer(sc, a), int_zero));
    });
  return make_ratio(sc, a, b);
}

// The same test as zv_make_ratio, but without guard_entry and with the caller's own name in the
// message.
zv_pointer make_ratio_with_div_check(zv_scheme *sc, zv_pointer caller, zv_int a, zv_int b) {
  if (b == 0) return division_by_zero_error(sc, caller, set_plist_2(sc, wrap_integer(sc, a), int_zero));
  return make_ratio(sc, a, b);
}

// The caller appears twice in the argument list because the format prints it as a prefix and again
// as the head of the rebuilt call: make-ratio with args (1 0) reads "make-ratio: division by zero,
// (make-ratio 1 0)".
zv_pointer division_by_zero_error(zv_scheme *sc, zv_pointer caller, zv_pointer args) {
  static const char ctrl[] = "~A: division by zero, (~A ~{~S~^ ~})";
  return zv_error(sc, sc->division_by_zero_symbol,
                  set_elist_4(sc, wrap_string(sc, ctrl, sizeof(ctrl) - 1), caller, caller, args));
}

// Prefers the interpreter's ready-made string for the type and wraps the C text from the static
// table only when that slot is null.
zv_pointer number_type_description(zv_scheme *sc, uint8_t typ) {
  zv_pointer name = sc->prepackaged_type_names[typ];
  if (name) return name;
  const char *text = type_names_with_article[typ];
  return wrap_string(sc, text, (zv_int)strlen(text));
}

/* ---- conversions and host accessors ---- */

zv_double zv_real_part(zv_pointer p) {
  switch (type(p)) {
  case T_INTEGER: return (zv_double)integer(p);
  case T_RATIO: return rational_to_double(p);
  case T_REAL: return real(p);
  case T_COMPLEX: return real_part(p);
  default: return 0.0;
  }
}

zv_double zv_imag_part(zv_pointer p) { return is_t_complex(p) ? imag_part(p) : 0.0; }

/* The conversions' wrong-type-arg, kept off their path: on an error, zero. */
template <typename R>
[[gnu::cold, gnu::noinline]] static R not_a_number(zv_scheme *sc, zv_pointer x, const char *caller, const char *descr,
                                                   R zero) {
  return guard_entry(sc, zero, [=] {
    zv_wrong_type_arg_error(sc, caller, 0, x, descr);
    return zero;
  });
}

// Complex numbers fall into the default case along with non-numbers, so they are reported as an
// error and not cut down to their real part.
zv_double zv_number_to_real_with_caller(zv_scheme *sc, zv_pointer x, const char *caller) {
  switch (type(x)) {
  case T_REAL: return real(x);
  case T_RATIO: return rational_to_double(x);
  case T_INTEGER: return (zv_double)integer(x);
  default: return not_a_number(sc, x, caller, "a real number", 0.0);
  }
}

zv_double zv_number_to_real(zv_scheme *sc, zv_pointer x) {
  return zv_number_to_real_with_caller(sc, x, "zv_number_to_real");
}

zv_int zv_number_to_integer_with_caller(zv_scheme *sc, zv_pointer x, const char *caller) {
  if (is_integer(x)) return integer(x);
  // The zero also fixes the template's return type: a plain 0 would deduce int instead of zv_int.
  return not_a_number(sc, x, caller, "an integer", zv_int(0));
}

zv_int zv_number_to_integer(zv_scheme *sc, zv_pointer x) {
  return zv_number_to_integer_with_caller(sc, x, "zv_number_to_integer");
}

// A cell that is neither integer nor ratio gives 0 here and 1 from zv_denominator, so the pair
// still forms a valid fraction, 0/1, even for a real.
zv_int zv_numerator(zv_pointer x) {
  if (is_t_ratio(x)) return numerator(x);
  if (is_integer(x)) return integer(x);
  return 0;
}

zv_int zv_denominator(zv_pointer x) { return is_t_ratio(x) ? denominator(x) : 1; }

// Does not convert: a real such as 3.0 gives 0, just as a non-number does. The _7p functions use
// it to unpack what a method returned.
zv_int zv_integer(zv_pointer p) { return is_integer(p) ? integer(p) : 0; }

zv_double zv_real(zv_pointer p) {
  switch (type(p)) {
  case T_REAL: return real(p);
  case T_RATIO: return rational_to_double(p);
  case T_INTEGER: return (zv_double)integer(p);
  default: return 0.0;
  }
}

// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3. round_per_r7rs below sends both to the
// even neighbour, 2 and -2, so the two are not interchangeable.
zv_double zv_round(zv_double x) { return (x < 0.0) ? ceil(x - 0.5) : floor(x + 0.5); }

// Ratios need no test, because a ratio in canonical form has a denominator above 1 and so can't
// equal one.
bool is_one(zv_pointer p) { return (is_integer(p) && integer(p) == 1) || (is_t_real(p) && real(p) == 1.0); }

bool zv_is_number(zv_pointer p) { return t_number_p[type(p)]; }
// Reads the same table as zv_is_number: every number counts as complex, not just cells of type
// T_COMPLEX.
bool zv_is_complex(zv_pointer p) { return t_number_p[type(p)]; }
bool zv_is_real(zv_pointer p) { return t_real_p[type(p)]; }
bool zv_is_rational(zv_pointer p) { return t_rational_p[type(p)]; }
bool zv_is_integer(zv_pointer p) { return type(p) == T_INTEGER; }
bool zv_is_ratio(zv_pointer p) { return type(p) == T_RATIO; }
bool zv_is_bignum(zv_pointer p) { return t_big_number_p[type(p)]; }

// Caches the printed text of a number in its own cell. It is only a cache, so a text that is too
// long, or a cell that must not be written, is skipped silently. The length test has to come
// first, since store_number_name copies without checking.
void set_number_name(zv_pointer p, const char *text, int32_t len) {
  if (len > 21 || len < 0) return;
  // The value of a mutable number can change in place, and a cached name would then show the old
  // one.
  if (has_flag(p, T_MUTABLE)) return;
  /* Permanent numbers (the small integers and the constants) are shared by
   * every interpreter of the process, on any thread: never written after
   * start-up. */
  if (is_unheap(p)) return;
  store_number_name(p, text, len);
}

/* ---- greatest common divisor ---- */

zv_int c_gcd(zv_int u, zv_int v) {
  if (u == ZV_INT_MIN || v == ZV_INT_MIN) {
    /* the most negative integer stands for 2^63 */
    if (u == v || u == 0 || v == 0) return ZV_INT_MIN;
    // Exactly one argument is ZV_INT_MIN and the other is nonzero, so the gcd is a power of 2:
    // with 12 the loop halves twice and returns 4. The nonzero argument turns odd at some point,
    // which ends the loop.
    zv_int p = 1;
    while (((u & 1) == 0) && ((v & 1) == 0)) {
      u /= 2;
      v /= 2;
      p *= 2;
    }
    return p;
  }
  if (u < 0) u = -u;
  if (v < 0) v = -v;
  // For 12 and -18 the pairs run (12, 18), (18, 12), (12, 6), (6, 0), giving 6. A zero argument
  // returns the other one's absolute value.
  while (v != 0) {
    zv_int r = u % v;
    u = v;
    v = r;
  }
  return u;
}

/* A double truncated toward zero as a zv_int, saturating at the ends of the
 * range (NaN gives 0): conversions that may see any double never overflow. */
static inline zv_int saturate_to_int(zv_double x) {
  if (x != x) return 0;
  // As a double this literal rounds up to 2^63, so >= catches the first value that no longer fits.
  // Casting a double outside the range would be undefined behaviour, which is why both ends are
  // tested before the cast.
  if (x >= 9223372036854775807.0) return ZV_INT_MAX;
  if (x <= -9223372036854775808.0) return ZV_INT_MIN;
  return (zv_int)x;
}

/* ---- rationalize and exactness ---- */

bool c_rationalize(zv_double ux, zv_double error, zv_int *numer, zv_int *denom) {
  if (fabs(ux) > 1.0e12) {
    *numer = saturate_to_int(ux);
    *denom = 1;
    return false;
  }
  error = fabs(error);
  zv_double x0 = ux - error, x1 = ux + error;
  // i is the smallest integer not below the lower end of the interval, the first candidate for an
  // answer with denominator 1.
  zv_int i = saturate_to_int(ceil(x0));
  // The interval is at least 2 wide and must contain an integer; the one nearest zero is taken.
  // For ux = -5 and error = 1.5 it is [-6.5, -3.5] and floor(x1) gives -4; an interval that spans
  // zero gives 0.
  if (error >= 1.0) {
    if (x0 < 0.0)
      *numer = (x1 < 0.0) ? saturate_to_int(floor(x1)) : 0;
    else
      *numer = i;
    *denom = 1;
    return true;
  }
  // A narrower interval may still hold an integer. For 2.9 with error 0.2, i = 3 lies below x1 =
  // 3.1 and is the answer. For negative i, floor(x1) picks the integer nearer zero.
  if (x1 >= (zv_double)i) {
    *numer = (i >= 0) ? i : saturate_to_int(floor(x1));
    *denom = 1;
    return true;
  }
  // No integer lies in the interval, so i0 and i1 are the neighbours around it and the search
  // starts from i0/1 and i1/1. For 0.34 with error 0.01 they are 0/1 and 1/1; the first step takes
  // r = 2, giving (2*0+1)/(2*1+1) = 1/3, which lies within [0.33, 0.35].
  zv_int i0 = saturate_to_int(floor(x0)), i1 = saturate_to_int(ceil(x1));
  zv_int p0 = i0, q0 = 1, p1 = i1, q1 = 1;
  zv_double e0 = (zv_double)i1 - x0, e1 = x0 - (zv_double)i0;
  zv_double e0p = (zv_double)i1 - x1, e1p = x1 - (zv_double)i0;
  for (int steps = 0;; steps++) {
    zv_double val = (zv_double)p0 / (zv_double)q0;
    if (x0 <= val && val <= x1) break;
    // Both values are divisors below, so the search stops with the current fraction before
    // dividing by zero.
    if (e1 == 0.0 || e1p == 0.0) break;
    // Bounds the loop in case rounding keeps the fraction from landing inside the interval: after
    // 101 updates the last one is accepted.
    if (steps >= 101) break;
    // Each end of the interval suggests a quotient. The smaller is used so that the step doesn't
    // jump past a simpler fraction.
    zv_int ra = saturate_to_int(floor(e0 / e1)), rb = saturate_to_int(ceil(e0p / e1p));
    zv_int r = (ra < rb) ? ra : rb;
    zv_double rd = (zv_double)r;
    /* a step whose terms no longer fit 64 bits ends the search with the last fraction */
    zv_int np0, nq0;
    if (__builtin_mul_overflow(r, p0, &np0) || __builtin_add_overflow(np0, p1, &np0) ||
        __builtin_mul_overflow(r, q0, &nq0) || __builtin_add_overflow(nq0, q1, &nq0))
      break;
    p1 = p0;
    p0 = np0;
    q1 = q0;
    q0 = nq0;
    // Each new remainder depends on old ones, and the two ends of the interval swap roles. Without
    // the copies, e0 would already be overwritten when e1p needs its old value.
    zv_double old_e0 = e0, old_e1 = e1, old_e0p = e0p, old_e1p = e1p;
    e0 = old_e1p;
    e1 = old_e0p - rd * old_e1p;
    e0p = old_e1;
    e1p = old_e0 - rd * old_e1;
  }
  if (q0 == ZV_INT_MIN && p0 == 1) {
    *numer = 0;
    *denom = 1;
  } else {
    *numer = p0;
    *denom = q0;
  }
  return true;
}

/* make_ratio of c_rationalize's pair, guarding the pair no search can give. */
static zv_pointer rationalized(zv_scheme *sc, zv_double x, zv_double error) {
  zv_int numer = 0, denom = 1;
  c_rationalize(x, error, &numer, &denom);
  if (denom == 0) denom = 1;
  return make_ratio(sc, numer, denom);
}

// Calls the search directly, without the NaN, infinity and size errors that g_rationalize raises.
zv_pointer zv_rationalize(zv_scheme *sc, zv_double x, zv_double error) { return rationalized(sc, x, error); }

// The optional second argument is the error, with the interpreter's default otherwise; its sign is
// ignored. Integers are handled exactly, ratios and reals go through a double, and x is refused if
// it is NaN, infinite or above 1e12 in size.
zv_pointer g_rationalize(zv_scheme *sc, zv_pointer args) {
  zv_pointer x = car(args);
  if (!is_real(x)) return method_or_bust(sc, x, sc->rationalize_symbol, args, T_REAL, 1);
  zv_double err;
  if (is_pair(cdr(args))) {
    zv_pointer ex = car(cdr(args));
    if (!is_real(ex)) return method_or_bust(sc, ex, sc->rationalize_symbol, args, T_REAL, 2);
    err = is_t_real(ex) ? real(ex) : zv_number_to_real_with_caller(sc, ex, "rationalize");
    // NaN has to be caught here, because every later comparison with it would be false and it
    // would reach the search.
    if (isnan(err))
      return out_of_range_error_prepackaged(sc, symbol_name_cell(sc->rationalize_symbol), int_two, ex, its_nan_string);
    err = fabs(err);
  } else
    err = sc->default_rationalize_error;

  if (is_integer(x)) {
    zv_int n = integer(x);
    // An integer is already the answer unless the error reaches another integer. From there the
    // result moves toward zero by the whole part of err: 10 with 3.5 gives 7, -10 gives -7, and an
    // error of at least |n| gives 0.
    if (err < 1.0) return x;
    // |ZV_INT_MIN| can't be formed as a zv_int, so its size 2^63 is written directly as a double.
    zv_double an = (n == ZV_INT_MIN) ? 9223372036854775808.0 : (zv_double)((n < 0) ? -n : n);
    if (err >= an) return int_zero;
    zv_int t = (zv_int)err; /* err < |n| <= 2^63 */
    return zv_make_integer(sc, (n > 0) ? n - t : n + t);
  }
  // With no tolerance the ratio is returned untouched; going through a double could change it.
  if (is_t_ratio(x) && err == 0.0) return x;
  zv_double v = is_t_ratio(x) ? rational_to_double(x) : real(x);
  if (isnan(v) || isinf(v))
    return out_of_range_error_prepackaged(sc, symbol_name_cell(sc->rationalize_symbol), int_one, x,
                                          a_normal_real_string);
  // The interval contains zero, the simplest answer there is. This also settles v = 0, whatever
  // the error.
  if (err >= fabs(v)) return int_zero;
  if (fabs(v) > 1.0e12)
    return out_of_range_error_prepackaged(sc, symbol_name_cell(sc->rationalize_symbol), int_one, x,
                                          its_too_large_string);
  // Values this close to zero end up as integer zero: with v = 1e-19 and err = 0, err is raised to
  // 1e-18 and the next line returns int_zero.
  if ((fabs(err) + fabs(v)) < 1.0e-18) err = 1.0e-18;
  if (fabs(v) < err) return int_zero;
  return rationalized(sc, v, err);
}

// The variant for an unboxed double, with the same limits on x and the interpreter's default
// error. The double is wrapped in a cell only when an error message needs one.
zv_pointer rationalize_p_d(zv_scheme *sc, zv_double x) {
  if (isnan(x) || isinf(x))
    return out_of_range_error_prepackaged(sc, symbol_name_cell(sc->rationalize_symbol), int_one, wrap_real(sc, x),
                                          a_normal_real_string);
  if (fabs(x) > 1.0e12)
    return out_of_range_error_prepackaged(sc, symbol_name_cell(sc->rationalize_symbol), int_one, wrap_real(sc, x),
                                          its_too_large_string);
  return rationalized(sc, x, sc->default_rationalize_error);
}

zv_pointer rationalize_p_i(zv_scheme *sc, zv_int x) { return zv_make_integer(sc, x); }
zv_int rationalize_i_i(zv_int x) { return x; }

// Exact numbers are returned as they are. A real goes through the search with the default error,
// so the result is a simple fraction near the value and not necessarily the exact value of its
// bits.
zv_pointer inexact_to_exact_p_p(zv_scheme *sc, zv_pointer x) {
  switch (type(x)) {
  case T_INTEGER:
  case T_RATIO:
    return x;
  case T_REAL: {
    zv_double v = real(x);
    if (isnan(v) || isinf(v))
      return simple_wrong_type_arg_error_prepackaged(sc, symbol_name_cell(sc->inexact_to_exact_symbol), x,
                                                     sc->unused, a_normal_real_string);
    if (fabs(v) > 9007199254740992.0)
      return simple_out_of_range_error_prepackaged(sc, symbol_name_cell(sc->inexact_to_exact_symbol), x,
                                                   its_too_large_string);
    return rationalized(sc, v, sc->default_rationalize_error);
  }
  default:
    return method_or_bust_p(sc, x, sc->inexact_to_exact_symbol, T_REAL);
  }
}

zv_pointer g_inexact_to_exact(zv_scheme *sc, zv_pointer args) { return inexact_to_exact_p_p(sc, car(args)); }

// Complex numbers are returned unchanged along with reals: both count as inexact.
zv_pointer exact_to_inexact_p_p(zv_scheme *sc, zv_pointer x) {
  switch (type(x)) {
  case T_INTEGER: return zv_make_real(sc, (zv_double)integer(x));
  case T_RATIO: return zv_make_real(sc, rational_to_double(x));
  case T_REAL:
  case T_COMPLEX: return x;
  default: return method_or_bust_with_type_one_arg_p(sc, x, sc->exact_to_inexact_symbol, a_number_string);
  }
}

zv_pointer g_exact_to_inexact(zv_scheme *sc, zv_pointer args) { return exact_to_inexact_p_p(sc, car(args)); }

// For a non-number the answer comes from method_or_bust, and anything but #f counts as true. Among
// numbers, exact means rational, so is_inexact_b_7p is the plain opposite only for numbers.
bool is_exact_b_7p(zv_scheme *sc, zv_pointer p) {
  if (!is_number(p)) return method_or_bust_with_type_one_arg_p(sc, p, sc->is_exact_symbol, a_number_string) != sc->F;
  return is_rational(p);
}

bool is_inexact_b_7p(zv_scheme *sc, zv_pointer p) {
  if (!is_number(p))
    return method_or_bust_with_type_one_arg_p(sc, p, sc->is_inexact_symbol, a_number_string) != sc->F;
  return !is_rational(p);
}

static inline zv_pointer make_boolean(zv_scheme *sc, bool b) { return b ? sc->T : sc->F; }

zv_pointer g_is_exact(zv_scheme *sc, zv_pointer args) { return make_boolean(sc, is_exact_b_7p(sc, car(args))); }
zv_pointer g_is_inexact(zv_scheme *sc, zv_pointer args) { return make_boolean(sc, is_inexact_b_7p(sc, car(args))); }

/* ---- accessors ---- */

zv_pointer real_part_p_p(zv_scheme *sc, zv_pointer p) {
  switch (type(p)) {
  case T_INTEGER:
  case T_RATIO:
  case T_REAL: return p;
  case T_COMPLEX: return zv_make_real(sc, real_part(p));
  default: return method_or_bust_with_type_one_arg_p(sc, p, sc->real_part_symbol, a_number_string);
  }
}

// The zero follows the argument's exactness: integers and ratios give the integer 0, reals give
// 0.0. Both are shared cells, so nothing is allocated.
zv_pointer imag_part_p_p(zv_scheme *sc, zv_pointer p) {
  switch (type(p)) {
  case T_INTEGER:
  case T_RATIO: return int_zero;
  case T_REAL: return real_zero;
  case T_COMPLEX: return zv_make_real(sc, imag_part(p));
  default: return method_or_bust_with_type_one_arg_p(sc, p, sc->imag_part_symbol, a_number_string);
  }
}

zv_pointer g_real_part(zv_scheme *sc, zv_pointer args) { return real_part_p_p(sc, car(args)); }
zv_pointer g_imag_part(zv_scheme *sc, zv_pointer args) { return imag_part_p_p(sc, car(args)); }

zv_pointer g_numerator(zv_scheme *sc, zv_pointer args) {
  zv_pointer p = car(args);
  if (is_integer(p)) return p;
  if (is_t_ratio(p)) return zv_make_integer(sc, numerator(p));
  return method_or_bust_with_type_one_arg_p(sc, p, sc->numerator_symbol, a_rational_string);
}

zv_pointer g_denominator(zv_scheme *sc, zv_pointer args) {
  zv_pointer p = car(args);
  if (is_integer(p)) return int_one;
  if (is_t_ratio(p)) return zv_make_integer(sc, denominator(p));
  return method_or_bust_with_type_one_arg_p(sc, p, sc->denominator_symbol, a_rational_string);
}

// Returns the raw value without making a cell. If an object's own method supplies the answer,
// zv_integer unpacks it and turns a non-integer into 0.
zv_int numerator_i_7p(zv_scheme *sc, zv_pointer p) {
  if (is_integer(p)) return integer(p);
  if (is_t_ratio(p)) return numerator(p);
  return zv_integer(method_or_bust_with_type_one_arg_p(sc, p, sc->numerator_symbol, a_rational_string));
}

zv_int denominator_i_7p(zv_scheme *sc, zv_pointer p) {
  if (is_integer(p)) return 1;
  if (is_t_ratio(p)) return denominator(p);
  return zv_integer(method_or_bust_with_type_one_arg_p(sc, p, sc->denominator_symbol, a_rational_string));
}

/* ---- type predicates ---- */

/* #t when p has the kind, else the value of p's own method of that name as
 * it is (#f without one), as every type predicate answers. */
static zv_pointer predicate_result(zv_scheme *sc, bool has_kind, zv_pointer p, zv_pointer sym) {
  if (has_kind) return sc->T;
  // The has_openlets flag is tested first, so while it is off no object is searched for methods.
  if (sc->has_openlets && has_methods(p)) return apply_boolean_method(sc, p, sym);
  return sc->F;
}

// The cast turns negative values into huge unsigned ones, -1 into 2^64 - 1, so a single comparison
// checks both ends of 0 to 255.
bool is_byte(zv_pointer p) { return is_integer(p) && (uint64_t)integer(p) < 256; }
bool is_float_b(zv_pointer p) { return is_t_real(p); }

zv_pointer g_is_number(zv_scheme *sc, zv_pointer args) {
  zv_pointer p = car(args);
  return predicate_result(sc, t_number_p[type(p)], p, sc->is_number_symbol);
}
zv_pointer g_is_integer(zv_scheme *sc, zv_pointer args) {
  zv_pointer p = car(args);
  return predicate_result(sc, is_integer(p), p, sc->is_integer_symbol);
}
zv_pointer g_is_rational(zv_scheme *sc, zv_pointer args) {
  zv_pointer p = car(args);
  return predicate_result(sc, t_rational_p[type(p)], p, sc->is_rational_symbol);
}
zv_pointer g_is_real(zv_scheme *sc, zv_pointer args) {
  zv_pointer p = car(args);
  return predicate_result(sc, t_real_p[type(p)], p, sc->is_real_symbol);
}
zv_pointer g_is_complex(zv_scheme *sc, zv_pointer args) {
  zv_pointer p = car(args);
  return predicate_result(sc, t_number_p[type(p)], p, sc->is_complex_symbol);
}
zv_pointer g_is_byte(zv_scheme *sc, zv_pointer args) {
  zv_pointer p = car(args);
  return predicate_result(sc, is_byte(p), p, sc->is_byte_symbol);
}
// This one and g_is_bignum answer from the cell's type alone and don't ask an object for its own
// method, unlike the predicates above that go through predicate_result.
zv_pointer g_is_float(zv_scheme *sc, zv_pointer args) { return make_boolean(sc, is_t_real(car(args))); }
zv_pointer g_is_bignum(zv_scheme *sc, zv_pointer args) {
  return make_boolean(sc, t_big_number_p[type(car(args))]);
}

// One NaN part is enough for a complex number. Anything else, non-numbers included, is simply
// false, with no error; the unnamed interpreter argument is not used.
bool is_nan_b_7p(zv_scheme *, zv_pointer p) {
  switch (type(p)) {
  case T_REAL: return isnan(real(p));
  case T_COMPLEX: return isnan(real_part(p)) || isnan(imag_part(p));
  default: return false;
  }
}

// The parts are tested separately, so a complex with one infinite and one NaN part answers true
// here and in is_nan_b_7p.
bool is_infinite_b_7p(zv_scheme *, zv_pointer p) {
  switch (type(p)) {
  case T_REAL: return isinf(real(p));
  case T_COMPLEX: return isinf(real_part(p)) || isinf(imag_part(p));
  default: return false;
  }
}

zv_pointer g_is_nan(zv_scheme *sc, zv_pointer args) { return make_boolean(sc, is_nan_b_7p(sc, car(args))); }
zv_pointer g_is_infinite(zv_scheme *sc, zv_pointer args) { return make_boolean(sc, is_infinite_b_7p(sc, car(args))); }

// The low bit gives parity for negative values too, since they are two's complement: -3 & 1 is 1.
// A remainder test would have to deal with -1.
bool is_even_b_7p(zv_scheme *sc, zv_pointer p) {
  if (is_integer(p)) return (integer(p) & 1) == 0;
  return method_or_bust_p(sc, p, sc->is_even_symbol, T_INTEGER) != sc->F;
}

bool is_odd_b_7p(zv_scheme *sc, zv_pointer p) {
  if (is_integer(p)) return (integer(p) & 1) != 0;
  return method_or_bust_p(sc, p, sc->is_odd_symbol, T_INTEGER) != sc->F;
}

zv_pointer is_even_p_p(zv_scheme *sc, zv_pointer p) {
  if (is_integer(p)) return make_boolean(sc, (integer(p) & 1) == 0);
  return make_boolean(sc, is_even_b_7p(sc, p));
}

zv_pointer is_odd_p_p(zv_scheme *sc, zv_pointer p) {
  if (is_integer(p)) return make_boolean(sc, (integer(p) & 1) != 0);
  return make_boolean(sc, is_odd_b_7p(sc, p));
}

zv_pointer g_is_even(zv_scheme *sc, zv_pointer args) { return is_even_p_p(sc, car(args)); }
zv_pointer g_is_odd(zv_scheme *sc, zv_pointer args) { return is_odd_p_p(sc, car(args)); }

// Ratios and complex numbers need no look at their values: a zero numerator reduces to the integer
// 0, and a zero imaginary part makes a real. For reals -0.0 counts as zero and NaN doesn't.
bool is_zero_b_7p(zv_scheme *sc, zv_pointer p) {
  switch (type(p)) {
  case T_INTEGER: return integer(p) == 0;
  case T_REAL: return real(p) == 0.0;
  case T_RATIO:
  case T_COMPLEX: return false;
  default: return method_or_bust_with_type_one_arg_p(sc, p, sc->is_zero_symbol, a_number_string) != sc->F;
  }
}

// The numerator alone gives a ratio's sign, because denominators are kept positive. Complex
// numbers and non-numbers are false without an error; sign_test is the variant that reports them.
bool is_positive(zv_scheme *, zv_pointer p) {
  switch (type(p)) {
  case T_INTEGER: return integer(p) > 0;
  case T_RATIO: return numerator(p) > 0;
  case T_REAL: return real(p) > 0.0;
  default: return false;
  }
}

bool is_negative(zv_scheme *, zv_pointer p) {
  switch (type(p)) {
  case T_INTEGER: return integer(p) < 0;
  case T_RATIO: return numerator(p) < 0;
  case T_REAL: return real(p) < 0.0;
  default: return false;
  }
}

// Shared by positive? and negative?. Complex numbers have no order and get a wrong-type error that
// names a real as the expected kind; anything else that is not real goes to method_or_bust_p.
static bool sign_test(zv_scheme *sc, zv_pointer p, zv_pointer sym, bool positive) {
  if (is_small_real(p)) return positive ? is_positive(sc, p) : is_negative(sc, p);
  if (is_t_complex(p))
    simple_wrong_type_arg_error_prepackaged(sc, symbol_name_cell(sym), p, sc->unused, number_type_description(sc, T_REAL));
  return method_or_bust_p(sc, p, sym, T_REAL) != sc->F;
}

bool is_positive_b_7p(zv_scheme *sc, zv_pointer p) { return sign_test(sc, p, sc->is_positive_symbol, true); }
bool is_negative_b_7p(zv_scheme *sc, zv_pointer p) { return sign_test(sc, p, sc->is_negative_symbol, false); }

zv_pointer is_zero_p_p(zv_scheme *sc, zv_pointer p) { return make_boolean(sc, is_zero_b_7p(sc, p)); }
zv_pointer is_positive_p_p(zv_scheme *sc, zv_pointer p) { return make_boolean(sc, is_positive_b_7p(sc, p)); }
zv_pointer is_negative_p_p(zv_scheme *sc, zv_pointer p) { return make_boolean(sc, is_negative_b_7p(sc, p)); }

zv_pointer g_is_zero(zv_scheme *sc, zv_pointer args) { return is_zero_p_p(sc, car(args)); }
zv_pointer g_is_positive(zv_scheme *sc, zv_pointer args) { return is_positive_p_p(sc, car(args)); }
zv_pointer g_is_negative(zv_scheme *sc, zv_pointer args) { return is_negative_p_p(sc, car(args)); }

/* ---- integer-length and integer-decode-float ---- */

int32_t integer_length(zv_int a) {
  if (a < 0) {
    // The absolute value would overflow, so this case is answered before the negation.
    if (a == ZV_INT_MIN) return 63;
    a = -a;
  }
  if (a < 256) return intlen_bits[a];
  // The k == 7 test must come first: the shift for that k would be by 64, which is undefined for a
  // 64-bit value.
  for (int k = 1; k < 8; k++)
    if (k == 7 || (a >> (8 * (k + 1))) == 0) return 8 * k + intlen_bits[(a >> (8 * k)) & 0xff];
  return 63;
}

// Complementing a negative n gives the two's complement length without the sign bit: -256 becomes
// 255 and needs 8 bits, where 256 needs 9. It also can't overflow, as ~ZV_INT_MIN is ZV_INT_MAX.
zv_int integer_length_i_i(zv_int n) { return integer_length((n < 0) ? ~n : n); }

zv_pointer g_integer_length(zv_scheme *sc, zv_pointer args) {
  zv_pointer p = car(args);
  // The length lies between 0 and 63, so it can index the shared cells directly; this needs
  // NUM_SMALL_INTS to be at least 64.
  if (is_integer(p)) return small_ints[integer_length_i_i(integer(p))];
  return method_or_bust(sc, p, sc->integer_length_symbol, args, T_INTEGER, 1);
}

// Splits a real into a list of integer significand, exponent and sign, with the value equal to
// sign * significand * 2^exponent. 1.0 has a stored exponent of 1023 and no fraction bits, which
// gives (4503599627370496 -52 1).
zv_pointer g_integer_decode_float(zv_scheme *sc, zv_pointer args) {
  zv_pointer x = car(args);
  if (!is_t_real(x)) {
    static const char descr[] = "a non-rational real";
    return method_or_bust_with_type_one_arg_p(sc, x, sc->integer_decode_float_symbol,
                                              wrap_string(sc, descr, sizeof(descr) - 1));
  }
  zv_double d = real(x);
  // -0.0 also compares equal to zero here, so both zeros give sign 1.
  if (d == 0.0) return cons(sc, int_zero, cons(sc, int_zero, cons(sc, int_one, sc->nil)));
  uint64_t bits;
  memcpy(&bits, &d, 8);
  zv_int exponent = (zv_int)((bits >> 52) & 0x7ff);
  zv_int fraction = (zv_int)(bits & 0xfffffffffffffULL);
  zv_int significand, ex;
  // A normal number has an implied leading 1 at bit 52 that is not stored. 1075 is the exponent
  // bias 1023 plus the 52 fraction bits that the integer significand shifts in.
  if (exponent != 0) {
    significand = fraction + ((zv_int)1 << 52);
    ex = exponent - 1075;
  } else {
    // Subnormal numbers have no implied bit, and their exponent is fixed at -1074, the same as for
    // the smallest normal numbers.
    significand = fraction;
    ex = -1074;
  }
  zv_pointer sign = (bits >> 63) ? minus_one : int_one;
  /* the new cells stay among the most recent ones, which a collection keeps */
  zv_pointer s = zv_make_integer(sc, significand);
  zv_pointer e = zv_make_integer(sc, ex);
  return cons(sc, s, cons(sc, e, cons(sc, sign, sc->nil)));
}

/* ---- rounding ---- */

zv_double round_per_r7rs(zv_double x) {
  zv_double fl = floor(x), ce = ceil(x);
  zv_double dfl = x - fl, dce = ce - x;
  if (dfl > dce) return ce;
  if (dfl < dce) return fl;
  return (fmod(fl, 2.0) == 0.0) ? fl : ce;
}

// The order matters: round_name uses these values as indexes into its array of names.
enum round_kind_t { ROUND_FLOOR, ROUND_CEILING, ROUND_TRUNCATE, ROUND_ROUND };

/* A canonical ratio n/d rounded exactly. */
static zv_int round_ratio(zv_int n, zv_int d, round_kind_t kind) {
  zv_int q = n / d, rem = n % d;
  switch (kind) {
  case ROUND_FLOOR: return (n < 0) ? q - 1 : q;
  case ROUND_CEILING: return (n > 0) ? q + 1 : q;
  case ROUND_TRUNCATE: return q;
  default: {
    /* compare the distance from q with one half exactly: 2|rem| against d */
    uint64_t twice = 2 * ((rem < 0) ? (uint64_t)0 - (uint64_t)rem : (uint64_t)rem);
    if (twice > (uint64_t)d || (twice == (uint64_t)d && (q & 1)))
      return (n > 0) ? q + 1 : q - 1;
    return q;
  }
  }
}

static zv_double round_double(zv_double x, round_kind_t kind) {
  switch (kind) {
  case ROUND_FLOOR: return floor(x);
  case ROUND_CEILING: return ceil(x);
  case ROUND_TRUNCATE: return (x > 0.0) ? floor(x) : ceil(x);
  default: return round_per_r7rs(x);
  }
}

// The symbol serves both as the name in the error message and as the method looked up in the
// argument, so each kind must map to its own.
static zv_pointer round_symbol_of(zv_scheme *sc, round_kind_t kind) {
  switch (kind) {
  case ROUND_FLOOR: return sc->floor_symbol;
  case ROUND_CEILING: return sc->ceiling_symbol;
  case ROUND_TRUNCATE: return sc->truncate_symbol;
  default: return sc->round_symbol;
  }
}

static const char *round_name(round_kind_t kind) {
  static const char *const names[] = {"floor", "ceiling", "truncate", "round"};
  return names[kind];
}

// The largest size of real that rounding accepts. Beyond it doubles no longer represent every
// integer; within it, the cast to zv_int always fits.
constexpr zv_double TWO_TO_53 = 9007199254740992.0;

// The shared body of the four rounding procedures, with integers returned as they are and ratios
// rounded exactly, without going through a double. This overload takes the kind; the public one of
// the same name, with two arguments, is Scheme's round.
static zv_pointer round_p_p(zv_scheme *sc, zv_pointer p, round_kind_t kind) {
  switch (type(p)) {
  case T_INTEGER: return p;
  case T_RATIO: return zv_make_integer(sc, round_ratio(numerator(p), denominator(p), kind));
  case T_REAL: {
    zv_double x = real(p);
    zv_pointer name = symbol_name_cell(round_symbol_of(sc, kind));
    // The three checks run from specific to general: an infinity would also pass the size test and
    // be reported as too large, while NaN fails every comparison and would reach the cast.
    if (isnan(x)) return simple_out_of_range_error_prepackaged(sc, name, p, its_nan_string);
    if (isinf(x)) return simple_out_of_range_error_prepackaged(sc, name, p, its_infinite_string);
    if (fabs(x) > TWO_TO_53) return simple_out_of_range_error_prepackaged(sc, name, p, its_too_large_string);
    return zv_make_integer(sc, (zv_int)round_double(x, kind));
  }
  case T_COMPLEX:
    zv_wrong_type_arg_error(sc, round_name(kind), 0, p, "a real number");
    return p;
  default:
    return method_or_bust_p(sc, p, round_symbol_of(sc, kind), T_REAL);
  }
}

zv_pointer floor_p_p(zv_scheme *sc, zv_pointer p) { return round_p_p(sc, p, ROUND_FLOOR); }
zv_pointer ceiling_p_p(zv_scheme *sc, zv_pointer p) { return round_p_p(sc, p, ROUND_CEILING); }
zv_pointer truncate_p_p(zv_scheme *sc, zv_pointer p) { return round_p_p(sc, p, ROUND_TRUNCATE); }
zv_pointer round_p_p(zv_scheme *sc, zv_pointer p) { return round_p_p(sc, p, ROUND_ROUND); }

zv_pointer g_floor(zv_scheme *sc, zv_pointer args) { return floor_p_p(sc, car(args)); }
zv_pointer g_ceiling(zv_scheme *sc, zv_pointer args) { return ceiling_p_p(sc, car(args)); }
zv_pointer g_truncate(zv_scheme *sc, zv_pointer args) { return truncate_p_p(sc, car(args)); }
zv_pointer g_round(zv_scheme *sc, zv_pointer args) { return round_p_p(sc, car(args)); }

/* The i_7d variants: round_p_p's errors, in its order. */
static zv_int round_i_7d(zv_scheme *sc, zv_double x, round_kind_t kind) {
  zv_pointer name = symbol_name_cell(round_symbol_of(sc, kind));
  if (isnan(x)) simple_out_of_range_error_prepackaged(sc, name, wrap_real(sc, x), its_nan_string);
  if (isinf(x)) simple_out_of_range_error_prepackaged(sc, name, wrap_real(sc, x), its_infinite_string);
  if (fabs(x) > TWO_TO_53) simple_out_of_range_error_prepackaged(sc, name, wrap_real(sc, x), its_too_large_string);
  return (zv_int)round_double(x, kind);
}

// These four take an unboxed double and return an unboxed integer. For -2.5 floor gives -3, while
// ceiling, truncate and round all give -2.
zv_int floor_i_7d(zv_scheme *sc, zv_double x) { return round_i_7d(sc, x, ROUND_FLOOR); }
zv_int ceiling_i_7d(zv_scheme *sc, zv_double x) { return round_i_7d(sc, x, ROUND_CEILING); }
zv_int truncate_i_7d(zv_scheme *sc, zv_double x) { return round_i_7d(sc, x, ROUND_TRUNCATE); }
zv_int round_i_7d(zv_scheme *sc, zv_double x) { return round_i_7d(sc, x, ROUND_ROUND); }

// Rounds like round_p_p but returns the integer itself, so numbers need no result cell. If a
// method supplies the answer and it is not an integer, zv_integer makes it 0.
static zv_int round_i_7p(zv_scheme *sc, zv_pointer p, round_kind_t kind) {
  switch (type(p)) {
  case T_INTEGER: return integer(p);
  case T_RATIO: return round_ratio(numerator(p), denominator(p), kind);
  case T_REAL: return round_i_7d(sc, real(p), kind);
  default: return zv_integer(round_p_p(sc, p, kind)); /* its error, or its method's value */
  }
}

zv_int floor_i_7p(zv_scheme *sc, zv_pointer p) { return round_i_7p(sc, p, ROUND_FLOOR); }
zv_int ceiling_i_7p(zv_scheme *sc, zv_pointer p) { return round_i_7p(sc, p, ROUND_CEILING); }
