/* Ports: the operation tables and their file, string and standard-stream
 * operations, opening and closing with whole-file input, the file-name
 * table, the standard ports, what the collector does with ports, the
 * current ports with the input port stack, and the port queries. */
#include "io/ports.h"
#include "io/tokens.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "core/blocks.h"
#include "core/error.h"
#include "core/gc.h"
#include "core/heap.h"
#include "core/lets.h"
#include "core/scratch.h"
#include "core/symbols.h"
#include "core/text.h"
#include "data/lists.h"
#include "data/numbers.h"
#include "data/strings.h"

/* ---- process-wide strings ---- */

#define ZV_PORT_STRING_DEF(global, text) zv_pointer global = nullptr;
ZV_PORT_STRINGS(ZV_PORT_STRING_DEF)
#undef ZV_PORT_STRING_DEF

/* ---- errors ---- */

zv_pointer file_error(zv_scheme *sc, const char *caller, const char *description, const char *name) {
  /* The texts may be gone by the time the error is reported: copy them. The
   * scratch list is marked, so each copy is safe once stored in it. */
  zv_pointer info = set_elist_4(sc, file_error_control, nil_string, nil_string, nil_string);
  set_car(cdr(info), make_string_with_length(sc, caller ? caller : "", zv_int(safe_strlen(caller))));
  set_car(cddr(info), make_string_with_length(sc, description ? description : "", zv_int(safe_strlen(description))));
  set_car(cdddr(info), make_string_with_length(sc, name ? name : "", zv_int(safe_strlen(name))));
  return zv_error(sc, sc->io_error_symbol, info);
}

/* ---- byte-level helpers ---- */

int32_t inchar(zv_pointer port) {
  int32_t c;
  if (is_file_port(port)) {
    FILE *fp = port_file(port);
    c = fp ? fgetc(fp) : -1;
  } else {
    zv_int point = port_position(port);
    if (point >= port_data_size(port)) return -1;
    c = port_data(port)[point];
    port_set_position(port, point + 1);
  }
  if (c == '\n') port_port(port)->line_number++;
  return c;
}

void backchar(int32_t c, zv_pointer port) {
  if (c < 0) return; /* nothing was read */
  if (c == '\n') port_port(port)->line_number--;
  if (is_file_port(port)) {
    if (port_file(port)) ungetc(c, port_file(port));
  } else if (port_position(port) > 0)
    port_set_position(port, port_position(port) - 1);
}

/* ---- reading ---- */

static int32_t file_read_char(zv_scheme *, zv_pointer port) { return fgetc(port_file(port)); }

static int32_t string_read_char(zv_scheme *, zv_pointer port) {
  zv_int point = port_position(port);
  if (point >= port_data_size(port)) return -1;
  port_set_position(port, point + 1);
  return port_data(port)[point];
}

/* Reads one line of fp into read_line_buf, the newline included when one
 * ends it; NUL bytes are kept like any other. Returns the byte count, 0 at
 * the end of the stream. The buffer doubles as needed and never shrinks. */
static zv_int stream_read_line(zv_scheme *sc, FILE *fp) {
  if (!sc->read_line_buf) {
    sc->read_line_buf = (char *)zv_c_malloc(1024);
    if (!sc->read_line_buf) out_of_memory_error(sc, "the read-line buffer");
    sc->read_line_buf_size = 1024;
  }
  zv_int len = 0;
  flockfile(fp);
  for (;;) {
    int c = getc_unlocked(fp);
    if (c == EOF) break;
    if (len + 1 >= sc->read_line_buf_size) {
      char *bigger = (char *)zv_c_realloc(sc->read_line_buf, size_t(sc->read_line_buf_size) * 2);
      if (!bigger) {
        funlockfile(fp);
        out_of_memory_error(sc, "the read-line buffer");
      }
      sc->read_line_buf = bigger;
      sc->read_line_buf_size *= 2;
    }
    sc->read_line_buf[len++] = char(c);
    if (c == '\n') break;
  }
  funlockfile(fp);
  return len;
}

/* A line of a stream as a new string; the newline is kept when with_eol. */
static zv_pointer stream_line(zv_scheme *sc, zv_pointer port, bool with_eol, bool count_lines) {
  zv_int len = stream_read_line(sc, port_file(port));
  if (len == 0) return eof_object;
  if (sc->read_line_buf[len - 1] == '\n') {
    if (count_lines) port_port(port)->line_number++;
    if (!with_eol) len--;
  }
  return make_string_with_length(sc, sc->read_line_buf, len);
}

static zv_pointer file_read_line(zv_scheme *sc, zv_pointer port, bool with_eol) {
  return stream_line(sc, port, with_eol, true);
}

/* *stdin* reads lines as any file does, without counting them. */
static zv_pointer stdin_read_line(zv_scheme *sc, zv_pointer port, bool with_eol) {
  return stream_line(sc, port, with_eol, false);
}

static zv_pointer string_read_line(zv_scheme *sc, zv_pointer port, bool with_eol) {
  zv_int start = port_position(port), size = port_data_size(port);
  if (start >= size) return eof_object;
  const uint8_t *data = port_data(port);
  const uint8_t *nl = (const uint8_t *)memchr(data + start, '\n', size_t(size - start));
  if (nl) {
    zv_int pos = nl - data;
    port_port(port)->line_number++;
    port_set_position(port, pos + 1);
    return make_string_with_length(sc, (const char *)data + start, (with_eol ? pos + 1 : pos) - start);
  }
  port_set_position(port, size);
  return make_string_with_length(sc, (const char *)data + start, size - start);
}

/* ---- output string ports ---- */

/* Twice n, saturating: a size past every limit raises port-too-big instead of wrapping. */
static inline zv_int doubled(zv_int n) { return (n > INT64_MAX / 2) ? INT64_MAX : 2 * n; }

void resize_port_data(zv_scheme *sc, zv_pointer port, zv_int new_size) {
  if (port_data_size(port) >= new_size) return;
  if (new_size > sc->max_port_data_size) {
    zv_error(sc, make_symbol(sc, "port-too-big"), set_elist_1(sc, port_too_big_message));
    return;
  }
  block_t *b = reallocate(sc, port_data_block(port), size_t(new_size));
  port_port(port)->block = b;
  port_set_data(port, (uint8_t *)b->dx.data);
  port_set_data_size(port, new_size);
}

void resize_strbuf(zv_scheme *sc, zv_int needed) {
  zv_int old = sc->strbuf_size, size = (old > 0) ? old : 1024;
  while (size <= needed) size = doubled(size);
  char *s = (char *)zv_c_realloc(sc->strbuf, size_t(size));
  if (!s) out_of_memory_error(sc, "the reader's buffer");
  memclr(s + old, size_t(size - old));
  sc->strbuf = s;
  sc->strbuf_size = size;
}

