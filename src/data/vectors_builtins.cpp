/* The vector built-ins: the list constructors of the four kinds (also the
 * reader's one-dimensional literals), make-vector and its typed siblings,
 * the predicates, vector-length, vector-append, vector->list and the
 * string/byte-vector conversions, with their typed variants. */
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
#include "data/sequences.h"
#include "data/string_ops.h"
#include "data/strings.h"
#include "data/vectors.h"
#include "io/format.h"


/* The element count of literal or argument data, or a read-error naming the
 * constructor when the data is not a proper list. */
static zv_int data_length(zv_scheme *sc, zv_pointer args, const char *message) {
  // An empty list is answered here, so a zero from zv_list_length below cannot mean "no elements".
  // It is refused together with the negative results as data that is not a proper list.
  if (is_null(args)) return 0;
  zv_int len = zv_list_length(sc, args);
  if (len <= 0) zv_error(sc, sc->read_error_symbol, set_elist_1(sc, text(sc, message)));
  return len;
}

/* ---- the list constructors ---- */

zv_pointer g_vector(zv_scheme *sc, zv_pointer args) {
  // The length check runs before the allocation, so an improper list raises its error with no
  // vector made. The loop below then relies on len matching the number of pairs in args.
  zv_int len = data_length(sc, args, "vector constant data is not a proper list");
  zv_pointer v = make_simple_vector(sc, len);
  zv_pointer *els = vector_elements(v);
  for (zv_int i = 0; is_pair(args); args = cdr(args), i++) els[i] = car(args);
  return v;
}

zv_pointer g_float_vector(zv_scheme *sc, zv_pointer args) {
  zv_int len = data_length(sc, args, "float-vector constant data is not a proper list");
  // sc->w holds the new vector while the elements are converted. Both ways out of the function
  // must set it back to nil, or the vector would stay referenced after the call.
  sc->w = make_simple_float_vector(sc, len);
  zv_double *els = float_vector_floats(sc->w);
  zv_int i = 0;
  for (zv_pointer p = args; is_pair(p); p = cdr(p), i++) {
    zv_pointer x = car(p);
    if (is_t_real(x))
      els[i] = real(x);
    else if (is_small_real(x))
      els[i] = zv_real(x);
    else {
      sc->w = sc->nil;
      // Positions in errors count from 1 while i counts from 0, hence i + 1. The half-filled
      // vector has already been dropped, and the caller gets whatever method_or_bust returns.
      return method_or_bust(sc, x, sc->float_vector_symbol, args, T_REAL, int32_t(i + 1));
    }
  }
  zv_pointer v = sc->w;
  sc->w = sc->nil;
  return v;
}

/* int-vector and byte-vector: integers only, and bytes 0 .. 255. */
template <typename T>
static zv_pointer integer_kind_vector(zv_scheme *sc, zv_pointer args, zv_pointer caller, zv_pointer v, T *els) {
  // els must point at the data of v and have room for as many elements as args has pairs; both
  // callers size v with data_length on the same list. v is returned only when all elements pass,
  // and a bad one abandons it half filled.
  zv_int i = 0;
  for (zv_pointer p = args; is_pair(p); p = cdr(p), i++) {
    zv_pointer x = car(p);
    if (!is_integer(x)) return method_or_bust(sc, x, caller, args, T_INTEGER, int32_t(i + 1));
    // The size of T tells the byte case from the int case. The unsigned cast lets one comparison
    // reject both ends of the range: -1 becomes 18446744073709551615, which is above 255, just as
    // 256 is.
    if (sizeof(T) == 1 && uint64_t(integer(x)) > 255)
      return wrong_type_arg_error_prepackaged(sc, symbol_name_cell(caller), make_integer(sc, i + 1), x,
                                              type_name_string(sc, x), an_unsigned_byte_string);
    els[i] = T(integer(x));
  }
  return v;
}

zv_pointer g_int_vector(zv_scheme *sc, zv_pointer args) {
  // data_length is evaluated as an argument, so a list that is not proper raises its error before
  // anything is allocated.
  zv_pointer v = make_simple_int_vector(sc, data_length(sc, args, "int-vector constant data is not a proper list"));
  return integer_kind_vector(sc, args, sc->int_vector_symbol, v, int_vector_ints(v));
}

