/* Character, byte, line and string input and output: the built-ins, their
 * typed variants and the C entries. Each picks its port (the given one or
 * the current one) and goes through the port's operation table, or through
 * a function port's callback for peeking. */
#include <string.h>

#include "core/error.h"
#include "core/lets.h"
#include "core/protect.h"
#include "core/scratch.h"
#include "core/stacks.h"
#include "core/symbols.h"
#include "data/lists.h"
#include "data/numbers.h"
#include "data/strings.h"
#include "io/ports.h"

/* ---- peeking at function ports ---- */

/* Asks a function port's callback for its next character without taking
 * it. The end of input is #<eof>, as with every other kind of port. */
static zv_pointer peek_function_port(zv_scheme *sc, zv_pointer port) {
  zv_pointer res = port_port(port)->input_function(sc, ZV_PEEK_CHAR, port);
  if (!res || res == eof_object) return eof_object;
  if (type(res) == T_CHARACTER) return res;
  if (is_multiple_value(res)) {
    clear_flag(res, T_VALUES);
    return zv_error(sc, sc->bad_result_symbol, set_elist_2(sc, function_peek_char_control, res));
  }
  return zv_error(sc, sc->wrong_type_arg_symbol, set_elist_2(sc, function_peek_char_control, res));
}

/* ---- the C entries ---- */

/* A closed port, or a function port's callback, may raise. */
zv_pointer zv_read_char(zv_scheme *sc, zv_pointer port) {
  return guard_entry(sc, [=] { return port_char_cell(port_pf(port)->read_character(sc, port)); });
}

zv_pointer peek_char(zv_scheme *sc, zv_pointer port) {
  if (is_string_port(port)) {
    zv_int point = port_position(port);
    return (point < port_data_size(port)) ? port_char_cell(port_data(port)[point]) : eof_object;
  }
  if (is_function_port(port) && !port_is_closed(port)) return peek_function_port(sc, port);
  int32_t c = port_pf(port)->read_character(sc, port);
  if (c == -1) return eof_object;
  backchar(c, port);
  return port_char_cell(c);
}

zv_pointer zv_peek_char(zv_scheme *sc, zv_pointer port) {
  return guard_entry(sc, [=] { return peek_char(sc, port); });
}

zv_pointer zv_write_char(zv_scheme *sc, zv_pointer c, zv_pointer port) {
  return guard_entry(sc, [=] {
    if (port != sc->F) port_pf(port)->write_character(sc, character_byte(c), port);
    return c;
  });
}

/* ---- read-char, peek-char, char-ready?, read-byte ---- */

zv_pointer read_char_p_p(zv_scheme *sc, zv_pointer port) {
  if (!is_input_port(port))
    return method_or_bust_with_type_one_arg_p(sc, port, sc->read_char_symbol, an_input_port_string);
  return port_char_cell(port_pf(port)->read_character(sc, port));
}

zv_pointer g_read_char(zv_scheme *sc, zv_pointer args) {
  if (is_pair(args)) return read_char_p_p(sc, car(args));
  zv_pointer port = input_port_if_not_loading(sc);
  return port ? read_char_p_p(sc, port) : eof_object;
}

zv_pointer g_read_char_1(zv_scheme *sc, zv_pointer args) { return read_char_p_p(sc, car(args)); }

zv_pointer read_char_chooser(zv_scheme *sc, zv_pointer f, int32_t args, zv_pointer, bool) {
  return (args == 1 && sc->read_char_1) ? sc->read_char_1 : f;
}

/* The input port argument of the built-ins that test for a closed port. */
static zv_pointer open_input_port_or_error(zv_scheme *sc, zv_pointer port, zv_pointer symbol, bool *failed) {
  *failed = true;
  if (!is_input_port(port)) return method_or_bust_with_type_one_arg_p(sc, port, symbol, an_input_port_string);
  if (port_is_closed(port)) return wrong_type_error_nr(sc, symbol, 0, port, an_open_port_string);
  *failed = false;
  return port;
}

zv_pointer g_peek_char(zv_scheme *sc, zv_pointer args) {
  bool failed;
  zv_pointer port = is_pair(args) ? car(args) : sc->input_port;
  port = open_input_port_or_error(sc, port, sc->peek_char_symbol, &failed);
  if (failed) return port;
  if (is_function_port(port)) return peek_function_port(sc, port);
  return peek_char(sc, port);
}

zv_pointer g_is_char_ready(zv_scheme *sc, zv_pointer args) {
  if (!is_pair(args))
    return (is_input_port(sc->input_port) && is_string_port(sc->input_port)) ? sc->T : sc->F;
  bool failed;
  zv_pointer port = open_input_port_or_error(sc, car(args), sc->is_char_ready_symbol, &failed);
  if (failed) return port;
  if (is_function_port(port)) {
    zv_pointer res = port_port(port)->input_function(sc, ZV_IS_CHAR_READY, port);
    if (res && is_multiple_value(res)) {
      clear_flag(res, T_VALUES);
      return zv_error(sc, sc->bad_result_symbol, set_elist_2(sc, function_char_ready_control, res));
    }
    return (res && res != sc->F) ? sc->T : sc->F;
  }
  return is_string_port(port) ? sc->T : sc->F;
}

