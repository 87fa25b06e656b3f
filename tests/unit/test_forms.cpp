/* The core special forms driven through the evaluator loop from C: quote,
 * if, when, unless, and, or, lambda, lambda*, define, define-constant,
 * with-let, let, named let, set!, and calls of lambda expressions; their
 * checkers' errors and choices; first and later evaluations of one form. */
#include <gtest/gtest.h>

#include <ctype.h>
#include <string.h>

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
#include "eval/eval_internal.h"
#include "eval/forms.h"
#include "core/opcodes.h"
#include "checkers_fixture.h"
#include "fixture.h"
#include "io/ports.h"
#include "optimizer/forms/if.h"
#include "io/printer.h"
#include "optimizer/families.h"

namespace {

int64_t max_depth = 0; /* deepest evaluation stack seen by (depth) */

// Folds from zero, so (+) with no arguments gives 0. Arguments are read with integer() and no type
// check, so the test forms may pass integers and nothing else.
zv_pointer t_add(zv_scheme *sc, zv_pointer args) {
  zv_int sum = 0;
  for (zv_pointer p = args; is_pair(p); p = cdr(p)) sum += integer(car(p));
  return make_integer(sc, sum);
}
// Reads exactly two arguments without testing for them. The registration in SetUp with two
// required arguments is what makes cadr valid here, and the same holds for t_mul and t_less.
zv_pointer t_sub(zv_scheme *sc, zv_pointer args) { return make_integer(sc, integer(car(args)) - integer(cadr(args))); }
zv_pointer t_mul(zv_scheme *sc, zv_pointer args) { return make_integer(sc, integer(car(args)) * integer(cadr(args))); }
zv_pointer t_less(zv_scheme *sc, zv_pointer args) { return (integer(car(args)) < integer(cadr(args))) ? sc->T : sc->F; }
// Hands back a copy of the argument list, so the value a test looks at does not share its cells
// with the evaluator's argument list.
zv_pointer t_list(zv_scheme *sc, zv_pointer args) { return copy_proper_list(sc, args); }
// Keeps a high-water mark in max_depth and returns #t, which lets a loop call (depth) inside an
// and without ending it.
zv_pointer t_depth(zv_scheme *sc, zv_pointer) {
  int64_t d = stack_depth(sc);
  if (d > max_depth) max_depth = d;
  return sc->T;
}
/* (two) gives the multiple values 1 and 2. */
zv_pointer t_two(zv_scheme *sc, zv_pointer) {
  zv_pointer r = cons(sc, small_ints[1], cons(sc, small_ints[2], sc->nil));
  // The flag is what tells two values from one list of two elements. With it, ((lambda (a b) (list
  // a b)) (two)) fills both parameters, and ((lambda (a) a) (two)) has one argument too many.
  set_flag(r, T_VALUES);
  return r;
}
/* A variable setter: stores twice the integer given. */
zv_pointer t_doubling_setter(zv_scheme *sc, zv_pointer args) { return make_integer(sc, 2 * integer(cadr(args))); }
/* A let-set-fallback method: records its arguments. */
std::vector<zv_pointer> fallback_args;
zv_pointer t_set_fallback(zv_scheme *sc, zv_pointer args) {
  // assign replaces the earlier contents, so the vector holds the arguments of the latest call:
  // the let, the symbol and the value, in that order.
  fallback_args.assign({car(args), cadr(args), caddr(args)});
  return sc->F;
}

// Fixture holding an interpreter with the core forms and a handful of C functions. A test turns
// text into cells with form, evaluates them with run or run_error, and then reads the value, the
// operation stored in the form, or the error left in the error_type and error_data slots. The
// forms are ordinary cells, so a test can run one twice and see what the first evaluation changed
// in it.
class Forms : public CellScheme {
protected:
  // The qualified call goes straight to BareScheme, and TearDown does the same, so the two stay
  // paired. The symbols, the rootlet and the error slots are set up before the functions and
  // syntax that are bound by name.
  void SetUp() override {
    BareScheme::SetUp();
    init_int_limits();
    init_ctables();
    init_pows();
    init_strings();
    init_chars();
    init_port_tables();
    init_printer_tables();
// Expands the field list into one assignment per entry, so sc->quote_symbol, sc->if_symbol and the
// others exist before a form is parsed. The third macro argument is dropped, so entries are
// interned whatever it says.
#define ZV_SYMBOL(field, name, when) sc->field = make_symbol(sc, name);
#include "core/symbol_fields.def"
#undef ZV_SYMBOL
    sc->rest_keyword = make_symbol(sc, ":rest");
    sc->allow_other_keys_keyword = make_symbol(sc, ":allow-other-keys");
    sc->if_keyword = make_symbol(sc, ":if"); /* the optimizer's mark of conditional code */
    sc->print_length = 12;
    sc->objstr_max_len = ZV_INT_MAX;
    sc->float_format_precision = 16;
    // The cast comes before the shift: a plain int shifted by 62 would be undefined, as it is
    // wider than the type.
    sc->max_port_data_size = zv_int(1) << 62;
    sc->initial_string_port_length = 128;
    sc->max_string_length = zv_int(1) << 30;
    sc->output_port = sc->F;
    init_circle_info(sc);
    make_rootlet(sc);
    sc->begin_op = OP_BEGIN_NO_HOOK;
    make_history_ring(sc);
    // Both slots start as #f. message() relies on this: data that is not a pair gives an empty
    // string rather than a read through a bad pointer.
    sc->error_type = make_permanent_slot(sc, sym("error-type"), sc->F);
    sc->error_data = make_permanent_slot(sc, sym("error-data"), sc->F);

    // The numbers are the required and optional argument counts, and the flag admits any number
    // more. These are the only functions the test forms can count on; a test that needs another,
    // such as not, cons-up or rootlet-of, defines it itself.
    zv_define_function(sc, "+", t_add, 0, 0, true, nullptr);
    zv_define_function(sc, "-", t_sub, 2, 0, false, nullptr);
    zv_define_function(sc, "*", t_mul, 2, 0, false, nullptr);
    zv_define_function(sc, "<", t_less, 2, 0, false, nullptr);
    zv_define_function(sc, "list", t_list, 0, 0, true, nullptr);
    zv_define_function(sc, "depth", t_depth, 0, 0, false, nullptr);
    zv_define_function(sc, "two", t_two, 0, 0, false, nullptr);
    // Made but not bound to a name, so a form cannot call these two by accident. Tests put them in
    // a variable's slot by hand.
    setter = zv_make_function(sc, "doubling", t_doubling_setter, 2, 0, false, nullptr);
    set_fallback = zv_make_function(sc, "set-fallback", t_set_fallback, 3, 0, false, nullptr);
    // One row per special form with its first operation and its argument limits, where a max of -1
    // leaves the count open. These first operations are what a fresh form carries until its
    // checker picks another.
    struct {
      const char *name;
      opcode_t op;
      int32_t min, max;
    } forms[] = {{"quote", OP_QUOTE, 1, 1},       {"if", OP_IF, 2, 3},           {"when", OP_WHEN, 1, -1},
                 {"unless", OP_UNLESS, 1, -1},    {"and", OP_AND, 0, -1},        {"or", OP_OR, 0, -1},
                 {"begin", OP_BEGIN, 0, -1},      {"lambda", OP_LAMBDA, 1, -1},  {"lambda*", OP_LAMBDA_STAR, 1, -1},
                 {"define", OP_DEFINE, 1, -1},    {"define*", OP_DEFINE_STAR, 1, -1},
                 {"define-constant", OP_DEFINE_CONSTANT, 1, -1},
                 {"with-let", OP_WITH_LET, 1, -1}, {"let", OP_LET, 1, -1},       {"set!", OP_SET, 2, 2}};
    for (auto &f : forms) make_syntax(sc, f.name, f.op, f.min, f.max, f.op == OP_IF ? "(if test then else)" : nullptr);
    // The order matters: the present checkers are saved before the table is emptied, and then the
    // form checkers alone are installed. TearDown puts the saved ones back, so other fixtures in
    // the same process keep theirs.
    checkers.save();
    checkers.clear();
    init_form_checkers();
    // These two live at namespace level and outlast a fixture object, so without the reset a test
    // would see the depth and the arguments of an earlier one.
    max_depth = 0;
    fallback_args.clear();
  }
  // The two frees take sc and so must come before BareScheme::TearDown.
  void TearDown() override {
    checkers.restore();
    free_tree_pointers(sc);
    free_circle_info(sc);
    BareScheme::TearDown();
  }

