/* The call-site optimizer: the walk over a body when its function is made
 * (driver, special forms, body safety, symbol safety) and the classifiers
 * of call sites by argument count. The walk lives in optimize.cpp, the
 * classifiers in optimize_calls.cpp; both annotate pairs through the
 * vocabulary of annotation.h. */
#ifndef ZV_OPTIMIZER_SITES_OPTIMIZE_H
#define ZV_OPTIMIZER_SITES_OPTIMIZE_H

#include "optimizer/annotation.h"
#include "eval/forms.h"

/* ---- driver (optimize.cpp) ---- */

opt_t optimize(zv_scheme *sc, zv_pointer code, int32_t hop, zv_pointer e);
opt_t optimize_expression(zv_scheme *sc, zv_pointer expr, int32_t hop, zv_pointer e, bool export_ok);
opt_t optimize_funcs(zv_scheme *sc, zv_pointer expr, zv_pointer func, int32_t hop, int32_t orig_hop, zv_pointer e);
opt_t optimize_thunk(zv_scheme *sc, zv_pointer expr, zv_pointer func, int32_t hop, zv_pointer e);

/* func is a closure rated safe whose body was walked before a binding
 * changed: its rating, and the fx function of a one-form body, may no longer
 * hold (the body may now return several values, which an fx argument would
 * lose). The walk leaves its calls to the resolvers of unknown sites. */
inline bool closure_rating_is_stale(zv_scheme *sc, zv_pointer func) {
  if (type(func) != T_CLOSURE || !has_flag(func, T_SAFE_CLOSURE)) return false;
  zv_pointer body = closure_body(func);
  return is_pair(body) && !has_flag(body, T_OPT1_FUNC_LISTED) && body_epoch(body) != sc->code_epoch;
}
/* The rows of closure calls trust func's rating: a stale one is brought up to
 * date first by walking the body again, as entering it would. Only a
 * resolver, at run time, meets a stale rating there (never a walk, which
 * may not nest). */
inline void refresh_stale_callee(zv_scheme *sc, zv_pointer func) {
  if (closure_rating_is_stale(sc, func)) refresh_closure_body(sc, func);
}
opt_t optimize_syntax(zv_scheme *sc, zv_pointer expr, zv_pointer func, int32_t hop, zv_pointer e, bool export_ok);
/* The walk reads sym, met as a form's head, as the special form it names:
 * sym is flagged syntactic (no binding of it has run) and is none of the
 * names the walked code binds, which the symbol set holds during the walk:
 * a parameter, a let or do variable or a local definition called if is a
 * variable in its scope, however the walk met it before its binding ran. */
inline bool walk_reads_as_syntax(zv_scheme *sc, zv_pointer sym) {
  return has_flag(sym, T_SYNTACTIC) && !symbol_is_in_list(sc, sym);
}
bool vars_opt_ok(zv_scheme *sc, zv_pointer vars, int32_t hop, zv_pointer e);
bool symbols_are_safe(zv_scheme *sc, zv_pointer args, zv_pointer e);

/* ---- body safety (optimize.cpp) ---- */

/* How safe a body is for reusing one let per call. */
enum body_t : int { UNSAFE_BODY = 0, RECUR_BODY = 1, SAFE_BODY = 2, VERY_SAFE_BODY = 3 };

body_t body_is_safe(zv_scheme *sc, zv_pointer func, zv_pointer body, bool at_end);
body_t form_is_safe(zv_scheme *sc, zv_pointer func, zv_pointer x, bool at_end);
bool tree_has_definers_or_binders(zv_scheme *sc, zv_pointer tree);
void mark_fx_treeable(zv_scheme *sc, zv_pointer body);
void set_rec_tc_args(zv_scheme *sc, zv_int args);
/* The body may add a binding to a let (a definition or a binding form
 * anywhere in it): let-temporarily then restores its variables by name, as
 * the general path does, so a variable the body shadows gets the old
 * value. */
bool body_may_bind(zv_scheme *sc, zv_pointer body);

/* ---- symbol safety, variable collection, argument annotation (optimize.cpp) ---- */

