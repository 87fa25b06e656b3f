/* The C entries that run Scheme code for a host or a C function: zv_eval,
 * zv_eval_c_string, zv_call and kin, zv_apply_function and kin, each with
 * the jump-point protocol; the begin hook, zv_quit, exit and type-of. */
#include <setjmp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "core/cell.h"
#include "core/gc.h"
#include "core/lets.h"
#include "core/scratch.h"
#include "core/stacks.h"
#include "core/symbols.h"
#include "data/lists.h"
#include "data/numbers.h"
#include "data/strings.h"
#include "eval/c_functions.h"
#include "eval/error.h"
#include "eval/eval.h"
#include "eval/eval_internal.h"
#include "eval/lambda_star.h"
#include "eval/values.h"
#include "io/ports.h"
#include "io/read.h"

/* ---- the jump point of an entry ---- */

namespace {
struct jump_state_t {
  sigjmp_buf *goto_start;
  bool longjmp_ok;
  int32_t setjmp_loc;
  int32_t eval_runs; /* as it was when the point was set: a jump leaves the runs above it */
  int64_t jump_depth;
};
} // namespace

static inline jump_state_t save_jump_state(zv_scheme *sc) {
  return {sc->goto_start, sc->longjmp_ok, sc->setjmp_loc, sc->eval_runs, sc->jump_depth};
}

static inline void restore_jump_state(zv_scheme *sc, const jump_state_t &j) {
  sc->goto_start = j.goto_start;
  sc->longjmp_ok = j.longjmp_ok;
  sc->setjmp_loc = j.setjmp_loc;
  sc->eval_runs = j.eval_runs;
  sc->jump_depth = j.jump_depth;
}

/* ---- the shared argument lists across a run that C code starts ----
 * A run of the evaluator that C code starts inside an evaluation may have
 * beneath it a C function still reading the shared list it was lent (a
 * host's function that runs Scheme code, a built-in that calls a method):
 * the run's steps refill those lists, so the run gives them back as it
 * found them when it returns to that code. Their cars wait in kept_lent,
 * which the collector marks up to its top; a jump that lands in a run puts
 * the top back to that run's own (the runs above it are abandoned). */

/* Ten cars: t1_1, t2_1's two, t4_1's four (its rest is t3_1), u1_1 and
 * u2_1's two; every list is made at start-up. */
constexpr int64_t LENT_CARS = 10;

[[gnu::cold, gnu::noinline]] static void grow_kept_lent(zv_scheme *sc) {
  int64_t size = (sc->kept_lent_size == 0) ? 16 * LENT_CARS : 2 * sc->kept_lent_size;
  sc->kept_lent = (zv_pointer *)zv_c_realloc(sc->kept_lent, size_t(size) * sizeof(zv_pointer));
  sc->kept_lent_size = size;
}

/* Keeps the cars; gives the top to put back afterwards. */
[[gnu::noinline]] int64_t keep_lent_lists(zv_scheme *sc) {
  const int64_t top = sc->kept_lent_top;
  if (top + LENT_CARS > sc->kept_lent_size) [[unlikely]]
    grow_kept_lent(sc);
  zv_pointer *k = sc->kept_lent + top;
  k[0] = car(sc->t1_1);
  k[1] = car(sc->t2_1);
  k[2] = car(sc->t2_2);
  k[3] = car(sc->t4_1);
  k[4] = car(sc->t3_1);
  k[5] = car(sc->t3_2);
  k[6] = car(sc->t3_3);
  k[7] = car(sc->u1_1);
  k[8] = car(sc->u2_1);
  k[9] = car(sc->u2_2);
  sc->kept_lent_top = top + LENT_CARS;
  return top;
}

void give_back_lent_lists(zv_scheme *sc, int64_t top) {
  const zv_pointer *k = sc->kept_lent + top;
  set_car(sc->t1_1, k[0]);
  set_car(sc->t2_1, k[1]);
  set_car(sc->t2_2, k[2]);
  set_car(sc->t4_1, k[3]);
  set_car(sc->t3_1, k[4]);
  set_car(sc->t3_2, k[5]);
  set_car(sc->t3_3, k[6]);
  set_car(sc->u1_1, k[7]);
  set_car(sc->u2_1, k[8]);
  set_car(sc->u2_2, k[9]);
  sc->kept_lent_top = top;
}

