/* object->let: a new let describing any value: `value` (the object) and
 * `type` (its type predicate's name), then the keys of its kind (sizes,
 * flags, functions, source positions). Open lets and C objects may extend
 * the description through their own object->let method. */
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>

#include "core/c_function_record.h"
#include "core/c_object_record.h"
#include "core/cell.h"
#include "core/constants.h"
#include "core/error.h"
#include "core/lets.h"
#include "core/protect.h"
#include "core/scratch.h"
#include "core/symbols.h"
#include "data/hash_tables.h"
#include "data/lists.h"
#include "data/numbers.h"
#include "data/sequences.h"
#include "data/strings.h"
#include "data/vectors.h"
#include "io/ports.h"

/* ---- the description let ----
 * A description is built on a new let over (): keys are added as varlet
 * adds them, each new binding first in the let's chain. */
namespace zv_description_lets {
/* A new let over () binding value to obj and type to type_val, in that
 * order (g_local_inlet). It is left protected by a stack frame that the
 * caller pops. */
static zv_pointer local_inlet(zv_scheme *sc, zv_pointer value_sym, zv_pointer obj, zv_pointer type_sym,
                              zv_pointer type_val) {
  // type_val can be a pair type_key has just consed for a subvector, with nothing else holding it,
  // so sc->y keeps it reachable while the let and the first slot are allocated.
  sc->y = type_val;
  zv_pointer e = make_let_slowly(sc, sc->nil);
  // The frame pushed here protects e, and through it every value bound later. It must be popped
  // exactly once, which object_to_let_p_p does at its end.
  gc_protect_via_stack(sc, e);
  // Binding type before value leaves value ahead of type in the chain. Once this slot exists e
  // holds type_val, so sc->y can be cleared.
  add_slot_checked_with_id(sc, e, type_sym, type_val);
  sc->y = sc->nil;
  add_slot_checked_with_id(sc, e, value_sym, obj);
  return e;
}
/* Adds a binding of sym to val in e (zv_varlet); val is kept reachable. */
static void varlet(zv_scheme *sc, zv_pointer e, zv_pointer sym, zv_pointer val) {
  // val is often allocated in the caller's argument list and held nowhere else, so it is rooted
  // before the slot is made. Because sc->y is reset on return, a caller must not leave anything it
  // still needs there across this call.
  sc->y = val;
  add_slot_checked_with_id(sc, e, sym, val);
  sc->y = sc->nil;
}
} // namespace zv_description_lets
namespace dl = zv_description_lets;

/* The interned key whose record field is still null until first use. */
static zv_pointer key(zv_scheme *sc, zv_pointer zv_scheme::*field, const char *name) {
  // The symbol is made on the first request and kept in the field; later calls with the same field
  // return it without looking at name.
  if (!(sc->*field)) sc->*field = make_symbol(sc, name);
  return sc->*field;
}
// Turns the bare field name into a member pointer, so each key used this way needs its own field
// in zv_scheme.
#define KEY(field, name) key(sc, &zv_scheme::field, name)

// The length comes from strlen, so s must be non-null and null-terminated; the callers here test
// the documentation pointer first.
static inline zv_pointer copied_text(zv_scheme *sc, const char *s) { return make_string_with_length(sc, s, zv_int(strlen(s))); }
// The answer is the inverse of the immutable flag: a set flag gives #f.
static inline zv_pointer mutable_p(zv_scheme *sc, zv_pointer obj) { return is_immutable(obj) ? sc->F : sc->T; }
static inline zv_pointer boolean(zv_scheme *sc, bool b) { return b ? sc->T : sc->F; }

/* The equality function a table's checker stands for, or null for a user checker. */
static zv_pointer hash_checker_function(zv_scheme *sc, hash_check_t f) {
  if (f == hash_symbol || f == hash_eq || f == hash_closure || f == hash_c_function) return sc->is_eq_symbol;
  if (f == hash_eqv) return sc->is_eqv_symbol;
  // A table whose checker is still hash_empty is reported as using equal?.
  if (f == hash_equal || f == hash_empty) return sc->is_equal_symbol;
  if (f == hash_equivalent) return sc->is_equivalent_symbol;
  if (f == hash_float || f == hash_number_num_eq || f == hash_int) return sc->num_eq_symbol;
  if (f == hash_string) return sc->string_eq_symbol;
  if (f == hash_char) return sc->char_eq_symbol;
  if (f == hash_ci_char) return sc->char_ci_eq_symbol;
  if (f == hash_ci_string) return sc->string_ci_eq_symbol;
  // Null makes describe_hash_table leave the function key out, so a missing key is how a user
  // checker shows.
  return nullptr;
}

