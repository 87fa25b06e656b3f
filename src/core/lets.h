/* Lets and slots: the environment cells, their ids and the binding cache on
 * each symbol, the rootlet, the slot constructors, lookup, the definition
 * interface, method dispatch for open objects, and closure and macro cells.
 *
 * Start-up calls make_rootlet once the heap and the collection lists exist.
 * Lookup rests on two facts the constructors keep: a let's id is larger than
 * the id of every let made before it, and a symbol bound in a let e has an
 * id (its `id` field) at least e's id, with `local_slot` naming its slot in
 * the let of that id. */
#ifndef ZV_CORE_LETS_H
#define ZV_CORE_LETS_H

#include <stdint.h>

#include "core/cell.h"
#include "core/scheme.h"
#include "core/symbols.h"

/* ---- type words ---- */

constexpr uint64_t LET_TYPE = T_LET | T_SAFE_PROCEDURE;
constexpr uint64_t PERMANENT_LET_TYPE = T_LET | T_SAFE_PROCEDURE | T_UNHEAP;
constexpr uint64_t SLOT_TYPE = T_SLOT;
constexpr uint64_t PERMANENT_SLOT_TYPE = T_SLOT | T_UNHEAP;

/* Elements of the rootlet's slot array at start-up. */
constexpr zv_int INITIAL_ROOTLET_SIZE = 512;

/* A closure's arity before it has been computed (2^30). */
constexpr int32_t CLOSURE_ARITY_NOT_SET = 0x40000000;

/* ---- let fields ---- */

inline zv_pointer let_slots(zv_pointer e) { return e->object.envr.slots; }
inline void let_set_slots(zv_pointer e, zv_pointer slot) { e->object.envr.slots = slot; }
/* The enclosing let; () stands for the top level. */
inline zv_pointer let_outlet(zv_pointer e) { return e->object.envr.nxt; }
inline void let_set_outlet(zv_pointer e, zv_pointer outer) { e->object.envr.nxt = outer; }
/* Also readable on (), whose id is -1. */
inline int64_t let_id(zv_pointer e) { return e->object.envr.id; }
inline void let_set_id(zv_pointer e, int64_t id) { e->object.envr.id = id; }

inline bool is_funclet(zv_pointer e) { return has_flag(e, T_FUNCLET); }
inline zv_pointer funclet_function(zv_pointer e) { return e->object.envr.edat.efnc.function; }
/* A safe closure's call let: the immutable let, named like the function,
 * whose parameter slots every call refills. It lies inside the function's
 * funclet, which is what the function was defined in; only calls see it. */
inline bool is_call_let(zv_pointer e) {
  if (!is_funclet(e) || !is_immutable(e)) return false;
  zv_pointer out = let_outlet(e);
  return is_let(out) && is_funclet(out) && funclet_function(out) == funclet_function(e);
}
/* The let a function was defined in, given its closure let: never the call
 * let inside it. */
inline zv_pointer defining_let(zv_pointer e) { return (is_let(e) && is_call_let(e)) ? let_outlet(e) : e; }

/* Hands out the next let id. */
inline int64_t next_let_id(zv_scheme *sc) { return ++sc->let_number; }

/* ---- slot fields ---- */

inline zv_pointer slot_symbol(zv_pointer s) { return s->object.slt.sym; }
inline zv_pointer slot_value(zv_pointer s) { return s->object.slt.val; }

/* A form led by quote is a quotation: quote has never been bound locally,
 * its global binding still holds the syntax, and it is not in the symbol
 * set, where the optimizer's walk keeps the names that the code it walks
 * binds (quote bound there is a variable in its scope). */
inline bool quote_is_the_syntax(zv_scheme *sc) {
  zv_pointer q = sc->quote_symbol;
  return has_flag(q, T_GLOBAL) && type(slot_value(global_slot(q))) == T_SYNTAX && !symbol_is_in_list(sc, q);
}
/* A plain store: no immutability test, setter or hook. */
inline void slot_set_value(zv_pointer s, zv_pointer v) { s->object.slt.val = v; }
/* The next slot of the same let; null ends the chain. */
inline zv_pointer next_slot(zv_pointer s) { return s->object.slt.nxt; }
inline void slot_set_next(zv_pointer s, zv_pointer n) { s->object.slt.nxt = n; }
inline zv_pointer slot_pending_value(zv_pointer s) { return s->object.slt.pending_value; }
inline void slot_set_pending_value(zv_pointer s, zv_pointer v) {
  s->object.slt.pending_value = v;
  set_flag(s, T_HAS_PENDING_VALUE);
}
inline bool slot_has_setter(zv_pointer s) { return has_flag(s, T_HAS_SETTER); }
/* The setter (while has-setter) or the expression (while has-expression). */
inline zv_pointer slot_setter(zv_pointer s) { return s->object.slt.expr; }
inline zv_pointer slot_expression(zv_pointer s) { return s->object.slt.expr; }
inline void slot_set_expression(zv_pointer s, zv_pointer x) {
  s->object.slt.expr = x;
  set_flag(s, T_HAS_EXPRESSION);
}
inline bool slot_in_rootlet(zv_pointer s) { return has_flag(s, T_IN_ROOTLET); }

/* ---- the binding cache of a symbol ---- */

/* The count of bindings made of a symbol stops at its largest value: a count
 * of 1 always means one binding. */
inline void symbol_increment_ctr(zv_pointer sym) {
  if (sym->object.sym.ctr != UINT32_MAX) sym->object.sym.ctr++;
}

