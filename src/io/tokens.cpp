/* The reader's tokenizer: token dispatch, the white-space, comment and name
 * operations of the readable input port tables, the one-byte name cache,
 * and the read errors that quote the port's context. The "#" syntax is in
 * sharp.cpp, string literals in string_literals.cpp. */
#include "io/tokens.h"

#include <stdio.h>
#include <string.h>

#include "core/blocks.h"
#include "core/cell.h"
#include "core/error.h"
#include "core/lets.h"
#include "core/protect.h"
#include "core/scratch.h"
#include "core/symbols.h"
#include "data/numbers.h"
#include "data/strings.h"
#include "io/ports.h"

/* ---- the one-byte name cache ---- */

void init_singletons(zv_scheme *sc) {
  sc->singletons = (zv_pointer *)permalloc(sc, 256 * sizeof(zv_pointer));
  memclr(sc->singletons, 256 * sizeof(zv_pointer));
  for (int c = '0'; c <= '9'; c++) sc->singletons[c] = zv_make_integer(sc, c - '0');
  for (const char *p = "+-*/<>="; *p; p++) sc->singletons[(uint8_t)*p] = make_symbol_with_length(sc, p, 1);
}

/* A one-byte name read from a string port. Every cached value is permanent
 * (an interned symbol or a small integer), so the cache needs no marking. */
static zv_pointer one_byte_name(zv_scheme *sc, uint8_t c) {
  zv_pointer *cache = sc->singletons;
  if (cache && cache[c]) return cache[c];
  char text[2] = {(char)c, '\0'};
  zv_pointer x = number_table[c] ? make_atom(sc, text, 10, true) : make_symbol_with_length(sc, text, 1);
  if (cache) cache[c] = x;
  return x;
}

/* ---- white space ---- */

int32_t file_read_white_space(zv_scheme *, zv_pointer pt) {
  FILE *fp = port_file(pt);
  int32_t c;
  while (white_space[c = fgetc(fp)])
    if (c == '\n') port_port(pt)->line_number++;
  return c;
}

int32_t terminated_string_read_white_space(zv_scheme *, zv_pointer pt) {
  const uint8_t *data = port_data(pt);
  zv_int pos = port_position(pt);
  while (white_space[data[pos]]) {
    if (data[pos] == '\n') port_port(pt)->line_number++;
    pos++;
  }
  uint8_t c = data[pos];
  if (c == 0) {
    port_set_position(pt, port_data_size(pt));
    return 0;
  }
  port_set_position(pt, pos + 1);
  return c;
}

/* ---- ";" comments ---- */

/* Skips the rest of the line; false at end of input. The line count goes
 * up even then. */
static bool file_skip_comment(zv_pointer pt) {
  FILE *fp = port_file(pt);
  int32_t c;
  do c = fgetc(fp);
  while (c != '\n' && c != EOF);
  port_port(pt)->line_number++;
  return c != EOF;
}

/* The same over a string port's text; a NUL ends the text. */
static bool string_skip_comment(zv_pointer pt) {
  const char *data = (const char *)port_data(pt);
  const char *nl = strchr(data + port_position(pt), '\n');
  if (!nl) {
    port_set_position(pt, port_data_size(pt));
    return false;
  }
  port_set_position(pt, nl + 1 - data);
  port_port(pt)->line_number++;
  return true;
}

token_t file_read_semicolon(zv_scheme *sc, zv_pointer pt) { return file_skip_comment(pt) ? token(sc) : TOKEN_EOF; }

token_t string_read_semicolon(zv_scheme *sc, zv_pointer pt) {
  return string_skip_comment(pt) ? token(sc) : TOKEN_EOF;
}

/* ---- tokens ---- */