zv_pointer g_byte_vector(zv_scheme *sc, zv_pointer args) {
  zv_pointer v = make_simple_byte_vector(sc, data_length(sc, args, "byte-vector constant data is not a proper list"));
  return integer_kind_vector(sc, args, sc->byte_vector_symbol, v, byte_vector_bytes(v));
}

static zv_pointer make_empty_vector(zv_scheme *sc) {
  zv_pointer v = make_vector_1(sc, 0, false, T_VECTOR);
  // In this file a vector from make_vector_1 is put on sc->vectors by its caller, or handed to
  // make_multivector when it has a shape. The make_simple_ constructors are used without this
  // step.
  add_to_gc_list(sc->vectors, v);
  return v;
}

zv_pointer g_list_to_vector(zv_scheme *sc, zv_pointer args) {
  zv_pointer lst = car(args);
  // The empty list leaves before sc->temp3 is set, so there is nothing to reset on this path.
  if (is_null(lst)) return make_empty_vector(sc);
  sc->temp3 = lst;
  // Checked here although g_vector checks too: its failure is a read-error about constant data,
  // while list->vector must report a wrong first argument or hand over to a method of the object.
  if (!zv_is_proper_list(sc, lst)) {
    sc->temp3 = sc->nil;
    return method_or_bust_with_type(sc, lst, sc->list_to_vector_symbol, args, a_proper_list_string, 1);
  }
  zv_pointer v = g_vector(sc, lst);
  sc->temp3 = sc->nil;
  return v;
}

// Both elements are stored straight after the allocation, with no other allocation between, so
// nothing can run while the slots are still unset.
zv_pointer vector_p_pp(zv_scheme *sc, zv_pointer a, zv_pointer b) {
  zv_pointer v = make_simple_vector(sc, 2);
  vector_elements(v)[0] = a;
  vector_elements(v)[1] = b;
  return v;
}

zv_pointer g_vector_2(zv_scheme *sc, zv_pointer args) { return vector_p_pp(sc, car(args), cadr(args)); }

zv_pointer g_vector_3(zv_scheme *sc, zv_pointer args) {
  zv_pointer v = make_simple_vector(sc, 3);
  vector_elements(v)[0] = car(args);
  vector_elements(v)[1] = cadr(args);
  vector_elements(v)[2] = caddr(args);
  return v;
}

// Picks a fixed-size variant from the argument count known for the call. Two and three arguments
// have one; other counts, zero included, keep the general f.
zv_pointer vector_chooser(zv_scheme *sc, zv_pointer f, int32_t args, zv_pointer, bool) {
  if (args == 2) return sc->vector_2;
  if (args == 3) return sc->vector_3;
  return f;
}

zv_pointer float_vector_p_d(zv_scheme *sc, zv_double x) {
  zv_pointer v = make_simple_float_vector(sc, 1);
  float_vector_floats(v)[0] = x;
  return v;
}

zv_pointer int_vector_p_i(zv_scheme *sc, zv_int x) {
  zv_pointer v = make_simple_int_vector(sc, 1);
  int_vector_ints(v)[0] = x;
  return v;
}

/* ---- make-vector and its siblings ---- */


static zv_pointer an_integer_or_list(zv_scheme *sc) { return text(sc, "an integer or a list of integers"); }

/* A C-function typer's checks and preparation (named, a marker, a symbol, a
 * boolean signature); returns the kind the typer selects, or 0 to keep it. */
static uint8_t check_c_function_typer(zv_scheme *sc, zv_pointer caller, zv_pointer typer) {
  // The comparison is with the current global value of the symbol, so it is the procedure itself
  // that must match and not its name. These three typers turn into a vector kind whose storage
  // already enforces the type, which makes a per-element check needless.
  if (typer == global_value(sc, sc->is_float_symbol)) return T_FLOAT_VECTOR;
  if (typer == global_value(sc, sc->is_integer_symbol)) return T_INT_VECTOR;
  if (typer == global_value(sc, sc->is_byte_symbol)) return T_BYTE_VECTOR;
  // Refusal messages name the typer, so a function with an empty name is turned away before it can
  // be installed.
  if (c_function_name_length(typer) == 0) wrong_type_error_nr(sc, caller, 3, typer, a_named_function_string);
  // A typer without a signature is accepted. One with a signature must carry the shared sc->pl_bt
  // list or an equal two-element list: boolean result, then #t for the argument. A signature with
  // a second argument type is refused.
  zv_pointer sig = c_function_signature(typer);
  if (is_pair(sig) && sig != sc->pl_bt &&
      !(car(sig) == sc->is_boolean_symbol && is_pair(cdr(sig)) && cadr(sig) == sc->T && is_null(cddr(sig))))
    wrong_type_error_nr(sc, caller, 3, typer, text(sc, "a boolean procedure"));
  // The marker and the symbol belong to the function's own record, not to the new vector. They are
  // filled in only when absent, so using the same typer again changes nothing.
  c_proc_t *rec = c_function_data(typer);
  if (!rec->cam.marker) rec->cam.marker = mark_vector_1;
  if (!rec->sam.c_sym) rec->sam.c_sym = make_symbol(sc, c_function_name(typer));
  return 0;
}

