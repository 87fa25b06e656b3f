/* Port scopes and map/for-each of a lambda written in place. The port forms
 * open their port and push the same frames as the built-ins (so errors and
 * escapes restore the ports through the same steps), then run the lambda's
 * body in a new let over the current one, as applying the closure would.
 * map and for-each make the closure and hand it to the built-in. */
#include "optimizer/steps/port_scopes.h"

#include "core/cell.h"
#include "core/constants.h"
#include "core/lets.h"
#include "core/opcodes.h"
#include "core/protect.h"
#include "core/scratch.h"
#include "core/stacks.h"
#include "data/lists.h"
#include "data/strings.h"
#include "eval/builtin_bodies.h"
#include "eval/c_functions.h"
#include "eval/eval_internal.h"
#include "eval/values.h"
#include "io/ports.h"
#include "zv.h"

/* ---- the lambda written in place ---- */

/* The lambda of a port form: its last argument. */
static inline zv_pointer scope_lambda(zv_pointer call) {
  zv_pointer p = cdr(call);
  while (is_pair(cdr(p))) p = cdr(p);
  return car(p);
}

/* A closure over curlet made from a lambda's (params body ...), as evaluating
 * the lambda would make it. The rows take only lambdas whose parameters are
 * a proper list (of at most two symbols), so no rest parameter is copied. */
static zv_pointer closure_of(zv_scheme *sc, zv_pointer params_body) {
  return make_closure(sc, car(params_body), cdr(params_body), T_CLOSURE, CLOSURE_ARITY_NOT_SET);
}

/* The body runs in a new let over curlet: empty for a thunk, binding the
 * parameter to port otherwise. */
static void enter_body(zv_scheme *sc, zv_pointer call, zv_pointer port) {
  zv_pointer params = cadr(scope_lambda(call));
  count_in_place_lambda(sc);
  if (is_pair(params))
    sc->curlet = make_let_with_slot(sc, sc->curlet, car(params), port);
  else
    sc->curlet = make_let(sc, sc->curlet);
  sc->code = opt2(call);
}

/* ---- with-input-from-string and its siblings ---- */

bool op_with_io(zv_scheme *sc) {
  zv_pointer call = sc->code, first = cadr(call);
  if (is_string(first)) return op_with_io_1(sc, first);
  check_stack_size(sc);
  push_stack_no_args(sc, OP_WITH_IO_1, call);
  sc->code = first;
  return false;
}

/* The built-in the site names (cached in opt1) applied to the first
 * argument and the closure: a first argument that is not a string. */
static void apply_builtin(zv_scheme *sc, zv_pointer first) {
  zv_pointer call = sc->code;
  sc->value = first; /* reachable while the closure and the list are made */
  sc->args = closure_of(sc, cdr(scope_lambda(call)));
  sc->args = cons(sc, sc->args, sc->nil);
  sc->args = cons(sc, sc->value, sc->args);
  zv_pointer fn = opt1(call);
  sc->code = fn;
  sc->value = c_function_call(fn)(sc, sc->args);
}

bool op_with_io_1(zv_scheme *sc, zv_pointer first) {
  zv_pointer call = sc->code;
  if (!is_string(first)) {
    apply_builtin(sc, first);
    return false;
  }
  zv_function ff = c_function_call(opt1(call));
  zv_pointer port;
  check_stack_size(sc);
  if (ff == g_with_input_from_string || ff == g_with_input_from_file) {
    port = (ff == g_with_input_from_string)
               ? open_and_protect_input_string(sc, first)
               : open_input_file_1(sc, string_value(first), "r", "with-input-from-file");
    port_port(port)->orig_str = first;
    zv_pointer old_input = sc->input_port;
    sc->input_port = port;
    push_stack(sc, OP_UNWIND_INPUT, old_input, port);
  } else if (ff == g_with_output_to_file) {
    zv_pointer old_output = sc->output_port;
    port = zv_open_output_file(sc, string_value(first), "w");
    sc->output_port = port;
    push_stack(sc, OP_UNWIND_OUTPUT, old_output, port);
  } else if (ff == g_call_with_input_string || ff == g_call_with_input_file) {
    port = (ff == g_call_with_input_string)
               ? open_and_protect_input_string(sc, first)
               : open_input_file_1(sc, string_value(first), "r", "call-with-input-file");
    port_port(port)->orig_str = first;
    push_stack(sc, OP_UNWIND_INPUT, sc->unused, port);
  } else { /* call-with-output-file */
    port = zv_open_output_file(sc, string_value(first), "w");
    push_stack(sc, OP_UNWIND_OUTPUT, sc->unused, port);
  }
  enter_body(sc, call, port);
  return true;
}

/* ---- string output ---- */

void op_with_output_to_string(zv_scheme *sc) {
  zv_pointer old_output = sc->output_port;
  sc->output_port = zv_open_output_string(sc);
  check_stack_size(sc);
  push_stack(sc, OP_UNWIND_OUTPUT, old_output, sc->output_port);
  push_stack(sc, OP_GET_OUTPUT_STRING, old_output, sc->output_port);
  enter_body(sc, sc->code, sc->output_port);
}

void op_call_with_output_string(zv_scheme *sc) {
  zv_pointer port = zv_open_output_string(sc);
  check_stack_size(sc);
  push_stack(sc, OP_UNWIND_OUTPUT, sc->unused, port);
  push_stack(sc, OP_GET_OUTPUT_STRING, sc->unused, port);
  enter_body(sc, sc->code, port);
}

/* ---- map and for-each ----
 * The lambda's (params . body) is in opt3 of the call; opt2 is non-null for
 * for-each. The sequences are fx-computed first, then the built-in the site chose runs with the new
 * closure, so its checks and errors are the general call's. With one
 * sequence, () is the result at once (the built-in checks nothing else
 * then); with two, the other sequence is still checked by the built-in. */

static inline zv_pointer empty_result(zv_scheme *sc, zv_pointer call) { return opt2(call) ? sc->unspecified : sc->nil; }

void op_map_for_each_fa(zv_scheme *sc) {
  zv_pointer call = sc->code;
  zv_pointer seq = fx_call(sc, cddr(call));
  if (is_null(seq)) {
    sc->value = empty_result(sc, call);
    return;
  }
  set_car(sc->t2_2, seq);
  set_car(sc->t2_1, closure_of(sc, opt3(call)));
  sc->value = c_function_call(opt1(call))(sc, sc->t2_1);
}

void op_map_for_each_faa(zv_scheme *sc) {
  zv_pointer call = sc->code;
  gc_hold(sc, fx_call(sc, cddr(call)));
  zv_pointer s2 = fx_call(sc, cdddr(call));
  zv_pointer s1 = gc_release(sc);
  set_car(sc->t3_2, s1);
  set_car(sc->t3_3, s2);
  set_car(sc->t3_1, closure_of(sc, opt3(call)));
  /* a sequence that is several values (see splice_operand_values): the
   * built-in on them all, as the general path applies it */
  if (operand_values_wait(sc)) [[unlikely]]
    return apply_next(sc, c_function_base(opt1(call)), call, splice_operand_values(sc, sc->t3_1));
  sc->value = c_function_call(opt1(call))(sc, sc->t3_1);
}
