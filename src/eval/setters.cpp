/* Setters and dilambdas: where each kind of object keeps its setter, the
 * setter, dilambda and dilambda? built-ins with their C interface, the calls
 * of a slot's setter, and generalized set! through applicable objects
 * ((set! (obj index ...) value) on lists, strings, lets, procedures with
 * setters and with-let targets). let-temporarily is in let_temporarily.cpp. */
#include "eval/setters.h"

#include <string.h>

#include "core/cell.h"
#include "core/constants.h"
#include "core/lets.h"
#include "core/scratch.h"
#include "core/stacks.h"
#include "core/symbols.h"
#include "data/hash_tables.h"
#include "data/lists.h"
#include "data/strings.h"
#include "data/vectors.h"
#include "eval/builtin_bodies.h"
#include "eval/c_functions.h"
#include "eval/c_objects.h"
#include "eval/error.h"
#include "eval/eval_internal.h"
#include "eval/forms.h"
#include "eval/values.h"
#include "io/format.h"
#include "optimizer/hooks.h"
#include "core/blocks.h"
#include "data/chars.h"

/* ---- raising errors ---- */

[[noreturn]] __attribute__((cold, noinline)) static void wrong_type(zv_scheme *sc, zv_pointer caller, zv_int n,
                                                                    zv_pointer arg, zv_pointer descr) {
  wrong_type_error_nr(sc, caller, n, arg, descr);
  raise_returned(__func__);
}

[[noreturn]] __attribute__((cold, noinline)) static void wrong_type(zv_scheme *sc, const char *caller, zv_int n,
                                                                    zv_pointer arg, const char *descr) {
  wrong_type(sc, text(sc, caller), n, arg, text(sc, descr));
}

/* The shape errors of generalized set!: ctrl has one directive, for the form. */
[[noreturn]] __attribute__((cold, noinline)) static void set_error(zv_scheme *sc, zv_pointer type, const char *ctrl,
                                                                   zv_pointer obj) {
  raise_error(sc, type, set_elist_2(sc, text(sc, ctrl), obj));
}

/* An index or value written as an atom: a symbol's value, else itself. */
static inline zv_pointer atom_value(zv_scheme *sc, zv_pointer x) { return is_symbol(x) ? lookup_checked(sc, x) : x; }

/* ---- where setters live ---- */

static inline bool is_closure_or_macro(zv_pointer p) { return type(p) >= T_CLOSURE && type(p) <= T_BACRO_STAR; }

/* A procedure that may serve as a setter: anything applicable above goto. */
static inline bool is_setter_candidate(zv_pointer p) { return type(p) > T_GOTO; }

/* The value of +setter+ among the slots of the closure's own let and of its
 * outlet, or null. */
static zv_pointer local_setter_entry(zv_scheme *sc, zv_pointer f) {
  zv_pointer e = defining_let(closure_let(f));
  for (int depth = 0; depth < 2 && is_let(e) && !is_rootlet(sc, e); depth++, e = let_outlet(e))
    for (zv_pointer s = let_slots(e); s; s = next_slot(s))
      if (slot_symbol(s) == sc->local_setter_symbol) return slot_value(s);
  return nullptr;
}

/* The setter of a closure or macro: its setter word, else a +setter+ found
 * in its let (cached in the word), else #f (and the search is not repeated). */
static zv_pointer closure_setter_of(zv_scheme *sc, zv_pointer f) {
  zv_pointer s = closure_setter(f);
  if (is_setter_candidate(s)) return s;
  if (has_flag(f, T_SIMPLE_DEFAULTS)) return sc->F;
  zv_pointer v = local_setter_entry(sc, f);
  if (!v || v == sc->F) {
    set_flag(f, T_SIMPLE_DEFAULTS);
    return sc->F;
  }
  if (!is_setter_candidate(v))
    raise_error(sc, sc->wrong_type_arg_symbol,
          set_elist_5(sc, text(sc, "~A argument, ~S, is ~A but should be ~A"), text(sc, "setter"), f,
                      type_name_string(sc, f), text(sc, "a procedure or a reasonable facsimile thereof")));
  f->object.func.setter = v;
  return v;
}

/* The let argument of setter and (set! (setter sym let) f): the rootlet and
 * () mean the top level. */
static inline bool is_top_level(zv_scheme *sc, zv_pointer e) { return is_null(e) || is_rootlet(sc, e); }

static zv_pointer symbol_slot_in(zv_scheme *sc, zv_pointer sym, zv_pointer e) {
  return is_top_level(sc, e) ? global_slot(sym) : lookup_slot_from(sym, e);
}