/* The keys of a C object's type: class (its name and setter), then one
 * anonymous function per method the type defines. */
static void describe_c_object_type(zv_scheme *sc, zv_pointer obj, zv_pointer e) {
  c_object_t *t = c_object_type_record_checked(sc, obj);
  // Leaving here is balanced, because nothing has been pushed on the protect stack yet. The
  // description then keeps only the keys the caller added.
  if (!t) return;
  zv_pointer cls = make_let_slowly(sc, sc->nil);
  // This frame sits on top of the one holding e, so it has to be popped before the caller pops its
  // own.
  gc_protect_via_stack(sc, cls);
  dl::varlet(sc, cls, sc->name_symbol, t->scheme_name);
  dl::varlet(sc, cls, sc->setter_symbol, c_type_has_set_method(t) ? sc->c_object_set_function : sc->F);
  dl::varlet(sc, e, KEY(class_symbol, "class"), cls);
  // cls is now bound in e, which is still protected, so its own frame is no longer needed.
  gc_unprotect_via_stack(sc);
  // Each method key is added only when the type has that method, so an absent key means an absent
  // method.
  if (c_type_has_length_method(t)) dl::varlet(sc, e, KEY(c_object_length_symbol, "c-object-length"), zv_lambda(sc, t->length, 1, 0, false));
  if (t->ref) dl::varlet(sc, e, KEY(c_object_ref_symbol, "c-object-ref"), zv_lambda(sc, t->ref, 1, 0, true));
  if (t->set) dl::varlet(sc, e, KEY(c_object_set_symbol, "c-object-set!"), zv_lambda(sc, t->set, 2, 0, true));
  if (t->copy) dl::varlet(sc, e, KEY(c_object_copy_symbol, "c-object-copy"), zv_lambda(sc, t->copy, 1, 0, true));
  if (t->fill) dl::varlet(sc, e, KEY(c_object_fill_symbol, "c-object-fill!"), zv_lambda(sc, t->fill, 1, 0, true));
  if (t->reverse) dl::varlet(sc, e, KEY(c_object_reverse_symbol, "c-object-reverse"), zv_lambda(sc, t->reverse, 1, 0, true));
  if (t->to_list) dl::varlet(sc, e, KEY(c_object_to_list_symbol, "c-object->list"), zv_lambda(sc, t->to_list, 1, 0, true));
  if (t->to_string) dl::varlet(sc, e, KEY(c_object_to_string_symbol, "c-object->string"), zv_lambda(sc, t->to_string, 1, 1, false));
}

/* The let's file and line, when it was made while a file was loaded. */
static bool let_file_and_line(zv_scheme *sc, zv_pointer e, uint32_t max_line, zv_pointer *file, uint32_t *line) {
  // The flag is tested before the file and line fields are read. The out parameters are written
  // only on success, so callers may pass uninitialized variables but must not read them after
  // false.
  if (!is_let(e) || !has_flag(e, T_HAS_LET_FILE)) return false;
  uint32_t f = e->object.envr.edat.efnc.file, l = e->object.envr.edat.efnc.line;
  if (int64_t(f) > sc->file_names_top || l < 1 || l > max_line) return false;
  *file = sc->file_names[f];
  *line = l;
  return true;
}

/* Applies the let's object->let method to (obj description), if it has one. */
static void apply_object_to_let_method(zv_scheme *sc, zv_pointer let, zv_pointer obj, zv_pointer e) {
  zv_pointer m = find_method(sc, let, sc->object_to_let_symbol);
  // An undefined result means no method was found, and the description stays as built.
  if (m == sc->undefined) return;
  note_running_call(sc, m, sc->object_to_let_symbol);
  // The method's return value is dropped. It extends the description by changing e itself, which
  // is its second argument.
  apply_from_c(sc, m, set_plist_2(sc, obj, e), RUN_USED);
}

/* ---- the kinds with keys of their own ---- */

