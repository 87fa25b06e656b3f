/* Element access: vector-ref and vector-set! with any number of indices, the
 * shared bodies of the int-, float- and byte-vector element built-ins, their
 * fixed-count variants and choosers, and the typed entries that compiled
 * code calls with unboxed indices and values. */
#include <string.h>

#include "core/c_function_record.h"
#include "core/error.h"
#include "core/lets.h"
#include "core/scratch.h"
#include "core/symbols.h"
#include "data/lists.h"
#include "data/numbers.h"
#include "data/strings.h"
#include "data/vectors.h"

/* ---- shared checks ---- */

[[noreturn]] __attribute__((cold)) static void index_error(zv_scheme *sc, zv_pointer caller, zv_int arg_n,
                                                           zv_pointer index) {
  // The index must already be an integer object, since its sign picks the message: -1 reports
  // negative, and a non-negative one can only have failed by being too large. raise_returned
  // closes the path after the error call, because a function declared noreturn must not come back
  // to its caller.
  out_of_range_error_nr(sc, caller, arg_n, index, (integer(index) < 0) ? its_negative_string : its_too_large_string);
  raise_returned(__func__);
}

/* The same for an unboxed index. */
[[noreturn]] __attribute__((cold)) static void raw_index_error(zv_scheme *sc, zv_pointer caller, zv_int arg_n,
                                                               zv_int i) {
  // The index is boxed here, on the failing path, so callers holding raw indices make no object
  // when the index is in range.
  index_error(sc, caller, arg_n, make_integer(sc, i));
}

/* vector-ref's and vector-set!'s error for an index out of range: an empty
 * vector is itself the bad (first) argument, as the built-ins check it first. */
[[noreturn]] __attribute__((cold)) static void vector_index_error(zv_scheme *sc, zv_pointer caller, zv_pointer v,
                                                                  zv_int i) {
  if (vector_length(v) == 0) out_of_range_error_nr(sc, caller, 1, v, its_too_large_string);
  // Argument 2 is the index; this point is reached with a non-empty vector, so the index is what
  // was wrong.
  raw_index_error(sc, caller, 2, i);
}

// One unsigned comparison covers both ends: -1 becomes the largest 64-bit value and fails against
// any real length. The bound must not be negative. A bound of 0 rejects every index, which is why
// an empty vector needs no separate test on the fast paths.
static inline bool in_range(zv_int i, zv_int bound) { return uint64_t(i) < uint64_t(bound); }

/* Walks indices over the dimensions of a vector with a record of rank 2 or
 * more, checking each index (argument i + 2 of caller; all_args is the call's
 * argument list for methods). Stops when the indices or the dimensions run
 * out: *count is the number of indices used, *rest what is left. Returns the
 * flat position, or null in *method_result when an index's method answered. */
static zv_int walk_indices(zv_scheme *sc, zv_pointer vect, zv_pointer indices, zv_pointer caller,
                           zv_pointer all_args, zv_int *count, zv_pointer *rest, zv_pointer *method_result,
                           bool stop_before_last) {
  // Each index is multiplied by its dimension's offset and summed. With dimensions 2 3 and offsets
  // 3 1, the indices (1 2) give 1*3 + 2*1 = 5, the last of six elements.
  vdims_t *d = vector_dimension_info(vect);
  zv_int rank = vdims_rank(d), *dims = vdims_dims(d), *offsets = vdims_offsets(d);
  zv_int i = 0, flat = 0;
  zv_pointer p = indices;
  *method_result = nullptr;
  // Running out of indices first leaves *count below the rank; running out of dimensions first
  // leaves the extra indices in *rest. Callers tell a partial reference from an over-long one by
  // these two results.
  for (; is_pair(p) && i < rank; p = cdr(p), i++) {
    // For stores the last argument is the value, not an index, so the walk leaves it at the head
    // of *rest. With rank 2, (1 val) stops with a count of 1, while (0 1 2 val) stops with *rest
    // at (2 val).
    if (stop_before_last && !is_pair(cdr(p))) break;
    zv_pointer x = car(p);
    if (!is_integer(x)) {
      *method_result = method_or_bust(sc, x, caller, all_args, T_INTEGER, int32_t(i + 2));
      // *count and *rest are not set on this path, so a caller must test *method_result before it
      // looks at them. The returned 0 is a filler, not a position.
      return 0;
    }
    // Every index is tested against its own dimension, because a valid sum is not enough: with
    // dimensions 2 3, the indices (0 4) add up to 4, which is inside the data but belongs to the
    // other row.
    if (!in_range(integer(x), dims[i])) index_error(sc, caller, i + 2, x);
    flat += integer(x) * offsets[i];
  }
  *count = i;
  *rest = p;
  return flat;
}

/* ---- vector-ref ---- */

zv_pointer vector_ref_1(zv_scheme *sc, zv_pointer vect, zv_pointer indices) {
  // An empty vector is reported as argument 1 before any index is looked at, even when the index
  // is not an integer.
  if (vector_length(vect) == 0) return out_of_range_error_nr(sc, sc->vector_ref_symbol, 1, vect, its_too_large_string);
  zv_int rank = vector_ndims(vect);
  if (rank >= 2) {
    zv_int count;
    zv_pointer rest, answer;
    // vect is put back in front of the indices so that a method taking over sees the complete
    // argument list, as if vector-ref had been called directly.
    zv_int flat = walk_indices(sc, vect, indices, sc->vector_ref_symbol, set_ulist_1(sc, vect, indices), &count, &rest,
                               &answer, false);
    if (answer) return answer;
    if (is_pair(rest)) {
      // Indices left over after the last dimension are applied to the element itself, which works
      // when a normal vector holds something that can be indexed. The other kinds of vector report
      // too many indices instead.
      if (is_normal_vector(vect)) return implicit_index(sc, vector_elements(vect)[flat], rest);
      return out_of_range_error_nr(sc, sc->vector_ref_symbol, 2, indices, too_many_indices_string);
    }
    // Too few indices select a part of the vector rather than one element. With dimensions 2 3 and
    // the single index 1, count is 1 and flat is 3, the start of the second row.
    if (count < rank) return subvector(sc, vect, count, flat);
    return vector_getter(vect)(sc, vect, flat);
  }
  // From here the vector has a single dimension, and indices must hold at least one entry, as its
  // car is taken untested.
  zv_pointer x = car(indices);
  if (!is_integer(x)) return method_or_bust(sc, x, sc->vector_ref_symbol, set_ulist_1(sc, vect, indices), T_INTEGER, 2);
  if (!in_range(integer(x), vector_length(vect))) index_error(sc, sc->vector_ref_symbol, 2, x);
  // The getter matches the vector's kind, so the same line serves normal vectors and the numeric
  // kinds.
  if (is_null(cdr(indices))) return vector_getter(vect)(sc, vect, integer(x));
  // The whole index list is passed here, including the index just used, whereas implicit_index
  // above receives only the unused rest.
  if (is_normal_vector(vect)) return implicit_index_checked(sc, vect, vector_elements(vect)[integer(x)], indices);
  return out_of_range_error_nr(sc, sc->vector_ref_symbol, 2, indices, too_many_indices_string);
}

