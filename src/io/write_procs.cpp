/* The writers of lets and slots, closures and macros, C functions and C
 * macros, continuations and escapes, C objects and C pointers, ports and
 * iterators: the writer-table entries for those types, with their display,
 * write and readable forms and their part in the readable cycle form. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "core/blocks.h"
#include "core/c_function_record.h"
#include "core/c_object_record.h"
#include "core/heap.h"
#include "core/lets.h"
#include "core/protect.h"
#include "core/scratch.h"
#include "core/symbols.h"
#include "data/lists.h"
#include "data/strings.h"
#include "io/format.h"
#include "io/ports.h"
#include "io/printer.h"

/* The name of a C function or C macro, and its length (0 when it has none). */
static const char *c_function_name(zv_pointer f, int32_t *len) {
  // A missing record, a missing name and a length of zero or less all count as no name. Callers
  // test the length rather than the pointer, since the text returned in that case is an empty
  // string and not null.
  const c_proc_t *p = f->object.fnc.c_proc;
  if (!p || !p->name || p->name_length <= 0) {
    *len = 0;
    return "";
  }
  *len = p->name_length;
  return p->name;
}

/* ---- small helpers ---- */

static inline void write_symbol_name(zv_scheme *sc, zv_pointer port, zv_pointer sym) {
  port_write_string(sc, port, symbol_name(sym), symbol_name_length(sym));
}

/* The characters of a string result (a method's); anything else writes nothing. */
static inline void write_string_result(zv_scheme *sc, zv_pointer port, zv_pointer str) {
  // A printing method may return something other than a string. That is not an error here: nothing
  // is written, and the callers still treat the object as printed instead of going on to the
  // built-in form.
  if (is_string(str) && string_length(str) > 0) port_write_string(sc, port, string_value(str), string_length(str));
}

/* "0x" and lower-case hexadecimal, "0x0" for null: the same text on every
 * platform (C libraries differ in how %p writes a null pointer). */
static inline void write_pointer(zv_scheme *sc, zv_pointer port, const void *p) {
  // Two hexadecimal digits per byte of an address plus two characters for the prefix, so the
  // longest text fits exactly and no terminating zero is stored. The text is therefore written by
  // length.
  char buf[2 + 2 * sizeof(uintptr_t)];
  int32_t n = int32_t(sizeof(buf));
  uintptr_t a = uintptr_t(p);
  // The digits are filled from the end of the buffer backwards. With 8-byte addresses n starts at
  // 18; for 0x1f the loop stores 'f' at 17 and '1' at 16, the prefix takes 15 and 14, and 18 - 14
  // = 4 characters are written. Testing after the body is what gives a null pointer its single 0
  // digit.
  do {
    buf[--n] = "0123456789abcdef"[a & 15];
    a >>= 4;
  } while (a != 0);
  buf[--n] = 'x';
  buf[--n] = '0';
  port_write_string(sc, port, buf + n, zv_int(sizeof(buf)) - n);
}

/* A label's magnitude (labels are negated once printed). */
static inline int32_t label_of(shared_info_t *ci, zv_pointer p) {
  // The sign tells whether the object has been printed and the magnitude names its variable, so a
  // label of -3 and one of 3 both give 3. Zero comes back unchanged, and callers read it as having
  // no label.
  int32_t n = peek_shared_ref(ci, p);
  return (n < 0) ? -n : n;
}

// The upper bound is inclusive: a label equal to ci->size is looked up too, so the defined array
// needs size + 1 entries. The range test has to come before the array access.
static inline bool label_defined(shared_info_t *ci, int32_t n) { return n >= 0 && n <= ci->size && ci->defined[n]; }

/* The record's port for initialisation statements, opened on first use. */
static zv_pointer init_port(zv_scheme *sc, shared_info_t *ci) {
  // The field can be null, #f or a stale non-port, and each of these counts as not opened yet. The
  // new string port is held by a C record, so it is put under protection from the collector, and
  // the protection index is kept beside it in init_loc.
  if (!ci->init_port || ci->init_port == sc->F || !is_port(ci->init_port)) {
    ci->init_port = zv_open_output_string(sc);
    ci->init_loc = zv_gc_protect(sc, ci->init_port);
  }
  return ci->init_port;
}

/* The record's fix-up port, or null outside a readable cycle form. */
static inline zv_pointer cycle_port(zv_scheme *sc, shared_info_t *ci) {
  // A null record is accepted, so callers can pass on whatever ci they were given. They take a
  // null result to mean that no fix-up statements can be written and the plain form must do.
  return (ci && ci->cycle_port && ci->cycle_port != sc->F && is_port(ci->cycle_port)) ? ci->cycle_port : nullptr;
}

/* A method's argument list: obj followed by extra (when not null). */
static zv_pointer method_args(zv_scheme *sc, zv_pointer obj, zv_pointer extra) {
  // Both cells are reserved before the first is taken. The inner pair is held just in a C local
  // while the outer one is built, so a collection between the two would lose it.
  check_free_heap_size(sc, 2);
  zv_pointer lst = extra ? cons_unchecked(sc, extra, sc->nil) : sc->nil;
  return cons_unchecked(sc, obj, lst);
}

/* ---- lets and slots ---- */

static bool let_has_setter(zv_pointer let) {
  // The answer picks the shape of the readable form. The (inlet ...) form has no place for
  // setters, so one slot with a setter is enough to switch the whole let to (let (...) ...
  // (curlet)).
  for (zv_pointer s = let_slots(let); s; s = next_slot(s))
    if (slot_has_setter(s)) return true;
  return false;
}

// Writes the name, a space and the value. The caller's mode applies to the value alone; the name
// goes out in P_READABLE whatever that mode is.
void slot_to_port(zv_scheme *sc, zv_pointer obj, zv_pointer port, use_write_t use_write, shared_info_t *ci) {
  symbol_to_port(sc, slot_symbol(obj), port, P_READABLE, nullptr);
  port_write_char(sc, port, ' ');
  write_element(sc, slot_value(obj), port, use_write, ci);
}

/* The opening of one binding: " (" or "(" and the name, or " :name". */
static void slot_opening(zv_scheme *sc, zv_pointer s, zv_pointer port, bool bindings) {
  if (bindings) {
    // The parentheses already separate one binding from the next for the reader, so the space is
    // not needed for correctness. It is written before a binding that has another after it.
    port_write_text(sc, port, next_slot(s) ? " (" : "(");
    symbol_to_port(sc, slot_symbol(s), port, P_DISPLAY, nullptr);
  } else {
    port_write_char(sc, port, ' ');
    symbol_to_port(sc, slot_symbol(s), port, P_KEY, nullptr);
  }
}

/* A slot chain readably: (a 1)(b 2) as let bindings, or :a 1 :b 2. */
static void slot_list_to_port(zv_scheme *sc, zv_pointer slot, zv_pointer port, shared_info_t *ci, bool bindings) {
  for (zv_pointer s = slot; s; s = next_slot(s)) {
    slot_opening(sc, s, port, bindings);
    port_write_char(sc, port, ' ');
    write_element(sc, slot_value(s), port, P_READABLE, ci);
    if (bindings) port_write_char(sc, port, ')');
  }
}

