/* The C interface of vectors (constructors, checked and raw element access,
 * fill, copy, conversion to a list, host-storage wrappers) and the typed
 * entries that compiled code calls with unboxed indices. */
#include <stdlib.h>

#include <string>

#include "core/gc.h"
#include "core/scheme.h"
#include "data/vectors.h"
#include "init_fixture.h"

namespace {

/* Scheme-callable wrappers, so that errors raised by the C interface can be
 * caught and read back from Scheme. */
zv_pointer c_vref(zv_scheme *sc, zv_pointer args) {
  // The index is unboxed here and handed on as it is, so the range errors for 3 and -1 come from
  // zv_vector_ref itself and not from this wrapper.
  return zv_vector_ref(sc, zv_car(args), zv_integer(zv_car(zv_cdr(args))));
}
zv_pointer c_vset(zv_scheme *sc, zv_pointer args) {
  return zv_vector_set(sc, zv_car(args), zv_integer(zv_car(zv_cdr(args))), zv_car(zv_cdr(zv_cdr(args))));
}
zv_pointer c_vfill(zv_scheme *sc, zv_pointer args) {
  // The result of the fill is not used. Returning the vector lets outcome print the filled
  // elements, for example "#r(1.0 1.0)".
  zv_vector_fill(sc, zv_car(args), zv_car(zv_cdr(args)));
  return zv_car(args);
}
zv_pointer c_make_vector(zv_scheme *sc, zv_pointer args) { return zv_make_vector(sc, zv_integer(zv_car(args))); }
zv_pointer c_byte_set_raw(zv_scheme *sc, zv_pointer args) {
  // The typed entry takes a plain index and a plain value and returns a plain integer, so the
  // wrapper unboxes both arguments and boxes the result.
  return zv_make_integer(sc, byte_vector_set_i_7pii(sc, zv_car(args), zv_integer(zv_car(zv_cdr(args))),
                                                    zv_integer(zv_car(zv_cdr(zv_cdr(args))))));
}
/* (c-ref-n v i ...) and (c-set-n v value i ...) with up to three indices. */
zv_pointer c_ref_n(zv_scheme *sc, zv_pointer args) {
  // All three slots are passed on each call and n tells how many of them count. (c-ref-n m 1 2)
  // gives n = 2 and ind = {1, 2, 0}; with one index the last two slots stay 0.
  zv_int ind[3] = {0, 0, 0}, n = 0;
  for (zv_pointer p = zv_cdr(args); zv_is_pair(p) && n < 3; p = zv_cdr(p)) ind[n++] = zv_integer(zv_car(p));
  return zv_vector_ref_n(sc, zv_car(args), n, ind[0], ind[1], ind[2]);
}
zv_pointer c_set_n(zv_scheme *sc, zv_pointer args) {
  // The indices start at the third argument, because the value to store sits between the vector
  // and them. (c-set-n m 'x 1 2) gives n = 2 and ind = {1, 2, 0}.
  zv_int ind[3] = {0, 0, 0}, n = 0;
  for (zv_pointer p = zv_cddr(args); zv_is_pair(p) && n < 3; p = zv_cdr(p)) ind[n++] = zv_integer(zv_car(p));
  return zv_vector_set_n(sc, zv_car(args), zv_cadr(args), n, ind[0], ind[1], ind[2]);
}
zv_pointer c_float_ref_raw(zv_scheme *sc, zv_pointer args) {
  return zv_make_real(sc, float_vector_ref_d_7pi(sc, zv_car(args), zv_integer(zv_car(zv_cdr(args)))));
}

class Vectors : public InitScheme {
protected:
  void SetUp() override {
    InitScheme::SetUp();
    zv_define_function(sc, "c-vref", c_vref, 2, 0, false, "");
    zv_define_function(sc, "c-vset", c_vset, 3, 0, false, "");
    zv_define_function(sc, "c-vfill", c_vfill, 2, 0, false, "");
    zv_define_function(sc, "c-make-vector", c_make_vector, 1, 0, false, "");
    zv_define_function(sc, "c-byte-set-raw", c_byte_set_raw, 3, 0, false, "");
    zv_define_function(sc, "c-float-ref-raw", c_float_ref_raw, 2, 0, false, "");
    // The vector is required and up to three indices are optional. The limit of three must agree
    // with the size of ind in c_ref_n and c_set_n.
    zv_define_function(sc, "c-ref-n", c_ref_n, 1, 3, false, "");
    zv_define_function(sc, "c-set-n", c_set_n, 2, 3, false, "");
  }
  /* The formatted message of the error that text raises, or its value. */
  std::string outcome(const std::string &text) {
    // The handler's info is a format string followed by its arguments, so applying format to it
    // builds the message. The message is a string and is written with its quotes, which is why
    // expected errors carry escaped quotes while expected values such as c or #(2) do not.
    std::string form = "(catch #t (lambda () " + text + ") (lambda (type info) (apply format #f info)))";
    return eval_written(form.c_str());
  }
  // Membership is by cell identity, scanning the first loc entries of the list, which are the ones
  // in use.
  bool on_list(gc_list_t *lst, zv_pointer p) {
    for (zv_int i = 0; i < lst->loc; i++)
      if (lst->list[i] == p) return true;
    return false;
  }
};

TEST_F(Vectors, PredicatesAndConstructors) {
  zv_pointer v = zv_make_vector(sc, 3);
  // v is read again after calls that allocate, so it is protected from the collector until the
  // matching unprotect at the end.
  zv_int loc = zv_gc_protect(sc, v);
  EXPECT_EQ(written(v), "#(() () ())");
  EXPECT_TRUE(zv_is_vector(v));
  EXPECT_FALSE(zv_is_int_vector(v));
  EXPECT_EQ(zv_vector_length(v), 3);
  EXPECT_EQ(written(zv_make_and_fill_vector(sc, 2, zv_make_integer(sc, 7))), "#(7 7)");
  // One dimension with a null dimension array asks for a flat vector. The typed kinds start out as
  // zeros, whereas the normal vector made by zv_make_vector above starts out filled with ().
  EXPECT_EQ(written(zv_make_int_vector(sc, 2, 1, nullptr)), "#i(0 0)");
  EXPECT_EQ(written(zv_make_float_vector(sc, 1, 1, nullptr)), "#r(0.0)");
  EXPECT_EQ(written(zv_make_byte_vector(sc, 2, 1, nullptr)), "#u(0 0)");
  EXPECT_EQ(written(zv_make_normal_vector(sc, 0, 1, nullptr)), "#()");
  for (const char *kind : {"#i(1)", "#r(1.0)", "#u(1)"}) {
    zv_pointer x = eval(kind);
    EXPECT_TRUE(zv_is_vector(x)) << kind;
    // Adding the three predicates and expecting 1 shows that exactly one kind matches, so a typed
    // vector is never reported as two kinds at once.
    EXPECT_EQ(zv_is_int_vector(x) + zv_is_float_vector(x) + zv_is_byte_vector(x), 1) << kind;
  }
  EXPECT_FALSE(zv_is_vector(eval("'(1)")));
  zv_gc_unprotect_at(sc, loc);
}

TEST_F(Vectors, ShapedConstructorsGoOnTheMultidimensionalList) {
  zv_int dims[2] = {2, 3};
  zv_pointer v = zv_make_int_vector(sc, 6, 2, dims);
  EXPECT_EQ(zv_vector_length(v), 6);
  EXPECT_EQ(vector_ndims(v), 2);
  // An offset is the number of elements one step in that dimension skips. For a 2 by 3 shape these
  // are 3 and 1, so element (1, 2) lies at 1 * 3 + 2 * 1 = 5.
  EXPECT_EQ(vdims_offsets(vector_dimension_info(v))[0], 3);
  EXPECT_EQ(vdims_offsets(vector_dimension_info(v))[1], 1);
  EXPECT_TRUE(on_list(sc->multivectors, v));
  // A shaped vector must be on one of the two collector lists and not on both. The flat vector of
  // the same length at the end of this test goes on the other list.
  EXPECT_FALSE(on_list(sc->vectors, v));
  for (zv_int i = 0; i < 6; i++) EXPECT_EQ(zv_int_vector_ref(v, i), 0);
  EXPECT_TRUE(on_list(sc->vectors, zv_make_int_vector(sc, 6, 1, nullptr)));
}

TEST_F(Vectors, MakeVectorChecksTheLength) {
  EXPECT_EQ(outcome("(c-make-vector -1)"), "\"make-vector first argument, -1, is an integer but should be a non-negative integer\"");
  // 4294967297 is 2^32 + 1. A length cut down to 32 bits would become 1 and pass, so this row also
  // shows that the whole number is checked. A negative length is reported as a wrong type, a huge
  // one as out of range.
  EXPECT_EQ(outcome("(c-make-vector 4294967297)"), "\"make-vector first argument, 4294967297, is out of range (it is too large)\"");
}

TEST_F(Vectors, CheckedElementAccess) {
  // The definition is global, so the texts given to outcome below can name v. Its valid indices
  // are 0 to 2, which makes 3 the first one refused.
  eval("(define v (vector 'a 'b 'c))");
  EXPECT_EQ(outcome("(c-vref v 2)"), "c");
  EXPECT_EQ(outcome("(c-vref v 3)"), "\"vector-ref second argument, 3, is out of range (it is too large)\"");
  EXPECT_EQ(outcome("(c-vset v 3 'x)"), "\"vector-set! second argument, 3, is out of range (it is too large)\"");
  /* a negative index breaks the host's contract; it is refused, not followed */
  EXPECT_EQ(outcome("(c-vref v -1)"), "\"vector-ref second argument, -1, is out of range (it is negative)\"");
  EXPECT_EQ(outcome("(c-vset v -1 'x)"), "\"vector-set! second argument, -1, is out of range (it is negative)\"");
  /* the setters of the typed kinds convert or refuse the value */
  EXPECT_EQ(outcome("(c-vset (make-byte-vector 1) 0 300)"),
            "\"byte-vector-set! third argument, 300, is an integer but should be a byte\"");
  // An int-vector refuses a real instead of truncating it, while the float-vector in the next
  // check accepts the integer 3 and stores it as 3.0.
  EXPECT_EQ(outcome("(c-vset (make-int-vector 1) 0 2.5)"),
            "\"int-vector-set! third argument, 2.5, is a real but should be an integer\"");
  EXPECT_EQ(outcome("(let ((f (make-float-vector 1))) (c-vset f 0 3) f)"), "#r(3.0)");
  // The vector was made with symbol? as its typer. The setter consults it, and the message uses
  // the typer's name as the expected type.
  EXPECT_EQ(outcome("(c-vset (make-vector 1 'a symbol?) 0 1)"),
            "\"vector-set! third argument, 1, is an integer but should be a symbol?\"");
  /* immutability is not checked at this level */
  EXPECT_EQ(outcome("(let ((w (immutable! (vector 1)))) (c-vset w 0 2) w)"), "#(2)");
  /* elements of the typed kinds come back as cells; small integers are shared */
  zv_pointer iv = eval("(int-vector 100 -5 100000)");
  zv_int loc = zv_gc_protect(sc, iv);
  // This compares cells and not numbers, so it holds only if both calls give the same shared cell.
  // The element -5 is compared by its written text instead, which does not depend on sharing.
  EXPECT_EQ(zv_vector_ref(sc, iv, 0), zv_make_integer(sc, 100));
  EXPECT_EQ(written(zv_vector_ref(sc, iv, 1)), "-5");
  zv_gc_unprotect_at(sc, loc);
  EXPECT_EQ(zv_vector_ref(sc, eval("#u(200)"), 0), zv_make_integer(sc, 200));
}

TEST_F(Vectors, RawElementAccess) {
  // Each vector in this test is finished with before the next eval creates another, so none of
  // them is protected.
  zv_pointer iv = eval("(make-int-vector 2)");
  EXPECT_EQ(zv_int_vector_set(iv, 1, -7), -7);
  EXPECT_EQ(zv_int_vector_ref(iv, 1), -7);
  // The elements pointer gives direct access to the vector's storage, so it must show the -7 that
  // the setter has just stored.
  EXPECT_EQ(zv_int_vector_elements(iv)[1], -7);
  zv_pointer fv = eval("(make-float-vector 2)");
  EXPECT_EQ(zv_float_vector_set(fv, 0, 2.5), 2.5);
  EXPECT_EQ(zv_float_vector_elements(fv)[0], 2.5);
  EXPECT_EQ(zv_float_vector_ref(fv, 0), 2.5);
  zv_pointer bv = eval("(make-byte-vector 2)");
  EXPECT_EQ(zv_byte_vector_set(bv, 1, 255), 255);
  EXPECT_EQ(zv_byte_vector_ref(bv, 1), 255);
  EXPECT_EQ(written(bv), "#u(0 255)");
  zv_pointer v = eval("(vector 1 2)");
  EXPECT_EQ(written(zv_vector_elements(v)[1]), "2");
}

TEST_F(Vectors, FillCopyAndList) {
  EXPECT_EQ(outcome("(c-vfill (make-int-vector 2) 1.5)"),
            "\"int-vector fill! second argument, 1.5, is a real but should be an integer\"");
  EXPECT_EQ(outcome("(c-vfill (make-byte-vector 2) 256)"),
            "\"byte-vector fill! second argument, 256, is an integer but should be a byte\"");
  EXPECT_EQ(outcome("(c-vfill (make-float-vector 2) 'a)"),
            "\"float-vector fill! second argument, a, is a symbol but should be a real\"");
  // The integer 1 is converted to 1.0 for a float-vector, while the int-vector above refuses 1.5.
  EXPECT_EQ(outcome("(c-vfill (make-float-vector 2) 1)"), "#r(1.0 1.0)");
  /* a typed vector's typer is not consulted by the C fill */
  EXPECT_EQ(outcome("(c-vfill (make-vector 2 'a symbol?) 1)"), "#(1 1)");

  zv_pointer iv = eval("(int-vector 1 2 3)");
  zv_int loc = zv_gc_protect(sc, iv);
  // The copy needs its own protection, since it shares no storage with iv and nothing else refers
  // to it. Storing 9 in it must leave iv at 1 2 3.
  zv_pointer c = zv_vector_copy(sc, iv);
  zv_int cloc = zv_gc_protect(sc, c);
  zv_int_vector_set(c, 0, 9);
  EXPECT_EQ(written(iv), "#i(1 2 3)");
  EXPECT_EQ(written(c), "#i(9 2 3)");
  // For an argument that is no vector the result is a C null pointer and not a Scheme object, so a
  // host has to test for it before using the result.
  EXPECT_EQ(zv_vector_copy(sc, eval("'(1)")), nullptr);

  // The typed elements are boxed one by one into a new list, and an empty vector gives the empty
  // list.
  EXPECT_EQ(written(zv_vector_to_list(sc, iv)), "(1 2 3)");
  EXPECT_EQ(written(zv_vector_to_list(sc, eval("#r(0.5 1.5)"))), "(0.5 1.5)");
  EXPECT_EQ(written(zv_vector_to_list(sc, eval("#()"))), "()");
  zv_gc_unprotect_at(sc, cloc);
  zv_gc_unprotect_at(sc, loc);
}

TEST_F(Vectors, FloatVectorWrappers) {
  zv_double host[3] = {1.0, 2.0, 3.0};
  // The wrapper uses the host array directly, without copying it, so the store of 5.0 below
  // appears in host[1]. The last argument, false, leaves ownership of the array with the host,
  // which must keep it alive as long as the wrapper is used.
  zv_pointer w = zv_make_float_vector_wrapper(sc, 3, host, 1, nullptr, false);
  zv_int loc = zv_gc_protect(sc, w);
  EXPECT_EQ(written(w), "#r(1.0 2.0 3.0)");
  zv_float_vector_set(w, 1, 5.0);
  EXPECT_EQ(host[1], 5.0);
  // A wrapper goes on this list even when it is flat and has no dimension array, unlike a flat
  // vector that zv_make_int_vector creates.
  EXPECT_TRUE(on_list(sc->multivectors, w));
  // From here on w may be collected, so the code below reads only the host array and never w
  // again.
  zv_gc_unprotect_at(sc, loc);
  /* once collected, the host's array is left as it was */
  eval("(gc)");
  eval("(gc)");
  EXPECT_EQ(host[0], 1.0);
  EXPECT_EQ(host[2], 3.0);
  /* an owned array is released by the collector (the sanitizer build sees a leak otherwise) */
  zv_double *owned = (zv_double *)malloc(4 * sizeof(zv_double));
  // Each element holds its own position, so the flat index 3 checked below, which is row 1, column
  // 1, must read 3.0.
  for (int i = 0; i < 4; i++) owned[i] = i;
  zv_int dims[2] = {2, 2};
  // Passing true hands the array over to the vector. It has to come from malloc and must not be
  // freed here, or it would be released twice.
  zv_pointer m = zv_make_float_vector_wrapper(sc, 4, owned, 2, dims, true);
  EXPECT_EQ(vector_ndims(m), 2);
  EXPECT_EQ(zv_float_vector_ref(m, 3), 3.0);
  // The single element is never initialized, so the test asks only for the number of dimensions
  // and does not read the value.
  zv_pointer one = zv_make_float_vector_wrapper(sc, 1, (zv_double *)malloc(sizeof(zv_double)), 1, nullptr, true);
  EXPECT_EQ(vector_ndims(one), 1);
  eval("(gc)");
  eval("(gc)");
}

TEST_F(Vectors, TypedEntries) {
  EXPECT_EQ(outcome("(c-byte-set-raw #(1) 0 1)"),
            "\"byte-vector-set! first argument, #(1), is a vector but should be a byte-vector\"");
  // Type, value and index are tested one at a time: here the index 0 is valid and 256 is just
  // above the largest byte, and in the next check the value 2 is valid and the index is one past
  // the end.
  EXPECT_EQ(outcome("(c-byte-set-raw (make-byte-vector 1) 0 256)"),
            "\"byte-vector-set! third argument, 256, is an integer but should be a byte\"");
  EXPECT_EQ(outcome("(c-byte-set-raw (make-byte-vector 1) 1 2)"),
            "\"byte-vector-set! second argument, 1, is out of range (it is too large)\"");
  EXPECT_EQ(outcome("(let ((b (make-byte-vector 1))) (c-byte-set-raw b 0 255) b)"), "#u(255)");
  EXPECT_EQ(outcome("(c-float-ref-raw #r(1.5 2.5) 1)"), "2.5");
  EXPECT_EQ(outcome("(c-float-ref-raw #r(1.5) -1)"),
            "\"float-vector-ref second argument, -1, is out of range (it is negative)\"");

  /* fixed-shape variants agree with the generic built-ins */
  zv_pointer v = eval("(vector 'a 'b)");
  zv_int loc = zv_gc_protect(sc, v);
  EXPECT_EQ(written(vector_ref_p_pi(sc, v, 1)), "b");
  // The setter returns the stored value, and the index is passed as a plain integer with no cell
  // made for it.
  EXPECT_EQ(written(vector_set_p_pip(sc, v, 0, eval("'z"))), "z");
  EXPECT_EQ(written(v), "#(z b)");
  zv_gc_unprotect_at(sc, loc);
  // This entry takes its arguments as one list. It returns the value as it was given, hence "2"
  // and not the "2.0" that a float-vector element would print as.
  EXPECT_EQ(written(g_fv_set_3(sc, eval("(list (make-float-vector 1) 0 2)"))), "2");
  EXPECT_EQ(written(g_iv_ref_2(sc, eval("(list #i(4 5) 1)"))), "5");
}

TEST_F(Vectors, MatchingReferenceOfAFloatStore) {
  /* the value must be a call the optimizer marked safe, reading the same element at its top level */
  struct {
    // The store to examine and whether a matching read is expected. The row with (f i) does not
    // match although both index expressions have the same text, because the index is a call and
    // not a symbol.
    const char *form;
    bool matches;
  } cases[] = {
      {"(float-vector-set! v i (* 2.0 (float-vector-ref v i)))", true},
      {"(float-vector-set! v i (* 2.0 (v i)))", true},
      {"(float-vector-set! v i (* 2.0 (float-vector-ref v j)))", false},
      {"(float-vector-set! v i (+ 1.0 (* 2.0 (float-vector-ref v i))))", false},
      {"(float-vector-set! v (f i) (* 2.0 (float-vector-ref v (f i))))", false},
      /* a read that may not run, or another argument that may change v or i first */
      {"(float-vector-set! v i (if c (float-vector-ref v i) 0.0))", false},
      {"(float-vector-set! v i (+ (begin (set! i 9) 0.0) (float-vector-ref v i)))", false},
      {"(float-vector-set! v i (+ (float-vector-ref v i) (g)))", false},
      {"(float-vector-set! v i (+ x (float-vector-ref v i) 1.5))", true},
  };
  for (auto &c : cases) {
    zv_pointer form = eval((std::string("'") + c.form).c_str());
    zv_int loc = zv_gc_protect(sc, form);
    // In (float-vector-set! v i value) the value is the fourth element of the form, so three cdrs
    // lead to it.
    zv_pointer value = zv_car(zv_cdr(zv_cdr(zv_cdr(form))));
    // The forms are quoted data that have not been through the optimizer, so the mark is set by
    // hand. Without it even the rows expected to match would give false, as the plain form after
    // the loop shows.
    value->tf.sflag = OPTIMIZED_PAIR_SFLAG;
    EXPECT_EQ(find_matching_ref(sc, zv_make_symbol(sc, "float-vector-ref"), form), c.matches) << c.form;
    zv_gc_unprotect_at(sc, loc);
  }
  zv_pointer getter = zv_make_symbol(sc, "float-vector-ref");
  zv_pointer plain = eval("'(float-vector-set! v i (* 2.0 (float-vector-ref v i)))");
  // This is the form of the first row, which matched above. It differs only in lacking the mark,
  // so the mark alone decides the result.
  EXPECT_FALSE(find_matching_ref(sc, getter, plain));
}

} // namespace

