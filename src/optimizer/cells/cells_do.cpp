/* Compiled do loops: a do form inside a compiled expression becomes one
 * cell that runs the whole loop. The loop gets a let of its own, made once
 * when the form compiles and reused by every run; the initial values, the
 * end test, the body forms, the steps and the result forms are chains of
 * their own whose cells read the loop's slots directly.
 *
 * A loop cannot hand a bail to its entry once it has run a part: the
 * general path would run the parts again. A part whose chain bails has
 * changed nothing yet (only a chain's root changes state, after every bail
 * could have come), so the runner finishes the loop on the general path
 * from exactly that part, evaluating each remaining part in the loop's let
 * as the general loop does, and clears the bail. A part that rebinds a
 * global the chains may rely on (the code epoch moves) has run: the general
 * path goes on from the part after it. */
#include <string.h>

#include "core/constants.h"
#include "core/lets.h"
#include "core/protect.h"
#include "core/scratch.h"
#include "core/stacks.h"
#include "core/symbols.h"
#include "data/lists.h"
#include "data/numbers.h"
#include "data/strings.h"
#include "eval/eval_internal.h"
#include "eval/forms_more.h"
#include "eval/values.h"
#include "io/ports.h"
#include "optimizer/cells/cells.h"
#include "optimizer/do_loops/compiled.h"
#include "optimizer/families.h"
#include "zv.h"

/* The limits of one list record: one chain (or slot) per word. */
constexpr zv_int DO_MAX_PARTS = CELL_SLOTS;

/* The do record. Each list record holds one entry per variable, body form
 * or result form, in source order. */
constexpr int DO_VARS = 1;      /* number of variables */
constexpr int DO_LET = 2;       /* the loop's let */
constexpr int DO_BODIES = 3;    /* number of body forms */
constexpr int DO_RESULTS = 4;   /* number of result forms */
constexpr int DO_TEST_KIND = 5; /* 0: a boolean test chain; 1: an object one (its value is the loop's) */
constexpr int DO_TEST = 6;      /* the end test's chain */
constexpr int DO_INITS = 7;     /* list: the initial values' chains */
constexpr int DO_SLOTS = 8;     /* list: the variables' slots */
constexpr int DO_STEPS = 9;     /* list: the steps' chains, null for a variable without one */
constexpr int DO_BODY = 10;     /* list: the body forms' chains */
constexpr int DO_RESULT = 11;   /* list: the result forms' chains */
constexpr int DO_FORM = 12;     /* the do form, for the general path */

/* How many passes of the general path run between two calls of the host's
 * GL_update. A runner's native pass ends in the loops' tick (eval.h's
 * loop_tick), which tells the host about progress now and then; when it
 * finds a begin hook set, the general path runs the loop from the next end
 * test, and its passes run the hook. A loop that starts while a hook is set
 * runs on the general path from its start. */
constexpr zv_int DO_UPDATE_MASK = 1023;

/* ---- raising the general loop's errors ---- */

static inline zv_pointer checked_init(zv_scheme *sc, zv_pointer v) {
  if (is_multiple_value(v)) [[unlikely]]
    refuse_do_operand_values(sc, v, false);
  return v;
}

static inline zv_pointer checked_step(zv_scheme *sc, zv_pointer v) {
  if (is_multiple_value(v)) [[unlikely]]
    refuse_do_operand_values(sc, v, true);
  return v;
}

/* ---- the runner ---- */

static inline zv_pointer run_chain(opt_info *root) { return root->v[CELL_EVALUATOR].fp(root); }

/* Where a loop handed over to the general path. */
enum do_phase { PHASE_INIT, PHASE_TEST, PHASE_BODY, PHASE_STEP, PHASE_RESULT };

/* Finishes the loop of record o on the general path from part k of phase:
 * the parts before it have run, nothing of part k has. The slots of
 * variables stepped before k hold their pending values. Runs in the loop's
 * let and gives the loop's value; curlet is the loop's let on return. From
 * the results, last is the value so far (the test's, or the last result's):
 * the loop's value when no part is left. While a begin hook is set, each
 * pass runs it as the general loop does: before a body of at most one form,
 * else before each form after the first (a hook set while a form runs is
 * seen from the step after the next, whose frame the general loop pushes
 * after it). */
