/* Making, extending, shrinking, opening and closing lets, and listing their
 * bindings: let?, funclet?, openlet?, openlet, coverlet, unlet (with the
 * table of built-in bindings it reads), sublet, inlet and its fast forms,
 * varlet, cutlet and let->list, with their C entries. */
#include <stdarg.h>
#include <string.h>

#include "core/blocks.h"
#include "core/constants.h"
#include "core/error.h"
#include "core/heap.h"
#include "core/lets.h"
#include "core/protect.h"
#include "core/scratch.h"
#include "core/stacks.h"
#include "core/symbols.h"
#include "data/lists.h"
#include "data/strings.h"
#include "eval/settings_let.h"


static constexpr uint64_t INHERITABLE_LET_FLAGS = T_LET_REF_FALLBACK | T_SET_FALLBACK | T_HAS_METHODS;

static inline zv_pointer plain_symbol(zv_pointer sym) { return is_keyword(sym) ? keyword_symbol(sym) : sym; }

static inline bool is_fallback_name(zv_scheme *sc, zv_pointer sym) {
  return sym == sc->let_ref_fallback_symbol || sym == sc->let_set_fallback_symbol;
}

static inline bool has_fallback(zv_pointer e) { return has_flag(e, T_LET_REF_FALLBACK | T_SET_FALLBACK); }

static inline bool has_syntax_global(zv_pointer sym) {
  zv_pointer slot = global_slot(sym);
  return is_slot(slot) && type(slot_value(slot)) == T_SYNTAX;
}

/* obj's method named sym when obj is open, else #<undefined>. */
static inline zv_pointer open_method(zv_scheme *sc, zv_pointer obj, zv_pointer sym) {
  return zv_method(sc, obj, sym);
}

/* ---- predicates ---- */

zv_pointer g_is_let(zv_scheme *sc, zv_pointer args) {
  zv_pointer p = car(args);
  if (is_let(p)) return sc->T;
  return has_active_methods(sc, p) ? apply_boolean_method(sc, p, sc->is_let_symbol) : sc->F;
}

zv_pointer g_is_funclet(zv_scheme *sc, zv_pointer args) {
  zv_pointer p = car(args);
  if (is_let(p) && has_flag(p, T_FUNCLET | T_MACLET)) return sc->T;
  return has_active_methods(sc, p) ? apply_boolean_method(sc, p, sc->is_funclet_symbol) : sc->F;
}

/* Answers from the has-methods flag alone, so it holds while openlets is off. */
zv_pointer g_is_openlet(zv_scheme *sc, zv_pointer args) {
  zv_pointer p = car(args);
  zv_pointer func = open_method(sc, p, sc->is_openlet_symbol);
  if (func != sc->undefined) return apply_method(sc, func, sc->is_openlet_symbol, args);
  return has_methods(p) ? sc->T : sc->F;
}

/* ---- openlet and coverlet ---- */

void open_object(zv_scheme *sc, zv_pointer obj) {
  set_has_methods(obj);
  if (!sc->objects_opened) [[unlikely]] {
    sc->objects_opened = true;
    advance_code_epoch(sc);
  }
}

zv_pointer zv_openlet(zv_scheme *sc, zv_pointer e) {
  open_object(sc, e);
  return e;
}

zv_pointer g_openlet(zv_scheme *sc, zv_pointer args) {
  zv_pointer e = car(args);
  if (is_rootlet(sc, e) || is_null(e))
    zv_error(sc, sc->out_of_range_symbol, set_elist_1(sc, text(sc, "can't openlet rootlet")));
  if (!is_let(find_let(sc, e))) return wrong_type_error_nr(sc, sc->openlet_symbol, 0, e, a_let_string);
  zv_pointer func = open_method(sc, e, sc->openlet_symbol);
  if (func != sc->undefined) return apply_method(sc, func, sc->openlet_symbol, args);
  open_object(sc, e);
  return e;
}

