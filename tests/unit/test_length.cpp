/* Generic length: lists (proper, dotted, circular with any lead-in), strings,
 * vectors, hash tables, lets and their length methods, closures, ports
 * (string and file), iterators, values without a length, the table itself,
 * and the element counts of sequence_length. */
#include <gtest/gtest.h>

#include <stdio.h>
#include <unistd.h>

#include <initializer_list>
#include <string>

#include "core/blocks.h"
#include "core/c_function_record.h"
#include "core/gc.h"
#include "core/heap.h"
#include "core/lets.h"
#include "core/scratch.h"
#include "core/symbols.h"
#include "data/chars.h"
#include "data/lists.h"
#include "data/numbers.h"
#include "data/sequences.h"
#include "data/strings.h"
#include "fixture.h"
#include "io/ports.h"

namespace {

// The string answer is one a count can't hold, so a test can tell a method's raw result from a
// count that accepts integers only.
zv_pointer string_result(zv_scheme *sc, zv_pointer) { return make_string_with_length(sc, "long", 4); }
zv_pointer integer_result(zv_scheme *, zv_pointer) { return small_ints[42]; }

// The helpers build cells field by field, which lets a test set up exactly the shape it needs (a
// ring, an empty vector, a closure without code) without running any Scheme code.
class Length : public LetScheme {
protected:
  zv_pointer I(zv_int n) { return make_integer(sc, n); }
  // Conses onto the front, so list_of(3, sc->nil) is (2 1 0). The tail is shared, not copied, and
  // n = 0 gives back tail itself.
  zv_pointer list_of(zv_int n, zv_pointer tail) {
    zv_pointer r = tail;
    for (zv_int i = 0; i < n; i++) r = cons(sc, I(i), r);
    return r;
  }
  /* lead pairs, then a cycle of cycle pairs */
  zv_pointer circular(zv_int lead, zv_int cycle) {
    // cycle must be at least 1, because the ring's last pair is the one linked back. circular(2,
    // 3) has five pairs, and the fifth's cdr is the third.
    zv_pointer ring = list_of(cycle, sc->nil), last = ring;
    while (is_pair(cdr(last))) last = cdr(last);
    // The ring is closed only after the walk to its last pair, which would otherwise never end.
    set_cdr(last, ring);
    return list_of(lead, ring);
  }
  zv_pointer vec(cell_type_t t, zv_int n) {
    // Every element gets 8 bytes whatever the vector's type, and an empty vector still asks for
    // one element's room, so its data pointer comes from a real block.
    block_t *b = mallocate(sc, 8 * size_t(n > 0 ? n : 1));
    b->ex.ex_info = nullptr;
    zv_pointer v = new_cell(sc, uint64_t(t) | T_SAFE_PROCEDURE);
    v->object.vector.length = n;
    v->object.vector.block = b;
    v->object.vector.elements.objects = (zv_pointer *)b->dx.data;
    // The slots are filled with pointers to nil even in byte, int and float vectors, so a numeric
    // vector made here is good for its length but not for its elements.
    for (zv_int i = 0; i < n; i++) v->object.vector.elements.objects[i] = sc->nil;
    add_to_gc_list(sc->vectors, v);
    return v;
  }
  zv_pointer c_function(zv_function f) {
    zv_pointer p = new_cell(sc, T_C_FUNCTION);
    p->object.fnc.c_proc = nullptr;
    p->object.fnc.ff = f;
    p->object.fnc.required_args = p->object.fnc.optional_args = 0;
    p->object.fnc.all_args = MAX_ARITY; /* any number of arguments */
    return p;
  }
  // Only adds the slots; the let is not open until the caller sets its methods flag.
  zv_pointer let_with(std::initializer_list<std::pair<const char *, zv_pointer>> bindings) {
    zv_pointer e = make_let(sc, sc->nil);
    for (auto &b : bindings) add_slot_checked_with_id(sc, e, make_symbol(sc, b.first), b.second);
    return e;
  }
  // Arguments and body are empty since the closure is never applied; what counts is env, where a
  // length method can be found.
  zv_pointer closure_over(zv_pointer e) {
    zv_pointer f = new_cell(sc, T_CLOSURE);
    f->object.func.args = sc->nil;
    f->object.func.body = sc->nil;
    f->object.func.env = e;
    f->object.func.setter = sc->F;
    f->object.func.arity = 0;
    return f;
  }
  // For integer results only; tests that expect #f or infinity compare the cell itself.
  zv_int ival(zv_pointer p) { return integer(p); }
};

/* ---- lists ---- */

TEST_F(Length, ProperAndDottedLists) {
  EXPECT_EQ(zv_length(sc, sc->nil), int_zero);
  for (zv_int n : {1, 2, 3, 4, 5, 7, 8, 9, 100}) {
    EXPECT_EQ(ival(zv_length(sc, list_of(n, sc->nil))), n) << n;
    EXPECT_EQ(ival(zv_length(sc, list_of(n, I(3)))), -n) << n; /* the final cdr is not counted */
  }
  EXPECT_EQ(ival(zv_length(sc, cons(sc, I(1), I(2)))), -1);
  EXPECT_EQ(ival(zv_length(sc, list_of(100000, sc->nil))), 100000); /* beyond the shared small integers */
}

TEST_F(Length, CircularListsHaveInfiniteLength) {
  // Lead 0 with cycle 1 is the smallest ring, a single pair whose cdr is itself. The result must
  // be the shared real_infinity cell, as pointers are compared.
  for (zv_int lead = 0; lead <= 9; lead++)
    for (zv_int cycle = 1; cycle <= 9; cycle++)
      EXPECT_EQ(zv_length(sc, circular(lead, cycle)), real_infinity) << lead << "+" << cycle;
  EXPECT_EQ(zv_length(sc, circular(0, 5)), real_infinity); /* five pairs back to the first: not 5 */
  EXPECT_EQ(zv_length(sc, circular(1000, 1000)), real_infinity);
}

/* ---- other sequences ---- */

TEST_F(Length, StringsVectorsAndHashTables) {
  EXPECT_EQ(ival(zv_length(sc, make_string_with_length(sc, "abc", 3))), 3);
  EXPECT_EQ(ival(zv_length(sc, nil_string)), 0);
  EXPECT_EQ(ival(zv_length(sc, vec(T_BYTE_VECTOR, 2))), 2);
  EXPECT_EQ(ival(zv_length(sc, vec(T_FLOAT_VECTOR, 3))), 3);
  EXPECT_EQ(ival(zv_length(sc, vec(T_INT_VECTOR, 0))), 0);
  EXPECT_EQ(ival(zv_length(sc, vec(T_VECTOR, 9000))), 9000);

  /* a hash table reports its bucket count, whatever its entry count */
  block_t *b = callocate(sc, 8 * sizeof(hash_entry_t *));
  // The block's nx_int holds the entry count, which sequence_length reports; it is set by hand
  // here while the table has no real entries.
  b->nx.nx_int = 3;
  zv_pointer h = new_cell(sc, T_HASH_TABLE);
  // The bucket count is the mask plus one: 7 gives the 8 expected below.
  h->object.hasher.mask = 7;
  h->object.hasher.elements = (hash_entry_t **)b->dx.data;
  h->object.hasher.block = b;
  EXPECT_EQ(ival(zv_length(sc, h)), 8);
  EXPECT_EQ(sequence_length(sc, h), 3);
  // The table's cell still points into this block, so h must not be used after this.
  liberate(sc, b);
}

TEST_F(Length, LetsAndTheirLengthMethods) {
  EXPECT_EQ(ival(zv_length(sc, let_with({{"a", I(1)}, {"b", I(2)}}))), 2);
  EXPECT_EQ(ival(zv_length(sc, make_let(sc, sc->nil))), 0);
  zv_define_variable(sc, "some-global", I(1));
  // Compared with the running counter, not a fixed number, since the rootlet holds other bindings
  // too.
  EXPECT_EQ(ival(zv_length(sc, sc->rootlet)), sc->rootlet_entries);
  sc->zv_let = make_let(sc, sc->nil);
  // The let just installed is empty, so this answer does not come from counting its slots.
  EXPECT_EQ(ival(zv_length(sc, sc->zv_let)), 56);

  /* an open let's method answers, with whatever it returns, once `length`
   * has been bound outside the rootlet */
  zv_pointer e = let_with({{"length", c_function(string_result)}, {"x", I(1)}});
  // Both this flag and the symbol's cleared global flag are needed before the method is called;
  // the checks below put back one at a time.
  set_has_methods(e);
  clear_flag(sc->length_symbol, T_GLOBAL);
  zv_pointer r = zv_length(sc, e);
  ASSERT_TRUE(is_string(r));
  EXPECT_EQ(std::string(string_value(r), size_t(string_length(r))), "long");
  /* while `length` still has its global flag, the let's own count (through
   * let_length, which takes an integer method result only) */
  set_flag(sc->length_symbol, T_GLOBAL);
  // The method is found but returns a string, which is no integer, so the answer is -1.
  EXPECT_EQ(ival(zv_length(sc, e)), -1);
  clear_flag(e, T_HAS_METHODS);
  // No longer open, the let counts its slots, and the one named length is among them: 2.
  EXPECT_EQ(ival(zv_length(sc, e)), 2);
}

TEST_F(Length, ClosuresHaveALengthOnlyThroughMethods) {
  zv_pointer plain = closure_over(sc->nil);
  EXPECT_EQ(zv_length(sc, plain), sc->F);
  zv_pointer e = let_with({{"length", c_function(integer_result)}});
  zv_pointer f = closure_over(e);
  EXPECT_EQ(zv_length(sc, f), sc->F); /* not open */
  // The flag goes on the closure itself, not on the let that holds the method.
  set_has_methods(f);
  EXPECT_EQ(ival(zv_length(sc, f)), 42);
  // This switch turns method lookup off for the whole interpreter, though f is still marked open.
  // It is set back so that the next case reaches the lookup.
  sc->has_openlets = false;
  EXPECT_EQ(zv_length(sc, f), sc->F);
  sc->has_openlets = true;
  zv_pointer g = closure_over(let_with({{"x", I(1)}}));
  set_has_methods(g);
  EXPECT_EQ(ival(zv_length(sc, g)), -1); /* open, but no length method */
}

TEST_F(Length, StringPorts) {
  zv_pointer in = zv_open_input_string(sc, "hello");
  EXPECT_EQ(ival(zv_length(sc, in)), 5);
  zv_read_char(sc, in);
  // The length is that of the whole string, not of what is left to read.
  EXPECT_EQ(ival(zv_length(sc, in)), 5);
  zv_close_input_port(sc, in);
  EXPECT_EQ(zv_length(sc, in), sc->F);

  zv_pointer out = zv_open_output_string(sc);
  EXPECT_EQ(ival(zv_length(sc, out)), 0);
  for (char c : {'a', 'b', 'c'}) zv_write_char(sc, &character_cells[uint8_t(c)], out);
  // An output port's length is what has been written so far.
  EXPECT_EQ(ival(zv_length(sc, out)), 3);
  zv_close_output_port(sc, out);
  EXPECT_EQ(zv_length(sc, out), sc->F);
}

TEST_F(Length, FilePortLengthKeepsTheReadPosition) {
  char name[] = "/tmp/zv_length_XXXXXX";
  int fd = mkstemp(name);
  ASSERT_GE(fd, 0);
  close(fd);
  /* an empty file stays a stream port; the text arrives after it is opened */
  zv_pointer port = zv_open_input_file(sc, name, "r");
  ASSERT_EQ(port_type(port), FILE_PORT);
  FILE *w = fopen(name, "w");
  ASSERT_NE(w, nullptr);
  fputs("hello world", w);
  // Closing flushes the text, so all 11 characters are in the file before the port is measured.
  fclose(w);
  EXPECT_EQ(ival(zv_length(sc, port)), 11);
  EXPECT_EQ(character(zv_read_char(sc, port)), 'h');
  EXPECT_EQ(ival(zv_length(sc, port)), 11);
  // Getting 'e' right after 'h' shows that measuring in between put the read position back.
  EXPECT_EQ(character(zv_read_char(sc, port)), 'e');
  zv_close_input_port(sc, port);
  EXPECT_EQ(zv_length(sc, port), sc->F);
  unlink(name);
}

TEST_F(Length, IteratorsReportTheirSequence) {
  zv_pointer it = new_cell(sc, T_ITERATOR);
  it->object.iter.obj = list_of(3, sc->nil);
  it->object.iter.cur = sc->nil;
  EXPECT_EQ(ival(zv_length(sc, it)), 3);
  // The same iterator is pointed at another sequence, and the length follows obj while cur stays
  // nil.
  it->object.iter.obj = make_string_with_length(sc, "abcd", 4);
  EXPECT_EQ(ival(zv_length(sc, it)), 4);
}

TEST_F(Length, ValuesWithoutALength) {
  zv_pointer none[] = {I(5), make_real(sc, 1.5), make_symbol(sc, "sym"), &character_cells['a'], sc->T,
                       sc->unspecified, sc->undefined, eof_object, c_function(integer_result)};
  for (zv_pointer p : none) EXPECT_EQ(zv_length(sc, p), sc->F) << type_names[type(p)];
  /* every type byte has an entry, codes beyond the 49 included */
  init_length_functions();
  for (int t = NUM_TYPES; t < 256; t++) EXPECT_NE(length_functions[t], nullptr);
  // An unused code shares the symbol's entry, and so answers #f like any value without a length.
  EXPECT_EQ(length_functions[200], length_functions[T_SYMBOL]);
}

TEST_F(Length, TheBuiltIn) {
  // The built-in takes its arguments as a list, hence the extra cons around each object.
  EXPECT_EQ(ival(g_length(sc, cons(sc, list_of(4, sc->nil), sc->nil))), 4);
  EXPECT_EQ(g_length(sc, cons(sc, circular(2, 3), sc->nil)), real_infinity);
  EXPECT_EQ(g_length(sc, cons(sc, sc->T, sc->nil)), sc->F);
}

/* ---- element counts ---- */

TEST_F(Length, SequenceLength) {
  // sequence_length returns a plain C integer, so it has no infinity or #f: a circular list and a
  // value without a length both give -1, while a dotted list of two pairs gives -2.
  struct { zv_pointer obj; zv_int n; } cases[] = {
      {list_of(3, sc->nil), 3},
      {list_of(2, I(9)), -2},
      {circular(1, 2), -1},
      {sc->nil, 0},
      {make_string_with_length(sc, "abcde", 5), 5},
      {vec(T_VECTOR, 4), 4},
      {vec(T_BYTE_VECTOR, 6), 6},
      {let_with({{"a", I(1)}}), 1},
      {make_symbol(sc, "x"), -1},
      {I(3), -1},
  };
  for (auto &c : cases) EXPECT_EQ(sequence_length(sc, c.obj), c.n) << type_names[type(c.obj)];
}

} // namespace