/* A jump landed in the run whose lists wait from top. */
void landed_at_kept(zv_scheme *sc, int64_t top) { sc->kept_lent_top = top + LENT_CARS; }

void abandon_evaluation(zv_scheme *sc, int64_t depth) {
  if (stack_depth(sc) < depth + FRAME_WORDS) return;
  zv_pointer *base = sc->stack_start + depth;
  opcode_t op = word_to_op(base[3]);
  if (op == OP_EVAL_DONE || op == OP_GC_PROTECT) {
    sc->code = base[0];
    sc->curlet = base[1];
    sc->args = base[2];
  }
  sc->stack_end = base;
  release_stack_reserve(sc);
}

bool jump_passes_entry(zv_scheme *sc, int j, int64_t depth, bool outer_ok, const sigjmp_buf *outer) {
  return j != NO_JUMP && j != ERROR_JUMP && stack_depth(sc) < depth && outer_ok && outer;
}

void pass_jump_outward(zv_scheme *sc, int j, sigjmp_buf *outer) {
  leave_abandoned_report(sc, outer);
  siglongjmp(*outer, j);
}

int run_with_jump_point(zv_scheme *sc, int32_t tag, void (*body)(zv_scheme *sc, void *data), void *data) {
  const jump_state_t saved = save_jump_state(sc);
  /* with no entry under way, no step is: nothing waits among operands */
  if (!saved.longjmp_ok) set_operand_values(sc, 0);
  /* inside an evaluation, C code waits beneath this run */
  const int64_t kept = saved.longjmp_ok ? keep_lent_lists(sc) : -1;
  const int64_t depth = stack_depth(sc);
  sigjmp_buf jb;
  sc->longjmp_ok = true;
  sc->setjmp_loc = tag;
  int j = sigsetjmp(jb, 1);
  sc->goto_start = &jb;
  sc->jump_depth = depth;
  if (j != NO_JUMP) sc->eval_runs = saved.eval_runs;
  if (j == NO_JUMP)
    body(sc, data);
  else if (j == ERROR_JUMP) {
    abandon_evaluation(sc, depth);
    release_safe_lists_above(sc, depth);
    /* the error has been reported and everything up to the outermost entry
     * is abandoned: its handling is over */
    restore_stack_trigger(sc);
    restore_jump_state(sc, saved);
    /* the error goes on to the next outer jump point, if there is one */
    if (saved.longjmp_ok && saved.goto_start) siglongjmp(*saved.goto_start, ERROR_JUMP);
  } else if (jump_passes_entry(sc, j, depth, saved.longjmp_ok, saved.goto_start)) {
    restore_jump_state(sc, saved);
    pass_jump_outward(sc, j, saved.goto_start);
  } else {
    sc->longjmp_ok = true;
    sc->setjmp_loc = tag;
    if (kept >= 0) landed_at_kept(sc, kept);
    eval(sc, sc->cur_op);
  }
  /* a stack-too-big handled inside the evaluation may have left the trigger up */
  release_stack_reserve(sc);
  restore_jump_state(sc, saved);
  if (kept >= 0) give_back_lent_lists(sc, kept);
  return j;
}

namespace {
struct guarded_t {
  void (*body)(void *data);
  void *data;
};
} // namespace

static void guarded_body(zv_scheme *, void *data) {
  guarded_t *g = (guarded_t *)data;
  g->body(g->data);
}

bool run_guarded(zv_scheme *sc, void (*body)(void *data), void *data) {
  /* the caller's curlet, which work abandoned halfway (a macro's body, say)
   * may leave changed, is held by a frame of its own meanwhile; the frame
   * fits in the room the growth trigger keeps (growing could raise, and no
   * jump point is held yet) */
  zv_pointer curlet = sc->curlet;
  push_stack(sc, OP_GC_PROTECT, sc->nil, sc->nil);
  const int64_t top = stack_depth(sc);
  guarded_t g = {body, data};
  const bool finished = run_with_jump_point(sc, ZV_CALL_SET_JUMP, guarded_body, &g) == NO_JUMP;
  /* an error's *error-hook* run may have emptied the stack beneath it */
  if (stack_depth(sc) == top) sc->stack_end -= FRAME_WORDS;
  if (!finished) sc->curlet = curlet;
  return finished;
}

