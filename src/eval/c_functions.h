/* Procedures and applicable objects: the record of a C function, C function*
 * or C macro (c_proc_t) with its accessors, the definers that make and bind
 * such functions, arity, and the boolean setters of the type predicates.
 *
 * A permanent function's record comes from a batch of 256 records owned by
 * the interpreter; a zv_lambda function's record lives in a block that the
 * sweep releases with its cell (the lambdas collection list). */
#ifndef ZV_EVAL_C_FUNCTIONS_H
#define ZV_EVAL_C_FUNCTIONS_H

#include <stdint.h>

#include "core/cell.h"
#include "core/scheme.h"

/* A chooser: (interpreter, the built-in's function, argument count, the call,
 * asked by the call-site optimizer?) -> the function to call at that site. */
typedef zv_pointer (*zv_chooser_t)(zv_scheme *sc, zv_pointer f, int32_t args, zv_pointer expr, bool ops);

/* Marks the elements of a vector whose element typer is a type predicate. */
typedef void (*typed_vector_marker_t)(zv_pointer v, zv_int top);

/* ---- the record ---- */

struct c_proc_t {
  const char *name;           /* the name as the definer received it (not copied) */
  int32_t name_length;        /* bytes of name; 0 for a null or empty name */
  uint32_t id;                /* function class */
  char *doc;                  /* permanent copy of the documentation, or null */
  block_t *block;             /* the block holding this record (zv_lambda only) */
  opt_funcs_t *opt_data;      /* typed implementations registered by the optimizer */
  uint64_t opt_kinds;         /* bit k set: opt_data holds one of kind k */
  zv_pointer generic_ff;      /* the function itself, or the built-in a variant stands in for */
  zv_pointer setter;          /* #f, the setter, or for a bool setter its predicate */
  zv_pointer signature;       /* #f or the signature list */
  zv_pointer pars;            /* unused by the interpreter */
  zv_chooser_t chooser;       /* fallback_chooser unless a built-in installs its own */
  union {
    zv_pointer *arg_defaults; /* C function*: one default per parameter */
    zv_pointer bool_setter;   /* type predicate: its bool setter */
  } dam;
  union {
    zv_pointer *arg_names;    /* C function*: one keyword per parameter */
    zv_pointer c_sym;         /* type predicate: its symbol */
  } sam;
  union {
    zv_pointer call_args;     /* safe C function*: permanent list reused to pass the arguments */
    typed_vector_marker_t marker; /* type predicate: marker of vectors it types */
  } cam;
};

/* The printer reads name and name_length through a view of the record's head. */
static_assert(offsetof(c_proc_t, name) == 0 && offsetof(c_proc_t, name_length) == 8, "record head");

/* The largest arity; all_args of a function taking a rest argument. */
constexpr zv_int MAX_ARITY = 0x20000000;
/* Records per batch of permanent C-function records. */
constexpr uint32_t FUNCTION_RECORDS_PER_BATCH = 256;
/* The name every zv_lambda function carries. */
inline constexpr char ANONYMOUS_C_FUNCTION_NAME[] = "#<c-function>";

/* ---- cell tests ---- */

/* T_C_MACRO, T_C_FUNCTION_STAR, T_C_FUNCTION or T_C_RST_NO_REQ_FUNCTION: a cell with a record. */
inline bool has_c_proc(zv_pointer p) { return type(p) >= T_C_MACRO; }
inline bool is_c_function(zv_pointer p) { return type(p) >= T_C_FUNCTION; }
inline bool is_c_function_star(zv_pointer p) { return type(p) == T_C_FUNCTION_STAR; }
inline bool is_c_macro(zv_pointer p) { return type(p) == T_C_MACRO; }
inline bool is_safe_procedure(zv_pointer p) { return has_flag(p, T_SAFE_PROCEDURE); }

/* ---- fields ---- */

