/* C-function records and the definition interface: the definers that make
 * permanent C functions, C functions* and C macros and bind them, the type
 * predicates with their bool setters, anonymous collectable C functions,
 * function classes and choosers, procedure? and macro?, the closure
 * accessors and zv_macroexpand. */
#include "eval/c_functions.h"

#include <string.h>

#include "core/blocks.h"
#include "core/gc.h"
#include "core/heap.h"
#include "core/lets.h"
#include "core/opcodes.h"
#include "core/protect.h"
#include "core/scratch.h"
#include "core/stacks.h"
#include "core/symbols.h"
#include "core/text.h"
#include "data/lists.h"
#include "data/strings.h"
#include "eval/error.h"
#include "eval/eval.h"

/* ---- process-wide tables ---- */

/* Marks a C function* and, while the evaluator may be filling its reused
 * argument list with defaults it evaluates, the values already there. A
 * permanent cell is left unmarked, so that every collection traces it. */
/* A record's setter and signature may be heap cells handed in by the host. */
static void mark_c_proc_fields(c_proc_t *f) {
  if (!f) return;
  if (f->setter) gc_mark(f->setter);
  if (f->signature) gc_mark(f->signature);
}

/* A permanent function keeps its mark once traced (its signature is
 * permanent and its setter is on the setters list), so mutual setters of a
 * predicate and its bool setter cannot make the drain loop. */
static void mark_c_proc(zv_pointer p) {
  set_mark(p);
  mark_c_proc_fields(c_function_data(p));
}

static void mark_c_proc_star(zv_pointer p) {
  c_proc_t *f = c_function_data(p);
  if (!is_unheap(p)) mark_c_proc_fields(f); /* a permanent one is re-traced every time */
  if (f && !has_flag(p, T_SIMPLE_DEFAULTS))
    for (zv_pointer q = f->cam.call_args; q && is_pair(q); q = cdr(q)) gc_mark(car(q));
  if (is_unheap(p))
    clear_mark(p);
  else
    set_mark(p);
}

/* A collected zv_lambda function gives back the block holding its record. */
static void release_lambda(zv_scheme *sc, zv_pointer p) {
  c_proc_t *f = p->object.fnc.c_proc;
  if (f && f->block) {
    block_t *b = f->block;
    f->block = nullptr;
    liberate(sc, b);
  }
  p->object.fnc.c_proc = nullptr;
}

void init_c_function_tables(void) {
  static const bool installed = [] {
    set_mark_function(T_C_FUNCTION_STAR, mark_c_proc_star);
    set_mark_function(T_C_FUNCTION, mark_c_proc);
    set_mark_function(T_C_RST_NO_REQ_FUNCTION, mark_c_proc);
    set_mark_function(T_C_MACRO, mark_c_proc);
    set_gc_list_actions(GC_LIST_LAMBDAS, release_lambda, nullptr);
    return true;
  }();
  (void)installed;
}

/* ---- making functions ---- */

zv_pointer fallback_chooser(zv_scheme *, zv_pointer f, int32_t, zv_pointer, bool) { return f; }

zv_pointer make_function(zv_scheme *sc, const char *name, zv_function f, zv_int req, zv_int opt, bool rst,
                         const char *doc, zv_pointer x, c_proc_t *ptr) {
  init_c_function_tables();
  set_full_type(x, (req == 0 && rst) ? T_C_RST_NO_REQ_FUNCTION : T_C_FUNCTION);
  x->object.fnc.c_proc = ptr;
  x->object.fnc.ff = f;
  ptr->generic_ff = x;
  ptr->setter = sc->F;
  ptr->name = name;
  size_t len = safe_strlen(name);
  ptr->name_length = (len > size_t(INT32_MAX)) ? INT32_MAX : int32_t(len);
  if (doc) {
    size_t n = strlen(doc);
    char *copy = permalloc(sc, n + 1);
    memcpy(copy, doc, n);
    copy[n] = '\0';
    ptr->doc = copy;
  } else
    ptr->doc = nullptr;
  ptr->signature = sc->F;
  x->object.fnc.required_args = req;
  x->object.fnc.optional_args = opt;
  x->object.fnc.all_args = rst ? MAX_ARITY : req + opt;
  ptr->id = ++sc->f_class;
  ptr->chooser = fallback_chooser;
  ptr->opt_data = nullptr;
  ptr->opt_kinds = 0;
  ptr->sam.arg_names = nullptr;
  ptr->cam.call_args = nullptr;
  return x;
}

