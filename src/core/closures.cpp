/* Closure and macro cells: making them over the current let (with tracing or
 * profiling calls when asked), their kinds' names and the parameter counts
 * cached in them, binding named macros, and the tree helpers that copy
 * bodies, strip optimizer annotations (of a body, of the forms led by a
 * rebound special form's name) and look for definers. */
#include <stdlib.h>

#include <algorithm>

#include "core/blocks.h"
#include "core/code_walks.h"
#include "core/error.h"
#include "core/heap.h"
#include "core/lets.h"
#include "core/opcodes.h"
#include "core/protect.h"
#include "core/scratch.h"
#include "core/stacks.h"
#include "data/lists.h"
#include "data/strings.h"
#include "optimizer/hooks.h"

/* ---- closures ---- */

/* The flags of a body's first pair that the optimizer leaves for its function. */
constexpr uint64_t BODY_SAFETY_FLAGS = T_SAFE_CLOSURE | T_NO_DEFAULTS | T_VERY_SAFE_CLOSURE;

static inline zv_pointer fill_closure(zv_scheme *sc, zv_pointer x, zv_pointer args, zv_pointer code, int32_t arity) {
  x->object.func.args = args;
  x->object.func.env = sc->curlet;
  x->object.func.setter = sc->F;
  x->object.func.arity = arity;
  x->object.func.own_let_depth = 0;
  x->object.func.body = code;
  return x;
}

static inline uint64_t closure_type_word(zv_pointer code, uint64_t type) {
  return type | (full_type(code) & BODY_SAFETY_FLAGS);
}

static inline uint64_t form_count_flag(zv_pointer code) {
  return is_pair(cdr(code)) ? T_CLOSURE_MULTIFORM : T_CLOSURE_ONE_FORM;
}

zv_pointer make_closure(zv_scheme *sc, zv_pointer args, zv_pointer code, uint64_t type, int32_t arity) {
  zv_pointer x = new_cell(sc, closure_type_word(code, type));
  fill_closure(sc, x, args, code, arity);
  if (!sc->debug_or_profile)
    set_flag(x, form_count_flag(code));
  else {
    gc_protect_via_stack(sc, x);
    closure_set_body(x, (sc->debug > 1) ? add_trace(sc, code) : add_profile(sc, code));
    set_flag(x, T_CLOSURE_MULTIFORM);
    gc_unprotect_via_stack(sc);
  }
  sc->capture_let_counter++;
  return x;
}

zv_pointer make_closure_unchecked(zv_scheme *sc, zv_pointer args, zv_pointer code, uint64_t type, int32_t arity) {
  zv_pointer x = new_cell_unchecked(sc, closure_type_word(code, type));
  fill_closure(sc, x, args, code, arity);
  set_flag(x, form_count_flag(code));
  sc->capture_let_counter++;
  return x;
}

/* lambda, lambda*, macro, macro*, bacro or bacro* for a closure kind. */
zv_pointer procedure_type_to_symbol(zv_scheme *sc, int32_t t) {
  switch (t) {
  case T_CLOSURE_STAR: return sc->lambda_star_symbol;
  case T_MACRO: return sc->macro_symbol;
  case T_MACRO_STAR: return sc->macro_star_symbol;
  case T_BACRO: return sc->bacro_symbol;
  case T_BACRO_STAR: return sc->bacro_star_symbol;
  default: return sc->lambda_symbol;
  }
}

/* ---- arity counts cached in the cell ---- */

int32_t closure_arity_to_int(zv_scheme *sc, zv_pointer x) {
  int32_t cached = closure_arity(x);
  if (cached != CLOSURE_ARITY_NOT_SET) return cached;
  int32_t n = 0;
  zv_pointer p = closure_args(x);
  for (; is_pair(p); p = cdr(p)) n++;
  if (p == sc->nil) {
    x->object.func.arity = n;
    return n;
  }
  if (n == 0) return -1; /* a bare rest symbol: any number, never cached */
  x->object.func.arity = -n;
  return -n;
}

void closure_star_arity_1(zv_scheme *sc, zv_pointer x, zv_pointer args) {
  if (closure_arity(x) != CLOSURE_ARITY_NOT_SET) return;
  if (args == sc->nil) {
    x->object.func.arity = 0;
    return;
  }
  if (is_symbol(args) || (is_pair(args) && has_flag(args, T_ALLOW_OTHER_KEYS))) {
    x->object.func.arity = -1;
    return;
  }
  int32_t n = 0;
  zv_pointer p = args;
  for (; is_pair(p) && car(p) != sc->rest_keyword; p = cdr(p)) n++;
  x->object.func.arity = (p == sc->nil) ? n : -1;
}

