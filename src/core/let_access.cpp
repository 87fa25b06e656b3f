/* Reading and writing single bindings of a let (let-ref, let-set!, with the
 * open-let methods, fallbacks and fast forms), the standard lets (rootlet,
 * curlet, outlet, the shadow rootlet) with the outlet setter, the evaluator
 * steps of a call whose head holds a let, and let copying. */
#include <string.h>

#include "core/c_function_record.h"
#include "core/constants.h"
#include "core/error.h"
#include "core/lets.h"
#include "core/opcodes.h"
#include "core/protect.h"
#include "core/scratch.h"
#include "core/stacks.h"
#include "core/symbols.h"
#include "data/lists.h"
#include "data/strings.h"
#include "eval/setters.h"


/* ---- errors ---- */

[[noreturn]] static void not_a_let_error(zv_scheme *sc, zv_pointer caller, int32_t arg_n, zv_pointer arg) {
  wrong_type_error_nr(sc, caller, arg_n, arg, a_let_string);
  raise_returned(__func__);
}

[[noreturn]] static void let_set_undefined_error(zv_scheme *sc, zv_pointer symbol, zv_pointer let) {
  zv_error(sc, sc->wrong_type_arg_symbol, set_elist_3(sc, text(sc, "let-set!: ~A is not defined in ~A"), symbol, let));
  raise_returned(__func__);
}

/* ---- fallbacks ---- */

/* Runs a fallback method of let (found from let through its outlets) on args;
 * code and value are kept in a protection frame and restored afterwards.
 * The method's value is the caller's: several values it gives come back
 * handed on (RUN_HANDED_ON), their mark passed below the frame. */
static zv_pointer call_fallback(zv_scheme *sc, zv_pointer let, zv_pointer fallback, zv_pointer args) {
  check_stack_size(sc);
  zv_pointer *e = sc->stack_end;
  e[0] = sc->code;
  e[2] = sc->value;
  e[3] = op_to_word(OP_GC_PROTECT);
  sc->stack_end = e + FRAME_WORDS;
  zv_pointer result = apply_method_function(sc, find_method(sc, let, fallback), args);
  e = sc->stack_end - FRAME_WORDS; /* the method's run may have moved the stack */
  sc->code = e[0];
  sc->value = e[2];
  pop_own_frame(sc);
  return result;
}

zv_pointer call_let_ref_fallback(zv_scheme *sc, zv_pointer let, zv_pointer symbol) {
  return call_fallback(sc, let, sc->let_ref_fallback_symbol, set_qlist_2(sc, let, symbol));
}

zv_pointer call_let_set_fallback(zv_scheme *sc, zv_pointer let, zv_pointer symbol, zv_pointer value) {
  return call_fallback(sc, let, sc->let_set_fallback_symbol, set_qlist_3(sc, let, symbol, value));
}

static inline bool has_let_ref_fallback(zv_pointer let) { return has_methods(let) && has_flag(let, T_LET_REF_FALLBACK); }
static inline bool has_set_fallback(zv_pointer let) { return has_methods(let) && has_flag(let, T_SET_FALLBACK); }

/* ---- let-ref ---- */

/* The first slot binding symbol in let or its outlets, or null. The walk
 * stops short of the rootlet, whose bindings are not a slot chain. */
static zv_pointer slot_in_chain(zv_scheme *sc, zv_pointer let, zv_pointer symbol) {
  for (zv_pointer e = let; is_let(e) && !is_rootlet(sc, e); e = let_outlet(e))
    for (zv_pointer y = let_slots(e); y; y = next_slot(y))
      if (slot_symbol(y) == symbol) return y;
  return nullptr;
}

