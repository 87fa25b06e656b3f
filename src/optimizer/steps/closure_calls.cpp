/* Closure calls from classified call sites: the re-checks of a site's cached
 * callee, argument binding in a new let or in a safe closure's own let, and
 * the calls whose arguments need the evaluator. Every call computes its
 * arguments left to right in the caller's let, as the general path does,
 * and then enters the callee's body whichever form it has now. */
#include "optimizer/steps/closure_calls.h"
#include "optimizer/steps/closure_calls_internal.h"

#include <stdio.h>
#include <stdlib.h>

#include "core/cell.h"
#include "core/lets.h"
#include "core/stacks.h"
#include "core/symbols.h"
#include "data/lists.h"
#include "optimizer/annotation.h"
#include "eval/c_functions.h"
#include "eval/error.h"
#include "eval/eval_internal.h"
#include "eval/values.h"
#include "io/ports.h"

/* ---- re-checks of a cached callee ---- */

namespace {

/* The head still names the cached callee, as far as a head bound only once
 * so far shows without a lookup: its binding at top level, which every site
 * sees, or a lone local binding while the current let reaches the let it
 * lives in. A lone local binding may lie out of reach of a later run of the
 * code: (define (f x) (if x (define (g) 1)) (g)) binds g once, in (f #t)'s
 * let, and (f #f) must find g unbound. Lets are made after their outlets,
 * so the walk outward stops at the first let no newer than that one: it is
 * that let, or that let is out of reach. */
inline bool sole_binding_is_cached(zv_scheme *sc, zv_pointer code) {
  zv_pointer sym = car(code);
  if (symbol_ctr(sym) != 1) return false;
  if (has_flag(sym, T_GLOBAL) || symbol_id(sym) == 0) {
    zv_pointer slot = global_slot(sym);
    return is_slot(slot) && slot_value(slot) == opt1(code);
  }
  int64_t id = symbol_id(sym);
  zv_pointer e = sc->curlet;
  while (id < let_id(e)) e = let_outlet(e);
  return let_id(e) == id && slot_value(local_slot(sym)) == opt1(code);
}

inline bool arity_is(zv_scheme *sc, zv_pointer f, int32_t args) {
  return closure_arity(f) == args || closure_arity_to_int(sc, f) == args;
}

/* The head's value when it is not the cached callee: when it fits it
 * becomes opt1 (true), else false with that value in last_function. */
template <typename Fits> inline bool recheck_by_lookup(zv_scheme *sc, zv_pointer code, Fits fits) {
  zv_pointer f = lookup(sc, car(code));
  if (f == opt1(code)) return true;
  if (f && fits(f)) {
    set_opt1(code, f);
    return true;
  }
  sc->last_function = f;
  return false;
}

/* The lookups of the re-checks below, out of line: each re-check is the
 * cached callee at once, else its lookup. */
[[gnu::noinline]] bool ok_by_lookup(zv_scheme *sc, zv_pointer code, uint16_t type, int32_t args) {
  return recheck_by_lookup(sc, code, [=](zv_pointer f) {
    return uint16_t(full_type(f)) == type && !has_methods(f) && arity_is(sc, f, args);
  });
}

[[gnu::noinline]] bool fine_by_lookup(zv_scheme *sc, zv_pointer code, uint16_t type, int32_t args) {
  return recheck_by_lookup(sc, code, [=](zv_pointer f) {
    return (uint16_t(full_type(f)) & CLOSURE_FINE_MASK) == type && !has_methods(f) && arity_is(sc, f, args);
  });
}

} // namespace

bool closure_is_ok_1(zv_scheme *sc, zv_pointer code, uint16_t type, int32_t args) {
  return sole_binding_is_cached(sc, code) || ok_by_lookup(sc, code, type, args);
}

bool closure_is_fine_1(zv_scheme *sc, zv_pointer code, uint16_t type, int32_t args) {
  return sole_binding_is_cached(sc, code) || fine_by_lookup(sc, code, type, args);
}