zv_pointer g_vector_ref(zv_scheme *sc, zv_pointer args) {
  zv_pointer v = car(args);
  // A first argument that is not a vector may still answer vector-ref through a method;
  // method_or_bust gets the original args for that.
  if (!is_any_vector(v)) return method_or_bust(sc, v, sc->vector_ref_symbol, args, T_VECTOR, 1);
  return vector_ref_1(sc, v, cdr(args));
}

/* ---- vector-set! ---- */

/* Stores into a vector of any kind: typed normal vectors through their
 * typer, other normal vectors directly, the others through their setter. */
static inline zv_pointer store_element(zv_scheme *sc, zv_pointer v, zv_int loc, zv_pointer val) {
  // No checks are made on this path: callers must already have established that v is mutable and
  // loc is in range. For typed normal vectors the result is whatever typed_vector_setter returns,
  // so a caller that must return the value itself should keep its own val.
  if (is_normal_vector(v)) {
    if (has_flag(v, T_TYPED_VECTOR)) return typed_vector_setter(sc, v, loc, val);
    vector_elements(v)[loc] = val;
    return val;
  }
  return vector_setter(v)(sc, v, loc, val);
}

[[noreturn]] static void immutable_vector_error(zv_scheme *sc, zv_pointer caller, zv_pointer v) {
  immutable_object_error(sc, set_elist_3(sc, immutable_error_string, caller, v));
}

zv_pointer g_vector_set(zv_scheme *sc, zv_pointer args) {
  zv_pointer v = car(args);
  if (!is_any_vector(v)) return method_or_bust(sc, v, sc->vector_set_symbol, args, T_VECTOR, 1);
  // Mutability is tested before length and indices, so an immutable empty vector is reported as
  // immutable, not as out of range.
  if (is_immutable(v)) immutable_vector_error(sc, sc->vector_set_symbol, v);
  if (vector_length(v) == 0) return out_of_range_error_nr(sc, sc->vector_set_symbol, 1, v, its_too_large_string);
  zv_int rank = vector_ndims(v), flat;
  zv_pointer val;
  if (rank >= 2) {
    zv_int count;
    zv_pointer rest, answer;
    // The final true keeps the walk away from the value, so afterwards rest starts at the value
    // when the number of indices is right.
    flat = walk_indices(sc, v, cdr(args), sc->vector_set_symbol, args, &count, &rest, &answer, true);
    if (answer) return answer;
    // More than one argument left means too many indices. This is tested before the count, since
    // an over-long call has a count equal to the rank and would pass that test.
    if (is_pair(cdr(rest))) return wrong_number_of_args_error(sc, "too many arguments for vector-set!: ~S", args);
    if (count != rank) return wrong_number_of_args_error(sc, "not enough arguments for vector-set!: ~S", args);
    val = car(rest);
  } else {
    zv_pointer x = cadr(args);
    if (!is_integer(x)) return method_or_bust(sc, x, sc->vector_set_symbol, args, T_INTEGER, 2);
    if (!in_range(integer(x), vector_length(v))) index_error(sc, sc->vector_set_symbol, 2, x);
    flat = integer(x);
    // The arguments (v 0 x) have nothing after the third, so x is the value. In (v 0 1 x) there is
    // a fourth, so 0 selects an element and the store goes on inside it.
    if (is_pair(cdddr(args))) {
      /* more than one argument after the index: the element is itself indexed */
      zv_pointer elem = vector_getter(v)(sc, v, flat);
      // Only a vector can take the remaining indices here; any other element makes the call one
      // with too many arguments.
      if (!is_any_vector(elem)) return wrong_number_of_args_error(sc, "too many arguments for vector-set!: ~S", args);
      // This must be read before temp_cell_2 is changed. On a nested call args can be that very
      // cell, and set_cdr would otherwise overwrite the list still being taken apart.
      zv_pointer rest = cddr(args);
      set_car(sc->temp_cell_2, elem);
      set_cdr(sc->temp_cell_2, rest);
      // The reused cell becomes the head of a shorter call: (v 0 1 x) turns into (elem 1 x). Each
      // level uses up one or more indices, and the immutability and range checks are run again on
      // the inner vector.
      return g_vector_set(sc, sc->temp_cell_2);
    }
    val = caddr(args);
  }
  store_element(sc, v, flat, val);
  // Returns the argument as given, not the result of store_element, which may come from a typer or
  // a setter.
  return val;
}

/* ---- int-, float- and byte-vector bodies ---- */

zv_pointer univect_ref(zv_scheme *sc, zv_pointer args, zv_pointer caller, int32_t typ) {
  // The caller symbol and typ make this body serve three built-ins: typ is the only vector type
  // accepted, and caller is the name used in errors and for finding a method.
  zv_pointer v = car(args);
  if (type(v) != typ) return method_or_bust(sc, v, caller, args, uint8_t(typ), 1);
  zv_int rank = vector_ndims(v), flat;
  if (rank >= 2) {
    zv_int count;
    zv_pointer rest, answer;
    flat = walk_indices(sc, v, cdr(args), caller, args, &count, &rest, &answer, false);
    if (answer) return answer;
    if (is_pair(rest)) return out_of_range_error_nr(sc, caller, 2, cdr(args), too_many_indices_string);
    // As in vector-ref, too few indices give a subvector over the remaining dimensions; only a
    // complete set of indices goes on to the getter.
    if (count < rank) return subvector(sc, v, count, flat);
  } else {
    zv_pointer x = cadr(args);
    if (!is_integer(x)) return method_or_bust(sc, x, caller, args, T_INTEGER, 2);
    if (!in_range(integer(x), vector_length(v)))
      return simple_out_of_range_error_prepackaged(sc, symbol_name_cell(caller), x,
                                                   (integer(x) < 0) ? its_negative_string : its_too_large_string);
    // Tested after the range check, so a call with both a bad first index and an extra index
    // reports the bad index.
    if (is_pair(cddr(args))) return out_of_range_error_nr(sc, caller, 2, cdr(args), too_many_indices_string);
    flat = integer(x);
  }
  return vector_getter(v)(sc, v, flat);
}

