/* BareScheme: a GoogleTest fixture holding `sc`, an interpreter record built
 * by make_bare_scheme (constants, heap, stacks, scratch lists, symbol table;
 * collector off) and freed after the test. CellScheme adds the makers of
 * integers and lists that most fixtures use; the fixtures below it add the
 * set-ups that several test files share. catch_zv_error(sc, f) runs f and
 * returns the error type that f raised, or null when it returned
 * normally. */
#ifndef ZV_TESTS_FIXTURE_H
#define ZV_TESTS_FIXTURE_H

#include <gtest/gtest.h>
#include <setjmp.h>

#include <initializer_list>

#include "core/cell.h"
#include "core/heap.h"
#include "core/init_bare.h"
#include "core/lets.h"
#include "core/scheme.h"
#include "core/symbols.h"
#include "data/lists.h"
#include "data/numbers.h"
#include "data/strings.h"
#include "zv.h"

class BareScheme : public ::testing::Test {
protected:
  zv_scheme *sc = nullptr;
  void SetUp() override {
    sc = make_bare_scheme();
    ASSERT_NE(sc, nullptr);
    /* normally interned with the built-ins; the allocators raise it */
    sc->out_of_memory_symbol = make_symbol(sc, "out-of-memory");
  }
  void TearDown() override { free_bare_scheme(sc); }

  /* Cells made directly on the heap, without the allocation checks. */
  zv_pointer pair(zv_pointer a, zv_pointer d) {
    zv_pointer p = new_cell(sc, T_PAIR | T_SAFE_PROCEDURE);
    set_car(p, a);
    set_cdr(p, d);
    return p;
  }
  zv_pointer raw_real(double x) {
    zv_pointer p = new_cell(sc, T_REAL);
    p->object.number.real_value = x;
    return p;
  }
};

/* BareScheme with integers and lists made through the allocation checks. */
class CellScheme : public BareScheme {
protected:
  zv_pointer num(zv_int n) { return make_integer(sc, n); }
  /* A proper list of xs, or a dotted one ending in tail. */
  zv_pointer list(std::initializer_list<zv_pointer> xs, zv_pointer tail = nullptr) {
    zv_pointer r = tail ? tail : sc->nil;
    for (auto it = xs.end(); it != xs.begin();) r = cons(sc, *--it, r);
    return r;
  }
};

/* CellScheme with the collector on: the allocation trigger collects too
 * (and stress builds collect often). */
class CollectingScheme : public CellScheme {
protected:
  void SetUp() override {
    CellScheme::SetUp();
    zv_gc_on(sc, true);
  }
};

/* CellScheme with the string tables and the record's symbol fields, as
 * start-up interns them when it registers the built-ins: they name the
 * callers and error types. */
class SymbolScheme : public CellScheme {
protected:
  void SetUp() override {
    CellScheme::SetUp();
    init_strings();
    intern_symbol_fields(sc);
  }
};

/* SymbolScheme with the rootlet and open lets on, as start-up leaves them;
 * the tree walks' pointers are freed after the test. */
class LetScheme : public SymbolScheme {
protected:
  void SetUp() override {
    SymbolScheme::SetUp();
    make_rootlet(sc);
    sc->has_openlets = true;
  }
  void TearDown() override {
    free_tree_pointers(sc);
    SymbolScheme::TearDown();
  }
};

/* CellScheme with the string tables and every symbol field interned, those
 * made on first use included. */
class AllFieldsScheme : public CellScheme {
protected:
  void SetUp() override {
    CellScheme::SetUp();
    init_strings();
    for (int i = 0; i < ZV_NUM_SYMBOL_FIELDS; i++)
      sc->*(zv_symbol_fields[i].field) = make_symbol(sc, zv_symbol_fields[i].name);
  }
};

/* Set-ups defined beside the tests they were written for: the number tables
 * and symbol fields (test_numbers.cpp), with the arithmetic's type names and
 * variant markers (test_arith.cpp), the printer's tables (test_printer.cpp),
 * the reader's ports and error slots (test_read.cpp). */
void number_test_setup(zv_scheme *sc);
void arith_test_setup(zv_scheme *sc);
void printer_test_setup(zv_scheme *sc);
void printer_test_teardown(zv_scheme *sc);
void reader_test_setup(zv_scheme *sc);
void reader_test_teardown(zv_scheme *sc);

class NumberScheme : public BareScheme {
protected:
  void SetUp() override {
    BareScheme::SetUp();
    number_test_setup(sc);
  }
};

class ArithScheme : public BareScheme {
protected:
  void SetUp() override {
    BareScheme::SetUp();
    arith_test_setup(sc);
  }
};

class PrinterScheme : public BareScheme {
protected:
  void SetUp() override {
    BareScheme::SetUp();
    printer_test_setup(sc);
  }
  void TearDown() override {
    printer_test_teardown(sc);
    BareScheme::TearDown();
  }
};

class ReaderScheme : public BareScheme {
protected:
  void SetUp() override {
    BareScheme::SetUp();
    reader_test_setup(sc);
  }
  void TearDown() override {
    reader_test_teardown(sc);
    BareScheme::TearDown();
  }
};

/* The history ring of eight permanent pairs that the evaluator's steps
 * record code in. */
inline void make_history_ring(zv_scheme *sc) {
  zv_pointer first = permanent_cons(sc, sc->nil, sc->nil, PERMANENT_PAIR_TYPE), p = first;
  for (int i = 1; i < 8; i++) {
    zv_pointer q = permanent_cons(sc, sc->nil, sc->nil, PERMANENT_PAIR_TYPE);
    set_cdr(p, q);
    p = q;
  }
  set_cdr(p, first);
  sc->cur_code = first;
  sc->history_size = 8;
}

/* The port sizes and limits that start-up would set. */
inline void set_port_sizes(zv_scheme *sc) {
  sc->initial_string_port_length = 128;
  sc->output_port_data_size = 2048;
  sc->max_port_data_size = zv_int(1) << 62;
  sc->max_string_length = zv_int(1) << 30;
}

/* Makers for fixtures that run with the collector on: what they make stays
 * protected until the interpreter goes. A list is consed with the collector
 * off, since its unfinished tail is held by no root. */
template <class Base> class Kept : public Base {
protected:
  using Base::sc;
  zv_pointer keep(zv_pointer x) {
    zv_gc_protect(sc, x);
    return x;
  }
  zv_pointer num(zv_int i) { return keep(make_integer(sc, i)); }
  zv_pointer list(std::initializer_list<zv_pointer> xs, zv_pointer tail = nullptr) {
    bool old = sc->gc_off;
    sc->gc_off = true;
    zv_pointer r = tail ? tail : sc->nil;
    for (auto it = xs.end(); it != xs.begin();) r = cons(sc, *--it, r);
    sc->gc_off = old;
    return keep(r);
  }
};

/* f must hold no object with a destructor in frames an error may cross. */
template <typename F> zv_pointer catch_zv_error(zv_scheme *sc, F f) {
  sigjmp_buf jb;
  sigjmp_buf *old_start = sc->goto_start;
  bool old_ok = sc->longjmp_ok;
  zv_pointer result = nullptr;
  sc->goto_start = &jb;
  sc->longjmp_ok = true;
  if (sigsetjmp(jb, 0) == 0)
    f();
  else
    result = sc->value;
  sc->goto_start = old_start;
  sc->longjmp_ok = old_ok;
  return result;
}

#endif
