// The interpreter record's layout: the registers at its head, the runs of
// symbol and variant-function fields, and the table of symbol names.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/scheme.h"

namespace {

// Pins down where the fields of zv_scheme sit and which Scheme name each symbol field carries. The
// two .def lists are expanded here into local arrays of field name and offsetof, and the tests
// walk those arrays in list order, comparing neighbours with each other and entries with the
// zv_symbol_fields table. That table holds member pointers rather than offsets, so offset_of
// converts them to make the two sides comparable. The tests share only constant arrays and can run
// in any order. Adding, removing or moving a listed field upsets the fixed counts, run lengths and
// neighbour checks in several tests together.
struct NamedSymbol {
  const char *field;
  const char *name;
  zv_symbol_when when;
  size_t offset;
};

// The list gives the time of filling as a bare word, which ZV_SYMBOL pastes onto ZV_WHEN_ to reach
// one of these constants. A word other than these three would leave an undeclared name and stop
// the build.
#define ZV_WHEN_rootlet ZV_SYMBOL_AT_ROOTLET
#define ZV_WHEN_init ZV_SYMBOL_AT_INIT
#define ZV_WHEN_lazy ZV_SYMBOL_ON_FIRST_USE
// The order of the .def list is kept, and the tests depend on it: entry i is compared with entry i
// of zv_symbol_fields and with entry i - 1 here.
const NamedSymbol named_symbols[] = {
#define ZV_SYMBOL(field, name, when) {#field, name, ZV_WHEN_##when, offsetof(zv_scheme, field)},
#include "core/symbol_fields.def"
#undef ZV_SYMBOL
};

struct NamedVariant {
  const char *field;
  size_t offset;
};

// Variant entries carry no Scheme name, so only the position of each field can be checked.
const NamedVariant named_variants[] = {
#define ZV_VARIANT(field) {#field, offsetof(zv_scheme, field)},
#include "core/variant_fields.def"
#undef ZV_VARIANT
};

// Offsets are counted in pointer-sized units, including that of cur_op, which holds an integer.
constexpr size_t word = sizeof(zv_pointer);

// offsetof needs a member named in the source, so a member pointer taken from a table is applied
// to a real record and the record's address subtracted. Only addresses are used, so the contents
// of the static record never matter.
size_t offset_of(zv_pointer zv_scheme::*field) {
  static zv_scheme record{};
  return size_t(reinterpret_cast<const char *>(&(record.*field)) -
                reinterpret_cast<const char *>(&record));
}

// Returns null when no table entry has this offset, so a caller must check before using the
// result.
const zv_symbol_field *find_symbol(size_t offset) {
  for (const zv_symbol_field &s : zv_symbol_fields)
    if (offset_of(s.field) == offset) return &s;
  return nullptr;
}

// The naming rule from a symbol's name to its field.
std::string field_by_rule(std::string name) {
  std::string prefix;
  // The question mark moves from the end to the front: "pair?" becomes is_pair_symbol.
  if (!name.empty() && name.back() == '?') {
    prefix = "is_";
    name.pop_back();
  }
  // The mark is dropped without trace, so "reverse!" and "reverse" both yield reverse_symbol. That
  // clash is why "reverse!" has to be listed as irregular below.
  if (!name.empty() && name.back() == '!') name.pop_back();
  std::string out = prefix;
  for (size_t i = 0; i < name.size(); i++) {
    // The arrow must be tested before the lone hyphen, or "string->symbol" would give
    // "string_>symbol" instead of string_to_symbol_symbol. The extra increment skips the '>'. At
    // the last character compare sees just one character, so a trailing hyphen falls through to
    // the hyphen case.
    if (name.compare(i, 2, "->") == 0) {
      out += "_to_";
      i++;
    } else if (name[i] == '*') {
      out += "_star";
    } else if (name[i] == '-' || name[i] == '/') {
      out += '_';
    } else {
      // Characters such as '<', '=' and '+' pass through unchanged and cannot form a C++
      // identifier, so names containing them need an entry in the irregular map.
      out += name[i];
    }
  }
  return out + "_symbol";
}

}  // namespace

