/* Iterators: the iterator cell over any sequence, its per-kind step
 * functions (chosen once when the iterator is made and called through its
 * `next` word), the iterator built-ins and their typed variants, and
 * funclet_entry, the lookup of a name in a procedure's own let. */
#include <string.h>

#include "core/c_object_record.h"
#include "core/cell.h"
#include "core/constants.h"
#include "core/error.h"
#include "core/gc.h"
#include "core/heap.h"
#include "core/lets.h"
#include "core/scratch.h"
#include "core/symbols.h"
#include "data/chars.h"
#include "data/hash_tables.h"
#include "data/lists.h"
#include "data/numbers.h"
#include "data/sequences.h"
#include "data/strings.h"
#include "data/vectors.h"
#include "eval/settings_let.h"



/* ---- ending ---- */

zv_pointer iterator_finished(zv_scheme *, zv_pointer) { return eof_object; }

// Replacing next means that later calls return #<eof> without looking at the sequence again. The
// cleared flag is what the at-end tests read, so they turn true after the step that finds the end,
// not after the one that returns the last element.
zv_pointer iterator_quit(zv_pointer it) {
  it->object.iter.next = iterator_finished;
  clear_flag(it, T_ITER_OK);
  return eof_object;
}

/* ---- step functions ---- */

/* Lists: the two alternate; the second also moves the slow pointer, so the
 * walk ends where the fast pointer meets it (a circular list ends). */
static zv_pointer pair_iterate_1(zv_scheme *sc, zv_pointer it);
// In a circular list of two, the second step finds cur back at slow and sets it to (), giving two
// elements. In one of three (a b c), slow has moved to b by then, so the walk gives a b c a before
// it stops: some elements may come twice.
static zv_pointer pair_iterate(zv_scheme *sc, zv_pointer it) {
  zv_pointer cur = it->object.iter.cur;
  // A dotted list also ends here, and its non-pair tail is not returned.
  if (!is_pair(cur)) return iterator_quit(it);
  zv_pointer result = car(cur);
  cur = cdr(cur);
  if (cur == it->object.iter.lw.slow) cur = sc->nil;
  it->object.iter.cur = cur;
  it->object.iter.next = pair_iterate_1;
  return result;
}

// Moving slow here alone gives it half the speed of cur, which is what lets cur catch up with it
// inside a cycle.
static zv_pointer pair_iterate_1(zv_scheme *sc, zv_pointer it) {
  zv_pointer cur = it->object.iter.cur;
  if (!is_pair(cur)) return iterator_quit(it);
  zv_pointer result = car(cur);
  cur = cdr(cur);
  if (cur == it->object.iter.lw.slow)
    cur = sc->nil;
  else
    it->object.iter.lw.slow = cdr(it->object.iter.lw.slow);
  it->object.iter.cur = cur;
  it->object.iter.next = pair_iterate;
  return result;
}

/* Indexed kinds: the length is the one captured when the iterator was made. */
#define ZV_INDEXED_ITERATE(name, element)                                      \
  static zv_pointer name(zv_scheme *sc, zv_pointer it) {                       \
    (void)sc;                                                                  \
    zv_int loc = it->object.iter.lc.loc;                                       \
    if (loc >= it->object.iter.lw.len) return iterator_quit(it);               \
    it->object.iter.lc.loc = loc + 1;                                          \
    zv_pointer seq = it->object.iter.obj;                                      \
    return element;                                                            \
  }
// Characters and bytes come from the preallocated chars and small_ints tables, while int and float
// elements get a new cell. The uint8_t cast keeps characters above 127 from becoming negative
// indexes.
ZV_INDEXED_ITERATE(string_iterate, chars[uint8_t(string_value(seq)[loc])])
ZV_INDEXED_ITERATE(byte_vector_iterate, small_ints[byte_vector_bytes(seq)[loc]])
ZV_INDEXED_ITERATE(vector_iterate, vector_elements(seq)[loc])
ZV_INDEXED_ITERATE(int_vector_iterate, make_integer(sc, int_vector_ints(seq)[loc]))
ZV_INDEXED_ITERATE(float_vector_iterate, make_real(sc, float_vector_floats(seq)[loc]))
#undef ZV_INDEXED_ITERATE

