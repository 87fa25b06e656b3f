/* Hash tables seen from Scheme: make-hash-table with its equality and typer
 * options, typed and weak tables, the constructors, hash-table-ref,
 * hash-table-set!, hash-table-entries, hash-code, the predicates, their typed
 * forms and call-site choosers, and the entry copy that copy uses. */
#include <string.h>

#include "zv.h"
#include "core/c_function_record.h"
#include "core/error.h"
#include "core/heap.h"
#include "core/lets.h"
#include "core/protect.h"
#include "core/scratch.h"
#include "core/stacks.h"
#include "core/symbols.h"
#include "data/arith.h"
#include "data/chars.h"
#include "data/equal.h"
#include "data/hash_tables.h"
#include "data/lists.h"
#include "data/numbers.h"
#include "data/string_ops.h"
#include "data/strings.h"
#include "core/opcodes.h"
#include "io/format.h"


/* T_C_FUNCTION or T_C_RST_NO_REQ_FUNCTION */
static inline bool is_plain_function(zv_pointer p) { return type(p) >= T_C_FUNCTION; }
// The starred C-function type is outside this test and outside is_plain_function, so a
// T_C_FUNCTION_STAR typer is rejected, while the user equality pair, tested with
// is_any_c_function, accepts it.
static inline bool is_plain_closure(zv_pointer p) { return type(p) == T_CLOSURE || type(p) == T_CLOSURE_STAR; }
/* any of the three C-function types, T_C_FUNCTION_STAR included */
static inline bool is_any_c_function(zv_pointer p) { return type(p) >= T_C_FUNCTION_STAR; }

/* ---- typers ---- */

/* A C function's name symbol, interned once and cached in its record. */
static zv_pointer c_function_name_symbol(zv_scheme *sc, zv_pointer f) {
  // The cached value is reused if it is a symbol; a null or other content makes the name be
  // interned again and the record overwritten.
  c_proc_t *r = c_function_data(f);
  if (!r->sam.c_sym || !is_symbol(r->sam.c_sym)) r->sam.c_sym = make_symbol(sc, c_function_name(f));
  return r->sam.c_sym;
}

// Returns #t for the typer #t, the cached name symbol for a C function, and for a closure whatever
// find_closure finds in its let. That last result need not be a symbol, so callers test it.
zv_pointer hash_table_typer_symbol(zv_scheme *sc, zv_pointer typer) {
  if (typer == sc->T) return sc->T;
  if (is_plain_function(typer)) return c_function_name_symbol(sc, typer);
  return find_closure(sc, typer, closure_let(typer));
}

// A C function gives its name directly, without interning. The typer #t and a closure without a
// symbol name both come out as the text "#t".
const char *hash_table_typer_name(zv_scheme *sc, zv_pointer typer) {
  if (is_plain_function(typer)) return c_function_name(typer);
  zv_pointer name = hash_table_typer_symbol(sc, typer);
  return is_symbol(name) ? symbol_name(name) : "#t";
}

/* Whether an equality function whose first argument is declared eq_type
 * can compare keys that value_type admits. */
static bool compatible_types(zv_scheme *sc, zv_pointer eq_type, zv_pointer value_type) {
  // Equal types match, and an equality function declared to take #t compares anything.
  if (eq_type == value_type || eq_type == sc->T) return true;
  // An equality function over number? also covers the narrower numeric predicates. For example, =
  // with the key typer integer? passes here, but the reverse pairing, integer? as eq_type with
  // number? keys, falls through to false.
  if (eq_type == sc->is_number_symbol)
    return value_type == sc->is_integer_symbol || value_type == sc->is_real_symbol ||
           value_type == sc->is_complex_symbol || value_type == sc->is_rational_symbol;
  return false;
}

/* Whether obj passes typer; a built-in type predicate with a recorded type
 * code (known) is checked by that code alone. */
static bool typer_accepts(zv_scheme *sc, zv_pointer typer, bool known, zv_pointer obj) {
  // known comes from the table's T_HAS_KEY_TYPE or T_HAS_VALUE_TYPE flag, which
  // note_c_function_typer sets when the typer's name symbol has a nonzero type code. Comparing
  // codes avoids calling the predicate on each store.
  if (known) return type(obj) == symbol_type(c_function_symbol(typer));
  if (typer == sc->T) return true;
  // A C typer gets its argument in the plist; a closure, below, gets a newly consed list.
  if (is_plain_function(typer)) return called_test(sc, typer, set_plist_1(sc, obj));
  return applied_test(sc, typer, cons(sc, obj, sc->nil));
}

