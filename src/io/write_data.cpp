/* Writers of the data types: strings (with the string escapes) and symbols,
 * the four vector kinds, pairs and lists, and hash tables. Lists and normal
 * vectors are written in steps on the printer's explicit stack (printer.cpp),
 * so nesting of any depth costs no machine stack. */
#include <math.h>
#include <stdio.h>
#include <string.h>

#include "core/blocks.h"
#include "core/constants.h"
#include "core/gc.h"
#include "core/heap.h"
#include "core/protect.h"
#include "core/symbols.h"
#include "data/lists.h"
#include "data/numbers.h"
#include "data/strings.h"
#include "data/vectors.h"
#include "io/ports.h"
#include "io/printer.h"

// Turns strings, symbols, vectors, lists and hash tables into text on a port, in the form that
// use_write selects; P_READABLE ignores print_length and aims at an expression that rebuilds the
// object. A pair or normal vector begins in its start step, which writes the opening text and
// hands the frame to a later step function that pushes one element at a time. The other types are
// written by direct calls. A shared_info_t record, when present, supplies label numbers, so an
// object already defined is written as its label and a cycle as placeholders plus set! statements.
// Some writers store straight into a string port's buffer and must keep its size and position
// right themselves.
static inline bool is_open_string_output(zv_pointer port) { return port_pf(port) == &output_string_functions; }

static inline zv_int min_int(zv_int a, zv_int b) { return (a < b) ? a : b; }

// A shared reference may be negative or positive; its magnitude is the label number that is
// printed and used to index the defined array. Callers take 0 to mean that the object has no
// label.
static inline int32_t label_size(int32_t n) { return (n < 0) ? -n : n; }

/* ---- string escapes ---- */

bool string_needs_slashification(const char *str, zv_int len) {
  // The table is indexed by unsigned byte, since a plain char above 127 could be negative and
  // index before the table.
  const uint8_t *p = (const uint8_t *)str;
  for (zv_int i = 0; i < len; i++)
    if (slashify_table[p[i]]) return true;
  return false;
}

// Copies the text in runs: bytes that need no escape are only counted over, and each escaped byte
// first flushes the run before it. With quoted false the surrounding quotes are left to the
// caller, as symbol_to_port does inside its own (symbol "...") form.
void slashify_string_to_port(zv_scheme *sc, zv_pointer port, const char *p, zv_int len, bool quoted) {
  if (len == 0) {
    if (quoted) port_write_string(sc, port, "\"\"", 2);
    return;
  }
  if (quoted) port_write_char(sc, port, '"');
  // run marks the first byte not yet written; it moves past each escaped byte, and what remains
  // after the loop is flushed at the end.
  const char *run = p;
  for (zv_int i = 0; i < len; i++) {
    uint8_t c = uint8_t(p[i]);
    if (!slashify_table[c]) continue;
    if (p + i > run) port_write_string(sc, port, run, (p + i) - run);
    port_write_char(sc, port, '\\');
    switch (c) {
    case '"': port_write_char(sc, port, '"'); break;
    case '\\': port_write_char(sc, port, '\\'); break;
    case 8: port_write_char(sc, port, 'b'); break;
    case 9: port_write_char(sc, port, 't'); break;
    case 12: port_write_char(sc, port, 'f'); break;
    case 13: port_write_char(sc, port, 'r'); break;
    default: {
      char buf[8];
      // The backslash is already out, so exactly four bytes follow: byte 1 gives x01; and the text
      // reads \x01; in full. Two digits hold any byte value.
      snprintf(buf, sizeof(buf), "x%02x;", c);
      port_write_string(sc, port, buf, 4);
    }
    }
    run = p + i + 1;
  }
  if (p + len > run) port_write_string(sc, port, run, (p + len) - run);
  if (quoted) port_write_char(sc, port, '"');
}

/* ---- strings ---- */

/* Every byte equals the first, which is not NUL. */
static bool uniform_string(const char *s, zv_int len) {
  // Needs len of at least 1; string_to_port has returned for an empty string, and asks only about
  // strings over 1000 bytes.
  char c = s[0];
  if (c == 0) return false;
  for (zv_int i = 1; i < len; i++)
    if (s[i] != c) return false;
  return true;
}

// Chooses among the raw text (P_DISPLAY), a make-string call, plainly quoted text and escaped
// text. Scanning for escapes first lets an ordinary string go out in one piece instead of run by
// run.
void string_to_port(zv_scheme *sc, zv_pointer obj, zv_pointer port, use_write_t use_write, shared_info_t *) {
  zv_int len = string_length(obj);
  const char *s = string_value(obj);
  // An empty string leaves here before the immutable! wrapper is considered, so it is written as
  // two quotes at most, and as nothing by display.
  if (len == 0) {
    if (use_write != P_DISPLAY) port_write_string(sc, port, "\"\"", 2);
    return;
  }
  bool wrap = (use_write == P_READABLE) && is_immutable(obj);
  if (wrap) port_write_text(sc, port, "(immutable! ");
  /* a long run of one character is written as the call that makes it, except
   * by display, whose output is the text itself */
  if (len > 1000 && use_write != P_DISPLAY && uniform_string(s, len)) {
    // A run of 2000 equal characters becomes (make-string 2000 followed by the character in its
    // P_WRITE form. The last text closes this call and, when wrap is set, the immutable! form
    // around it too.
    port_write_text(sc, port, "(make-string ");
    port_write_integer(sc, port, len);
    port_write_char(sc, port, ' ');
    character_to_port(sc, &character_cells[uint8_t(s[0])], port, P_WRITE, nullptr);
    port_write_text(sc, port, wrap ? "))" : ")");
    return;
  }
  if (use_write == P_DISPLAY)
    port_write_string(sc, port, s, len);
  else if (!string_needs_slashification(s, len)) {
    port_write_char(sc, port, '"');
    port_write_string(sc, port, s, len);
    port_write_char(sc, port, '"');
  } else
    slashify_string_to_port(sc, port, s, len, true);
  if (wrap) port_write_char(sc, port, ')');
}

/* ---- symbols ---- */

/* The name would not read back as this symbol: it starts like a # constant
 * or a quote, reads as a number, or holds a byte that ends or escapes a name. */
static bool symbol_needs_symbol_form(zv_scheme *sc, const char *name, zv_int len) {
  if (len > 0 && (name[0] == '#' || name[0] == '\'' || name[0] == ',')) return true;
  for (zv_int i = 0; i < len; i++)
    if (symbol_slashify_table[uint8_t(name[i])]) return true;
  // The number test below costs a copy and a parse, so it is tried only for a name whose first
  // byte is marked in number_table.
  if (len == 0 || !number_table[uint8_t(name[0])]) return false;
  char small[128];
  block_t *b = nullptr;
  char *copy = small;
  // The terminating NUL needs a byte of its own: a name of 127 bytes still fits the 128-byte
  // array, and one of 128 goes to an allocated block.
  if (len >= zv_int(sizeof(small))) {
    b = mallocate(sc, size_t(len) + 1);
    copy = (char *)b->dx.data;
  }
  // make_atom gets a terminated copy, so the symbol's own name cannot be altered by the parse.
  memcpy(copy, name, size_t(len));
  copy[len] = '\0';
  // make_atom yields sc->F when the text is no number. The answer is reduced to a bool before the
  // block holding the text is released.
  bool number = make_atom(sc, copy, 10, false) != sc->F;
  if (b) liberate(sc, b);
  return number;
}

