/* Procedures: C-function records and their definers (plain, safe, typed,
 * semisafe, unsafe, macros, C functions*, type predicates, anonymous
 * collectable functions), function classes and choosers, procedure? and
 * macro?, arity and aritable?, and the typed-variable bool setters. */
#include <gtest/gtest.h>

#include <initializer_list>
#include <string.h>
#include <string>

#include "core/blocks.h"
#include "core/gc.h"
#include "core/heap.h"
#include "core/lets.h"
#include "core/protect.h"
#include "core/symbols.h"
#include "data/chars.h"
#include "data/lists.h"
#include "data/numbers.h"
#include "data/sequences.h"
#include "data/strings.h"
#include "eval/c_functions.h"
#include "eval/error.h"
#include "core/opcodes.h"
#include "io/ports.h"
#include "fixture.h"

namespace {

/* Bodies for the functions under test. */
zv_pointer sum_args(zv_scheme *sc, zv_pointer args) {
  // Reads the integer field directly, so the arguments must be integers. An empty list gives 0.
  zv_int s = 0;
  for (zv_pointer p = args; is_pair(p); p = cdr(p)) s += car(p)->object.number.integer_value;
  return zv_make_integer(sc, s);
}
// Needs at least one argument. Most tests never run it and only compare its address.
zv_pointer first_arg(zv_scheme *, zv_pointer args) { return car(args); }
// Returns (quote form ...), a visible sign that the body received the forms themselves.
zv_pointer quote_forms(zv_scheme *sc, zv_pointer args) { return cons(sc, sc->quote_symbol, args); }
// A bool setter is called with the variable's symbol and the new value; this one accepts any value
// and returns it.
zv_pointer bool_setter_stub(zv_scheme *, zv_pointer args) { return cadr(args); }

/* A bare interpreter with its symbol fields and keywords interned, a
 * rootlet, the prepackaged errors and an error-data slot to read. */
class Procedures : public LetScheme {
protected:
  // The base set-up comes first, since every later line works on sc. The two keywords are needed
  // by the function* parameter lists, and the error-data slot is where data() reads the details of
  // the last error.
  void SetUp() override {
    LetScheme::SetUp();
    sc->rest_keyword = zv_make_keyword(sc, "rest");
    sc->allow_other_keys_keyword = zv_make_keyword(sc, "allow-other-keys");
    init_standard_ports(sc);
    sc->begin_op = OP_BEGIN_NO_HOOK;
    init_prepackaged_errors(sc);
    init_history(sc);
    sc->error_data = make_slot(sc, make_symbol(sc, "error-data"), sc->F);
  }
  zv_pointer sym(const char *name) { return make_symbol(sc, name); }
  zv_pointer kw(const char *name) { return zv_make_keyword(sc, name); }
  zv_pointer str(const char *s) { return make_string_with_length(sc, s, zv_int(strlen(s))); }
  // The name must already have a global binding, because the slot is read without a check.
  zv_pointer global(const char *name) { return slot_value(global_slot(sym(name))); }
  // The body is a single nil form. The arity starts as not set, so the first arity question has to
  // work it out from params.
  zv_pointer closure(uint64_t typ, zv_pointer params) {
    return make_closure(sc, params, list({sc->nil}), typ, CLOSURE_ARITY_NOT_SET);
  }
  /* A bare cell of type t (for the type-dispatching operations). */
  zv_pointer cell(cell_type_t t, uint64_t flags = 0) {
    // The payload is zeroed because the arity and predicate code reads it: a vector made here has
    // length 0 and no block until a test fills it in.
    zv_pointer p = new_cell(sc, t | flags);
    memset(&p->object, 0, sizeof(p->object));
    if (t == T_ITERATOR) p->object.iter.obj = sc->nil; /* the collector traces it */
    return p;
  }
  /* (lo . hi) as text, "#f" for #f. */
  std::string arity(zv_pointer x) {
    // Makes a table entry such as "2 . 3" comparable as plain text. Both ends are read as
    // integers, so any result other than #f has to be a pair of them.
    zv_pointer r = zv_arity(sc, x);
    if (r == sc->F) return "#f";
    return std::to_string(integer(car(r))) + " . " + std::to_string(integer(cdr(r)));
  }
  zv_pointer data() { return slot_value(sc->error_data); }
  // Counts from 0 and does not check the end of the list, so callers first make sure that the list
  // is long enough.
  static zv_pointer nth(zv_pointer lst, int n) {
    while (n-- > 0) lst = cdr(lst);
    return car(lst);
  }
  // Uses the stored length, so the characters need no terminating null.
  static std::string text(zv_pointer s) { return std::string(s->object.string.svalue, size_t(s->object.string.length)); }
  /* The error type raised by g applied to args, or null. */
  zv_pointer raise_of(zv_function g, zv_pointer args) {
    // Returns the error type symbol itself, so tests compare it by identity with fields such as
    // sc->wrong_type_arg_symbol.
    return catch_zv_error(sc, [&] { g(sc, args); });
  }
};

/* ---- records and definers ---- */

TEST_F(Procedures, MakeFunctionFillsCellAndRecord) {
  // No required argument, no optional one and a rest list select a type of their own. The next
  // function also takes a rest list, but its one required argument keeps it an ordinary C
  // function.
  zv_pointer rest_only = zv_make_function(sc, "r", sum_args, 0, 0, true, "the doc");
  EXPECT_EQ(full_type(rest_only), T_C_RST_NO_REQ_FUNCTION | T_UNHEAP);
  EXPECT_EQ(c_function_all_args(rest_only), MAX_ARITY);
  zv_pointer one_and_rest = zv_make_function(sc, "o", sum_args, 1, 0, true, nullptr);
  EXPECT_EQ(full_type(one_and_rest), T_C_FUNCTION | T_UNHEAP);
  EXPECT_EQ(c_function_all_args(one_and_rest), MAX_ARITY);
  zv_pointer fixed = zv_make_function(sc, "fixed-name", sum_args, 2, 1, false, "");
  EXPECT_EQ(c_function_required_args(fixed), 2);
  EXPECT_EQ(c_function_optional_args(fixed), 1);
  // The total is required plus optional, 2 + 1. With a rest argument it is MAX_ARITY, whatever the
  // other counts are.
  EXPECT_EQ(c_function_all_args(fixed), 3);

  /* the name is kept as given; documentation is copied (null stays null) */
  static const char name[] = "fixed-name";
  zv_pointer named = zv_make_function(sc, name, sum_args, 0, 0, false, nullptr);
  EXPECT_EQ(c_function_name(named), name);
  EXPECT_EQ(c_function_name_length(named), 10);
  // A null name is allowed and counts as length 0.
  EXPECT_EQ(c_function_name_length(zv_make_function(sc, nullptr, sum_args, 0, 0, false, nullptr)), 0);
  EXPECT_STREQ(c_function_documentation(rest_only), "the doc");
  EXPECT_EQ(c_function_documentation(one_and_rest), nullptr);
  // An empty documentation string stays an empty string and does not turn into null.
  ASSERT_NE(c_function_documentation(fixed), nullptr);
  EXPECT_STREQ(c_function_documentation(fixed), "");

  /* consecutive classes, and the fields every function starts with */
  EXPECT_EQ(c_function_class(one_and_rest), c_function_class(rest_only) + 1);
  EXPECT_EQ(c_function_class(rest_only), c_function_class(fixed) - 2);
  for (zv_pointer f : {rest_only, one_and_rest, fixed}) {
    EXPECT_EQ(c_function_base(f), f);
    EXPECT_EQ(c_function_setter(f), sc->F);
    EXPECT_EQ(c_function_signature(f), sc->F);
    EXPECT_EQ(c_function_chooser(f), &fallback_chooser);
    EXPECT_EQ(c_function_opt_data(f), nullptr);
    EXPECT_EQ(c_function_data(f)->block, nullptr);
  }
}

TEST_F(Procedures, RecordsComeInBatchesOf256) {
  // The arithmetic assumes that this is the first function of a batch, so the set-up must not make
  // any before it.
  c_proc_t *first = c_function_data(zv_make_function(sc, "a", sum_args, 0, 0, false, nullptr));
  c_proc_t *batch = sc->alloc_function_cells;
  // Starts at 1, since the record made above already took the first place; after the loop all
  // records of the batch are used.
  for (uint32_t i = 1; i < FUNCTION_RECORDS_PER_BATCH; i++) zv_make_function(sc, "a", sum_args, 0, 0, false, nullptr);
  EXPECT_EQ(sc->alloc_function_cells, batch);
  EXPECT_EQ(sc->alloc_function_k, FUNCTION_RECORDS_PER_BATCH);
  // The batch is full, so this function opens a new one: it gets the first record there and the
  // counter stands at 1.
  zv_pointer next = zv_make_function(sc, "b", sum_args, 0, 0, false, nullptr);
  EXPECT_NE(sc->alloc_function_cells, batch);
  EXPECT_EQ(c_function_data(next), sc->alloc_function_cells);
  EXPECT_EQ(sc->alloc_function_k, 1u);
  EXPECT_STREQ(first->name, "a"); /* the old batch stays */
}

TEST_F(Procedures, DefinersBindTheSymbolAndSetTheirFlags) {
  // A signature of two entries: the result type first, then the type of the argument.
  zv_pointer sig = zv_make_signature(sc, 2, sym("integer?"), sym("integer?"));
  // The three definers take the same parameters, so one loop can run them through a function
  // pointer. They differ only in the safety flags they leave on the function.
  struct {
    const char *name;
    zv_pointer (*define)(zv_scheme *, const char *, zv_function, zv_int, zv_int, bool, const char *, zv_pointer);
    uint64_t flags;
  } typed[] = {
      {"typed-f", zv_define_typed_function, T_SAFE_PROCEDURE},
      {"unsafe-f", zv_define_unsafe_typed_function, 0},
      {"semisafe-f", zv_define_semisafe_typed_function, T_SAFE_ARGS},
  };
  for (auto &d : typed) {
    zv_pointer s = d.define(sc, d.name, sum_args, 1, 1, false, "doc", sig);
    EXPECT_EQ(s, sym(d.name));
    zv_pointer f = global(d.name);
    // Comparing the whole type word also catches a flag that should not be there, which a test of
    // single bits would miss.
    EXPECT_EQ(full_type(f), T_C_FUNCTION | T_UNHEAP | d.flags) << d.name;
    EXPECT_EQ(c_function_signature(f), sig) << d.name;
  }
  /* a null signature leaves #f */
  zv_define_typed_function(sc, "typed-g", sum_args, 0, 0, false, nullptr, nullptr);
  EXPECT_EQ(c_function_signature(global("typed-g")), sc->F);

  EXPECT_EQ(zv_define_function(sc, "plain-f", sum_args, 0, 0, true, nullptr), sym("plain-f"));
  // The type without required arguments is chosen through the definers as well, not only by
  // zv_make_function.
  EXPECT_EQ(full_type(global("plain-f")), T_C_RST_NO_REQ_FUNCTION | T_UNHEAP);
  EXPECT_EQ(zv_define_safe_function(sc, "safe-f", sum_args, 0, 0, true, nullptr), sym("safe-f"));
  EXPECT_EQ(full_type(global("safe-f")), T_C_RST_NO_REQ_FUNCTION | T_UNHEAP | T_SAFE_PROCEDURE);
  EXPECT_EQ(zv_define_macro(sc, "c-mac", quote_forms, 1, 0, false, nullptr), sym("c-mac"));
  EXPECT_EQ(full_type(global("c-mac")), T_C_MACRO | T_DONT_EVAL_ARGS | T_UNHEAP);
  EXPECT_TRUE(zv_is_function(global("plain-f")));
  // A C macro has a function record too but is not a function, since its arguments must reach it
  // unevaluated.
  EXPECT_FALSE(zv_is_function(global("c-mac")));
  EXPECT_EQ(g_is_procedure(sc, list({global("plain-f")})), sc->T);
}

TEST_F(Procedures, BodiesAreCalledWithTheArgumentList) {
  zv_define_safe_function(sc, "sum", sum_args, 0, 0, true, nullptr);
  zv_pointer f = global("sum");
  // The body is called through its pointer, past the evaluator, so the list holds values that are
  // ready to use.
  EXPECT_EQ(integer(c_function_call(f)(sc, list({num(1), num(2), num(39)}))), 42);
  EXPECT_EQ(integer(c_function_call(f)(sc, sc->nil)), 0);

  /* a C macro's body gets the forms unevaluated */
  zv_define_macro(sc, "q", quote_forms, 1, 0, false, nullptr);
  // The form (car x) expands to (quote (car x)). The last check is by identity: the form is passed
  // on and not copied.
  zv_pointer form = list({sym("car"), sym("x")});
  zv_pointer expansion = c_function_call(global("q"))(sc, list({form}));
  EXPECT_EQ(car(expansion), sc->quote_symbol);
  EXPECT_EQ(cadr(expansion), form);
}

TEST_F(Procedures, FunctionStarParametersFromTheirList) {
  // This text only describes the parameters and returns in warnings; the parameters themselves are
  // taken from the list that follows it.
  static const char text[] = "a (b 2)";
  zv_pointer f = make_function_star_from_list(sc, "f*", first_arg, text, list({sym("a"), list({sym("b"), num(2)})}),
                                              nullptr);
  EXPECT_EQ(full_type(f), T_C_FUNCTION_STAR | T_UNHEAP | T_SIMPLE_DEFAULTS);
  // Every parameter of a function* may be left out, so the required count is 0 and both names
  // count as optional.
  EXPECT_EQ(c_function_required_args(f), 0);
  EXPECT_EQ(c_function_optional_args(f), 2);
  EXPECT_EQ(c_function_all_args(f), 2);
  // Names are stored as keywords, the form in which a caller writes them. A parameter without a
  // default gets #f.
  EXPECT_EQ(c_function_arg_names(f)[0], kw("a"));
  EXPECT_EQ(c_function_arg_names(f)[1], kw("b"));
  EXPECT_EQ(c_function_arg_defaults(f)[0], sc->F);
  EXPECT_EQ(integer(c_function_arg_defaults(f)[1]), 2);
  // No argument list for reuse exists yet; the test that needs one sets the field by hand.
  EXPECT_EQ(c_function_call_args(f), nullptr);

  /* a list default is evaluated at call time: not simple, and made permanent */
  zv_pointer expr = list({sym("+"), num(1), num(2)});
  zv_pointer g = make_function_star_from_list(sc, "g*", first_arg, "(x (+ 1 2))", list({list({sym("x"), expr})}),
                                              nullptr);
  EXPECT_FALSE(has_flag(g, T_SIMPLE_DEFAULTS));
  EXPECT_EQ(c_function_arg_defaults(g)[0], expr);
  EXPECT_TRUE(is_unheap(expr));
  /* so is a symbol default, but not a keyword */
  zv_pointer h = make_function_star_from_list(sc, "h*", first_arg, "", list({list({sym("x"), sym("y")})}), nullptr);
  EXPECT_FALSE(has_flag(h, T_SIMPLE_DEFAULTS));
  zv_pointer k = make_function_star_from_list(sc, "k*", first_arg, "", list({list({sym("x"), kw("y")})}), nullptr);
  EXPECT_TRUE(has_flag(k, T_SIMPLE_DEFAULTS));

  /* no parameters: a C function of no arguments */
  zv_pointer none = make_function_star_from_list(sc, "n*", first_arg, "", sc->nil, nullptr);
  EXPECT_EQ(full_type(none), T_C_FUNCTION | T_UNHEAP);
  EXPECT_EQ(c_function_all_args(none), 0);
}

TEST_F(Procedures, FunctionStarWarnings) {
  // Faulty lists still yield a usable function* and only print a warning. The count shows what was
  // kept: what follows :allow-other-keys or a dot is dropped, and so is a parameter that is not a
  // symbol. In contrast :rest is counted like any name, so a :rest b gives 3.
  struct {
    const char *text;
    zv_pointer params;
    zv_int count;
    bool other_keys;
    const char *warning; /* null: none */
  } cases[] = {
      {"a b :allow-other-keys", list({sym("a"), sym("b"), sc->allow_other_keys_keyword}), 2, true, nullptr},
      {":allow-other-keys", list({sc->allow_other_keys_keyword}), 0, true, "can't be the only parameter"},
      {"a :allow-other-keys b", list({sym("a"), sc->allow_other_keys_keyword, sym("b")}), 1, true,
       "should be the last parameter"},
      {"a . b", cons(sc, sym("a"), sym("b")), 1, false, "rest argument is not supported"},
      {"a :rest b", list({sym("a"), sc->rest_keyword, sym("b")}), 3, false, ":rest is not supported"},
      {"1 a", list({num(1), sym("a")}), 1, false, "is not a symbol"},
  };
  for (auto &c : cases) {
    // The table lives in C memory, so each list is protected while the function is made from it.
    zv_int loc = zv_gc_protect(sc, c.params);
    // Capturing starts just before the call and ends right after it, so the text contains the
    // warnings of this case alone. For a list without faults it must be empty.
    testing::internal::CaptureStderr();
    zv_pointer f = make_function_star_from_list(sc, "w*", first_arg, c.text, c.params, nullptr);
    std::string err = testing::internal::GetCapturedStderr();
    zv_gc_unprotect_at(sc, loc);
    EXPECT_EQ(type(f), T_C_FUNCTION_STAR) << c.text;
    EXPECT_EQ(c_function_optional_args(f), c.count) << c.text;
    EXPECT_EQ(c_function_all_args(f), c.count) << c.text;
    EXPECT_EQ(has_flag(f, T_ALLOW_OTHER_KEYS), c.other_keys) << c.text;
    if (c.warning) {
      EXPECT_NE(err.find(c.warning), std::string::npos) << c.text << ": " << err;
      // The warning has to quote the parameter text, so that a user can tell which definition it
      // is about.
      EXPECT_NE(err.find(c.text), std::string::npos) << err;
    } else
      EXPECT_EQ(err, "") << c.text;
    // Covers the kept names only; a count of 0 checks nothing.
    for (zv_int i = 0; i < c.count; i++) EXPECT_TRUE(is_keyword(c_function_arg_names(f)[i])) << c.text;
  }
}

TEST_F(Procedures, TypePredicatesCarryBoolSetters) {
  // A predicate's signature: a boolean result for an argument of any type, with #t meaning any.
  zv_pointer sig = zv_make_signature(sc, 2, sym("boolean?"), sc->T);
  zv_pointer s = define_bool_function(sc, "string?", g_is_sequence, 0, "(string? obj) ...", sig, T_STRING,
                                      mark_simple_vector, true, bool_setter_stub);
  EXPECT_EQ(s, sym("string?"));
  zv_pointer p = global("string?");
  // One type word tells three things: the function is safe, it has a bool setter, and its elements
  // are simple, the last from the true among the arguments.
  EXPECT_EQ(full_type(p), T_C_FUNCTION | T_UNHEAP | T_SAFE_PROCEDURE | T_HAS_BOOL_SETTER | T_FUNCTION_SIMPLE_ELEMENTS);
  EXPECT_EQ(c_function_signature(p), sig);
  EXPECT_EQ(c_function_required_args(p), 1);
  // The type code is stored on the symbol, and the record points back at that symbol, so either
  // one leads to the other.
  EXPECT_EQ(symbol_type(s), T_STRING);
  EXPECT_EQ(c_function_symbol(p), s);
  EXPECT_EQ(c_function_marker(p), &mark_simple_vector);

  // The two functions refer to each other: the predicate leads to its setter, and the setter field
  // of that one leads back to the predicate. It shares the name, takes exactly the symbol and the
  // value, and has no documentation of its own.
  zv_pointer b = c_function_bool_setter(p);
  EXPECT_EQ(full_type(b), T_C_FUNCTION | T_UNHEAP | T_BOOL_FUNCTION);
  EXPECT_EQ(c_function_call(b), &bool_setter_stub);
  EXPECT_EQ(c_function_setter(b), p);
  EXPECT_EQ(c_function_required_args(b), 2);
  EXPECT_EQ(c_function_all_args(b), 2);
  EXPECT_STREQ(c_function_name(b), "string?");
  EXPECT_EQ(c_function_documentation(b), nullptr);

  /* no type code: the symbol keeps none; not simple: no flag */
  zv_pointer l = define_bool_function(sc, "list?", g_is_sequence, 0, nullptr, sig, T_FREE, mark_vector_1, false,
                                      bool_setter_stub);
  // T_FREE as the type code means that the predicate stands for no single cell type, as with a
  // list, which may be a pair or nil.
  EXPECT_EQ(symbol_type(l), T_FREE);
  EXPECT_FALSE(has_flag(global("list?"), T_FUNCTION_SIMPLE_ELEMENTS));
}

TEST_F(Procedures, ClassesSettersAndChoosers) {
  zv_define_typed_function(sc, "base", sum_args, 0, 0, true, nullptr, sc->T);
  zv_pointer base = global("base");
  // A variant of base with its own body and argument count. It shares the class number and takes
  // over the signature, so the two count as the same function, although base takes any number of
  // arguments and the variant exactly 2.
  zv_pointer v = make_function_with_class(sc, base, "base", first_arg, 2, 0, false);
  EXPECT_EQ(c_function_class(v), c_function_class(base));
  EXPECT_EQ(c_function_base(v), base);
  EXPECT_EQ(c_function_signature(v), sc->T);
  EXPECT_TRUE(is_safe_procedure(v));
  // Differs from the variant above only in that it does not carry the safe flag.
  zv_pointer u = make_unsafe_function_with_class(sc, base, "base", first_arg, 1, 0, false);
  EXPECT_EQ(c_function_class(u), c_function_class(base));
  EXPECT_FALSE(is_safe_procedure(u));

  // A lambda without captures converts to the plain function pointer wanted here. The cast gives
  // it the right return type, as a bare null would be deduced as another type.
  EXPECT_EQ(set_function_chooser(sym("base"), [](zv_scheme *, zv_pointer, int32_t, zv_pointer, bool) {
              return (zv_pointer) nullptr;
            }),
            base);
  EXPECT_NE(c_function_chooser(base), &fallback_chooser);
  // The fallback picks no variant and returns the function it was given, whatever the call looks
  // like.
  EXPECT_EQ(fallback_chooser(sc, base, 2, sc->nil, true), base);

  zv_define_function(sc, "getter", first_arg, 1, 0, false, nullptr);
  zv_define_function(sc, "setter!", first_arg, 2, 0, false, nullptr);
  // Both functions are looked up by name, so they must be defined before this call.
  zv_function_set_setter(sc, "getter", "setter!");
  EXPECT_EQ(c_function_setter(global("getter")), global("setter!"));
  /* a name bound to something without a record is left alone */
  zv_define_variable(sc, "not-a-function", num(3));
  // This call and the next have no expectation of their own: the test is that a value without a
  // function record passes through without a crash.
  zv_function_set_setter(sc, "not-a-function", "setter!");
  zv_function_set_class(num(3), base);
}

/* ---- anonymous functions and the collector ---- */

TEST_F(Procedures, LambdasAreCollectedAndTopLevelFunctionsStay) {
  zv_define_function(sc, "kept", sum_args, 0, 0, true, nullptr);
  // The earlier count is kept, so that the checks hold no matter how many such functions the
  // set-up made.
  zv_int before = sc->lambdas->loc;
  zv_pointer held = zv_lambda(sc, first_arg, 1, 0, false);
  // Only held is protected. Nothing the collector sees refers to dropped, apart from its window of
  // recent cells.
  zv_int loc = zv_gc_protect(sc, held);
  zv_pointer dropped = zv_lambda(sc, sum_args, 0, 0, true);
  // The address is noted now, because the cell of dropped must not be read once the collection has
  // freed it.
  block_t *dropped_block = c_function_data(dropped)->block;
  ASSERT_NE(dropped_block, nullptr);
  EXPECT_EQ(type(dropped), T_C_RST_NO_REQ_FUNCTION);
  EXPECT_FALSE(is_unheap(held));
  EXPECT_FALSE(is_safe_procedure(held));
  EXPECT_STREQ(c_function_name(held), "#<c-function>");
  EXPECT_EQ(sc->lambdas->loc, before + 2);

  for (int i = 0; i < 2 * GC_TEMPS_SIZE; i++) cons(sc, sc->nil, sc->nil); /* out of the recent-cells window */
  gc(sc);
  // One of the two entries is gone and the list has closed up: held sits at index before, where
  // the first of them was entered.
  EXPECT_EQ(sc->lambdas->loc, before + 1);
  EXPECT_EQ(sc->lambdas->list[before], held);
  EXPECT_EQ(c_function_call(held), &first_arg);
  EXPECT_NE(c_function_data(held)->block, nullptr);
  bool released = false;
  // Searches the free list for blocks of this size and compares addresses only. Finding the block
  // there proves that the record was given back with its cell.
  for (block_t *b = sc->block_lists[dropped_block->index]; b; b = b->nx.next) released |= (b == dropped_block);
  EXPECT_TRUE(released);
  zv_gc_unprotect_at(sc, loc);

  // A function defined at top level lives outside the heap, so the collection that took the lambda
  // leaves it as it was.
  zv_pointer kept = global("kept");
  EXPECT_TRUE(is_unheap(kept));
  EXPECT_EQ(c_function_call(kept), &sum_args);
  EXPECT_EQ(c_function_all_args(kept), MAX_ARITY);
}

/* A C function*'s reused argument list is traced, collection after collection,
 * while its defaults are not all constants. */
TEST_F(Procedures, FunctionStarArgumentValuesSurviveCollections) {
  // A list default means that the defaults are not all constants, which is the condition under
  // which the argument list gets traced.
  zv_pointer expr = list({sym("+"), num(1)});
  zv_pointer f = make_function_star_from_list(sc, "m*", first_arg, "(a (+ 1))", list({list({sym("a"), expr})}),
                                              nullptr);
  // The reused list is made by hand, one permanent pair for the one parameter. Binding the
  // function to its name then makes it reachable for the collector.
  c_function_data(f)->cam.call_args = permanent_list(sc, 1);
  zv_define(sc, sc->nil, sym("m*"), f);
  // Three rounds, because a list that lies outside the heap has to be traced anew in each
  // collection and not just in the first.
  for (int round = 0; round < 3; round++) {
    zv_pointer value = str("argument");
    // Once the loop below has pushed the string out of the recent cells, this list is what keeps
    // it alive.
    set_car(c_function_call_args(f), value);
    for (int i = 0; i < 2 * GC_TEMPS_SIZE; i++) cons(sc, sc->nil, sc->nil);
    gc(sc);
    EXPECT_EQ(type(value), T_STRING) << round;
    EXPECT_EQ(text(value), "argument") << round;
  }
  // Drops the last string, so the permanent list does not hold a heap cell after the test.
  set_car(c_function_call_args(f), sc->nil);
}

/* ---- predicates and accessors ---- */

TEST_F(Procedures, ProcedureAndMacroPredicates) {
  zv_define_function(sc, "f", sum_args, 0, 0, true, nullptr);
  zv_define_macro(sc, "m", quote_forms, 1, 0, false, nullptr);
  zv_pointer fstar = make_function_star_from_list(sc, "f*", first_arg, "a", list({sym("a")}), nullptr);
  zv_pointer lam = closure(T_CLOSURE, sc->nil);
  zv_pointer mac = closure(T_MACRO, sc->nil);
  // For a C object the safe-procedure flag decides: with it the object counts as a procedure,
  // without it the answer is no, as the two rows in the table show.
  zv_pointer safe_obj = cell(T_C_OBJECT, T_SAFE_PROCEDURE);
  // No row has both columns true: a macro is not a procedure here, and syntax is neither. The C
  // and the Scheme forms of each predicate must agree on every row.
  struct {
    zv_pointer x;
    bool procedure, macro;
  } cases[] = {
      {global("f"), true, false},     {fstar, true, false},          {global("m"), false, true},
      {lam, true, false},             {mac, false, true},            {cell(T_CONTINUATION), true, false},
      {cell(T_GOTO), true, false},    {closure(T_BACRO_STAR, sc->nil), false, true},
      {safe_obj, true, false},        {cell(T_C_OBJECT), false, false}, {num(1), false, false},
      {cell(T_SYNTAX), false, false},
  };
  int i = 0;
  for (auto &c : cases) {
    EXPECT_EQ(zv_is_procedure(c.x), c.procedure) << i;
    EXPECT_EQ(g_is_procedure(sc, list({c.x})), c.procedure ? sc->T : sc->F) << i;
    EXPECT_EQ(zv_is_macro(sc, c.x), c.macro) << i;
    EXPECT_EQ(is_macro_b(c.x), c.macro) << i;
    EXPECT_EQ(g_is_macro(sc, list({c.x})), c.macro ? sc->T : sc->F) << i;
    i++;
  }
  /* an open let answers macro? through its method only when it has one */
  zv_pointer e = make_let(sc, sc->nil);
  set_has_methods(e);
  // The let is marked as having methods but is empty, so the question falls back to its type and
  // the answer is #f.
  EXPECT_EQ(g_is_macro(sc, list({e})), sc->F);
}

TEST_F(Procedures, ClosureAccessorsAndMacroexpand) {
  // The same list is expected back below, so the accessor must return the closure's own parameters
  // and not a copy.
  zv_pointer params = list({sym("a")});
  zv_pointer lam = closure(T_CLOSURE, params);
  EXPECT_EQ(zv_closure_args(sc, lam), params);
  EXPECT_EQ(zv_closure_body(sc, lam), closure_body(lam));
  EXPECT_EQ(zv_closure_let(sc, lam), sc->curlet);
  zv_define_function(sc, "f", sum_args, 0, 0, true, nullptr);
  // A C function has no Scheme body and a number no parameters; both answer nil and raise no
  // error.
  EXPECT_EQ(zv_closure_body(sc, global("f")), sc->nil);
  EXPECT_EQ(zv_closure_args(sc, num(1)), sc->nil);

  zv_define_macro(sc, "q", quote_forms, 1, 0, false, nullptr);
  zv_pointer expansion = zv_macroexpand(sc, global("q"), list({sym("x")}));
  EXPECT_EQ(car(expansion), sc->quote_symbol);
  // The arguments (x . y) do not form a proper list, which is refused before the macro's body
  // runs.
  EXPECT_EQ(catch_zv_error(sc, [&] { zv_macroexpand(sc, global("q"), cons(sc, sym("x"), sym("y"))); }),
            sc->syntax_error_symbol);
  EXPECT_EQ(text(car(data())), "improper list of arguments: ~S");
  // f is an ordinary function, and only macros can be expanded.
  EXPECT_EQ(catch_zv_error(sc, [&] { zv_macroexpand(sc, global("f"), sc->nil); }), sc->wrong_type_arg_symbol);
}

/* ---- arity ---- */

TEST_F(Procedures, ArityOfCFunctionsAndMacros) {
  zv_define_function(sc, "car", first_arg, 1, 0, false, nullptr);
  zv_define_function(sc, "+", sum_args, 0, 0, true, nullptr);
  zv_define_function(sc, "list-tail", first_arg, 2, 1, false, nullptr);
  zv_define_function(sc, "apply", first_arg, 1, 0, true, nullptr);
  zv_define_macro(sc, "m", quote_forms, 1, 2, false, nullptr);
  zv_pointer fstar = make_function_star_from_list(sc, "f*", first_arg, "a b", list({sym("a"), sym("b")}), nullptr);
  EXPECT_EQ(arity(global("car")), "1 . 1");
  // The upper end 536870912 is 2 to the 29th, the value of MAX_ARITY, and stands for any number of
  // arguments.
  EXPECT_EQ(arity(global("+")), "0 . 536870912");
  EXPECT_EQ(arity(global("list-tail")), "2 . 3");
  EXPECT_EQ(arity(global("apply")), "1 . 536870912");
  EXPECT_EQ(arity(global("m")), "1 . 3");
  EXPECT_EQ(arity(fstar), "0 . 2");
  // The upper end is the shared max_arity cell, so the pointer itself can be compared.
  EXPECT_EQ(cdr(zv_arity(sc, global("+"))), max_arity);
  EXPECT_EQ(g_arity(sc, list({global("car")})) != sc->F, true);
  // For C functions and macros the integer form is the upper end alone: list-tail, with 2 required
  // and 1 optional, gives 3.
  for (const char *f : {"car", "+", "list-tail", "apply", "m"})
    EXPECT_EQ(arity_to_int(sc, global(f)), c_function_all_args(global(f))) << f;
  EXPECT_EQ(arity_to_int(sc, fstar), 2);
}

TEST_F(Procedures, ArityOfClosuresIsCachedOnce) {
  zv_pointer a = sym("a"), b = sym("b"), c = sym("c");
  // A count of 0 or more is the largest number of arguments. A negative one means that there is a
  // rest argument, with the required number as its size, but at least 1: (a b . c) gives -2, while
  // (a . c) and a bare args both give -1. The starred forms require nothing, so with a rest
  // argument they give -1.
  struct {
    uint64_t typ;
    zv_pointer params;
    const char *range;
    int32_t count; /* arity_to_int */
  } cases[] = {
      {T_CLOSURE, sc->nil, "0 . 0", 0},
      {T_CLOSURE, list({a, b}), "2 . 2", 2},
      {T_CLOSURE, cons(sc, a, cons(sc, b, c)), "2 . 536870912", -2},
      {T_CLOSURE, sym("args"), "0 . 536870912", -1},
      {T_MACRO, cons(sc, a, c), "1 . 536870912", -1},
      {T_CLOSURE_STAR, list({a, list({b, num(1)})}), "0 . 2", 2},
      {T_CLOSURE_STAR, list({a, sc->rest_keyword, b}), "0 . 536870912", -1},
      {T_CLOSURE_STAR, sym("args"), "0 . 536870912", -1},
      {T_CLOSURE_STAR, sc->nil, "0 . 0", 0},
      {T_MACRO_STAR, cons(sc, a, b), "0 . 536870912", -1},
  };
  int i = 0;
  for (auto &k : cases) {
    zv_pointer f = closure(k.typ, k.params);
    // The range is asked first, so the count that follows must also be right when the closure
    // already carries a stored arity.
    EXPECT_EQ(arity(f), k.range) << i;
    EXPECT_EQ(arity_to_int(sc, f), k.count) << i;
    i++;
  }
  /* a bare rest symbol is never cached */
  zv_pointer any = closure(T_CLOSURE, sym("args"));
  // Asked twice on purpose: the answer must be the same although the closure still says not set
  // afterwards.
  EXPECT_EQ(closure_arity_to_int(sc, any), -1);
  EXPECT_EQ(closure_arity_to_int(sc, any), -1);
  EXPECT_EQ(closure_arity(any), CLOSURE_ARITY_NOT_SET);
  zv_pointer two = closure(T_CLOSURE, list({a, b}));
  EXPECT_EQ(closure_arity_to_int(sc, two), 2);
  // With a fixed list the count is stored on the closure at the first question, so a change to its
  // parameters after that would not be noticed.
  EXPECT_EQ(closure_arity(two), 2);
  /* allow-other-keys on a lambda* parameter list: any number */
  zv_pointer keys = list({a, b});
  // The flag sits on the first pair of the parameter list. It raises the upper end from 2 to the
  // maximum, as further keyword arguments may follow.
  set_flag(keys, T_ALLOW_OTHER_KEYS);
  EXPECT_EQ(arity(closure(T_CLOSURE_STAR, keys)), "0 . 536870912");
}

TEST_F(Procedures, ArityOfOtherApplicables) {
  // A max_args of -1 means no upper limit and comes out as 536870912; the second cell has an
  // ordinary limit of 3.
  zv_pointer syn = cell(T_SYNTAX);
  syn->object.syn.min_args = 1;
  syn->object.syn.max_args = -1;
  zv_pointer syn2 = cell(T_SYNTAX);
  syn2->object.syn.min_args = 2;
  syn2->object.syn.max_args = 3;
  zv_pointer empty_vec = cell(T_VECTOR);
  // The elements and dimension records used below are C variables of this test, so the cells that
  // point at them must not be used after it.
  zv_pointer elements[2] = {sc->nil, sc->nil};
  zv_pointer vec = cell(T_VECTOR);
  vec->object.vector.length = 2;
  vec->object.vector.elements.objects = elements;
  // Simple elements cannot be applied in their turn, so one index is the limit. In vec, which has
  // the same length, an element might be a sequence that takes further indices, so its range is
  // open.
  zv_pointer simple_vec = cell(T_VECTOR, T_SIMPLE_ELEMENTS);
  simple_vec->object.vector.length = 2;
  simple_vec->object.vector.elements.objects = elements;
  /* a 2x3 float vector: its block's dimension record says 2 */
  static zv_int dims[2] = {2, 3};
  block_t dims_record{};
  dims_record.dx.i_ptr = dims;
  dims_record.size = 2;
  block_t vec_block{};
  // The number of arguments comes from the size field of this record, 2 for a 2x3 vector, and not
  // from the 6 elements. The int vector below has no block at all and counts as one dimension.
  vec_block.ex.ex_info = &dims_record;
  zv_pointer fvec = cell(T_FLOAT_VECTOR);
  fvec->object.vector.length = 6;
  fvec->object.vector.block = &vec_block;
  zv_pointer ivec = cell(T_INT_VECTOR);
  ivec->object.vector.length = 3;

  // Anything without elements answers #f, such as the empty string and the empty vectors, as there
  // is no valid index. The list and the hash table have an open upper end, since an element found
  // there may take more arguments.
  struct {
    zv_pointer x;
    const char *range;
  } cases[] = {
      {str(""), "#f"},
      {str("abc"), "1 . 1"},
      {empty_vec, "#f"},
      {vec, "1 . 536870912"},
      {simple_vec, "1 . 1"},
      {fvec, "1 . 2"},
      {ivec, "1 . 1"},
      {cell(T_BYTE_VECTOR), "#f"},
      {list({num(1), num(2)}), "1 . 536870912"},
      {cell(T_HASH_TABLE), "1 . 536870912"},
      {make_let(sc, sc->nil), "1 . 1"},
      {cell(T_ITERATOR), "0 . 0"},
      {cell(T_CONTINUATION), "0 . 536870912"},
      {cell(T_GOTO), "0 . 536870912"},
      {syn, "1 . 536870912"},
      {syn2, "2 . 3"},
      {cell(T_C_OBJECT), "#f"},
      {cell(T_C_OBJECT, T_SAFE_PROCEDURE), "0 . 536870912"},
      {num(1), "#f"},
      {sc->F, "#f"},
      {sc->nil, "#f"},
      {sym("x"), "#f"},
  };
  int i = 0;
  for (auto &c : cases) EXPECT_EQ(arity(c.x), c.range) << i++;

  /* an open let is still (1 . 1): no method is asked */
  zv_pointer e = make_let(sc, sc->nil);
  set_has_methods(e);
  EXPECT_EQ(arity(e), "1 . 1");

  /* aritable? of the vectors counts dimensions, with no simple-elements distinction */
  EXPECT_TRUE(zv_is_aritable(sc, vec, 1));
  EXPECT_FALSE(zv_is_aritable(sc, vec, 2));
  EXPECT_TRUE(zv_is_aritable(sc, fvec, 2));
  EXPECT_FALSE(zv_is_aritable(sc, fvec, 3));
  // Two dimensions allow one or two indices, but at least one is needed.
  EXPECT_FALSE(zv_is_aritable(sc, fvec, 0));
  EXPECT_FALSE(zv_is_aritable(sc, empty_vec, 1));
  EXPECT_TRUE(zv_is_aritable(sc, syn, 7));
  EXPECT_FALSE(zv_is_aritable(sc, syn, 0));
  EXPECT_FALSE(zv_is_aritable(sc, syn2, 4));
  EXPECT_TRUE(zv_is_aritable(sc, syn2, 3));
}

TEST_F(Procedures, AritableAnswersForOneCount) {
  zv_define_function(sc, "car", first_arg, 1, 0, false, nullptr);
  zv_define_function(sc, "+", sum_args, 0, 0, true, nullptr);
  // Defined exactly like other, yet it refuses 3 arguments and accepts 4, because a hash-table
  // call takes its arguments as pairs of key and value.
  zv_define_function(sc, "hash-table", sum_args, 0, 0, true, nullptr);
  zv_define_function(sc, "other", sum_args, 0, 0, true, nullptr);
  zv_pointer fstar = make_function_star_from_list(sc, "f*", first_arg, "a b", list({sym("a"), sym("b")}), nullptr);
  zv_pointer a = sym("a");
  // The parameters (a . b) need one argument and take any number beyond that, so 0 fails while 1
  // and 5 pass.
  zv_pointer dotted = closure(T_CLOSURE, cons(sc, a, sym("b")));
  zv_pointer any = closure(T_CLOSURE, sym("args"));
  zv_pointer thunk = closure(T_CLOSURE, sc->nil);
  zv_pointer star = closure(T_CLOSURE_STAR, list({a, sym("b")}));
  // The rows sit at the edges of each range: the last count accepted and the first refused. For +
  // the count 536870912 is the upper end itself and still passes.
  struct {
    zv_pointer x;
    zv_int n;
    bool ok;
  } cases[] = {
      {global("car"), 1, true},   {global("car"), 2, false},  {global("car"), 0, false},
      {global("+"), 0, true},     {global("+"), 536870912, true},
      {global("hash-table"), 3, false}, {global("hash-table"), 4, true}, {global("other"), 3, true},
      {fstar, 0, true},           {fstar, 2, true},           {fstar, 3, false},
      {dotted, 0, false},         {dotted, 1, true},          {dotted, 5, true},
      {any, 0, true},             {any, 9, true},             {thunk, 0, true},   {thunk, 1, false},
      {star, 2, true},            {star, 3, false},           {star, 0, true},
      {str("abc"), 1, true},      {str("abc"), 2, false},     {str(""), 1, false},
      {list({a}), 1, true},       {list({a}), 2, false},      {make_let(sc, sc->nil), 1, true},
      {cell(T_ITERATOR), 0, true}, {cell(T_ITERATOR), 1, false}, {cell(T_GOTO), 100, true},
      {cell(T_C_OBJECT, T_SAFE_PROCEDURE), 5, true},          {cell(T_C_OBJECT), 1, false},
      {num(1), 0, false},
  };
  int i = 0;
  for (auto &c : cases) EXPECT_EQ(zv_is_aritable(sc, c.x, c.n), c.ok) << i++;

  /* the built-in: counts as integers, clamped, negative and non-integer counts refused */
  EXPECT_EQ(g_is_aritable(sc, list({global("car"), num(1)})), sc->T);
  EXPECT_EQ(g_is_aritable(sc, list({global("car"), num(2)})), sc->F);
  // The largest integer is clamped before it is compared. It is still too many for car, while +
  // accepts it, which it would not do if the raw number were compared with its maximum.
  EXPECT_EQ(g_is_aritable(sc, list({global("car"), num(INT64_MAX)})), sc->F);
  EXPECT_EQ(g_is_aritable(sc, list({global("+"), num(INT64_MAX)})), sc->T);
  EXPECT_TRUE(is_aritable_b_7pp(sc, global("car"), num(1)));
  EXPECT_FALSE(is_aritable_b_7pp(sc, global("car"), num(3)));

  // A negative count is an integer, so the error is about range; the symbol further down fails on
  // type.
  EXPECT_EQ(raise_of(g_is_aritable, list({global("car"), num(-1)})), sc->out_of_range_symbol);
  zv_pointer info = data();
  // The third item of the error data is the position of the bad argument, and the count is the
  // second argument. The last item says what was wrong with it.
  EXPECT_EQ(integer(caddr(info)), 2);
  EXPECT_EQ(text(nth(info, 4)), "it is negative");
  EXPECT_EQ(raise_of(g_is_aritable, list({global("car"), sym("a")})), sc->wrong_type_arg_symbol);
  EXPECT_EQ(integer(caddr(data())), 2);
}

/* ---- typed-variable setters ---- */

TEST_F(Procedures, BoolSettersLetTheirTypeThrough) {
  zv_pointer x = sym("x");
  zv_pointer gensym = g_gensym(sc, sc->nil);
  zv_pointer open = make_let(sc, sc->nil);
  set_has_methods(open);
  // Neither the dotted nor the circular list is proper; both are needed, as a check for the end of
  // the list finds only the first.
  zv_pointer dotted = cons(sc, num(1), num(2));
  zv_pointer circular = list({num(1), num(2)});
  set_cdr(cdr(circular), circular);
  zv_pointer dilambda = closure(T_CLOSURE, sc->nil);
  // A closure counts as a dilambda once it has a setter. The row for it uses a closure without one
  // as the bad value.
  dilambda->object.func.setter = closure(T_CLOSURE, list({x}));
  zv_pointer weak = cell(T_HASH_TABLE, T_WEAK_HASH);
  zv_pointer sub = cell(T_VECTOR, T_SUBVECTOR);
  zv_pointer mac = closure(T_MACRO, sc->nil);

  // Each row has a value that passes, one that does not, and the type text of the error. The byte
  // rows test both edges, 0 and 255 against -1 and 256. The procedure setter accepts a macro and
  // refuses a continuation, the reverse of what procedure? answers for them, so it must not be
  // rewritten in terms of that predicate.
  struct {
    zv_function setter;
    zv_pointer good, bad;
    const char *wanted;
  } cases[] = {
      {b_is_symbol_setter, x, num(1), "a symbol"},
      {b_is_string_setter, str("s"), x, "a string"},
      {b_is_pair_setter, list({x}), sc->nil, "a pair"},
      {b_is_null_setter, sc->nil, list({x}), "nil"},
      {b_is_boolean_setter, sc->F, num(0), "boolean"},
      {b_is_char_setter, make_character('a'), str("a"), "a character"},
      {b_is_let_setter, open, x, "a let"},
      {b_is_hash_table_setter, weak, list({x}), "a hash-table"},
      {b_is_unspecified_setter, sc->unspecified, sc->undefined, "the unspecified object"},
      {b_is_gensym_setter, gensym, x, "a gensym"},
      {b_is_keyword_setter, kw("k"), x, "a keyword"},
      {b_is_openlet_setter, open, make_let(sc, sc->nil), "an open let"},
      {b_is_macro_setter, mac, closure(T_CLOSURE, sc->nil), "a macro"},
      {b_is_integer_setter, num(1), zv_make_real(sc, 1.5), "an integer"},
      {b_is_byte_setter, num(255), num(256), "an unsigned byte"},
      {b_is_byte_setter, num(0), num(-1), "an unsigned byte"},
      {b_is_number_setter, zv_make_real(sc, 1.5), x, "a number"},
      {b_is_complex_setter, zv_make_complex(sc, 1.0, 2.0), x, "a number"},
      {b_is_real_setter, zv_make_ratio(sc, 1, 3), zv_make_complex(sc, 1.0, 2.0), "a real"},
      {b_is_float_setter, zv_make_real(sc, 2.0), num(2), "a float"},
      {b_is_rational_setter, zv_make_ratio(sc, 1, 3), zv_make_real(sc, 0.5), "a rational"},
      {b_is_list_setter, sc->nil, x, "a list"},
      {b_is_proper_list_setter, list({num(1), num(2)}), dotted, "a proper list"},
      {b_is_proper_list_setter, sc->nil, circular, "a proper list"},
      {b_is_vector_setter, cell(T_BYTE_VECTOR), list({x}), "a vector"},
      {b_is_procedure_setter, mac, cell(T_CONTINUATION), "a procedure"},
      {b_is_dilambda_setter, dilambda, closure(T_CLOSURE, sc->nil), "a dilambda"},
      {b_is_sequence_setter, open, num(1), "a sequence"},
      {b_is_sequence_setter, sc->nil, x, "a sequence"},
      {b_is_subvector_setter, sub, cell(T_VECTOR), "a subvector"},
      {b_is_weak_hash_table_setter, weak, cell(T_HASH_TABLE), "a weak hash-table"},
  };
  int i = 0;
  for (auto &c : cases) {
    // Reset for each row, so that a value left from the row before cannot pass for this one's
    // result.
    zv_pointer result = nullptr;
    EXPECT_EQ(catch_zv_error(sc, [&] { result = c.setter(sc, list({x, c.good})); }), nullptr) << i;
    // The setter must return the very object it was given, since its result becomes the variable's
    // new value.
    EXPECT_EQ(result, c.good) << i;
    EXPECT_EQ(raise_of(c.setter, list({x, c.bad})), sc->wrong_type_arg_symbol) << i;
    zv_pointer info = data();
    // The data must have five items before nth reads them: the format text, the variable, the
    // rejected value, its type and the type wanted.
    ASSERT_EQ(zv_list_length(sc, info), 5) << i;
    EXPECT_EQ(text(car(info)), "set! ~S, ~S is ~A but should be ~A") << i;
    EXPECT_EQ(cadr(info), x) << i;
    EXPECT_EQ(caddr(info), c.bad) << i;
    // The expected type text is asked from the interpreter, so the table needs to give only the
    // type that was wanted.
    EXPECT_EQ(text(nth(info, 3)), text(prepackaged_type_name(sc, c.bad))) << i;
    EXPECT_EQ(text(nth(info, 4)), c.wanted) << i;
    i++;
  }
  // Opens the cycle again, so that no circular list outlives the test.
  set_cdr(cdr(circular), sc->nil);
}

TEST_F(Procedures, SequencePredicate) {
  // The empty list and the empty string count as sequences, as being one does not depend on having
  // elements. So does a bare C object, which is_procedure refuses.
  struct {
    zv_pointer x;
    bool seq;
  } cases[] = {
      {sc->nil, true},         {list({sym("a")}), true}, {str(""), true},  {cell(T_VECTOR), true},
      {cell(T_FLOAT_VECTOR), true}, {cell(T_HASH_TABLE), true}, {make_let(sc, sc->nil), true},
      {cell(T_C_OBJECT), true}, {num(1), false},          {sym("a"), false}, {sc->F, false},
  };
  int i = 0;
  for (auto &c : cases) {
    // The Scheme form returns #t or #f and the other a C bool; they must agree on each row.
    EXPECT_EQ(g_is_sequence(sc, list({c.x})), c.seq ? sc->T : sc->F) << i;
    EXPECT_EQ(is_sequence_b(c.x), c.seq) << i;
    i++;
  }
}

} // namespace
