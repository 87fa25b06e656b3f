/* catch, throw and unwinding: catch cells, the table of per-operation
 * handlers that the walk over the stack calls for each frame (catching, or
 * undoing what the frame set up), the catch, throw and dynamic-unwind
 * built-ins, the optimized catch steps of the evaluator and the C entry
 * zv_call_with_catch. */
#include <string.h>

#include "core/cell.h"
#include "core/continuations.h"
#include "core/lets.h"
#include "core/scratch.h"
#include "core/stacks.h"
#include "core/symbols.h"
#include "data/lists.h"
#include "data/numbers.h"
#include "data/strings.h"
#include "eval/c_functions.h"
#include "eval/error.h"
#include "eval/settings_let.h"
#include "eval/errors_internal.h"
#include "eval/eval.h"
#include "eval/eval_internal.h"
#include "eval/profile.h"
#include "eval/setters.h"
#include "eval/values.h"
#include "io/ports.h"

static_assert(OP_CATCH == 505 && OP_CATCH_1 == 565 && OP_CATCH_2 == 566 && OP_CATCH_ALL == 567, "catch frames");
static_assert(OP_C_CATCH == 428 && OP_C_CATCH_ALL == 429 && OP_C_CATCH_ALL_O == 430 && OP_C_CATCH_ALL_A == 431,
              "optimized catch steps");
static_assert(OP_DYNAMIC_WIND == 506 && OP_DYNAMIC_UNWIND == 507 && OP_ERROR_HOOK_QUIT == 524, "frame codes");

/* ---- catch cells ---- */

zv_pointer make_catch(zv_scheme *sc, zv_pointer tag, zv_pointer handler) {
  zv_pointer c = new_cell(sc, T_CATCH);
  c->object.rcatch.goto_loc = stack_words(sc);
  c->object.rcatch.op_stack_loc = op_stack_entries(sc);
  c->object.rcatch.tag = tag;
  c->object.rcatch.handler = handler;
  c->object.rcatch.cstack = sc->longjmp_ok ? sc->goto_start : nullptr;
  return c;
}

void load_catch_cstack(zv_scheme *sc, zv_pointer c) {
  if (catch_cstack(c)) sc->goto_start = catch_cstack(c);
}

/* The stacks as they were when the catch was made. The steps above are
 * abandoned, and several values that waited among their operands with them. */
static void cut_stacks(zv_scheme *sc, uint64_t goto_loc, uint64_t op_stack_loc) {
  if (goto_loc <= stack_words(sc)) sc->stack_end = sc->stack_start + goto_loc;
  if (op_stack_loc <= op_stack_entries(sc)) sc->op_stack_now = sc->op_stack + op_stack_loc;
  release_stack_reserve(sc);
  set_operand_values(sc, 0);
}

/* The frame below the cut goes to the registers, so that the evaluator
 * resumes with the frame that waited for catch's value. */
static void resume_below(zv_scheme *sc) {
  if (stack_words(sc) >= uint64_t(FRAME_WORDS))
    pop_stack(sc);
  else
    sc->cur_op = OP_EVAL_DONE;
}

static inline bool tag_matches(zv_scheme *sc, zv_pointer c, zv_pointer etype) {
  return catch_tag(c) == sc->T || catch_tag(c) == etype || etype == sc->T;
}

static inline zv_pointer frame_code(zv_scheme *sc, zv_int i) { return sc->stack_start[i - 3]; }
static inline zv_pointer frame_let(zv_scheme *sc, zv_int i) { return sc->stack_start[i - 2]; }
static inline zv_pointer frame_args(zv_scheme *sc, zv_int i) { return sc->stack_start[i - 1]; }

/* ---- the catching handlers ---- */

/* The result of a handler whose body is one constant expression, found
 * without calling it: null when the body is not of such a shape. */