// Writes either (symbol "...") or the bare name with an optional prefix. The (symbol "...") form
// is a call that yields the symbol, so it gets no quote mark even in the modes that quote.
void symbol_to_port(zv_scheme *sc, zv_pointer obj, zv_pointer port, use_write_t use_write, shared_info_t *) {
  const char *name = symbol_name(obj);
  zv_int len = symbol_name_length(obj);
  // The scan runs until a name has passed once; the flag then records the result on the symbol, so
  // later writes skip it. Names that fail are scanned each time.
  if (!has_flag(obj, T_CLEAN_SYMBOL)) {
    if (symbol_needs_symbol_form(sc, name, len)) {
      port_write_text(sc, port, "(symbol \"");
      slashify_string_to_port(sc, port, name, len, false);
      port_write_text(sc, port, "\")");
      return;
    }
    set_flag(obj, T_CLEAN_SYMBOL);
  }
  char prefix = 0;
  // Readable and code output is meant to be evaluated, where a bare symbol would be looked up as a
  // variable; the quote prevents that. Keywords get no prefix here.
  if ((use_write == P_READABLE || use_write == P_CODE) && !is_keyword(obj))
    prefix = '\'';
  else if (use_write == P_KEY && !is_keyword(obj))
    prefix = ':';
  // For string output the bytes go directly into the buffer, saving the calls through the port for
  // a very common case.
  if (is_open_string_output(port)) {
    zv_int point = port_position(port);
    zv_int new_point = point + len + (prefix ? 1 : 0);
    // Room is made before the buffer address is taken, because a resize may move the data. The
    // test is >=, so at least one byte stays free past the name: at point 10 a 5-byte name with a
    // prefix needs a size above 16.
    if (new_point >= port_data_size(port)) resize_port_data(sc, port, 2 * new_point);
    uint8_t *data = port_data(port);
    if (prefix) data[point++] = uint8_t(prefix);
    memcpy(data + point, name, size_t(len));
    port_set_position(port, new_point);
    return;
  }
  if (prefix) port_write_char(sc, port, prefix);
  port_write_string(sc, port, name, len);
}

/* ---- vector shapes ---- */

zv_int vector_rank(zv_pointer vect) {
  // A vector without usable dimension data counts as rank 1, so a result above 1 guarantees that
  // vector_dimension_sizes returns a non-null array. Callers index dims on the strength of that.
  vdims_t *d = vector_dimension_info(vect);
  return (d && d->size > 0 && d->dx.i_ptr) ? d->size : 1;
}

// Can be null for a rank 1 vector; callers then use the vector's length as the only dimension.
const zv_int *vector_dimension_sizes(zv_pointer vect) {
  vdims_t *d = vector_dimension_info(vect);
  return (d && d->size > 0) ? d->dx.i_ptr : nullptr;
}

static inline bool is_multidimensional(zv_pointer v) { return vector_rank(v) > 1; }

static const char *typed_vector_kind(zv_pointer v) {
  switch (type(v)) {
  case T_INT_VECTOR: return "int-";
  case T_FLOAT_VECTOR: return "float-";
  case T_BYTE_VECTOR: return "byte-";
  default: return "";
  }
}

// Writes the call only as far as its fill argument, for example (make-int-vector 2000 or
// (make-vector '(40 50) with a space after it. The caller must add the element and the closing
// parenthesis.
void make_vector_to_port(zv_scheme *sc, zv_pointer vect, zv_pointer port) {
  port_write_text(sc, port, "(make-");
  port_write_text(sc, port, typed_vector_kind(vect));
  zv_int rank = vector_rank(vect);
  if (rank > 1) {
    const zv_int *dims = vector_dimension_sizes(vect);
    port_write_text(sc, port, "vector '(");
    for (zv_int k = 0; k < rank; k++) {
      if (k > 0) port_write_char(sc, port, ' ');
      port_write_integer(sc, port, dims[k]);
    }
    port_write_text(sc, port, ") ");
  } else {
    port_write_text(sc, port, "vector ");
    port_write_integer(sc, port, vect->object.vector.length);
    port_write_char(sc, port, ' ');
  }
}

// Ends a subvector call: the first of the two closing parentheses ends the dimension list, the
// second the call itself, which the caller opened.
void write_vector_dimensions(zv_scheme *sc, zv_pointer vect, zv_pointer port) {
  zv_int rank = vector_rank(vect);
  const zv_int *dims = vector_dimension_sizes(vect);
  port_write_text(sc, port, " '(");
  for (zv_int k = 0; k < rank; k++) {
    if (k > 0) port_write_char(sc, port, ' ');
    port_write_integer(sc, port, dims ? dims[k] : vect->object.vector.length);
  }
  port_write_text(sc, port, "))");
}

// Appends to str the indices that address flat element index, each preceded by a space, for
// dimensions 0 to cur_dim. str must already be terminated, since writing starts at its end, and
// str_len is its whole capacity. For dimensions 2 3 4 and index 22 the strides are 12, 4 and 1,
// giving 1, 5 % 3 = 2 and 22 % 4 = 2, so the text is " 1 2 2".
char *multivector_indices_to_string(zv_scheme *, zv_int index, zv_pointer vect, char *str, int32_t str_len,
                                    int32_t cur_dim) {
  zv_int rank = vector_rank(vect);
  const zv_int *dims = vector_dimension_sizes(vect);
  size_t used = strlen(str);
  for (int32_t k = 0; k <= cur_dim && k < rank; k++) {
    // The stride is the product of the sizes to the right of dimension k. With rank 1 the inner
    // loop does not run, so a null dims is not read.
    zv_int stride = 1;
    for (zv_int j = k + 1; j < rank; j++) stride *= dims[j];
    zv_int size = dims ? dims[k] : vect->object.vector.length;
    zv_int ind = (stride > 0 && size > 0) ? (index / stride) % size : 0;
    if (used + 1 >= size_t(str_len)) break;
    int n = snprintf(str + used, size_t(str_len) - used, " %lld", (long long)ind);
    if (n < 0) break;
    // snprintf reports the length it wanted, not what it stored, so after a truncation used is
    // pinned to the terminator at the last byte.
    used = (used + size_t(n) < size_t(str_len)) ? used + size_t(n) : size_t(str_len) - 1;
  }
  return str;
}

/* ---- typed vector elements ---- */

/* The text of a float-vector element: %g with the float precision, made to
 * look like a real (1.0, +inf.0). */
static zv_int float_element_text(zv_scheme *sc, zv_double x, char *buf, size_t cap) {
  int precision = sc->float_format_precision;
  // The clamp bounds the digits: with at most 400 of them, the 512-byte buffer that
  // one_typed_element passes has room for sign, point and exponent.
  if (precision < 0) precision = 0;
  if (precision > 400) precision = 400;
  // Four bytes are held back so that floatify can lengthen the text in place, turning 1 into 1.0
  // for instance.
  int n = snprintf(buf, cap - 4, "%.*g", precision, x);
  zv_int len = (n < 0) ? 0 : ((size_t(n) < cap - 4) ? n : zv_int(cap - 5));
  floatify(buf, &len);
  return len;
}

