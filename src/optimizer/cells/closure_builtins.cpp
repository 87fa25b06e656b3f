/* The fast paths of the built-ins that take a closure: sort!'s closure
 * comparators, member and assoc with a two-parameter closure, and map and
 * for-each over a closure of one or two parameters. Each compiles the body
 * once per call, in a let of its own over the closure's let whose parameter
 * slots it rewrites per element, and runs the chain while holding it, so
 * that nothing the body runs can compile over it. Each walks its sequence
 * exactly as the general path's steps do (the same elements, the same
 * cycle checks, the same comparisons in the same order), so results,
 * errors and the number of runs agree with the optimizer off. When the
 * body does not compile the built-in takes its general path.
 *
 * While a begin hook is set, no path is taken. A path whose body may run
 * code of the program or the host (cell_chain_may_run_code) makes each
 * call of the closure a pass of the loops' tick (eval.h): once the tick
 * finds a hook set, every later call is the general application, which
 * runs the hook of the call and of the body's steps (sort_cells_natively's
 * comparisons do so too). A body that computes with built-ins only cannot
 * set a hook, and its calls make no tick. */
#include "core/cell.h"
#include "core/lets.h"
#include "core/protect.h"
#include "core/scratch.h"
#include "core/stacks.h"
#include "core/symbols.h"
#include "data/chars.h"
#include "data/closure_paths.h"
#include "data/lists.h"
#include "data/numbers.h"
#include "data/strings.h"
#include "data/vectors.h"
#include "eval/c_functions.h"
#include "eval/eval.h"
#include "eval/sort_steps.h"
#include "eval/values.h"
#include "io/ports.h"
#include "optimizer/cells/cells.h"
#include "optimizer/families.h"
#include "optimizer/hooks.h"

/* ---- common steps ---- */

/* zv_bool_optimize builds boolean cells, or an object chain under p_to_b. */
static inline bool bool_chains_on() { return family_on(FAMILY_COMPILED_BOOLEAN) || family_on(FAMILY_COMPILED_OBJECT); }

/* f's parameter list is exactly two plain symbols that may be bound. */
static bool two_parameters(zv_scheme *sc, zv_pointer f, zv_pointer *p1, zv_pointer *p2) {
  zv_pointer a = closure_args(f);
  if (!is_pair(a) || !is_pair(cdr(a)) || !is_null(cddr(a))) return false;
  *p1 = car(a);
  *p2 = cadr(a);
  return is_symbol(*p1) && is_symbol(*p2) && !is_constant_symbol(sc, *p1) && !is_constant_symbol(sc, *p2);
}

/* The value sym has in e, or null when it is unbound there. */
static inline zv_pointer value_in(zv_pointer sym, zv_pointer e) {
  zv_pointer slot = lookup_slot_from(sym, e);
  return is_slot(slot) ? slot_value(slot) : nullptr;
}

/* The holder of what a body of `forms` forms computes: the body itself for
 * one form, else a new ((begin . body)), when begin means the special form
 * in the closure's let e; null otherwise. */
static zv_pointer body_holder(zv_scheme *sc, zv_pointer body, zv_int forms, zv_pointer e) {
  if (forms == 1) return body;
  zv_pointer b = value_in(sc->begin_symbol, e);
  if (!b || b != builtin_value(sc->begin_symbol)) return nullptr;
  sc->w = cons(sc, sc->begin_symbol, body);
  zv_pointer holder = cons(sc, sc->w, sc->nil);
  sc->w = sc->unused;
  return holder;
}

namespace {
/* The registers a loop may leave changed: a run that bails evaluates its
 * expression through a nested evaluator. */
struct saved_registers {
  zv_pointer code, args, curlet;
};
} // namespace

static inline saved_registers save_registers(zv_scheme *sc) { return {sc->code, sc->args, sc->curlet}; }
static inline void restore_registers(zv_scheme *sc, const saved_registers &r) {
  sc->code = r.code;
  sc->args = r.args;
  sc->curlet = r.curlet;
}

/* The built-in that took one of these paths may still read, or keep alive
 * only through, the argument list it was lent while the closure's body
 * runs: the body's run counts as one that C code started (eval_runs, see
 * eval in eval.h), so that a (gc) in it leaves the call lists alone. A jump
 * out of the body puts the count back. */
static inline void enter_body(zv_scheme *sc) { sc->eval_runs++; }
static inline void leave_body(zv_scheme *sc) { sc->eval_runs--; }

