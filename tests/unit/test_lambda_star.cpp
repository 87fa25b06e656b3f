/* Arguments bound from C-side definitions and calls: C functions* called
 * with positional and keyword arguments and defaults, the keyword setting
 * accept-all-keyword-arguments, and rest lists that a closure never shares
 * with the caller or with a lent-out scratch list. */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "core/cell.h"
#include "core/lets.h"
#include "data/lists.h"
#include "data/numbers.h"
#include "eval/c_functions.h"
#include "eval/forms.h"
#include "init_fixture.h"
#include "zv.h"

namespace {

/* The C body of every test function*: a fresh copy of the parameter list it got. */
zv_pointer params_of(zv_scheme *sc, zv_pointer args) { return copy_proper_list(sc, args); }

class LambdaStar : public InitScheme {
protected:

  /* the error type and control string that text raises, or its value */
  std::string outcome(const char *text) {
    std::string form = std::string("(catch #t (lambda () ") + text + ") (lambda (type info) (list type (car info))))";
    return eval_written(form.c_str());
  }
};

TEST_F(LambdaStar, CFunctionStarArguments) {
  zv_define_function_star(sc, "fs", params_of, "(a 1) (b 2)", "(fs (a 1) (b 2))");
  zv_define_safe_function_star(sc, "safe-fs", params_of, "(a 1) (b 2)", "(safe-fs (a 1) (b 2))");
  zv_define_function_star(sc, "open-fs", params_of, "(a 1) (b 2) :allow-other-keys", nullptr);
  struct Case {
    const char *call, *want;
  } cases[] = {
      {"()", "(1 2)"},
      {"(5)", "(5 2)"},
      {"(:b 7)", "(1 7)"},
      {"(5 :b 7)", "(5 7)"},
      {"(:b 7 :a 5)", "(5 7)"},
      {"(:a 5 6)", "(5 6)"},
      {"(5 6)", "(5 6)"},
      {"(5 :a 7)", "(wrong-type-arg \"parameter set twice, ~S in ~S\")"},
      {"(:b 7 8)", "(wrong-type-arg \"parameter set twice, ~S in ~S\")"},
      {"(:c 1)", "(wrong-type-arg \"~A: not a parameter name?\")"},
      {"(:a)", "(syntax-error \"~A: key ~S, but no value: ~S\")"},
      {"(1 2 3)", "(wrong-number-of-args \"~A: too many arguments: (~A~{~^ ~S~})\")"},
  };
  for (const char *f : {"fs", "safe-fs"})
    for (const Case &c : cases) {
      std::string call = std::string("(") + f + " " + (c.call + 1);
      EXPECT_EQ(outcome(call.c_str()), c.want) << call;
      EXPECT_EQ(outcome(call.c_str()), c.want) << call << ", again";
    }
  EXPECT_EQ(eval_written("(open-fs :c 1)"), "(1 2)");
  EXPECT_EQ(eval_written("(open-fs 5 :c 1 :b 3)"), "(5 3)");
  EXPECT_EQ(outcome("(open-fs :c)"), "(syntax-error \"~A: key ~S, but no value: ~S\")");
}

TEST_F(LambdaStar, CFunctionStarDefaultsAreLookedUpOrEvaluatedAtEachCall) {
  zv_eval_c_string(sc, "(define dflt 10)");
  zv_define_function_star(sc, "sym-fs", params_of, "(a dflt) (b (+ 1 2))", nullptr);
  EXPECT_EQ(eval_written("(sym-fs)"), "(10 3)");
  EXPECT_EQ(eval_written("(let ((dflt 20)) (sym-fs :b 0))"), "(20 0)");
  zv_eval_c_string(sc, "(set! dflt 30)");
  EXPECT_EQ(eval_written("(sym-fs)"), "(30 3)");
  /* through the C entry as well */
  zv_pointer f = zv_eval_c_string(sc, "sym-fs");
  zv_pointer args = zv_eval_c_string(sc, "(list :b 5)");
  EXPECT_EQ(written(zv_apply_function_star(sc, f, args)), "(30 5)");
}

TEST_F(LambdaStar, AcceptAllKeywordArgumentsMakesKeywordsPlainValues) {
  zv_eval_c_string(sc, "(define* (f a (b 2)) (list a b))");
  EXPECT_EQ(outcome("(f :c 1)"), "(wrong-type-arg \"~A: unknown key: ~S in ~S\")");
  EXPECT_EQ(outcome("(f 1 :b)"), "(wrong-type-arg \"~A: keyword argument's value is missing: ~S in ~S\")");
  sc->accept_all_keyword_arguments = true;
  EXPECT_EQ(eval_written("(f :c 1)"), "(:c 1)");
  EXPECT_EQ(eval_written("(f 1 :b)"), "(1 :b)");
  EXPECT_EQ(eval_written("(f :b 3)"), "(#f 3)");
  sc->accept_all_keyword_arguments = false;
}

TEST_F(LambdaStar, RestListsBelongToTheCall) {
  zv_pointer f = zv_eval_c_string(sc, "(define (rest-only . r) r)");
  zv_int floc = zv_gc_protect(sc, f);
  zv_pointer g = zv_eval_c_string(sc, "(define* (rest-star a :rest r) r)");
  zv_int gloc = zv_gc_protect(sc, g);
  zv_pointer lst = zv_eval_c_string(sc, "(list 1 2 3)");
  zv_int lloc = zv_gc_protect(sc, lst);

  /* zv_call and zv_apply_function hand a copy of the caller's list */
  zv_pointer r1 = zv_call(sc, f, lst);
  EXPECT_NE(r1, lst);
  EXPECT_EQ(written(r1), "(1 2 3)");
  zv_pointer r2 = zv_apply_function(sc, f, lst);
  EXPECT_NE(r2, lst);
  EXPECT_NE(r2, r1);
  zv_pointer r3 = zv_call(sc, g, lst);
  EXPECT_EQ(written(r3), "(2 3)");
  EXPECT_NE(r3, cdr(lst)) << "define* with :rest copies its arguments as lambda* does";

  /* a lent-out scratch list is copied even when nothing else copies the arguments */
  clear_flag(f, T_COPY_ARGS);
  clear_flag(g, T_COPY_ARGS);
  for (zv_pointer fn : {f, g}) {
    zv_pointer scratch = sc->safe_lists[3];
    set_car(scratch, small_ints[7]);
    set_car(cdr(scratch), small_ints[8]);
    set_car(cddr(scratch), small_ints[9]);
    set_flag(scratch, T_IN_USE);
    zv_pointer r = zv_apply_function(sc, fn, scratch);
    clear_flag(scratch, T_IN_USE);
    EXPECT_TRUE(in_heap(r)) << written(r);
    EXPECT_EQ(written(r), fn == f ? "(7 8 9)" : "(8 9)");
    set_car(cdr(scratch), small_ints[0]);
    EXPECT_EQ(written(r), fn == f ? "(7 8 9)" : "(8 9)") << "reusing the scratch list leaves the rest list alone";
  }
  zv_gc_unprotect_at(sc, lloc);
  zv_gc_unprotect_at(sc, gloc);
  zv_gc_unprotect_at(sc, floc);
}

/* A safe closure* binds into its funclet, reused by every call; no safe
 * closure is made by the general path, so the test gives one its funclet. */
TEST_F(LambdaStar, SafeClosureStarReusesItsFunclet) {
  struct Case {
    const char *definition, *name;
    struct Call {
      const char *call, *want;
    } calls[5];
  } cases[] = {
      {"(define* (sf a (b (+ a 1)) (c 'x) :rest r) (list a b c r))", "sf",
       {{"(sf 1)", "(1 2 x ())"},
        {"(sf :c 3 :a 5)", "(5 6 3 ())"},
        {"(sf 1 2 3 4 5)", "(1 2 3 (4 5))"},
        {"(sf 1 :a 2)", "(wrong-type-arg \"parameter set twice, ~S in ~S\")"},
        {"(sf :r 2)", "(wrong-type-arg \"can't set rest argument ~S to ~S via keyword\")"}}},
      {"(define* (nd a b) (list a b))", "nd",
       {{"(nd 1)", "(1 #f)"}, {"(nd :b 2)", "(#f 2)"}, {"(nd)", "(#f #f)"}, {"(nd 1 2 3)",
        "(wrong-number-of-args \"too many arguments: ((lambda* ~S ...)~{~^ ~S~})\")"}}},
  };
  for (const Case &c : cases) {
    zv_eval_c_string(sc, c.definition);
    zv_pointer f = zv_eval_c_string(sc, c.name);
    set_flag(f, T_SAFE_CLOSURE);
    make_funclet(sc, f, zv_make_symbol(sc, c.name), let_outlet(closure_let(f)));
    ASSERT_NE(let_slots(closure_let(f)), nullptr) << c.name;
    for (const auto &call : c.calls) {
      if (!call.call) continue;
      EXPECT_EQ(outcome(call.call), call.want) << call.call;
      EXPECT_EQ(outcome(call.call), call.want) << call.call << ", again";
    }
  }
  EXPECT_TRUE(has_flag(zv_eval_c_string(sc, "nd"), T_NO_DEFAULTS));
}

/* A C function*'s parameter text is read and evaluated as a quoted list. */
zv_pointer first_param(zv_scheme *, zv_pointer args) { return car(args); }

TEST_F(LambdaStar, FunctionStarFromText) {
  zv_pointer f = zv_make_safe_function_star(sc, "t*", first_param, "a (b 2) c", nullptr);
  EXPECT_EQ(type(f), T_C_FUNCTION_STAR);
  EXPECT_TRUE(is_safe_procedure(f));
  EXPECT_EQ(zv_list_length(sc, c_function_call_args(f)), 3);
  EXPECT_EQ(c_function_arg_names(f)[1], zv_make_keyword(sc, "b"));
  zv_pointer g = zv_make_safe_function_star(sc, "u*", first_param, "", nullptr);
  EXPECT_EQ(type(g), T_C_FUNCTION);
  EXPECT_EQ(c_function_call_args(g), nullptr);
  zv_define_typed_function_star(sc, "v*", first_param, "x", nullptr, sc->T);
  EXPECT_EQ(c_function_signature(zv_symbol_value(sc, zv_make_symbol(sc, "v*"))), sc->T);
  /* and it runs with its default */
  zv_define_safe_function_star(sc, "w*", first_param, "(a 5)", nullptr);
  EXPECT_EQ(eval_written("(list (w*) (w* 1) (w* :a 2))"), "(5 1 2)");
}

} // namespace
