/* The built-ins' typed implementations: one table of (built-in, kind,
 * implementation) rows, filed at start-up on each built-in's C function. */
#include "optimizer/typed_impls.h"

#include "core/c_pointers.h"
#include "core/constants.h"
#include "core/continuations.h"
#include "core/lets.h"
#include "core/symbols.h"
#include "data/arith.h"
#include "data/chars.h"
#include "data/equal.h"
#include "data/hash_tables.h"
#include "data/lists.h"
#include "data/numbers.h"
#include "data/sequences.h"
#include "data/string_ops.h"
#include "data/strings.h"
#include "data/vectors.h"
#include "eval/c_functions.h"
#include "eval/c_objects.h"
#include "eval/introspection.h"
#include "eval/setters.h"
#include "eval/values.h"
#include "io/features.h"
#include "io/ports.h"
#include "io/printer.h"

/* R(stem, kind, implementation): filed on the C function bound to the
 * symbol field <stem>_symbol. W(...): listed but withheld, an integer
 * implementation whose result wraps or saturates where the built-in's
 * value leaves the 64-bit range. */
#define ZV_BUILTIN_OPT_FUNCTIONS(R, W) \
  R(char_ci_lt, b_7pp, char_ci_lt_b_7pp)                      \
  R(char_ci_lt, b_pp_unchecked, char_ci_lt_b_unchecked)       \
  R(char_ci_leq, b_7pp, char_ci_leq_b_7pp)                    \
  R(char_ci_leq, b_pp_unchecked, char_ci_leq_b_unchecked)     \
  R(char_ci_gt, b_7pp, char_ci_gt_b_7pp)                      \
  R(char_ci_gt, b_pp_unchecked, char_ci_gt_b_unchecked)       \
  R(char_ci_geq, b_7pp, char_ci_geq_b_7pp)                    \
  R(char_ci_geq, b_pp_unchecked, char_ci_geq_b_unchecked)     \
  R(char_ci_eq, b_7pp, char_ci_eq_b_7pp)                      \
  R(char_ci_eq, b_pp_unchecked, char_ci_eq_b_unchecked)       \
  R(string_ci_lt, b_7pp, string_ci_lt_b_7pp)                  \
  R(string_ci_lt, b_pp_unchecked, string_ci_lt_b_unchecked)   \
  R(string_ci_leq, b_7pp, string_ci_leq_b_7pp)                \
  R(string_ci_leq, b_pp_unchecked, string_ci_leq_b_unchecked) \
  R(string_ci_gt, b_7pp, string_ci_gt_b_7pp)                  \
  R(string_ci_gt, b_pp_unchecked, string_ci_gt_b_unchecked)   \
  R(string_ci_geq, b_7pp, string_ci_geq_b_7pp)                \
  R(string_ci_geq, b_pp_unchecked, string_ci_geq_b_unchecked) \
  R(string_ci_eq, b_7pp, string_ci_eq_b_7pp)                  \
  R(string_ci_eq, b_pp_unchecked, string_ci_eq_b_unchecked)   \
  R(char_lt, b_7pp, char_lt_b_7pp)                            \
  R(char_lt, b_pp_unchecked, char_lt_b_unchecked)             \
  R(char_leq, b_7pp, char_leq_b_7pp)                          \
  R(char_leq, b_pp_unchecked, char_leq_b_unchecked)           \
  R(char_gt, b_7pp, char_gt_b_7pp)                            \
  R(char_gt, b_pp_unchecked, char_gt_b_unchecked)             \
  R(char_geq, b_7pp, char_geq_b_7pp)                          \
  R(char_geq, b_pp_unchecked, char_geq_b_unchecked)           \
  R(string_lt, b_7pp, string_lt_b_7pp)                        \
  R(string_lt, b_pp_unchecked, string_lt_b_unchecked)         \
  R(string_leq, b_7pp, string_leq_b_7pp)                      \
  R(string_leq, b_pp_unchecked, string_leq_b_unchecked)       \
  R(string_gt, b_7pp, string_gt_b_7pp)                        \
  R(string_gt, b_pp_unchecked, string_gt_b_unchecked)         \
  R(string_geq, b_7pp, string_geq_b_7pp)                      \
  R(string_geq, b_pp_unchecked, string_geq_b_unchecked)       \
  R(string_eq, b_7pp, string_eq_b_7pp)                        \
  R(string_eq, b_pp_unchecked, string_eq_b_unchecked)         \
  R(vector_append, p_pp, vector_append_p_pp)                  \
  R(vector_append, p_ppp, vector_append_p_ppp)                \
  R(append, p_pp, zv_append)                                  \
  R(append, p_ppp, append_p_ppp)                              \
  R(integer_length, i_i, integer_length_i_i)                  \
  R(lognot, i_i, lognot_i_i)                                  \
  R(string_length, i_7p, string_length_i_7p)                  \
  R(numerator, i_7p, numerator_i_7p)                          \
  R(denominator, i_7p, denominator_i_7p)                      \
  R(hash_table_entries, i_7p, hash_table_entries_i_7p)        \
  R(vector_length, p_p, vector_length_p_p)                    \
  R(vector_length, i_7p, vector_length_i_7p)                  \
  R(port_line_number, p_p, port_line_number_p_p)              \
  R(port_line_number, i_7p, zv_port_line_number)              \
  R(char_to_integer, p_p, char_to_integer_p_p)                \
  R(char_to_integer, i_7p, char_to_integer_i_7p)              \
  R(tree_leaves, p_p, tree_leaves_p_p)                        \
  R(tree_leaves, i_7p, tree_leaves_i_7p)                      \
  R(vector_to_list, p_p, vector_to_list_p_p)                  \
  R(string_to_list, p_p, string_to_list_p_p)                  \
  R(cyclic_sequences, p_p, cyclic_sequences_p_p)              \
  R(car, p_p, car_p_p)                                        \
  R(cdr, p_p, cdr_p_p)                                        \
  R(caar, p_p, caar_p_p)                                      \
  R(cadr, p_p, cadr_p_p)                                      \
  R(cdar, p_p, cdar_p_p)                                      \
  R(cddr, p_p, cddr_p_p)                                      \
  R(caddr, p_p, caddr_p_p)                                    \
  R(caadr, p_p, caadr_p_p)                                    \
  R(cadar, p_p, cadar_p_p)                                    \
  R(cdddr, p_p, cdddr_p_p)                                    \
  R(cdadr, p_p, cdadr_p_p)                                    \
  R(cddar, p_p, cddar_p_p)                                    \
  R(cdaar, p_p, cdaar_p_p)                                    \
  R(caaar, p_p, caaar_p_p)                                    \
  R(caddar, p_p, caddar_p_p)                                  \
  R(caaddr, p_p, caaddr_p_p)                                  \
  R(cadddr, p_p, cadddr_p_p)                                  \
  R(cadadr, p_p, cadadr_p_p)                                  \
  R(string, p_p, string_p_p)                                  \
  R(string_to_symbol, p_p, string_to_symbol_p_p)              \
  R(symbol_to_string, p_p, symbol_to_string_p_p)              \
  R(magnitude, p_p, magnitude_p_p)                            \
  R(asin, p_p, asin_p_p)                                      \
  R(acos, p_p, acos_p_p)                                      \
  R(sqrt, p_p, sqrt_p_p)                                      \
  R(type_of, p_p, zv_type_of)                                 \
  R(iterate, p_p, iterate_p_p)                                \
  R(length, p_p, zv_length)                                   \
  R(pair_line_number, p_p, pair_line_number_p_p)              \
  R(port_filename, p_p, port_filename_p_p)                    \
  R(c_pointer_info, p_p, c_pointer_info_p_p)                  \
  R(c_pointer_type, p_p, c_pointer_type_p_p)                  \
  R(c_pointer_weak1, p_p, c_pointer_weak1_p_p)                \
  R(c_pointer_weak2, p_p, c_pointer_weak2_p_p)                \
  R(char_upcase, p_p, char_upcase_p_p)                        \
  R(read_char, p_p, read_char_p_p)                            \
  R(signature, p_p, zv_signature)                             \
  R(copy, p_p, copy_p_p)                                      \
  R(reverse, p_p, reverse_p_p)                                \
  R(object_to_let, p_p, object_to_let_p_p)                    \
  R(outlet, p_p, outlet_p_p)                                  \
  R(real_part, p_p, real_part_p_p)                            \
  R(imag_part, p_p, imag_part_p_p)                            \
  R(is_exact, b_7p, is_exact_b_7p)                            \
  R(is_inexact, b_7p, is_inexact_b_7p)                        \
  R(is_infinite, b_7p, is_infinite_b_7p)                      \
  R(is_nan, b_7p, is_nan_b_7p)                                \
  R(is_port_closed, b_7p, is_port_closed_b_7p)                \
  R(is_iterator, b_7p, is_iterator_b_7p)                      \
  R(is_char_lower_case, b_7p, is_char_lower_case_b_7p)        \
  R(is_char_upper_case, b_7p, is_char_upper_case_b_7p)        \
  R(iterator_is_at_end, b_7p, iterator_is_at_end_b_7p)        \
  R(not, b_7p, not_b_7p)                                      \
  R(is_provided, b_7p, is_provided_b_7p)                      \
  R(tree_is_cyclic, b_7p, tree_is_cyclic)                     \
  R(is_directory, b_7p, is_directory_b_7p)                    \
  R(file_exists, b_7p, file_exists_b_7p)                      \
  R(float_vector_ref, d_7pi, float_vector_ref_d_7pi)          \
  R(float_vector_ref, d_7pii, float_vector_ref_d_7pii)        \
  R(float_vector_ref, d_7piii, float_vector_ref_d_7piii)      \
  R(float_vector_ref, p_pp, float_vector_ref_p_pp)            \
  R(float_vector_set, d_7piid, float_vector_set_d_7piid)      \
  R(float_vector_set, d_7piiid, float_vector_set_d_7piiid)    \
  R(float_vector_set, d_7pid, float_vector_set_d_7pid)        \
  R(int_vector_ref, i_7pi, int_vector_ref_i_7pi)              \
  R(int_vector_ref, i_7pii, int_vector_ref_i_7pii)            \
  R(int_vector_ref, i_7piii, int_vector_ref_i_7piii)          \
  R(int_vector_ref, p_pp, int_vector_ref_p_pp)                \
  R(int_vector_set, i_7pii, int_vector_set_i_7pii)            \
  R(int_vector_set, i_7piii, int_vector_set_i_7piii)          \
  R(int_vector_set, p_ppp, int_vector_set_p_ppp)              \
  R(byte_vector_ref, i_7pi, byte_vector_ref_i_7pi)            \
  R(byte_vector_ref, i_7pii, byte_vector_ref_i_7pii)          \
  R(byte_vector_set, i_7pii, byte_vector_set_i_7pii)          \
  R(byte_vector_set, i_7piii, byte_vector_set_i_7piii)        \
  R(vector_ref, p_pp, vector_ref_p_pp)                        \
  R(vector_ref, p_pi, vector_ref_p_pi)                        \
  R(vector_ref, p_pi_unchecked, vector_ref_p_pi_unchecked)    \
  R(vector_ref, p_pii, vector_ref_p_pii)                      \
  R(vector_set, p_ppp, vector_set_p_ppp)                      \
  R(vector_set, p_pip, vector_set_p_pip)                      \
  R(vector_set, p_pip_unchecked, vector_set_p_pip_unchecked)  \
  R(vector_set, p_piip, vector_set_p_piip)                    \
  R(list_ref, p_pp, list_ref_p_pp)                            \
  R(list_ref, p_pi, list_ref_p_pi)                            \
  R(list_ref, p_pi_unchecked, list_ref_p_pi_unchecked)        \
  R(string_ref, p_pp, string_ref_p_pp)                        \
  R(string_ref, p_pi, string_ref_p_pi)                        \
  R(string_ref, p_pi_unchecked, string_ref_p_pi_unchecked)    \
  R(list_set, p_pip, list_set_p_pip)                          \
  R(list_set, p_pip_unchecked, list_set_p_pip_unchecked)      \
  R(string_set, p_pip, string_set_p_pip)                      \
  R(string_set, p_pip_unchecked, string_set_p_pip_unchecked)  \
  R(let_ref, p_pp, zv_let_ref)                                \
  R(hash_table_ref, p_pp, hash_table_ref_p_pp)                \
  R(set_car, p_pp, set_car_p_pp)                              \
  R(set_cdr, p_pp, set_cdr_p_pp)                              \
  R(write_string, p_pp, write_string_p_pp)                    \
  R(inlet, p_pp, inlet_p_pp)                                  \
  R(cons, p_pp, cons_p_pp)                                    \
  R(string_append, p_pp, string_append_p_pp)                  \
  R(member, p_pp, member_p_pp)                                \
  R(assoc, p_pp, assoc_p_pp)                                  \
  R(expt, p_pp, expt_p_pp)                                    \
  R(list_tail, p_pp, list_tail_p_pp)                          \
  R(make_list, p_pp, make_list_p_pp)                          \
  R(assq, p_pp, assq_p_pp)                                    \
  R(assv, p_pp, assv_p_pp)                                    \
  R(memq, p_pp, memq_p_pp)                                    \
  R(memv, p_pp, memv_p_pp)                                    \
  R(vector, p_pp, vector_p_pp)                                \
  R(let_set, p_ppp, zv_let_set)                               \
  R(hash_table_set, p_ppp, hash_table_set_p_ppp)              \
  R(complex, p_ii, complex_p_ii)                              \
  R(complex, p_dd, complex_p_dd)                              \
  R(number_to_string, p_p, number_to_string_p_p)              \
  R(number_to_string, p_pp, number_to_string_p_pp)            \
  R(number_to_string, p_i, number_to_string_p_i)              \
  R(string_to_number, p_p, string_to_number_p_p)              \
  R(string_to_number, p_pp, string_to_number_p_pp)            \
  R(symbol, p_p, string_to_symbol_p_p)                        \
  R(symbol, p_pp, symbol_p_pp)                                \
  R(display, p_p, display_p_p)                                \
  R(display, p_pp, display_p_pp)                              \
  R(write, p_p, write_p_p)                                    \
  R(write, p_pp, write_p_pp)                                  \
  R(write_char, p_p, write_char_p_p)                          \
  R(write_char, p_pp, write_char_p_pp)                        \
  R(read_line, p_p, read_line_p_p)                            \
  R(read_line, p_pp, read_line_p_pp)                          \
  R(newline, p, newline_p)                                    \
  R(newline, p_p, newline_p_p)                                \
  R(values, p, values_p)                                      \
  R(values, p_p, values_p_p)                                  \
  R(open_output_string, p, zv_open_output_string)             \
  R(char_position, p_ppi, char_position_p_ppi)                \
  R(abs, d_d, abs_d_d)                                        \
  W(abs, i_i, abs_i_i)                                        \
  R(abs, p_p, abs_p_p)                                        \
  R(sin, d_d, sin_d_d)                                        \
  R(sin, p_p, sin_p_p)                                        \
  R(sin, p_d, sin_p_d)                                        \
  R(cos, d_d, cos_d_d)                                        \
  R(cos, p_p, cos_p_p)                                        \
  R(cos, p_d, cos_p_d)                                        \
  R(tan, d_d, tan_d_d)                                        \
  R(tan, p_p, tan_p_p)                                        \
  R(sinh, d_d, sinh_d_d)                                      \
  R(sinh, p_p, sinh_p_p)                                      \
  R(cosh, d_d, cosh_d_d)                                      \
  R(cosh, p_p, cosh_p_p)                                      \
  R(exp, d_d, exp_d_d)                                        \
  R(exp, p_p, exp_p_p)                                        \
  R(rationalize, i_i, rationalize_i_i)                        \
  R(rationalize, p_d, rationalize_p_d)                        \
  R(rationalize, p_i, rationalize_p_i)                        \
  R(truncate, i_i, truncate_i_i)                              \
  R(truncate, p_p, truncate_p_p)                              \
  R(truncate, i_7d, truncate_i_7d)                            \
  R(round, i_i, round_i_i)                                    \
  R(round, p_p, round_p_p)                                    \
  R(round, i_7d, round_i_7d)                                  \
  R(ceiling, i_i, ceiling_i_i)                                \
  R(ceiling, p_p, ceiling_p_p)                                \
  R(ceiling, i_7d, ceiling_i_7d)                              \
  R(ceiling, i_7p, ceiling_i_7p)                              \
  R(floor, i_i, floor_i_i)                                    \
  R(floor, p_p, floor_p_p)                                    \
  R(floor, i_7d, floor_i_7d)                                  \
  R(floor, i_7p, floor_i_7p)                                  \
  R(max, d_dd, max_d_dd)                                      \
  R(max, d_ddd, max_d_ddd)                                    \
  R(max, d_dddd, max_d_dddd)                                  \
  R(max, i_ii, max_i_ii)                                      \
  R(max, i_iii, max_i_iii)                                    \
  R(max, p_pp, max_p_pp)                                      \
  R(min, d_dd, min_d_dd)                                      \
  R(min, d_ddd, min_d_ddd)                                    \
  R(min, d_dddd, min_d_dddd)                                  \
  R(min, i_ii, min_i_ii)                                      \
  R(min, i_iii, min_i_iii)                                    \
  R(min, p_pp, min_p_pp)                                      \
  R(remainder, d_7dd, remainder_d_7dd)                        \
  R(remainder, i_7ii, remainder_i_7ii)                        \
  R(remainder, p_pp, remainder_p_pp)                          \
  R(remainder, p_pi, remainder_p_pi)                          \
  R(quotient, i_7ii, quotient_i_7ii)                          \
  R(quotient, p_pp, quotient_p_pp)                            \
  R(quotient, p_pi, quotient_p_pi)                            \
  R(modulo, d_7dd, modulo_d_7dd)                              \
  R(modulo, i_ii, modulo_i_ii)                                \
  R(modulo, p_pp, modulo_p_pp)                                \
  R(modulo, p_pi, modulo_p_pi)                                \
  R(multiply, d_d, multiply_d_d)                              \
  R(multiply, d_dd, multiply_d_dd)                            \
  R(multiply, d_ddd, multiply_d_ddd)                          \
  R(multiply, d_dddd, multiply_d_dddd)                        \
  W(multiply, i_ii, multiply_i_ii)                            \
  W(multiply, i_iii, multiply_i_iii)                          \
  R(multiply, p_dd, mul_p_dd)                                 \
  R(multiply, p_pp, multiply_p_pp)                            \
  R(multiply, p_ppp, multiply_p_ppp)                          \
  R(multiply, p_pi, multiply_p_pi)                            \
  R(add, d_d, add_d_d)                                        \
  R(add, d_dd, add_d_dd)                                      \
  R(add, d_ddd, add_d_ddd)                                    \
  R(add, d_dddd, add_d_dddd)                                  \
  W(add, i_ii, add_i_ii)                                      \
  W(add, i_iii, add_i_iii)                                    \
  R(add, p_dd, add_p_dd)                                      \
  R(add, p_pp, add_p_pp)                                      \
  R(add, p_ppp, add_p_ppp)                                    \
  R(add, p_pi, add_p_pi)                                      \
  R(subtract, d_d, subtract_d_d)                              \
  R(subtract, d_dd, subtract_d_dd)                            \
  R(subtract, d_ddd, subtract_d_ddd)                          \
  R(subtract, d_dddd, subtract_d_dddd)                        \
  W(subtract, i_i, subtract_i_i)                              \
  W(subtract, i_ii, subtract_i_ii)                            \
  W(subtract, i_iii, subtract_i_iii)                          \
  R(subtract, p_p, negate_p_p)                                \
  R(subtract, p_ii, subtract_p_ii)                            \
  R(subtract, p_dd, subtract_p_dd)                            \
  R(subtract, p_pp, subtract_p_pp)                            \
  R(subtract, p_pi, g_sub_xi)                                 \
  R(divide, d_7dd, divide_d_7dd)                              \
  R(divide, p_p, invert_p_p)                                  \
  R(divide, p_ii, divide_p_ii)                                \
  R(divide, d_7d, divide_d_7d)                                \
  R(divide, p_pp, divide_p_pp)                                \
  R(divide, p_i, divide_p_i)                                  \
  R(is_even, b_7p, is_even_b_7p)                              \
  R(is_even, p_p, is_even_p_p)                                \
  R(is_even, b_i, is_even_i)                                  \
  R(is_odd, b_7p, is_odd_b_7p)                                \
  R(is_odd, p_p, is_odd_p_p)                                  \
  R(is_odd, b_i, is_odd_i)                                    \
  R(random, i_7i, random_i_7i)                                \
  R(random, p_p, random_p_p)                                  \
  R(random, d_7d, random_d_7d)                                \
  R(float_vector, p_d, float_vector_p_d)                      \
  R(int_vector, p_i, int_vector_p_i)                          \
  R(make_string, p_i, make_string_p_i)                        \
  R(atan, d_dd, atan_d_dd)                                    \
  R(tanh, d_d, tanh_d_d)                                      \
  R(ash, i_7ii, ash_i_7ii)                                    \
  R(logior, i_ii, logior_i_ii)                                \
  R(logior, i_iii, logior_i_iii)                              \
  R(logxor, i_ii, logxor_i_ii)                                \
  R(logxor, i_iii, logxor_i_iii)                              \
  R(logand, i_ii, logand_i_ii)                                \
  R(logand, i_iii, logand_i_iii)                              \
  R(logbit, b_7pp, logbit_b_7pp)                              \
  R(logbit, b_7ii, logbit_b_7ii)                              \
  R(is_boolean, b_p, zv_is_boolean)                           \
  R(is_byte, b_p, is_byte)                                    \
  R(is_byte_vector, b_p, is_byte_vector_b_p)                  \
  R(is_c_object, b_p, zv_is_c_object)                         \
  R(is_complex, b_p, zv_is_complex)                           \
  R(is_continuation, b_p, is_continuation_b_p)                \
  R(is_c_pointer, b_p, zv_is_c_pointer)                       \
  R(is_dilambda, b_p, zv_is_dilambda)                         \
  R(is_eof_object, b_p, is_eof_object_b_p)                    \
  R(is_float, b_p, is_float_b)                                \
  R(is_float_vector, b_p, zv_is_float_vector)                 \
  R(is_gensym, b_p, is_gensym_b_p)                            \
  R(is_hash_table, b_p, zv_is_hash_table)                     \
  R(is_input_port, b_p, is_input_port_b)                      \
  R(is_integer, b_p, zv_is_integer)                           \
  R(is_int_vector, b_p, zv_is_int_vector)                     \
  R(is_keyword, b_p, zv_is_keyword)                           \
  R(is_let, b_p, zv_is_let)                                   \
  R(is_list, b_p, is_list_b)                                  \
  R(is_macro, b_p, is_macro_b)                                \
  R(is_number, b_p, zv_is_number)                             \
  R(is_output_port, b_p, is_output_port_b)                    \
  R(is_null, b_p, is_null_b_p)                                \
  R(is_procedure, b_p, zv_is_procedure)                       \
  R(is_random_state, b_p, zv_is_random_state)                 \
  R(is_rational, b_p, zv_is_rational)                         \
  R(is_real, b_p, zv_is_real)                                 \
  R(is_sequence, b_p, is_sequence_b)                          \
  R(is_string, b_p, zv_is_string)                             \
  R(is_symbol, b_p, zv_is_symbol)                             \
  R(is_syntax, b_p, zv_is_syntax)                             \
  R(is_vector, b_p, zv_is_vector)                             \
  R(is_openlet, b_p, zv_is_openlet)                           \
  R(is_immutable, b_p, zv_is_immutable)                       \
  R(is_char, b_p, zv_is_character)                            \
  R(is_char, p_p, is_char_p_p)                                \
  R(is_pair, b_p, zv_is_pair)                                 \
  R(is_pair, p_p, is_pair_p_p)                                \
  R(is_proper_list, b_7p, zv_is_proper_list)                  \
  R(is_proper_list, p_p, is_proper_list_p_p)                  \
  R(is_char_alphabetic, b_7p, is_char_alphabetic_b_7p)        \
  R(is_char_alphabetic, p_p, is_char_alphabetic_p_p)          \
  R(is_char_numeric, b_7p, is_char_numeric_b_7p)              \
  R(is_char_numeric, p_p, is_char_numeric_p_p)                \
  R(is_char_whitespace, b_7p, is_char_whitespace_b_7p)        \
  R(is_char_whitespace, p_p, is_char_whitespace_p_p)          \
  R(is_constant, b_7p, is_constant_b_7p)                      \
  R(is_constant, p_p, is_constant_p_p)                        \
  R(is_zero, b_7p, is_zero_b_7p)                              \
  R(is_zero, p_p, is_zero_p_p)                                \
  R(is_zero, b_i, is_zero_i)                                  \
  R(is_zero, b_d, is_zero_d)                                  \
  R(is_negative, b_7p, is_negative_b_7p)                      \
  R(is_negative, p_p, is_negative_p_p)                        \
  R(is_negative, b_i, is_negative_i)                          \
  R(is_negative, b_d, is_negative_d)                          \
  R(is_positive, b_7p, is_positive_b_7p)                      \
  R(is_positive, p_p, is_positive_p_p)                        \
  R(is_positive, b_i, is_positive_i)                          \
  R(is_positive, b_d, is_positive_d)                          \
  R(is_defined, b_7p, is_defined_b_7p)                        \
  R(is_defined, b_7pp, is_defined_b_7pp)                      \
  R(tree_memq, b_7pp, zv_tree_memq)                           \
  R(is_aritable, b_7pp, is_aritable_b_7pp)                    \
  R(tree_set_memq, b_7pp, tree_set_memq_b_7pp)                \
  R(tree_set_memq, p_pp, tree_set_memq_p_pp)                  \
  R(is_eqv, b_7pp, zv_is_eqv)                                 \
  R(is_eqv, p_pp, is_eqv_p_pp)                                \
  R(is_equal, b_7pp, zv_is_equal)                             \
  R(is_equal, p_pp, is_equal_p_pp)                            \
  R(is_equivalent, b_7pp, zv_is_equivalent)                   \
  R(is_equivalent, p_pp, is_equivalent_p_pp)                  \
  R(integer_to_char, p_p, integer_to_char_p_p)                \
  R(integer_to_char, p_i, integer_to_char_p_i)                \
  R(list, p_p, list_p_p)                                      \
  R(list, p_pp, list_p_pp)                                    \
  R(list, p_ppp, list_p_ppp)                                  \
  R(make_int_vector, p_ii, make_int_vector_p_ii)              \
  R(make_byte_vector, p_ii, make_byte_vector_p_ii)            \
  R(lt, b_7pp, lt_b_7pp)                                      \
  R(lt, b_pi, lt_b_pi)                                        \
  R(lt, b_ii, lt_b_ii)                                        \
  R(lt, b_dd, lt_b_dd)                                        \
  R(lt, p_ii, lt_p_ii)                                        \
  R(lt, p_dd, lt_p_dd)                                        \
  R(lt, p_pp, lt_p_pp)                                        \
  R(lt, p_pi, lt_p_pi)                                        \
  R(leq, b_7pp, leq_b_7pp)                                    \
  R(leq, b_pi, leq_b_pi)                                      \
  R(leq, b_ii, leq_b_ii)                                      \
  R(leq, b_dd, leq_b_dd)                                      \
  R(leq, p_ii, leq_p_ii)                                      \
  R(leq, p_dd, leq_p_dd)                                      \
  R(leq, p_pp, leq_p_pp)                                      \
  R(leq, p_pi, leq_p_pi)                                      \
  R(gt, b_7pp, gt_b_7pp)                                      \
  R(gt, b_pi, gt_b_pi)                                        \
  R(gt, b_ii, gt_b_ii)                                        \
  R(gt, b_dd, gt_b_dd)                                        \
  R(gt, p_ii, gt_p_ii)                                        \
  R(gt, p_dd, gt_p_dd)                                        \
  R(gt, p_pp, gt_p_pp)                                        \
  R(gt, p_pi, gt_p_pi)                                        \
  R(geq, b_7pp, geq_b_7pp)                                    \
  R(geq, b_pi, geq_b_pi)                                      \
  R(geq, b_ii, geq_b_ii)                                      \
  R(geq, b_dd, geq_b_dd)                                      \
  R(geq, p_ii, geq_p_ii)                                      \
  R(geq, p_dd, geq_p_dd)                                      \
  R(geq, p_pp, geq_p_pp)                                      \
  R(geq, p_pi, geq_p_pi)                                      \
  R(num_eq, b_7pp, num_eq_b_7pp)                              \
  R(num_eq, b_pi, num_eq_b_pi)                                \
  R(num_eq, b_ii, num_eq_b_ii)                                \
  R(num_eq, b_dd, num_eq_b_dd)                                \
  R(num_eq, p_ii, num_eq_p_ii)                                \
  R(num_eq, p_dd, num_eq_p_dd)                                \
  R(num_eq, p_pp, num_eq_p_pp)                                \
  R(num_eq, p_pi, num_eq_p_pi)                                \
  R(is_eq, b_pp, zv_is_eq)                                    \
  R(is_eq, p_pp, is_eq_p_pp)                                  \
  R(char_eq, b_7pp, char_eq_b_7pp)                            \
  R(char_eq, b_pp_unchecked, char_eq_b_unchecked)             \
  R(char_eq, p_pp, char_eq_p_pp)                             

