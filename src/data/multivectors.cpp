/* Multidimensional vectors and subvectors: dimension records made from
 * lists, the validation of dimension lists, the #nD(...) constants, the
 * shape built-ins, and views that share another vector's elements. */
#include <stdarg.h>
#include <string.h>

#include "core/error.h"
#include "core/gc.h"
#include "core/heap.h"
#include "core/lets.h"
#include "core/protect.h"
#include "core/scratch.h"
#include "core/stacks.h"
#include "data/lists.h"
#include "data/numbers.h"
#include "data/strings.h"
#include "data/vectors.h"


/* ---- dimension records from lists ---- */

vdims_t *list_to_dims(zv_scheme *sc, zv_pointer x) {
  zv_int rank = zv_list_length(sc, x);
  vdims_t *d = mallocate(sc, size_t(rank) * 2 * sizeof(zv_int));
  d->size = rank;
  d->nx.ix_ptr = d->dx.i_ptr + rank;
  d->ln.tag = 0;
  d->ex.ex_ptr = sc->F;
  zv_int i = 0;
  for (zv_pointer p = x; is_pair(p); p = cdr(p), i++) d->dx.i_ptr[i] = integer(car(p));
  vdims_set_offsets(d);
  return d;
}

zv_pointer make_multivector(zv_scheme *sc, zv_pointer vec, zv_pointer x) {
  vdims_t *d = list_to_dims(sc, x);
  vector_block(vec)->ex.ex_info = d;
  add_to_gc_list(sc->multivectors, vec);
  return vec;
}

zv_int multivector_length(zv_scheme *sc, zv_pointer x, zv_pointer caller) {
  zv_int len = zv_list_length(sc, x);
  if (len < 1) wrong_type_error_nr(sc, caller, 1, x, a_proper_list_string);
  if (len > sc->max_vector_dimensions) out_of_range_error_nr(sc, caller, 1, x, its_too_large_string);
  zv_int prod = 1, i = 1;
  for (zv_pointer p = x; is_pair(p); p = cdr(p), i++) {
    zv_pointer e = car(p);
    if (!is_integer(e)) wrong_type_error_nr(sc, caller, i, e, sc->prepackaged_type_names[T_INTEGER]);
    if (integer(e) < 0) wrong_type_error_nr(sc, caller, i, e, a_non_negative_integer_string);
    if (__builtin_mul_overflow(prod, integer(e), &prod)) out_of_range_error_nr(sc, caller, i, e, its_too_large_string);
  }
  return prod;
}

/* ---- #nD(...) constants ---- */

[[noreturn]] static void multivector_error(zv_scheme *sc, const char *message, zv_pointer data) {
  zv_pointer msg = text(sc, message);
  zv_error(sc, sc->read_error_symbol, set_elist_3(sc, text(sc, "reading constant vector, ~A: ~A"), msg, data));
  raise_returned(__func__);
}

/* Stores the leaves of lst (dimension `dimension` of `dimensions`) from
 * flat_ref on; the next flat position, -1 when a list has too many
 * elements, -2 when one has too few. */
static zv_int traverse_vector_data(zv_scheme *sc, zv_pointer vec, zv_int flat_ref, zv_int dimension,
                                   zv_int dimensions, const zv_int *sizes, zv_pointer lst) {
  zv_pointer x = lst;
  for (zv_int i = 0; i < sizes[dimension]; i++, x = cdr(x)) {
    if (!is_pair(x)) return -2;
    if (dimension == dimensions - 1)
      vector_setter(vec)(sc, vec, flat_ref++, car(x));
    else {
      flat_ref = traverse_vector_data(sc, vec, flat_ref, dimension + 1, dimensions, sizes, car(x));
      if (flat_ref < 0) return flat_ref;
    }
  }
  return is_null(x) ? flat_ref : -1;
}

