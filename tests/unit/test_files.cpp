// File-system and process built-ins on a temporary directory: directory?,
// file-exists?, delete-file, getenv, system (status and captured output),
// directory->list and file-mtime, with their argument errors.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <set>
#include <string>

#include "core/lets.h"
#include "core/symbols.h"
#include "data/lists.h"
#include "data/numbers.h"
#include "data/strings.h"
#include "fixture.h"
#include "io/ports.h"

namespace {

// Fixture that gives each test a fresh temporary directory and an interpreter set up far enough to
// build strings and raise errors. Tests hand the built-ins a Scheme argument list from arg(), or a
// bare string from str() for the _b_7p forms.
class Files : public BareScheme {
protected:
  std::string dir;

  // The base SetUp has to come first, since the later steps work on sc. The error-data slot must
  // exist before a test reads the details of a raised error through it.
  void SetUp() override {
    BareScheme::SetUp();
    init_strings();
    init_port_tables();
    intern_symbol_fields(sc);
    sc->error_data = make_slot(sc, make_symbol(sc, "error-data"), sc->F);
    // A writable array, not a pointer to a literal, because mkdtemp replaces the X characters in
    // place; dir is then copied from the result.
    char templ[] = "/tmp/zv_files_XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    dir = templ;
  }
  void TearDown() override {
    std::filesystem::remove_all(dir);
    BareScheme::TearDown();
  }

