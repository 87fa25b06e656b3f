// Type names and the prepackaged errors: the type-name table and its words
// for ports, open lets and broken cells, the four info lists each raiser
// fills, the C-callable raisers, the stable copy zv_error makes of scratch
// info, and host text that is never read as a format control string.
#include <gtest/gtest.h>

#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "core/gc.h"
#include "core/lets.h"
#include "core/scratch.h"
#include "core/symbols.h"
#include "data/lists.h"
#include "data/numbers.h"
#include "data/strings.h"
#include "eval/error.h"
#include "fixture.h"
#include "io/ports.h"
#include "port_fixture.h"

#ifdef ZV_DEBUG
#include "core/blocks.h"
#endif

namespace {

// The tests read an error in two places: the slot sc->error_data, which is what a handler sees,
// and the permanent lists hanging off sc that the raisers fill. Keeping the two apart is what lets
// a test tell scratch info from a stable copy.
class Errors : public StandardPortsScheme {
protected:
  // The base SetUp has to come first, because both steps after it work on sc. The slot starts as
  // F, the same value the collector test expects to find in it again after a collection.
  void SetUp() override {
    StandardPortsScheme::SetUp();
    init_prepackaged_errors(sc);
    sc->error_data = make_slot(sc, make_symbol(sc, "error-data"), sc->F);
  }

  // The length comes from strlen, so the text stops at the first zero byte. The new string is held
  // by nothing but the caller, which is why tests that keep one across later raises put it on the
  // protect stack.
  zv_pointer str(const char *s) { return make_string_with_length(sc, s, zv_int(strlen(s))); }
  // Reads the slot afresh at every call. A test that needs an older error's info must save the
  // pointer before the next raise replaces it.
  zv_pointer data() { return slot_value(sc->error_data); }
  // Gives back the error type that catch_zv_error reports, to be compared with a symbol such as
  // sc->out_of_range_symbol. The info has to be fetched separately through data().
  template <typename F> zv_pointer raised(F f) { return catch_zv_error(sc, f); }