TEST(Record, HeadRegistersHaveTheShapeOfAStackFrame) {
  EXPECT_EQ(offsetof(zv_scheme, code), 0 * word);
  EXPECT_EQ(offsetof(zv_scheme, curlet), 1 * word);
  EXPECT_EQ(offsetof(zv_scheme, args), 2 * word);
  EXPECT_EQ(offsetof(zv_scheme, cur_op), 3 * word);
  EXPECT_EQ(offsetof(zv_scheme, value), 4 * word);
  EXPECT_EQ(offsetof(zv_scheme, cur_code), 5 * word);

  // Copying the first four words out gives a frame in (code, let, args, op) order.
  static zv_scheme sc{};
  // The cells only supply three distinct addresses to recognise after the copy; their values are
  // never read.
  int cells[3];
  sc.code = reinterpret_cast<zv_pointer>(&cells[0]);
  sc.curlet = reinterpret_cast<zv_pointer>(&cells[1]);
  sc.args = reinterpret_cast<zv_pointer>(&cells[2]);
  sc.cur_op = 436;
  // The size of this array limits the copy to four words, so value and cur_code stay out of the
  // frame.
  intptr_t frame[4];
  std::memcpy(frame, &sc, sizeof frame);
  EXPECT_EQ(frame[0], reinterpret_cast<intptr_t>(&cells[0]));
  EXPECT_EQ(frame[1], reinterpret_cast<intptr_t>(&cells[1]));
  EXPECT_EQ(frame[2], reinterpret_cast<intptr_t>(&cells[2]));
  EXPECT_EQ(frame[3], 436);
}

TEST(Record, SymbolTableMatchesTheFieldsInDeclaredOrder) {
  // These counts are asserted rather than expected because the loop indexes both arrays with the
  // same i.
  ASSERT_EQ(ZV_NUM_SYMBOL_FIELDS, 503);
  ASSERT_EQ(std::size(named_symbols), size_t(503));
  std::set<size_t> offsets;
  for (int i = 0; i < ZV_NUM_SYMBOL_FIELDS; i++) {
    const zv_symbol_field &s = zv_symbol_fields[i];
    SCOPED_TRACE(named_symbols[i].field);
    EXPECT_EQ(offset_of(s.field), named_symbols[i].offset);
    EXPECT_STREQ(s.name, named_symbols[i].name);
    EXPECT_EQ(s.when, named_symbols[i].when);
    ASSERT_NE(s.name, nullptr);
    EXPECT_GT(std::strlen(s.name), 0u);
    offsets.insert(named_symbols[i].offset);
    // Offsets must rise strictly, which ties the order of the list to the order of declaration in
    // the record.
    if (i > 0) {
      EXPECT_GT(named_symbols[i].offset, named_symbols[i - 1].offset);
    }
  }
  EXPECT_EQ(offsets.size(), size_t(503));
  // The index constants count from 0, so the last of 503 fields has index 502.
  EXPECT_EQ(ZV_SYMBOL_INDEX_abs_symbol, 0);
  EXPECT_EQ(ZV_SYMBOL_INDEX_zv_let_symbol, 502);
}

TEST(Record, SymbolFieldsFallInSevenRuns) {
  // A run ends wherever the next symbol field is not the next word.
  std::vector<std::string> run_ends;
  std::vector<size_t> run_lengths;
  size_t length = 1;
  // The loop runs one step past the last entry so that the final run is closed too. At that step
  // the bounds test fails first, and named_symbols[i] is not read.
  for (size_t i = 1; i <= std::size(named_symbols); i++) {
    if (i < std::size(named_symbols) &&
        named_symbols[i].offset == named_symbols[i - 1].offset + word) {
      length++;
      continue;
    }
    run_ends.push_back(named_symbols[i - 1].field);
    run_lengths.push_back(length);
    length = 1;
  }
  // Runs 1 and 2 (32 and 347 fields) touch, so they read as one block.
  EXPECT_EQ(run_lengths, (std::vector<size_t>{32 + 347, 52, 23, 3, 45, 1}));
  // The last field of each block, in the same order as the lengths above. The lengths add up to
  // 379 + 52 + 23 + 3 + 45 + 1 = 503, so they cover the whole list.
  EXPECT_EQ(run_ends, (std::vector<std::string>{
                          "hash_code_symbol", "let_star_symbol",
                          "unbound_variable_symbol", "trace_in_symbol", "file_mtime_symbol",
                          "zv_let_symbol"}));

  // What sits between the runs.
  EXPECT_EQ(offsetof(zv_scheme, caaaar_symbol), offsetof(zv_scheme, c_pointer_weak2_symbol) + word);
  // This distance is 32 bytes, not a number of words.
  EXPECT_EQ(offsetof(zv_scheme, abs_symbol), offsetof(zv_scheme, int_to_str5) + 32);
  EXPECT_EQ(offsetof(zv_scheme, dummy_equal_hash_table), offsetof(zv_scheme, hash_code_symbol) + word);
  EXPECT_EQ(offsetof(zv_scheme, is_char_ready_symbol), offsetof(zv_scheme, dummy_equal_hash_table) + word);
  // Here the gap is pinned only at its two ends, rest_keyword and write_keyword, unlike the
  // one-word gaps filled by dummy_equal_hash_table and if_keyword.
  EXPECT_EQ(offsetof(zv_scheme, rest_keyword), offsetof(zv_scheme, let_star_symbol) + word);
  EXPECT_EQ(offsetof(zv_scheme, value_symbol), offsetof(zv_scheme, write_keyword) + word);
  EXPECT_EQ(offsetof(zv_scheme, if_keyword), offsetof(zv_scheme, unbound_variable_symbol) + word);
  EXPECT_EQ(offsetof(zv_scheme, symbol_table_symbol), offsetof(zv_scheme, if_keyword) + word);
  EXPECT_EQ(offsetof(zv_scheme, string_signature), offsetof(zv_scheme, trace_in_symbol) + word);
  EXPECT_EQ(offsetof(zv_scheme, zv_let_symbol), offsetof(zv_scheme, zv_let) + word);
  EXPECT_EQ(offsetof(zv_scheme, let_temp_hook), offsetof(zv_scheme, zv_let_symbol) + word);
}

