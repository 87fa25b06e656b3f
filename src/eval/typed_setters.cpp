/* Typed-variable setters: the bool setters that the 42 built-in type
 * predicates carry, which a typed variable's slot calls on every assignment
 * with (symbol value) to let the value through or raise wrong-type-arg, and
 * the built-in sequence?. They never consult methods. */
#include <string.h>

#include "core/lets.h"
#include "core/scratch.h"
#include "data/lists.h"
#include "data/numbers.h"
#include "data/strings.h"
#include "eval/c_functions.h"
#include "eval/error.h"

/* ---- the error ---- */

/* "set! ~S, ~S is ~A but should be ~A" with the symbol, the value, the
 * value's type and what the setter wants. */
[[noreturn]] __attribute__((cold, noinline)) static void typed_setter_error(zv_scheme *sc, zv_pointer args,
                                                                             zv_pointer wanted) {
  static const char ctrl[] = "set! ~S, ~S is ~A but should be ~A";
  // args is the setter's own (symbol value) list, so its car names the variable. The value's type
  // goes through prepackaged_type_name, which may give an open object's class-name.
  zv_pointer value = cadr(args);
  zv_pointer info = set_elist_5(sc, wrap_string(sc, ctrl, sizeof(ctrl) - 1), car(args), value,
                                prepackaged_type_name(sc, value), wanted);
  zv_error(sc, sc->wrong_type_arg_symbol, info);
  // zv_error is declared to return a pointer, but this function is noreturn and must not run off
  // its end, so control that did come back is handed to raise_returned.
  raise_returned(__func__);
}

static zv_pointer type_description(zv_scheme *sc, int32_t typer) {
  // Fills the table on first use, so a setter can fail before anything else has set up the
  // prepackaged errors. The typer must be a valid type code, as it is used as an index unchecked.
  if (!sc->prepackaged_type_names[typer]) init_prepackaged_errors(sc);
  return sc->prepackaged_type_names[typer];
}

/* ---- one type code ---- */

zv_pointer b_simple_setter(zv_scheme *sc, int32_t typer, zv_pointer args) {
  // Compares the exact type code and returns the value itself unchanged, with no conversion, so
  // the slot gets what was assigned.
  zv_pointer value = cadr(args);
  if (type(value) == typer) return value;
  typed_setter_error(sc, args, type_description(sc, typer));
}

// Only predicates that amount to a single type code belong here. X(pair, T_PAIR), for example,
// defines b_is_pair_setter, which passes T_PAIR to b_simple_setter; its error text is then the
// stored name of that type.
#define ZV_SIMPLE_SETTERS(X)                                                    \
  X(symbol, T_SYMBOL) X(syntax, T_SYNTAX) X(let, T_LET) X(iterator, T_ITERATOR)  \
  X(c_pointer, T_C_POINTER) X(input_port, T_INPUT_PORT)                          \
  X(output_port, T_OUTPUT_PORT) X(eof_object, T_EOF)                            \
  X(random_state, T_RANDOM_STATE) X(char, T_CHARACTER) X(string, T_STRING)       \
  X(pair, T_PAIR) X(float_vector, T_FLOAT_VECTOR) X(int_vector, T_INT_VECTOR)    \
  X(byte_vector, T_BYTE_VECTOR) X(hash_table, T_HASH_TABLE)                      \
  X(continuation, T_CONTINUATION) X(boolean, T_BOOLEAN) X(null, T_NIL)           \
  X(undefined, T_UNDEFINED) X(unspecified, T_UNSPECIFIED)                        \
  X(c_object, T_C_OBJECT) X(goto, T_GOTO)

#define ZV_SIMPLE_SETTER_DEF(name, typ)                                          \
  zv_pointer b_is_##name##_setter(zv_scheme *sc, zv_pointer args) { return b_simple_setter(sc, typ, args); }
ZV_SIMPLE_SETTERS(ZV_SIMPLE_SETTER_DEF)
#undef ZV_SIMPLE_SETTER_DEF

/* ---- their own tests ---- */

/* A procedure whose setter is a procedure (a type code above T_GOTO). */
static bool has_procedure_setter(zv_pointer p) {
  zv_pointer setter;
  // A C function's setter is read only once its data is known to exist. Values that are neither
  // kind have no setter and fail.
  if (has_closure_let(p))
    setter = closure_setter(p);
  else if (has_c_proc(p) && c_function_data(p))
    setter = c_function_setter(p);
  else
    return false;
  // A null setter, or one that is not a procedure, does not count. The test relies on the order of
  // the type codes, as is_procedure_value does.
  return setter && type(setter) > T_GOTO;
}

