/* The evaluator loop driven from C with hand-built forms: classification,
 * argument evaluation and its frames, application by type, bodies and the
 * begin hook, the frames that end a run; the collector runs during each run. */
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "core/constants.h"
#include "core/heap.h"
#include "core/lets.h"
#include "core/protect.h"
#include "core/scratch.h"
#include "core/stacks.h"
#include "core/symbols.h"
#include "data/chars.h"
#include "data/lists.h"
#include "data/numbers.h"
#include "data/strings.h"
#include "eval/eval.h"
#include "optimizer/annotation.h"
#include "eval/eval_internal.h"
#include "core/opcodes.h"
#include "checkers_fixture.h"
#include "fixture.h"

namespace {

/* What the test functions saw; cleared by each test's SetUp. */
std::vector<zv_int> notes;
// Op words that t_top_op finds, in the order of its calls; the body tests compare the whole
// vector.
std::vector<opcode_t> seen_ops;
// Filled together with seen_ops. The test that reads it empties it before each run.
std::vector<zv_pointer> seen_codes;
int hook_calls = 0;
int hook_stop_at = 0; /* the hook asks to stop on this call (0: never) */

// Takes any number of integers and does not check their type. No arguments give 0, which the
// nested call test counts on for (add).
zv_pointer t_add(zv_scheme *sc, zv_pointer args) {
  zv_int sum = 0;
  for (zv_pointer p = args; is_pair(p); p = cdr(p)) sum += integer(car(p));
  return make_integer(sc, sum);
}
// Returns a copy, so the result shares no pairs with the argument list it was called with.
zv_pointer t_list(zv_scheme *sc, zv_pointer args) { return copy_proper_list(sc, args); }
// Takes exactly two arguments; a count check has to happen before the call, since car and cadr are
// read unconditionally.
zv_pointer t_kons(zv_scheme *sc, zv_pointer args) { return cons(sc, car(args), cadr(args)); }
/* The op word of the frame on top of the stack while the function runs. */
zv_pointer t_top_op(zv_scheme *sc, zv_pointer) {
  // While a C function runs, the top frame belongs to whatever waits for its value. The word
  // FRAME_WORDS below the end is that frame's first word, which holds its code.
  seen_ops.push_back(stack_top_op(sc));
  seen_codes.push_back(sc->stack_end[-FRAME_WORDS]);
  return make_integer(sc, zv_int(stack_top_op(sc)));
}
// Records the argument and also returns it, so one form can show both that it ran and what it
// gave.
zv_pointer t_note(zv_scheme *, zv_pointer args) {
  notes.push_back(integer(car(args)));
  return car(args);
}
/* (mk-inc x) builds the form (add x 1). */
zv_pointer t_mk_inc(zv_scheme *sc, zv_pointer args) {
  // The list is built from its end. When a macro calls this with the symbol x as argument, the
  // result is the form (add x 1), not a number.
  zv_pointer tail = cons(sc, small_ints[1], sc->nil);
  tail = cons(sc, car(args), tail);
  return cons(sc, make_symbol(sc, "add"), tail);
}
// Gives the function cell itself, so that a call can have a pair as its head and still evaluate to
// something applicable.
zv_pointer t_get_add(zv_scheme *sc, zv_pointer) { return slot_value(global_slot(make_symbol(sc, "add"))); }

// The count goes up before the comparison, so it is at least 1 and a hook_stop_at of 0 never
// matches. Otherwise *stop is left as it was.
void t_hook(zv_scheme *, bool *stop) {
  hook_calls++;
  if (hook_calls == hook_stop_at) *stop = true;
}

// Has no bounds check, so the range errors a test expects must be raised before this is reached.
zv_pointer vector_element(zv_scheme *, zv_pointer v, zv_int i) { return v->object.vector.elements.objects[i]; }
zv_pointer next_42(zv_scheme *sc, zv_pointer) { return make_integer(sc, 42); }
zv_pointer ssa_three(zv_scheme *sc, zv_pointer a, zv_pointer b, zv_pointer c) {
  zv_pointer r = cons(sc, c, sc->nil);
  r = cons(sc, b, r);
  return cons(sc, a, r);
}
// Doubles the variable's value so that its use is visible: with c bound to 3 an ordinary
// evaluation gives 3 and this gives 6.
zv_pointer fx_double(zv_scheme *sc, zv_pointer expr) { return make_integer(sc, 2 * integer(lookup(sc, expr))); }
// Puts the quoted datum in sc->value itself and returns goto_start, so the loop goes on with that
// value and does not evaluate the datum.
goto_t quote_checker(zv_scheme *sc) {
  sc->value = cadr(sc->code);
  return goto_start;
}

// Forms are built with the collector off and evaluated with it on; enter() makes the switch. run()
// expects a normal return and checks that the stacks and registers are as before, while
// run_error() expects a raise and puts the stacks back itself.
class Eval : public CellScheme {
protected:
  void SetUp() override {
    BareScheme::SetUp();
    // The checkers outlive a single interpreter, so they are saved before being cleared and
    // restored in TearDown. A test thus starts with none and leaves none behind.
    checkers.save();
    checkers.clear();
    init_strings();
    init_chars();
    intern_symbol_fields(sc);
    make_rootlet(sc);
    sc->has_openlets = true;
    // The operation that body frames are pushed with. The hook tests change it to OP_BEGIN_HOOK
    // together with setting the hook.
    sc->begin_op = OP_BEGIN_NO_HOOK;
    make_history_ring(sc);
    /* the error slots the error exit and the begin hook write */
    sc->error_type = make_permanent_slot(sc, sym("error-type"), sc->F);
    sc->error_data = make_permanent_slot(sc, sym("error-data"), sc->F);
    sc->error_code = make_permanent_slot(sc, sym("error-code"), sc->F);
    // Line and position start at -1 and the file at T, values that an interrupt does not leave
    // behind, so the hook test can tell that the slots were written.
    sc->error_line = make_permanent_slot(sc, sym("error-line"), make_mutable_integer(sc, -1));
    sc->error_position = make_permanent_slot(sc, sym("error-position"), make_mutable_integer(sc, -1));
    sc->error_file = make_permanent_slot(sc, sym("error-file"), sc->T);

    // The cell is kept because one test needs the function itself as a list element, not its name.
    add = c_function("add", t_add, 0, 0, true);
    c_function("list", t_list, 0, 0, true);
    c_function("kons", t_kons, 2, 0, false);
    c_function("top-op", t_top_op, 0, 0, false);
    c_function("note", t_note, 1, 0, false);
    c_function("mk-inc", t_mk_inc, 1, 0, false);
    c_function("get-add", t_get_add, 0, 0, false);
    // The last two numbers are the least and greatest argument counts; -1 as the greatest sets no
    // limit.
    syntax("begin", OP_BEGIN, 0, -1);
    syntax("quote", OP_QUOTE, 1, 1);
    syntax("if", OP_IF, 2, 3);
    syntax("lambda", OP_LAMBDA, 1, -1);
    zv_define_variable(sc, "x", num(10));

    notes.clear();
    seen_ops.clear();
    hook_calls = hook_stop_at = 0;
  }
  // The tree pointers are freed through sc, so this has to happen before the base TearDown.
  void TearDown() override {
    checkers.restore();
    free_tree_pointers(sc);
    BareScheme::TearDown();
  }

