/* Float + and * of two doubles in the order they are written. The two
 * orders of a commutative operation give the same value except when both
 * operands are NaNs: the result is then the first one's, while the
 * compiler may swap them (it adds to the register that a call just returned
 * into, say). The arithmetic of two reals, on the general path and on every
 * fast path, goes through these, so that all of them give the first NaN. */
#ifndef ZV_DATA_FLOAT_ORDER_H
#define ZV_DATA_FLOAT_ORDER_H

#include "zv.h"

#if defined(__x86_64__)
/* The instruction keeps the NaN of its first source: it is spelled out so
 * that this is a. */
#ifdef __AVX__
#define ZV_ORDERED_OP(name, insn)                                            \
  inline zv_double name(zv_double a, zv_double b) {                          \
    zv_double r;                                                             \
    __asm__("v" insn "sd %2, %1, %0" : "=x"(r) : "x"(a), "xm"(b));           \
    return r;                                                                \
  }
#else
#define ZV_ORDERED_OP(name, insn)                                            \
  inline zv_double name(zv_double a, zv_double b) {                          \
    __asm__(insn "sd %1, %0" : "+x"(a) : "xm"(b));                           \
    return a;                                                                \
  }
#endif
ZV_ORDERED_OP(ordered_add, "add")
ZV_ORDERED_OP(ordered_mul, "mul")
#undef ZV_ORDERED_OP
#else
/* Elsewhere a NaN a is returned as the operation would return it (a + 0.0
 * quiets it); with a not a NaN only b can be one, in either order. */
inline zv_double ordered_add(zv_double a, zv_double b) { return (a != a) ? a + 0.0 : a + b; }
inline zv_double ordered_mul(zv_double a, zv_double b) { return (a != a) ? a + 0.0 : a * b; }
#endif

#endif