int32_t closure_star_arity_to_int(zv_scheme *sc, zv_pointer x) {
  closure_star_arity_1(sc, x, closure_args(x));
  return closure_arity(x);
}

static inline bool starts_with_call_of(zv_pointer code, zv_pointer sym) {
  return is_pair(code) && is_pair(car(code)) && car(car(code)) == sym;
}

zv_pointer add_trace(zv_scheme *sc, zv_pointer code) {
  if (starts_with_call_of(code, sc->trace_in_symbol)) return code;
  zv_pointer p = cons(sc, sc->curlet_symbol, sc->nil); /* (curlet) */
  p = cons(sc, p, sc->nil);                             /* ((curlet)) */
  p = cons_unchecked(sc, sc->trace_in_symbol, p);       /* (trace-in (curlet)) */
  return cons_unchecked(sc, p, code);
}

zv_pointer add_profile(zv_scheme *sc, zv_pointer code) {
  if (starts_with_call_of(code, sc->profile_in_symbol)) return code;
  zv_pointer n = zv_make_integer(sc, sc->profile_position);
  zv_pointer p = cons(sc, sc->curlet_symbol, sc->nil); /* (curlet) */
  p = cons(sc, p, sc->nil);                             /* ((curlet)) */
  p = cons(sc, n, p);                                   /* (N (curlet)) */
  p = cons_unchecked(sc, sc->profile_in_symbol, p);     /* (profile-in N (curlet)) */
  sc->profile_position++;
  /* Already classified: the evaluator runs the profiler's step on it directly. */
  set_flag(p, T_OPTIMIZED | T_UNSAFELY_OPT);
  set_optimize_op(p, OP_PROFILE_IN);
  return cons_unchecked(sc, p, code);
}

/* ---- macros ---- */

static uint64_t macro_type(zv_scheme *sc, opcode_t op) {
  switch (op) {
  case OP_DEFINE_MACRO_STAR:
  case OP_MACRO_STAR: return T_MACRO_STAR;
  case OP_DEFINE_BACRO:
  case OP_BACRO: return T_BACRO;
  case OP_DEFINE_BACRO_STAR:
  case OP_BACRO_STAR: return T_BACRO_STAR;
  case OP_DEFINE_EXPANSION: return is_let(sc->curlet) ? uint64_t(T_MACRO) : (T_MACRO | T_EXPANSION);
  case OP_DEFINE_EXPANSION_STAR: return is_let(sc->curlet) ? uint64_t(T_MACRO_STAR) : (T_MACRO_STAR | T_EXPANSION);
  default: return T_MACRO;
  }
}

zv_pointer make_macro(zv_scheme *sc, opcode_t op, bool named) {
  zv_pointer code = sc->code;
  uint64_t typ = macro_type(sc, op);
  zv_pointer mac = new_cell(sc, typ | T_DONT_EVAL_ARGS);
  sc->temp6 = mac;
  mac->object.func.args = named ? cdar(code) : car(code);
  mac->object.func.body = cdr(code);
  mac->object.func.setter = sc->F;
  mac->object.func.env = sc->curlet;
  mac->object.func.arity = CLOSURE_ARITY_NOT_SET;
  sc->capture_let_counter++;

  if (named) {
    zv_pointer name = caar(code);
    if ((op == OP_DEFINE_EXPANSION || op == OP_DEFINE_EXPANSION_STAR) && !is_let(sc->curlet))
      /* A top-level expansion's name carries `expansion` and nothing else but
       * its permanence (and, for a gensym, the flag that keeps it listed). */
      set_full_type(name, T_SYMBOL | T_EXPANSION | (full_type(name) & (T_UNHEAP | T_GENSYM)));
    zv_pointer slot = symbol_to_local_slot(sc, name, sc->curlet);
    if (is_slot(slot)) {
      if (sc->curlet == sc->nil && !slot_in_rootlet(slot)) add_slot_to_rootlet(sc, slot);
      slot_set_value_with_hook(sc, slot, mac);
    } else
      define_slot(sc, sc->curlet, name, mac);
    if (tree_has_definers(sc, closure_body(mac))) set_flag(name, T_DEFINER);
  }

  /* Bound before it is optimized, so a body that calls its own macro sees it.
   * A dotted body, which would lose its tail, is refused there. */
  if (typ != T_BACRO && typ != T_BACRO_STAR) {
    zv_pointer body = closure_body(mac);
    if (zv_list_length(sc, body) < 0) {
      sc->temp6 = sc->nil;
      static const char msg[] = "stray dot in function body: ~S";
      zv_error(sc, sc->syntax_error_symbol, set_elist_2(sc, wrap_string(sc, msg, sizeof(msg) - 1), body));
    }
    if (optimize_macro_body(sc, closure_args(mac), body)) clear_walk_optimizations(sc, body);
  }
  sc->temp6 = sc->nil;

  if (sc->debug > 1) {
    gc_protect_via_stack(sc, mac);
    closure_set_body(mac, add_trace(sc, closure_body(mac)));
    gc_unprotect_via_stack(sc);
  }

  if (named) {
    zv_pointer body = closure_body(mac);
    zv_pointer head = car(code);
    body->object.cons.o2.opt2 = car(head);
    set_flag(mac, T_PAIR_MACRO_SET);
    if (has_flag(head, T_LINE_NUMBER)) {
      body->object.cons.o3.opt3 = head->object.cons.o3.opt3;
      set_flag(body, T_LINE_NUMBER);
    }
  }
  return mac;
}

