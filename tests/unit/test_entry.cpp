/* The C entries (zv_eval, zv_call, zv_apply_function and kin) with their
 * jump points, unbound variables, stack traces and the history rings,
 * type-of and the begin hook, all driven from C. */
#include <stdlib.h>

#include <string>

#include "error_fixture.h"

namespace {

// Calls the interpreter's C entries on code built as lists, and checks both the result and the
// state left behind: stack depth, longjmp_ok, code and args. An uncaught error jumps back to an
// entry, which returns the error's type as its value; raised gives the same type for functions
// that are called without an entry. Entry defines raise-a as a ready source of errors, Unbound
// adds a hook that can supply missing values, and Trace reads frames pushed by hand. Tests that
// push such frames set stack_end back to stack_start when they are done.
class Entry : public ErrorMachinery {
protected:
  void SetUp() override {
    ErrorMachinery::SetUp();
    define("tag-a", sym("a"));
    define("msg", str("~A went wrong"));
    // The body is (raise tag-a msg 1), so the error has type a and its report reads "1 went
    // wrong".
    define("raise-a", closure(sc->nil, list({list({sym("raise"), sym("tag-a"), sym("msg"), num(1)})})));
  }
  // The symbol must already have a global slot, because the slot is read without a check.
  zv_pointer fn_value(const char *name) { return slot_value(global_slot(sym(name))); }
};

int after_inner_call = 0;
/* (call-inner): zv_call of raise-a; the code after it must not run. */
zv_pointer t_call_inner(zv_scheme *sc, zv_pointer) {
  zv_pointer f = slot_value(global_slot(make_symbol(sc, "raise-a")));
  zv_call(sc, f, sc->nil);
  after_inner_call++;
  return sc->T;
}

/* ---- zv_eval ---- */

TEST_F(Entry, EvalAtTopLevelForTheRootletNilOrAnyNonLet) {
  define("x", num(10));
  // The global x is 10 and the x in this let is 20, so the value shows which environment was used.
  // Small integers are shared cells, which is why comparing pointers is enough.
  zv_pointer e = keep(make_let(sc, sc->nil));
  add_slot_checked_with_id(sc, e, sym("x"), small_ints[20]);
  for (zv_pointer where : {sc->rootlet, sc->nil, small_ints[3]}) EXPECT_EQ(zv_eval(sc, sym("x"), where), small_ints[10]);
  EXPECT_EQ(zv_eval(sc, sym("x"), e), small_ints[20]);
  EXPECT_EQ(stack_depth(sc), 0);
  EXPECT_FALSE(sc->longjmp_ok) << "the jump state is given back";
  EXPECT_EQ(written(zv_eval(sc, list({sym("kons"), num(1), num(2)}), sc->nil)), "(1 . 2)");
}

TEST_F(Entry, AnUncaughtErrorReturnsItsTypeAndLeavesTheStackAsItWas) {
  push_stack(sc, OP_GC_PROTECT, sc->nil, sc->nil); /* the host's own frame */
  zv_pointer code = sc->code, args = sc->args;
  EXPECT_EQ(zv_eval(sc, list({sym("raise-a")}), sc->nil), sym("a"));
  // Exactly one frame remains, the one pushed above, so the entry dropped its own frames and kept
  // the host's.
  EXPECT_EQ(stack_depth(sc), FRAME_WORDS);
  EXPECT_EQ(stack_top_op(sc), OP_GC_PROTECT);
  EXPECT_EQ(sc->code, code);
  EXPECT_EQ(sc->args, args);
  EXPECT_FALSE(sc->longjmp_ok);
  EXPECT_NE(report().find("\n;1 went wrong"), std::string::npos) << report();
  sc->stack_end = sc->stack_start;
}

TEST_F(Entry, AnErrorInANestedCallReachesTheOuterEntry) {
  fn("call-inner", t_call_inner, 0, 0, false);
  after_inner_call = 0;
  // The outer zv_eval already holds a jump point when the C function makes its zv_call. The error
  // therefore goes straight to zv_eval, and the counter stays 0.
  EXPECT_EQ(zv_eval(sc, list({sym("call-inner")}), sc->nil), sym("a"));
  EXPECT_EQ(after_inner_call, 0) << "the jump went past the C function";
  EXPECT_EQ(stack_depth(sc), 0);
  /* with no outer entry, zv_call itself returns the type */
  EXPECT_EQ(zv_call(sc, fn_value("raise-a"), sc->nil), sym("a"));
  EXPECT_EQ(stack_depth(sc), 0);
}

/* ---- zv_call ---- */

TEST_F(Entry, CallChecksACFunctionsArgumentCount) {
  zv_pointer kons = fn_value("kons");
  // An expected text that begins with a parenthesis means success, while the error reports begin
  // with a newline. The loop below tells the two apart by this first character.
  struct {
    const char *name;
    zv_pointer args;
    const char *expected; /* written value, or the start of the report */
  } cases[] = {
      {"right", list({num(1), num(2)}), "(1 . 2)"},
      {"too few", list({num(1)}), "\n;kons: not enough arguments: (kons 1)"},
      {"too many", list({num(1), num(2), num(3)}), "\n;kons: too many arguments: (kons 1 2 3)"},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.name);
    new_error_port();
    // The first round goes through zv_call and the second through zv_apply_function, and both must
    // agree.
    for (int entry = 0; entry < 2; entry++) {
      zv_pointer r = entry ? zv_apply_function(sc, kons, c.args) : zv_call(sc, kons, c.args);
      if (c.expected[0] == '(')
        EXPECT_EQ(written(r), c.expected);
      else {
        EXPECT_EQ(r, sc->wrong_number_of_args_symbol);
        EXPECT_EQ(report().rfind(c.expected, 0), 0u) << report();
        // A fresh port lets the next report begin at position 0, as the prefix test needs.
        new_error_port();
      }
    }
  }
  /* a circular argument list ends the count */
  zv_pointer circ = list({num(1), num(2), num(3)});
  // The third pair now leads back to the first, so a count that waited for the end of the list
  // would never finish.
  set_cdr(cddr(circ), circ);
  EXPECT_EQ(zv_call(sc, kons, circ), sc->wrong_number_of_args_symbol);
}

