/* Quasiquote: a backquoted template becomes the code that builds it, once,
 * when the reader finishes it (or when the quasiquote macro is applied).
 * Constant parts are quoted, unquoted parts are the expressions themselves,
 * spliced parts are (apply-values x) calls whose values list-values collects.
 * The expansion walks the template with explicit stacks, not recursion, so
 * a template nested arbitrarily deep cannot overflow the C stack. */
#include "io/read.h"

#include <string.h>

#include "core/blocks.h"
#include "core/cell.h"
#include "core/error.h"
#include "core/heap.h"
#include "core/lets.h"
#include "core/opcodes.h"
#include "core/scratch.h"
#include "core/stacks.h"
#include "core/symbols.h"
#include "data/lists.h"
#include "data/strings.h"


[[noreturn]] static void quasiquote_syntax_error(zv_scheme *sc, const char *ctrl, zv_pointer form) {
  zv_error(sc, sc->syntax_error_symbol, set_elist_2(sc, text(sc, ctrl), form));
  raise_returned(__func__);
}

/* ---- a growable stack of cells outside the heap ----
 * For walks that allocate no cells: the pairs on it stay reachable from the
 * tree being walked, and nothing can jump out while it is in use. */

struct pair_stack_t {
  block_t *block;
  zv_pointer *items;
  zv_int top, size;
};

static void pair_stack_init(zv_scheme *sc, pair_stack_t *st) {
  st->size = 64;
  st->block = mallocate(sc, size_t(st->size) * sizeof(zv_pointer));
  st->items = (zv_pointer *)st->block->dx.data;
  st->top = 0;
}

static void pair_stack_push(zv_scheme *sc, pair_stack_t *st, zv_pointer p) {
  if (st->top == st->size) {
    st->size *= 2;
    st->block = reallocate(sc, st->block, size_t(st->size) * sizeof(zv_pointer));
    st->items = (zv_pointer *)st->block->dx.data;
  }
  st->items[st->top++] = p;
}

static void pair_stack_free(zv_scheme *sc, pair_stack_t *st) { liberate(sc, st->block); }

/* ---- simple code ---- */

bool is_simple_code(zv_scheme *sc, zv_pointer form) {
  if (!is_pair(form)) return is_null(form);
  pair_stack_t todo;
  pair_stack_init(sc, &todo);
  pair_stack_push(sc, &todo, form);
  bool simple = true;
  while (simple && todo.top > 0) {
    zv_pointer list = todo.items[--todo.top], slow = list, p = list;
    for (bool advance_slow = false; is_pair(p); advance_slow = !advance_slow) {
      zv_pointer x = car(p);
      if (x == sc->unquote_symbol) {
        simple = false;
        break;
      }
      if (is_pair(x)) pair_stack_push(sc, &todo, x);
      p = cdr(p);
      if (advance_slow) slow = cdr(slow);
      if (p == slow) { /* the spine comes round again */
        simple = false;
        break;
      }
    }
    if (simple && !is_null(p)) simple = false;
  }
  pair_stack_free(sc, &todo);
  return simple;
}

/* ---- the expansion ---- */

/* What the expansion quotes with: the symbol quote while it has never been
 * bound locally, else the syntax it named at start-up, so that a local
 * rebinding of quote cannot change what the expansion means. */
static zv_pointer expansion_quote(zv_scheme *sc) {
  zv_pointer q = sc->quote_symbol;
  if (has_flag(q, T_GLOBAL)) return q;
  zv_pointer slot = builtin_slot(q);
  return is_slot(slot) ? slot_value(slot) : q;
}

/* (Q x), with both cells taken at once. x must be reachable already. */
static zv_pointer quoted(zv_scheme *sc, zv_pointer q, zv_pointer x) {
  check_free_heap_size(sc, 2);
  return cons_unchecked(sc, q, cons_unchecked(sc, x, sc->nil));
}

