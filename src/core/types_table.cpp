/* Constant per-type data: type names, flag-bit names, and the fifteen
 * type-property tables filled once per process. */
#include "core/cell.h"

/* ---- type names ---- */

const char *const type_names[NUM_TYPES] = {
#define ZV_TYPE_BARE(name, article, bare) bare,
    ZV_CELL_TYPES(ZV_TYPE_BARE)
#undef ZV_TYPE_BARE
};

// The same ZV_CELL_TYPES list is expanded here with a different column picked, so entry i
// describes the same type as entry i of type_names, and a type added to the list reaches each name
// table without a separate edit.
const char *const type_names_with_article[NUM_TYPES] = {
#define ZV_TYPE_ARTICLE(name, article, bare) article,
    ZV_CELL_TYPES(ZV_TYPE_ARTICLE)
#undef ZV_TYPE_ARTICLE
};

// The # operator turns the list's first column into text, so these strings are the type codes
// exactly as spelled in ZV_CELL_TYPES.
const char *const type_code_names[NUM_TYPES] = {
#define ZV_TYPE_CODE(name, article, bare) #name,
    ZV_CELL_TYPES(ZV_TYPE_CODE)
#undef ZV_TYPE_CODE
};

/* ---- flag names ---- */

namespace {
// The one-bit set for type t. The shift is done on a 64-bit one because a plain int could not hold
// bits above 31; a type code must therefore stay below 64.
constexpr uint64_t ts(cell_type_t t) { return uint64_t(1) << t; }
// Peels off one type per step and ors in the rest, ending at the single-argument overload. Order
// does not matter, and a type listed twice counts once.
template <typename... T> constexpr uint64_t ts(cell_type_t t, T... rest) { return ts(t) | ts(rest...); }
// Both ends are included: range(3, 5) sets bits 3, 4 and 5, giving 56. A hi below lo gives the
// empty set.
constexpr uint64_t range(int lo, int hi) {
  uint64_t m = 0;
  for (int i = lo; i <= hi; i++) m |= uint64_t(1) << i;
  return m;
}

constexpr uint64_t ALL = range(0, NUM_TYPES - 1);
constexpr uint64_t CLOSURES = ts(T_CLOSURE, T_CLOSURE_STAR);
// The sets built with range depend on the order of the type codes: whatever lies between the two
// ends belongs to the set, so inserting or moving a type in the enumeration can silently change
// them.
constexpr uint64_t FUNC6 = range(T_CLOSURE, T_BACRO_STAR);
constexpr uint64_t FUNC10 = range(T_CLOSURE, T_C_RST_NO_REQ_FUNCTION);
constexpr uint64_t MACRO5 = ts(T_MACRO, T_MACRO_STAR, T_BACRO, T_BACRO_STAR, T_C_MACRO);
constexpr uint64_t CFN2 = ts(T_C_FUNCTION, T_C_RST_NO_REQ_FUNCTION);
constexpr uint64_t VEC4 = range(T_VECTOR, T_BYTE_VECTOR);
constexpr uint64_t NUMBERS = range(T_INTEGER, T_BIG_COMPLEX);
// T_NIL is included, so the empty list counts as a sequence, although it is not in APPLICABLE.
constexpr uint64_t SEQUENCES = ts(T_NIL, T_PAIR, T_STRING, T_VECTOR, T_INT_VECTOR, T_FLOAT_VECTOR, T_BYTE_VECTOR,
                                  T_HASH_TABLE, T_LET, T_C_OBJECT);
constexpr uint64_t APPLICABLE =
    ts(T_PAIR, T_STRING, T_VECTOR, T_INT_VECTOR, T_FLOAT_VECTOR, T_BYTE_VECTOR, T_HASH_TABLE, T_ITERATOR, T_LET,
       T_C_OBJECT, T_C_MACRO, T_MACRO, T_BACRO, T_MACRO_STAR, T_BACRO_STAR, T_SYNTAX, T_C_FUNCTION,
       T_C_FUNCTION_STAR, T_C_RST_NO_REQ_FUNCTION, T_CLOSURE, T_CLOSURE_STAR, T_GOTO, T_CONTINUATION);
constexpr uint64_t PROCEDURES = ts(T_C_FUNCTION, T_C_FUNCTION_STAR, T_C_RST_NO_REQ_FUNCTION, T_CLOSURE,
                                   T_CLOSURE_STAR, T_GOTO, T_CONTINUATION);
constexpr uint64_t CYCLIC_TYPES = ts(T_NIL, T_PAIR, T_STRING, T_C_OBJECT, T_VECTOR, T_INT_VECTOR, T_FLOAT_VECTOR,
                                     T_BYTE_VECTOR, T_HASH_TABLE, T_LET, T_ITERATOR, T_SLOT, T_C_POINTER,
                                     T_CLOSURE, T_CLOSURE_STAR);
constexpr uint64_t PAIR = ts(T_PAIR), SYM = ts(T_SYMBOL), LET = ts(T_LET), SLOT = ts(T_SLOT),
                   HASH = ts(T_HASH_TABLE), ITER = ts(T_ITERATOR), SYNTAX = ts(T_SYNTAX);
constexpr flag_rule_t NONE = FLAG_RULE_NONE, NOKW = FLAG_RULE_NOT_KEYWORD;
// Breaks the build when a type is added to or dropped from APPLICABLE without updating the count.
// It also catches a type listed twice in place of another, since duplicates collapse to one bit.
static_assert(__builtin_popcountll(APPLICABLE) == 23, "23 applicable types");
} // namespace