zv_pointer g_read_byte(zv_scheme *sc, zv_pointer args) {
  zv_pointer port;
  if (is_pair(args))
    port = car(args);
  else {
    port = input_port_if_not_loading(sc);
    if (!port) return eof_object;
  }
  bool failed;
  port = open_input_port_or_error(sc, port, sc->read_byte_symbol, &failed);
  if (failed) return port;
  int32_t c = port_pf(port)->read_character(sc, port);
  return (c == -1) ? eof_object : small_ints[uint8_t(c)];
}

/* ---- write-byte, write-char ---- */

zv_pointer g_write_byte(zv_scheme *sc, zv_pointer args) {
  zv_pointer b = car(args);
  if (!is_integer(b)) return method_or_bust(sc, b, sc->write_byte_symbol, args, T_INTEGER, 1);
  if (uint64_t(integer(b)) >= 256)
    return wrong_type_error_nr(sc, sc->write_byte_symbol, 1, b, an_unsigned_byte_string);
  zv_pointer port = is_pair(cdr(args)) ? cadr(args) : sc->output_port;
  if (is_output_port(port)) {
    if (port_is_closed(port))
      return wrong_type_error_nr(sc, sc->write_byte_symbol, 2, port, an_open_port_string);
    port_pf(port)->write_character(sc, uint8_t(integer(b)), port);
  } else if (port != sc->F)
    return method_or_bust_with_type(sc, port, sc->write_byte_symbol, args, an_output_port_string, 2);
  return b;
}

zv_pointer write_char_p_pp(zv_scheme *sc, zv_pointer c, zv_pointer port) {
  if (type(c) != T_CHARACTER) return method_or_bust_pp(sc, c, sc->write_char_symbol, c, port, T_CHARACTER, 1);
  if (port == sc->F) return c;
  if (!is_output_port(port))
    return method_or_bust_with_type_pp(sc, port, sc->write_char_symbol, c, port, an_output_port_string, 2);
  port_pf(port)->write_character(sc, character_byte(c), port);
  return c;
}

zv_pointer write_char_p_p(zv_scheme *sc, zv_pointer c) {
  if (type(c) != T_CHARACTER) return method_or_bust(sc, c, sc->write_char_symbol, set_plist_1(sc, c), T_CHARACTER, 1);
  if (sc->output_port == sc->F) return c;
  port_pf(sc->output_port)->write_character(sc, character_byte(c), sc->output_port);
  return c;
}

zv_pointer g_write_char(zv_scheme *sc, zv_pointer args) {
  return write_char_p_pp(sc, car(args), is_pair(cdr(args)) ? cadr(args) : sc->output_port);
}

/* ---- read-line ---- */

zv_pointer read_line_p_pp(zv_scheme *sc, zv_pointer port, zv_pointer with_eol) {
  if (!is_input_port(port))
    return method_or_bust_with_type_pp(sc, port, sc->read_line_symbol, port, with_eol, an_input_port_string, 1);
  return port_pf(port)->read_line(sc, port, with_eol != sc->F);
}

zv_pointer read_line_p_p(zv_scheme *sc, zv_pointer port) {
  if (!is_input_port(port))
    return method_or_bust_with_type(sc, port, sc->read_line_symbol, set_plist_1(sc, port), an_input_port_string, 1);
  return port_pf(port)->read_line(sc, port, false);
}

zv_pointer g_read_line(zv_scheme *sc, zv_pointer args) {
  if (!is_pair(args)) {
    zv_pointer port = input_port_if_not_loading(sc);
    return port ? port_pf(port)->read_line(sc, port, false) : eof_object;
  }
  zv_pointer port = car(args);
  if (!is_input_port(port))
    return method_or_bust_with_type(sc, port, sc->read_line_symbol, args, an_input_port_string, 1);
  bool with_eol = is_pair(cdr(args)) && cadr(args) != sc->F;
  return port_pf(port)->read_line(sc, port, with_eol);
}

/* ---- read-string ---- */

