/* Built-ins done inline by fx evaluators: which evaluator the selection
 * hands a call, and, for the shapes that the classification of a body does
 * not produce by itself (the let-ref accessor closure, (+ i (random n)),
 * (hash-table-ref s (car s)) and the hash-table counting idiom), the
 * evaluator planted by hand with the caches its selection writes: the
 * probe must give what the general path gave, values and errors alike. */
#include <gtest/gtest.h>

#include <string>

#include "core/cell.h"
#include "core/lets.h"
#include "data/lists.h"
#include "optimizer/annotation.h"
#include "eval/eval_internal.h"
#include "fx_probe.h"
#include "init_fixture.h"
#include "optimizer/fx/fx_evaluators.h"
#include "optimizer/fx/fx_selection.h"
#include "zv.h"

namespace {

const bool inline_on = family_on(FAMILY_FX_LIST_ACCESSORS) && family_on(FAMILY_FX_PREDICATES) &&
                       family_on(FAMILY_FX_SELECTION) && family_on(FAMILY_FX_NESTED_CALLS);

class FxInline : public FxProbe {
protected:
  /* Defines (probe params) with the body (list text 1 2 3), runs it twice
   * with args (each run after setup) and gives the holder of text. */
  zv_pointer classify(const std::string &params, const std::string &text, const std::string &args) {
    define_probe(params, text);
    call_args = args;
    general = run();
    EXPECT_EQ(run(), general) << text;
    return probe_holder();
  }
  std::string run() {
    return eval_written(("(begin " + setup + " (error-of (lambda () (probe " + call_args + "))))").c_str());
  }

