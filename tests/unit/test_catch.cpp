/* The error path: recording in the owlet, the report on the error port,
 * warnings and the truncated printed form; catch, throw and the unwinding
 * handlers of the catchers table; *error-hook*; zv_call_with_catch. */
#include <string>
#include <vector>

#include "error_fixture.h"
#include "eval/errors_internal.h"

namespace {

using Catch = ErrorMachinery;

// t_count_out adds to this count. It is shared by the whole process, so a test that checks it must
// set it to 0 first.
int out_thunk_calls = 0;
zv_pointer t_count_out(zv_scheme *sc, zv_pointer) {
  out_thunk_calls++;
  return sc->unspecified;
}

/* What the *error-hook* functions saw. */
std::vector<std::string> hook_seen;
// Each call adds two strings to hook_seen: the name of the error's type, or "?" when it is absent
// or not a symbol, and then whether *error-hook* was empty at that moment. For an error of type a
// the pair is "a", "empty".
zv_pointer t_hook_fn(zv_scheme *sc, zv_pointer args) {
  zv_pointer e = car(args);
  zv_pointer type = lookup_from(sc, make_symbol(sc, "type"), e);
  hook_seen.push_back(type && is_symbol(type) ? symbol_name(type) : "?");
  /* during the hook the hook has no functions */
  hook_seen.push_back(is_null(hook_function_list(sc, sc->error_hook)) ? "empty" : "not-empty");
  return sc->unspecified;
}
/* The last hook function: ends the run as the loop does when it pops the
 * OP_ERROR_HOOK_QUIT frame (that frame's words go to the registers). */
zv_pointer t_hook_quit(zv_scheme *sc, zv_pointer) {
  // The opcode is the last word of a frame, so the search starts one word below stack_end and goes
  // down a whole frame at a time. FRAME_WORDS steps keep p on opcode words; any other step would
  // read an argument or a let as an opcode.
  for (zv_pointer *p = sc->stack_end - 1; p > sc->stack_start; p -= FRAME_WORDS)
    if (word_to_op(*p) == OP_ERROR_HOOK_QUIT) {
      // Putting the end just past this opcode drops the frames above it, so pop_stack loads this
      // frame's words before op_error_hook_quit runs.
      sc->stack_end = p + 1;
      pop_stack(sc);
      op_error_hook_quit(sc);
      break;
    }
  // Reached when no such frame exists or when op_error_hook_quit comes back. The extra string then
  // makes the test's comparison with exactly two entries fail.
  hook_seen.push_back("no frame");
  return sc->unspecified;
}
// Notes the call before raising, so hook_seen shows how often the hook was entered even though the
// function never returns normally. The message is static, so its characters outlive the call that
// the error leaves.
zv_pointer t_hook_raises(zv_scheme *sc, zv_pointer) {
  hook_seen.push_back("raising");
  static const char msg[] = "in the hook";
  return zv_error(sc, make_symbol(sc, "hook-error"), set_elist_1(sc, wrap_string(sc, msg, sizeof(msg) - 1)));
}

/* ---- the catchers table ---- */

TEST_F(Catch, TheTableHasTheTwentyOneHandlersAndNothingElse) {
  // Together the two checks fix the exact set: 21 different opcodes are listed and each must have
  // a handler, and the total of non-null entries is also 21, so no other opcode can have one. A
  // new handler needs both the list and the number changed.
  const opcode_t with[] = {OP_CATCH,         OP_CATCH_1,           OP_CATCH_2,          OP_CATCH_ALL,
                           OP_DYNAMIC_WIND,  OP_DYNAMIC_UNWIND,    OP_GET_OUTPUT_STRING, OP_UNWIND_OUTPUT,
                           OP_UNWIND_INPUT,  OP_READ_DONE,         OP_EVAL_STRING,      OP_BARRIER,
                           OP_DEACTIVATE_GOTO, OP_LET_TEMP_DONE,   OP_LET_TEMP_UNWIND,  OP_LET_TEMP_ZV_UNWIND,
                           OP_LET_TEMP_SETTER_UNWIND, OP_ERROR_HOOK_QUIT, OP_DYNAMIC_UNWIND_PROFILE,
                           OP_LOAD_CLOSE_AND_POP_IF_EOF, OP_LOAD_RETURN_IF_EOF};
  int count = 0;
  for (opcode_t op = 0; op < NUM_OPS; op++) count += catchers[op] != nullptr;
  EXPECT_EQ(count, 21);
  for (opcode_t op : with) EXPECT_NE(catchers[op], nullptr) << op_name(op);
  EXPECT_EQ(catchers[OP_CATCH], catchers[OP_CATCH_1]);
  EXPECT_EQ(catchers[OP_GET_OUTPUT_STRING], catchers[OP_UNWIND_OUTPUT]);
  EXPECT_EQ(catchers[OP_EVAL_STRING], catchers[OP_LOAD_CLOSE_AND_POP_IF_EOF]);
  EXPECT_NE(catchers[OP_DYNAMIC_UNWIND_PROFILE], catchers[OP_DYNAMIC_UNWIND]);
}

/* ---- recording ---- */

TEST_F(Catch, AnErrorIsRecordedInTheOwletAndHistoryMovesToTheOtherRing) {
  sc->gc_off = true; /* a collection empties error-data */
  zv_pointer form = list({sym("f"), num(1)});
  set_current_code(sc, form);
  // Saved before the error is raised, because raising moves cur_code to the other ring and this
  // place could no longer be read from it.
  zv_pointer place = sc->cur_code;
  zv_pointer e = keep(make_let(sc, sc->nil));
  sc->curlet = e;
  zv_pointer type = raised([&] { zv_wrong_type_arg_error(sc, "f", 1, sc->T, "a pair"); });
  EXPECT_EQ(type, sc->wrong_type_arg_symbol);
  EXPECT_EQ(owlet_value(sc->error_type), sc->wrong_type_arg_symbol);
  zv_pointer data = owlet_value(sc->error_data);
  ASSERT_TRUE(is_pair(data));
  EXPECT_NE(data, sc->wrong_type_arg_info) << "a copy, not the scratch list";
  EXPECT_EQ(owlet_value(sc->error_code), form);
  EXPECT_EQ(let_outlet(sc->owlet), e);
  EXPECT_EQ(owlet_value(sc->error_history), place) << "the place in the ring that was current";
  EXPECT_EQ(car(place), form) << "that ring is left as it was";
  EXPECT_FALSE(sc->using_history1);
  EXPECT_EQ(sc->cur_code, sc->eval_history2);
  // The history is a circular list with no nil at its end, so the walk stops when it is back at
  // its first pair. Every slot must be empty, or code run before the error would show up as
  // history of the time after it.
  for (zv_pointer p = sc->eval_history2;;) {
    EXPECT_TRUE(is_null(car(p)));
    p = cdr(p);
    if (p == sc->eval_history2) break;
  }
  sc->curlet = sc->nil;
}

TEST_F(Catch, ASourceLocationIsTakenFromTheCodeOnceThenFromThePort) {
  int32_t n = remember_file_name(sc, "lib.scm");
  // The location sits on the inner list (g), not on the whole form (f (g)), so the line can only
  // be found by looking into the parts of the current code.
  zv_pointer inner = list({sym("g")});
  pair_set_location(inner, make_location(17, uint64_t(n), 345));
  zv_pointer form = list({sym("f"), inner});
  set_current_code(sc, form);
  raised([&] { zv_error(sc, sym("oops"), sc->nil); });
  EXPECT_EQ(integer(owlet_value(sc->error_line)), 17);
  EXPECT_EQ(integer(owlet_value(sc->error_position)), 345);
  ASSERT_TRUE(is_string(owlet_value(sc->error_file)));
  EXPECT_EQ(text(owlet_value(sc->error_file)), "lib.scm");
  // Kept so that the next error can show that the same integer cell is reused and only its number
  // changes.
  zv_pointer line_cell = owlet_value(sc->error_line);

  /* the same line again: the current input port (not a loader) decides */
  set_current_code(sc, form);
  raised([&] { zv_error(sc, sym("oops"), sc->nil); });
  EXPECT_EQ(integer(owlet_value(sc->error_line)), 0);
  EXPECT_EQ(owlet_value(sc->error_file), sc->F);
  EXPECT_EQ(owlet_value(sc->error_line), line_cell) << "the integer is changed in place";

  /* a loader port: its line, position and a copy of its file name */
  zv_pointer port = keep(zv_open_input_string(sc, "(a)\n(b)\n"));
  set_loader_port(port);
  port_set_filename(sc, port, "boot.scm", 8);
  // The length must agree with the name: "boot.scm" has 8 characters.
  port_port(port)->filename_length = 8;
  port_set_line_number(port, 2);
  port_set_position(port, 5);
  sc->input_port = port;
  raised([&] { zv_error(sc, sym("oops"), sc->nil); });
  EXPECT_EQ(integer(owlet_value(sc->error_line)), 2);
  EXPECT_EQ(integer(owlet_value(sc->error_position)), 5);
  zv_pointer f = owlet_value(sc->error_file);
  ASSERT_TRUE(is_string(f));
  EXPECT_EQ(text(f), "boot.scm");
  EXPECT_NE(string_value(f), port_filename(port)) << "a copy that outlives the port";
  sc->input_port = sc->standard_input;
}

/* ---- the report ---- */

TEST_F(Catch, TheReportShowsTheMessageByItsShape) {
  // A list that begins with a string containing a tilde is used as a control string, so ("~A is
  // ~S" 1 "x") prints as 1 is "x". Without a tilde, or when the info is no list, the type is
  // printed followed by the info as written. A format-error is never formatted, even with a tilde,
  // since its info may hold the very string that format could not handle.
  struct {
    const char *name;
    zv_pointer type, info;
    const char *expected;
  } cases[] = {
      {"control string", sym("oops"), list({str("~A is ~S"), num(1), str("x")}), "\n;1 is \"x\"\n"},
      {"no tilde", sym("oops"), list({str("plain")}), "\n;oops (\"plain\")\n"},
      {"not a list", sym("oops"), num(7), "\n;oops 7\n"},
      {"format-error", sc->format_error_symbol, list({str("~A"), num(1)}), "\n;format-error (\"~A\" 1)\n"},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.name);
    // A new port for each case, so that report() holds the text of this error alone.
    new_error_port();
    /* no jump point: zv_error reports and returns the type */
    EXPECT_EQ(zv_error(sc, c.type, c.info), c.type);
    EXPECT_EQ(report(), c.expected);
    EXPECT_EQ(sc->cur_op, OP_ERROR_QUIT);
    EXPECT_EQ(stack_depth(sc), 0) << "nothing left on the stack";
  }
}

