/* Pairs and lists: making pairs, the car/cdr family, list predicates and
 * lengths, list construction and copying, signature lists, the cache of
 * reusable argument lists, the C apply helpers and the tree functions. */
#ifndef ZV_DATA_LISTS_H
#define ZV_DATA_LISTS_H

#include <stdint.h>

#include "core/cell.h"
#include "core/heap.h"
#include "core/scheme.h"

/* ---- making pairs ---- */

/* Type word of a heap pair: T_PAIR with safe-procedure (bit 21). */
constexpr uint64_t HEAP_PAIR_TYPE = T_PAIR | T_SAFE_PROCEDURE;
static_assert(HEAP_PAIR_TYPE == 0x200001, "heap pair type word");
/* Type word of a permanent pair: T_PAIR, immutable, unheap. */
constexpr uint64_t PERMANENT_PAIR_TYPE = T_PAIR | T_IMMUTABLE | T_UNHEAP;
static_assert(PERMANENT_PAIR_TYPE == 0x4000000001000001ULL, "permanent pair type word");
/* What cons_unchecked_with_type keeps of its model's type word. */
constexpr uint64_t PAIR_MODEL_MASK = TYPE_MASK | T_SAFE_PROCEDURE | T_IMMUTABLE;
static_assert(PAIR_MODEL_MASK == 0x12000FF, "model mask");

/* A heap pair (a . b) from the checking allocation, which may collect
 * first: a and b must already be reachable by the collector. */
inline zv_pointer cons(zv_scheme *sc, zv_pointer a, zv_pointer b) {
  zv_pointer x = new_heap_cell(sc);
  set_full_type(x, HEAP_PAIR_TYPE);
  x->object.cons.car = a;
  x->object.cons.cdr = b;
  return x;
}

/* The same pair without the collector trigger test: only within the free
 * margin a previous checking allocation (or check_free_heap_size) left. */
inline zv_pointer cons_unchecked(zv_scheme *sc, zv_pointer a, zv_pointer b) {
  zv_pointer x = new_heap_cell_unchecked(sc);
  set_full_type(x, HEAP_PAIR_TYPE);
  x->object.cons.car = a;
  x->object.cons.cdr = b;
  return x;
}

/* As cons_unchecked, with the model pair's type byte, safe-procedure and
 * immutable bits (used when copying closure bodies). */
inline zv_pointer cons_unchecked_with_type(zv_scheme *sc, zv_pointer model, zv_pointer a, zv_pointer b) {
  zv_pointer x = new_heap_cell_unchecked(sc);
  set_full_type(x, full_type(model) & PAIR_MODEL_MASK);
  x->object.cons.car = a;
  x->object.cons.cdr = b;
  return x;
}

/* A pair outside the heap, never collected or swept. */
inline zv_pointer permanent_cons(zv_scheme *sc, zv_pointer a, zv_pointer b, uint64_t type_word) {
  zv_pointer x = alloc_pointer(sc);
  set_full_type(x, type_word);
  x->object.cons.car = a;
  x->object.cons.cdr = b;
  return x;
}

inline zv_pointer cadr(zv_pointer p) { return car(cdr(p)); }
inline zv_pointer cddr(zv_pointer p) { return cdr(cdr(p)); }
inline zv_pointer caar(zv_pointer p) { return car(car(p)); }
inline zv_pointer cdar(zv_pointer p) { return cdr(car(p)); }
inline zv_pointer caddr(zv_pointer p) { return car(cdr(cdr(p))); }
inline zv_pointer cdddr(zv_pointer p) { return cdr(cdr(cdr(p))); }
inline zv_pointer caadr(zv_pointer p) { return car(car(cdr(p))); }
inline zv_pointer cadddr(zv_pointer p) { return car(cdr(cdr(cdr(p)))); }

/* ---- the car/cdr family as built-ins ---- */