TEST_F(Vectors, ShapeQueriesOfTheCInterface) {
  zv_int out[4] = {0, 0, 0, 0};
  // The define form returns its value, so v is the vector itself, and the global name m keeps it
  // alive through the later evals.
  zv_pointer v = eval("(define m (make-vector '(2 3 4) 0))");
  EXPECT_EQ(zv_vector_rank(v), 3);
  EXPECT_EQ(zv_vector_dimensions(v, out, 4), 3);
  EXPECT_EQ(out[0], 2);
  EXPECT_EQ(out[2], 4);
  // The last argument is the room in out, and the result is the number of entries written: 3 when
  // there is room for 4, then 2, then 0.
  EXPECT_EQ(zv_vector_dimensions(v, out, 2), 2);
  EXPECT_EQ(zv_vector_dimensions(v, out, 0), 0);
  EXPECT_EQ(zv_vector_offsets(v, out, 4), 3);
  // For a 2 by 3 by 4 shape the offsets are 3 * 4 = 12, 4 and 1, each being the product of the
  // dimensions after it.
  EXPECT_EQ(out[0], 12);
  EXPECT_EQ(out[1], 4);
  EXPECT_EQ(out[2], 1);
  EXPECT_EQ(zv_vector_dimension(v, 1), 3);
  zv_pointer flat = eval("(define f (vector 1 2 3 4 5))");
  EXPECT_EQ(zv_vector_rank(flat), 1);
  EXPECT_EQ(zv_vector_dimension(flat, 0), 5);
  // A flat vector has dimension 0 only. Asking for one past the rank gives -1 and raises no error.
  EXPECT_EQ(zv_vector_dimension(flat, 1), -1);
  EXPECT_EQ(zv_vector_offsets(flat, out, 4), 1);
  EXPECT_EQ(out[0], 1);
  EXPECT_EQ(zv_vector_dimensions(eval("(make-int-vector '(5))"), out, 4), 1);
  EXPECT_EQ(out[0], 5);
  EXPECT_FALSE(zv_is_subvector(flat));
  // Giving fewer indices than there are dimensions returns a view of the remaining ones, here a 3
  // by 4 part of m.
  EXPECT_TRUE(zv_is_subvector(eval("(m 1)")));
  EXPECT_TRUE(zv_is_subvector(eval("(subvector #u(1 2 3) 1)")));
  EXPECT_FALSE(zv_is_subvector(eval("'(1)")));
}