/* The next record of the interpreter's current batch; a full batch is
 * followed by a new one, released with the interpreter. Records are handed
 * out cleared so that the fields no definer sets read as null. */
static c_proc_t *next_function_record(zv_scheme *sc) {
  if (!sc->alloc_function_cells || sc->alloc_function_k >= FUNCTION_RECORDS_PER_BATCH) {
    c_proc_t *batch = (c_proc_t *)zv_c_malloc(FUNCTION_RECORDS_PER_BATCH * sizeof(c_proc_t));
    if (!batch) out_of_memory_error(sc, "a batch of C-function records");
    add_saved_pointer(sc, batch);
    sc->alloc_function_cells = batch;
    sc->alloc_function_k = 0;
  }
  c_proc_t *p = &sc->alloc_function_cells[sc->alloc_function_k++];
  memset(p, 0, sizeof(c_proc_t));
  return p;
}

extern "C" zv_pointer zv_make_function(zv_scheme *sc, const char *name, zv_function f, zv_int required_args,
                                       zv_int optional_args, bool rest_arg, const char *doc) {
  c_proc_t *ptr = next_function_record(sc);
  zv_pointer x = alloc_pointer(sc);
  make_function(sc, name, f, required_args, optional_args, rest_arg, doc, x, ptr);
  set_unheap(x);
  return x;
}

extern "C" zv_pointer zv_make_safe_function(zv_scheme *sc, const char *name, zv_function f, zv_int required_args,
                                            zv_int optional_args, bool rest_arg, const char *doc) {
  zv_pointer x = zv_make_function(sc, name, f, required_args, optional_args, rest_arg, doc);
  set_flag(x, T_SAFE_PROCEDURE);
  return x;
}

extern "C" zv_pointer zv_make_typed_function(zv_scheme *sc, const char *name, zv_function f, zv_int required_args,
                                             zv_int optional_args, bool rest_arg, const char *doc,
                                             zv_pointer signature) {
  zv_pointer x = zv_make_safe_function(sc, name, f, required_args, optional_args, rest_arg, doc);
  if (signature) c_function_set_signature(x, signature);
  return x;
}

/* ---- binding at top level ---- */

/* Interns the name and binds it at top level to func; returns the symbol. */
static zv_pointer bind_function(zv_scheme *sc, const char *name, zv_pointer func) {
  zv_pointer sym = make_symbol(sc, name);
  define_binding(sc, sc->nil, sym, func);
  return sym;
}

/* The C entries that define a C function: the new function is bound to
 * the name under the entry's own jump point (the rootlet may refuse it). */
static zv_pointer define_function(zv_scheme *sc, const char *name, zv_pointer func) {
  return guard_entry(sc, [=] { return bind_function(sc, name, func); });
}

extern "C" zv_pointer zv_define_function(zv_scheme *sc, const char *name, zv_function f, zv_int required_args,
                                         zv_int optional_args, bool rest_arg, const char *doc) {
  return define_function(sc, name, zv_make_function(sc, name, f, required_args, optional_args, rest_arg, doc));
}

extern "C" zv_pointer zv_define_safe_function(zv_scheme *sc, const char *name, zv_function f, zv_int required_args,
                                              zv_int optional_args, bool rest_arg, const char *doc) {
  return define_function(sc, name, zv_make_safe_function(sc, name, f, required_args, optional_args, rest_arg, doc));
}