static void string_write_char(zv_scheme *sc, uint8_t c, zv_pointer port) {
  if (port_position(port) >= port_data_size(port)) {
    zv_int size = port_data_size(port);
    resize_port_data(sc, port, (size > 0) ? doubled(size) : 128);
    if (port_position(port) >= port_data_size(port)) return; /* the error returned */
  }
  zv_int point = port_position(port);
  port_data(port)[point] = c;
  port_set_position(port, point + 1);
}

void string_write_string_resized(zv_scheme *sc, const char *text, zv_int len, zv_pointer port) {
  zv_int point = port_position(port), new_len = point + len;
  /* A text inside the port's own buffer moves with it. */
  const uint8_t *old = port_data(port);
  bool inside = old && (const uint8_t *)text >= old && (const uint8_t *)text < old + port_data_size(port);
  zv_int offset = inside ? (const uint8_t *)text - old : 0;
  resize_port_data(sc, port, doubled(new_len));
  if (port_data_size(port) < new_len) return; /* the error returned */
  if (inside) text = (const char *)port_data(port) + offset;
  memmove(port_data(port) + point, text, size_t(len));
  port_set_position(port, new_len);
}

static void string_write_string(zv_scheme *sc, const char *text, zv_int len, zv_pointer port) {
  zv_int point = port_position(port);
  if (point + len < port_data_size(port)) {
    memmove(port_data(port) + point, text, size_t(len));
    port_set_position(port, point + len);
  } else
    string_write_string_resized(sc, text, len, port);
}

static void string_display(zv_scheme *sc, const char *text, zv_pointer port) {
  if (text) string_write_string(sc, text, zv_int(strlen(text)), port);
}

/* ---- output file ports ---- */

/* Writes the buffered bytes; the count the stream took. */
static size_t flush_port_buffer(zv_pointer port) {
  zv_int point = port_position(port);
  port_set_position(port, 0);
  if (point < 1) return 0;
  return fwrite(port_data(port), 1, size_t(point), port_file(port));
}

static void file_write_char(zv_scheme *, uint8_t c, zv_pointer port) {
  if (port_position(port) >= port_data_size(port)) flush_port_buffer(port);
  zv_int point = port_position(port);
  port_data(port)[point] = c;
  port_set_position(port, point + 1);
}

static void file_write_string(zv_scheme *, const char *text, zv_int len, zv_pointer port) {
  zv_int point = port_position(port);
  if (point + len < port_data_size(port)) {
    memcpy(port_data(port) + point, text, size_t(len));
    port_set_position(port, point + len);
  } else {
    flush_port_buffer(port);
    fwrite(text, 1, size_t(len), port_file(port));
  }
}

static void file_display(zv_scheme *, const char *text, zv_pointer port) {
  if (!text) return;
  flush_port_buffer(port);
  fputs(text, port_file(port));
}

/* ---- the standard streams ---- */

/* *stdout* and *stderr* write through the port's stream (the process's
 * standard output or error), every byte of the text, NULs included. */
static void std_write_char(zv_scheme *, uint8_t c, zv_pointer port) { fputc(c, port_file(port)); }

static void std_write_string(zv_scheme *, const char *text, zv_int len, zv_pointer port) {
  fwrite(text, 1, size_t(len), port_file(port));
}

static void std_display(zv_scheme *, const char *text, zv_pointer port) {
  if (text) fputs(text, port_file(port));
}

static void close_standard_port(zv_scheme *, zv_pointer) {}

/* ---- wrong direction and closed ports ---- */

static int32_t output_read_char(zv_scheme *sc, zv_pointer port) {
  wrong_type_error_nr(sc, sc->read_char_symbol, 0, port, an_input_port_string);
  return 0;
}
static zv_pointer output_read_line(zv_scheme *sc, zv_pointer port, bool) {
  return wrong_type_error_nr(sc, sc->read_line_symbol, 0, port, an_input_port_string);
}
static void input_write_char(zv_scheme *sc, uint8_t, zv_pointer port) {
  wrong_type_error_nr(sc, sc->write_char_symbol, 0, port, an_output_port_string);
}
static void input_write_string(zv_scheme *sc, const char *, zv_int, zv_pointer port) {
  wrong_type_error_nr(sc, sc->write_symbol, 0, port, an_output_port_string);
}
static void input_display(zv_scheme *sc, const char *, zv_pointer port) {
  wrong_type_error_nr(sc, sc->display_symbol, 0, port, an_output_port_string);
}

static int32_t closed_port_read_char(zv_scheme *sc, zv_pointer port) {
  wrong_type_error_nr(sc, sc->read_char_symbol, 0, port, an_open_port_string);
  return 0;
}
static zv_pointer closed_port_read_line(zv_scheme *sc, zv_pointer port, bool) {
  return wrong_type_error_nr(sc, sc->read_line_symbol, 0, port, an_open_port_string);
}
static void closed_port_write_char(zv_scheme *sc, uint8_t, zv_pointer port) {
  wrong_type_error_nr(sc, sc->write_char_symbol, 0, port, an_open_port_string);
}
static void closed_port_write_string(zv_scheme *sc, const char *, zv_int, zv_pointer port) {
  wrong_type_error_nr(sc, sc->write_symbol, 0, port, an_open_port_string);
}
static void closed_port_display(zv_scheme *sc, const char *, zv_pointer port) {
  wrong_type_error_nr(sc, sc->display_symbol, 0, port, an_open_port_string);
}
static void close_closed_port(zv_scheme *, zv_pointer) {}

/* ---- closing ---- */

static void release_filename(zv_scheme *sc, port_t *pt) {
  if (pt->filename_block) liberate(sc, pt->filename_block);
  pt->filename_block = nullptr;
  pt->filename = nullptr;
  pt->filename_length = 0;
}

static void mark_port_closed(zv_pointer port) {
  port_port(port)->pf = &closed_port_functions;
  port_port(port)->is_closed = true;
  port_set_position(port, 0);
}

void free_port_data(zv_scheme *sc, zv_pointer port) {
  port_t *pt = port_port(port);
  if (port_data(port)) {
    if (pt->block) liberate(sc, pt->block);
    pt->block = nullptr;
    port_set_data(port, nullptr);
    port_set_data_size(port, 0);
  }
  pt->needs_free = false;
}

static void close_input_file(zv_scheme *sc, zv_pointer port) {
  port_t *pt = port_port(port);
  release_filename(sc, pt);
  if (pt->file) {
    fclose(pt->file);
    pt->file = nullptr;
  }
  if (pt->needs_free) free_port_data(sc, port);
  mark_port_closed(port);
}

