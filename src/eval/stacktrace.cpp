/* Stack traces and history: the text of the interesting frames of the
 * evaluation stack with notes on their local variables (stacktrace,
 * zv_stacktrace and the error report), and the rings of recently evaluated
 * code with their C interface. */
#include <string.h>

#include "core/blocks.h"
#include "core/cell.h"
#include "core/lets.h"
#include "core/stacks.h"
#include "core/symbols.h"
#include "data/lists.h"
#include "data/numbers.h"
#include "data/strings.h"
#include "eval/error.h"
#include "eval/eval_internal.h"
#include "io/ports.h"
#include "io/printer.h"

/* ---- a growable text in a block ---- */

namespace {
struct text_t {
  block_t *b;
  char *s;
  zv_int len, cap;
};
} // namespace

static void text_init(zv_scheme *sc, text_t *t, zv_int cap) {
  t->b = mallocate(sc, size_t(cap) + 1);
  t->s = (char *)t->b->dx.data;
  t->s[0] = '\0';
  t->len = 0;
  t->cap = cap;
}

static void text_free(zv_scheme *sc, text_t *t) {
  if (t->b) liberate(sc, t->b);
  t->b = nullptr;
  t->s = nullptr;
  t->len = t->cap = 0;
}

static void text_add(zv_scheme *sc, text_t *t, const char *s, zv_int n) {
  if (n <= 0) return;
  if (t->len + n > t->cap) {
    zv_int cap = 2 * (t->len + n);
    t->b = reallocate(sc, t->b, size_t(cap) + 1);
    t->s = (char *)t->b->dx.data;
    t->cap = cap;
  }
  memcpy(t->s + t->len, s, size_t(n));
  t->len += n;
  t->s[t->len] = '\0';
}

static inline void text_add_c(zv_scheme *sc, text_t *t, const char *s) { text_add(sc, t, s, zv_int(strlen(s))); }

static void text_add_blanks(zv_scheme *sc, text_t *t, zv_int n) {
  for (; n > 0; n--) text_add(sc, t, " ", 1);
}

/* A printed form copied at once into a text of its own: the string it came
 * in may go with the next allocation. */
static void text_of_object(zv_scheme *sc, text_t *t, zv_pointer obj, bool use_write) {
  zv_pointer s = object_to_string(sc, obj, use_write);
  text_init(sc, t, string_length(s) + 8);
  text_add(sc, t, string_value(s), string_length(s));
}

/* ---- looking at frames ---- */

/* Some frame whose op word is at loc or below has e as its let. */
static bool stacktrace_find_let(zv_scheme *sc, int64_t loc, zv_pointer e) {
  for (; loc > 0; loc -= FRAME_WORDS)
    if (loc >= 2 && sc->stack_start[loc - 2] == e) return true;
  return false;
}

/* The op index of the topmost OP_ERROR_HOOK_QUIT frame, or -1. */
static int64_t stacktrace_find_error_hook_quit(zv_scheme *sc) {
  for (int64_t i = stack_depth(sc) - 1; i >= 3; i -= FRAME_WORDS)
    if (word_to_op(sc->stack_start[i]) == OP_ERROR_HOOK_QUIT) return i;
  return -1;
}

static bool stacktrace_in_error_handler(zv_scheme *sc, int64_t loc) {
  if (!sc->owlet) return false;
  zv_pointer e = let_outlet(sc->owlet);
  return e == sc->curlet || stacktrace_find_let(sc, FRAME_WORDS * loc - 1, e) ||
         stacktrace_find_error_hook_quit(sc) > 0;
}

/* The name of the function whose let encloses e, or #f. */
static zv_pointer stacktrace_find_caller(zv_scheme *sc, zv_pointer e) {
  for (; e && is_let(e) && e != sc->rootlet; e = let_outlet(e))
    if (is_funclet(e) || has_flag(e, T_MACLET)) return funclet_function(e);
  return sc->F;
}

/* sym names one of *error-hook*'s functions. */
static bool stacktrace_error_hook_function(zv_scheme *sc, zv_pointer sym) {
  if (!sym || !is_symbol(sym)) return false;
  zv_pointer f = zv_symbol_value(sc, sym);
  if (!t_procedure_p[type(f)] && !(is_c_object(f) && has_flag(f, T_SAFE_PROCEDURE))) return false;
  for (zv_pointer p = hook_function_list(sc, sc->error_hook); is_pair(p); p = cdr(p))
    if (car(p) == f) return true;
  return false;
}

