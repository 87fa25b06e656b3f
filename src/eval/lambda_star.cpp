/* Calls with optional and keyword arguments, and macros. */
#include "eval/lambda_star.h"

void init_lambda_star_checkers(void) {}
