/* The writers of lets and slots, closures and macros, C functions and C
 * macros, continuations and escapes, C objects and C pointers, ports and
 * iterators: display, write and readable forms, open objects' own printed
 * forms, and their part in the readable cycle form. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <utility>

#include "core/blocks.h"
#include "core/c_function_record.h"
#include "core/heap.h"
#include "core/lets.h"
#include "core/protect.h"
#include "core/symbols.h"
#include "data/chars.h"
#include "data/lists.h"
#include "data/numbers.h"
#include "data/strings.h"
#include "eval/c_functions.h"
#include "fixture.h"
#include "port_fixture.h"
#include "io/format.h"
#include "io/ports.h"
#include "io/printer.h"

namespace {

/* The fields of a C-type record, in the order the procedures area gives them. */
struct test_c_type_t {
  zv_int type, outer_type;
  zv_pointer scheme_name, getter, setter;
  void (*mark)(void *value);
  void (*free)(void *value);
  bool (*eql)(void *value1, void *value2);
  char *(*print)(zv_scheme *sc, void *value);
  zv_function equal, equivalent, ref, set, length, reverse, copy, fill, to_list, to_string, gc_mark, gc_free;
};

/* What the test methods saw and answer. */
zv_pointer seen_args = nullptr;
zv_pointer method_answer = nullptr;

zv_pointer answering_method(zv_scheme *, zv_pointer args) {
  seen_args = args;
  return method_answer;
}

zv_pointer raising_method(zv_scheme *sc, zv_pointer) {
  return zv_error(sc, sc->wrong_type_arg_symbol, sc->nil);
}

class WriteProcs : public Kept<WriterScheme> {
protected:
  std::string dir;

  void SetUp() override {
    WriterScheme::SetUp();
    sc->allow_other_keys_keyword = zv_make_keyword(sc, "allow-other-keys");
    sc->rest_keyword = zv_make_keyword(sc, "rest");
    /* the printer's table sends these types to the writers under test */
    static const std::pair<cell_type_t, display_function_t> writers[] = {
        {T_LET, let_to_port},
        {T_SLOT, slot_to_port},
        {T_CLOSURE, closure_to_port},
        {T_CLOSURE_STAR, closure_to_port},
        {T_MACRO, macro_to_port},
        {T_MACRO_STAR, macro_to_port},
        {T_BACRO, macro_to_port},
        {T_BACRO_STAR, macro_to_port},
        {T_C_MACRO, c_macro_to_port},
        {T_C_FUNCTION, c_function_to_port},
        {T_C_FUNCTION_STAR, c_function_to_port},
        {T_C_RST_NO_REQ_FUNCTION, c_function_to_port},
        {T_CONTINUATION, continuation_to_port},
        {T_GOTO, goto_to_port},
        {T_C_OBJECT, c_object_to_port},
        {T_C_POINTER, c_pointer_to_port},
        {T_INPUT_PORT, input_port_to_port},
        {T_OUTPUT_PORT, output_port_to_port},
        {T_ITERATOR, iterator_to_port},
    };
    for (auto &w : writers) display_functions[w.first] = w.second;
    char templ[] = "/tmp/zv_write_procs_XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    dir = templ;
    seen_args = nullptr;
    method_answer = nullptr;
    sc->gc_off = false;
  }
  void TearDown() override {
    sc->gc_off = true;
    seen_args = nullptr;
    method_answer = nullptr;
    std::filesystem::remove_all(dir);
    init_display_functions();
    free(sc->c_object_types);
    sc->c_object_types = nullptr;
    WriterScheme::TearDown();
  }

  zv_pointer sym(const char *s) { return make_symbol(sc, s); }
  zv_pointer str(const char *s) { return keep(zv_make_string(sc, s)); }
  /* A let over outlet whose slot chain lists the bindings in the order given. */
  zv_pointer let(zv_pointer outlet, std::initializer_list<std::pair<const char *, zv_pointer>> bindings) {
    zv_pointer e = keep(make_let(sc, outlet));
    for (auto it = bindings.end(); it != bindings.begin();) {
      --it;
      add_slot_checked_with_id(sc, e, sym(it->first), it->second);
    }
    return e;
  }
  zv_pointer closure(zv_pointer env, zv_pointer args, zv_pointer body, uint64_t t = T_CLOSURE) {
    zv_pointer old = sc->curlet;
    sc->curlet = env;
    zv_pointer c = keep(make_closure(sc, args, body, t, CLOSURE_ARITY_NOT_SET));
    sc->curlet = old;
    return c;
  }
  /* A C function or C macro cell whose record gives it a name. */
  zv_pointer c_function(const char *name, cell_type_t t = T_C_FUNCTION, zv_function ff = answering_method) {
    c_proc_t *rec = (c_proc_t *)permalloc(sc, sizeof(c_proc_t));
    memset((void *)rec, 0, sizeof(c_proc_t));
    rec->name = name;
    rec->name_length = name ? int32_t(strlen(name)) : 0;
    zv_pointer f = keep(new_cell(sc, t));
    f->object.fnc.c_proc = rec;
    f->object.fnc.ff = ff;
    f->object.fnc.required_args = 0;
    f->object.fnc.optional_args = 0;
    f->object.fnc.all_args = MAX_ARITY; /* any number of arguments */
    return f;
  }
  zv_pointer vector(std::initializer_list<zv_pointer> xs) {
    block_t *b = mallocate(sc, sizeof(zv_pointer) * (xs.size() ? xs.size() : 1));
    b->ex.ex_info = nullptr;
    zv_pointer v = new_cell(sc, T_VECTOR | T_SAFE_PROCEDURE);
    v->object.vector.length = zv_int(xs.size());
    v->object.vector.block = b;
    v->object.vector.elements.objects = (zv_pointer *)b->dx.data;
    zv_int i = 0;
    for (zv_pointer x : xs) v->object.vector.elements.objects[i++] = x;
    return keep(v);
  }
  zv_pointer iterator(zv_pointer seq, zv_int loc, zv_pointer cur = nullptr, bool running = true) {
    zv_pointer it = new_cell(sc, T_ITERATOR | T_SAFE_PROCEDURE | (running ? T_ITER_OK : 0));
    it->object.iter.obj = seq;
    it->object.iter.cur = cur ? cur : sc->nil;
    it->object.iter.lc.loc = loc;
    it->object.iter.lw.len = 0;
    it->object.iter.next = nullptr;
    return keep(it);
  }