/* A C function written as if raising never returns. */
zv_pointer t_raise_then_abort(zv_scheme *sc, zv_pointer) {
  // The text is static because the jump leaves this function while the error still refers to the
  // message. The 4 passed below is its length.
  static const char m[] = "gone";
  zv_error(sc, make_symbol(sc, "gone"), set_elist_1(sc, wrap_string(sc, m, 4)));
  abort();
}

TEST_F(Entry, WithoutAnEntryAnErrorStillEndsTheCall) {
  zv_pointer f = fn("raise-then-abort", t_raise_then_abort, 0, 0, false);
  // No entry is active here, so each call has to set up the jump point that keeps abort from being
  // reached.
  EXPECT_EQ(zv_call(sc, f, sc->nil), sym("gone"));
  EXPECT_EQ(zv_apply_function(sc, f, sc->nil), sym("gone"));
  EXPECT_FALSE(sc->longjmp_ok);

  /* a stack that cannot grow: the entry reports stack-too-big and returns */
  sc->max_stack_size = sc->stack_size;
  while (sc->stack_end < sc->stack_resize_trigger) push_stack(sc, OP_GC_PROTECT, sc->nil, sc->nil);
  // The stack is filled up to its resize trigger and its maximum equals its present size, so
  // growing is refused. Both calls must return with this depth unchanged.
  int64_t depth = stack_depth(sc);
  EXPECT_EQ(zv_eval(sc, small_ints[1], sc->nil), sym("stack-too-big"));
  EXPECT_EQ(zv_call(sc, fn_value("raise-a"), sc->nil), sym("stack-too-big"));
  EXPECT_EQ(stack_depth(sc), depth);
  /* each error has the stack room its report needs: reported once, in full */
  const std::string full = "\n;stack-too-big (\"stack has grown past (*zv* 'max-stack-size)\")\n";
  // Two failing calls must leave exactly two full reports: the first and second searches succeed,
  // and the third finds nothing. The short form without the message must not occur either.
  std::string r = report();
  size_t first = r.find(full);
  ASSERT_NE(first, std::string::npos) << r;
  size_t second = r.find(full, first + 1);
  EXPECT_NE(second, std::string::npos) << r;
  EXPECT_EQ(r.find(full, second + 1), std::string::npos) << r;
  EXPECT_EQ(r.find("\n;stack-too-big\n"), std::string::npos) << r;
  sc->stack_end = sc->stack_start;
}