zv_pointer g_coverlet(zv_scheme *sc, zv_pointer args) {
  zv_pointer e = car(args);
  zv_pointer func = open_method(sc, e, sc->coverlet_symbol);
  if (func != sc->undefined) return apply_method(sc, func, sc->coverlet_symbol, set_plist_1(sc, e));
  if (is_rootlet(sc, e) || e == sc->zv_let)
    zv_error(sc, sc->out_of_range_symbol, set_elist_2(sc, text(sc, "can't coverlet ~S"), e));
  bool coverable;
  switch (type(e)) {
  case T_LET: coverable = true; break;
  case T_C_POINTER: coverable = is_let(e->object.cptr.info); break;
  case T_C_OBJECT: coverable = e->object.c_obj.e && !is_null(e->object.c_obj.e); break;
  default: coverable = has_closure_let(e); break;
  }
  if (!coverable) return wrong_type_error_nr(sc, sc->coverlet_symbol, 0, e, a_let_string);
  clear_flag(e, T_HAS_METHODS);
  return e;
}

/* ---- the unlet table ---- */

/* Entries of the unlet table; readers stop at the first non-slot. */
static constexpr zv_int UNLET_ENTRIES = 512;

static inline bool is_unlet_value(zv_pointer x) {
  return type(x) == T_SYNTAX || type(x) == T_C_FUNCTION || type(x) == T_C_RST_NO_REQ_FUNCTION;
}

/* A permanent vector (outside the heap) of the builtin slots of else and of
 * every non-gensym symbol whose built-in value is syntax or a C function,
 * in symbol-table order. Once it exists, new top-level bindings get builtin
 * slots only for C functions (define_slot). */
void init_unlet(zv_scheme *sc) {
  zv_pointer *els = (zv_pointer *)permalloc(sc, size_t(UNLET_ENTRIES) * sizeof(zv_pointer));
  for (zv_int i = 0; i < UNLET_ENTRIES; i++) els[i] = sc->nil;
  zv_int k = 0;
  els[k++] = builtin_slot(sc->else_symbol);
  zv_pointer *buckets = sc->symbol_table->object.vector.elements.objects;
  for (uint32_t b = 0; b < SYMBOL_TABLE_SIZE && k < UNLET_ENTRIES; b++)
    for (zv_pointer x = buckets[b]; is_pair(x) && k < UNLET_ENTRIES; x = cdr(x)) {
      zv_pointer sym = car(x);
      if (is_gensym(sym)) continue;
      zv_pointer slot = builtin_slot(sym);
      if (is_slot(slot) && is_unlet_value(slot_value(slot))) els[k++] = slot;
    }
  block_t *block = mallocate_block(sc);
  block->dx.data = els;
  block->size = zv_int(size_t(UNLET_ENTRIES) * sizeof(zv_pointer));
  block->ex.ex_info = nullptr;
  zv_pointer v = alloc_pointer(sc);
  set_full_type(v, T_VECTOR | T_UNHEAP);
  v->object.vector.length = UNLET_ENTRIES;
  v->object.vector.elements.objects = els;
  v->object.vector.block = block;
  sc->unlet = v;
}

/* A let under curlet restoring each built-in that has been redefined, or
 * that is rebound locally somewhere and differs as seen from curlet. */
zv_pointer g_unlet(zv_scheme *sc, zv_pointer) {
  if (!sc->unlet) init_unlet(sc);
  sc->w = make_let_slowly(sc, sc->curlet);
  zv_pointer *table = sc->unlet->object.vector.elements.objects;
  for (zv_int i = 0; i < UNLET_ENTRIES && is_slot(table[i]); i++) {
    zv_pointer sym = slot_symbol(table[i]), x = slot_value(table[i]);
    zv_pointer global = global_slot(sym);
    zv_pointer global_value = is_slot(global) ? slot_value(global) : sc->undefined;
    if (x != global_value ||
        (!has_flag(sym, T_GLOBAL) && zv_symbol_local_value(sc, sym, sc->curlet) != global_value))
      add_slot_checked_with_id(sc, sc->w, sym, x);
  }
  zv_pointer result = sc->w;
  sc->w = sc->nil;
  return result;
}

/* The value that (unlet) gives sym: its built-in value when it is in the
 * unlet table, else null (the let that unlet makes does not bind it). Makes
 * the table first, as unlet does. */
zv_pointer unlet_builtin_value(zv_scheme *sc, zv_pointer sym) {
  if (!sc->unlet) init_unlet(sc);
  zv_pointer *table = sc->unlet->object.vector.elements.objects;
  for (zv_int i = 0; i < UNLET_ENTRIES && is_slot(table[i]); i++)
    if (slot_symbol(table[i]) == sym) return slot_value(table[i]);
  return nullptr;
}

