/* Rewriting a checked do form's fx functions towards the lets it runs in:
 * the steps, the end test, the result, a one-form body and the whole body of
 * a simple or counting loop read the loop's variables from the loop's let's
 * slots, and (where the let around the loop has a fixed layout) the inits
 * and those holders read the surrounding let's first variables from its
 * slots. */
#ifndef ZV_OPTIMIZER_DO_LOOPS_LET_RELATIVE_H
#define ZV_OPTIMIZER_DO_LOOPS_LET_RELATIVE_H

#include "core/opcodes.h"
#include "core/scheme.h"

/* form has just been given op (a specialised runner, not the general
 * loop), with curlet the let the loop starts in; safe_body says that the
 * safety analysis (do_is_safe) accepted the body. */
void do_let_rewrite(zv_scheme *sc, zv_pointer form, opcode_t op, bool safe_body = false);

/* Classifies a do loop's step that no walk has met (a loop at top level,
 * or in code made at run time), e the loop's names; the call-site codes it
 * gets are the checked ones. */
void classify_do_step(zv_scheme *sc, zv_pointer step, zv_pointer e);

#endif
