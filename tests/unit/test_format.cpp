/* format: the directives with their parameters, ~{ iteration and ~T
 * tabulation, the format-error messages and their report layout, the
 * destinations, open objects' format methods, the call-site variants and
 * their chooser, zv_format and format_to_port, and the depth bound. */
#include <pthread.h>
#include <string.h>

#include <initializer_list>
#include <string>

#include "core/c_function_record.h"
#include "core/heap.h"
#include "core/lets.h"
#include "core/protect.h"
#include "core/symbols.h"
#include "data/chars.h"
#include "data/lists.h"
#include "data/numbers.h"
#include "data/strings.h"
#include "fixture.h"
#include "port_fixture.h"
#include "io/format.h"
#include "io/ports.h"
#include "io/printer.h"

namespace {

class Format : public Kept<WriterScheme> {
protected:
  zv_pointer out = nullptr; /* the current output port: a string port */

  void SetUp() override {
    WriterScheme::SetUp();
    sc->max_format_length = 10000;
    sc->error_type = make_permanent_slot(sc, make_symbol(sc, "error-type"), sc->F);
    sc->error_data = make_permanent_slot(sc, make_symbol(sc, "error-data"), sc->F);
    out = zv_open_output_string(sc);
    sc->output_port = out;
    sc->gc_off = false;
  }

  zv_pointer str(const char *s) { return keep(zv_make_string(sc, s)); }
  zv_pointer flo(zv_double x) { return keep(zv_make_real(sc, x)); }
  zv_pointer nth(zv_pointer lst, int n) {
    while (n-- > 0) lst = cdr(lst);
    return car(lst);
  }
  std::string text(zv_pointer s) { return std::string(string_value(s), size_t(string_length(s))); }
  std::string port_text(zv_pointer p) { return std::string((const char *)port_data(p), size_t(port_position(p))); }
  /* Empties the current output port. */
  void clear_out() { port_set_position(out, 0); }