TEST(Record, VariantFieldsFallInTwoRunsAroundProfileOut) {
  ASSERT_EQ(ZV_NUM_VARIANT_FIELDS, 117);
  ASSERT_EQ(std::size(named_variants), size_t(117));
  for (size_t i = 1; i < std::size(named_variants); i++) {
    SCOPED_TRACE(named_variants[i].field);
    // profile_out lies just before lint_let_ref and is not in the list, so that one step is two
    // words. The std::string makes == compare characters rather than pointers.
    size_t step = std::string(named_variants[i].field) == "lint_let_ref" ? 2 * word : word;
    EXPECT_EQ(named_variants[i].offset, named_variants[i - 1].offset + step);
  }
  // Indices 68 and 69 put the break after 69 fields, leaving 117 - 69 = 48 in the second run.
  EXPECT_STREQ(named_variants[68].field, "simple_inlet");
  EXPECT_STREQ(named_variants[69].field, "lint_let_ref");
  EXPECT_EQ(ZV_VARIANT_INDEX_lint_let_ref, 69);

  EXPECT_EQ(offsetof(zv_scheme, add_2), offsetof(zv_scheme, pl_nn) + word);
  EXPECT_EQ(offsetof(zv_scheme, profile_out), offsetof(zv_scheme, simple_inlet) + word);
  EXPECT_EQ(offsetof(zv_scheme, lint_let_ref), offsetof(zv_scheme, profile_out) + word);
  EXPECT_EQ(offsetof(zv_scheme, seed_symbol), offsetof(zv_scheme, add_2_xf) + word);
}

TEST(Record, SymbolNamesFollowTheNamingRuleExceptTheIrregularOnes) {
  // Keyed by field, not by Scheme name, because two fields can share a name: goto_symbol and
  // is_goto_symbol are both "goto?", and only the second follows the rule.
  const std::map<std::string, std::string> irregular = {
      {"add_symbol", "+"}, {"autoloader_symbol", "*autoload*"}, {"char_eq_symbol", "char=?"},
      {"char_geq_symbol", "char>=?"}, {"char_gt_symbol", "char>?"}, {"char_leq_symbol", "char<=?"},
      {"char_lt_symbol", "char<?"}, {"cload_directory_symbol", "*cload-directory*"},
      {"divide_symbol", "/"}, {"num_eq_symbol", "="}, {"features_symbol", "*features*"},
      {"file__symbol", "FILE*"}, {"_function__symbol", "*function*"}, {"geq_symbol", ">="},
      {"gt_symbol", ">"}, {"is_integer_or_real_at_end_symbol", "integer:real?"},
      {"is_integer_or_any_at_end_symbol", "integer:any?"},
      {"iterator_is_at_end_symbol", "iterator-at-end?"}, {"leq_symbol", "<="},
      {"libraries_symbol", "*libraries*"}, {"load_path_symbol", "*load-path*"},
      {"logbit_symbol", "logbit?"}, {"lt_symbol", "<"}, {"multiply_symbol", "*"},
      {"reverseb_symbol", "reverse!"}, {"string_eq_symbol", "string=?"},
      {"string_geq_symbol", "string>=?"}, {"string_gt_symbol", "string>?"},
      {"string_leq_symbol", "string<=?"}, {"string_lt_symbol", "string<?"},
      {"subtract_symbol", "-"}, {"tree_is_cyclic_symbol", "tree-cyclic?"},
      {"local_documentation_symbol", "+documentation+"},
      {"local_signature_symbol", "+signature+"}, {"local_setter_symbol", "+setter+"},
      {"local_iterator_symbol", "+iterator+"}, {"char_ci_leq_symbol", "char-ci<=?"},
      {"char_ci_lt_symbol", "char-ci<?"}, {"char_ci_eq_symbol", "char-ci=?"},
      {"char_ci_geq_symbol", "char-ci>=?"}, {"char_ci_gt_symbol", "char-ci>?"},
      {"string_ci_leq_symbol", "string-ci<=?"}, {"string_ci_lt_symbol", "string-ci<?"},
      {"string_ci_eq_symbol", "string-ci=?"}, {"string_ci_geq_symbol", "string-ci>=?"},
      {"string_ci_gt_symbol", "string-ci>?"}, {"feed_to_symbol", "=>"},
      {"goto_symbol", "goto?"}, {"mutable_symbol", "mutable?"},
      {"file_exists_symbol", "file-exists?"}, {"zv_let_symbol", "*zv*"}};
  // A map silently drops a repeated key, so a field entered twice would show up here as a smaller
  // size.
  ASSERT_EQ(irregular.size(), size_t(51));

  size_t irregular_seen = 0;
  for (const NamedSymbol &s : named_symbols) {
    SCOPED_TRACE(s.field);
    auto it = irregular.find(s.field);
    if (it != irregular.end()) {
      EXPECT_EQ(s.name, it->second);
      irregular_seen++;
    } else {
      EXPECT_EQ(field_by_rule(s.name), s.field);
    }
  }
  // Reaching 51 proves that each exception matched a listed field; an entry left behind after a
  // field is renamed would lower the count.
  EXPECT_EQ(irregular_seen, size_t(51));
}