/* A typer refused x: nothing is stored after the error. */
[[noreturn, gnu::cold, gnu::noinline]] static void hash_typer_refused(zv_scheme *sc, const char *caller, zv_int arg_n,
                                                               zv_pointer x, zv_pointer typer) {
  // The message names the expected type after the typer itself, with an indefinite article put
  // before it. raise_returned is there because this function is declared not to return.
  zv_wrong_type_arg_error(sc, caller, arg_n, x, make_type_name(sc, hash_table_typer_name(sc, typer), INDEFINITE_ARTICLE));
  raise_returned(__func__);
}

// The key is tested before the value, so when both are wrong the error is about the key. The
// argument numbers 2 and 3 are the positions in (hash-table-set! table key value).
void check_hash_types(zv_scheme *sc, zv_pointer table, zv_pointer key, zv_pointer value) {
  zv_pointer kt = hash_table_key_typer(table);
  if (!typer_accepts(sc, kt, has_flag(table, T_HAS_KEY_TYPE), key)) hash_typer_refused(sc, "hash-table-set! key", 2, key, kt);
  zv_pointer vt = hash_table_value_typer(table);
  if (!typer_accepts(sc, vt, has_flag(table, T_HAS_VALUE_TYPE), value))
    hash_typer_refused(sc, "hash-table-set! value", 3, value, vt);
}

// An untyped table may still have a procedures pair, since set_user_equality stores its checker
// and mapper there. The flag is therefore tested before the value typer is read.
bool hash_table_value_accepts(zv_scheme *sc, zv_pointer table, zv_pointer value) {
  if (!has_flag(table, T_TYPED_HASH_TABLE) || !is_pair(hash_table_procedures(table))) return true;
  return typer_accepts(sc, hash_table_value_typer(table), has_flag(table, T_HAS_VALUE_TYPE), value);
}

/* ---- make-hash-table ---- */

static zv_pointer wrong_type(zv_scheme *sc, zv_pointer caller, zv_int n, zv_pointer arg, const char *descr) {
  return wrong_type_error_nr(sc, caller, n, arg, text(sc, descr));
}

/* The flags a C-function typer gives a table: simple and known-type. */
static void note_c_function_typer(zv_scheme *sc, zv_pointer table, zv_pointer caller, zv_pointer typer,
                                  uint64_t simple_flag, uint64_t known_flag) {
  // The name is needed first: the symbol made from it below decides whether the type code shortcut
  // applies.
  if (c_function_name_length(typer) == 0) wrong_type(sc, caller, 3, typer, "a named function");
  if (has_flag(typer, T_FUNCTION_SIMPLE_ELEMENTS)) set_flag(table, simple_flag);
  // A nonzero type code on the name symbol means one comparison can stand in for the call;
  // typer_accepts relies on this flag being set under that condition alone.
  if (symbol_type(c_function_name_symbol(sc, typer)) != 0) set_flag(table, known_flag);
}

