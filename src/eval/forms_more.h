/* Let*, letrec, letrec*, cond and case, and the remaining steps of when, unless, and and or. */
#ifndef ZV_EVAL_FORMS_MORE_H
#define ZV_EVAL_FORMS_MORE_H

#include "core/scheme.h"

/* Process start-up: installs this area's special-form checkers. Idempotent. */
void init_more_form_checkers(void);

#endif