zv_pointer let_ref(zv_scheme *sc, zv_pointer let, zv_pointer symbol) {
  if (!is_let(let)) not_a_let_error(sc, sc->let_ref_symbol, 1, let);
  if (!is_symbol(symbol)) {
    if (has_let_ref_fallback(let)) return call_let_ref_fallback(sc, let, symbol);
    return wrong_type_error_nr(sc, sc->let_ref_symbol, 2, symbol, a_symbol_string);
  }
  if (!has_flag(sc->let_ref_symbol, T_GLOBAL) && has_active_methods(sc, let)) {
    zv_pointer func = find_method(sc, let, sc->let_ref_symbol);
    if (func != sc->undefined) return apply_method(sc, func, sc->let_ref_symbol, set_plist_2(sc, let, symbol));
  }
  if (is_keyword(symbol)) symbol = keyword_symbol(symbol);
  if (is_rootlet(sc, let)) return global_value(sc, symbol);
  if (symbol_id(symbol) == let_id(let)) return slot_value(local_slot(symbol));
  zv_pointer slot = slot_in_chain(sc, let, symbol);
  if (slot) return slot_value(slot);
  if (has_methods(let)) return has_flag(let, T_LET_REF_FALLBACK) ? call_let_ref_fallback(sc, let, symbol) : sc->undefined;
  return global_value(sc, symbol);
}

extern "C" zv_pointer zv_let_ref(zv_scheme *sc, zv_pointer let, zv_pointer symbol) {
  return guard_entry(sc, [=] { return let_ref(sc, let, symbol); });
}

zv_pointer g_let_ref(zv_scheme *sc, zv_pointer args) { return let_ref(sc, car(args), cadr(args)); }

/* ---- let-set! ---- */

zv_pointer let_set_1(zv_scheme *sc, zv_pointer let, zv_pointer symbol, zv_pointer value) {
  if (is_keyword(symbol)) symbol = keyword_symbol(symbol);
  symbol_increment_ctr(symbol);
  if (is_rootlet(sc, let)) {
    if (is_constant_symbol(sc, symbol))
      return wrong_type_error_nr(sc, sc->let_set_symbol, 2, symbol, a_non_constant_symbol_string);
    zv_pointer slot = global_slot(symbol);
    if (!is_slot(slot)) let_set_undefined_error(sc, symbol, let);
    if (type(slot_value(slot)) == T_SYNTAX)
      return wrong_type_error_nr(sc, sc->let_set_symbol, 2, symbol, text(sc, "a non-syntactic keyword"));
    if (slot_has_setter(slot)) value = call_setter(sc, slot, value);
    slot_set_value_noted(sc, slot, value);
    return value;
  }
  if (symbol_id(symbol) == let_id(let) && is_slot(local_slot(symbol)))
    return checked_slot_set_value(sc, local_slot(symbol), value);
  zv_pointer slot = slot_in_chain(sc, let, symbol);
  if (slot) return checked_slot_set_value(sc, slot, value);
  if (has_set_fallback(let)) return call_let_set_fallback(sc, let, symbol, value);
  let_set_undefined_error(sc, symbol, let);
}

zv_pointer let_set(zv_scheme *sc, zv_pointer let, zv_pointer symbol, zv_pointer value) {
  if (!is_let(let)) not_a_let_error(sc, sc->let_set_symbol, 1, let);
  if (!is_symbol(symbol)) {
    if (has_set_fallback(let)) return call_let_set_fallback(sc, let, symbol, value);
    return wrong_type_error_nr(sc, sc->let_set_symbol, 2, symbol, a_symbol_string);
  }
  if (!has_flag(sc->let_set_symbol, T_GLOBAL) && has_active_methods(sc, let)) {
    zv_pointer func = find_method(sc, let, sc->let_set_symbol);
    if (func != sc->undefined) return apply_method(sc, func, sc->let_set_symbol, set_plist_3(sc, let, symbol, value));
  }
  return let_set_1(sc, let, symbol, value);
}

extern "C" zv_pointer zv_let_set(zv_scheme *sc, zv_pointer let, zv_pointer symbol, zv_pointer value) {
  return guard_entry(sc, [=] { return let_set(sc, let, symbol, value); });
}

