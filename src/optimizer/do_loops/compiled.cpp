/* Counting loops through a compiled body. The body's one form is compiled
 * while the counter's slot holds an integer cell of its own with the loop
 * end in its second word and the slot carries the loop marks, so element
 * accesses indexed by the counter may drop their range tests where the
 * loop proves them. The chain then runs once per counter value without the
 * evaluator; a store of a constant, or a copy between vectors of one kind,
 * indexed by the counter becomes one bulk operation over the elements the
 * element loop would reach without an error, and the passes from there on
 * run as passes (the first of them raises the loop's error). */
#include "optimizer/do_loops/compiled.h"

#include <string.h>

#include "core/cell.h"
#include "core/lets.h"
#include "core/constants.h"
#include "core/symbols.h"
#include "data/chars.h"
#include "data/lists.h"
#include "data/numbers.h"
#include "data/strings.h"
#include "data/vectors.h"
#include "eval/c_functions.h"
#include "eval/eval.h"
#include "eval/eval_internal.h"
#include "optimizer/cells/cells.h"
#include "optimizer/families.h"
#include "zv.h"

/* How many elements a bulk store runs between two calls of the host's
 * GL_update. A pass of a compiled loop ends in the loops' tick (eval.h's
 * loop_tick), which tells the host about progress now and then; when it
 * finds a begin hook set, the loop is handed over as after a pass that
 * assigned the counter: the general loop steps, and its passes run the
 * hook. */
constexpr zv_int DOTIMES_UPDATE_MASK = 1023;

/* ---- what the body does ---- */

struct body_facts {
  bool seen;          /* runs only safe C functions and if/when/unless/begin/and/or/set! of another variable */
  bool counter_plain; /* reads the counter only as an index or as an arithmetic operand: it never keeps it */
  bool sets_limit;    /* assigns the limit's variable */
  bool need_seen;     /* a body that is not seen is not run here: the walk stops when it sees one */
};

/* The body's heads are compared with the built-in values of the
 * interpreter's own symbol fields: no name is looked up while walking. */
using symbol_field = zv_pointer zv_scheme::*;

static bool builtin_named(zv_scheme *sc, zv_pointer val, const symbol_field *names) {
  for (; *names; names++)
    if (val == builtin_value(sc->**names)) return true;
  return false;
}

static const symbol_field index_readers[] = {
    &zv_scheme::vector_ref_symbol,      &zv_scheme::vector_set_symbol,       &zv_scheme::string_ref_symbol,
    &zv_scheme::string_set_symbol,      &zv_scheme::float_vector_ref_symbol, &zv_scheme::float_vector_set_symbol,
    &zv_scheme::int_vector_ref_symbol,  &zv_scheme::int_vector_set_symbol,   &zv_scheme::byte_vector_ref_symbol,
    &zv_scheme::byte_vector_set_symbol, nullptr};
static const symbol_field number_makers[] = {&zv_scheme::add_symbol, &zv_scheme::subtract_symbol,
                                             &zv_scheme::multiply_symbol, &zv_scheme::num_eq_symbol,
                                             &zv_scheme::lt_symbol,  &zv_scheme::gt_symbol,
                                             &zv_scheme::leq_symbol, &zv_scheme::geq_symbol, nullptr};
/* Names that reach a let's bindings other than through set! or a variable
 * reference: a body that uses one may change or keep the counter unseen. */
static const symbol_field let_changers[] = {&zv_scheme::let_set_symbol,  &zv_scheme::varlet_symbol,
                                            &zv_scheme::cutlet_symbol,   &zv_scheme::curlet_symbol,
                                            &zv_scheme::outlet_symbol,   &zv_scheme::sublet_symbol,
                                            &zv_scheme::with_let_symbol, &zv_scheme::let_ref_symbol,
                                            &zv_scheme::eval_symbol,     &zv_scheme::symbol_to_value_symbol,
                                            nullptr};

bool tree_reaches_lets(zv_scheme *sc, zv_pointer tree, int32_t *budget) {
  for (; is_pair(tree); tree = cdr(tree))
    if (--*budget < 0 || tree_reaches_lets(sc, car(tree), budget)) return true;
  if (!is_symbol(tree)) return false;
  if (builtin_named(sc, builtin_value(tree), let_changers)) return true;
  zv_pointer s = lookup_slot_from(tree, sc->curlet);
  return is_slot(s) && builtin_named(sc, slot_value(s), let_changers);
}

static void walk(zv_scheme *sc, zv_pointer x, zv_pointer v, zv_pointer limit, body_facts *f, int32_t *budget) {
  if (f->need_seen && !f->seen) return;
  if (--*budget < 0) {
    f->seen = f->counter_plain = false;
    return;
  }
  if (x == v) {
    f->counter_plain = false;
    return;
  }
  if (is_symbol(x)) {
    if (f->seen && builtin_named(sc, builtin_value(x), let_changers)) f->seen = false;
    return;
  }
  if (!is_pair(x)) return;
  zv_pointer head = car(x);
  if (!is_symbol(head)) {
    f->seen = false;
    for (; is_pair(x); x = cdr(x)) walk(sc, car(x), v, limit, f, budget);
    return;
  }
  zv_pointer hslot = lookup_slot_from(head, sc->curlet);
  zv_pointer val = is_slot(hslot) ? slot_value(hslot) : nullptr;
  if (val && type(val) == T_SYNTAX) {
    opcode_t op = syntax_opcode(val);
    if (op == OP_QUOTE) return;
    if (op == OP_SET) {
      if (!is_pair(cdr(x)) || !is_symbol(cadr(x)) || cadr(x) == v) f->seen = f->counter_plain = false;
      if (is_pair(cdr(x)) && cadr(x) == limit) f->sets_limit = true;
    } else if (op != OP_IF && op != OP_WHEN && op != OP_UNLESS && op != OP_BEGIN && op != OP_AND && op != OP_OR)
      f->seen = false;
    for (zv_pointer p = cdr(x); is_pair(p); p = cdr(p)) walk(sc, car(p), v, limit, f, budget);
    return;
  }
  if (!val || !is_c_function(val) || !is_safe_procedure(val) || builtin_named(sc, val, let_changers))
    f->seen = false;
  bool index_call = val && builtin_named(sc, val, index_readers);
  bool number_call = val && is_pair(cdr(x)) && is_pair(cddr(x)) && builtin_named(sc, val, number_makers);
  int32_t pos = 1;
  zv_pointer p = cdr(x);
  for (; is_pair(p); p = cdr(p), pos++) {
    if (car(p) == v && ((index_call && pos == 2) || number_call)) continue;
    walk(sc, car(p), v, limit, f, budget);
  }
  if (!is_null(p)) f->seen = false;
}

