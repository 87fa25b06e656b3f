/* Vectors of the four kinds (normal, int, float, byte): the vector part of a
 * cell, the dimension record that shapes it, the internal constructors, the
 * per-kind getters and setters, fill and copy, and the element access that
 * the evaluator, implicit indexing and the optimizer's typed entries share. */
#ifndef ZV_DATA_VECTORS_H
#define ZV_DATA_VECTORS_H

#include <stdint.h>

#include "core/blocks.h"
#include "core/cell.h"
#include "core/scheme.h"

/* ---- the vector part of a cell ---- */

inline zv_int vector_length(zv_pointer v) { return v->object.vector.length; }
inline zv_pointer *vector_elements(zv_pointer v) { return v->object.vector.elements.objects; }
inline zv_int *int_vector_ints(zv_pointer v) { return v->object.vector.elements.ints; }
inline zv_double *float_vector_floats(zv_pointer v) { return v->object.vector.elements.floats; }
inline uint8_t *byte_vector_bytes(zv_pointer v) { return v->object.vector.elements.bytes; }
inline block_t *vector_block(zv_pointer v) { return v->object.vector.block; }
inline vector_getter_t vector_getter(zv_pointer v) { return v->object.vector.vget; }
inline vector_setter_t vector_setter(zv_pointer v) { return v->object.vector.setv.vset; }
/* The element typer of a typed normal vector (shares the setter slot). */
inline zv_pointer typed_vector_typer(zv_pointer v) { return v->object.vector.setv.fset; }

inline bool is_int_vector(zv_pointer p) { return type(p) == T_INT_VECTOR; }
inline bool is_float_vector(zv_pointer p) { return type(p) == T_FLOAT_VECTOR; }
inline bool is_byte_vector(zv_pointer p) { return type(p) == T_BYTE_VECTOR; }
inline bool is_typed_vector(zv_pointer p) { return type(p) == T_VECTOR && has_flag(p, T_TYPED_VECTOR); }
inline bool is_subvector(zv_pointer p) { return has_flag(p, T_SUBVECTOR); }

/* ---- the dimension record (vdims_t is the block header, types.h) ----
 * dx: the dimension sizes; nx.ix_ptr: the offsets (strides), in the same
 * allocation after the sizes; size: the rank; ln.needs_free: the elements
 * are host memory released with free(); ex.ex_ptr: the underlying vector of
 * a subvector, else #f. A vector without a record has one dimension. */
inline vdims_t *vector_dimension_info(zv_pointer v) {
  block_t *b = v->object.vector.block;
  return b ? (vdims_t *)b->ex.ex_info : nullptr;
}
inline zv_int vdims_rank(const vdims_t *d) { return d->size; }
inline zv_int *vdims_dims(const vdims_t *d) { return d->dx.i_ptr; }
inline zv_int *vdims_offsets(const vdims_t *d) { return d->nx.ix_ptr; }
/* The number of dimensions: 1 without a record. */
inline zv_int vector_ndims(zv_pointer v) {
  vdims_t *d = vector_dimension_info(v);
  return d ? d->size : 1;
}
inline bool vector_has_one_dimension(zv_pointer v) { return vector_ndims(v) == 1; }
/* The vector a view shares its elements with: the record's underlying
 * vector, or the block's nx word for a one-dimensional view. */
inline zv_pointer subvector_underlying(zv_pointer v) {
  vdims_t *d = vector_dimension_info(v);
  return d ? d->ex.ex_ptr : v->object.vector.block->nx.ksym;
}

/* A record of count dimensions (sizes copied, offsets computed, underlying
 * vector #f); rank 1 without elements to free is the shared wrap_only. */
vdims_t *make_vdims(zv_scheme *sc, bool elements_should_be_freed, zv_int count, const zv_int *sizes);
vdims_t *make_wrap_only(zv_scheme *sc);
/* Row-major strides from the sizes: the last offset is 1, each other the
 * product of the sizes after it. */
