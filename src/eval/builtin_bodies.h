/* Declarations of the C bodies that the built-in table names but whose
 * owners' headers do not declare, and the owners' headers that do. */
#ifndef ZV_EVAL_BUILTIN_BODIES_H
#define ZV_EVAL_BUILTIN_BODIES_H

#include "zv.h"

#include "core/c_pointers.h"
#include "core/constants.h"
#include "core/continuations.h"
#include "core/gc.h"
#include "core/lets.h"
#include "core/symbols.h"
#include "data/arith.h"
#include "data/chars.h"
#include "data/equal.h"
#include "data/lists.h"
#include "data/numbers.h"
#include "data/sequences.h"
#include "data/string_ops.h"
#include "eval/autoload.h"
#include "eval/c_functions.h"
#include "eval/c_objects.h"
#include "eval/docs.h"
#include "eval/error.h"
#include "eval/profile.h"
#include "eval/values.h"
#include "io/format.h"
#include "io/ports.h"
#include "io/printer.h"
#include "io/read.h"

/* Bodies of built-ins and bool setters, in table order. */
zv_pointer b_is_symbol_setter(zv_scheme *sc, zv_pointer args);
zv_pointer b_is_syntax_setter(zv_scheme *sc, zv_pointer args);
zv_pointer b_is_gensym_setter(zv_scheme *sc, zv_pointer args);
zv_pointer b_is_keyword_setter(zv_scheme *sc, zv_pointer args);
zv_pointer b_is_let_setter(zv_scheme *sc, zv_pointer args);
zv_pointer b_is_openlet_setter(zv_scheme *sc, zv_pointer args);
zv_pointer b_is_iterator_setter(zv_scheme *sc, zv_pointer args);
zv_pointer b_is_macro_setter(zv_scheme *sc, zv_pointer args);
zv_pointer b_is_c_pointer_setter(zv_scheme *sc, zv_pointer args);
zv_pointer b_is_input_port_setter(zv_scheme *sc, zv_pointer args);
zv_pointer b_is_output_port_setter(zv_scheme *sc, zv_pointer args);
zv_pointer b_is_eof_object_setter(zv_scheme *sc, zv_pointer args);
zv_pointer b_is_integer_setter(zv_scheme *sc, zv_pointer args);
zv_pointer b_is_byte_setter(zv_scheme *sc, zv_pointer args);
zv_pointer b_is_number_setter(zv_scheme *sc, zv_pointer args);
zv_pointer b_is_real_setter(zv_scheme *sc, zv_pointer args);
zv_pointer b_is_float_setter(zv_scheme *sc, zv_pointer args);
zv_pointer b_is_complex_setter(zv_scheme *sc, zv_pointer args);
zv_pointer b_is_rational_setter(zv_scheme *sc, zv_pointer args);
zv_pointer b_is_random_state_setter(zv_scheme *sc, zv_pointer args);
zv_pointer b_is_char_setter(zv_scheme *sc, zv_pointer args);
zv_pointer b_is_string_setter(zv_scheme *sc, zv_pointer args);
zv_pointer b_is_list_setter(zv_scheme *sc, zv_pointer args);
zv_pointer b_is_pair_setter(zv_scheme *sc, zv_pointer args);
zv_pointer g_is_vector(zv_scheme *sc, zv_pointer args);
zv_pointer b_is_vector_setter(zv_scheme *sc, zv_pointer args);
zv_pointer g_is_float_vector(zv_scheme *sc, zv_pointer args);
zv_pointer b_is_float_vector_setter(zv_scheme *sc, zv_pointer args);
zv_pointer g_is_int_vector(zv_scheme *sc, zv_pointer args);
zv_pointer b_is_int_vector_setter(zv_scheme *sc, zv_pointer args);
zv_pointer g_is_byte_vector(zv_scheme *sc, zv_pointer args);
zv_pointer b_is_byte_vector_setter(zv_scheme *sc, zv_pointer args);
zv_pointer g_is_hash_table(zv_scheme *sc, zv_pointer args);
zv_pointer b_is_hash_table_setter(zv_scheme *sc, zv_pointer args);
zv_pointer b_is_continuation_setter(zv_scheme *sc, zv_pointer args);
zv_pointer b_is_procedure_setter(zv_scheme *sc, zv_pointer args);
zv_pointer g_is_dilambda(zv_scheme *sc, zv_pointer args);
zv_pointer b_is_dilambda_setter(zv_scheme *sc, zv_pointer args);
zv_pointer b_is_boolean_setter(zv_scheme *sc, zv_pointer args);
zv_pointer b_is_proper_list_setter(zv_scheme *sc, zv_pointer args);
zv_pointer b_is_sequence_setter(zv_scheme *sc, zv_pointer args);
zv_pointer b_is_null_setter(zv_scheme *sc, zv_pointer args);
zv_pointer b_is_undefined_setter(zv_scheme *sc, zv_pointer args);
zv_pointer b_is_unspecified_setter(zv_scheme *sc, zv_pointer args);
zv_pointer b_is_c_object_setter(zv_scheme *sc, zv_pointer args);
zv_pointer g_is_subvector(zv_scheme *sc, zv_pointer args);
zv_pointer b_is_subvector_setter(zv_scheme *sc, zv_pointer args);
zv_pointer g_is_weak_hash_table(zv_scheme *sc, zv_pointer args);
zv_pointer b_is_weak_hash_table_setter(zv_scheme *sc, zv_pointer args);
zv_pointer b_is_goto_setter(zv_scheme *sc, zv_pointer args);
zv_pointer g_is_provided(zv_scheme *sc, zv_pointer args);
zv_pointer g_provide(zv_scheme *sc, zv_pointer args);
zv_pointer g_closed_input_function_port(zv_scheme *sc, zv_pointer args);
zv_pointer g_closed_output_function_port(zv_scheme *sc, zv_pointer args);
zv_pointer g_call_with_input_string(zv_scheme *sc, zv_pointer args);
zv_pointer g_call_with_input_file(zv_scheme *sc, zv_pointer args);
zv_pointer g_with_input_from_string(zv_scheme *sc, zv_pointer args);
zv_pointer g_with_input_from_file(zv_scheme *sc, zv_pointer args);
zv_pointer g_call_with_output_string(zv_scheme *sc, zv_pointer args);
zv_pointer g_call_with_output_file(zv_scheme *sc, zv_pointer args);
zv_pointer g_with_output_to_string(zv_scheme *sc, zv_pointer args);
zv_pointer g_with_output_to_file(zv_scheme *sc, zv_pointer args);
zv_pointer g_num_eq(zv_scheme *sc, zv_pointer args);
zv_pointer g_less(zv_scheme *sc, zv_pointer args);
zv_pointer g_greater(zv_scheme *sc, zv_pointer args);
zv_pointer g_less_or_equal(zv_scheme *sc, zv_pointer args);
zv_pointer g_greater_or_equal(zv_scheme *sc, zv_pointer args);
zv_pointer g_caar(zv_scheme *sc, zv_pointer args);
zv_pointer g_cadr(zv_scheme *sc, zv_pointer args);
zv_pointer g_cdar(zv_scheme *sc, zv_pointer args);
zv_pointer g_cddr(zv_scheme *sc, zv_pointer args);
zv_pointer g_caaar(zv_scheme *sc, zv_pointer args);
zv_pointer g_caadr(zv_scheme *sc, zv_pointer args);
zv_pointer g_cadar(zv_scheme *sc, zv_pointer args);
zv_pointer g_cdaar(zv_scheme *sc, zv_pointer args);
zv_pointer g_caddr(zv_scheme *sc, zv_pointer args);
zv_pointer g_cdddr(zv_scheme *sc, zv_pointer args);
zv_pointer g_cdadr(zv_scheme *sc, zv_pointer args);
zv_pointer g_cddar(zv_scheme *sc, zv_pointer args);
zv_pointer g_caaaar(zv_scheme *sc, zv_pointer args);
zv_pointer g_caaadr(zv_scheme *sc, zv_pointer args);
zv_pointer g_caadar(zv_scheme *sc, zv_pointer args);
zv_pointer g_cadaar(zv_scheme *sc, zv_pointer args);
zv_pointer g_caaddr(zv_scheme *sc, zv_pointer args);
zv_pointer g_cadddr(zv_scheme *sc, zv_pointer args);
zv_pointer g_cadadr(zv_scheme *sc, zv_pointer args);
zv_pointer g_caddar(zv_scheme *sc, zv_pointer args);
zv_pointer g_cdaaar(zv_scheme *sc, zv_pointer args);
zv_pointer g_cdaadr(zv_scheme *sc, zv_pointer args);
zv_pointer g_cdadar(zv_scheme *sc, zv_pointer args);
zv_pointer g_cddaar(zv_scheme *sc, zv_pointer args);
zv_pointer g_cdaddr(zv_scheme *sc, zv_pointer args);
zv_pointer g_cddddr(zv_scheme *sc, zv_pointer args);
zv_pointer g_cddadr(zv_scheme *sc, zv_pointer args);
zv_pointer g_cdddar(zv_scheme *sc, zv_pointer args);
zv_pointer g_sort(zv_scheme *sc, zv_pointer args);
zv_pointer g_vector_append(zv_scheme *sc, zv_pointer args);
zv_pointer g_list_to_vector(zv_scheme *sc, zv_pointer args);
zv_pointer g_vector_fill(zv_scheme *sc, zv_pointer args);
zv_pointer g_vector_length(zv_scheme *sc, zv_pointer args);
zv_pointer g_vector_to_list(zv_scheme *sc, zv_pointer args);
zv_pointer g_vector_ref(zv_scheme *sc, zv_pointer args);
zv_pointer g_vector_set(zv_scheme *sc, zv_pointer args);
zv_pointer g_vector_dimension(zv_scheme *sc, zv_pointer args);
zv_pointer g_vector_dimensions(zv_scheme *sc, zv_pointer args);
zv_pointer g_vector_rank(zv_scheme *sc, zv_pointer args);
zv_pointer g_make_vector(zv_scheme *sc, zv_pointer args);
zv_pointer g_vector(zv_scheme *sc, zv_pointer args);
zv_pointer g_subvector(zv_scheme *sc, zv_pointer args);
zv_pointer g_subvector_position(zv_scheme *sc, zv_pointer args);
zv_pointer g_subvector_vector(zv_scheme *sc, zv_pointer args);
zv_pointer g_float_vector(zv_scheme *sc, zv_pointer args);
zv_pointer g_make_float_vector(zv_scheme *sc, zv_pointer args);
zv_pointer g_float_vector_set(zv_scheme *sc, zv_pointer args);
zv_pointer g_float_vector_ref(zv_scheme *sc, zv_pointer args);
zv_pointer g_int_vector(zv_scheme *sc, zv_pointer args);
zv_pointer g_make_int_vector(zv_scheme *sc, zv_pointer args);
zv_pointer g_int_vector_set(zv_scheme *sc, zv_pointer args);
zv_pointer g_int_vector_ref(zv_scheme *sc, zv_pointer args);
zv_pointer g_byte_vector(zv_scheme *sc, zv_pointer args);
zv_pointer g_make_byte_vector(zv_scheme *sc, zv_pointer args);
zv_pointer g_byte_vector_ref(zv_scheme *sc, zv_pointer args);
zv_pointer g_byte_vector_set(zv_scheme *sc, zv_pointer args);
zv_pointer g_string_to_byte_vector(zv_scheme *sc, zv_pointer args);
zv_pointer g_byte_vector_to_string(zv_scheme *sc, zv_pointer args);
zv_pointer g_hash_table(zv_scheme *sc, zv_pointer args);
zv_pointer g_make_hash_table(zv_scheme *sc, zv_pointer args);
zv_pointer g_make_weak_hash_table(zv_scheme *sc, zv_pointer args);
zv_pointer g_weak_hash_table(zv_scheme *sc, zv_pointer args);
zv_pointer g_hash_table_ref(zv_scheme *sc, zv_pointer args);
zv_pointer g_hash_table_set(zv_scheme *sc, zv_pointer args);
zv_pointer g_hash_table_entries(zv_scheme *sc, zv_pointer args);
zv_pointer g_hash_code(zv_scheme *sc, zv_pointer args);
zv_pointer g_funclet(zv_scheme *sc, zv_pointer args);
zv_pointer g_dilambda(zv_scheme *sc, zv_pointer args);
zv_pointer g_setter(zv_scheme *sc, zv_pointer args);
zv_pointer g_set_setter(zv_scheme *sc, zv_pointer args);
zv_pointer g_features_set(zv_scheme *sc, zv_pointer args);
zv_pointer g_libraries_set(zv_scheme *sc, zv_pointer args);
zv_pointer g_require(zv_scheme *sc, zv_pointer args);

#endif
