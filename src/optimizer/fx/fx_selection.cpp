/* Choosing fx evaluators: the table of default evaluators by operation
 * code, the fx-ability tests, and fx_choose, which gives an atom, a quoted
 * datum or a symbol its leaf reader and an optimized call the evaluator of
 * its operation, and fx_annotate_arg and fx_annotate_args, which install
 * the walk's choice in a holder or in every holder of a list. */
#include "optimizer/fx/fx_selection.h"

#include <mutex>

#include "core/c_function_record.h"
#include "core/lets.h"
#include "core/symbols.h"
#include "eval/eval_internal.h"
#include "optimizer/families.h"
#include "optimizer/fx/fx_choose_calls.h"
#include "optimizer/fx/fx_evaluators.h"
#include "optimizer/sites/optimize.h"
#include "optimizer/values_decision.h"

/* ---- the table ---- */

/* Zero-filled by the loader; written once by fill_fx_function, read only after. */
zv_function fx_function_table[NUM_OPS];
static std::once_flag fx_function_once;

static void fill_fx_function() {
#define ZV_FX_DEFAULT(op, evaluator)                                                                                   \
  static_assert(is_hop_twin(op) || !op_has_twin(op), #op " is a checked call code");                                  \
  fx_function_table[op] = FX_IF_ON(evaluator);
#include "optimizer/fx/fx_defaults.def"
}

/* call_once returns in every thread only after the filling thread has
 * finished, and makes its writes visible: no thread reads a half-filled table. */
void init_fx_function(void) { std::call_once(fx_function_once, fill_fx_function); }

zv_function fx_function(opcode_t op) {
  init_fx_function();
  return (op >= 0 && op < NUM_OPS) ? fx_function_table[op] : nullptr;
}

/* ---- fx-ability ---- */

/* (quote x) with exactly one datum while quote has never been bound locally. */
static bool is_proper_quote(zv_scheme *sc, zv_pointer p) {
  return is_pair(p) && car(p) == sc->quote_symbol && is_pair(cdr(p)) && is_null(cddr(p)) && quote_is_the_syntax(sc);
}

/* expr, an optimized call of a safe C function (a checked code too), calls
 * a host's: computed in place, it gets fx_c_host, which gives it a frame of
 * its own and checks the callee of a checked code. */
static bool calls_host_function(zv_scheme *sc, zv_pointer expr) {
  opcode_t op = optimize_op(expr);
  if (op < OP_SAFE_C_NC || op > HOP_SAFE_C_P || !has_flag(expr, T_HAS_FN) || !FX_IF_ON(fx_c_host)) return false;
  zv_pointer f = opt1(expr);
  return f && (type(f) == T_C_FUNCTION || type(f) == T_C_RST_NO_REQ_FUNCTION) && is_host_c_function(sc, f);
}

/* Agrees with fx_choose: true exactly when fx_choose can give p an evaluator. */
bool is_fxable(zv_scheme *sc, zv_pointer p) {
  if (!family_on(FAMILY_FX_SELECTION)) return false;
  if (!is_pair(p)) return family_on(FAMILY_FX_LEAF_READERS);
  if (is_optimized(p)) {
    if (fx_function(optimize_op(p)) || calls_host_function(sc, p)) return true;
  }
  return family_on(FAMILY_FX_LEAF_READERS) && is_proper_quote(sc, p);
}

bool is_gxable(zv_pointer p) {
  if (!is_optimized(p) || !is_symbol(car(p)) || symbol_ctr(car(p)) != 1) return false;
  opcode_t op = optimize_op(p);
  return op >= 2 && op <= 351 && fx_function(opcode_t(op | 1));
}

int32_t fx_count(zv_scheme *sc, zv_pointer x) {
  uint32_t count = 0; /* wraps as the signed count would, without overflowing */
  for (zv_pointer p = cdr(x); is_pair(p); p = cdr(p))
    if (is_fxable(sc, car(p))) count++;
  return int32_t(count);
}

bool with_fx(zv_scheme *sc, zv_pointer p, zv_function f) {
  if (fx_refused(sc, f, car(p))) return false;
  set_fx_proc(p, f);
  return true;
}

/* ---- tests on symbols ---- */

bool fx_matches(zv_pointer sym, zv_pointer target) { return sym == target && symbol_is_unchanged(sym); }

bool fx_is_pair_test(zv_function f) { return f && (f == FX_IF_ON(fx_is_pair_s) || f == FX_IF_ON(fx_is_pair_t)); }
bool fx_is_and_2a(zv_function f) { return f == &fx_and_2a; }
bool fx_is_and_3a(zv_function f) { return f == &fx_and_3a; }

/* ---- the choice ---- */

/* A symbol: a keyword evaluates to itself; a global symbol is read through
 * its global slot (else too: it may be rebound there, and the code keeps its
 * evaluator); any other is read by search, with the unbound check unless the
 * checker finds it bound wherever the code runs. */
static zv_function fx_choose_symbol(zv_scheme *sc, zv_pointer sym, zv_pointer e, safe_symbol_t checker) {
  if (is_keyword(sym)) return FX_IF_ON(fx_c);
  if (has_flag(sym, T_GLOBAL)) return FX_IF_ON(fx_g);
  return (checker && checker(sc, sym, e)) ? FX_IF_ON(fx_s) : FX_IF_ON(fx_unsafe_s);
}

/* An optimized call: the rules of its operation, which look for a more
 * specific evaluator (known built-ins, nested shapes, typed
 * implementations), else its operation's default evaluator. */
static zv_function fx_choose_call(zv_scheme *sc, zv_pointer holder, zv_pointer expr, zv_pointer, safe_symbol_t) {
  zv_function f;
  if (calls_host_function(sc, expr)) return FX_IF_ON(fx_c_host);
  if (fx_choose_call_rules(sc, holder, &f)) return f;
  f = fx_function(optimize_op(expr));
  return fx_refused(sc, f, expr) ? nullptr : f;
}

/* A malformed quote form gets no evaluator (null, not its syntax error):
 * the general path reports it if and when the form is evaluated. */
zv_function fx_choose(zv_scheme *sc, zv_pointer holder, zv_pointer e, safe_symbol_t checker) {
  if (!family_on(FAMILY_FX_SELECTION)) return nullptr;
  zv_pointer expr = car(holder);
  if (!is_pair(expr)) return is_symbol(expr) ? fx_choose_symbol(sc, expr, e, checker) : FX_IF_ON(fx_c);
  if (is_optimized(expr)) return fx_choose_call(sc, holder, expr, e, checker);
  if (is_proper_quote(sc, expr)) {
    zv_function f = FX_IF_ON(fx_q);
    if (f) check_quote(sc, expr); /* marks the form a checked quote */
    return f;
  }
  return nullptr;
}

/* ---- annotation of a holder ---- */

safe_symbol_t fx_symbol_checker(zv_pointer e) {
  return (is_pair(e) || is_null(e)) ? pair_symbol_is_safe : let_symbol_is_safe;
}

/* A failed choice leaves opt2 as it was: the holder may be an argument list
 * whose opt2 holds another site's datum. */
zv_pointer fx_annotate_arg(zv_scheme *sc, zv_pointer holder, zv_pointer e) {
  if (has_flag(holder, T_HAS_FX)) return holder;
  zv_function f = fx_choose(sc, holder, e, fx_symbol_checker(e));
  if (f) set_fx_proc(holder, f);
  return holder;
}

void fx_annotate_args(zv_scheme *sc, zv_pointer args, zv_pointer e) {
  for (zv_pointer p = args; is_pair(p); p = cdr(p)) fx_annotate_arg(sc, p, e);
}
