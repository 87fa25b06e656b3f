/* zv_dynamic_wind, the host's entry to dynamic-wind: the order of the three
 * thunks, #f for init or finish, the body's value, and finish running when
 * the body raises an error. */
#include <gtest/gtest.h>

#include <string>

#include "init_fixture.h"
#include "zv.h"

namespace {

// Calls zv_dynamic_wind from C with Scheme thunks that record their runs in a Scheme list. SetUp
// defines log and note before any thunk can run. note conses onto the front, so the log reads
// newest first: (out body in) means init, body, finish.
class DynamicWind : public InitScheme {
protected:
  void SetUp() override {
    InitScheme::SetUp();
    zv_eval_c_string(sc, "(define log (list))");
    zv_eval_c_string(sc, "(define (note x) (set! log (cons x log)))");
  }

  zv_pointer thunk(const char *text) { return zv_eval_c_string(sc, text); }
  // The C string belongs to the caller, so it is copied before it is freed.
  std::string log() {
    char *s = zv_object_to_c_string(sc, zv_eval_c_string(sc, "log"));
    std::string r = s ? s : "";
    free(s);
    return r;
  }
};

TEST_F(DynamicWind, RunsInitBodyFinishInOrderAndReturnsTheBodysValue) {
  // Each thunk is protected before the next one is evaluated, since that evaluation may start a
  // collection.
  zv_int a = zv_gc_protect(sc, thunk("(lambda () (note 'in))"));
  zv_int b = zv_gc_protect(sc, thunk("(lambda () (note 'body) 42)"));
  zv_int c = zv_gc_protect(sc, thunk("(lambda () (note 'out))"));
  zv_pointer v = zv_dynamic_wind(sc, zv_gc_protected_at(sc, a), zv_gc_protected_at(sc, b), zv_gc_protected_at(sc, c));
  EXPECT_EQ(zv_integer(v), 42);
  EXPECT_EQ(log(), "(out body in)");
}

TEST_F(DynamicWind, FalseInitAppliesTheBodyFirst) {
  zv_int b = zv_gc_protect(sc, thunk("(lambda () (note 'body) 7)"));
  zv_int c = zv_gc_protect(sc, thunk("(lambda () (note 'out))"));
  zv_pointer v = zv_dynamic_wind(sc, zv_f(sc), zv_gc_protected_at(sc, b), zv_gc_protected_at(sc, c));
  EXPECT_EQ(zv_integer(v), 7);
  EXPECT_EQ(log(), "(out body)");
  // With #f on both sides only the body runs, and its 7 still comes back.
  EXPECT_EQ(zv_integer(zv_dynamic_wind(sc, zv_f(sc), zv_gc_protected_at(sc, b), zv_f(sc))), 7);
}

TEST_F(DynamicWind, AnErrorInTheBodyRunsFinishOnce) {
  zv_pointer port = zv_open_output_string(sc);
  zv_int p = zv_gc_protect(sc, port);
  zv_set_current_error_port(sc, port);
  // The note comes before the failing car, so the log shows that the body had started.
  zv_int b = zv_gc_protect(sc, thunk("(lambda () (note 'body) (car 1))"));
  zv_int c = zv_gc_protect(sc, thunk("(lambda () (note 'out))"));
  zv_dynamic_wind(sc, zv_f(sc), zv_gc_protected_at(sc, b), zv_gc_protected_at(sc, c));
  EXPECT_EQ(log(), "(out body)");
  /* the interpreter goes on working */
  EXPECT_EQ(zv_integer(zv_eval_c_string(sc, "(+ 1 2)")), 3);
  // The port must stop being the error port before its protection ends.
  zv_set_current_error_port(sc, zv_f(sc));
  zv_gc_unprotect_at(sc, p);
}

} // namespace
