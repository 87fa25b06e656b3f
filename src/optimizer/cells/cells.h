/* Compiled cells: the record of one cell, the per-interpreter pool that
 * chains are built in, the leaves that decide which variables a cell may
 * read, the converters between result kinds, the entry functions that run
 * a finished chain, the four typed drivers and the compilers they call. */
#ifndef ZV_OPTIMIZER_CELLS_CELLS_H
#define ZV_OPTIMIZER_CELLS_CELLS_H

#include <stdint.h>

#include "core/cell.h"
#include "core/scheme.h"
#include "optimizer/typed_impls.h"
#include "optimizer/cells/cell_operands.h"
#include "zv.h"

/* ---- the record ---- */

typedef zv_int (*cell_fi_t)(opt_info *);
typedef zv_double (*cell_fd_t)(opt_info *);
typedef bool (*cell_fb_t)(opt_info *);
typedef zv_pointer (*cell_fp_t)(opt_info *);

/* One word of a cell, read through the member its evaluator expects. */
union vunion {
  zv_int i;
  zv_double x;
  zv_pointer p;
  void *obj;
  opt_info *o1;
  zv_function call;
  cell_fi_t fi;
  cell_fd_t fd;
  cell_fb_t fb;
  cell_fp_t fp;
#define ZV_VUNION_MEMBER(kind, tkind, result, params, api) zv_##tkind##_t kind##_f;
  ZV_OPT_KINDS(ZV_VUNION_MEMBER)
#undef ZV_VUNION_MEMBER
};
static_assert(sizeof(vunion) == 8, "one word");

struct opt_info {
  vunion v[CELL_SLOTS];
  zv_scheme *sc; /* the owner, set when the pool is made */
};

constexpr int32_t CELL_POOL_SIZE = 256;

/* ---- the pool ---- */

/* Makes the interpreter's pool on first use (256 records, opts[256] null);
 * the block lives until the interpreter is freed. False when no memory. */
bool ensure_cell_pool(zv_scheme *sc);

/* Starts a compile from record 0 of the expression in holder, to run in
 * curlet: the entries evaluate it there when the chain bails. */
void cell_note_root(zv_scheme *sc, zv_pointer holder);
void cell_clear_compile_marks(zv_scheme *sc);

/* Record pc, and pc + 1; past the end pc stays 256 and record 255 is
 * handed out again. v[14] of the result is cleared. */
opt_info *alloc_opo(zv_scheme *sc);

/* An entry's chain is running on the evaluation stack: a compile now would
 * write over it, so the public entries refuse. */
bool cell_chain_running(zv_scheme *sc);

/* A loop that runs the chain of record 0 once per element holds it for the
 * whole loop: code that a run calls, or that a bailed run's general path
 * evaluates, then cannot compile over it. Hold pushes a frame (release
 * pops it, so the stack must be back at that frame) and gives what
 * release needs; an error that leaves the loop drops the frame with the
 * rest of the stack. */
int64_t cell_chain_hold(zv_scheme *sc);
void cell_chain_release(zv_scheme *sc, int64_t held);

/* A chain compiled for one call of a built-in and run only there (a closure
 * path's, in a let of the call's own): once the call is done, the holder and
 * let noted for the chain are protected no more, so that the values the let
 * holds do not outlive the call (defined below the pool). */
inline void cell_forget_root(zv_scheme *sc);

/* A runner whose chain from record 0 will not run again (the loop or the
 * call it compiled for is done with it, or went on generally after a bail):
 * the pool's state is reset as for a new compile, and the holder, the let it
 * was compiled in and the lets of the loops compiled inside the chain are
 * protected no more, so that the values those lets were left with do not
 * outlive the loop. Only the runner that noted the root calls it. */
void cell_drop_chain(zv_scheme *sc);

/* Gives back every record taken since pc was n. */
inline void pc_fallback(zv_scheme *sc, int32_t n) { sc->pc = n; }

/* The records and the state of the chain that runs from record 0. Reached
 * through opts[0], which points at the first record. */
struct cell_pool_t {
  opt_info records[CELL_POOL_SIZE];
  bool bailed;          /* a running chain handed its expression to the general path */
  zv_int holder_loc;    /* protected: the holder of the chain compiled from 0 */
  zv_int let_loc;       /* protected: the let it was compiled for */
  opt_info *effect_child; /* a root's child that may change state, to be folded into the root */
  bool child_effect;      /* that child was allowed a change of state */
  zv_int marker_loc;      /* protected: the value of the frame an entry pushes while its chain runs */
  int64_t run_depth;      /* the stack depth just above the innermost running entry's frame */
  opt_info *form_root;    /* the root of one of several chains run in turn, or null */
  zv_int loop_lets_loc;   /* protected: a vector of the lets of compiled loops, by record */
  bool loop_lets_made;
  int32_t loop_lets_top;  /* records below this may hold a loop's let there */
  bool effect_trial;      /* a root tries a fold of host calls nested below its child: see d_vid_ok */
  uint64_t compile_serial;   /* counts the compiles noted by cell_note_root */
  zv_int expansions_loc;     /* protected: the macro expansions (and macros) of the compile numbered */
  uint64_t expansions_serial; /* ... this, whose chain may still run */
  int32_t expansions_made;   /* by that compile: a bound on macros expanding into themselves */
  opt_info *lend_substring; /* the record of a comparison's argument that may lend a substring's bytes */
  bool effect_granted;      /* the chain compiled from 0 was let change state (cell_effect_allowed said yes) */
};
static_assert(__builtin_offsetof(cell_pool_t, records) == 0, "opts[0] is the pool");

