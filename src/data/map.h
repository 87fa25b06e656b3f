/* map and for-each, and member and assoc whose equality procedure the
 * evaluator runs: the built-ins, their fallbacks for the compiled loops, and
 * the evaluator steps (map.cpp) that the loop's cases call. */
#ifndef ZV_DATA_MAP_H
#define ZV_DATA_MAP_H

#include "core/scheme.h"

zv_pointer g_for_each(zv_scheme *sc, zv_pointer args);
zv_pointer g_map(zv_scheme *sc, zv_pointer args);

/* The evaluator-step loops of a one-parameter closure over one sequence
 * (seq neither () nor checked by the caller): push the step frame and
 * return what the built-in returns meanwhile. The compiled loops of the
 * optimizer fall back on these when a body does not compile. */
zv_pointer for_each_closure_fallback(zv_scheme *sc, zv_pointer f, zv_pointer seq);
zv_pointer map_closure_fallback(zv_scheme *sc, zv_pointer f, zv_pointer seq);

/* Evaluator steps. The bool ones: true means go to APPLY (or EVAL / BEGIN
 * as the case file says), false means pop the next frame. */
bool op_for_each(zv_scheme *sc);
bool op_for_each_1(zv_scheme *sc);
bool op_for_each_2(zv_scheme *sc);
bool op_map(zv_scheme *sc);
bool op_map_1(zv_scheme *sc);
bool op_map_2(zv_scheme *sc);
/* Adds value to the running map's results (no_value adds nothing, a
 * multiple-values list adds each value in order). */
void op_map_gather(zv_scheme *sc);

/* member and assoc whose equality procedure the evaluator runs: starts the
 * search (frames OP_MEMBER_IF / OP_ASSOC_IF, then an OP_APPLY frame for the
 * first test) and returns #<unspecified>; args is the built-in's argument
 * list (obj list f), x the list, a non-empty pair. */
zv_pointer start_member_if(zv_scheme *sc, zv_pointer args, zv_pointer x);
zv_pointer start_assoc_if(zv_scheme *sc, zv_pointer args, zv_pointer x);
/* The steps after each test: true applies f to the next element. */
bool op_member_if(zv_scheme *sc);
bool op_assoc_if(zv_scheme *sc);

/* The call of the built-in (map, for-each, sort!, member, assoc) whose loop
 * applies f now (its frame on top of the stack, applying f), as the loop
 * noted it when it began; null otherwise. */
zv_pointer loop_call(zv_scheme *sc, zv_pointer f);

#endif
