/* Lets and slots, symbol lookup and the definition interface: let ids and the
 * binding cache of each symbol, the rootlet, every let and slot constructor,
 * top-level binding, guarded assignment, and the symbol->value, defined?
 * and zv_define families built on them. */
#include "core/lets.h"

#include <string.h>

#include "core/blocks.h"
#include "core/c_function_record.h"
#include "core/error.h"
#include "core/gc.h"
#include "core/heap.h"
#include "core/opcodes.h"
#include "core/protect.h"
#include "core/scratch.h"
#include "core/stacks.h"
#include "core/text.h"
#include "data/lists.h"
#include "data/strings.h"
#include "eval/setters.h"

/* ---- what definition, assignment and lookup call: hook lists, slot setters, settings fields ---- */

/* A hook made by make-hook keeps its function list as the value of `body` in
 * its let; () when no hook exists yet. */
static zv_pointer hook_functions(zv_scheme *sc, zv_pointer hook) {
  // A hook not made yet, or a value without a closure let, reads as an empty list, so callers can
  // test the result with is_pair and need no null check.
  if (!hook || !has_closure_let(hook)) return sc->nil;
  zv_pointer slot = lookup_slot_from(sc->body_symbol, closure_let(hook));
  return is_slot(slot) ? slot_value(slot) : sc->nil;
}

/* The value of a *zv* field. The settings let reads its fields through its
 * let-ref fallback, which start-up installs with the settings themselves. */
static zv_pointer zv_settings_field(zv_scheme *sc, zv_pointer e, zv_pointer sym) {
  // Reading a field before the fallback is installed gives #<undefined> rather than an error.
  zv_pointer fallback = lookup_slot_from(sc->let_ref_fallback_symbol, e);
  if (!is_slot(fallback)) return sc->undefined;
  return apply_method_function(sc, slot_value(fallback), set_qlist_2(sc, e, sym));
}

/* ---- the rootlet ---- */

void make_rootlet(zv_scheme *sc) {
  block_t *b = mallocate(sc, size_t(INITIAL_ROOTLET_SIZE) * sizeof(zv_pointer));
  b->ex.ex_info = nullptr;
  zv_pointer *els = (zv_pointer *)b->dx.data;
  for (zv_int i = 0; i < INITIAL_ROOTLET_SIZE; i++) els[i] = sc->nil;

  /* Made as a plain vector (so the sweep owns its block), then retyped. */
  zv_pointer v = new_cell(sc, T_VECTOR);
  v->object.vector.length = INITIAL_ROOTLET_SIZE;
  v->object.vector.elements.objects = els;
  v->object.vector.block = b;
  v->object.vector.vget = nullptr;
  v->object.vector.setv.vset = nullptr;
  add_to_gc_list(sc->vectors, v);
  set_full_type(v, LET_TYPE);

  sc->rootlet = v;
  sc->rootlet_entries = 0;
  // With both curlet and shadow_rootlet at (), define_binding turns a top-level request into (),
  // and define_slot then binds in the rootlet because () is not a let.
  sc->curlet = sc->nil;
  sc->shadow_rootlet = sc->nil;
  // Ids tell newer lets from older ones. A symbol id of 0 is read in define_slot and
  // symbol_to_local_slot as "never bound locally", so that value has to stay reserved.
  sc->let_number = 0;
}

/* Doubles the rootlet's slot array; out-of-memory leaves it as it was. */
static void grow_rootlet(zv_scheme *sc) {
  // The vector fields change only after reallocate has returned, so an error raised there leaves
  // block, elements and length agreeing. With 8 entries in an array of 8, the new length is 16 and
  // elements 8 to 15 become ().
  zv_pointer r = sc->rootlet;
  zv_int old_size = r->object.vector.length, new_size = old_size * 2;
  block_t *nb = reallocate(sc, r->object.vector.block, size_t(new_size) * sizeof(zv_pointer));
  nb->ex.ex_info = nullptr;
  zv_pointer *els = (zv_pointer *)nb->dx.data;
  for (zv_int i = sc->rootlet_entries; i < new_size; i++) els[i] = sc->nil;
  r->object.vector.block = nb;
  r->object.vector.elements.objects = els;
  r->object.vector.length = new_size;
}

void add_slot_to_rootlet(zv_scheme *sc, zv_pointer slot) {
  /* Normally the array doubles right after it fills; this test only fires
   * when that growth failed, so the store below stays inside the array. */
  if (sc->rootlet_entries >= rootlet_size(sc)) grow_rootlet(sc);
  rootlet_elements(sc)[sc->rootlet_entries++] = slot;
  set_flag(slot, T_IN_ROOTLET);
  // Growing after the store means the slot is already in place if the allocation fails. With
  // length 8 and 7 entries, the slot goes to index 7, the count becomes 8 and the array grows to
  // 16.
  if (sc->rootlet_entries >= rootlet_size(sc)) grow_rootlet(sc);
}

/* ---- lets ---- */

static inline zv_pointer fill_let(zv_pointer e, zv_pointer old_let, int64_t id) {
  // A null slot pointer is the empty chain, and the loops over let_slots stop on null. A reused
  // cell depends on all three fields being overwritten here.
  e->object.envr.slots = nullptr;
  e->object.envr.nxt = old_let;
  e->object.envr.id = id;
  return e;
}

zv_pointer make_let(zv_scheme *sc, zv_pointer old_let) {
  zv_pointer e = new_cell(sc, LET_TYPE);
  return fill_let(e, old_let, next_let_id(sc));
}

// Gives the same result as make_let; the noinline attribute keeps the body out of its callers.
__attribute__((noinline)) zv_pointer make_let_slowly(zv_scheme *sc, zv_pointer old_let) {
  zv_pointer e = new_cell(sc, LET_TYPE);
  return fill_let(e, old_let, next_let_id(sc));
}