static zv_pointer constant_handler_result(zv_scheme *sc, zv_pointer params, zv_pointer body, zv_pointer etype,
                                          zv_pointer info) {
  if (!is_pair(body) || !is_null(cdr(body))) return nullptr;
  zv_pointer b = car(body);
  if (b == params && is_symbol(params)) return error_list_2(sc, etype, info); /* (lambda args args) */
  if (is_keyword(b)) return b;
  if (is_symbol(b)) return (is_pair(params) && b == car(params)) ? etype : nullptr;
  if (is_pair(b)) {
    if (car(b) == sc->quote_symbol && is_pair(cdr(b)) && is_null(cddr(b))) return cadr(b);
    if (car(b) == sc->car_symbol && is_pair(cdr(b)) && is_null(cddr(b)) && cadr(b) == params && is_symbol(params))
      return etype;
    return nullptr;
  }
  if (is_null(b)) return nullptr;
  return b;
}

/* A closure's first type word: a parameter list that is not proper ends in
 * a rest parameter, which keeps its argument list. */
static uint64_t closure_type_for(zv_pointer params) {
  zv_pointer p = params;
  while (is_pair(p)) p = cdr(p);
  return is_null(p) ? uint64_t(T_CLOSURE) : (T_CLOSURE | T_COPY_ARGS);
}

/* OP_CATCH and OP_CATCH_1. */
static bool catch_1_function(zv_scheme *sc, zv_int i, zv_pointer etype, zv_pointer info, bool *) {
  zv_pointer c = frame_code(sc, i);
  if (type(c) != T_CATCH || !tag_matches(sc, c, etype)) return false;
  opcode_t op = word_to_op(sc->stack_start[i]);
  zv_pointer let = frame_let(sc, i);
  sc->temp4 = let;
  cut_stacks(sc, catch_goto_loc(c), catch_op_stack_loc(c));
  load_catch_cstack(sc, c);
  zv_pointer h = catch_handler(c);

  zv_pointer params = nullptr, body = nullptr;
  if (op == OP_CATCH_1 && is_pair(h)) {
    params = car(h);
    body = cdr(h);
  } else if (type(h) == T_CLOSURE) {
    params = closure_args(h);
    body = closure_body(h);
  }
  if (body) {
    zv_pointer y = constant_handler_result(sc, params, body, etype, info);
    if (y) {
      resume_below(sc);
      sc->value = y;
      sc->temp4 = sc->nil;
      return true;
    }
  }

  if (op == OP_CATCH_1 && is_pair(h)) {
    bool old = sc->gc_off;
    sc->gc_off = true;
    sc->curlet = let;
    sc->code = make_closure(sc, params, body, closure_type_for(params), CLOSURE_ARITY_NOT_SET);
    sc->gc_off = old;
  } else
    sc->code = h;
  sc->temp4 = sc->nil;
  if (!zv_is_aritable(sc, sc->code, 2)) {
    static const char ctrl[] = "catch error handler should accept two arguments: ~S";
    zv_error(sc, sc->wrong_number_of_args_symbol,
             set_elist_2(sc, wrap_string(sc, ctrl, zv_int(sizeof(ctrl) - 1)), sc->code));
    return false;
  }
  sc->args = error_list_2(sc, etype, info);
  sc->cur_op = OP_APPLY;
  return true;
}

/* OP_CATCH_2: the handler is a macro. */
static bool catch_2_function(zv_scheme *sc, zv_int i, zv_pointer etype, zv_pointer info, bool *) {
  zv_pointer c = frame_code(sc, i);
  if (type(c) != T_CATCH || !tag_matches(sc, c, etype)) return false;
  cut_stacks(sc, catch_goto_loc(c), catch_op_stack_loc(c));
  sc->code = catch_handler(c);
  load_catch_cstack(sc, c);
  if (has_flag(sc->code, T_COPY_ARGS))
    sc->args = error_list_2(sc, etype, info);
  else {
    set_car(sc->t2_1, etype);
    set_car(sc->t2_2, info);
    sc->args = sc->t2_1;
  }
  sc->cur_op = OP_APPLY;
  return true;
}