/* ---- bindings counted once their let can be searched ----
 *
 * A let made at top level from data (inlet, sublet of the rootlet) is
 * searched by running code only once it is entered (with-let, eval, load,
 * eval-string, the C entries that take a let) or placed under another let
 * (sublet of it, a new outlet). Until then, its bindings of a name whose only
 * binding so far is the global one are left out of the name's count, so that
 * a name such as + keeps the count of 1 that lets its call sites read the
 * global value without a search. Such a slot and its let carry `uncounted`;
 * every way in which a let becomes current or an outlet counts them first
 * (count_deferred_bindings). */

/* The name's one counted binding is its global one, and no let that running
 * code can search binds it: its value is the global slot's. A name bound
 * locally loses `global`; it carries `deferred-binding` instead when all its
 * local bindings have been deferred, and a count of 1 then still means that
 * none of them has been counted (counts only grow, but for the undoing in
 * defer_binding_count). */
inline bool binding_is_global_only(zv_pointer sym) {
  static_assert(T_DEFERRED_BINDING < bit(32) && T_GLOBAL < bit(32), "one 32-bit test");
  return (uint32_t(sym->tf.flag) & uint32_t(T_GLOBAL | T_DEFERRED_BINDING)) != 0 && sym->object.sym.ctr == 1;
}

/* Takes slot, just made in the new top-level let e for a name that was global
 * only before it, back out of the name's count until e can be searched. */
inline void defer_binding_count(zv_pointer e, zv_pointer slot) {
  zv_pointer sym = slot_symbol(slot);
  sym->object.sym.ctr--;
  set_flag(sym, T_DEFERRED_BINDING);
  set_flag(slot, T_UNCOUNTED);
  set_flag(e, T_UNCOUNTED);
}

void count_deferred_bindings_1(zv_pointer e);

/* Counts the bindings that e left out, before e can be searched. */
inline void count_deferred_bindings(zv_pointer e) {
  if (has_flag(e, T_UNCOUNTED) && type(e) == T_LET) count_deferred_bindings_1(e);
}

/* Points the symbol at its newest local binding and counts the binding. */
inline void cache_local_binding(zv_pointer sym, int64_t id, zv_pointer slot) {
  sym->object.sym.local_slot = slot;
  sym->object.sym.id = id;
  symbol_increment_ctr(sym);
}

/* The same without counting (lets refreshed or re-activated). */
inline void cache_local_binding_uncounted(zv_pointer sym, int64_t id, zv_pointer slot) {
  sym->object.sym.local_slot = slot;
  sym->object.sym.id = id;
}

/* The symbol has been bound locally: local on, syntactic, dont-eval-args
 * and global off. A special form's name bound locally for the first time
 * also has the forms it led that were made that special form classified
 * again, since they may run where the name is the local variable (a macro's
 * constant expansion run at top level, then in the binding's scope). */
constexpr uint64_t SYMBOL_SCOPE_FLAGS = T_LOCAL | T_SYNTACTIC | T_DONT_EVAL_ARGS | T_GLOBAL;
void mark_symbol_local_first(zv_scheme *sc, zv_pointer sym);
inline void mark_symbol_local(zv_scheme *sc, zv_pointer sym) {
  /* most symbols bound here are local already: no store */
  if ((full_type(sym) & SYMBOL_SCOPE_FLAGS) != T_LOCAL) [[unlikely]]
    mark_symbol_local_first(sc, sym);
}

/* ---- the rootlet ---- */

/* A let cell laid out as a vector of global slots; never an outlet. */
inline bool is_rootlet(zv_scheme *sc, zv_pointer e) { return e == sc->rootlet; }
inline zv_pointer *rootlet_elements(zv_scheme *sc) { return sc->rootlet->object.vector.elements.objects; }
inline zv_int rootlet_size(zv_scheme *sc) { return sc->rootlet->object.vector.length; }

/* Makes the rootlet: 512 elements, all (), no entries; curlet and
 * shadow_rootlet (), let_number 0. */
void make_rootlet(zv_scheme *sc);

/* Appends a global slot, flagging it in-rootlet; doubles the array when full. */
void add_slot_to_rootlet(zv_scheme *sc, zv_pointer slot);

/* A symbol's top-level value, #<undefined> when it has none. */
inline zv_pointer global_value(zv_scheme *sc, zv_pointer sym) {
  zv_pointer slot = global_slot(sym);
  return is_slot(slot) ? slot_value(slot) : sc->undefined;
}

/* ---- lets ---- */

/* A new empty heap let with the next id; old_let is its outlet (() for the top level). */
zv_pointer make_let(zv_scheme *sc, zv_pointer old_let);
zv_pointer make_let_slowly(zv_scheme *sc, zv_pointer old_let);
/* A new empty let over curlet. It takes its id at once, so every let made
 * while its values are computed gets a larger one; its user does not
 * advance let_number again. */
zv_pointer make_simple_let(zv_scheme *sc);
/* A new let with one (two) slots in argument order; the symbols' caches
 * name the new slots. The symbols must already carry `local`. */
zv_pointer make_let_with_slot(zv_scheme *sc, zv_pointer old_let, zv_pointer symbol, zv_pointer value);
zv_pointer make_let_with_two_slots(zv_scheme *sc, zv_pointer old_let, zv_pointer symbol1, zv_pointer value1,
                                   zv_pointer symbol2, zv_pointer value2);
/* curlet becomes a new let over the closure's let binding its first three
 * (four) parameters to the values. */
