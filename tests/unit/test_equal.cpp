/* Equality: eq?, eqv?, equal? and equivalent? over every scalar kind, the
 * structural comparison of lists, vectors and C pointers (shared, cyclic,
 * long and deep data), open objects' equivalent? methods, the built-ins and
 * the two tables; C objects compared through their type's functions. */
#include <gtest/gtest.h>

#include <math.h>

#include <initializer_list>

#include "core/blocks.h"
#include "core/c_function_record.h"
#include "core/gc.h"
#include "core/heap.h"
#include "core/lets.h"
#include "core/protect.h"
#include "core/scratch.h"
#include "core/stacks.h"
#include "core/symbols.h"
#include "data/chars.h"
#include "data/equal.h"
#include "data/lists.h"
#include "data/numbers.h"
#include "data/strings.h"
#include "eval/c_objects.h"
#include "fixture.h"
#include "init_fixture.h"
#include "io/ports.h"
#include "io/printer.h"

namespace {

// Both equivalent? methods count their calls here, and SetUp zeroes the count. Only
// equivalent_method fills method_args, so the arguments mean nothing after collecting_method has
// run.
int method_calls = 0;
zv_pointer method_args[2];

/* An equivalent? method: records its arguments and answers #t when its
 * second argument is a list of one element. */
zv_pointer equivalent_method(zv_scheme *sc, zv_pointer args) {
  method_calls++;
  method_args[0] = car(args);
  method_args[1] = cadr(args);
  // A list of two elements, a vector or any other value gives #f, so a test chooses the verdict by
  // the value it compares with the object.
  return (is_pair(method_args[1]) && is_null(cdr(method_args[1]))) ? sc->T : sc->F;
}

/* An equivalent? method that collects before it answers #t. */
zv_pointer collecting_method(zv_scheme *sc, zv_pointer) {
  method_calls++;
  gc(sc);
  // Allocating straight after the collection lets freed cells be handed out again. A value that
  // the interrupted walk failed to keep alive would then be overwritten and show up in the result.
  for (int i = 0; i < 100; i++) cons(sc, sc->nil, sc->nil);
  return sc->T;
}

// Builds cells by hand for the comparisons below, often by writing their fields directly, so that
// a test can choose the kind, shape and flags of a value. The builders leave new cells
// unprotected, so tests that switch the collector on protect their values first.
class Equality : public LetScheme {
protected:
  void SetUp() override {
    LetScheme::SetUp();
    method_calls = 0;
  }
  void TearDown() override {
    // This needs a live sc, so it must come before the base class tears the interpreter down.
    free_circle_info(sc);
    LetScheme::TearDown();
  }

  zv_pointer I(zv_int n) { return make_integer(sc, n); }
  zv_pointer R(zv_double x) { return make_real(sc, x); }
  zv_pointer Q(zv_int n, zv_int d) { return make_ratio(sc, n, d); }
  zv_pointer C(zv_double r, zv_double i) { return make_complex_not_0i(sc, r, i); }
  // The length comes from strlen, so the text ends at its first NUL. Strings with an embedded NUL
  // must call make_string_with_length themselves.
  zv_pointer S(const char *s) { return make_string_with_length(sc, s, zv_int(strlen(s))); }
  zv_pointer sym(const char *s) { return make_symbol(sc, s); }
  // Needs a pair whose cdr chain ends. On a circular list the loop never returns, which is why
  // circular calls it before it closes the cycle.
  zv_pointer last_pair(zv_pointer p) {
    while (is_pair(cdr(p))) p = cdr(p);
    return p;
  }
  /* A list of the items whose last cdr points back to its pair at index `back`. */
  zv_pointer circular(std::initializer_list<zv_pointer> xs, int back = 0) {
    // With items 0 1 2 and back = 1, target moves to the pair holding 1 and the last cdr is set to
    // it, so the list unfolds to 0 1 2 1 2 and so on. The items must not be empty, and back must
    // be less than their number.
    zv_pointer l = list(xs), target = l;
    for (int i = 0; i < back; i++) target = cdr(target);
    set_cdr(last_pair(l), target);
    return l;
  }

