/* Choosers and the variants they return, on a complete interpreter: which
 * variant each call shape gets, the variant records (class, name, arity,
 * signature), and every variant against its built-in on one table of
 * arguments, values and errors (type, message, position) alike. */
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "core/cell.h"
#include "core/lets.h"
#include "core/symbols.h"
#include "eval/c_functions.h"
#include "eval/forms.h"
#include "init_fixture.h"
#include "zv.h"

namespace {

/* (call-raw f args): f's C body on args, as a call site's cached callee is
 * called, with no arity check. */
zv_pointer call_raw(zv_scheme *sc, zv_pointer args) {
  // The list holds two items, the function and its own argument list, so the second is passed on
  // whole. A variant made for two arguments can thus be given three here, which the membership
  // tests rely on.
  return c_function_call(zv_car(args))(sc, zv_car(zv_cdr(args)));
}

// Fixture that asks choosers about quoted call forms without evaluating those forms, then runs the
// chosen C body and the built-in's on the same argument texts. Results and errors are both turned
// into text, so one string comparison covers either case.
class Choosers : public InitScheme {
protected:
  void SetUp() override {
    InitScheme::SetUp();
    // Two required arguments, no optional ones and no rest list: the arity check applies to
    // call-raw itself, never to the function handed to it.
    zv_define_function(sc, "call-raw", call_raw, 2, 0, false, "test");
    /* an open let answering every arithmetic and comparison name with its
     * name and arguments, and one without methods */
    eval("(define o (openlet (inlet '+ (lambda args (cons '+ args)) '- (lambda args (cons '- args))"
         " '* (lambda args (cons '* args)) '/ (lambda args (cons '/ args)) '= (lambda args (cons '= args))"
         " '< (lambda args 7) '> (lambda args #f) '<= (lambda args 'le) '>= (lambda args (cons '>= args))"
         " 'min (lambda args (cons 'min args)) 'max (lambda args (cons 'max args))"
         " 'list-ref (lambda args (cons 'list-ref args)) 'memq (lambda args (cons 'memq args)))))");
    // The call and the conversion of its result both run inside the catch, so an error becomes a
    // list of its type and formatted message. The argument list is built before outcome is
    // entered, so an error in an argument text itself would not be caught here. Only the returned
    // value or the error is recorded, not the state of an argument after a store.
    eval("(define (outcome f args)"
         " (catch #t (lambda () (object->string (call-raw f args) :readable))"
         "  (lambda (type info) (list type (apply format #f info)))))");
  }

  // Wrapping the text in quote yields the call as unevaluated list structure. It is protected
  // because only C++ variables hold it afterwards, and the collector must not free it while a
  // chooser or a later comparison still uses it.
  zv_pointer form(const std::string &text) {
    zv_pointer p = eval(("(quote " + text + ")").c_str());
    zv_gc_protect(sc, p);
    return p;
  }
  // Looks the operator up by the symbol at the head of the form, so the value is whatever that
  // name is bound to at this moment.
  zv_pointer builtin(zv_pointer call) { return zv_symbol_value(sc, zv_car(call)); }
  // The chooser gets the number of arguments, which is the form's length less the operator: (+ x
  // y) has three items and passes 2. With ops false it is asked the way the compiled-cell
  // optimizer asks.
  zv_pointer choose(zv_pointer call, bool ops = true) {
    zv_pointer f = builtin(call);
    return c_function_chooser(f)(sc, f, int32_t(zv_list_length(sc, call) - 1), call, ops);
  }
  zv_pointer choose(const std::string &text, bool ops = true) { return choose(form(text), ops); }