  /* A list's elements as text: strings as themselves, integers in decimal,
   * anything else as "#"; used to compare whole info lists at once. */
  static std::vector<std::string> texts(zv_pointer lst) {
    // The walk ends at the first cdr that is not a pair, so a dotted tail is left out, and a
    // cyclic list would never end. That is why the dotted and cyclic cases are checked by hand.
    // For example ("~S" 2 foo), with foo a symbol, gives {"~S", "2", "#"}.
    std::vector<std::string> v;
    for (; is_pair(lst); lst = cdr(lst)) {
      zv_pointer x = car(lst);
      if (is_string(x))
        v.emplace_back(string_value(x), size_t(string_length(x)));
      else if (is_integer(x))
        v.push_back(std::to_string(integer(x)));
      else
        v.push_back("#");
    }
    return v;
  }
  // There is no type check, so callers first make sure that s is a string. The stored length is
  // used instead of relying on a terminating zero.
  static std::string text(zv_pointer s) { return std::string(string_value(s), size_t(string_length(s))); }
  // Counts from 0, where element 0 is the template of an info list. There is no bounds check: i
  // must be smaller than the number of pairs.
  static zv_pointer nth(zv_pointer lst, int i) {
    while (i-- > 0) lst = cdr(lst);
    return car(lst);
  }
  // Compares addresses, not text, so a lasting copy with the same characters is not taken for a
  // wrapper. The fixed number of steps ends the walk, since a ring has no last pair to test for.
  // Only string wrappers are covered; temporary integers need another check.
  bool is_wrapper(zv_pointer p) {
    zv_pointer r = sc->string_wrappers;
    for (int i = 0; i < STRING_WRAPPERS; i++, r = cdr(r))
      if (car(r) == p) return true;
    return false;
  }
};

using strings = std::vector<std::string>;

/* ---- type names ---- */

TEST_F(Errors, TypeNameTableHasEveryCodeWithAndWithoutArticle) {
  // The row number is the type code, so the order of the rows is part of the test: row 0 is the
  // free cell and row 1 the pair. Column 0 is the form with an article and column 1 the bare word.
  // Some words, such as "boolean" and "nil", are the same in both columns, and the last two codes
  // share one name.
  static const char *const expected[49][2] = {
      {"a free cell", "free-cell"},
      {"a pair", "pair"},
      {"nil", "nil"},
      {"the unused object", "#<unused>"},
      {"an undefined object", "undefined"},
      {"the unspecified object", "#<unspecified>"},
      {"the end-of-file object", "#<eof>"},
      {"boolean", "boolean"},
      {"a character", "character"},
      {"syntactic", "syntax"},
      {"a symbol", "symbol"},
      {"an integer", "integer"},
      {"a ratio", "ratio"},
      {"a real", "real"},
      {"a complex number", "complex-number"},
      {"a big integer", "big-integer"},
      {"a big ratio", "big-ratio"},
      {"a big real", "big-real"},
      {"a big complex number", "big-complex-number"},
      {"a string", "string"},
      {"a c_object", "c-object"},
      {"a vector", "vector"},
      {"an int-vector", "int-vector"},
      {"a float-vector", "float-vector"},
      {"a byte-vector", "byte-vector"},
      {"a catch", "catch"},
      {"a dynamic-wind", "dynamic-wind"},
      {"a hash-table", "hash-table"},
      {"a let", "let"},
      {"an iterator", "iterator"},
      {"a stack", "stack"},
      {"an internal counter", "internal-counter"},
      {"a slot (variable binding)", "slot"},
      {"a c-pointer", "c-pointer"},
      {"an output port", "output-port"},
      {"an input port", "input-port"},
      {"a random-state", "random-state"},
      {"a continuation", "continuation"},
      {"a goto (from call-with-exit)", "goto"},
      {"a function", "function"},
      {"a function*", "function*"},
      {"a macro", "macro"},
      {"a macro*", "macro*"},
      {"a bacro", "bacro"},
      {"a bacro*", "bacro*"},
      {"a c-macro", "c-macro"},
      {"a c-function*", "c-function*"},
      {"a c-function", "c-function"},
      {"a c-function", "c-function"},
  };
  for (int i = 0; i < 49; i++) {
    SCOPED_TRACE(i);
    EXPECT_STREQ(type_name_from_type(i, INDEFINITE_ARTICLE), expected[i][0]);
    EXPECT_STREQ(type_name_from_type(i, NO_ARTICLE), expected[i][1]);
    zv_pointer entry = sc->prepackaged_type_names[i];
    // ASSERT rather than EXPECT: text() on the next line would read through a null or non-string
    // entry.
    ASSERT_TRUE(entry && is_string(entry));
    EXPECT_EQ(text(entry), expected[i][0]);
    // One cell per type serves all the errors that name that type, so a changed or collected entry
    // would spoil later messages.
    EXPECT_TRUE(is_immutable(entry) && is_unheap(entry)) << "permanent";
  }
  // The table has codes 0 to 48, so 49 is the first code past its end and -1 the last one before
  // its start. Both must give a null pointer instead of reading outside the table.
  EXPECT_EQ(type_name_from_type(49, INDEFINITE_ARTICLE), nullptr);
  EXPECT_EQ(type_name_from_type(-1, NO_ARTICLE), nullptr);

  /* a cell whose type code is out of range */
  zv_cell broken;
  // The cell lives on the C++ stack and is zeroed first, so whatever the naming functions look at
  // is defined. Code 60 lies beyond the 49 known ones. The fallback words differ by route:
  // prepackaged_type_name has its own text, while the other two share one.
  memset(&broken, 0, sizeof broken);
  set_full_type(&broken, 60);
  EXPECT_STREQ(type_name(sc, &broken, INDEFINITE_ARTICLE), "messed up object");
  EXPECT_EQ(text(prepackaged_type_name(sc, &broken)), "unknown type!");
  EXPECT_EQ(text(type_name_string(sc, &broken)), "messed up object");
}

TEST_F(Errors, MakeTypeNameChoosesTheArticleAndGrowsItsBuffer) {
  struct {
    const char *name;
    article_t article;
    const char *expected;
  } cases[] = {
      {"input string port", INDEFINITE_ARTICLE, "an input string port"},
      {"point", INDEFINITE_ARTICLE, "a point"},
      {"Apple", INDEFINITE_ARTICLE, "a Apple"}, /* only lower-case vowels take "an" */
      {"umbrella", INDEFINITE_ARTICLE, "an umbrella"},
      {"point", NO_ARTICLE, "point"},
      {nullptr, INDEFINITE_ARTICLE, "a "},
      {nullptr, NO_ARTICLE, ""},
  };
  // Each result is compared before the next call, because the returned text lives in a buffer
  // belonging to sc that the next call writes again. The null name counts as empty, which leaves
  // just the article and its space, "a ".
  for (auto &c : cases) EXPECT_STREQ(make_type_name(sc, c.name, c.article), c.expected) << c.expected;

  // 5000 letters, the two characters of "a " and the closing zero need 5003 bytes, so a buffer of
  // the 5008 asked for below holds them.
  std::string long_name(5000, 'x');
  const char *t = make_type_name(sc, long_name.c_str(), INDEFINITE_ARTICLE);
  EXPECT_EQ(std::string(t), "a " + long_name);
  EXPECT_GE(sc->typnam_len, 5008);
  // A short name after a long one must end at its own closing zero; otherwise the x's left in the
  // buffer would show behind it.
  EXPECT_STREQ(make_type_name(sc, "octopus", INDEFINITE_ARTICLE), "an octopus") << "reused";
}

TEST_F(Errors, PortsAreNamedByKindExceptThroughTheTableOnly) {
  zv_pointer in = zv_open_input_string(sc, "(1 2)");
  zv_pointer out = zv_open_output_string(sc);
  // The protect stack is last in, first out: in goes on before out, so out has to come off before
  // in at the end of the test.
  zv_gc_protect_via_stack(sc, in);
  zv_gc_protect_via_stack(sc, out);
  EXPECT_STREQ(type_name(sc, in, INDEFINITE_ARTICLE), "an input string port");
  EXPECT_STREQ(type_name(sc, in, NO_ARTICLE), "input string port");
  EXPECT_STREQ(type_name(sc, out, INDEFINITE_ARTICLE), "an output string port");
  // These two compare cells, not characters: the permanent string for the port's kind must come
  // back itself.
  EXPECT_EQ(prepackaged_type_name(sc, in), an_input_string_port_string);
  EXPECT_EQ(prepackaged_type_name(sc, out), an_output_string_port_string);
  // type_name_string goes by the type code alone. Both string and other input ports share that
  // code, so the word "string" is lost here.
  EXPECT_EQ(text(type_name_string(sc, in)), "an input port");

  /* the prepackaged raiser names the kind; the C entry uses the table */
  raised([&] { simple_wrong_type_arg_error_prepackaged(sc, str("read"), in, sc->unused, a_thunk_string); });
  // Without a position the info is template, caller, argument, type name, wanted type, so the type
  // name is element 3. Passing sc->unused as the given name makes the raiser look the name up
  // itself.
  EXPECT_EQ(text(nth(data(), 3)), "an input string port");
  raised([&] { zv_wrong_type_arg_error(sc, "read", 1, in, "a thunk"); });
  // The position number adds one element after the caller, which moves the type name to element 4.
  EXPECT_EQ(text(nth(data(), 4)), "an input port");
  zv_gc_unprotect_via_stack(sc, out);
  zv_gc_unprotect_via_stack(sc, in);
}

TEST_F(Errors, OpenLetsAreNamedByTheirClassName) {
  zv_pointer point = make_symbol(sc, "point");
  // A let becomes an open let here through two things: the class-name slot holding the symbol
  // point, and the methods flag set below.
  zv_pointer e = make_let_with_slot(sc, sc->nil, sc->class_name_symbol, point);
  zv_gc_protect_via_stack(sc, e);
  set_has_methods(e);

  // With the flag off, the class-name slot must be ignored although the let itself is still marked
  // as having methods.
  sc->has_openlets = false;
  EXPECT_EQ(text(prepackaged_type_name(sc, e)), "a let") << "no method lookup while open lets are off";
  sc->has_openlets = true;
  // The answer is the symbol's own name cell, not a string built for the occasion.
  EXPECT_EQ(prepackaged_type_name(sc, e), symbol_name_cell(point));
  EXPECT_STREQ(type_name(sc, e, INDEFINITE_ARTICLE), "a point");
  EXPECT_STREQ(type_name(sc, e, NO_ARTICLE), "point");
  EXPECT_EQ(text(type_name_string(sc, e)), "a let") << "the table only";

  // The slot exists but holds the integer 3, which has no symbol name to use, so naming has to
  // fall back to the table's "a let".
  zv_pointer odd = make_let_with_slot(sc, sc->nil, sc->class_name_symbol, zv_make_integer(sc, 3));
  set_has_methods(odd);
  EXPECT_EQ(text(prepackaged_type_name(sc, odd)), "a let") << "a class-name that is no symbol";
  EXPECT_STREQ(type_name(sc, odd, INDEFINITE_ARTICLE), "a let");
  zv_gc_unprotect_via_stack(sc, e);
}

/* ---- the raisers ---- */

TEST_F(Errors, EachRaiserFillsItsOwnInfoListAfterTheTemplate) {
  // The argument is an integer and the wanted type a pair, so the looked-up name "an integer" and
  // the given description "a pair" cannot be mixed up in the results.
  zv_pointer caller = str("car"), arg = zv_make_integer(sc, 1), descr = sc->prepackaged_type_names[T_PAIR];
  zv_gc_protect_via_stack(sc, caller);
  // The prepackaged raisers take the position as a cell, while the nr raisers in the same table
  // take a plain C number.
  zv_pointer two = small_ints[2];
  // symbol and list are addresses of fields in sc, so their values are read after the raise rather
  // than when the table is built. std::function lets raisers with different parameters share one
  // table.
  struct {
    const char *what;
    std::function<void()> raise;
    zv_pointer *symbol, *list;
    strings expected;
  } cases[] = {
      {"wrong type", [&] { wrong_type_arg_error_prepackaged(sc, caller, two, arg, sc->unused, descr); },
       &sc->wrong_type_arg_symbol, &sc->wrong_type_arg_info,
       {"~A ~:D argument, ~S, is ~A but should be ~A", "car", "2", "1", "an integer", "a pair"}},
      {"wrong type, given name", [&] { wrong_type_arg_error_prepackaged(sc, caller, two, arg, descr, descr); },
       &sc->wrong_type_arg_symbol, &sc->wrong_type_arg_info,
       {"~A ~:D argument, ~S, is ~A but should be ~A", "car", "2", "1", "a pair", "a pair"}},
      {"simple wrong type", [&] { simple_wrong_type_arg_error_prepackaged(sc, caller, arg, sc->unused, descr); },
       &sc->wrong_type_arg_symbol, &sc->simple_wrong_type_arg_info,
       {"~A argument, ~S, is ~A but should be ~A", "car", "1", "an integer", "a pair"}},
      {"out of range", [&] { out_of_range_error_prepackaged(sc, caller, two, arg, its_too_large_string); },
       &sc->out_of_range_symbol, &sc->out_of_range_info,
       {"~A ~:D argument, ~S, is out of range (~A)", "car", "2", "1", "it is too large"}},
      {"simple out of range", [&] { simple_out_of_range_error_prepackaged(sc, caller, arg, its_negative_string); },
       &sc->out_of_range_symbol, &sc->simple_out_of_range_info,
       {"~A argument, ~S, is out of range (~A)", "car", "1", "it is negative"}},
      {"nr with position", [&] { wrong_type_error_nr(sc, sc->car_symbol, 2, arg, descr); },
       &sc->wrong_type_arg_symbol, &sc->wrong_type_arg_info,
       {"~A ~:D argument, ~S, is ~A but should be ~A", "car", "2", "1", "an integer", "a pair"}},
      {"nr without position", [&] { wrong_type_error_nr(sc, caller, 0, arg, descr); },
       &sc->wrong_type_arg_symbol, &sc->simple_wrong_type_arg_info,
       {"~A argument, ~S, is ~A but should be ~A", "car", "1", "an integer", "a pair"}},
      {"range nr", [&] { out_of_range_error_nr(sc, sc->car_symbol, 9000, arg, its_too_large_string); },
       &sc->out_of_range_symbol, &sc->out_of_range_info,
       {"~A ~:D argument, ~S, is out of range (~A)", "car", "9000", "1", "it is too large"}},
      {"range nr without position", [&] { out_of_range_error_nr(sc, caller, -4, arg, its_too_large_string); },
       &sc->out_of_range_symbol, &sc->simple_out_of_range_info,
       {"~A argument, ~S, is out of range (~A)", "car", "1", "it is too large"}},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(raised(c.raise), *c.symbol);
    // The permanent list and the info in error_data must read the same here, since no other error
    // has come between to refill the list.
    EXPECT_EQ(texts(*c.list), c.expected) << "the permanent list is filled in place";
    EXPECT_EQ(texts(data()), c.expected) << "what a handler sees";
    // Finds the argument's place from the expected texts. With no position, element 2 is the
    // argument, "1"; with a position, element 2 is "2" or "9000" and the argument is element 3.
    // This works only while no case uses position 1.
    EXPECT_EQ(nth(data(), c.expected[2] == "1" ? 2 : 3), arg) << "the argument itself";
  }
  zv_gc_unprotect_via_stack(sc, caller);
}

// A positive argument number selects the template with ~:D. Zero and negative numbers both mean
// that the position is unknown and select the shorter one, so -2 gives the same texts as 0.
TEST_F(Errors, CEntriesChooseTheTemplateByArgumentNumber) {
  // A symbol shows as "#" in texts(), which keeps the argument distinct from the strings around
  // it, while its type name still reads "a symbol".
  zv_pointer sym = make_symbol(sc, "foo");
  struct {
    zv_int arg_n;
    bool range;
    strings expected;
  } cases[] = {
      {3, false, {"~A ~:D argument, ~S, is ~A but should be ~A", "my-func", "3", "#", "a symbol", "a thunk"}},
      {0, false, {"~A argument, ~S, is ~A but should be ~A", "my-func", "#", "a symbol", "a thunk"}},
      {-2, false, {"~A argument, ~S, is ~A but should be ~A", "my-func", "#", "a symbol", "a thunk"}},
      {100000, true, {"~A ~:D argument, ~S, is out of range (~A)", "my-func", "100000", "#", "a thunk"}},
      {0, true, {"~A argument, ~S, is out of range (~A)", "my-func", "#", "a thunk"}},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.arg_n);
    zv_pointer type = raised([&] {
      if (c.range)
        zv_out_of_range_error(sc, "my-func", c.arg_n, sym, "a thunk");
      else
        zv_wrong_type_arg_error(sc, "my-func", c.arg_n, sym, "a thunk");
    });
    EXPECT_EQ(type, c.range ? sc->out_of_range_symbol : sc->wrong_type_arg_symbol);
    EXPECT_EQ(texts(data()), c.expected);
  }
  /* null texts read as empty */
  raised([&] { zv_wrong_type_arg_error(sc, nullptr, 1, sym, nullptr); });
  // A null caller or description becomes an empty element and is not dropped, so the list still
  // has the six elements its template counts on.
  EXPECT_EQ(texts(data()), (strings{"~A ~:D argument, ~S, is ~A but should be ~A", "", "1", "#", "a symbol", ""}));
}

