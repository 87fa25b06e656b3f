/* sort!: in-place sorting of lists, strings, byte-vectors and vectors of
 * every kind. Raw arrays and same-typed cells compared by a built-in order
 * go to qsort; other data under a built-in order is heap-sorted here; a
 * closure with a fast form (closure_paths.h) runs the evaluator's heap sort
 * to its end without the loop, and any other comparator is handed to the
 * heap sort the evaluator loop drives (sort_steps.cpp). The heap sorts work
 * on a private cell vector that is copied back only once sorting is done,
 * so a comparator that raises or escapes leaves the data as it was. */
#include <stdlib.h>
#include <string.h>

#include "core/c_function_record.h"
#include "core/cell.h"
#include "core/error.h"
#include "core/gc.h"
#include "core/heap.h"
#include "core/lets.h"
#include "core/protect.h"
#include "core/scratch.h"
#include "core/stacks.h"
#include "data/arith.h"
#include "data/chars.h"
#include "data/closure_paths.h"
#include "data/lists.h"
#include "data/numbers.h"
#include "data/sequences.h"
#include "data/string_ops.h"
#include "data/strings.h"
#include "data/vectors.h"
#include "eval/sort_steps.h"


/* ---- three-way comparators for qsort (they never raise) ---- */

/* NaN sorts after every number and level with other NaNs, so the order stays
 * a consistent one that qsort can rely on. */
static int dbl_cmp(zv_double a, zv_double b) {
  bool na = (a != a), nb = (b != b);
  if (na || nb) return (na == nb) ? 0 : (na ? 1 : -1);
  return (a < b) ? -1 : ((a > b) ? 1 : 0);
}
static int dbl_less(const void *a, const void *b) { return dbl_cmp(*(const zv_double *)a, *(const zv_double *)b); }
static int dbl_greater(const void *a, const void *b) { return -dbl_less(a, b); }
static int int_less(const void *a, const void *b) {
  zv_int x = *(const zv_int *)a, y = *(const zv_int *)b;
  return (x < y) ? -1 : ((x > y) ? 1 : 0);
}
static int int_greater(const void *a, const void *b) { return -int_less(a, b); }
static int byte_less(const void *a, const void *b) {
  uint8_t x = *(const uint8_t *)a, y = *(const uint8_t *)b;
  return (x < y) ? -1 : ((x > y) ? 1 : 0);
}
static int byte_greater(const void *a, const void *b) { return -byte_less(a, b); }

static inline zv_pointer cell_at(const void *p) { return *(const zv_pointer *)p; }
static int dbl_less_2(const void *a, const void *b) { return dbl_cmp(real(cell_at(a)), real(cell_at(b))); }
static int dbl_greater_2(const void *a, const void *b) { return -dbl_less_2(a, b); }
static int int_less_2(const void *a, const void *b) {
  zv_int x = integer(cell_at(a)), y = integer(cell_at(b));
  return (x < y) ? -1 : ((x > y) ? 1 : 0);
}
static int int_greater_2(const void *a, const void *b) { return -int_less_2(a, b); }
static int str_less_2(const void *a, const void *b) { return scheme_strcmp(cell_at(a), cell_at(b)); }
static int str_greater_2(const void *a, const void *b) { return -str_less_2(a, b); }
static int chr_less_2(const void *a, const void *b) {
  uint8_t x = character(cell_at(a)), y = character(cell_at(b));
  return (x < y) ? -1 : ((x > y) ? 1 : 0);
}
static int chr_greater_2(const void *a, const void *b) { return -chr_less_2(a, b); }

/* ---- the comparator ---- */

/* The built-in orders that have a typed boolean entry. */
namespace {
struct known_order_t {
  zv_function generic;
  zv_b_7pp_t typed;
};
} // namespace
static const known_order_t known_orders[] = {
    {g_less, lt_b_7pp},
    {g_greater, gt_b_7pp},
    {g_less_or_equal, leq_b_7pp},
    {g_greater_or_equal, geq_b_7pp},
    {g_chars_are_less, char_lt_b_7pp},
    {g_chars_are_greater, char_gt_b_7pp},
    {g_strings_are_less, string_lt_b_7pp},
    {g_strings_are_greater, string_gt_b_7pp},
};

