/* sort! by a comparison the evaluator applies: a heap sort whose every
 * comparison is an ordinary application in the loop (no nested evaluation
 * on the machine stack), so the comparison may raise, escape, capture
 * continuations or sort in turn. The sort runs on a private cell vector; an
 * end step writes the result into the caller's sequence. */
#include "eval/sort_steps.h"

#include <string.h>

#include "core/cell.h"
#include "core/heap.h"
#include "core/lets.h"
#include "core/scratch.h"
#include "core/stacks.h"
#include "data/chars.h"
#include "data/lists.h"
#include "data/numbers.h"
#include "data/strings.h"
#include "data/vectors.h"
#include "eval/error.h"
#include "eval/eval_internal.h"

/* ---- the sort state ----
 * A normal vector of mutable integers, updated in place; it is the code word
 * of the OP_SORT, OP_SORT1, OP_SORT2 and OP_SORT3 frames, whose args word is
 * (data-vector less?), or (data-vector less? call) for a closure* less?
 * (sort_loop_call). The heap is rooted at 0 with node 1 as the root's only
 * child; every other node j has the children 2j and 2j+1 (up to n). */
namespace {
enum sort_state_index : int {
  SORT_N = 0,     /* last index of the heap part */
  SORT_BUILD = 1, /* heap building: the next node to sift is this minus 1 */
  SORT_K = 2,     /* the child being compared */
  SORT_J = 3,     /* the node being sifted */
  SORT_STEPS = 4, /* sift steps taken (only in a state made with safety not 0) */
  SORT_LIMIT = 5, /* their limit, n * n */
  SORT_STATE_SIZE_COUNTED = 6,
  SORT_STATE_SIZE = 4,
};
} // namespace

static inline zv_int state_ref(zv_pointer st, int i) { return integer(vector_elements(st)[i]); }
static inline void state_set(zv_pointer st, int i, zv_int x) { set_integer(vector_elements(st)[i], x); }

static inline zv_pointer sort_data(zv_scheme *sc) { return car(sc->args); }
static inline zv_pointer sort_less(zv_scheme *sc) { return cadr(sc->args); }

zv_pointer sort_loop_call(zv_pointer args, zv_pointer less) {
  if (!is_pair(args) || !is_pair(cdr(args)) || cadr(args) != less || !is_pair(cddr(args))) return nullptr;
  return caddr(args);
}

static void swap_elements(zv_pointer vec, zv_int a, zv_int b) {
  zv_pointer *e = vector_elements(vec);
  zv_pointer t = e[a];
  e[a] = e[b];
  e[b] = t;
}

/* ---- the start ---- */

zv_pointer start_sort_steps(zv_scheme *sc, zv_pointer *frames, zv_pointer seq, zv_pointer vec, zv_pointer less,
                            opcode_t end_op) {
  zv_int n = vector_length(vec) - 1;
  /* the count and its limit are set also when safety is -1: a step reads
   * them whenever safety is on at that time, and a comparison may switch
   * it on */
  bool counted = (sc->safety != 0);
  zv_pointer st = zv_make_vector(sc, counted ? SORT_STATE_SIZE_COUNTED : SORT_STATE_SIZE);
  sc->v = st;
  vector_elements(st)[SORT_N] = make_mutable_integer(sc, n);
  vector_elements(st)[SORT_BUILD] = make_mutable_integer(sc, n / 2 + 1);
  vector_elements(st)[SORT_K] = make_mutable_integer(sc, 0);
  vector_elements(st)[SORT_J] = make_mutable_integer(sc, 0);
  if (counted) {
    vector_elements(st)[SORT_STEPS] = make_mutable_integer(sc, 0);
    vector_elements(st)[SORT_LIMIT] = make_integer(sc, zv_int(uint64_t(n) * uint64_t(n)));
  }
  /* a closure*'s argument errors name the sort! call (loop_call); the call
   * is part of the code running, which keeps it reachable */
  zv_pointer call = (type(less) == T_CLOSURE_STAR) ? running_call(sc, sc->sort_symbol) : nullptr;
  zv_pointer sort_args = call ? cons(sc, call, sc->nil) : sc->nil;
  sc->w = sort_args;
  sort_args = cons(sc, less, sort_args);
  sc->w = sort_args;
  sort_args = cons(sc, vec, sort_args);
  sc->w = sort_args;
  zv_pointer end_args = cons(sc, seq, less);

  /* no allocation from here on: the caller's protect frames are dropped */
  sc->stack_end = frames;
  push_stack(sc, end_op, end_args, sc->code);
  push_stack(sc, OP_SORT, sort_args, st);
  sc->v = sc->nil;
  sc->w = sc->unused;
  return sc->F;
}

/* ---- the heap sort ---- */