/* ---- walks over code trees (the walk itself is in code_walks.h) ---- */

template <typename Visit>
static bool walk_tree_pairs(zv_scheme *sc, zv_pointer tree, Visit visit) {
  cell_stack todo;
  bool failed = !cell_stack_push(&todo, tree);
  return walk_pairs_from(sc, todo, failed, visit);
}

/* Only a pair whose low halfword is exactly `optimized` loses its
 * annotation, and not when it holds an unchecked (odd HOP_) code. */
static inline void clear_optimization_of(zv_pointer x) {
  if (low_type_bits(x) == OPTIMIZED_PAIR_SFLAG && !is_hop_twin(optimize_op(x))) {
    x->tf.sflag = T_PAIR;
    set_optimize_op(x, OP_UNOPT);
  }
}

void clear_all_optimizations(zv_scheme *sc, zv_pointer p) {
  if (!is_pair(p)) return;
  walk_tree_pairs(sc, p, [](zv_pointer x) {
    clear_optimization_of(x);
    return false;
  });
}

void clear_walk_optimizations(zv_scheme *sc, zv_pointer p) {
  if (!is_pair(p)) return;
  walk_tree_pairs(sc, p, [](zv_pointer x) {
    clear_optimization_of(x);
    clear_flag(x, T_HAS_FX | T_HAS_GX);
    return false;
  });
}

void clear_all_annotations(zv_scheme *sc, zv_pointer p) {
  if (!is_pair(p)) return;
  walk_tree_pairs(sc, p, clear_annotations_of);
}

/* A frame that resumes inside a form it has started: any but the begin,
 * eval and let-temporarily-body frames, whose code has not started yet. */
static inline bool frame_runs_its_code(zv_pointer *e) {
  opcode_t op = word_to_op(e[3]);
  return is_pair(e[0]) && op != OP_BEGIN_NO_HOOK && op != OP_BEGIN_HOOK && op != OP_EVAL && op != OP_LET_TEMP_INIT2;
}

bool clear_annotations_not_running(zv_scheme *sc, zv_pointer body) {
  if (!is_pair(body)) return false;
  /* The forms that frames run are marked as if already walked, so the walk
   * passes them by; sorted, they tell whether the walk met one. */
  cell_stack running;
  for (zv_pointer *e = sc->stack_start; e < sc->stack_end; e += FRAME_WORDS)
    if (frame_runs_its_code(e) && !has_flag(e[0], T_TREE_COLLECTED)) {
      if (!cell_stack_push(&running, e[0])) {
        for (size_t i = 0; i < running.top; i++) clear_flag(running.items[i], T_TREE_COLLECTED);
        cell_stack_free(&running);
        out_of_memory_error(sc, "a code walk");
      }
      set_flag(e[0], T_TREE_COLLECTED);
    }
  std::sort(running.items, running.items + running.top);
  auto is_running = [&running](zv_pointer p) {
    return is_pair(p) && has_flag(p, T_TREE_COLLECTED) &&
           std::binary_search(running.items, running.items + running.top, p);
  };
  bool kept = is_running(body);
  cell_stack todo;
  bool failed = !cell_stack_push(&todo, body);
  walk_pairs_core(todo, failed, [&](zv_pointer x) {
    if (is_running(car(x)) || is_running(cdr(x))) kept = true;
    return clear_annotations_of(x);
  });
  for (size_t i = 0; i < running.top; i++) clear_flag(running.items[i], T_TREE_COLLECTED);
  cell_stack_free(&running);
  if (failed) out_of_memory_error(sc, "a code walk");
  return kept;
}

