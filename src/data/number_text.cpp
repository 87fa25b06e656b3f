/* Numeric text: the byte-class tables, printing numbers in radix 2 to 16
 * (with the shortest round-trip form for reals), parsing numeric tokens,
 * the conversion of digit text to reals, and the # constants of the reader. */
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <charconv>

#include "core/constants.h"
#include "core/error.h"
#include "core/gc.h"
#include "core/heap.h"
#include "core/lets.h"
#include "core/protect.h"
#include "core/scratch.h"
#include "core/symbols.h"
#include "data/lists.h"
#include "data/numbers.h"
#include "data/strings.h"
#include "io/ports.h"
#include "io/tokens.h"

/* ---- character class tables ---- */

bool *exponent_table;
bool *char_ok_in_a_name;
bool *white_space;
bool *number_table;
int32_t *digits;
bool *slashify_table;
bool *symbol_slashify_table;
int32_t zv_int_digits_by_radix[17];

static bool exponent_table_data[256], char_ok_in_a_name_data[256], white_space_data[257];
static bool number_table_data[256], slashify_table_data[256], symbol_slashify_table_data[256];
static int32_t digits_data[256];

void init_ctables(void) {
  exponent_table = exponent_table_data;
  char_ok_in_a_name = char_ok_in_a_name_data;
  white_space = white_space_data + 1; /* white_space[-1] is end of file */
  number_table = number_table_data;
  digits = digits_data;
  slashify_table = slashify_table_data;
  symbol_slashify_table = symbol_slashify_table_data;

  for (int i = 0; i < 256; i++) {
    char_ok_in_a_name[i] = true;
    digits[i] = 256;
    exponent_table[i] = false;
    number_table[i] = false;
    slashify_table[i] = false;
    white_space[i] = false;
  }
  white_space[-1] = false;
  for (const char *p = "\t\n\r \"();"; *p; p++) char_ok_in_a_name[(uint8_t)*p] = false;
  char_ok_in_a_name[0] = false;

  white_space[9] = white_space[10] = white_space[11] = white_space[12] = white_space[13] = true;
  white_space[32] = white_space[0x85] = white_space[0xa0] = true;

  for (int i = '0'; i <= '9'; i++) {
    digits[i] = i - '0';
    number_table[i] = true;
  }
  for (int i = 0; i < 6; i++) {
    digits['a' + i] = 10 + i;
    digits['A' + i] = 10 + i;
  }
  number_table[(uint8_t)'.'] = number_table[(uint8_t)'+'] = number_table[(uint8_t)'-'] = number_table[(uint8_t)'#'] = true;
  exponent_table[(uint8_t)'e'] = exponent_table[(uint8_t)'E'] = exponent_table[(uint8_t)'@'] = true;

  for (int i = 0; i < 32; i++) slashify_table[i] = (i != '\n');
  for (int i = 127; i < 160; i++) slashify_table[i] = true;
  slashify_table[(uint8_t)'\\'] = slashify_table[(uint8_t)'"'] = true;

  for (int i = 0; i < 256; i++) symbol_slashify_table[i] = slashify_table[i] || !char_ok_in_a_name[i];
}

/* pepow[radix][k] = radix^(k - 64) for k in 0..127, radix 2..16. */
static double *pepow[17];
static double pepow_data[15][128];

void init_pows(void) {
  pepow[0] = pepow[1] = NULL;
  for (int r = 2; r <= 16; r++) {
    pepow[r] = pepow_data[r - 2];
    for (int k = 0; k < 128; k++) pepow[r][k] = pow((double)r, (double)(k - 64));
  }
}

double dpow(int32_t x, int32_t y) {
  if (y >= -64 && y <= 63 && x >= 2 && x <= 16) return pepow[x][y + 64];
  return pow((double)x, (double)y);
}

/* ---- integers as text ---- */

static const char dignum[] = "0123456789abcdef";

/* Writes the digits of |n| in radix backwards ending just before end; returns the start. */
static char *write_digits_backwards(char *end, zv_int n, int32_t radix) {
  uint64_t mag = (n < 0) ? (uint64_t)0 - (uint64_t)n : (uint64_t)n;
  char *p = end;
  do {
    *--p = dignum[mag % (uint64_t)radix];
    mag /= (uint64_t)radix;
  } while (mag > 0);
  if (n < 0) *--p = '-';
  return p;
}

char *integer_to_string(zv_scheme *sc, zv_int num, zv_int *nlen) {
  char *end = sc->int_to_str1 + sizeof(sc->int_to_str1) - 1;
  *end = '\0';
  char *p = write_digits_backwards(end, num, 10);
  *nlen = end - p;
  return p;
}

char *integer_to_string_no_length(zv_scheme *sc, zv_int num) {
  char *end = sc->int_to_str2 + sizeof(sc->int_to_str2) - 1;
  *end = '\0';
  return write_digits_backwards(end, num, 10);
}

zv_int integer_to_string_any_base(char *buf, zv_int n, int32_t radix) {
  if (radix < 2 || radix > 16) return 0;
  char tmp[72];
  char *end = tmp + sizeof(tmp) - 1;
  *end = '\0';
  char *p = write_digits_backwards(end, n, radix);
  zv_int len = end - p;
  memcpy(buf, p, len + 1);
  return len;
}

/* ---- the default real text: shortest digits that read back exactly ---- */

/* The digits of "%.*e" output (d.ddde+xx) and the decimal exponent of the
 * first digit; returns the digit count. */
static int32_t parse_e_text(const char *buf, char *digs, int32_t *E) {
  int32_t n = 0;
  const char *p = buf;
  for (; *p && *p != 'e'; p++)
    if (*p >= '0' && *p <= '9') digs[n++] = *p;
  *E = (int32_t)strtol(p + 1, NULL, 10);
  return n;
}

/* The value of the n digits d.ddd x 10^E, read by the C library. */
static double digits_value(const char *digs, int32_t n, int32_t E) {
  char buf[48];
  int32_t k = 0;
  buf[k++] = digs[0];
  buf[k++] = '.';
  for (int32_t i = 1; i < n; i++) buf[k++] = digs[i];
  snprintf(buf + k, sizeof(buf) - k, "e%d", E);
  return strtod(buf, NULL);
}

/* The n-digit correct rounding of the 17 digits d17 (exponent *E, which a
 * carry raises); false when the dropped digits are exactly one half, where
 * rounding the rounded digits again could differ from rounding v. */
static bool round_digits(const char *d17, int32_t n, char *out, int32_t *E) {
  if (d17[n] == '5') {
    bool half = true;
    for (int32_t i = n + 1; i < 17; i++)
      if (d17[i] != '0') half = false;
    if (half) return false;
  }
  memcpy(out, d17, n);
  if (d17[n] >= '5') {
    int32_t i = n - 1;
    while (i >= 0 && out[i] == '9') out[i--] = '0';
    if (i >= 0)
      out[i]++;
    else {
      out[0] = '1';
      (*E)++;
    }
  }
  return true;
}

/* The shortest decimal digit string D (n digits, no trailing zeros) and the
 * exponent K with D x 10^K reading back as v (v finite and positive).
 * Correctly rounded 15-digit text that reads back is the shortest (the
 * 15-digit grid is coarser than a double's rounding interval, so a shorter
 * form that reads back lies on it and is the nearest grid point); otherwise
 * 16 digits, or 17, which always read back. At a power of two the interval
 * is narrower below, so the 16-digit point just above is tried as well.
 * Subnormals have coarser spacing and are searched over every length; whole
 * numbers below 2^53 are their own digits. The 15- and 16-digit forms are
 * rounded from one 17-digit formatting. */