  std::string path(const char *name) { return dir + "/" + name; }
  zv_pointer str(const std::string &s) { return make_string_with_length(sc, s.data(), zv_int(s.size())); }
  zv_pointer arg(const std::string &s) { return cons(sc, str(s), sc->nil); }
  // Copies by stored length, so NUL bytes inside the Scheme string survive.
  static std::string text(zv_pointer s) { return std::string(string_value(s), size_t(string_length(s))); }
  // Returns the error type that f raised, or null if it finished normally.
  template <typename F> zv_pointer raised(F f) { return catch_zv_error(sc, f); }
};

TEST_F(Files, DirectoriesFilesAndDeletion) {
  std::ofstream(path("plain")) << "x";
  EXPECT_EQ(g_is_directory(sc, arg(dir)), sc->T);
  EXPECT_EQ(g_is_directory(sc, arg(path("plain"))), sc->F);
  EXPECT_EQ(g_is_directory(sc, arg(path("missing"))), sc->F);
  EXPECT_TRUE(is_directory_b_7p(sc, str(dir)));
  EXPECT_EQ(g_file_exists(sc, arg(dir)), sc->T); /* a directory exists too */
  EXPECT_EQ(g_file_exists(sc, arg(path("plain"))), sc->T);
  EXPECT_FALSE(file_exists_b_7p(sc, str(path("missing"))));

  EXPECT_EQ(integer(g_delete_file(sc, arg(path("plain")))), 0);
  EXPECT_EQ(g_file_exists(sc, arg(path("plain"))), sc->F);
  // A second delete finds no file and reports -1 as its result instead of raising.
  EXPECT_EQ(integer(g_delete_file(sc, arg(path("plain")))), -1);
}

TEST_F(Files, EnvironmentVariables) {
  setenv("ZV_TEST_VARIABLE", "some value", 1);
  EXPECT_EQ(text(g_getenv(sc, arg("ZV_TEST_VARIABLE"))), "some value");
  unsetenv("ZV_TEST_VARIABLE");
  EXPECT_EQ(g_getenv(sc, arg("ZV_TEST_VARIABLE")), nil_string); /* not #f */
}

TEST_F(Files, SystemRunsCommandsAndCanCaptureTheirOutput) {
  // The doubled backslashes leave \n for the shell's printf to expand. Because of the && chain,
  // "made" appears in dir only if the cd and the printf both succeeded.
  std::string cmd = "cd " + dir + " && printf 'a\\nb\\n' && touch made";
  zv_pointer out = g_system(sc, cons(sc, str(cmd), cons(sc, sc->T, sc->nil)));
  EXPECT_EQ(text(out), "a\nb\n");
  EXPECT_TRUE(std::filesystem::exists(path("made")));
  /* every byte of the output, a NUL and more than one buffer's worth included */
  zv_pointer big = g_system(sc, cons(sc, str("printf 'x\\0y'; head -c 3000 /dev/zero | tr '\\0' z"),
                                     cons(sc, sc->T, sc->nil)));
  // The explicit length 3 keeps the bytes after the NUL; the expected total is 3 + 3000 = 3003
  // bytes.
  EXPECT_EQ(text(big), std::string("x\0y", 3) + std::string(3000, 'z'));
  EXPECT_EQ(g_system(sc, cons(sc, str("true"), cons(sc, sc->T, sc->nil))), nil_string);

  // Without capture the result is a raw wait status, not the exit code, so it needs the W* macros.
  zv_pointer status = g_system(sc, cons(sc, str("exit 3"), cons(sc, sc->F, sc->nil)));
  EXPECT_TRUE(WIFEXITED(integer(status)));
  EXPECT_EQ(WEXITSTATUS(integer(status)), 3);
  EXPECT_EQ(integer(g_system(sc, arg("true"))), 0);
}

TEST_F(Files, DirectoryListsHoldEveryEntry) {
  zv_pointer empty = g_directory_to_list(sc, arg(dir));
  std::set<std::string> names;
  for (zv_pointer p = empty; is_pair(p); p = cdr(p)) names.insert(text(car(p)));
  EXPECT_EQ(names, (std::set<std::string>{".", ".."}));
  // The set would hide a repeated name, so the list's length is checked as well.
  EXPECT_EQ(proper_list_length(empty), 2);

  std::ofstream(path("a")) << "";
  std::filesystem::create_directory(path("sub"));
  names.clear();
  for (zv_pointer p = g_directory_to_list(sc, arg(dir)); is_pair(p); p = cdr(p)) names.insert(text(car(p)));
  EXPECT_EQ(names, (std::set<std::string>{".", "..", "a", "sub"}));
  // Nil can't be confused with an empty directory, which still lists "." and "..".
  EXPECT_EQ(g_directory_to_list(sc, arg(path("missing"))), sc->nil);
  EXPECT_EQ(sc->w, sc->nil);
}

TEST_F(Files, ModificationTimes) {
  std::ofstream(path("m")) << "x";
  struct stat st;
  ASSERT_EQ(stat(path("m").c_str(), &st), 0);
  EXPECT_EQ(integer(g_file_mtime(sc, arg(path("m")))), zv_int(st.st_mtime));
  zv_pointer missing = arg(path("missing"));
  EXPECT_EQ(raised([&] { g_file_mtime(sc, missing); }), sc->io_error_symbol);
  // After its first element, the info list holds the caller's name, the system's message and the
  // path.
  zv_pointer info = slot_value(sc->error_data);
  EXPECT_EQ(text(car(cdr(info))), "file-mtime");
  EXPECT_EQ(text(car(cddr(info))), "No such file or directory");
  EXPECT_EQ(text(car(cdddr(info))), path("missing"));
}

TEST_F(Files, NamesMustBeStrings) {
  zv_pointer one = cons(sc, zv_make_integer(sc, 1), sc->nil);
  for (auto f : {g_is_directory, g_file_exists, g_delete_file, g_getenv, g_system, g_directory_to_list, g_file_mtime}) {
    EXPECT_EQ(raised([&] { f(sc, one); }), sc->wrong_type_arg_symbol);
    // This compares pointers, so it relies on both calls for 1 yielding the same object.
    EXPECT_EQ(car(cddr(slot_value(sc->error_data))), zv_make_integer(sc, 1)) << "the argument is named";
  }
  EXPECT_EQ(raised([&] { is_directory_b_7p(sc, sc->T); }), sc->wrong_type_arg_symbol);
  EXPECT_EQ(raised([&] { file_exists_b_7p(sc, sc->nil); }), sc->wrong_type_arg_symbol);
}

} // namespace
