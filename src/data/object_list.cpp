/* object_to_list: a fresh list of the elements of any sequence, for map and
 * format's iteration directive. Lists and values that are not sequences
 * pass through unchanged. */
#include "core/c_object_record.h"
#include "core/cell.h"
#include "core/constants.h"
#include "core/error.h"
#include "core/heap.h"
#include "core/lets.h"
#include "core/protect.h"
#include "core/scratch.h"
#include "core/symbols.h"
#include "data/chars.h"
#include "data/hash_tables.h"
#include "data/lists.h"
#include "data/numbers.h"
#include "data/sequences.h"
#include "data/strings.h"

static zv_pointer iterator_to_list(zv_scheme *sc, zv_pointer iter);

/* ---- strings and byte vectors ---- */

/* The cells are reserved first, so the list grows without a collection;
 * reg (a collector root) holds it meanwhile. */
template <typename Element>
static zv_pointer bytes_to_list(zv_scheme *sc, const uint8_t *bytes, zv_int len, zv_pointer zv_scheme::*reg,
                                Element element) {
  if (len == 0) return sc->nil;
  if (free_heap_size(sc) < len) check_free_heap_size(sc, len);
  sc->*reg = sc->nil;
  for (zv_int i = len - 1; i >= 0; i--) sc->*reg = cons_unchecked(sc, element(bytes[i]), sc->*reg);
  zv_pointer result = sc->*reg;
  sc->*reg = sc->nil;
  return result;
}

static zv_pointer string_to_list(zv_scheme *sc, zv_pointer str) {
  return bytes_to_list(sc, (const uint8_t *)string_value(str), string_length(str), &zv_scheme::v,
                       [](uint8_t c) { return chars[c]; });
}

static zv_pointer byte_vector_to_list(zv_scheme *sc, zv_pointer bv) {
  return bytes_to_list(sc, bv->object.vector.elements.bytes, bv->object.vector.length, &zv_scheme::w,
                       [](uint8_t b) { return small_ints[b]; });
}

/* ---- hash tables, C objects and iterators ---- */

/* The entries as fresh pairs, in the reverse of the iteration order. */
static zv_pointer hash_table_to_list(zv_scheme *sc, zv_pointer table) {
  if (hash_table_entries(table) <= 0) return sc->nil;
  sc->temp8 = make_iterator(sc, table);
  sc->w = sc->nil;
  while (true) {
    zv_pointer x = iterator_next(sc, sc->temp8);
    if (!has_flag(sc->temp8, T_ITER_OK)) break;
    sc->w = cons(sc, x, sc->w);
  }
  zv_pointer result = sc->w;
  sc->w = sc->nil;
  sc->temp8 = sc->nil;
  return result;
}

static zv_pointer c_obj_to_list(zv_scheme *sc, zv_pointer obj) {
  if (zv_function f = c_type_method(sc, obj, &c_object_t::to_list)) return f(sc, set_plist_1(sc, obj));
  zv_pointer n = c_object_length(sc, obj);
  if (!is_integer(n) || integer(n) < 0) return sc->F;
  zv_int len = integer(n);
  if (len == 0) return sc->nil;
  sc->temp8 = make_list(sc, len, sc->F);
  zv_pointer index = make_mutable_integer(sc, 0);
  zv_pointer args = cons(sc, index, sc->nil);
  args = cons(sc, obj, args);
  zv_int loc = zv_gc_protect(sc, args);
  set_car(sc->z2_1, sc->x);
  set_car(sc->z2_2, sc->z);
  zv_pointer p = sc->temp8;
  for (zv_int i = 0; i < len; i++, p = cdr(p)) {
    index->object.number.integer_value = i;
    set_car(p, c_object_ref(sc, args));
  }
  sc->x = car(sc->z2_1);
  sc->z = car(sc->z2_2);
  zv_gc_unprotect_at(sc, loc);
  zv_pointer result = sc->temp8;
  sc->temp8 = sc->nil;
  return result;
}

/* Steps iter to its end. Multiple values are spliced in, no_value skipped;
 * an #<eof> the sequence holds is kept. The caller keeps iter reachable. */
static zv_pointer iterator_to_list(zv_scheme *sc, zv_pointer iter) {
  zv_pointer result = sc->nil, tail = nullptr;
  int64_t count = 0;
  while (true) {
    zv_pointer x = iterator_next(sc, iter);
    if (x == eof_object && !has_flag(iter, T_ITER_OK)) break;
    if (sc->safety > 0 && ++count == 10001) {
      zv_warn(sc, 256, "iterator is creating a very long list!\n");
      count = INT32_MIN;
    }
    if (x == sc->no_value) continue;
    if (is_pair(x) && has_flag(x, T_VALUES)) {
      clear_flag(x, T_VALUES);
      if (tail)
        set_cdr(tail, x);
      else
        sc->temp8 = result = x;
      for (tail = x; is_pair(cdr(tail)); tail = cdr(tail)) {}
      continue;
    }
    if (tail) {
      set_cdr(tail, cons(sc, x, sc->nil));
      tail = cdr(tail);
    } else {
      sc->temp8 = result = cons(sc, x, sc->nil);
      tail = result;
    }
  }
  sc->temp8 = sc->nil;
  return result;
}

/* ---- the conversion ---- */

zv_pointer object_to_list(zv_scheme *sc, zv_pointer obj) {
  switch (type(obj)) {
  case T_STRING:
    return string_to_list(sc, obj);
  case T_BYTE_VECTOR:
    return byte_vector_to_list(sc, obj);
  case T_VECTOR:
  case T_INT_VECTOR:
  case T_FLOAT_VECTOR:
    return zv_vector_to_list(sc, obj);
  case T_HASH_TABLE:
    return hash_table_to_list(sc, obj);
  case T_LET: {
    zv_pointer m = zv_method(sc, obj, sc->let_to_list_symbol);
    if (m != sc->undefined) return apply_method(sc, m, sc->let_to_list_symbol, set_plist_1(sc, obj));
    return let_to_list(sc, obj);
  }
  case T_C_OBJECT:
    return c_obj_to_list(sc, obj);
  case T_ITERATOR:
    return iterator_to_list(sc, obj);
  default:
    return obj;
  }
}