/* Steps through the typer pair (key-typer . value-typer) of make-hash-table. */
static void set_hash_table_typers(zv_scheme *sc, zv_pointer table, zv_pointer caller, zv_pointer eqf,
                                  zv_pointer typers) {
  // Either half may be #t, meaning no restriction. Otherwise it must be a plain C function or a
  // closure, and the loop rejects a bad half before the table is changed.
  zv_pointer kt = car(typers), vt = cdr(typers);
  for (zv_pointer t : {kt, vt})
    if (t != sc->T && !is_plain_function(t) && !is_plain_closure(t))
      wrong_type(sc, caller, 3, typers, "(key-type . value-type)");
  if (kt != sc->T && !zv_is_aritable(sc, kt, 1)) wrong_type(sc, caller, 3, kt, "a function of one argument");
  // One pair holds four things: its car and cdr are for a user checker and mapper and stay #t
  // until set_user_equality fills them, while the key and value typers live in the opt1 and opt2
  // words.
  zv_pointer procs = cons(sc, sc->T, sc->T);
  procs->object.cons.opt1 = kt;
  procs->object.cons.o2.opt2 = vt;
  // The pair is attached at once, so it hangs from the table, which the caller has protected,
  // before the signature and name lookups below can allocate.
  hash_table_set_procedures(table, procs);
  if (is_plain_function(kt)) {
    note_c_function_typer(sc, table, caller, kt, T_SIMPLE_KEYS, T_HAS_KEY_TYPE);
    // The match is checked for a plain C equality function; #f or a (checker . mapper) pair is not
    // compared with the key typer.
    if (is_plain_function(eqf)) {
      zv_pointer sig = zv_signature(sc, eqf);
      // In a signature the car is the result type and the cadr the type of the first argument. A
      // function without a signature, or with one that lists no argument, passes unchecked.
      if (is_pair(sig) && is_pair(cdr(sig)) && !compatible_types(sc, cadr(sig), c_function_name_symbol(sc, kt)))
        wrong_type(sc, caller, 2, eqf, "a function that matches the key type function");
    }
  } else if (is_plain_closure(kt) && !is_symbol(find_closure(sc, kt, closure_let(kt))))
    wrong_type(sc, caller, 3, kt, "a named function");
  if (vt != sc->T && !zv_is_aritable(sc, vt, 1)) wrong_type(sc, caller, 3, vt, "a function of one argument");
  if (is_plain_function(vt))
    note_c_function_typer(sc, table, caller, vt, T_SIMPLE_VALUES, T_HAS_VALUE_TYPE);
  else if (is_plain_closure(vt) && !is_symbol(find_closure(sc, vt, closure_let(vt))))
    wrong_type(sc, caller, 3, vt, "a named function");
  // The flag goes on after both typers have passed their checks. set_builtin_equality, which runs
  // later, reads it to see whether the key typer can be consulted.
  set_flag(table, T_TYPED_HASH_TABLE);
}

// The checker finds the entry for a key; loc is the mapper array, indexed by the key's type code,
// that computes the hash. The two must agree: keys the checker calls equal have to hash alike, or
// a lookup searches the wrong bucket.
static inline void set_table_kind(zv_pointer table, hash_check_t checker, hash_map_t *loc) {
  table->object.hasher.hash_func = checker;
  table->object.hasher.loc = loc;
}

/* A built-in equality function picks its checker and mapper table. */
static void set_builtin_equality(zv_scheme *sc, zv_pointer table, zv_pointer caller, zv_pointer eqf) {
  // This marks the checker as fixed by the caller. hash_table_copy looks at the flag and then
  // leaves the checker alone instead of adapting it to the type of an inserted key.
  set_flag(table, T_HASH_CHOSEN);
  if (!zv_is_aritable(sc, eqf, 2)) wrong_type(sc, caller, 2, eqf, "a procedure that can take two arguments");
  // The function is recognized by its C body, so the name it is bound to in Scheme plays no part.
  // For =, a table typed with the global integer? gets the integer checker, and other tables get
  // the general numeric one. A body that is not listed raises out-of-range.
  zv_function body = c_function_call(eqf);
  if (body == g_is_equal)
    set_table_kind(table, hash_equal, default_hash_map);
  else if (body == g_is_equivalent)
    set_table_kind(table, hash_equivalent, equivalent_hash_map);
  else if (body == g_is_eq)
    set_table_kind(table, hash_eq, eq_hash_map);
  else if (body == g_strings_are_equal)
    set_table_kind(table, hash_string, string_eq_hash_map);
  else if (body == g_strings_are_ci_equal)
    set_table_kind(table, hash_ci_string, string_ci_eq_hash_map);
  else if (body == g_chars_are_ci_equal)
    set_table_kind(table, hash_ci_char, char_ci_eq_hash_map);
  else if (body == g_chars_are_equal)
    set_table_kind(table, hash_char, char_eq_hash_map);
  else if (body == g_num_eq)
    set_table_kind(table,
                   (has_flag(table, T_TYPED_HASH_TABLE) &&
                    hash_table_key_typer(table) == global_value(sc, sc->is_integer_symbol))
                       ? hash_int
                       : hash_number_num_eq,
                   default_hash_map);
  else if (body == g_is_eqv)
    set_table_kind(table, hash_eqv, default_hash_map);
  else
    zv_error(sc, sc->out_of_range_symbol,
             set_elist_3(sc, text(sc, "~A second argument, ~S, is not a built-in function it can handle"), caller,
                         eqf));
}

