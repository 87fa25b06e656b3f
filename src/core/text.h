/* Byte-string helpers: null-tolerant length and comparison, owned copies,
 * bounded concatenation, and non-negative integers written as decimal text
 * into the interpreter's reusable buffers. None of them allocates cells. */
#ifndef ZV_CORE_TEXT_H
#define ZV_CORE_TEXT_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "core/scheme.h"

/* Bytes before the first NUL; 0 for a null pointer. */
inline size_t safe_strlen(const char *str) { return str ? strlen(str) : 0; }

/* A NUL-terminated copy from the C allocator, owned by the caller: an empty
 * text for null or ""; null for a text over 2^48 bytes or when memory fails. */
char *copy_string(const char *str);

/* The two texts are equal up to and including the NUL (both non-null). */
inline bool local_strcmp(const char *s1, const char *s2) { return strcmp(s1, s2) == 0; }

/* With a null argument, true only when both are null; else local_strcmp. */
inline bool safe_strcmp(const char *s1, const char *s2) {
  if (!s1 || !s2) return s1 == s2;
  return local_strcmp(s1, s2);
}

/* The first n bytes are equal; NUL bytes compare like any other. */
inline bool local_strncmp(const char *s1, const char *s2, size_t n) { return memcmp(s1, s2, n) == 0; }

inline void local_memset(void *s, int val, size_t n) { memset(s, val, n); }

/* Appends the texts (ended by a null pointer) to the text in dst, keeping
 * the whole within len - 1 bytes and a NUL; returns the new length. */
size_t catstrs(char *dst, size_t len, ...);

/* Writes the texts (ended by a null pointer) from the start of dst, then a
 * NUL; returns the length. dst must be large enough. */
size_t catstrs_direct(char *dst, ...);

/* The decimal digits of num >= 0 in int_to_str3, followed by endc unless it
 * is NUL; *len receives the text's length plus one (the NUL). */
char *pos_int_to_str(zv_scheme *sc, zv_int num, zv_int *len, char endc);

/* The decimal digits of num >= 0 in int_to_str4 ... */
char *pos_int_to_str_direct(zv_scheme *sc, zv_int num);
/* ... and in int_to_str5, so that two numbers can be used together. */
char *pos_int_to_str_direct_1(zv_scheme *sc, zv_int num);

#endif