/* ---- bulk fills and copies ----
 * Each looks at the chain's root; when it is a store indexed by the counter
 * that the element loop would make at every position from start on, it
 * makes those stores at once, up to the end or the first position where a
 * pass would fail, and gives that position (start when it does nothing). */

/* The element stores with and without their index test: the bulk operation
 * clamps the range itself. */
static inline bool is_vector_store(void *f) {
  return f == (void *)cell_store_vector || f == (void *)cell_store_vector_direct;
}
static inline bool is_string_store(void *f) {
  return f == (void *)cell_store_string || f == (void *)cell_store_string_direct;
}

/* A vector the element stores write as they are: of kind t, one
 * dimension, mutable, without methods, and storing through its plain
 * setter (no typer or host's setter that the store would call). */
static inline bool plain_vector(zv_pointer x, uint8_t t) {
  if (type(x) != t || vector_ndims(x) != 1 || is_immutable(x) || has_methods(x)) return false;
  switch (t) {
  case T_VECTOR: return !has_flag(x, T_TYPED_VECTOR);
  case T_INT_VECTOR: return x->object.vector.setv.vset == int_vector_setter;
  case T_FLOAT_VECTOR: return x->object.vector.setv.vset == float_vector_setter;
  case T_BYTE_VECTOR: return x->object.vector.setv.vset == byte_vector_setter;
  default: return false;
  }
}

static inline bool readable_vector(zv_pointer x, uint8_t t) {
  return type(x) == t && vector_ndims(x) == 1 && !has_methods(x);
}

/* The list stores (list-set! dst i c) and (list-set! dst i (list-ref src i))
 * at positions start up to end, each as its pass would make it: the pass
 * at i walks both lists from their heads, and writes the car of the pair
 * at i of dst when dst is a mutable list, that pair is mutable and, for a
 * copy, src reaches a pair at i. Writes change cars only, so the pairs at
 * each position stay those the walks find; going up position by position
 * with one walk per list, each write sees the earlier ones as the passes
 * would, whatever structure the lists share. It stops at the first
 * position whose pass would fail (or the passes' own bounds) and gives it.
 * src null: a fill with val. */
static zv_int list_store_run(zv_scheme *sc, zv_pointer dst, zv_pointer src, zv_pointer val, zv_int start,
                             zv_int end) {
  if (!is_pair(dst) || is_immutable(dst) || has_methods(dst) || (src && !is_pair(src))) return start;
  zv_int stop = end;
  if (stop > sc->max_list_length) stop = sc->max_list_length;
  if (src && stop > (zv_int(1) << 24)) stop = zv_int(1) << 24; /* the read's own bound */
  zv_pointer p = dst, q = src;
  zv_int i = 0;
  for (; i < start && i < stop; i++) {
    p = cdr(p);
    if (src) q = cdr(q);
    if (!is_pair(p) || (src && !is_pair(q))) return start;
  }
  for (; i < stop; i++) {
    if (!is_pair(p) || is_immutable(p) || (src && !is_pair(q))) break;
    set_car(p, src ? car(q) : val);
    p = cdr(p);
    if (src) q = cdr(q);
    if ((i & DOTIMES_UPDATE_MASK) == DOTIMES_UPDATE_MASK) GL_update();
  }
  return (i > start) ? i : start;
}

/* Whether every pass from start to end of a list fill would succeed. */
static bool list_fill_whole(zv_scheme *sc, zv_pointer dst, zv_int start, zv_int end) {
  if (!is_pair(dst) || is_immutable(dst) || has_methods(dst) || end > sc->max_list_length) return false;
  zv_pointer p = dst;
  for (zv_int i = 0; i < end; i++, p = cdr(p))
    if (!is_pair(p) || (i >= start && is_immutable(p))) return false;
  return true;
}

/* With whole set it stores nothing unless every position from start to end
 * would succeed: a loop that counts down meets its first failure at the top. */