TEST_F(Vectors, MultiIndexAccessOfTheCInterface) {
  eval("(define m (make-vector '(2 3) 0))");
  EXPECT_EQ(outcome("(c-set-n m 'x 1 2)"), "x");
  // The built-in access and the C interface must find the same element: (1 2) is flat position 1 *
  // 3 + 2 = 5.
  EXPECT_EQ(outcome("(list (m 1 2) (c-ref-n m 1 2) (c-ref-n m 0 0))"), "(x x 0)");
  EXPECT_EQ(outcome("(c-ref-n (vector 'a 'b) 1)"), "b");
  EXPECT_EQ(outcome("(let ((v (int-vector 1 2 3))) (c-set-n v 9 0) v)"), "#i(9 2 3)");
  // The number of indices must equal the rank, which is 2 here. One index is refused rather than
  // giving a row, although (m 1) in Scheme would return a view.
  EXPECT_EQ(outcome("(c-ref-n m 1)"), "\"zv_vector_ref_n: wrong number of indices: 1\"");
  EXPECT_EQ(outcome("(c-set-n m 0 1 2 0)"), "\"zv_vector_ref_n: wrong number of indices: 3\"");
  EXPECT_EQ(outcome("(c-ref-n m 1 3)"), "\"vector-ref first argument, 3, is out of range (it is too large)\"");
  EXPECT_EQ(outcome("(c-set-n m 'y -1 0)"), "\"vector-ref argument, -1, is out of range (it is negative)\"");
  // This runs after the refused stores above and shows that they changed nothing: only the x at
  // position 5 differs from the initial zeros.
  EXPECT_EQ(outcome("(vector->list m)"), "(0 0 0 0 0 x)");
  /* a typed vector stores through its typer */
  eval("(define tv (make-vector '(2 2) 'a symbol?))");
  EXPECT_EQ(outcome("(c-set-n tv 1 0 1)"), "\"vector-set! third argument, 1, is an integer but should be a symbol?\"");
  // The typer's refusal comes before the store, so all four elements are still a.
  EXPECT_EQ(outcome("(vector->list tv)"), "(a a a a)");
}