/* f applied to x (and y, when not null) as the general path applies it,
 * for a call made once the loops' tick found a begin hook set; x and y are
 * reachable otherwise (in a slot, a vector, a list). */
[[gnu::cold, gnu::noinline]] static zv_pointer hooked_call(zv_scheme *sc, zv_pointer f, zv_pointer x, zv_pointer y) {
  sc->w = y ? cons(sc, y, sc->nil) : sc->nil;
  zv_pointer args = cons(sc, x, sc->w);
  sc->w = sc->unused;
  return apply_nested(sc, f, args);
}

/* The same for a test of member's or assoc's closure f. */
[[gnu::cold, gnu::noinline]] static bool hooked_test(zv_scheme *sc, zv_pointer f, zv_pointer a, zv_pointer b) {
  return tested_value(hooked_call(sc, f, a, b)) != sc->F;
}

/* x, a list of forms, calls p1 or p2 (either may be null) somewhere in
 * it; code too large (or cyclic) for the budget counts as calling. */
static bool tree_calls(zv_pointer x, zv_pointer p1, zv_pointer p2, int32_t *budget) {
  for (; is_pair(x); x = cdr(x)) {
    if (--*budget < 0) return true;
    zv_pointer a = car(x);
    if (!is_pair(a)) continue;
    if ((p1 && car(a) == p1) || (p2 && car(a) == p2) || tree_calls(a, p1, p2, budget)) return true;
  }
  return false;
}

/* The body calls a parameter that holds a procedure (or syntax, or an
 * applicable object) as it compiles: its compiled call would keep calling
 * that callee while the parameter moves on to the next element. A call of
 * a parameter that holds data (a vector indexed, say) looks at the value
 * on every run, and stays. v1 and v2 are the values the parameters hold
 * while the body compiles; p2 may be null. */
static bool calls_parameter_callee(zv_pointer body, zv_pointer p1, zv_pointer v1, zv_pointer p2, zv_pointer v2) {
  if (optimizer_value_class(v1) != 2) p1 = nullptr;
  if (p2 && optimizer_value_class(v2) != 2) p2 = nullptr;
  if (!p1 && !p2) return false;
  int32_t budget = 1000;
  return tree_calls(body, p1, p2, &budget);
}

/* A compile that failed marks body so later calls skip it; one refused
 * because a chain runs says nothing about the body. */
static inline void note_failure(zv_scheme *sc, zv_pointer body, uint64_t mark) {
  if (!cell_chain_running(sc)) set_flag(body, mark);
}

/* ---- sort! ---- */

namespace {
/* A body (g p1 p2), (g (car p1) (car p2)) or (g (cdr p1) (cdr p2)) with g
 * a safe C function that has a typed boolean form. */
struct typed_less_t {
  zv_b_7pp_t f;
  zv_pointer accessor; /* car or cdr, or null */
  bool cdrs;
};
/* A compiled body and the parameter slots it reads. */
struct chain_less_t {
  zv_pfunc run;
  zv_pointer s1, s2;
};
} // namespace

/* car or cdr of x, or the built-in's own error (or method) for a non-pair. */
static inline zv_pointer accessed(zv_scheme *sc, const typed_less_t *t, zv_pointer x) {
  if (is_pair(x)) return t->cdrs ? cdr(x) : car(x);
  return c_function_call(t->accessor)(sc, set_plist_1(sc, x));
}

static bool typed_less(zv_scheme *sc, void *data, zv_pointer a, zv_pointer b) {
  const typed_less_t *t = static_cast<const typed_less_t *>(data);
  if (!t->accessor) return t->f(sc, a, b);
  if (is_pair(a) && is_pair(b)) return t->cdrs ? t->f(sc, cdr(a), cdr(b)) : t->f(sc, car(a), car(b));
  /* a non-pair goes to the built-in, whose method may make a new value */
  gc_hold(sc, accessed(sc, t, a));
  zv_pointer y = accessed(sc, t, b);
  zv_pointer x = gc_release(sc);
  return t->f(sc, x, y);
}

static bool chain_less(zv_scheme *sc, void *data, zv_pointer a, zv_pointer b) {
  const chain_less_t *c = static_cast<const chain_less_t *>(data);
  slot_set_value(c->s1, a);
  slot_set_value(c->s2, b);
  return c->run(sc) != sc->F;
}