/* ---- adding bindings ---- */

/* The let that a let item stands for: a C object's let, else the item. */
static zv_pointer check_c_object_let(zv_scheme *sc, zv_pointer old_e, zv_pointer caller) {
  zv_pointer e = old_e;
  if (is_c_object(e)) e = e->object.c_obj.e ? e->object.c_obj.e : sc->nil;
  if (!is_let(e)) wrong_type_error_nr(sc, caller, 0, e, a_let_string);
  return e;
}

/* An iterator over *zv*'s fields, yielding (field . value). */
static zv_pointer make_zv_let_iterator(zv_scheme *sc) {
  zv_pointer it = new_cell(sc, T_ITERATOR | T_ITER_OK | T_SAFE_PROCEDURE);
  it->object.iter.obj = sc->zv_let;
  zv_let_make_iterator(sc, it);
  return it;
}

static inline bool iterator_is_running(zv_pointer it) { return has_flag(it, T_ITER_OK); }

/* Copies old_e's bindings into new_e (the caller keeps both reachable). */
static void append_let(zv_scheme *sc, zv_pointer new_e, zv_pointer old_e) {
  if (is_rootlet(sc, old_e) || new_e == sc->zv_let) return;
  if (is_rootlet(sc, new_e)) {
    for (zv_pointer y = let_slots(old_e); y; y = next_slot(y)) {
      zv_pointer global = global_slot(slot_symbol(y));
      if (is_slot(global)) {
        slot_set_value_noted(sc, global, slot_value(y));
      }
      else
        define_slot(sc, sc->rootlet, slot_symbol(y), slot_value(y));
    }
    return;
  }
  if (old_e == sc->zv_let) {
    check_stack_size(sc);
    zv_pointer it = make_zv_let_iterator(sc);
    gc_protect_via_stack(sc, it);
    /* one carrier pair holds each (field . value) in turn */
    it->object.iter.cur = cons(sc, sc->F, sc->F);
    set_flag(it, T_MARK_SEQUENCE);
    for (;;) {
      zv_pointer p = it->object.iter.next(sc, it);
      if (!iterator_is_running(it)) break;
      add_slot_checked_with_id(sc, new_e, car(p), cdr(p));
    }
    gc_unprotect_via_stack(sc);
    return;
  }
  for (zv_pointer y = let_slots(old_e); y; y = next_slot(y))
    add_slot_checked_with_id(sc, new_e, slot_symbol(y), slot_value(y));
}

/* Binds name in the new let e after *last, keeping argument order: the first
 * binding goes to the front, each later one right after the one before it
 * (the rest of the chain, such as a let item's slots, stays behind it). */
static void bind_in_order(zv_scheme *sc, zv_pointer e, zv_pointer *last, zv_pointer name, zv_pointer value) {
  if (!*last) {
    *last = add_slot_checked_with_id(sc, e, name, value);
    return;
  }
  zv_pointer slot = make_slot(sc, name, value); /* counts the binding */
  slot_set_next(slot, next_slot(*last));
  slot_set_next(*last, slot);
  mark_symbol_local(sc, name);
  cache_local_binding_uncounted(name, let_id(e), slot);
  *last = slot;
}

static inline void set_fallback_flag(zv_scheme *sc, zv_pointer e, zv_pointer name) {
  if (name == sc->let_ref_fallback_symbol)
    set_flag(e, T_LET_REF_FALLBACK);
  else if (name == sc->let_set_fallback_symbol)
    set_flag(e, T_SET_FALLBACK);
}

[[noreturn]] static void bad_name_error(zv_scheme *sc, zv_pointer caller, int32_t pos, zv_pointer arg,
                                        zv_pointer descr) {
  wrong_type_error_nr(sc, caller, pos, arg, descr);
  raise_returned(__func__);
}

/* The let argument of sublet, varlet and cutlet, () meaning the rootlet. An
 * open argument's method named caller, if it has one, is left in *func
 * (else #<undefined>); otherwise a non-let raises. */
static zv_pointer let_argument(zv_scheme *sc, zv_pointer args, zv_pointer caller, zv_pointer *func) {
  zv_pointer e = car(args);
  *func = sc->undefined;
  if (is_null(e)) return sc->rootlet;
  *func = open_method(sc, e, caller);
  if (*func == sc->undefined && !is_let(e)) bad_name_error(sc, caller, 1, e, a_let_string);
  return e;
}