  /* obj written by object_out, or by its writer with record ci, on a fresh port. */
  std::string print(zv_pointer obj, use_write_t mode = P_WRITE) {
    zv_pointer port = zv_open_output_string(sc);
    zv_int loc = zv_gc_protect(sc, port);
    object_out(sc, obj, port, mode);
    std::string s = port_text(port);
    zv_gc_unprotect_at(sc, loc);
    return s;
  }
  std::string write_with(zv_pointer obj, use_write_t mode, shared_info_t *ci) {
    zv_pointer port = zv_open_output_string(sc);
    zv_int loc = zv_gc_protect(sc, port);
    display_functions[type(obj)](sc, obj, port, mode, ci);
    std::string s = port_text(port);
    zv_gc_unprotect_at(sc, loc);
    return s;
  }
  std::string port_text(zv_pointer p) { return std::string((const char *)port_data(p), size_t(port_position(p))); }
  std::string pointer_text(const void *p) {
    char buf[40];
    snprintf(buf, sizeof(buf), "0x%llx", (unsigned long long)uintptr_t(p));
    return buf;
  }
  /* A record in which obj carries label n, as a walk that found it on a cycle leaves it. */
  shared_info_t *labelled(zv_pointer obj, int32_t n) {
    shared_info_t *ci = new_shared_info(sc);
    add_shared_info_entry(ci, obj, n);
    set_collected(obj);
    set_flag(obj, T_CYCLIC);
    return ci;
  }
  std::string path(const char *name) { return dir + "/" + name; }
};

/* ---- lets and slots ---- */

TEST_F(WriteProcs, LetsPrintAsInletCalls) {
  zv_pointer e = let(sc->nil, {{"a", num(1)}, {"b", num(2)}});
  for (use_write_t m : {P_DISPLAY, P_WRITE}) EXPECT_EQ(print(e, m), "(inlet 'a 1 'b 2)");
  EXPECT_EQ(print(e, P_READABLE), "(inlet :a 1 :b 2)");
  EXPECT_EQ(print(let(sc->nil, {}), P_READABLE), "(inlet)");

  zv_pointer s = let(sc->nil, {{"s", str("x\"y")}, {"k", sym("q")}});
  EXPECT_EQ(print(s, P_DISPLAY), "(inlet 's x\"y 'k q)");
  EXPECT_EQ(print(s, P_WRITE), "(inlet 's \"x\\\"y\" 'k q)");
  EXPECT_EQ(print(s, P_READABLE), "(inlet :s \"x\\\"y\" :k 'q)");
  EXPECT_EQ(write_with(let_slots(s), P_WRITE, nullptr), "'s \"x\\\"y\"");

  zv_pointer three = let(sc->nil, {{"a", num(1)}, {"b", num(2)}, {"c", num(3)}});
  sc->print_length = 2;
  EXPECT_EQ(print(three), "(inlet 'a 1 'b 2 ...)");
  EXPECT_EQ(print(e), "(inlet 'a 1 'b 2)");
  EXPECT_EQ(print(three, P_READABLE), "(inlet :a 1 :b 2 :c 3)");
  sc->print_length = 0;
  EXPECT_EQ(print(three), "(inlet 'a 1 'b 2 'c 3)");
  sc->print_length = 12;

  zv_pointer zv_let = let(sc->nil, {{"x", num(1)}});
  sc->zv_let = zv_let;
  for (use_write_t m : {P_DISPLAY, P_WRITE, P_READABLE}) {
    EXPECT_EQ(print(sc->rootlet, m), "(rootlet)");
    EXPECT_EQ(print(zv_let, m), "*zv*");
  }
  sc->short_print = true;
  EXPECT_EQ(print(e, P_READABLE), "#<let>");
  sc->short_print = false;
}

TEST_F(WriteProcs, ReadableLetsRebuildOutletSettersAndFlags) {
  zv_pointer f = c_function("f");
  zv_pointer e = let(sc->nil, {{"a", num(1)}, {"b", num(2)}});
  set_flag(let_slots(e), T_HAS_SETTER);
  let_slots(e)->object.slt.expr = f;
  EXPECT_EQ(print(e, P_READABLE), "(let ( (a 1)(b 2)) (set! (setter 'a) f) (curlet))");

  zv_pointer o = let(sc->nil, {{"a", num(1)}, {"b", num(2)}});
  set_has_methods(o);
  set_flag(o, T_IMMUTABLE);
  EXPECT_EQ(print(o, P_READABLE), "(openlet (immutable! (inlet :a 1 :b 2)))");

  zv_pointer outer = let(sc->nil, {{"a", num(1)}});
  zv_pointer inner = let(outer, {{"b", num(2)}});
  EXPECT_EQ(print(inner, P_READABLE), "(sublet (inlet :a 1) :b 2)");
  zv_pointer point_class = let(sc->nil, {{"class-name", sym("point")}});
  zv_pointer pt = let(point_class, {{"a", num(1)}});
  EXPECT_EQ(print(pt, P_READABLE), "(sublet point :a 1)");
}

