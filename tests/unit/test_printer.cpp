/* The object writer: shared-structure walk and labels, object_out in the
 * three forms, deep and long data, atoms and the default writer, format
 * ports, object->string and the C entries, write/display/newline.
 * The helpers at the top are shared with test_write_data.cpp. */
#include <string.h>

#include <initializer_list>
#include <string>

#include "core/blocks.h"
#include "core/constants.h"
#include "core/gc.h"
#include "core/heap.h"
#include "core/protect.h"
#include "core/stacks.h"
#include "core/symbols.h"
#include "data/lists.h"
#include "data/numbers.h"
#include "data/strings.h"
#include "fixture.h"
#include "io/ports.h"
#include "io/printer.h"

/* ---- shared helpers ---- */

/* The character cells as start-up makes them, for tests that run before the
 * character code does (cells already made are left alone). */
static void fill_character_cells(void) {
  // Codes listed here lose the generic text: the inner loop overwrites buf, so 7 goes from #\x7 to
  // #\alarm. The other codes outside 33..126 keep their hex form, as 200 keeps #\xc8.
  static const struct { int c; const char *name; } named[] = {
      {0, "#\\null"},    {7, "#\\alarm"},  {8, "#\\backspace"}, {9, "#\\tab"},     {10, "#\\newline"},
      {13, "#\\return"}, {27, "#\\escape"}, {32, "#\\space"},   {127, "#\\delete"}};
  for (int c = 0; c < 256; c++) {
    zv_pointer p = &character_cells[c];
    // The cell array is global, so a second set-up in the same process finds the cells filled and
    // skips them all.
    if (type(p) == T_CHARACTER) continue;
    set_full_type(p, T_CHARACTER | T_IMMUTABLE | T_UNHEAP);
    p->object.chr.c = uint8_t(c);
    // The longest text is #\backspace, 11 characters and a null, so 16 bytes are enough.
    char buf[16];
    if (c > 32 && c < 127)
      snprintf(buf, sizeof(buf), "#\\%c", c);
    else
      snprintf(buf, sizeof(buf), "#\\x%x", c);
    for (auto &n : named)
      if (n.c == c) snprintf(buf, sizeof(buf), "%s", n.name);
    // The terminating null is not copied; the length stored next tells readers where the name
    // ends.
    memcpy(p->object.chr.c_name, buf, strlen(buf));
    p->object.chr.length = int32_t(strlen(buf));
  }
}

// Puts into an interpreter record the tables, symbols, keywords and limits that the printer reads.
// It fills fields of sc and ends with init_circle_info, whose data printer_test_teardown gives
// back, so the two calls belong together in a fixture.
void printer_test_setup(zv_scheme *sc) {
  init_int_limits();
  init_ctables();
  init_pows();
  init_strings();
  init_port_tables();
  init_printer_tables();
  fill_character_cells();
// Each entry of the included list expands to one assignment. The third macro argument is ignored,
// so the symbols are all made here, whatever it says.
#define ZV_SYMBOL(field, name, when) sc->field = make_symbol(sc, name);
#include "core/symbol_fields.def"
#undef ZV_SYMBOL
  sc->readable_keyword = make_symbol(sc, ":readable");
  sc->display_keyword = make_symbol(sc, ":display");
  sc->write_keyword = make_symbol(sc, ":write");
  // Several expected texts depend on this value: a longer list is cut after twelve elements and
  // ends in "...". Tests that need another limit set the field themselves.
  sc->print_length = 12;
  // The largest integer means no limit on the text. ObjectToString checks that the field is back
  // at this value after calls that passed a limit.
  sc->objstr_max_len = ZV_INT_MAX;
  sc->float_format_precision = 16;
  // This limit and the string limit below lie far above the longest text whose size is checked
  // here, the 700001 bytes of the deep readable list, so output does not stop early on account of
  // them.
  sc->max_port_data_size = zv_int(1) << 62;
  sc->initial_string_port_length = 128;
  sc->max_string_length = zv_int(1) << 30;
  // With #f as the current output port, write, display and newline without a port argument produce
  // no text. WriteDisplayNewline relies on this and puts #f back when it is done.
  sc->output_port = sc->F;
  sc->has_openlets = false;
  init_circle_info(sc);
}

void printer_test_teardown(zv_scheme *sc) { free_circle_info(sc); }

/* obj written by object_out on a fresh string port. */
std::string print_text(zv_scheme *sc, zv_pointer obj, use_write_t mode) {
  zv_pointer port = zv_open_output_string(sc);
  object_out(sc, obj, port, mode);
  // The text is copied before the port is closed, because the buffer belongs to the port. Its
  // length comes from the port position, so no terminating null is needed and a null byte in the
  // output would be kept.
  std::string s((const char *)port_data(port), size_t(port_position(port)));
  zv_close_output_port(sc, port);
  return s;
}

// Conses from the last item to the first, so the order is kept without a reversal. The tail
// becomes the last cdr: items a and b with tail c give (a b . c), and with nil as the tail a
// proper list. No items gives the tail itself.
zv_pointer test_list(zv_scheme *sc, std::initializer_list<zv_pointer> items, zv_pointer tail) {
  zv_pointer lst = tail;
  for (auto it = items.end(); it != items.begin();) lst = cons(sc, *--it, lst);
  return lst;
}

/* A normal vector made through the cell layout; dims (rank > 1) adds a
 * dimension record to its element block. */