/* The 28 compositions: X(name, steps in the order they are taken, typed variant?). */
#define ZV_CXR_ACCESSORS(X)                                                    \
  X(caar, "aa", 1)                                                            \
  X(cadr, "da", 1)                                                            \
  X(cdar, "ad", 1)                                                            \
  X(cddr, "dd", 1)                                                            \
  X(caaar, "aaa", 1)                                                          \
  X(caadr, "daa", 1)                                                          \
  X(cadar, "ada", 1)                                                          \
  X(caddr, "dda", 1)                                                          \
  X(cdaar, "aad", 1)                                                          \
  X(cdadr, "dad", 1)                                                          \
  X(cddar, "add", 1)                                                          \
  X(cdddr, "ddd", 1)                                                          \
  X(caaaar, "aaaa", 0)                                                        \
  X(caaadr, "daaa", 0)                                                        \
  X(caadar, "adaa", 0)                                                        \
  X(caaddr, "ddaa", 1)                                                        \
  X(cadaar, "aada", 0)                                                        \
  X(cadadr, "dada", 1)                                                        \
  X(caddar, "adda", 1)                                                        \
  X(cadddr, "ddda", 1)                                                        \
  X(cdaaar, "aaad", 0)                                                        \
  X(cdaadr, "daad", 0)                                                        \
  X(cdadar, "adad", 0)                                                        \
  X(cdaddr, "ddad", 0)                                                        \
  X(cddaar, "aadd", 0)                                                        \
  X(cddadr, "dadd", 0)                                                        \
  X(cdddar, "addd", 0)                                                        \
  X(cddddr, "dddd", 0)

zv_pointer g_cons(zv_scheme *sc, zv_pointer args);
zv_pointer g_car(zv_scheme *sc, zv_pointer args);
zv_pointer g_cdr(zv_scheme *sc, zv_pointer args);
zv_pointer g_set_car(zv_scheme *sc, zv_pointer args);
zv_pointer g_set_cdr(zv_scheme *sc, zv_pointer args);
zv_pointer cons_p_pp(zv_scheme *sc, zv_pointer p1, zv_pointer p2);
zv_pointer car_p_p(zv_scheme *sc, zv_pointer p);
zv_pointer cdr_p_p(zv_scheme *sc, zv_pointer p);
zv_pointer set_car_p_pp(zv_scheme *sc, zv_pointer p, zv_pointer v);
zv_pointer set_cdr_p_pp(zv_scheme *sc, zv_pointer p, zv_pointer v);

#define ZV_CXR_DECL(name, steps, typed) zv_pointer g_##name(zv_scheme *sc, zv_pointer args);
ZV_CXR_ACCESSORS(ZV_CXR_DECL)
#undef ZV_CXR_DECL
zv_pointer caar_p_p(zv_scheme *sc, zv_pointer p);
zv_pointer cadr_p_p(zv_scheme *sc, zv_pointer p);
zv_pointer cdar_p_p(zv_scheme *sc, zv_pointer p);
zv_pointer cddr_p_p(zv_scheme *sc, zv_pointer p);
zv_pointer caaar_p_p(zv_scheme *sc, zv_pointer p);
zv_pointer caadr_p_p(zv_scheme *sc, zv_pointer p);
zv_pointer cadar_p_p(zv_scheme *sc, zv_pointer p);
zv_pointer caddr_p_p(zv_scheme *sc, zv_pointer p);
zv_pointer cdaar_p_p(zv_scheme *sc, zv_pointer p);
zv_pointer cdadr_p_p(zv_scheme *sc, zv_pointer p);
zv_pointer cddar_p_p(zv_scheme *sc, zv_pointer p);
zv_pointer cdddr_p_p(zv_scheme *sc, zv_pointer p);
zv_pointer caaddr_p_p(zv_scheme *sc, zv_pointer p);
zv_pointer cadadr_p_p(zv_scheme *sc, zv_pointer p);
zv_pointer caddar_p_p(zv_scheme *sc, zv_pointer p);
zv_pointer cadddr_p_p(zv_scheme *sc, zv_pointer p);

/* list-ref with the literal index 0, 1 or 2 (args = (list index)). */
zv_pointer g_list_ref_at_0(zv_scheme *sc, zv_pointer args);
zv_pointer g_list_ref_at_1(zv_scheme *sc, zv_pointer args);
zv_pointer g_list_ref_at_2(zv_scheme *sc, zv_pointer args);

/* ---- list predicates and lengths ---- */

/* A pair or (). */
inline bool is_list_b(zv_pointer p) { return type(p) == T_PAIR || type(p) == T_NIL; }

/* Pairs from a up to the first non-pair. No cycle check: a must be known
 * acyclic (built by the caller, checked by zv_is_proper_list, or checked code). */
inline zv_int proper_list_length(zv_pointer a) {
  zv_int i = 0;
  for (; is_pair(a); a = cdr(a)) i++;
  return i;
}

/* The same count; *end_out gets the first non-pair reached. */
inline zv_int proper_list_length_with_end(zv_pointer a, zv_pointer *end_out) {
  zv_int i = 0;
  for (; is_pair(a); a = cdr(a)) i++;
  *end_out = a;
  return i;
}

