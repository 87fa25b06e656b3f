/* The error exit: recording an error in the error let, the walk over the
 * stack frames through the catchers, *error-hook*, the report on the error
 * port; the warning printer, the truncated printed form used in reports,
 * and the error and owlet built-ins. */
#include "eval/error.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include "core/blocks.h"
#include "core/cell.h"
#include "core/gc.h"
#include "core/heap.h"
#include "core/lets.h"
#include "core/scratch.h"
#include "core/stacks.h"
#include "core/symbols.h"
#include "data/lists.h"
#include "data/numbers.h"
#include "data/strings.h"
#include "eval/errors_internal.h"
#include "eval/eval.h"
#include "eval/eval_internal.h"
#include "io/format.h"
#include "io/ports.h"
#include "io/printer.h"

/* The text of a symbol's name, or a placeholder for anything else. */
static const char *error_type_name(zv_pointer type) {
  if (type && type->tf.type_field == T_SYMBOL && type->object.sym.name &&
      type->object.sym.name->object.string.svalue)
    return type->object.sym.name->object.string.svalue;
  return "#<unknown error type>";
}

/* ---- stable error info ----
 * The raisers hand zv_error permanent scratch lists that the next error
 * refills, holding wrapper cells from rings that the next few temporaries
 * reuse (and whose text may belong to the caller). What a handler is given
 * must not change under it: such a list is copied, and each wrapper in it
 * becomes a cell of its own. */

static bool in_ring(zv_pointer ring, int n, zv_pointer p) {
  for (int i = 0; i < n && ring; i++, ring = cdr(ring))
    if (car(ring) == p) return true;
  return false;
}

/* One of the lent integer, real or string wrappers. */
static bool is_wrapper_cell(zv_scheme *sc, zv_pointer p) {
  if (!p || in_heap(p)) return false;
  switch (type(p)) {
  case T_STRING: return in_ring(sc->string_wrappers, STRING_WRAPPERS, p);
  case T_INTEGER: return in_ring(sc->integer_wrappers, INTEGER_WRAPPERS, p);
  case T_REAL: return in_ring(sc->real_wrappers, REAL_WRAPPERS, p);
  default: return false;
  }
}

static zv_pointer stable_cell(zv_scheme *sc, zv_pointer p) {
  if (!is_wrapper_cell(sc, p)) return p;
  switch (type(p)) {
  case T_STRING: return make_string_with_length(sc, p->object.string.svalue, p->object.string.length);
  case T_INTEGER: return zv_make_integer(sc, p->object.number.integer_value);
  default: return zv_make_real(sc, p->object.number.real_value);
  }
}

/* The distinct pairs of lst in *n; when its cdrs loop back, *mu is the index
 * of the pair they re-enter, else -1. */
static void count_list_pairs(zv_pointer lst, zv_int *n, zv_int *mu) {
  zv_pointer slow = lst, fast = lst;
  bool cyclic = false;
  while (is_pair(fast) && is_pair(cdr(fast))) {
    slow = cdr(slow);
    fast = cdr(cdr(fast));
    if (slow == fast) {
      cyclic = true;
      break;
    }
  }
  *n = 0;
  *mu = -1;
  if (cyclic) {
    zv_pointer a = lst, b = slow;
    for (*mu = 0; a != b; (*mu)++) {
      a = cdr(a);
      b = cdr(b);
    }
    *n = *mu + 1;
    for (zv_pointer c = cdr(a); c != a; c = cdr(c)) (*n)++;
  } else
    for (zv_pointer p = lst; is_pair(p); p = cdr(p)) (*n)++;
}

/* A scratch list (a permanent immutable pair: error lists, argument lists
 * lent for one call) is refilled by later calls, so error data must not hold
 * one. The code of a top-level function is outside the heap too, but it is
 * mutable and stays as it is. */
static inline bool is_scratch_list(zv_pointer p) { return p && is_pair(p) && is_unheap(p) && is_immutable(p); }

/* A copy of the n pairs of lst (re-entering at mu when cyclic), each element
 * through stable_element. */
