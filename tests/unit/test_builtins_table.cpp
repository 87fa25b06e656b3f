/* The built-in table: row counts per definer, sample rows, names, help texts,
 * symbol fields, signature texts and unbound targets. */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/gc.h"
#include "core/lets.h"
#include "data/lists.h"
#include "core/scratch.h"
#include "data/strings.h"
#include "eval/builtins.h"
#include "eval/builtin_bodies.h"
#include "fixture.h"

namespace {

// Scans the table in order and returns the first row with this name whose definer is not the
// excluded one. The default skips unbound rows, so a name held by both kinds gives the bound row.
// Returns null when nothing matches, which is why callers assert on the pointer before reading
// through it.
const builtin_row *find_row(const char *name, builtin_definer not_definer = BUILTIN_UNBOUND) {
  for (const builtin_row &r : builtin_table)
    if (r.definer != not_definer && strcmp(r.name, name) == 0) return &r;
  return nullptr;
}

// Building a std::string from a null pointer is undefined, so a null field is turned into text
// that compares unequal and prints readably in a failure.
std::string str(const char *s) { return s ? s : "(null)"; }

/* The C body the naming rule gives a Scheme name: g_ plus the name with a
 * trailing ? as a leading is_, -> as _to_, - as _, and ! and * dropped. */
std::string rule_body(const std::string &name) {
  // For example, string->number gives g_string_to_number, list? gives g_is_list and vector-set!
  // gives g_vector_set.
  std::string s = name, out = "g_";
  // The question mark is removed before the loop, because the loop copies any character it has no
  // case for, ? included.
  if (!s.empty() && s.back() == '?') {
    s.pop_back();
    out += "is_";
  }
  for (size_t i = 0; i < s.size(); i++) {
    // The arrow has to be tried before the plain dash; otherwise -> would become _ followed by a
    // literal >. The extra i++ steps over the >.
    if (s.compare(i, 2, "->") == 0) {
      out += "_to_";
      i++;
    } else if (s[i] == '-') {
      out += '_';
    } else if (s[i] != '!' && s[i] != '*') {
      out += s[i];
    }
  }
  return out;
}

/* The rows whose C body does not follow the rule. */
const std::map<std::string, std::string> body_exceptions = {
    {"inlet", "zv_inlet"}, {"copy", "zv_copy"}, {"fill!", "zv_fill"}, {"values", "zv_values"},
    {"random-state", "zv_random_state"}, {"random-state->list", "zv_random_state_to_list"},
    {"iterator-at-end?", "g_iterator_is_at_end"}, {"file-exists?", "g_file_exists"}, {"logbit?", "g_logbit"},
    {"tree-cyclic?", "g_tree_is_cyclic"}, {"reverse!", "g_reverse_in_place"}, {"*autoload*", "g_autoloader"},
    {"zv-optimize", "g_optimize"}, {"+", "g_add"}, {"-", "g_subtract"}, {"*", "g_multiply"}, {"/", "g_divide"},
    {"=", "g_num_eq"}, {"<", "g_less"}, {">", "g_greater"}, {"<=", "g_less_or_equal"},
    {">=", "g_greater_or_equal"}, {"call/cc", "g_call_cc"}, {"call-with-current-continuation", "g_call_cc"},
    {"char=?", "g_chars_are_equal"}, {"char<?", "g_chars_are_less"}, {"char>?", "g_chars_are_greater"},
    {"char<=?", "g_chars_are_leq"}, {"char>=?", "g_chars_are_geq"}, {"string=?", "g_strings_are_equal"},
    {"string<?", "g_strings_are_less"}, {"string>?", "g_strings_are_greater"}, {"string<=?", "g_strings_are_leq"},
    {"string>=?", "g_strings_are_geq"}, {"char-ci=?", "g_chars_are_ci_equal"},
    {"char-ci<?", "g_chars_are_ci_less"}, {"char-ci>?", "g_chars_are_ci_greater"},
    {"char-ci<=?", "g_chars_are_ci_leq"}, {"char-ci>=?", "g_chars_are_ci_geq"},
    {"string-ci=?", "g_strings_are_ci_equal"}, {"string-ci<?", "g_strings_are_ci_less"},
    {"string-ci>?", "g_strings_are_ci_greater"}, {"string-ci<=?", "g_strings_are_ci_leq"},
    {"string-ci>=?", "g_strings_are_ci_geq"}};

/* Splits a signature text into its entries; a union entry keeps its parentheses. */
std::vector<std::string> entries(const char *sig) {
  // Traced on "((number? not) string? integer?)": i starts at 1, inside the outer parenthesis. The
  // union ends at its own closing parenthesis, giving "(number? not)", and i moves to 15. Then
  // come "string?" and "integer?", and i becomes 32, past the last index, which ends the loop.
  // Unions must not nest, since the first closing parenthesis ends one. The text "()" gives no
  // entries.
  std::vector<std::string> out;
  std::string s(sig);
  size_t i = 1;
  while (i < s.size() - 1) {
    size_t end = (s[i] == '(') ? s.find(')', i) + 1 : s.find_first_of(" )", i);
    out.push_back(s.substr(i, end - i));
    i = end + 1;
  }
  return out;
}

} // namespace