zv_pointer test_vector(zv_scheme *sc, std::initializer_list<zv_pointer> items, std::initializer_list<zv_int> dims) {
  zv_int len = zv_int(items.size());
  // An empty vector still gets room for one pointer, so that its block and element address are
  // real.
  block_t *b = mallocate(sc, sizeof(zv_pointer) * size_t(len > 0 ? len : 1));
  // A null here marks a vector of one dimension; only the branch for two or more sizes below
  // replaces it.
  b->ex.ex_info = nullptr;
  zv_pointer v = new_cell(sc, T_VECTOR | T_SAFE_PROCEDURE);
  v->object.vector.length = len;
  v->object.vector.block = b;
  v->object.vector.elements.objects = (zv_pointer *)b->dx.data;
  zv_int i = 0;
  for (zv_pointer x : items) v->object.vector.elements.objects[i++] = x;
  // A single size adds nothing to the length, so a dims list of zero or one entry leaves the
  // vector without a record.
  if (dims.size() > 1) {
    block_t *d = mallocate_block(sc);
    // The sizes live in a block of their own and the record d only points at its data. Nothing
    // here checks that their product equals the number of items; the caller must see to that.
    block_t *sizes = mallocate(sc, sizeof(zv_int) * dims.size());
    zv_int k = 0;
    for (zv_int n : dims) ((zv_int *)sizes->dx.data)[k++] = n;
    d->size = zv_int(dims.size());
    d->dx.i_ptr = (zv_int *)sizes->dx.data;
    d->nx.ix_ptr = nullptr;
    d->ln.needs_free = false;
    b->ex.ex_info = d;
  }
  /* the collection lists release the element block with the interpreter */
  add_to_gc_list((dims.size() > 1) ? sc->multivectors : sc->vectors, v);
  return v;
}

/* A vector of len elements, all x. */
zv_pointer test_filled_vector(zv_scheme *sc, zv_int len, zv_pointer x) {
  // Starts from an empty vector, which test_vector has already entered in the collector's list,
  // and then gives that same cell a block of len elements. Each slot holds the same pointer x, not
  // a copy, so a change made through one element shows in all of them.
  zv_pointer v = test_vector(sc, {}, {});
  block_t *b = mallocate(sc, sizeof(zv_pointer) * size_t(len));
  b->ex.ex_info = nullptr;
  v->object.vector.block = b;
  v->object.vector.elements.objects = (zv_pointer *)b->dx.data;
  v->object.vector.length = len;
  for (zv_int i = 0; i < len; i++) v->object.vector.elements.objects[i] = x;
  return v;
}

/* An equal?-style table (mask + 1 buckets) made through the cell layout. */
zv_pointer test_hash_table(zv_scheme *sc, std::initializer_list<std::pair<zv_pointer, zv_pointer>> entries, bool weak) {
  // Zeroed memory matters here: a bucket that receives no entry must read as a null chain. The
  // eight buckets go with mask 7 below, since a table of this kind has mask + 1 of them.
  block_t *hb = callocate(sc, 8 * sizeof(hash_entry_t *));
  // This field is the entry count. It starts at zero and goes up once for each pair added.
  hb->nx.nx_int = 0;
  hb->ln.tag = 0;
  hb->ex.ex_ptr = sc->nil;
  zv_pointer table = new_cell(sc, T_HASH_TABLE | (weak ? T_WEAK_HASH : 0));
  table->object.hasher.mask = 7;
  table->object.hasher.elements = (hash_entry_t **)hb->dx.data;
  table->object.hasher.block = hb;
  // Entries go to buckets by position and not by hash, which makes the order of printing
  // predictable but means that a look-up by key need not find them. Pass at most eight pairs: the
  // index wraps, so position 8 would give 8 & 7 = 0, the bucket of the first pair.
  int bucket = 0;
  for (auto &kv : entries) {
    hash_entry_t *e = mallocate_block(sc);
    e->dx.d_ptr = kv.first;
    e->ex.ex_ptr = kv.second;
    e->nx.next = nullptr;
    /* in order of iteration: bucket 0, 1, ... */
    table->object.hasher.elements[bucket++ & 7] = e;
    hb->nx.nx_int++;
  }
  return table;
}

// Turns the result of catch_zv_error into text, so that a failed comparison shows a readable name.
// A null, which means that nothing was raised, becomes "(none)".
std::string error_type_name(zv_pointer type) {
  return (type && is_symbol(type)) ? std::string(symbol_name(type)) : std::string("(none)");
}

/* ---- the fixture ---- */

class Printer : public PrinterScheme {
protected:
  std::string out(zv_pointer obj, use_write_t mode = P_WRITE) { return print_text(sc, obj, mode); }
  zv_pointer I(zv_int n) { return make_integer(sc, n); }
  zv_pointer S(const char *s) { return make_string_with_length(sc, s, zv_int(strlen(s))); }
  zv_pointer Y(const char *s) { return make_symbol(sc, s); }
  // The default tail is null and is replaced by nil in the body, because a default argument cannot
  // refer to the sc member.
  zv_pointer L(std::initializer_list<zv_pointer> items, zv_pointer tail = nullptr) {
    return test_list(sc, items, tail ? tail : sc->nil);
  }
  /* a list whose last cdr points back to its pair at index back_to */
  zv_pointer circular(std::initializer_list<zv_pointer> items, size_t back_to = 0) {
    // Needs at least one item and a back_to below their number. With items 1 2 3 4 and back_to 2
    // the target is the pair holding 3, which prints as (1 2 . #1=(3 4 . #1#)).
    zv_pointer lst = L(items);
    zv_pointer target = lst, last = lst;
    for (size_t i = 0; i < back_to; i++) target = cdr(target);
    while (is_pair(cdr(last))) last = cdr(last);
    set_cdr(last, target);
    return lst;
  }
  // The value of f is dropped; only the raised error type counts, and "(none)" comes back when f
  // returns normally.
  std::string error_of(zv_function f, zv_pointer args) {
    return error_type_name(catch_zv_error(sc, [&] { f(sc, args); }));
  }
};

