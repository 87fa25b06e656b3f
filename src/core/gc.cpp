/* The collector: mark routines and the mark stack, the roots, the heap sweep,
 * and the sweep of the collection lists. */
#include "core/gc.h"

#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "core/blocks.h"
#include "core/c_object_record.h"
#include "core/error.h"
#include "core/heap.h"
#include "core/lets.h"
#include "core/profile_data.h"
#include "core/scratch.h"
#include "core/symbols.h"
#include "data/hash_tables.h"

#include <initializer_list>

/* ---- state of the running collection ---- */

mark_routine_t mark_function[NUM_TYPES];
bool mark_is_leaf[NUM_TYPES];
constinit thread_local gc_mark_stack_t gc_mark_stack = {nullptr, 0, 0, false};

enum gc_phase_t { GC_MARKING, GC_SWEEPING };

/* One collection in progress on this thread; collections of different
 * interpreters can nest (a host method of one may run another). */
struct gc_run_t {
  zv_scheme *sc;
  gc_phase_t phase;
  size_t base;          /* mark-stack entries below this belong to an outer run */
  size_t call_lets_base; /* the same for the deferred call lets */
  int64_t freed;
  gc_run_t *outer;
};
static thread_local gc_run_t *gc_current = nullptr;

bool gc_in_progress(zv_scheme *sc) {
  for (gc_run_t *r = gc_current; r; r = r->outer)
    if (r->sc == sc) return true;
  return false;
}

/* ---- the mark stack ---- */

/* Frees a thread's mark stack when the thread ends. */
struct gc_mark_stack_owner_t {
  ~gc_mark_stack_owner_t() {
    free(gc_mark_stack.items);
    gc_mark_stack = {nullptr, 0, 0, false};
  }
};
static thread_local gc_mark_stack_owner_t gc_mark_stack_owner;

void gc_mark_push_slow(zv_pointer p) {
  gc_mark_stack_t &ms = gc_mark_stack;
  (void)&gc_mark_stack_owner; /* registers the thread's cleanup */
  size_t cap = ms.cap ? ms.cap * 2 : 4096;
  zv_pointer *items = (zv_pointer *)zv_c_realloc(ms.items, cap * sizeof(zv_pointer));
  if (items) {
    ms.items = items;
    ms.cap = cap;
    ms.items[ms.top++] = p;
    return;
  }
  if (is_unheap(p)) {
    /* Permanent containers are few and shallow: trace this one now. */
    mark_function[type(p)](p);
    return;
  }
  /* p stays marked but untraced; the drain rescans the heap for such cells. */
  ms.overflowed = true;
}

/* Traces the marked heap cells again, which pushes their unmarked children;
 * used only after the mark stack could not grow. */
static void gc_rescan_heap(zv_scheme *sc, size_t base) {
  gc_mark_stack_t &ms = gc_mark_stack;
  for (int64_t i = 0; i < sc->heap_size; i++) {
    zv_pointer p = sc->heap[i];
    if (is_marked(p) && !mark_is_leaf[type(p)] && p != sc->rootlet) {
      mark_function[type(p)](p);
      while (ms.top > base) {
        zv_pointer q = ms.items[--ms.top];
        mark_function[type(q)](q);
      }
    }
  }
}

void gc_mark_drain(void) {
  gc_mark_stack_t &ms = gc_mark_stack;
  size_t base = gc_current ? gc_current->base : 0;
  for (;;) {
    while (ms.top > base) {
      zv_pointer p = ms.items[--ms.top];
      mark_function[type(p)](p);
    }
    if (!ms.overflowed || !gc_current) {
      ms.overflowed = false;
      return;
    }
    ms.overflowed = false;
    gc_rescan_heap(gc_current->sc, base);
  }
}

extern "C" void zv_mark(zv_pointer p) { gc_mark(p); }

/* ---- mark routines ---- */

void mark_noop(zv_pointer) {}

/* Process-wide permanent cells (#<eof>, characters, small integers) are never
 * written: a permanent leaf needs no mark, since nothing sweeps it. */
void just_mark(zv_pointer p) {
  if (!is_unheap(p)) set_mark(p);
}

/* Symbols: only gensyms are heap cells; interned symbols are permanent. */
static void mark_symbol(zv_pointer p) {
  if (has_flag(p, T_GENSYM) && !is_unheap(p)) set_mark(p);
}

void mark_pair(zv_pointer p) {
  do {
    set_mark(p);
    gc_mark(car(p));
    p = cdr(p);
  } while (is_pair(p) && !is_marked(p));
  gc_mark(p);
}

void mark_slot(zv_pointer p) {
  set_mark(p);
  gc_mark(p->object.slt.val);
  if (has_flag(p, T_HAS_SETTER)) gc_mark(p->object.slt.expr);
  if (has_flag(p, T_HAS_PENDING_VALUE)) gc_mark(p->object.slt.pending_value);
  zv_pointer sym = p->object.slt.sym;
  if (sym && !is_unheap(sym)) set_mark(sym);
}

/* A let, its do-loop slots and its slot chain; the outlet is pushed. */
void mark_let(zv_pointer p) {
  set_mark(p);
  if (has_flag(p, T_DOX_SLOT1)) mark_slot(p->object.envr.edat.dox.dox1);
  if (has_flag(p, T_DOX_SLOT2)) {
    zv_pointer s = p->object.envr.edat.dox.dox2;
    if (s && is_slot(s)) mark_slot(s);
  }
  for (zv_pointer s = p->object.envr.slots; s; s = s->object.slt.nxt)
    if (!is_marked(s)) mark_slot(s);
  zv_pointer outlet = p->object.envr.nxt;
  if (outlet) gc_mark(outlet);
}

/* ---- call lets ----
 * A safe closure whose calls reuse one let (its call let, is_call_let) leaves
 * the arguments of its last call in that let's slots until the next call
 * refills them. While a call runs, its let is reached from the stack or the
 * current let (itself or through a let inside it), and is traced as any let.
 * The closure's own reference does not count for the slots' values: the
 * closure defers the let, and a deferred let that nothing else marked by the
 * end of marking gets its slots emptied, so a value the program dropped after
 * passing it does not outlive its use (a weak table's key, a gensym, a port
 * that is closed and written once it is collected). */

