/* Arity: how many arguments an applicable object accepts, as a (min . max)
 * pair (arity, zv_arity) or as a yes/no for one count (aritable?,
 * zv_is_aritable), and the integer counts the optimizer and setters read,
 * cached in closure cells on first use. */
#include <string.h>

#include "core/lets.h"
#include "core/protect.h"
#include "core/scratch.h"
#include "core/symbols.h"
#include "data/lists.h"
#include "data/numbers.h"
#include "data/strings.h"
#include "eval/c_functions.h"
#include "eval/error.h"
#include "io/printer.h"

// Works out how many arguments a value can be applied to, by switching on its cell type. zv_arity
// answers with a (min . max) pair or #f, zv_is_aritable tests one count directly, and arity_to_int
// gives a bare integer. For closures they share a count cached in the cell, so the first query of
// either kind fills it. Scheme calls arrive through g_arity and g_is_aritable, and the latter
// checks and clamps the count first. The unset marker lies above MAX_ARITY, so a count within the
// limit cannot be taken for it.
static_assert(CLOSURE_ARITY_NOT_SET == 0x40000000 && MAX_ARITY == 0x20000000, "arity markers");

/* ---- counts ---- */

int32_t arity_to_int(zv_scheme *sc, zv_pointer x) {
  switch (type(x)) {
  case T_CLOSURE:
  case T_MACRO:
  case T_BACRO:
    return closure_arity_to_int(sc, x);
  case T_CLOSURE_STAR:
  case T_MACRO_STAR:
  case T_BACRO_STAR:
    return closure_star_arity_to_int(sc, x);
  case T_C_MACRO:
  case T_C_FUNCTION_STAR:
  case T_C_FUNCTION:
  case T_C_RST_NO_REQ_FUNCTION:
    return int32_t(c_function_all_args(x));
  default:
    // -1 here means no count for this type, so callers must not read it as an argument total.
    return -1;
  }
}

/* The count a parameter list gives (the closure arity encoding), filling
 * the cache when unset; the caller has handled a bare-symbol list. */
static int32_t cached_closure_count(zv_scheme *sc, zv_pointer x) {
  // The sign carries the shape: (a b) caches 2, exactly two, while (a b . c) caches -2, at least
  // two. A bare symbol requires zero arguments, which a sign cannot mark, hence the separate test
  // in the callers.
  int32_t n = closure_arity(x);
  if (n == CLOSURE_ARITY_NOT_SET) {
    n = int32_t(zv_list_length(sc, closure_args(x)));
    x->object.func.arity = n;
  }
  return n;
}

/* ---- arity ---- */

static inline zv_pointer arity_integer(zv_scheme *sc, zv_int n) {
  return (n == MAX_ARITY) ? max_arity : make_integer(sc, n);
}

/* (lo . hi); each end waits in a protection frame while the next cell is made. */
static zv_pointer arity_pair(zv_scheme *sc, zv_int lo, zv_int hi) {
  // low has to be on the stack before high is made, because allocating high or the pair may start
  // a collection.
  zv_pointer low = arity_integer(sc, lo);
  gc_protect_via_stack(sc, low);
  zv_pointer high = arity_integer(sc, hi);
  gc_protect_via_stack(sc, high);
  zv_pointer result = cons(sc, low, high);
  gc_unprotect_via_stack(sc);
  gc_unprotect_via_stack(sc);
  return result;
}

/* An open C object's method named sym (as find_method sees it), or null. */
static zv_pointer c_object_method(zv_scheme *sc, zv_pointer obj, zv_pointer sym) {
  if (!has_active_methods(sc, obj)) return nullptr;
  zv_pointer func = find_method(sc, find_let(sc, obj), sym);
  // Absence becomes null so that callers can test the result as a plain condition.
  return (func == sc->undefined) ? nullptr : func;
}

/* The arity method of an open C object applied to (obj), and its
 * aritable? method to (obj args): Scheme code that may raise, which the
 * entries below run under a jump point of their own when none is held. */
static zv_pointer apply_arity_method(zv_scheme *sc, zv_pointer method, zv_pointer x) {
  gc_protect_via_stack(sc, x);
  gc_protect_via_stack(sc, method);
  zv_pointer lst = cons(sc, x, sc->nil);
  // Drops both frames in one step, so the factor must equal the number of protect calls above.
  // They only had to cover the cons.
  sc->stack_end -= 2 * FRAME_WORDS;
  return apply_method(sc, method, sc->arity_symbol, lst);
}