/* The same inside a cycle form: a structured value becomes #f here and is
 * stored by a fix-up statement once every variable is bound. */
static void slot_list_to_port_with_cycle(zv_scheme *sc, zv_pointer let, zv_pointer slot, zv_pointer port,
                                         shared_info_t *ci, bool bindings, zv_pointer fix) {
  // The label of the let that owns the slots. Each statement sent to fix addresses the let through
  // it, so the caller must have made sure that it is not 0.
  int32_t n = label_of(ci, let);
  for (zv_pointer s = slot; s; s = next_slot(s)) {
    slot_opening(sc, s, port, bindings);
    zv_pointer val = slot_value(s);
    // For a let labelled 1 whose slot a holds a vector labelled 2, port receives " :a #f" and fix
    // receives "  (set! (<1> :a) <2>) ". A structured value without a label lies on no shared
    // path, so its text is written in full inside the statement instead.
    if (is_structured(val)) {
      port_write_text(sc, port, " #f");
      write_label(sc, fix, "  (set! (<", n, "> ");
      symbol_to_port(sc, slot_symbol(s), fix, P_KEY, nullptr);
      int32_t m = label_of(ci, val);
      if (m != 0)
        write_label(sc, fix, ") <", m, ">) ");
      else {
        port_write_text(sc, fix, ") ");
        write_element(sc, val, fix, P_READABLE, ci);
        port_write_text(sc, fix, ") ");
      }
    } else {
      port_write_char(sc, port, ' ');
      write_element(sc, val, port, P_READABLE, ci);
    }
    if (bindings) port_write_char(sc, port, ')');
  }
  // This has to follow the slot statements above. Once the let is immutable, the set! forms that
  // replace the #f placeholders would be refused.
  if (is_immutable(let)) write_label(sc, fix, "  (immutable! <", n, ">) ");
}

// Writes one set! per slot that has a setter. The statements are meant for the body of a (let
// (...) ...) form, where the quoted name finds the binding just made; outside that body the name
// would refer to something else.
static void slot_setters_to_port(zv_scheme *sc, zv_pointer let, zv_pointer port, shared_info_t *ci) {
  for (zv_pointer s = let_slots(let); s; s = next_slot(s))
    if (slot_has_setter(s)) {
      port_write_text(sc, port, "(set! (setter '");
      symbol_to_port(sc, slot_symbol(s), port, P_DISPLAY, nullptr);
      port_write_text(sc, port, ") ");
      write_element(sc, slot_setter(s), port, P_READABLE, ci);
      port_write_char(sc, port, ')');
    }
}

/* The value of class-name seen from the let (its slots, its outlets, then
 * the top level), or null. */
static zv_pointer let_class_name(zv_scheme *sc, zv_pointer let) {
  // The lookup may fail or find no slot, and both end as null. The value found need not be a
  // symbol, so a caller that wants to write it as a name must check.
  zv_pointer slot = lookup_slot_from(sc->class_name_symbol, let);
  return is_slot(slot) ? slot_value(slot) : nullptr;
}

/* A let's readable form when it lies on a cycle (label n). */
static void let_cycle_form(zv_scheme *sc, zv_pointer let, zv_pointer port, shared_info_t *ci, int32_t n,
                           zv_pointer fix) {
  // Two cases need just the variable's name: its value has already been written out, or the text
  // is going to the fix-up port, whose statements run when the variables exist. Writing the let in
  // full there would send its fix-ups out a second time.
  if (label_defined(ci, n) || port == fix) {
    write_label(sc, port, "<", n, ">");
    return;
  }
  zv_pointer outlet = let_outlet(let);
  // The outlet is set afterwards by a statement, because it may itself be part of the cycle.
  // Passing fix as the port makes a labelled outlet come out as its label through the test above,
  // while an unlabelled one is written in full. The top level needs no statement.
  if (!is_null(outlet) && outlet != sc->rootlet) {
    write_label(sc, fix, "  (set! (outlet <", n, ">) ");
    let_to_port(sc, outlet, fix, P_READABLE, ci);
    port_write_text(sc, fix, ") ");
  }
  bool methods = has_methods(let);
  if (methods) port_write_text(sc, port, "(openlet ");
  // Both branches put placeholders in the form on port and the real structured values in fix. The
  // setter branch adds its setter statements inside the let body, before (curlet) hands the new
  // let back as the value.
  if (let_has_setter(let)) {
    port_write_text(sc, port, "(let (");
    slot_list_to_port_with_cycle(sc, let, let_slots(let), port, ci, true, fix);
    port_write_text(sc, port, ") ");
    slot_setters_to_port(sc, let, port, ci);
    port_write_text(sc, port, " (curlet))");
  } else {
    port_write_text(sc, port, "(inlet");
    slot_list_to_port_with_cycle(sc, let, let_slots(let), port, ci, false, fix);
    port_write_char(sc, port, ')');
  }
  if (methods) port_write_char(sc, port, ')');
}

/* A let's readable form outside a cycle. */
static void let_plain_form(zv_scheme *sc, zv_pointer let, zv_pointer port, shared_info_t *ci) {
  // The wrappers nest as (openlet (immutable! ...)), so the parentheses at the end close in the
  // opposite order, immutable! first. A let with neither property gets neither wrapper.
  bool methods = has_methods(let), imm = is_immutable(let);
  if (methods) port_write_text(sc, port, "(openlet ");
  if (imm) port_write_text(sc, port, "(immutable! ");
  zv_pointer outlet = let_outlet(let);
  if (let_has_setter(let)) {
    port_write_text(sc, port, "(let (");
    slot_list_to_port(sc, let_slots(let), port, ci, true);
    port_write_text(sc, port, ") ");
    slot_setters_to_port(sc, let, port, ci);
    port_write_text(sc, port, " (curlet))");
  } else if (!is_null(outlet) && outlet != sc->rootlet) {
    port_write_text(sc, port, "(sublet ");
    // A negative entry means the outlet has been written already and has a variable, so -3 is
    // written as <3>. A positive entry is not enough, since its variable has no value yet, and the
    // outlet then goes on to the cases below.
    int32_t m = ci ? peek_shared_ref(ci, outlet) : 0;
    // A symbol found as class-name stands in for the whole outlet, which keeps the text short. The
    // result then reads back properly just where that name is bound to the class.
    zv_pointer class_name;
    if (m < 0)
      write_label(sc, port, "<", -m, ">");
    else if ((class_name = let_class_name(sc, let)) && is_symbol(class_name))
      symbol_to_port(sc, class_name, port, P_DISPLAY, nullptr);
    else
      let_to_port(sc, outlet, port, P_READABLE, ci);
    slot_list_to_port(sc, let_slots(let), port, ci, false);
    port_write_char(sc, port, ')');
  } else {
    port_write_text(sc, port, "(inlet");
    slot_list_to_port(sc, let_slots(let), port, ci, false);
    port_write_char(sc, port, ')');
  }
  if (imm) port_write_char(sc, port, ')');
  if (methods) port_write_char(sc, port, ')');
}

