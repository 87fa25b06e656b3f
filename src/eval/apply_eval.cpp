/* apply, eval and implicit indexing: the ways of applying something outside
 * the evaluator's own call operations. apply and eval leave a frame for the
 * evaluator to pop next (they are unsafe built-ins); implicit_index applies
 * an object used as a function to a list of indices. */
#include <string.h>

#include "core/cell.h"
#include "core/constants.h"
#include "core/heap.h"
#include "core/lets.h"
#include "core/scratch.h"
#include "core/stacks.h"
#include "data/chars.h"
#include "data/hash_tables.h"
#include "data/lists.h"
#include "data/numbers.h"
#include "data/string_ops.h"
#include "data/strings.h"
#include "data/vectors.h"
#include "eval/c_functions.h"
#include "eval/c_objects.h"
#include "eval/error.h"
#include "eval/eval_internal.h"
#include "eval/values.h"
#include "io/ports.h"


/* ---- apply ---- */

[[noreturn]] __attribute__((cold, noinline)) static void apply_list_error(zv_scheme *sc, zv_pointer args) {
  zv_error(sc, sc->wrong_type_arg_symbol,
           set_elist_2(sc, text(sc, "apply's last argument should be a proper list: ~S"), args));
  raise_returned(__func__);
}

/* The arguments that (apply func a ... list) passes: list itself, or new
 * pairs for a ... in front of list's own pairs. apply's argument list is
 * never changed: it may be a list that for-each refills, a scratch list or
 * a list the program or the host still holds. */
static zv_pointer apply_list_star(zv_scheme *sc, zv_pointer args) {
  zv_pointer p = cdr(args);
  if (is_null(cdr(p))) return car(p);
  sc->w = sc->nil;
  for (; is_pair(cdr(p)); p = cdr(p)) sc->w = cons(sc, car(p), sc->w);
  zv_pointer lst = reverse_in_place_unchecked(sc, car(p), sc->w);
  sc->w = sc->nil;
  return lst;
}

/* A plain C function carrying safe-procedure is called at once, after its
 * argument count is checked; lst is held in a protect frame meanwhile when
 * its first pairs are new. */
static zv_pointer apply_c_function_now(zv_scheme *sc, zv_pointer func, zv_pointer args, zv_pointer lst) {
  if (type(func) == T_C_FUNCTION) {
    zv_int n = proper_list_length(lst);
    zv_pointer ctrl = nullptr;
    if (n > c_function_all_args(func))
      ctrl = too_many_arguments_string;
    else if (n < c_function_required_args(func))
      ctrl = not_enough_arguments_string;
    if (ctrl) {
      sc->w = cons(sc, sc->apply_symbol, args);
      zv_error(sc, sc->wrong_number_of_args_symbol, set_elist_3(sc, ctrl, func, sc->w));
    }
  }
  if (lst == cadr(args)) return c_function_call(func)(sc, lst);
  const int64_t depth = stack_depth(sc);
  push_stack(sc, OP_GC_PROTECT, lst, sc->nil);
  zv_pointer result = c_function_call(func)(sc, lst);
  pop_own_frames_to(sc, depth); /* the function's values are apply's */
  return result;
}

void check_apply_of_list(zv_scheme *sc, zv_pointer func, zv_pointer lst) {
  if (!t_applicable_p[type(func)]) apply_error(sc, func, zv_is_proper_list(sc, lst) ? lst : cons(sc, lst, sc->nil));
  if (!zv_is_proper_list(sc, lst) || (is_safe_procedure(func) && type(func) == T_C_FUNCTION)) {
    sc->w = cons(sc, lst, sc->nil);
    zv_pointer args = cons(sc, func, sc->w);
    sc->w = sc->nil;
    if (!zv_is_proper_list(sc, lst)) apply_list_error(sc, args);
    zv_int n = proper_list_length(lst);
    if (n > c_function_all_args(func) || n < c_function_required_args(func)) {
      sc->w = cons(sc, sc->apply_symbol, args);
      zv_error(sc, sc->wrong_number_of_args_symbol,
               set_elist_3(sc, n > c_function_all_args(func) ? too_many_arguments_string : not_enough_arguments_string,
                           func, sc->w));
    }
  }
}