/* ---- the walk and its labels ---- */

TEST_F(Printer, SharedAcyclicPartsGetNoLabels) {
  // x is reached twice, but no path leads from it back to itself. The walk therefore returns null,
  // and the writer prints the list in full at both places.
  zv_pointer x = L({I(1), I(2)});
  zv_pointer both = L({x, x});
  EXPECT_EQ(make_shared_info(sc, both, true), nullptr);
  EXPECT_EQ(out(both), "((1 2) (1 2))");
  /* a shared part next to a real cycle is still printed in full */
  zv_pointer c = circular({I(7)});
  // c is one pair whose cdr is itself. Its label must not make x, which is only shared, get one as
  // well.
  EXPECT_EQ(out(L({x, x, c})), "((1 2) (1 2) #1=(7 . #1#))");
}

TEST_F(Printer, SelfCdrIsLabelOne) {
  zv_pointer c = circular({I(1)});
  shared_info_t *ci = make_shared_info(sc, c, true);
  // A null here has to end the test, because the next lines read through the pointer.
  ASSERT_NE(ci, nullptr);
  // top is the number of labelled objects and the labels count from 1, so a single cycle has top 1
  // and label 1.
  EXPECT_EQ(ci->top, 1);
  EXPECT_EQ(peek_shared_ref(ci, c), 1);
  EXPECT_EQ(out(c), "#1=(1 . #1#)");
  EXPECT_EQ(out(c, P_DISPLAY), "#1=(1 . #1#)");
}

TEST_F(Printer, CyclicListsInWriteAndDisplay) {
  /* labelled objects are written in write mode, even by display */
  EXPECT_EQ(out(circular({I(1), I(2)}), P_DISPLAY), "#1=(1 2 . #1#)");
  // Plain display would show the string without quotes. Inside a labelled object the quotes
  // appear.
  EXPECT_EQ(out(circular({S("a"), I(2), I(3)}), P_DISPLAY), "#1=(\"a\" 2 3 . #1#)");
  EXPECT_EQ(out(circular({I(1), I(2), I(3), I(4)}, 2)), "(1 2 . #1=(3 4 . #1#))");
  // Here the cycle runs through the car and the cdr is nil, so the reference stands as an ordinary
  // element, with no dot before it.
  zv_pointer self_car = L({I(0)});
  set_car(self_car, self_car);
  EXPECT_EQ(out(self_car), "#1=(#1#)");
  /* two cycles get labels in the order the walk meets them again */
  zv_pointer a = circular({Y("a")}), b = circular({Y("b")});
  // b comes first in the outer list and therefore takes label 1, although a was made earlier.
  EXPECT_EQ(out(L({b, a})), "(#1=(b . #1#) #2=(a . #2#))");
  /* a circular list longer than print-length */
  sc->print_length = 3;
  EXPECT_EQ(out(circular({I(1), I(2), I(3), I(4), I(5)})), "#1=(1 2 3 ...)");
}

TEST_F(Printer, CyclicVectorsAndSharedLabels) {
  // A vector cannot hold itself before it exists, so slot 1 starts as nil and is patched on the
  // next line.
  zv_pointer v = test_vector(sc, {I(1), sc->nil}, {});
  v->object.vector.elements.objects[1] = v;
  EXPECT_EQ(out(v), "#1=#(1 #1#)");
  /* an object that contains a cycle and is reached twice */
  zv_pointer c = circular({I(9)});
  // The first visit writes the label and the contents, the second only the reference.
  EXPECT_EQ(out(test_vector(sc, {c, c}, {})), "#(#1=(9 . #1#) #1#)");
}

TEST_F(Printer, WalkStopsAtPrintLengthExceptReadable) {
  // The vector's reference to itself sits at index 5, past the print length of 3. A walk limited
  // to the visible elements never reaches it and returns null, so the text needs no label.
  sc->print_length = 3;
  zv_pointer v = test_vector(sc, {I(0), I(1), I(2), I(3), I(4), sc->nil}, {});
  v->object.vector.elements.objects[5] = v;
  EXPECT_EQ(make_shared_info(sc, v, true), nullptr);
  EXPECT_EQ(out(v), "#(0 1 2 ...)");
  // With false as the last argument the walk ignores print-length, goes through all six elements
  // and finds the cycle.
  shared_info_t *ci = make_shared_info(sc, v, false);
  ASSERT_NE(ci, nullptr);
  EXPECT_EQ(ci->top, 1);
}

TEST_F(Printer, CircularListEntriesIsLinear) {
  EXPECT_EQ(circular_list_entries(circular({I(1), I(2), I(3)})), 3);
  // The count is of distinct pairs, lead-in included: two pairs before the cycle and three on it
  // make 5.
  EXPECT_EQ(circular_list_entries(circular({I(1), I(2), I(3), I(4), I(5)}, 2)), 5);
  /* a long cycle: a quadratic count would not finish in time */
  zv_pointer big = sc->nil;
  for (int i = 0; i < 300000; i++) big = cons(sc, I(i & 7), big);
  zv_pointer last = big;
  while (is_pair(cdr(last))) last = cdr(last);
  set_cdr(last, big);
  EXPECT_EQ(circular_list_entries(big), 300000);
}