/* ---- notes and lines ---- */

/* Adds to notes the values of the local variables that code mentions, each
 * variable once per trace (the interpreter's symbol set remembers them). */
static void stacktrace_walker(zv_scheme *sc, zv_pointer code, zv_pointer e, text_t *notes, zv_int code_cols,
                              zv_int total_cols, zv_int notes_start_col, bool as_comment, int32_t depth) {
  if (is_pair(code)) {
    if (zv_list_length(sc, code) > 0 && depth <= 31) {
      stacktrace_walker(sc, car(code), e, notes, code_cols, total_cols, notes_start_col, as_comment, depth + 1);
      stacktrace_walker(sc, cdr(code), e, notes, code_cols, total_cols, notes_start_col, as_comment, depth + 2);
    }
    return;
  }
  if (!is_symbol(code) || symbol_is_in_list(sc, code) || is_slot(global_slot(code))) return;
  add_symbol_to_list(sc, code);
  zv_pointer val = zv_symbol_local_value(sc, code, e);
  if (!val || val == sc->undefined || is_any_macro(val) || type(val) > T_RANDOM_STATE) return;

  if (notes_start_col < 0) notes_start_col = 50;
  if (notes_start_col > total_cols) notes_start_col = 0;
  zv_int width = total_cols - notes_start_col;

  /* an error while the value prints gives both settings back (printer_reset_after_error) */
  bool old_short = sc->short_print;
  sc->short_print = true;
  zv_int old_length = printer_raise_print_length(sc, (sc->print_length > 4) ? 4 : sc->print_length);
  text_t value;
  text_of_object(sc, &value, val, true);
  sc->short_print = old_short;
  printer_lower_print_length(sc, old_length);
  if (width > 5 && value.len > width) {
    value.len = width - 1;
    memcpy(value.s + value.len - 3, "...", 3);
    value.s[value.len] = '\0';
  }
  const char *name = symbol_name(code);
  zv_int name_len = symbol_name_length(code);
  zv_int len = name_len + 3 + value.len;

  bool note_line;
  if (notes_start_col < code_cols)
    note_line = true;
  else if (!notes->b) {
    note_line = false;
    text_init(sc, notes, len + 8);
    text_add_c(sc, notes, " ; ");
  } else {
    const char *nl = (const char *)memrchr(notes->s, '\n', size_t(notes->len));
    zv_int line = nl ? zv_int(nl - notes->s) : notes->len;
    note_line = (line + len > width);
    if (!note_line) text_add_c(sc, notes, ", ");
  }
  if (note_line) {
    if (!notes->b) text_init(sc, notes, len + notes_start_col + 8);
    text_add_c(sc, notes, "\n");
    if (as_comment) text_add_c(sc, notes, "; ");
    if (notes_start_col <= 80) text_add_blanks(sc, notes, notes_start_col);
    if (!as_comment) text_add_c(sc, notes, " ; ");
  }
  text_add(sc, notes, name, name_len);
  text_add_c(sc, notes, ": ");
  text_add(sc, notes, value.s, value.len);
  text_free(sc, &value);
}

/* One finished line of the trace, appended to out. */
static void stacktrace_add_func(zv_scheme *sc, text_t *out, zv_pointer f, zv_pointer code, const text_t *errstr,
                                const text_t *notes, zv_int code_max, bool as_comment) {
  text_t t;
  text_init(sc, &t, errstr->len + 64);
  if (is_symbol(f) && (!is_pair(code) || f != car(code))) {
    text_add(sc, &t, symbol_name(f), symbol_name_length(f));
    text_add_c(sc, &t, ": ");
    text_add(sc, &t, errstr->s, errstr->len);
  } else if (errstr->len >= 3 && errstr->s[2] == '(') {
    text_add_c(sc, &t, "  ");
    text_add(sc, &t, errstr->s, errstr->len);
  } else
    text_add(sc, &t, errstr->s, errstr->len);

  zv_int start = out->len;
  if (as_comment) text_add_c(sc, out, "; ");
  if (t.len < code_max) {
    text_add(sc, out, t.s, t.len);
    if (notes && notes->b) {
      text_add_blanks(sc, out, (code_max - 1) - (out->len - start));
      text_add(sc, out, notes->s, notes->len);
    }
  } else {
    zv_int keep = code_max - 1;
    text_add(sc, out, t.s, keep - 3);
    text_add_c(sc, out, "...");
    if (notes && notes->b) text_add(sc, out, notes->s, notes->len);
  }
  text_add_c(sc, out, "\n");
  text_free(sc, &t);
}