// Writes a let in any mode, trying the cases from the most specific to the most general. The let's
// own object->string method goes first, then the two fixed lets that have names, then the short
// form. After these come the (inlet ...) text for display and write, and last the readable forms,
// where a label decides between the cycle form and the plain one.
void let_to_port(zv_scheme *sc, zv_pointer obj, zv_pointer port, use_write_t use_write, shared_info_t *ci) {
  /* the outlets and values of lets recurse here */
  check_printer_stack(sc);
  if (has_active_methods(sc, obj)) {
    zv_pointer func = find_method(sc, obj, sc->object_to_string_symbol);
    if (func != sc->undefined) {
      // The second argument tells the method which mode is wanted: #f for display and the readable
      // keyword for P_READABLE and P_KEY. In P_WRITE it stays null, and the method is called with
      // the let alone.
      zv_pointer extra = nullptr;
      if (use_write == P_DISPLAY)
        extra = sc->F;
      else if (use_write == P_READABLE || use_write == P_KEY)
        extra = sc->readable_keyword;
      zv_pointer args = method_args(sc, obj, extra);
      /* printing the let from inside its own method uses the plain forms */
      zv_pointer str = printer_apply_own_method(sc, obj, func, args);
      write_string_result(sc, port, str);
      return;
    }
  }
  // These two lets are written as expressions that evaluate to the existing objects. Listing their
  // slots would be long and would read back as a copy rather than the same let.
  if (obj == sc->rootlet) {
    port_write_text(sc, port, "(rootlet)");
    return;
  }
  if (obj == sc->zv_let) {
    port_write_text(sc, port, "*zv*");
    return;
  }
  // This test stands before the mode is looked at, so with short_print set even a readable request
  // gives the tag.
  if (sc->short_print) {
    port_write_text(sc, port, "#<let>");
    return;
  }
  if (use_write != P_READABLE) {
    port_write_text(sc, port, "(inlet");
    // k is the number of the slot being written, counted from 1. With a print length of 2 and
    // three slots, the second slot is followed by " ..." and the loop ends; with just two slots
    // next_slot is null and no dots appear.
    zv_int k = 1;
    for (zv_pointer s = let_slots(obj); s; s = next_slot(s), k++) {
      port_write_char(sc, port, ' ');
      slot_to_port(sc, s, port, use_write, ci);
      if (k == sc->print_length && next_slot(s)) {
        port_write_text(sc, port, " ...");
        break;
      }
    }
    port_write_char(sc, port, ')');
    return;
  }
  zv_pointer fix = cycle_port(sc, ci);
  // The flag and the record must both say that the let lies on a cycle, and a label of 0 still
  // sends it to the plain form. Without a fix-up port the cycle form has nowhere to put its
  // statements.
  if (fix && has_flag(obj, T_CYCLIC) && is_collected(obj)) {
    int32_t n = label_of(ci, obj);
    if (n != 0) {
      let_cycle_form(sc, obj, port, ci, n, fix);
      return;
    }
  }
  let_plain_form(sc, obj, port, ci);
}

/* ---- closures and macros ---- */

/* e is an immutable funclet whose slots are the parameters of c. */
static bool holds_own_parameters(zv_pointer c, zv_pointer e) {
  return (type(c) == T_CLOSURE || type(c) == T_CLOSURE_STAR) && is_funclet(e) && is_immutable(e) && let_slots(e) &&
         is_pair(closure_args(c)) && slot_symbol(let_slots(e)) == car(closure_args(c));
}

// Looks for a symbol bound to c, from let e outward, and stops before the top level. The result is
// a symbol or nil, so callers test it with is_symbol.
zv_pointer find_closure(zv_scheme *sc, zv_pointer c, zv_pointer e) {
  for (zv_pointer x = e; is_let(x) && x != sc->rootlet; x = let_outlet(x)) {
    if (is_funclet(x) || has_flag(x, T_MACLET)) {
      // The name stored in a function's let is just a hint, because the name may have been given
      // another value since. It is accepted when its value seen from that let is still c itself.
      zv_pointer f = funclet_function(x);
      if (f && is_symbol(f) && zv_symbol_local_value(sc, f, x) == c) return f;
    }
    /* c's own let may be an immutable funclet holding the parameter slots
     * that c's calls reuse: bindings of a call, not of the place c was made */
    if (x == closure_let(c) && holds_own_parameters(c, x)) continue;
    for (zv_pointer s = let_slots(x); s; s = next_slot(s))
      if (slot_value(s) == c) return slot_symbol(s);
  }
  // A macro can carry its name in its own code: when this flag is set, the opt2 field of the first
  // body pair holds it. The flag must be tested first, since the field may be in use for something
  // else.
  if (is_any_macro(c) && has_flag(c, T_PAIR_MACRO_SET)) {
    zv_pointer body = closure_body(c);
    if (is_pair(body)) {
      zv_pointer name = body->object.cons.o2.opt2;
      if (name && is_symbol(name)) return name;
    }
  }
  return sc->nil;
}

// Finds something to call a closure by, starting from the current let. The result may be a symbol,
// a pair or the closure itself, so the caller cannot take it to be a symbol.
zv_pointer closure_name(zv_scheme *sc, zv_pointer c) {
  zv_pointer sym = find_closure(sc, c, sc->curlet);
  if (is_symbol(sym)) return sym;
  // When the expression being evaluated has an expression at its head, that head describes the
  // function. For ((lambda (x) x) 1) it is (lambda (x) x).
  if (sc->cur_code && is_pair(sc->cur_code) && is_pair(car(sc->cur_code))) return car(sc->cur_code);
  return c;
}

// Copies the pairs of a and ends the copy with b, which is shared and not copied. The list a must
// be a pair and is left unchanged, so it is fit for a parameter list that belongs to a live
// closure.
zv_pointer pair_append(zv_scheme *sc, zv_pointer a, zv_pointer b) {
  if (!is_pair(cdr(a))) return cons(sc, car(a), b);
  /* the pairs of a up to its end, or up to where it comes round */
  zv_int n = 0;
  zv_pointer slow = a;
  for (zv_pointer p = a; is_pair(p); p = cdr(p)) {
    n++;
    // slow moves one pair for every two that p moves. If the list is circular the two meet and the
    // count stops, so n stays finite and the copy below ends.
    if ((n & 1) == 0) {
      slow = cdr(slow);
      if (slow == cdr(p)) {
        n++;
        break;
      }
    }
  }
  // All n cells are reserved at once: one for the head and n - 1 for the loop. The unfinished copy
  // is held just by C locals, so no collection may happen while it grows.
  check_free_heap_size(sc, n);
  zv_pointer head = cons_unchecked(sc, car(a), b), last = head, p = cdr(a);
  for (zv_int i = 1; i < n && is_pair(p); i++, p = cdr(p)) {
    // Each new pair starts with b as its cdr and loses it when the next pair is linked on. The
    // copy is thus a proper chain after every step, and the last pair keeps b with no closing
    // step.
    zv_pointer x = cons_unchecked(sc, car(p), b);
    set_cdr(last, x);
    last = x;
  }
  return head;
}

/* The name of a parameter: a symbol, or the car of (name default). */
static void write_parameter_name(zv_scheme *sc, zv_pointer port, zv_pointer x) {
  if (is_pair(x)) x = car(x);
  if (is_symbol(x))
    write_symbol_name(sc, port, x);
  else
    write_element(sc, x, port, P_WRITE, nullptr);
}