static int32_t shortest_digits(double v, char *digs, int32_t *K) {
  char buf[48];
  int32_t n, E;
  if (v < 9007199254740992.0 && v >= 1.0 && v == floor(v)) {
    uint64_t u = (uint64_t)v;
    char tmp[24];
    int32_t len = 0;
    for (; u > 0; u /= 10) tmp[len++] = (char)('0' + u % 10);
    for (int32_t i = 0; i < len; i++) digs[i] = tmp[len - 1 - i];
    n = len;
    E = len - 1;
  } else if (v < 2.2250738585072014e-308) {
    /* subnormal: evenly spaced, so reading back is monotonic in the digit count */
    int32_t lo = 1, hi = 17;
    while (lo < hi) {
      int32_t mid = (lo + hi) / 2;
      snprintf(buf, sizeof(buf), "%.*e", mid - 1, v);
      if (strtod(buf, NULL) == v)
        hi = mid;
      else
        lo = mid + 1;
    }
    snprintf(buf, sizeof(buf), "%.*e", lo - 1, v);
    n = parse_e_text(buf, digs, &E);
  } else {
    char d17[24];
    int32_t E17;
    snprintf(buf, sizeof(buf), "%.16e", v);
    parse_e_text(buf, d17, &E17);
    n = 17;
    E = E17;
    memcpy(digs, d17, 17);
    for (int32_t p = 15; p <= 16; p++) {
      char c[24];
      int32_t Ec = E17;
      if (!round_digits(d17, p, c, &Ec)) {
        snprintf(buf, sizeof(buf), "%.*e", p - 1, v);
        parse_e_text(buf, c, &Ec);
      }
      double back = digits_value(c, p, Ec);
      if (back != v && p == 16 && back < v) {
        uint64_t bits;
        memcpy(&bits, &v, 8);
        if ((bits & 0xfffffffffffffULL) == 0) {
          /* the 16-digit point just above */
          int32_t i = p - 1;
          while (i >= 0 && c[i] == '9') c[i--] = '0';
          if (i >= 0) {
            c[i]++;
            back = digits_value(c, p, Ec);
          }
        }
      }
      if (back == v) {
        memcpy(digs, c, p);
        n = p;
        E = Ec;
        break;
      }
    }
  }
  while (n > 1 && digs[n - 1] == '0') n--;
  digs[n] = '\0';
  *K = E - (n - 1);
  return n;
}

/* Lays the digits out: plain digits with ".0", a decimal fraction, or the
 * exponent form (1e+20, 1.5e-7) when the plain forms would be too long. */
static int32_t dtoa_emit_digits(const char *digs, int32_t ndigits, char *dest, int32_t K, bool neg) {
  int32_t x = abs(K + ndigits - 1);
  char *p = dest;
  if (K >= 0 && x < ndigits + 7) {
    memcpy(p, digs, ndigits);
    p += ndigits;
    memset(p, '0', K);
    p += K;
    *p++ = '.';
    *p++ = '0';
    return (int32_t)(p - dest);
  }
  if (K < 0 && (K > -7 || x < 4)) {
    int32_t offset = ndigits + K;
    if (offset > 0) {
      memcpy(p, digs, offset);
      p += offset;
      *p++ = '.';
      memcpy(p, digs + offset, ndigits - offset);
      p += ndigits - offset;
    } else {
      *p++ = '0';
      *p++ = '.';
      memset(p, '0', -offset);
      p += -offset;
      memcpy(p, digs, ndigits);
      p += ndigits;
    }
    return (int32_t)(p - dest);
  }
  int32_t kept = ndigits;
  if (kept > 18 - (neg ? 1 : 0)) kept = 18 - (neg ? 1 : 0);
  *p++ = digs[0];
  if (kept > 1) {
    *p++ = '.';
    memcpy(p, digs + 1, kept - 1);
    p += kept - 1;
  }
  *p++ = 'e';
  *p++ = (K + kept - 1 < 0) ? '-' : '+';
  bool cent = false;
  if (x >= 100) {
    *p++ = (char)('0' + x / 100);
    x %= 100;
    cent = true;
  }
  if (x >= 10 || cent) {
    *p++ = (char)('0' + x / 10);
    x %= 10;
  }
  *p++ = (char)('0' + x);
  return (int32_t)(p - dest);
}

/* The sign is the sign bit, NaNs included: a NaN with it set prints as
 * -nan.0. Which NaNs carry it follows the machine's arithmetic (an invalid
 * operation on x86-64 makes one with the bit set; negation flips it). */
int32_t fpconv_dtoa(double d, char *dest) {
  uint64_t bits;
  memcpy(&bits, &d, 8);
  bool neg = (bits >> 63) != 0;
  char *p = dest;
  if (neg) *p++ = '-';
  if (d == 0.0) {
    memcpy(p, "0.0", 4);
    return (int32_t)(p - dest) + 3;
  }
  if (isnan(d) || isinf(d)) {
    if (!neg) *p++ = '+';
    memcpy(p, isnan(d) ? "nan.0" : "inf.0", 6);
    return (int32_t)(p - dest) + 5;
  }
  char digs[24];
  int32_t K;
  int32_t n = shortest_digits(fabs(d), digs, &K);
  int32_t len = dtoa_emit_digits(digs, n, p, K, neg);
  p[len] = '\0';
  return (int32_t)(p - dest) + len;
}

/* ---- reals through the C library's formatting ---- */

char *floatify(char *str, zv_int *nlen) {
  if (!strchr(str, '.') && !strchr(str, 'e')) {
    zv_int len = *nlen;
    if (len == 3 && (memcmp(str, "inf", 3) == 0 || memcmp(str, "nan", 3) == 0)) {
      memmove(str + 1, str, 4);
      str[0] = '+';
      len++;
    }
    str[len] = '.';
    str[len + 1] = '0';
    str[len + 2] = '\0';
    *nlen = len + 2;
  }
  return str;
}

/* num_to_str holds at least size bytes afterwards, its text kept. The buffer
 * lives as long as the interpreter: it grows rarely (only for wide fields or
 * long precisions), so an outgrown one is simply left to the interpreter's
 * permanent memory. */
static void grow_num_to_str(zv_scheme *sc, zv_int size) {
  if (size > (zv_int)1 << 30) out_of_memory_error(sc, "number text");
  if (sc->num_to_str_size < size) {
    zv_int old = (sc->num_to_str_size > 0) ? sc->num_to_str_size : 0;
    if (size < 2 * old) size = 2 * old;
    char *p = permalloc(sc, (size_t)size);
    if (old > 0) memcpy(p, sc->num_to_str, (size_t)old);
    sc->num_to_str = p;
    sc->num_to_str_size = (int32_t)size;
  }
}

void insert_spaces(zv_scheme *sc, const char *src, zv_int width, zv_int len) {
  /* src may lie inside num_to_str, which may move when it grows */
  bool inside = sc->num_to_str && src >= sc->num_to_str && src < sc->num_to_str + sc->num_to_str_size;
  zv_int offset = inside ? src - sc->num_to_str : 0;
  grow_num_to_str(sc, width + 1);
  if (inside) src = sc->num_to_str + offset;
  memmove(sc->num_to_str + width - len, src, len);
  memset(sc->num_to_str, ' ', width - len);
  sc->num_to_str[width] = '\0';
}

