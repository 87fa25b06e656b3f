/* Unbound variables: what is tried, in order, before a symbol with no
 * visible binding becomes the unbound-variable error (an open let's
 * let-ref-fallback, autoloading, *unbound-variable-hook*), and the error's
 * message, which points at the enclosing code or at a stray comma. */
#include <string.h>

#include <initializer_list>

#include "core/cell.h"
#include "core/heap.h"
#include "core/lets.h"
#include "core/scratch.h"
#include "core/symbols.h"
#include "data/hash_tables.h"
#include "data/lists.h"
#include "data/strings.h"
#include "eval/error.h"
#include "eval/eval_internal.h"
#include "io/autoload.h"
#include "io/tokens.h"

/* ---- the hook's state while it runs ----
 * While *unbound-variable-hook* runs, the field reads () and history is
 * off. An error that leaves the hook gives both back (zv_error calls the
 * restore below), wherever the error is caught. */
static thread_local struct {
  zv_scheme *sc;
  zv_pointer hook;
  bool history;
} running_hook = {nullptr, nullptr, false};

void restore_unbound_variable_hook(zv_scheme *sc) {
  if (running_hook.sc != sc) return;
  running_hook.sc = nullptr;
  sc->unbound_variable_hook = running_hook.hook;
  if (is_pair(sc->z2_1)) set_car(sc->z2_1, sc->nil);
  zv_set_history_enabled(sc, running_hook.history);
}

static bool hook_is_active(zv_scheme *sc, zv_pointer hook) {
  if (!hook || !(t_procedure_p[type(hook)] || (is_c_object(hook) && has_flag(hook, T_SAFE_PROCEDURE)))) return false;
  return is_pair(hook_function_list(sc, hook));
}


/* ---- the error ---- */

/* Whether sym occurs in tree outside quoted forms. A cyclic tree counts as
 * not holding it: tree-memq would raise its own error for the cycle, and the
 * error raised here must stay unbound-variable. */
static bool code_holds(zv_scheme *sc, zv_pointer sym, zv_pointer tree) {
  return is_pair(tree) && !tree_is_cyclic(sc, tree) && zv_tree_memq(sc, sym, tree);
}

/* The message names the code at hand that holds sym: the form the history
 * ring recorded last, else the evaluator's code register. A path that
 * records fewer forms (fx evaluators record none of their own) may name a
 * larger enclosing form, or none; like the report's context lines, it is
 * context, not part of the error. With neither, a name ending in a comma
 * whose plain name is bound points at a stray comma. */
zv_pointer unbound_variable_error(zv_scheme *sc, zv_pointer sym) {
  zv_pointer cur = (sc->cur_code && is_pair(sc->cur_code)) ? current_code(sc) : sc->nil;
  zv_pointer in = code_holds(sc, sym, cur) ? cur : code_holds(sc, sym, sc->code) ? sc->code : nullptr;
  if (in)
    return zv_error(sc, sc->unbound_variable_symbol, set_elist_3(sc, text(sc, "unbound variable ~S in ~S"), sym, in));
  zv_int len = symbol_name_length(sym);
  if (len > 1 && symbol_name(sym)[len - 1] == ',') {
    zv_pointer plain = symbol_table_find(sc, symbol_name(sym), len - 1);
    if (plain && lookup(sc, plain))
      return zv_error(sc, sc->unbound_variable_symbol,
                      set_elist_2(sc, text(sc, "unbound variable ~S (perhaps a stray comma?)"), sym));
  }
  return zv_error(sc, sc->unbound_variable_symbol, set_elist_2(sc, text(sc, "unbound variable ~S"), sym));
}

/* ---- libraries ---- */

zv_pointer loaded_library(zv_scheme *sc, const char *file) {
  zv_pointer libs = (sc->libraries_symbol && is_slot(global_slot(sc->libraries_symbol)))
                        ? slot_value(global_slot(sc->libraries_symbol))
                        : sc->nil;
  size_t len = strlen(file);
  for (zv_pointer p = libs; is_pair(p); p = cdr(p)) {
    zv_pointer entry = car(p);
    if (is_pair(entry) && is_string(car(entry)) && size_t(string_length(car(entry))) == len &&
        memcmp(string_value(car(entry)), file, len) == 0)
      return cdr(entry);
  }
  return sc->nil;
}

/* ---- the fallbacks ---- */

/* Built-in autoload: loads the library file of sym's name, once. */
static zv_pointer autoload_from_names(zv_scheme *sc, zv_pointer sym) {
  bool already = false;
  const char *file = find_autoload_name(sc, sym, &already, true);
  zv_pointer lib = sc->nil;
  if (file && !already) {
    lib = loaded_library(sc, file);
    if (!is_let(lib)) {
      if (is_pair(hook_function_list(sc, sc->autoload_hook))) {
        sc->temp6 = make_string_with_length(sc, file, zv_int(strlen(file)));
        apply_from_c(sc, sc->autoload_hook, error_list_2(sc, sym, sc->temp6), RUN_USED);
        sc->temp6 = sc->nil;
      }
      lib = zv_load(sc, file);
    }
  }
  zv_pointer result = zv_symbol_value(sc, sym);
  if (result == sc->undefined && is_let(lib)) {
    result = zv_symbol_local_value(sc, sym, lib);
    if (result != sc->undefined) define_binding(sc, sc->nil, sym, result);
  }
  return result;
}

