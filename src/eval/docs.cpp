/* Documentation, help and signatures.
 *
 * A C function keeps its documentation and signature in its record; a syntax
 * form its documentation in the syntax cell; a closure or macro names them
 * with the locals +documentation+ and +signature+ (or a local `signature`
 * function) in its own let or that let's outlet; a documented symbol keeps
 * a help text in its name's block. Applicable data answer with the shared
 * signature lists made by init_signatures. */
#include "eval/docs.h"

#include <string.h>

#include "core/blocks.h"
#include "core/lets.h"
#include "core/scratch.h"
#include "core/symbols.h"
#include "core/text.h"
#include "data/hash_tables.h"
#include "data/lists.h"
#include "data/sequences.h"
#include "data/strings.h"
#include "data/vectors.h"
#include "eval/builtin_bodies.h"
#include "eval/c_functions.h"

static const char zv_let_help[] = "*zv* is a let that gives access to zv's internal state: e.g. (*zv* 'print-length)";

/* ---- lookups ---- */

static bool has_help_text(zv_pointer sym) { return has_flag(symbol_name_cell(sym), T_DOCUMENTED); }

static const char *syntax_documentation(zv_pointer p) {
  zv_pointer doc = p->object.syn.documentation;
  return (doc && is_string(doc)) ? string_value(doc) : nullptr;
}

/* obj's method sym when obj is open and has one, else #<undefined>. */
static zv_pointer open_method(zv_scheme *sc, zv_pointer obj, zv_pointer sym) {
  if (!has_active_methods(sc, obj)) return sc->undefined;
  return find_method(sc, find_let(sc, obj), sym);
}

/* ---- the C interface ---- */

extern "C" const char *zv_documentation(zv_scheme *sc, zv_pointer x) {
  if (is_symbol(x)) {
    if (is_keyword(x)) return nullptr;
    if (has_help_text(x)) return symbol_help(x);
    x = zv_symbol_value(sc, x);
  }
  if (has_c_proc(x)) return c_function_documentation(x);
  if (type(x) == T_SYNTAX) return syntax_documentation(x);
  zv_pointer doc = funclet_entry(sc, x, sc->local_documentation_symbol);
  return (doc && is_string(doc)) ? string_value(doc) : nullptr;
}

/* Each copy is kept until zv_free: a text handed out earlier stays valid. */
extern "C" const char *zv_set_documentation(zv_scheme *sc, zv_pointer sym, const char *new_doc) {
  if (!is_symbol(sym)) return new_doc;
  if (is_keyword(sym)) return nullptr;
  char *doc = copy_string(new_doc ? new_doc : "");
  if (!doc) return nullptr;
  add_saved_pointer(sc, doc);
  set_flag(symbol_name_cell(sym), T_DOCUMENTED);
  symbol_info(sym)->nx.documentation = doc;
  return new_doc;
}

extern "C" const char *zv_help(zv_scheme *sc, zv_pointer obj) {
  if (type(obj) == T_SYNTAX) return syntax_documentation(obj);
  if (is_symbol(obj)) {
    const char *doc = zv_documentation(sc, obj);
    if (doc) return doc;
    obj = zv_symbol_value(sc, obj);
  }
  if (type(obj) >= T_CLOSURE) return zv_documentation(sc, obj);
  if (obj == sc->zv_let) return zv_let_help;
  return nullptr;
}

static zv_pointer signature_of(zv_scheme *sc, zv_pointer p, zv_pointer args);

/* A signature method may raise. */
extern "C" zv_pointer zv_signature(zv_scheme *sc, zv_pointer func) {
  return guard_entry(sc, [=] { return signature_of(sc, func, set_plist_1(sc, func)); });
}

/* ---- the built-ins ---- */

/* A new string of text; "" for none. */
static zv_pointer text_or_empty(zv_scheme *sc, const char *text) {
  return text ? make_string_with_length(sc, text, zv_int(strlen(text))) : make_string_with_length(sc, "", 0);
}

zv_pointer g_documentation(zv_scheme *sc, zv_pointer args) {
  zv_pointer p = car(args);
  if (is_symbol(p)) {
    if (has_help_text(p) && has_flag(p, T_GLOBAL)) return text_or_empty(sc, symbol_help(p));
    p = zv_symbol_value(sc, p);
  }
  zv_pointer local = funclet_entry(sc, p, sc->documentation_symbol);
  if (local) return apply_method(sc, local, sc->documentation_symbol, args);
  zv_pointer method = open_method(sc, p, sc->documentation_symbol);
  if (method != sc->undefined) return apply_method(sc, method, sc->documentation_symbol, args);
  return text_or_empty(sc, zv_documentation(sc, p));
}

zv_pointer g_help(zv_scheme *sc, zv_pointer args) {
  zv_pointer obj = car(args);
  zv_pointer method = open_method(sc, obj, sc->help_symbol);
  if (method != sc->undefined) return apply_method(sc, method, sc->help_symbol, args);
  const char *text = zv_help(sc, obj);
  return text ? make_string_with_length(sc, text, zv_int(strlen(text))) : sc->F;
}

/* A new one-element list of the first entry of the signature s, or #f when
 * s is not a pair. */
static zv_pointer first_entry_list(zv_scheme *sc, zv_pointer s) {
  return is_pair(s) ? cons(sc, car(s), sc->nil) : sc->F;
}

