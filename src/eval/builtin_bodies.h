/* The headers that declare the C bodies the built-in table names: each body
 * is declared by the header of the area that defines it. */
#ifndef ZV_EVAL_BUILTIN_BODIES_H
#define ZV_EVAL_BUILTIN_BODIES_H

#include "zv.h"

#include "core/c_pointers.h"
#include "core/constants.h"
#include "core/continuations.h"
#include "core/gc.h"
#include "core/lets.h"
#include "core/symbols.h"
#include "data/arith.h"
#include "data/chars.h"
#include "data/equal.h"
#include "data/hash_tables.h"
#include "data/lists.h"
#include "data/numbers.h"
#include "data/sequences.h"
#include "data/string_ops.h"
#include "data/vectors.h"
#include "eval/c_functions.h"
#include "eval/c_objects.h"
#include "eval/docs.h"
#include "eval/error.h"
#include "eval/profile.h"
#include "eval/setters.h"
#include "eval/values.h"
#include "io/autoload.h"
#include "io/features.h"
#include "io/format.h"
#include "io/ports.h"
#include "io/printer.h"
#include "io/read.h"

#endif