/* The name form: the bound name, else a tag with the first parameters. */
static void write_closure_name(zv_scheme *sc, zv_pointer obj, zv_pointer port) {
  // The search begins in the closure's own let and not in the current one, so the text does not
  // depend on where the printing happens.
  zv_pointer sym = find_closure(sc, obj, closure_let(obj));
  if (is_symbol(sym)) {
    write_symbol_name(sc, port, sym);
    return;
  }
  const char *tag;
  // The two expansion tags share the macro types and are told apart by a flag. The default case
  // takes the one type left among closures and macros, T_BACRO_STAR.
  switch (type(obj)) {
  case T_CLOSURE: tag = "#<lambda "; break;
  case T_CLOSURE_STAR: tag = "#<lambda* "; break;
  case T_MACRO: tag = has_flag(obj, T_EXPANSION) ? "#<expansion " : "#<macro "; break;
  case T_MACRO_STAR: tag = has_flag(obj, T_EXPANSION) ? "#<expansion* " : "#<macro* "; break;
  case T_BACRO: tag = "#<bacro "; break;
  default: tag = "#<bacro* "; break;
  }
  port_write_text(sc, port, tag);
  zv_pointer args = closure_args(obj);
  // A parameter list that is a lone symbol takes every argument, so (lambda args ...) gives
  // "#<lambda args>". With no parameters the tag ends in "()>".
  if (!is_pair(args)) {
    if (is_symbol(args)) {
      write_symbol_name(sc, port, args);
      port_write_char(sc, port, '>');
    } else
      port_write_text(sc, port, "()>");
    return;
  }
  port_write_char(sc, port, '(');
  write_parameter_name(sc, port, car(args));
  zv_pointer rest = cdr(args);
  // At most two parameters are shown. (a b c) gives "(a b ...)", (a . r) gives "(a . r)", and (a
  // :rest r) gives "(a :rest r)", since the keyword is skipped without being counted as a
  // parameter.
  if (!is_null(rest)) {
    port_write_char(sc, port, ' ');
    if (is_pair(rest)) {
      if (car(rest) == sc->rest_keyword && is_pair(cdr(rest))) {
        port_write_text(sc, port, ":rest ");
        rest = cdr(rest);
      }
      write_parameter_name(sc, port, car(rest));
      if (!is_null(cdr(rest))) port_write_text(sc, port, " ...");
    } else {
      port_write_text(sc, port, ". ");
      write_parameter_name(sc, port, rest);
    }
  }
  port_write_text(sc, port, ")>");
}

/* sym is one of the parameters (a lone rest symbol counts as a list of it). */
static bool is_parameter(zv_pointer sym, zv_pointer params) {
  if (is_symbol(params)) return sym == params;
  // A parameter with a default is a pair whose car is the name, so both shapes are compared.
  for (zv_pointer p = params; is_pair(p); p = cdr(p)) {
    zv_pointer x = car(p);
    if (x == sym || (is_pair(x) && car(x) == sym)) return true;
  }
  return false;
}

/* Adds the slot that binds sym, seen from let e outward (not the top level),
 * to the front of the list kept at protection index loc, unless sym is a
 * parameter or already there. */
static void collect_symbol(zv_scheme *sc, zv_pointer sym, zv_pointer e, zv_pointer params, zv_int loc) {
  // The lambda that is written binds its own parameters, so rebinding them in the let around it
  // would be pointless.
  if (is_parameter(sym, params)) return;
  zv_pointer collected = zv_gc_protected_at(sc, loc);
  for (zv_pointer p = collected; is_pair(p); p = cdr(p))
    if (slot_symbol(car(p)) == sym) return;
  // The walk goes from the inner let outward and stops at the first match, so a shadowed outer
  // binding is not picked up. Symbols bound at the top level or nowhere add nothing, and their
  // names are left free in the printed code.
  for (zv_pointer x = e; is_let(x) && x != sc->rootlet; x = let_outlet(x))
    for (zv_pointer s = let_slots(x); s; s = next_slot(s))
      if (slot_symbol(s) == sym) {
        // The longer list replaces the old one at the same protection index, which keeps it alive
        // through the next allocation. The list must be fetched again by that index on each call,
        // as is done above.
        zv_gc_protect_via_location(sc, cons(sc, s, collected), loc);
        return;
      }
}

/* Every symbol of a (non-cyclic) tree, cars before cdrs, through
 * collect_symbol. The pending cdrs are kept on a stack of their own, so a
 * deeply nested body needs no machine stack. */
static void collect_locals(zv_scheme *sc, zv_pointer tree, zv_pointer e, zv_pointer params, zv_int loc) {
  // The stack starts with room for 64 pairs and doubles when full. Its entries are parts of tree,
  // so they live as long as the tree does, even when collect_symbol allocates.
  zv_int cap = 64, top = 0;
  block_t *b = mallocate(sc, size_t(cap) * sizeof(zv_pointer));
  zv_pointer *pending = (zv_pointer *)b->dx.data;
  pending[top++] = tree;
  while (top > 0) {
    zv_pointer t = pending[--top];
    // Walks down the cars and leaves each cdr for later. For (f (g x)) the first walk leaves ((g
    // x)) pending and reaches f; the next pops that and reaches g, and then x is found. Quoting is
    // not recognised, so symbols in quoted data are looked up as well.
    while (is_pair(t)) {
      if (top == cap) {
        b = reallocate(sc, b, size_t(2 * cap) * sizeof(zv_pointer));
        cap *= 2;
        // The block may have moved when it grew, so the pointer into it has to be fetched again
        // before the store below.
        pending = (zv_pointer *)b->dx.data;
      }
      pending[top++] = cdr(t);
      t = car(t);
    }
    if (is_symbol(t)) collect_symbol(sc, t, e, params, loc);
  }
  liberate(sc, b);
}

// The body need not mention these four names, so collect_locals can miss them, yet they carry
// facts about the function that the printed code should keep.
static void collect_specials(zv_scheme *sc, zv_pointer e, zv_pointer params, zv_int loc) {
  collect_symbol(sc, sc->local_signature_symbol, e, params, loc);
  collect_symbol(sc, sc->local_setter_symbol, e, params, loc);
  collect_symbol(sc, sc->local_documentation_symbol, e, params, loc);
  collect_symbol(sc, sc->local_iterator_symbol, e, params, loc);
}

/* A closure, macro or C function whose setter is a procedure. */
static bool is_dilambda(zv_pointer obj) {
  // The setter field belongs to cells that have a closure let, so this test must come before the
  // read.
  if (!has_closure_let(obj)) return false;
  zv_pointer setter = closure_setter(obj);
  return setter && t_procedure_p[type(setter)];
}

