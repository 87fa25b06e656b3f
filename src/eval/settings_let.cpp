/* The settings let *zv*: the field table, the getter and the checked setter
 * behind the let's two fallbacks, iteration over the fields, the C interface
 * (zv_let_field_ref, zv_let_field_set) and the making of the let at start-up. */
#include "eval/settings_let.h"

#include <limits.h>
#include <string.h>
#include <time.h>

#include "core/cell.h"
#include "core/constants.h"
#include "core/heap.h"
#include "core/lets.h"
#include "core/opcodes.h"
#include "core/scratch.h"
#include "core/stacks.h"
#include "core/symbols.h"
#include "data/lists.h"
#include "data/numbers.h"
#include "data/sequences.h"
#include "data/strings.h"
#include "eval/builtin_bodies.h"
#include "eval/c_functions.h"
#include "eval/error.h"
#include "eval/introspection.h"
#include "eval/profile.h"

/* ---- the field table ---- */

const char *const zv_let_field_names[SL_NUM_FIELDS] = {
    "no-field",
#define ZV_LET_FIELD_NAME(e, name, ro) name,
    ZV_LET_FIELDS(ZV_LET_FIELD_NAME)
#undef ZV_LET_FIELD_NAME
};

// Indexed by field number. True makes g_zv_let_set_fallback refuse the field before it looks at
// the new value. Entry 0 belongs to no field and keeps its static false.
bool zv_let_immutable_field[SL_NUM_FIELDS];

// Expands the same ZV_LET_FIELDS list as the name table, so both tables share one order. The count
// starts at 1 because entry 0 of the names is the "no-field" filler.
void init_zv_let_immutable_field(void) {
  int i = 1;
#define ZV_LET_FIELD_RO(e, name, ro) zv_let_immutable_field[i++] = ro;
  ZV_LET_FIELDS(ZV_LET_FIELD_RO)
#undef ZV_LET_FIELD_RO
}

// Tags the symbol with its field number, so reads and writes switch on that number and never
// compare names. The number is stored through a uint8_t, so it has to fit in 8 bits.
zv_pointer zv_let_add_field(zv_scheme *sc, const char *name, zv_let_field_t field) {
  zv_pointer sym = make_symbol(sc, name);
  set_symbol_zv_field(sym, uint8_t(field));
  return sym;
}

// Starts at 1, which leaves 0 (SL_NO_FIELD) as the mark of a symbol that names no setting.
void init_zv_let(zv_scheme *sc) {
  for (int f = 1; f < SL_NUM_FIELDS; f++) zv_let_add_field(sc, zv_let_field_names[f], zv_let_field_t(f));
}


/* ---- errors ----
 * In every message the caller is the field's symbol. */

[[noreturn]] static void sl_no_such_field(zv_scheme *sc, zv_pointer sym, bool writing) {
  // The flag writing picks the verb of the message. zv_error is not expected to come back, and
  // raise_returned after it upholds the noreturn promise, as in the other raisers below.
  zv_error(sc, sc->out_of_range_symbol,
           set_elist_2(sc,
                       text(sc, writing ? "can't set (*zv* '~S); no such field in *zv*"
                                        : "can't get (*zv* '~S); no such field in *zv*"),
                       sym));
  raise_returned(__func__);
}

// Raised for fields marked read-only in the table, and at the end of the setter for a field that
// has no case there.
[[noreturn]] static void sl_unsettable_error(zv_scheme *sc, zv_pointer sym) {
  zv_error(sc, sc->immutable_error_symbol, set_elist_2(sc, text(sc, "can't set (*zv* '~S)"), sym));
  raise_returned(__func__);
}

// typ is the text placed after "should be", for requirements that no single type name expresses,
// such as "a list with 5 entries".
[[noreturn]] static void simple_zv_let_wrong_type_argument_with_type(zv_scheme *sc, zv_pointer caller, zv_pointer arg,
                                                                    zv_pointer typ) {
  zv_error(sc, sc->wrong_type_arg_symbol,
           set_elist_5(sc, text(sc, "(set! (*zv* '~A) ~S): new value is ~A but should be ~A"), caller, arg,
                       prepackaged_type_name(sc, arg), typ));
  raise_returned(__func__);
}

// desired_type is a T_ type code, used directly as the index into prepackaged_type_names.
[[noreturn]] static void simple_zv_let_wrong_type_argument(zv_scheme *sc, zv_pointer caller, zv_pointer arg,
                                                          int32_t desired_type) {
  simple_zv_let_wrong_type_argument_with_type(sc, caller, arg, sc->prepackaged_type_names[desired_type]);
}

