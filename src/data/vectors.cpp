/* Vector cells: the per-kind getters and setters, typed normal vectors,
 * the constructors (checked, unchecked and host-storage wrappers), the
 * dimension records they attach, fill and copy, and the C interface. */
#include "data/vectors.h"

#include <bit>
#include <string.h>

#include "core/c_function_record.h"
#include "core/error.h"
#include "core/gc.h"
#include "core/heap.h"
#include "core/lets.h"
#include "core/protect.h"
#include "core/scratch.h"
#include "core/stacks.h"
#include "core/symbols.h"
#include "data/lists.h"
#include "data/numbers.h"
#include "data/string_ops.h"
#include "data/strings.h"
#include "io/format.h"


/* ---- dimension records ---- */

vdims_t *make_wrap_only(zv_scheme *sc) {
  // A record with size 1 and null arrays: for one dimension the vector's own length says it all,
  // so no sizes or offsets are stored. Code that reads the sizes has to look at the rank first.
  vdims_t *d = mallocate_block(sc);
  d->dx.data = nullptr;
  d->size = 1;
  d->nx.ix_ptr = nullptr;
  d->ln.tag = 0;
  d->ex.ex_ptr = sc->F;
  return d;
}

// With a count of 0 or 1 the sizes are not read at all. Such vectors share the one record in
// sc->wrap_only, made on first use, unless the elements are to be freed; then the record has to be
// a separate one.
vdims_t *make_vdims(zv_scheme *sc, bool elements_should_be_freed, zv_int count, const zv_int *sizes) {
  if (count <= 1) {
    if (!elements_should_be_freed) {
      if (!sc->wrap_only) sc->wrap_only = make_wrap_only(sc);
      return sc->wrap_only;
    }
    // needs_free is set on a fresh record, because setting it on the shared one would mark the
    // elements of every vector that points to it as to be freed.
    vdims_t *d = make_wrap_only(sc);
    d->ln.needs_free = true;
    return d;
  }
  // One allocation holds both arrays, the sizes first and the offsets right after them. For count
  // 3 that is 6 integers: sizes at i_ptr[0..2], offsets at i_ptr[3..5], which is where ix_ptr
  // points.
  vdims_t *d = mallocate(sc, size_t(count) * 2 * sizeof(zv_int));
  d->size = count;
  d->nx.ix_ptr = d->dx.i_ptr + count;
  d->ln.tag = 0;
  d->ln.needs_free = elements_should_be_freed;
  d->ex.ex_ptr = sc->F;
  memcpy(d->dx.i_ptr, sizes, size_t(count) * sizeof(zv_int));
  // The offsets are worked out from the record alone, so the sizes must have been copied into it
  // and ix_ptr set before this call.
  vdims_set_offsets(d);
  return d;
}

/* ---- getters and setters ---- */

zv_pointer default_vector_getter(zv_scheme *, zv_pointer v, zv_int loc) { return vector_elements(v)[loc]; }
// The elements are raw numbers, so a read wraps the value in a Scheme integer. The result may be a
// new cell that nothing else refers to, and a caller that allocates again must hold it.
zv_pointer int_vector_getter(zv_scheme *sc, zv_pointer v, zv_int loc) { return make_integer(sc, int_vector_ints(v)[loc]); }
zv_pointer float_vector_getter(zv_scheme *sc, zv_pointer v, zv_int loc) { return make_real(sc, float_vector_floats(v)[loc]); }
// A byte is always within 0 to 255, so it indexes the table of preallocated integers and no cell
// is made.
zv_pointer byte_vector_getter(zv_scheme *, zv_pointer v, zv_int loc) { return small_ints[byte_vector_bytes(v)[loc]]; }

// None of the setters tests loc: the caller has checked the index against the length.
zv_pointer default_vector_setter(zv_scheme *, zv_pointer v, zv_int loc, zv_pointer val) {
  vector_elements(v)[loc] = val;
  return val;
}

zv_pointer int_vector_setter(zv_scheme *sc, zv_pointer v, zv_int loc, zv_pointer val) {
  if (!is_integer(val)) return zv_wrong_type_arg_error(sc, "int-vector-set!", 3, val, "an integer");
  int_vector_ints(v)[loc] = integer(val);
  return val;
}

