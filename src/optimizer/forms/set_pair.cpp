/* The set! shortcuts for one-index targets (set! (H I) V) and zero-index
 * targets (set! (H) V), H a symbol: the checker's choice among them, their
 * steps, and the respecialisation of vector targets into the implicit
 * vector-set operations.
 *
 * Every step looks H up when it runs and dispatches on what it finds, as the
 * general path does: the checker's view of H (a C function with a C setter,
 * a dilambda) only chooses the shape of the value's computation. As on the
 * general path, the index is computed before the value, and the assignment,
 * which judges both (immutable objects, indices out of range), is the
 * application the general path would make, of the object's set function to
 * (obj index value) or of the setter to (index value) (set_one_index_plan,
 * setters.cpp, which reports a missing setter at once). An unbound head, a
 * macro setter and the
 * objects without a one-index set function go to the general path before
 * anything is evaluated. */
#include "optimizer/forms/set_pair.h"

#include "core/cell.h"
#include "core/lets.h"
#include "core/protect.h"
#include "core/scratch.h"
#include "core/stacks.h"
#include "core/symbols.h"
#include "data/lists.h"
#include "data/vectors.h"
#include "eval/c_functions.h"
#include "optimizer/fx/fx_selection.h"
#include "optimizer/fx/fx_tree.h"
#include "optimizer/sites/optimize.h"
#include "optimizer/steps/closure_calls.h"
#include "eval/eval_internal.h"
#include "eval/forms.h"
#include "eval/setters.h"
#include "io/ports.h"
#include "optimizer/values_decision.h"

/* ---- the checker's choice ---- */

static inline bool is_c_function_or_rst(zv_pointer p) {
  return type(p) == T_C_FUNCTION || type(p) == T_C_RST_NO_REQ_FUNCTION;
}

/* Gives the holder's expression an fx function; false when none is chosen. */
static inline bool fx_ready(zv_scheme *sc, zv_pointer holder) {
  fx_annotate_arg(sc, holder, sc->curlet);
  return has_flag(holder, T_HAS_FX);
}

/* op, whose step computes the value by its fx function, when op may be
 * stored and the value holder gets one; else current. */
static opcode_t with_fx_value(zv_scheme *sc, zv_pointer holder, opcode_t op, opcode_t current) {
  return (may_store_op(op) && fx_ready(sc, holder)) ? op : current;
}

/* A dilambda as the checker sees it: a closure whose setter is a safe closure. */
static bool names_dilambda(zv_scheme *sc, zv_pointer head) {
  zv_pointer f = lookup(sc, head);
  if (!f || type(f) != T_CLOSURE) return false;
  zv_pointer s = closure_setter(f);
  return type(s) == T_CLOSURE && has_flag(s, T_SAFE_CLOSURE);
}

/* The setter gets a let of its own to be refilled by the dilambda steps:
 * a funclet over the let it was made in, named for the dilambda. */
static void give_setter_funclet(zv_scheme *sc, zv_pointer head, zv_pointer setter) {
  zv_pointer e = closure_let(setter);
  if (!(is_let(e) && is_funclet(e))) make_funclet(sc, setter, head, e);
}

static inline opcode_t dilambda_or(zv_scheme *sc, zv_pointer head, opcode_t dilambda_op, opcode_t op) {
  if (!may_store_op(dilambda_op) || !names_dilambda(sc, head)) return op;
  give_setter_funclet(sc, head, closure_setter(lookup(sc, head)));
  return dilambda_op;
}

/* (set! (d s) a), d a dilambda whose setter is a safe closure of two
 * parameters and one fx-computable body form: OP_SET_DILAMBDA_SA_A, the
 * body annotated to read the parameters from its let's first two slots;
 * else current. A setter of another parameter count keeps current, whose
 * step applies it with the usual argument-count check. */