static zv_int bulk_store_at(opt_info *o, void *root, zv_pointer slot, zv_int start, zv_int end, bool whole) {
  if (root == (void *)opt_p_pip_ssc && o->v[PIP_INDEX].p == slot) {
    zv_pointer obj = slot_value(o->v[PIP_OBJ].p), val = o->v[PIP_VALUE].p;
    if (is_vector_store(o->v[PIP_FUNC].obj) && plain_vector(obj, T_VECTOR)) {
      zv_int stop = (end < vector_length(obj)) ? end : vector_length(obj);
      if (whole && stop < end) return start;
      zv_pointer *elements = vector_elements(obj);
      for (zv_int i = start; i < stop; i++) elements[i] = val;
      return (stop > start) ? stop : start;
    }
    if (is_string_store(o->v[PIP_FUNC].obj) && is_string(obj) && !is_immutable(obj) &&
        !has_methods(obj) && is_character(val)) {
      zv_int stop = (end < string_length(obj)) ? end : string_length(obj);
      if (whole && stop < end) return start;
      if (stop > start) memset(string_value(obj) + start, char(character(val)), size_t(stop - start));
      return (stop > start) ? stop : start;
    }
    if (o->v[PIP_FUNC].obj == (void *)cell_store_list) {
      if (whole && !list_fill_whole(o->sc, obj, start, end)) return start;
      return list_store_run(o->sc, obj, nullptr, val, start, end);
    }
    return start;
  }
  if (root == (void *)opt_p_pip_sso && o->v[PIP_INDEX].p == slot && o->v[PIP_SSO_INDEX].p == slot) {
    /* a copy (vector-set! v i (vector-ref w i)) or the same of strings or lists */
    void *store = o->v[PIP_SSO_FUNC].obj, *read = o->v[PIP_SSO_READ].obj;
    bool vectors =
        is_vector_store(store) && (read == (void *)cell_read_vector || read == (void *)cell_read_vector_direct);
    bool strings =
        is_string_store(store) && (read == (void *)cell_read_string || read == (void *)cell_read_string_direct);
    bool lists = store == (void *)cell_store_list && read == (void *)cell_read_list;
    if (!vectors && !strings && !lists) return start;
    if (lists) {
      /* counting down, the passes would copy in the other order: shared
       * structure could then give another result, so they run as passes */
      if (whole) return start;
      return list_store_run(o->sc, slot_value(o->v[PIP_OBJ].p), slot_value(o->v[PIP_SSO_OBJ].p), nullptr, start, end);
    }
    zv_pointer target = slot_value(o->v[PIP_OBJ].p), source = slot_value(o->v[PIP_SSO_OBJ].p);
    zv_int stop = end;
    if (vectors && plain_vector(target, T_VECTOR) && readable_vector(source, T_VECTOR)) {
      if (vector_length(target) < stop) stop = vector_length(target);
      if (vector_length(source) < stop) stop = vector_length(source);
      if (stop <= start || (whole && stop < end)) return start;
      memmove(vector_elements(target) + start, vector_elements(source) + start,
              size_t(stop - start) * sizeof(zv_pointer));
      return stop;
    }
    if (strings && is_string(target) && !is_immutable(target) && !has_methods(target) && is_string(source) &&
        !has_methods(source)) {
      if (string_length(target) < stop) stop = string_length(target);
      if (string_length(source) < stop) stop = string_length(source);
      if (stop <= start || (whole && stop < end)) return start;
      memmove(string_value(target) + start, string_value(source) + start, size_t(stop - start));
      return stop;
    }
    return start;
  }
  if (root == (void *)opt_d_7pid_ssc && o->v[2].p == slot) {
    zv_pointer obj = slot_value(o->v[1].p);
    if (!plain_vector(obj, T_FLOAT_VECTOR)) return start;
    zv_int stop = (end < vector_length(obj)) ? end : vector_length(obj);
    if (whole && stop < end) return start;
    zv_double *floats = float_vector_floats(obj), x = o->v[3].x;
    for (zv_int i = start; i < stop; i++) floats[i] = x;
    return (stop > start) ? stop : start;
  }
  if (root == (void *)opt_i_7pii_ssc && o->v[AX_IDX].p == slot &&
      (o->v[AX_KIND].i == -zv_int(T_INT_VECTOR) || o->v[AX_KIND].i == -zv_int(T_BYTE_VECTOR))) {
    uint8_t t = uint8_t(-o->v[AX_KIND].i);
    zv_pointer obj = slot_value(o->v[AX_OBJ].p);
    zv_int x = o->v[4].i;
    if (!plain_vector(obj, t) || (t == T_BYTE_VECTOR && uint64_t(x) > 255)) return start;
    zv_int stop = (end < vector_length(obj)) ? end : vector_length(obj);
    if (whole && stop < end) return start;
    if (t == T_INT_VECTOR) {
      zv_int *ints = int_vector_ints(obj);
      for (zv_int i = start; i < stop; i++) ints[i] = x;
    } else if (stop > start)
      memset(byte_vector_bytes(obj) + start, int(x), size_t(stop - start));
    return (stop > start) ? stop : start;
  }
  if ((root == (void *)opt_i_7pii_ssf || root == (void *)opt_i_7pii_ssf_vset) && o->v[AX_IDX].p == slot &&
      (o->v[AX_KIND].i == -zv_int(T_INT_VECTOR) || o->v[AX_KIND].i == -zv_int(T_BYTE_VECTOR))) {
    /* (int-vector-set! v i (int-vector-ref w i)), the same of byte vectors */
    uint8_t t = uint8_t(-o->v[AX_KIND].i);
    opt_info *read = o->v[AX_CHILD].o1;
    void *reader = (t == T_INT_VECTOR) ? (void *)opt_7pi_ss_ivref : (void *)opt_7pi_ss_bvref;
    if (read->v[CELL_EVALUATOR].obj != reader || read->v[AX_IDX].p != slot) return start;
    zv_pointer target = slot_value(o->v[AX_OBJ].p), source = slot_value(read->v[AX_OBJ].p);
    if (!plain_vector(target, t) || !readable_vector(source, t)) return start;
    zv_int stop = end;
    if (vector_length(target) < stop) stop = vector_length(target);
    if (vector_length(source) < stop) stop = vector_length(source);
    if (stop <= start || (whole && stop < end)) return start;
    if (t == T_INT_VECTOR)
      memmove(int_vector_ints(target) + start, int_vector_ints(source) + start, size_t(stop - start) * sizeof(zv_int));
    else
      memmove(byte_vector_bytes(target) + start, byte_vector_bytes(source) + start, size_t(stop - start));
    return stop;
  }
  /* float-vector-set!'s own store: a host's setter is called element by element */
  if (root == (void *)opt_d_7pid_ss_ss && o->v[2].p == slot && o->v[6].p == slot &&
      (o->v[4].d_7pid_f == float_vector_set_d_7pid || o->v[4].d_7pid_f == float_vector_set_d_7pid_direct)) {
    zv_pointer target = slot_value(o->v[1].p), source = slot_value(o->v[5].p);
    if (!plain_vector(target, T_FLOAT_VECTOR) || !readable_vector(source, T_FLOAT_VECTOR)) return start;
    zv_int stop = end;
    if (vector_length(target) < stop) stop = vector_length(target);
    if (vector_length(source) < stop) stop = vector_length(source);
    if (stop <= start || (whole && stop < end)) return start;
    memmove(float_vector_floats(target) + start, float_vector_floats(source) + start,
            size_t(stop - start) * sizeof(zv_double));
    return stop;
  }
  return start;
}

