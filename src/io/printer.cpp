/* The object writer: the shared-structure record and its walk, the labels,
 * the writers' explicit stack, object_out with the readable cycle form, the
 * recycled format ports, write/display/newline/object->string, and the
 * writers of atoms with the default writer. The writers of strings,
 * symbols, vectors, pairs and hash tables are in write_data.cpp. */
#include "io/printer.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "core/blocks.h"
#include "core/constants.h"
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
#include "data/strings.h"
#include "io/ports.h"

/* ---- description strings ---- */

static zv_pointer a_boolean_or_readable_string, readable_too_long_string, nested_too_deeply_string;

/* A process-wide permanent string, made on first use when start-up has not made it. */
static zv_pointer printer_string(zv_pointer *slot, const char *text) {
  // The slots are static, so every interpreter in the process shares one string; a caller that
  // runs before init_printer_tables makes the string here instead.
  if (!*slot) *slot = make_permanent_string(text);
  return *slot;
}

/* The collector's root step: open objects whose print method is running
 * (or was, when an escape left it) until the flag is given back. */
static void mark_printer_method_objs(zv_scheme *sc) {
  // The hook can run before a record exists, so it reads circle_info directly and creates nothing
  // during a collection. The list itself is C heap memory, so its entries are marked one by one
  // here.
  shared_info_t *ci = sc->circle_info;
  if (!ci) return;
  for (int32_t i = 0; i < ci->method_objs_top; i++) gc_mark(ci->method_objs[i]);
}

// Puts the default writers back in the table, makes the three description strings ahead of need,
// and registers the root step that keeps objects in method_objs alive.
void init_printer_tables(void) {
  init_display_functions();
  printer_string(&a_boolean_or_readable_string, "a boolean or :readable");
  printer_string(&readable_too_long_string, "the readable string is too long");
  printer_string(&nested_too_deeply_string, "object is nested too deeply to print");
  add_gc_root_hook(mark_printer_method_objs);
}

/* ---- output helpers ---- */

void port_write_string(zv_scheme *sc, zv_pointer port, const char *text, zv_int len) {
  // Empty and negative lengths stop here, so a failed snprintf whose negative result is passed on
  // as a length writes nothing.
  if (len > 0) port_pf(port)->write_string(sc, text, len, port);
}

void port_write_text(zv_scheme *sc, zv_pointer port, const char *text) {
  port_write_string(sc, port, text, zv_int(strlen(text)));
}

// The cast matters where char is signed: a byte above 127 would otherwise reach the port's
// function as a negative number.
void port_write_char(zv_scheme *sc, zv_pointer port, char c) { port_pf(port)->write_character(sc, uint8_t(c), port); }

/* Local buffers: a function port's callback may print numbers itself. */
void port_write_integer(zv_scheme *sc, zv_pointer port, zv_int n) {
  // The longest 64-bit value, -9223372036854775808, takes 20 characters and a terminator, so 32
  // bytes are enough.
  char buf[32];
  int len = snprintf(buf, sizeof(buf), "%lld", (long long)n);
  port_write_string(sc, port, buf, len);
}

// Joins pre, the number and post and writes them as one piece: "#", 3 and "=" give #3=. snprintf
// returns the untruncated length and that length is written, so pre and post must be short enough
// for the whole text to fit in 47 characters.
void write_label(zv_scheme *sc, zv_pointer port, const char *pre, int32_t n, const char *post) {
  char buf[48];
  int len = snprintf(buf, sizeof(buf), "%s%d%s", pre, n, post);
  port_write_string(sc, port, buf, len);
}

/* ---- the record's arrays ---- */

/* Arrays of this many entries or fewer stay in the block allocator's pools;
 * bigger ones are given back as soon as a walk or a write no longer needs them. */
constexpr int32_t SHARED_INFO_KEPT = 2048;
constexpr int32_t WALK_FRAMES_KEPT = 512;
// Counted in frames; pop_print_frame divides it by PRINT_FRAME_CHUNK to get a number of chunks.
constexpr int32_t PRINT_FRAMES_KEPT = 512;

// The index keeps just the low bits of the hash, and aligned addresses differ little there. The
// shifts and the multiplication bring the higher address bits down, so neighbouring objects spread
// over the table.
static inline uint32_t pointer_hash(zv_pointer p) {
  uint64_t h = uint64_t(uintptr_t(p));
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  return uint32_t(h);
}

// Open addressing with linear probing. The loop has no other way out than a free slot or the same
// object, so it relies on resize_shared_info making the index at least twice as large as the
// record.
static void index_insert(shared_info_t *ci, zv_pointer p, int32_t pos) {
  uint32_t mask = ci->index_mask;
  for (uint32_t k = pointer_hash(p) & mask;; k = (k + 1) & mask) {
    auto &e = ci->index[k];
    // A slot with an older stamp counts as free, whatever position it still holds.
    if (e.stamp != ci->index_stamp) {
      e.stamp = ci->index_stamp;
      e.pos = pos;
      return;
    }
    if (ci->objs[e.pos] == p) return; /* the first entry of an object is the one found */
  }
}

/* Forgets every entry in constant time. */
static void index_reset(shared_info_t *ci) {
  // When the stamp wraps round to 0, slots written long ago could match it again, so the index is
  // really cleared once. Counting restarts at 1, because 0 is the stamp of a slot not yet used.
  if (++ci->index_stamp == 0) {
    memset(ci->index, 0, sizeof(ci->index[0]) * (size_t(ci->index_mask) + 1));
    ci->index_stamp = 1;
  }
  ci->indexed = 0;
}

/* Position of p in objs, or -1. Entries appended straight to objs are
 * indexed here first. */
static int32_t index_find(shared_info_t *ci, zv_pointer p) {
  // Indexing is put off until the first lookup, so a walk that meets nothing twice builds no
  // index. Only [indexed, top) is added: code that moves or drops entries in objs must call
  // index_reset, or old positions would be found.
  while (ci->indexed < ci->top) {
    index_insert(ci, ci->objs[ci->indexed], ci->indexed);
    ci->indexed++;
  }
  // The probe follows the same path as index_insert and can stop at the first free slot, since
  // single entries are not removed from the index.
  uint32_t mask = ci->index_mask;
  for (uint32_t k = pointer_hash(p) & mask;; k = (k + 1) & mask) {
    auto &e = ci->index[k];
    if (e.stamp != ci->index_stamp) return -1;
    if (ci->objs[e.pos] == p) return e.pos;
  }
}

/* Gives the record arrays of new_size entries, keeping objs/refs [0, top)
 * and the defined flags that fit; refs beyond top are 0. */
static void resize_shared_info(shared_info_t *ci, int32_t new_size) {
  zv_scheme *sc = ci->sc;
  // Shrinking drops the entries past new_size, so a caller that shrinks first brings top down to
  // what it wants to keep.
  int32_t keep = (ci->top < new_size) ? ci->top : new_size;
  block_t *ob = mallocate(sc, sizeof(zv_pointer) * size_t(new_size));
  block_t *rb = callocate(sc, sizeof(int32_t) * size_t(new_size));
  // One flag more than there are entries: labels count from 1, so with new_size 8 the label 8 uses
  // defined[8].
  block_t *db = callocate(sc, sizeof(bool) * (size_t(new_size) + 1));
  // A power of two lets index_mask replace a division, and at least twice new_size keeps half the
  // slots free. For new_size 8 cap stays 16; for 100 it becomes 256.
  uint32_t cap = 16;
  while (cap < uint32_t(new_size) * 2) cap *= 2;
  block_t *ib = callocate(sc, sizeof(ci->index[0]) * cap);
  zv_pointer *objs = (zv_pointer *)ob->dx.data;
  int32_t *refs = (int32_t *)rb->dx.data;
  bool *defined = (bool *)db->dx.data;
  // The block from mallocate is not cleared, unlike the three from callocate.
  for (int32_t i = 0; i < new_size; i++) objs[i] = nullptr;
  if (ci->objs_block) {
    memcpy(objs, ci->objs, sizeof(zv_pointer) * size_t(keep));
    memcpy(refs, ci->refs, sizeof(int32_t) * size_t(keep));
    // The flags are indexed by label and not by position, so the number copied depends on the two
    // sizes rather than on keep.
    int32_t dk = (ci->size < new_size) ? ci->size : new_size;
    memcpy(defined, ci->defined, size_t(dk) + 1);
    liberate(sc, ci->objs_block);
    liberate(sc, ci->refs_block);
    liberate(sc, ci->defined_block);
    liberate(sc, ci->index_block);
  }
  ci->objs_block = ob;
  ci->refs_block = rb;
  ci->defined_block = db;
  ci->index_block = ib;
  ci->objs = objs;
  ci->refs = refs;
  ci->defined = defined;
  ci->index = (decltype(ci->index))ib->dx.data;
  ci->index_mask = cap - 1;
  ci->index_stamp = 1;
  // The new index is empty; setting indexed to 0 makes the next index_find enter all kept objects
  // again.
  ci->indexed = 0;
  ci->top = keep;
  ci->size = new_size;
  ci->size2 = new_size - 2;
}

// Doubles the record. The limit keeps the doubling and the index size inside their integer types:
// INT32_MAX / 4 is 536870911, so a size of 2^28 may still grow to 2^29, while 2^29 is refused.
void enlarge_shared_info(shared_info_t *ci) {
  if (ci->size > INT32_MAX / 4) out_of_memory_error(ci->sc, "the shared-structure record");
  resize_shared_info(ci, ci->size * 2);
}

// Appends without looking for duplicates; walk_enter and walk_pair_step test and set T_COLLECTED
// before they call it. The arrays may move here, so pointers into objs or refs must be fetched
// again afterwards.
void add_shared_info_entry(shared_info_t *ci, zv_pointer obj, int32_t ref) {
  if (ci->top >= ci->size) enlarge_shared_info(ci);
  ci->objs[ci->top] = obj;
  ci->refs[ci->top] = ref;
  ci->top++;
}