/* A (checker . mapper) pair of user procedures. */
static void set_user_equality(zv_scheme *sc, zv_pointer table, zv_pointer caller, zv_pointer eqf) {
  set_flag(table, T_HASH_CHOSEN);
  // The checker takes two keys and the mapper takes one key and returns its hash. The types of
  // both are checked first, then their arities, then their signatures.
  zv_pointer checker = car(eqf), mapper = cdr(eqf);
  if (!is_any_c_function(checker) && !is_plain_closure(checker))
    zv_error(sc, sc->wrong_type_arg_symbol,
             set_elist_4(sc, text(sc, "~A: first entry of type info, ~A, is ~A, but should be a function"), caller,
                         checker, type_name_string(sc, checker)));
  if (!is_any_c_function(mapper) && !is_plain_closure(mapper))
    zv_error(sc, sc->wrong_type_arg_symbol,
             set_elist_4(sc, text(sc, "~A: second entry of type info, ~A, is ~A, but should be a function"), caller,
                         mapper, type_name_string(sc, mapper)));
  if (!zv_is_aritable(sc, checker, 2)) wrong_type(sc, caller, 2, checker, "a function of two arguments");
  if (!zv_is_aritable(sc, mapper, 1)) wrong_type(sc, caller, 2, mapper, "a function of one argument");
  // C functions and closures need different call paths, so the table gets a different adapter for
  // each. A declared signature must give boolean? as the result type; a C function without one is
  // accepted, and closures are not asked.
  if (is_any_c_function(checker)) {
    zv_pointer sig = zv_signature(sc, checker);
    if (is_pair(sig) && car(sig) != sc->is_boolean_symbol)
      zv_error(sc, sc->wrong_type_arg_symbol,
               set_elist_3(sc, text(sc, "~A checker function, ~S, should return a boolean value"), caller, checker));
    table->object.hasher.hash_func = hash_c_function;
  } else
    table->object.hasher.hash_func = hash_closure;
  // The mapper is handled the same way but must be declared to return integer?. Checker and mapper
  // are chosen separately, so a C checker may be paired with a closure mapper.
  if (is_any_c_function(mapper)) {
    zv_pointer sig = zv_signature(sc, mapper);
    if (is_pair(sig) && car(sig) != sc->is_integer_symbol)
      zv_error(sc, sc->wrong_type_arg_symbol,
               set_elist_3(sc, text(sc, "~A mapper function, ~S, should return an integer"), caller, mapper));
    table->object.hasher.loc = c_function_hash_map;
  } else
    table->object.hasher.loc = closure_hash_map;
  // A pair is already there when set_hash_table_typers ran. Filling its car and cdr keeps the
  // typers in opt1 and opt2, which replacing the pair would lose. Without typers, eqf itself
  // becomes the procedures pair.
  zv_pointer procs = hash_table_procedures(table);
  if (is_pair(procs)) {
    set_car(procs, checker);
    set_cdr(procs, mapper);
  } else
    hash_table_set_procedures(table, eqf);
}

// Handles the arguments (size equality typers), all optional, for both the strong and the weak
// constructor; caller is the symbol named in errors.
static zv_pointer g_make_hash_table_1(zv_scheme *sc, zv_pointer args, zv_pointer caller) {
  if (is_null(args)) return make_hash_table(sc, sc->default_hash_table_length);
  zv_pointer p = car(args);
  // An object with its own method may answer here, so the result is not necessarily a hash table.
  if (!is_integer(p)) return method_or_bust(sc, p, caller, args, T_INTEGER, 1);
  zv_int size = integer(p);
  if (size <= 0) return out_of_range_error_nr(sc, caller, 1, p, text(sc, "it should be a positive integer"));
  // A non-null result means the size was refused and is passed straight back.
  if (zv_pointer refused = refuse_hash_table_size(sc, caller, size)) return refused;
  // With a size alone nothing more is allocated, so the table is returned without being put on the
  // stack.
  if (is_null(cdr(args))) return make_hash_table(sc, size);

  zv_pointer table = make_hash_table(sc, size);
  // The steps below cons and look up signatures while nothing else refers to the new table, so it
  // stays on the stack until line's end of setup at the matching unprotect.
  gc_protect_via_stack(sc, table);
  zv_pointer eqf = cadr(args);
  // Typers are installed before the equality function on purpose: set_builtin_equality reads the
  // key typer to choose a checker for =, and set_user_equality reuses the pair that holds the
  // typers.
  if (is_pair(cddr(args))) {
    zv_pointer typers = caddr(args);
    if (is_pair(typers)) {
      // (#t . #t) restricts nothing, so the table is left untyped and avoids a check on each
      // store. #f in this position also means no typers.
      if (car(typers) != sc->T || cdr(typers) != sc->T) set_hash_table_typers(sc, table, caller, eqf, typers);
    } else if (typers != sc->F)
      wrong_type(sc, caller, 3, typers, "(key-type . value-type)");
  }
  if (is_plain_function(eqf))
    set_builtin_equality(sc, table, caller, eqf);
  else if (is_pair(eqf))
    set_user_equality(sc, table, caller, eqf);
  else if (eqf != sc->F)
    wrong_type(sc, caller, 2, eqf, "a cons of two functions");
  gc_unprotect_via_stack(sc);
  return table;
}