zv_pointer g_setter(zv_scheme *sc, zv_pointer args) {
  zv_pointer obj = car(args), e = sc->curlet;
  if (is_pair(cdr(args))) {
    e = cadr(args);
    if (!is_let(e) && !is_top_level(sc, e)) wrong_type(sc, sc->setter_symbol, 2, e, sc->prepackaged_type_names[T_LET]);
  }
  switch (type(obj)) {
  case T_CLOSURE:
  case T_CLOSURE_STAR:
  case T_MACRO:
  case T_MACRO_STAR:
  case T_BACRO:
  case T_BACRO_STAR:
    return closure_setter_of(sc, obj);
  case T_C_FUNCTION:
  case T_C_FUNCTION_STAR:
  case T_C_RST_NO_REQ_FUNCTION:
  case T_C_MACRO:
    return c_function_setter(obj);
  case T_CONTINUATION:
  case T_GOTO:
    return sc->F;
  case T_SYMBOL: {
    if (is_keyword(obj)) return sc->F;
    zv_pointer slot = symbol_slot_in(sc, obj, e);
    if (!is_slot(slot) || !slot_has_setter(slot)) return sc->F;
    zv_pointer f = slot_setter(slot);
    return (is_c_function(f) && has_flag(f, T_BOOL_FUNCTION)) ? c_function_setter(f) : f;
  }
  case T_SLOT:
    return slot_has_setter(obj) ? slot_setter(obj) : sc->F;
  case T_PAIR:
    return global_value(sc, sc->list_set_symbol);
  case T_STRING:
    return global_value(sc, sc->string_set_symbol);
  case T_VECTOR:
    return global_value(sc, sc->vector_set_symbol);
  case T_INT_VECTOR:
    return global_value(sc, sc->int_vector_set_symbol);
  case T_FLOAT_VECTOR:
    return global_value(sc, sc->float_vector_set_symbol);
  case T_BYTE_VECTOR:
    return global_value(sc, sc->byte_vector_set_symbol);
  case T_HASH_TABLE:
    return global_value(sc, sc->hash_table_set_symbol);
  case T_LET:
  case T_C_OBJECT:
    if (has_active_methods(sc, obj)) {
      zv_pointer method = find_method(sc, find_let(sc, obj), sc->setter_symbol);
      if (method != sc->undefined) {
        note_running_call(sc, method, sc->setter_symbol);
        return zv_apply_function(sc, method, args);
      }
    }
    if (is_let(obj)) return global_value(sc, sc->let_set_symbol);
    {
      /* a type that kept the default set method has nothing to set with */
      const c_object_t *t = c_object_type_record_checked(sc, obj);
      if (!t || !c_type_has_set_method(t) || !sc->c_object_set_function) return sc->F;
    }
    return sc->c_object_set_function;
  case T_ITERATOR: {
    zv_pointer seq = obj->object.iter.obj;
    return (type(seq) == T_CLOSURE || type(seq) == T_CLOSURE_STAR) ? closure_setter(seq) : sc->F;
  }
  default:
    break;
  }
  raise_error(sc, sc->wrong_type_arg_symbol,
        set_elist_5(sc, text(sc, "~A argument, ~S, is ~A but should be ~A"), text(sc, "setter"), obj,
                    type_name_string(sc, obj), text(sc, "something that might have a setter")));
}

extern "C" zv_pointer zv_setter(zv_scheme *sc, zv_pointer obj) {
  return guard_entry(sc, [=] { return g_setter(sc, set_plist_2(sc, obj, sc->curlet)); });
}

/* The count of required-or-all arguments that (set! (setter proc) f) checks:
 * negative for a rest parameter. */
static zv_int setter_arity(zv_scheme *sc, zv_pointer f) {
  switch (type(f)) {
  case T_CLOSURE:
  case T_MACRO:
  case T_BACRO:
    return closure_arity_to_int(sc, f);
  case T_CLOSURE_STAR:
  case T_MACRO_STAR:
  case T_BACRO_STAR:
    closure_star_arity_1(sc, f, closure_args(f));
    return closure_arity(f);
  default:
    return has_c_proc(f) ? zv_int(int32_t(f->object.fnc.all_args & 0xffffffff)) : 0;
  }
}

[[noreturn]] static void setter_of_setter_error(zv_scheme *sc, zv_pointer f) {
  immutable_object_error(sc, set_elist_2(sc, text(sc, "can't set (setter setter) to ~S"), f));
}

/* A symbol's binding gets the setter f (#f removes it). */
static zv_pointer set_symbol_setter(zv_scheme *sc, zv_pointer sym, zv_pointer args) {
  if (is_keyword(sym)) wrong_type(sc, "set! setter", 1, sym, "a normal symbol (a keyword can't be set)");
  zv_pointer slot, f;
  if (is_pair(cddr(args))) {
    zv_pointer e = cadr(args);
    f = caddr(args);
    if (is_top_level(sc, e))
      slot = global_slot(sym);
    else if (!is_let(e))
      wrong_type(sc, text(sc, "set! setter"), 2, e, sc->prepackaged_type_names[T_LET]);
    else
      slot = lookup_slot_from(sym, e);
  } else {
    f = cadr(args);
    slot = lookup_slot_from(sym, sc->curlet);
  }
  if (!is_slot(slot)) return sc->F;
  if (f != sc->F) {
    if (sym == sc->setter_symbol) setter_of_setter_error(sc, f);
    if (!is_setter_candidate(f)) wrong_type(sc, "set! setter", 3, f, "a function or #f");
    if (!(is_c_function(f) && has_flag(f, T_HAS_BOOL_SETTER))) {
      if (zv_is_aritable(sc, f, 3))
        set_flag(f, T_HAS_LET_ARG);
      else if (!zv_is_aritable(sc, f, 2))
        raise_error(sc, sc->wrong_type_arg_symbol,
              set_elist_2(sc, text(sc, "setter function, ~A, should take 2 or 3 arguments"), f));
    }
  }
  if (slot == global_slot(sym))
    set_setter(sc, sym, f);
  else
    slot_set_setter(slot, f);
  if (f != sc->F) {
    set_flag(slot, T_HAS_SETTER);
    set_flag(sym, T_HAS_SETTER);
  }
  return f;
}

