/* copy: the one-argument duplicate of any value, and the copy of a range of
 * a source sequence into a destination of the same or another kind (the
 * body zv_copy_1, shared with append under the caller's own name), with the
 * element transfer between lists, strings, the vector kinds, hash tables,
 * lets and C objects. */
#include <string.h>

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
#include "data/string_ops.h"
#include "data/strings.h"
#include "data/vectors.h"
#include "io/printer.h"

/* ---- errors ---- */



/* "can't ~S ~S to ~S": a source or destination kind copy cannot handle. */
[[noreturn]] __attribute__((cold, noinline)) static void cant_copy(zv_scheme *sc, zv_pointer caller, zv_pointer source,
                                                                   zv_pointer dest) {
  raise_error(sc, sc->wrong_type_arg_symbol, set_elist_4(sc, text(sc, "can't ~S ~S to ~S"), caller, source, dest));
}

[[noreturn]] __attribute__((cold, noinline)) static void wrong_type(zv_scheme *sc, zv_pointer caller, zv_int n,
                                                                    zv_pointer arg, const char *descr) {
  wrong_type_error_nr(sc, caller, n, arg, text(sc, descr));
  raise_returned(__func__);
}

/* "~A ~:D element, ~S, is ~A but should be ~A": num counts from 1 in the source. */
[[noreturn]] __attribute__((cold, noinline)) static void copy_element_error_with_type(zv_scheme *sc, zv_pointer caller,
                                                                                      zv_int num, zv_pointer element,
                                                                                      zv_pointer desired) {
  raise_error(sc, sc->wrong_type_arg_symbol,
        set_elist_6(sc, text(sc, "~A ~:D element, ~S, is ~A but should be ~A"), caller, make_integer(sc, num), element,
                    type_name_string(sc, element), desired));
}

[[noreturn]] static void copy_element_error(zv_scheme *sc, zv_pointer caller, zv_int num, zv_pointer element,
                                            int32_t desired_type) {
  copy_element_error_with_type(sc, caller, num, element, sc->prepackaged_type_names[desired_type]);
}

/* ---- C objects ---- */

/* Element loc of a C object through its type's ref, on the scratch list (obj loc). */
static zv_pointer c_object_getter(zv_scheme *sc, zv_pointer obj, zv_int loc) {
  return c_object_ref(sc, set_plist_2(sc, obj, make_integer(sc, loc)));
}

/* Stores val as element loc of a C object through its type's set. */
static void c_object_setter(zv_scheme *sc, zv_pointer obj, zv_int loc, zv_pointer val) {
  c_object_set_3(sc, obj, make_integer(sc, loc), val);
}

/* ---- the method rule ---- */

/* obj's copy method applied to args, or null when it has none. */
static zv_pointer copy_method(zv_scheme *sc, zv_pointer obj, zv_pointer args) {
  if (!has_active_methods(sc, obj)) return nullptr;
  zv_pointer method = find_method(sc, obj, sc->copy_symbol);
  if (method == sc->undefined) return nullptr;
  note_running_call(sc, method, sc->copy_symbol);
  return zv_apply_function(sc, method, args);
}

/* ---- one-argument copy ---- */

/* A table of the same bucket count, kind and typers holding the same
 * entries; weakness and immutability are not carried over. */
static zv_pointer copy_hash_table(zv_scheme *sc, zv_pointer source) {
  zv_pointer x = make_hash_table(sc, hash_table_mask(source) + 1);
  x->object.hasher.hash_func = hash_table_checker(source);
  if (has_flag(source, T_HASH_CHOSEN)) set_flag(x, T_HASH_CHOSEN);
  x->object.hasher.loc = hash_table_mapper(source);
  hash_table_set_procedures(x, hash_table_procedures(source));
  hash_table_copy(sc, source, x, 0, hash_table_entries(source));
  if (has_flag(source, T_TYPED_HASH_TABLE))
    set_flag(x, T_TYPED_HASH_TABLE | (full_type(source) & (T_SIMPLE_KEYS | T_SIMPLE_VALUES)));
  return x;
}

/* A procedure of the six closure and macro kinds with a copy of its body,
 * over the same let, parameters and setter. */
