/* The compiled-cell pool of an interpreter, the leaves that pick the
 * variables a cell may read, the leaf cells, the converters between result
 * kinds and the entry functions that run a finished chain from record 0. */
#include <stddef.h>

#include "core/blocks.h"
#include "core/lets.h"
#include "core/protect.h"
#include "core/scratch.h"
#include "core/symbols.h"
#include "data/numbers.h"
#include "data/vectors.h"
#include "eval/c_functions.h"
#include "optimizer/cells/cells.h"

/* ---- the pool ---- */

static inline cell_pool_t *pool_of(zv_scheme *sc) { return cell_pool_of(sc); }

bool ensure_cell_pool(zv_scheme *sc) {
  if (sc->opts[0]) return true;
  cell_pool_t *pool = static_cast<cell_pool_t *>(zv_c_calloc(1, sizeof(cell_pool_t)));
  if (!pool) return false;
  add_saved_pointer(sc, pool);
  for (int32_t i = 0; i < CELL_POOL_SIZE; i++) {
    pool->records[i].sc = sc;
    sc->opts[i] = &pool->records[i];
  }
  sc->opts[CELL_POOL_SIZE] = nullptr;
  sc->pc = 0;
  pool->holder_loc = zv_gc_protect(sc, sc->F);
  pool->let_loc = zv_gc_protect(sc, sc->F);
  pool->marker_loc = zv_gc_protect(sc, zv_cons(sc, sc->nil, sc->nil));
  pool->expansions_loc = zv_gc_protect(sc, sc->nil);
  return true;
}

opt_info *alloc_opo(zv_scheme *sc) {
  opt_info *o;
#ifdef ZV_SHAPE_COUNTS
  if (sc->pc == 0) shape_count_pool(sc); /* a new compile: the last one's cells are all in */
#endif
  if (sc->pc < CELL_POOL_SIZE)
    o = sc->opts[sc->pc++];
  else {
    sc->pc = CELL_POOL_SIZE;
    o = sc->opts[CELL_POOL_SIZE - 1];
  }
  o->v[CELL_WRAPPED].fp = nullptr;
  return o;
}


/* Only the entries start a compile at record 0 (after cell_note_root), and
 * they run the chain from there, so record 0 is always the root. */
bool cell_effect_allowed(zv_scheme *sc, opt_info *opc) {
  cell_pool_t *pool = pool_of(sc);
  if (opc != sc->opts[0] && opc != pool->form_root) {
    if (opc != pool->effect_child) return false;
    pool->child_effect = true;
  }
  pool->effect_granted = true;
  return true;
}

void cell_allow_child_effect(zv_scheme *sc, opt_info *child) {
  cell_pool_t *pool = pool_of(sc);
  pool->effect_child = child;
  /* ending the leave keeps the answer for cell_child_effect */
  if (child) pool->child_effect = false;
}

bool cell_child_effect(zv_scheme *sc) { return pool_of(sc)->child_effect; }

void cell_set_form_root(zv_scheme *sc, opt_info *root) { pool_of(sc)->form_root = root; }

/* Clears the marks a compile sets while it runs (a trial fold, a lent
 * substring): an error in the middle of a compile leaves them set. */
void cell_clear_compile_marks(zv_scheme *sc) {
  cell_pool_t *pool = pool_of(sc);
  pool->effect_trial = false;
  pool->lend_substring = nullptr;
}

/* A new chain's state: no bail, no effect child or form root, no compile
 * marks, and a new compile serial. */
static void reset_chain_state(zv_scheme *sc) {
  cell_pool_t *pool = pool_of(sc);
  pool->bailed = false;
  pool->effect_child = nullptr;
  pool->child_effect = false;
  pool->form_root = nullptr;
  pool->effect_granted = false;
  cell_clear_compile_marks(sc);
  pool->compile_serial++;
}

/* Writes x at loc of the protected table: one of the places the pool
 * reserved there when it was made, so the index is good. */
static inline void keep_at(zv_scheme *sc, zv_int loc, zv_pointer x) { vector_elements(sc->protected_objects)[loc] = x; }

