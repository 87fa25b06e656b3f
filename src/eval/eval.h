/* The evaluator loop's interface: eval, the continuation points a step may
 * name (goto_t), and the table through which a special form's first
 * evaluation reaches its checker. */
#ifndef ZV_EVAL_EVAL_H
#define ZV_EVAL_EVAL_H

#include "core/c_function_record.h"
#include "core/lets.h"
#include "core/opcodes.h"
#include "core/scheme.h"
#include "core/stacks.h"

/* Where a helper tells the loop to continue. Helpers that return bool say
 * instead "true: one point, false: another", as their callers document. */
enum goto_t : int {
  goto_start,               /* the loop head: pop the next frame */
  goto_begin,               /* BEGIN: code is a body */
  fall_through,             /* the calling case goes on after the call */
  goto_do_end_clauses,      /* DO_END_CLAUSES */
  goto_safe_do_end_clauses, /* the end-clause step of the safe do loops */
  goto_eval,                /* EVAL: dispatch on code's stored operation */
  goto_apply_lambda,        /* APPLY_LAMBDA: bind code's parameters in curlet */
  goto_do_end,              /* DO_END */
  goto_top_no_pop,          /* TOP_NO_POP: cur_op is set */
  goto_apply,               /* APPLY: code applied to args */
  goto_eval_args,           /* EVAL_ARGS */
  goto_eval_args_top,       /* EVAL_ARGS_TOP: value is the function, code the call */
  goto_do_unchecked,        /* DO_UNCHECKED */
  goto_pop_read_list,       /* POP_READ_LIST */
  goto_read_tok,            /* READ_TOK */
  goto_feed_to              /* FEED_TO */
};
static_assert(goto_feed_to == 15, "sixteen continuation points");

/* Runs the loop from first_op. The caller first pushes an OP_EVAL_DONE frame
 * (a direct push keeps its code, curlet and args) and loads the registers
 * first_op reads: OP_EVAL code and curlet; OP_APPLY code (the function) and
 * args; OP_APPLY_LAMBDA code, args and the new curlet. The loop returns when
 * it pops that frame (or OP_FLUSH_VALUES, OP_ERROR_HOOK_QUIT, OP_ERROR_QUIT),
 * or when the begin hook stops it. Returns #f; the result is in sc->value. */
zv_pointer eval_loop(zv_scheme *sc, opcode_t first_op);

/* eval_loop counted in eval_runs. An entry's run is the first; a run that C
 * code starts inside it (a method, a hook, a hash-table or setter procedure)
 * may have beneath it a C function that still reads the argument list it
 * was lent, and the gc built-in then leaves those lists alone. A jump point
 * puts the count back as it was when the point was set. The nested runs the
 * evaluator starts for its own steps, where no C function waits, call
 * eval_loop. */
inline zv_pointer eval(zv_scheme *sc, opcode_t first_op) {
  sc->eval_runs++;
  zv_pointer r = eval_loop(sc, first_op);
  sc->eval_runs--;
  return r;
}

/* eval for a run that C code starts inside an entry, whose OP_EVAL_DONE
 * frame the caller pushed at stack depth base: the run gets a light jump
 * point of its own (no signal mask saved), so that an error a catch inside
 * the run takes, or a continuation captured in the run and called from a
 * run nested in it, resumes the loop here, under the C code that started
 * the run; through the entry's point, the run's end would end the entry's
 * evaluation. A jump stays in this run only while the stack still holds
 * the run's frame (a continuation's stack may be as deep without holding
 * it); anything else goes on to the next point out. Outside any entry, a
 * plain eval. */
zv_pointer eval_from_c(zv_scheme *sc, int64_t base, opcode_t first_op);
/* The same for a nested run that the evaluator starts for its own steps
 * (eval_loop, not counted in eval_runs). */
zv_pointer eval_loop_from_c(zv_scheme *sc, int64_t base, opcode_t first_op);
/* eval_loop_from_c of code from first_op, over an OP_EVAL_DONE frame pushed
 * here that gives the registers back when the run ends; several values come
 * back as use says (see c_run_use in core/lets.h). */
zv_pointer eval_code_from_c(zv_scheme *sc, zv_pointer code, opcode_t first_op, c_run_use use);

/* A run of the evaluator that C code starts inside an evaluation gives the
 * shared argument lists back as it found them (entry.cpp): a C function
 * beneath it may still read the list it was lent. keep_lent_lists keeps
 * their cars and gives the place to give_back_lent_lists when the run
 * returns; a jump that lands in the run calls landed_at_kept. */
int64_t keep_lent_lists(zv_scheme *sc);
void give_back_lent_lists(zv_scheme *sc, int64_t top);
void landed_at_kept(zv_scheme *sc, int64_t top);

/* The end of a run that C code started over the OP_EVAL_DONE frame it
 * pushed at stack depth base, with a frame (several values, a mark) still
 * there: they come back as use says. */
zv_pointer leave_c_run(zv_scheme *sc, int64_t base, c_run_use use);
/* call_c_from_c (core/lets.h), inline for the optimizer's host calls: f
 * runs over a frame of its own, which goes at once when nothing reached it.
 * The caller's code and let come back from that frame (a host's function
 * may run Scheme code through an entry that leaves other registers), and
 * its args too when the frame is as it was pushed. */
