/* The built-in procedure table as data: one row per C-function built-in, in
 * registration order, derived from builtins.def. init_rootlet walks it; the
 * counts that registration relies on are pinned here at compile time. */
#ifndef ZV_EVAL_BUILTINS_H
#define ZV_EVAL_BUILTINS_H

#include <stdint.h>

#include "core/cell.h"
#include "core/scheme.h"

/* ---- definers ---- */

/* The eight definers, with the number of rows each registers:
 * X(enumerator suffix, C definer, rows). */
#define ZV_BUILTIN_DEFINERS(X)                                  \
  X(SAFE, "zv_define_typed_function", 309)                      \
  X(SEMISAFE, "zv_define_semisafe_typed_function", 25)          \
  X(UNSAFE, "zv_define_unsafe_typed_function", 10)              \
  X(BOOL, "define_bool_function", 42)                           \
  X(PLAIN, "zv_define_function", 2)                             \
  X(C_MACRO, "zv_define_macro", 2)                              \
  X(DILAMBDA, "zv_typed_dilambda", 1)                           \
  X(UNBOUND, "zv_make_function", 12)

enum builtin_definer : uint8_t {
#define ZV_DEFINER_ENUM(suffix, definer, rows) BUILTIN_##suffix,
  ZV_BUILTIN_DEFINERS(ZV_DEFINER_ENUM)
#undef ZV_DEFINER_ENUM
  BUILTIN_NUM_DEFINERS
};

/* The C definer's name and the rows it registers, indexed by builtin_definer. */
extern const char *const builtin_definer_names[BUILTIN_NUM_DEFINERS];
extern const int builtin_definer_rows[BUILTIN_NUM_DEFINERS];

/* Where the function of a row goes once made. */
enum builtin_target : uint8_t {
  BUILTIN_TARGET_BOUND,           /* bound at top level to its name */
  BUILTIN_TARGET_FIELD,           /* kept in the record field target_field */
  BUILTIN_TARGET_VARIABLE_SETTER, /* setter of the variable target_name (zv_set_setter) */
  BUILTIN_TARGET_FUNCTION_SETTER  /* setter field of the record of built-in target_name */
};

/* A type predicate tied to no cell type stores this (symbols start with it). */
constexpr cell_type_t BUILTIN_NO_TYPE = T_FREE;

/* Marks the elements of a vector typed by a predicate (the collector's). */
typedef void (*vector_marker_t)(zv_pointer v, zv_int top);

/* ---- rows ---- */

/* One row of the table. Fields that do not apply to a row's definer are
 * null, zero or false. */
struct builtin_row {
  const char *name;                    /* Scheme name, or the name an unbound function prints with */
  builtin_definer definer;
  zv_function body;                    /* the C body (the getter of the dilambda) */
  const char *body_name;               /* its C name */
  int8_t required;                     /* required argument count */
  int8_t optional;                     /* optional argument count */
  bool rest;                           /* takes a rest argument */
  const char *signature;               /* signature text (see builtins.def), or null for none */
  int8_t cycle;                        /* entry the circular tail points back at; -1 for a proper list */
  zv_pointer zv_scheme::*shared_signature; /* the record's shared list equal to this signature, or null */
  zv_pointer zv_scheme::*symbol_field; /* where the bound symbol is kept, or null */
  const char *help;                    /* help text, or null */
  /* Type predicates. */
  cell_type_t type;                    /* tested cell type, or BUILTIN_NO_TYPE */
  vector_marker_t marker;              /* element marker of vectors typed by the predicate */
  bool simple;                         /* function-simple-elements */
  /* Bool setter of a predicate (2 required, 0 optional), or setter of the dilambda. */
  zv_function setter;
  const char *setter_name;
  int8_t setter_required;
  int8_t setter_optional;
  /* Unbound functions. */
  builtin_target target;
  zv_pointer zv_scheme::*target_field; /* BUILTIN_TARGET_FIELD */
  const char *target_name;             /* BUILTIN_TARGET_VARIABLE_SETTER / FUNCTION_SETTER */
};

/* ---- counts pinned at compile time ---- */

