/* Byte-string helpers shared across the interpreter (see text.h). */
#include "core/text.h"

#include <stdarg.h>
#include <stdlib.h>

#include "core/blocks.h"

constexpr size_t LONGEST_COPIED_TEXT = size_t(1) << 48;

char *copy_string(const char *str) {
  size_t len = safe_strlen(str);
  if (len > LONGEST_COPIED_TEXT) return nullptr;
  char *p = (char *)zv_c_malloc(len + 1);
  if (!p) return nullptr;
  if (len > 0) memcpy(p, str, len);
  p[len] = '\0';
  return p;
}

size_t catstrs(char *dst, size_t len, ...) {
  size_t limit = (len > 0) ? len - 1 : 0;
  size_t pos = 0;
  while (pos < limit && dst[pos] != '\0') pos++;
  va_list ap;
  va_start(ap, len);
  for (const char *s = va_arg(ap, const char *); s; s = va_arg(ap, const char *))
    while (*s && pos < limit) dst[pos++] = *s++;
  va_end(ap);
  if (len > 0) dst[pos] = '\0';
  return pos;
}

size_t catstrs_direct(char *dst, ...) {
  size_t pos = 0;
  va_list ap;
  va_start(ap, dst);
  for (const char *s = va_arg(ap, const char *); s; s = va_arg(ap, const char *))
    while (*s) dst[pos++] = *s++;
  va_end(ap);
  dst[pos] = '\0';
  return pos;
}

/* Writes the digits of num >= 0 backwards, ending just before `end` in buf;
 * returns the first digit. A negative num (which callers never pass) is
 * written as 0 rather than read past the buffer. */
static char *digits_before(char *end, zv_int num) {
  uint64_t n = num < 0 ? 0 : uint64_t(num);
  char *p = end;
  do {
    *--p = "0123456789"[n % 10];
    n /= 10;
  } while (n > 0);
  return p;
}

char *pos_int_to_str(zv_scheme *sc, zv_int num, zv_int *len, char endc) {
  char *buf = sc->int_to_str3;
  char *end = buf + 31;
  *end = '\0';
  if (endc != '\0') *--end = endc;
  char *p = digits_before(end, num);
  if (len) *len = (buf + 32) - p;
  return p;
}

char *pos_int_to_str_direct(zv_scheme *sc, zv_int num) {
  sc->int_to_str4[31] = '\0';
  return digits_before(sc->int_to_str4 + 31, num);
}

char *pos_int_to_str_direct_1(zv_scheme *sc, zv_int num) {
  sc->int_to_str5[31] = '\0';
  return digits_before(sc->int_to_str5 + 31, num);
}