// The list has 20 elements and the print length is 8, yet all 20 must appear. The length is
// changed only while the report is made and must have its old value afterwards.
TEST_F(Catch, AReportShowsLongListsWhateverThePrintLength) {
  sc->print_length = 8;
  zv_pointer big = keep(make_list(sc, 20, small_ints[5]));
  EXPECT_EQ(zv_error(sc, sym("oops"), list({str("~S"), big})), sym("oops"));
  EXPECT_EQ(report(), "\n;(5 5 5 5 5 5 5 5 5 5 5 5 5 5 5 5 5 5 5 5)\n");
  EXPECT_EQ(sc->print_length, 8);
}

// The replacement stays after the error. zv_warn differs here: it keeps a #f port and prints
// nothing.
TEST_F(Catch, AnUnusableErrorPortGivesWayToStandardErrorForGood) {
  sc->error_port = sc->F;
  zv_error(sc, sym("oops"), list({str("quiet?")}));
  EXPECT_EQ(sc->error_port, sc->standard_error);
}

// The caller's name, file and line are set by hand, as if a call from C were under way. The report
// adds them as a line of its own and clears the name, so a later error is not put down to the same
// caller.
TEST_F(Catch, TheReportNamesTheCallerOfZvCallWithLocation) {
  sc->zv_call_name = "my_caller";
  sc->zv_call_file = "host.c";
  sc->zv_call_line = 12;
  zv_error(sc, sym("oops"), list({str("bad")}));
  EXPECT_EQ(report(), "\n;oops (\"bad\")\n;  my_caller host.c[12]\n");
  EXPECT_EQ(sc->zv_call_name, nullptr);
}