/* One (lambda params body...) or (lambda* ...) expression. */
static void write_closure_readably_1(zv_scheme *sc, zv_pointer obj, zv_pointer params, zv_pointer body,
                                     zv_pointer port) {
  port_write_text(sc, port, (type(obj) == T_CLOSURE_STAR) ? "(lambda* " : "(lambda ");
  // The flag on the parameter list records that the allow-other-keys keyword was given, while the
  // keyword itself is not in the list. It is added again at the end of a temporary copy, so (a b)
  // is written with the keyword after b and the closure's own list stays as it was.
  if (is_pair(params) && has_flag(params, T_ALLOW_OTHER_KEYS)) {
    zv_pointer aok = zv_gc_protect_via_stack(sc, cons(sc, sc->allow_other_keys_keyword, sc->nil));
    zv_pointer lst = is_null(cdr(params)) ? cons(sc, car(params), aok) : pair_append(sc, params, aok);
    // aok can be released here because lst now ends in it, and protecting lst in the next step
    // covers both. Nothing may allocate between these two calls.
    zv_gc_unprotect_via_stack(sc, aok);
    zv_gc_protect_via_stack(sc, lst);
    write_element(sc, lst, port, P_WRITE, nullptr);
    zv_gc_unprotect_via_stack(sc, lst);
  } else
    write_element(sc, params, port, P_WRITE, nullptr);
  // With the usual print length a long constant in the body could be cut off with dots, and the
  // code would no longer read back. The limit is raised to 1048576 elements for the body and put
  // back afterwards.
  zv_int old_length = printer_raise_print_length(sc, zv_int(1) << 20);
  for (zv_pointer p = body; is_pair(p); p = cdr(p)) {
    port_write_char(sc, port, ' ');
    write_element(sc, car(p), port, P_WRITE, nullptr);
  }
  printer_lower_print_length(sc, old_length);
  port_write_char(sc, port, ')');
}

/* The closure as code: its lambda, in a let that rebinds the free locals
 * its body (and its setter's) refers to, and in a dilambda with its setter. */
static void write_closure_readably(zv_scheme *sc, zv_pointer obj, zv_pointer port, shared_info_t *ci) {
  zv_pointer body = closure_body(obj), setter = closure_setter(obj);
  bool dilambda = is_dilambda(obj);
  bool setter_has_body = dilambda && has_closure_let(setter);
  /* collecting the locals of a cyclic tree would never end, whatever the
   * safety setting */
  if (tree_is_cyclic(sc, body) || (setter_has_body && tree_is_cyclic(sc, closure_body(setter)))) {
    port_write_text(sc, port, "#<write_closure: body is cyclic>");
    return;
  }
  zv_pointer e = closure_let(obj);
  // Starts with an empty list at a protected index. collect_symbol replaces the value stored
  // there, so the result is read back by index once the collecting is done.
  zv_int loc = zv_gc_protect(sc, sc->nil);
  collect_locals(sc, body, e, closure_args(obj), loc);
  collect_specials(sc, e, closure_args(obj), loc);
  // The getter and the setter end up inside the same let form, so the names of both go into one
  // list, and a name that both use is bound once.
  if (setter_has_body) collect_locals(sc, closure_body(setter), e, closure_args(setter), loc);

  zv_pointer collected = zv_gc_protected_at(sc, loc);
  bool wrapped = is_pair(collected);
  // Suppose the closure's let binds x to 1, its parameter is y and its body is (+ x y), with +
  // bound at the top level. Just x is collected, and the text is "(let ((x 1)) (lambda (y) (+ x
  // y)))".
  if (wrapped) {
    port_write_text(sc, port, "(let (");
    for (zv_pointer p = collected; is_pair(p); p = cdr(p)) {
      zv_pointer s = car(p), val = slot_value(s);
      // Values are written below with no cycle record, so following closures or structured values
      // could go round without end. They are left out, except for the signature; if this drops
      // every binding, the let is written with an empty list.
      if (type(val) == T_CLOSURE || type(val) == T_CLOSURE_STAR) continue;
      if (is_structured(val) && slot_symbol(s) != sc->local_signature_symbol) continue;
      port_write_char(sc, port, '(');
      write_symbol_name(sc, port, slot_symbol(s));
      port_write_char(sc, port, ' ');
      display_functions[type(val)](sc, val, port, P_READABLE, nullptr);
      port_write_text(sc, port, is_pair(cdr(p)) ? ") " : ")");
    }
    port_write_text(sc, port, ") ");
  }
  if (dilambda) {
    port_write_text(sc, port, "(dilambda ");
    write_closure_readably_1(sc, obj, closure_args(obj), body, port);
    port_write_char(sc, port, ' ');
    // A setter that is a closure is written as code here, next to the getter. One without a
    // closure let, such as a C function, has no body to write and goes through the general writer.
    if (has_closure_let(setter))
      write_closure_readably_1(sc, setter, closure_args(setter), closure_body(setter), port);
    else
      write_element(sc, setter, port, P_READABLE, ci);
    port_write_char(sc, port, ')');
  } else
    write_closure_readably_1(sc, obj, closure_args(obj), body, port);
  if (wrapped) port_write_char(sc, port, ')');
  zv_gc_unprotect_at(sc, loc);
}

void closure_to_port(zv_scheme *sc, zv_pointer obj, zv_pointer port, use_write_t use_write, shared_info_t *ci) {
  check_printer_stack(sc);
  if (has_active_methods(sc, obj)) {
    // The method is looked up in the closure's let, where a function keeps its own bindings.
    // Unlike a let's method, it is called with the object alone, so it is not told which mode is
    // wanted.
    zv_pointer func = find_method(sc, closure_let(obj), sc->object_to_string_symbol);
    if (func != sc->undefined) {
      zv_pointer args = method_args(sc, obj, nullptr);
      zv_pointer str = printer_apply_own_method(sc, obj, func, args);
      write_string_result(sc, port, str);
      return;
    }
  }
  if (use_write == P_READABLE)
    write_closure_readably(sc, obj, port, ci);
  else
    write_closure_name(sc, obj, port);
}

/* (macro params body...), (bacro* ...) and kin. */
static void write_macro_readably(zv_scheme *sc, zv_pointer obj, zv_pointer port) {
  cell_type_t t = type(obj);
  // The keyword is built in two steps, so a T_MACRO_STAR with parameters (a b) begins "(macro* (a
  // b) ". No let for free locals is put around it, as is done for closures, so such names take
  // their meaning from the place where the text is read.
  port_write_text(sc, port, (t == T_MACRO || t == T_MACRO_STAR) ? "(macro" : "(bacro");
  if (t == T_MACRO_STAR || t == T_BACRO_STAR) port_write_char(sc, port, '*');
  zv_pointer params = closure_args(obj);
  if (is_symbol(params)) {
    port_write_char(sc, port, ' ');
    write_symbol_name(sc, port, params);
    port_write_char(sc, port, ' ');
  } else if (is_pair(params)) {
    port_write_text(sc, port, " (");
    zv_pointer p = params;
    for (; is_pair(p); p = cdr(p)) {
      if (p != params) port_write_char(sc, port, ' ');
      write_element(sc, car(p), port, P_WRITE, nullptr);
    }
    // What is left after the last pair is the rest parameter of a dotted list, as in (a . r). It
    // must be written, or the macro would accept fewer arguments when read back.
    if (!is_null(p)) {
      port_write_text(sc, port, " . ");
      write_element(sc, p, port, P_WRITE, nullptr);
    }
    port_write_text(sc, port, ") ");
  } else
    port_write_text(sc, port, " () ");
  zv_pointer body = closure_body(obj);
  for (zv_pointer p = body; is_pair(p); p = cdr(p)) {
    if (p != body) port_write_char(sc, port, ' ');
    write_element(sc, car(p), port, P_WRITE, nullptr);
  }
  port_write_char(sc, port, ')');
}