/* A file read whole: its text and name are the port's own. */
static void close_input_string(zv_scheme *sc, zv_pointer port) {
  release_filename(sc, port_port(port));
  if (port_needs_free(port)) free_port_data(sc, port);
  mark_port_closed(port);
}

/* A port on a string: the text stays with its string; the port forgets it. */
static void close_simple_input_string(zv_scheme *, zv_pointer port) {
  port_set_data(port, nullptr);
  port_set_data_size(port, 0);
  mark_port_closed(port);
}

/* The buffer stays owned (needs_free) until the port is collected. */
static void close_output_file(zv_scheme *sc, zv_pointer port) {
  port_t *pt = port_port(port);
  release_filename(sc, pt);
  if (pt->file) {
    flush_port_buffer(port);
    fflush(pt->file);
    fclose(pt->file);
    pt->file = nullptr;
  }
  mark_port_closed(port);
}

static void close_output_string(zv_scheme *, zv_pointer port) {
  port_set_data(port, nullptr);
  port_set_data_size(port, 0);
  mark_port_closed(port);
}

/* ---- the eleven tables ---- */

/* Input tables carry the reader's four character-level operations; function
 * ports have none (the reader reaches them through their callback). */
const port_functions_t input_file_functions = {
    file_read_char, input_write_char, input_write_string,
    file_read_semicolon, file_read_white_space, file_read_name, file_read_sharp,
    file_read_line, input_display,    close_input_file};
const port_functions_t stdin_functions = {
    file_read_char,  input_write_char, input_write_string,
    file_read_semicolon, file_read_white_space, file_read_name, file_read_sharp,
    stdin_read_line, input_display,    close_standard_port};
const port_functions_t input_string_functions_1 = {
    string_read_char, input_write_char, input_write_string,
    string_read_semicolon, terminated_string_read_white_space, string_read_name, string_read_sharp,
    string_read_line, input_display,    close_input_string};
const port_functions_t input_string_functions = {
    string_read_char, input_write_char, input_write_string,
    string_read_semicolon, terminated_string_read_white_space, string_read_name_no_free, string_read_sharp,
    string_read_line, input_display,    close_simple_input_string};
const port_functions_t input_function_functions = {
    function_read_char, input_write_char, input_write_string, nullptr, nullptr, nullptr, nullptr,
    function_read_line, input_display,    close_input_function};
const port_functions_t output_file_functions = {
    output_read_char, file_write_char, file_write_string, nullptr, nullptr, nullptr, nullptr,
    output_read_line, file_display,    close_output_file};
const port_functions_t stdout_functions = {
    output_read_char, std_write_char, std_write_string, nullptr, nullptr, nullptr, nullptr,
    output_read_line, std_display,    close_standard_port};
const port_functions_t stderr_functions = {
    output_read_char, std_write_char, std_write_string, nullptr, nullptr, nullptr, nullptr,
    output_read_line, std_display,    close_standard_port};
const port_functions_t output_string_functions = {
    output_read_char, string_write_char, string_write_string, nullptr, nullptr, nullptr, nullptr,
    output_read_line, string_display,    close_output_string};
const port_functions_t output_function_functions = {
    output_read_char, function_write_char, function_write_string, nullptr, nullptr, nullptr, nullptr,
    output_read_line, function_display,    close_output_function};
const port_functions_t closed_port_functions = {
    closed_port_read_char, closed_port_write_char, closed_port_write_string, nullptr, nullptr, nullptr, nullptr,
    closed_port_read_line, closed_port_display,    close_closed_port};

/* ---- port records ---- */

block_t *mallocate_port(zv_scheme *sc) {
  block_t *b = mallocate(sc, 256);
  b->size = sizeof(port_t);
  memclr(b->dx.data, sizeof(port_t));
  return b;
}

zv_pointer new_port(zv_scheme *sc, cell_type_t t, gc_list_t *lst) {
  block_t *b = mallocate_port(sc);
  zv_pointer x = new_cell(sc, t);
  port_t *pt = (port_t *)b->dx.data;
  x->object.prt.port = pt;
  x->object.prt.block = b;
  x->object.prt.data = nullptr;
  x->object.prt.size = 0;
  x->object.prt.point = 0;
  pt->is_closed = true;
  pt->ptype = STRING_PORT;
  pt->orig_str = sc->nil;
  pt->pf = &closed_port_functions;
  add_to_gc_list(lst, x);
  return x;
}

void port_set_filename(zv_scheme *sc, zv_pointer port, const char *name, zv_int len) {
  port_t *pt = port_port(port);
  block_t *b = mallocate(sc, size_t(len) + 1);
  char *s = (char *)b->dx.data;
  if (len > 0) memcpy(s, name, size_t(len));
  s[len] = '\0';
  if (pt->filename_block) liberate(sc, pt->filename_block);
  pt->filename_block = b;
  pt->filename = s;
}

/* ---- the file-name table ---- */

int32_t remember_file_name(zv_scheme *sc, const char *name) {
  if (!name) name = "";
  for (int32_t i = 0; i <= sc->file_names_top; i++)
    if (local_strcmp(string_value(sc->file_names[i]), name)) return i;
  int32_t loc = sc->file_names_top + 1;
  if (loc >= sc->file_names_size) {
    int32_t n = (sc->file_names_size == 0) ? 8 : sc->file_names_size * 2;
    zv_pointer *names = (zv_pointer *)zv_c_realloc(sc->file_names, size_t(n) * sizeof(zv_pointer));
    if (!names) out_of_memory_error(sc, "the file-name table");
    for (int32_t i = sc->file_names_size; i < n; i++) names[i] = sc->F;
    sc->file_names = names;
    sc->file_names_size = n;
  }
  sc->file_names[loc] = zv_make_permanent_string(sc, name);
  sc->file_names_top = loc;
  return loc;
}

/* ---- opening input ports ---- */

/* Makes an input port of a stream: read whole into a block when its length
 * allows, else read through the stream. The stream is the port's from the
 * start, so the collector closes it whatever happens later. */
