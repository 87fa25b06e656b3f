// Quasiquote expansion as the reader applies it to backquoted templates,
// its unquote errors, templates too deep for recursion, the quote it uses
// when quote is rebound, the quasiquote macro on cyclic templates, and the
// list-values and apply-values built-ins the expansions call.
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "core/cell.h"
#include "core/heap.h"
#include "core/lets.h"
#include "core/protect.h"
#include "core/scratch.h"
#include "core/symbols.h"
#include "data/lists.h"
#include "data/numbers.h"
#include "data/strings.h"
#include "eval/values.h"
#include "fixture.h"
#include "io/printer.h"
#include "io/read.h"

std::string show(zv_scheme *sc, zv_pointer p, bool quote_strings);
std::string error_message(zv_scheme *sc);
std::string print_text(zv_scheme *sc, zv_pointer obj, use_write_t mode);
std::string read_via_steps(zv_scheme *sc, const std::string &text, zv_pointer *datum);

namespace {

class Quasiquote : public ReaderScheme {
protected:
  std::string read(const std::string &text) { return read_via_steps(sc, text, nullptr); }
  zv_pointer sym(const char *name) { return make_symbol(sc, name); }
  /* f(args), printed, or "error-type: message" */
  std::string call(zv_function f, zv_pointer args) {
    zv_pointer result = nullptr;
    zv_pointer err = catch_zv_error(sc, [&] { result = f(sc, args); });
    if (err) return show(sc, err, true) + ": " + error_message(sc);
    return print_text(sc, result, P_WRITE);
  }
  /* a list of the items (which stay protected while it is built), kept in args */
  zv_pointer list(std::initializer_list<zv_pointer> items) {
    zv_int locs[8], n = 0;
    for (zv_pointer x : items) locs[n++] = zv_gc_protect(sc, x);
    sc->args = sc->nil;
    for (auto it = items.end(); it != items.begin();) sc->args = cons(sc, *--it, sc->args);
    while (n > 0) zv_gc_unprotect_at(sc, locs[--n]);
    return sc->args;
  }
};

TEST_F(Quasiquote, Expansions) {
  const char *cases[][2] = {
      {"`x", "'x"},
      {"`5", "5"},
      {"`\"s\"", "\"s\""},
      {"`:key", ":key"},
      {"`()", "()"},
      {"`(1 2)", "'(1 2)"},
      /* a dotted template is not simple code: it is built, to the same value */
      {"`(a b . c)", "(append (list-values 'a 'b) 'c)"},
      {"`(a ,b c)", "(list-values 'a b 'c)"},
      {"`(a ,@b c)", "(list-values 'a (apply-values b) 'c)"},
      {"`(,@b)", "(list-values (apply-values b))"},
      {"`(a . ,b)", "(append (list-values 'a) b)"},
      {"`(a ,b . c)", "(append (list-values 'a b) 'c)"},
      {"`(a ,b . ,c)", "(append (list-values 'a b) c)"},
      {"`(a (b ,c) (d))", "(list-values 'a (list-values 'b c) '(d))"},
      {"`(,a `(b ,c))", "(list-values a '(list-values 'b c))"},
      {"`((,a . b) 5 \"s\")", "(list-values (append (list-values a) 'b) 5 \"s\")"},
      {"`,x", "x"},
      {"(f `(,x))", "(f (list-values x))"},
  };
  for (auto &c : cases) EXPECT_EQ(read(c[0]), c[1]) << "reading " << c[0];
}

TEST_F(Quasiquote, UnquoteErrors) {
  const char *cases[][2] = {
      {"`(unquote)", "syntax-error: unquote: no argument, (unquote)"},
      {"`(unquote . x)", "syntax-error: unquote: stray dot, (unquote . x)"},
      {"`(unquote a b)", "syntax-error: unquote: too many arguments, (unquote a b)"},
      {"`(a unquote)", "syntax-error: unquote: no argument, (a unquote)"},
      {"`(a (unquote) ,(unquote a b))", "syntax-error: unquote: no argument, (unquote)"},
  };
  for (auto &c : cases) EXPECT_EQ(read(c[0]), c[1]) << "reading " << c[0];
  /* the stack is as it was */
  EXPECT_EQ(read("`(a ,b)"), "(list-values 'a b)");
}

TEST_F(Quasiquote, DeepTemplates) {
  /* a deep constant part is quoted after one walk without recursion */
  const int n = 100000;
  zv_pointer d = nullptr;
  std::string text = "`(,a " + std::string(n, '(') + "x" + std::string(n, ')') + ")";
  ASSERT_EQ(read_via_steps(sc, text, &d).substr(0, 20), "(list-values a '((((");
  zv_pointer p = cadr(caddr(d));
  int depth = 0;
  while (is_pair(p)) p = car(p), depth++;
  EXPECT_EQ(depth, n);
  /* an unquote at the bottom of a deep template: every level is expanded */
  const int m = 3000;
  text = "`" + std::string(m, '(') + ",x" + std::string(m, ')');
  ASSERT_EQ(read_via_steps(sc, text, &d).substr(0, 25), "(list-values (list-values");
  p = d;
  depth = 0;
  while (is_pair(p) && car(p) == sym("list-values")) p = cadr(p), depth++;
  EXPECT_EQ(depth, m);
  EXPECT_EQ(p, sym("x"));
}

TEST_F(Quasiquote, RebindingQuoteDoesNotChangeTheExpansion) {
  zv_pointer q = sc->quote_symbol;
  zv_pointer marker = sym("quote-syntax");
  set_builtin_slot(q, make_permanent_slot(sc, q, marker));
  clear_flag(q, T_GLOBAL);
  EXPECT_EQ(read("`(a ,b)"), "(list-values (quote-syntax a) b)");
  set_flag(q, T_GLOBAL);
  EXPECT_EQ(read("`(a ,b)"), "(list-values 'a b)");
}

TEST_F(Quasiquote, MacroQuotesACyclicTemplate) {
  /* (quasiquote (a ,b . <cycle>)) */
  zv_pointer tmpl = list({sym("a"), sc->nil});
  sc->x = tmpl;
  set_car(cdr(tmpl), list({sc->unquote_symbol, sym("b")}));
  set_cdr(cdr(tmpl), tmpl);
  zv_pointer r = nullptr;
  zv_pointer err = catch_zv_error(sc, [&] { r = g_quasiquote(sc, list({tmpl})); });
  ASSERT_EQ(err, nullptr);
  EXPECT_EQ(car(r), sc->quote_symbol);
  EXPECT_EQ(cadr(r), tmpl);
  /* an acyclic template expands as the reader's does */
  sc->x = list({sym("a"), list({sc->unquote_symbol, sym("b")})});
  EXPECT_EQ(call(g_quasiquote, list({sc->x})), "(list-values 'a b)");
  sc->x = sc->nil;
}

TEST_F(Quasiquote, ListValues) {
  /* a spliced (apply-values ()) delivered nothing */
  EXPECT_EQ(call(g_list_values, list({small_ints[1], sc->no_value, small_ints[2], sc->no_value})), "(1 2)");
  EXPECT_EQ(call(g_list_values, list({sc->no_value})), "()");
  /* plain arguments come back in a fresh list: a caller may lend its list */
  zv_pointer args = list({small_ints[1], small_ints[2]});
  zv_pointer r = nullptr;
  ASSERT_EQ(catch_zv_error(sc, [&] { r = g_list_values(sc, args); }), nullptr);
  EXPECT_NE(r, args);
  EXPECT_EQ(print_text(sc, r, P_WRITE), "(1 2)");
  /* an immutable argument list is copied */
  set_immutable(cdr(args));
  ASSERT_EQ(catch_zv_error(sc, [&] { r = g_list_values(sc, args); }), nullptr);
  EXPECT_NE(r, args);
  EXPECT_EQ(print_text(sc, r, P_WRITE), "(1 2)");
}

TEST_F(Quasiquote, ListValuesCopiesExaminedCode) {
  for (zv_int safety : {0, 1}) {
    sc->safety = safety;
    zv_pointer inner = list({sym("f"), small_ints[1]});
    sc->y = inner;
    set_flag(inner, T_CHECKED);
    zv_pointer args = list({inner, small_ints[2]});
    zv_pointer r = nullptr;
    ASSERT_EQ(catch_zv_error(sc, [&] { r = g_list_values(sc, args); }), nullptr);
    EXPECT_NE(r, args);
    EXPECT_NE(car(r), inner) << "safety " << safety;
    EXPECT_EQ(print_text(sc, r, P_WRITE), "((f 1) 2)");
  }
  /* a cyclic argument tree is returned as it is */
  zv_pointer cyc = list({sym("g"), sym("h")});
  sc->y = cyc;
  set_flag(cyc, T_CHECKED);
  set_cdr(cdr(cyc), cyc);
  zv_pointer args = list({cyc});
  zv_pointer r = nullptr;
  ASSERT_EQ(catch_zv_error(sc, [&] { r = g_list_values(sc, args); }), nullptr);
  EXPECT_EQ(r, args);
  /* a tree of more pairs than the usual reserve is copied whole */
  sc->safety = 0;
  sc->y = make_list(sc, 20000, small_ints[7]);
  set_flag(sc->y, T_CHECKED);
  args = list({sc->y});
  ASSERT_EQ(catch_zv_error(sc, [&] { r = g_list_values(sc, args); }), nullptr);
  EXPECT_NE(car(r), sc->y);
  EXPECT_EQ(zv_list_length(sc, car(r)), 20000);
  sc->y = sc->nil;
}

TEST_F(Quasiquote, ApplyValues) {
  zv_pointer r = nullptr;
  ASSERT_EQ(catch_zv_error(sc, [&] { r = g_apply_values(sc, sc->nil); }), nullptr);
  EXPECT_EQ(r, sc->no_value);
  ASSERT_EQ(catch_zv_error(sc, [&] { r = g_apply_values(sc, list({sc->nil})); }), nullptr);
  EXPECT_EQ(r, sc->no_value);
  EXPECT_EQ(call(g_apply_values, list({small_ints[3]})),
            "wrong-type-arg: apply's last argument should be a proper list: 3");
  sc->x = cons(sc, small_ints[1], small_ints[2]);
  EXPECT_EQ(call(g_apply_values, list({sc->x})),
            "wrong-type-arg: apply's last argument should be a proper list: (1 . 2)");
  sc->x = sc->nil;
}

} // namespace