struct gc_call_lets_t {
  zv_pointer *items;
  size_t top, cap;
};
static constinit thread_local gc_call_lets_t gc_call_lets = {nullptr, 0, 0};

/* Frees a thread's deferred list when the thread ends. */
struct gc_call_lets_owner_t {
  ~gc_call_lets_owner_t() {
    free(gc_call_lets.items);
    gc_call_lets = {nullptr, 0, 0};
  }
};
static thread_local gc_call_lets_owner_t gc_call_lets_owner;

/* e is a call let with parameter slots (and no do-loop slots, which only a
 * loop's let has). */
static inline bool is_deferrable_call_let(zv_pointer e) {
  return is_let(e) && let_slots(e) && !has_flag(e, T_DOX_SLOT1 | T_DOX_SLOT2) && is_call_let(e);
}

/* Puts e on the deferred list; false when the list cannot grow (e is then
 * traced at once, as any let). */
static bool defer_call_let(zv_pointer e) {
  gc_call_lets_t &d = gc_call_lets;
  if (!gc_current) return false;
  if (d.top == d.cap) {
    (void)&gc_call_lets_owner; /* registers the thread's cleanup */
    size_t cap = d.cap ? d.cap * 2 : 256;
    zv_pointer *items = (zv_pointer *)zv_c_realloc(d.items, cap * sizeof(zv_pointer));
    if (!items) return false;
    d.items = items;
    d.cap = cap;
  }
  d.items[d.top++] = e;
  return true;
}

/* What a deferred let holds besides its slots' values: its outlet (the
 * function's funclet and what the function was made in), and its slots'
 * setters and default records. */
static void mark_around_call_let(zv_pointer e) {
  if (let_outlet(e)) gc_mark(let_outlet(e));
  for (zv_pointer s = let_slots(e); s; s = next_slot(s)) {
    if (has_flag(s, T_HAS_SETTER)) gc_mark(s->object.slt.expr);
    if (has_flag(s, T_HAS_PENDING_VALUE)) gc_mark(s->object.slt.pending_value);
  }
}

/* Ends the marking of the lets deferred in this run: first everything
 * around those still unmarked, until no more get deferred; then those still
 * unmarked are reached through their closures alone, and their slots are
 * emptied (back to () as the let was made) before the let is marked. */
static void settle_call_lets(zv_scheme *sc, size_t base) {
  gc_call_lets_t &d = gc_call_lets;
  for (;;) {
    size_t next = base;
    while (next < d.top) {
      for (; next < d.top; next++)
        if (!is_marked(d.items[next])) mark_around_call_let(d.items[next]);
      gc_mark_drain();
    }
    for (size_t i = base; i < d.top; i++) {
      zv_pointer e = d.items[i];
      if (is_marked(e)) continue;
      for (zv_pointer s = let_slots(e); s; s = next_slot(s)) s->object.slt.val = sc->nil;
      gc_mark(e);
    }
    size_t settled = d.top;
    gc_mark_drain(); /* everything else of those lets is marked by now */
    if (d.top == settled) break;
  }
  d.top = base;
}

static void mark_closure(zv_pointer p) {
  set_mark(p);
  gc_mark(p->object.func.args);
  gc_mark(p->object.func.body);
  zv_pointer e = p->object.func.env;
  if (is_marked(e) || !is_deferrable_call_let(e) || !defer_call_let(e)) gc_mark(e);
  gc_mark(p->object.func.setter);
}

/* ---- functions held only by call sites ----
 * A call site keeps the heap function it was resolved for in its code
 * (opt1_funcs), so that no other function can take that cell's place and
 * pass the site's check. Once the rest of marking has not reached such a
 * function, the program holds it no more: no binding names it, so the site's
 * check never accepts it again, and its lets that nothing else reached are
 * its alone (a named let's loop and its variables, the lets its last call
 * made). Their slots are emptied before the function is marked, so the cell
 * stays without keeping alive the values its calls left there. */

static bool has_function_let(zv_pointer f) {
  switch (type(f)) {
  case T_CLOSURE: case T_CLOSURE_STAR: case T_MACRO: case T_MACRO_STAR: case T_BACRO: case T_BACRO_STAR:
    return true;
  default:
    return false;
  }
}

static void mark_cached_function(zv_scheme *sc, zv_pointer f) {
  if (!is_marked(f) && has_function_let(f))
    for (zv_pointer e = f->object.func.env; e && is_let(e) && e != sc->rootlet && !is_marked(e) && !is_unheap(e);
         e = let_outlet(e))
      for (zv_pointer s = let_slots(e); s; s = next_slot(s)) s->object.slt.val = sc->nil;
  gc_mark(f);
}

static void mark_catch(zv_pointer p) {
  set_mark(p);
  gc_mark(p->object.rcatch.tag);
  gc_mark(p->object.rcatch.handler);
}

static void mark_dynamic_wind(zv_pointer p) {
  set_mark(p);
  gc_mark(p->object.winder.in);
  gc_mark(p->object.winder.out);
  gc_mark(p->object.winder.body);
}

static void mark_counter(zv_pointer p) {
  set_mark(p);
  gc_mark(p->object.ctr.result);
  gc_mark(p->object.ctr.list);
  gc_mark(p->object.ctr.env);
}

static void mark_c_pointer(zv_pointer p) {
  set_mark(p);
  gc_mark(p->object.cptr.c_type);
  gc_mark(p->object.cptr.info);
}

static void mark_iterator(zv_pointer p) {
  set_mark(p);
  gc_mark(p->object.iter.obj);
  if (has_flag(p, T_MARK_SEQUENCE)) gc_mark(p->object.iter.cur);
}

/* An escape keeps its name symbol, which may be a collectable gensym. */
static void mark_goto(zv_pointer p) {
  set_mark(p);
  if (p->object.rexit.name) gc_mark(p->object.rexit.name);
}

void mark_stack_1(zv_pointer stack, zv_int top) {
  set_mark(stack);
  zv_pointer *objs = stack->object.stk.objects;
  if (!objs) return;
  for (zv_int i = 0; i + 2 < top; i += 4) {
    if (objs[i]) gc_mark(objs[i]);
    if (objs[i + 1]) gc_mark(objs[i + 1]);
    if (objs[i + 2]) gc_mark(objs[i + 2]);
  }
}

