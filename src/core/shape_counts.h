/* The hooks of the counting build (-DZV_SHAPE_COUNTS=ON), which records what
 * the optimizer stores: operation codes, fx evaluators and compiled cells.
 * Defined in optimizer/shape_counts.cpp; absent from every other build. */
#ifndef ZV_CORE_SHAPE_COUNTS_H
#define ZV_CORE_SHAPE_COUNTS_H

#ifdef ZV_SHAPE_COUNTS
struct zv_scheme;
/* a code stored into a form */
void shape_count_op(unsigned op);
/* a word stored into a holder's opt2: counted when it is an fx evaluator */
void shape_count_word(const void *w);
/* every cell function in the pool's records, before a compile writes over them */
void shape_count_pool(zv_scheme *sc);
#endif

#endif