void advance_code_epoch(zv_scheme *sc) {
  sc->code_epoch++;
  set_operand_values(sc, sc->operand_values);
  strip_code_at_new_epoch(sc);
}

/* A body walked at the code epoch is not walked again: it was the entry
 * epoch that told it apart, while several values wait. */
void refresh_closure_body(zv_scheme *sc, zv_pointer f) {
  if (body_epoch(closure_body(f)) != sc->code_epoch) rewalk_closure_body(sc, f);
}

/* ---- forms led by a rebound special form's name ---- */

/* p is led by sym, or one of its first elements is, or one of theirs: the
 * operation of a form, or the fx function of a holder, may have been chosen
 * for a form led by sym as that special form (an if whose test is an and
 * runs the and's clauses itself; a cond clause holds its test). */
static bool reaches_form_led_by(zv_pointer p, zv_pointer sym, int depth) {
  if (car(p) == sym) return true;
  if (depth == 0) return false;
  int n = 0;
  for (zv_pointer q = p; is_pair(q) && n < 16; q = cdr(q), n++)
    if (is_pair(car(q)) && reaches_form_led_by(car(q), sym, depth - 1)) return true;
  return false;
}

static void unclassify_if_led_by(zv_pointer p, zv_pointer sym) {
  if (has_flag(p, T_SYNTACTIC | T_OPTIMIZED) && reaches_form_led_by(p, sym, 2)) {
    /* a call of an in-place lambda is classified again too: lambda may be the name */
    set_optimize_op(p, OP_UNOPT);
    clear_flag(p, ANNOTATION_FLAGS);
  } else if (has_flag(p, T_HAS_FX | T_HAS_GX) && is_pair(car(p)) && reaches_form_led_by(car(p), sym, 2))
    evaluate_holder_afresh(p);
}

/* A form is not reachable from its special form's name, and the name is
 * rebound rarely: every pair of the heap is looked at, and the bodies of the
 * functions that were moved out of it (top-level definitions). */
static void unclassify_forms_led_by(zv_scheme *sc, zv_pointer sym) {
  cell_stack todo;
  bool failed = false;
  zv_cell **heap = sc->heap;
  for (int64_t i = 0; i < sc->heap_size && !failed; i++) {
    zv_pointer p = heap[i];
    if (type(p) == T_PAIR)
      unclassify_if_led_by(p, sym);
    else if (has_closure_let(p)) {
      if (is_pair(closure_body(p)) && is_unheap(closure_body(p))) failed = !cell_stack_push(&todo, closure_body(p));
      if (is_pair(closure_args(p)) && is_unheap(closure_args(p)) && !failed)
        failed = !cell_stack_push(&todo, closure_args(p)); /* lambda* defaults */
    }
  }
  walk_pairs_from(sc, todo, failed, [sym](zv_pointer p) {
    unclassify_if_led_by(p, sym);
    return false;
  });
}

void mark_symbol_local_first(zv_scheme *sc, zv_pointer sym) {
  const uint64_t t = full_type(sym);
  if (t & T_SYNTACTIC) unclassify_forms_led_by(sc, sym);
  set_full_type(sym, (t | T_LOCAL) & ~(T_SYNTACTIC | T_DONT_EVAL_ARGS | T_GLOBAL));
}

void note_code_binding_change(zv_scheme *sc, zv_pointer sym, zv_pointer old_value) {
  if (type(old_value) == T_SYNTAX) unclassify_forms_led_by(sc, sym);
  advance_code_epoch(sc);
}

static inline bool is_definer(zv_pointer p) { return is_symbol(p) && has_flag(p, T_DEFINER); }

