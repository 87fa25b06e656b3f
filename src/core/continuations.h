/* Continuations, exit procedures, dynamic-wind and with-baffle. */
#ifndef ZV_CORE_CONTINUATIONS_H
#define ZV_CORE_CONTINUATIONS_H

#include "core/scheme.h"

/* Process start-up: installs this area's special-form checkers. Idempotent. */
void init_continuation_checkers(void);

#endif