[[noreturn]] static void univect_arity_error(zv_scheme *sc, const char *ctrl, zv_pointer caller, zv_pointer args) {
  // The list is a format string followed by its two arguments: ~A takes the caller's name and ~S
  // the arguments as written.
  zv_error(sc, sc->wrong_number_of_args_symbol,
           set_elist_3(sc, wrap_string(sc, ctrl, zv_int(strlen(ctrl))), caller, args));
  raise_returned(__func__);
}

zv_pointer univect_set(zv_scheme *sc, zv_pointer args, zv_pointer caller, int32_t typ) {
  // The order of checks is type, mutability, indices, argument count, then value. The value is
  // tested last, in the switch, so nothing has been written when any check fails.
  zv_pointer v = car(args);
  if (type(v) != typ) return method_or_bust(sc, v, caller, args, uint8_t(typ), 1);
  if (is_immutable(v)) immutable_vector_error(sc, caller, v);
  zv_int rank = vector_ndims(v), flat;
  zv_pointer val;
  if (rank >= 2) {
    zv_int count;
    zv_pointer rest, answer;
    flat = walk_indices(sc, v, cdr(args), caller, args, &count, &rest, &answer, true);
    if (answer) return answer;
    // Elements here are plain numbers, so an extra index can never reach into one as it can in
    // vector-set!; it is always an error.
    if (is_pair(cdr(rest))) univect_arity_error(sc, "too many arguments for ~A: ~S", caller, args);
    if (count != rank) univect_arity_error(sc, "not enough arguments for ~A: ~S", caller, args);
    val = car(rest);
  } else {
    zv_pointer x = cadr(args);
    if (!is_integer(x)) return method_or_bust(sc, x, caller, args, T_INTEGER, 2);
    if (!in_range(integer(x), vector_length(v))) index_error(sc, caller, 2, x);
    if (is_pair(cdddr(args))) univect_arity_error(sc, "too many arguments for ~A: ~S", caller, args);
    flat = integer(x);
    val = caddr(args);
  }
  // typ equals the type of v by now, so each case may use its own element array directly. The
  // default case is the byte vector.
  switch (typ) {
  case T_INT_VECTOR:
    if (!is_integer(val)) return method_or_bust(sc, val, caller, args, T_INTEGER, 3);
    int_vector_ints(v)[flat] = integer(val);
    break;
  case T_FLOAT_VECTOR:
    // The value may be any number that is_small_real accepts; zv_real turns it into the double
    // that is stored, while the caller gets the original object back.
    if (!is_small_real(val)) return method_or_bust(sc, val, caller, args, T_REAL, 3);
    float_vector_floats(v)[flat] = zv_real(val);
    break;
  default:
    if (!is_integer(val)) return method_or_bust(sc, val, caller, args, T_INTEGER, 3);
    // The unsigned cast rejects both sides at once: 256 is above 255, and -1 becomes a huge
    // number. Without this test the narrowing below would silently keep only the low eight bits.
    if (uint64_t(integer(val)) > 255) return zv_wrong_type_arg_error(sc, symbol_name(caller), 3, val, "a byte");
    byte_vector_bytes(v)[flat] = uint8_t(integer(val));
  }
  // The value object that was passed in is returned, so the store makes no new box for its result.
  return val;
}

zv_pointer g_float_vector_ref(zv_scheme *sc, zv_pointer args) {
  // The symbol given here must match the type beside it, as the shared body trusts the pair for
  // its checks, errors and methods.
  return univect_ref(sc, args, sc->float_vector_ref_symbol, T_FLOAT_VECTOR);
}
zv_pointer g_int_vector_ref(zv_scheme *sc, zv_pointer args) {
  return univect_ref(sc, args, sc->int_vector_ref_symbol, T_INT_VECTOR);
}
zv_pointer g_byte_vector_ref(zv_scheme *sc, zv_pointer args) {
  return univect_ref(sc, args, sc->byte_vector_ref_symbol, T_BYTE_VECTOR);
}
zv_pointer g_float_vector_set(zv_scheme *sc, zv_pointer args) {
  return univect_set(sc, args, sc->float_vector_set_symbol, T_FLOAT_VECTOR);
}
zv_pointer g_int_vector_set(zv_scheme *sc, zv_pointer args) {
  return univect_set(sc, args, sc->int_vector_set_symbol, T_INT_VECTOR);
}
zv_pointer g_byte_vector_set(zv_scheme *sc, zv_pointer args) {
  return univect_set(sc, args, sc->byte_vector_set_symbol, T_BYTE_VECTOR);
}

/* ---- vector-ref and vector-set! variants ---- */

/* Falls back to the generic built-in with boxed indices (the first box is
 * held in temp8 while the second is made). */
static zv_pointer boxed_call_3(zv_scheme *sc, zv_function f, zv_pointer v, zv_int i1, zv_int i2) {
  sc->temp8 = make_integer(sc, i1);
  zv_pointer b2 = make_integer(sc, i2);
  zv_pointer args = set_plist_3(sc, v, sc->temp8, b2);
  // Cleared only after the argument list holds the box, so temp8 neither drops it too early nor
  // keeps it alive afterwards.
  sc->temp8 = sc->nil;
  return f(sc, args);
}

static zv_pointer boxed_set_4(zv_scheme *sc, zv_pointer v, zv_int i1, zv_int i2, zv_pointer val) {
  // The list is built from its tail, giving (v i1 i2 val). Each new pair is stored in temp8 at
  // once, so what has been built so far stays held while the next box and pair are made.
  sc->temp8 = cons(sc, val, sc->nil);
  sc->temp8 = cons(sc, make_integer(sc, i2), sc->temp8);
  sc->temp8 = cons(sc, make_integer(sc, i1), sc->temp8);
  sc->temp8 = cons(sc, v, sc->temp8);
  zv_pointer args = sc->temp8;
  sc->temp8 = sc->nil;
  return g_vector_set(sc, args);
}

static inline bool two_dimensional(zv_pointer v) { return vector_ndims(v) == 2; }

/* The flat position of (i1 i2) in a two-dimensional vector, or -1 when either is out of range. */
static inline zv_int flat_2(zv_pointer v, zv_int i1, zv_int i2) {
  // The last dimension is taken to have offset 1, so i2 is added as it is. With dimensions 3 4 and
  // a first offset of 4, the indices 2 and 1 give 2*4 + 1 = 9. A real position is never negative,
  // which leaves -1 free as the failure mark.
  vdims_t *d = vector_dimension_info(v);
  if (!in_range(i1, vdims_dims(d)[0]) || !in_range(i2, vdims_dims(d)[1])) return -1;
  return i1 * vdims_offsets(d)[0] + i2;
}