/* A real in radix 10 into num_to_str at its start; returns the length. */
static zv_int real_to_base_10(zv_scheme *sc, zv_double x, zv_int width, zv_int precision, char float_choice) {
  if (width == 0 && precision == 16 && float_choice == 'g') return fpconv_dtoa(x, sc->num_to_str);
  size_t room = (size_t)sc->num_to_str_size - 4;
  int w = (int)width, pr = (int)precision;
  int len;
  if (width == 0)
    len = snprintf(sc->num_to_str, room, (float_choice == 'g') ? "%.*g" : ((float_choice == 'f') ? "%.*f" : "%.*e"), pr, x);
  else
    len = snprintf(sc->num_to_str, room, (float_choice == 'g') ? "%*.*g" : ((float_choice == 'f') ? "%*.*f" : "%*.*e"), w, pr, x);
  zv_int nlen = (len < 0) ? 0 : (((size_t)len >= room) ? (zv_int)room - 1 : len);
  floatify(sc->num_to_str, &nlen);
  return nlen;
}

char *number_to_string_base_10(zv_scheme *sc, zv_pointer obj, zv_int width, zv_int precision, char float_choice,
                               zv_int *nlen) {
  if (width < 0) width = 0;
  if (precision < 0) precision = 0;
  if (precision > (zv_int)1 << 20) precision = (zv_int)1 << 20; /* past any double's digits */
  if (width > (zv_int)1 << 28) out_of_memory_error(sc, "number text");
  zv_int need = (width + precision <= 512) ? 1024 : 2 * (width + precision) + 512;
  grow_num_to_str(sc, need);

  switch (type(obj)) {
  case T_INTEGER: {
    if (width == 0) {
      if (has_number_name(obj)) {
        *nlen = number_name_length(obj);
        return (char *)number_name(obj);
      }
      return integer_to_string(sc, integer(obj), nlen);
    }
    zv_int len;
    char *p = integer_to_string(sc, integer(obj), &len);
    if (len < width) {
      insert_spaces(sc, p, width, len);
      *nlen = width;
      return sc->num_to_str;
    }
    *nlen = len;
    return p;
  }
  case T_RATIO: {
    char *n = integer_to_string_no_length(sc, numerator(obj));
    zv_int nl = (zv_int)strlen(n);
    memcpy(sc->num_to_str, n, nl);
    sc->num_to_str[nl] = '/';
    char *d = write_digits_backwards(sc->int_to_str2 + sizeof(sc->int_to_str2) - 1, denominator(obj), 10);
    sc->int_to_str2[sizeof(sc->int_to_str2) - 1] = '\0';
    zv_int dl = (zv_int)strlen(d);
    memcpy(sc->num_to_str + nl + 1, d, dl + 1);
    zv_int len = nl + 1 + dl;
    if (len < width) {
      insert_spaces(sc, sc->num_to_str, width, len);
      len = width;
    }
    *nlen = len;
    return sc->num_to_str;
  }
  case T_REAL:
    *nlen = real_to_base_10(sc, real(obj), width, precision, float_choice);
    return sc->num_to_str;
  case T_COMPLEX: {
    zv_int ilen = real_to_base_10(sc, imag_part(obj), 0, precision, float_choice);
    block_t *b = mallocate(sc, (size_t)ilen + 1);
    char *imag = (char *)b->dx.data;
    memcpy(imag, sc->num_to_str, ilen + 1);
    zv_int rlen = real_to_base_10(sc, real_part(obj), 0, precision, float_choice);
    grow_num_to_str(sc, rlen + ilen + 3 + ((width > rlen + ilen + 2) ? width : 0));
    zv_int len = rlen;
    if (imag[0] != '+' && imag[0] != '-') sc->num_to_str[len++] = '+';
    memcpy(sc->num_to_str + len, imag, ilen);
    len += ilen;
    sc->num_to_str[len++] = 'i';
    sc->num_to_str[len] = '\0';
    liberate(sc, b);
    if (len < width) {
      insert_spaces(sc, sc->num_to_str, width, len);
      len = width;
    }
    *nlen = len;
    return sc->num_to_str;
  }
  default:
    *nlen = 0;
    sc->num_to_str[0] = '\0';
    return sc->num_to_str;
  }
}

/* ---- other radixes ---- */

/* A block holding text right-justified in width. */
static block_t *text_block(zv_scheme *sc, const char *text, zv_int len, zv_int width, zv_int *nlen) {
  zv_int size = ((len > width) ? len : width) + 1;
  block_t *b = mallocate(sc, (size_t)size);
  char *p = (char *)b->dx.data;
  if (len < width) {
    memset(p, ' ', width - len);
    memcpy(p + width - len, text, len);
    len = width;
  } else
    memcpy(p, text, len);
  p[len] = '\0';
  *nlen = len;
  return b;
}

/* The text of a real in radix 2..16 (not 10): fixed form with up to
 * precision fraction digits, or mantissa and exponent above 1e18. */
static block_t *real_to_radix(zv_scheme *sc, zv_double x, int32_t radix, zv_int width, zv_int precision,
                              zv_int *nlen) {
  if (isnan(x)) return text_block(sc, "+nan.0", 6, 0, nlen);
  if (isinf(x)) return text_block(sc, (x > 0.0) ? "+inf.0" : "-inf.0", 6, 0, nlen);
  double ax = fabs(x);
  if (ax > 1.0e18) {
    int32_t ep = (int32_t)floor(log(ax) / log((double)radix));
    zv_int mlen;
    block_t *m = real_to_radix(sc, ax / pow((double)radix, (double)ep), radix, width, precision, &mlen);
    block_t *b = mallocate(sc, (size_t)mlen + 32);
    char *p = (char *)b->dx.data;
    zv_int len = 0;
    if (x < 0.0) p[len++] = '-';
    memcpy(p + len, m->dx.data, mlen);
    len += mlen;
    p[len++] = (radix == 16) ? '@' : 'e';
    len += integer_to_string_any_base(p + len, ep, 10);
    liberate(sc, m);
    *nlen = len;
    return b;
  }
  /* room for sign, 63 integer digits, point, precision digits and NUL */
  block_t *t = mallocate(sc, (size_t)precision + 72);
  char *p = (char *)t->dx.data;
  zv_int len = 0;
  if (x < 0.0) p[len++] = '-';
  double ip = floor(ax);
  len += integer_to_string_any_base(p + len, (zv_int)ip, radix);
  p[len++] = '.';
  double slop = dpow(radix, -(int32_t)((precision > 100000) ? 100000 : precision));
  double f = ax - ip, pw = radix;
  zv_int nd = 0;
  /* pw reaches infinity after some 1100 digits (radix 2) or fewer: no double
   * has more fraction digits than that, so the loop ends there too */
  for (; nd < precision && f > slop && pw < 1.0e308; nd++, pw *= radix) {
    double scaled_f = f * pw;
    int32_t dig = (scaled_f >= (double)radix) ? radix - 1 : ((scaled_f > 0.0) ? (int32_t)scaled_f : 0);
    p[len++] = dignum[dig];
    f -= (double)dig / pw;
  }
  if (nd == 0) p[len++] = '0';
  p[len] = '\0';
  block_t *b = text_block(sc, p, len, width, nlen);
  liberate(sc, t);
  return b;
}