TEST_F(Errors, RaisersWorkOnARecordStartUpHasNotFinished) {
  // Clears the four info lists, one symbol and, below, all the type names, so each raiser has to
  // cope with a null where a prepared cell would be. wrong_type_arg_symbol stays set and can still
  // be compared.
  sc->wrong_type_arg_info = sc->simple_wrong_type_arg_info = nullptr;
  sc->out_of_range_info = sc->simple_out_of_range_info = nullptr;
  sc->wrong_number_of_args_symbol = nullptr;
  for (zv_pointer &p : sc->prepackaged_type_names) p = nullptr;
  EXPECT_EQ(raised([&] { zv_wrong_type_arg_error(sc, "f", 1, sc->T, "a pair"); }), sc->wrong_type_arg_symbol);
  EXPECT_EQ(texts(data()), (strings{"~A ~:D argument, ~S, is ~A but should be ~A", "f", "1", "#", "boolean", "a pair"}));
  zv_pointer sym = raised([&] { zv_wrong_number_of_args_error(sc, "f", sc->nil); });
  // The field for this symbol was null before the raise, so the test checks the name of the symbol
  // that comes back.
  ASSERT_TRUE(sym && is_symbol(sym));
  EXPECT_STREQ(symbol_name(sym), "wrong-number-of-args");
}

