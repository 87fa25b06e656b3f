/* The typed-implementation registry: entries taken 256 at a time from blocks
 * the interpreter owns, prepended to a C function's list, and the setters
 * and getters of every kind derived from the kinds table. */
#include "optimizer/typed_impls.h"

#include "core/blocks.h"
#include "eval/c_functions.h"
#include "eval/error.h"

const char *const opt_func_names[OPT_NUM_KINDS] = {
#define ZV_OPT_KIND_NAME(kind, tkind, result, params, api) #kind,
    ZV_OPT_KINDS(ZV_OPT_KIND_NAME)
#undef ZV_OPT_KIND_NAME
};

/* ---- entries ---- */

/* A fresh entry: the next one of the current block, or the first of a new
 * block recorded for release with the interpreter. */
static opt_funcs_t *alloc_permanent_opt_func(zv_scheme *sc) {
  if (sc->alloc_opt_func_k >= OPT_FUNCS_PER_BLOCK || !sc->alloc_opt_func_cells) {
    opt_funcs_t *block = (opt_funcs_t *)zv_c_calloc(size_t(OPT_FUNCS_PER_BLOCK), sizeof(opt_funcs_t));
    if (!block) out_of_memory_error(sc, "the typed-implementation registry");
    add_saved_pointer(sc, block);
    sc->alloc_opt_func_cells = block;
    sc->alloc_opt_func_k = 0;
  }
  return &sc->alloc_opt_func_cells[sc->alloc_opt_func_k++];
}

void add_opt_func(zv_scheme *sc, zv_pointer f, opt_func_t typ, void *func) {
  /* only a C function has a record with a list; another object would be
     written through a record it does not have */
  if (!is_c_function(f)) return;
  opt_funcs_t *entry = alloc_permanent_opt_func(sc);
  entry->typ = typ;
  entry->func = func;
  entry->next = c_function_opt_data(f);
  c_function_set_opt_data(f, entry);
  static_assert(OPT_NUM_KINDS <= 64, "a bit per kind");
  c_function_add_opt_kind(f, int(typ));
}

void *opt_func(zv_pointer f, opt_func_t typ) {
  /* the kinds present are kept as bits: most questions are misses */
  if (!is_c_function(f) || !(c_function_opt_kinds(f) & (uint64_t(1) << int(typ)))) return nullptr;
  for (opt_funcs_t *o = c_function_opt_data(f); o; o = o->next)
    if (o->typ == typ) return o->func;
  return nullptr;
}

/* ---- setters and getters ---- */

/* A host may hand a setter any object: only a C function has a list to file
 * an implementation in. Anything else is left as it is, with a warning
 * naming the setter and what it was given. */
static bool takes_typed_impls(zv_scheme *sc, zv_pointer f, const char *setter) {
  if (f && is_c_function(f)) return true;
  const char *what = f ? type_name_from_type(int32_t(type(f)), INDEFINITE_ARTICLE) : "a null pointer";
  zv_warn(sc, 256, "%s: %s is not a C function; nothing is registered\n", setter, what ? what : "an unknown object");
  return false;
}

#define ZV_OPT_ACCESSOR_BODIES(kind, tkind, result, params, api)                    \
  void zv_set_##kind##_function(zv_scheme *sc, zv_pointer f, zv_##tkind##_t df) {  \
    if (takes_typed_impls(sc, f, "zv_set_" #kind "_function"))                      \
      add_opt_func(sc, f, o_##kind, (void *)df);                                    \
  }                                                                                 \
  zv_##tkind##_t zv_##kind##_function(zv_pointer f) { return (zv_##tkind##_t)opt_func(f, o_##kind); }
ZV_OPT_KINDS(ZV_OPT_ACCESSOR_BODIES)
#undef ZV_OPT_ACCESSOR_BODIES
