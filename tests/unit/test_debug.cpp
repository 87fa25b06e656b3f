// Debugging aids: pointer validity, the unchecked-call test, and the three
// printers on stderr, including their behaviour on damaged input.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "core/debug.h"
#include "core/gc.h"
#include "core/heap.h"
#include "core/opcodes.h"
#include "core/scratch.h"
#include "core/stacks.h"
#include "fixture.h"
#include "init_fixture.h"

namespace {

// Checks the debugging aids on hand-built cells, stack frames, history rings and let chains,
// several of them damaged on purpose. A test first writes the interpreter fields that a printer
// reads, such as curlet, cur_code and history_size, then runs the printer inside stderr_of and
// compares the captured text. DebugTest works on a bare interpreter, where labels, line counts and
// survival are what matters. DebugPrinted repeats the let and history printouts in a started
// interpreter, where the printed objects themselves can be compared.
class DebugTest : public BareScheme {
 protected:
  // Fills the cell by hand: no slots, outlet as the next let outward, and a real object in the
  // function field, which counts when flags holds T_FUNCLET.
  zv_pointer let(zv_pointer outlet, uint64_t flags = 0) {
    zv_pointer e = new_cell(sc, T_LET | flags);
    e->object.envr.slots = sc->nil;
    e->object.envr.nxt = outlet;
    e->object.envr.id = 1;
    e->object.envr.edat.efnc.function = sc->T;
    return e;
  }
  // Only one capture of stderr can be active at a time, so f must not call stderr_of itself.
  template <class F> std::string stderr_of(F f) {
    testing::internal::CaptureStderr();
    f();
    return testing::internal::GetCapturedStderr();
  }
};

TEST_F(DebugTest, ValidityOfCommonPointers) {
  EXPECT_FALSE(zv_is_valid(sc, nullptr));
  EXPECT_FALSE(zv_is_valid(nullptr, sc->nil));
  EXPECT_TRUE(zv_is_valid(sc, sc->nil));
  EXPECT_TRUE(zv_is_valid(sc, sc->T));
  EXPECT_TRUE(zv_is_valid(sc, small_ints[5]));
  zv_pointer p = pair(sc->T, sc->nil);
  EXPECT_TRUE(zv_is_valid(sc, p));
  // Inside a cell, or off the cell grid: rejected without reading a type.
  EXPECT_FALSE(zv_is_valid(sc, reinterpret_cast<zv_pointer>(reinterpret_cast<char *>(p) + 8)));
  EXPECT_FALSE(zv_is_valid(sc, reinterpret_cast<zv_pointer>(reinterpret_cast<char *>(p) + 3)));
  // A freed cell.
  free_cell(sc, new_cell(sc, T_PAIR));
  // free_heap_top points one past the last free cell, so the cell freed just now is at index -1.
  zv_pointer freed = sc->free_heap_top[-1];
  EXPECT_FALSE(zv_is_valid(sc, freed));
}

TEST_F(DebugTest, PetrifiedCellAndItsReplacementAreBothValid) {
  zv_pointer p = pair(sc->T, sc->nil);
  // The location has to be read before petrify, which puts another cell in p's place in the heap.
  int64_t loc = heap_location(sc, p);
  petrify(sc, p);
  EXPECT_TRUE(zv_is_valid(sc, p));  // carries unheap
  zv_pointer big = sc->heap[loc];
  EXPECT_NE(big, p);
  EXPECT_FALSE(zv_is_valid(sc, big));  // a free big cell
  zv_pointer q = new_cell(sc, T_PAIR);  // free_cell put the big cell on top
  ASSERT_EQ(q, big);
  set_car(q, sc->F);
  set_cdr(q, sc->nil);
  EXPECT_TRUE(zv_is_valid(sc, q));
}

TEST_F(DebugTest, HOptimizedNeedsTheExactHalfwordAndAnOddCallCode) {
  zv_pointer p = pair(sc->nil, sc->nil);
  // Each row combines extra with the pair and optimized bits. HOP_SAFE_C_NC passes where
  // OP_SAFE_C_NC fails, HOP_SSA_DIRECT fails in spite of its prefix, and T_SYNTACTIC spoils the
  // exact match that T_SAFE_PROCEDURE leaves alone.
  struct { uint64_t extra; opcode_t op; bool expect; } cases[] = {
      {0, HOP_SAFE_C_NC, true},  {0, HOP_SAFE_C_3P, true},  {0, OP_SAFE_C_NC, false},
      {0, OP_SAFE_C_S, false},   {0, OP_UNOPT, false},      {0, HOP_SSA_DIRECT, false},
      {0, OP_EVAL_DONE, false},  {T_SYNTACTIC, HOP_SAFE_C_S, false},
      {T_SAFE_PROCEDURE, HOP_SAFE_C_S, true},  // flags above bit 15 do not matter
  };
  for (auto &c : cases) {
    // The whole type word is replaced in each round, so no flag of the previous row is carried
    // over.
    set_full_type(p, T_PAIR | T_OPTIMIZED | c.extra);
    set_optimize_op(p, c.op);
    EXPECT_EQ(is_h_optimized(p), c.expect) << c.op;
  }
  // The op is one that passed in the table, so the false result comes from the type word alone.
  set_full_type(p, T_PAIR);
  set_optimize_op(p, HOP_SAFE_C_S);
  EXPECT_FALSE(is_h_optimized(p));  // not optimized
  EXPECT_FALSE(is_h_optimized(nullptr));
}

TEST_F(DebugTest, ShowStackListsOperationsFromTheTop) {
  EXPECT_EQ(stderr_of([&] { zv_show_stack(sc); }), "stack:\n");
  stack_reset(sc);
  EXPECT_EQ(stderr_of([&] { zv_show_stack(sc); }), "stack:\n  eval_done\n");
  zv_gc_protect_via_stack(sc, sc->T);
  EXPECT_EQ(stderr_of([&] { zv_show_stack(sc); }), "stack:\n  gc_protect\n  eval_done\n");
  // A damaged op word prints as an empty name instead of indexing past the table.
  sc->stack_start[3] = reinterpret_cast<zv_pointer>(intptr_t(100000));
  // A frame is four words with its op in the last one, so stack_start[3] belongs to the bottom
  // frame. The gc_protect frame above it still prints by name.
  EXPECT_EQ(stderr_of([&] { zv_show_stack(sc); }), "stack:\n  gc_protect\n  \n");
  EXPECT_EQ(stderr_of([&] { zv_show_stack(nullptr); }), "");
}

TEST_F(DebugTest, ShowHistoryWhenOffAndOn) {
  zv_pointer sink = pair(sc->nil, sc->nil);
  set_cdr(sink, sink);
  // History counts as off while cur_code is the sink, here a single pair whose cdr leads back to
  // itself.
  sc->history_sink = sink;
  sc->cur_code = sink;
  EXPECT_EQ(stderr_of([&] { zv_show_history(sc); }), "history diabled\n");

  // A ring of three entries; printing starts after cur_code.
  zv_pointer c = pair(small_ints[3], sc->nil), b = pair(small_ints[2], c), a = pair(small_ints[1], b);
  // Closing the ring gives a, b, c, a. With cur_code at a, the entries come out as b, c, a.
  set_cdr(c, a);
  sc->cur_code = a;
  sc->history_size = 3;
  // Both flags start as true, so the checks after printing can tell a restored flag from one left
  // switched off.
  sc->has_openlets = true;
  sc->stop_at_error = true;
  std::string out = stderr_of([&] { zv_show_history(sc); });
  // rfind with position 0 can match only at the start, which makes this a prefix test.
  EXPECT_EQ(out.rfind("history:\n0: ", 0), 0u) << out;
  EXPECT_NE(out.find("\n1: "), std::string::npos);
  EXPECT_NE(out.find("\n2: "), std::string::npos);
  EXPECT_EQ(out.find("\n3: "), std::string::npos);
  EXPECT_EQ(out.substr(out.size() - 2), "\n\n");
  EXPECT_TRUE(sc->has_openlets);  // switched off only while printing
  EXPECT_TRUE(sc->stop_at_error);

  sc->history_size = -5;  // counts as 0
  EXPECT_EQ(stderr_of([&] { zv_show_history(sc); }), "history:\n\n");
  // A ring broken by a freed cell stops the printout instead of crashing.
  sc->history_size = 3;
  zv_pointer dead = new_cell(sc, T_PAIR);
  free_cell(sc, dead);
  // The dead cell directly follows cur_code, so it would be the first entry printed, and only the
  // heading and the closing empty line remain.
  set_cdr(a, dead);
  std::string cut = stderr_of([&] { zv_show_history(sc); });
  EXPECT_EQ(cut, "history:\n\n");
}

TEST_F(DebugTest, ShowLetWalksOutward) {
  EXPECT_EQ(stderr_of([&] { zv_show_let(sc); }), "");  // top level: curlet is ()
  zv_pointer outer = let(sc->nil);
  zv_pointer middle = let(outer);
  // The chain runs inner, middle, outer, and each let gets its label in a different way: by the
  // funclet flag, by being the shadow rootlet, and by being the owlet.
  zv_pointer inner = let(middle, T_FUNCLET);
  sc->owlet = outer;
  sc->shadow_rootlet = middle;
  sc->curlet = inner;
  std::string out = stderr_of([&] { zv_show_let(sc); });
  size_t first = out.find('\n'), second = out.find('\n', first + 1);
  ASSERT_NE(second, std::string::npos) << out;
  EXPECT_NE(out.substr(0, first).find(" funclet): "), std::string::npos) << out;
  EXPECT_EQ(out.substr(first + 1, 18), "(shadow rootlet): ");
  EXPECT_EQ(out.substr(second + 1, 9), "(owlet): ");
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 3);
  sc->curlet = sc->nil;
}

