/* String cells: the string part of a cell, the makers every area uses (owned
 * heap strings, borrowed wrappers, permanent strings), the shared empty
 * string and the permanent description strings that error reports pass.
 *
 * Process start-up calls init_strings once, under the start-up lock. */
#ifndef ZV_DATA_STRINGS_H
#define ZV_DATA_STRINGS_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "core/cell.h"
#include "core/scheme.h"

/* ---- the string part of a cell ---- */

inline zv_int string_length(zv_pointer p) { return p->object.string.length; }
inline char *string_value(zv_pointer p) { return p->object.string.svalue; }
inline uint64_t string_hash(zv_pointer p) { return p->object.string.hash; }
/* Caches a hash on p. Permanent strings (the process-wide ones are shared by
 * every interpreter's thread) keep hash 0: their hash is computed each time. */
inline void set_string_hash(zv_pointer p, uint64_t h) {
  if (!has_flag(p, T_UNHEAP)) p->object.string.hash = h;
}
/* The block that owns the text, or null when the cell borrows its text. */
inline block_t *string_block(zv_pointer p) { return p->object.string.block; }

/* Type words of the string kinds. */
constexpr uint64_t OWNED_STRING_TYPE = T_STRING | T_SAFE_PROCEDURE;      /* make_string_with_length */
constexpr uint64_t UNMARKED_STRING_TYPE = T_STRING;                      /* make_empty_string */
constexpr uint64_t PERMANENT_STRING_TYPE = T_STRING | T_IMMUTABLE | T_UNHEAP;

/* The default of (*zv* 'max-string-length): 2^30 bytes. */
constexpr zv_int DEFAULT_MAX_STRING_LENGTH = zv_int(1) << 30;

/* ---- process-wide strings ---- */

/* The shared empty string: permanent, and not immutable. Every interpreter
 * of the process shares it, so nothing ever writes its cell: immutable!
 * and the reader leave its flags as they are, and it has no bytes to change. */
extern zv_pointer nil_string;

/* The permanent description strings of error reports, in the order they are
 * made: X(global, text). W texts fill the "should be" slot of wrong-type
 * messages, R texts the reason of out-of-range messages, and the few with
 * directives are whole control strings. */
#define ZV_DESCRIPTION_STRINGS(X)                                                              \
  X(car_a_list_string, "a pair whose car is also a pair")                                     \
  X(cdr_a_list_string, "a pair whose cdr is also a pair")                                     \
  X(caar_a_list_string, "a pair whose caar is also a pair")                                   \
  X(cadr_a_list_string, "a pair whose cadr is also a pair")                                   \
  X(cdar_a_list_string, "a pair whose cdar is also a pair")                                   \
  X(cddr_a_list_string, "a pair whose cddr is also a pair")                                   \
  X(caaar_a_list_string, "a pair whose caaar is also a pair")                                 \
  X(caadr_a_list_string, "a pair whose caadr is also a pair")                                 \
  X(cadar_a_list_string, "a pair whose cadar is also a pair")                                 \
  X(caddr_a_list_string, "a pair whose caddr is also a pair")                                 \
  X(cdaar_a_list_string, "a pair whose cdaar is also a pair")                                 \
  X(cdadr_a_list_string, "a pair whose cdadr is also a pair")                                 \
  X(cddar_a_list_string, "a pair whose cddar is also a pair")                                 \
  X(cdddr_a_list_string, "a pair whose cdddr is also a pair")                                 \
  X(a_list_string, "a list")                                                                  \
  X(an_eq_func_string, "a procedure that can take two arguments")                             \
  X(an_association_list_string, "an association list")                                        \
  X(a_normal_real_string, "a normal real")                                                    \
  X(a_rational_string, "an integer or a ratio")                                               \
  X(a_number_string, "a number")                                                              \
  X(a_procedure_string, "a procedure")                                                        \
  X(a_procedure_or_a_macro_string, "a procedure or a macro")                                  \
  X(a_normal_procedure_string, "a normal procedure")                                          \
  X(a_let_string, "a let (environment)")                                                      \
  X(a_proper_list_string, "a proper list")                                                    \
  X(a_boolean_string, "a boolean")                                                            \
  X(a_byte_vector_string, "a byte-vector")                                                    \
  X(an_input_port_string, "an input port")                                                    \
  X(an_open_port_string, "an open port")                                                      \
  X(an_output_port_string, "an output port")                                                  \
  X(an_input_string_port_string, "an input string port")                                      \
  X(an_input_file_port_string, "an input file port")                                          \
  X(an_output_string_port_string, "an output string port")                                    \
  X(an_output_file_port_string, "an output file port")                                        \
  X(a_thunk_string, "a thunk")                                                                \
  X(a_symbol_string, "a symbol")                                                              \
  X(a_non_negative_integer_string, "a non-negative integer")                                  \
  X(an_unsigned_byte_string, "an unsigned byte")                                              \
  X(something_applicable_string, "a procedure or something applicable")                      \
  X(a_random_state_object_string, "a random-state object")                                    \
  X(a_non_constant_symbol_string, "a non-constant symbol")                                    \
  X(a_sequence_string, "a sequence")                                                          \
  X(a_valid_radix_string, "it should be between 2 and 16")                                    \
  X(result_is_too_large_string, "result is too large")                                        \
  X(its_too_large_string, "it is too large")                                                  \
  X(its_too_small_string, "it is less than the start position")                               \
  X(its_negative_string, "it is negative")                                                    \
  X(its_nan_string, "NaN usually indicates a numerical error")                                \
  X(its_infinite_string, "it is infinite")                                                    \
  X(too_many_indices_string, "too many indices")                                              \
  X(parameter_set_twice_string, "parameter set twice, ~S in ~S")                              \
  X(immutable_error_string, "can't ~S ~S (it is immutable)")                                  \
  X(cant_bind_immutable_string, "~A: can't bind an immutable object: ~S")                     \
  X(intermediate_too_large_string, "intermediate result is too large")                        \
  X(keyword_value_missing_string, "~A: keyword argument's value is missing: ~S in ~S")        \
  X(a_named_function_string, "a named function")                                              \
  X(format_string_1, "format: ~S ~{~S~^ ~}: ~A")                                              \
  X(format_string_2, "format: ~S: ~A")                                                        \
  X(format_string_3, "format: ~S ~{~S~^ ~}~&~NT^: ~A")                                        \
  X(format_string_4, "format: ~S~&~NT^: ~A")                                                  \
  X(too_many_arguments_string, "~S: too many arguments: ~A")                                  \
  X(not_enough_arguments_string, "~S: not enough arguments: ~A")