/* An explicit let argument that varlet and cutlet may not change. */
static inline bool is_unchangeable(zv_scheme *sc, zv_pointer args, zv_pointer e) {
  return !is_null(car(args)) && (is_immutable(e) || e == sc->zv_let);
}

/* A new let inside e (the rootlet: at top level) with e's inheritable flags,
 * binding the items of the list bindings. Error positions count from the
 * first item: argument 2 of sublet, argument 1 of inlet. */
zv_pointer sublet_1(zv_scheme *sc, zv_pointer e, zv_pointer bindings, zv_pointer caller) {
  bool top_level = is_rootlet(sc, e) || !is_let(e);
  if (!top_level) count_deferred_bindings(e); /* e becomes an outlet */
  zv_pointer new_e = make_let_slowly(sc, top_level ? sc->nil : e);
  if (is_let(e)) set_flag(new_e, full_type(e) & INHERITABLE_LET_FLAGS);
  if (is_null(bindings)) return new_e;
  sc->temp3 = new_e;
  zv_pointer last = nullptr;
  int32_t pos = (caller == sc->sublet_symbol) ? 2 : 1;
  for (zv_pointer x = bindings; is_pair(x); x = cdr(x), pos++) {
    zv_pointer p = car(x), name, value;
    int32_t name_pos = pos;
    if (is_symbol(p)) {
      name = plain_symbol(p);
      if (!is_pair(cdr(x)))
        zv_error(sc, sc->syntax_error_symbol,
                 set_elist_4(sc, text(sc, "~A: entry ~S, but no value: ~S"), caller, p, bindings));
      x = cdr(x);
      pos++;
      value = car(x);
    } else if (is_pair(p)) {
      if (!is_symbol(car(p))) bad_name_error(sc, caller, pos, p, a_symbol_string);
      name = plain_symbol(car(p));
      value = cdr(p);
    } else if (is_let(p)) {
      append_let(sc, new_e, check_c_object_let(sc, p, caller));
      continue;
    } else
      bad_name_error(sc, caller, pos, p, a_symbol_string);
    if (is_constant_symbol(sc, name)) bad_name_error(sc, caller, name_pos, name, a_non_constant_symbol_string);
    if (has_syntax_global(name)) bad_name_error(sc, caller, name_pos, name, text(sc, "a non-syntactic name"));
    bool defer = top_level && binding_is_global_only(name);
    bind_in_order(sc, new_e, &last, name, value);
    if (defer) defer_binding_count(new_e, last);
    set_fallback_flag(sc, new_e, name);
  }
  sc->temp3 = sc->nil;
  return new_e;
}

zv_pointer g_sublet(zv_scheme *sc, zv_pointer args) {
  zv_pointer func, e = let_argument(sc, args, sc->sublet_symbol, &func);
  if (func != sc->undefined) return apply_method(sc, func, sc->sublet_symbol, args);
  return sublet_1(sc, e, cdr(args), sc->sublet_symbol);
}

extern "C" zv_pointer zv_sublet(zv_scheme *sc, zv_pointer let, zv_pointer bindings) {
  return guard_entry(sc, [=] { return sublet_1(sc, let, bindings, sc->sublet_symbol); });
}

/* The body of inlet too. */
extern "C" zv_pointer zv_inlet(zv_scheme *sc, zv_pointer args) {
  return guard_entry(sc, [=] { return sublet_1(sc, sc->rootlet, args, sc->inlet_symbol); });
}

/* ---- the fast forms of inlet ---- */

/* (inlet name value ...) whose names the chooser has vetted: only constant
 * names are refused here. */
zv_pointer g_simple_inlet(zv_scheme *sc, zv_pointer args) {
  zv_pointer e = make_let_slowly(sc, sc->nil);
  sc->temp3 = e;
  zv_pointer last = nullptr;
  int32_t pos = 1;
  for (zv_pointer x = args; is_pair(x) && is_pair(cdr(x)); x = cddr(x), pos += 2) {
    zv_pointer name = plain_symbol(car(x));
    if (is_constant_symbol(sc, name)) bad_name_error(sc, sc->inlet_symbol, pos, name, a_non_constant_symbol_string);
    bool defer = binding_is_global_only(name);
    bind_in_order(sc, e, &last, name, cadr(x));
    if (defer) defer_binding_count(e, last);
  }
  sc->temp3 = sc->nil;
  return e;
}

