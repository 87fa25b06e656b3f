/* dynamic-wind: the winder cell, the built-in and its variants, the
 * evaluator step that moves a winder from init to body to finish, and the
 * host entry zv_dynamic_wind. Leaving and re-entering a body by a jump is
 * handled by the walks of continuations, exits and errors. */
#include <string.h>

#include "core/cell.h"
#include "core/continuations.h"
#include "core/heap.h"
#include "core/lets.h"
#include "core/protect.h"
#include "core/stacks.h"
#include "data/lists.h"
#include "data/strings.h"
#include "eval/c_functions.h"
#include "eval/error.h"
#include "eval/eval.h"
#include "eval/eval_internal.h"
#include "eval/values.h"
#include "io/ports.h"

static_assert(T_DYNAMIC_WIND == 26 && DWIND_INIT == 0 && DWIND_BODY == 1 && DWIND_FINISH == 2, "winder");

/* Delivers the body's result to the frame below: a multiple-values result
 * goes through splice_in_values like values arriving there directly. */
static inline zv_pointer pass_values(zv_scheme *sc, zv_pointer v) {
  return is_multiple_value(v) ? splice_in_values(sc, v) : v;
}

/* Acceptable as init or finish: something applicable to no arguments, or #f. */
static bool is_dwind_thunk(zv_scheme *sc, zv_pointer x) {
  switch (type(x)) {
  case T_CONTINUATION:
  case T_GOTO:
  case T_C_RST_NO_REQ_FUNCTION:
    return true;
  case T_CLOSURE:
  case T_CLOSURE_STAR:
  case T_MACRO:
  case T_MACRO_STAR:
  case T_BACRO:
  case T_BACRO_STAR:
    return is_null(closure_args(x));
  case T_C_FUNCTION:
  case T_C_MACRO:
    return c_function_required_args(x) == 0 && c_function_all_args(x) >= 0;
  case T_C_FUNCTION_STAR:
    return c_function_all_args(x) >= 0;
  default:
    return x == sc->F;
  }
}

/* #f for a closure whose call can be skipped: one form that is a constant,
 * a variable or a quote form. */
static zv_pointer closure_or_f(zv_scheme *sc, zv_pointer p) {
  if (type(p) != T_CLOSURE) return p;
  zv_pointer body = closure_body(p);
  if (!is_pair(body) || !is_null(cdr(body))) return p;
  zv_pointer form = car(body);
  if (!is_pair(form) || car(form) == sc->quote_symbol) return sc->F;
  return p;
}

/* A copy of the thunk inp that runs under a baffle of its own, so that no
 * continuation captured inside it can be re-entered from outside. */
static zv_pointer make_baffled_closure(zv_scheme *sc, zv_pointer inp) {
  zv_pointer e = make_let_slowly(sc, closure_let(inp));
  set_flag(e, T_BAFFLE_LET);
  e->object.envr.edat.key = sc->baffle_ctr++;
  gc_protect_via_stack(sc, sc->curlet);
  sc->curlet = e;
  zv_pointer c = make_closure(sc, sc->nil, closure_body(inp), type(inp), 0);
  sc->curlet = sc->stack_end[-FRAME_WORDS + 2];
  gc_unprotect_via_stack(sc);
  return c;
}

[[noreturn]] __attribute__((cold, noinline)) static void dwind_arg_error(zv_scheme *sc, zv_pointer args, zv_pointer arg,
                                                                          int32_t n, const char *descr) {
  method_or_bust_with_type(sc, arg, sc->dynamic_wind_symbol, args, wrap_string(sc, descr, zv_int(strlen(descr))), n);
  raise_returned(__func__);
}

zv_pointer g_dynamic_wind(zv_scheme *sc, zv_pointer args) {
  zv_pointer init = car(args), body = cadr(args), finish = caddr(args);
  /* an open object's method answers instead; its result is the call's value */
  if (!is_dwind_thunk(sc, init)) {
    if (has_active_methods(sc, init)) return method_or_bust_with_type(sc, init, sc->dynamic_wind_symbol, args, sc->F, 1);
    dwind_arg_error(sc, args, init, 1, "a thunk or #f");
  }
  if (type(body) < T_GOTO || !zv_is_aritable(sc, body, 0)) {
    if (has_active_methods(sc, body)) return method_or_bust_with_type(sc, body, sc->dynamic_wind_symbol, args, sc->F, 2);
    dwind_arg_error(sc, args, body, 2, "a thunk");
  }
  if (!is_dwind_thunk(sc, finish)) {
    if (has_active_methods(sc, finish))
      return method_or_bust_with_type(sc, finish, sc->dynamic_wind_symbol, args, sc->F, 3);
    dwind_arg_error(sc, args, finish, 3, "a thunk or #f");
  }
  return g_dynamic_wind_unchecked(sc, args);
}