zv_pointer g_set_setter(zv_scheme *sc, zv_pointer args) {
  zv_pointer p = car(args);
  if (is_symbol(p)) return set_symbol_setter(sc, p, args);
  if (sc->zv_let && p == sc->zv_let) wrong_type(sc, "set! setter", 1, p, "something other than *zv*");
  zv_pointer f = cadr(args);
  if (f != sc->F) {
    if (!is_setter_candidate(f)) wrong_type(sc, "set! setter", 2, f, "a procedure or #f");
    if (setter_arity(sc, f) == 0)
      raise_error(sc, sc->wrong_type_arg_symbol,
            set_elist_2(sc, text(sc, "setter function, ~A, should take at least one argument"), f));
  }
  if (is_closure_or_macro(p)) {
    p->object.func.setter = f;
    if (f == sc->F) set_flag(p, T_SIMPLE_DEFAULTS);
    return f;
  }
  if (has_c_proc(p)) {
    if (type(p) != T_C_MACRO && p == global_value(sc, sc->setter_symbol)) setter_of_setter_error(sc, f);
    c_function_set_setter(p, f);
    if (is_closure_or_macro(f) || type(f) == T_C_MACRO) add_setter(sc, p, f);
    return f;
  }
  wrong_type(sc, "set! setter", 1, p, "a normal procedure or a macro");
}

/* The entry of sym among the protected pairs (symbol, setter) that
 * set_setter recorded for global bindings, or -1. */
static zv_int protected_setter_index(zv_scheme *sc, zv_pointer sym) {
  if (!sc->protected_setter_symbols) return -1;
  zv_pointer *symbols = sc->protected_setter_symbols->object.vector.elements.objects;
  for (zv_int i = 0; i < sc->protected_setters_loc; i++)
    if (symbols[i] == sym) return i;
  return -1;
}

/* A vector of n entries: the first `used` of old (when given), then #<unused>. */
static zv_pointer protected_setter_vector(zv_scheme *sc, zv_int n, zv_pointer old, zv_int used) {
  zv_pointer v = zv_make_and_fill_vector(sc, n, sc->unused);
  if (old)
    memcpy(v->object.vector.elements.objects, old->object.vector.elements.objects,
           size_t(used) * sizeof(zv_pointer));
  return v;
}

/* Appends (sym, setter): 16 entries at first, then twice as many. Each new
 * vector goes into its field at once, so a collection while the other is
 * made still marks it; the caller keeps setter alive (it is already in
 * sym's slot). */
static void protect_setter(zv_scheme *sc, zv_pointer sym, zv_pointer setter) {
  if (!sc->protected_setters || sc->protected_setters_loc == sc->protected_setters_size) {
    zv_int n = sc->protected_setters ? 2 * sc->protected_setters_size : 16;
    zv_int used = sc->protected_setters_loc;
    sc->protected_setters = protected_setter_vector(sc, n, sc->protected_setters, used);
    sc->protected_setter_symbols = protected_setter_vector(sc, n, sc->protected_setter_symbols, used);
    sc->protected_setters_size = n;
  }
  sc->protected_setters->object.vector.elements.objects[sc->protected_setters_loc] = setter;
  sc->protected_setter_symbols->object.vector.elements.objects[sc->protected_setters_loc] = sym;
  sc->protected_setters_loc++;
}

zv_pointer set_setter(zv_scheme *sc, zv_pointer p, zv_pointer setter) {
  if (!is_symbol(p)) return g_set_setter(sc, set_plist_2(sc, p, setter));
  zv_pointer slot = global_slot(p);
  if (!is_slot(slot)) return setter;
  if (slot_has_setter(slot)) {
    zv_int i = protected_setter_index(sc, p);
    if (i >= 0) {
      zv_pointer *setters = sc->protected_setters->object.vector.elements.objects;
      /* an immutable procedure setter stays; the caller still gets its own back */
      if (type(setters[i]) >= T_CLOSURE && is_immutable(setters[i])) return setter;
      setters[i] = setter;
      slot_set_setter(slot, setter);
      if (setter != sc->F && zv_is_aritable(sc, setter, 3)) set_flag(setter, T_HAS_LET_ARG);
      return setter;
    }
  }
  if (setter == sc->F) {
    slot_set_setter(slot, setter);
    return setter;
  }
  set_flag(slot, T_HAS_SETTER);
  set_flag(p, T_HAS_SETTER);
  slot_set_setter(slot, setter); /* first, so the slot keeps setter alive while the pairs grow */
  protect_setter(sc, p, setter);
  if (zv_is_aritable(sc, setter, 3)) set_flag(setter, T_HAS_LET_ARG);
  return setter;
}

extern "C" zv_pointer zv_set_setter(zv_scheme *sc, zv_pointer p, zv_pointer setter) {
  return guard_entry(sc, [=] { return set_setter(sc, p, setter); });
}

/* ---- dilambdas ---- */

extern "C" bool zv_is_dilambda(zv_pointer obj) {
  if (is_closure_or_macro(obj)) return is_setter_candidate(closure_setter(obj));
  if (has_c_proc(obj)) return c_function_setter(obj) && is_setter_candidate(c_function_setter(obj));
  return false;
}

zv_pointer g_dilambda(zv_scheme *sc, zv_pointer args) {
  zv_pointer getter = car(args), setter = cadr(args);
  if (!is_setter_candidate(getter)) wrong_type(sc, sc->dilambda_symbol, 1, getter, a_procedure_or_a_macro_string);
  if (!is_setter_candidate(setter)) wrong_type(sc, sc->dilambda_symbol, 2, setter, a_procedure_or_a_macro_string);
  set_setter(sc, getter, setter);
  return getter;
}

zv_pointer g_is_dilambda(zv_scheme *sc, zv_pointer args) {
  zv_pointer p = car(args);
  if (zv_is_dilambda(p)) return sc->T;
  if (has_active_methods(sc, p)) return apply_boolean_method(sc, p, sc->is_dilambda_symbol);
  return sc->F;
}