static void describe_symbol(zv_scheme *sc, zv_pointer obj, zv_pointer e) {
  // The value is fetched once and used twice. The current-value key is added even when it is
  // undefined; only the documentation lookup is skipped then.
  zv_pointer val = zv_symbol_value(sc, obj);
  dl::varlet(sc, e, KEY(current_value_symbol, "current-value"), val);
  dl::varlet(sc, e, sc->setter_symbol, zv_setter(sc, obj));
  dl::varlet(sc, e, sc->mutable_symbol, mutable_p(sc, obj));
  if (val != sc->undefined) {
    const char *doc = zv_documentation(sc, obj);
    if (doc) dl::varlet(sc, e, sc->local_documentation_symbol, copied_text(sc, doc));
  }
}

// Adds position and original-vector for a subvector whose underlying vector is known, and
// signature for a typed vector. type_key makes the same underlying test, so the type key and these
// keys agree.
static void describe_vector(zv_scheme *sc, zv_pointer obj, zv_pointer e) {
  if (has_flag(obj, T_SUBVECTOR)) {
    zv_pointer under = subvector_underlying(obj);
    if (under) {
      zv_int size = (type(obj) == T_BYTE_VECTOR) ? 1 : 8;
      // The start offset in bytes is divided by the element size to give an index. A float vector
      // view starting 24 bytes into its original has position 24 / 8 = 3, while a byte vector view
      // at the same offset has position 24.
      zv_int pos = (obj->object.vector.elements.bytes - under->object.vector.elements.bytes) / size;
      dl::varlet(sc, e, sc->position_symbol, make_integer(sc, pos));
      dl::varlet(sc, e, KEY(original_vector_symbol, "original-vector"), under);
    }
  }
  if (has_flag(obj, T_TYPED_VECTOR)) dl::varlet(sc, e, sc->signature_symbol, zv_signature(sc, obj));
}

// weak and signature are present only when the table carries the matching flag; they are never
// added as #f.
static void describe_hash_table(zv_scheme *sc, zv_pointer obj, zv_pointer e) {
  if (has_flag(obj, T_WEAK_HASH)) dl::varlet(sc, e, KEY(weak_symbol, "weak"), sc->T);
  if (zv_pointer f = hash_checker_function(sc, hash_table_checker(obj))) dl::varlet(sc, e, sc->function_symbol, f);
  if (has_flag(obj, T_TYPED_HASH_TABLE)) dl::varlet(sc, e, sc->signature_symbol, zv_signature(sc, obj));
}

// At most one branch of the chain adds keys, so the rootlet and owlet tests take precedence over
// the funclet test. The object->let method is considered afterwards, whichever branch ran.
static void describe_let(zv_scheme *sc, zv_pointer obj, zv_pointer e) {
  zv_pointer file;
  uint32_t line;
  if (is_rootlet(sc, obj))
    dl::varlet(sc, e, KEY(alias_symbol, "alias"), sc->rootlet_symbol);
  else if (obj == sc->owlet)
    dl::varlet(sc, e, KEY(alias_symbol, "alias"), sc->owlet_symbol);
  else if (is_funclet(obj)) {
    // Added before the file test, so a funclet names its function even when no file position is
    // recorded.
    dl::varlet(sc, e, sc->function_symbol, funclet_function(obj));
    if (let_file_and_line(sc, obj, 999999, &file, &line)) {
      dl::varlet(sc, e, sc->file_symbol, file);
      dl::varlet(sc, e, sc->line_symbol, make_integer(sc, line));
    }
  } else if (obj == sc->zv_let) {
    // This let is walked with an iterator, and each (name . value) pair it yields becomes a
    // binding of the description. temp8 roots the iterator until it has a protected location.
    sc->temp8 = make_iterator(sc, obj);
    zv_pointer iter = sc->temp8;
    // temp8 is a shared register that other routines also assign, as iterator_to_list does, so the
    // loop relies on this location to keep the iterator alive.
    zv_int loc = zv_gc_protect(sc, iter);
    // The flag is checked after each step and before x is used, so the step that finds the end
    // adds no binding.
    for (zv_pointer x = iterator_next(sc, iter); has_flag(iter, T_ITER_OK); x = iterator_next(sc, iter))
      dl::varlet(sc, e, car(x), cdr(x));
    // Both roots are released, the location and then temp8; otherwise the iterator would stay
    // reachable after the loop.
    zv_gc_unprotect_at(sc, loc);
    sc->temp8 = sc->nil;
  }
  // Done last, so the method receives a description that already holds size, open, outlet, mutable
  // and the keys added above.
  if (has_active_methods(sc, obj)) apply_object_to_let_method(sc, obj, obj, e);
}