/* Element flat_ref of a typed vector, as its getter's cell would print. */
static void typed_element_to_port(zv_scheme *sc, zv_pointer vec, zv_int i, zv_pointer port) {
  switch (type(vec)) {
  case T_INT_VECTOR: port_write_integer(sc, port, vec->object.vector.elements.ints[i]); break;
  case T_BYTE_VECTOR: port_write_integer(sc, port, vec->object.vector.elements.bytes[i]); break;
  case T_FLOAT_VECTOR: {
    /* a real cell of our own: no allocation, and its cached name dies with it */
    zv_cell tmp;
    memset((void *)&tmp, 0, sizeof(tmp));
    set_full_type(&tmp, T_REAL);
    set_real(&tmp, vec->object.vector.elements.floats[i]);
    zv_int len;
    char *text = number_to_string_base_10(sc, &tmp, 0, sc->float_format_precision, 'g', &len);
    port_write_string(sc, port, text, len);
    break;
  }
  default: break;
  }
}

// Writes one dimension as a parenthesised group and recurses for the next, so the depth is the
// rank. flat_ref runs through the elements in storage order and is handed back for the next group
// to continue from. A 2 by 3 vector gives ((1 2 3) (4 5 6)).
zv_int multivector_to_port(zv_scheme *sc, zv_pointer vec, zv_pointer port, zv_int out_len, zv_int flat_ref,
                           zv_int dimension, zv_int dimensions, bool *last, use_write_t use_write, shared_info_t *ci) {
  check_printer_stack(sc);
  const zv_int *dims = vector_dimension_sizes(vec);
  // Only the elements use this mode; the recursive call passes the caller's use_write on, and each
  // level works it out again.
  use_write_t elem_mode = (use_write == P_DISPLAY) ? P_WRITE : use_write;
  // *last tells whether a group has just been closed. It puts a space between neighbouring groups
  // but none between an opening parenthesis and the first group inside it.
  port_write_text(sc, port, *last ? " (" : "(");
  *last = false;
  zv_int size = dims[dimension];
  for (zv_int i = 0; i < size; i++) {
    // Each level that is cut short still closes its own group, so the parentheses balance. With
    // out_len 4 a 2 by 3 vector ends as ((1 2 3) (4 ...)).
    if (flat_ref >= out_len) {
      port_write_text(sc, port, "...)");
      return flat_ref;
    }
    if (dimension == dimensions - 1) {
      if (type(vec) == T_VECTOR)
        write_element(sc, vec->object.vector.elements.objects[flat_ref], port, elem_mode, ci);
      else
        typed_element_to_port(sc, vec, flat_ref, port);
      flat_ref++;
      if (i < size - 1) port_write_char(sc, port, ' ');
    } else
      flat_ref = multivector_to_port(sc, vec, port, out_len, flat_ref, dimension + 1, dimensions, last, use_write, ci);
  }
  port_write_char(sc, port, ')');
  *last = true;
  return flat_ref;
}

/* ---- typed vectors ---- */

static char typed_vector_letter(zv_pointer v) {
  switch (type(v)) {
  case T_INT_VECTOR: return 'i';
  case T_FLOAT_VECTOR: return 'r';
  default: return 'u';
  }
}

/* "#", the letter, and "Nd" for a multidimensional vector, then body. */
static void write_vector_prefix(zv_scheme *sc, zv_pointer v, zv_pointer port, char letter, const char *body) {
  port_write_char(sc, port, '#');
  if (letter) port_write_char(sc, port, letter);
  zv_int rank = vector_rank(v);
  if (rank > 1) {
    port_write_integer(sc, port, rank);
    port_write_char(sc, port, 'd');
  }
  port_write_text(sc, port, body);
}

// Returns how many elements to write, or -1 when the whole text has already gone out: an empty
// vector, or one cut to nothing by a print_length of 0. Callers must write nothing more after -1.
zv_int print_vector_length(zv_scheme *sc, zv_pointer vect, zv_pointer port, use_write_t use_write) {
  zv_int len = vect->object.vector.length;
  char letter = typed_vector_letter(vect);
  if (len == 0) {
    write_vector_prefix(sc, vect, port, letter, "()");
    return -1;
  }
  if (use_write == P_READABLE) return len;
  if (sc->print_length == 0) {
    write_vector_prefix(sc, vect, port, letter, "(...)");
    return -1;
  }
  return min_int(len, sc->print_length);
}

// Needs at least one element for the answer to mean anything; the caller has already dealt with
// empty vectors.
static bool uniform_typed_vector(zv_pointer v) {
  zv_int len = v->object.vector.length;
  switch (type(v)) {
  case T_INT_VECTOR: {
    const zv_int *e = v->object.vector.elements.ints;
    for (zv_int i = 1; i < len; i++)
      if (e[i] != e[0]) return false;
    return true;
  }
  case T_FLOAT_VECTOR: {
    const zv_double *e = v->object.vector.elements.floats;
    // Starting at 0 compares the first element with itself, so a vector of NaNs is refused; the
    // integer and byte loops have no such value and start at 1.
    for (zv_int i = 0; i < len; i++)
      if (!(e[i] == e[0])) return false; /* NaN equals nothing */
    return true;
  }
  default: {
    const uint8_t *e = v->object.vector.elements.bytes;
    for (zv_int i = 1; i < len; i++)
      if (e[i] != e[0]) return false;
    return true;
  }
  }
}

static void one_typed_element(zv_scheme *sc, zv_pointer v, zv_int i, zv_pointer port) {
  if (type(v) == T_FLOAT_VECTOR) {
    char buf[512];
    zv_int len = float_element_text(sc, v->object.vector.elements.floats[i], buf, sizeof(buf));
    port_write_string(sc, port, buf, len);
  } else if (type(v) == T_INT_VECTOR)
    port_write_integer(sc, port, v->object.vector.elements.ints[i]);
  else
    port_write_integer(sc, port, v->object.vector.elements.bytes[i]);
}

/* Integers straight into a string port's buffer, keeping 128 bytes free at
 * the write position; the position is set once at the end. */
static void int_elements_into_buffer(zv_scheme *sc, zv_pointer v, zv_int eff, zv_pointer port) {
  const zv_int *e = v->object.vector.elements.ints;
  zv_int point = port_position(port);
  for (zv_int i = 0; i < eff; i++) {
    // 128 bytes cover one step with room to spare: a 64-bit integer takes at most 20 characters,
    // plus snprintf's NUL and the space. The port's position is brought up to date before the
    // resize, since point runs ahead of it.
    if (port_data_size(port) - point < 128) {
      port_set_position(port, point);
      zv_int size = port_data_size(port);
      resize_port_data(sc, port, (size > point + 128) ? 2 * size : 2 * (point + 128));
    }
    // The address is taken anew for each element because the resize above may have moved the
    // buffer.
    char *d = (char *)port_data(port) + point;
    int n = snprintf(d, 32, "%lld", (long long)e[i]);
    // point advances by the digits only, so the next byte written replaces the NUL that snprintf
    // left.
    point += n;
    if (i < eff - 1) port_data(port)[point++] = ' ';
  }
  port_set_position(port, point);
}

