/* Calls with optional and keyword arguments, and macros. */
#ifndef ZV_EVAL_LAMBDA_STAR_H
#define ZV_EVAL_LAMBDA_STAR_H

#include "core/scheme.h"

/* Process start-up: installs this area's special-form checkers. Idempotent. */
void init_lambda_star_checkers(void);

#endif