static bool apply_aritable_method(zv_scheme *sc, zv_pointer method, zv_pointer x, zv_int args) {
  gc_protect_via_stack(sc, x);
  gc_protect_via_stack(sc, method);
  zv_pointer lst = make_integer(sc, args);
  // The integer and then the one-element list are protected in turn, since each following cons may
  // collect. With x and method that makes the four frames dropped below.
  gc_protect_via_stack(sc, lst);
  lst = cons(sc, lst, sc->nil);
  gc_protect_via_stack(sc, lst);
  lst = cons(sc, x, lst);
  sc->stack_end -= 4 * FRAME_WORDS;
  // Any result except #f counts as yes.
  return apply_method(sc, method, sc->is_aritable_symbol, lst) != sc->F;
}

extern "C" zv_pointer zv_arity(zv_scheme *sc, zv_pointer x) {
  switch (type(x)) {
  case T_C_FUNCTION:
  case T_C_MACRO:
    // With a rest argument all_args is already MAX_ARITY, so two required plus rest gives (2 .
    // MAX_ARITY).
    return arity_pair(sc, c_function_required_args(x), c_function_all_args(x));
  case T_C_FUNCTION_STAR:
  case T_C_RST_NO_REQ_FUNCTION:
    // Neither type has required arguments: a C function* gives each parameter a default, and the
    // other type is chosen only for zero required plus rest.
    return arity_pair(sc, 0, c_function_all_args(x));

  case T_CLOSURE:
  case T_MACRO:
  case T_BACRO: {
    if (is_symbol(closure_args(x))) return arity_pair(sc, 0, MAX_ARITY);
    int32_t n = cached_closure_count(sc, x);
    // A cached 2 gives (2 . 2), and a cached -2 gives (2 . MAX_ARITY).
    return (n >= 0) ? arity_pair(sc, n, n) : arity_pair(sc, -zv_int(n), MAX_ARITY);
  }
  case T_CLOSURE_STAR:
  case T_MACRO_STAR:
  case T_BACRO_STAR: {
    // Must run before the cell's count is read, which may still hold the unset marker. A count of
    // -1 then means no upper limit.
    closure_star_arity_1(sc, x, closure_args(x));
    int32_t c = closure_arity(x);
    return arity_pair(sc, 0, (c == -1) ? MAX_ARITY : c);
  }

  case T_CONTINUATION:
  case T_GOTO:
    return arity_pair(sc, 0, MAX_ARITY);
  case T_SYNTAX: {
    int32_t hi = x->object.syn.max_args;
    return arity_pair(sc, x->object.syn.min_args, (hi == -1) ? MAX_ARITY : hi);
  }
  case T_STRING:
    return (x->object.string.length > 0) ? arity_pair(sc, 1, 1) : sc->F;

  case T_C_OBJECT: {
    zv_pointer method = c_object_method(sc, x, sc->arity_symbol);
    if (method) return guard_entry(sc, [=] { return apply_arity_method(sc, method, x); });
    // Without a method only the procedure flag shows that the object can be applied, and nothing
    // bounds its count, so the full range is given.
    return is_safe_procedure(x) ? arity_pair(sc, 0, MAX_ARITY) : sc->F;
  }

  case T_VECTOR:
    if (x->object.vector.length == 0) return sc->F;
    // Simple elements end the indexing at the vector's rank. Other elements may themselves take
    // indices, so no upper limit is given.
    return has_flag(x, T_SIMPLE_ELEMENTS) ? arity_pair(sc, 1, vector_rank(x)) : arity_pair(sc, 1, MAX_ARITY);
  case T_INT_VECTOR:
  case T_FLOAT_VECTOR:
  case T_BYTE_VECTOR:
    return (x->object.vector.length == 0) ? sc->F : arity_pair(sc, 1, vector_rank(x));

  case T_PAIR:
  case T_HASH_TABLE:
    return arity_pair(sc, 1, MAX_ARITY);
  case T_LET:
    return arity_pair(sc, 1, 1);
  case T_ITERATOR:
    return arity_pair(sc, 0, 0);
  default:
    return sc->F;
  }
}

/* ---- aritable? ---- */

/* The value sym had when first defined at start-up, or null. */
static zv_pointer initial_value(zv_scheme *sc, zv_pointer sym) {
  if (!sym || !is_symbol(sym)) return nullptr;
  zv_pointer slot = builtin_slot(sym);
  // Null matches no live cell, so a comparison with a missing initial value simply fails.
  return (slot && slot != sc->undefined && is_slot(slot)) ? slot_value(slot) : nullptr;
}