static void mark_stack(zv_pointer p) { mark_stack_1(p, p->object.stk.top); }

static void mark_continuation(zv_pointer p) {
  set_mark(p);
  zv_pointer stack = p->object.cwcc.stack;
  if (stack && !is_marked(stack)) mark_stack_1(stack, p->object.cwcc.stack_end - p->object.cwcc.stack_start);
  if (p->object.cwcc.op_stack) gc_mark(p->object.cwcc.op_stack);
  block_t *b = p->object.cwcc.block;
  if (b && b->dx.d_ptr) gc_mark(b->dx.d_ptr); /* the continuation's name */
}

/* ---- vectors ---- */

/* The vector whose elements subvector v shares: the dimension record's
 * underlying-vector field, or the element block's nx word without a record. */
static zv_pointer underlying_vector(zv_pointer v) {
  block_t *b = v->object.vector.block;
  if (!b) return nullptr;
  block_t *dims = (block_t *)b->ex.ex_info;
  return dims ? dims->ex.ex_ptr : b->nx.ksym;
}

void mark_vector_1(zv_pointer v, zv_int top) {
  set_mark(v);
  zv_pointer *els = v->object.vector.elements.objects;
  if (!els) return;
  zv_int i = 0;
  for (; i + 8 <= top; i += 8) {
    gc_mark(els[i]);
    gc_mark(els[i + 1]);
    gc_mark(els[i + 2]);
    gc_mark(els[i + 3]);
    gc_mark(els[i + 4]);
    gc_mark(els[i + 5]);
    gc_mark(els[i + 6]);
    gc_mark(els[i + 7]);
  }
  for (; i < top; i++) gc_mark(els[i]);
}

void mark_typed_vector_1(zv_pointer v, zv_int top) {
  gc_mark(v->object.vector.setv.fset);
  mark_vector_1(v, top);
}

void mark_symbol_vector(zv_pointer v, zv_int top) {
  set_mark(v);
  zv_pointer *els = v->object.vector.elements.objects;
  if (!els) return;
  for (zv_int i = 0; i < top; i++) mark_symbol(els[i]);
}

void mark_simple_vector(zv_pointer v, zv_int top) {
  set_mark(v);
  zv_pointer *els = v->object.vector.elements.objects;
  if (!els) return;
  for (zv_int i = 0; i < top; i++) just_mark(els[i]);
}

void just_mark_vector(zv_pointer v, zv_int) { set_mark(v); }

/* Normal vectors: the underlying vector of a view, the typer of a typed
 * vector, and every element (typed vectors are traced in full, which holds
 * whatever their typer admits). */
void mark_vector(zv_pointer p) {
  set_mark(p);
  if (has_flag(p, T_SUBVECTOR)) {
    zv_pointer under = underlying_vector(p);
    if (under) gc_mark(under);
  }
  if (has_flag(p, T_TYPED_VECTOR))
    mark_typed_vector_1(p, p->object.vector.length);
  else
    mark_vector_1(p, p->object.vector.length);
}

/* Int, float and byte vectors hold no cells, but a view keeps its underlying vector. */
static void mark_int_or_float_vector(zv_pointer p) {
  set_mark(p);
  if (has_flag(p, T_SUBVECTOR)) {
    zv_pointer under = underlying_vector(p);
    if (under) gc_mark(under);
  }
}

/* ---- hash tables ---- */

static void mark_hash_table(zv_pointer p) {
  set_mark(p);
  block_t *b = p->object.hasher.block;
  if (!b) return;
  zv_pointer procs = b->ex.ex_ptr;
  if (procs) {
    gc_mark(procs);
    /* A typed table keeps its key and value typers in the procedure pair's cache words. */
    if (is_pair(procs) && has_flag(p, T_TYPED_HASH_TABLE)) {
      if (procs->object.cons.opt1) gc_mark(procs->object.cons.opt1);
      if (procs->object.cons.o2.opt2) gc_mark(procs->object.cons.o2.opt2);
    }
  }
  if (b->nx.nx_int == 0) return;
  hash_entry_t **buckets = p->object.hasher.elements;
  zv_int len = p->object.hasher.mask + 1;
  bool values_only = has_flag(p, T_WEAK_HASH) && b->ln.tag == 0;
  for (zv_int i = 0; i < len; i++)
    for (hash_entry_t *e = buckets[i]; e; e = e->nx.next) {
      if (!values_only) gc_mark(e->dx.d_ptr);
      gc_mark(e->ex.ex_ptr);
    }
}

/* ---- the table ---- */

static void init_gc_list_actions(void);

void init_mark_functions(void) {
  static bool done = false;
  if (done) return; /* routines installed by other areas stay */
  done = true;
  for (int t = 0; t < NUM_TYPES; t++) {
    mark_function[t] = just_mark;
    mark_is_leaf[t] = true;
  }
  for (cell_type_t t : {T_FREE, T_NIL, T_UNUSED, T_UNSPECIFIED, T_EOF, T_BOOLEAN, T_CHARACTER, T_SYNTAX})
    mark_function[t] = mark_noop;
  mark_function[T_SYMBOL] = mark_symbol;

  struct { cell_type_t t; mark_routine_t f; } containers[] = {
      {T_PAIR, mark_pair},
      {T_VECTOR, mark_vector},
      {T_INT_VECTOR, mark_int_or_float_vector},
      {T_FLOAT_VECTOR, mark_int_or_float_vector},
      {T_BYTE_VECTOR, mark_int_or_float_vector},
      {T_CLOSURE, mark_closure},
      {T_CLOSURE_STAR, mark_closure},
      {T_MACRO, mark_closure},
      {T_MACRO_STAR, mark_closure},
      {T_BACRO, mark_closure},
      {T_BACRO_STAR, mark_closure},
      {T_C_OBJECT, mark_c_object},
      {T_CATCH, mark_catch},
      {T_DYNAMIC_WIND, mark_dynamic_wind},
      {T_HASH_TABLE, mark_hash_table},
      {T_LET, mark_let},
      {T_ITERATOR, mark_iterator},
      {T_STACK, mark_stack},
      {T_COUNTER, mark_counter},
      {T_SLOT, mark_slot},
      {T_C_POINTER, mark_c_pointer},
      {T_CONTINUATION, mark_continuation},
      {T_GOTO, mark_goto},
  };
  for (auto &c : containers) {
    mark_function[c.t] = c.f;
    mark_is_leaf[c.t] = false;
  }
  init_gc_list_actions();
  /* Ports and C functions* are traced by routines that their own areas
   * install at start-up (set_mark_function); they are no leaves, so the
   * marker calls whatever routine is installed. */
  mark_is_leaf[T_INPUT_PORT] = false;
  mark_is_leaf[T_OUTPUT_PORT] = false;
  mark_is_leaf[T_C_FUNCTION_STAR] = false;
}