static zv_pointer copy_closure(zv_scheme *sc, zv_pointer source) {
  sc->y = copy_body(sc, closure_body(source));
  if (type(source) >= T_MACRO && has_flag(source, T_PAIR_MACRO_SET) && is_pair(sc->y) &&
      is_pair(closure_body(source)))
    set_opt2(sc->y, opt2(closure_body(source)));
  zv_pointer x = new_cell(sc, full_type(source) & ~uint64_t(T_COLLECTED));
  x->object.func.args = closure_args(source);
  x->object.func.body = sc->y;
  x->object.func.setter = closure_setter(source);
  x->object.func.arity = closure_arity(source);
  x->object.func.env = closure_let(source);
  sc->y = sc->nil;
  return x;
}

static zv_pointer copy_source_no_dest(zv_scheme *sc, zv_pointer source, zv_pointer args) {
  switch (type(source)) {
  case T_PAIR:
    return copy_any_list(sc, source);
  case T_INTEGER:
  case T_RATIO:
  case T_REAL:
  case T_COMPLEX: {
    zv_pointer x = new_cell(sc, type(source));
    x->object.number = source->object.number;
    return x;
  }
  case T_STRING:
    return make_string_with_length(sc, string_value(source), string_length(source));
  case T_VECTOR:
  case T_INT_VECTOR:
  case T_FLOAT_VECTOR:
  case T_BYTE_VECTOR:
    return zv_vector_copy_1(sc, source);
  case T_HASH_TABLE:
    return copy_hash_table(sc, source);
  case T_LET: {
    zv_pointer m = copy_method(sc, source, args);
    return m ? m : let_copy(sc, source);
  }
  case T_ITERATOR: {
    zv_pointer x = new_cell(sc, full_type(source));
    x->object = source->object;
    return x;
  }
  case T_C_OBJECT: {
    zv_pointer m = copy_method(sc, source, args);
    if (m) return m;
    if (zv_function f = c_type_method(sc, source, &c_object_t::copy)) return f(sc, args);
    raise_error(sc, sc->syntax_error_symbol, set_elist_2(sc, text(sc, "attempt to copy ~S?"), source));
  }
  case T_C_POINTER: {
    zv_pointer x = new_cell(sc, T_C_POINTER);
    x->object.cptr = source->object.cptr;
    return x;
  }
  case T_RANDOM_STATE: {
    zv_pointer x = new_cell(sc, T_RANDOM_STATE);
    x->object.rng = source->object.rng;
    return x;
  }
  case T_CLOSURE:
  case T_CLOSURE_STAR:
  case T_MACRO:
  case T_MACRO_STAR:
  case T_BACRO:
  case T_BACRO_STAR: {
    zv_pointer m = copy_method(sc, source, args);
    return m ? m : copy_closure(sc, source);
  }
  default:
    return source;
  }
}

zv_pointer copy_p_p(zv_scheme *sc, zv_pointer source) {
  return copy_source_no_dest(sc, source, set_plist_1(sc, source));
}

/* ---- element setters that report their own errors ---- */

static void string_setter(zv_scheme *sc, zv_pointer caller, zv_pointer str, zv_int loc, zv_pointer val) {
  if (!is_character(val))
    raise_error(sc, sc->wrong_type_arg_symbol, set_elist_3(sc, text(sc, "~S: ~S is not a character"), caller, val));
  string_value(str)[loc] = char(character(val));
}

/* val is (key . value): stored in the table; a value of #f removes the key. */
static void hash_table_setter(zv_scheme *sc, zv_pointer caller, zv_pointer table, zv_pointer val) {
  if (!is_pair(val))
    raise_error(sc, sc->wrong_type_arg_symbol, set_elist_3(sc, text(sc, "~S: ~S is not (cons key value)"), caller, val));
  hash_table_set(sc, table, car(val), cdr(val));
}

/* val is (symbol . value): the let's own binding changes, else one is added. */
static void let_setter(zv_scheme *sc, zv_pointer caller, zv_pointer let, zv_pointer val) {
  if (!is_pair(val) || !is_symbol(car(val)))
    raise_error(sc, sc->wrong_type_arg_symbol,
          set_elist_3(sc, text(sc, "~S: ~S is not (cons symbol value)"), caller, val));
  zv_pointer sym = is_keyword(car(val)) ? keyword_symbol(car(val)) : car(val);
  for (zv_pointer s = let_slots(let); s; s = next_slot(s))
    if (slot_symbol(s) == sym) {
      checked_slot_set_value(sc, s, cdr(val));
      return;
    }
  add_slot_checked_with_id(sc, let, sym, cdr(val));
}

/* ---- the element loops ---- */

