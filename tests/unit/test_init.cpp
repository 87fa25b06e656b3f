/* Start-up end to end: zv_init builds an interpreter that evaluates text,
 * writes to the current output port, catches errors and reports arity; the
 * registration of syntax forms and built-ins; two interpreters made and
 * freed in turn stay independent. */
#include <gtest/gtest.h>

#include <string>

#include "core/lets.h"
#include "core/symbols.h"
#include "data/lists.h"
#include "data/numbers.h"
#include "data/strings.h"
#include "eval/builtins.h"
#include "eval/c_functions.h"
#include "eval/docs.h"
#include "eval/init.h"
#include "init_fixture.h"
#include "zv.h"

namespace {

// Runs program text in the interpreter the fixture holds in `sc` and checks the outcome from two
// sides: the value or written form that evaluation gives, and the cells, slots and function
// records behind it. Where a comparison is between pointers, it asks for the very same cell, not
// just an equal value. Tests that capture output swap in a string port, protected for as long as
// it is installed. InitTwice stands apart from the fixture and makes and frees its own
// interpreters.
class Init : public InitScheme {
protected:

};

TEST_F(Init, EvaluatesTextEndToEnd) {
  // Compares pointers, so it passes only when the sum is the preallocated cell for 3; a new
  // integer cell holding 3 would fail.
  EXPECT_EQ(eval("(+ 1 2)"), small_ints[3]);
  // Rows compare written text. The counter row gives 2 because `begin` returns its last call's
  // value and n lives on in the closure's let between calls; the loop row conses 0, 1, 2 in turn,
  // so the list comes out as (2 1 0).
  struct Case {
    const char *text, *want;
  } cases[] = {
      {"(* (+ 1 2) (- 10 4))", "18"},
      {"(begin (define (fact n) (if (= n 0) 1 (* n (fact (- n 1))))) (fact 10))", "3628800"},
      {"(let loop ((i 0) (acc ())) (if (= i 3) acc (loop (+ i 1) (cons i acc))))", "(2 1 0)"},
      {"(begin (define counter (let ((n 0)) (lambda () (set! n (+ n 1)) n))) (counter) (counter))", "2"},
      {"((lambda (k) ((lambda (x) (+ x k)) 10)) 5)", "15"},
      {"(catch #t (lambda () (car 1)) (lambda (type info) type))", "wrong-type-arg"},
      {"(arity car)", "(1 . 1)"},
      {"(arity if)", "(2 . 3)"},
      {"(arity begin)", "(0 . 536870912)"},
      {"(arity quote)", "(1 . 1)"},
      {"pi", "3.141592653589793"},
      {"(eq? make-rectangular complex)", "#t"},
      {"*load-path*", "(\".\")"},
  };
  for (const Case &c : cases) EXPECT_EQ(eval_written(c.text), c.want) << c.text;
}

TEST_F(Init, DisplayWritesToTheCurrentOutputPort) {
  zv_pointer port = zv_open_output_string(sc);
  // `loc` is the handle of this protection and is needed again to release it; the port stays
  // protected across the evaluation and while its text is read.
  zv_int loc = zv_gc_protect(sc, port);
  zv_pointer old = zv_set_current_output_port(sc, port);
  eval("(display (+ 1 2))");
  EXPECT_STREQ(zv_get_output_string(sc, port), "3");
  // The old port goes back in before the protection is dropped, so the interpreter is not left
  // writing to an unprotected port.
  zv_set_current_output_port(sc, old);
  zv_gc_unprotect_at(sc, loc);
}

TEST_F(Init, UncaughtErrorReturnsItsTypeAndIsReported) {
  zv_pointer port = zv_open_output_string(sc);
  zv_int loc = zv_gc_protect(sc, port);
  zv_pointer old = zv_set_current_error_port(sc, port);
  // With no catch around it, the error's type symbol becomes the value of the evaluation, while
  // the message goes to the error port; both halves are checked.
  EXPECT_EQ(eval("(car 1)"), sc->wrong_type_arg_symbol);
  // A substring search, because the report may hold more text around the message.
  EXPECT_NE(std::string(zv_get_output_string(sc, port)).find("car argument, 1, is an integer but should be a pair"),
            std::string::npos);
  zv_set_current_error_port(sc, old);
  zv_gc_unprotect_at(sc, loc);
  EXPECT_EQ(eval("(+ 2 2)"), small_ints[4]) << "the interpreter goes on after the error";
}

TEST_F(Init, RegistersSyntaxFormsAndBuiltIns) {
  /* the syntax forms: symbol fields, flags, help text */
  zv_pointer let_syn = slot_value(global_slot(sc->let_symbol));
  ASSERT_EQ(type(let_syn), T_SYNTAX);
  EXPECT_TRUE(has_flag(let_syn, T_BINDER));
  // This flag is looked up on the symbol `define` itself, unlike T_BINDER and T_COPY_ARGS, which
  // are read from the syntax cell in the global slot.
  EXPECT_TRUE(has_flag(sc->define_symbol, T_DEFINER));
  EXPECT_TRUE(has_flag(slot_value(global_slot(sc->cond_symbol)), T_COPY_ARGS));
  EXPECT_TRUE(is_immutable(sc->with_let_symbol));
  EXPECT_STREQ(string_value(slot_value(global_slot(sc->do_symbol))->object.syn.documentation),
               "(do (vars...) (loop control and return value) ...) is a do-loop.");
  /* every bound row keeps its symbol, bound to a C function or macro */
  for (const builtin_row &r : builtin_table) {
    // A row without a symbol field has no member to read through, and an unbound row has no global
    // value to check, so both are passed over.
    if (r.definer == BUILTIN_UNBOUND || !r.symbol_field) continue;
    // `symbol_field` is a pointer to member: the table is shared, and each interpreter supplies
    // its own symbol through it.
    zv_pointer sym = sc->*(r.symbol_field);
    ASSERT_NE(sym, nullptr) << r.name;
    // Looking the name up again must give the same cell, which shows that the field holds the
    // interned symbol.
    EXPECT_EQ(sym, make_symbol(sc, r.name)) << r.name;
    EXPECT_TRUE(has_c_proc(slot_value(global_slot(sym)))) << r.name;
  }
  /* signatures, setters and unbound functions */
  zv_pointer car_fn = slot_value(global_slot(sc->car_symbol));
  EXPECT_EQ(written(c_function_signature(car_fn)), "(#t pair?)");
  // The line before checks the contents; this one checks that the list is the shared one kept in
  // the interpreter, not a copy.
  EXPECT_EQ(c_function_signature(car_fn), sc->pl_p);
  EXPECT_EQ(c_function_setter(car_fn), slot_value(global_slot(sc->set_car_symbol)));
  zv_pointer add_sig = c_function_signature(slot_value(global_slot(sc->add_symbol)));
  EXPECT_EQ(cdr(add_sig), add_sig) << "(number?) cycle 0 is circular";
  // Reached through its interpreter field rather than through a global slot.
  ASSERT_NE(sc->closed_input_function, nullptr);
  EXPECT_STREQ(c_function_name(sc->closed_input_function), "closed-input-function");
  /* else: itself at top level, #t in its initial binding */
  EXPECT_EQ(slot_value(global_slot(sc->else_symbol)), sc->else_symbol);
  EXPECT_EQ(slot_value(builtin_slot(sc->else_symbol)), sc->T);
}

// The first interpreter is freed before the second is made, so a definition, symbol or shared cell
// that outlived zv_free would show up in the second.
TEST(InitTwice, TwoInterpretersAreIndependentAndFreeCleanly) {
  zv_scheme *a = zv_init();
  ASSERT_NE(a, nullptr);
  zv_eval_c_string(a, "(define only-in-a 1)");
  EXPECT_EQ(zv_eval_c_string(a, "only-in-a"), small_ints[1]);
  zv_free(a);
  zv_scheme *b = zv_init();
  ASSERT_NE(b, nullptr);
  zv_pointer port = zv_open_output_string(b);
  zv_int loc = zv_gc_protect(b, port);
  // The lookup below is meant to fail; the string port takes its report.
  zv_set_current_error_port(b, port);
  EXPECT_EQ(zv_eval_c_string(b, "only-in-a"), b->unbound_variable_symbol);
  zv_set_current_error_port(b, zv_f(b));
  zv_gc_unprotect_at(b, loc);
  // Pointer equality again: make_integer must hand back the same cell for 42 that the addition
  // returned.
  EXPECT_EQ(zv_eval_c_string(b, "(+ 40 2)"), make_integer(b, 42));
  zv_free(b);
}

/* *features* names the platform and compiler this build was made for, after
 * the fixed features, each once, newest first. */
TEST_F(Init, FeaturesNameTheRealPlatformAndCompiler) {
  // Built in the order of the list, each name bringing its own trailing space. Clang also defines
  // __GNUC__, so a clang build on Linux expects "(gcc clang linux aligned ...", while the platform
  // names exclude each other.
  std::string want = "(";
#if defined(__GNUC__)
  want += "gcc ";
#endif
#if defined(__clang__)
  want += "clang ";
#endif
#if defined(__linux__)
  want += "linux ";
#elif defined(__APPLE__)
  want += "osx ";
#endif
  want += "aligned autoload history complex-numbers system-extras overflow-checks ratio zv-10.0 zv)";
  EXPECT_EQ(eval_written("*features*"), want);
}

// Only its record is queried, so the returned value plays no part.
static zv_pointer no_doc_function(zv_scheme *sc, zv_pointer) { return sc->T; }

/* documentation, help and signature read the C function's record, a syntax
 * cell, a closure's own let, a symbol's help text and the shared lists. */
TEST_F(Init, DocumentationHelpAndSignature) {
  zv_pointer car_fn = slot_value(global_slot(sc->car_symbol));
  EXPECT_EQ(eval("(signature car)"), c_function_signature(car_fn));
  EXPECT_EQ(eval_written("(signature car)"), "(#t pair?)");
  // The quotes are added because eval_written shows a string in its written form.
  const std::string car_doc = std::string("\"") + c_function_documentation(car_fn) + "\"";
  EXPECT_EQ(car_doc, "\"(car pair) returns the first element of the pair\"");
  // The null help text is what the rows below rely on: `documentation` then gives an empty string,
  // but `help` gives #f.
  zv_define_variable(sc, "no-doc-fn", zv_make_function(sc, "no-doc-fn", no_doc_function, 0, 0, false, nullptr));
  zv_define_variable_with_documentation(sc, "documented-var", small_ints[1], "a documented variable");
  // `want` is a std::string here because some rows use `car_doc`, which is built at run time. The
  // row with +documentation+ bound to 12 shows that a value that is not a string counts as no
  // documentation.
  struct Case {
    const char *text;
    std::string want;
  } cases[] = {
      {"(documentation car)", car_doc},
      {"(documentation 'car)", car_doc},
      {"(help car)", car_doc},
      {"(documentation no-doc-fn)", "\"\""},
      {"(help no-doc-fn)", "#f"},
      {"(signature no-doc-fn)", "#f"},
      {"(documentation (let ((+documentation+ \"adds one\")) (lambda (x) (+ x 1))))", "\"adds one\""},
      {"(documentation (let ((+documentation+ 12)) (lambda (x) (+ x 1))))", "\"\""},
      {"(documentation (lambda (x) x))", "\"\""},
      {"(signature (let ((+signature+ '(integer? integer?))) (lambda (x) x)))", "(integer? integer?)"},
      {"(signature (lambda (x) x))", "#f"},
      {"(documentation 'documented-var)", "\"a documented variable\""},
      {"(help 'documented-var)", "\"a documented variable\""},
      {"(documentation :key)", "\"\""},
      {"(help 42)", "#f"},
      {"(signature 1.5)", "#f"},
      {"(signature \"ab\")", "(char? string? integer?)"},
      {"(signature '*features*)", "#f"},
      {"(documentation 'no-such-name)", "\"\""},
  };
  for (const Case &c : cases) EXPECT_EQ(eval_written(c.text), c.want) << c.text;
  // Nine characters are the opening quote and the eight of "(if expr".
  EXPECT_EQ(eval_written("(documentation if)").substr(0, 9), "\"(if expr");

  /* the shared signatures: a string's is a plain list, a pair's repeats integer? */
  EXPECT_EQ(eval("(signature \"ab\")"), sc->string_signature);
  zv_pointer pair_sig = eval("(signature (list 1 2))");
  EXPECT_EQ(pair_sig, sc->pair_signature);
  // The third pair's cdr is that pair itself, so the last type covers any further arguments; the
  // string's list ends after three.
  EXPECT_EQ(cdr(cdr(cdr(pair_sig))), cdr(cdr(pair_sig)));
  EXPECT_EQ(cdr(cdr(cdr(sc->string_signature))), sc->nil);

  /* a help text set from C replaces the value's documentation; a keyword takes none */
  zv_pointer sym = make_symbol(sc, "no-doc-fn");
  // Must come after the table, whose rows expect this function to have no help text.
  EXPECT_STREQ(zv_set_documentation(sc, sym, "set from C"), "set from C");
  EXPECT_EQ(eval_written("(help 'no-doc-fn)"), "\"set from C\"");
  // A null return is the sign of refusal, and the next check confirms that no text was stored.
  EXPECT_EQ(zv_set_documentation(sc, zv_make_keyword(sc, "key"), "no"), nullptr);
  EXPECT_EQ(zv_documentation(sc, zv_make_keyword(sc, "key")), nullptr);
  EXPECT_EQ(zv_signature(sc, car_fn), c_function_signature(car_fn));
}

} // namespace
