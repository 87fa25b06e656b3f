/* The profiler: the tables of call counts and times per closure position,
 * profile-in and profile-out, the two evaluator steps, the ending of a
 * call's timing when its frame is unwound, and the (*zv* 'profile-info) list. */
#include "eval/profile.h"

#include <string.h>
#include <time.h>

#include "core/blocks.h"
#include "core/lets.h"
#include "core/scratch.h"
#include "core/stacks.h"
#include "core/symbols.h"
#include "data/lists.h"
#include "data/numbers.h"
#include "data/strings.h"
#include "data/vectors.h"
#include "eval/error.h"
#include "io/ports.h"

/* ---- the tables ---- */

/* A C array of n elements of T grown (or made, from null) to m > n, the new
 * part zeroed; false, with the array as it was, when memory cannot be had. */
template <typename T> static bool grow_array(T **a, zv_int n, zv_int m) {
  if (m > zv_int(ZV_MAX_ALLOCATION / sizeof(T))) return false;
  T *p = (T *)zv_c_realloc(*a, size_t(m) * sizeof(T));
  if (!p) return false;
  memset(p + n, 0, size_t(m - n) * sizeof(T));
  *a = p;
  return true;
}

/* Grows every per-position array to new_size entries. An array that has
 * grown stays grown when a later one fails; size only counts what all have. */
static void grow_positions(zv_scheme *sc, profile_data_t *pd, zv_int new_size) {
  zv_int old = pd->size;
  if (new_size > zv_int(ZV_MAX_ALLOCATION / (PROFILE_WORDS * sizeof(zv_int))) ||
      !grow_array(&pd->funcs, old, new_size) || !grow_array(&pd->let_names, old, new_size) ||
      !grow_array(&pd->files, old, new_size) || !grow_array(&pd->lines, old, new_size) ||
      !grow_array(&pd->timing_data, old * PROFILE_WORDS, new_size * PROFILE_WORDS))
    out_of_memory_error(sc, "the profiler's tables");
  pd->size = new_size;
}

static void grow_excl(zv_scheme *sc, profile_data_t *pd, zv_int new_size) {
  if (!grow_array(&pd->excl, pd->excl_size, new_size)) out_of_memory_error(sc, "the profiler's tables");
  pd->excl_size = new_size;
}

void free_profile_info(zv_scheme *sc) {
  profile_data_t *pd = sc->profile_data;
  if (!pd) return;
  free(pd->funcs);
  free(pd->let_names);
  free(pd->files);
  free(pd->timing_data);
  free(pd->excl);
  free(pd->lines);
  free(pd);
  sc->profile_data = nullptr;
}

void make_profile_info(zv_scheme *sc) {
  if (sc->profile_data) return;
  profile_data_t *pd = (profile_data_t *)zv_c_calloc(1, sizeof(profile_data_t));
  if (!pd) out_of_memory_error(sc, "the profiler's tables");
  sc->profile_data = pd; /* from here on free_profile_info releases whatever was had */
  grow_positions(sc, pd, PROFILE_INITIAL_SIZE);
  grow_excl(sc, pd, PROFILE_INITIAL_SIZE);
}

zv_pointer clear_profile_info(zv_scheme *sc) {
  profile_data_t *pd = sc->profile_data;
  if (pd) {
    size_t n = size_t(pd->top);
    memset(pd->funcs, 0, n * sizeof(zv_pointer));
    memset(pd->let_names, 0, n * sizeof(zv_pointer));
    memset(pd->files, 0, n * sizeof(zv_pointer));
    memset(pd->lines, 0, n * sizeof(zv_int));
    memset(pd->timing_data, 0, n * PROFILE_WORDS * sizeof(zv_int));
    pd->top = 0;
    memset(pd->excl, 0, size_t(pd->excl_top) * sizeof(zv_int));
    pd->excl_top = 0;
    sc->profiling_gensyms = false;
  }
  return sc->F;
}

/* ---- positions ---- */

/* A position given by Scheme code indexes every table: it must be one that
 * the closure maker has handed out. */
static bool is_position(zv_scheme *sc, zv_pointer pos) {
  return is_t_integer(pos) && integer(pos) >= 0 && integer(pos) < sc->profile_position;
}

static zv_pointer position_error(zv_scheme *sc, zv_pointer caller, zv_pointer pos) {
  if (!is_t_integer(pos)) return wrong_type_error_nr(sc, caller, 1, pos, an_integer_string);
  return out_of_range_error_nr(sc, caller, 1, pos, (integer(pos) < 0) ? its_negative_string : its_too_large_string);
}