// The iterator count starts at zero here, before an iterator over the new table can exist;
// make_iterator raises the count for weak tables.
static inline void make_weak(zv_pointer table) {
  set_flag(table, T_WEAK_HASH);
  hash_table_set_iterators(table, 0);
}

zv_pointer g_make_hash_table(zv_scheme *sc, zv_pointer args) {
  return g_make_hash_table_1(sc, args, sc->make_hash_table_symbol);
}

zv_pointer g_make_weak_hash_table(zv_scheme *sc, zv_pointer args) {
  zv_pointer table = g_make_hash_table_1(sc, args, sc->make_weak_hash_table_symbol);
  // The shared constructor may have returned a method's result, so the weak flag is set on real
  // tables alone.
  if (is_hash_table(table)) make_weak(table);
  return table;
}

/* ---- hash-table and weak-hash-table ---- */

static zv_pointer g_hash_table_1(zv_scheme *sc, zv_pointer args, zv_pointer caller) {
  // Arguments come as key, value, key, value, so an odd count leaves a key without a value and is
  // refused before a table is made.
  zv_int n = proper_list_length(args);
  if (n & 1)
    return zv_error(sc, sc->wrong_number_of_args_symbol,
                    set_elist_3(sc, text(sc, "~A got an odd number of arguments: ~S"), caller, args));
  // The table is sized for the number of pairs, but not below the default length. With 40
  // arguments there are 20 pairs, so the size asked for is the larger of 20 and the default.
  zv_int size = (n / 2 > sc->default_hash_table_length) ? n / 2 : sc->default_hash_table_length;
  zv_pointer table = make_hash_table(sc, size);
  gc_protect_via_stack(sc, table);
  // A pair whose value is #f is not stored: (hash-table 'a 1 'b #f) adds just a. Such a pair still
  // counted towards the size above.
  for (zv_pointer p = args; is_pair(p); p = cddr(p))
    if (cadr(p) != sc->F) hash_table_add(sc, table, car(p), cadr(p));
  gc_unprotect_via_stack(sc);
  return table;
}

zv_pointer g_hash_table(zv_scheme *sc, zv_pointer args) { return g_hash_table_1(sc, args, sc->hash_table_symbol); }

zv_pointer g_weak_hash_table(zv_scheme *sc, zv_pointer args) {
  zv_pointer table = g_hash_table_1(sc, args, sc->weak_hash_table_symbol);
  if (is_hash_table(table)) make_weak(table);
  return table;
}

// The two-argument case of hash-table: one pair, so there is no list to measure and the default
// length is enough. A #f value again leaves the table empty, and then the stack is not touched.
zv_pointer g_hash_table_2(zv_scheme *sc, zv_pointer args) {
  zv_pointer table = make_hash_table(sc, sc->default_hash_table_length);
  if (cadr(args) != sc->F) {
    gc_protect_via_stack(sc, table);
    hash_table_add(sc, table, car(args), cadr(args));
    gc_unprotect_via_stack(sc);
  }
  return table;
}

// Picks the two-argument form at a call site with exactly two arguments. If that function object
// has not been set up, the general f stays in place.
zv_pointer hash_table_chooser(zv_scheme *sc, zv_pointer f, int32_t args, zv_pointer, bool) {
  return (args == 2 && sc->hash_table_2) ? sc->hash_table_2 : f;
}

/* ---- hash-table-ref ---- */