template <typename F>
static zv_pointer copy_list_pairs(zv_scheme *sc, zv_pointer lst, zv_int n, zv_int mu, F stable_element) {
  zv_pointer head = sc->nil, last = nullptr, reentry = nullptr;
  zv_pointer p = lst;
  for (zv_int i = 0; i < n; i++, p = cdr(p)) {
    zv_pointer q = cons(sc, stable_element(car(p)), sc->nil);
    if (i == mu) reentry = q;
    if (last)
      set_cdr(last, q);
    else
      head = q;
    last = q;
  }
  set_cdr(last, (mu >= 0) ? reentry : p);
  return head;
}

/* An element of error info: a scratch list becomes a fresh copy (its
 * wrapper elements copied too), a wrapper cell a fresh cell. */
static zv_pointer stable_element(zv_scheme *sc, zv_pointer x) {
  if (!is_scratch_list(x)) return stable_cell(sc, x);
  zv_int n, mu;
  count_list_pairs(x, &n, &mu);
  return copy_list_pairs(sc, x, n, mu, [sc](zv_pointer y) { return stable_cell(sc, y); });
}

/* info itself when nothing in it can change behind a handler's back; else a
 * copy of its pairs (a cycle stays a cycle, a dotted tail is shared) whose
 * wrapper elements and scratch-list elements are copied too. Allocates with
 * the collector off. */
static zv_pointer stable_error_info(zv_scheme *sc, zv_pointer info) {
  if (!info || !is_pair(info)) return stable_cell(sc, info);

  zv_int n, mu;
  count_list_pairs(info, &n, &mu);

  bool needed = false;
  zv_pointer p = info;
  for (zv_int i = 0; i < n && !needed; i++, p = cdr(p))
    needed = is_unheap(p) || is_wrapper_cell(sc, car(p)) || is_scratch_list(car(p));
  if (!needed) return info;

  return copy_list_pairs(sc, info, n, mu, [sc](zv_pointer x) { return stable_element(sc, x); });
}

/* Room for the frames the error path pushes. It never grows the stack: the
 * error may be that it cannot grow (the margin past the growth trigger
 * always holds a few frames). */
static inline bool stack_has_room(zv_scheme *sc) {
  return sc->stack_end + 4 * FRAME_WORDS <= sc->stack_start + sc->stack_size;
}

/* An upper bound on the cells that stable_error_info(info) and
 * stable_cell(type) take: 0 when nothing needs copying. */
static zv_int stable_error_cells(zv_scheme *sc, zv_pointer type, zv_pointer info) {
  zv_int cells = is_wrapper_cell(sc, type) ? 1 : 0;
  if (!info || !is_pair(info)) return cells + (is_wrapper_cell(sc, info) ? 1 : 0);
  zv_int n, mu;
  count_list_pairs(info, &n, &mu);
  zv_int total = n;
  bool needed = false;
  zv_pointer p = info;
  for (zv_int i = 0; i < n; i++, p = cdr(p)) {
    zv_pointer x = car(p);
    if (is_scratch_list(x)) {
      zv_int m, mu2;
      count_list_pairs(x, &m, &mu2);
      total += 2 * m; /* its pairs and a fresh cell for each element */
      needed = true;
    } else if (is_wrapper_cell(sc, x)) {
      total++;
      needed = true;
    } else if (is_unheap(p))
      needed = true;
  }
  return needed ? cells + total : cells;
}

/* Cells the error path takes with the collector off after the copy: the
 * location's file name and integers, the closure made for a catch handler. */
constexpr zv_int ERROR_PATH_CELLS = 8;

/* The error path allocates with the collector off (the copied info is held
 * by nothing the collector sees until it is recorded), and the allocation
 * trigger then grows the heap instead of collecting. A loop that catches
 * many errors would hit the trigger there again and again, and the heap
 * would grow with every such hit. So when the free cells would not cover
 * those allocations, collect first, with type and info held in a frame. */
static void make_room_for_error(zv_scheme *sc, zv_pointer type, zv_pointer info) {
  if (sc->gc_off || !sc->stack || !stack_has_room(sc)) return;
  zv_int need = stable_error_cells(sc, type, info) + ERROR_PATH_CELLS;
  if (free_heap_size(sc) > need + GC_TRIGGER_SIZE) return;
  push_stack(sc, OP_GC_PROTECT, info ? info : sc->nil, type ? type : sc->nil);
  make_room_before_gc_off(sc, need);
  sc->stack_end -= FRAME_WORDS;
}

/* An allocation that fails while info is being copied raises again; the
 * nested raise must not copy, and must give back the collector switch. */
static thread_local struct {
  zv_scheme *sc;
  bool gc_off;
} copying_info = {nullptr, false};


