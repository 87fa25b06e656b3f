/* Ports: the port record, the per-kind operation tables every reader and
 * writer goes through, opening and closing, function ports, the current
 * ports with the input port stack, port queries and source locations, and
 * the character, line and string input and output built-ins.
 *
 * Process start-up calls init_port_tables once, after init_strings and the
 * collector's init_mark_functions (it installs the port mark routines and
 * collection releases); zv_init calls init_standard_ports once the rootlet
 * exists, and teardown calls free_ports. */
#ifndef ZV_IO_PORTS_H
#define ZV_IO_PORTS_H

#include <stdint.h>
#include <stdio.h>

#include "core/cell.h"
#include "core/constants.h"
#include "core/scheme.h"

/* ---- the port record ---- */

enum port_type_t : uint8_t { FILE_PORT = 0, STRING_PORT = 1, FUNCTION_PORT = 2 };

typedef zv_pointer (*port_input_function_t)(zv_scheme *sc, zv_read_t request, zv_pointer port);
typedef void (*port_output_function_t)(zv_scheme *sc, uint8_t c, zv_pointer port);

/* The ten operations of a port. Reader slots are null in output, function
 * and closed tables. */
struct port_functions_t {
  int32_t (*read_character)(zv_scheme *sc, zv_pointer port);               /* byte 0-255, or -1 at the end */
  void (*write_character)(zv_scheme *sc, uint8_t c, zv_pointer port);
  void (*write_string)(zv_scheme *sc, const char *text, zv_int len, zv_pointer port);
  token_t (*read_semicolon)(zv_scheme *sc, zv_pointer port);
  int32_t (*read_white_space)(zv_scheme *sc, zv_pointer port);
  zv_pointer (*read_name)(zv_scheme *sc, zv_pointer port);
  zv_pointer (*read_sharp)(zv_scheme *sc, zv_pointer port);
  zv_pointer (*read_line)(zv_scheme *sc, zv_pointer port, bool with_eol);  /* a new string, or #<eof> */
  void (*displayer)(zv_scheme *sc, const char *text, zv_pointer port);     /* NUL-terminated; null writes nothing */
  void (*close_port)(zv_scheme *sc, zv_pointer port);
};

/* A port's state. Fields a kind does not use are not read for that kind:
 * readers of file, orig_str and the callbacks test ptype first. */
struct port_t {
  bool needs_free;                  /* the port owns `block` and releases it */
  bool is_closed;
  port_type_t ptype;
  FILE *file;                       /* file ports; null once closed */
  char *filename;                   /* private NUL-terminated copy, or null */
  block_t *filename_block;          /* holds filename */
  uint32_t line_number;             /* input ports: line being read */
  uint32_t file_number;             /* index into file_names */
  zv_int filename_length;           /* bytes of filename */
  block_t *block;                   /* the owned data buffer, or null */
  zv_pointer orig_str;              /* string read, or a function port's procedure */
  const port_functions_t *pf;       /* the operation table */
  port_input_function_t input_function;
  port_output_function_t output_function;
};
static_assert(sizeof(port_t) <= 256, "a port record fits the 256-byte blocks");

/* The eleven tables. */
extern const port_functions_t input_file_functions;
extern const port_functions_t stdin_functions;
extern const port_functions_t input_string_functions_1;
extern const port_functions_t input_string_functions;
extern const port_functions_t input_function_functions;
extern const port_functions_t output_file_functions;
extern const port_functions_t stdout_functions;
extern const port_functions_t stderr_functions;
extern const port_functions_t output_string_functions;
extern const port_functions_t output_function_functions;
extern const port_functions_t closed_port_functions;

/* ---- accessors ---- */

inline port_t *port_port(zv_pointer p) { return p->object.prt.port; }
/* The block that holds the port record (not its data). */
inline block_t *port_record_block(zv_pointer p) { return p->object.prt.block; }
inline uint8_t *port_data(zv_pointer p) { return p->object.prt.data; }
inline void port_set_data(zv_pointer p, uint8_t *d) { p->object.prt.data = d; }
inline zv_int port_data_size(zv_pointer p) { return p->object.prt.size; }
inline void port_set_data_size(zv_pointer p, zv_int n) { p->object.prt.size = n; }
inline zv_int port_position(zv_pointer p) { return p->object.prt.point; }
inline void port_set_position(zv_pointer p, zv_int n) { p->object.prt.point = n; }
/* The data buffer's block, when the port owns one. */
inline block_t *port_data_block(zv_pointer p) { return port_port(p)->block; }