/* (acc p) with acc a symbol naming, in e, the built-in car or cdr. */
static zv_pointer accessor_of(zv_pointer x, zv_pointer p, zv_pointer e, bool *cdrs) {
  if (!is_pair(x) || !is_symbol(car(x)) || !is_pair(cdr(x)) || cadr(x) != p || !is_null(cddr(x))) return nullptr;
  zv_pointer acc = value_in(car(x), e);
  if (!acc || !is_c_function(acc)) return nullptr;
  if (c_function_call(acc) != g_car && c_function_call(acc) != g_cdr) return nullptr;
  *cdrs = (c_function_call(acc) == g_cdr);
  return acc;
}

/* The comparisons a single call of a typed boolean function makes: its
 * head and the accessors are looked up in the closure's let, where the
 * body's call finds them (the parameters shadow none of them). */
static bool typed_comparator(zv_pointer less, zv_pointer p1, zv_pointer p2, typed_less_t *t) {
  if (!family_on(FAMILY_SAFE_C_CALLS)) return false;
  zv_pointer body = closure_body(less);
  if (!is_null(cdr(body))) return false;
  zv_pointer x = car(body);
  if (!is_pair(x) || proper_list_length(x) != 3) return false;
  zv_pointer head = car(x), a = cadr(x), b = caddr(x), e = closure_let(less);
  if (!is_symbol(head) || head == p1 || head == p2) return false;
  zv_pointer g = value_in(head, e);
  if (!g || (type(g) != T_C_FUNCTION && type(g) != T_C_RST_NO_REQ_FUNCTION) || !is_safe_procedure(g)) return false;
  t->f = reinterpret_cast<zv_b_7pp_t>(opt_func(g, o_b_7pp));
  if (!t->f) return false;
  t->accessor = nullptr;
  t->cdrs = false;
  if (a == p1 && b == p2) return true;
  bool cdrs_a = false, cdrs_b = false;
  if (!is_pair(a) || !is_pair(b) || car(a) != car(b) || car(a) == p1 || car(a) == p2) return false;
  zv_pointer acc = accessor_of(a, p1, e, &cdrs_a);
  if (!acc || accessor_of(b, p2, e, &cdrs_b) != acc) return false;
  t->accessor = acc;
  t->cdrs = cdrs_a;
  return true;
}

/* A comparator whose body does not compile, evaluated form by form in one
 * let over the closure's let, made for the whole sort. */
struct eval_less_t {
  zv_pointer less, s1, s2;
};

/* One comparison as applying the closure gives it: its parameters bound to
 * a and b (the let is refilled: a safe body cannot have kept it), its body
 * walked again first when a binding it relied on changed, then its forms in
 * order; the last one's value answers. */
static bool eval_less(zv_scheme *sc, void *data, zv_pointer a, zv_pointer b) {
  const eval_less_t *c = static_cast<const eval_less_t *>(data);
  check_body_epoch(sc, c->less);
  slot_set_value(c->s1, a);
  slot_set_value(c->s2, b);
  zv_pointer x = sc->F;
  for (zv_pointer p = closure_body(c->less); is_pair(p); p = cdr(p)) x = eval_form_nested(sc, car(p));
  return tested_value(x) != sc->F;
}

/* The heap sort of the general path run here, its comparisons evaluated
 * without an evaluator frame each: only for a safe closure (its body
 * cannot capture its let or a continuation), as the steps would run it. */
static bool closure_sort(zv_scheme *sc, zv_pointer vec, zv_pointer less, zv_pointer p1, zv_pointer p2) {
  if (!family_on(FAMILY_BODY_SAFETY) || !has_flag(less, T_SAFE_CLOSURE) || sc->debug != 0 || sc->begin_hook) return false;
  saved_registers regs = save_registers(sc);
  zv_pointer e = make_let_with_two_slots(sc, closure_let(less), p1, sc->F, p2, sc->F);
  gc_hold(sc, e);
  sc->curlet = e;
  eval_less_t c = {less, let_slots(e), next_slot(let_slots(e))};
  enter_body(sc);
  sort_cells_natively(sc, vec, less, eval_less, &c, true);
  leave_body(sc);
  gc_unprotect_via_stack(sc);
  restore_registers(sc, regs);
  return true;
}

/* Bodies of up to 13 forms are compiled; larger ones are left to the loop. */
constexpr zv_int SORT_BODY_FORMS = 13;