token_t token(zv_scheme *sc) {
  zv_pointer pt = sc->input_port;
  const port_functions_t *pf = port_pf(pt);
  for (;;) {
    int32_t c = pf->read_white_space(sc, pt);
    switch (c) {
    case -1:
    case 0: return TOKEN_EOF;
    case '(': return TOKEN_LEFT_PAREN;
    case ')': return TOKEN_RIGHT_PAREN;
    case '.': return read_dot(sc, pt);
    case '\'': return TOKEN_QUOTE;
    case '"': return TOKEN_DOUBLE_QUOTE;
    case '`': return TOKEN_BACK_QUOTE;
    case ',': return read_comma(sc, pt);
    case ';':
      /* The built-in comment operations are run here rather than through
       * the slot (which ends by calling token), so that a file of a million
       * comment lines does not nest a million calls. */
      if (pf->read_semicolon == file_read_semicolon) {
        if (!file_skip_comment(pt)) return TOKEN_EOF;
        continue;
      }
      if (pf->read_semicolon == string_read_semicolon) {
        if (!string_skip_comment(pt)) return TOKEN_EOF;
        continue;
      }
      return pf->read_semicolon(sc, pt);
    case '#': {
      bool comment = false;
      token_t t = read_sharp_1(sc, pt, &comment);
      if (!comment) return t;
      continue; /* a block comment: as for ";" */
    }
    default: sc->strbuf[0] = (char)c; return TOKEN_ATOM;
    }
  }
}

token_t read_dot(zv_scheme *sc, zv_pointer pt) {
  int32_t c = inchar(pt);
  if (c == EOF) {
    sc->strbuf[0] = '.';
    return TOKEN_DOT;
  }
  backchar(c, pt);
  if (!char_ok_in_a_name[c] && c != 0) return TOKEN_DOT;
  sc->strbuf[0] = '.';
  return TOKEN_ATOM;
}

token_t read_comma(zv_scheme *sc, zv_pointer pt) {
  int32_t c = inchar(pt);
  if (c == '@') return TOKEN_AT_MARK;
  if (c == EOF)
    sc->strbuf[0] = ',';
  else
    backchar(c, pt);
  return TOKEN_COMMA;
}

/* ---- names ---- */

static bool sharp_readers_active(zv_scheme *sc) {
  zv_pointer slot = sc->sharp_readers;
  return slot && is_slot(slot) && is_pair(slot_value(slot));
}

/* make_sharp_constant on the len bytes of the name in strbuf. *#readers*
 * functions and *read-error-hook* run Scheme code, which may read and so
 * overwrite or move strbuf: while either has functions the conversion
 * works on a private copy. */
static zv_pointer sharp_constant_of_strbuf(zv_scheme *sc, zv_pointer pt, zv_int len) {
  if (!sharp_readers_active(sc) && !read_error_hook_has_functions(sc))
    return make_sharp_constant(sc, sc->strbuf, pt, true);
  zv_pointer copy = make_string_with_length(sc, sc->strbuf, len);
  gc_protect_via_stack(sc, copy);
  zv_pointer x = make_sharp_constant(sc, string_value(copy), pt, true);
  gc_unprotect_via_stack(sc);
  return x;
}

zv_pointer file_read_name_or_sharp(zv_scheme *sc, zv_pointer pt, bool atom_case) {
  FILE *fp = port_file(pt);
  zv_int i = 1;
  int32_t c;
  for (;;) {
    c = fgetc(fp);
    if (c == '\n') port_port(pt)->line_number++;
    if (i + 1 >= sc->strbuf_size) resize_strbuf(sc, i + 1);
    sc->strbuf[i++] = (char)c;
    if (c == EOF || !char_ok_in_a_name[c]) break;
  }
  zv_int len;
  if (i == 2 && sc->strbuf[0] == '\\' && c != EOF) {
    /* "#\(", "#\;", "#\ ": the delimiter is the character's name */
    sc->strbuf[2] = '\0';
    len = 2;
  } else {
    if (c != EOF) {
      ungetc(c, fp);
      if (c == '\n') port_port(pt)->line_number--;
    }
    len = i - 1;
    sc->strbuf[len] = '\0';
  }
  if (atom_case) return make_atom(sc, sc->strbuf, 10, true);
  return sharp_constant_of_strbuf(sc, pt, len);
}