TEST(BuiltinTable, RowsPerDefiner) {
  int counts[BUILTIN_NUM_DEFINERS] = {};
  for (const builtin_row &r : builtin_table) {
    // An assertion that stops the test, since the definer is used as an array index on the next
    // line.
    ASSERT_LT(r.definer, BUILTIN_NUM_DEFINERS) << r.name;
    counts[r.definer]++;
  }
  // The counts are in the order of the definer enumeration and add up to 403. Adding or removing a
  // built-in means changing this list, the fixed positions below and the totals in NamesAndBodies
  // and SymbolFieldsHoldTheRowsName.
  const int expected[BUILTIN_NUM_DEFINERS] = {309, 25, 10, 42, 2, 2, 1, 12};
  for (int d = 0; d < BUILTIN_NUM_DEFINERS; d++) {
    EXPECT_EQ(counts[d], expected[d]) << builtin_definer_names[d];
    // The table's own per-definer counts are stored apart from the rows, so they are held to the
    // same numbers.
    EXPECT_EQ(builtin_definer_rows[d], expected[d]) << builtin_definer_names[d];
  }
  EXPECT_STREQ(builtin_definer_names[BUILTIN_SAFE], "zv_define_typed_function");
  EXPECT_STREQ(builtin_definer_names[BUILTIN_UNBOUND], "zv_make_function");
  /* Registration order: the 42 predicates first, the init_setters functions last. */
  EXPECT_STREQ(builtin_table[0].name, "symbol?");
  EXPECT_STREQ(builtin_table[41].name, "goto?");
  EXPECT_STREQ(builtin_table[42].name, "not");
  // Index 402 is the last of the 403 rows.
  EXPECT_STREQ(builtin_table[402].name, "#<set-port-position>");
}