// The size depends on the sequence: the entry count for a hash table, the list length for a pair,
// and otherwise whatever zv_length reports for the iterator itself.
static void describe_iterator(zv_scheme *sc, zv_pointer obj, zv_pointer e) {
  zv_pointer seq = obj->object.iter.obj;
  zv_pointer size = is_hash_table(seq) ? make_integer(sc, hash_table_entries(seq))
                    : is_pair(seq)     ? pair_length(sc, seq)
                                       : zv_length(sc, obj);
  dl::varlet(sc, e, sc->size_symbol, size);
  // These sequences give a numeric location, while a list gives its current cell instead of an
  // index. Others, such as a let that is not the rootlet, get no position key.
  if (is_string(seq) || is_any_vector(seq) || is_rootlet(sc, seq) || is_hash_table(seq) || is_c_object(seq))
    dl::varlet(sc, e, sc->position_symbol, make_integer(sc, obj->object.iter.lc.loc));
  else if (is_pair(seq))
    dl::varlet(sc, e, sc->position_symbol, obj->object.iter.cur);
}

/* "mode: #o..., links: ..., ... last file modification: ..." of an open file. */
static zv_pointer file_info(zv_scheme *sc, FILE *f) {
  struct stat st;
  // The null test comes first so that fileno is never given a null FILE. A null result makes
  // describe_port omit the file-info key.
  if (!f || fstat(fileno(f), &st) != 0) return nullptr;
  char atime[64], mtime[64], buf[512];
  struct tm tm_a, tm_m;
  // localtime_r fills the caller's own struct, so the two times do not overwrite each other as
  // they could in localtime's shared buffer.
  localtime_r(&st.st_atime, &tm_a);
  localtime_r(&st.st_mtime, &tm_m);
  strftime(atime, sizeof(atime), "%a %d-%b-%Y %H:%M", &tm_a);
  strftime(mtime, sizeof(mtime), "%a %d-%b-%Y %H:%M", &tm_m);
  // The casts fix each argument to the type its conversion expects, since the types of the stat
  // fields vary between platforms.
  int n = snprintf(buf, sizeof(buf),
                   "mode: #o%o, links: %ld, owner uid: %d gid: %d, size: %lld bytes, last file access: %s, last file "
                   "modification: %s",
                   unsigned(st.st_mode), long(st.st_nlink), int(st.st_uid), int(st.st_gid), (long long)st.st_size,
                   atime, mtime);
  if (n < 0) return nullptr;
  // snprintf returns the length the full text would need, which can exceed what was stored. With a
  // 512-byte buffer, n = 200 gives 200 characters, but n = 600 gives 511, the stored text without
  // its terminator.
  return make_string_with_length(sc, buf, (n < int(sizeof(buf))) ? n : int(sizeof(buf)) - 1);
}

// Splits ports into file, string and function ports in the same order the port-type key uses, so
// that key tells which others to expect.
static void describe_port(zv_scheme *sc, zv_pointer obj, zv_pointer e) {
  if (is_file_port(obj)) {
    dl::varlet(sc, e, sc->file_symbol, port_filename_p_p(sc, obj));
    if (type(obj) == T_INPUT_PORT) dl::varlet(sc, e, sc->line_symbol, port_line_number_p_p(sc, obj));
    // The closed test precedes port_file, so the FILE is only fetched for an open port. The three
    // standard ports keep their file key but get no file-info.
    if (!port_is_closed(obj) && obj != sc->standard_input && obj != sc->standard_output &&
        obj != sc->standard_error)
      if (zv_pointer info = file_info(sc, port_file(obj))) dl::varlet(sc, e, KEY(file_info_symbol, "file-info"), info);
  } else if (is_string_port(obj)) {
    // A string port without a buffer, or with an empty one, gets no size, position or data key.
    if (port_data(obj) && port_data_size(obj) >= 1) {
      zv_int pos = port_position(obj);
      dl::varlet(sc, e, sc->size_symbol, make_integer(sc, port_data_size(obj)));
      dl::varlet(sc, e, sc->position_symbol, make_integer(sc, pos));
      // data shows the start of the buffer, at most 16 bytes and never past the current position:
      // position 5 gives the first 5 bytes, position 40 the first 16, and position 0 an empty
      // string.
      zv_int n = (pos < 16) ? pos : 16;
      dl::varlet(sc, e, KEY(data_symbol, "data"),
                 make_string_with_length(sc, (const char *)port_data(obj), (n > 0) ? n : 0));
    }
  } else
    dl::varlet(sc, e, sc->function_symbol, port_original_input_string(obj));
}

