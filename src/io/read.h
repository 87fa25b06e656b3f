/* The read driver and the loader: the evaluator steps that build a datum
 * from the reader's tokens on the evaluator's own stack, the source
 * locations of the lists read, the read errors of unfinished input, the
 * steps that read and evaluate a file or a string form by form, and the
 * quasiquote expansion the reader applies to backquoted templates.
 *
 * Every step below is the body of one case of the evaluator loop: it runs
 * with the registers as the loop left them and returns where the loop goes
 * next. The results are only goto_start, goto_eval, goto_begin,
 * goto_apply_lambda and goto_top_no_pop (the last with cur_op set; a step
 * that must end the run sets cur_op to OP_EVAL_DONE, whose case returns). */
#ifndef ZV_IO_READ_H
#define ZV_IO_READ_H

#include <stdint.h>

#include "core/scheme.h"
#include "eval/eval.h"

/* ---- the read driver (read.cpp) ---- */

/* Reads from sc->tok on (the token that starts the datum) until it has an
 * atom, a string, a "#" constant, () or #<eof>, which it returns; every
 * construct still open (a list, a quote, a dotted tail, a vector literal)
 * is left as a reader frame for the steps below. */
zv_pointer read_expression(zv_scheme *sc);

/* Drops the dotted-tail, vector and quote frames that a read error would
 * leave dangling on top of the stack. */
void back_up_stack(zv_scheme *sc);

/* The file-number field of a location word for a port that names no file
 * (string and function ports): beyond every file-name index in use, so
 * pair-filename finds no name for it. */
constexpr uint32_t NO_FILE_NUMBER = 0xfff;

/* Stores the current input port's line, file number and position in pair's
 * location word (nothing for *stdin*). A port opened on a named file that
 * load did not register is registered here, so the word names its file. */
void pair_set_current_input_location(zv_scheme *sc, zv_pointer pair);

/* End of input inside a list: runs *missing-close-paren-hook*, then raises
 * read-error naming where the unfinished form starts. Returns only what the
 * hook's throw or zv_error returns when nothing takes the jump. */
zv_pointer missing_close_paren_error(zv_scheme *sc);

/* The first pair under p (depth first, car before cdr) whose location line
 * is below the first located line met on the way; null when none. Walks
 * with its own stack, so deep or long lists are safe. */
zv_pointer tree_descend(zv_scheme *sc, zv_pointer p, uint32_t line);

/* Whether a hook made by make-hook has functions (the `body` of its let);
 * false for a null or non-closure hook. */
bool hook_has_functions(zv_scheme *sc, zv_pointer hook);

/* ---- reader steps (read.cpp) ---- */

goto_t op_read_internal(zv_scheme *sc);
goto_t op_read_done(zv_scheme *sc);
goto_t op_read_list(zv_scheme *sc);
goto_t op_read_next(zv_scheme *sc);
goto_t op_read_dot(zv_scheme *sc);
goto_t op_read_quote(zv_scheme *sc);
goto_t op_read_quasiquote(zv_scheme *sc);
goto_t op_read_unquote(zv_scheme *sc);
goto_t op_read_apply_values(zv_scheme *sc);
goto_t op_read_vector(zv_scheme *sc);
goto_t op_read_byte_vector(zv_scheme *sc);
goto_t op_read_int_vector(zv_scheme *sc);
goto_t op_read_float_vector(zv_scheme *sc);

/* The loop's continuation points POP_READ_LIST and READ_TOK, for steps of
 * other areas that end by handing a datum back to the reader (the
 * read-time expansion's result step returns goto_pop_read_list). */
goto_t pop_read_list(zv_scheme *sc);
/* Records a macro's name and source in the expansion let (curlet). */
void transfer_macro_info(zv_scheme *sc, zv_pointer mac);
goto_t read_tok(zv_scheme *sc);

/* ---- loading steps (load.cpp) ---- */

goto_t op_load_return_if_eof(zv_scheme *sc);
goto_t op_load_close_and_pop_if_eof(zv_scheme *sc);
goto_t op_eval_string(zv_scheme *sc);

/* ---- loading (load.cpp) ---- */

/* Finds filename as given, with a leading ~/ expanded, or along
 * *load-path*; runs *load-hook* on the name found; returns the file read
 * into a new loader port, made the current input port, or null. */
zv_pointer load_file_1(zv_scheme *sc, const char *filename);

/* Binds *load-path* to ("."), and *cload-directory* to "", at top level. */
void init_load_path(zv_scheme *sc);

/* zv_read that also tells whether the read ended in an error that nothing
 * inside it caught (the value is then the error's). */
zv_pointer read_port_reporting_errors(zv_scheme *sc, zv_pointer port, bool *failed);

zv_pointer g_read(zv_scheme *sc, zv_pointer args);
zv_pointer g_load(zv_scheme *sc, zv_pointer args);
zv_pointer g_eval_string(zv_scheme *sc, zv_pointer args);
/* eval-string's call-site chooser: keeps eval-string, letting a substring
 * argument be made without copying. */
zv_pointer eval_string_chooser(zv_scheme *sc, zv_pointer f, int32_t args, zv_pointer expr, bool ops);
zv_pointer g_load_path_set(zv_scheme *sc, zv_pointer args);
zv_pointer g_cload_directory_set(zv_scheme *sc, zv_pointer args);

/* ---- quasiquote (quasiquote.cpp) ---- */

/* The code that builds the template form when evaluated. With check_cycles
 * a cyclic template is quoted as it is. Walks with an explicit stack. */
zv_pointer g_quasiquote_1(zv_scheme *sc, zv_pointer form, bool check_cycles);
/* form is a proper, acyclic list tree without the symbol unquote. */
bool is_simple_code(zv_scheme *sc, zv_pointer form);

zv_pointer g_quasiquote(zv_scheme *sc, zv_pointer args);
zv_pointer g_list_values(zv_scheme *sc, zv_pointer args);

#endif
