/* The sequence operations at C level: hash tables, weak tables, the vector
 * kinds, the C entry points, and object_to_list, which has no built-in of
 * its own. */
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "core/blocks.h"
#include "core/cell.h"
#include "core/gc.h"
#include "core/heap.h"
#include "core/scheme.h"
#include "data/hash_tables.h"
#include "data/sequences.h"
#include "data/vectors.h"
#include "init_fixture.h"
#include "zv.h"

namespace {

// Drives the sequence operations straight from C, with results compared either by address, where
// the same cell must come back, or by their written form. The helpers build tables and vectors and
// put them under collector protection, and all_steps turns an iterator into a string that the
// tests compare. Hash order is not assumed: tests search for entries or compare two walks of one
// table. Iterators carry state, so a test that needs a second walk makes a new one.
class Sequences : public InitScheme {
protected:
  // Returns its argument so that calls can be nested around allocations. The protection is not
  // taken back here, so the object stays protected for the rest of the test.
  zv_pointer keep(zv_pointer x) {
    zv_gc_protect(sc, x);
    return x;
  }
  zv_pointer sym(const char *name) { return zv_make_symbol(sc, name); }
  /* a -> 1, b -> 2, c -> 3 */
  zv_pointer abc_table() {
    // Protected before the symbols and integers are made, as those allocations could otherwise
    // start a collection while only this function knows the table.
    zv_pointer t = keep(zv_make_hash_table(sc, 8));
    zv_hash_table_set(sc, t, sym("a"), zv_make_integer(sc, 1));
    zv_hash_table_set(sc, t, sym("b"), zv_make_integer(sc, 2));
    zv_hash_table_set(sc, t, sym("c"), zv_make_integer(sc, 3));
    return t;
  }
  /* A vector cell of kind typ and length len, laid out as the vector area
   * lays it out: elements in a block's data area (a normal vector's set to ()). */
  zv_pointer raw_vector(uint8_t typ, zv_int len) {
    zv_pointer v = make_vector_1(sc, len, true, typ);
    add_to_gc_list(sc->vectors, v);
    // Byte vectors take one byte per element and the other kinds eight: three integers clear 24
    // bytes, two bytes clear 2.
    if (typ != T_VECTOR) memset(v->object.vector.elements.bytes, 0, size_t(len) * (typ == T_BYTE_VECTOR ? 1 : 8));
    return keep(v);
  }
  std::string all_steps(zv_pointer it) {
    std::string r;
    // The end is judged by the iterator's state after each fetch and not by the value, so the
    // object returned by the final step is left out and an end-of-file object stored as an element
    // would be kept.
    for (zv_pointer x = zv_iterate(sc, it); !zv_iterator_is_at_end(sc, it); x = zv_iterate(sc, it))
      r += written(x) + " ";
    return r;
  }
};

TEST_F(Sequences, HashTableIterationWithAndWithoutCarrier) {
  zv_pointer t = abc_table();
  zv_pointer it = keep(zv_make_iterator(sc, t));
  std::string seen = all_steps(it);
  for (const char *entry : {"(a . 1)", "(b . 2)", "(c . 3)"}) EXPECT_NE(seen.find(entry), std::string::npos) << seen;
  EXPECT_EQ(zv_iterate(sc, it), zv_eof_object(sc));

  // The carrier is a pair the iterator refills at each step. Both steps return that one cell, so a
  // caller must use an entry before it asks for the next.
  zv_pointer carrier = keep(zv_cons(sc, zv_f(sc), zv_f(sc)));
  zv_pointer args = keep(zv_list(sc, 2, t, carrier));
  zv_pointer with = keep(g_make_iterator(sc, args));
  zv_pointer first = zv_iterate(sc, with), second = zv_iterate(sc, with);
  EXPECT_EQ(first, carrier);
  EXPECT_EQ(second, carrier);
  // The size is the table's entry count, still 3 after two steps have been taken.
  EXPECT_EQ(zv_integer(zv_let_ref(sc, object_to_let_p_p(sc, with), sym("size"))), 3);
}

TEST_F(Sequences, ObjectToLetOfAnEmptyTable) {
  zv_pointer e = keep(object_to_let_p_p(sc, keep(zv_make_hash_table(sc, 8))));
  EXPECT_EQ(written(zv_let_ref(sc, e, sym("entries"))), "0");
  EXPECT_EQ(written(zv_let_ref(sc, e, sym("size"))), "8");
  EXPECT_EQ(zv_let_ref(sc, e, sym("locked")), zv_f(sc));
  EXPECT_EQ(zv_let_ref(sc, e, sym("function")), sym("equal?"));
  EXPECT_EQ(zv_let_ref(sc, e, sym("type")), sym("hash-table?"));
}

TEST_F(Sequences, WeakTableCountsItsRunningIterators) {
  zv_pointer t = abc_table();
  // The flag has to be on the table before the iterator is made, since that is when the iterator
  // is counted in the block's tag.
  set_flag(t, T_WEAK_HASH);
  zv_pointer it = keep(zv_make_iterator(sc, t));
  EXPECT_EQ(hash_table_block(t)->ln.tag, 1u);
  all_steps(it);
  EXPECT_EQ(hash_table_block(t)->ln.tag, 0u);
  // The iterator loses its flag when it reaches the end, along with its share of the count.
  EXPECT_FALSE(has_flag(it, T_WEAK_HASH_ITERATOR));

  zv_make_iterator(sc, t); /* dropped at once: the collector releases its count */
  EXPECT_EQ(hash_table_block(t)->ln.tag, 1u);
  gc(sc);
  gc(sc); /* the second: past the window of recently made cells */
  EXPECT_EQ(hash_table_block(t)->ln.tag, 0u);
}

TEST_F(Sequences, ReverseHashTableMapsValuesToKeys) {
  // The values 1, 2 and 3 are distinct, so no two keys compete for one place and all three entries
  // remain.
  zv_pointer r = keep(reverse_p_p(sc, abc_table()));
  EXPECT_EQ(zv_hash_table_ref(sc, r, zv_make_integer(sc, 1)), sym("a"));
  EXPECT_EQ(zv_hash_table_ref(sc, r, zv_make_integer(sc, 3)), sym("c"));
  EXPECT_EQ(hash_table_entries(r), 3);
}

TEST_F(Sequences, FillHashTable) {
  zv_pointer t = abc_table();
  zv_pointer nine = zv_make_integer(sc, 9);
  EXPECT_EQ(zv_fill(sc, keep(zv_list(sc, 2, t, nine))), nine);
  EXPECT_EQ(zv_hash_table_ref(sc, t, sym("b")), nine);
  // Filling with #f empties the table instead of storing #f under every key: the entry count drops
  // from 3 to 0 and the checker returns to hash_empty. A lookup gives #f either way, which is why
  // the count is checked too.
  EXPECT_EQ(zv_fill(sc, keep(zv_list(sc, 2, t, zv_f(sc)))), zv_f(sc));
  EXPECT_EQ(hash_table_entries(t), 0);
  EXPECT_EQ(hash_table_checker(t), hash_empty);
  EXPECT_EQ(zv_hash_table_ref(sc, t, sym("a")), zv_f(sc));
  /* the emptied table takes keys again */
  zv_hash_table_set(sc, t, sym("d"), nine);
  EXPECT_EQ(zv_hash_table_ref(sc, t, sym("d")), nine);
  EXPECT_EQ(written(zv_fill(sc, keep(zv_list(sc, 2, keep(zv_make_hash_table(sc, 8)), nine)))), "9");
}

TEST_F(Sequences, VectorKindsIterateAndReverseInPlace) {
  zv_pointer iv = raw_vector(T_INT_VECTOR, 3), fv = raw_vector(T_FLOAT_VECTOR, 2), bv = raw_vector(T_BYTE_VECTOR, 2),
             v = raw_vector(T_VECTOR, 3);
  // The integers are 0, 1 and 10000; the last lies beyond the small integers, so the walk has to
  // deliver more than shared small cells.
  for (int i = 0; i < 3; i++) iv->object.vector.elements.ints[i] = (i == 2) ? 10000 : i;
  fv->object.vector.elements.floats[0] = 0.5;
  fv->object.vector.elements.floats[1] = 1.5;
  bv->object.vector.elements.bytes[0] = 1;
  bv->object.vector.elements.bytes[1] = 255;
  // Element 1 is left alone and keeps the () it was made with, which shows up in the middle of the
  // walk.
  v->object.vector.elements.objects[0] = sym("x");
  v->object.vector.elements.objects[2] = zv_t(sc);
  EXPECT_EQ(all_steps(keep(zv_make_iterator(sc, iv))), "0 1 10000 ");
  EXPECT_EQ(all_steps(keep(zv_make_iterator(sc, fv))), "0.5 1.5 ");
  EXPECT_EQ(all_steps(keep(zv_make_iterator(sc, bv))), "1 255 ");
  EXPECT_EQ(all_steps(keep(zv_make_iterator(sc, v))), "x () #t ");
  EXPECT_EQ(written(object_to_list(sc, bv)), "(1 255)");
  EXPECT_EQ(written(object_to_list(sc, iv)), "(0 1 10000)");

  // Reversal works inside the given vector, so the result must be the same cell. Lengths 3 and 2
  // cover a middle element that stays put and a plain swap.
  for (zv_pointer x : {iv, fv, bv, v}) EXPECT_EQ(g_reverse_in_place(sc, keep(zv_list(sc, 1, x))), x);
  EXPECT_EQ(all_steps(keep(zv_make_iterator(sc, iv))), "10000 1 0 ");
  EXPECT_EQ(all_steps(keep(zv_make_iterator(sc, fv))), "1.5 0.5 ");
  EXPECT_EQ(all_steps(keep(zv_make_iterator(sc, bv))), "255 1 ");
  EXPECT_EQ(all_steps(keep(zv_make_iterator(sc, v))), "#t () x ");
}

TEST_F(Sequences, ObjectToList) {
  EXPECT_EQ(written(object_to_list(sc, keep(zv_make_string(sc, "abc")))), "(#\\a #\\b #\\c)");
  EXPECT_EQ(object_to_list(sc, keep(zv_make_string(sc, ""))), zv_nil(sc));
  zv_pointer lst = keep(zv_eval_c_string(sc, "(list 1 2 3)"));
  // A list is not copied and a non-sequence is not rejected: both come back as the very object
  // passed in.
  EXPECT_EQ(object_to_list(sc, lst), lst);
  zv_pointer n = zv_make_integer(sc, 12345);
  EXPECT_EQ(object_to_list(sc, n), n);

  /* the entries in the reverse of the iteration order */
  zv_pointer t = abc_table();
  zv_pointer it = keep(zv_make_iterator(sc, t));
  std::string forward = all_steps(it);
  zv_pointer back = keep(object_to_list(sc, t));
  std::string reversed;
  // Each entry is put in front of the string. For a walk e1 e2 e3 the list is (e3 e2 e1), and
  // prepending gives e1 e2 e3 again, whatever order the table has.
  for (zv_pointer p = back; zv_is_pair(p); p = zv_cdr(p)) reversed = written(zv_car(p)) + " " + reversed;
  EXPECT_EQ(reversed, forward);

  zv_pointer partly = keep(zv_make_iterator(sc, lst));
  // One step uses up the 1, so the conversion delivers what is left, (2 3), and leaves the
  // iterator at its end.
  zv_iterate(sc, partly);
  EXPECT_EQ(written(object_to_list(sc, partly)), "(2 3)");
  EXPECT_TRUE(zv_iterator_is_at_end(sc, partly));
  // An end-of-file object as first element must not be taken for the end of the iteration.
  zv_pointer with_eof = keep(zv_make_iterator(sc, keep(zv_list(sc, 2, zv_eof_object(sc), n))));
  EXPECT_EQ(written(object_to_list(sc, with_eof)), "(#<eof> 12345)");
}

TEST_F(Sequences, LongIteratorListWarnsOnceAtPositiveSafety) {
  // Warnings go to the current error port, so a string port stands in for it until the old one is
  // put back at the end.
  zv_pointer port = keep(zv_open_output_string(sc));
  zv_pointer old = zv_set_current_error_port(sc, port);
  zv_pointer big = keep(zv_eval_c_string(sc, "(make-list 20000 1)"));
  sc->safety = 0;
  EXPECT_EQ(zv_list_length(sc, object_to_list(sc, keep(zv_make_iterator(sc, big)))), 20000);
  EXPECT_EQ(std::string(zv_get_output_string(sc, port)), "");
  sc->safety = 1;
  EXPECT_EQ(zv_list_length(sc, object_to_list(sc, keep(zv_make_iterator(sc, big)))), 20000);
  std::string out = zv_get_output_string(sc, port);
  // Equal first and last positions mean the text occurs at most once. They are also equal when it
  // is absent, so the next check is needed as well.
  EXPECT_EQ(out.find("iterator is creating a very long list!"), out.rfind("iterator is creating a very long list!"));
  EXPECT_NE(out.find("iterator is creating a very long list!"), std::string::npos);
  zv_set_current_error_port(sc, old);
}

TEST_F(Sequences, CEntryPoints) {
  zv_pointer a = keep(zv_eval_c_string(sc, "(list 1 2)")), b = keep(zv_eval_c_string(sc, "(list 3)"));
  zv_pointer ab = keep(zv_append(sc, a, b));
  EXPECT_EQ(written(ab), "(1 2 3)");
  // The last argument is shared and not copied: the pair after 1 and 2 is b itself. The pairs of a
  // are copied, which is why a can be appended to again below.
  EXPECT_EQ(zv_cddr(ab), b);
  EXPECT_EQ(written(zv_append(sc, a, zv_make_integer(sc, 4))), "(1 2 . 4)");
  EXPECT_EQ(zv_append(sc, zv_nil(sc), b), b);
  EXPECT_EQ(written(zv_reverse(sc, a)), "(2 1)");
  // The third pair's cdr is set to the first pair. The point is that reversing such a list returns
  // at all, and with a pair.
  zv_pointer circle = keep(zv_eval_c_string(sc, "(let ((c (list 1 2 3))) (set-cdr! (cddr c) c) c)"));
  EXPECT_TRUE(zv_is_pair(zv_reverse(sc, circle)));
  EXPECT_TRUE(zv_is_iterator(zv_make_iterator(sc, a)));
  EXPECT_FALSE(zv_is_iterator(a));
}

TEST_F(Sequences, FuncletEntrySearchesTheLetAndItsOutletOnly) {
  // The lambda's own let holds deep and the next one out holds inner, so both are found. The let
  // of outer is two steps out and gives a null pointer, as does a first argument that is no
  // function.
  zv_pointer f = keep(zv_eval_c_string(sc, "(let ((outer 1)) (let ((inner 2)) (let ((deep 3)) (lambda () deep))))"));
  EXPECT_EQ(zv_integer(funclet_entry(sc, f, sym("deep"))), 3);
  EXPECT_EQ(zv_integer(funclet_entry(sc, f, sym("inner"))), 2);
  EXPECT_EQ(funclet_entry(sc, f, sym("outer")), nullptr);
  EXPECT_EQ(funclet_entry(sc, zv_make_integer(sc, 1), sym("deep")), nullptr);
}

TEST_F(Sequences, ObjectToLetOfInternalCellsIsFalse) {
  zv_pointer e = keep(zv_eval_c_string(sc, "(let ((x 1)) (curlet))"));
  // A let's slots are cells that are not Scheme values, and the answer for them is #f. The
  // unspecified object is a proper value and gets a different answer.
  EXPECT_EQ(object_to_let_p_p(sc, e->object.envr.slots), zv_f(sc));
  EXPECT_EQ(object_to_let_p_p(sc, zv_unspecified(sc)) == zv_f(sc), false);
}

} // namespace