// Each row gives a bit number, a rule, the set of types the row covers and the name. One bit means
// different things on different types, so a bit may have several rows: bit 26 is "no-opt" on a
// pair but "mutable" on a number. Rows are tried in order and the first that applies wins, so two
// rows for one bit should not cover the same type.
const cell_flag_name_t cell_flag_names[] = {
    {8, FLAG_RULE_ONE_FORM_FX, CLOSURES, "closure-multiform"},
    {9, NONE, PAIR | SYNTAX, "syntactic"},
    {9, NOKW, SYM, "syntactic"},
    {10, NONE, PAIR, "simple-args|in-use"},
    {10, NONE, CLOSURES, "closure-one-form"},
    {11, NONE, PAIR, "optimized"},
    {11, NONE, CFN2, "scope-safe"},
    {12, NONE, PAIR | FUNC6, "safe-closure"},
    {13, NONE, SYNTAX | MACRO5, "dont-eval-args"},
    {14, NOKW, SYM, "expansion"},
    {14, NONE, ts(T_MACRO, T_MACRO_STAR), "expansion"},
    {15, NONE, PAIR, "values|matched"},
    {15, NONE, SYM, "matched"},
    {16, NONE, PAIR, "unsafe-do"},
    {16, NONE, SYNTAX | SYM, "global"},
    {16, NONE, LET, "dox_slot1"},
    {17, NONE, ALL, "collected"},
    {18, NONE, PAIR, "line-number"},
    {18, NOKW, SYM, "has-setter"},
    {18, NONE, SLOT, "has-setter"},
    {18, NONE, LET, "with-let"},
    {18, NONE, ts(T_INPUT_PORT), "loader-port"},
    {18, NONE, FUNC10, "simple-defaults"},
    {19, FLAG_RULE_OR_HAS_METHODS, SEQUENCES, "shared"},
    {20, NONE, PAIR, "high-c"},
    {20, NOKW, SYM, "local"},
    {21, NONE, APPLICABLE, "safe-procedure"},
    {22, NONE, PAIR | SLOT, "checked"},
    {22, NONE, SYM, "all-integer"},
    {23, NONE, PAIR, "unsafely-opt|no-float-opt"},
    {23, NONE, SYM, "clean-symbol"},
    {23, NONE, LET, "dox-slot2"},
    {23, NONE, SLOT, "has-stepper"},
    {24, NONE, ALL, "immutable"},
    {25, NONE, PAIR, "allow-other-keys|no-int-opt"},
    {25, NOKW, SYM, "setter"},
    {25, NONE, SLOT, "has-expression"},
    {25, NONE, ts(T_C_FUNCTION_STAR), "allow-other-keys"},
    {26, NONE, PAIR, "no-opt"},
    {26, NONE, SYM, "has-keyword"},
    {26, NONE, NUMBERS, "mutable"},
    {26, NONE, LET, "let-ref-fallback"},
    {26, NONE, ITER, "mark-sequence"},
    {26, NONE, SLOT, "step-end"},
    {27, NONE, PAIR, "direct-opt"},
    {27, NONE, SYM, "all-float"},
    {27, NONE, NUMBERS, "print-name"},
    {27, NONE, HASH, "weak-hash"},
    {27, NONE, LET, "set-fallback"},
    {27, NONE, SLOT, "safe-stepper"},
    {27, NONE, MACRO5, "pair-macro-set"},
    {27, NONE, CFN2, "maybe-safe"},
    {28, NONE, PAIR | SYNTAX | FUNC6 | ts(T_C_MACRO) | CFN2, "copy-args"},
    {29, NONE, PAIR, "fx-treed"},
    {29, NOKW, SYM, "gensym"},
    {29, NONE, ts(T_STRING), "documented-symbol"},
    {29, NONE, VEC4, "subvector"},
    {29, NONE, HASH, "hash-chosen"},
    {29, NONE, LET, "funclet"},
    {29, NONE, SLOT, "has-pending-value"},
    {29, NONE, CLOSURES, "unknopt"},
    {30, NONE, LET | ts(T_C_OBJECT, T_C_POINTER, T_C_MACRO) | FUNC6, "has-methods"},
    {31, NONE, PAIR, "step-end-ok/set-implicit-ok"},
    {31, NONE, ITER, "iter-ok"},
    {31, NONE, SLOT, "in-rootlet"},
    {31, NONE, CFN2, "bool-function"},
    {31, NOKW, SYM, "deferred-binding"},
    {48, NONE, PAIR, "int-optable"},
    {48, NONE, SYM, "possibly-constant"},
    {48, NONE, HASH, "has-value-type"},
    {48, FLAG_RULE_SAFE_C_OBJECT, PROCEDURES, "has-let-arg"},
    {49, NONE, PAIR | ts(T_CLOSURE_STAR), "no-defaults"},
    {49, NONE, VEC4, "typed-vector"},
    {49, NONE, HASH, "typed-hash-table"},
    {49, NONE, LET, "has-let-file"},
    {49, NONE, SLOT, "rest-slot"},
    {49, NONE, CFN2, "has-bool-setter"},
    {50, NONE, PAIR, "has-fx"},
    {50, NONE, SYNTAX, "syntax-definer"},
    {50, NOKW, SYM, "definer"},
    {50, NONE, HASH, "has-key-type"},
    {50, NONE, LET, "maclet"},
    {50, NONE, ITER, "weak-hash-iterator"},
    {50, NONE, SLOT, "slot-defaults"},
    {50, NONE, CFN2, "func-definer"},
    {51, NONE, PAIR, "tree-collected"},
    {51, NOKW, SYM, "binder"},
    {51, NONE, HASH, "simple-values"},
    {51, NONE, CFN2, "safe-args"},
    {51, NONE, LET | SLOT, "uncounted"},
    {52, NONE, PAIR | CLOSURES, "very-safe-closure"},
    {52, NONE, LET, "baffle-let"},
    {53, NONE, CYCLIC_TYPES, "cyclic"},
    {54, NONE, CYCLIC_TYPES, "cyclic-set"},
    {55, NONE, PAIR, "fx-treeable"},
    {55, NONE, SYM, "keyword"},
    {56, NONE, PAIR, "float-optable"},
    {56, NOKW, SYM, "safe-setter"},
    {56, NONE, ts(T_VECTOR), "simple-elements"},
    {56, NONE, HASH, "simple-keys"},
    {56, NONE, ts(T_C_MACRO, T_C_FUNCTION_STAR) | CFN2, "function-simple-elements"},
    {57, NONE, PAIR, "opt1-func-listed"},
    {57, NONE, SYM, "case-key"},
    {58, NONE, PAIR, "has-gx"},
    {59, NONE, PAIR, "unknopt"},
    {60, NONE, PAIR, "safety-checked"},
    {61, NONE, PAIR, "has-fn"},
    {62, NONE, ALL, "unheap"},
    {63, NONE, ALL, "gc-marked"},
};
const int cell_flag_names_count = int(sizeof(cell_flag_names) / sizeof(cell_flag_names[0]));