TEST_F(WriteProcs, LetsOnCyclesUsePlaceholdersAndFixups) {
  zv_pointer e = let(sc->nil, {{"a", num(0)}, {"b", num(2)}});
  slot_set_value(let_slots(e), e);
  EXPECT_EQ(print(e, P_WRITE), "#1=(inlet 'a #1# 'b 2)");
  EXPECT_EQ(print(e, P_READABLE), "(let ((<1> (inlet :a #f :b 2)))\n  (set! (<1> :a) <1>)   <1>)\n");

  /* immutability comes back after the fix-ups, and an outlet is set by one */
  zv_pointer outer = let(sc->nil, {{"z", num(9)}});
  zv_pointer g = let(outer, {{"a", num(0)}});
  slot_set_value(let_slots(g), g);
  set_flag(g, T_IMMUTABLE);
  EXPECT_EQ(print(g, P_READABLE),
            "(let ((<1> (inlet :a #f)))\n  (set! (outlet <1>) (inlet :z 9))   (set! (<1> :a) <1>)   (immutable! <1>)   <1>)\n");

  /* a structured value that is not on the cycle is written into the fix-up */
  zv_pointer h = let(sc->nil, {{"a", num(0)}, {"l", list({num(1), num(2)})}});
  slot_set_value(let_slots(h), h);
  EXPECT_EQ(print(h, P_READABLE),
            "(let ((<1> (inlet :a #f :l #f)))\n  (set! (<1> :a) <1>)   (set! (<1> :l) (list 1 2))   <1>)\n");
}

TEST_F(WriteProcs, OpenLetsPrintThroughTheirObjectToStringMethod) {
  zv_pointer method = c_function("m");
  zv_pointer e = let(sc->nil, {{"object->string", method}, {"a", num(1)}});
  set_has_methods(e);
  method_answer = str("custom");
  EXPECT_EQ(print(e, P_DISPLAY), "custom");
  EXPECT_EQ(proper_list_length(seen_args), 2);
  EXPECT_EQ(car(seen_args), e);
  EXPECT_EQ(cadr(seen_args), sc->F);
  EXPECT_EQ(print(e, P_WRITE), "custom");
  EXPECT_EQ(proper_list_length(seen_args), 1);
  EXPECT_EQ(print(e, P_READABLE), "custom");
  EXPECT_EQ(cadr(seen_args), sc->readable_keyword);
  EXPECT_TRUE(has_methods(e)); /* set again after the call */

  method_answer = num(5);
  EXPECT_EQ(print(e), "");
  method_answer = str("");
  EXPECT_EQ(print(e), "");

  /* with method lookup off the let is printed as usual */
  sc->has_openlets = false;
  EXPECT_EQ(print(let(sc->nil, {{"a", num(1)}})), "(inlet 'a 1)");
  EXPECT_EQ(print(e, P_READABLE).substr(0, 9), "(openlet ");
  sc->has_openlets = true;
}

/* ---- closures and macros ---- */

TEST_F(WriteProcs, ClosuresPrintTheirNameOrParameters) {
  zv_pointer x = sym("x"), y = sym("y"), z = sym("z"), rest = sym("rest");
  zv_pointer body = list({x});
  zv_pointer home = let(sc->nil, {});
  zv_pointer f = closure(home, list({x}), body);
  add_slot_checked_with_id(sc, home, sym("f"), f);
  EXPECT_EQ(print(f), "f");
  EXPECT_EQ(print(f, P_DISPLAY), "f");

  struct { zv_pointer args; uint64_t t; const char *text; } cases[] = {
      {list({x}), T_CLOSURE, "#<lambda (x)>"},
      {list({x, y}), T_CLOSURE, "#<lambda (x y)>"},
      {list({x, y, z}), T_CLOSURE, "#<lambda (x y ...)>"},
      {list({x}, rest), T_CLOSURE, "#<lambda (x . rest)>"},
      {list({x, y}, rest), T_CLOSURE, "#<lambda (x y ...)>"},
      {rest, T_CLOSURE, "#<lambda rest>"},
      {sc->nil, T_CLOSURE, "#<lambda ()>"},
      {list({sym("a"), sc->rest_keyword, sym("r")}), T_CLOSURE_STAR, "#<lambda* (a :rest r)>"},
      {list({list({x, num(1)}), list({y, num(2)})}), T_CLOSURE_STAR, "#<lambda* (x y)>"},
      {list({x, y}), T_MACRO, "#<macro (x y)>"},
      {list({x, y}), T_MACRO | T_EXPANSION, "#<expansion (x y)>"},
      {list({x}), T_MACRO_STAR, "#<macro* (x)>"},
      {list({x}), T_MACRO_STAR | T_EXPANSION, "#<expansion* (x)>"},
      {list({x}), T_BACRO, "#<bacro (x)>"},
      {list({x}), T_BACRO_STAR, "#<bacro* (x)>"},
  };
  for (auto &c : cases) EXPECT_EQ(print(closure(sc->nil, c.args, body, c.t)), c.text);

  /* a function's own let names it; so does a named macro's body */
  zv_pointer g = closure(sc->nil, list({x}), body);
  zv_pointer named_in = let(sc->nil, {{"g", g}});
  zv_pointer funclet = let(named_in, {{"x", num(1)}});
  set_flag(funclet, T_FUNCLET);
  funclet->object.envr.edat.efnc.function = sym("g");
  EXPECT_EQ(find_closure(sc, g, funclet), sym("g"));
  zv_pointer m_body = list({num(1)});
  zv_pointer m = closure(sc->nil, list({x}), m_body, T_MACRO | T_PAIR_MACRO_SET);
  m_body->object.cons.o2.opt2 = sym("my-macro");
  EXPECT_EQ(print(m), "my-macro");

  /* closure_name: a name seen from curlet, else the code being evaluated, else the closure */
  zv_pointer anon = closure(sc->nil, list({x}), body);
  sc->curlet = named_in;
  EXPECT_EQ(closure_name(sc, g), sym("g"));
  sc->curlet = sc->nil;
  zv_pointer code = list({sym("h"), num(1)});
  sc->cur_code = list({code});
  EXPECT_EQ(closure_name(sc, anon), code);
  sc->cur_code = sc->nil;
  EXPECT_EQ(closure_name(sc, anon), anon);
}