/* The argument of (unquote x), after the form's own checks. */
static zv_pointer unquote_argument(zv_scheme *sc, zv_pointer form) {
  zv_pointer rest = cdr(form);
  if (is_null(rest)) quasiquote_syntax_error(sc, "unquote: no argument, ~S", form);
  if (!is_pair(rest)) quasiquote_syntax_error(sc, "unquote: stray dot, ~S", form);
  if (!is_null(cdr(rest))) quasiquote_syntax_error(sc, "unquote: too many arguments, ~S", form);
  return car(rest);
}

/* Expands the form held in car(dest) in place. A form that is itself built
 * of parts is replaced by its skeleton at once, each part left in the car of
 * the skeleton cell that will hold its expansion; those cells are pushed as
 * evaluator-stack frames (in reverse order, so that the parts are expanded
 * depth first, left to right, and errors come in reading order). Every part
 * stays reachable from dest, so only dest's tree needs to be rooted. */
static void expand_in_place(zv_scheme *sc, zv_pointer dest, zv_pointer q) {
  zv_pointer form = car(dest);
  if (!is_pair(form)) {
    if (is_symbol(form) && !is_keyword(form)) set_car(dest, quoted(sc, q, form));
    return;
  }
  if (car(form) == sc->unquote_symbol) {
    set_car(dest, unquote_argument(sc, form));
    return;
  }
  if (is_simple_code(sc, form)) {
    set_car(dest, quoted(sc, q, form));
    return;
  }

  /* The elements that become list-values arguments: all of the spine, or
   * those before a tail written (a b . ,c), which reads as (a b unquote c). */
  zv_int n = zv_list_length(sc, form);
  if (n < 0) n = -n;
  zv_int k = 0;
  zv_pointer p = form;
  bool unquoted_tail = false;
  while (k < n) {
    k++;
    p = cdr(p);
    if (is_pair(p) && car(p) == sc->unquote_symbol) {
      if (!is_pair(cdr(p))) quasiquote_syntax_error(sc, "unquote: no argument, ~S", form);
      unquoted_tail = true;
      break;
    }
  }
  /* p is now (), the final cdr of a dotted spine, or (unquote c ...). A
   * spine that comes round again has no length: it gives (list-values). */
  if (n == 0) p = sc->nil;
  bool appended = unquoted_tail || !is_null(p);

  check_free_heap_size(sc, k + 4);
  zv_pointer args = sc->nil, last = nullptr, src = form;
  for (zv_int i = 0; i < k; i++, src = cdr(src)) {
    zv_pointer cell = cons_unchecked(sc, car(src), sc->nil);
    if (last)
      set_cdr(last, cell);
    else
      args = cell;
    last = cell;
  }
  zv_pointer lv = cons_unchecked(sc, sc->list_values_symbol, args);
  zv_pointer tail_cell = nullptr;
  if (appended) {
    zv_pointer tail = unquoted_tail ? cadr(p) : p;
    tail_cell = cons_unchecked(sc, tail, sc->nil);
    set_car(dest, cons_unchecked(sc, sc->append_symbol, cons_unchecked(sc, lv, tail_cell)));
  } else
    set_car(dest, lv);

  /* Parts still to expand: a dotted tail's below the elements, and the
   * elements pushed in order and then turned round, so the first is on top. */
  if (tail_cell && !unquoted_tail) {
    check_stack_size(sc);
    push_stack(sc, OP_GC_PROTECT, tail_cell, sc->code);
  }
  int64_t first = stack_depth(sc);
  for (zv_pointer c = args; is_pair(c); c = cdr(c)) {
    check_stack_size(sc);
    push_stack(sc, OP_GC_PROTECT, c, sc->code);
  }
  zv_pointer *lo = sc->stack_start + first, *hi = sc->stack_end - FRAME_WORDS;
  for (; lo < hi; lo += FRAME_WORDS, hi -= FRAME_WORDS)
    for (int w = 0; w < FRAME_WORDS; w++) {
      zv_pointer t = lo[w];
      lo[w] = hi[w];
      hi[w] = t;
    }
}

