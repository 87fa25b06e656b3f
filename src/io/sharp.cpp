/* The "#" dispatcher of the reader: vector openers with their dimension
 * counts, "#|" and "#!" block comments, "#:" keywords, and the sharp
 * constants whose text the port's read_sharp operation then converts. */
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "core/cell.h"
#include "core/error.h"
#include "core/lets.h"
#include "core/scratch.h"
#include "data/chars.h"
#include "data/lists.h"
#include "data/numbers.h"
#include "data/strings.h"
#include "io/ports.h"
#include "io/tokens.h"

/* ---- errors ---- */

/* These errors carry their message (and its arguments) as they are, with
 * no file and line added. Each new cell goes straight into the marked
 * scratch list, so none is lost to a collection. */
static zv_pointer sharp_error(zv_scheme *sc, const char *message) {
  zv_pointer info = set_elist_1(sc, sc->F);
  set_car(info, make_string_with_length(sc, message, zv_int(strlen(message))));
  return zv_error(sc, sc->read_error_symbol, info);
}

/* "reading #~A...: ..." naming the count's digits (in strbuf) and n, and,
 * when limit is not negative, the limit. */
static zv_pointer count_error(zv_scheme *sc, const char *control, zv_int ndigits, zv_int n, zv_int limit) {
  zv_pointer info = (limit >= 0) ? set_elist_4(sc, sc->F, sc->F, sc->F, sc->F) : set_elist_3(sc, sc->F, sc->F, sc->F);
  set_car(info, make_string_with_length(sc, control, zv_int(strlen(control))));
  set_car(cdr(info), make_string_with_length(sc, sc->strbuf, ndigits));
  set_car(cddr(info), zv_make_integer(sc, n));
  if (limit >= 0) set_car(cdddr(info), zv_make_integer(sc, limit));
  return zv_error(sc, sc->read_error_symbol, info);
}

/* ---- vector openers ---- */

static token_t vector_token_of(int32_t letter) {
  switch (letter) {
  case 'i': return TOKEN_INT_VECTOR;
  case 'r': return TOKEN_FLOAT_VECTOR;
  case 'u': return TOKEN_BYTE_VECTOR;
  default: return TOKEN_VECTOR;
  }
}

/* After "#" and the digit `first`: a count N followed by "d(", "i(", "r("
 * or "u(" sets sc->w to N and gives that letter's vector token (only "d("
 * when only_d). Anything else gives back every byte read after the first
 * digit and yields TOKEN_SHARP_CONST with the digit in strbuf[0]. A file
 * port takes the bytes back through ungetc, whose pushback is unbounded in
 * the C libraries this runs on (glibc, BSD). */
static token_t read_dimensions(zv_scheme *sc, zv_pointer pt, int32_t first, bool only_d) {
  zv_int n = first - '0', ndigits = 1;
  sc->strbuf[0] = (char)first;
  int32_t c;
  for (;;) {
    c = inchar(pt);
    if (c == EOF) {
      sharp_error(sc, "unexpected end of input while reading #n...");
      return TOKEN_EOF;
    }
    if (digits[c] >= 10) break;
    if (ndigits + 1 >= sc->strbuf_size) resize_strbuf(sc, ndigits + 1);
    sc->strbuf[ndigits++] = (char)c;
    /* a count that would overflow is too large whatever the limit */
    bool overflow = n > (INT64_MAX - 9) / 10;
    n = overflow ? INT64_MAX : 10 * n + digits[c];
    if (n <= 0) {
      count_error(sc, "reading #~A...: ~A must be a positive integer", ndigits, n, -1);
      return TOKEN_EOF;
    }
    if (overflow || n > sc->max_vector_dimensions) {
      count_error(sc, "reading #~A...: ~A is too large, (*zv* 'max-vector-dimensions): ~A", ndigits, n,
                  sc->max_vector_dimensions);
      return TOKEN_EOF;
    }
  }
  if (c == 'd' || c == 'i' || c == 'r' || c == 'u') {
    int32_t e = inchar(pt);
    if (e == EOF) {
      sharp_error(sc, "unexpected end of input while reading #n()");
      return TOKEN_EOF;
    }
    if (e == '(' && (!only_d || c == 'd')) {
      sc->w = zv_make_integer(sc, n);
      return vector_token_of(c);
    }
    backchar(e, pt);
  }
  backchar(c, pt);
  for (zv_int j = ndigits - 1; j >= 1; j--) backchar((uint8_t)sc->strbuf[j], pt);
  sc->strbuf[0] = (char)first;
  return TOKEN_SHARP_CONST;
}

/* After "#i", "#r" or "#u": "(" or a count with "d(" opens a vector of the
 * letter's kind; anything else is given back, and the letter starts a
 * sharp constant ("#i5"). The byte after the letter is examined directly:
 * only "(" and a digit can open a vector, so no other byte needs the whole
 * "#" dispatch (which would nest a call per letter of "#iiii..."). */
