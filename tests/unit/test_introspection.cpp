/* The size pairs of the memory report and the frame list of the stack field. */
#include "init_fixture.h"

#include "core/cell.h"
#include "eval/introspection.h"

using Introspection = InitScheme;

TEST_F(Introspection, KmgTextsInDecimalUnits) {
  const struct {
    zv_int bytes;
    const char *text;
  } cases[] = {{0, "(0 . \"0\")"},
               {999, "(999 . \"999\")"},
               {1000, "(1000 . \"1.0k\")"},
               {999999, "(999999 . \"1000.0k\")"},
               {1000000, "(1000000 . \"1.0M\")"},
               {999999999, "(999999999 . \"1000.0M\")"},
               {1000000000, "(1000000000 . \"1.0G\")"},
               {-5, "(-5 . \"-5\")"}};
  for (const auto &c : cases) EXPECT_EQ(written(kmg(sc, c.bytes)), c.text) << c.bytes;
}

TEST_F(Introspection, StackEntriesSkipShortStacksAndInvalidFrames) {
  EXPECT_EQ(written(sl_stack_entries(sc, sc->stack, 3)), "()");
  /* a frame whose operation word is out of range is passed over */
  zv_pointer *words = sc->stack->object.stk.objects;
  zv_pointer saved[4] = {words[0], words[1], words[2], words[3]};
  words[0] = sc->nil;
  words[1] = sc->nil;
  words[2] = sc->nil;
  words[3] = reinterpret_cast<zv_pointer>(static_cast<intptr_t>(100000));
  EXPECT_EQ(written(sl_stack_entries(sc, sc->stack, 4)), "()");
  words[3] = reinterpret_cast<zv_pointer>(static_cast<intptr_t>(1)); /* the gc-protect frame */
  EXPECT_EQ(written(sl_stack_entries(sc, sc->stack, 4)), "((() () () \"gc_protect\"))");
  for (int i = 0; i < 4; i++) words[i] = saved[i];
}
