/* The let-relative members of the predicate evaluators (type predicates,
 * not, eq?, memq, char=?, and predicates of a list element), planted on
 * classified forms and held to the general path: values of every kind,
 * improper and circular lists, and open lets whose methods answer the
 * predicate (asked only when the type test fails). */
#include "fx_planted_fixture.h"

namespace {

/* The second argument, a constant, cached in opt2 of the first argument
 * pair as the choice caches it: a quoted datum without its quote. */
void constant_in_opt2(zv_pointer e) {
  // For (eq? x 'a) the third element is the list (quote a), so cadr yields the bare symbol; for
  // (char=? x 5) it is 5 itself and is used as it stands. A constant that is a pair is taken to be
  // a quote form.
  zv_pointer c = caddr(e);
  set_opt2(cdr(e), is_pair(c) ? cadr(c) : c);
  // The argument pair now carries a datum in opt2, so the flags that mark it as holding an
  // evaluator must not stay set.
  clear_flag(cdr(e), T_HAS_FX | T_HAS_GX);
}

// Members are planted over an evaluator that selection has already installed, so both families
// must be on; otherwise each test here skips.
const bool predicates_on = family_on(FAMILY_FX_PREDICATES) && family_on(FAMILY_FX_SELECTION);

class FxInlineTPredicates : public FxPlanted {
protected:
  void SetUp() override {
    FxPlanted::SetUp();
    // The third pair's cdr is set back to the first, so no chain of cdrs ever reaches the empty
    // list.
    eval("(define circ (let ((p (list 1 2 3))) (set-cdr! (cddr p) p) p))");
    // Each predicate method returns its own symbol, so a result shows which method was asked. The
    // accessors return answers itself, so in (pair? (cdr x)) the cdr method runs first and the
    // pair? method then answers for its value.
    eval("(define answers (openlet (inlet 'null? (lambda (p) 'm-null) 'pair? (lambda (p) 'm-pair) "
         "'symbol? (lambda (p) 'm-symbol) 'eof-object? (lambda (p) 'm-eof) 'integer? (lambda (p) 'm-int) "
         "'string? (lambda (p) 'm-string) 'vector? (lambda (p) 'm-vector) 'procedure? (lambda (p) 'm-proc) "
         "'char? (lambda (p) 'm-char) 'car (lambda (p) answers) 'cdr (lambda (p) answers) "
         "'cadr (lambda (p) answers) 'cddr (lambda (p) answers) 'memq (lambda (x l) 'm-memq) "
         "'char=? (lambda (a b) 'm-char=?))))");
  }
};

/* (probe x y z q) */
const char *const values[] = {
    "() '(1 2) 'a #f",
    "'(1 2) () #<eof> 'b",
    "'a \"s\" #(1 2) 5",
    "#<eof> 'b () car",
    "5 2.0 1/2 #\\a",
    "\"str\" car (lambda () 1) (vector)",
    "#\\a :key 'a #t",
    "answers answers answers answers",
    "circ '(1 . 2) '(a b . c) '((x))",
};
constexpr size_t n_values = sizeof(values) / sizeof(values[0]);

TEST_F(FxInlineTPredicates, TypePredicatesAndNot) {
  if (!predicates_on)
    GTEST_SKIP();
  // In the function's own let, x, y and z are the slots t, u and v. In the inner let x is read as
  // T, and q, being past the first three slots, is read as o.
  const PlantRow rows[] = {
      {"(null? x)", fx_is_null_t, Layout::in_function},
      {"(null? y)", fx_is_null_u, Layout::in_function},
      {"(null? z)", fx_is_null_v, Layout::in_function},
      {"(pair? x)", fx_is_pair_t, Layout::in_function},
      {"(pair? y)", fx_is_pair_u, Layout::in_function},
      {"(pair? z)", fx_is_pair_v, Layout::in_function},
      {"(symbol? x)", fx_is_symbol_t, Layout::in_function},
      {"(symbol? y)", fx_is_symbol_u, Layout::in_function},
      {"(eof-object? x)", fx_is_eof_t, Layout::in_function},
      {"(eof-object? y)", fx_is_eof_u, Layout::in_function},
      {"(integer? x)", fx_is_integer_t, Layout::in_function},
      {"(string? x)", fx_is_string_t, Layout::in_function},
      {"(vector? x)", fx_is_vector_t, Layout::in_function},
      {"(procedure? x)", fx_is_procedure_t, Layout::in_function},
      {"(not x)", fx_not_t, Layout::in_function},
      {"(not (pair? x))", fx_not_is_pair_t, Layout::in_function},
      {"(not (pair? y))", fx_not_is_pair_u, Layout::in_function},
      {"(not (pair? z))", fx_not_is_pair_v, Layout::in_function},
      {"(not (null? x))", fx_not_is_null_t, Layout::in_function},
      {"(not (null? y))", fx_not_is_null_u, Layout::in_function},
      {"(not (symbol? x))", fx_not_is_symbol_t, Layout::in_function},
      {"(null? x)", fx_is_null_T, Layout::in_inner_let},
      {"(null? q)", fx_is_null_o, Layout::in_inner_let},
      {"(not q)", fx_not_o, Layout::in_inner_let},
  };
  for (const PlantRow &r : rows)
    check(r, values, n_values);
  // A comparison of two routes would also hold if neither asked the method, so the general result
  // is pinned too. The trailing 1 2 3 comes from the probe's body, not from these arguments.
  classify("(pair? x)", "answers 1 2 3", Layout::in_function);
  EXPECT_EQ(general, "(m-pair 1 2 3)");
}

/* (char? x): the type code that the choice caches for char?. */
TEST_F(FxInlineTPredicates, PredicatesOfATypeCode) {
  if (!predicates_on)
    GTEST_SKIP();
  // These members take the type to test from the first argument pair instead of having it built
  // in, so the code must be in place before they run. T_LINE_NUMBER is cleared because the field
  // has been given another use.
  auto char_code = [](zv_pointer e) {
    cdr(e)->object.cons.o3.opt_type = T_CHARACTER;
    clear_flag(cdr(e), T_LINE_NUMBER);
  };
  check({"(char? x)", fx_is_type_t, Layout::in_function}, values, n_values, char_code);
  check({"(char? y)", fx_is_type_u, Layout::in_function}, values, n_values, char_code);
}

/* eq? by its identity rule (the two unspecified cells are eq), memq and
 * char=?, on slots, outer variables and cached constants. */
TEST_F(FxInlineTPredicates, IdentityMembershipCharacters) {
  if (!predicates_on)
    GTEST_SKIP();
  // Passed twice, shared is one and the same list and so eq to itself, whereas two calls of (list
  // 'a) make distinct pairs.
  eval("(define shared (list 'a))");
  // Forms here compare x with y or with q, so the first, second and fourth values matter most.
  // With 'b and '(a b c), memq gives the tail (b c); with 'z it gives #f; with 5 as the second
  // value there is no list to search.
  const char *const pairs[] = {
      "'a 'a 'b 'a",
      "shared shared (list 'a) (list 'a)",
      "1.5 1.5 2 1.5",
      "(if #f #f) #<unspecified> 1 #<unspecified>",
      "'b '(a b c) '(a b c) 'b",
      "'z '(a b c) circ 'z",
      "'a 5 () 'a",
      "#\\a #\\b #\\a #\\a",
      "5 #\\a \"a\" answers",
      "answers answers answers answers",
  };
  constexpr size_t n = sizeof(pairs) / sizeof(pairs[0]);
  // In the function q is the fourth parameter, beyond the t, u and v slots, hence an s operand. In
  // the inner let w is that let's first slot, and (eq? w q) is tried with q read both as o and as
  // s.
  const PlantRow rows[] = {
      {"(eq? x q)", fx_is_eq_ts, Layout::in_function},  {"(eq? x y)", fx_is_eq_tu, Layout::in_function},
      {"(memq x y)", fx_memq_tu, Layout::in_function},  {"(eq? w q)", fx_is_eq_to, Layout::in_inner_let},
      {"(eq? w q)", fx_is_eq_ts, Layout::in_inner_let},
  };
  for (const PlantRow &r : rows)
    check(r, pairs, n);
  // The sc rows repeat the tc forms, since finding x by search or by slot must give the same
  // answer. The constant 5 covers a second argument that is not a character, even when x is one.
  const PlantRow constant_rows[] = {
      {"(eq? x 'a)", fx_is_eq_tc, Layout::in_function},        {"(eq? y 'b)", fx_is_eq_uc, Layout::in_function},
      {"(eq? x #\\a)", fx_is_eq_tc, Layout::in_function},      {"(memq x '(a b c))", fx_memq_tc, Layout::in_function},
      {"(char=? x #\\a)", fx_char_eq_tc, Layout::in_function}, {"(char=? x 5)", fx_char_eq_tc, Layout::in_function},
      {"(char=? x #\\a)", fx_char_eq_sc, Layout::in_function}, {"(char=? x 5)", fx_char_eq_sc, Layout::in_function},
  };
  for (const PlantRow &r : constant_rows)
    check(r, pairs, n, constant_in_opt2);
  classify("(char=? x #\\a)", "5 1 2 3", Layout::in_function);
  EXPECT_EQ(general, "(error wrong-type-arg \"char=? first argument, 5, is an integer but should be a character\")");
  // Two different unspecified cells must still compare as eq.
  classify("(eq? x y)", "(if #f #f) #<unspecified> 1 2", Layout::in_function);
  EXPECT_EQ(general, "(#t 1 2 3)");
}

/* pair?, null? and symbol? of a list element, and (eq? (car t) 'q). */
TEST_F(FxInlineTPredicates, ElementsOfLists) {
  if (!predicates_on)
    GTEST_SKIP();
  // The forms read x and y alone, so 3 and 4 are filler. With answers as x the accessor is itself
  // a method call; with (list answers answers answers) the access is ordinary and only the
  // predicate meets an open let.
  const char *const lists[] = {
      "'(1 2) '(1) 3 4",     "'((a) b c) '(a . b) 3 4", "'(a) '() 3 4",
      "'(1 . 2) '(1 2) 3 4", "circ circ 3 4",           "5 5 3 4",
      "() () 3 4",           "answers answers 3 4",     "(list answers answers answers) (list 1 answers) 3 4",
  };
  constexpr size_t n = sizeof(lists) / sizeof(lists[0]);
  const PlantRow rows[] = {
      {"(pair? (car x))", fx_is_pair_car_t, Layout::in_function},
      {"(pair? (cdr x))", fx_is_pair_cdr_t, Layout::in_function},
      {"(pair? (cdr y))", fx_is_pair_cdr_u, Layout::in_function},
      {"(pair? (cadr x))", fx_is_pair_cadr_t, Layout::in_function},
      {"(pair? (cddr x))", fx_is_pair_cddr_t, Layout::in_function},
      {"(null? (cdr x))", fx_is_null_cdr_t, Layout::in_function},
      {"(null? (cadr x))", fx_is_null_cadr_t, Layout::in_function},
      {"(null? (cddr x))", fx_is_null_cddr_t, Layout::in_function},
      {"(symbol? (cadr x))", fx_is_symbol_cadr_t, Layout::in_function},
      {"(symbol? (car x))", fx_is_symbol_car_t, Layout::in_function},
  };
  for (const PlantRow &r : rows)
    check(r, lists, n);
  check({"(eq? (car x) 'a)", fx_is_eq_car_tq, Layout::in_function}, lists, n, constant_in_opt2);
  // The inner access fails before null? is reached, so the error names cddr.
  classify("(null? (cddr x))", "'(1) 2 3 4", Layout::in_function);
  EXPECT_EQ(general,
            "(error wrong-type-arg \"cddr argument, (1), is a pair but should be a pair whose cdr is also a pair\")");
  classify("(pair? (cdr x))", "answers 2 3 4", Layout::in_function);
  EXPECT_EQ(general, "(m-pair 1 2 3)");
}

/* (and (pair? x) (pair? (cdr x)) (null? (cddr x))) and its (pair? (cddr x))
 * twin as one test of the list's length. */
TEST_F(FxInlineTPredicates, ListLengthTests) {
  if (!predicates_on || !family_on(FAMILY_FX_CONDITIONALS))
    GTEST_SKIP();
  // '(1 2) satisfies only the null? form, while '(1 2 3) and circ satisfy only the pair? form. '(1
  // 2 . 3) satisfies neither, as its cddr is 3. The dotted call reads as (list 1 2 answers), a
  // proper list of three.
  const char *const lists[] = {"'(1 2) 0 0 0",
                               "'(1 2 3) 0 0 0",
                               "'(1) 0 0 0",
                               "'(1 2 . 3) 0 0 0",
                               "circ 0 0 0",
                               "() 0 0 0",
                               "answers 0 0 0",
                               "(list 1 2 . (answers)) 0 0 0",
                               "(cons 1 answers) 0 0 0",
                               "(cons 1 (cons 2 answers)) 0 0 0"};
  constexpr size_t n = sizeof(lists) / sizeof(lists[0]);
  for (const char *last : {"(null? (cddr x))", "(pair? (cddr x))"}) {
    std::string text = std::string("(and (pair? x) (pair? (cdr x)) ") + last + ")";
    zv_pointer h = classify(text, lists[0], Layout::in_function);
    // The length members stand in for a three-clause and, so the form must have been given that
    // evaluator first. Skipping here leaves the whole test, including the pinned result at its
    // end.
    if (!has_flag(h, T_HAS_FX) || fx_proc(h) != fx_and_3a)
      GTEST_SKIP() << "not chosen as a three-clause and";
    // The second character of the last clause, n or p, picks the member: null? after two elements
    // means a length of two, pair? means at least three.
    check({text.c_str(), last[1] == 'n' ? fx_len2_t : fx_len3_t, Layout::in_function}, lists, n);
  }
  // An and returns its last clause's value, so the method's symbol must come through as it is, not
  // turned into #t.
  classify("(and (pair? x) (pair? (cdr x)) (null? (cddr x)))", "(cons 1 (cons 2 answers)) 0 0 0", Layout::in_function);
  EXPECT_EQ(general, "(m-null 1 2 3)");
}

} // namespace