zv_pointer make_simple_let(zv_scheme *sc) {
  zv_pointer e = new_cell(sc, LET_TYPE);
  return fill_let(e, sc->curlet, next_let_id(sc));
}

// Fills the cell only. The caller still has to link the slot and do the symbol's side, either
// caching the binding or just counting it.
static inline zv_pointer new_slot_unchecked(zv_scheme *sc, zv_pointer symbol, zv_pointer value) {
  zv_pointer slot = new_cell_unchecked(sc, SLOT_TYPE);
  slot->object.slt.sym = symbol;
  slot->object.slt.val = value;
  slot->object.slt.nxt = nullptr;
  return slot;
}

// Caching ties symbol and let together: while symbol_id(symbol) equals let_id(e),
// local_slot(symbol) is this let's slot, and a lookup can take it without walking the chain. If
// the let has id 12, the symbol's id becomes 12 too.
zv_pointer make_let_with_slot(zv_scheme *sc, zv_pointer old_let, zv_pointer symbol, zv_pointer value) {
  zv_pointer e = make_let(sc, old_let);
  zv_pointer slot = new_slot_unchecked(sc, symbol, value);
  cache_local_binding(symbol, let_id(e), slot);
  let_set_slots(e, slot);
  return e;
}

// The second slot goes after the first, so the chain keeps argument order. The update_let
// functions refill by position and depend on that order.
zv_pointer make_let_with_two_slots(zv_scheme *sc, zv_pointer old_let, zv_pointer symbol1, zv_pointer value1,
                                   zv_pointer symbol2, zv_pointer value2) {
  zv_pointer e = make_let_with_slot(sc, old_let, symbol1, value1);
  add_slot_at_end(sc, uint64_t(let_id(e)), let_slots(e), symbol2, value2);
  return e;
}

// The symbols come from func's parameter list, which must hold at least three names. The new let's
// outlet is the let func was made in, not the caller's current let, which is what gives lexical
// scope.
void make_let_with_three_slots(zv_scheme *sc, zv_pointer func, zv_pointer value1, zv_pointer value2,
                               zv_pointer value3) {
  zv_pointer pars = closure_args(func);
  zv_pointer e = make_let_with_two_slots(sc, closure_let(func), car(pars), value1, cadr(pars), value2);
  sc->curlet = e;
  add_slot_at_end(sc, uint64_t(let_id(e)), next_slot(let_slots(e)), caddr(pars), value3);
}

void make_let_with_four_slots(zv_scheme *sc, zv_pointer func, zv_pointer value1, zv_pointer value2,
                              zv_pointer value3, zv_pointer value4) {
  zv_pointer pars = closure_args(func);
  zv_pointer e = make_let_with_two_slots(sc, closure_let(func), car(pars), value1, cadr(pars), value2);
  sc->curlet = e;
  uint64_t id = uint64_t(let_id(e));
  zv_pointer last = add_slot_at_end(sc, id, next_slot(let_slots(e)), caddr(pars), value3);
  // add_slot_at_end returned the third slot as the new tail, so the fourth can be hung on it
  // without walking the chain again.
  add_slot_at_end(sc, id, last, car(cdddr(pars)), value4);
}

// The cell's former contents are overwritten, so nothing else may still be using it. The fresh id
// keeps symbols cached under the cell's old id from matching the new, empty let.
zv_pointer reuse_as_let(zv_scheme *sc, zv_pointer let, zv_pointer next_let) {
  set_full_type(let, LET_TYPE);
  return fill_let(let, next_let, next_let_id(sc));
}

/* Gives the let its next id and stores each value in the next slot of its
 * chain, pointing the slot's symbol at it. */
static inline zv_pointer refill_slot(zv_pointer slot, int64_t id, zv_pointer value) {
  slot_set_value(slot, value);
  // No binding is added here, an existing slot is only refilled, so the symbol's binding count
  // must not go up.
  cache_local_binding_uncounted(slot_symbol(slot), id, slot);
  return next_slot(slot);
}

// Reuses a let for another round of a call or loop. The new id matters because an inner let may
// have taken over the symbol's cache: if this let had id 5 and an inner one bound the same symbol
// under id 9, a fresh id of 10 makes this let the newest holder again. The let must have at least
// one slot.
zv_pointer update_let_with_slot(zv_scheme *sc, zv_pointer let, zv_pointer value) {
  int64_t id = next_let_id(sc);
  let_set_id(let, id);
  refill_slot(let_slots(let), id, value);
  return let;
}

// Values go in by position, so value1 belongs to the head slot. The chain must have at least two
// slots, since refill_slot writes through its argument without a null test.
zv_pointer update_let_with_two_slots(zv_scheme *sc, zv_pointer let, zv_pointer value1, zv_pointer value2) {
  int64_t id = next_let_id(sc);
  let_set_id(let, id);
  zv_pointer y = refill_slot(let_slots(let), id, value1);
  refill_slot(y, id, value2);
  return let;
}

// Needs a chain of at least three slots, in the order of the values.
zv_pointer update_let_with_three_slots(zv_scheme *sc, zv_pointer let, zv_pointer value1, zv_pointer value2,
                                       zv_pointer value3) {
  int64_t id = next_let_id(sc);
  let_set_id(let, id);
  zv_pointer y = refill_slot(let_slots(let), id, value1);
  y = refill_slot(y, id, value2);
  refill_slot(y, id, value3);
  return let;
}

// Needs a chain of at least four slots, in the order of the values.
zv_pointer update_let_with_four_slots(zv_scheme *sc, zv_pointer let, zv_pointer value1, zv_pointer value2,
                                      zv_pointer value3, zv_pointer value4) {
  int64_t id = next_let_id(sc);
  let_set_id(let, id);
  zv_pointer y = refill_slot(let_slots(let), id, value1);
  y = refill_slot(y, id, value2);
  y = refill_slot(y, id, value3);
  refill_slot(y, id, value4);
  return let;
}