/* (key . value) in the carrier p when there is one, else in a new pair. */
static zv_pointer hash_entry_to_cons(zv_scheme *sc, hash_entry_t *entry, zv_pointer p) {
  // With a carrier the same pair is refilled at each step, which saves allocation, but a caller
  // that keeps an earlier result will see its contents change.
  if (p) {
    set_car(p, hash_entry_key(entry));
    set_cdr(p, hash_entry_value(entry));
    return p;
  }
  return cons(sc, hash_entry_key(entry), hash_entry_value(entry));
}

/* A weak table stops counting an iterator that has finished or died. */
static void release_weak_table(zv_pointer it) {
  zv_pointer table = it->object.iter.obj;
  // Clearing the flag keeps this iterator from being counted down twice, and the test below keeps
  // the count from going under zero.
  clear_flag(it, T_WEAK_HASH_ITERATOR);
  block_t *b = hash_table_block(table);
  if (b && b->ln.tag > 0) b->ln.tag--;
}

/* Bucket by bucket in ascending index, each chain in its stored order. */
static zv_pointer hash_table_iterate(zv_scheme *sc, zv_pointer it) {
  zv_pointer table = it->object.iter.obj;
  // hcur is the rest of the current chain, saved before the previous entry was handed out. While
  // it is non-null the bucket index does not move.
  hash_entry_t *entry = it->object.iter.lw.hcur;
  if (entry) {
    it->object.iter.lw.hcur = hash_entry_next(entry);
    return hash_entry_to_cons(sc, entry, it->object.iter.cur);
  }
  zv_int buckets = hash_table_mask(table) + 1;
  hash_entry_t **elements = hash_table_elements(table);
  // loc starts at -1, so the first search begins at bucket 0. With four buckets and entries in 1
  // and 3, the steps stop at loc 1, then 3, and the next one runs off the end.
  for (zv_int loc = it->object.iter.lc.loc + 1; loc < buckets; loc++) {
    entry = elements[loc];
    if (entry) {
      it->object.iter.lc.loc = loc;
      it->object.iter.lw.hcur = hash_entry_next(entry);
      return hash_entry_to_cons(sc, entry, it->object.iter.cur);
    }
  }
  // A weak table is released before iterator_quit, while the iterator still carries the flag that
  // says it was counted.
  it->object.iter.lc.loc = buckets;
  if (has_flag(it, T_WEAK_HASH_ITERATOR)) release_weak_table(it);
  return iterator_quit(it);
}

/* (symbol . value) of the next slot, in the carrier when there is one. */
static zv_pointer let_iterate(zv_scheme *sc, zv_pointer it) {
  zv_pointer slot = it->object.iter.lc.lcur;
  if (!slot) return iterator_quit(it);
  // The position moves on before the pair is filled or consed, so the next step starts at the
  // following slot. A null slot marks the end.
  it->object.iter.lc.lcur = next_slot(slot);
  zv_pointer p = it->object.iter.cur;
  if (p) {
    set_car(p, slot_symbol(slot));
    set_cdr(p, slot_value(slot));
    return p;
  }
  return cons(sc, slot_symbol(slot), slot_value(slot));
}

/* The rootlet's entries in order; the entry after the last used one is (). */
static zv_pointer rootlet_iterate(zv_scheme *sc, zv_pointer it) {
  // cur holds the slot to return now and loc is its index. With two entries, the first step loads
  // entry 1 into cur, the second sets cur to (), and the third quits. The entry count is read
  // afresh at each step.
  zv_pointer slot = it->object.iter.cur;
  if (!is_slot(slot)) return iterator_quit(it);
  zv_int loc = it->object.iter.lc.loc;
  if (loc < sc->rootlet_entries) {
    it->object.iter.lc.loc = ++loc;
    it->object.iter.cur = (loc < sc->rootlet_entries) ? rootlet_elements(sc)[loc] : sc->nil;
  } else
    it->object.iter.cur = sc->nil;
  // A new pair is made each time: cur is taken up by the position here, so there is no room for a
  // carrier.
  return cons(sc, slot_symbol(slot), slot_value(slot));
}

/* The C type's ref at loc; #<eof> from it ends the walk. On an error loc
 * has not advanced. */
static zv_pointer c_object_iterate(zv_scheme *sc, zv_pointer it) {
  zv_int loc = it->object.iter.lc.loc;
  if (loc >= it->object.iter.lw.len) return iterator_quit(it);
  // The ref call may run code that changes sc->x and sc->z, so both are parked in the z2 cells and
  // put back afterwards.
  set_car(sc->z2_1, sc->x);
  set_car(sc->z2_2, sc->z);
  zv_pointer args = it->object.iter.cur;
  // The two-element list built by make_iterator is reused for each call, with both the object and
  // the index written again. A length of -1, given to objects without an integer length, ends the
  // walk before this point.
  set_car(args, it->object.iter.obj);
  set_car(cdr(args), make_integer(sc, loc));
  zv_pointer result = c_object_ref(sc, args);
  sc->x = car(sc->z2_1);
  sc->z = car(sc->z2_2);
  it->object.iter.lc.loc = loc + 1;
  if (result == eof_object) return iterator_quit(it);
  return result;
}