/* The typer's bare name for make-vector's refusal of the fill value. */
static const char *typer_bare_name(zv_scheme *sc, zv_pointer typer) {
  if (is_c_function(typer)) return c_function_name(typer);
  // g_make_vector_1 has already refused closures for which this lookup finds no symbol, so "?" is
  // just a fallback.
  zv_pointer sym = find_closure(sc, typer, closure_let(typer));
  return is_symbol(sym) ? symbol_name(sym) : "?";
}

zv_pointer g_make_vector_1(zv_scheme *sc, zv_pointer args, zv_pointer caller) {
  // Works in a fixed order: length or shape, fill value, vector kind from the caller, typer, test
  // of the fill value, allocation, registration, typer installation, fill. The argument checks
  // made here come before the allocation, so their failures leave no new vector behind.
  zv_pointer x = car(args);
  zv_int len;
  bool shaped = false; /* x is a dimension list that the vector keeps as its shape */
  if (is_integer(x)) {
    len = integer(x);
    if (len < 0) return wrong_type_error_nr(sc, caller, 1, x, a_non_negative_integer_string);
  } else if (is_pair(x)) {
    /* make-vector and make-byte-vector take a one-element list as a plain length */
    if (is_null(cdr(x)) && (caller == sc->make_vector_symbol || caller == sc->make_byte_vector_symbol)) {
      // For make-vector, '(3) gives len 3 with shaped still false, the same as a plain 3. For
      // make-float-vector and make-int-vector the same list takes the other branch and is kept as
      // a one-dimensional shape.
      if (!is_integer(car(x))) return wrong_type_error_nr(sc, caller, 1, car(x), sc->prepackaged_type_names[T_INTEGER]);
      len = integer(car(x));
    } else {
      // multivector_length reduces the dimension list to the one length that make_vector_1 needs.
      // The list itself is used again below, when make_multivector attaches the shape.
      len = multivector_length(sc, x, caller);
      shaped = true;
    }
  } else
    return method_or_bust_with_type(sc, x, caller, args, an_integer_or_list(sc), 1);

  // The typer is the third argument, so whenever one is given a fill value is present as well, and
  // the unspecified default is never what gets tested against it.
  zv_pointer fill = is_pair(cdr(args)) ? cadr(args) : sc->unspecified;
  uint8_t typ = T_VECTOR;
  if (caller == sc->make_int_vector_symbol)
    typ = T_INT_VECTOR;
  else if (caller == sc->make_float_vector_symbol)
    typ = T_FLOAT_VECTOR;
  else if (caller == sc->make_byte_vector_symbol)
    typ = T_BYTE_VECTOR;

  zv_pointer typer = sc->T;
  if (is_pair(cdr(args)) && is_pair(cddr(args))) {
    // #t means no restriction and falls through the empty branch. Closures must be bound to a name
    // that can be found, built-in functions go through check_c_function_typer, and other values
    // are refused.
    typer = caddr(args);
    uint8_t t = type(typer);
    if (typer == sc->T) {
    } else if (t == T_CLOSURE || t == T_CLOSURE_STAR) {
      if (!is_symbol(find_closure(sc, typer, closure_let(typer))))
        return wrong_type_error_nr(sc, caller, 3, typer, a_named_function_string);
    } else if (t == T_C_FUNCTION || t == T_C_RST_NO_REQ_FUNCTION) {
      uint8_t kind = check_c_function_typer(sc, caller, typer);
      // The kind replaces the typer: (make-vector 3 0.0 float?) makes a float-vector, and
      // resetting typer to #t skips both typer steps below.
      if (kind != 0) {
        typ = kind;
        typer = sc->T;
      }
    } else
      return wrong_type_error_nr(sc, caller, 3, typer, text(sc, "a built-in procedure, a closure or #t"));
  }
  if (typ == T_VECTOR && typer != sc->T) {
    // The fill value must satisfy the typer before the vector exists, so a typed vector starts
    // with elements that all pass. The test is made for length 0 too.
    if (!applied_test(sc, typer, cons(sc, fill, sc->nil))) {
      const char *name = typer_bare_name(sc, typer);
      // sc->temp9 holds the name string while the other parts of the error are built.
      sc->temp9 = make_string_with_length(sc, name, zv_int(strlen(name)));
      return wrong_type_arg_error_prepackaged(sc, symbol_name_cell(sc->make_vector_symbol), small_ints[3], fill,
                                              type_name_string(sc, fill), sc->temp9);
    }
  }
  // The third argument is false here because vector_fill stores the elements below; make_zeroed
  // passes true and has no fill step.
  zv_pointer v = make_vector_1(sc, len, false, typ);
  /* registered before the fill, which may refuse the value */
  if (shaped)
    make_multivector(sc, v, x);
  else
    add_to_gc_list(sc->vectors, v);
  if (typ == T_VECTOR && typer != sc->T) {
    set_flag(v, T_TYPED_VECTOR);
    // The typer is kept in the vector and the flag marks it as present, so the two must be set
    // together. The simple-elements flag is copied from built-in typers only; a closure typer
    // leaves it unset.
    v->object.vector.setv.fset = typer;
    if (is_c_function(typer) && has_flag(typer, T_FUNCTION_SIMPLE_ELEMENTS)) set_flag(v, T_SIMPLE_ELEMENTS);
  }
  if (len > 0) vector_fill(sc, v, fill);
  return v;
}