TEST_F(WriteProcs, ReadableClosuresRebindTheirFreeLocals) {
  zv_pointer x = sym("x"), a = sym("a"), b = sym("b"), plus = sym("+");
  EXPECT_EQ(print(closure(sc->nil, list({x}), list({x})), P_READABLE), "(lambda (x) x)");

  zv_pointer e = let(sc->nil, {{"a", num(1)}, {"b", str("s")}});
  EXPECT_EQ(print(closure(e, list({x}), list({list({plus, x, a})})), P_READABLE),
            "(let ((a 1)) (lambda (x) (+ x a)))");
  /* found in the order a, b: b's binding comes first */
  EXPECT_EQ(print(closure(e, list({x}), list({list({plus, a, b}), x})), P_READABLE),
            "(let ((b \"s\") (a 1)) (lambda (x) (+ a b) x))");

  /* lists and closures are not rebound; a parameter shadows its local */
  zv_pointer inner = closure(sc->nil, list({x}), list({x}));
  zv_pointer e2 = let(sc->nil, {{"a", num(1)}, {"l", list({num(1)})}, {"g", inner}, {"x", num(5)}});
  EXPECT_EQ(print(closure(e2, list({x}), list({list({sym("l"), sym("g"), x})})), P_READABLE),
            "(let () (lambda (x) (l g x)))");
  EXPECT_EQ(print(closure(e2, list({list({x, num(3)})}), list({x}), T_CLOSURE_STAR), P_READABLE),
            "(lambda* ((x 3)) x)");
  /* a structured +signature+ is rebound all the same */
  zv_pointer e3 = let(sc->nil, {{"+signature+", list({sym("integer?")})}});
  EXPECT_EQ(print(closure(e3, sc->nil, list({num(1)})), P_READABLE),
            "(let ((+signature+ (list 'integer?))) (lambda () 1))");

  /* :allow-other-keys ends the parameter list again */
  zv_pointer one = list({a});
  set_flag(one, T_ALLOW_OTHER_KEYS);
  EXPECT_EQ(print(closure(sc->nil, one, list({a}), T_CLOSURE_STAR), P_READABLE),
            "(lambda* (a :allow-other-keys) a)");
  zv_pointer two = list({a, b});
  set_flag(two, T_ALLOW_OTHER_KEYS);
  EXPECT_EQ(print(closure(sc->nil, two, list({a}), T_CLOSURE_STAR), P_READABLE),
            "(lambda* (a b :allow-other-keys) a)");
  EXPECT_EQ(proper_list_length(two), 2); /* the closure's own list is left alone */

  /* a dilambda: getter and setter, with the setter's locals too */
  zv_pointer e4 = let(sc->nil, {{"v", num(7)}});
  zv_pointer setter = closure(e4, list({x}), list({list({sym("set!"), sym("v"), x})}));
  zv_pointer getter = closure(e4, sc->nil, list({num(1)}));
  getter->object.func.setter = setter;
  EXPECT_EQ(print(getter, P_READABLE), "(let ((v 7)) (dilambda (lambda () 1) (lambda (x) (set! v x))))");

  /* long bodies are written whole whatever print-length says */
  sc->print_length = 2;
  EXPECT_EQ(print(closure(sc->nil, sc->nil, list({list({num(1), num(2), num(3)})})), P_READABLE),
            "(lambda () (1 2 3))");
  EXPECT_EQ(sc->print_length, 2);
  sc->print_length = 12;
}

TEST_F(WriteProcs, CyclicClosureBodiesAreReportedNotWalked) {
  zv_pointer body = list({num(1), num(2)});
  set_cdr(cdr(body), body);
  zv_pointer c = closure(sc->nil, sc->nil, body);
  for (zv_int safety : {0, 1}) {
    sc->safety = safety;
    EXPECT_EQ(write_with(c, P_READABLE, nullptr), "#<write_closure: body is cyclic>");
  }
  sc->safety = 0;
  zv_pointer deep = list({sym("x")});
  for (int i = 0; i < 100000; i++) deep = cons(sc, deep, sc->nil);
  keep(deep);
  zv_pointer e = let(sc->nil, {{"x", num(1)}});
  std::string text = write_with(closure(e, sc->nil, list({list({sym("quote"), deep})})), P_READABLE, nullptr);
  EXPECT_EQ(text.substr(0, 13), "(let ((x 1)) ");
}

TEST_F(WriteProcs, MacrosPrintReadablyAsMacroForms) {
  zv_pointer a = sym("a"), b = sym("b");
  zv_pointer body = list({num(1), num(2)});
  EXPECT_EQ(print(closure(sc->nil, list({a}), body, T_MACRO), P_READABLE), "(macro (a) 1 2)");
  EXPECT_EQ(print(closure(sc->nil, sym("args"), body, T_MACRO_STAR), P_READABLE), "(macro* args 1 2)");
  EXPECT_EQ(print(closure(sc->nil, list({a}, b), body, T_BACRO), P_READABLE), "(bacro (a . b) 1 2)");
  EXPECT_EQ(print(closure(sc->nil, sc->nil, body, T_BACRO_STAR), P_READABLE), "(bacro* () 1 2)");
}

TEST_F(WriteProcs, OpenClosuresPrintThroughTheirMethod) {
  zv_pointer e = let(sc->nil, {{"object->string", c_function("m")}});
  zv_pointer c = closure(e, sc->nil, list({num(1)}));
  set_has_methods(c);
  method_answer = str("my closure");
  EXPECT_EQ(print(c, P_READABLE), "my closure");
  EXPECT_EQ(car(seen_args), c);
  EXPECT_EQ(cdr(seen_args), sc->nil);
  EXPECT_TRUE(has_methods(c));
}