TEST_F(DebugTest, ShowLetSurvivesDamagedChains) {
  zv_pointer e = let(sc->nil);
  set_full_type(e, T_LET);
  // The let is its own outlet, so the walk has to notice the repetition and print it once.
  e->object.envr.nxt = e;  // a cycle
  sc->curlet = e;
  std::string out = stderr_of([&] { zv_show_let(sc); });
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
  zv_pointer dead = new_cell(sc, T_LET);
  free_cell(sc, dead);
  sc->curlet = dead;
  EXPECT_EQ(stderr_of([&] { zv_show_let(sc); }), "");
  sc->curlet = nullptr;
  EXPECT_EQ(stderr_of([&] { zv_show_let(sc); }), "");
  sc->curlet = sc->nil;
  EXPECT_EQ(stderr_of([&] { zv_show_let(nullptr); zv_show_history(nullptr); }), "");
}

/* In a started interpreter the printouts show the printer's display forms:
 * a let and the funclet's function in full, history entries cut to 80. */
class DebugPrinted : public InitScheme {
 protected:
  template <class F> std::string stderr_of(F f) {
    testing::internal::CaptureStderr();
    f();
    return testing::internal::GetCapturedStderr();
  }
};

TEST_F(DebugPrinted, ShowLetAndHistoryUseTheDisplayForms) {
  zv_pointer e = keep(eval("(let ((a 1) (b \"x\")) (curlet))"));
  eval("(define (called-f n) (let ((c 3)) (curlet)))");
  zv_pointer f = keep(eval("(called-f 2)"));
  zv_pointer old = sc->curlet;
  // curlet is redirected only for the printouts; the old one is back before the evals further
  // down.
  sc->curlet = e;
  std::string out = stderr_of([&] { zv_show_let(sc); });
  EXPECT_NE(out.find("(inlet 'a 1 'b x)"), std::string::npos) << out;
  sc->curlet = f;
  out = stderr_of([&] { zv_show_let(sc); });
  // The let binding c lies inside the funclet binding n, so c is printed first. The line for the
  // function itself comes after both.
  EXPECT_EQ(out.rfind("(inlet 'c 3)\n(inlet 'n 2)\n", 0), 0u) << out;
  EXPECT_NE(out.find("\n(called-f funclet): "), std::string::npos) << out;
  sc->curlet = old;

  zv_add_to_history(sc, keep(eval("(quote (history-entry 1 2))")));
  zv_add_to_history(sc, keep(eval("(make-list 40 'abcdef)")));
  out = stderr_of([&] { zv_show_history(sc); });
  EXPECT_NE(out.find(": (history-entry 1 2)\n"), std::string::npos) << out;
  size_t cut = out.find(": (abcdef abcdef");
  ASSERT_NE(cut, std::string::npos) << out;
  // Skips the colon and space before the entry. Forty times abcdef with spaces and parentheses
  // makes 281 characters, far above the limit of 80.
  std::string line = out.substr(cut + 2, out.find('\n', cut) - cut - 2);
  EXPECT_LE(line.size(), 80u) << line;
  EXPECT_EQ(line.substr(line.size() - 3), "...") << line;
}

}  // namespace
