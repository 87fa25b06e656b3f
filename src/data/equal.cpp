/* Equality: the scalar entries of the equals and equivalents tables, the
 * vector kernels, the structural walk that compares pairs, normal vectors and
 * C pointers without recursing on the machine stack, the content comparison
 * of hash tables, lets, closures, iterators and C objects, the tables
 * themselves, and eq?/eqv?/equal?/equivalent? as C functions and built-ins. */
#include "data/equal.h"

#include <math.h>
#include <string.h>

#include "core/blocks.h"
#include "core/c_object_record.h"
#include "core/gc.h"
#include "core/heap.h"
#include "core/lets.h"
#include "core/protect.h"
#include "core/scratch.h"
#include "core/stacks.h"
#include "data/hash_tables.h"
#include "data/lists.h"
#include "data/numbers.h"
#include "data/sequences.h"
#include "data/string_ops.h"
#include "data/strings.h"
#include "io/ports.h"
#include "io/printer.h"

/* ---- numbers ---- */

static inline bool is_number_type(uint8_t t) { return t >= T_INTEGER && t <= T_COMPLEX; }

bool numbers_are_eqv(zv_pointer a, zv_pointer b) {
  if (type(a) != type(b)) return false;
  switch (type(a)) {
  case T_INTEGER: return integer(a) == integer(b);
  case T_RATIO: return numerator(a) == numerator(b) && denominator(a) == denominator(b);
  case T_REAL: return !isnan(real(a)) && real(a) == real(b);
  case T_COMPLEX:
    return !isnan(real_part(a)) && !isnan(imag_part(a)) && real_part(a) == real_part(b) &&
           imag_part(a) == imag_part(b);
  default: return false;
  }
}

bool floats_are_equivalent(zv_scheme *sc, zv_double a, zv_double b) {
  return a == b || fabs(a - b) <= sc->equivalent_float_epsilon || (isnan(a) && isnan(b));
}

/* An imaginary part small enough to ignore (a NaN never is). */
static inline bool negligible(zv_scheme *sc, zv_double i) { return fabs(i) <= sc->equivalent_float_epsilon; }

/* The value of an integer, ratio or real as a double. */
static inline zv_double small_real_to_double(zv_pointer p) {
  switch (type(p)) {
  case T_INTEGER: return (zv_double)integer(p);
  case T_RATIO: return rational_to_double(p);
  default: return real(p);
  }
}

static bool integer_equal(zv_scheme *, zv_pointer x, zv_pointer y, shared_info_t *) {
  return is_t_integer(y) && integer(x) == integer(y);
}

static bool fraction_equal(zv_scheme *, zv_pointer x, zv_pointer y, shared_info_t *) {
  return is_t_ratio(y) && numerator(x) == numerator(y) && denominator(x) == denominator(y);
}

static bool real_equal(zv_scheme *, zv_pointer x, zv_pointer y, shared_info_t *) {
  return is_t_real(y) && real(x) == real(y);
}

static bool complex_equal(zv_scheme *, zv_pointer x, zv_pointer y, shared_info_t *) {
  return is_t_complex(y) && real_part(x) == real_part(y) && imag_part(x) == imag_part(y);
}

/* A real-valued x (as the double xd) against any y. */
static bool real_value_equivalent(zv_scheme *sc, zv_double xd, zv_pointer y) {
  switch (type(y)) {
  case T_INTEGER:
  case T_RATIO:
  case T_REAL: return floats_are_equivalent(sc, xd, small_real_to_double(y));
  case T_COMPLEX: return negligible(sc, imag_part(y)) && floats_are_equivalent(sc, xd, real_part(y));
  default: return false;
  }
}

/* Two integers compare exactly: converting both to doubles could make
 * distinct large integers meet. */
static bool integer_equivalent(zv_scheme *sc, zv_pointer x, zv_pointer y, shared_info_t *) {
  if (is_t_integer(y)) return integer(x) == integer(y);
  return real_value_equivalent(sc, (zv_double)integer(x), y);
}

static bool fraction_equivalent(zv_scheme *sc, zv_pointer x, zv_pointer y, shared_info_t *) {
  return real_value_equivalent(sc, rational_to_double(x), y);
}

static bool real_equivalent(zv_scheme *sc, zv_pointer x, zv_pointer y, shared_info_t *) {
  return real_value_equivalent(sc, real(x), y);
}

static bool complex_equivalent(zv_scheme *sc, zv_pointer x, zv_pointer y, shared_info_t *) {
  switch (type(y)) {
  case T_INTEGER:
  case T_RATIO:
  case T_REAL:
    return floats_are_equivalent(sc, real_part(x), small_real_to_double(y)) && negligible(sc, imag_part(x));
  case T_COMPLEX:
    return floats_are_equivalent(sc, real_part(x), real_part(y)) &&
           floats_are_equivalent(sc, imag_part(x), imag_part(y));
  default: return false;
  }
}

/* ---- other scalars ---- */

static bool eq_equal(zv_scheme *, zv_pointer x, zv_pointer y, shared_info_t *) { return x == y; }

static bool unspecified_equal(zv_scheme *, zv_pointer, zv_pointer y, shared_info_t *) {
  return type(y) == T_UNSPECIFIED;
}

static bool undefined_equal(zv_scheme *, zv_pointer x, zv_pointer y, shared_info_t *) {
  if (x == y) return true;
  if (type(y) != T_UNDEFINED || x->object.undef.len != y->object.undef.len) return false;
  const char *nx = x->object.undef.name, *ny = y->object.undef.name;
  if (!nx || !ny) return nx == ny;
  return strcmp(nx, ny) == 0;
}

static bool string_equal(zv_scheme *, zv_pointer x, zv_pointer y, shared_info_t *) {
  return is_string(y) && scheme_strings_are_equal(x, y);
}

static bool syntax_equal(zv_scheme *, zv_pointer x, zv_pointer y, shared_info_t *) {
  return type(y) == T_SYNTAX && x->object.syn.symbol == y->object.syn.symbol;
}

static bool port_equal(zv_scheme *, zv_pointer x, zv_pointer y, shared_info_t *) { return x == y; }

static bool rng_equal(zv_scheme *, zv_pointer x, zv_pointer y, shared_info_t *) {
  return x == y || (type(y) == T_RANDOM_STATE && x->object.rng.seed == y->object.rng.seed &&
                    x->object.rng.carry == y->object.rng.carry);
}