/* OP_CATCH_ALL: the handler's result is a datum the optimizer stored in the form. */
static bool catch_all_function(zv_scheme *sc, zv_int i, zv_pointer etype, zv_pointer, bool *) {
  zv_pointer form = frame_code(sc, i), let = frame_let(sc, i);
  sc->value = opt2(form);
  cut_stacks(sc, let->object.envr.edat.ctall.goto_loc, let->object.envr.edat.ctall.op_stack_loc);
  resume_below(sc);
  zv_pointer v = sc->value;
  if (is_symbol(v))
    sc->value = etype;
  else if (is_pair(v) && car(v) == sc->quote_symbol && is_pair(cdr(v)))
    sc->value = cadr(v);
  return true;
}

/* ---- the unwinding handlers ---- */

static bool catch_dynamic_wind_function(zv_scheme *sc, zv_int i, zv_pointer, zv_pointer, bool *) {
  dynamic_wind_leave(sc, frame_code(sc, i));
  return false;
}

static bool catch_dynamic_unwind_function(zv_scheme *sc, zv_int i, zv_pointer, zv_pointer, bool *) {
  sc->stack_start[i] = op_to_word(OP_GC_PROTECT); /* popped later, the frame does nothing */
  if (sc->debug > 0) {
    zv_pointer e = frame_let(sc, i);
    zv_pointer slot = lookup_slot_from(make_symbol(sc, "*debug-spaces*"), (e && is_let(e)) ? e : sc->nil);
    if (is_slot(slot) && is_integer(slot_value(slot)))
      slot_set_value_noted(sc, slot, make_integer(sc, integer(slot_value(slot)) - 2));
  }
  return false;
}

/* A profiled call left by an error or throw: its timing ends here, so that
 * its depth comes back to 0 and later calls are timed again. */
static bool catch_dynamic_unwind_profile_function(zv_scheme *sc, zv_int i, zv_pointer, zv_pointer, bool *) {
  sc->stack_start[i] = op_to_word(OP_GC_PROTECT);
  profile_frame_unwound(sc, frame_args(sc, i));
  return false;
}

static bool catch_out_function(zv_scheme *sc, zv_int i, zv_pointer, zv_pointer, bool *) {
  zv_pointer port = frame_code(sc, i), previous = frame_args(sc, i);
  if (is_output_port(port)) zv_close_output_port(sc, port);
  if (previous != sc->unused) sc->output_port = previous;
  return false;
}

static bool catch_in_function(zv_scheme *sc, zv_int i, zv_pointer, zv_pointer, bool *) {
  zv_pointer port = frame_code(sc, i), previous = frame_args(sc, i);
  if (is_input_port(port)) zv_close_input_port(sc, port);
  if (previous != sc->unused) sc->input_port = previous;
  return false;
}

static bool catch_read_function(zv_scheme *sc, zv_int, zv_pointer, zv_pointer, bool *) {
  pop_input_port(sc);
  return false;
}

/* An eval-string or a load left early: its port is the current one once the
 * frames above have restored theirs; close it and make the caller's current. */
static bool catch_eval_function(zv_scheme *sc, zv_int, zv_pointer, zv_pointer, bool *) {
  if (sc->input_port && is_input_port(sc->input_port)) zv_close_input_port(sc, sc->input_port);
  pop_input_port(sc);
  return false;
}

static bool catch_barrier_function(zv_scheme *sc, zv_int i, zv_pointer, zv_pointer, bool *) {
  zv_pointer port = frame_args(sc, i);
  if (is_input_port(port)) {
    if (port == sc->input_port) pop_input_port(sc);
    zv_close_input_port(sc, port);
  }
  return false;
}

static bool catch_goto_function(zv_scheme *sc, zv_int i, zv_pointer, zv_pointer, bool *) {
  zv_pointer g = frame_args(sc, i);
  if (type(g) == T_GOTO) g->object.rexit.active = false;
  return false;
}