extern "C" zv_pointer zv_dilambda_with_environment(zv_scheme *sc, zv_pointer envir, const char *name,
                                                   zv_function getter, zv_int get_req_args, zv_int get_opt_args,
                                                   zv_function setter, zv_int set_req_args, zv_int set_opt_args,
                                                   const char *documentation) {
  if (!name) return sc->F;
  return guard_entry(sc, [=] {
    size_t len = strlen(name) + 16;
    char *internal_set_name = permalloc(sc, len);
    snprintf(internal_set_name, len, "[set-%s]", name);
    zv_pointer get_func = zv_make_function(sc, name, getter, get_req_args, get_opt_args, false, documentation);
    set_flag(get_func, T_SAFE_PROCEDURE);
    define_binding(sc, envir, make_symbol(sc, name), get_func);
    zv_pointer set_func =
        zv_make_function(sc, internal_set_name, setter, set_req_args, set_opt_args, false, documentation);
    c_function_set_setter(get_func, set_func);
    return get_func;
  });
}

extern "C" zv_pointer zv_dilambda(zv_scheme *sc, const char *name, zv_function getter, zv_int get_req_args,
                                  zv_int get_opt_args, zv_function setter, zv_int set_req_args, zv_int set_opt_args,
                                  const char *documentation) {
  return zv_dilambda_with_environment(sc, sc->nil, name, getter, get_req_args, get_opt_args, setter, set_req_args,
                                      set_opt_args, documentation);
}

extern "C" zv_pointer zv_typed_dilambda(zv_scheme *sc, const char *name, zv_function getter, zv_int get_req_args,
                                        zv_int get_opt_args, zv_function setter, zv_int set_req_args,
                                        zv_int set_opt_args, const char *documentation, zv_pointer get_sig,
                                        zv_pointer set_sig) {
  zv_pointer get_func = zv_dilambda(sc, name, getter, get_req_args, get_opt_args, setter, set_req_args, set_opt_args,
                                    documentation);
  if (!is_c_function(get_func)) return get_func;
  if (get_sig) c_function_set_signature(get_func, get_sig);
  if (set_sig) c_function_set_signature(c_function_setter(get_func), set_sig);
  return get_func;
}

/* ---- hooks ---- */

/* hook-functions' refusal of what make-hook did not make. */
static zv_pointer not_a_hook(zv_scheme *sc, zv_pointer hook) {
  return zv_error(sc, sc->wrong_type_arg_symbol,
                  set_elist_2(sc, text(sc, "hook-functions hook must be a procedure created by make-hook: ~S"), hook));
}

extern "C" zv_pointer zv_hook_functions(zv_scheme *sc, zv_pointer hook) {
  return guard_entry(sc, [=] {
    zv_pointer slot = hook_slot(sc, hook);
    return slot ? slot_value(slot) : not_a_hook(sc, hook);
  });
}

extern "C" zv_pointer zv_hook_set_functions(zv_scheme *sc, zv_pointer hook, zv_pointer functions) {
  return guard_entry(sc, [=] {
    if (!hook_slot(sc, hook)) return not_a_hook(sc, hook);
    if (is_pair(functions) || is_null(functions)) let_set(sc, closure_let(hook), sc->body_symbol, functions);
    return functions;
  });
}

/* ---- calling a slot's setter ---- */

zv_pointer call_c_function_setter(zv_scheme *sc, zv_pointer func, zv_pointer symbol, zv_pointer new_value) {
  zv_pointer args = has_flag(func, T_HAS_LET_ARG) ? set_plist_3(sc, symbol, new_value, sc->curlet)
                                                  : set_plist_2(sc, symbol, new_value);
  /* value, which the call's frame does not hold, is the caller's again after it */
  check_stack_size(sc);
  push_stack(sc, OP_GC_PROTECT, sc->value, sc->code);
  zv_pointer result = call_c_from_c(sc, func, args, RUN_USED);
  sc->stack_end -= FRAME_WORDS;
  sc->value = sc->stack_end[2];
  return result;
}

void refuse_setter_values(zv_scheme *sc, zv_pointer symbol, zv_pointer v) {
  clear_flag(v, T_VALUES);
  cant_set_values(sc, symbol, v);
}

zv_pointer call_setter(zv_scheme *sc, zv_pointer slot, zv_pointer new_value) {
  zv_pointer func = slot_setter(slot);
  if (type(func) < T_CLOSURE) return new_value;
  if (type(func) == T_C_FUNCTION || type(func) == T_C_RST_NO_REQ_FUNCTION)
    return setter_result(sc, slot_symbol(slot), call_c_function_setter(sc, func, slot_symbol(slot), new_value));
  check_stack_size(sc);
  const int64_t base = stack_depth(sc);
  push_stack_direct(sc, OP_EVAL_DONE);
  sc->args = has_flag(func, T_HAS_LET_ARG) ? cons(sc, sc->curlet, sc->nil) : sc->nil;
  sc->args = cons(sc, new_value, sc->args);
  sc->args = cons(sc, slot_symbol(slot), sc->args);
  sc->code = func;
  return setter_result(sc, slot_symbol(slot), eval_from_c(sc, base, OP_APPLY));
}

/* ---- generalized set! ---- */

/* no-setter for (set! (h args ...) v): the code register is the argument
 * pair ((h args ...) v). */
[[noreturn]] __attribute__((cold, noinline)) static void no_setter_error(zv_scheme *sc, zv_pointer obj) {
  zv_pointer tv = sc->code, target = car(tv), h = car(target);
  zv_pointer tname = type_name_string(sc, obj);
  if (type(h) >= T_C_FUNCTION_STAR)
    raise_error(sc, sc->no_setter_symbol,
          set_elist_6(sc, text(sc, "~W (~A) does not have a setter: (set! (~W~{~^ ~S~}) ~S)"), h, tname, h,
                      cdr(target), cadr(tv)));
  raise_error(sc, sc->no_setter_symbol,
        set_elist_4(sc, text(sc, "~A (~A) does not have a setter: (set! ~{~S~^ ~})"), h, tname, tv));
}

