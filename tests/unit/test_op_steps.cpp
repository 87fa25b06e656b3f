/* The rule that an operation code is stored in a form or pushed in a frame
 * only when the evaluator loop has a step for it. The compiler already makes
 * every code either a case of the loop or an entry of the no-step list; here
 * the sources are scanned for code that could store or push a code of that
 * list, and debug builds are shown to stop such a store where it happens. */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/cell.h"
#include "optimizer/sites/annotation.h"
#include "eval/eval_internal.h"
#include "eval/opcodes.h"
#include "fixture.h"

namespace {

namespace fs = std::filesystem;

const std::set<std::string> no_step_codes = {
#define ZV_NO_STEP(code) #code,
#include "eval/opcodes_no_step.def"
};

/* ---- the scan ---- */

/* Files whose special-form checkers, optimizer walk or call-site
 * classifiers choose among operations freely and store the choice only
 * through store_op, after op_has_step or through may_store_op, which fall
 * back to an operation with a step or to none. Only a code handed straight
 * to a store or a push counts there. */
const std::set<std::string> guarded_files = {"eval/syntax_checkers.cpp", "eval/forms_branch.cpp",
                                             "optimizer/sites/optimize.cpp", "optimizer/sites/optimize_calls.cpp"};

/* The functions that store an operation in a form or push one in a frame,
 * with the argument that takes the code (-1: any). */
struct Store {
  const char *name;
  int arg;
};
const Store stores[] = {
    {"set_optimize_op", 1},  {"set_safe_optimize_op", 1}, {"set_unsafe_optimize_op", 1},
    {"set_syntactic_pair", 1}, {"set_form_op", 1},        {"store_op", 2},
    {"push_stack", 1},       {"push_stack_no_args", 1},   {"push_stack_no_code", 1},
    {"push_stack_op_let", 1}, {"push_stack_op", 1},       {"push_stack_direct", 1},
    {"push_stack_no_code_no_let", 1}, {"op_to_word", 0},
};

/* References the scan accepts, each while its reason holds. */
struct Exemption {
  const char *code, *file;
  /* Written only in place of a frame of one of these codes: allowed while
   * none of them has a step (no such frame can exist). Empty: always. */
  std::vector<const char *> replaced;
};
const std::vector<Exemption> exemptions = {
    /* none at present */
};

struct Reference {
  std::string code, file, line;
  int line_number;
};

/* The text with comments, string and character literals blanked out (line
 * breaks kept). */
std::string code_only(const std::string &s) {
  std::string out = s;
  size_t i = 0, n = s.size();
  auto blank = [&](size_t from, size_t to) {
    for (size_t k = from; k < to && k < n; k++)
      if (out[k] != '\n') out[k] = ' ';
  };
  while (i < n) {
    if (s.compare(i, 2, "//") == 0) {
      size_t e = s.find('\n', i);
      e = (e == std::string::npos) ? n : e;
      blank(i, e);
      i = e;
    } else if (s.compare(i, 2, "/*") == 0) {
      size_t e = s.find("*/", i + 2);
      e = (e == std::string::npos) ? n : e + 2;
      blank(i, e);
      i = e;
    } else if (s[i] == '"' || s[i] == '\'') {
      char q = s[i];
      size_t e = i + 1;
      while (e < n && s[e] != q) e += (s[e] == '\\') ? 2 : 1;
      blank(i + 1, e);
      i = e + 1;
    } else {
      i++;
    }
  }
  return out;
}

bool is_ident_char(char c) { return isalnum(static_cast<unsigned char>(c)) || c == '_'; }

/* The spans of the calls named name: their arguments are tests, not stores. */
std::vector<std::pair<size_t, size_t>> call_spans(const std::string &s, const std::string &name) {
  std::vector<std::pair<size_t, size_t>> spans;
  for (size_t at = s.find(name); at != std::string::npos; at = s.find(name, at + 1)) {
    if (at > 0 && is_ident_char(s[at - 1])) continue;
    size_t open = at + name.size();
    while (open < s.size() && isspace(static_cast<unsigned char>(s[open]))) open++;
    if (open >= s.size() || s[open] != '(') continue;
    int depth = 0;
    size_t e = open;
    for (; e < s.size(); e++) {
      if (s[e] == '(') depth++;
      if (s[e] == ')' && --depth == 0) break;
    }
    spans.push_back({open, e});
  }
  return spans;
}

/* The identifier ending just before position end (after blanks), or "". */
std::string ident_before(const std::string &s, size_t end) {
  size_t e = end;
  while (e > 0 && isspace(static_cast<unsigned char>(s[e - 1]))) e--;
  size_t b = e;
  while (b > 0 && is_ident_char(s[b - 1])) b--;
  return s.substr(b, e - b);
}

/* A comparison operand or a case label. */
bool is_compared(const std::string &s, size_t at, size_t end) {
  size_t p = at;
  while (p > 0 && isspace(static_cast<unsigned char>(s[p - 1]))) p--;
  if (p >= 2) {
    std::string two = s.substr(p - 2, 2);
    if (two == "==" || two == "!=" || two == "<=" || two == ">=") return true;
  }
  if (p >= 1 && (s[p - 1] == '<' || (s[p - 1] == '>' && (p < 2 || s[p - 2] != '-')))) return true;
  if (ident_before(s, at) == "case") return true;
  size_t q = end;
  while (q < s.size() && isspace(static_cast<unsigned char>(s[q]))) q++;
  std::string next = s.substr(q, 2);
  return next == "==" || next == "!=" || next == "<=" || next == ">=" || (!next.empty() && next[0] == '<') ||
         (!next.empty() && next[0] == '>');
}

/* Handed straight to a store or a push, or assigned to cur_op or begin_op. */
bool is_direct_store(const std::string &s, size_t at) {
  size_t p = at;
  while (p > 0 && isspace(static_cast<unsigned char>(s[p - 1]))) p--;
  if (p >= 1 && s[p - 1] == '=' && (p < 2 || std::string("=!<>").find(s[p - 2]) == std::string::npos)) {
    std::string target = ident_before(s, p - 1);
    if (target == "cur_op" || target == "begin_op") return true;
  }
  int depth = 0, arg = 0;
  for (size_t k = at; k-- > 0;) {
    char c = s[k];
    if (c == ')' || c == ']') depth++;
    else if ((c == '(' || c == '[') && depth > 0) depth--;
    else if (c == '(' && depth == 0) {
      std::string fn = ident_before(s, k);
      for (const Store &st : stores)
        if (fn == st.name) return st.arg < 0 || st.arg == arg;
      return false;
    } else if (c == ',' && depth == 0) arg++;
    else if ((c == ';' || c == '{' || c == '}') && depth == 0) return false;
  }
  return false;
}

/* Every reference to a no-step code in text that could store or push it. */
std::vector<Reference> scan(const std::string &text, const std::string &file) {
  std::string s = code_only(text);
  std::vector<std::pair<size_t, size_t>> tests = call_spans(s, "static_assert");
  for (auto &span : call_spans(s, "op_has_step")) tests.push_back(span);
  bool guarded = guarded_files.count(file) != 0;
  std::vector<Reference> found;
  for (size_t i = 0; i < s.size();) {
    if (!is_ident_char(s[i]) || (i > 0 && is_ident_char(s[i - 1]))) {
      i++;
      continue;
    }
    size_t e = i;
    while (e < s.size() && is_ident_char(s[e])) e++;
    std::string id = s.substr(i, e - i);
    bool in_test = false;
    for (auto &span : tests) in_test = in_test || (i > span.first && i < span.second);
    if (no_step_codes.count(id) && !in_test && !is_compared(s, i, e) && (!guarded || is_direct_store(s, i))) {
      size_t b = text.rfind('\n', i), l = text.find('\n', i);
      b = (b == std::string::npos) ? 0 : b + 1;
      l = (l == std::string::npos) ? text.size() : l;
      int line = 1 + int(std::count(text.begin(), text.begin() + long(i), '\n'));
      found.push_back({id, file, text.substr(b, l - b), line});
    }
    i = e;
  }
  return found;
}

fs::path source_dir() { return fs::path(__FILE__).parent_path().parent_path().parent_path() / "src"; }

/* The tables that list codes without storing them: the codes themselves,
 * the optimizer's families (a family names the codes it may store once on)
 * and the default fx evaluator of each code (read for expressions that
 * already carry the code). */
bool is_opcode_table(const std::string &name) {
  return name == "opcodes.def" || name == "opcodes_no_step.def" || name == "opcodes.h" || name == "opcodes.cpp" ||
         name == "families.h" || name == "families.cpp" || name == "fx_defaults.def";
}

TEST(OpSteps, TheScanFindsStoresAndPushesButNotTests) {
  /* @ stands for a code that has no step yet, whichever is left */
  if (no_step_codes.empty()) GTEST_SKIP() << "every code has a step";
  const std::string code = *no_step_codes.begin();
  struct Case {
    const char *text;
    bool guarded, found;
  } cases[] = {
      {"set_optimize_op(expr, @);", false, true},
      {"set_safe_optimize_op(expr, (x) ? @ : OP_UNOPT);", false, true},
      {"push_stack(sc, @, sc->args, sc->code);", false, true},
      {"top[3] = op_to_word(@);", false, true},
      {"sc->cur_op = @;", true, true},
      {"store_op(form, op, @);", true, true},
      {"set_syntactic_pair(form, @);", true, true},
      {"op = @;", false, true},
      {"return @;", false, true},
      /* tests, and choices in a guarded checker */
      {"if (optimize_op(p) == @) x = 1;", false, false},
      {"return op >= @ && op <= HOP_SAFE_C_opAq;", false, false},
      {"switch (op) { case @: break; }", false, false},
      {"static_assert(@ == 33, \"pinned\");", false, false},
      {"if (op_has_step(@)) op = 1;", false, false},
      {"op = @;", true, false},
      {"store_op(form, @, OP_IF_UNCHECKED);", true, false},
      {"/* set_optimize_op(p, @) */ text(\"@\");", false, false},
  };
  for (const Case &c : cases) {
    std::string text = c.text;
    for (size_t at; (at = text.find('@')) != std::string::npos;) text.replace(at, 1, code);
    std::string file = c.guarded ? "eval/syntax_checkers.cpp" : "eval/example.cpp";
    EXPECT_EQ(!scan(text, file).empty(), c.found) << text;
  }
}

/* No code that could store a code in a form or push it in a frame names a
 * code without a step. */
TEST(OpSteps, NothingStoresOrPushesACodeWithoutAStep) {
  fs::path src = source_dir();
  ASSERT_TRUE(fs::is_directory(src / "eval")) << src;
  std::vector<Reference> found;
  std::set<std::string> seen_files;
  for (const auto &entry : fs::recursive_directory_iterator(src)) {
    if (!entry.is_regular_file() || is_opcode_table(entry.path().filename().string())) continue;
    std::string ext = entry.path().extension().string();
    if (ext != ".cpp" && ext != ".h" && ext != ".inc" && ext != ".def") continue;
    std::ifstream in(entry.path());
    std::stringstream text;
    text << in.rdbuf();
    std::string file = fs::relative(entry.path(), src).generic_string();
    seen_files.insert(file);
    for (const Reference &r : scan(text.str(), file)) found.push_back(r);
  }
  for (const std::string &f : guarded_files) EXPECT_TRUE(seen_files.count(f)) << "guarded file " << f << " is gone";

  std::vector<bool> used(std::size(exemptions), false);
  for (const Reference &r : found) {
    const Exemption *ex = nullptr;
    for (size_t k = 0; k < std::size(exemptions); k++)
      if (r.code == exemptions[k].code && r.file == exemptions[k].file) {
        ex = &exemptions[k];
        used[k] = true;
      }
    if (!ex) {
      ADD_FAILURE() << r.file << ":" << r.line_number << ": " << r.code
                    << " has no step in the evaluator loop, but this code can store or push it:\n"
                    << r.line;
      continue;
    }
    for (const char *replaced : ex->replaced)
      EXPECT_TRUE(no_step_codes.count(replaced))
          << r.file << ":" << r.line_number << ": " << replaced << " has a step now, so a frame of it can be met and "
          << r.code << " written in its place: " << r.code << " needs its step too";
  }
  for (size_t k = 0; k < std::size(exemptions); k++)
    EXPECT_TRUE(used[k]) << "exemption of " << exemptions[k].code << " in " << exemptions[k].file
                         << " is no longer needed: remove it";
}

#ifdef ZV_DEBUG
using OpStepsDeathTest = BareScheme;

/* Debug builds stop a store or push of a code without a step where it happens. */
TEST_F(OpStepsDeathTest, StoringOrPushingACodeWithoutAStepAborts) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  /* a code that has no step yet, whichever is left */
  int none = 0;
  while (none < int(NUM_OPS) && op_has_step(opcode_t(none))) none++;
  if (none == int(NUM_OPS)) GTEST_SKIP() << "every code has a step";
  const opcode_t op = opcode_t(none);
  const std::string name = op_name(op);
  zv_pointer p = pair(sc->nil, sc->nil);
  EXPECT_DEATH(set_form_op(p, op), "without a step stored or pushed: .*" + name);
  EXPECT_DEATH(set_safe_optimize_op(p, op), name);
  EXPECT_DEATH(set_syntactic_pair(p, op), name);
  EXPECT_DEATH(push_stack_no_args(sc, op, p), name);
  set_form_op(p, OP_P_S);
  EXPECT_EQ(optimize_op(p), OP_P_S);
}
#endif

} // namespace
