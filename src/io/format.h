/* format: the directive interpreter, its entry points (format, its four
 * call-site variants and their chooser, zv_format, format_to_port), and the
 * helpers that the procedure writers of write_procs.cpp share with the
 * evaluator (find_closure, closure_name, pair_append).
 *
 * Process start-up calls init_format_tables once (message strings, the
 * collector's root step for the format levels); zv_init calls
 * init_format_data and zv_free calls free_format_data. */
#ifndef ZV_IO_FORMAT_H
#define ZV_IO_FORMAT_H

#include <stdint.h>

#include "core/cell.h"
#include "core/scheme.h"

/* ---- the state of one nesting level ---- */

/* One record per nesting level of format: a format called while another
 * runs (from a print method, or the body of a ~{ loop) uses the next level.
 * Records are made on first use of their level and kept for the life of the
 * interpreter. A level whose call may still be running (its owner frame lies
 * above the new call's on the machine stack) is never handed out again, even
 * when an error caught inside a method has reset format_depth meanwhile. */
struct format_data_t {
  zv_int loc;            /* characters this level wrote (plain text, strings, pads); the error caret is loc + 20 */
  zv_int ctr;            /* arguments consumed, compared with print-length by ~| */
  zv_pointer args;       /* arguments not yet consumed */
  zv_pointer orig_str;   /* the control string object for error messages, or null */
  zv_pointer curly_arg;  /* the list a ~{ loop walks, () otherwise (the collector marks it) */
  zv_pointer port;       /* the format port collecting a result string, or null */
  zv_pointer strport;    /* the format port measuring one argument when columnizing, or null */
  const void *owner;     /* C frame of the call using the level; null once it returned */
};

/* Process start-up, under the start-up lock: the message strings and the
 * collector's root step for the format levels. Idempotent. */
void init_format_tables(void);
/* 8 empty levels, format_depth -1; free_format_data releases every level. */
void init_format_data(zv_scheme *sc);
void free_format_data(zv_scheme *sc);

/* ---- the directive interpreter ---- */

/* Interprets len bytes of the control text str (len <= 0: measured with
 * strlen) with the argument list args. port: the output port, or #f when only
 * a result is wanted. next_arg: null for a complete call (arguments left over
 * are an error), else where a ~{ body stores the arguments it left.
 * with_result: the text is also collected and returned as a new string (and
 * still written to port when that is an output port); otherwise the result is
 * #f. columnized: ~A ~S ~W ~$ output is measured so that ~T sees it.
 * orig_str: the control string object for error messages, or null. */
zv_pointer format_to_port_1(zv_scheme *sc, zv_pointer port, const char *str, zv_pointer args, zv_pointer *next_arg,
                            bool with_result, bool columnized, zv_int len, zv_pointer orig_str);

/* Output that keeps format_column (and the level's loc) up to date. */
void format_append_char(zv_scheme *sc, char c, zv_pointer port);
void format_append_newline(zv_scheme *sc, zv_pointer port);
void format_append_string(zv_scheme *sc, format_data_t *fdat, const char *str, zv_int len, zv_pointer port);
void format_append_chars(zv_scheme *sc, format_data_t *fdat, char pad, zv_int n, zv_pointer port);

/* ---- entry points ---- */

/* (format out str . args): out #f gives the string, #t writes it to the
 * current output port and returns it, an output port (or () for the current
 * one) is written to and gives #f. */
zv_pointer g_format(zv_scheme *sc, zv_pointer args);
/* The call-site variants: destination literal #f; literal control string
 * without ~T; literal control string without any ~ and no arguments;
 * (format #f "~A" x). */
zv_pointer g_format_f(zv_scheme *sc, zv_pointer args);
zv_pointer g_format_no_column(zv_scheme *sc, zv_pointer args);
zv_pointer g_format_just_control_string(zv_scheme *sc, zv_pointer args);
zv_pointer g_format_as_objstr(zv_scheme *sc, zv_pointer args);
/* format's chooser: one of the variants above, or f itself. May rewrite a
 * literal control string whose only directive is a final ~% in place. */
zv_pointer format_chooser(zv_scheme *sc, zv_pointer f, int32_t args, zv_pointer expr, bool ops);
/* The text holds a ~T directive (possibly with digit and N parameters). */
bool is_columnizing(const char *str);
/* Formats the C text str with args straight onto port; nothing when port is
 * #f. Does not reset format_column. */
void format_to_port(zv_scheme *sc, zv_pointer port, const char *str, zv_pointer args, zv_int len);

/* ---- helpers of the procedure writers (write_procs.cpp) ---- */

/* The symbol under which closure c is bound, seen from let e outward (a
 * function's own name in its funclet first), or (). */
zv_pointer find_closure(zv_scheme *sc, zv_pointer c, zv_pointer e);
/* A symbol naming closure c, else the expression being evaluated, else c. */
zv_pointer closure_name(zv_scheme *sc, zv_pointer c);
/* A fresh copy of the pairs of list a ending in b (a dotted tail of a is
 * dropped); a itself is unchanged. */
zv_pointer pair_append(zv_scheme *sc, zv_pointer a, zv_pointer b);

#endif