/* The autoload table filled by `autoload`: a closure to call, or a file. */
static zv_pointer autoload_from_table(zv_scheme *sc, zv_pointer sym) {
  zv_pointer val = hash_table_ref(sc, sc->autoload_table, sym);
  bool hook = is_pair(hook_function_list(sc, sc->autoload_hook));
  if (is_any_closure(val)) {
    if (hook) apply_from_c(sc, sc->autoload_hook, error_list_2(sc, sym, val), RUN_USED);
    bool old = sc->gc_off;
    sc->gc_off = true;
    zv_pointer args = cons(sc, sc->curlet, sc->nil);
    sc->gc_off = old;
    apply_from_c(sc, val, args, RUN_USED); /* its value is dropped */
  } else if (is_string(val)) {
    if (hook) apply_from_c(sc, sc->autoload_hook, error_list_2(sc, sym, val), RUN_USED);
    zv_load(sc, string_value(val));
  }
  return zv_symbol_value(sc, sym);
}

/* The hook's own call: it sees () as the hook and records no history. */
static zv_pointer call_unbound_variable_hook(zv_scheme *sc, zv_pointer sym) {
  zv_pointer hook = sc->unbound_variable_hook;
  running_hook.history = zv_set_history_enabled(sc, false);
  running_hook.hook = hook;
  running_hook.sc = sc;
  set_car(sc->z2_1, hook);
  sc->unbound_variable_hook = sc->nil;
  bool old = sc->gc_off;
  sc->gc_off = true;
  zv_pointer args = cons(sc, sym, sc->nil);
  sc->gc_off = old;
  zv_pointer result = zv_call(sc, hook, args);
  restore_unbound_variable_hook(sc);
  return result;
}

zv_pointer unbound_variable(zv_scheme *sc, zv_pointer sym) {
  zv_pointer e = sc->curlet;
  if (e && is_let(e) && has_methods(e) && has_flag(e, T_LET_REF_FALLBACK)) {
    zv_pointer f = find_method(sc, e, sc->let_ref_fallback_symbol);
    if (f != sc->undefined) return apply_method_function(sc, f, error_list_2(sc, e, sym));
  }
  if (sym == sc->unquote_symbol) {
    zv_pointer cur = (sc->cur_code && is_pair(sc->cur_code)) ? current_code(sc) : sc->nil;
    return zv_error(sc, sc->syntax_error_symbol,
                    set_elist_2(sc, text(sc, "unquote (',') occurred outside quasiquote: ~S"), cur));
  }
  if (symbol_name_length(sym) == 2 && memcmp(symbol_name(sym), "|#", 2) == 0)
    return read_error_1(sc, "unmatched |#", false);

  bool have_table = sc->autoload_table && is_hash_table(sc->autoload_table);
  bool have_hook = hook_is_active(sc, sc->unbound_variable_hook);
  if (!sc->autoload_names && !have_table && !have_hook) return unbound_variable_error(sc, sym);

  /* The registers, kept from the collector while the attempts run. */
  zv_pointer saved_code = sc->code, saved_args = sc->args ? sc->args : sc->nil, saved_value = sc->value;
  zv_pointer saved_curlet = sc->curlet, saved_x = sc->x, saved_z = sc->z;
  {
    zv_pointer cur = (sc->cur_code && is_pair(sc->cur_code)) ? current_code(sc) : sc->nil;
    make_room_before_gc_off(sc, 7); /* all seven are roots yet */
    bool old = sc->gc_off;
    sc->gc_off = true;
    zv_pointer lst = sc->nil;
    for (zv_pointer p : {saved_z, saved_x, cur, saved_curlet, saved_value, saved_args, saved_code})
      lst = cons(sc, p ? p : sc->nil, lst);
    sc->temp7 = lst;
    sc->gc_off = old;
  }

  zv_pointer result = sc->undefined;
  if (sc->is_autoloading && sc->autoload_names) result = autoload_from_names(sc, sym);
  if (result == sc->undefined && sc->is_autoloading && have_table) result = autoload_from_table(sc, sym);
  if (result == sc->undefined && hook_is_active(sc, sc->unbound_variable_hook))
    result = call_unbound_variable_hook(sc, sym);

  sc->value = saved_value;
  sc->code = saved_code;
  sc->curlet = saved_curlet;
  sc->args = saved_args;
  sc->x = saved_x;
  sc->z = saved_z;
  sc->temp7 = sc->nil;
  if (result != sc->undefined && result != sc->unspecified) return result;
  return unbound_variable_error(sc, sym);
}