// Shared body of the three typed writers. Elements are plain numbers that cannot refer back to
// anything, which is why no shared record is used.
static void typed_vector_to_port(zv_scheme *sc, zv_pointer vect, zv_pointer port, use_write_t use_write) {
  zv_int eff = print_vector_length(sc, vect, port, use_write);
  if (eff < 0) return;
  zv_int len = vect->object.vector.length;
  // The wrapper is opened only after print_vector_length has accepted the vector, so the texts it
  // writes by itself are not wrapped.
  bool wrap = (use_write == P_READABLE) && is_immutable(vect);
  if (wrap) port_write_text(sc, port, "(immutable! ");
  // The test covers the whole vector, not just the first eff elements, because the make- form
  // states the full length and leaves nothing out.
  if (eff >= 1001 && uniform_typed_vector(vect)) {
    make_vector_to_port(sc, vect, port);
    one_typed_element(sc, vect, 0, port);
    port_write_text(sc, port, wrap ? "))" : ")");
    return;
  }
  char letter = typed_vector_letter(vect);
  if (is_multidimensional(vect)) {
    write_vector_prefix(sc, vect, port, letter, "");
    bool last = false;
    // eff is the flat element limit here, and the groups bring their own parentheses, so the
    // prefix is written with an empty body.
    multivector_to_port(sc, vect, port, eff, 0, 0, vector_rank(vect), &last, P_DISPLAY, nullptr);
  } else {
    char open[4] = {'#', letter, '(', '\0'};
    port_write_text(sc, port, open);
    if (type(vect) == T_INT_VECTOR && is_open_string_output(port))
      int_elements_into_buffer(sc, vect, eff, port);
    else
      for (zv_int i = 0; i < eff; i++) {
        one_typed_element(sc, vect, i, port);
        if (i < eff - 1) port_write_char(sc, port, ' ');
      }
    // With five elements and a print_length of 3 an int vector reads #i(1 2 3 ...), the marker
    // standing for the rest.
    port_write_text(sc, port, (eff < len) ? " ...)" : ")");
  }
  if (wrap) port_write_char(sc, port, ')');
}

void int_vector_to_port(zv_scheme *sc, zv_pointer vect, zv_pointer port, use_write_t use_write, shared_info_t *) {
  typed_vector_to_port(sc, vect, port, use_write);
}

void float_vector_to_port(zv_scheme *sc, zv_pointer vect, zv_pointer port, use_write_t use_write, shared_info_t *) {
  typed_vector_to_port(sc, vect, port, use_write);
}

void byte_vector_to_port(zv_scheme *sc, zv_pointer vect, zv_pointer port, use_write_t use_write, shared_info_t *) {
  typed_vector_to_port(sc, vect, port, use_write);
}

/* ---- normal vectors ---- */

/* Writes the frame's closing text once what was pushed above it is written. */
static void suffix_step(zv_scheme *sc, shared_info_t *ps, int32_t fi) {
  port_write_text(sc, print_frame(ps, fi)->port, print_frame(ps, fi)->text);
  pop_print_frame(sc, ps);
}

/* Non-readable one-dimensional form: "#(", elements, ")" or " ...)". */
static void vector_step(zv_scheme *sc, shared_info_t *ps, int32_t fi) {
  print_frame_t *f = print_frame(ps, fi);
  // stage 1 means that an element has been written since the last call. The space is added only if
  // another follows, so none precedes the closing parenthesis; the " ...)" text brings its own.
  if (f->stage == 1) {
    if (f->i < f->eff) port_write_char(sc, f->port, ' ');
    f->stage = 0;
  }
  if (f->i < f->eff) {
    // The index moves on and the stage is set before the push, because this step is next called
    // when the pushed element is complete and must find its state ready.
    zv_pointer x = f->obj->object.vector.elements.objects[f->i++];
    f->stage = 1;
    push_print_item(sc, x, f->port, f->elem_mode, f->ci, f->ci && is_structured(x));
    return;
  }
  port_write_text(sc, f->port, f->flag ? " ...)" : ")");
  pop_print_frame(sc, ps);
}

/* Readable form: (vector e ...), wrapped as the start step decided. */
static void readable_vector_step(zv_scheme *sc, shared_info_t *ps, int32_t fi) {
  print_frame_t *f = print_frame(ps, fi);
  if (f->i < f->len) {
    port_write_char(sc, f->port, ' ');
    zv_pointer x = f->obj->object.vector.elements.objects[f->i++];
    push_print_item(sc, x, f->port, P_READABLE, f->ci, f->ci && is_structured(x));
    return;
  }
  // The inner forms close before the shape is added: a 2 by 2 vector reads (subvector (vector 1 2
  // 3 4) 0 4 '(2 2)), and an immutable one has (immutable! (vector ...)) as the first argument.
  port_write_text(sc, f->port, f->flag ? "))" : ")");
  if (is_multidimensional(f->obj)) {
    port_write_text(sc, f->port, " 0 ");
    port_write_integer(sc, f->port, f->len);
    write_vector_dimensions(sc, f->obj, f->port);
  }
  pop_print_frame(sc, ps);
}

/* The readable form of a vector on a cycle: placeholders for its structured
 * elements, with set! fix-ups on the record's cycle port. */
static void cyclic_vector_readable(zv_scheme *sc, zv_pointer v, zv_pointer port, shared_info_t *ci, int32_t n) {
  // The fix-ups refer to the vector by its label, so they go to the cycle port when there is one,
  // apart from the vector form being written on port.
  zv_pointer fix = (ci->cycle_port && is_port(ci->cycle_port)) ? ci->cycle_port : port;
  bool md = is_multidimensional(v);
  zv_int len = v->object.vector.length;
  if (md) port_write_text(sc, port, "(subvector ");
  port_write_text(sc, port, "(vector");
  for (zv_int i = 0; i < len; i++) {
    zv_pointer e = v->object.vector.elements.objects[i];
    if (!is_structured(e)) {
      port_write_char(sc, port, ' ');
      write_element(sc, e, port, P_READABLE, ci);
      continue;
    }
    // The placeholder keeps the later elements at their right index, so a fix-up can address
    // element i after the vector exists. A fix-up for element 2 of label 1 that holds label 3
    // reads (set! (<1> 2) <3>).
    port_write_text(sc, port, " #f");
    write_label(sc, fix, "  (set! (<", n, ">");
    if (md) {
      zv_int rank = vector_rank(v);
      size_t cap = (rank < 9) ? 128 : size_t(16 * rank);
      block_t *b = mallocate(sc, cap);
      char *idx = (char *)b->dx.data;
      idx[0] = '\0';
      // A multidimensional element is addressed by one index per dimension; the text begins with a
      // space, so it follows the label directly.
      multivector_indices_to_string(sc, i, v, idx, int32_t(cap), int32_t(rank - 1));
      port_write_text(sc, fix, idx);
      liberate(sc, b);
    } else {
      port_write_char(sc, fix, ' ');
      port_write_integer(sc, fix, i);
    }
    // A labelled element is only named in the fix-up; one without a label is written out in full
    // as the new value.
    int32_t m = is_collected(e) ? peek_shared_ref(ci, e) : 0;
    if (m != 0)
      write_label(sc, fix, ") <", label_size(m), ">) ");
    else {
      port_write_text(sc, fix, ") ");
      write_element(sc, e, fix, P_READABLE, ci);
      port_write_text(sc, fix, ") ");
    }
  }
  port_write_char(sc, port, ')');
  if (md) {
    port_write_text(sc, port, " 0 ");
    port_write_integer(sc, port, len);
    write_vector_dimensions(sc, v, port);
  }
}