inline c_proc_t *c_function_data(zv_pointer f) { return f->object.fnc.c_proc; }
inline zv_function c_function_call(zv_pointer f) { return f->object.fnc.ff; }
inline zv_int c_function_required_args(zv_pointer f) { return f->object.fnc.required_args; }
inline zv_int c_function_optional_args(zv_pointer f) { return f->object.fnc.optional_args; }
inline zv_int c_function_all_args(zv_pointer f) { return f->object.fnc.all_args; }

inline const char *c_function_name(zv_pointer f) { return c_function_data(f)->name; }
inline int32_t c_function_name_length(zv_pointer f) { return c_function_data(f)->name_length; }
inline const char *c_function_documentation(zv_pointer f) { return c_function_data(f)->doc; }
inline uint32_t c_function_class(zv_pointer f) { return c_function_data(f)->id; }
inline zv_pointer c_function_base(zv_pointer f) { return c_function_data(f)->generic_ff; }
inline zv_pointer c_function_setter(zv_pointer f) { return c_function_data(f)->setter; }
inline void c_function_set_setter(zv_pointer f, zv_pointer setter) { c_function_data(f)->setter = setter; }
inline zv_pointer c_function_signature(zv_pointer f) { return c_function_data(f)->signature; }
inline void c_function_set_signature(zv_pointer f, zv_pointer sig) { c_function_data(f)->signature = sig; }
inline zv_chooser_t c_function_chooser(zv_pointer f) { return c_function_data(f)->chooser; }
inline opt_funcs_t *c_function_opt_data(zv_pointer f) { return c_function_data(f)->opt_data; }
inline void c_function_set_opt_data(zv_pointer f, opt_funcs_t *o) { c_function_data(f)->opt_data = o; }
inline uint64_t c_function_opt_kinds(zv_pointer f) { return c_function_data(f)->opt_kinds; }
inline void c_function_add_opt_kind(zv_pointer f, int kind) { c_function_data(f)->opt_kinds |= uint64_t(1) << kind; }

/* C functions*: the parameter keywords and defaults, and the reused argument list. */
inline zv_pointer *c_function_arg_names(zv_pointer f) { return c_function_data(f)->sam.arg_names; }
inline zv_pointer *c_function_arg_defaults(zv_pointer f) { return c_function_data(f)->dam.arg_defaults; }
inline zv_pointer c_function_call_args(zv_pointer f) { return c_function_data(f)->cam.call_args; }
inline bool c_function_has_simple_defaults(zv_pointer f) { return has_flag(f, T_SIMPLE_DEFAULTS); }
inline bool c_function_allows_other_keys(zv_pointer f) { return has_flag(f, T_ALLOW_OTHER_KEYS); }

/* Type predicates: their bool setter, symbol and typed-vector marker. */
inline bool c_function_has_bool_setter(zv_pointer f) { return has_flag(f, T_HAS_BOOL_SETTER); }
inline zv_pointer c_function_bool_setter(zv_pointer f) { return c_function_data(f)->dam.bool_setter; }
inline zv_pointer c_function_symbol(zv_pointer f) { return c_function_data(f)->sam.c_sym; }
inline typed_vector_marker_t c_function_marker(zv_pointer f) { return c_function_data(f)->cam.marker; }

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

/* The cached count of a closure, macro or bacro (filled on first use):
 * n >= 0 exactly n parameters, -n n required then a rest parameter; -1,
 * never cached, for a bare-symbol parameter list. */
int32_t closure_arity_to_int(zv_scheme *sc, zv_pointer x);
/* Fills the cache of a closure*, macro* or bacro* from its parameter list
 * args while unset: the parameter count, or -1 for any number. */
void closure_star_arity_1(zv_scheme *sc, zv_pointer x, zv_pointer args);
int32_t closure_star_arity_to_int(zv_scheme *sc, zv_pointer x);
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
/* sequence?'s typed implementation (b_p): the type test alone, no methods. */
bool is_sequence_b(zv_pointer p);

#endif