// Builds a let outside the heap, with the current let as its outlet. Each element of vars is a
// pair whose car is the symbol; the slots start as #f, and their real values have to be stored
// later. An empty vars gives a let with no slots.
zv_pointer make_permanent_let(zv_scheme *sc, zv_pointer vars) {
  zv_pointer e = alloc_pointer(sc);
  set_full_type(e, PERMANENT_LET_TYPE);
  fill_let(e, sc->curlet, next_let_id(sc));
  int64_t id = let_id(e);
  zv_pointer last = nullptr;
  for (zv_pointer x = vars; is_pair(x); x = cdr(x)) {
    zv_pointer var = caar(x);
    zv_pointer slot = make_permanent_slot(sc, var, sc->F);
    // Cells from alloc_pointer are not heap cells, so the slots here, and the let itself after the
    // loop, are registered one by one.
    add_permanent_let_or_slot(sc, slot);
    cache_local_binding(var, id, slot);
    // Appending behind last keeps the slots in the order of vars, where linking at the front would
    // reverse them.
    if (last)
      slot_set_next(last, slot);
    else
      let_set_slots(e, slot);
    last = slot;
  }
  add_permanent_let_or_slot(sc, e);
  return e;
}

/* ---- slots ---- */

static inline void link_front(zv_pointer let, zv_pointer slot) {
  // The old head must be saved in the new slot before the let's head is replaced, or the rest of
  // the chain is lost. A slot put in front shadows an older one for the same symbol, because
  // searches start at the head.
  slot->object.slt.nxt = let_slots(let);
  let_set_slots(let, slot);
}

// Caches without comparing ids, so it suits a let at least as new as the symbol's latest binding.
// For an older let, add_slot_checked_with_id is the one that tests this.
zv_pointer add_slot_checked(zv_scheme *sc, zv_pointer let, zv_pointer symbol, zv_pointer value) {
  zv_pointer slot = new_cell(sc, SLOT_TYPE);
  slot->object.slt.sym = symbol;
  slot->object.slt.val = value;
  cache_local_binding(symbol, let_id(let), slot);
  link_front(let, slot);
  return slot;
}

static inline zv_pointer add_slot_with_id(zv_scheme *sc, zv_pointer slot, zv_pointer let, zv_pointer symbol, zv_pointer value) {
  slot->object.slt.sym = symbol;
  slot->object.slt.val = value;
  // A symbol flagged T_GLOBAL is read straight from its global value by several lookups here, so a
  // symbol that gains a local binding has to be noted as local.
  mark_symbol_local(sc, symbol);
  // The cache may move only to a let at least as new as the one it names. Adding to a let with id
  // 7 while the symbol's id is 12 leaves the cache on let 12 and only counts the binding; with the
  // two ids swapped, the cache moves to the new slot.
  if (let_id(let) >= symbol_id(symbol))
    cache_local_binding(symbol, let_id(let), slot);
  else
    symbol_increment_ctr(symbol);
  link_front(let, slot);
  return slot;
}

zv_pointer add_slot_checked_with_id(zv_scheme *sc, zv_pointer let, zv_pointer symbol, zv_pointer value) {
  return add_slot_with_id(sc, new_cell(sc, SLOT_TYPE), let, symbol, value);
}

zv_pointer add_slot_unchecked_with_id(zv_scheme *sc, zv_pointer let, zv_pointer symbol, zv_pointer value) {
  return add_slot_with_id(sc, new_cell_unchecked(sc, SLOT_TYPE), let, symbol, value);
}

// The caller passes the id, which must be that of let: a different number would make the symbol's
// cache point at this slot on behalf of another let.
void add_slot_unchecked(zv_scheme *sc, zv_pointer let, zv_pointer symbol, zv_pointer value, uint64_t id) {
  zv_pointer slot = new_cell_unchecked(sc, SLOT_TYPE);
  slot->object.slt.sym = symbol;
  slot->object.slt.val = value;
  cache_local_binding(symbol, int64_t(id), slot);
  link_front(let, slot);
  mark_symbol_local(sc, symbol); /* last: its rare call is a tail call */
}

void add_slot_unchecked_no_local(zv_scheme *sc, zv_pointer let, zv_pointer symbol, zv_pointer value) {
  zv_pointer slot = new_cell_unchecked(sc, SLOT_TYPE);
  slot->object.slt.sym = symbol;
  slot->object.slt.val = value;
  symbol_increment_ctr(symbol); /* a binding even though the cache is left alone */
  link_front(let, slot);
  mark_symbol_local(sc, symbol);
}

// last_slot must be the tail of its chain, since its next pointer is overwritten and slots behind
// it would drop out. The new slot is returned so that the next call can pass it as last_slot.
zv_pointer add_slot_at_end(zv_scheme *sc, uint64_t id, zv_pointer last_slot, zv_pointer symbol, zv_pointer value) {
  zv_pointer slot = new_slot_unchecked(sc, symbol, value);
  cache_local_binding(symbol, int64_t(id), slot);
  slot_set_next(last_slot, slot);
  return slot;
}

// The counted but uncached form of add_slot_at_end: the symbol's id and local slot stay as they
// were, so this slot has to be found through the chain.
zv_pointer add_slot_at_end_no_local(zv_scheme *sc, zv_pointer last_slot, zv_pointer symbol, zv_pointer value) {
  zv_pointer slot = new_slot_unchecked(sc, symbol, value);
  symbol_increment_ctr(symbol);
  slot_set_next(last_slot, slot);
  return slot;
}