void make_let_with_three_slots(zv_scheme *sc, zv_pointer func, zv_pointer value1, zv_pointer value2,
                               zv_pointer value3);
void make_let_with_four_slots(zv_scheme *sc, zv_pointer func, zv_pointer value1, zv_pointer value2,
                              zv_pointer value3, zv_pointer value4);
/* Rewrites any cell as an empty heap let over next_let with the next id. */
zv_pointer reuse_as_let(zv_scheme *sc, zv_pointer let, zv_pointer next_let);
/* Refreshes a let for a new call: next id, its first N slots get the values. */
zv_pointer update_let_with_slot(zv_scheme *sc, zv_pointer let, zv_pointer value);
zv_pointer update_let_with_two_slots(zv_scheme *sc, zv_pointer let, zv_pointer value1, zv_pointer value2);
zv_pointer update_let_with_three_slots(zv_scheme *sc, zv_pointer let, zv_pointer value1, zv_pointer value2,
                                       zv_pointer value3);
zv_pointer update_let_with_four_slots(zv_scheme *sc, zv_pointer let, zv_pointer value1, zv_pointer value2,
                                      zv_pointer value3, zv_pointer value4);
/* A permanent let over curlet binding each variable (car of each element
 * of the non-empty list vars) to #f, in order. */
zv_pointer make_permanent_let(zv_scheme *sc, zv_pointer vars);

/* ---- slots ---- */

/* Front slot; counted cache with the let's id; the symbol is not marked local. */
zv_pointer add_slot_checked(zv_scheme *sc, zv_pointer let, zv_pointer symbol, zv_pointer value);
/* Front slot; marks local; caches only when the let is at least as new as
 * the symbol's latest binding. */
zv_pointer add_slot_checked_with_id(zv_scheme *sc, zv_pointer let, zv_pointer symbol, zv_pointer value);
zv_pointer add_slot_unchecked_with_id(zv_scheme *sc, zv_pointer let, zv_pointer symbol, zv_pointer value);
/* Front slot; marks local; counted cache with the given id. No collection. */
void add_slot_unchecked(zv_scheme *sc, zv_pointer let, zv_pointer symbol, zv_pointer value, uint64_t id);
/* Front slot; marks local, leaves the cache (data lets, re-activated before use). */
void add_slot_unchecked_no_local(zv_scheme *sc, zv_pointer let, zv_pointer symbol, zv_pointer value);
/* A slot linked after last_slot, ending the chain; counted cache with id. No collection. */
zv_pointer add_slot_at_end(zv_scheme *sc, uint64_t id, zv_pointer last_slot, zv_pointer symbol, zv_pointer value);
zv_pointer add_slot_at_end_no_local(zv_scheme *sc, zv_pointer last_slot, zv_pointer symbol, zv_pointer value);
/* A heap slot in no let; its chain link is null. Counts the binding (the
 * caller caches it uncounted). */
zv_pointer make_slot(zv_scheme *sc, zv_pointer symbol, zv_pointer value);
/* Binds a parameter in let e: a new slot after last (null: the first slot),
 * recorded as the symbol's newest binding; the symbol is marked local. The
 * caller keeps e and value reachable across the allocation. */
zv_pointer bind_parameter(zv_scheme *sc, zv_pointer e, zv_pointer last, zv_pointer symbol, zv_pointer value);
/* Retypes any cell as a slot binding symbol to value and counts the binding
 * (the caller caches it uncounted). */
zv_pointer reuse_as_slot(zv_scheme *sc, zv_pointer slot, zv_pointer symbol, zv_pointer value);
/* A permanent slot; its other words are null. */
zv_pointer make_permanent_slot(zv_scheme *sc, zv_pointer symbol, zv_pointer value);

/* Binds symbol to value in let, or at top level for () and the rootlet
 * (where an existing binding is overwritten and the immutable rootlet
 * refuses); zv_make_slot (zv.h) is the C entry. Returns the slot. */
zv_pointer define_slot(zv_scheme *sc, zv_pointer let, zv_pointer symbol, zv_pointer value);
/* zv_define's work: () and the rootlet stand for the shadow rootlet. */
void define_binding(zv_scheme *sc, zv_pointer let, zv_pointer symbol, zv_pointer value);
/* Raises varlet's immutable-error for binding symbol to value in an
 * immutable let other than the rootlet, or in *zv*. */
void refuse_immutable_let(zv_scheme *sc, zv_pointer let, zv_pointer symbol, zv_pointer value);

/* Assignment that honours the slot's setter and its immutability. */
zv_pointer checked_slot_set_value(zv_scheme *sc, zv_pointer slot, zv_pointer value);
/* Stores a setter (a C function's boolean setter when it has one); the
 * caller sets has-setter. */
void slot_set_setter(zv_pointer slot, zv_pointer setter);
/* A hook is a closure whose own let binds `body` to its function list, as
 * make-hook makes it: that slot, or null for anything else. */
zv_pointer hook_slot(zv_scheme *sc, zv_pointer hook);
/* The functions of a hook, () for anything else; and replacing them. */
zv_pointer hook_function_list(zv_scheme *sc, zv_pointer hook);
void set_hook_function_list(zv_scheme *sc, zv_pointer hook, zv_pointer funcs);
/* Whether *rootlet-redefinition-hook* has functions to run. */
bool rootlet_redefinition_hook_is_active(zv_scheme *sc);
/* Runs *rootlet-redefinition-hook* on (symbol value) when the slot is its
 * symbol's global slot and the value changes, then stores the value. */
