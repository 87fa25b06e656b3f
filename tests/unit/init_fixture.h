/* InitScheme: a GoogleTest fixture holding `sc`, a complete interpreter made
 * by zv_init and freed by zv_free after the test, with helpers that evaluate
 * text and show values as write would. */
#ifndef ZV_TESTS_INIT_FIXTURE_H
#define ZV_TESTS_INIT_FIXTURE_H

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "zv.h"

class InitScheme : public ::testing::Test {
protected:
  zv_scheme *sc = nullptr;
  void SetUp() override {
    sc = zv_init();
    ASSERT_NE(sc, nullptr);
  }
  void TearDown() override { zv_free(sc); }

  zv_pointer eval(const char *text) { return zv_eval_c_string(sc, text); }
  std::string written(zv_pointer x) {
    char *s = zv_object_to_c_string(sc, x);
    std::string r = s ? s : "";
    free(s);
    return r;
  }
  std::string eval_written(const char *text) { return written(eval(text)); }
};

#endif
