/* The tail-call loops: a body marked by the recognizer runs its self calls
 * by storing the new argument values into the parameter slots of the
 * call's let and starting over, with no frame, let or argument list per
 * iteration. Each body shape is read once per call into a plan (tests in
 * order, each with its exit, then the self call); shapes of one test and
 * numeric parameters run on compiled cells. */
#include "optimizer/tail_calls/tail_calls.h"

#include "core/heap.h"
#include "core/lets.h"
#include "core/protect.h"
#include "core/stacks.h"
#include "data/lists.h"
#include "data/numbers.h"
#include "eval/eval.h"
#include "eval/eval_internal.h"
#include "eval/values.h"
#include "optimizer/cells/cells.h"
#include "optimizer/families.h"
#include "io/ports.h"
#include "optimizer/fx/fx_evaluators.h"
#include "zv.h"

namespace {

/* How a test's exit produces the result. */
enum tc_exit_t : uint8_t {
  EXIT_TEST_VALUE, /* the test's own value (an and operand's #f, an or operand's value) */
  EXIT_TRUE,       /* #t: (if a #t ...) */
  EXIT_UNSPECIFIED,
  EXIT_HOLDER /* the result expression in z, through its fx function or the evaluator */
};

struct tc_test {
  zv_pointer holder; /* the test's holder */
  zv_pointer z;      /* EXIT_HOLDER: the holder of the result */
  bool exit_on;      /* leave when the test's truth equals this */
  tc_exit_t how;
  bool negated;      /* holder is X's of a test (not X): the test's truth is X's falsity */
};

struct tc_plan {
  tc_test t[4];
  int n;
  zv_pointer effects;         /* the when body: holders up to the pair whose car is the call */
  zv_pointer select;          /* a test that picks call (true) or call2 (false), or null */
  zv_pointer call, call2;     /* the self calls */
  zv_pointer binding;         /* (v i) of a let whose body holds the tests, or null */
};

inline void add_test(tc_plan &p, zv_pointer holder, bool exit_on, tc_exit_t how, zv_pointer z = nullptr) {
  p.t[p.n++] = {holder, z, exit_on, how, false};
}

inline bool fx_is(zv_pointer holder, zv_function f) { return has_flag(holder, T_HAS_FX) && fx_proc(holder) == f; }

/* Two and operands that are both (not X), each run by fx_not_a: each test
 * calls X's holder as fx_not_a would, and X's value #f passes as (not X)'s
 * #t would; an X that is not #f ends the loop with #f, (not X)'s value. */
[[gnu::always_inline]] inline void inline_nots(tc_plan &p) {
  tc_test &a = p.t[p.n - 2], &b = p.t[p.n - 1];
  if (!fx_is(a.holder, fx_not_a) || !fx_is(b.holder, fx_not_a)) return;
  zv_pointer xa = cdr(car(a.holder)), xb = cdr(car(b.holder));
  a.holder = xa;
  b.holder = xb;
  a.negated = b.negated = true;
}

/* Reads the parts of the body F that the code op names (the recognizer
 * has checked the shape). */
[[gnu::always_inline]] inline void make_plan(zv_pointer F, opcode_t op, tc_plan &p) {
  p.n = 0;
  p.effects = p.select = p.call2 = p.binding = nullptr;
  switch (op) {
  case OP_TC_AND_A_OR_A_LA:
  case OP_TC_AND_A_OR_A_LAA:
  case OP_TC_AND_A_OR_A_L3A:
  case OP_TC_OR_A_AND_A_LA:
  case OP_TC_OR_A_AND_A_LAA:
  case OP_TC_OR_A_AND_A_L3A:
  case OP_TC_AND_A_OR_A_A_LA:
  case OP_TC_OR_A_AND_A_A_LA: {
    bool outer_and = (op == OP_TC_AND_A_OR_A_LA || op == OP_TC_AND_A_OR_A_LAA || op == OP_TC_AND_A_OR_A_L3A ||
                      op == OP_TC_AND_A_OR_A_A_LA);
    zv_pointer X = caddr(F);
    add_test(p, cdr(F), !outer_and, EXIT_TEST_VALUE);
    zv_pointer q = cdr(X);
    for (; is_pair(cdr(q)); q = cdr(q)) add_test(p, q, outer_and, EXIT_TEST_VALUE);
    p.call = car(q);
    return;
  }
  case OP_TC_OR_A_A_AND_A_A_LA: {
    add_test(p, cdr(F), true, EXIT_TEST_VALUE);
    add_test(p, cddr(F), true, EXIT_TEST_VALUE);
    zv_pointer Y = cadddr(F);
    add_test(p, cdr(Y), false, EXIT_TEST_VALUE);
    add_test(p, cddr(Y), false, EXIT_TEST_VALUE);
    p.call = cadddr(Y);
    return;
  }
  case OP_TC_OR_A_AND_A_A_L3A: {
    bool is_if = is_pair(cdddr(F)); /* (if a #t Y) rather than (or a Y) */
    add_test(p, cdr(F), true, is_if ? EXIT_TRUE : EXIT_TEST_VALUE);
    zv_pointer Y = is_if ? cadddr(F) : caddr(F);
    add_test(p, cdr(Y), false, EXIT_TEST_VALUE);
    add_test(p, cddr(Y), false, EXIT_TEST_VALUE);
    p.call = cadddr(Y);
    inline_nots(p);
    return;
  }
  case OP_TC_WHEN_LA:
  case OP_TC_WHEN_LAA:
  case OP_TC_WHEN_L3A: {
    add_test(p, cdr(F), false, EXIT_UNSPECIFIED);
    zv_pointer q = cddr(F);
    p.effects = q;
    for (; is_pair(cdr(q)); q = cdr(q)) {
    }
    p.call = car(q);
    return;
  }
  case OP_TC_IF_A_Z_LA:
  case OP_TC_IF_A_Z_LAA:
  case OP_TC_IF_A_Z_L3A:
    add_test(p, cdr(F), true, EXIT_HOLDER, cddr(F));
    p.call = cadddr(F);
    return;
  case OP_TC_IF_A_LA_Z:
  case OP_TC_IF_A_LAA_Z:
  case OP_TC_IF_A_L3A_Z:
    add_test(p, cdr(F), false, EXIT_HOLDER, cdddr(F));
    p.call = caddr(F);
    return;
  case OP_TC_IF_A_Z_IF_A_Z_LA:
  case OP_TC_IF_A_Z_IF_A_Z_LAA:
  case OP_TC_IF_A_Z_IF_A_LA_Z:
  case OP_TC_IF_A_Z_IF_A_LAA_Z:
  case OP_TC_IF_A_Z_IF_A_L3A_L3A:
  case OP_TC_AND_A_IF_A_Z_LA:
  case OP_TC_AND_A_IF_A_LA_Z: {
    bool is_and = (op == OP_TC_AND_A_IF_A_Z_LA || op == OP_TC_AND_A_IF_A_LA_Z);
    zv_pointer I = is_and ? caddr(F) : cadddr(F);
    if (is_and)
      add_test(p, cdr(F), false, EXIT_TEST_VALUE);
    else
      add_test(p, cdr(F), true, EXIT_HOLDER, cddr(F));
    if (op == OP_TC_IF_A_Z_IF_A_L3A_L3A) {
      p.select = cdr(I);
      p.call = caddr(I);
      p.call2 = cadddr(I);
    } else if (op == OP_TC_IF_A_Z_IF_A_Z_LA || op == OP_TC_IF_A_Z_IF_A_Z_LAA || op == OP_TC_AND_A_IF_A_Z_LA) {
      add_test(p, cdr(I), true, EXIT_HOLDER, cddr(I));
      p.call = cadddr(I);
    } else {
      add_test(p, cdr(I), false, EXIT_HOLDER, cdddr(I));
      p.call = caddr(I);
    }
    return;
  }
  case OP_TC_COND_A_Z_LA:
  case OP_TC_COND_A_Z_LAA: /* (cond (t z) (else (f ...))) */
    add_test(p, cadr(F), true, EXIT_HOLDER, cdr(cadr(F)));
    p.call = cadr(caddr(F));
    return;
  case OP_TC_COND_A_LA_Z:
  case OP_TC_COND_A_LAA_Z: /* (cond (t (f ...)) (else z)) */
    add_test(p, cadr(F), false, EXIT_HOLDER, cdr(caddr(F)));
    p.call = cadr(cadr(F));
    return;
  case OP_TC_COND_A_Z_A_Z_LA:
  case OP_TC_COND_A_Z_A_Z_LAA: /* (cond (t1 z1) (t2 z2) (else (f ...))) */
    add_test(p, cadr(F), true, EXIT_HOLDER, cdr(cadr(F)));
    add_test(p, caddr(F), true, EXIT_HOLDER, cdr(caddr(F)));
    p.call = cadr(cadddr(F));
    return;
  case OP_TC_COND_A_Z_A_LA_Z:
  case OP_TC_COND_A_Z_A_LAA_Z: /* (cond (t1 z1) (t2 (f ...)) (else z2)) */
    add_test(p, cadr(F), true, EXIT_HOLDER, cdr(cadr(F)));
    add_test(p, caddr(F), false, EXIT_HOLDER, cdr(cadddr(F)));
    p.call = cadr(caddr(F));
    return;
  case OP_TC_COND_A_Z_A_LAA_LAA: /* (cond (t1 z1) (t2 (f ...)) (else (f ...))) */
    add_test(p, cadr(F), true, EXIT_HOLDER, cdr(cadr(F)));
    p.select = caddr(F);
    p.call = cadr(caddr(F));
    p.call2 = cadr(cadddr(F));
    return;
  case OP_TC_LET_IF_A_Z_LA:
  case OP_TC_LET_IF_A_Z_LAA: { /* (let ((v i)) (if t z (f ...))) */
    zv_pointer m = caddr(F);
    p.binding = caadr(F);
    add_test(p, cdr(m), true, EXIT_HOLDER, cddr(m));
    p.call = cadddr(m);
    return;
  }
  case OP_TC_LET_WHEN_LAA:
  case OP_TC_LET_UNLESS_LAA: { /* (let ((v i)) (when t e ... (f a b))), unless, or a one-armed if */
    zv_pointer m = caddr(F);
    p.binding = caadr(F);
    add_test(p, cdr(m), op == OP_TC_LET_UNLESS_LAA, EXIT_UNSPECIFIED);
    zv_pointer q = cddr(m);
    p.effects = q;
    for (; is_pair(cdr(q)); q = cdr(q)) {
    }
    p.call = car(q);
    return;
  }
  default:
    p.call = nullptr; /* codes whose shapes are not recognised: never stored */
    return;
  }
}

/* The length of a proper argument list, or -1. */
inline zv_int length_of_args(zv_pointer args) {
  zv_int n = 0;
  for (; is_pair(args); args = cdr(args)) n++;
  return is_null(args) ? n : -1;
}

/* Each pass ends in the loops' tick (eval.h's loop_tick), which tells the
 * host about progress now and then, as the evaluator would at each of its
 * steps, and finds a begin hook set; while marked values lists wait it runs
 * out on every pass, and the loop looks for them among what the pass
 * computed (look_around). */
/* Iterations a loop runs on its fx path before it tries to compile. */
constexpr uint32_t TC_COMPILE_AFTER = 16;

/* The exit through the result holder z: true with the value in *out, or
 * false with the expression for the evaluator. */
inline bool exit_z(zv_scheme *sc, zv_pointer z, zv_pointer *out) {
  if (has_flag(z, T_HAS_FX) && fx_proc(z)) {
    *out = fx_call(sc, z);
    return true;
  }
  *out = car(z);
  return false;
}

inline bool exit_test(zv_scheme *sc, const tc_test &t, zv_pointer v, zv_pointer *out) {
  switch (t.how) {
  case EXIT_TEST_VALUE: *out = v; return true;
  case EXIT_TRUE: *out = sc->T; return true;
  case EXIT_UNSPECIFIED: *out = sc->unspecified; return true;
  default: return exit_z(sc, t.z, out);
  }
}

/* Stores the self call's argument values in the parameter slots; every
 * argument is computed from the values of this iteration first. */
inline void rebind(zv_scheme *sc, zv_pointer args, zv_pointer s1, zv_pointer s2, zv_pointer s3) {
  if (!s2) {
    slot_set_value(s1, fx_call(sc, args));
    return;
  }
  sc->rec_p1 = fx_call(sc, args);
  if (!s3) {
    slot_set_value(s2, fx_call(sc, cdr(args)));
    slot_set_value(s1, sc->rec_p1);
    return;
  }
  sc->rec_p2 = fx_call(sc, cdr(args));
  slot_set_value(s3, fx_call(sc, cddr(args)));
  slot_set_value(s2, sc->rec_p2);
  slot_set_value(s1, sc->rec_p1);
}

/* ---- several values from a holder a rebinding stripped ----
 * A rebinding while a loop runs (made by code that a test or an argument
 * calls) strips the body: its holders evaluate afresh, and may give several
 * values as a marked list (see operand_values_wait). The strip gives the
 * tests of a running loop's form evaluators of their own
 * (tc_holders_after_strip), which take several values as the general
 * path's test, and-clause, or-clause, not or case key does; the arguments
 * of a self call are looked at on the pass's look around, every pass while
 * such a list waits (loop_pass_mask): a self call of several values is
 * applied spliced, as the general path applies it. A let variable's value
 * is refused as the general path's let refuses it. */

/* The self call call has just stored its arguments in the parameter slots
 * of F, the let of the function's call: when one is several values, the
 * function (the value of call's head, seen from F) is applied to them
 * spliced, as the general path applies it (its parameters are as many as
 * the call's arguments, so the application raises its arity error), and
 * true with the value in *out, which ends the loop; false otherwise. */
[[gnu::cold, gnu::noinline]] bool self_call_on_values(zv_scheme *sc, zv_pointer F, zv_pointer call, zv_pointer *out) {
  bool found = false;
  for (zv_pointer s = let_slots(F); s; s = next_slot(s)) found = found || is_multiple_value(slot_value(s));
  if (!found) return false;
  zv_pointer args = sc->nil;
  for (zv_pointer s = let_slots(F); s; s = next_slot(s)) {
    sc->temp9 = args;
    args = cons(sc, slot_value(s), args);
  }
  sc->temp9 = sc->nil;
  args = proper_list_reverse_in_place(sc, args);
  *out = apply_to_operands(sc, zv_symbol_local_value(sc, car(call), F), call, args);
  return true;
}

/* The same for a named let's first self call, whose n (one or two)
 * argument values wait in rec_p1 and rec_p2: f applied to them spliced
 * raises its arity error. True (the application returned, which a closure
 * of n parameters given more values does not) when the call is left to the
 * evaluator; false when no argument is several values. */
[[gnu::cold, gnu::noinline]] bool first_call_on_values(zv_scheme *sc, zv_pointer f, zv_pointer call, int n) {
  if (!is_multiple_value(sc->rec_p1) && (n == 1 || !is_multiple_value(sc->rec_p2))) return false;
  sc->temp9 = (n == 2) ? cons(sc, sc->rec_p2, sc->nil) : sc->nil;
  zv_pointer args = cons(sc, sc->rec_p1, sc->temp9);
  sc->temp9 = sc->nil;
  apply_to_operands(sc, f, call, args);
  return true;
}

/* The end of a pass whose tick ran out (loop_ticks_spent): the self call
 * whose arguments were just stored, while several values may wait among
 * them, as self_call_on_values (true: the call went to the general
 * application, with the tick left to run out again at the next loop's first
 * pass); then the call's begin hook, when one is set. */
[[gnu::cold, gnu::noinline]] bool look_around(zv_scheme *sc, zv_pointer F, zv_pointer call, zv_pointer *out) {
  if (operand_values_wait(sc) && self_call_on_values(sc, F, call, out)) {
    sc->loop_ticks = 1;
    return true;
  }
  if (loop_ticks_out(sc)) run_self_call_hook(sc, car(call), F);
  return false;
}

/* The same for op_tc_run's loop, from its plan: the parameters are those of
 * the current let, or of its outlet under a let of one variable; the call
 * is the plan's (another self call has the same head). Read from memory
 * here, none of them need be kept in registers across a pass. */
[[gnu::cold, gnu::noinline]] bool look_around_plan(zv_scheme *sc, const tc_plan &p, zv_pointer *out) {
  if (!self_call_on_values(sc, p.binding ? let_outlet(sc->curlet) : sc->curlet, p.call, out)) return false;
  sc->loop_ticks = 1;
  return true;
}

/* The value v of the let variable var, computed in place. */
inline zv_pointer let_value(zv_scheme *sc, zv_pointer var, zv_pointer v) {
  return bound_operand_value(sc, sc->let_symbol, var, v);
}

/* The evaluators that the strip gives the tests of a loop's form: the
 * test's expression evaluated afresh, as a stripped holder's is, and
 * several values taken as that kind of test takes them on the general path:
 * a test of if, cond or when its first value's truth, a clause of and or
 * of or as those take them, the x of (not x) raising not's error, a case
 * key its first value. */
zv_pointer afresh(zv_scheme *sc, zv_pointer expr) { return as_operand_value(sc, eval_form_nested(sc, expr)); }
zv_pointer test_afresh(zv_scheme *sc, zv_pointer expr) {
  zv_pointer v = afresh(sc, expr);
  if (is_waiting_values(sc, v)) [[unlikely]]
    return (first_operand_value(sc, v) == sc->F) ? sc->F : sc->T;
  return v;
}
zv_pointer and_clause_afresh(zv_scheme *sc, zv_pointer expr) { return clause_operand_value(sc, afresh(sc, expr), true); }
zv_pointer or_clause_afresh(zv_scheme *sc, zv_pointer expr) { return clause_operand_value(sc, afresh(sc, expr), false); }
zv_pointer not_operand_afresh(zv_scheme *sc, zv_pointer expr) {
  zv_pointer v = afresh(sc, expr);
  if (is_waiting_values(sc, v)) [[unlikely]]
    not_of_operand_values(sc, v);
  return v;
}
zv_pointer case_key_afresh(zv_scheme *sc, zv_pointer expr) { return case_operand_key(sc, afresh(sc, expr)); }

/* holder, stripped, evaluates afresh with f. */
inline void take_afresh(zv_pointer holder, zv_function f) {
  if (has_flag(holder, T_HAS_FX)) set_fx_proc(holder, f);
}

/* ---- walks with no fx call per iteration ----
 * Chosen by the fx functions the recognizer installed. A walk covers only
 * the values it computes exactly as those functions would (pairs and (),
 * an integer count that meets its bound); at any other value it stores the
 * values it has reached into the parameters and the general loop goes on
 * from there, so an error comes from the same call with the same operand.
 * Nothing a walk runs can rebind the function's name. */

enum tc_walk_t : uint8_t {
  WALK_NONE,
  WALK_LIST_COMPARE, /* (and (not (null? u)) (or (null? t) (f (cdr t) (cdr u)))) */
  WALK_BOTH_LISTS,   /* (if (null? u) z1 (if (null? t) z2 (f (cdr t) (cdr u)))), z1 and z2 booleans; or as cond */
  WALK_COUNT         /* (if (= u c) z (f (cdr t) (- u 1))) */
};

inline bool is_boolean_result(zv_scheme *sc, zv_pointer z, bool clause) {
  return (car(z) == sc->T || car(z) == sc->F) && (!clause || is_null(cdr(z)));
}

tc_walk_t choose_walk(zv_scheme *sc, opcode_t op, const tc_plan &p) {
  if (p.select || p.effects || p.binding || !p.call) return WALK_NONE;
  zv_pointer args = cdr(p.call);
  if (length_of_args(args) != 2 || !fx_is(args, fx_cdr_t)) return WALK_NONE;
  bool cdr_u = fx_is(cdr(args), fx_cdr_u);
  switch (op) {
  case OP_TC_AND_A_OR_A_LAA:
    return (cdr_u && p.n == 2 && fx_is(p.t[0].holder, fx_not_is_null_u) && fx_is(p.t[1].holder, fx_is_null_t))
               ? WALK_LIST_COMPARE
               : WALK_NONE;
  case OP_TC_IF_A_Z_IF_A_Z_LAA:
  case OP_TC_COND_A_Z_A_Z_LAA: {
    bool clause = op == OP_TC_COND_A_Z_A_Z_LAA;
    return (cdr_u && p.n == 2 && fx_is(p.t[0].holder, fx_is_null_u) && fx_is(p.t[1].holder, fx_is_null_t) &&
            is_boolean_result(sc, p.t[0].z, clause) && is_boolean_result(sc, p.t[1].z, clause))
               ? WALK_BOTH_LISTS
               : WALK_NONE;
  }
  case OP_TC_IF_A_Z_LAA: {
    if (p.n != 1 || !fx_is(cdr(args), fx_subtract_u1)) return WALK_NONE;
    zv_pointer h = p.t[0].holder;
    if (!fx_is(h, fx_num_eq_u0) && !fx_is(h, fx_num_eq_ui)) return WALK_NONE;
    return is_t_integer(caddr(car(h))) ? WALK_COUNT : WALK_NONE;
  }
  default: return WALK_NONE;
  }
}

/* How a walk or a compiled run left the loop. */
enum tc_left_t : uint8_t {
  LEFT_ENDED,   /* the loop ended */
  LEFT_GENERAL, /* the general loop goes on from the parameters' values */
  LEFT_HOOKED   /* the same, after a self call whose hook is due (a begin hook was set) */
};

/* Runs walk w from the parameters' values: LEFT_ENDED when it ended the loop
 * (the value or the exit's expression in *out, *res as exit_z's), else the
 * general loop goes on from the parameters' values. */
tc_left_t run_walk(zv_scheme *sc, tc_walk_t w, const tc_plan &p, zv_pointer *slots, bool *res, zv_pointer *out) {
  zv_pointer t = slot_value(slots[0]), u = slot_value(slots[1]);
  bool hooked = false;
  if (w == WALK_COUNT) {
    zv_int c = integer(caddr(car(p.t[0].holder)));
    /* a count below its bound never meets it: only the general loop's own
     * steps (and their errors) give that call's answer */
    if (!is_t_integer(u) || integer(u) < c) return LEFT_GENERAL;
    zv_int n = integer(u);
    for (; n > c && is_pair(t); n--) {
      t = cdr(t);
      if (loop_tick(sc)) [[unlikely]] {
        hooked = true;
        n--;
        break;
      }
    }
    slot_set_value(slots[0], t);
    if (n != integer(u)) slot_set_value(slots[1], make_integer(sc, n));
    if (hooked) return LEFT_HOOKED;
    if (n != c) return LEFT_GENERAL; /* a cdr of a non-pair is due */
    *res = exit_z(sc, p.t[0].z, out);
    return LEFT_ENDED;
  }
  bool compare = w == WALK_LIST_COMPARE;
  for (;;) {
    if (is_null(u)) {
      *out = compare ? sc->F : car(p.t[0].z);
      *res = true;
      return LEFT_ENDED;
    }
    if (is_null(t)) {
      *out = compare ? sc->T : car(p.t[1].z);
      *res = true;
      return LEFT_ENDED;
    }
    if (!is_pair(t) || !is_pair(u)) break;
    t = cdr(t);
    u = cdr(u);
    if (loop_tick(sc)) [[unlikely]] {
      hooked = true;
      break;
    }
  }
  slot_set_value(slots[0], t);
  slot_set_value(slots[1], u);
  return hooked ? LEFT_HOOKED : LEFT_GENERAL;
}

/* ---- the compiled path ---- */

enum compiled_t {
  COMPILED_NOT_RUN,
  COMPILED_DONE,
  COMPILED_HANDED_BACK,
  COMPILED_HOOKED /* handed back after a self call whose hook is due */
};

/* One test, one self call, and parameters that are all integers or all
 * reals: the test and the arguments run as compiled cells that read the
 * parameters from boxes updated in place. A chain that bails (an integer
 * overflow, a value of another kind) hands the loop back to the general
 * path at the start of the current iteration: the cells change no state,
 * and no box has been written in that iteration, so nothing runs twice. */
/* The codes of one test and a two-argument call: a body whose compile
 * failed once is marked, and its later calls keep to the general loop. */
inline bool marks_failure(opcode_t op) {
  return op == OP_TC_IF_A_Z_LAA || op == OP_TC_IF_A_LAA_Z || op == OP_TC_COND_A_Z_LAA || op == OP_TC_COND_A_LAA_Z;
}

inline compiled_t compile_failed(zv_pointer code, bool marks) {
  if (marks) set_flag(code, T_DIRECT_OPT);
  return COMPILED_NOT_RUN;
}

/* The same once a chain was begun: its records go, and with them the lets
 * the compile noted, which the pool would otherwise keep until the next
 * compile. */
inline compiled_t chain_failed(zv_scheme *sc, zv_pointer code, bool marks) {
  cell_drop_chain(sc);
  return compile_failed(code, marks);
}

/* The countdown: the test is (< x c) of an integer (or real) variable and
 * the first argument (- y k): both are read straight from their slots, and
 * only the other arguments run their cells. A value of another kind or an
 * overflow of y - k hands back as a bail does, before any box is written. */
inline bool is_int_countdown(opt_info *tc, opt_info *a1) {
  cell_fb_t f = tc->v[CELL_EVALUATOR].fb;
  return (f == opt_b_ii_sc_lt || f == opt_b_ii_sc_lt_0 || f == opt_b_ii_sc_lt_1 || f == opt_b_ii_sc_lt_2) &&
         a1->v[CELL_EVALUATOR].fi == opt_i_ii_sc_sub;
}

inline bool is_float_countdown(opt_info *tc, opt_info *a1) {
  return tc->v[CELL_EVALUATOR].fb == opt_b_dd_sc_lt && a1->v[CELL_EVALUATOR].fd == opt_d_dd_sc_sub;
}

enum tc_end_t { END_BAILED, END_LEFT, END_REBOUND, END_HOOKED };

/* The countdown's passes over the two boxes (box[0] gets y - k): kept out
 * of the general compiled loop so that loop's code stays as it was. */
[[gnu::noinline]] tc_end_t run_countdown(zv_scheme *sc, zv_pointer name, zv_pointer F, zv_pointer code, opt_info *tc,
                                         opt_info *a1, opt_info *a2, zv_pointer *box, bool ints) {
  if (ints) {
    zv_pointer xs = tc->v[BB_ARG1].p, ys = a1->v[II_ARG1].p;
    zv_int c = tc->v[BB_ARG2].i, k = a1->v[II_ARG2].i;
    for (;;) {
      zv_pointer x = slot_value(xs);
      if (type(x) != T_INTEGER) return END_BAILED;
      if (integer(x) < c) return END_LEFT;
      if (!names_self(name, F, code)) return END_REBOUND;
      zv_pointer y = slot_value(ys);
      zv_int n;
      if (type(y) != T_INTEGER || __builtin_sub_overflow(integer(y), k, &n)) return END_BAILED;
      zv_int v2 = a2->v[CELL_EVALUATOR].fi(a2);
      if (cell_bailed(sc)) return END_BAILED;
      set_integer(box[1], v2);
      set_integer(box[0], n);
      if (loop_tick(sc)) [[unlikely]]
        return END_HOOKED;
    }
  }
  zv_pointer xs = tc->v[BB_ARG1].p, ys = a1->v[1].p;
  zv_double c = tc->v[BB_ARG2].x, k = a1->v[2].x;
  for (;;) {
    zv_pointer x = slot_value(xs);
    if (type(x) != T_REAL) return END_BAILED;
    if (real(x) < c) return END_LEFT;
    if (!names_self(name, F, code)) return END_REBOUND;
    zv_pointer y = slot_value(ys);
    if (type(y) != T_REAL) return END_BAILED;
    zv_double n = real(y) - k;
    zv_double v2 = a2->v[CELL_EVALUATOR].fd(a2);
    if (cell_bailed(sc)) return END_BAILED;
    set_real(box[1], v2);
    set_real(box[0], n);
    if (loop_tick(sc)) [[unlikely]]
      return END_HOOKED;
  }
}

[[gnu::noinline]] compiled_t run_compiled(zv_scheme *sc, zv_pointer code, const tc_plan &p, zv_pointer *slots, int nparams, bool *res,
                        zv_pointer *out) {
  if (p.n != 1 || p.effects || p.select || p.binding || p.t[0].how != EXIT_HOLDER) return COMPILED_NOT_RUN;
  bool marks = marks_failure(opcode_t(optimize_op(code)));
  if (marks && has_flag(code, T_DIRECT_OPT)) return COMPILED_NOT_RUN;
  bool ints = true, reals = true;
  for (int k = 0; k < nparams; k++) {
    uint8_t t = type(slot_value(slots[k]));
    ints = ints && t == T_INTEGER;
    reals = reals && t == T_REAL;
  }
  if (!ints && !reals) return compile_failed(code, marks);
  if (!family_on(FAMILY_COMPILED_BOOLEAN) || !family_on(ints ? FAMILY_COMPILED_INTEGER : FAMILY_COMPILED_FLOAT))
    return COMPILED_NOT_RUN;
  /* a chain already running (this loop reached from its cells) keeps its records */
  if (!ensure_cell_pool(sc) || cell_chain_running(sc)) return COMPILED_NOT_RUN;
  cell_note_root(sc, p.t[0].holder);
  /* Record 0 stays unused: only a chain's root there may change state, and
   * these chains are rerun on the general path when they bail. */
  sc->pc = 1;
  int32_t test = sc->pc;
  if (!bool_optimize(sc, p.t[0].holder) || sc->pc >= CELL_POOL_SIZE) return chain_failed(sc, code, marks);
  int32_t arg[3] = {0, 0, 0};
  zv_pointer a = cdr(p.call);
  for (int k = 0; k < nparams; k++, a = cdr(a)) {
    arg[k] = sc->pc;
    /* a real parameter stays real only where the general path gives a real */
    if (reals && !float_value_is_real(sc, car(a))) return chain_failed(sc, code, marks);
    if (!(ints ? int_optimize_1(sc, a) : float_optimize_1(sc, a)) || sc->pc >= CELL_POOL_SIZE)
      return chain_failed(sc, code, marks);
  }
  int64_t held = cell_chain_hold(sc);
  zv_pointer box[3];
  for (int k = 0; k < nparams; k++) {
    zv_pointer v = slot_value(slots[k]);
    box[k] = ints ? make_mutable_integer(sc, integer(v)) : zv_make_mutable_real(sc, real(v));
    slot_set_value(slots[k], box[k]);
  }
  opt_info *tc = sc->opts[test];
  opt_info *ac[3] = {sc->opts[arg[0]], nparams > 1 ? sc->opts[arg[1]] : nullptr,
                     nparams > 2 ? sc->opts[arg[2]] : nullptr};
  zv_pointer name = car(p.call);
  zv_pointer F = sc->curlet;
  bool exit_on = p.t[0].exit_on;
  tc_end_t how = END_BAILED;
  if (exit_on && nparams == 2 && (ints ? is_int_countdown(tc, ac[0]) : is_float_countdown(tc, ac[0]))) {
    how = run_countdown(sc, name, F, code, tc, ac[0], ac[1], box, ints);
  } else {
    for (;;) {
      bool t = tc->v[CELL_EVALUATOR].fb(tc);
      if (cell_bailed(sc)) break;
      if (t == exit_on) {
        how = END_LEFT;
        break;
      }
      if (!names_self(name, F, code)) {
        how = END_REBOUND;
        break;
      }
      if (ints) {
        zv_int v[3];
        for (int k = 0; k < nparams; k++) v[k] = ac[k]->v[CELL_EVALUATOR].fi(ac[k]);
        if (cell_bailed(sc)) break;
        for (int k = 0; k < nparams; k++) set_integer(box[k], v[k]);
      } else {
        zv_double v[3];
        for (int k = 0; k < nparams; k++) v[k] = ac[k]->v[CELL_EVALUATOR].fd(ac[k]);
        if (cell_bailed(sc)) break;
        for (int k = 0; k < nparams; k++) set_real(box[k], v[k]);
      }
      if (loop_tick(sc)) [[unlikely]] {
        how = END_HOOKED;
        break;
      }
    }
  }
  /* The parameters leave their boxes: nothing outside the loop sees a number change. */
  for (int k = 0; k < nparams; k++)
    slot_set_value(slots[k], ints ? make_integer(sc, integer(box[k])) : make_real(sc, real(box[k])));
  cell_chain_release(sc, held);
  cell_drop_chain(sc);
  if (how == END_BAILED) return COMPILED_HANDED_BACK;
  if (how == END_HOOKED) return COMPILED_HOOKED;
  if (how == END_LEFT)
    *res = exit_z(sc, p.t[0].z, out);
  else {
    *out = p.call;
    *res = false;
  }
  return COMPILED_DONE;
}

/* The character copy (let ((c (read-char in))) (unless (eof-object? c)
 * (write-char c out) (f in out))): while in is an open string port and out
 * an open string or file port, the bytes move through the ports' own read
 * and write functions (what read-char and write-char call) with no fx call
 * and no let write per character; the self call passes in and out
 * unchanged. LEFT_ENDED when the copy ran to the end of the input (c then
 * holds the end-of-file object); LEFT_HOOKED after a character's write
 * once a begin hook is set (the self call is made, its let's value is still
 * to read); LEFT_GENERAL, with nothing done, when it does not apply. */
tc_left_t run_char_copy(zv_scheme *sc, const tc_plan &p, zv_pointer *slots, zv_pointer vslot) {
  zv_pointer effects = p.effects, init = cdr(p.binding), in = slot_value(slots[0]), out = slot_value(slots[1]);
  if (!is_pair(cdr(effects)) || !is_null(cddr(effects))) return LEFT_GENERAL;
  /* each of the three reads its variables from its own slot or by name */
  zv_pointer v = car(p.binding), test = p.t[0].holder, read_args = cdr(car(init)), write_args = cdr(car(effects));
  if (!fx_is(test, fx_is_eof_t) && !(fx_is(test, fx_is_eof_s) && cadr(car(test)) == v)) return LEFT_GENERAL;
  if (!fx_is(init, fx_c_t_direct) && !(fx_is(init, fx_c_s_direct) && car(read_args) == slot_symbol(slots[0])))
    return LEFT_GENERAL;
  if (!fx_is(effects, fx_c_tU_direct) &&
      !(fx_is(effects, fx_c_ss_direct) && car(write_args) == v && opt2(write_args) == slot_symbol(slots[1])))
    return LEFT_GENERAL;
  if (opt3(write_args) != reinterpret_cast<zv_pointer>(write_char_p_pp) ||
      opt2(read_args) != reinterpret_cast<zv_pointer>(read_char_p_p))
    return LEFT_GENERAL;
  if (!is_input_port(in) || !is_string_port(in) || port_is_closed(in)) return LEFT_GENERAL;
  if (!is_output_port(out) || (!is_string_port(out) && !is_file_port(out)) || port_is_closed(out)) return LEFT_GENERAL;
  zv_pointer c = slot_value(vslot);
  if (c != eof_object && type(c) != T_CHARACTER) return LEFT_GENERAL;
  auto read = port_pf(in)->read_character;
  auto write = port_pf(out)->write_character;
  int32_t ch = (c == eof_object) ? -1 : character_byte(c);
  while (ch >= 0) {
    write(sc, uint8_t(ch), out);
    if (loop_tick(sc)) [[unlikely]]
      return LEFT_HOOKED;
    ch = read(sc, in);
  }
  slot_set_value(vslot, eof_object);
  return LEFT_ENDED;
}

/* The self call's arguments are the parameters themselves, in order, and
 * the let variable v is none of them: a rebinding would store each value
 * in its own slot. */
bool passes_parameters(const tc_plan &p, zv_pointer *slots, int nparams) {
  zv_pointer a = cdr(p.call);
  for (int k = 0; k < nparams; k++, a = cdr(a)) {
    zv_pointer sym = slot_symbol(slots[k]);
    if (car(a) != sym || car(p.binding) == sym) return false;
  }
  return true;
}

/* A named let's first pass runs in the let its loop function was made in,
 * so its self call makes the function's first let of its own (outlet F),
 * as the general path's call does; the later passes rebind that let in
 * place. One or two parameters; false (nothing done) otherwise. */
bool enter_own_let(zv_scheme *sc, zv_pointer name, zv_pointer code, zv_pointer call, int nparams, zv_pointer *F,
                   zv_pointer *slots) {
  if (nparams < 1 || nparams > 2) return false;
  zv_pointer slot = lookup_slot_from(name, *F);
  if (!is_slot(slot)) return false;
  zv_pointer f = slot_value(slot);
  if (type(f) != T_CLOSURE || !is_pair(closure_body(f)) || car(closure_body(f)) != code || closure_let(f) != *F)
    return false;
  zv_pointer params = closure_args(f);
  if (proper_list_length(params) != nparams) return false;
  zv_pointer args = cdr(call);
  sc->rec_p1 = fx_call(sc, args);
  if (nparams == 2) sc->rec_p2 = fx_call(sc, cdr(args));
  /* an argument of several values (see self_call_on_values): f applied to
   * them raises its arity error, before the let is made */
  if (operand_values_wait(sc)) [[unlikely]]
    if (first_call_on_values(sc, f, call, nparams)) return false;
  zv_pointer e;
  if (nparams == 1)
    e = make_let_with_slot(sc, *F, car(params), sc->rec_p1);
  else
    e = make_let_with_two_slots(sc, *F, car(params), sc->rec_p1, cadr(params), sc->rec_p2);
  sc->rec_p1 = sc->F;
  sc->rec_p2 = sc->F;
  for (int k = 0; k < nparams; k++) {
    zv_pointer sym = k == 0 ? car(params) : cadr(params);
    slots[k] = nullptr;
    for (zv_pointer q = let_slots(e); q; q = next_slot(q))
      if (slot_symbol(q) == sym) slots[k] = q;
    if (!slots[k]) return false; /* cannot happen: e binds both */
  }
  *F = e;
  sc->curlet = e;
  return true;
}

/* (case s ((k) r) ... (else r)) of one parameter: the selector's value
 * picks the first clause whose single key is identical to it, or the else
 * clause. A self call (marked by the recognizer) rebinds the parameter and
 * starts over; any other result ends the loop: true with the value of a
 * result that has an fx function, or false with the clause's result list,
 * a body the evaluator finishes in the call's let (after the name was
 * rebound, the body whose one form is the call). The clauses are read from
 * the form each time: the case form's own checker writes their pairs. */
bool run_case(zv_scheme *sc, zv_pointer code, zv_pointer *out) {
  zv_pointer F = sc->curlet, slot = let_slots(F), clauses = cddr(code);
  for (;;) {
    zv_pointer k = fx_call(sc, cdr(code));
    zv_pointer p = clauses;
    for (; is_pair(cdr(p)); p = cdr(p))
      if (car(car(car(p))) == k) break;
    zv_pointer results = cdr(car(p)), e = car(results);
    if (!is_pair(e) || !has_flag(e, T_HIGH_C)) {
      if (has_flag(results, T_HAS_FX) && fx_proc(results) && is_null(cdr(results))) {
        *out = fx_call(sc, results);
        return true;
      }
      *out = results;
      return false;
    }
    if (!names_self(car(e), F, code)) {
      *out = results;
      return false;
    }
    slot_set_value(slot, fx_call(sc, cdr(e)));
    if (loop_ticks_spent(sc) && look_around(sc, F, e, out)) [[unlikely]]
      return true;
  }
}

/* (let ((v i)) (cond (t1 r1) ... (else rn))): the let is made once per
 * call; each pass takes the first clause whose test is true (the last
 * clause always). A self call (marked by the recognizer) rebinds the
 * parameters from values computed in the let, then v is recomputed in the
 * call's let; any other result ends the loop in the let, as exit_z does. */
bool run_let_cond(zv_scheme *sc, zv_pointer code, zv_pointer *out) {
  zv_pointer F = sc->curlet, binding = caadr(code), init = cdr(binding), clauses = cdr(caddr(code));
  zv_pointer slots[3] = {nullptr, nullptr, nullptr};
  zv_pointer s = let_slots(F);
  for (int k = 0; k < 3 && s; k++, s = next_slot(s)) slots[k] = s;
  sc->value = let_value(sc, car(binding), fx_call(sc, init));
  zv_pointer L = make_let_with_slot(sc, F, car(binding), sc->value);
  zv_pointer vslot = let_slots(L);
  gc_hold(sc, L);
  sc->curlet = L;
  for (;;) {
    zv_pointer p = clauses;
    for (; is_pair(cdr(p)); p = cdr(p))
      if (operand_true(sc, fx_call(sc, car(p)))) break;
    zv_pointer r = cdr(car(p)), call = car(r);
    if (!is_pair(call) || !has_flag(call, T_HIGH_C)) {
      gc_unprotect_via_stack(sc);
      return exit_z(sc, r, out);
    }
    if (!names_self(car(call), F, code)) {
      gc_unprotect_via_stack(sc);
      *out = call;
      return false;
    }
    zv_int n = proper_list_length(cdr(call));
    rebind(sc, cdr(call), slots[0], n > 1 ? slots[1] : nullptr, n > 2 ? slots[2] : nullptr);
    sc->curlet = F;
    if (loop_ticks_spent(sc) && look_around(sc, F, call, out)) [[unlikely]] {
      gc_unprotect_via_stack(sc);
      return true;
    }
    slot_set_value(vslot, let_value(sc, car(binding), fx_call(sc, init)));
    sc->curlet = L;
  }
}

/* (if t1 z1 (let* ((x1 i1) ...) (if t2 z2 (f a b)))): the let of the
 * variables is made on the first pass that reaches it, one slot per
 * binding as the let* adds them, and refilled in binding order on the later
 * passes (i1 in the call's let, the others in the new let). The first exit
 * ends in the call's let, the second in the new one. */
/* Makes sure the next few allocations may take cells unchecked, as a slot
 * added at the end of a let needs. */
inline void reserve_cells(zv_scheme *sc) {
  if (sc->free_heap_top <= sc->free_heap_trigger) try_to_call_gc(sc);
}

bool run_if_let(zv_scheme *sc, zv_pointer code, zv_pointer *out) {
  zv_pointer F = sc->curlet, s1 = let_slots(F), s2 = next_slot(s1);
  zv_pointer E = cadddr(code), bindings = cadr(E), inner = caddr(E), call = cadddr(inner);
  zv_pointer L = nullptr;
  for (;;) {
    if (operand_true(sc, fx_call(sc, cdr(code)))) {
      if (L) gc_unprotect_via_stack(sc);
      return exit_z(sc, cddr(code), out);
    }
    sc->value = let_value(sc, caar(bindings), fx_call(sc, cdar(bindings)));
    if (!L) {
      L = make_let_with_slot(sc, F, caar(bindings), sc->value);
      gc_hold(sc, L);
      sc->curlet = L;
      zv_pointer last = let_slots(L);
      for (zv_pointer p = cdr(bindings); is_pair(p); p = cdr(p)) {
        sc->value = let_value(sc, caar(p), fx_call(sc, cdar(p)));
        reserve_cells(sc);
        last = add_slot_at_end(sc, uint64_t(let_id(L)), last, caar(p), sc->value);
      }
    } else {
      zv_pointer slot = let_slots(L);
      slot_set_value(slot, sc->value);
      sc->curlet = L;
      for (zv_pointer p = cdr(bindings); is_pair(p); p = cdr(p)) {
        slot = next_slot(slot);
        slot_set_value(slot, let_value(sc, caar(p), fx_call(sc, cdar(p))));
      }
    }
    if (operand_true(sc, fx_call(sc, cdr(inner)))) {
      gc_unprotect_via_stack(sc);
      return exit_z(sc, cddr(inner), out);
    }
    if (!names_self(car(call), F, code)) {
      gc_unprotect_via_stack(sc);
      *out = call;
      return false;
    }
    rebind(sc, cdr(call), s1, s2, nullptr);
    sc->curlet = F;
    if (loop_ticks_spent(sc) && look_around(sc, F, call, out)) [[unlikely]] {
      gc_unprotect_via_stack(sc);
      return true;
    }
  }
}

/* One pass of a body of several forms (the effects of when or unless and
 * the self call) while a begin hook is set, for the evaluator's own step:
 * the test, and when the body runs, its first form, whose value is the
 * result; the rest of the body is pushed as the body step that the
 * evaluator pops next, which runs the hook before each of its forms (the
 * self call's included) as the general path does. The let L, when made, is
 * let go either way (it stays the current let). */
[[gnu::cold, gnu::noinline]] bool pass_to_body_steps(zv_scheme *sc, const tc_plan &p, zv_pointer L, zv_pointer *out) {
  const tc_test &t = p.t[0]; /* such a body has one test, not negated */
  zv_pointer v = fx_call(sc, t.holder);
  bool runs = (v != sc->F) != t.exit_on;
  if (runs) v = fx_call(sc, p.effects);
  if (L) gc_unprotect_via_stack(sc);
  if (runs) {
    check_stack_size(sc);
    push_stack_no_args(sc, sc->begin_op, cdr(p.effects));
  }
  *out = runs ? v : sc->unspecified;
  return true;
}

/* The self call just made in the loop of code found a begin hook set (the
 * loops' tick): the call's hook runs, and a body with effects, whose body
 * steps only the evaluator runs, goes to the evaluator from the call's let
 * F: true, with the body form in *out (the let L, when made, let go). */
[[gnu::cold, gnu::noinline]] bool hooked_call(zv_scheme *sc, const tc_plan &p, zv_pointer name, zv_pointer F,
                                              zv_pointer L, zv_pointer code, zv_pointer *out) {
  run_self_call_hook(sc, name, F);
  if (!p.effects) return false;
  if (L) gc_unprotect_via_stack(sc);
  sc->curlet = F;
  *out = code;
  return true;
}

/* The forms of a case clause's body but the last, run here while the
 * evaluator finishes the last, with the body steps' hook between them as
 * the general path runs it: a hook set while a form runs is seen from the
 * step after the next, whose frame the general path pushes after it. The
 * last form is returned. */
zv_pointer run_leading_forms(zv_scheme *sc, zv_pointer body) {
  for (; is_pair(cdr(body)); body = cdr(body)) {
    bool hooked = sc->begin_hook;
    zv_pointer v = eval_form_nested(sc, car(body));
    if (hooked) [[unlikely]]
      run_begin_hook(sc, cdr(body), v);
  }
  return car(body);
}

} // namespace

