/* ErrorMachinery: a bare record with what the error path and the C entries
 * need (printer, format, ports, the owlet, history rings, type names) and
 * helpers that build forms, closures, C functions and hooks from C. The
 * error port is a string port, so reports can be read back. The collector
 * runs while tests evaluate; whatever a test builds is protected. */
#ifndef ZV_TESTS_ERROR_FIXTURE_H
#define ZV_TESTS_ERROR_FIXTURE_H

#include <gtest/gtest.h>
#include <string.h>

#include <initializer_list>
#include <string>

#include "core/cell.h"
#include "core/lets.h"
#include "core/protect.h"
#include "core/scratch.h"
#include "core/stacks.h"
#include "core/symbols.h"
#include "data/lists.h"
#include "data/numbers.h"
#include "data/strings.h"
#include "eval/error.h"
#include "eval/eval.h"
#include "eval/eval_internal.h"
#include "fixture.h"
#include "io/format.h"
#include "io/ports.h"
#include "io/printer.h"

/* Calls each function of the hook whose let encloses the current one with
 * that let (where type and data are bound). */
inline zv_pointer t_run_hook(zv_scheme *sc, zv_pointer) {
  zv_pointer e = sc->curlet;
  zv_pointer funcs = lookup(sc, sc->body_symbol);
  for (zv_pointer p = funcs; p && is_pair(p); p = cdr(p)) zv_apply_function(sc, car(p), cons(sc, e, sc->nil));
  return sc->unspecified;
}

/* (raise type . info) */
inline zv_pointer t_raise(zv_scheme *sc, zv_pointer args) { return zv_error(sc, car(args), cdr(args)); }
/* (kons a b) */
inline zv_pointer t_kons(zv_scheme *sc, zv_pointer args) { return cons(sc, car(args), cadr(args)); }

class ErrorMachinery : public Kept<BareScheme> {
protected:
  zv_pointer errp = nullptr; /* the error port */

  void SetUp() override {
    BareScheme::SetUp();
    init_printer_tables();
    init_format_tables();
    intern_symbol_fields(sc);
    make_rootlet(sc);
    sc->readable_keyword = zv_make_keyword(sc, "readable");
    sc->begin_op = OP_BEGIN_NO_HOOK;
    init_standard_ports(sc);
    init_circle_info(sc);
    init_format_data(sc);
    init_prepackaged_errors(sc);
    init_history(sc);
    init_owlet(sc);
    init_type_to_typers(sc);
    sc->zv_call_line = -1;
    sc->stacktrace_defaults = keep(list({num(3), num(45), num(80), num(45), sc->T}));
    new_error_port();
    fn("raise", t_raise, 1, 0, true);
    fn("kons", t_kons, 2, 0, false);
    fn("run-hook", t_run_hook, 0, 0, false);
    sc->gc_off = false;
  }
  void TearDown() override {
    sc->gc_off = true;
    free_format_data(sc);
    free_circle_info(sc);
    free_tree_pointers(sc);
    BareScheme::TearDown();
  }

  zv_pointer sym(const char *name) { return make_symbol(sc, name); }
  zv_pointer str(const char *s) { return keep(make_string_with_length(sc, s, zv_int(strlen(s)))); }
  zv_pointer fn(const char *name, zv_function f, zv_int req, zv_int opt, bool rest) {
    zv_define_function(sc, name, f, req, opt, rest, nullptr);
    return slot_value(global_slot(sym(name)));
  }
  zv_pointer define(const char *name, zv_pointer value) {
    zv_define_variable(sc, name, value);
    return value;
  }
  /* A closure over the current let. */
  zv_pointer closure(zv_pointer params, zv_pointer body) {
    return keep(make_closure(sc, params, body, T_CLOSURE, CLOSURE_ARITY_NOT_SET));
  }
  /* A hook like make-hook's: a closure of (type data) over a let binding
   * body to funcs, which calls each function with its own let. */
  zv_pointer make_hook(zv_pointer funcs) {
    zv_pointer e = keep(make_let(sc, sc->nil));
    add_slot_checked_with_id(sc, e, sc->body_symbol, funcs);
    zv_pointer old = sc->curlet;
    sc->curlet = e;
    zv_pointer h = closure(list({sym("type"), sym("data")}), list({list({sym("run-hook")})}));
    sc->curlet = old;
    return h;
  }

  void new_error_port() {
    errp = keep(zv_open_output_string(sc));
    sc->error_port = errp;
  }
  std::string report() { return zv_get_output_string(sc, errp); }

  zv_pointer owlet_value(zv_pointer slot) { return slot_value(slot); }
  static std::string text(zv_pointer s) { return std::string(string_value(s), size_t(string_length(s))); }
  std::string written(zv_pointer x) { return text(zv_object_to_string(sc, x, true)); }

  /* The error that f raised: its type, or null when f returned. */
  template <typename F> zv_pointer raised(F f) { return catch_zv_error(sc, f); }
};

#endif