void macro_to_port(zv_scheme *sc, zv_pointer obj, zv_pointer port, use_write_t use_write, shared_info_t *) {
  check_printer_stack(sc);
  if (use_write == P_READABLE)
    write_macro_readably(sc, obj, port);
  else
    write_closure_name(sc, obj, port);
}

/* ---- C functions, C macros, continuations and escapes ---- */

void c_function_to_port(zv_scheme *sc, zv_pointer obj, zv_pointer port, use_write_t use_write, shared_info_t *) {
  int32_t len;
  const char *name = c_function_name(obj, &len);
  if (len == 0) {
    port_write_text(sc, port, "#<c-function>");
    return;
  }
  // The symbol is needed to compare the name's present meaning with its built-in one. In readable
  // mode a built-in whose symbol is not flagged global gets the prefix at once; in the other modes
  // it gets the prefix when the name now evaluates to something else.
  zv_pointer sym = make_symbol_with_length(sc, name, len);
  zv_pointer initial = builtin_slot(sym);
  /* "#_name" names the built-in's initial value where the plain name would
   * read back as something else */
  if (!has_flag(sym, T_GLOBAL) && is_slot(initial) &&
      (use_write == P_READABLE || lookup(sc, sym) != slot_value(initial)))
    port_write_text(sc, port, "#_");
  port_write_string(sc, port, name, len);
}

void c_macro_to_port(zv_scheme *sc, zv_pointer obj, zv_pointer port, use_write_t, shared_info_t *) {
  int32_t len;
  const char *name = c_function_name(obj, &len);
  if (len == 0)
    port_write_text(sc, port, "#<c-macro>");
  else
    port_write_string(sc, port, name, len);
}

/* "#<kind name>" or "#<kind>". */
static void tag_with_name(zv_scheme *sc, zv_pointer port, const char *kind, zv_pointer name) {
  port_write_text(sc, port, "#<");
  port_write_text(sc, port, kind);
  if (name && is_symbol(name)) {
    port_write_char(sc, port, ' ');
    symbol_to_port(sc, name, port, P_DISPLAY, nullptr);
  }
  port_write_char(sc, port, '>');
}

void continuation_to_port(zv_scheme *sc, zv_pointer obj, zv_pointer port, use_write_t, shared_info_t *) {
  // The name is kept in the continuation's block, which may be null; the tag then has no name.
  block_t *b = obj->object.cwcc.block;
  tag_with_name(sc, port, "continuation", b ? b->dx.d_ptr : nullptr);
}

void goto_to_port(zv_scheme *sc, zv_pointer obj, zv_pointer port, use_write_t, shared_info_t *) {
  tag_with_name(sc, port, "goto", obj->object.rexit.name);
}

/* ---- C objects and C pointers ---- */

static void c_object_name_to_port(zv_scheme *sc, const c_object_t *t, zv_pointer port) {
  zv_pointer name = t->scheme_name;
  if (name && is_string(name)) port_write_string(sc, port, string_value(name), string_length(name));
}

/* The readable form from the type's to_list: (name element ...), with
 * structured elements stored by fix-ups inside a cycle form. */
static void c_object_readably(zv_scheme *sc, zv_pointer obj, const c_object_t *t, zv_pointer port,
                              shared_info_t *ci) {
  // sc->w holds the list made by to_list while its elements are written, since the writing can
  // allocate. Elements may be C objects that come through here as well, so each call puts the old
  // value back on both ways out.
  zv_pointer old_w = sc->w;
  sc->w = t->to_list(sc, method_args(sc, obj, nullptr));
  zv_pointer fix = cycle_port(sc, ci);
  // n stays 0 outside a cycle form, and that one value turns off the label test and the
  // placeholders below.
  int32_t n = (fix && has_flag(obj, T_CYCLIC)) ? label_of(ci, obj) : 0;
  if (n != 0 && (label_defined(ci, n) || port == fix)) {
    write_label(sc, port, "<", n, ">");
    sc->w = old_w;
    return;
  }
  port_write_char(sc, port, '(');
  c_object_name_to_port(sc, t, port);
  zv_int i = 0;
  // i is the element's index and becomes the argument of the set! statement. For an object
  // labelled 1 whose third element is labelled 2, port gets " #f" and fix gets "  (set! (<1> 2)
  // <2>)" and a newline.
  for (zv_pointer p = sc->w, slow = sc->w; is_pair(p); p = cdr(p), i++) {
    zv_pointer x = car(p);
    if (n != 0 && is_structured(x)) {
      port_write_text(sc, port, " #f");
      write_label(sc, fix, "  (set! (<", n, "> ");
      port_write_integer(sc, fix, i);
      int32_t m = label_of(ci, x);
      if (m != 0)
        write_label(sc, fix, ") <", m, ">)\n");
      else {
        port_write_text(sc, fix, ") ");
        write_element(sc, x, fix, P_READABLE, ci);
        port_write_text(sc, fix, ")\n");
      }
    } else {
      port_write_char(sc, port, ' ');
      write_element(sc, x, port, P_READABLE, ci);
    }
    /* a list that comes round is written once */
    if (i & 1) {
      slow = cdr(slow);
      if (slow == cdr(p)) break;
    }
  }
  port_write_char(sc, port, ')');
  sc->w = old_w;
}

// Tries the type's own functions in order of preference: print, then to_string, then the list
// form. An object whose type has none that applies is written as its type's name and address.
void c_object_to_port(zv_scheme *sc, zv_pointer obj, zv_pointer port, use_write_t use_write, shared_info_t *ci) {
  check_printer_stack(sc);
  const c_object_t *t = c_object_type_record_checked(sc, obj);
  // With no type record there is no name and no function to call, so the address is all that can
  // be written.
  if (!t) {
    port_write_text(sc, port, "#<c-object ");
    write_pointer(sc, port, obj);
    port_write_char(sc, port, '>');
    return;
  }
  if (t->print) {
    char *text = t->print(sc, obj->object.c_obj.value);
    // The print function hands over the text it returns, which must come from malloc because it is
    // freed here. A null result writes nothing and still ends the printing.
    if (text) {
      port_pf(port)->displayer(sc, text, port);
      free(text);
    }
    return;
  }
  if (t->to_string) {
    // The second argument carries the mode: the readable keyword for P_READABLE and #t for the
    // others, so the function cannot tell display from write.
    zv_pointer args = method_args(sc, obj, (use_write == P_READABLE) ? sc->readable_keyword : sc->T);
    write_string_result(sc, port, t->to_string(sc, args));
    return;
  }
  // The list form needs set as well as to_list, because the fix-up statements that
  // c_object_readably writes in a cycle store elements with set!.
  if (use_write == P_READABLE && t->to_list && t->set) {
    c_object_readably(sc, obj, t, port, ci);
    return;
  }
  port_write_text(sc, port, "#<");
  c_object_name_to_port(sc, t, port);
  port_write_char(sc, port, ' ');
  write_pointer(sc, port, obj);
  port_write_char(sc, port, '>');
}