void slot_set_value_with_hook_1(zv_scheme *sc, zv_pointer slot, zv_pointer value);
/* Stores value into a global slot, through the hook when it has functions. */
inline void note_slot_change(zv_scheme *sc, zv_pointer slot, zv_pointer value);
inline void slot_set_value_with_hook(zv_scheme *sc, zv_pointer slot, zv_pointer value) {
  note_slot_change(sc, slot, value);
  if (rootlet_redefinition_hook_is_active(sc))
    slot_set_value_with_hook_1(sc, slot, value);
  else
    slot_set_value(slot, value);
}

/* Bindings of a let: the rootlet's entries, 56 for *zv*, an open let's
 * length method's integer (-1 for another result), else its own slots. */
zv_int let_length(zv_scheme *sc, zv_pointer e);
/* The let in which obj's methods are found, or (). */
zv_pointer find_let(zv_scheme *sc, zv_pointer obj);

/* Make a top-level function's code, and the functions of up to two of its
 * enclosing lets, permanent (safety 0 only). */
void remove_function_from_heap(zv_scheme *sc, zv_pointer value);
void remove_let_from_heap(zv_scheme *sc, zv_pointer let);

/* ---- lookup ---- */

/* The slot binding symbol as seen from e (a let other than the rootlet, or
 * ()); failing every let, the symbol's global_slot field (a slot or
 * #<undefined>). Never collects. */
inline zv_pointer lookup_slot_from(zv_pointer symbol, zv_pointer e) {
  int64_t id = symbol_id(symbol);
  if (let_id(e) == id) return local_slot(symbol);
  if (id < let_id(e)) {
    do e = let_outlet(e); while (id < let_id(e));
    if (let_id(e) == id) return local_slot(symbol);
  }
  for (; is_let(e); e = let_outlet(e))
    for (zv_pointer y = let_slots(e); y; y = next_slot(y))
      if (slot_symbol(y) == symbol) return y;
  return global_slot(symbol);
}

/* The value bound to symbol as seen from e, or null when it is unbound. */
inline zv_pointer lookup_from(zv_scheme *sc, zv_pointer symbol, zv_pointer e) {
  (void)sc;
  zv_pointer slot = lookup_slot_from(symbol, e);
  return is_slot(slot) ? slot_value(slot) : nullptr;
}

inline zv_pointer lookup(zv_scheme *sc, zv_pointer symbol) { return lookup_from(sc, symbol, sc->curlet); }

/* The slot binding symbol in e itself (outlets not searched); a non-let e
 * gives the symbol's global_slot field; otherwise #<undefined>. */
zv_pointer symbol_to_local_slot(zv_scheme *sc, zv_pointer symbol, zv_pointer e);

/* Points every symbol bound in e at its slot there, with id let_number
 * (e has just been given that id). */
void update_symbol_ids(zv_scheme *sc, zv_pointer e);

/* The binding of symbol in the newest let seen from e whose id beats *id
 * (which it then updates), or #<unused>. */
zv_pointer find_dynamic_value(zv_scheme *sc, zv_pointer e, zv_pointer symbol, int64_t *id);

/* symbol is one of the elements of the list symbols (a dotted tail is not compared). */
inline bool direct_memq(zv_pointer symbol, zv_pointer symbols) {
  for (zv_pointer x = symbols; is_pair(x); x = cdr(x))
    if (car(x) == symbol) return true;
  return false;
}

zv_pointer g_symbol_to_value(zv_scheme *sc, zv_pointer args);
zv_pointer g_symbol_to_dynamic_value(zv_scheme *sc, zv_pointer args);

/* ---- definitions ---- */

zv_pointer g_is_defined(zv_scheme *sc, zv_pointer args);
/* (defined? var (rootlet)), given the argument expressions unevaluated. */
zv_pointer g_is_defined_in_rootlet(zv_scheme *sc, zv_pointer args);
bool is_defined_b_7p(zv_scheme *sc, zv_pointer p);
bool is_defined_b_7pp(zv_scheme *sc, zv_pointer p, zv_pointer e);

/* ---- methods of open objects ---- */

/* Opens obj (has-methods). The first object opened sets a lasting mark,
 * sc->objects_opened, and advances the code epoch: from then on a call of a
 * built-in may run a method that gives several values, and the optimizer
 * computes no call where a consumer would take them as one (the code walked
 * before is walked again). */
void open_object(zv_scheme *sc, zv_pointer obj);

/* obj carries has-methods and method lookup is switched on. */
inline bool has_active_methods(zv_scheme *sc, zv_pointer obj) { return has_methods(obj) && sc->has_openlets; }

/* The value of symbol's local binding seen from let, or #<undefined>. */
zv_pointer find_method(zv_scheme *sc, zv_pointer let, zv_pointer symbol);
/* Applies obj's method sym to args; missing-method when it has none. */
zv_pointer find_and_apply_method(zv_scheme *sc, zv_pointer obj, zv_pointer sym, zv_pointer args);
/* obj's method applied to (obj), or #f when it has none. */
zv_pointer apply_boolean_method(zv_scheme *sc, zv_pointer obj, zv_pointer method);
/* The 1-based position of pair p within args (p is one of its pairs). */
int32_t position_of(zv_pointer p, zv_pointer args);
/* Raises immutable-error with info. */
[[noreturn]] void immutable_object_error(zv_scheme *sc, zv_pointer info);

/* The error paths of the built-ins: apply the offending argument's method
 * when it is open, else raise wrong-type-arg naming the built-in (method),
 * the argument and the expected type (a type code indexing
 * prepackaged_type_names, or a description string for _with_type). */