// The slot comes back unlinked and uncached; bind_parameter shows the remaining steps.
zv_pointer make_slot(zv_scheme *sc, zv_pointer symbol, zv_pointer value) {
  zv_pointer slot = new_cell(sc, SLOT_TYPE);
  slot->object.slt.sym = symbol;
  slot->object.slt.val = value;
  slot->object.slt.nxt = nullptr;
  symbol_increment_ctr(symbol); /* every binding counts, whoever links the slot */
  return slot;
}

/* The first local binding of symbol is noted last, as a tail call, so that
 * bind_parameter keeps nothing live across a call. */
[[gnu::noinline]] static zv_pointer first_local_binding(zv_scheme *sc, zv_pointer symbol, zv_pointer slot) {
  mark_symbol_local_first(sc, symbol);
  return slot;
}

// Binds parameters one by one in order: pass null as last for the first, then the slot returned by
// the call before. For (a b), a becomes the head of e's chain and b is hung on a. The cache is set
// without comparing ids, so e should be the newest let that binds the symbol.
zv_pointer bind_parameter(zv_scheme *sc, zv_pointer e, zv_pointer last, zv_pointer symbol, zv_pointer value) {
  zv_pointer slot = make_slot(sc, symbol, value); /* counts the binding */
  cache_local_binding_uncounted(symbol, let_id(e), slot);
  if (last)
    slot_set_next(last, slot);
  else
    let_set_slots(e, slot);
  if (!has_flag(symbol, T_LOCAL)) [[unlikely]]
    return first_local_binding(sc, symbol, slot);
  return slot;
}

// The next pointer is not touched, so the caller must link the slot before the chain is walked.
zv_pointer reuse_as_slot(zv_scheme *sc, zv_pointer slot, zv_pointer symbol, zv_pointer value) {
  (void)sc;
  set_full_type(slot, SLOT_TYPE);
  slot->object.slt.sym = symbol;
  slot->object.slt.val = value;
  symbol_increment_ctr(symbol);
  return slot;
}

// Neither counts nor caches the binding, and leaves registering the cell to the caller;
// make_permanent_let and define_slot each do this their own way.
zv_pointer make_permanent_slot(zv_scheme *sc, zv_pointer symbol, zv_pointer value) {
  zv_pointer slot = alloc_pointer(sc); /* zero-filled: the other words are null */
  set_full_type(slot, PERMANENT_SLOT_TYPE);
  slot->object.slt.sym = symbol;
  slot->object.slt.val = value;
  return slot;
}

/* ---- top-level binding ---- */

zv_pointer define_slot(zv_scheme *sc, zv_pointer let, zv_pointer symbol, zv_pointer value) {
  // No search is made for an existing binding: a second definition in the same let adds another
  // slot in front that shadows the first. define_binding searches beforehand for that reason.
  if (is_let(let) && !is_rootlet(sc, let)) return add_slot_checked_with_id(sc, let, symbol, value);

  // Tested before the function is moved or a slot is made, so a refused definition leaves the
  // rootlet as it was.
  if (is_immutable(sc->rootlet)) {
    static const char msg[] = "can't define '~S; rootlet is immutable";
    immutable_object_error(sc, set_elist_2(sc, wrap_string(sc, msg, sizeof(msg) - 1), symbol));
  }
  if (sc->safety == 0 && has_closure_let(value)) remove_function_from_heap(sc, value);

  // The value's own cell is stored as given; what follows decides only whether the global slot is
  // reused or created.
  zv_pointer slot = global_slot(symbol);
  if (is_slot(slot)) { /* a redefinition keeps the slot, its flags and its place */
    symbol_increment_ctr(symbol);
    slot_set_value_with_hook(sc, slot, value);
    return slot;
  }

  slot = make_permanent_slot(sc, symbol, value);
  add_slot_to_rootlet(sc, slot);
  set_global_slot(symbol, slot);
  if (symbol_id(symbol) == 0) { /* never bound locally */
    // Records the initial value, the one that unlet and symbol_is_unchanged refer to. It gets a
    // slot of its own, because a later redefinition writes into the global slot and would
    // otherwise change the record as well. Once sc->unlet exists, only plain C functions are still
    // recorded; a heap value or a gensym is not recorded at all.
    if (!is_gensym(symbol) && builtin_slot(symbol) == sc->undefined && is_unheap(value) &&
        (!sc->unlet || is_plain_c_function(value)))
      set_builtin_slot(symbol, make_permanent_slot(sc, symbol, value));
    // While the symbol has no local binding, its local slot is the global one, so code that goes
    // through local_slot reaches the same value.
    set_local_slot(symbol, slot);
    if (!has_flag(symbol, T_LOCAL)) set_flag(symbol, T_GLOBAL);
  }
  symbol_increment_ctr(symbol);
  // The rootlet's permanent slot now names the gensym, so its cell is moved out of the heap to
  // last as long as the slot does.
  if (is_gensym(symbol) && in_heap(symbol)) remove_gensym_from_heap(sc, symbol);
  return slot;
}

/* The C entries that bind into a let they are given refuse an immutable
 * let, and *zv*, as varlet does; the rootlet has a refusal of its own. */
void refuse_immutable_let(zv_scheme *sc, zv_pointer let, zv_pointer symbol, zv_pointer value) {
  // Returns at once for a non-let, for the rootlet, and for an ordinary mutable let; only an
  // immutable let or *zv* goes on to the error.
  if (!is_let(let) || is_rootlet(sc, let) || !(is_immutable(let) || let == sc->zv_let)) return;
  static const char msg[] = "can't (varlet ~{~S~^ ~}), ~S is immutable";
  // The list holds the arguments alone; the format string supplies the word varlet and the
  // parentheses around them.
  zv_pointer call = list_p_ppp(sc, let, symbol, value);
  immutable_object_error(sc, set_elist_3(sc, wrap_string(sc, msg, sizeof(msg) - 1), call, let));
}