/* Element i of a vector of any kind, as a cell. */
static zv_pointer vector_element(zv_scheme *sc, zv_pointer v, zv_int i) {
  switch (type(v)) {
  case T_INT_VECTOR:
    return make_integer(sc, v->object.vector.elements.ints[i]);
  case T_FLOAT_VECTOR:
    return make_real(sc, v->object.vector.elements.floats[i]);
  case T_BYTE_VECTOR:
    return small_ints[v->object.vector.elements.bytes[i]];
  default:
    return v->object.vector.elements.objects[i];
  }
}

/* Element i of the source, stored as destination element j through the
 * destination's setter. A list's element that is not a character is refused
 * by position before a string's setter sees it. */
static void store_element(zv_scheme *sc, zv_pointer caller, zv_pointer source, zv_pointer dest, zv_int i, zv_int j,
                          zv_pointer element) {
  if (is_string(dest)) {
    if (is_pair(source) && !is_character(element)) copy_element_error(sc, caller, i + 1, element, T_CHARACTER);
    string_setter(sc, caller, dest, j, element);
    return;
  }
  if (is_any_vector(dest)) {
    /* the destination's typer or setter converts or refuses the element */
    vector_store(sc, dest, j, element);
    return;
  }
  if (is_hash_table(dest)) {
    hash_table_setter(sc, caller, dest, element);
    return;
  }
  if (is_c_object(dest)) {
    c_object_setter(sc, dest, j, element);
    return;
  }
  let_setter(sc, caller, dest, element);
}

/* Elements start .. end-1 of a string or vector source written straight into
 * the storage of a destination of another kind, for the pairs of kinds that
 * convert directly: character codes into int and float vectors, numbers
 * between the vector kinds, characters and bytes into strings and byte
 * vectors. An element the destination cannot hold is refused by its
 * position in the source (from 1); those before it stay stored. False when
 * the pair of kinds has no direct conversion (the setter loop runs then). */
static bool convert_elements(zv_scheme *sc, zv_pointer caller, zv_pointer source, zv_pointer dest, zv_int start,
                             zv_int end) {
  uint8_t dt = type(dest);
  bool plain_vector = dt == T_VECTOR && !has_flag(dest, T_TYPED_VECTOR);
  switch (type(source)) {
  case T_STRING: {
    const uint8_t *s = (const uint8_t *)string_value(source);
    if (dt == T_FLOAT_VECTOR)
      for (zv_int i = start; i < end; i++) float_vector_floats(dest)[i - start] = zv_double(s[i]);
    else if (dt == T_INT_VECTOR)
      for (zv_int i = start; i < end; i++) int_vector_ints(dest)[i - start] = zv_int(s[i]);
    else if (dt == T_BYTE_VECTOR)
      memmove(byte_vector_bytes(dest), s + start, size_t(end - start));
    else if (plain_vector)
      for (zv_int i = start; i < end; i++) vector_elements(dest)[i - start] = &character_cells[s[i]];
    else
      return false;
    return true;
  }
  case T_VECTOR: {
    zv_pointer *v = vector_elements(source);
    if (dt == T_STRING) {
      for (zv_int i = start; i < end; i++) {
        if (!is_character(v[i])) copy_element_error(sc, caller, i + 1, v[i], T_CHARACTER);
        string_value(dest)[i - start] = char(character(v[i]));
      }
    } else if (dt == T_INT_VECTOR) {
      for (zv_int i = start; i < end; i++) {
        if (!is_t_integer(v[i])) copy_element_error(sc, caller, i + 1, v[i], T_INTEGER);
        int_vector_ints(dest)[i - start] = integer(v[i]);
      }
    } else if (dt == T_FLOAT_VECTOR) {
      /* integers and ratios convert; other values are refused in copy's name */
      for (zv_int i = start; i < end; i++)
        float_vector_floats(dest)[i - start] = is_t_real(v[i]) ? real(v[i]) : zv_number_to_real_with_caller(sc, v[i], "copy");
    } else if (dt == T_BYTE_VECTOR) {
      for (zv_int i = start; i < end; i++) {
        if (!is_t_integer(v[i]) || uint64_t(integer(v[i])) > 255)
          copy_element_error_with_type(sc, caller, i + 1, v[i], an_unsigned_byte_string);
        byte_vector_bytes(dest)[i - start] = uint8_t(integer(v[i]));
      }
    } else
      return false;
    return true;
  }
  case T_INT_VECTOR: {
    const zv_int *v = int_vector_ints(source);
    if (dt == T_STRING || dt == T_BYTE_VECTOR) {
      /* a negative value is refused too: compared unsigned */
      for (zv_int i = start; i < end; i++) {
        if (uint64_t(v[i]) > 255) copy_element_error_with_type(sc, caller, i + 1, make_integer(sc, v[i]), an_unsigned_byte_string);
        if (dt == T_STRING)
          string_value(dest)[i - start] = char(v[i]);
        else
          byte_vector_bytes(dest)[i - start] = uint8_t(v[i]);
      }
    } else if (dt == T_FLOAT_VECTOR)
      for (zv_int i = start; i < end; i++) float_vector_floats(dest)[i - start] = zv_double(v[i]);
    else if (plain_vector)
      for (zv_int i = start; i < end; i++) vector_elements(dest)[i - start] = make_integer(sc, int_vector_ints(source)[i]);
    else
      return false;
    return true;
  }
  case T_FLOAT_VECTOR:
    if (!plain_vector) return false;
    for (zv_int i = start; i < end; i++) vector_elements(dest)[i - start] = make_real(sc, float_vector_floats(source)[i]);
    return true;
  case T_BYTE_VECTOR: {
    const uint8_t *v = byte_vector_bytes(source);
    if (dt == T_STRING)
      memmove(string_value(dest), v + start, size_t(end - start));
    else if (dt == T_FLOAT_VECTOR)
      for (zv_int i = start; i < end; i++) float_vector_floats(dest)[i - start] = zv_double(v[i]);
    else if (dt == T_INT_VECTOR)
      for (zv_int i = start; i < end; i++) int_vector_ints(dest)[i - start] = zv_int(v[i]);
    else if (plain_vector)
      for (zv_int i = start; i < end; i++) vector_elements(dest)[i - start] = small_ints[v[i]];
    else
      return false;
    return true;
  }
  default:
    return false;
  }
}

