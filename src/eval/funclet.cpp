/* Procedures seen from outside and from inside: procedure-source (a
 * closure's definition rebuilt around its own body), funclet (the let in
 * which a function was defined) and *function* (the function owning a let,
 * and its properties). */
#include <string.h>

#include "core/cell.h"
#include "core/lets.h"
#include "core/scratch.h"
#include "core/symbols.h"
#include "data/lists.h"
#include "data/numbers.h"
#include "data/strings.h"
#include "eval/builtin_bodies.h"
#include "eval/c_functions.h"
#include "eval/c_objects.h"
#include "eval/error.h"


/* A symbol argument stands for its value; one never bound, or bound to
 * #<undefined>, raises wrong-type-arg with ctrl ("... '~S, is unbound"). */
static zv_pointer symbol_argument_value(zv_scheme *sc, zv_pointer p, const char *ctrl) {
  if (!is_symbol(p)) return p;
  zv_pointer v = (symbol_ctr(p) != 0) ? zv_symbol_value(sc, p) : sc->undefined;
  if (v == sc->undefined) return zv_error(sc, sc->wrong_type_arg_symbol, set_elist_2(sc, text(sc, ctrl), p));
  return v;
}

static inline bool is_function_let(zv_pointer e) { return is_funclet(e) || has_flag(e, T_MACLET); }

/* ---- procedure-source ---- */

/* (kind args form ...) around the closure's own body list, which is shared.
 * The body loses its safe-closure mark: the caller may now change it. */
static zv_pointer procedure_source(zv_scheme *sc, zv_pointer p) {
  if (type(p) >= T_C_MACRO) return sc->nil;
  if (has_active_methods(sc, p)) {
    zv_pointer func = find_method(sc, find_let(sc, p), sc->procedure_source_symbol);
    if (func != sc->undefined) return apply_method(sc, func, sc->procedure_source_symbol, set_plist_1(sc, p));
  }
  if (has_closure_let(p)) {
    zv_pointer body = closure_body(p);
    if (is_pair(body)) clear_flag(body, T_SAFE_CLOSURE);
    zv_pointer head = list_p_pp(sc, procedure_type_to_symbol(sc, type(p)), closure_args(p));
    return append_in_place(sc, head, body);
  }
  if (zv_is_procedure(p)) return sc->nil;
  return wrong_type_error_nr(sc, sc->procedure_source_symbol, 0, p, text(sc, "a procedure or a macro"));
}

zv_pointer g_procedure_source(zv_scheme *sc, zv_pointer args) {
  return procedure_source(sc, symbol_argument_value(sc, car(args), "procedure-source arg, '~S, is unbound"));
}

/* ---- funclet ---- */

extern "C" zv_pointer zv_funclet(zv_scheme *sc, zv_pointer p) {
  return has_closure_let(p) ? defining_let(closure_let(p)) : sc->rootlet;
}

zv_pointer g_funclet(zv_scheme *sc, zv_pointer args) {
  zv_pointer p = symbol_argument_value(sc, car(args), "funclet argument, '~S, is unbound");
  if (has_active_methods(sc, p)) {
    zv_pointer func = find_method(sc, find_let(sc, p), sc->funclet_symbol);
    if (func != sc->undefined) return apply_method(sc, func, sc->funclet_symbol, args);
  }
  if (type(p) == T_C_OBJECT || type(p) >= T_CLOSURE) {
    zv_pointer e = find_let(sc, p);
    if (e != sc->nil) return defining_let(e);
    return (type(p) == T_C_OBJECT) ? sc->nil : sc->rootlet;
  }
  return wrong_type_error_nr(sc, sc->funclet_symbol, 0, p, text(sc, "a procedure or a macro"));
}

/* ---- *function* ---- */

/* The let's file name, or null when it records none we know. */
static zv_pointer let_file_name(zv_scheme *sc, zv_pointer e) {
  if (!has_flag(e, T_HAS_LET_FILE)) return nullptr;
  uint32_t file = e->object.envr.edat.efnc.file;
  if (!sc->file_names || int64_t(file) > int64_t(sc->file_names_top)) return nullptr;
  return sc->file_names[file];
}

zv_pointer let_to_function(zv_scheme *sc, zv_pointer e) {
  if (!is_let(e) || e == sc->rootlet || !is_function_let(e)) return sc->F;
  zv_pointer name = funclet_function(e);
  zv_pointer file = let_file_name(sc, e);
  uint32_t line = e->object.envr.edat.efnc.line;
  if (file && line != 0) return list_p_ppp(sc, name, file, make_integer(sc, zv_int(line)));
  return name;
}

static bool key_is(zv_scheme *sc, zv_pointer key, const char *name) { return key == make_symbol(sc, name); }

/* The property `key` of the function owning funclet e. */
static zv_pointer function_property(zv_scheme *sc, zv_pointer e, zv_pointer key) {
  if (!is_let(e) || e == sc->rootlet || !is_function_let(e)) return sc->F;
  if (is_keyword(key)) key = keyword_symbol(key);
  zv_pointer name = funclet_function(e);
  if (key_is(sc, key, "name")) return name;
  zv_pointer f = zv_symbol_local_value(sc, name, e);
  if (key_is(sc, key, "signature")) return zv_signature(sc, f);
  if (key_is(sc, key, "arity")) return zv_arity(sc, f);
  if (key_is(sc, key, "documentation")) {
    const char *doc = zv_documentation(sc, f);
    return doc ? make_string_with_length(sc, doc, zv_int(strlen(doc))) : make_string_with_length(sc, "", 0);
  }
  if (key_is(sc, key, "value")) return f;
  if (key_is(sc, key, "line"))
    return has_flag(e, T_HAS_LET_FILE) ? make_integer(sc, zv_int(e->object.envr.edat.efnc.line)) : sc->F;
  if (key_is(sc, key, "file")) {
    zv_pointer file = let_file_name(sc, e);
    return file ? file : sc->F;
  }
  if (key_is(sc, key, "funclet")) return e;
  if (key_is(sc, key, "source")) return procedure_source(sc, f);
  if (key_is(sc, key, "arglist")) return has_closure_let(f) ? closure_args(f) : sc->F;
  return sc->F;
}

zv_pointer g_function(zv_scheme *sc, zv_pointer args) {
  if (is_null(args)) {
    zv_pointer e = sc->curlet;
    while (is_let(e) && e != sc->rootlet && !is_function_let(e)) e = let_outlet(e);
    return let_to_function(sc, e);
  }
  zv_pointer e = car(args);
  if (!is_let(e)) return wrong_type_error_nr(sc, sc->_function__symbol, 0, e, text(sc, "a let"));
  zv_pointer key = is_pair(cdr(args)) ? cadr(args) : nullptr;
  if (key && !is_symbol(key)) return wrong_type_error_nr(sc, sc->_function__symbol, 2, key, text(sc, "a symbol"));
  if (e == sc->rootlet) return sc->F;
  if (!is_function_let(e)) e = let_outlet(e);
  e = defining_let(e);
  return key ? function_property(sc, e, key) : let_to_function(sc, e);
}
