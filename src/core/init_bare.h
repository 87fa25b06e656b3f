/* The first steps of interpreter start-up, as separate functions that
 * zv_init runs in order, and the teardown that frees what they made. Tests
 * build a bare record (constants, heap, stacks, scratch lists, symbol
 * table) with make_bare_scheme and free it with free_bare_scheme. */
#ifndef ZV_CORE_INIT_BARE_H
#define ZV_CORE_INIT_BARE_H

#include <pthread.h>

#include "core/scheme.h"

/* Held while the process-wide tables are built by the first start-up. */
extern pthread_mutex_t init_lock;

/* Builds this area's process-wide tables once: type-property tables, mark
 * routines, #<eof> and the small integers. Takes init_lock. */
void init_bare_process_tables(void);

/* A zero-filled record with the collector off and the block allocator ready. */
zv_scheme *allocate_scheme_record(void);

/* The per-interpreter steps, in start-up order (collector off throughout). */
void init_unique_constants(zv_scheme *sc);   /* the seven constants */
void init_collection_lists(zv_scheme *sc);   /* the fifteen lists and the setters list */
void init_heap(zv_scheme *sc);               /* 64000 cells and the collector settings */
void init_scratch(zv_scheme *sc);            /* scratch lists and wrapper rings */
void init_protection_and_stacks(zv_scheme *sc); /* protection vector, evaluation and op stacks */

/* The settings shown through *zv*, and the other record fields whose
 * start value is not zero. */
void init_settings_defaults(zv_scheme *sc);

/* Interns the record's symbol fields that start-up fills (all but those
 * object->let fills on first use); needs the symbol table. */
void intern_symbol_fields(zv_scheme *sc);

/* All of the above plus the symbol table; the collector stays off. */
zv_scheme *make_bare_scheme(void);

/* Releases every object's outside memory, the lists, stacks and heap, every
 * saved pointer and the record itself. */
void free_bare_scheme(zv_scheme *sc);

#endif