[[noreturn]] static void simple_zv_let_out_of_range(zv_scheme *sc, zv_pointer caller, zv_pointer arg,
                                                   const char *descr) {
  zv_error(sc, sc->out_of_range_symbol,
           set_elist_4(sc, text(sc, "(set! (*zv* '~A) ~S): new value is out of range (~A)"), caller, arg,
                       text(sc, descr)));
  raise_returned(__func__);
}

// num is the 1-based position of the bad element arg, and val is the whole list, so the message
// shows both the element and where it came from.
[[noreturn]] static void sl_stacktrace_wrong_type_argument(zv_scheme *sc, zv_pointer caller, zv_int num, zv_pointer arg,
                                                          const char *typ, zv_pointer val) {
  zv_error(sc, sc->wrong_type_arg_symbol,
           set_elist_7(sc, text(sc, "(set! (*zv* '~A) '~S): the ~:D list element ~S is ~A but should be ~A"), caller,
                       val, make_integer(sc, num), arg, prepackaged_type_name(sc, arg), text(sc, typ)));
  raise_returned(__func__);
}

/* ---- value checks ---- */

static zv_pointer sl_integer_gt_0(zv_scheme *sc, zv_pointer sym, zv_pointer val) {
  // The type is tested first because integer() has a meaning only for an integer cell. The checked
  // cell itself comes back, and callers apply integer() to it.
  if (!is_integer(val)) simple_zv_let_wrong_type_argument(sc, sym, val, T_INTEGER);
  if (integer(val) <= 0) simple_zv_let_out_of_range(sc, sym, val, "it should be positive");
  return val;
}

// As sl_integer_gt_0, except that 0 is accepted.
static zv_pointer sl_integer_geq_0(zv_scheme *sc, zv_pointer sym, zv_pointer val) {
  if (!is_integer(val)) simple_zv_let_wrong_type_argument(sc, sym, val, T_INTEGER);
  if (integer(val) < 0) simple_zv_let_out_of_range(sc, sym, val, "it should not be negative");
  return val;
}

static zv_double sl_real_geq_0(zv_scheme *sc, zv_pointer sym, zv_pointer val) {
  if (!is_real(val)) simple_zv_let_wrong_type_argument(sc, sym, val, T_REAL);
  zv_double x = zv_real(val);
  // Written as a negated >= so that a NaN is refused as well: each ordered comparison with NaN is
  // false, and a plain x < 0.0 would let it through to the settings.
  if (!(x >= 0.0)) simple_zv_let_out_of_range(sc, sym, val, "it should not be negative");
  return x;
}

// Compares with the two boolean objects themselves, so other values, such as 1 or (), raise an
// error instead of counting as true.
static bool sl_boolean(zv_scheme *sc, zv_pointer sym, zv_pointer val) {
  if (val != sc->T && val != sc->F) simple_zv_let_wrong_type_argument(sc, sym, val, T_BOOLEAN);
  return val == sc->T;
}

// Checks the type only. A caller that needs a range, such as the safety case, has to test it
// afterwards.
static zv_int sl_integer(zv_scheme *sc, zv_pointer sym, zv_pointer val) {
  if (!is_integer(val)) simple_zv_let_wrong_type_argument(sc, sym, val, T_INTEGER);
  return integer(val);
}

static inline zv_pointer make_boolean(zv_scheme *sc, bool b) { return b ? sc->T : sc->F; }

/* ---- reading ---- */

