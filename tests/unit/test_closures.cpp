/* Closures and macros: their cells, flags and arity, tracing and profiling
 * forms, named macros and expansions, the body copier, the optimizer-
 * annotation stripper, and the top-level definition that makes a
 * function's code permanent. */
#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>
#include <vector>

#include "core/c_function_record.h"
#include "core/gc.h"
#include "core/heap.h"
#include "core/lets.h"
#include "core/opcodes.h"
#include "core/symbols.h"
#include "data/lists.h"
#include "data/strings.h"
#include "fixture.h"

namespace {

/* A bare interpreter with its symbol fields interned and a rootlet. */
class Closures : public LetScheme {
protected:
  zv_pointer sym(const char *name) { return make_symbol(sc, name); }
  zv_pointer lambda(zv_pointer args, zv_pointer body, int32_t arity) {
    return make_closure(sc, args, body, T_CLOSURE, arity);
  }
  static zv_int ival(zv_pointer p) { return p->object.number.integer_value; }
};

TEST_F(Closures, ClosureCellsCarryTheirPartsAndFormCount) {
  zv_pointer x = sym("x");
  zv_pointer e = make_let(sc, sc->nil);
  sc->curlet = e;
  uint64_t captures = sc->capture_let_counter;
  zv_pointer one = list({x});
  zv_pointer f = lambda(list({x}), one, 1);
  EXPECT_EQ(type(f), T_CLOSURE);
  EXPECT_EQ(closure_body(f), one);
  EXPECT_EQ(closure_let(f), e);
  EXPECT_EQ(closure_setter(f), sc->F);
  EXPECT_EQ(closure_arity(f), 1);
  EXPECT_TRUE(has_flag(f, T_CLOSURE_ONE_FORM));
  EXPECT_FALSE(has_flag(f, T_CLOSURE_MULTIFORM));

  /* only the optimizer's safety bits come over from the body's first pair */
  zv_pointer two = list({list({sym("display"), x}), x});
  set_flag(two, T_SAFE_CLOSURE | T_VERY_SAFE_CLOSURE | T_NO_DEFAULTS | T_LINE_NUMBER | T_IMMUTABLE);
  zv_pointer g = make_closure(sc, sym("rest"), two, T_CLOSURE_STAR | T_COPY_ARGS, CLOSURE_ARITY_NOT_SET);
  EXPECT_EQ(full_type(g), T_CLOSURE_STAR | T_COPY_ARGS | T_SAFE_CLOSURE | T_VERY_SAFE_CLOSURE | T_NO_DEFAULTS |
                              T_CLOSURE_MULTIFORM);
  EXPECT_EQ(closure_arity(g), CLOSURE_ARITY_NOT_SET);

  zv_pointer h = make_closure_unchecked(sc, sc->nil, one, T_CLOSURE, 0);
  EXPECT_TRUE(has_flag(h, T_CLOSURE_ONE_FORM));
  EXPECT_EQ(sc->capture_let_counter, captures + 3);
}

TEST_F(Closures, TracingAddsOneTraceInForm) {
  sc->debug = 2;
  sc->debug_or_profile = true;
  zv_pointer body = list({sym("x")});
  zv_pointer f = lambda(list({sym("x")}), body, 1);
  zv_pointer traced = closure_body(f);
  ASSERT_TRUE(is_pair(car(traced)));
  EXPECT_EQ(car(car(traced)), sc->trace_in_symbol);
  EXPECT_EQ(car(cadr(car(traced))), sc->curlet_symbol);
  EXPECT_EQ(cdr(traced), body);
  EXPECT_TRUE(has_flag(f, T_CLOSURE_MULTIFORM));
  EXPECT_FALSE(has_flag(f, T_CLOSURE_ONE_FORM));
  /* a body that already starts with trace-in gets no second one */
  zv_pointer g = lambda(sc->nil, traced, 0);
  EXPECT_EQ(closure_body(g), traced);
}

TEST_F(Closures, ProfilingNumbersClosuresButNotMacros) {
  sc->profile = 1;
  sc->debug_or_profile = true;
  sc->profile_position = 7;
  zv_pointer f = lambda(sc->nil, list({num(1)}), 0);
  sc->code = list({list({sym("a")}), sym("a")}); /* (macro (a) a) */
  zv_pointer m = make_macro(sc, OP_MACRO, false);
  zv_pointer g = lambda(sc->nil, list({num(2)}), 0);
  for (auto [fn, n] : {std::pair{f, 7}, std::pair{g, 8}}) {
    zv_pointer form = car(closure_body(fn));
    EXPECT_EQ(car(form), sc->profile_in_symbol);
    EXPECT_EQ(ival(cadr(form)), n);
    EXPECT_EQ(car(caddr(form)), sc->curlet_symbol);
    EXPECT_TRUE(has_flag(form, T_OPTIMIZED | T_UNSAFELY_OPT));
    EXPECT_EQ(optimize_op(form), OP_PROFILE_IN);
  }
  EXPECT_EQ(closure_body(m), cdr(sc->code));
  EXPECT_EQ(sc->profile_position, 9);
}

TEST_F(Closures, MacroKindsAndFlags) {
  struct Case {
    opcode_t op;
    uint8_t type;
  } cases[] = {{OP_MACRO, T_MACRO},
               {OP_MACRO_STAR, T_MACRO_STAR},
               {OP_BACRO, T_BACRO},
               {OP_BACRO_STAR, T_BACRO_STAR},
               {OP_DEFINE_MACRO, T_MACRO},
               {OP_DEFINE_BACRO_STAR, T_BACRO_STAR}};
  for (auto &c : cases) {
    bool named = c.op == OP_DEFINE_MACRO || c.op == OP_DEFINE_BACRO_STAR;
    zv_pointer params = list({sym("a")});
    zv_pointer body = list({sym("a")});
    sc->code = named ? cons(sc, cons(sc, sym("mname"), params), body) : cons(sc, params, body);
    zv_pointer m = make_macro(sc, c.op, named);
    EXPECT_EQ(type(m), c.type);
    EXPECT_TRUE(has_flag(m, T_DONT_EVAL_ARGS));
    EXPECT_EQ(closure_args(m), params);
    EXPECT_EQ(closure_body(m), body);
    EXPECT_EQ(closure_arity(m), CLOSURE_ARITY_NOT_SET);
    EXPECT_EQ(has_flag(m, T_PAIR_MACRO_SET), named);
    if (named) {
      EXPECT_EQ(body->object.cons.o2.opt2, sym("mname"));
      EXPECT_EQ(zv_symbol_value(sc, sym("mname")), m);
    }
    EXPECT_EQ(sc->temp6, sc->nil);
  }
}

TEST_F(Closures, NamedMacrosBindWhereTheyAreMade) {
  /* a top-level expansion: T_MACRO with expansion, its name flagged with expansion alone */
  zv_pointer name = sym("expand-me");
  set_flag(name, T_GLOBAL | T_SETTER);
  zv_pointer head = cons(sc, name, list({sym("x")}));
  set_flag(head, T_LINE_NUMBER);
  head->object.cons.o3.n = 1234;
  sc->code = cons(sc, head, list({sym("x")}));
  zv_pointer m = make_macro(sc, OP_DEFINE_EXPANSION, true);
  EXPECT_EQ(full_type(m), T_MACRO | T_EXPANSION | T_DONT_EVAL_ARGS | T_PAIR_MACRO_SET);
  /* the top-level binding made right after adds `global` again */
  EXPECT_EQ(full_type(name), T_SYMBOL | T_EXPANSION | T_UNHEAP | T_GLOBAL);
  EXPECT_TRUE(is_slot(global_slot(name)));
  zv_pointer body = closure_body(m);
  EXPECT_TRUE(has_flag(body, T_LINE_NUMBER));
  EXPECT_EQ(body->object.cons.o3.n, 1234);

  /* inside a let: a plain macro bound in that let; the name's flags stay */
  zv_pointer local = sym("local-expansion");
  zv_pointer e = make_let(sc, sc->nil);
  sc->curlet = e;
  uint64_t before = full_type(local);
  sc->code = cons(sc, cons(sc, local, sc->nil), list({num(1)}));
  zv_pointer lm = make_macro(sc, OP_DEFINE_EXPANSION, true);
  EXPECT_EQ(type(lm), T_MACRO);
  EXPECT_FALSE(has_flag(lm, T_EXPANSION));
  EXPECT_EQ(full_type(local) & ~T_LOCAL, before);
  EXPECT_EQ(slot_value(let_slots(e)), lm);
  EXPECT_EQ(global_slot(local), sc->undefined);

  /* redefinition stores into the existing slot; a definer in the body marks the name */
  zv_pointer slot = let_slots(e);
  zv_pointer definer = sym("my-define");
  set_flag(definer, T_DEFINER);
  sc->code = cons(sc, cons(sc, local, sc->nil), list({list({definer, sym("y"), num(1)})}));
  zv_pointer lm2 = make_macro(sc, OP_DEFINE_MACRO, true);
  EXPECT_EQ(let_slots(e), slot);
  EXPECT_EQ(slot_value(slot), lm2);
  EXPECT_TRUE(has_flag(local, T_DEFINER));
}

TEST_F(Closures, TreeHasDefinersLooksEverywhere) {
  zv_pointer d = sym("definer-sym");
  set_flag(d, T_DEFINER);
  EXPECT_TRUE(tree_has_definers(sc, d));
  EXPECT_FALSE(tree_has_definers(sc, num(1)));
  EXPECT_FALSE(tree_has_definers(sc, list({sym("a"), list({sym("b")})})));
  EXPECT_TRUE(tree_has_definers(sc, list({sym("a"), list({sym("b"), list({d})})})));
  EXPECT_TRUE(tree_has_definers(sc, cons(sc, sym("a"), d))); /* a dotted tail */
  /* a cyclic tree ends the walk and leaves no marks */
  zv_pointer cyc = list({sym("a"), sym("b")});
  set_cdr(cdr(cyc), cyc);
  zv_pointer inner = list({cyc});
  set_car(cdr(cyc), inner);
  EXPECT_FALSE(tree_has_definers(sc, cyc));
  EXPECT_FALSE(has_flag(cyc, T_TREE_COLLECTED));
  EXPECT_FALSE(has_flag(inner, T_TREE_COLLECTED));
}

TEST_F(Closures, ClearAllOptimizationsKeepsUncheckedCodes) {
  struct Case {
    uint64_t flags;
    opcode_t op;
    bool cleared;
  } cases[] = {
      {T_OPTIMIZED, OP_SAFE_C_NC, true},       /* even: a checked code */
      {T_OPTIMIZED, HOP_SAFE_C_NC, false},     /* odd up to 351: unchecked */
      {T_OPTIMIZED, 352, true},                /* beyond the twins */
      {T_OPTIMIZED, OP_PROFILE_IN, true},      /* odd but above 351 */
      {T_OPTIMIZED | T_SYNTACTIC, 4, false},   /* another low flag: left alone */
      {T_OPTIMIZED | T_HAS_FX, 4, true},       /* high flags do not matter */
  };
  zv_pointer tree = sc->nil;
  std::vector<zv_pointer> forms;
  for (auto &c : cases) {
    zv_pointer form = list({sym("f"), num(1)});
    set_flag(form, c.flags);
    set_optimize_op(form, c.op);
    forms.push_back(form);
    tree = cons(sc, form, tree);
  }
  set_cdr(cdr(forms[0]), forms[0]); /* a cycle must not hang the walk */
  clear_all_optimizations(sc, tree);
  for (size_t i = 0; i < forms.size(); i++) {
    SCOPED_TRACE(i);
    zv_pointer form = forms[i];
    EXPECT_FALSE(has_flag(form, T_TREE_COLLECTED));
    if (cases[i].cleared) {
      EXPECT_EQ(low_type_bits(form), T_PAIR);
      EXPECT_EQ(optimize_op(form), OP_UNOPT);
      EXPECT_EQ(full_type(form) & ~uint64_t(0xffff) & ~OPT_CHOICE_MASK,
                (HEAP_PAIR_TYPE | cases[i].flags) & ~uint64_t(0xffff));
    } else {
      EXPECT_EQ(optimize_op(form), cases[i].op);
      EXPECT_TRUE(has_flag(form, T_OPTIMIZED));
    }
  }
}

TEST_F(Closures, CopyBodySharesQuotedFormsAndRefusesCycles) {
  zv_pointer quoted = list({sc->quote_symbol, list({sym("a"), sym("b")})});
  zv_pointer inner = list({sym("g"), num(1)});
  set_flag(inner, T_IMMUTABLE | T_OPTIMIZED);
  zv_pointer body = list({list({sym("f"), quoted, inner}), sym("x")});
  sc->safety = 0;
  zv_pointer c = copy_body(sc, body);
  EXPECT_NE(c, body);
  zv_pointer call = car(c);
  EXPECT_NE(call, car(body));
  EXPECT_EQ(cadr(call), quoted); /* shared, not copied */
  EXPECT_NE(caddr(call), inner);
  EXPECT_EQ(full_type(caddr(call)), T_PAIR | T_SAFE_PROCEDURE);
  EXPECT_EQ(cadr(c), sym("x"));
  EXPECT_EQ(sc->w, sc->nil);

  sc->safety = 1; /* the typed copy keeps the type byte, safe-procedure and immutable */
  zv_pointer t = copy_body(sc, body);
  EXPECT_EQ(full_type(caddr(car(t))), full_type(inner) & (TYPE_MASK | T_SAFE_PROCEDURE | T_IMMUTABLE));

  zv_pointer cyc = list({sym("a"), sym("b")});
  set_cdr(cdr(cyc), cyc);
  EXPECT_EQ(catch_zv_error(sc, [&] { copy_body(sc, cyc); }), sc->wrong_type_arg_symbol);
  EXPECT_EQ(cadr(sc->elist_2), cyc);
}

TEST_F(Closures, CopyBodyHandlesDeepNestingAndEmptyLists) {
  /* ((((...())))) nested far deeper than a recursive copy could go: it has
   * no leaves at all, so the pairs themselves decide the room reserved */
  zv_pointer deep = sc->nil;
  for (int i = 0; i < 200000; i++) deep = cons(sc, deep, sc->nil);
  sc->value = deep;
  zv_pointer c = copy_body(sc, deep);
  int depth = 0;
  for (zv_pointer p = c, q = deep; is_pair(p); p = car(p), q = car(q), depth++) {
    ASSERT_NE(p, q);
    ASSERT_EQ(cdr(p), sc->nil);
  }
  EXPECT_EQ(depth, 200000);
  sc->value = sc->nil;
}

zv_pointer length_5(zv_scheme *sc, zv_pointer args) {
  (void)args;
  return zv_make_integer(sc, 5);
}

TEST_F(Closures, ClosureLengthAsksItsLet) {
  zv_pointer plain = lambda(sc->nil, list({num(1)}), 0);
  EXPECT_EQ(closure_length(sc, plain), -1);
  zv_pointer fn = new_cell(sc, T_C_FUNCTION);
  fn->object.fnc.ff = length_5;
  fn->object.fnc.all_args = MAX_ARITY;
  zv_pointer e = make_let(sc, sc->nil);
  add_slot_checked_with_id(sc, e, sc->length_symbol, fn);
  sc->curlet = e;
  zv_pointer open = lambda(sc->nil, list({num(1)}), 0);
  set_has_methods(open);
  EXPECT_EQ(closure_length(sc, open), 5);
}

TEST_F(Closures, TopLevelFunctionsLeaveTheHeap) {
  /* g lives in a let two levels out from f's own let */
  zv_pointer outer = make_let(sc, sc->nil);
  sc->curlet = outer;
  zv_pointer g = lambda(list({sym("q")}), list({sym("q")}), 1);
  add_slot_checked_with_id(sc, outer, sym("g"), g);
  zv_pointer mid = make_let(sc, outer);
  zv_pointer own = make_let(sc, mid);
  sc->curlet = own;
  zv_pointer f = lambda(list({sym("p")}), list({list({sym("g"), sym("p")})}), 1);
  sc->curlet = sc->nil;
  sc->safety = 0;
  zv_define_variable(sc, "f", f);
  EXPECT_TRUE(is_unheap(closure_args(f)));
  EXPECT_TRUE(is_unheap(closure_body(f)));
  EXPECT_TRUE(is_unheap(car(closure_body(f))));
  EXPECT_FALSE(has_flag(own, T_HEAP_REMOVED)); /* the closure's own let is not processed */
  EXPECT_TRUE(has_flag(mid, T_HEAP_REMOVED));
  EXPECT_TRUE(has_flag(outer, T_HEAP_REMOVED));
  EXPECT_TRUE(is_unheap(closure_args(g)));

  /* the collector keeps the closure and what it reaches through the rootlet */
  sc->gc_off = false;
  sc->previous_free_heap_top = sc->free_heap_top;
  gc(sc);
  EXPECT_EQ(type(f), T_CLOSURE);
  EXPECT_EQ(type(own), T_LET);
  EXPECT_EQ(type(g), T_CLOSURE);
  EXPECT_EQ(zv_symbol_value(sc, sym("f")), f);

  /* with safety above 0 nothing moves */
  sc->gc_off = true;
  sc->safety = 1;
  zv_pointer h = lambda(list({sym("r")}), list({sym("r")}), 1);
  zv_define_variable(sc, "h", h);
  EXPECT_FALSE(is_unheap(closure_args(h)));
}

} // namespace