static zv_pointer finish_generally(opt_info *o, do_phase phase, zv_int k, zv_pointer outer,
                                   zv_pointer last = nullptr) {
  zv_scheme *sc = o->sc;
  cell_clear_bail(sc);
  zv_pointer let = o->v[DO_LET].p, form = o->v[DO_FORM].p;
  opt_info *slots = o->v[DO_SLOTS].o1;
  zv_int nvars = o->v[DO_VARS].i;
  zv_pointer vars = car(cdr(form)), end = car(cdr(cdr(form))), body = cdr(cdr(cdr(form)));
  zv_pointer test_value = last ? last : sc->F;
  if (phase == PHASE_INIT) {
    zv_pointer p = vars;
    for (zv_int j = 0; j < k; j++) p = cdr(p);
    for (zv_int j = k; j < nvars; j++, p = cdr(p)) {
      zv_pointer v = checked_init(sc, zv_eval(sc, car(cdr(car(p))), outer));
      slot_set_value(slots->v[j].p, v);
    }
    sc->curlet = let;
    phase = PHASE_TEST;
    k = 0;
  }
  for (zv_int tick = 0;; tick++) {
    if (phase == PHASE_TEST) {
      test_value = zv_eval(sc, car(end), let);
      sc->curlet = let;
      if (tested_value(test_value) != sc->F) {
        phase = PHASE_RESULT;
        k = 0;
        break;
      }
      phase = PHASE_BODY;
    }
    if (phase == PHASE_BODY) {
      zv_pointer p = body;
      for (zv_int j = 0; j < k; j++) p = cdr(p);
      if (k == 0 && (!is_pair(body) || !is_pair(cdr(body))) && sc->begin_hook) [[unlikely]]
        run_begin_hook(sc, body, test_value);
      for (bool hooked = false; is_pair(p); p = cdr(p)) {
        if (hooked && p != body) [[unlikely]]
          run_begin_hook(sc, p, sc->value);
        hooked = sc->begin_hook;
        sc->value = zv_eval(sc, car(p), let);
        sc->curlet = let;
      }
      sc->curlet = let;
      phase = PHASE_STEP;
      k = 0;
    }
    if (phase == PHASE_STEP) {
      zv_pointer p = vars;
      for (zv_int j = 0; j < nvars; j++, p = cdr(p)) {
        if (j < k || !is_pair(cdr(cdr(car(p))))) continue;
        zv_pointer v = checked_step(sc, zv_eval(sc, car(cdr(cdr(car(p)))), let));
        slot_set_pending_value(slots->v[j].p, v);
      }
      sc->curlet = let;
      p = vars;
      for (zv_int j = 0; j < nvars; j++, p = cdr(p))
        if (is_pair(cdr(cdr(car(p))))) {
          zv_pointer slot = slots->v[j].p;
          slot_set_value(slot, slot_pending_value(slot));
          clear_flag(slot, T_HAS_PENDING_VALUE);
        }
      phase = PHASE_TEST;
      k = 0;
    }
    if ((tick & DO_UPDATE_MASK) == DO_UPDATE_MASK) GL_update();
  }
  /* the results: the end test's value when there are none */
  zv_pointer results = cdr(end);
  for (zv_int j = 0; j < k; j++) results = cdr(results);
  if (!is_pair(cdr(end))) return test_value;
  zv_pointer value = last ? last : sc->F;
  for (; is_pair(results); results = cdr(results)) {
    value = zv_eval(sc, car(results), let);
    sc->curlet = let;
  }
  return value;
}

/* The loop from its end test on: the slots hold their values and curlet is
 * the loop's let. Tests, runs the body and steps, each step computed from
 * the previous pass's values before any is stored, until the test holds;
 * gives the loop's value. */