/* The arguments of a call: a fresh copy when the function keeps its list. */
static inline void set_call_args(zv_scheme *sc, zv_pointer func, zv_pointer args) {
  sc->args = args;
  if (has_flag(func, T_COPY_ARGS)) sc->args = copy_proper_list(sc, sc->args);
}

/* ---- the one exit of a run that C code starts ---- */

zv_pointer spliced_values_at(zv_scheme *sc, int64_t depth) {
  if (stack_depth(sc) < depth + FRAME_WORDS) return nullptr;
  zv_pointer *frame = sc->stack_start + depth;
  return (word_to_op(frame[3]) == OP_SPLICE_VALUES) ? frame[2] : nullptr;
}

/* A fresh copy of the values list of a splice step dropped at an entry, in
 * value (the list may be the argument list of values, or a constant). */
static zv_pointer fresh_values(zv_scheme *sc, zv_pointer spliced) {
  clear_flag(spliced, T_COPY_ARGS);
  sc->value = spliced;
  sc->value = copy_proper_list(sc, spliced);
  return sc->value;
}

/* The same, marked as several values. */
static zv_pointer marked_result(zv_scheme *sc, zv_pointer spliced) {
  set_flag(fresh_values(sc, spliced), T_VALUES);
  return sc->value;
}

/* ---- several values handed to a host ---- */

zv_pointer host_value(zv_scheme *sc, zv_pointer v) {
  if (!v || !is_multiple_value(v)) [[likely]]
    return v;
  sc->host_values = fresh_values(sc, v);
  return sc->value;
}

/* The value of an outermost entry for its host: spliced, the values list
 * its frame held, or null; otherwise value, a marked list handed to the
 * host in the same way. */
static zv_pointer to_host(zv_scheme *sc, zv_pointer spliced) {
  sc->host_values = nullptr;
  if (spliced) sc->host_values = fresh_values(sc, spliced);
  return host_value(sc, sc->value);
}

zv_pointer host_result(zv_scheme *sc, int64_t depth) {
  zv_pointer spliced = spliced_values_at(sc, depth);
  if (stack_depth(sc) > depth) sc->stack_end = sc->stack_start + depth;
  return to_host(sc, spliced);
}

/* The end of a run of Scheme code that C code started, over the
 * OP_EVAL_DONE frame it pushed at stack depth base. Several values that
 * reached that frame made it a splice step (splice_in_values), with nothing
 * beneath to pop it for the C code: it goes here, with any frame the run
 * left above it, and the values come back as a fresh marked values list,
 * the form the consumers of an operand computed without a frame handle.
 * With use RUN_HANDED_ON (the C code may give its value straight back to
 * the loop), the list is handed on (hand_on_values): it counts as waiting
 * among the operands of the step under way, and the frame below, which the
 * loop pops next, is marked for it (FRAME_VALUES_MARK): when the list
 * reaches that frame, the values are delivered to it as the splice step
 * would have delivered them. Returns the run's value. */
zv_pointer leave_c_run(zv_scheme *sc, int64_t base, c_run_use use) {
  if (stack_depth(sc) <= base) [[likely]]
    return sc->value;
  zv_pointer *frame = sc->stack_start + base;
  zv_pointer values = spliced_values_at(sc, base);
  if (!values) {
    /* values a run inside handed on marked the run's own frame: the mark
     * passes to the frame below when the value goes on to the loop */
    sc->stack_end = frame + FRAME_WORDS;
    if (use == RUN_HANDED_ON)
      pop_own_frame(sc);
    else
      sc->stack_end = frame;
    return sc->value;
  }
  sc->stack_end = frame;
  marked_result(sc, values);
  return (use == RUN_HANDED_ON) ? hand_on_values(sc, sc->value) : sc->value;
}

/* ---- argument counts of C functions ---- */

zv_pointer check_c_function_args(zv_scheme *sc, zv_pointer f, zv_pointer args) {
  zv_int req = c_function_required_args(f), all = c_function_all_args(f);
  /* the count stops one past the most f takes, so a circular list ends it */
  zv_int limit = (all >= MAX_ARITY) ? req : all + 1, n = 0;
  for (zv_pointer p = args; is_pair(p) && n < limit; p = cdr(p)) n++;
  const char *ctrl = nullptr;
  if (n < req)
    ctrl = "~A: not enough arguments: (~A~{~^ ~S~})";
  else if (all < MAX_ARITY && n > all)
    ctrl = "~A: too many arguments: (~A~{~^ ~S~})";
  if (!ctrl) return nullptr;
  return zv_error(sc, sc->wrong_number_of_args_symbol,
                  set_elist_4(sc, wrap_string(sc, ctrl, zv_int(strlen(ctrl))), f, f, args));
}

