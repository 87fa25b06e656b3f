/* The direction of the layers: src/core, src/data and src/io include no
 * header of src/eval but the named exceptions below, nothing under src/data
 * and src/io includes an optimizer header, src/core includes the hooks header alone, and src/eval
 * includes only what the optimizer offers the evaluator (the family
 * switches, the hooks, and the specialised steps with their case files). The
 * headers so offered include nothing beyond the steps' own declarations, and
 * no lower layer declares a function that the optimizer defines (such a
 * declaration belongs in the hooks header), however the declaration is
 * written: extern, the return type on a line of its own, inside a
 * namespace, inside a function. The scan runs on the real tree and on a planted one that breaks
 * each rule. */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

fs::path source_dir() { return fs::path(__FILE__).parent_path().parent_path().parent_path() / "src"; }

/* What src/eval may include from src/optimizer. */
bool eval_may_include(const std::string &header) {
  static const std::regex allowed(
      R"(optimizer/(families\.h|hooks\.h|steps\.h|(steps|forms|tail_calls|recursion|do_loops)/[a-z_]+_cases\.inc))");
  return std::regex_match(header, allowed);
}

/* What src/core may include from src/optimizer. */
bool core_may_include(const std::string &header) { return header == "optimizer/hooks.h"; }

/* What the headers that src/eval may include may themselves include: the
 * declarations of the steps that the case files call, the fx evaluators
 * that whole-form cases call, and the annotation accessors they read. */
bool offered_may_include(const std::string &header) {
  static const std::regex allowed(R"(optimizer/((steps|forms|tail_calls|recursion|do_loops)/[a-z_]+(\.h|_cases\.inc))"
                                  R"(|(tail_calls|recursion)/[a-z_]+\.def|fx/fx_evaluators\.h|fx/fx_names\.def|annotation\.h))");
  return eval_may_include(header) || std::regex_match(header, allowed);
}

/* The headers of layer (a folder of src) that file includes, each from
 * "layer/" on. */
std::vector<std::string> layer_includes(const fs::path &file, const std::string &layer) {
  const std::regex include(R"re(^\s*#\s*include\s*"(?:[^"]*/)?()re" + layer + R"re(/[^"]*)")re");
  std::vector<std::string> found;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    std::smatch m;
    if (std::regex_search(line, m, include)) found.push_back(m[1]);
  }
  return found;
}

std::vector<std::string> optimizer_includes(const fs::path &file) { return layer_includes(file, "optimizer"); }

/* The evaluator's headers that a lower layer includes, each because that
 * file holds evaluator code of its area or must run the evaluator. Any other
 * include of src/eval from src/core, src/data or src/io is a break. */
struct eval_include_exception {
  const char *file, *header, *reason;
};
const eval_include_exception eval_include_exceptions[] = {
    {"core/continuations.cpp", "eval/eval.h",
     "dynamic-wind thunks run in a nested evaluation; with-baffle's checker and steps"},
    {"core/continuations.cpp", "eval/eval_internal.h", "the implicit escape steps read their head and mark forms"},
    {"core/continuations.cpp", "eval/profile.h", "a jump that leaves a profiled call ends its timing"},
    {"core/continuations.cpp", "eval/values.h", "a jump delivers several values to the frame it resumes"},
    {"core/let_access.cpp", "eval/setters.h", "a slot's procedure setter runs in a nested evaluation"},
    {"core/lets.cpp", "eval/setters.h", "a slot's procedure setter runs in a nested evaluation"},
    {"core/let_build.cpp", "eval/settings_let.h", "an iterator over *zv* walks the settings' field table"},
    {"data/hash_tables.cpp", "eval/eval.h", "a table's Scheme hash function runs in a nested evaluation"},
    {"data/iterators.cpp", "eval/settings_let.h", "an iterator over *zv* walks the settings' field table"},
    {"data/map.cpp", "eval/eval_internal.h", "the call running map or for-each, for error messages"},
    {"data/map.cpp", "eval/sort_steps.h", "the call of a sort! loop, read from its frame"},
    {"data/map.cpp", "eval/values.h", "an element of several values is spliced into the call"},
    {"data/sort.cpp", "eval/sort_steps.h", "a Scheme comparison sorts by the evaluator's heap-sort steps"},
    {"io/format.cpp", "eval/eval_internal.h", "the call running format: a control string written in it"},
    {"io/load.cpp", "eval/eval.h", "the read and load entries run the evaluator; the load steps"},
    {"io/load.cpp", "eval/eval_internal.h", "eval-string records the form it evaluates in the history"},
    {"io/load.cpp", "eval/values.h", "a loaded file's last value may be several values"},
    {"io/read.cpp", "eval/error.h", "missing-close-paren-hook's answer is thrown to its catch"},
    {"io/read.cpp", "eval/lambda_star.h", "a reader macro defined with define-expansion* is applied"},
    {"io/read.h", "eval/eval.h", "the reader's evaluator steps name where the loop goes on"},
};

