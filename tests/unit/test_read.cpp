// The read driver and the loader: lists, dotted lists, quote forms, nesting
// far deeper than the C stack allows, source locations from string ports
// and files, read errors, load along *load-path*, eval-string and the load
// steps' end of input. The steps run in a small loop of this file that
// "evaluates" a form by returning it (with two marker forms, below); the
// entries that run the interpreter's own loop are tested at the end.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <deque>
#include <string>

#include "core/cell.h"
#include "core/constants.h"
#include "core/heap.h"
#include "core/lets.h"
#include "core/opcodes.h"
#include "core/protect.h"
#include "core/scratch.h"
#include "core/stacks.h"
#include "core/symbols.h"
#include "data/chars.h"
#include "data/lists.h"
#include "data/numbers.h"
#include "data/strings.h"
#include "eval/error.h"
#include "eval/eval.h"
#include "eval/eval_internal.h"
#include "fixture.h"
#include "io/ports.h"
#include "io/printer.h"
#include "io/read.h"
#include "io/tokens.h"

std::string show(zv_scheme *sc, zv_pointer p, bool quote_strings = true);
std::string error_message(zv_scheme *sc);
std::string print_text(zv_scheme *sc, zv_pointer obj, use_write_t mode);

/* ---- shared with test_quasiquote.cpp ---- */

/* Texts under the string ports of a test (a port reads its text in place). */
static std::deque<std::string> port_texts;
/* What the stand-in evaluation below saw. */
static bool evaluated_clobbered = false;
/* Read-time expansions the steps started. */
static int expansions_started = 0;

/* The stand-in for evaluating a form: the form is its own value, except
 * (clobber-tok!), which changes the reader's token as a form that reads
 * would and returns the symbol clobbered, and that symbol, which must never
 * be evaluated (it is a value, not code). */
static void stand_in_eval(zv_scheme *sc) {
  zv_pointer code = sc->code;
  if (is_pair(code) && car(code) == make_symbol(sc, "clobber-tok!")) {
    sc->tok = TOKEN_ATOM;
    sc->value = make_symbol(sc, "clobbered");
    return;
  }
  if (code == make_symbol(sc, "clobbered")) evaluated_clobbered = true;
  sc->value = code;
}

/* Runs the reader's and loader's steps from first_op until OP_EVAL_DONE is
 * popped, as the evaluator loop runs them. */
void run_reader_steps(zv_scheme *sc, opcode_t first_op) {
  sc->cur_op = first_op;
  for (int guard = 0; guard < 10000000; guard++) {
    goto_t next;
    switch (sc->cur_op) {
    case OP_READ_INTERNAL: next = op_read_internal(sc); break;
    case OP_READ_DONE: next = op_read_done(sc); break;
    case OP_READ_LIST: next = op_read_list(sc); break;
    case OP_READ_NEXT: next = op_read_next(sc); break;
    case OP_READ_DOT: next = op_read_dot(sc); break;
    case OP_READ_QUOTE: next = op_read_quote(sc); break;
    case OP_READ_QUASIQUOTE: next = op_read_quasiquote(sc); break;
    case OP_READ_UNQUOTE: next = op_read_unquote(sc); break;
    case OP_READ_APPLY_VALUES: next = op_read_apply_values(sc); break;
    case OP_READ_VECTOR: next = op_read_vector(sc); break;
    case OP_READ_BYTE_VECTOR: next = op_read_byte_vector(sc); break;
    case OP_READ_INT_VECTOR: next = op_read_int_vector(sc); break;
    case OP_READ_FLOAT_VECTOR: next = op_read_float_vector(sc); break;
    case OP_LOAD_RETURN_IF_EOF: next = op_load_return_if_eof(sc); break;
    case OP_LOAD_CLOSE_AND_POP_IF_EOF: next = op_load_close_and_pop_if_eof(sc); break;
    case OP_EVAL_STRING: next = op_eval_string(sc); break;
    case OP_GC_PROTECT:
    case OP_BARRIER: next = goto_start; break;
    case OP_EVAL_DONE: return;
    default: ADD_FAILURE() << "unexpected step " << op_name(sc->cur_op); return;
    }
    switch (next) {
    case goto_start: pop_stack(sc); break;
    case goto_top_no_pop: break;
    case goto_eval:
      stand_in_eval(sc);
      pop_stack(sc);
      break;
    case goto_apply_lambda:
      /* A read-time expansion: the macro is in code, the form's arguments in
       * args, the step that takes its result on top. The stand-in result is
       * (expanded . args), handed back to the reader as that step does. */
      expansions_started++;
      if (stack_top_op(sc) != OP_EXPANSION) {
        ADD_FAILURE() << "no expansion frame";
        return;
      }
      sc->value = cons(sc, make_symbol(sc, "expanded"), sc->args);
      pop_stack(sc);
      next = pop_read_list(sc);
      if (next == goto_start) pop_stack(sc);
      break;
    default: ADD_FAILURE() << "unexpected continuation " << int(next); return;
    }
  }
  ADD_FAILURE() << "the steps did not end";
}