inline cell_pool_t *cell_pool_of(zv_scheme *sc) { return reinterpret_cast<cell_pool_t *>(sc->opts[0]); }

/* The lets of compiled loops below loop_lets_top are protected no more. */
void cell_forget_loop_lets(zv_scheme *sc);

inline void cell_forget_root(zv_scheme *sc) {
  cell_pool_t *pool = cell_pool_of(sc);
  zv_pointer *kept = sc->protected_objects->object.vector.elements.objects;
  kept[pool->holder_loc] = sc->F;
  kept[pool->let_loc] = sc->F;
  if (pool->loop_lets_top > 0) cell_forget_loop_lets(sc);
}

/* A running chain that met a value it cannot compute natively (an integer
 * result out of range, a variable whose value changed kind) calls
 * cell_bail: the cells called after it skip their work and the entry that
 * runs the chain evaluates the expression on the general path instead.
 * Only a chain's root may call something that changes state (a random
 * draw, a host's function, a store), after every bail could have come and
 * only when none did (cell_effect_allowed), so nothing runs twice. */
inline void cell_bail(zv_scheme *sc) { cell_pool_of(sc)->bailed = true; }
inline bool cell_bailed(zv_scheme *sc) { return cell_pool_of(sc)->bailed; }

/* The chain compiled from record 0 may run code of the program or of the
 * host (a closure, a host's function, a store, a port) when it was let
 * change state, or once an object has been opened (a built-in may run its
 * method). Otherwise it computes with built-ins only: a run cannot set a
 * begin hook, and a loop that runs only it and no GL_update need not look
 * for one between its runs. */
inline bool cell_chain_may_run_code(zv_scheme *sc) { return cell_pool_of(sc)->effect_granted || sc->objects_opened; }

/* A cell that changes state when it runs (random, a host's implementation,
 * a generic C call) is built only as the root of a chain compiled from
 * record 0: every other cell of the chain runs before it, so a bail can
 * come only before the change (such a cell checks for one first), and the
 * general path that then runs the expression makes the change once. */
bool cell_effect_allowed(zv_scheme *sc, opt_info *opc);

/* A runner that compiles several forms from record 0 on, one chain after
 * the other, and runs each chain's root in turn (stopping at the first
 * bail, before that form changed anything), lets the root of the form it
 * is compiling change state as record 0's may; null ends that. */
void cell_set_form_root(zv_scheme *sc, opt_info *root);

/* A root that folds its child's call into its own record lets the child,
 * compiled at record child, change state too (null ends that); the root
 * then asks cell_child_effect whether the child took that leave, and
 * refuses when it did and the fold does not apply. */
void cell_allow_child_effect(zv_scheme *sc, opt_info *child);
bool cell_child_effect(zv_scheme *sc);
/* While a root compiles a child only to look for a fold of its whole shape
 * (a trial), the compilers below build host calls wherever the leave lets
 * them and refuse none for that: the root keeps the result only when it
 * folds, and otherwise gives every record back and compiles again. */
inline bool cell_effect_trial(zv_scheme *sc) { return cell_pool_of(sc)->effect_trial; }

/* impl is one of the built-ins' registered typed implementations; the
 * pure ones change no state (not random's, a port's or an iterator's), so
 * any cell may call them: a chain that bails is run again on the general
 * path. A host's implementation may do anything. */
bool cell_builtin_impl(void *impl);
bool cell_pure_impl(void *impl);

/* ---- leaves ---- */

zv_pointer opt_integer_symbol(zv_scheme *sc, zv_pointer sym);
zv_pointer opt_float_symbol(zv_scheme *sc, zv_pointer sym);
zv_pointer opt_real_symbol(zv_scheme *sc, zv_pointer sym);
zv_pointer opt_simple_symbol(zv_scheme *sc, zv_pointer sym);
zv_pointer opt_types_match(zv_scheme *sc, zv_pointer check, zv_pointer sym);
bool is_target_or_its_alias(zv_pointer symbol, zv_pointer f, zv_pointer target);

/* The value the built-in bound to sym had when the interpreter was made. */
zv_pointer builtin_value(zv_pointer sym);
/* The slot that head, a call's head, names as seen from curlet, or
 * #<undefined> when a compiled call may not stand for it: a cell keeps the
 * callee it was compiled with, so a local variable (a loop variable, a let
 * variable, a parameter) that holds a procedure or syntax, whose value may
 * differ on the next run, is left to the general path. */
zv_pointer cell_callee_slot(zv_scheme *sc, zv_pointer head);

/* The argument of x when x is a call of one argument whose head, seen from
 * curlet, has impl as its implementation of kind k (a random draw); else
 * null. */