/* The element when v is a plain vector and index is in range; anything
 * else (an empty vector included) is vector-ref's to report. */
zv_pointer vector_ref_p_pp(zv_scheme *sc, zv_pointer v, zv_pointer index) {
  // More than one dimension is excluded because a single index then means a subvector, which only
  // the generic path builds.
  if (is_normal_vector(v) && vector_has_one_dimension(v) && is_integer(index) &&
      in_range(integer(index), vector_length(v)))
    return vector_elements(v)[integer(index)];
  return g_vector_ref(sc, set_plist_2(sc, v, index));
}

zv_pointer g_vector_ref_2(zv_scheme *sc, zv_pointer args) {
  zv_pointer v = car(args), index = cadr(args);
  if (is_normal_vector(v) && vector_has_one_dimension(v) && is_integer(index) &&
      in_range(integer(index), vector_length(v)))
    return vector_elements(v)[integer(index)];
  // Falls back with the original list, so no scratch list is needed here.
  return g_vector_ref(sc, args);
}

zv_pointer vector_ref_p_pi(zv_scheme *sc, zv_pointer v, zv_int i) {
  // The integer is boxed only when the fast test fails and the generic built-in needs an argument
  // list.
  if (is_normal_vector(v) && vector_has_one_dimension(v) && in_range(i, vector_length(v))) return vector_elements(v)[i];
  return g_vector_ref(sc, set_plist_2(sc, v, make_integer(sc, i)));
}

zv_pointer vector_ref_p_pi_unchecked(zv_scheme *sc, zv_pointer v, zv_int i) {
  // The range is still tested; what goes untested is that v is a vector with one dimension. With
  // more dimensions this would return a single element by flat position instead of a subvector.
  if (!in_range(i, vector_length(v))) vector_index_error(sc, sc->vector_ref_symbol, v, i);
  return vector_getter(v)(sc, v, i);
}

zv_pointer normal_vector_ref_p_pi_unchecked(zv_scheme *sc, zv_pointer v, zv_int i) {
  if (!in_range(i, vector_length(v))) vector_index_error(sc, sc->vector_ref_symbol, v, i);
  // Reads the element array without asking for the kind, so v must be a normal vector; the numeric
  // kinds need the getter used above.
  return vector_elements(v)[i];
}

// The caller must have proved that v is a normal vector and that i is within its length, since
// nothing is tested here.
zv_pointer normal_vector_ref_p_pi_direct(zv_scheme *, zv_pointer v, zv_int i) { return vector_elements(v)[i]; }

zv_pointer g_vector_ref_3(zv_scheme *sc, zv_pointer args) {
  zv_pointer v = car(args), x1 = cadr(args), x2 = caddr(args);
  // Anything outside this test has a different meaning or is an error: with one dimension the
  // second index applies to the element, and with three dimensions two indices give a subvector.
  if (is_any_vector(v) && two_dimensional(v) && is_integer(x1) && is_integer(x2)) {
    zv_int flat = flat_2(v, integer(x1), integer(x2));
    if (flat >= 0) return vector_getter(v)(sc, v, flat);
  }
  return g_vector_ref(sc, args);
}

zv_pointer vector_ref_p_pii(zv_scheme *sc, zv_pointer v, zv_int i1, zv_int i2) {
  if (is_any_vector(v) && two_dimensional(v)) {
    zv_int flat = flat_2(v, i1, i2);
    if (flat >= 0) return vector_getter(v)(sc, v, flat);
  }
  // Also reached for valid calls, such as two indices into a vector of vectors, not just for
  // errors.
  return boxed_call_3(sc, g_vector_ref, v, i1, i2);
}

zv_pointer vector_ref_p_pii_direct(zv_scheme *sc, zv_pointer v, zv_int i1, zv_int i2) {
  // v must be a two-dimensional normal vector, as its dimension record and element array are used
  // untested. The indices are checked, and a bad one goes to the generic built-in, which names the
  // argument at fault.
  zv_int flat = flat_2(v, i1, i2);
  if (flat >= 0) return vector_elements(v)[flat];
  return boxed_call_3(sc, g_vector_ref, v, i1, i2);
}

zv_pointer g_vector_set_3(zv_scheme *sc, zv_pointer args) {
  zv_pointer v = car(args), x = cadr(args);
  // Unlike the fast path of g_vector_ref_2, this accepts every kind of vector, because
  // store_element picks the right way to store. The element's own type rules are left to the typer
  // or setter.
  if (is_any_vector(v) && !is_immutable(v) && vector_has_one_dimension(v) && is_integer(x) &&
      in_range(integer(x), vector_length(v)))
    return store_element(sc, v, integer(x), caddr(args));
  return g_vector_set(sc, args);
}

zv_pointer vector_set_p_ppp(zv_scheme *sc, zv_pointer v, zv_pointer index, zv_pointer val) {
  if (is_normal_vector(v) && vector_has_one_dimension(v) && !is_immutable(v) && is_integer(index)) {
    // Everything but the range has been proved by now, so the error is raised directly and no
    // scratch list is built.
    if (!in_range(integer(index), vector_length(v))) vector_index_error(sc, sc->vector_set_symbol, v, integer(index));
    return store_element(sc, v, integer(index), val);
  }
  return g_vector_set(sc, set_plist_3(sc, v, index, val));
}

zv_pointer vector_set_p_pip(zv_scheme *sc, zv_pointer v, zv_int i, zv_pointer val) {
  // A vector with more dimensions needs more indices, so it goes to the generic built-in, which
  // reports the missing arguments.
  if (is_any_vector(v) && !is_immutable(v) && vector_has_one_dimension(v) && in_range(i, vector_length(v)))
    return store_element(sc, v, i, val);
  return g_vector_set(sc, set_plist_3(sc, v, make_integer(sc, i), val));
}

zv_pointer vector_set_p_pip_unchecked(zv_scheme *sc, zv_pointer v, zv_int i, zv_pointer val) {
  // Only the range is checked. The caller must know that v is a normal, mutable, one-dimensional
  // vector without a typer, since the store below bypasses all of those rules.
  if (!in_range(i, vector_length(v))) vector_index_error(sc, sc->vector_set_symbol, v, i);
  vector_elements(v)[i] = val;
  return val;
}

zv_pointer typed_vector_set_p_pip_unchecked(zv_scheme *sc, zv_pointer v, zv_int i, zv_pointer val) {
  if (!in_range(i, vector_length(v))) vector_index_error(sc, sc->vector_set_symbol, v, i);
  // Goes through the typer, so a value of the wrong type is still caught even though the vector
  // itself is not examined here.
  return typed_vector_setter(sc, v, i, val);
}