/* The chain compiled from record 0: its root as its evaluator shows it. */
static zv_int bulk_store(zv_scheme *sc, zv_pointer slot, zv_int start, zv_int end, bool whole = false) {
  opt_info *o = sc->opts[0];
  return bulk_store_at(o, o->v[CELL_EVALUATOR].obj, slot, start, end, whole);
}

zv_int cell_bulk_store(opt_info *root, zv_pointer slot, zv_int start, zv_int end) {
  /* a body form's root may drop a typed result through a converter: the
   * store is the cell under it */
  void *f = root->v[CELL_EVALUATOR].obj;
  if (f == (void *)i_to_p_nr || f == (void *)d_to_p_nr) f = root->v[CELL_WRAPPED].obj;
  return bulk_store_at(root, f, slot, start, end, false);
}

/* ---- the runner ---- */

/* What the passes run: the counter's slot and cell, the forms' roots (one
 * of any result kind, or several object chains), and whether the counter
 * is stepped in place (the body never keeps it) or is an ordinary integer
 * per pass. */
struct passes_t {
  zv_pointer slot, counter;
  opt_info **roots;
  int32_t forms;
  int kind;
  bool in_place;
  uint32_t epoch; /* the code epoch the chains were compiled at */
};

constexpr int32_t PASSES_DONE = -1, PASSES_HANDOVER = -2;

/* Runs the passes from *i to end: PASSES_DONE, PASSES_HANDOVER after the
 * pass *i that assigned the counter, rebound a global the chains rely on
 * in its last form or ended with a begin hook set, or the form at which
 * pass *i bailed (or the one after the form that rebound such a global). */
template <bool several>
static int32_t run_passes(zv_scheme *sc, const passes_t &p, zv_int *from, zv_int end) {
  zv_pointer slot = p.slot, counter = p.counter;
  const uint32_t epoch = p.epoch;
  opt_info *root = p.roots[0];
  zv_int i = *from;
  for (; i < end; i++) {
    zv_pointer current;
    if (p.in_place) {
      set_integer(counter, i);
      current = counter;
    } else {
      current = make_integer(sc, i);
      slot_set_value(slot, current);
    }
    if constexpr (several) {
      for (int32_t k = 0; k < p.forms; k++) {
        p.roots[k]->v[CELL_EVALUATOR].fp(p.roots[k]);
        if (cell_bailed(sc)) [[unlikely]] {
          *from = i;
          return k;
        }
        if (epoch_moved(sc, epoch)) {
          *from = i;
          return (k + 1 < p.forms) ? k + 1 : PASSES_HANDOVER;
        }
      }
    } else {
      switch (p.kind) {
      case 0: root->v[CELL_EVALUATOR].fi(root); break;
      case 1: root->v[CELL_EVALUATOR].fd(root); break;
      case 2: root->v[CELL_EVALUATOR].fb(root); break;
      default: root->v[CELL_EVALUATOR].fp(root); break;
      }
      if (cell_bailed(sc)) [[unlikely]] {
        *from = i;
        return 0;
      }
      if (epoch_moved(sc, epoch)) {
        *from = i;
        return PASSES_HANDOVER;
      }
    }
    if (slot_value(slot) != current || integer(current) != i || loop_tick(sc)) [[unlikely]] {
      *from = i;
      return PASSES_HANDOVER;
    }
  }
  *from = i;
  return PASSES_DONE;
}

/* The forms of a body of several, each compiled as an object chain of its
 * own one after the other from record 0; false when one does not compile
 * (the body list is then marked so that later runs do not try again). */
static bool compile_forms(zv_scheme *sc, zv_pointer body, opt_info **roots, int32_t forms) {
  cell_note_root(sc, body);
  sc->pc = 0;
  int32_t k = 0;
  for (zv_pointer p = body; k < forms; p = cdr(p), k++) {
    roots[k] = sc->opts[sc->pc];
    cell_set_form_root(sc, roots[k]);
    bool ok = cell_optimize(sc, p);
    cell_set_form_root(sc, nullptr);
    if (!ok) {
      set_flag(body, T_NO_OPT);
      return false;
    }
    oo_idp_nr_fixup(roots[k]);
  }
  return true;
}

/* The number of body's forms when a loop may compile them, else -1: each
 * form a call or syntax form, at most DOTIMES_MAX_FORMS of them, none a do
 * (a nested do stays a loop of its own: its own counting runner proves its
 * index range at each start, where a chain compiled once keeps every check). */
static int32_t body_forms(zv_scheme *sc, zv_pointer body) {
  int32_t forms = 0;
  for (zv_pointer p = body; is_pair(p); p = cdr(p), forms++)
    if (!is_pair(car(p)) || forms == DOTIMES_MAX_FORMS || caar(p) == sc->do_symbol) return -1;
  return forms;
}

/* The forms of a body that a runner may compile, or -1: 1 to 31 pair forms,
 * the body not marked, and, with a limit held in a variable, no form that
 * may change it (the end is read once). facts gets what the walk saw. A
 * limit that may change marks the body, as a failed compile does: later
 * runs of the loop go straight to the evaluator. */
