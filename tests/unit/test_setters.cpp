/* let-temporarily and *error-hook* (an error leaving the body runs the hook
 * while the temporary values are in place and then goes on to the outer
 * catch; a throw does not run it), and the C interface of setters,
 * dilambdas and hooks, and the setters it records for global variables. */
#include <stdio.h>

#include <string>
#include <vector>

#include "checkers_fixture.h"
#include "error_fixture.h"
#include "init_fixture.h"
#include "eval/forms.h"
#include "eval/c_functions.h"
#include "eval/setters.h"

namespace {

// Tests setters and hooks at three levels. The first group builds let-temporarily forms by hand
// and evaluates them under a catch, with a hook function that appends the value of x to this
// vector. The second calls the C interface directly and compares the returned objects. The third
// defines variables, gives them setters from C and then assigns from Scheme source, so the stored
// value shows which setter ran. The vector outlives a single test, so it is cleared in SetUp and
// before each repeated run.
std::vector<zv_int> hook_saw_x;
zv_pointer t_record_x(zv_scheme *sc, zv_pointer) {
  // Reads the global slot at the moment the hook runs, so it records 1 while the temporary value
  // is in place and would record 0 after the restore.
  hook_saw_x.push_back(integer(slot_value(global_slot(make_symbol(sc, "x")))));
  return sc->unspecified;
}

class LetTemporarilyHook : public ErrorMachinery {
protected:
  void SetUp() override {
    ErrorMachinery::SetUp();
    make_syntax(sc, "let-temporarily", OP_LET_TEMPORARILY, 1, -1, nullptr);
    // The saved state must be taken before the form checkers are installed; TearDown puts it back
    // before the base fixture is taken down.
    checkers.save();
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
    // The form has a single binding, x to 1, and inner as its whole body.
    zv_pointer lt = list({sym("let-temporarily"), list({list({sym("x"), num(1)})}), inner});
    return closure(sc->nil, list({lt}));
  }
  /* (catch tag thunk (lambda (type info) type)) */
  zv_pointer run_catch(zv_pointer tag, zv_pointer thunk) {
    // Thunk and handler are stored in global variables so that the catch form can name them by
    // symbol. A second call simply redefines them.
    define("thunk", thunk);
    define("handler", closure(list({sym("type"), sym("info")}), list({sym("type")})));
    return zv_eval(sc, list({sym("catch"), tag, sym("thunk"), sym("handler")}), sc->nil);
  }
  zv_int x_now() { return integer(slot_value(global_slot(sym("x")))); }
  void TearDown() override {
    checkers.restore();
    ErrorMachinery::TearDown();
  }
  SavedSyntaxCheckers checkers;
};

TEST_F(LetTemporarilyHook, AnErrorRunsTheHookThenReachesTheOuterCatch) {
  zv_pointer thunk = body_with(list({sym("raise"), sym("tag-a"), sym("msg")}));
  // Both runs use the same thunk, so the second one evaluates a form that has already been through
  // an evaluation.
  for (int run = 0; run < 2; run++) { /* the form's first and later evaluations */
    hook_saw_x.clear();
    EXPECT_EQ(run_catch(sc->T, thunk), sym("a")) << "the outer catch's handler ran";
    EXPECT_EQ(hook_saw_x, std::vector<zv_int>{1}) << "the hook saw the temporary value, once";
    EXPECT_EQ(x_now(), 0);
    // If the hook's list were left empty after the first error, the second run would record
    // nothing.
    EXPECT_TRUE(is_pair(hook_function_list(sc, sc->error_hook))) << "the hook's functions are back";
    EXPECT_TRUE(is_null(hook_function_list(sc, sc->let_temp_hook)));
  }
}

TEST_F(LetTemporarilyHook, AThrowDoesNotRunTheHook) {
  // The variable tag-a evaluates to the symbol a, which is the tag the catch below is given, so
  // the throw lands there.
  zv_pointer thunk = body_with(list({sym("throw"), sym("tag-a")}));
  EXPECT_EQ(run_catch(sym("tag-a"), thunk), sym("a"));
  EXPECT_TRUE(hook_saw_x.empty());
  EXPECT_EQ(x_now(), 0);
}

} // namespace

/* ---- the C interface of setters and dilambdas ---- */