static opcode_t dilambda_sa_a(zv_scheme *sc, zv_pointer head, zv_pointer f, opcode_t current) {
  if (!may_store_op(OP_SET_DILAMBDA_SA_A) || type(f) != T_CLOSURE) return current;
  zv_pointer s = closure_setter(f);
  if (type(s) != T_CLOSURE || !has_flag(s, T_SAFE_CLOSURE) || has_methods(s)) return current;
  zv_pointer params = closure_args(s), body = closure_body(s);
  if (!is_pair(params) || !is_pair(cdr(params)) || !is_null(cddr(params))) return current;
  if (!is_pair(body) || !is_null(cdr(body))) return current;
  if (!has_flag(body, T_HAS_FX)) {
    if (!is_fxable(sc, car(body))) return current;
    /* the body runs in a let of the setter's parameters: they are always bound there */
    fx_annotate_arg(sc, body, params);
    if (!has_flag(body, T_HAS_FX)) return current;
  }
  fx_tree(sc, body, car(params), cadr(params), nullptr, false);
  set_flag(s, T_ONE_FORM_FX_ARG);
  give_setter_funclet(sc, head, s);
  return OP_SET_DILAMBDA_SA_A;
}

static inline bool is_global_quote_form(zv_scheme *sc, zv_pointer x) {
  return car(x) == sc->quote_symbol && quote_is_the_syntax(sc) && is_pair(cdr(x)) && is_null(cddr(x));
}

/* H is *zv* itself: the settings let, which nothing can rebind. */
static inline bool names_settings_let(zv_scheme *sc, zv_pointer head) {
  return head == sc->zv_let_symbol && sc->zv_let && lookup(sc, head) == sc->zv_let;
}

/* (set! (*zv* field) v): the field's symbol cached in opt3 of args, the value by fx. */
static opcode_t settings_field(zv_scheme *sc, zv_pointer args, zv_pointer field, opcode_t current) {
  if (!may_store_op(OP_IMPLICIT_ZV_LET_SET_SA) || !is_fxable(sc, cadr(args)) || !fx_ready(sc, cdr(args)))
    return current;
  set_opt3(args, field);
  return OP_IMPLICIT_ZV_LET_SET_SA;
}

opcode_t set_pair_choice(zv_scheme *sc, zv_pointer args) {
  zv_pointer target = car(args), head = car(target), value = cadr(args), holder = cdr(args);
  if (!is_symbol(head)) return OP_SET_UNCHECKED;

  /* (set! (f) v), f a global C function without required arguments */
  if (is_null(cdr(target))) {
    if (!is_pair(value) && has_flag(head, T_GLOBAL) && may_store_op(OP_SET_PWS)) {
      zv_pointer f = slot_value(global_slot(head));
      if (is_c_function_or_rst(f) && c_function_required_args(f) == 0) return OP_SET_PWS;
    }
    return OP_SET_UNCHECKED;
  }
  if (!is_null(cddr(target))) return OP_SET_UNCHECKED;

  zv_pointer index = cadr(target);
  if (!is_pair(index)) {
    opcode_t op;
    if (is_pair(value))
      op = may_store_op(OP_SET_PAIR_P) ? OP_SET_PAIR_P : OP_SET_UNCHECKED;
    else
      op = dilambda_or(sc, head, OP_SET_DILAMBDA, may_store_op(OP_SET_PAIR) ? OP_SET_PAIR : OP_SET_UNCHECKED);
    if (!is_fxable(sc, value)) return dilambda_or(sc, head, OP_SET_DILAMBDA_P, op);
    if (is_keyword(index) && names_settings_let(sc, head)) return settings_field(sc, args, keyword_symbol(index), op);
    /* a function with a setter: its value by an fx function, no frame */
    zv_pointer f = lookup(sc, head);
    if (!f || !(is_c_function_or_rst(f) || type(f) == T_CLOSURE)) return op;
    if (is_c_function_or_rst(f) && is_c_function_or_rst(c_function_setter(f)) && may_store_op(OP_SET_PAIR_A))
      return with_fx_value(sc, holder, OP_SET_PAIR_A, op);
    op = with_fx_value(sc, holder, OP_SET_PAIR_ZA, op);
    if (op != OP_SET_PAIR_ZA || !is_symbol(index)) return op;
    return dilambda_sa_a(sc, head, f, op);
  }

  /* (set! (L 'name) v) */
  if (!is_global_quote_form(sc, index)) return OP_SET_UNCHECKED;
  if (is_symbol(cadr(index)) && (is_fxable(sc, value) || (is_symbol(value) && !is_keyword(value))) &&
      names_settings_let(sc, head)) {
    opcode_t op = settings_field(sc, args, cadr(index), OP_SET_UNCHECKED);
    if (op != OP_SET_UNCHECKED) return op;
  }
  if (is_symbol(value) && !is_keyword(value) && is_slot(lookup_slot_from(value, sc->curlet)))
    return may_store_op(OP_SET_LET_S) ? OP_SET_LET_S : OP_SET_UNCHECKED;
  if (!is_fxable(sc, value) || !may_store_op(OP_SET_LET_FX)) return OP_SET_UNCHECKED;
  zv_function fx = fx_choose(sc, holder, sc->curlet, let_symbol_is_safe);
  if (!fx) return OP_SET_UNCHECKED; /* the step needs the value's fx function */
  set_fx_proc(holder, fx);
  return OP_SET_LET_FX;
}