block_t *number_to_string_with_radix(zv_scheme *sc, zv_pointer obj, int32_t radix, zv_int width, zv_int precision,
                                     char float_choice, zv_int *nlen) {
  if (width < 0) width = 0;
  if (precision < 0) precision = 0;
  if (width > (zv_int)1 << 28) out_of_memory_error(sc, "number text");
  if (radix == 10 || radix < 2 || radix > 16) {
    zv_int len;
    char *text = number_to_string_base_10(sc, obj, width, precision, float_choice, &len);
    return text_block(sc, text, len, 0, nlen);
  }
  switch (type(obj)) {
  case T_INTEGER: {
    char buf[72];
    zv_int len = integer_to_string_any_base(buf, integer(obj), radix);
    return text_block(sc, buf, len, width, nlen);
  }
  case T_RATIO: {
    char buf[144];
    zv_int len = integer_to_string_any_base(buf, numerator(obj), radix);
    buf[len++] = '/';
    len += integer_to_string_any_base(buf + len, denominator(obj), radix);
    return text_block(sc, buf, len, width, nlen);
  }
  case T_REAL:
    return real_to_radix(sc, real(obj), radix, width, precision, nlen);
  case T_COMPLEX: {
    zv_int rlen, ilen;
    block_t *r = real_to_radix(sc, real_part(obj), radix, 0, precision, &rlen);
    block_t *i = real_to_radix(sc, imag_part(obj), radix, 0, precision, &ilen);
    block_t *t = mallocate(sc, (size_t)(rlen + ilen + 3));
    char *p = (char *)t->dx.data;
    const char *itext = (const char *)i->dx.data;
    zv_int len = rlen;
    memcpy(p, r->dx.data, rlen);
    if (itext[0] != '+' && itext[0] != '-') p[len++] = '+';
    memcpy(p + len, itext, ilen);
    len += ilen;
    p[len++] = 'i';
    block_t *b = text_block(sc, p, len, width, nlen);
    liberate(sc, t);
    liberate(sc, i);
    liberate(sc, r);
    return b;
  }
  default:
    return text_block(sc, "", 0, width, nlen);
  }
}

char *zv_number_to_string(zv_scheme *sc, zv_pointer obj, zv_int radix) {
  zv_int len;
  block_t *b = number_to_string_with_radix(sc, obj, (int32_t)((radix < 2 || radix > 16) ? 10 : radix), 0, 20, 'g', &len);
  char *s = (char *)zv_c_malloc((size_t)len + 1);
  if (!s) {
    liberate(sc, b);
    out_of_memory_error(sc, "zv_number_to_string");
  }
  memcpy(s, b->dx.data, len);
  s[len] = '\0';
  liberate(sc, b);
  return s;
}

/* ---- number->string ---- */

static zv_pointer radix_text_to_string(zv_scheme *sc, zv_pointer x, int32_t radix) {
  zv_int len;
  block_t *b = number_to_string_with_radix(sc, x, radix, 0, sc->float_format_precision, 'g', &len);
  zv_pointer str = make_string_with_length(sc, (const char *)b->dx.data, len);
  liberate(sc, b);
  return str;
}

static zv_pointer decimal_text_to_string(zv_scheme *sc, zv_pointer x) {
  zv_int len;
  char *text = number_to_string_base_10(sc, x, 0, sc->float_format_precision, 'g', &len);
  return make_string_with_length(sc, text, len);
}

zv_pointer g_number_to_string(zv_scheme *sc, zv_pointer args) {
  zv_pointer x = car(args);
  if (!is_number(x)) return method_or_bust_with_type(sc, x, sc->number_to_string_symbol, args, a_number_string, 1);
  if (is_pair(cdr(args))) {
    zv_pointer r = car(cdr(args));
    if (!is_integer(r)) return method_or_bust(sc, r, sc->number_to_string_symbol, args, T_INTEGER, 2);
    if (integer(r) < 2 || integer(r) > 16)
      return out_of_range_error_prepackaged(sc, symbol_name_cell(sc->number_to_string_symbol), int_two, r,
                                            a_valid_radix_string);
    return radix_text_to_string(sc, x, (int32_t)integer(r));
  }
  return decimal_text_to_string(sc, x);
}

zv_pointer number_to_string_p_p(zv_scheme *sc, zv_pointer p) {
  /* the radix is optional: the number is the first argument, as in g_number_to_string */
  if (!is_number(p))
    return method_or_bust_with_type(sc, p, sc->number_to_string_symbol, set_plist_1(sc, p), a_number_string, 1);
  return decimal_text_to_string(sc, p);
}

zv_pointer number_to_string_p_i(zv_scheme *sc, zv_int p) {
  zv_int len;
  char *text = integer_to_string(sc, p, &len);
  return make_string_with_length(sc, text, len);
}

/* Anything but a number and a radix in range goes to the built-in, whose
 * methods and errors are the general path's. */
zv_pointer number_to_string_p_pp(zv_scheme *sc, zv_pointer p, zv_pointer radix) {
  if (!is_number(p) || !is_integer(radix) || integer(radix) < 2 || integer(radix) > 16)
    return g_number_to_string(sc, set_plist_2(sc, p, radix));
  return radix_text_to_string(sc, p, (int32_t)integer(radix));
}

/* ---- digit text to integers ---- */

/* The leading integer of str in radix, with overflow detection: a value that
 * does not fit 64 bits sets *overflow (and the value returned means nothing).
 * The magnitude is accumulated unsigned, so the whole value is known:
 * - sixteen significant hexadecimal digits are a 64-bit pattern, read as its
 *   two's-complement value whatever the sign (ffffffffffffffff is -1,
 *   8000000000000000 the most negative integer);
 * - 2^63 is the most negative integer in the other radixes but ten, whatever
 *   the sign, and in radix ten with a minus sign (leading zeros included);
 * - every other value outside the 64-bit range is an overflow. */
zv_int string_to_integer(const char *str, int32_t radix, bool *overflow) {
  const char *p = str;
  bool negative = false;
  if (*p == '-') {
    negative = true;
    p++;
  } else if (*p == '+')
    p++;
  while (*p == '0') p++;
  uint64_t mag = 0;
  int32_t significant = 0;
  bool too_big = false;
  for (;; p++) {
    int32_t d = digits[(uint8_t)*p];
    if (d >= radix) break;
    significant++;
    if (!too_big && (__builtin_mul_overflow(mag, (uint64_t)radix, &mag) || __builtin_add_overflow(mag, (uint64_t)d, &mag)))
      too_big = true;
  }
  if (!too_big) {
    const uint64_t min_magnitude = (uint64_t)1 << 63;
    if (radix == 16 && significant == 16 && mag >= min_magnitude) return (zv_int)mag;
    if (negative) {
      if (mag <= min_magnitude) return (zv_int)((uint64_t)0 - mag);
    } else if (mag <= (uint64_t)ZV_INT_MAX)
      return (zv_int)mag;
    else if (mag == min_magnitude && radix != 10)
      return ZV_INT_MIN;
  }
  *overflow = true;
  return negative ? ZV_INT_MIN : ZV_INT_MAX;
}

/* ---- digit text to reals ---- */

/* n digits of radix at p as an integer (n is at most the radix's safe count). */
static int64_t digit_group(const char *p, int64_t n, int32_t radix) {
  uint64_t v = 0;
  for (int64_t i = 0; i < n; i++) v = v * (uint64_t)radix + (uint64_t)digits[(uint8_t)p[i]];
  return (int64_t)v;
}

