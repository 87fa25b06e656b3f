/* Let*, letrec, letrec*, cond and case, and the remaining steps of when, unless, and and or. */
#include "eval/forms_more.h"

void init_more_form_checkers(void) {}
