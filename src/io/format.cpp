/* format: the directive interpreter (levels, plain text, directives,
 * numeric parameters, ~{ iteration, ~T tabulation, the error report) and its
 * entry points (format, its call-site variants and chooser, zv_format,
 * format_to_port). Output goes through the port's operation table, or
 * straight into an output string port's buffer when it has room. */
#include "io/format.h"

#include <stdlib.h>
#include <string.h>

#include "core/blocks.h"
#include "core/error.h"
#include "core/gc.h"
#include "core/heap.h"
#include "core/lets.h"
#include "core/protect.h"
#include "core/scratch.h"
#include "core/symbols.h"
#include "data/lists.h"
#include "data/numbers.h"
#include "data/sequences.h"
#include "data/strings.h"
#include "eval/eval_internal.h"
#include "io/ports.h"
#include "io/printer.h"

/* ---- messages ---- */

/* The format-error messages, as permanent strings: X(global, text). */
#define ZV_FORMAT_MESSAGES(X)                                                                   \
  X(null_control_message, "format control string is null, but there are arguments: ~S")       \
  X(missing_argument_message, "missing argument")                                              \
  X(too_many_arguments_message, "too many arguments")                                          \
  X(ends_in_tilde_message, "control string ends in tilde")                                     \
  X(unimplemented_message, "unimplemented format directive")                                   \
  X(unused_numeric_message, "unused numeric argument")                                         \
  X(incomplete_numeric_message, "incomplete numeric argument")                                 \
  X(width_too_big_message, "width is too big")                                                 \
  X(precision_too_big_message, "precision is too big")                                         \
  X(n_missing_message, "~~N: missing argument")                                                \
  X(n_not_integer_message, "~~N: integer argument required")                                   \
  X(n_negative_message, "~~N value is negative?")                                              \
  X(n_too_big_message, "~~N value is too big")                                                 \
  X(cant_skip_message, "can't skip argument!")                                                 \
  X(unmatched_close_message, "unmatched '}'")                                                  \
  X(dotted_curly_message, "~{ argument is a dotted list")                                      \
  X(no_matching_close_message, "'{' directive, but no matching '}'")                           \
  X(empty_curly_message, "~{~}' doesn't consume any arguments!")                               \
  X(curly_consumes_nothing_message, "'{...}' doesn't consume any arguments!")                  \
  X(curly_not_list_message, "'{' directive argument should be a list or something we can turn into a list") \
  X(unknown_at_message, "unknown '@' directive")                                               \
  X(at_missing_message, "'@' directive argument missing")                                      \
  X(at_p_not_real_message, "'@P' directive argument is not a real number")                     \
  X(p_missing_message, "'P' directive argument missing")                                       \
  X(p_not_real_message, "'P' directive argument is not a real number")                         \
  X(unknown_colon_message, "unknown ':' directive")                                            \
  X(colon_d_missing_message, "':D' directive argument missing")                                \
  X(colon_d_not_integer_message, "':D' directive argument is not an integer")                  \
  X(colon_d_negative_message, "':D' directive argument can't be negative")                     \
  X(c_missing_message, "~~C: missing argument")                                                \
  X(c_not_character_message, "'C' directive requires a character argument")                   \
  X(format_port_name, "#<format port>")

#define ZV_FORMAT_MESSAGE_DEF(global, text) static zv_pointer global = nullptr;
ZV_FORMAT_MESSAGES(ZV_FORMAT_MESSAGE_DEF)
#undef ZV_FORMAT_MESSAGE_DEF

/* The seven number directives, each with its two messages. */
#define ZV_FORMAT_NUMBER_DIRECTIVES(M) M(B) M(D) M(E) M(F) M(G) M(O) M(X)

static zv_pointer number_missing_message[26];  /* by letter - 'A' */
static zv_pointer number_required_message[26];

static bool format_tables_ready = false;

/* ---- the levels ---- */

/* The collector's root step: the list each level's ~{ walks (a fresh list
 * made from a vector or string is held nowhere else). */
static void mark_format_levels(zv_scheme *sc) {
  for (int32_t i = 0; i < sc->num_fdats; i++) {
    format_data_t *fdat = sc->fdats[i];
    if (fdat && fdat->curly_arg) gc_mark(fdat->curly_arg);
  }
}

