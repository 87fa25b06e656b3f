/* C pointers: making and reading the cells that carry a host address, its
 * type and info objects and two weak references, through the C interface
 * and the c-pointer built-ins. The collector marks type and info only, and
 * clears weak fields whose referents die (c-pointers on weak_refs). */
#include "core/c_pointers.h"

#include <string.h>

#include "core/error.h"
#include "core/gc.h"
#include "core/heap.h"
#include "core/lets.h"
#include "core/scratch.h"
#include "data/lists.h"
#include "data/numbers.h"
#include "data/strings.h"


/* ---- the C interface ---- */

bool zv_is_c_pointer(zv_pointer arg) { return is_c_pointer(arg); }

// The type is compared by identity, not equal?. The c-pointer test must come first, because on
// another kind of cell the cptr fields overlay unrelated data.
bool zv_is_c_pointer_of_type(zv_pointer arg, zv_pointer type) {
  return is_c_pointer(arg) && arg->object.cptr.c_type == type;
}

// No type test: on a cell of another type this returns whatever that type keeps in its first data
// word, so the caller must have checked is_c_pointer.
void *zv_c_pointer(zv_pointer p) { return p->object.cptr.c_pointer; }

// A C null pointer means that p is not a c-pointer; one made without a type gives #f instead, so
// the two cases stay distinct.
zv_pointer zv_c_pointer_type(zv_pointer p) { return is_c_pointer(p) ? p->object.cptr.c_type : nullptr; }

// Both weak fields start as #f, which leaves nothing for the collector to clear, so the cell is
// not put on weak_refs here. Code that stores another weak value must list the cell itself, as
// g_c_pointer does.
zv_pointer zv_make_c_pointer_with_type(zv_scheme *sc, void *ptr, zv_pointer type, zv_pointer info) {
  zv_pointer x = new_cell(sc, T_C_POINTER);
  x->object.cptr.c_pointer = ptr;
  x->object.cptr.c_type = type;
  x->object.cptr.info = info;
  x->object.cptr.weak1 = sc->F;
  x->object.cptr.weak2 = sc->F;
  return x;
}

zv_pointer zv_make_c_pointer(zv_scheme *sc, void *ptr) { return zv_make_c_pointer_with_type(sc, ptr, sc->F, sc->F); }

/* p is not a c-pointer of expected_type: wrong-type-arg naming caller. */
static void refuse_c_pointer(zv_scheme *sc, zv_pointer p, zv_pointer expected_type, const char *caller,
                             zv_int argnum) {
  // A null caller becomes an empty name, so the error lists always have a string to print for ~S.
  zv_pointer name = text(sc, caller ? caller : "");
  if (!is_c_pointer(p)) {
    // The type-name entry can still be null at this point; it is filled before the next statement
    // reads it.
    if (!sc->prepackaged_type_names[T_C_POINTER]) init_prepackaged_errors(sc);
    wrong_type_arg_error_prepackaged(sc, name, make_integer(sc, argnum), p, sc->unused,
                                     sc->prepackaged_type_names[T_C_POINTER]);
  } else if (argnum == 0)
    zv_error(sc, sc->wrong_type_arg_symbol,
             set_elist_4(sc, text(sc, "~S argument is a pointer of type ~S, but expected ~S"), name,
                         p->object.cptr.c_type, expected_type));
  else
    zv_error(sc, sc->wrong_type_arg_symbol,
             set_elist_5(sc, text(sc, "~S ~:D argument got a pointer of type ~S, but expected ~S"), name,
                         make_integer(sc, argnum), p->object.cptr.c_type, expected_type));
}

// Returns the address when p has the expected type. Otherwise refuse_c_pointer picks one of three
// messages: not a c-pointer, wrong type with argnum 0 (no position named), or wrong type at a
// numbered argument.
void *zv_c_pointer_with_type(zv_scheme *sc, zv_pointer p, zv_pointer expected_type, const char *caller,
                             zv_int argnum) {
  if (is_c_pointer(p)) {
    void *address = p->object.cptr.c_pointer;
    // A null address passes whatever its type. With address 0 and type a where b is expected, the
    // result is null and no error; with address 16 the same mismatch is refused.
    if (!address || p->object.cptr.c_type == expected_type) return address;
  }
  // The lambda captures by value and returns void * on its one path, the type of the null value
  // handed to guard_entry beside it.
  return guard_entry(sc, (void *)nullptr, [=] {
    refuse_c_pointer(sc, p, expected_type, caller, argnum);
    return (void *)nullptr;
  });
}

/* ---- built-ins ---- */