  SavedSyntaxCheckers checkers;

  zv_pointer add = nullptr;

  // Number of entries in use on the op stack, which holds the functions whose arguments are still
  // being evaluated.
  int64_t op_depth() { return sc->op_stack_now - sc->op_stack; }

  zv_pointer sym(const char *name) { return make_symbol(sc, name); }
  /* Built with the collector off: the elements wait in C++ locals. */
  zv_pointer dotted(std::initializer_list<zv_pointer> xs, zv_pointer tail) {
    // Works from the last element to the first, so the tail is in place from the start. For
    // example, elements add and 1 with tail 2 give (add 1 . 2), and a nil tail gives a proper
    // list.
    zv_pointer r = tail;
    for (auto it = xs.end(); it != xs.begin();) r = cons(sc, *--it, r);
    return r;
  }
  zv_pointer c_function(const char *name, zv_function f, zv_int req, zv_int opt, bool rest) {
    zv_pointer p = alloc_pointer(sc);
    // A function with a rest list and no required arguments has a type of its own; all others,
    // including those with fixed counts, are T_C_FUNCTION.
    set_full_type(p, uint64_t((rest && req == 0) ? T_C_RST_NO_REQ_FUNCTION : T_C_FUNCTION) | T_UNHEAP);
    p->object.fnc.ff = f;
    p->object.fnc.required_args = req;
    p->object.fnc.optional_args = opt;
    // The upper limit for the argument count. kons gets 2 + 0 = 2, so a third argument is too
    // many; a rest function gets a limit that no call here comes near.
    p->object.fnc.all_args = rest ? 0x20000000 : req + opt;
    // Defining the same name again gives it a new value, which the cached call test uses to
    // replace f.
    zv_define_variable(sc, name, p);
    return p;
  }
  zv_pointer syntax(const char *name, opcode_t op, int32_t min_args, int32_t max_args) {
    zv_pointer s = sym(name);
    zv_pointer p = alloc_pointer(sc);
    // The flag says that arguments are handed over unevaluated.
    set_full_type(p, T_SYNTAX | T_DONT_EVAL_ARGS | T_UNHEAP);
    p->object.syn.symbol = s;
    p->object.syn.op = op;
    p->object.syn.min_args = min_args;
    p->object.syn.max_args = max_args;
    zv_define(sc, sc->nil, s, p);
    // Marks the symbol as well as the cell, so that a form can be recognized as special from its
    // head symbol.
    set_flag(s, T_SYNTACTIC);
    return p;
  }
  /* A closure over curlet, bound at top level to name. */
  zv_pointer closure(const char *name, zv_pointer params, zv_pointer body) {
    // The closure keeps the curlet of this moment, so a test that wants another environment must
    // set sc->curlet before calling and reset it afterwards.
    zv_pointer f = make_closure(sc, params, body, T_CLOSURE, CLOSURE_ARITY_NOT_SET);
    zv_define_variable(sc, name, f);
    return f;
  }

