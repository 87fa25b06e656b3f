/* The C apply helpers: call a host C function of 1 to 9 cell arguments with
 * the elements of a Scheme argument list. They evaluate, check and protect
 * nothing; f runs directly on the caller's thread. */
#include <utility>

#include "core/cell.h"
#include "core/scheme.h"

namespace {

/* f's type for K cell arguments. */
template <size_t K, typename = std::make_index_sequence<K>>
struct cell_function;
template <size_t K, size_t... I>
struct cell_function<K, std::index_sequence<I...>> {
  template <size_t>
  using cell = zv_pointer;
  typedef zv_pointer (*type)(cell<I>...);
};

/* The first K elements of a list the caller knows to be long enough. */
template <size_t K, size_t... I>
inline zv_pointer apply_exact(zv_pointer args, typename cell_function<K>::type f, std::index_sequence<I...>) {
  zv_pointer a[K];
  for (size_t i = 0; i < K; i++) {
    a[i] = car(args);
    args = cdr(args);
  }
  return f(a[I]...);
}

/* The first K elements, #<undefined> for each missing one. The walk stops
 * after K elements or at the first non-pair, so a longer list or a dotted
 * tail is harmless: the end value itself is never passed. */
template <size_t K, size_t... I>
inline zv_pointer apply_filled(zv_scheme *sc, zv_pointer args, typename cell_function<K>::type f,
                               std::index_sequence<I...>) {
  zv_pointer a[K];
  size_t i = 0;
  for (; i < K && is_pair(args); i++) {
    a[i] = car(args);
    args = cdr(args);
  }
  for (; i < K; i++) a[i] = sc->undefined;
  return f(a[I]...);
}

} // namespace

#define ZV_APPLY_HELPERS(K)                                                                   \
  extern "C" zv_pointer zv_apply_##K(zv_scheme *, zv_pointer args, cell_function<K>::type f) { \
    return apply_exact<K>(args, f, std::make_index_sequence<K>());                           \
  }                                                                                          \
  extern "C" zv_pointer zv_apply_n_##K(zv_scheme *sc, zv_pointer args, cell_function<K>::type f) { \
    return apply_filled<K>(sc, args, f, std::make_index_sequence<K>());                      \
  }

ZV_APPLY_HELPERS(1)
ZV_APPLY_HELPERS(2)
ZV_APPLY_HELPERS(3)
ZV_APPLY_HELPERS(4)
ZV_APPLY_HELPERS(5)
ZV_APPLY_HELPERS(6)
ZV_APPLY_HELPERS(7)
ZV_APPLY_HELPERS(8)
ZV_APPLY_HELPERS(9)