/* The syntax cell that a symbol's global binding holds, or null. */
static zv_pointer global_syntax_value(zv_pointer sym) {
  zv_pointer slot = global_slot(sym);
  if (!is_slot(slot)) return nullptr;
  zv_pointer v = slot_value(slot);
  return (type(v) == T_SYNTAX) ? v : nullptr;
}

/* A symbol is equivalent to another whose global value is the same syntax. */
static bool symbol_equivalent(zv_scheme *, zv_pointer x, zv_pointer y, shared_info_t *) {
  if (x == y) return true;
  if (!is_symbol(y) || is_keyword(y)) return false;
  zv_pointer sx = global_syntax_value(x), sy = global_syntax_value(y);
  return sx && sy && sx->object.syn.symbol == sy->object.syn.symbol;
}

static bool port_equivalent(zv_scheme *, zv_pointer x, zv_pointer y, shared_info_t *) {
  if (x == y) return true;
  if (type(x) != type(y)) return false;
  if (port_is_closed(x)) return port_is_closed(y);
  if (port_is_closed(y)) return false;
  if (port_type(x) != port_type(y)) return false;
  switch (port_type(x)) {
  case STRING_PORT: {
    if (port_position(x) != port_position(y) || port_data_size(x) != port_data_size(y)) return false;
    zv_int n = is_input_port(x) ? port_data_size(x) : port_position(x);
    return n <= 0 || memcmp(port_data(x), port_data(y), size_t(n)) == 0;
  }
  case FILE_PORT: {
    if (is_output_port(x) || port_position(x) != port_position(y)) return false;
    /* a name of y that begins with x's whole name matches */
    zv_int n = port_filename(x) ? port_filename_length(x) : 0;
    if (n <= 0) return true;
    return port_filename(y) && strncmp(port_filename(x), port_filename(y), size_t(n)) == 0;
  }
  case FUNCTION_PORT:
    return is_input_port(x) ? port_port(x)->input_function == port_port(y)->input_function
                            : port_port(x)->output_function == port_port(y)->output_function;
  default: return false;
  }
}

/* ---- the method of an open second object under equivalent? ---- */

/* y's equivalent? method applied to (y x), when y has one: 1 or 0 for its
 * verdict (anything but #f is true); -1 when y has no such method. */
static int equivalent_method_verdict(zv_scheme *sc, zv_pointer y, zv_pointer x) {
  if (!has_methods(y) || !sc->has_openlets) return -1;
  zv_pointer func = find_method(sc, find_let(sc, y), sc->is_equivalent_symbol);
  if (func == sc->undefined) return -1;
  return apply_method(sc, func, sc->is_equivalent_symbol, set_plist_2(sc, y, x)) != sc->F;
}

/* ---- vector kernels ---- */

static inline zv_int vlen(zv_pointer v) { return v->object.vector.length; }

bool vector_rank_match(zv_pointer x, zv_pointer y) {
  zv_int rank = vector_rank(x);
  if (rank == 1) return vector_rank(y) == 1;
  if (vector_rank(y) != rank) return false;
  const zv_int *dx = vector_dimension_sizes(x), *dy = vector_dimension_sizes(y);
  for (zv_int i = 0; i < rank; i++)
    if (dx[i] != dy[i]) return false;
  return true;
}

/* Eight integers per step while eight remain. */
static bool iv_meq(const zv_int *ex, const zv_int *ey, zv_int len) {
  zv_int i = 0;
  for (; i + 8 <= len; i += 8)
    if (ex[i] != ey[i] || ex[i + 1] != ey[i + 1] || ex[i + 2] != ey[i + 2] || ex[i + 3] != ey[i + 3] ||
        ex[i + 4] != ey[i + 4] || ex[i + 5] != ey[i + 5] || ex[i + 6] != ey[i + 6] || ex[i + 7] != ey[i + 7])
      return false;
  for (; i < len; i++)
    if (ex[i] != ey[i]) return false;
  return true;
}

/* x a byte vector, y an int vector: the same length, each byte (0 .. 255)
 * equal to the integer at its index. */
static bool biv_meq(zv_pointer x, zv_pointer y) {
  zv_int len = vlen(x);
  if (len != vlen(y)) return false;
  const uint8_t *bx = x->object.vector.elements.bytes;
  const zv_int *iy = y->object.vector.elements.ints;
  for (zv_int i = 0; i < len; i++)
    if ((zv_int)bx[i] != iy[i]) return false;
  return true;
}

static bool byte_vector_equal_1(zv_pointer x, zv_pointer y) {
  zv_int len = vlen(x);
  return len <= 0 || memcmp(x->object.vector.elements.bytes, y->object.vector.elements.bytes, size_t(len)) == 0;
}

/* Element i as a cell: a normal vector's element, a new integer or real for
 * int and float vectors, a small integer for a byte vector. */
static zv_pointer element_cell(zv_scheme *sc, zv_pointer v, zv_int i) {
  switch (type(v)) {
  case T_INT_VECTOR: return make_integer(sc, v->object.vector.elements.ints[i]);
  case T_FLOAT_VECTOR: return make_real(sc, v->object.vector.elements.floats[i]);
  case T_BYTE_VECTOR: return small_ints[v->object.vector.elements.bytes[i]];
  default: return v->object.vector.elements.objects[i];
  }
}

/* Two vectors of different kinds and the same length (above 0), element by
 * element as cells, each pair compared with no record. x's element stays
 * in a protection frame while y's is made. */
template <bool EQUIV> static bool mixed_vectors_match(zv_scheme *sc, zv_pointer x, zv_pointer y) {
  uint8_t tx = type(x), ty = type(y);
  if (tx == T_INT_VECTOR && ty == T_BYTE_VECTOR) return biv_meq(y, x);
  if (tx == T_BYTE_VECTOR && ty == T_INT_VECTOR) return biv_meq(x, y);
  check_stack_size(sc);
  gc_protect_via_stack(sc, sc->nil);
  int64_t loc = stack_depth(sc) - FRAME_WORDS + 2; /* the frame's args word */
  bool result = true;
  for (zv_int i = 0; i < vlen(x) && i < vlen(y); i++) {
    zv_pointer ex = element_cell(sc, x, i);
    sc->stack_start[loc] = ex;
    zv_pointer ey = element_cell(sc, y, i);
    if (!(EQUIV ? is_equivalent_1(sc, ex, ey, nullptr) : is_equal_1(sc, ex, ey, nullptr))) {
      result = false;
      break;
    }
  }
  sc->stack_end = sc->stack_start + loc - 2;
  return result;
}