/* The print-length the report raised, to be given back if printing the
 * message raises an error of its own. */
static thread_local struct {
  zv_scheme *sc;
  zv_int saved;
} report_print_length = {nullptr, 0};

/* ---- small helpers ---- */


zv_pointer error_list_2(zv_scheme *sc, zv_pointer a, zv_pointer b) {
  bool old = sc->gc_off;
  sc->gc_off = true;
  zv_pointer r = cons(sc, a, cons(sc, b, sc->nil));
  sc->gc_off = old;
  return r;
}

static zv_pointer error_list_3(zv_scheme *sc, zv_pointer a, zv_pointer b, zv_pointer c) {
  bool old = sc->gc_off;
  sc->gc_off = true;
  zv_pointer r = cons(sc, a, cons(sc, b, cons(sc, c, sc->nil)));
  sc->gc_off = old;
  return r;
}

static inline void set_owlet_value(zv_pointer slot, zv_pointer v) {
  if (slot && is_slot(slot)) slot_set_value(slot, v);
}

static inline zv_pointer owlet_value(zv_scheme *sc, zv_pointer slot) {
  return (slot && is_slot(slot)) ? slot_value(slot) : sc->F;
}

/* The line and position slots hold integers changed in place; a shared
 * integer found there is replaced instead. */
static void set_owlet_integer(zv_scheme *sc, zv_pointer slot, zv_int n) {
  if (!slot || !is_slot(slot)) return;
  zv_pointer x = slot_value(slot);
  if (is_integer(x) && has_flag(x, T_MUTABLE) && is_unheap(x))
    set_integer(x, n);
  else {
    bool old = sc->gc_off;
    sc->gc_off = true;
    slot_set_value(slot, make_mutable_integer(sc, n));
    sc->gc_off = old;
  }
}

/* ---- the error let ---- */

/* A mutable integer outside the heap, freed with the interpreter. */
static zv_pointer owlet_integer(zv_scheme *sc) {
  zv_pointer p = alloc_pointer(sc);
  set_full_type(p, T_INTEGER | T_MUTABLE | T_UNHEAP);
  set_integer(p, 0);
  return p;
}

void init_owlet(zv_scheme *sc) {
  zv_pointer e = make_let(sc, sc->nil);
  sc->owlet = e;
  sc->error_type = add_slot_checked_with_id(sc, e, make_symbol(sc, "error-type"), sc->F);
  sc->error_data = add_slot_checked_with_id(sc, e, make_symbol(sc, "error-data"), sc->F);
  sc->error_code = add_slot_checked_with_id(sc, e, make_symbol(sc, "error-code"), sc->F);
  sc->error_line = add_slot_checked_with_id(sc, e, make_symbol(sc, "error-line"), owlet_integer(sc));
  sc->error_file = add_slot_checked_with_id(sc, e, make_symbol(sc, "error-file"), sc->F);
  sc->error_position = add_slot_checked_with_id(sc, e, make_symbol(sc, "error-position"), owlet_integer(sc));
  sc->error_history = add_slot_checked_with_id(sc, e, make_symbol(sc, "error-history"), sc->F);
  sc->last_error_line = 0;
}

/* ---- where the error happened ---- */

static_assert(OP_READ_LIST == 487 && OP_READ_DONE == 498, "the reader's steps");

void fill_error_location(zv_scheme *sc) {
  zv_pointer port = sc->input_port;
  if (port && is_input_port(port) &&
      (is_loader_port(port) || (sc->cur_op >= OP_READ_LIST && sc->cur_op <= OP_READ_DONE))) {
    set_owlet_integer(sc, sc->error_line, zv_int(port_line_number(port)));
    set_owlet_integer(sc, sc->error_position, port_position(port));
    /* a copy: the port's name goes with the port, and the slot must keep it */
    const char *name = port_filename(port);
    zv_pointer file = nil_string;
    if (name) {
      bool old = sc->gc_off;
      sc->gc_off = true;
      file = make_string_with_length(sc, name, port_filename_length(port));
      sc->gc_off = old;
    }
    set_owlet_value(sc->error_file, file);
  } else {
    set_owlet_integer(sc, sc->error_line, 0);
    set_owlet_integer(sc, sc->error_position, 0);
    set_owlet_value(sc->error_file, sc->F);
  }
}