// Numbers of other types are converted before they are stored, but the value returned is the one
// passed in: setting 1 stores 1.0 and returns 1.
zv_pointer float_vector_setter(zv_scheme *sc, zv_pointer v, zv_int loc, zv_pointer val) {
  float_vector_floats(v)[loc] = is_t_real(val) ? real(val) : zv_number_to_real_with_caller(sc, val, "float-vector-set!");
  return val;
}

zv_pointer byte_vector_setter(zv_scheme *sc, zv_pointer v, zv_int loc, zv_pointer val) {
  if (!is_integer(val)) return zv_wrong_type_arg_error(sc, "byte-vector-set!", 3, val, "an integer");
  // The unsigned cast tests both bounds at once: -1 turns into a huge number and is refused like
  // 256, while 0 and 255 pass.
  if (uint64_t(integer(val)) > 255) return zv_wrong_type_arg_error(sc, "byte-vector-set!", 3, val, "a byte");
  byte_vector_bytes(v)[loc] = uint8_t(integer(val));
  return val;
}

// A C function carries its own symbol; a closure has none, so its name is searched for from the
// let it was defined in. The search can end without a symbol, so callers must test the result, as
// typed_vector_typer_name does when it falls back to "?".
zv_pointer typed_vector_typer_symbol(zv_scheme *sc, zv_pointer v) {
  zv_pointer typer = typed_vector_typer(v);
  if (type(typer) >= T_C_FUNCTION) return c_function_symbol(typer);
  return find_closure(sc, typer, closure_let(typer));
}

const char *typed_vector_typer_name(zv_scheme *sc, zv_pointer v) {
  zv_pointer typer = typed_vector_typer(v);
  if (type(typer) >= T_C_FUNCTION) return c_function_name(typer);
  zv_pointer sym = typed_vector_typer_symbol(sc, v);
  return is_symbol(sym) ? symbol_name(sym) : "?";
}

/* The typer applied to one value: C functions directly on the scratch
 * list, closures on a list of their own (a closure may keep its arguments;
 * the value, perhaps a cell just made by a getter, is held while it is made). */
static bool typer_accepts(zv_scheme *sc, zv_pointer typer, zv_pointer val) {
  if (type(typer) >= T_C_FUNCTION) return called_test(sc, typer, set_plist_1(sc, val));
  // Room on the stack is made sure of before the protecting frame is pushed.
  check_stack_size(sc);
  gc_protect_via_stack(sc, val);
  zv_pointer args = cons(sc, val, sc->nil);
  gc_unprotect_via_stack(sc);
  return applied_test(sc, typer, args);
}

/* "an integer?": the typer's name with its article, as a string of its own
 * (the article buffer is shared with the type names of the message). */
static zv_pointer typer_description(zv_scheme *sc, zv_pointer v, article_t article) {
  const char *name = (article == NO_ARTICLE) ? typed_vector_typer_name(sc, v)
                                             : make_type_name(sc, typed_vector_typer_name(sc, v), article);
  return make_string_with_length(sc, name, zv_int(strlen(name)));
}

[[noreturn]] static void typer_refused(zv_scheme *sc, const char *caller, zv_int arg_n, zv_pointer v, zv_pointer val) {
  // temp9 keeps the new description string reachable while the other arguments of the error, such
  // as the integer for arg_n, are being allocated.
  sc->temp9 = typer_description(sc, v, INDEFINITE_ARTICLE);
  zv_pointer descr = sc->temp9;
  wrong_type_arg_error_prepackaged(sc, text(sc, caller), make_integer(sc, arg_n), val, type_name_string(sc, val), descr);
  raise_returned(__func__);
}

// The typer runs before the store, so a refused value never reaches the vector. A negative safety
// setting skips the test altogether.
zv_pointer typed_vector_setter(zv_scheme *sc, zv_pointer v, zv_int loc, zv_pointer val) {
  if (sc->safety >= 0 && !typer_accepts(sc, typed_vector_typer(v), val)) typer_refused(sc, "vector-set!", 3, v, val);
  vector_elements(v)[loc] = val;
  return val;
}

/* ---- constructors ---- */

static vector_getter_t kind_getter(uint8_t typ) {
  switch (typ) {
  case T_INT_VECTOR: return int_vector_getter;
  case T_FLOAT_VECTOR: return float_vector_getter;
  case T_BYTE_VECTOR: return byte_vector_getter;
  default: return default_vector_getter;
  }
}

