/* String literals: the bytes between double quotes with their backslash
 * escapes. String ports take literals without escapes straight from their
 * text; everything else goes byte by byte through strbuf. */
#include <string.h>

#include "core/cell.h"
#include "core/protect.h"
#include "data/chars.h"
#include "data/numbers.h"
#include "data/strings.h"
#include "io/ports.h"
#include "io/tokens.h"

/* ---- errors ---- */

/* End of input inside a literal: strbuf keeps at most the first 8 of the n
 * bytes at text (the culprit of the message). */
static zv_pointer unterminated_string(zv_scheme *sc, const char *text, zv_int n) {
  if (n > 8) n = 8;
  memmove(sc->strbuf, text, size_t(n));
  sc->strbuf[n] = '\0';
  return string_read_error(sc, "end of input encountered while in a string");
}

/* ---- escapes ---- */

/* Stores byte c at strbuf[i], growing strbuf first when needed. */
static inline void store(zv_scheme *sc, zv_int i, int32_t c) {
  if (i + 1 >= sc->strbuf_size) resize_strbuf(sc, i + 1);
  sc->strbuf[i] = (char)c;
}

/* After "\x": pairs of hexadecimal digits, each a byte, until ";" (taken),
 * a double quote (left to end the string) or any other byte (kept as
 * itself). Returns the new index, or -1 after an error that returned. */
static zv_int read_x_char(zv_scheme *sc, zv_int i, zv_pointer pt) {
  for (;;) {
    int32_t c = inchar(pt);
    if (c == EOF) break;
    if (c == ';') return i;
    if (c == '"') {
      backchar(c, pt);
      return i;
    }
    int32_t hi = digits[c];
    if (hi >= 16) {
      store(sc, i++, c);
      return i;
    }
    int32_t c2 = inchar(pt);
    if (c2 == EOF) break;
    if (c2 == ';' || c2 == '"') {
      store(sc, i++, hi);
      if (c2 == '"') backchar(c2, pt);
      return i;
    }
    int32_t lo = digits[c2];
    if (lo >= 16) {
      store(sc, i++, hi);
      store(sc, i++, c2);
      return i;
    }
    store(sc, i++, hi * 16 + lo);
  }
  read_error(sc, "#<eof> in midst of hex-char");
  return -1;
}

/* An escape the table does not know: the byte of the character that
 * *read-error-hook* returns for (#f c), or the error. The hook runs Scheme
 * code, which may read and so reuse strbuf: the i bytes gathered so far are
 * kept aside meanwhile. Returns -1 after an error that returned. */
static int32_t unknown_string_constant(zv_scheme *sc, int32_t c, zv_int i) {
  if (read_error_hook_has_functions(sc)) {
    zv_pointer saved = make_string_with_length(sc, sc->strbuf, i);
    gc_protect_via_stack(sc, saved);
    zv_pointer x = call_read_error_hook(sc, sc->F, make_character((uint8_t)c));
    gc_unprotect_via_stack(sc);
    if (i + 1 >= sc->strbuf_size) resize_strbuf(sc, i + 1);
    memcpy(sc->strbuf, string_value(saved), size_t(i));
    if (is_character(x)) return character(x);
  }
  read_error(sc, "unknown backslash usage -- perhaps you meant two backslashes?");
  return -1;
}

/* ---- the two paths ---- */

/* Byte by byte through the port's read_character, with i bytes already in
 * strbuf. Null after an error that returned. */
static zv_pointer read_string_slowly(zv_scheme *sc, zv_pointer pt, zv_int i) {
  int32_t (*read_character)(zv_scheme *, zv_pointer) = port_pf(pt)->read_character;
  for (;;) {
    int32_t c = read_character(sc, pt);
    switch (c) {
    case '"': return make_string_with_length(sc, sc->strbuf, i);
    case EOF: unterminated_string(sc, sc->strbuf, i); return nullptr;
    case '\n': port_port(pt)->line_number++; break;
    case '\\':
      c = inchar(pt);
      switch (c) {
      case '"':
      case '\\':
      case '|':
      case '/': break;
      case 'n': c = '\n'; break;
      case 't': c = '\t'; break;
      case 'r': c = '\r'; break;
      case 'b': c = '\b'; break;
      case 'f': c = '\f'; break;
      case '\n':
      case '\r': continue; /* a line continuation: both bytes go */
      case 'x':
        i = read_x_char(sc, i, pt);
        if (i < 0) return nullptr;
        continue;
      case EOF: unterminated_string(sc, sc->strbuf, i); return nullptr;
      default:
        c = unknown_string_constant(sc, c, i);
        if (c < 0) return nullptr;
        break;
      }
      break;
    default: break;
    }
    store(sc, i++, c);
  }
}

/* A string port's literal without escapes, made straight from its text.
 * Null when a backslash comes first: its preceding bytes are then in
 * strbuf (*collected of them) and the position is at the backslash. */
static zv_pointer read_string_constant(zv_scheme *sc, zv_pointer pt, zv_int *collected, bool *failed) {
  const char *data = (const char *)port_data(pt);
  const char *start = data + port_position(pt);
  if (*start == '"') {
    port_set_position(pt, start + 1 - data);
    return nil_string;
  }
  /* the first search stops at a NUL: the text ends there */
  const char *p = strpbrk(start, "\"\n\\");
  if (p && *p == '\n') {
    /* past an LF the literal runs on to the end of the port's text: a NUL
     * byte there is part of the string */
    const char *end = data + port_data_size(pt);
    for (; p < end && *p != '"' && *p != '\\'; p++)
      if (*p == '\n') port_port(pt)->line_number++;
    if (p == end) p = nullptr;
  }
  if (!p) {
    port_set_position(pt, port_data_size(pt));
    *failed = true;
    unterminated_string(sc, start, zv_int(strlen(start)));
    return nullptr;
  }
  if (*p == '"') {
    zv_pointer s = make_string_with_length(sc, start, p - start);
    port_set_position(pt, p + 1 - data);
    return s;
  }
  zv_int n = p - start;
  if (n + 1 >= sc->strbuf_size) resize_strbuf(sc, n + 1);
  memcpy(sc->strbuf, start, size_t(n));
  port_set_position(pt, p - data);
  *collected = n;
  return nullptr;
}

void read_double_quote(zv_scheme *sc) {
  zv_pointer pt = sc->input_port;
  zv_pointer s = nullptr;
  zv_int collected = 0;
  bool failed = false;
  if (is_string_port(pt)) s = read_string_constant(sc, pt, &collected, &failed);
  if (!s && !failed) s = read_string_slowly(sc, pt, collected);
  if (!s) return; /* an error returned; sc->value holds what it left */
  /* the shared empty string is process-wide: never written */
  if (sc->safety > 1 && s != nil_string) set_immutable(s);
  sc->value = s;
}