extern "C" zv_pointer zv_define_typed_function(zv_scheme *sc, const char *name, zv_function f,
                                               zv_int required_args, zv_int optional_args, bool rest_arg,
                                               const char *doc, zv_pointer signature) {
  return define_function(
      sc, name, zv_make_typed_function(sc, name, f, required_args, optional_args, rest_arg, doc, signature));
}

extern "C" zv_pointer zv_define_unsafe_typed_function(zv_scheme *sc, const char *name, zv_function f,
                                                      zv_int required_args, zv_int optional_args, bool rest_arg,
                                                      const char *doc, zv_pointer signature) {
  zv_pointer x = zv_make_function(sc, name, f, required_args, optional_args, rest_arg, doc);
  if (signature) c_function_set_signature(x, signature);
  return define_function(sc, name, x);
}

extern "C" zv_pointer zv_define_semisafe_typed_function(zv_scheme *sc, const char *name, zv_function f,
                                                        zv_int required_args, zv_int optional_args, bool rest_arg,
                                                        const char *doc, zv_pointer signature) {
  zv_pointer x = zv_make_function(sc, name, f, required_args, optional_args, rest_arg, doc);
  set_flag(x, T_SAFE_ARGS);
  if (signature) c_function_set_signature(x, signature);
  return define_function(sc, name, x);
}

extern "C" zv_pointer zv_define_macro(zv_scheme *sc, const char *name, zv_function f, zv_int required_args,
                                      zv_int optional_args, bool rest_arg, const char *doc) {
  zv_pointer x = zv_make_function(sc, name, f, required_args, optional_args, rest_arg, doc);
  set_full_type(x, T_C_MACRO | T_DONT_EVAL_ARGS | T_UNHEAP);
  return define_function(sc, name, x);
}

/* ---- C functions* ---- */

static inline const char *text_or_empty(const char *s) { return s ? s : ""; }

/* Fills the parameters of the C function* x from the parameter list params
 * (n entries); text and name are for the warnings. A misplaced
 * :allow-other-keys ends the parameters at the lowered count, and an entry
 * that names no symbol is skipped with a warning, so every stored
 * parameter has a keyword and a default and the counts say how many. */
static void fill_function_star_parameters(zv_scheme *sc, zv_pointer x, zv_pointer params, zv_int n,
                                          const char *name, const char *text) {
  c_proc_t *f = c_function_data(x);
  zv_pointer *names = (zv_pointer *)permalloc(sc, size_t(n) * sizeof(zv_pointer));
  zv_pointer *defaults = (zv_pointer *)permalloc(sc, size_t(n) * sizeof(zv_pointer));
  for (zv_int i = 0; i < n; i++) names[i] = defaults[i] = sc->F;
  f->sam.arg_names = names;
  f->dam.arg_defaults = defaults;
  set_flag(x, T_SIMPLE_DEFAULTS);

  zv_int entries = n, stored = 0;
  zv_pointer p = params;
  for (zv_int i = 0; i < n && is_pair(p); i++, p = cdr(p)) {
    zv_pointer entry = car(p);
    if (entry == sc->allow_other_keys_keyword) {
      if (i < n - 1)
        zv_warn(sc, 256, "%s :allow-other-keys should be the last parameter: %s\n", text_or_empty(name), text);
      if (entries == 1)
        zv_warn(sc, 256, "%s :allow-other-keys can't be the only parameter: %s\n", text_or_empty(name), text);
      set_flag(x, T_ALLOW_OTHER_KEYS);
      n--;
      continue;
    }
    if (is_pair(entry) && is_symbol(car(entry))) {
      zv_pointer def = is_pair(cdr(entry)) ? cadr(entry) : sc->F;
      names[stored] = zv_make_keyword(sc, symbol_name(car(entry)));
      remove_from_heap(sc, def);
      defaults[stored] = def;
      if (is_pair(def) || (is_symbol(def) && !is_keyword(def))) clear_flag(x, T_SIMPLE_DEFAULTS);
      stored++;
    } else if (is_symbol(entry)) {
      if (entry == sc->rest_keyword)
        zv_warn(sc, 256, "%s :rest is not supported in C-side define*: %s\n", text_or_empty(name), text);
      names[stored] = zv_make_keyword(sc, symbol_name(entry));
      defaults[stored] = sc->F;
      stored++;
    } else
      zv_warn(sc, 256, "%s parameter is not a symbol or (symbol default): %s\n", text_or_empty(name), text);
  }
  x->object.fnc.optional_args = stored;
  x->object.fnc.all_args = stored;
}