static vector_setter_t kind_setter(uint8_t typ) {
  switch (typ) {
  case T_INT_VECTOR: return int_vector_setter;
  case T_FLOAT_VECTOR: return float_vector_setter;
  case T_BYTE_VECTOR: return byte_vector_setter;
  default: return default_vector_setter;
  }
}

// Normal vectors hold pointers, int and float vectors 64-bit numbers, so 10 elements take 80 bytes
// in these kinds and 10 in a byte-vector.
static inline zv_int element_width(uint8_t typ) { return (typ == T_BYTE_VECTOR) ? 1 : 8; }

// len is a number of bytes here, not of elements; callers multiply by element_width first.
block_t *mallocate_vector(zv_scheme *sc, zv_int len) {
  block_t *b;
  if (len > 0)
    b = mallocate(sc, size_t(len));
  else {
    // Even an empty vector gets a block, without data, since the dimension record hangs on the
    // block.
    b = mallocate_block(sc);
    b->dx.data = nullptr;
  }
  b->ex.ex_info = nullptr;
  return b;
}

/* A vector cell of the kind with its storage (contents as the allocator left them). */
static zv_pointer new_vector(zv_scheme *sc, uint8_t typ, zv_int len) {
  // The cell is set up as an empty vector before storage is requested, and the length is set only
  // after the elements are in place, so it never shows a length without storage behind it. The
  // caller still has to put the cell on a gc list.
  zv_pointer v = new_cell(sc, uint64_t(typ) | T_SAFE_PROCEDURE);
  v->object.vector.length = 0;
  v->object.vector.elements.objects = nullptr;
  v->object.vector.block = nullptr;
  block_t *b = mallocate_vector(sc, len * element_width(typ));
  v->object.vector.block = b;
  v->object.vector.elements.objects = (zv_pointer *)b->dx.data;
  v->object.vector.length = len;
  v->object.vector.vget = kind_getter(typ);
  v->object.vector.setv.vset = kind_setter(typ);
  return v;
}

// The elements are not initialized and the length is not checked. The caller must do both, and
// must fill a normal vector before anything reads its elements as cells.
static zv_pointer make_simple_of_kind(zv_scheme *sc, zv_int len, uint8_t typ) {
  zv_pointer v = new_vector(sc, typ, len);
  add_to_gc_list(sc->vectors, v);
  return v;
}

zv_pointer make_simple_vector(zv_scheme *sc, zv_int len) { return make_simple_of_kind(sc, len, T_VECTOR); }
zv_pointer make_simple_int_vector(zv_scheme *sc, zv_int len) { return make_simple_of_kind(sc, len, T_INT_VECTOR); }
zv_pointer make_simple_float_vector(zv_scheme *sc, zv_int len) { return make_simple_of_kind(sc, len, T_FLOAT_VECTOR); }
zv_pointer make_simple_byte_vector(zv_scheme *sc, zv_int len) { return make_simple_of_kind(sc, len, T_BYTE_VECTOR); }

/* Clears n bytes, 64 at a time when n is a multiple of 64. */
static void clear_bytes(void *p, size_t n) {
  // The index counts 8-byte words, 8 per round: n = 128 is 16 words, cleared in two rounds. An n
  // of 0 also takes this branch and writes nothing.
  if ((n & 63) == 0) {
    uint64_t *w = (uint64_t *)p;
    for (size_t i = 0; i < n / 8; i += 8) {
      w[i] = 0; w[i + 1] = 0; w[i + 2] = 0; w[i + 3] = 0;
      w[i + 4] = 0; w[i + 5] = 0; w[i + 6] = 0; w[i + 7] = 0;
    }
  } else
    memset(p, 0, n);
}

/* A length make_vector_1 refuses: nothing is allocated after the error. */
[[noreturn, gnu::cold, gnu::noinline]] static void bad_vector_length(zv_scheme *sc, zv_int len) {
  // A negative length is reported as a wrong type, one above the limit as out of range.
  if (len < 0)
    wrong_type_error_nr(sc, sc->make_vector_symbol, 1, make_integer(sc, len), a_non_negative_integer_string);
  else
    out_of_range_error_nr(sc, sc->make_vector_symbol, 1, make_integer(sc, len), its_too_large_string);
  raise_returned(__func__);
}

/* make-vector's length check, before anything is allocated; the second
 * bound keeps the byte count representable whatever the setting. */
static inline void check_vector_length(zv_scheme *sc, zv_int len) {
  // At the fixed bound of 2^56 elements, 8 bytes each give 2^59 bytes, which still fits a signed
  // 64-bit integer.
  if (len < 0 || len > sc->max_vector_length || len > (zv_int(1) << 56)) bad_vector_length(sc, len);
}