zv_pointer one_arg_call_of(zv_scheme *sc, zv_pointer x, opt_func_t k, void *impl);

/* ---- converters and entries ---- */

zv_pointer i_to_p(opt_info *o);
zv_pointer d_to_p(opt_info *o);
bool p_to_b(opt_info *o);
zv_pointer i_to_p_nr(opt_info *o);
zv_pointer d_to_p_nr(opt_info *o);

zv_pointer opt_wrap_int(zv_scheme *sc);
zv_pointer opt_int_any_nr(zv_scheme *sc);
zv_pointer opt_wrap_float(zv_scheme *sc);
zv_pointer opt_float_any_nr(zv_scheme *sc);
zv_pointer opt_wrap_bool(zv_scheme *sc);
zv_pointer opt_bool_any_nr(zv_scheme *sc);
zv_pointer opt_wrap_cell(zv_scheme *sc);
zv_pointer opt_cell_any_nr(zv_scheme *sc);
zv_pointer opt_bool_any(zv_scheme *sc);
zv_double opt_float_any(zv_scheme *sc);

/* Installs converter conv over the cell already in o. */
void wrap_cell(opt_info *o, cell_fp_t conv);

/* ---- leaf cells ---- */

zv_int opt_i_c(opt_info *o);
zv_int opt_i_s(opt_info *o);
zv_double opt_d_c(opt_info *o);
zv_double opt_d_s(opt_info *o);
zv_double opt_D_s(opt_info *o);
zv_pointer opt_p_c(opt_info *o);
zv_pointer opt_p_s(opt_info *o);
bool opt_b_s(opt_info *o);

/* The integer in slot s, or a bail when it holds anything else now. */
inline zv_int cell_slot_integer(opt_info *o, zv_pointer s) {
  zv_pointer x = s->object.slt.val;
  if (type(x) == T_INTEGER) [[likely]]
    return x->object.number.integer_value;
  cell_bail(o->sc);
  return 0;
}

/* The double in slot s, or a bail when it holds anything else now (an
 * exact number keeps its exactness on the general path). */
inline zv_double cell_slot_real(opt_info *o, zv_pointer s) {
  zv_pointer x = s->object.slt.val;
  if (type(x) == T_REAL) [[likely]]
    return x->object.number.real_value;
  cell_bail(o->sc);
  return 0.0;
}

/* ---- drivers ---- */

bool int_optimize_1(zv_scheme *sc, zv_pointer holder);
bool int_optimize(zv_scheme *sc, zv_pointer holder);
bool float_optimize_1(zv_scheme *sc, zv_pointer holder);
bool float_optimize(zv_scheme *sc, zv_pointer holder);
bool bool_optimize_nw_1(zv_scheme *sc, zv_pointer holder);
bool bool_optimize_nw(zv_scheme *sc, zv_pointer holder);
bool bool_optimize(zv_scheme *sc, zv_pointer holder);
bool cell_optimize_1(zv_scheme *sc, zv_pointer holder);
bool cell_optimize(zv_scheme *sc, zv_pointer holder);

/* A float chain stands for the expression x only where the general path's
 * value is a real: an integer or ratio read as a double would not be. */
bool float_value_is_real(zv_scheme *sc, zv_pointer x);

/* The type-predicate symbol (integer?, float?, string? ...) of what the
 * expression in holder argp will deliver, a signature's list of
 * alternatives, or #t when nothing is known. Evaluates nothing; pc is left
 * as it was. */
zv_pointer opt_arg_type(zv_scheme *sc, zv_pointer argp);

/* ---- public entries (the host's are in zv.h) ---- */

zv_pfunc zv_optimize_1(zv_scheme *sc, zv_pointer expr, bool nr);
zv_pfunc zv_bool_optimize(zv_scheme *sc, zv_pointer expr);
bool is_code_constant(zv_scheme *sc, zv_pointer p);
zv_pointer g_optimize(zv_scheme *sc, zv_pointer args);

/* ---- integer compilers ---- */

bool i_idp_ok(zv_scheme *sc, opt_info *opc, zv_pointer f, zv_pointer expr);
bool i_ii_ok(zv_scheme *sc, opt_info *opc, zv_pointer f, zv_pointer expr);
bool i_iii_ok(zv_scheme *sc, opt_info *opc, zv_pointer f, zv_pointer expr);
bool i_add_any_ok(zv_scheme *sc, opt_info *opc, zv_pointer expr);

/* f's one-integer implementation that a chain may call, *plain for the
 * i_i kind, else i_7i; abs and - get their overflow-checked forms. */
void *int_impl_i(zv_scheme *sc, zv_pointer f, bool *plain);

/* The overflow-checked arithmetic that their cells call, which bails
 * instead of wrapping. */
zv_int add_i_7ii_checked(zv_scheme *sc, zv_int x, zv_int y);
zv_int subtract_i_7ii_checked(zv_scheme *sc, zv_int x, zv_int y);
zv_int multiply_i_7ii_checked(zv_scheme *sc, zv_int x, zv_int y);
zv_int negate_i_7i_checked(zv_scheme *sc, zv_int x);
zv_int abs_i_7i_checked(zv_scheme *sc, zv_int x);