bool closure_is_eq(zv_scheme *sc) {
  zv_pointer code = sc->code;
  return sole_binding_is_cached(sc, code) || recheck_by_lookup(sc, code, [](zv_pointer) { return false; });
}

bool closure_takes_rest_only(zv_scheme *sc, zv_pointer code) {
  return sole_binding_is_cached(sc, code) || recheck_by_lookup(sc, code, [](zv_pointer f) {
           return (uint16_t(full_type(f)) & CLOSURE_FINE_MASK) == T_CLOSURE && !has_methods(f) &&
                  is_symbol(closure_args(f));
         });
}

bool closure_np_is_ok_1(zv_scheme *sc, zv_pointer code) {
  return sole_binding_is_cached(sc, code) ||
         recheck_by_lookup(sc, code, [](zv_pointer f) { return type(f) == T_CLOSURE && !has_methods(f); });
}

/* ---- a safe closure's own let ---- */

namespace {

/* let is a let made inside target, or target itself: the lets made since
 * target got its id have larger ids, so the walk stops at the first older one. */
bool reaches_let(zv_scheme *sc, zv_pointer x, zv_pointer target) {
  int64_t id = let_id(target);
  for (int steps = 0; is_let(x) && x != sc->rootlet && let_id(x) >= id; x = let_outlet(x)) {
    if (x == target) return true;
    if (++steps > 256) return true; /* too far to tell: count it as reached */
  }
  return false;
}

} // namespace

bool own_let_fits(zv_pointer f, zv_pointer let) {
  if (!is_let(let) || !is_funclet(let)) return false;
  zv_pointer p = closure_args(f), slot = let_slots(let);
  for (; is_pair(p); p = cdr(p), slot = next_slot(slot))
    if (!slot || slot_symbol(slot) != car(p)) return false;
  return is_null(p) && !slot;
}

#ifdef ZV_DEBUG
/* Reports on stderr and aborts: a safe closure's own let was about to be
 * refilled while a frame of a running activation still held it. */
[[noreturn]] __attribute__((cold, noinline)) static void own_let_in_use(zv_pointer f) {
  fprintf(stderr, "zv: the own let of %p is refilled while an activation of it runs\n", static_cast<void *>(f));
  abort();
}
#endif

bool own_let_is_free(zv_scheme *sc, zv_pointer f, zv_pointer let, int64_t depth) {
  int64_t last = f->object.func.own_let_depth;
  /* At or below the depth of the last refill, that call has returned (or is
   * ending in a tail call, which reads nothing of its let any more). Above
   * it, the call runs on only if its let (or a let inside it) is still the
   * let of a frame above that depth or the current one. */
  if (depth > last) {
    if (reaches_let(sc, sc->curlet, let)) return false;
    for (zv_pointer *w = sc->stack_end - FRAME_WORDS; w >= sc->stack_start + last; w -= FRAME_WORDS)
      if (reaches_let(sc, w[1], let)) return false;
  }
#ifdef ZV_DEBUG
  /* no frame beneath the call (the most recent ones, to bound the cost) holds it either */
  zv_pointer *top = sc->stack_start + depth;
  zv_pointer *floor = (depth > 4096) ? top - 4096 : sc->stack_start;
  for (zv_pointer *w = top - FRAME_WORDS; w >= floor; w -= FRAME_WORDS)
    if (w[1] == let) own_let_in_use(f);
#endif
  return true;
}

/* ---- calls on symbols, constants and fx arguments ---- */