namespace {
/* What an entry's body works on, kept in the entry's caller frame. */
struct call_data_t {
  zv_pointer func, args;
};
} // namespace

/* A C function called directly, with no frame: its counts checked first.
 * With no jump point active it gets one, so that an error raised inside
 * ends the call instead of returning into code that assumed it would not. */
static void c_function_body(zv_scheme *sc, void *data) {
  call_data_t *d = (call_data_t *)data;
  zv_pointer err = check_c_function_args(sc, d->func, d->args);
  sc->value = err ? err : call_c_from_c(sc, d->func, d->args, RUN_USED);
}

/* The function runs over a frame of its own, so that several values it
 * gives (values itself) come back as they come back from a closure: outside
 * any evaluation to the host, as the other entries give them, and inside
 * one handed on through the one exit, instead of going to whatever frame
 * the C code that called the entry left on top. */
static zv_pointer call_c_function(zv_scheme *sc, zv_pointer f, zv_pointer args) {
  call_data_t d = {f, args};
  if (sc->longjmp_ok) {
    zv_pointer err = check_c_function_args(sc, f, args);
    return err ? err : call_c_from_c(sc, f, args, RUN_HANDED_ON);
  }
  sc->temp4 = f;
  sc->temp2 = args;
  const int64_t depth = stack_depth(sc);
  run_with_jump_point(sc, ZV_CALL_SET_JUMP, c_function_body, &d);
  return host_result(sc, depth);
}

/* ---- zv_eval ---- */

static void eval_body(zv_scheme *sc, void *data) {
  call_data_t *d = (call_data_t *)data; /* func: the code, args: the let */
  check_stack_size(sc);
  sc->cur_op = OP_EVAL_DONE;
  push_stack_direct(sc, OP_EVAL_DONE);
  sc->code = d->func;
  sc->curlet = (is_let(d->args) && d->args != sc->rootlet) ? d->args : sc->nil;
  count_deferred_bindings(sc->curlet);
  eval(sc, OP_EVAL);
}

extern "C" zv_pointer zv_eval(zv_scheme *sc, zv_pointer code, zv_pointer e) {
  GL_update();
  if (sc->safety > 0) {
    if (!zv_is_valid(sc, code)) zv_warn(sc, 256, "bad code argument to %s: %p\n", "zv_eval", (void *)code);
    if (!zv_is_valid(sc, e)) zv_warn(sc, 256, "bad environment argument to %s: %p\n", "zv_eval", (void *)e);
  }
  call_data_t d = {code, e};
  const bool outermost = !sc->longjmp_ok;
  const int64_t depth = stack_depth(sc);
  run_with_jump_point(sc, EVAL_SET_JUMP, eval_body, &d);
  /* Values that reached this entry's own frame turned it into a splice step
   * for an outer evaluator: with none beneath, they go to the host; inside
   * an evaluation, they leave through the one exit */
  if (outermost || spliced_values_at(sc, depth)) return entry_result(sc, depth, outermost);
  if (is_multiple_value(sc->value)) sc->value = splice_in_values(sc, sc->value);
  return sc->value;
}

zv_pointer entry_result(zv_scheme *sc, int64_t depth, bool outermost) {
  if (outermost) return host_result(sc, depth);
  if (spliced_values_at(sc, depth)) return leave_c_run(sc, depth, RUN_HANDED_ON);
  return sc->value;
}

/* A nested run of the loop from first_op, the registers set for it, inside
 * a step: code, args, value, curlet and the current operation come back
 * afterwards. The step has no frame to splice several values into: they
 * come back as a marked values list (leave_c_run).
 * The run has a light jump point of its own (eval_loop_from_c): an error
 * caught inside it goes on there; other errors leave through the entry's
 * point, which discards these frames with the rest of the stack. */
