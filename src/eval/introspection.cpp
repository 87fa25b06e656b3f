/* The read-only reporting fields of *zv*: memory-usage, stack, history,
 * catches, c-types, file-names and gc-protected-objects. Each builder makes
 * a new value when its field is read (history hands back the ring itself);
 * lists under construction sit on sc->w, which is () again afterwards. */
#include "eval/introspection.h"

#include <math.h>
#include <stdio.h>
#include <sys/resource.h>

#include "core/blocks.h"
#include "core/gc.h"
#include "core/lets.h"
#include "core/opcodes.h"
#include "core/protect.h"
#include "core/stacks.h"
#include "core/symbols.h"
#include "data/hash_tables.h"
#include "data/lists.h"
#include "data/numbers.h"
#include "data/strings.h"
#include "eval/c_objects.h"
#include "eval/error.h"
#include "io/ports.h"
#include "io/printer.h"

/* ---- sizes ---- */

zv_pointer kmg(zv_scheme *sc, zv_int bytes) {
  // The 128 bytes requested here match the limit given to each snprintf below, so the two must
  // change together. Units are decimal, not powers of 1024: 999 gives "999", 1500 gives "1.5k" and
  // 2500000 gives "2.5M". The exact count survives in the car of the returned pair.
  block_t *b = mallocate(sc, 128);
  char *buf = (char *)b->dx.data;
  int len;
  if (bytes <= 999)
    len = snprintf(buf, 128, "%lld", (long long)bytes);
  else if (bytes <= 999999)
    len = snprintf(buf, 128, "%.1fk", (double)bytes / 1000.0);
  else if (bytes <= 999999999)
    len = snprintf(buf, 128, "%.1fM", (double)bytes / 1000000.0);
  else
    len = snprintf(buf, 128, "%.1fG", (double)bytes / 1000000000.0);
  // The string waits on sc->w because make_integer and cons allocate and could start a collection.
  // The call overwrites sc->w, so whatever the caller had there is gone on return.
  sc->w = block_to_string(sc, b, len);
  zv_pointer result = cons(sc, make_integer(sc, bytes), sc->w);
  sc->w = sc->nil;
  return result;
}

/* ---- memory-usage ---- */

namespace {

/* Adds key = value to the report let (the new slot goes first in its chain). */
void add_entry(zv_scheme *sc, zv_pointer mu, const char *key, zv_pointer value) {
  // make_symbol can allocate, so the value is held here until its slot in mu refers to it.
  sc->w = value;
  add_slot_unchecked_with_id(sc, mu, make_symbol(sc, key), value);
  sc->w = sc->nil;
}

/* (n . kmg of bytes) */
zv_pointer count_and_size(zv_scheme *sc, zv_int n, zv_int bytes) {
  // kmg already returns a pair, so the result is a dotted list: n = 1000 with bytes = 48000 reads
  // as (1000 48000 . "48.0k").
  sc->w = kmg(sc, bytes);
  zv_pointer result = cons(sc, make_integer(sc, n), sc->w);
  sc->w = sc->nil;
  return result;
}

// A list that was never created counts as empty, which lets the report use its loc without a null
// test at each use.
zv_int gc_list_loc(gc_list_t *l) { return l ? l->loc : 0; }

zv_int count_nodes(gc_obj_t *g) {
  zv_int n = 0;
  for (; g; g = g->nxt) n++;
  return n;
}

// Running element counts, not bytes: f, i and b take float, integer and byte vectors, and v takes
// every other type code. The size estimate later weighs v, f and i at 8 bytes an element and b at
// 1.
struct vector_sums {
  zv_int v, f, i, b;
};

// Adds to the totals already in *s rather than clearing them, so several lists can be summed by
// repeated calls. The caller must zero the struct first.
void sum_vectors(gc_list_t *l, vector_sums *s) {
  if (!l) return;
  for (zv_int k = 0; k < l->loc; k++) {
    zv_pointer p = l->list[k];
    // Slots in the list may be null, and the type must not be read from those.
    if (!p) continue;
    zv_int len = p->object.vector.length;
    switch (type(p)) {
    case T_INT_VECTOR: s->i += len; break;
    case T_FLOAT_VECTOR: s->f += len; break;
    case T_BYTE_VECTOR: s->b += len; break;
    default: s->v += len; break;
    }
  }
}

// Sums the buffer sizes of the listed ports. A null slot or a port without a buffer adds nothing.
zv_int port_bytes(gc_list_t *l) {
  zv_int bytes = 0;
  if (!l) return 0;
  for (zv_int k = 0; k < l->loc; k++) {
    zv_pointer p = l->list[k];
    if (p && port_data(p)) bytes += port_data_size(p);
  }
  return bytes;
}

/* Per type code, the cells of the heap that carry it. */
void heap_census(zv_scheme *sc, zv_int counts[NUM_TYPES]) {
  for (int t = 0; t < NUM_TYPES; t++) counts[t] = 0;
  for (int64_t k = 0; k < sc->heap_size; k++) {
    uint8_t t = type(sc->heap[k]);
    // The test keeps a type code outside the table from indexing past counts. Free cells are
    // counted as well, under T_FREE, and the caller separates them out.
    if (t < NUM_TYPES) counts[t]++;
  }
}

/* ((bytes . kmg) (bins c0 ... c17)); *total gets the byte total. */
zv_pointer free_list_census(zv_scheme *sc, zv_int *total) {
  zv_int bytes = 0;
  sc->w = sc->nil;
  for (int i = 0; i < 18; i++) {
    zv_int count = 0;
    for (block_t *b = sc->block_lists[i]; b; b = b->nx.next) {
      count++;
      // A block in bins 0 to 16 is charged 2^i bytes and one in bin 17 its own recorded size, plus
      // 40 in both cases. A block in bin 7 therefore adds 128 + 40 = 168.
      bytes += (i < 17) ? ((zv_int)1 << i) + 40 : b->size + 40;
    }
    sc->w = cons(sc, make_integer(sc, count), sc->w);
  }
  // Consing on the front left bin 17 first. The reversal restores bin order before the symbol is
  // put at the head.
  sc->w = cons(sc, make_symbol(sc, "bins"), proper_list_reverse_in_place(sc, sc->w));
  zv_pointer bins = cons(sc, sc->w, sc->nil);
  sc->w = bins;
  zv_pointer size = kmg(sc, bytes);
  sc->w = cons(sc, cons(sc, make_symbol(sc, "bytes"), size), bins);
  zv_pointer result = sc->w;
  sc->w = sc->nil;
  *total = bytes;
  return result;
}

} // namespace