/* The interpreter pieces the reader uses, on a bare record. */
void reader_test_setup(zv_scheme *sc) {
  number_test_setup(sc);
  init_chars();
  printer_test_setup(sc);
  make_rootlet(sc);
  sc->max_vector_dimensions = 512;
  sc->output_port_data_size = 2048;
  sc->current_line = -1;
  init_standard_ports(sc);
  init_singletons(sc);
  sc->error_type = make_permanent_slot(sc, make_symbol(sc, "error-type"), sc->F);
  sc->error_line = make_permanent_slot(sc, make_symbol(sc, "error-line"), make_mutable_integer(sc, 0));
  sc->error_position = make_permanent_slot(sc, make_symbol(sc, "error-position"), make_mutable_integer(sc, 0));
  sc->error_file = make_permanent_slot(sc, make_symbol(sc, "error-file"), sc->F);
  make_history_ring(sc);
  sc->begin_op = OP_BEGIN_NO_HOOK;
  sc->is_expanding = true;
  init_load_path(sc);
  evaluated_clobbered = false;
  expansions_started = 0;
  sc->gc_off = false;
}

void reader_test_teardown(zv_scheme *sc) {
  sc->input_port = sc->standard_input;
  sc->input_port_stack_loc = 0;
  printer_test_teardown(sc);
  free_ports(sc);
  port_texts.clear();
}

/* Reads one datum from text through the steps, as `read` does on a string
 * port; the datum's written form, or "error-type: message". */
std::string read_via_steps(zv_scheme *sc, const std::string &text, zv_pointer *datum = nullptr) {
  port_texts.push_back(text);
  const std::string &t = port_texts.back();
  int64_t depth = stack_depth(sc);
  uint32_t ports = sc->input_port_stack_loc;
  zv_pointer result = nullptr;
  zv_pointer err = catch_zv_error(sc, [&] {
    zv_pointer port = open_input_string(sc, t.c_str(), zv_int(t.size()));
    push_input_port(sc, port);
    sc->cur_op = OP_EVAL_DONE;
    push_stack_direct(sc, OP_EVAL_DONE);
    push_stack(sc, OP_READ_DONE, sc->nil, sc->code);
    run_reader_steps(sc, OP_READ_INTERNAL);
    result = sc->value;
  });
  sc->stack_end = sc->stack_start + depth;
  while (sc->input_port_stack_loc > ports) pop_input_port(sc);
  if (err) return show(sc, err) + ": " + error_message(sc);
  if (datum) *datum = result;
  return print_text(sc, result, P_WRITE);
}

