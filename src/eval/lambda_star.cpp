/* Binding optional and keyword arguments: closures* (made by lambda* and
 * define*) and macros* bind positional arguments, :key value pairs, a rest
 * parameter and defaults in a let; C functions* get one value per
 * parameter in a list. Defaults that are forms are evaluated by the loop
 * through OP_LAMBDA_STAR_DEFAULT frames, left to right, after every argument
 * has been placed, so a default sees the parameters before it. */
#include "eval/lambda_star.h"

#include <string.h>

#include "core/cell.h"
#include "core/lets.h"
#include "core/scratch.h"
#include "core/stacks.h"
#include "core/symbols.h"
#include "data/lists.h"
#include "data/map.h"
#include "data/strings.h"
#include "eval/c_functions.h"
#include "eval/error.h"
#include "eval/eval_internal.h"
#include "io/format.h"
#include "io/ports.h"
#include "optimizer/hooks.h"

/* ---- errors ---- */


[[noreturn]] __attribute__((cold, noinline)) static void star_error(zv_scheme *sc, zv_pointer type, zv_pointer info) {
  zv_error(sc, type, info);
  raise_returned(__func__);
}

[[noreturn]] __attribute__((cold, noinline)) static void parameter_set_twice_error(zv_scheme *sc, zv_pointer what,
                                                                                   zv_pointer args) {
  star_error(sc, sc->wrong_type_arg_symbol, set_elist_3(sc, text(sc, "parameter set twice, ~S in ~S"), what, args));
}

[[noreturn]] __attribute__((cold, noinline)) static void rest_by_keyword_error(zv_scheme *sc, zv_pointer name,
                                                                               zv_pointer value) {
  star_error(sc, sc->wrong_type_arg_symbol,
             set_elist_3(sc, text(sc, "can't set rest argument ~S to ~S via keyword"), name, value));
}

/* The closure* f as messages name it: by its name, or, anonymous, by the call
 * it is applied from: that of the built-in whose loop applies it, else the
 * call the evaluator applies it from (whichever form ran last differs
 * between runs). */
static zv_pointer star_closure_name(zv_scheme *sc, zv_pointer f) {
  zv_pointer name = closure_name(sc, f);
  if (!is_symbol(name)) {
    zv_pointer call = loop_call(sc, f);
    if (!call) call = applied_call(sc, f);
    if (call) name = call;
  }
  return name;
}

/* "~A: ...: ~S in ~S" errors naming the closure, the arguments left and all arguments. */
[[noreturn]] __attribute__((cold, noinline)) static void closure_star_args_error(zv_scheme *sc, const char *ctrl,
                                                                                 zv_pointer rest, zv_pointer all) {
  star_error(sc, sc->wrong_type_arg_symbol,
             set_elist_4(sc, text(sc, ctrl), star_closure_name(sc, sc->code), rest, all));
}

/* ---- slots ---- */

static inline bool slot_is_checked(zv_pointer slot) { return has_flag(slot, T_CHECKED); }
static inline void slot_set_checked(zv_pointer slot) { set_flag(slot, T_CHECKED); }

/* The rest argument: a tail of the argument list, which is the call's own
 * fresh list except when it was lent out (a permanent scratch list, reused
 * by the next call): such a list is copied, so the closure never keeps it. */
static zv_pointer rest_argument(zv_scheme *sc, zv_pointer all_args, zv_pointer rest) {
  if (is_pair(rest) && (!in_heap(all_args) || safe_list_is_in_use(all_args) || !in_heap(rest)))
    return copy_proper_list(sc, rest);
  return rest;
}

/* Sets one slot from a keyword argument (or the rest list): a slot already
 * set is an error, and so, with check_rest, is a rest slot. */
static zv_pointer star_set(zv_scheme *sc, zv_pointer slot, zv_pointer value, bool check_rest) {
  if (slot_is_checked(slot)) parameter_set_twice_error(sc, slot_symbol(slot), sc->args);
  if (check_rest && has_flag(slot, T_REST_SLOT)) rest_by_keyword_error(sc, slot_symbol(slot), value);
  slot_set_checked(slot);
  slot_set_value(slot, value);
  return value;
}