static zv_pointer read_file_into(zv_scheme *sc, zv_pointer port, FILE *stream, const char *name, zv_int max_size,
                                 const char *caller) {
  port_t *pt = port_port(port);
  pt->ptype = FILE_PORT;
  pt->file = stream;
  pt->orig_str = sc->nil;
  pt->line_number = 1;
  pt->file_number = 0;
  pt->pf = &input_file_functions;
  pt->is_closed = false;
  pt->filename_length = zv_int(safe_strlen(name));
  port_set_filename(sc, port, name, pt->filename_length);

  long length = -1;
  if (fseek(stream, 0, SEEK_END) == 0) {
    length = ftell(stream);
    rewind(stream);
  } else
    clearerr(stream);
  if (length <= 0 || (max_size >= 0 && length >= max_size)) return port;

  block_t *b = mallocate_or_null(sc, size_t(length) + 2);
  if (!b) return port; /* too big to hold: read it through the stream */
  uint8_t *text = (uint8_t *)b->dx.data;
  size_t got = fread(text, 1, size_t(length), stream);
  text[got] = '\0';
  text[got + 1] = '\0';
  fclose(stream);
  pt->file = nullptr;
  pt->ptype = STRING_PORT;
  pt->block = b;
  pt->needs_free = true;
  port_set_data(port, text);
  port_set_data_size(port, zv_int(got));
  port_set_position(port, 0);
  pt->pf = &input_string_functions_1;

  if (got < size_t(length) && sc->output_port && sc->output_port != sc->F) {
    const char *fmt = "(%s \"%s\") read %ld bytes of an expected %lld?";
    const char *cl = caller ? caller : "", *nm = name ? name : "";
    int n = snprintf(nullptr, 0, fmt, cl, nm, long(got), (long long)length);
    if (n > 0) {
      zv_int loc = zv_gc_protect(sc, port);
      block_t *note = mallocate(sc, size_t(n) + 1);
      snprintf((char *)note->dx.data, size_t(n) + 1, fmt, cl, nm, long(got), (long long)length);
      port_pf(sc->output_port)->write_string(sc, (const char *)note->dx.data, n, sc->output_port);
      liberate(sc, note);
      zv_gc_unprotect_at(sc, loc);
    }
  }
  return port;
}

zv_pointer read_file(zv_scheme *sc, FILE *stream, const char *name, zv_int max_size, const char *caller) {
  return read_file_into(sc, new_port(sc, T_INPUT_PORT, sc->input_ports), stream, name, max_size, caller);
}

zv_pointer open_input_file_1(zv_scheme *sc, const char *name, const char *mode, const char *caller) {
  if (!name) name = "";
  if (!mode) mode = "r";
  struct stat st;
  if (stat(name, &st) == 0 && S_ISDIR(st.st_mode)) return file_error(sc, caller, "file is a directory:", name);

  /* The port exists (closed, holding nothing) before the stream does. */
  zv_pointer port = new_port(sc, T_INPUT_PORT, sc->input_ports);
  errno = 0;
  FILE *fp = fopen(name, mode);
  if (fp) return read_file_into(sc, port, fp, name, 10000000, "open");
  if (errno == EINVAL) return file_error(sc, caller, "invalid mode", mode);

  const char *home;
  if (name[0] == '~' && name[1] == '/' && (home = getenv("HOME")) != nullptr) {
    size_t hlen = strlen(home), nlen = strlen(name);
    block_t *b = mallocate(sc, hlen + nlen);
    char *path = (char *)b->dx.data;
    memcpy(path, home, hlen);
    memcpy(path + hlen, name + 1, nlen); /* from the slash, with the NUL */
    errno = 0;
    fp = fopen(path, "r");
    int err = errno;
    liberate(sc, b);
    if (fp) return read_file_into(sc, port, fp, name, 10000000, "open");
    errno = err;
  }
  return file_error(sc, caller, strerror(errno), name);
}

zv_pointer zv_open_input_file(zv_scheme *sc, const char *name, const char *mode) {
  return guard_entry(sc, [=] { return open_input_file_1(sc, name, mode, "open-input-file"); });
}

zv_pointer open_input_string(zv_scheme *sc, const char *text, zv_int len) {
  zv_pointer port = new_port(sc, T_INPUT_PORT, sc->input_string_ports);
  port_t *pt = port_port(port);
  pt->ptype = STRING_PORT;
  pt->is_closed = false;
  pt->orig_str = sc->nil;
  pt->pf = &input_string_functions;
  port_set_data(port, (uint8_t *)text);
  port_set_data_size(port, len);
  port_set_position(port, 0);
  return port;
}

zv_pointer zv_open_input_string(zv_scheme *sc, const char *text) {
  static const char empty[1] = {'\0'};
  return text ? open_input_string(sc, text, zv_int(strlen(text))) : open_input_string(sc, empty, 0);
}

zv_pointer open_and_protect_input_string(zv_scheme *sc, zv_pointer str) {
  zv_pointer port = open_input_string(sc, string_value(str), string_length(str));
  port_port(port)->orig_str = str;
  return port;
}

/* ---- opening output ports ---- */

zv_pointer open_output_file(zv_scheme *sc, const char *name, const char *mode) {
  if (!name) name = "";
  if (!mode) mode = "w";
  /* Everything the port needs is had before the stream is opened. */
  zv_pointer port = new_port(sc, T_OUTPUT_PORT, sc->output_ports);
  port_t *pt = port_port(port);
  pt->filename_length = zv_int(strlen(name));
  port_set_filename(sc, port, name, pt->filename_length);
  zv_int size = (sc->output_port_data_size > 0) ? sc->output_port_data_size : 1;
  block_t *b = mallocate(sc, size_t(size));
  pt->block = b;
  pt->needs_free = true;
  port_set_data(port, (uint8_t *)b->dx.data);
  port_set_data_size(port, size);
  port_set_position(port, 0);

  errno = 0;
  FILE *fp = fopen(name, mode);
  if (!fp) {
    if (errno == EINVAL) return file_error(sc, "open-output-file", "invalid mode", mode);
    return file_error(sc, "open-output-file", strerror(errno), name);
  }
  pt->ptype = FILE_PORT;
  pt->file = fp;
  pt->line_number = 1;
  pt->file_number = 0;
  pt->is_closed = false;
  pt->pf = &output_file_functions;
  return port;
}

zv_pointer zv_open_output_file(zv_scheme *sc, const char *name, const char *mode) {
  return guard_entry(sc, [=] { return open_output_file(sc, name, mode); });
}

/* A fresh output-string buffer of (*zv* 'initial-string-port-length) bytes, first byte NUL. */
static void give_string_port_buffer(zv_pointer port, block_t *b, zv_int size) {
  port_port(port)->block = b;
  port_port(port)->needs_free = true;
  port_set_data(port, (uint8_t *)b->dx.data);
  port_data(port)[0] = 0;
  port_set_data_size(port, size);
  port_set_position(port, 0);
}

static zv_int initial_string_port_length(zv_scheme *sc) {
  return (sc->initial_string_port_length > 0) ? sc->initial_string_port_length : 128;
}