namespace {

class Reader : public ReaderScheme {
protected:
  std::string read(const std::string &text) { return read_via_steps(sc, text); }
  zv_pointer sym(const char *name) { return make_symbol(sc, name); }
  zv_pointer str(const char *text) { return make_string_with_length(sc, text, zv_int(strlen(text))); }
};

/* ---- lists, dotted lists and quote forms ---- */

TEST_F(Reader, Data) {
  const char *cases[][2] = {
      {"x", "x"},
      {"()", "()"},
      {"( )", "()"},
      {"(())", "(())"},
      {"(a b c)", "(a b c)"},
      {"(a (b (c)) d)", "(a (b (c)) d)"},
      {"((a) b)", "((a) b)"},
      {"(((a)))", "(((a)))"},
      {"(a . b)", "(a . b)"},
      {"(a b . c)", "(a b . c)"},
      {"(a . (b c))", "(a b c)"},
      {"(a . (b c) d)", "(a b c d)"},
      {"(a .b)", "(a .b)"},
      {"(1 \"two\" #t #\\a 2.5)", "(1 \"two\" #t #\\a 2.5)"},
      {"(a ; a comment\n b)", "(a b)"},
      {"(#| block |# a #| and |#)", "(a)"},
      {"(;x\n)", "()"},
      {"(\"s\" t)", "(\"s\" t)"},
      {"('a `b ,c)", "('a 'b (unquote c))"},
      {"'x", "'x"},
      {"''x", "''x"},
      {"'(a . b)", "'(a . b)"},
      {"(,x)", "((unquote x))"},
      {"(,5 ,#t)", "(5 #t)"},
      {"(,\"s\")", "(\"s\")"},
      {"(,(f x))", "((unquote (f x)))"},
      {",@x", "(unquote (apply-values x))"},
      {"(a ,@b)", "(a (unquote (apply-values b)))"},
      {"(a 'b)", "(a 'b)"},
      {"  (a)  trailing", "(a)"},
      {"", "#<eof>"},
      {"   ; only a comment", "#<eof>"},
      {"'", "#<eof>"},
  };
  for (auto &c : cases) EXPECT_EQ(read(c[0]), c[1]) << "reading " << c[0];
}

TEST_F(Reader, ReadErrors) {
  const char *cases[][2] = {
      {")", "read-error: unexpected close paren"},
      {",", "read-error: unexpected comma"},
      {"(a . b c)", "read-error: stray dot?"},
      {"(. a)", "read-error: stray dot after '('?"},
      {"(a (. b))", "read-error: stray dot after '('?"},
      {"(a b", "read-error: missing close paren"},
      {"(", "read-error: missing close paren"},
      {"((", "read-error: missing close paren"},
      {"(,)", "read-error: at \"...(,)..."},
      {"(a ,)", "read-error: at \"...(a ,)..."},
      {"(a ,", "read-error: stray comma at the end of the input?"},
      {"(a . )", "read-error: unexpected close paren"},
  };
  for (auto &c : cases) {
    std::string got = read(c[0]);
    EXPECT_EQ(got.substr(0, strlen(c[1])), c[1]) << "reading " << c[0] << " gave " << got;
  }
  /* the unfinished list's text is quoted */
  EXPECT_EQ(read("(a b"), "read-error: missing close paren: (a b");
  /* and the stack is as it was after each error */
  EXPECT_EQ(read("(ok)"), "(ok)");
}

TEST_F(Reader, ClosedPortsAndSafety) {
  /* a closed port refuses to be read, naming the loader's port apart */
  for (bool loader : {false, true}) {
    zv_pointer port = zv_open_input_string(sc, "(a)");
    if (loader) set_loader_port(port);
    zv_close_input_port(sc, port);
    sc->input_port = port;
    zv_pointer err = catch_zv_error(sc, [&] { op_read_internal(sc); });
    sc->input_port = sc->standard_input;
    ASSERT_NE(err, nullptr);
    EXPECT_EQ(error_message(sc), loader ? "load input port is closed!" : "read input port is closed!");
  }
  /* with safety 2 a quoted list is made immutable */
  zv_pointer d = nullptr;
  sc->safety = 2;
  EXPECT_EQ(read_via_steps(sc, "'(1 2)", &d), "'(1 2)");
  EXPECT_TRUE(is_immutable(cadr(d)));
  sc->safety = 0;
  EXPECT_EQ(read_via_steps(sc, "'(1 2)", &d), "'(1 2)");
  EXPECT_FALSE(is_immutable(cadr(d)));
}

TEST_F(Reader, VectorLiteralsReachTheVectorConstructors) {
  for (const char *text : {"#(1 2)", "#u(1 2)", "#i(1)", "#r(1.5)", "(a #(b))"}) EXPECT_EQ(read(text), text);
  EXPECT_EQ(read("#2d((1 2) (3 4))"), "#2d((1 2) (3 4))");
}

TEST_F(Reader, ReadTimeExpansions) {
  zv_pointer mac = new_cell(sc, T_MACRO | T_EXPANSION);
  mac->object.func.args = sc->nil;
  mac->object.func.body = sc->nil;
  mac->object.func.env = sc->nil;
  mac->object.func.setter = sc->F;
  sc->temp2 = mac;
  zv_define_variable(sc, "my-exp", mac);
  sc->temp2 = sc->nil;
  zv_pointer my_exp = sym("my-exp");
  set_flag(my_exp, T_EXPANSION);
  const char *cases[][2] = {
      {"(my-exp 1 2)", "(expanded 1 2)"},
      {"(a (my-exp 3) b)", "(a (expanded 3) b)"},
      {"((my-exp))", "((expanded))"},
      {"'(my-exp 1)", "'(my-exp 1)"},
      {"(quote (my-exp 1))", "'(my-exp 1)"},
      {"'(a (my-exp 1))", "'(a (expanded 1))"},
  };
  for (auto &c : cases) EXPECT_EQ(read(c[0]), c[1]) << "reading " << c[0];
  EXPECT_EQ(expansions_started, 4);
  sc->is_expanding = false;
  EXPECT_EQ(read("(my-exp 1)"), "(my-exp 1)");
  sc->is_expanding = true;
  /* a symbol that no longer names an expansion loses its mark for good */
  zv_define_variable(sc, "my-exp", small_ints[1]);
  EXPECT_EQ(read("(my-exp 1)"), "(my-exp 1)");
  EXPECT_FALSE(has_flag(my_exp, T_EXPANSION));
  EXPECT_EQ(expansions_started, 4);
}

/* ---- depth and length ---- */

TEST_F(Reader, DeepNestingDoesNotUseTheCStack) {
  const int n = 100000;
  for (const char *shape : {"list", "quote", "first"}) {
    std::string text;
    if (!strcmp(shape, "list"))
      text = std::string(n, '(') + "x" + std::string(n, ')');
    else if (!strcmp(shape, "quote"))
      text = std::string(n, '\'') + "x";
    else { /* every list's first element is itself a list: ((((x) y) y) y) */
      text = std::string(n, '(') + "x)";
      for (int i = 1; i < n; i++) text += " y)";
    }
    zv_pointer d = nullptr;
    port_texts.push_back(text);
    std::string got = read_via_steps(sc, text, &d);
    ASSERT_NE(d, nullptr) << shape << ": " << got.substr(0, 200);
    int depth = 0;
    zv_pointer p = d;
    if (!strcmp(shape, "quote"))
      while (is_pair(p) && car(p) == sc->quote_symbol) p = cadr(p), depth++;
    else
      while (is_pair(p)) p = car(p), depth++;
    EXPECT_EQ(depth, n) << shape;
    EXPECT_EQ(p, sym("x")) << shape;
  }
}

TEST_F(Reader, LongLists) {
  const int n = 200000;
  std::string text = "(";
  for (int i = 0; i < n; i++) text += std::to_string(i % 10) + " ";
  text += ". end)";
  zv_pointer d = nullptr;
  read_via_steps(sc, text, &d);
  ASSERT_NE(d, nullptr);
  int len = 0;
  zv_pointer p = d;
  for (; is_pair(p); p = cdr(p), len++) ASSERT_EQ(integer(car(p)), len % 10);
  EXPECT_EQ(len, n);
  EXPECT_EQ(p, sym("end"));
}

/* ---- source locations ---- */

/* A temporary directory, removed with its files. */
class TempDir {
public:
  std::string path;
  TempDir() {
    char tmpl[] = "/tmp/zv_read_XXXXXX";
    path = mkdtemp(tmpl);
  }
  std::string file(const std::string &name, const std::string &content) {
    std::string f = path + "/" + name;
    FILE *fp = fopen(f.c_str(), "w");
    fwrite(content.data(), 1, content.size(), fp);
    fclose(fp);
    files.push_back(f);
    return f;
  }
  ~TempDir() {
    for (auto &f : files) unlink(f.c_str());
    rmdir(path.c_str());
  }
private:
  std::deque<std::string> files;
};

TEST_F(Reader, LocationsFromStringPorts) {
  zv_pointer d = nullptr;
  ASSERT_EQ(read_via_steps(sc, "(define (f x)\n  (g x))", &d), "(define (f x) (g x))");
  zv_int loc = zv_gc_protect(sc, d);
  zv_pointer f = cadr(d), g = caddr(d);
  /* read at the top level with a name first, the outer list has none */
  EXPECT_EQ(g_pair_line_number(sc, set_plist_1(sc, d)), sc->F);
  ASSERT_TRUE(pair_has_location(f));
  ASSERT_TRUE(pair_has_location(g));
  EXPECT_EQ(location_line(pair_location(f)), 0u);
  EXPECT_EQ(location_line(pair_location(g)), 1u);
  EXPECT_EQ(location_position(pair_location(f)), 10u); /* just after the name f */
  /* a string port names no file: not *stdout*, nor anything else */
  EXPECT_EQ(location_file(pair_location(f)), NO_FILE_NUMBER);
  EXPECT_EQ(g_pair_filename(sc, set_plist_1(sc, f)), sc->F);
  zv_gc_unprotect_at(sc, loc);

  /* ((a) b) at the top level: the inner list has none, the outer one has */
  ASSERT_EQ(read_via_steps(sc, "((a) b)", &d), "((a) b)");
  EXPECT_TRUE(pair_has_location(d));
  EXPECT_FALSE(pair_has_location(car(d)));
}

TEST_F(Reader, LocationsFromFiles) {
  TempDir dir;
  std::string name = dir.file("code.scm", "(define (f x)\n  (g x))\n");
  zv_pointer port = zv_open_input_file(sc, name.c_str(), "r");
  int64_t depth = stack_depth(sc);
  zv_pointer d = nullptr;
  zv_pointer err = catch_zv_error(sc, [&] {
    push_input_port(sc, port);
    sc->cur_op = OP_EVAL_DONE;
    push_stack_direct(sc, OP_EVAL_DONE);
    push_stack(sc, OP_READ_DONE, sc->nil, sc->code);
    run_reader_steps(sc, OP_READ_INTERNAL);
    d = sc->value;
  });
  sc->stack_end = sc->stack_start + depth;
  ASSERT_EQ(err, nullptr) << error_message(sc);
  zv_pointer f = cadr(d), g = caddr(d);
  EXPECT_EQ(location_line(pair_location(f)), 1u);
  EXPECT_EQ(location_line(pair_location(g)), 2u);
  /* a file opened with open-input-file names itself, not *stdout* */
  zv_pointer fname = g_pair_filename(sc, set_plist_1(sc, f));
  ASSERT_TRUE(is_string(fname));
  EXPECT_EQ(std::string(string_value(fname)), name);
  EXPECT_EQ(g_pair_filename(sc, set_plist_1(sc, g)), fname);
}

TEST_F(Reader, MissingCloseParenNotesWhereTheFormStarts) {
  /* ((a) b)'s first pair is located on line 1, where it starts, while the
   * list around it is located on line 2, where its first element ends */
  EXPECT_EQ(read("\n(x (((a)\n b)\n c)"),
            "read-error: missing close paren\n;  current form awaiting a close paren starts around line 1: ((a) b)\n");
  /* from a file the message names the file and the line */
  TempDir dir;
  std::string name = dir.file("open.scm", "(define (f x)\n  (g x)\n");
  zv_pointer port = zv_open_input_file(sc, name.c_str(), "r");
  int64_t depth = stack_depth(sc);
  zv_pointer err = catch_zv_error(sc, [&] {
    push_input_port(sc, port);
    sc->cur_op = OP_EVAL_DONE;
    push_stack_direct(sc, OP_EVAL_DONE);
    run_reader_steps(sc, OP_READ_INTERNAL);
  });
  sc->stack_end = sc->stack_start + depth;
  sc->input_port = sc->standard_input;
  sc->input_port_stack_loc = 0;
  ASSERT_NE(err, nullptr);
  /* the last top-level form is the one whose first atom was read last */
  EXPECT_EQ(error_message(sc), "missing close paren, " + name + "[3], last top-level form at " + name + "[1]");
}

TEST_F(Reader, TreeDescendIsIterative) {
  /* a long chain of located pairs whose lines rise, but for the last one:
   * it is found at the end of a walk no recursion would survive */
  zv_pointer lst = sc->nil, last = nullptr;
  const int n = 200000;
  for (int i = 0; i < n; i++) {
    lst = cons(sc, small_ints[1], lst);
    sc->args = lst;
    pair_set_location(lst, make_location(uint64_t(i == 0 ? 1 : n - i + 5), NO_FILE_NUMBER, 0));
    if (i == 0) last = lst;
  }
  zv_pointer found = tree_descend(sc, lst, 0);
  EXPECT_EQ(found, last);
  pair_set_location(last, make_location(n + 100, NO_FILE_NUMBER, 0));
  EXPECT_EQ(tree_descend(sc, lst, 0), nullptr);
  EXPECT_EQ(tree_descend(sc, small_ints[1], 0), nullptr);
  sc->args = sc->nil;
}

/* ---- load and eval-string through the steps ---- */

bool callback_gives_values = false;
zv_pointer datum_callback(zv_scheme *sc, zv_read_t request, zv_pointer) {
  if (request != ZV_READ) return eof_object;
  if (!callback_gives_values) return make_symbol(sc, "from-callback");
  sc->temp3 = cons(sc, small_ints[2], sc->nil);
  zv_pointer v = cons(sc, small_ints[1], sc->temp3);
  sc->temp3 = sc->nil;
  set_flag(v, T_VALUES);
  return v;
}

class Loading : public Reader {
protected:
  TempDir dir;
  /* (load file) through the steps: the value of the load, or the error */
  std::string load(const std::string &file, zv_pointer *value = nullptr) {
    int64_t depth = stack_depth(sc);
    uint32_t ports = sc->input_port_stack_loc;
    zv_pointer result = nullptr;
    zv_pointer err = catch_zv_error(sc, [&] {
      sc->args = str(file.c_str());
      sc->args = cons(sc, sc->args, sc->nil);
      sc->cur_op = OP_EVAL_DONE;
      push_stack_direct(sc, OP_EVAL_DONE);
      sc->value = g_load(sc, sc->args);
      pop_stack(sc);
      run_reader_steps(sc, sc->cur_op);
      result = sc->value;
    });
    sc->stack_end = sc->stack_start + depth;
    while (sc->input_port_stack_loc > ports) pop_input_port(sc);
    sc->curlet = sc->nil;
    if (err) return show(sc, err) + ": " + error_message(sc);
    if (value) *value = result;
    return print_text(sc, result, P_WRITE);
  }
  std::string eval_string(const char *text) {
    int64_t depth = stack_depth(sc);
    zv_pointer result = nullptr;
    zv_pointer err = catch_zv_error(sc, [&] {
      sc->args = str(text);
      sc->args = cons(sc, sc->args, sc->nil);
      sc->cur_op = OP_EVAL_DONE;
      push_stack_direct(sc, OP_EVAL_DONE);
      sc->value = g_eval_string(sc, sc->args);
      pop_stack(sc);
      run_reader_steps(sc, sc->cur_op);
      result = sc->value;
    });
    sc->stack_end = sc->stack_start + depth;
    if (err) return show(sc, err) + ": " + error_message(sc);
    return print_text(sc, result, P_WRITE);
  }
};

TEST_F(Loading, LoadEvaluatesEveryFormAndReturnsTheLast) {
  EXPECT_EQ(load(dir.file("three.scm", "1 (a b)\n\"last\"\n")), "\"last\"");
  EXPECT_EQ(load(dir.file("tight.scm", "1 2 (c)")), "(c)");
  EXPECT_EQ(load(dir.file("empty.scm", "")), "#<unspecified>");
  EXPECT_EQ(load(dir.file("blank.scm", "  ; nothing\n")), "#<unspecified>");
  /* afterwards the loader's port is closed and no longer current */
  EXPECT_EQ(sc->input_port, sc->standard_input);
  EXPECT_EQ(sc->current_file, nullptr);
  /* a read error inside the file names the file and line */
  std::string got = load(dir.file("bad.scm", "(a)\n(b))\n"));
  EXPECT_EQ(got.substr(0, 35), "read-error: unexpected close paren:") << got;
  EXPECT_NE(got.find("bad.scm[2]"), std::string::npos) << got;
}

TEST_F(Loading, TheLastFormMayChangeTheReadersToken) {
  /* the text is used up when (clobber-tok!) runs; its result is the value
   * of the load and is never evaluated in turn */
  zv_pointer v = nullptr;
  EXPECT_EQ(load(dir.file("last.scm", "1 (clobber-tok!)"), &v), "clobbered");
  EXPECT_FALSE(evaluated_clobbered);
  EXPECT_EQ(load(dir.file("last2.scm", "(clobber-tok!)\n"), &v), "clobbered");
  EXPECT_FALSE(evaluated_clobbered);
}

TEST_F(Loading, LoadErrors) {
  std::string missing = dir.path + "/no-such-file.scm";
  EXPECT_EQ(load(missing), "io-error: load: No such file or directory \"" + missing + "\"");
  EXPECT_EQ(load(""), "out-of-range: load's first argument, \"\", should be a filename");
  EXPECT_EQ(load(dir.path), "io-error: load: \"" + dir.path + "\" is a directory");
  zv_pointer err = catch_zv_error(sc, [&] { g_load(sc, set_plist_2(sc, str("x"), small_ints[1])); });
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(show(sc, err), "wrong-type-arg");
}

TEST_F(Loading, LoadPathSearch) {
  std::string sub = dir.path + "/lib";
  mkdir(sub.c_str(), 0700);
  std::string f = sub + "/found.scm";
  FILE *fp = fopen(f.c_str(), "w");
  fputs("(a b)\n(o (located x))\n", fp);
  fclose(fp);

  /* not found as given, then along *load-path*, with and without a final "/" */
  for (std::string entry : {sub, sub + "/"}) {
    zv_symbol_set_value(sc, sc->load_path_symbol, sc->nil);
    zv_add_to_load_path(sc, entry.c_str());
    zv_add_to_load_path(sc, "/nonexistent-dir");
    zv_pointer v = nullptr;
    ASSERT_EQ(load("found.scm", &v), "(o (located x))") << entry;
    /* the file is recorded under the full path that was opened */
    zv_pointer name = g_pair_filename(sc, set_plist_1(sc, cadr(v)));
    ASSERT_TRUE(is_string(name));
    EXPECT_EQ(std::string(string_value(name)), f);
  }
  /* a ~/ name is expanded with HOME */
  const char *old_home = getenv("HOME");
  std::string saved = old_home ? old_home : "";
  setenv("HOME", sub.c_str(), 1);
  EXPECT_EQ(load("~/found.scm"), "(o (located x))");
  unsetenv("HOME");
  zv_symbol_set_value(sc, sc->load_path_symbol, sc->nil);
  EXPECT_EQ(load("~/found.scm").substr(0, 14), "io-error: load");
  if (old_home) setenv("HOME", saved.c_str(), 1);
  /* elements that are not strings, and a list that comes round, are safe */
  sc->args = cons(sc, small_ints[3], sc->nil);
  zv_pointer odd = cons(sc, nil_string, sc->args);
  set_cdr(cdr(odd), odd);
  zv_symbol_set_value(sc, sc->load_path_symbol, odd);
  sc->args = sc->nil;
  EXPECT_EQ(load("found.scm").substr(0, 14), "io-error: load");
  zv_symbol_set_value(sc, sc->load_path_symbol, sc->nil);
  unlink(f.c_str());
  rmdir(sub.c_str());
}

TEST_F(Loading, LoadPathAndCloadDirectorySetters) {
  auto set = [&](zv_function f, zv_pointer value) {
    zv_pointer result = nullptr;
    zv_pointer err = catch_zv_error(sc, [&] { result = f(sc, set_plist_2(sc, sc->nil, value)); });
    return err ? show(sc, err) + ": " + error_message(sc) : print_text(sc, result, P_WRITE);
  };
  EXPECT_EQ(print_text(sc, zv_load_path(sc), P_WRITE), "(\".\")");
  EXPECT_EQ(set(g_load_path_set, sc->nil), "()");
  sc->args = str("b");
  sc->args = cons(sc, sc->args, sc->nil);
  sc->temp1 = str("a");
  sc->args = cons(sc, sc->temp1, sc->args);
  EXPECT_EQ(set(g_load_path_set, sc->args), "(\"a\" \"b\")");
  EXPECT_EQ(set(g_load_path_set, cons(sc, small_ints[1], sc->nil)), "wrong-type-arg: can't set *load-path* to (1)");
  sc->args = str("b");
  sc->temp1 = str("a");
  sc->args = cons(sc, sc->temp1, sc->args);
  EXPECT_EQ(set(g_load_path_set, sc->args), "wrong-type-arg: can't set *load-path* to (\"a\" . \"b\")");
  sc->args = sc->nil;
  EXPECT_EQ(set(g_cload_directory_set, small_ints[2]), "wrong-type-arg: can't set *cload-directory* to 2");
  EXPECT_EQ(set(g_cload_directory_set, str("")), "\"\"");
  EXPECT_EQ(print_text(sc, zv_load_path(sc), P_WRITE), "(\".\")");
  EXPECT_EQ(set(g_cload_directory_set, str("/opt/lib")), "\"/opt/lib\"");
  EXPECT_EQ(print_text(sc, zv_load_path(sc), P_WRITE), "(\"/opt/lib\" \".\")");
  EXPECT_EQ(print_text(sc, zv_symbol_value(sc, sc->cload_directory_symbol), P_WRITE), "\"/opt/lib\"");
}

TEST_F(Loading, EvalStringEvaluatesExactlyOneForm) {
  EXPECT_EQ(eval_string("(a b) ; then a comment"), "(a b)");
  EXPECT_EQ(eval_string(""), "#f");
  EXPECT_EQ(eval_string("   \n "), "#f");
  EXPECT_EQ(eval_string("(a b) (c d)"), "read-error: eval-string trailing junk: \"(c d)\"");
  EXPECT_EQ(eval_string("1 2"), "read-error: eval-string trailing junk: \"2\"");
  EXPECT_EQ(sc->input_port, sc->standard_input);
  zv_pointer err = catch_zv_error(sc, [&] { g_eval_string(sc, set_plist_1(sc, small_ints[1])); });
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(show(sc, err), "wrong-type-arg");
}

TEST_F(Loading, LoadCStringNeedsItsTerminator) {
  const char text[] = "(a b)xyz";
  zv_pointer err = catch_zv_error(sc, [&] { zv_load_c_string(sc, text, 5); });
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(show(sc, err), "bad-data");
  EXPECT_EQ(error_message(sc), "zv_load_c_string content is not terminated");
  err = catch_zv_error(sc, [&] { zv_load_c_string(sc, nullptr, 0); });
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(show(sc, err), "bad-data");
}

TEST_F(Loading, ReadBuiltin) {
  /* an exhausted or empty string port gives #<eof> without any frame */
  int64_t depth = stack_depth(sc);
  zv_pointer port = zv_open_input_string(sc, "");
  EXPECT_EQ(g_read(sc, set_plist_1(sc, port)), eof_object);
  EXPECT_EQ(stack_depth(sc), depth);
  /* a port with text pushes OP_READ_DONE under OP_READ_INTERNAL */
  zv_pointer p2 = zv_open_input_string(sc, "(x)");
  EXPECT_EQ(g_read(sc, set_plist_1(sc, p2)), p2);
  EXPECT_EQ(stack_depth(sc), depth + 2 * FRAME_WORDS);
  EXPECT_EQ(stack_top_op(sc), OP_READ_INTERNAL);
  EXPECT_EQ(sc->input_port, p2);
  sc->stack_end = sc->stack_start + depth;
  pop_input_port(sc);
  /* anything but an input port */
  zv_pointer err = catch_zv_error(sc, [&] { g_read(sc, set_plist_1(sc, small_ints[1])); });
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(show(sc, err), "wrong-type-arg");
  /* a function port's datum comes from its callback, for read and zv_read;
   * several values are refused */
  zv_pointer fp = zv_open_input_function(sc, datum_callback);
  sc->temp2 = fp;
  EXPECT_EQ(g_read(sc, set_plist_1(sc, fp)), make_symbol(sc, "from-callback"));
  EXPECT_EQ(zv_read(sc, fp), make_symbol(sc, "from-callback"));
  callback_gives_values = true;
  err = catch_zv_error(sc, [&] { g_read(sc, set_plist_1(sc, fp)); });
  callback_gives_values = false;
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(show(sc, err), "bad-result");
  EXPECT_EQ(error_message(sc), "input-function-port read returned: (1 2)");
  sc->temp2 = sc->nil;
}

/* ---- the entries on the interpreter's own loop ---- */

class Entries : public Loading {};

TEST_F(Entries, ZvReadOnStringPorts) {
  zv_pointer port = zv_open_input_string(sc, "(a (b . c) 'd) x\n");
  zv_pointer keep = zv_open_input_string(sc, "");
  sc->input_port = keep;
  EXPECT_EQ(print_text(sc, zv_read(sc, port), P_WRITE), "(a (b . c) 'd)");
  EXPECT_EQ(print_text(sc, zv_read(sc, port), P_WRITE), "x");
  EXPECT_EQ(zv_read(sc, port), eof_object);
  /* the current input port is given back */
  EXPECT_EQ(sc->input_port, keep);
  sc->input_port = sc->standard_input;
  /* a read error comes back as its type when nothing else holds a jump point */
  zv_pointer bad = zv_open_input_string(sc, "(a");
  EXPECT_EQ(zv_read(sc, bad), sc->read_error_symbol);
}

TEST_F(Entries, ZvLoadAndLoadCString) {
  std::string f = dir.file("consts.scm", "1 2 3\n");
  EXPECT_EQ(print_text(sc, zv_load(sc, f.c_str()), P_WRITE), "3");
  EXPECT_EQ(zv_load(sc, (dir.path + "/none.scm").c_str()), nullptr);
  EXPECT_EQ(zv_load(sc, dir.path.c_str()), nullptr);
  const char text[] = "4 5";
  EXPECT_EQ(print_text(sc, zv_load_c_string(sc, text, 3), P_WRITE), "5");
  EXPECT_EQ(sc->input_port, sc->standard_input);
}

TEST_F(Entries, EvalCStringDoesNotEvaluateAReadError) {
  EXPECT_EQ(print_text(sc, zv_eval_c_string(sc, "12 and more"), P_WRITE), "12");
  EXPECT_EQ(zv_eval_c_string(sc, "(a"), sc->read_error_symbol);
  /* the error recorded is the read error, not a second one */
  EXPECT_EQ(slot_value(sc->error_type), sc->read_error_symbol);
}

} // namespace