/* The shape checks of one kind of target, skipped once they have passed
 * for this form. code is (T V); ctrl texts take the form. */
static void check_set_shape(zv_scheme *sc, zv_pointer form, const char *no_value, const char *too_many,
                            const char *no_index) {
  zv_pointer tv = sc->code;
  if (has_flag(tv, T_SET_IMPLICIT_OK)) return;
  if (!is_pair(cdr(tv))) set_error(sc, sc->wrong_number_of_args_symbol, no_value, form);
  if (!is_null(cddr(tv))) set_error(sc, sc->wrong_number_of_args_symbol, too_many, form);
  if (no_index && !is_pair(cdar(tv))) set_error(sc, sc->wrong_number_of_args_symbol, no_index, form);
  set_flag(tv, T_SET_IMPLICIT_OK);
}

/* The expressions after the target's first `skip` indices followed by V, as
 * one list whose last pair is the form's own value holder. */
static zv_pointer indices_and_value(zv_scheme *sc, zv_pointer indices) {
  zv_pointer holder = cdr(sc->code);
  if (!is_pair(indices)) return holder;
  sc->w = sc->nil;
  for (zv_pointer p = indices; is_pair(p); p = cdr(p)) sc->w = cons(sc, car(p), sc->w);
  zv_pointer result = holder;
  for (zv_pointer p = sc->w; is_pair(p);) {
    zv_pointer next = cdr(p);
    set_cdr(p, result);
    result = p;
    p = next;
  }
  sc->w = sc->nil;
  return result;
}

/* The argument path: f is applied to the known values (kept in reverse, as
 * the evaluator gathers arguments) followed by the values of exprs. */
static goto_t apply_after_evaluating(zv_scheme *sc, zv_pointer f, zv_pointer known, zv_pointer exprs) {
  push_op_stack(sc, f);
  sc->args = known;
  sc->code = exprs;
  return goto_eval_args;
}

/* The nested path: the element at the first index is fetched (list-ref or
 * let-ref of obj and that index, as applying obj would; a hash table is
 * applied to the key itself); OP_SET2 then assigns into that element with
 * the other indices. */
static goto_t set_nested(zv_scheme *sc, zv_pointer obj) {
  zv_pointer indices = cdar(sc->code);
  check_stack_size(sc);
  push_stack(sc, OP_SET2, cdr(indices), cdr(sc->code));
  if (is_hash_table(obj)) {
    push_op_stack(sc, obj);
    sc->args = sc->nil;
  } else {
    push_op_stack(sc, global_value(sc, is_let(obj)          ? sc->let_ref_symbol
                                       : is_any_vector(obj) ? sc->vector_ref_symbol
                                                            : sc->list_ref_symbol));
    sc->args = cons(sc, obj, sc->nil);
  }
  sc->code = cons(sc, car(indices), sc->nil);
  return goto_eval_args;
}

static goto_t set_implicit_pair(zv_scheme *sc, zv_pointer lst, zv_pointer form) {
  check_set_shape(sc, form, "no value for list-set!: ~S", "too many values for list-set!: ~S",
                  "no index for list-set!: ~S");
  zv_pointer indices = cdar(sc->code), v = cadr(sc->code);
  if (is_pair(cdr(indices))) return set_nested(sc, lst);
  zv_pointer index = car(indices);
  if (is_pair(index) || is_pair(v))
    return apply_after_evaluating(sc, sc->list_set_function, cons(sc, lst, sc->nil), indices_and_value(sc, indices));
  set_car(sc->t2_1, atom_value(sc, index));
  set_car(sc->t2_2, atom_value(sc, v));
  sc->value = g_list_set_1(sc, lst, sc->t2_1, 2);
  return goto_start;
}

/* The value of a one-index target's index: an integer within 0 and len - 1,
 * else the error that caller (argument 2) gives. */
static zv_int checked_set_index(zv_scheme *sc, zv_pointer form, zv_pointer ind, const char *not_integer,
                                zv_pointer caller, zv_int len) {
  if (!is_integer(ind)) set_error(sc, sc->wrong_type_arg_symbol, not_integer, form);
  zv_int i = integer(ind);
  if (i < 0) out_of_range_error_nr(sc, caller, 2, ind, its_negative_string);
  if (i >= len) out_of_range_error_nr(sc, caller, 2, ind, its_too_large_string);
  return i;
}

/* (set! (v i ...) V) on a vector of any kind. As everywhere in set!, the
 * target's indices are evaluated first, then V, and only then is the
 * assignment judged (immutability, then the index, then the value), as
 * vector-set! judges it. One index into a vector of one dimension stores
 * directly when neither it nor V needs evaluating beyond a lookup; a normal
 * vector given more indices than dimensions is walked by the nested path
 * (the element assigned into is another vector); every other shape is
 * judged by vector-set! itself. */
