/* Autoload: the built-in name tables a host registers (sorted pairs of symbol
 * name and file name, searched by bisection), the autoload hash table that
 * `autoload` and zv_autoload fill, and `*autoload*`, which looks a symbol up
 * in both. The unbound-variable handler does the loading. */
#include "io/autoload.h"

#include <stdlib.h>
#include <string.h>

#include "core/cell.h"
#include "core/error.h"
#include "core/lets.h"
#include "core/symbols.h"
#include "data/hash_tables.h"
#include "data/lists.h"
#include "data/strings.h"

/* ---- the built-in name tables ---- */

/* Grows the three parallel arrays to hold `top` tables, zeroing new entries. */
static void grow_autoload_names(zv_scheme *sc, zv_int top) {
  // Without arrays the count starts at 0, so the first call initialises every entry and a later
  // one only the added tail.
  zv_int old = sc->autoload_names ? sc->autoload_names_top : 0;
  // Each successful realloc has already released the old block, so its result is stored at once.
  // Waiting until all three had succeeded would leave sc with a dangling pointer when a later one
  // fails.
  const char ***names = (const char ***)realloc(sc->autoload_names, size_t(top) * sizeof(const char **));
  if (names) sc->autoload_names = names;
  zv_int *sizes = (zv_int *)realloc(sc->autoload_names_sizes, size_t(top) * sizeof(zv_int));
  if (sizes) sc->autoload_names_sizes = sizes;
  bool **already = (bool **)realloc(sc->autoloaded_already, size_t(top) * sizeof(bool *));
  if (already) sc->autoloaded_already = already;
  if (!names || !sizes || !already) out_of_memory_error(sc, "the autoload name tables");
  for (zv_int i = old; i < top; i++) {
    sc->autoload_names[i] = nullptr;
    sc->autoload_names_sizes[i] = 0;
    sc->autoloaded_already[i] = nullptr;
  }
  // The capacity rises only after the new entries are zeroed, and is untouched when an allocation
  // above fails.
  sc->autoload_names_top = top;
}

// Registers a table of size pairs: names[2k] is a symbol name and names[2k + 1] its file. Only the
// pointer is kept, so the host must keep the array alive and unchanged while it is registered. The
// pairs must be in strcmp order, because find_autoload_name bisects them.
extern "C" void zv_autoload_set_names(zv_scheme *sc, const char **names, zv_int size) {
  // Neighbouring symbol names are compared, stepping over the files: for size 3, names[0] with
  // names[2], then names[2] with names[4]. The first misplaced pair gives a warning, and the table
  // is registered all the same.
  if (sc->safety >= 2 && size >= 2)
    for (zv_int i = 2; i < 2 * size; i += 2)
      if (names[i - 2] && names[i] && strcmp(names[i - 2], names[i]) > 0) {
        zv_warn(sc, 256, "%s: names[%d]: %s is out of order\n", "zv_autoload_set_names", int(i), names[i]);
        break;
      }
  // Capacity starts at 4 and doubles when full: the fifth table finds loc 4 equal to top 4 and
  // grows the arrays to 8.
  if (!sc->autoload_names) {
    sc->autoload_names_loc = 0;
    grow_autoload_names(sc, 4);
  } else if (sc->autoload_names_loc >= sc->autoload_names_top)
    grow_autoload_names(sc, sc->autoload_names_top * 2);
  // One flag per pair, all false. An empty table still asks for one byte or more, so that a null
  // result can only mean failure.
  bool *flags = (bool *)calloc(size_t(size > 0 ? size : 1), sizeof(bool));
  if (!flags) out_of_memory_error(sc, "the autoload name tables");
  zv_int loc = sc->autoload_names_loc++;
  sc->autoload_names[loc] = names;
  sc->autoload_names_sizes[loc] = size;
  sc->autoloaded_already[loc] = flags;
}

// Searches the tables in the order they were registered. On a miss *already_loaded is left
// unwritten, so the caller must initialise it. The returned string is the host's own, not a copy.
const char *find_autoload_name(zv_scheme *sc, zv_pointer symbol, bool *already_loaded, bool loading) {
  const char *name = symbol_name(symbol);
  for (zv_int t = 0; t < sc->autoload_names_loc; t++) {
    const char **names = sc->autoload_names[t];
    // lo, hi and mid count pairs, not pointers. With 5 pairs the first mid is 2, which compares
    // names[4] and would answer names[5]. An empty table gives hi = -1 and skips the loop.
    zv_int lo = 0, hi = sc->autoload_names_sizes[t] - 1;
    while (lo <= hi) {
      zv_int mid = (lo + hi) / 2;
      int cmp = strcmp(names[2 * mid], name);
      if (cmp == 0) {
        *already_loaded = sc->autoloaded_already[t][mid];
        // Set after the old flag has been reported, so the first loading lookup still tells the
        // caller false and the next one true.
        if (loading) sc->autoloaded_already[t][mid] = true;
        return names[2 * mid + 1];
      }
      if (cmp < 0)
        lo = mid + 1;
      else
        hi = mid - 1;
    }
  }
  return nullptr;
}