static zv_pointer run_from_test(opt_info *o, zv_pointer outer, uint32_t epoch) {
  zv_scheme *sc = o->sc;
  zv_int nvars = o->v[DO_VARS].i, nbody = o->v[DO_BODIES].i, nresults = o->v[DO_RESULTS].i;
  opt_info *slots = o->v[DO_SLOTS].o1, *steps = o->v[DO_STEPS].o1;
  opt_info *bodies = o->v[DO_BODY].o1, *results = o->v[DO_RESULT].o1, *test = o->v[DO_TEST].o1;
  bool object_test = o->v[DO_TEST_KIND].i != 0;
  zv_pointer value = sc->F;
  for (;;) {
    if (object_test) {
      value = run_chain(test);
      if (cell_bailed(sc)) [[unlikely]]
        return finish_generally(o, PHASE_TEST, 0, outer);
    } else {
      bool t = test->v[CELL_EVALUATOR].fb(test);
      if (cell_bailed(sc)) [[unlikely]]
        return finish_generally(o, PHASE_TEST, 0, outer);
      value = t ? sc->T : sc->F;
    }
    if (epoch_moved(sc, epoch))
      return (value != sc->F) ? finish_generally(o, PHASE_RESULT, 0, outer, value)
                              : finish_generally(o, PHASE_BODY, 0, outer);
    if (value != sc->F) break;
    for (zv_int j = 0; j < nbody; j++) {
      run_chain(bodies->v[j].o1);
      if (cell_bailed(sc)) [[unlikely]]
        return finish_generally(o, PHASE_BODY, j, outer);
      if (epoch_moved(sc, epoch)) return finish_generally(o, PHASE_BODY, j + 1, outer);
    }
    for (zv_int j = 0; j < nvars; j++) {
      opt_info *step = steps->v[j].o1;
      if (!step) continue;
      zv_pointer v = run_chain(step);
      if (cell_bailed(sc)) [[unlikely]]
        return finish_generally(o, PHASE_STEP, j, outer);
      slot_set_pending_value(slots->v[j].p, checked_step(sc, v));
      if (epoch_moved(sc, epoch)) return finish_generally(o, PHASE_STEP, j + 1, outer);
    }
    for (zv_int j = 0; j < nvars; j++)
      if (steps->v[j].o1) {
        zv_pointer slot = slots->v[j].p;
        slot_set_value(slot, slot_pending_value(slot));
        clear_flag(slot, T_HAS_PENDING_VALUE);
      }
    if (loop_tick(sc)) [[unlikely]]
      return finish_generally(o, PHASE_TEST, 0, outer);
  }
  for (zv_int j = 0; j < nresults; j++) {
    value = run_chain(results->v[j].o1);
    if (cell_bailed(sc)) [[unlikely]]
      return finish_generally(o, PHASE_RESULT, j, outer);
    if (epoch_moved(sc, epoch)) return finish_generally(o, PHASE_RESULT, j + 1, outer, value);
  }
  return value;
}

/* The initial values, run in the enclosing let (a loop variable never hides
 * a binding an initial value reads), stored in the slots; then the loop's
 * let is made current. False after a bail: the general path has finished
 * the loop and *value holds its value. */
static bool run_inits(opt_info *o, zv_pointer outer, zv_pointer *value, uint32_t epoch) {
  zv_scheme *sc = o->sc;
  if (sc->begin_hook) [[unlikely]] {
    *value = finish_generally(o, PHASE_INIT, 0, outer);
    return false;
  }
  zv_int nvars = o->v[DO_VARS].i;
  opt_info *inits = o->v[DO_INITS].o1, *slots = o->v[DO_SLOTS].o1;
  for (zv_int j = 0; j < nvars; j++) {
    zv_pointer v = run_chain(inits->v[j].o1);
    if (cell_bailed(sc)) [[unlikely]] {
      *value = finish_generally(o, PHASE_INIT, j, outer);
      return false;
    }
    slot_set_value(slots->v[j].p, checked_init(sc, v));
    if (epoch_moved(sc, epoch)) {
      *value = finish_generally(o, PHASE_INIT, j + 1, outer);
      return false;
    }
  }
  sc->curlet = o->v[DO_LET].p;
  return true;
}

/* Every runner keeps the enclosing let in a protect frame while it runs
 * and makes it current again when the loop ends. */