static zv_b_7pp_t typed_order(zv_pointer less) {
  if (type(less) != T_C_FUNCTION && type(less) != T_C_RST_NO_REQ_FUNCTION) return nullptr;
  for (const known_order_t &k : known_orders)
    if (c_function_call(less) == k.generic) return k.typed;
  return nullptr;
}

/* ---- sorting a private cell vector under a built-in order ---- */

/* Heap sort of vec's elements by the typed entry f, which may raise (for
 * example on a symbol) but runs no Scheme code. A node's children are 2k+1
 * and 2k+2, so every sift step moves strictly down the heap: the sort ends
 * after O(n log n) comparisons whatever f answers (also for <=). */
static void heap_sort(zv_scheme *sc, zv_pointer vec, zv_b_7pp_t f) {
  zv_int n = vector_length(vec);
  auto sift = [&](zv_int k, zv_int end) {
    for (;;) {
      zv_int j = 2 * k + 1;
      if (j >= end) return;
      if (j + 1 < end && f(sc, vector_elements(vec)[j], vector_elements(vec)[j + 1])) j++;
      if (!f(sc, vector_elements(vec)[k], vector_elements(vec)[j])) return;
      zv_pointer *e = vector_elements(vec);
      zv_pointer t = e[k];
      e[k] = e[j];
      e[j] = t;
      k = j;
    }
  };
  for (zv_int k = n / 2 - 1; k >= 0; k--) sift(k, n);
  for (zv_int end = n - 1; end > 0; end--) {
    zv_pointer *e = vector_elements(vec);
    zv_pointer t = e[0];
    e[0] = e[end];
    e[end] = t;
    sift(0, end);
  }
}

/* The qsort comparator for cells that all have type t under the built-in
 * order f, or null when f and t give no raw comparison. */
static int (*cell_comparator(zv_b_7pp_t f, uint8_t t))(const void *, const void *) {
  if (f == lt_b_7pp || f == gt_b_7pp) {
    if (t == T_INTEGER) return (f == lt_b_7pp) ? int_less_2 : int_greater_2;
    if (t == T_REAL) return (f == lt_b_7pp) ? dbl_less_2 : dbl_greater_2;
    return nullptr;
  }
  if (t == T_CHARACTER && (f == char_lt_b_7pp || f == char_gt_b_7pp))
    return (f == char_lt_b_7pp) ? chr_less_2 : chr_greater_2;
  if (t == T_STRING && (f == string_lt_b_7pp || f == string_gt_b_7pp))
    return (f == string_lt_b_7pp) ? str_less_2 : str_greater_2;
  return nullptr;
}

/* Sorts the elements of vec (at least two) by the built-in order f: qsort
 * when every element has one type that f compares raw, else the heap sort. */
static void sort_cells(zv_scheme *sc, zv_pointer vec, zv_b_7pp_t f) {
  zv_pointer *e = vector_elements(vec);
  zv_int n = vector_length(vec);
  uint8_t t = type(e[0]);
  for (zv_int i = 1; i < n; i++)
    if (type(e[i]) != t) {
      t = 0;
      break;
    }
  int (*cmp)(const void *, const void *) = t ? cell_comparator(f, t) : nullptr;
  if (cmp)
    qsort(e, size_t(n), sizeof(zv_pointer), cmp);
  else
    heap_sort(sc, vec, f);
}

/* The closure less sorted vec (at least two elements) through its fast
 * path, which runs the loop's heap sort without the loop; false when less
 * has none. */
static inline bool closure_sorted(zv_scheme *sc, zv_pointer vec, zv_pointer less) {
  return type(less) == T_CLOSURE && closure_paths.sort && closure_paths.sort(sc, vec, less);
}

/* A new normal vector of len elements, each () until filled. */
static zv_pointer cell_vector(zv_scheme *sc, zv_int len) {
  zv_pointer v = make_vector_1(sc, len, true, T_VECTOR);
  add_to_gc_list(sc->vectors, v);
  return v;
}

/* ---- sort! ----
 * Each kind's sorter is entered with the stack at depth `base` plus a
 * protect frame for the arguments. With a built-in order f, or a closure
 * with a fast form, it sorts at once and returns the data; otherwise it
 * copies the elements into a private vector and hands that to the loop,
 * whose frames go at base, and returns #f. A fast closure may run code that
 * grows (moves) the stack, so base is a depth, not a pointer. */