/* Entries start .. end-1 of a table, in bucket order, into a list (new
 * (key . value) pairs in its cars), a let (bindings of symbol keys) or any
 * other destination through its setter. */
static void copy_hash_entries(zv_scheme *sc, zv_pointer caller, zv_pointer source, zv_pointer dest, zv_int start,
                              zv_int end) {
  gc_protect_via_stack(sc, source);
  gc_protect_via_stack(sc, dest);
  zv_int i = 0, j = 0;
  zv_pointer d = dest;
  hash_entry_t **elements = hash_table_elements(source);
  for (zv_int b = 0; b <= hash_table_mask(source) && i < end; b++)
    for (hash_entry_t *e = elements[b]; e && i < end; e = hash_entry_next(e), i++) {
      if (i < start) continue;
      zv_pointer key = hash_entry_key(e), value = hash_entry_value(e);
      if (is_pair(dest)) {
        if (!is_pair(d)) break;
        set_car(d, cons(sc, key, value));
        d = cdr(d);
      } else if (is_let(dest)) {
        if (!is_symbol(key)) copy_element_error(sc, caller, i + 1, key, T_SYMBOL);
        if (is_constant_symbol(sc, key))
          raise_error(sc, sc->wrong_type_arg_symbol,
                set_elist_4(sc, text(sc, "~A into ~A: ~A is a constant"), caller, dest, key));
        if (key != sc->let_ref_fallback_symbol && key != sc->let_set_fallback_symbol)
          add_slot_checked_with_id(sc, dest, key, value);
      } else
        store_element(sc, caller, source, dest, i, j, cons(sc, key, value));
      j++;
    }
  gc_unprotect_via_stack(sc);
  gc_unprotect_via_stack(sc);
}

