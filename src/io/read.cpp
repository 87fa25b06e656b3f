/* The read driver: builds one datum from the tokens of the current input
 * port without recursing on the C stack. Every construct still open (a
 * list, a dotted tail, a quote, a vector literal) is a frame on the
 * evaluator's stack, and the steps below, run by the evaluator loop, finish
 * one construct each. Also here: the source locations of the lists read,
 * read-time expansions, and the errors of unfinished input. */
#include "io/read.h"

#include <stdio.h> /* snprintf */
#include <string.h>

#include "core/blocks.h"
#include "core/cell.h"
#include "core/constants.h"
#include "core/error.h"
#include "core/heap.h"
#include "core/lets.h"
#include "core/opcodes.h"
#include "core/scratch.h"
#include "core/stacks.h"
#include "core/symbols.h"
#include "data/chars.h"
#include "data/lists.h"
#include "data/numbers.h"
#include "data/strings.h"
#include "data/vectors.h"
#include "eval/error.h"
#include "eval/lambda_star.h"
#include "io/ports.h"
#include "io/printer.h"
#include "io/tokens.h"

/* ---- reader frames ----
 * A reader frame's args word is the one the step reads back; its code and
 * let words are written with the current registers, so that a frame popped
 * by the loop head leaves them as they were. Every push tests for room:
 * input such as ''''...x nests without limit. */

static inline void push_reader_frame(zv_scheme *sc, opcode_t op, zv_pointer args) {
  check_stack_size(sc);
  push_stack(sc, op, args, sc->code);
}

static inline opcode_t top_op(zv_scheme *sc) {
  return (sc->stack_end - sc->stack_start >= FRAME_WORDS) ? stack_top_op(sc) : OP_UNOPT;
}

static inline bool is_vector_step(opcode_t op) {
  return op == OP_READ_VECTOR || op == OP_READ_BYTE_VECTOR || op == OP_READ_INT_VECTOR || op == OP_READ_FLOAT_VECTOR;
}

void back_up_stack(zv_scheme *sc) {
  opcode_t op = top_op(sc);
  if (op == OP_READ_DOT) {
    pop_stack(sc);
    op = top_op(sc);
  }
  if (is_vector_step(op)) {
    pop_stack(sc);
    op = top_op(sc);
  }
  if (op == OP_READ_QUOTE) pop_stack(sc);
}

/* Consumes the current input port's bytes up to and including the next ")". */
static void skip_past_close_paren(zv_scheme *sc) {
  zv_pointer pt = sc->input_port;
  for (int32_t c = inchar(pt); c != ')' && c != -1 && c != 0; c = inchar(pt)) {
  }
}

/* ---- source locations ---- */

void pair_set_current_input_location(zv_scheme *sc, zv_pointer pair) {
  zv_pointer pt = sc->input_port;
  if (pt == sc->standard_input || !is_input_port(pt)) return;
  port_t *p = port_port(pt);
  uint32_t file = p->file_number;
  if (file == 0) {
    /* Only *stdout* is file 0: this port's name, if any, was never entered. */
    if (p->filename && p->filename[0]) {
      file = uint32_t(remember_file_name(sc, p->filename));
      p->file_number = file;
    } else
      file = NO_FILE_NUMBER;
  }
  zv_int position = (is_string_port(pt) && !port_is_closed(pt)) ? port_position(pt) : 0;
  pair_set_location(pair, make_location(p->line_number, file, uint64_t(position)));
}

zv_pointer tree_descend(zv_scheme *sc, zv_pointer p, uint32_t line) {
  if (!is_pair(p)) return nullptr;
  struct item_t {
    zv_pointer p;
    uint32_t line;
  };
  zv_int size = 64, top = 0;
  block_t *b = mallocate(sc, size_t(size) * sizeof(item_t));
  item_t *items = (item_t *)b->dx.data;
  items[top++] = {p, line};
  zv_pointer found = nullptr;
  while (top > 0 && !found) {
    item_t it = items[--top];
    if (!is_pair(it.p)) continue;
    if (pair_has_location(it.p)) {
      uint32_t x = location_line(pair_location(it.p));
      if (x > 0) {
        if (it.line == 0)
          it.line = x;
        else if (x < it.line) {
          found = it.p;
          break;
        }
      }
    }
    if (top + 2 > size) {
      size *= 2;
      b = reallocate(sc, b, size_t(size) * sizeof(item_t));
      items = (item_t *)b->dx.data;
    }
    items[top++] = {cdr(it.p), it.line}; /* the car is searched first */
    items[top++] = {car(it.p), it.line};
  }
  liberate(sc, b);
  return found;
}

