/* fill!: one value stored into every element of a sequence, or of a range
 * of a list, string or vector. Strings go to the string filler; lists,
 * hash tables and lets are filled here; vectors and C objects through their
 * own areas. pair_fill also clears the error path's history rings, which is
 * why those two immutable lists pass its immutability test. */
#include <string.h>

#include "core/blocks.h"
#include "core/c_object_record.h"
#include "core/cell.h"
#include "core/error.h"
#include "core/lets.h"
#include "core/scratch.h"
#include "core/symbols.h"
#include "data/hash_tables.h"
#include "data/lists.h"
#include "data/sequences.h"
#include "data/string_ops.h"
#include "data/strings.h"
#include "data/vectors.h"


/* ---- lists ---- */

zv_pointer pair_fill(zv_scheme *sc, zv_pointer args) {
  zv_pointer p = car(args), val = cadr(args);
  if (is_immutable(p) && p != sc->eval_history1 && p != sc->eval_history2)
    immutable_object_error(sc, set_elist_3(sc, immutable_error_string, sc->fill_symbol, p));
  zv_pointer features = global_slot(sc->features_symbol), libraries = global_slot(sc->libraries_symbol);
  if (is_slot(features) && p == slot_value(features))
    zv_error(sc, sc->out_of_range_symbol, set_elist_1(sc, text(sc, "can't fill! *features*")));
  if (is_slot(libraries) && p == slot_value(libraries))
    zv_error(sc, sc->out_of_range_symbol, set_elist_1(sc, text(sc, "can't fill! *libraries*")));

  zv_int len = zv_list_length(sc, p);
  zv_int end = (len == 0) ? 123123123 : (len < 0 ? -len : len), start = 0;
  if (is_pair(cddr(args))) {
    zv_pointer r = start_and_end(sc, sc->fill_symbol, args, 3, cddr(args), &start, &end);
    if (r != sc->unused) return r;
    if (start == end) return val;
  }
  if (len > 0) {
    zv_pointer x = p;
    zv_int i = 0;
    for (; i < start; i++) x = cdr(x);
    zv_int stop = (end < len) ? end : len;
    for (; i < stop; i++, x = cdr(x)) set_car(x, val);
    return val;
  }
  /* dotted or circular: the slow pointer ends a cycle where the walker meets it */
  zv_pointer x = p, slow = p;
  for (zv_int i = 0;; i++) {
    if (i >= start) set_car(x, val);
    if (!is_pair(cdr(x))) {
      if (!is_null(cdr(x))) set_cdr(x, val);
      return val;
    }
    x = cdr(x);
    if (i & 1) slow = cdr(slow);
    if (x == slow) return val;
    if (i + 1 >= end) return val;
  }
}

/* ---- hash tables and lets ---- */

static zv_pointer hash_table_fill(zv_scheme *sc, zv_pointer args) {
  zv_pointer table = car(args), val = cadr(args);
  if (is_immutable(table))
    immutable_object_error(sc, set_elist_3(sc, immutable_error_string, sc->fill_symbol, table));
  if (hash_table_entries(table) == 0) return val;
  hash_entry_t **elements = hash_table_elements(table);
  zv_int buckets = hash_table_mask(table) + 1;
  if (val == sc->F) {
    /* each chain goes back to the free list of entry headers in one piece */
    for (zv_int i = 0; i < buckets; i++) {
      hash_entry_t *first = elements[i];
      if (!first) continue;
      hash_entry_t *last = first;
      while (last->nx.next) last = last->nx.next;
      last->nx.next = sc->block_lists[0];
      sc->block_lists[0] = first;
    }
    if (buckets >= 8)
      memclr64(elements, size_t(buckets) * sizeof(hash_entry_t *));
    else
      memclr(elements, size_t(buckets) * sizeof(hash_entry_t *));
    if (hash_table_mapper(table) == default_hash_map) {
      table->object.hasher.hash_func = hash_empty;
      clear_flag(table, T_HASH_CHOSEN);
    }
    hash_table_set_entries(table, 0);
    return sc->F;
  }
  if (!hash_table_value_accepts(sc, table, val))
    zv_wrong_type_arg_error(sc, "fill!", 2, val,
                            make_type_name(sc, hash_table_typer_name(sc, hash_table_value_typer(table)), INDEFINITE_ARTICLE));
  for (zv_int i = 0; i < buckets; i++)
    for (hash_entry_t *e = elements[i]; e; e = hash_entry_next(e)) hash_entry_set_value(e, val);
  return val;
}

static zv_pointer let_fill(zv_scheme *sc, zv_pointer args) {
  zv_pointer e = car(args), val = cadr(args);
  const char *refused = is_rootlet(sc, e)  ? "can't fill! rootlet"
                        : e == sc->zv_let  ? "can't fill! *zv*"
                        : e == sc->owlet   ? "can't fill! owlet"
                        : is_funclet(e)    ? "can't fill! a funclet"
                                           : nullptr;
  if (refused) return out_of_range_error_nr(sc, sc->fill_symbol, 1, e, text(sc, refused));
  for (zv_pointer slot = let_slots(e); slot; slot = next_slot(slot)) checked_slot_set_value(sc, slot, val);
  return val;
}

/* ---- fill! ---- */

/* p's fill method applied to args, or null when it has none. */
static zv_pointer fill_method(zv_scheme *sc, zv_pointer p, zv_pointer args) {
  zv_pointer m = zv_method(sc, p, sc->fill_symbol);
  return (m == sc->undefined) ? nullptr : apply_method(sc, m, sc->fill_symbol, args);
}

static zv_pointer fill_any(zv_scheme *sc, zv_pointer args) {
  zv_pointer p = car(args);
  switch (type(p)) {
  case T_STRING:
    return g_string_fill_1(sc, sc->fill_symbol, args);
  case T_VECTOR:
  case T_INT_VECTOR:
  case T_FLOAT_VECTOR:
  case T_BYTE_VECTOR:
    return g_vector_fill_1(sc, sc->fill_symbol, args);
  case T_PAIR:
    return pair_fill(sc, args);
  case T_NIL:
    if (!is_null(cddr(args)))
      return zv_error(sc, sc->syntax_error_symbol,
                      set_elist_2(sc, text(sc, "fill! () ... includes indices: ~S?"), cddr(args)));
    return cadr(args);
  case T_C_OBJECT: {
    if (zv_pointer r = fill_method(sc, p, args)) return r;
    zv_function f = c_type_method(sc, p, &c_object_t::fill);
    if (!f) return zv_error(sc, sc->syntax_error_symbol, set_elist_2(sc, text(sc, "attempt to fill ~S?"), p));
    return f(sc, args);
  }
  case T_HASH_TABLE:
    return hash_table_fill(sc, args);
  case T_LET: {
    if (zv_pointer r = fill_method(sc, p, args)) return r;
    return let_fill(sc, args);
  }
  default:
    if (zv_pointer r = fill_method(sc, p, args)) return r;
    return wrong_type_error_nr(sc, sc->fill_symbol, 1, p, a_sequence_string);
  }
}

/* The body of fill! too. */
extern "C" zv_pointer zv_fill(zv_scheme *sc, zv_pointer args) {
  return guard_entry(sc, [=] { return fill_any(sc, args); });
}
