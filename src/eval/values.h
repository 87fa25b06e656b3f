/* Multiple values, apply and eval, implicit indexing, map and for-each. */
#ifndef ZV_EVAL_VALUES_H
#define ZV_EVAL_VALUES_H

#include "core/scheme.h"

/* Process start-up: installs this area's special-form checkers. Idempotent. */
void init_values_checkers(void);

#endif