static int32_t runnable_forms(zv_scheme *sc, zv_pointer slot, zv_pointer body, zv_pointer limit, body_facts *facts) {
  if (!is_pair(body) || has_flag(body, T_NO_OPT)) return -1;
  int32_t forms = body_forms(sc, body);
  if (forms < 0) return -1;
  *facts = {true, true, false, is_symbol(limit)};
  int32_t budget = 10000;
  for (zv_pointer p = body; is_pair(p); p = cdr(p)) walk(sc, car(p), slot_symbol(slot), limit, facts, &budget);
  if (is_symbol(limit) && (!facts->seen || facts->sets_limit)) {
    set_flag(body, T_NO_OPT);
    return -1;
  }
  if (!ensure_cell_pool(sc) || cell_chain_running(sc)) return -1;
  return forms;
}

/* Compiles the body's forms under the loop marks loop (null for none): one
 * form by its result kind (*run its entry), more as object chains. */
static bool compile_body(zv_scheme *sc, zv_pointer body, int32_t forms, zv_pointer loop, opt_info **roots,
                         zv_pfunc *run) {
  zv_pointer outer_loop = sc->cell_loop;
  sc->cell_loop = loop;
  bool compiled;
  *run = nullptr;
  if (forms == 1) {
    *run = zv_optimize_1(sc, body, true);
    compiled = *run != nullptr;
    roots[0] = sc->opts[0];
  } else
    compiled = compile_forms(sc, body, roots, forms);
  sc->cell_loop = outer_loop;
  return compiled;
}

/* How a one-form chain runs: 0 integer, 1 float, 2 boolean, 3 object (the
 * forms of a longer body are object chains). */
static inline int chain_kind(zv_pfunc run) {
  return (run == opt_int_any_nr) ? 0 : (run == opt_float_any_nr) ? 1 : (run == opt_bool_any_nr) ? 2 : 3;
}

/* One body form's chain, run for its effect by its kind (chain_kind). */
static inline void run_root(opt_info *root, int32_t forms, int kind) {
  if (forms > 1 || kind == 3)
    root->v[CELL_EVALUATOR].fp(root);
  else if (kind == 0)
    root->v[CELL_EVALUATOR].fi(root);
  else if (kind == 1)
    root->v[CELL_EVALUATOR].fd(root);
  else
    root->v[CELL_EVALUATOR].fb(root);
}

dotimes_result opt_dotimes(zv_scheme *sc, zv_pointer slot, zv_pointer tail, zv_pointer body, zv_pointer limit,
                           zv_int start, zv_int end, zv_pointer *rest) {
  if (!family_on(FAMILY_COMPILED_DO_LOOPS) || start >= end) return DOTIMES_NOT_RUN;
  /* a body of one let or let* (named so) over floats has a runner of its own */
  if (is_pair(body) && is_null(cdr(body)) && is_pair(car(body)) &&
      (caar(body) == sc->let_symbol || caar(body) == sc->let_star_symbol)) {
    dotimes_result r = do_let(sc, slot, tail, body, limit, start, end, rest);
    if (r != DOTIMES_NOT_RUN) return r;
  }
  body_facts facts;
  int32_t forms = runnable_forms(sc, slot, body, limit, &facts);
  if (forms < 0) return DOTIMES_NOT_RUN;

  /* The compile sees a counter of its own that steps up by 1 from start to
   * end; the marks are cleared as soon as the chains are made. */
  zv_pointer counter = make_mutable_integer(sc, start);
  counter->object.number.fraction_value.denominator = end;
  slot_set_value(slot, counter);
  set_flag(slot, T_STEP_END | T_SAFE_STEPPER);
  if (facts.seen) set_flag(slot, T_STEP_END_OK);
  opt_info *roots[DOTIMES_MAX_FORMS];
  zv_pfunc run;
  uint32_t epoch = sc->code_epoch;
  bool compiled = compile_body(sc, body, forms, cdr(tail) /* the end clause and the body */, roots, &run);
  clear_flag(slot, T_STEP_END | T_STEP_END_OK | T_SAFE_STEPPER);
  if (!compiled) {
    cell_drop_chain(sc);
    slot_set_value(slot, make_integer(sc, start));
    return DOTIMES_NOT_RUN;
  }

  int kind = chain_kind(run);
  int64_t held = cell_chain_hold(sc);
  zv_int i = (start >= 0 && forms == 1) ? bulk_store(sc, slot, start, end) : start;
  /* the counter is stepped in place only where every reader of it is seen */
  passes_t p = {slot, counter, roots, forms, kind, facts.counter_plain && facts.seen, epoch};
  int32_t k = (forms == 1) ? run_passes<false>(sc, p, &i, end) : run_passes<true>(sc, p, &i, end);
  cell_chain_release(sc, held);
  cell_drop_chain(sc); /* the chain is done with: the evaluator goes on from here */
  if (k >= 0) {
    /* the forms before form k have run, nothing of form k has: the
     * evaluator runs the pass from it, and the passes after it */
    if (slot_value(slot) == counter) slot_set_value(slot, make_integer(sc, i));
    *rest = body;
    for (int32_t j = 0; j < k; j++) *rest = cdr(*rest);
    return DOTIMES_BAILED;
  }
  if (k == PASSES_HANDOVER) {
    /* the body assigned the variable, or a global rebinding made the chains
     * stale: the general loop steps from there */
    if (slot_value(slot) == counter) slot_set_value(slot, make_integer(sc, integer(counter)));
    return DOTIMES_HANDOVER;
  }
  slot_set_value(slot, make_integer(sc, end));
  return DOTIMES_DONE;
}

/* ---- a body of one let or let* over floats ----
 * The cell compilers take no binding forms: the runner makes the let once,
 * compiles each binding's value and each body form as a float chain against
 * it, and at every pass overwrites the bindings' reals in place before the
 * body's chains run. The bindings' chains are compiled without leave to
 * change state, so a pass that bails in one can run the whole let again;
 * each body form may change state as a root does, after its bails. */

constexpr int32_t DO_LET_MAX_BINDINGS = 32;

/* The let or let* form's bindings and body, checked: 1 to 32 bindings
 * (name value) of distinct names that may be bound, 1 to 31 body forms.
 * *sequential is set for let*. */
