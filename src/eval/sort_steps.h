/* The heap sort that the evaluator loop drives for sort! when the comparison
 * has to be applied by the evaluator: its start and its steps, reached from
 * the loop through sort_cases.inc. */
#ifndef ZV_EVAL_SORT_STEPS_H
#define ZV_EVAL_SORT_STEPS_H

#include "core/opcodes.h"
#include "core/scheme.h"

/* Hands the sort of vec (a private normal vector of at least two elements,
 * copied from seq) by less? to the loop: the frames go at `frames`, the
 * stack position the caller entered at, over the caller's protect frames.
 * seq, vec and less must be reachable until this returns. The loop pops
 * OP_SORT next; the end frame (end_op) writes vec into seq once it is sorted,
 * so seq keeps its elements until then. Returns #f. */
zv_pointer start_sort_steps(zv_scheme *sc, zv_pointer *frames, zv_pointer seq, zv_pointer vec, zv_pointer less,
                            opcode_t end_op);

/* A comparison that runs no evaluator frame: is a before b? */
typedef bool (*sort_compare_t)(zv_scheme *sc, void *data, zv_pointer a, zv_pointer b);

/* Sorts vec (at least two elements) by less_p with the heap sort of the
 * steps run to its end here: the same comparisons in the same order, so
 * both give one permutation whatever the comparison answers, and under
 * safety the same limit of n * n sift steps (less names the comparator in
 * its error). less_p may raise; vec stays a permutation of its elements.
 * With watch (less_p may run code that sets a begin hook), each comparison
 * is a call of the closure less, a pass of the loops' tick (eval.h): once
 * it finds a hook set, comparisons apply less instead, which runs the
 * hook. */
void sort_cells_natively(zv_scheme *sc, zv_pointer vec, zv_pointer less, sort_compare_t less_p, void *data,
                         bool watch);

/* What the end step end_op does: writes the sorted vec into seq, which it
 * returns. */
zv_pointer sort_write_back(zv_scheme *sc, zv_pointer seq, zv_pointer vec, opcode_t end_op);

/* The steps: true means apply code (less?) to args, false pop the next frame. */
bool op_sort(zv_scheme *sc);
void op_sort1(zv_scheme *sc);
bool op_sort2(zv_scheme *sc);
bool op_sort3(zv_scheme *sc);

/* The call a loop frame's args word keeps for the closure* less (see
 * loop_call), or null. */
zv_pointer sort_loop_call(zv_pointer args, zv_pointer less);

/* The end steps: value is the sorted vector, car of args the sequence. */
void op_sort_pair_end(zv_scheme *sc);
void op_sort_vector_end(zv_scheme *sc);
void op_sort_string_end(zv_scheme *sc);

#endif