  /* The entry protocol: a direct push of OP_EVAL_DONE, then the loop at
   * first_op; the collector runs meanwhile. */
  void enter(opcode_t first_op, zv_pointer code, zv_pointer args) {
    // Pushed before code and args are set: the frame saves the old registers, and finishing the
    // run puts them back, which run() checks.
    push_stack_direct(sc, OP_EVAL_DONE);
    sc->code = code;
    sc->args = args;
    // Only the loop itself runs with the collector on. When eval leaves by raising an error, the
    // line that turns it off again is skipped, so callers that catch must do that themselves.
    sc->gc_off = false;
    eval(sc, first_op);
    sc->gc_off = true;
  }
  zv_pointer run(zv_pointer form) {
    zv_int loc = zv_gc_protect(sc, form);
    // The op stack and the registers are recorded as well as the main stack, because a leftover
    // function or a changed curlet would otherwise show only in some later run.
    int64_t depth = stack_depth(sc), ops = op_depth();
    zv_pointer code = sc->code, e = sc->curlet, args = sc->args;
    enter(OP_EVAL, form, sc->args);
    EXPECT_EQ(stack_depth(sc), depth);
    EXPECT_EQ(op_depth(), ops);
    EXPECT_EQ(sc->code, code);
    EXPECT_EQ(sc->curlet, e);
    EXPECT_EQ(sc->args, args);
    zv_gc_unprotect_at(sc, loc);
    // The value is not kept anywhere else, so it must be used or protected before another run
    // replaces it.
    return sc->value;
  }
  /* The error type that evaluating form raised (null: none), with the
   * stacks put back as a catch would. */
  zv_pointer run_error(zv_pointer form, opcode_t first_op = OP_EVAL, zv_pointer args = nullptr) {
    zv_int loc = zv_gc_protect(sc, form);
    int64_t depth = stack_depth(sc), ops = op_depth();
    zv_pointer e = sc->curlet;
    zv_pointer err = catch_zv_error(sc, [&] { enter(first_op, form, args ? args : sc->nil); });
    // The raise jumped past the end of enter(), so the collector is still on at this point.
    sc->gc_off = true;
    // An error leaves the frames of the abandoned evaluation behind. The recorded value is a depth
    // and not a pointer, so it stays right even if the stack moved while growing.
    sc->stack_end = sc->stack_start + depth;
    sc->op_stack_now = sc->op_stack + ops;
    sc->curlet = e;
    zv_gc_unprotect_at(sc, loc);
    return err;
  }
  /* The control string of the last error's message. */
  std::string message() {
    // Info that is not a list starting with a string gives an empty text, so a comparison fails
    // instead of reading a wrong cell.
    zv_pointer info = slot_value(sc->error_data);
    if (!is_pair(info) || !is_string(car(info))) return "";
    return std::string(string_value(car(info)), size_t(string_length(car(info))));
  }
  // Every element must be an integer. The walk ends at the first non-pair, and nil gives an empty
  // vector.
  std::vector<zv_int> ints(zv_pointer lst) {
    std::vector<zv_int> v;
    for (; is_pair(lst); lst = cdr(lst)) v.push_back(integer(car(lst)));
    return v;
  }
};

/* ---- constants and variables ---- */

TEST_F(Eval, ConstantsAndSymbolsEvaluateAndKeepTheirOperation) {
  // This cell belongs to the test, so the evaluator may note an operation in it; the second run
  // then starts from that operation.
  zv_pointer big = num(123456);
  EXPECT_EQ(run(big), big);
  EXPECT_EQ(optimize_op(big), OP_CON);
  EXPECT_EQ(run(big), big);

  /* a small integer is shared by every interpreter: it is not written */
  uint64_t word = full_type(small_ints[5]);
  EXPECT_EQ(run(small_ints[5]), small_ints[5]);
  // The whole type word is compared, so a change to any flag would show, not just a change of the
  // operation.
  EXPECT_EQ(full_type(small_ints[5]), word);

  zv_pointer x = sym("x");
  EXPECT_EQ(integer(run(x)), 10);
  EXPECT_EQ(optimize_op(x), OP_SYM);
  EXPECT_EQ(integer(run(x)), 10);

  zv_pointer key = sym(":key");
  ASSERT_TRUE(is_keyword(key));
  EXPECT_EQ(run(key), key);
  // A keyword evaluates to itself and is therefore classed as a constant, unlike the ordinary
  // symbol x above.
  EXPECT_EQ(optimize_op(key), OP_CON);

  zv_pointer s = zv_make_string(sc, "text");
  EXPECT_EQ(run(s), s);
}

// Tries the name in the three places where a lookup can fail: alone, as an argument after another
// one was already taken, and as the head of a call.
TEST_F(Eval, UnboundVariablesRaiseUnboundVariable) {
  EXPECT_EQ(run_error(sym("nowhere")), sc->unbound_variable_symbol);
  EXPECT_EQ(run_error(list({sym("add"), num(1), sym("nowhere")})), sc->unbound_variable_symbol);
  EXPECT_EQ(run_error(list({sym("nowhere"), num(1)})), sc->unbound_variable_symbol);
}

/* ---- calls of C functions ---- */

TEST_F(Eval, NestedCallsOfCFunctions) {
  /* (add 1 (add 2 3) x (add) (add (add 4))) */
  zv_pointer form = list({sym("add"), num(1), list({sym("add"), num(2), num(3)}), sym("x"), list({sym("add")}),
                          list({sym("add"), list({sym("add"), num(4)})})});
  // 1 + (2 + 3) + 10 + 0 + 4 = 20. The first run classifies the forms and the later ones use what
  // it recorded, so both routes have to agree.
  for (int i = 0; i < 3; i++) EXPECT_EQ(integer(run(form)), 20);
  EXPECT_EQ(optimize_op(form), OP_PAIR_SYM);
  EXPECT_EQ(optimize_op(caddr(form)), OP_PAIR_SYM);
}

TEST_F(Eval, ArgumentsArriveInCallOrderWithTheirResumeFrames) {
  /* (top-op) gives the op word of the frame that waits for its value; that
   * frame's code word is the call whose argument it waits on */
  auto top = [&] { return list({sym("top-op")}); };
  // The cases show when each frame is used: ARGS2 when the waiting argument is the last, ARGS3
  // when exactly one constant or symbol follows it, and ARGS4 otherwise. In (list (top-op) x
  // (top-op)) the first call sees ARGS4, since more than one argument follows, and the last sees
  // ARGS2.
  const zv_int a2 = OP_EVAL_ARGS2, a3 = OP_EVAL_ARGS3, a4 = OP_EVAL_ARGS4;
  struct Case {
    zv_pointer form;
    std::vector<zv_int> values;
  } cases[] = {
      {list({sym("list"), top()}), {a2}},
      {list({sym("list"), top(), num(2)}), {a3, 2}},
      {list({sym("list"), top(), sym("x")}), {a3, 10}},
      {list({sym("list"), num(1), top()}), {1, a2}},
      {list({sym("list"), top(), top()}), {a4, a2}},
      {list({sym("list"), top(), top(), num(3)}), {a4, a3, 3}},
      {list({sym("list"), top(), sym("x"), top()}), {a4, 10, a2}},
      {list({sym("list"), num(1), sym("x"), top(), num(4)}), {1, 10, a3, 4}},
      {list({sym("list"), num(1), num(2), sym("x")}), {1, 2, 10}},
  };
  for (auto &c : cases)
    for (int pass = 0; pass < 2; pass++) {
      seen_codes.clear();
      EXPECT_EQ(ints(run(c.form)), c.values);
      // The recorded code must be the whole call, the same cell in both passes, even when the
      // waiting argument is not the first.
      for (zv_pointer code : seen_codes) EXPECT_EQ(code, c.form);
    }
  /* a call with no argument form pushes nothing */
  EXPECT_EQ(integer(run(top())), zv_int(OP_EVAL_DONE));
}

TEST_F(Eval, CallsWithNoArgumentsGetTheEmptyList) {
  zv_pointer form = list({sym("list")});
  EXPECT_EQ(run(form), sc->nil);
}

TEST_F(Eval, ImproperArgumentListsAreSyntaxErrors) {
  struct Case {
    zv_pointer form;
    const char *msg;
  } cases[] = {
      /* the step that meets the tail has not taken the argument before it */
      {dotted({sym("add"), num(1)}, num(2)), "attempt to evaluate (~S . ~S)?"},
      {dotted({sym("add"), num(1), num(2)}, num(3)), "attempt to evaluate (~S ~S . ~S)?"},
      {dotted({sym("add"), list({sym("add")})}, num(2)), "attempt to evaluate (~S . ~S)?"},
      {dotted({sym("add")}, num(2)), "attempt to evaluate (~S . ~S)?"},
  };
  for (auto &c : cases) {
    // Catches directly instead of through run_error(), which would reset the op stack and so hide
    // whether the evaluator had already done it.
    zv_pointer *ops = sc->op_stack_now;
    zv_pointer err = catch_zv_error(sc, [&] { enter(OP_EVAL, c.form, sc->nil); });
    sc->gc_off = true;
    EXPECT_EQ(err, sc->syntax_error_symbol);
    EXPECT_EQ(message(), c.msg);
    EXPECT_EQ(sc->op_stack_now, ops) << "the function is taken off the op stack";
    // The raise leaves frames on the main stack; they are dropped here so that each case starts
    // from an empty stack.
    sc->stack_end = sc->stack_start;
  }
}

// One argument is below the two that kons requires and three are above its limit. The last call
// shows that the exact count still goes through.
TEST_F(Eval, CFunctionArgumentCounts) {
  EXPECT_EQ(run_error(list({sym("kons"), num(1)})), sc->wrong_number_of_args_symbol);
  EXPECT_EQ(message(), "~A: not enough arguments: (~A~{~^ ~S~})");
  EXPECT_EQ(run_error(list({sym("kons"), num(1), num(2), num(3)})), sc->wrong_number_of_args_symbol);
  EXPECT_EQ(message(), "~A: too many arguments: (~A~{~^ ~S~})");
  zv_pointer pr = run(list({sym("kons"), num(1), num(2)}));
  EXPECT_EQ(integer(car(pr)), 1);
  EXPECT_EQ(integer(cdr(pr)), 2);
}

TEST_F(Eval, DeepNestingGrowsTheStack) {
  constexpr int depth = 5000;
  // The form grows outward from 0, and every layer adds 1, so the result equals the depth. Each
  // layer also leaves a frame waiting on its inner call, which is what forces the stack to grow.
  zv_pointer form = num(0);
  for (int i = 0; i < depth; i++) form = list({sym("add"), num(1), form});
  uint32_t size = sc->stack_size;
  EXPECT_EQ(integer(run(form)), depth);
  EXPECT_GT(sc->stack_size, size);
  // Runs again on the enlarged stack, this time with operations already recorded in the forms.
  EXPECT_EQ(integer(run(form)), depth);
}

TEST_F(Eval, CyclicArgumentListsAreRejectedWhenSafetyIsOn) {
  zv_pointer args = list({num(1), num(2)});
  // The second pair leads back to the first, so the list never ends and a plain walk along it
  // would not either. The test turns safety on before evaluating it.
  set_cdr(cdr(args), args);
  zv_pointer form = cons(sc, sym("add"), args);
  sc->safety = 1;
  EXPECT_EQ(run_error(form), sc->syntax_error_symbol);
  EXPECT_EQ(message(), "attempt to evaluate a circular list: ~A");
  sc->safety = 0;
}

/* ---- closures ---- */

TEST_F(Eval, ClosuresBindTheirParametersInANewLet) {
  zv_pointer a = sym("a"), b = sym("b");
  // f adds its two arguments: a is 1 and b is 2 + 3 = 5, so every run gives 6.
  closure("f", list({a, b}), list({list({sym("add"), a, b})}));
  zv_pointer form = list({sym("f"), num(1), list({sym("add"), num(2), num(3)})});
  for (int i = 0; i < 3; i++) EXPECT_EQ(integer(run(form)), 6);

  /* a closure sees the let it was made in */
  zv_pointer e = make_let(sc, sc->nil);
  zv_pointer y = sym("y");
  // y is bound only in e, and curlet is e only while fy is made. A result of 1 + 100 = 101 can
  // therefore come only from the let the closure kept.
  add_slot_checked_with_id(sc, e, y, num(100));
  sc->curlet = e;
  closure("fy", list({a}), list({list({sym("add"), a, y})}));
  sc->curlet = sc->nil;
  EXPECT_EQ(integer(run(list({sym("fy"), num(1)}))), 101);
  EXPECT_EQ(run_error(y), sc->unbound_variable_symbol);
}

TEST_F(Eval, RestParametersTakeTheRemainingArguments) {
  // all has a bare symbol as its parameter list and takes everything; tail has (a . r), so a takes
  // the first argument and r the rest. (tail 1 2 3) gives (2 3), (tail 1) gives nil, and (tail)
  // fails because a has no value.
  zv_pointer args = sym("args"), a = sym("a"), r = sym("r");
  closure("all", args, list({args}));
  closure("tail", dotted({a}, r), list({r}));
  EXPECT_EQ(ints(run(list({sym("all"), num(1), num(2)}))), (std::vector<zv_int>{1, 2}));
  EXPECT_EQ(run(list({sym("all")})), sc->nil);
  EXPECT_EQ(run(list({sym("tail"), num(1)})), sc->nil);
  EXPECT_EQ(ints(run(list({sym("tail"), num(1), num(2), num(3)}))), (std::vector<zv_int>{2, 3}));
  EXPECT_EQ(run_error(list({sym("tail")})), sc->wrong_number_of_args_symbol);
}

TEST_F(Eval, ClosureArgumentCounts) {
  zv_pointer a = sym("a"), b = sym("b");
  closure("two", list({a, b}), list({a}));
  EXPECT_EQ(run_error(list({sym("two"), num(1)})), sc->wrong_number_of_args_symbol);
  // Closures have message templates of their own, which show the parameter list; the C function
  // messages show a name.
  EXPECT_EQ(message(), "~S: not enough arguments: ((lambda ~S ...)~{~^ ~S~})");
  EXPECT_EQ(run_error(list({sym("two"), num(1), num(2), num(3)})), sc->wrong_number_of_args_symbol);
  EXPECT_EQ(message(), "~S: too many arguments: ((lambda ~S ...)~{~^ ~S~})");
}

TEST_F(Eval, AParameterShadowsAGlobalHead) {
  /* (define (g add) (add 1 2)): the head add is the parameter, not the global */
  zv_pointer p = sym("add");
  closure("g", list({p}), list({list({p, num(1), num(2)})}));
  // The symbol kons evaluates to the function, which becomes the value of the parameter add. A
  // pair as result proves that the parameter was called, since the global add would have given 3.
  zv_pointer pr = run(list({sym("g"), sym("kons")}));
  ASSERT_TRUE(is_pair(pr));
  EXPECT_EQ(integer(car(pr)), 1);
  // The shadowing ends with the call: the same symbol at top level still means the sum.
  EXPECT_EQ(integer(run(list({sym("add"), num(1), num(2)}))), 3);
}

TEST_F(Eval, ManyCallsUnderTheCollector) {
  zv_pointer a = sym("a");
  closure("wrap", list({a}), list({list({sym("list"), a, list({sym("list"), a, a})})}));
  // x + 1 is 11, so each run gives (11 (11 11)). Every run makes fresh lists and lets, which gives
  // the collector something to reclaim while arguments are still waiting.
  zv_pointer form = list({sym("wrap"), list({sym("add"), sym("x"), num(1)})});
  zv_int collections = sc->gc_calls;
  for (int i = 0; i < 2000; i++) {
    zv_pointer v = run(form);
    ASSERT_EQ(integer(car(v)), 11);
    ASSERT_EQ(ints(cadr(v)), (std::vector<zv_int>{11, 11}));
  }
#ifdef ZV_GC_STRESS
  // Only in the stress build is a collection during these runs certain enough to demand one.
  EXPECT_GT(sc->gc_calls, collections);
#else
  (void)collections;
#endif
}

/* ---- bodies and the begin hook ---- */

TEST_F(Eval, ABodyPushesAFrameBeforeEachFormButTheLast) {
  zv_pointer top = list({sym("top-op")});
  closure("three", sc->nil, list({top, top, list({sym("note"), num(7)})}));
  EXPECT_EQ(integer(run(list({sym("three")}))), 7);
  // Both entries come from the first two forms, each run with a frame for the rest of the body on
  // top. The third form is a note and records no op word.
  EXPECT_EQ(seen_ops, (std::vector<opcode_t>{OP_BEGIN_NO_HOOK, OP_BEGIN_NO_HOOK}));

  /* the last form runs with no frame of its own */
  seen_ops.clear();
  closure("last", sc->nil, list({list({sym("note"), num(1)}), top}));
  run(list({sym("last")}));
  // The last form sees the frame that enter() pushed and nothing of the body's, so a call in last
  // position does not deepen the stack.
  EXPECT_EQ(seen_ops, (std::vector<opcode_t>{OP_EVAL_DONE}));
}

TEST_F(Eval, BeginForms) {
  zv_pointer begin = sym("begin");
  zv_pointer empty = list({begin});
  EXPECT_EQ(run(empty), sc->nil);

  zv_pointer two = list({begin, list({sym("note"), num(1)}), num(2)});
  // Two runs, because the first checks the form and records its operation and the second starts
  // from that operation. Two subforms get an operation of their own; three use the general one.
  for (int i = 0; i < 2; i++) EXPECT_EQ(integer(run(two)), 2);
  EXPECT_EQ(optimize_op(two), OP_BEGIN_2_UNCHECKED);
  EXPECT_TRUE(is_syntactic_pair(two));

  zv_pointer three = list({begin, list({sym("note"), num(1)}), list({sym("note"), num(2)}), num(3)});
  for (int i = 0; i < 2; i++) EXPECT_EQ(integer(run(three)), 3);
  EXPECT_EQ(optimize_op(three), OP_BEGIN_UNCHECKED);
  // The two-form begin adds a 1 in each of its runs, and the longer one adds 1, 2 in each of its
  // runs: 1, 1, then 1, 2, 1, 2.
  EXPECT_EQ(notes, (std::vector<zv_int>{1, 1, 1, 2, 1, 2}));

  EXPECT_EQ(run_error(dotted({begin, num(1)}, num(2))), sc->syntax_error_symbol);
  EXPECT_EQ(message(), "unexpected dot? ~A");
}

TEST_F(Eval, TheBeginHookRunsBeforeEachLaterBodyForm) {
  sc->begin_hook = t_hook;
  sc->begin_op = OP_BEGIN_HOOK;
  zv_pointer top = list({sym("top-op")});
  closure("three", sc->nil, list({top, top, top}));
  run(list({sym("three")}));
  // Three forms give two calls: the hook runs on the way to the second and the third form, not
  // before the first.
  EXPECT_EQ(hook_calls, 2);
  EXPECT_EQ(seen_ops, (std::vector<opcode_t>{OP_BEGIN_HOOK, OP_BEGIN_HOOK, OP_EVAL_DONE}));

  /* a hook removed after the frame was pushed: the frame acts as BEGIN */
  hook_calls = 0;
  // begin_op still says OP_BEGIN_HOOK, so the body goes on pushing hook frames; the evaluator has
  // to look at the hook itself before calling it.
  sc->begin_hook = nullptr;
  run(list({sym("three")}));
  EXPECT_EQ(hook_calls, 0);
}

TEST_F(Eval, TheBeginHookCanStopTheEvaluation) {
  sc->begin_hook = t_hook;
  sc->begin_op = OP_BEGIN_HOOK;
  // The first hook call comes after the first form of the body, so the note of 1 is recorded and
  // the note of 2 must not be.
  hook_stop_at = 1;
  closure("two", sc->nil, list({list({sym("note"), num(1)}), list({sym("note"), num(2)})}));
  zv_pointer *end = sc->stack_end;
  // Uses enter() and not run(), since an interrupted evaluation does not leave the stack as it
  // found it.
  enter(OP_EVAL, list({sym("two")}), sc->nil);
  EXPECT_EQ(sc->value, sym("begin-hook-interrupt"));
  EXPECT_EQ(notes, (std::vector<zv_int>{1}));
  /* the stack holds only OP_EVAL_DONE frames */
  EXPECT_EQ(stack_depth(sc), 2 * FRAME_WORDS);
  // The op word is the last of a frame's four words, so indices 3 and 7 are the op words of the
  // first and second frame.
  EXPECT_EQ(word_to_op(sc->stack_start[3]), OP_EVAL_DONE);
  EXPECT_EQ(word_to_op(sc->stack_start[7]), OP_EVAL_DONE);
  EXPECT_EQ(slot_value(sc->error_type), sc->F);
  // The slot held -1 from SetUp, so a 0 shows that the interrupt wrote it.
  EXPECT_EQ(integer(slot_value(sc->error_line)), 0);
  EXPECT_EQ(slot_value(sc->error_file), sc->F);
  // Drops the two remaining frames before the next evaluation starts.
  sc->stack_end = end;

  /* the first evaluation of a begin form runs the hook before its first form */
  notes.clear();
  // hook_stop_at is still 1, so after this reset the very next hook call stops the run.
  hook_calls = 0;
  zv_pointer body = list({list({sym("note"), num(1)}), list({sym("note"), num(2)})});
  zv_pointer form = cons(sc, sym("begin"), body);
  enter(OP_EVAL, form, sc->nil);
  EXPECT_EQ(sc->value, sym("begin-hook-interrupt"));
  EXPECT_TRUE(notes.empty());
  // The recorded code is the list of forms after the head, not the whole begin form.
  EXPECT_EQ(slot_value(sc->error_code), body);
  sc->stack_end = end;
  sc->longjmp_ok = false;
}

/* ---- classification ---- */

TEST_F(Eval, PairHeadsAreEvaluatedThenApplied) {
  zv_pointer form = list({list({sym("get-add")}), num(1), num(2)});
  // The second run starts from OP_PAIR_PAIR and must evaluate the head again before it can apply
  // the result to 1 and 2.
  for (int i = 0; i < 2; i++) EXPECT_EQ(integer(run(form)), 3);
  EXPECT_EQ(optimize_op(form), OP_PAIR_PAIR);

  zv_pointer one = list({list({sym("get-add")}), sym("x")});
  EXPECT_EQ(integer(run(one)), 10);
  EXPECT_EQ(optimize_op(one), OP_P_S);
  // A pair head with a single symbol argument has its own operation, which finds the symbol in
  // opt3 of the form.
  EXPECT_EQ(opt3(one), sym("x"));
}

TEST_F(Eval, NonApplicableHeadsRaiseTheApplyError) {
  zv_pointer form = list({num(3), num(4)});
  EXPECT_EQ(run_error(form), sc->syntax_error_symbol);
  EXPECT_EQ(message(), "attempt to apply ~A ~S to ~S in ~S?");
  // The form is classified even though applying it fails, since the head's value is judged only at
  // the time of the call.
  EXPECT_EQ(optimize_op(form), OP_PAIR_ANY);

  EXPECT_EQ(run_error(list({list({sym("quote"), sym("if")}), num(1)})), sc->syntax_error_symbol);
  EXPECT_EQ(message(), "attempt to apply ~A ~S to ~S in ~S?");
  EXPECT_EQ(run_error(list({list({sym("quote")}), num(1)})), sc->syntax_error_symbol);
  EXPECT_EQ(run_error(list({sc->nil, num(1)})), sc->syntax_error_symbol);
  // A nil head has its own message with one directive less, as there is no value worth showing.
  EXPECT_EQ(message(), "attempt to apply nil to ~S in ~S?");
}

TEST_F(Eval, LambdaHeadsAreClassifiedByShape) {
  zv_pointer lambda = sym("lambda");
  zv_pointer thunk = list({list({lambda, sc->nil, num(1)})});
  // The result is ignored on purpose: the checks below concern the marks left on the form, not how
  // the call ended.
  run_error(thunk); /* its operation runs at once */
  EXPECT_EQ(optimize_op(thunk), OP_F);
  // For ((lambda () 1)) this is (1), the body of the lambda.
  EXPECT_EQ(opt3(thunk), cddr(car(thunk)));

  /* a rest parameter list: no shape; the call and the lambda form are marked */
  zv_pointer rest = list({list({lambda, sym("args"), sym("args")}), num(1)});
  run_error(rest);
  EXPECT_EQ(optimize_op(rest), OP_UNOPT);
  EXPECT_TRUE(has_flag(rest, T_NO_INT_OPT));
  EXPECT_TRUE(has_flag(car(rest), T_NO_OPT));
  EXPECT_TRUE(is_syntactic_pair(car(rest)));
}

TEST_F(Eval, ClearOptsReclassifiesAForm) {
  zv_pointer inner = list({sym("add"), num(2), num(3)});
  zv_pointer form = list({sym("add"), num(1), inner});
  // Plants stale marks in the outer and the inner call alike, as if both had been optimized
  // earlier. OP_CLEAR_OPTS has to remove them at every level before evaluating, or the wrong
  // operation would run.
  for (zv_pointer p : {form, inner}) {
    p->tf.sflag = OPTIMIZED_PAIR_SFLAG;
    set_optimize_op(p, OP_SAFE_C_NC);
  }
  zv_int loc = zv_gc_protect(sc, form);
  enter(OP_CLEAR_OPTS, form, sc->nil);
  zv_gc_unprotect_at(sc, loc);
  // 1 + (2 + 3) = 6, which shows that the form was also evaluated after its marks were cleared.
  EXPECT_EQ(integer(sc->value), 6);
  EXPECT_EQ(optimize_op(form), OP_PAIR_SYM);
  EXPECT_EQ(optimize_op(inner), OP_PAIR_SYM);
  EXPECT_FALSE(is_optimized(inner));
}

TEST_F(Eval, SsaDirectCallsItsImplementation) {
  zv_pointer a = sym("a"), b = sym("b"), c = sym("c");
  zv_define_variable(sc, "a", num(1));
  zv_define_variable(sc, "b", num(2));
  zv_define_variable(sc, "c", num(3));
  zv_pointer form = list({sym("f"), a, b, c});
  // Builds by hand the state this operation expects: the function the head named, the C
  // implementation to call, a pointer to the later arguments, and a procedure for the last one. f
  // must already be defined, because its current value is what gets cached.
  auto plant = [&] {
    set_optimize_op(form, HOP_SSA_DIRECT);
    set_c_function(form, lookup(sc, sym("f")));
    // The field is meant for cells but carries a C function pointer here, hence the cast.
    set_opt2(cdr(form), reinterpret_cast<zv_pointer>(ssa_three));
    set_opt3(form, cddr(form));
    set_fx_proc(cdddr(form), fx_double);
  };
  c_function("f", t_list, 3, 0, false);
  plant();
  // a and b arrive as 1 and 2, and c goes through fx_double, 2 * 3 = 6. The function bound to f
  // would have listed a 3, so the 6 proves the direct route was taken.
  EXPECT_EQ(ints(run(form)), (std::vector<zv_int>{1, 2, 6}));
  /* the head names the cached function no longer: the site is classified afresh */
  c_function("f", t_add, 0, 0, true);
  // The new f adds its arguments: 1 + 2 + 3 = 6. Had the planted procedure still been used for c,
  // the sum would be 9.
  EXPECT_EQ(integer(run(form)), 6);
  EXPECT_NE(optimize_op(form), HOP_SSA_DIRECT);
}

/* ---- special forms and syntax cells ---- */

TEST_F(Eval, SpecialFormsGoThroughTheirCheckers) {
  zv_pointer form = list({sym("quote"), sym("q")});
  // SetUp cleared the checkers, so quote has none until this line installs one.
  set_syntax_checker(OP_QUOTE, quote_checker);
  EXPECT_EQ(syntax_checker(OP_QUOTE), quote_checker);
  EXPECT_EQ(run(form), sym("q"));
  EXPECT_TRUE(is_syntactic_pair(form));
  // The second run meets a form already marked as syntactic and must give the same value.
  EXPECT_EQ(run(form), sym("q"));
  /* only the operations of syntax cells take checkers */
  set_syntax_checker(OP_SAFE_DO, quote_checker);
  // The setting is ignored without an error, so the only sign is that no checker can be read back.
  EXPECT_EQ(syntax_checker(OP_SAFE_DO), nullptr);
}

TEST_F(Eval, ApplyingSyntaxCells) {
  zv_pointer begin = slot_value(global_slot(sym("begin")));
  zv_pointer args = list({num(1), num(2)});
  // Done by hand because run() starts with OP_EVAL. With OP_APPLY the code register holds the
  // thing to apply and args its arguments; begin treats (1 2) as a body and gives its last value.
  push_stack_direct(sc, OP_EVAL_DONE);
  sc->code = begin;
  sc->args = args;
  eval(sc, OP_APPLY);
  EXPECT_EQ(integer(sc->value), 2);

  zv_pointer quote = slot_value(global_slot(sym("quote")));
  // quote was defined with a least and greatest count of 1, so nil is too few and two arguments
  // are too many. The counts are checked here without any checker being installed.
  EXPECT_EQ(run_error(quote, OP_APPLY, sc->nil), sc->wrong_number_of_args_symbol);
  EXPECT_EQ(message(), "~A: not enough arguments: (~A~{~^ ~S~})");
  EXPECT_EQ(run_error(quote, OP_APPLY, list({num(1), num(2)})), sc->wrong_number_of_args_symbol);
  EXPECT_EQ(message(), "~A: too many arguments: (~A~{~^ ~S~})");

  /* a variable bound to a syntax cell, used as a head, runs its form */
  zv_pointer b = sym("b");
  closure("via", list({b}), list({list({b, list({sym("note"), num(1)}), num(2)})}));
  // The head b is an ordinary symbol, so the special form is discovered only from its value. The
  // single note shows that its argument ran once and was not evaluated in advance.
  EXPECT_EQ(integer(run(list({sym("via"), sym("begin")}))), 2);
  EXPECT_EQ(notes, (std::vector<zv_int>{1}));
}

/* ---- macros ---- */

TEST_F(Eval, MacrosExpandAndTheExpansionIsEvaluated) {
  zv_pointer a = sym("a");
  // The argument is not evaluated, so a is bound to the symbol x. The body returns (add x 1), and
  // evaluating that gives 10 + 1 = 11.
  zv_pointer m = make_closure(sc, list({a}), list({list({sym("mk-inc"), a})}), T_MACRO | T_DONT_EVAL_ARGS,
                              CLOSURE_ARITY_NOT_SET);
  zv_define_variable(sc, "m", m);
  zv_pointer form = list({sym("m"), sym("x")});
  EXPECT_EQ(integer(run(form)), 11);
  EXPECT_EQ(optimize_op(form), OP_MACRO_D);

  // The form is (m . 1), whose arguments do not make a proper list.
  EXPECT_EQ(run_error(dotted({sym("m")}, num(1))), sc->syntax_error_symbol);
  EXPECT_EQ(message(), "improper list of arguments: ~S");
}

TEST_F(Eval, ABacroBodySeesTheCallersBindings) {
  zv_pointer a = sym("a"), z = sym("z");
  // The bacro and the macro share one body, which reads z and ignores the argument, so only the
  // let in which it runs can make a difference.
  zv_pointer body = list({list({sym("mk-inc"), z})});
  zv_define_variable(sc, "bac", make_closure(sc, list({a}), body, T_BACRO | T_DONT_EVAL_ARGS, CLOSURE_ARITY_NOT_SET));
  zv_define_variable(sc, "mac", make_closure(sc, list({a}), body, T_MACRO | T_DONT_EVAL_ARGS, CLOSURE_ARITY_NOT_SET));
  closure("with-z", list({z}), list({list({sym("bac"), num(0)})}));
  closure("with-z-mac", list({z}), list({list({sym("mac"), num(0)})}));
  // z is 41 inside with-z and the bacro body sees it: mk-inc builds (add 41 1), which gives 42.
  // The macro body runs in the let where it was made, the top level, where z has no value.
  EXPECT_EQ(integer(run(list({sym("with-z"), num(41)}))), 42);
  EXPECT_EQ(run_error(list({sym("with-z-mac"), num(41)})), sc->unbound_variable_symbol);
}

/* ---- applicable data ---- */

TEST_F(Eval, StringsAppliedToAnIndex) {
  zv_define_variable(sc, "s", zv_make_string(sc, "abc"));
  zv_pointer s = sym("s");
  // Characters are shared cells, one for each byte, so the result can be compared as a pointer.
  EXPECT_EQ(run(list({s, num(1)})), chars[uint8_t('b')]);
  // "abc" has the indices 0 to 2, so 3 is the first one out of range. A real number is a wrong
  // type even before its range matters.
  EXPECT_EQ(run_error(list({s, num(3)})), sc->out_of_range_symbol);
  EXPECT_EQ(run_error(list({s, num(-1)})), sc->out_of_range_symbol);
  EXPECT_EQ(run_error(list({s, zv_make_real(sc, 1.5)})), sc->wrong_type_arg_symbol);
  EXPECT_EQ(run_error(list({s})), sc->wrong_number_of_args_symbol);
  EXPECT_EQ(message(), "string ref: no index: (~S~{~^ ~S~})");
  EXPECT_EQ(run_error(list({s, num(0), num(1)})), sc->wrong_number_of_args_symbol);
  EXPECT_EQ(message(), "string ref: too many indices: (~S~{~^ ~S~})");
}

TEST_F(Eval, VectorsAppliedToAnIndex) {
  // static, so the array outlasts the test body: the vector cell, still bound to v afterwards,
  // holds a plain pointer to it.
  static zv_pointer elements[3];
  for (int i = 0; i < 3; i++) elements[i] = small_ints[i + 1];
  zv_pointer v = alloc_pointer(sc);
  set_full_type(v, T_VECTOR | T_UNHEAP);
  v->object.vector.length = 3;
  v->object.vector.elements.objects = elements;
  // Elements are read through this function pointer in the cell, so a vector made by hand has to
  // supply it.
  v->object.vector.vget = vector_element;
  zv_define_variable(sc, "v", v);
  zv_pointer vs = sym("v");
  // The elements are 1, 2 and 3, so index 1 gives 2.
  EXPECT_EQ(integer(run(list({vs, num(1)}))), 2);
  EXPECT_EQ(run_error(list({vs, num(3)})), sc->out_of_range_symbol);
  EXPECT_EQ(run_error(list({vs, num(-1)})), sc->out_of_range_symbol);
  EXPECT_EQ(message(), "~A ~:D argument, ~S, is out of range (~A)");
  EXPECT_EQ(run_error(list({vs})), sc->wrong_number_of_args_symbol);
  EXPECT_EQ(message(), "vector ref: no index: (~A)");
}

TEST_F(Eval, IteratorsAppliedToNothing) {
  zv_pointer it = alloc_pointer(sc);
  set_full_type(it, T_ITERATOR | T_UNHEAP);
  // The iterator has nothing but its step function, which is enough because the call only asks for
  // the next value.
  it->object.iter.next = next_42;
  zv_define_variable(sc, "it", it);
  EXPECT_EQ(integer(run(list({sym("it")}))), 42);
  EXPECT_EQ(run_error(list({sym("it"), num(1)})), sc->wrong_number_of_args_symbol);
  EXPECT_EQ(message(), "iterator takes no arguments: (~A~{~^ ~S~})");
}

TEST_F(Eval, AMultipleValuesListAppliesItsFirstValue) {
  /* (values add 1 2) applied to 3 is (add 1 2 3) */
  zv_pointer mv = list({add, num(1), num(2)});
  // The flag alone turns an ordinary list into multiple values; without it the pair would be
  // applied as a list.
  set_flag(mv, T_VALUES);
  zv_int loc = zv_gc_protect(sc, mv);
  enter(OP_APPLY, mv, list({num(3)}));
  zv_gc_unprotect_at(sc, loc);
  EXPECT_EQ(integer(sc->value), 6);
}

/* ---- frames that end or pass through a run ---- */

TEST_F(Eval, PassThroughFramesArePopped) {
  zv_pointer *end = sc->stack_end;
  // This frame goes on first, so it lies under the seven frames pushed next. The value 5 has to
  // come through each of them unchanged before the run can end.
  push_stack_direct(sc, OP_EVAL_DONE);
  for (opcode_t op : {OP_GC_PROTECT, OP_BARRIER, OP_NO_VALUES, OP_CATCH, OP_CATCH_1, OP_CATCH_2, OP_CATCH_ALL})
    push_stack(sc, op, sc->nil, sc->nil);
  sc->code = num(5);
  eval(sc, OP_EVAL);
  EXPECT_EQ(integer(sc->value), 5);
  EXPECT_EQ(sc->stack_end, end);
}

TEST_F(Eval, FlushValuesDropsMultipleValues) {
  zv_pointer mv = list({num(1), num(2)});
  set_flag(mv, T_VALUES);
  zv_define_variable(sc, "mv", mv);
  zv_pointer *end = sc->stack_end;
  // No OP_EVAL_DONE frame lies beneath, so this frame both filters the value and ends the run.
  // Multiple values become nil; the plain 3 in the second run passes unchanged.
  push_stack_direct(sc, OP_FLUSH_VALUES);
  sc->code = sym("mv");
  eval(sc, OP_EVAL);
  EXPECT_EQ(sc->value, sc->nil);
  push_stack_direct(sc, OP_FLUSH_VALUES);
  sc->code = num(3);
  eval(sc, OP_EVAL);
  EXPECT_EQ(integer(sc->value), 3);
  EXPECT_EQ(sc->stack_end, end);
}

TEST_F(Eval, ErrorQuitOnAnEmptyStackLeavesOneEvalDoneFrame) {
  // The test depends on an empty stack: the depth of one frame checked below is counted from the
  // very bottom.
  ASSERT_EQ(sc->stack_end, sc->stack_start);
  push_stack_op(sc, OP_ERROR_QUIT);
  sc->code = num(1);
  eval(sc, OP_EVAL);
  EXPECT_EQ(stack_depth(sc), FRAME_WORDS);
  EXPECT_EQ(stack_top_op(sc), OP_EVAL_DONE);
}

TEST_F(Eval, DeactivateGotoEndsAnExitsBlock) {
  zv_pointer g = alloc_pointer(sc);
  set_full_type(g, T_GOTO | T_UNHEAP);
  g->object.rexit.active = true;
  zv_pointer *end = sc->stack_end;
  push_stack_direct(sc, OP_EVAL_DONE);
  // The exit's cell travels in the frame itself, so the frame can switch it off when the block's
  // value passes through.
  push_stack(sc, OP_DEACTIVATE_GOTO, g, sc->nil);
  sc->code = num(1);
  eval(sc, OP_EVAL);
  EXPECT_FALSE(g->object.rexit.active);
  EXPECT_EQ(sc->stack_end, end);
}

TEST_F(Eval, UnknownOperationsRaiseAnError) {
  zv_pointer type = sym("unknown-operator");
  // NUM_OPS is the first number past the real operations; -1 and 60000 try the other side and a
  // far value. All must end in an error instead of a jump to nowhere.
  EXPECT_EQ(run_error(num(1), NUM_OPS), type);
  EXPECT_EQ(message(), "unknown operator: ~D in ~A");
  EXPECT_EQ(run_error(num(1), -1), type);
  EXPECT_EQ(run_error(num(1), 60000), type);
}

} // namespace
