/* The reader's character level: the tokenizer, the white-space, comment,
 * name and "#" operations that readable input port tables hold, string
 * literals, and the read errors that report the port's context.
 *
 * The read driver calls token and, by token, the port's read_name and
 * read_sharp operations and read_double_quote. zv_init calls
 * init_singletons once the symbol table and the small integers exist. */
#ifndef ZV_IO_TOKENS_H
#define ZV_IO_TOKENS_H

#include <stdint.h>

#include "core/scheme.h"

/* ---- the tokenizer (tokens.cpp) ---- */

/* The next token of the current input port. A name's or sharp constant's
 * first byte is left in strbuf[0]; vector tokens leave their dimension
 * count in sc->w. Runs of comments are skipped without nesting calls. */
token_t token(zv_scheme *sc);
/* After ".": TOKEN_DOT for a lone dot, else TOKEN_ATOM (".5", "...", .a). */
token_t read_dot(zv_scheme *sc, zv_pointer pt);
/* After ",": TOKEN_AT_MARK for ",@", else TOKEN_COMMA. */
token_t read_comma(zv_scheme *sc, zv_pointer pt);

/* Fills the cache of one-byte names read from string ports: 0 to 9 for the
 * digits and the symbols + - * / < > =; other entries fill on first use. */
void init_singletons(zv_scheme *sc);

/* ---- operations of the readable input port tables (tokens.cpp) ---- */

/* The first byte that is not white space (consumed), or -1 at the end. A
 * string port's NUL (its terminator or one inside the text) ends its input:
 * the position goes to the end and 0 is returned. */
int32_t file_read_white_space(zv_scheme *sc, zv_pointer pt);
int32_t terminated_string_read_white_space(zv_scheme *sc, zv_pointer pt);
/* Skip a ";" comment; the token after it. */
token_t file_read_semicolon(zv_scheme *sc, zv_pointer pt);
token_t string_read_semicolon(zv_scheme *sc, zv_pointer pt);
/* The symbol or number named by strbuf[0] and the bytes that follow. */
zv_pointer file_read_name(zv_scheme *sc, zv_pointer pt);
/* Files read whole: converts in place in the port's own text. */
zv_pointer string_read_name(zv_scheme *sc, zv_pointer pt);
/* Ports on a caller's string: never writes into the text. */
zv_pointer string_read_name_no_free(zv_scheme *sc, zv_pointer pt);
/* The value of the "#" constant named by strbuf[0] and the bytes that
 * follow; a backslash followed by a delimiter keeps it ("#\(", "#\ "). */
zv_pointer file_read_sharp(zv_scheme *sc, zv_pointer pt);
zv_pointer string_read_sharp(zv_scheme *sc, zv_pointer pt);
/* Shared body of file_read_name (atom_case) and file_read_sharp. */
zv_pointer file_read_name_or_sharp(zv_scheme *sc, zv_pointer pt, bool atom_case);

/* ---- the "#" syntax (sharp.cpp) ---- */

/* After "#": a vector token (count in sc->w), TOKEN_ATOM for "#:",
 * TOKEN_SHARP_CONST (first byte in strbuf[0]), or, after a block comment,
 * the token that follows it. */
token_t read_sharp(zv_scheme *sc, zv_pointer pt);
/* read_sharp without the token after a block comment: sets *comment and
 * returns TOKEN_EOF when it skipped one, so that token can loop. */
token_t read_sharp_1(zv_scheme *sc, zv_pointer pt, bool *comment);

/* ---- string literals (string_literals.cpp) ---- */

/* Reads a string literal after its opening double quote from the current
 * input port; sc->value becomes the string (immutable when safety > 1). */
void read_double_quote(zv_scheme *sc);

/* ---- read errors and the read-error hook (tokens.cpp) ---- */

/* Raises read-error with message, decorated with the port's context, file
 * and line; with string_error, the unfinished string's first bytes (left in
 * strbuf) as the culprit, or string-read-error when the port has no file
 * and line. Returns only what zv_error returns when nothing catches. */
zv_pointer read_error_1(zv_scheme *sc, const char *message, bool string_error);
inline zv_pointer read_error(zv_scheme *sc, const char *message) { return read_error_1(sc, message, false); }
inline zv_pointer string_read_error(zv_scheme *sc, const char *message) { return read_error_1(sc, message, true); }

/* Whether *read-error-hook* has functions, and calling it with (type data).
 * Until hooks exist the field is null and the hook has none. */
bool read_error_hook_has_functions(zv_scheme *sc);
zv_pointer call_read_error_hook(zv_scheme *sc, zv_pointer type, zv_pointer data);

#endif