TEST_F(Entry, CallRecordsItselfInTheHistory) {
  zv_pointer f = fn_value("kons");
  zv_pointer args = list({num(1), num(2)});
  zv_call(sc, f, args);
  // The car of cur_code is the newest entry, here kons consed onto the very argument list that was
  // passed, not onto a copy.
  zv_pointer entry = car(sc->cur_code);
  ASSERT_TRUE(is_pair(entry));
  EXPECT_EQ(car(entry), f);
  EXPECT_EQ(cdr(entry), args);
  EXPECT_TRUE(is_unheap(entry)) << "a pool pair, nothing allocated";
}

TEST_F(Entry, CallWithLocationSetsTheCallerOnlyForTheCall) {
  EXPECT_EQ(zv_call_with_location(sc, fn_value("raise-a"), sc->nil, "host_fn", "host.c", 42), sym("a"));
  EXPECT_NE(report().find(";  host_fn host.c[42]\n"), std::string::npos) << report();
  // The call ended by a jump, yet name, file and line are back at null, null and -1.
  EXPECT_EQ(sc->zv_call_name, nullptr);
  EXPECT_EQ(sc->zv_call_file, nullptr);
  EXPECT_EQ(sc->zv_call_line, -1);
}

TEST_F(Entry, ApplyFunctionWithoutAnEntryTakesAJumpPointOfItsOwn) {
  EXPECT_FALSE(sc->longjmp_ok);
  EXPECT_EQ(zv_apply_function(sc, fn_value("raise-a"), sc->nil), sym("a"));
  EXPECT_EQ(stack_depth(sc), 0);
  EXPECT_FALSE(sc->longjmp_ok);
  // A closure of one parameter with the body (kons v v), so 4 gives (4 . 4).
  zv_pointer twice = closure(list({sym("v")}), list({list({sym("kons"), sym("v"), sym("v")})}));
  EXPECT_EQ(written(zv_apply_function(sc, twice, list({num(4)}))), "(4 . 4)");
  EXPECT_EQ(written(zv_apply_function_star(sc, twice, list({num(5)}))), "(5 . 5)");
}

TEST_F(Entry, EvalCStringReadsOneFormAndNeverEvaluatesAReadError) {
  EXPECT_EQ(zv_eval_c_string(sc, "1"), small_ints[1]);
  EXPECT_EQ(stack_depth(sc), 0);
  // The text holds two forms, and the result is the value of the first one.
  EXPECT_EQ(written(zv_eval_c_string(sc, "(kons 1 2) (kons 3 4)")), "(1 . 2)");
  EXPECT_EQ(stack_depth(sc), 0);
  /* an unknown variable would be a second error: read-error must be all */
  zv_pointer r = zv_eval_c_string(sc, "(kons 1");
  EXPECT_EQ(r, sc->read_error_symbol);
  EXPECT_EQ(report().find("unbound"), std::string::npos) << report();
  EXPECT_EQ(stack_depth(sc), 0);
}

/* ---- begin hook, type-of, quit ---- */

void stop_hook(zv_scheme *, bool *stop) { *stop = true; }

// The hook pointer and begin_op have to change together, on setting and on clearing. The hook
// itself is not run here; only its address is compared.
TEST_F(Entry, BeginHookAndBeginOpGoTogether) {
  EXPECT_EQ(zv_begin_hook(sc), nullptr);
  zv_set_begin_hook(sc, stop_hook);
  EXPECT_EQ(zv_begin_hook(sc), stop_hook);
  EXPECT_EQ(sc->begin_op, OP_BEGIN_HOOK);
  zv_set_begin_hook(sc, nullptr);
  EXPECT_EQ(sc->begin_op, OP_BEGIN_NO_HOOK);
}

TEST_F(Entry, TypeOfNamesEachTypesPredicate) {
  // A catch object and the stack are internal objects without a type predicate, so the table
  // expects #f for both.
  zv_pointer c = keep(make_catch(sc, sc->T, sc->F));
  struct {
    zv_pointer obj;
    const char *expected;
  } cases[] = {
      {keep(make_let(sc, sc->nil)), "let?"}, {keep(make_ratio(sc, 1, 2)), "rational?"},
      {fn_value("kons"), "procedure?"},      {sc->nil, "null?"},
      {str("s"), "string?"},                 {c, "#f"},
      {sc->stack, "#f"},
  };
  for (auto &k : cases) EXPECT_EQ(written(zv_type_of(sc, k.obj)), k.expected);
  EXPECT_EQ(g_type_of(sc, list({small_ints[1]})), sym("integer?"));
}