/* Copies source elements start .. end-1 into dest from its first element on. */
static void transfer(zv_scheme *sc, zv_pointer caller, zv_pointer source, zv_pointer dest, zv_int start, zv_int end) {
  zv_int len = end - start;
  /* block copies */
  if (is_string(source) && is_string(dest)) {
    memmove(string_value(dest), string_value(source) + start, size_t(len));
    return;
  }
  if (is_pair(source)) {
    zv_pointer p = source;
    for (zv_int k = 0; k < start && is_pair(p); k++) p = cdr(p);
    if (is_pair(dest)) {
      /* onto a list (possibly the same one): cars in order, while both have pairs */
      zv_pointer d = dest;
      for (zv_int k = 0; k < len && is_pair(p) && is_pair(d); k++, p = cdr(p), d = cdr(d)) set_car(d, car(p));
      return;
    }
    sc->x = p;
    for (zv_int j = 0; j < len && is_pair(sc->x); j++, sc->x = cdr(sc->x))
      store_element(sc, caller, source, dest, start + j, j, car(sc->x));
    sc->x = sc->nil;
    return;
  }
  if (is_hash_table(source)) {
    if (is_hash_table(dest)) {
      hash_table_copy(sc, source, dest, start, end);
      /* a default destination that held other kinds of keys compares by equal? now */
      if (hash_table_checker(source) != hash_table_checker(dest) && hash_table_mapper(dest) == default_hash_map) {
        if (hash_table_checker(dest) == hash_empty)
          dest->object.hasher.hash_func = hash_table_checker(source);
        else {
          dest->object.hasher.hash_func = hash_equal;
          set_flag(dest, T_HASH_CHOSEN);
        }
      }
      return;
    }
    copy_hash_entries(sc, caller, source, dest, start, end);
    return;
  }
  if (is_c_object(source)) {
    zv_pointer d = dest;
    for (zv_int j = 0; j < len; j++) {
      if (is_pair(dest)) {
        if (!is_pair(d)) return;
        set_car(d, c_object_getter(sc, source, start + j));
        d = cdr(d);
      } else
        store_element(sc, caller, source, dest, start + j, j, c_object_getter(sc, source, start + j));
    }
    return;
  }
  if (is_let(source)) {
    zv_pointer s = let_slots(source);
    for (zv_int k = 0; k < start && s; k++) s = next_slot(s);
    bool skip_fallbacks = is_let(dest) && has_flag(source, T_LET_REF_FALLBACK | T_SET_FALLBACK) &&
                          has_flag(dest, T_LET_REF_FALLBACK | T_SET_FALLBACK);
    sc->x = s;
    zv_pointer d = dest;
    for (zv_int j = 0; j < len && sc->x; j++, sc->x = next_slot(sc->x)) {
      zv_pointer slot = sc->x, sym = slot_symbol(slot);
      if (is_pair(dest)) {
        if (!is_pair(d)) break;
        set_car(d, cons(sc, sym, slot_value(slot)));
        d = cdr(d);
      } else if (is_let(dest)) {
        if (skip_fallbacks && (sym == sc->let_ref_fallback_symbol || sym == sc->let_set_fallback_symbol)) continue;
        add_slot_checked_with_id(sc, dest, sym, slot_value(slot));
      } else
        store_element(sc, caller, source, dest, start + j, j, cons(sc, sym, slot_value(slot)));
    }
    sc->x = sc->nil;
    return;
  }
  /* strings and the vector kinds, indexed */
  if (convert_elements(sc, caller, source, dest, start, end)) return;
  zv_pointer d = dest;
  for (zv_int j = 0; j < len; j++) {
    zv_int i = start + j;
    if (is_pair(dest)) {
      if (!is_pair(d)) return;
      set_car(d, is_string(source) ? &character_cells[uint8_t(string_value(source)[i])] : vector_element(sc, source, i));
      d = cdr(d);
      continue;
    }
    zv_pointer element = is_string(source) ? &character_cells[uint8_t(string_value(source)[i])] : vector_element(sc, source, i);
    store_element(sc, caller, source, dest, i, j, element);
  }
}

/* ---- copy with a destination ---- */

static inline bool is_sequence_or_open(zv_pointer p) { return t_sequence_p[type(p)] || has_methods(p); }

/* The bindings of let source added to let dest, in source's slot order. */
static zv_pointer copy_let_into_let(zv_scheme *sc, zv_pointer source, zv_pointer dest) {
  bool skip_fallbacks = has_flag(source, T_LET_REF_FALLBACK | T_SET_FALLBACK) &&
                        has_flag(dest, T_LET_REF_FALLBACK | T_SET_FALLBACK);
  for (zv_pointer s = let_slots(source); s; s = next_slot(s)) {
    zv_pointer sym = slot_symbol(s);
    if (is_rootlet(sc, dest))
      define_slot(sc, dest, sym, slot_value(s));
    else if (!skip_fallbacks || (sym != sc->let_ref_fallback_symbol && sym != sc->let_set_fallback_symbol))
      add_slot_checked_with_id(sc, dest, sym, slot_value(s));
  }
  return dest;
}