zv_pointer zv_let_field(zv_scheme *sc, zv_pointer sym) {
  // Dispatches on the number init_zv_let put on the symbol. A symbol without one carries
  // SL_NO_FIELD, breaks out of the switch and ends in the error at the bottom.
  switch (zv_let_field_t(symbol_zv_field(sym))) {
  // A frame takes four stack entries, so a depth of 40 reads as 10 frames.
  case SL_STACK_TOP: return make_integer(sc, stack_depth(sc) / 4);
  case SL_STACK_SIZE: return make_integer(sc, sc->stack_size);
  case SL_STACKTRACE_DEFAULTS: return sc->stacktrace_defaults;
  case SL_HEAP_SIZE: return make_integer(sc, sc->heap_size);
  // The pointer difference counts the entries between the base and the top of the free list, not
  // bytes.
  case SL_FREE_HEAP_SIZE: return make_integer(sc, sc->free_heap_top - sc->free_heap);
  case SL_GC_FREED: return make_integer(sc, sc->gc_freed);
  case SL_GC_PROTECTED_OBJECTS: return sl_protected_objects(sc);
  case SL_GC_TOTAL_FREED: return make_integer(sc, sc->gc_total_freed);
  case SL_GC_INFO: {
    /* (calls time ticks-per-second), built from the end so each new pair holds the rest */
    sc->w = cons(sc, make_integer(sc, 1000000), sc->nil);
    // sc->w holds the unfinished list while the next integer and pair are allocated, which keeps
    // it reachable if a collection runs. With 7 calls and a total time of 1200 the result is (7
    // 1200 1000000).
    sc->w = cons(sc, make_integer(sc, sc->gc_total_time), sc->w);
    zv_pointer result = cons(sc, make_integer(sc, sc->gc_calls), sc->w);
    // Whatever the caller had in sc->w is gone after this, so zv_let_iterate saves and restores
    // that register around its call.
    sc->w = sc->nil;
    return result;
  }
  case SL_FILE_NAMES: return sl_file_names(sc);
  case SL_ROOTLET_SIZE: return make_integer(sc, sc->rootlet_entries);
  case SL_C_TYPES: return sl_c_types(sc);
  case SL_SAFETY: return make_integer(sc, sc->safety);
  case SL_UNDEFINED_IDENTIFIER_WARNINGS: return make_boolean(sc, sc->undefined_identifier_warnings);
  case SL_UNDEFINED_CONSTANT_WARNINGS: return make_boolean(sc, sc->undefined_constant_warnings);
  case SL_GC_STATS: return make_integer(sc, sc->gc_stats);
  case SL_MAX_HEAP_SIZE: return make_integer(sc, sc->max_heap_size);
  case SL_MAX_PORT_DATA_SIZE: return make_integer(sc, sc->max_port_data_size);
  case SL_MAX_STACK_SIZE: return make_integer(sc, sc->max_stack_size);
  // clock() gives processor time, and dividing by 1000000 turns it into seconds where
  // CLOCKS_PER_SEC has that value, as POSIX systems define it.
  case SL_CPU_TIME: return make_real(sc, zv_double(clock()) / 1000000.0);
  case SL_CATCHES: return sl_active_catches(sc);
  case SL_STACK: return sl_stack_entries(sc, sc->stack, stack_depth(sc));
  case SL_MAX_STRING_LENGTH: return make_integer(sc, sc->max_string_length);
  case SL_MAX_FORMAT_LENGTH: return make_integer(sc, sc->max_format_length);
  case SL_MAX_LIST_LENGTH: return make_integer(sc, sc->max_list_length);
  case SL_MAX_VECTOR_LENGTH: return make_integer(sc, sc->max_vector_length);
  case SL_MAX_VECTOR_DIMENSIONS: return make_integer(sc, sc->max_vector_dimensions);
  case SL_DEFAULT_HASH_TABLE_LENGTH: return make_integer(sc, sc->default_hash_table_length);
  case SL_INITIAL_STRING_PORT_LENGTH: return make_integer(sc, sc->initial_string_port_length);
  case SL_DEFAULT_RATIONALIZE_ERROR: return make_real(sc, sc->default_rationalize_error);
  // Hands out the state object itself, not a copy. The setter overwrites this object's contents,
  // so a state obtained here earlier changes with it.
  case SL_DEFAULT_RANDOM_STATE: return sc->default_rng;
  case SL_EQUIVALENT_FLOAT_EPSILON: return make_real(sc, sc->equivalent_float_epsilon);
  case SL_HASH_TABLE_FLOAT_EPSILON: return make_real(sc, sc->hash_table_float_epsilon);
  case SL_PRINT_LENGTH: return make_integer(sc, sc->print_length);
  case SL_BIGNUM_PRECISION: return make_integer(sc, sc->bignum_precision);
  case SL_MEMORY_USAGE: return memory_usage(sc);
  case SL_FLOAT_FORMAT_PRECISION: return make_integer(sc, sc->float_format_precision);
  case SL_HISTORY: return sl_history(sc);
  case SL_HISTORY_ENABLED: return make_boolean(sc, zv_history_enabled(sc));
  case SL_HISTORY_SIZE: return make_integer(sc, sc->history_size);
  case SL_PROFILE: return make_integer(sc, sc->profile);
  case SL_PROFILE_INFO: return profile_info_out(sc);
  case SL_PROFILE_PREFIX: return sc->profile_prefix;
  case SL_AUTOLOADING: return make_boolean(sc, sc->is_autoloading);
  case SL_ACCEPT_ALL_KEYWORD_ARGUMENTS: return make_boolean(sc, sc->accept_all_keyword_arguments);
  case SL_MUFFLE_WARNINGS: return make_boolean(sc, sc->muffle_warnings);
  case SL_MOST_POSITIVE_FIXNUM: return mostfix;
  case SL_MOST_NEGATIVE_FIXNUM: return leastfix;
  case SL_OUTPUT_PORT_DATA_SIZE: return make_integer(sc, sc->output_port_data_size);
  case SL_DEBUG: return make_integer(sc, sc->debug);
  // The last argument is the exact character count of the text and has to be changed together with
  // it.
  case SL_VERSION: return make_string_with_length(sc, "zv 10.0, 9-Dec-2021", 19);
  case SL_GC_TEMPS_SIZE: return make_integer(sc, sc->gc_temps_size);
  case SL_GC_RESIZE_HEAP_FRACTION: return make_real(sc, sc->gc_resize_heap_fraction);
  case SL_GC_RESIZE_HEAP_BY_4_FRACTION: return make_real(sc, sc->gc_resize_heap_by_4_fraction);
  case SL_OPENLETS: return make_boolean(sc, sc->has_openlets);
  case SL_EXPANSIONS: return make_boolean(sc, sc->is_expanding);
  // Neither is a real field. Naming both lets the switch do without a default, so a compiler can
  // warn when a new enumerator has no case.
  case SL_NO_FIELD:
  case SL_NUM_FIELDS: break;
  }
  sl_no_such_field(sc, sym, false);
}

