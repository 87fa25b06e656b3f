/* Tree functions: the cycle check made before code trees are walked, and the
 * tree built-ins (tree-cyclic?, tree-leaves, tree-memq, tree-set-memq,
 * tree-count). A tree is walked through cars and cdrs; a quote form met where
 * a walk starts or in car position is an opaque leaf.
 *
 * Every walk loops along cdrs and keeps the cars still to visit on an
 * explicit stack, so neither a long list nor a deep nesting of cars uses
 * machine stack. The built-ins check for cycles first only when safety is
 * above 0; otherwise a walk that has gone on for TREE_CHECK_STEPS pairs runs
 * the cycle check once, so a cyclic tree raises the same error instead of
 * looping. No walk allocates cells or raises, except through that check. */
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/blocks.h"
#include "core/error.h"
#include "core/scratch.h"
#include "core/symbols.h"
#include "data/lists.h"
#include "data/numbers.h"
#include "data/strings.h"

/* ---- the walk stack ---- */

namespace {

struct walk_entry {
  zv_pointer p;
  int64_t n;
};

constexpr int64_t WALK_LOCAL_ENTRIES = 64;
/* Pairs a walk visits before it checks an unchecked tree for cycles. */
constexpr int64_t TREE_CHECK_STEPS = int64_t(1) << 16;

/* Entries on the C stack first, then in memory from malloc. Nothing that can
 * raise runs while one is live, except walk_fail, which frees it first. */
struct walk_stack {
  walk_entry *items;
  int64_t top, size;
  walk_entry local[WALK_LOCAL_ENTRIES];

  walk_stack() : items(local), top(0), size(WALK_LOCAL_ENTRIES) {}
  walk_stack(const walk_stack &) = delete;
  walk_stack &operator=(const walk_stack &) = delete;
  void release() {
    if (items != local) free(items);
    items = local;
    top = 0;
    size = WALK_LOCAL_ENTRIES;
  }
  bool empty() const { return top == 0; }
};

/* The state a walk needs to check itself for cycles: the root, the message
 * of its cyclic-tree error, and how far it has gone. */
struct tree_guard {
  zv_pointer root;
  const char *message;
  int64_t steps;
  bool checked;
};

} // namespace

[[gnu::cold]] static zv_pointer cyclic_tree_error(zv_scheme *sc, const char *message, zv_pointer tree) {
  return zv_error(sc, sc->wrong_type_arg_symbol,
                  set_elist_2(sc, wrap_string(sc, message, zv_int(strlen(message))), tree));
}

[[gnu::cold]] static void walk_out_of_memory(zv_scheme *sc, walk_stack *w) {
  w->release();
  out_of_memory_error(sc, "tree walk");
}

static inline void walk_push(zv_scheme *sc, walk_stack *w, zv_pointer p, int64_t n = 0) {
  if (w->top == w->size) {
    int64_t size = w->size * 2;
    walk_entry *items = (walk_entry *)malloc(size_t(size) * sizeof(walk_entry));
    if (!items) walk_out_of_memory(sc, w);
    memcpy(items, w->items, size_t(w->top) * sizeof(walk_entry));
    if (w->items != w->local) free(w->items);
    w->items = items;
    w->size = size;
  }
  w->items[w->top++] = {p, n};
}

static inline walk_entry walk_pop(walk_stack *w) { return w->items[--w->top]; }

/* Called once per pair visited: after TREE_CHECK_STEPS pairs of a tree not
 * yet checked, checks it; a cyclic tree ends the walk with its error. */
static inline void walk_step(zv_scheme *sc, tree_guard *g, walk_stack *w) {
  if (++g->steps == TREE_CHECK_STEPS && !g->checked) {
    g->checked = true;
    if (tree_is_cyclic(sc, g->root)) {
      w->release();
      cyclic_tree_error(sc, g->message, g->root);
    }
  }
}

/* ---- the cycle check ---- */

static inline bool is_tree_collected(zv_pointer p) { return has_flag(p, T_TREE_COLLECTED); }

/* A car that the cycle walk enters: a pair that is not a quote form. */
static inline bool is_unquoted_pair(zv_scheme *sc, zv_pointer p) { return is_pair(p) && car(p) != sc->quote_symbol; }