TEST(BuiltinTable, SampleRows) {
  const builtin_row *car = find_row("car");
  ASSERT_NE(car, nullptr);
  EXPECT_EQ(car->definer, BUILTIN_SAFE);
  EXPECT_STREQ(car->body_name, "g_car");
  // The name of the body and its address are separate columns; checking both shows that they agree
  // for this row.
  EXPECT_EQ(car->body, &g_car);
  EXPECT_EQ(car->required, 1);
  EXPECT_EQ(car->optional, 0);
  EXPECT_FALSE(car->rest);
  EXPECT_STREQ(car->signature, "(#t pair?)");
  // A cycle of -1 means that the signature has no repeating tail: one entry for the result and one
  // for the single argument.
  EXPECT_EQ(car->cycle, -1);
  // The expected value is a pointer to a member of zv_scheme, not a signature object, so these
  // rows can be checked without an interpreter.
  EXPECT_EQ(car->shared_signature, &zv_scheme::pl_p);
  EXPECT_EQ(car->symbol_field, &zv_scheme::car_symbol);

  const builtin_row *add = find_row("+");
  ASSERT_NE(add, nullptr);
  EXPECT_STREQ(add->body_name, "g_add");
  EXPECT_EQ(add->required, 0);
  EXPECT_TRUE(add->rest);
  EXPECT_STREQ(add->signature, "(number?)");
  // Cycle 0 repeats from the first entry, so the single number? covers the result and every
  // argument.
  EXPECT_EQ(add->cycle, 0);
  EXPECT_EQ(add->shared_signature, &zv_scheme::pcl_n);
  EXPECT_EQ(add->symbol_field, &zv_scheme::add_symbol);
  EXPECT_STREQ(add->help, "(+ ...) adds its arguments");

  const builtin_row *s2n = find_row("string->number");
  ASSERT_NE(s2n, nullptr);
  EXPECT_STREQ(s2n->body_name, "g_string_to_number");
  EXPECT_EQ(s2n->required, 1);
  EXPECT_EQ(s2n->optional, 1);
  // The first entry is a union for the result: a number, or #f, which is what the type not
  // accepts.
  EXPECT_STREQ(s2n->signature, "((number? not) string? integer?)");
  EXPECT_EQ(s2n->shared_signature, nullptr);
  EXPECT_STREQ(s2n->help, "(string->number str (radix 10)) converts str into a number. If str does not represent a "
                          "number, string->number returns #f.  If 'str' has an embedded radix, the optional 'radix' "
                          "argument is ignored: (string->number \"#x11\" 2) -> 17 not 3.");

  /* A cycle past the head: = repeats number? after its boolean? result. */
  const builtin_row *eq = find_row("=");
  ASSERT_NE(eq, nullptr);
  EXPECT_STREQ(eq->signature, "(boolean? number?)");
  EXPECT_EQ(eq->cycle, 1);
  EXPECT_EQ(eq->required, 2);
  EXPECT_TRUE(eq->rest);
  const builtin_row *sublet = find_row("sublet");
  ASSERT_NE(sublet, nullptr);
  EXPECT_STREQ(sublet->signature, "(let? (let? null?) (pair? symbol? let?) #t)");
  // Entries count from 0 with the result first, so the repeat goes back to (pair? symbol? let?)
  // and then #t: after the first argument, these two entries alternate.
  EXPECT_EQ(sublet->cycle, 2);

  /* call/cc and call-with-current-continuation share a body but not a definer. */
  const builtin_row *cc1 = find_row("call/cc"), *cc2 = find_row("call-with-current-continuation");
  ASSERT_TRUE(cc1 && cc2);
  EXPECT_EQ(cc1->body, cc2->body);
  EXPECT_EQ(cc1->definer, BUILTIN_SEMISAFE);
  EXPECT_EQ(cc2->definer, BUILTIN_UNSAFE);

  const builtin_row *abort_row = find_row("abort");
  ASSERT_NE(abort_row, nullptr);
  EXPECT_EQ(abort_row->definer, BUILTIN_PLAIN);
  EXPECT_EQ(abort_row->signature, nullptr);
  // abort takes any number of arguments and yet has no cycle. SignatureTexts allows this because
  // it asks for a cycle only from rows that have a signature.
  EXPECT_TRUE(abort_row->rest);
  EXPECT_STREQ(abort_row->help, "drop into gdb I hope");
  const builtin_row *qq = find_row("quasiquote");
  ASSERT_NE(qq, nullptr);
  EXPECT_EQ(qq->definer, BUILTIN_C_MACRO);
  EXPECT_EQ(qq->signature, nullptr);
}