static bool do_let_shape(zv_scheme *sc, zv_pointer f, bool *sequential, int32_t *bindings, int32_t *forms) {
  if (!is_pair(f) || !is_symbol(car(f)) || !is_pair(cdr(f)) || !is_pair(cddr(f))) return false;
  zv_pointer hslot = lookup_slot_from(car(f), sc->curlet);
  if (!is_slot(hslot) || type(slot_value(hslot)) != T_SYNTAX) return false;
  opcode_t op = syntax_opcode(slot_value(hslot));
  if (op != OP_LET && op != OP_LET_STAR) return false;
  *sequential = op == OP_LET_STAR;
  int32_t n = 0;
  zv_pointer p = cadr(f);
  for (; is_pair(p); p = cdr(p), n++) {
    zv_pointer b = car(p);
    if (n == DO_LET_MAX_BINDINGS || !is_pair(b) || !is_symbol(car(b)) || is_keyword(car(b)) ||
        is_constant_symbol(sc, car(b)) || !is_pair(cdr(b)) || !is_null(cddr(b)))
      return false;
    for (zv_pointer q = cadr(f); q != p; q = cdr(q))
      if (caar(q) == car(b)) return false;
  }
  if (n == 0 || !is_null(p)) return false;
  *bindings = n;
  n = 0;
  for (p = cddr(f); is_pair(p); p = cdr(p), n++)
    if (n == DOTIMES_MAX_FORMS) return false;
  if (!is_null(p)) return false;
  *forms = n;
  return true;
}

/* Compiles the bindings (no leave to change state: record 0 is left out)
 * and the body forms (each its own root) as float chains in let. */
static bool compile_let_body(zv_scheme *sc, zv_pointer f, zv_pointer let, bool sequential, opt_info **values,
                             opt_info **roots) {
  sc->pc = 1;
  int32_t k = 0;
  for (zv_pointer p = cadr(f); is_pair(p); p = cdr(p), k++) {
    values[k] = sc->opts[sc->pc];
    if (!float_optimize(sc, cdar(p))) return false;
    if (sequential) add_slot_checked(sc, let, caar(p), zv_make_mutable_real(sc, 1.5));
  }
  if (!sequential)
    for (zv_pointer p = cadr(f); is_pair(p); p = cdr(p)) add_slot_checked(sc, let, caar(p), zv_make_mutable_real(sc, 1.5));
  k = 0;
  for (zv_pointer p = cddr(f); is_pair(p); p = cdr(p), k++) {
    roots[k] = sc->opts[sc->pc];
    cell_set_form_root(sc, roots[k]);
    bool ok = float_optimize(sc, p);
    cell_set_form_root(sc, nullptr);
    if (!ok) return false;
  }
  return true;
}

dotimes_result do_let(zv_scheme *sc, zv_pointer slot, zv_pointer tail, zv_pointer body, zv_pointer limit,
                      zv_int start, zv_int end, zv_pointer *rest) {
  if (!family_on(FAMILY_COMPILED_DO_LOOPS) || start >= end || !is_pair(body) || !is_null(cdr(body)) ||
      has_flag(body, T_NO_OPT))
    return DOTIMES_NOT_RUN;
  zv_pointer f = car(body);
  bool sequential;
  int32_t nb, forms;
  if (!do_let_shape(sc, f, &sequential, &nb, &forms)) return DOTIMES_NOT_RUN;
  /* what the bindings' values and the body forms do, as opt_dotimes asks
   * of its body; a name bound here that is the counter's or the limit's
   * counts as theirs, which only refuses more */
  body_facts facts = {true, true, false, is_symbol(limit)};
  int32_t budget = 10000;
  for (zv_pointer p = cadr(f); is_pair(p); p = cdr(p)) walk(sc, car(cdar(p)), slot_symbol(slot), limit, &facts, &budget);
  for (zv_pointer p = cddr(f); is_pair(p); p = cdr(p)) walk(sc, car(p), slot_symbol(slot), limit, &facts, &budget);
  if (is_symbol(limit) && (!facts.seen || facts.sets_limit)) {
    set_flag(body, T_NO_OPT);
    return DOTIMES_NOT_RUN;
  }
  if (!ensure_cell_pool(sc) || cell_chain_running(sc)) return DOTIMES_NOT_RUN;

  zv_pointer counter = make_mutable_integer(sc, start);
  counter->object.number.fraction_value.denominator = end;
  slot_set_value(slot, counter);
  zv_pointer loop_let = sc->curlet;
  sc->curlet = make_let_slowly(sc, loop_let);
  cell_note_root(sc, body);
  set_flag(slot, T_STEP_END | T_SAFE_STEPPER);
  if (facts.seen) set_flag(slot, T_STEP_END_OK);
  zv_pointer outer_loop = sc->cell_loop;
  sc->cell_loop = cdr(tail);
  uint32_t epoch = sc->code_epoch;
  opt_info *values[DO_LET_MAX_BINDINGS], *roots[DOTIMES_MAX_FORMS];
  bool compiled = compile_let_body(sc, f, sc->curlet, sequential, values, roots);
  sc->cell_loop = outer_loop;
  clear_flag(slot, T_STEP_END | T_STEP_END_OK | T_SAFE_STEPPER);
  if (!compiled) {
    cell_drop_chain(sc);
    sc->curlet = loop_let;
    set_flag(body, T_NO_OPT);
    slot_set_value(slot, make_integer(sc, start));
    return DOTIMES_NOT_RUN;
  }

  /* the bindings' slots in binding order */
  zv_pointer let = sc->curlet, reals[DO_LET_MAX_BINDINGS];
  let_set_slots(let, reverse_slots(sc, let_slots(let)));
  int32_t k = 0;
  for (zv_pointer s = let_slots(let); k < nb; s = next_slot(s), k++) reals[k] = slot_value(s);
  bool in_place = facts.counter_plain && facts.seen;
  int64_t held = cell_chain_hold(sc);
  zv_double xs[DO_LET_MAX_BINDINGS];
  int32_t bailed_binding = -1, bailed_form = -1;
  bool handover = false, rebound = false;
  zv_int i = start;
  for (; i < end; i++) {
    zv_pointer current;
    if (in_place) {
      set_integer(counter, i);
      current = counter;
    } else {
      current = make_integer(sc, i);
      slot_set_value(slot, current);
    }
    for (k = 0; k < nb; k++) {
      xs[k] = values[k]->v[CELL_EVALUATOR].fd(values[k]);
      if (cell_bailed(sc)) [[unlikely]] {
        bailed_binding = k;
        break;
      }
      if (sequential) set_real(reals[k], xs[k]);
    }
    if (bailed_binding >= 0) break;
    if (!sequential)
      for (k = 0; k < nb; k++) set_real(reals[k], xs[k]);
    for (k = 0; k < forms; k++) {
      roots[k]->v[CELL_EVALUATOR].fd(roots[k]);
      if (cell_bailed(sc)) [[unlikely]] {
        bailed_form = k;
        break;
      }
      if (epoch_moved(sc, epoch)) {
        /* a global the chains rely on was rebound: the general path goes
         * on from the next form, or steps when this one was the last */
        rebound = true;
        if (k + 1 < forms)
          bailed_form = k + 1;
        else
          handover = true;
        break;
      }
    }
    if (bailed_form >= 0 || handover) break;
    if (slot_value(slot) != current || integer(current) != i || loop_tick(sc)) [[unlikely]] {
      handover = true;
      break;
    }
  }
  cell_chain_release(sc, held);
  cell_drop_chain(sc); /* the chain is done with: the evaluator goes on from here */
  /* a loop that gives up at its first pass is left to the evaluator from now on */
  if ((bailed_binding >= 0 || bailed_form >= 0) && i == start && !rebound) set_flag(body, T_NO_OPT);
  if (slot_value(slot) == counter) slot_set_value(slot, make_integer(sc, (i < end) ? i : end));
  if (bailed_form >= 0) {
    /* the pass goes on in the let, whose reals become ordinary numbers */
    for (zv_pointer s = let_slots(let); s; s = next_slot(s))
      if (type(slot_value(s)) == T_REAL && has_flag(slot_value(s), T_MUTABLE))
        slot_set_value(s, make_real(sc, real(slot_value(s))));
    zv_pointer left = cddr(f);
    for (k = 0; k < bailed_form; k++) left = cdr(left);
    *rest = cons(sc, left, let);
    sc->curlet = loop_let;
    return DOTIMES_BAILED_IN_LET;
  }
  sc->curlet = loop_let;
  if (bailed_binding >= 0) {
    *rest = body;
    return DOTIMES_BAILED;
  }
  return handover ? DOTIMES_HANDOVER : DOTIMES_DONE;
}