// Goes straight to define_slot, so in a local let it adds a new slot even if the symbol is bound
// there already. zv_define updates the existing slot instead.
extern "C" zv_pointer zv_make_slot(zv_scheme *sc, zv_pointer let, zv_pointer symbol, zv_pointer value) {
  return guard_entry(sc, [=] {
    refuse_immutable_let(sc, let, symbol, value);
    return define_slot(sc, let, symbol, value);
  });
}

/* ---- assignment ---- */

zv_pointer checked_slot_set_value(zv_scheme *sc, zv_pointer slot, zv_pointer value) {
  if (slot_has_setter(slot)) {
    // The setter's result is what gets stored and returned, not the value offered. If a setter
    // answers 10 when given 25, the slot and the caller both see 10.
    value = call_setter(sc, slot, value);
    slot_set_value_noted(sc, slot, value);
    return value;
  }
  if (is_immutable(slot))
    immutable_object_error(sc, set_elist_3(sc, immutable_error_string, sc->let_set_symbol, slot_symbol(slot)));
  slot_set_value_noted(sc, slot, value);
  return value;
}

void slot_set_setter(zv_pointer slot, zv_pointer setter) {
  /* A type predicate given as a setter is stored as its boolean setter,
   * which checks a new value's type ((setter 'var) maps it back). */
  if (is_c_function(setter) && c_function_has_bool_setter(setter)) setter = c_function_bool_setter(setter);
  slot->object.slt.expr = setter;
}

zv_pointer hook_slot(zv_scheme *sc, zv_pointer hook) {
  // Without the is_let test, symbol_to_local_slot would fall back to the global slot of `body`,
  // and a caller could read or overwrite an unrelated variable. The null tests cover calls made
  // before the hook or the symbol exists.
  if (!hook || !sc->body_symbol || !is_any_closure(hook) || !is_let(closure_let(hook))) return nullptr;
  zv_pointer slot = symbol_to_local_slot(sc, sc->body_symbol, closure_let(hook));
  return is_slot(slot) ? slot : nullptr;
}

zv_pointer hook_function_list(zv_scheme *sc, zv_pointer hook) {
  zv_pointer slot = hook_slot(sc, hook);
  return slot ? slot_value(slot) : sc->nil;
}

void set_hook_function_list(zv_scheme *sc, zv_pointer hook, zv_pointer funcs) {
  // Without a usable hook slot the new list is silently dropped, matching hook_function_list,
  // which then reads ().
  if (zv_pointer slot = hook_slot(sc, hook)) slot_set_value(slot, funcs);
}

bool rootlet_redefinition_hook_is_active(zv_scheme *sc) {
  return is_pair(hook_functions(sc, sc->rootlet_redefinition_hook));
}

void slot_set_value_with_hook_1(zv_scheme *sc, zv_pointer slot, zv_pointer value) {
  zv_pointer symbol = slot_symbol(slot);
  // The hook runs only for the symbol's global slot, and only if the new value is a different
  // object. The comparison is by identity, so an equal but separately made list counts as a
  // change. The call comes before the store, so hook functions still find the old value in the
  // variable.
  if (global_slot(symbol) == slot && value != slot_value(slot)) {
    /* the hook's own result goes: the value register keeps what the store's
     * caller left there (a definition's value) */
    zv_pointer kept = sc->value;
    // Both values must survive a collection during the hook call. The two protections are matched
    // by the two removals after it, which keeps the stack balanced.
    gc_protect_via_stack(sc, kept);
    gc_protect_via_stack(sc, value);
    zv_call(sc, sc->rootlet_redefinition_hook, error_list_2(sc, symbol, value));
    gc_unprotect_via_stack(sc);
    gc_unprotect_via_stack(sc);
    sc->value = kept;
  }
  slot_set_value(slot, value);
}

/* ---- let properties ---- */

zv_int let_length(zv_scheme *sc, zv_pointer e) {
  // The rootlet keeps its slots in an array, not a chain, so its length is the entry count; unused
  // room at the end of the array is not included.
  if (is_rootlet(sc, e)) return sc->rootlet_entries;
  if (e == sc->zv_let) return 56;
  if (has_active_methods(sc, e)) {
    zv_pointer func = find_method(sc, e, sc->length_symbol);
    if (func != sc->undefined) {
      zv_pointer n = apply_method(sc, func, sc->length_symbol, set_plist_1(sc, e));
      // A length method that answers something other than an integer is reported as -1.
      return is_integer(n) ? n->object.number.integer_value : -1;
    }
  }
  zv_int count = 0;
  for (zv_pointer y = let_slots(e); y; y = next_slot(y)) count++;
  return count;
}

// Gives the let attached to an object, or () if there is none. A C object or C pointer whose let
// is missing, not a let, or the rootlet also gives ().
zv_pointer find_let(zv_scheme *sc, zv_pointer obj) {
  switch (type(obj)) {
  case T_LET: return obj;
  case T_C_OBJECT: {
    zv_pointer e = obj->object.c_obj.e;
    return (e && is_let(e) && !is_rootlet(sc, e)) ? e : sc->nil;
  }
  case T_C_POINTER: {
    zv_pointer info = obj->object.cptr.info;
    return (info && is_let(info) && !is_rootlet(sc, info)) ? info : sc->nil;
  }
  default: return has_closure_let(obj) ? closure_let(obj) : sc->nil;
  }
}

/* ---- making top-level functions permanent ---- */

static inline bool let_can_leave_heap(zv_scheme *sc, zv_pointer e) {
  // T_HEAP_REMOVED marks lets already dealt with, so a let shared by several functions is
  // processed once. The rootlet and the shadow rootlet end the outward walk.
  return is_let(e) && !is_rootlet(sc, e) && !has_flag(e, T_HEAP_REMOVED) && e != sc->shadow_rootlet;
}