bool eval_include_allowed(const std::string &file, const std::string &header) {
  for (const eval_include_exception &e : eval_include_exceptions)
    if (file == e.file && header == e.header) return true;
  return false;
}

/* The text of file with its comments and string literals blanked, split in lines. */
std::vector<std::string> code_lines(const fs::path &file) {
  std::ifstream in(file);
  std::stringstream buf;
  buf << in.rdbuf();
  std::string s = buf.str(), out;
  for (size_t i = 0; i < s.size(); i++) {
    if (s.compare(i, 2, "//") == 0) {
      while (i < s.size() && s[i] != '\n') i++;
      out += '\n';
    } else if (s.compare(i, 2, "/*") == 0) {
      size_t e = s.find("*/", i + 2);
      if (e == std::string::npos) e = s.size();
      for (; i < e + 2 && i < s.size(); i++)
        if (s[i] == '\n') out += '\n';
      i--;
    } else if (s[i] == '"') {
      out += '"';
      for (i++; i < s.size() && s[i] != '"' && s[i] != '\n'; i++)
        if (s[i] == '\\') i++;
      out += '"';
    } else
      out += s[i];
  }
  std::vector<std::string> lines;
  std::istringstream ls(out);
  std::string line;
  while (std::getline(ls, line)) lines.push_back(line);
  return lines;
}

/* Where each line starts: the braces open before it that are not those of a
 * namespace or an extern "C" block (a function there is at file scope), and
 * the namespaces around it joined with "::" ("<anonymous>" for an unnamed
 * one, whose functions no other file can name). */
struct line_scope {
  int depth;
  std::string ns;
};

std::vector<line_scope> scopes_of(const std::vector<std::string> &lines) {
  static const std::regex namespace_head(R"((?:^|\s)namespace\s*([A-Za-z_][\w:]*)?\s*$)");
  static const std::regex extern_block_head(R"((?:^|\s)extern\s*""\s*$)");
  struct open_brace {
    bool transparent;
    std::string name; /* a namespace's name, empty for any other brace */
  };
  std::vector<open_brace> open;
  std::vector<line_scope> scopes;
  std::string segment; /* the text since the last ; { or } */
  for (const std::string &line : lines) {
    line_scope here{0, ""};
    for (const open_brace &b : open) {
      if (!b.transparent) here.depth++;
      else if (!b.name.empty()) here.ns += (here.ns.empty() ? "" : "::") + b.name;
    }
    scopes.push_back(here);
    for (char c : line + "\n") {
      if (c == '{') {
        std::smatch m;
        if (std::regex_search(segment, m, namespace_head))
          open.push_back({true, m[1].matched ? m[1].str() : "<anonymous>"});
        else
          open.push_back({std::regex_search(segment, extern_block_head), ""});
      } else if (c == '}' && !open.empty())
        open.pop_back();
      if (c == ';' || c == '{' || c == '}')
        segment.clear();
      else
        segment += c;
    }
  }
  return scopes;
}

/* The functions that lines declare (want_definitions false) or define (true)
 * at file scope or in a named namespace (namespace::name), by name. A
 * function starts at the line's first column, its return type there or
 * alone on the line before; extern and extern "C" ones count. Static and
 * inline ones, those in an unnamed namespace, macros and types are left
 * out. A declaration inside a function counts when it is marked extern (it
 * names a function of the enclosing namespace); without extern it reads
 * like a call or a variable, and is left out too. */
