/* Whoever adds the real body of a built-in below deletes its stub here (two definitions fail to link). */
/* Stand-ins for the C bodies of built-ins that this build does not have yet:
 * each raises missing-method naming the built-in, so calling one is an
 * ordinary, catchable error and never a made-up result. In table order. */
#include "eval/builtins_missing.h"

#include <string.h>

#include "core/cell.h"
#include "core/scratch.h"
#include "core/symbols.h"
#include "data/strings.h"
#include "eval/error.h"

/* Both texts go in string wrappers; the error exit copies them before the
 * wrappers are lent again. */
zv_pointer builtin_not_available(zv_scheme *sc, const char *name) {
  static const char ctrl[] = "~A is not available in this build";
  return zv_error(sc, make_symbol(sc, "missing-method"),
                  set_elist_2(sc, wrap_string(sc, ctrl, (zv_int)sizeof(ctrl) - 1),
                              wrap_string(sc, name, (zv_int)strlen(name))));
}

zv_pointer g_is_let(zv_scheme *sc, zv_pointer) { return builtin_not_available(sc, "let?"); }
zv_pointer g_is_openlet(zv_scheme *sc, zv_pointer) { return builtin_not_available(sc, "openlet?"); }
zv_pointer g_is_c_pointer(zv_scheme *sc, zv_pointer) { return builtin_not_available(sc, "c-pointer?"); }
zv_pointer g_is_vector(zv_scheme *sc, zv_pointer) { return builtin_not_available(sc, "vector?"); }
zv_pointer g_is_float_vector(zv_scheme *sc, zv_pointer) { return builtin_not_available(sc, "float-vector?"); }
zv_pointer g_is_int_vector(zv_scheme *sc, zv_pointer) { return builtin_not_available(sc, "int-vector?"); }
zv_pointer g_is_byte_vector(zv_scheme *sc, zv_pointer) { return builtin_not_available(sc, "byte-vector?"); }
zv_pointer g_is_hash_table(zv_scheme *sc, zv_pointer) { return builtin_not_available(sc, "hash-table?"); }
zv_pointer g_is_c_object(zv_scheme *sc, zv_pointer) { return builtin_not_available(sc, "c-object?"); }
zv_pointer g_is_subvector(zv_scheme *sc, zv_pointer) { return builtin_not_available(sc, "subvector?"); }
zv_pointer g_is_weak_hash_table(zv_scheme *sc, zv_pointer) { return builtin_not_available(sc, "weak-hash-table?"); }
zv_pointer g_symbol_table(zv_scheme *sc, zv_pointer) { return builtin_not_available(sc, "symbol-table"); }
zv_pointer g_unlet(zv_scheme *sc, zv_pointer) { return builtin_not_available(sc, "unlet"); }
zv_pointer g_is_funclet(zv_scheme *sc, zv_pointer) { return builtin_not_available(sc, "funclet?"); }
zv_pointer g_sublet(zv_scheme *sc, zv_pointer) { return builtin_not_available(sc, "sublet"); }
zv_pointer g_varlet(zv_scheme *sc, zv_pointer) { return builtin_not_available(sc, "varlet"); }
zv_pointer g_cutlet(zv_scheme *sc, zv_pointer) { return builtin_not_available(sc, "cutlet"); }
zv_pointer zv_inlet(zv_scheme *sc, zv_pointer) { return builtin_not_available(sc, "inlet"); }
zv_pointer g_coverlet(zv_scheme *sc, zv_pointer) { return builtin_not_available(sc, "coverlet"); }
zv_pointer g_openlet(zv_scheme *sc, zv_pointer) { return builtin_not_available(sc, "openlet"); }
zv_pointer g_c_object_type(zv_scheme *sc, zv_pointer) { return builtin_not_available(sc, "c-object-type"); }
zv_pointer g_c_pointer(zv_scheme *sc, zv_pointer) { return builtin_not_available(sc, "c-pointer"); }
zv_pointer g_c_pointer_info(zv_scheme *sc, zv_pointer) { return builtin_not_available(sc, "c-pointer-info"); }
zv_pointer g_c_pointer_type(zv_scheme *sc, zv_pointer) { return builtin_not_available(sc, "c-pointer-type"); }
zv_pointer g_c_pointer_weak1(zv_scheme *sc, zv_pointer) { return builtin_not_available(sc, "c-pointer-weak1"); }
zv_pointer g_c_pointer_weak2(zv_scheme *sc, zv_pointer) { return builtin_not_available(sc, "c-pointer-weak2"); }
zv_pointer g_c_pointer_to_list(zv_scheme *sc, zv_pointer) { return builtin_not_available(sc, "c-pointer->list"); }
zv_pointer g_let_to_list(zv_scheme *sc, zv_pointer) { return builtin_not_available(sc, "let->list"); }
zv_pointer g_closed_input_function_port(zv_scheme *sc, zv_pointer) { return builtin_not_available(sc, "closed-input-function"); }
zv_pointer g_closed_output_function_port(zv_scheme *sc, zv_pointer) { return builtin_not_available(sc, "closed-output-function"); }
zv_pointer g_call_with_input_string(zv_scheme *sc, zv_pointer) { return builtin_not_available(sc, "call-with-input-string"); }
zv_pointer g_call_with_input_file(zv_scheme *sc, zv_pointer) { return builtin_not_available(sc, "call-with-input-file"); }
zv_pointer g_with_input_from_string(zv_scheme *sc, zv_pointer) { return builtin_not_available(sc, "with-input-from-string"); }
zv_pointer g_with_input_from_file(zv_scheme *sc, zv_pointer) { return builtin_not_available(sc, "with-input-from-file"); }
zv_pointer g_call_with_output_string(zv_scheme *sc, zv_pointer) { return builtin_not_available(sc, "call-with-output-string"); }
zv_pointer g_call_with_output_file(zv_scheme *sc, zv_pointer) { return builtin_not_available(sc, "call-with-output-file"); }
zv_pointer g_with_output_to_string(zv_scheme *sc, zv_pointer) { return builtin_not_available(sc, "with-output-to-string"); }
zv_pointer g_with_output_to_file(zv_scheme *sc, zv_pointer) { return builtin_not_available(sc, "with-output-to-file"); }
zv_pointer g_sort(zv_scheme *sc, zv_pointer) { return builtin_not_available(sc, "sort!"); }
zv_pointer g_vector_append(zv_scheme *sc, zv_pointer) { return builtin_not_available(sc, "vector-append"); }
zv_pointer g_list_to_vector(zv_scheme *sc, zv_pointer) { return builtin_not_available(sc, "list->vector"); }
zv_pointer g_vector_fill(zv_scheme *sc, zv_pointer) { return builtin_not_available(sc, "vector-fill!"); }
zv_pointer g_vector_length(zv_scheme *sc, zv_pointer) { return builtin_not_available(sc, "vector-length"); }
zv_pointer g_vector_to_list(zv_scheme *sc, zv_pointer) { return builtin_not_available(sc, "vector->list"); }
zv_pointer g_vector_ref(zv_scheme *sc, zv_pointer) { return builtin_not_available(sc, "vector-ref"); }
zv_pointer g_vector_set(zv_scheme *sc, zv_pointer) { return builtin_not_available(sc, "vector-set!"); }
zv_pointer g_vector_dimension(zv_scheme *sc, zv_pointer) { return builtin_not_available(sc, "vector-dimension"); }
zv_pointer g_vector_dimensions(zv_scheme *sc, zv_pointer) { return builtin_not_available(sc, "vector-dimensions"); }
zv_pointer g_vector_rank(zv_scheme *sc, zv_pointer) { return builtin_not_available(sc, "vector-rank"); }
zv_pointer g_make_vector(zv_scheme *sc, zv_pointer) { return builtin_not_available(sc, "make-vector"); }
zv_pointer g_vector(zv_scheme *sc, zv_pointer) { return builtin_not_available(sc, "vector"); }
zv_pointer g_subvector(zv_scheme *sc, zv_pointer) { return builtin_not_available(sc, "subvector"); }
zv_pointer g_subvector_position(zv_scheme *sc, zv_pointer) { return builtin_not_available(sc, "subvector-position"); }
zv_pointer g_subvector_vector(zv_scheme *sc, zv_pointer) { return builtin_not_available(sc, "subvector-vector"); }
zv_pointer g_float_vector(zv_scheme *sc, zv_pointer) { return builtin_not_available(sc, "float-vector"); }
zv_pointer g_make_float_vector(zv_scheme *sc, zv_pointer) { return builtin_not_available(sc, "make-float-vector"); }
zv_pointer g_float_vector_set(zv_scheme *sc, zv_pointer) { return builtin_not_available(sc, "float-vector-set!"); }
zv_pointer g_float_vector_ref(zv_scheme *sc, zv_pointer) { return builtin_not_available(sc, "float-vector-ref"); }
zv_pointer g_int_vector(zv_scheme *sc, zv_pointer) { return builtin_not_available(sc, "int-vector"); }
zv_pointer g_make_int_vector(zv_scheme *sc, zv_pointer) { return builtin_not_available(sc, "make-int-vector"); }
zv_pointer g_int_vector_set(zv_scheme *sc, zv_pointer) { return builtin_not_available(sc, "int-vector-set!"); }
zv_pointer g_int_vector_ref(zv_scheme *sc, zv_pointer) { return builtin_not_available(sc, "int-vector-ref"); }
zv_pointer g_byte_vector(zv_scheme *sc, zv_pointer) { return builtin_not_available(sc, "byte-vector"); }
zv_pointer g_make_byte_vector(zv_scheme *sc, zv_pointer) { return builtin_not_available(sc, "make-byte-vector"); }
zv_pointer g_byte_vector_ref(zv_scheme *sc, zv_pointer) { return builtin_not_available(sc, "byte-vector-ref"); }
zv_pointer g_byte_vector_set(zv_scheme *sc, zv_pointer) { return builtin_not_available(sc, "byte-vector-set!"); }
zv_pointer g_string_to_byte_vector(zv_scheme *sc, zv_pointer) { return builtin_not_available(sc, "string->byte-vector"); }
zv_pointer g_byte_vector_to_string(zv_scheme *sc, zv_pointer) { return builtin_not_available(sc, "byte-vector->string"); }
zv_pointer g_hash_table(zv_scheme *sc, zv_pointer) { return builtin_not_available(sc, "hash-table"); }
zv_pointer g_make_hash_table(zv_scheme *sc, zv_pointer) { return builtin_not_available(sc, "make-hash-table"); }
zv_pointer g_make_weak_hash_table(zv_scheme *sc, zv_pointer) { return builtin_not_available(sc, "make-weak-hash-table"); }
zv_pointer g_weak_hash_table(zv_scheme *sc, zv_pointer) { return builtin_not_available(sc, "weak-hash-table"); }
zv_pointer g_hash_table_ref(zv_scheme *sc, zv_pointer) { return builtin_not_available(sc, "hash-table-ref"); }
zv_pointer g_hash_table_set(zv_scheme *sc, zv_pointer) { return builtin_not_available(sc, "hash-table-set!"); }
zv_pointer g_hash_table_entries(zv_scheme *sc, zv_pointer) { return builtin_not_available(sc, "hash-table-entries"); }
zv_pointer g_hash_code(zv_scheme *sc, zv_pointer) { return builtin_not_available(sc, "hash-code"); }
zv_pointer g_procedure_source(zv_scheme *sc, zv_pointer) { return builtin_not_available(sc, "procedure-source"); }
zv_pointer g_function(zv_scheme *sc, zv_pointer) { return builtin_not_available(sc, "*function*"); }
zv_pointer g_optimize(zv_scheme *sc, zv_pointer) { return builtin_not_available(sc, "zv-optimize"); }
zv_pointer g_c_object_set(zv_scheme *sc, zv_pointer) { return builtin_not_available(sc, "#<c-object-setter>"); }
zv_pointer g_profile_in(zv_scheme *sc, zv_pointer) { return builtin_not_available(sc, "profile-in"); }
