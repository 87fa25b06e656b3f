/* The C side of let construction and C pointers: the unlet table's contents,
 * the C entries zv_sublet, zv_inlet, zv_varlet, zv_openlet, zv_let_to_list,
 * the fast inlet forms and their chooser, and the c-pointer C interface
 * (type checks, the NULL address, weak fields of host-made pointers). */
#include <gtest/gtest.h>

#include <string>

#include "core/c_pointers.h"
#include "core/lets.h"
#include "core/symbols.h"
#include "data/lists.h"
#include "data/numbers.h"
#include "init_fixture.h"

namespace {

// Tests the C entries that build lets and C pointers, partly by direct calls and partly through
// small wrappers that SetUp defines as functions, so that program text can call them and catch
// their errors as formatted messages. The checked-pointer wrapper reads the expected type from
// this variable, which SetUp must fill before any call. The last two tests follow how a let's
// bindings enter their symbols' counts: for names bound only globally, not when the let is made
// but when code can first search it.
zv_pointer pointer_type_a = nullptr;

/* (checked-pointer p argnum): zv_c_pointer_with_type against pointer_type_a. */
zv_pointer checked_pointer(zv_scheme *sc, zv_pointer args) {
  // Passes the caller's argument number on, since the error message depends on it. The address
  // comes back as an integer, so program text can compare it: 7 stays 7 and NULL becomes 0.
  void *address = zv_c_pointer_with_type(sc, car(args), pointer_type_a, "checked-pointer", integer(cadr(args)));
  return make_integer(sc, zv_int(intptr_t(address)));
}

/* (c-varlet let symbol value) */
zv_pointer c_varlet(zv_scheme *sc, zv_pointer args) { return zv_varlet(sc, car(args), cadr(args), caddr(args)); }

// Calls the two-argument form directly, without the chooser, so its own argument checks are
// reached.
zv_pointer two_inlet(zv_scheme *sc, zv_pointer args) { return inlet_p_pp(sc, car(args), cadr(args)); }

class LetBuild : public InitScheme {
protected:
  void SetUp() override {
    InitScheme::SetUp();
    // Types are compared by address, so this has to be the symbol of the interpreter now in use.
    pointer_type_a = zv_make_symbol(sc, "type-a");
    // Two required arguments, none optional and no rest list, so the wrapper can take car and cadr
    // without checking.
    zv_define_function(sc, "checked-pointer", checked_pointer, 2, 0, false, "");
    zv_define_function(sc, "c-varlet", c_varlet, 3, 0, false, "");
    zv_define_function(sc, "two-inlet", two_inlet, 2, 0, false, "");
  }
  // The handler applies format to the error's info list, giving (type "message") in written form.
  // If the form raises no error, its own value is written instead.
  std::string caught(const char *form) {
    std::string text = std::string("(catch #t (lambda () ") + form +
                       ") (lambda (type info) (list type (apply format #f info))))";
    return eval_written(text.c_str());
  }
};

TEST_F(LetBuild, UnletTableHoldsBuiltinSlotsOfSyntaxAndCFunctions) {
  // Running the form first makes sure that the table has been built before its fields are read.
  eval("(unlet)");
  ASSERT_NE(sc->unlet, nullptr);
  EXPECT_EQ(type(sc->unlet), T_VECTOR);
  EXPECT_TRUE(is_unheap(sc->unlet));
  zv_pointer *table = sc->unlet->object.vector.elements.objects;
  // The first entry is the exception: else has the value #t, neither syntax nor a function, so the
  // loop below starts at 1.
  EXPECT_EQ(table[0], builtin_slot(sc->else_symbol));
  EXPECT_EQ(slot_value(table[0]), sc->T);
  zv_int n = 1;
  bool saw_car = false, saw_if = false;
  // The bound of 512 keeps the loop inside the table should the end marker not be met.
  for (; n < 512 && is_slot(table[n]); n++) {
    zv_pointer sym = slot_symbol(table[n]);
    uint8_t t = type(slot_value(table[n]));
    EXPECT_TRUE(t == T_SYNTAX || t == T_C_FUNCTION || t == T_C_RST_NO_REQ_FUNCTION) << symbol_name(sym);
    EXPECT_FALSE(is_gensym(sym));
    saw_car |= sym == sc->car_symbol;
    saw_if |= sym == sc->if_symbol;
  }
  EXPECT_TRUE(saw_car);
  EXPECT_TRUE(saw_if);
  /* the table is not full: a reader meets its end marker */
  ASSERT_LT(n, 512);
  EXPECT_EQ(table[n], sc->nil);
}

TEST_F(LetBuild, CEntriesBuildAndListLets) {
  zv_pointer a = zv_make_symbol(sc, "a"), b = zv_make_symbol(sc, "b");
  zv_pointer bindings = zv_list(sc, 4, a, zv_make_integer(sc, 1), zv_make_keyword(sc, "b"), zv_make_integer(sc, 2));
  // The list is held only by a C local, so it is protected across the allocations that follow; the
  // location is needed later to release it.
  zv_int loc = zv_gc_protect(sc, bindings);
  zv_pointer e = zv_inlet(sc, bindings);
  zv_int loc_e = zv_gc_protect(sc, e);
  EXPECT_TRUE(zv_is_let(e));
  EXPECT_EQ(written(zv_let_to_list(sc, e)), "((a . 1) (b . 2))");
  zv_pointer three = zv_varlet(sc, e, b, zv_make_integer(sc, 3));
  EXPECT_EQ(three, zv_let_ref(sc, e, b));
  // varlet puts a new slot in front without removing the old one. Lookup now gives 3 for b, while
  // the earlier 2 still appears in the list.
  EXPECT_EQ(written(zv_let_to_list(sc, e)), "((b . 3) (a . 1) (b . 2))");

  zv_pointer inner = zv_sublet(sc, e, sc->nil);
  EXPECT_EQ(zv_outlet(sc, inner), e);
  EXPECT_EQ(zv_let_to_list(sc, inner), sc->nil);
  /* () as the let: a top-level let */
  EXPECT_EQ(zv_outlet(sc, zv_sublet(sc, sc->nil, sc->nil)), sc->rootlet);

  EXPECT_FALSE(zv_is_openlet(e));
  EXPECT_EQ(zv_openlet(sc, e), e);
  EXPECT_TRUE(zv_is_openlet(e));
  zv_gc_unprotect_at(sc, loc_e);
  zv_gc_unprotect_at(sc, loc);

  /* zv_let_to_list leaves the caller's w as it was */
  zv_pointer w = zv_list(sc, 1, a);
  // A recognizable value is left in w to show that listing a let puts it back.
  sc->w = w;
  zv_let_to_list(sc, sc->zv_let);
  EXPECT_EQ(sc->w, w);
  sc->w = sc->nil;
}

TEST_F(LetBuild, VarletCEntryChecksItsArguments) {
  EXPECT_EQ(caught("(c-varlet 1 'a 2)"),
            "(wrong-type-arg \"varlet first argument, 1, is an integer but should be a let (environment)\")");
  EXPECT_EQ(caught("(c-varlet (inlet) 1 2)"),
            "(wrong-type-arg \"varlet second argument, 1, is an integer but should be a symbol\")");
  EXPECT_EQ(caught("(c-varlet (inlet) 'lambda 2)"),
            "(wrong-type-arg \"varlet second argument, lambda, is a symbol but should be a non-syntactic name\")");
  eval("(define c-varlet-global 1)");
  // On the rootlet an existing global is given the new value, and a name with no global yet gets
  // one.
  EXPECT_EQ(eval_written("(begin (c-varlet (rootlet) 'c-varlet-global 2) (c-varlet (rootlet) 'c-varlet-new 3) "
                         "(list c-varlet-global c-varlet-new))"),
            "(2 3)");
}

TEST_F(LetBuild, FastInletForms) {
  // Two arguments mean either one name with its value, as here, or two pairs, as in the next
  // check.
  EXPECT_EQ(eval_written("(let->list (two-inlet :a 1))"), "((a . 1))");
  EXPECT_EQ(eval_written("(let->list (two-inlet '(a . 1) '(b . 2)))"), "((a . 1) (b . 2))");
  EXPECT_EQ(caught("(two-inlet 'pi 1)"),
            "(wrong-type-arg \"inlet first argument, pi, is a symbol but should be a non-constant symbol\")");
  EXPECT_EQ(caught("(two-inlet 'if 1)"),
            "(wrong-type-arg \"inlet first argument, if, is a symbol but should be a non-syntactic name\")");
  zv_pointer f = zv_make_function(sc, "fallback", checked_pointer, 0, 0, true, "");
  // Nothing else refers to f, so it is kept in temp6 while the let is built and released
  // afterwards.
  sc->temp6 = f;
  zv_pointer e = inlet_p_pp(sc, sc->let_ref_fallback_symbol, f);
  EXPECT_TRUE(is_let(e));
  // Binding this name marks the let as having a fallback without further steps by the caller.
  EXPECT_TRUE(has_flag(e, T_LET_REF_FALLBACK));
  sc->temp6 = sc->nil;

  zv_pointer a = zv_make_symbol(sc, "a"), b = zv_make_symbol(sc, "b");
  // The count is of the arguments that follow, not of bindings: 4 stands for two names and two
  // values.
  e = g_local_inlet(sc, 4, a, zv_make_integer(sc, 1), zv_make_keyword(sc, "b"), zv_make_integer(sc, 2));
  sc->temp6 = e;
  EXPECT_EQ(written(zv_let_to_list(sc, e)), "((a . 1) (b . 2))");
  EXPECT_EQ(let_outlet(e), sc->nil);
  sc->temp6 = sc->nil;

  zv_pointer args = zv_list(sc, 4, a, zv_make_integer(sc, 1), b, zv_make_integer(sc, 2));
  zv_int loc = zv_gc_protect(sc, args);
  sc->temp6 = g_simple_inlet(sc, args);
  EXPECT_EQ(written(zv_let_to_list(sc, sc->temp6)), "((a . 1) (b . 2))");
  sc->temp6 = sc->nil;
  zv_gc_unprotect_at(sc, loc);
}

TEST_F(LetBuild, InletChooserTakesOnlyPlainQuotedNamesAndKeywords) {
  zv_pointer f = slot_value(global_slot(sc->inlet_symbol));
  // A separate function cell, so that the chooser's answer can be recognized by its address.
  zv_pointer simple = zv_make_function(sc, "inlet", g_simple_inlet, 0, 0, true, "");
  zv_pointer saved = sc->simple_inlet;
  sc->simple_inlet = simple;
  // The refused forms each break one condition: a name without a value, an unquoted name, a syntax
  // name, a fallback name, a pair, or a quote with two arguments.
  struct {
    const char *form;
    bool simple;
  } cases[] = {
      {"(inlet 'a 1 :b 2)", true},     {"(inlet 'a 1 'b)", false},          {"(inlet 'a)", false},
      {"(inlet a 1)", false},          {"(inlet 'if 1)", false},            {"(inlet 'let-ref-fallback 1)", false},
      {"(inlet :let-set-fallback 1)", false}, {"(inlet '(a . 1) 2)", false}, {"(inlet (quote a b) 1)", false},
  };
  for (auto &c : cases) {
    // The leading quote makes the form come back as data instead of being run.
    zv_pointer expr = zv_eval_c_string(sc, (std::string("'") + c.form).c_str());
    // The head is not an argument: (inlet 'a 1 :b 2) has length 5, so n is 4.
    int32_t n = int32_t(zv_list_length(sc, expr) - 1);
    EXPECT_EQ(inlet_chooser(sc, f, n, expr, true) == simple, c.simple) << c.form;
    EXPECT_EQ(inlet_chooser(sc, f, n, expr, false), f) << c.form;
  }
  sc->simple_inlet = saved;
}

TEST_F(LetBuild, CPointerCInterface) {
  int target = 0;
  // Only the address of target matters; it is compared and never read through.
  zv_pointer p = zv_make_c_pointer_with_type(sc, &target, pointer_type_a, sc->T);
  EXPECT_TRUE(zv_is_c_pointer(p));
  EXPECT_TRUE(zv_is_c_pointer_of_type(p, pointer_type_a));
  EXPECT_FALSE(zv_is_c_pointer_of_type(p, sc->F));
  // The type given is #f and so is the object, which still does not match: the object has to be a
  // C pointer first.
  EXPECT_FALSE(zv_is_c_pointer_of_type(sc->F, sc->F));
  EXPECT_EQ(zv_c_pointer(p), &target);
  EXPECT_EQ(zv_c_pointer_type(p), pointer_type_a);
  EXPECT_EQ(zv_c_pointer_type(sc->T), nullptr);
  EXPECT_EQ(zv_c_pointer_with_type(sc, p, pointer_type_a, "f", 1), &target);

  zv_pointer q = zv_make_c_pointer(sc, &target);
  // Fields the caller did not give hold #f rather than a null pointer.
  EXPECT_EQ(q->object.cptr.c_type, sc->F);
  EXPECT_EQ(q->object.cptr.info, sc->F);
  EXPECT_EQ(q->object.cptr.weak1, sc->F);
  EXPECT_EQ(q->object.cptr.weak2, sc->F);
}

TEST_F(LetBuild, CPointerWithTypeErrors) {
  /* a NULL address passes whatever its type */
  EXPECT_EQ(eval_written("(checked-pointer (c-pointer 0 'other) 1)"), "0");
  EXPECT_EQ(eval_written("(checked-pointer (c-pointer 7 'type-a) 1)"), "7");
  // Argument number 0 leaves the position out of the message, while 2 in the next check puts in
  // "second argument".
  EXPECT_EQ(caught("(checked-pointer (c-pointer 7 'other) 0)"),
            "(wrong-type-arg \"\\\"checked-pointer\\\" argument is a pointer of type other, but expected type-a\")");
  EXPECT_EQ(caught("(checked-pointer (c-pointer 7 'other) 2)"),
            "(wrong-type-arg \"\\\"checked-pointer\\\" second argument got a pointer of type other, but expected "
            "type-a\")");
  EXPECT_EQ(caught("(checked-pointer 5 1)"),
            "(wrong-type-arg \"checked-pointer first argument, 5, is an integer but should be a c-pointer\")");
}

/* ---- counts of bindings in lets made at top level ---- */

/* A let made at top level leaves its bindings of names bound only globally
 * out of their counts until code can search it: each of these forms (with e
 * bound to the let) or C calls makes it searchable. */
TEST_F(LetBuild, TopLevelLetsCountBindingsOfGlobalNamesOnceTheyCanBeSearched) {
  // With a null run, how is program text to evaluate with e bound to the let; otherwise how is
  // only a label for the trace.
  struct reach {
    const char *how;
    void (*run)(zv_scheme *sc, zv_pointer e);
  };
  // The zv_set_curlet entry calls it twice: the inner call returns the previous curlet and the
  // outer one puts it back.
  static const reach reaches[] = {
      {"(with-let e 1)", nullptr},
      {"(eval 1 e)", nullptr},
      {"(eval-string \"1\" e)", nullptr},
      {"(sublet e 'y 2)", nullptr},
      {"(set! (outlet (inlet 'y 2)) e)", nullptr},
      {"zv_eval", [](zv_scheme *sc, zv_pointer e) { zv_eval(sc, small_ints[1], e); }},
      {"zv_eval_c_string_with_environment",
       [](zv_scheme *sc, zv_pointer e) { zv_eval_c_string_with_environment(sc, "1", e); }},
      {"zv_load_c_string_with_environment",
       [](zv_scheme *sc, zv_pointer e) { zv_load_c_string_with_environment(sc, "1", 1, e); }},
      {"zv_set_curlet", [](zv_scheme *sc, zv_pointer e) { zv_set_curlet(sc, zv_set_curlet(sc, e)); }},
      {"zv_sublet", [](zv_scheme *sc, zv_pointer e) { zv_sublet(sc, e, sc->nil); }},
  };
  /* the general inlet (the name twice), the fast one that a classified body
   * calls, and the two-argument one; "other" has no global binding */
  struct maker {
    // name_bindings is how many slots the let has for NAME, and other_bindings is how far the
    // count of other rises as soon as the let is made.
    const char *text;
    uint32_t name_bindings, other_bindings;
  };
  static const maker makers[] = {{"(inlet 'NAME 1 'other 2 'NAME 3)", 2, 1},
                                 {"((lambda () (inlet 'NAME 1 'other 2)))", 1, 1},
                                 {"(two-inlet 'NAME 1)", 1, 0}};
  zv_pointer e_symbol = zv_make_symbol(sc, "e"), other = zv_make_symbol(sc, "other");
  // Numbers a new name for each pair of maker and reach, 3 times 10 in all, because a name's count
  // and global-only state would carry over into the next round.
  int round = 0;
  for (const maker &m : makers)
    for (const reach &r : reaches) {
      std::string name = "global-only-" + std::to_string(round++), make = m.text;
      // Ends because the replacement text does not itself contain NAME.
      for (size_t at; (at = make.find("NAME")) != std::string::npos;) make.replace(at, 4, name);
      SCOPED_TRACE(make + " then " + r.how);
      eval(("(define (" + name + " x) x)").c_str());
      zv_pointer sym = zv_make_symbol(sc, name.c_str());
      ASSERT_TRUE(binding_is_global_only(sym));
      // The symbol other is shared by all rounds and its count keeps growing, so it is checked by
      // difference.
      uint32_t other_count = symbol_ctr(other);
      zv_pointer e = keep(eval(make.c_str()));
      zv_define(sc, sc->nil, e_symbol, e);
      // Just the global definition has been counted so far, even where the let already binds the
      // name twice.
      EXPECT_EQ(symbol_ctr(sym), 1u);
      EXPECT_TRUE(binding_is_global_only(sym));
      EXPECT_FALSE(has_flag(sym, T_GLOBAL)) << "methods are looked for at once";
      EXPECT_EQ(symbol_ctr(other), other_count + m.other_bindings) << "counted at once";
      /* reading, extending and opening the let does not search it */
      eval(("(list (let-ref e '" + name + ") (varlet e 'z 3) (openlet e) (" + name + " 4))").c_str());
      EXPECT_TRUE(binding_is_global_only(sym));
      if (r.run)
        r.run(sc, e);
      else
        eval(r.how);
      EXPECT_FALSE(binding_is_global_only(sym));
      // The global binding plus the let's own: 1 + 2 = 3 for the general inlet, 1 + 1 = 2 for the
      // other two.
      EXPECT_EQ(symbol_ctr(sym), 1 + m.name_bindings);
      EXPECT_FALSE(has_flag(e, T_UNCOUNTED));
      // Where the name is bound to 1 and then to 3, the first binding wins, so each maker gives 1.
      EXPECT_EQ(eval_written(("(with-let e " + name + ")").c_str()), "1") << "the let's own binding";
      // with-let has just entered the let again, and the count must not rise a second time.
      EXPECT_EQ(symbol_ctr(sym), 1 + m.name_bindings) << "counted once";
    }
}

/* An open let with a method named like a built-in leaves the built-in's
 * global binding the only one that code elsewhere can reach. */
TEST_F(LetBuild, AnOpenLetLeavesItsMethodNamesGlobalOnlyUntilEntered) {
  zv_pointer plus = zv_make_symbol(sc, "+");
  ASSERT_TRUE(binding_is_global_only(plus));
  keep(eval("(define open (openlet (inlet '+ (lambda args 'method))))"));
  EXPECT_TRUE(binding_is_global_only(plus));
  // The open let's method answers the first call. The plain sum gives 3, and the loop adds 0, 1
  // and 2 to give 3 with the built-in.
  EXPECT_EQ(eval_written("(list (+ open 1) (+ 1 2) (let loop ((i 0) (s 0)) (if (< i 3) (loop (+ i 1) (+ s i)) s)))"),
            "(method 3 3)");
  EXPECT_TRUE(binding_is_global_only(plus));
  // Inside the let, + means the let's own binding, so even two integers get the method's answer.
  EXPECT_EQ(eval_written("(with-let open (+ 1 2))"), "method");
  EXPECT_FALSE(binding_is_global_only(plus));
}

} // namespace