/* ---- hooks and the error let ---- */

bool hook_has_functions(zv_scheme *sc, zv_pointer hook) {
  if (!hook || !has_closure_let(hook)) return false;
  zv_pointer slot = symbol_to_local_slot(sc, sc->body_symbol, closure_let(hook));
  return is_slot(slot) && is_pair(slot_value(slot));
}

static void set_owlet_integer(zv_scheme *sc, zv_pointer slot, zv_int n) {
  if (!slot || !is_slot(slot)) return;
  zv_pointer x = slot_value(slot);
  if (is_integer(x) && has_flag(x, T_MUTABLE))
    set_integer(x, n);
  else
    slot_set_value(slot, make_integer(sc, n));
}

/* ---- errors of unfinished input ---- */

/* The input port has text read up to a position above 0. */
static bool port_has_text_before(zv_pointer pt) {
  return is_input_port(pt) && !port_is_closed(pt) && is_string_port(pt) && port_data(pt) && port_position(pt) > 0;
}

zv_pointer missing_close_paren_error(zv_scheme *sc) {
  zv_pointer pt = sc->input_port;
  if (!is_let(sc->curlet) && !is_null(sc->curlet)) sc->curlet = sc->nil;
  const char *filename = is_port(pt) ? port_filename(pt) : nullptr;
  uint32_t line = is_port(pt) ? port_line_number(pt) : 0;
  bool located = filename && line > 0;

  if (hook_has_functions(sc, sc->missing_close_paren_hook)) {
    if (located) {
      set_owlet_integer(sc, sc->error_line, line);
      set_owlet_integer(sc, sc->error_position, is_string_port(pt) ? port_position(pt) : 0);
      if (sc->error_file && is_slot(sc->error_file))
        slot_set_value(sc->error_file, make_string_with_length(sc, filename, zv_int(strlen(filename))));
    }
    sc->temp6 = zv_apply_function(sc, sc->missing_close_paren_hook, sc->nil);
    if (sc->temp6 != sc->unspecified) {
      /* the hook's result is thrown: (throw result) */
      sc->temp6 = cons(sc, sc->temp6, sc->nil);
      return g_throw(sc, sc->temp6);
    }
  }

  /* Where the unfinished form starts: the first earlier-starting subform. */
  zv_pointer note_text = nullptr;
  uint32_t note_line = 0;
  if (is_pair(sc->args)) {
    zv_pointer p = tree_descend(sc, sc->args, 0);
    if (p && is_pair(p) && pair_has_location(p)) {
      note_line = location_line(pair_location(p));
      note_text = object_to_truncated_string(sc, p, 40);
      sc->temp6 = note_text;
    }
  }
  char note[160];
  note[0] = '\0';
  if (note_text)
    snprintf(note, sizeof(note), ";  current form awaiting a close paren starts around line %u: %s", note_line,
             string_value(note_text));

  const char *current_file = sc->current_file ? sc->current_file : "";
  char *msg;
  int n;
  block_t *b = nullptr;
  for (int pass = 0; pass < 2; pass++) {
    size_t cap = b ? size_t(b->size) : 0;
    msg = b ? (char *)b->dx.data : nullptr;
    if (located) {
      if (note_text)
        n = snprintf(msg, cap, "missing close paren, %s[%u], last top-level form at %s[%lld]\n%s", filename, line,
                     current_file, (long long)sc->current_line, note);
      else
        n = snprintf(msg, cap, "missing close paren, %s[%u], last top-level form at %s[%lld]", filename, line,
                     current_file, (long long)sc->current_line);
    } else if (note_text)
      n = snprintf(msg, cap, "missing close paren\n%s\n", note);
    else if (port_has_text_before(pt)) {
      zv_int pos = port_position(pt), start = (pos > 40) ? pos - 40 : 0;
      if (pos > port_data_size(pt)) pos = port_data_size(pt);
      n = snprintf(msg, cap, "missing close paren: %.*s", int(pos - start), (const char *)port_data(pt) + start);
    } else
      n = snprintf(msg, cap, "missing close paren");
    if (pass == 0) b = mallocate(sc, size_t(n > 0 ? n : 0) + 1);
  }
  zv_pointer str = make_string_with_length(sc, (const char *)b->dx.data, zv_int(n));
  liberate(sc, b);
  sc->temp6 = sc->nil;
  return zv_error(sc, sc->read_error_symbol, set_elist_1(sc, str));
}