void init_circle_info(zv_scheme *sc) {
  shared_info_t *ci = (shared_info_t *)permalloc(sc, sizeof(shared_info_t));
  // The zeroed block pointers tell resize_shared_info that there are no old arrays to copy or give
  // back.
  memset((void *)ci, 0, sizeof(shared_info_t));
  // Must be set before resize_shared_info, which takes the interpreter from the record.
  ci->sc = sc;
  ci->cycle_port = sc->F;
  ci->init_port = sc->F;
  ci->cycle_loc = -1;
  ci->init_loc = -1;
  sc->circle_info = ci;
  resize_shared_info(ci, 8);
  sc->objstr_max_len = ZV_INT_MAX; /* no limit outside object->string */
}

static void release_frame_chunks(zv_scheme *sc, shared_info_t *ps, int32_t keep);

// Gives back what the record owns and detaches it. A later printer_record would create a new
// record, so this belongs at the end of the interpreter's life.
void free_circle_info(zv_scheme *sc) {
  shared_info_t *ci = sc->circle_info;
  if (!ci) return;
  for (block_t *b : {ci->objs_block, ci->refs_block, ci->defined_block, ci->index_block, ci->walk_block})
    if (b) liberate(sc, b);
  // No frame counts as live any more, so every chunk can go; keep 0 also gives back the chunk
  // directory.
  ci->frames_top = 0;
  release_frame_chunks(sc, ci, 0);
  free(ci->method_objs);
  ci->method_objs = nullptr;
  ci->method_objs_top = ci->method_objs_size = 0;
  sc->circle_info = nullptr; /* the record itself is permanent memory */
}

// Creates the record on first use. Code that must not create one, such as the error reset and the
// collector's hook, reads circle_info itself.
shared_info_t *printer_record(zv_scheme *sc) {
  if (!sc->circle_info) init_circle_info(sc);
  return sc->circle_info;
}

/* ---- printer state around writes ---- */

zv_int printer_raise_print_length(zv_scheme *sc, zv_int n) {
  // Raises can nest, and only the outermost saves the value an error must put back. With a length
  // of 12 raised to 100 and then to 500, the inner call returns 100 while saved_print_length stays
  // 12. The caller keeps the returned value and gives it to printer_lower_print_length.
  shared_info_t *ci = printer_record(sc);
  zv_int old = sc->print_length;
  if (ci->print_length_raised++ == 0) ci->saved_print_length = old;
  sc->print_length = n;
  return old;
}

void printer_lower_print_length(zv_scheme *sc, zv_int old) {
  shared_info_t *ci = printer_record(sc);
  // An error caught in between may have set the count to 0 already, so it must not go below that.
  if (ci->print_length_raised > 0) ci->print_length_raised--;
  sc->print_length = old;
}

// Switches has_openlets off, with the same nesting scheme as the print length: a count, a value
// saved by the outermost call, and the previous value returned for printer_restore_openlets.
bool printer_clear_openlets(zv_scheme *sc) {
  shared_info_t *ci = printer_record(sc);
  bool old = sc->has_openlets;
  if (ci->openlets_cleared++ == 0) ci->saved_openlets = old;
  sc->has_openlets = false;
  return old;
}

void printer_restore_openlets(zv_scheme *sc, bool old) {
  shared_info_t *ci = printer_record(sc);
  if (ci->openlets_cleared > 0) ci->openlets_cleared--;
  sc->has_openlets = old;
}

// Calls an object's own printing method with the object's T_HAS_METHODS flag off, so that printing
// the same object inside the method takes the ordinary writer instead of calling the method again
// without end.
zv_pointer printer_apply_own_method(zv_scheme *sc, zv_pointer obj, zv_pointer func, zv_pointer args) {
  shared_info_t *ci = printer_record(sc);
  // The list grows before the flag is touched, so running out of memory here leaves the object as
  // it was.
  if (ci->method_objs_top >= ci->method_objs_size) {
    int32_t n = (ci->method_objs_size > 0) ? 2 * ci->method_objs_size : 8;
    zv_pointer *m = (zv_pointer *)zv_c_realloc(ci->method_objs, size_t(n) * sizeof(zv_pointer));
    if (!m) out_of_memory_error(sc, "the printer's method list");
    ci->method_objs = m;
    ci->method_objs_size = n;
  }
  // The object is listed before its flag goes off. From then on an error can find it and set the
  // flag again, and the collector marks it.
  ci->method_objs[ci->method_objs_top++] = obj;
  clear_flag(obj, T_HAS_METHODS);
  zv_pointer result = apply_method(sc, func, sc->object_to_string_symbol, args);
  set_has_methods(obj);
  /* an error caught inside the method may have emptied the list already */
  if (ci->method_objs_top > 0 && ci->method_objs[ci->method_objs_top - 1] == obj) ci->method_objs_top--;
  return result;
}

static void release_record_port(zv_scheme *sc, zv_pointer *port, zv_int *loc);

// Restores the printer's settings after an error has skipped the normal ends of writes: the lock,
// the length limit, raised or cleared settings, method flags and the two ports of cyclic_out. A
// lock left on would make object_out write later objects with the labels of the abandoned one.
void printer_reset_after_error(zv_scheme *sc) {
  sc->object_out_locked = false;
  sc->objstr_max_len = ZV_INT_MAX;
  sc->format_depth = -1;
  sc->short_print = false; /* set only while a stack trace writes a note */
  // Nothing below needs doing when no record exists, and an error, which may be a shortage of
  // memory, is a bad time to create one.
  shared_info_t *ci = sc->circle_info;
  if (!ci) return;
  if (ci->print_length_raised > 0) {
    sc->print_length = ci->saved_print_length;
    ci->print_length_raised = 0;
  }
  if (ci->openlets_cleared > 0) {
    sc->has_openlets = ci->saved_openlets;
    ci->openlets_cleared = 0;
  }
  while (ci->method_objs_top > 0) set_has_methods(ci->method_objs[--ci->method_objs_top]);
  release_record_port(sc, &ci->cycle_port, &ci->cycle_loc);
  release_record_port(sc, &ci->init_port, &ci->init_loc);
}

// Empties the record for a new walk. The flags set on the previous walk's objects live in the
// objects themselves, so they are cleared through objs before top is reset; otherwise the next
// walk would take those objects as already seen.
shared_info_t *new_shared_info(zv_scheme *sc) {
  shared_info_t *ci = printer_record(sc);
  for (int32_t i = 0; i < ci->top; i++) {
    clear_flag(ci->objs[i], T_COLLECTED | T_SHARED | T_CYCLIC | T_CYCLIC_SET);
    ci->refs[i] = 0;
  }
  // The defined flags go by label, so both top and ref bound the part that may be set; the cut to
  // size keeps the clearing inside the size + 1 flags.
  int32_t last = (ci->top > ci->ref) ? ci->top : ci->ref;
  if (last > ci->size) last = ci->size;
  memset(ci->defined, 0, size_t(last) + 1);
  ci->top = 0;
  ci->ref = 0;
  ci->has_hits = false;
  // A record left large by one big object shrinks to 8 entries, which also brings a fresh index.
  // Smaller ones keep their arrays and only forget the index.
  if (ci->size > SHARED_INFO_KEPT)
    resize_shared_info(ci, 8);
  else
    index_reset(ci);
  return ci;
}

/* ---- labels ---- */

void check_collected(zv_pointer x, shared_info_t *ci) {
  // Called when an object turns up again on a walk, or must be named for another reason. The first
  // call gives the next label, counting from 1, and later calls leave it alone: two objects
  // repeated in turn become 1 and 2 however often each is met.
  int32_t pos = index_find(ci, x);
  if (pos >= 0 && ci->refs[pos] == 0) {
    ci->has_hits = true;
    ci->refs[pos] = ++ci->ref;
  }
  set_flag(x, T_CYCLIC);
}

// Reads a label without marking it as written. The result is 0 for no label, positive for one not
// yet written and negative for one already used.
int32_t peek_shared_ref_1(shared_info_t *ci, zv_pointer p) {
  int32_t pos = index_find(ci, p);
  return (pos < 0) ? 0 : ci->refs[pos];
}

// The flag test spares objects without T_COLLECTED the index lookup.
int32_t peek_shared_ref(shared_info_t *ci, zv_pointer p) { return is_collected(p) ? peek_shared_ref_1(ci, p) : 0; }

// Undoes the mark left by shared_ref when the object was not written out after all, or sets it
// without a lookup of the number.
void flip_ref(shared_info_t *ci, zv_pointer p) {
  int32_t pos = index_find(ci, p);
  if (pos >= 0) ci->refs[pos] = -ci->refs[pos];
}

// Gives an object's label and marks it as used by turning the stored number negative. For label 3
// the first call returns 3, so the writer puts #3= and the object; later calls return -3 and the
// writer puts #3#.
int32_t shared_ref(shared_info_t *ci, zv_pointer p) {
  if (!is_collected(p)) return 0;
  int32_t pos = index_find(ci, p);
  if (pos < 0) return 0;
  int32_t n = ci->refs[pos];
  if (n > 0) ci->refs[pos] = -n;
  return n;
}

/* Floyd's cycle search: the lead-in mu plus the cycle length lambda. A list
 * that turns out not to be circular gives its number of pairs. */
int32_t circular_list_entries(zv_pointer lst) {
  // For five pairs whose last cdr leads back to the third, the pointers meet at the fourth pair.
  // The lead-in is then 2 and the cycle 3, so the result is 5, the number of distinct pairs.
  zv_pointer slow = lst, fast = lst;
  do {
    // The fast pointer found an end, so the pairs can simply be counted. A dotted tail is not
    // counted, and something that is no pair gives 0.
    if (!is_pair(fast) || !is_pair(cdr(fast))) {
      int64_t n = 0;
      for (zv_pointer p = lst; is_pair(p); p = cdr(p)) n++;
      return int32_t((n > INT32_MAX) ? INT32_MAX : n);
    }
    fast = cdr(cdr(fast));
    slow = cdr(slow);
  } while (fast != slow);
  // From the meeting point and from the head, single steps arrive together at the first pair of
  // the cycle; the steps taken are the lead-in.
  int64_t mu = 0;
  for (slow = lst; slow != fast; slow = cdr(slow), fast = cdr(fast)) mu++;
  int64_t lambda = 1;
  for (fast = cdr(slow); fast != slow; fast = cdr(fast)) lambda++;
  int64_t n = mu + lambda;
  return int32_t((n > INT32_MAX) ? INT32_MAX : n);
}

/* ---- the walk ---- */

/* One object being walked. The walk keeps these on an explicit stack, so
 * that nesting of any depth costs no machine stack. */