/* Notes what the chain compiled from 0 computes and where, so that an entry
 * can evaluate it on the general path when the chain bails. */
void cell_note_root(zv_scheme *sc, zv_pointer holder) {
  cell_pool_t *pool = pool_of(sc);
  reset_chain_state(sc);
  keep_at(sc, pool->holder_loc, holder);
  keep_at(sc, pool->let_loc, sc->curlet);
}

/* The value of the chain's expression on the general path, after a bail. */
static zv_pointer general_value(zv_scheme *sc) {
  cell_pool_t *pool = pool_of(sc);
  pool->bailed = false;
  zv_pointer holder = zv_gc_protected_at(sc, pool->holder_loc);
  zv_pointer e = zv_gc_protected_at(sc, pool->let_loc);
  return zv_eval(sc, car(holder), e);
}

/* ---- leaves ---- */

static zv_pointer slot_from_curlet(zv_scheme *sc, zv_pointer sym) {
  if (!is_symbol(sym)) return nullptr;
  zv_pointer slot = lookup_slot_from(sym, sc->curlet);
  return is_slot(slot) ? slot : nullptr;
}

zv_pointer opt_integer_symbol(zv_scheme *sc, zv_pointer sym) {
  zv_pointer slot = slot_from_curlet(sc, sym);
  return (slot && is_t_integer(slot_value(slot))) ? slot : nullptr;
}

zv_pointer opt_float_symbol(zv_scheme *sc, zv_pointer sym) {
  zv_pointer slot = slot_from_curlet(sc, sym);
  return (slot && is_t_real(slot_value(slot))) ? slot : nullptr;
}

zv_pointer opt_real_symbol(zv_scheme *sc, zv_pointer sym) {
  zv_pointer slot = slot_from_curlet(sc, sym);
  return (slot && is_small_real(slot_value(slot))) ? slot : nullptr;
}

zv_pointer opt_simple_symbol(zv_scheme *sc, zv_pointer sym) {
  zv_pointer slot = slot_from_curlet(sc, sym);
  return (slot && !has_methods(slot_value(slot))) ? slot : nullptr;
}

/* The predicate's errors pass through: it is applied as any call is. Only
 * a C function is applied, and not to a value with methods: Scheme code
 * run here could start a compile of its own, which would reuse the records
 * this compile is writing. */
zv_pointer opt_types_match(zv_scheme *sc, zv_pointer check, zv_pointer sym) {
  zv_pointer pred = zv_symbol_value(sc, check);
  zv_pointer slot = slot_from_curlet(sc, sym);
  if (!slot || !is_c_function(pred) || has_methods(slot_value(slot))) return nullptr;
  return (zv_apply_function(sc, pred, set_plist_1(sc, slot_value(slot))) == sc->T) ? slot : nullptr;
}

zv_pointer builtin_value(zv_pointer sym) {
  zv_pointer slot = is_symbol(sym) ? builtin_slot(sym) : nullptr;
  return (slot && is_slot(slot)) ? slot_value(slot) : nullptr;
}

zv_pointer one_arg_call_of(zv_scheme *sc, zv_pointer x, opt_func_t k, void *impl) {
  if (!is_pair(x) || !is_symbol(car(x)) || !is_pair(cdr(x)) || !is_null(cdr(cdr(x)))) return nullptr;
  zv_pointer slot = cell_callee_slot(sc, car(x));
  return (is_slot(slot) && opt_func(slot_value(slot), k) == impl) ? car(cdr(x)) : nullptr;
}

bool is_target_or_its_alias(zv_pointer symbol, zv_pointer f, zv_pointer target) {
  if (symbol == target) return true;
  zv_pointer initial = builtin_value(target);
  return initial && f == initial;
}

/* ---- leaf cells ----
 * A leaf reads its slot at every run and checks that the value still has
 * the kind it had when the chain was compiled; when it does not, the chain
 * bails and the expression runs on the general path. */

zv_int opt_i_c(opt_info *o) { return o->v[LEAF_VALUE].i; }
zv_int opt_i_s(opt_info *o) { return cell_slot_integer(o, o->v[LEAF_VALUE].p); }
zv_double opt_d_c(opt_info *o) { return o->v[LEAF_VALUE].x; }