static zv_pointer run_nested(zv_scheme *sc, opcode_t first_op, zv_pointer code, zv_pointer args) {
  opcode_t op = sc->cur_op;
  check_stack_size(sc);
  push_stack(sc, OP_GC_PROTECT, sc->args, sc->code);
  push_stack(sc, OP_GC_PROTECT, sc->nil, sc->value);
  const int64_t depth = stack_depth(sc);
  push_stack_direct(sc, OP_EVAL_DONE);
  sc->code = code;
  if (args) sc->args = args;
  zv_pointer result = eval_loop_from_c(sc, depth, first_op);
  zv_pointer *e = sc->stack_end - FRAME_WORDS;
  sc->value = e[0];
  e -= FRAME_WORDS;
  sc->stack_end = e;
  sc->code = e[0];
  sc->curlet = e[1];
  sc->args = e[2];
  sc->cur_op = op;
  return result;
}

zv_pointer eval_form_nested(zv_scheme *sc, zv_pointer expr) { return run_nested(sc, OP_EVAL, expr, nullptr); }

zv_pointer apply_nested(zv_scheme *sc, zv_pointer f, zv_pointer args) {
  if (has_flag(f, T_COPY_ARGS)) {
    sc->temp9 = args;
    args = copy_proper_list(sc, args);
    sc->temp9 = sc->nil;
  }
  return run_nested(sc, OP_APPLY, f, args);
}

/* ---- zv_call and zv_apply_function ---- */

static void apply_body(zv_scheme *sc, void *data) {
  call_data_t *d = (call_data_t *)data;
  if (sc->safety > 0) check_list_validity(sc, "zv_call", d->args);
  check_stack_size(sc);
  sc->cur_op = OP_EVAL_DONE;
  push_stack_direct(sc, OP_EVAL_DONE);
  sc->code = d->func;
  set_call_args(sc, d->func, d->args);
  eval(sc, OP_APPLY);
}


/* Applies func to args in a run of the evaluator under a jump point of its
 * own. With spliced, *spliced is the values list of the splice step dropped
 * here, or null. */
static zv_pointer apply_with_jump_point(zv_scheme *sc, zv_pointer func, zv_pointer args,
                                        zv_pointer *spliced = nullptr) {
  sc->temp4 = func;
  sc->temp2 = args;
  call_data_t d = {func, args};
  const bool outermost = !sc->longjmp_ok;
  const int64_t depth = stack_depth(sc);
  int j = run_with_jump_point(sc, ZV_CALL_SET_JUMP, apply_body, &d);
  /* as in zv_eval: a splice step that no evaluator beneath would pop; inside
   * an evaluation, several values leave through the one exit */
  if (outermost && j == NO_JUMP && stack_depth(sc) > depth) {
    if (spliced) *spliced = spliced_values_at(sc, depth);
    sc->stack_end = sc->stack_start + depth;
  } else if (!outermost && spliced_values_at(sc, depth))
    leave_c_run(sc, depth, RUN_HANDED_ON);
  if (j == CATCH_JUMP && stack_depth(sc) == 0) push_stack_op(sc, OP_ERROR_QUIT);
  return sc->value;
}

/* With no evaluator beneath, several values that reached the entry come
 * back as a fresh list that the record keeps, as zv_eval gives them, which
 * the host tells from a list with zv_is_multiple_value; inside an
 * evaluation they go to the caller's frame as before (the splice step the
 * entry's frame became). */
static zv_pointer apply_at_entry(zv_scheme *sc, zv_pointer func, zv_pointer args) {
  const bool outermost = !sc->longjmp_ok;
  zv_pointer spliced = nullptr;
  apply_with_jump_point(sc, func, args, &spliced);
  return outermost ? to_host(sc, spliced) : sc->value;
}

extern "C" zv_pointer zv_call(zv_scheme *sc, zv_pointer func, zv_pointer args) {
  GL_update();
  if (sc->cur_code && is_pair(sc->cur_code) && sc->history_pairs)
    set_current_code(sc, history_cons(sc, func, args));
  if (is_plain_c_function(func)) return call_c_function(sc, func, args);
  return apply_at_entry(sc, func, args);
}

extern "C" zv_pointer zv_call_with_location(zv_scheme *sc, zv_pointer func, zv_pointer args, const char *caller,
                                            const char *file, zv_int line) {
  if (!caller) return zv_call(sc, func, args);
  sc->zv_call_name = caller;
  sc->zv_call_file = file;
  sc->zv_call_line = line;
  zv_pointer result = zv_call(sc, func, args);
  sc->zv_call_name = nullptr;
  sc->zv_call_file = nullptr;
  sc->zv_call_line = -1;
  return result;
}