inline const port_functions_t *port_pf(zv_pointer p) { return port_port(p)->pf; }
inline port_type_t port_type(zv_pointer p) { return port_port(p)->ptype; }
inline bool port_is_closed(zv_pointer p) { return port_port(p)->is_closed; }
inline FILE *port_file(zv_pointer p) { return port_port(p)->file; }
inline const char *port_filename(zv_pointer p) { return port_port(p)->filename; }
inline zv_int port_filename_length(zv_pointer p) { return port_port(p)->filename_length; }
inline uint32_t port_line_number(zv_pointer p) { return port_port(p)->line_number; }
inline void port_set_line_number(zv_pointer p, uint32_t n) { port_port(p)->line_number = n; }
inline uint32_t port_file_number(zv_pointer p) { return port_port(p)->file_number; }
inline zv_pointer port_original_input_string(zv_pointer p) { return port_port(p)->orig_str; }
inline bool port_needs_free(zv_pointer p) { return port_port(p)->needs_free; }

inline bool is_input_port(zv_pointer p) { return type(p) == T_INPUT_PORT; }
inline bool is_output_port(zv_pointer p) { return type(p) == T_OUTPUT_PORT; }
inline bool is_port(zv_pointer p) { return type(p) == T_INPUT_PORT || type(p) == T_OUTPUT_PORT; }
inline bool is_string_port(zv_pointer p) { return port_type(p) == STRING_PORT; }
inline bool is_file_port(zv_pointer p) { return port_type(p) == FILE_PORT; }
inline bool is_function_port(zv_pointer p) { return port_type(p) == FUNCTION_PORT; }

/* The loader's own port (bit 18 of an input port). */
inline bool is_loader_port(zv_pointer p) { return has_flag(p, T_LOADER_PORT); }
inline void set_loader_port(zv_pointer p) { set_flag(p, T_LOADER_PORT); }
inline void clear_loader_port(zv_pointer p) { clear_flag(p, T_LOADER_PORT); }

/* The character cell of byte c (0-255); -1 gives #<eof>, which lies just
 * before the character cells. */
inline zv_pointer port_char_cell(int32_t c) { return &character_cells[c]; }
inline uint8_t character_byte(zv_pointer c) { return c->object.chr.c; }

/* ---- source locations of pairs ---- */

/* A pair read from a port other than *stdin* carries the line-number flag
 * and a location word in its third optimizer slot: line in bits 0-23, file
 * number in bits 24-35, port position in bits 36-63 (each modulo its width). */
inline uint64_t make_location(uint64_t line, uint64_t file, uint64_t position) {
  return (line & 0xffffff) | ((file & 0xfff) << 24) | ((position & 0xfffffff) << 36);
}
inline uint32_t location_line(uint64_t loc) { return uint32_t(loc & 0xffffff); }
inline uint32_t location_file(uint64_t loc) { return uint32_t((loc >> 24) & 0xfff); }
inline uint32_t location_position(uint64_t loc) { return uint32_t(loc >> 36); }
inline bool pair_has_location(zv_pointer p) { return has_flag(p, T_LINE_NUMBER); }
inline uint64_t pair_location(zv_pointer p) { return uint64_t(p->object.cons.o3.n); }
inline void pair_set_location(zv_pointer p, uint64_t loc) {
  p->object.cons.o3.n = zv_int(loc);
  set_flag(p, T_LINE_NUMBER);
}

/* ---- start-up and teardown ---- */

/* Process-wide, under the start-up lock (idempotent): installs the port mark
 * routines and collection-list releases and makes the message strings. */
void init_port_tables(void);

/* Makes *stdout*, *stderr* and *stdin* (file numbers 0, 1, 2), defines them
 * in the rootlet, makes them the current ports, and allocates the input port
 * stack and the reader's scratch buffer. */
void init_standard_ports(zv_scheme *sc);

/* Releases the buffers the port code allocates with the C allocator: the
 * input port stack, strbuf, read_line_buf and the file-name table. */
void free_ports(zv_scheme *sc);

/* ---- errors raised by the port code ---- */

