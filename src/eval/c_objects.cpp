/* C types and C objects: registering a host type and filling its method
 * slots, making and reading C objects, applying one, the collector's marking
 * and release of host data, and the built-ins c-object?, c-object-type and
 * the shared C-object setter. */
#include "eval/c_objects.h"

#include <string.h>

#include "core/blocks.h"
#include "core/gc.h"
#include "core/heap.h"
#include "core/lets.h"
#include "core/protect.h"
#include "core/scratch.h"
#include "core/symbols.h"
#include "data/numbers.h"
#include "data/strings.h"
#include "eval/builtin_bodies.h"
#include "eval/error.h"
#include "eval/eval_internal.h"

static_assert(T_C_OBJECT == 20 && (T_C_OBJECT | T_SAFE_PROCEDURE) == 2097172, "C-object flag words");

/* ---- the defaults of a new type ---- */

static void fallback_mark(void *) {}
static void fallback_free(void *) {}

static zv_pointer fallback_ref(zv_scheme *sc, zv_pointer args) { apply_error(sc, car(args), cdr(args)); }

static zv_pointer fallback_set(zv_scheme *sc, zv_pointer args) {
  static const char ctrl[] = "attempt to set ~S?";
  return zv_error(sc, sc->syntax_error_symbol, set_elist_2(sc, wrap_string(sc, ctrl, sizeof(ctrl) - 1), car(args)));
}

static zv_pointer fallback_length(zv_scheme *sc, zv_pointer) { return sc->F; }

bool c_type_has_length_method(const c_object_t *t) { return t->length != fallback_length; }
bool c_type_has_set_method(const c_object_t *t) { return t->set != fallback_set; }

/* ---- registering a type ---- */

/* Makes room for entry tag in the type table: 8 entries at first, then twice
 * as many. The grown table is recorded for zv_free before it is used; the
 * old one stays recorded too and is released with it. */
static void ensure_c_type_room(zv_scheme *sc, int32_t tag) {
  if (tag < sc->c_object_types_size) return;
  if (sc->c_object_types_size > INT32_MAX / 2) out_of_memory_error(sc, "the C type table");
  int32_t size = (sc->c_object_types_size == 0) ? 8 : 2 * sc->c_object_types_size;
  c_object_t **table = (c_object_t **)zv_c_calloc(size_t(size), sizeof(c_object_t *));
  if (!table) out_of_memory_error(sc, "the C type table");
  add_saved_pointer(sc, table);
  if (sc->c_object_types)
    memcpy(table, sc->c_object_types, sizeof(c_object_t *) * size_t(sc->c_object_types_size));
  sc->c_object_types = table;
  sc->c_object_types_size = size;
}

extern "C" zv_int zv_make_c_type(zv_scheme *sc, const char *name) {
  int32_t tag = sc->num_c_object_types;
  if (tag == INT32_MAX) out_of_memory_error(sc, "a new C type");
  ensure_c_type_room(sc, tag);
  c_object_t *t = (c_object_t *)zv_c_calloc(1, sizeof(c_object_t));
  if (!t) out_of_memory_error(sc, "a new C type");
  add_saved_pointer(sc, t);
  t->type = tag;
  t->scheme_name = zv_make_permanent_string(sc, name);
  t->getter = sc->F;
  t->setter = sc->F;
  t->mark = fallback_mark;
  t->free = fallback_free;
  t->ref = fallback_ref;
  t->set = fallback_set;
  t->length = fallback_length;
  t->outer_type = T_C_OBJECT;
  sc->c_object_types[tag] = t;
  sc->num_c_object_types = tag + 1;
  return tag;
}

/* ---- filling the slots ----
 * Each takes a tag that zv_make_c_type returned; none checks it. */

static inline c_object_t *c_type(zv_scheme *sc, zv_int tag) { return sc->c_object_types[tag]; }

#define ZV_C_TYPE_METHOD_SETTERS(X)                                            \
  X(gc_free, gc_free) X(gc_mark, gc_mark) X(is_equal, equal)                   \
  X(is_equivalent, equivalent) X(copy, copy) X(fill, fill)                     \
  X(reverse, reverse) X(to_list, to_list) X(to_string, to_string)

#define ZV_C_TYPE_METHOD_SETTER(name, slot)                                    \
  extern "C" void zv_c_type_set_##name(zv_scheme *sc, zv_int tag, zv_function f) { c_type(sc, tag)->slot = f; }