zv_pointer g_multivector(zv_scheme *sc, zv_int count, zv_pointer data) {
  if (count <= 0)
    return zv_error(sc, sc->out_of_range_symbol,
                    set_elist_2(sc, text(sc, "#nD(...) dimensions, ~A, should be 1 or more"), make_integer(sc, count)));
  if (count > sc->max_vector_dimensions) {
    zv_pointer c = make_integer(sc, count);
    sc->w = c;
    zv_pointer limit = make_integer(sc, sc->max_vector_dimensions);
    sc->w = sc->nil;
    return zv_error(sc, sc->out_of_range_symbol,
                    set_elist_3(sc, text(sc, "#nD(...) dimensions, ~A, should be less that (*zv* 'max-vector-dimensions): ~A"),
                                c, limit));
  }
  sc->w = sc->nil;
  if (is_null(data)) {
    for (zv_int i = 0; i < count; i++) sc->w = cons(sc, int_zero, sc->w);
    sc->w = cons(sc, sc->w, sc->nil);
    zv_pointer v = g_make_vector_1(sc, sc->w, sc->make_vector_symbol);
    sc->w = sc->nil;
    return v;
  }
  /* the shape comes from the first path down the nested lists */
  block_t *sizes_block = mallocate(sc, size_t(count) * sizeof(zv_int));
  zv_int *sizes = sizes_block->dx.i_ptr;
  zv_pointer x = data;
  for (zv_int i = 0; i < count; i++) {
    zv_int len = is_pair(x) ? zv_list_length(sc, x) : 0;
    if (len <= 0 || (i < count - 1 && !is_pair(car(x)))) {
      liberate(sc, sizes_block);
      multivector_error(sc, "we need a list that fully specifies the vector's elements", data);
    }
    sizes[i] = len;
    if (i < count - 1) x = car(x);
  }
  for (zv_int i = count - 1; i >= 0; i--) sc->w = cons(sc, make_integer(sc, sizes[i]), sc->w);
  sc->w = cons(sc, sc->w, sc->nil);
  zv_pointer vec = g_make_vector_1(sc, sc->w, sc->make_vector_symbol);
  sc->w = sc->nil;
  gc_protect_via_stack(sc, vec);
  zv_int result = traverse_vector_data(sc, vec, 0, 0, count, sizes, data);
  liberate(sc, sizes_block);
  gc_unprotect_via_stack(sc);
  if (result == -1) multivector_error(sc, "found too many elements", data);
  if (result == -2) multivector_error(sc, "not enough elements found", data);
  return vec;
}

zv_pointer g_vector_dimensions(zv_scheme *sc, zv_pointer args);

/* A typed constant: the normal vector of the data, every element checked in
 * flat order, then a typed vector of the same shape holding the values. */
static zv_pointer typed_multivector(zv_scheme *sc, zv_int count, zv_pointer data, uint8_t typ) {
  zv_pointer vec = g_multivector(sc, count, data);
  sc->value = vec;
  const char *caller = (typ == T_INT_VECTOR) ? "#i(...)" : ((typ == T_BYTE_VECTOR) ? "#u(...)" : "#r(...)");
  zv_int len = vector_length(vec);
  for (zv_int i = 0; i < len; i++) {
    zv_pointer e = vector_elements(vec)[i];
    if (typ == T_FLOAT_VECTOR ? !is_real(e) : (!is_integer(e) || (typ == T_BYTE_VECTOR && uint64_t(integer(e)) >= 256)))
      return zv_wrong_type_arg_error(sc, caller, i + 1, e,
                                     (typ == T_INT_VECTOR) ? "an integer" : ((typ == T_BYTE_VECTOR) ? "a byte" : "a real"));
  }
  zv_pointer dims = g_vector_dimensions(sc, set_plist_1(sc, vec));
  sc->w = dims;
  zv_pointer caller_sym = (typ == T_INT_VECTOR)    ? sc->make_int_vector_symbol
                          : (typ == T_BYTE_VECTOR) ? sc->make_byte_vector_symbol
                                                   : sc->make_float_vector_symbol;
  zv_pointer fill = (typ == T_FLOAT_VECTOR) ? real_zero : int_zero;
  sc->w = cons(sc, dims, cons(sc, fill, sc->nil));
  zv_pointer result = g_make_vector_1(sc, sc->w, caller_sym);
  sc->w = sc->nil;
  for (zv_int i = 0; i < len; i++) {
    zv_pointer e = vector_elements(vec)[i];
    if (typ == T_INT_VECTOR)
      int_vector_ints(result)[i] = integer(e);
    else if (typ == T_BYTE_VECTOR)
      byte_vector_bytes(result)[i] = uint8_t(integer(e));
    else
      float_vector_floats(result)[i] = zv_real(e);
  }
  return result;
}

zv_pointer g_int_multivector(zv_scheme *sc, zv_int count, zv_pointer data) {
  return typed_multivector(sc, count, data, T_INT_VECTOR);
}
zv_pointer g_byte_multivector(zv_scheme *sc, zv_int count, zv_pointer data) {
  return typed_multivector(sc, count, data, T_BYTE_VECTOR);
}
zv_pointer g_float_multivector(zv_scheme *sc, zv_int count, zv_pointer data) {
  return typed_multivector(sc, count, data, T_FLOAT_VECTOR);
}