zv_pointer inlet_p_pp(zv_scheme *sc, zv_pointer symbol, zv_pointer value) {
  if (!is_symbol(symbol)) return sublet_1(sc, sc->rootlet, list_p_pp(sc, symbol, value), sc->inlet_symbol);
  zv_pointer name = plain_symbol(symbol);
  if (is_constant_symbol(sc, name)) bad_name_error(sc, sc->inlet_symbol, 1, name, a_non_constant_symbol_string);
  if (has_syntax_global(name)) bad_name_error(sc, sc->inlet_symbol, 1, name, text(sc, "a non-syntactic name"));
  zv_pointer e = make_let_slowly(sc, sc->nil);
  sc->temp3 = e;
  bool defer = binding_is_global_only(name);
  zv_pointer slot = add_slot_checked_with_id(sc, e, name, value);
  if (defer) defer_binding_count(e, slot);
  set_fallback_flag(sc, e, name);
  sc->temp3 = sc->nil;
  return e;
}

zv_pointer g_local_inlet(zv_scheme *sc, int32_t num_args, ...) {
  zv_pointer e = make_let_slowly(sc, sc->nil);
  sc->temp3 = e;
  zv_pointer last = nullptr;
  va_list ap;
  va_start(ap, num_args);
  for (int32_t i = 0; i + 1 < num_args; i += 2) {
    zv_pointer name = plain_symbol(va_arg(ap, zv_pointer));
    zv_pointer value = va_arg(ap, zv_pointer);
    bool defer = binding_is_global_only(name);
    bind_in_order(sc, e, &last, name, value);
    if (defer) defer_binding_count(e, last);
  }
  va_end(ap);
  sc->temp3 = sc->nil;
  return e;
}

/* p is (quote x) and quote has never been rebound locally. */
static bool is_proper_quote(zv_scheme *sc, zv_pointer p) {
  return is_pair(p) && car(p) == sc->quote_symbol && is_pair(cdr(p)) && is_null(cddr(p)) &&
         has_flag(sc->quote_symbol, T_GLOBAL);
}

/* A name position of a call that simple_inlet can bind without the general checks. */
static bool is_simple_inlet_name(zv_scheme *sc, zv_pointer p) {
  zv_pointer sym;
  if (is_keyword(p))
    sym = keyword_symbol(p);
  else if (is_proper_quote(sc, p) && is_symbol(cadr(p)) && !has_flag(cadr(p), T_POSSIBLY_CONSTANT))
    sym = cadr(p);
  else
    return false;
  return !has_flag(sym, T_SYNTACTIC) && !has_syntax_global(sym) && !is_fallback_name(sc, sym);
}

zv_pointer inlet_chooser(zv_scheme *sc, zv_pointer f, int32_t args, zv_pointer expr, bool ops) {
  if (!ops || args < 2 || (args & 1) || !sc->simple_inlet) return f;
  for (zv_pointer p = cdr(expr); is_pair(p); p = cdr(p)) {
    if (!is_simple_inlet_name(sc, car(p))) return f;
    p = cdr(p);
    if (!is_pair(p)) return f;
  }
  return sc->simple_inlet;
}

/* ---- varlet ---- */

/* Binds name in e for varlet; item is the argument the name came from. */
/* A binding added to the local let e at run time: code under e may have
 * been walked while the name it shadows was read as global. */
static void add_local_binding(zv_scheme *sc, zv_pointer e, zv_pointer name, zv_pointer value) {
  add_slot_checked_with_id(sc, e, name, value);
  if (is_slot(global_slot(name))) advance_code_epoch(sc);
}

