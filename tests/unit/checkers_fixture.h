/* SavedSyntaxCheckers: a copy of the process-wide table of special-form
 * checkers, for fixtures that install or clear checkers of their own. save()
 * and clear() in SetUp give the fixture the empty table of a fresh process
 * whatever ran before it; restore() in TearDown leaves the table to the
 * tests run after it as it was (start-up fills it once per process). */
#ifndef ZV_TESTS_CHECKERS_FIXTURE_H
#define ZV_TESTS_CHECKERS_FIXTURE_H

#include "eval/eval.h"
#include "eval/opcodes.h"

struct SavedSyntaxCheckers {
  syntax_checker_t saved[NUM_OPS] = {};
  void save() {
    for (opcode_t op = 0; op < NUM_OPS; op++) saved[op] = syntax_checker(op);
  }
  void clear() {
    for (opcode_t op = 0; op < NUM_OPS; op++) set_syntax_checker(op, nullptr);
  }
  void restore() {
    for (opcode_t op = 0; op < NUM_OPS; op++) set_syntax_checker(op, saved[op]);
  }
};

#endif