/* c x radix^e. A power that alone under- or overflows is applied in two
 * halves, so that 5e-324 or 0.1e309 keep their value (and 0 x inf is never
 * formed); exponents are clamped where every result is 0 or inf anyway. */
static double scaled(double c, int32_t radix, int64_t e) {
  if (c == 0.0) return 0.0;
  if (e > 100000) e = 100000;
  if (e < -100000) e = -100000;
  double p = dpow(radix, (int32_t)e);
  if (p >= 2.2250738585072014e-308 && p <= 1.7976931348623157e308) return c * p;
  int32_t half = (int32_t)(e / 2);
  return (c * dpow(radix, half)) * dpow(radix, (int32_t)e - half);
}

/* Significant digits handed to the decimal conversion. A double's rounding
 * boundaries (halfway points) have at most 767 significant digits, so the
 * first 800 digits and one non-zero digit standing for any non-zero rest
 * lie on the same side of every boundary as the whole text. */
static constexpr int64_t DECIMAL_DIGITS_KEPT = 800;

/* The double nearest to (sign) 0.D x 10^point, where D is the n1 decimal
 * digits at d1 (no leading zero) followed by the n2 at d2. std::from_chars
 * rounds correctly and ignores the locale; it is given a rewritten text of a
 * form it accepts, [-].digits e exponent, in a buffer of bounded size. */
static double decimal_digits_to_double(bool negative, const char *d1, int64_t n1, const char *d2, int64_t n2,
                                       int64_t point) {
  /* leading zeros (only the fraction's, when there are no integer digits) move the point */
  if (n1 == 0)
    while (n2 > 0 && *d2 == '0') {
      d2++;
      n2--;
      point--;
    }
  while (n2 > 0 && d2[n2 - 1] == '0') n2--;
  if (n2 == 0)
    while (n1 > 0 && d1[n1 - 1] == '0') n1--;
  if (n1 + n2 == 0) return negative ? -0.0 : 0.0;
  /* beyond these the value is above the largest double or below half the smallest */
  if (point > 310) return negative ? -HUGE_VAL : HUGE_VAL;
  if (point < -330) return negative ? -0.0 : 0.0;

  char buf[DECIMAL_DIGITS_KEPT + 16];
  char *p = buf;
  if (negative) *p++ = '-';
  *p++ = '.';
  int64_t k1 = (n1 < DECIMAL_DIGITS_KEPT) ? n1 : DECIMAL_DIGITS_KEPT;
  memcpy(p, d1, size_t(k1));
  p += k1;
  int64_t k2 = (n2 < DECIMAL_DIGITS_KEPT - k1) ? n2 : DECIMAL_DIGITS_KEPT - k1;
  memcpy(p, d2, size_t(k2));
  p += k2;
  /* the digits left out are not all zero: trailing zeros were dropped above */
  if (k1 < n1 || k2 < n2) *p++ = '1';
  p += snprintf(p, size_t(buf + sizeof(buf) - p), "e%d", int(point));

  double value = 0.0;
  if (std::from_chars(buf, p, value).ec == std::errc::result_out_of_range) {
    /* from_chars leaves value unchanged then; the point tells overflow from underflow */
    value = (point > 0) ? HUGE_VAL : 0.0;
    if (negative) value = -value;
  }
  return value;
}

zv_double string_to_double_with_radix_1(const char *ur_str, int32_t radix) {
  const int64_t max_len = zv_int_digits_by_radix[radix];
  const char *str = ur_str;
  double sign = 1.0;
  if (*str == '-') {
    sign = -1.0;
    str++;
  } else if (*str == '+')
    str++;
  while (*str == '0') str++;

  const char *ipart = str;
  int64_t int_len = 0;
  while (digits[(uint8_t)ipart[int_len]] < radix) int_len++;
  str = ipart + int_len;
  const char *fpart = str;
  int64_t frac_len = 0;
  if (*str == '.') {
    fpart = str + 1;
    while (digits[(uint8_t)fpart[frac_len]] < radix) frac_len++;
    str = fpart + frac_len;
  }
  int64_t exponent = 0;
  if (exponent_table[(uint8_t)*str]) {
    bool exp_negative = false;
    str++;
    if (*str == '+')
      str++;
    else if (*str == '-') {
      exp_negative = true;
      str++;
    }
    int32_t e = 0;
    for (; *str >= '0' && *str <= '9'; str++) {
      int32_t d = *str - '0';
      if (e > (INT32_MAX - d) / 10) {
        e = 1000000;
        break;
      }
      e = e * 10 + d;
    }
    /* no larger magnitude changes the result; this keeps every sum below in range */
    if (e > 1000000) e = 1000000;
    exponent = exp_negative ? -e : e;
  }

  if (radix == 10) return decimal_digits_to_double(sign < 0.0, ipart, int_len, fpart, frac_len, int_len + exponent);

  double value = 0.0;
  if (int_len + exponent > max_len) {
    /* case A: the integer digits and exponent overflow one group */
    int64_t n1 = (int_len < max_len) ? int_len : max_len;
    int64_t c1 = digit_group(ipart, n1, radix);
    if (int_len == 0 && exponent > max_len) {
      bool all_zero = true;
      for (int64_t i = 0; i < frac_len; i++)
        if (fpart[i] != '0') {
          all_zero = false;
          break;
        }
      if (all_zero) return sign * 0.0; /* -0.0e30 keeps its sign */
    }
    value = scaled((double)c1, radix, (int_len > max_len) ? int_len + exponent - max_len : exponent);
    if (int_len < max_len) {
      if (frac_len >= 1 && exponent >= 1) {
        for (int64_t k = 0;;) {
          int64_t left = frac_len - k;
          int64_t n = (left < max_len) ? left : max_len;
          int64_t g = digit_group(fpart + k, n, radix);
          if (g != 0) value += scaled((double)g, radix, exponent - k - n);
          if (left <= max_len || k + max_len >= exponent) break;
          k += max_len;
        }
      }
    } else if (int_len > max_len) {
      int64_t n2 = int_len - max_len;
      if (n2 > max_len) n2 = max_len;
      int64_t c2 = digit_group(ipart + max_len, n2, radix);
      value += scaled((double)c2, radix, exponent - n2);
    }
    return sign * value;
  }
  if (int_len > max_len) {
    /* case B: a negative exponent brings the integer digits within range */
    int64_t n1 = int_len + exponent;
    int64_t c1 = (n1 >= 1) ? digit_group(ipart, n1, radix) : 0;
    int64_t k = (-exponent < max_len) ? -exponent : max_len;
    int64_t c2 = (k > 0) ? digit_group(ipart + ((n1 > 0) ? n1 : 0), k, radix) : 0;
    value = (double)c1 + scaled((double)c2, radix, (n1 > 0) ? -k : n1 - k);
  } else if (int_len >= 1) {
    /* case C */
    int64_t n = int_len, z = 0;
    while (n > 1 && ipart[n - 1] == '0') {
      n--;
      z++;
    }
    value = (double)digit_group(ipart, n, radix);
    if (exponent + z != 0) value = scaled(value, radix, exponent + z);
  }
  if (frac_len >= 1) {
    if (frac_len <= max_len) {
      int64_t n = frac_len;
      while (n > 1 && fpart[n - 1] == '0') n--;
      value += scaled((double)digit_group(fpart, n, radix), radix, exponent - n);
    } else {
      int64_t a = (exponent >= 1) ? digit_group(fpart, exponent, radix) : 0;
      if (a != 0) {
        int64_t n = frac_len - exponent;
        if (n > max_len) n = max_len;
        value += (double)a + scaled((double)digit_group(fpart + exponent, n, radix), radix, -n);
      } else {
        /* leading zeros only scale: the group starts at the first other digit,
         * so 0.000...0001 with more zeros than one group holds is not read as 0 */
        int64_t z = 0;
        while (z < frac_len && fpart[z] == '0') z++;
        int64_t n = frac_len - z;
        if (n > max_len) n = max_len;
        value += scaled((double)digit_group(fpart + z, n, radix), radix, exponent - z - n);
      }
    }
  }
  return sign * value;
}