zv_pointer method_or_bust(zv_scheme *sc, zv_pointer obj, zv_pointer method, zv_pointer args, uint8_t typ, int32_t num);
zv_pointer method_or_bust_one_arg(zv_scheme *sc, zv_pointer obj, zv_pointer method, zv_pointer args, uint8_t typ);
zv_pointer method_or_bust_p(zv_scheme *sc, zv_pointer obj, zv_pointer method, uint8_t typ);
zv_pointer method_or_bust_pp(zv_scheme *sc, zv_pointer obj, zv_pointer method, zv_pointer x1, zv_pointer x2,
                             uint8_t typ, int32_t num);
zv_pointer method_or_bust_ppp(zv_scheme *sc, zv_pointer obj, zv_pointer method, zv_pointer x1, zv_pointer x2,
                              zv_pointer x3, uint8_t typ, int32_t num);
zv_pointer method_or_bust_lp(zv_scheme *sc, zv_pointer obj, zv_pointer method, uint8_t typ);
zv_pointer method_or_bust_with_type(zv_scheme *sc, zv_pointer obj, zv_pointer method, zv_pointer args,
                                    zv_pointer typ, int32_t num);
zv_pointer method_or_bust_with_type_one_arg_p(zv_scheme *sc, zv_pointer obj, zv_pointer method, zv_pointer typ);
zv_pointer method_or_bust_with_type_pp(zv_scheme *sc, zv_pointer obj, zv_pointer method, zv_pointer x1,
                                       zv_pointer x2, zv_pointer typ, int32_t num);
zv_pointer method_or_bust_with_type_and_loc_pp(zv_scheme *sc, zv_pointer obj, zv_pointer method, zv_pointer x1,
                                               zv_pointer x2, zv_pointer typ, int32_t num);
zv_pointer method_or_bust_with_type_pi(zv_scheme *sc, zv_pointer obj, zv_pointer method, zv_pointer x1, zv_int x2,
                                       zv_pointer typ, int32_t num);
zv_pointer method_or_bust_with_type_pf(zv_scheme *sc, zv_pointer obj, zv_pointer method, zv_pointer x1,
                                       zv_double x2, zv_pointer typ, int32_t num);
/* As method_or_bust for the mutators: an immutable target of the right
 * type raises immutable-error instead of wrong-type-arg. */
zv_pointer mutable_method_or_bust(zv_scheme *sc, zv_pointer obj, zv_pointer method, zv_pointer args, uint8_t typ,
                                  int32_t num);
zv_pointer mutable_method_or_bust_ppp(zv_scheme *sc, zv_pointer obj, zv_pointer method, zv_pointer x1,
                                      zv_pointer x2, zv_pointer x3, uint8_t typ, int32_t num);

/* ---- Scheme code that C code runs ----
 * C code that applies a procedure inside an evaluation (a method, a
 * fallback, a hash table's procedure, a typer, a comparator, a hook) gets
 * several values it gives as a marked values list (is_multiple_value),
 * through one exit (eval/entry.cpp). How the C code takes its value: */
enum c_run_use {
  /* used by the C code itself, which reads a test's first value (see
   * tested_value), refuses several values or drops them */
  RUN_USED,
  /* possibly given straight back to the loop as the C code's own value (a
   * method standing in for a built-in, a fallback): the list counts as
   * waiting among the operands of the step under way, and the frame the
   * loop pops next receives the values as the general path splices them */
  RUN_HANDED_ON
};
/* f applied to args: a safe C function directly, anything else through the
 * evaluator; arity errors as the evaluator's apply raises them. */
zv_pointer apply_from_c(zv_scheme *sc, zv_pointer f, zv_pointer args, c_run_use use);
/* f, a plain C function, called directly on args (its counts unchecked),
 * over a frame that takes several values it gives (values itself). */
zv_pointer call_c_from_c(zv_scheme *sc, zv_pointer f, zv_pointer args, c_run_use use);
/* v as a test reads it: the first of several values. */
inline zv_pointer tested_value(zv_pointer v) { return is_multiple_value(v) ? car(v) : v; }
/* The truth of f's value on args, read as a test (C code applying a
 * predicate: a hash table's equality, a typer, a comparator). */
inline bool applied_test(zv_scheme *sc, zv_pointer f, zv_pointer args) {
  return tested_value(apply_from_c(sc, f, args, RUN_USED)) != sc->F;
}
inline bool called_test(zv_scheme *sc, zv_pointer f, zv_pointer args) {
  return tested_value(call_c_from_c(sc, f, args, RUN_USED)) != sc->F;
}

/* Applies obj, used as a function, to the list of indices: list, string and
 * let elements, vectors, hash tables and C objects by their own reference
 * rules, any other applicable object by calling it (its value handed on).
 * The evaluator's (eval/apply_eval.cpp). */
zv_pointer implicit_index(zv_scheme *sc, zv_pointer obj, zv_pointer indices);
/* elem is what the first of indices found in obj: the other indices are
 * applied to it, or syntax-error "~$ becomes ~$, but ~S can't take
 * arguments" when it is not applicable. */
zv_pointer implicit_index_checked(zv_scheme *sc, zv_pointer obj, zv_pointer elem, zv_pointer indices);

/* Applies a procedure from C code whose value it hands on (methods, length
 * methods): apply_from_c with RUN_HANDED_ON. */
zv_pointer apply_method_function(zv_scheme *sc, zv_pointer func, zv_pointer args);
/* apply_method_function for func, an open object's method standing in for
 * the built-in named sym: func's apply and arity errors name the call of
 * that built-in, whatever path ran it (note_running_call). */