/* The procedure called with no arguments; #<eof> from it ends the walk. */
static zv_pointer closure_iterate(zv_scheme *sc, zv_pointer it) {
  // The procedure keeps its own position; this step looks neither at loc nor at the stored length.
  zv_pointer result = zv_call(sc, it->object.iter.obj, sc->nil);
  if (result == eof_object) return iterator_quit(it);
  return result;
}

/* ---- making iterators ---- */

zv_pointer funclet_entry(zv_scheme *sc, zv_pointer x, zv_pointer sym) {
  // Looks in the procedure's defining let and then in the one just outside it, and no further. A
  // null result means the name was not found, which differs from a name bound to #f.
  if (!has_closure_let(x)) return nullptr;
  zv_pointer e = defining_let(closure_let(x));
  if (!is_let(e)) return nullptr;
  zv_pointer slot = slot_in_let(sc, e, sym);
  if (is_slot(slot)) return slot_value(slot);
  e = let_outlet(e);
  if (!is_let(e)) return nullptr;
  slot = slot_in_let(sc, e, sym);
  return is_slot(slot) ? slot_value(slot) : nullptr;
}

// This is a range test on type codes, so it depends on the closure, macro and bacro types lying
// together between these two in the enumeration.
static inline bool is_iterable_closure(zv_pointer p) { return type(p) >= T_CLOSURE && type(p) <= T_BACRO_STAR; }

/* The iterator made by e's make-iterator method, or null when e has none. */
static zv_pointer find_make_iterator_method(zv_scheme *sc, zv_pointer e) {
  // The value undefined means there is no such method. A method that returns anything but an
  // iterator raises an error, so callers may use a non-null result as an iterator.
  zv_pointer func = zv_method(sc, e, sc->make_iterator_symbol);
  if (func == sc->undefined) return nullptr;
  zv_pointer it = apply_method(sc, func, sc->make_iterator_symbol, set_plist_1(sc, e));
  if (!is_iterator(it))
    zv_error(sc, sc->wrong_type_arg_symbol,
             set_elist_2(sc, text(sc, "make-iterator method must return an iterator: ~S"), it));
  return it;
}

/* e's method iterator if it has one (the new cell it then replaces is
 * freed); the new cell is held in temp6 while the method runs. */
static zv_pointer method_iterator(zv_scheme *sc, zv_pointer it, zv_pointer e) {
  // Nothing else refers to the new cell yet, and the method may allocate, so temp6 keeps the
  // collector from reclaiming it.
  sc->temp6 = it;
  zv_pointer m = find_make_iterator_method(sc, e);
  sc->temp6 = sc->nil;
  if (m) free_cell(sc, it);
  return m;
}