bool tree_has_definers(zv_scheme *sc, zv_pointer tree) {
  if (!is_pair(tree)) return is_definer(tree);
  return walk_tree_pairs(sc, tree, [](zv_pointer x) { return is_definer(car(x)) || is_definer(cdr(x)); });
}

/* ---- copying trees ---- */

/* A copy of a non-cyclic tree's pairs: a car that is a pair and not a quote
 * form is copied, and so is a cdr that is a pair (with_type: unless it is a
 * quote form). Each cdr chain is copied by a loop and the cars waiting to be
 * copied are kept on an explicit stack, so no depth of nesting recurses.
 * Counting only, it returns the number of pairs the copy makes as an integer
 * in place of the copy. */
template <bool with_type, bool count_only>
static zv_pointer copy_tree_1(zv_scheme *sc, zv_pointer tree, zv_int *count) {
  cell_stack todo;
  auto copies_car = [sc](zv_pointer a) { return is_pair(a) && car(a) != sc->quote_symbol; };
  auto copies_cdr = [sc](zv_pointer d) { return is_pair(d) && !(with_type && car(d) == sc->quote_symbol); };
  auto make_pair = [sc](zv_pointer model, zv_pointer a) {
    return with_type ? cons_unchecked_with_type(sc, model, a, sc->nil) : cons_unchecked(sc, a, sc->nil);
  };

  zv_int pairs = 0;
  zv_pointer result = nullptr;
  zv_pointer src = tree;  /* the chain being copied */
  zv_pointer dest = nullptr; /* the new pair whose car receives it, null for the root */
  for (;;) {
    zv_pointer head = nullptr, last = nullptr, q = src;
    do {
      pairs++;
      if (!count_only) {
        zv_pointer np = make_pair(q, car(q));
        if (last)
          set_cdr(last, np);
        else
          head = np;
        last = np;
      }
      if (copies_car(car(q)) && !cell_stack_push(&todo, count_only ? car(q) : last)) {
        cell_stack_free(&todo);
        out_of_memory_error(sc, "a tree copy");
      }
      q = cdr(q);
    } while (copies_cdr(q));
    if (!count_only) {
      set_cdr(last, q);
      if (dest)
        set_car(dest, head);
      else
        result = head;
    }
    if (todo.top == 0) break;
    zv_pointer next = todo.items[--todo.top];
    if (count_only)
      src = next;
    else {
      dest = next;
      src = car(next); /* still the old car: replaced by its copy above */
    }
  }
  cell_stack_free(&todo);
  *count = pairs;
  return count_only ? nullptr : result;
}

zv_pointer copy_tree(zv_scheme *sc, zv_pointer tree) {
  zv_int n;
  return copy_tree_1<false, false>(sc, tree, &n);
}

zv_pointer copy_tree_with_type(zv_scheme *sc, zv_pointer tree) {
  zv_int n;
  return copy_tree_1<true, false>(sc, tree, &n);
}

zv_pointer copy_body(zv_scheme *sc, zv_pointer p) {
  sc->w = p;
  if (tree_is_cyclic(sc, p)) {
    static const char msg[] = "copy: tree is cyclic: ~S";
    zv_error(sc, sc->wrong_type_arg_symbol, set_elist_2(sc, wrap_string(sc, msg, sizeof(msg) - 1), p));
  }
  if (!is_pair(p)) {
    sc->w = sc->nil;
    return p;
  }
  /* Twice the leaves usually covers the pairs; a tree of empty lists has
   * more pairs than leaves, so the exact count decides when it is larger. */
  bool with_type = sc->safety > 0;
  zv_int pairs = 0;
  if (with_type)
    copy_tree_1<true, true>(sc, p, &pairs);
  else
    copy_tree_1<false, true>(sc, p, &pairs);
  zv_int room = 2 * tree_len(sc, p);
  check_free_heap_size(sc, (pairs > room) ? pairs : room);
  zv_pointer copy = with_type ? copy_tree_with_type(sc, p) : copy_tree(sc, p);
  sc->w = sc->nil;
  return copy;
}

/* ---- length of an open closure ---- */

int32_t closure_length(zv_scheme *sc, zv_pointer e) {
  zv_pointer length_func = find_method(sc, closure_let(e), sc->length_symbol);
  if (length_func == sc->undefined) return -1;
  zv_pointer n = apply_method(sc, length_func, sc->length_symbol, set_plist_1(sc, e));
  return is_integer(n) ? int32_t(n->object.number.integer_value) : 0;
}
