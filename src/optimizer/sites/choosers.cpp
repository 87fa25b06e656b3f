/* Start-up of the choosers: every built-in that has fixed-shape variants gets
 * its chooser, and each variant is made once, in the class of its built-in
 * and with its signature, into its field of the interpreter record. */
#include "optimizer/hooks.h"
#include "optimizer/sites/choosers.h"

#include <initializer_list>

#include "core/continuations.h"
#include "core/lets.h"
#include "core/symbols.h"
#include "data/arith.h"
#include "data/chars.h"
#include "data/hash_tables.h"
#include "data/lists.h"
#include "data/numbers.h"
#include "data/sequences.h"
#include "data/string_ops.h"
#include "data/vectors.h"
#include "eval/c_functions.h"
#include "eval/forms.h"
#include "eval/values.h"
#include "io/format.h"
#include "io/ports.h"
#include "io/printer.h"
#include "io/read.h"
#include "optimizer/values_decision.h"

namespace {

/* One variant: its field, body and argument counts; unsafe ones may call
 * back into the evaluator. */
struct variant_row {
  zv_pointer zv_scheme::*field;
  zv_function body;
  int32_t required, optional;
  bool rest;
  bool unsafe;
};

/* Installs chooser on the built-in bound to name and makes its variants;
 * returns the built-in, or null when name has no C function (a host that
 * rebound it before start-up ends cannot, so this only guards the table). */
zv_pointer install(zv_scheme *sc, const char *name, zv_chooser_t chooser, std::initializer_list<variant_row> rows) {
  zv_pointer f = set_function_chooser(make_symbol(sc, name), chooser);
  if (!f || !is_c_function(f)) return nullptr;
  for (const variant_row &r : rows)
    sc->*(r.field) = r.unsafe
                         ? make_unsafe_function_with_class(sc, f, name, r.body, r.required, r.optional, r.rest)
                         : make_function_with_class(sc, f, name, r.body, r.required, r.optional, r.rest);
  return f;
}

constexpr bool SAFE = false, UNSAFE = true;
#define V(field, body, req, opt, rest, unsafe) \
  variant_row { &zv_scheme::field, body, req, opt, rest, unsafe }
/* The common shape: required arguments only, safe. */
#define V2(field, body) V(field, body, 2, 0, false, SAFE)
#define V3(field, body) V(field, body, 3, 0, false, SAFE)

/* A variant of member or assoc, (x list [compare]), in its class and as
 * safe as the built-in itself: a compare argument rebound at run time may
 * still be a function that calls back into the evaluator. */
zv_pointer stand_in(zv_scheme *sc, zv_pointer base, const char *name, zv_function body) {
  if (is_safe_procedure(base)) return make_function_with_class(sc, base, name, body, 2, 1, false);
  zv_pointer f = make_unsafe_function_with_class(sc, base, name, body, 2, 1, false);
  if (has_flag(base, T_SAFE_ARGS)) set_flag(f, T_SAFE_ARGS);
  return f;
}

uint32_t class_of(zv_pointer f) { return f ? c_function_class(f) : 0; }

} // namespace

/* (defined? sym (rootlet)) takes the variant that reads the rootlet's slot
 * directly. */
zv_pointer is_defined_chooser(zv_scheme *sc, zv_pointer f, int32_t args, zv_pointer expr, bool ops) {
  if (args == 2 && ops && is_symbol(cadr(expr))) {
    zv_pointer e = caddr(expr);
    if (is_pair(e) && car(e) == sc->rootlet_symbol && cdr(e) == sc->nil && has_flag(sc->rootlet_symbol, T_GLOBAL) &&
        may_store_op(HOP_SAFE_C_NC)) {
      set_flag(expr, T_OPTIMIZED);
      set_optimize_op(expr, HOP_SAFE_C_NC);
      return sc->is_defined_in_rootlet;
    }
  }
  return f;
}

/* (random n) with n an integer constant, already given its variant. */
static bool is_random_of_integer_constant(zv_pointer a2) {
  return is_pair(a2) && low_type_bits(a2) == OPTIMIZED_PAIR_SFLAG && optimize_op(a2) == HOP_SAFE_C_NC &&
         reinterpret_cast<void *>(a2->object.cons.o2.opt2) == reinterpret_cast<void *>(&g_random_i) &&
         is_pair(cdr(a2)) && is_t_integer(cadr(a2));
}

/* (+ x y z), (+ x 1), (+ 1 x), (+ i (random k)) with i and k integer
 * constants, and two arguments by their kinds. */