static bool sort_closure(zv_scheme *sc, zv_pointer vec, zv_pointer less) {
  zv_pointer p1, p2;
  if (sc->begin_hook || !two_parameters(sc, less, &p1, &p2)) return false;
  typed_less_t t;
  if (typed_comparator(less, p1, p2, &t)) {
    /* a host's typed function, or a method of an open object, may run code */
    sort_cells_natively(sc, vec, less, typed_less, &t, !cell_pure_impl(reinterpret_cast<void *>(t.f)) || sc->objects_opened);
    return true;
  }
  zv_pointer body = closure_body(less);
  zv_int forms = proper_list_length(body);
  if (forms < 1) return false;
  if (!bool_chains_on() || has_flag(body, T_DIRECT_OPT) || forms > SORT_BODY_FORMS || !ensure_cell_pool(sc) ||
      calls_parameter_callee(body, p1, vector_elements(vec)[0], p2, vector_elements(vec)[1]))
    return closure_sort(sc, vec, less, p1, p2);
  saved_registers regs = save_registers(sc);
  /* the first two elements stand for every element while the body compiles */
  zv_pointer e = make_let_with_two_slots(sc, closure_let(less), p1, vector_elements(vec)[0], p2,
                                         vector_elements(vec)[1]);
  sc->curlet = e;
  zv_pointer holder = body_holder(sc, body, forms, closure_let(less));
  zv_pfunc run = holder ? zv_bool_optimize(sc, holder) : nullptr;
  if (!run) {
    if (holder) note_failure(sc, body, T_DIRECT_OPT);
    restore_registers(sc, regs);
    return closure_sort(sc, vec, less, p1, p2);
  }
  chain_less_t c = {run, let_slots(e), next_slot(let_slots(e))};
  int64_t held = cell_chain_hold(sc);
  enter_body(sc);
  sort_cells_natively(sc, vec, less, chain_less, &c, cell_chain_may_run_code(sc));
  leave_body(sc);
  cell_chain_release(sc, held);
  cell_forget_root(sc);
  restore_registers(sc, regs);
  return true;
}

/* ---- member and assoc ----
 * The walk is the evaluator step's: each element is tested before the walk
 * passes it, the slow pointer moves one pair for every two elements, and
 * assoc's element check comes after the cycle check. */

/* The walk of search_closure over x for obj, the chain run with the
 * parameters' slots s1 and s2; Watch: each test is a pass of the loops'
 * tick. */
template <bool Watch>
static zv_pointer search_elements(zv_scheme *sc, zv_pointer args, zv_pfunc run, zv_pointer s1, zv_pointer s2,
                                  bool assoc) {
  zv_pointer obj = car(args), x = cadr(args), f = caddr(args);
  zv_pointer pos = x, slow = x, result = sc->F;
  for (bool second = false;; second = !second) {
    slot_set_value(s1, obj); /* the body may have assigned its parameters */
    slot_set_value(s2, assoc ? car(car(pos)) : car(pos));
    if ((Watch && loop_tick(sc)) ? hooked_test(sc, f, obj, slot_value(s2)) : run(sc) != sc->F) {
      result = assoc ? car(pos) : pos;
      break;
    }
    zv_pointer p = cdr(pos);
    if (!is_pair(p)) break;
    pos = p;
    if (second) {
      if (p == slow) break;
      slow = cdr(slow);
    }
    if (assoc && !is_pair(car(p))) assoc_not_an_alist_error(sc, args);
  }
  return result;
}