std::set<std::string> functions_of(const std::vector<std::string> &lines, bool want_definitions) {
  static const std::regex prefix(
      R"(^(\[\[[^\]]*\]\]\s*|__attribute__\s*\(\([^)]*\)\)\s*|extern\s*(""\s*)?(?=[A-Za-z_\[]))*)");
  static const std::regex skipped(
      R"(^(static|inline|typedef|struct|enum|class|union|namespace|using|template|constexpr|extern|return|case|default)\b)");
  static const std::regex name_before_paren(R"(((?:[A-Za-z_]\w*::)*[A-Za-z_]\w*)\s*\($)");
  /* a return type alone on its line: words, ::, *, & and template brackets */
  static const std::regex type_alone(R"(^[A-Za-z_][\w:<>,\s*&]*$)");
  auto strip = [&](const std::string &line) {
    return std::regex_replace(line, prefix, "", std::regex_constants::format_first_only);
  };
  static const std::regex extern_word(R"(\bextern\b)");
  std::vector<line_scope> scopes = scopes_of(lines);
  std::set<std::string> names;
  for (size_t i = 0; i < lines.size(); i++) {
    if (scopes[i].ns.find("<anonymous>") != std::string::npos) continue;
    if (scopes[i].depth != 0) {
      if (want_definitions) continue;
      /* in a function: an extern declaration, up to its ; */
      std::string text = lines[i].substr(std::min(lines[i].size(), lines[i].find_first_not_of(" \t")));
      std::string decl = strip(text);
      if (!std::regex_search(text.substr(0, text.size() - decl.size()), extern_word)) continue;
      for (size_t j = i + 1; decl.find(';') == std::string::npos && j < lines.size() && j < i + 12; j++)
        decl += " " + lines[j];
      decl = decl.substr(0, decl.find(';'));
      size_t paren = decl.find('(');
      if (paren == std::string::npos) continue;
      size_t inside = decl.find_first_not_of(" \t", paren + 1);
      if (inside != std::string::npos && (decl[inside] == '*' || decl[inside] == '&')) continue;
      std::smatch m;
      std::string head = decl.substr(0, paren + 1);
      if (!std::regex_search(head, m, name_before_paren) || m[1].str() == head.substr(0, m[1].length())) continue;
      names.insert(scopes[i].ns.empty() ? m[1].str() : scopes[i].ns + "::" + m[1].str());
      continue;
    }
    std::string line = strip(lines[i]);
    if (line.empty() || !(isalpha((unsigned char)line[0]) || line[0] == '_')) continue;
    if (std::regex_search(line, skipped)) continue;
    size_t paren = line.find('(');
    if (paren == std::string::npos) continue;
    /* (*name) or (&name): a pointer or reference, no function */
    size_t inside = line.find_first_not_of(" \t", paren + 1);
    if (inside != std::string::npos && (line[inside] == '*' || line[inside] == '&')) continue;
    std::smatch m;
    std::string head = line.substr(0, paren + 1);
    if (!std::regex_search(head, m, name_before_paren) || head.find('=') != std::string::npos) continue;
    std::string name = m[1];
    if (name == head.substr(0, name.size())) {
      /* no type before it: a macro or a call, unless the line before holds
       * the return type alone */
      if (i == 0 || scopes[i - 1].depth != 0) continue;
      std::string type = strip(lines[i - 1]);
      if (type.empty() || !(isalpha((unsigned char)type[0]) || type[0] == '_')) continue;
      if (!std::regex_match(type, type_alone) || std::regex_search(type, skipped)) continue;
    }
    /* what comes first after the parameter list: ; (declaration) or { (definition) */
    char end = 0;
    for (size_t j = i; j < lines.size() && !end && j < i + 12; j++)
      for (char c : (j == i ? line.substr(paren) : lines[j]))
        if (c == ';' || c == '{') {
          end = c;
          break;
        }
    if ((end == '{') == want_definitions && end) names.insert(scopes[i].ns.empty() ? name : scopes[i].ns + "::" + name);
  }
  return names;
}

/* The counting build's hooks (optimizer/shape_counts.cpp), which cell.h's
 * stores call: every layer includes cell.h, which cannot include the hooks
 * header, so they keep their own core header. */
bool declares_by_design(const std::string &file) { return file == "core/shape_counts.h"; }