namespace {

zv_pointer t_get(zv_scheme *sc, zv_pointer) { return sc->T; }
zv_pointer t_set(zv_scheme *, zv_pointer args) { return car(args); }
// Setters of variables get the symbol and the new value; the result, here twice the value, is what
// counts as the value to store.
zv_pointer t_var_setter(zv_scheme *sc, zv_pointer args) { return make_integer(sc, integer(cadr(args)) * 2); }

using SetterInterface = ErrorMachinery;

TEST_F(SetterInterface, DilambdaDefinesAGetterWithAnUnboundSetter) {
  // The getter takes no arguments and the setter one. The getter is what the name is bound to,
  // while the setter gets a name derived from it and is reached through zv_setter.
  zv_pointer get = zv_dilambda(sc, "acc", t_get, 0, 0, t_set, 1, 0, "an accessor");
  EXPECT_EQ(slot_value(global_slot(sym("acc"))), get);
  EXPECT_TRUE(zv_is_dilambda(get));
  EXPECT_TRUE(has_flag(get, T_SAFE_PROCEDURE));
  zv_pointer set = zv_setter(sc, get);
  ASSERT_TRUE(is_c_function(set));
  EXPECT_STREQ(c_function_name(set), "[set-acc]");
  // Without a name there is nothing to define, and the result is #f.
  EXPECT_EQ(zv_dilambda(sc, nullptr, t_get, 0, 0, t_set, 1, 0, nullptr), sc->F);
  EXPECT_FALSE(zv_is_dilambda(sc->F));
  EXPECT_FALSE(zv_is_dilambda(slot_value(global_slot(sym("kons")))));
}

TEST_F(SetterInterface, SetSetterOfAGlobalVariableRunsOnAssignment) {
  define("y", num(1));
  zv_pointer f = fn("double-it", t_var_setter, 2, 0, false);
  EXPECT_EQ(zv_set_setter(sc, sym("y"), f), f);
  // Both the slot and the symbol are marked, and the setter is read back through the symbol.
  EXPECT_TRUE(slot_has_setter(global_slot(sym("y"))));
  EXPECT_TRUE(has_flag(sym("y"), T_HAS_SETTER));
  EXPECT_EQ(zv_setter(sc, sym("y")), f);
  EXPECT_EQ(integer(call_setter(sc, global_slot(sym("y")), num(21))), 42);
  // Passing #f takes the setter off again.
  EXPECT_EQ(zv_set_setter(sc, sym("y"), sc->F), sc->F);
  EXPECT_EQ(zv_setter(sc, sym("y")), sc->F);
}

TEST_F(SetterInterface, HookFunctionsAreReadAndReplacedByLists) {
  // Nothing runs this hook, so plain symbols can stand in its list of functions.
  zv_pointer hook = make_hook(list({sym("a")}));
  EXPECT_EQ(car(zv_hook_functions(sc, hook)), sym("a"));
  zv_pointer fns = list({sym("b")});
  EXPECT_EQ(zv_hook_set_functions(sc, hook, fns), fns);
  // The same list object is read back, so it is stored without a copy.
  EXPECT_EQ(zv_hook_functions(sc, hook), fns);
  EXPECT_EQ(zv_hook_set_functions(sc, hook, num(3)), num(3)) << "a non-list is returned";
  EXPECT_EQ(zv_hook_functions(sc, hook), fns) << "and ignored";
}

} // namespace

/* ---- the setters zv_set_setter records for global variables ---- */

namespace {

using ProtectedSetters = InitScheme;

TEST_F(ProtectedSetters, AnImmutableProcedureSetterIsKept) {
  zv_pointer v = zv_make_symbol(sc, "protv");
  eval("(define protv 1)");
  zv_pointer imm = keep(eval("(immutable! (lambda (s v) (* v 10)))"));
  zv_pointer other = keep(eval("(lambda (s v) (* v 100))"));
  EXPECT_EQ(zv_set_setter(sc, v, imm), imm);
  // The setter's result is stored, not the assigned value: 2 * 10 = 20.
  EXPECT_EQ(eval_written("(begin (set! protv 2) protv)"), "20");
  EXPECT_EQ(zv_set_setter(sc, v, other), other) << "the new setter comes back";
  EXPECT_EQ(zv_setter(sc, v), imm) << "but the old one stays";
  // 3 * 10 = 30 shows the first setter at work; the rejected one would give 300.
  EXPECT_EQ(eval_written("(begin (set! protv 3) protv)"), "30");
  EXPECT_EQ(zv_set_setter(sc, v, zv_f(sc)), zv_f(sc));
  // The setter offered here returns v unchanged and would store 4, so 40 means that the immutable
  // one is still in place.
  EXPECT_EQ(eval_written("(begin (set! (setter 'protv) (lambda (s v) v)) (set! protv 4) protv)"), "40")
      << "set! of the setter from Scheme meets the same rule";
}

TEST_F(ProtectedSetters, AMutableSetterIsReplacedAndTheRecordGrows) {
  // Counted from the current position, as the record need not be empty at this point.
  zv_int loc = sc->protected_setters_loc;
  char name[16];
  for (int i = 0; i < 20; i++) {
    snprintf(name, sizeof(name), "pv%d", i);
    zv_define_variable(sc, name, zv_make_integer(sc, 0));
    /* each setter is held only by the variable and the record */
    std::string setter = "(lambda (s v) (+ v " + std::to_string(i) + "))";
    zv_set_setter(sc, zv_make_symbol(sc, name), eval(setter.c_str()));
  }
  EXPECT_EQ(sc->protected_setters_loc, loc + 20);
  EXPECT_GE(sc->protected_setters_size, sc->protected_setters_loc);
  // After two collections the lambdas are still callable: pv0 gets 1 + 0 = 1 and pv19 gets 1 + 19
  // = 20.
  eval("(gc)");
  eval("(gc)");
  EXPECT_EQ(eval_written("(begin (set! pv0 1) (set! pv19 1) (list pv0 pv19))"), "(1 20)");
  /* a second setter for a recorded variable takes its entry */
  zv_pointer twice = keep(eval("(lambda (s v) (* v 2))"));
  zv_set_setter(sc, zv_make_symbol(sc, "pv5"), twice);
  EXPECT_EQ(sc->protected_setters_loc, loc + 20);
  EXPECT_EQ(zv_setter(sc, zv_make_symbol(sc, "pv5")), twice);
  // 4 * 2 = 8; the earlier setter of pv5 would have stored 4 + 5 = 9.
  EXPECT_EQ(eval_written("(begin (set! pv5 4) pv5)"), "8");
}

} // namespace