/* " type info" of a C pointer that has either. */
static void c_pointer_parts(zv_scheme *sc, zv_pointer obj, zv_pointer port, shared_info_t *ci, bool hide_labels) {
  zv_pointer parts[2] = {obj->object.cptr.c_type, obj->object.cptr.info};
  // Both fields are written as soon as one of them is set. They are positional arguments of
  // c-pointer, so leaving out an unset type would make the info read back as the type.
  if (parts[0] == sc->F && parts[1] == sc->F) return;
  for (zv_pointer x : parts) {
    port_write_char(sc, port, ' ');
    /* inside the init text a part is written in full, not as its label */
    if (hide_labels && ci) flip_ref(ci, x);
    write_element(sc, x, port, P_READABLE, ci);
    if (hide_labels && ci) flip_ref(ci, x);
  }
}

void c_pointer_to_port(zv_scheme *sc, zv_pointer obj, zv_pointer port, use_write_t use_write, shared_info_t *ci) {
  check_printer_stack(sc);
  void *address = obj->object.cptr.c_pointer;
  if (use_write == P_READABLE) {
    if (ci && has_flag(obj, T_CYCLIC) && is_collected(obj)) {
      int32_t n = label_of(ci, obj);
      if (n != 0) {
        // The port gets a placeholder and the pointer is made by a statement in the initialisation
        // text. For label 1 and address 16 that statement begins "  (set! <1> (c-pointer 16".
        // T_CYCLIC_SET marks it as written, so a later visit adds just another #f.
        port_write_text(sc, port, "#f");
        if (has_flag(obj, T_CYCLIC_SET)) return;
        zv_pointer init = init_port(sc, ci);
        write_label(sc, init, "  (set! <", n, "> (c-pointer ");
        // The address is written as a signed decimal integer, so one with its top bit set comes
        // out negative.
        port_write_integer(sc, init, zv_int(intptr_t(address)));
        c_pointer_parts(sc, obj, init, ci, true);
        port_write_text(sc, init, "))\n");
        set_flag(obj, T_CYCLIC_SET);
        return;
      }
    }
    port_write_text(sc, port, "(c-pointer ");
    port_write_integer(sc, port, zv_int(intptr_t(address)));
    c_pointer_parts(sc, obj, port, ci, false);
    port_write_char(sc, port, ')');
    return;
  }
  zv_pointer ctype = obj->object.cptr.c_type;
  port_write_text(sc, port, "#<");
  // A type symbol takes the place of the general name when it has 63 characters or fewer. A longer
  // one, or a type that is not a symbol, falls back to c_pointer.
  if (ctype && is_symbol(ctype) && symbol_name_length(ctype) <= 63)
    write_symbol_name(sc, port, ctype);
  else
    port_write_text(sc, port, "c_pointer");
  port_write_char(sc, port, ' ');
  write_pointer(sc, port, address);
  port_write_char(sc, port, '>');
}

/* ---- ports ---- */

/* "#<input-string-port>" and kin, ":closed>" for a closed port. */
static void port_tag(zv_scheme *sc, zv_pointer obj, zv_pointer port, const char *direction) {
  port_write_text(sc, port, "#<");
  port_write_text(sc, port, direction);
  switch (port_type(obj)) {
  case STRING_PORT: port_write_text(sc, port, "-string-port"); break;
  case FILE_PORT: port_write_text(sc, port, "-file-port"); break;
  default: port_write_text(sc, port, "-function-port"); break;
  }
  port_write_text(sc, port, port_is_closed(obj) ? ":closed>" : ">");
}

/* A file name between double quotes, escaped as any string is, so that no
 * name can change what the printed code does. */
static void quoted_file_name(zv_scheme *sc, zv_pointer port, const char *name) {
  port_write_char(sc, port, '"');
  // The final false tells the escaping routine not to add quotes, since they are written here. A
  // null name thus still gives a complete, empty string literal.
  if (name) slashify_string_to_port(sc, port, name, zv_int(strlen(name)), false);
  port_write_char(sc, port, '"');
}

void input_port_to_port(zv_scheme *sc, zv_pointer obj, zv_pointer port, use_write_t use_write, shared_info_t *) {
  if (obj == sc->standard_input) {
    port_write_string(sc, port, port_filename(obj), port_filename_length(obj));
    return;
  }
  if (use_write != P_READABLE) {
    port_tag(sc, obj, port, "input");
    return;
  }
  if (port_is_closed(obj)) {
    // A closed port is written as code that makes one: call-with-input-string closes its port as
    // it returns, and the lambda lets that port out.
    port_write_text(sc, port, "(call-with-input-string \"\" (lambda (p) p))");
    return;
  }
  switch (port_type(obj)) {
  case FILE_PORT:
    port_write_text(sc, port, "(open-input-file ");
    quoted_file_name(sc, port, port_filename(obj));
    port_write_char(sc, port, ')');
    return;
  case FUNCTION_PORT:
    port_write_text(sc, port, "#<input-function-port>");
    return;
  default: break;
  }
  zv_int point = port_position(obj), size = port_data_size(obj);
  // The clamp covers a read position at or past the end of the data, so the length handed on below
  // cannot be negative.
  zv_int rest = (size > point) ? size - point : 0;
  const char *file = zv_port_filename(sc, obj);
  // Up to 100 unread characters are written into the text itself, even when they came from a file.
  // For more than that the file is named instead, which keeps the text short but needs the file to
  // be there when it is read.
  if (rest > 100 && file && *file) {
    /* a file read whole: reopen it and read as far as this port has */
    if (point >= 1) {
      port_write_text(sc, port, "(let ((port (open-input-file ");
      quoted_file_name(sc, port, file);
      port_write_text(sc, port, ")))");
      port_write_text(sc, port, " (do ((i 0 (+ i 1)) (c (read-char port) (read-char port))) ((= i ");
      // The loop reads a character when c is first bound and again at each step, which makes one
      // read more than the final i. For a position of 3 it stops at i = 2 after three reads. A
      // position of 0 cannot use the loop, as the first read would already go too far.
      port_write_integer(sc, port, point - 1);
      port_write_text(sc, port, ") port)))");
    } else {
      port_write_text(sc, port, "(open-input-file ");
      quoted_file_name(sc, port, file);
      port_write_char(sc, port, ')');
    }
    return;
  }
  port_write_text(sc, port, "(open-input-string ");
  // Just the unread part is written, so the new port starts where this one stands. Here the
  // routine adds the quotes itself, as its last argument asks.
  slashify_string_to_port(sc, port, (const char *)port_data(obj) + point, rest, true);
  port_write_char(sc, port, ')');
}