/* Exact-shape tests: a proper list of exactly 1, 2 or 3 elements. */
inline bool is_proper_list_1(zv_scheme *sc, zv_pointer p) {
  return is_pair(p) && cdr(p) == sc->nil;
}
inline bool is_proper_list_2(zv_scheme *sc, zv_pointer p) {
  return is_pair(p) && is_pair(cdr(p)) && cddr(p) == sc->nil;
}
inline bool is_proper_list_3(zv_scheme *sc, zv_pointer p) {
  return is_pair(p) && is_pair(cdr(p)) && is_pair(cddr(p)) && cdddr(p) == sc->nil;
}

zv_pointer g_is_pair(zv_scheme *sc, zv_pointer args);
zv_pointer g_is_list(zv_scheme *sc, zv_pointer args);
zv_pointer g_is_proper_list(zv_scheme *sc, zv_pointer args);
zv_pointer is_pair_p_p(zv_scheme *sc, zv_pointer p);
zv_pointer is_proper_list_p_p(zv_scheme *sc, zv_pointer p);

/* ---- list construction and copying ---- */

zv_pointer make_list(zv_scheme *sc, zv_int len, zv_pointer init);
/* The length check of make-list for a list of len elements that a C entry
 * (named caller, len its arg_n-th argument) is asked to make: above
 * (*zv* 'max-list-length) it raises out-of-range "it is too large", before
 * anything is allocated. Null when len may be made, else the error's result. */
zv_pointer refuse_list_length(zv_scheme *sc, zv_pointer caller, zv_int arg_n, zv_int len);
zv_pointer make_big_list(zv_scheme *sc, zv_int len, zv_pointer init);
/* make_list, also kept in temp6 while the caller fills it. */
zv_pointer protected_make_list(zv_scheme *sc, zv_int len, zv_pointer init);
/* A fresh copy of the pairs of lst up to the first non-pair cdr (a dotted
 * tail is dropped). lst must not be circular. */
zv_pointer copy_proper_list(zv_scheme *sc, zv_pointer lst);
/* A fresh copy of the pair a's list of any shape: proper, dotted (same
 * tail) or circular (same cycle). Leaves the source's flags untouched. */
zv_pointer copy_any_list(zv_scheme *sc, zv_pointer a);
/* The evaluator's copy of an argument list: syntax-error on a dotted list. */
zv_pointer copy_proper_list_with_arglist_error(zv_scheme *sc, zv_pointer lst);
/* Warns about elements that are not valid cells. */
void check_list_validity(zv_scheme *sc, const char *caller, zv_pointer lst);
/* a with b attached after its last pair; b when a is (). a must be proper. */
zv_pointer append_in_place(zv_scheme *sc, zv_pointer a, zv_pointer b);
/* Reverses a proper list destructively; term becomes the cdr of its old
 * first pair. Returns the old last pair, or term when list is (). */
zv_pointer reverse_in_place_unchecked(zv_scheme *sc, zv_pointer term, zv_pointer list);
zv_pointer proper_list_reverse_in_place(zv_scheme *sc, zv_pointer list);
/* A fresh reversed copy of the proper list a followed by b (b when a is ()). */
zv_pointer revappend(zv_scheme *sc, zv_pointer a, zv_pointer b);
/* The list case of append. */
zv_pointer g_list_append(zv_scheme *sc, zv_pointer args);

zv_pointer g_make_list(zv_scheme *sc, zv_pointer args);
zv_pointer make_list_p_pp(zv_scheme *sc, zv_pointer n, zv_pointer init);
zv_pointer g_list(zv_scheme *sc, zv_pointer args);
zv_pointer g_list_0(zv_scheme *sc, zv_pointer args);
zv_pointer g_list_1(zv_scheme *sc, zv_pointer args);
zv_pointer g_list_2(zv_scheme *sc, zv_pointer args);
zv_pointer g_list_3(zv_scheme *sc, zv_pointer args);
zv_pointer g_list_4(zv_scheme *sc, zv_pointer args);
zv_pointer list_p_p(zv_scheme *sc, zv_pointer p1);
zv_pointer list_p_pp(zv_scheme *sc, zv_pointer p1, zv_pointer p2);
zv_pointer list_p_ppp(zv_scheme *sc, zv_pointer p1, zv_pointer p2, zv_pointer p3);
/* The chooser of list: the fixed-arity record for 0 to 4 arguments. */
zv_pointer list_chooser(zv_scheme *sc, zv_pointer f, int32_t args, zv_pointer expr, bool ops);