zv_pointer g_hash_table_ref(zv_scheme *sc, zv_pointer args) {
  zv_pointer table = car(args);
  if (!is_hash_table(table)) return method_or_bust(sc, table, sc->hash_table_ref_symbol, args, T_HASH_TABLE, 1);
  // More than one key means nested access: the whole index list goes to ref_with_indices, along
  // with the lookup for the first level.
  if (is_pair(cddr(args))) [[unlikely]]
    return ref_with_indices(sc, global_value(sc, sc->hash_table_ref_symbol), table, cdr(args), hash_table_ref);
  return hash_table_ref(sc, table, cadr(args));
}

// Ignores anything after the key, which holds because hash_table_ref_chooser installs it for calls
// with two arguments only.
zv_pointer g_hash_table_ref_2(zv_scheme *sc, zv_pointer args) {
  zv_pointer table = car(args);
  if (!is_hash_table(table)) return method_or_bust(sc, table, sc->hash_table_ref_symbol, args, T_HASH_TABLE, 1);
  return hash_table_ref(sc, table, cadr(args));
}

// The same lookup with the arguments passed directly; an argument list is built just for the case
// where the first one is not a table.
zv_pointer hash_table_ref_p_pp(zv_scheme *sc, zv_pointer table, zv_pointer key) {
  if (!is_hash_table(table))
    return method_or_bust(sc, table, sc->hash_table_ref_symbol, set_plist_2(sc, table, key), T_HASH_TABLE, 1);
  return hash_table_ref(sc, table, key);
}

/* Points call at function fn and caches fn's C body (the has-fn layout). */
static void switch_call_function(zv_pointer call, zv_pointer fn) {
  // The body is copied as bytes because a function pointer is being placed in a field of another
  // type. The flag is set last, once both words are filled.
  zv_function f = fn->object.fnc.ff;
  call->object.cons.opt1 = fn;
  memcpy(&call->object.cons.o2, &f, sizeof(f));
  set_flag(call, T_HAS_FN);
}

// Calls with more than one index keep the general function. For two arguments it may also rewrite
// the inner key expression, not the outer call itself.
zv_pointer hash_table_ref_chooser(zv_scheme *sc, zv_pointer f, int32_t args, zv_pointer expr, bool) {
  if (args != 2) return f;
  /* a key used only for the lookup need not be a fresh string */
  if (is_pair(expr) && is_pair(cdr(expr)) && is_pair(cddr(expr))) {
    zv_pointer key = caddr(expr);
    // The switch needs substring to be flagged global still, so that a local rebinding of the name
    // is respected, and needs the uncopied variant to exist as a plain C function.
    if (is_pair(key) && car(key) == sc->substring_symbol && has_flag(sc->substring_symbol, T_GLOBAL) &&
        sc->substring_uncopied && is_plain_c_function(sc->substring_uncopied))
      switch_call_function(key, sc->substring_uncopied);
  }
  return sc->hash_table_ref_2 ? sc->hash_table_ref_2 : f;
}

/* ---- hash-table-set! ---- */

zv_pointer g_hash_table_set(zv_scheme *sc, zv_pointer args) {
  zv_pointer table = car(args);
  // An immutable table takes the same path as a non-table, so an object's method or the fitting
  // error decides the outcome.
  if (!is_hash_table(table) || is_immutable(table))
    return mutable_method_or_bust(sc, table, sc->hash_table_set_symbol, args, T_HASH_TABLE, 1);
  return hash_table_set(sc, table, cadr(args), caddr(args));
}

zv_pointer hash_table_set_p_ppp(zv_scheme *sc, zv_pointer table, zv_pointer key, zv_pointer value) {
  if (!is_hash_table(table) || is_immutable(table))
    return mutable_method_or_bust(sc, table, sc->hash_table_set_symbol, set_plist_3(sc, table, key, value),
                                  T_HASH_TABLE, 1);
  return hash_table_set(sc, table, key, value);
}

/* (hash-table-set! table key (+ (or (hash-table-ref table key) 0) 1)): an
 * integer count is bumped in place; anything else (no table, an immutable
 * or typed one, whose typers could refuse the key or the sum, a count that
 * is not an integer or would overflow) takes the three calls as written, so
 * values and errors are theirs. */
