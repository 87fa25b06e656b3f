/* Positional list access, association lists and membership from C: the C
 * interface, the typed variants checked against their generic built-ins on
 * the same inputs (results and error types), and the list-length limit. */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/constants.h"
#include "core/scheme.h"
#include "data/lists.h"
#include "data/numbers.h"
#include "init_fixture.h"
#include "zv.h"

namespace {

/* Scheme-callable wrappers of the typed variants. */
zv_pointer t_list_ref_pp(zv_scheme *sc, zv_pointer a) { return list_ref_p_pp(sc, car(a), cadr(a)); }
// The index is unboxed with integer() and no type check, so this wrapper must be given an integer
// as its second argument. That is why the table below sends the symbol index 'x only to
// t-list-ref-pp, which takes its index as a Scheme value.
zv_pointer t_list_ref_pi(zv_scheme *sc, zv_pointer a) { return list_ref_p_pi(sc, car(a), integer(cadr(a))); }
zv_pointer t_list_ref_pi_unchecked(zv_scheme *sc, zv_pointer a) {
  return list_ref_p_pi_unchecked(sc, car(a), integer(cadr(a)));
}
// Only the index is unboxed; the new element is passed on as the Scheme object it is.
zv_pointer t_list_set_pip(zv_scheme *sc, zv_pointer a) {
  return list_set_p_pip(sc, car(a), integer(cadr(a)), caddr(a));
}
zv_pointer t_list_set_pip_unchecked(zv_scheme *sc, zv_pointer a) {
  return list_set_p_pip_unchecked(sc, car(a), integer(cadr(a)), caddr(a));
}
zv_pointer t_list_tail(zv_scheme *sc, zv_pointer a) { return list_tail_p_pp(sc, car(a), cadr(a)); }
zv_pointer t_assq(zv_scheme *sc, zv_pointer a) { return assq_p_pp(sc, car(a), cadr(a)); }
zv_pointer t_assv(zv_scheme *sc, zv_pointer a) { return assv_p_pp(sc, car(a), cadr(a)); }
zv_pointer t_assoc(zv_scheme *sc, zv_pointer a) { return assoc_p_pp(sc, car(a), cadr(a)); }
zv_pointer t_memq(zv_scheme *sc, zv_pointer a) { return memq_p_pp(sc, car(a), cadr(a)); }
zv_pointer t_memv(zv_scheme *sc, zv_pointer a) { return memv_p_pp(sc, car(a), cadr(a)); }
zv_pointer t_member(zv_scheme *sc, zv_pointer a) { return member_p_pp(sc, car(a), cadr(a)); }

class ListAccess : public InitScheme {
protected:
  // The args column must match what each wrapper reads: 3 for the two setters, which go as far as
  // caddr, and 2 for the others, which stop at cadr. The base SetUp runs first because the
  // definitions need its sc.
  void SetUp() override {
    InitScheme::SetUp();
    struct {
      const char *name;
      zv_function f;
      zv_int args;
    } fs[] = {
        {"t-list-ref-pp", t_list_ref_pp, 2},   {"t-list-ref-pi", t_list_ref_pi, 2},
        {"t-list-ref-pi-unchecked", t_list_ref_pi_unchecked, 2},
        {"t-list-set-pip", t_list_set_pip, 3}, {"t-list-set-pip-unchecked", t_list_set_pip_unchecked, 3},
        {"t-list-tail", t_list_tail, 2},       {"t-assq", t_assq, 2},
        {"t-assv", t_assv, 2},                 {"t-assoc", t_assoc, 2},
        {"t-memq", t_memq, 2},                 {"t-memv", t_memv, 2},
        {"t-member", t_member, 2},
    };
    for (auto &f : fs) zv_define_safe_function(sc, f.name, f.f, f.args, 0, false, "");
  }

