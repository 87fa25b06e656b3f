/* Procedures and applicable objects: the definers that make and bind C
 * functions, C functions* and C macros (their record, c_proc_t, and its
 * accessors are in core/c_function_record.h), arity, and the boolean
 * setters of the type predicates.
 *
 * A permanent function's record comes from a batch of 256 records owned by
 * the interpreter; a zv_lambda function's record lives in a block that the
 * sweep releases with its cell (the lambdas collection list). */
#ifndef ZV_EVAL_C_FUNCTIONS_H
#define ZV_EVAL_C_FUNCTIONS_H

#include <stdint.h>

#include "core/c_function_record.h"
#include "core/cell.h"
#include "core/scheme.h"

/* Records per batch of permanent C-function records. */
constexpr uint32_t FUNCTION_RECORDS_PER_BATCH = 256;
/* The name every zv_lambda function carries. */
inline constexpr char ANONYMOUS_C_FUNCTION_NAME[] = "#<c-function>";

/* ---- making functions ---- */

/* Fills cell x and record ptr: type word (flags cleared), body, counts,
 * name, documentation copy, next function class, fallback chooser. */
zv_pointer make_function(zv_scheme *sc, const char *name, zv_function f, zv_int req, zv_int opt, bool rst,
                         const char *doc, zv_pointer x, c_proc_t *ptr);

/* zv_make_function_star once its parameter text arglist has been read as
 * the list params (kept for the warnings): a C function* of the entries,
 * or a C function of no arguments when there are none. */
zv_pointer make_function_star_from_list(zv_scheme *sc, const char *name, zv_function fnc, const char *arglist,
                                        zv_pointer params, const char *doc);

/* A chooser that keeps the function itself. */
zv_pointer fallback_chooser(zv_scheme *sc, zv_pointer f, int32_t args, zv_pointer expr, bool ops);

/* A type predicate bound at top level with its bool setter (two required
 * arguments, the predicate's name); returns the predicate's symbol.
 * sym_to_type T_FREE records no cell type for the symbol. */
zv_pointer define_bool_function(zv_scheme *sc, const char *name, zv_function fnc, zv_int optional_args,
                                const char *doc, zv_pointer signature, int32_t sym_to_type,
                                typed_vector_marker_t marker, bool simple, zv_function bool_setter);

/* A safe function (no documentation) of cls's class and signature; the
 * unsafe form is made without safe-procedure. */
zv_pointer make_function_with_class(zv_scheme *sc, zv_pointer cls, const char *name, zv_function f,
                                    int32_t required_args, int32_t optional_args, bool rest_arg);
zv_pointer make_unsafe_function_with_class(zv_scheme *sc, zv_pointer cls, const char *name, zv_function f,
                                           int32_t required_args, int32_t optional_args, bool rest_arg);

/* Installs chooser in the record of sym's global value (a C function) and returns that function. */
zv_pointer set_function_chooser(zv_pointer sym, zv_chooser_t chooser);

/* The boolean form of macro? for the optimizer. */
bool is_macro_b(zv_pointer x);

/* Process-wide: the C-function* mark routine and the release of zv_lambda
 * records on the lambdas list. Idempotent and thread-safe; the first
 * function made runs it, and start-up may run it earlier. */
void init_c_function_tables(void);

/* ---- built-ins ---- */

zv_pointer g_is_procedure(zv_scheme *sc, zv_pointer args);
zv_pointer g_is_macro(zv_scheme *sc, zv_pointer args);

/* ---- arity ---- */

/* The largest count for a procedure of type T_CLOSURE or above. */
int32_t arity_to_int(zv_scheme *sc, zv_pointer x);
/* aritable?'s typed implementation (b_7pp) for the compiled-cell optimizer. */
bool is_aritable_b_7pp(zv_scheme *sc, zv_pointer f, zv_pointer i);

zv_pointer g_arity(zv_scheme *sc, zv_pointer args);
zv_pointer g_is_aritable(zv_scheme *sc, zv_pointer args);

/* ---- typed-variable setters ---- */

/* The shared body of the bool setters that test one type code: returns the
 * value (second element of args) when its type is typer, else raises
 * wrong-type-arg naming the symbol (first element). */
zv_pointer b_simple_setter(zv_scheme *sc, int32_t typer, zv_pointer args);

/* The 42 bool setters, each (symbol value) -> value or an error. */
#define ZV_BOOL_SETTERS(X)                                                      \
  X(symbol) X(syntax) X(let) X(iterator) X(c_pointer) X(input_port)             \
  X(output_port) X(eof_object) X(random_state) X(char) X(string) X(pair)        \
  X(float_vector) X(int_vector) X(byte_vector) X(hash_table) X(continuation)    \
  X(boolean) X(null) X(undefined) X(unspecified) X(c_object) X(goto)            \
  X(gensym) X(keyword) X(openlet) X(macro) X(integer) X(byte) X(number)         \
  X(complex) X(real) X(float) X(rational) X(list) X(proper_list) X(vector)      \
  X(procedure) X(dilambda) X(sequence) X(subvector) X(weak_hash_table)

#define ZV_BOOL_SETTER_DECL(name) zv_pointer b_is_##name##_setter(zv_scheme *sc, zv_pointer args);
ZV_BOOL_SETTERS(ZV_BOOL_SETTER_DECL)
#undef ZV_BOOL_SETTER_DECL

zv_pointer g_is_sequence(zv_scheme *sc, zv_pointer args);

#endif