/* The loop proper: true with the result in *out, or false with the
 * expression that the evaluator finishes in the current let. A body under
 * a let of one variable makes that let once per call: its tests, effects,
 * arguments and results run in it, and each self call recomputes the
 * variable's value in the call's let after rebinding the parameters. The
 * let is left to the collector (something made in it may still refer to
 * it), and it stays the current let for a result the evaluator finishes.
 * out is the value register only for the evaluator's own step (op_tc_loop),
 * which can resume a body.
 *
 * While a begin hook is set, each self call runs the hook of the call once
 * its parameters are rebound (the tick at its end finds the hook: eval.h).
 * A body with effects has body steps too, which only the evaluator's steps
 * run: with a hook set it goes to the evaluator (its own step, through
 * pass_to_body_steps, or a nested run of the body form for an fx caller),
 * from its start or from the self call that found the hook. */
bool op_tc_run(zv_scheme *sc, zv_pointer code, zv_pointer *out) {
  if (optimize_op(code) == OP_TC_CASE_LA) {
    if (run_case(sc, code, out)) return true;
    /* a body: all but its last form run here, the last is the expression left */
    *out = run_leading_forms(sc, *out);
    return false;
  }
  if (optimize_op(code) == OP_TC_LET_COND) return run_let_cond(sc, code, out);
  if (optimize_op(code) == OP_TC_IF_A_Z_LET_IF_A_Z_LAA) return run_if_let(sc, code, out);
  tc_plan p;
  make_plan(code, opcode_t(optimize_op(code)), p);
  if (p.effects && sc->begin_hook && out != &sc->value) [[unlikely]] {
    *out = code;
    return false;
  }
  zv_pointer F = sc->curlet;
  zv_pointer slots[3] = {nullptr, nullptr, nullptr};
  int nparams = int(proper_list_length(cdr(p.call)));
  zv_pointer s = let_slots(F);
  for (int k = 0; k < nparams; k++, s = next_slot(s)) slots[k] = s;
  zv_pointer name = car(p.call);
  bool res = false;
  zv_pointer L = nullptr, vslot = nullptr, init = nullptr;
  if (p.binding) {
    init = cdr(p.binding);
    sc->value = let_value(sc, car(p.binding), fx_call(sc, init));
    L = make_let_with_slot(sc, F, car(p.binding), sc->value);
    vslot = let_slots(L);
    gc_hold(sc, L);
    sc->curlet = L;
  }
  if (p.effects && sc->begin_hook) [[unlikely]]
    return pass_to_body_steps(sc, p, L, out);
  /* a let loop under when or unless whose call passes its parameters on */
  bool same_args = false;
  if (L && p.effects && nparams == 2 && names_self(name, F, code) && passes_parameters(p, slots, nparams)) {
    same_args = true;
    if (optimize_op(code) == OP_TC_LET_UNLESS_LAA) {
      tc_left_t how = run_char_copy(sc, p, slots, vslot);
      if (how == LEFT_ENDED) {
        gc_unprotect_via_stack(sc);
        *out = sc->unspecified;
        return true;
      }
      if (how == LEFT_HOOKED && hooked_call(sc, p, name, F, L, code, out)) return false;
    }
  }
  tc_walk_t walk = sc->begin_hook ? WALK_NONE : choose_walk(sc, opcode_t(optimize_op(code)), p);
  /* (if (null? t) z1 (if ... z2 (f ...))): the first test compares the
   * parameter with () directly (t the let's first slot, u its second); an
   * open value still asks its method through the test's own evaluator */
  int null_param = -1;
  if (optimize_op(code) == OP_TC_IF_A_Z_IF_A_Z_LAA && !L && !p.t[0].negated) {
    if (fx_is(p.t[0].holder, fx_is_null_t))
      null_param = 0;
    else if (fx_is(p.t[0].holder, fx_is_null_u))
      null_param = 1;
  }
  uint32_t passes = 0;
  for (;;) {
    /* a walk starts once the parameters are the function's own (a named
     * let's first pass makes them) */
    if (walk != WALK_NONE && names_self(name, F, code)) {
      tc_left_t how = run_walk(sc, walk, p, slots, &res, out);
      if (how == LEFT_ENDED) return res;
      if (how == LEFT_HOOKED) hooked_call(sc, p, name, F, L, code, out); /* a walk's body has no effects */
      walk = WALK_NONE;
    }
    /* a compile costs many iterations: only a loop that has gone on for a
     * while tries the compiled path, from the start of an iteration */
    if (passes == TC_COMPILE_AFTER && !L && !sc->begin_hook) {
      compiled_t how = run_compiled(sc, code, p, slots, nparams, &res, out);
      if (how == COMPILED_DONE) return res;
      if (how == COMPILED_HOOKED) hooked_call(sc, p, name, F, L, code, out); /* nor has a compiled one */
    }
    passes++;
    for (int i = 0; i < p.n; i++) {
      zv_pointer v;
      if (i == 0 && null_param >= 0) {
        zv_pointer first = let_slots(sc->curlet);
        zv_pointer x = slot_value(null_param == 0 ? first : next_slot(first));
        v = (x == sc->nil) ? sc->T : has_active_methods(sc, x) ? fx_call(sc, p.t[0].holder) : sc->F;
      } else
        v = fx_call(sc, p.t[i].holder);
      if (p.t[i].negated) v = (v == sc->F) ? sc->T : sc->F;
      if ((v != sc->F) == p.t[i].exit_on) {
        if (L) gc_unprotect_via_stack(sc);
        return exit_test(sc, p.t[i], v, out);
      }
    }
    zv_pointer call = p.call;
    if (p.select && !operand_true(sc, fx_call(sc, p.select))) call = p.call2;
    if (p.effects)
      for (zv_pointer e = p.effects; is_pair(cdr(e)); e = cdr(e)) fx_call(sc, e);
    if (!names_self(name, F, code)) {
      if (!L && enter_own_let(sc, name, code, call, nparams, &F, slots)) {
        if (loop_tick(sc) && hooked_call(sc, p, name, F, L, code, out)) [[unlikely]]
          return false;
        continue;
      }
      if (L) gc_unprotect_via_stack(sc);
      *out = call;
      return false;
    }
    if (!same_args) rebind(sc, cdr(call), slots[0], slots[1], slots[2]);
    if (loop_ticks_spent(sc)) [[unlikely]] {
      /* several values among the arguments just stored, then the call's hook */
      if (operand_values_wait(sc) && look_around_plan(sc, p, out)) {
        if (L) gc_unprotect_via_stack(sc);
        return true;
      }
      if (L) sc->curlet = F;
      if (loop_ticks_out(sc) && hooked_call(sc, p, name, F, L, code, out)) return false;
    }
    if (L) {
      sc->curlet = F;
      slot_set_value(vslot, let_value(sc, car(p.binding), fx_call(sc, init)));
      sc->curlet = L;
    }
  }
}