zv_pointer g_make_vector(zv_scheme *sc, zv_pointer args) { return g_make_vector_1(sc, args, sc->make_vector_symbol); }

/* The integer-length fast path of make-float-vector and make-int-vector:
 * a zeroed vector, the length errors naming the caller. */
static zv_pointer make_zeroed(zv_scheme *sc, zv_pointer caller, zv_pointer x, uint8_t typ) {
  // Both length checks come before the allocation. Passing true to make_vector_1 supplies the
  // zeros, so no fill follows.
  zv_int len = integer(x);
  if (len < 0) return wrong_type_error_nr(sc, caller, 1, x, a_non_negative_integer_string);
  if (len > sc->max_vector_length) return out_of_range_error_nr(sc, caller, 1, x, its_too_large_string);
  zv_pointer v = make_vector_1(sc, len, true, typ);
  add_to_gc_list(sc->vectors, v);
  return v;
}

/* Step shared by make-float-vector and make-int-vector once the initial
 * value is known: the length from the first argument, then the fill. */
static zv_pointer make_typed_filled(zv_scheme *sc, zv_pointer args, zv_pointer caller, uint8_t typ, zv_pointer init) {
  // init is null when the call gave no initial value. A dimension list goes on to g_make_vector_1,
  // which needs an explicit fill, so null becomes 0.0 or 0 to suit the kind; without that the
  // default there would be the unspecified value.
  zv_pointer x = car(args);
  if (is_pair(x))
    return g_make_vector_1(sc, set_plist_2(sc, x, init ? init : ((typ == T_FLOAT_VECTOR) ? real_zero : int_zero)),
                           caller);
  if (!is_integer(x)) return method_or_bust_with_type(sc, x, caller, args, an_integer_or_list(sc), 1);
  zv_pointer v = make_vector_1(sc, integer(x), false, typ);
  add_to_gc_list(sc->vectors, v);
  // init can be read directly as a double or an integer because the callers have checked it, and
  // g_make_float_vector sends any real not stored as a double another way.
  if (typ == T_FLOAT_VECTOR)
    float_vector_fill(v, init ? real(init) : 0.0);
  else
    int_vector_fill(v, init ? integer(init) : 0);
  return v;
}