// Compares the cells' addresses, not their contents: equal numbers in separate cells do not count
// as uniform. An answer of true lets a single element stand for all.
static bool uniform_vector(zv_pointer v) {
  zv_int len = v->object.vector.length;
  zv_pointer *e = v->object.vector.elements.objects;
  for (zv_int i = 1; i < len; i++)
    if (e[i] != e[0]) return false;
  return true;
}

// First step of a normal vector's frame. It either completes the vector and pops the frame, or
// writes the opening text and sets f->step to the function that will write the elements on later
// calls.
void vector_start_step(zv_scheme *sc, shared_info_t *ps, int32_t fi) {
  print_frame_t *f = print_frame(ps, fi);
  zv_pointer v = f->obj, port = f->port;
  use_write_t mode = f->mode;
  shared_info_t *ci = f->ci;
  zv_int len = v->object.vector.length;
  zv_int rank = vector_rank(v);
  if (len == 0) {
    write_vector_prefix(sc, v, port, 0, "()");
    pop_print_frame(sc, ps);
    return;
  }
  zv_int eff = len;
  bool left_out = false;
  if (mode != P_READABLE) {
    if (sc->print_length == 0) {
      write_vector_prefix(sc, v, port, 0, "(...)");
      pop_print_frame(sc, ps);
      return;
    }
    eff = min_int(len, sc->print_length);
    left_out = len > sc->print_length;
  }
  // Only without a record, so no label can be lost by writing one element for all. The frame
  // becomes a suffix_step that adds the closing parenthesis once the pushed element is out.
  if (!ci && eff >= 1001 && uniform_vector(v)) {
    make_vector_to_port(sc, v, port);
    f->step = suffix_step;
    f->text = ")";
    push_print_item(sc, v->object.vector.elements.objects[0], port, mode, nullptr, false);
    return;
  }
  protect_print_frame(sc, ps, fi);
  if (mode == P_READABLE) {
    if (ci && has_flag(v, T_CYCLIC) && is_collected(v)) {
      int32_t n = label_size(peek_shared_ref(ci, v));
      if (n != 0) {
        // A vector whose label is already defined is written as the label alone, as is one met
        // while writing on the cycle port, where fix-ups refer to labels. The size check must come
        // first, as it guards the index into defined.
        if ((n <= ci->size && ci->defined[n]) || port == ci->cycle_port)
          write_label(sc, port, "<", n, ">");
        else
          cyclic_vector_readable(sc, v, port, ci, n);
        pop_print_frame(sc, ps);
        return;
      }
    }
    if (rank > 1) port_write_text(sc, port, "(subvector ");
    bool wrap = is_immutable(v);
    if (wrap) port_write_text(sc, port, "(immutable! ");
    port_write_text(sc, port, "(vector");
    // The frame is looked up again by index after the calls above instead of trusting the pointer
    // taken at the start.
    f = print_frame(ps, fi);
    f->step = readable_vector_step;
    f->len = len;
    f->flag = wrap;
    return;
  }
  if (rank > 1) {
    write_vector_prefix(sc, v, port, 0, "");
    bool last = false;
    // Multidimensional vectors are not stepped: the groups are written by recursion, one level per
    // dimension, and the frame is finished when it returns.
    multivector_to_port(sc, v, port, eff, 0, 0, rank, &last, mode, ci);
    pop_print_frame(sc, ps);
    return;
  }
  port_write_text(sc, port, "#(");
  f = print_frame(ps, fi);
  f->step = vector_step;
  f->eff = eff;
  f->flag = left_out;
  f->elem_mode = (mode == P_DISPLAY) ? P_WRITE : mode;
}

/* ---- pairs ---- */

static inline bool labelled_pair(shared_info_t *ci, zv_pointer p) {
  return ci && is_pair(p) && is_collected(p) && peek_shared_ref(ci, p) != 0;
}

/* A space straight into a string port's buffer, else through the port. */
static void write_space(zv_scheme *sc, zv_pointer port) {
  if (is_open_string_output(port)) {
    zv_int point = port_position(port);
    // Here one byte is enough, so the buffer grows only when the position has reached its size.
    if (point >= port_data_size(port)) resize_port_data(sc, port, 2 * (point + 1));
    port_data(port)[point] = ' ';
    port_set_position(port, point + 1);
  } else
    port_write_char(sc, port, ' ');
}

/* Non-readable list with a record: labelled pairs after the first end the
 * element run; the tail goes through the label protocol.
 * Stages: 0 next element, 1 after an element, 2 after the tail. */
static void list_with_record_step(zv_scheme *sc, shared_info_t *ps, int32_t fi) {
  print_frame_t *f = print_frame(ps, fi);
  if (f->stage == 2) {
    port_write_char(sc, f->port, ')');
    pop_print_frame(sc, ps);
    return;
  }
  if (f->stage == 1) {
    // len counts a dotted tail as an entry, so (1 2 . 3) has len 3 and a space follows the 2. In a
    // circular list nothing follows the last entry here, and the tail text supplies the space.
    if (f->i < f->len - 1) port_write_char(sc, f->port, ' ');
    f->cur = cdr(f->cur);
    f->i++;
    f->stage = 0;
  }
  // Ends the run at print_length, at a tail that is no pair, or at a pair with a label. The first
  // pair is exempt since it is the list being written, and its label would otherwise stop it at
  // once.
  if (f->i < f->eff && is_pair(f->cur) && !(f->i > 0 && labelled_pair(f->ci, f->cur))) {
    zv_pointer x = car(f->cur);
    f->stage = 1;
    push_print_item(sc, x, f->port, f->elem_mode, f->ci, is_structured(x));
    return;
  }
  zv_pointer x = f->cur;
  if (is_null(x)) {
    port_write_char(sc, f->port, ')');
    pop_print_frame(sc, ps);
    return;
  }
  if (f->len > sc->print_length) {
    port_write_text(sc, f->port, "...)");
    pop_print_frame(sc, ps);
    return;
  }
  // A circular list that went once round has had no space after its last entry, hence the longer
  // text; elsewhere stage 1 has already written one. The tail is pushed as a possibly labelled
  // object, so a cycle ends in its label instead of running on.
  port_write_text(sc, f->port, (f->true_len == 0 && f->i == f->len) ? " . " : ". ");
  f->stage = 2;
  push_print_item(sc, x, f->port, f->elem_mode, f->ci, true);
}

/* Non-readable list without a record; on a string port it stops as soon as
 * the text reaches object->string's limit, leaving the list open.
 * Stages: 0 next element, 1 after an element, 3 after the last, 4 after the tail. */
