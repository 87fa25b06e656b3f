/* Debugging aids: a validity test for cell pointers, the unchecked-call
 * test of the self-recursion recognizer, and printouts of the let chain,
 * the history and the stack (declared in zv.h) on stderr. */
#ifndef ZV_CORE_DEBUG_H
#define ZV_CORE_DEBUG_H

#include "core/cell.h"

/* p is a code pair classified with an unchecked (HOP_) call code: its low
 * halfword is exactly 0x0801 and its operation an odd code from 3 to 351. */
bool is_h_optimized(zv_pointer p);

#endif