enum walk_kind_t : uint8_t { W_PAIR, W_VECTOR, W_HASH, W_LET, W_ITERATOR, W_SLOT, W_C_POINTER, W_CLOSURE };

struct walk_frame_t {
  zv_pointer x;        /* the object */
  zv_pointer p;        /* pair: the chain position; let: the let whose slots are walked */
  zv_pointer s;        /* let: the next slot */
  zv_pointer child;    /* the part being walked */
  hash_entry_t *e;     /* hash table: the current entry */
  zv_int i, n;         /* vector: next index and limit; hash table: bucket */
  // kind selects the step function and stage tells it where to resume after a child. The stage
  // numbers have a separate meaning for each kind.
  uint8_t kind, stage;
  bool cyc;            /* a part holds a cycle */
  bool res;            /* result of the part just walked */
};

// What a step function reports: the object is finished and *result is set, or *child must be
// walked before the step is called again.
enum walk_action_t { WALK_DONE, WALK_CHILD };

/* A part of these types that lies on a cycle also labels its container. */
static inline bool labels_container(zv_pointer p) {
  return type(p) == T_C_POINTER || type(p) == T_ITERATOR || type(p) == T_C_OBJECT;
}

// Growing copies the frames to a new block, so a walk_frame_t pointer is stale after a push. The
// frame passed in must not lie in the array itself; walk_enter passes a local one.
static void push_walk_frame(shared_info_t *ci, const walk_frame_t &f) {
  if (ci->walk_top >= ci->walk_size) {
    int32_t n = (ci->walk_size > 0) ? ci->walk_size * 2 : 64;
    block_t *b = mallocate(ci->sc, sizeof(walk_frame_t) * size_t(n));
    if (ci->walk_block) {
      memcpy(b->dx.data, ci->walk, sizeof(walk_frame_t) * size_t(ci->walk_top));
      liberate(ci->sc, ci->walk_block);
    }
    ci->walk_block = b;
    ci->walk = (walk_frame_t *)b->dx.data;
    ci->walk_size = n;
  }
  ci->walk[ci->walk_top++] = f;
}

/* Enters x: true when a frame was pushed to walk it, else *r holds its result. */
static bool walk_enter(zv_scheme *sc, shared_info_t *ci, zv_pointer x, bool stop, bool *r) {
  // T_SHARED marks an object whose walk ended without finding a cycle. Meeting it again calls for
  // no label: structure that is merely shared is written out each time.
  if (has_flag(x, T_SHARED)) {
    *r = false;
    return false;
  }
  // Collected but not T_SHARED means that the object is still being walked, so this path leads
  // back to it, or that it was found to hold a cycle. Either way it needs a label.
  if (is_collected(x)) {
    check_collected(x, ci);
    *r = true;
    return false;
  }
  // The mark is set before any part is walked; without it a path leading back to x would not be
  // noticed and the walk would not end.
  set_collected(x);
  add_shared_info_entry(ci, x, 0);
  walk_frame_t f = {};
  f.x = x;
  switch (type(x)) {
  case T_PAIR: f.kind = W_PAIR; break;
  case T_VECTOR:
    f.kind = W_VECTOR;
    // With stop set, elements past print_length are left out of the walk. Readable output is
    // walked without this limit.
    f.n = x->object.vector.length;
    if (stop && f.n > sc->print_length) f.n = sc->print_length;
    break;
  case T_HASH_TABLE:
    if (!x->object.hasher.block || x->object.hasher.block->nx.nx_int <= 0) goto nothing;
    f.kind = W_HASH;
    // The hash step increments i before it reads a bucket, so -1 makes bucket 0 the first.
    f.i = -1;
    break;
  case T_LET:
    if (x == sc->rootlet) { /* its global slots, as a vector */
      f.kind = W_VECTOR;
      f.n = x->object.vector.length;
      if (stop && f.n > sc->print_length) f.n = sc->print_length;
    } else
      f.kind = W_LET;
    break;
  case T_ITERATOR: f.kind = W_ITERATOR; break;
  case T_SLOT: f.kind = W_SLOT; break;
  case T_C_POINTER: f.kind = W_C_POINTER; break;
  case T_CLOSURE:
  case T_CLOSURE_STAR: f.kind = W_CLOSURE; break;
  default: goto nothing;
  }
  push_walk_frame(ci, f);
  return true;
nothing:
  // Objects without parts to walk are marked as finished at once, so the next meeting returns
  // early.
  set_flag(x, T_SHARED);
  *r = false;
  return false;
}

static inline walk_action_t walk_done(bool *result, bool r) {
  *result = r;
  return WALK_DONE;
}

static inline walk_action_t walk_child(zv_pointer *child, zv_pointer c) {
  *child = c;
  return WALK_CHILD;
}

/* The end common to every kind but pairs. */
static walk_action_t walk_finish(walk_frame_t *f, bool *result) {
  // A container with a cycle below it keeps T_COLLECTED without T_SHARED, so meeting it again
  // gives it a label. One without is marked T_SHARED and passes without a label from then on.
  if (f->cyc) {
    set_flag(f->x, T_CYCLIC);
    return walk_done(result, true);
  }
  set_flag(f->x, T_SHARED);
  return walk_done(result, false);
}

// Walks a whole chain of cdrs in one frame, so a long flat list needs no deep stack. Stage 0
// starts with the first car, stage 1 takes its result, stage 3 takes the result of a later car,
// and stage 4 that of a structured tail that is no pair.
static walk_action_t walk_pair_step(shared_info_t *ci, walk_frame_t *f, zv_pointer *child, bool *result) {
  zv_pointer x = f->x;
  switch (f->stage) {
  case 0:
    f->stage = 1;
    if (is_structured(car(x))) return walk_child(child, car(x));
    f->res = false;
    [[fallthrough]];
  case 1:
    if (f->res) f->cyc = true;
    // The first pair was entered by walk_enter, so the loop starts with its cdr.
    f->p = cdr(x);
    break;
  case 3:
    if (f->res) f->cyc = true;
    break;
  case 4:
    if (f->res) {
      set_flag(x, T_CYCLIC);
      return walk_done(result, true);
    }
    goto finish;
  }
  /* along the cdrs */
  for (zv_pointer p = f->p; is_pair(p); p = f->p) {
    // The chain has run into a pair seen before, either in this chain or elsewhere. In a circular
    // list of two pairs, x and its cdr are collected, then p is x again: x gets the label and the
    // result is true.
    if (has_flag(p, T_COLLECTED | T_SHARED)) {
      set_flag(x, T_CYCLIC);
      set_flag(p, T_CYCLIC);
      if (!has_flag(p, T_SHARED)) {
        check_collected(p, ci);
        return walk_done(result, true);
      }
      if (f->cyc) return walk_done(result, true);
      // The tail was finished earlier without a cycle and no car here held one, so the pairs in
      // front of it count as finished too.
      for (zv_pointer q = x; q != p; q = cdr(q)) set_flag(q, T_SHARED);
      return walk_done(result, false);
    }
    set_collected(p);
    add_shared_info_entry(ci, p, 0);
    // The position moves on before the car is walked, so stage 3 resumes with the next pair.
    f->p = cdr(p);
    if (is_structured(car(p))) {
      f->stage = 3;
      return walk_child(child, car(p));
    }
  }
  if (is_structured(f->p)) {
    f->stage = 4;
    return walk_child(child, f->p);
  }
finish:
  // Reaching this point means the chain ended, so the marking loop ends as well. With a cycle
  // below some car or the tail, the pairs stay collected only and can still get labels.
  if (!f->cyc) {
    for (zv_pointer q = x; is_pair(q); q = cdr(q)) set_flag(q, T_SHARED);
    return walk_done(result, false);
  }
  set_flag(x, T_CYCLIC);
  return walk_done(result, true);
}

static walk_action_t walk_vector_step(shared_info_t *ci, walk_frame_t *f, zv_pointer *child, bool *result) {
  // A stage of 1 means a child has just come back with its result in res; on the first call there
  // is none to look at.
  if (f->stage == 1 && f->res) {
    set_flag(f->child, T_CYCLIC);
    f->cyc = true;
    if (labels_container(f->child)) check_collected(f->x, ci);
  }
  while (f->i < f->n) {
    // i is advanced before the element is handed out, so the walk resumes after it.
    zv_pointer e = f->x->object.vector.elements.objects[f->i++];
    if (is_structured(e)) {
      f->child = e;
      f->stage = 1;
      return walk_child(child, e);
    }
  }
  return walk_finish(f, result);
}

// Goes through the buckets 0 to mask and the chain in each. Stage 0 picks an entry and offers its
// key, stage 1 takes the key's result and offers the value, stage 2 takes the value's result and
// returns to stage 0.
static walk_action_t walk_hash_step(shared_info_t *ci, walk_frame_t *f, zv_pointer *child, bool *result) {
  zv_pointer x = f->x;
  for (;;) {
    switch (f->stage) {
    case 0: { /* the next entry */
      // The rest of the current chain comes first; only at its end does i move to the next bucket
      // that is not empty.
      hash_entry_t *e = f->e ? f->e->nx.next : nullptr;
      while (!e && ++f->i <= x->object.hasher.mask) e = x->object.hasher.elements[f->i];
      if (!e) return walk_finish(f, result);
      f->e = e;
      f->stage = 1;
      /* Keys are walked whatever the table's equality: a cyclic key that the
       * walk missed would be printed without end. */
      if (is_structured(e->dx.d_ptr)) return walk_child(child, e->dx.d_ptr);
      f->res = false;
    }
      [[fallthrough]];
    case 1:
      if (f->res) f->cyc = true;
      f->stage = 2;
      if (is_structured(f->e->ex.ex_ptr)) {
        // The value is remembered because stage 2 asks for its type; a key's result only sets cyc.
        f->child = f->e->ex.ex_ptr;
        return walk_child(child, f->child);
      }
      f->res = false;
      [[fallthrough]];
    case 2:
      if (f->res) {
        f->cyc = true;
        if (labels_container(f->child)) check_collected(x, ci);
      }
      f->stage = 0;
      break;
    }
  }
}