  /* g_format on (dest ctrl . args) with the list protected. */
  zv_pointer call(zv_pointer (*f)(zv_scheme *, zv_pointer), zv_pointer args) {
    zv_int loc = zv_gc_protect(sc, args);
    zv_pointer r = f(sc, args);
    zv_gc_unprotect_at(sc, loc);
    return r;
  }
  /* (format #f ctrl args...) as a C++ string. */
  std::string fmt(const char *ctrl, std::initializer_list<zv_pointer> args = {}) {
    zv_pointer r = call(g_format, cons(sc, sc->F, cons(sc, str(ctrl), list(args))));
    EXPECT_TRUE(is_string(r));
    return is_string(r) ? text(r) : std::string("<not a string>");
  }
  /* The format-error message (the info list's last element) raised by
   * (format #f ctrl args...), or "" when nothing was raised. */
  std::string fmt_error(const char *ctrl, std::initializer_list<zv_pointer> args = {}) {
    zv_pointer call_args = cons(sc, sc->F, cons(sc, str(ctrl), list(args)));
    zv_int loc = zv_gc_protect(sc, call_args);
    zv_pointer e = catch_zv_error(sc, [&] { g_format(sc, call_args); });
    zv_gc_unprotect_at(sc, loc);
    sc->format_depth = -1; /* as the error machinery leaves it */
    if (!e) return "";
    EXPECT_EQ(e, sc->format_error_symbol);
    zv_pointer info = slot_value(sc->error_data);
    zv_pointer last = info;
    while (is_pair(cdr(last))) last = cdr(last);
    return is_string(car(last)) ? text(car(last)) : std::string("<no message>");
  }
};

/* ---- the directives ---- */

TEST_F(Format, DirectivesProduceTheirText) {
  struct { const char *ctrl; std::initializer_list<zv_pointer> args; const char *expected; } cases[] = {
      {"~A items", {num(3)}, "3 items"},
      {"~D item~P", {num(1), num(1)}, "1 item"},
      {"~D item~P", {num(2), num(2)}, "2 items"},
      {"~P~P", {flo(1.0), flo(1.5)}, "s"},
      {"famil~@P fl~@p", {num(2), num(1)}, "families fly"},
      {"~:D ~:d ~:D", {num(0), num(1), num(10)}, "zeroth first tenth"},
      {"~:D ~:D ~:D ~:D ~:D", {num(11), num(22), num(113), num(101), num(1012)}, "11th 22nd 113th 101st 1012th"},
      {"~5,'0D", {num(42)}, "00042"},
      {"~5D|~2D", {num(42), num(123)}, "   42|123"},
      {"~,3F", {flo(1.5)}, "1.500"},
      {"~B ~O ~X ~x", {num(5), num(8), num(255), num(171)}, "101 10 ff ab"},
      {"~8,'0B", {num(5)}, "00000101"},
      {"~D ~A", {keep(zv_make_ratio(sc, 1, 2)), keep(zv_make_ratio(sc, -3, 4))}, "1/2 -3/4"},
      {"~E", {flo(1.5)}, "1.500000e+00"},
      {"~,2G", {flo(123.0)}, "1.2e+02"},
      {"~A ~S ~a ~s", {str("ab"), str("ab"), str("c\"d"), str("c\"d")}, "ab \"ab\" c\"d \"c\\\"d\""},
      {"~W ~$ ~A", {make_symbol(sc, "x"), make_symbol(sc, "y"), make_symbol(sc, "z")}, "'x 'y z"},
      {"~C|~3C|~0C|", {zv_make_character(sc, 'a'), zv_make_character(sc, 'x'), zv_make_character(sc, 'y')},
       "a|xxx||"},
      {"~~|a~~", {}, "~|a~"},
      {"a~%b~%", {}, "a\nb\n"},
      {"a~&b~&~&c", {}, "a\nb\nc"},
      {"~*~A", {num(1), num(2)}, "2"},
      {"~ND|~N,'xD", {num(4), num(7), num(3), num(7)}, "   7|xx7"},
      {"a~\n   b", {}, "ab"},
      {"a~\n \t bcd", {}, "abcd"},
      {"x~^y", {}, "x"},
      {"~A~^ ~A", {num(1), num(2)}, "1 2"},
      {"", {}, ""},
  };
  for (auto &c : cases) EXPECT_EQ(fmt(c.ctrl, c.args), c.expected) << c.ctrl;
}

TEST_F(Format, IterationWalksListsAndSequences) {
  zv_pointer one_two_three = list({num(1), num(2), num(3)});
  EXPECT_EQ(fmt("~{~A~^-~}", {one_two_three}), "1-2-3");
  EXPECT_EQ(fmt("<~{~A~}>", {sc->nil}), "<>");
  EXPECT_EQ(fmt("~{~A ~A~^, ~}", {list({num(1), num(2), num(3), num(4)})}), "1 2, 3 4");
  EXPECT_EQ(fmt("~{~{~A~}~^/~}", {list({list({num(1), num(2)}), list({num(3)})})}), "12/3");
  EXPECT_EQ(fmt("~{[~A]~}~A", {list({num(1)}), num(9)}), "[1]9");
  /* "~~}" inside the body is a tilde, not the end of the loop */
  EXPECT_EQ(fmt("~{~A~~}~}", {list({num(1), num(2)})}), "1~}2~}");

  /* a circular list stops once it has gone round */
  zv_pointer circle = list({num(1), num(2), num(3)});
  set_cdr(cddr(circle), circle);
  EXPECT_EQ(fmt("~{~A~}", {circle}), "12312");
  zv_pointer single = list({num(7)});
  set_cdr(single, single);
  EXPECT_EQ(fmt("~{~A~}", {single}), "7");

  /* strings and vectors are walked through a fresh list of their elements */
  EXPECT_EQ(fmt("~{~S~^ ~}", {str("ab")}), "#\\a #\\b");
  EXPECT_EQ(fmt("~{~A~}", {str("")}), "");

  /* ~| counts the arguments of the whole loop */
  sc->print_length = 3;
  EXPECT_EQ(fmt("~{~A~| ~}", {list({num(1), num(2), num(3), num(4), num(5)})}), "1 2 3 ...");
  EXPECT_EQ(fmt("~{~A~| ~}", {list({num(1), num(2)})}), "1 2");
  /* a complete call counts from 0 whatever earlier calls consumed */
  EXPECT_EQ(fmt("~A~A~A~A~A", {num(1), num(2), num(3), num(4), num(5)}), "12345");
  EXPECT_EQ(fmt("~A~|~A", {num(1), num(2)}), "12");
  EXPECT_EQ(fmt("~A~A~A~|~A", {num(1), num(2), num(3), num(4)}), "123 ...");
}

TEST_F(Format, IterationOverVectorKinds) {
  auto vec = [&](cell_type_t t, zv_int n) {
    size_t width = (t == T_BYTE_VECTOR) ? 1 : 8;
    block_t *b = mallocate(sc, width * size_t(n));
    b->ex.ex_info = nullptr;
    zv_pointer v = new_cell(sc, t);
    v->object.vector.length = n;
    v->object.vector.block = b;
    v->object.vector.elements.objects = (zv_pointer *)b->dx.data;
    return v;
  };
  zv_pointer v = vec(T_VECTOR, 3);
  for (int i = 0; i < 3; i++) v->object.vector.elements.objects[i] = num(i + 1);
  EXPECT_EQ(fmt("~{~A~^ ~}", {v}), "1 2 3");
  zv_pointer iv = vec(T_INT_VECTOR, 2);
  iv->object.vector.elements.ints[0] = 5;
  iv->object.vector.elements.ints[1] = 1 << 20;
  EXPECT_EQ(fmt("~{~A~^ ~}", {iv}), "5 1048576");
  zv_pointer fv = vec(T_FLOAT_VECTOR, 2);
  fv->object.vector.elements.floats[0] = 0.5;
  fv->object.vector.elements.floats[1] = -2.0;
  EXPECT_EQ(fmt("~{~A~^ ~}", {fv}), "0.5 -2.0");
  zv_pointer bv = vec(T_BYTE_VECTOR, 2);
  bv->object.vector.elements.bytes[0] = 0;
  bv->object.vector.elements.bytes[1] = 255;
  EXPECT_EQ(fmt("~{~A~^ ~}", {bv}), "0 255");
  EXPECT_EQ(fmt("~{~A~}", {vec(T_VECTOR, 0)}), "");
}

TEST_F(Format, TabulationCountsColumnsFromOne) {
  EXPECT_EQ(fmt("a~10Tb"), "a        b"); /* b is the tenth character */
  EXPECT_EQ(fmt("abcdefghijkl~10Tb"), "abcdefghijklb");
  EXPECT_EQ(fmt("~A~5Tx", {str("abc")}), "abc x");   /* ~A output is counted */
  EXPECT_EQ(fmt("abc~5,2Tx"), "abc   x");            /* at least one increment past 5 */
  EXPECT_EQ(fmt("abcdefg~5,2Tx"), "abcdefg x");   /* the next stop past column 8 is 9 */
  EXPECT_EQ(fmt("abcdefgh~5,2Tx"), "abcdefghx");
  EXPECT_EQ(fmt("a~6,'.Tb"), "a....b");
  EXPECT_EQ(fmt("x~%ab~4Tc"), "x\nab c");
  EXPECT_EQ(fmt("a~0Tb"), "ab");
}

TEST_F(Format, LargePrecisionsInAnyRadix) {
  std::string b = fmt("~,10000B", {flo(0.1)});
  EXPECT_EQ(b.compare(0, 6, "0.0001"), 0) << b.substr(0, 20);
  EXPECT_GT(b.size(), 50u);
  std::string f = fmt("~,10000F", {flo(1.5)});
  EXPECT_EQ(f.size(), 10002u);
  EXPECT_EQ(f.compare(0, 5, "1.500"), 0);
  std::string w = fmt("~10000,'*X", {num(255)});
  EXPECT_EQ(w.size(), 10000u);
  EXPECT_EQ(w.substr(9996), "**ff");
  EXPECT_EQ(fmt_error("~,10001F", {flo(1.5)}), "precision is too big");
}

/* ---- errors ---- */

TEST_F(Format, ErrorsNameTheirCause) {
  zv_pointer c = zv_make_character(sc, 'c');
  struct { const char *ctrl; std::initializer_list<zv_pointer> args; const char *message; } cases[] = {
      {"~A", {}, "missing argument"},
      {"~S ~W ~$", {num(1), num(2)}, "missing argument"},
      {"x", {num(1)}, "too many arguments"},
      {"abc~", {}, "control string ends in tilde"},
      {"~5A", {num(1)}, "unused numeric argument"},
      {"~0A", {num(1)}, "unimplemented format directive"},
      {"~Q", {}, "unimplemented format directive"},
      {"~3,4", {}, "unused numeric argument"},
      {"~,'", {}, "incomplete numeric argument"},
      {"~12345D", {num(1)}, "width is too big"},
      {"~ND", {}, "~~N: missing argument"},
      {"~ND", {str("a"), num(1)}, "~~N: integer argument required"},
      {"~ND", {num(-1), num(1)}, "~~N value is negative?"},
      {"~ND", {num(10001), num(1)}, "~~N value is too big"},
      {"~*", {}, "can't skip argument!"},
      {"~}", {}, "unmatched '}'"},
      {"~{~A~}", {list({num(1)}, num(2))}, "~{ argument is a dotted list"},
      {"~{~A", {list({num(1)})}, "'{' directive, but no matching '}'"},
      {"~{~}", {list({num(1)})}, "~{~}' doesn't consume any arguments!"},
      {"~{x~}", {list({num(1)})}, "'{...}' doesn't consume any arguments!"},
      {"~{~A~}", {num(5)}, "'{' directive argument should be a list or something we can turn into a list"},
      {"~{~A~}", {}, "missing argument"},
      {"~@Q", {}, "unknown '@' directive"},
      {"x~@", {}, "unknown '@' directive"},
      {"~@P", {}, "'@' directive argument missing"},
      {"~@P", {str("a")}, "'@P' directive argument is not a real number"},
      {"~P", {}, "'P' directive argument missing"},
      {"~P", {keep(zv_make_complex(sc, 1.0, 2.0))}, "'P' directive argument is not a real number"},
      {"~:X", {}, "unknown ':' directive"},
      {"~:D", {}, "':D' directive argument missing"},
      {"~:D", {flo(1.0)}, "':D' directive argument is not an integer"},
      {"~:D", {num(-1)}, "':D' directive argument can't be negative"},
      {"~C", {}, "~~C: missing argument"},
      {"~C", {num(1)}, "'C' directive requires a character argument"},
      {"~D", {}, "~~D: missing argument"},
      {"~3,'xB", {}, "~~B: missing argument"},
      {"~X", {str("a")}, "~~X: numeric argument required"},
      {"~G", {c}, "~~G: numeric argument required"},
  };
  for (auto &e : cases) EXPECT_EQ(fmt_error(e.ctrl, e.args), e.message) << e.ctrl;
}

TEST_F(Format, ErrorReportShowsTheControlStringArgumentsAndCaret) {
  /* nothing written yet: ("format: ~S ~{~S~^ ~}: ~A" ctrl args msg) */
  zv_pointer args = list({sc->F, str("~Q~A"), num(1)});
  zv_int loc = zv_gc_protect(sc, args);
  ASSERT_NE(catch_zv_error(sc, [&] { g_format(sc, args); }), nullptr);
  zv_pointer info = slot_value(sc->error_data);
  ASSERT_EQ(proper_list_length(info), 4);
  EXPECT_EQ(car(info), format_string_1);
  EXPECT_EQ(cadr(info), cadr(args)); /* the control string object itself */
  EXPECT_EQ(caddr(info), cddr(args));
  EXPECT_EQ(text(nth(info, 3)), "unimplemented format directive");
  sc->format_depth = -1;

  /* after text: the caret column is loc + 20 */
  set_car(cdr(args), str("abc~Q"));
  ASSERT_NE(catch_zv_error(sc, [&] { g_format(sc, args); }), nullptr);
  info = slot_value(sc->error_data);
  ASSERT_EQ(proper_list_length(info), 5);
  EXPECT_EQ(car(info), format_string_3);
  EXPECT_EQ(integer(nth(info, 3)), 23);
  sc->format_depth = -1;

  /* without arguments the argument list is left out */
  zv_pointer no_args = list({sc->F, str("ab~Q")});
  zv_gc_protect_via_location(sc, no_args, loc);
  ASSERT_NE(catch_zv_error(sc, [&] { g_format(sc, no_args); }), nullptr);
  info = slot_value(sc->error_data);
  ASSERT_EQ(proper_list_length(info), 4);
  EXPECT_EQ(car(info), format_string_4);
  EXPECT_EQ(integer(caddr(info)), 22);
  sc->format_depth = -1;

  set_car(cdr(no_args), str("~Q"));
  ASSERT_NE(catch_zv_error(sc, [&] { g_format(sc, no_args); }), nullptr);
  EXPECT_EQ(car(slot_value(sc->error_data)), format_string_2);
  sc->format_depth = -1;

  /* a loop body's error shows the body's text */
  zv_pointer body_args = list({sc->F, str("~{~A~Q~}"), list({num(1)})});
  zv_gc_protect_via_location(sc, body_args, loc);
  ASSERT_NE(catch_zv_error(sc, [&] { g_format(sc, body_args); }), nullptr);
  info = slot_value(sc->error_data);
  EXPECT_EQ(text(cadr(info)), "~A~Q");
  sc->format_depth = -1;

  /* an empty control string with arguments is raised without the "format:" layout */
  zv_pointer empty = list({sc->F, str(""), num(1)});
  zv_gc_protect_via_location(sc, empty, loc);
  EXPECT_EQ(catch_zv_error(sc, [&] { g_format(sc, empty); }), sc->format_error_symbol);
  info = slot_value(sc->error_data);
  EXPECT_EQ(text(car(info)), "format control string is null, but there are arguments: ~S");
  EXPECT_EQ(cadr(info), cddr(empty));
  zv_gc_unprotect_at(sc, loc);
}

TEST_F(Format, LevelsAreReusedAfterAnError) {
  EXPECT_EQ(fmt_error("abc~Q"), "unimplemented format directive");
  /* the result port of the failed call went back to the free list */
  EXPECT_EQ(sc->fdats[0]->port, nullptr);
  zv_pointer free_port = sc->format_ports;
  EXPECT_NE(free_port, nullptr);
  EXPECT_EQ(fmt("~A", {num(5)}), "5");
  EXPECT_EQ(sc->format_depth, -1);

  /* a level left by an error inside a loop body is taken over cleanly */
  EXPECT_EQ(fmt_error("~{~A~Q~}", {list({num(1)})}), "unimplemented format directive");
  EXPECT_EQ(fmt("~{<~A>~}", {list({num(1), num(2)})}), "<1><2>");
}

/* ---- destinations ---- */

TEST_F(Format, DestinationsDecideWhereTheTextGoes) {
  zv_pointer r = call(g_format, list({sc->T, str("hi ~A"), num(1)}));
  EXPECT_EQ(text(r), "hi 1");
  EXPECT_EQ(port_text(out), "hi 1");

  clear_out();
  zv_pointer p = zv_open_output_string(sc);
  zv_int loc = zv_gc_protect(sc, p);
  EXPECT_EQ(call(g_format, list({p, str("abc~A"), num(2)})), sc->F);
  EXPECT_EQ(port_text(p), "abc2");
  EXPECT_EQ(call(g_format, list({sc->nil, str("abc")})), sc->F);
  EXPECT_EQ(port_text(out), "abc");

  /* #t with no current output port still returns the text */
  sc->output_port = sc->F;
  EXPECT_EQ(text(call(g_format, list({sc->T, str("x~A"), num(3)}))), "x3");
  EXPECT_EQ(call(g_format, list({sc->nil, str("x")})), sc->F);
  sc->output_port = out;

  /* zv_format: the text of a result string, NULL for a port */
  zv_pointer zargs = list({sc->F, str("~A+~A"), num(1), num(2)});
  zv_gc_protect_via_location(sc, zargs, loc);
  EXPECT_STREQ(zv_format(sc, zargs), "1+2");
  set_car(zargs, p);
  EXPECT_EQ(zv_format(sc, zargs), nullptr);
  EXPECT_EQ(port_text(p), "abc21+2");

  /* format_to_port writes straight to the port and keeps format_column */
  zv_pointer fargs = list({num(4)});
  zv_gc_protect_via_location(sc, fargs, loc);
  sc->format_column = 3;
  format_to_port(sc, p, "~A~6Tz", fargs, 0);
  EXPECT_EQ(port_text(p), "abc21+24 z");
  format_to_port(sc, sc->F, "~A", fargs, 0); /* nothing happens */
  zv_gc_unprotect_at(sc, loc);
}

TEST_F(Format, BadDestinationsAndControlStringsAreWrongType) {
  zv_pointer closed = zv_open_output_string(sc);
  zv_int loc = zv_gc_protect(sc, closed);
  zv_close_output_port(sc, closed);
  for (zv_pointer dest : {num(1), closed, zv_open_input_string(sc, "x")}) {
    zv_pointer args = list({dest, str("x")});
    zv_gc_protect_via_location(sc, args, loc);
    EXPECT_EQ(catch_zv_error(sc, [&] { g_format(sc, args); }), sc->wrong_type_arg_symbol);
    EXPECT_EQ(catch_zv_error(sc, [&] { g_format_no_column(sc, args); }), sc->wrong_type_arg_symbol);
    EXPECT_EQ(catch_zv_error(sc, [&] { g_format_just_control_string(sc, args); }), sc->wrong_type_arg_symbol);
  }
  zv_pointer args = list({sc->F, num(1)});
  zv_gc_protect_via_location(sc, args, loc);
  EXPECT_EQ(catch_zv_error(sc, [&] { g_format(sc, args); }), sc->wrong_type_arg_symbol);
  EXPECT_EQ(catch_zv_error(sc, [&] { g_format_f(sc, args); }), sc->wrong_type_arg_symbol);
  zv_gc_unprotect_at(sc, loc);
}

/* ---- methods of open objects ---- */

/* The last argument list a test method received. */
static zv_pointer method_args_seen = nullptr;

static zv_pointer test_format_method(zv_scheme *sc, zv_pointer args) {
  method_args_seen = args;
  zv_pointer port = car(args);
  if (is_output_port(port)) port_pf(port)->write_string(sc, "<obj>", 5, port);
  return zv_make_string(sc, "method result");
}

class FormatMethods : public Format {
protected:
  zv_pointer obj = nullptr;
  zv_int obj_loc = -1;
  void SetUp() override {
    Format::SetUp();
    zv_pointer f = new_cell(sc, T_C_FUNCTION);
    f->object.fnc.c_proc = nullptr;
    f->object.fnc.ff = test_format_method;
    f->object.fnc.required_args = 3;
    f->object.fnc.all_args = MAX_ARITY;
    obj = make_let(sc, sc->nil);
    obj_loc = zv_gc_protect(sc, obj);
    add_slot_checked_with_id(sc, obj, sc->format_symbol, f);
    set_has_methods(obj);
    method_args_seen = nullptr;
  }
  void TearDown() override {
    method_args_seen = nullptr;
    Format::TearDown();
  }
};

TEST_F(FormatMethods, AnOpenObjectFormatsItself) {
  EXPECT_EQ(fmt("[~a]", {obj}), "[<obj>]");
  ASSERT_NE(method_args_seen, nullptr);
  EXPECT_EQ(proper_list_length(method_args_seen), 3);
  EXPECT_TRUE(is_output_port(car(method_args_seen)));
  EXPECT_EQ(text(cadr(method_args_seen)), "~a");
  EXPECT_EQ(caddr(method_args_seen), obj);
  EXPECT_EQ(fmt("~S|~D|~x|~C", {obj, obj, obj, obj}), "<obj>|<obj>|<obj>|<obj>");
  EXPECT_EQ(text(cadr(method_args_seen)), "~C");

  /* ~W never asks the object, and method lookup stays off while it writes */
  EXPECT_EQ(fmt("~W", {num(1)}), "1");
  EXPECT_TRUE(sc->has_openlets);

  /* without open lets the object is an ordinary argument again */
  sc->has_openlets = false;
  EXPECT_EQ(fmt_error("~D", {obj}), "~~D: numeric argument required");
  sc->has_openlets = true;
}

TEST_F(FormatMethods, FormatAsObjstrAsksTheMethod) {
  zv_pointer ctrl = str("~A");
  zv_pointer r = call(g_format_as_objstr, list({sc->F, ctrl, obj}));
  EXPECT_EQ(text(r), "method result");
  EXPECT_EQ(car(method_args_seen), sc->F);
  EXPECT_EQ(cadr(method_args_seen), ctrl);
  EXPECT_EQ(caddr(method_args_seen), obj);
  /* anything else is its display form */
  EXPECT_EQ(text(call(g_format_as_objstr, list({sc->F, ctrl, str("a\"b")}))), "a\"b");
  EXPECT_EQ(text(call(g_format_as_objstr, list({sc->F, ctrl, num(12)}))), "12");
}

/* A method that, as a catch in its body would, catches an error of a
 * nested format (after which the error machinery leaves format_depth at -1)
 * and then formats again. */
static zv_pointer catching_format_method(zv_scheme *sc, zv_pointer args) {
  zv_pointer port = car(args);
  zv_pointer bad = cons(sc, sc->F, cons(sc, zv_make_string(sc, "abc~Q"), sc->nil));
  EXPECT_NE(catch_zv_error(sc, [&] { g_format(sc, bad); }), nullptr);
  sc->format_depth = -1;
  zv_pointer good = cons(sc, sc->F, cons(sc, zv_make_string(sc, "<~A>"), cons(sc, zv_make_integer(sc, 5), sc->nil)));
  zv_pointer r = g_format(sc, good);
  port_pf(port)->write_string(sc, string_value(r), string_length(r), port);
  return sc->F;
}

TEST_F(FormatMethods, LevelsInUseSurviveAnErrorCaughtInsideAMethod) {
  slot_set_value(let_slots(obj), keep(new_cell(sc, T_C_FUNCTION)));
  slot_value(let_slots(obj))->object.fnc.c_proc = nullptr;
  slot_value(let_slots(obj))->object.fnc.ff = catching_format_method;
  slot_value(let_slots(obj))->object.fnc.all_args = MAX_ARITY;
  EXPECT_EQ(fmt("[~A|~A]", {obj, num(7)}), "[<5>|7]");
  EXPECT_EQ(fmt("~{[~A]~}~A", {list({obj, num(7)}), num(8)}), "[<5>][7]8");
  EXPECT_EQ(sc->format_depth, -1);
  /* the recycled format ports are each handed out once */
  zv_pointer p1 = open_format_port(sc), p2 = open_format_port(sc), p3 = open_format_port(sc);
  EXPECT_NE(p1, p2);
  EXPECT_NE(p2, p3);
  EXPECT_NE(p1, p3);
  close_format_port(sc, p3);
  close_format_port(sc, p2);
  close_format_port(sc, p1);
}

/* ---- variants and the chooser ---- */

TEST_F(Format, VariantsBehaveAsTheirCallShapesNeed) {
  /* format_f: destination #f */
  EXPECT_EQ(text(call(g_format_f, list({sc->F, str("~A~5Tx"), str("ab")}))), "ab  x");
  /* format_no_column: ~A output is counted as on the general path (for the
   * caret of an error; the chooser picks it only for texts without ~T) */
  EXPECT_EQ(text(call(g_format_no_column, list({sc->F, str("~A~5Tx"), str("ab")}))), "ab  x");
  zv_pointer p = zv_open_output_string(sc);
  zv_int loc = zv_gc_protect(sc, p);
  EXPECT_EQ(call(g_format_no_column, list({p, str("~A!"), num(1)})), sc->F);
  EXPECT_EQ(port_text(p), "1!");

  /* format_just_control_string hands back the control string itself */
  zv_pointer ctrl = str("plain");
  EXPECT_EQ(call(g_format_just_control_string, list({sc->F, ctrl})), ctrl);
  EXPECT_EQ(port_text(out), "");
  EXPECT_EQ(call(g_format_just_control_string, list({sc->T, ctrl})), ctrl);
  EXPECT_EQ(port_text(out), "plain");
  EXPECT_EQ(call(g_format_just_control_string, list({p, ctrl})), sc->F);
  EXPECT_EQ(port_text(p), "1!plain");
  EXPECT_EQ(call(g_format_just_control_string, list({sc->nil, ctrl})), sc->F);
  EXPECT_EQ(port_text(out), "plainplain");
  sc->output_port = sc->F;
  EXPECT_EQ(call(g_format_just_control_string, list({sc->nil, ctrl})), sc->F);
  EXPECT_EQ(call(g_format_just_control_string, list({sc->T, ctrl})), ctrl);
  sc->output_port = out;
  zv_gc_unprotect_at(sc, loc);
}

TEST_F(Format, ChooserPicksTheVariantForTheCallShape) {
  zv_pointer f = str("general"), v_f = str("f"), v_nc = str("no-column"), v_just = str("just"), v_obj = str("obj");
  sc->format_f = v_f;
  sc->format_no_column = v_nc;
  sc->format_just_control_string = v_just;
  sc->format_as_objstr = v_obj;
  zv_pointer x = make_symbol(sc, "x"), port = make_symbol(sc, "port"), ctrl = make_symbol(sc, "ctrl");
  auto call_form = [&](std::initializer_list<zv_pointer> args) { return cons(sc, sc->format_symbol, list(args)); };

  EXPECT_EQ(format_chooser(sc, f, 1, call_form({sc->F}), true), f);
  EXPECT_EQ(format_chooser(sc, f, 2, call_form({port, str("hello")}), true), v_just);
  EXPECT_EQ(format_chooser(sc, f, 3, call_form({port, str("hello"), x}), true), f);
  EXPECT_EQ(format_chooser(sc, f, 3, call_form({sc->F, str("~A"), x}), true), v_obj);
  EXPECT_EQ(format_chooser(sc, f, 3, call_form({sc->F, str("~a"), x}), true), v_obj);
  EXPECT_EQ(format_chooser(sc, f, 3, call_form({port, str("~A"), x}), true), v_nc);
  EXPECT_EQ(format_chooser(sc, f, 3, call_form({port, str("~A~10T~A"), x}), true), f);
  EXPECT_EQ(format_chooser(sc, f, 3, call_form({sc->F, str("~A~3,nt"), x}), true), v_f);
  EXPECT_EQ(format_chooser(sc, f, 3, call_form({sc->F, ctrl, x}), true), v_f);
  EXPECT_EQ(format_chooser(sc, f, 3, call_form({port, ctrl, x}), true), f);
  /* the compiled-cell optimizer asks with ops false: the same variants (the
   * general format gives their results at such calls), but no rewriting */
  EXPECT_EQ(format_chooser(sc, f, 2, call_form({port, str("hello")}), false), v_just);
  EXPECT_EQ(format_chooser(sc, f, 3, call_form({sc->F, str("~A"), x}), false), v_obj);
  zv_pointer kept = str("kept~%");
  EXPECT_EQ(format_chooser(sc, f, 2, call_form({port, kept}), false), v_nc);
  EXPECT_EQ(text(kept), "kept~%");

  /* a final ~% that is the only directive becomes a newline in the literal,
   * once; the call formats it anew each time, as the general path would */
  zv_pointer done = str("done~%");
  zv_pointer form = call_form({port, done});
  EXPECT_EQ(format_chooser(sc, f, 2, form, true), v_nc);
  EXPECT_EQ(text(done), "done\n");
  EXPECT_EQ(format_chooser(sc, f, 2, form, true), v_just);
  EXPECT_EQ(text(done), "done\n");
  zv_pointer two = str("a~%b~%");
  EXPECT_EQ(format_chooser(sc, f, 2, call_form({port, two}), true), v_nc);
  EXPECT_EQ(text(two), "a~%b~%");

  EXPECT_TRUE(is_columnizing("~T"));
  EXPECT_TRUE(is_columnizing("ab~12,4t"));
  EXPECT_TRUE(is_columnizing("~N,NT"));
  EXPECT_FALSE(is_columnizing("~A~%"));
  EXPECT_FALSE(is_columnizing("~,'xT")); /* a pad parameter is not recognised */
}

/* ---- depth ---- */

struct deep_run_t {
  zv_scheme *sc;
  zv_pointer args;
  zv_pointer result;   /* the string, or the error type */
  bool raised;
};

static void *run_deep_format(void *p) {
  deep_run_t *d = (deep_run_t *)p;
  zv_pointer e = catch_zv_error(d->sc, [&] { d->result = g_format(d->sc, d->args); });
  if (e) {
    d->raised = true;
    d->result = e;
  }
  return nullptr;
}

TEST_F(Format, NestedLoopsStayWithinTheMachineStack) {
  /* a control string nested 3000 deep over data nested as deep, run on a
   * small stack: the levels stop with an error before the stack runs out */
  const int depth = 3000;
  std::string ctrl;
  for (int i = 0; i < depth; i++) ctrl += "~{";
  ctrl += "~A";
  for (int i = 0; i < depth; i++) ctrl += "~}";
  zv_pointer data = list({num(1)});
  zv_int loc = zv_gc_protect(sc, data);
  for (int i = 1; i < depth; i++) {
    data = list({data});
    zv_gc_protect_via_location(sc, data, loc);
  }
  zv_pointer args = list({sc->F, str(ctrl.c_str()), data});
  zv_gc_protect_via_location(sc, args, loc);

  deep_run_t d = {sc, args, nullptr, false};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 512 * 1024);
  pthread_t t;
  ASSERT_EQ(pthread_create(&t, &attr, run_deep_format, &d), 0);
  pthread_join(t, nullptr);
  pthread_attr_destroy(&attr);
  ASSERT_TRUE(d.raised);
  EXPECT_STREQ(symbol_name(d.result), "stack-too-big");
  sc->format_depth = -1;

  /* a moderate depth on the test's own stack works through */
  std::string small;
  for (int i = 0; i < 50; i++) small += "~{";
  small += "~A";
  for (int i = 0; i < 50; i++) small += "~}";
  zv_pointer nested = list({num(7)});
  for (int i = 1; i < 50; i++) nested = list({nested});
  EXPECT_EQ(fmt(small.c_str(), {nested}), "7");
  zv_gc_unprotect_at(sc, loc);
}

} // namespace