zv_pointer make_function_star_from_list(zv_scheme *sc, const char *name, zv_function fnc, const char *arglist,
                                        zv_pointer params, const char *doc) {
  zv_int loc = zv_gc_protect(sc, params);
  const char *text = text_or_empty(arglist);
  zv_int n = zv_list_length(sc, params);
  if (n < 0) {
    zv_warn(sc, 256, "%s rest argument is not supported in C-side define*: %s\n", text_or_empty(name), text);
    n = -n;
  }
  zv_pointer x = zv_make_function(sc, name, fnc, 0, n, false, doc);
  if (n == 0)
    set_full_type(x, T_C_FUNCTION | T_UNHEAP);
  else {
    set_full_type(x, T_C_FUNCTION_STAR | T_UNHEAP);
    c_function_data(x)->cam.call_args = nullptr;
    fill_function_star_parameters(sc, x, params, n, name, text);
  }
  zv_gc_unprotect_at(sc, loc);
  return x;
}

/* The parameter text read as data: '(text) evaluated in the rootlet. The
 * text is built in a string cell held by a protection frame, so that an
 * error while reading it leaves nothing behind. */
static zv_pointer read_parameter_text(zv_scheme *sc, const char *arglist) {
  const char *text = text_or_empty(arglist);
  size_t len = strlen(text);
  zv_pointer str = make_empty_string(sc, zv_int(len) + 3, 0);
  char *buf = str->object.string.svalue;
  buf[0] = '\'';
  buf[1] = '(';
  memcpy(buf + 2, text, len);
  buf[len + 2] = ')';
  buf[len + 3] = '\0';
  check_stack_size(sc);
  gc_protect_via_stack(sc, str);
  zv_pointer params = zv_eval_c_string_with_environment(sc, buf, sc->nil);
  gc_unprotect_via_stack(sc);
  return params;
}

static zv_pointer make_function_star(zv_scheme *sc, const char *name, zv_function fnc, const char *arglist,
                                     const char *doc) {
  return make_function_star_from_list(sc, name, fnc, arglist, read_parameter_text(sc, arglist), doc);
}

/* An error reading the parameter text ends the entry. */
extern "C" zv_pointer zv_make_function_star(zv_scheme *sc, const char *name, zv_function fnc, const char *arglist,
                                            const char *doc) {
  return guard_entry(sc, [=] { return make_function_star(sc, name, fnc, arglist, doc); });
}

/* Marks the function safe; a C function* also gets its reusable argument list. */
static zv_pointer make_safe_star(zv_scheme *sc, zv_pointer x) {
  set_flag(x, T_SAFE_PROCEDURE);
  if (is_c_function_star(x)) c_function_data(x)->cam.call_args = permanent_list(sc, c_function_optional_args(x));
  return x;
}

extern "C" zv_pointer zv_make_safe_function_star(zv_scheme *sc, const char *name, zv_function fnc,
                                                 const char *arglist, const char *doc) {
  return guard_entry(sc, [=] { return make_safe_star(sc, make_function_star(sc, name, fnc, arglist, doc)); });
}

