/* The specialised steps that the evaluator loop's one switch reaches through
 * the *_cases.inc files of every kind (calls, special forms, do loops, tail
 * calls, recursion): the declarations those cases call, gathered for
 * eval.cpp, which includes the case files inside its switch. */
#ifndef ZV_OPTIMIZER_STEPS_H
#define ZV_OPTIMIZER_STEPS_H

#include "optimizer/hooks.h"
#include "optimizer/fx/fx_evaluators.h"
#include "optimizer/annotation.h"
#include "optimizer/forms/if_steps.h"
#include "optimizer/forms/case.h"
#include "optimizer/forms/cond.h"
#include "optimizer/steps/c_calls.h"
#include "optimizer/steps/calls.h"
#include "optimizer/steps/closure_calls.h"
#include "optimizer/steps/implicit_calls.h"
#include "optimizer/forms/let_steps.h"
#include "optimizer/forms/set_steps.h"
#include "optimizer/steps/port_scopes.h"
#include "optimizer/forms/set_pair.h"
#include "optimizer/forms/when_and_or.h"
#include "optimizer/forms/with_let_steps.h"
#include "optimizer/forms/let_temporarily.h"
#include "optimizer/do_loops/counting.h"
#include "optimizer/do_loops/dox.h"
#include "optimizer/recursion/recursion.h"
#include "optimizer/tail_calls/tail_calls.h"

#endif