/* ---- numeric tokens ---- */

zv_pointer make_undefined_bignum(zv_scheme *sc, const char *name) {
  size_t len = strlen(name) + 16;
  block_t *b = mallocate(sc, len);
  snprintf((char *)b->dx.data, len, "<bignum: %s>", name);
  zv_pointer p = make_undefined(sc, (const char *)b->dx.data);
  liberate(sc, b);
  return p;
}

static zv_pointer not_a_number(zv_scheme *sc, const char *q, bool want_symbol) {
  return want_symbol ? make_symbol(sc, q) : sc->F;
}

/* A real number cell's value as a double (integer, ratio or real). */
static double small_real_value(zv_pointer p) {
  return is_integer(p) ? (double)integer(p) : (is_t_ratio(p) ? rational_to_double(p) : real(p));
}

/* NaN or an infinity as the real part, then a signed imaginary part and i;
 * p is the token after its sign and n or i ("an.0+2i"). */
static zv_pointer nan1_or_bust(zv_scheme *sc, double x, const char *p, const char *q, int32_t radix, bool want_symbol) {
  size_t len = strlen(p);
  if (p[len - 1] != 'i') return not_a_number(sc, q, want_symbol);
  if (len == 6) return make_complex_not_0i(sc, x, (p[4] == '-') ? -1.0 : 1.0);
  if (len < 6 || len > 1023) return not_a_number(sc, q, want_symbol);
  char buf[1024];
  memcpy(buf, p + 4, len - 5);
  buf[len - 5] = '\0';
  zv_pointer y = make_atom(sc, buf, radix, false);
  if (!is_small_real(y)) return not_a_number(sc, q, want_symbol);
  double im = small_real_value(y);
  if (im == 0.0) return zv_make_real(sc, x);
  return make_complex_not_0i(sc, x, im);
}

/* The NaN of a written -nan.0 part: the sign bit set (and a payload of 1),
 * so it prints back as -nan.0. */
static double minus_nan(void) {
  const uint64_t bits = 0xfff8000000000001ULL;
  double d;
  memcpy(&d, &bits, 8);
  return d;
}

/* A real part followed by a NaN or infinite imaginary part ("1+inf.0i"). */
static zv_pointer nan2_or_bust(zv_scheme *sc, double im, const char *q, int32_t radix, bool want_symbol) {
  size_t len = strlen(q);
  if (len < 8 || len > 1023) return not_a_number(sc, q, want_symbol);
  char buf[1024];
  memcpy(buf, q, len - 7);
  buf[len - 7] = '\0';
  zv_pointer x = make_atom(sc, buf, radix, false);
  if (!is_small_real(x)) return not_a_number(sc, q, want_symbol);
  return make_complex_not_0i(sc, small_real_value(x), im);
}

/* The value of one part of a complex literal; false on integer overflow. */
static bool complex_part_value(const char *text, const char *slash, bool real_text, int32_t radix, double *value) {
  if (real_text) {
    *value = string_to_double_with_radix_1(text, radix);
    return true;
  }
  bool num_overflow = false, den_overflow = false;
  zv_int num = string_to_integer(text, radix, &num_overflow);
  if (num_overflow) return false;
  if (!slash) {
    *value = (double)num;
    return true;
  }
  zv_int den = string_to_integer(slash + 1, radix, &den_overflow);
  if (!den_overflow && den == 0)
    *value = NAN;
  else if (num == 0)
    *value = 0.0;
  else if (den_overflow)
    return false;
  else
    *value = (double)num / (double)den;
  return true;
}