/* ---- float compilers ---- */

bool d_d_ok(zv_scheme *sc, opt_info *opc, zv_pointer f, zv_pointer expr);
bool d_dd_ok(zv_scheme *sc, opt_info *opc, zv_pointer f, zv_pointer expr);
bool d_ddd_ok(zv_scheme *sc, opt_info *opc, zv_pointer f, zv_pointer expr);
bool d_dddd_ok(zv_scheme *sc, opt_info *opc, zv_pointer f, zv_pointer expr);
bool d_add_any_ok(zv_scheme *sc, opt_info *opc, zv_pointer expr);

/* The hosts' kinds: no argument, a C object's data, any object, an integer
 * beside a double. */
bool d_ok(zv_scheme *sc, opt_info *opc, zv_pointer s_func);
bool d_v_ok(zv_scheme *sc, opt_info *opc, zv_pointer s_func, zv_pointer car_x);
bool d_p_ok(zv_scheme *sc, opt_info *opc, zv_pointer s_func, zv_pointer car_x);
bool d_vd_ok(zv_scheme *sc, opt_info *opc, zv_pointer s_func, zv_pointer car_x);
bool d_id_ok(zv_scheme *sc, opt_info *opc, zv_pointer s_func, zv_pointer car_x);
bool d_pd_ok(zv_scheme *sc, opt_info *opc, zv_pointer s_func, zv_pointer car_x);
bool d_ip_ok(zv_scheme *sc, opt_info *opc, zv_pointer s_func, zv_pointer car_x);
bool d_vid_ok(zv_scheme *sc, opt_info *opc, zv_pointer s_func, zv_pointer car_x);
bool d_vdd_ok(zv_scheme *sc, opt_info *opc, zv_pointer s_func, zv_pointer car_x);
/* The d_ddd call expr (typed implementation impl, first argument a call) as
 * a root whose first argument, or all three, are calls of a host's d_v
 * function folded into its own record; false (pc as on entry) otherwise. */
bool d_ddd_fff_combinable(zv_scheme *sc, opt_info *opc, zv_pointer expr, void *impl);
/* The argument list args as a float child at the next record; a root lends
 * it the leave to change state, and *changed tells whether it took it (a
 * host's call), when only a fold below may keep it. */
bool float_child_lent(zv_scheme *sc, opt_info *opc, zv_pointer args, bool *changed);
/* A two-double call's child compiled at opts[start] (its one record), a
 * host's d_v call or d_vd call of a float variable, opened into opc beside
 * the constant c (opt_d_dd_cfo, opt_d_dd_cfo1, their _7dd twins), the
 * record given back; false otherwise. */
bool d_dd_call_combinable(zv_scheme *sc, opt_info *opc, int32_t start, zv_double c, bool seven);
/* A plain two-double call whose first child (opts[start]) is a host's d_v
 * call: with a second of one record, d_v or d_vd of a float variable, both
 * open into opc (opt_d_dd_ff_o2, _mul2, _o3; records given back); else the
 * first alone opens beside the second child (opt_d_dd_ff_o1, _mul1), when
 * that child changed nothing (!changed2). False when none applies. */
bool d_dd_ff_o_combinable(zv_scheme *sc, opt_info *opc, int32_t start, bool changed2);

/* ---- typed set! ---- */

/* x is (set! ...) with set! meaning the special form where x is compiled. */
bool is_set_form(zv_scheme *sc, zv_pointer x);
/* (set! var expr) of a variable holding an integer (a real), as the root
 * of an integer (float) chain; each takes its own record. */
bool opt_int_set(zv_scheme *sc, zv_pointer x);
bool opt_float_set(zv_scheme *sc, zv_pointer x);

/* ---- object compilers ---- */

bool p_ok(zv_scheme *sc, opt_info *opc, zv_pointer s_func, zv_pointer car_x);
bool p_p_ok(zv_scheme *sc, opt_info *opc, zv_pointer s_func, zv_pointer car_x);
bool p_i_ok(zv_scheme *sc, opt_info *opc, zv_pointer s_func, zv_pointer car_x, int32_t pstart);
bool p_d_ok(zv_scheme *sc, opt_info *opc, zv_pointer s_func, zv_pointer car_x, int32_t pstart);
bool p_ii_ok(zv_scheme *sc, opt_info *opc, zv_pointer s_func, zv_pointer car_x, int32_t pstart);
bool p_dd_ok(zv_scheme *sc, opt_info *opc, zv_pointer s_func, zv_pointer car_x, int32_t pstart);

/* ---- boolean compilers ---- */

/* A variable holding a boolean, as an opt_b_s leaf; takes its own record. */
bool opt_bool_not_pair(zv_scheme *sc, zv_pointer car_x);
/* (f arg) of a C function with a boolean implementation, arg_type being
 * opt_arg_type's answer for arg; takes its own record. */
