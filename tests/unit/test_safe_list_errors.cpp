// Errors that unwind calls holding reusable argument lists: once the error
// lands (caught or at top level), no list of the cache stays marked in use,
// so later calls of those lengths borrow the cached list again.
#include <gtest/gtest.h>

#include <string>

#include "core/scheme.h"
#include "data/lists.h"
#include "init_fixture.h"

namespace {

class SafeListErrors : public InitScheme {
protected:
  /* The lengths whose cached list carries the in-use bit. */
  std::string busy() {
    std::string s;
    for (int i = 0; i < NUM_SAFE_LISTS; i++)
      if (safe_list_is_in_use(sc->safe_lists[i])) s += std::to_string(i) + " ";
    return s;
  }
};

// A closure call of four arguments holds the cached list of 4 while an
// argument, a call of + on eight, fails inside + on its own lent list.
TEST_F(SafeListErrors, NestedListsAreReleasedWhereTheErrorLands) {
  eval("(define (g4 a b c d) (+ a b c d))");
  eval("(define (g3 a b c) (list a b c))");
  const char *bodies[] = {
      "(g4 1 2 (+ 1 2 3 4 5 6 7 x) 3)",
      "(g4 1 2 (max y y y y y y y) (car x))",
      "(+ 1 2 y 4 (max y y y y y y y) (+ 1 2 3 4 5 x))",
      "(g4 1 (g3 y y y) (+ 1 2 3 4 5 6 7 x) 3)",
  };
  for (const char *body : bodies) {
    std::string def = std::string("(define (m x y) (catch #t (lambda () ") + body + ") (lambda a 'caught)))";
    eval(def.c_str());
    for (int i = 0; i < 3; i++) {
      EXPECT_EQ(eval_written("(m 'a 1)"), "caught") << body;
      EXPECT_EQ(busy(), "") << body << " call " << i;
    }
    // uncaught, the error lands at the entry's jump point
    std::string top = std::string("(let ((x 'a) (y 1)) ") + body + ")";
    eval(top.c_str());
    EXPECT_EQ(busy(), "") << body << " uncaught";
  }
  // the cached list of 4 is lent again: a caught error inside g4's call of
  // + on (a b c d) leaves it free, and the values are right
  EXPECT_EQ(eval_written("(g4 1 2 (+ 1 2 3 4 5 6 7 8) 3)"), "42");
}

// A list lent by a call that is still running when an error inside it is
// caught stays lent: only the frames the error unwound give theirs back.
// (A nested call lent and gave back a list since, as nested calls do.)
TEST_F(SafeListErrors, ListsOfFramesBelowTheCatchStayLent) {
  zv_pointer outer = safe_list_if_possible(sc, 5);
  release_safe_list(sc, safe_list_if_possible(sc, 2));
  eval("(define (m x) (catch #t (lambda () (+ 1 2 3 4 5 6 x)) (lambda a 'caught)))");
  EXPECT_EQ(eval_written("(m 'a)"), "caught");
  EXPECT_EQ(busy(), "5 ");
  release_safe_list(sc, outer);
  EXPECT_EQ(busy(), "");
}

} // namespace