/* (c-pointer int [type [info [weak1 [weak2]]]]) */
zv_pointer g_c_pointer(zv_scheme *sc, zv_pointer args) {
  zv_pointer p = car(args);
  // Only T_INTEGER cells pass; a big integer has its own type code and goes to method_or_bust like
  // any other object.
  if (!is_integer(p)) return method_or_bust(sc, p, sc->c_pointer_symbol, args, T_INTEGER, 1);
  // Fields not supplied stay #f, and the loop stops after four. (c-pointer 16 'a) gives type a,
  // with info, weak1 and weak2 #f.
  zv_pointer fields[4] = {sc->F, sc->F, sc->F, sc->F};
  int i = 0;
  for (zv_pointer x = cdr(args); is_pair(x) && i < 4; x = cdr(x)) fields[i++] = car(x);
  zv_pointer cp = zv_make_c_pointer_with_type(sc, (void *)intptr_t(integer(p)), fields[0], fields[1]);
  cp->object.cptr.weak1 = fields[2];
  cp->object.cptr.weak2 = fields[3];
  // Listing the cell lets the collector clear a weak field when its referent dies. Unlisted, the
  // field would go on pointing at a reclaimed cell, since marking skips it. Two #f fields need no
  // entry.
  if (fields[2] != sc->F || fields[3] != sc->F) add_to_gc_list(sc->weak_refs, cp);
  return cp;
}

/* (c-pointer? obj [type]): the type is compared by identity. */
zv_pointer g_is_c_pointer(zv_scheme *sc, zv_pointer args) {
  zv_pointer p = car(args);
  if (is_c_pointer(p)) {
    if (!is_pair(cdr(args))) return sc->T;
    return (p->object.cptr.c_type == cadr(args)) ? sc->T : sc->F;
  }
  // An object with active methods may answer for itself; anything else is #f, not an error.
  return has_active_methods(sc, p) ? apply_boolean_method(sc, p, sc->is_c_pointer_symbol) : sc->F;
}

zv_pointer c_pointer_info_p_p(zv_scheme *sc, zv_pointer p) {
  if (is_c_pointer(p)) return p->object.cptr.info;
  return method_or_bust_p(sc, p, sc->c_pointer_info_symbol, T_C_POINTER);
}

/* The readers of type, weak1 and weak2 name the argument position in their error. */
#define C_POINTER_FIELD_READER(name, field)                                                                   \
  zv_pointer c_pointer_##name##_p_p(zv_scheme *sc, zv_pointer p) {                                          \
    if (is_c_pointer(p)) return p->object.cptr.field;                                                        \
    return method_or_bust_lp(sc, p, sc->c_pointer_##name##_symbol, T_C_POINTER);                            \
  }
// The first argument forms the function and symbol names, the second is the cptr field. They
// differ only here, where c_pointer_type_p_p reads c_type.
C_POINTER_FIELD_READER(type, c_type)
C_POINTER_FIELD_READER(weak1, weak1)
C_POINTER_FIELD_READER(weak2, weak2)
#undef C_POINTER_FIELD_READER

zv_pointer g_c_pointer_info(zv_scheme *sc, zv_pointer args) { return c_pointer_info_p_p(sc, car(args)); }
zv_pointer g_c_pointer_type(zv_scheme *sc, zv_pointer args) { return c_pointer_type_p_p(sc, car(args)); }
zv_pointer g_c_pointer_weak1(zv_scheme *sc, zv_pointer args) { return c_pointer_weak1_p_p(sc, car(args)); }
zv_pointer g_c_pointer_weak2(zv_scheme *sc, zv_pointer args) { return c_pointer_weak2_p_p(sc, car(args)); }

/* (address type info): the address as a signed 64-bit integer. */
zv_pointer g_c_pointer_to_list(zv_scheme *sc, zv_pointer args) {
  zv_pointer p = car(args);
  if (!is_c_pointer(p)) return method_or_bust(sc, p, sc->c_pointer_to_list_symbol, args, T_C_POINTER, 1);
  // The new integer is parked in temp3 because no other structure refers to it until the last
  // cons, and the conses before that allocate. The list is built from its tail: info, then type,
  // then address.
  sc->temp3 = make_integer(sc, zv_int(intptr_t(p->object.cptr.c_pointer)));
  zv_pointer lst = cons(sc, p->object.cptr.info, sc->nil);
  lst = cons_unchecked(sc, p->object.cptr.c_type, lst);
  lst = cons_unchecked(sc, sc->temp3, lst);
  sc->temp3 = sc->nil;
  return lst;
}