// Names what bit n of the type word means for a cell of p's type. It does not test whether bit n
// is set in p; other flags of p are read only where a rule needs them. The result is a string
// constant that must not be freed, or null.
const char *cell_flag_name(zv_pointer p, int n) {
  int t = type(p);
  for (const cell_flag_name_t &e : cell_flag_names) {
    if (e.bit != n) continue;
    bool applies = (e.types >> t) & 1;
    switch (e.rule) {
    case FLAG_RULE_NONE: break;
    // A keyword is itself of type T_SYMBOL, so the type set cannot tell it apart. Bit 29 on an
    // ordinary symbol gives "gensym", but on a keyword no row applies and the result is null.
    case FLAG_RULE_NOT_KEYWORD: applies = applies && !has_flag(p, T_KEYWORD); break;
    // Widens the row beyond its type set: a cell that is not a sequence still gets the name if its
    // T_HAS_METHODS flag is set.
    case FLAG_RULE_OR_HAS_METHODS: applies = applies || has_flag(p, T_HAS_METHODS); break;
    // T_C_OBJECT is not in PROCEDURES, so a C object gets this name only when it carries
    // T_SAFE_PROCEDURE.
    case FLAG_RULE_SAFE_C_OBJECT:
      applies = applies || (t == T_C_OBJECT && has_flag(p, T_SAFE_PROCEDURE));
      break;
    // Bit 8 has a single row but two names. A closure also flagged T_CLOSURE_ONE_FORM returns the
    // special name at once; otherwise the row's own "closure-multiform" is used.
    case FLAG_RULE_ONE_FORM_FX:
      if (applies && has_flag(p, T_CLOSURE_ONE_FORM)) return "closure-one-form-has-fx";
      break;
    }
    if (applies) return e.name;
  }
  // Reached for bits without rows, such as 0 to 7 and 32 to 47, and for types that no row of the
  // bit covers.
  return nullptr;
}