bool b_idp_ok(zv_scheme *sc, zv_pointer s_func, zv_pointer car_x, zv_pointer arg_type);
/* (and ...) and (or ...) of up to twelve boolean clauses; len counts the
 * head too. Each takes its own record. */
bool opt_b_or_and(zv_scheme *sc, zv_pointer car_x, zv_int len, bool is_and);
bool opt_b_and(zv_scheme *sc, zv_pointer car_x, zv_int len);
bool opt_b_or(zv_scheme *sc, zv_pointer car_x, zv_int len);

/* Two-argument comparisons into opc: two integers, two doubles, an object
 * and an integer (the second argument a variable or a constant), and two
 * objects with the function's b_pp (bpf_case) or b_7pp implementation
 * already in v[BB_FUNC]. */
bool b_ii_ok(zv_scheme *sc, opt_info *opc, zv_pointer s_func, zv_pointer car_x, zv_pointer arg1, zv_pointer arg2);
bool b_dd_ok(zv_scheme *sc, opt_info *opc, zv_pointer s_func, zv_pointer car_x, zv_pointer arg1, zv_pointer arg2);
bool b_pi_ok(zv_scheme *sc, opt_info *opc, zv_pointer s_func, zv_pointer car_x, zv_pointer arg2);
bool b_pp_ok(zv_scheme *sc, opt_info *opc, zv_pointer s_func, zv_pointer car_x, zv_pointer arg1, zv_pointer arg2,
             bool bpf_case);

/* The boolean implementation of kind k that a cell in opc may call: a
 * built-in's that changes nothing anywhere, any other only where
 * cell_effect_allowed says so; null otherwise. */
void *bool_impl(zv_scheme *sc, opt_info *opc, zv_pointer f, opt_func_t k);

/* ---- generic calls and the fx bridge ---- */

/* Calls of a safe C function's generic entry on two, three, or up to ten
 * arguments (len counts the head), and a closure call through its fx
 * evaluator (given the holder). pstart is the record after opc. */
bool p_call_pp_ok(zv_scheme *sc, opt_info *opc, zv_pointer s_func, zv_pointer car_x, int32_t pstart);
bool p_call_ppp_ok(zv_scheme *sc, opt_info *opc, zv_pointer s_func, zv_pointer car_x);
bool p_call_any_ok(zv_scheme *sc, opt_info *opc, zv_pointer s_func, zv_pointer car_x, zv_int len);
bool p_fx_any_ok(zv_scheme *sc, opt_info *opc, zv_pointer holder);
/* The cells' install point of a call x: a chain takes each child's value as
 * one value (cell_names.def's rows that list operand positions), so a call
 * that may give several (the one decision of optimizer/values_decision.h)
 * is left to the evaluator. Through its generic entry (generic: also a
 * closure's fx evaluator) x gives what the call gives; a typed
 * implementation gives one value unless a method stands in for it once an
 * object is open. A compile that was asked for (zv-optimize, the C
 * entries) refuses nothing. */
bool cell_call_refused(zv_scheme *sc, zv_pointer x, bool generic);

/* ---- special forms ----
 * Each takes its own record; len is the form's length with its head. */

bool opt_cell_quote(zv_scheme *sc, zv_pointer form);
bool opt_cell_begin(zv_scheme *sc, zv_pointer form, zv_int len);
bool opt_cell_when(zv_scheme *sc, zv_pointer form, zv_int len);
bool opt_cell_if(zv_scheme *sc, zv_pointer form, zv_int len);
bool opt_cell_and(zv_scheme *sc, zv_pointer form, zv_int len);
bool opt_cell_cond(zv_scheme *sc, zv_pointer form);
bool opt_cell_case(zv_scheme *sc, zv_pointer form);
bool opt_cell_let_temporarily(zv_scheme *sc, zv_pointer form, zv_int len);

/* A root whose value is discarded: a converter that boxes its result is
 * switched to the form that returns null instead. */
void oo_idp_nr_fixup(opt_info *root);

/* ---- element stores, two-index access and compiled set! ----
 * The guarded stores write only when the general path would make the same
 * store without an error or a call into Scheme code, and give null
 * (nothing written) otherwise, where a cell bails. */

typedef zv_pointer (*cell_store_pip_t)(zv_scheme *, zv_pointer, zv_int, zv_pointer);
typedef zv_pointer (*cell_store_piip_t)(zv_scheme *, zv_pointer, zv_int, zv_int, zv_pointer);
typedef zv_pointer (*cell_store_ppp_t)(zv_scheme *, zv_pointer, zv_pointer, zv_pointer);
zv_pointer cell_store_vector(zv_scheme *sc, zv_pointer v, zv_int i, zv_pointer val);
zv_pointer cell_store_string(zv_scheme *sc, zv_pointer s, zv_int i, zv_pointer c);
zv_pointer cell_store_list(zv_scheme *sc, zv_pointer lst, zv_int i, zv_pointer val);
zv_pointer cell_store_vector_2(zv_scheme *sc, zv_pointer v, zv_int i1, zv_int i2, zv_pointer val);
zv_pointer cell_store_hash(zv_scheme *sc, zv_pointer t, zv_pointer key, zv_pointer val);
zv_pointer cell_store_let(zv_scheme *sc, zv_pointer e, zv_pointer sym, zv_pointer val);
/* The vector and string stores for an index that cell_index_proven proves
 * in range: everything but the index is tested. */