TEST_F(Entry, QuitLeavesOnlyEvalDoneFrames) {
  push_stack(sc, OP_GC_PROTECT, sc->nil, sc->nil);
  push_stack(sc, OP_BARRIER, sc->nil, sc->nil);
  // Set by hand, so that the check after zv_quit shows it being cleared.
  sc->longjmp_ok = true;
  zv_quit(sc);
  EXPECT_FALSE(sc->longjmp_ok);
  // The depth is still two frames: they are not popped, but their op words, at index 3 and 7, are
  // overwritten.
  ASSERT_EQ(stack_depth(sc), 2 * FRAME_WORDS);
  EXPECT_EQ(word_to_op(sc->stack_start[3]), OP_EVAL_DONE);
  EXPECT_EQ(word_to_op(sc->stack_start[7]), OP_EVAL_DONE);
  EXPECT_EQ(sc->input_port, sc->standard_input);
  sc->stack_end = sc->stack_start;
}

/* ---- unbound variables ---- */

int hook_calls = 0;
// Runs as the hook's function and gets a let in which data is bound to the unbound symbol. If the
// hook is still installed or history is still on, it leaves without storing an answer, and the
// test that expects 42 fails.
zv_pointer t_uv_hook_fn(zv_scheme *sc, zv_pointer args) {
  hook_calls++;
  zv_pointer e = car(args);
  zv_pointer data = lookup_from(sc, make_symbol(sc, "data"), e);
  /* the hook sees () as the hook, and history is off */
  if (!is_null(sc->unbound_variable_hook) || zv_history_enabled(sc)) return sc->F;
  // Only foo gets an answer. For other symbols the box keeps what it held before, so a test must
  // reset it between lookups.
  if (data == make_symbol(sc, "foo")) {
    zv_pointer r = slot_value(global_slot(make_symbol(sc, "hook-result")));
    set_car(slot_value(global_slot(make_symbol(sc, "hook-box"))), r);
  }
  return sc->unspecified;
}

class Unbound : public Entry {
protected:
  zv_pointer box = nullptr;
  void SetUp() override {
    Entry::SetUp();
    // The one-element list is the mailbox for the answer, and unspecified in it means that there
    // is none.
    box = define("hook-box", list({sc->unspecified}));
    define("hook-result", small_ints[42]);
    hook_calls = 0;
  }
  /* A hook whose function stores its answer in hook-box; the hook's value
   * is read back from there by (hook-answer). */
  void install_hook() {
    zv_pointer f = fn("uv-hook-fn", t_uv_hook_fn, 1, 0, false);
    // A static member of a local struct gives a plain function pointer without another function at
    // file level.
    struct Answer {
      static zv_pointer body(zv_scheme *sc, zv_pointer) {
        return car(slot_value(global_slot(make_symbol(sc, "hook-box"))));
      }
    };
    fn("hook-answer", Answer::body, 0, 0, false);
    zv_pointer e = keep(make_let(sc, sc->nil));
    add_slot_checked_with_id(sc, e, sc->body_symbol, list({f}));
    zv_pointer old = sc->curlet;
    // The closure is built while e is the current let, so it closes over the binding that lists
    // the hook's functions. The old let is put back at once.
    sc->curlet = e;
    sc->unbound_variable_hook =
        closure(list({sym("data")}), list({list({sym("run-hook")}), list({sym("hook-answer")})}));
    sc->curlet = old;
  }
  // The value is a list of the format string and its arguments, before any formatting.
  zv_pointer data() { return slot_value(sc->error_data); }
};