inline zv_pointer call_c_over_frame(zv_scheme *sc, zv_pointer f, zv_pointer args, c_run_use use) {
  check_stack_size(sc);
  const int64_t base = stack_depth(sc);
  push_stack_direct(sc, OP_EVAL_DONE);
  sc->value = c_function_call(f)(sc, args);
  const zv_pointer *e = sc->stack_start + base;
  sc->code = e[0];
  sc->curlet = e[1];
  if (stack_depth(sc) == base + FRAME_WORDS && e[3] == op_to_word(OP_EVAL_DONE)) [[likely]] {
    sc->args = e[2];
    sc->stack_end -= FRAME_WORDS;
    return sc->value;
  }
  return leave_c_run(sc, base, use);
}

/* The value of expr in the current let, by a nested run of the loop that
 * keeps code, args, curlet, value and the current operation. Several values
 * come back as a marked values list (see splice_operand_values in
 * values.h). */
zv_pointer eval_form_nested(zv_scheme *sc, zv_pointer expr);
/* f applied to args as the general path applies it (counts checked, a
 * closure's body run), by a nested run of the loop like eval_form_nested's,
 * several values coming back the same way. */
zv_pointer apply_nested(zv_scheme *sc, zv_pointer f, zv_pointer args);

/* ---- the begin hook ----
 * A host's begin hook runs before each body step (the general path's BEGIN
 * frames), and once per pass of every loop: a closure call whose body is
 * one form (a body step of its own), a do loop's pass whose body has at
 * most one form, and the native loops that stand for these. A stop leaves
 * through the outermost entry, which returns begin-hook-interrupt, with the
 * owlet recording the step. */

/* Runs the begin hook, when one is set, for a step about to evaluate code
 * (a body or the rest of one, its next form first) in the current let,
 * data being the value of the form finished before it (#<unspecified> for
 * a closure's call, #f, the end test's value, for a do loop's pass). A stop
 * does not return. Registers come back as they were; any cell held in a C
 * local across the call must be reachable otherwise, as across a call of
 * Scheme code. With no jump point held (an evaluation that no entry
 * started, such as *error-hook*'s after a host's own zv_error) nothing
 * could leave the C code that runs the step: the hook is not called. */
[[gnu::cold, gnu::noinline]] void run_begin_hook(zv_scheme *sc, zv_pointer code, zv_pointer data);

/* The step of a closure call whose body is about to run in its new let. */
inline void begin_hook_at_call(zv_scheme *sc, zv_pointer body) {
  if (sc->begin_hook && !is_pair(cdr(body))) [[unlikely]] run_begin_hook(sc, body, sc->unspecified);
}

/* A native loop counts its passes down in loop_ticks, one tick per pass:
 * every LOOP_UPDATE_PASSES passes the host hears of progress (GL_update).
 * Setting a begin hook makes the count 1, and while one is set every tick
 * runs out: loop_tick is then true, and the loop runs the hook of its pass,
 * or leaves the pass to the general path, which runs it. So a loop pays
 * one decrement per pass, and sees a hook set at any moment by the next
 * pass. */
constexpr uint32_t LOOP_UPDATE_PASSES = 64;
/* The count ran out: GL_update, or the hook is set (true). */
[[gnu::cold, gnu::noinline]] bool loop_ticks_out(zv_scheme *sc);
/* The count alone, for a loop that looks around on its own when it runs
 * out (and then asks loop_ticks_out). */
[[gnu::always_inline]] inline bool loop_ticks_spent(zv_scheme *sc) { return --sc->loop_ticks == 0; }
[[gnu::always_inline]] inline bool loop_tick(zv_scheme *sc) {
  if (!loop_ticks_spent(sc)) [[likely]]
    return false;
  return loop_ticks_out(sc);
}

/* ---- special forms ---- */

/* The operations stored in syntax cells, in the order of the built-in table.
 * OP_BEGIN has its own case in the loop; the others reach a checker through
 * the table below. */
#define ZV_CHECKED_SYNTAX_OPS(X)                                               \
  X(OP_QUOTE) X(OP_IF) X(OP_WHEN) X(OP_UNLESS) X(OP_SET) X(OP_COND) X(OP_AND)   \
  X(OP_OR) X(OP_CASE) X(OP_MACROEXPAND) X(OP_LET_TEMPORARILY) X(OP_DEFINE)     \
  X(OP_DEFINE_STAR) X(OP_DEFINE_CONSTANT) X(OP_DEFINE_MACRO)                   \
  X(OP_DEFINE_MACRO_STAR) X(OP_DEFINE_EXPANSION) X(OP_DEFINE_EXPANSION_STAR)   \
  X(OP_DEFINE_BACRO) X(OP_DEFINE_BACRO_STAR) X(OP_LET) X(OP_LET_STAR)          \
  X(OP_LETREC) X(OP_LETREC_STAR) X(OP_DO) X(OP_LAMBDA) X(OP_LAMBDA_STAR)       \
  X(OP_MACRO) X(OP_MACRO_STAR) X(OP_BACRO) X(OP_BACRO_STAR) X(OP_WITH_LET)     \
  X(OP_WITH_BAFFLE)

/* The first-run step of a special form: entered with code = the form (its
 * operation already stored), it checks the form, stores the form's
 * specialised operation and starts the evaluation, leaving the registers and
 * frames that the continuation it returns expects. */
typedef goto_t (*syntax_checker_t)(zv_scheme *sc);

/* Installs the checker of a syntax operation (one of ZV_CHECKED_SYNTAX_OPS);
 * null removes it. Process start-up only: the table is shared by every
 * interpreter. Until a checker is installed, evaluating such a form raises
 * syntax-error naming the form. */
void set_syntax_checker(opcode_t op, syntax_checker_t checker);
syntax_checker_t syntax_checker(opcode_t op);

#endif