TEST_F(Catch, TheReportShowsTheFileLineAndTruncatedCode) {
  int32_t n = remember_file_name(sc, "src.scm");
  zv_pointer form = list({sym("frobnicate"), num(1)});
  pair_set_location(form, make_location(3, uint64_t(n), 40));
  set_current_code(sc, form);
  zv_error(sc, sym("oops"), list({str("bad")}));
  /* the message, where, and the stack trace led by the error's expression */
  EXPECT_EQ(report(), "\n;oops (\"bad\")\n;    (frobnicate 1)\n;    src.scm, line 3, position: 40\n"
                      "; (frobnicate 1)\n\n");
}

// With a limit of 40, room is kept for the dots. The blanks in words are at 4, 9, ... 34, 39, so
// the first text keeps 34 characters. A text with no blank is cut at 36, which gives 39 characters
// with the dots. A limit of 3 leaves no room for dots, so "abcdef" becomes "abc". Shorter texts
// come back whole.
TEST_F(Catch, ObjectToTruncatedStringCutsAtABlankOrWithDots) {
  std::string words;
  for (int i = 0; i < 20; i++) words += "abcd ";
  zv_pointer s = keep(object_to_truncated_string(sc, str(words.c_str()), 40));
  /* the last blank at 36 .. 20 is at 34 */
  EXPECT_EQ(text(s), words.substr(0, 34) + "...");
  zv_pointer t = keep(object_to_truncated_string(sc, str(std::string(100, 'x').c_str()), 40));
  EXPECT_EQ(text(t), std::string(36, 'x') + "...");
  zv_pointer u = keep(object_to_truncated_string(sc, str("abcdef"), 3));
  EXPECT_EQ(text(u), "abc");
  zv_pointer v = keep(object_to_truncated_string(sc, str("short"), 40));
  EXPECT_EQ(text(v), "short");
  // The limit applies to one call only; if it stayed set, later printing would be cut as well.
  EXPECT_EQ(sc->objstr_max_len, ZV_INT_MAX);
}

// The second argument is the size of the formatted text including its closing null, so 8 lets 7
// characters through.
TEST_F(Catch, WarningsGoToTheErrorPortUnlessMuffledOrOff) {
  zv_warn(sc, 128, "stack grows to %u\n", 8192u);
  EXPECT_EQ(report(), "stack grows to 8192\n");
  new_error_port();
  zv_warn(sc, 8, "%s", "0123456789");
  EXPECT_EQ(report(), "0123456") << "cut to len - 1";
  new_error_port();
  sc->muffle_warnings = true;
  zv_warn(sc, 128, "muffled");
  sc->muffle_warnings = false;
  EXPECT_EQ(report(), "");
  sc->error_port = sc->F;
  zv_warn(sc, 128, "silent");
  EXPECT_EQ(sc->error_port, sc->F) << "a #f error port stays";
}

