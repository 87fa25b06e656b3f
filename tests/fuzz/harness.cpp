/* The fuzzing interpreter: small limits kept in force, host-reaching
 * built-ins disabled, and the host hook GL_update counting dispatch steps. */
#include "harness.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "core/cell.h"
#include "core/scheme.h"
#include "core/lets.h"
#include "core/symbols.h"
#include "eval/c_functions.h"

namespace {

/* Limits that keep one input's memory small; a program may change them
 * through *zv*, so every dispatch step puts them back. */
constexpr uint32_t stack_limit = 1u << 16;
constexpr int64_t heap_limit = 1 << 20;
constexpr zv_int length_limit = 1 << 16;
constexpr zv_int string_limit = 1 << 20;
constexpr zv_int port_limit = 1 << 22;
constexpr zv_int format_limit = 10000;
constexpr zv_int dimensions_limit = 16;

void keep_limits(zv_scheme *sc) {
  sc->max_stack_size = stack_limit;
  sc->max_heap_size = heap_limit;
  sc->max_list_length = length_limit;
  sc->max_vector_length = length_limit;
  sc->max_string_length = string_limit;
  sc->max_port_data_size = port_limit;
  if (sc->max_format_length > format_limit) sc->max_format_length = format_limit;
  if (sc->max_vector_dimensions > dimensions_limit) sc->max_vector_dimensions = dimensions_limit;
}

thread_local zv_scheme *budget_sc = nullptr;
thread_local int64_t steps_left = 0;
thread_local zv_pointer limit_symbol = nullptr, limit_info = nullptr;

zv_pointer refuse(zv_scheme *sc, zv_pointer) {
  return zv_error(sc, zv_make_symbol(sc, "fuzz-refused"),
                  zv_list(sc, 1, zv_make_string(sc, "not available while fuzzing")));
}

/* Files, processes, the environment and leaving the process. */
const char *const refused_names[] = {
    "exit", "emergency-exit", "abort", "system", "getenv", "delete-file", "directory->list", "file-mtime",
    "directory?", "file-exists?", "open-input-file", "open-output-file", "call-with-input-file",
    "call-with-output-file", "with-input-from-file", "with-output-to-file", "load", "require", "port-file",
};

/* The text of an error's control string, or "". */
const char *control_text(zv_pointer info) {
  if (!zv_is_pair(info) || !zv_is_string(zv_car(info))) return "";
  return zv_string(zv_car(info));
}

} // namespace

/* Every error passes here (the fuzz executables link with --wrap=zv_error).
 * An error that only a fault of the interpreter raises ends the run as a
 * crash would: a continuation point that no step reaches. */
extern "C" zv_pointer __real_zv_error(zv_scheme *sc, zv_pointer type, zv_pointer info);
extern "C" zv_pointer __wrap_zv_error(zv_scheme *sc, zv_pointer type, zv_pointer info) {
  if (zv_is_symbol(type)) {
    const char *name = zv_symbol_name(type), *ctrl = control_text(info);
    if (strcmp(name, "unknown-operator") == 0 && strncmp(ctrl, "unknown operator: ", 18) == 0) {
      fprintf(stderr, "interpreter fault: %s\n", name);
      abort();
    }
  }
  return __real_zv_error(sc, type, info);
}

/* Printing costs in proportion to its text, and one dispatch step may print
 * a great deal (a stack trace prints the code of every frame): each text
 * made here is charged one step per 32 bytes. The charge only lowers the
 * budget; the next GL_update leaves, where the interpreter is consistent. */
extern "C" zv_pointer __real_zv_object_to_string(zv_scheme *sc, zv_pointer obj, bool use_write);
extern "C" zv_pointer __wrap_zv_object_to_string(zv_scheme *sc, zv_pointer obj, bool use_write) {
  zv_pointer s = __real_zv_object_to_string(sc, obj, use_write);
  if (budget_sc == sc) steps_left -= 1 + zv_string_length(s) / 32;
  return s;
}

extern "C" void GL_update(void) {
  zv_scheme *sc = budget_sc;
  if (!sc) return;
  keep_limits(sc);
  if (--steps_left < 0 && sc->longjmp_ok) zv_error(sc, limit_symbol, limit_info);
}

zv_scheme *fuzz_make_scheme(void) {
  zv_scheme *sc = zv_init();
  if (!sc) abort();
  for (const char *name : refused_names) {
    zv_pointer f = zv_name_to_value(sc, name);
    if (zv_is_procedure(f) && zv_is_function(f)) f->object.fnc.ff = refuse;
  }
  zv_pointer nowhere = zv_f(sc);
  zv_set_current_output_port(sc, nowhere);
  zv_set_current_error_port(sc, nowhere);
  zv_let_field_set(sc, zv_make_symbol(sc, "muffle-warnings?"), zv_t(sc));
  zv_let_field_set(sc, zv_make_symbol(sc, "max-heap-size"), zv_make_integer(sc, heap_limit));
  keep_limits(sc);
  limit_symbol = zv_make_symbol(sc, "fuzz-step-limit");
  limit_info = zv_list(sc, 1, zv_make_string(sc, "fuzz step limit"));
  zv_gc_protect(sc, limit_info);
  return sc;
}

void fuzz_free_scheme(zv_scheme *sc) {
  if (budget_sc == sc) fuzz_stop_budget();
  zv_free(sc);
}

static zv_scheme *shared = nullptr;

zv_scheme *fuzz_shared_scheme(int uses) {
  static int count = 0;
  if (shared && ++count >= uses) {
    fuzz_free_scheme(shared);
    shared = nullptr;
  }
  if (!shared) {
    shared = fuzz_make_scheme();
    count = 0;
  }
  return shared;
}

void fuzz_free_shared_scheme(void) {
  if (shared) fuzz_free_scheme(shared);
  shared = nullptr;
}

void fuzz_reset_scheme(zv_scheme *sc) {
  zv_pointer unlet = sc->unlet;
  for (zv_int i = 0; i < unlet->object.vector.length; i++) {
    zv_pointer first = unlet->object.vector.elements.objects[i];
    if (!is_slot(first)) break;
    zv_pointer global = global_slot(slot_symbol(first));
    if (is_slot(global) && slot_value(global) != slot_value(first)) slot_set_value(global, slot_value(first));
  }
  zv_set_current_output_port(sc, zv_f(sc));
  zv_set_current_error_port(sc, zv_f(sc));
}

void fuzz_start_budget(zv_scheme *sc, int64_t steps) {
  budget_sc = sc;
  steps_left = steps;
}

void fuzz_stop_budget(void) { budget_sc = nullptr; }

char *fuzz_c_string(const uint8_t *data, size_t size) {
  char *text = (char *)malloc(size + 1);
  if (!text) abort();
  if (size) memcpy(text, data, size);
  text[size] = '\0';
  return text;
}