/* vector_equal's tests before the element comparison of two vectors of the
 * same kind: 0 or 1 when they settle it, -1 when the elements decide. */
static int vector_equal_prelude(zv_scheme *sc, zv_pointer x, zv_pointer y) {
  if (!is_any_vector(y)) return 0;
  if (x == y) return 1;
  if (vlen(x) != vlen(y) || !vector_rank_match(x, y)) return 0;
  if (vlen(x) == 0) return 1;
  if (type(x) != type(y)) return mixed_vectors_match<false>(sc, x, y);
  return -1;
}

/* The same for vector_equivalent: an empty vector of any shape matches
 * another empty one, and a non-vector y may answer through its method. */
static int vector_equivalent_prelude(zv_scheme *sc, zv_pointer x, zv_pointer y) {
  if (x == y) return 1;
  if (!is_any_vector(y)) {
    int verdict = equivalent_method_verdict(sc, y, x);
    return (verdict < 0) ? 0 : verdict;
  }
  if (vlen(x) != vlen(y)) return 0;
  if (vlen(x) == 0) return 1;
  if (!vector_rank_match(x, y)) return 0;
  if (type(x) != type(y)) return mixed_vectors_match<true>(sc, x, y);
  return -1;
}

/* Same-kind comparison of two uniform vectors (int, float or byte) of equal length. */
static bool typed_elements_equal(zv_pointer x, zv_pointer y) {
  zv_int len = vlen(x);
  switch (type(x)) {
  case T_INT_VECTOR: return iv_meq(x->object.vector.elements.ints, y->object.vector.elements.ints, len);
  case T_BYTE_VECTOR: return byte_vector_equal_1(x, y);
  default: {
    /* a NaN is equal to nothing here; x == y was settled before */
    const zv_double *fx = x->object.vector.elements.floats, *fy = y->object.vector.elements.floats;
    for (zv_int i = 0; i < len; i++)
      if (isnan(fx[i]) || fx[i] != fy[i]) return false;
    return true;
  }
  }
}

static bool typed_elements_equivalent(zv_scheme *sc, zv_pointer x, zv_pointer y) {
  if (type(x) != T_FLOAT_VECTOR) return typed_elements_equal(x, y);
  const zv_double *fx = x->object.vector.elements.floats, *fy = y->object.vector.elements.floats;
  zv_int len = vlen(x);
  for (zv_int i = 0; i < len; i++)
    if (!floats_are_equivalent(sc, fx[i], fy[i])) return false;
  return true;
}

/* ---- the shared-structure protocol ---- */

/* Appends x with number ref and flags it as listed. */
static inline void add_shared_ref(shared_info_t *ci, zv_pointer x, int32_t ref) {
  add_shared_info_entry(ci, x, ref);
  set_collected(x);
}

/* Every cell recorded under `from` is now recorded under `to`. */
static void merge_shared_refs(shared_info_t *ci, int32_t from, int32_t to) {
  for (int32_t i = 0; i < ci->top; i++)
    if (ci->refs[i] == from) ci->refs[i] = to;
}

/* A cell that carries `collected` but is not in the record (a flag left by
 * an earlier walk) counts as unrecorded. When x and y were matched in two
 * different classes, the classes become one: the contents are compared this
 * once more, and any later meeting of the two is settled at once, which
 * keeps every walk finite. */
bool equal_ref(zv_scheme *, zv_pointer x, zv_pointer y, shared_info_t *ci) {
  int32_t ref_x = is_collected(x) ? peek_shared_ref_1(ci, x) : 0;
  int32_t ref_y = is_collected(y) ? peek_shared_ref_1(ci, y) : 0;
  if (ref_x != 0) {
    if (ref_y == ref_x) return true;
    if (ref_y != 0)
      merge_shared_refs(ci, ref_y, ref_x);
    else
      add_shared_ref(ci, y, ref_x);
    return false;
  }
  if (ref_y != 0) {
    add_shared_ref(ci, x, ref_y);
    return false;
  }
  if (ci->top >= ci->size2) enlarge_shared_info(ci);
  int32_t ref = ++ci->ref;
  add_shared_ref(ci, x, ref);
  add_shared_ref(ci, y, ref);
  return false;
}

/* ---- the structural walk ----
 * Pairs, normal vectors and C pointers are compared by one loop over an
 * explicit stack of frames: a pair frame walks along the cdrs, a vector frame
 * along the indexes, a C-pointer frame over its type and info; each element
 * that is itself such a container pushes a frame instead of recursing. The
 * first mismatch ends the whole walk, since every container is equal only
 * when all of its parts are. The first frames live in the walk itself; a
 * deeper walk moves them to a block owned by a byte-vector cell, protected
 * on the evaluation stack, so that an error leaving the walk (from a method)
 * leaves the block to the collector. */