/* args is the argument list as received; p is its first element, or for an
 * iterator or a symbol the object whose signature stands for it. */
static zv_pointer signature_of(zv_scheme *sc, zv_pointer p, zv_pointer args) {
  switch (type(p)) {
  case T_CLOSURE:
  case T_CLOSURE_STAR:
  case T_MACRO:
  case T_MACRO_STAR:
  case T_BACRO:
  case T_BACRO_STAR: {
    zv_pointer sig = funclet_entry(sc, p, sc->local_signature_symbol);
    if (sig) return sig;
    zv_pointer f = funclet_entry(sc, p, sc->signature_symbol);
    return f ? apply_method(sc, f, sc->signature_symbol, args) : sc->F;
  }
  case T_C_MACRO:
  case T_C_FUNCTION_STAR:
  case T_C_FUNCTION:
  case T_C_RST_NO_REQ_FUNCTION: {
    zv_pointer sig = c_function_signature(p);
    return sig ? sig : sc->F;
  }
  case T_PAIR: return sc->pair_signature;
  case T_STRING: return sc->string_signature;
  case T_VECTOR:
    if (p->object.vector.length == 0) return sc->F;
    if (has_flag(p, T_TYPED_VECTOR))
      return zv_make_circular_signature(sc, 2, 3, typed_vector_typer_symbol(sc, p), sc->is_vector_symbol,
                                        sc->is_integer_symbol);
    return sc->vector_signature;
  case T_INT_VECTOR: return (p->object.vector.length == 0) ? sc->F : sc->int_vector_signature;
  case T_FLOAT_VECTOR: return (p->object.vector.length == 0) ? sc->F : sc->float_vector_signature;
  case T_BYTE_VECTOR: return (p->object.vector.length == 0) ? sc->F : sc->byte_vector_signature;
  case T_HASH_TABLE:
    if (has_flag(p, T_TYPED_HASH_TABLE) && is_pair(hash_table_procedures(p))) {
      /* (value-typer hash-table? key-typer), each typer by its name */
      sc->w = cons(sc, hash_table_typer_symbol(sc, hash_table_key_typer(p)), sc->nil);
      sc->w = cons(sc, sc->is_hash_table_symbol, sc->w);
      zv_pointer sig = cons(sc, hash_table_typer_symbol(sc, hash_table_value_typer(p)), sc->w);
      sc->w = sc->nil;
      return sig;
    }
    return sc->hash_table_signature;
  case T_LET: {
    zv_pointer method = open_method(sc, p, sc->signature_symbol);
    return (method != sc->undefined) ? apply_method(sc, method, sc->signature_symbol, args) : sc->let_signature;
  }
  case T_C_OBJECT: {
    zv_pointer method = open_method(sc, p, sc->signature_symbol);
    return (method != sc->undefined) ? apply_method(sc, method, sc->signature_symbol, args) : sc->c_object_signature;
  }
  case T_ITERATOR: {
    zv_pointer seq = p->object.iter.obj;
    if (is_hash_table(seq) || is_let(seq)) return cons(sc, sc->is_pair_symbol, sc->nil);
    zv_pointer s = signature_of(sc, seq, set_plist_1(sc, seq));
    return is_pair(s) ? cons(sc, car(s), sc->nil) : cons(sc, sc->T, sc->nil);
  }
  case T_SYMBOL: {
    zv_pointer slot = lookup_slot_from(p, sc->curlet);
    if (!is_slot(slot) || !slot_has_setter(slot)) return sc->F;
    zv_pointer setter = slot_setter(slot);
    if (!setter || type(setter) == T_SYMBOL) return sc->F; /* a setter is a procedure; never recurse on a name */
    return first_entry_list(sc, signature_of(sc, setter, set_plist_1(sc, setter)));
  }
  default: return sc->F;
  }
}

zv_pointer g_signature(zv_scheme *sc, zv_pointer args) { return signature_of(sc, car(args), args); }

/* ---- the shared signatures ---- */

void init_signatures(zv_scheme *sc) {
  auto sym = [sc](const char *name) { return make_symbol(sc, name); };
  zv_pointer integer = sym("integer?");
  sc->string_signature = zv_make_signature(sc, 3, sym("char?"), sym("string?"), integer);
  sc->byte_vector_signature = zv_make_circular_signature(sc, 2, 3, sym("byte?"), sym("byte-vector?"), integer);
  sc->vector_signature = zv_make_circular_signature(sc, 2, 3, sc->T, sym("vector?"), integer);
  sc->float_vector_signature = zv_make_circular_signature(sc, 2, 3, sym("float?"), sym("float-vector?"), integer);
  sc->int_vector_signature = zv_make_circular_signature(sc, 2, 3, integer, sym("int-vector?"), integer);
  sc->c_object_signature = zv_make_circular_signature(sc, 2, 3, sc->T, sym("c-object?"), sc->T);
  sc->let_signature = zv_make_circular_signature(sc, 2, 3, sc->T, sym("let?"), sym("symbol?"));
  sc->hash_table_signature = zv_make_circular_signature(sc, 2, 3, sc->T, sym("hash-table?"), sc->T);
  sc->pair_signature = zv_make_circular_signature(sc, 2, 3, sc->T, sym("pair?"), integer);
}