void output_port_to_port(zv_scheme *sc, zv_pointer obj, zv_pointer port, use_write_t use_write, shared_info_t *) {
  if (obj == sc->standard_output || obj == sc->standard_error) {
    port_write_string(sc, port, port_filename(obj), port_filename_length(obj));
    return;
  }
  if (use_write != P_READABLE) {
    port_tag(sc, obj, port, "output");
    return;
  }
  if (port_is_closed(obj)) {
    port_write_text(sc, port, "(let ((p (open-output-string))) (close-output-port p) p)");
    return;
  }
  switch (port_type(obj)) {
  case STRING_PORT:
    port_write_text(sc, port, "(let ((p (open-output-string)))");
    // The text gathered so far is displayed into the new port, so both hold the same output. An
    // empty port needs no such step.
    if (port_position(obj) >= 1) {
      port_write_text(sc, port, " (display ");
      slashify_string_to_port(sc, port, (const char *)port_data(obj), port_position(obj), true);
      port_write_text(sc, port, " p)");
    }
    port_write_text(sc, port, " p)");
    return;
  case FILE_PORT:
    port_write_text(sc, port, "(open-output-file ");
    quoted_file_name(sc, port, port_filename(obj));
    // The append mode matters: opening the file in the usual way would empty it and lose what this
    // port has written.
    port_write_text(sc, port, " \"a\")");
    return;
  default:
    port_write_text(sc, port, "#<output-function-port>");
    return;
  }
}

/* ---- iterators ---- */

/* The bare type name of an iterator's sequence: a C object's type name, an
 * open let's class name, "weak-hash-table", or the table's name. */
static void sequence_type_name(zv_scheme *sc, zv_pointer seq, zv_pointer port) {
  switch (type(seq)) {
  case T_C_OBJECT: {
    const c_object_t *t = c_object_type_record_checked(sc, seq);
    if (t) {
      c_object_name_to_port(sc, t, port);
      return;
    }
    break;
  }
  case T_HASH_TABLE:
    if (has_flag(seq, T_WEAK_HASH)) {
      port_write_text(sc, port, "weak-hash-table");
      return;
    }
    break;
  case T_LET:
    // A let counts here when its methods are active, and the name must be a symbol. Otherwise it
    // falls through to the general type name at the end, as do a C object without a type record
    // and an ordinary hash table.
    if (has_active_methods(sc, seq)) {
      zv_pointer name = find_method(sc, seq, sc->class_name_symbol);
      if (is_symbol(name)) {
        write_symbol_name(sc, port, name);
        return;
      }
    }
    break;
  default: break;
  }
  port_write_text(sc, port, type_names[type(seq)]);
}

/* The readable form of an iterator that has passed its end. */
static const char *finished_iterator_text(zv_pointer seq) {
  // An empty sequence of the same kind gives an iterator that is finished from the start, without
  // writing the old contents. Lists share the default case, where () is the empty sequence.
  switch (type(seq)) {
  case T_STRING: return "(make-iterator \"\")";
  case T_VECTOR: return "(make-iterator #())";
  case T_INT_VECTOR: return "(make-iterator #i())";
  case T_FLOAT_VECTOR: return "(make-iterator #r())";
  case T_BYTE_VECTOR: return "(make-iterator #u())";
  case T_HASH_TABLE:
    return has_flag(seq, T_WEAK_HASH) ? "(make-iterator (weak-hash-table))" : "(make-iterator (hash-table))";
  case T_LET: return "(make-iterator (inlet))";
  default: return "(make-iterator ())";
  }
}

void iterator_to_port(zv_scheme *sc, zv_pointer obj, zv_pointer port, use_write_t use_write, shared_info_t *ci) {
  check_printer_stack(sc);
  zv_pointer seq = obj->object.iter.obj;
  if (use_write != P_READABLE) {
    port_write_text(sc, port, "#<iterator: ");
    sequence_type_name(sc, seq, port);
    port_write_char(sc, port, '>');
    return;
  }
  if (!has_flag(obj, T_ITER_OK)) {
    port_write_text(sc, port, finished_iterator_text(seq));
    return;
  }
  if (ci && is_collected(obj) && has_flag(obj, T_CYCLIC) && !has_flag(obj, T_CYCLIC_SET)) {
    int32_t n = peek_shared_ref_1(ci, obj);
    if (n < 0) n = -n;
    if (n != 0) {
      zv_pointer init = init_port(sc, ci);
      port_write_text(sc, port, "#f");
      write_label(sc, init, "  (set! <", n, "> (make-iterator ");
      // flip_ref changes the sign of the sequence's label, so that it is written in full here and
      // not as a variable. The second call must follow the writing to restore the label for later
      // uses.
      flip_ref(ci, seq);
      write_element(sc, seq, init, P_READABLE, ci);
      flip_ref(ci, seq);
      port_write_text(sc, init, "))\n");
      set_flag(obj, T_CYCLIC_SET);
      return;
    }
  }
  // This index matters for sequences stepped by number. Lists keep their place in iter.cur and
  // most lets in lc.lcur, so their cases below do not use it.
  zv_int position = obj->object.iter.lc.loc;
  switch (type(seq)) {
  case T_STRING: {
    // The new iterator runs over the unread rest of the string instead of being stepped forward:
    // "abcd" at position 1 gives (make-iterator "bcd"). A position outside the string leaves an
    // empty rest.
    zv_int len = string_length(seq), rest = (position >= 0 && position < len) ? len - position : 0;
    port_write_text(sc, port, "(make-iterator \"");
    if (rest > 0) {
      const char *text = string_value(seq) + position;
      if (string_needs_slashification(text, rest))
        slashify_string_to_port(sc, port, text, rest, false);
      else
        port_write_string(sc, port, text, rest);
    }
    port_write_text(sc, port, "\")");
    return;
  }
  case T_PAIR:
  case T_NIL:
    port_write_text(sc, port, "(make-iterator ");
    // cur is the part of the list still to be visited, so an iterator over it begins in the right
    // place with no extra steps.
    write_element(sc, obj->object.iter.cur, port, P_READABLE, ci);
    port_write_char(sc, port, ')');
    return;
  case T_LET:
    if (seq != sc->rootlet && seq != sc->zv_let) {
      port_write_text(sc, port, "(let ((iter (make-iterator ");
      write_element(sc, seq, port, P_READABLE, ci);
      port_write_text(sc, port, "))) ");
      zv_pointer current = obj->object.iter.lc.lcur;
      // Writes one "(iter) " for each slot before the current one: with slots a, b and c and c
      // current, two calls are written. If current is null, every slot is stepped over.
      for (zv_pointer s = let_slots(seq); s && s != current; s = next_slot(s)) port_write_text(sc, port, "(iter) ");
      port_write_text(sc, port, "iter)");
      return;
    }
    break;
  default: break;
  }
  if (position <= 0) {
    port_write_text(sc, port, "(make-iterator ");
    write_element(sc, seq, port, P_READABLE, ci);
    port_write_char(sc, port, ')');
    return;
  }
  port_write_text(sc, port, "(let ((iter (make-iterator ");
  write_element(sc, seq, port, P_READABLE, ci);
  // A single step is written as a plain call. For more, the do form tests i before its body runs,
  // so a position of 3 makes three calls, at i = 0, 1 and 2, and then returns iter.
  if (position == 1)
    port_write_text(sc, port, "))) (iter) iter)");
  else {
    port_write_text(sc, port, "))) (do ((i 0 (+ i 1))) ((= i ");
    port_write_integer(sc, port, position);
    port_write_text(sc, port, ") iter) (iter)))");
  }
}