// Builds the report let one entry at a time. Most figures are independent, but vs, hash_bytes and
// free_bytes are gathered along the way and used again in the closing estimate, so those sections
// must stay ahead of it. Some keys are added conditionally, so a reader must allow for their
// absence.
zv_pointer memory_usage(zv_scheme *sc) {
  zv_pointer mu = make_let(sc, sc->nil);
  // The let is reachable from nothing else while the entries allocate, so it stays protected until
  // the matching unprotect at the end. An early return added in between would have to release
  // gc_loc too.
  zv_int gc_loc = zv_gc_protect(sc, mu);
  struct rusage info;
  getrusage(RUSAGE_SELF, &info);

  // User time alone, without system time, cut down to whole milliseconds: 2 s and 345678 us become
  // 2 + 345/1000 = 2.345.
  add_entry(sc, mu, "process-time",
            make_real(sc, (zv_double)info.ru_utime.tv_sec + floor((double)info.ru_utime.tv_usec / 1000.0) / 1000.0));
  add_entry(sc, mu, "process-resident-size", kmg(sc, info.ru_maxrss));
  add_entry(sc, mu, "IO", cons(sc, make_integer(sc, info.ru_inblock), make_integer(sc, info.ru_oublock)));
  add_entry(sc, mu, "rootlet-size", make_integer(sc, sc->rootlet_entries));
  // The 64 bytes per heap cell agree with the estimate at the end, which charges each one 48 plus
  // two 8-byte words.
  add_entry(sc, mu, "heap-size", count_and_size(sc, sc->heap_size, sc->heap_size * 64));
  add_entry(sc, mu, "cell-size", make_integer(sc, (zv_int)sizeof(zv_cell)));
  add_entry(sc, mu, "gc-total-freed", make_integer(sc, sc->gc_total_freed));
  // The cast comes before the division, so the fraction is kept: 2500000 gives 2.5.
  add_entry(sc, mu, "gc-total-time", make_real(sc, (zv_double)sc->gc_total_time / 1000000.0));
  add_entry(sc, mu, "small_ints", count_and_size(sc, 8192, 8192 * (zv_int)sizeof(zv_cell)));
  add_entry(sc, mu, "permanent-cells", count_and_size(sc, sc->permanent_cells, (zv_int)sc->permanent_cells * 48));
  add_entry(sc, mu, "permanent_objects", make_integer(sc, count_nodes(sc->permanent_objects)));
  add_entry(sc, mu, "permanent_lets", make_integer(sc, count_nodes(sc->permanent_lets)));

  zv_int counts[NUM_TYPES];
  heap_census(sc, counts);
  zv_int in_use = 0;
  sc->w = sc->nil;
  for (int t = 0; t < NUM_TYPES; t++) {
    // Every type except T_FREE counts as in use, including the rare ones that the threshold below
    // leaves out of the list.
    if (t != T_FREE) in_use += counts[t];
    // Keeps the list short: a type with 50 cells is omitted and one with 51 is listed.
    if (counts[t] > 50) {
      zv_pointer name = make_symbol(sc, (t == T_FREE) ? "free" : type_name_from_type(t, NO_ARTICLE));
      sc->w = cons(sc, cons(sc, name, make_integer(sc, counts[t])), sc->w);
    }
  }
  zv_pointer types = proper_list_reverse_in_place(sc, sc->w);
  sc->w = types;
  // The first number comes from the census and the second from the free list as it stands now.
  // Cells taken for the report since the census mean the two need not add up to heap_size.
  add_entry(sc, mu, "cells-in-use/free",
            cons(sc, make_integer(sc, in_use), make_integer(sc, sc->free_heap_top - sc->free_heap)));
  if (is_pair(types)) add_entry(sc, mu, "types", types);
  add_entry(sc, mu, "gc-protected-objects",
            cons(sc, make_integer(sc, sc->protected_objects_size - sc->protected_objects_free_list_loc),
                 make_integer(sc, sc->protected_objects_size)));
  add_entry(sc, mu, "setters", make_integer(sc, sc->protected_setters_loc));

  /* symbol table census */
  zv_int longest = 0, total = 0, gensyms = 0, keys = 0;
  // Each bucket is a list of symbols, so the inner loop's length is the collision chain and
  // longest is the worst lookup. An empty bucket is not a pair and counts as 0.
  zv_pointer *buckets = sc->symbol_table->object.vector.elements.objects;
  zv_int num_buckets = sc->symbol_table->object.vector.length;
  for (zv_int i = 0; i < num_buckets; i++) {
    zv_int chain = 0;
    for (zv_pointer p = buckets[i]; is_pair(p); p = cdr(p)) {
      chain++;
      total++;
      // The flags are tested independently, and the later total - gensyms - keys relies on no
      // symbol carrying both.
      if (has_flag(car(p), T_GENSYM)) gensyms++;
      if (has_flag(car(p), T_KEYWORD)) keys++;
    }
    if (chain > longest) longest = chain;
  }
  // Built from the tail forward, each step keeping the partial list on sc->w. The finished entry
  // reads (buckets max-bin longest symbols (total . plain) gensyms g keys k); with 3000 symbols,
  // 10 gensyms and 90 keywords the inner pair is (3000 . 2900).
  sc->w = cons(sc, make_symbol(sc, "keys"), cons(sc, make_integer(sc, keys), sc->nil));
  sc->w = cons(sc, make_symbol(sc, "gensyms"), cons(sc, make_integer(sc, gensyms), sc->w));
  sc->w = cons(sc, cons(sc, make_integer(sc, total), make_integer(sc, total - gensyms - keys)), sc->w);
  sc->w = cons(sc, make_symbol(sc, "symbols"), sc->w);
  sc->w = cons(sc, make_integer(sc, longest), sc->w);
  sc->w = cons(sc, make_symbol(sc, "max-bin"), sc->w);
  add_entry(sc, mu, "symbol-table", cons(sc, make_integer(sc, num_buckets), sc->w));

  // Both numbers are in words, and a frame takes four of them.
  add_entry(sc, mu, "stack",
            cons(sc, make_integer(sc, sc->stack_end - sc->stack_start), make_integer(sc, sc->stack_size)));
  zv_int autoload = 17 * sc->autoload_names_top;
  for (zv_int i = 0; i < sc->autoload_names_loc; i++) autoload += sc->autoload_names_sizes[i];
  add_entry(sc, mu, "autoload", make_integer(sc, autoload));
  add_entry(sc, mu, "circle_info", make_integer(sc, sc->circle_info ? 13 * (zv_int)sc->circle_info->size : 0));

  zv_int lists_in_use = 0, lists_allocated = 0;
  // A new kind of collector list has to be added to this array to be counted. Lists that are still
  // null are skipped in the loop.
  gc_list_t *lists[] = {sc->strings,     sc->vectors,  sc->input_ports,  sc->output_ports,
                        sc->input_string_ports, sc->continuations, sc->c_objects, sc->hash_tables,
                        sc->gensyms,     sc->undefineds, sc->lambdas,    sc->multivectors,
                        sc->weak_refs,   sc->weak_hash_iterators, sc->opt1_funcs};
  for (gc_list_t *l : lists)
    if (l) {
      lists_in_use += l->loc;
      lists_allocated += l->size;
    }
  // The pair becomes the tail of the entry: 5 slots in use out of 100 allocated reads as (5 100 .
  // 800).
  sc->w = cons(sc, make_integer(sc, lists_allocated), make_integer(sc, lists_allocated * 8));
  add_entry(sc, mu, "gc-lists", cons(sc, make_integer(sc, lists_in_use), sc->w));

  zv_int characters = 0;
  // Null slots add no characters, though the entry's count below is the list's loc and so includes
  // them.
  for (zv_int k = 0; k < gc_list_loc(sc->strings); k++)
    if (sc->strings->list[k]) characters += string_length(sc->strings->list[k]);
  add_entry(sc, mu, "strings", cons(sc, make_integer(sc, gc_list_loc(sc->strings)), make_integer(sc, characters)));

  vector_sums vs = {0, 0, 0, 0};
  sum_vectors(sc->vectors, &vs);
  sum_vectors(sc->multivectors, &vs);
  // Assembled backwards like the symbol table entry, giving (count vlen v fvlen f ivlen i bvlen
  // b).
  sc->w = cons(sc, make_symbol(sc, "bvlen"), cons(sc, make_integer(sc, vs.b), sc->nil));
  sc->w = cons(sc, make_symbol(sc, "ivlen"), cons(sc, make_integer(sc, vs.i), sc->w));
  sc->w = cons(sc, make_symbol(sc, "fvlen"), cons(sc, make_integer(sc, vs.f), sc->w));
  sc->w = cons(sc, make_symbol(sc, "vlen"), cons(sc, make_integer(sc, vs.v), sc->w));
  add_entry(sc, mu, "vectors",
            cons(sc, make_integer(sc, gc_list_loc(sc->vectors) + gc_list_loc(sc->multivectors)), sc->w));

  zv_int hash_bytes = 0;
  for (zv_int k = 0; k < gc_list_loc(sc->hash_tables); k++) {
    zv_pointer t = sc->hash_tables->list[k];
    // The mask is one less than the bucket count, hence the + 1. A table with mask 7 and 3 entries
    // adds 8 * 8 + 3 * 40 = 184 bytes.
    if (t && type(t) == T_HASH_TABLE) hash_bytes += (hash_table_mask(t) + 1) * 8 + hash_table_entries(t) * 40;
  }
  add_entry(sc, mu, "hash-tables", cons(sc, make_integer(sc, gc_list_loc(sc->hash_tables)), make_integer(sc, hash_bytes)));
  add_entry(sc, mu, "input-ports",
            cons(sc, make_integer(sc, gc_list_loc(sc->input_ports) + gc_list_loc(sc->input_string_ports)),
                 make_integer(sc, port_bytes(sc->input_ports) + port_bytes(sc->input_string_ports))));
  add_entry(sc, mu, "output-ports",
            cons(sc, make_integer(sc, gc_list_loc(sc->output_ports)), make_integer(sc, port_bytes(sc->output_ports))));
  zv_int format_ports = 0;
  for (zv_pointer p = sc->format_ports; p && is_pair(p); p = cdr(p)) format_ports++;
  add_entry(sc, mu, "format-ports", make_integer(sc, format_ports));

  zv_int saved = 0;
  // Sums the stack words saved by live continuations; the entry multiplies them by 8 to give bytes
  // and is left out when nothing is saved.
  for (zv_int k = 0; k < gc_list_loc(sc->continuations); k++) {
    zv_pointer c = sc->continuations->list[k];
    if (c && type(c) == T_CONTINUATION && c->object.cwcc.stack_start)
      saved += c->object.cwcc.stack_end - c->object.cwcc.stack_start;
  }
  if (saved > 0)
    add_entry(sc, mu, "continuations", cons(sc, make_integer(sc, gc_list_loc(sc->continuations)), make_integer(sc, saved * 8)));
  if (gc_list_loc(sc->c_objects) >= 1) add_entry(sc, mu, "c-objects", make_integer(sc, gc_list_loc(sc->c_objects)));
  if (sc->num_c_object_types >= 1)
    add_entry(sc, mu, "c-types",
              cons(sc, make_integer(sc, sc->num_c_object_types),
                   make_integer(sc, sc->num_c_object_types * 168 + (zv_int)sc->c_object_types_size * 8)));

  zv_int free_bytes = 0;
  // This call also fills free_bytes, so it must run before the estimate is computed.
  add_entry(sc, mu, "free-lists", free_list_census(sc, &free_bytes));
  // Charges 48 bytes per cell, 8 per word or vector element and 1 per byte-vector element, then
  // adds the hash-table and free-list bytes. String characters, port buffers and saved
  // continuation stacks are reported above but not included.
  zv_int estimate = 48 * (sc->heap_size + sc->permanent_cells + 8192) +
                    8 * (2 * sc->heap_size + 32749 + (zv_int)sc->stack_size + vs.v + vs.f + vs.i) + hash_bytes + vs.b +
                    free_bytes;
  add_entry(sc, mu, "approximate-zv-size", kmg(sc, estimate));

  zv_gc_unprotect_at(sc, gc_loc);
  return mu;
}