/* ---- signature lists ---- */

/* A permanent list of len () elements; () when len < 1. */
zv_pointer permanent_list(zv_scheme *sc, zv_int len);

/* ---- reusable argument lists ---- */

/* Cached permanent argument lists exist for lengths 1 to 63. */
constexpr int32_t NUM_SAFE_LISTS = 64;
constexpr int32_t NUM_PREMADE_SAFE_LISTS = 8; /* lengths 1..7 are made at start-up */

/* Start-up: entry 0 and 8..63 (), entries 1..7 made now, none in use. */
void init_safe_lists(zv_scheme *sc);
zv_pointer safe_list_if_possible(zv_scheme *sc, zv_int n);
zv_pointer make_safe_list(zv_scheme *sc, zv_int n);
zv_pointer safe_list_1(zv_scheme *sc);
zv_pointer safe_list_2(zv_scheme *sc);

inline bool safe_list_is_in_use(zv_pointer lst) { return is_pair(lst) && has_flag(lst, T_IN_USE); }

/* Where an error lands with the stack at depth: releases the cached lists
 * lent by frames above it, which the unwinding skipped past. */
void release_safe_lists_above(zv_scheme *sc, int64_t depth);

/* The release step of the protocol for a cached (permanent) list: clears
 * its in-use bit and forgets it as the list last handed out. A fresh heap
 * list (or () for length 0) needs no release here; its protect frame is the
 * caller's. */
inline void release_safe_list(zv_scheme *sc, zv_pointer lst) {
  if (is_pair(lst) && is_unheap(lst)) {
    clear_flag(lst, T_IN_USE);
    sc->current_safe_list = 0;
  }
}

/* ---- tree functions ---- */

/* Releases the cycle check's array (interpreter teardown). */
void free_tree_pointers(zv_scheme *sc);
/* True when some pair of tree can be reached again through cdrs and the
 * cars that are not quote forms. Leaves no marks behind. */
bool tree_is_cyclic(zv_scheme *sc, zv_pointer tree);
/* Leaves of p: () 0; another atom or a quote form 1; see tree-leaves. */
zv_int tree_len(zv_scheme *sc, zv_pointer p);
/* count plus the occurrences of x in p; _at_least stops once it reaches top. */
zv_int tree_count(zv_scheme *sc, zv_pointer x, zv_pointer p, zv_int count);
zv_int tree_count_at_least(zv_scheme *sc, zv_pointer x, zv_pointer p, zv_int count, zv_int top);
/* Whether tree holds a member of the current symbol set outside quote forms. */
bool tree_set_memq(zv_scheme *sc, zv_pointer tree);
bool pair_set_memq(zv_scheme *sc, zv_pointer tree);

zv_pointer g_tree_is_cyclic(zv_scheme *sc, zv_pointer args);
zv_pointer g_tree_leaves(zv_scheme *sc, zv_pointer args);
zv_pointer g_tree_memq(zv_scheme *sc, zv_pointer args);
zv_pointer g_tree_set_memq(zv_scheme *sc, zv_pointer args);
zv_pointer g_tree_set_memq_1(zv_scheme *sc, zv_pointer args);
zv_pointer g_tree_count(zv_scheme *sc, zv_pointer args);
zv_int tree_leaves_i_7p(zv_scheme *sc, zv_pointer p);
zv_pointer tree_leaves_p_p(zv_scheme *sc, zv_pointer p);
bool tree_set_memq_b_7pp(zv_scheme *sc, zv_pointer syms, zv_pointer tree);
zv_pointer tree_set_memq_p_pp(zv_scheme *sc, zv_pointer syms, zv_pointer tree);
zv_pointer tree_set_memq_direct_p_pp(zv_scheme *sc, zv_pointer syms, zv_pointer tree);
zv_pointer tree_set_memq_chooser(zv_scheme *sc, zv_pointer f, int32_t args, zv_pointer expr, bool ops);

/* ---- list access by position, association lists, membership ---- */

/* list-ref's core for a pair lst: the element at index ind (checked). */
zv_pointer list_ref_1(zv_scheme *sc, zv_pointer lst, zv_pointer ind);
/* obj indexed by the first of several indices (first finds that element:
 * list_ref_1, hash_table_ref, let_ref), then the element by the rest. caller
 * names the built-in (list-ref, hash-table-ref) in errors; nullptr stands for
 * an implicit index, whose errors are implicit_index_checked's. first may run
 * Scheme code (an open object's method, a let's fallback, a table's equality
 * function) whose own calls can refill a list an optimized call site lent,
 * so the indices are read from a copy, held on the stack meanwhile (unless
 * the first lookup surely runs no Scheme code). */