static void tree_pointers_unwind(zv_scheme *sc, int32_t top) {
  for (int32_t i = top; i < sc->tree_pointers_top; i++) clear_flag(sc->tree_pointers[i], T_TREE_COLLECTED);
  sc->tree_pointers_top = top;
}

/* Marks p and records it in tree_pointers (8 entries at first, doubling). */
static void tree_pointers_push(zv_scheme *sc, zv_pointer p, walk_stack *w) {
  if (sc->tree_pointers_top == sc->tree_pointers_size) {
    zv_pointer *v = nullptr;
    int32_t size = (sc->tree_pointers_size == 0) ? 8 : sc->tree_pointers_size;
    if (sc->tree_pointers_size == 0 || size <= INT32_MAX / 2) {
      if (sc->tree_pointers_size != 0) size *= 2;
      v = (zv_pointer *)realloc(sc->tree_pointers, size_t(size) * sizeof(zv_pointer));
    }
    if (!v) {
      tree_pointers_unwind(sc, 0);
      walk_out_of_memory(sc, w);
    }
    sc->tree_pointers = v;
    sc->tree_pointers_size = size;
  }
  set_flag(p, T_TREE_COLLECTED);
  sc->tree_pointers[sc->tree_pointers_top++] = p;
}

/* A two-speed walk down the cdrs of the pair tree: 1 when the cdrs loop or
 * reach a marked pair; otherwise 2 when some car is a pair other than a
 * quote form, else 0. */
static int tree_is_cyclic_or_has_pairs(zv_scheme *sc, zv_pointer tree) {
  zv_pointer fast = tree, slow = tree;
  bool has_pairs = false;
  for (;;) {
    for (int i = 0; i < 2; i++) {
      if (is_tree_collected(fast)) return 1;
      if (!has_pairs && is_unquoted_pair(sc, car(fast))) has_pairs = true;
      fast = cdr(fast);
      if (!is_pair(fast)) return has_pairs ? 2 : 0;
    }
    slow = cdr(slow);
    if (fast == slow) return 1;
  }
}

/* The marking walk: each pair on the current path carries tree-collected.
 * Before descending into a car, its cdr chain is checked against the marks;
 * after the car is done its marks are cleared, so a sublist shared by two
 * siblings is not taken for a cycle. A frame holds the pair to continue
 * with after the car and the tree_pointers top to go back to. */
static bool tree_is_cyclic_1(zv_scheme *sc, zv_pointer tree) {
  walk_stack w;
  zv_pointer p = tree;
  for (;;) {
    while (is_pair(p)) {
      tree_pointers_push(sc, p, &w);
      zv_pointer a = car(p);
      if (is_unquoted_pair(sc, a)) {
        int32_t top = sc->tree_pointers_top;
        if (tree_is_cyclic_or_has_pairs(sc, a) == 1) {
          w.release();
          return true;
        }
        walk_push(sc, &w, cdr(p), top);
        p = a;
      } else
        p = cdr(p);
    }
    if (w.empty()) {
      w.release();
      return false;
    }
    walk_entry e = walk_pop(&w);
    tree_pointers_unwind(sc, int32_t(e.n));
    p = e.p;
  }
}

void free_tree_pointers(zv_scheme *sc) {
  free(sc->tree_pointers);
  sc->tree_pointers = nullptr;
  sc->tree_pointers_size = 0;
  sc->tree_pointers_top = 0;
}

bool tree_is_cyclic(zv_scheme *sc, zv_pointer tree) {
  if (!is_pair(tree)) return false;
  int result = tree_is_cyclic_or_has_pairs(sc, tree);
  if (result != 2) return result == 1;
  bool cyclic = tree_is_cyclic_1(sc, tree);
  tree_pointers_unwind(sc, 0);
  return cyclic;
}

zv_pointer g_tree_is_cyclic(zv_scheme *sc, zv_pointer args) { return tree_is_cyclic(sc, car(args)) ? sc->T : sc->F; }

/* The built-ins' check when safety asks for it. Returns whether it ran. */
static bool check_tree_for_cycles(zv_scheme *sc, zv_pointer tree, const char *message) {
  if (sc->safety <= 0) return false;
  if (tree_is_cyclic(sc, tree)) cyclic_tree_error(sc, message, tree);
  return true;
}

/* ---- leaves ---- */

