/* The heap: start state, growth policy and limit, explicit resizing,
 * allocation failures, permanent and big cells, removal from the heap. */
#include <gtest/gtest.h>

#include <string.h>

#include "core/blocks.h"
#include "core/cell.h"
#include "core/gc.h"
#include "core/heap.h"
#include "core/opcodes.h"
#include "core/stacks.h"
#include "core/symbols.h"
#include "data/strings.h"
#include "fixture.h"

namespace {

class Heap : public BareScheme {
protected:
  /* Conses n pairs onto the list kept in `value` (a root). */
  void grow_live_list(int64_t n) {
    for (int64_t i = 0; i < n; i++) sc->value = pair(sc->nil, sc->value);
  }
  /* Takes garbage cells until only `left` cells are free. */
  void fill_with_garbage(int64_t left) {
    while (free_heap_size(sc) > left) new_heap_cell_unchecked(sc)->tf.flag = T_INTEGER;
  }
};

TEST_F(Heap, StartState) {
  EXPECT_EQ(sc->heap_size, 64000);
  EXPECT_LE(free_heap_size(sc), sc->heap_size);
  EXPECT_GT(free_heap_size(sc), 60000);
  EXPECT_EQ(sc->free_heap_trigger, sc->free_heap + 64);
  EXPECT_EQ(sc->gc_temps_size, 256);
  EXPECT_DOUBLE_EQ(sc->gc_resize_heap_fraction, 0.8);
  EXPECT_DOUBLE_EQ(sc->gc_resize_heap_by_4_fraction, 0.67);
  EXPECT_EQ(sc->max_heap_size, int64_t(1) << 62);
  for (int64_t i : {int64_t(0), int64_t(1), int64_t(31999), int64_t(63999)})
    EXPECT_EQ(heap_location(sc, sc->heap[i]), i);
  /* every free-stack entry is a free heap cell */
  for (zv_cell **p = sc->free_heap; p < sc->free_heap_top; p++) ASSERT_EQ((*p)->tf.flag, 0u);
}

TEST_F(Heap, WithCollectorOffFillingQuadruples) {
  ASSERT_TRUE(sc->gc_off);
  int64_t calls = sc->gc_calls;
  int64_t sizes[] = {256000, 1024000};
  for (int64_t want : sizes) {
    while (sc->heap_size < want) new_cell(sc, T_INTEGER);
    EXPECT_EQ(sc->heap_size, want);
    EXPECT_EQ(sc->heap_size % 32, 0);
    EXPECT_LE(free_heap_size(sc), sc->heap_size);
  }
  EXPECT_EQ(sc->gc_calls, calls);
  EXPECT_EQ(heap_location(sc, sc->heap[1000000]), 1000000);
}

/* After a collection: no growth when 80 % or more was freed; otherwise x2
 * when at least 67 % of the heap is free, else x4. */
TEST_F(Heap, GrowthPolicyAfterACollection) {
  struct { int64_t live; int64_t size_after; } cases[] = {{0, 64000}, {16000, 128000}, {32000, 256000}};
  for (auto &k : cases) {
    zv_scheme *s = make_bare_scheme();
    std::swap(s, sc);
    sc->value = sc->nil;
    grow_live_list(k.live);
    fill_with_garbage(100);
    sc->gc_off = false;
    int64_t calls = sc->gc_calls;
    try_to_call_gc(sc);
    EXPECT_EQ(sc->gc_calls, calls + 1);
    EXPECT_EQ(sc->heap_size, k.size_after) << k.live << " live pairs";
    std::swap(s, sc);
    free_bare_scheme(s);
  }
}

TEST_F(Heap, ExplicitResize) {
  resize_heap_to(sc, 50000);
  EXPECT_EQ(sc->heap_size, 64000);
  resize_heap_to(sc, 64000);
  EXPECT_EQ(sc->heap_size, 64000);
  sc->gc_stats = 2;
  int64_t free_before = free_heap_size(sc);
  testing::internal::CaptureStderr();
  resize_heap_to(sc, 100000);
  std::string report = testing::internal::GetCapturedStderr();
  EXPECT_EQ(sc->heap_size, 128000);
  EXPECT_EQ(free_heap_size(sc), free_before + 64000);
  EXPECT_NE(report.find("heap grows to 128000"), std::string::npos) << report;
  EXPECT_NE(report.find("requested 100000"), std::string::npos) << report;
}

TEST_F(Heap, GrowthPastTheLimitRaisesHeapTooBig) {
  sc->max_heap_size = 200000;
  sc->gc_off = false;
  sc->value = sc->nil;
  zv_pointer err = catch_zv_error(sc, [&] { grow_live_list(1000000); });
  ASSERT_EQ(err, make_symbol(sc, "heap-too-big"));
  EXPECT_EQ(sc->heap_size, 256000) << "the growth stands";
  zv_pointer info = sc->elist_3;
  EXPECT_STREQ(car(info)->object.string.svalue, "heap has grown past (*zv* 'max-heap-size): ~S > ~S");
  EXPECT_EQ(car(cdr(info))->object.number.integer_value, 200000);
  EXPECT_EQ(car(cdr(cdr(info)))->object.number.integer_value, 256000);
  /* the heap is usable, and the next growth raises again */
  EXPECT_EQ(catch_zv_error(sc, [&] { grow_live_list(10); }), nullptr);
  EXPECT_EQ(catch_zv_error(sc, [&] { grow_live_list(1000000); }), make_symbol(sc, "heap-too-big"));
}

/* Past the limit the heap grows no more: every later growth it needs raises
 * at once, whether the collector runs or not, and the raise's handling takes
 * the cells the trigger kept back. A collection that leaves room enough goes
 * on without growing or raising. */
TEST_F(Heap, PastTheLimitTheHeapGrowsNoMore) {
  sc->max_heap_size = 200000;
  sc->gc_off = false;
  sc->value = sc->nil;
  ASSERT_EQ(catch_zv_error(sc, [&] { grow_live_list(1000000); }), make_symbol(sc, "heap-too-big"));
  ASSERT_EQ(sc->heap_size, 256000);
  for (bool gc_off : {false, false, true, false}) {
    sc->value = sc->nil; /* what filled the heap is dropped */
    sc->gc_off = false;
    gc(sc);
    sc->gc_off = gc_off;
    EXPECT_EQ(catch_zv_error(sc, [&] { grow_live_list(1000000); }), make_symbol(sc, "heap-too-big")) << gc_off;
    EXPECT_EQ(sc->heap_size, 256000) << gc_off;
    EXPECT_FALSE(growth_is_raising(sc));
  }
  sc->gc_off = false;
  sc->value = sc->nil;
  grow_live_list(100000);
  fill_with_garbage(100);
  EXPECT_EQ(catch_zv_error(sc, [&] { try_to_call_gc(sc); }), nullptr);
  EXPECT_EQ(sc->heap_size, 256000);
  EXPECT_GT(free_heap_size(sc), 100000);
}

/* A growth of the heap refuses a call that is gathering a cyclic argument
 * list, before it grows: the list walked by the code register (the rest of
 * the arguments of the call beside the op stack's top, or a call itself) or
 * waiting in an argument frame. The message names the call's arguments. A
 * cyclic list anywhere else is no concern of the growth. */
TEST_F(Heap, GrowthRefusesTheGatheringOfACyclicArgumentList) {
  sc->syntax_error_symbol = make_symbol(sc, "syntax-error");
  zv_pointer a = make_symbol(sc, "a");
  zv_pointer args = pair(a, pair(a, sc->nil));
  set_cdr(cdr(args), args);
  zv_pointer call = pair(make_symbol(sc, "f"), args);
  sc->value = call;
  enum route { GENERAL_LOOP, FAST_PATH, FRAME, ELSEWHERE };
  for (route r : {GENERAL_LOOP, FAST_PATH, FRAME, ELSEWHERE}) {
    zv_pointer *ops = sc->op_stack_now;
    int64_t depth = stack_depth(sc), size = sc->heap_size;
    sc->code = sc->nil;
    if (r == GENERAL_LOOP) {
      push_op_stack_call(sc, a, call);
      sc->code = cdr(args);
    } else if (r == FAST_PATH)
      sc->code = call;
    else
      push_stack(sc, r == FRAME ? OP_EVAL_ARGS4 : OP_GC_PROTECT, pair(cdr(args), sc->nil), call);
    zv_pointer err = catch_zv_error(sc, [&] { resize_heap_to(sc, 2 * size); });
    sc->op_stack_now = ops;
    sc->stack_end = sc->stack_start + depth;
    if (r == ELSEWHERE) {
      EXPECT_EQ(err, nullptr);
      EXPECT_EQ(sc->heap_size, 2 * size);
      continue;
    }
    EXPECT_EQ(err, sc->syntax_error_symbol) << r;
    EXPECT_STREQ(car(sc->elist_2)->object.string.svalue, "attempt to evaluate a circular list: ~A") << r;
    EXPECT_EQ(cadr(sc->elist_2), args) << r;
    EXPECT_EQ(sc->heap_size, size) << r;
    EXPECT_FALSE(growth_is_raising(sc)) << r;
  }
  sc->code = sc->nil;
}

TEST_F(Heap, CheckFreeHeapSizeCollectsOnceThenGrows) {
  int64_t calls = sc->gc_calls;
  check_free_heap_size(sc, 300000);
  EXPECT_EQ(sc->gc_calls, calls + 1) << "collects even while the collector is off";
  EXPECT_GE(free_heap_size(sc), 300000);
  EXPECT_EQ(sc->heap_size % 32, 0);
  int64_t size = sc->heap_size;
  check_free_heap_size(sc, 1000);
  EXPECT_EQ(sc->heap_size, size);
}

#ifdef ZV_DEBUG
/* A failed allocation raises out-of-memory; the heap keeps its cells and
 * takes only the small growth that leaves the error's handling room. */
TEST_F(Heap, FailedGrowthLeavesTheHeapIntact) {
  zv_pointer oom = sc->out_of_memory_symbol;
  /* 1st C allocation (the pointer array): warning, then the smaller retry succeeds */
  testing::internal::CaptureStderr();
  zv_alloc_failure_countdown = 1;
  EXPECT_EQ(catch_zv_error(sc, [&] { resize_heap_to(sc, 0); }), nullptr);
  std::string warning = testing::internal::GetCapturedStderr();
  EXPECT_NE(warning.find("heap reallocation failed!"), std::string::npos);
  EXPECT_EQ(sc->heap_size, 128000);

  /* 2nd (the free stack) or 3rd (the chunk) failing: out-of-memory, and the
   * small growth (which succeeds here) */
  for (int which : {2, 3}) {
    int64_t size = sc->heap_size, nfree = free_heap_size(sc);
    zv_pointer *top = (zv_pointer *)sc->free_heap_top;
    (void)top;
    zv_alloc_failure_countdown = which;
    EXPECT_EQ(catch_zv_error(sc, [&] { resize_heap_to(sc, 0); }), oom) << which;
    zv_alloc_failure_countdown = 0;
    EXPECT_EQ(sc->heap_size, size + 64000);
    EXPECT_EQ(free_heap_size(sc), nfree + 64000);
    for (zv_cell **p = sc->free_heap; p < sc->free_heap_top; p++) ASSERT_EQ((*p)->tf.flag, 0u);
  }
  /* a request beyond the address space is refused cleanly */
  EXPECT_EQ(catch_zv_error(sc, [&] { resize_heap_to(sc, int64_t(1) << 61); }), oom);
  EXPECT_EQ(sc->heap_size, 320000);
  resize_heap_to(sc, 0);
  EXPECT_EQ(sc->heap_size, 640000);
}
#endif

TEST_F(Heap, PermanentAndBigCells) {
  zv_pointer p = alloc_pointer(sc);
  EXPECT_EQ(p->tf.flag, 0u);
  zv_pointer q = alloc_pointer(sc);
  EXPECT_EQ(q, p + 1);

  zv_pointer x = new_cell(sc, T_REAL);
  int64_t loc = heap_location(sc, x), nfree = free_heap_size(sc);
  EXPECT_EQ(petrify(sc, x), x);
  EXPECT_TRUE(is_unheap(x));
  zv_pointer big = sc->heap[loc];
  EXPECT_NE(big, x);
  EXPECT_EQ(heap_location(sc, big), loc) << "a big cell carries its heap index";
  EXPECT_EQ(big->tf.flag, 0u);
  EXPECT_EQ(free_heap_size(sc), nfree + 1);
  EXPECT_EQ(sc->heap_size, 64000);
  gc(sc);
  EXPECT_EQ(type(x), T_REAL) << "a petrified cell is never swept";

  /* a gensym made permanent also leaves the gensyms list (first match only) */
  zv_pointer g = new_cell(sc, T_SYMBOL | T_GENSYM);
  add_to_gc_list(sc->gensyms, g);
  zv_int listed = sc->gensyms->loc;
  remove_gensym_from_heap(sc, g);
  EXPECT_TRUE(is_unheap(g));
  EXPECT_EQ(sc->gensyms->loc, listed - 1);
  for (zv_int i = 0; i < sc->gensyms->loc; i++) EXPECT_NE(sc->gensyms->list[i], g);
}

TEST_F(Heap, RemoveFromHeapMakesABodyPermanent) {
  zv_pointer a = make_symbol(sc, "a"), b = make_symbol(sc, "b");
  zv_pointer str = make_string_with_length(sc, "s", 1);
  sc->w = str;
  zv_pointer vec = new_cell(sc, T_VECTOR | T_SAFE_PROCEDURE);
  vec->object.vector.length = 0;
  vec->object.vector.elements.objects = nullptr;
  vec->object.vector.block = nullptr;
  sc->x = vec;
  /* (a "s" #() (b . 1.5)) */
  zv_pointer tail = pair(b, raw_real(1.5));
  zv_pointer body = pair(a, pair(str, pair(vec, pair(tail, sc->nil))));
  sc->value = body;
  remove_from_heap(sc, body);
  for (zv_pointer p = body; is_pair(p); p = cdr(p)) EXPECT_TRUE(is_unheap(p));
  EXPECT_TRUE(is_unheap(tail));
  EXPECT_TRUE(is_unheap(cdr(tail))) << "the dotted tail";
  EXPECT_TRUE(is_unheap(str));
  EXPECT_FALSE(is_unheap(vec)) << "a vector stays in the heap";
  ASSERT_NE(sc->permanent_objects, nullptr);
  EXPECT_EQ(sc->permanent_objects->p, vec);
  gc_obj_t *head = sc->permanent_objects;
  remove_from_heap(sc, body);
  EXPECT_EQ(sc->permanent_objects, head) << "a second call changes nothing";
  EXPECT_TRUE(is_unheap(a) && is_unheap(b));

  /* nesting 100000 levels deep in the cars needs no machine-stack recursion */
  zv_pointer deep = sc->nil;
  sc->gc_off = true;
  for (int i = 0; i < 100000; i++) deep = pair(deep, sc->nil);
  remove_from_heap(sc, deep);
  int n = 0;
  for (zv_pointer p = deep; is_pair(p); p = car(p), n++) ASSERT_TRUE(is_unheap(p));
  EXPECT_EQ(n, 100000);
}

/* The walk that marks a form of the error history goes on through marked
 * permanent pairs; it ends in a cycle of them that does not come back to
 * the form's first pair (a function body changed into one). */
TEST_F(Heap, HistoryMarkEndsInACycleOfPermanentPairs) {
  zv_pointer loop = pair(make_symbol(sc, "a"), pair(make_symbol(sc, "b"), sc->nil));
  set_cdr(cdr(loop), loop);
  zv_pointer form = pair(make_symbol(sc, "f"), loop);
  sc->value = form;
  remove_from_heap(sc, form);
  ASSERT_TRUE(is_unheap(form) && is_unheap(loop) && is_unheap(cdr(loop)));
  for (int pass = 0; pass < 2; pass++) { /* the second finds the pairs marked */
    gc_owlet_mark(form);
    EXPECT_TRUE(is_marked(form) && is_marked(loop) && is_marked(cdr(loop))) << pass;
  }
  clear_mark(form);
  clear_mark(loop);
  clear_mark(cdr(loop));
}

} // namespace