/* ---- implicit vector-set ---- */

void implicit_vector_set_opt(zv_scheme *sc, zv_pointer vec, zv_pointer form) {
  zv_pointer tv = sc->code, target = car(tv), indices = cdr(target), holder = cdr(tv);
  /* the steps look the head up on every run */
  if (!is_symbol(car(target)) || !is_pair(indices) || !is_fxable(sc, car(holder))) return;
  if (is_null(cdr(indices))) {
    if (vector_ndims(vec) > 1 || !is_fxable(sc, car(indices)) || !may_store_op(OP_IMPLICIT_VECTOR_SET_3) ||
        op_refused(sc, OP_IMPLICIT_VECTOR_SET_3, form))
      return;
    if (fx_ready(sc, indices) && fx_ready(sc, holder)) set_syntactic_pair(form, OP_IMPLICIT_VECTOR_SET_3);
    return;
  }
  if (!is_null(cddr(indices)) || (is_normal_vector(vec) && vector_ndims(vec) != 2)) return;
  if (!is_fxable(sc, car(indices)) || !is_fxable(sc, cadr(indices)) || !may_store_op(OP_IMPLICIT_VECTOR_SET_4) ||
      op_refused(sc, OP_IMPLICIT_VECTOR_SET_4, form))
    return;
  if (fx_ready(sc, indices) && fx_ready(sc, cdr(indices)) && fx_ready(sc, holder))
    set_syntactic_pair(form, OP_IMPLICIT_VECTOR_SET_4);
}

/* ---- the steps ---- */

/* The general path for the form: nothing of it has been evaluated yet. */
static goto_t general(zv_scheme *sc, zv_pointer form) {
  sc->code = form;
  return set_implicit(sc);
}

/* An index or value written as an atom or a quoted datum: its value. */
static inline zv_pointer atom_value(zv_scheme *sc, zv_pointer x) {
  if (is_symbol(x)) return lookup_checked(sc, x);
  return is_pair(x) ? cadr(x) : x;
}

/* Applies fn to (obj index value), or to (index value) without obj. obj and
 * index wait in the top two protection frames (obj beneath), which this
 * removes; value is in the value register. A C function that keeps no
 * argument list gets a scratch list; values spliced from (values ...) and
 * everything else get a new list, as the general path's application does. */
static goto_t apply_set(zv_scheme *sc, zv_pointer fn, bool with_obj) {
  zv_pointer value = sc->value;
  sc->code = fn;
  if (is_c_function_or_rst(fn) && !has_flag(fn, T_COPY_ARGS) && !is_multiple_value(value)) {
    zv_pointer index = gc_release(sc), obj = gc_release(sc);
    if (with_obj)
      sc->args = set_wlist_3(sc->t3_1, obj, index, value);
    else {
      set_car(sc->t2_1, index);
      set_car(sc->t2_2, value);
      sc->args = sc->t2_1;
    }
    return goto_apply;
  }
  sc->args = is_multiple_value(value) ? copy_proper_list(sc, value) : cons(sc, value, sc->nil);
  sc->args = cons(sc, gc_held(sc), sc->args);
  gc_unprotect_via_stack(sc);
  if (with_obj) sc->args = cons(sc, gc_held(sc), sc->args);
  gc_unprotect_via_stack(sc);
  return goto_apply;
}