/* "," directly followed by ")": the unquote frame just pushed goes again. */
static zv_pointer stray_comma_error(zv_scheme *sc) {
  sc->stack_end -= FRAME_WORDS;
  zv_pointer pt = sc->input_port;
  if (port_has_text_before(pt)) {
    zv_int pos = port_position(pt);
    if (pos > port_data_size(pt)) pos = port_data_size(pt);
    zv_int start = (pos > 40) ? pos - 40 : 0;
    /* "at \"..." (7 bytes), the text, "..." (3 bytes) */
    zv_int len = pos - start + 10;
    block_t *b = mallocate(sc, size_t(len) + 1);
    char *msg = (char *)b->dx.data;
    memcpy(msg, "at \"...", 7);
    memcpy(msg + 7, port_data(pt) + start, size_t(pos - start));
    memcpy(msg + 7 + (pos - start), "...", 3);
    zv_pointer str = make_string_with_length(sc, msg, len);
    liberate(sc, b);
    return zv_error(sc, sc->read_error_symbol, set_elist_1(sc, str));
  }
  return read_error(sc, "stray comma before ')'?");
}

/* ---- the driver ---- */

zv_pointer read_expression(zv_scheme *sc) {
  for (;;) {
    zv_pointer pt = sc->input_port;
    switch (sc->tok) {
    case TOKEN_EOF:
      return eof_object;

    case TOKEN_BYTE_VECTOR:
      push_reader_frame(sc, OP_READ_BYTE_VECTOR, sc->w);
      goto OPEN_LIST;
    case TOKEN_INT_VECTOR:
      push_reader_frame(sc, OP_READ_INT_VECTOR, sc->w);
      goto OPEN_LIST;
    case TOKEN_FLOAT_VECTOR:
      push_reader_frame(sc, OP_READ_FLOAT_VECTOR, sc->w);
      goto OPEN_LIST;
    case TOKEN_VECTOR:
      push_reader_frame(sc, OP_READ_VECTOR, sc->w);
      [[fallthrough]];
    case TOKEN_LEFT_PAREN:
    OPEN_LIST:
      sc->tok = token(sc);
      switch (sc->tok) {
      case TOKEN_EOF:
        return missing_close_paren_error(sc);
      case TOKEN_DOT:
        back_up_stack(sc);
        skip_past_close_paren(sc);
        return read_error(sc, "stray dot after '('?");
      case TOKEN_RIGHT_PAREN:
        return sc->nil;
      default:
        push_reader_frame(sc, OP_READ_LIST, sc->nil);
        continue;
      }

    case TOKEN_RIGHT_PAREN:
      back_up_stack(sc);
      return read_error(sc, "unexpected close paren");

    case TOKEN_DOT:
      back_up_stack(sc);
      skip_past_close_paren(sc);
      return read_error(sc, "stray dot in list?");

    case TOKEN_ATOM:
      return port_pf(pt)->read_name(sc, pt);

    case TOKEN_QUOTE:
      push_reader_frame(sc, OP_READ_QUOTE, sc->nil);
      sc->tok = token(sc);
      continue;

    case TOKEN_DOUBLE_QUOTE:
      read_double_quote(sc);
      return sc->value;

    case TOKEN_BACK_QUOTE:
      sc->tok = token(sc);
      push_reader_frame(sc, OP_READ_QUASIQUOTE, sc->nil);
      continue;

    case TOKEN_COMMA:
      push_reader_frame(sc, OP_READ_UNQUOTE, sc->nil);
      sc->tok = token(sc);
      if (sc->tok == TOKEN_RIGHT_PAREN) return stray_comma_error(sc);
      if (sc->tok == TOKEN_EOF) {
        sc->stack_end -= FRAME_WORDS;
        return read_error(sc, "stray comma at the end of the input?");
      }
      continue;

    case TOKEN_AT_MARK:
      push_reader_frame(sc, OP_READ_APPLY_VALUES, sc->nil);
      sc->tok = token(sc);
      continue;

    case TOKEN_SHARP_CONST:
      return port_pf(pt)->read_sharp(sc, pt);

    default:
      return read_error(sc, "unknown token");
    }
  }
}

