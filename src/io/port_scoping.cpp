/* Built-ins that run a procedure with a port that lives only for the call:
 * call-with-input-string/-file, with-input-from-string/-file,
 * call-with-output-string/-file, with-output-to-string/-file. Each opens its
 * port and pushes the evaluator frames that apply the procedure, take the
 * collected text, then close the port and put the previous current port
 * back; the catch machinery treats the same frames on an error or escape. */
#include <string.h>

#include "core/cell.h"
#include "core/error.h"
#include "core/lets.h"
#include "core/opcodes.h"
#include "core/scratch.h"
#include "core/stacks.h"
#include "core/symbols.h"
#include "data/lists.h"
#include "data/strings.h"
#include "io/ports.h"

/* ---- argument checks ---- */

/* A string argument, or the method of an open let, or a wrong-type error. */
static bool name_is_string(zv_scheme *sc, zv_pointer x, zv_pointer caller, zv_pointer args, int32_t num) {
  if (is_string(x)) return true;
  sc->value = method_or_bust(sc, x, caller, args, T_STRING, num);
  return false;
}

[[noreturn]] static void bad_procedure(zv_scheme *sc, zv_pointer caller, int32_t num, zv_pointer proc,
                                       zv_pointer descr) {
  wrong_type_error_nr(sc, caller, num, proc, descr);
  raise_returned(__func__);
}

static zv_pointer one_arg_description(zv_scheme *sc) {
  static const char text[] = "a procedure of one argument (the port)";
  return make_string_with_length(sc, text, zv_int(sizeof(text) - 1));
}

/* call-with-input-*: a procedure of one argument that is not an escape. */
static void check_port_procedure(zv_scheme *sc, zv_pointer caller, int32_t num, zv_pointer proc) {
  if (!zv_is_aritable(sc, proc, 1)) bad_procedure(sc, caller, num, proc, one_arg_description(sc));
  if (type(proc) == T_CONTINUATION || type(proc) == T_GOTO) bad_procedure(sc, caller, num, proc, a_normal_procedure_string);
}

/* call-with-output-*: a closure or a procedure type above goto, of one argument. */
static void check_output_procedure(zv_scheme *sc, zv_pointer caller, int32_t num, zv_pointer proc) {
  if (type(proc) <= T_GOTO || !zv_is_aritable(sc, proc, 1)) bad_procedure(sc, caller, num, proc, one_arg_description(sc));
}

/* with-*: a goto or a procedure above it taking no arguments; the output
 * forms also refuse a goto. false when a method answered (its result in value). */
static bool thunk_ok(zv_scheme *sc, zv_pointer thunk, zv_pointer caller, zv_pointer args, int32_t num,
                     bool refuse_goto) {
  if (type(thunk) < T_GOTO || !zv_is_aritable(sc, thunk, 0)) {
    sc->value = method_or_bust_with_type(sc, thunk, caller, args, a_thunk_string, num);
    return false;
  }
  if (refuse_goto && type(thunk) == T_GOTO) bad_procedure(sc, caller, num, thunk, a_normal_procedure_string);
  return true;
}

/* ---- frames ---- */

/* Pushes the application of proc to args; it runs first. */
static void push_apply(zv_scheme *sc, zv_pointer proc, zv_pointer args) {
  check_stack_size(sc);
  push_stack(sc, OP_APPLY, args, proc);
}

static zv_pointer call_with_input(zv_scheme *sc, zv_pointer port, zv_pointer str, zv_pointer proc) {
  port_port(port)->orig_str = str;
  check_stack_size(sc);
  push_stack(sc, OP_UNWIND_INPUT, sc->unused, port);
  sc->w = cons(sc, port, sc->nil);
  push_apply(sc, proc, sc->w);
  sc->w = sc->nil;
  return sc->F;
}

static zv_pointer with_input(zv_scheme *sc, zv_pointer port, zv_pointer str, zv_pointer thunk) {
  zv_pointer old_input = sc->input_port;
  sc->input_port = port;
  port_port(port)->orig_str = str;
  check_stack_size(sc);
  push_stack(sc, OP_UNWIND_INPUT, old_input, port);
  push_apply(sc, thunk, sc->nil);
  return sc->F;
}

/* ---- the built-ins ---- */

zv_pointer g_call_with_input_string(zv_scheme *sc, zv_pointer args) {
  zv_pointer str = car(args), proc = cadr(args);
  if (!name_is_string(sc, str, sc->call_with_input_string_symbol, args, 1)) return sc->value;
  if (has_active_methods(sc, proc) && is_let(proc))
    return find_and_apply_method(sc, proc, sc->call_with_input_string_symbol, args);
  check_port_procedure(sc, sc->call_with_input_string_symbol, 2, proc);
  zv_pointer port = open_and_protect_input_string(sc, str);
  return call_with_input(sc, port, str, proc);
}

