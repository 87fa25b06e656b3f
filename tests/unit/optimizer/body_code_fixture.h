/* A fixture for the recognizers' tests: the operation code stored in the
 * one form of a function's body. */
#ifndef ZV_TESTS_BODY_CODE_FIXTURE_H
#define ZV_TESTS_BODY_CODE_FIXTURE_H

#include <gtest/gtest.h>

#include "core/cell.h"
#include "core/lets.h"
#include "core/opcodes.h"
#include "init_fixture.h"
#include "zv.h"

class BodyCodeScheme : public InitScheme {
protected:
  /* The code stored in the only form of the body of the function that
   * definition makes (its name is f). */
  opcode_t code_of(const char *definition) {
    eval(definition);
    zv_pointer f = eval("f");
    bool closure = type(f) == T_CLOSURE || type(f) == T_CLOSURE_STAR;
    EXPECT_TRUE(closure) << definition;
    if (!closure) return OP_UNOPT;
    return opcode_t(optimize_op(car(closure_body(f))));
  }
};

#endif