inline void vdims_set_offsets(vdims_t *d) {
  zv_int *dims = d->dx.i_ptr, *offsets = d->nx.ix_ptr, prod = 1;
  for (zv_int i = d->size - 1; i >= 0; i--) {
    offsets[i] = prod;
    prod *= dims[i];
  }
}
/* A record (own arrays, underlying vector unset) from a validated list of integers. */
vdims_t *list_to_dims(zv_scheme *sc, zv_pointer x);
/* Attaches list_to_dims(x) (underlying vector #f) to vec and registers vec on multivectors. */
zv_pointer make_multivector(zv_scheme *sc, zv_pointer vec, zv_pointer x);
/* Validates the dimension list x for caller; the product of its sizes. */
zv_int multivector_length(zv_scheme *sc, zv_pointer x, zv_pointer caller);
/* The vectors of #nD(...) constants: count dimensions, nested list data. */
zv_pointer g_multivector(zv_scheme *sc, zv_int count, zv_pointer data);
zv_pointer g_int_multivector(zv_scheme *sc, zv_int count, zv_pointer data);
zv_pointer g_byte_multivector(zv_scheme *sc, zv_int count, zv_pointer data);
zv_pointer g_float_multivector(zv_scheme *sc, zv_int count, zv_pointer data);
/* A view of vect (rank 2 or more) with its first skip_dims dimensions fixed,
 * starting at flat position index. */
zv_pointer subvector(zv_scheme *sc, zv_pointer vect, zv_int skip_dims, zv_int index);


/* ---- getters and setters (indices already in range) ---- */

zv_pointer default_vector_getter(zv_scheme *sc, zv_pointer v, zv_int loc);
zv_pointer int_vector_getter(zv_scheme *sc, zv_pointer v, zv_int loc);
zv_pointer float_vector_getter(zv_scheme *sc, zv_pointer v, zv_int loc);
zv_pointer byte_vector_getter(zv_scheme *sc, zv_pointer v, zv_int loc);
zv_pointer default_vector_setter(zv_scheme *sc, zv_pointer v, zv_int loc, zv_pointer val);
zv_pointer int_vector_setter(zv_scheme *sc, zv_pointer v, zv_int loc, zv_pointer val);
zv_pointer float_vector_setter(zv_scheme *sc, zv_pointer v, zv_int loc, zv_pointer val);
zv_pointer byte_vector_setter(zv_scheme *sc, zv_pointer v, zv_int loc, zv_pointer val);
/* Runs the typer (unless safety < 0), then stores; the only store path of a typed vector. */
zv_pointer typed_vector_setter(zv_scheme *sc, zv_pointer v, zv_int loc, zv_pointer val);
/* Any kind: typed vectors through their typer, the others through their setter slot. */
inline zv_pointer vector_store(zv_scheme *sc, zv_pointer v, zv_int loc, zv_pointer val) {
  if (has_flag(v, T_TYPED_VECTOR)) return typed_vector_setter(sc, v, loc, val);
  return v->object.vector.setv.vset(sc, v, loc, val);
}

/* The typer's symbol and display name (a C function's own, or the name a closure is bound to). */
zv_pointer typed_vector_typer_symbol(zv_scheme *sc, zv_pointer v);
const char *typed_vector_typer_name(zv_scheme *sc, zv_pointer v);

/* ---- constructors ---- */

/* Unchecked length, contents not initialised, registered on `vectors`: the
 * caller stores every element before the next allocation. */
zv_pointer make_simple_vector(zv_scheme *sc, zv_int len);
zv_pointer make_simple_int_vector(zv_scheme *sc, zv_int len);
zv_pointer make_simple_float_vector(zv_scheme *sc, zv_int len);
zv_pointer make_simple_byte_vector(zv_scheme *sc, zv_int len);
/* Checked length (errors name make-vector); filled with () or zeros when
 * `filled`; not registered: the caller adds it to a collection list. */