zv_pointer make_atom(zv_scheme *sc, char *q, int32_t radix, bool want_symbol) {
#define NOT_A_NUMBER return not_a_number(sc, q, want_symbol)
  char *p = q, *slash1 = NULL, *slash2 = NULL, *plus = NULL, *ex1 = NULL, *ex2 = NULL;
  bool has_i = false, has_dec_point1 = false, has_dec_point2 = false;
  int32_t sign_seen = 0, current_radix = radix;
  uint8_t c = (uint8_t)*p++;

  switch (c) {
  case '#':
    return make_sharp_constant(sc, p, NULL, false);
  case '+':
  case '-':
    c = (uint8_t)*p++;
    if (c == '.') {
      has_dec_point1 = true;
      c = (uint8_t)*p++;
    }
    if (c == 0) NOT_A_NUMBER;
    if (digits[c] < radix) break;
    if (has_dec_point1) NOT_A_NUMBER;
    if (c == 'n') {
      if (strcmp(p, "an.0") == 0) return real_NaN;
      if (strncmp(p, "an.0", 4) == 0 && (p[4] == '+' || p[4] == '-'))
        return nan1_or_bust(sc, NAN, p, q, radix, want_symbol);
    }
    if (c == 'i') {
      if (strcmp(p, "nf.0") == 0) return (q[0] == '+') ? real_infinity : real_minus_infinity;
      if (strncmp(p, "nf.0", 4) == 0 && (p[4] == '+' || p[4] == '-'))
        return nan1_or_bust(sc, (q[0] == '-') ? -INFINITY : INFINITY, p, q, radix, want_symbol);
    }
    NOT_A_NUMBER;
  case '.':
    has_dec_point1 = true;
    c = (uint8_t)*p++;
    if (digits[c] >= radix) NOT_A_NUMBER;
    break;
  case 'i':
  case 'n':
    NOT_A_NUMBER;
  case '0':
  case '1':
    break;
  default:
    if (digits[c] >= radix) NOT_A_NUMBER;
    break;
  }

  for (; (c = (uint8_t)*p) != 0; p++) {
    if (digits[c] < current_radix) continue;
    current_radix = radix;
    switch (c) {
    case '.':
      if (digits[(uint8_t)p[1]] >= radix && digits[(uint8_t)p[-1]] >= radix) NOT_A_NUMBER;
      if (sign_seen == 0) {
        if (has_dec_point1 || slash1) NOT_A_NUMBER;
        has_dec_point1 = true;
      } else {
        if (has_dec_point2 || slash2) NOT_A_NUMBER;
        has_dec_point2 = true;
      }
      continue;
    case 'e':
    case 'E':
      if (radix > 10) NOT_A_NUMBER;
      /* fall through */
    case '@':
      if (sign_seen == 0) {
        if (ex1 || slash1) NOT_A_NUMBER;
        ex1 = p;
        has_dec_point1 = true;
      } else {
        if (ex2 || slash2) NOT_A_NUMBER;
        ex2 = p;
        has_dec_point2 = true;
      }
      if (p[-1] != '.' && digits[(uint8_t)p[-1]] >= radix) NOT_A_NUMBER;
      p++;
      if (*p == '-' || *p == '+') p++;
      if (digits[(uint8_t)*p] >= 10) NOT_A_NUMBER;
      current_radix = 10; /* the exponent's digits are decimal */
      continue;
    case '+':
    case '-':
      if (sign_seen != 0) NOT_A_NUMBER;
      sign_seen = (c == '-') ? -1 : 1;
      plus = p;
      if (strcmp(p + 1, "inf.0i") == 0) return nan2_or_bust(sc, (c == '-') ? -INFINITY : INFINITY, q, radix, want_symbol);
      if (strcmp(p + 1, "nan.0i") == 0) return nan2_or_bust(sc, (c == '-') ? minus_nan() : NAN, q, radix, want_symbol);
      continue;
    case '/':
      if (sign_seen == 0) {
        if (ex1 || slash1 || has_dec_point1) NOT_A_NUMBER;
        slash1 = p;
      } else {
        if (ex2 || slash2 || has_dec_point2) NOT_A_NUMBER;
        slash2 = p;
      }
      if (digits[(uint8_t)p[1]] >= radix || digits[(uint8_t)p[-1]] >= radix) NOT_A_NUMBER;
      continue;
    case 'i':
      if (has_i || sign_seen == 0) NOT_A_NUMBER;
      has_i = true;
      continue;
    default:
      NOT_A_NUMBER;
    }
  }

  if (sign_seen != 0 && !has_i) NOT_A_NUMBER;

  if (has_i) {
    size_t len = strlen(q);
    if (q[len - 1] != 'i') NOT_A_NUMBER;
    /* cut the token into its two parts in place, restoring both bytes on every path */
    char saved_i = q[len - 1], saved_plus = *plus;
    q[len - 1] = (q[len - 2] == '+' || q[len - 2] == '-') ? '1' : '\0';
    *plus = '\0';
    double rl = 0.0, im = 0.0;
    bool ok = complex_part_value(q, slash1, has_dec_point1 || ex1, radix, &rl) &&
              complex_part_value(plus + 1, slash2, has_dec_point2 || ex2, radix, &im);
    zv_pointer result;
    if (!ok)
      result = make_undefined_bignum(sc, q);
    else {
      if (rl == 0.0) rl = 0.0; /* -0.0 becomes 0.0 */
      if (saved_plus == '-' && im != 0.0) im = isnan(im) ? minus_nan() : -im; /* a written sign shows */
      if (im == 0.0) im = 0.0;
      result = zv_make_complex(sc, rl, im);
    }
    *plus = saved_plus;
    q[len - 1] = saved_i;
    return result;
  }

  if (has_dec_point1 || ex1) {
    if (slash1) NOT_A_NUMBER;
    return zv_make_real(sc, string_to_double_with_radix_1(q, radix));
  }

  bool overflow = false;
  zv_int num = string_to_integer(q, radix, &overflow);
  if (!slash1) {
    if (overflow) return make_undefined_bignum(sc, q);
    return zv_make_integer(sc, num);
  }
  if (overflow) return make_undefined_bignum(sc, q);
  bool den_overflow = false;
  zv_int den = string_to_integer(slash1 + 1, radix, &den_overflow);
  if (num == 0 && (den_overflow || den != 0)) return int_zero;
  if (!den_overflow && den == 0) return real_NaN;
  if (den_overflow) return make_undefined_bignum(sc, q);
  return make_ratio(sc, num, den);
#undef NOT_A_NUMBER
}

zv_pointer string_to_number(zv_scheme *sc, char *str, int32_t radix) {
  zv_pointer x = make_atom(sc, str, radix, false);
  return is_number(x) ? x : sc->F;
}

/* The string's bytes up to its length (or an embedded NUL), NUL-terminated
 * in a writable copy that the parser may cut in place; the caller liberates it. */
static block_t *token_copy(zv_scheme *sc, zv_pointer str) {
  zv_int len = string_length(str);
  block_t *b = mallocate(sc, (size_t)len + 1);
  memcpy(b->dx.data, string_value(str), len);
  ((char *)b->dx.data)[len] = '\0';
  return b;
}

static zv_pointer parse_string(zv_scheme *sc, zv_pointer str, int32_t radix) {
  if (string_length(str) == 0) return sc->F;
  block_t *b = token_copy(sc, str);
  zv_pointer x = string_to_number(sc, (char *)b->dx.data, radix);
  liberate(sc, b);
  return x;
}

zv_pointer g_string_to_number_1(zv_scheme *sc, zv_pointer args, zv_pointer caller) {
  zv_pointer str = car(args);
  if (!is_string(str)) return method_or_bust(sc, str, caller, args, T_STRING, 1);
  int32_t radix = 10;
  if (is_pair(cdr(args))) {
    zv_pointer r = car(cdr(args));
    if (!is_integer(r)) return method_or_bust(sc, r, caller, args, T_INTEGER, 2);
    if (integer(r) < 2 || integer(r) > 16)
      return out_of_range_error_prepackaged(sc, symbol_name_cell(caller), int_two, r, a_valid_radix_string);
    radix = (int32_t)integer(r);
  }
  return parse_string(sc, str, radix);
}

zv_pointer g_string_to_number(zv_scheme *sc, zv_pointer args) {
  return g_string_to_number_1(sc, args, sc->string_to_number_symbol);
}

/* As number->string's: anything but a string and a radix in range goes to
 * the built-in. */
zv_pointer string_to_number_p_p(zv_scheme *sc, zv_pointer str) {
  if (!is_string(str)) return g_string_to_number(sc, set_plist_1(sc, str));
  return parse_string(sc, str, 10);
}

zv_pointer string_to_number_p_pp(zv_scheme *sc, zv_pointer str, zv_pointer radix) {
  if (!is_string(str) || !is_integer(radix) || integer(radix) < 2 || integer(radix) > 16)
    return g_string_to_number(sc, set_plist_2(sc, str, radix));
  return parse_string(sc, str, (int32_t)integer(radix));
}

/* ---- # constants and undefined objects ---- */

zv_pointer make_undefined(zv_scheme *sc, const char *name) {
  size_t len = strlen(name);
  char *text = (char *)zv_c_malloc(len + 2);
  if (!text) out_of_memory_error(sc, "an undefined object's name");
  text[0] = '#';
  memcpy(text + 1, name, len + 1);
  zv_pointer p = new_cell(sc, T_UNDEFINED | T_IMMUTABLE);
  p->object.undef.name = text;
  p->object.undef.len = (zv_int)len + 1;
  add_to_gc_list(sc->undefineds, p);
  if (sc->undefined_constant_warnings) zv_warn(sc, (zv_int)len + 32, "%s is undefined\n", text);
  return p;
}

/* Names of characters after #\, matched exactly. */
static const struct {
  const char *name;
  uint8_t code;
} char_names[] = {{"alarm", 7},   {"backspace", 8}, {"tab", 9},     {"linefeed", 10}, {"newline", 10}, {"return", 13},
                  {"escape", 27}, {"space", 32},    {"delete", 127}, {"null", 0},      {"nul", 0}};