TEST(BuiltinTable, TypePredicates) {
  const builtin_row *string_p = find_row("string?");
  ASSERT_NE(string_p, nullptr);
  EXPECT_EQ(string_p->definer, BUILTIN_BOOL);
  EXPECT_STREQ(string_p->body_name, "g_is_string");
  EXPECT_EQ(string_p->type, T_STRING);
  EXPECT_EQ(string_p->marker, &mark_simple_vector);
  EXPECT_TRUE(string_p->simple);
  EXPECT_STREQ(string_p->setter_name, "b_is_string_setter");
  EXPECT_EQ(string_p->setter, &b_is_string_setter);
  EXPECT_EQ(string_p->setter_required, 2);
  EXPECT_EQ(string_p->setter_optional, 0);

  const builtin_row *fv = find_row("float-vector?");
  ASSERT_NE(fv, nullptr);
  EXPECT_STREQ(fv->setter_name, "b_is_float_vector_setter");
  const builtin_row *list_p = find_row("list?");
  ASSERT_NE(list_p, nullptr);
  // No single type code stands for list?, so its row carries the BUILTIN_NO_TYPE marker, and it is
  // not marked simple as string? is.
  EXPECT_EQ(list_p->type, BUILTIN_NO_TYPE);
  EXPECT_EQ(list_p->marker, &mark_vector_1);
  EXPECT_FALSE(list_p->simple);
  const builtin_row *goto_p = find_row("goto?");
  ASSERT_NE(goto_p, nullptr);
  EXPECT_EQ(goto_p->symbol_field, &zv_scheme::is_goto_symbol);

  for (const builtin_row &r : builtin_table) {
    if (r.definer != BUILTIN_BOOL) continue;
    SCOPED_TRACE(r.name);
    // Drops the final question mark and then turns dashes into underscores, so float-vector? must
    // have the setter b_is_float_vector_setter. A predicate whose name does not end in ? would
    // lose a real letter here.
    std::string bare(r.name, strlen(r.name) - 1);
    for (char &c : bare)
      if (c == '-') c = '_';
    EXPECT_EQ(str(r.setter_name), "b_is_" + bare + "_setter");
    EXPECT_NE(r.setter, nullptr);
    EXPECT_NE(r.marker, nullptr);
    EXPECT_EQ(r.required, 1);
    EXPECT_FALSE(r.rest);
    /* Every predicate but c-pointer? takes one argument and shares pl_bt. */
    if (strcmp(r.name, "c-pointer?") == 0) {
      EXPECT_EQ(r.optional, 1);
      EXPECT_STREQ(r.signature, "(boolean? #t #t)");
      EXPECT_EQ(r.shared_signature, nullptr);
    } else {
      EXPECT_EQ(r.optional, 0);
      EXPECT_EQ(r.shared_signature, &zv_scheme::pl_bt);
    }
  }
}

TEST(BuiltinTable, Dilambda) {
  const builtin_row *setter = find_row("setter");
  ASSERT_NE(setter, nullptr);
  EXPECT_EQ(setter->definer, BUILTIN_DILAMBDA);
  EXPECT_STREQ(setter->body_name, "g_setter");
  EXPECT_EQ(setter->required, 1);
  EXPECT_EQ(setter->optional, 1);
  // Three entries: the result, the required argument and the optional one.
  EXPECT_STREQ(setter->signature, "((not procedure?) #t (let? null?))");
  EXPECT_STREQ(setter->setter_name, "g_set_setter");
  // The setter needs one required argument more than the getter, 2 against 1, while both have one
  // optional argument.
  EXPECT_EQ(setter->setter_required, 2);
  EXPECT_EQ(setter->setter_optional, 1);
  EXPECT_STREQ(setter->help, "(setter obj let) returns the setter associated with obj");
  EXPECT_EQ(setter->symbol_field, nullptr); /* setter_symbol was made as a plain symbol earlier */
}