static zv_pointer search_closure(zv_scheme *sc, zv_pointer args, bool assoc) {
  zv_pointer obj = car(args), x = cadr(args), f = caddr(args), p1, p2;
  if (!bool_chains_on() || sc->begin_hook || !two_parameters(sc, f, &p1, &p2)) return nullptr;
  zv_pointer body = closure_body(f);
  if (!is_null(cdr(body)) || has_flag(body, T_DIRECT_OPT)) return nullptr;
  zv_pointer first = assoc ? caar(x) : car(x);
  if (calls_parameter_callee(body, p1, obj, p2, first)) return nullptr;
  saved_registers regs = save_registers(sc);
  /* the registers may change under a nested evaluation: args is kept here */
  gc_hold(sc, args);
  zv_pointer e = make_let_with_two_slots(sc, closure_let(f), p1, obj, p2, first);
  sc->curlet = e;
  zv_pfunc run = zv_bool_optimize(sc, body);
  if (!run) {
    note_failure(sc, body, T_DIRECT_OPT);
    gc_unprotect_via_stack(sc);
    restore_registers(sc, regs);
    return nullptr;
  }
  zv_pointer s1 = let_slots(e), s2 = next_slot(s1);
  int64_t held = cell_chain_hold(sc);
  enter_body(sc);
  zv_pointer result = cell_chain_may_run_code(sc) ? search_elements<true>(sc, args, run, s1, s2, assoc)
                                                  : search_elements<false>(sc, args, run, s1, s2, assoc);
  leave_body(sc);
  cell_chain_release(sc, held);
  cell_forget_root(sc);
  gc_unprotect_via_stack(sc);
  restore_registers(sc, regs);
  return result;
}

static zv_pointer member_closure(zv_scheme *sc, zv_pointer args) { return search_closure(sc, args, false); }
static zv_pointer assoc_closure(zv_scheme *sc, zv_pointer args) { return search_closure(sc, args, true); }

/* ---- map and for-each ---- */

namespace {
/* How the general path walks a list: through an iterator, which ends
 * quietly where its pointers meet, or through for-each's own step for a
 * one-form body, which calls a list found circular an error. */
enum list_walk_t : uint8_t { ITERATOR_WALK, FOR_EACH_STEP_WALK };

/* One sequence, walked as the general path's iterator or step walks it. */
struct walk_t {
  zv_pointer seq, cur, slow; /* lists */
  zv_int loc, len;           /* the other kinds: the length when the walk began */
  list_walk_t mode;
  bool second; /* lists: the slow pointer moves on this step */
};
} // namespace

static inline bool walkable(zv_pointer seq) {
  switch (type(seq)) {
  case T_PAIR:
  case T_VECTOR:
  case T_INT_VECTOR:
  case T_FLOAT_VECTOR:
  case T_BYTE_VECTOR:
  case T_STRING:
    return true;
  default:
    return false;
  }
}

static void walk_start(walk_t *w, zv_pointer seq, list_walk_t mode) {
  w->seq = seq;
  w->cur = w->slow = seq;
  w->loc = 0;
  w->len = is_pair(seq) ? 0 : (is_string(seq) ? string_length(seq) : vector_length(seq));
  w->mode = mode;
  w->second = false;
}

/* A value of the kind the walk delivers, without allocating: the first
 * element, or a typical one of an empty sequence. */
static zv_pointer typical_element(zv_scheme *sc, zv_pointer seq) {
  switch (type(seq)) {
  case T_PAIR: return car(seq);
  case T_VECTOR: return vector_length(seq) > 0 ? vector_elements(seq)[0] : sc->F;
  case T_STRING: return string_length(seq) > 0 ? chars[uint8_t(string_value(seq)[0])] : chars[uint8_t('A')];
  case T_FLOAT_VECTOR: return real_zero;
  default: return int_zero;
  }
}

/* The next element, or null at the end. */
static inline zv_pointer walk_next(zv_scheme *sc, walk_t *w) {
  if (is_pair(w->seq)) {
    zv_pointer cur = w->cur;
    if (!is_pair(cur)) return nullptr;
    zv_pointer x = car(cur);
    cur = cdr(cur);
    if (w->mode == ITERATOR_WALK) {
      if (cur == w->slow)
        cur = sc->nil;
      else if (w->second)
        w->slow = cdr(w->slow);
    } else if (w->second) {
      w->slow = cdr(w->slow);
      if (w->slow == cur) map_circular_list_error(sc, sc->for_each_symbol, 2, cur);
    }
    w->second = !w->second;
    w->cur = cur;
    return x;
  }
  zv_int i = w->loc;
  if (i >= w->len) return nullptr;
  w->loc = i + 1;
  zv_pointer seq = w->seq;
  switch (type(seq)) {
  case T_VECTOR: return vector_elements(seq)[i];
  case T_STRING: return chars[uint8_t(string_value(seq)[i])];
  case T_BYTE_VECTOR: return small_ints[byte_vector_bytes(seq)[i]];
  case T_INT_VECTOR: return make_integer(sc, int_vector_ints(seq)[i]);
  default: return make_real(sc, float_vector_floats(seq)[i]);
  }
}