/* The slot of curlet named by sym gets value (slot is tried first); #<no-value> when none binds sym. */
static zv_pointer lambda_star_argument_set_value(zv_scheme *sc, zv_pointer sym, zv_pointer value, zv_pointer slot,
                                                 bool check_rest) {
  if (value == sc->no_value) value = sc->unspecified;
  if (slot && is_slot(slot) && slot_symbol(slot) == sym) return star_set(sc, slot, value, check_rest);
  for (zv_pointer y = let_slots(sc->curlet); y; y = next_slot(y))
    if (slot_symbol(y) == sym) return star_set(sc, y, value, check_rest);
  return sc->no_value;
}

/* ---- distributing the arguments ---- */

zv_pointer lambda_star_set_args(zv_scheme *sc) {
  zv_pointer f = sc->code, all_args = sc->args;
  zv_pointer pars = closure_args(f), arg_vals = all_args, slot = let_slots(sc->curlet), last = sc->F;
  bool allow_other_keys = is_pair(pars) && has_flag(pars, T_ALLOW_OTHER_KEYS);
  bool rest_met = false;

  while (is_pair(pars) && is_pair(arg_vals)) {
    zv_pointer arg = car(arg_vals);
    if (car(pars) == sc->rest_keyword) {
      zv_pointer name = cadr(pars);
      if (is_keyword(arg) && is_pair(cdr(arg_vals)) && keyword_symbol(arg) == name)
        rest_by_keyword_error(sc, name, cadr(arg_vals));
      rest_met = true;
      last = lambda_star_argument_set_value(sc, name, rest_argument(sc, all_args, arg_vals), slot, false);
      arg_vals = cdr(arg_vals);
      pars = cddr(pars);
      slot = next_slot(slot);
      continue;
    }
    if (is_keyword(arg)) {
      if (!is_pair(cdr(arg_vals))) {
        if (!sc->accept_all_keyword_arguments)
          closure_star_args_error(sc, "~A: keyword argument's value is missing: ~S in ~S", arg_vals, all_args);
        slot_set_checked(slot);
        slot_set_value(slot, arg);
        last = arg;
        arg_vals = cdr(arg_vals);
      } else {
        zv_pointer v = lambda_star_argument_set_value(sc, keyword_symbol(arg), cadr(arg_vals), slot, true);
        if (v != sc->no_value) {
          last = v;
          arg_vals = cddr(arg_vals);
        } else if (allow_other_keys) {
          arg_vals = cddr(arg_vals);
          continue; /* an unknown key takes no parameter's place */
        } else if (sc->accept_all_keyword_arguments) {
          slot_set_checked(slot);
          slot_set_value(slot, arg);
          last = arg;
          arg_vals = cdr(arg_vals);
        } else
          closure_star_args_error(sc, "~A: unknown key: ~S in ~S", arg_vals, all_args);
      }
    } else {
      if (slot_is_checked(slot)) parameter_set_twice_error(sc, slot_symbol(slot), sc->args);
      slot_set_checked(slot);
      slot_set_value(slot, arg);
      last = arg;
      arg_vals = cdr(arg_vals);
    }
    pars = cdr(pars);
    slot = next_slot(slot);
  }

  if (is_null(arg_vals)) return last;
  if (is_null(pars)) {
    if (rest_met) return last;
    if (!allow_other_keys)
      star_error(sc, sc->wrong_number_of_args_symbol,
                 set_elist_3(sc, text(sc, "too many arguments: ((lambda* ~S ...)~{~^ ~S~})"), closure_args(f),
                             all_args));
    /* what is left must be key/value pairs; a key may not name a parameter already set */
    for (zv_pointer x = arg_vals; !is_null(x); x = cddr(x)) {
      if (!is_pair(x) || !is_keyword(car(x)) || !is_pair(cdr(x)))
        star_error(sc, sc->wrong_type_arg_symbol,
                   set_elist_3(sc, text(sc, "~A: not a key/value pair: ~S"), star_closure_name(sc, f), arg_vals));
      zv_pointer sym = keyword_symbol(car(x));
      for (zv_pointer y = let_slots(sc->curlet); y; y = next_slot(y))
        if (slot_symbol(y) == sym && slot_is_checked(y)) parameter_set_twice_error(sc, sym, sc->args);
    }
    return last;
  }
  if (is_symbol(pars)) { /* a dotted rest name takes what is left */
    if (is_keyword(car(arg_vals)) && keyword_symbol(car(arg_vals)) == pars)
      rest_by_keyword_error(sc, pars, is_pair(cdr(arg_vals)) ? cadr(arg_vals) : sc->nil);
    last = rest_argument(sc, all_args, arg_vals);
    slot_set_checked(slot);
    slot_set_value(slot, last);
  }
  return last;
}

/* ---- defaults ---- */