// Expands the shared list into constant data, one element for each R and W row, in list order.
// W(abs, i_i, abs_i_i), for example, becomes {&zv_scheme::abs_symbol, o_i_i, the function's
// address, "abs_i_i", false}. The static_cast to the type tied to the kind comes before the cast
// to void * on purpose: it picks the right overload and makes a row whose signature does not fit
// its kind fail to compile. Past that point the type is erased, so the kind is the sole guide for
// casting the pointer back. The symbol is held as a member pointer because no interpreter exists
// at this point to read it from.
const opt_registration_t opt_registrations[] = {
#define ZV_OPT_ROW(stem, kind, impl, on) {&zv_scheme::stem##_symbol, o_##kind, (void *)static_cast<opt_kind_type_t<o_##kind>>(impl), #impl, on},
#define ZV_OPT_REGISTERED(stem, kind, impl) ZV_OPT_ROW(stem, kind, impl, true)
#define ZV_OPT_WITHHELD(stem, kind, impl) ZV_OPT_ROW(stem, kind, impl, false)
    ZV_BUILTIN_OPT_FUNCTIONS(ZV_OPT_REGISTERED, ZV_OPT_WITHHELD)
#undef ZV_OPT_WITHHELD
#undef ZV_OPT_REGISTERED
#undef ZV_OPT_ROW
};
// Taken from the array's own size, so adding or removing a row in the list needs no edit here.
// Withheld rows are counted too, which makes this the number of rows listed and not the number of
// functions filed: abs has the three rows d_d, i_i and p_p and adds 3 here, while
// init_opt_functions files 2 of them. A loop up to this count has to look at each row's last field
// to tell the two sorts apart. The cast narrows the size_t quotient to the declared type.
const int32_t opt_registrations_count = int32_t(sizeof(opt_registrations) / sizeof(opt_registrations[0]));

