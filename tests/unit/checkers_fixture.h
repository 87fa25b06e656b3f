/* SavedSyntaxCheckers: a copy of the process-wide table of special-form
 * checkers, for fixtures that install or clear checkers of their own. save()
 * and clear() in SetUp give the fixture a table whatever ran before it, in
 * which every checker is a stand-in that raises a syntax error (the loop
 * calls the checker of a special form without testing for one); restore()
 * in TearDown leaves the table to the tests run after it as it was
 * (start-up fills it once per process). */
#ifndef ZV_TESTS_CHECKERS_FIXTURE_H
#define ZV_TESTS_CHECKERS_FIXTURE_H

#include "core/opcodes.h"
#include "eval/eval.h"
#include "zv.h"

/* A special form whose checker the fixture has not installed. */
inline goto_t uninstalled_checker(zv_scheme *sc) {
  zv_error(sc, sc->syntax_error_symbol, zv_cons(sc, zv_make_string(sc, "no checker installed"), sc->nil));
  return goto_start;
}

struct SavedSyntaxCheckers {
  syntax_checker_t saved[NUM_OPS] = {};
  void save() {
    for (opcode_t op = 0; op < NUM_OPS; op++) saved[op] = syntax_checker(op);
  }
  void clear() {
    for (opcode_t op = 0; op < NUM_OPS; op++) set_syntax_checker(op, uninstalled_checker);
  }
  void restore() {
    for (opcode_t op = 0; op < NUM_OPS; op++) set_syntax_checker(op, saved[op]);
  }
};

#endif
