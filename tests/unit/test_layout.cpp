/* The direction of the layers: nothing under src/core, src/data and src/io
 * includes an optimizer header, and src/eval includes only what the optimizer
 * offers the evaluator (the family switches, the hooks, and the specialised
 * steps with their case files). The scan runs on the real tree and on a
 * planted one that breaks each rule. */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

fs::path source_dir() { return fs::path(__FILE__).parent_path().parent_path().parent_path() / "src"; }

/* What src/eval may include from src/optimizer. */
bool eval_may_include(const std::string &header) {
  static const std::regex allowed(R"(optimizer/(families\.h|hooks\.h|steps/steps\.h|(steps|forms|tail_calls|recursion|do_loops)/[a-z_]+_cases\.inc))");
  return std::regex_match(header, allowed);
}

/* Every include of an optimizer file that breaks a rule, as "file: header". */
std::vector<std::string> layout_violations(const fs::path &src) {
  static const std::regex include(R"re(^\s*#\s*include\s*"([^"]*optimizer/[^"]*)")re");
  std::vector<std::string> found;
  for (const char *layer : {"core", "data", "io", "eval"}) {
    if (!fs::is_directory(src / layer)) continue;
    for (const auto &entry : fs::recursive_directory_iterator(src / layer)) {
      if (!entry.is_regular_file()) continue;
      std::ifstream in(entry.path());
      std::string line;
      while (std::getline(in, line)) {
        std::smatch m;
        if (!std::regex_search(line, m, include)) continue;
        std::string header = m[1];
        if (std::string(layer) == "eval" && eval_may_include(header)) continue;
        found.push_back(fs::relative(entry.path(), src).generic_string() + ": " + header);
      }
    }
  }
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

TEST(Layout, PlantedIncludesAreFound) {
  fs::path root = fs::temp_directory_path() / ("zv_layout_" + std::to_string(::getpid()));
  fs::remove_all(root);
  struct Plant {
    const char *file, *text;
    bool breaks;
  };
  const Plant plants[] = {
      {"core/a.cpp", "#include \"optimizer/families.h\"\n", true},
      {"data/b.h", "  #  include \"optimizer/fx/fx_selection.h\"\n", true},
      {"io/c.cpp", "#include \"../optimizer/hooks.h\"\n", true},
      {"eval/d.cpp", "#include \"optimizer/steps/c_calls.h\"\n", true},
      {"eval/e.cpp", "#include \"optimizer/sites/optimize.h\"\n", true},
      {"eval/f.cpp",
       "#include \"optimizer/families.h\"\n#include \"optimizer/hooks.h\"\n#include \"optimizer/steps/steps.h\"\n"
       "#include \"optimizer/steps/c_calls_cases.inc\"\n// #include \"optimizer/sites/optimize.h\" in a comment\n",
       false},
  };
  int expected = 0;
  for (const Plant &p : plants) {
    fs::create_directories((root / p.file).parent_path());
    std::ofstream(root / p.file) << p.text;
    expected += p.breaks;
  }
  std::vector<std::string> v = layout_violations(root);
  fs::remove_all(root);
  EXPECT_EQ(int(v.size()), expected) << joined(v);
  for (const Plant &p : plants) {
    if (!p.breaks) continue;
    EXPECT_NE(joined(v).find(p.file), std::string::npos) << p.file;
  }
}

} // namespace