/* The value of sym where the closure* in code was made: outside the let of
 * its parameters (which is the safe closure*'s own let, or a let made in
 * it, or a new let in the closure's let); #<undefined> when nothing binds it. */
static zv_pointer value_outside_parameters(zv_scheme *sc, zv_pointer sym) {
  zv_pointer out = let_outlet(sc->curlet), f = sc->code;
  if (is_any_closure(f) && out == closure_let(f) && is_let(out) && is_funclet(out) && let_slots(out))
    out = let_outlet(out); /* the own let of the closure*, holding stale parameters */
  zv_pointer slot = (is_let(out) && !is_rootlet(sc, out)) ? lookup_slot_from(sym, out) : global_slot(sym);
  return is_slot(slot) ? slot_value(slot) : sc->undefined;
}

bool lambda_star_default(zv_scheme *sc) {
  for (zv_pointer z = sc->args; z && is_slot(z); z = next_slot(z)) {
    if (slot_value(z) != sc->undefined || !has_flag(z, T_HAS_EXPRESSION) || slot_is_checked(z)) continue;
    zv_pointer val = slot_expression(z);
    if (is_symbol(val)) {
      zv_pointer v = lookup_from(sc, val, sc->curlet);
      if (!v) v = unbound_variable(sc, val);
      if (v == sc->undefined) {
        /* the default names a parameter not yet filled, or itself: look outside */
        v = value_outside_parameters(sc, val);
        if (v == sc->undefined)
          star_error(sc, sc->syntax_error_symbol,
                     set_elist_2(sc, text(sc, "lambda* defaults: ~A is unbound"), slot_symbol(z)));
      }
      slot_set_value(z, v);
    } else if (is_pair(val)) {
      if (car(val) == sc->quote_symbol) {
        if (!is_pair(cdr(val)) || !is_null(cddr(val)))
          star_error(sc, sc->syntax_error_symbol, set_elist_2(sc, text(sc, "lambda* default: ~A is messed up"), val));
        slot_set_value(z, cadr(val));
      } else {
        check_stack_size(sc);
        push_stack(sc, OP_LAMBDA_STAR_DEFAULT, z, sc->code);
        sc->code = val;
        return true;
      }
    } else
      slot_set_value(z, val);
  }
  sc->args = sc->nil;
  return false;
}

bool op_lambda_star_default(zv_scheme *sc) {
  zv_pointer z = sc->args;
  if (is_multiple_value(sc->value))
    star_error(sc, sc->syntax_error_symbol,
               set_elist_2(sc, text(sc, "lambda*: argument default value can't be ~S"),
                           cons(sc, sc->values_symbol, sc->value)));
  slot_set_value(z, sc->value);
  sc->args = next_slot(z);
  if (lambda_star_default(sc)) return true;
  pop_stack(sc); /* the registers saved by set_star_args */
  sc->code = closure_body(sc->code);
  return false;
}

/* The arguments, then the defaults from slot top on. */
static bool set_star_args(zv_scheme *sc, zv_pointer top) {
  lambda_star_set_args(sc);
  sc->args = top;
  if (is_slot(top)) {
    check_stack_size(sc);
    push_stack(sc, OP_GC_PROTECT, sc->args, sc->code);
    if (lambda_star_default(sc)) return true;
    pop_stack(sc);
  }
  sc->code = closure_body(sc->code);
  return false;
}

/* ---- the binders ---- */

/* The own let of closure* f holds its parameters' slots (an empty parameter
 * list needs none). */
static inline bool own_star_let_fits(zv_pointer f, zv_pointer let) {
  return is_let(let) && is_funclet(let) && (let_slots(let) || is_null(closure_args(f)));
}

