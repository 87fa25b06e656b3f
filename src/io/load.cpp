/* Reading and loading: read, load and eval-string, the C entries that read
 * a datum or load a file or string for the host, the search for a source
 * file along *load-path*, and the evaluator steps that read and evaluate
 * form after form. Nothing here reads recursively: each entry pushes frames
 * and lets the evaluator loop run the reader's steps and the forms. */
#include "io/read.h"

#include <errno.h>
#include <setjmp.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/blocks.h"
#include "core/cell.h"
#include "core/constants.h"
#include "core/error.h"
#include "core/lets.h"
#include "core/opcodes.h"
#include "core/protect.h"
#include "core/scratch.h"
#include "core/stacks.h"
#include "core/symbols.h"
#include "core/text.h"
#include "data/lists.h"
#include "data/string_ops.h"
#include "data/strings.h"
#include "eval/eval.h"
#include "eval/eval_internal.h"
#include "eval/values.h"
#include "io/ports.h"
#include "io/tokens.h"


/* Writes all four words of a frame. */
static inline void push_frame(zv_scheme *sc, opcode_t op, zv_pointer code, zv_pointer let, zv_pointer args) {
  zv_pointer *e = sc->stack_end;
  e[0] = code;
  e[1] = let;
  e[2] = args;
  e[3] = op_to_word(op);
  sc->stack_end = e + FRAME_WORDS;
}

/* The let a load or an evaluation runs in: () (the top level) for the
 * rootlet and for anything that is not a let. */
static inline zv_pointer let_or_top_level(zv_scheme *sc, zv_pointer e) {
  return (is_let(e) && !is_rootlet(sc, e)) ? e : sc->nil;
}

static bool is_directory(const char *name) {
  struct stat st;
  return stat(name, &st) == 0 && S_ISDIR(st.st_mode);
}

/* ---- jump points of the C entries ---- */

struct jump_state_t {
  sigjmp_buf *goto_start;
  bool longjmp_ok;
  int32_t setjmp_loc;
  int32_t eval_runs; /* as it was when the point was set: a jump leaves the runs above it */
};

static inline jump_state_t save_jump_state(zv_scheme *sc) {
  return {sc->goto_start, sc->longjmp_ok, sc->setjmp_loc, sc->eval_runs};
}

static inline void restore_jump_state(zv_scheme *sc, const jump_state_t &j) {
  sc->goto_start = j.goto_start;
  sc->longjmp_ok = j.longjmp_ok;
  sc->setjmp_loc = j.setjmp_loc;
  sc->eval_runs = j.eval_runs;
}

/* Pops the input port stack back to depth entries: an error that unwound
 * through a barrier frame may already have popped the entry's port. */
static void pop_input_ports_to(zv_scheme *sc, uint32_t depth) {
  while (sc->input_port_stack_loc > depth) pop_input_port(sc);
}

/* ---- read ---- */

/* A datum from an input function port's callback. */
static zv_pointer read_function_port(zv_scheme *sc, zv_pointer port) {
  port_input_function_t f = port_port(port)->input_function;
  if (!f) return wrong_type_error_nr(sc, sc->read_symbol, 0, port, an_input_port_string);
  zv_pointer x = f(sc, ZV_READ, port);
  if (is_multiple_value(x)) {
    clear_flag(x, T_VALUES);
    return zv_error(sc, sc->bad_result_symbol, set_elist_2(sc, text(sc, "input-function-port read returned: ~S"), x));
  }
  return x;
}

zv_pointer g_read(zv_scheme *sc, zv_pointer args) {
  zv_pointer port;
  if (is_pair(args))
    port = car(args);
  else {
    port = input_port_if_not_loading(sc);
    if (!port) return eof_object;
  }
  if (!is_input_port(port))
    return method_or_bust_with_type_one_arg_p(sc, port, sc->read_symbol, an_input_port_string);
  /* a closed string port has no text left: without this it would read as
   * the end of input */
  if (port_is_closed(port)) return wrong_type_error_nr(sc, sc->read_symbol, 0, port, an_open_port_string);
  if (is_function_port(port)) return read_function_port(sc, port);
  if (is_string_port(port) && port_position(port) >= port_data_size(port)) return eof_object;
  push_input_port(sc, port);
  check_stack_size(sc);
  push_frame(sc, OP_READ_DONE, sc->code, sc->curlet, sc->nil);
  push_frame(sc, OP_READ_INTERNAL, sc->code, sc->curlet, sc->nil);
  return port;
}