/* ---- simple loops: a known number of passes by a constant stride ---- */

dotimes_result opt_simple_do(zv_scheme *sc, zv_pointer slot, zv_pointer body, zv_pointer limit,
                             zv_int start, zv_int stride, zv_int passes, zv_pointer *rest) {
  if (!family_on(FAMILY_COMPILED_DO_LOOPS) || passes <= 0) return DOTIMES_NOT_RUN;
  /* The passes are counted once: nothing in them may change the limit. */
  body_facts facts;
  int32_t forms = runnable_forms(sc, slot, body, limit, &facts);
  if (forms < 0) return DOTIMES_NOT_RUN;

  /* No loop marks: the counter is an ordinary variable to the compiler, so
   * every element access keeps its range test. */
  opt_info *roots[DOTIMES_MAX_FORMS];
  zv_pfunc run;
  uint32_t epoch = sc->code_epoch;
  if (!compile_body(sc, body, forms, nullptr, roots, &run)) {
    cell_drop_chain(sc);
    return DOTIMES_NOT_RUN;
  }
  int kind = chain_kind(run);
  int64_t held = cell_chain_hold(sc);
  zv_int done = 0;
  if (forms == 1 && (stride == 1 || stride == -1)) {
    /* the positions the passes reach, lo to hi */
    zv_int lo = (stride == 1) ? start : start - passes + 1, hi = (stride == 1) ? start + passes - 1 : start;
    if (stride == 1 && start >= 0)
      done = bulk_store(sc, slot, start, hi + 1) - start;
    else if (stride == -1 && hi >= 0) {
      /* counting down, the first pass to fail is the top one: store all
       * positions from max(lo, 0) to hi or none; negative ones run as passes */
      zv_int from = (lo > 0) ? lo : 0;
      if (bulk_store(sc, slot, from, hi + 1, true) == hi + 1) done = hi - from + 1;
    }
  }

  zv_pointer counter = (facts.counter_plain && facts.seen) ? make_mutable_integer(sc, start) : nullptr;
  int32_t bailed = -1;
  bool handover = false;
  zv_int i = start + done * stride;
  for (; done < passes; done++, i += stride) {
    zv_pointer current;
    if (counter) {
      set_integer(counter, i);
      current = counter;
      slot_set_value(slot, counter);
    } else {
      current = make_integer(sc, i);
      slot_set_value(slot, current);
    }
    for (int32_t k = 0; k < forms && bailed < 0; k++) {
      run_root(roots[k], forms, kind);
      if (cell_bailed(sc)) [[unlikely]]
        bailed = k;
      else if (epoch_moved(sc, epoch)) {
        /* stale chains: the general path goes on from the next form, or
         * steps when this one was the last */
        if (k + 1 < forms)
          bailed = k + 1;
        else
          handover = true;
        break;
      }
    }
    if (bailed >= 0 || handover) break;
    if (slot_value(slot) != current || integer(current) != i || loop_tick(sc)) [[unlikely]] {
      handover = true;
      break;
    }
  }
  cell_chain_release(sc, held);
  cell_drop_chain(sc); /* the chain is done with: the evaluator goes on from here */
  /* the counter never stays in the slot: the general loop and the result
   * forms see ordinary integers */
  if (bailed >= 0) {
    if (counter && slot_value(slot) == counter) slot_set_value(slot, make_integer(sc, i));
    *rest = body;
    for (int32_t j = 0; j < bailed; j++) *rest = cdr(*rest);
    return DOTIMES_BAILED;
  }
  if (handover) {
    if (counter && slot_value(slot) == counter) slot_set_value(slot, make_integer(sc, integer(counter)));
    return DOTIMES_HANDOVER;
  }
  slot_set_value(slot, make_integer(sc, i));
  return DOTIMES_DONE;
}