/* ---- catch ---- */

class CatchForms : public ErrorMachinery {
protected:
  // The base SetUp must run first, because fn and define work on the interpreter that it prepares.
  void SetUp() override {
    ErrorMachinery::SetUp();
    fn("catch", g_catch, 3, 0, false);
    fn("throw", g_throw, 1, 0, true);
    define("tag-a", sym("a"));
    define("tag-b", sym("b"));
    // The info of these errors is (msg 1), so an uncaught one is reported as "1 went wrong", a
    // text the tests search for.
    define("msg", str("~A went wrong"));
    /* (lambda () (raise tag-a msg 1)) */
    define("raise-a", closure(sc->nil, list({list({sym("raise"), sym("tag-a"), sym("msg"), num(1)})})));
  }
  /* (catch tag thunk handler) evaluated by zv_eval, all three variables */
  zv_pointer run_catch(const char *tag, const char *thunk, zv_pointer handler) {
    // The form names its tag, thunk and handler by global variables, so evaluating it looks them
    // up at run time. Each call binds handler anew, while tag and thunk must have been defined by
    // the test.
    define("handler", handler);
    zv_pointer form = list({sym("catch"), sym(tag), sym(thunk), sym("handler")});
    return zv_eval(sc, form, sc->nil);
  }
};

// A body that is a parameter, its car, a quoted datum or a number can be answered from the type
// and info alone, while kons has to be called. Both ways must give what a call would give. A
// single rest parameter holds (type info), so args prints as (a ("~A went wrong" 1)); with two
// parameters, (kons type info) puts the type in front of the info list and gives (a "~A went
// wrong" 1).
TEST_F(CatchForms, ConstantHandlersAreNotCalledAndOthersGetTypeAndInfo) {
  zv_pointer args = sym("args"), type = sym("type"), info = sym("info");
  struct {
    const char *name;
    zv_pointer handler;
    std::string expected;
  } cases[] = {
      {"(lambda args args)", closure(args, list({args})), "(a (\"~A went wrong\" 1))"},
      {"(lambda (type info) type)", closure(list({type, info}), list({type})), "a"},
      {"(lambda args (car args))", closure(args, list({list({sc->car_symbol, args})})), "a"},
      {"(lambda (t i) 'done)", closure(list({type, info}), list({list({sc->quote_symbol, sym("done")})})), "done"},
      {"(lambda (t i) 42)", closure(list({type, info}), list({num(42)})), "42"},
      {"(lambda (t i) (kons type info))", closure(list({type, info}), list({list({sym("kons"), type, info})})),
       "(a \"~A went wrong\" 1)"},
      {"a C function", slot_value(global_slot(sym("kons"))), "(a \"~A went wrong\" 1)"},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.name);
    // The depth before the catch is the measure: a catch that has finished must leave no frame
    // behind, whether or not its handler was called.
    int64_t depth = stack_depth(sc);
    EXPECT_EQ(written(run_catch("tag-a", "raise-a", c.handler)), c.expected);
    EXPECT_EQ(stack_depth(sc), depth);
    EXPECT_EQ(report(), "") << "a caught error prints nothing";
  }
}

TEST_F(CatchForms, TagsMatchByIdentityOrTrue) {
  zv_pointer type = sym("type"), info = sym("info");
  zv_pointer h = closure(list({type, info}), list({type}));
  EXPECT_EQ(run_catch("tag-a", "raise-a", h), sym("a"));
  /* tag b does not match a: the error reaches the entry, which returns its type */
  EXPECT_EQ(run_catch("tag-b", "raise-a", h), sym("a"));
  // Here the result cannot tell the cases apart: a handler that returns the type and an entry that
  // returns the type of an uncaught error both give a. Only the report shows that nothing caught
  // it.
  EXPECT_NE(report().find("\n;1 went wrong"), std::string::npos) << report();
  /* #t catches everything */
  define("tag-t", sc->T);
  new_error_port();
  EXPECT_EQ(run_catch("tag-t", "raise-a", h), sym("a"));
  EXPECT_EQ(report(), "");
}

// The handler's parameter count is looked at only when an error arrives. The same handler is
// therefore harmless when the thunk returns 5, and turns the error a into a wrong-number-of-args
// error otherwise.
TEST_F(CatchForms, AHandlerOfOneParameterIsAnErrorWhenTheErrorArrives) {
  zv_pointer x = sym("x");
  zv_pointer h = closure(list({x}), list({list({sym("kons"), x, x})}));
  /* a normal return never looks at the handler */
  define("fine", closure(sc->nil, list({num(5)})));
  EXPECT_EQ(run_catch("tag-a", "fine", h), small_ints[5]);
  EXPECT_EQ(run_catch("tag-a", "raise-a", h), sc->wrong_number_of_args_symbol);
  EXPECT_NE(report().find("catch error handler should accept two arguments"), std::string::npos) << report();
}