namespace {

enum walk_result : uint8_t { WALK_FALSE = 0, WALK_TRUE = 1, WALK_PUSHED = 2 };

enum frame_state : uint8_t {
  PAIR_FIRST,        /* the cars of a and b come next */
  PAIR_AFTER_FIRST,  /* the first cars matched: step to the cdrs */
  PAIR_AFTER_CAR,    /* the cars of the current pairs matched */
  PAIR_AFTER_TAIL,   /* the final cdrs matched */
  VECTOR_ELEMENTS,   /* element `index` comes next */
  C_POINTER_TYPE,    /* the type cells come next */
  C_POINTER_INFO,    /* the info cells come next */
  FRAME_DONE
};

struct walk_frame {
  zv_pointer a, b;   /* the current pairs, the vectors or the C pointers */
  zv_int index;      /* vector frames: the next element */
  frame_state state;
  bool child_ci;     /* the parts are compared with the record */
  bool simple;       /* vector frames: a carries simple-elements */
};
static_assert(sizeof(walk_frame) == 32, "a walk frame is four words");

constexpr int64_t INLINE_WALK_FRAMES = 32;

struct walk_t {
  zv_scheme *sc;
  shared_info_t *ci;     /* the record once one is given or taken */
  walk_frame *frames;
  int64_t top, cap;
  zv_pointer holder;     /* the cell owning `block`, or null */
  block_t *block;
  int64_t holder_depth;  /* stack depth before the holder's protection frame */
  walk_frame inline_frames[INLINE_WALK_FRAMES];
};

void walk_init(walk_t *w, zv_scheme *sc, shared_info_t *ci) {
  w->sc = sc;
  w->ci = ci;
  w->frames = w->inline_frames;
  w->top = 0;
  w->cap = INLINE_WALK_FRAMES;
  w->holder = nullptr;
  w->block = nullptr;
  w->holder_depth = 0;
}

void walk_release(walk_t *w) {
  if (!w->holder) return;
  zv_scheme *sc = w->sc;
  liberate(sc, w->block);
  w->holder->object.vector.block = nullptr;
  sc->stack_end = sc->stack_start + w->holder_depth;
  w->holder = nullptr;
}

/* Doubles the frame stack; the first growth moves it out of the walk. */
__attribute__((noinline)) void walk_grow(walk_t *w) {
  zv_scheme *sc = w->sc;
  size_t bytes = size_t(w->cap) * 2 * sizeof(walk_frame);
  if (!w->holder) {
    check_stack_size(sc);
    zv_pointer holder = new_cell(sc, T_BYTE_VECTOR);
    holder->object.vector.length = 0;
    holder->object.vector.elements.bytes = nullptr;
    holder->object.vector.block = nullptr;
    holder->object.vector.vget = nullptr;
    holder->object.vector.setv.vset = nullptr;
    w->holder_depth = stack_depth(sc);
    gc_protect_via_stack(sc, holder);
    w->holder = holder;
    add_to_gc_list(sc->vectors, holder);
    block_t *b = mallocate(sc, bytes);
    memcpy(b->dx.data, w->inline_frames, sizeof(w->inline_frames));
    holder->object.vector.block = b;
    w->block = b;
  } else {
    w->block = reallocate(sc, w->block, bytes);
    w->holder->object.vector.block = w->block;
  }
  w->frames = (walk_frame *)w->block->dx.data;
  w->cap *= 2;
}

inline void walk_push(walk_t *w, zv_pointer a, zv_pointer b, frame_state state, bool child_ci, bool simple) {
  if (w->top == w->cap) walk_grow(w);
  walk_frame *f = &w->frames[w->top++];
  f->a = a;
  f->b = b;
  f->index = 0;
  f->state = state;
  f->child_ci = child_ci;
  f->simple = simple;
}

/* A fresh record for a container met without one. */
inline void take_record(walk_t *w) { w->ci = new_shared_info(w->sc); }

/* Compares a with b: settles it, or pushes a frame whose parts decide.
 * has_ci: a record is in use for a; stale_simple: a is the element of a
 * vector flagged simple-elements, so its own flag is not trusted either. */
template <bool EQUIV> walk_result walk_node(walk_t *w, zv_pointer a, zv_pointer b, bool has_ci, bool stale_simple) {
  zv_scheme *sc = w->sc;
  switch (type(a)) {
  case T_PAIR:
    if (a == b) return WALK_TRUE;
    if (!is_pair(b)) {
      if (!EQUIV) return WALK_FALSE;
      return (equivalent_method_verdict(sc, b, a) > 0) ? WALK_TRUE : WALK_FALSE;
    }
    if (!has_ci)
      take_record(w);
    else if (equal_ref(sc, a, b, w->ci))
      return WALK_TRUE;
    walk_push(w, a, b, PAIR_FIRST, true, false);
    return WALK_PUSHED;

  case T_VECTOR: {
    int settled = EQUIV ? vector_equivalent_prelude(sc, a, b) : vector_equal_prelude(sc, a, b);
    if (settled >= 0) return settled ? WALK_TRUE : WALK_FALSE;
    if (has_flag(a, T_SIMPLE_ELEMENTS) && !stale_simple) {
      walk_push(w, a, b, VECTOR_ELEMENTS, has_ci, true);
      return WALK_PUSHED;
    }
    if (!has_ci)
      take_record(w);
    else if (equal_ref(sc, a, b, w->ci))
      return WALK_TRUE;
    walk_push(w, a, b, VECTOR_ELEMENTS, true, false);
    return WALK_PUSHED;
  }

  case T_C_POINTER: {
    if (a == b) return WALK_TRUE;
    if (type(b) != T_C_POINTER || a->object.cptr.c_pointer != b->object.cptr.c_pointer) return WALK_FALSE;
    if (a->object.cptr.c_type == b->object.cptr.c_type && a->object.cptr.info == b->object.cptr.info)
      return WALK_TRUE;
    /* the type and info cells may lead back here: recorded like a container */
    if (!has_ci)
      take_record(w);
    else if (equal_ref(sc, a, b, w->ci))
      return WALK_TRUE;
    walk_push(w, a, b, C_POINTER_TYPE, true, false);
    return WALK_PUSHED;
  }

  default: {
    shared_info_t *ci = has_ci ? w->ci : nullptr;
    bool same = EQUIV ? is_equivalent_1(sc, a, b, ci) : is_equal_1(sc, a, b, ci);
    return same ? WALK_TRUE : WALK_FALSE;
  }
  }
}

enum parts_t : uint8_t { PARTS_NEXT, PARTS_DONE, PARTS_MISMATCH };

/* The next two cells that the top frame f compares (PARTS_NEXT); PARTS_DONE
 * when every part has matched. */
parts_t next_parts(walk_t *w, walk_frame *f, zv_pointer *ca, zv_pointer *cb) {
  switch (f->state) {
  case PAIR_FIRST:
    f->state = PAIR_AFTER_FIRST;
    *ca = car(f->a);
    *cb = car(f->b);
    return PARTS_NEXT;
  case PAIR_AFTER_CAR:
    if (equal_ref(w->sc, f->a, f->b, w->ci)) return PARTS_DONE;
    [[fallthrough]];
  case PAIR_AFTER_FIRST:
    f->a = cdr(f->a);
    f->b = cdr(f->b);
    if (is_pair(f->a) && is_pair(f->b)) {
      f->state = PAIR_AFTER_CAR;
      *ca = car(f->a);
      *cb = car(f->b);
      return PARTS_NEXT;
    }
    /* a dotted tail, or () against a longer list */
    if (f->a == f->b) return PARTS_DONE;
    f->state = PAIR_AFTER_TAIL;
    *ca = f->a;
    *cb = f->b;
    return PARTS_NEXT;
  case VECTOR_ELEMENTS: {
    zv_int i = f->index;
    /* the lengths are read again: a method may have changed the vectors */
    if (i >= vlen(f->a) || i >= vlen(f->b)) return (vlen(f->a) == vlen(f->b)) ? PARTS_DONE : PARTS_MISMATCH;
    f->index = i + 1;
    *ca = f->a->object.vector.elements.objects[i];
    *cb = f->b->object.vector.elements.objects[i];
    return PARTS_NEXT;
  }
  case C_POINTER_TYPE:
    f->state = C_POINTER_INFO;
    if (f->a->object.cptr.c_type != f->b->object.cptr.c_type) {
      *ca = f->a->object.cptr.c_type;
      *cb = f->b->object.cptr.c_type;
      return PARTS_NEXT;
    }
    [[fallthrough]];
  case C_POINTER_INFO:
    f->state = FRAME_DONE;
    if (f->a->object.cptr.info != f->b->object.cptr.info) {
      *ca = f->a->object.cptr.info;
      *cb = f->b->object.cptr.info;
      return PARTS_NEXT;
    }
    return PARTS_DONE;
  default: return PARTS_DONE;
  }
}

inline bool is_walked_type(zv_pointer p) { return is_pair(p) || type(p) == T_VECTOR || type(p) == T_C_POINTER; }

/* equal? (equivalent?) of x and y, where x is a pair, a normal vector or a
 * C pointer; ci is the caller's record or null. */
template <bool EQUIV> bool walk(zv_scheme *sc, zv_pointer x, zv_pointer y, shared_info_t *ci) {
  walk_t w;
  walk_init(&w, sc, ci);
  walk_result r = walk_node<EQUIV>(&w, x, y, ci != nullptr, false);
  if (r != WALK_PUSHED) return r == WALK_TRUE;
  while (true) {
    walk_frame *f = &w.frames[w.top - 1];
    zv_pointer ca, cb;
    parts_t next = next_parts(&w, f, &ca, &cb);
    if (next == PARTS_MISMATCH) {
      walk_release(&w);
      return false;
    }
    if (next == PARTS_DONE) {
      if (--w.top == 0) break;
      continue;
    }
    bool child_ci = f->child_ci, stale_simple = false;
    if (f->simple && is_walked_type(ca)) {
      /* a container inside a vector flagged as holding none: compare it
       * through the record, so that the walk stays finite */
      if (!w.ci) take_record(&w);
      child_ci = stale_simple = true;
    }
    if (walk_node<EQUIV>(&w, ca, cb, child_ci, stale_simple) == WALK_FALSE) {
      walk_release(&w);
      return false;
    }
  }
  walk_release(&w);
  return true;
}

} // namespace