static zv_pointer sort_list(zv_scheme *sc, int64_t base, zv_pointer data, zv_pointer less, zv_b_7pp_t f) {
  zv_int len = zv_list_length(sc, data);
  if (len <= 0)
    return zv_error(sc, sc->wrong_type_arg_symbol,
                    set_elist_2(sc, text(sc, "sort! first argument should be a proper list: ~S"), data));
  if (len == 1) return data;
  zv_pointer vec = cell_vector(sc, len);
  zv_pointer p = data;
  for (zv_int i = 0; i < len; i++, p = cdr(p)) vector_elements(vec)[i] = car(p);
  gc_protect_via_stack(sc, vec);
  if (!f) {
    if (closure_sorted(sc, vec, less)) return sort_write_back(sc, data, vec, OP_SORT_PAIR_END);
    return start_sort_steps(sc, sc->stack_start + base, data, vec, less, OP_SORT_PAIR_END);
  }
  sort_cells(sc, vec, f);
  /* every pair is checked before any is written, so a refusal changes nothing */
  p = data;
  for (zv_int i = 0; i < len; i++, p = cdr(p))
    if (is_immutable(p)) immutable_object_error(sc, set_elist_3(sc, immutable_error_string, sc->sort_symbol, data));
  p = data;
  for (zv_int i = 0; i < len; i++, p = cdr(p)) set_car(p, vector_elements(vec)[i]);
  return data;
}

/* Strings and byte-vectors: raw byte sorts for the built-in orders, else the
 * characters' or bytes' cells, sorted and written back. */
static zv_pointer sort_bytes(zv_scheme *sc, int64_t base, zv_pointer data, zv_pointer less, zv_b_7pp_t f) {
  bool str = is_string(data);
  zv_int len = str ? string_length(data) : vector_length(data);
  if (len < 2) return data;
  uint8_t *bytes = str ? (uint8_t *)string_value(data) : byte_vector_bytes(data);
  if (str ? (f == char_lt_b_7pp || f == char_gt_b_7pp) : (f == lt_b_7pp || f == gt_b_7pp)) {
    qsort(bytes, size_t(len), 1, (f == char_lt_b_7pp || f == lt_b_7pp) ? byte_less : byte_greater);
    return data;
  }
  zv_pointer vec = cell_vector(sc, len);
  for (zv_int i = 0; i < len; i++) vector_elements(vec)[i] = str ? chars[bytes[i]] : small_ints[bytes[i]];
  gc_protect_via_stack(sc, vec);
  if (!f) {
    if (closure_sorted(sc, vec, less)) return sort_write_back(sc, data, vec, OP_SORT_STRING_END);
    return start_sort_steps(sc, sc->stack_start + base, data, vec, less, OP_SORT_STRING_END);
  }
  sort_cells(sc, vec, f);
  bytes = str ? (uint8_t *)string_value(data) : byte_vector_bytes(data);
  for (zv_int i = 0; i < len; i++) {
    zv_pointer x = vector_elements(vec)[i];
    bytes[i] = str ? character(x) : uint8_t(integer(x));
  }
  return data;
}

/* Int- and float-vectors: raw sorts for < and >, else new number cells,
 * sorted and written back. */
static zv_pointer sort_numbers(zv_scheme *sc, int64_t base, zv_pointer data, zv_pointer less, zv_b_7pp_t f) {
  zv_int len = vector_length(data);
  if (len < 2) return data;
  bool ints = is_int_vector(data);
  if (f == lt_b_7pp || f == gt_b_7pp) {
    if (ints)
      qsort(int_vector_ints(data), size_t(len), sizeof(zv_int), (f == lt_b_7pp) ? int_less : int_greater);
    else
      qsort(float_vector_floats(data), size_t(len), sizeof(zv_double), (f == lt_b_7pp) ? dbl_less : dbl_greater);
    return data;
  }
  zv_pointer vec = cell_vector(sc, len);
  gc_protect_via_stack(sc, vec);
  for (zv_int i = 0; i < len; i++) {
    zv_pointer x = ints ? make_integer(sc, int_vector_ints(data)[i]) : make_real(sc, float_vector_floats(data)[i]);
    vector_elements(vec)[i] = x;
  }
  if (!f) {
    if (closure_sorted(sc, vec, less)) return sort_write_back(sc, data, vec, OP_SORT_VECTOR_END);
    return start_sort_steps(sc, sc->stack_start + base, data, vec, less, OP_SORT_VECTOR_END);
  }
  sort_cells(sc, vec, f);
  for (zv_int i = 0; i < len; i++) {
    zv_pointer x = vector_elements(vec)[i];
    if (ints)
      int_vector_ints(data)[i] = integer(x);
    else
      float_vector_floats(data)[i] = real(x);
  }
  return data;
}