static walk_action_t walk_let_step(zv_scheme *sc, shared_info_t *ci, walk_frame_t *f, zv_pointer *child,
                                   bool *result) {
  // The slots of x and of the lets around it are walked in this one frame. f->p is the let whose
  // slots are being read, while a label, if needed, goes to f->x.
  if (f->stage == 0) {
    f->p = f->x;
    f->s = let_slots(f->x);
    f->stage = 1;
  } else if (f->res) {
    f->cyc = true;
    if (labels_container(f->child)) check_collected(f->x, ci);
  }
  for (;;) {
    while (f->s && is_slot(f->s)) {
      zv_pointer slot = f->s;
      // Moves on before the value is walked, since the value's walk returns to the top of this
      // function.
      f->s = next_slot(slot);
      zv_pointer v = slot_value(slot);
      if (v && is_structured(v)) {
        f->child = v;
        return walk_child(child, v);
      }
    }
    zv_pointer e = let_outlet(f->p);
    // The chain of outlets stops short of the rootlet; going on would walk every global value.
    if (!e || !is_let(e) || e == sc->rootlet) return walk_finish(f, result);
    f->p = e;
    f->s = let_slots(e);
  }
}

static walk_action_t walk_step(zv_scheme *sc, shared_info_t *ci, walk_frame_t *f, zv_pointer *child, bool *result) {
  zv_pointer x = f->x;
  switch (f->kind) {
  case W_PAIR: return walk_pair_step(ci, f, child, result);
  case W_VECTOR: return walk_vector_step(ci, f, child, result);
  case W_HASH: return walk_hash_step(ci, f, child, result);
  case W_LET: return walk_let_step(sc, ci, f, child, result);

  case W_ITERATOR: {
    zv_pointer seq = x->object.iter.obj;
    if (f->stage == 0) {
      f->stage = 1;
      // Only something that is a sequence or has methods is worth entering. If it holds a cycle,
      // the sequence gets a label and the iterator is marked cyclic.
      if (seq && (t_sequence_p[type(seq)] || has_methods(seq))) return walk_child(child, seq);
      return walk_finish(f, result);
    }
    if (f->res && seq) {
      check_collected(seq, ci);
      set_flag(x, T_CYCLIC);
      return walk_done(result, true);
    }
    return walk_finish(f, result);
  }

  case W_SLOT:
    if (f->stage == 0) {
      zv_pointer v = slot_value(x);
      f->stage = 1;
      if (v && is_structured(v)) return walk_child(child, v);
      return walk_finish(f, result);
    }
    f->cyc = f->res;
    return walk_finish(f, result);

  case W_C_POINTER:
    /* the type field (stage 0), then the info field (stage 1) */
    if (f->stage > 0 && f->res) {
      check_collected(f->child, ci);
      f->cyc = true;
    }
    while (f->stage < 2) {
      zv_pointer part = (f->stage == 0) ? x->object.cptr.c_type : x->object.cptr.info;
      f->stage++;
      if (part && is_structured(part)) {
        f->child = part;
        return walk_child(child, part);
      }
    }
    return walk_finish(f, result);

  case W_CLOSURE: {
    if (f->stage == 0) {
      zv_pointer body = x->object.func.body;
      f->stage = 1;
      if (body && is_pair(body)) return walk_child(child, body);
      return walk_finish(f, result);
    }
    if (f->res) {
      // Only the body is walked, and a cycle in it gives the label to the closure itself.
      check_collected(x, ci);
      set_flag(x, T_CYCLIC);
      return walk_done(result, true);
    }
    return walk_finish(f, result);
  }
  }
  return walk_finish(f, result);
}

bool collect_shared_info(zv_scheme *sc, shared_info_t *ci, zv_pointer x, bool stop_at_print_length) {
  // The walk ends when the stack is back at this height, so frames already below it are left
  // alone.
  int32_t base = ci->walk_top;
  bool r;
  if (!walk_enter(sc, ci, x, stop_at_print_length, &r)) return r;
  for (;;) {
    zv_pointer child = nullptr;
    // Fetched anew in each round, because entering a child may have moved the frames.
    walk_frame_t *f = &ci->walk[ci->walk_top - 1];
    if (walk_step(sc, ci, f, &child, &r) == WALK_CHILD) {
      bool cr;
      // A child that needs no frame has its answer at once, and the top frame is still its
      // parent's. If a frame was pushed instead, the next round steps the child.
      if (!walk_enter(sc, ci, child, stop_at_print_length, &cr)) ci->walk[ci->walk_top - 1].res = cr;
      continue;
    }
    ci->walk_top--;
    if (ci->walk_top == base) break;
    // The finished object's result goes to the frame that asked for it, whose step function reads
    // it from res when it resumes.
    ci->walk[ci->walk_top - 1].res = r;
  }
  // Only an empty stack may be given back; a walk that went unusually deep would otherwise keep
  // its memory.
  if (ci->walk_top == 0 && ci->walk_size > WALK_FRAMES_KEPT) {
    liberate(sc, ci->walk_block);
    ci->walk_block = nullptr;
    ci->walk = nullptr;
    ci->walk_size = 0;
  }
  return r;
}

bool collect_vector_info(zv_scheme *sc, shared_info_t *ci, zv_pointer x, bool stop_at_print_length) {
  // Walks the elements from outside the walk's own stack, without entering x. A label for x itself
  // is therefore possible only if the caller has already put x in the record.
  zv_int n = x->object.vector.length;
  if (stop_at_print_length && n > sc->print_length) n = sc->print_length;
  bool cyc = false;
  for (zv_int i = 0; i < n; i++) {
    zv_pointer e = x->object.vector.elements.objects[i];
    if (is_structured(e) && collect_shared_info(sc, ci, e, stop_at_print_length)) {
      set_flag(e, T_CYCLIC);
      cyc = true;
      if (labels_container(e)) check_collected(x, ci);
    }
  }
  if (cyc) set_flag(x, T_CYCLIC);
  return cyc;
}

/* The cheap scan that spares most lists and vectors a walk: true when x may
 * hold something to label. */
static bool needs_walk(zv_scheme *sc, zv_pointer x, bool stop) {
  if (is_pair(x)) {
    zv_pointer p = x;
    // Under a print limit the list is read two pairs per round while slow moves one, so a circular
    // list is noticed without measuring its whole length.
    if (stop) {
      zv_pointer slow = x;
      for (zv_int count = 0; count < sc->print_length;) {
        if (is_structured(car(p))) return true;
        p = cdr(p);
        count++;
        if (!is_pair(p)) break;
        if (is_structured(car(p))) return true;
        p = cdr(p);
        count++;
        if (!is_pair(p)) break;
        slow = cdr(slow);
        // The faster pointer caught up, so the list is circular and needs a label.
        if (p == slow) return true;
      }
    } else {
      // The loop below has no check for a circular list, so this test comes first. x is a pair
      // here, so a length of 0 cannot stand for an empty list.
      if (zv_list_length(sc, x) == 0) return true;
      for (; is_pair(p); p = cdr(p))
        if (is_structured(car(p))) return true;
    }
    // A dotted tail may be a vector or other container that has to be walked.
    return !is_null(p) && is_structured(p);
  }
  if (type(x) == T_VECTOR) {
    zv_int n = x->object.vector.length;
    if (stop && n > sc->print_length) n = sc->print_length;
    for (zv_int i = 0; i < n; i++)
      if (is_structured(x->object.vector.elements.objects[i])) return true;
    return false;
  }
  return is_structured(x);
}

shared_info_t *make_shared_info(zv_scheme *sc, zv_pointer x, bool stop_at_print_length) {
  // A null result tells the caller to write without labels. It is returned before new_shared_info
  // is called, so simple data leaves the record untouched.
  if (!needs_walk(sc, x, stop_at_print_length)) return nullptr;
  shared_info_t *ci = new_shared_info(sc);
  bool cyc = collect_shared_info(sc, ci, x, stop_at_print_length);
  // The walk's marks come off all entries; T_COLLECTED is set again below for the labelled ones
  // alone, and from then on it means that the object has an entry in the record.
  for (int32_t i = 0; i < ci->top; i++) clear_flag(ci->objs[i], T_COLLECTED | T_SHARED);
  if (!cyc || !ci->has_hits) return nullptr;
  /* keep only the labelled objects, in walk order */
  int32_t j = 0;
  // The kept entries slide down in place, which works because j does not pass i. Labels 0, 1, 2 on
  // three objects leave the last two objects at positions 0 and 1, with their labels 1 and 2.
  for (int32_t i = 0; i < ci->top; i++)
    if (ci->refs[i] > 0) {
      ci->objs[j] = ci->objs[i];
      ci->refs[j] = ci->refs[i];
      set_collected(ci->objs[j]);
      j++;
    }
  for (int32_t i = j; i < ci->top; i++) ci->refs[i] = 0;
  ci->top = j;
  // The labels run from 1 to j, so the smaller record still has a defined flag for each. With j at
  // 100 the new size is 256.
  if (ci->size > SHARED_INFO_KEPT && j < SHARED_INFO_KEPT / 2) {
    int32_t n = 8;
    while (n < j * 2) n *= 2;
    resize_shared_info(ci, n);
  } else
    index_reset(ci);
  return ci;
}

/* ---- cyclic-sequences ---- */

zv_pointer cyclic_sequences_p_p(zv_scheme *sc, zv_pointer obj) {
  if (!is_structured(obj)) return sc->nil;
  // While object_out is writing, its record is read as it stands; a new walk would clear the
  // labels the running write still needs. This can happen when a print method asks for cyclic
  // sequences.
  shared_info_t *ci = (sc->object_out_locked && sc->circle_info) ? sc->circle_info : make_shared_info(sc, obj, false);
  if (!ci) return sc->nil;
  check_free_heap_size(sc, ci->top);
  sc->w = sc->nil;
  // Each object goes on the front, so the result lists them in reverse walk order.
  for (int32_t i = 0; i < ci->top; i++) sc->w = cons_unchecked(sc, ci->objs[i], sc->w);
  zv_pointer result = sc->w;
  sc->w = sc->nil;
  return result;
}

zv_pointer g_cyclic_sequences(zv_scheme *sc, zv_pointer args) { return cyclic_sequences_p_p(sc, car(args)); }

/* ---- machine stack guard ---- */