static inline zv_pointer loop_done(zv_scheme *sc, zv_pointer outer, zv_pointer value) {
  gc_unprotect_via_stack(sc);
  sc->curlet = outer;
  return value;
}

/* The general runner: any number of variables, steps that read each other,
 * any body and result forms. */
zv_pointer opt_do_any(opt_info *o) {
  zv_scheme *sc = o->sc;
  zv_pointer outer = sc->curlet, value;
  uint32_t epoch = sc->code_epoch;
  gc_hold(sc, outer);
  if (run_inits(o, outer, &value, epoch)) value = run_from_test(o, outer, epoch);
  return loop_done(sc, outer, value);
}

#include "optimizer/cells/cells_do_runners.inc"

/* ---- the compiler ---- */

/* Compiles the expression in holder as an object chain from the next
 * record, whose root may change state when the loop may. */
static bool compile_part(zv_scheme *sc, zv_pointer holder, bool leave, opt_info **root) {
  *root = sc->opts[sc->pc];
  if (leave) cell_allow_child_effect(sc, *root);
  bool ok = cell_optimize(sc, holder);
  if (leave) cell_allow_child_effect(sc, nullptr);
  return ok;
}

/* The number of elements of the proper list p, or -1 for another object
 * or one longer than DO_MAX_PARTS. */
static zv_int short_list_length(zv_pointer p) {
  zv_int n = 0;
  for (; is_pair(p); p = cdr(p))
    if (++n > DO_MAX_PARTS) return -1;
  return is_null(p) ? n : -1;
}

/* A clause (var init) or (var init step) of a plain, unique, mutable name. */
static bool clause_ok(zv_scheme *sc, zv_pointer clause, zv_pointer vars) {
  if (!is_pair(clause) || !is_symbol(car(clause)) || !is_pair(cdr(clause))) return false;
  zv_pointer sym = car(clause), rest = cdr(cdr(clause));
  if (is_constant_symbol(sc, sym) || has_flag(sym, T_SYNTACTIC)) return false;
  if (!is_null(rest) && !(is_pair(rest) && is_null(cdr(rest)))) return false;
  for (zv_pointer p = vars; car(p) != clause; p = cdr(p))
    if (car(car(p)) == sym) return false; /* a duplicate: the general loop raises its error */
  return true;
}

/* A value of the kind the initial value will have, for the typed compilers
 * of the other parts to see: a constant, a variable's current value, or a
 * zero of the type a call is known to return. */
static zv_pointer sample_value(zv_scheme *sc, zv_pointer holder) {
  zv_pointer init = car(holder);
  if (is_symbol(init)) {
    zv_pointer slot = lookup_slot_from(init, sc->curlet);
    return is_slot(slot) ? slot_value(slot) : sc->undefined;
  }
  if (!is_pair(init)) return init;
  if (car(init) == sc->quote_symbol && is_pair(cdr(init)) && is_null(cdr(cdr(init))) && quote_is_the_syntax(sc))
    return car(cdr(init));
  zv_pointer t = opt_arg_type(sc, holder);
  if (t == sc->is_integer_symbol) return make_integer(sc, 0);
  if (t == sc->is_float_symbol) return make_real(sc, 0.0);
  return sc->undefined;
}