  SavedSyntaxCheckers checkers;

public:
  zv_pointer setter = nullptr, set_fallback = nullptr;

  zv_pointer sym(const char *name) { return make_symbol(sc, name); }
  // Reads the global slot alone, so a let binding of the same name does not show. Gives null for a
  // symbol with no global slot, so a caller that wraps the result in integer() must know the name
  // is defined.
  zv_pointer global(const char *name) {
    zv_pointer slot = global_slot(sym(name));
    return is_slot(slot) ? slot_value(slot) : nullptr;
  }

  /* A small reader for test forms: lists, dotted pairs, 'x, integers, #t,
   * #f and symbols. Built with the collector off. */
  zv_pointer parse(const char *&s) {
    while (isspace((unsigned char)*s)) s++;
    // s is a reference, so a nested call leaves it just past what it read and the outer list goes
    // on from there.
    if (*s == '(') {
      s++;
      std::vector<zv_pointer> items;
      zv_pointer tail = sc->nil;
      // A closing parenthesis or a dotted tail ends the loop. End of text does not, so the source
      // strings must have balanced parentheses.
      for (;;) {
        while (isspace((unsigned char)*s)) s++;
        if (*s == ')') {
          s++;
          break;
        }
        // A dot counts as the pair dot only when white space follows; otherwise it begins an
        // ordinary token. In (if . 1) the items are just if and the tail becomes 1, which is how
        // the tests get their stray dots.
        if (*s == '.' && isspace((unsigned char)s[1])) {
          s++;
          tail = parse(s);
          while (isspace((unsigned char)*s)) s++;
          // Steps over one character without looking at it, so exactly one datum may follow the
          // dot.
          s++; /* ) */
          break;
        }
        items.push_back(parse(s));
      }
      // Built from the back so that the tail ends up innermost: for (a b . c) the loop makes (b .
      // c) first and then (a b . c). With no items the tail itself is returned, which gives the
      // empty list for ().
      for (auto it = items.rbegin(); it != items.rend(); ++it) tail = cons(sc, *it, tail);
      return tail;
    }
    if (*s == '\'') {
      s++;
      zv_pointer x = parse(s);
      return cons(sc, sc->quote_symbol, cons(sc, x, sc->nil));
    }
    const char *start = s;
    while (*s && !isspace((unsigned char)*s) && *s != '(' && *s != ')') s++;
    std::string tok(start, size_t(s - start));
    if (tok == "#t") return sc->T;
    if (tok == "#f") return sc->F;
    // A minus sign starts a number only when a digit follows, so "-5" is an integer while "-"
    // alone stays the symbol for subtraction. Later characters are not checked: strtoll stops at
    // the first one that is not a digit.
    if (isdigit((unsigned char)tok[0]) || (tok.size() > 1 && tok[0] == '-' && isdigit((unsigned char)tok[1])))
      return num(zv_int(strtoll(tok.c_str(), nullptr, 10)));
    return sym(tok.c_str());
  }
  // parse advances its argument, here the local copy of the pointer, so the caller's string is
  // unaffected. Reads the first datum and ignores any text after it. Each call makes new cells, so
  // a form carries no operation stored by an earlier run.
  zv_pointer form(const char *text) { return parse(text); }

