/* The collector: reachability (cycles, long and deep lists), the roots and
 * the recent-cell window, collection lists, weak references, references
 * that the mark routines must follow, process-wide cells left untouched,
 * releases that allocate or raise, and the mark stack's overflow path. */
#include <gtest/gtest.h>

#include <string.h>

#include <thread>

#include "core/blocks.h"
#include "core/cell.h"
#include "core/constants.h"
#include "core/gc.h"
#include "core/heap.h"
#include "data/numbers.h"
#include "data/strings.h"
#include "eval/error.h"
#include "fixture.h"

namespace {

/* The allocation trigger stays off (so no stress collection runs while a test
 * builds its data); the tests call gc explicitly. */
class Gc : public BareScheme {
protected:
  /* Collects after pushing the recent-cell window out of reach: only
   * reachability decides what survives. */
  int64_t full_gc() {
    sc->previous_free_heap_top = sc->free_heap_top;
    return gc(sc);
  }
  /* The free stack names only free cells, each once, and the heap's cells
   * are each either free or in use. */
  void expect_consistent_heap() {
    int64_t zeros = 0;
    for (int64_t i = 0; i < sc->heap_size; i++) {
      ASSERT_FALSE(is_marked(sc->heap[i]));
      zeros += (sc->heap[i]->tf.flag == 0);
    }
    for (zv_cell **p = sc->free_heap; p < sc->free_heap_top; p++) ASSERT_EQ((*p)->tf.flag, 0u);
    EXPECT_LE(free_heap_size(sc), zeros);
  }
};

TEST_F(Gc, UnreachableCellsAndCyclesAreCollected) {
  zv_pointer kept = pair(raw_real(1.0), sc->nil);
  sc->value = kept;
  zv_pointer lost = pair(raw_real(2.0), sc->nil);
  zv_pointer c1 = pair(sc->T, sc->nil), c2 = pair(c1, c1);
  set_cdr(c1, c2); /* a cycle through car and cdr */
  zv_pointer self = pair(sc->nil, sc->nil);
  set_car(self, self);
  full_gc();
  EXPECT_EQ(type(kept), T_PAIR);
  EXPECT_EQ(type(car(kept)), T_REAL);
  EXPECT_EQ(car(kept)->object.number.real_value, 1.0);
  for (zv_pointer p : {lost, c1, c2, self}) EXPECT_EQ(p->tf.flag, 0u);
  expect_consistent_heap();
}

TEST_F(Gc, RecentCellsSurviveWithinTheWindow) {
  /* a cell taken since the last collection and held only in a C local */
  zv_pointer fresh = raw_real(3.5);
  for (int i = 0; i < 50; i++) raw_real(0.0);
  gc(sc);
  EXPECT_EQ(type(fresh), T_REAL);
  EXPECT_EQ(fresh->object.number.real_value, 3.5);
  /* once the window has moved past it, it goes */
  full_gc();
  EXPECT_EQ(fresh->tf.flag, 0u);
}

TEST_F(Gc, AMillionElementListSurvives) {
  sc->gc_off = true;
  sc->value = sc->nil;
  for (int i = 0; i < 1000000; i++) sc->value = pair(small_ints[i & 1023], sc->value);
  sc->gc_off = false;
  full_gc();
  int64_t n = 0;
  for (zv_pointer p = sc->value; is_pair(p); p = cdr(p)) n++;
  EXPECT_EQ(n, 1000000);
  expect_consistent_heap();
  sc->value = sc->nil;
  EXPECT_GE(full_gc(), 1000000);
}

TEST_F(Gc, DeepNestingSurvives) {
  sc->gc_off = true;
  zv_pointer deep = sc->nil;
  for (int i = 0; i < 100000; i++) deep = pair(deep, raw_real(i));
  sc->value = deep;
  sc->gc_off = false;
  full_gc();
  int n = 0;
  for (zv_pointer p = sc->value; is_pair(p); p = car(p), n++) ASSERT_EQ(type(cdr(p)), T_REAL);
  EXPECT_EQ(n, 100000);
  /* and deep through vectors of one element each */
  sc->gc_off = true;
  zv_int vectors_before = sc->vectors->loc;
  zv_pointer v = sc->nil;
  for (int i = 0; i < 100000; i++) {
    block_t *b = mallocate(sc, sizeof(zv_pointer));
    zv_pointer nv = new_cell(sc, T_VECTOR | T_SAFE_PROCEDURE);
    nv->object.vector.length = 1;
    nv->object.vector.block = b;
    nv->object.vector.elements.objects = (zv_pointer *)b->dx.data;
    nv->object.vector.elements.objects[0] = v;
    add_to_gc_list(sc->vectors, nv);
    v = nv;
  }
  sc->value = v;
  sc->gc_off = false;
  full_gc();
  n = 0;
  for (zv_pointer p = sc->value; is_normal_vector(p); p = p->object.vector.elements.objects[0], n++) {}
  EXPECT_EQ(n, 100000);
  sc->value = sc->nil;
  full_gc();
  EXPECT_EQ(sc->vectors->loc, vectors_before);
}

TEST_F(Gc, RootsKeepWhatTheyReach) {
  /* a protection frame on the stack, the op stack and a scratch list */
  zv_pointer on_stack = raw_real(1.0), on_op_stack = raw_real(2.0), in_elist = raw_real(3.0), in_fresh_let = raw_real(4.0);
  sc->stack_end[0] = sc->nil;
  sc->stack_end[1] = sc->nil;
  sc->stack_end[2] = on_stack;
  sc->stack_end[3] = (zv_pointer)1;
  sc->stack_end += 4;
  *sc->op_stack_now++ = on_op_stack;
  set_car(cdr(sc->elist_3), in_elist);
  /* a let reached from curlet, its slot and value */
  zv_pointer slot = new_cell(sc, T_SLOT);
  slot->object.slt.sym = make_symbol(sc, "x");
  slot->object.slt.val = in_fresh_let;
  slot->object.slt.nxt = nullptr;
  zv_pointer let = new_cell(sc, T_LET);
  let->object.envr.slots = slot;
  let->object.envr.nxt = sc->nil;
  let->object.envr.id = 1;
  sc->curlet = let;
  full_gc();
  for (zv_pointer p : {on_stack, on_op_stack, in_elist, in_fresh_let}) EXPECT_EQ(type(p), T_REAL);
  EXPECT_EQ(type(slot), T_SLOT);
  EXPECT_EQ(type(let), T_LET);
  sc->stack_end -= 4;
  sc->op_stack_now--;
  sc->curlet = sc->nil;
  set_car(cdr(sc->elist_3), sc->nil);
  full_gc();
  for (zv_pointer p : {on_stack, on_op_stack, in_elist, in_fresh_let, slot, let}) EXPECT_EQ(p->tf.flag, 0u);
}

TEST_F(Gc, GensymsAreMarkedByTheirFlagInEveryInterpreter) {
  /* heap symbols flagged gensym (their names are irrelevant to marking) */
  zv_pointer g = new_cell(sc, T_SYMBOL | T_GENSYM);
  sc->value = pair(g, sc->nil);
  zv_pointer lost = new_cell(sc, T_SYMBOL | T_GENSYM);
  mark_routine_t table[NUM_TYPES];
  memcpy(table, mark_function, sizeof table);
  full_gc();
  EXPECT_EQ(type(g), T_SYMBOL);
  EXPECT_EQ(lost->tf.flag, 0u);
  EXPECT_EQ(memcmp(table, mark_function, sizeof table), 0) << "the process-wide table never changes";
}

TEST_F(Gc, ProcessWideCellsAreNeverWritten) {
  zv_pointer five = small_ints[5], eof = zv_eof_object(sc);
  uint64_t w5 = five->tf.flag, weof = eof->tf.flag;
  sc->value = pair(five, pair(eof, pair(sc->T, sc->nil)));
  full_gc();
  EXPECT_EQ(five->tf.flag, w5);
  EXPECT_EQ(eof->tf.flag, weof);
  EXPECT_FALSE(is_marked(sc->T));
}

TEST_F(Gc, DeadStringsReleaseTheirText) {
  sc->gc_off = true;
  zv_pointer keep = make_string_with_length(sc, "kept", 4);
  sc->value = keep;
  for (int i = 0; i < 100; i++) make_string_with_length(sc, "garbage", 7);
  sc->gc_off = false;
  zv_int listed = sc->strings->loc;
  full_gc();
  EXPECT_EQ(sc->strings->loc, listed - 100);
  EXPECT_STREQ(keep->object.string.svalue, "kept");
  for (zv_int i = 0; i < sc->strings->loc; i++) EXPECT_NE(sc->strings->list[i]->tf.flag, 0u);
}

TEST_F(Gc, WeakReferencesTurnFalseWhenTheirReferentDies) {
  zv_pointer cp = new_cell(sc, T_C_POINTER);
  cp->object.cptr.c_pointer = nullptr;
  cp->object.cptr.c_type = sc->F;
  cp->object.cptr.info = sc->F;
  cp->object.cptr.weak1 = raw_real(1.0);
  cp->object.cptr.weak2 = raw_real(2.0);
  add_to_gc_list(sc->weak_refs, cp);
  sc->value = pair(cp, pair(cp->object.cptr.weak2, sc->nil));
  full_gc();
  EXPECT_EQ(cp->object.cptr.weak1, sc->F);
  EXPECT_EQ(type(cp->object.cptr.weak2), T_REAL);
  EXPECT_EQ(sc->weak_refs->loc, 1);
  sc->value = pair(cp, sc->nil);
  full_gc();
  EXPECT_EQ(cp->object.cptr.weak2, sc->F);
  EXPECT_EQ(sc->weak_refs->loc, 0) << "both weak words #f: off the list";
}

/* References that a live cell holds are all traced: a view's underlying
 * vector, a typed hash table's typers, a C object's let, an escape's name,
 * a slot's setter and pending value, an iterator's current element. */
TEST_F(Gc, EveryReferenceOfALiveCellIsTraced) {
  zv_pointer under = new_cell(sc, T_FLOAT_VECTOR);
  under->object.vector.length = 0;
  under->object.vector.block = nullptr;
  block_t *vb = mallocate_block(sc);
  vb->ex.ex_info = nullptr;
  vb->nx.ksym = under;
  zv_pointer view = new_cell(sc, T_FLOAT_VECTOR | T_SUBVECTOR);
  view->object.vector.length = 0;
  view->object.vector.block = vb;

  zv_pointer key_typer = raw_real(1.0), value_typer = raw_real(2.0);
  zv_pointer procs = pair(sc->T, sc->T);
  procs->object.cons.opt1 = key_typer;
  procs->object.cons.o2.opt2 = value_typer;
  block_t *hb = callocate(sc, 2 * sizeof(hash_entry_t *));
  hb->nx.nx_int = 0;
  hb->ln.tag = 0;
  hb->ex.ex_ptr = procs;
  zv_pointer table = new_cell(sc, T_HASH_TABLE | T_TYPED_HASH_TABLE);
  table->object.hasher.mask = 1;
  table->object.hasher.elements = (hash_entry_t **)hb->dx.data;
  table->object.hasher.block = hb;

  zv_pointer e = new_cell(sc, T_LET);
  e->object.envr.slots = nullptr;
  e->object.envr.nxt = sc->nil;
  zv_pointer cobj = new_cell(sc, T_C_OBJECT);
  cobj->object.c_obj.e = e;
  cobj->object.c_obj.sc = sc;

  zv_pointer name = new_cell(sc, T_SYMBOL | T_GENSYM);
  zv_pointer esc = new_cell(sc, T_GOTO);
  esc->object.rexit.name = name;

  zv_pointer setter = raw_real(3.0), pending = raw_real(4.0);
  zv_pointer slot = new_cell(sc, T_SLOT | T_HAS_SETTER | T_HAS_PENDING_VALUE);
  slot->object.slt.sym = make_symbol(sc, "y");
  slot->object.slt.val = sc->nil;
  slot->object.slt.expr = setter;
  slot->object.slt.pending_value = pending;

  zv_pointer cur = pair(sc->nil, sc->nil);
  zv_pointer it = new_cell(sc, T_ITERATOR | T_MARK_SEQUENCE);
  it->object.iter.obj = sc->nil;
  it->object.iter.cur = cur;

  sc->value = pair(view, pair(table, pair(cobj, pair(esc, pair(slot, pair(it, sc->nil))))));
  full_gc();
  EXPECT_EQ(type(under), T_FLOAT_VECTOR);
  EXPECT_EQ(type(key_typer), T_REAL);
  EXPECT_EQ(type(value_typer), T_REAL);
  EXPECT_EQ(type(e), T_LET);
  EXPECT_EQ(type(name), T_SYMBOL);
  EXPECT_EQ(type(setter), T_REAL);
  EXPECT_EQ(type(pending), T_REAL);
  EXPECT_EQ(type(cur), T_PAIR);
  expect_consistent_heap();
}

/* Release actions run outside code last: an allocation made there neither
 * starts a collection nor reuses a cell whose release is still pending. */
zv_pointer pending_objects[300];
int pending_count = 0;
bool reused_pending = false;
int64_t calls_seen = -1;

void allocating_release(zv_scheme *sc, zv_pointer) {
  for (int i = 0; i < 100; i++) {
    zv_pointer p = new_cell(sc, T_REAL);
    for (int k = 0; k < pending_count; k++)
      if (p == pending_objects[k] && pending_objects[k]->object.c_obj.value != nullptr) reused_pending = true;
  }
  if (calls_seen != sc->gc_calls) reused_pending = true; /* a nested collection */
}

void counting_release(zv_scheme *, zv_pointer p) {
  p->object.c_obj.value = nullptr; /* released */
}

void both_releases(zv_scheme *sc, zv_pointer p) {
  allocating_release(sc, p);
  counting_release(sc, p);
}

/* The actions of the C objects' list are process-wide: a test that replaces
 * them puts the installed ones back, for the tests that run after it. */
struct KeptCObjectActions {
  gc_dead_action_t dead = gc_list_dead_action(GC_LIST_C_OBJECTS);
  gc_live_action_t live = gc_list_live_action(GC_LIST_C_OBJECTS);
  ~KeptCObjectActions() { set_gc_list_actions(GC_LIST_C_OBJECTS, dead, live); }
};

TEST_F(Gc, ReleasesThatAllocateGrowTheHeapInstead) {
  KeptCObjectActions kept;
  set_gc_list_actions(GC_LIST_C_OBJECTS, both_releases, nullptr);
  pending_count = 0;
  for (int i = 0; i < 300; i++) {
    zv_pointer p = new_cell(sc, T_C_OBJECT);
    p->object.c_obj.e = sc->nil;
    p->object.c_obj.value = (void *)1;
    add_to_gc_list(sc->c_objects, p);
    pending_objects[pending_count++] = p;
  }
  /* fill the heap with live data so that the releases must grow it */
  sc->w = sc->nil;
  while (free_heap_size(sc) > 100) sc->w = pair(sc->nil, sc->w);
  int64_t size = sc->heap_size;
  sc->gc_off = false;
  reused_pending = false;
  calls_seen = sc->gc_calls + 1;
  full_gc();
  set_gc_list_actions(GC_LIST_C_OBJECTS, nullptr, nullptr);
  EXPECT_FALSE(reused_pending);
  EXPECT_EQ(sc->c_objects->loc, 0);
  EXPECT_EQ(sc->gc_calls, calls_seen);
  EXPECT_GT(sc->heap_size, size);
  expect_consistent_heap();
}

void raising_release(zv_scheme *sc, zv_pointer) { zv_error(sc, sc->F, sc->nil); }

TEST_F(Gc, AnErrorInAReleaseLeavesTheCollectorConsistent) {
  for (int i = 0; i < 10; i++) {
    zv_pointer p = new_cell(sc, T_C_OBJECT);
    p->object.c_obj.e = sc->nil;
    add_to_gc_list(sc->c_objects, p);
  }
  KeptCObjectActions kept;
  set_gc_list_actions(GC_LIST_C_OBJECTS, raising_release, nullptr);
  EXPECT_EQ(catch_zv_error(sc, [&] { full_gc(); }), sc->F);
  set_gc_list_actions(GC_LIST_C_OBJECTS, nullptr, nullptr);
  EXPECT_FALSE(gc_in_progress(sc));
  sc->value = pair(raw_real(5.0), sc->nil);
  full_gc(); /* releases the rest, and collects normally */
  EXPECT_EQ(sc->c_objects->loc, 0);
  EXPECT_EQ(type(car(sc->value)), T_REAL);
  expect_consistent_heap();
}

#ifdef ZV_DEBUG
/* On a thread whose mark stack is new, the first growth of it fails: the
 * collector falls back to rescanning the heap and still marks everything. */
TEST_F(Gc, MarkStackOverflowFallsBackToRescanning) {
  sc->gc_off = true;
  zv_pointer deep = sc->nil;
  for (int i = 0; i < 50; i++) deep = pair(pair(deep, raw_real(i)), pair(raw_real(-i), sc->nil));
  sc->value = deep;
  sc->gc_off = false;
  std::thread t([&] {
    zv_alloc_failure_countdown = 1;
    full_gc();
    zv_alloc_failure_countdown = 0;
  });
  t.join();
  int n = 0;
  for (zv_pointer p = sc->value; is_pair(p); p = car(car(p)), n++) {
    ASSERT_EQ(type(cdr(car(p))), T_REAL);
    ASSERT_EQ(type(car(cdr(p))), T_REAL);
  }
  EXPECT_EQ(n, 50);
  expect_consistent_heap();
}
#endif

TEST_F(Gc, TheGcBuiltIn) {
  sc->gc_symbol = make_symbol(sc, "gc");
  sc->wrong_type_arg_symbol = make_symbol(sc, "wrong-type-arg");
  zv_pointer t = pair(sc->T, sc->nil), f = pair(sc->F, sc->nil), one = pair(small_ints[1], sc->nil);
  sc->value = pair(t, pair(f, pair(one, sc->nil)));
  set_car(cdr(sc->elist_3), t);
  int64_t calls = sc->gc_calls;
  EXPECT_EQ(g_gc(sc, f), sc->F);
  EXPECT_TRUE(sc->gc_off);
  EXPECT_EQ(sc->gc_calls, calls) << "(gc #f) does not collect";
  EXPECT_EQ(g_gc(sc, sc->nil), sc->unspecified);
  EXPECT_EQ(sc->gc_calls, calls + 1) << "(gc) collects even while switched off";
  EXPECT_TRUE(sc->gc_off);
  for (zv_pointer p = sc->elist_3; is_pair(p); p = cdr(p)) EXPECT_EQ(car(p), sc->nil);
  EXPECT_EQ(g_gc(sc, t), sc->unspecified);
  EXPECT_FALSE(sc->gc_off);
  EXPECT_EQ(sc->gc_calls, calls + 2);
  EXPECT_EQ(catch_zv_error(sc, [&] { g_gc(sc, one); }), sc->wrong_type_arg_symbol);
  EXPECT_FALSE(sc->gc_off) << "a bad argument leaves the switch alone";
  sc->gc_off = true;
}

TEST_F(Gc, CollectorSwitchAndSetters) {
  EXPECT_EQ(zv_gc_on(sc, false), sc->F);
  EXPECT_TRUE(sc->gc_off);
  EXPECT_EQ(zv_gc_on(sc, true), sc->T);
  EXPECT_FALSE(sc->gc_off);

  zv_pointer proc = raw_real(0.0), s1 = raw_real(1.0), s2 = raw_real(2.0);
  sc->value = proc;
  add_setter(sc, proc, s1);
  add_setter(sc, proc, s2);
  EXPECT_EQ(sc->setters_loc, 1);
  full_gc();
  EXPECT_EQ(type(s2), T_REAL) << "a setter is a root";
  EXPECT_EQ(s1->tf.flag, 0u);
}

} // namespace