zv_pointer g_let_set(zv_scheme *sc, zv_pointer args) { return let_set(sc, car(args), cadr(args), caddr(args)); }

zv_pointer let_set_p_ppp_2(zv_scheme *sc, zv_pointer let, zv_pointer symbol, zv_pointer value) {
  if (!is_symbol(symbol)) return wrong_type_error_nr(sc, sc->let_set_symbol, 2, symbol, a_symbol_string);
  return let_set_1(sc, let, symbol, value);
}

/* ---- the fast forms of (let-ref (cdr x) 'sym) and (let-set! (cdr x) 'sym v) ----
 * The chooser admits only a non-constant symbol while let-ref and let-set!
 * keep their global meaning, so no let-ref or let-set! method can apply and
 * each form gives let-ref's or let-set!'s own result. */

/* let-ref of sym in lt, the search starting at from (lt itself, or lt's
 * outlet once lt's own slots have missed): a miss is answered by lt's
 * fallback when lt is open, else by sym's global value. */
zv_pointer lint_let_ref_from(zv_scheme *sc, zv_pointer lt, zv_pointer from, zv_pointer sym) {
  zv_pointer slot = slot_in_chain(sc, from, sym);
  if (slot) return slot_value(slot);
  if (has_methods(lt)) return has_flag(lt, T_LET_REF_FALLBACK) ? call_let_ref_fallback(sc, lt, sym) : sc->undefined;
  return global_value(sc, sym);
}

zv_pointer lint_let_ref_p_pp(zv_scheme *sc, zv_pointer lt, zv_pointer sym) {
  if (is_let(lt) && is_rootlet(sc, lt)) return global_value(sc, sym);
  return lint_let_ref_from(sc, lt, lt, sym);
}

/* lt's own slots first, the usual hit; then on from its outlet. */
zv_pointer g_lint_let_ref(zv_scheme *sc, zv_pointer args) {
  zv_pointer lt = car(args), sym = cadr(args);
  if (!is_let(lt)) not_a_let_error(sc, sc->let_ref_symbol, 1, lt);
  if (is_rootlet(sc, lt)) return global_value(sc, sym);
  for (zv_pointer y = let_slots(lt); y; y = next_slot(y))
    if (slot_symbol(y) == sym) return slot_value(y);
  return lint_let_ref_from(sc, lt, let_outlet(lt), sym);
}

zv_pointer g_lint_let_set(zv_scheme *sc, zv_pointer args) {
  zv_pointer lt = car(args);
  if (!is_let(lt)) not_a_let_error(sc, sc->let_set_symbol, 1, lt);
  return let_set_1(sc, lt, cadr(args), caddr(args));
}

/* The call's first argument is (cdr v) and its second (quote sym), sym a
 * symbol that cannot be constant; returns that symbol or null. */
static zv_pointer fast_form_symbol(zv_scheme *sc, zv_pointer expr) {
  zv_pointer args = cdr(expr);
  if (!is_pair(args) || !is_pair(cdr(args))) return nullptr;
  zv_pointer getter = car(args), quoted = cadr(args);
  if (!is_pair(getter) || car(getter) != sc->cdr_symbol) return nullptr;
  if (!is_pair(quoted) || car(quoted) != sc->quote_symbol || !is_pair(cdr(quoted))) return nullptr;
  zv_pointer sym = cadr(quoted);
  return (is_symbol(sym) && !has_flag(sym, T_POSSIBLY_CONSTANT)) ? sym : nullptr;
}

zv_pointer let_ref_chooser(zv_scheme *sc, zv_pointer f, int32_t, zv_pointer expr, bool ops) {
  if (!ops || !has_flag(sc->let_ref_symbol, T_GLOBAL) || !sc->lint_let_ref) return f;
  if (!is_pair(expr) || optimize_op(expr) != HOP_SAFE_C_opSq_C) return f;
  zv_pointer sym = fast_form_symbol(sc, expr);
  if (!sym) return f;
  set_opt3(cdr(expr), sym);
  return sc->lint_let_ref;
}