/* ---- stable info ---- */

TEST_F(Errors, ACaughtErrorsInfoSurvivesTheNextError) {
  // A writable buffer instead of a literal, because the test overwrites it later to act as a host
  // that reuses its memory.
  char caller[16] = "first-caller";
  zv_pointer a1 = str("first"), a2 = str("second");
  zv_gc_protect_via_stack(sc, a1);
  zv_gc_protect_via_stack(sc, a2);

  raised([&] { zv_wrong_type_arg_error(sc, caller, 2, a1, "a vector"); });
  zv_pointer first = data();
  // The next error replaces the value in error_data, so from then on this location is what keeps
  // the first info alive.
  zv_int loc = zv_gc_protect(sc, first);
  strings expected = {"~A ~:D argument, ~S, is ~A but should be ~A", "first-caller", "2", "first", "a string",
                      "a vector"};
  EXPECT_EQ(texts(first), expected);
  EXPECT_NE(first, sc->wrong_type_arg_info) << "not the scratch list";
  // Both halves are needed: a fresh pair could still point to a temporary string, whose text would
  // change with a later error.
  for (zv_pointer p = first; is_pair(p); p = cdr(p)) {
    EXPECT_TRUE(in_heap(p)) << "every pair is a fresh one";
    EXPECT_FALSE(is_wrapper(car(p))) << "no temporary string is kept";
  }

  /* the host reuses its buffer, and the next error reuses the list and rings */
  strcpy(caller, "other");
  // Both errors use the same template with a position, so the same permanent list is refilled
  // twice before the first info is looked at again.
  raised([&] { zv_wrong_type_arg_error(sc, "second-caller", 5, a2, "a list"); });
  raised([&] { zv_wrong_type_arg_error(sc, "third-caller", 7, a2, "a let"); });
  EXPECT_EQ(texts(first), expected);
  // An ordinary string is passed on as the same cell; copying is meant for temporaries only.
  EXPECT_EQ(nth(first, 3), a1);
  // Shows that the scratch list really was overwritten, without which the comparison above would
  // prove nothing.
  EXPECT_EQ(texts(sc->wrong_type_arg_info)[1], "third-caller");

  zv_gc_unprotect_at(sc, loc);
  zv_gc_unprotect_via_stack(sc, a2);
  zv_gc_unprotect_via_stack(sc, a1);
}