namespace {

inline zv_pointer value_at(zv_scheme *sc, const waiting_values &w, int32_t i) {
  zv_pointer *f = w.frame(sc);
  if (!w.listed) return f[(i / 3) * FRAME_WORDS + waiting_word(i)];
  zv_pointer p = f[2];
  while (i-- > 0) p = cdr(p);
  return car(p);
}

inline void end_waiting(zv_scheme *sc, const waiting_values &w) {
  if (w.listed) release_safe_list(sc, w.frame(sc)[2]);
  sc->stack_end = w.frame(sc);
}

/* The number of argument holders of code when it is params, else -1 (the
 * code was changed since it was classified: the count stops one past). */
inline int32_t argument_count(zv_pointer code, int32_t params) {
  int32_t n = 0;
  zv_pointer p = cdr(code);
  for (; is_pair(p) && n <= params; p = cdr(p)) n++;
  return (n == params && !is_pair(p)) ? n : -1;
}

/* Computes every argument of code into w; false (nothing left behind) when
 * one needs the evaluator or the arguments no longer fit f's parameters. */
bool compute_arguments(zv_scheme *sc, zv_pointer code, zv_pointer f, waiting_values &w) {
  int32_t params = 0;
  for (zv_pointer p = closure_args(f); is_pair(p); p = cdr(p)) params++;
  int32_t n = argument_count(code, params);
  if (n < 0) return false;
  w.n = n;
  w.listed = (n > 2);
  w.at = stack_depth(sc);
  push_stack(sc, OP_GC_PROTECT, sc->nil, sc->nil);
  if (n > 2) w.frame(sc)[2] = safe_list_if_possible(sc, n);
  int32_t i = 0;
  for (zv_pointer h = cdr(code); is_pair(h); h = cdr(h), i++) {
    zv_pointer v;
    if (!arg_value(sc, h, &v)) {
      end_waiting(sc, w);
      return false;
    }
    zv_pointer *f = w.frame(sc);
    if (n <= 2)
      f[(i == 0) ? 2 : 0] = v;
    else {
      zv_pointer p = f[2];
      for (int32_t k = 0; k < i; k++) p = cdr(p);
      set_car(p, v);
    }
  }
  return true;
}

} // namespace

void bind_arguments(zv_scheme *sc, zv_pointer f, waiting_values &w) {
  zv_pointer let = closure_let(f);
  if (has_flag(f, T_SAFE_CLOSURE) && own_let_fits(f, let)) {
    if (w.n == 0) {
      end_waiting(sc, w);
      sc->curlet = let; /* nothing to refill: the let is only the body's outlet */
      return;
    }
    if (own_let_is_free(sc, f, let, w.at)) {
      /* nothing allocates from here on: the values stay where they wait until the refill is done */
      int64_t id = next_let_id(sc);
      let_set_id(let, id);
      int32_t i = 0;
      for (zv_pointer slot = let_slots(let); slot; slot = next_slot(slot), i++) {
        slot_set_value(slot, value_at(sc, w, i));
        cache_local_binding(slot_symbol(slot), id, slot);
      }
      end_waiting(sc, w);
      f->object.func.own_let_depth = uint32_t(stack_depth(sc));
      sc->curlet = let;
      return;
    }
    /* another activation still reads the own let: this one gets a new let */
  }
  if (w.n < 64)
    bind_in_new_let(sc, f, [&](int32_t i) { return value_at(sc, w, i); });
  else {
    zv_pointer e = make_let(sc, let);
    sc->curlet = e;
    zv_pointer last = nullptr, p = closure_args(f);
    for (int32_t i = 0; is_pair(p); p = cdr(p), i++) last = bind_parameter(sc, e, last, car(p), value_at(sc, w, i));
  }
  end_waiting(sc, w);
}

bool apply_waiting_spliced(zv_scheme *sc, zv_pointer f, zv_pointer call, waiting_values &w) {
  int32_t i = 0;
  while (i < w.n && !is_multiple_value(value_at(sc, w, i))) i++;
  if (i == w.n) return false;
  zv_pointer lst = sc->nil;
  for (int32_t i = w.n - 1; i >= 0; i--) {
    sc->temp9 = lst;
    lst = cons(sc, value_at(sc, w, i), lst);
  }
  sc->temp9 = sc->nil;
  zv_pointer args = splice_operand_values(sc, lst);
  end_waiting(sc, w);
  apply_next(sc, f, call, args);
  return true;
}