static bool skipped_frame_text(const text_t *s) {
  return s->len == 0 || strcmp(s->s, "(result)") == 0 || strcmp(s->s, "(#f)") == 0 ||
         strstr(s->s, "(stacktrace)") || strstr(s->s, "(stacktrace ");
}

/* ---- the trace ---- */

zv_pointer stacktrace_1(zv_scheme *sc, zv_int frames_max, zv_int code_cols, zv_int total_cols,
                        zv_int notes_start_col, bool as_comment) {
  /* widths outside these ranges have no sound layout */
  if (code_cols < 9 || code_cols > 1024) code_cols = 50;
  if (total_cols > 2147483647 || total_cols <= code_cols) total_cols = 80;
  if (notes_start_col <= 0 || notes_start_col > 2147483647) notes_start_col = 50;

  clear_symbol_list(sc);
  text_t out;
  text_init(sc, &out, 256);
  int64_t top = stack_depth(sc) / FRAME_WORDS;

  if (stacktrace_in_error_handler(sc, top) && sc->error_code && is_slot(sc->error_code)) {
    zv_pointer err_code = slot_value(sc->error_code);
    if (is_pair(err_code) && !tree_is_cyclic(sc, err_code)) {
      text_t errstr, notes = {nullptr, nullptr, 0, 0};
      text_of_object(sc, &errstr, err_code, false);
      zv_pointer e = let_outlet(sc->owlet);
      zv_pointer f = stacktrace_find_caller(sc, e);
      if (is_let(e) && e != sc->rootlet)
        stacktrace_walker(sc, err_code, e, &notes, code_cols, total_cols, notes_start_col, as_comment, 0);
      stacktrace_add_func(sc, &out, f, err_code, &errstr, &notes, code_cols, as_comment);
      text_free(sc, &errstr);
      text_free(sc, &notes);
    }
  }

  int64_t loc = stacktrace_find_error_hook_quit(sc);
  if (loc >= 0) top = (loc + 1) / FRAME_WORDS;

  zv_int count = 0;
  for (int64_t i = top - 1; i >= 1; i--) {
    /* Every frame may print a long form, and skipped frames are not counted
     * against frames_max: the host hears of each one, as of a dispatch step,
     * so that a host bounding work through GL_update bounds a trace too.
     * Only out is held here; an error raised now loses nothing else. */
    GL_update();
    zv_pointer c = sc->stack_start[FRAME_WORDS * i], e = sc->stack_start[FRAME_WORDS * i + 1];
    /* A protect frame evaluates nothing: its code word holds a value kept
     * there, or what an earlier frame left. */
    if (word_to_op(sc->stack_start[FRAME_WORDS * i + 3]) == OP_GC_PROTECT) continue;
    if (!is_pair(c) || tree_is_cyclic(sc, c)) continue;
    text_t s;
    text_of_object(sc, &s, c, false);
    if (skipped_frame_text(&s)) {
      text_free(sc, &s);
      continue;
    }
    zv_pointer f = stacktrace_find_caller(sc, e);
    if (stacktrace_error_hook_function(sc, f)) {
      text_free(sc, &s);
      continue;
    }
    if (++count > frames_max) {
      text_free(sc, &s);
      break;
    }
    text_t notes = {nullptr, nullptr, 0, 0};
    if (is_let(e) && e != sc->rootlet)
      stacktrace_walker(sc, c, e, &notes, code_cols, total_cols, notes_start_col, as_comment, 0);
    stacktrace_add_func(sc, &out, f, c, &s, &notes, code_cols, as_comment);
    text_free(sc, &notes);
    text_free(sc, &s);
  }

  zv_pointer result = (out.len == 0) ? nil_string : make_string_with_length(sc, out.s, out.len);
  text_free(sc, &out);
  return result;
}

/* The values noted are printed, and an open object's printing method may raise. */
extern "C" zv_pointer zv_stacktrace(zv_scheme *sc) {
  return guard_entry(sc, [=] { return stacktrace_1(sc, 30, 45, 80, 45, false); });
}