static const char tree_leaves_cyclic[] = "tree-leaves: tree is cyclic: ~S";
static const char tree_memq_cyclic[] = "tree-memq: tree is cyclic: ~S";
static const char tree_set_memq_cyclic[] = "tree-set-memq: tree is cyclic: ~S";
static const char tree_set_memq_syms_cyclic[] = "tree-set-memq: symbol list is cyclic: ~S";
static const char tree_count_cyclic[] = "tree-count: tree is cyclic: ~S";

static zv_int tree_len_1(zv_scheme *sc, zv_pointer p, tree_guard *g) {
  if (p == sc->nil) return 0;
  if (!is_unquoted_pair(sc, p)) return 1;
  walk_stack w;
  zv_int leaves = 0;
  for (;;) {
    for (; is_pair(p); p = cdr(p)) {
      walk_step(sc, g, &w);
      zv_pointer a = car(p);
      if (is_unquoted_pair(sc, a))
        walk_push(sc, &w, a);
      else
        leaves++;
    }
    if (p != sc->nil) leaves++;
    if (w.empty()) break;
    p = walk_pop(&w).p;
  }
  w.release();
  return leaves;
}

zv_int tree_len(zv_scheme *sc, zv_pointer p) {
  tree_guard g = {p, tree_leaves_cyclic, 0, false};
  return tree_len_1(sc, p, &g);
}

zv_int tree_leaves_i_7p(zv_scheme *sc, zv_pointer p) {
  tree_guard g = {p, tree_leaves_cyclic, 0, check_tree_for_cycles(sc, p, tree_leaves_cyclic)};
  return tree_len_1(sc, p, &g);
}

zv_pointer tree_leaves_p_p(zv_scheme *sc, zv_pointer p) { return make_integer(sc, tree_leaves_i_7p(sc, p)); }
zv_pointer g_tree_leaves(zv_scheme *sc, zv_pointer args) { return tree_leaves_p_p(sc, car(args)); }

/* ---- tree-memq ---- */

/* sym in the pair tree. A quote form where a search starts hides quoted
 * symbols and structure but not a quoted atom of another kind; a cdr that is
 * sym counts, so a dotted tail is found. */
static bool tree_memq_1(zv_scheme *sc, zv_pointer sym, zv_pointer tree, tree_guard *g) {
  walk_stack w;
  bool sym_is_atom = !is_pair(sym) && !is_symbol(sym);
  zv_pointer t = tree;
  for (;;) {
    if (car(t) == sc->quote_symbol) {
      if (sym_is_atom && is_pair(cdr(t)) && cadr(t) == sym) {
        w.release();
        return true;
      }
    } else
      for (zv_pointer p = t;;) {
        walk_step(sc, g, &w);
        zv_pointer a = car(p);
        if (a == sym) {
          w.release();
          return true;
        }
        if (is_pair(a)) walk_push(sc, &w, a);
        p = cdr(p);
        if (p == sym) {
          w.release();
          return true;
        }
        if (!is_pair(p)) break;
      }
    if (w.empty()) break;
    t = walk_pop(&w).p;
  }
  w.release();
  return false;
}

extern "C" bool zv_tree_memq(zv_scheme *sc, zv_pointer sym, zv_pointer tree) {
  if (sym == tree) return true;
  if (!is_pair(tree)) return false;
  tree_guard g = {tree, tree_memq_cyclic, 0, check_tree_for_cycles(sc, tree, tree_memq_cyclic)};
  return tree_memq_1(sc, sym, tree, &g);
}

zv_pointer g_tree_memq(zv_scheme *sc, zv_pointer args) {
  return zv_tree_memq(sc, car(args), cadr(args)) ? sc->T : sc->F;
}

/* ---- tree-set-memq ---- */

static bool pair_set_memq_1(zv_scheme *sc, zv_pointer tree, tree_guard *g) {
  walk_stack w;
  zv_pointer p = tree;
  for (;;) {
    for (; is_pair(p); p = cdr(p)) {
      walk_step(sc, g, &w);
      zv_pointer a = car(p);
      if (is_symbol(a)) {
        if (symbol_is_in_list(sc, a)) {
          w.release();
          return true;
        }
      } else if (is_unquoted_pair(sc, a))
        walk_push(sc, &w, a);
    }
    if (is_symbol(p) && symbol_is_in_list(sc, p)) {
      w.release();
      return true;
    }
    if (w.empty()) break;
    p = walk_pop(&w).p;
  }
  w.release();
  return false;
}