zv_pointer cell_store_vector_direct(zv_scheme *sc, zv_pointer v, zv_int i, zv_pointer val);
zv_pointer cell_store_string_direct(zv_scheme *sc, zv_pointer s, zv_int i, zv_pointer c);
/* vector-set! and int-vector-set! with the index as an object. */
zv_pointer cell_store_vector_at(zv_scheme *sc, zv_pointer v, zv_pointer index, zv_pointer val);
zv_pointer cell_store_int_vector_at(zv_scheme *sc, zv_pointer v, zv_pointer index, zv_pointer val);
/* The element reads a store takes over from its value (opt_p_pip_sso), one
 * per read cell: the element, or null where that read cell bails. */
typedef zv_pointer (*cell_read_pi_t)(zv_scheme *, zv_pointer, zv_int);
zv_pointer cell_read_vector(zv_scheme *sc, zv_pointer v, zv_int i);
zv_pointer cell_read_vector_direct(zv_scheme *sc, zv_pointer v, zv_int i);
zv_pointer cell_read_any_vector(zv_scheme *sc, zv_pointer v, zv_int i);
zv_pointer cell_read_int_vector_direct(zv_scheme *sc, zv_pointer v, zv_int i);
zv_pointer cell_read_float_vector_direct(zv_scheme *sc, zv_pointer v, zv_int i);
zv_pointer cell_read_string(zv_scheme *sc, zv_pointer s, zv_int i);
zv_pointer cell_read_string_direct(zv_scheme *sc, zv_pointer s, zv_int i);
zv_pointer cell_read_list(zv_scheme *sc, zv_pointer lst, zv_int i);

/* (f obj i x), (vector-ref m i j), (vector-set! m i j x), (f obj key x):
 * each fills the driver's record opc and gives back what it took when it
 * refuses. The stores are built only where cell_effect_allowed says so. */
bool p_pip_ok(zv_scheme *sc, opt_info *opc, zv_pointer s_func, zv_pointer car_x);
bool p_pii_ok(zv_scheme *sc, opt_info *opc, zv_pointer s_func, zv_pointer car_x);
bool p_piip_ok(zv_scheme *sc, opt_info *opc, zv_pointer s_func, zv_pointer car_x);
bool p_ppp_ok(zv_scheme *sc, opt_info *opc, zv_pointer s_func, zv_pointer car_x);
/* The cells of the three compilers above once the object's slot is in
 * opc: index and value (or key and value) from their holders. set_form: a
 * set! of an element, which keeps the cells that call the store in opc. */
bool pip_cell(zv_scheme *sc, opt_info *opc, cell_store_pip_t store, zv_pointer indexp, zv_pointer valp,
              bool set_form);
/* Folds the value's chain, compiled from record start on (just after opc),
 * into the store opc when it is one element read, a one-argument call of
 * a constant, or a one-argument call of a child; false changes nothing. */
bool p_pip_ssf_combinable(zv_scheme *sc, opt_info *opc, int32_t start);
bool p_piip_to_sx(zv_scheme *sc, opt_info *opc, zv_pointer indexp1, zv_pointer indexp2, zv_pointer valp,
                  zv_pointer obj);
bool ppp_cell(zv_scheme *sc, opt_info *opc, cell_store_ppp_t store, zv_pointer keyp, zv_pointer valp,
              bool is_let_store);

/* (set! target value) as an object cell, of a variable or of an element
 * of an object named by a variable; takes its own record. */
bool opt_cell_set(zv_scheme *sc, zv_pointer form);

/* ---- element reads and implicit indexing ----
 * Typed reads of int-, byte- and float-vectors by one to three indices,
 * reads of an object by an integer (vector-ref, string-ref, list-ref), of a
 * hash table or let by a key, and the implicit indexing (v i), (h k),
 * (e 'sym). Each takes the record the driver took, except the implicit
 * compilers, which take their own. */

bool i_7pi_ok(zv_scheme *sc, opt_info *opc, zv_pointer s_func, zv_pointer car_x);
bool i_7pii_ok(zv_scheme *sc, opt_info *opc, zv_pointer s_func, zv_pointer car_x);
bool i_7piii_ok(zv_scheme *sc, opt_info *opc, zv_pointer s_func, zv_pointer car_x);
bool d_7pi_ok(zv_scheme *sc, opt_info *opc, zv_pointer s_func, zv_pointer car_x);
bool d_7pii_ok(zv_scheme *sc, opt_info *opc, zv_pointer s_func, zv_pointer car_x);
bool d_7piii_ok(zv_scheme *sc, opt_info *opc, zv_pointer s_func, zv_pointer car_x);
bool p_pi_ok(zv_scheme *sc, opt_info *opc, zv_pointer s_func, zv_pointer car_x);
bool p_pp_ok(zv_scheme *sc, opt_info *opc, zv_pointer s_func, zv_pointer car_x);
bool i_implicit_ok(zv_scheme *sc, zv_pointer s_slot, zv_pointer car_x, zv_int len);
bool d_implicit_ok(zv_scheme *sc, zv_pointer s_slot, zv_pointer car_x, zv_int len);
bool p_implicit_ok(zv_scheme *sc, zv_pointer s_slot, zv_pointer car_x, zv_int len);