static void varlet_bind(zv_scheme *sc, zv_pointer e, zv_pointer item, int32_t pos, zv_pointer name,
                        zv_pointer value) {
  if (is_rootlet(sc, e)) {
    zv_pointer global = global_slot(name);
    if (!is_slot(global)) {
      define_slot(sc, e, name, value);
      return;
    }
    if (type(slot_value(global)) == T_SYNTAX)
      bad_name_error(sc, sc->varlet_symbol, pos, item, text(sc, "a non-syntactic keyword"));
    slot_set_value_with_hook(sc, global, value);
    return;
  }
  if (has_fallback(e) && is_fallback_name(sc, name))
    zv_error(sc, sc->out_of_range_symbol, set_elist_2(sc, text(sc, "varlet can't shadow ~S"), name));
  add_local_binding(sc, e, name, value);
}

zv_pointer g_varlet(zv_scheme *sc, zv_pointer args) {
  zv_pointer func, e = let_argument(sc, args, sc->varlet_symbol, &func);
  if (func != sc->undefined) return apply_method(sc, func, sc->varlet_symbol, args);
  if (is_unchangeable(sc, args, e))
    immutable_object_error(sc, set_elist_3(sc, text(sc, "can't (varlet ~{~S~^ ~}), ~S is immutable"), args, e));
  int32_t pos = 2;
  for (zv_pointer x = cdr(args); is_pair(x); x = cdr(x), pos++) {
    zv_pointer p = car(x);
    int32_t name_pos = pos;
    if (is_symbol(p)) {
      zv_pointer name = plain_symbol(p);
      if (!is_pair(cdr(x)))
        zv_error(sc, sc->syntax_error_symbol,
                 set_elist_3(sc, text(sc, "varlet: keyword ~S, but no value: ~S"), p, args));
      if (is_constant_symbol(sc, name))
        bad_name_error(sc, sc->varlet_symbol, name_pos, name, a_non_constant_symbol_string);
      x = cdr(x);
      pos++;
      varlet_bind(sc, e, p, name_pos, name, car(x));
    } else if (is_pair(p)) {
      if (!is_symbol(car(p))) bad_name_error(sc, sc->varlet_symbol, pos, p, a_symbol_string);
      if (is_constant_symbol(sc, car(p)))
        bad_name_error(sc, sc->varlet_symbol, pos, car(p), a_non_constant_symbol_string);
      varlet_bind(sc, e, p, pos, car(p), cdr(p));
    } else if (is_let(p))
      append_let(sc, e, check_c_object_let(sc, p, sc->varlet_symbol));
    else
      bad_name_error(sc, sc->varlet_symbol, pos, p, a_symbol_string);
  }
  return e;
}

static zv_pointer varlet_1(zv_scheme *sc, zv_pointer let, zv_pointer symbol, zv_pointer value) {
  if (!is_let(let)) bad_name_error(sc, sc->varlet_symbol, 1, let, a_let_string);
  refuse_immutable_let(sc, let, symbol, value);
  if (!is_symbol(symbol)) bad_name_error(sc, sc->varlet_symbol, 2, symbol, a_symbol_string);
  if (has_syntax_global(symbol)) bad_name_error(sc, sc->varlet_symbol, 2, symbol, text(sc, "a non-syntactic name"));
  if (is_rootlet(sc, let)) {
    zv_pointer global = global_slot(symbol);
    if (is_slot(global)) {
      slot_set_value_noted(sc, global, value);
    }
    else
      define_slot(sc, let, symbol, value);
  } else
    add_local_binding(sc, let, symbol, value);
  return value;
}

extern "C" zv_pointer zv_varlet(zv_scheme *sc, zv_pointer let, zv_pointer symbol, zv_pointer value) {
  return guard_entry(sc, [=] { return varlet_1(sc, let, symbol, value); });
}

/* ---- cutlet ---- */

/* Unlinks the first of e's own slots binding sym; false when e has none. */
static bool unlink_slot(zv_pointer e, zv_pointer sym) {
  zv_pointer previous = nullptr;
  for (zv_pointer y = let_slots(e); y; previous = y, y = next_slot(y))
    if (slot_symbol(y) == sym) {
      if (previous)
        slot_set_next(previous, next_slot(y));
      else
        let_set_slots(e, next_slot(y));
      return true;
    }
  return false;
}