zv_pointer normal_vector_set_p_pip_direct(zv_scheme *, zv_pointer v, zv_int i, zv_pointer val) {
  // Neither range nor mutability nor typer is looked at; all three must be settled before this is
  // called.
  vector_elements(v)[i] = val;
  return val;
}

zv_pointer typed_normal_vector_set_p_pip_direct(zv_scheme *sc, zv_pointer v, zv_int i, zv_pointer val) {
  return typed_vector_setter(sc, v, i, val);
}

zv_pointer g_vector_set_4(zv_scheme *sc, zv_pointer args) {
  zv_pointer v = car(args), x1 = cadr(args), x2 = caddr(args);
  // args holds the vector, two indices and the value. With any other rank g_vector_set decides
  // whether the call indexes into an element or has the wrong number of arguments.
  if (is_any_vector(v) && two_dimensional(v) && !is_immutable(v) && is_integer(x1) && is_integer(x2)) {
    zv_int flat = flat_2(v, integer(x1), integer(x2));
    if (flat >= 0) return store_element(sc, v, flat, car(cdddr(args)));
  }
  return g_vector_set(sc, args);
}

zv_pointer vector_set_p_piip(zv_scheme *sc, zv_pointer v, zv_int i1, zv_int i2, zv_pointer val) {
  if (is_any_vector(v) && two_dimensional(v)) {
    zv_int flat = flat_2(v, i1, i2);
    if (flat >= 0) return store_element(sc, v, flat, val);
  }
  // A one-dimensional vector lands here too: the first index then picks an element and the second
  // stores into it, which g_vector_set handles.
  return boxed_set_4(sc, v, i1, i2, val);
}

zv_pointer vector_set_p_piip_direct(zv_scheme *sc, zv_pointer v, zv_int i1, zv_int i2, zv_pointer val) {
  zv_int flat = flat_2(v, i1, i2);
  // A negative position means an index was out of range; repeating the call with boxed arguments
  // lets the generic built-in raise the error.
  if (flat < 0) return boxed_set_4(sc, v, i1, i2, val);
  vector_elements(v)[flat] = val;
  return val;
}

zv_pointer typed_vector_set_p_piip_direct(zv_scheme *sc, zv_pointer v, zv_int i1, zv_int i2, zv_pointer val) {
  zv_int flat = flat_2(v, i1, i2);
  if (flat < 0) return boxed_set_4(sc, v, i1, i2, val);
  // The position is known to be in range, so what is left is the typer's check of the value.
  return typed_vector_setter(sc, v, flat, val);
}

zv_pointer vector_ref_chooser(zv_scheme *sc, zv_pointer f, int32_t args, zv_pointer, bool) {
  // The count includes the vector, so 2 means one index and 3 means two. Other counts keep f, the
  // general function.
  if (args == 2) return sc->vector_ref_2;
  if (args == 3) return sc->vector_ref_3;
  return f;
}

zv_pointer vector_set_chooser(zv_scheme *sc, zv_pointer f, int32_t args, zv_pointer, bool) {
  // Here the count includes both vector and value: 3 is one index and 4 is two.
  if (args == 3) return sc->vector_set_3;
  if (args == 4) return sc->vector_set_4;
  return f;
}

/* ---- typed-vector variants and entries ----
 * One template per shape; the kind's traits give the element array, the
 * boxing of an element, the value check and the built-ins' symbols. */

