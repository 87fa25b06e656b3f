/* The fx evaluator of (let-temporarily ((var value)) expr) with an fx value
 * and an fx body: the whole form in one call, for a caller that computes it
 * as an fx expression. The evaluator's own step (op_let_temp_a_a) does the
 * work; this keeps the caller's registers around it. */
#include "core/cell.h"
#include "core/protect.h"
#include "core/scheme.h"
#include "core/stacks.h"
#include "eval/eval.h"
#include "eval/setters.h"
#include "optimizer/forms/let_temporarily.h"
#include "optimizer/fx/fx_evaluators.h"

/* The variable gets its new value under a restoring frame, the body runs,
 * and the frame is popped to put the old value back (through the slot's
 * setter). An error or a jump out of the body restores it as it passes the
 * frame. The caller's code, args and operation come back unchanged. */
zv_pointer fx_let_temp_a_a(zv_scheme *sc, zv_pointer form) {
  opcode_t op = sc->cur_op;
  check_stack_size(sc);
  push_stack(sc, OP_GC_PROTECT, sc->args, sc->code);
  sc->code = form;
  if (op_let_temp_a_a(sc)) {
    /* the new value moved the code epoch: the body, stripped, runs afresh
     * above the restoring frame */
    sc->value = eval_form_nested(sc, car(sc->code));
    pop_stack(sc);
    let_temp_unwind(sc, sc->code, sc->args);
  }
  pop_stack(sc);
  sc->cur_op = op;
  return sc->value;
}