zv_pointer make_iterator(zv_scheme *sc, zv_pointer e) {
  // The cell starts out as not finished. The branches below must set next and the position fields
  // that its step function reads; those that fail or use another iterator free the cell.
  zv_pointer it = new_cell(sc, T_ITERATOR | T_ITER_OK | T_SAFE_PROCEDURE);
  it->object.iter.obj = e;
  // Pairs are handled before the switch. Fast and slow pointers both start at the first pair.
  if (is_pair(e)) {
    it->object.iter.cur = e;
    it->object.iter.lw.slow = e;
    it->object.iter.next = pair_iterate;
    return it;
  }
  // For hash tables and lets, a null cur means no carrier, which makes their step functions cons a
  // new pair. Other kinds put their own state in this field below.
  it->object.iter.cur = nullptr;
  it->object.iter.lc.loc = 0;
  switch (type(e)) {
  case T_LET:
    if (is_rootlet(sc, e)) {
      it->object.iter.cur = rootlet_elements(sc)[0];
      it->object.iter.next = rootlet_iterate;
      return it;
    }
    if (e == sc->zv_let) {
      zv_let_make_iterator(sc, it);
      return it;
    }
    // A let with a make-iterator method is walked by the iterator that method returns; otherwise
    // its slots are walked from the first.
    if (zv_pointer m = method_iterator(sc, it, e)) return m;
    it->object.iter.lc.lcur = let_slots(e);
    it->object.iter.next = let_iterate;
    return it;
  case T_HASH_TABLE:
    it->object.iter.lw.hcur = nullptr;
    it->object.iter.lc.loc = -1;
    it->object.iter.next = hash_table_iterate;
    if (has_flag(e, T_WEAK_HASH)) {
      set_flag(it, T_WEAK_HASH_ITERATOR);
      // This count is lowered again by release_weak_table. Registering the iterator in
      // weak_hash_iterators lets the collector find it as well.
      hash_table_block(e)->ln.tag++;
      add_to_gc_list(sc->weak_hash_iterators, it);
    }
    return it;
  case T_STRING:
    it->object.iter.lw.len = string_length(e);
    it->object.iter.next = string_iterate;
    return it;
  case T_BYTE_VECTOR:
  case T_VECTOR:
  case T_INT_VECTOR:
  case T_FLOAT_VECTOR:
    it->object.iter.lw.len = vector_length(e);
    it->object.iter.next = (type(e) == T_BYTE_VECTOR) ? byte_vector_iterate
                           : (type(e) == T_INT_VECTOR) ? int_vector_iterate
                           : (type(e) == T_FLOAT_VECTOR) ? float_vector_iterate
                                                         : vector_iterate;
    return it;
  case T_C_OBJECT: {
    // Asking for the length may allocate or run the type's own code, so the cell is held in temp6
    // here too. method_iterator then clears temp6, which is why it is set again before the conses.
    sc->temp6 = it;
    zv_pointer n = c_object_length(sc, e);
    sc->temp6 = sc->nil;
    it->object.iter.lw.len = is_integer(n) ? integer(n) : -1;
    if (zv_pointer m = method_iterator(sc, it, e)) return m;
    sc->temp6 = it;
    // The argument list (object index) is built from its tail. The tail is stored in cur and the
    // mark flag set before the second cons, so it can be reached if that allocation collects.
    it->object.iter.cur = cons(sc, int_zero, sc->nil);
    set_flag(it, T_MARK_SEQUENCE);
    it->object.iter.cur = cons(sc, e, it->object.iter.cur);
    sc->temp6 = sc->nil;
    it->object.iter.next = c_object_iterate;
    return it;
  }
  case T_NIL:
    it->object.iter.lw.len = 0;
    // An iterator over () is at its end from the start, unlike one over an empty string, whose end
    // is noticed at the first step.
    it->object.iter.next = iterator_finished;
    clear_flag(it, T_ITER_OK);
    return it;
  default:
    break;
  }
  if (is_iterable_closure(e)) {
    // The procedure will be called with no arguments, so it must accept none.
    if (!zv_is_aritable(sc, e, 0)) wrong_type_error_nr(sc, sc->make_iterator_symbol, 1, e, a_thunk_string);
    zv_pointer p = funclet_entry(sc, e, sc->local_iterator_symbol);
    // An ordinary procedure is refused: it must have the local iterator variable, bound to
    // something other than #f. The unused cell is freed before the error is raised.
    if (!p || p == sc->F) {
      free_cell(sc, it);
      wrong_type_error_nr(sc, sc->make_iterator_symbol, 0, e,
                          text(sc, "a function or macro with a '+iterator+ local that is not #f"));
    }
    sc->temp6 = it;
    it->object.iter.cur = cons(sc, int_zero, sc->nil);
    sc->temp6 = sc->nil;
    set_flag(it, T_MARK_SEQUENCE);
    it->object.iter.next = closure_iterate;
    // INT64_MAX stands for an unknown length when the procedure has no methods; the end comes from
    // its returning #<eof>.
    it->object.iter.lw.len = has_active_methods(sc, e) ? closure_length(sc, e) : INT64_MAX;
    return it;
  }
  free_cell(sc, it);
  return wrong_type_error_nr(sc, sc->make_iterator_symbol, 0, e, a_sequence_string);
}

/* A make-iterator method may raise. */
extern "C" zv_pointer zv_make_iterator(zv_scheme *sc, zv_pointer e) {
  return guard_entry(sc, [=] { return make_iterator(sc, e); });
}

// The argument must already be an iterator; iterate_p_p and g_iterate make that check.
zv_pointer iterator_next(zv_scheme *sc, zv_pointer it) { return it->object.iter.next(sc, it); }