TEST_F(Printer, CyclicSequences) {
  // An object with no parts and a structure that is merely shared both give nil; only real cycles
  // are reported.
  EXPECT_EQ(cyclic_sequences_p_p(sc, I(1)), sc->nil);
  zv_pointer x = L({I(1), I(2)});
  EXPECT_EQ(cyclic_sequences_p_p(sc, L({x, x})), sc->nil);
  zv_pointer c = circular({I(1), I(2)});
  zv_pointer r = g_cyclic_sequences(sc, L({c}));
  ASSERT_TRUE(is_pair(r));
  // The comparison is of pointers: the result holds the circular list itself and not a copy.
  EXPECT_EQ(car(r), c);
  EXPECT_EQ(cdr(r), sc->nil);
  // The w field must be nil again on return, otherwise it would go on holding the result.
  EXPECT_EQ(sc->w, sc->nil);
}

/* The walk goes through the parts of lets, iterators, C pointers and hash
 * tables; a cycle through a C pointer, an iterator or a C object also labels
 * its container. */
TEST_F(Printer, WalkThroughOtherContainers) {
  // Looks for x by identity, without a look inside the elements. The list of results must itself
  // end, which it does since it is freshly built.
  auto contains = [&](zv_pointer lst, zv_pointer x) {
    for (; is_pair(lst); lst = cdr(lst))
      if (car(lst) == x) return true;
    return false;
  };
  // The cells of this test are filled field by field, because new_cell sets only the type and the
  // walk follows these pointers. The first cycle is let, slot value, list, let.
  zv_pointer slot = new_cell(sc, T_SLOT);
  slot->object.slt.sym = Y("v");
  slot->object.slt.nxt = nullptr;
  zv_pointer e = new_cell(sc, T_LET);
  e->object.envr.slots = slot;
  e->object.envr.nxt = sc->nil;
  slot->object.slt.val = L({e});
  zv_pointer r = cyclic_sequences_p_p(sc, e);
  EXPECT_TRUE(contains(r, e));
  // Only the let is reported here; the one-element list that leads back to it is not.
  EXPECT_EQ(proper_list_length(r), 1);

  zv_pointer it = new_cell(sc, T_ITERATOR);
  zv_pointer seq = L({it});
  it->object.iter.obj = seq;
  it->object.iter.cur = sc->nil;
  r = cyclic_sequences_p_p(sc, it);
  // For an iterator both ends count: the iterator and the sequence it runs over.
  EXPECT_TRUE(contains(r, it) && contains(r, seq));

  zv_pointer cp = new_cell(sc, T_C_POINTER);
  zv_pointer typ = L({cp});
  cp->object.cptr.c_type = typ;
  // With #f as info, the path through c_type is the only one that can produce the cycle.
  cp->object.cptr.info = sc->F;
  r = cyclic_sequences_p_p(sc, cp);
  EXPECT_TRUE(contains(r, cp) && contains(r, typ));

  // This pointer is reached from a hash table and leads back to it through its info list. The
  // table and the list are reported but the pointer is not, unlike the case above, where the walk
  // starts at the pointer.
  zv_pointer cp2 = new_cell(sc, T_C_POINTER);
  cp2->object.cptr.c_type = sc->F;
  zv_pointer t = test_hash_table(sc, {{Y("p"), cp2}}, false);
  zv_pointer info = L({t});
  cp2->object.cptr.info = info;
  r = cyclic_sequences_p_p(sc, t);
  EXPECT_TRUE(contains(r, t) && contains(r, info) && !contains(r, cp2));
}

/* A record made with no printer set-up at all still prints in full. */
TEST_F(Printer, WorksOnABareRecord) {
  zv_scheme *bare = make_bare_scheme();
  // print_length is the only printer field set here, so whatever else the two prints need must
  // come from the printer itself.
  bare->print_length = 12;
  zv_pointer lst = test_list(bare, {make_integer(bare, 1), make_integer(bare, 2), make_integer(bare, 3)}, bare->nil);
  EXPECT_EQ(print_text(bare, lst, P_WRITE), "(1 2 3)");
  zv_pointer c = test_list(bare, {make_integer(bare, 4)}, bare->nil);
  set_cdr(c, c);
  EXPECT_EQ(print_text(bare, c, P_WRITE), "#1=(4 . #1#)");
  // This call reads the record, so it has to come before the record is freed.
  free_circle_info(bare);
  free_bare_scheme(bare);
}

TEST_F(Printer, ManyLabelsAndRecordGrowth) {
  /* eight vectors that each hold all eight: eight labels, the record grows past 8 */
  zv_pointer vs[8];
  // The vectors are first filled with nil and patched afterwards, since each has to hold all
  // eight, itself included.
  for (auto &v : vs) v = test_vector(sc, {sc->nil, sc->nil, sc->nil, sc->nil, sc->nil, sc->nil, sc->nil, sc->nil}, {});
  for (auto &v : vs)
    for (int i = 0; i < 8; i++) v->object.vector.elements.objects[i] = vs[i];
  shared_info_t *ci = make_shared_info(sc, vs[0], false);
  ASSERT_NE(ci, nullptr);
  EXPECT_EQ(ci->top, 8);
  for (int i = 0; i < 8; i++) EXPECT_GT(peek_shared_ref(ci, vs[i]), 0);
  EXPECT_GE(ci->size, 8);
  /* many separate cycles in one list: label look-ups stay fast */
  zv_pointer lst = sc->nil;
  // Consing puts the newest cycle in front, so the one holding 0 comes last and gets label 5000,
  // the number searched for below.
  for (int i = 0; i < 5000; i++) lst = cons(sc, circular({I(i)}), lst);
  std::string s = out(lst, P_WRITE);
  // The first print ran under a print length of 12 and was cut short. Only a limit above 5000 lets
  // the last label appear.
  sc->print_length = 1 << 20;
  s = out(lst, P_WRITE);
  EXPECT_NE(s.find("#5000=(0 . #5000#)"), std::string::npos);
}