zv_double opt_d_s(opt_info *o) { return cell_slot_real(o, o->v[LEAF_VALUE].p); }

/* A real or an integer other than 0. The general path keeps a -0.0 beside
 * an exact 0 as it is, and divides by a ratio exactly: those run there. */
zv_double opt_D_s(opt_info *o) {
  zv_pointer x = slot_value(o->v[LEAF_VALUE].p);
  if (is_t_real(x)) return real(x);
  if (is_t_integer(x) && integer(x) != 0) [[likely]]
    return (zv_double)integer(x);
  cell_bail(o->sc);
  return 0.0;
}

zv_pointer opt_p_c(opt_info *o) { return o->v[LEAF_VALUE].p; }
zv_pointer opt_p_s(opt_info *o) { return slot_value(o->v[LEAF_VALUE].p); }

bool opt_b_s(opt_info *o) {
  zv_pointer x = slot_value(o->v[LEAF_VALUE].p);
  if (x == o->sc->T) return true;
  if (x != o->sc->F) cell_bail(o->sc);
  return false;
}

/* ---- converters ---- */

void wrap_cell(opt_info *o, cell_fp_t conv) {
  o->v[CELL_WRAPPED] = o->v[CELL_EVALUATOR];
  o->v[CELL_EVALUATOR].fp = conv;
}

zv_pointer i_to_p(opt_info *o) { return make_integer(o->sc, o->v[CELL_WRAPPED].fi(o)); }
zv_pointer d_to_p(opt_info *o) { return make_real(o->sc, o->v[CELL_WRAPPED].fd(o)); }
bool p_to_b(opt_info *o) { return o->v[CELL_WRAPPED].fp(o) != o->sc->F; }
zv_pointer i_to_p_nr(opt_info *o) {
  o->v[CELL_WRAPPED].fi(o);
  return nullptr;
}
zv_pointer d_to_p_nr(opt_info *o) {
  o->v[CELL_WRAPPED].fd(o);
  return nullptr;
}

/* ---- running chains ----
 * An entry keeps a frame holding the pool's marker on the evaluation stack
 * while its chain runs. Code that the chain calls out to may start a
 * compile, which would write over the running chain's records: the entries
 * refuse to compile while such a frame is on the stack. An error that leaves
 * a chain drops its frame with the rest of the stack, so a depth left behind
 * no longer finds the marker there. */

static inline zv_pointer run_marker(zv_scheme *sc) { return zv_gc_protected_at(sc, pool_of(sc)->marker_loc); }

static inline int64_t enter_run(zv_scheme *sc) {
  cell_pool_t *pool = pool_of(sc);
  int64_t saved = pool->run_depth;
  gc_hold(sc, run_marker(sc));
  pool->run_depth = stack_depth(sc);
  return saved;
}

static inline void leave_run(zv_scheme *sc, int64_t saved) {
  gc_unprotect_via_stack(sc);
  pool_of(sc)->run_depth = saved;
}

bool cell_chain_running(zv_scheme *sc) {
  if (!sc->opts[0]) return false;
  int64_t d = pool_of(sc)->run_depth;
  if (d < FRAME_WORDS || stack_depth(sc) < d) return false;
  zv_pointer *frame = sc->stack_start + d - FRAME_WORDS;
  return word_to_op(frame[3]) == OP_GC_PROTECT && frame[2] == run_marker(sc);
}

int64_t cell_chain_hold(zv_scheme *sc) { return enter_run(sc); }
void cell_chain_release(zv_scheme *sc, int64_t held) { leave_run(sc, held); }

void cell_forget_loop_lets(zv_scheme *sc) {
  cell_pool_t *pool = pool_of(sc);
  zv_pointer *lets = vector_elements(zv_gc_protected_at(sc, pool->loop_lets_loc));
  for (int32_t i = 0; i < pool->loop_lets_top; i++) lets[i] = sc->F;
  pool->loop_lets_top = 0;
}

void cell_drop_chain(zv_scheme *sc) {
  reset_chain_state(sc);
  cell_forget_root(sc);
}