zv_pointer let_set_chooser(zv_scheme *sc, zv_pointer f, int32_t, zv_pointer expr, bool ops) {
  if (!ops || !has_flag(sc->let_set_symbol, T_GLOBAL) || !sc->lint_let_set) return f;
  if (!is_pair(expr) || optimize_op(expr) != HOP_SAFE_C_opSq_CS) return f;
  if (!fast_form_symbol(sc, expr)) return f;
  zv_pointer rest = cddr(cdr(expr));
  if (!is_pair(rest) || !is_symbol(car(rest)) || has_flag(car(rest), T_POSSIBLY_CONSTANT)) return f;
  return sc->lint_let_set;
}

/* ---- the standard lets ---- */

zv_pointer zv_rootlet(zv_scheme *sc) { return sc->rootlet; }

zv_pointer g_rootlet(zv_scheme *sc, zv_pointer) { return sc->rootlet; }

zv_pointer zv_shadow_rootlet(zv_scheme *sc) { return sc->shadow_rootlet; }

zv_pointer zv_set_shadow_rootlet(zv_scheme *sc, zv_pointer let) {
  zv_pointer old = sc->shadow_rootlet;
  count_deferred_bindings(let); /* its bindings serve as global ones */
  sc->shadow_rootlet = let;
  return old;
}

zv_pointer zv_curlet(zv_scheme *sc) {
  sc->capture_let_counter++;
  return sc->curlet;
}

zv_pointer g_curlet(zv_scheme *sc, zv_pointer) {
  sc->capture_let_counter++;
  return is_let(sc->curlet) ? sc->curlet : sc->rootlet;
}

/* A let made current gets a fresh id, and the binding cache of its names
 * points at it, so that lookups from it take the fast path. */
zv_pointer zv_set_curlet(zv_scheme *sc, zv_pointer e) {
  zv_pointer old = sc->curlet;
  if (is_rootlet(sc, e)) {
    sc->curlet = sc->nil;
    return old;
  }
  count_deferred_bindings(e);
  sc->curlet = e;
  if (is_let(e) && let_id(e) > 0) {
    let_set_id(e, next_let_id(sc));
    update_symbol_ids(sc, e);
  }
  return old;
}

zv_pointer zv_outlet(zv_scheme *sc, zv_pointer e) {
  if (is_rootlet(sc, e) || let_outlet(e) == sc->nil) return sc->rootlet;
  return let_outlet(e);
}

static zv_pointer outlet_checked(zv_scheme *sc, zv_pointer e) {
  if (!is_let(e)) return zv_wrong_type_arg_error(sc, "outlet", 1, e, "a let");
  return zv_outlet(sc, e);
}

zv_pointer outlet_p_p(zv_scheme *sc, zv_pointer e) {
  return guard_entry(sc, [=] { return outlet_checked(sc, e); });
}

zv_pointer g_outlet(zv_scheme *sc, zv_pointer args) { return outlet_checked(sc, car(args)); }

/* (set! (outlet e) new): refused for *zv*, an immutable e, and a new outlet
 * chain that leads back to e. The rootlet is stored as (). */
zv_pointer g_set_outlet(zv_scheme *sc, zv_pointer args) {
  zv_pointer e = car(args), new_outlet = cadr(args);
  if (!is_let(e)) zv_wrong_type_arg_error(sc, "set! outlet", 1, e, "a let");
  if (e == sc->zv_let) zv_error(sc, sc->out_of_range_symbol, set_elist_1(sc, text(sc, "can't set! (outlet *zv*)")));
  if (is_immutable(e))
    zv_error(sc, sc->immutable_error_symbol,
             set_elist_4(sc, text(sc, "can't (set! (outlet ~S) ~S), ~S is immutable"), e, new_outlet, e));
  if (!is_let(new_outlet)) zv_wrong_type_arg_error(sc, "set! outlet", 2, new_outlet, "a let");
  if (is_rootlet(sc, e)) return new_outlet;
  for (zv_pointer p = new_outlet; is_let(p) && !is_rootlet(sc, p); p = let_outlet(p))
    if (p == e)
      zv_error(sc, make_symbol(sc, "cyclic-let"),
               set_elist_2(sc, text(sc, "set! (outlet ~A) creates a cyclic let chain"), e));
  count_deferred_bindings(new_outlet);
  let_set_outlet(e, is_rootlet(sc, new_outlet) ? sc->nil : new_outlet);
  /* code under e may have been walked while a name it reads was global and
   * may now find it bound in the new outlet chain */
  advance_code_epoch(sc);
  return new_outlet;
}