/* ---- shape built-ins ---- */

/* A record with its own arrays (rank 1 wrappers have none). */
static inline vdims_t *shape_record(zv_pointer v) {
  vdims_t *d = vector_dimension_info(v);
  return (d && vdims_dims(d)) ? d : nullptr;
}

zv_pointer g_vector_rank(zv_scheme *sc, zv_pointer args) {
  zv_pointer v = car(args);
  if (!is_any_vector(v)) return method_or_bust_one_arg(sc, v, sc->vector_rank_symbol, args, T_VECTOR);
  return make_integer(sc, vector_ndims(v));
}

zv_pointer g_vector_dimension(zv_scheme *sc, zv_pointer args) {
  zv_pointer v = car(args), n = cadr(args);
  if (!is_any_vector(v)) return method_or_bust(sc, v, sc->vector_dimension_symbol, args, T_VECTOR, 1);
  if (!is_integer(n)) return method_or_bust(sc, n, sc->vector_dimension_symbol, args, T_INTEGER, 2);
  zv_int i = integer(n), rank = vector_ndims(v);
  if (i < 0)
    return zv_error(sc, sc->out_of_range_symbol,
                    set_elist_2(sc, text(sc, "vector-dimension second argument is negative: ~S"), n));
  if (i >= rank)
    return zv_error(sc, sc->out_of_range_symbol,
                    set_elist_3(sc, text(sc, "vector-dimension second argument, ~S, should be less than the vector rank, ~S"),
                                n, make_integer(sc, rank)));
  vdims_t *d = shape_record(v);
  return make_integer(sc, d ? vdims_dims(d)[i] : vector_length(v));
}

zv_pointer g_vector_dimensions(zv_scheme *sc, zv_pointer args) {
  zv_pointer v = car(args);
  if (!is_any_vector(v)) return method_or_bust_one_arg(sc, v, sc->vector_dimensions_symbol, args, T_VECTOR);
  vdims_t *d = shape_record(v);
  if (!d || vdims_rank(d) == 1) return cons(sc, make_integer(sc, vector_length(v)), sc->nil);
  sc->w = sc->nil;
  for (zv_int i = vdims_rank(d) - 1; i >= 0; i--) sc->w = cons(sc, make_integer(sc, vdims_dims(d)[i]), sc->w);
  zv_pointer result = sc->w;
  sc->w = sc->nil;
  return result;
}

/* ---- subvectors ---- */

/* A view cell of v's kind and flags, with a bare block; the caller sets
 * the shape, length and elements. */
static zv_pointer new_view(zv_scheme *sc, zv_pointer v) {
  zv_pointer x = new_cell(sc, (full_type(v) & ~T_COLLECTED) | T_SAFE_PROCEDURE | T_SUBVECTOR);
  x->object.vector.length = 0;
  x->object.vector.elements.objects = nullptr;
  block_t *b = mallocate_block(sc);
  b->dx.data = nullptr;
  b->ex.ex_info = nullptr;
  b->nx.ksym = v;
  x->object.vector.block = b;
  x->object.vector.vget = v->object.vector.vget;
  x->object.vector.setv = v->object.vector.setv;
  return x;
}

/* The elements of v from position start on, in elements of its kind. */
static void set_view_elements(zv_pointer x, zv_pointer v, zv_int start) {
  if (!v->object.vector.elements.objects) return;
  if (is_byte_vector(v))
    x->object.vector.elements.bytes = byte_vector_bytes(v) + start;
  else
    x->object.vector.elements.objects = vector_elements(v) + start;
}

zv_pointer subvector(zv_scheme *sc, zv_pointer vect, zv_int skip_dims, zv_int index) {
  vdims_t *vd = vector_dimension_info(vect);
  zv_int left = vdims_rank(vd) - skip_dims;
  zv_pointer x = new_view(sc, vect);
  if (left >= 2) {
    vdims_t *d = mallocate_block(sc);
    d->size = left;
    d->dx.i_ptr = vdims_dims(vd) + skip_dims;
    d->nx.ix_ptr = vdims_offsets(vd) + skip_dims;
    d->ln.tag = 0;
    d->ex.ex_ptr = vect;
    vector_block(x)->ex.ex_info = d;
  }
  x->object.vector.length = (skip_dims == 0) ? vector_length(vect) : vdims_offsets(vd)[skip_dims - 1];
  set_view_elements(x, vect, index);
  add_to_gc_list(sc->multivectors, x);
  return x;
}