/* ---- structural table entries ---- */

static bool pair_equal(zv_scheme *sc, zv_pointer x, zv_pointer y, shared_info_t *ci) {
  return walk<false>(sc, x, y, ci);
}

static bool pair_equivalent(zv_scheme *sc, zv_pointer x, zv_pointer y, shared_info_t *ci) {
  return walk<true>(sc, x, y, ci);
}

/* x a normal vector, or a uniform vector whose y is of another kind. */
static bool vector_equal(zv_scheme *sc, zv_pointer x, zv_pointer y, shared_info_t *ci) {
  if (type(x) == T_VECTOR) return walk<false>(sc, x, y, ci);
  int settled = vector_equal_prelude(sc, x, y);
  return (settled >= 0) ? settled != 0 : typed_elements_equal(x, y);
}

/* int_vector_equal, float_vector_equal and byte_vector_equal. */
static bool uniform_vector_equal(zv_scheme *sc, zv_pointer x, zv_pointer y, shared_info_t *ci) {
  if (type(y) != type(x)) return vector_equal(sc, x, y, ci);
  if (x == y) return true;
  if (vlen(x) != vlen(y) || !vector_rank_match(x, y)) return false;
  return vlen(x) == 0 || typed_elements_equal(x, y);
}

static bool vector_equivalent(zv_scheme *sc, zv_pointer x, zv_pointer y, shared_info_t *ci) {
  if (type(x) == T_VECTOR) return walk<true>(sc, x, y, ci);
  int settled = vector_equivalent_prelude(sc, x, y);
  return (settled >= 0) ? settled != 0 : typed_elements_equivalent(sc, x, y);
}

static bool c_pointer_equal(zv_scheme *sc, zv_pointer x, zv_pointer y, shared_info_t *ci) {
  return walk<false>(sc, x, y, ci);
}

static bool c_pointer_equivalent(zv_scheme *sc, zv_pointer x, zv_pointer y, shared_info_t *ci) {
  return walk<true>(sc, x, y, ci);
}

/* ---- hash tables, lets, closures, iterators and C objects ----
 * Containers compared by content rather than position: tables entry by
 * entry, lets binding by binding, iterators by sequence and position, C
 * objects through their type's functions. Each takes part in the record
 * protocol above, so contents that lead back to the containers stay finite. */

static inline bool eqf(zv_scheme *sc, bool equivalent, zv_pointer x, zv_pointer y, shared_info_t *ci) {
  return equivalent ? is_equivalent_1(sc, x, y, ci) : is_equal_1(sc, x, y, ci);
}

/* The entry of y whose stored raw hash is key's under y's mapper and whose
 * key is eqf-equal to key (y's key first), or null. */
static hash_entry_t *find_entry_by_mapper(zv_scheme *sc, zv_pointer y, zv_pointer key, shared_info_t *ci,
                                          bool equivalent) {
  zv_int raw = hash_table_mapper(y)[type(key)](sc, y, key);
  for (hash_entry_t *e = hash_table_elements(y)[raw & hash_table_mask(y)]; e; e = hash_entry_next(e))
    if (hash_entry_raw_hash(e) == raw && eqf(sc, equivalent, hash_entry_key(e), key, ci)) return e;
  return nullptr;
}

/* Same entry count, and every key of x found in y with an eqf value. Tables
 * keyed by equal? or equivalent? are searched through y's mapper rather than
 * its checker, so that the key comparison shares this walk's record. */
