/* C pointers: cells that carry a host address with a type and an info
 * object and two weak references; the C interface is in zv.h. */
#ifndef ZV_CORE_C_POINTERS_H
#define ZV_CORE_C_POINTERS_H

#include "core/cell.h"
#include "core/scheme.h"

inline bool is_c_pointer(zv_pointer p) { return type(p) == T_C_POINTER; }

/* The one-argument typed forms of the field readers: an open object's
 * method answers for a non-c-pointer, anything else is a wrong-type error. */
zv_pointer c_pointer_info_p_p(zv_scheme *sc, zv_pointer p);
zv_pointer c_pointer_type_p_p(zv_scheme *sc, zv_pointer p);
zv_pointer c_pointer_weak1_p_p(zv_scheme *sc, zv_pointer p);
zv_pointer c_pointer_weak2_p_p(zv_scheme *sc, zv_pointer p);

zv_pointer g_c_pointer(zv_scheme *sc, zv_pointer args);
zv_pointer g_is_c_pointer(zv_scheme *sc, zv_pointer args);
zv_pointer g_c_pointer_info(zv_scheme *sc, zv_pointer args);
zv_pointer g_c_pointer_type(zv_scheme *sc, zv_pointer args);
zv_pointer g_c_pointer_weak1(zv_scheme *sc, zv_pointer args);
zv_pointer g_c_pointer_weak2(zv_scheme *sc, zv_pointer args);
zv_pointer g_c_pointer_to_list(zv_scheme *sc, zv_pointer args);

#endif