static inline void run_loop(zv_scheme *sc, opcode_t first_op, bool counted) {
  if (counted)
    eval(sc, first_op);
  else
    eval_loop(sc, first_op);
}

/* eval_from_c, or with counted false the same for a nested run of the
 * evaluator's own (eval_loop, not counted in eval_runs), leaving through
 * leave_c_run with use. */
static zv_pointer run_from_c(zv_scheme *sc, int64_t base, opcode_t first_op, bool counted, c_run_use use) {
  if (!sc->longjmp_ok) {
    run_loop(sc, first_op, counted);
    return leave_c_run(sc, base, use);
  }
  const jump_state_t saved = save_jump_state(sc);
  const zv_pointer base_code = sc->stack_start[base], base_let = sc->stack_start[base + 1];
  /* the evaluator's own nested runs start where no C function waits */
  const int64_t kept = counted ? keep_lent_lists(sc) : -1;
  sigjmp_buf jb;
  int j = sigsetjmp(jb, 0);
  sc->goto_start = &jb;
  sc->jump_depth = base;
  if (j == NO_JUMP)
    run_loop(sc, first_op, counted);
  else {
    sc->eval_runs = saved.eval_runs;
    if (kept >= 0) landed_at_kept(sc, kept);
    /* the frame is on the stack, or was popped just now for the loop to
     * end this run with a value (a handler's constant result, say) */
    const zv_pointer *frame = sc->stack_start + base;
    const bool in_run =
      (stack_depth(sc) > base && frame[0] == base_code && frame[1] == base_let &&
       word_to_op(frame[3]) == OP_EVAL_DONE) ||
      (stack_depth(sc) == base && sc->cur_op == OP_EVAL_DONE && sc->code == base_code && sc->curlet == base_let);
    if (j == ERROR_JUMP || !in_run) {
      restore_jump_state(sc, saved);
      pass_jump_outward(sc, j, saved.goto_start);
    }
    run_loop(sc, sc->cur_op, counted);
  }
  restore_jump_state(sc, saved);
  if (kept >= 0) give_back_lent_lists(sc, kept);
  return leave_c_run(sc, base, use);
}

zv_pointer eval_from_c(zv_scheme *sc, int64_t base, opcode_t first_op) {
  return run_from_c(sc, base, first_op, true, RUN_USED);
}
zv_pointer eval_loop_from_c(zv_scheme *sc, int64_t base, opcode_t first_op) {
  return run_from_c(sc, base, first_op, false, RUN_USED);
}
zv_pointer eval_code_from_c(zv_scheme *sc, zv_pointer code, opcode_t first_op, c_run_use use) {
  check_stack_size(sc);
  const int64_t base = stack_depth(sc);
  push_stack_direct(sc, OP_EVAL_DONE);
  sc->code = code;
  return run_from_c(sc, base, first_op, false, use);
}

/* Inside an entry the function runs under eval_from_c's jump point, and
 * leaves with use. With no entry at all, it takes a full one of its own: an
 * error must not leave the evaluator halfway through a step with nowhere to
 * go. */
static zv_pointer apply_function_1(zv_scheme *sc, zv_pointer fnc, zv_pointer args, c_run_use use) {
  if (!sc->longjmp_ok) return apply_at_entry(sc, fnc, args);
  check_stack_size(sc);
  const int64_t base = stack_depth(sc);
  sc->cur_op = OP_EVAL_DONE;
  push_stack_direct(sc, OP_EVAL_DONE);
  sc->code = fnc;
  set_call_args(sc, fnc, args);
  return run_from_c(sc, base, OP_APPLY, true, use);
}

extern "C" zv_pointer zv_apply_function(zv_scheme *sc, zv_pointer fnc, zv_pointer args) {
  GL_update();
  if (is_plain_c_function(fnc)) return call_c_function(sc, fnc, args);
  return apply_function_1(sc, fnc, args, RUN_HANDED_ON);
}

zv_pointer call_c_from_c(zv_scheme *sc, zv_pointer f, zv_pointer args, c_run_use use) {
  return call_c_over_frame(sc, f, args, use);
}

