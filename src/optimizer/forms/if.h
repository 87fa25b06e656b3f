/* The choice of if's specialised operations (if.cpp), which the when and
 * unless choices share for a form with one body form. */
#ifndef ZV_OPTIMIZER_FORMS_IF_H
#define ZV_OPTIMIZER_FORMS_IF_H

#include "core/cell.h"
#include "core/lets.h"
#include "core/opcodes.h"
#include "core/scheme.h"

/* The operation of a one-branch or two-branch if (and of a when or unless
 * with one body form, reversed for unless): stored when its step exists,
 * else the form keeps the operation its checker gave it. */
void set_if_opts(zv_scheme *sc, zv_pointer form, bool one_branch, bool reversed);
/* The if operation set_if_opts would choose, with the annotations it makes;
 * OP_UNOPT when the form cannot be specialised. */
opcode_t choose_if_op(zv_scheme *sc, zv_pointer form, bool one_branch, bool reversed);

/* Marks a form led by a syntax keyword with that keyword's operation, unless
 * it is already marked; answers the form's operation. */
opcode_t mark_syntax_form(zv_pointer form);

/* sym has a binding seen from the current let. */
inline bool symbol_is_bound(zv_scheme *sc, zv_pointer sym) { return is_slot(lookup_slot_from(sym, sc->curlet)); }

#endif