/* The number of dimensions a host gives with dims: make-vector takes no more
 * than (*zv* 'max-vector-dimensions), and neither does a C entry (caller,
 * whose rank_arg-th argument it is), before the shape is read or allocated. */
static void check_vector_rank(zv_scheme *sc, const char *caller, zv_int rank_arg, zv_int rank) {
  if (rank > sc->max_vector_dimensions) [[unlikely]]
    out_of_range_error_nr(sc, text(sc, caller), rank_arg, make_integer(sc, rank), its_too_large_string);
}

// The vector returned is not yet on a gc list: the caller adds it to vectors or multivectors,
// depending on whether it attaches a dimension record. With filled false the elements hold
// whatever the allocator left, and the caller must overwrite them.
zv_pointer make_vector_1(zv_scheme *sc, zv_int len, bool filled, uint8_t typ) {
  check_vector_length(sc, len);
  // An empty vector has null elements and nothing to fill, so filled makes no difference. A normal
  // one is also marked T_SIMPLE_ELEMENTS, which new_vector does not set.
  if (len == 0) {
    zv_pointer v = new_cell(sc, uint64_t(typ) | T_SAFE_PROCEDURE | ((typ == T_VECTOR) ? T_SIMPLE_ELEMENTS : 0));
    v->object.vector.length = 0;
    v->object.vector.elements.objects = nullptr;
    v->object.vector.block = nullptr;
    v->object.vector.block = mallocate_vector(sc, 0);
    v->object.vector.vget = kind_getter(typ);
    v->object.vector.setv.vset = kind_setter(typ);
    return v;
  }
  zv_pointer v = new_vector(sc, typ, len);
  if (filled) {
    // The elements of a normal vector are cell pointers, so they must be set to a real object,
    // nil, and not to zero bytes. For the other kinds zero bytes are the value 0 or 0.0.
    if (typ == T_VECTOR)
      normal_vector_fill(v, sc->nil);
    else
      clear_bytes(v->object.vector.elements.bytes, size_t(len * element_width(typ)));
  }
  return v;
}

// rank is used only when dims is given. The length check comes first, inside make_vector_1, but
// nothing here compares len with the dimensions: that is up to the caller, as check_host_dims does
// for the C makers.
zv_pointer make_any_vector(zv_scheme *sc, int32_t typ, zv_int len, zv_int rank, const zv_int *dims) {
  zv_pointer v = make_vector_1(sc, len, true, uint8_t(typ));
  if (dims) {
    v->object.vector.block->ex.ex_info = make_vdims(sc, false, rank, dims);
    add_to_gc_list(sc->multivectors, v);
  } else
    add_to_gc_list(sc->vectors, v);
  return v;
}

/* ---- fill ---- */

/* Stores x in n elements, eight at a time, then the rest. */
template <typename T> static inline void fill_unrolled(T *p, zv_int n, T x) {
  // For n = 19 the first loop runs at i = 0 and 8 and stops at 16, since 24 > 19; the second
  // stores elements 16, 17 and 18.
  zv_int i = 0;
  for (; i + 8 <= n; i += 8) {
    p[i] = x; p[i + 1] = x; p[i + 2] = x; p[i + 3] = x;
    p[i + 4] = x; p[i + 5] = x; p[i + 6] = x; p[i + 7] = x;
  }
  for (; i < n; i++) p[i] = x;
}

/* n elements set to x. Only a value whose bits are all zero clears the bytes:
 * -0.0 compares equal to 0 but has its sign bit set, so it is stored as it is. */
template <typename T> static inline void fill_or_clear(T *p, zv_int n, T x) {
  // A negative n would become an enormous size_t in clear_bytes, so it is stopped here together
  // with 0.
  if (n <= 0) return;
  if (std::bit_cast<uint64_t>(x) == 0)
    clear_bytes(p, size_t(n) * sizeof(T));
  else
    fill_unrolled(p, n, x);
}

void float_vector_fill(zv_pointer v, zv_double x) { fill_or_clear(float_vector_floats(v), vector_length(v), x); }
void int_vector_fill(zv_pointer v, zv_int k) { fill_or_clear(int_vector_ints(v), vector_length(v), k); }