static goto_t set_implicit_vector(zv_scheme *sc, zv_pointer vec, zv_pointer form) {
  check_set_shape(sc, form, "no value for implicit vector-set!: ~S", "too many values for implicit vector-set!: ~S",
                  "no index for implicit vector-set!: ~S");
  implicit_vector_set_opt(sc, vec, form);
  zv_pointer indices = cdar(sc->code), v = cadr(sc->code);
  zv_int n = proper_list_length(indices), rank = vector_ndims(vec);
  if (n == 1 && rank == 1) {
    zv_pointer index = car(indices);
    if (!is_pair(index) && !is_pair(v)) {
      /* a symbol's value stays reachable through its slot, a constant through the code */
      zv_pointer ind = atom_value(sc, index), value = atom_value(sc, v);
      if (is_immutable(vec))
        immutable_object_error(sc, set_elist_3(sc, immutable_error_string, sc->vector_set_symbol, vec));
      zv_int i = checked_set_index(sc, form, ind, "vector-set!: index must be an integer: ~S", sc->vector_set_symbol,
                                   vector_length(vec));
      sc->value = vector_store(sc, vec, i, value);
      return goto_start;
    }
  } else if (n != rank && n >= 2 && is_normal_vector(vec)) {
    if (is_immutable(vec))
      immutable_object_error(sc, set_elist_3(sc, immutable_error_string, sc->vector_set_symbol, vec));
    return set_nested(sc, vec);
  }
  return apply_after_evaluating(sc, sc->vector_set_function, cons(sc, vec, sc->nil), indices_and_value(sc, indices));
}

/* (set! (s i) V): the index, then V, then the checks, as for vectors. */
static goto_t set_implicit_string(zv_scheme *sc, zv_pointer str, zv_pointer form) {
  check_set_shape(sc, form, "no value for string set!: ~S", "too many values for string set!: ~S",
                  "no index for string set!: ~S");
  zv_pointer indices = cdar(sc->code), v = cadr(sc->code);
  if (!is_null(cdr(indices))) set_error(sc, sc->wrong_number_of_args_symbol, "too many indices for string set!: ~S", form);
  zv_pointer index = car(indices);
  if (is_pair(index) || is_pair(v))
    return apply_after_evaluating(sc, sc->string_set_function, cons(sc, str, sc->nil), indices_and_value(sc, indices));
  zv_pointer ind = atom_value(sc, index), c = atom_value(sc, v);
  zv_int i = checked_set_index(sc, form, ind, "index must be an integer: ~S", sc->string_set_symbol, string_length(str));
  if (is_immutable(str)) immutable_object_error(sc, set_elist_3(sc, immutable_error_string, sc->string_set_symbol, str));
  if (!is_character(c)) set_error(sc, sc->wrong_type_arg_symbol, "value must be a character: ~S", form);
  string_value(str)[i] = char(character(c));
  sc->value = c;
  return goto_start;
}

/* Several keys go through the inner table; one key computed or a computed
 * value through hash-table-set!; otherwise the entry is set at once. */
static goto_t set_implicit_hash_table(zv_scheme *sc, zv_pointer table, zv_pointer form) {
  check_set_shape(sc, form, "no value for hash-table-set!: ~S", "too many values for hash-table-set!: ~S",
                  "no key for hash-table-set!: ~S");
  zv_pointer keys = cdar(sc->code), v = cadr(sc->code);
  if (is_pair(cdr(keys))) {
    if (is_immutable(table))
      immutable_object_error(sc, set_elist_3(sc, immutable_error_string, sc->hash_table_set_symbol, table));
    return set_nested(sc, table);
  }
  zv_pointer key = car(keys);
  if (is_pair(key) || is_pair(v))
    return apply_after_evaluating(sc, sc->hash_table_set_function, cons(sc, table, sc->nil),
                                  indices_and_value(sc, keys));
  /* a symbol's value stays reachable through its slot, a constant through the code */
  zv_pointer k = atom_value(sc, key), value = atom_value(sc, v);
  if (is_immutable(table))
    immutable_object_error(sc, set_elist_3(sc, immutable_error_string, sc->hash_table_set_symbol, table));
  sc->value = hash_table_set(sc, table, k, value);
  return goto_start;
}

static goto_t set_implicit_let(zv_scheme *sc, zv_pointer e, zv_pointer form) {
  check_set_shape(sc, form, "no value for let-set!: ~S", "too many values for let-set!: ~S",
                  "no symbol (variable name) for let-set!: ~S");
  zv_pointer keys = cdar(sc->code), v = cadr(sc->code);
  if (is_pair(cdr(keys))) return set_nested(sc, e);
  zv_pointer key = car(keys);
  if (is_pair(key) && car(key) == sc->quote_symbol && is_pair(cdr(key)) && is_null(cddr(key))) {
    zv_pointer sym = cadr(key);
    if (!is_pair(v)) {
      sc->value = let_set(sc, e, sym, atom_value(sc, v));
      return goto_start;
    }
    sc->args = cons(sc, e, sc->nil);
    return apply_after_evaluating(sc, sc->let_set_function, cons(sc, sym, sc->args), cdr(sc->code));
  }
  return apply_after_evaluating(sc, sc->let_set_function, cons(sc, e, sc->nil), indices_and_value(sc, keys));
}

/* A procedure setter gets the evaluated indices and value; a macro setter
 * the unevaluated ones. */
static goto_t apply_setter(zv_scheme *sc, zv_pointer obj, zv_pointer setter) {
  zv_pointer indices = cdar(sc->code);
  if (t_procedure_p[type(setter)] || (is_c_object(setter) && has_flag(setter, T_SAFE_PROCEDURE)))
    return apply_after_evaluating(sc, setter, sc->nil, indices_and_value(sc, indices));
  if (is_any_macro(setter)) {
    /* a new list: the macro may keep its arguments */
    sc->args = copy_any_list(sc, indices_and_value(sc, indices));
    sc->code = setter;
    return goto_apply;
  }
  no_setter_error(sc, obj);
}

/* (set! (obj i) v) on a C object: one plain index and a plain value go to
 * the type's set method at once; anything else is evaluated first as the
 * arguments of the C objects' set function. */