void check_printer_stack(zv_scheme *sc) {
  // Nested pairs and vectors use the explicit stack, but other writers call back into print_run
  // and so still consume machine stack. print_run checks here at every entry and raises an error
  // before the stack runs out.
  if (machine_stack_is_low())
    zv_error(sc, make_symbol(sc, "stack-too-big"),
             set_elist_1(sc, printer_string(&nested_too_deeply_string, "object is nested too deeply to print")));
}

/* ---- the writers' explicit stack ---- */

int32_t push_print_frame(zv_scheme *sc, shared_info_t *ps, print_step_t step) {
  // Frames live in chunks that do not move. Only the directory of chunks is copied when it grows,
  // so a print_frame_t pointer stays good while further frames are pushed.
  int32_t fi = ps->frames_top;
  int32_t chunk = fi >> PRINT_FRAME_CHUNK_BITS;
  if (chunk >= ps->frame_chunks_count) {
    if (chunk >= ps->frame_chunks_cap) {
      if (ps->frame_chunks_cap > INT32_MAX / 4) out_of_memory_error(sc, "the printer's stack");
      int32_t cap = (ps->frame_chunks_cap > 0) ? ps->frame_chunks_cap * 2 : 8;
      block_t *b = mallocate(sc, sizeof(block_t *) * size_t(cap));
      if (ps->frame_chunks_block) {
        memcpy(b->dx.data, ps->frame_chunks, sizeof(block_t *) * size_t(ps->frame_chunks_count));
        liberate(sc, ps->frame_chunks_block);
      }
      ps->frame_chunks_block = b;
      ps->frame_chunks = (block_t **)b->dx.data;
      ps->frame_chunks_cap = cap;
    }
    ps->frame_chunks[ps->frame_chunks_count] = mallocate(sc, sizeof(print_frame_t) * PRINT_FRAME_CHUNK);
    ps->frame_chunks_count++;
  }
  // The top goes up only when the frame's chunk is there, so a failed allocation leaves no frame
  // without memory.
  ps->frames_top = fi + 1;
  print_frame_t *f = print_frame(ps, fi);
  *f = print_frame_t{};
  f->step = step;
  // print_run compares this depth with the current one to tell frames abandoned by an error from
  // live ones.
  f->eval_pos = stack_depth(sc);
  return fi;
}

void protect_print_frame(zv_scheme *sc, shared_info_t *ps, int32_t fi) {
  // The room is made before gc_protect_via_stack puts the object on the evaluation stack.
  check_stack_size(sc);
  print_frame_t *f = print_frame(ps, fi);
  gc_protect_via_stack(sc, f->obj);
  f->protected_obj = true;
  // Taken again after the push, so that an error which unwinds past the protecting entry also
  // marks this frame as abandoned.
  f->eval_pos = stack_depth(sc);
}

/* Chunks kept when the stack empties; the rest go back to the allocator. */
static void release_frame_chunks(zv_scheme *sc, shared_info_t *ps, int32_t keep) {
  while (ps->frame_chunks_count > keep) liberate(sc, ps->frame_chunks[--ps->frame_chunks_count]);
  // Without chunks the directory is of no use. The fields are reset so that push_print_frame
  // starts a new one.
  if (keep == 0 && ps->frame_chunks_block) {
    liberate(sc, ps->frame_chunks_block);
    ps->frame_chunks_block = nullptr;
    ps->frame_chunks = nullptr;
    ps->frame_chunks_cap = 0;
  }
}

void pop_print_frame(zv_scheme *sc, shared_info_t *ps) {
  print_frame_t *f = print_frame(ps, ps->frames_top - 1);
  // The protecting entry is on the evaluation stack, so frames must be popped in the reverse of
  // the order in which they were protected, with nothing left above the entry.
  if (f->protected_obj) gc_unprotect_via_stack(sc);
  ps->frames_top--;
  // Chunks go back only when no frame is live, since a chunk in use holds the writers' state.
  if (ps->frames_top == 0 && ps->frame_chunks_count > PRINT_FRAMES_KEPT / PRINT_FRAME_CHUNK)
    release_frame_chunks(sc, ps, PRINT_FRAMES_KEPT / PRINT_FRAME_CHUNK);
}

void push_print_item(zv_scheme *sc, zv_pointer obj, zv_pointer port, use_write_t mode, shared_info_t *ci, bool circle) {
  // With circle set, the object's own label is settled first: a first meeting may write #1= and go
  // on to the object, a later one writes #1# and is done. In readable mode the names are <1> and
  // stand for variables bound by cyclic_out.
  if (circle && ci) {
    int32_t n = shared_ref(ci, obj);
    if (n > 0) {
      if (mode == P_READABLE) {
        if (n <= ci->size && ci->defined[n]) {
          // shared_ref has just marked the label as used, though only the name was written here;
          // flipping it back restores the earlier state.
          flip_ref(ci, obj);
          write_label(sc, port, "<", n, ">");
          return;
        }
      } else {
        write_label(sc, port, "#", n, "=");
        if (mode == P_DISPLAY) mode = P_WRITE; /* a labelled object is written, not displayed */
      }
    } else if (n < 0) {
      if (mode == P_READABLE)
        write_label(sc, port, "<", -n, ">");
      else
        write_label(sc, port, "#", -n, "#");
      return;
    }
  }
  // Pairs and vectors are only queued; their text appears when run_print_frames steps the frame.
  // Other types are written at once, so a caller must push its items in the order in which their
  // text is wanted.
  print_step_t start;
  switch (type(obj)) {
  case T_PAIR: start = pair_start_step; break;
  case T_VECTOR: start = vector_start_step; break;
  default: display_functions[type(obj)](sc, obj, port, mode, ci); return;
  }
  // The frames come from the interpreter's record and not from ci, which is null when nothing is
  // labelled.
  shared_info_t *ps = printer_record(sc);
  int32_t fi = push_print_frame(sc, ps, start);
  print_frame_t *f = print_frame(ps, fi);
  f->obj = obj;
  f->port = port;
  f->mode = mode;
  f->ci = ci;
}

void run_print_frames(zv_scheme *sc, shared_info_t *ps, int32_t base) {
  while (ps->frames_top > base) {
    // The top is looked up again after each step, since a step may push frames for its parts or
    // pop its own. Stopping at base leaves the frames of an outer write for the outer run.
    int32_t fi = ps->frames_top - 1;
    print_frame(ps, fi)->step(sc, ps, fi);
  }
}

/* Writes obj with a run of its own on the explicit stack. Frames left above
 * the live ones by an error that unwound the evaluation stack are dropped
 * first: a live frame's evaluation stack depth is never above the current one. */
static void print_run(zv_scheme *sc, zv_pointer obj, zv_pointer port, use_write_t mode, shared_info_t *ci,
                      bool circle) {
  check_printer_stack(sc);
  shared_info_t *ps = printer_record(sc);
  int64_t depth = stack_depth(sc);
  while (ps->frames_top > 0 && print_frame(ps, ps->frames_top - 1)->eval_pos > depth) ps->frames_top--;
  // Taken after abandoned frames are dropped, or the loop would run those of a failed write.
  int32_t base = ps->frames_top;
  push_print_item(sc, obj, port, mode, ci, circle);
  run_print_frames(sc, ps, base);
}

// The label of lst itself is not checked, because the callers that use labels have done so
// already. Its parts still look theirs up through ci.
void pair_to_port(zv_scheme *sc, zv_pointer lst, zv_pointer port, use_write_t use_write, shared_info_t *ci) {
  print_run(sc, lst, port, use_write, ci, false);
}

void vector_to_port(zv_scheme *sc, zv_pointer vect, zv_pointer port, use_write_t use_write, shared_info_t *ci) {
  print_run(sc, vect, port, use_write, ci, false);
}

// The entry for an object whose own label is still to be checked and written.
void object_to_port_with_circle_check_1(zv_scheme *sc, zv_pointer obj, zv_pointer port, use_write_t use_write,
                                        shared_info_t *ci) {
  print_run(sc, obj, port, use_write, ci, true);
}

void write_element(zv_scheme *sc, zv_pointer obj, zv_pointer port, use_write_t use_write, shared_info_t *ci) {
  // An atom cannot carry a label, and without ci there are none, so the writer is called directly.
  if (ci && is_structured(obj))
    object_to_port_with_circle_check_1(sc, obj, port, use_write, ci);
  else
    display_functions[type(obj)](sc, obj, port, use_write, ci);
}

/* ---- object_out ---- */

static void release_record_port(zv_scheme *sc, zv_pointer *port, zv_int *loc) {
  // Resets the port and its protected place, so a second call does nothing; cyclic_out and
  // printer_reset_after_error can both use it without knowing who was first.
  if (*port && *port != sc->F && is_port(*port)) {
    zv_close_output_port(sc, *port);
    if (*loc >= 0) zv_gc_unprotect_at(sc, *loc);
  }
  *port = sc->F;
  *loc = -1;
}

static void write_port_text(zv_scheme *sc, zv_pointer port, zv_pointer from) {
  /* from is #f when an error caught inside a method released the record's ports */
  if (is_port(from) && port_data(from) && port_position(from) > 0)
    port_write_string(sc, port, (const char *)port_data(from), port_position(from));
}

/* The readable form of an object with cycles: a let that binds each labelled
 * object, its initialisation and fix-up statements, then the object. */