/* Raises io-error with ("~A: ~A ~S" caller description name); null texts
 * give empty strings. Returns what zv_error returns. */
zv_pointer file_error(zv_scheme *sc, const char *caller, const char *description, const char *name);

/* Process-wide message and description strings of the port code. */
#define ZV_PORT_STRINGS(X)                                                                      \
  X(a_port_string, "a port")                                                                   \
  X(an_open_output_port_string, "an open output port")                                         \
  X(an_open_string_output_port_string, "an open string output port")                           \
  X(an_active_string_port_string, "an active (open) string port")                              \
  X(an_integer_string, "an integer")                                                           \
  X(a_string_string, "a string")                                                               \
  X(a_read_mode_string, "a string (a mode such as \"r\")")                                     \
  X(a_write_mode_string, "a string (a mode such as \"w\")")                                    \
  X(file_error_control, "~A: ~A ~S")                                                            \
  X(port_too_big_message, "port data size has grown past (*zv* 'max-port-data-size)")          \
  X(port_position_too_large_control, "port-position ~D is greater than (*zv* 'max-string-length)") \
  X(function_read_char_control, "input-function-port read-char returned: ~S")                  \
  X(function_read_line_control, "input-function-port read-line returned: ~S")                  \
  X(function_peek_char_control, "input-function-port peek-char returned: ~S")                  \
  X(function_char_ready_control, "input-function-port char-ready? returned: ~S")               \
  X(input_function_arity_control, "input-function-port function, ~A, should take one argument") \
  X(output_function_arity_control, "output-function-port function, ~A, should take one argument") \
  X(closed_input_function_message, "attempt to read from a closed input-function port")        \
  X(closed_output_function_message, "attempt to write to a closed output-function port")

#define ZV_PORT_STRING_DECL(global, text) extern zv_pointer global;
ZV_PORT_STRINGS(ZV_PORT_STRING_DECL)
#undef ZV_PORT_STRING_DECL

/* ---- byte-level helpers and buffers (ports.cpp) ---- */

/* The next byte of a file or string port, or -1; counts a newline. */
int32_t inchar(zv_pointer port);
/* Pushes back c, just read from the same port; uncounts a newline. */
void backchar(int32_t c, zv_pointer port);
/* Grows an output string port's buffer to new_size bytes; raises
 * port-too-big past (*zv* 'max-port-data-size), the port unchanged. */
void resize_port_data(zv_scheme *sc, zv_pointer port, zv_int new_size);
/* Grows the reader's scratch buffer until its size exceeds needed. */
void resize_strbuf(zv_scheme *sc, zv_int needed);
/* Appends len bytes to an output string port, growing its buffer to twice
 * the new length first. */
void string_write_string_resized(zv_scheme *sc, const char *text, zv_int len, zv_pointer port);

/* ---- opening, closing, whole-file input (ports.cpp) ---- */

/* A block holding a zeroed port record, from the 256-byte list. */
block_t *mallocate_port(zv_scheme *sc);
/* A new port cell of type t registered on lst, whose record reads as a
 * closed port holding nothing until its opener fills it in. */
zv_pointer new_port(zv_scheme *sc, cell_type_t t, gc_list_t *lst);
/* Stores a private NUL-terminated copy of len bytes of name as the port's
 * file name (filename_length is left alone). */
void port_set_filename(zv_scheme *sc, zv_pointer port, const char *name, zv_int len);
/* Releases an owned data buffer, clearing data, size and block; always
 * clears needs_free. */
void free_port_data(zv_scheme *sc, zv_pointer port);
/* A new input port on an opened stream: read whole into memory when its
 * length is known, above 0 and (max_size negative or) below max_size, else
 * read through the stream. */
zv_pointer read_file(zv_scheme *sc, FILE *stream, const char *name, zv_int max_size, const char *caller);
/* The index of name in the file-name table, added when new. */
int32_t remember_file_name(zv_scheme *sc, const char *name);
zv_pointer open_input_file_1(zv_scheme *sc, const char *name, const char *mode, const char *caller);
/* A new output file port on name opened with mode; io-error when the file
 * cannot be opened (zv_open_output_file is the C entry). */