static void list_plain_step(zv_scheme *sc, shared_info_t *ps, int32_t fi) {
  print_frame_t *f = print_frame(ps, fi);
  switch (f->stage) {
  case 4:
    port_write_char(sc, f->port, ')');
    pop_print_frame(sc, ps);
    return;
  case 1:
    // The check comes between elements, so the text may pass the limit by one element but a very
    // long list is not walked to its end. The frame is dropped without a closing parenthesis.
    if (is_string_port(f->port) && port_position(f->port) >= sc->objstr_max_len) {
      pop_print_frame(sc, ps);
      return;
    }
    write_space(sc, f->port);
    f = print_frame(ps, fi);
    f->cur = cdr(f->cur);
    f->i++;
    f->stage = 0;
    [[fallthrough]];
  case 0:
    // The last element to be shown is kept for the branch below, which moves to stage 3, so that
    // no space is written after it.
    if (is_pair(f->cur) && f->i < f->eff - 1) {
      zv_pointer x = car(f->cur);
      f->stage = 1;
      push_print_item(sc, x, f->port, f->elem_mode, nullptr, false);
      return;
    }
    // cur is moved past the element before the push, so stage 3 sees what follows the last shown
    // element: the empty list, more pairs or the start of a cycle.
    if (is_pair(f->cur)) {
      zv_pointer x = car(f->cur);
      f->cur = cdr(f->cur);
      f->stage = 3;
      push_print_item(sc, x, f->port, f->elem_mode, nullptr, false);
      return;
    }
    [[fallthrough]];
  case 3: {
    zv_pointer x = f->cur;
    if (is_null(x)) {
      port_write_char(sc, f->port, ')');
      pop_print_frame(sc, ps);
    } else if (f->len > sc->print_length || f->true_len == 0) {
      /* a circular list reaches here only without its labels: never follow it round */
      port_write_text(sc, f->port, " ...)");
      pop_print_frame(sc, ps);
    } else {
      // Reached with a space already written: a dotted list has len one above its pairs, so its
      // last car goes through stage 1. For (1 2 . 3) the steps give 1, a space, 2, a space, then
      // the dot and 3.
      port_write_text(sc, f->port, ". ");
      f = print_frame(ps, fi);
      f->stage = 4;
      push_print_item(sc, x, f->port, f->elem_mode, nullptr, false);
    }
    return;
  }
  }
}

/* The readable (list ...) or (cons ...) form, after its caller's "(".
 * Stages: 0 start, 1 list elements, 2 cons elements, 3 after the dotted tail. */
static void readable_list_step(zv_scheme *sc, shared_info_t *ps, int32_t fi) {
  print_frame_t *f = print_frame(ps, fi);
  switch (f->stage) {
  case 0: {
    zv_pointer lst = f->obj;
    // The caller's parenthesis serves immutable! and a new one opens the inner call, giving
    // (immutable! (list ...)); flag remembers the extra one to close.
    if (is_immutable(lst)) {
      port_write_text(sc, f->port, "immutable! (");
      f->flag = true;
    }
    // true_len is negative only for a dotted list, which list cannot build, so that case nests
    // cons calls instead.
    if (f->true_len >= 0) { /* proper (or, without its labels, circular: its entries once) */
      port_write_text(sc, f->port, "list");
      f->cur = lst;
      f->i = 0;
      f->stage = 1;
      return;
    }
    port_write_text(sc, f->port, "cons ");
    zv_pointer x = car(lst);
    f->cur = cdr(lst);
    f->i = 1;
    f->stage = 2;
    push_print_item(sc, x, f->port, P_READABLE, f->ci, f->ci && is_structured(x));
    return;
  }
  case 1:
    // The count matters as well as the pair test: a circular list has no end, and i < len stops it
    // after each entry has been written once.
    if (is_pair(f->cur) && f->i < f->len) {
      port_write_char(sc, f->port, ' ');
      zv_pointer x = car(f->cur);
      f->cur = cdr(f->cur);
      f->i++;
      push_print_item(sc, x, f->port, P_READABLE, f->ci, f->ci && is_structured(x));
      return;
    }
    port_write_text(sc, f->port, f->flag ? "))" : ")");
    pop_print_frame(sc, ps);
    return;
  case 2: {
    zv_pointer x = f->cur;
    // -true_len is the number of pairs. For (1 2 . 3) it is 2: the start step took the first pair,
    // this branch takes the second, and then the tail 3 is written as the last argument.
    if (f->i < -f->true_len && is_pair(x)) {
      port_write_text(sc, f->port, " (cons ");
      f = print_frame(ps, fi);
      f->cur = cdr(x);
      f->i++;
      push_print_item(sc, car(x), f->port, P_READABLE, f->ci, f->ci && is_structured(car(x)));
      return;
    }
    port_write_char(sc, f->port, ' ');
    f = print_frame(ps, fi);
    f->stage = 3;
    push_print_item(sc, x, f->port, P_READABLE, f->ci, f->ci && is_structured(x));
    return;
  }
  case 3: {
    char parens[64];
    memset(parens, ')', sizeof(parens));
    // One parenthesis for each cons, which is len - 1 since len also counts the tail: (cons 1
    // (cons 2 3)) has len 3 and two. They go out in blocks of up to 64.
    for (zv_int k = f->len - 1; k > 0;) {
      zv_int n = min_int(k, zv_int(sizeof(parens)));
      port_write_string(sc, f->port, parens, n);
      k -= n;
      f = print_frame(ps, fi);
    }
    if (f->flag) port_write_char(sc, f->port, ')');
    pop_print_frame(sc, ps);
    return;
  }
  }
}

// Runs the readable list steps from a plain call: it pushes a frame and drives the stack until it
// is back at base, so frames already below stay untouched. The opening parenthesis must have been
// written, and true_len and len follow pair_start_step's convention.
void simple_list_readable_display(zv_scheme *sc, zv_pointer lst, zv_int true_len, zv_int len, zv_pointer port,
                                  shared_info_t *ci) {
  check_printer_stack(sc);
  shared_info_t *ps = printer_record(sc);
  int32_t base = ps->frames_top;
  int32_t fi = push_print_frame(sc, ps, readable_list_step);
  print_frame_t *f = print_frame(ps, fi);
  f->obj = lst;
  f->port = port;
  f->ci = ci;
  f->mode = P_READABLE;
  f->true_len = true_len;
  f->len = len;
  run_print_frames(sc, ps, base);
}

static void write_fixup_head(zv_scheme *sc, zv_pointer fix, const char *indent, const char *form, const char *name) {
  port_write_text(sc, fix, indent);
  port_write_text(sc, fix, form);
  port_write_text(sc, fix, name);
}

/* The readable form of a list on a cycle: (list ...) with placeholders, and
 * the set-car!, set! and set-cdr! statements that complete it. */