/* The pair of code that carries a source location: code itself, else the
 * first element pair that does (the walk stops at a cycle). */
static zv_pointer located_pair(zv_pointer code) {
  if (pair_has_location(code)) return code;
  zv_pointer slow = code, p = code;
  while (is_pair(p)) {
    if (is_pair(car(p)) && pair_has_location(car(p))) return car(p);
    p = cdr(p);
    if (!is_pair(p)) break;
    if (is_pair(car(p)) && pair_has_location(car(p))) return car(p);
    p = cdr(p);
    slow = cdr(slow);
    if (p == slow) break;
  }
  return nullptr;
}

static void record_location(zv_scheme *sc, zv_pointer code) {
  if (is_pair(code)) {
    zv_pointer lp = located_pair(code);
    if (lp) {
      uint64_t loc = pair_location(lp);
      uint32_t line = location_line(loc);
      if (line != 0 && int32_t(line) != sc->last_error_line) {
        uint32_t file = location_file(loc);
        sc->last_error_line = int32_t(line);
        set_owlet_integer(sc, sc->error_line, zv_int(line));
        set_owlet_integer(sc, sc->error_position, zv_int(location_position(loc)));
        set_owlet_value(sc->error_file, (sc->file_names && int32_t(file) <= sc->file_names_top)
                                            ? sc->file_names[file]
                                            : sc->F);
        return;
      }
    }
  }
  fill_error_location(sc);
}

/* ---- the truncated printed form ---- */

zv_pointer object_to_truncated_string(zv_scheme *sc, zv_pointer p, zv_int len) {
  /* a print this one runs inside (as the heap-growth report may) keeps its limit */
  zv_int old_max = sc->objstr_max_len;
  sc->objstr_max_len = len + 2;
  zv_pointer s = object_to_string(sc, p, false);
  sc->objstr_max_len = old_max;
  zv_int slen = string_length(s);
  if (slen > len) {
    char *t = string_value(s);
    zv_int end = -1;
    for (zv_int i = len - 4; i >= len / 2; i--)
      if (white_space[uint8_t(t[i])]) {
        memcpy(t + i, "...", 3);
        end = i + 3;
        break;
      }
    if (end < 0) {
      if (len >= 4) {
        memcpy(t + len - 4, "...", 3);
        end = len - 1;
      } else
        end = (len < 0) ? 0 : len;
    }
    t[end] = '\0';
    s->object.string.length = end;
  }
  return s;
}

/* ---- the report ---- */

/* The output port for the report: the error port, or the standard error
 * port when that is unusable (which then stays the error port); null when
 * neither can be written. */
static zv_pointer report_port(zv_scheme *sc) {
  zv_pointer port = sc->error_port;
  if (!port || !is_output_port(port) || port_is_closed(port)) {
    sc->error_port = sc->standard_error;
    port = sc->standard_error;
  }
  return (port && is_output_port(port) && !port_is_closed(port)) ? port : nullptr;
}

static void report_message(zv_scheme *sc, zv_pointer port, zv_pointer type, zv_pointer info) {
  zv_int saved = sc->print_length;
  if (saved < 32) {
    report_print_length.sc = sc;
    report_print_length.saved = saved;
    sc->print_length = 32;
  }
  zv_pointer ctrl = is_pair(info) ? car(info) : nullptr;
  if (ctrl && is_string(ctrl) && type != sc->format_error_symbol &&
      memchr(string_value(ctrl), '~', size_t(string_length(ctrl)))) {
    zv_int len = string_length(ctrl);
    block_t *b = mallocate(sc, size_t(len) + 8);
    char *buf = (char *)b->dx.data;
    buf[0] = '\n';
    buf[1] = ';';
    memcpy(buf + 2, string_value(ctrl), size_t(len));
    buf[len + 2] = '\0';
    format_to_port(sc, port, buf, cdr(info), len + 2);
    liberate(sc, b);
  } else
    format_to_port(sc, port, "\n;~S ~S", error_list_2(sc, type, info), 7);
  if (saved < 32) sc->print_length = saved;
  report_print_length.sc = nullptr;
}

/* An input port read from something other than the standard input. */
static bool is_reported_input_port(zv_pointer p) {
  return p && is_input_port(p) && port_file(p) != stdin && !port_is_closed(p);
}