zv_pointer open_output_file(zv_scheme *sc, const char *name, const char *mode);
/* A new input port on len bytes of text (not copied). */
zv_pointer open_input_string(zv_scheme *sc, const char *text, zv_int len);
/* A new input port on a Scheme string, which the port keeps alive. */
zv_pointer open_and_protect_input_string(zv_scheme *sc, zv_pointer str);
void close_output_port(zv_scheme *sc, zv_pointer port);
void check_get_output_string_port(zv_scheme *sc, zv_pointer port);
/* The last step of with-output-to-string: the port is in sc->code; the
 * text becomes sc->value, taking over the port's buffer. */
void op_get_output_string(zv_scheme *sc);

zv_pointer g_open_input_file(zv_scheme *sc, zv_pointer args);
zv_pointer g_open_output_file(zv_scheme *sc, zv_pointer args);
zv_pointer g_open_input_string(zv_scheme *sc, zv_pointer args);
zv_pointer g_open_output_string(zv_scheme *sc, zv_pointer args);
zv_pointer g_get_output_string(zv_scheme *sc, zv_pointer args);
/* The uncopied get-output-string: a temporary string on the port's buffer. */
zv_pointer g_get_output_string_uncopied(zv_scheme *sc, zv_pointer args);
zv_pointer g_close_input_port(zv_scheme *sc, zv_pointer args);
zv_pointer g_close_output_port(zv_scheme *sc, zv_pointer args);
zv_pointer g_flush_output_port(zv_scheme *sc, zv_pointer args);

/* ---- function ports (function_ports.cpp) ---- */

void function_port_set_defaults(zv_pointer port);
int32_t function_read_char(zv_scheme *sc, zv_pointer port);
zv_pointer function_read_line(zv_scheme *sc, zv_pointer port, bool with_eol);
void function_write_char(zv_scheme *sc, uint8_t c, zv_pointer port);
void function_write_string(zv_scheme *sc, const char *text, zv_int len, zv_pointer port);
void function_display(zv_scheme *sc, const char *text, zv_pointer port);
void close_input_function(zv_scheme *sc, zv_pointer port);
void close_output_function(zv_scheme *sc, zv_pointer port);
zv_pointer input_scheme_function_wrapper(zv_scheme *sc, zv_read_t request, zv_pointer port);
void output_scheme_function_wrapper(zv_scheme *sc, uint8_t c, zv_pointer port);

zv_pointer g_open_input_function(zv_scheme *sc, zv_pointer args);
zv_pointer g_open_output_function(zv_scheme *sc, zv_pointer args);
/* The placeholders a closed function port keeps in place of its procedure. */
zv_pointer g_closed_input_function(zv_scheme *sc, zv_pointer args);
zv_pointer g_closed_output_function(zv_scheme *sc, zv_pointer args);
/* closed-input-function-port and closed-output-function-port. */
zv_pointer g_closed_input_function_port(zv_scheme *sc, zv_pointer args);
zv_pointer g_closed_output_function_port(zv_scheme *sc, zv_pointer args);

/* ---- current ports and the input port stack (ports.cpp) ---- */

void push_input_port(zv_scheme *sc, zv_pointer new_port);
void pop_input_port(zv_scheme *sc);
/* The port an input built-in without a port argument reads: the current
 * input port, or, while that is the loader's, null (the caller returns
 * #<eof>) or *stdin* when nothing but white space is left. */
zv_pointer input_port_if_not_loading(zv_scheme *sc);

zv_pointer g_current_input_port(zv_scheme *sc, zv_pointer args);
zv_pointer g_current_output_port(zv_scheme *sc, zv_pointer args);
zv_pointer g_current_error_port(zv_scheme *sc, zv_pointer args);
zv_pointer g_set_current_input_port(zv_scheme *sc, zv_pointer args);
zv_pointer g_set_current_output_port(zv_scheme *sc, zv_pointer args);
zv_pointer g_set_current_error_port(zv_scheme *sc, zv_pointer args);

/* ---- port queries and source locations (ports.cpp) ---- */