namespace builtin_detail {
/* The definer of every row, in table order. */
inline constexpr builtin_definer row_definers[] = {
#define ZV_BUILTIN(sym, name, definer, ...) BUILTIN_##definer,
#define ZV_BOOL_BUILTIN(...) BUILTIN_BOOL,
#define ZV_DILAMBDA_BUILTIN(...) BUILTIN_DILAMBDA,
#define ZV_UNBOUND_BUILTIN(...) BUILTIN_UNBOUND,
#include "eval/builtins.def"
};

inline constexpr int expected_rows[] = {
#define ZV_DEFINER_ROWS(suffix, definer, rows) rows,
    ZV_BUILTIN_DEFINERS(ZV_DEFINER_ROWS)
#undef ZV_DEFINER_ROWS
};

constexpr int rows_of(builtin_definer d) {
  int n = 0;
  for (builtin_definer x : row_definers) n += (x == d);
  return n;
}

constexpr bool definer_counts_match() {
  for (int d = 0; d < BUILTIN_NUM_DEFINERS; d++)
    if (rows_of(builtin_definer(d)) != expected_rows[d]) return false;
  return true;
}
} // namespace builtin_detail

constexpr int BUILTIN_TABLE_SIZE = int(sizeof(builtin_detail::row_definers) / sizeof(builtin_definer));
static_assert(BUILTIN_TABLE_SIZE == 403, "the built-in table has 403 rows");
static_assert(BUILTIN_TABLE_SIZE - builtin_detail::rows_of(BUILTIN_UNBOUND) == 391, "391 rows are bound at top level");
static_assert(builtin_detail::rows_of(BUILTIN_SAFE) == 309 && builtin_detail::rows_of(BUILTIN_SEMISAFE) == 25 &&
                  builtin_detail::rows_of(BUILTIN_UNSAFE) == 10 && builtin_detail::rows_of(BUILTIN_BOOL) == 42 &&
                  builtin_detail::rows_of(BUILTIN_PLAIN) == 2 && builtin_detail::rows_of(BUILTIN_C_MACRO) == 2 &&
                  builtin_detail::rows_of(BUILTIN_DILAMBDA) == 1 && builtin_detail::rows_of(BUILTIN_UNBOUND) == 12,
              "rows per definer");
static_assert(builtin_detail::definer_counts_match(), "ZV_BUILTIN_DEFINERS agrees with builtins.def");

/* Every row, in registration order. */
extern const builtin_row builtin_table[403];

/* ---- shared signatures ---- */

/* The signature lists that start-up makes once and many rows share:
 * X(record field, signature text, cycle), in the order they are made. */
#define ZV_SHARED_SIGNATURES(X)                          \
  X(pl_bt, "(boolean? #t)", -1)                          \
  X(pl_p, "(#t pair?)", -1)                              \
  X(pl_tl, "((pair? not) #t list?)", -1)                 \
  X(pl_bc, "(boolean? char?)", -1)                       \
  X(pl_bn, "(boolean? number?)", -1)                     \
  X(pl_nn, "(number? number?)", -1)                      \
  X(pl_sf, "(#t string? (procedure? macro?))", -1)       \
  X(pcl_bt, "(boolean? #t)", 1)                          \
  X(pcl_bc, "(boolean? char?)", 1)                       \
  X(pcl_bs, "(boolean? string?)", 1)                     \
  X(pcl_i, "(integer?)", 0)                              \
  X(pcl_r, "(real?)", 0)                                 \
  X(pcl_f, "(rational?)", 0)                             \
  X(pcl_n, "(number?)", 0)                               \
  X(pcl_s, "(string?)", 0)                               \
  X(pcl_v, "(vector?)", 0)                               \
  X(pcl_c, "(char?)", 0)                                 \
  X(pcl_e, "((let? procedure? macro? c-object?))", 0)

struct builtin_shared_signature {
  zv_pointer zv_scheme::*field;
  const char *signature;
  int8_t cycle;
};

constexpr int BUILTIN_SHARED_SIGNATURES = 18;
extern const builtin_shared_signature builtin_shared_signatures[BUILTIN_SHARED_SIGNATURES];

#endif