static token_t read_vector_letter(zv_scheme *sc, zv_pointer pt, int32_t letter) {
  int32_t c = inchar(pt);
  if (c == EOF) {
    sharp_error(sc, "unexpected '#' at end of input");
    return TOKEN_EOF;
  }
  if (c == '(') {
    sc->w = int_one;
    return vector_token_of(letter);
  }
  if (digits[c] < 10) {
    token_t t = read_dimensions(sc, pt, c, true);
    if (t == TOKEN_VECTOR) return vector_token_of(letter);
    if (t != TOKEN_SHARP_CONST) return t; /* an error returned */
  }
  backchar(c, pt);
  sc->strbuf[0] = (char)letter;
  return TOKEN_SHARP_CONST;
}

/* ---- block comments ---- */

/* "#|" to the next "|#"; comments do not nest. */
static bool skip_bar_comment(zv_scheme *sc, zv_pointer pt) {
  if (is_string_port(pt)) {
    const uint8_t *data = port_data(pt);
    zv_int size = port_data_size(pt), start = port_position(pt), pos = start;
    for (;;) {
      const uint8_t *bar = (pos < size) ? (const uint8_t *)memchr(data + pos, '|', size_t(size - pos)) : nullptr;
      if (!bar) {
        port_set_position(pt, size);
        sharp_error(sc, "unexpected end of input while reading #|");
        return false;
      }
      zv_int b = bar - data;
      if (b + 1 < size && data[b + 1] == '#') {
        for (zv_int i = start; i < b; i++)
          if (data[i] == '\n') port_port(pt)->line_number++;
        port_set_position(pt, b + 2);
        return true;
      }
      pos = b + 1;
    }
  }
  FILE *fp = port_file(pt);
  int32_t prev = ' ', c;
  for (;;) {
    c = fgetc(fp);
    if (c == EOF) {
      sharp_error(sc, "unexpected end of input while reading #|");
      return false;
    }
    if (c == '\n') port_port(pt)->line_number++;
    if (c == '#' && prev == '|') return true;
    prev = c;
  }
}

/* "#!" to the next "!#". */
static bool skip_bang_comment(zv_scheme *sc, zv_pointer pt) {
  int32_t prev = ' ', c;
  for (;;) {
    c = inchar(pt);
    if (c == EOF) {
      sharp_error(sc, "unexpected end of input while reading #!");
      return false;
    }
    if (c == '#' && prev == '!') return true;
    prev = c;
  }
}

/* Whether *#readers* lists a function for the character c. */
static bool has_sharp_reader(zv_scheme *sc, uint8_t c) {
  zv_pointer slot = sc->sharp_readers;
  if (!slot || !is_slot(slot)) return false;
  for (zv_pointer p = slot_value(slot); is_pair(p); p = cdr(p))
    if (is_pair(car(p)) && is_character(caar(p)) && character(caar(p)) == c) return true;
  return false;
}

/* ---- the dispatcher ---- */

token_t read_sharp_1(zv_scheme *sc, zv_pointer pt, bool *comment) {
  int32_t c = inchar(pt);
  switch (c) {
  case EOF: sharp_error(sc, "unexpected '#' at end of input"); return TOKEN_EOF;
  case '(': sc->w = int_one; return TOKEN_VECTOR;
  case 'i':
  case 'r': return read_vector_letter(sc, pt, c);
  case 'u': {
    int32_t d = inchar(pt);
    if (d == '8') {
      int32_t e = inchar(pt);
      if (e == '(') {
        sc->w = int_one;
        return TOKEN_BYTE_VECTOR;
      }
      backchar(e, pt);
    }
    backchar(d, pt);
    return read_vector_letter(sc, pt, 'u');
  }
  case '0': case '1': case '2': case '3': case '4':
  case '5': case '6': case '7': case '8': case '9':
    return read_dimensions(sc, pt, c, false);
  case ':': sc->strbuf[0] = ':'; return TOKEN_ATOM; /* #:abc reads as :abc */
  case '!':
    if (has_sharp_reader(sc, '!')) {
      sc->strbuf[0] = '!';
      return TOKEN_SHARP_CONST;
    }
    *comment = skip_bang_comment(sc, pt);
    return TOKEN_EOF;
  case '|':
    *comment = skip_bar_comment(sc, pt);
    return TOKEN_EOF;
  default: sc->strbuf[0] = (char)c; return TOKEN_SHARP_CONST;
  }
}

token_t read_sharp(zv_scheme *sc, zv_pointer pt) {
  bool comment = false;
  token_t t = read_sharp_1(sc, pt, &comment);
  return comment ? token(sc) : t;
}