void byte_vector_fill(zv_pointer v, uint8_t b) {
  if (vector_length(v) > 0) memset(byte_vector_bytes(v), b, size_t(vector_length(v)));
}

// Every element gets the same pointer: a mutable val is shared by all of them, not copied.
void normal_vector_fill(zv_pointer v, zv_pointer val) {
  if (vector_length(v) > 0) fill_unrolled(vector_elements(v), vector_length(v), val);
}

[[noreturn]] static void fill_error(zv_scheme *sc, const char *caller, zv_pointer val, zv_pointer descr) {
  wrong_type_arg_error_prepackaged(sc, text(sc, caller), small_ints[2], val, type_name_string(sc, val), descr);
  raise_returned(__func__);
}

// Only the fit between value and vector kind is checked here. Immutability and the typer of a
// typed vector are the business of g_vector_fill_1, which tests both before it gets here.
void vector_fill(zv_scheme *sc, zv_pointer v, zv_pointer val) {
  switch (type(v)) {
  case T_INT_VECTOR:
    if (!is_integer(val)) fill_error(sc, "int-vector fill!", val, sc->prepackaged_type_names[T_INTEGER]);
    int_vector_fill(v, integer(val));
    return;
  case T_BYTE_VECTOR:
    if (!is_integer(val) || uint64_t(integer(val)) >= 256) fill_error(sc, "byte-vector fill!", val, text(sc, "a byte"));
    byte_vector_fill(v, uint8_t(integer(val)));
    return;
  case T_FLOAT_VECTOR:
    if (!is_small_real(val)) fill_error(sc, "float-vector fill!", val, sc->prepackaged_type_names[T_REAL]);
    float_vector_fill(v, zv_real(val));
    return;
  default:
    normal_vector_fill(v, val);
  }
}

extern "C" void zv_vector_fill(zv_scheme *sc, zv_pointer v, zv_pointer val) {
  guard_entry(sc, [=] { vector_fill(sc, v, val); });
}

// The order matters: the object, its immutability and the value are all checked before the range
// is read and before any element changes, so a refused call leaves the vector as it was. caller is
// the symbol that the errors name.
zv_pointer g_vector_fill_1(zv_scheme *sc, zv_pointer caller, zv_pointer args) {
  zv_pointer x = car(args);
  if (!is_any_vector(x)) {
    // An object that is not a vector may bring its own fill method, which then gets the whole
    // argument list, range included.
    if (has_active_methods(sc, x)) {
      zv_pointer method = find_method(sc, x, sc->vector_fill_symbol);
      if (method != sc->undefined) {
        note_running_call(sc, method, caller);
        return zv_apply_function(sc, method, args);
      }
    }
    return wrong_type_arg_error_prepackaged(sc, symbol_name_cell(caller), small_ints[1], x, type_name_string(sc, x),
                                            sc->prepackaged_type_names[T_VECTOR]);
  }
  if (is_immutable(x)) immutable_object_error(sc, set_elist_3(sc, immutable_error_string, caller, x));
  zv_pointer val = cadr(args);
  // One test covers the whole fill, since the same value goes into each element. Unlike
  // typed_vector_setter, this does not depend on the safety setting.
  if (is_typed_vector(x) && !typer_accepts(sc, typed_vector_typer(x), val)) typer_refused(sc, "vector fill!", 2, x, val);
  switch (type(x)) {
  case T_INT_VECTOR:
  case T_BYTE_VECTOR:
    if (!is_integer(val)) return method_or_bust(sc, val, caller, args, T_INTEGER, 2);
    if (is_byte_vector(x) && uint64_t(integer(val)) >= 256)
      return zv_error(sc, sc->out_of_range_symbol,
                      set_elist_3(sc, text(sc, "~S second argument, ~S, should fit in an unsigned byte"), caller, val));
    break;
  case T_FLOAT_VECTOR:
    if (!is_small_real(val)) return method_or_bust(sc, val, caller, args, T_REAL, 2);
    break;
  default:
    break;
  }
  zv_int start = 0, end = vector_length(x);
  if (is_pair(cddr(args))) {
    // sc->unused means that the range is good and start and end have been set; any other value is
    // already the result of the call and is passed on.
    zv_pointer r = start_and_end(sc, caller, args, 3, cddr(args), &start, &end);
    if (r != sc->unused) return r;
    if (start == end || end == 0) return val;
  }
  // A fill of the whole vector goes through vector_fill, whose kind checks repeat those passed
  // above.
  if (start == 0 && end == vector_length(x)) {
    vector_fill(sc, x, val);
    return val;
  }
  // end is exclusive: a range of 2 to 5 fills three elements, 2, 3 and 4. The value has passed the
  // checks for its kind by now, so it is unpacked below without another test.
  zv_int n = end - start;
  switch (type(x)) {
  case T_INT_VECTOR:
    fill_or_clear(int_vector_ints(x) + start, n, integer(val));
    break;
  case T_FLOAT_VECTOR:
    fill_or_clear(float_vector_floats(x) + start, n, zv_real(val));
    break;
  case T_BYTE_VECTOR:
    memset(byte_vector_bytes(x) + start, int(integer(val)), size_t(n));
    break;
  default:
    fill_unrolled(vector_elements(x) + start, n, val);
  }
  return val;
}