/* ---- counting and timing ---- */

/* The let of the function that e belongs to: e itself or its outlet, when
 * that is a function's (or macro's) let; null otherwise. */
static zv_pointer find_funclet(zv_scheme *sc, zv_pointer e) {
  if (!is_let(e) || e == sc->rootlet) return nullptr;
  if (is_funclet(e) || has_flag(e, T_MACLET)) return e;
  e = let_outlet(e);
  if (!is_let(e) || e == sc->rootlet) return nullptr;
  return (is_funclet(e) || has_flag(e, T_MACLET)) ? e : nullptr;
}

/* The first profiled call at pos since the tables were made or cleared:
 * the function's name, let name, file and line. */
static void record_function(zv_scheme *sc, profile_data_t *pd, zv_int pos, zv_pointer e, zv_pointer name) {
  pd->funcs[pos] = name;
  if (is_gensym(name)) sc->profiling_gensyms = true;
  if (pos >= pd->top) pd->top = pos + 1;
  if (is_symbol(sc->profile_prefix)) {
    zv_pointer let_name = zv_symbol_local_value(sc, sc->profile_prefix, e);
    if (is_symbol(let_name)) {
      pd->let_names[pos] = let_name;
      if (is_gensym(let_name)) sc->profiling_gensyms = true;
    }
  }
  if (has_flag(e, T_HAS_LET_FILE)) {
    uint32_t file = e->object.envr.edat.efnc.file;
    if (sc->file_names && int64_t(file) <= int64_t(sc->file_names_top)) pd->files[pos] = sc->file_names[file];
    pd->lines[pos] = zv_int(e->object.envr.edat.efnc.line);
  }
}

/* Ends one call at pos: the time of the outermost call goes to its
 * inclusive and exclusive sums, and to the nested time of the level below.
 * A call whose timing has already ended (its frame was unwound, or the
 * tables were cleared meanwhile) is left alone. */
static void end_call(profile_data_t *pd, zv_int pos) {
  if (pos >= pd->size) return;
  zv_int *t = pd->timing_data + pos * PROFILE_WORDS;
  if (t[PROFILE_DEPTH] <= 0) return;
  if (--t[PROFILE_DEPTH] > 0) return;
  zv_int d = zv_int(clock()) - t[PROFILE_START];
  t[PROFILE_INCLUSIVE] += d;
  if (pd->excl_top > 0) {
    t[PROFILE_EXCLUSIVE] += d - pd->excl[pd->excl_top];
    pd->excl_top--;
    pd->excl[pd->excl_top] += d;
  } else
    t[PROFILE_EXCLUSIVE] += d;
}

void swap_stack(zv_scheme *sc, opcode_t op, zv_pointer code, zv_pointer args) {
  if (stack_depth(sc) < FRAME_WORDS) {
    push_stack(sc, op, args, code);
    return;
  }
  zv_pointer *top = sc->stack_end - FRAME_WORDS;
  memcpy(sc->stack_end, top, FRAME_WORDS * sizeof(zv_pointer));
  top[0] = code;
  top[1] = sc->curlet;
  top[2] = args;
  top[3] = op_to_word(op);
  sc->stack_end += FRAME_WORDS;
}

/* Everything that can fail (the stack, the tables) happens before the call
 * is counted, so that an error here never leaves a depth without its frame. */