static inline bool is_gensym_value(zv_pointer p) { return is_gensym(p); }
static inline bool is_keyword_value(zv_pointer p) { return is_keyword(p); }
static inline bool is_open_value(zv_pointer p) { return has_methods(p); }
static inline bool is_macro_value(zv_pointer p) { return is_any_macro(p); }
static inline bool is_integer_value(zv_pointer p) { return is_integer(p); }
// The cast folds both bounds into one comparison: -1 becomes 18446744073709551615 and fails, 255
// passes and 256 fails. is_integer comes first so that integer() reads only an integer cell.
static inline bool is_byte_value(zv_pointer p) { return is_integer(p) && uint64_t(integer(p)) <= 255; }
static inline bool is_number_value(zv_pointer p) { return t_number_p[type(p)]; }
static inline bool is_real_value(zv_pointer p) { return t_real_p[type(p)]; }
// Narrower than the real test: the type must be T_REAL itself, whereas real accepts whatever
// t_real_p marks.
static inline bool is_float_value(zv_pointer p) { return type(p) == T_REAL; }
static inline bool is_rational_value(zv_pointer p) { return t_rational_p[type(p)]; }
// Looks at the first cell only, so a dotted pair such as (1 . 2) passes. The proper-list setter
// below is the one that checks the whole list.
static inline bool is_list_value(zv_pointer p) { return is_pair(p) || is_null(p); }
static inline bool is_vector_value(zv_pointer p) { return t_vector_p[type(p)]; }
static inline bool is_procedure_value(zv_pointer p) { return type(p) > T_GOTO; }
// An object that carries methods passes on that mark alone; no method is called, unlike in
// g_is_sequence.
static inline bool is_sequence_value(zv_pointer p) { return t_sequence_p[type(p)] || has_methods(p); }
// The type is tested before the flag, so the flag bit is read only on vectors. The weak hash-table
// test keeps the same order.
static inline bool is_subvector_value(zv_pointer p) { return t_vector_p[type(p)] && has_flag(p, T_SUBVECTOR); }
static inline bool is_weak_hash_table_value(zv_pointer p) { return is_hash_table(p) && has_flag(p, T_WEAK_HASH); }

/* X(setter, test, description); proper-list? needs the interpreter and has its own body below. */
#define ZV_TESTED_SETTERS(X)                                                    \
  X(gensym, is_gensym_value, "a gensym")                                        \
  X(keyword, is_keyword_value, "a keyword")                                     \
  X(openlet, is_open_value, "an open let")                                      \
  X(macro, is_macro_value, "a macro")                                           \
  X(integer, is_integer_value, "an integer")                                    \
  X(byte, is_byte_value, "an unsigned byte")                                    \
  X(number, is_number_value, "a number")                                        \
  X(complex, is_number_value, "a number")                                       \
  X(real, is_real_value, "a real")                                              \
  X(float, is_float_value, "a float")                                           \
  X(rational, is_rational_value, "a rational")                                  \
  X(list, is_list_value, "a list")                                              \
  X(vector, is_vector_value, "a vector")                                        \
  X(procedure, is_procedure_value, "a procedure")                               \
  X(dilambda, has_procedure_setter, "a dilambda")                               \
  X(sequence, is_sequence_value, "a sequence")                                  \
  X(subvector, is_subvector_value, "a subvector")                               \
  X(weak_hash_table, is_weak_hash_table_value, "a weak hash-table")

// The description is copied into an array rather than kept as a pointer, so sizeof gives the
// text's length: "a list" is 7 bytes with its null, hence 6. The error string is wrapped only
// after the test fails, so an accepted value costs just the test.
#define ZV_TESTED_SETTER_DEF(name, test, description)                            \
  zv_pointer b_is_##name##_setter(zv_scheme *sc, zv_pointer args) {              \
    static const char wanted[] = description;                                    \
    zv_pointer value = cadr(args);                                               \
    if (test(value)) return value;                                               \
    typed_setter_error(sc, args, wrap_string(sc, wanted, sizeof(wanted) - 1));   \
  }
ZV_TESTED_SETTERS(ZV_TESTED_SETTER_DEF)
#undef ZV_TESTED_SETTER_DEF

zv_pointer b_is_proper_list_setter(zv_scheme *sc, zv_pointer args) {
  static const char wanted[] = "a proper list";
  zv_pointer value = cadr(args);
  // Checked once, at the assignment; a later change to the list's cells does not come back through
  // this setter.
  if (zv_is_proper_list(sc, value)) return value;
  typed_setter_error(sc, args, wrap_string(sc, wanted, sizeof(wanted) - 1));
}

/* ---- sequence? ---- */

zv_pointer g_is_sequence(zv_scheme *sc, zv_pointer args) {
  zv_pointer obj = car(args);
  // Built-in sequence types answer before methods are considered, so a method cannot make them say
  // no. Only an object outside the table, with active methods, is asked through its own sequence?
  // method.
  if (t_sequence_p[type(obj)]) return sc->T;
  if (has_active_methods(sc, obj)) return apply_boolean_method(sc, obj, sc->is_sequence_symbol);
  return sc->F;
}