bool apply_safe_closure_star_1(zv_scheme *sc) {
  zv_pointer f = sc->code, let = closure_let(f);
  int64_t depth = stack_depth(sc);
  if (!own_star_let_fits(f, let) || !own_let_is_free(sc, f, let, depth)) {
    /* another activation (a default that calls f, say) still reads the own
     * let: this call binds in a new let, as an unsafe closure* does */
    check_stack_size(sc);
    sc->curlet = make_let_slowly(sc, let);
    return apply_unsafe_closure_star_1(sc);
  }
  f->object.func.own_let_depth = uint32_t(depth);
  int64_t id = next_let_id(sc);
  let_set_id(let, id);
  for (zv_pointer z = let_slots(let); z; z = next_slot(z)) cache_local_binding(slot_symbol(z), id, z);
  sc->curlet = let;
  if (has_flag(f, T_NO_DEFAULTS)) {
    for (zv_pointer z = let_slots(sc->curlet); z; z = next_slot(z)) {
      clear_flag(z, T_CHECKED);
      slot_set_value(z, sc->F);
    }
    if (!is_null(sc->args)) lambda_star_set_args(sc);
    sc->code = closure_body(f);
    return false;
  }
  for (zv_pointer z = let_slots(sc->curlet); z; z = next_slot(z)) {
    clear_flag(z, T_CHECKED);
    slot_set_value(z, has_flag(z, T_SLOT_DEFAULTS) ? sc->undefined : slot_expression(z));
  }
  zv_pointer first = let_slots(sc->curlet);
  zv_pointer top = (first && has_flag(first, T_HAS_PENDING_VALUE)) ? slot_pending_value(first) : sc->nil;
  return set_star_args(sc, top);
}

/* Appends a slot binding sym to curlet after last (null: the first); the
 * value comes from the function or args, so it survives the allocation. */
static inline zv_pointer add_star_slot(zv_scheme *sc, zv_pointer last, zv_pointer sym, zv_pointer value) {
  return bind_parameter(sc, sc->curlet, last, sym, value);
}

/* One slot per parameter of the function in code, in order. A macro's
 * defaults are its values as written; a closure's symbol or form default
 * leaves the slot #<undefined> with the default as its expression. Returns
 * the first slot made from a (name default) entry, or (). */
static zv_pointer make_star_slots(zv_scheme *sc, bool macro) {
  zv_pointer last = nullptr, top = sc->nil, p = closure_args(sc->code);
  for (; is_pair(p); p = cdr(p)) {
    zv_pointer x = car(p);
    if (is_pair(x)) {
      zv_pointer dflt = cadr(x);
      if (macro || !(is_symbol(dflt) || is_pair(dflt)))
        last = add_star_slot(sc, last, car(x), dflt);
      else {
        last = add_star_slot(sc, last, car(x), sc->undefined);
        slot_set_expression(last, dflt);
      }
      if (is_null(top)) top = last;
    } else if (x == sc->rest_keyword) {
      p = cdr(p);
      last = add_star_slot(sc, last, car(p), sc->nil);
      set_flag(last, T_REST_SLOT);
    } else if (!is_keyword(x))
      last = add_star_slot(sc, last, x, sc->F);
  }
  if (is_symbol(p)) {
    last = add_star_slot(sc, last, p, sc->nil);
    set_flag(last, T_REST_SLOT);
  }
  return top;
}

bool apply_unsafe_closure_star_1(zv_scheme *sc) { return set_star_args(sc, make_star_slots(sc, false)); }

void apply_macro_star_1(zv_scheme *sc) {
  make_star_slots(sc, true);
  lambda_star_set_args(sc);
  sc->code = closure_body(sc->code);
}

/* ---- C functions* ---- */

/* Places start .. n-1 of the parameter list, from place on, get their defaults. */
static void fill_star_defaults(zv_scheme *sc, zv_pointer f, zv_int start, zv_int n, zv_pointer place) {
  zv_pointer *defaults = c_function_arg_defaults(f);
  if (c_function_has_simple_defaults(f)) {
    for (zv_int i = start; i < n; i++, place = cdr(place)) set_car(place, defaults[i]);
    return;
  }
  for (zv_int i = start; i < n; i++, place = cdr(place)) {
    zv_pointer d = defaults[i];
    if (is_symbol(d)) {
      zv_pointer v = lookup_from(sc, d, sc->curlet);
      set_car(place, v ? v : unbound_variable(sc, d));
    } else if (is_pair(d))
      set_car(place, zv_eval(sc, d, sc->nil)); /* place's list is protected by the caller */
    else
      set_car(place, d);
  }
}

/* The list a call of f fills: the safe function's own reused list, or a
 * fresh one kept on the stack (a default may run the evaluator, which
 * reuses the record's registers) until *protected is undone. */
static zv_pointer c_function_star_list(zv_scheme *sc, zv_pointer f, zv_int n, bool *protected_list) {
  if (is_safe_procedure(f) && c_function_call_args(f)) {
    *protected_list = false;
    return c_function_call_args(f);
  }
  zv_pointer par = make_list(sc, n, sc->F);
  sc->temp6 = par;
  check_stack_size(sc);
  push_stack(sc, OP_GC_PROTECT, par, f);
  *protected_list = true;
  return par;
}