void remove_function_from_heap(zv_scheme *sc, zv_pointer value) {
  remove_from_heap(sc, closure_args(value));
  remove_from_heap(sc, closure_body(value));
  zv_pointer e = closure_let(value);
  if (!let_can_leave_heap(sc, e)) return;
  // A call let adds a level, so it is skipped first. For the chain call let, function let, A, B,
  // the first step reaches the function let, the next reaches A, and then A and B are processed;
  // lets further out are left alone.
  if (is_call_let(e)) e = let_outlet(e);
  e = let_outlet(e); /* the closure's own let stays in the heap */
  if (!let_can_leave_heap(sc, e)) return;
  remove_let_from_heap(sc, e);
  e = let_outlet(e);
  if (let_can_leave_heap(sc, e)) remove_let_from_heap(sc, e);
}

// The let's cell is only flagged; what leaves the heap are the parameter lists and bodies of the
// functions in its slots.
void remove_let_from_heap(zv_scheme *sc, zv_pointer let) {
  for (zv_pointer y = let_slots(let); y; y = next_slot(y)) {
    zv_pointer v = slot_value(y);
    // A parameter list no longer in the heap marks a function as already handled.
    // remove_function_from_heap moves that list first, so functions that refer to each other
    // through their lets do not recurse forever.
    if (has_closure_let(v) && in_heap(closure_args(v))) remove_function_from_heap(sc, v);
  }
  set_flag(let, T_HEAP_REMOVED);
}

/* ---- deferred binding counts ---- */

void count_deferred_bindings_1(zv_pointer e) {
  // Clearing the flags on the let and on its slots makes a second pass count nothing. If two of
  // three slots are flagged, two symbols' counts go up by one each and the third slot is passed
  // over.
  clear_flag(e, T_UNCOUNTED);
  for (zv_pointer y = let_slots(e); y; y = next_slot(y))
    if (has_flag(y, T_UNCOUNTED)) {
      clear_flag(y, T_UNCOUNTED);
      symbol_increment_ctr(slot_symbol(y));
    }
}

/* ---- lookup ---- */

zv_pointer symbol_to_local_slot(zv_scheme *sc, zv_pointer symbol, zv_pointer e) {
  // A non-let such as () stands for the top level here. For a let, only its own chain is searched,
  // never its outlets. A miss gives #<undefined>, so test the result with is_slot.
  if (!is_let(e)) return global_slot(symbol);
  if (symbol_id(symbol) != 0)
    for (zv_pointer y = let_slots(e); y; y = next_slot(y))
      if (slot_symbol(y) == symbol) return y;
  return sc->undefined;
}

void update_symbol_ids(zv_scheme *sc, zv_pointer e) {
  // The id comes from the interpreter's current let number, not from e, so the result fits e only
  // while e carries that number. If a symbol occurs twice, the slot nearer the head wins, because
  // the id already matches at the second one.
  int64_t id = sc->let_number;
  for (zv_pointer y = let_slots(e); y; y = next_slot(y)) {
    zv_pointer sym = slot_symbol(y);
    if (symbol_id(sym) != id) cache_local_binding_uncounted(sym, id, y);
  }
}

// Finds symbol's newest binding reachable from e. On entry *id is the best let id found so far; it
// is raised only when a newer binding turns up, and otherwise the result is #<unused>. With symbol
// id 20 and lets 30, 25, 20, the first two are skipped and the cached slot answers at 20.
zv_pointer find_dynamic_value(zv_scheme *sc, zv_pointer e, zv_pointer symbol, int64_t *id) {
  int64_t sid = symbol_id(symbol);
  while (sid < let_id(e)) e = let_outlet(e);
  if (let_id(e) == sid) {
    *id = sid;
    return slot_value(local_slot(symbol));
  }
  // The cached let is not on this chain, so the older lets are searched slot by slot. The walk
  // stops at the first id not above *id, since from there on nothing can beat what the caller
  // already has.
  for (; is_let(e) && let_id(e) > *id; e = let_outlet(e))
    for (zv_pointer y = let_slots(e); y; y = next_slot(y))
      if (slot_symbol(y) == symbol) {
        *id = let_id(e);
        return slot_value(y);
      }
  return sc->unused;
}

bool symbol_is_unchanged(zv_pointer sym) {
  // A local binding anywhere, past or present, makes the answer false, even if the global value
  // was never changed.
  if (!is_symbol(sym) || !has_flag(sym, T_GLOBAL) || symbol_id(sym) != 0) return false;
  zv_pointer initial = builtin_slot(sym), global = global_slot(sym);
  return is_slot(initial) && is_slot(global) && slot_value(initial) == slot_value(global);
}

/* ---- the C interface to symbols and slots ---- */

zv_pointer zv_slot(zv_scheme *sc, zv_pointer symbol) { return lookup_slot_from(symbol, sc->curlet); }

zv_pointer zv_slot_value(zv_pointer slot) { return slot_value(slot); }

// Stores directly, without the setter and immutability tests of checked_slot_set_value.
zv_pointer zv_slot_set_value(zv_scheme *sc, zv_pointer slot, zv_pointer value) {
  slot_set_value_noted(sc, slot, value);
  return value;
}

void zv_slot_set_real_value(zv_scheme *sc, zv_pointer slot, zv_double x) {
  /* Writing in place is only sound for a real this interpreter owns and may
   * change: a permanent or immutable cell can be a literal in code or shared
   * by every holder of that constant, so such a slot gets a new real. */
  zv_pointer v = slot_value(slot);
  // An in-place write is seen by whatever else holds the same real cell; the other branch leaves
  // that cell alone and gives the slot a new one.
  if (type(v) == T_REAL && in_heap(v) && !is_immutable(v))
    v->object.number.real_value = x;
  else
    slot_set_value_noted(sc, slot, zv_make_real(sc, x));
}

