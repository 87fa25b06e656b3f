/* Declarations of the C bodies that the built-in table names but whose
 * owners' headers do not declare, and the owners' headers that do. */
#ifndef ZV_EVAL_BUILTIN_BODIES_H
#define ZV_EVAL_BUILTIN_BODIES_H

#include "zv.h"

#include "core/constants.h"
#include "core/gc.h"
#include "core/lets.h"
#include "core/symbols.h"
#include "data/arith.h"
#include "data/chars.h"
#include "data/lists.h"
#include "data/numbers.h"
#include "data/string_ops.h"
#include "eval/c_functions.h"
#include "eval/profile.h"
#include "io/format.h"
#include "io/ports.h"
#include "io/printer.h"

/* A public C entry point registered directly as a built-in (zv_inlet and
 * zv_fill are declared in zv.h). */
extern "C" {
zv_pointer zv_values(zv_scheme *sc, zv_pointer args);
}

/* Bodies of built-ins and bool setters, in table order. */
zv_pointer b_is_symbol_setter(zv_scheme *sc, zv_pointer args);
zv_pointer b_is_syntax_setter(zv_scheme *sc, zv_pointer args);
zv_pointer b_is_gensym_setter(zv_scheme *sc, zv_pointer args);
zv_pointer b_is_keyword_setter(zv_scheme *sc, zv_pointer args);
zv_pointer g_is_let(zv_scheme *sc, zv_pointer args);
zv_pointer b_is_let_setter(zv_scheme *sc, zv_pointer args);
zv_pointer g_is_openlet(zv_scheme *sc, zv_pointer args);
zv_pointer b_is_openlet_setter(zv_scheme *sc, zv_pointer args);
zv_pointer g_is_iterator(zv_scheme *sc, zv_pointer args);
zv_pointer b_is_iterator_setter(zv_scheme *sc, zv_pointer args);
zv_pointer b_is_macro_setter(zv_scheme *sc, zv_pointer args);
zv_pointer g_is_c_pointer(zv_scheme *sc, zv_pointer args);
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
zv_pointer g_is_continuation(zv_scheme *sc, zv_pointer args);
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
zv_pointer g_is_c_object(zv_scheme *sc, zv_pointer args);
zv_pointer b_is_c_object_setter(zv_scheme *sc, zv_pointer args);
zv_pointer g_is_subvector(zv_scheme *sc, zv_pointer args);
zv_pointer b_is_subvector_setter(zv_scheme *sc, zv_pointer args);
zv_pointer g_is_weak_hash_table(zv_scheme *sc, zv_pointer args);
zv_pointer b_is_weak_hash_table_setter(zv_scheme *sc, zv_pointer args);
zv_pointer g_is_goto(zv_scheme *sc, zv_pointer args);
zv_pointer b_is_goto_setter(zv_scheme *sc, zv_pointer args);
zv_pointer g_outlet(zv_scheme *sc, zv_pointer args);
zv_pointer g_rootlet(zv_scheme *sc, zv_pointer args);
zv_pointer g_curlet(zv_scheme *sc, zv_pointer args);
zv_pointer g_unlet(zv_scheme *sc, zv_pointer args);
zv_pointer g_is_funclet(zv_scheme *sc, zv_pointer args);
zv_pointer g_sublet(zv_scheme *sc, zv_pointer args);
zv_pointer g_varlet(zv_scheme *sc, zv_pointer args);
zv_pointer g_cutlet(zv_scheme *sc, zv_pointer args);
zv_pointer g_owlet(zv_scheme *sc, zv_pointer args);
zv_pointer g_coverlet(zv_scheme *sc, zv_pointer args);
zv_pointer g_openlet(zv_scheme *sc, zv_pointer args);
zv_pointer g_let_ref(zv_scheme *sc, zv_pointer args);
zv_pointer g_let_set(zv_scheme *sc, zv_pointer args);
zv_pointer g_make_iterator(zv_scheme *sc, zv_pointer args);
zv_pointer g_iterate(zv_scheme *sc, zv_pointer args);
zv_pointer g_iterator_sequence(zv_scheme *sc, zv_pointer args);
zv_pointer g_iterator_is_at_end(zv_scheme *sc, zv_pointer args);
zv_pointer g_is_provided(zv_scheme *sc, zv_pointer args);
zv_pointer g_provide(zv_scheme *sc, zv_pointer args);
zv_pointer g_c_object_type(zv_scheme *sc, zv_pointer args);
zv_pointer g_c_pointer(zv_scheme *sc, zv_pointer args);
zv_pointer g_c_pointer_info(zv_scheme *sc, zv_pointer args);
zv_pointer g_c_pointer_type(zv_scheme *sc, zv_pointer args);
zv_pointer g_c_pointer_weak1(zv_scheme *sc, zv_pointer args);
zv_pointer g_c_pointer_weak2(zv_scheme *sc, zv_pointer args);
zv_pointer g_c_pointer_to_list(zv_scheme *sc, zv_pointer args);
zv_pointer g_let_to_list(zv_scheme *sc, zv_pointer args);
zv_pointer g_closed_input_function_port(zv_scheme *sc, zv_pointer args);
zv_pointer g_closed_output_function_port(zv_scheme *sc, zv_pointer args);
zv_pointer g_read(zv_scheme *sc, zv_pointer args);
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
zv_pointer g_object_to_let(zv_scheme *sc, zv_pointer args);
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
zv_pointer g_length(zv_scheme *sc, zv_pointer args);
zv_pointer g_reverse(zv_scheme *sc, zv_pointer args);
zv_pointer g_reverse_in_place(zv_scheme *sc, zv_pointer args);
zv_pointer g_sort(zv_scheme *sc, zv_pointer args);
zv_pointer g_append(zv_scheme *sc, zv_pointer args);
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
zv_pointer g_call_cc(zv_scheme *sc, zv_pointer args);
zv_pointer g_call_with_exit(zv_scheme *sc, zv_pointer args);
zv_pointer g_load(zv_scheme *sc, zv_pointer args);
zv_pointer g_autoload(zv_scheme *sc, zv_pointer args);
zv_pointer g_eval(zv_scheme *sc, zv_pointer args);
zv_pointer g_eval_string(zv_scheme *sc, zv_pointer args);
zv_pointer g_apply(zv_scheme *sc, zv_pointer args);
zv_pointer g_for_each(zv_scheme *sc, zv_pointer args);
zv_pointer g_map(zv_scheme *sc, zv_pointer args);
zv_pointer g_dynamic_wind(zv_scheme *sc, zv_pointer args);
zv_pointer g_dynamic_unwind(zv_scheme *sc, zv_pointer args);
zv_pointer g_catch(zv_scheme *sc, zv_pointer args);
zv_pointer g_throw(zv_scheme *sc, zv_pointer args);
zv_pointer g_error(zv_scheme *sc, zv_pointer args);
zv_pointer g_stacktrace(zv_scheme *sc, zv_pointer args);
zv_pointer g_apply_values(zv_scheme *sc, zv_pointer args);
zv_pointer g_list_values(zv_scheme *sc, zv_pointer args);
zv_pointer g_documentation(zv_scheme *sc, zv_pointer args);
zv_pointer g_signature(zv_scheme *sc, zv_pointer args);
zv_pointer g_help(zv_scheme *sc, zv_pointer args);
zv_pointer g_procedure_source(zv_scheme *sc, zv_pointer args);
zv_pointer g_funclet(zv_scheme *sc, zv_pointer args);
zv_pointer g_function(zv_scheme *sc, zv_pointer args);
zv_pointer g_dilambda(zv_scheme *sc, zv_pointer args);
zv_pointer g_setter(zv_scheme *sc, zv_pointer args);
zv_pointer g_set_setter(zv_scheme *sc, zv_pointer args);
zv_pointer g_is_eq(zv_scheme *sc, zv_pointer args);
zv_pointer g_is_eqv(zv_scheme *sc, zv_pointer args);
zv_pointer g_is_equal(zv_scheme *sc, zv_pointer args);
zv_pointer g_is_equivalent(zv_scheme *sc, zv_pointer args);
zv_pointer g_type_of(zv_scheme *sc, zv_pointer args);
zv_pointer g_emergency_exit(zv_scheme *sc, zv_pointer args);
zv_pointer g_exit(zv_scheme *sc, zv_pointer args);
zv_pointer g_abort(zv_scheme *sc, zv_pointer args);
zv_pointer g_c_object_set(zv_scheme *sc, zv_pointer args);
zv_pointer g_quasiquote(zv_scheme *sc, zv_pointer args);
zv_pointer g_features_set(zv_scheme *sc, zv_pointer args);
zv_pointer g_load_path_set(zv_scheme *sc, zv_pointer args);
zv_pointer g_cload_directory_set(zv_scheme *sc, zv_pointer args);
zv_pointer g_autoloader(zv_scheme *sc, zv_pointer args);
zv_pointer g_libraries_set(zv_scheme *sc, zv_pointer args);
zv_pointer g_require(zv_scheme *sc, zv_pointer args);
zv_pointer g_set_outlet(zv_scheme *sc, zv_pointer args);

#endif
