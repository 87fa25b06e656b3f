/* The fx evaluators: functions that compute one expression of a known shape
 * directly, without frames of the evaluator loop. An evaluator is a
 * zv_function called with the interpreter and the expression; the caller
 * keeps it in opt2 of the expression's holder (the code pair whose car is
 * the expression). This header declares every evaluator (from
 * fx_names.def), gives their names and families, and holds the operand
 * places and variable reads that the families share. */
#ifndef ZV_OPTIMIZER_FX_FX_EVALUATORS_H
#define ZV_OPTIMIZER_FX_FX_EVALUATORS_H

#include "core/cell.h"
#include "core/lets.h"
#include "core/opcodes.h"
#include "core/scheme.h"
#include "core/symbols.h"
#include "data/lists.h"
#include "eval/error.h"
#include "eval/eval_internal.h"
#include "eval/values.h"
#include "optimizer/families.h"

/* ---- the evaluators ---- */

#define ZV_FX(name, family, ...) zv_pointer name(zv_scheme *sc, zv_pointer expr);
#include "optimizer/fx/fx_names.def"

/* Each evaluator's place in the list: FXI_fx_c ... */
enum fx_index_t : int {
#define ZV_FX(name, family, ...) FXI_##name,
#include "optimizer/fx/fx_names.def"
  NUM_FX
};

/* The family of each evaluator, in list order. */
constexpr family_t fx_families[NUM_FX] = {
#define ZV_FX(name, family, ...) FAMILY_##family,
#include "optimizer/fx/fx_names.def"
};

/* One row of the list: the evaluator's name, address and family, and the
 * operands it computes in place taking each as one value (bit i: operand
 * i; bit 0: the callee's body). */
struct fx_entry {
  const char *name;
  zv_function f;
  family_t family;
  uint8_t in_place;
};
extern const fx_entry fx_evaluators[NUM_FX];

/* The name of evaluator f ("fx_c_ss"), or null when f is none of them. */
const char *fx_name(zv_function f);
/* The in-place operands of evaluator f (see fx_entry); 0 for any other
 * function. */
uint8_t fx_in_place_operands(zv_function f);

/* Evaluator name while its family is on, else null: what the selection
 * may hand out. */
#define FX_IF_ON(name) (family_on(fx_families[FXI_##name]) ? &name : nullptr)


/* ---- places in the code ----
 * For a call (f a1 a2 ...) the expression pair carries the callee's
 * generic entry in opt2; the first argument pair, cdr(expr), carries the
 * first argument in its car and the cached later operands in opt1, opt2
 * and opt3 (which field holds which operand is given with each shape). */

/* The generic entry of the safe C function that expr calls. */
inline zv_function fx_c_entry(zv_pointer expr) { return reinterpret_cast<zv_function>(opt2(expr)); }

/* ---- several values among the operands ----
 * An evaluator that computed two or more operands in turn looks, before it
 * calls, whether one of them gave several values as a marked list (see
 * operand_values_wait in eval/values.h): the call's function is then
 * applied to the operands with the values spliced in, as the general path
 * applies it. */
/* The safe C function that expr calls (opt1) applied so to the operands in
 * lst, a list the caller holds (a reused list, say); when lst holds no
 * several values after all, its generic entry on lst. */
zv_pointer apply_c_spliced(zv_scheme *sc, zv_pointer expr, zv_pointer lst);
/* The same for a call of one operand x: a form with a tail (and, or, if,
 * cond, begin) gives several values there when its tail is a holder that a
 * rebinding inside the form stripped. */
[[gnu::cold, gnu::noinline]] zv_pointer apply_c_spliced1(zv_scheme *sc, zv_pointer expr, zv_pointer x);
/* x, the one operand computed for expr's safe C function: the function
 * called on it through its generic entry (on t1_1), or applied to the values
 * when x is several of them. */
inline zv_pointer call1_computed(zv_scheme *sc, zv_pointer expr, zv_pointer x) {
  if (operand_values_wait(sc)) [[unlikely]]
    return apply_c_spliced1(sc, expr, x);
  set_car(sc->t1_1, x);
  return fx_c_entry(expr)(sc, sc->t1_1);
}

/* ---- variable reads ----
 * Each gives null when the symbol has no binding where it is looked for;
 * callers hand such a symbol to unbound_variable (fx_bound), so neither a
 * null nor an unbound global slot's #<undefined> is ever passed on. */

/* s: the binding visible from the current let. */
inline zv_pointer fx_lookup_s(zv_scheme *sc, zv_pointer sym) { return lookup(sc, sym); }

/* o: the binding visible from the enclosing let, past the current let's own slots. */
inline zv_pointer fx_lookup_o(zv_scheme *sc, zv_pointer sym) {
  zv_pointer e = sc->curlet;
  return lookup_from(sc, sym, is_let(e) ? let_outlet(e) : e);
}

/* g: the global slot's value while the symbol has never been bound
 * locally, else as s. */
inline zv_pointer fx_lookup_g(zv_scheme *sc, zv_pointer sym) {
  if (has_flag(sym, T_GLOBAL)) {
    zv_pointer slot = global_slot(sym);
    if (is_slot(slot)) return slot_value(slot);
  }
  return lookup(sc, sym);
}

/* v when sym was found, else what the unbound-variable handling supplies
 * for it (or its unbound-variable error). */
inline zv_pointer fx_bound(zv_scheme *sc, zv_pointer v, zv_pointer sym) { return v ? v : unbound_variable(sc, sym); }

#ifdef ZV_DEBUG
/* Reports on stderr and aborts: a slot read of an fx evaluator found a let
 * with fewer than n slots, which the let-relative rewriting rules out. */
[[noreturn]] void fx_missing_slot(zv_pointer e, int n);
#endif

/* Slot n (1, 2 or 3, in chain order) of let e. The let-relative rewriting
 * gives slot reads only to code that runs in lets that have that slot;
 * neither the count nor the slot's symbol is checked at run time (debug
 * builds check the count). */
inline zv_pointer fx_slot(zv_pointer e, int n) {
#ifdef ZV_DEBUG
  if (!is_let(e)) fx_missing_slot(e, n);
  zv_pointer s = let_slots(e);
  for (int i = 1; s && i < n; i++) s = next_slot(s);
  if (!s) fx_missing_slot(e, n);
  return s;
#else
  zv_pointer s = let_slots(e);
  if (n > 1) s = next_slot(s);
  if (n > 2) s = next_slot(s);
  return s;
#endif
}

/* t, u, v: slot 1, 2, 3 of the current let; T, U, V: of its outlet. */
inline zv_pointer fx_slot_value(zv_scheme *sc, int n) { return slot_value(fx_slot(sc->curlet, n)); }
inline zv_pointer fx_outer_slot_value(zv_scheme *sc, int n) {
#ifdef ZV_DEBUG
  if (!is_let(sc->curlet)) fx_missing_slot(sc->curlet, n);
#endif
  return slot_value(fx_slot(let_outlet(sc->curlet), n));
}

#endif