void init_format_tables(void) {
  if (format_tables_ready) return;
#define ZV_FORMAT_MESSAGE_MAKE(global, text) global = make_permanent_string(text);
  ZV_FORMAT_MESSAGES(ZV_FORMAT_MESSAGE_MAKE)
#undef ZV_FORMAT_MESSAGE_MAKE
#define ZV_FORMAT_NUMBER_MAKE(L)                                                         \
  number_missing_message[#L[0] - 'A'] = make_permanent_string("~~" #L ": missing argument"); \
  number_required_message[#L[0] - 'A'] = make_permanent_string("~~" #L ": numeric argument required");
  ZV_FORMAT_NUMBER_DIRECTIVES(ZV_FORMAT_NUMBER_MAKE)
#undef ZV_FORMAT_NUMBER_MAKE
  add_gc_root_hook(mark_format_levels);
  format_tables_ready = true;
}

static constexpr int32_t INITIAL_FORMAT_LEVELS = 8;

void init_format_data(zv_scheme *sc) {
  if (!format_tables_ready) init_format_tables();
  sc->format_depth = -1;
  sc->fdats = (format_data_t **)zv_c_calloc(INITIAL_FORMAT_LEVELS, sizeof(format_data_t *));
  if (!sc->fdats) out_of_memory_error(sc, "the format levels");
  sc->num_fdats = INITIAL_FORMAT_LEVELS;
}

void free_format_data(zv_scheme *sc) {
  for (int32_t i = 0; i < sc->num_fdats; i++) free(sc->fdats[i]);
  free(sc->fdats);
  sc->fdats = nullptr;
  sc->num_fdats = 0;
}

/* Takes the next free level for a call with these arguments, made from C
 * frame `frame`. A level left by a call that ended in an error gives its
 * format ports back first; a level whose call may still run is skipped. */
static format_data_t *open_format_data(zv_scheme *sc, zv_pointer args, zv_pointer orig_str, const void *frame) {
  /* Nested ~{ bodies and print methods that call format recurse here. */
  check_printer_stack(sc);
  int32_t depth = (sc->format_depth < 0) ? 0 : sc->format_depth + 1;
  format_data_t *fdat;
  for (;; depth++) {
    if (depth >= sc->num_fdats) {
      int32_t size = (2 * depth > INITIAL_FORMAT_LEVELS) ? 2 * depth : INITIAL_FORMAT_LEVELS;
      format_data_t **f = (format_data_t **)zv_c_realloc(sc->fdats, size_t(size) * sizeof(format_data_t *));
      if (!f) out_of_memory_error(sc, "the format levels");
      for (int32_t i = sc->num_fdats; i < size; i++) f[i] = nullptr;
      sc->fdats = f;
      sc->num_fdats = size;
    }
    fdat = sc->fdats[depth];
    /* the machine stack grows down: an owner above us may be our caller */
    if (!fdat || !fdat->owner || uintptr_t(fdat->owner) <= uintptr_t(frame)) break;
  }
  if (!fdat) {
    fdat = (format_data_t *)zv_c_calloc(1, sizeof(format_data_t));
    if (!fdat) out_of_memory_error(sc, "a format level");
    fdat->curly_arg = sc->nil;
    sc->fdats[depth] = fdat;
  } else {
    if (fdat->port) close_format_port(sc, fdat->port);
    if (fdat->strport) close_format_port(sc, fdat->strport);
  }
  fdat->port = nullptr;
  fdat->strport = nullptr;
  fdat->loc = 0;
  fdat->curly_arg = sc->nil;
  fdat->args = args;
  fdat->orig_str = orig_str;
  fdat->owner = frame;
  sc->format_depth = depth;
  return fdat;
}

/* ---- output ---- */

/* format_column grows without passing the int32 range. */
static inline void add_column(zv_scheme *sc, zv_int n) {
  zv_int c = zv_int(sc->format_column) + n;
  sc->format_column = (c > INT32_MAX) ? INT32_MAX : int32_t(c);
}

/* The port is an open output string port whose buffer takes n more bytes. */
static inline bool string_port_has_room(zv_pointer port, zv_int n) {
  return port_pf(port) == &output_string_functions && port_position(port) + n < port_data_size(port);
}

void format_append_char(zv_scheme *sc, char c, zv_pointer port) {
  port_pf(port)->write_character(sc, uint8_t(c), port);
  add_column(sc, 1);
}

void format_append_newline(zv_scheme *sc, zv_pointer port) {
  port_pf(port)->write_character(sc, '\n', port);
  sc->format_column = 0;
}

void format_append_string(zv_scheme *sc, format_data_t *fdat, const char *str, zv_int len, zv_pointer port) {
  if (len <= 0) return;
  port_pf(port)->write_string(sc, str, len, port);
  fdat->loc += len;
  add_column(sc, len);
}

void format_append_chars(zv_scheme *sc, format_data_t *fdat, char pad, zv_int n, zv_pointer port) {
  if (n <= 0) return;
  if (port_pf(port) == &output_string_functions) {
    zv_int pos = port_position(port);
    if (pos + n >= port_data_size(port)) {
      resize_port_data(sc, port, (pos + n > INT64_MAX / 2) ? INT64_MAX : 2 * (pos + n));
      if (pos + n >= port_data_size(port)) return; /* the error returned */
    }
    memset(port_data(port) + pos, pad, size_t(n));
    port_set_position(port, pos + n);
    fdat->loc += n;
    add_column(sc, n);
    return;
  }
  block_t *b = mallocate(sc, size_t(n));
  memset(b->dx.data, pad, size_t(n));
  format_append_string(sc, fdat, (const char *)b->dx.data, n, port);
  liberate(sc, b);
}

/* A run of plain text: straight into the buffer when it fits. */
static void format_append_text(zv_scheme *sc, format_data_t *fdat, const char *str, zv_int len, zv_pointer port) {
  if (string_port_has_room(port, len)) {
    memcpy(port_data(port) + port_position(port), str, size_t(len));
    port_set_position(port, port_position(port) + len);
  } else
    port_pf(port)->write_string(sc, str, len, port);
  fdat->loc += len;
  add_column(sc, len);
}

/* ---- errors ---- */

/* Raises format-error with msg, showing the control text (orig_str, or a
 * string of str) and the call's arguments, with a caret under the place
 * reached when the level has written something. Returns what zv_error
 * returns (only when no C entry holds a jump point). */
static zv_pointer format_error_1(zv_scheme *sc, zv_pointer msg, const char *str, zv_int len, zv_pointer args,
                                 format_data_t *fdat) {
  if (fdat->port) {
    close_format_port(sc, fdat->port);
    fdat->port = nullptr;
  }
  zv_pointer ctrl = fdat->orig_str ? fdat->orig_str : make_string_with_length(sc, str, len);
  zv_gc_protect_via_stack(sc, ctrl);
  zv_pointer info;
  if (fdat->loc == 0)
    info = is_pair(args) ? set_elist_4(sc, format_string_1, ctrl, args, msg) : set_elist_3(sc, format_string_2, ctrl, msg);
  else {
    zv_pointer caret = make_integer(sc, fdat->loc + 20);
    info = is_pair(args) ? set_elist_5(sc, format_string_3, ctrl, args, caret, msg)
                         : set_elist_4(sc, format_string_4, ctrl, caret, msg);
  }
  zv_gc_unprotect_via_stack(sc, ctrl);
  return zv_error(sc, sc->format_error_symbol, info);
}

/* ---- one call's state ---- */

/* What the directive steps share while one control text is interpreted. A
 * step that raised an error returns what zv_error returned; null means go on. */
struct format_call_t {
  zv_scheme *sc;
  format_data_t *fdat;
  const char *str;
  zv_int len;
  zv_pointer orig_args;   /* the arguments given to this call, for error reports */
  zv_pointer port;
  bool columnized;
  int32_t level;          /* the index of fdat in fdats */
};

static inline zv_pointer fail(format_call_t *fc, zv_pointer msg) {
  return format_error_1(fc->sc, msg, fc->str, fc->len, fc->orig_args, fc->fdat);
}

static inline void consume(format_call_t *fc, bool counted) {
  fc->fdat->args = cdr(fc->fdat->args);
  if (counted) fc->fdat->ctr++;
}

/* The argument's own format method, when it is an open object that has one. */
static zv_pointer format_method_of(zv_scheme *sc, zv_pointer obj) {
  if (!has_active_methods(sc, obj)) return nullptr;
  zv_pointer func = find_method(sc, find_let(sc, obj), sc->format_symbol);
  return (func == sc->undefined) ? nullptr : func;
}

/* Hands the next argument to its format method: (port "~c" arg), the
 * argument replaced by "#<format port>" when it is the port itself. */
static void format_method(format_call_t *fc, zv_pointer func, char directive) {
  zv_scheme *sc = fc->sc;
  zv_pointer obj = car(fc->fdat->args);
  char ctl[2] = {'~', directive};
  zv_pointer ctl_str = make_string_with_length(sc, ctl, 2);
  zv_gc_protect_via_stack(sc, ctl_str);
  check_free_heap_size(sc, 3);
  zv_pointer lst = cons_unchecked(sc, (obj == fc->port) ? format_port_name : obj, sc->nil);
  lst = cons_unchecked(sc, ctl_str, lst);
  lst = cons_unchecked(sc, fc->port, lst);
  zv_gc_unprotect_via_stack(sc, ctl_str);
  apply_method(sc, func, sc->format_symbol, lst);
  consume(fc, true);
}

/* ---- numeric parameters ---- */

static inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

/* Decimal digits from *i, stopping before the last character of the text
 * and before a value that would overflow. */
static zv_pointer format_numeric_arg(format_call_t *fc, zv_int *i, bool precision, zv_int *result) {
  zv_int n = 0, j = *i;
  while (j < fc->len - 1 && is_digit(fc->str[j])) {
    int d = fc->str[j] - '0';
    if (n > (INT64_MAX - d) / 10) break;
    n = n * 10 + d;
    j++;
  }
  *i = j;
  if (n > fc->sc->max_format_length) return fail(fc, precision ? precision_too_big_message : width_too_big_message);
  *result = n;
  return nullptr;
}

/* A parameter taken from the next argument (not counted by ~|). */
static zv_pointer format_n_arg(format_call_t *fc, zv_int *result) {
  zv_pointer args = fc->fdat->args;
  if (!is_pair(args)) return fail(fc, n_missing_message);
  zv_pointer x = car(args);
  if (!is_integer(x)) return fail(fc, n_not_integer_message);
  if (integer(x) < 0) return fail(fc, n_negative_message);
  if (integer(x) > fc->sc->max_format_length) return fail(fc, n_too_big_message);
  *result = integer(x);
  consume(fc, false);
  return nullptr;
}

/* ---- the directives ---- */

static inline char upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

/* ~A ~S ~W ~$: the next argument through the printer. */
static zv_pointer format_object(format_call_t *fc, use_write_t mode, char directive) {
  zv_scheme *sc = fc->sc;
  format_data_t *fdat = fc->fdat;
  if (!is_pair(fdat->args)) return fail(fc, missing_argument_message);
  zv_pointer obj = car(fdat->args);
  if (mode != P_READABLE) {
    zv_pointer func = format_method_of(sc, obj);
    if (func) {
      format_method(fc, func, directive);
      return nullptr;
    }
  }
  bool old_openlets = (mode == P_READABLE) ? printer_clear_openlets(sc) : sc->has_openlets;
  if (!fc->columnized && port_pf(fc->port) == &output_string_functions) {
    /* straight into the string port; what it wrote still counts for the
     * caret of a later error */
    zv_int before = port_position(fc->port);
    object_out(sc, obj, fc->port, mode);
    zv_int n = port_position(fc->port) - before;
    fdat->loc += n;
    add_column(sc, n);
  } else {
    zv_pointer sp = open_format_port(sc);
    fdat->strport = sp;
    object_out(sc, obj, sp, mode);
    format_append_string(sc, fdat, (const char *)port_data(sp), port_position(sp), fc->port);
    close_format_port(sc, sp);
    fdat->strport = nullptr;
  }
  if (mode == P_READABLE) printer_restore_openlets(sc, old_openlets);
  consume(fc, true);
  return nullptr;
}

/* ~B ~O ~D ~X ~E ~F ~G: the next argument as a number, right-justified in
 * width, leading blanks replaced by pad. */
static zv_pointer format_number(format_call_t *fc, char directive, char written, zv_int width, zv_int precision,
                                char pad) {
  zv_scheme *sc = fc->sc;
  format_data_t *fdat = fc->fdat;
  if (!is_pair(fdat->args)) return fail(fc, number_missing_message[directive - 'A']);
  zv_pointer x = car(fdat->args);
  if (!is_number(x)) {
    zv_pointer func = format_method_of(sc, x);
    if (!func) return fail(fc, number_required_message[directive - 'A']);
    format_method(fc, func, written);
    return nullptr;
  }
  int32_t radix = 10;
  char choice = char(directive - 'A' + 'a');
  switch (directive) {
  case 'B': radix = 2; break;
  case 'O': radix = 8; break;
  case 'X': radix = 16; break;
  default: break;
  }
  if (width < 0) width = 0;
  if (precision < 0) precision = (choice == 'e' || choice == 'f' || choice == 'g' || !is_rational(x)) ? 6 : 0;
  /* The text is copied out of the number printer's buffers before anything
   * is written, since writing may run code (function ports) that prints. */
  zv_int nlen;
  block_t *b;
  if (radix == 10) {
    const char *text = number_to_string_base_10(sc, x, width, precision, choice, &nlen);
    b = mallocate(sc, size_t(nlen) + 1);
    memcpy(b->dx.data, text, size_t(nlen));
  } else
    b = number_to_string_with_radix(sc, x, radix, width, precision, choice, &nlen);
  const char *text = (const char *)b->dx.data;
  if (pad != ' ') {
    zv_int k = 0;
    while (k < nlen && text[k] == ' ') k++;
    format_append_chars(sc, fdat, pad, k, fc->port);
    text += k;
    nlen -= k;
  }
  format_append_string(sc, fdat, text, nlen, fc->port);
  liberate(sc, b);
  consume(fc, true);
  return nullptr;
}

/* ~C: the next argument, a character, once or width times. */
static zv_pointer format_character(format_call_t *fc, char written, zv_int width) {
  zv_scheme *sc = fc->sc;
  if (!is_pair(fc->fdat->args)) return fail(fc, c_missing_message);
  zv_pointer c = car(fc->fdat->args);
  if (type(c) != T_CHARACTER) {
    zv_pointer func = format_method_of(sc, c);
    if (!func) return fail(fc, c_not_character_message);
    format_method(fc, func, written);
    return nullptr;
  }
  char ch = char(character_byte(c));
  if (width < 0) {
    char buf[1] = {ch};
    format_append_string(sc, fc->fdat, buf, 1, fc->port);
  } else
    format_append_chars(sc, fc->fdat, ch, width, fc->port);
  consume(fc, true);
  return nullptr;
}

/* ~T: moves on to column width (counted from 1), or past it by whole
 * increments of precision. */
static void format_tab(format_call_t *fc, zv_int width, zv_int precision, char pad) {
  zv_scheme *sc = fc->sc;
  zv_int w = (width < 0) ? 0 : width, p = (precision < 0) ? 0 : precision;
  if (w == 0 && p == 0) return;
  zv_int col = zv_int(sc->format_column) + 1;
  if (p > 0) {
    zv_int gap = col - w;
    zv_int k = (gap > 0) ? (gap + p - 1) / p : 1;
    if (k < 1) k = 1;
    w += p * k;
  }
  if (w - col > 0) format_append_chars(sc, fc->fdat, pad, w - col, fc->port);
}

/* A real that is 1: the integer 1 or the real 1.0. */
static inline bool is_one_for_plural(zv_pointer x) {
  return (is_integer(x) && integer(x) == 1) || (type(x) == T_REAL && real(x) == 1.0);
}

static const char *const ordinal[11] = {"zeroth", "first", "second", "third", "fourth", "fifth",
                                        "sixth",  "seventh", "eighth", "ninth", "tenth"};

/* ~:D: the next argument, a non-negative integer, as an ordinal. */
static zv_pointer format_ordinal(format_call_t *fc) {
  zv_scheme *sc = fc->sc;
  if (!is_pair(fc->fdat->args)) return fail(fc, colon_d_missing_message);
  zv_pointer x = car(fc->fdat->args);
  if (!is_integer(x)) return fail(fc, colon_d_not_integer_message);
  zv_int n = integer(x);
  if (n < 0) return fail(fc, colon_d_negative_message);
  if (n <= 10)
    format_append_string(sc, fc->fdat, ordinal[n], zv_int(strlen(ordinal[n])), fc->port);
  else {
    char buf[32];
    zv_int len = integer_to_string_any_base(buf, n, 10);
    const char *suffix = "th";
    if (n % 100 < 11 || n % 100 > 13) {
      if (n % 10 == 1) suffix = "st";
      else if (n % 10 == 2) suffix = "nd";
      else if (n % 10 == 3) suffix = "rd";
    }
    memcpy(buf + len, suffix, 2);
    format_append_string(sc, fc->fdat, buf, len + 2, fc->port);
  }
  consume(fc, true);
  return nullptr;
}

/* ~P and ~@P. */
static zv_pointer format_plural(format_call_t *fc, bool at) {
  if (!is_pair(fc->fdat->args)) return fail(fc, at ? at_missing_message : p_missing_message);
  zv_pointer x = car(fc->fdat->args);
  if (!is_real(x)) return fail(fc, at ? at_p_not_real_message : p_not_real_message);
  if (at) {
    if (is_one_for_plural(x))
      format_append_string(fc->sc, fc->fdat, "y", 1, fc->port);
    else
      format_append_string(fc->sc, fc->fdat, "ies", 3, fc->port);
  } else if (!is_one_for_plural(x))
    format_append_string(fc->sc, fc->fdat, "s", 1, fc->port);
  consume(fc, false);
  return nullptr;
}

/* ---- ~{ iteration ---- */

/* A list whose last cdr is neither () nor the list itself (cycles allowed). */
static bool is_dotted_list(zv_pointer x) {
  zv_pointer slow = x, fast = x;
  for (;;) {
    if (!is_pair(fast)) return !is_null(fast);
    fast = cdr(fast);
    if (!is_pair(fast)) return !is_null(fast);
    fast = cdr(fast);
    slow = cdr(slow);
    if (fast == slow) return false;
  }
}

/* The elements of a sequence as a list, or obj itself for anything else.
 * *fresh is set when the list's pairs belong to nobody else (strings,
 * vectors and hash tables), so that the loop may free them; a let's method,
 * a C type's to_list or an iterator's spliced values may hand out pairs
 * that are still in use. */
static zv_pointer format_object_to_list(zv_scheme *sc, zv_pointer obj, bool *fresh) {
  *fresh = false;
  cell_type_t t = type(obj);
  if (t != T_STRING && !t_vector_p[t]) {
    *fresh = (t == T_HASH_TABLE);
    return object_to_list(sc, obj);
  }
  zv_int n = (t == T_STRING) ? string_length(obj) : obj->object.vector.length;
  if (n <= 0) return sc->nil;
  /* every cell is taken unchecked after one reservation: a pair and at most
   * one number per element */
  check_free_heap_size(sc, 2 * n);
  zv_pointer lst = sc->nil;
  for (zv_int i = n - 1; i >= 0; i--) {
    zv_pointer x;
    switch (t) {
    case T_STRING:
      x = port_char_cell(uint8_t(string_value(obj)[i]));
      break;
    case T_VECTOR:
      x = obj->object.vector.elements.objects[i];
      break;
    case T_BYTE_VECTOR:
      x = small_ints[obj->object.vector.elements.bytes[i]];
      break;
    case T_INT_VECTOR: {
      zv_int k = obj->object.vector.elements.ints[i];
      if (uint64_t(k) < uint64_t(NUM_SMALL_INTS))
        x = small_ints[k];
      else {
        x = new_cell_unchecked(sc, T_INTEGER);
        set_integer(x, k);
      }
      break;
    }
    default: /* T_FLOAT_VECTOR */
      x = new_cell_unchecked(sc, T_REAL);
      set_real(x, obj->object.vector.elements.floats[i]);
      break;
    }
    lst = cons_unchecked(sc, x, lst);
  }
  *fresh = true;
  return lst;
}

/* One pass of a loop body over *rest, which moves past what the pass consumed. */
static zv_pointer format_curly_pass(format_call_t *fc, const char *body, zv_int body_len, zv_pointer *rest) {
  zv_scheme *sc = fc->sc;
  zv_pointer before = *rest, after = before;
  zv_pointer r = format_to_port_1(sc, fc->port, body, before, &after, false, fc->columnized, body_len, nullptr);
  if (r != sc->F) return r; /* the error returned */
  if (after == before) {
    /* a one-pair circular list looks unconsumed: it has gone round once */
    if (is_pair(before) && cdr(before) == before) {
      *rest = sc->nil;
      return nullptr;
    }
    fc->fdat->curly_arg = sc->nil;
    return fail(fc, curly_consumes_nothing_message);
  }
  *rest = after;
  return nullptr;
}

/* ~{body~}: the body once per group of elements of the next argument; *i
 * is the index of the "~" of "~{" and moves past the matching "~}". */
static zv_pointer format_curly(format_call_t *fc, zv_int *i) {
  zv_scheme *sc = fc->sc;
  format_data_t *fdat = fc->fdat;
  const char *str = fc->str;
  if (!is_pair(fdat->args)) return fail(fc, missing_argument_message);
  zv_pointer arg = car(fdat->args);
  if (is_pair(arg) && is_dotted_list(arg)) return fail(fc, dotted_curly_message);

  /* the matching "~}": "~~" is a literal tilde, never the start of a directive */
  zv_int depth = 0, close = -1;
  for (zv_int j = *i + 2; j < fc->len - 1;) {
    if (str[j] != '~') {
      j++;
      continue;
    }
    if (str[j + 1] == '{')
      depth++;
    else if (str[j + 1] == '}') {
      if (depth == 0) {
        close = j;
        break;
      }
      depth--;
    }
    j += 2;
  }
  if (close < 0) return fail(fc, no_matching_close_message);
  /* the body is read in place: the control text outlives every pass */
  const char *body = str + *i + 2;
  zv_int body_len = close - (*i + 2);
  if (body_len == 0) return fail(fc, empty_curly_message);
  *i = close + 2;

  bool fresh = false;
  zv_pointer lst = arg;
  if (!is_pair(lst) && !is_null(lst)) {
    lst = format_object_to_list(sc, lst, &fresh);
    if (!is_pair(lst) && !is_null(lst)) return fail(fc, curly_not_list_message);
  }
  if (is_pair(lst)) {
    fdat->curly_arg = lst;
    int32_t next = fc->level + 1;
    if (next < sc->num_fdats && sc->fdats[next]) sc->fdats[next]->ctr = 0;

    /* two passes per step of the slow pointer: a circular list ends when
     * the rest comes round to it */
    zv_pointer slow = lst, rest = lst, r;
    for (;;) {
      if ((r = format_curly_pass(fc, body, body_len, &rest))) return r;
      if (!is_pair(rest) || rest == slow) break;
      slow = cdr(slow);
      if ((r = format_curly_pass(fc, body, body_len, &rest))) return r;
      if (!is_pair(rest)) break;
    }
    fdat->curly_arg = sc->nil;
    if (fresh)
      for (zv_pointer p = lst; is_pair(p);) {
        zv_pointer next_pair = cdr(p);
        free_cell(sc, p);
        p = next_pair;
      }
  }
  consume(fc, true);
  return nullptr;
}

/* ---- the directive dispatcher ---- */

static inline bool takes_parameters(char d) {
  switch (d) {
  case 'B': case 'C': case 'D': case 'E': case 'F': case 'G': case 'O': case 'T': case 'X':
    return true;
  default:
    return false;
  }
}

static inline bool is_format_white_space(uint8_t c) {
  return c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == ' ' || c == 0x85 || c == 0xa0;
}

/* Directives that take parameters, once these are read; written is the
 * directive's letter as the text has it. */
static zv_pointer format_parameterized(format_call_t *fc, char written, zv_int width, zv_int precision, char pad) {
  char d = upper(written);
  switch (d) {
  case 'C': return format_character(fc, written, width);
  case 'T': format_tab(fc, width, precision, pad); return nullptr;
  default: return format_number(fc, d, written, width, precision, pad);
  }
}

/* The directive whose "~" is at *i (which is before the last character);
 * moves *i past it. *stop is set when the text is to be left at once. */
static zv_pointer format_directive(format_call_t *fc, zv_int *i, bool *stop) {
  zv_scheme *sc = fc->sc;
  format_data_t *fdat = fc->fdat;
  const char *str = fc->str;
  zv_int len = fc->len;
  char c = str[*i + 1];

  if (is_digit(c) || c == ',' || c == 'N' || c == 'n') {
    zv_int width = -1, precision = -1, j = *i + 1;
    char pad = ' ';
    zv_pointer r;
    if (is_digit(c)) {
      if ((r = format_numeric_arg(fc, &j, false, &width))) return r;
    } else if (c == 'N' || c == 'n') {
      if ((r = format_n_arg(fc, &width))) return r;
      j++;
    }
    if (j < len && str[j] == ',') {
      j++;
      if (j < len) {
        if (is_digit(str[j])) {
          if ((r = format_numeric_arg(fc, &j, true, &precision))) return r;
        } else if (str[j] == 'N' || str[j] == 'n') {
          if ((r = format_n_arg(fc, &precision))) return r;
          j++;
        } else if (str[j] == '\'') {
          if (j + 1 >= len) return fail(fc, incomplete_numeric_message);
          pad = str[j + 1];
          j += 2;
        }
      }
    }
    char d = (j < len) ? str[j] : '\0';
    if (!takes_parameters(upper(d))) return fail(fc, (width >= 1) ? unused_numeric_message : unimplemented_message);
    *i = j + 1;
    return format_parameterized(fc, d, width, precision, pad);
  }

  *i += 2;
  switch (upper(c)) {
  case '~':
    format_append_char(sc, '~', fc->port);
    return nullptr;

  case '%':
    if (string_port_has_room(fc->port, 1)) {
      port_data(fc->port)[port_position(fc->port)] = '\n';
      port_set_position(fc->port, port_position(fc->port) + 1);
      sc->format_column = 0;
    } else
      format_append_newline(sc, fc->port);
    return nullptr;

  case '&':
    if (sc->format_column > 0) format_append_newline(sc, fc->port);
    return nullptr;

  case '\n':
    while (*i < len && is_format_white_space(uint8_t(str[*i]))) (*i)++;
    return nullptr;

  case '*':
    if (!is_pair(fdat->args)) return fail(fc, cant_skip_message);
    consume(fc, false);
    return nullptr;

  case '|':
    if (is_pair(fdat->args) && fdat->ctr >= sc->print_length) {
      format_append_string(sc, fdat, " ...", 4, fc->port);
      fdat->args = sc->nil;
    }
    [[fallthrough]];
  case '^':
    if (!is_pair(fdat->args)) *stop = true;
    return nullptr;

  case 'A': return format_object(fc, P_DISPLAY, c);
  case 'S': return format_object(fc, P_WRITE, c);
  case 'W': return format_object(fc, P_READABLE, c);
  case '$': return format_object(fc, P_CODE, c);

  case 'P': return format_plural(fc, false);

  case '@':
    if (*i >= len || upper(str[*i]) != 'P') return fail(fc, unknown_at_message);
    (*i)++;
    return format_plural(fc, true);

  case ':':
    if (*i >= len || upper(str[*i]) != 'D') return fail(fc, unknown_colon_message);
    (*i)++;
    return format_ordinal(fc);

  case '{': {
    *i -= 2;
    return format_curly(fc, i);
  }
  case '}':
    return fail(fc, unmatched_close_message);

  case 'B': case 'C': case 'D': case 'E': case 'F': case 'G': case 'O': case 'T': case 'X':
    return format_parameterized(fc, c, -1, -1, ' ');

  default:
    return fail(fc, unimplemented_message);
  }
}

/* ---- the interpreter ---- */

zv_pointer format_to_port_1(zv_scheme *sc, zv_pointer port, const char *str, zv_pointer args, zv_pointer *next_arg,
                            bool with_result, bool columnized, zv_int len, zv_pointer orig_str) {
  if (len <= 0) len = str ? zv_int(strlen(str)) : 0;
  if (len == 0) {
    if (is_pair(args)) return zv_error(sc, sc->format_error_symbol, set_elist_2(sc, null_control_message, args));
    if (next_arg) *next_arg = args;
    return with_result ? nil_string : sc->F;
  }

  int32_t entry_depth = sc->format_depth;
  format_data_t *fdat = open_format_data(sc, args, orig_str, __builtin_frame_address(0));
  /* a complete call counts its own arguments for ~|; a loop body's level
   * was reset by the loop so that it counts across the passes */
  if (!next_arg) fdat->ctr = 0;
  zv_pointer deferred_port = port;
  if (with_result) {
    port = open_format_port(sc);
    fdat->port = port;
  }
  format_call_t fc = {sc, fdat, str, len, args, port, columnized, sc->format_depth};

  zv_int i = 0;
  bool stop = false;
  while (i < len - 1) {
    if (str[i] != '~') {
      const char *t = (const char *)memchr(str + i + 1, '~', size_t(len - i - 1));
      zv_int end = t ? t - str : len;
      format_append_text(sc, fdat, str + i, end - i, port);
      i = end;
      continue;
    }
    zv_pointer r = format_directive(&fc, &i, &stop);
    if (r) return r;
    if (stop) break;
  }

  if (next_arg)
    *next_arg = fdat->args;
  else if (!is_null(fdat->args))
    return fail(&fc, too_many_arguments_message);
  if (!stop && i == len - 1) {
    if (str[i] == '~') return fail(&fc, ends_in_tilde_message);
    format_append_char(sc, str[i], port);
  }
  fdat->owner = nullptr;
  sc->format_depth = entry_depth;
  if (!with_result) return sc->F;

  zv_int n = port_position(port);
  if (n > 0 && deferred_port != sc->F && is_output_port(deferred_port))
    port_pf(deferred_port)->write_string(sc, (const char *)port_data(port), n, deferred_port);
  zv_pointer result;
  if (n < port_data_size(port)) {
    result = block_to_string(sc, port_data_block(port), n);
    restore_format_port(sc, port);
  } else {
    result = make_string_with_length(sc, (const char *)port_data(port), n);
    close_format_port(sc, port);
  }
  fdat->port = nullptr;
  return result;
}

/* ---- entry points ---- */

/* An open output port, as format's destination. */
static inline bool is_open_output_port(zv_pointer p) { return is_output_port(p) && !port_is_closed(p); }

/* g_format and g_format_no_column: they differ in the control-string check
 * and in whether ~A and kin go through a measuring port. */
static zv_pointer format_general_1(zv_scheme *sc, zv_pointer args, bool check_control, bool columnized) {
  zv_pointer out = car(args);
  if (is_null(out)) {
    out = sc->output_port;
    if (out == sc->F) return sc->F;
  }
  if (out != sc->T && out != sc->F && !is_open_output_port(out))
    return method_or_bust_with_type(sc, out, sc->format_symbol, args, an_output_port_string, 1);
  zv_pointer str = cadr(args);
  if (check_control && !is_string(str)) return method_or_bust(sc, str, sc->format_symbol, args, T_STRING, 2);
  bool to_port = is_output_port(out);
  zv_pointer port = (out == sc->T) ? sc->output_port : out;
  return format_to_port_1(sc, port, string_value(str), cddr(args), nullptr, !to_port, columnized,
                          string_length(str), str);
}

static zv_pointer format_f_1(zv_scheme *sc, zv_pointer args, bool, bool) {
  zv_pointer str = cadr(args);
  if (!is_string(str)) return method_or_bust(sc, str, sc->format_symbol, args, T_STRING, 2);
  return format_to_port_1(sc, sc->F, string_value(str), cddr(args), nullptr, true, true, string_length(str), str);
}

/* Runs an entry on its arguments. A list lent to this call only (a call
 * site's scratch list) may be refilled by a call that an argument's format
 * method, a printer method or a function port makes before the later
 * arguments are read: such a list is copied, and the copy held meanwhile. */
template <zv_pointer (*entry)(zv_scheme *, zv_pointer, bool, bool)>
static zv_pointer on_own_args(zv_scheme *sc, zv_pointer args, bool check_control, bool columnized) {
  sc->format_column = 0;
  if (!is_unheap(args)) return entry(sc, args, check_control, columnized);
  gc_hold(sc, copy_proper_list(sc, args));
  zv_pointer result = entry(sc, gc_held(sc), check_control, columnized);
  pop_own_frame(sc); /* a method's values are format's own: their mark passes on */
  return result;
}

static inline zv_pointer format_general(zv_scheme *sc, zv_pointer args, bool check_control, bool columnized) {
  return on_own_args<format_general_1>(sc, args, check_control, columnized);
}

/* The call of format that runs now, when its control string is the literal
 * written in it (args holds that string); else null. */
static zv_pointer call_with_written_control(zv_scheme *sc, zv_pointer args) {
  zv_pointer call = running_call(sc, sc->format_symbol);
  return (call && is_pair(cdr(call)) && is_pair(cddr(call)) && caddr(call) == cadr(args)) ? call : nullptr;
}

/* A call whose control string is written in it gives what the variant the
 * format chooser picks for that call gives, by whatever path it runs: the
 * control string itself when it has no directive and nothing follows it,
 * and with the destination written #f, control string ~A and one argument,
 * what format_as_objstr gives (an argument's format method's result). */
zv_pointer g_format(zv_scheme *sc, zv_pointer args) {
  zv_pointer str = cadr(args), rest = cddr(args);
  if (is_string(str)) {
    const char *s = string_value(str);
    zv_int len = string_length(str);
    if (is_null(rest)) {
      if (!memchr(s, '~', size_t(len)) && call_with_written_control(sc, args))
        return g_format_just_control_string(sc, args);
    } else if (is_null(cdr(rest)) && car(args) == sc->F && len == 2 && s[0] == '~' && (s[1] == 'A' || s[1] == 'a')) {
      zv_pointer call = call_with_written_control(sc, args);
      if (call && cadr(call) == sc->F) return g_format_as_objstr(sc, args);
    }
  }
  return format_general(sc, args, true, true);
}

zv_pointer g_format_no_column(zv_scheme *sc, zv_pointer args) {
  return format_general(sc, args, false, false);
}

zv_pointer g_format_f(zv_scheme *sc, zv_pointer args) { return on_own_args<format_f_1>(sc, args, true, true); }

zv_pointer g_format_just_control_string(zv_scheme *sc, zv_pointer args) {
  zv_pointer out = car(args), str = cadr(args);
  if (out == sc->F) return str;
  if (is_null(out)) {
    out = sc->output_port;
    if (out == sc->F) return sc->F;
  }
  if (out == sc->T) {
    zv_pointer port = sc->output_port;
    if (port != sc->F && string_length(str) > 0)
      port_pf(port)->write_string(sc, string_value(str), string_length(str), port);
    return str;
  }
  if (!is_open_output_port(out))
    return method_or_bust_with_type(sc, out, sc->format_symbol, args, an_output_port_string, 1);
  if (string_length(str) > 0) port_pf(out)->write_string(sc, string_value(str), string_length(str), out);
  return sc->F;
}

zv_pointer g_format_as_objstr(zv_scheme *sc, zv_pointer args) {
  zv_pointer str = cadr(args), x = caddr(args);
  zv_pointer func = format_method_of(sc, x);
  if (func) {
    check_free_heap_size(sc, 3);
    zv_pointer lst = cons_unchecked(sc, x, sc->nil);
    lst = cons_unchecked(sc, str, lst);
    lst = cons_unchecked(sc, sc->F, lst);
    return apply_method(sc, func, sc->format_symbol, lst);
  }
  return object_to_string(sc, x, false);
}

/* is_columnizing over len bytes. */
static bool text_is_columnizing(const char *str, zv_int len) {
  for (const char *p = str, *end = str + len; p < end; p++) {
    if (*p != '~') continue;
    const char *q = p + 1;
    while (q < end && (is_digit(*q) || *q == 'N' || *q == 'n')) q++;
    if (q < end && *q == ',') {
      q++;
      while (q < end && (is_digit(*q) || *q == 'N' || *q == 'n')) q++;
    }
    if (q < end && (*q == 'T' || *q == 't')) return true;
  }
  return false;
}

bool is_columnizing(const char *str) { return str && text_is_columnizing(str, zv_int(strlen(str))); }

zv_pointer format_chooser(zv_scheme *sc, zv_pointer f, int32_t args, zv_pointer expr, bool ops) {
  if (args < 2) return f;
  zv_pointer port_arg = cadr(expr), str_arg = caddr(expr);
  if (is_string(str_arg)) {
    char *s = string_value(str_arg);
    zv_int len = string_length(str_arg);
    /* The variants that give what the general format gives at such a call
     * (the control string itself, the format method's result) are picked
     * for every optimizer, so a call gives one result by every path. */
    if (args == 2 || args == 3) {
      const char *t = (const char *)memchr(s, '~', size_t(len));
      if (!t) return (args == 2) ? sc->format_just_control_string : f;
      if (ops && args == 2 && len >= 2 && s[len - 1] == '%' && t == s + len - 2) {
        /* the final ~% is the only directive: it becomes a newline in the
         * program's own literal, once (in place: the site may keep the
         * string it was classified with). The string format returns stays a
         * new one, as the general path makes it from the literal as written. */
        s[len - 2] = '\n';
        s[len - 1] = '\0';
        str_arg->object.string.length = len - 1;
        set_string_hash(str_arg, 0);
        return sc->format_no_column;
      }
      if (args == 3 && len == 2 && (s[1] == 'A' || s[1] == 'a') && port_arg == sc->F) return sc->format_as_objstr;
    }
    if (!text_is_columnizing(s, len)) return sc->format_no_column;
  }
  if (port_arg == sc->F) return sc->format_f;
  return f;
}

const char *zv_format(zv_scheme *sc, zv_pointer args) {
  return guard_entry(sc, (const char *)nullptr, [=] {
    zv_pointer result = g_format(sc, args);
    return is_string(result) ? string_value(result) : nullptr;
  });
}

void format_to_port(zv_scheme *sc, zv_pointer port, const char *str, zv_pointer args, zv_int len) {
  if (port == sc->F) return;
  format_to_port_1(sc, port, str, args, nullptr, false, true, len, nullptr);
}