/* The object H names and how to assign into it (set_one_index_plan), with
 * code left as (T V); null: the general path must run the form. */
static zv_pointer plan(zv_scheme *sc, zv_pointer form, zv_pointer *obj, bool *with_obj, bool setters_only) {
  zv_pointer tv = cdr(form);
  zv_pointer slot = lookup_slot_from(caar(tv), sc->curlet);
  if (!is_slot(slot)) return nullptr;
  *obj = slot_value(slot);
  /* the general path assigns into collections at once, without a list */
  if (setters_only && !is_any_closure(*obj) && !is_any_macro(*obj) && !has_c_proc(*obj)) return nullptr;
  sc->code = tv;
  return set_one_index_plan(sc, *obj, with_obj);
}

/* ---- a dilambda's safe setter run in its own let ---- */

/* fn may run in its own let instead of being applied to (index value): a
 * safe closure of exactly two parameters, with its own let laid out and a
 * body that is not waiting to be walked again (the application does that). */
static bool setter_reuses_let(zv_scheme *sc, zv_pointer fn) {
  if (type(fn) != T_CLOSURE || !has_flag(fn, T_SAFE_CLOSURE) || has_methods(fn)) return false;
  zv_pointer params = closure_args(fn);
  if (!is_pair(params) || !is_pair(cdr(params)) || !is_null(cddr(params))) return false;
  return body_epoch(closure_body(fn)) == sc->code_epoch && own_let_fits(fn, closure_let(fn));
}

/* Binds fn's parameters to index and value in fn's own let and makes it
 * curlet, as a call would bind them in a new let; false (nothing done)
 * when fn must be applied: several values to splice, or an activation of
 * fn that still reads that let. Nothing allocates here. */
static bool refill_setter_let(zv_scheme *sc, zv_pointer fn, zv_pointer index, zv_pointer value) {
  if (!setter_reuses_let(sc, fn) || is_multiple_value(value)) return false;
  zv_pointer let = closure_let(fn);
  int64_t depth = stack_depth(sc);
  if (!own_let_is_free(sc, fn, let, depth)) return false;
  int64_t id = next_let_id(sc);
  let_set_id(let, id);
  zv_pointer first = let_slots(let), second = next_slot(first);
  slot_set_value(first, index);
  cache_local_binding(slot_symbol(first), id, first);
  slot_set_value(second, value);
  cache_local_binding(slot_symbol(second), id, second);
  fn->object.func.own_let_depth = uint32_t(depth);
  sc->curlet = let;
  return true;
}

/* (set! (H I) v), v a symbol or a constant. */
goto_t op_set_pair(zv_scheme *sc) {
  zv_pointer form = sc->code, obj;
  bool with_obj;
  zv_pointer fn = plan(sc, form, &obj, &with_obj, true);
  if (!fn) return general(sc, form);
  zv_pointer tv = sc->code;
  gc_hold(sc, obj);
  gc_hold(sc, atom_value(sc, cadr(car(tv))));
  sc->value = atom_value(sc, cadr(tv));
  return apply_set(sc, fn, with_obj);
}

/* The assignment planned for code = (T V) when V's value comes from its fx function. */
static goto_t set_by_fx(zv_scheme *sc, zv_pointer fn, zv_pointer obj, bool with_obj) {
  zv_pointer tv = sc->code;
  /* the fx function may run anything safe: fn stays reachable on its own */
  gc_hold(sc, fn);
  gc_hold(sc, obj);
  gc_hold(sc, atom_value(sc, cadr(car(tv))));
  sc->value = fx_call(sc, cdr(tv));
  goto_t next = apply_set(sc, fn, with_obj);
  gc_unprotect_via_stack(sc);
  return next;
}

/* (set! (H I) v), v an fx-computed expression. */
goto_t op_set_pair_fx(zv_scheme *sc) {
  zv_pointer form = sc->code, obj;
  bool with_obj;
  zv_pointer fn = plan(sc, form, &obj, &with_obj, false);
  if (!fn) return general(sc, form);
  return set_by_fx(sc, fn, obj, with_obj);
}

