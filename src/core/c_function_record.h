/* The record of a C function, C function* or C macro (c_proc_t), kept
 * outside the heap beside its cell, and the accessors of that cell and
 * record. The definers that fill them are in eval/c_functions.h. */
#ifndef ZV_CORE_C_FUNCTION_RECORD_H
#define ZV_CORE_C_FUNCTION_RECORD_H

#include <stddef.h>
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
/* f was made by a host (after start-up): its C code may run Scheme code and
 * give several values, by returning them or through values. */
inline bool is_host_c_function(zv_scheme *sc, zv_pointer f) {
  return sc->first_host_class != 0 && c_function_class(f) >= sc->first_host_class;
}
/* values, the built-in (eval/values.h) */
extern "C" zv_pointer zv_values(zv_scheme *sc, zv_pointer args);
/* A call of f, a C function, may give several values (or none): f is a
 * host's, or not safe (it may run Scheme code of its own), or values, or an
 * object is open (a method may stand in for f). values of one argument
 * gives one value: a caller that knows the operands asks that first. */
inline bool c_function_may_give_values(zv_scheme *sc, zv_pointer f) {
  return sc->objects_opened || !is_safe_procedure(f) || is_host_c_function(sc, f) || c_function_call(f) == zv_values;
}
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

#endif