/* (stacktrace (max-frames 30) (code-cols 50) (total-cols 80) (note-col 50) as-comment) */
zv_pointer g_stacktrace(zv_scheme *sc, zv_pointer args) {
  zv_int v[4] = {30, 50, 80, 50};
  bool as_comment = false;
  zv_pointer p = args;
  for (int n = 0; n < 4 && is_pair(p); n++, p = cdr(p)) {
    zv_pointer x = car(p);
    if (!is_integer(x)) {
      if (n == 0) return method_or_bust(sc, x, sc->stacktrace_symbol, args, T_INTEGER, 1);
      return wrong_type_error_nr(sc, sc->stacktrace_symbol, n + 1, x, wrap_string(sc, "an integer", 10));
    }
    v[n] = integer(x);
  }
  if (is_pair(p)) {
    zv_pointer x = car(p);
    if (x != sc->T && x != sc->F)
      return wrong_type_error_nr(sc, sc->stacktrace_symbol, 5, x, wrap_string(sc, "boolean", 7));
    as_comment = (x == sc->T);
  }
  if (v[0] <= 0 || v[0] > 2147483647) v[0] = 30;
  if (v[1] < 9 || v[1] > 1024) v[1] = 50;
  if (v[2] > 2147483647 || v[2] <= v[1]) v[2] = 80;
  if (v[3] <= 0 || v[3] > 2147483647) v[3] = 50;
  return stacktrace_1(sc, v[0], v[1], v[2], v[3], as_comment);
}

/* ---- history ---- */

/* A circular list of n permanent pairs whose cars are (). */
static zv_pointer permanent_ring(zv_scheme *sc, zv_int n) {
  zv_pointer first = permanent_cons(sc, sc->nil, sc->nil, PERMANENT_PAIR_TYPE), p = first;
  for (zv_int i = 1; i < n; i++) {
    zv_pointer q = permanent_cons(sc, sc->nil, sc->nil, PERMANENT_PAIR_TYPE);
    set_cdr(p, q);
    p = q;
  }
  set_cdr(p, first);
  return first;
}

void init_history(zv_scheme *sc) {
  zv_int n = (sc->history_size > 0) ? sc->history_size : 8;
  sc->eval_history1 = permanent_ring(sc, n);
  sc->eval_history2 = permanent_ring(sc, n);
  sc->history_pairs = permanent_ring(sc, n);
  zv_pointer p = sc->history_pairs;
  for (zv_int i = 0; i < n; i++, p = cdr(p)) set_car(p, permanent_cons(sc, sc->nil, sc->nil, PERMANENT_PAIR_TYPE));
  sc->history_sink = permanent_ring(sc, 1);
  sc->history_size = n;
  sc->true_history_size = n;
  sc->cur_code = sc->eval_history1;
  sc->old_cur_code = sc->eval_history1;
  sc->using_history1 = true;
}

zv_pointer history_cons(zv_scheme *sc, zv_pointer code, zv_pointer args) {
  zv_pointer p = car(sc->history_pairs);
  sc->history_pairs = cdr(sc->history_pairs);
  set_car(p, code);
  set_cdr(p, args);
  return p;
}

extern "C" zv_pointer zv_add_to_history(zv_scheme *sc, zv_pointer entry) {
  if (sc->cur_code && is_pair(sc->cur_code)) set_current_code(sc, entry);
  return entry;
}

extern "C" zv_pointer zv_history(zv_scheme *sc) {
  return (sc->cur_code == sc->history_sink) ? sc->old_cur_code : sc->cur_code;
}

extern "C" bool zv_history_enabled(zv_scheme *sc) { return sc->cur_code != sc->history_sink; }

extern "C" bool zv_set_history_enabled(zv_scheme *sc, bool enabled) {
  bool was = (sc->cur_code != sc->history_sink);
  if (enabled) {
    if (!was) sc->cur_code = sc->old_cur_code; /* enabling it again keeps the place it has */
  } else if (was) {
    sc->old_cur_code = sc->cur_code;
    sc->cur_code = sc->history_sink;
  }
  return was;
}

zv_pointer cull_history(zv_scheme *sc, zv_pointer code) {
  clear_symbol_list(sc);
  for (const char *name : {"*zv*", "eval", "debug", "trace-in", "trace-out", "dynamic-unwind", "history-enabled"})
    add_symbol_to_list(sc, make_symbol(sc, name));
  zv_pointer p = code;
  do {
    if (tree_set_memq(sc, car(p))) set_car(p, sc->nil);
    p = cdr(p);
  } while (is_pair(p) && p != code);
  return code;
}