namespace {

// Left undefined on purpose of use with the three kinds below: naming any other type fails to
// compile. value_ok must hold before unbox is called on a value.
template <uint8_t TYP> struct kind;

template <> struct kind<T_FLOAT_VECTOR> {
  typedef zv_double elem_t;
  static elem_t *els(zv_pointer v) { return float_vector_floats(v); }
  static zv_pointer box(zv_scheme *sc, elem_t x) { return make_real(sc, x); }
  static zv_pointer ref_sym(zv_scheme *sc) { return sc->float_vector_ref_symbol; }
  static zv_pointer set_sym(zv_scheme *sc) { return sc->float_vector_set_symbol; }
  static uint8_t value_type() { return T_REAL; }
  static bool value_ok(zv_pointer p) { return is_small_real(p); }
  static elem_t unbox(zv_pointer p) { return zv_real(p); }
};

template <> struct kind<T_INT_VECTOR> {
  typedef zv_int elem_t;
  static elem_t *els(zv_pointer v) { return int_vector_ints(v); }
  static zv_pointer box(zv_scheme *sc, elem_t x) { return make_integer(sc, x); }
  static zv_pointer ref_sym(zv_scheme *sc) { return sc->int_vector_ref_symbol; }
  static zv_pointer set_sym(zv_scheme *sc) { return sc->int_vector_set_symbol; }
  static uint8_t value_type() { return T_INTEGER; }
  static bool value_ok(zv_pointer p) { return is_integer(p); }
  static elem_t unbox(zv_pointer p) { return integer(p); }
};

template <> struct kind<T_BYTE_VECTOR> {
  // The element type keeps x within 0 to 255, so box can look the integer up in small_ints and
  // makes no object. unbox keeps the low eight bits, turning 300 into 44, so a range test has to
  // come before it.
  typedef uint8_t elem_t;
  static elem_t *els(zv_pointer v) { return byte_vector_bytes(v); }
  static zv_pointer box(zv_scheme *, elem_t x) { return small_ints[x]; }
  static zv_pointer ref_sym(zv_scheme *sc) { return sc->byte_vector_ref_symbol; }
  static zv_pointer set_sym(zv_scheme *sc) { return sc->byte_vector_set_symbol; }
  static uint8_t value_type() { return T_INTEGER; }
  static bool value_ok(zv_pointer p) { return is_integer(p); }
  static elem_t unbox(zv_pointer p) { return uint8_t(integer(p)); }
};

/* (ref v index) on a one-dimensional vector of the kind with an index in
 * range; anything else goes to the built-in's own path (args, or the
 * scratch list of the two), so every error is the built-in's. */
template <uint8_t TYP> zv_pointer typed_ref_2(zv_scheme *sc, zv_pointer v, zv_pointer index, zv_pointer args) {
  typedef kind<TYP> K;
  // TYP is fixed at compile time, so each instance compares the type with one constant and reads
  // one kind of array.
  if (type(v) == TYP && vector_has_one_dimension(v) && is_integer(index) && in_range(integer(index), vector_length(v)))
    return K::box(sc, K::els(v)[integer(index)]);
  // args is null when the caller had no list. Only then is the scratch list filled, so list
  // callers pass on their own arguments unchanged.
  return univect_ref(sc, args ? args : set_plist_2(sc, v, index), K::ref_sym(sc), TYP);
}

template <uint8_t TYP> zv_pointer typed_ref_p_pp(zv_scheme *sc, zv_pointer v, zv_pointer index) {
  return typed_ref_2<TYP>(sc, v, index, nullptr);
}

template <uint8_t TYP> zv_pointer typed_ref_3(zv_scheme *sc, zv_pointer args) {
  typedef kind<TYP> K;
  zv_pointer sym = K::ref_sym(sc), v = car(args), x1 = cadr(args), x2 = caddr(args);
  // The checks run in the order univect_ref uses: vector, first index with its range, then the
  // second. A call with two bad indices therefore reports the first.
  if (type(v) != TYP) return method_or_bust(sc, v, sym, args, TYP, 1);
  // With one dimension the second index is too many, and with three the result is a subvector; the
  // shared body handles both.
  if (!two_dimensional(v)) return univect_ref(sc, args, sym, TYP);
  vdims_t *d = vector_dimension_info(v);
  if (!is_integer(x1)) return method_or_bust(sc, x1, sym, args, T_INTEGER, 2);
  if (!in_range(integer(x1), vdims_dims(d)[0])) index_error(sc, sym, 2, x1);
  if (!is_integer(x2)) return method_or_bust(sc, x2, sym, args, T_INTEGER, 3);
  if (!in_range(integer(x2), vdims_dims(d)[1])) index_error(sc, sym, 3, x2);
  return K::box(sc, K::els(v)[integer(x1) * vdims_offsets(d)[0] + integer(x2)]);
}

/* A store into a one-dimensional, mutable vector of the kind at an index in
 * range of a value of the kind; anything else is the built-in's to report,
 * in its order of checks. */
template <uint8_t TYP> zv_pointer typed_set_3(zv_scheme *sc, zv_pointer args) {
  typedef kind<TYP> K;
  zv_pointer v = car(args), x = cadr(args), val = caddr(args);
  // The order of the tests matters: value_ok comes before the byte limit, so integer(val) is read
  // only from an integer. For the other two kinds the limit is skipped by the constant comparison.
  if (type(v) == TYP && vector_has_one_dimension(v) && !is_immutable(v) && is_integer(x) &&
      in_range(integer(x), vector_length(v)) && K::value_ok(val) &&
      (TYP != T_BYTE_VECTOR || uint64_t(integer(val)) <= 255)) {
    K::els(v)[integer(x)] = K::unbox(val);
    return val;
  }
  return univect_set(sc, args, K::set_sym(sc), TYP);
}

/* Raw entries: each index checked against its dimension (argument 2, 3, 4). */
template <uint8_t TYP> typename kind<TYP>::elem_t *raw_slot_1(zv_scheme *sc, zv_pointer sym, zv_pointer v, zv_int i) {
  // Returns the address of the element, so the same check serves both reads and stores. The type
  // and rank of v are not tested: a wrong kind would be read as the wrong element type.
  if (!in_range(i, vector_length(v))) raw_index_error(sc, sym, 2, i);
  return kind<TYP>::els(v) + i;
}

template <uint8_t TYP>
typename kind<TYP>::elem_t *raw_slot_2(zv_scheme *sc, zv_pointer sym, zv_pointer v, zv_int i1, zv_int i2) {
  // v must have two dimensions, as its record is read untested. Both checks come before any
  // address is formed.
  vdims_t *d = vector_dimension_info(v);
  if (!in_range(i1, vdims_dims(d)[0])) raw_index_error(sc, sym, 2, i1);
  if (!in_range(i2, vdims_dims(d)[1])) raw_index_error(sc, sym, 3, i2);
  return kind<TYP>::els(v) + i1 * vdims_offsets(d)[0] + i2;
}

template <uint8_t TYP>
typename kind<TYP>::elem_t *raw_slot_3(zv_scheme *sc, zv_pointer sym, zv_pointer v, zv_int i1, zv_int i2, zv_int i3) {
  vdims_t *d = vector_dimension_info(v);
  if (!in_range(i1, vdims_dims(d)[0])) raw_index_error(sc, sym, 2, i1);
  if (!in_range(i2, vdims_dims(d)[1])) raw_index_error(sc, sym, 3, i2);
  if (!in_range(i3, vdims_dims(d)[2])) raw_index_error(sc, sym, 4, i3);
  // With dimensions 2 3 4 and offsets 12 4 1, the indices 1 2 3 give 12 + 8 + 3 = 23, the last of
  // 24 elements.
  return kind<TYP>::els(v) + i1 * vdims_offsets(d)[0] + i2 * vdims_offsets(d)[1] + i3;
}

} // namespace

zv_pointer float_vector_ref_p_pp(zv_scheme *sc, zv_pointer v, zv_pointer index) {
  return typed_ref_p_pp<T_FLOAT_VECTOR>(sc, v, index);
}
zv_pointer int_vector_ref_p_pp(zv_scheme *sc, zv_pointer v, zv_pointer index) {
  return typed_ref_p_pp<T_INT_VECTOR>(sc, v, index);
}
// The list is passed along with its first two entries, so a call that fails the fast test falls
// back without building a new list.
zv_pointer g_fv_ref_2(zv_scheme *sc, zv_pointer args) { return typed_ref_2<T_FLOAT_VECTOR>(sc, car(args), cadr(args), args); }
zv_pointer g_iv_ref_2(zv_scheme *sc, zv_pointer args) { return typed_ref_2<T_INT_VECTOR>(sc, car(args), cadr(args), args); }
zv_pointer g_bv_ref_2(zv_scheme *sc, zv_pointer args) { return typed_ref_2<T_BYTE_VECTOR>(sc, car(args), cadr(args), args); }
zv_pointer g_fv_ref_3(zv_scheme *sc, zv_pointer args) { return typed_ref_3<T_FLOAT_VECTOR>(sc, args); }
zv_pointer g_iv_ref_3(zv_scheme *sc, zv_pointer args) { return typed_ref_3<T_INT_VECTOR>(sc, args); }
zv_pointer g_bv_ref_3(zv_scheme *sc, zv_pointer args) { return typed_ref_3<T_BYTE_VECTOR>(sc, args); }
zv_pointer g_fv_set_3(zv_scheme *sc, zv_pointer args) { return typed_set_3<T_FLOAT_VECTOR>(sc, args); }
zv_pointer g_iv_set_3(zv_scheme *sc, zv_pointer args) { return typed_set_3<T_INT_VECTOR>(sc, args); }
zv_pointer g_bv_set_3(zv_scheme *sc, zv_pointer args) { return typed_set_3<T_BYTE_VECTOR>(sc, args); }

/* The store its chooser picks when the value reads the same element first:
 * the cheap tests stay, so that whatever the program did in between, a
 * store lands only in a one-dimensional float vector, inside it; anything
 * else is float-vector-set!'s to report. */