/* ---- read-time expansions ---- */

void transfer_macro_info(zv_scheme *sc, zv_pointer mac) {
  zv_pointer e = sc->curlet, body = closure_body(mac);
  if (has_flag(mac, T_PAIR_MACRO_SET)) {
    set_flag(e, T_MACLET);
    e->object.envr.edat.efnc.function = opt2(body);
  }
  if (is_pair(body) && pair_has_location(body)) {
    uint64_t loc = pair_location(body);
    e->object.envr.edat.efnc.line = location_line(loc);
    e->object.envr.edat.efnc.file = location_file(loc);
    set_flag(e, T_HAS_LET_FILE);
  }
}

/* value is a list just read whose car is a symbol marked as an expansion.
 * True when the expansion's macro is now to run (*next says where); false
 * when the list stays as it was read. */
static bool op_expansion(zv_scheme *sc, goto_t *next) {
  zv_pointer sym = car(sc->value);
  if (stack_depth(sc) < FRAME_WORDS) return false;
  opcode_t op = stack_top_op(sc);
  if (op == OP_READ_QUOTE || op == OP_READ_VECTOR) return false;
  zv_pointer before = sc->stack_end[-2]; /* the enclosing list's elements, newest first */
  if (is_pair(before)) {
    zv_pointer x = car(before);
    if (x == sc->quote_symbol || x == sc->macroexpand_symbol || x == sc->define_expansion_symbol ||
        x == sc->define_expansion_star_symbol)
      return false;
  }
  if (!is_let(sc->curlet)) sc->curlet = sc->nil;
  zv_pointer slot = (symbol_id(sym) == 0 || is_null(sc->curlet)) ? global_slot(sym) : lookup_slot_from(sym, sc->curlet);
  zv_pointer mac = is_slot(slot) ? slot_value(slot) : sc->undefined;
  if (!((type(mac) == T_MACRO || type(mac) == T_MACRO_STAR) && has_flag(mac, T_EXPANSION))) {
    clear_flag(sym, T_EXPANSION); /* for good: never tested again */
    return false;
  }
  sc->code = mac;
  sc->args = cdr(sc->value);
  check_stack_size(sc);
  push_stack(sc, OP_EXPANSION, sc->nil, sc->code);
  sc->curlet = make_let(sc, closure_let(mac));
  transfer_macro_info(sc, mac);
  if (type(mac) == T_MACRO_STAR) {
    apply_macro_star_1(sc);
    *next = goto_begin;
    return true;
  }
  *next = goto_apply_lambda;
  return true;
}

/* ---- the list steps ---- */

enum read_point_t { POINT_READ_LIST, POINT_READ_NEXT, POINT_READ_TOK, POINT_POP_READ_LIST };

/* The continuation points of a list being read: READ_LIST adds value to the
 * open list, READ_NEXT takes the next character, READ_C dispatches on it,
 * READ_TOK on a token, POP_READ_LIST hands a finished datum to the enclosing
 * list. Atoms, strings and nested lists are read here without returning to
 * the loop; a frame is pushed only for each construct left open. */