void set_mark_function(cell_type_t t, mark_routine_t f) {
  mark_function[t] = f;
  mark_is_leaf[t] = false;
}

/* ---- setters ---- */

void add_setter(zv_scheme *sc, zv_pointer p, zv_pointer setter) {
  for (zv_int i = 0; i < sc->setters_loc; i++)
    if (car(sc->setters[i]) == p) {
      set_cdr(sc->setters[i], setter);
      return;
    }
  if (sc->setters_loc == sc->setters_size) {
    zv_int n = sc->setters_size ? sc->setters_size * 2 : 4;
    zv_pointer *s = (zv_pointer *)zv_c_realloc(sc->setters, size_t(n) * sizeof(zv_pointer));
    if (!s) out_of_memory_error(sc, "the setters list");
    sc->setters = s;
    sc->setters_size = n;
  }
  zv_pointer x = alloc_pointer(sc);
  set_full_type(x, T_PAIR | T_IMMUTABLE | T_UNHEAP);
  set_car(x, p);
  set_cdr(x, setter);
  sc->setters[sc->setters_loc++] = x;
}

/* ---- collection lists ---- */

struct gc_list_actions_t {
  gc_dead_action_t dead;
  gc_live_action_t live;
};
static gc_list_actions_t gc_list_actions[GC_NUM_LISTS];

/* The record's field for each list, in sweep order. */
static gc_list_t *zv_scheme::*const gc_list_fields[GC_NUM_LISTS] = {
#define ZV_GC_LIST_FIELD(kind, field) &zv_scheme::field,
    ZV_GC_LISTS(ZV_GC_LIST_FIELD)
#undef ZV_GC_LIST_FIELD
};

void set_gc_list_actions(gc_list_kind_t kind, gc_dead_action_t dead, gc_live_action_t live) {
  gc_list_actions[kind].dead = dead;
  gc_list_actions[kind].live = live;
}
gc_dead_action_t gc_list_dead_action(gc_list_kind_t kind) { return gc_list_actions[kind].dead; }
gc_live_action_t gc_list_live_action(gc_list_kind_t kind) { return gc_list_actions[kind].live; }

gc_list_t *make_gc_list(zv_scheme *sc) {
  gc_list_t *g = (gc_list_t *)zv_c_malloc(sizeof(gc_list_t));
  if (!g) return nullptr;
  g->list = (zv_pointer *)zv_c_calloc(4, sizeof(zv_pointer));
  if (!g->list) {
    free(g);
    return nullptr;
  }
  g->size = 4;
  g->loc = 0;
  g->sc = sc;
  return g;
}

void make_gc_lists(zv_scheme *sc) {
  /* start-up order */
  static const gc_list_kind_t order[GC_NUM_LISTS] = {
      GC_LIST_STRINGS,      GC_LIST_GENSYMS,      GC_LIST_UNDEFINEDS,       GC_LIST_VECTORS,
      GC_LIST_MULTIVECTORS, GC_LIST_HASH_TABLES,  GC_LIST_INPUT_PORTS,      GC_LIST_INPUT_STRING_PORTS,
      GC_LIST_OUTPUT_PORTS, GC_LIST_CONTINUATIONS, GC_LIST_C_OBJECTS,       GC_LIST_LAMBDAS,
      GC_LIST_WEAK_REFS,    GC_LIST_WEAK_HASH_ITERATORS, GC_LIST_OPT1_FUNCS};
  for (gc_list_kind_t k : order) {
    gc_list_t *g = make_gc_list(sc);
    if (!g) out_of_memory_error(sc, "a collection list");
    sc->*gc_list_fields[k] = g;
  }
}

void free_gc_lists(zv_scheme *sc) {
  for (int k = 0; k < GC_NUM_LISTS; k++) {
    gc_list_t *g = sc->*gc_list_fields[k];
    if (g) {
      free(g->list);
      free(g);
    }
    sc->*gc_list_fields[k] = nullptr;
  }
}

void grow_gc_list(gc_list_t *lst) {
  zv_int n = lst->size * 2;
  zv_pointer *l = (zv_pointer *)zv_c_realloc(lst->list, size_t(n) * sizeof(zv_pointer));
  if (!l) out_of_memory_error(lst->sc, "a collection list");
  lst->list = l;
  lst->size = n;
}

/* ---- dead and live actions ---- */

static inline bool is_dead(zv_pointer p) { return p->tf.flag == 0; }

static void release_string(zv_scheme *sc, zv_pointer p) {
  if (p->object.string.block) liberate(sc, p->object.string.block);
}

/* The name string, bucket pair and name all live in the gensym's block. */
static void release_gensym(zv_scheme *sc, zv_pointer p) {
  block_t *b = p->object.sym.name->object.string.gensym_block;
  remove_gensym_from_symbol_table(sc, p);
  if (b) liberate(sc, b);
}

static void release_undefined(zv_scheme *, zv_pointer p) {
  free((void *)p->object.undef.name);
  p->object.undef.name = nullptr;
}

static void release_vector(zv_scheme *sc, zv_pointer p) {
  if (p->object.vector.block) liberate(sc, p->object.vector.block);
}