zv_pointer apply_method(zv_scheme *sc, zv_pointer func, zv_pointer sym, zv_pointer args);

/* ---- closures and macros ---- */

inline zv_pointer closure_args(zv_pointer p) { return p->object.func.args; }
inline zv_pointer closure_body(zv_pointer p) { return p->object.func.body; }
inline void closure_set_body(zv_pointer p, zv_pointer body) { p->object.func.body = body; }
inline zv_pointer closure_let(zv_pointer p) { return p->object.func.env; }
inline zv_pointer closure_setter(zv_pointer p) { return p->object.func.setter; }
inline int32_t closure_arity(zv_pointer p) { return p->object.func.arity; }
/* lambda, lambda*, macro, macro*, bacro or bacro* for a closure kind. */
zv_pointer procedure_type_to_symbol(zv_scheme *sc, int32_t type);
/* The cached count of a closure, macro or bacro (filled on first use):
 * n >= 0 exactly n parameters, -n n required then a rest parameter; -1,
 * never cached, for a bare-symbol parameter list. */
int32_t closure_arity_to_int(zv_scheme *sc, zv_pointer x);
/* Fills the cache of a closure*, macro* or bacro* from its parameter list
 * args while unset: the parameter count, or -1 for any number. */
void closure_star_arity_1(zv_scheme *sc, zv_pointer x, zv_pointer args);
int32_t closure_star_arity_to_int(zv_scheme *sc, zv_pointer x);

/* A new closure over curlet. type is the full initial word (T_CLOSURE or
 * T_CLOSURE_STAR, with copy-args for a rest parameter); arity is the
 * parameter count or CLOSURE_ARITY_NOT_SET. */
zv_pointer make_closure(zv_scheme *sc, zv_pointer args, zv_pointer code, uint64_t type, int32_t arity);
/* The same from a cell the caller has reserved room for; never traced or profiled. */
zv_pointer make_closure_unchecked(zv_scheme *sc, zv_pointer args, zv_pointer code, uint64_t type, int32_t arity);
/* A step that runs the body of a lambda written in place without making
 * its closure counts the closure as made (capture_let_counter), so that
 * whatever decides by that counter (let*'s shared let, a reused let)
 * decides as it would where the lambda is evaluated. */
inline void count_in_place_lambda(zv_scheme *sc) { sc->capture_let_counter++; }
/* A macro of the defining operation op made from sc->code; when named it is
 * also bound in curlet. */
zv_pointer make_macro(zv_scheme *sc, opcode_t op, bool named);
zv_pointer add_trace(zv_scheme *sc, zv_pointer code);
zv_pointer add_profile(zv_scheme *sc, zv_pointer code);
/* Strips the optimizer's annotations from a code tree (HOP_ codes stay). */
void clear_all_optimizations(zv_scheme *sc, zv_pointer p);
/* The same after a walk of a body gave up: the fx functions the walk gave
 * holders go too, since the forms they stand for are classified afresh and
 * an fx function chosen for the walk's classification would read the new
 * one's fields. */
void clear_walk_optimizations(zv_scheme *sc, zv_pointer p);
/* Some symbol in tree carries `definer`. */
bool tree_has_definers(zv_scheme *sc, zv_pointer tree);
/* The value of a closure's length method, -1 without one, 0 for a non-integer. */
int32_t closure_length(zv_scheme *sc, zv_pointer e);
/* Copies of a (non-cyclic) tree's pairs, within room reserved by the caller. */
zv_pointer copy_tree(zv_scheme *sc, zv_pointer tree);
zv_pointer copy_tree_with_type(zv_scheme *sc, zv_pointer tree);
/* A copy of a closure body; wrong-type-arg when it is cyclic. */
zv_pointer copy_body(zv_scheme *sc, zv_pointer p);

/* sym still means what it meant at start-up: global, never bound locally,
 * and its global value is still its initial value. */
bool symbol_is_unchanged(zv_pointer sym);
/* Strips every annotation of a code tree, `checked` and the checkers' marks
 * included, so the optimizer and the checkers see it as new. */
void clear_all_annotations(zv_scheme *sc, zv_pointer p);
/* The same for a closure body, except the forms in it that a frame of the
 * stack has started and reads as it resumes: those keep their annotations.
 * True when one of them lay in body. */
bool clear_annotations_not_running(zv_scheme *sc, zv_pointer body);

/* ---- the code epoch ----
 * Optimized code relies on what global bindings held when it was walked
 * (cached built-ins, unchecked calls, body ratings). A change of such a
 * binding advances sc->code_epoch; a body records in opt1 of its first pair
 * the epoch it was walked at, and a closure whose body is older has its
 * body stripped and walked again when it is entered. */

/* What the optimizer can have relied on in a value: 2 for a procedure,
 * syntax or other callee whose identity counts, 1 for a sequence or other
 * applicable data (one is as good as another), 0 for plain data. */
inline int optimizer_value_class(zv_pointer v) {
  cell_type_t t = type(v);
  if (t >= T_CLOSURE || t == T_SYNTAX || t == T_C_OBJECT || t == T_CONTINUATION || t == T_GOTO ||
      (t == T_LET && has_methods(v)))
    return 2;
  return (t_sequence_p[t] || t_applicable_p[t]) ? 1 : 0;
}
/* Advances the code epoch. Bodies running now are not entered again before
 * their next forms run, so the code that the evaluation stack holds, the
 * parts of forms in progress included, loses its annotations and is
 * classified afresh as it runs. */