/* An error leaving a let-temporarily body runs *error-hook* while the
 * temporary values are still in place (a throw does not: it comes with
 * reset_hook set), then restores the places; the error goes on outward. */
static void run_error_hook_with_temporaries(zv_scheme *sc, zv_pointer etype, zv_pointer info, bool *reset_hook) {
  zv_pointer funcs = hook_function_list(sc, sc->error_hook);
  if (!*reset_hook && is_pair(funcs) && sc->let_temp_hook) {
    set_hook_function_list(sc, sc->error_hook, sc->nil);
    set_hook_function_list(sc, sc->let_temp_hook, funcs);
    check_stack_size(sc);
    sc->cur_op = OP_EVAL_DONE;
    const int64_t base = stack_depth(sc);
    push_stack_direct(sc, OP_EVAL_DONE);
    sc->code = sc->let_temp_hook;
    sc->args = error_list_2(sc, etype, info);
    eval_from_c(sc, base, OP_APPLY);
    set_hook_function_list(sc, sc->error_hook, funcs);
    set_hook_function_list(sc, sc->let_temp_hook, sc->nil);
    *reset_hook = true;        /* the hook has run for this error */
    sc->error_hook_ran = true; /* and it is not reported */
  }
}

static bool catch_let_temporarily_function(zv_scheme *sc, zv_int i, zv_pointer etype, zv_pointer info,
                                           bool *reset_hook) {
  run_error_hook_with_temporaries(sc, etype, info, reset_hook);
  unwind_let_temp_done(sc, frame_args(sc, i), frame_code(sc, i), frame_let(sc, i));
  return false;
}

/* The restoring frames of the direct paths do the same as the general
 * path's frame, one place each. The frame is restored once: it keeps its
 * words for the collector, but an error in the restore (the variable's
 * setter may raise) does not come back to it. */
static bool catch_let_temp_unwind_function(zv_scheme *sc, zv_int i, zv_pointer etype, zv_pointer info,
                                           bool *reset_hook) {
  run_error_hook_with_temporaries(sc, etype, info, reset_hook);
  sc->stack_start[i] = op_to_word(OP_GC_PROTECT);
  unwind_let_temp_variable(sc, frame_code(sc, i), frame_args(sc, i));
  return false;
}

static bool catch_let_temp_zv_unwind_function(zv_scheme *sc, zv_int i, zv_pointer etype, zv_pointer info,
                                              bool *reset_hook) {
  run_error_hook_with_temporaries(sc, etype, info, reset_hook);
  unwind_let_temp_zv(sc, frame_code(sc, i), frame_args(sc, i));
  return false;
}

/* What the three walks (error, escape, continuation) do for let-temporarily's frames. */
void unwind_let_temp_done(zv_scheme *sc, zv_pointer args, zv_pointer code, zv_pointer let) {
  let_temp_done(sc, args, code, let);
}

/* A variable's old value (through its setter) and a removed setter put back. */
void unwind_let_temp_variable(zv_scheme *sc, zv_pointer slot, zv_pointer old_value) {
  if (is_slot(slot)) let_temp_unwind(sc, slot, old_value);
}

void unwind_let_temp_setter(zv_pointer slot, zv_pointer setter, zv_pointer unused) {
  if (is_slot(slot) && setter != unused) slot_set_setter(slot, setter);
}

void unwind_let_temp_zv(zv_scheme *sc, zv_pointer field, zv_pointer value) {
  bool old = sc->gc_off;
  sc->gc_off = true;
  zv_pointer lst = cons(sc, sc->zv_let, error_list_2(sc, field, value));
  sc->gc_off = old;
  g_zv_let_set_fallback(sc, lst);
}

static bool catch_let_temp_setter_unwind_function(zv_scheme *sc, zv_int i, zv_pointer, zv_pointer, bool *) {
  unwind_let_temp_setter(frame_code(sc, i), frame_args(sc, i), sc->unused);
  return false;
}