zv_pointer read_port_reporting_errors(zv_scheme *sc, zv_pointer port, bool *failed) {
  *failed = false;
  if (!is_input_port(port)) {
    *failed = true;
    return wrong_type_error_nr(sc, sc->read_symbol, 0, port, an_input_port_string);
  }
  if (is_function_port(port)) return read_function_port(sc, port);

  zv_pointer const kept_let = sc->curlet;
  uint32_t const port_depth = sc->input_port_stack_loc;
  sc->curlet = sc->nil;
  push_input_port(sc, port);

  const jump_state_t saved = save_jump_state(sc);
  const int64_t base = stack_depth(sc);
  /* inside an evaluation, C code waits beneath this run (a reader hook) */
  const int64_t kept = saved.longjmp_ok ? keep_lent_lists(sc) : -1;
  sigjmp_buf jb;
  volatile int outcome = NO_JUMP;
  sc->longjmp_ok = true;
  sc->setjmp_loc = READ_SET_JUMP;
  sc->goto_start = &jb;
  int j = sigsetjmp(jb, 1);
  if (j != NO_JUMP) sc->eval_runs = saved.eval_runs;
  switch (j) {
  case NO_JUMP:
    /* The barrier keeps the caller's let reachable while the read runs;
     * an error unwinding through it closes and pops the port. */
    check_stack_size(sc);
    push_frame(sc, OP_BARRIER, sc->code, kept_let, port);
    sc->cur_op = OP_EVAL_DONE;
    push_stack_direct(sc, OP_EVAL_DONE);
    eval(sc, OP_READ_INTERNAL);
    break;
  case ERROR_JUMP:
    outcome = ERROR_JUMP;
    break;
  default:
    if (jump_passes_entry(sc, j, base, saved.longjmp_ok, saved.goto_start)) {
      /* a catch beneath the read took it (a reader hook's error, say):
       * the read is abandoned, and the outer entry resumes the catch */
      pop_input_ports_to(sc, port_depth);
      restore_jump_state(sc, saved);
      pass_jump_outward(sc, j, saved.goto_start);
    }
    if (kept >= 0) landed_at_kept(sc, kept);
    eval(sc, sc->cur_op);
    break;
  }
  bool errored = (outcome == ERROR_JUMP);
  if (!errored) {
    if (sc->tok == TOKEN_EOF) sc->value = eof_object;
    if (sc->cur_op == OP_EVAL_DONE && stack_depth(sc) >= FRAME_WORDS && stack_top_op(sc) == OP_BARRIER)
      pop_stack(sc);
  }
  pop_input_ports_to(sc, port_depth);
  sc->curlet = kept_let;
  restore_jump_state(sc, saved);
  if (kept >= 0) give_back_lent_lists(sc, kept);
  if (outcome == ERROR_JUMP && saved.longjmp_ok) siglongjmp(*saved.goto_start, ERROR_JUMP);
  *failed = errored;
  return sc->value;
}

extern "C" zv_pointer zv_read(zv_scheme *sc, zv_pointer port) {
  bool failed;
  return read_port_reporting_errors(sc, port, &failed);
}

/* ---- finding a source file ---- */

extern "C" zv_pointer zv_load_path(zv_scheme *sc) { return zv_symbol_value(sc, sc->load_path_symbol); }

extern "C" zv_pointer zv_add_to_load_path(zv_scheme *sc, const char *dir) {
  sc->temp6 = dir ? make_string_with_length(sc, dir, zv_int(strlen(dir))) : nil_string;
  zv_pointer lst = cons(sc, sc->temp6, zv_load_path(sc));
  sc->temp6 = sc->nil;
  zv_symbol_set_value(sc, sc->load_path_symbol, lst);
  return lst;
}

/* The first existing dir/filename along *load-path*, written into path (a
 * buffer of size bytes); false when none exists. Elements that are not
 * non-empty strings are skipped, and a list that comes round again is
 * walked once. */