zv_pointer g_make_float_vector(zv_scheme *sc, zv_pointer args) {
  zv_pointer caller = sc->make_float_vector_symbol, x = car(args);
  zv_pointer init = nullptr;
  if (is_pair(cdr(args))) {
    init = cadr(args);
    // The initial value is checked before the length, so when both are wrong the error is about
    // argument 2.
    if (!is_small_real(init)) return method_or_bust(sc, init, caller, args, T_REAL, 2);
    if (!is_t_real(init)) {
      // An exact initial value is converted once into a new real cell: (make-float-vector 3 1)
      // continues as if 1.0 had been given. The two-element list passed on has no typer, so the
      // caller symbol alone decides the kind.
      zv_pointer r = make_real(sc, zv_real(init));
      return g_make_vector_1(sc, set_plist_2(sc, x, r), caller);
    }
  } else if (is_integer(x))
    return make_zeroed(sc, caller, x, T_FLOAT_VECTOR);
  return make_typed_filled(sc, args, caller, T_FLOAT_VECTOR, init);
}

zv_pointer g_make_int_vector(zv_scheme *sc, zv_pointer args) {
  zv_pointer caller = sc->make_int_vector_symbol, x = car(args);
  zv_pointer init = nullptr;
  if (is_pair(cdr(args))) {
    init = cadr(args);
    // Unlike the float version no conversion is needed: an accepted value is already an integer.
    // Without a value, an integer length takes the make_zeroed path and a dimension list goes on
    // with init null.
    if (!is_integer(init)) return method_or_bust(sc, init, caller, args, T_INTEGER, 2);
  } else if (is_integer(x))
    return make_zeroed(sc, caller, x, T_INT_VECTOR);
  return make_typed_filled(sc, args, caller, T_INT_VECTOR, init);
}

zv_pointer g_make_byte_vector(zv_scheme *sc, zv_pointer args) {
  zv_pointer caller = sc->make_byte_vector_symbol, x = car(args);
  // With a list as the length, neither the length nor the value is checked here; both are left to
  // g_make_vector_1 and the fill it performs. A missing value becomes 0.
  if (is_pair(x))
    return g_make_vector_1(sc, set_plist_2(sc, x, is_pair(cdr(args)) ? cadr(args) : int_zero), caller);
  if (!is_integer(x)) return method_or_bust(sc, x, caller, args, T_INTEGER, 1);
  zv_int len = integer(x);
  // A negative length is an out-of-range error here, while make-int-vector and make-float-vector
  // report it as a wrong type.
  if (len < 0) return out_of_range_error_nr(sc, caller, 1, x, its_negative_string);
  if (len > sc->max_vector_length) return out_of_range_error_nr(sc, caller, 1, x, its_too_large_string);
  zv_int b = 0;
  if (is_pair(cdr(args))) {
    zv_pointer init = cadr(args);
    if (!is_integer(init)) return method_or_bust(sc, init, caller, args, T_INTEGER, 2);
    // One unsigned comparison covers both limits, since a negative value turns into a very large
    // one. This makes the later narrowing to uint8_t exact.
    if (uint64_t(integer(init)) >= 256) return wrong_type_error_nr(sc, caller, 2, init, an_unsigned_byte_string);
    b = integer(init);
  }
  zv_pointer v = make_simple_byte_vector(sc, len);
  byte_vector_fill(v, uint8_t(b));
  return v;
}

// Takes raw integers instead of cells, so there are no argument types to check and no argument
// list to build.
zv_pointer make_int_vector_p_ii(zv_scheme *sc, zv_int len, zv_int init) {
  zv_pointer v = make_vector_1(sc, len, false, T_INT_VECTOR);
  add_to_gc_list(sc->vectors, v);
  int_vector_fill(v, init);
  return v;
}

zv_pointer make_byte_vector_p_ii(zv_scheme *sc, zv_int len, zv_int init) {
  zv_pointer caller = sc->make_byte_vector_symbol;
  // The raw arguments are boxed with make_integer only when an error needs a cell to show. The
  // checks and their order match those of g_make_byte_vector for an integer length.
  if (len < 0) return out_of_range_error_nr(sc, caller, 1, make_integer(sc, len), its_negative_string);
  if (len > sc->max_vector_length) return out_of_range_error_nr(sc, caller, 1, make_integer(sc, len), its_too_large_string);
  if (uint64_t(init) >= 256) return wrong_type_error_nr(sc, caller, 2, make_integer(sc, init), an_unsigned_byte_string);
  zv_pointer v = make_simple_byte_vector(sc, len);
  byte_vector_fill(v, uint8_t(init));
  return v;
}

/* ---- predicates ---- */