zv_pointer make_vector_1(zv_scheme *sc, zv_int len, bool filled, uint8_t typ);
/* A filled vector of the kind, shaped by dims (rank entries) when given. */
zv_pointer make_any_vector(zv_scheme *sc, int32_t typ, zv_int len, zv_int rank, const zv_int *dims);
/* The element block of len bytes; a bare header for len <= 0. */
block_t *mallocate_vector(zv_scheme *sc, zv_int len);

/* ---- fill and copy ---- */

void float_vector_fill(zv_pointer v, zv_double x);
void int_vector_fill(zv_pointer v, zv_int k);
void byte_vector_fill(zv_pointer v, uint8_t b);
void normal_vector_fill(zv_pointer v, zv_pointer val);
/* Every element of v set to val; the typed kinds refuse what they cannot
 * hold (zv_vector_fill is the C entry). */
void vector_fill(zv_scheme *sc, zv_pointer v, zv_pointer val);
/* Body of vector-fill! and of fill! on a vector (caller names which). */
zv_pointer g_vector_fill_1(zv_scheme *sc, zv_pointer caller, zv_pointer args);
/* A new vector of the same kind, shape and typer; null for a non-vector. */
zv_pointer zv_vector_copy_1(zv_scheme *sc, zv_pointer v);
/* Elements start .. end-1 as a new list (the getters' cells for the typed kinds). */
zv_pointer vector_range_to_list(zv_scheme *sc, zv_pointer vec, zv_int start, zv_int end);

/* ---- built-in bodies shared with other areas ---- */

/* the built-ins (vectors_builtins.cpp, vectors_access.cpp, vectors.cpp) */
zv_pointer g_vector(zv_scheme *sc, zv_pointer args);
zv_pointer g_make_vector(zv_scheme *sc, zv_pointer args);
zv_pointer g_is_vector(zv_scheme *sc, zv_pointer args);
zv_pointer g_vector_length(zv_scheme *sc, zv_pointer args);
zv_pointer g_vector_append(zv_scheme *sc, zv_pointer args);
zv_pointer g_list_to_vector(zv_scheme *sc, zv_pointer args);
zv_pointer g_vector_to_list(zv_scheme *sc, zv_pointer args);
zv_pointer g_vector_ref(zv_scheme *sc, zv_pointer args);
zv_pointer g_vector_set(zv_scheme *sc, zv_pointer args);
zv_pointer g_vector_fill(zv_scheme *sc, zv_pointer args);
zv_pointer g_float_vector(zv_scheme *sc, zv_pointer args);
zv_pointer g_make_float_vector(zv_scheme *sc, zv_pointer args);
zv_pointer g_is_float_vector(zv_scheme *sc, zv_pointer args);
zv_pointer g_float_vector_ref(zv_scheme *sc, zv_pointer args);
zv_pointer g_float_vector_set(zv_scheme *sc, zv_pointer args);
zv_pointer g_int_vector(zv_scheme *sc, zv_pointer args);
zv_pointer g_make_int_vector(zv_scheme *sc, zv_pointer args);
zv_pointer g_is_int_vector(zv_scheme *sc, zv_pointer args);
zv_pointer g_int_vector_ref(zv_scheme *sc, zv_pointer args);
zv_pointer g_int_vector_set(zv_scheme *sc, zv_pointer args);
zv_pointer g_byte_vector(zv_scheme *sc, zv_pointer args);
zv_pointer g_make_byte_vector(zv_scheme *sc, zv_pointer args);
zv_pointer g_is_byte_vector(zv_scheme *sc, zv_pointer args);
zv_pointer g_byte_vector_ref(zv_scheme *sc, zv_pointer args);
zv_pointer g_byte_vector_set(zv_scheme *sc, zv_pointer args);
zv_pointer g_string_to_byte_vector(zv_scheme *sc, zv_pointer args);
zv_pointer g_byte_vector_to_string(zv_scheme *sc, zv_pointer args);
/* the shape built-ins and subvectors (multivectors.cpp) */
zv_pointer g_vector_dimension(zv_scheme *sc, zv_pointer args);
zv_pointer g_vector_dimensions(zv_scheme *sc, zv_pointer args);
zv_pointer g_vector_rank(zv_scheme *sc, zv_pointer args);
zv_pointer g_subvector(zv_scheme *sc, zv_pointer args);
zv_pointer g_is_subvector(zv_scheme *sc, zv_pointer args);
zv_pointer g_subvector_position(zv_scheme *sc, zv_pointer args);
zv_pointer g_subvector_vector(zv_scheme *sc, zv_pointer args);

