/* The chooser set-up run once by zv_init after every built-in is defined. */
#ifndef ZV_EVAL_CHOOSERS_H
#define ZV_EVAL_CHOOSERS_H

#include "core/scheme.h"

/* Installs each built-in's chooser, records the classes of +, -, * and =,
 * and makes every fixed-shape variant into its field of the record. */
void init_choosers(zv_scheme *sc);

#endif