/* The symbol a field argument names: a keyword stands for its plain symbol. */
static zv_pointer field_symbol(zv_scheme *sc, zv_pointer sym, zv_pointer caller) {
  // caller serves only the error message: it is the let-ref or let-set symbol, depending on which
  // fallback was entered.
  if (!is_symbol(sym)) {
    simple_wrong_type_arg_error_prepackaged(sc, symbol_name_cell(caller), sym, sc->unused,
                                            sc->prepackaged_type_names[T_SYMBOL]);
    raise_returned(__func__);
  }
  return is_keyword(sym) ? keyword_symbol(sym) : sym;
}

// args is (let field). The let is not looked at, since the settings live in sc, and the two
// required arguments declared in make_zv_let guarantee that cadr exists.
zv_pointer g_zv_let_ref_fallback(zv_scheme *sc, zv_pointer args) {
  return zv_let_field(sc, field_symbol(sc, cadr(args), sc->let_ref_symbol));
}

// The C entry answers sc->undefined for a non-symbol or a symbol that names no field, where the
// Scheme fallback raises an error.
extern "C" zv_pointer zv_let_field_ref(zv_scheme *sc, zv_pointer sym) {
  if (!is_symbol(sym)) return sc->undefined;
  if (is_keyword(sym)) sym = keyword_symbol(sym);
  if (symbol_zv_field(sym) == SL_NO_FIELD || symbol_zv_field(sym) >= SL_NUM_FIELDS) return sc->undefined;
  return zv_let_field(sc, sym);
}

/* ---- writing ---- */

/* (3 45 80 45 #t): four integers and a boolean; the record keeps a copy. */
static zv_pointer set_stacktrace_defaults(zv_scheme *sc, zv_pointer sym, zv_pointer val) {
  // what[i] describes element i, so the order of these texts has to follow the order of the list.
  static const char *const what[4] = {"an integer (stack frames)", "an integer (cols-for-data)",
                                      "an integer (line length)", "an integer (comment position)"};
  if (!is_pair(val)) simple_zv_let_wrong_type_argument(sc, sym, val, T_PAIR);
  // The length is settled before any element is read, so the loop and the zv_list_ref below stay
  // inside the list.
  if (zv_list_length(sc, val) != 5)
    simple_zv_let_wrong_type_argument_with_type(sc, sym, val, text(sc, "a list with 5 entries"));
  zv_pointer p = val;
  // For (3 45 x 45 #t) the loop stops at i = 2 and reports element 3, x, as needing to be "an
  // integer (line length)".
  for (int i = 0; i < 4; i++, p = cdr(p))
    if (!is_integer(car(p))) sl_stacktrace_wrong_type_argument(sc, sym, i + 1, car(p), what[i], val);
  zv_pointer last = zv_list_ref(sc, val, 4);
  if (last != sc->T && last != sc->F)
    sl_stacktrace_wrong_type_argument(sc, sym, 5, last, "a boolean (treat-data-as-comment)", val);
  // Reached only when all five elements have passed, so a refused list leaves the previous
  // defaults in place.
  sc->stacktrace_defaults = copy_proper_list(sc, val);
  return val;
}