__attribute__((cold, noinline)) void advance_code_epoch(zv_scheme *sc);
/* Called before a global binding changes from old_value to new_value. */
inline bool binding_change_counts(zv_pointer old_value, zv_pointer new_value) {
  if (old_value == new_value) return false;
  int a = optimizer_value_class(old_value), b = optimizer_value_class(new_value);
  return a == 2 || b == 2 || a != b;
}
inline void note_global_binding_change(zv_scheme *sc, zv_pointer old_value, zv_pointer new_value) {
  if (binding_change_counts(old_value, new_value)) advance_code_epoch(sc);
}
/* The code epoch has advanced since it was epoch: a global binding that
 * optimized code may rely on changed meanwhile. */
inline bool epoch_moved(zv_scheme *sc, uint32_t epoch) { return __builtin_expect(sc->code_epoch != epoch, 0); }
inline uint32_t body_epoch(zv_pointer body) {
  return uint32_t(reinterpret_cast<uintptr_t>(body->object.cons.opt1));
}
inline void set_body_epoch(zv_pointer body, uint32_t epoch) {
  /* a pair registered on opt1_funcs holds a closure in opt1 */
  if (!has_flag(body, T_OPT1_FUNC_LISTED)) body->object.cons.opt1 = reinterpret_cast<zv_pointer>(uintptr_t(epoch));
}
/* The global binding of sym changes from old_value in a way optimized code
 * may rely on: advances the code epoch. When old_value is sym's syntax, the
 * forms led by sym that were classified as that special form (and the forms
 * and fx functions that took one of them as such) are first left to be
 * classified afresh when they next run, as what sym names then. */
__attribute__((cold, noinline)) void note_code_binding_change(zv_scheme *sc, zv_pointer sym, zv_pointer old_value);
/* Called before slot's value becomes value: notes the change when slot is
 * its symbol's global binding. */
inline void note_slot_change(zv_scheme *sc, zv_pointer slot, zv_pointer value) {
  if (global_slot(slot_symbol(slot)) != slot) return;
  zv_pointer old_value = slot_value(slot);
  if (binding_change_counts(old_value, value)) note_code_binding_change(sc, slot_symbol(slot), old_value);
}
/* The store of every binding that may be a global one (set!, define,
 * let-set!, varlet, a setter's result, let-temporarily, the C entries):
 * the change is noted first, so that the code epoch moves when optimized
 * code may rely on the old value (slot_set_value_with_hook notes too). A
 * slot that is surely local (a parameter, a loop variable) takes the plain
 * slot_set_value. */
inline void slot_set_value_noted(zv_scheme *sc, zv_pointer slot, zv_pointer value) {
  note_slot_change(sc, slot, value);
  slot_set_value(slot, value);
}
/* Walks f's body again when a binding it may rely on has changed since
 * (through the optimizer's rewalk_closure_body). */
void refresh_closure_body(zv_scheme *sc, zv_pointer f);
/* A call enters a body at once when the body carries the entry epoch: the
 * code epoch, except while several values wait among the operands of a
 * step under way (sc->operand_values, see splice_operand_values in
 * eval/values.h). The entry epoch then has its top bit set, which matches
 * no body, so that a closure call whose arguments were computed without
 * frames of its own looks for them in the test it makes anyway. */
constexpr uint32_t ENTRY_EPOCH_VALUES_WAIT = 0x80000000u;
/* While a begin hook is set the entry epoch has this bit set too, which
 * matches no body either: a closure call takes, in the test it makes anyway,
 * the way that runs the hook once the parameters are bound. */
constexpr uint32_t ENTRY_EPOCH_HOOK = 0x40000000u;
inline bool body_is_current(zv_scheme *sc, zv_pointer body) { return body_epoch(body) == sc->entry_epoch; }
inline void check_body_epoch(zv_scheme *sc, zv_pointer f) {
  if (__builtin_expect(!body_is_current(sc, closure_body(f)), 0)) refresh_closure_body(sc, f);
}
/* The count of marked values lists waiting among the operands of steps
 * under way is n. While some wait, the native loops' tick (eval.h's
 * loop_tick) runs out on every pass, so that a tail-call loop looks for
 * several values among what its pass computed. */
inline void set_operand_values(zv_scheme *sc, uint32_t n) {
  sc->operand_values = n;
  sc->entry_epoch = sc->code_epoch | (n ? ENTRY_EPOCH_VALUES_WAIT : 0) | (sc->begin_hook ? ENTRY_EPOCH_HOOK : 0);
  if (n) sc->loop_ticks = 1;
}

/* ---- let access (let_access.cpp) ---- */

/* zv_let_ref, zv_let_set, zv_rootlet, zv_curlet, zv_set_curlet, zv_outlet,
 * outlet_p_p, zv_shadow_rootlet, zv_set_shadow_rootlet, zv_is_let and
 * zv_is_openlet are declared in zv.h. */

/* Run let's let-ref-fallback on (let symbol), or its let-set-fallback on
 * (let symbol value); code and value are restored afterwards. */
