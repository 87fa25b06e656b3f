/* The first start-up steps: the record, the unique constants, the collection
 * lists, the heap, the scratch lists and the stacks; and their teardown. */
#include "core/init_bare.h"

#include <initializer_list>
#include <stdlib.h>

#include "core/blocks.h"
#include "core/constants.h"
#include "core/gc.h"
#include "core/heap.h"
#include "core/lets.h"
#include "core/protect.h"
#include "core/scratch.h"
#include "core/stacks.h"
#include "core/symbols.h"
#include "data/chars.h"
#include "data/lists.h"
#include "data/numbers.h"
#include "data/strings.h"
#include "io/ports.h"

pthread_mutex_t init_lock = PTHREAD_MUTEX_INITIALIZER;
// Read and written only while init_lock is held, so a second thread starting up at the same time
// waits for the tables to be finished and then skips them.
static bool bare_tables_ready = false;

void init_bare_process_tables(void) {
  pthread_mutex_lock(&init_lock);
  if (!bare_tables_ready) {
    init_types();
    init_mark_functions();
    init_eof_and_char_cells();
    init_small_ints();
    init_int_limits();
    init_ctables();
    init_pows();
    init_uppers();
    init_chars();
    init_strings();
    init_port_tables();
    bare_tables_ready = true;
  }
  pthread_mutex_unlock(&init_lock);
}

// Uses plain calloc because no record exists yet to raise an error through; a failure comes back
// as null, which make_bare_scheme passes on to its caller.
zv_scheme *allocate_scheme_record(void) {
  zv_scheme *sc = (zv_scheme *)calloc(1, sizeof(zv_scheme));
  if (!sc) return nullptr;
  // With gc_off set, try_to_call_gc only grows the heap, so cells made during start-up cannot be
  // collected before anything marks them.
  sc->gc_off = true;
  sc->gc_stats = 0;
  init_settings_defaults(sc);
  init_block_allocator(sc);
  init_permanent_cells(sc);
  return sc;
}

void init_unique_constants(zv_scheme *sc) { make_unique_constants(sc); }

void init_collection_lists(zv_scheme *sc) {
  make_gc_lists(sc);
  // Must equal the element count given to zv_c_calloc below.
  sc->setters_size = 4;
  sc->setters_loc = 0;
  sc->setters = (zv_pointer *)zv_c_calloc(4, sizeof(zv_pointer));
  if (!sc->setters) out_of_memory_error(sc, "the setters list");
}

void init_heap(zv_scheme *sc) { make_heap(sc, INITIAL_HEAP_SIZE); }

void init_scratch(zv_scheme *sc) {
  /* registers and scratch fields start as () */
  for (zv_pointer *f : {&sc->code, &sc->args, &sc->value, &sc->curlet, &sc->u, &sc->v, &sc->w, &sc->x, &sc->y,
                        &sc->z, &sc->temp1, &sc->temp2, &sc->temp3, &sc->temp4, &sc->temp6, &sc->temp7, &sc->temp8,
                        &sc->temp9, &sc->optimizer_vars})
    *f = sc->nil;
  init_scratch_lists(sc);
}

void init_protection_and_stacks(zv_scheme *sc) {
  init_protected_objects(sc);
  init_stacks(sc);
}

// Runs before the constants and the heap exist, so it may store only plain numbers and flags.
// Fields not set here keep the zero from calloc.
void init_settings_defaults(zv_scheme *sc) {
  sc->default_rationalize_error = 1.0e-12;
  sc->equivalent_float_epsilon = 1.0e-15;
  sc->hash_table_float_epsilon = 1.0e-12;
  sc->default_hash_table_length = 8;
  sc->initial_string_port_length = 128;
  sc->print_length = 12;
  sc->objstr_max_len = INT64_MAX;
  sc->history_size = 8;
  sc->true_history_size = 8;
  sc->output_port_data_size = 2048;
  // The cast comes before the shift: a 32-bit int shifted by 32 would be undefined, while zv_int
  // holds 4294967296.
  sc->max_vector_length = zv_int(1) << 32;
  sc->max_string_length = zv_int(1) << 30;
  sc->max_list_length = zv_int(1) << 30;
  sc->max_vector_dimensions = 512;
  sc->max_format_length = 10000;
  sc->max_port_data_size = zv_int(1) << 62;
  sc->float_format_precision = 16;
  sc->is_autoloading = true;
  sc->has_openlets = true;
  sc->is_expanding = true;
  sc->current_line = -1;
}

void intern_symbol_fields(zv_scheme *sc) {
  // Each table entry carries a pointer to a record member, so one loop fills them all; skipped
  // entries are left as they were.
  for (const zv_symbol_field &f : zv_symbol_fields)
    if (f.when != ZV_SYMBOL_ON_FIRST_USE) sc->*(f.field) = make_symbol(sc, f.name);
}

zv_scheme *make_bare_scheme(void) {
  init_bare_process_tables();
  zv_scheme *sc = allocate_scheme_record();
  if (!sc) return nullptr;
  init_unique_constants(sc);
  init_collection_lists(sc);
  init_heap(sc);
  init_scratch(sc);
  init_protection_and_stacks(sc);
  init_symbol_table(sc);
  init_safe_lists(sc);
  return sc;
}

// The order matters: the heap's chunks are saved pointers, so cells stay readable until
// free_saved_pointers, and the record goes last because the earlier calls take it.
void free_bare_scheme(zv_scheme *sc) {
  if (!sc) return;
  free_ports(sc);
  free_tree_pointers(sc);
  release_gc_lists(sc);
  free_gc_lists(sc);
  free_stacks(sc);
  free_protected_objects(sc);
  free(sc->kept_lent);
  free(sc->setters);
  sc->setters = nullptr;
  free_unique_constants(sc);
  free_heap_arrays(sc);
  free_saved_pointers(sc);
  free(sc);
}