TEST_F(WriteProcs, PairAppendCopiesTheFirstList) {
  zv_pointer a = list({num(1), num(2), num(3)}), tail = list({num(4)});
  zv_pointer r = pair_append(sc, a, tail);
  EXPECT_EQ(print(r), "(1 2 3 4)");
  EXPECT_NE(r, a);
  EXPECT_EQ(cdddr(a), sc->nil);
  EXPECT_EQ(cdddr(r), tail);
  EXPECT_EQ(print(pair_append(sc, list({num(1)}), tail)), "(1 4)");
  EXPECT_EQ(print(pair_append(sc, list({num(1), num(2)}, num(9)), tail)), "(1 2 4)");
}

/* ---- C functions, C macros, continuations and escapes ---- */

TEST_F(WriteProcs, CFunctionsPrintTheirNameOrSharpUnderscore) {
  zv_pointer car_fn = c_function("kar");
  zv_pointer kar = sym("kar");
  zv_pointer initial = make_permanent_slot(sc, kar, car_fn);
  set_builtin_slot(kar, initial);
  set_global_slot(kar, initial);
  /* bound to the built-in: the plain name, except readably */
  EXPECT_EQ(print(car_fn, P_DISPLAY), "kar");
  EXPECT_EQ(print(car_fn, P_WRITE), "kar");
  EXPECT_EQ(print(car_fn, P_READABLE), "#_kar");
  /* rebound where it is printed: #_ in every mode */
  zv_pointer e = let(sc->nil, {{"kar", num(1)}});
  sc->curlet = e;
  EXPECT_EQ(print(car_fn, P_DISPLAY), "#_kar");
  sc->curlet = sc->nil;
  /* a name that is only ever global reads back as itself */
  set_flag(kar, T_GLOBAL);
  EXPECT_EQ(print(car_fn, P_READABLE), "kar");
  /* no initial value: the name */
  EXPECT_EQ(print(c_function("host-fn", T_C_RST_NO_REQ_FUNCTION), P_READABLE), "host-fn");
  EXPECT_EQ(print(c_function(nullptr)), "#<c-function>");
  EXPECT_EQ(print(c_function("mac", T_C_MACRO)), "mac");
  EXPECT_EQ(print(c_function(nullptr, T_C_MACRO), P_READABLE), "#<c-macro>");
}

TEST_F(WriteProcs, ContinuationsAndEscapesShowTheirNames) {
  zv_pointer k = keep(new_cell(sc, T_CONTINUATION));
  memset(&k->object, 0, sizeof(k->object));
  block_t *b = mallocate_block(sc);
  b->dx.d_ptr = sym("k");
  k->object.cwcc.block = b;
  EXPECT_EQ(print(k, P_READABLE), "#<continuation k>");
  b->dx.d_ptr = sc->F;
  EXPECT_EQ(print(k), "#<continuation>");
  zv_pointer g = keep(new_cell(sc, T_GOTO));
  memset(&g->object, 0, sizeof(g->object));
  g->object.rexit.name = sym("out");
  EXPECT_EQ(print(g), "#<goto out>");
  g->object.rexit.name = sc->F;
  EXPECT_EQ(print(g, P_READABLE), "#<goto>");
}

/* ---- C objects and C pointers ---- */

struct test_vec_t {
  zv_int n;
  zv_int items[4];
};

zv_pointer vec_to_list(zv_scheme *sc, zv_pointer args) {
  test_vec_t *v = (test_vec_t *)car(args)->object.c_obj.value;
  zv_pointer r = sc->nil;
  for (zv_int i = v->n; i > 0; i--) r = cons(sc, zv_make_integer(sc, v->items[i - 1]), r);
  return r;
}

zv_pointer vec_set(zv_scheme *sc, zv_pointer) { return sc->F; }

char *vec_print(zv_scheme *, void *value) {
  char *s = (char *)malloc(32);
  snprintf(s, 32, "<vec of %d>", int(((test_vec_t *)value)->n));
  return s;
}

class WriteCObjects : public WriteProcs {
protected:
  test_c_type_t types[2] = {};
  test_vec_t data = {3, {1, 2, 3, 0}};
  void SetUp() override {
    WriteProcs::SetUp();
    for (int i = 0; i < 2; i++) {
      types[i].type = i;
      types[i].outer_type = T_C_OBJECT;
      types[i].scheme_name = zv_make_permanent_string(sc, i == 0 ? "vec" : "other");
    }
    c_object_t **table = (c_object_t **)calloc(2, sizeof(c_object_t *));
    table[0] = (c_object_t *)&types[0];
    table[1] = (c_object_t *)&types[1];
    sc->c_object_types = table;
    sc->c_object_types_size = 2;
    sc->num_c_object_types = 2;
  }
  zv_pointer c_object(zv_int tag) {
    zv_pointer o = new_cell(sc, T_C_OBJECT);
    o->object.c_obj.type = tag;
    o->object.c_obj.value = &data;
    o->object.c_obj.e = sc->nil;
    o->object.c_obj.sc = sc;
    return keep(o);
  }
};

TEST_F(WriteCObjects, CObjectsPrintThroughTheirType) {
  zv_pointer o = c_object(0);
  std::string tag = "#<vec " + pointer_text(o) + ">";
  EXPECT_EQ(print(o), tag);
  EXPECT_EQ(print(o, P_READABLE), tag);
  types[0].to_list = vec_to_list;
  EXPECT_EQ(print(o, P_READABLE), tag); /* a readable form needs set as well */
  types[0].set = vec_set;
  EXPECT_EQ(print(o, P_READABLE), "(vec 1 2 3)");
  EXPECT_EQ(print(o, P_DISPLAY), tag);

  types[0].to_string = answering_method;
  method_answer = str("as string");
  EXPECT_EQ(print(o, P_READABLE), "as string");
  EXPECT_EQ(cadr(seen_args), sc->readable_keyword);
  EXPECT_EQ(print(o, P_DISPLAY), "as string");
  EXPECT_EQ(cadr(seen_args), sc->T);
  method_answer = sc->F;
  EXPECT_EQ(print(o), "");

  types[0].print = vec_print; /* freed by the writer */
  EXPECT_EQ(print(o, P_READABLE), "<vec of 3>");

  /* a tag the interpreter never gave out */
  zv_pointer bad = c_object(7);
  EXPECT_EQ(print(bad), "#<c-object " + pointer_text(bad) + ">");
}