#define ZV_DESCRIPTION_DECL(global, text) extern zv_pointer global;
ZV_DESCRIPTION_STRINGS(ZV_DESCRIPTION_DECL)
#undef ZV_DESCRIPTION_DECL

/* Makes nil_string and then the description strings; idempotent. Process
 * start-up only, under the start-up lock. */
void init_strings(void);

/* ---- makers ---- */

/* A new owned string (flag safe-procedure) holding a copy of len bytes of
 * text, NULs included, and a NUL after them; len 0 gives a new empty heap
 * string. Registered on the strings list; may collect first. */
zv_pointer make_string_with_length(zv_scheme *sc, const char *text, zv_int len);

/* nil_string for len 0; otherwise a new owned string of len bytes, each set
 * to fill unless fill is 0 (then they are left as they come), with a NUL
 * after them. May collect first. */
zv_pointer make_empty_string(zv_scheme *sc, zv_int len, char fill);

/* A new block of len + 1 bytes holding a copy of text and a NUL; no cell. */
block_t *string_to_block(zv_scheme *sc, const char *text, zv_int len);

/* A new owned string that takes over block b (already filled, at least
 * len + 1 bytes) as its text; a NUL is stored at index len. May collect
 * first; b is then the string's whatever happens. */
zv_pointer block_to_string(zv_scheme *sc, block_t *b, zv_int len);

/* A process-wide permanent immutable string pointing at text (not copied),
 * whose length is text's length up to its first NUL (0 for null). */
zv_pointer make_permanent_string(const char *text);

/* The next of the 8 wrappers of the ring, now showing len bytes at text.
 * Valid until 8 more wrappers have been lent; the text must outlive that use. */
inline zv_pointer wrap_string(zv_scheme *sc, const char *text, zv_int len) {
  zv_pointer p = car(sc->string_wrappers);
  sc->string_wrappers = cdr(sc->string_wrappers);
  p->object.string.svalue = (char *)text;
  p->object.string.length = len;
  p->object.string.hash = 0;
  return p;
}

/* A ring wrapper showing the NUL-terminated text s (a message or a name). */
inline zv_pointer text(zv_scheme *sc, const char *s) { return wrap_string(sc, s, zv_int(strlen(s))); }

#endif