TEST_F(CatchForms, CatchChecksItsThunkAndHandler) {
  zv_pointer type = sym("type"), info = sym("info");
  zv_pointer h = closure(list({type, info}), list({type}));
  define("one", small_ints[1]);
  EXPECT_EQ(run_catch("tag-a", "one", h), sc->wrong_type_arg_symbol);
  EXPECT_NE(report().find(", 1, is an integer but should be a thunk"), std::string::npos) << report();
  new_error_port();
  EXPECT_EQ(run_catch("tag-a", "raise-a", small_ints[2]), sc->wrong_type_arg_symbol);
  EXPECT_NE(report().find("should be a procedure or something applicable"), std::string::npos) << report();
}

// The values after the tag become the info list, so (throw tag-a 1 2) makes (kons type info) print
// as (a 1 2).
TEST_F(CatchForms, ThrowFindsTheInnermostMatchingCatchOrIsUncaught) {
  zv_pointer type = sym("type"), info = sym("info");
  zv_pointer h = closure(list({type, info}), list({list({sym("kons"), type, info})}));
  /* (lambda () (throw tag-a 1 2)) */
  define("throw-a", closure(sc->nil, list({list({sym("throw"), sym("tag-a"), num(1), num(2)})})));
  EXPECT_EQ(written(run_catch("tag-a", "throw-a", h)), "(a 1 2)");
  EXPECT_EQ(owlet_value(sc->error_type), sc->F) << "a caught throw leaves the owlet alone";

  // Without a matching catch the throw turns into an error of type uncaught-throw, which tag b
  // does not match either, so it goes on to the entry.
  EXPECT_EQ(run_catch("tag-b", "throw-a", h), sym("uncaught-throw"));
  EXPECT_NE(report().find("no catch found for (throw 'a 1 2)"), std::string::npos) << report();

  /* throw with tag #t goes to the innermost catch whatever its tag */
  define("tag-t", sc->T);
  define("throw-t", closure(sc->nil, list({list({sym("throw"), sym("tag-t")})})));
  // A throw without further values has an empty info, so kons gives the one-element list (#t).
  EXPECT_EQ(written(run_catch("tag-b", "throw-t", h)), "(#t)");
}

TEST_F(CatchForms, UnwindingFramesDoTheirWorkBeforeTheHandler) {
  fn("count-out", t_count_out, 0, 0, false);
  out_thunk_calls = 0;
  /* a dynamic-wind whose body is running, and a with-output-to-string port */
  zv_pointer dw = new_cell(sc, T_DYNAMIC_WIND);
  // The dynamic-wind is built by hand. Only its out function matters, and the state DWIND_BODY
  // says that this function is still due.
  dw->object.winder.in = sc->F;
  dw->object.winder.body = sc->F;
  dw->object.winder.out = slot_value(global_slot(sym("count-out")));
  dw->object.winder.state = DWIND_BODY;
  keep(dw);
  zv_pointer sport = keep(zv_open_output_string(sc));
  zv_pointer previous = keep(zv_open_output_string(sc));
  define("the-dw", dw);
  define("the-port", sport);
  define("previous-port", previous);
  sc->output_port = sport;

  // A function of the interpreter is a plain function pointer and cannot capture the test's
  // locals, so it finds its objects through global variables.
  struct Pusher {
    static zv_pointer body(zv_scheme *sc, zv_pointer) {
      zv_pointer dw = slot_value(global_slot(make_symbol(sc, "the-dw")));
      zv_pointer port = slot_value(global_slot(make_symbol(sc, "the-port")));
      zv_pointer prev = slot_value(global_slot(make_symbol(sc, "previous-port")));
      // Unwinding starts at the top, so it meets these frames in the reverse of the order they are
      // pushed in: the dynamic-unwind, then the output port, then the dynamic-wind. The output
      // frame holds the port to go back to as its args and the port to close as its code.
      push_stack(sc, OP_DYNAMIC_WIND, sc->nil, dw);
      push_stack(sc, OP_UNWIND_OUTPUT, prev, port);
      push_stack(sc, OP_DYNAMIC_UNWIND, sc->nil, dw); /* its function is never called */
      static const char m[] = "boom";
      return zv_error(sc, make_symbol(sc, "a"), set_elist_1(sc, wrap_string(sc, m, 4)));
    }
  };
  fn("push-and-raise", Pusher::body, 0, 0, false);
  define("thunk", closure(sc->nil, list({list({sym("push-and-raise")})})));
  zv_pointer type = sym("type"), info = sym("info");
  EXPECT_EQ(run_catch("tag-a", "thunk", closure(list({type, info}), list({type}))), sym("a"));
  EXPECT_EQ(out_thunk_calls, 1);
  // The finished state is what marks the out function as done, so that it cannot be run a second
  // time.
  EXPECT_EQ(dw->object.winder.state, DWIND_FINISH);
  EXPECT_TRUE(port_is_closed(sport));
  EXPECT_EQ(sc->output_port, previous);

  /* a second error passing the finished dynamic-wind runs nothing again */
  EXPECT_EQ(run_catch("tag-a", "raise-a", closure(list({type, info}), list({type}))), sym("a"));
  EXPECT_EQ(out_thunk_calls, 1);
}