zv_pointer add_chooser(zv_scheme *sc, zv_pointer f, int32_t args, zv_pointer expr, bool ops) {
  if (args == 3) return sc->add_3;
  if (args != 2) return f;
  if (!ops) return sc->add_2;
  zv_pointer a1 = cadr(expr), a2 = caddr(expr);
  if (a2 == int_one) return sc->add_x1;
  if (is_t_integer(a1) && is_random_of_integer_constant(a2) && may_store_op(HOP_SAFE_C_NC)) {
    zv_pointer arglist = cdr(expr);
    arglist->object.cons.o3.n = integer(cadr(a2));
    clear_flag(arglist, T_LINE_NUMBER);
    set_flag(expr, T_OPTIMIZED);
    set_optimize_op(expr, HOP_SAFE_C_NC);
    return sc->add_i_random;
  }
  if (a1 == int_one) return sc->add_1x;
  return chooser_check_arg_types(sc, a1, a2, sc->add_2, sc->add_2_ff, sc->add_2_ii, sc->add_2_if, sc->add_2_fi,
                                 sc->add_2_xi, sc->add_2_ix, sc->add_2_fx, sc->add_2_xf);
}

/* Whether p is a proper three-element list headed by head. */
static inline bool is_call_3(zv_pointer p, zv_pointer head) {
  return is_pair(p) && car(p) == head && is_pair(cdr(p)) && is_pair(cddr(p)) && is_null(cdr(cddr(p)));
}

/* (or (hash-table-ref table key) 0) */
static bool is_ref_or_zero(zv_scheme *sc, zv_pointer p, zv_pointer table, zv_pointer key) {
  if (!is_call_3(p, sc->or_symbol) || caddr(p) != int_zero) return false;
  zv_pointer ref = cadr(p);
  return is_call_3(ref, sc->hash_table_ref_symbol) && cadr(ref) == table && caddr(ref) == key;
}

/* Recognises the counting idiom (hash-table-set! h k (+ (or (hash-table-ref
 * h k) 0) 1)), the 1 first or second, and runs it as one operation. The
 * names +, or and hash-table-ref must still mean their built-ins (the
 * operation tests that again when it runs); a count the operation does not
 * bump itself is computed by the sum as written, so a bad count is
 * reported exactly as the written form reports it. */
zv_pointer hash_table_set_chooser(zv_scheme *sc, zv_pointer f, int32_t args, zv_pointer expr, bool) {
  if (args != 3 || !is_pair(expr) || optimize_op(expr) != HOP_SSA_DIRECT) return f;
  if (!symbol_is_unchanged(sc->add_symbol) || !symbol_is_unchanged(sc->or_symbol) ||
      !symbol_is_unchanged(sc->hash_table_ref_symbol))
    return f;
  zv_pointer table = cadr(expr), key = caddr(expr), val = car(cdddr(expr));
  if (!is_call_3(val, sc->add_symbol)) return f;
  bool idiom = (caddr(val) == int_one && is_ref_or_zero(sc, cadr(val), table, key)) ||
               (cadr(val) == int_one && is_ref_or_zero(sc, caddr(val), table, key));
  if (idiom) install_op(sc, expr, HOP_HASH_TABLE_INCREMENT, OP_FORM_ONLY);
  return f;
}