/* The winder's frame, then the frame that applies its first thunk. */
static zv_pointer start_dynamic_wind(zv_scheme *sc, zv_pointer init, zv_pointer body, zv_pointer finish) {
  zv_pointer p = new_cell(sc, T_DYNAMIC_WIND);
  p->object.winder.in = closure_or_f(sc, init);
  p->object.winder.body = body;
  p->object.winder.out = closure_or_f(sc, finish);
  p->object.winder.state = DWIND_INIT;
  check_stack_size(sc);
  push_stack(sc, OP_DYNAMIC_WIND, sc->nil, p);
  zv_pointer in = p->object.winder.in, out = p->object.winder.out;
  if (is_any_closure(in) && !has_flag(in, T_SAFE_CLOSURE)) p->object.winder.in = make_baffled_closure(sc, in);
  if (is_any_closure(out) && !has_flag(out, T_SAFE_CLOSURE)) p->object.winder.out = make_baffled_closure(sc, out);
  if (p->object.winder.in != sc->F)
    push_stack(sc, OP_APPLY, sc->nil, p->object.winder.in);
  else {
    p->object.winder.state = DWIND_BODY;
    push_stack(sc, OP_APPLY, sc->nil, body);
  }
  return sc->F;
}

/* The three arguments are in args, which the caller keeps alive. */
zv_pointer g_dynamic_wind_unchecked(zv_scheme *sc, zv_pointer args) {
  return start_dynamic_wind(sc, car(args), cadr(args), caddr(args));
}

zv_pointer g_dynamic_wind_init(zv_scheme *sc, zv_pointer args) {
  return start_dynamic_wind(sc, car(args), cadr(args), sc->F);
}

zv_pointer g_dynamic_wind_body(zv_scheme *sc, zv_pointer args) {
  check_stack_size(sc);
  push_stack(sc, OP_APPLY, sc->nil, cadr(args));
  return sc->F;
}

bool op_dynamic_wind(zv_scheme *sc) {
  zv_pointer w = sc->code;
  switch (w->object.winder.state) {
  case DWIND_INIT:
    w->object.winder.state = DWIND_BODY;
    check_stack_size(sc);
    push_stack(sc, OP_DYNAMIC_WIND, sc->nil, w);
    sc->code = w->object.winder.body;
    sc->args = sc->nil;
    return true;
  case DWIND_BODY:
    w->object.winder.state = DWIND_FINISH;
    if (w->object.winder.out != sc->F) {
      check_stack_size(sc);
      push_stack(sc, OP_DYNAMIC_WIND, sc->value, w);
      sc->code = w->object.winder.out;
      sc->args = sc->nil;
      return true;
    }
    sc->value = pass_values(sc, sc->value);
    return false;
  default:
    sc->value = pass_values(sc, sc->args);
    return false;
  }
}

/* ---- the host entry ---- */

namespace {
struct dwind_call_t {
  zv_pointer init, body, finish;
};
} // namespace

static void dynamic_wind_body(zv_scheme *sc, void *data) {
  dwind_call_t *d = (dwind_call_t *)data;
  check_stack_size(sc);
  push_stack_direct(sc, OP_EVAL_DONE);
  /* the three stay reachable in two frames while the winder is made */
  push_stack(sc, OP_GC_PROTECT, d->body, d->init);
  push_stack(sc, OP_GC_PROTECT, d->finish, d->finish);
  zv_pointer p = new_cell(sc, T_DYNAMIC_WIND);
  sc->stack_end -= 2 * FRAME_WORDS;
  p->object.winder.in = d->init;
  p->object.winder.body = d->body;
  p->object.winder.out = d->finish;
  sc->args = sc->nil;
  push_stack(sc, OP_DYNAMIC_WIND, sc->nil, p);
  if (d->init != sc->F) {
    p->object.winder.state = DWIND_INIT;
    sc->code = d->init;
  } else {
    p->object.winder.state = DWIND_BODY;
    sc->code = d->body;
  }
  eval(sc, OP_APPLY);
}

extern "C" zv_pointer zv_dynamic_wind(zv_scheme *sc, zv_pointer init, zv_pointer body, zv_pointer finish) {
  dwind_call_t d = {init, body, finish};
  const bool outermost = !sc->longjmp_ok;
  const int64_t depth = stack_depth(sc);
  run_with_jump_point(sc, DYNAMIC_WIND_SET_JUMP, dynamic_wind_body, &d);
  /* body's values reached the entry's own frame */
  return entry_result(sc, depth, outermost);
}

/* ---- the chooser ---- */

/* A literal thunk: (lambda () form ...), lambda not rebound locally. */
bool is_ok_thunk(zv_scheme *sc, zv_pointer arg) {
  return is_pair(arg) && car(arg) == sc->lambda_symbol && has_flag(sc->lambda_symbol, T_GLOBAL) &&
         is_pair(cdr(arg)) && is_null(cadr(arg)) && is_pair(cddr(arg)) && zv_is_proper_list(sc, cddr(arg));
}

/* Literal thunks and #f need none of dynamic-wind's checks; without thunks
 * around it the body is simply called. */
zv_pointer dynamic_wind_chooser(zv_scheme *sc, zv_pointer f, int32_t args, zv_pointer expr, bool) {
  if (args != 3 || !is_ok_thunk(sc, caddr(expr))) return f;
  zv_pointer init = cadr(expr), finish = car(cdddr(expr));
  if (init == sc->F && finish == sc->F) return sc->dynamic_wind_body;
  bool init_ok = init == sc->F || is_ok_thunk(sc, init);
  bool finish_ok = finish == sc->F || is_ok_thunk(sc, finish);
  if (is_ok_thunk(sc, init) && finish == sc->F) return sc->dynamic_wind_init;
  if (init_ok && finish_ok) return sc->dynamic_wind_unchecked;
  return f;
}