/* ---- the lists ---- */

zv_pointer sl_history(zv_scheme *sc) {
  // While cur_code points at the sink, the ring to report is the one kept in old_cur_code.
  return cull_history(sc, (sc->cur_code == sc->history_sink) ? sc->old_cur_code : sc->cur_code);
}

zv_pointer sl_file_names(zv_scheme *sc) {
  sc->w = sc->nil;
  // file_names_top is the index of the last name, not a count, so the bound is inclusive and -1
  // yields ().
  for (int32_t i = 0; i <= sc->file_names_top; i++) sc->w = cons(sc, sc->file_names[i], sc->w);
  zv_pointer result = proper_list_reverse_in_place(sc, sc->w);
  sc->w = sc->nil;
  return result;
}

/* Tags of the active catches (#t for a catch-all), innermost first. */
zv_pointer sl_active_catches(zv_scheme *sc) {
  sc->w = sc->nil;
  // A frame is four words with its operation in the last, so the operations sit at 3, 7, 11 and so
  // on. Walking up from the bottom while consing on the front leaves the innermost catch first,
  // with no reversal needed.
  for (int64_t i = 3; i < stack_depth(sc); i += 4) {
    opcode_t op = word_to_op(sc->stack_start[i]);
    if (op == OP_CATCH || op == OP_CATCH_1 || op == OP_CATCH_2)
      sc->w = cons(sc, sc->stack_start[i - 3]->object.rcatch.tag, sc->w);
    else if (op == OP_CATCH_ALL)
      sc->w = cons(sc, sc->T, sc->w);
  }
  zv_pointer result = sc->w;
  sc->w = sc->nil;
  return result;
}