/* The loop marks that let an element access drop its index test. A counting
 * loop that compiles its body marks its counter's slot T_STEP_END, keeps the
 * counter in an integer cell of its own (T_MUTABLE) whose second number word
 * holds the loop end (the loop stops when the counter reaches it), and adds
 * T_STEP_END_OK when the counter steps up by a positive constant and the
 * body runs no code the loop has not seen (so any assignment is a form in
 * it). While the body compiles, sc->cell_loop holds the loop's end test and
 * body. An index read from index_slot is then proven within [0, size) of
 * the object named obj_sym when the counter starts at or above 0, the loop
 * end is at most size, and obj_sym is assigned neither in the body nor in
 * the end test. */
bool cell_index_proven(zv_scheme *sc, zv_pointer index_slot, zv_pointer obj_sym, zv_int size);

/* p_pi cells: a direct accessor in v[3] for a proven index; then v[0] from
 * v[3]. */
void check_unchecked(zv_scheme *sc, zv_pointer obj, zv_pointer obj_sym, zv_pointer slot, opt_info *opc,
                     zv_pointer expr);
void fixup_p_pi_ss(opt_info *opc);

/* ---- typed element stores ----
 * int-vector-set! and byte-vector-set! by one or two indices, and
 * float-vector-set! by one to three, chosen by the head's value. Each
 * fills the driver's record opc, is built only where cell_effect_allowed
 * says so, and gives back what it took when it refuses. A store cell writes
 * only when the general path would make the same store without an error,
 * and bails otherwise. The integer store cells that share their names and
 * layouts with reads keep the vector kind negated in v[AX_KIND]; a read
 * cell so marked runs the store of the same shape (typed_store_*). */
bool int_store_ok(zv_scheme *sc, opt_info *opc, zv_pointer s_func, zv_pointer car_x, zv_int nints);
bool d_7pid_ok(zv_scheme *sc, opt_info *opc, zv_pointer s_func, zv_pointer car_x);
bool d_7piid_ok(zv_scheme *sc, opt_info *opc, zv_pointer s_func, zv_pointer car_x);
bool d_7piiid_ok(zv_scheme *sc, opt_info *opc, zv_pointer s_func, zv_pointer car_x);
bool opt_float_vector_set(zv_scheme *sc, opt_info *opc, zv_pointer v, zv_pointer indexp1, zv_pointer indexp2,
                          zv_pointer indexp3, zv_pointer valp);
/* Merges the one-index float store's value child (a float-vector read, or
 * an operation on a read of the stored vector and a float variable) into
 * opc and gives its records back; false when it does not apply. */
bool d_7pid_ssf_combinable(zv_scheme *sc, opt_info *opc);
/* The typed stores of a call of len elements as an object chain's root. */
bool p_typed_store_ok(zv_scheme *sc, opt_info *opc, zv_pointer s_func, zv_pointer car_x, zv_int len);
zv_int typed_store_i_7pii_ssf(opt_info *o);
zv_int typed_store_i_7pii_sff(opt_info *o);
zv_int typed_store_i_7piii_sssc(opt_info *o);
zv_int typed_store_i_7piii_ssss(opt_info *o);
zv_int typed_store_i_7piii_sfff(opt_info *o);

/* ---- fused if cells ----
 * (if (not x) then) whose x compiled to one of the common boolean cells:
 * the if's root takes over that cell's operands and tests them itself.
 * Each holds its then-branch's root and evaluator; the test's operands are
 * a variable's slot, the function, and a second slot, a constant or an
 * object child with its evaluator. (if (f child c) then) of two integers
 * keeps the comparison's own operand positions (BB_ARG2 the constant,
 * BB_FUNC, BB_CHILD) and its then-branch in IF_FC_THEN. */
constexpr int IFN_THEN = 10;
constexpr int IFN_THEN_F = 11;
/* two operands (sc, sf, ss): the first variable's slot, the function */
constexpr int IFN_SLOT = 2;
constexpr int IFN_FUNC = 3;
constexpr int IFN_ARG = 4;   /* a constant or a second slot */
/* a predicate (s) or an object-and-integer comparison (fs): the function
 * first, then the slot */
constexpr int IFN_P_FUNC = 2;
constexpr int IFN_P_SLOT = 3;
constexpr int IFN_CHILD = 4; /* an object child */
constexpr int IFN_CHILD_F = 5;
constexpr int IF_FC_THEN = 4;
constexpr int IF_FC_THEN_F = 5;

/* ---- loops that run record 0 themselves ----
 * A loop that holds its chain (cell_chain_hold) may call record 0's
 * evaluator directly instead of an entry; after a run that bailed it takes
 * this, the general path's value of the chain's expression (the bail is
 * cleared). */
zv_pointer cell_bailed_value(zv_scheme *sc);