static void release_multivector(zv_scheme *sc, zv_pointer p) {
  block_t *b = p->object.vector.block;
  if (!b) return;
  block_t *dims = (block_t *)b->ex.ex_info;
  if (dims && dims != sc->wrap_only) {
    if (dims->ln.needs_free) {
      free(p->object.vector.elements.objects);
      dims->ln.needs_free = false;
    }
    liberate(sc, dims);
    b->ex.ex_info = nullptr;
  }
  liberate(sc, b);
}

static void release_hash_table(zv_scheme *sc, zv_pointer p) {
  block_t *b = p->object.hasher.block;
  if (!b) return;
  if (b->nx.nx_int > 0) {
    hash_entry_t **buckets = p->object.hasher.elements;
    zv_int len = p->object.hasher.mask + 1;
    for (zv_int i = 0; i < len; i++)
      for (hash_entry_t *e = buckets[i]; e;) {
        hash_entry_t *n = e->nx.next;
        liberate_block(sc, e);
        e = n;
      }
  }
  liberate(sc, b);
}

/* Drops the entries of a live weak table whose keys died. */
static bool cull_weak_hash_table(zv_scheme *sc, zv_pointer p) {
  if (!has_flag(p, T_WEAK_HASH)) return true;
  block_t *b = p->object.hasher.block;
  if (!b || b->ln.tag != 0 || b->nx.nx_int == 0) return true;
  hash_entry_t **buckets = p->object.hasher.elements;
  zv_int len = p->object.hasher.mask + 1;
  for (zv_int i = 0; i < len && b->nx.nx_int > 0; i++) {
    hash_entry_t **prev = &buckets[i];
    for (hash_entry_t *e = *prev; e;) {
      hash_entry_t *n = e->nx.next;
      if (is_dead(e->dx.d_ptr)) {
        *prev = n;
        liberate_block(sc, e);
        if (--b->nx.nx_int == 0) break;
      } else
        prev = &e->nx.next;
      e = n;
    }
  }
  /* an emptied default table picks its checker afresh, as after removals */
  if (b->nx.nx_int == 0 && p->object.hasher.loc == default_hash_map) {
    p->object.hasher.hash_func = hash_empty;
    clear_flag(p, T_HASH_CHOSEN);
  }
  return true;
}

static void release_continuation(zv_scheme *sc, zv_pointer p) {
  p->object.cwcc.op_stack = nullptr;
  if (p->object.cwcc.block) liberate_block(sc, p->object.cwcc.block);
}

/* The port record's block; the ports code installs the full release (files
 * closed, buffers and names freed) for the file and output lists. */
static void release_port_record(zv_scheme *sc, zv_pointer p) {
  if (p->object.prt.block) liberate(sc, p->object.prt.block);
}

static bool clear_dead_weak_refs(zv_scheme *sc, zv_pointer p) {
  zv_pointer &w1 = p->object.cptr.weak1, &w2 = p->object.cptr.weak2;
  if (w1 != sc->F && is_dead(w1)) w1 = sc->F;
  if (w2 != sc->F && is_dead(w2)) w2 = sc->F;
  return w1 != sc->F || w2 != sc->F;
}

static void init_gc_list_actions(void) {
  set_gc_list_actions(GC_LIST_STRINGS, release_string, nullptr);
  set_gc_list_actions(GC_LIST_GENSYMS, release_gensym, nullptr);
  set_gc_list_actions(GC_LIST_UNDEFINEDS, release_undefined, nullptr);
  set_gc_list_actions(GC_LIST_VECTORS, release_vector, nullptr);
  set_gc_list_actions(GC_LIST_MULTIVECTORS, release_multivector, nullptr);
  set_gc_list_actions(GC_LIST_HASH_TABLES, release_hash_table, cull_weak_hash_table);
  set_gc_list_actions(GC_LIST_INPUT_PORTS, release_port_record, nullptr);
  set_gc_list_actions(GC_LIST_INPUT_STRING_PORTS, release_port_record, nullptr);
  set_gc_list_actions(GC_LIST_OUTPUT_PORTS, release_port_record, nullptr);
  set_gc_list_actions(GC_LIST_CONTINUATIONS, release_continuation, nullptr);
  set_gc_list_actions(GC_LIST_WEAK_REFS, nullptr, clear_dead_weak_refs);
  set_gc_list_actions(GC_LIST_C_OBJECTS, release_c_object, nullptr);
}

/* Lists whose release runs host or Scheme code (C types' free methods, port
 * closers): their dead cells are kept off the free stack until released, so
 * that an allocation made by that code cannot reuse a cell whose release is
 * still pending. */
static bool list_calls_out(int kind) {
  return kind == GC_LIST_C_OBJECTS || kind == GC_LIST_INPUT_PORTS || kind == GC_LIST_INPUT_STRING_PORTS ||
         kind == GC_LIST_OUTPUT_PORTS;
}
static bool type_calls_out(cell_type_t t) { return t == T_C_OBJECT || t == T_INPUT_PORT || t == T_OUTPUT_PORT; }

/* Walks one list: dead cells get their release and leave it, survivors stay
 * in order. The list stays valid at every step (processed slots are null),
 * so an error raised by a release leaves nothing to release twice. */
static void sweep_list(zv_scheme *sc, int kind) {
  gc_list_t *lst = sc->*gc_list_fields[kind];
  if (!lst) return;
  gc_dead_action_t dead = gc_list_actions[kind].dead;
  gc_live_action_t live = gc_list_actions[kind].live;
  bool held_back = list_calls_out(kind);
  zv_int old_loc = lst->loc, j = 0;
  for (zv_int i = 0; i < old_loc; i++) {
    zv_pointer p = lst->list[i];
    if (!p) continue;
    lst->list[i] = nullptr;
    if (is_dead(p)) {
      if (dead) dead(sc, p);
      if (held_back) {
        free_cell(sc, p);
        if (gc_current) gc_current->freed++;
      }
    } else if (!live || live(sc, p))
      lst->list[j++] = p;
  }
  /* cells registered by the releases themselves */
  zv_int added = lst->loc - old_loc;
  for (zv_int k = 0; k < added; k++) {
    lst->list[j + k] = lst->list[old_loc + k];
    if (j + k != old_loc + k) lst->list[old_loc + k] = nullptr;
  }
  lst->loc = j + added;
}