static void report_location(zv_scheme *sc, zv_pointer port, zv_pointer code) {
  zv_pointer file = owlet_value(sc, sc->error_file);
  if (is_string(file)) {
    write_newline(sc, port);
    zv_pointer cut = object_to_truncated_string(sc, code, 40);
    bool old = sc->gc_off;
    sc->gc_off = true;
    format_to_port(sc, port, ";    ~A\n", cons(sc, cut, sc->nil), 8);
    sc->gc_off = old;
    format_to_port(sc, port, ";    ~A, line ~D, position: ~D\n",
                   error_list_3(sc, file, owlet_value(sc, sc->error_line), owlet_value(sc, sc->error_position)), 31);
    return;
  }
  zv_pointer in = sc->input_port;
  if (is_reported_input_port(in)) {
    zv_int line = zv_int(port_line_number(in));
    zv_pointer eline = owlet_value(sc, sc->error_line);
    if (port_filename(in))
      format_to_port(sc, port, "\n;  ~A[~D]",
                     error_list_2(sc, wrap_string(sc, port_filename(in), port_filename_length(in)),
                                  make_integer(sc, line)),
                     10);
    else if (line > 0 && is_integer(eline) && integer(eline) > 0)
      format_to_port(sc, port, "\n;  line ~D", error_list_2(sc, make_integer(sc, line), sc->nil), 10);
    else if (sc->input_port_stack_loc > 0) {
      zv_pointer last = sc->input_port_stack[sc->input_port_stack_loc - 1];
      if (is_reported_input_port(last) && port_filename(last))
        format_to_port(sc, port, "\n;  ~A[~D]",
                       error_list_2(sc, wrap_string(sc, port_filename(last), port_filename_length(last)),
                                    make_integer(sc, zv_int(port_line_number(last)))),
                       10);
    }
    write_newline(sc, port);
    return;
  }
  if (sc->zv_call_name) {
    const char *name = sc->zv_call_name;
    sc->zv_call_name = nullptr;
    if (sc->zv_call_file && sc->zv_call_line >= 0)
      format_to_port(sc, port, "\n;  ~A ~A[~D]",
                     error_list_3(sc, text(sc, name), text(sc, sc->zv_call_file),
                                  make_integer(sc, sc->zv_call_line)),
                     13);
  }
  write_newline(sc, port);
}

/* The report's stack trace, laid out by (*zv* 'stacktrace-defaults). */
static void report_stacktrace(zv_scheme *sc, zv_pointer port) {
  zv_int v[4] = {3, 45, 80, 45};
  bool as_comment = true;
  zv_pointer d = sc->stacktrace_defaults;
  for (int i = 0; i < 4 && d && is_pair(d); i++, d = cdr(d))
    if (is_integer(car(d))) v[i] = integer(car(d));
  if (d && is_pair(d)) as_comment = (car(d) != sc->F);
  zv_pointer s = stacktrace_1(sc, v[0], v[1], v[2], v[3], as_comment);
  if (string_length(s) > 0) {
    port_pf(port)->write_string(sc, string_value(s), string_length(s), port);
    port_pf(port)->write_character(sc, '\n', port);
  }
}

/* ---- raising ---- */

/* A report in progress. An error raised while a report prints (a message
 * that fails to format, a printer out of stack) is reported in turn, but a
 * third level is not: that one gets a bare line, and an error while that
 * line is written gets nothing, so a failure that repeats itself cannot
 * recurse without end. Nested raises run deeper on the C
 * stack than the zv_error that began the report; a record left by a report
 * that a jump abandoned is recognized by its frame lying below the caller. */
static thread_local struct {
  zv_scheme *sc;
  uintptr_t frame;
  int depth;
} reporting = {nullptr, 0, 0};

void leave_abandoned_report(zv_scheme *sc, const sigjmp_buf *target) {
  out_of_memory_left(sc, target);
  growth_raise_left(sc, target);
  /* the target buffer lives in its entry's frame: above the report, the
   * jump ends the report; below it, the report goes on after the jump */
  if (reporting.sc == sc && uintptr_t(target) > reporting.frame) {
    reporting.sc = nullptr;
    reporting.depth = 0;
  }
}