/* ---- readable forms of cycles ---- */

TEST_F(Printer, ReadableCycles) {
  // The readable form first binds <1> to a list without the cycle and then closes it with
  // set-cdr!, so that reading and evaluating the text rebuilds the structure.
  EXPECT_EQ(out(circular({I(1)}), P_READABLE), "(let ((<1> (list 1)))\n  (set-cdr! <1> <1>)   <1>)\n");
  EXPECT_EQ(out(circular({I(1), I(2), I(3)}), P_READABLE),
            "(let ((<1> (list 1 2 3)))\n  (set-cdr! (list-tail <1> 2) <1>)   <1>)\n");
  // The slot that refers to the vector itself is written as #f in the constructor call and filled
  // by the set! that follows. The final value of the let is the finished object.
  zv_pointer v = test_vector(sc, {I(1), sc->nil}, {});
  v->object.vector.elements.objects[1] = v;
  EXPECT_EQ(out(v, P_READABLE), "(let ((<1> (vector 1 #f)))\n  (set! (<1> 1) <1>)   <1>)\n");
  // immutable! has to wrap the result at the very end: the set! before it would otherwise act on a
  // locked vector.
  set_immutable(v);
  EXPECT_EQ(out(v, P_READABLE), "(let ((<1> (vector 1 #f)))\n  (set! (<1> 1) <1>)   (immutable! <1>))\n");
}

TEST_F(Printer, ReadableHashTableOnACycle) {
  zv_pointer t = test_hash_table(sc, {{Y("a"), sc->nil}}, false);
  // The entry's value is redirected to the table itself. In the text the table starts empty and
  // the entry is added afterwards, with its key quoted because it is a symbol.
  t->object.hasher.elements[0]->ex.ex_ptr = t;
  EXPECT_EQ(out(t, P_READABLE), "(let ((<1> (hash-table)))\n  (set! (<1> 'a) <1>)   <1>)\n");
}

/* ---- deep and long data ---- */

TEST_F(Printer, DeeplyNestedListsAndVectors) {
  const int depth = 100000;
  zv_pointer x = I(1);
  // One protected location is reused: after each step it holds the new outermost cell, from which
  // all the earlier levels can be reached.
  zv_int loc = zv_gc_protect(sc, x);
  for (int i = 0; i < depth; i++) {
    x = cons(sc, x, sc->nil);
    zv_gc_protect_via_location(sc, x, loc);
  }
  std::string s = out(x, P_WRITE);
  EXPECT_EQ(s, std::string(depth, '(') + "1" + std::string(depth, ')'));
  s = out(x, P_READABLE);
  // Each level adds "(list " and ")", 7 characters, and the 1 in the middle adds one more: 700001
  // in all.
  EXPECT_EQ(s.size(), size_t(depth) * 7 + 1);
  EXPECT_EQ(s.substr(0, 12), "(list (list ");

  zv_pointer v = I(2);
  for (int i = 0; i < depth; i++) {
    // Odd steps wrap in a vector and even steps in a list. The last step, 99999, is odd, so the
    // text starts with a vector. Half the levels take 3 characters and half take 2, which with the
    // innermost digit makes 250001.
    v = (i & 1) ? test_vector(sc, {v}, {}) : cons(sc, v, sc->nil);
    zv_gc_protect_via_location(sc, v, loc);
  }
  s = out(v, P_DISPLAY);
  EXPECT_EQ(s.size(), size_t(depth / 2) * 3 + size_t(depth / 2) * 2 + 1);
  EXPECT_EQ(s.substr(0, 6), "#((#((");

  /* quote abbreviations nest without recursion too */
  zv_pointer q = Y("z");
  for (int i = 0; i < depth; i++) {
    q = L({sc->quote_symbol, q});
    zv_gc_protect_via_location(sc, q, loc);
  }
  EXPECT_EQ(out(q), std::string(depth, '\'') + "z");
  zv_gc_unprotect_at(sc, loc);
  // The printer keeps its pending levels in its own frames; all of them must be gone once the
  // prints are over.
  EXPECT_EQ(sc->circle_info->frames_top, 0);
}

TEST_F(Printer, LongListsAndLongCycles) {
  const int n = 200000;
  zv_pointer lst = sc->nil;
  for (int i = n - 1; i >= 0; i--) lst = cons(sc, I(i % 10), lst);
  // The limit has to exceed the 200000 elements, or the length check below would see a cut list.
  sc->print_length = zv_int(1) << 40;
  // The digits number n, the spaces between them n - 1 and the parentheses 2, which gives 2n + 1,
  // or 400001.
  EXPECT_EQ(out(lst).size(), size_t(2 * n + 1));
  zv_pointer last = lst;
  while (is_pair(cdr(last))) last = cdr(last);
  set_cdr(last, lst);
  std::string s = out(lst);
  EXPECT_EQ(s.substr(0, 6), "#1=(0 ");
  EXPECT_EQ(s.substr(s.size() - 8), "9 . #1#)");
  sc->print_length = 12;
  // Even with a cycle of 200000 pairs, only the label and the first twelve elements are written.
  EXPECT_EQ(out(lst), "#1=(0 1 2 3 4 5 6 7 8 9 0 1 ...)");
}

/* Nesting through writers that recurse on their own (here hash tables) ends in
 * an error, not a crash. */