zv_pointer running_call(zv_scheme *sc, zv_pointer sym) {
  zv_pointer slot = global_slot(sym);
  if (!is_slot(slot)) return nullptr;
  zv_pointer fn = slot_value(slot), call = sc->code;
  if (is_pair(call)) {
    zv_pointer head = car(call);
    return (head == sym || (is_symbol(head) && lookup(sc, head) == fn)) ? call : nullptr;
  }
  if (sc->op_stack_now + 1 >= sc->op_stack_end || *sc->op_stack_now != fn) return nullptr;
  call = sc->op_stack_now[sc->op_stack_size];
  return (call && is_pair(call)) ? call : nullptr;
}

void note_running_call(zv_scheme *sc, zv_pointer f, zv_pointer sym) {
  if (zv_pointer call = running_call(sc, sym)) note_applied_call(sc, f, call);
}

/* The call (apply f ...) that applies func, when it is known (running_call),
 * whose function argument is func: a variable holding it, a form, or apply
 * itself ((apply apply f ...), whose inner apply applies f). func takes
 * apply's place beside the call, so that an argument error of func names
 * that call, and a built-in func (apply, map, sort! ...) finds it there as
 * the call it runs for. */
static void apply_passes_call_on(zv_scheme *sc, zv_pointer func) {
  zv_pointer call = running_call(sc, sc->apply_symbol);
  if (!call || !is_pair(cdr(call))) return;
  zv_pointer arg = cadr(call);
  if (is_pair(arg) || (is_symbol(arg) && (lookup(sc, arg) == func || arg == sc->apply_symbol)))
    note_applied_call(sc, func, call);
}

/* (apply func arg ... lst) of a func that cannot be applied: the error shows
 * the arguments func is applied to (lst spliced in; the arguments as given
 * when lst is no proper list) and names the call of apply. */
[[noreturn]] __attribute__((cold, noinline)) static void apply_of_non_applicable(zv_scheme *sc, zv_pointer func,
                                                                                  zv_pointer args) {
  zv_pointer applied = cdr(args);
  if (is_pair(applied)) {
    zv_pointer lst = apply_list_star(sc, args);
    if (zv_is_proper_list(sc, lst)) applied = lst;
  }
  sc->w = applied; /* kept while the message is made */
  if (zv_pointer call = running_call(sc, sc->apply_symbol)) note_applied_call(sc, func, call);
  apply_error(sc, func, sc->w);
}

zv_pointer g_apply(zv_scheme *sc, zv_pointer args) {
  zv_pointer func = car(args);
  if (!t_applicable_p[type(func)]) apply_of_non_applicable(sc, func, args);
  check_stack_size(sc);
  if (type(func) == T_CLOSURE || type(func) == T_CLOSURE_STAR) apply_passes_call_on(sc, func);
  if (is_null(cdr(args))) {
    push_stack(sc, OP_APPLY, sc->nil, func);
    return sc->nil;
  }
  zv_pointer lst = apply_list_star(sc, args);
  if (!zv_is_proper_list(sc, lst)) apply_list_error(sc, args);
  if (is_safe_procedure(func)) {
    if (is_plain_c_function(func)) return apply_c_function_now(sc, func, args, lst);
    push_stack(sc, OP_APPLY, lst, func);
    return sc->nil;
  }
  /* a built-in that applies a procedure (apply, map, sort! ...) runs for
   * this call */
  if (type(func) == T_C_FUNCTION) apply_passes_call_on(sc, func);
  sc->code = func;
  sc->args = lst;
  if (has_flag(func, T_COPY_ARGS)) sc->args = copy_proper_list(sc, sc->args);
  push_stack_direct(sc, OP_APPLY);
  return sc->nil;
}

/* ---- eval ---- */

zv_pointer g_eval(zv_scheme *sc, zv_pointer args) {
  if (is_pair(cdr(args))) {
    zv_pointer e = cadr(args);
    if (!is_let(e))
      return wrong_type_arg_error_prepackaged(sc, symbol_name_cell(sc->eval_symbol), small_ints[2], e,
                                              type_name_string(sc, e), a_let_string);
    count_deferred_bindings(e);
    sc->curlet = (e == sc->rootlet) ? sc->nil : e;
  }
  sc->code = car(args);
  if (sc->safety > 0 && is_pair(sc->code)) {
    check_free_heap_size(sc, 8192);
    sc->code = copy_body(sc, sc->code);
  } else if (is_pair(sc->code) && !is_null(sc->curlet))
    /* code run in a local let may have been classified where a name it
     * reads was global and is bound here: it is seen as new */
    clear_annotations_not_running(sc, sc->code);
  else if (is_pair(sc->code) && is_optimized(sc->code))
    clear_all_optimizations(sc, sc->code);
  set_current_code(sc, sc->code);
  check_stack_size(sc);
  if (stack_depth(sc) < 3 * FRAME_WORDS) push_stack_direct(sc, OP_BARRIER);
  push_stack_direct(sc, OP_EVAL);
  return sc->nil;
}