/* f's body as an object chain from record 0 in curlet, for map. */
static zv_pfunc compile_object(zv_scheme *sc, zv_pointer holder) {
  if (!family_on(FAMILY_COMPILED_OBJECT) || sc->debug != 0 || has_flag(holder, T_NO_OPT)) return nullptr;
  if (!ensure_cell_pool(sc) || cell_chain_running(sc)) return nullptr;
  cell_note_root(sc, holder);
  sc->pc = 0;
  return (cell_optimize_1(sc, holder) && sc->pc < CELL_POOL_SIZE) ? opt_wrap_cell : nullptr;
}

namespace {
/* How a loop runs its held chain: record 0's evaluator of each result kind
 * called directly (the entry's hold is already the loop's), or the entry. */
enum root_kind_t : uint8_t { ROOT_OBJECT, ROOT_INT, ROOT_FLOAT, ROOT_BOOL, ROOT_ENTRY };
} // namespace

static root_kind_t root_kind(zv_pfunc run) {
  if (run == opt_wrap_cell || run == opt_cell_any_nr) return ROOT_OBJECT;
  if (run == opt_int_any_nr) return ROOT_INT;
  if (run == opt_float_any_nr) return ROOT_FLOAT;
  if (run == opt_bool_any_nr) return ROOT_BOOL;
  return ROOT_ENTRY;
}

/* One run of the held chain: its value (null from a chain whose value is
 * not an object), or after a bail the general path's value. */
static inline zv_pointer run_held(zv_scheme *sc, zv_pfunc run, root_kind_t k) {
  opt_info *r = sc->opts[0];
  zv_pointer v = nullptr;
  switch (k) {
  case ROOT_OBJECT: v = r->v[CELL_EVALUATOR].fp(r); break;
  case ROOT_INT: r->v[CELL_EVALUATOR].fi(r); break;
  case ROOT_FLOAT: r->v[CELL_EVALUATOR].fd(r); break;
  case ROOT_BOOL: r->v[CELL_EVALUATOR].fb(r); break;
  default: return run(sc);
  }
  return cell_bailed(sc) ? cell_bailed_value(sc) : v;
}

static inline bool loop_chains_on(bool map) {
  return map ? family_on(FAMILY_COMPILED_OBJECT)
             : (family_on(FAMILY_COMPILED_INTEGER) || family_on(FAMILY_COMPILED_FLOAT) || bool_chains_on());
}

/* The passes of closure_loop: f's compiled body (run, of kind) for each
 * element of the walks (one per parameter slot), the values gathered in
 * state's car for map; Watch: each call is a pass of the loops' tick. */
template <bool Watch>
static void loop_elements(zv_scheme *sc, zv_pointer f, int n, bool map, walk_t *walks, zv_pointer *slots, zv_pfunc run,
                          root_kind_t kind, zv_pointer state) {
  for (;;) {
    zv_pointer x = walk_next(sc, &walks[0]);
    if (!x) break;
    if (n == 2) {
      sc->w = x; /* an int or float vector's element is new */
      zv_pointer y = walk_next(sc, &walks[1]);
      sc->w = sc->unused;
      if (!y) break;
      slot_set_value(slots[1], y);
    }
    slot_set_value(slots[0], x);
    zv_pointer v = (Watch && loop_tick(sc)) ? hooked_call(sc, f, x, (n == 2) ? slot_value(slots[1]) : nullptr)
                                            : run_held(sc, run, kind);
    if (!map || v == sc->no_value) continue;
    /* as the general path gathers: several values go in one by one */
    sc->w = v;
    set_car(state, is_multiple_value(v) ? revappend(sc, v, car(state)) : cons(sc, v, car(state)));
    sc->w = sc->unused;
  }
}

/* map (map true) or for-each of f over seqs[0 .. n-1] (n is 1 or 2, one
 * parameter each) with f's body compiled; null when it does not compile
 * or a sequence has no loop here, before anything ran. */