/* A procedure's or a C type's step may raise. */
extern "C" zv_pointer zv_iterate(zv_scheme *sc, zv_pointer iter) {
  return guard_entry(sc, [=] { return iterator_next(sc, iter); });
}

extern "C" bool zv_is_iterator(zv_pointer obj) { return is_iterator(obj); }

static bool iterator_is_at_end(zv_scheme *sc, zv_pointer obj) {
  if (!is_iterator(obj)) {
    // The typed variant raises directly for a non-iterator, whereas g_iterator_is_at_end lets an
    // object's method answer first.
    wrong_type_error_nr(sc, sc->iterator_is_at_end_symbol, 0, obj, sc->prepackaged_type_names[T_ITERATOR]);
    return false;
  }
  return !has_flag(obj, T_ITER_OK);
}

extern "C" bool zv_iterator_is_at_end(zv_scheme *sc, zv_pointer obj) {
  return guard_entry(sc, false, [=] { return iterator_is_at_end(sc, obj); });
}

/* ---- built-ins ---- */

zv_pointer g_make_iterator(zv_scheme *sc, zv_pointer args) {
  // The iterator is made first and the optional carrier, which must be a mutable pair, is checked
  // after it.
  zv_pointer it = make_iterator(sc, car(args));
  if (!is_pair(cdr(args))) return it;
  zv_pointer carrier = cadr(args);
  if (!is_pair(carrier))
    wrong_type_error_nr(sc, sc->make_iterator_symbol, 0, carrier, sc->prepackaged_type_names[T_PAIR]);
  if (is_immutable(carrier))
    immutable_object_error(sc, set_elist_3(sc, immutable_error_string, sc->make_iterator_symbol, carrier));
  // The sequence is taken from the iterator and not from args, since a make-iterator method may
  // have returned an iterator over something else.
  zv_pointer seq = it->object.iter.obj;
  // The carrier is used for hash tables and for lets other than the rootlet. Elsewhere it is
  // ignored, because lists, the rootlet, C objects and procedures need cur for themselves, and the
  // flag makes the collector mark the pair.
  if (is_hash_table(seq) || (is_let(seq) && !is_rootlet(sc, seq))) {
    it->object.iter.cur = carrier;
    set_flag(it, T_MARK_SEQUENCE);
  }
  return it;
}

zv_pointer iterate_p_p(zv_scheme *sc, zv_pointer iter) {
  if (!is_iterator(iter)) return method_or_bust_p(sc, iter, sc->iterate_symbol, T_ITERATOR);
  // Stepping is one indirect call: next was chosen when the iterator was made, and step functions
  // may replace it, as the two list steps do.
  return iter->object.iter.next(sc, iter);
}

zv_pointer g_iterate(zv_scheme *sc, zv_pointer args) {
  zv_pointer iter = car(args);
  if (!is_iterator(iter)) return method_or_bust_one_arg(sc, iter, sc->iterate_symbol, args, T_ITERATOR);
  return iter->object.iter.next(sc, iter);
}

zv_pointer g_iterator_sequence(zv_scheme *sc, zv_pointer args) {
  zv_pointer iter = car(args);
  if (!is_iterator(iter)) return method_or_bust_one_arg(sc, iter, sc->iterator_sequence_symbol, args, T_ITERATOR);
  // Gives back the sequence itself, also after the iterator has finished, since iterator_quit
  // leaves obj in place.
  return iter->object.iter.obj;
}

zv_pointer g_iterator_is_at_end(zv_scheme *sc, zv_pointer args) {
  zv_pointer iter = car(args);
  if (!is_iterator(iter)) return method_or_bust_one_arg(sc, iter, sc->iterator_is_at_end_symbol, args, T_ITERATOR);
  return has_flag(iter, T_ITER_OK) ? sc->F : sc->T;
}

bool iterator_is_at_end_b_7p(zv_scheme *sc, zv_pointer obj) { return iterator_is_at_end(sc, obj); }

// An object that is not an iterator may still claim to be one through its own iterator? method.
zv_pointer g_is_iterator(zv_scheme *sc, zv_pointer args) {
  zv_pointer x = car(args);
  if (is_iterator(x)) return sc->T;
  if (has_active_methods(sc, x)) return apply_boolean_method(sc, x, sc->is_iterator_symbol);
  return sc->F;
}

// Goes through the built-in so that methods are consulted; any result other than #f counts as
// true.
bool is_iterator_b_7p(zv_scheme *sc, zv_pointer obj) { return g_is_iterator(sc, set_plist_1(sc, obj)) != sc->F; }