TEST_F(Printer, RecursionThroughOtherWritersIsBounded) {
  zv_pointer t = I(0);
  zv_int loc = zv_gc_protect(sc, t);
  for (int i = 0; i < 200000; i++) {
    t = test_hash_table(sc, {{Y("a"), t}}, false);
    zv_gc_protect_via_location(sc, t, loc);
  }
  zv_pointer port = zv_open_output_string(sc);
  // The depth is taken before the failing print, so that the stack can be set back to it. It is
  // kept as a count from stack_start and not as an address.
  int64_t depth = stack_depth(sc);
  zv_pointer err = catch_zv_error(sc, [&] { object_out(sc, t, port, P_WRITE); });
  EXPECT_EQ(error_type_name(err), "stack-too-big");
  // The error leaves object_out part-way, so its pushed entries and its lock are undone by hand
  // before the printer is used again.
  sc->stack_end = sc->stack_start + depth;
  sc->object_out_locked = false;
  /* the printer works again afterwards */
  EXPECT_EQ(out(L({I(1), I(2)})), "(1 2)");
  zv_gc_unprotect_at(sc, loc);
}

/* ---- atoms and the default writer ---- */

TEST_F(Printer, UniqueObjectsEofAndUndefined) {
  struct { zv_pointer obj; const char *display, *readable; } cases[] = {
      {sc->nil, "()", "()"},
      {sc->T, "#t", "#t"},
      {sc->F, "#f", "#f"},
      {sc->unspecified, "#<unspecified>", "#<unspecified>"},
      {sc->no_value, "#<unspecified>", "#<unspecified>"},
      {sc->unused, "#<unused>", "#<unused>"},
      {sc->undefined, "#<undefined>", "#<undefined>"},
      {eof_object, "#<eof>", "(begin #<eof>)"},
  };
  // Display and write share one expected text; only the end-of-file object reads differently in
  // the readable form.
  for (auto &c : cases) {
    EXPECT_EQ(out(c.obj, P_DISPLAY), c.display);
    EXPECT_EQ(out(c.obj, P_WRITE), c.display);
    EXPECT_EQ(out(c.obj, P_READABLE), c.readable);
  }
  zv_pointer u = make_undefined(sc, "foo"); /* the reader's #foo */
  EXPECT_EQ(out(u, P_WRITE), "#foo");
  EXPECT_EQ(out(u, P_READABLE), "(with-input-from-string \"#foo\" read)");
}

TEST_F(Printer, NumbersThroughTheNumberPrinter) {
  zv_pointer nums[] = {I(0), I(-7), I(1234567890123), make_real(sc, 0.1), make_real(sc, 1e21),
                       make_real(sc, -2.5), make_ratio(sc, 1, 3), make_complex(sc, 1.5, -2.0), real_NaN,
                       real_infinity};
  // The expected text comes from the number formatter itself, so this checks that the writer
  // passes it on unchanged. The precision of 16 must match float_format_precision from the set-up.
  for (zv_pointer p : nums) {
    zv_int len;
    std::string expected;
    if (is_integer(p))
      expected = integer_to_string(sc, integer(p), &len);
    else {
      char *t = number_to_string_base_10(sc, p, 0, 16, 'g', &len);
      expected.assign(t, size_t(len));
    }
    EXPECT_EQ(out(p, P_DISPLAY), expected);
    EXPECT_EQ(out(p, P_READABLE), expected);
  }
  /* a printed integer keeps its text; a mutable one never does */
  zv_pointer n = I(987654);
  // The check before the print shows that the text is stored by printing and not when the integer
  // is made. The print after it must give the same digits.
  EXPECT_FALSE(has_number_name(n));
  out(n);
  EXPECT_TRUE(has_number_name(n));
  EXPECT_EQ(out(n), "987654");
  zv_pointer m = make_mutable_integer(sc, 55);
  EXPECT_EQ(out(m), "55");
  EXPECT_FALSE(has_number_name(m));
  /* a text of 22 bytes or more is never cached */
  zv_pointer r = make_real(sc, 1.2345678901234567e-300);
  std::string rs = out(r);
  // Compares with the real length, so the check holds whichever side of the 21-byte limit the
  // formatted number falls on.
  EXPECT_EQ(has_number_name(r), rs.size() <= 21);
  /* inside a list, on a string port */
  EXPECT_EQ(out(L({I(12), make_real(sc, 0.5), n})), "(12 0.5 987654)");
}

TEST_F(Printer, CharactersRandomStatesAndTags) {
  zv_pointer a = &character_cells['a'];
  EXPECT_EQ(out(a, P_DISPLAY), "a");
  EXPECT_EQ(out(a, P_WRITE), "#\\a");
  EXPECT_EQ(out(&character_cells[0]), "#\\null");
  EXPECT_EQ(out(&character_cells[200]), "#\\xc8");
  EXPECT_EQ(out(&character_cells[127]), "#\\delete");
  EXPECT_EQ(out(&character_cells[' ']), "#\\space");

  zv_pointer rng = new_cell(sc, T_RANDOM_STATE);
  rng->object.rng.seed = 123;
  rng->object.rng.carry = 456;
  EXPECT_EQ(out(rng), "#<rng 123 456>");
  EXPECT_EQ(out(rng, P_READABLE), "(random-state 123 456)");

  // These cells get no contents besides their type, so the tag must be written from the type
  // alone, in all three modes.
  struct { cell_type_t t; const char *text; } tags[] = {
      {T_COUNTER, "#<counter>"}, {T_STACK, "#<stack>"}, {T_CATCH, "#<catch>"}, {T_DYNAMIC_WIND, "#<dynamic-wind>"}};
  for (auto &t : tags) {
    zv_pointer p = new_cell(sc, t.t);
    for (use_write_t m : {P_DISPLAY, P_WRITE, P_READABLE}) EXPECT_EQ(out(p, m), t.text);
  }
}