static void define_function_star_1(zv_scheme *sc, const char *name, zv_function fnc, const char *arglist,
                                   const char *doc, bool safe, zv_pointer signature) {
  guard_entry(sc, [=] {
    zv_pointer x = make_function_star(sc, name, fnc, arglist, doc);
    if (safe) make_safe_star(sc, x);
    bind_function(sc, name, x);
    if (signature) c_function_set_signature(x, signature);
  });
}

extern "C" void zv_define_function_star(zv_scheme *sc, const char *name, zv_function fnc, const char *arglist,
                                        const char *doc) {
  define_function_star_1(sc, name, fnc, arglist, doc, false, nullptr);
}

extern "C" void zv_define_safe_function_star(zv_scheme *sc, const char *name, zv_function fnc,
                                             const char *arglist, const char *doc) {
  define_function_star_1(sc, name, fnc, arglist, doc, true, nullptr);
}

extern "C" void zv_define_typed_function_star(zv_scheme *sc, const char *name, zv_function fnc,
                                              const char *arglist, const char *doc, zv_pointer signature) {
  define_function_star_1(sc, name, fnc, arglist, doc, true, signature);
}

/* ---- type predicates ---- */

zv_pointer define_bool_function(zv_scheme *sc, const char *name, zv_function fnc, zv_int optional_args,
                                const char *doc, zv_pointer signature, int32_t sym_to_type,
                                typed_vector_marker_t marker, bool simple, zv_function bool_setter) {
  zv_pointer func = zv_make_typed_function(sc, name, fnc, 1, optional_args, false, doc, signature);
  zv_pointer sym = bind_function(sc, name, func);
  if (sym_to_type != T_FREE) set_symbol_type(sym, uint8_t(sym_to_type));
  c_proc_t *f = c_function_data(func);
  f->sam.c_sym = sym;
  f->cam.marker = marker;
  if (simple) set_flag(func, T_FUNCTION_SIMPLE_ELEMENTS);
  zv_pointer b = zv_make_function(sc, name, bool_setter, 2, 0, false, nullptr);
  f->dam.bool_setter = b;
  set_flag(func, T_HAS_BOOL_SETTER);
  c_function_set_setter(b, func);
  set_flag(b, T_BOOL_FUNCTION);
  return sym;
}

/* ---- anonymous functions ---- */

extern "C" zv_pointer zv_lambda(zv_scheme *sc, zv_function f, zv_int required_args, zv_int optional_args,
                                bool rest_arg) {
  zv_pointer x = new_cell(sc, T_C_FUNCTION);
  x->object.fnc.c_proc = nullptr; /* until the record exists */
  block_t *b = mallocate(sc, sizeof(c_proc_t));
  c_proc_t *ptr = (c_proc_t *)b->dx.data;
  memset(ptr, 0, sizeof(c_proc_t));
  make_function(sc, ANONYMOUS_C_FUNCTION_NAME, f, required_args, optional_args, rest_arg, nullptr, x, ptr);
  ptr->block = b;
  add_to_gc_list(sc->lambdas, x);
  return x;
}

/* ---- classes, setters and choosers ---- */

extern "C" void zv_function_set_class(zv_pointer f, zv_pointer base_f) {
  if (!has_c_proc(f) || !has_c_proc(base_f) || !c_function_data(f) || !c_function_data(base_f)) return;
  c_function_data(f)->id = c_function_data(base_f)->id;
  c_function_data(f)->generic_ff = base_f;
}

static zv_pointer function_with_class(zv_pointer uf, zv_pointer cls) {
  zv_function_set_class(uf, cls);
  c_function_set_signature(uf, c_function_signature(cls));
  return uf;
}

zv_pointer make_function_with_class(zv_scheme *sc, zv_pointer cls, const char *name, zv_function f,
                                    int32_t required_args, int32_t optional_args, bool rest_arg) {
  return function_with_class(zv_make_safe_function(sc, name, f, required_args, optional_args, rest_arg, nullptr),
                             cls);
}