static goto_t read_loop(zv_scheme *sc, read_point_t point) {
  zv_pointer pt;
  int32_t c;
  switch (point) {
  case POINT_READ_LIST:
    goto READ_LIST;
  case POINT_READ_NEXT:
    goto READ_NEXT;
  case POINT_READ_TOK:
    goto READ_TOK;
  case POINT_POP_READ_LIST:
    goto POP_READ_LIST;
  }

POP_READ_LIST:
  /* the top frame is an OP_READ_LIST reader frame */
  sc->stack_end -= FRAME_WORDS;
  sc->args = sc->stack_end[2];
  if (is_null(sc->args)) {
    /* value is the first element of the list that frame stood for */
    sc->args = cons(sc, sc->value, sc->nil);
    pair_set_current_input_location(sc, sc->args);
    goto READ_NEXT;
  }

READ_LIST:
  sc->args = cons(sc, sc->value, sc->args);

READ_NEXT:
  pt = sc->input_port;
  c = port_pf(pt)->read_white_space(sc, pt);

READ_C:
  pt = sc->input_port;
  switch (c) {
  case '(': {
    int32_t c2 = port_pf(pt)->read_white_space(sc, pt);
    switch (c2) {
    case '(':
      sc->tok = TOKEN_LEFT_PAREN;
      goto NESTED;
    case '\'':
      sc->tok = TOKEN_QUOTE;
      goto NESTED;
    case '`':
      sc->tok = TOKEN_BACK_QUOTE;
      goto NESTED;
    case '"':
      sc->tok = TOKEN_DOUBLE_QUOTE;
      goto NESTED;
    case '#':
      sc->tok = read_sharp(sc, pt);
      goto FIRST_TOKEN;
    case ',':
      sc->tok = read_comma(sc, pt);
      goto FIRST_TOKEN;
    case ';':
      sc->tok = port_pf(pt)->read_semicolon(sc, pt);
      goto FIRST_TOKEN;
    case '.':
      sc->tok = read_dot(sc, pt);
      goto FIRST_TOKEN;
    case ')':
      sc->value = sc->nil;
      goto READ_LIST;
    case -1:
    case 0:
      sc->tok = TOKEN_EOF;
      goto MISSING;
    default:
      sc->strbuf[0] = (char)c2;
      goto FIRST_NAME;
    }
  }
  case ')':
    sc->tok = TOKEN_RIGHT_PAREN;
    goto READ_TOK;
  case '\'':
    sc->tok = TOKEN_QUOTE;
    push_reader_frame(sc, OP_READ_LIST, sc->args);
    sc->value = read_expression(sc);
    return goto_start;
  case ',':
    sc->tok = read_comma(sc, pt);
    push_reader_frame(sc, OP_READ_LIST, sc->args);
    sc->value = read_expression(sc);
    return goto_start;
  case '`':
    sc->tok = TOKEN_BACK_QUOTE;
    push_reader_frame(sc, OP_READ_LIST, sc->args);
    sc->value = read_expression(sc);
    goto FINISH;
  case '"':
    sc->tok = TOKEN_DOUBLE_QUOTE;
    read_double_quote(sc);
    goto READ_LIST;
  case '#':
    sc->tok = read_sharp(sc, pt);
    goto READ_TOK;
  case ';':
    sc->tok = port_pf(pt)->read_semicolon(sc, pt);
    goto READ_TOK;
  case '.':
    sc->tok = read_dot(sc, pt);
    goto READ_TOK;
  case -1:
  case 0:
    goto MISSING;
  default:
    sc->strbuf[0] = (char)c;
    sc->value = port_pf(pt)->read_name(sc, pt);
    goto READ_LIST;
  }

FIRST_TOKEN:
  /* the first token of an inner list, from a token function */
  switch (sc->tok) {
  case TOKEN_ATOM:
    goto FIRST_NAME;
  case TOKEN_RIGHT_PAREN:
    sc->value = sc->nil;
    goto READ_LIST;
  case TOKEN_DOT:
    skip_past_close_paren(sc);
    read_error(sc, "stray dot after '('?");
    return goto_start;
  case TOKEN_EOF:
    goto MISSING;
  default:
    goto NESTED;
  }

FIRST_NAME:
  /* an inner list whose first element is a name: it starts as (name) */
  push_reader_frame(sc, OP_READ_LIST, sc->args);
  pt = sc->input_port;
  sc->value = port_pf(pt)->read_name(sc, pt);
  sc->args = cons(sc, sc->value, sc->nil);
  pair_set_current_input_location(sc, sc->args);
  pt = sc->input_port;
  c = port_pf(pt)->read_white_space(sc, pt);
  goto READ_C;

NESTED:
  /* an inner list whose first element is itself a construct */
  push_reader_frame(sc, OP_READ_LIST, sc->args);
  push_reader_frame(sc, OP_READ_LIST, sc->nil);
  sc->value = read_expression(sc);
  goto FINISH;

READ_TOK:
  pt = sc->input_port;
  switch (sc->tok) {
  case TOKEN_SHARP_CONST:
    sc->value = port_pf(pt)->read_sharp(sc, pt);
    if (sc->value == sc->no_value) {
      /* a *#readers* function that produced nothing */
      sc->tok = token(sc);
      goto READ_TOK;
    }
    goto READ_LIST;
  case TOKEN_EOF:
    goto MISSING;
  case TOKEN_RIGHT_PAREN:
    goto CLOSE;
  case TOKEN_DOT:
    push_reader_frame(sc, OP_READ_DOT, sc->args);
    sc->tok = token(sc);
    sc->value = read_expression(sc);
    goto FINISH;
  case TOKEN_ATOM:
    sc->value = port_pf(pt)->read_name(sc, pt);
    goto READ_LIST;
  case TOKEN_DOUBLE_QUOTE:
    read_double_quote(sc);
    goto READ_LIST;
  default:
    push_reader_frame(sc, OP_READ_LIST, sc->args);
    sc->value = read_expression(sc);
    goto FINISH;
  }

CLOSE:
  /* newest first until now: the first pair read (with its location) becomes the head */
  sc->value = reverse_in_place_unchecked(sc, sc->nil, sc->args);
  if (sc->is_expanding && is_pair(sc->value) && is_symbol(car(sc->value)) && has_flag(car(sc->value), T_EXPANSION) &&
      !is_keyword(car(sc->value))) {
    goto_t next;
    if (op_expansion(sc, &next)) return next;
  }

FINISH:
  /* the reader's finish: an enclosing list takes the datum at once */
  if (top_op(sc) == OP_READ_LIST) goto POP_READ_LIST;
  return goto_start;

MISSING:
  missing_close_paren_error(sc);
  /* only when nothing took the error's jump: the run ends */
  sc->cur_op = OP_EVAL_DONE;
  return goto_top_no_pop;
}