/* A dying weak-table iterator no longer holds its table's entries: lower the
 * table's iterator count while both cells still carry their contents. */
static void release_weak_hash_iterators(zv_scheme *sc) {
  gc_list_t *lst = sc->weak_hash_iterators;
  if (!lst) return;
  for (zv_int i = 0; i < lst->loc; i++) {
    zv_pointer it = lst->list[i];
    if (it && !is_marked(it) && !is_unheap(it) && has_flag(it, T_WEAK_HASH_ITERATOR)) {
      clear_flag(it, T_WEAK_HASH_ITERATOR);
      zv_pointer table = it->object.iter.obj;
      if (table && is_hash_table(table) && table->object.hasher.block && table->object.hasher.block->ln.tag > 0)
        table->object.hasher.block->ln.tag--;
    }
  }
}

void release_gc_lists(zv_scheme *sc) {
  for (int k = 0; k < GC_NUM_LISTS; k++) {
    gc_list_t *lst = sc->*gc_list_fields[k];
    gc_dead_action_t dead = gc_list_actions[k].dead;
    if (!lst) continue;
    for (zv_int i = 0; i < lst->loc; i++) {
      zv_pointer p = lst->list[i];
      lst->list[i] = nullptr;
      if (p && dead) dead(sc, p);
    }
    lst->loc = 0;
  }
}

void sweep(zv_scheme *sc) {
  for (int k = 0; k < GC_NUM_LISTS; k++)
    if (!list_calls_out(k)) sweep_list(sc, k);
  /* Last, with every other list settled: the releases that run outside code. */
  for (int k = 0; k < GC_NUM_LISTS; k++)
    if (list_calls_out(k)) sweep_list(sc, k);
}

/* ---- roots ---- */

static void (*gc_root_hooks[8])(zv_scheme *sc);
static int gc_root_hooks_count = 0;

void add_gc_root_hook(void (*f)(zv_scheme *sc)) {
  if (gc_root_hooks_count < 8) gc_root_hooks[gc_root_hooks_count++] = f;
}

static inline void mark_if(zv_pointer p) {
  if (p) gc_mark(p);
}

/* Marks the first n elements of a list (fewer when it ends sooner). */
static void mark_cars(zv_pointer lst, int n) {
  for (int i = 0; i < n && lst && is_pair(lst); i++, lst = cdr(lst)) mark_if(car(lst));
}

/* Marks every element of a list. */
static void mark_all_cars(zv_pointer lst) {
  for (; lst && is_pair(lst); lst = cdr(lst)) mark_if(car(lst));
}

static void mark_slot_if(zv_pointer s) {
  if (s && is_slot(s)) mark_slot(s);
}

