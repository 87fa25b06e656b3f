/* Generic length: one function per type byte in a process-wide table that
 * length, its typed variant and object->let index directly, and the element
 * count of any sequence that the sequence operations use. */
#include "data/sequences.h"

#include <stdio.h>
#include <string.h>

#include "core/c_object_record.h"
#include "core/error.h"
#include "core/lets.h"
#include "core/scratch.h"
#include "core/symbols.h"
#include "data/lists.h"
#include "data/numbers.h"
#include "data/strings.h"
#include "io/ports.h"

/* ---- the entries ---- */

static zv_pointer any_length(zv_scheme *sc, zv_pointer) { return sc->F; }

static zv_pointer nil_length(zv_scheme *, zv_pointer) { return int_zero; }

/* Four steps of the fast pointer to one of the slow one; a cycle shows when
 * they meet, tested once per four steps. */
zv_pointer pair_length(zv_scheme *sc, zv_pointer obj) {
  zv_int i = 0;
  zv_pointer fast = obj, slow = obj;
  while (true) {
    for (int k = 0; k < 4; k++) {
      fast = cdr(fast);
      i++;
      if (!is_pair(fast)) return make_integer(sc, is_null(fast) ? i : -i);
    }
    slow = cdr(slow);
    if (fast == slow) return real_infinity;
  }
}

zv_pointer str_length(zv_scheme *sc, zv_pointer obj) { return make_integer(sc, string_length(obj)); }

static zv_pointer v_length(zv_scheme *sc, zv_pointer obj) { return make_integer(sc, obj->object.vector.length); }

static zv_pointer bv_length(zv_scheme *sc, zv_pointer obj) { return make_integer(sc, obj->object.vector.length); }

/* The bucket count, not the entry count. */
static zv_pointer h_length(zv_scheme *sc, zv_pointer obj) { return make_integer(sc, obj->object.hasher.mask + 1); }

/* A length method of a let or C object counts only once `length` has been
 * bound outside the rootlet; its result is returned as it is. Null when
 * there is none to call. */
static zv_pointer length_method_result(zv_scheme *sc, zv_pointer obj) {
  if (has_flag(sc->length_symbol, T_GLOBAL) || !has_active_methods(sc, obj)) return nullptr;
  zv_pointer func = find_method(sc, find_let(sc, obj), sc->length_symbol);
  if (func == sc->undefined) return nullptr;
  return apply_method(sc, func, sc->length_symbol, set_plist_1(sc, obj));
}

static zv_pointer lt_length(zv_scheme *sc, zv_pointer obj) {
  zv_pointer result = length_method_result(sc, obj);
  return result ? result : make_integer(sc, let_length(sc, obj));
}

static zv_pointer c_obj_length(zv_scheme *sc, zv_pointer obj) {
  zv_pointer result = length_method_result(sc, obj);
  return result ? result : c_object_length(sc, obj);
}

/* The length of the sequence the iterator walks. */
static zv_pointer iter_length(zv_scheme *sc, zv_pointer obj) { return zv_length(sc, obj->object.iter.obj); }

/* A string port's position: the bytes written so far. */
static zv_pointer op_length(zv_scheme *sc, zv_pointer obj) {
  if (port_is_closed(obj) || !is_string_port(obj)) return sc->F;
  return make_integer(sc, port_position(obj));
}

/* A string port's whole text, or a file's size; the file's position is
 * restored (and its end-of-file and error indicators cleared). */
static zv_pointer ip_length(zv_scheme *sc, zv_pointer obj) {
  if (port_is_closed(obj)) return sc->F;
  switch (port_type(obj)) {
  case STRING_PORT: return make_integer(sc, port_data_size(obj));
  case FILE_PORT: {
    FILE *fp = port_file(obj);
    if (!fp) return make_integer(sc, -1);
    long here = ftell(fp);
    fseek(fp, 0, SEEK_END);
    long size = ftell(fp);
    rewind(fp);
    fseek(fp, here, SEEK_SET);
    return make_integer(sc, (zv_int)size);
  }
  default: return sc->F;
  }
}

/* Only an open closure has a length: its length method's integer. */
static zv_pointer fnc_length(zv_scheme *sc, zv_pointer obj) {
  if (!has_active_methods(sc, obj)) return sc->F;
  return make_integer(sc, closure_length(sc, obj));
}

/* ---- the table ---- */

namespace {

struct length_table_t {
  length_function_t f[256];
};

constexpr length_table_t build_length_table() {
  length_table_t t{};
  for (int i = 0; i < 256; i++) t.f[i] = any_length;
  t.f[T_PAIR] = pair_length;
  t.f[T_NIL] = nil_length;
  t.f[T_STRING] = str_length;
  t.f[T_C_OBJECT] = c_obj_length;
  t.f[T_VECTOR] = v_length;
  t.f[T_INT_VECTOR] = v_length;
  t.f[T_FLOAT_VECTOR] = v_length;
  t.f[T_BYTE_VECTOR] = bv_length;
  t.f[T_HASH_TABLE] = h_length;
  t.f[T_LET] = lt_length;
  t.f[T_ITERATOR] = iter_length;
  t.f[T_OUTPUT_PORT] = op_length;
  t.f[T_INPUT_PORT] = ip_length;
  t.f[T_CLOSURE] = fnc_length;
  t.f[T_CLOSURE_STAR] = fnc_length;
  return t;
}

constinit length_table_t length_table = build_length_table();

} // namespace

length_function_t *const length_functions = length_table.f;

void init_length_functions(void) { length_table = build_length_table(); }

zv_pointer g_length(zv_scheme *sc, zv_pointer args) { return zv_length(sc, car(args)); }

bool is_sequence_b(zv_pointer p) { return t_sequence_p[type(p)]; }

/* ---- element counts ---- */

zv_int sequence_length(zv_scheme *sc, zv_pointer obj) {
  switch (type(obj)) {
  case T_NIL: return 0;
  case T_PAIR: {
    zv_int len = zv_list_length(sc, obj); /* 0 for a circular list */
    return (len == 0) ? -1 : len;
  }
  case T_STRING: return string_length(obj);
  case T_VECTOR:
  case T_INT_VECTOR:
  case T_FLOAT_VECTOR:
  case T_BYTE_VECTOR: return obj->object.vector.length;
  case T_HASH_TABLE: {
    block_t *b = obj->object.hasher.block;
    return b ? b->nx.nx_int : 0;
  }
  case T_LET: return let_length(sc, obj);
  case T_C_OBJECT: {
    zv_pointer n = c_object_length(sc, obj);
    return is_integer(n) ? integer(n) : -1;
  }
  default: return -1;
  }
}
