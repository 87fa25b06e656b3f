/* Do loops: the checker and the general loop. */
#ifndef ZV_EVAL_DO_LOOPS_H
#define ZV_EVAL_DO_LOOPS_H

#include "core/scheme.h"

/* Process start-up: installs this area's special-form checkers. Idempotent. */
void init_do_checkers(void);

#endif
