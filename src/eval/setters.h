/* Setters and dilambdas, generalized set!, let-temporarily. */
#ifndef ZV_EVAL_SETTERS_H
#define ZV_EVAL_SETTERS_H

#include "core/scheme.h"

/* Process start-up: installs this area's special-form checkers. Idempotent. */
void init_setter_checkers(void);

#endif