ZV_C_TYPE_METHOD_SETTERS(ZV_C_TYPE_METHOD_SETTER)
#undef ZV_C_TYPE_METHOD_SETTER

extern "C" void zv_c_type_set_equal(zv_scheme *sc, zv_int tag, bool (*equal)(void *value1, void *value2)) {
  c_type(sc, tag)->eql = equal;
}

extern "C" void zv_c_type_set_length(zv_scheme *sc, zv_int tag, zv_function f) {
  c_type(sc, tag)->length = f ? f : fallback_length;
}

extern "C" void zv_c_type_set_free(zv_scheme *sc, zv_int tag, void (*f)(void *value)) {
  c_type(sc, tag)->free = f ? f : fallback_free;
}

extern "C" void zv_c_type_set_mark(zv_scheme *sc, zv_int tag, void (*f)(void *value)) {
  c_type(sc, tag)->mark = f ? f : fallback_mark;
}

extern "C" void zv_c_type_set_set(zv_scheme *sc, zv_int tag, zv_function f) {
  c_type(sc, tag)->set = f ? f : fallback_set;
}

/* A type with a ref method of its own makes applicable objects: those made
 * from now on carry safe-procedure. Objects made earlier keep their word. */
extern "C" void zv_c_type_set_ref(zv_scheme *sc, zv_int tag, zv_function f) {
  c_object_t *t = c_type(sc, tag);
  t->ref = f ? f : fallback_ref;
  t->outer_type = (t->ref == fallback_ref) ? zv_int(T_C_OBJECT) : zv_int(T_C_OBJECT | T_SAFE_PROCEDURE);
}

extern "C" void zv_c_type_set_getter(zv_scheme *sc, zv_int tag, zv_pointer getter) {
  c_type(sc, tag)->getter = getter ? getter : sc->F;
}

extern "C" void zv_c_type_set_setter(zv_scheme *sc, zv_int tag, zv_pointer setter) {
  c_type(sc, tag)->setter = setter ? setter : sc->F;
}

/* ---- making and reading objects ---- */

/* The let is held on the stack while the cell is taken: the host may hold
 * it in nothing but a C local. */
zv_pointer make_c_object_with_let(zv_scheme *sc, zv_int type, void *value, zv_pointer let, bool with_gc) {
  zv_gc_protect_via_stack(sc, let);
  zv_pointer x = new_cell(sc, uint64_t(sc->c_object_types[type]->outer_type));
  gc_unprotect_via_stack(sc);
  x->object.c_obj.type = type;
  x->object.c_obj.value = value;
  x->object.c_obj.e = (let == sc->rootlet) ? sc->nil : let;
  x->object.c_obj.sc = sc;
  if (with_gc) add_to_gc_list(sc->c_objects, x);
  return x;
}

extern "C" zv_pointer zv_make_c_object(zv_scheme *sc, zv_int type, void *value) {
  return make_c_object_with_let(sc, type, value, sc->nil, true);
}

extern "C" zv_pointer zv_make_c_object_with_let(zv_scheme *sc, zv_int type, void *value, zv_pointer let) {
  return make_c_object_with_let(sc, type, value, let, true);
}

extern "C" zv_pointer zv_make_c_object_without_gc(zv_scheme *sc, zv_int type, void *value) {
  return make_c_object_with_let(sc, type, value, sc->nil, false);
}

extern "C" bool zv_is_c_object(zv_pointer p) { return is_c_object(p); }

extern "C" zv_int zv_c_object_type(zv_pointer obj) { return is_c_object(obj) ? c_object_tag(obj) : -1; }

extern "C" void *zv_c_object_value(zv_pointer obj) { return c_object_value(obj); }

extern "C" void *zv_c_object_value_checked(zv_pointer obj, zv_int type) {
  return (is_c_object(obj) && c_object_tag(obj) == type) ? c_object_value(obj) : nullptr;
}

extern "C" zv_pointer zv_c_object_let(zv_pointer obj) { return c_object_let(obj); }

/* Leaves obj alone when it is immutable, is not a C object, or e is not a let. */
extern "C" zv_pointer zv_c_object_set_let(zv_scheme *sc, zv_pointer obj, zv_pointer e) {
  if (is_c_object(obj) && !is_immutable(obj) && is_let(e)) obj->object.c_obj.e = (e == sc->rootlet) ? sc->nil : e;
  return e;
}

/* ---- method calls for other areas ---- */

zv_pointer c_object_length(zv_scheme *sc, zv_pointer obj) {
  return c_object_type_record(sc, obj)->length(sc, set_clist_1(sc, obj));
}

