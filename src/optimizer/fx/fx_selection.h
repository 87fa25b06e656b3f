/* Choosing fx evaluators: the process-wide table of each operation code's
 * default evaluator, the tests of whether an expression can have one
 * (is_fxable, declared in optimizer/hooks.h, is_gxable, fx_count),
 * the choice itself (fx_choose) and the installation of a choice in a
 * holder. */
#ifndef ZV_OPTIMIZER_FX_FX_SELECTION_H
#define ZV_OPTIMIZER_FX_FX_SELECTION_H

#include <stdint.h>

#include "core/cell.h"
#include "core/opcodes.h"
#include "core/scheme.h"
#include "eval/forms.h"
#include "optimizer/hooks.h"

/* ---- the table from operation code to default evaluator ---- */


/* The default evaluator of an optimized expression whose operation is op;
 * null when op has none (every checked even call code among them). */
zv_function fx_function(opcode_t op);
/* The same read straight from the table, which the interpreter's start-up
 * fills before any code runs: for evaluators running code. */
extern zv_function fx_function_table[NUM_OPS];
inline zv_function started_fx_function(opcode_t op) { return fx_function_table[op]; }

/* ---- what can have an evaluator ---- */

/* p is an optimized call whose unchecked twin has a default evaluator, and
 * its head is a symbol bound exactly once. */
bool is_gxable(zv_pointer p);

/* How many arguments of call x can have an evaluator (the proper part of
 * the argument list only). */
int32_t fx_count(zv_scheme *sc, zv_pointer x);

/* Installs f in holder p (opt2 and has-fx) in place of any earlier choice,
 * where the one decision of several values takes it (false otherwise,
 * nothing changed). */
bool with_fx(zv_scheme *sc, zv_pointer p, zv_function f);

/* ---- the selection's tests on symbols ---- */

/* sym is target and is unchanged. */
bool fx_matches(zv_pointer sym, zv_pointer target);
/* f reads (pair? s) of a variable, searched or read from the let's first slot. */
bool fx_is_pair_test(zv_function f);
/* f is the evaluator of an and of two or of three fx-computed clauses. */
bool fx_is_and_2a(zv_function f);
bool fx_is_and_3a(zv_function f);

/* ---- the choice ---- */

/* May an fx function read sym without an unbound check, as seen from e? */
typedef bool (*safe_symbol_t)(zv_scheme *sc, zv_pointer sym, zv_pointer e);

zv_function fx_choose(zv_scheme *sc, zv_pointer holder, zv_pointer e, safe_symbol_t checker);

/* ---- annotation of a holder ---- */

/* The walk's safety test of a symbol seen from e: a list of the walked
 * code's names (or ()) is searched by pair_symbol_is_safe, a let by
 * let_symbol_is_safe. */
safe_symbol_t fx_symbol_checker(zv_pointer e);

/* Gives holder the evaluator fx_choose picks for its car, seen from e (a
 * let, or a list of the walked code's names), unless it has one already;
 * returns holder. */
zv_pointer fx_annotate_arg(zv_scheme *sc, zv_pointer holder, zv_pointer e);

/* fx_annotate_arg on every holder of the list args. */
void fx_annotate_args(zv_scheme *sc, zv_pointer args, zv_pointer e);

#endif