TEST_F(Unbound, TheMessagePointsAtTheCodeOrAStrayComma) {
  sc->gc_off = true; /* a collection empties error-data */
  zv_pointer x = sym("x");
  zv_pointer form = list({sym("+"), num(1), x});
  set_current_code(sc, form);
  EXPECT_EQ(raised([&] { unbound_variable(sc, x); }), sc->unbound_variable_symbol);
  EXPECT_EQ(written(data()), "(\"unbound variable ~S in ~S\" x (+ 1 x))");

  // With y bound, the symbol looked up below differs from a bound name only by its trailing comma.
  define("y", small_ints[1]);
  // Both places that could supply a form are emptied, so the messages that follow can name only
  // the symbol.
  set_current_code(sc, sc->nil);
  sc->code = sc->nil;
  EXPECT_EQ(raised([&] { unbound_variable(sc, sym("y,")); }), sc->unbound_variable_symbol);
  EXPECT_EQ(written(data()), "(\"unbound variable ~S (perhaps a stray comma?)\" y,)");

  EXPECT_EQ(raised([&] { unbound_variable(sc, sym("zz")); }), sc->unbound_variable_symbol);
  EXPECT_EQ(written(data()), "(\"unbound variable ~S\" zz)");

  set_current_code(sc, list({sc->unquote_symbol, x}));
  EXPECT_EQ(raised([&] { unbound_variable(sc, sc->unquote_symbol); }), sc->syntax_error_symbol);
  EXPECT_EQ(written(car(data())), "\"unquote (',') occurred outside quasiquote: ~S\"");
}

/* The form recorded last names the read when the symbol occurs in it, else
 * the code register when it occurs there. A quoted occurrence is none, and a
 * cyclic form counts as holding nothing: the error stays unbound-variable. */
TEST_F(Unbound, TheRecordedFormComesBeforeTheCode) {
  sc->gc_off = true; /* a collection empties error-data */
  zv_pointer x = sym("x");
  set_current_code(sc, list({sym("car"), x}));
  sc->code = list({sym("list"), num(1), x});
  EXPECT_EQ(raised([&] { unbound_variable(sc, x); }), sc->unbound_variable_symbol);
  EXPECT_EQ(written(data()), "(\"unbound variable ~S in ~S\" x (car x))");

  // Here x occurs only inside a quote form, so the recorded form is passed over and (list 1 x)
  // from the code register is named.
  set_current_code(sc, list({sym("cons"), list({sc->quote_symbol, x}), num(2)}));
  sc->code = list({sym("list"), num(1), x});
  EXPECT_EQ(raised([&] { unbound_variable(sc, x); }), sc->unbound_variable_symbol);
  EXPECT_EQ(written(data()), "(\"unbound variable ~S in ~S\" x (list 1 x))");

  /* the walk meets the cycle before (car x) */
  zv_pointer cycle = list({num(1), num(2)});
  // The list now runs 1, 2, 1, 2 without end.
  set_cdr(cdr(cycle), cycle);
  set_current_code(sc, list({sym("if"), sc->T, list({sym("car"), x}), cycle}));
  sc->code = list({sym("vector"), x});
  EXPECT_EQ(raised([&] { unbound_variable(sc, x); }), sc->unbound_variable_symbol);
  EXPECT_EQ(written(data()), "(\"unbound variable ~S in ~S\" x (vector x))");
  // Now neither place holds a usable form, and the message falls back to the symbol alone.
  sc->code = cycle;
  EXPECT_EQ(raised([&] { unbound_variable(sc, x); }), sc->unbound_variable_symbol);
  EXPECT_EQ(written(data()), "(\"unbound variable ~S\" x)");
}

TEST_F(Unbound, TheHookSuppliesAValueOnceAndIsBackAfterwards) {
  install_hook();
  zv_pointer hook = sc->unbound_variable_hook;
  /* (kons foo 1) with foo unbound: the hook gives 42 */
  EXPECT_EQ(raised([&] { sc->value = unbound_variable(sc, sym("foo")); }), nullptr);
  EXPECT_EQ(sc->value, small_ints[42]);
  // One lookup makes one hook call. The hook and the history, both off while it ran, must be back
  // afterwards.
  EXPECT_EQ(hook_calls, 1);
  EXPECT_EQ(sc->unbound_variable_hook, hook);
  EXPECT_TRUE(zv_history_enabled(sc));

  /* unspecified from the hook is still the error */
  set_car(box, sc->unspecified);
  // The box was reset first, since it still held the 42 stored for foo. The hook runs again,
  // stores nothing for bar, and the error is raised.
  EXPECT_EQ(raised([&] { unbound_variable(sc, sym("bar")); }), sc->unbound_variable_symbol);
  EXPECT_EQ(hook_calls, 2);
  EXPECT_EQ(sc->unbound_variable_hook, hook);
}