zv_pointer make_unsafe_function_with_class(zv_scheme *sc, zv_pointer cls, const char *name, zv_function f,
                                           int32_t required_args, int32_t optional_args, bool rest_arg) {
  return function_with_class(zv_make_function(sc, name, f, required_args, optional_args, rest_arg, nullptr), cls);
}

/* The record of a value found under a name: only the C-function types have
 * one (a host may name anything), so anything else is left alone. */
extern "C" void zv_function_set_setter(zv_scheme *sc, const char *getter, const char *setter) {
  zv_pointer g = zv_name_to_value(sc, getter);
  if (!has_c_proc(g) || !c_function_data(g)) return;
  c_function_set_setter(g, zv_name_to_value(sc, setter));
}

zv_pointer set_function_chooser(zv_pointer sym, zv_chooser_t chooser) {
  zv_pointer slot = global_slot(sym);
  if (!slot || !is_slot(slot)) return slot;
  zv_pointer f = slot_value(slot);
  if (has_c_proc(f) && c_function_data(f)) c_function_data(f)->chooser = chooser;
  return f;
}

/* ---- predicates ---- */

extern "C" bool zv_is_function(zv_pointer p) { return is_c_function(p); }

extern "C" bool zv_is_procedure(zv_pointer x) {
  return t_procedure_p[type(x)] || (is_c_object(x) && is_safe_procedure(x));
}

extern "C" bool zv_is_macro(zv_scheme *, zv_pointer x) { return is_any_macro(x); }

bool is_macro_b(zv_pointer x) { return is_any_macro(x); }

zv_pointer g_is_procedure(zv_scheme *sc, zv_pointer args) { return zv_is_procedure(car(args)) ? sc->T : sc->F; }

zv_pointer g_is_macro(zv_scheme *sc, zv_pointer args) {
  zv_pointer x = car(args);
  if (is_any_macro(x)) return sc->T;
  if (has_active_methods(sc, x)) return apply_boolean_method(sc, x, sc->is_macro_symbol);
  return sc->F;
}

/* ---- closures and macros ---- */

extern "C" zv_pointer zv_closure_body(zv_scheme *sc, zv_pointer p) {
  return has_closure_let(p) ? closure_body(p) : sc->nil;
}

extern "C" zv_pointer zv_closure_let(zv_scheme *sc, zv_pointer p) {
  return has_closure_let(p) ? closure_let(p) : sc->nil;
}

extern "C" zv_pointer zv_closure_args(zv_scheme *sc, zv_pointer p) {
  return has_closure_let(p) ? closure_args(p) : sc->nil;
}

/* A Scheme macro's body runs in a new let inside its closure let, in an
 * evaluator run that the OP_FLUSH_VALUES frame ends; a C macro's body is
 * called with the forms. Anything else cannot be expanded. */
static zv_pointer macroexpand(zv_scheme *sc, zv_pointer mac, zv_pointer args) {
  if (!zv_is_proper_list(sc, args)) {
    static const char msg[] = "improper list of arguments: ~S";
    return zv_error(sc, sc->syntax_error_symbol, set_elist_2(sc, wrap_string(sc, msg, sizeof(msg) - 1), args));
  }
  if (is_c_macro(mac)) return c_function_call(mac)(sc, args);
  if (!is_any_macro(mac)) {
    static const char msg[] = "a macro";
    return zv_wrong_type_arg_error(sc, "macroexpand", 1, mac, msg);
  }
  check_stack_size(sc);
  push_stack_direct(sc, OP_FLUSH_VALUES);
  sc->code = mac;
  sc->args = args;
  sc->curlet = make_let(sc, closure_let(mac));
  eval(sc, OP_APPLY_LAMBDA);
  return sc->value;
}

extern "C" zv_pointer zv_macroexpand(zv_scheme *sc, zv_pointer mac, zv_pointer args) {
  return guard_entry(sc, [=] { return macroexpand(sc, mac, args); });
}