zv_pointer sl_c_types(zv_scheme *sc) {
  sc->w = sc->nil;
  for (zv_int tag = 0; tag < sc->num_c_object_types; tag++)
    sc->w = cons(sc, sc->c_object_types[tag]->scheme_name, sc->w);
  // After the reversal, a name's position in the list equals its type's tag.
  zv_pointer result = proper_list_reverse_in_place(sc, sc->w);
  sc->w = sc->nil;
  return result;
}

/* One (code args let name) entry per frame, innermost first; frames whose
 * words are not valid cells, or whose operation is unknown, are passed over. */
zv_pointer sl_stack_entries(zv_scheme *sc, zv_pointer stack, int64_t top) {
  zv_pointer *words = stack->object.stk.objects;
  sc->w = sc->nil;
  for (int64_t i = 3; i < top; i += 4) {
    opcode_t op = word_to_op(words[i]);
    // The stack stores code, let, args in that order, while the entry built below lists args
    // before let.
    zv_pointer code = words[i - 3], let = words[i - 2], args = words[i - 1];
    // The range test also keeps op_name from being asked about an unknown operation.
    if (op < 0 || op >= NUM_OPS || !zv_is_valid(sc, code) || !zv_is_valid(sc, args) || !zv_is_valid(sc, let)) continue;
    zv_pointer name = zv_make_string(sc, op_name((opcode_t)op));
    sc->w = cons(sc, cons(sc, code, cons(sc, args, cons(sc, let, cons(sc, name, sc->nil)))), sc->w);
  }
  zv_pointer result = sc->w;
  sc->w = sc->nil;
  return result;
}

/* A copy of the protection vector, free slots shown as #f. */
zv_pointer sl_protected_objects(zv_scheme *sc) {
  // The replacement below works on a copy because the collector's own vector needs its sc->unused
  // markers. The result keeps the full length, so positions still match protection slots.
  zv_pointer v = zv_vector_copy(sc, sc->protected_objects);
  zv_pointer *elements = v->object.vector.elements.objects;
  for (zv_int i = 0; i < v->object.vector.length; i++)
    if (elements[i] == sc->unused) elements[i] = sc->F;
  return v;
}