zv_pointer hash_table_increment_1(zv_scheme *sc, zv_pointer table, zv_pointer key) {
  if (is_hash_table(table) && !is_immutable(table) && !has_flag(table, T_TYPED_HASH_TABLE)) {
    // The checker is called once and the entry it returns is updated directly, which saves the
    // second lookup. With a stored 41 the entry ends up holding 42, and 42 is returned.
    hash_entry_t *e = hash_table_checker(table)(sc, table, key);
    // unentry is the shared result for a key that was not found; it must not be written to. A
    // missing key counts as 0, so 1 is stored.
    if (e == sc->unentry) return hash_table_set(sc, table, key, int_one);
    zv_pointer v = hash_entry_value(e);
    // The strict comparison leaves room for the addition: the largest count that passes is
    // ZV_INT_MAX - 1. ZV_INT_MAX itself goes to add_p_pp below.
    if (is_t_integer(v) && integer(v) < ZV_INT_MAX) {
      // A new integer cell replaces the old one in the entry; changing the old cell would alter it
      // for others that refer to it.
      zv_pointer n = make_integer(sc, integer(v) + 1);
      hash_entry_set_value(e, n);
      return n;
    }
  }
  zv_pointer v = hash_table_ref_p_pp(sc, table, key);
  // This is the (or ... 0) of the expression: #f from the lookup, whether the key is missing or
  // holds #f, starts the count at zero.
  if (v == sc->F) v = int_zero;
  v = add_p_pp(sc, v, int_one);
  check_stack_size(sc);
  gc_protect_via_stack(sc, v); /* the new count, while the store may allocate */
  v = hash_table_set_p_ppp(sc, table, key, v);
  gc_unprotect_via_stack(sc);
  return v;
}

/* ---- hash-table-entries, hash-code and the predicates ---- */

zv_pointer g_hash_table_entries(zv_scheme *sc, zv_pointer args) {
  zv_pointer table = car(args);
  if (!is_hash_table(table)) return method_or_bust_one_arg(sc, table, sc->hash_table_entries_symbol, args, T_HASH_TABLE);
  return make_integer(sc, hash_table_entries(table));
}

// Returns a raw integer rather than a cell. If a method answers for a non-table with something
// that is not an integer, the result is 0.
zv_int hash_table_entries_i_7p(zv_scheme *sc, zv_pointer p) {
  if (is_hash_table(p)) return hash_table_entries(p);
  zv_pointer n = method_or_bust_one_arg(sc, p, sc->hash_table_entries_symbol, set_plist_1(sc, p), T_HASH_TABLE);
  return is_integer(n) ? integer(n) : 0;
}

/* The permanent table that serves as the mappers' table argument when a key
 * is hashed on its own: equal? mappers, no buckets. */
static zv_pointer dummy_equal_hash_table(zv_scheme *sc) {
  // Built on first use and kept in sc. It has no bucket array, so it may be handed to mappers but
  // not searched through buckets; hash_empty is its checker.
  if (!sc->dummy_equal_hash_table) {
    zv_pointer t = alloc_pointer(sc);
    set_full_type(t, T_HASH_TABLE | T_UNHEAP);
    t->object.hasher.mask = 0;
    t->object.hasher.elements = nullptr;
    t->object.hasher.hash_func = hash_empty;
    t->object.hasher.loc = default_hash_map;
    t->object.hasher.block = nullptr;
    sc->dummy_equal_hash_table = t;
  }
  return sc->dummy_equal_hash_table;
}

extern "C" zv_int zv_hash_code(zv_scheme *sc, zv_pointer obj, zv_pointer) {
  zv_pointer t = dummy_equal_hash_table(sc);
  // The mapper is picked by the object's type code from the equal? array, and the unnamed third
  // parameter is ignored.
  return default_hash_map[type(obj)](sc, t, obj);
}

zv_pointer g_hash_code(zv_scheme *sc, zv_pointer args) { return make_integer(sc, zv_hash_code(sc, car(args), sc->F)); }

zv_pointer g_is_hash_table(zv_scheme *sc, zv_pointer args) {
  zv_pointer p = car(args);
  if (is_hash_table(p)) return sc->T;
  return has_active_methods(sc, p) ? apply_boolean_method(sc, p, sc->is_hash_table_symbol) : sc->F;
}

