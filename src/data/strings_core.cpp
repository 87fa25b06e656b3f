/* String cells: owned heap strings registered on the strings collection list
 * (the sweep releases their text blocks), the shared empty string, permanent
 * strings, and the C interface to strings. */
#include "data/strings.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "core/blocks.h"
#include "core/error.h"
#include "core/gc.h"
#include "core/heap.h"
#include "core/opcodes.h"
#include "core/scratch.h"
#include "core/symbols.h"
#include "core/text.h"

/* ---- process-wide strings ---- */

zv_pointer nil_string = nullptr;

#define ZV_DESCRIPTION_DEF(global, text) zv_pointer global = nullptr;
ZV_DESCRIPTION_STRINGS(ZV_DESCRIPTION_DEF)
#undef ZV_DESCRIPTION_DEF

zv_pointer make_permanent_string(const char *text) {
  zv_pointer x = (zv_pointer)zv_c_calloc(1, sizeof(zv_cell));
  if (!x) {
    /* Only process start-up makes these, before any interpreter exists to
     * report through; there is nothing to fall back on. */
    fputs("zv: out of memory while making the constant strings\n", stderr);
    abort();
  }
  set_full_type(x, PERMANENT_STRING_TYPE);
  set_optimize_op(x, OP_CON);
  x->object.string.length = zv_int(safe_strlen(text));
  x->object.string.svalue = (char *)text;
  x->object.string.hash = 0;
  x->object.string.block = nullptr;
  return x;
}

void init_strings(void) {
  if (nil_string) return;
  /* Permanent but not immutable: a mutator given it finds no byte to
   * change (string-fill! and the copies into it succeed and write nothing;
   * an index into it is out of range). */
  nil_string = make_permanent_string("");
  set_full_type(nil_string, T_STRING | T_UNHEAP);
  set_optimize_op(nil_string, OP_CON);
#define ZV_DESCRIPTION_MAKE(global, text) global = make_permanent_string(text);
  ZV_DESCRIPTION_STRINGS(ZV_DESCRIPTION_MAKE)
#undef ZV_DESCRIPTION_MAKE
}

/* ---- owned strings ---- */

/* The text a string cell shows between being taken and getting its block. */
static char no_text[1] = {'\0'};

/* A new heap string cell of type word `type`, valid and empty, with room
 * reserved on the strings list so that registering it cannot fail. May
 * collect; the caller gives it its block and then registers it. */
static zv_pointer new_string_cell(zv_scheme *sc, uint64_t type) {
  zv_pointer x = new_cell(sc, type);
  x->object.string.length = 0;
  x->object.string.svalue = no_text;
  x->object.string.hash = 0;
  x->object.string.block = nullptr;
  gc_list_t *gl = sc->strings;
  if (gl->loc == gl->size) grow_gc_list(gl);
  return x;
}

/* Gives x the text of block b (len bytes and a NUL) and registers x. */
static zv_pointer own_block(zv_scheme *sc, zv_pointer x, block_t *b, zv_int len) {
  char *s = (char *)b->dx.data;
  s[len] = '\0';
  x->object.string.svalue = s;
  x->object.string.length = len;
  x->object.string.block = b;
  add_to_gc_list(sc->strings, x);
  return x;
}

zv_pointer make_string_with_length(zv_scheme *sc, const char *text, zv_int len) {
  zv_pointer x = new_string_cell(sc, OWNED_STRING_TYPE);
  block_t *b = mallocate(sc, size_t(len) + 1);
  if (len > 0) memcpy(b->dx.data, text, size_t(len));
  return own_block(sc, x, b, len);
}

zv_pointer make_empty_string(zv_scheme *sc, zv_int len, char fill) {
  if (len == 0) return nil_string;
  zv_pointer x = new_string_cell(sc, UNMARKED_STRING_TYPE);
  block_t *b = mallocate(sc, size_t(len) + 1);
  if (fill != 0) local_memset(b->dx.data, fill, size_t(len));
  return own_block(sc, x, b, len);
}

block_t *string_to_block(zv_scheme *sc, const char *text, zv_int len) {
  block_t *b = mallocate(sc, size_t(len) + 1);
  char *s = (char *)b->dx.data;
  if (len > 0) memcpy(s, text, size_t(len));
  s[len] = '\0';
  return b;
}

zv_pointer block_to_string(zv_scheme *sc, block_t *b, zv_int len) {
  zv_pointer x = new_string_cell(sc, OWNED_STRING_TYPE);
  return own_block(sc, x, b, len);
}

/* ---- C interface ---- */

/* A length the host's text cannot have (negative, bytes from a null
 * pointer, or more than make-string makes): out-of-range on the length
 * argument, nothing made. */
static zv_pointer bad_length_error(zv_scheme *sc, const char *caller, zv_int len) {
  return out_of_range_error_prepackaged(sc, wrap_string(sc, caller, zv_int(strlen(caller))), small_ints[3],
                                        wrap_integer(sc, len), (len < 0) ? its_negative_string : its_too_large_string);
}

bool zv_is_string(zv_pointer p) { return is_string(p); }

const char *zv_string(zv_pointer p) { return string_value(p); }

zv_int zv_string_length(zv_pointer p) { return string_length(p); }

zv_pointer zv_make_string(zv_scheme *sc, const char *str) {
  if (!str) return nil_string;
  return make_string_with_length(sc, str, zv_int(strlen(str)));
}

zv_pointer zv_make_string_with_length(zv_scheme *sc, const char *str, zv_int len) {
  return guard_entry(sc, [=] {
    if (len < 0 || (!str && len > 0) || len > sc->max_string_length)
      return bad_length_error(sc, "zv_make_string_with_length", len);
    return make_string_with_length(sc, str, len);
  });
}

zv_pointer zv_make_string_wrapper(zv_scheme *sc, const char *str) {
  return wrap_string(sc, str, zv_int(safe_strlen(str)));
}

zv_pointer zv_make_permanent_string(zv_scheme *sc, const char *str) {
  if (!str) return nil_string;
  size_t len = strlen(str);
  char *s = permalloc(sc, len + 1);
  memcpy(s, str, len + 1);
  zv_pointer x = alloc_pointer(sc);
  set_full_type(x, PERMANENT_STRING_TYPE);
  set_optimize_op(x, OP_CON);
  x->object.string.length = zv_int(len);
  x->object.string.svalue = s;
  x->object.string.hash = 0;
  x->object.string.block = nullptr;
  return x;
}
