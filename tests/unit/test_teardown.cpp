/* Teardown and the settings interface from C: zv_free flushes and closes the
 * output file ports still open and closes the input file ports, so two
 * interpreters made and freed in turn leave no stream or block behind (the
 * sanitizer build checks the leaks); zv_let_field_ref and zv_let_field_set
 * with symbols, keywords and names that are no field; the walk over *zv*. */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <string>

#include "core/cell.h"
#include "core/symbols.h"
#include "data/numbers.h"
#include "eval/settings_let.h"
#include "zv.h"

namespace {

std::string file_text(const char *name) {
  std::string r;
  FILE *f = fopen(name, "r");
  if (!f) return "<missing>";
  int c;
  while ((c = fgetc(f)) != EOF) r += char(c);
  fclose(f);
  return r;
}

int open_descriptors() {
  int n = 0;
  for (int fd = 0; fd < 1024; fd++)
    if (fcntl(fd, F_GETFD) != -1) n++;
  return n;
}

} // namespace

TEST(Teardown, FreeFlushesAndClosesFilePortsOfTwoInterpretersInTurn) {
  char out_name[] = "/tmp/zv_teardown_outXXXXXX";
  int fd = mkstemp(out_name);
  ASSERT_GE(fd, 0);
  close(fd);
  int before = open_descriptors();
  for (int round = 0; round < 2; round++) {
    zv_scheme *sc = zv_init();
    ASSERT_NE(sc, nullptr);
    zv_pointer out = zv_open_output_file(sc, out_name, "w");
    zv_int out_loc = zv_gc_protect(sc, out);
    zv_pointer in = zv_open_input_file(sc, out_name, "r");
    zv_int in_loc = zv_gc_protect(sc, in);
    zv_display(sc, zv_make_integer(sc, 100 + round), out); /* still in the port's buffer */
    EXPECT_GT(open_descriptors(), before);
    (void)out_loc;
    (void)in_loc;
    zv_free(sc);
    EXPECT_EQ(open_descriptors(), before) << "round " << round;
    EXPECT_EQ(file_text(out_name), std::to_string(100 + round));
  }
  unlink(out_name);
}

TEST(Settings, FieldRefAndSetFromC) {
  zv_scheme *sc = zv_init();
  ASSERT_NE(sc, nullptr);
  zv_pointer print_length = zv_make_symbol(sc, "print-length");
  EXPECT_EQ(zv_integer(zv_let_field_ref(sc, print_length)), 12);
  EXPECT_EQ(zv_integer(zv_let_field_set(sc, zv_make_keyword(sc, "print-length"), zv_make_integer(sc, 30))), 30);
  EXPECT_EQ(zv_integer(zv_let_field_ref(sc, zv_make_keyword(sc, "print-length"))), 30);
  /* names that are no field, and non-symbols, give #<undefined> and write nothing */
  EXPECT_EQ(zv_let_field_ref(sc, zv_make_symbol(sc, "car")), zv_undefined(sc));
  EXPECT_EQ(zv_let_field_ref(sc, zv_make_symbol(sc, "no-field")), zv_undefined(sc));
  EXPECT_EQ(zv_let_field_ref(sc, zv_make_integer(sc, 1)), zv_undefined(sc));
  EXPECT_EQ(zv_let_field_set(sc, zv_make_symbol(sc, "car"), zv_make_integer(sc, 1)), zv_undefined(sc));
  EXPECT_EQ(zv_let_field_set(sc, zv_make_integer(sc, 1), zv_make_integer(sc, 1)), zv_undefined(sc));
  /* a refused write raises through the entry's error path */
  zv_pointer r = zv_eval_c_string(sc, "(catch #t (lambda () (let-set! *zv* 'safety 3)) (lambda (type info) type))");
  EXPECT_EQ(r, zv_make_symbol(sc, "out-of-range"));
  EXPECT_EQ(zv_integer(zv_let_field_ref(sc, zv_make_symbol(sc, "safety"))), 0);
  zv_free(sc);
}

TEST(Settings, IterationWalksTheFieldsInOrder) {
  zv_scheme *sc = zv_init();
  ASSERT_NE(sc, nullptr);
  zv_cell iter{};
  iter.tf.flag = T_ITERATOR | T_ITER_OK;
  zv_let_make_iterator(sc, &iter);
  std::string names;
  int count = 0;
  zv_pointer p;
  while ((p = iter.object.iter.next(sc, &iter)) != zv_eof_object(sc)) {
    ASSERT_TRUE(zv_is_pair(p));
    count++;
    std::string name = zv_symbol_name(zv_car(p));
    if (count == 1 || count == 56) names += name + " ";
    if (name == "gc-protected-objects" || name == "stack" || name == "memory-usage") {
      EXPECT_EQ(zv_cdr(p), zv_f(sc)) << name;
    }
    if (name == "print-length") {
      EXPECT_EQ(zv_integer(zv_cdr(p)), 12);
    }
  }
  EXPECT_EQ(count, 56);
  EXPECT_EQ(names, "stack-top expansions? ");
  EXPECT_EQ(iter.object.iter.next(sc, &iter), zv_eof_object(sc));
  EXPECT_FALSE(iter.tf.flag & T_ITER_OK);
  zv_free(sc);
}

namespace {

/* Runs zv_decode_bt in a fresh directory holding text as gdb.txt (none when
 * text is null); returns what it printed and its result. */
std::pair<std::string, std::string> decode(zv_scheme *sc, const char *text) {
  char dir[] = "/tmp/zv_decode_btXXXXXX";
  EXPECT_NE(mkdtemp(dir), nullptr);
  char old[4096];
  EXPECT_NE(getcwd(old, sizeof old), nullptr);
  EXPECT_EQ(chdir(dir), 0);
  if (text) {
    FILE *f = fopen("gdb.txt", "w");
    fputs(text, f);
    fclose(f);
  }
  fflush(stdout);
  testing::internal::CaptureStdout();
  std::string result = zv_decode_bt(sc);
  fflush(stdout);
  std::string out = testing::internal::GetCapturedStdout();
  unlink("gdb.txt");
  EXPECT_EQ(chdir(old), 0);
  rmdir(dir);
  return {out, result};
}

} // namespace

TEST(Teardown, DecodeBacktrace) {
  zv_scheme *sc = zv_init();
  ASSERT_NE(sc, nullptr);
  char text[512];
  snprintf(text, sizeof text, "#0 f (sc=%p, x=%p) y=%p \"z\" s=\"a=%p\" unknown=0x10 tail", (void *)sc,
           (void *)zv_t(sc), (void *)zv_nil(sc), (void *)sc);
  auto [out, result] = decode(sc, text);
  EXPECT_EQ(result, "");
  char want[1024];
  /* the record; #t with its text; a pointer followed by its C string is kept; nothing inside strings */
  snprintf(want, sizeof want,
           "#0 f (sc=\033[1m[zv]\033[22m, x=\033[1m[sc->#t]\033[22m \033[1m#t\033[22m) y=%p \"z\" s=\"a=%p\" "
           "unknown=0x10 tail",
           (void *)zv_nil(sc), (void *)sc);
  EXPECT_EQ(out, want);
  auto none = decode(sc, nullptr);
  EXPECT_EQ(none.first, "");
  EXPECT_EQ(none.second, "");
  zv_free(sc);
}