static void cyclic_list_readable(zv_scheme *sc, zv_pointer lst, zv_pointer port, shared_info_t *ci, zv_int true_len,
                                 zv_int len) {
  // With a label the list is completed by statements on the cycle port that name it <n>. Without
  // one it has no name outside itself, so it is built inside a let under the local name <L>.
  int32_t n = is_collected(lst) ? label_size(peek_shared_ref(ci, lst)) : 0;
  char name[32];
  const char *indent;
  zv_pointer fix;
  bool let_form = false;
  if (n != 0) {
    snprintf(name, sizeof(name), "<%d>", n);
    port_write_text(sc, port, "list");
    fix = (ci->cycle_port && is_port(ci->cycle_port)) ? ci->cycle_port : port;
    indent = "  ";
  } else {
    bool needed = false;
    zv_int k = 0;
    zv_pointer p = lst;
    // Looks for anything a plain (list ...) or (cons ...) might not express: a structured element,
    // a labelled later pair or a structured dotted tail. If there is none, the simpler form is
    // enough.
    for (; is_pair(p) && k < len; p = cdr(p), k++)
      if (is_structured(car(p)) || labelled_pair(ci, cdr(p))) {
        needed = true;
        break;
      }
    if (!needed && !is_pair(p) && is_structured(p)) needed = true;
    if (!needed) {
      simple_list_readable_display(sc, lst, true_len, len, port, ci);
      return;
    }
    snprintf(name, sizeof(name), "<L>");
    port_write_text(sc, port, "let ((<L> (list");
    fix = port;
    indent = "    ";
    let_form = true;
  }
  zv_int k = 0;
  for (zv_pointer p = lst; is_pair(p) && k < len; p = cdr(p), k++) {
    zv_pointer x = car(p);
    // Only an element that is itself cyclic gets a placeholder; other structures can be written in
    // place, as they do not need the list to exist first.
    if (is_structured(x) && has_flag(x, T_CYCLIC))
      port_write_text(sc, port, " #f");
    else {
      port_write_char(sc, port, ' ');
      write_element(sc, x, port, P_READABLE, ci);
    }
    // From a labelled pair on, the rest belongs to that label. Stopping here keeps it from being
    // written twice, and the set-cdr! below attaches it.
    if (labelled_pair(ci, cdr(p))) break;
  }
  port_write_text(sc, port, let_form ? "))) " : ")");
  k = 0;
  for (zv_pointer p = lst; is_pair(p) && k < len; p = cdr(p), k++) {
    zv_pointer x = car(p);
    if (is_structured(x) && has_flag(x, T_CYCLIC)) {
      // Position 0 is set through set-car!, later ones through (set! (name k) value), k being the
      // same index that the placeholder had.
      if (k == 0)
        write_fixup_head(sc, fix, "  ", "(set-car! ", name);
      else {
        write_fixup_head(sc, fix, "  ", "(set! (", name);
        port_write_char(sc, fix, ' ');
        port_write_integer(sc, fix, k);
        port_write_char(sc, fix, ')');
      }
      port_write_char(sc, fix, ' ');
      int32_t m = is_collected(x) ? label_size(peek_shared_ref(ci, x)) : 0;
      if (m != 0)
        write_label(sc, fix, "<", m, ">");
      else
        write_element(sc, x, fix, P_READABLE, ci);
      port_write_text(sc, fix, ") ");
    }
    if (labelled_pair(ci, cdr(p))) {
      int32_t m = label_size(peek_shared_ref(ci, cdr(p)));
      // Reaches pair k as the name, its cdr or (list-tail name k). A two-element circular list
      // with label 1 is written (list 1 2) and completed by (set-cdr! (cdr <1>) <1>).
      if (k == 0)
        write_fixup_head(sc, fix, indent, "(set-cdr! ", name);
      else if (k == 1) {
        write_fixup_head(sc, fix, indent, "(set-cdr! (cdr ", name);
        port_write_char(sc, fix, ')');
      } else {
        write_fixup_head(sc, fix, indent, "(set-cdr! (list-tail ", name);
        port_write_char(sc, fix, ' ');
        port_write_integer(sc, fix, k);
        port_write_char(sc, fix, ')');
      }
      write_label(sc, fix, " <", m, ">) ");
      break;
    }
  }
  if (true_len < 0) {
    // (list ...) built a proper list, so the dotted tail is put in afterwards. With true_len -3
    // there are three pairs, and the one to change is (list-tail name 2).
    zv_int pairs = -true_len;
    zv_pointer tail = lst;
    for (zv_int j = 0; j < pairs && is_pair(tail); j++) tail = cdr(tail);
    if (pairs == 1)
      write_fixup_head(sc, fix, indent, "(set-cdr! ", name);
    else if (pairs == 2) {
      write_fixup_head(sc, fix, indent, "(set-cdr! (cdr ", name);
      port_write_char(sc, fix, ')');
    } else {
      write_fixup_head(sc, fix, "", "(set-cdr! (list-tail ", name);
      port_write_char(sc, fix, ' ');
      port_write_integer(sc, fix, pairs - 1);
      port_write_char(sc, fix, ')');
    }
    port_write_char(sc, fix, ' ');
    write_element(sc, tail, fix, P_READABLE, ci);
    port_write_text(sc, fix, ") ");
  }
  if (let_form) port_write_text(sc, port, "    <L>)");
}

// Measures the list once, then settles labels, the quote form and the opening parenthesis before
// choosing the step that writes the elements.
void pair_start_step(zv_scheme *sc, shared_info_t *ps, int32_t fi) {
  print_frame_t *f = print_frame(ps, fi);
  zv_pointer lst = f->obj, port = f->port;
  use_write_t mode = f->mode;
  shared_info_t *ci = f->ci;
  zv_int true_len = zv_list_length(sc, lst);
  // zv_list_length is positive for a proper list, negative (minus the pairs) for a dotted one and
  // 0 for a circular one. len counts a dotted tail as an entry, so (1 2 . 3) has true_len -2 and
  // len 3.
  zv_int len = (true_len > 0) ? true_len : (true_len < 0) ? 1 - true_len : circular_list_entries(lst);
  if (mode == P_READABLE) {
    if (ci && is_collected(lst)) {
      int32_t n = label_size(peek_shared_ref(ci, lst));
      if (n != 0 && ((n <= ci->size && ci->defined[n]) || port == ci->cycle_port)) {
        write_label(sc, port, "<", n, ">");
        pop_print_frame(sc, ps);
        return;
      }
    }
  } else if (car(lst) == sc->quote_symbol && true_len == 2) {
    /* 'x: the quoted object takes this frame's place */
    port_write_char(sc, port, '\'');
    // The object is fetched and the frame popped before the push, so nothing remains to be done
    // for this pair afterwards and nested quotes do not deepen the stack.
    zv_pointer x = cadr(lst);
    pop_print_frame(sc, ps);
    push_print_item(sc, x, port, P_WRITE, ci, ci && is_structured(x));
    return;
  }
  port_write_text(sc, port, has_flag(lst, T_VALUES) ? "(values " : "(");
  protect_print_frame(sc, ps, fi);
  f = print_frame(ps, fi);
  f->true_len = true_len;
  f->len = len;
  f->cur = lst;
  f->i = 0;
  f->stage = 0;
  if (mode == P_READABLE) {
    // Without a record there are no labels to build a cycle from; the plain readable step then
    // writes each entry of a circular list once, bounded by len.
    if (!has_flag(lst, T_CYCLIC) || !ci) {
      f->step = readable_list_step;
      return;
    }
    cyclic_list_readable(sc, lst, port, ci, true_len, len);
    pop_print_frame(sc, ps);
    return;
  }
  zv_int eff = min_int(len, sc->print_length);
  if (eff <= 0) {
    port_write_text(sc, port, "(...))");
    pop_print_frame(sc, ps);
    return;
  }
  f->eff = eff;
  f->elem_mode = (mode == P_DISPLAY) ? P_WRITE : mode;
  // The plain step knows nothing of labels, so it is used only when there is no record.
  f->step = ci ? list_with_record_step : list_plain_step;
}

/* ---- hash tables ---- */

/* The entries of a table one by one, through an iterator cell that keeps the
 * table alive (and, for a weak table, its entries) and a carrier pair that
 * holds the current key and value. */
struct table_walker_t {
  zv_pointer iterator;
  zv_int loc;          /* protection slot of the iterator */
};

