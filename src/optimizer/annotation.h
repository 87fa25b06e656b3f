/* The annotation vocabulary of call sites: how the optimizer, the run-time
 * resolvers and the call operations record in code pairs how a site runs
 * (operation, cached callee, argument counts, per-argument fx functions).
 * Every accessor is a field read or write on one pair; only cache_closure
 * may allocate (growth of the opt1_funcs list). */
#ifndef ZV_OPTIMIZER_ANNOTATION_H
#define ZV_OPTIMIZER_ANNOTATION_H

#include "core/cell.h"
#include "core/gc.h"
#include "core/opcodes.h"
#include "core/scheme.h"
#include "core/symbols.h"
#include "eval/eval_internal.h"

/* Results of the optimizer's steps: left alone or needs the evaluator,
 * computed without an evaluator frame, or give up on the whole body. */
enum opt_t : int { OPT_F = 0, OPT_T = 1, OPT_OOPS = 2 };

/* Argument shapes for folding a safe C call whose argument is a safe C call. */
enum combine_op_t : int { E_C_P = 0, E_C_PP = 1, E_C_CP = 2, E_C_SP = 3, E_C_PC = 4, E_C_PS = 5 };

/* ---- operations ---- */

/* A safe operation: sets `optimized`; an earlier `unsafely-opt` stays. */
inline void set_safe_optimize_op(zv_pointer p, opcode_t op) {
  set_flag(p, T_OPTIMIZED);
  set_form_op(p, op);
}

/* An operation that needs the evaluator's stack: `optimized` and `unsafely-opt`. */
inline void set_unsafe_optimize_op(zv_pointer p, opcode_t op) {
  set_flag(p, T_OPTIMIZED | T_UNSAFELY_OPT);
  set_form_op(p, op);
}

inline bool is_safely_optimized(zv_pointer p) { return is_optimized(p) && !has_flag(p, T_UNSAFELY_OPT); }

/* Visited by the optimizer; never visited again. */
inline bool is_checked(zv_pointer p) { return has_flag(p, T_CHECKED); }
inline void set_checked(zv_pointer p) { set_flag(p, T_CHECKED); }

/* ---- cached callees and counts ---- */

/* Caches closure f in opt1 of the call pair, registering the pair once on
 * opt1_funcs so the collector keeps f alive as long as the code lives. */
inline void cache_closure(zv_scheme *sc, zv_pointer p, zv_pointer f) {
  if (!has_flag(p, T_OPT1_FUNC_LISTED)) {
    add_to_gc_list(sc->opt1_funcs, p);
    set_flag(p, T_OPT1_FUNC_LISTED);
  }
  set_opt1(p, f);
}

/* A C callee: the function in opt1, its C entry in opt2, and `has-fn`. */
inline void set_c_function(zv_pointer p, zv_pointer f) {
  set_opt1(p, f);
  set_opt2(p, reinterpret_cast<zv_pointer>(f->object.fnc.ff));
  set_flag(p, T_HAS_FN);
}

/* An integer in opt3 (argument counts); the pair loses its source location. */
inline zv_int opt3_count(zv_pointer p) { return p->object.cons.o3.n; }
inline void set_opt3_count(zv_pointer p, zv_int n) {
  p->object.cons.o3.n = n;
  clear_flag(p, T_LINE_NUMBER);
}

/* ---- holders ---- */

/* The fx function of the holder's car (null when the choice failed, so a
 * later annotation asks again). A holder already annotated is left alone. */
inline void annotate_holder(zv_pointer holder, zv_function f) {
  if (has_flag(holder, T_HAS_FX)) return;
  set_opt2(holder, reinterpret_cast<zv_pointer>(f));
  if (f) set_flag(holder, T_HAS_FX);
}

inline bool has_gx(zv_pointer p) { return has_flag(p, T_HAS_GX); }
inline void set_has_gx(zv_pointer p) { set_flag(p, T_HAS_GX); }
inline bool is_fx_treeable(zv_pointer p) { return has_flag(p, T_FX_TREEABLE); }
inline void set_fx_treeable(zv_pointer p) { set_flag(p, T_FX_TREEABLE); }
inline void set_safe_closure_body(zv_pointer p) { set_flag(p, T_SAFE_CLOSURE); }
inline void set_very_safe_closure_body(zv_pointer p) { set_flag(p, T_VERY_SAFE_CLOSURE); }
inline bool has_simple_args(zv_pointer p) { return has_flag(p, T_SIMPLE_ARGS); }
inline void set_simple_args(zv_pointer p) { set_flag(p, T_SIMPLE_ARGS); }

/* ---- atoms of an optimized body ---- */

/* A body element that is an atom: OP_SYM for a symbol (OP_CON for a
 * keyword), OP_CON for anything else. Permanent constants shared by every
 * interpreter are never written. */
inline void annotate_atom(zv_pointer x) {
  if (is_symbol(x))
    set_optimize_op(x, is_keyword(x) ? OP_CON : OP_SYM);
  else if (in_heap(x))
    set_optimize_op(x, OP_CON);
}

#endif