TEST(BuiltinTable, NamesAndBodies) {
  // Names must be unique within each group but not across them, so an unbound row may repeat the
  // name of a bound one.
  std::set<std::string> bound, unbound;
  for (const builtin_row &r : builtin_table) {
    SCOPED_TRACE(r.name);
    ASSERT_NE(r.name, nullptr);
    EXPECT_NE(r.name[0], '\0');
    EXPECT_NE(r.body, nullptr);
    // insert reports false in second when the name is already in the set, which is how a duplicate
    // shows up.
    EXPECT_TRUE((r.definer == BUILTIN_UNBOUND ? unbound : bound).insert(r.name).second) << "duplicate name";
    // The naming rule holds for bound rows only. For #<set-outlet> it would give g_#<set_outlet>,
    // while the body is g_set_outlet.
    if (r.definer == BUILTIN_UNBOUND) continue;
    // The exceptions are looked up first, because the rule always returns some name: fill! would
    // give g_fill instead of zv_fill.
    auto e = body_exceptions.find(r.name);
    EXPECT_EQ(str(r.body_name), e == body_exceptions.end() ? rule_body(r.name) : e->second);
  }
  // 391 bound and 12 unbound names make up the 403 rows, so together with the row counts this
  // shows that no name was dropped as a duplicate.
  EXPECT_EQ(bound.size(), 391u);
  EXPECT_EQ(unbound.size(), 12u);
}

TEST(BuiltinTable, HelpTexts) {
  for (const builtin_row &r : builtin_table) {
    SCOPED_TRACE(r.name);
    /* Only the unbound, uncopied get-output-string has no documentation. */
    if (r.definer == BUILTIN_UNBOUND && strcmp(r.name, "get-output-string") == 0) {
      EXPECT_EQ(r.help, nullptr);
      continue;
    }
    ASSERT_NE(r.help, nullptr);
    EXPECT_GT(strlen(r.help), 0u);
    /* A text that starts with a call starts with a call of this name. */
    if (r.help[0] == '(' && r.definer != BUILTIN_UNBOUND) {
      std::string head = std::string("(") + r.name;
      EXPECT_EQ(std::string(r.help).compare(0, head.size(), head), 0);
      // The character after the name must end it. Without this check a text for a longer name,
      // such as one starting "(exit-now", would pass for exit.
      EXPECT_TRUE(r.help[head.size()] == ' ' || r.help[head.size()] == ')');
    }
  }
  EXPECT_STREQ(find_row("zv-optimize")->help, "short-term debugging aid");
  EXPECT_STREQ(find_row("unlet")->help,
               "(unlet) returns a let that establishes the original bindings of all the predefined functions");
  EXPECT_STREQ(find_row("exit")->help, "(exit obj) exits zv");
  const char *st = find_row("stacktrace")->help;
  // find returning 0 means that the text starts with this call; the check below accepts its phrase
  // anywhere in the text.
  EXPECT_EQ(std::string(st).find("(stacktrace (max-frames 30) (code-cols 50) (total-cols 80) (note-col 50) as-comment)"),
            0u);
  EXPECT_NE(std::string(st).find("'as-comment' if #t causes each line to be preceded by a semicolon."),
            std::string::npos);
  /* C escapes survive: an embedded newline and quotes. */
  EXPECT_NE(std::string(find_row("random-state")->help).find("sequence:\n    (let ((seed (random-state 1234)))"),
            std::string::npos);
  EXPECT_NE(std::string(find_row("open-input-file")->help).find("(mode \"r\")"), std::string::npos);
}

