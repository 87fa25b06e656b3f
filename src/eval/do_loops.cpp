/* Do loops: the checker and the general loop. */
#include "eval/do_loops.h"

void init_do_checkers(void) {}
