/* Cells: type-word views and flag accessors, flag names, type-property tables,
 * and the unique constants with their predicates. */
#include <gtest/gtest.h>

#include <string.h>

#include "core/cell.h"
#include "core/constants.h"
#include "core/heap.h"
#include "core/symbols.h"
#include "fixture.h"

namespace {

// Zeroes the whole cell, so bits no test sets read as 0 and a full type word can be compared
// exactly. An uninitialised local would carry stack garbage into those comparisons.
zv_cell blank() {
  zv_cell c;
  memset(&c, 0, sizeof c);
  return c;
}

TEST(Cells, TypeWordViewsShareOneWord) {
  zv_cell c = blank();
  // The whole word is stored first and the optimize op is added afterwards. The comparison with
  // full_type below needs both parts present at once.
  set_full_type(&c, T_PAIR | T_OPTIMIZED);
  set_optimize_op(&c, 404);
  EXPECT_EQ(type(&c), T_PAIR);
  EXPECT_EQ(optimize_op(&c), 404);
  EXPECT_EQ(c.tf.sflag, OPTIMIZED_PAIR_SFLAG);
  // The op sits directly above the low 32 bits: 404 shifted left by 32 leaves the type and the low
  // flags untouched.
  EXPECT_EQ(full_type(&c), T_PAIR | T_OPTIMIZED | (uint64_t(404) << 32));

  /* any further flag among bits 8-15 spoils the exact halfword */
  set_flag(&c, T_SYNTACTIC);
  EXPECT_NE(c.tf.sflag, OPTIMIZED_PAIR_SFLAG);

  /* high flags read through one 16-bit load; opt_choice is untouched by them */
  set_flag(&c, T_HAS_FX | T_UNHEAP);
  // Shifting by 48 drops everything below the top halfword, so the expected value holds just these
  // two flags. T_SYNTACTIC, set earlier, lies too low to show up here.
  EXPECT_EQ(high_flags(&c), uint16_t((T_HAS_FX | T_UNHEAP) >> 48));
  EXPECT_EQ(optimize_op(&c), 404);

  /* the mark is the sign of the word */
  EXPECT_FALSE(is_marked(&c));
  set_mark(&c);
  EXPECT_TRUE(is_marked(&c));
  EXPECT_LT(c.tf.signed_flag, 0);
  // Clearing has to remove the sign bit alone. The type is read again afterwards to show that the
  // low byte survived both the set and the clear.
  clear_mark(&c);
  EXPECT_FALSE(is_marked(&c));
  EXPECT_EQ(type(&c), T_PAIR);
}

TEST(Cells, FlagNamesDependOnType) {
  init_types();
  zv_cell c = blank();
  // Each row gives a type word, a bit number and the expected name, with nullptr where the bit has
  // no name for that type. The bit asked about need not be set: a bare T_LET still names bit 23.
  // Other flags can change the answer, as bit 8 of a closure shows in the first and third rows.
  struct { uint64_t word; int bit; const char *name; } cases[] = {
      {T_CLOSURE | T_CLOSURE_MULTIFORM, 8, "closure-multiform"},
      {T_CLOSURE | T_CLOSURE_ONE_FORM, 10, "closure-one-form"},
      {T_CLOSURE | T_ONE_FORM_FX_ARG, 8, "closure-one-form-has-fx"},
      {T_CLOSURE | T_ONE_FORM_FX_ARG, 10, "closure-one-form"},
      {T_LET | T_DOX_SLOT1, 16, "dox_slot1"},
      {T_LET, 23, "dox-slot2"},
      {T_SYMBOL, 29, "gensym"},
      {T_SYMBOL | T_KEYWORD, 29, nullptr},  /* no meaning on keywords */
      {T_SYMBOL | T_KEYWORD, 16, "global"}, /* kept on keywords */
      {T_PAIR, 10, "simple-args|in-use"},
      {T_INTEGER, 26, "mutable"},
      {T_BIG_REAL, 27, "print-name"},
      {T_LET, 25, nullptr},                 /* heap-removed has no printed word */
      {T_C_OBJECT, 19, "shared"},           /* a sequence type */
      {T_CLOSURE, 19, nullptr},
      {T_CLOSURE | T_HAS_METHODS, 19, "shared"},
      {T_C_OBJECT | T_SAFE_PROCEDURE, 48, "has-let-arg"},
      {T_C_OBJECT, 48, nullptr},
      {T_CHARACTER, 63, "gc-marked"},
      {T_STRING, 11, nullptr},
  };
  // One cell serves every row, so set_full_type must replace the whole word. A flag left over from
  // the previous row could select a different name.
  for (auto &k : cases) {
    set_full_type(&c, k.word);
    const char *name = cell_flag_name(&c, k.bit);
    // EXPECT_STREQ compares text and covers the named rows, while an unnamed bit must give a null
    // pointer. The failure text switches back to std::dec because std::hex stays in force on a
    // stream.
    if (k.name)
      EXPECT_STREQ(name, k.name) << "type word " << std::hex << k.word << " bit " << std::dec << k.bit;
    else
      EXPECT_EQ(name, nullptr) << "type word " << std::hex << k.word << " bit " << std::dec << k.bit;
  }
}

TEST(Cells, TypePropertyTables) {
  init_types();
  for (cell_type_t t : {T_BIG_INTEGER, T_BIG_RATIO, T_BIG_REAL}) {
    EXPECT_TRUE(t_number_p[t]);
    EXPECT_TRUE(t_real_p[t]);
  }
  EXPECT_TRUE(t_rational_p[T_BIG_RATIO]);
  EXPECT_FALSE(t_rational_p[T_BIG_REAL]);
  EXPECT_FALSE(t_real_p[T_COMPLEX]);
  // Totals over every type catch one that gains or loses a property without being named in this
  // test. Adding a type that can be applied means updating the matching count below.
  int applicable = 0, procedures = 0;
  for (int t = 0; t < NUM_TYPES; t++) {
    applicable += t_applicable_p[t];
    procedures += t_procedure_p[t];
  }
  EXPECT_EQ(applicable, 23);
  EXPECT_EQ(procedures, 7);
  EXPECT_TRUE(t_has_closure_let[T_BACRO_STAR]);
  EXPECT_FALSE(t_has_closure_let[T_C_MACRO]);
  EXPECT_TRUE(t_simple_p[T_LET]);
  EXPECT_FALSE(t_simple_p[T_PAIR]);
  EXPECT_STREQ(type_names_with_article[T_PAIR], "a pair");
  EXPECT_STREQ(type_names_with_article[T_INTEGER], "an integer");
  // Printed names describe a family, so this specific function type reads as plain "c-function".
  // The code names below keep the exact spelling of the constant.
  EXPECT_STREQ(type_names[T_C_RST_NO_REQ_FUNCTION], "c-function");
  EXPECT_STREQ(type_code_names[T_GOTO], "T_GOTO");
}

/* ---- unique constants ---- */

using UniqueConstants = BareScheme;

TEST_F(UniqueConstants, MadeInOrderAsPermanentImmutableConstants) {
  // The three arrays run in parallel by index, and their order is also the expected memory order,
  // so a new constant needs an entry in each at the same position.
  zv_pointer order[] = {sc->nil, sc->unused, sc->T, sc->F, sc->undefined, sc->unspecified, sc->no_value};
  cell_type_t types[] = {T_NIL, T_UNUSED, T_BOOLEAN, T_BOOLEAN, T_UNDEFINED, T_UNSPECIFIED, T_UNSPECIFIED};
  const char *names[] = {"()", "#<unused>", "#t", "#f", "#<undefined>", "#<unspecified>", "#<unspecified>"};
  for (int i = 0; i < 7; i++) {
    zv_pointer p = order[i];
    EXPECT_EQ(type(p), types[i]);
    EXPECT_TRUE(is_immutable(p) && is_unheap(p));
    EXPECT_EQ(optimize_op(p), 404);
    // The op is masked out because it was checked separately. What remains must be exactly the
    // type and two flags, so a stray extra flag fails too.
    EXPECT_EQ(full_type(p) & ~OPT_CHOICE_MASK, types[i] | T_IMMUTABLE | T_UNHEAP);
    if (i > 0) {
      EXPECT_EQ(p, order[i - 1] + 1) << "made consecutively, in order";
    }
    // T_UNDEFINED keeps its name and length in a different union member from the other constants,
    // so the type decides which member may be read.
    const char *name = (types[i] == T_UNDEFINED) ? p->object.undef.name : p->object.unq.name;
    zv_int len = (types[i] == T_UNDEFINED) ? p->object.undef.len : p->object.unq.len;
    EXPECT_STREQ(name, names[i]);
    // The stored length leaves out the terminating NUL: "()" has length 2.
    EXPECT_EQ(len, zv_int(strlen(names[i])));
  }
  /* () reads as a pair of #<unspecified> and as a let with id -1 */
  EXPECT_EQ(car(sc->nil), sc->unspecified);
  EXPECT_EQ(cdr(sc->nil), sc->unspecified);
  EXPECT_EQ(sc->nil->object.envr.id, -1);
  EXPECT_EQ(cdr(sc->unspecified), sc->unspecified);
  // These two share a type and a printed name, so just their addresses tell them apart.
  EXPECT_NE(sc->unspecified, sc->no_value);
}

TEST_F(UniqueConstants, EofIsSharedByEveryInterpreter) {
  zv_scheme *other = make_bare_scheme();
  EXPECT_EQ(zv_eof_object(sc), zv_eof_object(other));
  zv_pointer eof = zv_eof_object(sc);
  // The word is compared without masking, so unlike the constants above, #<eof> carries no
  // optimize op.
  EXPECT_EQ(full_type(eof), T_EOF | T_IMMUTABLE | T_UNHEAP);
  EXPECT_STREQ(eof->object.eof.name, "#<eof>");
  EXPECT_EQ(eof->object.eof.len, 6);
  EXPECT_EQ(eof + 1, character_cells) << "the character cells follow #<eof>";
  EXPECT_NE(zv_nil(sc), zv_nil(other));
  free_bare_scheme(other);
}

TEST_F(UniqueConstants, CInterfaceAndPredicates) {
  EXPECT_TRUE(zv_is_null(sc, sc->nil));
  EXPECT_FALSE(zv_is_null(sc, sc->F));
  EXPECT_TRUE(zv_boolean(sc, sc->nil)) << "only #f is false";
  EXPECT_FALSE(zv_boolean(sc, sc->F));
  EXPECT_EQ(zv_make_boolean(sc, true), sc->T);
  EXPECT_TRUE(zv_is_unspecified(sc, sc->no_value));
  EXPECT_EQ(zv_unspecified(sc), sc->unspecified);
  EXPECT_FALSE(zv_is_boolean(sc->nil));

  // Built-ins take their arguments as a list, so this wraps x in a one-element list ending in ().
  // Both fields are filled before f sees the new pair.
  auto call = [&](zv_pointer (*f)(zv_scheme *, zv_pointer), zv_pointer x) {
    zv_pointer args = new_cell(sc, T_PAIR | T_SAFE_PROCEDURE);
    set_car(args, x);
    set_cdr(args, sc->nil);
    return f(sc, args);
  };
  EXPECT_EQ(call(g_is_null, sc->nil), sc->T);
  EXPECT_EQ(call(g_is_null, sc->F), sc->F);
  EXPECT_EQ(call(g_not, sc->nil), sc->F);
  EXPECT_EQ(call(g_not, sc->F), sc->T);
  EXPECT_EQ(call(g_is_boolean, sc->nil), sc->F);
  EXPECT_EQ(call(g_is_unspecified, sc->no_value), sc->T);
  EXPECT_EQ(call(g_is_undefined, sc->undefined), sc->T);
  EXPECT_EQ(call(g_is_eof_object, zv_eof_object(sc)), sc->T);
  EXPECT_EQ(call(g_is_eof_object, sc->nil), sc->F);

  /* every number is immutable?, even a mutable one; a list is constant? */
  zv_pointer num = new_cell(sc, T_REAL | T_MUTABLE);
  num->object.number.real_value = 1.5;
  EXPECT_EQ(call(g_is_immutable, num), sc->T);
  zv_pointer lst = new_cell(sc, T_PAIR);
  set_car(lst, sc->T);
  set_cdr(lst, sc->nil);
  // This must be asked before g_immutable runs on the same list, since that call sets the flag and
  // returns its argument.
  EXPECT_EQ(call(g_is_immutable, lst), sc->F);
  EXPECT_EQ(call(g_is_constant, lst), sc->T);
  EXPECT_EQ(call(g_immutable, lst), lst);
  EXPECT_TRUE(is_immutable(lst));

  /* immutable! on a symbol bound nowhere flags the symbol: constant? then holds */
  zv_pointer sym = make_symbol(sc, "some-unbound-name");
  EXPECT_EQ(call(g_is_constant, sym), sc->F);
  EXPECT_EQ(call(g_immutable, sym), sym);
  EXPECT_EQ(call(g_is_constant, sym), sc->T);
  EXPECT_EQ(call(g_is_immutable, sym), sc->T);
}

} // namespace
