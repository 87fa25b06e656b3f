/* Continuations, exit procedures, dynamic-wind and with-baffle. */
#include "core/continuations.h"

void init_continuation_checkers(void) {}