static bool search_load_path(zv_scheme *sc, const char *filename, char *path, size_t size) {
  zv_pointer lst = zv_load_path(sc), slow = lst;
  for (bool advance = false; is_pair(lst); advance = !advance) {
    zv_pointer dir = car(lst);
    if (is_string(dir) && string_length(dir) > 0) {
      const char *d = string_value(dir);
      path[0] = '\0';
      if (d[string_length(dir) - 1] == '/')
        catstrs(path, size, d, filename, (char *)nullptr);
      else
        catstrs(path, size, d, "/", filename, (char *)nullptr);
      if (access(path, F_OK) == 0) return true;
    }
    lst = cdr(lst);
    if (advance) slow = cdr(slow);
    if (lst == slow) break;
  }
  return false;
}

/* *load-hook*, when it has functions, is told the name of the file about to
 * be loaded. */
static void run_load_hook(zv_scheme *sc, const char *name) {
  if (!hook_has_functions(sc, sc->load_hook)) return;
  sc->temp6 = make_string_with_length(sc, name, zv_int(strlen(name)));
  sc->temp6 = cons(sc, sc->temp6, sc->nil);
  apply_from_c(sc, sc->load_hook, sc->temp6, RUN_USED);
  sc->temp6 = sc->nil;
}

/* The whole file as the loader's port, made the current input port and
 * entered in the file-name table under name. */
static zv_pointer open_loader_port(zv_scheme *sc, FILE *fp, const char *name) {
  zv_pointer port = read_file(sc, fp, name, -1, "load");
  set_loader_port(port);
  sc->temp6 = port;
  push_input_port(sc, port);
  sc->temp6 = sc->nil;
  port_port(port)->file_number = uint32_t(remember_file_name(sc, name));
  return port;
}

zv_pointer load_file_1(zv_scheme *sc, const char *filename) {
  if (!filename) return nullptr;
  block_t *b = nullptr; /* holds the name found when it is not filename */
  const char *name = filename;
  FILE *fp = fopen(filename, "r");
  if (!fp) {
    const char *home;
    if (filename[0] == '~' && filename[1] == '/' && (home = getenv("HOME")) != nullptr) {
      size_t hlen = strlen(home), flen = strlen(filename);
      b = mallocate(sc, hlen + flen);
      char *expanded = (char *)b->dx.data;
      memcpy(expanded, home, hlen);
      memcpy(expanded + hlen, filename + 1, flen); /* from the slash, with the NUL */
      fp = fopen(expanded, "r");
      if (fp)
        name = expanded;
      else {
        int err = errno;
        liberate(sc, b);
        b = nullptr;
        errno = err;
      }
    }
    if (!fp) {
      if (!is_pair(zv_load_path(sc))) return nullptr;
      b = mallocate(sc, 1024);
      char *path = (char *)b->dx.data;
      if (!search_load_path(sc, filename, path, 1024) || !(fp = fopen(path, "r"))) {
        int err = errno;
        liberate(sc, b);
        errno = err;
        return nullptr;
      }
      name = path;
    }
  }

  /* The hook runs before the file is read. It may raise an error, and a
   * stream no port owns yet would then stay open: the stream is closed
   * while the hook runs and opened again afterwards. */
  if (hook_has_functions(sc, sc->load_hook)) {
    fclose(fp);
    bool framed = false;
    if (b) {
      /* the name found outlives the hook in a string of its own */
      zv_pointer copy = make_string_with_length(sc, name, zv_int(strlen(name)));
      check_stack_size(sc);
      gc_protect_via_stack(sc, copy);
      framed = true;
      liberate(sc, b);
      b = nullptr;
      name = string_value(copy);
    }
    run_load_hook(sc, name);
    fp = fopen(name, "r");
    zv_pointer port = fp ? open_loader_port(sc, fp, name) : nullptr;
    if (framed) gc_unprotect_via_stack(sc);
    return port;
  }
  zv_pointer port = open_loader_port(sc, fp, name);
  if (b) liberate(sc, b);
  return port;
}

/* ---- the C load entries ---- */

/* Inside an evaluation (C code called from it loads), the caller's code,
 * let and args wait in a protection frame while the load runs, which moves
 * them, and come back when it ends (run_c_load): the depth of that frame,
 * or -1 outside an evaluation. */
static int64_t keep_callers_registers(zv_scheme *sc) {
  if (!sc->longjmp_ok) return -1;
  check_stack_size(sc);
  const int64_t at = stack_depth(sc);
  push_stack_direct(sc, OP_GC_PROTECT);
  return at;
}