TEST(Record, SampleFieldsHoldTheirNames) {
  struct Case {
    zv_pointer zv_scheme::*field;
    const char *name;
  };
  const Case cases[] = {
      {&zv_scheme::is_pair_symbol, "pair?"},
      {&zv_scheme::list_set_symbol, "list-set!"},
      {&zv_scheme::string_to_symbol_symbol, "string->symbol"},
      {&zv_scheme::let_star_symbol, "let*"},
      {&zv_scheme::call_cc_symbol, "call/cc"},
      {&zv_scheme::with_output_to_string_symbol, "with-output-to-string"},
      {&zv_scheme::baffled_symbol, "baffled!"},
      {&zv_scheme::set_symbol, "set!"},
      {&zv_scheme::immutable_symbol, "immutable!"},
      {&zv_scheme::reverse_symbol, "reverse"},
      {&zv_scheme::is_directory_symbol, "directory?"},
      {&zv_scheme::add_symbol, "+"},
      {&zv_scheme::num_eq_symbol, "="},
      {&zv_scheme::file__symbol, "FILE*"},
      {&zv_scheme::_function__symbol, "*function*"},
      {&zv_scheme::is_integer_or_real_at_end_symbol, "integer:real?"},
      {&zv_scheme::feed_to_symbol, "=>"},
      {&zv_scheme::char_ci_geq_symbol, "char-ci>=?"},
      {&zv_scheme::local_documentation_symbol, "+documentation+"},
      {&zv_scheme::reverseb_symbol, "reverse!"},
      {&zv_scheme::goto_symbol, "goto?"},
      {&zv_scheme::is_goto_symbol, "goto?"},
      {&zv_scheme::zv_let_symbol, "*zv*"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The lookup goes by offset, so the two fields named "goto?" are each checked through their
    // own entry.
    const zv_symbol_field *s = find_symbol(offset_of(c.field));
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s->name, c.name);
  }
}

TEST(Record, WhoFillsEachSymbolField) {
  // The two smaller groups are kept by name so that a failure shows which field moved; the rest
  // are only counted. Together they make 463 + 8 + 32 = 503.
  std::set<std::string> at_init, on_first_use;
  size_t at_rootlet = 0;
  for (const NamedSymbol &s : named_symbols) {
    if (s.when == ZV_SYMBOL_AT_INIT) at_init.insert(s.field);
    else if (s.when == ZV_SYMBOL_ON_FIRST_USE) on_first_use.insert(s.field);
    else at_rootlet++;
  }
  EXPECT_EQ(at_rootlet, size_t(463));
  // Sets compare in sorted order, so the order written here is free, but a missing or extra field
  // fails.
  EXPECT_EQ(at_init, (std::set<std::string>{"class_name_symbol", "name_symbol", "trace_in_symbol",
                                            "size_symbol", "mutable_symbol", "file__symbol",
                                            "pi_symbol", "zv_let_symbol"}));
  EXPECT_EQ(on_first_use.size(), size_t(32));
  for (const char *f : {"source_symbol", "goto_symbol", "seed_symbol", "c_object_to_string_symbol",
                        "current_value_symbol", "original_vector_symbol", "pointer_symbol"})
    EXPECT_EQ(on_first_use.count(f), 1u) << f;
  EXPECT_EQ(on_first_use.count("position_symbol"), 0u);
  EXPECT_EQ(on_first_use.count("file_symbol"), 0u);
}