zv_pointer zv_open_output_string(zv_scheme *sc) {
  zv_pointer port = new_port(sc, T_OUTPUT_PORT, sc->output_ports);
  zv_int size = initial_string_port_length(sc);
  give_string_port_buffer(port, mallocate(sc, size_t(size)), size);
  port_t *pt = port_port(port);
  pt->ptype = STRING_PORT;
  pt->is_closed = false;
  pt->pf = &output_string_functions;
  return port;
}

/* ---- closing and flushing ---- */

void zv_close_input_port(zv_scheme *sc, zv_pointer port) {
  if (is_port(port)) port_pf(port)->close_port(sc, port);
}

void close_output_port(zv_scheme *sc, zv_pointer port) { port_pf(port)->close_port(sc, port); }

void zv_close_output_port(zv_scheme *sc, zv_pointer port) {
  if (port != sc->F && is_port(port) && !is_immutable(port)) close_output_port(sc, port);
}

bool zv_flush_output_port(zv_scheme *, zv_pointer port) {
  if (!is_output_port(port) || port_is_closed(port) || !is_file_port(port) || !port_file(port)) return true;
  bool ok = true;
  zv_int point = port_position(port);
  if (point >= 1) ok = (flush_port_buffer(port) == size_t(point));
  /* the bytes reached the file only when the stream's own flush worked too */
  return (fflush(port_file(port)) == 0) && ok;
}

/* ---- the text of output string ports ---- */

static bool is_output_string_port(zv_pointer p) { return is_output_port(p) && is_string_port(p); }

/* Null when the port's text may be handed out, else what the error returned. */
static zv_pointer check_get_output_string(zv_scheme *sc, zv_pointer port) {
  if (port_is_closed(port))
    return wrong_type_error_nr(sc, sc->get_output_string_symbol, 0, port, an_active_string_port_string);
  if (port_position(port) > sc->max_string_length)
    return zv_error(sc, sc->out_of_range_symbol,
                    set_elist_2(sc, port_position_too_large_control, zv_make_integer(sc, port_position(port))));
  return nullptr;
}

void check_get_output_string_port(zv_scheme *sc, zv_pointer port) { check_get_output_string(sc, port); }

/* A new string taking over the port's buffer; the buffer grows by a byte
 * first when the text fills it, to make room for the string's NUL. */
static zv_pointer take_port_text(zv_scheme *sc, zv_pointer port) {
  zv_int len = port_position(port);
  if (len >= port_data_size(port)) {
    block_t *b = reallocate(sc, port_data_block(port), size_t(len) + 1);
    port_port(port)->block = b;
    port_set_data(port, (uint8_t *)b->dx.data);
    port_set_data_size(port, len + 1);
  }
  return block_to_string(sc, port_data_block(port), len);
}

zv_pointer g_get_output_string(zv_scheme *sc, zv_pointer args) {
  zv_pointer port = car(args);
  bool clear = false;
  if (is_pair(cdr(args))) {
    zv_pointer c = cadr(args);
    if (c != sc->T && c != sc->F)
      /* the description is the boolean type's name, "boolean" */
      return wrong_type_error_nr(sc, sc->get_output_string_symbol, 2, c, type_name_string(sc, sc->F));
    clear = (c == sc->T);
  }
  if (!is_output_string_port(port)) {
    if (port == sc->F) return nil_string;
    return method_or_bust_with_type_one_arg_p(sc, port, sc->get_output_string_symbol, an_output_string_port_string);
  }
  zv_pointer err = check_get_output_string(sc, port);
  if (err) return err;
  if (!clear) return make_string_with_length(sc, (const char *)port_data(port), port_position(port));
  zv_int size = initial_string_port_length(sc);
  block_t *fresh = mallocate(sc, size_t(size));
  zv_pointer str = take_port_text(sc, port);
  give_string_port_buffer(port, fresh, size);
  return str;
}

zv_pointer g_get_output_string_uncopied(zv_scheme *sc, zv_pointer args) {
  zv_pointer port = car(args);
  if (!is_output_string_port(port)) {
    if (port == sc->F) return nil_string;
    return method_or_bust_with_type_one_arg_p(sc, port, sc->get_output_string_symbol, an_output_string_port_string);
  }
  zv_pointer err = check_get_output_string(sc, port);
  if (err) return err;
  return wrap_string(sc, (const char *)port_data(port), port_position(port));
}

void op_get_output_string(zv_scheme *sc) {
  zv_pointer port = sc->code;
  if (!is_output_string_port(port)) {
    sc->value = wrong_type_error_nr(sc, sc->with_output_to_string_symbol, 0, port, an_open_string_output_port_string);
    return;
  }
  zv_pointer err = check_get_output_string(sc, port);
  if (err) {
    sc->value = err;
    return;
  }
  sc->value = take_port_text(sc, port);
  port_port(port)->block = nullptr;
  port_port(port)->needs_free = false;
  port_set_data(port, nullptr);
  port_set_data_size(port, 0);
}

const char *zv_get_output_string(zv_scheme *sc, zv_pointer port) {
  if (!is_output_string_port(port) || port_is_closed(port) || !port_data(port)) return "";
  zv_int point = port_position(port);
  /* room for the NUL: growing the buffer may be refused */
  if (point >= port_data_size(port)) guard_entry(sc, [=] { resize_port_data(sc, port, point + 1); });
  if (point >= port_data_size(port)) return "";
  port_data(port)[point] = '\0';
  return (const char *)port_data(port);
}

zv_pointer zv_output_string(zv_scheme *sc, zv_pointer port) {
  if (!is_output_string_port(port) || port_is_closed(port) || !port_data(port)) return nil_string;
  return make_string_with_length(sc, (const char *)port_data(port), port_position(port));
}

/* ---- opening and closing built-ins ---- */

/* The name and mode arguments of open-input-file and open-output-file. */
static zv_pointer open_file_builtin(zv_scheme *sc, zv_pointer args, zv_pointer symbol, zv_pointer mode_descr,
                                    const char *default_mode, bool input) {
  zv_pointer name = car(args);
  if (!is_string(name)) return method_or_bust(sc, name, symbol, args, T_STRING, 1);
  const char *mode = default_mode;
  if (is_pair(cdr(args))) {
    zv_pointer m = cadr(args);
    if (!is_string(m)) return method_or_bust_with_type(sc, m, symbol, args, mode_descr, 2);
    mode = string_value(m);
  }
  if (input) return open_input_file_1(sc, string_value(name), mode, "open-input-file");
  return open_output_file(sc, string_value(name), mode);
}

