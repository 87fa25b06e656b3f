/* What a host asks after running code: whether an error was reported (text
 * on the error port, a caught error and one that *error-hook* took do not
 * count), whether one went uncaught (the hook's counts too), and whether
 * zv_eval's value stands for several values. */
#include <gtest/gtest.h>

#include "init_fixture.h"
#include "zv.h"

namespace {

class HostQueries : public InitScheme {
protected:
  /* How many errors were reported while the first form of text ran. */
  zv_int reported_by(const char *text) {
    zv_int before = zv_reported_errors(sc);
    eval(text);
    return zv_reported_errors(sc) - before;
  }
  zv_int uncaught_by(const char *text) {
    zv_int before = zv_uncaught_errors(sc);
    eval(text);
    return zv_uncaught_errors(sc) - before;
  }
};

TEST_F(HostQueries, OnlyAReportedErrorCounts) {
  zv_set_current_error_port(sc, keep(zv_open_output_string(sc)));
  EXPECT_EQ(reported_by("(car 1)"), 1);
  EXPECT_EQ(reported_by(")"), 1); /* a read error */
  EXPECT_EQ(reported_by("(catch #t (lambda () (car 1)) (lambda (type info) type))"), 0);
  EXPECT_EQ(reported_by("(begin (format (current-error-port) \"text~%\") (set! (*zv* 'gc-stats) 1) (gc)"
                        " (set! (*zv* 'gc-stats) 0) 1)"),
            0);
  EXPECT_EQ(reported_by("(begin (set! (hook-functions *error-hook*) (list (lambda (h) #f))) (car 1))"), 0);
  eval("(set! (hook-functions *error-hook*) ())");
  EXPECT_EQ(reported_by("(define (f) (g)) (f)"), 0); /* only the first form runs */
  EXPECT_EQ(reported_by("(f)"), 1);
}

TEST_F(HostQueries, AnErrorTheHookTookIsUncaught) {
  zv_set_current_error_port(sc, keep(zv_open_output_string(sc)));
  EXPECT_EQ(uncaught_by("(car 1)"), 1);
  EXPECT_EQ(uncaught_by("(catch #t (lambda () (car 1)) (lambda (type info) type))"), 0);
  EXPECT_EQ(uncaught_by("(begin (set! (hook-functions *error-hook*) (list (lambda (h) #f))) (car 1))"), 1);
  eval("(set! (hook-functions *error-hook*) ())");
  EXPECT_EQ(uncaught_by("(+ 1 2)"), 0);
}

TEST_F(HostQueries, SeveralValuesOfZvEval) {
  const struct {
    const char *form;
    bool several;
    const char *value;
  } cases[] = {{"(values 1 (+ 1 1))", true, "(1 2)"},
               {"((lambda () (values 'a \"b\")))", true, "(a \"b\")"},
               {"(list 1 2)", false, "(1 2)"},
               {"(values 3)", false, "3"},
               {"(+ 1 (values 2 3))", false, "6"}};
  for (const auto &c : cases) {
    zv_pointer form = keep(zv_eval_c_string(sc, (std::string("'") + c.form).c_str()));
    zv_pointer v = zv_eval(sc, form, zv_nil(sc));
    EXPECT_EQ(zv_is_multiple_value(sc, v), c.several) << c.form;
    EXPECT_EQ(written(v), c.value) << c.form;
  }
  /* the list of values is the host's to keep: a later evaluation leaves it alone */
  zv_pointer v = keep(zv_eval(sc, keep(zv_eval_c_string(sc, "'(values 4 5)")), zv_nil(sc)));
  eval("(values 6 7)");
  EXPECT_EQ(written(v), "(4 5)");
  EXPECT_FALSE(zv_is_multiple_value(sc, zv_eval(sc, keep(zv_eval_c_string(sc, "'(list 8)")), zv_nil(sc))));
  EXPECT_FALSE(zv_is_multiple_value(sc, v));
}

} // namespace