zv_pointer g_is_weak_hash_table(zv_scheme *sc, zv_pointer args) {
  zv_pointer p = car(args);
  // A table that is not weak falls through to the method test, like a non-table, and gives #f
  // without a method.
  if (is_hash_table(p) && has_flag(p, T_WEAK_HASH)) return sc->T;
  return has_active_methods(sc, p) ? apply_boolean_method(sc, p, sc->is_weak_hash_table_symbol) : sc->F;
}

/* ---- copying entries ---- */

/* Links a copy of entry e into the bucket its raw hash selects. */
static void copy_entry(zv_scheme *sc, zv_pointer table, hash_entry_t *e) {
  // The raw hash is kept in the entry, so the key is not hashed again. The new mask may select
  // another bucket: raw hash 13 sits in bucket 5 under mask 7 and in bucket 13 under mask 15. The
  // entry count is left to the caller.
  hash_entry_t *x = make_hash_entry(sc, hash_entry_key(e), hash_entry_value(e), hash_entry_raw_hash(e));
  hash_entry_t **slot = &hash_table_elements(table)[hash_entry_raw_hash(e) & hash_table_mask(table)];
  x->nx.next = *slot;
  *slot = x;
}

/* Whether two tables carry the same typers. */
static bool same_typers(zv_pointer a, zv_pointer b) {
  // Just a is tested for the flag, because the caller has already established that b is typed.
  // Typers are compared by identity.
  return has_flag(a, T_TYPED_HASH_TABLE) && hash_table_key_typer(a) == hash_table_key_typer(b) &&
         hash_table_value_typer(a) == hash_table_value_typer(b);
}

// start and end count entries in walk order, bucket by bucket and along each chain, with end
// excluded: 1 and 3 copy the second and third entries met. The result is new_hash.
zv_pointer hash_table_copy(zv_scheme *sc, zv_pointer old_hash, zv_pointer new_hash, zv_int start, zv_int end) {
  zv_int len = hash_table_mask(old_hash) + 1;
  hash_entry_t **old_buckets = hash_table_elements(old_hash);
  // The selected entries are all checked before the first one is copied, so a refused entry leaves
  // new_hash as it was. Tables with identical typers skip this, as does a negative safety setting.
  if (has_flag(new_hash, T_TYPED_HASH_TABLE) && sc->safety >= 0 && !same_typers(old_hash, new_hash)) {
    zv_int pos = 0;
    for (zv_int i = 0; i < len && pos < end; i++)
      for (hash_entry_t *e = old_buckets[i]; e && pos < end; e = hash_entry_next(e), pos++)
        if (pos >= start) check_hash_types(sc, new_hash, hash_entry_key(e), hash_entry_value(e));
  }
  // With nothing in the target there is no key to collide with, so entries are linked without
  // lookups, and the count is written once after the loop.
  if (hash_table_entries(new_hash) == 0) {
    new_hash->object.hasher.hash_func = hash_table_checker(old_hash);
    if (has_flag(old_hash, T_HASH_CHOSEN)) set_flag(new_hash, T_HASH_CHOSEN);
    zv_int copied = 0, pos = 0;
    for (zv_int i = 0; i < len && pos < end; i++)
      for (hash_entry_t *e = old_buckets[i]; e && pos < end; e = hash_entry_next(e), pos++)
        if (pos >= start) {
          copy_entry(sc, new_hash, e);
          copied++;
        }
    hash_table_set_entries(new_hash, copied);
    return new_hash;
  }
  zv_int pos = 0;
  for (zv_int i = 0; i < len && pos < end; i++)
    for (hash_entry_t *e = old_buckets[i]; e && pos < end; e = hash_entry_next(e), pos++) {
      if (pos < start) continue;
      // In a filled target each key is looked up first. Copying a=5 and b=2 into a table holding
      // a=1 overwrites a with 5 and adds b, so the count goes from 1 to 2.
      hash_entry_t *x = hash_table_checker(new_hash)(sc, new_hash, hash_entry_key(e));
      if (x != sc->unentry)
        hash_entry_set_value(x, hash_entry_value(e));
      else {
        copy_entry(sc, new_hash, e);
        hash_table_set_entries(new_hash, hash_table_entries(new_hash) + 1);
        // Unless the equality was chosen explicitly, the checker is told the type of each key
        // added, so that later lookups, including those in this loop, suit the keys now present.
        if (!has_flag(new_hash, T_HASH_CHOSEN)) hash_table_set_checker(new_hash, type(hash_entry_key(e)));
      }
    }
  return new_hash;
}