  // The printed form is a C string that the caller has to free, so it is copied into r first. A
  // null result turns into an empty string, and free accepts null.
  std::string written(zv_pointer x) {
    char *s = zv_object_to_c_string(sc, x);
    std::string r = s ? s : "";
    free(s);
    return r;
  }
  /* The value of the call, or the error type it raised, written. */
  std::string outcome(const std::string &call) {
    // The handler returns the type and drops info, so two calls count as equal when they raise the
    // same error type with different messages. Results are compared as written text, not by
    // identity.
    return written(zv_eval_c_string(sc, ("(catch #t (lambda () " + call + ") (lambda (type info) type))").c_str()));
  }
};

TEST_F(ListAccess, CInterface) {
  zv_pointer l = zv_eval_c_string(sc, "(define cl (list 'a 'b))");
  zv_int loc = zv_gc_protect(sc, l);
  EXPECT_EQ(written(zv_list_ref(sc, l, 1)), "b");
  // From C, an index outside the list is answered with () instead of an error, both just past the
  // end (2 in a list of two) and below zero.
  EXPECT_EQ(zv_list_ref(sc, l, 2), sc->nil);
  EXPECT_EQ(zv_list_ref(sc, l, -1), sc->nil);
  zv_pointer v = zv_eval_c_string(sc, "'v");
  // The setter returns the value it was given whether or not it stored it. Indexes 5 and -1 store
  // nothing, which the final (v b) confirms.
  EXPECT_EQ(zv_list_set(sc, l, 0, v), v);
  EXPECT_EQ(zv_list_set(sc, l, 5, small_ints[1]), small_ints[1]);
  EXPECT_EQ(zv_list_set(sc, l, -1, small_ints[1]), small_ints[1]);
  EXPECT_EQ(written(l), "(v b)");

  zv_pointer key = zv_eval_c_string(sc, "'b");
  // A hit returns the tail that starts at the matching pair, not the element; a miss returns #f.
  EXPECT_EQ(zv_memq(sc, key, l), cdr(l));
  EXPECT_EQ(zv_memq(sc, small_ints[1], l), sc->F);
  EXPECT_EQ(zv_memq(sc, key, sc->nil), sc->F);
  zv_gc_unprotect_at(sc, loc);

  zv_pointer al = zv_eval_c_string(sc, "(define al (list (list 1 2) (cons 'k 3) 7))");
  loc = zv_gc_protect(sc, al);
  zv_pointer k12 = zv_eval_c_string(sc, "(list 1 2)");
  EXPECT_EQ(zv_assoc(sc, k12, al), sc->F) << "an element's car is the key, not the element";
  zv_pointer k1 = zv_eval_c_string(sc, "1");
  // The first element is (1 2), so its key is 1, and the element itself comes back, not a copy.
  // The last element, 7, is no pair, and a search that finds nothing has to step over it.
  EXPECT_EQ(zv_assoc(sc, k1, al), car(al));
  EXPECT_EQ(zv_assq(sc, zv_eval_c_string(sc, "'k"), al), cadr(al));
  EXPECT_EQ(zv_assq(sc, zv_eval_c_string(sc, "'z"), al), sc->F);
  // A number in place of the list gives #f here and does not raise an error.
  EXPECT_EQ(zv_assoc(sc, k1, small_ints[5]), sc->F);
  // member compares whole elements by structure, so a freshly built (1 2) matches the first
  // element and the entire list is returned.
  EXPECT_EQ(zv_member(sc, zv_eval_c_string(sc, "(list 1 2)"), al), al);
  EXPECT_EQ(zv_member(sc, small_ints[7], al), cddr(al));
  EXPECT_EQ(zv_member(sc, small_ints[8], al), sc->F);
  EXPECT_EQ(zv_member(sc, small_ints[8], small_ints[1]), sc->F);
  zv_gc_unprotect_at(sc, loc);

  // Three pairs, with the cdr of the last set back to the first. The lookups of z and y match
  // nothing, so they end only if the search notices the cycle. The symbol x sits between the two
  // entries, so finding b also means passing a non-pair.
  zv_pointer circ = zv_eval_c_string(sc, "(let ((c (list '(a . 1) 'x '(b . 2)))) (set-cdr! (cddr c) c) c)");
  loc = zv_gc_protect(sc, circ);
  EXPECT_EQ(zv_assq(sc, zv_eval_c_string(sc, "'b"), circ), caddr(circ));
  EXPECT_EQ(zv_assq(sc, zv_eval_c_string(sc, "'z"), circ), sc->F);
  EXPECT_EQ(zv_assoc(sc, zv_eval_c_string(sc, "\"z\""), circ), sc->F);
  EXPECT_EQ(zv_memq(sc, zv_eval_c_string(sc, "'x"), circ), cdr(circ));
  EXPECT_EQ(zv_memq(sc, zv_eval_c_string(sc, "'y"), circ), sc->F);
  zv_gc_unprotect_at(sc, loc);
}

TEST_F(ListAccess, TypedVariantsAgreeWithTheirBuiltIns) {
  // These are global definitions because the argument strings below refer to l3, al and circ by
  // name. The keys of al are a symbol, a real, a string and a list, which gives eq, eqv and equal
  // comparison each something to tell apart.
  zv_eval_c_string(sc, "(define l3 '(a (b c) 3.5))");
  zv_eval_c_string(sc, "(define al '((a . 1) (2.5 . x) (\"s\" . y) ((1) . z)))");
  zv_eval_c_string(sc, "(define circ (let ((c (list 1 'b \"c\" 4.5))) (set-cdr! (cdddr c) c) c))");
  struct Case {
    const char *generic, *typed, *args;
  } cases[] = {
      {"list-ref", "t-list-ref-pp", "l3 1"},       {"list-ref", "t-list-ref-pp", "l3 3"},
      {"list-ref", "t-list-ref-pp", "l3 -1"},      {"list-ref", "t-list-ref-pp", "l3 'x"},
      {"list-ref", "t-list-ref-pp", "5 0"},        {"list-ref", "t-list-ref-pp", "'(a . b) 1"},
      {"list-ref", "t-list-ref-pi", "l3 2"},       {"list-ref", "t-list-ref-pi", "l3 3"},
      {"list-ref", "t-list-ref-pi", "'() 0"},      {"list-ref", "t-list-ref-pi-unchecked", "l3 0"},
      {"list-ref", "t-list-ref-pi-unchecked", "'(a . b) 1"},
      {"list-ref", "t-list-ref-pi", "circ 9"},
      {"list-tail", "t-list-tail", "l3 2"},        {"list-tail", "t-list-tail", "l3 4"},
      {"list-tail", "t-list-tail", "5 0"},         {"list-tail", "t-list-tail", "'(1 . 2) 1"},
      {"assq", "t-assq", "'a al"},                 {"assq", "t-assq", "'q al"},
      {"assq", "t-assq", "'a 5"},                  {"assv", "t-assv", "2.5 al"},
      {"assv", "t-assv", "'a '()"},                {"assv", "t-assv", "1 5"},
      {"assoc", "t-assoc", "\"s\" al"},            {"assoc", "t-assoc", "'(1) al"},
      {"assoc", "t-assoc", "'(2) al"},             {"assoc", "t-assoc", "1 '(1 (1 . 2))"},
      {"assoc", "t-assoc", "1 5"},                 {"assoc", "t-assoc", "1 '()"},
      {"memq", "t-memq", "'b circ"},               {"memq", "t-memq", "'z circ"},
      {"memq", "t-memq", "'z 5"},                  {"memv", "t-memv", "4.5 circ"},
      {"memv", "t-memv", "2 circ"},                {"memv", "t-memv", "'(1) '((1))"},
      {"memv", "t-memv", "1 'x"},                  {"member", "t-member", "\"c\" circ"},
      {"member", "t-member", "'(q) circ"},         {"member", "t-member", "'(1) '(2 (1))"},
      {"member", "t-member", "1 'x"},              {"member", "t-member", "1 '()"},
  };
  // The same argument text is pasted into both calls and evaluated once for each, so the two
  // variants see equal inputs.
  for (const Case &c : cases) {
    std::string args = c.args;
    EXPECT_EQ(outcome(std::string("(") + c.typed + " " + args + ")"),
              outcome(std::string("(") + c.generic + " " + args + ")"))
        << c.typed << " " << args;
  }
  // The loop shows only that both variants agree. These fixed answers also catch a change that
  // affects both in the same way.
  EXPECT_EQ(outcome("(t-assq 'a al)"), "(a . 1)");
  EXPECT_EQ(outcome("(t-list-ref-pp l3 3)"), "out-of-range");
  // The tail begins at the pair holding 4.5, the last of the four, so the cycle is written from
  // there: 4.5, then 1, b and "c", then back to the label.
  EXPECT_EQ(outcome("(t-memv 4.5 circ)"), "#1=(4.5 1 b \"c\" . #1#)");
  /* The setters, each on a fresh list, then the list itself. */
  const char *set_cases[] = {"1 'x", "3 'x", "-1 'x", "0 'y"};
  // Each string is an index and a value. For the three-element list, 1 and 0 are valid, 3 is one
  // past the end and -1 is negative.
  for (const char *a : set_cases) {
    for (const char *typed : {"t-list-set-pip", "t-list-set-pip-unchecked"}) {
      // The inner catch turns an error into its type so that l can still be returned beside it.
      // That shows whether a refused store left the list alone; with 1 'x the list part reads (1 x
      // 3).
      std::string want = outcome(std::string("(let ((l (list 1 2 3))) (list (catch #t (lambda () (list-set! l ") + a +
                                 ")) (lambda (t i) t)) l))");
      std::string got = outcome(std::string("(let ((l (list 1 2 3))) (list (catch #t (lambda () (") + typed + " l " +
                                a + ")) (lambda (t i) t)) l))");
      EXPECT_EQ(got, want) << typed << " " << a;
    }
  }
  EXPECT_EQ(outcome("(t-list-set-pip 5 0 1)"), outcome("(list-set! 5 0 1)"));
}

TEST_F(ListAccess, IndexAboveTheLimitIsTooLarge) {
  // Index 3 exists in a list of four, so with the limit at 2 the error can come only from the
  // limit and not from running off the end.
  zv_int old = sc->max_list_length;
  sc->max_list_length = 2;
  for (const char *call : {"(list-ref '(a b c d) 3)", "(t-list-ref-pi '(a b c d) 3)", "(list-tail '(a b c d) 3)",
                           "(list-set! (list 1 2 3 4) 3 0)", "(t-list-set-pip (list 1 2 3 4) 3 0)"})
    EXPECT_EQ(outcome(call), "out-of-range") << call;
  // The limit is inclusive: index 2 is still accepted when max_list_length is 2.
  EXPECT_EQ(outcome("(list-ref '(a b c d) 2)"), "c");
  // With the old limit back, the index refused above finds d, which shows that the limit alone was
  // the cause.
  sc->max_list_length = old;
  EXPECT_EQ(outcome("(list-ref '(a b c d) 3)"), "d");
}

} // namespace
