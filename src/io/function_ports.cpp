/* Function ports: ports whose bytes come from, or go to, a C callback; the
 * Scheme built-ins wrap a procedure in a fixed callback that applies it.
 * Their operations sit in the function-port tables of ports.cpp. */
#include <string.h>

#include "core/error.h"
#include "core/gc.h"
#include "core/lets.h"
#include "core/opcodes.h"
#include "core/scratch.h"
#include "core/stacks.h"
#include "core/symbols.h"
#include "data/lists.h"
#include "data/strings.h"
#include "io/ports.h"

/* ---- opening ---- */

void function_port_set_defaults(zv_pointer port) {
  port_t *pt = port_port(port);
  port_set_data(port, nullptr);
  port_set_data_size(port, 0);
  port_set_position(port, 0);
  pt->block = nullptr;
  pt->is_closed = false;
  pt->needs_free = false;
  pt->filename_block = nullptr;
  pt->filename = nullptr;
  pt->filename_length = 0;
  pt->file_number = 0;
  pt->line_number = 0;
  pt->file = nullptr;
  pt->ptype = FUNCTION_PORT;
}

zv_pointer zv_open_input_function(zv_scheme *sc, port_input_function_t function) {
  zv_pointer port = new_port(sc, T_INPUT_PORT, sc->input_ports);
  function_port_set_defaults(port);
  port_port(port)->orig_str = sc->nil;
  port_port(port)->input_function = function;
  port_port(port)->pf = &input_function_functions;
  return port;
}

zv_pointer zv_open_output_function(zv_scheme *sc, port_output_function_t function) {
  zv_pointer port = new_port(sc, T_OUTPUT_PORT, sc->output_ports);
  function_port_set_defaults(port);
  port_port(port)->orig_str = sc->nil;
  port_port(port)->output_function = function;
  port_port(port)->pf = &output_function_functions;
  return port;
}

/* ---- the callbacks of ports made from Scheme ---- */

static const char *const read_choice_names[ZV_NUM_READ_CHOICES] = {"read", "read-char", "read-line", "peek-char",
                                                                    "char-ready?"};

/* The symbol handed to an input procedure for each request. */
static zv_pointer read_choice_symbol(zv_scheme *sc, zv_read_t request) {
  zv_pointer *choices = sc->open_input_function_choices;
  if (!choices[request]) choices[request] = make_symbol(sc, read_choice_names[request]);
  return choices[request];
}

zv_pointer input_scheme_function_wrapper(zv_scheme *sc, zv_read_t request, zv_pointer port) {
  if (port_is_closed(port))
    return zv_error(sc, sc->wrong_type_arg_symbol, set_elist_1(sc, closed_input_function_message));
  if (unsigned(request) >= unsigned(ZV_NUM_READ_CHOICES)) request = ZV_READ_CHAR;
  /* A fresh list: a procedure taking a rest argument keeps it. */
  zv_pointer args = cons(sc, read_choice_symbol(sc, request), sc->nil);
  /* several values come back marked, for the operation to refuse */
  return apply_from_c(sc, port_original_input_string(port), args, RUN_USED);
}

void output_scheme_function_wrapper(zv_scheme *sc, uint8_t c, zv_pointer port) {
  if (port_is_closed(port)) {
    zv_error(sc, sc->wrong_type_arg_symbol, set_elist_1(sc, closed_output_function_message));
    return;
  }
  zv_pointer args = cons(sc, small_ints[c], sc->nil);
  /* the result, several values too, is dropped */
  apply_from_c(sc, port_original_input_string(port), args, RUN_USED);
}

/* ---- operations ---- */

/* Raises bad-result (for a multiple-values result, whose mark is cleared)
 * or wrong-type-arg with (control result). */
static zv_pointer bad_callback_result(zv_scheme *sc, zv_pointer control, zv_pointer res) {
  if (is_multiple_value(res)) {
    clear_flag(res, T_VALUES);
    return zv_error(sc, sc->bad_result_symbol, set_elist_2(sc, control, res));
  }
  return zv_error(sc, sc->wrong_type_arg_symbol, set_elist_2(sc, control, res));
}

int32_t function_read_char(zv_scheme *sc, zv_pointer port) {
  zv_pointer res = port_port(port)->input_function(sc, ZV_READ_CHAR, port);
  if (!res || res == eof_object) return -1;
  if (type(res) == T_CHARACTER) return character_byte(res);
  bad_callback_result(sc, function_read_char_control, res);
  return 0;
}