/* ---- loops without variables ---- */

/* The tree names something that defines: a compiled form never runs one. */
static bool names_definer(zv_pointer tree) {
  for (; is_pair(tree); tree = cdr(tree))
    if (names_definer(car(tree))) return true;
  return is_symbol(tree) && has_flag(tree, T_DEFINER);
}

dotimes_result run_no_vars_compiled(zv_scheme *sc, zv_pointer end, zv_pointer body, zv_pointer *rest) {
  if (!family_on(FAMILY_COMPILED_DO_LOOPS) || !is_pair(body) || has_flag(body, T_NO_OPT) ||
      !has_flag(end, T_HAS_FX) || !fx_proc(end))
    return DOTIMES_NOT_RUN;
  int32_t forms = body_forms(sc, body);
  if (forms < 0 || names_definer(body) || !ensure_cell_pool(sc) || cell_chain_running(sc)) return DOTIMES_NOT_RUN;
  opt_info *roots[DOTIMES_MAX_FORMS];
  zv_pfunc run;
  uint32_t epoch = sc->code_epoch;
  if (!compile_body(sc, body, forms, nullptr, roots, &run)) {
    cell_drop_chain(sc);
    return DOTIMES_NOT_RUN;
  }
  int kind = chain_kind(run);
  int64_t held = cell_chain_hold(sc);
  int32_t bailed = -1;
  for (;;) {
    sc->value = fx_call(sc, end);
    if (sc->value != sc->F) break;
    if (epoch_moved(sc, epoch)) { /* the test rebound a global: the pass runs on the general path */
      bailed = 0;
      break;
    }
    for (int32_t k = 0; k < forms; k++) {
      run_root(roots[k], forms, kind);
      if (cell_bailed(sc)) [[unlikely]] {
        bailed = k;
        break;
      }
      if (epoch_moved(sc, epoch)) {
        bailed = k + 1; /* forms: the pass is over */
        break;
      }
    }
    if (bailed >= 0) break;
    if (loop_tick(sc)) [[unlikely]] {
      bailed = forms; /* the pass is over */
      break;
    }
  }
  cell_chain_release(sc, held);
  cell_drop_chain(sc); /* the chain is done with: the evaluator goes on from here */
  if (bailed == forms) return DOTIMES_HANDOVER;
  if (bailed >= 0) {
    *rest = body;
    for (int32_t j = 0; j < bailed; j++) *rest = cdr(*rest);
    return DOTIMES_BAILED;
  }
  return DOTIMES_DONE;
}

bool counting_body_ok(zv_scheme *sc, zv_pointer body, zv_pointer v, zv_pointer limit) {
  body_facts facts = {true, true, false, true};
  int32_t budget = 10000;
  for (zv_pointer p = body; is_pair(p); p = cdr(p)) walk(sc, car(p), v, limit, &facts, &budget);
  return facts.seen && facts.counter_plain && !facts.sets_limit;
}

bool counter_stays_inside(zv_scheme *sc, zv_pointer body, zv_pointer v) {
  body_facts facts = {true, true, false, true};
  int32_t budget = 10000;
  for (zv_pointer p = body; is_pair(p); p = cdr(p)) walk(sc, car(p), v, sc->nil, &facts, &budget);
  return facts.seen && facts.counter_plain;
}

/* ---- fx-computed do loops ---- */

int32_t dox_compile_body(zv_scheme *sc, zv_pointer body, opt_info **roots, int *kind) {
  if (!family_on(FAMILY_COMPILED_DO_LOOPS) || !is_pair(body) || has_flag(body, T_NO_OPT)) return -1;
  /* a body that can never compile is marked as a failed compile is */
  int32_t forms = body_forms(sc, body);
  if (forms < 0 || names_definer(body)) {
    set_flag(body, T_NO_OPT);
    return -1;
  }
  if (!ensure_cell_pool(sc) || cell_chain_running(sc)) return -1;
  zv_pfunc run;
  if (!compile_body(sc, body, forms, nullptr, roots, &run)) {
    set_flag(body, T_NO_OPT); /* never tried again */
    return -1;
  }
  *kind = chain_kind(run);
  return forms;
}

int32_t dox_run_roots(zv_scheme *sc, opt_info **roots, int32_t forms, int kind, uint32_t epoch) {
  for (int32_t k = 0; k < forms; k++) {
    run_root(roots[k], forms, kind);
    if (cell_bailed(sc)) [[unlikely]]
      return k;
    if (epoch_moved(sc, epoch)) return k + 1;
  }
  return -1;
}

zv_int dox_bulk_copy(zv_scheme *sc, zv_pointer slot, zv_int start, zv_int end) {
  /* only a copy of one sequence's elements into another's: a store of
   * anything else runs pass by pass */
  if (start < 0 || start >= end) return start;
  void *root = sc->opts[0]->v[CELL_EVALUATOR].obj;
  if (root != (void *)opt_p_pip_sso && root != (void *)opt_i_7pii_ssf && root != (void *)opt_i_7pii_ssf_vset &&
      root != (void *)opt_d_7pid_ss_ss)
    return start;
  return bulk_store(sc, slot, start, end);
}