zv_pointer g_vector_fill(zv_scheme *sc, zv_pointer args) { return g_vector_fill_1(sc, sc->vector_fill_symbol, args); }

/* ---- copy ---- */

zv_pointer zv_vector_copy_1(zv_scheme *sc, zv_pointer old) {
  // Null, not a Scheme error, is the answer for an object that is not a vector, so C callers have
  // to test for it.
  if (!is_any_vector(old)) return nullptr;
  uint8_t typ = type(old);
  zv_int len = vector_length(old);
  // No initial fill is needed, as the memcpy at the end overwrites every element.
  zv_pointer v = make_vector_1(sc, len, false, typ);
  vdims_t *d = vector_dimension_info(old);
  // A record of rank 1 says nothing beyond the length and is not carried over. For higher ranks
  // the copy gets a record of its own with needs_free false, because its elements are in its own
  // block even when the old vector wraps a host array.
  if (d && vdims_rank(d) > 1) {
    v->object.vector.block->ex.ex_info = make_vdims(sc, false, vdims_rank(d), vdims_dims(d));
    add_to_gc_list(sc->multivectors, v);
  } else
    add_to_gc_list(sc->vectors, v);
  // With no elements to copy, the memcpy from and to null pointers is avoided; the typer is not
  // attached either.
  if (len == 0) return v;
  /* the old elements already passed the typer: it stays with the copy */
  if (is_typed_vector(old)) {
    // The flag says that setv.fset holds a typer, so the two are set together.
    set_flag(v, T_TYPED_VECTOR | (full_type(old) & T_SIMPLE_ELEMENTS));
    v->object.vector.setv.fset = typed_vector_typer(old);
  }
  // The copy is shallow: in a normal vector the pointers are copied, and both vectors then share
  // the element objects.
  memcpy(v->object.vector.elements.bytes, old->object.vector.elements.bytes, size_t(len * element_width(typ)));
  return v;
}

/* ---- the C interface ---- */