static bool catch_hook_function(zv_scheme *sc, zv_int i, zv_pointer, zv_pointer, bool *reset_hook) {
  set_hook_function_list(sc, sc->error_hook, frame_code(sc, i));
  *reset_hook = true; /* the error being raised does not run the hook again */
  return false;
}

/* ---- the table ---- */

static constexpr struct catcher_row {
  opcode_t op;
  catch_function_t f;
} catcher_rows[] = {
    {OP_CATCH, catch_1_function},
    {OP_CATCH_1, catch_1_function},
    {OP_CATCH_2, catch_2_function},
    {OP_CATCH_ALL, catch_all_function},
    {OP_DYNAMIC_WIND, catch_dynamic_wind_function},
    {OP_DYNAMIC_UNWIND, catch_dynamic_unwind_function},
    {OP_DYNAMIC_UNWIND_PROFILE, catch_dynamic_unwind_profile_function},
    {OP_GET_OUTPUT_STRING, catch_out_function},
    {OP_UNWIND_OUTPUT, catch_out_function},
    {OP_UNWIND_INPUT, catch_in_function},
    {OP_READ_DONE, catch_read_function},
    {OP_EVAL_STRING, catch_eval_function},
    {OP_LOAD_CLOSE_AND_POP_IF_EOF, catch_eval_function},
    {OP_BARRIER, catch_barrier_function},
    /* a C entry's load: a catch made outside it jumps past the entry */
    {OP_LOAD_RETURN_IF_EOF, catch_barrier_function},
    {OP_DEACTIVATE_GOTO, catch_goto_function},
    {OP_LET_TEMP_DONE, catch_let_temporarily_function},
    {OP_LET_TEMP_UNWIND, catch_let_temp_unwind_function},
    {OP_LET_TEMP_ZV_UNWIND, catch_let_temp_zv_unwind_function},
    {OP_LET_TEMP_SETTER_UNWIND, catch_let_temp_setter_unwind_function},
    {OP_ERROR_HOOK_QUIT, catch_hook_function},
};
static_assert(sizeof(catcher_rows) / sizeof(catcher_rows[0]) == 21, "twenty-one handlers");
static_assert(OP_GET_OUTPUT_STRING == 550 && OP_UNWIND_OUTPUT == 523 && OP_UNWIND_INPUT == 522 &&
                  OP_READ_DONE == 498 && OP_EVAL_STRING == 558 && OP_LOAD_CLOSE_AND_POP_IF_EOF == 500 &&
                  OP_BARRIER == 544 && OP_DEACTIVATE_GOTO == 545 &&
                  OP_LET_TEMP_DONE == 462 && OP_LET_TEMP_UNWIND == 467 && OP_LET_TEMP_ZV_UNWIND == 468,
              "the unwinding frames");

struct catcher_table {
  catch_function_t f[NUM_OPS];
};
static constexpr catcher_table make_catcher_table() {
  catcher_table t{};
  for (const catcher_row &r : catcher_rows) t.f[r.op] = r.f;
  return t;
}
static constexpr catcher_table catcher_data = make_catcher_table();
const catch_function_t (&catchers)[NUM_OPS] = catcher_data.f;

/* Whether the frame at i takes an error or throw of type etype: the test of
 * the catching handlers, without their effects. */
static bool frame_catches(zv_scheme *sc, zv_int i, zv_pointer etype) {
  switch (word_to_op(sc->stack_start[i])) {
  case OP_CATCH:
  case OP_CATCH_1:
  case OP_CATCH_2: {
    zv_pointer c = frame_code(sc, i);
    return type(c) == T_CATCH && tag_matches(sc, c, etype);
  }
  case OP_CATCH_ALL:
    return true;
  default:
    return false;
  }
}

/* Whether the frame at i or one beneath it takes etype. */
static bool caught_at_or_below(zv_scheme *sc, zv_int i, zv_pointer etype) {
  for (; i >= 3; i -= FRAME_WORDS)
    if (frame_catches(sc, i, etype)) return true;
  return false;
}