TEST_F(Errors, OnlyInfoThatCanChangeIsCopied) {
  zv_pointer sym = make_symbol(sc, "oops");
  /* a heap list of lasting cells is the handler's as it is */
  zv_pointer lst = list_p_pp(sc, str("~S"), sym);
  // lst is protected for the whole test and doubles as an anchor: later steps store new cells in
  // its car so that they can be reached from a protected pair.
  zv_gc_protect_via_stack(sc, lst);
  raised([&] { zv_error(sc, sym, lst); });
  EXPECT_EQ(data(), lst);

  /* a temporary string or integer as the whole info */
  raised([&] { zv_error(sc, sym, wrap_string(sc, "bare", 4)); });
  // The info need not be a list. A bare wrapper has no pair to copy, so the cell itself must be
  // replaced by a lasting one.
  ASSERT_TRUE(is_string(data()));
  EXPECT_EQ(text(data()), "bare");
  EXPECT_FALSE(is_wrapper(data()));
  raised([&] { zv_error(sc, sym, wrap_integer(sc, 123456)); });
  ASSERT_TRUE(is_integer(data()));
  EXPECT_EQ(integer(data()), 123456);
  // is_wrapper knows strings only, so for the integer the test asks whether the cell lies in the
  // heap.
  EXPECT_TRUE(in_heap(data()));

  /* a dotted heap list with a wrapper: copied, the tail shared */
  zv_pointer dotted = cons(sc, sym, sym);
  set_car(lst, dotted);
  set_car(dotted, wrap_string(sc, "head", 4));
  raised([&] { zv_error(sc, sym, dotted); });
  EXPECT_NE(data(), dotted);
  EXPECT_EQ(text(car(data())), "head");
  // Only the pair and its temporary string had to be replaced; the symbol in the tail is the same
  // cell as before.
  EXPECT_EQ(cdr(data()), sym);

  /* a cyclic list keeps its shape: (w 1 2 3 1 2 3 ...) */
  zv_pointer c3 = cons(sc, small_ints[3], sc->nil);
  // Each new pair goes under lst before the next cons. The chain is built from its end, 3, then 2,
  // then 1, and every pair holds the earlier ones through its cdr.
  set_car(lst, c3);
  zv_pointer c2 = cons(sc, small_ints[2], c3);
  set_car(lst, c2);
  zv_pointer c1 = cons(sc, small_ints[1], c2);
  set_car(lst, c1);
  // Closes the ring once all three pairs exist: after 3 comes 1 again. The head made next leads
  // into the ring without being part of it.
  set_cdr(c3, c1);
  zv_pointer head = cons(sc, wrap_string(sc, "w", 1), c1);
  set_car(lst, head);
  raised([&] { zv_error(sc, sym, head); });
  zv_pointer copy = data();
  // If no copy was made, the checks below would only inspect the original ring, so the test stops
  // here.
  ASSERT_NE(copy, head);
  EXPECT_EQ(text(car(copy)), "w");
  zv_pointer p = cdr(copy);
  EXPECT_NE(p, c1) << "the cycle is copied";
  EXPECT_EQ(integer(car(p)), 1);
  EXPECT_EQ(integer(car(cdr(p))), 2);
  EXPECT_EQ(integer(car(cddr(p))), 3);
  // cddr(p) is the pair holding 3. Its cdr must be p, the copied pair holding 1; a cdr equal to c1
  // would mean that the copy runs back into the original.
  EXPECT_EQ(cdr(cddr(p)), p) << "and closes on its own copy";
  zv_gc_unprotect_via_stack(sc, lst);
}