TEST_F(WriteCObjects, CObjectsOnCyclesUseFixups) {
  types[0].to_list = vec_to_list;
  types[0].set = vec_set;
  zv_pointer o = c_object(0);
  shared_info_t *ci = labelled(o, 1);
  ci->cycle_port = zv_open_output_string(sc);
  ci->cycle_loc = zv_gc_protect(sc, ci->cycle_port);
  EXPECT_EQ(write_with(o, P_READABLE, ci), "(vec 1 2 3)");
  EXPECT_EQ(port_position(ci->cycle_port), 0);
  ci->defined[1] = true;
  EXPECT_EQ(write_with(o, P_READABLE, ci), "<1>");
  zv_gc_unprotect_at(sc, ci->cycle_loc);
  ci->cycle_port = sc->F;
  new_shared_info(sc);
}

TEST_F(WriteProcs, CPointersPrintAddressTypeAndInfo) {
  auto cptr = [&](void *p, zv_pointer t, zv_pointer info) {
    zv_pointer x = new_cell(sc, T_C_POINTER);
    x->object.cptr.c_pointer = p;
    x->object.cptr.c_type = t;
    x->object.cptr.info = info;
    x->object.cptr.weak1 = sc->F;
    x->object.cptr.weak2 = sc->F;
    return keep(x);
  };
  zv_pointer null_ptr = cptr(nullptr, sc->F, sc->F);
  EXPECT_EQ(print(null_ptr, P_READABLE), "(c-pointer 0)");
  EXPECT_EQ(print(null_ptr), "#<c_pointer 0x0>"); /* not the C library's "(nil)" */
  void *addr = (void *)1234;
  zv_pointer typed = cptr(addr, sym("int*"), sc->F);
  EXPECT_EQ(print(typed, P_READABLE), "(c-pointer 1234 'int* #f)");
  EXPECT_EQ(print(typed, P_DISPLAY), "#<int* 0x4d2>");
  std::string long_name(64, 't');
  EXPECT_EQ(print(cptr(addr, sym(long_name.c_str()), sc->F)), "#<c_pointer " + pointer_text(addr) + ">");
  std::string name63(63, 't');
  EXPECT_EQ(print(cptr(addr, sym(name63.c_str()), sc->F)), "#<" + name63 + " " + pointer_text(addr) + ">");
  zv_pointer with_info = cptr(addr, sc->F, list({num(1)}));
  EXPECT_EQ(print(with_info, P_READABLE), "(c-pointer 1234 #f (list 1))");

  /* on a cycle: #f in place, and an initialisation statement once */
  shared_info_t *ci = labelled(typed, 1);
  EXPECT_EQ(write_with(typed, P_READABLE, ci), "#f");
  ASSERT_TRUE(is_port(ci->init_port));
  EXPECT_EQ(port_text(ci->init_port), "  (set! <1> (c-pointer 1234 'int* #f))\n");
  EXPECT_EQ(write_with(typed, P_READABLE, ci), "#f");
  EXPECT_EQ(port_text(ci->init_port), "  (set! <1> (c-pointer 1234 'int* #f))\n");
  zv_close_output_port(sc, ci->init_port);
  zv_gc_unprotect_at(sc, ci->init_loc);
  ci->init_port = sc->F;
  new_shared_info(sc);
  EXPECT_FALSE(has_flag(typed, T_CYCLIC_SET));
}

/* ---- ports ---- */

TEST_F(WriteProcs, StandardPortsPrintTheirNames) {
  for (use_write_t m : {P_DISPLAY, P_WRITE, P_READABLE}) {
    EXPECT_EQ(print(sc->standard_input, m), "*stdin*");
    EXPECT_EQ(print(sc->standard_output, m), "*stdout*");
    EXPECT_EQ(print(sc->standard_error, m), "*stderr*");
  }
}

TEST_F(WriteProcs, StringPortsPrintTheirState) {
  zv_pointer in = keep(zv_open_input_string(sc, "abc"));
  EXPECT_EQ(print(in), "#<input-string-port>");
  port_pf(in)->read_character(sc, in);
  EXPECT_EQ(print(in, P_READABLE), "(open-input-string \"bc\")");
  port_pf(in)->read_character(sc, in);
  port_pf(in)->read_character(sc, in);
  EXPECT_EQ(print(in, P_READABLE), "(open-input-string \"\")");
  zv_close_input_port(sc, in);
  EXPECT_EQ(print(in), "#<input-string-port:closed>");
  EXPECT_EQ(print(in, P_READABLE), "(call-with-input-string \"\" (lambda (p) p))");

  zv_pointer out = keep(zv_open_output_string(sc));
  EXPECT_EQ(print(out, P_READABLE), "(let ((p (open-output-string))) p)");
  port_pf(out)->write_string(sc, "a\"b", 3, out);
  EXPECT_EQ(print(out, P_READABLE), "(let ((p (open-output-string))) (display \"a\\\"b\" p) p)");
  EXPECT_EQ(print(out, P_DISPLAY), "#<output-string-port>");
  zv_close_output_port(sc, out);
  EXPECT_EQ(print(out, P_WRITE), "#<output-string-port:closed>");
  EXPECT_EQ(print(out, P_READABLE), "(let ((p (open-output-string))) (close-output-port p) p)");
}

zv_pointer no_input(zv_scheme *sc, zv_read_t, zv_pointer) { return eof_object ? eof_object : sc->F; }
void no_output(zv_scheme *, uint8_t, zv_pointer) {}

TEST_F(WriteProcs, FunctionPortsHaveNoReadableForm) {
  zv_pointer in = keep(zv_open_input_function(sc, no_input));
  zv_pointer out = keep(zv_open_output_function(sc, no_output));
  for (use_write_t m : {P_WRITE, P_READABLE}) {
    EXPECT_EQ(print(in, m), "#<input-function-port>");
    EXPECT_EQ(print(out, m), "#<output-function-port>");
  }
}