zv_pointer zv_symbol_value(zv_scheme *sc, zv_pointer symbol) {
  zv_pointer slot = lookup_slot_from(symbol, sc->curlet);
  return is_slot(slot) ? slot_value(slot) : sc->undefined;
}

zv_pointer zv_symbol_local_value(zv_scheme *sc, zv_pointer symbol, zv_pointer let) {
  // The let is ignored for a symbol flagged T_GLOBAL, which has no local binding to find.
  // Otherwise the lookup starts at let and goes outward, or starts at the current let if the
  // argument is not a let.
  if (is_rootlet(sc, let) || has_flag(symbol, T_GLOBAL)) return global_value(sc, symbol);
  if (!is_let(let)) return zv_symbol_value(sc, symbol);
  zv_pointer slot = lookup_slot_from(symbol, let);
  return is_slot(slot) ? slot_value(slot) : sc->undefined;
}

zv_pointer zv_symbol_set_value(zv_scheme *sc, zv_pointer symbol, zv_pointer value) {
  zv_pointer slot = lookup_slot_from(symbol, sc->curlet);
  // An unbound symbol is left unbound, and value is returned either way, so the result does not
  // tell whether a store took place.
  if (is_slot(slot)) slot_set_value_noted(sc, slot, value);
  return value;
}

/* ---- symbol->value and symbol->dynamic-value ---- */

zv_pointer g_symbol_to_value(zv_scheme *sc, zv_pointer args) {
  zv_pointer sym = car(args);
  if (!is_symbol(sym)) return method_or_bust(sc, sym, sc->symbol_to_value_symbol, args, T_SYMBOL, 1);
  if (is_pair(cdr(args))) {
    zv_pointer e = cadr(args);
    // The symbol unlet in place of a let asks for the recorded initial value, which a redefinition
    // of the global does not alter.
    if (e == sc->unlet_symbol) {
      zv_pointer b = builtin_slot(sym);
      return is_slot(b) ? slot_value(b) : sc->undefined;
    }
    if (!is_let(e)) return method_or_bust_with_type(sc, e, sc->symbol_to_value_symbol, args, a_let_string, 2);
    if (e == sc->zv_let) return zv_settings_field(sc, e, sym);
    return zv_symbol_local_value(sc, sym, e);
  }
  if (has_flag(sym, T_GLOBAL)) return global_value(sc, sym);
  return zv_symbol_value(sc, sym);
}

zv_pointer g_symbol_to_dynamic_value(zv_scheme *sc, zv_pointer args) {
  zv_pointer sym = car(args);
  if (!is_symbol(sym)) return method_or_bust(sc, sym, sc->symbol_to_dynamic_value_symbol, args, T_SYMBOL, 1);
  if (has_flag(sym, T_GLOBAL)) return global_value(sc, sym);
  // Equal ids mean the current let holds the symbol's newest binding, so the cached slot answers
  // without a search.
  if (let_id(sc->curlet) == symbol_id(sym)) return slot_value(local_slot(sym));

  int64_t best = -1;
  zv_pointer val = find_dynamic_value(sc, sc->curlet, sym, &best);
  // best only rises, and the symbol's own id is the highest it can usefully reach, so a match ends
  // the search early here and in the loop below.
  if (best == symbol_id(sym)) return val;

  /* The let word of every frame, from the top of the stack down. */
  int64_t top = sc->stack_end - sc->stack_start;
  // i stands on a frame's last word and the let word lies two below it. With 12 words in use, i
  // starts at 11 and the first let is read from index 9.
  for (int64_t i = top - 1; i > 0; i -= FRAME_WORDS) {
    zv_pointer e = sc->stack_start[i - 2];
    if (is_let(e) && !is_rootlet(sc, e)) {
      zv_pointer v = find_dynamic_value(sc, e, sym, &best);
      // #<unused> means this frame had nothing newer than best, so the value found earlier must be
      // kept.
      if (v != sc->unused) val = v;
      if (best == symbol_id(sym)) return val;
    }
  }
  // No frame held a local binding, so an ordinary lookup supplies the global value, or
  // #<undefined> if there is none.
  return (val == sc->unused) ? zv_symbol_value(sc, sym) : val;
}

/* ---- definitions ---- */

void define_binding(zv_scheme *sc, zv_pointer let, zv_pointer symbol, zv_pointer value) {
  // The rootlet and () both become the shadow rootlet. If that is () itself, the search below
  // yields the symbol's global slot: an existing one is updated through the redefinition hook, and
  // otherwise define_slot makes a new rootlet entry.
  if (let == sc->nil || is_rootlet(sc, let)) let = sc->shadow_rootlet;
  refuse_immutable_let(sc, let, symbol, value);
  zv_pointer slot = symbol_to_local_slot(sc, symbol, let);
  if (is_slot(slot))
    slot_set_value_with_hook(sc, slot, value);
  else
    slot = define_slot(sc, let, symbol, value);
  /* With a real shadow let, its slot serves as the symbol's global binding. */
  if (let == sc->shadow_rootlet && !is_slot(global_slot(symbol))) set_global_slot(symbol, slot);
}

extern "C" void zv_define(zv_scheme *sc, zv_pointer let, zv_pointer symbol, zv_pointer value) {
  guard_entry(sc, [=] { define_binding(sc, let, symbol, value); });
}

static inline zv_pointer intern(zv_scheme *sc, const char *name) {
  return make_symbol_with_length(sc, name, zv_int(safe_strlen(name)));
}

// Binds at top level, since () is passed as the let, and returns the symbol rather than the value.
static zv_pointer define_variable(zv_scheme *sc, const char *name, zv_pointer value) {
  zv_pointer sym = intern(sc, name);
  define_binding(sc, sc->nil, sym, value);
  return sym;
}

extern "C" zv_pointer zv_define_variable(zv_scheme *sc, const char *name, zv_pointer value) {
  return guard_entry(sc, [=] { return define_variable(sc, name, value); });
}

