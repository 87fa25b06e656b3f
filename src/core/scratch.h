/* Start-up calls init_scratch_lists (after the heap exists, with gc off): it
 * makes every permanent scratch list and the three wrapper rings.
 *
 * Scratch lists filled in place (error information, method and fallback
 * arguments) and rings of permanent number cells lent for one call. Lists
 * that share pairs (elist_5/6/7, t3_1/t4_1) are never in use together. */
#ifndef ZV_CORE_SCRATCH_H
#define ZV_CORE_SCRATCH_H

#include "core/cell.h"
#include "core/scheme.h"

/* Made once per process by the number code: the cells of 0 .. 8191. */
extern zv_pointer *small_ints;

constexpr zv_int NUM_WRAPPED_SMALL_INTS = 8192;
constexpr int INTEGER_WRAPPERS = 4;
constexpr int REAL_WRAPPERS = 4;
constexpr int STRING_WRAPPERS = 8;

/* Type words of the permanent scratch pairs and of the wrapper cells. */
constexpr uint64_t SCRATCH_PAIR_TYPE = T_PAIR | T_IMMUTABLE | T_UNHEAP;
constexpr uint64_t INTEGER_WRAPPER_TYPE = T_INTEGER | T_IMMUTABLE | T_MUTABLE | T_UNHEAP;
constexpr uint64_t REAL_WRAPPER_TYPE = T_REAL | T_IMMUTABLE | T_MUTABLE | T_UNHEAP;
constexpr uint64_t STRING_WRAPPER_TYPE = T_STRING | T_SAFE_PROCEDURE | T_IMMUTABLE | T_UNHEAP;
static_assert(SCRATCH_PAIR_TYPE == 0x4000000001000001ULL, "scratch pair word");
static_assert(INTEGER_WRAPPER_TYPE == 0x400000000500000BULL, "integer wrapper word");
static_assert(REAL_WRAPPER_TYPE == 0x400000000500000DULL, "real wrapper word");

/* Makes the scratch lists (every element ()) and the wrapper rings. */
void init_scratch_lists(zv_scheme *sc);

/* ---- error information lists ---- */

inline zv_pointer set_elist_1(zv_scheme *sc, zv_pointer x1) {
  set_car(sc->elist_1, x1);
  return sc->elist_1;
}

inline zv_pointer set_elist_2(zv_scheme *sc, zv_pointer x1, zv_pointer x2) {
  zv_pointer p = sc->elist_2;
  set_car(p, x1);
  set_car(cdr(p), x2);
  return p;
}

inline zv_pointer set_elist_3(zv_scheme *sc, zv_pointer x1, zv_pointer x2, zv_pointer x3) {
  zv_pointer p = sc->elist_3;
  set_car(p, x1); p = cdr(p);
  set_car(p, x2); p = cdr(p);
  set_car(p, x3);
  return sc->elist_3;
}

inline zv_pointer set_elist_4(zv_scheme *sc, zv_pointer x1, zv_pointer x2, zv_pointer x3, zv_pointer x4) {
  zv_pointer p = sc->elist_4;
  set_car(p, x1); p = cdr(p);
  set_car(p, x2); p = cdr(p);
  set_car(p, x3); p = cdr(p);
  set_car(p, x4);
  return sc->elist_4;
}

inline zv_pointer set_elist_5(zv_scheme *sc, zv_pointer x1, zv_pointer x2, zv_pointer x3, zv_pointer x4,
                              zv_pointer x5) {
  zv_pointer p = sc->elist_5;
  set_car(p, x1); p = cdr(p);
  set_car(p, x2); p = cdr(p);
  set_car(p, x3); p = cdr(p);
  set_car(p, x4); p = cdr(p);
  set_car(p, x5);
  return sc->elist_5;
}

/* elist_6's tail is elist_5: filling it fills elist_5 too. */
inline zv_pointer set_elist_6(zv_scheme *sc, zv_pointer x1, zv_pointer x2, zv_pointer x3, zv_pointer x4,
                              zv_pointer x5, zv_pointer x6) {
  set_car(sc->elist_6, x1);
  set_elist_5(sc, x2, x3, x4, x5, x6);
  return sc->elist_6;
}