goto_t op_read_list(zv_scheme *sc) { return read_loop(sc, POINT_READ_LIST); }
goto_t op_read_next(zv_scheme *sc) { return read_loop(sc, POINT_READ_NEXT); }
goto_t read_tok(zv_scheme *sc) { return read_loop(sc, POINT_READ_TOK); }
goto_t pop_read_list(zv_scheme *sc) {
  return (top_op(sc) == OP_READ_LIST) ? read_loop(sc, POINT_POP_READ_LIST) : goto_start;
}

/* ---- the steps that finish one construct ---- */

static inline goto_t reader_finish(zv_scheme *sc) {
  return (top_op(sc) == OP_READ_LIST) ? read_loop(sc, POINT_POP_READ_LIST) : goto_start;
}

goto_t op_read_dot(zv_scheme *sc) {
  token_t t = token(sc);
  sc->tok = t;
  if (t == TOKEN_RIGHT_PAREN) {
    /* (a b . c): the datum after the dot ends the list */
    sc->value = reverse_in_place_unchecked(sc, sc->value, sc->args);
    return reader_finish(sc);
  }
  if (is_pair(sc->value)) {
    /* (a . (b c) d) reads as (a b c d) */
    for (zv_pointer p = sc->value; is_pair(p); p = cdr(p)) sc->args = cons(sc, car(p), sc->args);
    return read_loop(sc, POINT_READ_TOK);
  }
  back_up_stack(sc);
  read_error(sc, "stray dot?");
  return goto_start;
}