/* ---- type-property tables ---- */

#define ZV_TYPE_TABLE_DEF(name) bool name[NUM_TYPES];
// Defines one array per property. Having static storage they start all false, so every test
// answers no until init_types has run.
ZV_TYPE_PROPERTY_TABLES(ZV_TYPE_TABLE_DEF)
#undef ZV_TYPE_TABLE_DEF

namespace {
// Writes each entry, false ones included, so the result does not depend on what the table held
// before.
void set_types(bool *table, uint64_t types) {
  for (int i = 0; i < NUM_TYPES; i++) table[i] = (types >> i) & 1;
}
} // namespace

// Must run before any property table is consulted. Running it again stores the same values.
void init_types(void) {
  set_types(t_number_p, NUMBERS);
  set_types(t_rational_p, ts(T_INTEGER, T_RATIO, T_BIG_INTEGER, T_BIG_RATIO));
  set_types(t_small_real_p, ts(T_INTEGER, T_RATIO, T_REAL));
  set_types(t_real_p, ts(T_INTEGER, T_RATIO, T_REAL, T_BIG_INTEGER, T_BIG_RATIO, T_BIG_REAL));
  set_types(t_big_number_p, range(T_BIG_INTEGER, T_BIG_COMPLEX));
  set_types(t_structure_p, ts(T_PAIR, T_VECTOR, T_HASH_TABLE, T_SLOT, T_LET, T_ITERATOR, T_C_POINTER, T_C_OBJECT));
  set_types(t_sequence_p, SEQUENCES);
  // Not the same as t_sequence_p: T_NIL is absent, while iterators, macros and closures are
  // present. C functions are left out although they are applicable.
  set_types(t_mappable_p, ts(T_PAIR, T_STRING, T_HASH_TABLE, T_LET, T_C_OBJECT, T_ITERATOR, T_C_MACRO, T_MACRO,
                             T_BACRO, T_MACRO_STAR, T_BACRO_STAR, T_CLOSURE, T_CLOSURE_STAR) |
                              VEC4);
  set_types(t_vector_p, VEC4);
  set_types(t_applicable_p, APPLICABLE);
  set_types(t_procedure_p, PROCEDURES);
  set_types(t_any_macro_p, MACRO5);
  set_types(t_any_closure_p, CLOSURES);
  // Wider than t_any_closure_p: the range runs on through T_BACRO_STAR, so a true entry does not
  // prove that the cell is a closure.
  set_types(t_has_closure_let, FUNC6);
  set_types(t_simple_p, ts(T_NIL, T_EOF, T_BOOLEAN, T_CHARACTER, T_SYMBOL, T_SYNTAX, T_C_MACRO, T_C_FUNCTION,
                           T_C_FUNCTION_STAR, T_C_RST_NO_REQ_FUNCTION, T_LET, T_INPUT_PORT, T_OUTPUT_PORT));
}