zv_pointer apply_from_c(zv_scheme *sc, zv_pointer f, zv_pointer args, c_run_use use) {
  GL_update();
  if (is_plain_c_function(f) && is_safe_procedure(f)) {
    zv_pointer err = check_c_function_args(sc, f, args);
    return err ? err : call_c_from_c(sc, f, args, use);
  }
  if (sc->longjmp_ok) return apply_function_1(sc, f, args, use);
  /* no evaluation under way: nothing to hand the values on to */
  zv_pointer spliced = nullptr;
  apply_with_jump_point(sc, f, args, &spliced);
  return spliced ? marked_result(sc, spliced) : sc->value;
}

/* A C function* gets its keyword and default arguments filled, and is
 * called directly: under the entry's own jump point when none is held, as
 * a bad keyword or a C function's error must not return into the call. */
static zv_pointer call_c_function_star(zv_scheme *sc, zv_pointer fnc, zv_pointer args) {
  sc->w = sc->args;
  sc->z = sc->code;
  sc->args = args;
  sc->code = fnc;
  zv_pointer result = c_function_call(fnc)(sc, set_c_function_star_args(sc));
  sc->value = result;
  sc->args = sc->w;
  sc->code = sc->z;
  return result;
}

extern "C" zv_pointer zv_apply_function_star(zv_scheme *sc, zv_pointer fnc, zv_pointer args) {
  GL_update();
  if (is_c_function_star(fnc)) return guard_entry(sc, [=] { return call_c_function_star(sc, fnc, args); });
  return apply_function_1(sc, fnc, args, RUN_HANDED_ON);
}

/* ---- zv_eval_c_string ---- */

namespace {
struct eval_string_data_t {
  const char *str;
  zv_pointer e;
};
} // namespace

static void eval_string_body(zv_scheme *sc, void *data) {
  eval_string_data_t *d = (eval_string_data_t *)data;
  /* the caller's registers stay visible to the collector meanwhile */
  check_stack_size(sc);
  const int64_t depth = stack_depth(sc);
  sc->cur_op = OP_GC_PROTECT;
  push_stack_direct(sc, OP_GC_PROTECT);
  zv_pointer port = open_input_string(sc, d->str ? d->str : "", d->str ? zv_int(strlen(d->str)) : 0);
  bool failed = false;
  zv_pointer form = read_port_reporting_errors(sc, port, &failed);
  zv_close_input_port(sc, port);
  if (failed) {
    /* the value is the error's type: nothing is evaluated, and the frames
     * the read left go, with the caller's registers back from this frame */
    abandon_evaluation(sc, depth);
    sc->value = form;
    return;
  }
  sc->value = zv_eval(sc, form, d->e);
  /* the caller's registers back from this frame, which the read did not keep */
  if (stack_depth(sc) == depth + FRAME_WORDS && stack_top_op(sc) == OP_GC_PROTECT) pop_own_frame_with_registers(sc);
}

extern "C" zv_pointer zv_eval_c_string_with_environment(zv_scheme *sc, const char *str, zv_pointer e) {
  GL_update();
  eval_string_data_t d = {str, e};
  if (sc->longjmp_ok)
    eval_string_body(sc, &d);
  else {
    const int64_t depth = stack_depth(sc);
    run_with_jump_point(sc, EVAL_SET_JUMP, eval_string_body, &d);
    /* no evaluator beneath: several values, which the evaluation inside
     * this entry's point gave through the one exit, come back as zv_eval
     * gives them */
    host_result(sc, depth);
  }
  return sc->value;
}

extern "C" zv_pointer zv_eval_c_string(zv_scheme *sc, const char *str) {
  return zv_eval_c_string_with_environment(sc, str, sc->nil);
}

/* ---- the begin hook and quitting ---- */

extern "C" void (*zv_begin_hook(zv_scheme *sc))(zv_scheme *sc, bool *stop) { return sc->begin_hook; }

extern "C" void zv_set_begin_hook(zv_scheme *sc, void (*hook)(zv_scheme *sc, bool *stop)) {
  sc->begin_hook = hook;
  sc->begin_op = hook ? OP_BEGIN_HOOK : OP_BEGIN_NO_HOOK;
  /* closure calls and native loops see it at their next step (lets.h, eval.h) */
  set_operand_values(sc, sc->operand_values);
  if (hook) sc->loop_ticks = 1;
}

extern "C" void zv_quit(zv_scheme *sc) {
  sc->longjmp_ok = false;
  pop_input_port(sc);
  stack_reset(sc);
  push_stack_op_let(sc, OP_EVAL_DONE);
}