zv_pointer file_read_name(zv_scheme *sc, zv_pointer pt) { return file_read_name_or_sharp(sc, pt, true); }
zv_pointer file_read_sharp(zv_scheme *sc, zv_pointer pt) { return file_read_name_or_sharp(sc, pt, false); }

/* Scans a name on a string port whose first byte lies just before the
 * position: the index of the stopping byte. The position moves there, or
 * to the end of the text when the stopping byte is a NUL. */
static zv_int scan_name(zv_pointer pt) {
  const uint8_t *data = port_data(pt);
  zv_int p = port_position(pt);
  while (char_ok_in_a_name[data[p]]) p++;
  port_set_position(pt, (data[p] == 0) ? port_data_size(pt) : p);
  return p;
}

/* The k bytes of a name from start, NUL-terminated in strbuf. */
static void copy_to_strbuf(zv_scheme *sc, const uint8_t *start, zv_int k) {
  if (k + 1 >= sc->strbuf_size) resize_strbuf(sc, k + 1);
  memcpy(sc->strbuf, start, size_t(k));
  sc->strbuf[k] = '\0';
}

/* The common part of the string-port name readers: null when the name must
 * go to the number parser, with *start and *end framing it in the text. */
static zv_pointer string_name_fast(zv_scheme *sc, zv_pointer pt, uint8_t **start, zv_int *end) {
  uint8_t *data = port_data(pt);
  zv_int pos = port_position(pt);
  if (!char_ok_in_a_name[data[pos]]) return one_byte_name(sc, (uint8_t)sc->strbuf[0]);
  zv_int stop = scan_name(pt);
  if (!number_table[(uint8_t)sc->strbuf[0]])
    return make_symbol_with_length(sc, (const char *)data + pos - 1, stop - pos + 1);
  *start = data + pos - 1;
  *end = stop;
  return nullptr;
}

zv_pointer string_read_name(zv_scheme *sc, zv_pointer pt) {
  uint8_t *start;
  zv_int stop;
  zv_pointer x = string_name_fast(sc, pt, &start, &stop);
  if (x) return x;
  /* the port owns its text: terminate the name in place for the parser */
  uint8_t *end = port_data(pt) + stop, saved = *end;
  *end = '\0';
  x = make_atom(sc, (char *)start, 10, true);
  *end = saved;
  return x;
}

zv_pointer string_read_name_no_free(zv_scheme *sc, zv_pointer pt) {
  uint8_t *start;
  zv_int stop;
  zv_pointer x = string_name_fast(sc, pt, &start, &stop);
  if (x) return x;
  copy_to_strbuf(sc, start, port_data(pt) + stop - start);
  return make_atom(sc, sc->strbuf, 10, true);
}

zv_pointer string_read_sharp(zv_scheme *sc, zv_pointer pt) {
  const uint8_t *data = port_data(pt);
  zv_int pos = port_position(pt);
  uint8_t c = data[pos];
  if (char_ok_in_a_name[c]) {
    zv_int stop = scan_name(pt);
    copy_to_strbuf(sc, data + pos - 1, stop - pos + 1);
    return sharp_constant_of_strbuf(sc, pt, stop - pos + 1);
  }
  switch (sc->strbuf[0]) {
  case '\\':
    /* a delimiter names its character: "#\(", "#\ " */
    sc->strbuf[1] = (char)c;
    sc->strbuf[2] = '\0';
    if (c == 0)
      port_set_position(pt, port_data_size(pt)); /* a NUL ends the text, as everywhere */
    else {
      if (c == '\n') port_port(pt)->line_number++;
      port_set_position(pt, pos + 1);
    }
    return sharp_constant_of_strbuf(sc, pt, 2);
  case 't': return sc->T;
  case 'f': return sc->F;
  default: sc->strbuf[1] = '\0'; return sharp_constant_of_strbuf(sc, pt, 1);
  }
}

/* ---- *read-error-hook* ---- */

bool read_error_hook_has_functions(zv_scheme *sc) {
  zv_pointer hook = sc->read_error_hook;
  if (!hook || !has_closure_let(hook)) return false;
  /* a hook keeps its function list in its let's `body` */
  zv_pointer slot = symbol_to_local_slot(sc, sc->body_symbol, closure_let(hook));
  return is_slot(slot) && is_pair(slot_value(slot));
}