TEST(BuiltinTable, SymbolFieldsHoldTheRowsName) {
  // Counts the rows that keep their symbol in a field, so that the total at the end catches a row
  // that silently loses it.
  int kept = 0;
  for (const builtin_row &r : builtin_table) {
    SCOPED_TRACE(r.name);
    if (r.definer == BUILTIN_UNBOUND) {
      EXPECT_EQ(r.symbol_field, nullptr);
      continue;
    }
    if (!r.symbol_field) {
      // These six bound rows are the only ones allowed to have no symbol field. A new row without
      // one must be added here and to the subtraction at the end of the test.
      static const std::set<std::string> none = {"boolean?", "values", "setter", "emergency-exit", "abort",
                                                 "zv-optimize"};
      EXPECT_TRUE(none.count(r.name));
      continue;
    }
    kept++;
    // Finds the entry of zv_symbol_fields that describes the same member. Its name must equal the
    // row's name, or the field would hold the symbol of another built-in.
    const zv_symbol_field *field = nullptr;
    for (const zv_symbol_field &f : zv_symbol_fields)
      if (f.field == r.symbol_field) field = &f;
    ASSERT_NE(field, nullptr);
    EXPECT_STREQ(field->name, r.name);
    EXPECT_EQ(field->when, ZV_SYMBOL_AT_ROOTLET);
  }
  // 385 rows: the 391 bound ones less the six listed above.
  EXPECT_EQ(kept, 391 - 6);
}

TEST(BuiltinTable, SignatureTexts) {
  // The two integer: names are tail markers rather than built-ins, so they have to be added by
  // hand. The bound names are all collected before any signature is read, because a signature may
  // name a row further down the table.
  std::set<std::string> names = {"values", "integer:any?", "integer:real?"};
  for (const builtin_row &r : builtin_table)
    if (r.definer != BUILTIN_UNBOUND) names.insert(r.name);
  for (const builtin_row &r : builtin_table) {
    SCOPED_TRACE(r.name);
    bool none = r.definer == BUILTIN_UNBOUND || r.definer == BUILTIN_PLAIN || r.definer == BUILTIN_C_MACRO;
    // Checks both directions: rows of these three definers have no signature, and rows of the
    // other definers must have one.
    EXPECT_EQ(r.signature == nullptr, none);
    if (!r.signature) {
      EXPECT_EQ(r.cycle, -1);
      EXPECT_EQ(r.shared_signature, nullptr);
      continue;
    }
    std::vector<std::string> es = entries(r.signature);
    ASSERT_FALSE(es.empty());
    // Without a cycle there is one entry for the result and one for each argument, so
    // string->number needs 1 + 1 + 1 = 3. With a cycle the length is free, but the index must fall
    // on an existing entry.
    if (r.cycle < 0)
      EXPECT_EQ(es.size(), size_t(1 + r.required + r.optional));
    else
      EXPECT_LT(size_t(r.cycle), es.size());
    // A fixed list cannot describe an unlimited number of arguments, so a rest argument needs a
    // repeating tail.
    if (r.rest) {
      EXPECT_GE(r.cycle, 0);
    }
    for (const std::string &e : es) {
      if (e == "#t") continue;
      // A union is checked name by name without its parentheses; a plain entry goes through the
      // same loop as a single name.
      std::string inner = e[0] == '(' ? e.substr(1, e.size() - 2) : e;
      size_t at = 0;
      // For "number? not" the names end at 7 and 11, so at goes 0, 8, 12 and the loop stops. Using
      // <= makes an empty entry reach the lookup once and fail instead of being skipped.
      while (at <= inner.size()) {
        size_t end = inner.find(' ', at);
        if (end == std::string::npos) end = inner.size();
        EXPECT_TRUE(names.count(inner.substr(at, end - at))) << "unknown type name " << inner.substr(at, end - at);
        at = end + 1;
      }
    }
    // A row that points at a shared signature also carries its own text and cycle. Both must equal
    // the shared entry's, or the row would describe one signature and use another.
    if (r.shared_signature) {
      bool found = false;
      for (const builtin_shared_signature &s : builtin_shared_signatures)
        if (s.field == r.shared_signature) found = strcmp(s.signature, r.signature) == 0 && s.cycle == r.cycle;
      EXPECT_TRUE(found);
    }
  }
  /* The multi-index setters end their repeating tail with a marker. */
  EXPECT_STREQ(find_row("vector-set!")->signature, "(#t vector? integer? integer:any?)");
  EXPECT_STREQ(find_row("float-vector-set!")->signature, "(real? float-vector? integer? integer:real?)");
}