static table_walker_t open_table_walker(zv_scheme *sc, zv_pointer table) {
  // The new cell's fields are filled before the next allocation, so a collection that meets the
  // iterator finds valid contents. cur is the empty list until the carrier exists.
  zv_pointer it = new_cell(sc, T_ITERATOR);
  it->object.iter.obj = table;
  it->object.iter.cur = sc->nil;
  // Starting at -1 makes the first increment in table_walker_next land on bucket 0.
  it->object.iter.lc.loc = -1;
  it->object.iter.lw.hcur = nullptr;
  it->object.iter.next = nullptr;
  // The iterator is protected before cons allocates; the carrier is then held through the iterator
  // and needs no slot of its own.
  table_walker_t w = {it, zv_gc_protect(sc, it)};
  zv_pointer carrier = cons(sc, sc->F, sc->F);
  it->object.iter.cur = carrier;
  set_flag(it, T_MARK_SEQUENCE);
  if (has_flag(table, T_WEAK_HASH) && table->object.hasher.block) {
    set_flag(it, T_WEAK_HASH_ITERATOR);
    add_to_gc_list(sc->weak_hash_iterators, it);
    // Counts the walkers open on this weak table; close_table_walker takes the count down again,
    // so the two calls must be paired.
    table->object.hasher.block->ln.tag++;
  }
  return w;
}

/* The next entry into the carrier; false at the end. */
static bool table_walker_next(zv_pointer it) {
  zv_pointer table = it->object.iter.obj;
  // Goes on along the current chain first and only at its end looks for the next bucket that is
  // not empty.
  hash_entry_t *e = it->object.iter.lw.hcur ? it->object.iter.lw.hcur->nx.next : nullptr;
  // mask is the last bucket index, so with mask 7 the buckets 0 to 7 are visited. At the end loc
  // equals mask and hcur is null, so a further call returns false again.
  while (!e && it->object.iter.lc.loc < table->object.hasher.mask)
    e = table->object.hasher.elements[++it->object.iter.lc.loc];
  it->object.iter.lw.hcur = e;
  if (!e) return false;
  set_car(it->object.iter.cur, e->dx.d_ptr);
  set_cdr(it->object.iter.cur, e->ex.ex_ptr);
  return true;
}

static void close_table_walker(zv_scheme *sc, table_walker_t w) {
  zv_pointer it = w.iterator;
  zv_pointer table = it->object.iter.obj;
  // The flag is set only if the count was raised, so testing it keeps the two in balance for
  // ordinary tables.
  if (has_flag(it, T_WEAK_HASH_ITERATOR)) {
    clear_flag(it, T_WEAK_HASH_ITERATOR);
    block_t *b = table->object.hasher.block;
    if (b && b->ln.tag > 0) b->ln.tag--;
  }
  zv_gc_unprotect_at(sc, w.loc);
  // The carrier is detached from the iterator before it is freed, so that the iterator does not
  // keep a reference to a released cell. Keys and values must have been taken out of it by now.
  zv_pointer carrier = it->object.iter.cur;
  it->object.iter.cur = sc->nil;
  clear_flag(it, T_MARK_SEQUENCE);
  free_cell(sc, carrier);
}

// Walks the table twice over at no point: entries go out in bucket order in a single pass, either
// inline or, for a labelled cyclic table in readable form, partly as set! statements.
void hash_table_to_port(zv_scheme *sc, zv_pointer hash, zv_pointer port, use_write_t use_write, shared_info_t *ci) {
  check_printer_stack(sc);
  block_t *hb = hash->object.hasher.block;
  // The entry count is kept in the table's block, so a table without a block counts as empty.
  zv_int entries = hb ? hb->nx.nx_int : 0;
  const char *open = has_flag(hash, T_WEAK_HASH) ? "(weak-hash-table" : "(hash-table";
  if (entries <= 0) {
    port_write_text(sc, port, open);
    port_write_char(sc, port, ')');
    return;
  }
  zv_int count = entries;
  bool left_out = false;
  int32_t n = 0;
  if (use_write == P_READABLE) {
    if (ci && is_collected(hash)) {
      n = label_size(peek_shared_ref(ci, hash));
      if (n != 0 && ((n <= ci->size && ci->defined[n]) || port == ci->cycle_port)) {
        write_label(sc, port, "<", n, ">");
        return;
      }
    }
  } else {
    if (sc->print_length == 0) {
      port_write_text(sc, port, "(hash-table ...)");
      return;
    }
    count = min_int(entries, sc->print_length);
    left_out = entries > sc->print_length;
  }
  table_walker_t w = open_table_walker(sc, hash);
  // The same pair is refilled for each entry, so key and value are copied into locals before
  // anything is written.
  zv_pointer carrier = w.iterator->object.iter.cur;
  bool wrap = (use_write == P_READABLE) && is_immutable(hash);
  if (wrap) port_write_text(sc, port, "(immutable! ");
  use_write_t elem_mode = (use_write == P_DISPLAY) ? P_WRITE : use_write;
  port_write_text(sc, port, open);
  // The fix-ups name the table by its label, so this form needs n; without a label the entries are
  // written inline below.
  if (use_write == P_READABLE && ci && n != 0 && has_flag(hash, T_CYCLIC)) {
    zv_pointer fix = (ci->cycle_port && is_port(ci->cycle_port)) ? ci->cycle_port : port;
    for (zv_int k = 0; k < count && table_walker_next(w.iterator); k++) {
      zv_pointer key = car(carrier), val = cdr(carrier);
      // Only entries with a structured key or value are deferred; the rest stay in the (hash-table
      // ...) call. With labels 1, 2 and 3 a deferred entry reads (set! (<1> <2>) <3>).
      if (is_structured(key) || is_structured(val)) {
        write_label(sc, fix, "  (set! (<", n, "> ");
        int32_t kl = is_collected(key) ? label_size(peek_shared_ref(ci, key)) : 0;
        if (kl != 0)
          write_label(sc, fix, "<", kl, ">");
        else
          display_functions[type(key)](sc, key, fix, P_READABLE, ci);
        int32_t vl = is_collected(val) ? label_size(peek_shared_ref(ci, val)) : 0;
        if (vl != 0)
          write_label(sc, fix, ") <", vl, ">) ");
        else {
          port_write_text(sc, fix, ") ");
          write_element(sc, val, fix, P_READABLE, ci);
          port_write_text(sc, fix, ") ");
        }
      } else {
        port_write_char(sc, port, ' ');
        write_element(sc, key, port, P_READABLE, ci);
        port_write_char(sc, port, ' ');
        write_element(sc, val, port, P_READABLE, ci);
      }
    }
    port_write_char(sc, port, ')');
  } else {
    // In these modes symbol_to_port gives no quote of its own, so a symbol key is quoted here and
    // 'a 1 reads as a call's arguments. In the readable and code modes it adds the quote itself,
    // and a second one would change the key.
    bool quote_symbols = use_write != P_READABLE && use_write != P_CODE;
    for (zv_int k = 0; k < count && table_walker_next(w.iterator); k++) {
      zv_pointer key = car(carrier), val = cdr(carrier);
      port_write_char(sc, port, ' ');
      if (quote_symbols && is_symbol(key) && !is_keyword(key)) port_write_char(sc, port, '\'');
      write_element(sc, key, port, elem_mode, ci);
      port_write_char(sc, port, ' ');
      write_element(sc, val, port, elem_mode, ci);
    }
    port_write_text(sc, port, left_out ? " ...)" : ")");
  }
  if (wrap) port_write_char(sc, port, ')');
  close_table_walker(sc, w);
}
