/* Multiple values from C: what splice_in_values gives a frame waiting on top
 * of the stack, the copy rule for lists values must not keep, and the C
 * entries called by a host, which leave no frame behind when values reach
 * them. */
#include <gtest/gtest.h>

#include <string>

#include "core/stacks.h"
#include "data/lists.h"
#include "data/numbers.h"
#include "eval/eval_internal.h"
#include "eval/values.h"
#include "io/ports.h"
#include "init_fixture.h"
#include "zv.h"

namespace {

class Values : public InitScheme {
protected:

  zv_pointer ints(std::initializer_list<int> xs) {
    zv_pointer r = sc->nil;
    for (auto it = std::rbegin(xs); it != std::rend(xs); ++it) r = cons(sc, small_ints[*it], r);
    return r;
  }
  /* splice_in_values of vals with one frame (op, args word) on top. */
  zv_pointer splice_on(opcode_t op, zv_pointer frame_args, zv_pointer vals) {
    sc->stack_end = sc->stack_start;
    push_stack(sc, op, frame_args, sc->nil);
    return splice_in_values(sc, vals);
  }
};

TEST_F(Values, ArgumentFramesTakeAllButTheLast) {
  zv_pointer r = splice_on(OP_EVAL_ARGS1, ints({1}), ints({2, 3}));
  EXPECT_EQ(r, small_ints[3]);
  EXPECT_EQ(written(sc->stack_start[2]), "(2 1)");
  sc->stack_end = sc->stack_start;
}

TEST_F(Values, ConditionalFramesKeepOrTestTheValues) {
  zv_pointer F = sc->F;
  struct Case {
    opcode_t op;
    zv_pointer vals, want;
  } cases[] = {
      {OP_IF1, cons(sc, F, ints({1})), F},
      {OP_AND_P1, cons(sc, small_ints[1], cons(sc, F, ints({2}))), F},
      {OP_AND_P1, ints({1, 2}), small_ints[2]},
      {OP_OR_P1, cons(sc, F, ints({3, 4})), small_ints[3]},
      {OP_OR_P1, cons(sc, F, cons(sc, F, sc->nil)), F},
  };
  for (const Case &c : cases) EXPECT_EQ(splice_on(c.op, sc->nil, c.vals), c.want) << op_names[c.op];
  sc->stack_end = sc->stack_start;
}

TEST_F(Values, AKeptListIsACopyWhenItIsTheCallersOrConstant) {
  zv_pointer given = ints({1, 2});
  zv_int loc = zv_gc_protect(sc, given);
  set_flag(given, T_COPY_ARGS);
  zv_pointer r = splice_on(OP_GC_PROTECT, sc->nil, given); /* popped: nothing below */
  EXPECT_NE(r, given);
  EXPECT_TRUE(is_multiple_value(r));
  EXPECT_FALSE(has_flag(given, T_VALUES));
  EXPECT_FALSE(has_flag(given, T_COPY_ARGS));
  EXPECT_EQ(written(r), "(values 1 2)");
  set_immutable(given);
  EXPECT_NE(splice_on(OP_DEFINE1, sc->nil, given), given);
  EXPECT_FALSE(has_flag(given, T_VALUES));
  zv_gc_unprotect_at(sc, loc);
  sc->stack_end = sc->stack_start;
}

TEST_F(Values, AHostLevelEntryLeavesNoFrameBehind) {
  for (int i = 0; i < 3; i++) {
    zv_pointer text_values = zv_eval_c_string(sc, "(values 1 2)");
    EXPECT_EQ(written(text_values), "(1 2)");
    EXPECT_TRUE(zv_is_multiple_value(sc, text_values));
    EXPECT_FALSE(zv_is_multiple_value(sc, zv_eval_c_string(sc, "(list 1 2)")));
    EXPECT_EQ(stack_depth(sc), 0);
    zv_pointer form = zv_eval_c_string(sc, "'(values 3 4)");
    EXPECT_EQ(written(zv_eval(sc, form, sc->nil)), "(3 4)");
    EXPECT_EQ(stack_depth(sc), 0);
  }
  EXPECT_EQ(zv_eval_c_string(sc, "(+ 1 (eval-string \"(values 2 3)\"))"), small_ints[6]);
  EXPECT_EQ(stack_depth(sc), 0);
  zv_pointer two = zv_eval_c_string(sc, "(lambda () (values 1 2))");
  zv_int loc = zv_gc_protect(sc, two);
  /* several values come back as a list that the host tells from one */
  zv_pointer v = zv_call(sc, two, sc->nil);
  EXPECT_EQ(written(v), "(1 2)");
  EXPECT_TRUE(zv_is_multiple_value(sc, v));
  EXPECT_EQ(stack_depth(sc), 0);
  v = zv_apply_function(sc, two, sc->nil);
  EXPECT_EQ(written(v), "(1 2)");
  EXPECT_TRUE(zv_is_multiple_value(sc, v));
  EXPECT_EQ(stack_depth(sc), 0);
  EXPECT_FALSE(zv_is_multiple_value(sc, zv_call(sc, zv_eval_c_string(sc, "list"), zv_eval_c_string(sc, "'(1 2)"))));
  zv_gc_unprotect_at(sc, loc);
}

/* (values) is the no-value constant: a cell of its own, printed like the
 * unspecified object, which every receiver takes as an ordinary value except
 * map, which leaves it out. */
TEST_F(Values, NoValuesIsItsOwnConstant) {
  EXPECT_EQ(zv_values(sc, sc->nil), sc->no_value);
  EXPECT_EQ(values_p(sc), sc->no_value);
  ASSERT_NE(sc->no_value, sc->unspecified);
  EXPECT_EQ(zv_eval_c_string(sc, "(values)"), sc->no_value);
  EXPECT_EQ(zv_eval_c_string(sc, "((lambda () (values)))"), sc->no_value);
  EXPECT_EQ(zv_eval_c_string(sc, "(apply values ())"), sc->no_value);
  EXPECT_EQ(zv_eval_c_string(sc, "(car (list (values)))"), sc->no_value);
  EXPECT_EQ(zv_eval_c_string(sc, "(if #f #f)"), sc->unspecified);
  EXPECT_EQ(written(zv_eval_c_string(sc, "(list (values) (if (values) 1 2))")), "(#<unspecified> 1)");
  EXPECT_EQ(stack_depth(sc), 0);
}

/* The closure fallbacks of map and for-each, reached here as C functions
 * (the optimizer's call sites reach them the same way). */
zv_pointer t_map_closure(zv_scheme *sc, zv_pointer args) { return map_closure_fallback(sc, car(args), cadr(args)); }
zv_pointer t_for_each_closure(zv_scheme *sc, zv_pointer args) {
  return for_each_closure_fallback(sc, car(args), cadr(args));
}

TEST_F(Values, ClosureFallbacksOfMapAndForEach) {
  zv_define_function(sc, "map-closure", t_map_closure, 2, 0, false, "");
  zv_define_function(sc, "for-each-closure", t_for_each_closure, 2, 0, false, "");
  struct Case {
    const char *text, *want;
  } cases[] = {
      {"(map-closure (lambda (x) (* x 2)) '(1 2 3))", "(2 4 6)"},
      {"(map-closure (lambda (x) (values x x)) '(1 2))", "(1 1 2 2)"},
      {"(map-closure (lambda (x) (values)) '(1 2))", "()"},
      {"(map (lambda (f) (f)) (map-closure (lambda (x) (lambda () x)) '(1 2 3)))", "(1 2 3)"},
      {"(map-closure (lambda (c) (char->integer c)) \"ab\")", "(97 98)"},
      {"(map-closure (lambda (x) (define y x) (+ y 1)) '(1 2))", "(2 3)"},
      {"(let ((s 0)) (for-each-closure (lambda (x) (set! s (+ s x))) '(1 2 3)) s)", "6"},
      {"(let ((s 0)) (for-each-closure (lambda (c) (set! s (+ s 1))) \"abc\") s)", "3"},
      {"(catch #t (lambda () (let ((c (list 1 2))) (set-cdr! (cdr c) c) (map-closure (lambda (x) x) c)))"
       " (lambda (type info) type))",
       "wrong-type-arg"},
      {"(catch #t (lambda () (for-each-closure (lambda (x) x) 5)) (lambda (type info) type))", "wrong-type-arg"},
  };
  for (const Case &c : cases) EXPECT_EQ(written(zv_eval_c_string(sc, c.text)), c.want) << c.text;
  EXPECT_EQ(stack_depth(sc), 0);
}

} // namespace