/* Runs the loader frame just pushed (its args word is port, the current
 * input port) to the end of the text, under a jump point of its own. */
/* stack_depth_before: the evaluation stack's depth before the load frame was
 * pushed; an error that ends the load cuts the stack back to it, so the
 * host's next call starts from where this one did. callers_at: inside an
 * evaluation, the depth of the frame that keeps the caller's registers
 * (keep_callers_registers), else -1. */
static zv_pointer run_c_load(zv_scheme *sc, zv_pointer port, uint32_t port_depth, int64_t stack_depth_before,
                             int64_t callers_at) {
  /* The port is closed below even after an error has unwound the frame
   * that held it: it is protected until then. */
  zv_int const loc = zv_gc_protect(sc, port);
  const jump_state_t saved = save_jump_state(sc);
  /* with no entry under way, no step is: no several values wait among
   * operands (see set_operand_values) */
  if (!saved.longjmp_ok) set_operand_values(sc, 0);
  /* inside an evaluation, C code waits beneath this run */
  const int64_t kept = saved.longjmp_ok ? keep_lent_lists(sc) : -1;
  sigjmp_buf jb;
  volatile int outcome = NO_JUMP;
  sc->longjmp_ok = true;
  sc->setjmp_loc = LOAD_SET_JUMP;
  sc->goto_start = &jb;
  int j = sigsetjmp(jb, 1);
  if (j != NO_JUMP) sc->eval_runs = saved.eval_runs;
  switch (j) {
  case NO_JUMP:
    eval(sc, OP_READ_INTERNAL);
    break;
  case ERROR_JUMP:
    outcome = ERROR_JUMP;
    abandon_evaluation(sc, stack_depth_before);
    restore_stack_trigger(sc);
    break;
  default:
    if (jump_passes_entry(sc, j, stack_depth_before, saved.longjmp_ok, saved.goto_start)) {
      /* a catch beneath the load took it: the load is abandoned, its port
       * closed, and the outer entry resumes the catch */
      pop_input_ports_to(sc, port_depth);
      if (is_input_port(port)) zv_close_input_port(sc, port);
      zv_gc_unprotect_at(sc, loc);
      restore_jump_state(sc, saved);
      pass_jump_outward(sc, j, saved.goto_start);
    }
    if (kept >= 0) landed_at_kept(sc, kept);
    eval(sc, sc->cur_op);
    break;
  }
  release_stack_reserve(sc);
  pop_input_ports_to(sc, port_depth);
  if (is_input_port(port)) zv_close_input_port(sc, port);
  zv_gc_unprotect_at(sc, loc);
  restore_jump_state(sc, saved);
  if (kept >= 0) give_back_lent_lists(sc, kept);
  if (outcome == ERROR_JUMP && saved.longjmp_ok) siglongjmp(*saved.goto_start, ERROR_JUMP);
  if (callers_at >= 0 && stack_depth(sc) == callers_at + FRAME_WORDS) pop_own_frame_with_registers(sc);
  /* the last form's values: the host's, or the step's under way */
  if (!saved.longjmp_ok) return host_result(sc, stack_depth_before);
  if (is_multiple_value(sc->value)) sc->value = splice_in_values(sc, sc->value);
  return sc->value;
}

extern "C" zv_pointer zv_load_with_environment(zv_scheme *sc, const char *filename, zv_pointer e) {
  GL_update();
  if (!filename || (sc->zv_let && e == sc->zv_let) || is_directory(filename)) return nullptr;
  uint32_t depth = sc->input_port_stack_loc;
  zv_pointer port = load_file_1(sc, filename);
  if (!port) return nullptr;
  const int64_t callers_at = keep_callers_registers(sc);
  sc->curlet = let_or_top_level(sc, e);
  count_deferred_bindings(sc->curlet);
  check_stack_size(sc);
  const int64_t stack_before = stack_depth(sc);
  push_frame(sc, OP_LOAD_RETURN_IF_EOF, sc->code, sc->curlet, port);
  return run_c_load(sc, port, depth, stack_before, callers_at);
}

extern "C" zv_pointer zv_load(zv_scheme *sc, const char *filename) {
  return zv_load_with_environment(sc, filename, sc->nil);
}

