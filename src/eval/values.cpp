/* Multiple values, apply and eval, implicit indexing, map and for-each. */
#include "eval/values.h"

void init_values_checkers(void) {}