/* ---- exit, emergency-exit, abort ---- */

zv_pointer g_emergency_exit(zv_scheme *sc, zv_pointer args) {
  int status = 0;
  if (is_pair(args)) {
    zv_pointer x = car(args);
    if (x == sc->F)
      status = 1;
    else if (is_integer(x))
      status = int(uint32_t(uint64_t(integer(x)) & 0xffffffffu));
  }
  _exit(status);
}

/* exit ends the process with _exit, which writes no stdio buffer: write out
 * what the output ports still hold first, so nothing already written is lost.
 * emergency-exit alone ends without flushing. */
static void flush_output_before_exit(zv_scheme *sc) {
  if (sc->output_ports)
    for (zv_int i = 0; i < sc->output_ports->loc; i++) {
      zv_pointer port = sc->output_ports->list[i];
      if (port) zv_flush_output_port(sc, port);
    }
  if (sc->standard_output) zv_flush_output_port(sc, sc->standard_output);
  if (sc->standard_error) zv_flush_output_port(sc, sc->standard_error);
  if (sc->output_port) zv_flush_output_port(sc, sc->output_port);
  fflush(stdout);
  fflush(stderr);
}

zv_pointer g_exit(zv_scheme *sc, zv_pointer args) {
  zv_quit(sc);
  if (sc->gc_stats & 1)
    zv_warn(sc, 256, "gc calls %lld total time: %f\n", (long long)sc->gc_calls, double(sc->gc_total_time) / 1000000.0);
  flush_output_before_exit(sc);
  return g_emergency_exit(sc, args);
}

zv_pointer g_abort(zv_scheme *, zv_pointer) { abort(); }

/* ---- type-of ---- */

void init_type_to_typers(zv_scheme *sc) {
  static const struct {
    cell_type_t t;
    const char *name;
  } rows[] = {
      {T_PAIR, "pair?"},           {T_NIL, "null?"},
      {T_UNDEFINED, "undefined?"}, {T_UNSPECIFIED, "unspecified?"},
      {T_EOF, "eof-object?"},      {T_BOOLEAN, "boolean?"},
      {T_CHARACTER, "char?"},      {T_SYNTAX, "syntax?"},
      {T_SYMBOL, "symbol?"},       {T_INTEGER, "integer?"},
      {T_BIG_INTEGER, "integer?"}, {T_RATIO, "rational?"},
      {T_BIG_RATIO, "rational?"},  {T_REAL, "float?"},
      {T_BIG_REAL, "float?"},      {T_COMPLEX, "complex?"},
      {T_BIG_COMPLEX, "complex?"}, {T_STRING, "string?"},
      {T_C_OBJECT, "c-object?"},   {T_VECTOR, "vector?"},
      {T_INT_VECTOR, "int-vector?"}, {T_FLOAT_VECTOR, "float-vector?"},
      {T_BYTE_VECTOR, "byte-vector?"}, {T_HASH_TABLE, "hash-table?"},
      {T_LET, "let?"},             {T_ITERATOR, "iterator?"},
      {T_C_POINTER, "c-pointer?"}, {T_OUTPUT_PORT, "output-port?"},
      {T_INPUT_PORT, "input-port?"}, {T_RANDOM_STATE, "random-state?"},
      {T_CONTINUATION, "continuation?"}, {T_GOTO, "goto?"},
      {T_CLOSURE, "procedure?"},   {T_CLOSURE_STAR, "procedure?"},
      {T_C_FUNCTION_STAR, "procedure?"}, {T_C_FUNCTION, "procedure?"},
      {T_C_RST_NO_REQ_FUNCTION, "procedure?"}, {T_MACRO, "macro?"},
      {T_MACRO_STAR, "macro?"},    {T_BACRO, "macro?"},
      {T_BACRO_STAR, "macro?"},    {T_C_MACRO, "macro?"},
  };
  for (zv_pointer &p : sc->type_to_typers) p = sc->F;
  for (const auto &r : rows) sc->type_to_typers[r.t] = make_symbol(sc, r.name);
}

extern "C" zv_pointer zv_type_of(zv_scheme *sc, zv_pointer obj) {
  zv_pointer t = sc->type_to_typers[type(obj)];
  return t ? t : sc->F;
}

zv_pointer g_type_of(zv_scheme *sc, zv_pointer args) { return zv_type_of(sc, car(args)); }