/* elist_7's tail after two pairs is elist_5. */
inline zv_pointer set_elist_7(zv_scheme *sc, zv_pointer x1, zv_pointer x2, zv_pointer x3, zv_pointer x4,
                              zv_pointer x5, zv_pointer x6, zv_pointer x7) {
  set_car(sc->elist_7, x1);
  set_car(cdr(sc->elist_7), x2);
  set_elist_5(sc, x3, x4, x5, x6, x7);
  return sc->elist_7;
}

/* ---- argument lists ---- */

/* The first three (four) elements of lst become x1 .. x3 (x4). */
inline zv_pointer set_wlist_3(zv_pointer lst, zv_pointer x1, zv_pointer x2, zv_pointer x3) {
  zv_pointer p = lst;
  set_car(p, x1); p = cdr(p);
  set_car(p, x2); p = cdr(p);
  set_car(p, x3);
  return lst;
}

inline zv_pointer set_wlist_4(zv_pointer lst, zv_pointer x1, zv_pointer x2, zv_pointer x3, zv_pointer x4) {
  zv_pointer p = lst;
  set_car(p, x1); p = cdr(p);
  set_car(p, x2); p = cdr(p);
  set_car(p, x3); p = cdr(p);
  set_car(p, x4);
  return lst;
}

inline zv_pointer set_plist_1(zv_scheme *sc, zv_pointer x1) {
  set_car(sc->plist_1, x1);
  return sc->plist_1;
}

inline zv_pointer set_plist_2(zv_scheme *sc, zv_pointer x1, zv_pointer x2) {
  set_car(sc->plist_2, x1);
  set_car(sc->plist_2_2, x2);
  return sc->plist_2;
}

inline zv_pointer set_plist_3(zv_scheme *sc, zv_pointer x1, zv_pointer x2, zv_pointer x3) {
  return set_wlist_3(sc->plist_3, x1, x2, x3);
}

inline zv_pointer set_qlist_2(zv_scheme *sc, zv_pointer x1, zv_pointer x2) {
  set_car(sc->qlist_2, x1);
  set_car(cdr(sc->qlist_2), x2);
  return sc->qlist_2;
}

inline zv_pointer set_qlist_3(zv_scheme *sc, zv_pointer x1, zv_pointer x2, zv_pointer x3) {
  return set_wlist_3(sc->qlist_3, x1, x2, x3);
}

inline zv_pointer set_clist_1(zv_scheme *sc, zv_pointer x1) {
  set_car(sc->clist_1, x1);
  return sc->clist_1;
}

inline zv_pointer set_dlist_1(zv_scheme *sc, zv_pointer x1) {
  set_car(sc->dlist_1, x1);
  return sc->dlist_1;
}

/* (x1 . x2) without consing: x2 is shared, not copied. */
inline zv_pointer set_ulist_1(zv_scheme *sc, zv_pointer x1, zv_pointer x2) {
  set_car(sc->u1_1, x1);
  set_cdr(sc->u1_1, x2);
  return sc->u1_1;
}

/* (x1 x2 . x3) without consing. */
inline zv_pointer set_ulist_2(zv_scheme *sc, zv_pointer x1, zv_pointer x2, zv_pointer x3) {
  set_car(sc->u2_1, x1);
  set_car(sc->u2_2, x2);
  set_cdr(sc->u2_2, x3);
  return sc->u2_1;
}

/* ---- wrapper cells ---- */

/* An integer cell holding x, valid until four more integers are wrapped:
 * the shared small integer for 0 .. 8191, else the next cell of the ring. */
inline zv_pointer wrap_integer(zv_scheme *sc, zv_int x) {
  if (x >= 0 && x < NUM_WRAPPED_SMALL_INTS) return small_ints[x];
  zv_pointer p = car(sc->integer_wrappers);
  p->object.number.integer_value = x;
  sc->integer_wrappers = cdr(sc->integer_wrappers);
  return p;
}

/* A real cell holding x, valid until four more reals are wrapped. */
inline zv_pointer wrap_real(zv_scheme *sc, zv_double x) {
  zv_pointer p = car(sc->real_wrappers);
  p->object.number.real_value = x;
  sc->real_wrappers = cdr(sc->real_wrappers);
  return p;
}

#endif
