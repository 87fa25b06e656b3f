/* InitScheme: a GoogleTest fixture holding `sc`, a complete interpreter made
 * by zv_init and freed by zv_free after the test, with helpers that evaluate
 * text, show values as write would, and keep values from the collector for
 * the rest of the test. The fixtures after it add what several test files
 * set up alike. */
#ifndef ZV_TESTS_INIT_FIXTURE_H
#define ZV_TESTS_INIT_FIXTURE_H

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "core/scheme.h"
#include "zv.h"

class InitScheme : public ::testing::Test {
protected:
  zv_scheme *sc = nullptr;
  void SetUp() override {
    sc = zv_init();
    ASSERT_NE(sc, nullptr);
  }
  void TearDown() override {
    for (zv_int loc : kept) zv_gc_unprotect_at(sc, loc);
    if (held >= 0) zv_gc_unprotect_at(sc, held);
    zv_free(sc);
  }

  zv_pointer eval(const char *text) { return zv_eval_c_string(sc, text); }
  std::string written(zv_pointer x) {
    char *s = zv_object_to_c_string(sc, x);
    std::string r = s ? s : "";
    free(s);
    return r;
  }
  std::string eval_written(const char *text) { return written(eval(text)); }

  /* p, protected from the collector until the test ends */
  zv_pointer keep(zv_pointer p) {
    kept.push_back(zv_gc_protect(sc, p));
    return p;
  }
  /* text read as code, unevaluated and kept */
  zv_pointer code(const std::string &text) { return keep(eval(("'" + text).c_str())); }
  /* p, protected from the collector until the next hold or the end of the
   * test */
  zv_pointer hold(zv_pointer p) {
    if (held >= 0) zv_gc_unprotect_at(sc, held);
    held = zv_gc_protect(sc, p);
    return p;
  }

private:
  std::vector<zv_int> kept;
  zv_int held = -1;
};

/* A catch handler giving (error type message) for the error raised. An
 * unbound-variable message is cut after its symbol: what follows names the
 * form the path recorded, which differs by path and run; a form named there
 * that does not hold the symbol keeps the whole message, so it shows. */
inline const std::string error_outcome =
    "(lambda (type info) (list 'error type (if (and (eq? type 'unbound-variable) (pair? (cdr info))"
    " (or (null? (cddr info)) (tree-memq (cadr info) (caddr info))))"
    " (format #f \"unbound variable ~S\" (cadr info)) (apply format #f info))))";

/* InitScheme with (error-of thunk): the thunk's value, or (error type
 * message) for the error it raised (error_outcome). */
class ErrorOfScheme : public InitScheme {
protected:
  void SetUp() override {
    InitScheme::SetUp();
    eval(("(define (error-of thunk) (catch #t thunk " + error_outcome + "))").c_str());
  }
};

/* InitScheme evaluating at top level, in the rootlet. */
class RootletScheme : public InitScheme {
protected:
  void SetUp() override {
    InitScheme::SetUp();
    zv_set_curlet(sc, zv_rootlet(sc));
  }
};

/* RootletScheme for the tests of compiled cells, which set the record's
 * running cell loop: define_globals evaluates the test's globals and clears
 * the loop, which is cleared again after the test. */
class CellLoopScheme : public RootletScheme {
protected:
  void TearDown() override {
    sc->cell_loop = nullptr;
    RootletScheme::TearDown();
  }
  void define_globals(const char *text) {
    eval(text);
    sc->cell_loop = nullptr;
  }
};

#endif
