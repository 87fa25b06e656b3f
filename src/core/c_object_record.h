/* Host-defined C types seen from every floor: the type record c_object_t,
 * the C-object cell accessors, and the calls of a type's methods that the
 * printer, the collector and the sequence functions make. Registering a
 * type and its fallback methods belong to eval/c_objects.cpp, which defines
 * the functions declared here. */
#ifndef ZV_CORE_C_OBJECT_RECORD_H
#define ZV_CORE_C_OBJECT_RECORD_H

#include "core/cell.h"
#include "core/scheme.h"

/* One host-defined C type. Methods take the interpreter and an argument list
 * whose first element is the C object itself. Slots with a default (mark,
 * free, ref, set, length) are never null; the other method slots may be. */
struct c_object_t {
  zv_int type;             /* the tag: this record's index in c_object_types */
  zv_int outer_type;       /* the whole flag word stamped on each new object */
  zv_pointer scheme_name;  /* the type's name, a permanent immutable string */
  zv_pointer getter;       /* a procedure or #f (the float optimizer's direct reader) */
  zv_pointer setter;       /* a procedure or #f (the float optimizer's direct writer) */
  void (*mark)(void *value);
  void (*free)(void *value);
  bool (*eql)(void *value1, void *value2);
  char *(*print)(zv_scheme *sc, void *value); /* newly allocated text, freed by the printer */
  zv_function equal, equivalent, ref, set, length, reverse, copy, fill, to_list, to_string, gc_mark, gc_free;
};

/* ---- cell accessors ---- */

inline zv_int c_object_tag(zv_pointer p) { return p->object.c_obj.type; }
inline void *c_object_value(zv_pointer p) { return p->object.c_obj.value; }
inline zv_pointer c_object_let(zv_pointer p) { return p->object.c_obj.e; }
inline zv_scheme *c_object_scheme(zv_pointer p) { return p->object.c_obj.sc; }

/* The type record of a C object; the tag is one the interpreter gave out. */
inline c_object_t *c_object_type_record(zv_scheme *sc, zv_pointer p) {
  return sc->c_object_types[c_object_tag(p)];
}

/* The same, or null when the object's tag is not one of sc's (a cell that
 * reached here from another interpreter or with a damaged tag). */
inline c_object_t *c_object_type_record_checked(zv_scheme *sc, zv_pointer p) {
  zv_int tag = c_object_tag(p);
  if (tag < 0 || tag >= sc->num_c_object_types || !sc->c_object_types) return nullptr;
  return sc->c_object_types[tag];
}

/* ---- method calls ---- */

/* One of the type's optional methods (for example &c_object_t::fill), or
 * null when the type lacks it or obj's tag is not one of sc's. */
inline zv_function c_type_method(zv_scheme *sc, zv_pointer obj, zv_function c_object_t::*method) {
  c_object_t *t = c_object_type_record_checked(sc, obj);
  return t ? t->*method : nullptr;
}

/* Whether the type has a length (set) method of its own rather than the default. */
bool c_type_has_length_method(const c_object_t *t);
bool c_type_has_set_method(const c_object_t *t);

/* The type's length method on (obj): an integer, or #f when it has none. */
zv_pointer c_object_length(zv_scheme *sc, zv_pointer obj);
/* The same as a number: the integer's value, else -1. */
zv_int c_object_length_to_int(zv_scheme *sc, zv_pointer obj);
/* The type's ref method on args, whose car is the C object. */
zv_pointer c_object_ref(zv_scheme *sc, zv_pointer args);
/* The type's set method on args, whose car is the C object. */
zv_pointer c_object_set(zv_scheme *sc, zv_pointer args);
/* The same on the scratch list (obj index value). */
zv_pointer c_object_set_3(zv_scheme *sc, zv_pointer obj, zv_pointer index, zv_pointer value);

/* ---- the collector's part ---- */

/* Marks a C object: its let, then the type's gc_mark, else its mark. */
void mark_c_object(zv_pointer p);
/* Releases the host data of a C object the sweep freed: gc_free, else free. */
void release_c_object(zv_scheme *sc, zv_pointer p);
/* Marks every type's getter and setter (roots kept outside the heap). */
void mark_c_object_types(zv_scheme *sc);

#endif