extern "C" zv_pointer zv_load_c_string_with_environment(zv_scheme *sc, const char *content, zv_int bytes,
                                                        zv_pointer e) {
  GL_update();
  if (!content || bytes < 0 || content[bytes] != 0)
    return guard_entry(sc, [=] {
      return zv_error(sc, make_symbol(sc, "bad-data"),
                      set_elist_1(sc, text(sc, "zv_load_c_string content is not terminated")));
    });
  zv_pointer port = open_input_string(sc, content, bytes);
  set_loader_port(port);
  uint32_t depth = sc->input_port_stack_loc;
  push_input_port(sc, port);
  const int64_t callers_at = keep_callers_registers(sc);
  sc->curlet = let_or_top_level(sc, e);
  count_deferred_bindings(sc->curlet);
  check_stack_size(sc);
  const int64_t stack_before = stack_depth(sc);
  push_frame(sc, OP_LOAD_RETURN_IF_EOF, sc->code, sc->curlet, port);
  return run_c_load(sc, port, depth, stack_before, callers_at);
}

extern "C" zv_pointer zv_load_c_string(zv_scheme *sc, const char *content, zv_int bytes) {
  return zv_load_c_string_with_environment(sc, content, bytes, sc->nil);
}

/* ---- load and eval-string ---- */

zv_pointer g_load(zv_scheme *sc, zv_pointer args) {
  zv_pointer file = car(args);
  if (!is_string(file)) return method_or_bust(sc, file, sc->load_symbol, args, T_STRING, 1);
  if (is_pair(cdr(args))) {
    zv_pointer e = cadr(args);
    if (!is_let(e)) return wrong_type_error_nr(sc, sc->load_symbol, 2, e, a_let_string);
    if (sc->zv_let && e == sc->zv_let)
      return zv_error(sc, sc->wrong_type_arg_symbol, set_elist_2(sc, text(sc, "can't load ~S into *zv*"), file));
    count_deferred_bindings(e);
    sc->curlet = is_rootlet(sc, e) ? sc->nil : e;
  } else
    sc->curlet = sc->nil;

  const char *name = string_value(file);
  if (string_length(file) == 0)
    return zv_error(sc, sc->out_of_range_symbol,
                    set_elist_2(sc, text(sc, "load's first argument, ~S, should be a filename"), file));
  if (is_directory(name))
    return zv_error(sc, sc->io_error_symbol, set_elist_2(sc, text(sc, "load: ~S is a directory"), file));
  errno = 0;
  zv_pointer port = load_file_1(sc, name);
  if (!port) return file_error(sc, "load", strerror(errno), name);

  /* The frame's code word says whether the text was used up before its
   * last form ran (#t), so that the end of input is not taken from the
   * reader's token, which that form may have changed by reading. */
  check_stack_size(sc);
  push_frame(sc, OP_LOAD_CLOSE_AND_POP_IF_EOF, sc->F, sc->curlet, sc->F);
  push_frame(sc, OP_READ_INTERNAL, sc->F, sc->curlet, sc->F);
  return sc->unspecified;
}

zv_pointer g_eval_string(zv_scheme *sc, zv_pointer args) {
  zv_pointer str = car(args);
  if (!is_string(str)) return method_or_bust(sc, str, sc->eval_string_symbol, args, T_STRING, 1);
  if (string_length(str) == 0) return sc->F;
  if (is_pair(cdr(args))) {
    zv_pointer e = cadr(args);
    if (!is_let(e)) return wrong_type_error_nr(sc, sc->eval_string_symbol, 2, e, a_let_string);
    count_deferred_bindings(e);
    sc->curlet = is_rootlet(sc, e) ? sc->nil : e;
  }
  check_stack_size(sc);
  push_frame(sc, OP_EVAL_STRING, sc->code, sc->curlet, args);
  push_input_port(sc, open_and_protect_input_string(sc, str));
  push_frame(sc, OP_READ_INTERNAL, sc->code, sc->curlet, sc->nil);
  return sc->F;
}

zv_pointer eval_string_chooser(zv_scheme *sc, zv_pointer f, int32_t, zv_pointer expr, bool) {
  check_for_substring_temp(sc, expr);
  return f;
}

/* ---- the load steps ---- */