TEST_F(CatchForms, DynamicUnwindCallsItsFunctionWhenPoppedNormally) {
  zv_pointer seen = keep(list({sc->F}));
  define("seen", seen);
  struct Note {
    static zv_pointer body(zv_scheme *sc, zv_pointer args) {
      // Stores both arguments as one pair, and the function returns 99 so that a result wrongly
      // taken over as the value would be noticed.
      set_car(slot_value(global_slot(make_symbol(sc, "seen"))), cons(sc, car(args), cadr(args)));
      return small_ints[99];
    }
  };
  zv_pointer f = fn("note", Note::body, 2, 0, false);
  // These registers are what popping the frame would leave: the function in code and its first
  // argument in args. The second argument is the value being returned, so the call is (note 7 3).
  sc->code = f;
  sc->args = small_ints[7];
  sc->value = small_ints[3];
  op_dynamic_unwind(sc);
  EXPECT_EQ(written(car(seen)), "(7 . 3)");
  EXPECT_EQ(sc->value, small_ints[3]) << "value goes on unchanged";

  /* dynamic-unwind puts its frame beneath the top frame */
  push_stack(sc, OP_GC_PROTECT, sc->nil, sc->nil);
  int64_t depth = stack_depth(sc);
  // The new frame goes below the top one because the top frame belongs to the call in progress and
  // is popped first. The opcode of the frame beneath is then at stack_end[-5], one four-word frame
  // below the top opcode at -1.
  EXPECT_EQ(g_dynamic_unwind(sc, list({f, small_ints[4]})), small_ints[4]);
  EXPECT_EQ(stack_depth(sc), depth + FRAME_WORDS);
  EXPECT_EQ(stack_top_op(sc), OP_GC_PROTECT);
  EXPECT_EQ(word_to_op(sc->stack_end[-5]), OP_DYNAMIC_UNWIND);
  // Drops both frames without running what they stand for.
  sc->stack_end -= 2 * FRAME_WORDS;
}

/* ---- the optimized catch steps ---- */

TEST_F(CatchForms, OptimizedCatchStepsPushTheirFramesAndCatch) {
  sc->gc_off = true; /* the steps run outside the loop here */
  zv_pointer type = sym("type"), info = sym("info");
  zv_pointer thunk = list({sym("lambda"), sc->nil, list({sym("raise-a")})});
  push_stack(sc, OP_EVAL_DONE, sc->nil, sc->nil); /* the entry's frame */

  /* (catch tag-a (lambda () (raise-a)) (lambda (type info) type)): a constant handler */
  sc->code = list({sym("catch"), sym("tag-a"), thunk, list({sym("lambda"), list({type, info}), type})});
  // The step leaves the thunk's body, a list of forms, in code and a new let in curlet, and tells
  // the loop to begin there.
  EXPECT_EQ(op_c_catch(sc), goto_begin);
  EXPECT_EQ(stack_top_op(sc), OP_CATCH_1);
  EXPECT_EQ(written(sc->code), "((raise-a))");
  EXPECT_EQ(let_outlet(sc->curlet), sc->nil);
  EXPECT_EQ(raised([&] { zv_error(sc, sym("a"), list({str("x")})); }), sym("a"));
  EXPECT_EQ(sc->cur_op, OP_EVAL_DONE) << "resumes with the frame below the catch";
  // The constant handler needs no call, so the frame below the catch has been popped as well and
  // nothing is left.
  EXPECT_EQ(stack_depth(sc), 0);

  /* a handler that must be called becomes a closure over the catch's let */
  push_stack(sc, OP_EVAL_DONE, sc->nil, sc->nil);
  sc->code = list({sym("catch"), sym("tag-a"), thunk, list({sym("lambda"), list({type, info}), list({sym("kons"), type, info})})});
  op_c_catch(sc);
  raised([&] { zv_error(sc, sym("a"), list({str("x")})); });
  // The local variable type hides the function of that name, hence the leading colons.
  EXPECT_EQ(::type(sc->code), T_CLOSURE);
  EXPECT_EQ(written(closure_args(sc->code)), "(type info)");
  EXPECT_EQ(written(sc->args), "(a (\"x\"))");
  EXPECT_EQ(sc->cur_op, OP_APPLY);
  // The entry's frame is still there, unlike in the constant case, because the handler has yet to
  // be applied and its value has to return to that frame.
  EXPECT_EQ(stack_depth(sc), FRAME_WORDS);

  /* catch-all forms keep their positions in a let and their result in the form */
  struct {
    zv_pointer datum;
    const char *expected;
  } cases[] = {{sym("whatever"), "a"}, {list({sc->quote_symbol, sym("q")}), "q"}, {small_ints[9], "9"}};
  for (auto &c : cases) {
    sc->stack_end = sc->stack_start;
    push_stack(sc, OP_EVAL_DONE, sc->nil, sc->nil);
    zv_pointer form = list({sym("catch"), sc->T, thunk, sym("handler")});
    // The step reads the thunk's body and the result form from these two fields. The variable
    // handler is not bound in this test, so evaluating it would fail.
    set_opt1(cdr(form), list({list({sym("raise-a")})}));
    set_opt2(form, c.datum);
    sc->code = form;
    sc->curlet = sc->nil;
    op_c_catch_all(sc);
    EXPECT_EQ(stack_top_op(sc), OP_CATCH_ALL);
    // The depth in words before the catch-all frame was pushed, here just the entry's frame. The
    // error cuts the stack back to it.
    EXPECT_EQ(sc->curlet->object.envr.edat.ctall.goto_loc, uint64_t(FRAME_WORDS));
    EXPECT_EQ(written(sc->code), "((raise-a))");
    raised([&] { zv_error(sc, sym("a"), sc->nil); });
    EXPECT_EQ(written(sc->value), c.expected);
    EXPECT_EQ(stack_depth(sc), 0);
  }
  sc->curlet = sc->nil;
}