/* A procedure setter, applied to (index value); anything else a one-index
 * target names is an object given with the index to its set function. */
static inline bool is_setter_procedure(zv_pointer x) {
  return t_procedure_p[type(x)] || (is_c_object(x) && has_flag(x, T_SAFE_PROCEDURE));
}

/* (set! (H I) p): p is evaluated last, after the object and the index, as
 * the general path does. An OP_SET_PAIR_P_1 frame keeps the index and what
 * the assignment goes through (the setter, or the object, whose type names
 * its set function), so nothing is consed while p runs. An applicable C
 * object as the target would read as a setter there: it takes the argument
 * path instead, the object and the index gathered as evaluated arguments. */
goto_t op_set_pair_p(zv_scheme *sc) {
  zv_pointer form = sc->code, obj;
  bool with_obj;
  zv_pointer fn = plan(sc, form, &obj, &with_obj, false);
  if (!fn) return general(sc, form);
  zv_pointer tv = sc->code;
  if (with_obj && is_setter_procedure(obj)) {
    /* the evaluator gathers arguments in reverse: (index obj) */
    gc_hold(sc, obj);
    sc->value = atom_value(sc, cadr(car(tv)));
    sc->args = cons(sc, gc_held(sc), sc->nil);
    gc_unprotect_via_stack(sc);
    sc->args = cons(sc, sc->value, sc->args);
    push_op_stack(sc, fn);
    sc->code = cdr(tv);
    return goto_eval_args;
  }
  /* the index's lookup may run an unbound-variable hook */
  gc_hold(sc, with_obj ? obj : fn);
  zv_pointer index = atom_value(sc, cadr(car(tv)));
  zv_pointer through = gc_release(sc);
  check_stack_size(sc);
  push_stack(sc, OP_SET_PAIR_P_1, index, through);
  sc->code = cadr(tv);
  return goto_eval;
}

/* OP_SET_PAIR_P_1: code is what op_set_pair_p assigns through, args the
 * index, value the new value (or several, spliced into the arguments as an
 * application splices them). What is not a setter procedure is an object
 * that set_one_index_plan gave a set function for, so it has one. */
goto_t op_set_pair_p_1(zv_scheme *sc) {
  zv_pointer through = sc->code;
  bool with_obj = !is_setter_procedure(through);
  gc_hold(sc, with_obj ? through : sc->nil);
  gc_hold(sc, sc->args);
  return apply_set(sc, with_obj ? one_index_set_function(sc, through) : through, with_obj);
}

/* (set! (d I) v), v a symbol or a constant: d's setter runs in its own let
 * when it can, else as op_set_pair applies it. */
goto_t op_set_dilambda(zv_scheme *sc) {
  zv_pointer form = sc->code, obj;
  bool with_obj;
  zv_pointer fn = plan(sc, form, &obj, &with_obj, true);
  if (!fn) return general(sc, form);
  zv_pointer tv = sc->code;
  /* the lookups below may run an unbound-variable hook */
  gc_hold(sc, fn);
  gc_hold(sc, obj);
  gc_hold(sc, atom_value(sc, cadr(car(tv))));
  sc->value = atom_value(sc, cadr(tv));
  if (!with_obj) {
    zv_pointer index = gc_release(sc);
    gc_unprotect_via_stack(sc);
    gc_unprotect_via_stack(sc);
    if (refill_setter_let(sc, fn, index, sc->value)) {
      sc->code = closure_body(fn);
      return goto_begin;
    }
    gc_hold(sc, fn);
    gc_hold(sc, obj);
    gc_hold(sc, index);
  }
  goto_t next = apply_set(sc, fn, with_obj);
  gc_unprotect_via_stack(sc);
  return next;
}

/* (set! (d I) p): when d's setter can run in its own let, p is evaluated
 * under an OP_SET_DILAMBDA_P_1 frame that keeps the setter and the index;
 * otherwise as op_set_pair_p. */