zv_pointer g_read_string(zv_scheme *sc, zv_pointer args) {
  zv_pointer k = car(args);
  zv_pointer caller = sc->read_string_symbol;
  if (!is_integer(k)) return method_or_bust(sc, k, sc->read_string_symbol, args, T_INTEGER, 1);
  zv_int n = integer(k);
  if (n < 0) return wrong_type_error_nr(sc, caller, 1, k, a_non_negative_integer_string);
  if (n > sc->max_string_length) return out_of_range_error_nr(sc, caller, 1, k, its_too_large_string);

  zv_pointer port;
  if (is_pair(cdr(args)))
    port = cadr(args);
  else {
    port = input_port_if_not_loading(sc);
    if (!port) return eof_object;
  }
  if (!is_input_port(port))
    return method_or_bust_with_type(sc, port, sc->read_string_symbol, args, an_input_port_string, 2);
  if (port_is_closed(port)) return wrong_type_error_nr(sc, caller, 2, port, an_open_port_string);
  if (n == 0) return nil_string;

  switch (port_type(port)) {
    case STRING_PORT: {
      zv_int point = port_position(port), left = port_data_size(port) - point;
      zv_int m = (n < left) ? n : left;
      if (m <= 0) return eof_object;
      zv_pointer s = make_string_with_length(sc, (const char *)port_data(port) + point, m);
      port_set_position(port, point + m);
      return s;
    }
    case FILE_PORT: {
      zv_pointer s = make_empty_string(sc, n, 0);
      size_t got = fread(string_value(s), 1, size_t(n), port_file(port));
      if (got == 0) return eof_object; /* the end, as at the end of a string port */
      string_value(s)[got] = '\0';
      s->object.string.length = zv_int(got);
      return s;
    }
    default: {
      zv_pointer s = make_empty_string(sc, n, 0);
      /* the callback may run Scheme code: keep s alive */
      check_stack_size(sc);
      gc_protect_via_stack(sc, s);
      zv_int i = 0;
      for (; i < n; i++) {
        int32_t c = port_pf(port)->read_character(sc, port);
        if (c == -1) break;
        string_value(s)[i] = char(c);
      }
      gc_unprotect_via_stack(sc);
      if (i == 0) return eof_object;
      string_value(s)[i] = '\0';
      s->object.string.length = i;
      return s;
    }
  }
}

/* ---- write-string ---- */

/* The optional start and end arguments (at positions 3 and 4) of
 * write-string: 0 <= start <= end <= length. Returns null when they are
 * valid, else what the method or the error returned. */
static zv_pointer write_string_bounds(zv_scheme *sc, zv_pointer args, zv_pointer indices, zv_int *start,
                                      zv_int *end) {
  zv_pointer caller = sc->write_string_symbol;
  zv_int len = *end;
  zv_pointer s = car(indices);
  if (!is_integer(s)) return method_or_bust(sc, s, sc->write_string_symbol, args, T_INTEGER, 3);
  if (integer(s) < 0) return out_of_range_error_nr(sc, caller, 3, s, its_negative_string);
  if (integer(s) > len) return out_of_range_error_nr(sc, caller, 3, s, its_too_large_string);
  *start = integer(s);
  if (is_pair(cdr(indices))) {
    zv_pointer e = cadr(indices);
    if (!is_integer(e)) return method_or_bust(sc, e, sc->write_string_symbol, args, T_INTEGER, 4);
    if (integer(e) < *start) return out_of_range_error_nr(sc, caller, 4, e, its_too_small_string);
    if (integer(e) > len) return out_of_range_error_nr(sc, caller, 4, e, its_too_large_string);
    *end = integer(e);
  }
  return nullptr;
}

zv_pointer g_write_string(zv_scheme *sc, zv_pointer args) {
  zv_pointer str = car(args);
  if (!is_string(str)) return method_or_bust(sc, str, sc->write_string_symbol, args, T_STRING, 1);
  zv_int start = 0, end = string_length(str);
  zv_pointer port = sc->output_port;
  if (is_pair(cdr(args))) {
    port = cadr(args);
    if (is_pair(cddr(args))) {
      zv_pointer res = write_string_bounds(sc, args, cddr(args), &start, &end);
      if (res) return res;
    }
  }
  if (is_output_port(port)) {
    if (port_is_closed(port))
      return wrong_type_error_nr(sc, sc->write_string_symbol, 2, port, an_open_port_string);
    if (end != start) port_pf(port)->write_string(sc, string_value(str) + start, end - start, port);
    return str;
  }
  if (port == sc->F) {
    if (start == 0 && end == string_length(str)) return str;
    return make_string_with_length(sc, string_value(str) + start, end - start);
  }
  return method_or_bust_with_type(sc, port, sc->write_string_symbol, args, an_output_port_string, 2);
}

zv_pointer write_string_p_pp(zv_scheme *sc, zv_pointer str, zv_pointer port) {
  if (!is_string(str)) return method_or_bust_pp(sc, str, sc->write_string_symbol, str, port, T_STRING, 1);
  if (is_output_port(port)) {
    if (port_is_closed(port)) return wrong_type_error_nr(sc, sc->write_string_symbol, 2, port, an_open_port_string);
    if (string_length(str) > 0) port_pf(port)->write_string(sc, string_value(str), string_length(str), port);
    return str;
  }
  if (port == sc->F) return str;
  return method_or_bust_with_type_pp(sc, port, sc->write_string_symbol, str, port, an_output_port_string, 2);
}