void free_autoload_names(zv_scheme *sc) {
  // The flag arrays are reachable only through autoloaded_already, so they are freed before it.
  if (sc->autoloaded_already)
    for (zv_int i = 0; i < sc->autoload_names_loc; i++) free(sc->autoloaded_already[i]);
  free(sc->autoload_names);
  free(sc->autoload_names_sizes);
  free(sc->autoloaded_already);
  // A null autoload_names is what zv_autoload_set_names and autoload_info test for, so clearing it
  // lets registration start afresh and lookups skip the tables.
  sc->autoload_names = nullptr;
  sc->autoload_names_sizes = nullptr;
  sc->autoloaded_already = nullptr;
  sc->autoload_names_loc = sc->autoload_names_top = 0;
}

/* ---- the autoload table ---- */

extern "C" zv_pointer zv_autoload(zv_scheme *sc, zv_pointer symbol, zv_pointer file_or_function) {
  // The table is made on first use, and also when the field holds something other than a hash
  // table.
  if (!sc->autoload_table || !is_hash_table(sc->autoload_table))
    sc->autoload_table = make_hash_table(sc, sc->default_hash_table_length);
  if (sc->safety >= 2) {
    zv_pointer old = hash_table_ref(sc, sc->autoload_table, symbol);
    // The old value is compared by identity, not by text.
    if (old != sc->F && old != file_or_function)
      zv_warn(sc, 256, "'%s autoload value changed\n", symbol_name(symbol));
  }
  return hash_table_set(sc, sc->autoload_table, symbol, file_or_function);
}

/* The library files that the table names at start-up, each under its own name. */
void init_autoload_table(zv_scheme *sc) {
  static const char *const files[] = {"cload.scm",    "lint.scm",   "stuff.scm",   "mockery.scm", "write.scm",
                                      "reactive.scm", "repl.scm",   "r7rs.scm",    "profile.scm", "debug.scm",
                                      "case.scm",     "libc.scm",   "libm.scm",    "libdl.scm",   "libgsl.scm",
                                      "libgdbm.scm",  "libutf8proc.scm"};
  for (const char *f : files) zv_autoload(sc, make_symbol(sc, f), zv_make_permanent_string(sc, f));
}

/* ---- built-ins ---- */

/* The open object's method named method applied to args, or null when obj
 * has no such method. */
static zv_pointer object_method(zv_scheme *sc, zv_pointer obj, zv_pointer method, zv_pointer args) {
  if (!has_active_methods(sc, obj)) return nullptr;
  zv_pointer func = find_method(sc, obj, method);
  if (func == sc->undefined) return nullptr;
  return apply_method(sc, func, method, args);
}

// Brings the first argument to a symbol, then stores either a function or a file name through
// zv_autoload. Arguments of other types get a chance to supply their own autoload method before
// the type error.
zv_pointer g_autoload(zv_scheme *sc, zv_pointer args) {
  zv_pointer sym = car(args);
  zv_pointer value = cadr(args);
  if (is_string(sym)) {
    if (string_length(sym) == 0) return zv_wrong_type_arg_error(sc, "autoload", 1, sym, "a symbol-name or a symbol");
    sym = make_symbol(sc, string_value(sym), string_length(sym));
  }
  if (!is_symbol(sym)) {
    zv_pointer r = object_method(sc, sym, sc->autoload_symbol, args);
    if (r) return r;
    return zv_wrong_type_arg_error(sc, "autoload", 1, sym, "a string (symbol-name) or a symbol");
  }
  // Keywords pass is_symbol, so they need a test of their own.
  if (is_keyword(sym))
    return zv_wrong_type_arg_error(sc, "autoload", 1, sym, "a normal symbol (a keyword is never unbound)");
  // The function must accept one argument because g_require calls it with the caller's let.
  if ((type(value) == T_CLOSURE || type(value) == T_CLOSURE_STAR) && zv_is_aritable(sc, value, 1))
    return zv_autoload(sc, sym, value);
  if (is_string(value)) {
    /* the table keeps its own immutable copy of the file name */
    sc->temp6 = sym;
    // temp6 and temp7 hold the symbol and the copy across the allocations made here and in
    // zv_autoload; both are reset once the table holds them.
    zv_pointer copy = make_string_with_length(sc, string_value(value), string_length(value));
    set_immutable(copy);
    sc->temp7 = copy;
    zv_pointer r = zv_autoload(sc, sym, copy);
    sc->temp6 = sc->temp7 = sc->nil;
    return r;
  }
  zv_pointer r = object_method(sc, value, sc->autoload_symbol, args);
  if (r) return r;
  return zv_wrong_type_arg_error(sc, "autoload", 2, value, "a string (file-name) or a thunk");
}

// Looks up without marking anything as loaded. A name-table hit gives a new string on each call,
// while a hash-table hit gives the stored value itself, which may be a function.
zv_pointer autoload_info(zv_scheme *sc, zv_pointer sym) {
  if (sc->autoload_names) {
    bool loaded = false;
    const char *file = find_autoload_name(sc, sym, &loaded, false);
    if (file) return make_string_with_length(sc, file, zv_int(strlen(file)));
  }
  if (sc->autoload_table && is_hash_table(sc->autoload_table)) return hash_table_ref(sc, sc->autoload_table, sym);
  return sc->F;
}

zv_pointer g_autoloader(zv_scheme *sc, zv_pointer args) {
  zv_pointer sym = car(args);
  if (!is_symbol(sym)) {
    zv_pointer r = object_method(sc, sym, sc->autoloader_symbol, args);
    if (r) return r;
    return zv_wrong_type_arg_error(sc, "*autoload*", 1, sym, "a symbol");
  }
  return autoload_info(sc, sym);
}