// Optional properties are added only when present, whereas source is always built. The file and
// line come from the closure's let, not from the closure cell.
static void describe_closure(zv_scheme *sc, zv_pointer obj, zv_pointer e) {
  zv_pointer sig = zv_signature(sc, obj);
  // Only a pair counts as a signature; any other result leaves the key out.
  if (is_pair(sig)) dl::varlet(sc, e, sc->local_signature_symbol, sig);
  if (const char *doc = zv_documentation(sc, obj)) dl::varlet(sc, e, sc->local_documentation_symbol, copied_text(sc, doc));
  zv_pointer file;
  uint32_t line;
  if (let_file_and_line(sc, closure_let(obj), UINT32_MAX, &file, &line)) {
    dl::varlet(sc, e, sc->file_symbol, file);
    dl::varlet(sc, e, sc->line_symbol, make_integer(sc, line));
  }
  if (closure_setter(obj) != sc->F) dl::varlet(sc, e, sc->local_setter_symbol, closure_setter(obj));
  /* (kind parameters . body), the body shared */
  sc->y = cons(sc, closure_args(obj), closure_body(obj));
  // sc->y keeps the inner pair reachable during this second cons. Parameters (a) with body ((+ a
  // 1)) give (kind (a) (+ a 1)). As the body is the closure's own list, changing it through the
  // description changes the closure.
  zv_pointer source = cons(sc, procedure_type_to_symbol(sc, type(obj)), sc->y);
  dl::varlet(sc, e, KEY(source_symbol, "source"), source);
}

// The signature and setter come from the C record and are read only if there is one, while the
// documentation is looked up through the object.
static void describe_c_function(zv_scheme *sc, zv_pointer obj, zv_pointer e) {
  c_proc_t *f = obj->object.fnc.c_proc;
  if (f && is_pair(f->signature)) dl::varlet(sc, e, sc->local_signature_symbol, f->signature);
  if (const char *doc = zv_documentation(sc, obj)) dl::varlet(sc, e, sc->local_documentation_symbol, copied_text(sc, doc));
  // Null and #f both count as having no setter.
  if (f && f->setter && f->setter != sc->F) dl::varlet(sc, e, sc->local_setter_symbol, f->setter);
}

/* ---- object->let ---- */

/* The type key of obj, or null for a cell that gets no description. */
static zv_pointer type_key(zv_scheme *sc, zv_pointer obj) {
  switch (type(obj)) {
  case T_NIL: return sc->is_null_symbol;
  case T_UNSPECIFIED: return sc->is_unspecified_symbol;
  case T_UNDEFINED: return sc->is_undefined_symbol;
  case T_EOF: return sc->is_eof_object_symbol;
  case T_BOOLEAN: return sc->is_boolean_symbol;
  case T_CHARACTER: return sc->is_char_symbol;
  case T_INTEGER: return sc->is_integer_symbol;
  case T_RATIO: return sc->is_rational_symbol;
  case T_REAL: return sc->is_real_symbol;
  case T_COMPLEX: return sc->is_complex_symbol;
  case T_STRING: return sc->is_string_symbol;
  case T_PAIR: return sc->is_pair_symbol;
  case T_SYNTAX: return sc->is_syntax_symbol;
  case T_SYMBOL:
    // The keyword test comes first, so a keyword is never reported as a gensym or a plain symbol.
    return is_keyword(obj) ? sc->is_keyword_symbol : is_gensym(obj) ? sc->is_gensym_symbol : sc->is_symbol_symbol;
  case T_RANDOM_STATE: return sc->is_random_state_symbol;
  case T_VECTOR:
  case T_INT_VECTOR:
  case T_FLOAT_VECTOR:
  case T_BYTE_VECTOR: {
    // A subvector's type key is a new pair of the subvector symbol and the underlying vector's
    // type, not a lone symbol. If the underlying vector is unknown, it is typed like an ordinary
    // vector.
    zv_pointer under = has_flag(obj, T_SUBVECTOR) ? subvector_underlying(obj) : nullptr;
    return under ? cons(sc, sc->is_subvector_symbol, zv_type_of(sc, under)) : zv_type_of(sc, obj);
  }
  case T_HASH_TABLE: return sc->is_hash_table_symbol;
  case T_LET: return sc->is_let_symbol;
  case T_ITERATOR: return sc->is_iterator_symbol;
  case T_C_OBJECT: return sc->is_c_object_symbol;
  case T_INPUT_PORT: return sc->is_input_port_symbol;
  case T_OUTPUT_PORT: return sc->is_output_port_symbol;
  case T_CLOSURE:
  case T_CLOSURE_STAR: return sc->is_procedure_symbol;
  case T_MACRO:
  case T_MACRO_STAR:
  case T_BACRO:
  case T_BACRO_STAR:
  case T_C_MACRO: return sc->is_macro_symbol;
  case T_C_FUNCTION_STAR:
  case T_C_FUNCTION:
  case T_C_RST_NO_REQ_FUNCTION: return sc->is_procedure_symbol;
  case T_C_POINTER: return sc->is_c_pointer_symbol;
  case T_CONTINUATION: return sc->is_continuation_symbol;
  case T_GOTO: return KEY(goto_symbol, "goto?");
  default: return nullptr;
  }
}