/* True for a vector of the kind; an open object answers through its method. */
static zv_pointer vector_kind_p(zv_scheme *sc, zv_pointer p, bool ok, zv_pointer sym) {
  // The kind test comes first, so a real vector is answered without a method lookup. An object
  // with methods is asked only after that test has failed.
  if (ok) return sc->T;
  if (has_active_methods(sc, p)) return apply_boolean_method(sc, p, sym);
  return sc->F;
}

zv_pointer g_is_vector(zv_scheme *sc, zv_pointer args) {
  return vector_kind_p(sc, car(args), is_any_vector(car(args)), sc->is_vector_symbol);
}
zv_pointer g_is_float_vector(zv_scheme *sc, zv_pointer args) {
  return vector_kind_p(sc, car(args), is_float_vector(car(args)), sc->is_float_vector_symbol);
}
zv_pointer g_is_int_vector(zv_scheme *sc, zv_pointer args) {
  return vector_kind_p(sc, car(args), is_int_vector(car(args)), sc->is_int_vector_symbol);
}
zv_pointer g_is_byte_vector(zv_scheme *sc, zv_pointer args) {
  return vector_kind_p(sc, car(args), is_byte_vector(car(args)), sc->is_byte_vector_symbol);
}
// Has no interpreter argument and tests the cell alone, so an open object with its own
// byte-vector? method gets false here, unlike in g_is_byte_vector.
bool is_byte_vector_b_p(zv_pointer p) { return is_byte_vector(p); }

/* ---- vector-length ---- */

zv_pointer g_vector_length(zv_scheme *sc, zv_pointer args) {
  zv_pointer v = car(args);
  if (!is_any_vector(v)) return method_or_bust_one_arg(sc, v, sc->vector_length_symbol, args, T_VECTOR);
  return make_integer(sc, vector_length(v));
}

zv_pointer vector_length_p_p(zv_scheme *sc, zv_pointer v) {
  if (!is_any_vector(v)) return method_or_bust_p(sc, v, sc->vector_length_symbol, T_VECTOR);
  return make_integer(sc, vector_length(v));
}

zv_int vector_length_i_7p(zv_scheme *sc, zv_pointer v) {
  // The caller wants a raw integer, so a method's answer is unboxed here. For a vector the count
  // is returned without allocating an integer cell.
  if (!is_any_vector(v)) return integer(method_or_bust_p(sc, v, sc->vector_length_symbol, T_VECTOR));
  return vector_length(v);
}

/* ---- vector-append ---- */

zv_pointer g_vector_append(zv_scheme *sc, zv_pointer args) {
  // No arguments give an empty vector of the general kind, because there is no first vector to
  // take a kind from.
  if (is_null(args)) return make_empty_vector(sc);
  if (is_null(cdr(args)) && is_any_vector(car(args))) return zv_vector_copy_1(sc, car(args));
  int32_t i = 0;
  // Finds the first argument that is not a vector. It either takes over the call through its own
  // vector-append method or ends it with an error giving its position from 1; reaching the end of
  // the loop proves that all arguments are vectors.
  for (zv_pointer p = args; is_pair(p); p = cdr(p), i++) {
    zv_pointer x = car(p);
    if (is_any_vector(x)) continue;
    if (has_active_methods(sc, x)) {
      zv_pointer method = find_method(sc, x, sc->vector_append_symbol);
      if (method != sc->undefined) {
        // Links the method to the call that vector-append is running for, when running_call can
        // find it. This is done before the method is applied on either path below.
        note_running_call(sc, method, sc->vector_append_symbol);
        if (i == 0) return zv_apply_function(sc, method, args);
        /* the vectors before x joined first, then x's method gets the rest */
        sc->temp9 = sc->nil;
        // For (vector-append v1 v2 obj v3) this collects v2 then v1 in front, so the list has to
        // be reversed. The pairs are new and sc->temp9 holds them, which lets the in-place
        // reversal leave args untouched.
        for (zv_pointer q = args; q != p; q = cdr(q)) sc->temp9 = cons(sc, car(q), sc->temp9);
        sc->temp9 = proper_list_reverse_in_place(sc, sc->temp9);
        // The recursion ends at once: the arguments before p have all passed the vector test, so
        // the inner call meets no method and does not touch sc->temp9.
        sc->temp9 = g_vector_append(sc, sc->temp9);
        // The new pair shares the tail p of args, so in the example the method receives the joined
        // vector, then obj, then v3.
        zv_pointer lst = cons(sc, sc->temp9, p);
        sc->temp9 = sc->nil;
        return zv_apply_function(sc, method, lst);
      }
    }
    return wrong_type_arg_error_prepackaged(sc, symbol_name_cell(sc->vector_append_symbol), make_integer(sc, i + 1), x,
                                            type_name_string(sc, x), sc->prepackaged_type_names[T_VECTOR]);
  }
  // The first vector's type is passed as the kind of the result, so the order of mixed arguments
  // matters.
  return vector_append(sc, args, type(car(args)), sc->vector_append_symbol);
}