  /* The outcome, as text, of f's C body on the evaluated argument texts. */
  std::string outcome(zv_pointer f, const std::vector<std::string> &args) {
    // A C++ function value cannot be written into program text, so it is bound to a name first.
    // Each call then evaluates the argument texts anew: {"1", "2"} becomes (outcome the-function
    // (list 1 2)). Constructors such as (vector 1 2 3) therefore give a new object each time, and
    // a store made by the variant cannot affect the built-in's run.
    zv_define_variable(sc, "the-function", f);
    std::string call = "(outcome the-function (list";
    for (const std::string &a : args) call += " " + a;
    return eval_written((call + "))").c_str());
  }
};

/* Argument texts: numbers of every kind and size, and things that are not numbers. */
const std::vector<std::string> numbers = {
    "0", "1", "-1", "2", "9223372036854775807", "-9223372036854775808", "1/2", "-3/7",
    "1.5", "-0.0", "+nan.0", "+inf.0", "1+2i", "'a", "\"s\"", "o", "(inlet)"};

/* One call shape: its text, the variant it must get, and the argument
 * positions: "*" draws from the pool, anything else is the literal itself. */
struct shape {
  // Read only to pick a variant; the values actually run come from args, so the two need not
  // agree.
  const char *call;
  // A pointer to a member, so the table names a field of the interpreter and the value is read
  // through sc only when the row is checked.
  zv_pointer zv_scheme::*variant;
  // Has one entry per argument handed to the C body. A literal entry stays fixed over all the
  // row's combinations.
  std::vector<std::string> args;
  // Shared by all the starred positions of the row, so two stars mean every ordered pair from this
  // one list.
  const std::vector<std::string> *pool;
};

// Choosing is checked first and behaviour second. Many variants are then run on values far from
// the literals that selected them, since a variable in the call may hold anything at run time.
TEST_F(Choosers, EveryArithmeticAndComparisonVariantMatchesItsBuiltIn) {
  const std::vector<std::string> lists = {"'(a b c)", "'(a)", "'(a . b)", "()", "5", "o", "(list 1 2 3 4)"};
  // Rows such as add_x1 keep the literal that the variant was chosen for, while rows such as
  // add_2_ii star both positions and so meet symbols, strings and open lets as well. The third
  // argument of min_3 and max_3 is fixed, which keeps those rows at 17 * 17 = 289 runs instead of
  // the 4913 that add_3 takes.
  const shape shapes[] = {
      {"(+ x y)", &zv_scheme::add_2, {"*", "*"}, &numbers},
      {"(+ x y z)", &zv_scheme::add_3, {"*", "*", "*"}, &numbers},
      {"(+ x 1)", &zv_scheme::add_x1, {"*", "1"}, &numbers},
      {"(+ 1 x)", &zv_scheme::add_1x, {"1", "*"}, &numbers},
      {"(+ 1.5 2.5)", &zv_scheme::add_2_ff, {"*", "*"}, &numbers},
      {"(+ 2 3)", &zv_scheme::add_2_ii, {"*", "*"}, &numbers},
      {"(+ 2 2.5)", &zv_scheme::add_2_if, {"*", "*"}, &numbers},
      {"(+ 2.5 2)", &zv_scheme::add_2_fi, {"*", "*"}, &numbers},
      {"(+ x 7)", &zv_scheme::add_2_xi, {"*", "*"}, &numbers},
      {"(+ 7 x)", &zv_scheme::add_2_ix, {"*", "*"}, &numbers},
      {"(+ x 2.5)", &zv_scheme::add_2_xf, {"*", "*"}, &numbers},
      {"(+ 2.5 x)", &zv_scheme::add_2_fx, {"*", "*"}, &numbers},
      {"(- x)", &zv_scheme::subtract_1, {"*"}, &numbers},
      {"(- x y)", &zv_scheme::subtract_2, {"*", "*"}, &numbers},
      {"(- x y z)", &zv_scheme::subtract_3, {"*", "*", "*"}, &numbers},
      {"(- x 1)", &zv_scheme::subtract_x1, {"*", "1"}, &numbers},
      {"(- x 2.5)", &zv_scheme::subtract_2f, {"*", "2.5"}, &numbers},
      {"(- 2.5 x)", &zv_scheme::subtract_f2, {"2.5", "*"}, &numbers},
      {"(* x y)", &zv_scheme::multiply_2, {"*", "*"}, &numbers},
      {"(* 1.5 2.5)", &zv_scheme::mul_2_ff, {"*", "*"}, &numbers},
      {"(* 2 3)", &zv_scheme::mul_2_ii, {"*", "*"}, &numbers},
      {"(* 2 2.5)", &zv_scheme::mul_2_if, {"*", "*"}, &numbers},
      {"(* 2.5 2)", &zv_scheme::mul_2_fi, {"*", "*"}, &numbers},
      {"(* x 7)", &zv_scheme::mul_2_xi, {"*", "*"}, &numbers},
      {"(* 7 x)", &zv_scheme::mul_2_ix, {"*", "*"}, &numbers},
      {"(* x 2.5)", &zv_scheme::mul_2_xf, {"*", "*"}, &numbers},
      {"(* 2.5 x)", &zv_scheme::mul_2_fx, {"*", "*"}, &numbers},
      {"(/ x)", &zv_scheme::invert_1, {"*"}, &numbers},
      {"(/ x y)", &zv_scheme::divide_2, {"*", "*"}, &numbers},
      {"(/ 1.0 x)", &zv_scheme::invert_x, {"1.0", "*"}, &numbers},
      {"(/ x 2)", &zv_scheme::divide_by_2, {"*", "2"}, &numbers},
      {"(= x y)", &zv_scheme::num_eq_2, {"*", "*"}, &numbers},
      {"(= x 3)", &zv_scheme::num_eq_xi, {"*", "3"}, &numbers},
      {"(= 3 x)", &zv_scheme::num_eq_ix, {"3", "*"}, &numbers},
      {"(< x y)", &zv_scheme::less_2, {"*", "*"}, &numbers},
      {"(< x 3)", &zv_scheme::less_xi, {"*", "3"}, &numbers},
      {"(< x 0)", &zv_scheme::less_x0, {"*", "0"}, &numbers},
      {"(< x 2.5)", &zv_scheme::less_xf, {"*", "2.5"}, &numbers},
      {"(> x y)", &zv_scheme::greater_2, {"*", "*"}, &numbers},
      {"(> x -3)", &zv_scheme::greater_xi, {"*", "-3"}, &numbers},
      {"(> x 2.5)", &zv_scheme::greater_xf, {"*", "2.5"}, &numbers},
      {"(<= x y)", &zv_scheme::leq_2, {"*", "*"}, &numbers},
      {"(<= x 3)", &zv_scheme::leq_xi, {"*", "3"}, &numbers},
      {"(<= 0 x y)", &zv_scheme::leq_ixx, {"0", "*", "*"}, &numbers},
      {"(>= x y)", &zv_scheme::geq_2, {"*", "*"}, &numbers},
      {"(>= x 3)", &zv_scheme::geq_xi, {"*", "3"}, &numbers},
      {"(>= x 2.5)", &zv_scheme::geq_xf, {"*", "2.5"}, &numbers},
      {"(min x y)", &zv_scheme::min_2, {"*", "*"}, &numbers},
      {"(min x y z)", &zv_scheme::min_3, {"*", "*", "1/3"}, &numbers},
      {"(max x y)", &zv_scheme::max_2, {"*", "*"}, &numbers},
      {"(max x y z)", &zv_scheme::max_3, {"*", "*", "+nan.0"}, &numbers},
      {"(list-ref l 0)", &zv_scheme::list_ref_at_0, {"*", "0"}, &lists},
      {"(list-ref l 1)", &zv_scheme::list_ref_at_1, {"*", "1"}, &lists},
      {"(list-ref l 2)", &zv_scheme::list_ref_at_2, {"*", "2"}, &lists},
  };
  for (const shape &s : shapes) {
    zv_pointer call = form(s.call);
    zv_pointer v = choose(call);
    // A wrong choice ends the test at once, because comparing some other function's outcomes under
    // this row's name would only mislead.
    ASSERT_EQ(v, sc->*(s.variant)) << s.call;
    // Asking must not change the form in a way that alters the answer, since a call site may be
    // examined more than once.
    EXPECT_EQ(choose(call), v) << "asked twice: " << s.call;
    zv_pointer f = builtin(call);
    /* every combination of pool values in the * positions */
    std::vector<size_t> at;
    // Collects the indexes of the starred positions: {"0", "*", "*"} gives 1 and 2.
    for (size_t i = 0; i < s.args.size(); i++)
      if (s.args[i] == "*") at.push_back(i);
    // Starts at 1 so that the product is the pool size to the power of the starred positions; a
    // row without a star would still run once on its literals.
    size_t combos = 1;
    for (size_t k = 0; k < at.size(); k++) combos *= s.pool->size();
    for (size_t c = 0; c < combos; c++) {
      // Starts from a copy of the row on each turn, so the stars are filled anew and the literals
      // stay as written.
      std::vector<std::string> args = s.args;
      // Reads c as a number whose digits, in base pool size, pick the values, lowest digit first.
      // With the 17 numbers, c = 20 gives digit 3 and then 1, so the first star becomes "2" and
      // the second "1".
      for (size_t k = 0, rest = c; k < at.size(); k++, rest /= s.pool->size())
        args[at[k]] = (*s.pool)[rest % s.pool->size()];
      std::string shown;
      for (const std::string &a : args) shown += " " + a;
      // Equal text means the same value in readable form, or the same error type and message. The
      // message includes the argument position where the built-in reports one, so a variant that
      // blames another argument fails here.
      EXPECT_EQ(outcome(v, args), outcome(f, args)) << s.call << " on" << shown;
    }
  }
}

// Code that meets a variant in place of a built-in can still identify it: it shares the class, the
// name text and the signature object, and its base leads back to the built-in.
TEST_F(Choosers, VariantRecordsCarryTheirBuiltInsClassNameAndSignature) {
  const char *calls[] = {"(+ x 1)", "(- x 1)", "(* 2 3)", "(/ x 2)", "(= x 3)", "(< x 0)", "(list-ref l 1)",
                         "(vector-ref v 1)", "(memq x '(a b))", "(list 1 2)", "(format #f \"~A\" x)"};
  for (const char *text : calls) {
    zv_pointer call = form(text);
    zv_pointer f = builtin(call), v = choose(call);
    // If the chooser returned the built-in itself, the class, name and signature checks below
    // would compare it with itself and pass without testing anything.
    ASSERT_NE(v, f) << text;
    EXPECT_EQ(c_function_class(v), c_function_class(f)) << text;
    EXPECT_EQ(c_function_base(v), f) << text;
    EXPECT_STREQ(c_function_name(v), c_function_name(f)) << text;
    EXPECT_EQ(c_function_signature(v), c_function_signature(f)) << text;
    EXPECT_EQ(c_function_documentation(v), nullptr) << text;
  }
  // The interpreter keeps these classes in fields of its own, and they must equal the class
  // reached through the name, or a comparison against the field would miss the operator.
  EXPECT_EQ(sc->add_class, c_function_class(zv_name_to_value(sc, "+")));
  EXPECT_EQ(sc->num_eq_class, c_function_class(zv_name_to_value(sc, "=")));
  EXPECT_EQ(sc->subtract_class, c_function_class(zv_name_to_value(sc, "-")));
  EXPECT_EQ(sc->multiply_class, c_function_class(zv_name_to_value(sc, "*")));
  // The arity is the variant's own and follows its shape: add_3 requires three arguments although
  // + accepts any number.
  EXPECT_EQ(c_function_required_args(sc->add_3), 3);
  EXPECT_EQ(c_function_required_args(sc->list_0), 0);
  // Being a variant does not settle whether a function is safe. These two are marked as not safe
  // while add_2 is, so the flag has to be given for each record.
  EXPECT_FALSE(is_safe_procedure(sc->dynamic_wind_unchecked));
  EXPECT_FALSE(is_safe_procedure(sc->values_uncopied));
  EXPECT_TRUE(is_safe_procedure(sc->add_2));
}

// These rows fix the boundaries between shapes. For memq, the length of the quoted list decides: 3
// and 6 give memq_3, 4 and 8 give memq_4, and 12, a multiple of both, gives memq_4. Lengths 1 and
// 5 fall to memq_any, and a dotted list stays with the built-in. For <, the literal 2147483646 is
// still taken by less_xi, but 2147483647 and -2147483648 go to less_2.
TEST_F(Choosers, SelectionByShape) {
  struct {
    const char *call;
    zv_pointer zv_scheme::*variant; /* null: the built-in itself */
  } cases[] = {
      {"(+ x y z w)", nullptr},
      {"(+ 1 1)", &zv_scheme::add_x1},
      {"(+ 1/2 2.0)", &zv_scheme::add_2_xf},
      {"(+ 1/2 1/3)", &zv_scheme::add_2},
      {"(+ x '7)", &zv_scheme::add_2_xi},
      {"(+ (quote) 2)", &zv_scheme::add_2_xi},
      {"(< x 2147483646)", &zv_scheme::less_xi},
      {"(< x 2147483647)", &zv_scheme::less_2},
      {"(< x -2147483648)", &zv_scheme::less_2},
      {"(< x 2147483647.0)", &zv_scheme::less_xf},
      {"(> x 2147483647.0)", &zv_scheme::greater_2},
      {"(>= x +nan.0)", &zv_scheme::geq_2},
      {"(<= x 2.5)", &zv_scheme::leq_2},
      {"(<= x y z)", nullptr},
      {"(< x y z)", nullptr},
      {"(memq x '(a b))", &zv_scheme::memq_2},
      {"(memq x '(a b c))", &zv_scheme::memq_3},
      {"(memq x '(a b c d e f))", &zv_scheme::memq_3},
      {"(memq x '(a b c d))", &zv_scheme::memq_4},
      {"(memq x '(a b c d e f g h))", &zv_scheme::memq_4},
      {"(memq x '(a b c d e f g h i j k l))", &zv_scheme::memq_4},
      {"(memq x '(a))", &zv_scheme::memq_any},
      {"(memq x '(a b c d e))", &zv_scheme::memq_any},
      {"(memq x '(a . b))", nullptr},
      {"(memq x l)", nullptr},
      {"(member x '(a b) equal?)", nullptr},
      {"(member x l eq?)", nullptr},
      {"(list-ref l 3)", nullptr},
      {"(list-set! l 0 x)", &zv_scheme::list_set_i},
      {"(list-set! l -1 x)", nullptr},
      {"(list-set! l i x)", nullptr},
      {"(list)", &zv_scheme::list_0},
      {"(list 1 2 3 4)", &zv_scheme::list_4},
      {"(list 1 2 3 4 5)", nullptr},
      {"(dynamic-wind #f (lambda () 1) #f)", &zv_scheme::dynamic_wind_body},
      {"(dynamic-wind (lambda () 0) (lambda () 1) #f)", &zv_scheme::dynamic_wind_init},
      {"(dynamic-wind #f (lambda () 1) (lambda () 2))", &zv_scheme::dynamic_wind_unchecked},
      {"(dynamic-wind f (lambda () 1) #f)", nullptr},
      {"(dynamic-wind #f f #f)", nullptr},
      {"(dynamic-wind #f (lambda (x) 1) #f)", nullptr},
      {"(format #f \"~A\" x)", &zv_scheme::format_as_objstr},
      {"(format #f \"~10T\" x)", &zv_scheme::format_f},
      {"(format p \"~10T\" x)", nullptr},
      {"(random 5)", &zv_scheme::random_i},
      {"(random 5.0)", &zv_scheme::random_f},
      {"(random x)", &zv_scheme::random_1},
      {"(values 1 2)", &zv_scheme::values_uncopied},
  };
  for (const auto &c : cases) {
    zv_pointer call = form(c.call);
    // A null row expects the built-in, which is how a chooser says that no variant fits the call.
    zv_pointer want = c.variant ? sc->*(c.variant) : builtin(call);
    EXPECT_EQ(choose(call), want) << c.call;
  }
  /* the compiled-cell optimizer asks with ops false: no constant shapes */
  EXPECT_EQ(choose("(+ 1 x)", false), sc->add_2);
  // With ops true the same call gets less_x0, so the literal 0 is ignored here and only the
  // argument count matters.
  EXPECT_EQ(choose("(< x 0)", false), sc->less_2);
  // This shape depends on the count of arguments alone, so turning ops off changes nothing.
  EXPECT_EQ(choose("(+ x y z)", false), sc->add_3);
  // The exception among these calls: a leading literal 0 with three arguments is still recognised
  // when ops is false.
  EXPECT_EQ(choose("(<= 0 x y)", false), sc->leq_ixx);
  /* (assoc x l eq?) takes assq only for a quoted list of pairs */
  EXPECT_EQ(choose("(assoc x '((a . 1) (b . 2)) eq?)"), sc->assoc_variants[0]);
  // The order in the array matters to its users: index 0 serves eq? and index 1 serves eqv?.
  EXPECT_EQ(choose("(assoc x '((a . 1) (b . 2)) eqv?)"), sc->assoc_variants[1]);
  // One element that is not a pair is enough to refuse the variant, even though the first element
  // is a proper entry.
  EXPECT_EQ(choose("(assoc x '((a . 1) b) eq?)"), zv_name_to_value(sc, "assoc"));
  // The list is a variable here, so its contents are unknown when the site is chosen and the
  // general function stays.
  EXPECT_EQ(choose("(assoc x l eq?)"), zv_name_to_value(sc, "assoc"));
  // Index 4 is the eqv? entry, which the membership test below uses as memv; the eq? entry for a
  // two-element list is index 0.
  EXPECT_EQ(choose("(member x '(1 2) eqv?)"), sc->member_variants[4]);
  EXPECT_EQ(choose("(member x '(a b) eq?)"), sc->member_variants[0]);
  /* member's and assoc's variants are in their own class, so a site that
   * caches one stays current while the built-in is unchanged */
  for (zv_pointer v : sc->member_variants)
    EXPECT_EQ(c_function_class(v), c_function_class(zv_name_to_value(sc, "member")));
  for (zv_pointer v : sc->assoc_variants)
    EXPECT_EQ(c_function_class(v), c_function_class(zv_name_to_value(sc, "assoc")));
}

// A variant picked for the length of a literal must still answer correctly when the list or the
// comparison function it receives is another one. Each variant is therefore run both as memq with
// two arguments and as member with three.
TEST_F(Choosers, MembershipVariantsAgreeWithTheBuiltIns) {
  const char *lists[] = {"'(a b)", "'(a b c)", "'(a b c d e f)", "'(a b c d)", "'(a b c d e f g h)", "'(a b c d e)",
                         "'(a)"};
  const char *keys[] = {"'a", "'b", "'c", "'d", "'e", "'f", "'g", "'h", "'x", "1"};
  for (const char *l : lists) {
    zv_pointer v = choose(std::string("(memq x ") + l + ")");
    zv_pointer memq = zv_name_to_value(sc, "memq"), member = zv_name_to_value(sc, "member");
    ASSERT_NE(v, memq) << l;
    zv_pointer mv = choose(std::string("(member x ") + l + " eq?)");
    // memq and member with eq? share one C body for a given list length, which is why v can stand
    // in for member in the three-argument runs below.
    EXPECT_EQ(c_function_call(mv), c_function_call(v)) << l;
    for (const char *k : keys) {
      EXPECT_EQ(outcome(v, {k, l}), outcome(memq, {k, l})) << k << " " << l;
      // The third argument is the evaluated function, so the shared body has to look at it before
      // using its quick search.
      EXPECT_EQ(outcome(v, {k, l, "eq?"}), outcome(member, {k, l, "eq?"})) << k << " " << l;
      /* eq? rebound after the site was chosen: member's own search */
      EXPECT_EQ(outcome(v, {k, l, "equal?"}), outcome(member, {k, l, "equal?"})) << k << " " << l;
      // This predicate accepts any element, so member finds the first one at once, while an eq?
      // search for 1.5 in a list of symbols finds nothing. A body that ignored its third argument
      // would give a different answer.
      EXPECT_EQ(outcome(v, {"1.5", l, "(lambda (a b) #t)"}), outcome(member, {"1.5", l, "(lambda (a b) #t)"}));
    }
    /* the literal was changed after the site was chosen: longer, shorter,
     * dotted or circular, the answer is memq's */
    const char *changed[] = {"'(p q r s t u v w x y z a)", "'(z)", "'(z . a)", "()", "5", "o",
                             "(let ((c (list 'p 'q))) (set-cdr! (cdr c) c) c)",
                             "(let ((c (list 'p 'a))) (set-cdr! (cdr c) c) c)"};
    // The length promised at selection no longer holds for these lists. In the circle of p and q
    // none of the keys occurs, so the search has to notice the cycle to end at all, whereas the
    // second circle does hold a.
    for (const char *c : changed)
      for (const char *k : keys) EXPECT_EQ(outcome(v, {k, c}), outcome(memq, {k, c})) << k << " " << c;
  }
  /* assq and assv standing in for assoc check the evaluated third argument */
  zv_pointer assq = sc->assoc_variants[0], assv = sc->assoc_variants[1];
  zv_pointer assoc = zv_name_to_value(sc, "assoc"), memv = sc->member_variants[4];
  zv_pointer member = zv_name_to_value(sc, "member");
  // The keys separate the comparison functions: 1.5 is matched by value under eqv?, and a newly
  // read (a) matches the key in the last list only under equal?.
  const char *alists[] = {"'((a . 1) (b . 2))", "'((1.5 . 1) (b . 2))", "'(((a) . 1))"};
  // The last entry is not a procedure, so the variants must also raise the error that the general
  // function raises for it.
  const char *fns[] = {"eq?", "eqv?", "equal?", "(lambda (a b) (eqv? a b))", "5"};
  for (const char *l : alists)
    for (const char *f : fns)
      for (const char *k : {"'a", "1.5", "'(a)"}) {
        // assq was chosen for eq? but receives all five functions here; for any other than eq? it
        // must still give what assoc gives.
        EXPECT_EQ(outcome(assq, {k, l, f}), outcome(assoc, {k, l, f}))
            << k << " " << l << " " << f;
        EXPECT_EQ(outcome(assv, {k, l, f}), outcome(assoc, {k, l, f})) << k << " " << l << " " << f;
        EXPECT_EQ(outcome(memv, {k, "'(a 1.5 b)", f}), outcome(member, {k, "'(a 1.5 b)", f})) << k << " " << f;
      }
}

// The variant is chosen once, for index 1, and then run with 0, 1 and 2, so it must take the index
// from its arguments and not from the form it was chosen for.
TEST_F(Choosers, ListSetAtALiteralIndexMatchesListSet) {
  zv_pointer v = choose("(list-set! l 1 x)");
  ASSERT_EQ(v, sc->list_set_i);
  zv_pointer f = zv_name_to_value(sc, "list-set!");
  // Covers a list long enough for all three indexes, one that ends too early, a dotted pair, an
  // immutable list and things that are not lists, so most of the comparisons are about errors.
  const char *targets[] = {"(list 1 2 3)", "(list 1)", "(cons 1 2)", "()", "5", "(immutable! (list 1 2))", "o"};
  for (const char *t : targets)
    for (const char *i : {"0", "1", "2"})
      EXPECT_EQ(outcome(v, {t, i, "'x"}), outcome(f, {t, i, "'x"})) << t << " " << i;
  /* a max-list-length lowered after the site was chosen is still checked */
  eval("(set! (*zv* 'max-list-length) 0)");
  // The limit is read when the variant runs, not when it is chosen: v was picked before the
  // setting changed and must still behave as list-set! does under a limit of 0.
  EXPECT_EQ(outcome(v, {"(list 1 2 3)", "1", "'x"}), outcome(f, {"(list 1 2 3)", "1", "'x"}));
  EXPECT_EQ(outcome(sc->list_ref_at_1, {"(list 1 2 3)", "1"}),
            outcome(zv_name_to_value(sc, "list-ref"), {"(list 1 2 3)", "1"}));
}

// The getters and setters are run on vectors of other kinds as well as their own, because the call
// form says nothing about the kind of vector that v will hold.
TEST_F(Choosers, VectorVariantsMatchTheirBuiltIns) {
  const std::vector<std::string> vecs = {"(vector 1 2 3)", "(float-vector 1.0 2.0)", "(int-vector 1 2)",
                                         "(byte-vector 1 2)", "(make-vector '(2 2) 0)",
                                         "(make-float-vector '(2 2))", "(immutable! (float-vector 1.0))",
                                         "(hash-table 0 1)", "#()", "'(1 2)", "o", "5"};
  // The values lie on both sides of the bounds: 1 is the last index of a two-element vector and 2
  // is just past it. A float and a symbol test the index's type.
  const std::vector<std::string> indexes = {"0", "1", "2", "-1", "1.0", "'a"};
  // 255 and 256 are either side of the largest byte, and 2.5 is a value that only some of the
  // vector kinds can store.
  const std::vector<std::string> values = {"0", "2.5", "255", "256", "-1", "'a"};
  const char *calls[] = {"(vector-ref v i)", "(float-vector-ref v i)", "(int-vector-ref v i)",
                         "(byte-vector-ref v i)"};
  for (const char *text : calls) {
    zv_pointer call = form(text), v = choose(call), f = builtin(call);
    ASSERT_NE(v, f) << text;
    for (const std::string &x : vecs)
      for (const std::string &i : indexes) EXPECT_EQ(outcome(v, {x, i}), outcome(f, {x, i})) << text << x << " " << i;
    // The extra index goes in before the closing parenthesis, turning (vector-ref v i) into
    // (vector-ref v i j). The two-by-two vectors then have a full set of indexes, and the
    // one-dimensional ones have one too many.
    for (const std::string &x : vecs)
      for (const std::string &i : indexes)
        EXPECT_EQ(outcome(choose(std::string(text).insert(strlen(text) - 1, " j")), {x, i, "1"}),
                  outcome(f, {x, i, "1"}))
            << text << x << " " << i;
  }
  const char *stores[] = {"(vector-set! v i x)", "(float-vector-set! v i x)", "(int-vector-set! v i x)",
                          "(byte-vector-set! v i x)", "(float-vector-set! v i (abs (float-vector-ref v i)))"};
  for (const char *text : stores) {
    zv_pointer call = form(text);
    // Only the last store has a value expression that reads the same element, and it needs the
    // mark set below before the chooser will pick the check-free form.
    if (strstr(text, "(abs")) {
      /* the value read the element first: the check-free store, which must
       * still land only inside a float vector */
      zv_pointer value = zv_car(zv_cdr(zv_cdr(zv_cdr(call))));
      // The form has only been read, never evaluated, so the mark that the chooser looks for on
      // the value expression is put there by hand.
      value->tf.sflag = OPTIMIZED_PAIR_SFLAG;
      ASSERT_EQ(choose(call), sc->fv_set_unchecked);
    }
    // Asked again after the marking, so the abs row carries the check-free store into the loops
    // below. Each store then runs on 12 objects, 6 indexes and 6 values, 432 combinations that
    // include indexes past the end.
    zv_pointer v = choose(call), f = builtin(call);
    ASSERT_NE(v, f) << text;
    for (const std::string &x : vecs)
      for (const std::string &i : indexes)
        for (const std::string &val : values)
          EXPECT_EQ(outcome(v, {x, i, val}), outcome(f, {x, i, val})) << text << " " << x << " " << i << " " << val;
  }
  /* a vector-ref error names the same argument whichever form runs */
  EXPECT_EQ(outcome(sc->vector_ref_2, {"#()", "0"}), outcome(zv_name_to_value(sc, "vector-ref"), {"#()", "0"}));
  // Checks the literal wording too, since the comparisons above would also pass if both forms gave
  // the same wrong message.
  EXPECT_EQ(eval_written("(catch #t (lambda () (byte-vector-set! (byte-vector 1) 0 256))"
                         " (lambda (t i) (apply format #f i)))"),
            "\"byte-vector-set! third argument, 256, is an integer but should be a byte\"");
}

// Applies the method of the arithmetic test to the remaining families, with a separate pool for
// each kind of argument. Every pool also holds values of the wrong type, so error paths are
// compared along with results.
TEST_F(Choosers, CharacterStringListAndOtherVariantsMatchTheirBuiltIns) {
  const std::vector<std::string> chars = {"#\\a", "#\\b", "#\\A", "\"a\"", "1", "o"};
  const std::vector<std::string> strings = {"\"abc\"", "\"abd\"", "\"\"", "#\\a", "'abc", "o"};
  const std::vector<std::string> things = {"1", "'a", "\"s\"", "'(1 2)", "()", "#f", "o", "(hash-table 'a 1)"};
  const std::vector<std::string> tables = {"(hash-table 'a 1)", "(hash-table)", "'((a . 1))", "5", "o"};
  const std::vector<std::string> indexes = {"0", "1", "3", "-1", "'a"};
  // A pool may feed a position other than the first: char-position keeps its character and string
  // fixed and draws only the start index, including 3, -1 and a symbol.
  const shape shapes[] = {
      {"(char=? a b)", &zv_scheme::char_equal_2, {"*", "*"}, &chars},
      {"(char=? #\\a #\\b)", &zv_scheme::simple_char_eq, {"*", "*"}, &chars},
      {"(char<? a b)", &zv_scheme::char_less_2, {"*", "*"}, &chars},
      {"(char>? a b)", &zv_scheme::char_greater_2, {"*", "*"}, &chars},
      {"(char-position #\\b s)", &zv_scheme::char_position_csi, {"#\\b", "*"}, &strings},
      {"(char-position #\\b s i)", &zv_scheme::char_position_csi, {"#\\b", "\"abcb\"", "*"}, &indexes},
      {"(string=? a b)", &zv_scheme::string_equal_2, {"*", "*"}, &strings},
      {"(string=? a \"abc\")", &zv_scheme::string_equal_2c, {"*", "\"abc\""}, &strings},
      {"(string<? a b)", &zv_scheme::string_less_2, {"*", "*"}, &strings},
      {"(string>? a b)", &zv_scheme::string_greater_2, {"*", "*"}, &strings},
      {"(string c)", &zv_scheme::string_c1, {"*"}, &chars},
      {"(string-append a b)", &zv_scheme::string_append_2, {"*", "*"}, &strings},
      {"(append a b)", &zv_scheme::append_2, {"*", "*"}, &things},
      {"(list a b)", &zv_scheme::list_2, {"*", "*"}, &things},
      {"(list a)", &zv_scheme::list_1, {"*"}, &things},
      {"(vector a b)", &zv_scheme::vector_2, {"*", "*"}, &things},
      {"(vector a b c)", &zv_scheme::vector_3, {"*", "*", "1"}, &things},
      {"(hash-table a b)", &zv_scheme::hash_table_2, {"*", "*"}, &things},
      {"(hash-table-ref h k)", &zv_scheme::hash_table_ref_2, {"*", "'a"}, &tables},
      {"(display x #f)", &zv_scheme::display_f, {"*", "#f"}, &things},
      {"(format #f \"~A~%\" x)", &zv_scheme::format_no_column, {"#f", "\"~A~%\"", "*"}, &things},
      {"(format #f \"~A\" x)", &zv_scheme::format_as_objstr, {"#f", "\"~A\"", "*"}, &things},
      {"(format #f s x)", &zv_scheme::format_f, {"#f", "\"~10T~A\"", "*"}, &things},
      {"(inlet 'a x)", &zv_scheme::simple_inlet, {"'a", "*"}, &things},
  };
  for (const shape &s : shapes) {
    zv_pointer call = form(s.call);
    zv_pointer v = choose(call);
    ASSERT_EQ(v, sc->*(s.variant)) << s.call;
    zv_pointer f = builtin(call);
    std::vector<size_t> at;
    for (size_t i = 0; i < s.args.size(); i++)
      if (s.args[i] == "*") at.push_back(i);
    size_t combos = 1;
    for (size_t k = 0; k < at.size(); k++) combos *= s.pool->size();
    for (size_t c = 0; c < combos; c++) {
      std::vector<std::string> args = s.args;
      // The first star changes fastest: with the six chars, c = 8 gives digits 2 and 1, so the
      // first argument is #\A and the second #\b.
      for (size_t k = 0, rest = c; k < at.size(); k++, rest /= s.pool->size())
        args[at[k]] = (*s.pool)[rest % s.pool->size()];
      std::string shown;
      for (const std::string &a : args) shown += " " + a;
      EXPECT_EQ(outcome(v, args), outcome(f, args)) << s.call << " on" << shown;
    }
  }
}

// These variants have effects beyond their result, so comparing one returned value is not enough.
// The thunks record the order in which they ran, and the random state is reset before each draw.
TEST_F(Choosers, VariantsThatRunThunksOrDrawMatchTheirBuiltIns) {
  /* dynamic-wind's variants run through the evaluator like the built-in */
  zv_define_variable(sc, "dw-body", sc->dynamic_wind_body);
  zv_define_variable(sc, "dw-init", sc->dynamic_wind_init);
  zv_define_variable(sc, "dw-unchecked", sc->dynamic_wind_unchecked);
  // Each pair is the same expression under the variant's name and under dynamic-wind. The cases
  // include a body that returns two values, one that leaves through a continuation before its
  // push, and one that raises an error.
  const char *calls[][2] = {
      {"(dw-body #f (lambda () (push 'b) 1) #f)", "(dynamic-wind #f (lambda () (push 'b) 1) #f)"},
      {"(dw-init (lambda () (push 'i)) (lambda () (push 'b) 2) #f)",
       "(dynamic-wind (lambda () (push 'i)) (lambda () (push 'b) 2) #f)"},
      {"(dw-unchecked (lambda () (push 'i)) (lambda () (push 'b) (values 1 2)) (lambda () (push 'o)))",
       "(dynamic-wind (lambda () (push 'i)) (lambda () (push 'b) (values 1 2)) (lambda () (push 'o)))"},
      {"(dw-unchecked #f (lambda () (push 'b) 3) (lambda () (push 'o)))",
       "(dynamic-wind #f (lambda () (push 'b) 3) (lambda () (push 'o)))"},
      {"(call/cc (lambda (k) (dw-unchecked (lambda () (push 'i)) (lambda () (k 'out) (push 'b)) (lambda () (push 'o)))))",
       "(call/cc (lambda (k) (dynamic-wind (lambda () (push 'i)) (lambda () (k 'out) (push 'b)) (lambda () (push 'o)))))"},
      {"(catch #t (lambda () (dw-init (lambda () (push 'i)) (lambda () (error 'oops)) #f)) (lambda (t i) t))",
       "(catch #t (lambda () (dynamic-wind (lambda () (push 'i)) (lambda () (error 'oops)) #f)) (lambda (t i) t))"},
  };
  // Each run gets its own log. push conses onto the front, so the log is reversed to read in order
  // of execution, and the answer pairs the expression's result with that order.
  auto run = [&](const char *text) {
    return eval_written((std::string("(let* ((log ()) (push (lambda (x) (set! log (cons x log)))))"
                                     " (let ((r (list ") + text + "))) (list r (reverse log))))").c_str());
  };
  for (const auto &c : calls) EXPECT_EQ(run(c[0]), run(c[1])) << c[0];
  // An absolute check beside the relative ones, which would hold even if both forms went wrong
  // alike. The first argument is #f and logs nothing, the body logs b and returns 3, then the last
  // thunk logs o.
  EXPECT_EQ(run("(dw-unchecked #f (lambda () (push 'b) 3) (lambda () (push 'o)))"), "((3) (b o))");

  /* random's variants draw from the default state as random does */
  zv_pointer rnd = zv_name_to_value(sc, "random");
  // Each variant gets integer, real, ratio and complex bounds as well as a symbol, whichever kind
  // of literal selects it.
  const char *bounds[] = {"10", "1.5", "-7", "0", "1/3", "1+2i", "'a", "9223372036854775807"};
  for (zv_pointer v : {sc->random_i, sc->random_f, sc->random_1})
    for (const char *b : bounds) {
      // Drawing advances the default state, so the same seed is set again before the built-in
      // runs; without that the two would return successive numbers and differ.
      zv_set_default_random_state(sc, 1234, 5678);
      // Kept in a variable so that the second seeding falls between the two draws.
      std::string got = outcome(v, {b});
      zv_set_default_random_state(sc, 1234, 5678);
      EXPECT_EQ(got, outcome(rnd, {b})) << b;
    }
}

} // namespace