/* Makes less? the code and (a b) the args of the application that follows. */
static void compare(zv_scheme *sc, zv_pointer less, zv_pointer a, zv_pointer b) {
  if (has_flag(less, T_COPY_ARGS)) {
    /* less? may keep its argument list; a and b stay in the data vector */
    sc->args = cons(sc, b, sc->nil);
    sc->args = cons(sc, a, sc->args);
  } else {
    set_car(sc->t2_1, a);
    set_car(sc->t2_2, b);
    sc->args = sc->t2_1;
  }
  sc->code = less;
}

[[noreturn]] static void caught_in_a_loop(zv_scheme *sc, zv_pointer less) {
  static const char msg[] = "sort! is caught in an infinite loop, comparison: ~S";
  zv_error(sc, sc->out_of_range_symbol, set_elist_2(sc, wrap_string(sc, msg, sizeof(msg) - 1), less));
  raise_returned(__func__);
}

/* OP_SORT1's work: value says whether data[k] comes before data[k+1]; the
 * larger child is compared with node j next. k+1 is a child only while
 * k < n, which holds whenever the children were compared, but not for a
 * frame that a continuation re-enters after the heap has shrunk. */
static void pick_child(zv_scheme *sc) {
  zv_pointer st = sc->code, vec = sort_data(sc), less = sort_less(sc);
  zv_int k = state_ref(st, SORT_K);
  if (sc->value != sc->F && k < state_ref(st, SORT_N)) state_set(st, SORT_K, ++k);
  check_stack_size(sc);
  push_stack_direct(sc, OP_SORT2);
  compare(sc, less, vector_elements(vec)[state_ref(st, SORT_J)], vector_elements(vec)[k]);
}

/* One step of sifting node j down the heap 0..n: false when the sift is
 * done. Each step moves j strictly down (the root to 1, j to 2j or 2j+1),
 * so a sift ends whatever less? answers. */
static bool sift(zv_scheme *sc) {
  zv_pointer st = sc->code;
  zv_int n = state_ref(st, SORT_N), j = state_ref(st, SORT_J);
  if (j == n || j > n / 2) return false;
  if (sc->safety >= 1 && vector_length(st) == SORT_STATE_SIZE_COUNTED) {
    zv_int steps = state_ref(st, SORT_STEPS) + 1;
    state_set(st, SORT_STEPS, steps);
    if (steps > state_ref(st, SORT_LIMIT)) caught_in_a_loop(sc, sort_less(sc));
  }
  if (j == 0) {
    /* node 1 is the root's only child: no comparison between children */
    state_set(st, SORT_K, 1);
    sc->value = sc->F;
    pick_child(sc);
    return true;
  }
  zv_int k = 2 * j;
  state_set(st, SORT_K, k);
  if (k >= n) {
    sc->value = sc->F;
    pick_child(sc);
    return true;
  }
  zv_pointer vec = sort_data(sc);
  check_stack_size(sc);
  push_stack_direct(sc, OP_SORT1);
  compare(sc, sort_less(sc), vector_elements(vec)[k], vector_elements(vec)[k + 1]);
  return true;
}

/* One extraction: the root goes to the end of the heap, which shrinks, and
 * the new root is sifted down; at the end value is the sorted vector. */
static bool extract(zv_scheme *sc) {
  zv_pointer st = sc->code;
  zv_int n = state_ref(st, SORT_N);
  if (n <= 0) {
    sc->value = sort_data(sc);
    return false;
  }
  swap_elements(sort_data(sc), 0, n);
  state_set(st, SORT_N, n - 1);
  state_set(st, SORT_J, 0);
  check_stack_size(sc);
  push_stack_direct(sc, OP_SORT3);
  return sift(sc);
}

bool op_sort(zv_scheme *sc) {
  zv_pointer st = sc->code;
  zv_int i = state_ref(st, SORT_BUILD) - 1;
  if (i < 0) return extract(sc);
  state_set(st, SORT_BUILD, i);
  state_set(st, SORT_J, i);
  check_stack_size(sc);
  push_stack_direct(sc, OP_SORT);
  return sift(sc);
}

void op_sort1(zv_scheme *sc) { pick_child(sc); }

/* value says whether node j comes before its larger child k: swap and go on
 * down, or the sift is done. */
bool op_sort2(zv_scheme *sc) {
  if (sc->value == sc->F) return false;
  zv_pointer st = sc->code;
  zv_int k = state_ref(st, SORT_K);
  swap_elements(sort_data(sc), state_ref(st, SORT_J), k);
  state_set(st, SORT_J, k);
  return sift(sc);
}

bool op_sort3(zv_scheme *sc) { return extract(sc); }

/* ---- the same heap sort without the loop ---- */

/* A comparison made once the loops' tick found a begin hook set (eval.h):
 * less applied to a and b as the steps apply it, which runs the hook of
 * the call and of its body's steps. a and b are elements of the vector. */
[[gnu::cold, gnu::noinline]] static bool applied_less(zv_scheme *sc, zv_pointer less, zv_pointer a, zv_pointer b) {
  sc->w = cons(sc, b, sc->nil);
  zv_pointer args = cons(sc, a, sc->w);
  sc->w = sc->unused;
  return tested_value(apply_nested(sc, less, args)) != sc->F;
}