TEST_F(Errors, InfoListsAreRootsAndCollectionClearsErrorData) {
  // The collector has to be enabled both while the error is raised and for the explicit collection
  // below. Neither string made for the raise is protected by the test, so the permanent list has
  // to keep them.
  sc->gc_off = false;
  raised([&] { simple_wrong_type_arg_error_prepackaged(sc, str("vector-ref"), str("fresh"), sc->unused, a_thunk_string); });
  gc(sc);
  zv_pointer info = sc->simple_wrong_type_arg_info;
  EXPECT_EQ(texts(info), (strings{"~A argument, ~S, is ~A but should be ~A", "vector-ref", "fresh", "a string",
                                  "a thunk"}));
  EXPECT_EQ(data(), sc->F);
}

#ifdef ZV_DEBUG
TEST_F(Errors, AFailedCopyRaisesOutOfMemoryAndLeavesTheCollectorAsItWas) {
  sc->gc_off = false;
  std::string big(100000, 'b'); /* its copy needs memory of its own */
  zv_pointer type = raised([&] {
    // Set inside the guarded call, after big has been built, so the failure falls in the raise and
    // not in the preparation.
    zv_alloc_failure_countdown = 1;
    zv_error(sc, sc->wrong_type_arg_symbol, set_elist_2(sc, wrap_string(sc, big.data(), zv_int(big.size())), sc->T));
  });
  // Switched off at once, so that the raise further down can allocate normally.
  zv_alloc_failure_countdown = 0;
  EXPECT_EQ(type, sc->out_of_memory_symbol);
  // The failed copy leaves by way of another error, so the normal end of the copying is never
  // reached; the collector setting must be right all the same.
  EXPECT_FALSE(sc->gc_off);
  /* the next error copies again */
  raised([&] { zv_error(sc, sc->wrong_type_arg_symbol, set_elist_1(sc, wrap_string(sc, "x", 1))); });
  EXPECT_FALSE(is_wrapper(car(data())));
  EXPECT_FALSE(sc->gc_off);
}
#endif