zv_pointer call_read_error_hook(zv_scheme *sc, zv_pointer type, zv_pointer data) {
  return zv_call(sc, sc->read_error_hook, error_list_2(sc, type, data));
}

/* ---- read errors ---- */

static inline bool ends_context(uint8_t c) { return c == 0 || c == '\n' || c == '\r'; }

/* "... text ..." around the position of a string port: back to the start
 * of the line or 40 bytes, forward to the end of the line or 40 bytes. The
 * result lives in a block (null when there is no context). */
static block_t *port_context(zv_scheme *sc, zv_pointer pt, zv_int *len) {
  const uint8_t *data = port_data(pt);
  zv_int size = port_data_size(pt);
  if (!data || size <= 0) return nullptr;
  zv_int pos = port_position(pt);
  if (pos >= size) pos = size - 1;
  zv_int start = pos, limit = (pos > 40) ? pos - 40 : 0;
  while (start > limit) {
    start--;
    if (ends_context(data[start])) break;
  }
  zv_int end = pos, end_limit = (pos + 40 < size) ? pos + 40 : size;
  while (end < end_limit && !ends_context(data[end])) end++;
  if (end <= start) return nullptr;
  zv_int n = end - start;
  block_t *b = mallocate(sc, size_t(n) + 9);
  char *text = (char *)b->dx.data;
  memcpy(text, "... ", 4);
  memcpy(text + 4, data + start, size_t(n));
  memcpy(text + 4 + n, " ...", 5);
  *len = n + 8;
  return b;
}

zv_pointer read_error_1(zv_scheme *sc, const char *message, bool string_error) {
  zv_pointer pt = sc->input_port;
  bool string_port = pt && is_input_port(pt) && !port_is_closed(pt) && is_string_port(pt);
  const char *filename = (pt && is_port(pt)) ? port_filename(pt) : nullptr;
  uint32_t line = (pt && is_port(pt)) ? port_line_number(pt) : 0;
  bool located = filename && line > 0;
  const char *current_file = sc->current_file ? sc->current_file : "";
  long long current_line = (long long)sc->current_line;
  zv_pointer type = sc->read_error_symbol;

  block_t *context = nullptr;
  zv_int context_len = 0;
  if (!string_error && string_port) context = port_context(sc, pt, &context_len);
  const char *ctx = context ? (const char *)context->dx.data : "";

  /* the text, sized by a first formatting pass */
  char *text = nullptr;
  block_t *b = nullptr;
  for (int pass = 0; pass < 2; pass++) {
    size_t cap = b ? size_t(b->size) : 0;
    int n;
    if (!string_error && string_port) {
      if (located)
        n = snprintf(text, cap, "%s: %s %s[%u], last top-level form at: %s[%lld]", message, ctx, filename, line,
                     current_file, current_line);
      else if (sc->current_file && sc->current_line >= 0)
        n = snprintf(text, cap, "%s: %s, last top-level form at %s[%lld]", message, ctx, current_file,
                     current_line);
      else
        n = snprintf(text, cap, "%s: %s", message, ctx);
    } else if (located) {
      if (string_error)
        n = snprintf(text, cap, "%s %s[%u],\n;  possible culprit: \"%s...\"\n;  last top-level form at %s[%lld]",
                     message, filename, line, sc->strbuf, current_file, current_line);
      else
        n = snprintf(text, cap, "%s %s[%u], last top-level form at %s[%lld]", message, filename, line,
                     current_file, current_line);
    } else {
      if (string_error) type = sc->string_read_error_symbol;
      n = snprintf(text, cap, "%s", message);
    }
    if (pass == 0) {
      b = mallocate(sc, size_t(n > 0 ? n : 0) + 1);
      text = (char *)b->dx.data;
    }
  }
  zv_pointer str = make_string_with_length(sc, text, zv_int(strlen(text)));
  liberate(sc, b);
  if (context) liberate(sc, context);
  return zv_error(sc, type, set_elist_1(sc, str));
}