goto_t op_read_quote(zv_scheme *sc) {
  zv_pointer x = sc->value;
  /* the shared empty string is never written: every interpreter uses it */
  if (sc->safety > 1 && (is_pair(x) || is_any_vector(x) || (is_string(x) && x != nil_string))) set_immutable(x);
  sc->value = cons(sc, sc->value, sc->nil);
  sc->value = cons(sc, sc->quote_symbol, sc->value);
  return reader_finish(sc);
}

goto_t op_read_quasiquote(zv_scheme *sc) {
  sc->value = g_quasiquote_1(sc, sc->value, false);
  return reader_finish(sc);
}

goto_t op_read_unquote(zv_scheme *sc) {
  if (is_symbol(sc->value) || is_pair(sc->value)) {
    sc->value = cons(sc, sc->value, sc->nil);
    sc->value = cons(sc, sc->unquote_symbol, sc->value);
  }
  return reader_finish(sc);
}

goto_t op_read_apply_values(zv_scheme *sc) {
  sc->value = cons(sc, sc->value, sc->nil);
  sc->value = cons(sc, sc->apply_values_symbol, sc->value);
  sc->value = cons(sc, sc->value, sc->nil);
  sc->value = cons(sc, sc->unquote_symbol, sc->value);
  return reader_finish(sc);
}

/* A vector literal from its element list (value) and dimension count (the
 * frame's args); literal names the syntax in messages ("#i(...)"). */
static goto_t read_vector_step(zv_scheme *sc, zv_function make,
                               zv_pointer (*make_shaped)(zv_scheme *sc, zv_int count, zv_pointer data)) {
  zv_pointer dims = sc->args;
  if (!is_integer(dims) || integer(dims) == 1)
    sc->value = make(sc, sc->value);
  else
    sc->value = make_shaped(sc, integer(dims), sc->value);
  if (sc->safety > 1 && is_any_vector(sc->value)) set_immutable(sc->value);
  return reader_finish(sc);
}

goto_t op_read_vector(zv_scheme *sc) { return read_vector_step(sc, g_vector, g_multivector); }
goto_t op_read_byte_vector(zv_scheme *sc) { return read_vector_step(sc, g_byte_vector, g_byte_multivector); }
goto_t op_read_int_vector(zv_scheme *sc) { return read_vector_step(sc, g_int_vector, g_int_multivector); }
goto_t op_read_float_vector(zv_scheme *sc) { return read_vector_step(sc, g_float_vector, g_float_multivector); }

/* ---- reading one datum ---- */

goto_t op_read_internal(zv_scheme *sc) {
  zv_pointer pt = sc->input_port;
  if (port_is_closed(pt)) {
    const char *msg = is_loader_port(pt) ? "load input port is closed!" : "read input port is closed!";
    zv_error(sc, sc->read_error_symbol, set_elist_1(sc, make_string_with_length(sc, msg, zv_int(strlen(msg)))));
    return goto_start;
  }
  if (!port_pf(pt)->read_white_space) {
    /* a port the reader has no operations for (a function port) */
    wrong_type_error_nr(sc, sc->read_symbol, 0, pt, an_input_port_string);
    return goto_start;
  }
  sc->tok = token(sc);
  switch (sc->tok) {
  case TOKEN_EOF:
    return goto_start;
  case TOKEN_RIGHT_PAREN:
    read_error(sc, "unexpected close paren");
    return goto_start;
  case TOKEN_COMMA:
    read_error(sc, "unexpected comma");
    return goto_start;
  default:
    sc->value = read_expression(sc);
    pt = sc->input_port;
    sc->current_line = port_line_number(pt);
    sc->current_file = port_filename(pt);
    return goto_start;
  }
}

goto_t op_read_done(zv_scheme *sc) {
  pop_input_port(sc);
  if (sc->tok == TOKEN_EOF) sc->value = eof_object;
  sc->current_file = nullptr;
  return goto_start;
}