zv_pointer g_open_input_file(zv_scheme *sc, zv_pointer args) {
  return open_file_builtin(sc, args, sc->open_input_file_symbol, a_read_mode_string, "r", true);
}

zv_pointer g_open_output_file(zv_scheme *sc, zv_pointer args) {
  return open_file_builtin(sc, args, sc->open_output_file_symbol, a_write_mode_string, "w", false);
}

zv_pointer g_open_input_string(zv_scheme *sc, zv_pointer args) {
  zv_pointer str = car(args);
  if (is_string(str)) return open_and_protect_input_string(sc, str);
  return method_or_bust_p(sc, str, sc->open_input_string_symbol, T_STRING);
}

zv_pointer g_open_output_string(zv_scheme *sc, zv_pointer) { return zv_open_output_string(sc); }

zv_pointer g_close_input_port(zv_scheme *sc, zv_pointer args) {
  zv_pointer port = car(args);
  if (!is_input_port(port))
    return method_or_bust_with_type_one_arg_p(sc, port, sc->close_input_port_symbol, an_input_port_string);
  if (!is_immutable(port) && !is_loader_port(port)) zv_close_input_port(sc, port);
  return sc->unspecified;
}

zv_pointer g_close_output_port(zv_scheme *sc, zv_pointer args) {
  zv_pointer port = car(args);
  if (is_output_port(port))
    zv_close_output_port(sc, port);
  else if (port != sc->F)
    return method_or_bust_with_type_one_arg_p(sc, port, sc->close_output_port_symbol, an_output_port_string);
  return sc->unspecified;
}

zv_pointer g_flush_output_port(zv_scheme *sc, zv_pointer args) {
  zv_pointer port = is_pair(args) ? car(args) : sc->output_port;
  if (is_output_port(port)) {
    zv_flush_output_port(sc, port);
    return port;
  }
  if (port == sc->F) return sc->F;
  return method_or_bust_with_type_one_arg_p(sc, port, sc->flush_output_port_symbol, an_output_port_string);
}

/* ---- the standard ports ---- */

static zv_pointer make_standard_port(zv_scheme *sc, cell_type_t t, const char *name, FILE *stream,
                                     const port_functions_t *pf) {
  port_t *pt = (port_t *)permalloc(sc, sizeof(port_t));
  memclr(pt, sizeof(port_t));
  zv_pointer x = alloc_pointer(sc);
  set_full_type(x, uint64_t(t) | T_IMMUTABLE | T_UNHEAP);
  x->object.prt.port = pt;
  x->object.prt.block = nullptr;
  x->object.prt.data = nullptr;
  x->object.prt.size = 0;
  x->object.prt.point = 0;
  pt->ptype = FILE_PORT;
  pt->file = stream;
  pt->orig_str = sc->nil;
  pt->filename_length = zv_int(strlen(name));
  port_set_filename(sc, x, name, pt->filename_length);
  pt->file_number = uint32_t(remember_file_name(sc, name));
  pt->pf = pf;
  return x;
}

void init_standard_ports(zv_scheme *sc) {
  if (!sc->input_port_stack) {
    sc->input_port_stack = (zv_pointer *)zv_c_calloc(4, sizeof(zv_pointer));
    if (!sc->input_port_stack) out_of_memory_error(sc, "the input port stack");
    sc->input_port_stack_size = 4;
  }
  sc->input_port_stack_loc = 0;
  if (!sc->strbuf) {
    sc->strbuf = (char *)zv_c_calloc(1024, 1);
    if (!sc->strbuf) out_of_memory_error(sc, "the reader's buffer");
    sc->strbuf_size = 1024;
  }
  if (sc->file_names_size == 0) sc->file_names_top = -1;

  sc->standard_output = make_standard_port(sc, T_OUTPUT_PORT, "*stdout*", stdout, &stdout_functions);
  sc->standard_error = make_standard_port(sc, T_OUTPUT_PORT, "*stderr*", stderr, &stderr_functions);
  sc->standard_input = make_standard_port(sc, T_INPUT_PORT, "*stdin*", stdin, &stdin_functions);

  zv_define_variable_with_documentation(sc, "*stdin*", sc->standard_input,
                                        "*stdin* is the built-in input port, C's stdin");
  zv_define_variable_with_documentation(sc, "*stdout*", sc->standard_output,
                                        "*stdout* is the built-in buffered output port, C's stdout");
  zv_define_variable_with_documentation(sc, "*stderr*", sc->standard_error,
                                        "*stderr* is the built-in unbuffered output port, C's stderr");

  sc->input_port = sc->standard_input;
  sc->output_port = sc->standard_output;
  sc->error_port = sc->standard_error;
  sc->current_file = nullptr;
  sc->current_line = -1;
}

void free_ports(zv_scheme *sc) {
  free(sc->input_port_stack);
  sc->input_port_stack = nullptr;
  sc->input_port_stack_size = sc->input_port_stack_loc = 0;
  free(sc->strbuf);
  sc->strbuf = nullptr;
  sc->strbuf_size = 0;
  free(sc->read_line_buf);
  sc->read_line_buf = nullptr;
  sc->read_line_buf_size = 0;
  free(sc->file_names);
  sc->file_names = nullptr;
  sc->file_names_size = 0;
  sc->file_names_top = -1;
}

/* ---- the collector ---- */

/* An input port keeps the string or procedure it reads from. */
static void mark_input_port(zv_pointer p) {
  set_mark(p);
  zv_pointer s = port_port(p)->orig_str;
  if (s) gc_mark(s);
}

/* An output function port keeps its procedure. Installed at start-up for
 * every output port (one test of the kind), so that the process-wide mark
 * table is never written while interpreters run. */
static void mark_output_port(zv_pointer p) {
  set_mark(p);
  port_t *pt = port_port(p);
  if (pt->ptype == FUNCTION_PORT && pt->orig_str) gc_mark(pt->orig_str);
}

/* Releases of dead ports (and of every listed port at teardown). */
static void release_input_port(zv_scheme *sc, zv_pointer p) {
  port_t *pt = port_port(p);
  if (!pt->is_closed) {
    if (pt->ptype == FILE_PORT) {
      if (pt->file) fclose(pt->file);
      pt->file = nullptr;
    } else if (pt->ptype == FUNCTION_PORT)
      close_input_function(sc, p);
  }
  if (pt->needs_free) free_port_data(sc, p);
  release_filename(sc, pt);
  liberate(sc, port_record_block(p));
}

static void release_input_string_port(zv_scheme *sc, zv_pointer p) { liberate(sc, port_record_block(p)); }