/* start or end (argument arg_n) within 0 .. len. */
static zv_int view_bound(zv_scheme *sc, zv_pointer x, zv_int len, int32_t arg_n) {
  zv_int i = integer(x);
  if (i < 0) out_of_range_error_nr(sc, sc->subvector_symbol, arg_n, x, its_negative_string);
  if (i > len) out_of_range_error_nr(sc, sc->subvector_symbol, arg_n, x, its_too_large_string);
  return i;
}

zv_pointer g_subvector(zv_scheme *sc, zv_pointer args) {
  zv_pointer v = car(args), dims = nullptr;
  if (!is_any_vector(v)) return method_or_bust(sc, v, sc->subvector_symbol, args, T_VECTOR, 1);
  zv_int len = vector_length(v), start = 0, new_len = len;
  if (is_pair(cdr(args))) {
    zv_pointer sx = cadr(args);
    if (!is_integer(sx)) return method_or_bust(sc, sx, sc->subvector_symbol, args, T_INTEGER, 2);
    start = view_bound(sc, sx, len, 2);
    new_len = len - start;
    if (is_pair(cddr(args))) {
      zv_pointer ex = caddr(args);
      if (!is_integer(ex)) return method_or_bust(sc, ex, sc->subvector_symbol, args, T_INTEGER, 3);
      zv_int end = view_bound(sc, ex, len, 3);
      if (end < start) return out_of_range_error_nr(sc, sc->subvector_symbol, 2, sx, text(sc, "start point > end point"));
      new_len = end - start;
      if (is_pair(cdddr(args))) {
        dims = car(cdddr(args));
        if (!is_pair(dims) || zv_list_length(sc, dims) <= 0)
          return method_or_bust(sc, dims, sc->subvector_symbol, args, T_PAIR, 4);
        zv_int prod = 1;
        bool overflow = false;
        for (zv_pointer p = dims; is_pair(p); p = cdr(p)) {
          zv_pointer e = car(p);
          if (!is_integer(e) || integer(e) < 0 || integer(e) > len)
            return zv_error(sc, sc->wrong_type_arg_symbol,
                            set_elist_1(sc, text(sc, "a subvector must fit in the original vector")));
          overflow = overflow || __builtin_mul_overflow(prod, integer(e), &prod);
        }
        /* checked before the record is made, so a refusal leaves nothing behind */
        if (overflow || prod != new_len)
          return zv_error(
              sc, sc->wrong_type_arg_symbol,
              set_elist_4(sc, text(sc, "subvector dimensional length, ~S, does not match the start and end positions: ~S to ~S~%"),
                          overflow ? dims : make_integer(sc, prod), sx, ex));
      }
    }
  }
  zv_pointer x = new_view(sc, v);
  if (dims) {
    vdims_t *d = list_to_dims(sc, dims);
    d->ex.ex_ptr = v;
    vector_block(x)->ex.ex_info = d;
  }
  x->object.vector.length = new_len;
  if (new_len == 0 && is_normal_vector(v)) set_flag(x, T_SIMPLE_ELEMENTS);
  set_view_elements(x, v, start);
  add_to_gc_list(sc->multivectors, x);
  return x;
}

extern "C" bool zv_is_subvector(zv_pointer g) { return is_any_vector(g) && is_subvector(g); }

zv_pointer g_is_subvector(zv_scheme *sc, zv_pointer args) {
  zv_pointer p = car(args);
  if (zv_is_subvector(p)) return sc->T;
  if (has_active_methods(sc, p)) return apply_boolean_method(sc, p, sc->is_subvector_symbol);
  return sc->F;
}

zv_pointer g_subvector_position(zv_scheme *sc, zv_pointer args) {
  zv_pointer v = car(args);
  if (!zv_is_subvector(v))
    return method_or_bust_with_type_one_arg_p(sc, v, sc->subvector_position_symbol, text(sc, "a subvector"));
  zv_pointer under = subvector_underlying(v);
  if (!under->object.vector.elements.objects || !v->object.vector.elements.objects) return int_zero;
  if (is_byte_vector(v)) return make_integer(sc, byte_vector_bytes(v) - byte_vector_bytes(under));
  return make_integer(sc, vector_elements(v) - vector_elements(under));
}

