/* let-temporarily and *error-hook*: an error leaving the body runs the hook
 * while the temporary values are in place and then goes on to the outer
 * catch; a throw through the body does not run the hook. (*error-hook* has
 * no Scheme interface in this build, so these run from C.) */
#include <vector>

#include "error_fixture.h"
#include "eval/forms.h"
#include "eval/setters.h"

namespace {

std::vector<zv_int> hook_saw_x;
zv_pointer t_record_x(zv_scheme *sc, zv_pointer) {
  hook_saw_x.push_back(integer(slot_value(global_slot(make_symbol(sc, "x")))));
  return sc->unspecified;
}

class LetTemporarilyHook : public ErrorMachinery {
protected:
  void SetUp() override {
    ErrorMachinery::SetUp();
    make_syntax(sc, "let-temporarily", OP_LET_TEMPORARILY, 1, -1, nullptr);
    init_form_checkers();
    fn("catch", g_catch, 3, 0, false);
    fn("throw", g_throw, 1, 0, true);
    define("x", num(0));
    define("tag-a", sym("a"));
    define("msg", str("boom"));
    sc->error_hook = make_hook(list({fn("record-x", t_record_x, 1, 0, false)}));
    sc->let_temp_hook = make_hook(sc->nil);
    hook_saw_x.clear();
  }
  /* (lambda () (let-temporarily ((x 1)) inner)) */
  zv_pointer body_with(zv_pointer inner) {
    zv_pointer lt = list({sym("let-temporarily"), list({list({sym("x"), num(1)})}), inner});
    return closure(sc->nil, list({lt}));
  }
  /* (catch tag thunk (lambda (type info) type)) */
  zv_pointer run_catch(zv_pointer tag, zv_pointer thunk) {
    define("thunk", thunk);
    define("handler", closure(list({sym("type"), sym("info")}), list({sym("type")})));
    return zv_eval(sc, list({sym("catch"), tag, sym("thunk"), sym("handler")}), sc->nil);
  }
  zv_int x_now() { return integer(slot_value(global_slot(sym("x")))); }
};

TEST_F(LetTemporarilyHook, AnErrorRunsTheHookThenReachesTheOuterCatch) {
  zv_pointer thunk = body_with(list({sym("raise"), sym("tag-a"), sym("msg")}));
  for (int run = 0; run < 2; run++) { /* the form's first and later evaluations */
    hook_saw_x.clear();
    EXPECT_EQ(run_catch(sc->T, thunk), sym("a")) << "the outer catch's handler ran";
    EXPECT_EQ(hook_saw_x, std::vector<zv_int>{1}) << "the hook saw the temporary value, once";
    EXPECT_EQ(x_now(), 0);
    EXPECT_TRUE(is_pair(hook_function_list(sc, sc->error_hook))) << "the hook's functions are back";
    EXPECT_TRUE(is_null(hook_function_list(sc, sc->let_temp_hook)));
  }
}

TEST_F(LetTemporarilyHook, AThrowDoesNotRunTheHook) {
  zv_pointer thunk = body_with(list({sym("throw"), sym("tag-a")}));
  EXPECT_EQ(run_catch(sym("tag-a"), thunk), sym("a"));
  EXPECT_TRUE(hook_saw_x.empty());
  EXPECT_EQ(x_now(), 0);
}

} // namespace