zv_pointer g_fv_set_unchecked(zv_scheme *sc, zv_pointer args) {
  zv_pointer v = car(args), x = cadr(args), val = caddr(args);
  // Only values that pass is_t_real are taken, as their double can be copied without conversion.
  // Other numbers fall to g_fv_set_3, which converts them through zv_real.
  if (is_float_vector(v) && vector_has_one_dimension(v) && !is_immutable(v) && is_t_integer(x) &&
      in_range(integer(x), vector_length(v)) && is_t_real(val)) {
    float_vector_floats(v)[integer(x)] = real(val);
    return val;
  }
  return g_fv_set_3(sc, args);
}

zv_pointer int_vector_set_p_ppp(zv_scheme *sc, zv_pointer v, zv_pointer index, zv_pointer val) {
  zv_pointer sym = sc->int_vector_set_symbol;
  // All type tests are made at once for the common case. When one fails, the code below tests them
  // again singly to find out which, and in what order to report them.
  if (is_int_vector(v) && vector_has_one_dimension(v) && !is_immutable(v) && is_integer(index) && is_integer(val)) {
    if (!in_range(integer(index), vector_length(v))) index_error(sc, sym, 2, index);
    int_vector_ints(v)[integer(index)] = integer(val);
    return val;
  }
  if (!is_int_vector(v)) return method_or_bust_ppp(sc, v, sym, v, index, val, T_INT_VECTOR, 1);
  // Checked before mutability, since univect_set makes that check itself and also counts the
  // indices.
  if (!vector_has_one_dimension(v)) return univect_set(sc, set_plist_3(sc, v, index, val), sym, T_INT_VECTOR);
  if (is_immutable(v)) immutable_vector_error(sc, sym, v);
  if (!is_integer(index)) return method_or_bust_ppp(sc, index, sym, v, index, val, T_INTEGER, 2);
  /* the index is checked before the value, as int-vector-set! does */
  if (!in_range(integer(index), vector_length(v))) index_error(sc, sym, 2, index);
  // Every other condition has been ruled out above, so the value is what is not an integer.
  return method_or_bust_ppp(sc, val, sym, v, index, val, T_INTEGER, 3);
}

zv_pointer float_vector_ref_chooser(zv_scheme *sc, zv_pointer f, int32_t args, zv_pointer, bool) {
  // Calls with three or more indices keep f, whose body walks any number of dimensions.
  return (args == 2) ? sc->fv_ref_2 : (args == 3) ? sc->fv_ref_3 : f;
}
zv_pointer int_vector_ref_chooser(zv_scheme *sc, zv_pointer f, int32_t args, zv_pointer, bool) {
  return (args == 2) ? sc->iv_ref_2 : (args == 3) ? sc->iv_ref_3 : f;
}
zv_pointer byte_vector_ref_chooser(zv_scheme *sc, zv_pointer f, int32_t args, zv_pointer, bool) {
  return (args == 2) ? sc->bv_ref_2 : (args == 3) ? sc->bv_ref_3 : f;
}
zv_pointer int_vector_set_chooser(zv_scheme *sc, zv_pointer f, int32_t args, zv_pointer, bool) {
  return (args == 3) ? sc->iv_set_3 : f;
}
zv_pointer byte_vector_set_chooser(zv_scheme *sc, zv_pointer f, int32_t args, zv_pointer, bool) {
  return (args == 3) ? sc->bv_set_3 : f;
}
zv_pointer float_vector_set_chooser(zv_scheme *sc, zv_pointer f, int32_t args, zv_pointer expr, bool) {
  // Only the call with one index and a value has faster versions; the expression is not examined
  // for any other count.
  if (args != 3) return f;
  return find_matching_ref(sc, sc->float_vector_ref_symbol, expr) ? sc->fv_set_unchecked : sc->fv_set_3;
}

/* (getter v i) or (v i) with the same v and i, as a proper list. */
static bool is_matching_ref(zv_pointer getter, zv_pointer x, zv_pointer v, zv_pointer i) {
  if (!is_pair(x) || !is_pair(cdr(x))) return false;
  // Pointers are compared, so a symbol matches itself, while a constant index matches only if both
  // places hold the same object. The list length must be exact: (getter v i 0) reads something
  // else and does not match.
  if (car(x) == getter) return is_pair(cddr(x)) && is_null(cdddr(x)) && cadr(x) == v && caddr(x) == i;
  return car(x) == v && is_null(cddr(x)) && cadr(x) == i;
}

/* (set! v i value) where value is a call of a C function (its head bound
 * only at top level, so every argument is evaluated) one of whose
 * arguments reads v at i, and whose other arguments are symbols or
 * constants, which cannot change v or i before the read checks them. */
bool find_matching_ref(zv_scheme *sc, zv_pointer getter, zv_pointer expr) {
  // Four pairs are needed before the vector, index and value can be picked out.
  if (!is_pair(expr) || !is_pair(cdr(expr)) || !is_pair(cddr(expr)) || !is_pair(cdddr(expr))) return false;
  zv_pointer v = cadr(expr), i = caddr(expr), value = car(cdddr(expr));
  // A computed index is refused, since evaluating it twice could give two different positions or
  // repeat a side effect.
  if (!is_symbol(v) || is_pair(i)) return false;
  if (!is_pair(value) || low_type_bits(value) != OPTIMIZED_PAIR_SFLAG) return false;
  zv_pointer head = car(value);
  // The tests depend on their order: the global value is looked up only for a symbol already known
  // to be global.
  if (!is_symbol(head) || !has_flag(head, T_GLOBAL) || !is_c_function(global_value(sc, head))) return false;
  bool found = false;
  for (zv_pointer p = cdr(value); is_pair(p); p = cdr(p)) {
    zv_pointer arg = car(p);
    // The first matching read is accepted; any other call among the arguments ends the search,
    // even a second identical read. So (+ (v i) 1.0) qualifies, but (+ (v i) (v i)) does not.
    if (!found && is_matching_ref(getter, arg, v, i)) found = true;
    else if (is_pair(arg)) return false;
  }
  // The getter must be bound only at top level as well, or its name in the expression could refer
  // to a local function.
  return found && has_flag(getter, T_GLOBAL);
}

/* raw-index entries */