/* gc-info takes (time calls x ...) or #f. */
static zv_pointer set_gc_info(zv_scheme *sc, zv_pointer sym, zv_pointer val) {
  if (val == sc->F) {
    sc->gc_total_time = 0;
    sc->gc_calls = 0;
    return val;
  }
  // Each is_pair test guards the accessor after it, so a list of one or two elements falls through
  // to the error instead of being read past its end.
  if (is_pair(val) && is_integer(car(val)) && is_pair(cdr(val)) && is_integer(cadr(val)) && is_pair(cddr(val)) &&
      is_integer(caddr(val))) {
    sc->gc_total_time = integer(car(val));
    sc->gc_calls = integer(cadr(val));
    return val;
  }
  simple_zv_let_wrong_type_argument_with_type(sc, sym, val, text(sc, "#f or a list of three integers"));
}

/* Whether sym (a symbol) is an element of the global *features*. */
static bool feature_is_provided(zv_scheme *sc, const char *name) {
  // A missing symbol or slot counts as not provided. Comparing by identity works because
  // make_symbol gives the same symbol for the same name.
  zv_pointer slot = sc->features_symbol ? global_slot(sc->features_symbol) : nullptr;
  return slot && is_slot(slot) && direct_memq(make_symbol(sc, name), slot_value(slot));
}

static zv_pointer set_profile(zv_scheme *sc, zv_pointer sym, zv_pointer val) {
  sc->profile = sl_integer(sc, sym, val);
  // This combined flag depends on both settings, so set_debug recomputes it with the same
  // expression. The thresholds differ: profile 1 turns it on, while debug needs 2.
  sc->debug_or_profile = (sc->debug > 1) || (sc->profile > 0);
  if (sc->profile >= 1) {
    // Loaded only while *features* lacks the name. The table and the profile-out function below
    // are likewise made on first need, so raising the level again keeps them.
    if (!feature_is_provided(sc, "profile.scm")) zv_load(sc, "profile.scm");
    if (!sc->profile_data) make_profile_info(sc);
    if (!sc->profile_out) sc->profile_out = zv_make_function(sc, "profile-out", g_profile_out, 2, 0, false, nullptr);
  }
  return val;
}

// A non-integer raises before anything is stored. The new level and the combined flag are already
// in force when debug.scm is loaded.
static zv_pointer set_debug(zv_scheme *sc, zv_pointer sym, zv_pointer val) {
  sc->debug = sl_integer(sc, sym, val);
  sc->debug_or_profile = (sc->debug > 1) || (sc->profile > 0);
  if (sc->debug >= 1 && !feature_is_provided(sc, "debug.scm")) zv_load(sc, "debug.scm");
  return val;
}