zv_pointer g_subvector_vector(zv_scheme *sc, zv_pointer args) {
  zv_pointer v = car(args);
  if (!zv_is_subvector(v))
    return method_or_bust_with_type_one_arg_p(sc, v, sc->subvector_vector_symbol, text(sc, "a subvector"));
  return subvector_underlying(v);
}

/* ---- C interface: shapes and multi-index access ---- */

extern "C" zv_int zv_vector_rank(zv_pointer vect) { return vector_ndims(vect); }

extern "C" zv_int zv_vector_dimensions(zv_pointer vect, zv_int *out, zv_int capacity) {
  if (capacity < 1) return 0;
  vdims_t *d = shape_record(vect);
  if (!d) {
    out[0] = vector_length(vect);
    return 1;
  }
  zv_int n = (vdims_rank(d) < capacity) ? vdims_rank(d) : capacity;
  memcpy(out, vdims_dims(d), size_t(n) * sizeof(zv_int));
  return n;
}

extern "C" zv_int zv_vector_offsets(zv_pointer vect, zv_int *out, zv_int capacity) {
  if (capacity < 1) return 0;
  vdims_t *d = shape_record(vect);
  if (!d) {
    out[0] = 1;
    return 1;
  }
  zv_int n = (vdims_rank(d) < capacity) ? vdims_rank(d) : capacity;
  memcpy(out, vdims_offsets(d), size_t(n) * sizeof(zv_int));
  return n;
}

extern "C" zv_int zv_vector_dimension(zv_pointer vect, zv_int dim) {
  vdims_t *d = shape_record(vect);
  if (d) return vdims_dims(d)[dim];
  return (dim == 0) ? vector_length(vect) : -1;
}

/* The flat position of count indices; null, or the error's result, when
 * the count or an index is wrong. A single index is the caller's to keep
 * inside the length. */
static zv_pointer flatten_multivector_indices(zv_scheme *sc, zv_pointer vect, zv_int count, va_list ap,
                                              zv_int *flat) {
  zv_int rank = vector_ndims(vect);
  if (count != rank)
    return zv_wrong_number_of_args_error(sc, "zv_vector_ref_n: wrong number of indices: ~A", make_integer(sc, count));
  if (rank == 1) {
    *flat = va_arg(ap, zv_int);
    return nullptr;
  }
  vdims_t *d = vector_dimension_info(vect);
  zv_int pos = 0;
  for (zv_int i = 0; i < rank; i++) {
    zv_int ind = va_arg(ap, zv_int);
    if (ind < 0 || ind >= vdims_dims(d)[i])
      return zv_out_of_range_error(sc, "vector-ref", i, make_integer(sc, ind),
                                   (ind < 0) ? "it is negative" : "it is too large");
    pos += ind * vdims_offsets(d)[i];
  }
  *flat = pos;
  return nullptr;
}

extern "C" zv_pointer zv_vector_ref_n(zv_scheme *sc, zv_pointer vect, zv_int count, ...) {
  va_list ap;
  va_start(ap, count);
  zv_pointer result = guard_entry(sc, [&] {
    zv_int flat = 0;
    zv_pointer refused = flatten_multivector_indices(sc, vect, count, ap, &flat);
    return refused ? refused : vector_getter(vect)(sc, vect, flat);
  });
  va_end(ap);
  return result;
}

extern "C" zv_pointer zv_vector_set_n(zv_scheme *sc, zv_pointer vect, zv_pointer value, zv_int count, ...) {
  va_list ap;
  va_start(ap, count);
  zv_pointer result = guard_entry(sc, [&] {
    zv_int flat = 0;
    zv_pointer refused = flatten_multivector_indices(sc, vect, count, ap, &flat);
    return refused ? refused : vector_store(sc, vect, flat, value);
  });
  va_end(ap);
  return result;
}

static zv_pointer array_to_list(zv_scheme *sc, zv_int count, zv_pointer *array) {
  if (zv_pointer refused = refuse_list_length(sc, text(sc, "zv_array_to_list"), 2, count)) return refused;
  sc->v = sc->nil;
  for (zv_int i = count - 1; i >= 0; i--) sc->v = cons(sc, array[i], sc->v);
  if (sc->safety > 0) check_list_validity(sc, "zv_array_to_list", sc->v);
  zv_pointer result = sc->v;
  sc->v = sc->nil;
  return result;
}

extern "C" zv_pointer zv_array_to_list(zv_scheme *sc, zv_int count, zv_pointer *array) {
  if (count <= 0) return sc->nil;
  return guard_entry(sc, [=] { return array_to_list(sc, count, array); });
}