static inline bool is_load_frame(opcode_t op) { return op == OP_LOAD_RETURN_IF_EOF || op == OP_LOAD_CLOSE_AND_POP_IF_EOF; }

/* The frames whose handlers close or replace the current input port. */
static inline bool is_input_frame(opcode_t op) {
  return is_load_frame(op) || op == OP_EVAL_STRING || op == OP_READ_DONE || op == OP_BARRIER || op == OP_UNWIND_INPUT;
}

/* A load's port is closed only by a jump that leaves the load: to a catch
 * beneath it, or to the entry that ends everything after an error that
 * nothing caught. So when no catch beneath the first load frame takes the
 * error, the frames that close or replace the current input port are left
 * as they are from that frame down: an *error-hook* function's error caught
 * inside the load lets it go on reading. The error's jump unwinds them
 * later (unwind_kept_input_frames); without a jump point they are unwound
 * here with the others. */
bool catch_walk(zv_scheme *sc, zv_pointer type, zv_pointer info, bool *reset_hook) {
  bool looked_beneath_load = false, keep_inputs = false;
  for (zv_int i = zv_int(stack_words(sc)) - 1; i >= 3; i -= FRAME_WORDS) {
    /* a handler that ran code may have left the stack shorter */
    if (i >= zv_int(stack_words(sc))) continue;
    opcode_t op = word_to_op(sc->stack_start[i]);
    if (op < 0 || op >= NUM_OPS) continue;
    if (is_input_frame(op)) {
      if (!looked_beneath_load && is_load_frame(op)) {
        looked_beneath_load = true;
        keep_inputs = sc->longjmp_ok && sc->goto_start && !caught_at_or_below(sc, i - FRAME_WORDS, type);
      }
      if (keep_inputs) continue;
    }
    catch_function_t f = catchers[op];
    if (f && f(sc, i, type, info, reset_hook)) return true;
  }
  return false;
}

void unwind_kept_input_frames(zv_scheme *sc) {
  bool reset_hook = true;
  bool beneath_load = false;
  for (zv_int i = zv_int(stack_words(sc)) - 1; i >= 3; i -= FRAME_WORDS) {
    opcode_t op = word_to_op(sc->stack_start[i]);
    if (op < 0 || op >= NUM_OPS || !is_input_frame(op)) continue;
    if (!beneath_load && !is_load_frame(op)) continue;
    beneath_load = true;
    catchers[op](sc, i, sc->F, sc->nil, &reset_hook);
  }
}

/* ---- catch ---- */

zv_pointer g_catch(zv_scheme *sc, zv_pointer args) {
  zv_pointer tag = car(args), thunk = cadr(args), handler = caddr(args);
  zv_pointer c = make_catch(sc, tag, handler);
  check_stack_size(sc);
  push_stack(sc, is_any_macro(handler) ? OP_CATCH_2 : OP_CATCH, args, c);
  if (type(thunk) < T_GOTO || !zv_is_aritable(sc, thunk, 0))
    return wrong_type_error_nr(sc, sc->catch_symbol, 2, thunk, a_thunk_string);
  if (!t_applicable_p[type(handler)] || (is_c_object(handler) && !has_flag(handler, T_SAFE_PROCEDURE)))
    return wrong_type_error_nr(sc, sc->catch_symbol, 3, handler, something_applicable_string);
  if (type(thunk) == T_CLOSURE) {
    /* the body is entered here rather than through an apply: a global it
     * relies on may have changed since it was walked */
    check_body_epoch(sc, thunk);
    zv_pointer e = make_let(sc, closure_let(thunk));
    if (is_symbol(closure_args(thunk))) {
      sc->temp4 = e;
      add_slot_checked_with_id(sc, e, closure_args(thunk), sc->nil);
      sc->temp4 = sc->nil;
    }
    sc->curlet = e;
    push_stack_no_args(sc, sc->begin_op, closure_body(thunk));
  } else
    push_stack(sc, OP_APPLY, sc->nil, thunk);
  return sc->F;
}