static void release_output_port(zv_scheme *sc, zv_pointer p) {
  port_t *pt = port_port(p);
  close_output_port(sc, p); /* an open file is flushed and closed; a closed port is left alone */
  if (pt->needs_free) {
    if (pt->block) liberate(sc, pt->block);
    pt->block = nullptr;
    pt->needs_free = false;
  }
  release_filename(sc, pt);
  liberate(sc, port_record_block(p));
}

void init_port_tables(void) {
  set_mark_function(T_INPUT_PORT, mark_input_port);
  set_mark_function(T_OUTPUT_PORT, mark_output_port);
  set_gc_list_actions(GC_LIST_INPUT_PORTS, release_input_port, nullptr);
  set_gc_list_actions(GC_LIST_INPUT_STRING_PORTS, release_input_string_port, nullptr);
  set_gc_list_actions(GC_LIST_OUTPUT_PORTS, release_output_port, nullptr);
  if (a_port_string) return;
#define ZV_PORT_STRING_MAKE(global, text) global = make_permanent_string(text);
  ZV_PORT_STRINGS(ZV_PORT_STRING_MAKE)
#undef ZV_PORT_STRING_MAKE
}

/* ---- current ports and the input port stack ---- */

void push_input_port(zv_scheme *sc, zv_pointer new_port) {
  if (sc->input_port_stack_loc >= sc->input_port_stack_size) {
    uint32_t n = (sc->input_port_stack_size == 0) ? 4 : sc->input_port_stack_size * 2;
    zv_pointer *s = (zv_pointer *)zv_c_realloc(sc->input_port_stack, size_t(n) * sizeof(zv_pointer));
    if (!s) out_of_memory_error(sc, "the input port stack");
    sc->input_port_stack = s;
    sc->input_port_stack_size = n;
  }
  sc->input_port_stack[sc->input_port_stack_loc++] = sc->input_port;
  sc->input_port = new_port;
}

void pop_input_port(zv_scheme *sc) {
  if (sc->input_port_stack_loc > 0)
    sc->input_port = sc->input_port_stack[--sc->input_port_stack_loc];
  else
    sc->input_port = sc->standard_input;
}

static inline bool is_white_space_byte(int32_t c) {
  return (c >= 9 && c <= 13) || c == ' ' || c == 0x85 || c == 0xa0;
}

zv_pointer input_port_if_not_loading(zv_scheme *sc) {
  zv_pointer port = sc->input_port;
  if (!is_loader_port(port)) return port;
  /* Code being loaded must not consume the loader's own text. */
  int32_t c;
  if (port_pf(port)->read_white_space)
    c = port_pf(port)->read_white_space(sc, port);
  else
    do c = inchar(port);
    while (is_white_space_byte(c));
  if (c > 0) {
    backchar(c, port);
    return nullptr;
  }
  return sc->standard_input;
}

zv_pointer zv_current_input_port(zv_scheme *sc) { return sc->input_port; }
zv_pointer zv_current_output_port(zv_scheme *sc) { return sc->output_port; }
zv_pointer zv_current_error_port(zv_scheme *sc) { return sc->error_port; }

zv_pointer zv_set_current_input_port(zv_scheme *sc, zv_pointer port) {
  zv_pointer old = sc->input_port;
  sc->input_port = port;
  return old;
}

zv_pointer zv_set_current_output_port(zv_scheme *sc, zv_pointer port) {
  zv_pointer old = sc->output_port;
  sc->output_port = port;
  return old;
}

zv_pointer zv_set_current_error_port(zv_scheme *sc, zv_pointer port) {
  zv_pointer old = sc->error_port;
  sc->error_port = port;
  return old;
}

zv_pointer g_current_input_port(zv_scheme *sc, zv_pointer) { return sc->input_port; }
zv_pointer g_current_output_port(zv_scheme *sc, zv_pointer) { return sc->output_port; }
zv_pointer g_current_error_port(zv_scheme *sc, zv_pointer) { return sc->error_port; }

/* The argument's own method of that name when it has one, else the
 * wrong-type error of the setters. */
static zv_pointer set_port_method_or_error(zv_scheme *sc, zv_pointer port, zv_pointer symbol, zv_pointer args,
                                           const char *caller, const char *descr) {
  if (has_active_methods(sc, port)) {
    zv_pointer f = find_method(sc, find_let(sc, port), symbol);
    if (f != sc->undefined) return apply_method(sc, f, symbol, args);
  }
  return zv_wrong_type_arg_error(sc, caller, 0, port, descr);
}

zv_pointer g_set_current_input_port(zv_scheme *sc, zv_pointer args) {
  zv_pointer port = car(args);
  if (is_input_port(port) && !port_is_closed(port)) return zv_set_current_input_port(sc, port);
  return set_port_method_or_error(sc, port, sc->set_current_input_port_symbol, args, "set-current-input-port",
                                  "an open input port");
}

static bool is_open_output_port_or_false(zv_scheme *sc, zv_pointer port) {
  return port == sc->F || (is_output_port(port) && !port_is_closed(port));
}

zv_pointer g_set_current_output_port(zv_scheme *sc, zv_pointer args) {
  zv_pointer port = car(args);
  if (is_open_output_port_or_false(sc, port)) return zv_set_current_output_port(sc, port);
  return set_port_method_or_error(sc, port, sc->set_current_output_port_symbol, args, "set-current-output-port",
                                  "an open output port");
}

zv_pointer g_set_current_error_port(zv_scheme *sc, zv_pointer args) {
  zv_pointer port = car(args);
  if (is_open_output_port_or_false(sc, port)) return zv_set_current_error_port(sc, port);
  return set_port_method_or_error(sc, port, sc->set_current_error_port_symbol, args, "set-current-error-port",
                                  "an open output port");
}

/* ---- port queries ---- */

bool zv_is_input_port(zv_scheme *, zv_pointer p) { return is_input_port(p); }
bool zv_is_output_port(zv_scheme *, zv_pointer p) { return is_output_port(p); }
bool is_input_port_b(zv_pointer p) { return is_input_port(p); }
bool is_output_port_b(zv_pointer p) { return is_output_port(p); }

zv_int zv_port_line_number(zv_scheme *sc, zv_pointer p) {
  if (is_input_port(p)) return port_line_number(p);
  return guard_entry(sc, zv_int(0), [=] {
    wrong_type_error_nr(sc, sc->port_line_number_symbol, 0, p, an_input_port_string);
    return zv_int(0);
  });
}

const char *zv_port_filename(zv_scheme *, zv_pointer x) {
  if (is_port(x) && !port_is_closed(x)) return port_filename(x);
  return nullptr;
}