  /* A vector of kind t with n elements (uninitialised), shaped by dims when
   * it has more than one. */
  zv_pointer vec(cell_type_t t, zv_int n, std::initializer_list<zv_int> dims = {}) {
    // Byte vectors take one byte per element. The other kinds built here hold pointers, integers
    // or doubles, at eight bytes each.
    size_t width = (t == T_BYTE_VECTOR) ? 1 : 8;
    // An empty vector still gets room for one element, so the block request is never for zero
    // bytes.
    block_t *b = mallocate(sc, width * size_t(n > 0 ? n : 1));
    // A null ex_info stands for a plain vector of one dimension. It is replaced below only when
    // two or more dimensions are given.
    b->ex.ex_info = nullptr;
    zv_pointer v = new_cell(sc, uint64_t(t) | T_SAFE_PROCEDURE);
    v->object.vector.length = n;
    v->object.vector.block = b;
    v->object.vector.elements.objects = (zv_pointer *)b->dx.data;
    v->object.vector.vget = nullptr;
    if (dims.size() > 1) {
      // The dimension block stores the rank in size and points i_ptr at a second block with the
      // lengths. For dims {2, 3} the size is 2 and the lengths are 2 and 3.
      block_t *d = mallocate_block(sc);
      block_t *sizes = mallocate(sc, sizeof(zv_int) * dims.size());
      zv_int k = 0;
      for (zv_int x : dims) ((zv_int *)sizes->dx.data)[k++] = x;
      d->size = zv_int(dims.size());
      d->dx.i_ptr = (zv_int *)sizes->dx.data;
      d->nx.ix_ptr = nullptr;
      d->ln.needs_free = false;
      d->ex.ex_ptr = nullptr;
      b->ex.ex_info = d;
    }
    // Vectors with a dimension block are registered on a different list from the plain ones, by
    // the same test that decided whether to build that block.
    add_to_gc_list((dims.size() > 1) ? sc->multivectors : sc->vectors, v);
    return v;
  }
  // Fills the elements in row order, right after vec and without allocating in between, so no
  // collection can meet the uninitialised slots. The product of dims must equal the number of
  // items, which is not checked.
  zv_pointer vector_of(std::initializer_list<zv_pointer> xs, std::initializer_list<zv_int> dims = {}) {
    zv_pointer v = vec(T_VECTOR, zv_int(xs.size()), dims);
    zv_int i = 0;
    for (zv_pointer x : xs) v->object.vector.elements.objects[i++] = x;
    return v;
  }
  // Stores raw integers instead of cells, so comparing the result with a T_VECTOR means matching
  // unlike element representations. floats and bytes do the same for their kinds.
  zv_pointer ints(std::initializer_list<zv_int> xs) {
    zv_pointer v = vec(T_INT_VECTOR, zv_int(xs.size()));
    zv_int i = 0;
    for (zv_int x : xs) v->object.vector.elements.ints[i++] = x;
    return v;
  }
  zv_pointer floats(std::initializer_list<zv_double> xs) {
    zv_pointer v = vec(T_FLOAT_VECTOR, zv_int(xs.size()));
    zv_int i = 0;
    for (zv_double x : xs) v->object.vector.elements.floats[i++] = x;
    return v;
  }
  zv_pointer bytes(std::initializer_list<uint8_t> xs) {
    zv_pointer v = vec(T_BYTE_VECTOR, zv_int(xs.size()));
    zv_int i = 0;
    for (uint8_t x : xs) v->object.vector.elements.bytes[i++] = x;
    return v;
  }
  // Wraps f directly in a cell with no function record, so c_proc is null and the arity has to be
  // written into the cell itself.
  zv_pointer c_function(zv_function f) {
    zv_pointer p = new_cell(sc, T_C_FUNCTION);
    p->object.fnc.c_proc = nullptr;
    p->object.fnc.ff = f;
    p->object.fnc.required_args = p->object.fnc.optional_args = 0;
    p->object.fnc.all_args = MAX_ARITY; /* any number of arguments */
    return p;
  }
  /* An open let binding equivalent? to equivalent_method. */
  zv_pointer open_let_with_method() {
    zv_pointer e = make_let(sc, sc->nil);
    add_slot_checked_with_id(sc, e, sc->is_equivalent_symbol, c_function(equivalent_method));
    // The binding alone does not make the let answer. The has-methods flag opens it, and a test
    // below clears the flag to show that the method is then left alone.
    set_has_methods(e);
    return e;
  }
  // Fills every pointer field, with #f in the two weak ones, so the cell holds no leftover value.
  // The type and info cells are stored as given, and tests overwrite info later to build cycles.
  zv_pointer c_pointer(void *p, zv_pointer type_cell, zv_pointer info) {
    zv_pointer c = new_cell(sc, T_C_POINTER);
    c->object.cptr.c_pointer = p;
    c->object.cptr.c_type = type_cell;
    c->object.cptr.info = info;
    c->object.cptr.weak1 = c->object.cptr.weak2 = sc->F;
    return c;
  }
  bool equal(zv_pointer x, zv_pointer y) { return zv_is_equal(sc, x, y); }
  bool equivalent(zv_pointer x, zv_pointer y) { return zv_is_equivalent(sc, x, y); }
};

/* ---- eq? and eqv? ---- */

TEST_F(Equality, EqIsIdentityWithOneUnspecified) {
  // Making a symbol twice from one name yields the same cell, while two strings with the same text
  // are separate cells.
  EXPECT_TRUE(zv_is_eq(sym("a"), sym("a")));
  EXPECT_FALSE(zv_is_eq(S("abc"), S("abc")));
  EXPECT_TRUE(zv_is_eq(sc->unspecified, sc->no_value)); /* (eq? (if #f #f) (values)) */
  EXPECT_TRUE(zv_is_eq(I(8191), I(8191)));               /* shared small integers */
  // 100000 is not one of the shared small integers, so a and b are two cells with one value. eq?
  // tells them apart and eqv? does not.
  zv_pointer a = I(100000), b = I(100000);
  EXPECT_FALSE(zv_is_eq(a, b));
  EXPECT_TRUE(zv_is_eqv(sc, a, b));
  EXPECT_TRUE(zv_is_eq(&character_cells['a'], &character_cells['a']));
}

TEST_F(Equality, EqvOnEveryScalarKind) {
  zv_pointer nan = R(NAN);
  // The NaN row uses one cell on both sides and still expects #f, so eqv? may not answer #t merely
  // because the cells are identical. 0.0 and -0.0 count as the same, but 2 and 2.0 differ because
  // their types do.
  struct { zv_pointer x, y; bool eqv; } cases[] = {
      {I(2), R(2.0), false},          {R(0.0), R(-0.0), true},     {nan, nan, false},
      {Q(1, 2), Q(1, 2), true},       {Q(1, 2), Q(1, 3), false},   {R(1.5), R(1.5), true},
      {C(1, 2), C(1, 2), true},       {C(NAN, 1), C(NAN, 1), false}, {C(1, 2), C(1, 3), false},
      {S("a"), S("a"), false},        {sym("x"), sym("x"), true},  {sc->nil, sc->nil, true},
      {sc->unspecified, sc->no_value, true}, {sc->T, sc->F, false}, {I(1), sym("x"), false},
  };
  for (auto &c : cases) EXPECT_EQ(zv_is_eqv(sc, c.x, c.y), c.eqv) << type_names[type(c.x)];
  /* the typed forms agree */
  EXPECT_TRUE(numbers_are_eqv(R(0.0), R(-0.0)));
  EXPECT_FALSE(numbers_are_eqv(nan, nan));
  // A value that is not a number gives false even against itself, so this form cannot stand in for
  // the general eqv?.
  EXPECT_FALSE(numbers_are_eqv(sym("x"), sym("x")));
}

/* ---- scalar entries of equal? and equivalent? ---- */

TEST_F(Equality, NumbersUnderEqualAndEquivalent) {
  zv_pointer nan = R(NAN);
  // Doubles near 2^60 are 256 apart, so both integers convert to the same double. They stay
  // distinct only if integers are compared as integers, whereas big1 against the real 2^60 matches
  // after conversion.
  zv_pointer big = I(zv_int(1) << 60), big1 = I((zv_int(1) << 60) + 1);
  // equal? wants the same type and value, while equivalent? allows a tolerance and crosses number
  // types. The rows bound the default tolerance: a difference of about 4.4e-16 must pass and an
  // imaginary part of 1e-10 must not. NaN is equivalent to NaN but not to 1.
  struct { zv_pointer x, y; bool equal, equivalent; } cases[] = {
      {I(2), R(2.0), false, true},
      {R(0.0), R(-0.0), true, true},
      {nan, nan, false, true},
      {I(1), nan, false, false},
      {nan, I(1), false, false},
      {C(1, 2), C(1, 2), true, true},
      {R(1.0), R(1.0000000000000002), false, true},
      {Q(1, 3), R(0.3333333333333333), false, true},
      {R(0.3333333333333333), Q(1, 3), false, true},
      {Q(1, 3), Q(1, 3), true, true},
      {Q(1, 3), Q(2, 3), false, false},
      {R(1.0), C(1.0, 1e-20), false, true},
      {R(1.0), C(1.0, 1e-10), false, false},
      {C(1.0, 1e-20), I(1), false, true},
      {C(1.0, 1e-20), R(1.0), false, true},
      {C(1.0, NAN), R(1.0), false, false},
      {C(1.0, 2.0), C(1.0 + 4e-16, 2.0), false, true},
      {big, big1, false, false}, /* integers compare exactly, never as doubles */
      {big1, R(double(zv_int(1) << 60)), false, true},
      {I(3), S("3"), false, false},
      {R(3.0), sym("x"), false, false},
  };
  for (auto &c : cases) {
    EXPECT_EQ(equal(c.x, c.y), c.equal) << type_names[type(c.x)] << " vs " << type_names[type(c.y)];
    EXPECT_EQ(equivalent(c.x, c.y), c.equivalent) << type_names[type(c.x)] << " vs " << type_names[type(c.y)];
  }
  /* the tolerance is read at every comparison */
  sc->equivalent_float_epsilon = 0.0;
  // The two reals are neighbouring doubles, about 2.2e-16 apart, so a tolerance of zero separates
  // them. NaN against NaN and -0.0 against 0.0 must still match, since neither depends on the
  // tolerance.
  EXPECT_FALSE(equivalent(R(1.0), R(1.0000000000000002)));
  EXPECT_TRUE(equivalent(nan, nan));
  EXPECT_TRUE(equivalent(R(-0.0), R(0.0)));
  sc->equivalent_float_epsilon = INFINITY;
  EXPECT_TRUE(equivalent(R(1.0), R(1e300)));
  // No finite difference exceeds an infinite tolerance, but NaN must still be kept apart from
  // numbers. A bare test that the difference is not greater than the tolerance would accept it,
  // because comparisons with NaN are false.
  EXPECT_FALSE(equivalent(R(1.0), nan));
}

TEST_F(Equality, CharactersStringsSymbolsAndConstants) {
  zv_pointer a = &character_cells['a'], A = &character_cells['A'];
  // The two three-byte strings differ only after an embedded NUL, so the comparison has to use the
  // stored length and not stop at the NUL. An empty list built by list is nil itself.
  struct { zv_pointer x, y; bool equal, equivalent; } cases[] = {
      {a, A, false, false},
      {a, &character_cells['a'], true, true},
      {S("abc"), S("abc"), true, true},
      {S("abc"), S("ABC"), false, false},
      {S("ab"), S("abc"), false, false},
      {make_string_with_length(sc, "a\0b", 3), make_string_with_length(sc, "a\0c", 3), false, false},
      {S(""), nil_string, true, true},
      {sym("a"), sym("a"), true, true},
      {sym("a"), sym("b"), false, false},
      {sc->nil, sc->nil, true, true},
      {sc->T, sc->T, true, true},
      {sc->T, sc->F, false, false},
      {eof_object, eof_object, true, true},
      {sc->unspecified, sc->no_value, true, true},
      {sc->unspecified, sc->undefined, false, false},
      {sc->nil, list({}), true, true},
  };
  for (auto &c : cases) {
    EXPECT_EQ(equal(c.x, c.y), c.equal) << type_names[type(c.x)];
    EXPECT_EQ(equivalent(c.x, c.y), c.equivalent) << type_names[type(c.x)];
  }
}

TEST_F(Equality, SymbolsNamingTheSameSyntaxAreEquivalent) {
  zv_pointer if_sym = sym("if"), alias = sym("my-if"), other = sym("not-syntax");
  zv_pointer syn = new_cell(sc, T_SYNTAX);
  syn->object.syn.symbol = if_sym;
  // Both if and my-if are bound to the one syntax cell, and not-syntax to an integer. equivalent?
  // looks through the symbols to these values, while equal? keeps to the symbols themselves.
  zv_define(sc, sc->nil, if_sym, syn);
  zv_define(sc, sc->nil, alias, syn);
  zv_define(sc, sc->nil, other, I(1));
  EXPECT_TRUE(equivalent(alias, if_sym));
  EXPECT_FALSE(equal(alias, if_sym));
  EXPECT_FALSE(equivalent(other, if_sym));
  EXPECT_FALSE(equivalent(if_sym, sym(":if"))); /* a keyword is equivalent only to itself */
  EXPECT_TRUE(equivalent(sym(":if"), sym(":if")));
  /* two syntax cells of one keyword */
  zv_pointer syn2 = new_cell(sc, T_SYNTAX);
  syn2->object.syn.symbol = if_sym;
  // The cells are distinct but carry the same symbol, and that is enough for equal?.
  EXPECT_TRUE(equal(syn, syn2));
  EXPECT_FALSE(equal(syn, if_sym));
}

TEST_F(Equality, UndefinedAndRandomStates) {
  // Undefined values compare by their text, so two separate cells made from foo match and fop does
  // not. The type still counts: a string that reads #foo is not equal to one.
  zv_pointer u1 = make_undefined(sc, "foo"), u2 = make_undefined(sc, "foo"), u3 = make_undefined(sc, "fop");
  EXPECT_TRUE(equal(u1, u2));
  EXPECT_TRUE(equivalent(u1, u2));
  EXPECT_FALSE(equal(u1, u3));
  EXPECT_FALSE(equal(u1, sc->undefined));
  EXPECT_FALSE(equal(u1, S("#foo")));

  // Every call makes a fresh cell, so a match can only come from comparing both fields. The rows
  // below change the seed and the carry one at a time.
  auto rng = [&](uint64_t seed, uint64_t carry) {
    zv_pointer r = new_cell(sc, T_RANDOM_STATE);
    r->object.rng.seed = seed;
    r->object.rng.carry = carry;
    return r;
  };
  EXPECT_TRUE(equal(rng(1, 2), rng(1, 2)));
  EXPECT_FALSE(equal(rng(1, 2), rng(1, 3)));
  EXPECT_FALSE(equal(rng(1, 2), rng(2, 2)));
  EXPECT_TRUE(equivalent(rng(5, 6), rng(5, 6)));
}

TEST_F(Equality, PortsAreEqualOnlyToThemselvesButEquivalentByContents) {
  // text1 and text2 are separate arrays with the same characters, so a match has to come from the
  // contents and not from a shared buffer address. Being static, they also outlive the ports that
  // read them.
  static const char text1[] = "hello", text2[] = "hello", text3[] = "hellp";
  zv_pointer p1 = zv_open_input_string(sc, text1), p2 = zv_open_input_string(sc, text2);
  zv_pointer p3 = zv_open_input_string(sc, text3);
  EXPECT_TRUE(equal(p1, p1));
  EXPECT_FALSE(equal(p1, p2));
  EXPECT_TRUE(equivalent(p1, p2));
  EXPECT_FALSE(equivalent(p1, p3));
  // One character read from p1 leaves ello against hello. Reading one from p2 brings the positions
  // level and the ports match again.
  zv_read_char(sc, p1);
  EXPECT_FALSE(equivalent(p1, p2)); /* different positions */
  zv_read_char(sc, p2);
  EXPECT_TRUE(equivalent(p1, p2));

  zv_pointer o1 = zv_open_output_string(sc), o2 = zv_open_output_string(sc);
  EXPECT_FALSE(equivalent(p1, o1)); /* one input, one output */
  zv_write_char(sc, &character_cells['x'], o1);
  EXPECT_FALSE(equivalent(o1, o2));
  zv_write_char(sc, &character_cells['x'], o2);
  EXPECT_TRUE(equivalent(o1, o2));

  /* closed ports: equivalent to any other closed port of their direction only */
  zv_close_input_port(sc, p1);
  EXPECT_FALSE(equivalent(p1, p2));
  EXPECT_FALSE(equivalent(p2, p1));
  zv_close_input_port(sc, p3);
  // p3 held different text and was never read, yet it matches p1 once both are closed, because
  // neither contents nor position count any more.
  EXPECT_TRUE(equivalent(p1, p3));
  zv_close_output_port(sc, o1);
  zv_close_output_port(sc, o2);
}

TEST_F(Equality, CPointersCompareTheirTypeAndInfo) {
  int a = 0, b = 0;
  // Each S call makes a new string, so the types have to be compared by content. The rows then
  // vary the address, the type and the info separately.
  EXPECT_TRUE(equal(c_pointer(&a, S("t"), sc->F), c_pointer(&a, S("t"), sc->F)));
  EXPECT_FALSE(equal(c_pointer(&a, S("t"), sc->F), c_pointer(&b, S("t"), sc->F)));
  EXPECT_FALSE(equal(c_pointer(&a, S("t"), sc->F), c_pointer(&a, S("u"), sc->F)));
  EXPECT_TRUE(equal(c_pointer(&a, sc->F, list({I(1), I(2)})), c_pointer(&a, sc->F, list({I(1), I(2)}))));
  EXPECT_FALSE(equivalent(c_pointer(&a, sc->F, list({I(1)})), c_pointer(&a, sc->F, list({I(2)}))));
  // The info is compared under the same predicate as the whole, so 1 and 1.0 match here because
  // the question is equivalent?.
  EXPECT_TRUE(equivalent(c_pointer(&a, sc->F, list({I(1)})), c_pointer(&a, sc->F, list({R(1.0)}))));
  EXPECT_FALSE(equal(c_pointer(&a, sc->F, sc->F), I(1)));
  /* C pointers whose info holds themselves end */
  zv_pointer p = c_pointer(&a, sc->F, sc->nil), q = c_pointer(&a, sc->F, sc->nil);
  p->object.cptr.info = list({p});
  q->object.cptr.info = list({q});
  // Comparing p with q leads through the info lists back to p with q. The walk ends only because a
  // pair already under comparison is taken as equal when it is met again.
  EXPECT_TRUE(equal(p, q));
  zv_pointer r = c_pointer(&a, sc->F, sc->nil), s = c_pointer(&a, sc->F, sc->nil);
  r->object.cptr.info = s;
  s->object.cptr.info = r;
  // Here the cycle swaps sides: r with s leads to s with r, and then to r with s again.
  EXPECT_TRUE(equal(r, s));
  EXPECT_TRUE(equivalent(r, s));
}

/* ---- lists ---- */

TEST_F(Equality, ListsCompareElementByElementAndByTheirTails) {
  // A second argument to list is the dotted tail. The pair (1 . 2) must not match the list (1 2),
  // and a tail is compared under the same predicate as the elements, so a tail of 2.0 against 2 is
  // equivalent but not equal.
  struct { zv_pointer x, y; bool equal, equivalent; } cases[] = {
      {list({I(1), I(2), I(3)}), list({I(1), I(2), I(3)}), true, true},
      {list({I(1), I(2)}), list({I(1), I(2), I(3)}), false, false},
      {list({I(1), I(2), I(3)}), list({I(1), I(2)}), false, false},
      {list({I(1)}, I(2)), list({I(1), I(2)}), false, false},
      {list({I(1)}, I(2)), list({I(1)}, I(2)), true, true},
      {list({I(1)}, S("tail")), list({I(1)}, S("tail")), true, true},
      {list({I(1)}, R(2.0)), list({I(1)}, I(2)), false, true},
      {list({I(1), R(2.0)}), list({R(1.0), I(2)}), false, true},
      {list({list({S("a")}), sym("b")}), list({list({S("a")}), sym("b")}), true, true},
      {list({list({S("a")}), sym("b")}), list({list({S("b")}), sym("b")}), false, false},
      {list({I(1)}), I(1), false, false},
      {list({I(1)}), sc->nil, false, false},
  };
  for (auto &c : cases) {
    EXPECT_EQ(equal(c.x, c.y), c.equal);
    EXPECT_EQ(equivalent(c.x, c.y), c.equivalent);
  }
  /* shared tails and shared elements */
  zv_pointer tail = list({I(7), I(8)});
  // The front pairs are new while the tail is one shared object, so the two sides meet in
  // identical cells after the first element.
  EXPECT_TRUE(equal(list({I(1)}, tail), list({I(1)}, tail)));
  zv_pointer e = list({S("x")});
  // The element e is met against itself, then against a copy, then against itself again. Having
  // seen e before must not upset the later comparisons.
  EXPECT_TRUE(equal(list({e, e, e}), list({e, list({S("x")}), e})));
}

TEST_F(Equality, CircularListsCompareByWhatTheyUnfoldTo) {
  // Cycles of one and two pairs both unfold to 1 1 1 and so on. The number of pairs in a cycle
  // must not matter, only the sequence it produces.
  EXPECT_TRUE(equal(circular({I(1)}), circular({I(1), I(1)})));
  EXPECT_TRUE(equal(circular({I(1), I(1)}), circular({I(1)})));
  // The left side unfolds to 1 2 1 2 and the right to 1 2 1 1, so they part at the fourth element
  // although the first three agree.
  EXPECT_FALSE(equal(circular({I(1), I(2)}), circular({I(1), I(2), I(1)})));
  EXPECT_TRUE(equal(circular({I(1), I(2)}), circular({I(1), I(2), I(1), I(2)})));
  /* a prefix before the cycle */
  EXPECT_TRUE(equal(circular({I(0), I(1), I(2)}, 1), circular({I(0), I(1), I(2), I(1), I(2)}, 1)));
  // Same items, different entry point: 0 1 2 1 against 0 1 2 0, which differ at the fourth
  // element.
  EXPECT_FALSE(equal(circular({I(0), I(1), I(2)}, 1), circular({I(0), I(1), I(2)}, 0)));
  /* a circular list and a proper one */
  EXPECT_FALSE(equal(circular({I(1)}), list({I(1), I(1), I(1)})));
  // The proper list ends after three elements while the circular one goes on. Both argument orders
  // are tried, since the side that ends may be either one.
  EXPECT_FALSE(equal(list({I(1), I(1), I(1)}), circular({I(1)})));
  EXPECT_TRUE(equivalent(circular({I(1), R(2.0)}), circular({R(1.0), I(2), I(1), R(2.0)})));
  /* lists that contain themselves as an element */
  zv_pointer a = list({I(1), sc->nil}), b = list({I(1), sc->nil});
  // The second element of the list becomes the list itself, so the cycle runs through a car and
  // the cdr chain still ends normally.
  set_car(cdr(a), a);
  set_car(cdr(b), b);
  EXPECT_TRUE(equal(a, b));
  zv_pointer c = list({I(2), sc->nil});
  set_car(cdr(c), c);
  EXPECT_FALSE(equal(a, c));
  /* a cycle through the cars only */
  zv_pointer d = list({sc->nil}), f = list({sc->nil});
  // Each list is its own only element. A walk that looked for cycles along the cdrs alone would
  // descend here forever.
  set_car(d, d);
  set_car(f, f);
  EXPECT_TRUE(equal(d, f));
  EXPECT_TRUE(equivalent(d, f));
}

TEST_F(Equality, OpenObjectsAnswerEquivalentOnlyAsTheSecondArgument) {
  zv_pointer obj = open_let_with_method();
  zv_pointer one = list({I(1)});
  EXPECT_TRUE(equivalent(one, obj));
  EXPECT_EQ(method_calls, 1);
  // The method receives the object first and the other value second, the reverse of the order
  // given to equivalent?.
  EXPECT_EQ(method_args[0], obj);
  EXPECT_EQ(method_args[1], one);
  EXPECT_FALSE(equivalent(list({I(1), I(2)}), obj)); /* the method answers #f */
  EXPECT_EQ(method_calls, 2);
  /* vectors ask it too; equal? never does */
  EXPECT_FALSE(equivalent(vector_of({I(1)}), obj));
  EXPECT_EQ(method_calls, 3);
  method_calls = 0;
  EXPECT_FALSE(equal(one, obj));
  EXPECT_FALSE(equal(vector_of({I(1)}), obj));
  EXPECT_EQ(method_calls, 0);
  /* nor does a closed let, or any let while methods are off */
  sc->has_openlets = false;
  // The flag on sc switches methods off for every let, although this one is still marked open. The
  // next step restores it and clears the mark on the object instead.
  EXPECT_FALSE(equivalent(one, obj));
  sc->has_openlets = true;
  clear_flag(obj, T_HAS_METHODS);
  EXPECT_FALSE(equivalent(one, obj));
  EXPECT_EQ(method_calls, 0);
  /* inside a structure, the element pair asks the element */
  set_has_methods(obj);
  // The lists match at 5, then compare (9) with the object. The method sees a list of one element
  // and answers #t.
  EXPECT_TRUE(equivalent(list({I(5), list({I(9)})}), list({I(5), obj})));
  EXPECT_EQ(method_calls, 1);
}

/* ---- vectors ---- */

TEST_F(Equality, VectorsOfEveryKind) {
  zv_pointer nanv = floats({NAN});
  // Byte 2 against integer 258 guards against narrowing, since 258 modulo 256 is 2, and byte 200
  // must be read as unsigned. The nine-element rows differ at index 7 and at index 8, so neither
  // the eighth nor the last element may be skipped. A vector holding NaN equals itself by
  // identity, but not another vector holding NaN.
  struct { zv_pointer x, y; bool equal, equivalent; } cases[] = {
      {vector_of({I(1), I(2)}), vector_of({I(1), I(2)}), true, true},
      {vector_of({I(1), I(2)}), vector_of({I(1), I(3)}), false, false},
      {vector_of({I(1), I(2)}), vector_of({I(1)}), false, false},
      {vector_of({I(1), I(2)}), ints({1, 2}), true, true},
      {ints({1, 2}), vector_of({I(1), I(2)}), true, true},
      {ints({1, 2}), bytes({1, 2}), true, true},
      {bytes({1, 2}), ints({1, 2}), true, true},
      {bytes({1, 200}), ints({1, 200}), true, true},
      {bytes({1, 2}), ints({1, 258}), false, false},
      {vector_of({I(1)}), floats({1.0}), false, true},
      {floats({1.0}), vector_of({I(1)}), false, true},
      {ints({1}), floats({1.0}), false, true},
      {floats({0.0}), floats({-0.0}), true, true},
      {nanv, floats({NAN}), false, true},
      {nanv, nanv, true, true},
      {floats({1.0, 2.0}), floats({1.0, 2.0000000000000004}), false, true},
      {ints({1, 2, 3, 4, 5, 6, 7, 8, 9}), ints({1, 2, 3, 4, 5, 6, 7, 8, 9}), true, true},
      {ints({1, 2, 3, 4, 5, 6, 7, 8, 9}), ints({1, 2, 3, 4, 5, 6, 7, 0, 9}), false, false},
      {ints({1, 2, 3, 4, 5, 6, 7, 8, 9}), ints({1, 2, 3, 4, 5, 6, 7, 8, 0}), false, false},
      {bytes({1, 2, 3}), bytes({1, 2, 3}), true, true},
      {bytes({1, 2, 3}), bytes({1, 2, 4}), false, false},
      {vector_of({S("a"), list({I(1)})}), vector_of({S("a"), list({I(1)})}), true, true},
      {vector_of({}), ints({}), true, true},
      {vector_of({I(1)}), list({I(1)}), false, false},
      {ints({1}), I(1), false, false},
  };
  for (auto &c : cases) {
    EXPECT_EQ(equal(c.x, c.y), c.equal) << type_names[type(c.x)] << " vs " << type_names[type(c.y)];
    EXPECT_EQ(equivalent(c.x, c.y), c.equivalent) << type_names[type(c.x)] << " vs " << type_names[type(c.y)];
  }
}

TEST_F(Equality, VectorShapes) {
  // Lays the same six elements out in the given shape, so any difference found below comes from
  // the dimensions alone. An empty list of dims gives a plain vector.
  auto six = [&](std::initializer_list<zv_int> dims) {
    return vector_of({I(1), I(2), I(3), I(4), I(5), I(6)}, dims);
  };
  EXPECT_TRUE(equal(six({2, 3}), six({2, 3})));
  EXPECT_FALSE(equal(six({2, 3}), six({3, 2})));
  EXPECT_FALSE(equivalent(six({2, 3}), six({3, 2})));
  EXPECT_FALSE(equal(six({}), six({2, 3})));
  EXPECT_FALSE(equal(six({2, 3}), six({})));
  /* empty vectors of different shapes: equivalent but not equal */
  zv_pointer e1 = vec(T_VECTOR, 0, {0, 2}), e2 = vec(T_VECTOR, 0, {0, 3});
  EXPECT_FALSE(equal(e1, e2));
  // Neither vector has an element to differ in, and equivalent? ignores the shapes when there is
  // nothing to compare.
  EXPECT_TRUE(equivalent(e1, e2));
}

TEST_F(Equality, SelfContainingVectorsAndSharedElements) {
  zv_pointer a = vector_of({sc->nil}), b = vector_of({sc->nil});
  // The vector becomes its own only element. This cannot be written while building it, because the
  // cell has to exist first.
  a->object.vector.elements.objects[0] = a;
  b->object.vector.elements.objects[0] = b;
  EXPECT_TRUE(equal(a, b));
  EXPECT_TRUE(equivalent(a, b));
  /* A and D hold each other, so do B and C: #(A A) against #(B C) unfolds
   * to the same infinite nesting on both sides */
  zv_pointer A = vector_of({sc->nil}), D = vector_of({A}), B = vector_of({sc->nil}), Cv = vector_of({B});
  A->object.vector.elements.objects[0] = D;
  B->object.vector.elements.objects[0] = Cv;
  // The first elements compare A with B, which leads to D with Cv and back to A with B. The second
  // compare A with Cv, which leads to D with B and back. A is thus matched with two different
  // partners, and both matches must hold together.
  EXPECT_TRUE(equal(vector_of({A, A}), vector_of({B, Cv})));
  EXPECT_TRUE(equivalent(vector_of({A, A}), vector_of({B, Cv})));
  /* a vector holding a list holding the vector */
  zv_pointer v1 = vector_of({I(1), sc->nil}), v2 = vector_of({I(1), sc->nil});
  v1->object.vector.elements.objects[1] = list({v1});
  v2->object.vector.elements.objects[1] = list({v2});
  EXPECT_TRUE(equal(v1, v2));
  // With the cycle still in place, a difference of 1 against 2 in the first element must be found
  // and not hidden by the handling of repeated pairs.
  v2->object.vector.elements.objects[0] = I(2);
  EXPECT_FALSE(equal(v1, v2));
}

TEST_F(Equality, SimpleElementVectors) {
  zv_pointer a = vector_of({I(1), S("s")}), b = vector_of({I(1), S("s")});
  set_flag(a, T_SIMPLE_ELEMENTS);
  set_flag(b, T_SIMPLE_ELEMENTS);
  EXPECT_TRUE(equal(a, b));
  // Writes the slot directly, so the flag stays set while the contents change. The flag may
  // shorten the work but must not stop the elements from being compared.
  b->object.vector.elements.objects[1] = S("t");
  EXPECT_FALSE(equal(a, b));
  /* a stale flag on vectors that hold themselves still ends */
  zv_pointer c = vector_of({sc->nil}), d = vector_of({sc->nil});
  c->object.vector.elements.objects[0] = c;
  d->object.vector.elements.objects[0] = d;
  set_flag(c, T_SIMPLE_ELEMENTS);
  set_flag(d, T_SIMPLE_ELEMENTS);
  EXPECT_TRUE(equal(c, d));
  // The flagged vectors are now elements of another structure, so the walk reaches them from
  // inside a list instead of at the start.
  EXPECT_TRUE(equal(list({c}), list({d})));
  EXPECT_TRUE(equivalent(list({c}), list({d})));
}

/* Mixed kinds make element cells; the collector runs meanwhile. */
TEST_F(Equality, MixedKindsSurviveCollections) {
  // The values lie beyond the shared small integers, so turning a raw element into a cell has to
  // allocate one.
  zv_pointer x = ints({100000, 200000, 300000}), y = vector_of({I(100000), I(200000), I(300000)});
  zv_pointer f = floats({100000.0, 200000.0, 300000.0});
  // The three vectors are protected before the collector is switched on, since from then on any
  // comparison may trigger a collection.
  zv_int lx = zv_gc_protect(sc, x), ly = zv_gc_protect(sc, y), lf = zv_gc_protect(sc, f);
  sc->gc_off = false;
  // Many rounds build up enough garbage for collections to fall at different points of a
  // comparison. Both argument orders are used, because either side may be the one that needs
  // element cells.
  for (int i = 0; i < 200; i++) {
    ASSERT_TRUE(equal(x, y));
    ASSERT_TRUE(equal(y, x));
    ASSERT_TRUE(equivalent(f, x));
    ASSERT_TRUE(equivalent(y, f));
    ASSERT_FALSE(equal(f, y));
  }
  sc->gc_off = true;
  zv_gc_unprotect_at(sc, lx);
  zv_gc_unprotect_at(sc, ly);
  zv_gc_unprotect_at(sc, lf);
}

/* ---- long and deep data ---- */

TEST_F(Equality, MillionElementListsUseNoMachineStack) {
  const zv_int n = 1000000;
  zv_pointer a = sc->nil, b = sc->nil;
  for (zv_int i = 0; i < n; i++) {
    // Masking with 1023 keeps the integers within the shared small ones, so the lists cost little
    // more than their pairs. Both are built from the end, so their last pairs hold 0.
    a = cons(sc, I(i & 1023), a);
    b = cons(sc, I(i & 1023), b);
  }
  EXPECT_TRUE(equal(a, b));
  EXPECT_TRUE(equivalent(a, b));
  // The only difference sits in the last pair, so the walk must pass 999999 matching elements
  // before it can answer.
  set_car(last_pair(b), I(-1));
  EXPECT_FALSE(equal(a, b));
  // Puts back the very cell that a holds, so the lists match again and the changed tail below is
  // the only difference.
  set_car(last_pair(b), car(last_pair(a)));
  set_cdr(last_pair(b), I(5)); /* a dotted tail at the very end */
  EXPECT_FALSE(equal(a, b));
}

TEST_F(Equality, DeeplyNestedListsAndVectors) {
  const int depth = 100000;
  zv_pointer a = S("leaf"), b = S("leaf"), va = I(0), vb = I(0);
  for (int i = 0; i < depth; i++) {
    // Nests through the car, so a walk that recursed on elements and looped only along the cdrs
    // would use one machine frame per level here.
    a = list({a, I(i)});
    b = list({b, I(i)});
    va = vector_of({va});
    vb = vector_of({vb});
  }
  // The two halves compare va with vb and then vb with va, so the same deep pair is met again with
  // its sides exchanged and inside a list.
  zv_pointer mixed_a = vector_of({va, list({vb})}), mixed_b = vector_of({vb, list({va})});
  zv_pointer leaf = S("leaf!");
  // va and vb need no protection of their own, because both mixed vectors hold them. The leaf is
  // made and protected now, so that nothing has to be allocated for the later change.
  zv_int locs[] = {zv_gc_protect(sc, a), zv_gc_protect(sc, b), zv_gc_protect(sc, mixed_a),
                   zv_gc_protect(sc, mixed_b), zv_gc_protect(sc, leaf)};
  sc->gc_off = false; /* the walk's own stack moves into a cell: collections must keep it */
  EXPECT_TRUE(equal(a, b));
  EXPECT_TRUE(equivalent(a, b));
  EXPECT_TRUE(equal(va, vb));
  EXPECT_TRUE(equal(mixed_a, mixed_b));
  zv_pointer q = b;
  // After depth - 1 steps q is the innermost list, the one made when i was 0, whose car is the
  // leaf string.
  for (int i = 0; i < depth - 1; i++) q = car(q);
  set_car(q, leaf); /* the innermost element differs */
  EXPECT_FALSE(equal(a, b));
  EXPECT_FALSE(equivalent(a, b));
  // The outermost vector now holds 1 where va still holds a nested vector, so both elements of the
  // mixed pair differ.
  vb->object.vector.elements.objects[0] = I(1);
  EXPECT_FALSE(equal(mixed_a, mixed_b));
  sc->gc_off = true;
  for (zv_int loc : locs) zv_gc_unprotect_at(sc, loc);
}

/* A method deep inside a walk collects: the walk's frames, by then in a
 * block of their own, must survive it. */
TEST_F(Equality, MethodsMayCollectDuringADeepWalk) {
  zv_pointer obj = make_let(sc, sc->nil);
  add_slot_checked_with_id(sc, obj, sc->is_equivalent_symbol, c_function(collecting_method));
  set_has_methods(obj);
  zv_pointer a = list({I(9)}), b = obj;
  for (int i = 0; i < 1000; i++) {
    // The two sides carry i and double(i), which are equivalent but not equal. The innermost car
    // compares (9) with the object, so the method is reached only after the walk has descended
    // through 1000 levels.
    a = list({a, I(i), S("s")});
    b = list({b, R(double(i)), S("s")});
  }
  zv_int la = zv_gc_protect(sc, a), lb = zv_gc_protect(sc, b);
  sc->gc_off = false;
  // The depth is taken before the walk and compared afterwards, because a walk that calls a method
  // must leave the interpreter's stack as it found it.
  int64_t depth = stack_depth(sc);
  EXPECT_TRUE(equivalent(a, b));
  EXPECT_EQ(method_calls, 1);
  EXPECT_EQ(stack_depth(sc), depth);
  EXPECT_FALSE(equal(a, b));
  sc->gc_off = true;
  zv_gc_unprotect_at(sc, la);
  zv_gc_unprotect_at(sc, lb);
}

/* ---- built-ins and tables ---- */

TEST_F(Equality, BuiltinsAndCellForms) {
  zv_pointer one = I(100000), other = I(100000);
  // The g_ forms take one list of arguments and the p_pp forms take two cells. Both return the #t
  // or #f cell itself, so the results can be compared by address.
  EXPECT_EQ(g_is_eq(sc, list({one, other})), sc->F);
  EXPECT_EQ(g_is_eqv(sc, list({one, other})), sc->T);
  EXPECT_EQ(g_is_equal(sc, list({list({one}), list({other})})), sc->T);
  EXPECT_EQ(g_is_equal(sc, list({I(2), R(2.0)})), sc->F);
  EXPECT_EQ(g_is_equivalent(sc, list({I(2), R(2.0)})), sc->T);
  EXPECT_EQ(is_eq_p_pp(sc, sc->unspecified, sc->no_value), sc->T);
  EXPECT_EQ(is_eqv_p_pp(sc, R(0.0), R(-0.0)), sc->T);
  EXPECT_EQ(is_equal_p_pp(sc, S("a"), S("a")), sc->T);
  EXPECT_EQ(is_equivalent_p_pp(sc, S("a"), S("b")), sc->F);
}

TEST_F(Equality, TablesCoverEveryTypeCode) {
  init_equals(); /* the tables are complete from the start and stay the same */
  // The tables are indexed by type code, so the loop visits the codes from 0 up to NUM_TYPES. It
  // stops at the first gap instead of going on with a null entry.
  for (int t = 0; t < NUM_TYPES; t++) {
    ASSERT_NE(equals[t], nullptr);
    ASSERT_NE(equivalents[t], nullptr);
  }
  /* the containers compared by content: two empty lets bind the same names */
  zv_pointer e1 = make_let(sc, sc->nil), e2 = make_let(sc, sc->nil);
  EXPECT_TRUE(equal(e1, e1));
  EXPECT_TRUE(equal(e1, e2));
  EXPECT_TRUE(equivalent(e1, e2));
  EXPECT_NE(equals[T_LET], equals[T_HASH_TABLE]);
  EXPECT_NE(equals[T_CLOSURE], equals[T_C_OBJECT]);
  // The closure-like types share the entry of T_CLOSURE in both tables. One that needs a
  // comparison of its own would have to leave this list.
  for (cell_type_t t : {T_CLOSURE_STAR, T_MACRO, T_MACRO_STAR, T_BACRO, T_BACRO_STAR}) {
    EXPECT_EQ(equals[t], equals[T_CLOSURE]);
    EXPECT_EQ(equivalents[t], equivalents[T_CLOSURE]);
  }
  /* cells that only eq? can tell apart */
  zv_pointer f1 = c_function(equivalent_method), f2 = c_function(equivalent_method);
  // Both cells wrap the same C function, yet they are not equal: only the identity of the cell
  // counts.
  EXPECT_FALSE(equal(f1, f2));
  EXPECT_TRUE(equivalent(f1, f1));
}


/* ---- C objects, through a complete interpreter ---- */

/* Host data of the test types: a few integers. */
struct Items {
  zv_int n;
  zv_int v[3];
};

int host_calls = 0;
zv_pointer host_args[2];

// Compares the first integer only, so objects that differ elsewhere would count as equal to it.
bool items_eql(void *a, void *b) {
  host_calls++;
  return static_cast<Items *>(a)->v[0] == static_cast<Items *>(b)->v[0];
}

/* is_equal / is_equivalent: record the arguments, answer 'yes or #f by a flag in the first object. */
zv_pointer items_verdict(zv_scheme *sc, zv_pointer args) {
  host_calls++;
  host_args[0] = zv_car(args);
  host_args[1] = zv_cadr(args);
  Items *a = static_cast<Items *>(zv_c_object_value(host_args[0]));
  // The true answer is a symbol and not #t, so the tests can check that equal? and equivalent?
  // turn any true value into #t.
  return a->v[0] ? zv_make_symbol(sc, "yes") : zv_f(sc);
}

/* to_list: the first n integers as a fresh list (allocating, so that a
 * collection may fall between the two lists). */
zv_pointer items_to_list(zv_scheme *sc, zv_pointer args) {
  Items *a = static_cast<Items *>(zv_c_object_value(zv_car(args)));
  zv_pointer r = zv_nil(sc);
  // Runs from the last item to the first, because cons adds at the front. For 1 2 4 it adds 4,
  // then 2, then 1 and yields (1 2 4).
  for (zv_int i = a->n; i > 0; i--) r = zv_cons(sc, zv_make_integer(sc, a->v[i - 1]), r);
  return r;
}

// Binds C objects to names and compares them by evaluating Scheme text, so these tests go through
// the interpreter and not through the hand-made cells used above.
class CObjectEquality : public InitScheme {
protected:
  void SetUp() override {
    InitScheme::SetUp();
    host_calls = 0;
  }
  /* Binds name to a new object of type tag over items. */
  void object(const char *name, zv_int tag, Items *items) {
    zv_define_variable(sc, name, zv_make_c_object(sc, tag, items));
  }
};

TEST_F(CObjectEquality, ByEqlOrOnlyToThemselves) {
  // The objects keep pointers to these items, so they are static: the interpreter is torn down
  // after the test body returns and must not be left with pointers into its frame.
  static Items a{1, {7}}, b{1, {7}}, c{1, {8}};
  zv_int with_eql = zv_make_c_type(sc, "with-eql"), plain = zv_make_c_type(sc, "plain");
  zv_c_type_set_equal(sc, with_eql, items_eql);
  object("a", with_eql, &a);
  object("b", with_eql, &b);
  object("c", with_eql, &c);
  // pa wraps the same host data as a but under another type. Comparing the two must still give #f,
  // because the type decides before the data does.
  object("pa", plain, &a);
  object("pb", plain, &b);
  EXPECT_EQ(eval_written("(list (equal? a b) (equal? a c) (equivalent? a b) (equivalent? a c) (equal? a 7))"),
            "(#t #f #t #f #f)");
  EXPECT_GT(host_calls, 0);
  /* no equal, eql or to_list: only itself; another type's object never */
  EXPECT_EQ(eval_written("(list (equal? pa pa) (equal? pa pb) (equivalent? pa pb) (equal? a pa) (equal? pa a))"),
            "(#t #f #f #f #f)");
}

TEST_F(CObjectEquality, TypeFunctionsDecide) {
  static Items yes{1, {1}}, no{1, {0}};
  zv_int tag = zv_make_c_type(sc, "decided");
  zv_c_type_set_is_equal(sc, tag, items_verdict);
  zv_c_type_set_is_equivalent(sc, tag, items_verdict);
  object("yes", tag, &yes);
  object("no", tag, &no);
  // The verdict comes from the first object alone, so swapping the arguments flips the answer. The
  // count of two shows one call per comparison, with no second try in the other order.
  EXPECT_EQ(eval_written("(list (equal? yes no) (equal? no yes))"), "(#t #f)");
  EXPECT_EQ(host_calls, 2);
  /* equivalent? asks the type even when the second value is no C object */
  EXPECT_EQ(eval_written("(equivalent? yes 42)"), "#t");
  EXPECT_EQ(written(host_args[1]), "42");
  // Here the second object would have answered yes, so #f shows that the first argument is the one
  // asked. The recorded argument confirms it.
  EXPECT_EQ(eval_written("(equivalent? no yes)"), "#f");
  EXPECT_EQ(written(host_args[0]), written(eval("no")));
}

TEST_F(CObjectEquality, ByElementsOfToList) {
  static Items a{3, {1, 2, 3}}, b{3, {1, 2, 3}}, shorter{2, {1, 2}}, other{3, {1, 2, 4}};
  zv_int tag = zv_make_c_type(sc, "listed");
  // With no equality function set, the comparison falls back on the lists that to_list returns.
  // Both length and elements count: shorter is a prefix of a and must fail in either order.
  zv_c_type_set_to_list(sc, tag, items_to_list);
  object("a", tag, &a);
  object("b", tag, &b);
  object("shorter", tag, &shorter);
  object("other", tag, &other);
  EXPECT_EQ(eval_written("(list (equal? a b) (equal? a shorter) (equal? shorter a) (equal? a other) "
                         "(equivalent? a b) (equal? (list a 1) (list b 1)) (equal? (vector a) (vector other)))"),
            "(#t #f #f #f #t #t #f)");
  /* iterators over them compare by position as well */
  zv_c_type_set_ref(sc, tag, [](zv_scheme *sc, zv_pointer args) {
    Items *it = static_cast<Items *>(zv_c_object_value(zv_car(args)));
    // The index is used without a range check, so it must stay below 3. The length function set
    // below gives the iterators their bound.
    return zv_make_integer(sc, it->v[zv_integer(zv_cadr(args))]);
  });
  zv_c_type_set_length(sc, tag, [](zv_scheme *sc, zv_pointer args) {
    return zv_make_integer(sc, static_cast<Items *>(zv_c_object_value(zv_car(args)))->n);
  });
  // After one step each, the iterators stand at the same position over equal data and match.
  // Advancing i alone puts it at position 2 against 1, and both predicates must then answer #f.
  EXPECT_EQ(eval_written("(let ((i (make-iterator a)) (j (make-iterator b)))"
                         "  (iterate i) (iterate j)"
                         "  (list (equal? i j) (begin (iterate i) (equal? i j)) (equivalent? i j)))"),
            "(#t #f #f)");
}

} // namespace
