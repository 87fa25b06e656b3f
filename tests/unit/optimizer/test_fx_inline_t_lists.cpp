/* The let-relative members of the list evaluators (cons, car, cdr, cadr,
 * cddr, and car and cdr inside calls), planted on classified forms and
 * held to the general path: proper, improper and circular lists, values
 * that are not pairs, and open lets whose methods answer. Also the list of
 * every let-relative member: each is an evaluator of its own. */
#include "data/equal.h"
#include "fx_planted_fixture.h"

namespace {

const bool lists_on =
    family_on(FAMILY_FX_LIST_ACCESSORS) && family_on(FAMILY_FX_NESTED_CALLS) && family_on(FAMILY_FX_SELECTION);

class FxInlineTLists : public FxPlanted {
protected:
  void SetUp() override {
    FxPlanted::SetUp();
    eval("(define circ (let ((p (list 1 2 3))) (set-cdr! (cddr p) p) p))");
    eval("(define accessors (openlet (inlet 'car (lambda (p) 'method-car) 'cdr (lambda (p) '(method . cdr)) "
         "'cadr (lambda (p) 'method-cadr) 'cddr (lambda (p) 'method-cddr))))");
    eval("(define plain (inlet 'a 1))");
  }
};

/* Argument sets for (probe x y z q): lists, an improper and a circular
 * list, a non-pair, the empty list, open and plain lets. */
const char *const list_args[] = {
    "'(1 2 3) '(4 5) '(6) '(7 8)",
    "'(1 . 2) '(a) '((b) c) '(d . e)",
    "circ circ circ circ",
    "5 '(1 2) '(3 4) '(5 6)",
    "() () () ()",
    "'(1 2) 5 \"str\" #\\a",
    "accessors accessors accessors accessors",
    "plain '(1) '(2) '(3)",
};
constexpr size_t n_list_args = sizeof(list_args) / sizeof(list_args[0]);

TEST_F(FxInlineTLists, SentinelRunsInBothLayouts) {
  /* a planted evaluator is what computes the element in both layouts */
  if (!lists_on) GTEST_SKIP();
  for (Layout l : {Layout::in_function, Layout::in_inner_let}) {
    zv_pointer h = classify("(car x)", "'(1) 2 3 4", l);
    ASSERT_TRUE(has_flag(h, T_HAS_FX));
    set_fx_proc(h, [](zv_scheme *sc, zv_pointer) { return zv_make_symbol(sc, "planted"); });
    EXPECT_EQ(run(), "(planted 1 2 3)");
  }
}

TEST_F(FxInlineTLists, Accessors) {
  if (!lists_on)
    GTEST_SKIP();
  const PlantRow rows[] = {
      {"(car x)", fx_car_t, Layout::in_function},    {"(car y)", fx_car_u, Layout::in_function},
      {"(cdr x)", fx_cdr_t, Layout::in_function},    {"(cdr y)", fx_cdr_u, Layout::in_function},
      {"(cdr z)", fx_cdr_v, Layout::in_function},    {"(cadr x)", fx_cadr_t, Layout::in_function},
      {"(cadr y)", fx_cadr_u, Layout::in_function},  {"(cddr x)", fx_cddr_t, Layout::in_function},
      {"(cddr y)", fx_cddr_u, Layout::in_function},  {"(car x)", fx_car_T, Layout::in_inner_let},
      {"(car y)", fx_car_U, Layout::in_inner_let},   {"(cdr x)", fx_cdr_T, Layout::in_inner_let},
      {"(cdr y)", fx_cdr_U, Layout::in_inner_let},   {"(car q)", fx_car_o, Layout::in_inner_let},
      {"(cdr q)", fx_cdr_o, Layout::in_inner_let},   {"(cadr q)", fx_cadr_o, Layout::in_inner_let},
      {"(cddr q)", fx_cddr_o, Layout::in_inner_let},
  };
  for (const PlantRow &r : rows)
    check(r, list_args, n_list_args);
  classify("(cadr x)", "'(1) 2 3 4", Layout::in_function);
  EXPECT_EQ(general,
            "(error wrong-type-arg \"cadr argument, (1), is a pair but should be a pair whose cdr is also a pair\")");
}

/* An o read of a variable that nothing binds goes to the unbound-variable
 * handling, with the call named; a hook's value is used in place. */
TEST_F(FxInlineTLists, OuterReadsOfUnboundVariables) {
  if (!lists_on)
    GTEST_SKIP();
  const PlantRow rows[] = {
      {"(car nowhere)", fx_car_o, Layout::in_inner_let},
      {"(cdr nowhere)", fx_cdr_o, Layout::in_inner_let},
      {"(cadr nowhere)", fx_cadr_o, Layout::in_inner_let},
      {"(cddr nowhere)", fx_cddr_o, Layout::in_inner_let},
  };
  const char *const args[] = {"1 2 3 4"};
  for (const char *hook : {"(set! (hook-functions *unbound-variable-hook*) ())",
                           "(set! (hook-functions *unbound-variable-hook*) (list (lambda (h) (gc) "
                           "(set! (h 'result) (list (h 'variable) 1 2)))))"}) {
    setup = hook;
    for (const PlantRow &r : rows)
      check(r, args, 1);
  }
  setup = "(set! (hook-functions *unbound-variable-hook*) ())";
  classify("(car nowhere)", "1 2 3 4", Layout::in_inner_let);
  EXPECT_EQ(general, "(error unbound-variable \"unbound variable nowhere\")");
}

TEST_F(FxInlineTLists, PairConstruction) {
  if (!lists_on)
    GTEST_SKIP();
  const PlantRow rows[] = {
      {"(cons x y)", fx_cons_tu, Layout::in_function},  {"(cons q x)", fx_cons_st, Layout::in_function},
      {"(cons x q)", fx_cons_ts, Layout::in_function},  {"(cons 1 x)", fx_cons_ct, Layout::in_function},
      {"(cons 'a x)", fx_cons_ct, Layout::in_function}, {"(cons x w)", fx_cons_Ts, Layout::in_inner_let},
      {"(cons w y)", fx_cons_tU, Layout::in_inner_let},
  };
  for (const PlantRow &r : rows)
    check(r, list_args, 3);
  /* a fresh pair at every evaluation */
  zv_pointer h = classify("(cons x y)", "1 2 3 4", Layout::in_function);
  set_fx_proc(h, fx_cons_tu);
  EXPECT_EQ(eval_written("(let ((a (probe 1 2 3 4)) (b (probe 1 2 3 4))) (list (eq? (car a) (car b)) (car a)))"),
            "(#f (1 . 2))");
}

/* car and cdr inline inside a call: f's generic entry, a type test, cons,
 * f's typed implementation or eq?. */
TEST_F(FxInlineTLists, CarAndCdrInsideCalls) {
  if (!lists_on)
    GTEST_SKIP();
  eval("(define pairish (openlet (inlet 'car (lambda (p) (openlet (inlet 'char? (lambda (c) 'yes)))))))");
  const PlantRow rows[] = {
      {"(list (car x))", fx_c_car_t, Layout::in_function},
      {"(list (car y))", fx_c_car_u, Layout::in_function},
      {"(list (cdr x))", fx_c_cdr_t, Layout::in_function},
      {"(cons (car x) q)", fx_cons_car_t_s, Layout::in_function},
      {"(cons (car x) z)", fx_cons_car_t_v, Layout::in_function},
      {"(cons (car y) x)", fx_cons_car_u_t, Layout::in_function},
      {"(list q (car x))", fx_c_s_car_t, Layout::in_function},
      {"(list x (car y))", fx_c_t_car_u, Layout::in_function},
      {"(list x (car z))", fx_c_t_car_v, Layout::in_function},
      {"(eq? (car x) (car y))", fx_is_eq_car_car_tu, Layout::in_function},
  };
  for (const PlantRow &r : rows)
    check(r, list_args, n_list_args);
  /* (char? (car x)): the type code that the choice caches for char? */
  auto char_code = [](zv_pointer e) {
    cdr(e)->object.cons.o3.opt_type = T_CHARACTER;
    clear_flag(cdr(e), T_LINE_NUMBER);
  };
  const char *const open_car[] = {"pairish 1 2 3", "(list pairish) 1 2 3", "'(#\\a) 1 2 3", "'(a) 1 2 3"};
  for (zv_function f : {fx_is_type_car_t, fx_is_type_car_s}) {
    check({"(char? (car x))", f, Layout::in_function}, list_args, n_list_args, char_code);
    check({"(char? (car x))", f, Layout::in_function}, open_car, 4, char_code);
  }
  classify("(char? (car x))", "pairish 1 2 3", Layout::in_function);
  EXPECT_EQ(general, "(yes 1 2 3)");
  classify("(char? (car x))", "5 1 2 3", Layout::in_function);
  EXPECT_EQ(general, "(error wrong-type-arg \"car argument, 5, is an integer but should be a pair\")");
}

/* Shapes whose evaluator calls a typed implementation that its choice
 * cached: (cons (g u) t) with g's in opt3 of the first argument pair, and
 * (f (car a) (car b)) with f's in opt3 of the call. */
TEST_F(FxInlineTLists, TypedShapes) {
  if (!lists_on)
    GTEST_SKIP();
  auto cdr_typed = [](zv_pointer e) {
    set_opt3(cdr(e), reinterpret_cast<zv_pointer>(&cdr_p_p));
    clear_flag(cdr(e), T_LINE_NUMBER);
  };
  check({"(cons (cdr y) x)", fx_cons_opuq_t, Layout::in_function}, list_args, n_list_args, cdr_typed);
  auto eq_typed = [](zv_pointer e) { set_opt3(e, reinterpret_cast<zv_pointer>(&is_eq_p_pp)); };
  check({"(eq? (car x) (car y))", fx_car_t_car_u, Layout::in_function}, list_args, n_list_args, eq_typed);
  check({"(eq? (car q) (car x))", fx_car_s_car_s, Layout::in_function}, list_args, n_list_args, eq_typed);
}

/* Every let-relative member of the lists, predicates and sequences: in the
 * list of evaluators under its own name, at an address of its own. */
TEST(FxInlineTNames, EveryMemberIsListedOnce) {
  const struct {
    const char *name;
    zv_function f;
  } members[] = {
#define M(f) {#f, f}
      M(fx_cons_ct),
      M(fx_cons_st),
      M(fx_cons_ts),
      M(fx_cons_tu),
      M(fx_cons_Ts),
      M(fx_cons_tU),
      M(fx_car_t),
      M(fx_car_u),
      M(fx_car_o),
      M(fx_car_T),
      M(fx_car_U),
      M(fx_cdr_t),
      M(fx_cdr_u),
      M(fx_cdr_v),
      M(fx_cdr_o),
      M(fx_cdr_T),
      M(fx_cdr_U),
      M(fx_cadr_t),
      M(fx_cadr_u),
      M(fx_cadr_o),
      M(fx_cddr_t),
      M(fx_cddr_u),
      M(fx_cddr_o),
      M(fx_is_null_t),
      M(fx_is_null_u),
      M(fx_is_null_v),
      M(fx_is_null_o),
      M(fx_is_null_T),
      M(fx_is_pair_t),
      M(fx_is_pair_u),
      M(fx_is_pair_v),
      M(fx_is_symbol_t),
      M(fx_is_symbol_u),
      M(fx_is_eof_t),
      M(fx_is_eof_u),
      M(fx_is_integer_t),
      M(fx_is_string_t),
      M(fx_is_vector_t),
      M(fx_is_procedure_t),
      M(fx_is_type_t),
      M(fx_is_type_u),
      M(fx_not_t),
      M(fx_not_o),
      M(fx_not_is_pair_t),
      M(fx_not_is_pair_u),
      M(fx_not_is_pair_v),
      M(fx_not_is_null_t),
      M(fx_not_is_null_u),
      M(fx_not_is_symbol_t),
      M(fx_is_eq_ts),
      M(fx_is_eq_to),
      M(fx_is_eq_tu),
      M(fx_is_eq_tc),
      M(fx_is_eq_uc),
      M(fx_is_eq_car_tq),
      M(fx_memq_tu),
      M(fx_memq_tc),
      M(fx_char_eq_tc),
      M(fx_is_pair_car_t),
      M(fx_is_pair_cdr_t),
      M(fx_is_pair_cdr_u),
      M(fx_is_pair_cadr_t),
      M(fx_is_pair_cddr_t),
      M(fx_is_null_cdr_t),
      M(fx_is_null_cadr_t),
      M(fx_is_null_cddr_t),
      M(fx_is_symbol_cadr_t),
      M(fx_is_symbol_car_t),
      M(fx_vref_st),
      M(fx_vref_ts),
      M(fx_vref_tu),
      M(fx_vref_ot),
      M(fx_vref_gt),
      M(fx_vector_ref_tc),
      M(fx_vset_sts),
      M(fx_vset_oto),
      M(fx_hash_table_ref_st),
      M(fx_hash_table_ref_TV),
      M(fx_length_t),
      M(fx_iterate_o),
      M(fx_iterate_T),
      M(fx_real_part_t),
      M(fx_imag_part_t),
      M(fx_vref_vref_tu_v),
      M(fx_vref_vref_go_t),
      M(fx_vref_vref_gs_t),
      M(fx_vref_g_vref_gt),
      M(fx_is_eq_vref_opotq_c),
      M(fx_vref_vref_3_no_let),
      M(fx_c_car_t),
      M(fx_c_car_u),
      M(fx_c_cdr_t),
      M(fx_is_type_car_t),
      M(fx_cons_car_t_s),
      M(fx_cons_car_t_v),
      M(fx_cons_car_u_t),
      M(fx_cons_opuq_t),
      M(fx_c_s_car_t),
      M(fx_c_t_car_u),
      M(fx_c_t_car_v),
      M(fx_car_s_car_s),
      M(fx_car_t_car_u),
      M(fx_is_eq_car_car_tu),
      M(fx_len2_t),
      M(fx_len3_t),
      M(fx_string_ref_t_last),
#undef M
  };
  for (const auto &m : members) {
    EXPECT_STREQ(fx_name(m.f), m.name);
    int listed = 0;
    for (const fx_entry &e : fx_evaluators)
      listed += (e.f == m.f);
    EXPECT_EQ(listed, 1) << m.name;
  }
}

} // namespace