static void mark_roots(zv_scheme *sc) {
  /* 1. The rootlet: its global slots are permanent; their values are marked,
   * and the setters of those that have one. */
  if (sc->rootlet) {
    set_mark(sc->rootlet);
    zv_pointer *slots = sc->rootlet->object.vector.elements.objects;
    for (zv_int i = 0; i < sc->rootlet_entries; i++) {
      mark_if(slots[i]->object.slt.val);
      if (has_flag(slots[i], T_HAS_SETTER)) mark_if(slots[i]->object.slt.expr);
    }
  }
  /* 2. The error let and the history rings (permanent pairs, walked in step). */
  if (sc->eval_history1 && sc->eval_history2 && sc->history_pairs) {
    zv_pointer p1 = sc->eval_history1, p2 = sc->eval_history2, p3 = sc->history_pairs;
    do {
      set_mark(p1);
      set_mark(p2);
      set_mark(p3);
      gc_owlet_mark(car(p1));
      gc_owlet_mark(car(p2));
      gc_owlet_mark(car(p3));
      p1 = cdr(p1);
      p2 = cdr(p2);
      p3 = cdr(p3);
    } while (p1 != sc->eval_history1 && is_pair(p1) && is_pair(p2) && is_pair(p3));
  }
  if (sc->error_data && is_slot(sc->error_data) && sc->F) sc->error_data->object.slt.val = sc->F;
  mark_slot_if(sc->error_type);
  mark_slot_if(sc->error_data);
  mark_slot_if(sc->error_code);
  mark_slot_if(sc->error_line);
  mark_slot_if(sc->error_file);
  mark_slot_if(sc->error_position);
  mark_slot_if(sc->error_history);
  if (sc->owlet) {
    set_mark(sc->owlet);
    mark_if(sc->owlet->object.envr.nxt);
  }
  /* 3. The evaluator registers. */
  mark_if(sc->code);
  mark_if(sc->args);
  mark_if(sc->curlet);
  /* 4. The current-code history. */
  {
    zv_pointer p = sc->cur_code;
    for (zv_int i = 0; i < sc->history_size && p && is_pair(p); i++, p = cdr(p)) mark_if(car(p));
  }
  /* 5. The evaluation stack. */
  if (sc->stack) mark_stack_1(sc->stack, sc->stack_end - sc->stack_start);
  /* 6. Scratch fields. */
  for (zv_pointer p : {sc->u, sc->v, sc->w, sc->x, sc->y, sc->z, sc->value, sc->temp1, sc->temp2, sc->temp3,
                       sc->temp4, sc->temp6, sc->temp7, sc->temp8, sc->temp9, sc->optimizer_vars, sc->last_function,
                       sc->host_values})
    mark_if(p);
  /* 7. Ports, traced: a port keeps the string or procedure it reads from. */
  mark_if(sc->input_port);
  for (uint32_t i = 0; i < sc->input_port_stack_loc; i++) mark_if(sc->input_port_stack[i]);
  mark_if(sc->output_port);
  mark_if(sc->error_port);
  /* 8. */
  mark_if(sc->stacktrace_defaults);
  mark_if(sc->autoload_table);
  mark_if(sc->default_rng);
  mark_if(sc->let_temp_hook);
  /* 9. Preallocated argument lists. */
  if (sc->temp_cell_2) mark_pair(sc->temp_cell_2);
  for (zv_pointer p : {sc->t1_1, sc->t2_1, sc->t2_2, sc->t3_1, sc->t3_2, sc->t3_3, sc->t4_1, sc->plist_1})
    mark_cars(p, 1);
  mark_cars(sc->plist_2, 2);
  mark_cars(sc->qlist_2, 2);
  mark_cars(sc->qlist_3, 3);
  mark_cars(sc->u1_1, 1);
  mark_cars(sc->u2_1, 1);
  for (int64_t i = 0; i < sc->kept_lent_top; i++) mark_if(sc->kept_lent[i]);
  /* 10. */
  mark_if(sc->rec_p1);
  mark_if(sc->rec_p2);
  /* 11. Error-argument lists. */
  mark_all_cars(sc->wrong_type_arg_info);
  mark_all_cars(sc->simple_wrong_type_arg_info);
  mark_all_cars(sc->out_of_range_info);
  mark_all_cars(sc->simple_out_of_range_info);
  mark_cars(sc->elist_1, 1);
  mark_cars(sc->elist_2, 2);
  mark_all_cars(sc->plist_3);
  mark_all_cars(sc->elist_3);
  mark_all_cars(sc->elist_4);
  mark_all_cars(sc->elist_5);
  mark_cars(sc->elist_6, 1);
  mark_cars(sc->elist_7, 2);
  /* 12. Reusable argument lists in use. */
  for (int i = 1; i < 64; i++) {
    zv_pointer p = sc->safe_lists[i];
    if (p && is_pair(p) && has_flag(p, T_IN_USE)) mark_all_cars(p);
  }
  /* 13. Setters. */
  for (zv_int i = 0; i < sc->setters_loc; i++) mark_if(cdr(sc->setters[i]));
  /* 15. The recursion engine's value stack. */
  if (sc->rec_stack && is_normal_vector(sc->rec_stack)) {
    set_mark(sc->rec_stack);
    zv_pointer *els = sc->rec_stack->object.vector.elements.objects;
    for (zv_int i = 0; i < sc->rec_loc; i++) mark_if(els[i]);
  }
  /* 16. Protection. */
  if (sc->protected_objects) mark_vector(sc->protected_objects);
  if (sc->protected_setters) mark_vector(sc->protected_setters);
  if (sc->protected_setter_symbols) set_mark(sc->protected_setter_symbols);
  /* 17. */
  if (sc->profile_prefix && is_gensym(sc->profile_prefix)) set_mark(sc->profile_prefix);
  /* The profiler's recorded names and let names that are gensyms. */
  if (sc->profiling_gensyms && sc->profile_data) {
    const profile_data_t *pd = sc->profile_data;
    for (zv_int i = 0; i < pd->top; i++) {
      if (pd->funcs[i]) mark_symbol(pd->funcs[i]);
      if (pd->let_names[i]) mark_symbol(pd->let_names[i]);
    }
  }
  /* 18. The cells handed out most recently since the last collection or growth. */
  {
    zv_cell **top = sc->free_heap_top, **limit = top + sc->gc_temps_size;
    if (limit > sc->previous_free_heap_top) limit = sc->previous_free_heap_top;
    for (zv_cell **p = top; p < limit; p++) gc_mark(*p);
  }
  /* 19. The op stack. */
  if (sc->op_stack)
    for (zv_pointer *p = sc->op_stack; p < sc->op_stack_now; p++) {
      mark_if(*p);
      mark_if(p[sc->op_stack_size]); /* the call beside it, or nil */
    }
  /* 20. Permanent objects. */
  for (gc_obj_t *g = sc->permanent_objects; g; g = g->nxt) gc_mark(g->p);
  /* 22. The C types' getters and setters, held in records outside the heap. */
  mark_c_object_types(sc);
  /* 14, 21: format levels and profiling, whose records their own code reads. */
  for (int i = 0; i < gc_root_hooks_count; i++) gc_root_hooks[i](sc);
}

/* The cars of the error-history rings: their pairs are permanent and keep
 * their marks from earlier collections, so the walk ignores those marks. */
void gc_owlet_mark(zv_pointer tp) {
  if (!tp) return;
  if (!is_pair(tp)) {
    gc_mark(tp);
    return;
  }
  /* permanent pairs are walked even when marked, so a second pointer at half
   * the pace ends the walk in a cycle that does not come back to tp */
  zv_pointer p = tp, slow = tp;
  bool step = false;
  do {
    set_mark(p);
    gc_mark(car(p));
    p = cdr(p);
    if (step) slow = cdr(slow);
    step = !step;
  } while (is_pair(p) && p != tp && p != slow && (is_unheap(p) || !is_marked(p)));
  gc_mark(p);
}

/* ---- the collection ---- */

/* Clears the marks set by an abandoned mark phase, so that the next
 * collection traces everything again. */
static void unmark_all(zv_scheme *sc) {
  for (int64_t i = 0; i < sc->heap_size; i++) clear_mark(sc->heap[i]);
  for (gc_obj_t *g = sc->permanent_objects; g; g = g->nxt) clear_mark(g->p);
  for (gc_obj_t *g = sc->permanent_lets; g; g = g->nxt) clear_mark(g->p);
}

/* Steps 5 to 9: statistics and reports once the sweep is done. */
static void finish_collection(zv_scheme *sc, int64_t freed) {
  for (gc_obj_t *g = sc->permanent_objects; g; g = g->nxt) clear_mark(g->p);
  for (gc_obj_t *g = sc->permanent_lets; g; g = g->nxt) clear_mark(g->p);
  sc->gc_freed = freed;
  sc->gc_total_freed += freed;
  sc->gc_end = zv_int(clock());
  sc->gc_total_time += sc->gc_end - sc->gc_start;
  sc->previous_free_heap_top = sc->free_heap_top;
  /* The memory outside the cells counts afresh, against a bound that follows
   * what survived. Half of it: the survivors include the recent cells a
   * collection keeps, which in a loop that makes few cells are all the areas
   * made since the previous one; so the bound settles at the live bytes
   * instead of growing by them at every collection. */
  sc->outside_bytes_since_gc = 0;
  sc->outside_gc_bound = (sc->outside_large_bytes / 2 > OUTSIDE_GC_FLOOR) ? sc->outside_large_bytes / 2 : OUTSIDE_GC_FLOOR;
  if (sc->free_heap) sc->free_heap_trigger = normal_gc_trigger(sc);
}