zv_double float_vector_ref_d_7pi(zv_scheme *sc, zv_pointer v, zv_int i) {
  // The element is returned unboxed, so no number object is made. v must already be known to be a
  // one-dimensional float vector.
  return *raw_slot_1<T_FLOAT_VECTOR>(sc, sc->float_vector_ref_symbol, v, i);
}
zv_double float_vector_ref_d_7pii(zv_scheme *sc, zv_pointer v, zv_int i1, zv_int i2) {
  return *raw_slot_2<T_FLOAT_VECTOR>(sc, sc->float_vector_ref_symbol, v, i1, i2);
}
zv_double float_vector_ref_d_7piii(zv_scheme *sc, zv_pointer v, zv_int i1, zv_int i2, zv_int i3) {
  return *raw_slot_3<T_FLOAT_VECTOR>(sc, sc->float_vector_ref_symbol, v, i1, i2, i3);
}
zv_int int_vector_ref_i_7pi(zv_scheme *sc, zv_pointer v, zv_int i) {
  return *raw_slot_1<T_INT_VECTOR>(sc, sc->int_vector_ref_symbol, v, i);
}
zv_int int_vector_ref_i_7pii(zv_scheme *sc, zv_pointer v, zv_int i1, zv_int i2) {
  return *raw_slot_2<T_INT_VECTOR>(sc, sc->int_vector_ref_symbol, v, i1, i2);
}
zv_int int_vector_ref_i_7piii(zv_scheme *sc, zv_pointer v, zv_int i1, zv_int i2, zv_int i3) {
  return *raw_slot_3<T_INT_VECTOR>(sc, sc->int_vector_ref_symbol, v, i1, i2, i3);
}
zv_int byte_vector_ref_i_7pi(zv_scheme *sc, zv_pointer v, zv_int i) {
  // The byte is widened to a zv_int and so comes back as 0 to 255, never negative.
  return *raw_slot_1<T_BYTE_VECTOR>(sc, sc->byte_vector_ref_symbol, v, i);
}
zv_int byte_vector_ref_i_7pii(zv_scheme *sc, zv_pointer v, zv_int i1, zv_int i2) {
  return *raw_slot_2<T_BYTE_VECTOR>(sc, sc->byte_vector_ref_symbol, v, i1, i2);
}
zv_double float_vector_set_d_7pid(zv_scheme *sc, zv_pointer v, zv_int i, zv_double x) {
  // The assignment goes through the address that was just checked; a bad index raises its error
  // before anything is written.
  return *raw_slot_1<T_FLOAT_VECTOR>(sc, sc->float_vector_set_symbol, v, i) = x;
}
zv_double float_vector_set_d_7piid(zv_scheme *sc, zv_pointer v, zv_int i1, zv_int i2, zv_double x) {
  return *raw_slot_2<T_FLOAT_VECTOR>(sc, sc->float_vector_set_symbol, v, i1, i2) = x;
}
zv_double float_vector_set_d_7piiid(zv_scheme *sc, zv_pointer v, zv_int i1, zv_int i2, zv_int i3, zv_double x) {
  return *raw_slot_3<T_FLOAT_VECTOR>(sc, sc->float_vector_set_symbol, v, i1, i2, i3) = x;
}
// The last integer is the value, not a second index, unlike in int_vector_ref_i_7pii with the same
// parameter types.
zv_int int_vector_set_i_7pii(zv_scheme *sc, zv_pointer v, zv_int i, zv_int x) {
  return *raw_slot_1<T_INT_VECTOR>(sc, sc->int_vector_set_symbol, v, i) = x;
}
zv_int int_vector_set_i_7piii(zv_scheme *sc, zv_pointer v, zv_int i1, zv_int i2, zv_int x) {
  return *raw_slot_2<T_INT_VECTOR>(sc, sc->int_vector_set_symbol, v, i1, i2) = x;
}

zv_int byte_vector_set_i_7pii(zv_scheme *sc, zv_pointer v, zv_int i, zv_int b) {
  zv_pointer sym = sc->byte_vector_set_symbol;
  // The type is checked before the slot is formed, since raw_slot_1 would treat any vector's data
  // as bytes.
  if (!is_byte_vector(v)) wrong_type_error_nr(sc, sym, 1, v, a_byte_vector_string);
  // The slot is taken before the value is tested, so a call with a bad index and a bad value
  // reports the index.
  uint8_t *slot = raw_slot_1<T_BYTE_VECTOR>(sc, sym, v, i);
  if (uint64_t(b) > 255) zv_wrong_type_arg_error(sc, symbol_name(sym), 3, make_integer(sc, b), "a byte");
  *slot = uint8_t(b);
  return b;
}

zv_int byte_vector_set_i_7piii(zv_scheme *sc, zv_pointer v, zv_int i1, zv_int i2, zv_int b) {
  zv_pointer sym = sc->byte_vector_set_symbol;
  uint8_t *slot = raw_slot_2<T_BYTE_VECTOR>(sc, sym, v, i1, i2);
  // The value is argument 4 here, after the vector and two indices. b is boxed only for the error
  // message.
  if (uint64_t(b) > 255) zv_wrong_type_arg_error(sc, symbol_name(sym), 4, make_integer(sc, b), "a byte");
  *slot = uint8_t(b);
  return b;
}

/* _direct entries: no checks at all */

zv_pointer float_vector_ref_p_pi_direct(zv_scheme *sc, zv_pointer v, zv_int i) {
  // The caller must have settled the type of v and the range of i beforehand. The result is a
  // boxed copy, so later stores into the vector do not change it.
  return make_real(sc, float_vector_floats(v)[i]);
}
zv_pointer int_vector_ref_p_pi_direct(zv_scheme *sc, zv_pointer v, zv_int i) {
  return make_integer(sc, int_vector_ints(v)[i]);
}
// Every byte value has its entry in small_ints, so unlike the two reads above this needs neither
// sc nor a new object.
zv_pointer byte_vector_ref_p_pi_direct(zv_scheme *, zv_pointer v, zv_int i) { return small_ints[byte_vector_bytes(v)[i]]; }

zv_pointer float_vector_set_p_pip_direct(zv_scheme *sc, zv_pointer v, zv_int i, zv_pointer p) {
  // A real is copied directly; anything else goes through the conversion, which is given
  // float-vector-set! as the name to report. The result is still p itself, not the converted
  // number.
  float_vector_floats(v)[i] = is_t_real(p) ? real(p) : zv_number_to_real_with_caller(sc, p, "float-vector-set!");
  return p;
}
zv_pointer int_vector_set_p_pip_direct(zv_scheme *, zv_pointer v, zv_int i, zv_pointer p) {
  // p must be an integer object, as its value is read without a test.
  int_vector_ints(v)[i] = integer(p);
  return p;
}
zv_pointer byte_vector_set_p_pip_direct(zv_scheme *, zv_pointer v, zv_int i, zv_pointer p) {
  byte_vector_bytes(v)[i] = is_integer(p) ? uint8_t(integer(p)) : 0;
  return p;
}