static bool closure_is_aritable(zv_scheme *sc, zv_pointer x, zv_int args) {
  zv_pointer params = closure_args(x);
  // Zero arguments suit both () and a bare symbol, while a pair names at least one required
  // parameter, so no counting is needed.
  if (args == 0) return !is_pair(params);
  if (is_symbol(params)) return true;
  int32_t n = cached_closure_count(sc, x);
  // A cached -2 accepts 2 or more, and a cached 2 accepts only 2.
  return (n < 0) ? (-zv_int(n) <= args) : (n == args);
}

static bool closure_star_is_aritable(zv_scheme *sc, zv_pointer x, zv_int args) {
  zv_pointer params = closure_args(x);
  if (is_symbol(params)) return true;
  closure_star_arity_1(sc, x, params);
  int32_t c = closure_arity(x);
  // A count of 3 accepts 0 through 3, since parameters may be left out.
  return (c == -1) || (c >= args);
}

extern "C" bool zv_is_aritable(zv_scheme *sc, zv_pointer x, zv_int args) {
  switch (type(x)) {
  case T_C_FUNCTION:
  case T_C_MACRO:
    return c_function_required_args(x) <= args && args <= c_function_all_args(x);
  case T_C_FUNCTION_STAR:
    return args <= c_function_all_args(x);
  case T_C_RST_NO_REQ_FUNCTION:
    // These two take keys and values in pairs, so odd counts are refused. Comparing with the
    // start-up value keeps this working after a program rebinds the name.
    if (x == initial_value(sc, sc->hash_table_symbol) || x == initial_value(sc, sc->weak_hash_table_symbol))
      return (args & 1) == 0;
    return args <= c_function_all_args(x);

  case T_CLOSURE:
  case T_MACRO:
  case T_BACRO:
    return closure_is_aritable(sc, x, args);
  case T_CLOSURE_STAR:
  case T_MACRO_STAR:
  case T_BACRO_STAR:
    return closure_star_is_aritable(sc, x, args);

  case T_CONTINUATION:
  case T_GOTO:
    return true;
  case T_SYNTAX:
    return x->object.syn.min_args <= args && (x->object.syn.max_args == -1 || x->object.syn.max_args >= args);
  case T_STRING:
    return args == 1 && x->object.string.length > 0;

  case T_C_OBJECT: {
    zv_pointer method = c_object_method(sc, x, sc->is_aritable_symbol);
    if (method) return guard_entry(sc, false, [=] { return apply_aritable_method(sc, method, x, args); });
    return is_safe_procedure(x);
  }

  case T_VECTOR:
  case T_INT_VECTOR:
  case T_FLOAT_VECTOR:
  case T_BYTE_VECTOR:
    // A two-dimensional vector accepts one or two indices, and an empty one accepts none.
    return args >= 1 && x->object.vector.length > 0 && args <= vector_rank(x);

  case T_PAIR:
  case T_HASH_TABLE:
  case T_LET:
    return args == 1;
  case T_ITERATOR:
    return args == 0;
  default:
    return false;
  }
}

/* ---- built-ins ---- */

zv_pointer g_arity(zv_scheme *sc, zv_pointer args) { return zv_arity(sc, car(args)); }

zv_pointer g_is_aritable(zv_scheme *sc, zv_pointer args) {
  zv_pointer n = cadr(args);
  if (!is_integer(n)) return method_or_bust(sc, n, sc->is_aritable_symbol, args, T_INTEGER, 2);
  zv_int num = integer(n);
  // Negative counts must stop here: the closure* test only checks an upper bound and would accept
  // -1.
  if (num < 0) return out_of_range_error_nr(sc, sc->is_aritable_symbol, 2, n, its_negative_string);
  // Rest-taking C functions store MAX_ARITY as their upper bound, so a larger request would
  // wrongly fail without this clamp.
  if (num > MAX_ARITY) num = MAX_ARITY;
  return zv_is_aritable(sc, car(args), num) ? sc->T : sc->F;
}

// Goes through g_is_aritable so that the type, sign and clamp steps apply here too.
bool is_aritable_b_7pp(zv_scheme *sc, zv_pointer f, zv_pointer i) {
  return g_is_aritable(sc, set_plist_2(sc, f, i)) != sc->F;
}