// Builds the description in two steps: type_key and local_inlet supply value and type, then the
// switch adds the keys of the kind, passing the larger kinds to their describe function. Numbers,
// characters, booleans and other types without a case keep just the first two keys.
zv_pointer object_to_let_p_p(zv_scheme *sc, zv_pointer obj) {
  zv_pointer tk = type_key(sc, obj);
  // Returning here needs no cleanup, since no stack frame exists before local_inlet.
  if (!tk) return sc->F;
  // e is protected from here on, so each case must leave by break and reach the single pop below.
  // A return from inside the switch would leave the frame on the stack.
  zv_pointer e = dl::local_inlet(sc, sc->value_symbol, obj, sc->type_symbol, tk);
  switch (type(obj)) {
  case T_STRING:
    dl::varlet(sc, e, sc->size_symbol, str_length(sc, obj));
    dl::varlet(sc, e, sc->mutable_symbol, mutable_p(sc, obj));
    break;
  case T_PAIR:
    dl::varlet(sc, e, sc->size_symbol, pair_length(sc, obj));
    break;
  case T_SYNTAX: {
    zv_pointer doc = obj->object.syn.documentation;
    // The key is always present for syntax; nil_string stands in when there is no documentation
    // string.
    dl::varlet(sc, e, sc->documentation_symbol,
               (doc && is_string(doc)) ? make_string_with_length(sc, string_value(doc), string_length(doc))
                                       : nil_string);
    break;
  }
  case T_SYMBOL:
    // A keyword gets only value and type.
    if (!is_keyword(obj)) describe_symbol(sc, obj, e);
    break;
  case T_RANDOM_STATE:
    dl::varlet(sc, e, KEY(seed_symbol, "seed"), make_integer(sc, zv_int(obj->object.rng.seed)));
    dl::varlet(sc, e, KEY(carry_symbol, "carry"), make_integer(sc, zv_int(obj->object.rng.carry)));
    break;
  case T_VECTOR:
  case T_INT_VECTOR:
  case T_FLOAT_VECTOR:
  case T_BYTE_VECTOR:
    dl::varlet(sc, e, sc->size_symbol, zv_length(sc, obj));
    // The g_ function takes its arguments as a list, hence the one-element list around obj.
    dl::varlet(sc, e, KEY(dimensions_symbol, "dimensions"), g_vector_dimensions(sc, set_plist_1(sc, obj)));
    dl::varlet(sc, e, sc->mutable_symbol, mutable_p(sc, obj));
    describe_vector(sc, obj, e);
    break;
  case T_HASH_TABLE:
    dl::varlet(sc, e, sc->size_symbol, zv_length(sc, obj));
    dl::varlet(sc, e, KEY(entries_symbol, "entries"), make_integer(sc, hash_table_entries(obj)));
    // locked means the table's mapper is no longer default_hash_map.
    dl::varlet(sc, e, KEY(locked_symbol, "locked"), boolean(sc, hash_table_mapper(obj) != default_hash_map));
    dl::varlet(sc, e, sc->mutable_symbol, mutable_p(sc, obj));
    describe_hash_table(sc, obj, e);
    break;
  case T_LET:
    dl::varlet(sc, e, sc->size_symbol, zv_length(sc, obj));
    dl::varlet(sc, e, KEY(open_symbol, "open"), boolean(sc, has_methods(obj)));
    // The rootlet is given () as its outlet without its outlet field being read.
    dl::varlet(sc, e, sc->outlet_symbol, is_rootlet(sc, obj) ? sc->nil : let_outlet(obj));
    dl::varlet(sc, e, sc->mutable_symbol, mutable_p(sc, obj));
    describe_let(sc, obj, e);
    break;
  case T_ITERATOR:
    dl::varlet(sc, e, KEY(at_end_symbol, "at-end"), boolean(sc, !has_flag(obj, T_ITER_OK)));
    dl::varlet(sc, e, KEY(sequence_symbol, "sequence"), obj->object.iter.obj);
    describe_iterator(sc, obj, e);
    break;
  case T_C_OBJECT:
    dl::varlet(sc, e, KEY(c_object_type_symbol, "c-object-type"), make_integer(sc, obj->object.c_obj.type));
    dl::varlet(sc, e, KEY(c_object_let_symbol, "c-object-let"), obj->object.c_obj.e);
    describe_c_object_type(sc, obj, e);
    break;
  case T_INPUT_PORT:
  case T_OUTPUT_PORT:
    dl::varlet(sc, e, KEY(port_type_symbol, "port-type"),
               is_file_port(obj) ? sc->file_symbol : is_string_port(obj) ? sc->string_symbol : sc->function_symbol);
    dl::varlet(sc, e, KEY(closed_symbol, "closed"), boolean(sc, port_is_closed(obj)));
    dl::varlet(sc, e, sc->mutable_symbol, mutable_p(sc, obj));
    describe_port(sc, obj, e);
    break;
  case T_CLOSURE:
  case T_CLOSURE_STAR:
  case T_MACRO:
  case T_MACRO_STAR:
  case T_BACRO:
  case T_BACRO_STAR:
    dl::varlet(sc, e, sc->arity_symbol, zv_arity(sc, obj));
    dl::varlet(sc, e, sc->mutable_symbol, mutable_p(sc, obj));
    describe_closure(sc, obj, e);
    break;
  // A C macro has macro? as its type key but is described here with the C functions, not with the
  // macros above, because its properties are read from a C record.
  case T_C_MACRO:
  case T_C_FUNCTION_STAR:
  case T_C_FUNCTION:
  case T_C_RST_NO_REQ_FUNCTION:
    dl::varlet(sc, e, sc->arity_symbol, zv_arity(sc, obj));
    dl::varlet(sc, e, sc->mutable_symbol, mutable_p(sc, obj));
    describe_c_function(sc, obj, e);
    break;
  case T_C_POINTER:
    // The address itself is stored as an integer; what it points to is not read.
    dl::varlet(sc, e, KEY(pointer_symbol, "pointer"), make_integer(sc, zv_int(intptr_t(obj->object.cptr.c_pointer))));
    dl::varlet(sc, e, KEY(c_type_symbol, "c-type"), obj->object.cptr.c_type);
    dl::varlet(sc, e, KEY(info_symbol, "info"), obj->object.cptr.info);
    break;
  case T_CONTINUATION: {
    block_t *b = obj->object.cwcc.block;
    // The name is optional: without a block, or when the block holds no symbol, the key is left
    // out.
    if (b && b->dx.d_ptr && is_symbol(b->dx.d_ptr)) dl::varlet(sc, e, sc->name_symbol, b->dx.d_ptr);
    break;
  }
  case T_GOTO:
    dl::varlet(sc, e, KEY(active_symbol, "active"), boolean(sc, obj->object.rexit.active));
    if (obj->object.rexit.name && is_symbol(obj->object.rexit.name))
      dl::varlet(sc, e, sc->name_symbol, obj->object.rexit.name);
    break;
  default:
    break;
  }
  // Pops the frame local_inlet pushed. Nothing is allocated between here and the return, so e
  // needs no root until the caller has it.
  gc_unprotect_via_stack(sc);
  return e;
}

// Only the first argument is used, and args must hold at least one.
zv_pointer g_object_to_let(zv_scheme *sc, zv_pointer args) { return object_to_let_p_p(sc, car(args)); }