/* ---- entries ----
 * Each runs record 0; a chain that bailed gives the general path's value. */

static inline opt_info *root(zv_scheme *sc) { return sc->opts[0]; }

#define RUN(sc, type, member, result)              \
  int64_t saved_depth = enter_run(sc);             \
  type result = root(sc)->v[CELL_EVALUATOR].member(root(sc));   \
  leave_run(sc, saved_depth)

zv_pointer opt_wrap_int(zv_scheme *sc) {
  RUN(sc, zv_int, fi, n);
  return pool_of(sc)->bailed ? general_value(sc) : make_integer(sc, n);
}

zv_pointer opt_int_any_nr(zv_scheme *sc) {
  RUN(sc, zv_int, fi, n);
  (void)n;
  if (pool_of(sc)->bailed) general_value(sc);
  return nullptr;
}

zv_pointer opt_wrap_float(zv_scheme *sc) {
  RUN(sc, zv_double, fd, x);
  return pool_of(sc)->bailed ? general_value(sc) : make_real(sc, x);
}

zv_pointer opt_float_any_nr(zv_scheme *sc) {
  RUN(sc, zv_double, fd, x);
  (void)x;
  if (pool_of(sc)->bailed) general_value(sc);
  return nullptr;
}

zv_pointer opt_wrap_bool(zv_scheme *sc) {
  RUN(sc, bool, fb, b);
  if (pool_of(sc)->bailed) return general_value(sc);
  return b ? sc->T : sc->F;
}

zv_pointer opt_bool_any_nr(zv_scheme *sc) {
  RUN(sc, bool, fb, b);
  (void)b;
  if (pool_of(sc)->bailed) general_value(sc);
  return nullptr;
}

zv_pointer opt_wrap_cell(zv_scheme *sc) {
  RUN(sc, zv_pointer, fp, p);
  return pool_of(sc)->bailed ? general_value(sc) : p;
}

zv_pointer opt_cell_any_nr(zv_scheme *sc) {
  RUN(sc, zv_pointer, fp, p);
  return pool_of(sc)->bailed ? general_value(sc) : p;
}

zv_pointer opt_bool_any(zv_scheme *sc) {
  RUN(sc, bool, fb, b);
  if (pool_of(sc)->bailed) b = general_value(sc) != sc->F;
  return b ? sc->T : sc->F;
}

/* A bailed chain's general value must be a real to be returned unboxed. */
zv_double opt_float_any(zv_scheme *sc) {
  RUN(sc, zv_double, fd, x);
  if (!pool_of(sc)->bailed) return x;
  zv_pointer p = general_value(sc);
  if (!is_small_real(p)) zv_wrong_type_arg_error(sc, "zv_float_optimize", 0, p, "a real");
  return zv_number_to_real(sc, p);
}

/* ---- loops that run record 0 themselves ---- */

zv_pointer cell_bailed_value(zv_scheme *sc) { return general_value(sc); }

/* ---- lets of compiled loops ---- */

/* A compiled loop's let lives as long as its record may run: it is kept in
 * the pool's protected vector at the record's index, until a later compile
 * puts another loop's let at that record or the chain's runner drops it.
 * Nothing stays on the stack. */
void cell_keep_loop_let(zv_scheme *sc, opt_info *o, zv_pointer let) {
  cell_pool_t *pool = pool_of(sc);
  if (!pool->loop_lets_made) {
    zv_pointer v = zv_make_vector(sc, CELL_POOL_SIZE);
    for (int32_t i = 0; i < CELL_POOL_SIZE; i++) vector_elements(v)[i] = sc->F;
    pool->loop_lets_loc = zv_gc_protect(sc, v);
    pool->loop_lets_made = true;
  }
  int32_t at = int32_t(o - pool->records);
  vector_elements(zv_gc_protected_at(sc, pool->loop_lets_loc))[at] = let;
  if (at >= pool->loop_lets_top) pool->loop_lets_top = at + 1;
}

void cell_clear_bail(zv_scheme *sc) { pool_of(sc)->bailed = false; }