/* ---- implicit indexing ---- */

[[noreturn]] __attribute__((cold, noinline)) static void too_many_indices(zv_scheme *sc, zv_pointer obj,
                                                                           zv_pointer indices) {
  zv_error(sc, sc->wrong_number_of_args_symbol, set_elist_3(sc, too_many_arguments_string, obj, indices));
  raise_returned(__func__);
}

zv_pointer implicit_index_checked(zv_scheme *sc, zv_pointer obj, zv_pointer elem, zv_pointer indices) {
  if (t_applicable_p[type(elem)]) return implicit_index(sc, elem, cdr(indices));
  static const char ctrl[] = "~$ becomes ~$, but ~S can't take arguments";
  /* indices may be a list the caller lends again: the error keeps a copy */
  sc->w = copy_proper_list(sc, indices);
  sc->w = cons(sc, obj, sc->w);
  sc->y = cons(sc, elem, cddr(sc->w));
  zv_pointer info = set_elist_4(sc, wrap_string(sc, ctrl, zv_int(sizeof(ctrl) - 1)), sc->w, sc->y, elem);
  sc->w = sc->unused;
  sc->y = sc->unused;
  return zv_error(sc, sc->syntax_error_symbol, info);
}

/* The typed vectors take all the indices through their ref built-in, on the
 * scratch pair (vector . indices). */
static zv_pointer typed_vector_index(zv_scheme *sc, zv_pointer obj, zv_pointer indices) {
  set_car(sc->temp_cell_2, obj);
  set_cdr(sc->temp_cell_2, indices);
  zv_pointer caller = is_int_vector(obj)     ? sc->int_vector_ref_symbol
                      : is_float_vector(obj) ? sc->float_vector_ref_symbol
                                             : sc->byte_vector_ref_symbol;
  zv_pointer result = univect_ref(sc, sc->temp_cell_2, caller, type(obj));
  set_car(sc->temp_cell_2, sc->F);
  return result;
}

zv_pointer implicit_index(zv_scheme *sc, zv_pointer obj, zv_pointer indices) {
  switch (type(obj)) {
  case T_PAIR:
    if (is_pair(cdr(indices))) [[unlikely]]
      return ref_with_indices(sc, nullptr, obj, indices, list_ref_1);
    return list_ref_1(sc, obj, car(indices));
  case T_VECTOR:
    return vector_ref_1(sc, obj, indices);
  case T_INT_VECTOR:
  case T_FLOAT_VECTOR:
  case T_BYTE_VECTOR:
    return typed_vector_index(sc, obj, indices);
  case T_STRING: {
    if (!is_null(cdr(indices))) too_many_indices(sc, obj, indices);
    zv_pointer index = car(indices);
    if (!is_integer(index))
      return wrong_type_arg_error_prepackaged(sc, symbol_name_cell(sc->string_ref_symbol), small_ints[2], index,
                                              type_name_string(sc, index), sc->prepackaged_type_names[T_INTEGER]);
    return string_ref_p_pi_unchecked(sc, obj, integer(index));
  }
  case T_HASH_TABLE:
    if (is_pair(cdr(indices))) [[unlikely]]
      return ref_with_indices(sc, nullptr, obj, indices, hash_table_ref);
    return hash_table_ref(sc, obj, car(indices));
  case T_LET:
    if (is_pair(cdr(indices))) [[unlikely]]
      return ref_with_indices(sc, nullptr, obj, indices, let_ref);
    return let_ref(sc, obj, car(indices));
  case T_C_OBJECT: {
    set_car(sc->temp_cell_2, obj);
    set_cdr(sc->temp_cell_2, indices);
    zv_pointer result = c_object_ref(sc, sc->temp_cell_2);
    set_car(sc->temp_cell_2, sc->F);
    return result;
  }
  case T_ITERATOR:
    too_many_indices(sc, obj, indices);
  default:
    break;
  }
  if (!t_applicable_p[type(obj)]) apply_error(sc, obj, indices);
  return apply_from_c(sc, obj, indices, RUN_HANDED_ON);
}