bool zv_is_let(zv_pointer e) { return is_let(e); }

bool zv_is_openlet(zv_pointer e) { return has_methods(e); }

/* ---- a call whose head holds a let ---- */

/* The value of the call's head variable; an unbound one goes to the
 * unbound-variable handler, whose result is used. */
static zv_pointer implicit_head_value(zv_scheme *sc) {
  zv_pointer sym = car(sc->code);
  zv_pointer v = lookup(sc, sym);
  return v ? v : unbound_variable(sc, sym);
}

bool op_implicit_let_ref_c(zv_scheme *sc) {
  zv_pointer e = implicit_head_value(sc);
  if (!is_let(e)) {
    sc->last_function = e;
    return false;
  }
  sc->value = let_ref(sc, e, opt3(sc->code));
  return true;
}

bool op_implicit_let_ref_a(zv_scheme *sc) {
  zv_pointer e = implicit_head_value(sc);
  if (!is_let(e)) {
    sc->last_function = e;
    return false;
  }
  /* the argument's evaluation may rebind the head: e stays protected */
  check_stack_size(sc);
  gc_protect_via_stack(sc, e);
  zv_pointer key = fx_call(sc, cdr(sc->code));
  gc_unprotect_via_stack(sc);
  sc->value = let_ref(sc, e, key);
  return true;
}

/* ---- let utilities ---- */

/* Values are shared; slot setters are kept, slot immutability is not. When a
 * let binds one name twice, the copy of the first (visible) binding is the
 * one the binding cache names. */
zv_pointer let_copy(zv_scheme *sc, zv_pointer let) {
  if (!is_let(let)) return sc->nil;
  if (is_rootlet(sc, let)) return let;
  zv_pointer new_let = make_let_slowly(sc, let_outlet(let));
  set_flag(new_let, full_type(let) & (T_LET_REF_FALLBACK | T_SET_FALLBACK | T_HAS_METHODS));
  sc->temp3 = new_let;
  zv_pointer last = nullptr;
  for (zv_pointer y = let_slots(let); y; y = next_slot(y)) {
    zv_pointer slot = make_slot(sc, slot_symbol(y), slot_value(y));
    if (slot_has_setter(y)) {
      slot_set_setter(slot, slot_setter(y));
      set_flag(slot, T_HAS_SETTER);
    }
    if (last)
      slot_set_next(last, slot);
    else
      let_set_slots(new_let, slot);
    last = slot;
  }
  int64_t id = let_id(new_let);
  for (zv_pointer y = let_slots(new_let); y; y = next_slot(y))
    if (symbol_id(slot_symbol(y)) != id) cache_local_binding(slot_symbol(y), id, y);
  sc->temp3 = sc->nil;
  return new_let;
}

zv_pointer reverse_slots(zv_scheme *, zv_pointer list) {
  zv_pointer previous = nullptr;
  while (list) {
    zv_pointer next = next_slot(list);
    slot_set_next(list, previous);
    previous = list;
    list = next;
  }
  return previous;
}

zv_pointer slot_in_let(zv_scheme *sc, zv_pointer e, zv_pointer sym) {
  for (zv_pointer y = let_slots(e); y; y = next_slot(y))
    if (slot_symbol(y) == sym) return y;
  return sc->undefined;
}