/* Before f's parameters are bound (code holds the call): f's body as the
 * arguments left it (one may have changed a binding it relies on), as on
 * the general path, whose application looks at the body once the
 * arguments are in. Its test at the entry epoch also tells whether several
 * values may wait among the arguments (an fx argument whose holder a
 * rebinding stripped while the step was under way): then f goes to the
 * general application on them (apply_waiting_spliced), and true. */
[[gnu::cold, gnu::noinline]] static bool enter_stale_body(zv_scheme *sc, zv_pointer f, waiting_values &w) {
  /* code holds the call again: an fx function gives the registers back */
  if (operand_values_wait(sc) && apply_waiting_spliced(sc, f, sc->code, w)) return true;
  refresh_closure_body(sc, f);
  return false;
}

/* A closure call whose body does not carry the entry epoch, as
 * enter_stale_body takes it: the call's value is ready, or the call enters
 * the body once the parameters are bound, after a begin hook that is set
 * (which the test tells too) ran for it. */
[[gnu::cold, gnu::noinline]] static closure_call_t enter_stale_call(zv_scheme *sc, zv_pointer f, waiting_values &w) {
  if (enter_stale_body(sc, f, w)) return CLOSURE_VALUE;
  bind_arguments(sc, f, w);
  sc->code = closure_body(f);
  begin_hook_at_call(sc, sc->code);
  return CLOSURE_BODY;
}

closure_call_t op_closure_call(zv_scheme *sc) {
  zv_pointer code = sc->code, f = opt1(code);
  check_stack_size(sc);
  waiting_values w;
  if (!compute_arguments(sc, code, f, w)) return CLOSURE_RECLASSIFY;
  if (!body_is_current(sc, closure_body(f))) [[unlikely]]
    return enter_stale_call(sc, f, w);
  bind_arguments(sc, f, w);
  sc->code = closure_body(f);
  return CLOSURE_BODY;
}

closure_call_t op_safe_closure_fx(zv_scheme *sc) {
  closure_call_t bound = op_closure_call(sc);
  /* the body as it is now (after the arguments ran): its fx function was chosen for this very form */
  zv_pointer body = sc->code;
  if (bound != CLOSURE_BODY || !is_fx_body(body)) return bound;
  /* recorded as the general path records a body form it starts */
  set_current_code(sc, car(body));
  sc->value = delivered_operand_value(sc, fx_call(sc, body));
  return CLOSURE_VALUE;
}

void op_thunk_any(zv_scheme *sc) {
  zv_pointer f = opt1(sc->code);
  check_stack_size(sc);
  check_body_epoch(sc, f);
  zv_pointer e = make_let(sc, closure_let(f));
  sc->curlet = e;
  bind_parameter(sc, e, nullptr, closure_args(f), sc->nil);
  sc->code = closure_body(f);
  begin_hook_at_call(sc, sc->code);
}

closure_call_t op_any_closure_na(zv_scheme *sc) {
  zv_pointer code = sc->code, f = opt1(code);
  check_stack_size(sc);
  /* the rest parameter gets a list of its own: the caller may keep it */
  if (argument_count(code, int32_t(opt3_count(cdr(code)))) < 0) return CLOSURE_RECLASSIFY;
  sc->args = sc->nil;
  for (zv_pointer h = cdr(code); is_pair(h); h = cdr(h)) {
    zv_pointer v;
    if (!arg_value(sc, h, &v)) return CLOSURE_RECLASSIFY;
    sc->value = v;
    sc->args = cons(sc, v, sc->args);
  }
  sc->args = proper_list_reverse_in_place(sc, sc->args);
  /* the body as the arguments left it; several values among them go to the
   * general application (see enter_stale_body) */
  if (!body_is_current(sc, closure_body(f))) [[unlikely]] {
    if (operand_values_wait(sc) && holds_operand_values(sc->args)) {
      apply_next(sc, f, code, splice_operand_values(sc, sc->args));
      return CLOSURE_VALUE;
    }
    refresh_closure_body(sc, f);
  }
  zv_pointer e = make_let(sc, closure_let(f));
  sc->curlet = e;
  bind_parameter(sc, e, nullptr, closure_args(f), sc->args);
  sc->code = closure_body(f);
  begin_hook_at_call(sc, sc->code);
  return CLOSURE_BODY;
}