bool opt_cell_do(zv_scheme *sc, zv_pointer x, zv_int len) {
  if (!family_on(FAMILY_COMPILED_DO_LOOPS) || len < 3) return false;
  zv_pointer vars = car(cdr(x)), end = car(cdr(cdr(x))), body = cdr(cdr(cdr(x)));
  zv_int nvars = short_list_length(vars), nbody = short_list_length(body);
  if (nvars < 0 || nbody < 0 || !is_pair(end)) return false;
  zv_int nresults = short_list_length(cdr(end));
  if (nresults < 0) return false;
  for (zv_pointer p = cdr(end); is_pair(p); p = cdr(p))
    if (is_symbol(car(p)) && is_undefined_feed_to(sc, car(p))) return false;
  for (zv_pointer p = vars; is_pair(p); p = cdr(p))
    if (!clause_ok(sc, car(p), vars)) return false;

  opt_info *o = alloc_opo(sc);
  bool leave = cell_effect_allowed(sc, o);
  opt_info *inits = alloc_opo(sc), *slots = alloc_opo(sc), *steps = alloc_opo(sc);
  opt_info *bodies = alloc_opo(sc), *results = alloc_opo(sc);
  if (sc->pc >= CELL_POOL_SIZE) return false;
  zv_pointer outer = sc->curlet;
  zv_pointer let = make_let(sc, outer);
  cell_keep_loop_let(sc, o, let);
  o->v[DO_LET].p = let;
  o->v[DO_FORM].p = x;
  o->v[DO_VARS].i = nvars;
  o->v[DO_BODIES].i = nbody;
  o->v[DO_RESULTS].i = nresults;

  /* the initial values, in the enclosing let */
  zv_pointer p = vars;
  for (zv_int j = 0; j < nvars; j++, p = cdr(p)) {
    zv_pointer clause = car(p);
    opt_info *root;
    if (!compile_part(sc, cdr(clause), leave, &root)) return false;
    inits->v[j].o1 = root;
    zv_pointer slot = add_slot_checked_with_id(sc, let, car(clause), sc->undefined);
    slots->v[j].p = slot;
    slot_set_value(slot, sample_value(sc, cdr(clause)));
  }

  /* everything else in the loop's let, which holds the samples now */
  sc->curlet = let;
  bool ok = true;
  p = vars;
  for (zv_int j = 0; ok && j < nvars; j++, p = cdr(p)) {
    zv_pointer clause = car(p);
    if (!is_pair(cdr(cdr(clause)))) continue;
    /* a step that changes its variable's kind would bail at every pass */
    sc->curlet = outer;
    zv_pointer t = opt_arg_type(sc, cdr(clause));
    sc->curlet = let;
    if ((t == sc->is_integer_symbol || t == sc->is_float_symbol) && opt_arg_type(sc, cdr(cdr(clause))) != t)
      ok = false;
  }
  if (ok) {
    opt_info *test = sc->opts[sc->pc];
    o->v[DO_TEST].o1 = test;
    if (nresults == 0) {
      /* the loop's value is the test's */
      o->v[DO_TEST_KIND].i = 1;
      ok = compile_part(sc, end, leave, &test);
    } else {
      o->v[DO_TEST_KIND].i = 0;
      if (leave) cell_allow_child_effect(sc, test);
      ok = bool_optimize(sc, end);
      if (leave) cell_allow_child_effect(sc, nullptr);
    }
  }
  p = body;
  for (zv_int j = 0; ok && j < nbody; j++, p = cdr(p)) {
    opt_info *root;
    ok = compile_part(sc, p, leave, &root);
    if (ok) {
      oo_idp_nr_fixup(root);
      bodies->v[j].o1 = root;
    }
  }
  p = vars;
  for (zv_int j = 0; ok && j < nvars; j++, p = cdr(p)) {
    zv_pointer clause = car(p);
    steps->v[j].o1 = nullptr;
    if (is_pair(cdr(cdr(clause)))) {
      opt_info *root;
      ok = compile_part(sc, cdr(cdr(clause)), leave, &root);
      steps->v[j].o1 = root;
    }
  }
  p = cdr(end);
  for (zv_int j = 0; ok && j < nresults; j++, p = cdr(p)) {
    opt_info *root;
    ok = compile_part(sc, p, leave, &root);
    results->v[j].o1 = root;
  }
  sc->curlet = outer;
  if (!ok || sc->pc >= CELL_POOL_SIZE) return false;

  o->v[DO_INITS].o1 = inits;
  o->v[DO_SLOTS].o1 = slots;
  o->v[DO_STEPS].o1 = steps;
  o->v[DO_BODY].o1 = bodies;
  o->v[DO_RESULT].o1 = results;
  o->v[CELL_EVALUATOR].fp = opt_do_any;
  prepare_runner(sc, o);
  if (leave) {
    /* the parts' leaves overwrote the answer to a root that gave its leave
     * to this loop: the loop took it */
    cell_allow_child_effect(sc, o);
    cell_effect_allowed(sc, o);
    cell_allow_child_effect(sc, nullptr);
  }
  return true;
}