// Checks run in a fixed order: a symbol, a known field, a writable field, and only then the value.
// A read-only field is therefore reported as such even when the value is bad too. Most cases
// return val, so the set! yields the value as given.
zv_pointer g_zv_let_set_fallback(zv_scheme *sc, zv_pointer args) {
  zv_pointer sym = field_symbol(sc, cadr(args), sc->let_set_symbol);
  zv_pointer val = caddr(args);
  zv_let_field_t field = zv_let_field_t(symbol_zv_field(sym));
  // This must precede the next line, which uses field as an array index.
  if (field == SL_NO_FIELD || field >= SL_NUM_FIELDS) sl_no_such_field(sc, sym, true);
  if (zv_let_immutable_field[field]) sl_unsettable_error(sc, sym);

  switch (field) {
  case SL_STACKTRACE_DEFAULTS: return set_stacktrace_defaults(sc, sym, val);
  case SL_HEAP_SIZE: {
    zv_int size = integer(sl_integer_geq_0(sc, sym, val));
    // The heap only grows here. A size at or below the current one is accepted and returned but
    // changes nothing.
    if (size > sc->heap_size) resize_heap_to(sc, size);
    return val;
  }
  case SL_GC_INFO: return set_gc_info(sc, sym, val);
  case SL_SAFETY: {
    // The range is tested on the full integer before sc->safety is touched, so a refused value
    // leaves the old level.
    zv_int n = sl_integer(sc, sym, val);
    if (n < -1 || n > 2)
      simple_zv_let_out_of_range(sc, sym, val, "it should be between -1 (no safety) and 2 (max safety)");
    sc->safety = n;
    return val;
  }
  case SL_UNDEFINED_IDENTIFIER_WARNINGS: sc->undefined_identifier_warnings = sl_boolean(sc, sym, val); return val;
  case SL_UNDEFINED_CONSTANT_WARNINGS: sc->undefined_constant_warnings = sl_boolean(sc, sym, val); return val;
  case SL_GC_STATS:
    // The booleans are shorthand for 1 and 0. Anything else must be an integer, and a wrong type
    // is reported as a missing boolean.
    if (val == sc->T || val == sc->F) {
      sc->gc_stats = (val == sc->T) ? 1 : 0;
      return val;
    }
    if (!is_integer(val)) simple_zv_let_wrong_type_argument(sc, sym, val, T_BOOLEAN);
    /* The whole integer is judged, so 2^32 is refused rather than read as 0;
     * a refused value leaves the collector silent. */
    if (integer(val) < 0 || integer(val) > 15) {
      sc->gc_stats = 0;
      simple_zv_let_out_of_range(sc, sym, val, "it should be between 0 and 15");
    }
    sc->gc_stats = uint32_t(integer(val));
    return val;
  case SL_MAX_HEAP_SIZE: sc->max_heap_size = integer(sl_integer_gt_0(sc, sym, val)); return val;
  case SL_MAX_PORT_DATA_SIZE: sc->max_port_data_size = integer(sl_integer_gt_0(sc, sym, val)); return val;
  case SL_MAX_STACK_SIZE: {
    zv_int size = integer(sl_integer_geq_0(sc, sym, val));
    // A negative value has already been refused with its own message, so this test catches 0 to
    // 4095.
    if (size < 4096) simple_zv_let_out_of_range(sc, sym, val, "it should be greater than the initial stack size");
    /* the record holds 32 bits: a larger value is refused, never cut down */
    if (size > zv_int(UINT32_MAX)) simple_zv_let_out_of_range(sc, sym, val, "it is too large");
    sc->max_stack_size = uint32_t(size);
    return val;
  }
  case SL_MAX_STRING_LENGTH: sc->max_string_length = integer(sl_integer_gt_0(sc, sym, val)); return val;
  case SL_MAX_FORMAT_LENGTH: sc->max_format_length = integer(sl_integer_gt_0(sc, sym, val)); return val;
  case SL_MAX_LIST_LENGTH: sc->max_list_length = integer(sl_integer_gt_0(sc, sym, val)); return val;
  case SL_MAX_VECTOR_LENGTH: sc->max_vector_length = integer(sl_integer_gt_0(sc, sym, val)); return val;
  case SL_MAX_VECTOR_DIMENSIONS: sc->max_vector_dimensions = integer(sl_integer_gt_0(sc, sym, val)); return val;
  case SL_DEFAULT_HASH_TABLE_LENGTH: sc->default_hash_table_length = integer(sl_integer_gt_0(sc, sym, val)); return val;
  case SL_INITIAL_STRING_PORT_LENGTH:
    sc->initial_string_port_length = integer(sl_integer_gt_0(sc, sym, val));
    return val;
  case SL_DEFAULT_RATIONALIZE_ERROR: sc->default_rationalize_error = sl_real_geq_0(sc, sym, val); return val;
  case SL_DEFAULT_RANDOM_STATE:
    if (type(val) != T_RANDOM_STATE) simple_zv_let_wrong_type_argument(sc, sym, val, T_RANDOM_STATE);
    // The contents are copied into the existing state and the pointer is kept. Holders of the
    // default state see the new seed, and val stays a separate generator that advances on its own.
    sc->default_rng->object.rng.seed = val->object.rng.seed;
    sc->default_rng->object.rng.carry = val->object.rng.carry;
    return val;
  case SL_EQUIVALENT_FLOAT_EPSILON: sc->equivalent_float_epsilon = sl_real_geq_0(sc, sym, val); return val;
  case SL_HASH_TABLE_FLOAT_EPSILON: sc->hash_table_float_epsilon = sl_real_geq_0(sc, sym, val); return val;
  case SL_PRINT_LENGTH: sc->print_length = integer(sl_integer_geq_0(sc, sym, val)); return val;
  case SL_BIGNUM_PRECISION: {
    zv_int n = integer(sl_integer_gt_0(sc, sym, val));
    // Bounds the value so that the cast to 32 bits below cannot change it.
    if (n > INT32_MAX) simple_zv_let_out_of_range(sc, sym, val, "it is too large");
    sc->bignum_precision = int32_t(n);
    return val;
  }
  case SL_FLOAT_FORMAT_PRECISION: {
    zv_int n = integer(sl_integer_geq_0(sc, sym, val));
    // Too large a precision is cut down, not refused: 200 is stored as 128, although the set!
    // still returns 200.
    sc->float_format_precision = int32_t((n > 128) ? 128 : n);
    return val;
  }
  case SL_HISTORY:
    // Replaces the car of the pair sc->cur_code points at. No pair is added and no other entry is
    // touched.
    set_car(sc->cur_code, val);
    return val;
  case SL_HISTORY_ENABLED: {
    bool on = sl_boolean(sc, sym, val);
    bool was_off = !zv_history_enabled(sc);
    zv_set_history_enabled(sc, on);
    return make_boolean(sc, was_off);
  }
  case SL_HISTORY_SIZE: sl_set_history_size(sc, integer(sl_integer_geq_0(sc, sym, val))); return val;
  case SL_PROFILE: return set_profile(sc, sym, val);
  case SL_PROFILE_INFO:
    // The only accepted value is #f, which acts as a command to clear the table. The result is
    // what clear_profile_info returns, not val.
    if (val != sc->F) simple_zv_let_wrong_type_argument_with_type(sc, sym, val, text(sc, "#f (to clear the table)"));
    return clear_profile_info(sc);
  case SL_PROFILE_PREFIX:
    if (val != sc->F && !is_symbol(val))
      simple_zv_let_wrong_type_argument_with_type(sc, sym, val, text(sc, "a symbol or #f"));
    sc->profile_prefix = val;
    return val;
  case SL_AUTOLOADING: sc->is_autoloading = sl_boolean(sc, sym, val); return val;
  case SL_ACCEPT_ALL_KEYWORD_ARGUMENTS: sc->accept_all_keyword_arguments = sl_boolean(sc, sym, val); return val;
  case SL_MUFFLE_WARNINGS: sc->muffle_warnings = sl_boolean(sc, sym, val); return val;
  case SL_OUTPUT_PORT_DATA_SIZE: sc->output_port_data_size = integer(sl_integer_gt_0(sc, sym, val)); return val;
  case SL_DEBUG: return set_debug(sc, sym, val);
  case SL_GC_TEMPS_SIZE: sc->gc_temps_size = integer(sl_integer_gt_0(sc, sym, val)); return val;
  case SL_GC_RESIZE_HEAP_FRACTION: sc->gc_resize_heap_fraction = sl_real_geq_0(sc, sym, val); return val;
  case SL_GC_RESIZE_HEAP_BY_4_FRACTION: sc->gc_resize_heap_by_4_fraction = sl_real_geq_0(sc, sym, val); return val;
  case SL_OPENLETS: sc->has_openlets = sl_boolean(sc, sym, val); return val;
  case SL_EXPANSIONS: sc->is_expanding = sl_boolean(sc, sym, val); return val;
  default: break; /* the read-only fields were refused above */
  }
  // Reached when the table marks a field writable but the switch has no case for it. A new
  // writable field therefore needs both its table entry and a case above.
  sl_unsettable_error(sc, sym);
}

