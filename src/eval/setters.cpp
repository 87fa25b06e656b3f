/* Setters and dilambdas, generalized set!, let-temporarily. */
#include "eval/setters.h"

void init_setter_checkers(void) {}
