/* The registry of typed implementations: plain C functions that compute a C
 * function's value on unboxed arguments, filed on the function's record under
 * a kind that fixes their signature. The compilers look them up; hosts set
 * and get them through the setters and getters of zv.h. */
#ifndef ZV_OPTIMIZER_TYPED_IMPLS_H
#define ZV_OPTIMIZER_TYPED_IMPLS_H

#include <stdint.h>

#include <type_traits>

#include "core/cell.h"
#include "core/scheme.h"
#include "zv.h"
#include "optimizer/hooks.h"

/* ---- kinds ----
 * X(kind, type kind, result, parameters, interface): one row per kind, in
 * enumerator order. The type kind names the function type the kind uses
 * (itself, or b_pp / p_pi / p_pip for the unchecked kinds); the interface
 * says what zv.h offers: EXPORTED (type, setter and getter), GETTER (the
 * getter alone), INTERNAL (nothing) or UNCHECKED (nothing, borrowed type). */
#define ZV_OPT_KINDS(X)                                                                          \
  X(d_v, d_v, zv_double, (void *), EXPORTED)                                                     \
  X(d_vd, d_vd, zv_double, (void *, zv_double), EXPORTED)                                        \
  X(d_vdd, d_vdd, zv_double, (void *, zv_double, zv_double), EXPORTED)                           \
  X(d_vid, d_vid, zv_double, (void *, zv_int, zv_double), EXPORTED)                              \
  X(d_id, d_id, zv_double, (zv_int, zv_double), EXPORTED)                                        \
  X(d_7pi, d_7pi, zv_double, (zv_scheme *, zv_pointer, zv_int), EXPORTED)                        \
  X(d_7pii, d_7pii, zv_double, (zv_scheme *, zv_pointer, zv_int, zv_int), INTERNAL)              \
  X(d_7piid, d_7piid, zv_double, (zv_scheme *, zv_pointer, zv_int, zv_int, zv_double), INTERNAL) \
  X(d_7piii, d_7piii, zv_double, (zv_scheme *, zv_pointer, zv_int, zv_int, zv_int), INTERNAL)    \
  X(d_7piiid, d_7piiid, zv_double, (zv_scheme *, zv_pointer, zv_int, zv_int, zv_int, zv_double), \
    INTERNAL)                                                                                    \
  X(d_ip, d_ip, zv_double, (zv_int, zv_pointer), EXPORTED)                                       \
  X(d_pd, d_pd, zv_double, (zv_pointer, zv_double), EXPORTED)                                    \
  X(d_7pid, d_7pid, zv_double, (zv_scheme *, zv_pointer, zv_int, zv_double), EXPORTED)           \
  X(d, d, zv_double, (void), EXPORTED)                                                           \
  X(d_d, d_d, zv_double, (zv_double), EXPORTED)                                                  \
  X(d_dd, d_dd, zv_double, (zv_double, zv_double), EXPORTED)                                     \
  X(d_7dd, d_7dd, zv_double, (zv_scheme *, zv_double, zv_double), INTERNAL)                      \
  X(d_ddd, d_ddd, zv_double, (zv_double, zv_double, zv_double), EXPORTED)                        \
  X(d_dddd, d_dddd, zv_double, (zv_double, zv_double, zv_double, zv_double), EXPORTED)           \
  X(i_i, i_i, zv_int, (zv_int), EXPORTED)                                                        \
  X(i_7i, i_7i, zv_int, (zv_scheme *, zv_int), INTERNAL)                                         \
  X(i_ii, i_ii, zv_int, (zv_int, zv_int), EXPORTED)                                              \
  X(i_7ii, i_7ii, zv_int, (zv_scheme *, zv_int, zv_int), INTERNAL)                               \
  X(i_iii, i_iii, zv_int, (zv_int, zv_int, zv_int), GETTER)                                      \
  X(i_7pi, i_7pi, zv_int, (zv_scheme *, zv_pointer, zv_int), INTERNAL)                           \
  X(i_7pii, i_7pii, zv_int, (zv_scheme *, zv_pointer, zv_int, zv_int), INTERNAL)                 \
  X(i_7piii, i_7piii, zv_int, (zv_scheme *, zv_pointer, zv_int, zv_int, zv_int), INTERNAL)       \
  X(d_p, d_p, zv_double, (zv_pointer), EXPORTED)                                                 \
  X(b_p, b_p, bool, (zv_pointer), EXPORTED)                                                      \
  X(b_7p, b_7p, bool, (zv_scheme *, zv_pointer), INTERNAL)                                       \
  X(b_pp, b_pp, bool, (zv_pointer, zv_pointer), INTERNAL)                                        \
  X(b_7pp, b_7pp, bool, (zv_scheme *, zv_pointer, zv_pointer), INTERNAL)                         \
  X(b_pp_unchecked, b_pp, bool, (zv_pointer, zv_pointer), UNCHECKED)                             \
  X(b_pi, b_pi, bool, (zv_scheme *, zv_pointer, zv_int), INTERNAL)                               \
  X(b_ii, b_ii, bool, (zv_int, zv_int), INTERNAL)                                                \
  X(b_7ii, b_7ii, bool, (zv_scheme *, zv_int, zv_int), INTERNAL)                                 \
  X(b_dd, b_dd, bool, (zv_double, zv_double), INTERNAL)                                          \
  X(p, p, zv_pointer, (zv_scheme *), INTERNAL)                                                   \
  X(p_p, p_p, zv_pointer, (zv_scheme *, zv_pointer), EXPORTED)                                   \
  X(p_ii, p_ii, zv_pointer, (zv_scheme *, zv_int, zv_int), INTERNAL)                             \
  X(p_d, p_d, zv_pointer, (zv_scheme *, zv_double), EXPORTED)                                    \
  X(p_dd, p_dd, zv_pointer, (zv_scheme *, zv_double, zv_double), INTERNAL)                       \
  X(i_7d, i_7d, zv_int, (zv_scheme *, zv_double), EXPORTED)                                      \
  X(i_7p, i_7p, zv_int, (zv_scheme *, zv_pointer), EXPORTED)                                     \
  X(d_7d, d_7d, zv_double, (zv_scheme *, zv_double), INTERNAL)                                   \
  X(p_pp, p_pp, zv_pointer, (zv_scheme *, zv_pointer, zv_pointer), EXPORTED)                     \
  X(p_ppp, p_ppp, zv_pointer, (zv_scheme *, zv_pointer, zv_pointer, zv_pointer), EXPORTED)       \
  X(p_pi, p_pi, zv_pointer, (zv_scheme *, zv_pointer, zv_int), INTERNAL)                         \
  X(p_pi_unchecked, p_pi, zv_pointer, (zv_scheme *, zv_pointer, zv_int), UNCHECKED)              \
  X(p_ppi, p_ppi, zv_pointer, (zv_scheme *, zv_pointer, zv_pointer, zv_int), INTERNAL)           \
  X(p_i, p_i, zv_pointer, (zv_scheme *, zv_int), INTERNAL)                                       \
  X(p_pii, p_pii, zv_pointer, (zv_scheme *, zv_pointer, zv_int, zv_int), INTERNAL)               \
  X(p_pip, p_pip, zv_pointer, (zv_scheme *, zv_pointer, zv_int, zv_pointer), INTERNAL)           \
  X(p_pip_unchecked, p_pip, zv_pointer, (zv_scheme *, zv_pointer, zv_int, zv_pointer), UNCHECKED) \
  X(p_piip, p_piip, zv_pointer, (zv_scheme *, zv_pointer, zv_int, zv_int, zv_pointer), INTERNAL) \
  X(b_i, b_i, bool, (zv_int), INTERNAL)                                                          \
  X(b_d, b_d, bool, (zv_double), INTERNAL)