/* Attaches a copy of help, freed with the interpreter. A keyword keeps its
 * plain symbol in the word that holds documentation, so it gets none. */
static void set_documentation(zv_scheme *sc, zv_pointer sym, const char *help) {
  if (is_keyword(sym)) return;
  char *doc = copy_string(help);
  if (!doc) out_of_memory_error(sc, "a documentation string");
  // The saved-pointer list owns the copy. Documenting a symbol again replaces the pointer but does
  // not free the earlier copy, which stays on that list.
  add_saved_pointer(sc, doc);
  set_flag(symbol_name_cell(sym), T_DOCUMENTED);
  symbol_info(sym)->nx.documentation = doc;
}

extern "C" zv_pointer zv_define_variable_with_documentation(zv_scheme *sc, const char *name, zv_pointer value,
                                                            const char *help) {
  return guard_entry(sc, [=] {
    zv_pointer sym = define_variable(sc, name, value);
    set_documentation(sc, sym, help);
    return sym;
  });
}

// The binding is made before anything is marked, because the slots to mark may not exist until
// then.
static zv_pointer define_constant(zv_scheme *sc, zv_pointer envir, const char *name, zv_pointer value) {
  zv_pointer sym = intern(sc, name);
  define_binding(sc, envir, sym, value);
  set_flag(sym, T_IMMUTABLE | T_POSSIBLY_CONSTANT);
  set_immutable(global_slot(sym));
  // For a top-level symbol never bound locally this is the same slot as the global one; for a
  // constant defined in a local let it is normally the slot just cached there.
  set_immutable(local_slot(sym));
  return sym;
}

extern "C" zv_pointer zv_define_constant_with_environment(zv_scheme *sc, zv_pointer envir, const char *name,
                                                          zv_pointer value) {
  return guard_entry(sc, [=] { return define_constant(sc, envir, name, value); });
}

extern "C" zv_pointer zv_define_constant(zv_scheme *sc, const char *name, zv_pointer value) {
  return zv_define_constant_with_environment(sc, sc->nil, name, value);
}

// Returns the value, unlike zv_define_constant, which returns the symbol.
extern "C" zv_pointer zv_define_constant_with_documentation(zv_scheme *sc, const char *name, zv_pointer value,
                                                            const char *help) {
  return guard_entry(sc, [=] {
    set_documentation(sc, define_constant(sc, sc->nil, name, value), help);
    return value;
  });
}

bool zv_is_defined(zv_scheme *sc, const char *name) {
  // A name with no symbol in the table gives null here and so counts as undefined; the search then
  // runs outward from the current let.
  zv_pointer sym = zv_symbol_table_find_name(sc, name);
  return sym && is_slot(lookup_slot_from(sym, sc->curlet));
}

/* ---- defined? ---- */

zv_pointer g_is_defined(zv_scheme *sc, zv_pointer args) {
  zv_pointer sym = car(args);
  if (!is_symbol(sym)) return method_or_bust(sc, sym, sc->is_defined_symbol, args, T_SYMBOL, 1);
  if (!is_pair(cdr(args))) {
    if (has_flag(sym, T_GLOBAL)) return sc->T;
    return is_slot(lookup_slot_from(sym, sc->curlet)) ? sc->T : sc->F;
  }
  zv_pointer e = cadr(args);
  if (!is_let(e)) {
    return wrong_type_error_nr(sc, sc->is_defined_symbol, 2, e, a_let_string);
  }
  // *zv* answers by whether the symbol names one of its fields, not by its slots.
  if (e == sc->zv_let) return (symbol_zv_field(sym) != 0) ? sc->T : sc->F;
  bool ignore_globals = false;
  if (is_pair(cddr(args))) {
    zv_pointer b = caddr(args);
    if (type(b) != T_BOOLEAN) return method_or_bust_with_type(sc, b, sc->is_defined_symbol, args, a_boolean_string, 3);
    ignore_globals = (b == sc->T);
  }
  // The rootlet must be settled before symbol_to_local_slot, which walks a slot chain while the
  // rootlet holds an array. Asking about the rootlet with globals ignored gives #f for any symbol.
  if (is_rootlet(sc, e)) return (!ignore_globals && is_slot(global_slot(sym))) ? sc->T : sc->F;
  // Only e itself and then the global binding are consulted, not the lets between. A variable
  // bound solely in e's outlet gives #f.
  if (is_slot(symbol_to_local_slot(sc, sym, e))) return sc->T;
  return (!ignore_globals && is_slot(global_slot(sym))) ? sc->T : sc->F;
}

zv_pointer g_is_defined_in_rootlet(zv_scheme *sc, zv_pointer args) {
  zv_pointer var = car(args);
  // The argument arrives unevaluated: var is a variable whose value is the symbol being asked
  // about, so it is looked up here first.
  zv_pointer sym = lookup(sc, var);
  if (!sym) sym = unbound_variable(sc, var); /* the hook and autoload may supply it */
  if (!is_symbol(sym)) return method_or_bust(sc, sym, sc->is_defined_symbol, args, T_SYMBOL, 1);
  return is_slot(global_slot(sym)) ? sc->T : sc->F;
}

bool is_defined_b_7p(zv_scheme *sc, zv_pointer p) {
  if (is_symbol(p)) return is_slot(lookup_slot_from(p, sc->curlet));
  // A method may return any object; all but #f count as true.
  return method_or_bust(sc, p, sc->is_defined_symbol, set_plist_1(sc, p), T_SYMBOL, 1) != sc->F;
}

bool is_defined_b_7pp(zv_scheme *sc, zv_pointer p, zv_pointer e) {
  // The list has just two elements, so g_is_defined sees no third argument and global bindings
  // count.
  return g_is_defined(sc, set_plist_2(sc, p, e)) != sc->F;
}