static bool tree_set_memq_1(zv_scheme *sc, zv_pointer tree, tree_guard *g) {
  if (is_symbol(tree)) return symbol_is_in_list(sc, tree);
  if (!is_unquoted_pair(sc, tree)) return false;
  return pair_set_memq_1(sc, tree, g);
}

bool pair_set_memq(zv_scheme *sc, zv_pointer tree) {
  tree_guard g = {tree, tree_set_memq_cyclic, 0, false};
  return pair_set_memq_1(sc, tree, &g);
}

bool tree_set_memq(zv_scheme *sc, zv_pointer tree) {
  tree_guard g = {tree, tree_set_memq_cyclic, 0, false};
  return tree_set_memq_1(sc, tree, &g);
}

/* Empties the symbol set and adds the symbols among the elements of syms,
 * along its cdrs while they are pairs. The walk stops when its two walkers
 * meet on a circular list: by then every pair of the cycle has been seen. */
static void set_symbols_of(zv_scheme *sc, zv_pointer syms) {
  clear_symbol_list(sc);
  zv_pointer fast = syms, slow = syms;
  for (;;) {
    for (int i = 0; i < 2; i++) {
      if (!is_pair(fast)) return;
      if (is_symbol(car(fast))) add_symbol_to_list(sc, car(fast));
      fast = cdr(fast);
    }
    slow = cdr(slow);
    if (fast == slow) return;
  }
}

bool tree_set_memq_b_7pp(zv_scheme *sc, zv_pointer syms, zv_pointer tree) {
  if (!is_pair(syms)) return false;
  bool checked = false;
  if (sc->safety > 0) {
    if (tree_is_cyclic(sc, syms)) cyclic_tree_error(sc, tree_set_memq_syms_cyclic, syms);
    checked = check_tree_for_cycles(sc, tree, tree_set_memq_cyclic);
  }
  set_symbols_of(sc, syms);
  tree_guard g = {tree, tree_set_memq_cyclic, 0, checked};
  return tree_set_memq_1(sc, tree, &g);
}

zv_pointer tree_set_memq_p_pp(zv_scheme *sc, zv_pointer syms, zv_pointer tree) {
  return tree_set_memq_b_7pp(sc, syms, tree) ? sc->T : sc->F;
}

zv_pointer g_tree_set_memq(zv_scheme *sc, zv_pointer args) { return tree_set_memq_p_pp(sc, car(args), cadr(args)); }

/* The variant for a literal list of symbols (see tree_set_memq_chooser): the
 * symbol list is not checked for cycles. Elements are still tested to be
 * symbols, since a literal can be changed after the call site was chosen. */
zv_pointer tree_set_memq_direct_p_pp(zv_scheme *sc, zv_pointer syms, zv_pointer tree) {
  tree_guard g = {tree, tree_set_memq_cyclic, 0, check_tree_for_cycles(sc, tree, tree_set_memq_cyclic)};
  set_symbols_of(sc, syms);
  return tree_set_memq_1(sc, tree, &g) ? sc->T : sc->F;
}

zv_pointer g_tree_set_memq_1(zv_scheme *sc, zv_pointer args) {
  return tree_set_memq_direct_p_pp(sc, car(args), cadr(args));
}

/* (quote datum) with nothing after the datum, while quote is not locally rebound. */
static bool is_plain_quote_form(zv_scheme *sc, zv_pointer p) {
  return is_pair(p) && car(p) == sc->quote_symbol && is_pair(cdr(p)) && cddr(p) == sc->nil &&
         has_flag(sc->quote_symbol, T_GLOBAL);
}

/* Every element of lst, along its cdrs while they are pairs, is a symbol;
 * false for a circular lst. */
static bool all_elements_are_symbols(zv_pointer lst) {
  zv_pointer fast = lst, slow = lst;
  for (;;) {
    for (int i = 0; i < 2; i++) {
      if (!is_pair(fast)) return true;
      if (!is_symbol(car(fast))) return false;
      fast = cdr(fast);
    }
    slow = cdr(slow);
    if (fast == slow) return false;
  }
}