/* A cut symbol's cache gets an id no let carries, so lookups walk the chain. */
zv_pointer g_cutlet(zv_scheme *sc, zv_pointer args) {
  zv_pointer func, e = let_argument(sc, args, sc->cutlet_symbol, &func);
  if (func != sc->undefined) return apply_method(sc, func, sc->cutlet_symbol, args);
  if (is_unchangeable(sc, args, e))
    immutable_object_error(sc, set_elist_3(sc, immutable_error_string, sc->cutlet_symbol, e));
  int64_t id = next_let_id(sc);
  int32_t pos = 2;
  for (zv_pointer x = cdr(args); is_pair(x); x = cdr(x), pos++) {
    if (!is_symbol(car(x))) bad_name_error(sc, sc->cutlet_symbol, pos, car(x), a_symbol_string);
    zv_pointer sym = plain_symbol(car(x));
    if (is_rootlet(sc, e)) {
      zv_pointer global = global_slot(sym);
      if (is_slot(global)) {
        slot_set_value_noted(sc, global, sc->undefined);
        set_symbol_id(sym, id);
      }
      continue;
    }
    if (has_fallback(e) && is_fallback_name(sc, sym))
      zv_error(sc, sc->out_of_range_symbol, set_elist_2(sc, text(sc, "cutlet can't remove ~S"), sym));
    if (unlink_slot(e, sym)) set_symbol_id(sym, id);
  }
  return e;
}

/* ---- let->list ---- */

/* Conses each value it yields onto sc->w until it stops. */
static void collect_iterator(zv_scheme *sc, zv_pointer it) {
  check_stack_size(sc);
  gc_protect_via_stack(sc, it);
  for (;;) {
    zv_pointer v = it->object.iter.next(sc, it);
    if (!iterator_is_running(it)) break;
    sc->w = cons(sc, v, sc->w);
  }
  gc_unprotect_via_stack(sc);
}

zv_pointer let_to_list(zv_scheme *sc, zv_pointer let) {
  sc->temp3 = sc->w;
  sc->w = sc->nil;
  if (is_rootlet(sc, let)) {
    zv_pointer *slots = rootlet_elements(sc);
    for (zv_int i = 0; i < sc->rootlet_entries; i++) {
      zv_pointer binding = cons(sc, slot_symbol(slots[i]), slot_value(slots[i]));
      sc->w = cons_unchecked(sc, binding, sc->w);
    }
  } else {
    zv_pointer it = sc->nil;
    if (has_active_methods(sc, let)) {
      zv_pointer func = find_method(sc, let, sc->make_iterator_symbol);
      if (func != sc->undefined) {
        it = apply_method(sc, func, sc->make_iterator_symbol, set_plist_1(sc, let));
        if (!is_null(it) && type(it) != T_ITERATOR) {
          /* the caller's w is back in place before the error leaves */
          sc->w = sc->temp3;
          sc->temp3 = sc->nil;
          return wrong_type_error_nr(sc, sc->let_to_list_symbol, 0, it, text(sc, "an iterator"));
        }
      }
    }
    if (is_null(it) && let == sc->zv_let) it = make_zv_let_iterator(sc);
    if (!is_null(it))
      collect_iterator(sc, it);
    else
      for (zv_pointer y = let_slots(let); y; y = next_slot(y)) {
        zv_pointer binding = cons(sc, slot_symbol(y), slot_value(y));
        sc->w = cons_unchecked(sc, binding, sc->w);
      }
    sc->w = proper_list_reverse_in_place(sc, sc->w);
  }
  zv_pointer result = sc->w;
  sc->w = sc->temp3;
  sc->temp3 = sc->nil;
  return result;
}

zv_pointer g_let_to_list(zv_scheme *sc, zv_pointer args) {
  zv_pointer e = car(args);
  zv_pointer func = open_method(sc, e, sc->let_to_list_symbol);
  if (func != sc->undefined) return apply_method(sc, func, sc->let_to_list_symbol, args);
  if (type(e) == T_C_POINTER)
    e = e->object.cptr.info;
  else if (is_c_object(e))
    e = e->object.c_obj.e ? e->object.c_obj.e : sc->nil;
  if (!is_let(e)) return wrong_type_error_nr(sc, sc->let_to_list_symbol, 0, e, a_let_string);
  return let_to_list(sc, e);
}

extern "C" zv_pointer zv_let_to_list(zv_scheme *sc, zv_pointer let) {
  return guard_entry(sc, [=] {
    if (!is_let(let)) return wrong_type_error_nr(sc, sc->let_to_list_symbol, 0, let, a_let_string);
    return let_to_list(sc, let);
  });
}