TEST_F(WriteProcs, FilePortsReopenTheirFile) {
  std::string big = path("big.txt");
  std::ofstream(big) << std::string(1000, 'x');
  zv_pointer in = keep(zv_open_input_file(sc, big.c_str(), "r"));
  EXPECT_EQ(print(in, P_READABLE), "(open-input-file \"" + big + "\")");
  for (int i = 0; i < 10; i++) port_pf(in)->read_character(sc, in);
  EXPECT_EQ(print(in, P_READABLE), "(let ((port (open-input-file \"" + big +
                                       "\"))) (do ((i 0 (+ i 1)) (c (read-char port) (read-char port))) ((= i 9) "
                                       "port)))");
  for (int i = 0; i < 895; i++) port_pf(in)->read_character(sc, in);
  EXPECT_EQ(print(in, P_READABLE), "(open-input-string \"" + std::string(95, 'x') + "\")");

  /* a file name is escaped like any string: it cannot end the literal early */
  std::string odd = path("a\"b) (system \"x.txt");
  std::ofstream(odd) << "";
  zv_pointer file_in = keep(zv_open_input_file(sc, odd.c_str(), "r"));
  ASSERT_EQ(port_type(file_in), FILE_PORT); /* an empty file is read through its stream */
  EXPECT_EQ(print(file_in), "#<input-file-port>");
  std::string escaped = dir + "/a\\\"b) (system \\\"x.txt";
  EXPECT_EQ(print(file_in, P_READABLE), "(open-input-file \"" + escaped + "\")");
  zv_pointer file_out = keep(zv_open_output_file(sc, odd.c_str(), "w"));
  EXPECT_EQ(print(file_out), "#<output-file-port>");
  EXPECT_EQ(print(file_out, P_READABLE), "(open-output-file \"" + escaped + "\" \"a\")");
  zv_close_output_port(sc, file_out);
  zv_close_input_port(sc, file_in);
  EXPECT_EQ(print(file_in), "#<input-file-port:closed>");
  zv_close_input_port(sc, in);
}

/* ---- iterators ---- */

TEST_F(WriteProcs, IteratorsNameTheirSequence) {
  EXPECT_EQ(print(iterator(vector({num(1)}), 0)), "#<iterator: vector>");
  EXPECT_EQ(print(iterator(str("ab"), 0), P_DISPLAY), "#<iterator: string>");
  EXPECT_EQ(print(iterator(list({num(1)}), 0)), "#<iterator: pair>");
  zv_pointer e = let(sc->nil, {{"class-name", sym("point")}});
  set_has_methods(e);
  EXPECT_EQ(print(iterator(e, 0)), "#<iterator: point>");
  sc->gc_off = true; /* a bare table cell, never traced */
  zv_pointer weak = new_cell(sc, T_HASH_TABLE | T_WEAK_HASH);
  EXPECT_EQ(print(iterator(weak, -1, nullptr, false), P_READABLE), "(make-iterator (weak-hash-table))");
  EXPECT_EQ(print(iterator(weak, -1)), "#<iterator: weak-hash-table>");
  set_full_type(weak, T_HASH_TABLE);
  EXPECT_EQ(print(iterator(weak, -1)), "#<iterator: hash-table>");
  set_full_type(weak, T_INTEGER);
}

TEST_F(WriteProcs, ReadableIteratorsResumeWhereTheyWere) {
  zv_pointer v = vector({num(1), num(2), num(3), num(4), num(5)});
  std::string vt = print(v, P_READABLE);
  EXPECT_EQ(print(iterator(v, 0), P_READABLE), "(make-iterator " + vt + ")");
  EXPECT_EQ(print(iterator(v, 1), P_READABLE), "(let ((iter (make-iterator " + vt + "))) (iter) iter)");
  EXPECT_EQ(print(iterator(v, 2), P_READABLE),
            "(let ((iter (make-iterator " + vt + "))) (do ((i 0 (+ i 1))) ((= i 2) iter) (iter)))");
  EXPECT_EQ(print(iterator(v, 5, nullptr, false), P_READABLE), "(make-iterator #())");

  zv_pointer s = str("ab\"de");
  EXPECT_EQ(print(iterator(s, 2), P_READABLE), "(make-iterator \"\\\"de\")");
  EXPECT_EQ(print(iterator(str("abcde"), 2), P_READABLE), "(make-iterator \"cde\")");
  EXPECT_EQ(print(iterator(s, 5), P_READABLE), "(make-iterator \"\")");
  EXPECT_EQ(print(iterator(s, 5, nullptr, false), P_READABLE), "(make-iterator \"\")");

  zv_pointer lst = list({num(1), num(2), num(3)});
  EXPECT_EQ(print(iterator(lst, 0, cdr(lst)), P_READABLE), "(make-iterator (list 2 3))");

  zv_pointer e = let(sc->nil, {{"a", num(1)}, {"b", num(2)}, {"c", num(3)}});
  zv_pointer it = iterator(e, 0);
  it->object.iter.lc.lcur = next_slot(let_slots(e));
  EXPECT_EQ(print(it, P_READABLE), "(let ((iter (make-iterator (inlet :a 1 :b 2 :c 3)))) (iter) iter)");
  it->object.iter.lc.lcur = nullptr;
  EXPECT_EQ(print(it, P_READABLE),
            "(let ((iter (make-iterator (inlet :a 1 :b 2 :c 3)))) (iter) (iter) (iter) iter)");

  struct { cell_type_t t; const char *text; } finished[] = {
      {T_INT_VECTOR, "(make-iterator #i())"}, {T_FLOAT_VECTOR, "(make-iterator #r())"},
      {T_BYTE_VECTOR, "(make-iterator #u())"}, {T_LET, "(make-iterator (inlet))"},
      {T_PAIR, "(make-iterator ())"}};
  for (auto &f : finished) {
    zv_pointer seq = (f.t == T_LET) ? e : (f.t == T_PAIR) ? lst : vector({});
    if (f.t != T_LET && f.t != T_PAIR) set_full_type(seq, f.t);
    EXPECT_EQ(print(iterator(seq, 0, nullptr, false), P_READABLE), f.text);
  }
}