static zv_pointer closure_loop(zv_scheme *sc, zv_pointer f, zv_pointer *seqs, int n, bool map) {
  if (type(f) != T_CLOSURE || !loop_chains_on(map) || sc->begin_hook) return nullptr;
  zv_pointer params[2];
  if (n == 1) {
    params[0] = car(closure_args(f));
    if (!is_symbol(params[0])) return nullptr;
  } else if (!two_parameters(sc, f, &params[0], &params[1]))
    return nullptr;
  zv_pointer body = closure_body(f);
  zv_int forms = proper_list_length(body);
  if (has_flag(body, T_NO_OPT) || forms < 1 || forms > 2) return nullptr;
  /* map, and a walk over two sequences, have no loop for the other kinds:
   * the body is marked as it would be after compiling for nothing */
  for (int i = 0; i < n; i++)
    if (!walkable(seqs[i])) {
      if (map || n == 2) note_failure(sc, body, T_NO_OPT);
      return nullptr;
    }
  if (calls_parameter_callee(body, params[0], typical_element(sc, seqs[0]), n == 2 ? params[1] : nullptr,
                             n == 2 ? typical_element(sc, seqs[1]) : nullptr))
    return nullptr;
  if (!ensure_cell_pool(sc)) return nullptr;

  saved_registers regs = save_registers(sc);
  /* results (newest first) . f, and the sequences, held while the loop runs */
  zv_pointer held_seqs = (n == 1) ? seqs[0] : cons(sc, seqs[0], seqs[1]);
  sc->w = held_seqs;
  zv_pointer state = cons(sc, sc->nil, f);
  sc->w = sc->unused;
  check_stack_size(sc);
  push_stack(sc, OP_GC_PROTECT, state, held_seqs);
  zv_pointer e = closure_let(f);
  zv_pointer loop_let = (n == 1) ? make_let_with_slot(sc, e, params[0], typical_element(sc, seqs[0]))
                                 : make_let_with_two_slots(sc, e, params[0], typical_element(sc, seqs[0]), params[1],
                                                           typical_element(sc, seqs[1]));
  sc->curlet = loop_let;
  zv_pointer holder = body_holder(sc, body, forms, e);
  zv_pfunc run = nullptr;
  if (holder) run = map ? compile_object(sc, holder) : zv_optimize_1(sc, holder, true);
  if (!run) {
    if (holder) note_failure(sc, body, T_NO_OPT);
    gc_unprotect_via_stack(sc);
    restore_registers(sc, regs);
    return nullptr;
  }
  zv_pointer slots[2] = {let_slots(loop_let), n == 2 ? next_slot(let_slots(loop_let)) : nullptr};
  /* the general path steps for-each of a one-form body over a list itself,
   * and walks everything else through iterators */
  list_walk_t mode = (!map && n == 1 && forms == 1) ? FOR_EACH_STEP_WALK : ITERATOR_WALK;
  walk_t walks[2];
  for (int i = 0; i < n; i++) walk_start(&walks[i], seqs[i], mode);

  root_kind_t kind = root_kind(run);
  int64_t held = cell_chain_hold(sc);
  enter_body(sc);
  if (cell_chain_may_run_code(sc))
    loop_elements<true>(sc, f, n, map, walks, slots, run, kind, state);
  else
    loop_elements<false>(sc, f, n, map, walks, slots, run, kind, state);
  leave_body(sc);
  cell_chain_release(sc, held);
  cell_forget_root(sc);
  gc_unprotect_via_stack(sc);
  restore_registers(sc, regs);
  return map ? reverse_in_place_unchecked(sc, sc->nil, car(state)) : sc->unspecified;
}

static zv_pointer for_each_closure(zv_scheme *sc, zv_pointer f, zv_pointer seq) {
  return closure_loop(sc, f, &seq, 1, false);
}
static zv_pointer map_closure(zv_scheme *sc, zv_pointer f, zv_pointer seq) { return closure_loop(sc, f, &seq, 1, true); }
static zv_pointer for_each_closure_2(zv_scheme *sc, zv_pointer f, zv_pointer s1, zv_pointer s2) {
  zv_pointer seqs[2] = {s1, s2};
  return closure_loop(sc, f, seqs, 2, false);
}
static zv_pointer map_closure_2(zv_scheme *sc, zv_pointer f, zv_pointer s1, zv_pointer s2) {
  zv_pointer seqs[2] = {s1, s2};
  return closure_loop(sc, f, seqs, 2, true);
}

/* ---- start-up ---- */

void init_closure_paths(void) {
  closure_paths.sort = sort_closure;
  closure_paths.member = member_closure;
  closure_paths.assoc = assoc_closure;
  closure_paths.for_each = for_each_closure;
  closure_paths.map = map_closure;
  closure_paths.for_each_2 = for_each_closure_2;
  closure_paths.map_2 = map_closure_2;
}