static bool hash_table_equal_1(zv_scheme *sc, zv_pointer x, zv_pointer y, shared_info_t *ci, bool equivalent) {
  if (x == y) return true;
  if (!is_hash_table(y)) return equivalent && equivalent_method_verdict(sc, y, x) > 0;
  if (ci && equal_ref(sc, x, y, ci)) return true;
  zv_int n = hash_table_entries(x);
  if (n != hash_table_entries(y)) return false;
  if (n == 0) return true;
  if (!equivalent && (hash_table_mapper(x) != default_hash_map || hash_table_mapper(y) != default_hash_map) &&
      (hash_table_checker(x) != hash_table_checker(y) || hash_table_mapper(x) != hash_table_mapper(y)))
    return false;
  if (!ci) ci = new_shared_info(sc);
  hash_check_t checker = hash_table_checker(y);
  bool by_checker = checker != hash_equal && checker != hash_equivalent;
  /* the mask and bucket array are read again on each step: a method or a
   * user checker may have grown x */
  for (zv_int b = 0; b <= hash_table_mask(x); b++)
    for (hash_entry_t *e = hash_table_elements(x)[b]; e; e = hash_entry_next(e)) {
      zv_pointer key = hash_entry_key(e);
      hash_entry_t *found;
      if (by_checker) {
        found = hash_table_checker(y)(sc, y, key);
        if (found == sc->unentry) return false;
      } else {
        found = find_entry_by_mapper(sc, y, key, ci, equivalent);
        if (!found) return false;
      }
      if (!eqf(sc, equivalent, hash_entry_value(e), hash_entry_value(found), ci)) return false;
    }
  return true;
}

static bool hash_table_equal(zv_scheme *sc, zv_pointer x, zv_pointer y, shared_info_t *ci) {
  return hash_table_equal_1(sc, x, y, ci, false);
}

static bool hash_table_equivalent(zv_scheme *sc, zv_pointer x, zv_pointer y, shared_info_t *ci) {
  return hash_table_equal_1(sc, x, y, ci, true);
}

/* A let of the chain that let comparison walks: the chain ends at the first
 * outer value that is not a let, and at the rootlet (global bindings take
 * no part). */
static inline bool is_chain_let(zv_scheme *sc, zv_pointer e) { return is_let(e) && !is_rootlet(sc, e); }

/* The innermost slot binding sym in e's chain, or null. */
static zv_pointer chain_slot(zv_scheme *sc, zv_pointer e, zv_pointer sym) {
  for (; is_chain_let(sc, e); e = let_outlet(e))
    for (zv_pointer s = let_slots(e); s; s = next_slot(s))
      if (slot_symbol(s) == sym) return s;
  return nullptr;
}

/* Stamps the symbols of e's chain into the symbol set (already cleared);
 * the number of distinct symbols. */
static zv_int add_chain_symbols(zv_scheme *sc, zv_pointer e) {
  zv_int count = 0;
  for (; is_chain_let(sc, e); e = let_outlet(e))
    for (zv_pointer s = let_slots(e); s; s = next_slot(s))
      if (!symbol_is_in_list(sc, slot_symbol(s))) {
        add_symbol_to_list(sc, slot_symbol(s));
        count++;
      }
  return count;
}

/* Both chains bind the same names, and each name's innermost values match.
 * The symbol set is used only before any value is compared: whether a slot
 * is its name's innermost binding is found by search instead, so that a
 * nested let comparison (which reuses the set) cannot disturb this one. */
static bool let_equal_1(zv_scheme *sc, zv_pointer x, zv_pointer y, shared_info_t *ci, bool equivalent) {
  if (!is_let(y) || is_rootlet(sc, x) || is_rootlet(sc, y)) return false;
  if (ci && equal_ref(sc, x, y, ci)) return true;
  clear_symbol_list(sc);
  zv_int x_count = add_chain_symbols(sc, x);
  for (zv_pointer e = y; is_chain_let(sc, e); e = let_outlet(e))
    for (zv_pointer s = let_slots(e); s; s = next_slot(s))
      if (!symbol_is_in_list(sc, slot_symbol(s))) return false;
  clear_symbol_list(sc);
  if (add_chain_symbols(sc, y) != x_count) return false;
  if (!ci) ci = new_shared_info(sc);
  for (zv_pointer e = x; is_chain_let(sc, e); e = let_outlet(e))
    for (zv_pointer s = let_slots(e); s; s = next_slot(s)) {
      zv_pointer sym = slot_symbol(s);
      if (chain_slot(sc, x, sym) != s) continue; /* shadowed, or a repeated name */
      zv_pointer ys = chain_slot(sc, y, sym);
      /* a method may have changed y since the names were matched */
      if (!ys || !eqf(sc, equivalent, slot_value(s), slot_value(ys), ci)) return false;
    }
  return true;
}

static bool let_equal(zv_scheme *sc, zv_pointer x, zv_pointer y, shared_info_t *ci) {
  return x == y || let_equal_1(sc, x, y, ci, false);
}

/* An open let (x, else y) may answer for itself, unless equivalent? is
 * bound nowhere but at top level. */
static bool let_equivalent(zv_scheme *sc, zv_pointer x, zv_pointer y, shared_info_t *ci) {
  if (x == y) return true;
  if (!has_flag(sc->is_equivalent_symbol, T_GLOBAL)) {
    int verdict = equivalent_method_verdict(sc, x, y);
    if (verdict < 0) verdict = equivalent_method_verdict(sc, y, x);
    if (verdict >= 0) return verdict != 0;
  }
  return let_equal_1(sc, x, y, ci, true);
}

/* Distinct closures are equal only through an equal? method of x's let,
 * and only when both are open. */
static bool closure_equal(zv_scheme *sc, zv_pointer x, zv_pointer y, shared_info_t *) {
  if (x == y) return true;
  if (type(x) != type(y)) return false;
  if (!has_methods(x) || !sc->has_openlets || !has_methods(y)) return false;
  zv_pointer func = find_method(sc, closure_let(x), sc->is_equal_symbol);
  if (func == sc->undefined) return false;
  return apply_method(sc, func, sc->is_equal_symbol, set_plist_2(sc, x, y)) != sc->F;
}

/* By parameter list and body (their lets are not compared), unless x's let
 * holds an equivalent? method and both are open. */
static bool closure_equivalent(zv_scheme *sc, zv_pointer x, zv_pointer y, shared_info_t *ci) {
  if (x == y) return true;
  if (type(x) != type(y)) return false;
  if (has_methods(y) && sc->has_openlets && has_methods(x)) {
    zv_pointer func = find_method(sc, closure_let(x), sc->is_equivalent_symbol);
    if (func != sc->undefined) return apply_method(sc, func, sc->is_equivalent_symbol, set_plist_2(sc, x, y)) != sc->F;
  }
  return is_equivalent_1(sc, closure_args(x), closure_args(y), ci) &&
         is_equivalent_1(sc, closure_body(x), closure_body(y), ci);
}