/* opt_func_t: o_<kind>, numbered in table order. */
enum opt_func_t : int32_t {
#define ZV_OPT_KIND_ENUM(kind, tkind, result, params, api) o_##kind,
  ZV_OPT_KINDS(ZV_OPT_KIND_ENUM)
#undef ZV_OPT_KIND_ENUM
  OPT_NUM_KINDS
};
static_assert(OPT_NUM_KINDS == 57 && o_d_v == 0 && o_d == 13 && o_i_iii == 23 && o_b_pp_unchecked == 32 &&
                  o_p == 37 && o_p_pi_unchecked == 48 && o_p_pip_unchecked == 53 && o_b_d == 56,
              "kind numbering");

/* The printable kind names ("d_7pi", "b_pp_unchecked"), indexed by opt_func_t. */
extern const char *const opt_func_names[OPT_NUM_KINDS];

/* ---- function types ----
 * zv.h declares the types of the EXPORTED kinds; they are checked against
 * the table here. The other kinds' types are declared here (zv.h spells the
 * i_iii getter's result type out). */
#define ZV_OPT_TYPE_EXPORTED(kind, result, params) \
  static_assert(std::is_same_v<zv_##kind##_t, result(*) params>, "zv_" #kind "_t in zv.h");
#define ZV_OPT_TYPE_INTERNAL(kind, result, params) typedef result(*zv_##kind##_t) params;
#define ZV_OPT_TYPE_GETTER(kind, result, params) ZV_OPT_TYPE_INTERNAL(kind, result, params)
#define ZV_OPT_TYPE_UNCHECKED(kind, result, params)
#define ZV_OPT_TYPE(kind, tkind, result, params, api) ZV_OPT_TYPE_##api(kind, result, params)
ZV_OPT_KINDS(ZV_OPT_TYPE)
#undef ZV_OPT_TYPE
#undef ZV_OPT_TYPE_UNCHECKED
#undef ZV_OPT_TYPE_INTERNAL
#undef ZV_OPT_TYPE_GETTER
#undef ZV_OPT_TYPE_EXPORTED

/* opt_kind_type_t<o_kind>: the function type of a kind. */
template <opt_func_t K> struct opt_kind_type;
#define ZV_OPT_KIND_TYPE(kind, tkind, result, params, api) \
  template <> struct opt_kind_type<o_##kind> { using type = zv_##tkind##_t; };
ZV_OPT_KINDS(ZV_OPT_KIND_TYPE)
#undef ZV_OPT_KIND_TYPE
template <opt_func_t K> using opt_kind_type_t = typename opt_kind_type<K>::type;

/* func as an entry of kind K, for a store that puts an implementation where
 * a reader calls it through K's type: one of another type does not compile. */
template <opt_func_t K> inline void *impl_of_kind(opt_kind_type_t<K> func) { return reinterpret_cast<void *>(func); }

/* ---- entries ---- */

struct opt_funcs_t {
  opt_func_t typ;     /* the kind of func */
  void *func;         /* the implementation, read back through typ's function type */
  opt_funcs_t *next;  /* the entry registered before this one on the same function */
};


/* Files func as f's implementation of kind typ, ahead of every earlier entry.
 * f must be a C function (T_C_FUNCTION or T_C_RST_NO_REQ_FUNCTION); anything
 * else is left alone. Checks nothing else: func may be null. */
void add_opt_func(zv_scheme *sc, zv_pointer f, opt_func_t typ, void *func);

/* f's newest implementation of kind typ; null when f is not a C function
 * (C functions* and C macros included) or has no entry of that kind. */
void *opt_func(zv_pointer f, opt_func_t typ);

/* ---- setters and getters ----
 * zv_set_<kind>_function(sc, f, df) and zv_<kind>_function(f) for every
 * kind; those of the EXPORTED kinds (and the i_iii getter) have C linkage
 * through their declarations in zv.h. */
#define ZV_OPT_ACCESSORS(kind, tkind, result, params, api)                \
  void zv_set_##kind##_function(zv_scheme *sc, zv_pointer f, zv_##tkind##_t df); \
  zv_##tkind##_t zv_##kind##_function(zv_pointer f);
ZV_OPT_KINDS(ZV_OPT_ACCESSORS)
#undef ZV_OPT_ACCESSORS

/* ---- the built-ins' implementations ---- */


/* One row of the built-ins' registration table: the built-in's symbol field,
 * the kind, the implementation, and whether start-up files it (a withheld
 * row names an integer implementation that cannot represent every value
 * the built-in gives for that shape). */
struct opt_registration_t {
  zv_pointer zv_scheme::*symbol;
  opt_func_t kind;
  void *func;
  const char *func_name;
  bool registered;
};

/* The table, in its written order, and its length. */
extern const opt_registration_t opt_registrations[];
extern const int32_t opt_registrations_count;

#endif