void init_choosers(zv_scheme *sc) {
  sc->add_class = class_of(install(sc, "+", add_chooser,
                                   {V2(add_2, g_add_2), V3(add_3, g_add_3), V2(add_1x, g_add_1x),
                                    V2(add_x1, g_add_x1), V2(add_i_random, g_add_i_random),
                                    V2(add_2_ff, g_add_2_ff), V2(add_2_ii, g_add_2_ii), V2(add_2_if, g_add_2_if),
                                    V2(add_2_fi, g_add_2_fi), V2(add_2_xi, g_add_2_xi), V2(add_2_ix, g_add_2_ix),
                                    V2(add_2_fx, g_add_2_fx), V2(add_2_xf, g_add_2_xf)}));
  sc->subtract_class = class_of(install(sc, "-", subtract_chooser,
                                        {V(subtract_1, g_subtract_1, 1, 0, false, SAFE),
                                         V2(subtract_2, g_subtract_2), V3(subtract_3, g_subtract_3),
                                         V2(subtract_x1, g_subtract_x1), V2(subtract_2f, g_subtract_2f),
                                         V2(subtract_f2, g_subtract_f2)}));
  sc->multiply_class = class_of(install(sc, "*", multiply_chooser,
                                        {V2(multiply_2, g_multiply_2), V2(mul_2_ff, g_mul_2_ff),
                                         V2(mul_2_ii, g_mul_2_ii), V2(mul_2_if, g_mul_2_if), V2(mul_2_fi, g_mul_2_fi),
                                         V2(mul_2_xi, g_mul_2_xi), V2(mul_2_ix, g_mul_2_ix), V2(mul_2_fx, g_mul_2_fx),
                                         V2(mul_2_xf, g_mul_2_xf)}));
  install(sc, "/", divide_chooser,
          {V(invert_1, g_invert_1, 1, 0, false, SAFE), V2(divide_2, g_divide_2), V2(invert_x, g_invert_x),
           V2(divide_by_2, g_divide_by_2)});
  sc->num_eq_class = class_of(install(
      sc, "=", num_eq_chooser, {V2(num_eq_2, g_num_eq_2), V2(num_eq_xi, g_num_eq_xi), V2(num_eq_ix, g_num_eq_ix)}));
  install(sc, "min", min_chooser, {V2(min_2, g_min_2), V3(min_3, g_min_3)});
  install(sc, "max", max_chooser, {V2(max_2, g_max_2), V3(max_3, g_max_3)});
  install(sc, "<", less_chooser,
          {V2(less_xi, g_less_xi), V2(less_x0, g_less_x0), V2(less_xf, g_less_xf), V2(less_2, g_less_2)});
  install(sc, ">", greater_chooser,
          {V2(greater_xi, g_greater_xi), V2(greater_xf, g_greater_xf), V2(greater_2, g_greater_2)});
  install(sc, "<=", leq_chooser, {V2(leq_xi, g_leq_xi), V2(leq_2, g_leq_2), V3(leq_ixx, g_leq_ixx)});
  install(sc, ">=", geq_chooser, {V2(geq_xi, g_geq_xi), V2(geq_xf, g_geq_xf), V2(geq_2, g_geq_2)});
  install(sc, "random", random_chooser,
          {V(random_1, g_random_1, 1, 0, false, SAFE), V(random_i, g_random_i, 1, 0, false, SAFE),
           V(random_f, g_random_f, 1, 0, false, SAFE)});
  install(sc, "defined?", is_defined_chooser, {V2(is_defined_in_rootlet, g_is_defined_in_rootlet)});
  install(sc, "char=?", char_equal_chooser, {V2(simple_char_eq, g_simple_char_eq), V2(char_equal_2, g_char_equal_2)});
  install(sc, "char>?", char_greater_chooser, {V2(char_greater_2, g_char_greater_2)});
  install(sc, "char<?", char_less_chooser, {V2(char_less_2, g_char_less_2)});
  install(sc, "read-char", read_char_chooser, {V(read_char_1, g_read_char_1, 1, 0, false, SAFE)});
  install(sc, "char-position", char_position_chooser, {V(char_position_csi, g_char_position_csi, 2, 1, false, SAFE)});
  install(sc, "string=?", string_equal_chooser,
          {V2(string_equal_2, g_string_equal_2), V2(string_equal_2c, g_string_equal_2c)});
  install(sc, "string>?", string_greater_chooser, {V2(string_greater_2, g_string_greater_2)});
  install(sc, "string<?", string_less_chooser, {V2(string_less_2, g_string_less_2)});
  install(sc, "string", string_chooser, {V(string_c1, g_string_c1, 1, 0, false, SAFE)});
  install(sc, "string-append", string_append_chooser, {V2(string_append_2, g_string_append_2)});
  for (const char *name : {"string-ref", "string->symbol", "string->keyword", "string-downcase", "string-upcase",
                           "string-length", "string->list"})
    install(sc, name, string_substring_chooser, {});
  install(sc, "string-copy", string_copy_chooser, {});

  /* The uncopied forms lend their string to one argument position; they are
   * not safe, and carry no signature. */
  sc->substring_uncopied = zv_make_function(sc, "substring", g_substring_uncopied, 2, 1, false, nullptr);
  zv_function_set_class(sc->substring_uncopied, global_value(sc, sc->substring_symbol));
  sc->symbol_to_string_uncopied =
      zv_make_function(sc, "symbol->string", g_symbol_to_string_uncopied, 1, 0, false, nullptr);
  zv_function_set_class(sc->symbol_to_string_uncopied, global_value(sc, sc->symbol_to_string_symbol));
  if (!sc->get_output_string_uncopied)
    sc->get_output_string_uncopied =
        zv_make_function(sc, "get-output-string", g_get_output_string_uncopied, 1, 1, false, nullptr);

  install(sc, "display", display_chooser, {V2(display_f, g_display_f), V2(display_2, g_display_2)});
  install(sc, "vector", vector_chooser, {V2(vector_2, g_vector_2), V3(vector_3, g_vector_3)});
  install(sc, "vector-ref", vector_ref_chooser, {V2(vector_ref_2, g_vector_ref_2), V3(vector_ref_3, g_vector_ref_3)});
  install(sc, "vector-set!", vector_set_chooser,
          {V3(vector_set_3, g_vector_set_3), V(vector_set_4, g_vector_set_4, 4, 0, false, SAFE)});
  install(sc, "float-vector-ref", float_vector_ref_chooser, {V2(fv_ref_2, g_fv_ref_2), V3(fv_ref_3, g_fv_ref_3)});
  install(sc, "float-vector-set!", float_vector_set_chooser,
          {V3(fv_set_3, g_fv_set_3), V3(fv_set_unchecked, g_fv_set_unchecked)});
  install(sc, "int-vector-ref", int_vector_ref_chooser, {V2(iv_ref_2, g_iv_ref_2), V3(iv_ref_3, g_iv_ref_3)});
  install(sc, "int-vector-set!", int_vector_set_chooser, {V3(iv_set_3, g_iv_set_3)});
  install(sc, "byte-vector-ref", byte_vector_ref_chooser, {V2(bv_ref_2, g_bv_ref_2), V3(bv_ref_3, g_bv_ref_3)});
  install(sc, "byte-vector-set!", byte_vector_set_chooser, {V3(bv_set_3, g_bv_set_3)});
  install(sc, "list-set!", list_set_chooser, {V3(list_set_i, g_list_set_i)});
  install(sc, "hash-table-ref", hash_table_ref_chooser, {V2(hash_table_ref_2, g_hash_table_ref_2)});
  install(sc, "hash-table-set!", hash_table_set_chooser, {});
  install(sc, "hash-table", hash_table_chooser, {V2(hash_table_2, g_hash_table_2)});
  install(sc, "format", format_chooser,
          {V(format_f, g_format_f, 1, 0, true, SAFE), V(format_no_column, g_format_no_column, 1, 0, true, SAFE),
           V2(format_just_control_string, g_format_just_control_string),
           V(format_as_objstr, g_format_as_objstr, 3, 0, true, SAFE)});
  install(sc, "list", list_chooser,
          {V(list_0, g_list_0, 0, 0, false, SAFE), V(list_1, g_list_1, 1, 0, false, SAFE), V2(list_2, g_list_2),
           V3(list_3, g_list_3), V(list_4, g_list_4, 4, 0, false, SAFE)});
  install(sc, "append", append_chooser, {V2(append_2, g_append_2)});
  install(sc, "list-ref", list_ref_chooser,
          {V2(list_ref_at_0, g_list_ref_at_0), V2(list_ref_at_1, g_list_ref_at_1), V2(list_ref_at_2, g_list_ref_at_2)});
  if (zv_pointer assoc = install(sc, "assoc", assoc_chooser, {})) {
    sc->assoc_variants[0] = stand_in(sc, assoc, "assoc", g_assq);
    sc->assoc_variants[1] = stand_in(sc, assoc, "assoc", g_assv);
  }
  if (zv_pointer member = install(sc, "member", member_chooser, {})) {
    const zv_function bodies[5] = {g_memq_2, g_memq_3, g_memq_4, g_memq_any, g_memv};
    for (int i = 0; i < 5; i++) sc->member_variants[i] = stand_in(sc, member, "member", bodies[i]);
  }
  install(sc, "memq", memq_chooser,
          {V2(memq_2, g_memq_2), V2(memq_3, g_memq_3), V2(memq_4, g_memq_4), V2(memq_any, g_memq_any)});
  install(sc, "tree-set-memq", tree_set_memq_chooser, {V2(tree_set_memq_syms, g_tree_set_memq_1)});
  install(sc, "eval-string", eval_string_chooser, {});
  install(sc, "dynamic-wind", dynamic_wind_chooser,
          {V(dynamic_wind_unchecked, g_dynamic_wind_unchecked, 3, 0, false, UNSAFE),
           V(dynamic_wind_body, g_dynamic_wind_body, 3, 0, false, UNSAFE),
           V(dynamic_wind_init, g_dynamic_wind_init, 3, 0, false, UNSAFE)});
  install(sc, "inlet", inlet_chooser, {V(simple_inlet, g_simple_inlet, 0, 0, true, SAFE)});
  install(sc, "let-ref", let_ref_chooser, {V2(lint_let_ref, g_lint_let_ref)});
  install(sc, "let-set!", let_set_chooser, {V3(lint_let_set, g_lint_let_set)});
  install(sc, "values", values_chooser, {V(values_uncopied, splice_in_values, 0, 0, true, UNSAFE)});
}

#undef V
#undef V2
#undef V3