static void print_report(zv_scheme *sc, zv_pointer type, zv_pointer info, zv_pointer code, uintptr_t here) {
  if (reporting.sc == sc && here >= reporting.frame) reporting.sc = nullptr; /* abandoned */
  if (reporting.sc != sc) {
    reporting.sc = sc;
    reporting.frame = here;
    reporting.depth = 0;
  }
  zv_pointer port = report_port(sc);
  if (!port || reporting.depth > 2) return; /* the bare line itself failed */
  if (reporting.depth == 2) {
    /* whole strings only: a port's character writer may need stack room */
    const char *name = error_type_name(type);
    reporting.depth++;
    port_pf(port)->write_string(sc, "\n;", 2, port);
    port_pf(port)->write_string(sc, name, zv_int(strlen(name)), port);
    port_pf(port)->write_string(sc, "\n", 1, port);
    reporting.depth--;
    return;
  }
  reporting.depth++;
  report_message(sc, port, type, info);
  report_location(sc, port, code);
  report_stacktrace(sc, port);
  if (--reporting.depth == 0) reporting.sc = nullptr;
}

/* The way out of an error that nothing caught, after its report or its
 * *error-hook* run alike: through the innermost jump point as ERROR_JUMP,
 * which every entry hands on to the next outer one, so that the outermost
 * entry returns the error's type and no C code after a failed nested call
 * runs. With inputs, the input frames the walk kept are unwound first. */
[[noreturn]] static void leave_uncaught_error(zv_scheme *sc, bool inputs) {
  if (inputs) unwind_kept_input_frames(sc);
  leave_abandoned_report(sc, sc->goto_start);
  siglongjmp(*sc->goto_start, ERROR_JUMP);
}