zv_pointer g_profile_in(zv_scheme *sc, zv_pointer args) {
  zv_pointer p = car(args);
  if (!is_position(sc, p)) return position_error(sc, sc->profile_in_symbol, p);
  profile_data_t *pd = sc->profile_data;
  if (sc->profile == 0 || !pd || !sc->profile_out) return sc->F;
  zv_pointer e = find_funclet(sc, cadr(args));
  if (!e || !is_symbol(funclet_function(e))) return sc->F;
  zv_int pos = integer(p);

  if (sc->stack_end >= sc->stack_resize_trigger) {
    if (zv_int(sc->stack_size) > PROFILE_MAX_STACK_SIZE) {
      static const char ctrl[] = "profiling stack size has grown past ~D";
      return zv_error(sc, make_symbol(sc, "stack-too-big"),
                      set_elist_2(sc, wrap_string(sc, ctrl, zv_int(sizeof(ctrl) - 1)),
                                  make_integer(sc, PROFILE_MAX_STACK_SIZE)));
    }
    resize_stack(sc);
  }
  /* a size below the first one is left by tables that could not be made */
  if (pos >= pd->size) grow_positions(sc, pd, (pos < PROFILE_INITIAL_SIZE) ? PROFILE_INITIAL_SIZE : 2 * pos);
  zv_int *t = pd->timing_data + pos * PROFILE_WORDS;
  if (t[PROFILE_DEPTH] == 0 && pd->excl_top + 1 >= pd->excl_size) grow_excl(sc, pd, 2 * (pd->excl_top + 1));

  if (!pd->funcs[pos]) record_function(sc, pd, pos, e, funclet_function(e));
  t[PROFILE_CALLS]++;
  if (t[PROFILE_DEPTH] == 0) {
    t[PROFILE_START] = zv_int(clock());
    pd->excl_top++;
    pd->excl[pd->excl_top] = 0;
  }
  t[PROFILE_DEPTH]++;
  swap_stack(sc, OP_DYNAMIC_UNWIND_PROFILE, sc->profile_out, p);
  return sc->F;
}

zv_pointer g_profile_out(zv_scheme *sc, zv_pointer args) {
  zv_pointer p = car(args);
  if (!is_position(sc, p)) return position_error(sc, make_symbol(sc, "profile-out", 11), p);
  if (sc->profile_data) end_call(sc->profile_data, integer(p));
  return sc->F;
}

void profile_frame_unwound(zv_scheme *sc, zv_pointer position) {
  if (sc->profile_data && is_position(sc, position)) end_call(sc->profile_data, integer(position));
}

/* ---- evaluator steps ---- */

void op_profile_in(zv_scheme *sc) { g_profile_in(sc, set_plist_2(sc, cadr(sc->code), sc->curlet)); }

void op_dynamic_unwind_profile(zv_scheme *sc) { g_profile_out(sc, set_plist_1(sc, sc->args)); }

/* ---- (*zv* 'profile-info) ---- */

/* A vector of the first top entries of a, #f where an entry is null. */
static void fill_names(zv_scheme *sc, zv_pointer v, zv_pointer *a, zv_int top) {
  zv_pointer *els = vector_elements(v);
  for (zv_int i = 0; i < top; i++) els[i] = a[i] ? a[i] : sc->F;
}

/* (names timing ticks-per-second let-names files lines duplicated-names),
 * built in place in the scratch register w: each new element is stored in
 * the list before the next allocation. */
zv_pointer profile_info_out(zv_scheme *sc) {
  profile_data_t *pd = sc->profile_data;
  if (!pd || pd->top == 0) return sc->F;
  zv_int top = pd->top;

  sc->w = sc->nil;
  for (int i = 0; i < 7; i++) sc->w = cons(sc, sc->F, sc->w);
  zv_pointer lst = sc->w;

  zv_pointer v = make_simple_vector(sc, top);
  fill_names(sc, v, pd->funcs, top);
  set_car(lst, v);
  v = make_simple_int_vector(sc, top * PROFILE_WORDS);
  memcpy(int_vector_ints(v), pd->timing_data, size_t(top * PROFILE_WORDS) * sizeof(zv_int));
  set_car(cdr(lst), v);
  set_car(cddr(lst), make_integer(sc, zv_int(CLOCKS_PER_SEC)));
  v = make_simple_vector(sc, top);
  fill_names(sc, v, pd->let_names, top);
  set_car(cdddr(lst), v);
  v = make_simple_vector(sc, top);
  fill_names(sc, v, pd->files, top);
  set_car(cdr(cdddr(lst)), v);
  v = make_simple_int_vector(sc, top);
  memcpy(int_vector_ints(v), pd->lines, size_t(top) * sizeof(zv_int));
  set_car(cddr(cdddr(lst)), v);

  /* Names at more than one position, each once: the first meeting marks a
   * name, a later one lists it. */
  zv_pointer dups = cdddr(cdddr(lst));
  set_car(dups, sc->nil);
  for (zv_int i = 0; i < top; i++) {
    zv_pointer name = pd->funcs[i];
    if (!name) continue;
    if (!has_flag(name, T_MATCHED))
      set_flag(name, T_MATCHED);
    else if (!direct_memq(name, car(dups)))
      set_car(dups, cons(sc, name, car(dups)));
  }
  for (zv_int i = 0; i < top; i++)
    if (pd->funcs[i]) clear_flag(pd->funcs[i], T_MATCHED);

  sc->w = sc->nil;
  return lst;
}