/* ---- *error-hook* ---- */

TEST_F(CatchForms, ErrorHookFunctionsRunInsteadOfTheReport) {
  hook_seen.clear();
  zv_pointer hf = fn("hook-fn", t_hook_fn, 1, 0, false);
  zv_pointer quit = fn("hook-quit", t_hook_quit, 1, 0, false);
  // hook-quit must come last, since it leaves the hook run and functions after it would not be
  // called.
  sc->error_hook = make_hook(list({hf, quit}));
  sc->let_temp_hook = make_hook(sc->nil);
  zv_pointer result = zv_eval(sc, list({sym("raise-a")}), sc->nil);
  EXPECT_EQ(result, sym("a")) << "the entry returns the error's type";
  EXPECT_EQ(hook_seen, (std::vector<std::string>{"a", "empty"}));
  EXPECT_EQ(stack_depth(sc), 0);
  EXPECT_EQ(report(), "") << "no report when the hook ran";
  EXPECT_EQ(car(hook_function_list(sc, sc->error_hook)), hf) << "functions are back";
  EXPECT_TRUE(is_null(hook_function_list(sc, sc->let_temp_hook)));

  /* an error inside a hook function is reported and does not run the hook again */
  hook_seen.clear();
  zv_pointer bad = fn("hook-raises", t_hook_raises, 1, 0, false);
  // While the hook runs its function list is empty, so the second error finds no hook function and
  // is reported in the usual way. "raising" must therefore appear once, and the list must be
  // restored even though the hook was left by an error.
  sc->error_hook = make_hook(list({bad}));
  EXPECT_EQ(zv_eval(sc, list({sym("raise-a")}), sc->nil), sym("hook-error"));
  EXPECT_EQ(hook_seen, (std::vector<std::string>{"raising"}));
  EXPECT_NE(report().find("\n;hook-error (\"in the hook\")"), std::string::npos) << report();
  EXPECT_TRUE(is_pair(hook_function_list(sc, sc->error_hook)));
}

/* ---- zv_call_with_catch ---- */

TEST_F(CatchForms, CallWithCatchWithoutAnEntryReturnsTheHandlersValue) {
  zv_pointer type = sym("type"), info = sym("info");
  zv_pointer h = closure(list({type, info}), list({list({sym("kons"), type, info})}));
  zv_pointer body = slot_value(global_slot(sym("raise-a")));
  EXPECT_FALSE(sc->longjmp_ok);
  EXPECT_EQ(stack_depth(sc), 0);
  EXPECT_EQ(written(zv_call_with_catch(sc, sym("a"), body, h)), "(a \"~A went wrong\" 1)");
  EXPECT_FALSE(sc->longjmp_ok);
  // One frame may remain after the handler's value is returned, so the depth is only bounded here
  // and the loop checks that what remains is no catch.
  EXPECT_LE(stack_depth(sc), FRAME_WORDS);
  // The opcode is the fourth word of a frame, so the first one is at stack_start + 3.
  for (zv_pointer *p = sc->stack_start + 3; p < sc->stack_end; p += FRAME_WORDS)
    EXPECT_NE(word_to_op(*p), OP_CATCH) << "no catch frame is left behind";

  /* a body that returns normally leaves the stack as it was */
  sc->stack_end = sc->stack_start;
  zv_pointer fine = closure(sc->nil, list({num(5)}));
  EXPECT_EQ(zv_call_with_catch(sc, sym("a"), fine, h), small_ints[5]);
  EXPECT_EQ(stack_depth(sc), 0);

  /* an unmatched tag: the error is reported and its type returned */
  EXPECT_EQ(zv_call_with_catch(sc, sym("b"), body, h), sym("a"));
  EXPECT_EQ(stack_depth(sc), 0);
  EXPECT_NE(report().find("1 went wrong"), std::string::npos) << report();

  /* a later error with a matching tag meets no stale catch frame */
  new_error_port();
  // A catch frame left over from the calls above would match tag a and take this error to the old
  // handler, and then no report would be printed.
  EXPECT_EQ(zv_eval(sc, list({sym("raise"), sym("tag-a"), sym("msg"), num(2)}), sc->nil), sym("a"));
  EXPECT_NE(report().find("2 went wrong"), std::string::npos) << report();
}