zv_pointer zv_error(zv_scheme *sc, zv_pointer type, zv_pointer info) {
  /* An error raised inside a collection (by a host method or an allocation
   * failure) leaves the collector's state consistent before unwinding. */
  gc_abandon(sc);

  restore_unbound_variable_hook(sc);

  /* The argument offset of a multi-argument arithmetic call that this error
   * interrupts: the next call must count from its own first argument. */
  sc->error_argnum = 0;

  /* An error raised while the report printed its message. */
  if (report_print_length.sc == sc) {
    sc->print_length = report_print_length.saved;
    report_print_length.sc = nullptr;
  }

  /* Release the reusable argument list last handed out. */
  if (sc->current_safe_list > 0) {
    zv_pointer lst = sc->safe_lists[sc->current_safe_list];
    if (lst && is_pair(lst)) clear_flag(lst, T_IN_USE);
    sc->current_safe_list = 0;
  }

  /* Out of memory, the copy would allocate where allocation just failed;
   * that error's info holds only constant texts anyway. */
  if (copying_info.sc == sc) {
    sc->gc_off = copying_info.gc_off;
    copying_info.sc = nullptr;
  } else if (sc->heap_size > 0 && !(type && type == sc->out_of_memory_symbol)) {
    if (!sc->curlet || !is_let(sc->curlet)) sc->curlet = sc->nil;
    make_room_for_error(sc, type, info);
    copying_info.sc = sc;
    copying_info.gc_off = sc->gc_off;
    sc->gc_off = true;
    type = stable_cell(sc, type);
    info = stable_error_info(sc, info);
    sc->gc_off = copying_info.gc_off;
    copying_info.sc = nullptr;
  }

  bool reset_hook = false;
  zv_pointer code = (sc->cur_code && is_pair(sc->cur_code)) ? car(sc->cur_code) : sc->nil;

  /* Whatever the printer or format left half done is given back. */
  printer_reset_after_error(sc);
  sc->has_openlets = true;
  sc->value = type;

  /* Record the error. */
  set_owlet_value(sc->error_type, type);
  set_owlet_value(sc->error_data, info);
  if (!sc->curlet || !is_let(sc->curlet)) sc->curlet = sc->nil;
  if (sc->owlet) let_set_outlet(sc->owlet, sc->curlet);
  set_owlet_value(sc->error_code, code);
  set_owlet_value(sc->error_history, (sc->cur_code && is_pair(sc->cur_code)) ? sc->cur_code : sc->F);

  /* Recording goes on in the other ring; the one in use stays as error-history. */
  if (sc->cur_code && sc->cur_code != sc->history_sink && sc->eval_history1 && sc->eval_history2) {
    zv_pointer ring = sc->using_history1 ? sc->eval_history2 : sc->eval_history1;
    sc->using_history1 = !sc->using_history1;
    sc->cur_code = ring;
    zv_pointer p = ring;
    do {
      set_car(p, sc->nil);
      p = cdr(p);
    } while (is_pair(p) && p != ring);
  }

  if (sc->owlet) record_location(sc, code);

  /* Unwind: type and info stay visible to the collector in a frame of their
   * own while the handlers (and later the hook and the report) run. */
  int64_t guard_depth = -1;
  if (sc->stack && stack_has_room(sc)) {
    guard_depth = stack_depth(sc);
    push_stack(sc, OP_GC_PROTECT, info, type);
    sc->error_hook_ran = false;
    if (catch_walk(sc, type, info, &reset_hook)) {
      release_safe_lists_above(sc, stack_depth(sc));
      if (sc->longjmp_ok && sc->goto_start) {
        leave_abandoned_report(sc, sc->goto_start);
        siglongjmp(*sc->goto_start, CATCH_JUMP);
      }
      /* No C entry can resume the evaluation the handler prepared. */
      return type;
    }
  }

  /* Nothing caught it: the hook's functions run (and no report is printed);
   * a let-temporarily frame may have run them already, with its temporary
   * values in place, and the error is then not reported either. */
  sc->uncaught_errors++;
  zv_pointer funcs = hook_function_list(sc, sc->error_hook);
  if (guard_depth >= 0 && sc->error_hook_ran) {
    sc->error_hook_ran = false;
  } else if (!reset_hook && funcs && is_pair(funcs) && sc->let_temp_hook && is_any_closure(sc->let_temp_hook) &&
      stack_has_room(sc)) {
    set_hook_function_list(sc, sc->error_hook, sc->nil);
    set_hook_function_list(sc, sc->let_temp_hook, funcs);
    /* the frame's args word keeps the type: the entry that ends the run
     * returns it, as it does after a report */
    push_stack(sc, OP_ERROR_HOOK_QUIT, type, funcs);
    sc->code = sc->let_temp_hook;
    sc->args = error_list_2(sc, type, info);
    eval(sc, OP_APPLY);
    /* op_error_hook_quit returned: there is no jump point, and the frames
     * the hook ran on are gone */
  } else {
    sc->reported_errors++;
    if (sc->owlet)
      print_report(sc, type, info, code, uintptr_t(__builtin_frame_address(0)));
    else if (!(sc->longjmp_ok && sc->goto_start))
      fprintf(stderr, "\n;%s (before the interpreter was set up)\n", error_type_name(type));
  }
  sc->value = type;
  sc->cur_op = OP_ERROR_QUIT;

  /* nothing allocates from here on: the guard frame goes, and the stack is
   * as the error found it */
  if (guard_depth >= 0 && stack_depth(sc) == guard_depth + FRAME_WORDS && sc->stack_end[-4] == type &&
      word_to_op(sc->stack_end[-1]) == OP_GC_PROTECT)
    sc->stack_end -= FRAME_WORDS;
  if (sc->longjmp_ok && sc->goto_start) leave_uncaught_error(sc, guard_depth >= 0);
  return type;
}

extern "C" zv_int zv_reported_errors(zv_scheme *sc) { return sc->reported_errors; }
extern "C" zv_int zv_uncaught_errors(zv_scheme *sc) { return sc->uncaught_errors; }
static void write_to_stderr(const char *line) {
  ssize_t written = write(STDERR_FILENO, line, strlen(line));
  (void)written;
}

void raise_returned(const char *raiser) {
  char line[256];
  snprintf(line, sizeof line, "\nzv: %s: a raise returned where no jump point was held; stopping\n",
           raiser ? raiser : "?");
  write_to_stderr(line);
  abort();
}

[[noreturn]] void abandon_without_memory(zv_scheme *sc, bool reported) {
  if (!reported) write_to_stderr("\n;out-of-memory: no memory left to handle the error\n");
  sc->out_of_memory_frame = 0;
  sc->uncaught_errors++;
  sc->reported_errors++;
  if (sc->longjmp_ok && sc->goto_start) {
    gc_abandon(sc);
    printer_reset_after_error(sc);
    set_owlet_value(sc->error_type, sc->out_of_memory_symbol);
    sc->value = sc->out_of_memory_symbol;
    sc->cur_op = OP_ERROR_QUIT;
    leave_abandoned_report(sc, sc->goto_start);
    siglongjmp(*sc->goto_start, ERROR_JUMP);
  }
  write_to_stderr(";out-of-memory outside any evaluation: stopping\n");
  abort();
}