static goto_t set_implicit_c_object(zv_scheme *sc, zv_pointer obj, zv_pointer form) {
  check_set_shape(sc, form, "no value for object-set!: ~S", "too many values for object-set!: ~S", nullptr);
  zv_pointer indices = cdar(sc->code), v = cadr(sc->code);
  if (is_pair(indices) && is_null(cdr(indices)) && !is_pair(car(indices)) && !is_pair(v)) {
    zv_pointer index = atom_value(sc, car(indices));
    zv_pointer value = atom_value(sc, v);
    sc->value = c_object_set_3(sc, obj, index, value);
    return goto_start;
  }
  return apply_after_evaluating(sc, sc->c_object_set_function, cons(sc, obj, sc->nil), indices_and_value(sc, indices));
}

/* (set! (iter) v): the setter of the closure or macro the iterator walks. */
static goto_t set_implicit_iterator(zv_scheme *sc, zv_pointer iter) {
  zv_pointer seq = iter->object.iter.obj;
  zv_pointer setter = (is_any_closure(seq) || is_any_macro(seq)) ? closure_setter(seq) : sc->F;
  return apply_setter(sc, iter, setter);
}

/* (set! (with-let e x) v): v is evaluated first, then OP_SET_WITH_LET_1. */
static goto_t set_implicit_syntax(zv_scheme *sc, zv_pointer obj) {
  if (obj != global_value(sc, sc->with_let_symbol)) no_setter_error(sc, obj);
  check_stack_size(sc);
  push_stack(sc, OP_SET_WITH_LET_1, cdar(sc->code), cadr(sc->code));
  sc->code = cadr(sc->code);
  return goto_eval;
}

/* Dispatch on the object a target names; code is (T V), form the whole form. */
static goto_t set_implicit_object(zv_scheme *sc, zv_pointer obj, zv_pointer form) {
  switch (type(obj)) {
  case T_CLOSURE:
  case T_CLOSURE_STAR:
  case T_MACRO:
  case T_MACRO_STAR:
  case T_BACRO:
  case T_BACRO_STAR: {
    zv_pointer setter = closure_setter(obj);
    if (setter == sc->F && !has_flag(obj, T_SIMPLE_DEFAULTS)) setter = closure_setter_of(sc, obj);
    return apply_setter(sc, obj, setter);
  }
  case T_C_MACRO:
  case T_C_FUNCTION_STAR:
  case T_C_FUNCTION:
  case T_C_RST_NO_REQ_FUNCTION:
    return apply_setter(sc, obj, c_function_setter(obj));
  case T_VECTOR:
  case T_INT_VECTOR:
  case T_FLOAT_VECTOR:
  case T_BYTE_VECTOR:
    return set_implicit_vector(sc, obj, form);
  case T_PAIR:
    return set_implicit_pair(sc, obj, form);
  case T_STRING:
    return set_implicit_string(sc, obj, form);
  case T_C_OBJECT:
    return set_implicit_c_object(sc, obj, form);
  case T_HASH_TABLE:
    return set_implicit_hash_table(sc, obj, form);
  case T_LET:
    return set_implicit_let(sc, obj, form);
  case T_ITERATOR:
    return set_implicit_iterator(sc, obj);
  case T_SYNTAX:
    return set_implicit_syntax(sc, obj);
  default:
    no_setter_error(sc, obj);
  }
}

zv_pointer one_index_set_function(zv_scheme *sc, zv_pointer obj) {
  switch (type(obj)) {
  case T_VECTOR:
  case T_INT_VECTOR:
  case T_FLOAT_VECTOR:
  case T_BYTE_VECTOR:
    return sc->vector_set_function;
  case T_STRING:
    return sc->string_set_function;
  case T_PAIR:
    return sc->list_set_function;
  case T_HASH_TABLE:
    return sc->hash_table_set_function;
  case T_LET:
    return sc->let_set_function;
  case T_C_OBJECT:
    return sc->c_object_set_function;
  default:
    return nullptr;
  }
}

/* For the one-index shortcuts of set! (optimizer/forms/set_pair.cpp): what (set! (obj I) V)
 * applies once its index and value are known. Gives the set function
 * (applied to obj, index and value, which judges them after both are
 * evaluated, as on the general path) or a procedure setter (applied to index
 * and value; *with_obj false), or null when the general path must run the
 * form from its start (a macro setter, an iterator, with-let, any other
 * object). Only a missing setter is reported before anything is evaluated.
 * code is (T V), with T = (H I). */
zv_pointer set_one_index_plan(zv_scheme *sc, zv_pointer obj, bool *with_obj) {
  zv_pointer setter;
  *with_obj = true;
  switch (type(obj)) {
  case T_CLOSURE:
  case T_CLOSURE_STAR:
  case T_MACRO:
  case T_MACRO_STAR:
  case T_BACRO:
  case T_BACRO_STAR:
    setter = closure_setter(obj);
    if (setter == sc->F && !has_flag(obj, T_SIMPLE_DEFAULTS)) setter = closure_setter_of(sc, obj);
    break;
  case T_C_MACRO:
  case T_C_FUNCTION_STAR:
  case T_C_FUNCTION:
  case T_C_RST_NO_REQ_FUNCTION:
    setter = c_function_setter(obj);
    break;
  default:
    return one_index_set_function(sc, obj);
  }
  if (t_procedure_p[type(setter)] || (is_c_object(setter) && has_flag(setter, T_SAFE_PROCEDURE))) {
    *with_obj = false;
    return setter;
  }
  if (is_any_macro(setter)) return nullptr;
  no_setter_error(sc, obj);
}