zv_pointer tree_set_memq_chooser(zv_scheme *sc, zv_pointer f, int32_t, zv_pointer expr, bool) {
  if (!is_pair(expr) || !is_pair(cdr(expr))) return f;
  zv_pointer arg = cadr(expr);
  if (is_plain_quote_form(sc, arg) && is_pair(cadr(arg)) && all_elements_are_symbols(cadr(arg)))
    return sc->tree_set_memq_syms;
  return f;
}

/* ---- tree-count ---- */

/* count + occurrences of x in p. Along a list, a cdr that is x counts and
 * ends that list, and so does a cdr that is a quote form (a quote symbol in
 * the middle of a list hides the rest of it). */
static zv_int tree_count_1(zv_scheme *sc, zv_pointer x, zv_pointer p, zv_int count, tree_guard *g) {
  walk_stack w;
  for (;;) {
    for (;;) {
      if (p == x) {
        count++;
        break;
      }
      if (!is_unquoted_pair(sc, p)) break;
      walk_step(sc, g, &w);
      zv_pointer a = car(p);
      if (a == x)
        count++;
      else if (is_unquoted_pair(sc, a))
        walk_push(sc, &w, a);
      p = cdr(p);
    }
    if (w.empty()) break;
    p = walk_pop(&w).p;
  }
  w.release();
  return count;
}

zv_int tree_count(zv_scheme *sc, zv_pointer x, zv_pointer p, zv_int count) {
  tree_guard g = {p, tree_count_cyclic, 0, false};
  return tree_count_1(sc, x, p, count, &g);
}

/* The same count, given up as soon as the running count reaches top after a
 * car has been counted. Only the start of p and of each car is tested for a
 * quote form. The walk keeps the order of a recursion on cars so the early
 * result is the same: each frame holds the pair whose car is being counted. */
static zv_int tree_count_at_least_1(zv_scheme *sc, zv_pointer x, zv_pointer p, zv_int count, zv_int top,
                                    tree_guard *g) {
  walk_stack w;
  zv_pointer q = p;
  for (;;) {
    /* count q */
    if (q == x)
      count++;
    else if (is_unquoted_pair(sc, q)) {
      walk_step(sc, g, &w);
      walk_push(sc, &w, q);
      q = car(q);
      continue;
    }
    /* q is counted: go on along the list whose car it was */
    for (;;) {
      if (w.empty()) {
        w.release();
        return count;
      }
      if (count >= top) {
        w.release();
        return count;
      }
      walk_entry *e = &w.items[w.top - 1];
      zv_pointer r = cdr(e->p);
      if (r == x) {
        count++;
        w.top--;
        continue;
      }
      if (!is_pair(r)) {
        w.top--;
        continue;
      }
      walk_step(sc, g, &w);
      e->p = r;
      q = car(r);
      break;
    }
  }
}

zv_int tree_count_at_least(zv_scheme *sc, zv_pointer x, zv_pointer p, zv_int count, zv_int top) {
  tree_guard g = {p, tree_count_cyclic, 0, false};
  return tree_count_at_least_1(sc, x, p, count, top, &g);
}

[[gnu::cold]] static zv_pointer tree_count_max_error(zv_scheme *sc, zv_pointer max_count) {
  return wrong_type_arg_error_prepackaged(sc, sc->tree_count_symbol->object.sym.name, small_ints[3], max_count,
                                          sc->unused, sc->prepackaged_type_names[T_INTEGER]);
}

zv_pointer g_tree_count(zv_scheme *sc, zv_pointer args) {
  zv_pointer x = car(args), tree = cadr(args), rest = cddr(args);
  if (!is_pair(tree)) {
    if (is_pair(rest) && !is_integer(car(rest))) return tree_count_max_error(sc, car(rest));
    return make_integer(sc, (x == tree) ? 1 : 0);
  }
  tree_guard g = {tree, tree_count_cyclic, 0, check_tree_for_cycles(sc, tree, tree_count_cyclic)};
  if (!is_pair(rest)) return make_integer(sc, tree_count_1(sc, x, tree, 0, &g));
  if (!is_integer(car(rest))) return tree_count_max_error(sc, car(rest));
  return make_integer(sc, tree_count_at_least_1(sc, x, tree, 0, integer(car(rest)), &g));
}
