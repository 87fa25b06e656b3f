/* The settings let *zv*: 56 named fields that read and write the record's
 * limits, counters and switches through the let's two fallback functions,
 * and the C interface zv_let_field_ref / zv_let_field_set (declared in zv.h). */
#ifndef ZV_EVAL_SETTINGS_LET_H
#define ZV_EVAL_SETTINGS_LET_H

#include "core/scheme.h"

/* The fields in index order; the index of each is its position (1-56). */
#define ZV_LET_FIELDS(X)                                                                                             \
  X(SL_STACK_TOP, "stack-top", true)                                                                                 \
  X(SL_STACK_SIZE, "stack-size", true)                                                                               \
  X(SL_STACKTRACE_DEFAULTS, "stacktrace-defaults", false)                                                            \
  X(SL_HEAP_SIZE, "heap-size", false)                                                                                \
  X(SL_FREE_HEAP_SIZE, "free-heap-size", true)                                                                       \
  X(SL_GC_FREED, "gc-freed", true)                                                                                   \
  X(SL_GC_PROTECTED_OBJECTS, "gc-protected-objects", true)                                                           \
  X(SL_GC_TOTAL_FREED, "gc-total-freed", true)                                                                       \
  X(SL_GC_INFO, "gc-info", false)                                                                                    \
  X(SL_FILE_NAMES, "file-names", true)                                                                               \
  X(SL_ROOTLET_SIZE, "rootlet-size", true)                                                                           \
  X(SL_C_TYPES, "c-types", true)                                                                                     \
  X(SL_SAFETY, "safety", false)                                                                                      \
  X(SL_UNDEFINED_IDENTIFIER_WARNINGS, "undefined-identifier-warnings", false)                                        \
  X(SL_UNDEFINED_CONSTANT_WARNINGS, "undefined-constant-warnings", false)                                            \
  X(SL_GC_STATS, "gc-stats", false)                                                                                  \
  X(SL_MAX_HEAP_SIZE, "max-heap-size", false)                                                                        \
  X(SL_MAX_PORT_DATA_SIZE, "max-port-data-size", false)                                                              \
  X(SL_MAX_STACK_SIZE, "max-stack-size", false)                                                                      \
  X(SL_CPU_TIME, "cpu-time", true)                                                                                   \
  X(SL_CATCHES, "catches", true)                                                                                     \
  X(SL_STACK, "stack", true)                                                                                         \
  X(SL_MAX_STRING_LENGTH, "max-string-length", false)                                                                \
  X(SL_MAX_FORMAT_LENGTH, "max-format-length", false)                                                                \
  X(SL_MAX_LIST_LENGTH, "max-list-length", false)                                                                    \
  X(SL_MAX_VECTOR_LENGTH, "max-vector-length", false)                                                                \
  X(SL_MAX_VECTOR_DIMENSIONS, "max-vector-dimensions", false)                                                        \
  X(SL_DEFAULT_HASH_TABLE_LENGTH, "default-hash-table-length", false)                                                \
  X(SL_INITIAL_STRING_PORT_LENGTH, "initial-string-port-length", false)                                              \
  X(SL_DEFAULT_RATIONALIZE_ERROR, "default-rationalize-error", false)                                                \
  X(SL_DEFAULT_RANDOM_STATE, "default-random-state", false)                                                          \
  X(SL_EQUIVALENT_FLOAT_EPSILON, "equivalent-float-epsilon", false)                                                  \
  X(SL_HASH_TABLE_FLOAT_EPSILON, "hash-table-float-epsilon", false)                                                  \
  X(SL_PRINT_LENGTH, "print-length", false)                                                                          \
  X(SL_BIGNUM_PRECISION, "bignum-precision", false)                                                                  \
  X(SL_MEMORY_USAGE, "memory-usage", true)                                                                           \
  X(SL_FLOAT_FORMAT_PRECISION, "float-format-precision", false)                                                      \
  X(SL_HISTORY, "history", false)                                                                                    \
  X(SL_HISTORY_ENABLED, "history-enabled", false)                                                                    \
  X(SL_HISTORY_SIZE, "history-size", false)                                                                          \
  X(SL_PROFILE, "profile", false)                                                                                    \
  X(SL_PROFILE_INFO, "profile-info", false)                                                                          \
  X(SL_PROFILE_PREFIX, "profile-prefix", false)                                                                      \
  X(SL_AUTOLOADING, "autoloading?", false)                                                                           \
  X(SL_ACCEPT_ALL_KEYWORD_ARGUMENTS, "accept-all-keyword-arguments", false)                                          \
  X(SL_MUFFLE_WARNINGS, "muffle-warnings?", false)                                                                   \
  X(SL_MOST_POSITIVE_FIXNUM, "most-positive-fixnum", true)                                                           \
  X(SL_MOST_NEGATIVE_FIXNUM, "most-negative-fixnum", true)                                                           \
  X(SL_OUTPUT_PORT_DATA_SIZE, "output-port-data-size", false)                                                        \
  X(SL_DEBUG, "debug", false)                                                                                        \
  X(SL_VERSION, "version", true)                                                                                     \
  X(SL_GC_TEMPS_SIZE, "gc-temps-size", false)                                                                        \
  X(SL_GC_RESIZE_HEAP_FRACTION, "gc-resize-heap-fraction", false)                                                    \
  X(SL_GC_RESIZE_HEAP_BY_4_FRACTION, "gc-resize-heap-by-4-fraction", false)                                          \
  X(SL_OPENLETS, "openlets", false)                                                                                  \
  X(SL_EXPANSIONS, "expansions?", false)