/* make-vector and its typed siblings (caller: the built-in's symbol). */
zv_pointer g_make_vector_1(zv_scheme *sc, zv_pointer args, zv_pointer caller);
zv_pointer g_vector_2(zv_scheme *sc, zv_pointer args);
zv_pointer g_vector_3(zv_scheme *sc, zv_pointer args);
zv_pointer vector_chooser(zv_scheme *sc, zv_pointer f, int32_t args, zv_pointer expr, bool ops);

/* typed variants of the constructors and measures */
zv_pointer vector_p_pp(zv_scheme *sc, zv_pointer a, zv_pointer b);
zv_pointer float_vector_p_d(zv_scheme *sc, zv_double x);
zv_pointer int_vector_p_i(zv_scheme *sc, zv_int x);
zv_pointer make_int_vector_p_ii(zv_scheme *sc, zv_int len, zv_int init);
zv_pointer make_byte_vector_p_ii(zv_scheme *sc, zv_int len, zv_int init);
bool is_byte_vector_b_p(zv_pointer p);
zv_int vector_length_i_7p(zv_scheme *sc, zv_pointer v);
zv_pointer vector_length_p_p(zv_scheme *sc, zv_pointer v);
zv_pointer vector_append_p_pp(zv_scheme *sc, zv_pointer a, zv_pointer b);
zv_pointer vector_append_p_ppp(zv_scheme *sc, zv_pointer a, zv_pointer b, zv_pointer c);
zv_pointer vector_to_list_p_p(zv_scheme *sc, zv_pointer v);

/* ---- element access ---- */

/* vect's element at the indices (a proper list), a subvector for fewer
 * indices than dimensions, or the element indexed by the remaining ones. */
zv_pointer vector_ref_1(zv_scheme *sc, zv_pointer vect, zv_pointer indices);
/* The body of the int-, float- and byte-vector ref and set built-ins. */
zv_pointer univect_ref(zv_scheme *sc, zv_pointer args, zv_pointer caller, int32_t typ);
zv_pointer univect_set(zv_scheme *sc, zv_pointer args, zv_pointer caller, int32_t typ);

/* fixed-count variants and choosers */
zv_pointer g_vector_ref_2(zv_scheme *sc, zv_pointer args);
zv_pointer g_vector_ref_3(zv_scheme *sc, zv_pointer args);
zv_pointer g_vector_set_3(zv_scheme *sc, zv_pointer args);
zv_pointer g_vector_set_4(zv_scheme *sc, zv_pointer args);
zv_pointer vector_ref_chooser(zv_scheme *sc, zv_pointer f, int32_t args, zv_pointer expr, bool ops);
zv_pointer vector_set_chooser(zv_scheme *sc, zv_pointer f, int32_t args, zv_pointer expr, bool ops);