/* Two lists of equal shape: x's walk meets x's current pair exactly when
 * y's meets y's, or both walks end at () without meeting them. A circular
 * list (detected by a slow pointer) is walked once around. */
static bool list_positions_match(zv_pointer x, zv_pointer x_cur, zv_pointer y, zv_pointer y_cur) {
  zv_pointer slow = x;
  bool step_slow = false;
  while (is_pair(x) && is_pair(y)) {
    bool at_x = x == x_cur, at_y = y == y_cur;
    if (at_x || at_y) return at_x && at_y;
    x = cdr(x);
    y = cdr(y);
    if (step_slow) slow = cdr(slow);
    step_slow = !step_slow;
    if (x == slow) return !is_pair(x_cur) && !is_pair(y_cur);
  }
  return is_null(x) && is_null(y) && !is_pair(x_cur) && !is_pair(y_cur);
}

/* The same for two lets' own slots and the iterators' current slots. */
static bool let_positions_match(zv_pointer x, zv_pointer x_cur, zv_pointer y, zv_pointer y_cur) {
  zv_pointer xs = let_slots(x), ys = let_slots(y);
  for (; xs && ys; xs = next_slot(xs), ys = next_slot(ys)) {
    bool at_x = xs == x_cur, at_y = ys == y_cur;
    if (at_x || at_y) return at_x && at_y;
  }
  return !xs && !ys && !x_cur && !y_cur;
}

static bool c_objects_are_equal(zv_scheme *sc, zv_pointer a, zv_pointer b, shared_info_t *ci);
static bool c_objects_are_equivalent(zv_scheme *sc, zv_pointer x, zv_pointer y, shared_info_t *ci);

/* How far a hash-table iterator has walked along its current bucket's chain
 * (0 before the first bucket and after the last). */
static zv_int hash_iterator_offset(zv_pointer it) {
  zv_pointer table = it->object.iter.obj;
  zv_int loc = it->object.iter.lc.loc;
  if (loc < 0 || loc > hash_table_mask(table)) return 0;
  zv_int n = 0;
  for (hash_entry_t *e = hash_table_elements(table)[loc]; e && e != it->object.iter.lw.hcur; e = hash_entry_next(e))
    n++;
  return n;
}

/* Iterators match when their sequences match and they stand at the same
 * place in them. */
static bool iterator_equal_1(zv_scheme *sc, zv_pointer x, zv_pointer y, shared_info_t *ci, bool equivalent) {
  if (x == y) return true;
  if (!is_iterator(y)) return false;
  const auto &ix = x->object.iter, &iy = y->object.iter;
  zv_pointer sx = ix.obj, sy = iy.obj;
  auto same_place = [&] { return ix.lc.loc == iy.lc.loc && ix.lw.len == iy.lw.len; };
  switch (type(sx)) {
  case T_STRING: return is_string(sy) && same_place() && string_equal(sc, sx, sy, ci);
  case T_VECTOR:
  case T_INT_VECTOR:
  case T_FLOAT_VECTOR:
  case T_BYTE_VECTOR:
    if (!is_any_vector(sy) || !same_place()) return false;
    return equivalent ? vector_equivalent(sc, sx, sy, ci) : is_equal_1(sc, sx, sy, ci);
  case T_PAIR:
    if (ix.next != iy.next) return false;
    if (!(equivalent ? pair_equivalent(sc, sx, sy, ci) : pair_equal(sc, sx, sy, ci))) return false;
    return list_positions_match(sx, ix.cur, sy, iy.cur);
  case T_NIL: return is_null(sy);
  case T_HASH_TABLE:
    if (!is_hash_table(sy) || hash_table_entries(sx) != hash_table_entries(sy)) return false;
    if (hash_table_entries(sx) == 0) return true;
    /* the place within the bucket counts too: the bucket alone would match
     * iterators standing on different entries of one chain */
    if (ix.lc.loc != iy.lc.loc || hash_iterator_offset(x) != hash_iterator_offset(y)) return false;
    return hash_table_equal_1(sc, sx, sy, ci, equivalent);
  case T_C_OBJECT:
    if (type(sy) != T_C_OBJECT || !same_place()) return false;
    return equivalent ? c_objects_are_equivalent(sc, sx, sy, ci) : c_objects_are_equal(sc, sx, sy, ci);
  case T_LET:
    if (ix.next != iy.next) return false;
    /* the rootlet's and *zv*'s iterators count positions instead of holding slots */
    if (is_rootlet(sc, sx) || sx == sc->zv_let) return ix.lc.loc == iy.lc.loc;
    if (equivalent ? !let_equivalent(sc, sx, sy, ci) : !(sx == sy || let_equal_1(sc, sx, sy, ci, false)))
      return false;
    return is_let(sy) && let_positions_match(sx, ix.lc.lcur, sy, iy.lc.lcur);
  case T_CLOSURE:
  case T_CLOSURE_STAR:
  case T_MACRO:
  case T_MACRO_STAR:
  case T_BACRO:
  case T_BACRO_STAR: return sx == sy;
  default: return false;
  }
}

static bool iterator_equal(zv_scheme *sc, zv_pointer x, zv_pointer y, shared_info_t *ci) {
  return iterator_equal_1(sc, x, y, ci, false);
}

static bool iterator_equivalent(zv_scheme *sc, zv_pointer x, zv_pointer y, shared_info_t *ci) {
  return iterator_equal_1(sc, x, y, ci, true);
}

/* By the type's equal function, else its eql, else element by element of
 * its to_list results; with none of them, only to itself. */
static bool c_objects_are_equal(zv_scheme *sc, zv_pointer a, zv_pointer b, shared_info_t *ci) {
  if (a == b) return true;
  if (type(b) != T_C_OBJECT || c_object_tag(a) != c_object_tag(b)) return false;
  c_object_t *t = c_object_type_record_checked(sc, a);
  if (!t) return false;
  if (t->equal) return t->equal(sc, set_plist_2(sc, a, b)) != sc->F;
  if (t->eql) return t->eql(c_object_value(a), c_object_value(b));
  if (!t->to_list) return false;
  if (!ci)
    ci = new_shared_info(sc);
  else if (equal_ref(sc, a, b, ci))
    return true;
  /* both lists stay in protection frames while compared */
  check_stack_size(sc);
  int64_t depth = stack_depth(sc);
  zv_pointer la = t->to_list(sc, set_plist_1(sc, a));
  gc_protect_via_stack(sc, la);
  zv_pointer lb = t->to_list(sc, set_plist_1(sc, b));
  gc_protect_via_stack(sc, lb);
  for (; is_pair(la) && is_pair(lb); la = cdr(la), lb = cdr(lb))
    if (!is_equal_1(sc, car(la), car(lb), ci)) {
      sc->stack_end = sc->stack_start + depth;
      return false;
    }
  sc->stack_end = sc->stack_start + depth;
  return la == lb;
}