TEST(BuiltinTable, UnboundTargets) {
  // The expected unbound rows. A field target fills only field, a setter target fills only
  // target_name, and the other one is null.
  struct expect {
    const char *name, *body;
    builtin_target target;
    zv_pointer zv_scheme::*field;
    const char *target_name;
  } cases[] = {
      {"get-output-string", "g_get_output_string_uncopied", BUILTIN_TARGET_FIELD,
       &zv_scheme::get_output_string_uncopied, nullptr},
      {"closed-input-function", "g_closed_input_function_port", BUILTIN_TARGET_FIELD,
       &zv_scheme::closed_input_function, nullptr},
      {"closed-output-function", "g_closed_output_function_port", BUILTIN_TARGET_FIELD,
       &zv_scheme::closed_output_function, nullptr},
      {"#<c-object-setter>", "g_c_object_set", BUILTIN_TARGET_FIELD, &zv_scheme::c_object_set_function, nullptr},
      {"#<set-*features*>", "g_features_set", BUILTIN_TARGET_VARIABLE_SETTER, nullptr, "*features*"},
      {"#<set-*load-path*>", "g_load_path_set", BUILTIN_TARGET_VARIABLE_SETTER, nullptr, "*load-path*"},
      {"#<set-*cload-directory*>", "g_cload_directory_set", BUILTIN_TARGET_VARIABLE_SETTER, nullptr,
       "*cload-directory*"},
      {"#<set-*libraries*>", "g_libraries_set", BUILTIN_TARGET_VARIABLE_SETTER, nullptr, "*libraries*"},
      {"#<set-*#readers*>", "g_sharp_readers_set", BUILTIN_TARGET_VARIABLE_SETTER, nullptr, "*#readers*"},
      {"#<set-outlet>", "g_set_outlet", BUILTIN_TARGET_FUNCTION_SETTER, nullptr, "outlet"},
      {"#<set-port-line-number>", "g_set_port_line_number", BUILTIN_TARGET_FUNCTION_SETTER, nullptr,
       "port-line-number"},
      {"#<set-port-position>", "g_set_port_position", BUILTIN_TARGET_FUNCTION_SETTER, nullptr, "port-position"},
  };
  // Walks through cases in step with the unbound rows, so their order in the table matters as well
  // as their contents.
  size_t i = 0;
  for (const builtin_row &r : builtin_table) {
    if (r.definer != BUILTIN_UNBOUND) {
      EXPECT_EQ(r.target, BUILTIN_TARGET_BOUND) << r.name;
      continue;
    }
    // Stops before an extra unbound row would index past the end of cases; the check after the
    // loop catches too few rows.
    ASSERT_LT(i, std::size(cases));
    const expect &c = cases[i++];
    SCOPED_TRACE(c.name);
    EXPECT_STREQ(r.name, c.name);
    EXPECT_STREQ(r.body_name, c.body);
    EXPECT_EQ(r.target, c.target);
    EXPECT_EQ(r.target_field, c.field);
    EXPECT_STREQ(r.target_name, c.target_name);
    // find_row skips unbound rows by default, so this requires the function that receives the
    // setter to be a bound built-in.
    if (c.target == BUILTIN_TARGET_FUNCTION_SETTER) {
      EXPECT_NE(find_row(c.target_name), nullptr);
    }
  }
  EXPECT_EQ(i, std::size(cases));
  // Searched by hand because find_row, called with its default, never returns an unbound row.
  const builtin_row *line = nullptr;
  for (const builtin_row &r : builtin_table)
    if (strcmp(r.name, "#<set-port-line-number>") == 0) line = &r;
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->required, 1);
  EXPECT_EQ(line->optional, 1);
  EXPECT_STREQ(line->help, "port line setter");
}