static inline zv_pointer c_function_star_done(zv_scheme *sc, zv_pointer par, bool protected_list) {
  if (protected_list) {
    sc->stack_end -= FRAME_WORDS;
    sc->temp6 = sc->nil;
  }
  return par;
}

[[noreturn]] __attribute__((cold, noinline)) static void c_star_too_many_error(zv_scheme *sc, zv_pointer f,
                                                                              zv_pointer args) {
  star_error(sc, sc->wrong_number_of_args_symbol,
             set_elist_4(sc, text(sc, "~A: too many arguments: (~A~{~^ ~S~})"), f, f, args));
}

[[noreturn]] __attribute__((cold, noinline)) static void c_star_no_value_error(zv_scheme *sc, zv_pointer f,
                                                                              zv_pointer key, zv_pointer args) {
  star_error(sc, sc->syntax_error_symbol, set_elist_4(sc, text(sc, "~A: key ~S, but no value: ~S"), f, key, args));
}

zv_pointer set_c_function_star_args(zv_scheme *sc) {
  zv_pointer f = sc->code, args = sc->args;
  zv_int mx = c_function_all_args(f);
  bool protected_list;
  zv_pointer par = c_function_star_list(sc, f, c_function_optional_args(f), &protected_list);

  /* positional arguments up to the first keyword */
  zv_int i = 0;
  zv_pointer a = args, p = par;
  for (; i < mx && is_pair(a) && !is_keyword(car(a)); i++, a = cdr(a), p = cdr(p)) set_car(p, car(a));
  if (!(i < mx && is_pair(a))) {
    if (!is_null(a)) c_star_too_many_error(sc, f, args);
    if (i < mx) fill_star_defaults(sc, f, i, mx, p);
    return c_function_star_done(sc, par, protected_list);
  }

  /* keywords: each place may be set once, a key/value pair taking one position */
  zv_int k = 0;
  for (zv_pointer q = par; is_pair(q); q = cdr(q), k++)
    if (k < i)
      set_flag(q, T_CHECKED);
    else
      clear_flag(q, T_CHECKED);
  zv_pointer *names = c_function_arg_names(f);
  bool allow_other_keys = c_function_allows_other_keys(f);
  zv_int taken = i;
  zv_pointer next = p;
  while (taken < mx && is_pair(a)) {
    zv_pointer x = car(a);
    if (is_keyword(x)) {
      zv_int place_index = -1;
      for (zv_int j = 0; j < mx; j++)
        if (names[j] == x) {
          place_index = j;
          break;
        }
      if (place_index >= 0) {
        zv_pointer place = par;
        for (zv_int j = 0; j < place_index; j++) place = cdr(place);
        if (has_flag(place, T_CHECKED)) parameter_set_twice_error(sc, car(place), args);
        if (!is_pair(cdr(a))) c_star_no_value_error(sc, f, x, args);
        set_flag(place, T_CHECKED);
        set_car(place, cadr(a));
        a = cddr(a);
        next = cdr(next);
        taken++;
      } else if (allow_other_keys) {
        if (!is_pair(cdr(a))) c_star_no_value_error(sc, f, x, args);
        a = cddr(a);
      } else
        star_error(sc, sc->wrong_type_arg_symbol, set_elist_2(sc, text(sc, "~A: not a parameter name?"), x));
    } else {
      if (has_flag(next, T_CHECKED)) parameter_set_twice_error(sc, car(next), args);
      set_flag(next, T_CHECKED);
      set_car(next, x);
      next = cdr(next);
      a = cdr(a);
      taken++;
    }
  }
  if (!is_null(a) && !allow_other_keys) c_star_too_many_error(sc, f, args);
  if (!is_pair(a)) {
    zv_pointer q = p;
    for (zv_int j = i; j < mx; j++, q = cdr(q))
      if (!has_flag(q, T_CHECKED)) fill_star_defaults(sc, f, j, j + 1, q);
  }
  return c_function_star_done(sc, par, protected_list);
}

zv_pointer set_c_function_star_defaults(zv_scheme *sc, int num) {
  zv_pointer f = sc->code;
  zv_int mx = c_function_all_args(f);
  bool protected_list;
  zv_pointer par = c_function_star_list(sc, f, mx, &protected_list);
  zv_pointer place = par;
  if (num == 1) {
    set_car(place, car(sc->args));
    place = cdr(place);
  }
  fill_star_defaults(sc, f, num, mx, place);
  return c_function_star_done(sc, par, protected_list);
}