/* Every break of a rule, as "file: header" or "file: declares name". */
std::vector<std::string> layout_violations(const fs::path &src) {
  std::vector<std::string> found;
  auto files_of = [&](const char *layer) {
    std::vector<fs::path> files;
    if (fs::is_directory(src / layer))
      for (const auto &entry : fs::recursive_directory_iterator(src / layer))
        if (entry.is_regular_file()) files.push_back(entry.path());
    return files;
  };
  auto rel = [&](const fs::path &p) { return fs::relative(p, src).generic_string(); };

  /* the evaluator's headers below it */
  for (const char *layer : {"core", "data", "io"})
    for (const fs::path &file : files_of(layer))
      for (const std::string &header : layer_includes(file, "eval"))
        if (!eval_include_allowed(rel(file), header)) found.push_back(rel(file) + ": " + header);

  /* includes, and the optimizer headers that src/eval reaches */
  std::set<std::string> offered;
  for (const char *layer : {"core", "data", "io", "eval"})
    for (const fs::path &file : files_of(layer))
      for (const std::string &header : optimizer_includes(file)) {
        std::string l = layer;
        if (l == "eval" && eval_may_include(header)) {
          offered.insert(header);
          continue;
        }
        if (l == "core" && core_may_include(header)) continue;
        found.push_back(rel(file) + ": " + header);
      }
  /* what the offered headers include, and what that includes in turn */
  std::vector<std::string> todo(offered.begin(), offered.end());
  while (!todo.empty()) {
    std::string header = todo.back();
    todo.pop_back();
    if (!fs::is_regular_file(src / header)) continue;
    for (const std::string &inner : optimizer_includes(src / header)) {
      if (!offered_may_include(inner)) {
        found.push_back(header + ": " + inner);
        continue;
      }
      if (offered.insert(inner).second) todo.push_back(inner);
    }
  }

  /* declarations of the optimizer's functions outside the optimizer */
  std::set<std::string> defined;
  for (const fs::path &file : files_of("optimizer"))
    if (file.extension() == ".cpp")
      for (const std::string &name : functions_of(code_lines(file), true)) defined.insert(name);
  for (const char *layer : {"core", "data", "io", "eval"})
    for (const fs::path &file : files_of(layer))
      for (const std::string &name : functions_of(code_lines(file), false))
        if (defined.count(name) && !declares_by_design(rel(file))) found.push_back(rel(file) + ": declares " + name);
  return found;
}

std::string joined(const std::vector<std::string> &v) {
  std::ostringstream out;
  for (const auto &s : v) out << s << "\n";
  return out.str();
}

TEST(Layout, LowerLayersAndTheEvaluatorKeepToTheOptimizersOffer) {
  fs::path src = source_dir();
  ASSERT_TRUE(fs::is_directory(src / "optimizer")) << src;
  std::vector<std::string> v = layout_violations(src);
  EXPECT_TRUE(v.empty()) << joined(v);
}

/* Every named exception is an include that the tree still has, so the list
 * shrinks as those files stop needing the evaluator. */
TEST(Layout, EachExceptionOfTheEvaluatorsHeadersIsStillNeeded) {
  fs::path src = source_dir();
  for (const eval_include_exception &e : eval_include_exceptions) {
    std::vector<std::string> headers = layer_includes(src / e.file, "eval");
    EXPECT_NE(std::find(headers.begin(), headers.end(), e.header), headers.end()) << e.file << ": " << e.header;
  }
}

