/* Whether an expression may give several values when computed: the one
 * predicate that every chooser of the optimizer asks, and the one decision
 * the install points of operation codes, fx evaluators and compiled cells
 * take from it. A row that computes a nested call (or an fx operand) in
 * place and takes its value as one value names those operand slots in a
 * column of its table (opcodes.def, fx_names.def, cell_names.def); where
 * such a slot may give several values, the row is refused and the site
 * keeps a row that delivers them as the general path does. */
#ifndef ZV_OPTIMIZER_VALUES_DECISION_H
#define ZV_OPTIMIZER_VALUES_DECISION_H

#include <stdint.h>

#include "core/cell.h"
#include "core/opcodes.h"
#include "core/scheme.h"
#include "eval/forms.h"
#include "optimizer/annotation.h"
#include "optimizer/hooks.h"

/* ---- the predicate ---- */

/* x, computed as an operand, may give several values (or none) in the
 * current code epoch:
 *   - a call of values (of other than one argument), of a built-in that
 *     runs Scheme code of its own (apply, eval, catch ...), of any
 *     built-in once an object is open (a method may stand in for it), of a
 *     host's C function of any kind (safe, typed, semi-safe or not), of a
 *     closure one of whose body's tails may give them, or of a callee not
 *     known now (a local name, an unbound one, a macro, data that applies
 *     code);
 *   - a form with a tail (if, and, or, begin, when, cond, case, the lets)
 *     one of whose tails may. With stripped_tails, any call in a tail
 *     counts: a rebinding earlier in the form strips the code under way,
 *     and that call, evaluated afresh, may then call a procedure that gives
 *     them. A consumer whose steps take a stripped tail's values as the
 *     general path does (the do loops' steps, the lets' bindings, a value
 *     held while another operand runs) asks without.
 * Every rebinding advances the code epoch, which strips running code and
 * walks bodies again: the answer holds until then, and is asked again. */
bool may_give_values(zv_scheme *sc, zv_pointer x, bool stripped_tails = true);

/* x may be computed by its fx function where a step takes its value as one
 * value: it has one, and it gives one value. */
inline bool is_fxable_value(zv_scheme *sc, zv_pointer x) { return is_fxable(sc, x) && !may_give_values(sc, x); }

/* ---- the one decision ---- */

/* A row that computes the operands operands (bits by position, as the
 * tables' column gives them) of form in place, taking each as one value,
 * may not be installed there: one of them, or a call nested in it, may
 * give several values (bit 0: form is a call of a closure whose body the
 * row computes in place, and the call may give them). */
bool row_refused(zv_scheme *sc, uint8_t operands, zv_pointer form);

/* The same for fx evaluator f installed for expr (fx_names.def's column). */
bool fx_refused(zv_scheme *sc, zv_function f, zv_pointer expr);

/* The same for operation code op stored into form. */
inline bool op_refused(zv_scheme *sc, opcode_t op, zv_pointer form) {
  return op >= 0 && op < NUM_OPS && op_in_place_operands[op] && row_refused(sc, op_in_place_operands[op], form);
}

/* How install_op marks the form it stores a code into. */
enum op_marks { OP_SAFELY, OP_UNSAFELY, OP_FORM_ONLY, OP_SYNTACTIC };

/* The install point of operation codes chosen by the optimizer: op goes
 * into form with the marks how when its step exists, its family is on and
 * the decision takes it; false, nothing written, otherwise. */
inline bool install_op(zv_scheme *sc, zv_pointer form, opcode_t op, op_marks how) {
  if (!may_store_op(op)) return false;
  if (uint8_t operands = op_in_place_operands[op]) [[unlikely]]
    if (row_refused(sc, operands, form)) return false;
  switch (how) {
  case OP_SAFELY:
    set_safe_optimize_op(form, op);
    break;
  case OP_UNSAFELY:
    set_unsafe_optimize_op(form, op);
    break;
  case OP_FORM_ONLY:
    set_form_op(form, op);
    break;
  case OP_SYNTACTIC:
    set_syntactic_pair(form, op);
    break;
  }
  return true;
}

/* A special form's choice op stored into form where install_op takes it,
 * else general unless that is OP_UNOPT (as store_op stores). */
inline void install_form_op(zv_scheme *sc, zv_pointer form, opcode_t op, opcode_t general) {
  if (!install_op(sc, form, op, OP_SYNTACTIC) && general != OP_UNOPT) set_syntactic_pair(form, general);
}

#endif