static void cyclic_out(zv_scheme *sc, zv_pointer obj, zv_pointer port, shared_info_t *ci) {
  // Ports left by a write that did not finish are given back before new ones are stored.
  release_record_port(sc, &ci->cycle_port, &ci->cycle_loc);
  release_record_port(sc, &ci->init_port, &ci->init_loc);
  ci->cycle_port = zv_open_output_string(sc);
  // The port stays in use while arbitrary objects are written, so it is protected from the
  // collector until release_record_port lets it go.
  ci->cycle_loc = zv_gc_protect(sc, ci->cycle_port);
  port_write_text(sc, port, "(let (");
  for (int32_t i = 0; i < ci->top; i++) {
    // Writing an earlier object may have turned this label negative. It is made positive and not
    // defined again, so that the object is written out in its binding and not as a bare name.
    int32_t n = ci->refs[i];
    if (n < 0) {
      n = -n;
      ci->refs[i] = n;
    }
    write_label(sc, port, (i == 0) ? "(<" : "\n      (<", n, "> ");
    if (n <= ci->size) ci->defined[n] = false;
    object_to_port_with_circle_check_1(sc, ci->objs[i], port, P_READABLE, ci);
    port_write_char(sc, port, ')');
    if (i >= ci->top) break; /* a method's equality test reset the record */
    // Now the variable exists in the let. The label is kept negative, so later mentions come out
    // as <n>.
    if (n <= ci->size) ci->defined[n] = true;
    if (ci->refs[i] > 0) ci->refs[i] = -ci->refs[i];
  }
  port_write_text(sc, port, ")\n");
  // The statements gathered in init_port go ahead of those in cycle_port, and both stand in the
  // let's body before its value.
  if (ci->init_port != sc->F && is_port(ci->init_port)) write_port_text(sc, port, ci->init_port);
  release_record_port(sc, &ci->init_port, &ci->init_loc);
  write_port_text(sc, port, ci->cycle_port);
  release_record_port(sc, &ci->cycle_port, &ci->cycle_loc);
  bool wrap = is_immutable(obj) && !is_let(obj);
  port_write_text(sc, port, wrap ? "  (immutable! " : "  ");
  // An object with a label is already a variable, so the let returns it by name. Only one without
  // a label is written out here.
  int32_t n = peek_shared_ref(ci, obj);
  if (n == 0)
    object_to_port_with_circle_check_1(sc, obj, port, P_READABLE, ci);
  else
    write_label(sc, port, "<", (n < 0) ? -n : n, ">");
  port_write_text(sc, port, wrap ? "))\n" : ")\n");
}

zv_pointer object_out(zv_scheme *sc, zv_pointer obj, zv_pointer port, use_write_t choice) {
  // Atoms have no parts to label, and the rootlet goes straight to its writer without a walk.
  if (!is_structured(obj) || obj == sc->rootlet) {
    display_functions[type(obj)](sc, obj, port, choice, nullptr);
    return obj;
  }
  // A write started inside another one, for instance by a print method, uses the record of the
  // outer write, so labels agree throughout and the outer walk is not erased.
  if (sc->object_out_locked && sc->circle_info) {
    object_to_port_with_circle_check_1(sc, obj, port, choice, sc->circle_info);
    return obj;
  }
  // Only readable output needs the whole object; the other forms walk no further than
  // print_length.
  shared_info_t *ci = make_shared_info(sc, obj, choice != P_READABLE);
  if (!ci) {
    display_functions[type(obj)](sc, obj, port, choice, nullptr);
    return obj;
  }
  // Holds from here to the end of the write. If an error leaves before it is cleared below,
  // printer_reset_after_error does that.
  sc->object_out_locked = true;
  if (choice == P_READABLE)
    cyclic_out(sc, obj, port, ci);
  else
    object_to_port_with_circle_check_1(sc, obj, port, choice, ci);
  sc->object_out_locked = false;
  return obj;
}

/* ---- format ports ---- */

constexpr zv_int FORMAT_PORT_LENGTH = 128;

/* Free format ports are linked through the owner word of their record's block. */
static inline zv_pointer format_port_link(zv_pointer port) { return port_record_block(port)->ex.ex_ptr; }
// The link shares the word that is null while a port is handed out; open_format_port clears it.
static inline void set_format_port_link(zv_pointer port, zv_pointer next) { port_record_block(port)->ex.ex_ptr = next; }

// Gives a port a new empty buffer and makes it an open string port again. The previous buffer is
// not released here: in restore_format_port it already belongs to a string.
static void give_format_port_buffer(zv_scheme *sc, zv_pointer port) {
  block_t *b = mallocate(sc, FORMAT_PORT_LENGTH);
  port_t *pt = port_port(port);
  pt->block = b;
  pt->needs_free = false;
  pt->is_closed = false;
  pt->pf = &output_string_functions;
  port_set_data(port, (uint8_t *)b->dx.data);
  port_set_data_size(port, FORMAT_PORT_LENGTH);
  port_set_position(port, 0);
  port_data(port)[0] = 0;
}

zv_pointer open_format_port(zv_scheme *sc) {
  zv_pointer port = sc->format_ports;
  if (port) {
    // A used port keeps the buffer it had, which may have grown, so the common case allocates
    // nothing.
    sc->format_ports = format_port_link(port);
    set_format_port_link(port, nullptr);
    /* someone closed it while it was handed out */
    if (port_pf(port) != &output_string_functions || !port_data(port) || port_data_size(port) <= 0)
      give_format_port_buffer(sc, port);
    port_set_position(port, 0);
    port_data(port)[0] = 0;
    return port;
  }
  // The record is made before the cell, so the cell gets its type and record with no allocation in
  // between.
  block_t *rb = mallocate_port(sc);
  port = alloc_pointer(sc);
  set_full_type(port, T_OUTPUT_PORT);
  port_t *pt = (port_t *)rb->dx.data;
  port->object.prt.port = pt;
  port->object.prt.block = rb;
  pt->ptype = STRING_PORT;
  pt->orig_str = sc->nil;
  rb->ex.ex_ptr = nullptr;
  give_format_port_buffer(sc, port);
  return port;
}

// Puts the port, with its buffer, on the free list. It must happen once per opening: a port closed
// twice in a row would be linked to itself.
void close_format_port(zv_scheme *sc, zv_pointer port) {
  set_format_port_link(port, sc->format_ports);
  sc->format_ports = port;
}

// For a port whose buffer has been taken by format_port_to_string: it gets a new one before it
// goes on the free list.
void restore_format_port(zv_scheme *sc, zv_pointer port) {
  give_format_port_buffer(sc, port);
  close_format_port(sc, port);
}

/* The port's text as a new string that takes over its buffer. */
static zv_pointer format_port_to_string(zv_scheme *sc, zv_pointer port) {
  zv_int len = port_position(port);
  // The string needs a byte after its text. If 128 characters fill a buffer of 128 exactly, the
  // buffer is enlarged to 129.
  if (len >= port_data_size(port)) {
    block_t *b = reallocate(sc, port_data_block(port), size_t(len) + 1);
    port_port(port)->block = b;
    port_set_data(port, (uint8_t *)b->dx.data);
    port_set_data_size(port, len + 1);
  }
  return block_to_string(sc, port_data_block(port), len);
}

zv_pointer object_to_string(zv_scheme *sc, zv_pointer obj, bool use_write) {
  if (sc->safety > 0 && !zv_is_valid(sc, obj))
    zv_warn(sc, 256, "bad argument to %s: %p\n", "zv_object_to_string", (void *)obj);
  zv_pointer port = open_format_port(sc);
  object_out(sc, obj, port, use_write ? P_WRITE : P_DISPLAY);
  zv_pointer str = format_port_to_string(sc, port);
  // The string now owns the port's old buffer, so close_format_port alone would hand out a port
  // that still writes into it.
  restore_format_port(sc, port);
  return str;
}

/* An open object's printing method may raise. */
extern "C" zv_pointer zv_object_to_string(zv_scheme *sc, zv_pointer obj, bool use_write) {
  return guard_entry(sc, [=] { return object_to_string(sc, obj, use_write); });
}

static char *object_to_c_string(zv_scheme *sc, zv_pointer obj) {
  if (sc->safety > 0 && !zv_is_valid(sc, obj))
    zv_warn(sc, 256, "bad argument to %s: %p\n", "zv_object_to_c_string", (void *)obj);
  zv_pointer port = open_format_port(sc);
  object_out(sc, obj, port, P_WRITE);
  zv_int len = port_position(port);
  char *result = nullptr;
  // An object whose text is empty gives a null result, not an empty string.
  if (len > 0) {
    result = (char *)zv_c_malloc(size_t(len) + 1); /* the caller frees it; null when memory is short */
    if (result) {
      memcpy(result, port_data(port), size_t(len));
      result[len] = '\0';
    }
  }
  // The text was copied out, so the port keeps its buffer and no new one is needed.
  close_format_port(sc, port);
  return result;
}

extern "C" char *zv_object_to_c_string(zv_scheme *sc, zv_pointer obj) {
  GL_update();
  return guard_entry(sc, (char *)nullptr, [=] { return object_to_c_string(sc, obj); });
}

zv_pointer g_object_to_string(zv_scheme *sc, zv_pointer args) {
  // Takes the object, an optional form (#f or the display keyword, #t or the write keyword, or the
  // readable keyword) and an optional maximum length. Both the form and the length are checked
  // before any text is made.
  zv_pointer caller = symbol_name_cell(sc->object_to_string_symbol);
  zv_pointer obj = car(args);
  use_write_t choice = P_WRITE;
  zv_pointer rest = cdr(args);
  if (is_pair(rest)) {
    zv_pointer w = car(rest);
    if (w == sc->F || w == sc->display_keyword)
      choice = P_DISPLAY;
    else if (w == sc->T || w == sc->write_keyword)
      choice = P_WRITE;
    else if (w == sc->readable_keyword)
      choice = P_READABLE;
    else
      return wrong_type_error_nr(sc, caller, 2, w,
                                   printer_string(&a_boolean_or_readable_string, "a boolean or :readable"));
    rest = cdr(rest);
  }
  zv_int max_len = ZV_INT_MAX;
  if (is_pair(rest)) {
    zv_pointer m = car(rest);
    if (!is_integer(m)) {
      // Readable mode runs no methods, so a wrong length is an error at once; in the other modes
      // the length argument may supply a method of its own.
      if (choice == P_READABLE) return wrong_type_error_nr(sc, caller, 3, m, an_integer_string);
      return method_or_bust(sc, m, sc->object_to_string_symbol, args, T_INTEGER, 3);
    }
    max_len = integer(m);
    if (max_len < 0) return out_of_range_error_nr(sc, caller, 3, m, a_non_negative_integer_string);
  }
  bool readable = choice == P_READABLE;
  // An object with its own object->string method answers for itself and gets the whole argument
  // list; readable mode skips this.
  if (!readable && has_active_methods(sc, obj)) {
    zv_pointer f = zv_method(sc, obj, sc->object_to_string_symbol);
    if (f != sc->undefined) return apply_method(sc, f, sc->object_to_string_symbol, args);
  }
  printer_record(sc); /* made before the limit is set: making it clears the limit */
  /* no open object's method runs while readable text is made */
  bool old_openlets = readable ? printer_clear_openlets(sc) : sc->has_openlets;
  zv_pointer port = open_format_port(sc);
  zv_int old_max_len = sc->objstr_max_len; /* an object->string inside a print method keeps the outer limit */
  // The outer value is put back right after the write. If an error skips that,
  // printer_reset_after_error removes the limit.
  sc->objstr_max_len = max_len;
  object_out(sc, obj, port, choice);
  sc->objstr_max_len = old_max_len;
  if (readable) printer_restore_openlets(sc, old_openlets);
  zv_int len = port_position(port);
  if (len > max_len) {
    // Shortened readable text could not be read back, so too long a result is an error. Its length
    // was saved in len before the port was closed.
    if (choice == P_READABLE) {
      close_format_port(sc, port);
      return out_of_range_error_nr(sc, caller, 3, make_integer(sc, len),
                                     printer_string(&readable_too_long_string, "the readable string is too long"));
    }
    // For 0 to 2 the position max_len - 3 would lie before the start of the buffer, so the dots
    // are returned as a string of their own.
    if (max_len <= 2) {
      close_format_port(sc, port);
      return make_string_with_length(sc, "...", 3);
    }
    // The dots replace the last three characters allowed: with max_len 10, seven characters of
    // text remain in front of them.
    memset(port_data(port) + max_len - 3, '.', 3);
    port_set_position(port, max_len);
  }
  zv_pointer str = format_port_to_string(sc, port);
  restore_format_port(sc, port);
  return str;
}