/* ---- throw ---- */

zv_pointer g_throw(zv_scheme *sc, zv_pointer args) {
  zv_pointer type = car(args), info = cdr(args);
  bool reset_hook = true; /* a throw is not an error: *error-hook* does not run */
  /* Nothing is unwound unless a catch takes the throw: an uncaught throw is
   * the error raised here, and a throw method runs where the throw is. */
  if (caught_at_or_below(sc, zv_int(stack_words(sc)) - 1, type) && catch_walk(sc, type, info, &reset_hook)) {
    release_safe_lists_above(sc, stack_depth(sc));
    if (sc->longjmp_ok && sc->goto_start) {
      leave_abandoned_report(sc, sc->goto_start);
      siglongjmp(*sc->goto_start, THROW_JUMP);
    }
    return sc->value;
  }
  if (is_let(type) && has_active_methods(sc, type)) {
    zv_pointer method = find_method(sc, type, sc->throw_symbol);
    if (method != sc->undefined) {
      note_running_call(sc, method, sc->throw_symbol);
      return zv_apply_function(sc, method, args);
    }
  }
  static const char ctrl[] = "no catch found for (throw ~W~{~^ ~S~})";
  return zv_error(sc, make_symbol(sc, "uncaught-throw"),
                  set_elist_3(sc, wrap_string(sc, ctrl, zv_int(sizeof(ctrl) - 1)), type, info));
}

/* ---- dynamic-unwind ---- */

zv_pointer g_dynamic_unwind(zv_scheme *sc, zv_pointer args) {
  zv_pointer func = car(args), arg = cadr(args);
  check_stack_size(sc);
  /* the new frame goes beneath the top frame */
  swap_stack(sc, OP_DYNAMIC_UNWIND, func, arg);
  return arg;
}

zv_pointer dynamic_unwind(zv_scheme *sc, zv_pointer func, zv_pointer e) {
  return zv_apply_function(sc, func, error_list_2(sc, e, sc->value));
}

void op_dynamic_unwind(zv_scheme *sc) {
  /* value passes on; a frame keeps it alive while func runs */
  check_stack_size(sc);
  push_stack(sc, OP_GC_PROTECT, sc->value, sc->code);
  int64_t depth = stack_depth(sc);
  dynamic_unwind(sc, sc->code, sc->args);
  if (stack_depth(sc) == depth) {
    sc->value = sc->stack_end[-2];
    sc->stack_end -= FRAME_WORDS;
  }
}

/* ---- the optimized catch steps ---- */

goto_t op_c_catch(zv_scheme *sc) {
  zv_pointer form = sc->code;
  zv_pointer tag = cadr(form);
  if (is_pair(tag) && car(tag) == sc->quote_symbol)
    tag = cadr(tag);
  else if (is_symbol(tag)) {
    zv_pointer v = lookup(sc, tag);
    tag = v ? v : unbound_variable(sc, tag);
  }
  zv_pointer handler = cdr(car(cdddr(form)));
  count_in_place_lambda(sc); /* the thunk, whose body runs here */
  sc->temp4 = tag;
  zv_pointer c = make_catch(sc, tag, handler);
  sc->temp4 = sc->nil;
  check_stack_size(sc);
  push_stack(sc, OP_CATCH_1, form, c);
  sc->curlet = make_let(sc, sc->curlet);
  sc->code = cddr(caddr(form));
  return goto_begin;
}

void op_c_catch_all(zv_scheme *sc) {
  count_in_place_lambda(sc); /* the thunk; the handler is never made */
  zv_pointer e = make_let(sc, sc->curlet);
  e->object.envr.edat.ctall.op_stack_loc = op_stack_entries(sc);
  e->object.envr.edat.ctall.goto_loc = stack_words(sc);
  sc->curlet = e;
  check_stack_size(sc);
  push_stack_no_args(sc, OP_CATCH_ALL, sc->code);
  sc->code = opt1(cdr(sc->code));
}