goto_t set_implicit(zv_scheme *sc) {
  zv_pointer form = sc->code;
  sc->code = cdr(form);
  zv_pointer target = car(sc->code), head = car(target);
  if (is_pair(head)) {
    check_stack_size(sc);
    push_stack(sc, OP_SET2, cdr(target), cdr(sc->code));
    sc->code = head;
    return goto_eval;
  }
  zv_pointer obj = head;
  if (is_symbol(head)) {
    zv_pointer slot = lookup_slot_from(head, sc->curlet);
    if (!is_slot(slot)) no_setter_error(sc, slot);
    obj = slot_value(slot);
  }
  sc->value = obj; /* reachable while the branches allocate */
  return set_implicit_object(sc, obj, form);
}

/* (set! (obj index ...) V) built afresh, checked and run. */
static goto_t set_implicit_rebuilt(zv_scheme *sc, zv_pointer obj, zv_pointer indices, zv_pointer value_holder) {
  sc->value = obj;
  sc->code = cons(sc, obj, indices);
  sc->code = cons(sc, sc->code, value_holder);
  sc->code = cons(sc, sc->set_symbol, sc->code);
  check_set(sc);
  return set_implicit(sc);
}

goto_t op_set2(zv_scheme *sc) {
  zv_pointer obj = sc->value;
  if (is_pair(obj)) {
    if (!zv_is_proper_list(sc, sc->args))
      raise_error(sc, sc->syntax_error_symbol,
            set_elist_2(sc, text(sc, "set! target arguments are an improper list: ~A"), sc->args));
    if (is_multiple_value(obj)) {
      /* (set! h1 h2 ... indices ... value): the values stand as the places */
      sc->w = is_pair(sc->args) ? pair_append(sc, sc->args, sc->code) : sc->code;
      sc->w = pair_append(sc, obj, sc->w);
      sc->w = cons(sc, sc->set_symbol, sc->w);
      raise_error(sc, sc->syntax_error_symbol, set_elist_2(sc, text(sc, "set!: too many arguments: ~S"), sc->w));
    }
    if (is_null(sc->args))
      raise_error(sc, sc->syntax_error_symbol, set_elist_2(sc, text(sc, "list set!: not enough arguments: ~S"), sc->code));
    sc->code = cons(sc, sc->nil, sc->code); /* a stand-in (T V) for indices_and_value */
    return apply_after_evaluating(sc, sc->list_set_function, cons(sc, obj, sc->nil), indices_and_value(sc, sc->args));
  }
  if (type(obj) >= T_VECTOR && type(obj) <= T_BYTE_VECTOR) {
    if (is_null(sc->args))
      raise_error(sc, sc->syntax_error_symbol, set_elist_2(sc, text(sc, "vector set!: not enough arguments: ~S"), sc->code));
    sc->code = cons(sc, sc->nil, sc->code);
    return apply_after_evaluating(sc, sc->vector_set_function, cons(sc, obj, sc->nil), indices_and_value(sc, sc->args));
  }
  return set_implicit_rebuilt(sc, obj, sc->args, sc->code);
}

/* ---- with-let targets ---- */

/* (set! x value) run in let e, x being a target other than a symbol. */
static goto_t set_with_let_tail(zv_scheme *sc, zv_pointer e, zv_pointer x, zv_pointer value) {
  if (is_symbol(value) || is_pair(value)) {
    sc->w = cons(sc, value, sc->nil);
    value = cons(sc, sc->quote_symbol, sc->w);
  }
  sc->w = cons(sc, value, sc->nil);
  sc->w = cons(sc, x, sc->w);
  sc->code = cons(sc, sc->set_symbol, sc->w);
  sc->w = sc->nil;
  activate_with_let(sc, e);
  if (!is_pair(x))
    raise_error(sc, sc->out_of_range_symbol, set_elist_3(sc, text(sc, "can't set ~A in ~S"), x, sc->code));
  check_set(sc);
  return set_implicit(sc);
}

static zv_pointer checked_let(zv_scheme *sc, zv_pointer e) {
  if (!is_let(e)) wrong_type(sc, sc->let_set_symbol, 1, e, a_let_string);
  return e;
}

goto_t op_set_with_let_1(zv_scheme *sc) {
  zv_pointer args = sc->args, value = sc->value;
  if (!is_pair(args)) raise_error(sc, sc->syntax_error_symbol, set_elist_2(sc, text(sc, "set! (with-let)? ~A"), sc->code));
  if (!is_pair(cdr(args)))
    raise_error(sc, sc->syntax_error_symbol,
          set_elist_2(sc, text(sc, "set! (with-let ...) has no symbol to set? ~A"), sc->code));
  zv_pointer e = car(args), x = cadr(args);
  if (is_symbol(e)) {
    zv_pointer let = checked_let(sc, lookup_checked(sc, e));
    if (is_symbol(x)) {
      sc->value = let_set_1(sc, let, x, value);
      return goto_start;
    }
    return set_with_let_tail(sc, let, x, value);
  }
  check_stack_size(sc);
  sc->args = cons(sc, value, sc->nil);
  sc->args = cons(sc, x, sc->args);
  push_stack(sc, OP_SET_WITH_LET_2, sc->args, sc->code);
  sc->code = e;
  return goto_eval;
}

goto_t op_set_with_let_2(zv_scheme *sc) {
  zv_pointer let = checked_let(sc, sc->value), x = car(sc->args), value = cadr(sc->args);
  if (is_symbol(x)) {
    sc->value = let_set_1(sc, let, x, value);
    return goto_start;
  }
  return set_with_let_tail(sc, let, x, value);
}

void init_setter_checkers(void) { init_let_temporarily_checker(); }