/* x's equivalent? method, else its type's equivalent function (y may be
 * anything), else as equal?. */
static bool c_objects_are_equivalent(zv_scheme *sc, zv_pointer x, zv_pointer y, shared_info_t *ci) {
  int verdict = equivalent_method_verdict(sc, x, y);
  if (verdict >= 0) return verdict != 0;
  c_object_t *t = c_object_type_record_checked(sc, x);
  if (t && t->equivalent) return t->equivalent(sc, set_plist_2(sc, x, y)) != sc->F;
  return c_objects_are_equal(sc, x, y, ci);
}

/* ---- the tables ---- */

namespace {

struct equality_tables_t {
  equality_function_t equals[NUM_TYPES];
  equality_function_t equivalents[NUM_TYPES];
};

constexpr equality_tables_t build_equality_tables() {
  equality_tables_t t{};
  for (int i = 0; i < NUM_TYPES; i++) t.equals[i] = t.equivalents[i] = eq_equal;
  auto both = [&t](cell_type_t code, equality_function_t eq, equality_function_t eqv) {
    t.equals[code] = eq;
    t.equivalents[code] = eqv;
  };
  both(T_PAIR, pair_equal, pair_equivalent);
  both(T_UNDEFINED, undefined_equal, undefined_equal);
  both(T_UNSPECIFIED, unspecified_equal, unspecified_equal);
  both(T_SYNTAX, syntax_equal, syntax_equal);
  both(T_SYMBOL, eq_equal, symbol_equivalent);
  both(T_INTEGER, integer_equal, integer_equivalent);
  both(T_RATIO, fraction_equal, fraction_equivalent);
  both(T_REAL, real_equal, real_equivalent);
  both(T_COMPLEX, complex_equal, complex_equivalent);
  both(T_STRING, string_equal, string_equal);
  both(T_VECTOR, vector_equal, vector_equivalent);
  both(T_INT_VECTOR, uniform_vector_equal, vector_equivalent);
  both(T_FLOAT_VECTOR, uniform_vector_equal, vector_equivalent);
  both(T_BYTE_VECTOR, uniform_vector_equal, vector_equivalent);
  both(T_C_POINTER, c_pointer_equal, c_pointer_equivalent);
  both(T_OUTPUT_PORT, port_equal, port_equivalent);
  both(T_INPUT_PORT, port_equal, port_equivalent);
  both(T_RANDOM_STATE, rng_equal, rng_equal);
  both(T_HASH_TABLE, hash_table_equal, hash_table_equivalent);
  both(T_LET, let_equal, let_equivalent);
  both(T_ITERATOR, iterator_equal, iterator_equivalent);
  both(T_C_OBJECT, c_objects_are_equal, c_objects_are_equivalent);
  for (cell_type_t code : {T_CLOSURE, T_CLOSURE_STAR, T_MACRO, T_MACRO_STAR, T_BACRO, T_BACRO_STAR})
    both(code, closure_equal, closure_equivalent);
  return t;
}

constinit equality_tables_t equality_tables = build_equality_tables();

} // namespace

equality_function_t *const equals = equality_tables.equals;
equality_function_t *const equivalents = equality_tables.equivalents;

void init_equals(void) { equality_tables = build_equality_tables(); }

/* ---- the C interface ---- */

bool zv_is_eq(zv_pointer obj1, zv_pointer obj2) {
  return obj1 == obj2 || (type(obj1) == T_UNSPECIFIED && type(obj2) == T_UNSPECIFIED);
}

bool zv_is_eqv(zv_scheme *, zv_pointer a, zv_pointer b) {
  if (type(a) != type(b)) return false;
  if (is_number_type(type(a))) return numbers_are_eqv(a, b);
  return a == b || type(a) == T_UNSPECIFIED;
}

/* An open object's equal? or equivalent? method may raise. */
bool zv_is_equal(zv_scheme *sc, zv_pointer x, zv_pointer y) {
  return guard_entry(sc, false, [=] { return is_equal_1(sc, x, y, nullptr); });
}

bool zv_is_equivalent(zv_scheme *sc, zv_pointer x, zv_pointer y) {
  return guard_entry(sc, false, [=] { return is_equivalent_1(sc, x, y, nullptr); });
}

/* ---- built-ins and cell forms ---- */

static inline zv_pointer boolean_cell(zv_scheme *sc, bool b) { return b ? sc->T : sc->F; }

zv_pointer is_eq_p_pp(zv_scheme *sc, zv_pointer x, zv_pointer y) { return boolean_cell(sc, zv_is_eq(x, y)); }
zv_pointer is_eqv_p_pp(zv_scheme *sc, zv_pointer x, zv_pointer y) { return boolean_cell(sc, zv_is_eqv(sc, x, y)); }
zv_pointer is_equal_p_pp(zv_scheme *sc, zv_pointer x, zv_pointer y) {
  return boolean_cell(sc, is_equal_1(sc, x, y, nullptr));
}
zv_pointer is_equivalent_p_pp(zv_scheme *sc, zv_pointer x, zv_pointer y) {
  return boolean_cell(sc, is_equivalent_1(sc, x, y, nullptr));
}

zv_pointer g_is_eq(zv_scheme *sc, zv_pointer args) { return is_eq_p_pp(sc, car(args), cadr(args)); }
zv_pointer g_is_eqv(zv_scheme *sc, zv_pointer args) { return is_eqv_p_pp(sc, car(args), cadr(args)); }
zv_pointer g_is_equal(zv_scheme *sc, zv_pointer args) { return is_equal_p_pp(sc, car(args), cadr(args)); }
zv_pointer g_is_equivalent(zv_scheme *sc, zv_pointer args) {
  return is_equivalent_p_pp(sc, car(args), cadr(args));
}