extern "C" {

// True for all the vector kinds, int, float and byte vectors included, not just for normal ones.
bool zv_is_vector(zv_pointer p) { return is_any_vector(p); }
bool zv_is_int_vector(zv_pointer p) { return is_int_vector(p); }
bool zv_is_float_vector(zv_pointer p) { return is_float_vector(p); }
bool zv_is_byte_vector(zv_pointer p) { return is_byte_vector(p); }
zv_int zv_vector_length(zv_pointer vec) { return vector_length(vec); }

zv_pointer zv_make_vector(zv_scheme *sc, zv_int len) {
  return guard_entry(sc, [=] {
    zv_pointer v = make_vector_1(sc, len, true, T_VECTOR);
    add_to_gc_list(sc->vectors, v);
    return v;
  });
}

zv_pointer zv_make_and_fill_vector(zv_scheme *sc, zv_int len, zv_pointer fill) {
  return guard_entry(sc, [=] {
    // make_simple_vector does not check the length itself, so this has to come before it.
    check_vector_length(sc, len);
    zv_pointer v = make_simple_vector(sc, len);
    normal_vector_fill(v, fill);
    return v;
  });
}

/* A host's shape of a vector of len elements: rank (argument rank_arg) up to
 * make-vector's limit and at least 1, and rank sizes (the next argument),
 * none negative, whose product is len, so that an index the shape allows
 * stays inside the elements. */
static void check_host_dims(zv_scheme *sc, const char *caller, zv_int rank_arg, zv_int len, zv_int rank,
                            const zv_int *dims) {
  check_vector_rank(sc, caller, rank_arg, rank);
  if (rank < 1) out_of_range_error_nr(sc, text(sc, caller), rank_arg, make_integer(sc, rank), text(sc, "it is less than 1"));
  zv_int product = 1;
  bool overflow = false;
  // For a len of 6, sizes 2 and 3 take the product from 1 to 2 to 6 and pass; 2 and 4 end at 8 and
  // are refused. The overflow flag is kept once set, because a wrapped product could match len by
  // chance. Sizes 2^32, 2^32 and 0 are refused for the same reason, although their true product is
  // 0.
  for (zv_int i = 0; i < rank; i++) {
    if (dims[i] < 0) out_of_range_error_nr(sc, text(sc, caller), rank_arg + 1, make_integer(sc, dims[i]), its_negative_string);
    overflow |= __builtin_mul_overflow(product, dims[i], &product);
  }
  if (overflow || product != len)
    out_of_range_error_nr(sc, text(sc, caller), 1, make_integer(sc, len),
                          text(sc, "it is not the product of the dimensions"));
}

/* The four makers share the length check of make-vector, and its limit on
 * the number of dimensions. */
static zv_pointer make_host_vector(zv_scheme *sc, const char *caller, int32_t typ, zv_int len, zv_int rank,
                                   const zv_int *dims) {
  // Null dims ask for a plain one-dimensional vector, and rank is then ignored.
  return guard_entry(sc, [=] {
    if (dims) check_host_dims(sc, caller, 3, len, rank, dims);
    return make_any_vector(sc, typ, len, rank, dims);
  });
}
zv_pointer zv_make_normal_vector(zv_scheme *sc, zv_int len, zv_int rank, zv_int *dims) {
  return make_host_vector(sc, "zv_make_normal_vector", T_VECTOR, len, rank, dims);
}
zv_pointer zv_make_int_vector(zv_scheme *sc, zv_int len, zv_int rank, zv_int *dims) {
  return make_host_vector(sc, "zv_make_int_vector", T_INT_VECTOR, len, rank, dims);
}
zv_pointer zv_make_float_vector(zv_scheme *sc, zv_int len, zv_int rank, zv_int *dims) {
  return make_host_vector(sc, "zv_make_float_vector", T_FLOAT_VECTOR, len, rank, dims);
}
zv_pointer zv_make_byte_vector(zv_scheme *sc, zv_int len, zv_int rank, zv_int *dims) {
  return make_host_vector(sc, "zv_make_byte_vector", T_BYTE_VECTOR, len, rank, dims);
}

/* A float-vector over the host's array of len doubles. */
static zv_pointer wrap_float_vector(zv_scheme *sc, zv_int len, zv_double *data, zv_int rank, zv_int *dims,
                                    bool free_data) {
  // The block made here has no data of its own: elements points straight at the host's array.
  // Unless free_data hands the array over, the host must keep it alive as long as the vector is in
  // use.
  zv_pointer v = new_cell(sc, T_FLOAT_VECTOR | T_SAFE_PROCEDURE);
  v->object.vector.length = 0;
  v->object.vector.elements.floats = nullptr;
  v->object.vector.block = nullptr;
  block_t *b = mallocate_vector(sc, 0);
  v->object.vector.block = b;
  v->object.vector.vget = float_vector_getter;
  v->object.vector.setv.vset = float_vector_setter;
  // A record is attached even without dims, because needs_free is kept there. In that case the
  // count is 1 and make_vdims never reads the size passed to it.
  b->ex.ex_info = dims ? make_vdims(sc, free_data, rank, dims) : make_vdims(sc, free_data, 1, &len);
  v->object.vector.elements.floats = data;
  v->object.vector.length = len;
  // Since a wrapper always has a dimension record, it goes on the multivectors list whatever its
  // rank.
  add_to_gc_list(sc->multivectors, v);
  return v;
}

zv_pointer zv_make_float_vector_wrapper(zv_scheme *sc, zv_int len, zv_double *data, zv_int rank, zv_int *dims,
                                        bool free_data) {
  return guard_entry(sc, [=] {
    // Wrapping bypasses make_vector_1 and its length check, so the check is made here.
    check_vector_length(sc, len);
    if (dims) check_host_dims(sc, "zv_make_float_vector_wrapper", 4, len, rank, dims);
    return wrap_float_vector(sc, len, data, rank, dims, free_data);
  });
}

/* A negative index, which the host must not pass, is refused too rather than
 * read or written outside the elements: the error's result, or null for an
 * index inside. */
static zv_pointer refuse_host_index(zv_scheme *sc, zv_pointer caller, zv_pointer vec, zv_int index) {
  // For an empty vector even index 0 lands here and is reported as too large; -1 passes this test
  // and is caught by the next one.
  if (index >= vector_length(vec))
    return out_of_range_error_nr(sc, caller, 2, make_integer(sc, index), its_too_large_string);
  if (index < 0) return out_of_range_error_nr(sc, caller, 2, make_integer(sc, index), its_negative_string);
  return nullptr;
}

zv_pointer zv_vector_ref(zv_scheme *sc, zv_pointer vec, zv_int index) {
  return guard_entry(sc, [=] {
    zv_pointer refused = refuse_host_index(sc, sc->vector_ref_symbol, vec, index);
    // The getter depends on the kind, so an int or float element comes back as a Scheme number
    // made for this read.
    return refused ? refused : vector_getter(vec)(sc, vec, index);
  });
}

zv_pointer zv_vector_set(zv_scheme *sc, zv_pointer vec, zv_int index, zv_pointer a) {
  return guard_entry(sc, [=] {
    zv_pointer refused = refuse_host_index(sc, sc->vector_set_symbol, vec, index);
    return refused ? refused : vector_store(sc, vec, index, a);
  });
}

// These hand out the storage itself, not a copy, so writes through the pointer change the vector
// without any typer or kind check. The pointer is of use only while the vector is alive.
zv_pointer *zv_vector_elements(zv_pointer vec) { return vector_elements(vec); }
zv_int *zv_int_vector_elements(zv_pointer vec) { return int_vector_ints(vec); }
zv_double *zv_float_vector_elements(zv_pointer vec) { return float_vector_floats(vec); }
uint8_t *zv_byte_vector_elements(zv_pointer vec) { return byte_vector_bytes(vec); }
// From here on the direct accessors test neither the kind of vec nor the index: the caller must
// pass a vector of the matching kind and an index from 0 to length - 1.
zv_int zv_int_vector_ref(zv_pointer vec, zv_int index) { return int_vector_ints(vec)[index]; }
zv_int zv_int_vector_set(zv_pointer vec, zv_int index, zv_int value) { return int_vector_ints(vec)[index] = value; }
zv_double zv_float_vector_ref(zv_pointer vec, zv_int index) { return float_vector_floats(vec)[index]; }
zv_double zv_float_vector_set(zv_pointer vec, zv_int index, zv_double value) {
  return float_vector_floats(vec)[index] = value;
}
uint8_t zv_byte_vector_ref(zv_pointer vec, zv_int index) { return byte_vector_bytes(vec)[index]; }
uint8_t zv_byte_vector_set(zv_pointer vec, zv_int index, uint8_t value) { return byte_vector_bytes(vec)[index] = value; }

zv_pointer zv_vector_copy(zv_scheme *sc, zv_pointer vect) { return zv_vector_copy_1(sc, vect); }

} // extern "C"