// Unknown names give sc->undefined before any evaluation state is involved. The rest runs under
// guard_entry because the fallback raises errors for bad values. The argument list has the shape
// of a Scheme call, (*zv* field value).
extern "C" zv_pointer zv_let_field_set(zv_scheme *sc, zv_pointer sym, zv_pointer new_value) {
  if (!is_symbol(sym)) return sc->undefined;
  if (is_keyword(sym)) sym = keyword_symbol(sym);
  if (symbol_zv_field(sym) == SL_NO_FIELD || symbol_zv_field(sym) >= SL_NUM_FIELDS) return sc->undefined;
  return guard_entry(sc, [=] { return g_zv_let_set_fallback(sc, set_plist_3(sc, sc->zv_let_symbol, sym, new_value)); });
}

/* ---- history size ---- */

/* Splices a fresh list of k permanent pairs in after the first pair of ring. */
static void splice_into_ring(zv_scheme *sc, zv_pointer ring, zv_int k, bool with_cars) {
  // k must be at least 1, since the code below links through the last new pair.
  // sl_set_history_size calls this only when the size grows.
  zv_pointer lst = permanent_list(sc, k);
  zv_pointer last = lst;
  for (zv_pointer p = lst; is_pair(p); p = cdr(p)) {
    // Gives each new pair a one-element list of its own as its car. Otherwise the cars stay as
    // permanent_list made them.
    if (with_cars) set_car(p, permanent_list(sc, 1));
    last = p;
  }
  // The new tail must take over the old successor before ring is redirected, or the rest of the
  // ring would be lost. With ring a, b and new pairs x, y, this links y to b, then a to x, giving
  // a, x, y, b and back to a.
  set_cdr(last, cdr(ring));
  set_cdr(ring, lst);
}

void sl_set_history_size(zv_scheme *sc, zv_int iv) {
  // Larger requests are capped at 1048576 pairs without an error.
  zv_int size = (iv >= 1048576) ? 1048576 : iv;
  // true_history_size counts the pairs that exist and never shrinks, while history_size is the
  // size in force. From 8 pairs, asking for 20 splices in 12. Asking for 5 afterwards adds nothing
  // and only lowers history_size.
  if (size > sc->true_history_size) {
    zv_int k = size - sc->true_history_size;
    // All three rings grow by the same k, which keeps their lengths in step.
    splice_into_ring(sc, sc->eval_history1, k, false);
    splice_into_ring(sc, sc->eval_history2, k, false);
    splice_into_ring(sc, sc->history_pairs, k, true);
    sc->true_history_size = size;
  }
  sc->history_size = size;
  zv_pointer p1 = sc->eval_history1, p2 = sc->eval_history2;
  // Empties both evaluation rings on every size change, even when no pair was added. Only p1 is
  // tested for the end, so the loop relies on the two rings being equally long. The test comes
  // last because p1 starts on the pair that ends the walk.
  do {
    set_car(p1, sc->nil);
    set_car(p2, sc->nil);
    p1 = cdr(p1);
    p2 = cdr(p2);
  } while (p1 != sc->eval_history1);
}