TEST(Layout, PlantedBreaksAreFound) {
  fs::path root = fs::temp_directory_path() / ("zv_layout_" + std::to_string(::getpid()));
  fs::remove_all(root);
  struct Plant {
    const char *file, *text;
    const char *breaks; /* the report it must cause, or null */
  };
  const Plant plants[] = {
      {"core/a.cpp", "#include \"optimizer/families.h\"\n", "core/a.cpp: optimizer/families.h"},
      /* a header of the evaluator below it, and a named exception's header
       * included by another file */
      {"core/e1.cpp", "#include \"eval/error.h\"\n", "core/e1.cpp: eval/error.h"},
      {"data/e2.h", "  # include \"../eval/values.h\"\n#include \"core/opcodes.h\"\n", "data/e2.h: eval/values.h"},
      {"io/e3.cpp", "#include \"eval/eval.h\"\n// #include \"eval/values.h\" in a comment\n", "io/e3.cpp: eval/eval.h"},
      {"io/load.cpp", "#include \"eval/eval.h\"\n#include \"eval/values.h\"\n", nullptr},
      {"io/read.cpp", "#include \"eval/eval.h\"\n", "io/read.cpp: eval/eval.h"},
      {"eval/e4.cpp", "#include \"eval/eval_internal.h\"\n", nullptr},
      {"core/a2.cpp", "#include \"optimizer/hooks.h\"\n", nullptr},
      {"data/b.h", "  #  include \"optimizer/fx/fx_selection.h\"\n", "data/b.h: optimizer/fx/fx_selection.h"},
      {"io/c.cpp", "#include \"../optimizer/hooks.h\"\n", "io/c.cpp: optimizer/hooks.h"},
      {"eval/d.cpp", "#include \"optimizer/steps/c_calls.h\"\n", "eval/d.cpp: optimizer/steps/c_calls.h"},
      {"eval/e.cpp", "#include \"optimizer/sites/optimize.h\"\n", "eval/e.cpp: optimizer/sites/optimize.h"},
      {"eval/f.cpp",
       "#include \"optimizer/families.h\"\n#include \"optimizer/hooks.h\"\n#include \"optimizer/steps.h\"\n"
       "#include \"optimizer/forms/cond_cases.inc\"\n// #include \"optimizer/sites/optimize.h\" in a comment\n",
       nullptr},
      /* an offered header that reaches past the steps' declarations */
      {"optimizer/steps.h", "#include \"optimizer/forms/cond.h\"\n#include \"optimizer/annotation.h\"\n",
       nullptr},
      {"optimizer/forms/cond.h", "#include \"optimizer/sites/optimize.h\"\n",
       "optimizer/forms/cond.h: optimizer/sites/optimize.h"},
      /* a function the optimizer defines, declared below it */
      {"optimizer/sites/walk.cpp",
       "/* the walk */\nbool planted_walk(zv_scheme *sc,\n                  zv_pointer body) {\n  return true;\n}\n"
       "static void planted_helper(zv_scheme *sc) {}\nnamespace {\nbool planted_local(zv_scheme *sc) {\n  return false;\n}\n} // namespace\n"
       "bool planted_extern(zv_scheme *sc) { return true; }\nextern \"C\" zv_pointer planted_c(zv_scheme *sc) {\n  return sc->nil;\n}\n"
       "zv_pointer\nplanted_split(zv_scheme *sc) {\n  return sc->nil;\n}\n"
       "namespace planted_ns {\nbool planted_inner(zv_scheme *sc) {\n  return true;\n}\n} // namespace planted_ns\n"
       "bool planted_ns::planted_qualified(zv_scheme *sc) { return true; }\n",
       nullptr},
      {"eval/g.h", "/* bool planted_walk(zv_scheme *sc); in a comment */\n"
                   "[[nodiscard]] bool planted_walk(zv_scheme *sc, zv_pointer body);\n"
                   "void planted_helper(zv_scheme *sc);\nbool planted_local(zv_scheme *sc);\nbool planted_own(zv_scheme *sc);\n",
       "eval/g.h: declares planted_walk"},
      {"core/h.cpp", "bool planted_own(zv_scheme *sc) {\n  return planted_walk(sc, sc->nil);\n}\n", nullptr},
      /* the same, declared with extern, with the return type on a line of its
       * own, and inside a namespace */
      {"core/i.h", "extern bool planted_extern(zv_scheme *sc);\n", "core/i.h: declares planted_extern"},
      {"core/i2.h", "extern \"C\" {\nzv_pointer planted_c(zv_scheme *sc);\n}\n", "core/i2.h: declares planted_c"},
      {"data/j.h", "/* the split */\n[[nodiscard]] zv_pointer\nplanted_split(zv_scheme *sc);\nPLANTED_MACRO(planted_split)\n",
       "data/j.h: declares planted_split"},
      {"io/k.h", "namespace planted_ns {\nbool planted_inner(zv_scheme *sc);\n} // namespace planted_ns\n",
       "io/k.h: declares planted_ns::planted_inner"},
      {"io/k2.h", "namespace planted_ns\n{\nnamespace {\nbool planted_inner(zv_scheme *sc);\n}\n"
                  "bool planted_qualified(zv_scheme *sc);\n}\nnamespace planted_other {\nbool planted_inner(zv_scheme *sc);\n}\n",
       "io/k2.h: declares planted_ns::planted_qualified"},
      /* and with extern inside a function, the return type on a line of its
       * own too; a call, a variable, an extern variable and a pointer are
       * no declarations of a function */
      {"core/l.cpp", "static void planted_user(zv_scheme *sc) {\n  extern bool planted_walk(zv_scheme *sc, zv_pointer body);\n"
                     "  planted_walk(sc, sc->nil);\n}\n",
       "core/l.cpp: declares planted_walk"},
      {"eval/m.cpp", "namespace planted_ns {\nvoid planted_user(zv_scheme *sc) {\n  if (sc) {\n"
                     "    [[maybe_unused]] extern zv_pointer\n        planted_inner(zv_scheme *sc);\n"
                     "    bool planted_extern(planted_qualified(sc));\n    extern int planted_split;\n"
                     "    extern bool (*planted_c)(zv_scheme *sc);\n    planted_walk(sc, sc->nil);\n  }\n}\n}\n",
       "eval/m.cpp: declares planted_ns::planted_inner"},
  };
  int expected = 0;
  for (const Plant &p : plants) {
    fs::create_directories((root / p.file).parent_path());
    std::ofstream(root / p.file) << p.text;
    expected += p.breaks != nullptr;
  }
  std::vector<std::string> v = layout_violations(root);
  fs::remove_all(root);
  EXPECT_EQ(int(v.size()), expected) << joined(v);
  for (const Plant &p : plants) {
    if (!p.breaks) continue;
    EXPECT_NE(joined(v).find(std::string(p.breaks) + "\n"), std::string::npos) << p.breaks;
  }
}

} // namespace