static void unlink_run(gc_run_t *run) {
  gc_run_t **pp = &gc_current;
  while (*pp && *pp != run) pp = &(*pp)->outer;
  if (*pp) *pp = run->outer;
}

void gc_abandon(zv_scheme *sc) {
  /* Runs nested inside sc's run (other interpreters') unwind with it. */
  if (!gc_in_progress(sc)) return;
  while (gc_current) {
    gc_run_t *run = gc_current;
    if (run->phase == GC_MARKING) {
      gc_mark_stack.top = run->base;
      gc_mark_stack.overflowed = false;
      gc_call_lets.top = run->call_lets_base;
      unmark_all(run->sc);
    } else
      finish_collection(run->sc, run->freed);
    gc_current = run->outer;
    if (run->sc == sc) break;
  }
}

int64_t gc(zv_scheme *sc) {
  if (gc_in_progress(sc) || sc->heap_size == 0) return 0;
  gc_run_t run = {sc, GC_MARKING, gc_mark_stack.top, gc_call_lets.top, 0, gc_current};
  gc_current = &run;

  sc->gc_start = zv_int(clock());
  sc->gc_calls++;
  sc->continuation_counter = 0;

  mark_roots(sc);
  gc_mark_drain();
  settle_call_lets(sc, run.call_lets_base);
  /* 22. Cached functions of code that is alive by now. */
  if (sc->opt1_funcs) {
    gc_list_t *l = sc->opt1_funcs;
    for (zv_int i = 0; i < l->loc; i++) {
      zv_pointer p = l->list[i];
      if (p && is_marked(p) && p->object.cons.opt1) mark_cached_function(sc, p->object.cons.opt1);
    }
    gc_mark_drain();
    settle_call_lets(sc, run.call_lets_base);
  }

  release_weak_hash_iterators(sc);

  /* Heap sweep: unmarked cells go back on the free stack, except those whose
   * release runs outside code (freed by the list sweep once released). */
  run.phase = GC_SWEEPING;
  zv_cell **fp = sc->free_heap_top;
  zv_cell **heap = sc->heap;
  int64_t size = sc->heap_size, held = 0;
  for (int64_t i = 0; i < size; i += HEAP_GROWTH_GRANULE) {
    for (int64_t j = i; j < i + HEAP_GROWTH_GRANULE; j++) {
      zv_pointer p = heap[j];
      int64_t w = p->tf.signed_flag;
      if (w > 0) {
        if (type_calls_out(cell_type_t(w & 0xff)))
          held++;
        else
          *fp++ = p;
        p->tf.flag = 0;
      } else if (w < 0)
        p->tf.flag = uint64_t(w) & ~T_GC_MARK;
    }
  }
  run.freed = (fp - sc->free_heap_top);
  sc->free_heap_top = fp;
  (void)held;

  sweep(sc);

  finish_collection(sc, run.freed);
  unlink_run(&run);
  /* the memory the sweep released may give the reserve back its room */
  renew_memory_reserve(sc);

  if (sc->gc_stats & 1)
    zv_warn(sc, 256, "gc freed %lld/%lld (free: %ld), time: %f\n", (long long)sc->gc_freed, (long long)sc->heap_size,
            (long)free_heap_size(sc), double(sc->gc_end - sc->gc_start) / 1000000.0);
  if ((sc->gc_stats & 8) && sc->protected_objects && is_normal_vector(sc->protected_objects)) {
    zv_int used = 0, len = sc->protected_objects->object.vector.length;
    for (zv_int i = 0; i < len; i++)
      if (sc->protected_objects->object.vector.elements.objects[i] != sc->unused) used++;
    zv_warn(sc, 256, "gc-protected-objects: %lld in use of %lld\n", (long long)used, (long long)len);
  }
  return sc->gc_freed;
}

/* ---- the collector switch and the gc built-in ---- */

static void clear_cars(zv_scheme *sc, zv_pointer lst) {
  for (; lst && is_pair(lst); lst = cdr(lst)) set_car(lst, sc->nil);
}

/* The argument lists of C calls (t1_1 .. t4_1, temp_cell_2, u1_1, u2_1) are
 * filled in place for each call and left filled after it: the collector
 * marks them, so an argument the program has since dropped would outlive
 * its last use until the next call of that length. A run of the evaluator
 * that C code started inside the entry's (eval_runs above 1) may have
 * beneath it a C function still reading the list it was lent; in the
 * entry's own run the calls that filled them are over. */
static void clear_call_lists(zv_scheme *sc) {
  if (sc->eval_runs > 1) return;
  for (zv_pointer lst : {sc->t1_1, sc->t2_1, sc->t4_1}) clear_cars(sc, lst); /* t4_1's rest is t3_1 */
  if (sc->temp_cell_2) {
    set_car(sc->temp_cell_2, sc->nil);
    set_cdr(sc->temp_cell_2, sc->nil);
  }
  /* the rest of a u list is the caller's own list */
  for (zv_pointer p : {sc->u1_1, sc->u2_1, sc->u2_2})
    if (p) set_car(p, sc->nil);
}

zv_pointer g_gc(zv_scheme *sc, zv_pointer args) {
  /* stale arguments left in the scratch lists must not be kept alive */
  for (zv_pointer lst : {sc->elist_1, sc->plist_1, sc->elist_2, sc->plist_2, sc->qlist_2, sc->qlist_3, sc->elist_3,
                         sc->plist_3, sc->elist_4, sc->elist_5})
    clear_cars(sc, lst);
  if (is_pair(args)) {
    zv_pointer on = car(args);
    if (type(on) != T_BOOLEAN) return method_or_bust_one_arg(sc, on, sc->gc_symbol, args, T_BOOLEAN);
    sc->gc_off = (on == sc->F);
    if (sc->gc_off) return sc->F;
  }
  /* after the argument is read: the call's own list may be one of them */
  clear_call_lists(sc);
  gc(sc);
  return sc->unspecified;
}

extern "C" zv_pointer zv_gc_on(zv_scheme *sc, bool on) {
  sc->gc_off = !on;
  return on ? sc->T : sc->F;
}