zv_pointer vector_append_p_pp(zv_scheme *sc, zv_pointer a, zv_pointer b) {
  // The list is built from its last element forward, with sc->temp7 holding the part made so far
  // while the next pair is allocated. g_vector_append uses sc->temp9 for its own work, so the two
  // do not clash.
  sc->temp7 = cons(sc, b, sc->nil);
  sc->temp7 = cons(sc, a, sc->temp7);
  zv_pointer lst = sc->temp7;
  zv_pointer result = g_vector_append(sc, lst);
  sc->temp7 = sc->nil;
  return result;
}

zv_pointer vector_append_p_ppp(zv_scheme *sc, zv_pointer a, zv_pointer b, zv_pointer c) {
  // Same scheme as the two-argument form: c, b, a are added in front in turn, giving the list (a b
  // c).
  sc->temp7 = cons(sc, c, sc->nil);
  sc->temp7 = cons(sc, b, sc->temp7);
  sc->temp7 = cons(sc, a, sc->temp7);
  zv_pointer lst = sc->temp7;
  zv_pointer result = g_vector_append(sc, lst);
  sc->temp7 = sc->nil;
  return result;
}

/* ---- conversions ---- */

zv_pointer g_vector_to_list(zv_scheme *sc, zv_pointer args) {
  zv_pointer v = car(args);
  if (!is_any_vector(v)) return method_or_bust_one_arg(sc, v, sc->vector_to_list_symbol, args, T_VECTOR);
  // The range is half open: start counts from 0 and end is one past the last element. The defaults
  // cover the whole vector.
  zv_int start = 0, end = vector_length(v);
  if (is_pair(cdr(args))) {
    zv_pointer r = start_and_end(sc, sc->vector_to_list_symbol, args, 2, cdr(args), &start, &end);
    // sc->unused is the sign that start and end were accepted. Anything else is a finished answer
    // that must be returned as it is.
    if (r != sc->unused) return r;
    if (start == end) return sc->nil;
  }
  // The limit applies to the elements asked for, not to the vector's size: a range from 2 to 5
  // counts as 3 however long v is.
  if (end - start > sc->max_list_length)
    return out_of_range_error_nr(sc, sc->vector_to_list_symbol, 1, v, its_too_large_string);
  return vector_range_to_list(sc, v, start, end);
}

zv_pointer vector_to_list_p_p(zv_scheme *sc, zv_pointer v) {
  if (!is_any_vector(v)) return method_or_bust_p(sc, v, sc->vector_to_list_symbol, T_VECTOR);
  return zv_vector_to_list(sc, v);
}

zv_pointer g_string_to_byte_vector(zv_scheme *sc, zv_pointer args) {
  zv_pointer str = car(args);
  if (!is_string(str)) return method_or_bust_one_arg(sc, str, sc->string_to_byte_vector_symbol, args, T_STRING);
  zv_pointer v = make_simple_byte_vector(sc, string_length(str));
  // The copy goes by the stored length, so zero bytes inside the string are kept. The bytes are
  // copied into new storage, and later changes to either object do not show in the other.
  if (string_length(str) > 0) memcpy(byte_vector_bytes(v), string_value(str), size_t(string_length(str)));
  return v;
}

zv_pointer g_byte_vector_to_string(zv_scheme *sc, zv_pointer args) {
  zv_pointer v = car(args);
  if (!is_byte_vector(v)) return method_or_bust_one_arg(sc, v, sc->byte_vector_to_string_symbol, args, T_BYTE_VECTOR);
  // The string is created at its full length first and then overwritten with the bytes, again by
  // length, so a zero byte does not cut it short. An empty byte-vector skips the copy.
  zv_pointer str = make_empty_string(sc, vector_length(v), 0);
  if (vector_length(v) > 0) memcpy(string_value(str), byte_vector_bytes(v), size_t(vector_length(v)));
  return str;
}