zv_pointer function_read_line(zv_scheme *sc, zv_pointer port, bool) {
  zv_pointer res = port_port(port)->input_function(sc, ZV_READ_LINE, port);
  if (!res) return eof_object;
  if (is_multiple_value(res)) {
    clear_flag(res, T_VALUES);
    return zv_error(sc, sc->bad_result_symbol, set_elist_2(sc, function_read_line_control, res));
  }
  return res;
}

/* While a byte is written, an OP_NO_VALUES frame makes a procedure that
 * returns multiple values an error; an error unwinds the frame. */
void function_write_char(zv_scheme *sc, uint8_t c, zv_pointer port) {
  check_stack_size(sc);
  push_stack(sc, OP_NO_VALUES, sc->nil, sc->code);
  port_port(port)->output_function(sc, c, port);
  sc->stack_end -= FRAME_WORDS;
}

void function_write_string(zv_scheme *sc, const char *text, zv_int len, zv_pointer port) {
  port_output_function_t f = port_port(port)->output_function;
  for (zv_int i = 0; i < len; i++) f(sc, uint8_t(text[i]), port);
}

void function_display(zv_scheme *sc, const char *text, zv_pointer port) {
  if (!text) return;
  port_output_function_t f = port_port(port)->output_function;
  for (const char *p = text; *p; p++) f(sc, uint8_t(*p), port);
}

/* ---- closing ---- */

/* The procedure is dropped for a placeholder, so it can be collected. */
void close_input_function(zv_scheme *sc, zv_pointer port) {
  port_t *pt = port_port(port);
  pt->pf = &closed_port_functions;
  pt->orig_str = sc->closed_input_function ? sc->closed_input_function : sc->nil;
  pt->is_closed = true;
}

void close_output_function(zv_scheme *sc, zv_pointer port) {
  port_t *pt = port_port(port);
  pt->pf = &closed_port_functions;
  pt->orig_str = sc->closed_output_function ? sc->closed_output_function : sc->nil;
  pt->is_closed = true;
}

zv_pointer g_closed_input_function(zv_scheme *sc, zv_pointer) {
  return zv_error(sc, sc->wrong_type_arg_symbol, set_elist_1(sc, closed_input_function_message));
}

zv_pointer g_closed_output_function(zv_scheme *sc, zv_pointer) {
  return zv_error(sc, sc->wrong_type_arg_symbol, set_elist_1(sc, closed_output_function_message));
}

/* ---- the built-ins ---- */

/* The checks of open-input-function and open-output-function. */
static zv_pointer function_port_argument_error(zv_scheme *sc, zv_pointer func, zv_pointer symbol,
                                               zv_pointer arity_control) {
  if (type(func) < T_CLOSURE) /* the positional message, with position 0 */
    return wrong_type_arg_error_prepackaged(sc, symbol_name_cell(symbol), small_ints[0], func, sc->unused,
                                            a_procedure_string);
  if (!zv_is_aritable(sc, func, 1)) return zv_error(sc, sc->wrong_type_arg_symbol, set_elist_2(sc, arity_control, func));
  return nullptr;
}

zv_pointer g_open_input_function(zv_scheme *sc, zv_pointer args) {
  zv_pointer func = car(args);
  zv_pointer err = function_port_argument_error(sc, func, sc->open_input_function_symbol, input_function_arity_control);
  if (err) return err;
  zv_pointer port = zv_open_input_function(sc, input_scheme_function_wrapper);
  port_port(port)->orig_str = func;
  return port;
}

zv_pointer g_open_output_function(zv_scheme *sc, zv_pointer args) {
  zv_pointer func = car(args);
  zv_pointer err =
      function_port_argument_error(sc, func, sc->open_output_function_symbol, output_function_arity_control);
  if (err) return err;
  zv_pointer port = zv_open_output_function(sc, output_scheme_function_wrapper);
  port_port(port)->orig_str = func;
  return port;
}

/* The procedures a closed function port holds in place of its own. */
zv_pointer g_closed_input_function_port(zv_scheme *sc, zv_pointer) {
  static const char msg[] = "attempt to read from a closed input-function port";
  return zv_error(sc, sc->wrong_type_arg_symbol, set_elist_1(sc, wrap_string(sc, msg, sizeof(msg) - 1)));
}

zv_pointer g_closed_output_function_port(zv_scheme *sc, zv_pointer) {
  static const char msg[] = "attempt to write to a closed output-function port";
  return zv_error(sc, sc->wrong_type_arg_symbol, set_elist_1(sc, wrap_string(sc, msg, sizeof(msg) - 1)));
}