goto_t op_load_return_if_eof(zv_scheme *sc) {
  if (sc->tok == TOKEN_EOF) {
    /* the end of the text: the run returns to the C entry */
    sc->current_file = nullptr;
    sc->cur_op = OP_EVAL_DONE;
    return goto_top_no_pop;
  }
  check_stack_size(sc);
  push_frame(sc, OP_LOAD_RETURN_IF_EOF, sc->code, sc->curlet, sc->args);
  push_frame(sc, OP_READ_INTERNAL, sc->code, sc->curlet, sc->args);
  sc->code = sc->value;
  return goto_eval;
}

goto_t op_load_close_and_pop_if_eof(zv_scheme *sc) {
  if (sc->code == sc->T || sc->tok == TOKEN_EOF) {
    zv_close_input_port(sc, sc->input_port);
    pop_input_port(sc);
    sc->current_file = nullptr;
    if (is_multiple_value(sc->value)) sc->value = splice_in_values(sc, sc->value);
    return goto_start;
  }
  check_stack_size(sc);
  zv_pointer pt = sc->input_port;
  if (is_string_port(pt) && port_position(pt) >= port_data_size(pt)) {
    /* nothing left to read: the port is closed once this form has run */
    push_frame(sc, OP_LOAD_CLOSE_AND_POP_IF_EOF, sc->T, sc->curlet, sc->F);
    sc->tok = TOKEN_EOF;
  } else {
    push_frame(sc, OP_LOAD_CLOSE_AND_POP_IF_EOF, sc->F, sc->curlet, sc->F);
    push_frame(sc, OP_READ_INTERNAL, sc->F, sc->curlet, sc->F);
  }
  sc->code = sc->value;
  return goto_eval;
}

goto_t op_eval_string(zv_scheme *sc) {
  zv_pointer pt = sc->input_port;
  while (peek_char(sc, pt) != eof_object) {
    if (token(sc) == TOKEN_EOF) continue; /* only white space and comments were left */
    /* trailing junk: up to 32 bytes of it, from the byte before the position */
    zv_int point = port_position(pt), start = (point > 0) ? point - 1 : 0;
    zv_int len = port_data_size(pt) - start;
    if (len > 32) len = 32;
    if (len < 0) len = 0;
    zv_pointer junk = make_string_with_length(sc, (const char *)port_data(pt) + start, len);
    zv_close_input_port(sc, pt);
    pop_input_port(sc);
    zv_error(sc, sc->read_error_symbol, set_elist_2(sc, text(sc, "eval-string trailing junk: ~S"), junk));
    return goto_start;
  }
  zv_close_input_port(sc, pt);
  pop_input_port(sc);
  sc->code = sc->value;
  set_current_code(sc, sc->code);
  return goto_eval;
}

/* ---- *load-path* and *cload-directory* ---- */

zv_pointer g_load_path_set(zv_scheme *sc, zv_pointer args) {
  zv_pointer value = cadr(args);
  if (is_null(value)) return value;
  if (is_pair(value) && zv_is_proper_list(sc, value)) {
    bool strings = true;
    for (zv_pointer p = value; is_pair(p) && strings; p = cdr(p)) strings = is_string(car(p));
    if (strings) return value;
  }
  return zv_error(sc, sc->wrong_type_arg_symbol, set_elist_2(sc, text(sc, "can't set *load-path* to ~S"), value));
}

zv_pointer g_cload_directory_set(zv_scheme *sc, zv_pointer args) {
  zv_pointer value = cadr(args);
  if (!is_string(value))
    return zv_error(sc, sc->wrong_type_arg_symbol,
                    set_elist_2(sc, text(sc, "can't set *cload-directory* to ~S"), value));
  zv_symbol_set_value(sc, sc->cload_directory_symbol, value);
  if (string_length(value) > 0) zv_add_to_load_path(sc, string_value(value));
  return value;
}

void init_load_path(zv_scheme *sc) {
  zv_pointer dot = make_string_with_length(sc, ".", 1);
  sc->temp6 = dot;
  zv_pointer path = cons(sc, dot, sc->nil);
  sc->temp6 = sc->nil;
  zv_define_variable_with_documentation(
      sc, "*load-path*", path,
      "*load-path* is a list of directories (strings) that the load function searches if it is passed an incomplete "
      "file name");
  zv_define_variable(sc, "*cload-directory*", nil_string);
}