/* The index that stands for a settings field wherever code would otherwise handle its name. 0 is
   kept for "no field", so a zeroed index names none of them and a plain test against 0 tells the
   two cases apart. The values come from the order of ZV_LET_FIELDS: an entry inserted in the
   middle raises the number of every entry after it by one, while one added at the end leaves the
   existing numbers alone. One byte is enough, as the largest value is 57. The enum is unscoped, so
   a field indexes an array without a cast, but an integer loop counter needs a cast to become a
   field. */
enum zv_let_field_t : uint8_t {
  SL_NO_FIELD = 0,
/* Keeps the enumerator and drops the name and the read-only flag. The list hands the same three
   arguments to whatever macro it is given, so another expansion can pick the strings or the flags
   and stay in step with these numbers. */
#define ZV_LET_FIELD_ENUM(e, name, ro) e,
  /* Counting goes on from SL_NO_FIELD, so the first entry, SL_STACK_TOP, becomes 1 and the last,
     SL_EXPANSIONS, 56. SL_NUM_FIELDS follows as 57, one more than the number of fields, which lets
     the arrays sized by it be indexed by the field itself, with no subtraction and with room for
     entry 0. */
  ZV_LET_FIELDS(ZV_LET_FIELD_ENUM)
#undef ZV_LET_FIELD_ENUM
  SL_NUM_FIELDS
};
/* Stops the build when an entry is added or removed without this count being revised: a 57th field
   would make SL_NUM_FIELDS 58. The count of 56 also stands in the comments here, and has to change
   with it. */
static_assert(SL_NUM_FIELDS == 57, "56 fields and the empty index");
/* The total can't reveal a change of order, so these pin three positions. Moving "stack-top" to
   the end of the list, for example, keeps the total at 57 but shifts SL_MEMORY_USAGE to 35 and
   fails here. A swap of two entries that both lie between pinned positions leaves all three
   numbers as they are, so the order there has to be kept by hand. */
static_assert(SL_MEMORY_USAGE == 36 && SL_VERSION == 51 && SL_EXPANSIONS == 56, "field numbers");

/* Names by field index; entry 0 is "no-field". */
extern const char *const zv_let_field_names[SL_NUM_FIELDS];
/* True for the 16 read-only fields; filled once per process. */
extern bool zv_let_immutable_field[SL_NUM_FIELDS];

/* Process-wide part of start-up: fills zv_let_immutable_field. */
void init_zv_let_immutable_field(void);
/* Interns the 56 field names and records each index in its symbol. */
void init_zv_let(zv_scheme *sc);
/* Takes the name and the index as separate arguments, and the types can't tell whether they belong
   together. Pass a pair from the same ZV_LET_FIELDS entry, such as "safety" with SL_SAFETY (13). */
zv_pointer zv_let_add_field(zv_scheme *sc, const char *name, zv_let_field_t field);
/* Makes the *zv* let with its two fallback slots and binds it as a constant. */
void make_zv_let(zv_scheme *sc);

/* The value of the field that sym names (raises out-of-range for none). */
zv_pointer zv_let_field(zv_scheme *sc, zv_pointer sym);
/* The bodies of "zv-let-ref" (let symbol) and "zv-let-set" (let symbol value). */
zv_pointer g_zv_let_ref_fallback(zv_scheme *sc, zv_pointer args);
/* The arguments arrive as one Scheme list, not as separate parameters: the let comes first, so the
   symbol is the second element and the new value the third. The list for reading has the same
   first two elements and ends there. */
zv_pointer g_zv_let_set_fallback(zv_scheme *sc, zv_pointer args);

/* Iteration over *zv*: (symbol . value) for each field in index order, then #<eof>. */
void zv_let_make_iterator(zv_scheme *sc, zv_pointer iter);
/* Takes an iterator that zv_let_make_iterator has set up, and gives one result per call. From a
   fresh iterator the first call yields the pair for "stack-top", the 36th the one for
   "memory-usage", the 56th the one for "expansions?", and the 57th #<eof>. The index order of
   ZV_LET_FIELDS is therefore visible to Scheme code that walks the let, and reordering the list
   changes what such code sees. */
zv_pointer zv_let_iterate(zv_scheme *sc, zv_pointer iterator);

/* Grows the history rings to iv entries (at most 1048576; they never shrink)
 * and clears both evaluation rings. */
void sl_set_history_size(zv_scheme *sc, zv_int iv);

#endif