/* A type predicate's answer for an open object: its method's, as a boolean. */
static zv_pointer boolean_method(zv_scheme *sc, zv_pointer p, zv_pointer symbol) {
  if (!has_active_methods(sc, p)) return sc->F;
  return (apply_boolean_method(sc, p, symbol) != sc->F) ? sc->T : sc->F;
}

zv_pointer g_is_input_port(zv_scheme *sc, zv_pointer args) {
  zv_pointer p = car(args);
  return is_input_port(p) ? sc->T : boolean_method(sc, p, sc->is_input_port_symbol);
}

zv_pointer g_is_output_port(zv_scheme *sc, zv_pointer args) {
  zv_pointer p = car(args);
  return is_output_port(p) ? sc->T : boolean_method(sc, p, sc->is_output_port_symbol);
}

zv_pointer g_is_port_closed(zv_scheme *sc, zv_pointer args) {
  zv_pointer p = car(args);
  if (is_port(p)) return port_is_closed(p) ? sc->T : sc->F;
  if (p == sc->F && sc->output_port == sc->F) return sc->F;
  return method_or_bust_with_type_one_arg_p(sc, p, sc->is_port_closed_symbol, a_port_string);
}

bool is_port_closed_b_7p(zv_scheme *sc, zv_pointer p) {
  if (is_port(p)) return port_is_closed(p);
  return g_is_port_closed(sc, set_plist_1(sc, p)) != sc->F;
}

zv_pointer g_port_position(zv_scheme *sc, zv_pointer args) {
  zv_pointer port = car(args);
  if (!is_input_port(port))
    return wrong_type_error_nr(sc, sc->port_position_symbol, 0, port, an_input_port_string);
  if (port_is_closed(port)) return zv_wrong_type_arg_error(sc, "port-position", 0, port, "an open input port");
  if (is_string_port(port)) return zv_make_integer(sc, port_position(port));
  if (is_file_port(port)) return zv_make_integer(sc, zv_int(ftell(port_file(port))));
  return small_ints[0];
}

zv_pointer g_set_port_position(zv_scheme *sc, zv_pointer args) {
  zv_pointer port = car(args), pos = cadr(args);
  if (!is_input_port(port)) return zv_wrong_type_arg_error(sc, "set! port-position", 1, port, "an input port");
  if (port_is_closed(port))
    return zv_wrong_type_arg_error(sc, "set! port-position", 1, port, "an open input port");
  if (!is_integer(pos)) return zv_wrong_type_arg_error(sc, "set! port-position", 2, pos, "an integer");
  zv_int n = integer(pos);
  if (n < 0) return out_of_range_error_nr(sc, sc->port_position_symbol, 2, pos, its_negative_string);
  if (is_string_port(port))
    /* never past the data: every reader then stays inside it */
    port_set_position(port, (n < port_data_size(port)) ? n : port_data_size(port));
  else if (is_file_port(port)) {
    rewind(port_file(port));
    fseek(port_file(port), long(n), SEEK_SET);
  }
  return pos;
}

zv_pointer g_port_file(zv_scheme *sc, zv_pointer args) {
  zv_pointer port = car(args);
  if (!is_port(port)) return zv_wrong_type_arg_error(sc, "port-file", 0, port, "a port");
  if (port_is_closed(port)) return zv_wrong_type_arg_error(sc, "port-file", 0, port, "an open port");
  /* A C pointer made in place, as the C-pointer constructor makes one. */
  bool file = is_file_port(port);
  zv_pointer type_symbol = file ? make_symbol(sc, "FILE*") : sc->F;
  zv_pointer x = new_cell(sc, T_C_POINTER);
  x->object.cptr.c_pointer = file ? (void *)port_file(port) : nullptr;
  x->object.cptr.c_type = type_symbol;
  x->object.cptr.info = sc->F;
  x->object.cptr.weak1 = sc->F;
  x->object.cptr.weak2 = sc->F;
  return x;
}

zv_pointer g_port_line_number(zv_scheme *sc, zv_pointer args) {
  zv_pointer port = is_pair(args) ? car(args) : sc->input_port;
  if (is_input_port(port) && !port_is_closed(port)) return zv_make_integer(sc, port_line_number(port));
  return method_or_bust_with_type_one_arg_p(sc, port, sc->port_line_number_symbol, an_input_port_string);
}

zv_pointer port_line_number_p_p(zv_scheme *sc, zv_pointer port) {
  return g_port_line_number(sc, set_plist_1(sc, port));
}

zv_pointer g_set_port_line_number(zv_scheme *sc, zv_pointer args) {
  zv_pointer first = car(args), port;
  bool one = !is_pair(cdr(args));
  if (first == sc->nil || (one && is_integer(first)))
    port = sc->input_port;
  else
    port = first;
  if (!is_input_port(port))
    return zv_wrong_type_arg_error(sc, "set! port-line-number", 1, port, "an input port");
  zv_pointer line = one ? first : cadr(args);
  if (!is_integer(line)) return zv_wrong_type_arg_error(sc, "set! port-line-number", 2, line, "an integer");
  port_set_line_number(port, uint32_t(uint64_t(integer(line))));
  return line;
}

zv_pointer g_port_filename(zv_scheme *sc, zv_pointer args) {
  zv_pointer port = is_pair(args) ? car(args) : sc->input_port;
  if (is_port(port) && !port_is_closed(port)) {
    if (!port_filename(port)) return nil_string;
    return make_string_with_length(sc, port_filename(port), port_filename_length(port));
  }
  return method_or_bust_with_type_one_arg_p(sc, port, sc->port_filename_symbol, an_open_port_string);
}

zv_pointer port_filename_p_p(zv_scheme *sc, zv_pointer port) { return g_port_filename(sc, set_plist_1(sc, port)); }

zv_pointer g_pair_line_number(zv_scheme *sc, zv_pointer args) {
  zv_pointer p = car(args);
  if (!is_pair(p)) return method_or_bust_p(sc, p, sc->pair_line_number_symbol, T_PAIR);
  if (!pair_has_location(p)) return sc->F;
  return zv_make_integer(sc, location_line(pair_location(p)));
}

zv_pointer pair_line_number_p_p(zv_scheme *sc, zv_pointer p) { return g_pair_line_number(sc, set_plist_1(sc, p)); }

zv_pointer g_pair_filename(zv_scheme *sc, zv_pointer args) {
  zv_pointer p = car(args);
  if (!is_pair(p)) return method_or_bust_p(sc, p, sc->pair_filename_symbol, T_PAIR);
  if (!pair_has_location(p)) return sc->F;
  uint32_t file = location_file(pair_location(p));
  if (int64_t(file) > int64_t(sc->file_names_top) || !sc->file_names) return sc->F;
  return sc->file_names[file];
}