// Files each R row on the interpreter passed in, by looking up what the row's symbol is globally
// bound to at the moment of the call. The symbol fields must therefore be set and the built-ins
// bound before this runs; if a global had been rebound first, the implementation would go to the
// new value instead. It expands the list again and does not walk opt_registrations, so every
// setter receives a function with its real type and the compiler checks it, where the array could
// offer only a void *. A built-in with several kinds gets one setter call per kind.
void init_opt_functions(zv_scheme *sc) {
// The kind is pasted into the setter's name, so R(car, p_p, car_p_p) turns into
// zv_set_p_p_function(sc, global_value(sc, sc->car_symbol), car_p_p). A kind used in the list thus
// needs a matching o_ constant, a type for the array's cast and, if any R row uses it, a setter of
// this form; lacking one, the build stops. The semicolon belongs inside the macro because the list
// puts nothing between its rows, just as the array's row macro carries its own comma. The macro
// also relies on a variable called sc being in scope where the list is expanded.
#define ZV_OPT_SET(stem, kind, impl) zv_set_##kind##_function(sc, global_value(sc, sc->stem##_symbol), impl);
#define ZV_OPT_SKIP(stem, kind, impl)
  // With the empty macro passed as W, withheld rows leave no code at all, so for add the d_dd and
  // p_pp forms are filed while i_ii and i_iii are not. That matters at the edge of the range:
  // 9223372036854775807 + 1 has no 64-bit result, and neither has the absolute value of
  // -9223372036854775808, which is one above the largest integer. Changing a row between R and W
  // alters this call and the array's flag together, which keeps the data and the filing in step.
  // Calls run in list order, so two rows with the same symbol and kind would reach the same setter
  // twice, the later one last.
  ZV_BUILTIN_OPT_FUNCTIONS(ZV_OPT_SET, ZV_OPT_SKIP)
#undef ZV_OPT_SKIP
#undef ZV_OPT_SET
}