/* ---- two- and three-object calls, two-index implicit reads ----
 * (f a b) and (f a b c) through the built-ins' typed implementations that
 * compute (and set-car!/set-cdr! where a change of state is allowed),
 * (char-position #\c s i), (m i j) of a two-dimensional vector and
 * (lst i j) of a list, and (set! (L i) (+ (L i) k)). Each fills the
 * driver's record opc, except the implicit read, which takes its own, and
 * gives back what it took when it refuses. */
/* The two compilers of a typed call set *gave_up when an argument did not
 * compile: a generic call of the same arguments would not either. */
bool p_pp_objects_ok(zv_scheme *sc, opt_info *opc, zv_pointer s_func, zv_pointer car_x, int32_t pstart,
                     bool *gave_up);
bool p_ppp_objects_ok(zv_scheme *sc, opt_info *opc, zv_pointer s_func, zv_pointer car_x, bool *gave_up);
bool p_ppi_ok(zv_scheme *sc, opt_info *opc, zv_pointer s_func, zv_pointer car_x);
bool p_implicit_two_ok(zv_scheme *sc, zv_pointer s_slot, zv_pointer car_x);
/* (obj i j ...) of two to nine indices as a generic call of cell_implicit_ref
 * (opt_p_call_any): a vector of any kind with one dimension per index, or
 * nested lists; takes its own record. */
bool p_implicit_any_ok(zv_scheme *sc, zv_pointer s_slot, zv_pointer car_x, zv_int len);
zv_pointer cell_implicit_ref(zv_scheme *sc, zv_pointer args);
/* target (L i), value (+ (L i) k): the list increment into opc, whose
 * v[PIP_OBJ] already holds L's slot. */
bool list_increment_ok(zv_scheme *sc, opt_info *opc, zv_pointer target, zv_pointer value);
/* The implementation in v[AX_FUNC] of a and b, or a bail (after one, or
 * for an operand with methods); held, a child's fresh value or null, waits
 * in a protection frame while it runs. */
zv_pointer cell_pp_call(opt_info *o, zv_pointer a, zv_pointer b, zv_pointer held);

/* ---- the compilers' cells ----
 * The integer, float, object, boolean and set! cells (layouts in cell_operands.h),
 * declared from their one list. */

#define ZV_CELL(name, ...)
#define ZV_INT_CELL(name, ...) zv_int name(opt_info *o);
#define ZV_FLOAT_CELL(name, ...) zv_double name(opt_info *o);
#define ZV_OBJECT_CELL(name, ...) zv_pointer name(opt_info *o);
#define ZV_BOOL_CELL(name, ...) bool name(opt_info *o);
#include "optimizer/cells/cell_names.def"
#undef ZV_CELL

/* ---- names ---- */

/* Every evaluator, converter and entry of the compiled cells with its
 * printable name; the addresses are all distinct. */
struct cell_name_t {
  const char *name;
  void *address;
  uint8_t in_place; /* bit i: operand i is a child taken as one value (cell_names.def) */
};
extern const cell_name_t cell_names[];
extern const int32_t cell_names_count;

/* ---- compiled do loops ---- */

/* The do form x of len elements (head included) as one cell whose runner
 * runs the whole loop; takes its own records. Malformed forms are refused:
 * the general loop raises their errors. */
bool opt_cell_do(zv_scheme *sc, zv_pointer x, zv_int len);
/* Keeps let, the let of the compiled loop at record o, from the collector
 * while the chain may run. */
void cell_keep_loop_let(zv_scheme *sc, opt_info *o, zv_pointer let);
/* A cell that finished on the general path what a child left at a bail
 * clears the bail: the cells after it go on. */
void cell_clear_bail(zv_scheme *sc);

/* ---- two products of float-vector elements ----
 * opt_d_mm_fff keeps the outer d_dd function in v[MM_FUNC] and each term's
 * real, vector and index variables (slots) and the order of its factors
 * from v[MM_TERM1] and v[MM_TERM2]; the fused set! cells keep the same
 * words, with the target's slot in v[SETP_SLOT]. */
constexpr int MM_FUNC = 3;
constexpr int MM_TERM1 = 4;
constexpr int MM_TERM2 = 9;
constexpr int MM_REAL = 0, MM_VEC = 1, MM_IDX = 2, MM_REAL_FIRST = 3;
static_assert(MM_TERM2 + MM_REAL_FIRST < CELL_WRAPPED && SETP_SLOT < MM_FUNC, "the words do not overlap");
bool d_dd_mm_combinable(zv_scheme *sc, opt_info *opc, int32_t start);
/* The merges of a plain two-float call's two children (v[8], v[10]),
 * compiled from start: two opened products of float-vector elements
 * (opt_d_mm_fff, their records given back), or two opened reads of the
 * same order (opt_d_dd_fff, opt_d_dd_fff_rev, via finish_dd_fso, which
 * copies each child's five words and always gives true). */
bool d_dd_ff_combinable(zv_scheme *sc, opt_info *opc, int32_t start);
bool finish_dd_fso(opt_info *opc, opt_info *o1, opt_info *o2);

#endif