// Here the call is made from a C function that zv_eval is running, so an entry already exists. The
// handler's value must become the value of (inner), the same as without an entry, and zv_eval must
// still leave an empty stack.
TEST_F(CatchForms, CallWithCatchInsideAnEntryActsLikeCatch) {
  zv_pointer type = sym("type"), info = sym("info");
  define("h", closure(list({type, info}), list({list({sym("kons"), type, info})})));
  struct Inner {
    static zv_pointer body(zv_scheme *sc, zv_pointer) {
      zv_pointer h = slot_value(global_slot(make_symbol(sc, "h")));
      zv_pointer body = slot_value(global_slot(make_symbol(sc, "raise-a")));
      zv_pointer r = zv_call_with_catch(sc, make_symbol(sc, "a"), body, h);
      return r;
    }
  };
  fn("inner", Inner::body, 0, 0, false);
  EXPECT_EQ(written(zv_eval(sc, list({sym("inner")}), sc->nil)), "(a \"~A went wrong\" 1)");
  EXPECT_EQ(stack_depth(sc), 0);
}

/* ---- catch depths ---- */

TEST_F(Catch, CatchDepthsAreWordsOfTheStack) {
  // One frame and one op-stack entry are pushed first so that the two recorded depths differ from
  // zero and from each other: 4 words for the stack and 1 for the op stack.
  push_stack(sc, OP_GC_PROTECT, sc->nil, sc->nil);
  push_op_stack(sc, sc->nil);
  zv_pointer c = keep(make_catch(sc, sc->T, sc->F));
  EXPECT_EQ(catch_goto_loc(c), uint64_t(FRAME_WORDS));
  EXPECT_EQ(catch_op_stack_loc(c), 1u);
  EXPECT_EQ(catch_cstack(c), nullptr) << "no jump point when made";
  pop_op_stack(sc);
  sc->stack_end = sc->stack_start;
}

/* ---- error and owlet ---- */

TEST_F(Catch, ErrorWithAStringFirstIsNoCatchWithEverything) {
  // When the first argument is a string there is no type, so the type is no-catch and the info is
  // the whole argument list. Otherwise the first argument is the type and the rest the info:
  // (my-error 1) gives the data (1). An empty list gives nil as the type.
  sc->gc_off = true; /* a collection empties error-data */
  zv_pointer args = list({str("~A!"), num(3)});
  zv_pointer type = raised([&] { g_error(sc, args); });
  EXPECT_EQ(type, sc->no_catch_symbol);
  EXPECT_EQ(written(owlet_value(sc->error_data)), "(\"~A!\" 3)");
  type = raised([&] { g_error(sc, list({sym("my-error"), num(1)})); });
  EXPECT_EQ(type, sym("my-error"));
  EXPECT_EQ(written(owlet_value(sc->error_data)), "(1)");
  type = raised([&] { g_error(sc, sc->nil); });
  EXPECT_EQ(type, sc->nil);
}

// The lists and strings of error-data are copied for each call, so a caller may change them
// without touching the recorded error. The test writes "Text" over "text" in one copy and checks
// that the owlet still has the old string.
TEST_F(Catch, OwletGivesFreshCopiesOfItsLists) {
  sc->gc_off = true; /* a collection empties error-data */
  raised([&] { zv_error(sc, sym("oops"), list({str("~A ~A"), str("text"), num(100000)})); });
  zv_pointer a = keep(g_owlet(sc, sc->nil)), b = keep(g_owlet(sc, sc->nil));
  ASSERT_TRUE(is_let(a) && is_let(b));
  EXPECT_NE(a, b);
  zv_pointer da = lookup_from(sc, sym("error-data"), a), db = lookup_from(sc, sym("error-data"), b);
  ASSERT_TRUE(da && db && is_pair(da) && is_pair(db));
  EXPECT_NE(da, db);
  EXPECT_NE(cadr(da), cadr(db)) << "strings are copied";
  EXPECT_EQ(written(da), "(\"~A ~A\" \"text\" 100000)");
  string_value(cadr(da))[0] = 'T';
  EXPECT_EQ(written(owlet_value(sc->error_data)), "(\"~A ~A\" \"text\" 100000)");
  EXPECT_EQ(lookup_from(sc, sym("error-type"), a), sym("oops"));
  // Since each error changes the owlet's line integer in place, a let from g_owlet does not keep
  // the old line across a later error.
  EXPECT_EQ(lookup_from(sc, sym("error-line"), a), owlet_value(sc->error_line)) << "the integers are shared";
}

} // namespace