  std::string setup = "#f", call_args, general;
};

/* The evaluators that the selection hands out for the built-ins' calls. */
TEST_F(FxInline, SelectedEvaluators) {
  if (!inline_on) GTEST_SKIP();
  setup = "(set! (*zv* 'default-random-state) (random-state 3 7))";
  eval("(for-each immutable! '(car cdr cadr cons pair? null? char? not eq? memq assq char=? vector-ref length < = "
       "floor sqrt random real-part imag-part iterate hash-table-ref string-ref))");
  const struct {
    const char *text, *fx;
  } rows[] = {
      {"(car x)", "fx_car_s"},
      {"(cadr x)", "fx_cadr_s"},
      {"(cons x y)", "fx_cons_ss"},
      {"(cons 1 y)", "fx_cons_cs"},
      {"(cons 1 2)", "fx_cons_cc"},
      {"(pair? x)", "fx_is_pair_s"},
      {"(char? x)", "fx_is_type_s"},
      {"(not x)", "fx_not_s"},
      {"(not (pair? x))", "fx_not_is_pair_s"},
      {"(null? (cdr x))", "fx_is_null_cdr_s"},
      {"(eq? x y)", "fx_is_eq_ss"},
      {"(eq? x 'a)", "fx_is_eq_sc"},
      {"(eq? (car x) 'a)", "fx_is_eq_car_sq"},
      {"(not (eq? x 'a))", "fx_not_is_eq_sq"},
      {"(memq x y)", "fx_memq_ss"},
      {"(memq x '(a b))", "fx_memq_sq_2"},
      {"(memq x '(a b c))", "fx_memq_sc_3"},
      {"(assq x y)", "fx_assq_ss"},
      {"(char=? x #\\a)", "fx_char_eq_sc"},
      {"(vector-ref x y)", "fx_vref_ss"},
      {"(string-ref x y)", "fx_string_ref_ss"},
      {"(hash-table-ref x y)", "fx_hash_table_ref_ss"},
      {"(length x)", "fx_length_s"},
      {"(iterate x)", "fx_iterate_s"},
      {"(floor (sqrt x))", "fx_floor_sqrt_s"},
      {"(random 10)", "fx_random_i"},
      {"(real-part x)", "fx_real_part_s"},
      {"(imag-part x)", "fx_imag_part_s"},
  };
  for (const auto &r : rows) {
    zv_pointer h = classify("x y", r.text, "'(1 2) '(2 3)");
    EXPECT_EQ(name_of(has_flag(h, T_HAS_FX) ? fx_proc(h) : nullptr), r.fx) << r.text;
  }
}

/* A variable found unbound goes to the unbound-variable handling, with the
 * call that reads it named; a hook that supplies values (and collects and
 * refills the scratch lists meanwhile) has its values used in place, a
 * value read before it kept. */
TEST_F(FxInline, UnboundVariables) {
  if (!inline_on) GTEST_SKIP();
  auto second_in_opt2 = [](zv_pointer e) {
    set_opt2(cdr(e), caddr(e));
    clear_flag(cdr(e), T_HAS_FX | T_HAS_GX);
  };
  auto inner_symbol_in_opt3 = [](zv_pointer e) { set_opt3(e, cadr(cadr(e))); };
  auto inner_symbol_in_opt2 = [](zv_pointer e) {
    set_opt2(cdr(e), cadr(cadr(e)));
    clear_flag(cdr(e), T_HAS_FX | T_HAS_GX);
  };
  const struct {
    const char *text;
    zv_function f;
    void (*caches)(zv_pointer);
  } cases[] = {
      {"(car nowhere)", fx_car_s, nullptr},
      {"(pair? nowhere)", fx_is_pair_s, nullptr},
      {"(cons x nowhere)", fx_cons_ss, second_in_opt2},
      {"(cons nowhere x)", fx_cons_ss, second_in_opt2},
      {"(cons nowhere elsewhere)", fx_cons_ss, second_in_opt2},
      {"(eq? x nowhere)", fx_is_eq_ss, second_in_opt2},
      {"(memq nowhere x)", fx_memq_ss, second_in_opt2},
      {"(vector-ref nowhere x)", fx_vref_ss, second_in_opt2},
      {"(not (pair? nowhere))", fx_not_is_pair_s, inner_symbol_in_opt3},
      {"(pair? (cdr nowhere))", fx_is_pair_cdr_s, inner_symbol_in_opt2},
      {"(cons (cons x nowhere) x)", fx_cons_cons_s, nullptr},
      {"(cons (cons x x) nowhere)", fx_cons_cons_s, nullptr},
      {"(cons (car x) nowhere)", fx_cons_car_s_s, nullptr},
  };
  const char *hooks[] = {
      "(set! (hook-functions *unbound-variable-hook*) ())",
      "(set! (hook-functions *unbound-variable-hook*) (list (lambda (h) (let ((q (list 7 8 9))) (gc) "
      "(set! (h 'result) (list (h 'variable) (car q) (cadr q)))))))",
  };
  for (const char *hook : hooks) {
    setup = hook;
    for (const auto &c : cases) {
      zv_pointer h = classify("x", c.text, "(list 'a 'b)");
      if (c.caches) c.caches(car(h));
      set_fx_proc(h, c.f);
      EXPECT_EQ(run(), general) << c.text << " " << hook;
    }
  }
  setup = hooks[0];
  classify("x", "(cons x nowhere)", "1");
  EXPECT_EQ(general, "(error unbound-variable \"unbound variable nowhere\")");
  setup = hooks[1];
  classify("x", "(cons nowhere elsewhere)", "1");
  EXPECT_EQ(general, "(((nowhere 7 8) elsewhere 7 8) 1 2 3)");
}

/* (hash-table-ref s1 (car s2)): s2 cached in opt2 of the first argument pair. */
TEST_F(FxInline, HashTableRefOfCar) {
  if (!inline_on) GTEST_SKIP();
  eval("(define keyed (let ((h (make-hash-table))) (hash-table-set! h 'k 'found) h))");
  eval("(define href-method (openlet (inlet 'hash-table-ref (lambda (t k) (list 'method k)))))");
  const char *args[] = {"keyed '(k)", "keyed '(z)", "keyed ()", "(vector 1) ()", "(vector 1) '(k)", "href-method '(k)",
                        "5 'x"};
  for (const char *a : args) {
    zv_pointer h = classify("t p", "(hash-table-ref t (car p))", a);
    zv_pointer expr = car(h);
    set_opt2(cdr(expr), cadr(caddr(expr))); /* the symbol of (car p) */
    clear_flag(cdr(expr), T_HAS_FX | T_HAS_GX);
    set_fx_proc(h, fx_hash_table_ref_car);
    EXPECT_EQ(run(), general) << a;
  }
  classify("t p", "(hash-table-ref t (car p))", "(vector 1) ()");
  EXPECT_EQ(general, "(error wrong-type-arg \"car argument, (), is nil but should be a pair\")");
}

/* (+ i (random n)): i the first argument, n kept as a whole number in opt3
 * of the first argument pair; each run starts from the same random state. */
TEST_F(FxInline, AddOfRandom) {
  if (!inline_on) GTEST_SKIP();
  setup = "(set! (*zv* 'default-random-state) (random-state 3 7))";
  const struct {
    const char *text;
    zv_int i, n;
  } cases[] = {{"(+ 5 (random 10))", 5, 10},
               {"(+ -3 (random 1000000))", -3, 1000000},
               {"(+ 9223372036854775807 (random 1000))", 9223372036854775807LL, 1000},
               {"(+ 1 (random -10))", 1, -10}};
  for (const auto &c : cases) {
    zv_pointer h = classify("", c.text, "");
    zv_pointer args = cdr(car(h));
    args->object.cons.o3.n = c.n;
    clear_flag(args, T_LINE_NUMBER);
    set_fx_proc(h, fx_add_i_random);
    EXPECT_EQ(run(), general) << c.text;
    EXPECT_EQ(zv_integer(cadr(car(h))), c.i);
  }
}

/* (f v) of a closure whose body is (let-ref (cdr p) 'name): v cached in
 * opt2 of the call, name in opt2 of its first argument pair. */
TEST_F(FxInline, LetRefAccessorClosure) {
  if (!inline_on) GTEST_SKIP();
  eval("(define (field p) (let-ref (cdr p) 'name))");
  eval("(define name 'global-name)");
  eval("(define inner (inlet 'name 1))");
  eval("(define outer-only (sublet (inlet 'name 2) 'other 3))");
  eval("(define cdr-method (openlet (inlet 'cdr (lambda (p) inner))))");
  const char *args[] = {"(cons 'tag inner)", "(cons 'tag outer-only)", "(cons 'tag (inlet 'other 4))",
                        "(cons 'tag (rootlet))",
                        "(cons 'tag 5)",     "5",                      "()",
                        "cdr-method"};
  for (const char *a : args) {
    zv_pointer h = classify("v", "(field v)", a);
    zv_pointer expr = car(h);
    set_opt2(expr, cadr(expr));
    set_opt2(cdr(expr), zv_make_symbol(sc, "name"));
    clear_flag(cdr(expr), T_HAS_FX | T_HAS_GX);
    set_fx_proc(h, fx_lint_let_ref_s);
    EXPECT_EQ(run(), general) << a;
  }
  classify("v", "(field v)", "5");
  EXPECT_EQ(general, "(error wrong-type-arg \"cdr argument, 5, is an integer but should be a pair\")");
  classify("v", "(field v)", "(cons 'tag 5)");
  EXPECT_EQ(general, "(error wrong-type-arg \"let-ref first argument, 5, is an integer but should be a let (environment)\")");
}

/* The evaluator that a sum's holder gets when the selection gives it none:
 * the form evaluated in the current let. */
zv_pointer fx_eval_here(zv_scheme *sc, zv_pointer x) { return zv_eval(sc, x, sc->curlet); }

/* The counting idiom run by its own step, HOP_HASH_TABLE_INCREMENT, against
 * the three calls as written, for tables in every state that matters. */
TEST_F(FxInline, HashTableIncrement) {
  if (!inline_on) GTEST_SKIP();
  /* the names of the sum keep their built-in meaning: the step may count in place */
  EXPECT_TRUE(symbol_is_unchanged(sc->add_symbol) && symbol_is_unchanged(sc->or_symbol) &&
              symbol_is_unchanged(sc->hash_table_ref_symbol));
  eval("(define (count! h k) (hash-table-set! h k (+ (or (hash-table-ref h k) 0) 1)))");
  eval("(define (table-with . kv) (let ((h (make-hash-table 8))) (if (pair? kv) (hash-table-set! h (car kv) (cadr kv))) h))");
  eval("(define small-counts (lambda (x) (and (integer? x) (< x 3))))");
  eval("(define setter-method (openlet (inlet 'hash-table-ref (lambda (t k) 41) "
       "'hash-table-set! (lambda (t k v) (list 'set k v)))))");
  const char *tables[] = {"(table-with)",
                          "(table-with 'k 1)",
                          "(table-with 'k 8191)",
                          "(table-with 'k 9223372036854775807)",
                          "(table-with 'k 1.5)",
                          "(table-with 'k \"x\")",
                          "(table-with 'k #f)",
                          "(immutable! (table-with 'k 1))",
                          "(let ((h (make-hash-table 8 eq? (cons symbol? integer?)))) (hash-table-set! h 'k 4) h)",
                          "(let ((h (make-hash-table 8 eq? (cons symbol? small-counts)))) (hash-table-set! h 'k 1) h)",
                          "(let ((h (make-hash-table 8 = (cons integer? integer?)))) h)",
                          "(make-hash-table 8 =)",
                          "(make-hash-table 8 string=?)",
                          "(vector 1)",
                          "setter-method"};
  zv_pointer form = car(closure_body(eval("count!")));
  zv_gc_protect(sc, form);
  /* the form as written: its arguments evaluated by the general path */
  opcode_t classified = OP_PAIR_SYM;
  zv_pointer sum = cdddr(form);
  if (!has_flag(sum, T_HAS_FX)) set_fx_proc(sum, fx_eval_here);
  for (const char *t : tables) {
    /* two counts and what the table then holds, as written and as one step */
    std::string probe = std::string("(let ((h ") + t +
                        ")) (list (error-of (lambda () (count! h 'k))) (error-of (lambda () (count! h 'k))) "
                        "(if (hash-table? h) (hash-table-ref h 'k) h)))";
    set_optimize_op(form, classified);
    std::string want = eval_written(probe.c_str());
    set_optimize_op(form, HOP_HASH_TABLE_INCREMENT);
    EXPECT_EQ(eval_written(probe.c_str()), want) << t;
  }
  set_optimize_op(form, classified);
  EXPECT_EQ(eval_written("(let ((h (table-with 'k \"x\"))) (error-of (lambda () (count! h 'k))))"),
            "(error wrong-type-arg \"+ first argument, \\\"x\\\", is a string but should be a number\")");
  /* a count stored in place is the table's own entry */
  set_optimize_op(form, HOP_HASH_TABLE_INCREMENT);
  EXPECT_EQ(eval_written("(let ((h (table-with 'k 8191))) (count! h 'k) (list (hash-table-ref h 'k) (count! h 'k)))"),
            "(8192 8193)");
  EXPECT_EQ(eval_written("(let ((h (table-with))) (list (count! h 'k) (eq? (count! h 'k) 2)))"), "(1 #t)");
  /* + rebound after the form was chosen: the sum as written, with the new + */
  eval("(set! + (lambda args 'plus))");
  EXPECT_EQ(eval_written("(let ((h (table-with 'k 1))) (count! h 'k) (hash-table-ref h 'k))"), "plus");
}

} // namespace