/* The character code that the text after #\ names, or -1. */
static int32_t character_code(const char *t) {
  if (t[0] && !t[1]) return (uint8_t)t[0];
  for (const auto &cn : char_names)
    if (strcmp(t, cn.name) == 0) return cn.code;
  if (t[0] == 'x' && t[1]) {
    int32_t value = 0;
    for (const char *p = t + 1; *p; p++) {
      int32_t d = digits[(uint8_t)*p];
      if (d >= 16) return -1;
      value = value * 16 + d;
      if (value > 255) return -1;
    }
    return value;
  }
  return -1;
}

/* An unrecognised # constant becomes an undefined object named by its text.
 * Read from a string port, a text such as <foo followed by a quoted part
 * ("bar">) is taken whole, so that such printed names read back as one object. */
zv_pointer unknown_sharp_constant(zv_scheme *sc, const char *name, zv_pointer pt) {
  size_t len = strlen(name);
  if (read_error_hook_has_functions(sc)) {
    /* the hook may supply the constant; history stays out of its run */
    bool history = zv_set_history_enabled(sc, false);
    zv_pointer text = make_string_with_length(sc, name, (zv_int)len);
    zv_pointer x = call_read_error_hook(sc, sc->T, text);
    zv_set_history_enabled(sc, history);
    if (x != sc->unspecified) return x;
    name = string_value(text); /* the hook may have overwritten the reader's buffer */
  }
  if (!pt || (len > 0 && name[len - 1] == '>')) return make_undefined(sc, name);
  if (is_input_port(pt) && pt != sc->standard_input && port_port(pt) && !port_is_closed(pt) && is_string_port(pt)) {
    const uint8_t *data = port_data(pt);
    zv_int pos = port_position(pt), size = port_data_size(pt);
    if (data && pos < size && data[pos] == '"') {
      zv_int close = pos + 1;
      while (close < size && data[close] != '"') close++;
      if (close >= size) return make_undefined(sc, name);
      zv_int end = close + 1;
      while (end < size && char_ok_in_a_name[data[end]]) end++;
      block_t *b = mallocate(sc, len + (size_t)(end - pos) + 1);
      char *text = (char *)b->dx.data;
      memcpy(text, name, len);
      memcpy(text + len, data + pos, (size_t)(end - pos));
      text[len + (end - pos)] = '\0';
      port_set_position(pt, end);
      zv_pointer p = make_undefined(sc, text);
      liberate(sc, b);
      return p;
    }
  }
  return make_undefined(sc, name);
}

/* A reader function gave several values for the text after #: no datum is
 * several values, and they are refused as a function port's are. */
[[noreturn]] __attribute__((cold, noinline)) static void several_sharp_values(zv_scheme *sc, zv_pointer str,
                                                                               zv_pointer v) {
  clear_flag(v, T_VALUES);
  sc->temp9 = v;
  zv_pointer shown = cons(sc, sc->values_symbol, v);
  sc->temp9 = sc->nil;
  zv_error(sc, sc->bad_result_symbol,
           set_elist_3(sc, text(sc, "#~A reader function returned several values: ~S"), str, shown));
  raise_returned(__func__);
}

/* Runs the reader functions of *#readers* listed for name's first byte, in
 * order, on a string holding name; the first result other than #f is the
 * constant. The loader mark of the current input port is off meanwhile. */
zv_pointer check_sharp_readers(zv_scheme *sc, const char *name) {
  zv_pointer port = sc->input_port;
  bool loader = port && is_input_port(port) && is_loader_port(port);
  if (loader) clear_loader_port(port);
  /* a real string, since a reader function may keep its argument */
  zv_pointer str = make_string_with_length(sc, name, (zv_int)strlen(name));
  gc_protect_via_stack(sc, str);
  zv_pointer value = sc->F;
  for (zv_pointer p = sc->sharp_readers->object.slt.val; is_pair(p); p = cdr(p)) {
    zv_pointer entry = car(p);
    if (is_pair(entry) && type(car(entry)) == T_CHARACTER && car(entry)->object.chr.c == (uint8_t)name[0]) {
      value = apply_from_c(sc, cdr(entry), set_plist_1(sc, str), RUN_USED);
      if (is_multiple_value(value)) several_sharp_values(sc, str, value);
      if (value != sc->F) break;
    }
  }
  gc_unprotect_via_stack(sc);
  if (loader) set_loader_port(port);
  return value;
}

zv_pointer make_sharp_constant(zv_scheme *sc, const char *name, zv_pointer pt, bool error_if_bad_number) {
  if (name[0] == 't' && (strcmp(name, "t") == 0 || strcmp(name, "true") == 0)) return sc->T;
  if (name[0] == 'f' && (strcmp(name, "f") == 0 || strcmp(name, "false") == 0)) return sc->F;
  if (name[0] == '_') {
    zv_pointer sym = make_symbol(sc, name + 1);
    if (!is_gensym(sym)) {
      zv_pointer slot = builtin_slot(sym);
      if (slot && is_slot(slot)) return slot->object.slt.val;
    }
    return make_undefined(sc, name);
  }
  if (sc->sharp_readers && is_slot(sc->sharp_readers) && !is_null(sc->sharp_readers->object.slt.val)) {
    zv_pointer x = check_sharp_readers(sc, name);
    if (x != sc->F) return x;
  }
  size_t len = strlen(name);
  if (len < 2) return unknown_sharp_constant(sc, name, pt);
  switch (name[0]) {
  case 'b':
  case 'o':
  case 'x': {
    int32_t radix = (name[0] == 'b') ? 2 : ((name[0] == 'o') ? 8 : 16);
    block_t *b = mallocate(sc, len);
    memcpy(b->dx.data, name + 1, len);
    zv_pointer x = make_atom(sc, (char *)b->dx.data, radix, false);
    liberate(sc, b);
    if (x == sc->F && error_if_bad_number) {
      char msg[256];
      snprintf(msg, sizeof(msg), "#%s is not a number", name);
      zv_pointer text = make_string_with_length(sc, msg, (zv_int)strlen(msg));
      return zv_error(sc, sc->read_error_symbol, cons(sc, text, sc->nil));
    }
    return x;
  }
  case '\\': {
    int32_t code = character_code(name + 1);
    if (code >= 0 && character_cells && type(&character_cells[code]) == T_CHARACTER) return &character_cells[code];
    return unknown_sharp_constant(sc, name, NULL);
  }
  case '<':
    if (strcmp(name, "<unspecified>") == 0) return sc->unspecified;
    if (strcmp(name, "<undefined>") == 0) return sc->undefined;
    if (strcmp(name, "<eof>") == 0) return eof_object;
    return unknown_sharp_constant(sc, name, pt);
  default:
    return unknown_sharp_constant(sc, name, NULL);
  }
}

zv_pointer g_sharp_readers_set(zv_scheme *sc, zv_pointer args) {
  zv_pointer v = car(cdr(args));
  if (is_null(v)) return v;
  if (is_pair(v)) {
    zv_pointer p = v;
    for (; is_pair(p); p = cdr(p)) {
      zv_pointer e = car(p);
      if (!is_pair(e) || type(car(e)) != T_CHARACTER) break;
      zv_pointer f = cdr(e);
      if (!t_procedure_p[type(f)] && !(is_c_object(f) && has_flag(f, T_SAFE_PROCEDURE))) break;
    }
    if (is_null(p)) return v;
  }
  static const char msg[] = "can't set *#readers* to ~S";
  return zv_error(sc, sc->wrong_type_arg_symbol, set_elist_2(sc, wrap_string(sc, msg, sizeof(msg) - 1), v));
}