zv_pointer g_call_with_input_file(zv_scheme *sc, zv_pointer args) {
  zv_pointer name = car(args), proc = cadr(args);
  if (!name_is_string(sc, name, sc->call_with_input_file_symbol, args, 1)) return sc->value;
  check_port_procedure(sc, sc->call_with_input_file_symbol, 2, proc);
  zv_pointer port = open_input_file_1(sc, string_value(name), "r", "call-with-input-file");
  return call_with_input(sc, port, name, proc);
}

zv_pointer g_with_input_from_string(zv_scheme *sc, zv_pointer args) {
  zv_pointer str = car(args), thunk = cadr(args);
  if (!name_is_string(sc, str, sc->with_input_from_string_symbol, args, 1)) return sc->value;
  if (!thunk_ok(sc, thunk, sc->with_input_from_string_symbol, args, 2, false)) return sc->value;
  if (thunk == global_value(sc, sc->read_symbol)) {
    /* one datum is read from the string, without calling read */
    if (string_length(str) == 0) return eof_object;
    zv_pointer port = open_and_protect_input_string(sc, str);
    port_port(port)->orig_str = str;
    push_input_port(sc, port);
    check_stack_size(sc);
    push_stack(sc, OP_UNWIND_INPUT, sc->unused, port);
    push_stack(sc, OP_READ_DONE, sc->nil, sc->code);
    push_stack(sc, OP_READ_INTERNAL, sc->nil, sc->code);
    return sc->F;
  }
  zv_pointer port = open_and_protect_input_string(sc, str);
  return with_input(sc, port, str, thunk);
}

zv_pointer g_with_input_from_file(zv_scheme *sc, zv_pointer args) {
  zv_pointer name = car(args), thunk = cadr(args);
  if (!name_is_string(sc, name, sc->with_input_from_file_symbol, args, 1)) return sc->value;
  if (!thunk_ok(sc, thunk, sc->with_input_from_file_symbol, args, 2, false)) return sc->value;
  zv_pointer port = open_input_file_1(sc, string_value(name), "r", "with-input-from-file");
  return with_input(sc, port, name, thunk);
}

zv_pointer g_call_with_output_string(zv_scheme *sc, zv_pointer args) {
  zv_pointer proc = car(args);
  if (has_active_methods(sc, proc) && is_let(proc))
    return find_and_apply_method(sc, proc, sc->call_with_output_string_symbol, args);
  check_output_procedure(sc, sc->call_with_output_string_symbol, 1, proc);
  zv_pointer port = zv_open_output_string(sc);
  check_stack_size(sc);
  push_stack(sc, OP_UNWIND_OUTPUT, sc->unused, port);
  push_stack(sc, OP_GET_OUTPUT_STRING, sc->unused, port);
  sc->w = cons(sc, port, sc->nil);
  push_apply(sc, proc, sc->w);
  sc->w = sc->nil;
  return sc->F;
}

zv_pointer g_call_with_output_file(zv_scheme *sc, zv_pointer args) {
  zv_pointer name = car(args), proc = cadr(args);
  if (!name_is_string(sc, name, sc->call_with_output_file_symbol, args, 1)) return sc->value;
  check_output_procedure(sc, sc->call_with_output_file_symbol, 2, proc);
  zv_pointer port = open_output_file(sc, string_value(name), "w");
  check_stack_size(sc);
  push_stack(sc, OP_UNWIND_OUTPUT, sc->unused, port);
  sc->w = cons(sc, port, sc->nil);
  push_apply(sc, proc, sc->w);
  sc->w = sc->nil;
  return sc->F;
}

zv_pointer g_with_output_to_string(zv_scheme *sc, zv_pointer args) {
  zv_pointer thunk = car(args);
  if (!thunk_ok(sc, thunk, sc->with_output_to_string_symbol, args, 1, true)) return sc->value;
  zv_pointer old_output = sc->output_port;
  sc->output_port = zv_open_output_string(sc);
  check_stack_size(sc);
  push_stack(sc, OP_UNWIND_OUTPUT, old_output, sc->output_port);
  push_stack(sc, OP_GET_OUTPUT_STRING, old_output, sc->output_port);
  push_apply(sc, thunk, sc->nil);
  return sc->F;
}

zv_pointer g_with_output_to_file(zv_scheme *sc, zv_pointer args) {
  zv_pointer name = car(args), thunk = cadr(args);
  if (!name_is_string(sc, name, sc->with_output_to_file_symbol, args, 1)) return sc->value;
  if (!thunk_ok(sc, thunk, sc->with_output_to_file_symbol, args, 2, true)) return sc->value;
  zv_pointer old_output = sc->output_port;
  zv_pointer port = open_output_file(sc, string_value(name), "w");
  sc->output_port = port;
  check_stack_size(sc);
  push_stack(sc, OP_UNWIND_OUTPUT, old_output, port);
  push_apply(sc, thunk, sc->nil);
  return sc->F;
}
