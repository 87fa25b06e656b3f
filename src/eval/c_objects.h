/* Host-defined C types and their objects: making them, applying them, the
 * C-object built-ins, and procedure source and funclet. The type record,
 * the cell accessors and the method calls that other floors use are in
 * core/c_object_record.h. */
#ifndef ZV_EVAL_C_OBJECTS_H
#define ZV_EVAL_C_OBJECTS_H

#include "core/c_object_record.h"
#include "core/cell.h"
#include "core/scheme.h"

/* The common constructor: the object's flag word is the type's outer_type
 * as it stands now; a rootlet let is stored as (); with_gc lists the object
 * for the sweep, which then releases its host data. */
zv_pointer make_c_object_with_let(zv_scheme *sc, zv_int type, void *value, zv_pointer let, bool with_gc);

/* ---- the evaluator's part ---- */

/* OP_APPLY on a C object in code: value <- the type's ref on (obj . args). */
void apply_c_object(zv_scheme *sc);
/* OP_IMPLICIT_C_OBJECT_REF_A on (v a): false when v's value is not a C object. */
bool op_implicit_c_object_ref_a(zv_scheme *sc);

/* ---- built-ins ---- */

zv_pointer g_is_c_object(zv_scheme *sc, zv_pointer args);
zv_pointer g_c_object_type(zv_scheme *sc, zv_pointer args);
zv_pointer g_c_object_set(zv_scheme *sc, zv_pointer args);

/* ---- procedure source, funclet and *function* ---- */

/* The name of the function owning funclet e, with its file and line when
 * known: name or (name file line); #f when e is not a function's let. */
zv_pointer let_to_function(zv_scheme *sc, zv_pointer e);
zv_pointer g_procedure_source(zv_scheme *sc, zv_pointer args);
zv_pointer g_funclet(zv_scheme *sc, zv_pointer args);
zv_pointer g_function(zv_scheme *sc, zv_pointer args);

#endif