TEST_F(Unbound, AnErrorInsideTheHookGivesTheHookBack) {
  zv_pointer e = keep(make_let(sc, sc->nil));
  add_slot_checked_with_id(sc, e, sc->body_symbol, list({fn_value("raise-a")}));
  zv_pointer old = sc->curlet;
  sc->curlet = e;
  // The hook's body raises, so control leaves by a jump and the restoring cannot depend on a
  // normal return. The caller sees type a, not unbound-variable.
  zv_pointer hook = closure(list({sym("data")}), list({list({sym("raise-a")})}));
  sc->curlet = old;
  sc->unbound_variable_hook = hook;
  EXPECT_EQ(raised([&] { unbound_variable(sc, sym("foo")); }), sym("a"));
  EXPECT_EQ(sc->unbound_variable_hook, hook);
  EXPECT_TRUE(zv_history_enabled(sc));
}

TEST_F(Unbound, AnOpenLetsFallbackAnswersFirst) {
  struct Fallback {
    // The second argument is the symbol that was looked up, and it is returned in a pair to prove
    // that the value came from here.
    static zv_pointer body(zv_scheme *sc, zv_pointer args) { return cons(sc, make_symbol(sc, "from"), cadr(args)); }
  };
  zv_pointer f = fn("fallback", Fallback::body, 2, 0, false);
  zv_pointer e = keep(make_let(sc, sc->nil));
  add_slot_checked_with_id(sc, e, sc->let_ref_fallback_symbol, f);
  // The let is marked by hand as having methods and as holding this fallback, in addition to the
  // slot itself.
  set_has_methods(e);
  set_flag(e, T_LET_REF_FALLBACK);
  sc->curlet = e;
  zv_pointer r = unbound_variable(sc, sym("anything"));
  sc->curlet = sc->nil;
  EXPECT_EQ(written(r), "(from . anything)");
}

TEST_F(Unbound, LoadedLibraryFindsTheLetOfAFile) {
  zv_pointer e = keep(make_let(sc, sc->nil));
  // Each entry pairs a file name with its let; the first has another name and #t in place of a
  // let.
  define("*libraries*", list({keep(cons(sc, str("a.scm"), sc->T)), keep(cons(sc, str("lib.scm"), e))}));
  EXPECT_EQ(loaded_library(sc, "lib.scm"), e);
  // Names must match in full: lib.sc is only the beginning of lib.scm and finds nothing.
  EXPECT_EQ(loaded_library(sc, "lib.sc"), sc->nil);
}

/* ---- stack traces ---- */

class Trace : public Entry {};

TEST_F(Trace, AnEmptyStackGivesTheEmptyString) {
  EXPECT_EQ(text(zv_stacktrace(sc)), "");
  push_stack(sc, OP_GC_PROTECT, sc->nil, list({sym("bottom")}));
  EXPECT_EQ(text(zv_stacktrace(sc)), "") << "the bottom frame is never shown";
  sc->stack_end = sc->stack_start;
}