void op_c_catch_all_a(zv_scheme *sc) {
  zv_pointer holder = opt1(cdr(sc->code));
  op_c_catch_all(sc);
  sc->value = delivered_operand_value(sc, fx_call(sc, holder));
}

/* ---- zv_call_with_catch ---- */

/* The catch frame pushed by zv_call_with_catch is dropped when the call is
 * over, whatever way it ended, so that no later walk meets it (its jump
 * buffer may be gone by then). Several values the call handed on marked
 * it: the mark passes to the frame below, as the call's value goes on. */
static void drop_catch_frame(zv_scheme *sc, int64_t depth, zv_pointer c) {
  if (stack_depth(sc) >= depth + FRAME_WORDS && sc->stack_start[depth] == c &&
      word_to_op(sc->stack_start[depth + 3]) == OP_CATCH) {
    sc->stack_end = sc->stack_start + depth + FRAME_WORDS;
    pop_own_frame(sc);
  }
}

namespace {
struct call_with_catch_t {
  zv_pointer tag, body, handler, c;
  int64_t depth;
};
} // namespace

/* The body of zv_call_with_catch's own entry: a base frame where a caught
 * error's handler returns to (so the evaluator never pops the caller's
 * frames), the catch on this entry's jump point, then the call. */
static void call_with_catch_body(zv_scheme *sc, void *data) {
  call_with_catch_t *d = (call_with_catch_t *)data;
  check_stack_size(sc);
  sc->cur_op = OP_EVAL_DONE;
  push_stack_direct(sc, OP_EVAL_DONE);
  d->depth = stack_depth(sc);
  sc->temp3 = d->tag;
  d->c = make_catch(sc, d->tag, d->handler);
  sc->temp3 = sc->nil;
  push_stack(sc, OP_CATCH, d->handler, d->c);
  zv_call(sc, d->body, sc->nil);
}

zv_pointer zv_call_with_catch(zv_scheme *sc, zv_pointer tag, zv_pointer body, zv_pointer error_handler) {
  int64_t start_depth = stack_depth(sc);

  if (sc->longjmp_ok) {
    /* inside an entry: catch around zv_call; a caught error resumes that
     * entry's evaluation with the handler's value */
    check_stack_size(sc);
    if (start_depth == 0) {
      sc->cur_op = OP_EVAL_DONE;
      push_stack_direct(sc, OP_EVAL_DONE);
    }
    int64_t depth = stack_depth(sc);
    sc->temp2 = body;
    sc->temp3 = tag;
    sc->temp4 = error_handler;
    zv_pointer c = make_catch(sc, tag, error_handler);
    sc->temp3 = sc->nil;
    push_stack(sc, OP_CATCH, error_handler, c);
    zv_pointer result = zv_call(sc, body, sc->nil);
    drop_catch_frame(sc, depth, c);
    return result;
  }

  GL_update();
  call_with_catch_t d = {tag, body, error_handler, nullptr, -1};
  sc->temp4 = error_handler;
  sc->temp2 = body;
  int j = run_with_jump_point(sc, ZV_CALL_SET_JUMP, call_with_catch_body, &d);
  zv_pointer result = sc->value;
  if (d.c) drop_catch_frame(sc, d.depth, d.c);
  /* the stack as the caller left it, and its registers from the base frame,
   * unless several values (the handler's) made that frame a splice step */
  if (stack_depth(sc) >= start_depth + FRAME_WORDS && !spliced_values_at(sc, start_depth))
    abandon_evaluation(sc, start_depth);
  sc->value = result;
  host_result(sc, start_depth);
  if (j == CATCH_JUMP && stack_depth(sc) == 0) push_stack_op(sc, OP_ERROR_QUIT);
  return sc->value;
}