TEST_F(WriteProcs, IteratorsOnCyclesAreMadeInTheInitText) {
  zv_pointer v = vector({num(1), num(2)});
  std::string vt = print(v, P_READABLE);
  zv_pointer it = iterator(v, 1);
  shared_info_t *ci = labelled(it, 1);
  EXPECT_EQ(write_with(it, P_READABLE, ci), "#f");
  ASSERT_TRUE(is_port(ci->init_port));
  EXPECT_EQ(port_text(ci->init_port), "  (set! <1> (make-iterator " + vt + "))\n");
  EXPECT_TRUE(has_flag(it, T_CYCLIC_SET));
  /* once made there, later appearances take the ordinary form */
  EXPECT_EQ(write_with(it, P_READABLE, ci), "(let ((iter (make-iterator " + vt + "))) (iter) iter)");
  zv_close_output_port(sc, ci->init_port);
  zv_gc_unprotect_at(sc, ci->init_loc);
  ci->init_port = sc->F;
  new_shared_info(sc);

  /* through the object writer: an iterator over a vector that holds it */
  zv_pointer w = vector({num(0)});
  zv_pointer wi = iterator(w, 0);
  w->object.vector.elements.objects[0] = wi;
  std::string text = print(wi, P_READABLE);
  EXPECT_NE(text.find("(<1> #f)"), std::string::npos) << text;
  EXPECT_NE(text.find("  (set! <1> (make-iterator <2>))\n"), std::string::npos) << text;
}

} // namespace

/* ---- printer state after an error ---- */

// An error that leaves a write mid-way gives the printer's temporary state
// back (zv_error calls printer_reset_after_error; calling it again is harmless).
TEST_F(WriteProcs, ResetAfterAnErrorGivesBackThePrinterState) {
  zv_pointer port = keep(zv_open_output_string(sc));
  /* an open let whose print method raises keeps its methods */
  zv_pointer e = let(sc->nil, {{"object->string", c_function("m", T_C_FUNCTION, raising_method)}});
  set_has_methods(e);
  EXPECT_EQ(catch_zv_error(sc, [&] { object_out(sc, e, port, P_WRITE); }), sc->wrong_type_arg_symbol);
  printer_reset_after_error(sc);
  EXPECT_TRUE(has_methods(e));
  EXPECT_EQ(sc->circle_info->method_objs_top, 0);

  /* a readable closure body that overflows its port: print-length was raised */
  zv_pointer x = sym("x");
  zv_pointer body = keep(make_list(sc, 200, x)); /* past the first buffer of every port */
  zv_pointer f = closure(sc->nil, list({x}), list({body}));
  zv_pointer cyc = list({f, num(2)});
  set_cdr(cdr(cyc), cyc); /* on a cycle: the readable form opens the record's ports */
  sc->max_port_data_size = 64;
  zv_pointer port_too_big = sym("port-too-big");
  EXPECT_EQ(catch_zv_error(sc, [&] { object_out(sc, f, zv_open_output_string(sc), P_READABLE); }), port_too_big);
  printer_reset_after_error(sc);
  EXPECT_EQ(sc->print_length, 12);

  EXPECT_EQ(catch_zv_error(sc, [&] { object_out(sc, cyc, zv_open_output_string(sc), P_READABLE); }), port_too_big);
  printer_reset_after_error(sc);
  EXPECT_FALSE(sc->object_out_locked);
  EXPECT_EQ(sc->circle_info->cycle_port, sc->F);
  EXPECT_EQ(sc->circle_info->init_port, sc->F);

  /* object->string :readable and ~W turn methods off while they write */
  EXPECT_EQ(catch_zv_error(sc, [&] { g_object_to_string(sc, list({cyc, sc->readable_keyword, num(1000)})); }),
            port_too_big);
  printer_reset_after_error(sc);
  EXPECT_TRUE(sc->has_openlets);
  EXPECT_EQ(sc->objstr_max_len, ZV_INT_MAX);
  EXPECT_FALSE(sc->object_out_locked);

  EXPECT_EQ(catch_zv_error(sc, [&] { format_to_port_1(sc, sc->F, "~W", list({f}), nullptr, true, false, 0, nullptr); }),
            port_too_big);
  printer_reset_after_error(sc);
  EXPECT_TRUE(sc->has_openlets);
  EXPECT_EQ(sc->format_depth, -1);
  EXPECT_EQ(sc->print_length, 12);
  sc->max_port_data_size = zv_int(1) << 62;
  EXPECT_EQ(print(list({num(1), num(2)})), "(1 2)");
  EXPECT_EQ(print(cyc, P_WRITE).substr(0, 3), "#1=");

  /* openlets switched off by the user stays off */
  sc->has_openlets = false;
  printer_reset_after_error(sc);
  EXPECT_FALSE(sc->has_openlets);
  sc->has_openlets = true;
}

#ifdef ZV_DEBUG
// The list of objects whose method runs cannot grow: out-of-memory, and the
// object keeps its methods.
TEST_F(WriteProcs, MethodListGrowthFailureKeepsTheFlag) {
  zv_pointer e = let(sc->nil, {{"object->string", c_function("m")}});
  set_has_methods(e);
  method_answer = str("m");
  zv_alloc_failure_countdown = 1;
  EXPECT_EQ(catch_zv_error(sc, [&] { printer_apply_own_method(sc, e, method_answer, sc->nil); }),
            sc->out_of_memory_symbol);
  zv_alloc_failure_countdown = 0;
  EXPECT_TRUE(has_methods(e));
  EXPECT_EQ(sc->circle_info->method_objs_top, 0);
}
#endif