  void enter(zv_pointer code) {
    // The frame at the bottom makes the evaluator return to C once the form has its value, instead
    // of going on with whatever lies below it on the stack.
    push_stack_direct(sc, OP_EVAL_DONE);
    sc->code = code;
    // Collection is allowed only while the evaluator runs. Test code holds cells in plain C++
    // variables, which is why the collector stays off between runs.
    sc->gc_off = false;
    eval(sc, OP_EVAL);
    // Not reached when the evaluation raises an error and leaves eval early; run_error sets the
    // flag again for that case.
    sc->gc_off = true;
  }
  /* Evaluates f; the stacks and registers must come back as they were. */
  zv_pointer run(zv_pointer f) {
    // enter switches the collector on, so the form must be held for the length of the run. The
    // hold ends before the value is returned, and the value is not held at all: a caller that runs
    // something else first must keep alive what it still needs.
    zv_int loc = zv_gc_protect(sc, f);
    int64_t depth = stack_depth(sc);
    zv_pointer e = sc->curlet;
    enter(f);
    EXPECT_EQ(stack_depth(sc), depth);
    EXPECT_EQ(sc->curlet, e);
    zv_gc_unprotect_at(sc, loc);
    return sc->value;
  }
  zv_pointer run(const char *text) { return run(form(text)); }
  /* The error type evaluating f raised (null: none), the stack put back. */
  zv_pointer run_error(zv_pointer f) {
    zv_int loc = zv_gc_protect(sc, f);
    // Kept as offsets, not pointers, so they still hold if the evaluation grows the stack and
    // moves it. DeepNestingGrowsTheStack shows that this can happen.
    int64_t depth = stack_depth(sc), ops = sc->op_stack_now - sc->op_stack;
    zv_pointer e = sc->curlet;
    zv_pointer err = catch_zv_error(sc, [&] { enter(f); });
    // An error skips the rest of enter and leaves frames on both stacks and possibly an inner let
    // as curlet. These four assignments put back what a normal return would have left; after a run
    // without an error they change nothing.
    sc->gc_off = true;
    sc->stack_end = sc->stack_start + depth;
    sc->op_stack_now = sc->op_stack + ops;
    sc->curlet = e;
    zv_gc_unprotect_at(sc, loc);
    return err;
  }
  zv_pointer run_error(const char *text) { return run_error(form(text)); }
  /* The control string of the last error's message, and its arguments. */
  std::string message() {
    zv_pointer info = slot_value(sc->error_data);
    if (!is_pair(info) || !is_string(car(info))) return "";
    return std::string(string_value(car(info)), size_t(string_length(car(info))));
  }
  zv_pointer error_arg(int i) {
    // Counts from zero past the control string: error_arg(0) is the first argument after it,
    // error_arg(1) steps once more. The index is not checked against the length of the list.
    zv_pointer info = cdr(slot_value(sc->error_data));
    while (i-- > 0) info = cdr(info);
    return car(info);
  }
  // A null type becomes "none", so a test that expected an error and got no error fails with a
  // readable comparison instead of reading through null.
  std::string error_name(zv_pointer type) {
    return type ? std::string(string_value(symbol_name_cell(type))) : std::string("none");
  }
  // The true asks for the written form, in which strings carry their quotes. LetSyntaxErrors
  // depends on it to tell a form passed as a string from a form passed as a list.
  std::string written(zv_pointer x) {
    zv_pointer s = zv_object_to_string(sc, x, true);
    return std::string(string_value(s), size_t(string_length(s)));
  }
  // Covers the first evaluation only, as the text is parsed afresh on each call. Tests of later
  // evaluations keep the parsed form and call run on it again.
  std::string result(const char *text) { return written(run(text)); }
};

// control is the message before its arguments are filled in, so the ~A and ~S directives are part
// of the comparison. The arguments are checked apart from it, with error_arg.
struct error_case {
  const char *source;
  const char *type;
  const char *control;
};

/* Each source raises the given error type with the given control string. */
void expect_errors(Forms *t, std::initializer_list<error_case> cases) {
  for (const error_case &c : cases) {
    zv_pointer f = t->form(c.source);
    // run_error has to come before message(), which reads what the latest error left behind. If no
    // error is raised, message() still shows an older one, but the type check has then already
    // failed with "none".
    EXPECT_EQ(t->error_name(t->run_error(f)), c.type) << c.source;
    EXPECT_EQ(t->message(), c.control) << c.source;
  }
}

/* ---- quote, if, when, unless, and, or ---- */

TEST_F(Forms, ConditionalsGiveTheirValuesOnTheFirstRun) {
  zv_define_variable(sc, "x", num(5));
  zv_define_variable(sc, "f", sc->F);
  // Only #f counts as false: '() and 0 both choose the true branch. The function nowhere is not
  // defined, so a case such as (and 1 #f (nowhere)) would raise an error if evaluation went past
  // the deciding clause.
  struct {
    const char *source, *value;
  } cases[] = {
      {"(quote (a b))", "(a b)"},  {"'x", "x"},                       {"(if #t 1 2)", "1"},
      {"(if #f 1 2)", "2"},        {"(if #f 1)", "#<unspecified>"},   {"(if '() 1 2)", "1"},
      {"(if x x 0)", "5"},         {"(if f 1 f)", "#f"},              {"(if (< x 9) (+ x 1) 0)", "6"},
      {"(when #f 1 2)", "#<unspecified>"}, {"(when 0 1 2)", "2"},     {"(when x (+ x 1))", "6"},
      {"(unless #t 1 2)", "#<unspecified>"}, {"(unless #f 1 2)", "2"}, {"(unless x 1)", "#<unspecified>"},
      {"(and)", "#t"},             {"(or)", "#f"},                    {"(and 1 2 3)", "3"},
      {"(and 1 #f (nowhere))", "#f"}, {"(or #f 2 (nowhere))", "2"},   {"(or #f #f)", "#f"},
      {"(and (< 1 x) (< x 9))", "#t"}, {"(or (< x 1) (+ x 2))", "7"},
  };
  for (auto &c : cases) EXPECT_EQ(result(c.source), c.value) << c.source;
}

// Checks the operation found in the form's first pair after one run. The expected values are
// worked out from the same family switches the checkers consult, so the table holds whichever
// families are on.
TEST_F(Forms, ConditionalsStoreTheirGeneralOperations) {
  zv_define_variable(sc, "x", num(5));
  struct {
    const char *source;
    opcode_t op;
  } cases[] = {
      {"'x", OP_QUOTE_UNCHECKED},
      /* a specialised shape is stored only while its family is on (and, for
       * the shapes of fx-computed parts, the fx selection) */
      {"(if x 1 2)", !family_on(FAMILY_IF_WHEN_UNLESS) ? OP_IF_UNCHECKED
                     : family_on(FAMILY_FX_SELECTION)  ? OP_IF_S_P_A
                                                       : OP_IF_S_P_P},
      {"(if (< x 1) 1)", family_on(FAMILY_IF_WHEN_UNLESS) ? OP_IF_P_P : OP_IF_UNCHECKED},
      {"(when x 1 2)", family_on(FAMILY_FORM_SHORTCUTS) ? OP_WHEN_S : OP_WHEN_P},
      {"(when x 1)", family_on(FAMILY_IF_WHEN_UNLESS) ? OP_IF_S_P : OP_WHEN_P},
      {"(unless x 1 2)", family_on(FAMILY_FORM_SHORTCUTS) ? OP_UNLESS_S : OP_UNLESS_P},
      {"(and 1 x)", (family_on(FAMILY_AND_OR) && family_on(FAMILY_FX_SELECTION)) ? OP_AND_2A : OP_AND_P},
      {"(or 1 x)", (family_on(FAMILY_AND_OR) && family_on(FAMILY_FX_SELECTION)) ? OP_OR_2A : OP_OR_P},
      {"(and)", OP_AND}};
  // (and) has no clauses to specialise and keeps OP_AND. The syntactic mark must survive the
  // change of operation, as the form is still a special form on its next evaluation.
  for (auto &c : cases) {
    zv_pointer f = form(c.source);
    run(f);
    EXPECT_EQ(optimize_op(f), c.op) << c.source;
    EXPECT_TRUE(is_syntactic_pair(f)) << c.source;
  }
}

TEST_F(Forms, IfChoosesItsShapeFromTheTest) {
  zv_define_variable(sc, "x", num(5));
  /* (not x) is a not form only while not is the built-in */
  zv_define_function(sc, "not", g_not, 1, 0, false, nullptr);
  // choose_if_op is called directly, with no evaluation, and the flags stand in for what a caller
  // would pass: one_branch when there is no else part, reversed for unless. OP_UNOPT means that no
  // shape fits: here a symbol without a binding, a constant test, and a not without its argument.
  struct {
    const char *source;
    bool one_branch, reversed;
    opcode_t op;
  } cases[] = {
      /* an else branch that can have an fx function makes the shape S_P_A */
      {"(if x 1 2)", false, false, is_fxable(sc, num(2)) ? OP_IF_S_P_A : OP_IF_S_P_P},
      {"(if x 1)", true, false, OP_IF_S_P},
      {"(if (not x) 1)", true, false, OP_IF_S_N},
      {"(if (not x) 1 2)", false, false, OP_IF_S_N_N},
      {"(unless x 1)", true, true, OP_IF_S_R},
      {"(if (< x 2) 1 2)", false, false, OP_IF_P_P_P},
      {"(if (not (< x 2)) 1)", true, false, OP_IF_P_N},
      {"(if (and (< x 2) (< 1 x)) 1)", true, false, OP_IF_ANDP_P},
      {"(if (or (< x 2) (< 1 x)) 1 2)", false, false, OP_IF_ORP_P_P},
      {"(if unbound 1 2)", false, false, OP_UNOPT},
      {"(if 3 1 2)", false, false, OP_UNOPT},
      {"(if (not) 1 2)", false, false, OP_UNOPT},
  };
  for (auto &c : cases) {
    zv_pointer f = form(c.source);
    EXPECT_EQ(choose_if_op(sc, f, c.one_branch, c.reversed), c.op) << c.source;
  }
  /* a test of kind P keeps the branches for its resume frame */
  zv_pointer f = form("(if (< x 2) a b)");
  choose_if_op(sc, f, false, false);
  // opt3 of the second pair holds the test and opt2 the list of branches, here (a b). The same
  // pair must not be marked as carrying a source location at that time.
  EXPECT_EQ(opt3(cdr(f)), cadr(f));
  EXPECT_EQ(opt2(cdr(f)), cddr(f));
  EXPECT_FALSE(pair_has_location(cdr(f)));
}

TEST_F(Forms, ConditionalSyntaxErrors) {
  // The message for a dotted form depends on where the dot falls. (if x . 1) breaks off before the
  // first branch and is a stray dot, (if x y . z) is an improper list, and (if 1 2 3 . 4) counts
  // as too many clauses because something follows the third part.
  expect_errors(this, {
                          {"(quote)", "syntax-error", "quote: not enough arguments: ~A"},
                          {"(quote . a)", "syntax-error", "quote: stray dot?: ~A"},
                          {"(quote a b)", "syntax-error", "quote: too many arguments ~A"},
                          {"(if)", "syntax-error", "(if): if needs at least 2 expressions: ~A"},
                          {"(if . 1)", "syntax-error", "(if): if needs at least 2 expressions: ~A"},
                          {"(if x)", "syntax-error", "~S: if needs another clause"},
                          {"(if x . 1)", "syntax-error", "~S: stray dot?"},
                          {"(if 1 2 3 4)", "syntax-error", "too many clauses for if: ~A"},
                          {"(if 1 2 3 . 4)", "syntax-error", "too many clauses for if: ~A"},
                          {"(if x y . z)", "syntax-error", "if: ~A has improper list?"},
                          {"(when)", "syntax-error", "when has no expression or body:  ~A"},
                          {"(when #t)", "syntax-error", "when has no body?:  ~A"},
                          {"(when #t 1 . 2)", "syntax-error", "when: stray dot? ~A"},
                          {"(unless)", "syntax-error", "unless has no expression or body:  ~A"},
                          {"(unless #t)", "syntax-error", "unless has no body?:  ~A"},
                          {"(unless #t 1 . 2)", "syntax-error", "unless: stray dot? ~A"},
                          {"(and 1 . 2)", "syntax-error", "and: stray dot?: ~A"},
                          {"(or 1 . 2)", "syntax-error", "or: stray dot?: ~A"},
                      });
  /* a failed check leaves the form's first operation */
  zv_pointer f = form("(if 1 2 3 4)");
  run_error(f);
  EXPECT_EQ(optimize_op(f), OP_IF);
  EXPECT_EQ(message(), "too many clauses for if: ~A");
  // Compares cells, not text: the error carries the very form that was evaluated.
  EXPECT_EQ(error_arg(0), f);
}

TEST_F(Forms, CircularClauseListsAreRefused) {
  zv_pointer f = form("(and 1 2)");
  // cddr(f) is the pair holding 2, and linking it back to the pair holding 1 makes the clause list
  // endless. A checker that looked only for a final empty list would not return from this.
  set_cdr(cddr(f), cdr(f)); /* (and 1 2 1 2 ...) */
  EXPECT_EQ(error_name(run_error(f)), "syntax-error");
  EXPECT_EQ(message(), "and: stray dot?: ~A");
  set_cdr(cddr(f), sc->nil);
}

/* ---- lambda and lambda* ---- */

TEST_F(Forms, LambdaCachesItsArity) {
  // A fixed list gives its length as arity, and a rest parameter makes the number negative. With
  // (a b . r) the two required parameters give -2. Both args and (a . r) give -1, so -1 alone does
  // not say whether an argument is required. T_COPY_ARGS is expected exactly where there is a rest
  // parameter.
  struct {
    const char *source;
    int32_t arity;
    bool copy_args;
  } cases[] = {{"(lambda () 1)", 0, false},        {"(lambda (a) a)", 1, false},
               {"(lambda (a b c) a)", 3, false},   {"(lambda args args)", -1, true},
               {"(lambda (a . r) r)", -1, true},   {"(lambda (a b . r) r)", -2, true}};
  for (auto &c : cases) {
    zv_pointer f = form(c.source);
    zv_pointer closure = run(f);
    EXPECT_EQ(type(closure), T_CLOSURE) << c.source;
    EXPECT_EQ(closure_arity(closure), c.arity) << c.source;
    EXPECT_EQ(has_flag(closure, T_COPY_ARGS), c.copy_args) << c.source;
    EXPECT_EQ(optimize_op(f), OP_LAMBDA_UNCHECKED) << c.source;
    // The arity is also kept in the lambda form itself, in the third field of its second pair,
    // where a later evaluation can find it without counting the parameters again.
    EXPECT_EQ(int32_t(cdr(f)->object.cons.o3.n), c.arity) << c.source;
    EXPECT_EQ(closure_let(closure), sc->curlet);
  }
}

TEST_F(Forms, LambdaCallsOnTheFirstRun) {
  EXPECT_EQ(result("((lambda (x y) (+ x y)) 1 2)"), "3");
  EXPECT_EQ(result("((lambda args args) 1 2)"), "(1 2)");
  EXPECT_EQ(result("((lambda (a . r) r) 1 2 3)"), "(2 3)");
  EXPECT_EQ(error_name(run_error("((lambda (a b) a) 1)")), "wrong-number-of-args");
}

TEST_F(Forms, LambdaParameterErrors) {
  expect_errors(this, {
                          {"(lambda)", "syntax-error", "lambda: no arguments? ~A"},
                          {"(lambda (a))", "syntax-error", "lambda: no body? ~A"},
                          {"(lambda 3 1)", "syntax-error", "lambda parameter is a constant: (~S ~S ...)"},
                          {"(lambda (a a) 1)", "syntax-error",
                           "lambda parameter ~S is used twice in the parameter list, (~S ~S ...)"},
                          {"(lambda (a . a) 1)", "syntax-error",
                           "lambda parameter ~S is used twice in the parameter list, (~S ~S ...)"},
                          {"(lambda ((a 1)) a)", "syntax-error",
                           "lambda parameter ~S is a pair (perhaps use lambda*?): (~S ~S ...)"},
                          {"(lambda (:key) 1)", "syntax-error", "lambda parameter ~S is a constant: (~S ~S ...)"},
                          {"(lambda (a 3) 1)", "syntax-error", "lambda parameter ~S is a constant: (~S ~S ...)"},
                          {"(lambda (a . :k) 1)", "syntax-error",
                           "lambda :rest parameter ~S is a constant in (~S ~S ...)"},
                      });
  // Run again by itself because the table above left the error of its last case in error_data. The
  // arguments are the offending parameter, the name of the form, and the whole parameter list.
  run_error("(lambda (a a) 1)");
  EXPECT_EQ(error_arg(0), sym("a"));
  EXPECT_EQ(error_arg(1), sym("lambda"));
  EXPECT_EQ(written(error_arg(2)), "(a a)");
}

TEST_F(Forms, CircularParameterListsAreRefused) {
  zv_pointer f = form("(lambda (a b) 1)");
  // The second pair of (a b) is linked back to the first. The walk meets a, b and then a again, so
  // the check for duplicates is what ends it and what names the error.
  set_cdr(cdr(cadr(f)), cadr(f)); /* (a b a b ...) */
  EXPECT_EQ(error_name(run_error(f)), "syntax-error");
  EXPECT_EQ(message(), "lambda parameter ~S is used twice in the parameter list, (~S ~S ...)");
  set_cdr(cdr(cadr(f)), sc->nil);
}

// A parameter list with something for lambda* to do gives T_CLOSURE_STAR, with its arity left at
// the CLOSURE_ARITY_NOT_SET marker. An empty list or a lone rest symbol behaves the same under
// lambda, and so yields a plain T_CLOSURE.
TEST_F(Forms, LambdaStarMakesClosures) {
  zv_pointer c = run("(lambda* (a (b 2)) a)");
  EXPECT_EQ(type(c), T_CLOSURE_STAR);
  EXPECT_EQ(closure_arity(c), CLOSURE_ARITY_NOT_SET);
  EXPECT_FALSE(has_flag(c, T_COPY_ARGS));
  EXPECT_TRUE(has_flag(run("(lambda* (a :rest r) a)"), T_COPY_ARGS));
  c = run("(lambda* () 1)");
  EXPECT_EQ(type(c), T_CLOSURE);
  c = run("(lambda* args 1)");
  EXPECT_EQ(type(c), T_CLOSURE);
  EXPECT_TRUE(has_flag(c, T_COPY_ARGS));

  // The :allow-other-keys marker is taken out of the parameter list and lives on as a flag on that
  // list, so the closure's parameters read (a).
  zv_pointer f = form("(lambda* (a :allow-other-keys) a)");
  c = run(f);
  EXPECT_EQ(written(closure_args(c)), "(a)");
  EXPECT_TRUE(has_flag(closure_args(c), T_ALLOW_OTHER_KEYS));
  EXPECT_EQ(optimize_op(f), OP_LAMBDA_STAR_UNCHECKED);
}

TEST_F(Forms, LambdaStarParameterErrors) {
  // For a repeated name the wording depends on the second occurrence: with a default value, as in
  // (a (a 1)), it "is used twice", while a bare one, as in ((a 1) a), "occurs twice". A keyword
  // after :rest is the one case here that raises wrong-type-arg instead of syntax-error.
  expect_errors(this, {
                          {"(lambda* (a))", "syntax-error", "lambda*: no arguments or no body? ~A"},
                          {"(lambda* (:allow-other-keys) 1)", "syntax-error",
                           ":allow-other-keys can't be the only parameter: (~S ~S ...)"},
                          {"(lambda* (a :allow-other-keys b) 1)", "syntax-error",
                           ":allow-other-keys should be the last parameter: (~S ~S ...)"},
                          {"(lambda* (a :rest) 1)", "syntax-error", "lambda* :rest parameter missing in (~S ~S ...)"},
                          {"(lambda* (:rest (r 1)) 1)", "syntax-error",
                           "lambda* :rest parameter can't have a default value: ~S in (~S ~S ...)"},
                          {"(lambda* (:rest 3) 1)", "syntax-error",
                           "lambda* :rest parameter is not a symbol: ~S in (~S ~S ...)"},
                          {"(lambda* (:rest :x) 1)", "wrong-type-arg",
                           "lambda*: ~S is immutable, so it can't be the :rest parameter name: (~S ~S ...)"},
                          {"(lambda* ((a 1 2)) a)", "syntax-error",
                           "lambda* parameter ~S has multiple default values in (~S ~S ...)"},
                          {"(lambda* ((a)) a)", "syntax-error",
                           "lambda* parameter ~S default value missing in (~S ~S ...)"},
                          {"(lambda* ((a . 1)) a)", "syntax-error",
                           "lambda* parameter ~S is a dotted pair in (~S ~S ...)"},
                          {"(lambda* ((a (1 . 2))) a)", "syntax-error",
                           "lambda* parameter ~S default value is not a proper list in (~S ~S ...)"},
                          {"(lambda* (a (a 1)) a)", "syntax-error",
                           "lambda* parameter ~S is used twice in the parameter list: (~S ~S ...)"},
                          {"(lambda* ((a 1) a) a)", "syntax-error",
                           "lambda* parameter ~S occurs twice in the argument list: (~S ~S ...)"},
                          {"(lambda* (a :rest a) a)", "syntax-error",
                           "lambda* parameter ~S is used twice in the parameter list: (~S ~S ...)"},
                          {"(lambda* (3) 1)", "syntax-error", "lambda* parameter ~S is a constant: (~S ~S ...)"},
                          {"(lambda* (a . :k) 1)", "syntax-error",
                           "lambda* :rest parameter ~S is a constant, (~S ~S ...)"},
                      });
  run_error("(lambda* ((a 1 2)) a)");
  // The first argument is the whole parameter with its defaults, not just the name a.
  EXPECT_EQ(written(error_arg(0)), "(a 1 2)");
}

/* ---- define, define-constant ---- */

TEST_F(Forms, DefinitionsBindAndYieldTheValue) {
  // Definitions stay in place for the rest of the test, so x is 3 when (define y x) reads it, and
  // double and r can be called further down.
  EXPECT_EQ(result("(define x 3)"), "3");
  EXPECT_EQ(integer(global("x")), 3);
  EXPECT_EQ(result("(define y x)"), "3");
  zv_pointer f = form("(define (double a) (* a 2))");
  zv_pointer c = run(f);
  EXPECT_EQ(type(c), T_CLOSURE);
  // The value of the form and the value bound are one closure, not two equal ones. Its let is a
  // funclet that records the symbol it was defined under, an extra layer which other tests have to
  // step over with let_outlet.
  EXPECT_EQ(global("double"), c);
  EXPECT_TRUE(is_funclet(closure_let(c)));
  EXPECT_EQ(funclet_function(closure_let(c)), sym("double"));
  EXPECT_EQ(optimize_op(f),
            family_on(FAMILY_FORM_SHORTCUTS) ? OP_DEFINE_FUNCHECKED : OP_DEFINE_UNCHECKED);
  EXPECT_EQ(result("(double 21)"), "42");

  /* define* of a function makes a closure*, of no parameters a closure */
  EXPECT_EQ(type(run("(define* (g a (b 2)) b)")), T_CLOSURE_STAR);
  EXPECT_EQ(type(run("(define* (h) 1)")), T_CLOSURE);
  /* a dotted parameter list */
  EXPECT_TRUE(has_flag(run("(define (r a . more) more)"), T_COPY_ARGS));
  EXPECT_EQ(result("(r 1 2 3)"), "(2 3)");
}

TEST_F(Forms, DefinitionInsideALetIsLocal) {
  zv_define_variable(sc, "x", num(1));
  // The define adds x to the let's own bindings, which gives 2 inside, and the global x keeps its
  // 1.
  EXPECT_EQ(result("(let ((y 0)) (define x 2) x)"), "2");
  EXPECT_EQ(integer(global("x")), 1);
  EXPECT_EQ(result("(define z (+ 1 2))"), "3");
  EXPECT_EQ(result("((lambda () 7))"), "7");
}

TEST_F(Forms, DefineConstant) {
  // Sets both an immutable slot and a flag on the symbol. Defining c again with the same value is
  // accepted, and only a different value is refused. A keyword may likewise be defined as itself,
  // while DefineSyntaxErrors shows that :k with the value 1 is an error.
  EXPECT_EQ(result("(define-constant c 1)"), "1");
  zv_pointer slot = global_slot(sym("c"));
  EXPECT_TRUE(is_immutable(slot));
  EXPECT_TRUE(has_flag(sym("c"), T_POSSIBLY_CONSTANT));
  EXPECT_EQ(result("(define c 1)"), "1");
  EXPECT_EQ(error_name(run_error("(define c 2)")), "syntax-error");
  EXPECT_EQ(message(), "~A: ~S is immutable");
  EXPECT_EQ(error_arg(0), sym("define"));
  // This is a syntax-error because c is a declared constant. SetAssignsVariables makes only the
  // slot immutable, without the flag on the symbol, and gets immutable-error for the same kind of
  // form.
  EXPECT_EQ(error_name(run_error("(set! c 5)")), "syntax-error");
  EXPECT_EQ(message(), "set!: can't alter constant's value: ~S in ~S");
  EXPECT_EQ(result("(define-constant :k :k)"), ":k");

  zv_define_variable(sc, "w", num(9));
  // Naming the variable as its own value freezes it as it stands: w stays 9 and its existing slot
  // becomes immutable.
  EXPECT_EQ(result("(define-constant w w)"), "9");
  EXPECT_TRUE(is_immutable(global_slot(sym("w"))));

  /* a constant function is immutable too */
  zv_pointer f = run("(define-constant (cf) 1)");
  EXPECT_TRUE(is_immutable(f));
  // The constant c cannot be shadowed either: a local binding is refused, and not just a change of
  // the global one.
  EXPECT_EQ(error_name(run_error("(let ((c 2)) c)")), "wrong-type-arg");
  EXPECT_EQ(message(), "~A: can't bind an immutable object: ~S");
}

TEST_F(Forms, DefineSyntaxErrors) {
  // define looks into a lambda given as its value. The faulty (define f (lambda (a))) is therefore
  // reported with define's control string, "~A: no body: ~A", and not with the one lambda uses by
  // itself.
  expect_errors(this, {
                          {"(define)", "syntax-error", "~A: nothing to define? ~A"},
                          {"(define x)", "syntax-error", "~A: no value? ~A"},
                          {"(define x . 3)", "syntax-error", "~A: stray dot? ~A"},
                          {"(define x 1 2)", "syntax-error", "~A: more than one value? ~A"},
                          {"(define* x 1)", "syntax-error", "define* is restricted to functions: ~S"},
                          {"(define :k 1)", "syntax-error", "~A ~A: keywords are constants"},
                          {"(define 3 1)", "syntax-error", "~A: can't define ~W (~A); it should be a symbol"},
                          {"(define (3 a) 1)", "syntax-error", "~A: can't define ~S, ~A (should be a symbol)"},
                          {"(define (f a a) 1)", "syntax-error",
                           "lambda parameter ~S is used twice in the parameter list, (~S ~S ...)"},
                          {"(define f (lambda))", "syntax-error", "~A: stray dot? ~A"},
                          {"(define f (lambda (a)))", "syntax-error", "~A: no body: ~A"},
                          {"(define-constant c)", "syntax-error", "define-constant: not enough arguments: ~S"},
                          {"(define-constant :k 1)", "syntax-error", "~A ~A: keywords are constants"},
                      });
  run_error("(define x)");
  // define and define-constant share control strings, so the first argument is what says which of
  // them raised the error.
  EXPECT_EQ(error_arg(0), sym("define"));
  run_error("(define-constant :k 1)");
  EXPECT_EQ(error_arg(0), sym("define-constant"));
}

TEST_F(Forms, DefinitionThroughASetter) {
  zv_define_variable(sc, "v", num(1));
  zv_pointer slot = global_slot(sym("v"));
  // Installing a setter takes three steps: the function in the slot, the flag on the slot, and the
  // flag on the symbol. define and set! then both store what the setter returns, so 5 becomes 10
  // and 4 becomes 8, and that is also the value of the form.
  slot_set_setter(slot, setter);
  set_flag(slot, T_HAS_SETTER);
  set_flag(sym("v"), T_HAS_SETTER);
  EXPECT_EQ(result("(define v 5)"), "10");
  EXPECT_EQ(integer(global("v")), 10);
  EXPECT_EQ(result("(set! v 4)"), "8");
  EXPECT_EQ(integer(global("v")), 8);
  uint32_t ctr = symbol_ctr(sym("v"));
  run("(set! v 1)");
  EXPECT_EQ(symbol_ctr(sym("v")), ctr + 1); /* a C setter's store is counted */
}

TEST_F(Forms, ClosureSettersRunThroughTheEvaluator) {
  zv_define_variable(sc, "v", num(1));
  zv_pointer slot = global_slot(sym("v"));
  // The value arrives as the second parameter, as it does for the C setter, and s goes unused. The
  // results are 5 * 3 = 15 for the define and 2 * 3 = 6 for the set!.
  zv_pointer tripling = run("(lambda (s x) (* x 3))");
  slot_set_setter(slot, tripling);
  set_flag(slot, T_HAS_SETTER);
  set_flag(sym("v"), T_HAS_SETTER);
  EXPECT_EQ(result("(define v 5)"), "15");
  EXPECT_EQ(integer(global("v")), 15);
  uint32_t ctr = symbol_ctr(sym("v"));
  EXPECT_EQ(result("(set! v 2)"), "6");
  EXPECT_EQ(integer(global("v")), 6);
  EXPECT_EQ(symbol_ctr(sym("v")), ctr); /* not counted on this path */
  /* a setter that is not a procedure is ignored */
  slot_set_setter(slot, num(4));
  EXPECT_EQ(result("(set! v 2)"), "2");
}

/* ---- with-let ---- */

TEST_F(Forms, WithLet) {
  zv_define_variable(sc, "x", num(1));
  // A way to get hold of a let from C: a function made inside it has it as closure_let. Here the
  // function is given as an explicit lambda, so its let is the one binding x to 2; with (define
  // (here) 0) a funclet would lie in between.
  zv_pointer e = run("(let ((x 2)) (define here (lambda () 0)) here)");
  zv_define_variable(sc, "env", closure_let(e));
  EXPECT_EQ(result("(with-let env x)"), "2");
  EXPECT_EQ(result("(with-let env (+ x 10))"), "12");
  // Shares its control string with the empty (with-let) below. The type is what tells a wrong
  // value found while evaluating from a form of the wrong shape.
  EXPECT_EQ(error_name(run_error("(with-let 3 x)")), "wrong-type-arg");
  EXPECT_EQ(message(), "with-let takes an environment argument: ~A");
  expect_errors(this, {
                          {"(with-let)", "syntax-error", "with-let takes an environment argument: ~A"},
                          {"(with-let env)", "syntax-error", "with-let body is messed up: ~A"},
                          {"(with-let env x . y)", "syntax-error", "stray dot in with-let body: ~S"},
                      });
  zv_define_variable(sc, "top", sc->rootlet);
  // The body sees the given environment alone: x is the global 1, not the 5 of the let around the
  // form.
  EXPECT_EQ(result("(let ((x 5)) (with-let top x))"), "1");
}

/* ---- let and named let ---- */

TEST_F(Forms, LetBindsInANewLet) {
  zv_define_variable(sc, "x", num(1));
  // The values are computed outside the new let, so in (let ((x 2) (y x)) y) the y takes the outer
  // x, which is 1. In (let f ((f 1)) f) the variable hides the loop of the same name. The acc case
  // conses 0, 1 and 2 in turn and so gives (2 1 0).
  struct {
    const char *source, *value;
  } cases[] = {
      {"(let ((x 2) (y 3)) (+ x y))", "5"},
      {"(let () 1)", "1"},
      {"(let ((x 1)) (let ((x 2) (y x)) y))", "1"},
      {"(let ((x 1)) (let ((x 2)) x))", "2"},
      {"(let ((a (+ 1 2))) (* a a))", "9"},
      {"(let loop () 5)", "5"},
      {"(let loop ((i 0) (acc '())) (if (< i 3) (loop (+ i 1) (cons-up i acc)) acc))", "(2 1 0)"},
      {"(let f ((f 1)) f)", "1"},
      {"(let loop ((i 0)) (if (< i 3) (loop (+ i 1)) i))", "3"},
  };
  // Can come after the table because the cases are still text there; the name is looked up when
  // the forms run.
  zv_define_function(sc, "cons-up", [](zv_scheme *s, zv_pointer a) { return cons(s, car(a), cadr(a)); }, 2, 0,
                     false, nullptr);
  for (auto &c : cases) EXPECT_EQ(result(c.source), c.value) << c.source;
  EXPECT_EQ(integer(global("x")), 1);
}

TEST_F(Forms, LetStoresItsOperation) {
  // With the optimizer the operation depends on the number of variables, the kind of values and
  // the body. (let ((x 1) (y 2)) x) gets OP_LET_2A_NEW, and a second body expression turns it into
  // OP_LET_FX_NEW. The two forms without variables get the same operation either way.
  struct {
    const char *source;
    opcode_t op;
  } cases[] = {{"(let () 1)", OP_LET_NO_VARS},
               {"(let ((x 1)) x)", ZV_OPTIMIZER ? OP_LET_A_A_NEW : OP_LET_UNCHECKED},
               {"(let ((x (+ 1 2))) x)", ZV_OPTIMIZER ? OP_LET_ONE_P_NEW : OP_LET_UNCHECKED},
               {"(let ((x 1) (y 2)) x)", ZV_OPTIMIZER ? OP_LET_2A_NEW : OP_LET_UNCHECKED},
               {"(let ((x 1) (y 2)) x y)", ZV_OPTIMIZER ? OP_LET_FX_NEW : OP_LET_UNCHECKED},
               {"(let loop () 1)", OP_NAMED_LET_NO_VARS},
               {"(let loop ((i 0)) i)", ZV_OPTIMIZER ? OP_NAMED_LET_A : OP_NAMED_LET}};
  for (auto &c : cases) {
    zv_pointer f = form(c.source);
    run(f);
    EXPECT_EQ(optimize_op(f), c.op) << c.source;
  }
  zv_pointer f = form("(let loop ((i 0) (j 1)) i)");
  run(f);
  EXPECT_EQ(cdr(f)->object.cons.o2.n, 2); /* the loop's arity */
  /* the named let's loop is a closure of the variables */
  zv_pointer c = run("(let loop ((i 0) (j 1)) loop)");
  EXPECT_EQ(written(closure_args(c)), "(i j)");
  EXPECT_EQ(closure_arity(c), 2);
}

TEST_F(Forms, LetSyntaxErrors) {
  zv_pointer pi = sym("pi");
  // Gives the table an immutable name to bind. Both a let variable and the name of a named let
  // must refuse it.
  zv_define_constant(sc, "pi", num(3));
  expect_errors(this, {
                          {"(let)", "syntax-error", "let has no variables or body: ~A"},
                          {"(let . 1)", "syntax-error", "let form is an improper list? ~A"},
                          {"(let ((x 1)))", "syntax-error", "let has no body: ~A"},
                          {"(let 3 1)", "syntax-error", "let variable list is messed up or missing: ~A"},
                          {"(let :k ((x 1)) x)", "syntax-error", "let variable list is messed up or missing: ~A"},
                          {"(let loop 3 1)", "syntax-error", "let variable list is messed up: ~A"},
                          {"(let loop ())", "syntax-error", "named let has no body: ~A"},
                          {"(let loop () . 1)", "syntax-error", "named let stray dot? ~A"},
                          {"(let ((x)) x)", "syntax-error", "let variable declaration, but no value?: ~A in ~A"},
                          {"(let (x) x)", "syntax-error", "let variable declaration, but no value?: ~A in ~A"},
                          {"(let ((x . 1)) x)", "syntax-error",
                           "let variable declaration, ~A, is not a proper list in ~A"},
                          {"(let ((x 1 2)) x)", "syntax-error",
                           "let variable declaration, ~A, has more than one value in ~A"},
                          {"(let ((3 1)) 1)", "syntax-error", "bad variable ~S in let (it is not a symbol) in ~A"},
                          {"(let ((x 1) (x 2)) x)", "syntax-error", "duplicate identifier in let: ~S in ~S"},
                          {"(let ((x 1) . 2) x)", "syntax-error", "let variable list improper?: ~A"},
                          {"(let ((x 1)) x . 2)", "syntax-error", "stray dot in let body: ~S"},
                          {"(let ((pi 1)) pi)", "wrong-type-arg", "~A: can't bind an immutable object: ~S"},
                          {"(let pi () 1)", "wrong-type-arg", "~A: can't bind an immutable object: ~S"},
                      });
  run_error("(let ((x)) x)");
  // The arguments are the whole binding list, not the single faulty binding, and then the form as
  // a string, which is why its written text has quotes around it.
  EXPECT_EQ(written(error_arg(0)), "((x))");
  EXPECT_EQ(written(error_arg(1)), "\"(let ((x)) x)\"");
  run_error("(let ((pi 1)) pi)");
  EXPECT_EQ(error_arg(0), sym("let"));
  EXPECT_EQ(written(error_arg(1)), "((pi 1))");
  (void)pi;
  /* a circular binding list is a list of duplicates */
  zv_pointer f = form("(let ((x 1) (y 2)) x)");
  set_cdr(cdr(cadr(f)), cadr(f));
  EXPECT_EQ(error_name(run_error(f)), "syntax-error");
  EXPECT_EQ(message(), "duplicate identifier in let: ~S in ~S");
  set_cdr(cdr(cadr(f)), sc->nil);
}

/* ---- set! ---- */

TEST_F(Forms, SetAssignsVariables) {
  zv_define_variable(sc, "x", num(1));
  EXPECT_EQ(result("(set! x 5)"), "5");
  EXPECT_EQ(integer(global("x")), 5);
  // set! changes the nearest binding: the local x goes from 2 to 3, and the global one still holds
  // 5 afterwards.
  EXPECT_EQ(result("(let ((x 2)) (set! x (+ x 1)) x)"), "3");
  EXPECT_EQ(integer(global("x")), 5);
  EXPECT_EQ(result("(let ((y 0)) (set! y x) y)"), "5");

  // set! does not create a variable. The target and the value can each be unbound, and both cases
  // raise the same error type.
  EXPECT_EQ(error_name(run_error("(set! nowhere 1)")), "unbound-variable");
  EXPECT_EQ(message(), "~S is unbound in (set! ~S ~S)");
  EXPECT_EQ(error_name(run_error("(set! x nowhere)")), "unbound-variable");

  zv_pointer slot = global_slot(sym("x"));
  set_immutable(slot);
  EXPECT_EQ(error_name(run_error("(set! x 1)")), "immutable-error");
  EXPECT_EQ(message(), "can't ~S ~S (it is immutable)");
  EXPECT_EQ(error_arg(0), sym("set!"));
}

TEST_F(Forms, SetStoresItsOperationAndErrors) {
  zv_define_variable(sc, "x", num(1));
  zv_pointer f = form("(set! x 2)");
  run(f);
  EXPECT_EQ(optimize_op(f), ZV_OPTIMIZER ? OP_SET_SYMBOL_C : OP_SET_NORMAL);
  // x holds the integer 1, which cannot be assigned into. The form runs twice so that both the
  // first evaluation and the one through the stored operation are seen to give no-setter.
  f = form("(set! (x 0) 2)");
  EXPECT_EQ(error_name(run_error(f)), "no-setter");
  EXPECT_EQ(optimize_op(f), may_store_op(OP_SET_PAIR) ? OP_SET_PAIR : OP_SET_UNCHECKED);
  EXPECT_EQ(error_name(run_error(f)), "no-setter");
  // A dotted target gets one of two messages, depending on its head: ((f) . 1) starts with a pair,
  // (v 1 . 2) with a symbol.
  expect_errors(this, {
                          {"(set!)", "syntax-error", "set!: not enough arguments: ~A"},
                          {"(set! x)", "syntax-error", "set!: not enough arguments: ~A"},
                          {"(set! . 1)", "syntax-error", "set!: stray dot? ~A"},
                          {"(set! x . 1)", "syntax-error", "set!: stray dot? ~A"},
                          {"(set! x 1 2)", "syntax-error", "~A: too many arguments to set!"},
                          {"(set! :key 1)", "syntax-error", "set!: can't change keyword's value: ~S in ~S"},
                          {"(set! 3 4)", "syntax-error", "set! can't change ~S, ~S"},
                          {"(set! ((f) . 1) 2)", "syntax-error", "improper list of arguments to set!: ~A"},
                          {"(set! (v 1 . 2) 2)", "syntax-error", "set! target is an improper list: (set! ~A ...)"},
                      });
}

TEST_F(Forms, SetInAnOpenLetCallsItsFallback) {
  zv_pointer e = run("(let ((let-set-fallback 0)) (define (here) 0) here)");
  // The function was made with (define (here) 0), so its own let is a funclet, and the let that
  // holds let-set-fallback is one step further out. The 0 bound in the source only makes the slot
  // that the next line fills.
  zv_pointer outer = let_outlet(closure_let(e));
  slot_set_value(lookup_slot_from(sc->let_set_fallback_symbol, outer), set_fallback);
  // The method in the slot is not enough by itself; the let is also marked as having methods and a
  // set fallback.
  set_flag(outer, T_HAS_METHODS | T_SET_FALLBACK);
  sc->curlet = outer;
  EXPECT_EQ(result("(set! nowhere 1)"), "#f"); /* the method's result */
  // Stops the test on a wrong count, since the lines below index into the vector.
  ASSERT_EQ(fallback_args.size(), 3u);
  EXPECT_EQ(fallback_args[0], outer);
  EXPECT_EQ(fallback_args[1], sym("nowhere"));
  sc->curlet = sc->nil;
}

TEST_F(Forms, LetTemporarilyStoresThroughTheSetter) {
  zv_define_variable(sc, "v", num(1));
  zv_pointer slot = global_slot(sym("v"));
  // Calls the operation directly, without the evaluator, so the registers are filled by hand: the
  // variable's symbol goes in sc->code and the new value in sc->value. The result is the error
  // type, or null when the store worked.
  auto store = [&](zv_pointer name, zv_int value) {
    return catch_zv_error(sc, [&] {
      sc->code = name;
      sc->value = num(value);
      op_set_from_let_temp(sc);
    });
  };
  EXPECT_EQ(store(sym("v"), 3), nullptr);
  EXPECT_EQ(integer(slot_value(slot)), 3);
  uint32_t ctr = symbol_ctr(sym("v"));
  slot_set_setter(slot, setter);
  set_flag(slot, T_HAS_SETTER);
  EXPECT_EQ(store(sym("v"), 4), nullptr);
  // The setter doubles 4 to 8 for the slot while sc->value stays 4. In this it differs from set!,
  // whose value is what the setter returned, and it also leaves the symbol's counter alone.
  EXPECT_EQ(integer(slot_value(slot)), 8);
  EXPECT_EQ(integer(sc->value), 4); /* the value itself is kept */
  EXPECT_EQ(symbol_ctr(sym("v")), ctr);
  set_immutable(slot);
  EXPECT_EQ(error_name(store(sym("v"), 5)), "immutable-error");
  EXPECT_EQ(error_arg(0), sym("let-temporarily"));
  EXPECT_EQ(error_name(store(sym("nowhere"), 5)), "unbound-variable");
}

/* ---- later evaluations: the stored operations ---- */

TEST_F(Forms, SecondEvaluationsAgreeWithTheFirst) {
  zv_define_variable(sc, "x", num(5));
  zv_define_variable(sc, "f", sc->F);
  // Sources that give the same result however often they run. (define y (+ x 1)) may be repeated
  // because it binds y to 6 each time, and the set! in the list works on a z made anew by its let.
  const char *sources[] = {
      "(quote (a b))", "(if #f 1)", "(if x (+ x 1) 0)", "(if f 1 f)", "(if (< x 9) (+ x 1) 0)",
      "(when #f 1 2)", "(when 0 1 2)", "(when x (+ x 1))", "(unless #t 1 2)", "(unless #f 1 2)",
      "(unless x 1)", "(and 1 2 3)", "(and 1 #f (nowhere))", "(or #f 2 (nowhere))", "(or #f #f)",
      "(and (< 1 x) (< x 9))", "(or (< x 1) (+ x 2))", "((lambda (a) (+ a 1)) 2)",
      "((lambda (a b) (list a b)) (+ 1 0) (+ 1 1))", "((lambda () 3))",
      "(let ((a 2) (b 3)) (+ a b))", "(let () 1)", "(let ((a (+ x 1))) a)", "(let loop () 5)",
      "(let loop ((i 0)) (if (< i 3) (loop (+ i 1)) i))", "(define y (+ x 1))",
      "(let ((z 0)) (set! z (+ z 1)) z)", "(with-let (rootlet-of) x)"};
  zv_define_function(sc, "rootlet-of", [](zv_scheme *s, zv_pointer) { return s->rootlet; }, 0, 0, false, nullptr);
  for (const char *source : sources) {
    zv_pointer f = form(source);
    // run protects the form during its own evaluation only, and this form is used by three runs,
    // so it is held across them. The results are kept as C++ strings and need no protection.
    zv_int loc = zv_gc_protect(sc, f);
    std::string first = written(run(f));
    opcode_t op = optimize_op(f);
    std::string second = written(run(f));
    EXPECT_EQ(first, second) << source;
    // The operation must be settled after the first run. A second run that swapped it for another
    // would mean the form keeps changing between evaluations.
    EXPECT_EQ(optimize_op(f), op) << source;
    EXPECT_EQ(written(run(f)), first) << source;
    zv_gc_unprotect_at(sc, loc);
  }
  /* closures: a new one over the let of each run */
  for (const char *source : {"(lambda (a) a)", "(lambda* (a (b 2)) a)", "(define (g a) (+ a x))"}) {
    zv_pointer f = form(source);
    zv_int loc = zv_gc_protect(sc, f);
    zv_pointer c1 = run(f);
    // c1 is held during the second run. Otherwise it could be collected and its cell reused for
    // c2, and the two would compare as equal although both were made anew.
    zv_int loc1 = zv_gc_protect(sc, c1);
    zv_pointer c2 = run(f);
    EXPECT_NE(c1, c2) << source;
    EXPECT_EQ(type(c1), type(c2)) << source;
    EXPECT_EQ(closure_arity(c1), closure_arity(c2)) << source;
    // The closures differ, but their parameter list is the same cell, so it is shared between runs
    // and not copied.
    EXPECT_EQ(closure_args(c1), closure_args(c2)) << source;
    zv_gc_unprotect_at(sc, loc1);
    zv_gc_unprotect_at(sc, loc);
  }
}

TEST_F(Forms, NamedLetLoopsInConstantStack) {
  // The call to loop is in tail position inside begin and if. If a step left even one entry on the
  // stack, 100000 steps would go far beyond the limit of 64. The check for more than 0 makes sure
  // that (depth) did run.
  zv_pointer v = run("(let loop ((i 0)) (if (< i 100000) (begin (depth) (loop (+ i 1))) i))");
  EXPECT_EQ(integer(v), 100000);
  EXPECT_GT(max_depth, 0);
  EXPECT_LT(max_depth, 64);
  /* and, or and when bodies in tail position too */
  max_depth = 0;
  // The loop ends at i = 50001, the first value for which (< 50000 i) is true. The or then gives
  // #t, and so does the and around it.
  v = run("(let loop ((i 0)) (and (depth) (or (< 50000 i) (when #t (loop (+ i 1))))))");
  EXPECT_EQ(v, sc->T);
  EXPECT_LT(max_depth, 64);
}

TEST_F(Forms, DeepNestingGrowsTheStack) {
  /* (if (if (if ... #t ...) 1 2) 1 2) nested far past the stack's margin */
  zv_pointer f = sc->T;
  // The innermost (if #t 1 2) gives 1, which is true for the next level, so the answer is 1 at any
  // depth. The nesting is in the test position, where the outer if must wait, so the 3000 levels
  // are all pending at once.
  for (int i = 0; i < 3000; i++) f = cons(sc, sc->if_symbol, cons(sc, f, cons(sc, num(1), cons(sc, num(2), sc->nil))));
  EXPECT_EQ(integer(run(f)), 1);
  EXPECT_EQ(integer(run(f)), 1);
}

TEST_F(Forms, RedefinitionsAndLocalDefinitions) {
  zv_pointer f = form("(define (k) 1)");
  zv_int loc = zv_gc_protect(sc, f);
  zv_pointer c1 = run(f);
  zv_pointer c2 = run(f); /* OP_DEFINE_FUNCHECKED at top level rebinds globally */
  EXPECT_NE(c1, c2);
  EXPECT_EQ(global("k"), c2);
  zv_gc_unprotect_at(sc, loc);

  zv_pointer e = run("(let ((q 0)) (define v 1) (define v 2) (define (h) 1) (define (h) 2) (define (here) 0) here)");
  // Two steps lead to the let that holds q: from the function here to its funclet, and from there
  // outwards.
  e = closure_let(e);
  e = let_outlet(e);
  int vs = 0, hs = 0;
  zv_pointer first_h = nullptr;
  for (zv_pointer s = let_slots(e); s; s = next_slot(s)) {
    if (slot_symbol(s) == sym("v")) vs++;
    if (slot_symbol(s) == sym("h")) {
      if (!first_h) first_h = s;
      hs++;
    }
  }
  EXPECT_EQ(vs, 1);
  EXPECT_EQ(hs, 1); /* a function defined again in the same let takes over its slot */
  // Evaluating with this let as the current one shows which definitions won: h and v both have the
  // value of their second definition.
  sc->curlet = e;
  EXPECT_EQ(result("(h)"), "2");
  EXPECT_EQ(result("v"), "2");
  sc->curlet = sc->nil;
}

TEST_F(Forms, LambdaCallSitesRunWithoutAClosure) {
  // The first run applies a real closure and stores OP_F_NP in the call. The second run goes
  // through that operation, and the results must agree.
  zv_pointer f = form("((lambda (a b) (list a b)) (+ 0 1) (+ 1 1))");
  zv_int loc = zv_gc_protect(sc, f);
  EXPECT_EQ(written(run(f)), "(1 2)");
  EXPECT_EQ(optimize_op(f), OP_F_NP);
  EXPECT_EQ(written(run(f)), "(1 2)");
  zv_gc_unprotect_at(sc, loc);

  /* a rest parameter sends the call site back to the general path */
  f = form("((lambda (a . r) r) 1 2 3)");
  loc = zv_gc_protect(sc, f);
  for (int i = 0; i < 3; i++) EXPECT_EQ(written(run(f)), "(2 3)");
  zv_gc_unprotect_at(sc, loc);

  /* arguments are read in the caller's let */
  EXPECT_EQ(result("(let ((a 1)) ((lambda (a b) b) 2 a))"), "1");
  f = form("(let ((a 1)) ((lambda (a b) b) 2 a))");
  loc = zv_gc_protect(sc, f);
  run(f);
  EXPECT_EQ(written(run(f)), "1");
  zv_gc_unprotect_at(sc, loc);

  // Argument counts as seen by the stored operation. In the third case the call has a single
  // argument expression, but (two) delivers two values for one parameter, so the count can be
  // known only after evaluation.
  struct {
    const char *source, *control;
  } errors[] = {{"((lambda (a b) a) (+ 1 0))", "~S: not enough arguments: ((lambda ~S ...)~{~^ ~S~})"},
                {"((lambda (a b) a) (+ 1 0) 2 3)", "~S: too many arguments: ((lambda ~S ...)~{~^ ~S~})"},
                {"((lambda (a) a) (two))", "~S: too many arguments: ((lambda ~S ...)~{~^ ~S~})"}};
  for (auto &c : errors) {
    f = form(c.source);
    loc = zv_gc_protect(sc, f);
    run_error(f); /* the first run applies a closure */
    EXPECT_EQ(optimize_op(f), OP_F_NP) << c.source;
    EXPECT_EQ(error_name(run_error(f)), "wrong-number-of-args") << c.source;
    EXPECT_EQ(message(), c.control) << c.source;
    zv_gc_unprotect_at(sc, loc);
  }

  /* several values of one argument fill consecutive parameters */
  f = form("((lambda (a b) (list a b)) (two))");
  loc = zv_gc_protect(sc, f);
  // The outcome of this run is not looked at; it is there to get the operation stored for the run
  // that is checked.
  run_error(f);
  EXPECT_EQ(written(run(f)), "(1 2)");
  zv_gc_unprotect_at(sc, loc);

  /* a head whose check failed is checked when the call is evaluated again */
  f = form("((lambda (a a) a) (+ 1 2) 2)");
  loc = zv_gc_protect(sc, f);
  EXPECT_EQ(error_name(run_error(f)), "syntax-error");
  EXPECT_EQ(error_name(run_error(f)), "syntax-error");
  EXPECT_EQ(message(), "lambda parameter ~S is used twice in the parameter list, (~S ~S ...)");
  zv_gc_unprotect_at(sc, loc);
}

TEST_F(Forms, LambdaOneAndTwoArgumentShapes) {
  /* the shapes the classifier gives calls with fx arguments, the fx
   * functions set by hand here */
  zv_define_variable(sc, "x", num(20));
  auto fx_lookup = [](zv_scheme *s, zv_pointer e) { return lookup(s, e); };
  zv_pointer f = form("((lambda (car) (car)) x)");
  set_optimize_op(f, OP_F_A);
  // Does by hand what a classifier would leave in the call: the lambda's body goes in opt3 of the
  // call and the parameter symbol in opt3 of the argument pair, with the function that computes
  // the argument beside it.
  set_opt3(f, cddr(car(f)));
  set_opt3(cdr(f), sym("car"));
  set_fx_proc(cdr(f), fx_lookup);
  // The global car returns #f without an error, so a call that reached it would give "none" below.
  // The parameter car holds 20, and calling an integer is what raises the syntax-error.
  zv_define_function(sc, "car", [](zv_scheme *s, zv_pointer) { return s->F; }, 0, 0, false, nullptr);
  zv_int loc = zv_gc_protect(sc, f);
  /* (car) calls the parameter, not the global car: the parameter is local */
  EXPECT_EQ(error_name(run_error(f)), "syntax-error");
  zv_gc_unprotect_at(sc, loc);

  f = form("((lambda (a b) (+ a b)) x x)");
  set_optimize_op(f, OP_F_AA);
  set_opt3(f, cddr(car(f)));
  // Only the first parameter is stored here, although the call has two. The result 20 + 20 = 40
  // shows that b is bound as well.
  set_opt3(cdr(f), sym("a"));
  set_fx_proc(cdr(f), fx_lookup);
  set_fx_proc(cddr(f), fx_lookup);
  EXPECT_EQ(written(run(f)), "40");
}

} // namespace