zv_pointer g_quasiquote_1(zv_scheme *sc, zv_pointer form, bool check_cycles) {
  zv_pointer q = expansion_quote(sc);
  if (!is_pair(form)) return (is_symbol(form) && !is_keyword(form)) ? quoted(sc, q, form) : form;
  if (car(form) == sc->unquote_symbol) return unquote_argument(sc, form);
  if ((check_cycles && tree_is_cyclic(sc, form)) || is_simple_code(sc, form)) return quoted(sc, q, form);

  /* The result grows in the car of a root pair kept by a protection frame;
   * the frames above it are the skeleton cells still to expand. */
  zv_pointer root = cons(sc, form, sc->nil);
  check_stack_size(sc);
  push_stack(sc, OP_GC_PROTECT, root, sc->code);
  int64_t base = stack_depth(sc); /* the stack may move as it grows */
  expand_in_place(sc, root, q);
  while (stack_depth(sc) > base) {
    sc->stack_end -= FRAME_WORDS;
    expand_in_place(sc, sc->stack_end[2], q);
  }
  sc->stack_end = sc->stack_start + base - FRAME_WORDS;
  return car(root);
}

zv_pointer g_quasiquote(zv_scheme *sc, zv_pointer args) { return g_quasiquote_1(sc, car(args), true); }

/* ---- list-values and apply-values ---- */

/* Reserves room for a copy of the cells of args that copy_tree makes (at
 * most every pair reachable from them, quoted forms not entered), but never
 * less than 8192 cells. */
static void reserve_room_for_copy(zv_scheme *sc, zv_pointer args) {
  zv_int pairs = 0;
  pair_stack_t todo;
  pair_stack_init(sc, &todo);
  pair_stack_push(sc, &todo, args);
  while (todo.top > 0)
    for (zv_pointer p = todo.items[--todo.top]; is_pair(p); p = cdr(p)) {
      pairs++;
      zv_pointer x = car(p);
      if (is_pair(x) && car(x) != sc->quote_symbol) pair_stack_push(sc, &todo, x);
    }
  pair_stack_free(sc, &todo);
  check_free_heap_size(sc, (pairs > 8192) ? pairs : 8192);
}

zv_pointer g_list_values(zv_scheme *sc, zv_pointer args) {
  bool checked = false;
  for (zv_pointer p = args; is_pair(p); p = cdr(p)) {
    zv_pointer x = car(p);
    if (x == sc->no_value) {
      /* a spliced (apply-values ()) delivered nothing */
      zv_pointer result = sc->nil, last = nullptr;
      sc->u = args;
      for (zv_pointer q = args; is_pair(q); q = cdr(q)) {
        if (car(q) == sc->no_value) continue;
        zv_pointer cell = cons(sc, car(q), sc->nil);
        if (last)
          set_cdr(last, cell);
        else {
          result = cell;
          sc->v = result;
        }
        last = cell;
      }
      sc->u = sc->v = sc->nil;
      return result;
    }
    if (is_pair(x) && has_flag(x, T_CHECKED)) checked = true;
  }
  /* The list is always copied: a fast call path may lend its own scratch
   * list or the code's constant argument list, which must never become a
   * value that a caller can change or keep. */
  if (!checked) return copy_proper_list(sc, args);

  /* Code the optimizer has examined is copied, so that its later changes to
   * the new code do not reach the template. A cyclic tree cannot be copied
   * and is returned as it is. */
  if (tree_is_cyclic(sc, args)) return args;
  sc->u = args;
  reserve_room_for_copy(sc, args);
  zv_pointer result;
  if (sc->safety == 0)
    result = copy_tree(sc, args);
  else {
    zv_pointer first = car(args), rest = cdr(args);
    if (is_pair(first) && car(first) != sc->quote_symbol) first = copy_tree_with_type(sc, first);
    if (is_pair(rest) && car(rest) != sc->quote_symbol) rest = copy_tree_with_type(sc, rest);
    result = cons_unchecked(sc, first, rest);
  }
  sc->u = sc->nil;
  return result;
}