zv_pointer call_let_ref_fallback(zv_scheme *sc, zv_pointer let, zv_pointer symbol);
zv_pointer call_let_set_fallback(zv_scheme *sc, zv_pointer let, zv_pointer symbol, zv_pointer value);
/* let-ref and let-set! (zv_let_ref and zv_let_set are the C entries). */
zv_pointer let_ref(zv_scheme *sc, zv_pointer let, zv_pointer symbol);
zv_pointer let_set(zv_scheme *sc, zv_pointer let, zv_pointer symbol, zv_pointer value);
/* let-set! once let is known to be a let and symbol a symbol (or keyword). */
zv_pointer let_set_1(zv_scheme *sc, zv_pointer let, zv_pointer symbol, zv_pointer value);
/* let-set! for a let argument known to be a let: checks only the symbol. */
zv_pointer let_set_p_ppp_2(zv_scheme *sc, zv_pointer let, zv_pointer symbol, zv_pointer value);

zv_pointer g_let_ref(zv_scheme *sc, zv_pointer args);
zv_pointer g_let_set(zv_scheme *sc, zv_pointer args);
zv_pointer g_rootlet(zv_scheme *sc, zv_pointer args);
zv_pointer g_curlet(zv_scheme *sc, zv_pointer args);
zv_pointer g_outlet(zv_scheme *sc, zv_pointer args);
/* The setter of outlet: args (e new). */
zv_pointer g_set_outlet(zv_scheme *sc, zv_pointer args);

/* The fast forms of (let-ref (cdr x) 'sym) and (let-set! (cdr x) 'sym v),
 * and the choosers that install them (lint_let_ref, lint_let_set). */
zv_pointer lint_let_ref_p_pp(zv_scheme *sc, zv_pointer lt, zv_pointer sym);
/* let-ref of sym in lt with the search starting at from: lt, or lt's outlet
 * once lt's own slots have missed. */
zv_pointer lint_let_ref_from(zv_scheme *sc, zv_pointer lt, zv_pointer from, zv_pointer sym);
zv_pointer g_lint_let_ref(zv_scheme *sc, zv_pointer args);
zv_pointer g_lint_let_set(zv_scheme *sc, zv_pointer args);
zv_pointer let_ref_chooser(zv_scheme *sc, zv_pointer f, int32_t args, zv_pointer expr, bool ops);
zv_pointer let_set_chooser(zv_scheme *sc, zv_pointer f, int32_t args, zv_pointer expr, bool ops);

/* The evaluator steps of OP_IMPLICIT_LET_REF_C and OP_IMPLICIT_LET_REF_A:
 * code is the call (e 'key) or (e a). True: value holds the binding. False:
 * the head's value is not a let; it is in last_function, and the evaluator
 * resolves the call site anew. */
bool op_implicit_let_ref_c(zv_scheme *sc);
bool op_implicit_let_ref_a(zv_scheme *sc);

/* A copy of let: a new let over the same outlet with its inheritable flags
 * and a copy of each slot (setter included); the rootlet for the rootlet,
 * () for a non-let. */
zv_pointer let_copy(zv_scheme *sc, zv_pointer let);
/* Reverses a slot chain in place; its new first slot (null for null). */
zv_pointer reverse_slots(zv_scheme *sc, zv_pointer list);
/* The first of e's own slots (outlets not searched) binding sym, or #<undefined>. */
zv_pointer slot_in_let(zv_scheme *sc, zv_pointer e, zv_pointer sym);

/* ---- let construction (let_build.cpp) ----
 * zv_openlet, zv_sublet, zv_inlet, zv_varlet and zv_let_to_list are
 * declared in zv.h; zv_inlet is also the body of inlet. */

/* Builds the unlet table (sc->unlet) from the builtin slots; start-up runs
 * it once every built-in and start-up definition exists. */
void init_unlet(zv_scheme *sc);
/* The core of sublet and inlet: a new let inside e (at top level for the
 * rootlet) with e's inheritable flags, binding the items of bindings;
 * caller (sublet_symbol or inlet_symbol) names the errors. */
zv_pointer sublet_1(zv_scheme *sc, zv_pointer e, zv_pointer bindings, zv_pointer caller);
/* The fast forms of inlet: alternating names and values already vetted by
 * inlet_chooser; the two-argument compiled form; and a C-variadic form for
 * internal callers (num_args counts the names and values that follow). */
zv_pointer g_simple_inlet(zv_scheme *sc, zv_pointer args);
zv_pointer inlet_p_pp(zv_scheme *sc, zv_pointer symbol, zv_pointer value);
zv_pointer g_local_inlet(zv_scheme *sc, int32_t num_args, ...);
zv_pointer inlet_chooser(zv_scheme *sc, zv_pointer f, int32_t args, zv_pointer expr, bool ops);

zv_pointer g_is_let(zv_scheme *sc, zv_pointer args);
zv_pointer g_is_funclet(zv_scheme *sc, zv_pointer args);
zv_pointer g_is_openlet(zv_scheme *sc, zv_pointer args);
zv_pointer g_openlet(zv_scheme *sc, zv_pointer args);
zv_pointer g_coverlet(zv_scheme *sc, zv_pointer args);
zv_pointer g_unlet(zv_scheme *sc, zv_pointer args);
/* The value sym has in the let that (unlet) makes, when that let binds it
 * (its built-in value); null otherwise. */
zv_pointer unlet_builtin_value(zv_scheme *sc, zv_pointer sym);
zv_pointer g_sublet(zv_scheme *sc, zv_pointer args);
/* let's bindings as a fresh list of (symbol . value), through its
 * make-iterator method when it is open (zv_let_to_list is the C entry). */
zv_pointer let_to_list(zv_scheme *sc, zv_pointer let);
zv_pointer g_varlet(zv_scheme *sc, zv_pointer args);
zv_pointer g_cutlet(zv_scheme *sc, zv_pointer args);
zv_pointer g_let_to_list(zv_scheme *sc, zv_pointer args);

#endif