zv_pointer g_is_input_port(zv_scheme *sc, zv_pointer args);
zv_pointer g_is_output_port(zv_scheme *sc, zv_pointer args);
zv_pointer g_is_port_closed(zv_scheme *sc, zv_pointer args);
zv_pointer g_port_position(zv_scheme *sc, zv_pointer args);
zv_pointer g_set_port_position(zv_scheme *sc, zv_pointer args);
zv_pointer g_port_file(zv_scheme *sc, zv_pointer args);
zv_pointer g_port_line_number(zv_scheme *sc, zv_pointer args);
zv_pointer g_set_port_line_number(zv_scheme *sc, zv_pointer args);
zv_pointer g_port_filename(zv_scheme *sc, zv_pointer args);
zv_pointer g_pair_line_number(zv_scheme *sc, zv_pointer args);
zv_pointer g_pair_filename(zv_scheme *sc, zv_pointer args);
bool is_input_port_b(zv_pointer p);
bool is_output_port_b(zv_pointer p);
bool is_port_closed_b_7p(zv_scheme *sc, zv_pointer p);
zv_pointer port_line_number_p_p(zv_scheme *sc, zv_pointer port);
zv_pointer port_filename_p_p(zv_scheme *sc, zv_pointer port);
zv_pointer pair_line_number_p_p(zv_scheme *sc, zv_pointer p);

/* ---- character, byte, line and string input and output (port_io.cpp) ---- */

zv_pointer g_read_char(zv_scheme *sc, zv_pointer args);
zv_pointer g_read_char_1(zv_scheme *sc, zv_pointer args);
zv_pointer read_char_p_p(zv_scheme *sc, zv_pointer port);
/* read-char's chooser: the one-argument C function for one argument. */
zv_pointer read_char_chooser(zv_scheme *sc, zv_pointer f, int32_t args, zv_pointer expr, bool ops);
zv_pointer g_peek_char(zv_scheme *sc, zv_pointer args);
/* The next character of an input port without consuming it, or #<eof>
 * (zv_peek_char is the C entry). */
zv_pointer peek_char(zv_scheme *sc, zv_pointer port);
zv_pointer g_is_char_ready(zv_scheme *sc, zv_pointer args);
zv_pointer g_read_byte(zv_scheme *sc, zv_pointer args);
zv_pointer g_write_byte(zv_scheme *sc, zv_pointer args);
zv_pointer g_read_line(zv_scheme *sc, zv_pointer args);
zv_pointer read_line_p_p(zv_scheme *sc, zv_pointer port);
zv_pointer read_line_p_pp(zv_scheme *sc, zv_pointer port, zv_pointer with_eol);
zv_pointer g_read_string(zv_scheme *sc, zv_pointer args);
zv_pointer g_write_char(zv_scheme *sc, zv_pointer args);
zv_pointer write_char_p_p(zv_scheme *sc, zv_pointer c);
zv_pointer write_char_p_pp(zv_scheme *sc, zv_pointer c, zv_pointer port);
zv_pointer g_write_string(zv_scheme *sc, zv_pointer args);
zv_pointer write_string_p_pp(zv_scheme *sc, zv_pointer str, zv_pointer port);

/* ---- ports that live for one call (port_scoping.cpp) ---- */

zv_pointer g_call_with_input_string(zv_scheme *sc, zv_pointer args);
zv_pointer g_call_with_input_file(zv_scheme *sc, zv_pointer args);
zv_pointer g_with_input_from_string(zv_scheme *sc, zv_pointer args);
zv_pointer g_with_input_from_file(zv_scheme *sc, zv_pointer args);
zv_pointer g_call_with_output_string(zv_scheme *sc, zv_pointer args);
zv_pointer g_call_with_output_file(zv_scheme *sc, zv_pointer args);
zv_pointer g_with_output_to_string(zv_scheme *sc, zv_pointer args);
zv_pointer g_with_output_to_file(zv_scheme *sc, zv_pointer args);

/* ---- file-system and process built-ins (files.cpp) ---- */

zv_pointer g_is_directory(zv_scheme *sc, zv_pointer args);
bool is_directory_b_7p(zv_scheme *sc, zv_pointer p);
zv_pointer g_file_exists(zv_scheme *sc, zv_pointer args);
bool file_exists_b_7p(zv_scheme *sc, zv_pointer p);
zv_pointer g_delete_file(zv_scheme *sc, zv_pointer args);
zv_pointer g_getenv(zv_scheme *sc, zv_pointer args);
zv_pointer g_system(zv_scheme *sc, zv_pointer args);
zv_pointer g_directory_to_list(zv_scheme *sc, zv_pointer args);
zv_pointer g_file_mtime(zv_scheme *sc, zv_pointer args);

#endif