void run_self_call_hook(zv_scheme *sc, zv_pointer name, zv_pointer F) {
  zv_pointer e = sc->curlet;
  sc->curlet = F;
  run_begin_hook(sc, closure_body(slot_value(lookup_slot_from(name, F))), sc->unspecified);
  sc->curlet = e;
}

bool op_tc_case_la(zv_scheme *sc, zv_pointer code) {
  zv_pointer r;
  if (run_case(sc, code, &r)) {
    sc->value = r;
    return true;
  }
  sc->code = r;
  return false;
}

bool op_tc_loop(zv_scheme *sc, zv_pointer code) {
  if (op_tc_run(sc, code, &sc->value)) return true;
  sc->code = sc->value;
  return false;
}

void tc_holders_after_strip(zv_scheme *sc, zv_pointer code, opcode_t op) {
  if (op == OP_TC_CASE_LA) {
    take_afresh(cdr(code), case_key_afresh);
    return;
  }
  /* the cond in a let and the let* in an if test through operand_true */
  if (op == OP_TC_LET_COND || op == OP_TC_IF_A_Z_LET_IF_A_Z_LAA) return;
  tc_plan p;
  make_plan(code, op, p);
  for (int i = 0; i < p.n; i++) {
    const tc_test &t = p.t[i];
    take_afresh(t.holder, t.how == EXIT_TEST_VALUE ? (t.exit_on ? or_clause_afresh : and_clause_afresh) : test_afresh);
    /* a test (not x) that the loop, when it began, tested through x's own
     * holder (inline_nots) */
    zv_pointer x = car(t.holder);
    if (is_pair(x) && car(x) == sc->not_symbol && is_pair(cdr(x))) take_afresh(cdr(x), not_operand_afresh);
  }
}

/* ---- the fx evaluators ---- */

/* Under an fx caller every result has its fx function; only a self call
 * after the name was rebound needs the evaluator, nested here. */
static inline zv_pointer fx_tc_run(zv_scheme *sc, zv_pointer arg) {
  zv_pointer r, e = sc->curlet;
  if (!op_tc_run(sc, arg, &r)) r = eval_form_nested(sc, r);
  sc->curlet = e; /* a loop may have moved to a let of its own */
  sc->rec_p1 = sc->F;
  sc->rec_p2 = sc->F;
  return r;
}

#define ZV_TC_WRAPPER(op, name) \
  zv_pointer name(zv_scheme *sc, zv_pointer arg) { return fx_tc_run(sc, arg); }
#include "optimizer/tail_calls/tail_call_wrappers.def"