template <bool Watch>
static void sort_natively(zv_scheme *sc, zv_pointer vec, zv_pointer less, sort_compare_t less_p, void *data) {
  auto before = [sc, less, less_p, data](zv_pointer a, zv_pointer b) {
    return (Watch && loop_tick(sc)) ? applied_less(sc, less, a, b) : less_p(sc, data, a, b);
  };
  zv_int n = vector_length(vec) - 1;
  bool counted = (sc->safety != 0);
  zv_int steps = 0, limit = zv_int(uint64_t(n) * uint64_t(n));
  auto sift = [&](zv_int j) {
    for (;;) {
      if (j == n || j > n / 2) return;
      if (counted && sc->safety >= 1 && ++steps > limit) caught_in_a_loop(sc, less);
      zv_int k = 1;
      if (j != 0) {
        k = 2 * j;
        if (k < n && before(vector_elements(vec)[k], vector_elements(vec)[k + 1])) k++;
      }
      if (!before(vector_elements(vec)[j], vector_elements(vec)[k])) return;
      swap_elements(vec, j, k);
      j = k;
    }
  };
  for (zv_int i = n / 2; i >= 0; i--) sift(i);
  while (n > 0) {
    swap_elements(vec, 0, n);
    n--;
    sift(0);
  }
}

void sort_cells_natively(zv_scheme *sc, zv_pointer vec, zv_pointer less, sort_compare_t less_p, void *data,
                         bool watch) {
  if (watch)
    sort_natively<true>(sc, vec, less, less_p, data);
  else
    sort_natively<false>(sc, vec, less, less_p, data);
}

/* ---- writing the result back ----
 * The sorted vector has the sequence's length when the sort started; a
 * continuation re-entered later may find the sequence changed since, so the
 * copy stops at the shorter of the two and refuses a sequence made
 * immutable meanwhile. */

[[noreturn]] static void refuse_immutable(zv_scheme *sc, zv_pointer seq) {
  immutable_object_error(sc, set_elist_3(sc, immutable_error_string, sc->sort_symbol, seq));
}

static zv_pointer write_pairs(zv_scheme *sc, zv_pointer lst, zv_pointer vec) {
  zv_int len = vector_length(vec);
  /* every pair is checked before any is written, so a refusal changes nothing */
  zv_pointer p = lst;
  for (zv_int i = 0; i < len && is_pair(p); i++, p = cdr(p))
    if (is_immutable(p)) refuse_immutable(sc, lst);
  p = lst;
  for (zv_int i = 0; i < len && is_pair(p); i++, p = cdr(p)) set_car(p, vector_elements(vec)[i]);
  return lst;
}

static zv_pointer write_vector(zv_scheme *sc, zv_pointer seq, zv_pointer vec) {
  if (is_immutable(seq)) refuse_immutable(sc, seq);
  zv_int len = vector_length(vec);
  if (vector_length(seq) < len) len = vector_length(seq);
  zv_pointer *e = vector_elements(vec);
  switch (type(seq)) {
  case T_INT_VECTOR:
    for (zv_int i = 0; i < len; i++) int_vector_ints(seq)[i] = integer(e[i]);
    break;
  case T_FLOAT_VECTOR:
    for (zv_int i = 0; i < len; i++) float_vector_floats(seq)[i] = real(e[i]);
    break;
  default: /* a normal vector, sorted on a copy so that it keeps its elements until now */
    memcpy(vector_elements(seq), e, size_t(len) * sizeof(zv_pointer));
    break;
  }
  return seq;
}

static zv_pointer write_bytes(zv_scheme *sc, zv_pointer seq, zv_pointer vec) {
  if (is_immutable(seq)) refuse_immutable(sc, seq);
  bool str = is_string(seq);
  zv_int len = vector_length(vec), seq_len = str ? string_length(seq) : vector_length(seq);
  if (seq_len < len) len = seq_len;
  uint8_t *bytes = str ? (uint8_t *)string_value(seq) : byte_vector_bytes(seq);
  zv_pointer *e = vector_elements(vec);
  for (zv_int i = 0; i < len; i++) bytes[i] = str ? character(e[i]) : uint8_t(integer(e[i]));
  return seq;
}

zv_pointer sort_write_back(zv_scheme *sc, zv_pointer seq, zv_pointer vec, opcode_t end_op) {
  if (end_op == OP_SORT_PAIR_END) return write_pairs(sc, seq, vec);
  if (end_op == OP_SORT_STRING_END) return write_bytes(sc, seq, vec);
  return write_vector(sc, seq, vec);
}

void op_sort_pair_end(zv_scheme *sc) { sc->value = write_pairs(sc, car(sc->args), sc->value); }
void op_sort_vector_end(zv_scheme *sc) { sc->value = write_vector(sc, car(sc->args), sc->value); }
void op_sort_string_end(zv_scheme *sc) { sc->value = write_bytes(sc, car(sc->args), sc->value); }