zv_pointer ref_with_indices(zv_scheme *sc, zv_pointer caller, zv_pointer obj, zv_pointer indices,
                            zv_pointer (*first)(zv_scheme *sc, zv_pointer seq, zv_pointer index));
/* list-set!'s core: args = (index ... value), pos the position of its first index. */
zv_pointer g_list_set_1(zv_scheme *sc, zv_pointer lst, zv_pointer args, zv_int pos);
zv_pointer g_list_ref(zv_scheme *sc, zv_pointer args);
zv_pointer g_list_set(zv_scheme *sc, zv_pointer args);
zv_pointer g_list_tail(zv_scheme *sc, zv_pointer args);
zv_pointer list_ref_p_pp(zv_scheme *sc, zv_pointer lst, zv_pointer ind);
zv_pointer list_ref_p_pi(zv_scheme *sc, zv_pointer lst, zv_int index);
/* For a lst known to be a pair. */
zv_pointer list_ref_p_pi_unchecked(zv_scheme *sc, zv_pointer lst, zv_int index);
zv_pointer list_set_p_pip(zv_scheme *sc, zv_pointer lst, zv_int index, zv_pointer val);
/* For a lst known to be a pair; the immutable flag is not tested. */
zv_pointer list_set_p_pip_unchecked(zv_scheme *sc, zv_pointer lst, zv_int index, zv_pointer val);
zv_pointer list_tail_p_pp(zv_scheme *sc, zv_pointer lst, zv_pointer ind);

zv_pointer g_assq(zv_scheme *sc, zv_pointer args);
zv_pointer g_assv(zv_scheme *sc, zv_pointer args);
zv_pointer g_assoc(zv_scheme *sc, zv_pointer args);
zv_pointer assq_p_pp(zv_scheme *sc, zv_pointer obj, zv_pointer x);
zv_pointer assv_p_pp(zv_scheme *sc, zv_pointer obj, zv_pointer x);
zv_pointer assoc_p_pp(zv_scheme *sc, zv_pointer obj, zv_pointer x);

zv_pointer g_memq(zv_scheme *sc, zv_pointer args);
zv_pointer g_memv(zv_scheme *sc, zv_pointer args);
zv_pointer g_member(zv_scheme *sc, zv_pointer args);
zv_pointer memq_p_pp(zv_scheme *sc, zv_pointer obj, zv_pointer x);
zv_pointer memv_p_pp(zv_scheme *sc, zv_pointer obj, zv_pointer x);
zv_pointer member_p_pp(zv_scheme *sc, zv_pointer obj, zv_pointer x);

/* memq over a quoted list of the length its name says (memq_2: two
 * elements, memq_3/memq_4: a multiple of 3/4; the g_ bodies: as named, and
 * g_memq_any any length). They give memq's answer whatever the list became. */
zv_pointer memq_2_p_pp(zv_scheme *sc, zv_pointer obj, zv_pointer x);
zv_pointer memq_3_p_pp(zv_scheme *sc, zv_pointer obj, zv_pointer x);
zv_pointer memq_4_p_pp(zv_scheme *sc, zv_pointer obj, zv_pointer x);
zv_pointer g_memq_2(zv_scheme *sc, zv_pointer args);
zv_pointer g_memq_3(zv_scheme *sc, zv_pointer args);
zv_pointer g_memq_4(zv_scheme *sc, zv_pointer args);
zv_pointer g_memq_any(zv_scheme *sc, zv_pointer args);
zv_pointer g_list_set_i(zv_scheme *sc, zv_pointer args);

/* Choosers of memq (by the length of a quoted list), member and assoc (an
 * eq? or eqv? third argument), list-set! and list-ref (a literal index). */
zv_pointer memq_chooser(zv_scheme *sc, zv_pointer f, int32_t args, zv_pointer expr, bool ops);
zv_pointer member_chooser(zv_scheme *sc, zv_pointer f, int32_t args, zv_pointer expr, bool ops);
zv_pointer assoc_chooser(zv_scheme *sc, zv_pointer f, int32_t args, zv_pointer expr, bool ops);
zv_pointer list_set_chooser(zv_scheme *sc, zv_pointer f, int32_t args, zv_pointer expr, bool ops);
zv_pointer list_ref_chooser(zv_scheme *sc, zv_pointer f, int32_t args, zv_pointer expr, bool ops);


#endif