/* ---- calls with evaluated arguments ---- */

namespace {

/* Gathers the values of the holders from h on, newest first in args; the
 * callee waits on the op stack. An argument that needs the evaluator gets a
 * frame of resume, which keeps the call in its code word and the holders
 * after that argument at the head of args: true, code is that argument.
 * False: code is the callee and args its arguments in order. */
bool collect_np_args(zv_scheme *sc, zv_pointer h, opcode_t resume) {
  for (; is_pair(h); h = cdr(h)) {
    zv_pointer v;
    if (!is_pair(car(h)) || (has_flag(h, T_HAS_FX) && fx_proc(h))) {
      arg_value(sc, h, &v);
      sc->value = v;
      sc->args = cons(sc, v, sc->args);
      continue;
    }
    if (sc->stack_end >= sc->stack_resize_trigger) resize_stack(sc);
    sc->args = cons(sc, cdr(h), sc->args);
    push_stack(sc, (resume == OP_ANY_CLOSURE_NP_1 && !is_pair(cdr(h))) ? OP_ANY_CLOSURE_NP_2 : resume, sc->args,
               sc->code);
    sc->code = car(h);
    return true;
  }
  sc->args = proper_list_reverse_in_place(sc, sc->args);
  if (operand_values_wait(sc)) [[unlikely]]
    sc->args = splice_operand_values(sc, sc->args);
  sc->code = pop_op_stack(sc);
  return false;
}

} // namespace

bool any_closure_np_after(zv_scheme *sc, zv_pointer call, zv_pointer h) {
  push_op_stack_call(sc, opt1(call), call);
  sc->args = cons(sc, sc->args, sc->nil);
  if (collect_np_args(sc, h, OP_ANY_CLOSURE_NP_1)) return true;
  apply_next(sc, sc->code, call, sc->args);
  return false;
}

bool any_closure_np_fits(zv_scheme *sc) { return argument_count(sc->code, int32_t(opt3_count(cdr(sc->code)))) >= 0; }

bool op_any_closure_np(zv_scheme *sc) {
  check_stack_size(sc);
  /* the callee is the one the head named when the call began, as on the
   * general path, with the call beside it for its arity errors */
  push_op_stack_call(sc, opt1(sc->code), sc->code);
  sc->args = sc->nil;
  return collect_np_args(sc, cdr(sc->code), OP_ANY_CLOSURE_NP_1);
}

/* The holders still to do wait at the head of args; the argument's value
 * takes their place. */
bool op_any_closure_np_1(zv_scheme *sc) {
  zv_pointer h = car(sc->args);
  set_car(sc->args, sc->value);
  return collect_np_args(sc, h, OP_ANY_CLOSURE_NP_1);
}

bool op_any_closure_np_mv(zv_scheme *sc) {
  zv_pointer h = car(sc->args);
  sc->args = cdr(sc->args);
  if (is_multiple_value(sc->value)) {
    clear_flag(sc->value, T_VALUES);
    sc->args = revappend(sc, sc->value, sc->args);
  } else
    sc->args = cons(sc, sc->value, sc->args);
  return collect_np_args(sc, h, OP_ANY_CLOSURE_NP_MV);
}