zv_int c_object_length_to_int(zv_scheme *sc, zv_pointer obj) {
  zv_pointer n = c_object_length(sc, obj);
  return is_integer(n) ? integer(n) : -1;
}

zv_pointer c_object_ref(zv_scheme *sc, zv_pointer args) {
  return c_object_type_record(sc, car(args))->ref(sc, args);
}

zv_pointer c_object_set(zv_scheme *sc, zv_pointer args) {
  return c_object_type_record(sc, car(args))->set(sc, args);
}

zv_pointer c_object_set_3(zv_scheme *sc, zv_pointer obj, zv_pointer index, zv_pointer value) {
  set_car(sc->t3_1, obj);
  set_car(sc->t3_2, index);
  set_car(cdr(sc->t3_2), value);
  return c_object_set(sc, sc->t3_1);
}

/* ---- the collector ---- */

/* The let is marked too: nothing else may hold it, and a let that only its
 * object refers to must live as long as the object. */
void mark_c_object(zv_pointer p) {
  set_mark(p);
  zv_pointer e = c_object_let(p);
  if (e) gc_mark(e);
  zv_scheme *sc = c_object_scheme(p);
  if (!sc) return;
  c_object_t *t = c_object_type_record_checked(sc, p);
  if (!t) return;
  if (t->gc_mark)
    t->gc_mark(sc, p);
  else
    t->mark(c_object_value(p));
}

/* The sweep has already cleared the cell's type word; gc_free sees it as the
 * C object it was, and the word is put back for the sweep to finish with. */
void release_c_object(zv_scheme *sc, zv_pointer p) {
  zv_scheme *owner = c_object_scheme(p);
  if (!owner) owner = sc;
  c_object_t *t = c_object_type_record_checked(owner, p);
  if (!t) return;
  if (t->gc_free) {
    uint64_t word = full_type(p);
    set_full_type(p, T_C_OBJECT);
    t->gc_free(owner, p);
    set_full_type(p, word);
  } else
    t->free(c_object_value(p));
}

void mark_c_object_types(zv_scheme *sc) {
  for (int32_t i = 0; i < sc->num_c_object_types; i++) {
    c_object_t *t = sc->c_object_types[i];
    if (t->getter) gc_mark(t->getter);
    if (t->setter) gc_mark(t->setter);
  }
}

/* ---- applying ---- */

void apply_c_object(zv_scheme *sc) {
  zv_pointer args = set_ulist_1(sc, sc->code, sc->args);
  sc->value = c_object_type_record(sc, sc->code)->ref(sc, args);
  set_car(sc->u1_1, sc->F);
}

/* (v a): v names a C object, a has a fast evaluator. The argument is
 * evaluated before the scratch list is filled, so its own use of t2_1
 * cannot clobber it. */
bool op_implicit_c_object_ref_a(zv_scheme *sc) {
  zv_pointer head = car(sc->code);
  zv_pointer obj = is_symbol(head) ? lookup(sc, head) : head;
  if (!obj) obj = unbound_variable(sc, head);
  if (!is_c_object(obj)) return false;
  zv_pointer arg = fx_call(sc, cdr(sc->code));
  set_car(sc->t2_2, arg);
  set_car(sc->t2_1, obj);
  sc->value = c_object_type_record(sc, obj)->ref(sc, sc->t2_1);
  return true;
}

/* ---- built-ins ---- */

zv_pointer g_is_c_object(zv_scheme *sc, zv_pointer args) {
  zv_pointer p = car(args);
  if (is_c_object(p)) return sc->T;
  return has_active_methods(sc, p) ? apply_boolean_method(sc, p, sc->is_c_object_symbol) : sc->F;
}

zv_pointer g_c_object_type(zv_scheme *sc, zv_pointer args) {
  zv_pointer p = car(args);
  if (is_c_object(p)) return make_integer(sc, c_object_tag(p));
  return method_or_bust_one_arg(sc, p, sc->c_object_type_symbol, args, T_C_OBJECT);
}

zv_pointer g_c_object_set(zv_scheme *sc, zv_pointer args) {
  static const char caller[] = "c-object-set!";
  zv_pointer obj = car(args);
  if (is_c_object(obj)) return c_object_set(sc, args);
  return wrong_type_error_nr(sc, wrap_string(sc, caller, sizeof(caller) - 1), 1, obj,
                             sc->prepackaged_type_names[T_C_OBJECT]);
}