/* Elements start .. end-1 of vec as a new list, built from the back in sc->v
 * while vec is held by a protection frame. */
zv_pointer vector_range_to_list(zv_scheme *sc, zv_pointer vec, zv_int start, zv_int end) {
  // An empty or reversed range gives the empty list.
  if (end <= start) return sc->nil;
  // This asks for one cell per pair before the building starts; cells that the getters make for
  // number elements come on top of that.
  check_free_heap_size(sc, end - start);
  check_stack_size(sc);
  sc->v = sc->nil;
  gc_protect_via_stack(sc, vec);
  if (is_normal_vector(vec))
    for (zv_int i = end - 1; i >= start; i--) sc->v = cons(sc, vector_elements(vec)[i], sc->v);
  else
    for (zv_int i = end - 1; i >= start; i--) {
      /* the pair first, so that the new element cell is reachable at once */
      sc->v = cons(sc, sc->nil, sc->v);
      set_car(sc->v, vector_getter(vec)(sc, vec, i));
    }
  gc_unprotect_via_stack(sc);
  // sc->v is reset so that it does not keep the list alive. From then on nothing here protects the
  // result, and the caller must hold it before allocating.
  zv_pointer result = sc->v;
  sc->v = sc->nil;
  return result;
}

extern "C" zv_pointer zv_vector_to_list(zv_scheme *sc, zv_pointer vect) {
  return vector_range_to_list(sc, vect, 0, vector_length(vect));
}