/* ---- iteration ---- */

void zv_let_make_iterator(zv_scheme *, zv_pointer iter) {
  // zv_let_iterate increments before it reads, so starting at 0 makes field 1 the first one
  // delivered.
  iter->object.iter.lc.loc = 0;
  iter->object.iter.next = zv_let_iterate;
  // With no carrier pair set, each step allocates a fresh (symbol . value) pair.
  iter->object.iter.cur = nullptr;
}

zv_pointer zv_let_iterate(zv_scheme *sc, zv_pointer iterator) {
  zv_int pos = ++iterator->object.iter.lc.loc;
  if (pos >= SL_NUM_FIELDS) {
    return iterator_quit(iterator);
  }
  zv_pointer sym = make_symbol(sc, zv_let_field_names[pos]);
  zv_pointer value;
  // These three are not computed during iteration and show up as #f. Reading such a field directly
  // gives its real value.
  if (pos == SL_GC_PROTECTED_OBJECTS || pos == SL_STACK || pos == SL_MEMORY_USAGE)
    value = sc->F;
  else {
    // zv_let_field may overwrite sc->w, as the gc-info case does, so the caller's value is put
    // back afterwards.
    zv_pointer old_w = sc->w;
    value = zv_let_field(sc, sym);
    sc->w = old_w;
  }
  zv_pointer carrier = iterator->object.iter.cur;
  if (carrier && is_pair(carrier)) {
    // The same pair is reused at each step, so whoever supplied it must take what is needed before
    // advancing the iterator.
    set_car(carrier, sym);
    set_cdr(carrier, value);
    return carrier;
  }
  return cons(sc, sym, value);
}

/* ---- the let ---- */

void make_zv_let(zv_scheme *sc) {
  // The let holds just two slots, its ref and set fallbacks. The settings are not slots, so access
  // to a field goes through those two functions and always meets the current contents of sc.
  zv_pointer e = alloc_pointer(sc);
  set_full_type(e, PERMANENT_LET_TYPE | T_LET_REF_FALLBACK | T_SET_FALLBACK | T_HAS_METHODS);
  // The id must be in place before the cache_local_binding calls below, which record it with each
  // fallback symbol.
  let_set_id(e, next_let_id(sc));
  let_set_outlet(e, sc->nil);
  let_set_slots(e, nullptr);
  add_permanent_let_or_slot(sc, e);
  sc->zv_let = e;

  // Exactly three arguments, (let field value), are required, which is what lets the function take
  // cadr and caddr unchecked.
  zv_pointer set_fn = zv_make_function(sc, "zv-let-set", g_zv_let_set_fallback, 3, 0, false, "*zv* writer");
  zv_pointer set_slot = make_permanent_slot(sc, sc->let_set_fallback_symbol, set_fn);
  add_permanent_let_or_slot(sc, set_slot);
  cache_local_binding(sc->let_set_fallback_symbol, let_id(e), set_slot);
  slot_set_next(set_slot, nullptr);

  zv_pointer ref_fn = zv_make_function(sc, "zv-let-ref", g_zv_let_ref_fallback, 2, 0, false, "*zv* reader");
  zv_pointer ref_slot = make_permanent_slot(sc, sc->let_ref_fallback_symbol, ref_fn);
  add_permanent_let_or_slot(sc, ref_slot);
  cache_local_binding(sc->let_ref_fallback_symbol, let_id(e), ref_slot);
  // The chain is finished before it is attached to the let: the ref slot comes first, then the set
  // slot, which ends it with a null next.
  slot_set_next(ref_slot, set_slot);
  let_set_slots(e, ref_slot);

  // The symbol is kept because zv_let_field_set passes it as the first argument of the setter.
  sc->zv_let_symbol = zv_define_constant(sc, "*zv*", e);
  // Locking comes last, once the slots are linked and the let is bound. It guards the two
  // fallbacks and the let itself, while writable settings can still change because they live in
  // sc.
  set_immutable(ref_slot);
  set_immutable(set_slot);
  set_immutable(e);
}