TEST_F(Trace, FramesShowCodeCallerAndLocalNotes) {
  /* a function's let binding v (a list) and p (a procedure) */
  zv_pointer fe = keep(make_let(sc, sc->nil));
  set_flag(fe, T_FUNCLET);
  fe->object.envr.edat.efnc.function = sym("my-func");
  add_slot_checked_with_id(sc, fe, sym("v"), list({num(1), num(2), num(3), num(4), num(5), num(6)}));
  add_slot_checked_with_id(sc, fe, sym("p"), fn_value("kons"));
  zv_pointer code = list({sym("kons"), sym("v"), sym("p")});
  push_stack(sc, OP_EVAL_DONE, sc->nil, sc->nil);
  // Frames record the let that is current when they are pushed, so fe has to be in place before
  // the two pushes.
  sc->curlet = fe;
  push_stack(sc, OP_BEGIN_NO_HOOK, sc->nil, code);
  // Of the three frames only the middle one appears in the text; the bottom frame and this call of
  // stacktrace are left out.
  push_stack(sc, OP_BEGIN_NO_HOOK, sc->nil, list({sym("stacktrace")}));
  sc->curlet = sc->nil;

  // The head is 19 characters long, so 30 spaces bring the note to column 49. Only v gets a note,
  // cut after four of its six elements; the procedure p gets none.
  const std::string head = "my-func: (kons v p)", note = " ; v: (1 2 3 4 ...)";
  EXPECT_EQ(text(stacktrace_1(sc, 30, 50, 80, 50, false)), head + std::string(49 - head.size(), ' ') + note + "\n");
  // The comment prefix takes two columns, so the padding shrinks to 28 and the note still starts
  // at column 49.
  EXPECT_EQ(text(stacktrace_1(sc, 30, 50, 80, 50, true)),
            "; " + head + std::string(47 - head.size(), ' ') + note + "\n");
  /* notes that start left of code-cols go on a line of their own */
  EXPECT_EQ(text(stacktrace_1(sc, 30, 50, 80, 10, false)),
            head + std::string(49 - head.size(), ' ') + "\n" + std::string(10, ' ') + note + "\n");
  /* a code text past code-cols is cut with "..." and the notes follow */
  EXPECT_EQ(text(stacktrace_1(sc, 30, 12, 80, 50, false)), "my-func:..." + note + "\n");
  EXPECT_EQ(text(stacktrace_1(sc, 0, 50, 80, 50, false)), "") << "no frame lines";
  sc->stack_end = sc->stack_start;
}

TEST_F(Trace, StacktraceChecksItsArguments) {
  sc->gc_off = true;
  EXPECT_EQ(raised([&] { g_stacktrace(sc, list({sym("a")})); }), sc->wrong_type_arg_symbol);
  // The fifth argument must be a boolean, so the integer 1 is rejected although the four before it
  // are accepted.
  EXPECT_EQ(raised([&] { g_stacktrace(sc, list({num(30), num(50), num(80), num(50), num(1)})); }),
            sc->wrong_type_arg_symbol);
  EXPECT_NE(written(slot_value(sc->error_data)).find("boolean"), std::string::npos);
  EXPECT_EQ(raised([&] { g_stacktrace(sc, list({num(0), num(5), num(40)})); }), nullptr) << "ranges are replaced";
}

/* ---- history ---- */

TEST_F(Entry, HistoryCanBeSwitchedOffAndBackAtTheSamePlace) {
  zv_pointer a = list({sym("a")}), b = list({sym("b")});
  EXPECT_EQ(zv_add_to_history(sc, a), a);
  zv_pointer place = zv_history(sc);
  EXPECT_EQ(car(place), a);
  // The return value is the previous setting, which is why the three calls give true, false and
  // true.
  EXPECT_TRUE(zv_set_history_enabled(sc, false));
  EXPECT_FALSE(zv_history_enabled(sc));
  // With recording off the argument still comes back, but the ring does not move.
  EXPECT_EQ(zv_add_to_history(sc, b), b);
  EXPECT_EQ(zv_history(sc), place) << "the place where recording stopped";
  EXPECT_FALSE(zv_set_history_enabled(sc, true));
  EXPECT_EQ(sc->cur_code, place);
  EXPECT_TRUE(zv_set_history_enabled(sc, true)) << "enabling twice keeps the place";
  EXPECT_EQ(sc->cur_code, place);
}

TEST_F(Entry, CullHistoryClearsEntriesAboutTheDebuggingMachinery) {
  zv_pointer keepme = list({sym("f"), num(1)});
  // The name sits in a nested list, so looking at the head of each entry would not be enough to
  // find it.
  zv_add_to_history(sc, list({sym("g"), list({sym("trace-in"), num(2)})}));
  zv_add_to_history(sc, keepme);
  zv_add_to_history(sc, list({sym("history-enabled")}));
  cull_history(sc, sc->cur_code);
  int kept = 0, cleared_nonempty = 0;
  zv_pointer p = sc->cur_code;
  // The ring has no end, so the loop stops on returning to its start. Testing at the bottom makes
  // sure that the first entry is looked at too.
  do {
    if (car(p) == keepme) kept++;
    // Counts the entries other than keepme that still hold a form; culling must leave none.
    if (is_pair(car(p)) && car(p) != keepme) cleared_nonempty++;
    p = cdr(p);
  } while (p != sc->cur_code);
  EXPECT_EQ(kept, 1);
  EXPECT_EQ(cleared_nonempty, 0);
}

} // namespace