/* ---- write, display and newline ---- */

static inline zv_pointer newline_char(void) { return &character_cells[uint8_t('\n')]; }

void write_newline(zv_scheme *sc, zv_pointer port) {
  if (port == sc->F) return;
  if (!is_output_port(port)) {
    zv_wrong_type_arg_error(sc, "newline", 1, port, string_value(an_output_port_string));
    return;
  }
  port_pf(port)->write_character(sc, '\n', port);
}

extern "C" void zv_newline(zv_scheme *sc, zv_pointer port) {
  guard_entry(sc, [=] { write_newline(sc, port); });
}

/* The C entries check what the host hands them: writing through anything but
 * an open output port would not be an error but a crash; an open object's
 * printing method may raise. */
static zv_pointer c_entry_write(zv_scheme *sc, zv_pointer obj, zv_pointer port, use_write_t choice,
                                const char *caller) {
  // #f as the port means no output, and the object is returned without entering the guard.
  if (port == sc->F) return obj;
  return guard_entry(sc, [=] {
    if (!is_output_port(port) || port_is_closed(port))
      return zv_wrong_type_arg_error(sc, caller, 2, port, string_value(an_open_output_port_string));
    object_out(sc, obj, port, choice);
    return obj;
  });
}

extern "C" zv_pointer zv_write(zv_scheme *sc, zv_pointer obj, zv_pointer port) {
  return c_entry_write(sc, obj, port, P_WRITE, "write");
}

extern "C" zv_pointer zv_display(zv_scheme *sc, zv_pointer obj, zv_pointer port) {
  return c_entry_write(sc, obj, port, P_DISPLAY, "display");
}

/* newline in every call shape: #f writes nothing, a closed port is refused
   before anything reaches its writer. */
static zv_pointer newline_to(zv_scheme *sc, zv_pointer port) {
  if (port == sc->F) return newline_char();
  if (!is_output_port(port))
    return method_or_bust_with_type_one_arg_p(sc, port, sc->newline_symbol, an_output_port_string);
  if (port_is_closed(port)) return zv_wrong_type_arg_error(sc, "newline", 1, port, string_value(an_open_output_port_string));
  port_pf(port)->write_character(sc, '\n', port);
  return newline_char();
}

zv_pointer g_newline(zv_scheme *sc, zv_pointer args) {
  // With no argument the current output port is used, which may itself be #f.
  return newline_to(sc, is_pair(args) ? car(args) : sc->output_port);
}

zv_pointer newline_p(zv_scheme *sc) { return newline_to(sc, sc->output_port); }

zv_pointer newline_p_p(zv_scheme *sc, zv_pointer port) { return newline_to(sc, port); }

zv_pointer write_p_pp(zv_scheme *sc, zv_pointer obj, zv_pointer port) {
  // #f is tested first, because it is valid here although it is no output port. A value that is no
  // port may still offer a write method, and a closed port is refused before object_out runs.
  if (port == sc->F) return obj;
  if (!is_output_port(port))
    return method_or_bust_with_type_pp(sc, port, sc->write_symbol, obj, port, an_output_port_string, 2);
  if (port_is_closed(port)) return zv_wrong_type_arg_error(sc, "write", 2, port, string_value(an_open_output_port_string));
  object_out(sc, obj, port, P_WRITE);
  return obj;
}

zv_pointer write_p_p(zv_scheme *sc, zv_pointer obj) {
  if (sc->output_port != sc->F) object_out(sc, obj, sc->output_port, P_WRITE);
  return obj;
}

zv_pointer g_write(zv_scheme *sc, zv_pointer args) {
  zv_pointer obj = car(args);
  // The object's own write method is looked for before the port is examined, so the method sees
  // the arguments as they were given.
  if (has_active_methods(sc, obj)) {
    zv_pointer f = zv_method(sc, obj, sc->write_symbol);
    if (f != sc->undefined) return apply_method(sc, f, sc->write_symbol, args);
  }
  return write_p_pp(sc, obj, is_pair(cdr(args)) ? cadr(args) : sc->output_port);
}

zv_pointer display_p_pp(zv_scheme *sc, zv_pointer obj, zv_pointer port) {
  if (port == sc->F) return obj;
  if (!is_output_port(port))
    return method_or_bust_with_type_pp(sc, port, sc->display_symbol, obj, port, an_output_port_string, 2);
  if (port_is_closed(port)) return zv_wrong_type_arg_error(sc, "display", 2, port, string_value(an_open_output_port_string));
  // Here the method is looked for after the port checks, unlike in g_write, and it gets a new
  // argument list because the caller passed separate values.
  if (has_active_methods(sc, obj)) {
    zv_pointer f = zv_method(sc, obj, sc->display_symbol);
    if (f != sc->undefined) return apply_method(sc, f, sc->display_symbol, list_p_pp(sc, obj, port));
  }
  object_out(sc, obj, port, P_DISPLAY);
  return obj;
}

zv_pointer display_p_p(zv_scheme *sc, zv_pointer obj) {
  if (sc->output_port == sc->F) return obj;
  if (has_active_methods(sc, obj)) {
    zv_pointer f = zv_method(sc, obj, sc->display_symbol);
    // The method gets the object alone, as the caller named no port.
    if (f != sc->undefined) return apply_method(sc, f, sc->display_symbol, list_p_p(sc, obj));
  }
  object_out(sc, obj, sc->output_port, P_DISPLAY);
  return obj;
}

zv_pointer g_display(zv_scheme *sc, zv_pointer args) {
  return display_p_pp(sc, car(args), is_pair(cdr(args)) ? cadr(args) : sc->output_port);
}

// The form for exactly two arguments: it reads cadr without a test and can pass the existing args
// on to a method instead of building a list.
zv_pointer g_display_2(zv_scheme *sc, zv_pointer args) {
  zv_pointer obj = car(args), port = cadr(args);
  if (port == sc->F) return obj;
  if (!is_output_port(port))
    return method_or_bust_with_type(sc, port, sc->display_symbol, args, an_output_port_string, 2);
  if (port_is_closed(port)) return zv_wrong_type_arg_error(sc, "display", 2, port, string_value(an_open_output_port_string));
  if (has_active_methods(sc, obj)) {
    zv_pointer f = zv_method(sc, obj, sc->display_symbol);
    if (f != sc->undefined) return apply_method(sc, f, sc->display_symbol, args);
  }
  object_out(sc, obj, port, P_DISPLAY);
  return obj;
}

// Used when the port is written as #f in the call: nothing is output and the object is the result.
zv_pointer g_display_f(zv_scheme *, zv_pointer args) { return car(args); }

// Picks a version of display for one call. (display x #f) gets display_f, (display x p) gets
// display_2 which checks p when it runs, and other argument counts keep the general function.
zv_pointer display_chooser(zv_scheme *sc, zv_pointer f, int32_t args, zv_pointer expr, bool) {
  if (args != 2) return f;
  bool literal_f = is_pair(expr) && is_pair(cdr(expr)) && is_pair(cddr(expr)) && caddr(expr) == sc->F;
  return literal_f ? sc->display_f : sc->display_2;
}

/* ---- atoms ---- */

void unique_to_port(zv_scheme *sc, zv_pointer obj, zv_pointer port, use_write_t, shared_info_t *) {
  port_write_string(sc, port, obj->object.unq.name, obj->object.unq.len);
}

void undefined_to_port(zv_scheme *sc, zv_pointer obj, zv_pointer port, use_write_t use_write, shared_info_t *) {
  // A named undefined value has no expression that yields it directly, so readable output wraps
  // its name in a call that reads it back. sc->undefined itself is written by name alone.
  if (use_write == P_READABLE && obj != sc->undefined) {
    // The lengths 25 and 7 count the characters of the two literals, quotes included, and must be
    // changed together with them.
    port_write_string(sc, port, "(with-input-from-string \"", 25);
    port_write_string(sc, port, obj->object.undef.name, obj->object.undef.len);
    port_write_string(sc, port, "\" read)", 7);
  } else
    port_write_string(sc, port, obj->object.undef.name, obj->object.undef.len);
}

void eof_to_port(zv_scheme *sc, zv_pointer obj, zv_pointer port, use_write_t use_write, shared_info_t *) {
  // The readable form is an expression, so code that reads the text gets the value by evaluating
  // it and does not meet a bare name.
  if (use_write == P_READABLE)
    port_write_string(sc, port, "(begin #<eof>)", 14);
  else
    port_write_string(sc, port, obj->object.eof.name, obj->object.eof.len);
}

// Compares the function table, so it is true only for a port that currently writes to a string
// buffer; integer_to_port may then store into the buffer itself.
static inline bool is_open_string_output(zv_pointer port) { return port_pf(port) == &output_string_functions; }