TEST_F(Vectors, ArrayToList) {
  // With a length of 0 the null array is never read, and the result is the empty list.
  EXPECT_EQ(zv_array_to_list(sc, 0, nullptr), zv_nil(sc));
  zv_pointer cells[3] = {zv_make_integer(sc, 1), zv_make_symbol(sc, "b"), zv_make_string(sc, "c")};
  EXPECT_EQ(written(zv_array_to_list(sc, 3, cells)), "(1 b \"c\")");
}

TEST_F(Vectors, ShapedVectorsAndViewsGoOnTheMultidimensionalList) {
  zv_pointer m = eval("(define m (make-vector '(2 3) 0))");
  EXPECT_TRUE(on_list(sc->multivectors, m));
  EXPECT_FALSE(on_list(sc->vectors, m));
  EXPECT_TRUE(on_list(sc->vectors, eval("(make-vector '(3))")));
  // A dimension list of one number leaves a normal vector on the plain list, but it puts a
  // float-vector on the multidimensional one.
  EXPECT_TRUE(on_list(sc->multivectors, eval("(make-float-vector '(3))")));
  zv_pointer row = eval("(define row (m 1))");
  EXPECT_TRUE(on_list(sc->multivectors, row));
  // A flat view has no dimension record, so the vector it looks into is kept in its block. The
  // shaped view below has such a record and keeps it there instead.
  EXPECT_EQ(vector_dimension_info(row), nullptr);
  EXPECT_EQ(vector_block(row)->nx.ksym, m);
  zv_pointer view = eval("(define view (subvector (subvector-vector row) 0 6 '(3 2)))");
  EXPECT_EQ(vector_dimension_info(view)->ex.ex_ptr, m);
  /* the views keep m alive after its name is gone */
  eval("(set! m #f)");
  eval("(gc)");
  eval("(gc)");
  // All of these reach position 5 of the former m. The row starts at 1 * 3 = 3, so its element 2
  // is 3 + 2, and (view 2 1) in a 3 by 2 shape is 2 * 2 + 1. If the collector did not follow the
  // links from the views, they would read freed storage.
  EXPECT_EQ(outcome("(begin (vector-set! row 2 'q) (list (view 2 1) (subvector-position row)))"), "(q 3)");
}