zv_pointer zv_copy_1(zv_scheme *sc, zv_pointer caller, zv_pointer args) {
  zv_pointer source = car(args);
  if (!is_pair(cdr(args))) return copy_source_no_dest(sc, source, args);
  zv_pointer dest = cadr(args), indices = cddr(args);
  bool have_indices = is_pair(indices);

  if (dest == sc->readable_keyword) {
    if (!is_pair(source))
      raise_error(sc, sc->out_of_range_symbol,
            set_elist_1(sc, text(sc, "copy argument 2, :readable, only works if the source is a pair")));
    if (have_indices)
      raise_error(sc, sc->wrong_number_of_args_symbol,
            set_elist_3(sc, text(sc, "~S: start/end indices make no sense with :readable: ~S"), caller, args));
    return copy_body(sc, source);
  }
  if (is_immutable(dest) && !is_null(dest)) wrong_type(sc, caller, 2, dest, "a mutable object");
  if (source == dest && !have_indices) return dest;

  zv_int end = 0;
  switch (type(source)) {
  case T_PAIR:
    end = zv_list_length(sc, source);
    if (end == 0)
      end = circular_list_entries(source);
    else if (end < 0)
      end = -end;
    break;
  case T_NIL:
    if (!is_sequence_or_open(dest)) cant_copy(sc, caller, source, dest);
    break;
  case T_STRING:
    end = string_length(source);
    break;
  case T_VECTOR:
  case T_INT_VECTOR:
  case T_FLOAT_VECTOR:
  case T_BYTE_VECTOR:
    end = source->object.vector.length;
    break;
  case T_C_OBJECT: {
    if (zv_function f = c_type_method(sc, source, &c_object_t::copy))
      if (f(sc, args) == dest) return dest;
    zv_pointer m = copy_method(sc, source, args);
    if (m) return m;
    end = c_object_length_to_int(sc, source);
    break;
  }
  case T_HASH_TABLE:
    if (source == dest) return dest;
    end = hash_table_entries(source);
    break;
  case T_LET: {
    if (source == dest) return dest;
    zv_pointer m = copy_method(sc, source, args);
    if (m) return m;
    if (is_rootlet(sc, source)) wrong_type(sc, caller, 1, source, "a sequence other than the rootlet");
    if (!have_indices && is_let(dest) && dest != sc->zv_let) return copy_let_into_let(sc, source, dest);
    end = let_length(sc, source);
    break;
  }
  default:
    cant_copy(sc, caller, source, dest);
  }

  zv_int start = 0;
  if (have_indices) {
    zv_pointer r = start_and_end(sc, caller, args, 3, indices, &start, &end);
    if (r != sc->unused) return r;
  }
  if (start == 0 && source == dest) return dest;
  zv_int len = end - start;
  if (len == 0) {
    if (is_sequence_or_open(dest)) return dest;
    wrong_type(sc, caller, 2, dest, "a sequence");
  }

  zv_int dest_len = -1;
  switch (type(dest)) {
  case T_INT_VECTOR:
  case T_BYTE_VECTOR:
    if (type(source) == T_FLOAT_VECTOR) cant_copy(sc, caller, source, dest);
    dest_len = vector_length(dest);
    break;
  case T_FLOAT_VECTOR:
  case T_VECTOR:
    dest_len = vector_length(dest);
    break;
  case T_C_OBJECT:
    if (zv_function f = c_type_method(sc, dest, &c_object_t::copy))
      if (f(sc, args) == dest) return dest;
    dest_len = c_object_length_to_int(sc, dest);
    break;
  case T_HASH_TABLE:
    break;
  case T_STRING:
    dest_len = string_length(dest);
    break;
  case T_LET:
    if (is_rootlet(sc, dest) || dest == sc->zv_let)
      wrong_type(sc, caller, 2, dest, "a sequence other than the rootlet or *zv*");
    break;
  case T_NIL:
    return sc->nil;
  case T_PAIR:
    break;
  default:
    cant_copy(sc, caller, source, dest);
  }
  if (dest_len >= 0) {
    if (dest_len == 0) return dest;
    if (dest_len < len) {
      len = dest_len;
      end = start + dest_len;
    }
  }
  transfer(sc, caller, source, dest, start, end);
  return dest;
}

/* The body of copy too. */
extern "C" zv_pointer zv_copy(zv_scheme *sc, zv_pointer args) {
  return guard_entry(sc, [=] { return zv_copy_1(sc, sc->copy_symbol, args); });
}