TEST_F(Printer, DefaultWriterDescribesOddCells) {
  // The cells are made on the C stack and zeroed, which gives type 0 and lets the test set any
  // bits it likes.
  zv_cell freed;
  memset((void *)&freed, 0, sizeof(freed));
  EXPECT_EQ(out(&freed), "<free cell! type: free-cell? (0), opt_op: 0, flags: #x0>");
  zv_cell odd;
  memset((void *)&odd, 0, sizeof(odd));
  // The flags add up to the printed value: 0x11 for type 17, 0x200 for bit 9 and 0x1000000 for the
  // immutable bit give 0x1000211.
  set_full_type(&odd, uint64_t(T_BIG_REAL) | T_IMMUTABLE | bit(9));
  EXPECT_EQ(out(&odd), "<unknown object! type: big-real? (17), opt_op: 0, flags: #x1000211 ?1? immutable>");
}

/* ---- format ports, object->string and the C entries ---- */

TEST_F(Printer, FormatPortsAreRecycled) {
  zv_pointer p1 = open_format_port(sc);
  port_write_text(sc, p1, "hello");
  close_format_port(sc, p1);
  zv_pointer p2 = open_format_port(sc);
  // The port just given back is handed out again, with its position at 0 and a null as first byte,
  // so that none of the old text shows.
  EXPECT_EQ(p2, p1);
  EXPECT_EQ(port_position(p2), 0);
  EXPECT_EQ(port_data(p2)[0], 0);
  // p2 is still in use here, so a second request must yield another port.
  zv_pointer p3 = open_format_port(sc);
  EXPECT_NE(p3, p2);
  EXPECT_TRUE(is_unheap(p3) || type(p3) == T_OUTPUT_PORT);
  close_format_port(sc, p3);
  close_format_port(sc, p2);
  /* a port closed by someone while handed out is usable again */
  zv_pointer p4 = open_format_port(sc);
  zv_close_output_port(sc, p4);
  close_format_port(sc, p4);
  zv_pointer p5 = open_format_port(sc);
  port_write_text(sc, p5, "ok");
  EXPECT_EQ(std::string((const char *)port_data(p5), 2), "ok");
  close_format_port(sc, p5);
}

TEST_F(Printer, ObjectToString) {
  auto call = [&](std::initializer_list<zv_pointer> args) {
    zv_pointer r = g_object_to_string(sc, L(args));
    // An object->string result is read by its length, so the expected texts are compared byte for
    // byte.
    return std::string(string_value(r), size_t(string_length(r)));
  };
  EXPECT_EQ(call({S("ab")}), "\"ab\"");
  EXPECT_EQ(call({S("ab"), sc->F}), "ab");
  EXPECT_EQ(call({S("ab"), sc->display_keyword}), "ab");
  EXPECT_EQ(call({S("ab"), sc->write_keyword}), "\"ab\"");
  // The quoted text would take 12 characters. A limit of 8 keeps five of them, the opening quote
  // and abcd, and spends the other three on the dots.
  EXPECT_EQ(call({S("abcdefghij"), sc->T, I(8)}), "\"abcd...");
  // Below three characters the dots are still written whole, so the result may be longer than the
  // limit.
  EXPECT_EQ(call({S("abcdef"), sc->T, I(2)}), "...");
  // The text with its quotes is exactly 5 characters, and a text that just fits is not cut.
  EXPECT_EQ(call({S("abc"), sc->T, I(5)}), "\"abc\"");
  EXPECT_EQ(call({eof_object, sc->readable_keyword}), "(begin #<eof>)");
  EXPECT_EQ(call({sc->undefined, sc->readable_keyword}), "#<undefined>");
  /* a long list stops as soon as the text reaches the limit */
  zv_pointer lst = sc->nil;
  for (int i = 0; i < 1000; i++) lst = cons(sc, I(1), lst);
  sc->print_length = 100000;
  EXPECT_EQ(call({lst, sc->T, I(10)}), "(1 1 1 1 1");
  // One more than the ten characters above: 8 characters of text and three dots make 11. At a
  // limit of 10 the list stops at the limit with no dots.
  EXPECT_EQ(call({lst, sc->T, I(11)}), "(1 1 1 1...");
  EXPECT_EQ(sc->objstr_max_len, ZV_INT_MAX);
  /* errors */
  EXPECT_EQ(error_of(g_object_to_string, L({I(1), Y("a")})), "wrong-type-arg");
  EXPECT_EQ(error_of(g_object_to_string, L({I(1), sc->T, I(-1)})), "out-of-range");
  EXPECT_EQ(error_of(g_object_to_string, L({I(1), sc->readable_keyword, S("x")})), "wrong-type-arg");
  EXPECT_EQ(error_of(g_object_to_string, L({I(1), sc->T, S("x")})), "wrong-type-arg");
  // A readable text cut short could not be read back, so a limit below its 8 characters raises an
  // error where the write form would shorten it.
  EXPECT_EQ(error_of(g_object_to_string, L({S("abcdef"), sc->readable_keyword, I(5)})), "out-of-range");
  EXPECT_TRUE(sc->has_openlets) << "an error gives methods back";
}

TEST_F(Printer, CEntries) {
  char *s = zv_object_to_c_string(sc, nil_string);
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s, "\"\"");
  // The C string belongs to the caller, who has to release it with free.
  free(s);
  s = zv_object_to_c_string(sc, L({I(1), S("x")}));
  EXPECT_STREQ(s, "(1 \"x\")");
  free(s);
  zv_pointer str = zv_object_to_string(sc, S("q"), true);
  EXPECT_EQ(std::string(string_value(str)), "\"q\"");
  str = zv_object_to_string(sc, S("q"), false);
  EXPECT_EQ(std::string(string_value(str)), "q");
  /* the text of a string that fills the format port's buffer exactly */
  std::string big(130, 'b');
  str = zv_object_to_string(sc, S(big.c_str()), false);
  EXPECT_EQ(std::string(string_value(str), size_t(string_length(str))), big);
}