/* ---- wrong number of arguments ---- */

TEST_F(Errors, HostTextIsNeverAControlString) {
  // The cases below split the host's text at its first ~S or ~a: the parts before and after become
  // plain ~A arguments, and args goes between them. In "100~~S ~% then ~S!" the pair ~~ is passed
  // over, so the S after it starts nothing, and the split comes at the last ~S. With no directive,
  // args is added at the end by "~A ~S".
  zv_pointer args = list_p_pp(sc, small_ints[1], small_ints[2]);
  zv_gc_protect_via_stack(sc, args);
  struct {
    const char *host;
    strings expected;
  } cases[] = {
      {"make-point: too many arguments: ~S", {"~A~S~A", "make-point: too many arguments: ", "#", ""}},
      {"~a: wanted 2, ~{~S~} ~* got", {"~A~A~A", "", "#", ": wanted 2, ~{~S~} ~* got"}},
      {"100~~S ~% then ~S!", {"~A~S~A", "100~~S ~% then ", "#", "!"}},
      {"no directive ~", {"~A ~S", "no directive ~", "#"}},
      {"", {"~A ~S", "", "#"}},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.host);
    EXPECT_EQ(raised([&] { zv_wrong_number_of_args_error(sc, c.host, args); }), sc->wrong_number_of_args_symbol);
    EXPECT_EQ(texts(data()), c.expected);
    // args is element 2 in both shapes, after the template and the leading text, and it must be
    // the caller's own list.
    EXPECT_EQ(nth(data(), 2), args);
  }
  raised([&] { zv_wrong_number_of_args_error(sc, nullptr, args); });
  EXPECT_EQ(texts(data()), (strings{"~A ~S", "", "#"}));

  /* the interpreter's own texts keep their directives */
  raised([&] { wrong_number_of_args_error(sc, "too many arguments for list-set!: ~S", args); });
  // Here the text itself is the template, so the list has two elements and args moves up to index
  // 1.
  EXPECT_EQ(texts(data()), (strings{"too many arguments for list-set!: ~S", "#"}));
  EXPECT_EQ(nth(data(), 1), args);
  zv_gc_unprotect_via_stack(sc, args);
}

} // namespace