/* Normal vectors: sorted on a copy, so the vector holds its own elements in
 * their old order until the last comparison has returned. */
static zv_pointer sort_vector(zv_scheme *sc, int64_t base, zv_pointer data, zv_pointer less, zv_b_7pp_t f) {
  zv_int len = vector_length(data);
  if (len < 2) return data;
  zv_pointer vec = cell_vector(sc, len);
  memcpy(vector_elements(vec), vector_elements(data), size_t(len) * sizeof(zv_pointer));
  gc_protect_via_stack(sc, vec);
  if (!f) {
    if (closure_sorted(sc, vec, less)) return sort_write_back(sc, data, vec, OP_SORT_VECTOR_END);
    return start_sort_steps(sc, sc->stack_start + base, data, vec, less, OP_SORT_VECTOR_END);
  }
  sort_cells(sc, vec, f);
  memcpy(vector_elements(data), vector_elements(vec), size_t(len) * sizeof(zv_pointer));
  return data;
}

/* The call's work; args is held in temp3 meanwhile. */
static zv_pointer sort_1(zv_scheme *sc, zv_pointer args) {
  zv_pointer data = car(args), less = cadr(args);
  if (is_null(data)) {
    if (type(less) <= T_RANDOM_STATE)
      return method_or_bust_with_type(sc, less, sc->sort_symbol, args, a_procedure_string, 2);
    if (!zv_is_aritable(sc, less, 2)) return wrong_type_error_nr(sc, sc->sort_symbol, 2, less, an_eq_func_string);
    return sc->nil;
  }
  if (is_immutable(data)) immutable_object_error(sc, set_elist_3(sc, immutable_error_string, sc->sort_symbol, data));
  if (!is_sequence_b(data) && !has_active_methods(sc, data))
    return wrong_type_error_nr(sc, sc->sort_symbol, 1, data, a_sequence_string);
  if (type(less) <= T_GOTO) return wrong_type_error_nr(sc, sc->sort_symbol, 2, less, a_normal_procedure_string);
  if (!zv_is_aritable(sc, less, 2)) return wrong_type_error_nr(sc, sc->sort_symbol, 2, less, an_eq_func_string);

  zv_b_7pp_t f = nullptr;
  if ((type(less) == T_C_FUNCTION || type(less) == T_C_RST_NO_REQ_FUNCTION) && is_safe_procedure(less)) {
    zv_pointer sig = c_function_signature(less);
    if (is_pair(sig) && car(sig) != sc->is_boolean_symbol)
      return wrong_type_error_nr(sc, sc->sort_symbol, 2, less, text(sc, "sort! function should return a boolean"));
    f = typed_order(less);
  }
  sc->sort_f = f;

  /* data and less? stay reachable while comparisons run other code */
  check_stack_size(sc);
  const int64_t base = stack_depth(sc);
  gc_protect_via_stack(sc, args);
  zv_pointer result;
  switch (type(data)) {
  case T_PAIR:
    result = sort_list(sc, base, data, less, f);
    break;
  case T_STRING:
  case T_BYTE_VECTOR:
    result = sort_bytes(sc, base, data, less, f);
    break;
  case T_INT_VECTOR:
  case T_FLOAT_VECTOR:
    result = sort_numbers(sc, base, data, less, f);
    break;
  case T_VECTOR:
    result = sort_vector(sc, base, data, less, f);
    break;
  default:
    sc->stack_end = sc->stack_start + base;
    return method_or_bust_with_type(sc, data, sc->sort_symbol, args, text(sc, "a sortable sequence"), 1);
  }
  /* #f: the loop sorts on, its frames in place of the protect frames */
  if (result != sc->F) sc->stack_end = sc->stack_start + base;
  return result;
}

/* temp3 goes back to () when the call returns (the loop's frames hold what
 * a sort still running needs): a root left holding the arguments would keep
 * them alive after the program dropped them. */
zv_pointer g_sort(zv_scheme *sc, zv_pointer args) {
  sc->temp3 = args;
  zv_pointer r = sort_1(sc, args);
  sc->temp3 = sc->nil;
  return r;
}