/* ---- write, display and newline ---- */

TEST_F(Printer, WriteDisplayNewline) {
  zv_pointer port = zv_open_output_string(sc);
  // Reads the port without emptying it, so each expected text below contains all that was written
  // before.
  auto text = [&] { return std::string(zv_get_output_string(sc, port)); };
  // EXPECT_EQ compares pointers here, which works because a small integer such as 1 is the same
  // cell each time it is made.
  EXPECT_EQ(g_display(sc, L({I(1), sc->F})), I(1));
  EXPECT_EQ(g_write(sc, L({I(1), sc->F})), I(1));
  EXPECT_EQ(g_newline(sc, L({sc->F})), &character_cells['\n']);
  EXPECT_EQ(g_newline(sc, sc->nil), &character_cells['\n']); /* current output port #f */
  g_write(sc, L({S("a"), port}));
  g_display(sc, L({S("a"), port}));
  g_newline(sc, L({port}));
  g_display_2(sc, L({&character_cells['c'], port}));
  EXPECT_EQ(text(), "\"a\"a\nc");
  // The one-argument forms below take their port from this field, so it must be set before them.
  sc->output_port = port;
  write_p_p(sc, &character_cells['d']);
  display_p_p(sc, &character_cells['e']);
  newline_p(sc);
  display_p_pp(sc, L({S("s")}), port);
  write_p_pp(sc, Y("y"), port);
  newline_p_p(sc, port);
  EXPECT_EQ(text(), "\"a\"a\nc#\\de\n(\"s\")y\n");
  zv_pointer w = S("w");
  EXPECT_EQ(zv_write(sc, w, port), w);
  zv_newline(sc, port);
  EXPECT_EQ(zv_display(sc, w, port), w);
  // A newline sent to #f leaves no trace: the next text ends in w.
  zv_newline(sc, sc->F);
  EXPECT_EQ(text(), "\"a\"a\nc#\\de\n(\"s\")y\n\"w\"\nw");
  sc->output_port = sc->F;
  /* display_f writes nothing */
  EXPECT_EQ(g_display_f(sc, L({I(5), port})), I(5));

  /* errors: a closed port, and something that is not a port */
  zv_pointer closed = zv_open_output_string(sc);
  zv_close_output_port(sc, closed);
  EXPECT_EQ(error_of(g_display, L({I(1), closed})), "wrong-type-arg");
  EXPECT_EQ(error_of(g_write, L({I(1), closed})), "wrong-type-arg");
  EXPECT_EQ(error_of(g_newline, L({closed})), "wrong-type-arg");
  EXPECT_EQ(error_of(g_display, L({I(1), I(2)})), "wrong-type-arg");
  EXPECT_EQ(error_of(g_write, L({I(1), I(2)})), "wrong-type-arg");
  EXPECT_EQ(error_of(g_newline, L({I(2)})), "wrong-type-arg");
  EXPECT_EQ(error_type_name(catch_zv_error(sc, [&] { zv_display(sc, I(1), closed); })), "wrong-type-arg");
  EXPECT_EQ(error_type_name(catch_zv_error(sc, [&] { zv_write(sc, I(1), I(4)); })), "wrong-type-arg");
  EXPECT_EQ(zv_display(sc, I(1), sc->F), I(1));
}

TEST_F(Printer, DisplayChooser) {
  // Plain symbols serve as the functions, since the chooser only hands back one of them. A literal
  // #f as the port picks display_f, another second argument picks display_2, and a call with one
  // argument keeps the function passed in.
  zv_pointer f = Y("display-record");
  sc->display_f = Y("display-f");
  sc->display_2 = Y("display-2");
  EXPECT_EQ(display_chooser(sc, f, 2, L({Y("display"), Y("x"), sc->F}), false), sc->display_f);
  EXPECT_EQ(display_chooser(sc, f, 2, L({Y("display"), Y("x"), Y("p")}), false), sc->display_2);
  EXPECT_EQ(display_chooser(sc, f, 1, L({Y("display"), Y("x")}), false), f);
}

/* ---- the collector while printing ---- */

TEST_F(Printer, CollectionsWhilePrinting) {
  // The table is weak and is reached from two places in x, so the collections below also meet weak
  // entries while they are being printed over and over.
  zv_pointer t = test_hash_table(sc, {{Y("k"), L({make_real(sc, 1.5), S("s")})}}, true);
  zv_pointer v = test_vector(sc, {t, L({I(1), make_ratio(sc, 2, 3)}), S("v")}, {});
  zv_pointer x = L({v, circular({I(4), I(5)}), t});
  // x has to be protected before the collector is switched on, as only C variables refer to it.
  zv_int loc = zv_gc_protect(sc, x);
  sc->gc_off = false;
  std::string first = out(x);
  // Each round prints into a new string and then collects. A part of x freed too early would
  // change the text of a later round.
  for (int i = 0; i < 200; i++) {
    zv_pointer s = zv_object_to_string(sc, x, true);
    ASSERT_EQ(std::string(string_value(s), size_t(string_length(s))), first);
    gc(sc);
  }
  sc->gc_off = true;
  /* the table is shared but on no cycle: written in full twice */
  EXPECT_EQ(first,
            "(#((weak-hash-table 'k (1.5 \"s\")) (1 2/3) \"v\") #1=(4 5 . #1#) (weak-hash-table 'k (1.5 \"s\")))");
  zv_gc_unprotect_at(sc, loc);
}