/* typed entries of vector-ref and vector-set! */
zv_pointer vector_ref_p_pp(zv_scheme *sc, zv_pointer v, zv_pointer index);
zv_pointer vector_ref_p_pi(zv_scheme *sc, zv_pointer v, zv_int i);
zv_pointer vector_ref_p_pi_unchecked(zv_scheme *sc, zv_pointer v, zv_int i);
zv_pointer normal_vector_ref_p_pi_unchecked(zv_scheme *sc, zv_pointer v, zv_int i);
zv_pointer normal_vector_ref_p_pi_direct(zv_scheme *sc, zv_pointer v, zv_int i);
zv_pointer vector_ref_p_pii(zv_scheme *sc, zv_pointer v, zv_int i1, zv_int i2);
zv_pointer vector_ref_p_pii_direct(zv_scheme *sc, zv_pointer v, zv_int i1, zv_int i2);
zv_pointer vector_set_p_ppp(zv_scheme *sc, zv_pointer v, zv_pointer index, zv_pointer val);
zv_pointer vector_set_p_pip(zv_scheme *sc, zv_pointer v, zv_int i, zv_pointer val);
zv_pointer vector_set_p_pip_unchecked(zv_scheme *sc, zv_pointer v, zv_int i, zv_pointer val);
zv_pointer typed_vector_set_p_pip_unchecked(zv_scheme *sc, zv_pointer v, zv_int i, zv_pointer val);
zv_pointer normal_vector_set_p_pip_direct(zv_scheme *sc, zv_pointer v, zv_int i, zv_pointer val);
zv_pointer typed_normal_vector_set_p_pip_direct(zv_scheme *sc, zv_pointer v, zv_int i, zv_pointer val);
zv_pointer vector_set_p_piip(zv_scheme *sc, zv_pointer v, zv_int i1, zv_int i2, zv_pointer val);
zv_pointer vector_set_p_piip_direct(zv_scheme *sc, zv_pointer v, zv_int i1, zv_int i2, zv_pointer val);
zv_pointer typed_vector_set_p_piip_direct(zv_scheme *sc, zv_pointer v, zv_int i1, zv_int i2, zv_pointer val);

/* typed-vector variants, choosers and typed entries */
zv_pointer g_fv_ref_2(zv_scheme *sc, zv_pointer args);
zv_pointer g_iv_ref_2(zv_scheme *sc, zv_pointer args);
zv_pointer g_bv_ref_2(zv_scheme *sc, zv_pointer args);
zv_pointer g_fv_ref_3(zv_scheme *sc, zv_pointer args);
zv_pointer g_iv_ref_3(zv_scheme *sc, zv_pointer args);
zv_pointer g_bv_ref_3(zv_scheme *sc, zv_pointer args);
zv_pointer g_fv_set_3(zv_scheme *sc, zv_pointer args);
zv_pointer g_iv_set_3(zv_scheme *sc, zv_pointer args);
zv_pointer g_bv_set_3(zv_scheme *sc, zv_pointer args);
zv_pointer g_fv_set_unchecked(zv_scheme *sc, zv_pointer args);
zv_pointer float_vector_ref_chooser(zv_scheme *sc, zv_pointer f, int32_t args, zv_pointer expr, bool ops);
zv_pointer int_vector_ref_chooser(zv_scheme *sc, zv_pointer f, int32_t args, zv_pointer expr, bool ops);
zv_pointer byte_vector_ref_chooser(zv_scheme *sc, zv_pointer f, int32_t args, zv_pointer expr, bool ops);
zv_pointer float_vector_set_chooser(zv_scheme *sc, zv_pointer f, int32_t args, zv_pointer expr, bool ops);
zv_pointer int_vector_set_chooser(zv_scheme *sc, zv_pointer f, int32_t args, zv_pointer expr, bool ops);
zv_pointer byte_vector_set_chooser(zv_scheme *sc, zv_pointer f, int32_t args, zv_pointer expr, bool ops);
/* True when the value expression of (float-vector-set! v i value) is a C
 * function call that reads the same element as one of its arguments, and
 * its other arguments are symbols or constants. */
bool find_matching_ref(zv_scheme *sc, zv_pointer getter, zv_pointer expr);