/* ---- the end of an *error-hook* run ---- */

void op_error_hook_quit(zv_scheme *sc) {
  sc->value = sc->args;
  set_hook_function_list(sc, sc->error_hook, sc->code);
  set_hook_function_list(sc, sc->let_temp_hook, sc->nil);
  sc->cur_op = OP_ERROR_QUIT;
  /* the error leaves as it does after a report; the error's loads end here
   * too (their input frames were kept for the hook) */
  if (sc->longjmp_ok && sc->goto_start) leave_uncaught_error(sc, true);
}

/* ---- errors the evaluator raises ---- */

zv_pointer improper_arglist_error(zv_scheme *sc) {
  zv_pointer f = pop_op_stack(sc);
  if (is_null(sc->args))
    return zv_error(sc, sc->syntax_error_symbol,
                    set_elist_3(sc, text(sc, "attempt to evaluate (~S . ~S)?"), f, sc->code));
  sc->args = proper_list_reverse_in_place(sc, sc->args);
  return zv_error(sc, sc->syntax_error_symbol,
                  set_elist_4(sc, text(sc, "attempt to evaluate (~S ~S . ~S)?"), f, sc->args, sc->code));
}

/* ---- warnings ---- */

void zv_warn(zv_scheme *sc, zv_int len, const char *ctrl, ...) {
  if (sc->error_port == sc->F || sc->muffle_warnings || len <= 0) return;
  va_list ap, counting;
  va_start(ap, ctrl);
  /* the buffer holds no more than the text: len only cuts it */
  va_copy(counting, ap);
  int needed = vsnprintf(nullptr, 0, ctrl, counting);
  va_end(counting);
  if (zv_int(needed) < len) len = zv_int(needed) + 1;
  block_t *b = (needed > 0) ? mallocate_or_null(sc, size_t(len)) : nullptr;
  if (!b) {
    va_end(ap);
    return;
  }
  char *buf = (char *)b->dx.data;
  buf[0] = '\0';
  int n = vsnprintf(buf, size_t(len), ctrl, ap);
  va_end(ap);
  if (n > 0) {
    zv_int count = (n < len) ? zv_int(n) : len - 1;
    zv_pointer port = sc->error_port;
    if (port && is_output_port(port) && port_is_closed(port)) {
      sc->error_port = sc->standard_error;
      port = sc->error_port;
    }
    if (port && is_output_port(port) && !port_is_closed(port))
      port_pf(port)->write_string(sc, buf, count, port);
    else if (!port) /* no ports yet */
      fwrite(buf, 1, size_t(count), stderr);
  }
  liberate(sc, b);
}

/* ---- built-ins ---- */

zv_pointer g_error(zv_scheme *sc, zv_pointer args) {
  if (is_null(args)) return zv_error(sc, sc->nil, sc->nil);
  if (is_string(car(args))) {
    zv_error(sc, sc->no_catch_symbol, args);
    return sc->unspecified;
  }
  return zv_error(sc, car(args), cdr(args));
}

/* The owlet's list values are copied, and the numbers and strings in them
 * too, so that a program that changes the copy leaves the owlet alone. */
zv_pointer g_owlet(zv_scheme *sc, zv_pointer) {
  if (!sc->owlet) return sc->nil;
  bool old = sc->gc_off;
  zv_pointer hist = owlet_value(sc, sc->error_history);
  if (is_pair(hist)) cull_history(sc, hist);
  sc->gc_off = true;
  zv_pointer e = let_copy(sc, sc->owlet);
  for (zv_pointer s = let_slots(e); s; s = next_slot(s)) {
    zv_pointer v = slot_value(s);
    if (!is_pair(v)) continue;
    v = copy_any_list(sc, v);
    slot_set_value(s, v);
    zv_pointer slow = v, p = v;
    for (bool step = false; is_pair(p); step = !step) {
      zv_pointer x = car(p);
      if (is_integer(x))
        set_car(p, make_integer(sc, integer(x)));
      else if (type(x) == T_REAL)
        set_car(p, zv_make_real(sc, real(x)));
      else if (is_string(x))
        set_car(p, make_string_with_length(sc, string_value(x), string_length(x)));
      p = cdr(p);
      if (step) slow = cdr(slow);
      if (p == slow || p == v) break;
    }
  }
  sc->gc_off = old;
  return e;
}
