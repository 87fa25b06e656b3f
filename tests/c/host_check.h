/* What every C host test shares: the host hook, a failure count with a
 * CHECK that reports the line, a check of an evaluation's written value, and
 * a holder for compiling an expression. */
#ifndef ZV_TESTS_C_HOST_CHECK_H
#define ZV_TESTS_C_HOST_CHECK_H

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include "zv.h"

void GL_update(void) {}

static int failures = 0;
#define CHECK(cond)                                                      \
  do {                                                                   \
    if (!(cond)) {                                                       \
      fprintf(stderr, "%s:%d: failed: %s\n", __FILE__, __LINE__, #cond); \
      failures++;                                                        \
    }                                                                    \
  } while (0)

/* code's value, written, must be want: a failure is counted and reported */
static inline void check_text(zv_scheme *sc, const char *code, const char *want) {
  char *got = zv_object_to_c_string(sc, zv_eval_c_string(sc, code));
  if (strcmp(got, want) != 0) {
    fprintf(stderr, "%s: got %s, want %s\n", code, got, want);
    failures++;
  }
  free(got);
}

/* text with each $ replaced by dollar and each & by amp (when not null),
 * into out */
static inline void substitute(const char *text, const char *dollar, const char *amp, char *out, size_t size) {
  size_t n = 0;
  for (const char *p = text; *p; p++) {
    const char *name = (*p == '$') ? dollar : (*p == '&') ? amp : NULL;
    size_t len = name ? strlen(name) : 1;
    if (n + len + 1 >= size) break;
    if (name) {
      memcpy(out + n, name, len);
      n += len;
    } else
      out[n++] = *p;
  }
  out[n] = '\0';
}

/* body's value (its error's type, if it raises) must be want at top level,
 * then in the first and second call of a function body-n made of it */
static inline void check_body_three_ways(zv_scheme *sc, const char *body, const char *want, int n) {
  char text[1024], twice[512];
  snprintf(text, sizeof text, "(catch #t (lambda () %s) (lambda (type info) type))", body);
  check_text(sc, text, want);
  snprintf(text, sizeof text, "(define (body-%d) (catch #t (lambda () %s) (lambda (type info) type)))", n, body);
  zv_eval_c_string(sc, text);
  snprintf(text, sizeof text, "(list (body-%d) (body-%d))", n, n);
  snprintf(twice, sizeof twice, "(%s %s)", want, want);
  check_text(sc, text, twice);
}

/* a protected holder of the expression text */
static inline zv_pointer holder(zv_scheme *sc, const char *text) {
  zv_int loc = zv_gc_protect(sc, zv_eval_c_string(sc, text));
  zv_pointer h = zv_cons(sc, zv_gc_protected_at(sc, loc), zv_nil(sc));
  zv_gc_protect_via_location(sc, h, loc);
  return h;
}

#endif