zv_pointer float_vector_ref_p_pp(zv_scheme *sc, zv_pointer v, zv_pointer index);
zv_pointer int_vector_ref_p_pp(zv_scheme *sc, zv_pointer v, zv_pointer index);
zv_double float_vector_ref_d_7pi(zv_scheme *sc, zv_pointer v, zv_int i);
zv_double float_vector_ref_d_7pii(zv_scheme *sc, zv_pointer v, zv_int i1, zv_int i2);
zv_double float_vector_ref_d_7piii(zv_scheme *sc, zv_pointer v, zv_int i1, zv_int i2, zv_int i3);
zv_int int_vector_ref_i_7pi(zv_scheme *sc, zv_pointer v, zv_int i);
zv_int int_vector_ref_i_7pii(zv_scheme *sc, zv_pointer v, zv_int i1, zv_int i2);
zv_int int_vector_ref_i_7piii(zv_scheme *sc, zv_pointer v, zv_int i1, zv_int i2, zv_int i3);
zv_int byte_vector_ref_i_7pi(zv_scheme *sc, zv_pointer v, zv_int i);
zv_int byte_vector_ref_i_7pii(zv_scheme *sc, zv_pointer v, zv_int i1, zv_int i2);
zv_double float_vector_set_d_7pid(zv_scheme *sc, zv_pointer v, zv_int i, zv_double x);
zv_double float_vector_set_d_7piid(zv_scheme *sc, zv_pointer v, zv_int i1, zv_int i2, zv_double x);
zv_double float_vector_set_d_7piiid(zv_scheme *sc, zv_pointer v, zv_int i1, zv_int i2, zv_int i3, zv_double x);
zv_int int_vector_set_i_7pii(zv_scheme *sc, zv_pointer v, zv_int i, zv_int x);
zv_int int_vector_set_i_7piii(zv_scheme *sc, zv_pointer v, zv_int i1, zv_int i2, zv_int x);
zv_pointer int_vector_set_p_ppp(zv_scheme *sc, zv_pointer v, zv_pointer index, zv_pointer val);
zv_int byte_vector_set_i_7pii(zv_scheme *sc, zv_pointer v, zv_int i, zv_int b);
zv_int byte_vector_set_i_7piii(zv_scheme *sc, zv_pointer v, zv_int i1, zv_int i2, zv_int b);

/* The _direct entries: the caller has proved the kind and the index range. */
zv_pointer float_vector_ref_p_pi_direct(zv_scheme *sc, zv_pointer v, zv_int i);
zv_pointer int_vector_ref_p_pi_direct(zv_scheme *sc, zv_pointer v, zv_int i);
zv_pointer byte_vector_ref_p_pi_direct(zv_scheme *sc, zv_pointer v, zv_int i);
inline zv_int int_vector_ref_i_7pi_direct(zv_scheme *, zv_pointer v, zv_int i) { return int_vector_ints(v)[i]; }
inline zv_int byte_vector_ref_i_7pi_direct(zv_scheme *, zv_pointer v, zv_int i) { return byte_vector_bytes(v)[i]; }
inline zv_double float_vector_set_d_7pid_direct(zv_scheme *, zv_pointer v, zv_int i, zv_double x) {
  return float_vector_floats(v)[i] = x;
}
inline zv_int int_vector_set_i_7pii_direct(zv_scheme *, zv_pointer v, zv_int i, zv_int x) {
  return int_vector_ints(v)[i] = x;
}
inline zv_int byte_vector_set_i_7pii_direct(zv_scheme *, zv_pointer v, zv_int i, zv_int b) {
  byte_vector_bytes(v)[i] = uint8_t(b);
  return b;
}
zv_pointer float_vector_set_p_pip_direct(zv_scheme *sc, zv_pointer v, zv_int i, zv_pointer p);
zv_pointer int_vector_set_p_pip_direct(zv_scheme *sc, zv_pointer v, zv_int i, zv_pointer p);
zv_pointer byte_vector_set_p_pip_direct(zv_scheme *sc, zv_pointer v, zv_int i, zv_pointer p);

#endif