bool let_symbol_is_safe(zv_scheme *sc, zv_pointer sym, zv_pointer e);
bool pair_symbol_is_safe(zv_scheme *sc, zv_pointer sym, zv_pointer e);
bool let_symbol_is_safe_or_listed(zv_scheme *sc, zv_pointer sym, zv_pointer e);
bool let_star_symbol_is_safe(zv_scheme *sc, zv_pointer sym, zv_pointer e);
zv_pointer collect_variables(zv_scheme *sc, zv_pointer lst, zv_pointer e);
zv_pointer collect_parameters(zv_scheme *sc, zv_pointer lst, zv_pointer e);
bool arglist_has_rest(zv_scheme *sc, zv_pointer args);
bool gx_annotate_arg(zv_scheme *sc, zv_pointer holder, zv_pointer e);
void gx_annotate_args(zv_scheme *sc, zv_pointer args, zv_pointer e);

/* ---- the optimizer's lookup (optimize.cpp) ---- */

/* The slot that binds symbol, () when it is a local name of the code being
 * optimized, or its global slot (#<undefined> when it has no binding). */
zv_pointer find_uncomplicated_symbol(zv_scheme *sc, zv_pointer symbol, zv_pointer e);
bool arg_findable(zv_scheme *sc, zv_pointer arg, zv_pointer e);

/* ---- classifiers by argument count (optimize_calls.cpp) ---- */

opt_t optimize_func_one_arg(zv_scheme *sc, zv_pointer expr, zv_pointer func, int32_t hop, int32_t pairs,
                            int32_t symbols, int32_t quotes, int32_t bad_pairs, zv_pointer e);
opt_t optimize_func_two_args(zv_scheme *sc, zv_pointer expr, zv_pointer func, int32_t hop, int32_t pairs,
                             int32_t symbols, int32_t quotes, int32_t bad_pairs, zv_pointer e);
opt_t optimize_func_three_args(zv_scheme *sc, zv_pointer expr, zv_pointer func, int32_t hop, int32_t pairs,
                               int32_t symbols, int32_t quotes, int32_t bad_pairs, zv_pointer e);
opt_t optimize_func_many_args(zv_scheme *sc, zv_pointer expr, zv_pointer func, int32_t hop, int32_t args,
                              int32_t pairs, int32_t symbols, int32_t quotes, int32_t bad_pairs, zv_pointer e);
/* The fixed shapes of a safe three-argument C call: OPT_T when it took one,
 * else OPT_F with the site untouched (some argument has no fx function). */
opt_t optimize_safe_c_func_three_args(zv_scheme *sc, zv_pointer expr, zv_pointer func, int32_t hop, int32_t pairs,
                                      int32_t symbols, int32_t quotes, zv_pointer e);
/* Stores the resume step of a safe two-argument call whose second argument
 * needs the evaluator, for the C entry g, in the argument list. */
void opt_sp_1(zv_scheme *sc, zv_function g, zv_pointer expr);
/* A safe two-argument call whose arguments have fx functions, narrowed to
 * OP_SAFE_C_SA, _AS, _CA or _AC (plus hop) when one argument is a plain
 * symbol, constant or quote, that operand cached in opt3; false when none is. */
bool safe_c_aa_to_ag_ga(zv_scheme *sc, zv_pointer expr, int32_t hop);
/* The generic form of a C call with num_args arguments, some of which need
 * the evaluator; op includes the hop. Always OPT_F. */
opt_t set_any_c_np(zv_scheme *sc, zv_pointer func, zv_pointer expr, zv_pointer e, int32_t num_args, int32_t op);
/* A maybe-safe C function called as expr may be treated as safe: member and
 * assoc, or a first argument naming a safe C function. */
bool two_args_ok(zv_scheme *sc, zv_pointer expr, zv_pointer e);
/* f is a constant symbol whose binding is a safe C function. */
bool unsafe_is_safe(zv_scheme *sc, zv_pointer f, zv_pointer e);
bool is_ok_lambda(zv_scheme *sc, zv_pointer arg);
opt_t wrap_bad_args(zv_scheme *sc, zv_pointer func, zv_pointer expr, int32_t n_args, int32_t hop, zv_pointer e);

/* ---- folding nested safe C calls (optimize_calls.cpp) ---- */

/* The one operation (a plain OP_ code; the caller adds its hop) for a safe
 * C call whose argument e1 (or e2, by shape cop) is a safe C call, storing
 * the fields the folded shape reads; the unfolded shape (OP_SAFE_C_P ...)
 * when no folding applies or the folded code may not be stored. */
int32_t combine_ops(zv_scheme *sc, zv_pointer expr, combine_op_t cop, zv_pointer e1, zv_pointer e2);

/* For tests: the folding tables' answer and stores, whether or not the
 * folded code may be stored. */
int32_t combine_ops_as_written(zv_scheme *sc, zv_pointer expr, combine_op_t cop, zv_pointer e1, zv_pointer e2);

#endif