void integer_to_port(zv_scheme *sc, zv_pointer obj, zv_pointer port, use_write_t, shared_info_t *) {
  // The text made for a number is kept in its cell, so printing the same cell again needs no
  // conversion.
  if (has_number_name(obj)) {
    const char *text = number_name(obj);
    zv_int len = number_name_length(obj);
    if (is_open_string_output(port)) {
      zv_int point = port_position(port);
      // The strict comparison leaves at least one byte free after the text. If that does not hold,
      // the resizing writer takes over.
      if (point + len < port_data_size(port)) {
        memcpy(port_data(port) + point, text, size_t(len));
        port_set_position(port, point + len);
      } else
        string_write_string_resized(sc, text, len, port);
    } else
      port_write_string(sc, port, text, len);
    return;
  }
  zv_int len;
  char buf[32];
  const char *text = integer_to_string(sc, integer(obj), &len);
  // The digits are copied to a local buffer, so neither the stored name nor the port depends on
  // integer_to_string's own memory during the write.
  memcpy(buf, text, size_t(len));
  set_number_name(obj, buf, int32_t(len));
  port_write_string(sc, port, buf, len);
}

void number_to_port(zv_scheme *sc, zv_pointer obj, zv_pointer port, use_write_t, shared_info_t *) {
  if (has_number_name(obj)) {
    port_write_string(sc, port, number_name(obj), number_name_length(obj));
    return;
  }
  zv_int len;
  char *text = number_to_string_base_10(sc, obj, 0, sc->float_format_precision, 'g', &len);
  // Longer texts, those that begin with i or n, and complex numbers whose imaginary part is not
  // finite are not stored, so they are converted again at each print.
  bool cache = len <= 21 && text[0] != 'i' && text[0] != 'n';
  if (cache && type(obj) == T_COMPLEX) cache = isfinite(imag_part(obj));
  if (cache) {
    set_number_name(obj, text, int32_t(len));
    // Storing is not taken for granted: when the cell has no name afterwards, the text is written
    // from the conversion below.
    if (has_number_name(obj)) {
      port_write_string(sc, port, number_name(obj), number_name_length(obj));
      return;
    }
  }
  port_write_string(sc, port, text, len);
}

void syntax_to_port(zv_scheme *sc, zv_pointer obj, zv_pointer port, use_write_t, shared_info_t *) {
  // The text is that of the symbol the syntax object is bound to, written through the port's
  // displayer.
  port_pf(port)->displayer(sc, symbol_name(obj->object.syn.symbol), port);
}

void character_to_port(zv_scheme *sc, zv_pointer obj, zv_pointer port, use_write_t use_write, shared_info_t *) {
  // display puts out the character itself, while write and readable use the name kept in the cell.
  if (use_write == P_DISPLAY)
    port_pf(port)->write_character(sc, obj->object.chr.c, port);
  else
    port_write_string(sc, port, obj->object.chr.c_name, obj->object.chr.length);
}

void rng_to_port(zv_scheme *sc, zv_pointer obj, zv_pointer port, use_write_t use_write, shared_info_t *) {
  // Two 64-bit numbers of up to 20 digits with the longer wording make at most 56 characters, well
  // inside the buffer.
  char buf[128];
  int len = snprintf(buf, sizeof(buf), (use_write == P_READABLE) ? "(random-state %llu %llu)" : "#<rng %llu %llu>",
                     (unsigned long long)obj->object.rng.seed, (unsigned long long)obj->object.rng.carry);
  if (len > 128) len = 128;
  port_write_string(sc, port, buf, len);
}

void counter_to_port(zv_scheme *sc, zv_pointer, zv_pointer port, use_write_t, shared_info_t *) {
  port_write_string(sc, port, "#<counter>", 10);
}

void stack_to_port(zv_scheme *sc, zv_pointer, zv_pointer port, use_write_t, shared_info_t *) {
  port_write_string(sc, port, "#<stack>", 8);
}

void catch_to_port(zv_scheme *sc, zv_pointer, zv_pointer port, use_write_t, shared_info_t *) {
  port_write_string(sc, port, "#<catch>", 8);
}

void dynamic_wind_to_port(zv_scheme *sc, zv_pointer, zv_pointer port, use_write_t, shared_info_t *) {
  port_write_string(sc, port, "#<dynamic-wind>", 15);
}

/* ---- the default writer ---- */

/* The flag words of p's set bits 8-31 and 48-63, each after a blank; a bit
 * that means nothing on p's type is " ?k?", k its ordinal among the 40 bits. */
static void describe_flags(zv_pointer p, char *buf, size_t cap) {
  size_t len = 0;
  buf[0] = '\0';
  auto add = [&](const char *word) {
    int n = snprintf(buf + len, cap - len, " %s", word);
    // When the buffer is full, len stays at cap - 1, so further words add nothing and the text
    // keeps its terminator.
    if (n > 0) len = (len + size_t(n) < cap) ? len + size_t(n) : cap - 1;
  };
  uint64_t word = full_type(p);
  for (int b = 8; b < 64; b++) {
    // Bits 32 to 47 are jumped over, as they hold no flags reported here.
    if (b == 32) b = 48;
    if (!(word & bit(b))) continue;
    const char *name = cell_flag_name(p, b);
    if (name)
      add(name);
    else {
      char unknown[16];
      // The ordinal runs on across the gap: bits 8 to 31 are 0 to 23 and bits 48 to 63 are 24 to
      // 39. Bit 10 gives ?2? and bit 50 gives ?26?.
      snprintf(unknown, sizeof(unknown), "?%d?", (b < 32) ? b - 8 : b - 48 + 24);
      add(unknown);
    }
  }
  if (type(p) == T_SYMBOL && p->object.sym.name && symbol_info(p) && symbol_type(p) > 48) add("bad-symbol-type");
}

// Writes a description of the raw cell for types that have no writer, so a damaged or freed cell
// that reaches the printer shows its type and flags.
void display_any(zv_scheme *sc, zv_pointer obj, zv_pointer port, use_write_t, shared_info_t *) {
  char flags[900];
  describe_flags(obj, flags, sizeof(flags));
  block_t *db = mallocate(sc, 1024);
  char *desc = (char *)db->dx.data;
  int t = type(obj);
  int n = snprintf(desc, 1024, "type: %s? (%d), opt_op: %d, flags: #x%llx%s", (t < NUM_TYPES) ? type_names[t] : "unknown",
                   t, int(obj->tf.opts.opt_choice), (unsigned long long)full_type(obj), flags);
  // snprintf reports the length it wanted, so a text that was cut counts as the 1023 characters
  // actually stored.
  size_t dlen = (n < 0) ? 0 : (size_t(n) < 1024 ? size_t(n) : 1023);
  // The 32 extra bytes cover the longer prefix of 17 characters and the closing bracket. The text
  // goes out by length, so it needs no terminator.
  block_t *b = mallocate(sc, dlen + 32);
  char *text = (char *)b->dx.data;
  const char *prefix = (t == T_FREE) ? "<free cell! " : "<unknown object! ";
  size_t plen = strlen(prefix);
  memcpy(text, prefix, plen);
  memcpy(text + plen, desc, dlen);
  text[plen + dlen] = '>';
  zv_int len = zv_int(plen + dlen + 1);
  liberate(sc, db);
  port_write_string(sc, port, text, len);
  liberate(sc, b);
}

/* ---- the writer table ---- */

struct display_table_t {
  display_function_t f[256];
};

static constexpr display_table_t start_display_table(void) {
  display_table_t t{};
  // Every entry starts as display_any, so a type without a line below still has a function to
  // call.
  for (auto &f : t.f) f = display_any;
  t.f[T_PAIR] = pair_to_port;
  t.f[T_NIL] = unique_to_port;
  t.f[T_UNUSED] = unique_to_port;
  t.f[T_UNSPECIFIED] = unique_to_port;
  t.f[T_BOOLEAN] = unique_to_port;
  t.f[T_UNDEFINED] = undefined_to_port;
  t.f[T_EOF] = eof_to_port;
  t.f[T_CHARACTER] = character_to_port;
  t.f[T_SYNTAX] = syntax_to_port;
  t.f[T_SYMBOL] = symbol_to_port;
  t.f[T_INTEGER] = integer_to_port;
  t.f[T_RATIO] = number_to_port;
  t.f[T_REAL] = number_to_port;
  t.f[T_COMPLEX] = number_to_port;
  t.f[T_STRING] = string_to_port;
  t.f[T_VECTOR] = vector_to_port;
  t.f[T_INT_VECTOR] = int_vector_to_port;
  t.f[T_FLOAT_VECTOR] = float_vector_to_port;
  t.f[T_BYTE_VECTOR] = byte_vector_to_port;
  t.f[T_CATCH] = catch_to_port;
  t.f[T_DYNAMIC_WIND] = dynamic_wind_to_port;
  t.f[T_HASH_TABLE] = hash_table_to_port;
  t.f[T_STACK] = stack_to_port;
  t.f[T_COUNTER] = counter_to_port;
  t.f[T_RANDOM_STATE] = rng_to_port;
  t.f[T_LET] = let_to_port;
  t.f[T_SLOT] = slot_to_port;
  t.f[T_CLOSURE] = closure_to_port;
  t.f[T_CLOSURE_STAR] = closure_to_port;
  for (cell_type_t c : {T_MACRO, T_MACRO_STAR, T_BACRO, T_BACRO_STAR}) t.f[c] = macro_to_port;
  t.f[T_C_MACRO] = c_macro_to_port;
  for (cell_type_t c : {T_C_FUNCTION, T_C_FUNCTION_STAR, T_C_RST_NO_REQ_FUNCTION}) t.f[c] = c_function_to_port;
  t.f[T_CONTINUATION] = continuation_to_port;
  t.f[T_GOTO] = goto_to_port;
  t.f[T_C_OBJECT] = c_object_to_port;
  t.f[T_C_POINTER] = c_pointer_to_port;
  t.f[T_INPUT_PORT] = input_port_to_port;
  t.f[T_OUTPUT_PORT] = output_port_to_port;
  t.f[T_ITERATOR] = iterator_to_port;
  return t;
}

// constinit fills the table before any code runs, so writers can be called even ahead of
// init_printer_tables.
static constinit display_table_t display_table = start_display_table();
// The pointer is fixed but the entries are not, so other code can replace the writer of a type.
display_function_t *const display_functions = display_table.f;

// Brings back the default writers and drops any entry that was replaced since.
void init_display_functions(void) { display_table = start_display_table(); }