goto_t op_set_dilambda_p(zv_scheme *sc) {
  zv_pointer form = sc->code, obj;
  bool with_obj;
  zv_pointer fn = plan(sc, form, &obj, &with_obj, false);
  if (!fn) return general(sc, form);
  if (with_obj || !setter_reuses_let(sc, fn)) {
    sc->code = form;
    return op_set_pair_p(sc);
  }
  zv_pointer tv = sc->code;
  gc_hold(sc, fn);
  zv_pointer index = atom_value(sc, cadr(car(tv)));
  fn = gc_release(sc);
  check_stack_size(sc);
  push_stack(sc, OP_SET_DILAMBDA_P_1, index, fn);
  sc->code = cadr(tv);
  return goto_eval;
}

/* OP_SET_DILAMBDA_P_1: code is the setter, args the index, value the new
 * value (or several, spliced into the setter's arguments as an application
 * splices them). */
goto_t op_set_dilambda_p_1(zv_scheme *sc) {
  zv_pointer fn = sc->code;
  if (refill_setter_let(sc, fn, sc->args, sc->value)) {
    sc->code = closure_body(fn);
    return goto_begin;
  }
  /* code holds the setter, args the index, value the value(s) */
  sc->value = is_multiple_value(sc->value) ? copy_proper_list(sc, sc->value) : cons(sc, sc->value, sc->nil);
  sc->args = cons(sc, sc->args, sc->value);
  return goto_apply;
}

/* (set! (d s) a), d's setter a safe closure of two parameters whose one
 * body form has an fx function: the setter's let is refilled and the body
 * computed by that function, without the evaluator. Any other object or
 * setter found at run time goes as op_set_pair_fx. */
goto_t op_set_dilambda_sa_a(zv_scheme *sc) {
  zv_pointer form = sc->code, obj;
  bool with_obj;
  zv_pointer fn = plan(sc, form, &obj, &with_obj, false);
  if (!fn) return general(sc, form);
  zv_pointer body = closure_body(fn);
  if (with_obj || !setter_reuses_let(sc, fn) || !has_flag(fn, T_ONE_FORM_FX_ARG) || !is_null(cdr(body)) ||
      !has_flag(body, T_HAS_FX) || !fx_proc(body))
    return set_by_fx(sc, fn, obj, with_obj);
  zv_pointer tv = sc->code;
  gc_hold(sc, fn);
  gc_hold(sc, obj);
  gc_hold(sc, atom_value(sc, cadr(car(tv))));
  sc->value = fx_call(sc, cdr(tv));
  zv_pointer index = gc_release(sc);
  gc_unprotect_via_stack(sc);
  gc_unprotect_via_stack(sc);
  zv_pointer caller = sc->curlet;
  /* the value's computation may have changed the setter's body or rating */
  if (has_flag(fn, T_ONE_FORM_FX_ARG) && has_flag(body, T_HAS_FX) && fx_proc(body) &&
      refill_setter_let(sc, fn, index, sc->value)) {
    sc->value = fx_call(sc, body);
    sc->curlet = caller;
    return goto_start;
  }
  gc_hold(sc, fn);
  gc_hold(sc, obj);
  gc_hold(sc, index);
  goto_t next = apply_set(sc, fn, false);
  gc_unprotect_via_stack(sc);
  return next;
}

/* (set! (f) v): f's setter applied to v's value. */
goto_t op_set_pws(zv_scheme *sc) {
  zv_pointer form = sc->code, tv = cdr(form);
  zv_pointer slot = lookup_slot_from(caar(tv), sc->curlet);
  if (!is_slot(slot)) return general(sc, form);
  zv_pointer f = slot_value(slot);
  if (!is_c_function_or_rst(f)) return general(sc, form);
  zv_pointer setter = c_function_setter(f);
  if (!t_procedure_p[type(setter)] && !(is_c_object(setter) && has_flag(setter, T_SAFE_PROCEDURE)))
    return general(sc, form);
  zv_pointer value = atom_value(sc, cadr(tv));
  sc->code = setter;
  if (is_c_function_or_rst(setter) && !has_flag(setter, T_COPY_ARGS)) {
    set_car(sc->t1_1, value);
    sc->args = sc->t1_1;
  } else
    sc->args = cons(sc, value, sc->nil);
  return goto_apply;
}
