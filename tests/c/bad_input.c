/* Bad input through every C entry that can raise, as one table of calls.
 * Straight from main, where no evaluation runs, each call reports its error
 * and returns what zv.h states for an error (for a Scheme value, the error's
 * type); from inside a C function that Scheme called, each is an error that
 * a catch takes. After every call the interpreter still evaluates, collects,
 * catches an error and reports an uncaught one. No call takes a second or
 * grows the process by 100 MB: a size no built-in would take is refused
 * before anything is allocated. Given a case number, runs only that case
 * (from main). Prints its line when every check holds. */
#include "host_check.h"
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

/* Drives bad calls through a table and checks what is left behind by each. A small function per
   case makes the call and compares the result with the shared static expected, or with a fixed C
   value; the table pairs that function with the error type its call must raise. The runners set
   expected and a fresh error port before the call, read the error counters on both sides of it,
   and end with a health check of the interpreter. One pass calls straight from C, the other
   through a procedure that Scheme calls inside a catch; a few separate scenarios follow. Failed
   checks add to the shared counter failures, which decides the exit status. */
static zv_pointer sym(zv_scheme *sc, const char *name) { return zv_make_symbol(sc, name); }
/* An error in the text comes back as the error's type when no evaluation is running, so a mistake
   in a case's setup text does not stop the run; it shows later as a wrong count of errors. */
static zv_pointer ev(zv_scheme *sc, const char *text) { return zv_eval_c_string(sc, text); }
static zv_pointer num(zv_scheme *sc, zv_int n) { return zv_make_integer(sc, n); }

/* The error type of the case being run: what an entry with a Scheme value
 * returns on an error outside any evaluation. */
static zv_pointer expected;

/* ---- the calls ----
 * Each makes its bad call and tells whether the entry returned what zv.h
 * states for an error (and left its target as it was, where it says so). */

#define VALUE_CALL(name, expr)                                                                                         \
  static bool name(zv_scheme *sc) { return (expr) == expected; }
/* For entries that return a C value, where the error's type cannot be the result. A match here
   proves little by itself, since 0, false or NULL may also be an ordinary answer; run_from_main
   tells the two apart through the error counters and the type recorded in the owlet. */
#define RESULT_CALL(name, expr, stated)                                                                                \
  static bool name(zv_scheme *sc) { return (expr) == (stated); }

/* lets: a let whose missing names raise, and one whose make-iterator is no iterator */
#define FALLBACK_LET "(openlet (inlet 'let-ref-fallback (lambda (e s) (error 'no-binding \"no ~S\" s))))"
/* The method answers with the integer 1, so the conversion of the let to a list is handed
   something it cannot step through. No error is raised by the method itself; the entry has to
   check what it got. */
#define ODD_ITERATOR_LET "(openlet (inlet 'make-iterator (lambda (e) 1)))"
/* an open closure whose equality methods raise (each evaluation makes another) */
#define BAD_EQUAL                                                                                                      \
  "(let ((equal? (lambda (a b) (error 'bad-equal \"~S\" b)))"                                                          \
  "      (equivalent? (lambda (a b) (error 'bad-equal \"~S\" b))))"                                                    \
  "  (openlet (lambda () 1)))"

/* The comparison with expected is by pointer, so it rests on zv_make_symbol giving the same symbol
   for the same name. The arguments are built inside the call being tested: they must raise nothing
   themselves, because run_from_main accepts exactly one reported error for the whole expression. */
VALUE_CALL(let_ref_non_let, zv_let_ref(sc, num(sc, 1), sym(sc, "a")))
VALUE_CALL(let_ref_non_symbol, zv_let_ref(sc, ev(sc, "(inlet 'a 1)"), num(sc, 1)))
VALUE_CALL(let_ref_fallback, zv_let_ref(sc, ev(sc, FALLBACK_LET), sym(sc, "b")))
VALUE_CALL(let_set_non_let, zv_let_set(sc, num(sc, 1), sym(sc, "a"), num(sc, 2)))
VALUE_CALL(let_set_unbound, zv_let_set(sc, ev(sc, "(inlet 'a 1)"), sym(sc, "b"), num(sc, 2)))
VALUE_CALL(let_set_constant, zv_let_set(sc, zv_rootlet(sc), sym(sc, "pi"), num(sc, 3)))
VALUE_CALL(varlet_non_let, zv_varlet(sc, num(sc, 1), sym(sc, "a"), num(sc, 2)))
VALUE_CALL(varlet_non_symbol, zv_varlet(sc, ev(sc, "(inlet)"), num(sc, 1), num(sc, 2)))
VALUE_CALL(varlet_syntax, zv_varlet(sc, ev(sc, "(inlet)"), sym(sc, "if"), num(sc, 2)))
VALUE_CALL(varlet_immutable, zv_varlet(sc, ev(sc, "(immutable! (inlet 'a 1))"), sym(sc, "b"), num(sc, 2)))
VALUE_CALL(make_slot_immutable, zv_make_slot(sc, ev(sc, "(immutable! (inlet 'a 1))"), sym(sc, "b"), num(sc, 2)))
static bool define_immutable(zv_scheme *sc) {
  /* The result of zv_define is not looked at here, so the case checks the effect instead: the let
     must not have gained b with the value 2. */
  zv_pointer e = ev(sc, "(immutable! (inlet 'a 1))");
  /* The let is held by nothing but this C variable, and the steps below make symbols and run
     entries of the interpreter, so it is protected for as long as it is used. */
  zv_int loc = zv_gc_protect(sc, e);
  zv_define(sc, e, sym(sc, "b"), num(sc, 2));
  /* Reached when the call is made from main. Inside a C function the error of zv_define jumps out
     to the catch, and neither this check nor the unprotect below runs. Reading the missing b must
     raise nothing, or the case would count two errors. */
  bool unchanged = zv_let_ref(sc, e, sym(sc, "b")) != num(sc, 2);
  zv_gc_unprotect_at(sc, loc);
  return unchanged;
}
/* The first number given to zv_list is the count of the elements that follow. Here the list is
   (1), whose item is neither a name nor a binding; the next two cases give a name with no value
   after it, and a value for the constant pi. */
VALUE_CALL(sublet_bad_item, zv_sublet(sc, ev(sc, "(inlet)"), zv_list(sc, 1, num(sc, 1))))
VALUE_CALL(inlet_no_value, zv_inlet(sc, zv_list(sc, 1, sym(sc, "a"))))
VALUE_CALL(inlet_constant, zv_inlet(sc, zv_list(sc, 2, sym(sc, "pi"), num(sc, 1))))
VALUE_CALL(let_to_list_odd_iterator, zv_let_to_list(sc, ev(sc, ODD_ITERATOR_LET)))
VALUE_CALL(outlet_non_let, outlet_p_p(sc, num(sc, 1)))
VALUE_CALL(let_field_set_bad_value, zv_let_field_set(sc, sym(sc, "print-length"), sym(sc, "a")))

/* vectors */
VALUE_CALL(vector_ref_past_end, zv_vector_ref(sc, zv_make_vector(sc, 3), 3))
VALUE_CALL(vector_ref_negative, zv_vector_ref(sc, zv_make_vector(sc, 3), -1))
VALUE_CALL(vector_set_past_end, zv_vector_set(sc, zv_make_vector(sc, 3), 3, num(sc, 1)))
VALUE_CALL(vector_set_negative, zv_vector_set(sc, zv_make_vector(sc, 3), -1, num(sc, 1)))
VALUE_CALL(int_vector_set_string, zv_vector_set(sc, zv_make_int_vector(sc, 3, 1, NULL), 0, zv_make_string(sc, "a")))
VALUE_CALL(typed_vector_set, zv_vector_set(sc, ev(sc, "(make-vector 3 0 integer?)"), 0, sym(sc, "a")))
static bool vector_fill_wrong_type(zv_scheme *sc) {
  zv_pointer v = zv_make_int_vector(sc, 3, 1, NULL);
  zv_int loc = zv_gc_protect(sc, v);
  /* Element 1 gets a value that differs from the initial 0, so that a fill which cleared or
     overwrote elements before noticing the symbol would be seen. With 0 and 7 before the call, the
     check below wants 0 and 7 after it. */
  zv_int_vector_set(v, 1, 7);
  zv_vector_fill(sc, v, sym(sc, "a"));
  zv_gc_unprotect_at(sc, loc);
  /* The fill reports its error without a result that is used here, so the untouched elements stand
     for the stated outcome. */
  return zv_int_vector_ref(v, 0) == 0 && zv_int_vector_ref(v, 1) == 7;
}
/* A negative length is a wrong type, a huge one is out of range. The huge lengths also test the
   arithmetic of the size: with 8-byte elements, 1 << 60 of them need 2^63 bytes, one more than a
   signed 64-bit integer holds, and 1 << 62 need 2^65, which wraps to 0 in 64 bits and would look
   like a tiny request. */
VALUE_CALL(make_vector_negative, zv_make_vector(sc, -1))
VALUE_CALL(make_vector_too_large, zv_make_vector(sc, (zv_int)1 << 60))
VALUE_CALL(make_normal_vector_negative, zv_make_normal_vector(sc, -3, 1, NULL))
VALUE_CALL(make_int_vector_negative, zv_make_int_vector(sc, -3, 1, NULL))
VALUE_CALL(make_float_vector_too_large, zv_make_float_vector(sc, (zv_int)1 << 62, 1, NULL))
VALUE_CALL(make_byte_vector_negative, zv_make_byte_vector(sc, -1, 1, NULL))
VALUE_CALL(vector_ref_n_count, zv_vector_ref_n(sc, zv_make_vector(sc, 3), 2, (zv_int)0, (zv_int)1))
static zv_pointer two_by_three(zv_scheme *sc) {
  /* The dimensions agree with the length, 2 * 3 = 6, so that making the vector raises nothing and
     the bad index alone is at fault in the cases that use it. */
  zv_int dims[2] = {2, 3};
  return zv_make_normal_vector(sc, 6, 2, dims);
}
/* The second dimension is 3, so its indices run from 0 to 2 and 3 is one too far. The casts matter
   where indices travel in a variable argument list: a plain 3 would be passed as an int, while the
   reader of the list takes a zv_int. */
VALUE_CALL(vector_ref_n_past_dimension, zv_vector_ref_n(sc, two_by_three(sc), 2, (zv_int)1, (zv_int)3))
VALUE_CALL(vector_set_n_count, zv_vector_set_n(sc, zv_make_vector(sc, 3), num(sc, 1), 2, (zv_int)0, (zv_int)1))
VALUE_CALL(vector_set_n_negative, zv_vector_set_n(sc, two_by_three(sc), num(sc, 1), 2, (zv_int)-1, (zv_int)0))
/* sizes no built-in would take, refused before anything is allocated or read */
#define HUGE ((zv_int)1 << 40)
static zv_int huge_dims[2] = {2, 3};
/* HUGE is 2^40, small enough that multiplying by 8 does not overflow, so here the size must be
   refused for being too large and not because the arithmetic failed: 2^40 elements of 8 bytes are
   8 TiB. In the huge rank case the length 6 fits the two dimensions 2 and 3; the rank must be
   refused before a third dimension is read, as huge_dims ends there. */
VALUE_CALL(make_and_fill_vector_negative, zv_make_and_fill_vector(sc, -1, num(sc, 1)))
VALUE_CALL(make_and_fill_vector_too_large, zv_make_and_fill_vector(sc, HUGE, num(sc, 1)))
VALUE_CALL(make_int_vector_huge_rank, zv_make_int_vector(sc, 6, HUGE, huge_dims))
static double wrapped[2];
/* A wrapper is laid over the two doubles of wrapped, so a length of 2^40 would describe memory
   that is not part of that array. The refusal has to rest on the numbers given, since the entry
   cannot tell from the pointer how many doubles lie behind it. */
VALUE_CALL(float_vector_wrapper_too_large, zv_make_float_vector_wrapper(sc, HUGE, wrapped, 1, NULL, false))
VALUE_CALL(float_vector_wrapper_negative, zv_make_float_vector_wrapper(sc, -2, wrapped, 1, NULL, false))
VALUE_CALL(float_vector_wrapper_huge_rank, zv_make_float_vector_wrapper(sc, 2, wrapped, HUGE, huge_dims, false))
/* a shape whose elements the length does not hold: an index it allows
 * would reach past them */
static zv_int wide_dims[2] = {100, 100}, negative_dims[2] = {-2, -3};
/* 100 * 100 asks for 10000 elements where the length gives 4, and the index pair (99, 99) would
   mean element 9999. The negative dimensions multiply to 6, equal to their length, so comparing
   the product with the length is not enough: each dimension needs its own check. Rank 0 is refused
   even though the length 6 matches the product of the array passed with it. */
VALUE_CALL(make_normal_vector_wide_dims, zv_make_normal_vector(sc, 4, 2, wide_dims))
VALUE_CALL(make_byte_vector_negative_dims, zv_make_byte_vector(sc, 6, 2, negative_dims))
VALUE_CALL(make_float_vector_rank_0, zv_make_float_vector(sc, 6, 0, huge_dims))
VALUE_CALL(float_vector_wrapper_wide_dims, zv_make_float_vector_wrapper(sc, 2, wrapped, 2, wide_dims, false))

/* hash tables */
VALUE_CALL(make_hash_table_too_large, zv_make_hash_table(sc, (zv_int)1 << 40))
static bool hash_table_set_key_kind(zv_scheme *sc) {
  /* The table compares keys with eq?, and the case expects a number to be refused as a key for it.
     The table is protected because it is used again after the failed call. */
  zv_pointer t = ev(sc, "(make-hash-table 8 eq?)");
  zv_int loc = zv_gc_protect(sc, t);
  bool stated = zv_hash_table_set(sc, t, num(sc, 1), num(sc, 2)) == expected;
  /* A lookup of a key that is not there gives #f, so this shows that the refused call did not
     store the pair before it reported the error. The lookup itself must not raise, though it uses
     the same kind of key. */
  bool unchanged = zv_hash_table_ref(sc, t, num(sc, 1)) == zv_f(sc);
  zv_gc_unprotect_at(sc, loc);
  return stated && unchanged;
}
/* The hash function gives 0 for each key, so different keys meet in the same place and have to be
   compared. Storing 1 into the empty table has nothing to compare with and succeeds; the later
   lookup of 3 meets the stored 1, calls the equality function and so raises bad-equality. */
#define BAD_EQUALITY_TABLE                                                                                             \
  "(let ((t (make-hash-table 8 (cons (lambda (a b) (error 'bad-equality \"~S\" a)) (lambda (a) 0))))) (set! (t 1) 2) " \
  "t)"
VALUE_CALL(hash_table_ref_bad_equality, zv_hash_table_ref(sc, ev(sc, BAD_EQUALITY_TABLE), num(sc, 3)))

/* lists and equality */
VALUE_CALL(list_nl_short, zv_list_nl(sc, 2, num(sc, 1), NULL))
VALUE_CALL(list_nl_long, zv_list_nl(sc, 1, num(sc, 1), num(sc, 2), NULL))
VALUE_CALL(make_list_too_large, zv_make_list(sc, HUGE, num(sc, 1)))
VALUE_CALL(list_too_large, zv_list(sc, HUGE, num(sc, 1)))
VALUE_CALL(list_nl_too_large, zv_list_nl(sc, HUGE, num(sc, 1), NULL))
static zv_pointer one_cell[1];
static bool array_to_list_too_large(zv_scheme *sc) {
  /* The cell is filled here because an integer needs a running interpreter, which a static
     initializer does not have. The array holds one value while the call claims 2^40, so the count
     must be refused before a second cell is read. */
  one_cell[0] = num(sc, 1);
  return zv_array_to_list(sc, HUGE, one_cell) == expected;
}
/* One element is passed where the count claims 2^40, so the entry has to refuse the count before
   it takes further arguments: there are none to take. */
VALUE_CALL(signature_too_large, zv_make_signature(sc, HUGE, zv_t(sc)))
VALUE_CALL(circular_signature_too_large, zv_make_circular_signature(sc, 0, HUGE, zv_t(sc)))
#define BAD_EQUAL_PAIR "(list " BAD_EQUAL " " BAD_EQUAL ")"
VALUE_CALL(member_bad_equal, zv_member(sc, ev(sc, BAD_EQUAL), zv_list(sc, 2, num(sc, 1), ev(sc, BAD_EQUAL))))
VALUE_CALL(assoc_bad_equal, zv_assoc(sc, ev(sc, BAD_EQUAL), zv_list(sc, 1, zv_list(sc, 1, ev(sc, BAD_EQUAL)))))
static bool equal_through(zv_scheme *sc, bool (*equal)(zv_scheme *sc, zv_pointer x, zv_pointer y)) {
  /* BAD_EQUAL stands twice in the text, so the list holds two separate closures. With the same
     object on both sides a comparison could answer by identity and not call the method that
     raises. */
  zv_pointer two = ev(sc, BAD_EQUAL_PAIR);
  /* False is also the plain answer for two unequal objects, so this result does not show that the
     method ran. The counters and the recorded error type in run_from_main do. */
  return equal(sc, zv_car(two), zv_cadr(two)) == false;
}
static bool is_equal_bad_equal(zv_scheme *sc) { return equal_through(sc, zv_is_equal); }
/* Goes through the equivalent? method, which is why BAD_EQUAL defines both methods: with equal?
   alone this case would have no method of its own to raise. */
static bool is_equivalent_bad_equal(zv_scheme *sc) { return equal_through(sc, zv_is_equivalent); }
/* The dotted list (1 . 2) is the first argument on purpose. Append accepts any object as its last
   argument, so in that place it would be no error. */
VALUE_CALL(append_dotted, zv_append(sc, zv_cons(sc, num(sc, 1), num(sc, 2)), zv_nil(sc)))

/* numbers, strings, c-pointers */
VALUE_CALL(make_ratio_zero, zv_make_ratio(sc, 1, 0))
RESULT_CALL(number_to_integer_string, zv_number_to_integer(sc, zv_make_string(sc, "1")), 0)
RESULT_CALL(number_to_integer_caller, zv_number_to_integer_with_caller(sc, zv_f(sc), "host"), 0)
RESULT_CALL(number_to_real_string, zv_number_to_real(sc, zv_make_string(sc, "1")), 0.0)
RESULT_CALL(number_to_real_caller, zv_number_to_real_with_caller(sc, zv_nil(sc), "host"), 0.0)
VALUE_CALL(random_state_negative, zv_random_state(sc, zv_list(sc, 1, num(sc, -1))))
VALUE_CALL(random_state_to_list_non_state, zv_random_state_to_list(sc, zv_list(sc, 1, num(sc, 1))))
VALUE_CALL(string_negative_length, zv_make_string_with_length(sc, "abc", -1))
VALUE_CALL(string_too_large, zv_make_string_with_length(sc, "abc", HUGE))
RESULT_CALL(c_pointer_non_pointer, zv_c_pointer_with_type(sc, num(sc, 1), zv_f(sc), "host", 1), NULL)
static int address;
/* The pointer carries the type a and is asked for as b. It wraps the address of a real variable
   and not NULL, so that a NULL result can be told from the pointer itself being handed back. */
RESULT_CALL(c_pointer_other_type,
            zv_c_pointer_with_type(sc, zv_make_c_pointer_with_type(sc, &address, sym(sc, "a"), zv_f(sc)), sym(sc, "b"),
                                   "host", 0),
            NULL)

/* ports and the printer */
VALUE_CALL(open_input_file_missing, zv_open_input_file(sc, "/nonexistent/zv-bad-input", "r"))
VALUE_CALL(open_output_file_bad_dir, zv_open_output_file(sc, "/nonexistent/zv-bad-input", "w"))
static zv_pointer closed_input(zv_scheme *sc) {
  /* The port still has unread text when it is closed, so a read that ignored the closing could
     return a character and not merely an end of file. */
  zv_pointer p = zv_open_input_string(sc, "abc");
  zv_close_input_port(sc, p);
  return p;
}
static zv_pointer closed_output(zv_scheme *sc) {
  zv_pointer p = zv_open_output_string(sc);
  zv_close_output_port(sc, p);
  return p;
}
/* Reads from a closed string port, while the peek case below uses a closed file port, so the two
   kinds of input port are covered between them. */
VALUE_CALL(read_char_closed, zv_read_char(sc, closed_input(sc)))
VALUE_CALL(peek_char_closed,
           zv_peek_char(sc, ev(sc, "(let ((p (open-input-file \"/dev/null\"))) (close-input-port p) p)")))
VALUE_CALL(write_char_closed, zv_write_char(sc, zv_make_character(sc, 'a'), closed_output(sc)))
VALUE_CALL(write_non_port, zv_write(sc, num(sc, 1), num(sc, 2)))
VALUE_CALL(display_closed, zv_display(sc, num(sc, 1), closed_output(sc)))
static bool newline_closed(zv_scheme *sc) {
  /* There is no result to compare, hence the fixed true. What proves the error is in
     run_from_main: if the newline were accepted in silence, the counters would not move and the
     case would fail there. */
  zv_newline(sc, closed_output(sc));
  return true;
}
RESULT_CALL(port_line_number_non_port, zv_port_line_number(sc, num(sc, 1)), 0)
#define BAD_PRINT_LET "(openlet (inlet 'object->string (lambda (e . args) (error 'bad-print \"can't\"))))"
VALUE_CALL(object_to_string_bad_method, zv_object_to_string(sc, ev(sc, BAD_PRINT_LET), true))
static bool object_to_c_string_bad_method(zv_scheme *sc) {
  /* The expected result is NULL, and free does nothing with NULL, so the same lines serve for the
     expected case and for a string that came back by mistake. */
  char *text = zv_object_to_c_string(sc, ev(sc, BAD_PRINT_LET));
  free(text);
  return text == NULL;
}
/* The control string has two ~A directives and the list ends after it, so the first directive
   already lacks its argument. The #f at the head is the destination. */
RESULT_CALL(format_missing_argument, zv_format(sc, zv_list(sc, 2, zv_f(sc), zv_make_string(sc, "~A ~A"))), NULL)
VALUE_CALL(read_bad_syntax, zv_read(sc, zv_open_input_string(sc, "(1 . )")))

/* iterators, copy, fill */
VALUE_CALL(make_iterator_non_sequence, zv_make_iterator(sc, num(sc, 1)))
#define RAISING_ITERATOR "(make-iterator (let ((+iterator+ #t)) (lambda () (error 'bad-step \"no\"))))"
VALUE_CALL(iterate_raising_step, zv_iterate(sc, ev(sc, RAISING_ITERATOR)))
RESULT_CALL(iterator_at_end_non_iterator, zv_iterator_is_at_end(sc, num(sc, 1)), false)
VALUE_CALL(copy_non_sequence, zv_copy(sc, zv_list(sc, 2, num(sc, 1), num(sc, 9))))
VALUE_CALL(fill_immutable, zv_fill(sc, zv_list(sc, 2, ev(sc, "(immutable! (vector 1 2))"), num(sc, 0))))
VALUE_CALL(fill_wrong_type, zv_fill(sc, zv_list(sc, 2, zv_make_int_vector(sc, 2, 1, NULL), sym(sc, "a"))))

/* setters, procedures, C functions*, macros, C objects */
VALUE_CALL(setter_of_number, zv_setter(sc, num(sc, 1)))
VALUE_CALL(set_setter_of_number, zv_set_setter(sc, num(sc, 1), ev(sc, "car")))
VALUE_CALL(set_setter_non_procedure, zv_set_setter(sc, ev(sc, "(lambda (x) x)"), num(sc, 1)))
VALUE_CALL(hook_set_functions_non_hook, zv_hook_set_functions(sc, ev(sc, "(lambda () 1)"), zv_nil(sc)))
VALUE_CALL(hook_set_functions_integer, zv_hook_set_functions(sc, num(sc, 1), zv_nil(sc)))
VALUE_CALL(hook_functions_integer, zv_hook_functions(sc, num(sc, 1)))
VALUE_CALL(hook_functions_closure, zv_hook_functions(sc, ev(sc, "(lambda () 1)")))
static zv_pointer star_body(zv_scheme *sc, zv_pointer args) { return zv_cons(sc, zv_car(args), zv_cadr(args)); }
static zv_pointer star_function(zv_scheme *sc) {
  /* The parameters are a, and b with the default 2, so the function takes at most two values. The
     keyword c below names neither of them, and three plain values are one too many; both are to be
     refused before star_body runs. */
  return zv_make_function_star(sc, "star-f", star_body, "a (b 2)", "(star-f a (b 2))");
}
VALUE_CALL(apply_star_bad_keyword,
           zv_apply_function_star(sc, star_function(sc), zv_list(sc, 2, zv_make_keyword(sc, "c"), num(sc, 1))))
VALUE_CALL(apply_star_too_many,
           zv_apply_function_star(sc, star_function(sc), zv_list(sc, 3, num(sc, 1), num(sc, 2), num(sc, 3))))
VALUE_CALL(make_function_star_bad_text, zv_make_function_star(sc, "star-g", star_body, "(a", NULL))
VALUE_CALL(make_safe_function_star_bad_text, zv_make_safe_function_star(sc, "star-g", star_body, "a (b 2", NULL))
VALUE_CALL(macroexpand_non_macro, zv_macroexpand(sc, num(sc, 1), zv_nil(sc)))
VALUE_CALL(macroexpand_dotted, zv_macroexpand(sc, ev(sc, "(macro (x) x)"), zv_cons(sc, num(sc, 1), num(sc, 2))))
VALUE_CALL(macroexpand_raising, zv_macroexpand(sc, ev(sc, "(macro (x) (car x))"), zv_list(sc, 1, num(sc, 1))))
static zv_int c_type = -1;
/* a C object whose let holds methods, open */
static zv_pointer open_c_object(zv_scheme *sc, const char *methods) {
  /* Both steps are needed: the let given to the object holds the method, and opening the object
     makes the interpreter look there. The type in c_type must already be registered, which
     new_interpreter does for each interpreter it makes. */
  return zv_openlet(sc, zv_make_c_object_with_let(sc, c_type, NULL, ev(sc, methods)));
}
/* The object's own method answers the question about its arity, so the entry runs Scheme code and
   has to carry that code's error back to the host as it does its own. */
VALUE_CALL(arity_bad_method,
           zv_arity(sc, open_c_object(sc, "(openlet (inlet 'arity (lambda (o) (error 'bad-arity \"no\"))))")))
RESULT_CALL(is_aritable_bad_method,
            zv_is_aritable(sc,
                           open_c_object(sc, "(openlet (inlet 'aritable? (lambda (o n) (error 'bad-arity \"no\"))))"),
                           1),
            false)
VALUE_CALL(signature_bad_method,
           zv_signature(sc, ev(sc, "(openlet (inlet 'signature (lambda (e) (error 'bad-signature \"no\"))))")))

/* compiled chains run by the host (with no optimizer nothing compiles, and
 * the expression is evaluated instead) */
static zv_pointer holder_of(zv_scheme *sc, const char *text) { return zv_list(sc, 1, ev(sc, text)); }
static bool chain_out_of_range(zv_scheme *sc) {
  /* Defines a global name, which works because the cases that make the rootlet immutable stand
     after this one in the table. The vector has two elements, so the index 5 in the expression is
     out of range when the chain runs, not when it is compiled. */
  ev(sc, "(define chain-v (vector 1 2))");
  /* The quote keeps the expression as data. It is passed to zv_optimize inside a one-element list,
     and the evaluation used when nothing compiles takes it out of that list again with zv_car. */
  zv_pointer h = holder_of(sc, "'(vector-ref chain-v 5)");
  /* The holder stays protected until the compiled function has run, as nothing else in this
     function keeps the expression reachable. */
  zv_int loc = zv_gc_protect(sc, h);
  zv_pfunc run = zv_optimize(sc, h);
  zv_pointer result = run ? run(sc) : zv_eval(sc, zv_car(h), zv_nil(sc));
  zv_gc_unprotect_at(sc, loc);
  return result == expected;
}
static bool float_chain_out_of_range(zv_scheme *sc) {
  ev(sc, "(define chain-fv (float-vector 1.0 2.0))");
  zv_pointer h = holder_of(sc, "'(* 2.0 (float-vector-ref chain-fv 5))");
  zv_int loc = zv_gc_protect(sc, h);
  zv_float_function run = zv_float_optimize(sc, h);
  /* A compiled float function returns a C double, so it cannot hand back the error's type and
     gives 0.0; plain evaluation returns a Scheme value and gives the type. The elements are 1.0
     and 2.0, so a product with an element that exists would be 2.0 or 4.0 and could not be
     mistaken for the error's 0.0. */
  bool stated = run ? run(sc) == 0.0 : zv_eval(sc, zv_car(h), zv_nil(sc)) == expected;
  zv_gc_unprotect_at(sc, loc);
  return stated;
}

/* the entries that run code */
VALUE_CALL(eval_string_error, ev(sc, "(car 1)"))
VALUE_CALL(eval_error, zv_eval(sc, zv_list(sc, 2, sym(sc, "car"), num(sc, 1)), zv_nil(sc)))
VALUE_CALL(call_c_function_count, zv_call(sc, ev(sc, "car"), zv_list(sc, 2, num(sc, 1), num(sc, 2))))
VALUE_CALL(call_closure_error, zv_call(sc, ev(sc, "(lambda (x) (vector-ref x 9))"), zv_list(sc, 1, ev(sc, "(vector)"))))
VALUE_CALL(call_with_location_error,
           zv_call_with_location(sc, ev(sc, "cdr"), zv_list(sc, 1, num(sc, 1)), "host", "bad_input.c", 1))
VALUE_CALL(apply_function_error, zv_apply_function(sc, ev(sc, "(lambda () (error 'applied \"no\"))"), zv_nil(sc)))
VALUE_CALL(call_with_catch_other_tag,
           zv_call_with_catch(sc, sym(sc, "other"), ev(sc, "(lambda () (car 1))"), ev(sc, "(lambda (type info) type)")))
VALUE_CALL(dynamic_wind_error, zv_dynamic_wind(sc, zv_f(sc), ev(sc, "(lambda () (car 1))"), zv_f(sc)))
VALUE_CALL(load_string_unterminated, zv_load_c_string(sc, "(+ 1 2)", 3))
VALUE_CALL(load_string_error, zv_load_c_string(sc, "(car 1)", 7))

/* the raisers themselves */
VALUE_CALL(error_raised, zv_error(sc, sym(sc, "host-error"), zv_list(sc, 2, zv_make_string(sc, "host ~A"), num(sc, 1))))
VALUE_CALL(wrong_type_raised, zv_wrong_type_arg_error(sc, "host", 1, num(sc, 1), "a string"))
VALUE_CALL(out_of_range_raised, zv_out_of_range_error(sc, "host", 2, num(sc, -1), "it is negative"))
VALUE_CALL(wrong_count_raised, zv_wrong_number_of_args_error(sc, "host: too many arguments: ~A", num(sc, 3)))

/* definitions while the rootlet is immutable (these cases come last) */
static zv_pointer any_function(zv_scheme *sc, zv_pointer args) {
  (void)args;
  /* Serves as the body for definitions that are to be refused, so its result plays no part in the
     checks. */
  return zv_nil(sc);
}
VALUE_CALL(define_variable_locked, zv_define_variable(sc, "new-variable", num(sc, 1)))
VALUE_CALL(define_variable_doc_locked, zv_define_variable_with_documentation(sc, "new-variable", num(sc, 1), "doc"))
VALUE_CALL(define_constant_locked, zv_define_constant(sc, "new-constant", num(sc, 1)))
VALUE_CALL(define_constant_doc_locked, zv_define_constant_with_documentation(sc, "new-constant", num(sc, 1), "doc"))
VALUE_CALL(define_constant_env_locked, zv_define_constant_with_environment(sc, zv_nil(sc), "new-constant", num(sc, 1)))
static bool define_locked(zv_scheme *sc) {
  zv_define(sc, zv_nil(sc), sym(sc, "new-variable"), num(sc, 1));
  /* Looks for the name afterwards, since the call gives no result that is used here. The name must
     be unbound before the case runs, and so no earlier case may define new-variable. */
  return !zv_is_defined(sc, "new-variable");
}
VALUE_CALL(make_slot_locked, zv_make_slot(sc, zv_rootlet(sc), sym(sc, "new-variable"), num(sc, 1)))
VALUE_CALL(varlet_locked, zv_varlet(sc, zv_rootlet(sc), sym(sc, "new-variable"), num(sc, 1)))
VALUE_CALL(define_function_locked, zv_define_function(sc, "new-f", any_function, 0, 0, true, NULL))
VALUE_CALL(define_safe_function_locked, zv_define_safe_function(sc, "new-f", any_function, 0, 0, true, NULL))
VALUE_CALL(define_typed_function_locked, zv_define_typed_function(sc, "new-f", any_function, 0, 0, true, NULL, NULL))
VALUE_CALL(define_unsafe_typed_locked,
           zv_define_unsafe_typed_function(sc, "new-f", any_function, 0, 0, true, NULL, NULL))
VALUE_CALL(define_semisafe_typed_locked,
           zv_define_semisafe_typed_function(sc, "new-f", any_function, 0, 0, true, NULL, NULL))
VALUE_CALL(define_macro_locked, zv_define_macro(sc, "new-m", any_function, 0, 0, true, NULL))
static bool define_function_star_locked(zv_scheme *sc) {
  zv_define_function_star(sc, "new-f", star_body, "a b", NULL);
  /* As in define_locked, the refused definition is judged by the name staying unbound. The star
     cases share the name new-f with the plain function cases, which works as long as none of them
     succeeds. */
  return !zv_is_defined(sc, "new-f");
}
static bool define_safe_function_star_locked(zv_scheme *sc) {
  zv_define_safe_function_star(sc, "new-f", star_body, "a b", NULL);
  return !zv_is_defined(sc, "new-f");
}
static bool define_typed_function_star_locked(zv_scheme *sc) {
  zv_define_typed_function_star(sc, "new-f", star_body, "a b", NULL, NULL);
  return !zv_is_defined(sc, "new-f");
}
/* A dilambda joins a getter and a setter. One C function is given for both, as neither is called. */
VALUE_CALL(dilambda_locked, zv_dilambda(sc, "new-d", any_function, 0, 0, any_function, 1, 0, NULL))
VALUE_CALL(dilambda_env_locked,
           zv_dilambda_with_environment(sc, zv_nil(sc), "new-d", any_function, 0, 0, any_function, 1, 0, NULL))
VALUE_CALL(typed_dilambda_locked,
           zv_typed_dilambda(sc, "new-d", any_function, 0, 0, any_function, 1, 0, NULL, NULL, NULL))

typedef struct {
  const char *entry; /* the entry and its bad input */
  const char *error; /* the error's type */
  /* Tells whether the result was the stated one, not whether an error was raised. When called
     under a catch it does not return at all if the call raises as it should. */
  bool (*call)(zv_scheme *sc);
  /* The lock is not undone, so a case with this flag changes the interpreter for the cases that
     run after it. */
  bool locked; /* run with the rootlet immutable */
} bad_call_t;

/* a definition refused while the rootlet is immutable */
#define LOCKED(entry, call)                                                                                            \
  { entry " into the immutable rootlet", "immutable-error", call, true }

/* The position of a row is its case number, used on the command line and by bad-call. Rows marked
   as locked must stay at the end: a case placed after them would run with an immutable rootlet,
   and one that defines a name, as the two chain cases do, would fail. A new ordinary case belongs
   before the first LOCKED row. */
static const bad_call_t calls[] = {
    {"zv_let_ref of a non-let", "wrong-type-arg", let_ref_non_let, false},
    {"zv_let_ref of a non-symbol", "wrong-type-arg", let_ref_non_symbol, false},
    {"zv_let_ref through a fallback that raises", "no-binding", let_ref_fallback, false},
    {"zv_let_set of a non-let", "wrong-type-arg", let_set_non_let, false},
    {"zv_let_set of an unbound name", "wrong-type-arg", let_set_unbound, false},
    {"zv_let_set of a constant", "wrong-type-arg", let_set_constant, false},
    {"zv_varlet of a non-let", "wrong-type-arg", varlet_non_let, false},
    {"zv_varlet of a non-symbol", "wrong-type-arg", varlet_non_symbol, false},
    {"zv_varlet of a syntactic name", "wrong-type-arg", varlet_syntax, false},
    {"zv_varlet into an immutable let", "immutable-error", varlet_immutable, false},
    {"zv_make_slot into an immutable let", "immutable-error", make_slot_immutable, false},
    {"zv_define into an immutable let", "immutable-error", define_immutable, false},
    {"zv_sublet with a bad item", "wrong-type-arg", sublet_bad_item, false},
    {"zv_inlet of a name without value", "syntax-error", inlet_no_value, false},
    {"zv_inlet of a constant", "wrong-type-arg", inlet_constant, false},
    {"zv_let_to_list through an iterator method", "wrong-type-arg", let_to_list_odd_iterator, false},
    {"outlet_p_p of a non-let", "wrong-type-arg", outlet_non_let, false},
    {"zv_let_field_set of a bad value", "wrong-type-arg", let_field_set_bad_value, false},

    {"zv_vector_ref past the end", "out-of-range", vector_ref_past_end, false},
    {"zv_vector_ref below zero", "out-of-range", vector_ref_negative, false},
    {"zv_vector_set past the end", "out-of-range", vector_set_past_end, false},
    {"zv_vector_set below zero", "out-of-range", vector_set_negative, false},
    {"zv_vector_set of a string into an int-vector", "wrong-type-arg", int_vector_set_string, false},
    {"zv_vector_set refused by the typer", "wrong-type-arg", typed_vector_set, false},
    {"zv_vector_fill of an int-vector with a symbol", "wrong-type-arg", vector_fill_wrong_type, false},
    {"zv_make_vector of a negative length", "wrong-type-arg", make_vector_negative, false},
    {"zv_make_vector of a huge length", "out-of-range", make_vector_too_large, false},
    {"zv_make_normal_vector of a negative length", "wrong-type-arg", make_normal_vector_negative, false},
    {"zv_make_int_vector of a negative length", "wrong-type-arg", make_int_vector_negative, false},
    {"zv_make_float_vector of a huge length", "out-of-range", make_float_vector_too_large, false},
    {"zv_make_byte_vector of a negative length", "wrong-type-arg", make_byte_vector_negative, false},
    {"zv_vector_ref_n with too many indices", "wrong-number-of-args", vector_ref_n_count, false},
    {"zv_vector_ref_n past a dimension", "out-of-range", vector_ref_n_past_dimension, false},
    {"zv_vector_set_n with too many indices", "wrong-number-of-args", vector_set_n_count, false},
    {"zv_vector_set_n below zero", "out-of-range", vector_set_n_negative, false},
    {"zv_make_and_fill_vector of a negative length", "wrong-type-arg", make_and_fill_vector_negative, false},
    {"zv_make_and_fill_vector of a huge length", "out-of-range", make_and_fill_vector_too_large, false},
    {"zv_make_int_vector of a huge rank", "out-of-range", make_int_vector_huge_rank, false},
    {"zv_make_float_vector_wrapper of a huge length", "out-of-range", float_vector_wrapper_too_large, false},
    {"zv_make_float_vector_wrapper of a negative length", "wrong-type-arg", float_vector_wrapper_negative, false},
    {"zv_make_float_vector_wrapper of a huge rank", "out-of-range", float_vector_wrapper_huge_rank, false},
    {"zv_make_normal_vector of dims past its length", "out-of-range", make_normal_vector_wide_dims, false},
    {"zv_make_byte_vector of negative dims", "out-of-range", make_byte_vector_negative_dims, false},
    {"zv_make_float_vector of rank 0", "out-of-range", make_float_vector_rank_0, false},
    {"zv_make_float_vector_wrapper of dims past its length", "out-of-range", float_vector_wrapper_wide_dims, false},

    {"zv_make_hash_table of a huge size", "out-of-range", make_hash_table_too_large, false},
    {"zv_hash_table_set of a number into an eq? table", "wrong-type-arg", hash_table_set_key_kind, false},
    {"zv_hash_table_ref through an equality that raises", "bad-equality", hash_table_ref_bad_equality, false},

    {"zv_list_nl with a NULL too early", "wrong-number-of-args", list_nl_short, false},
    {"zv_list_nl without its NULL", "wrong-number-of-args", list_nl_long, false},
    {"zv_make_list of a huge length", "out-of-range", make_list_too_large, false},
    {"zv_list of a huge count", "out-of-range", list_too_large, false},
    {"zv_list_nl of a huge count", "out-of-range", list_nl_too_large, false},
    {"zv_array_to_list of a huge count", "out-of-range", array_to_list_too_large, false},
    {"zv_make_signature of a huge length", "out-of-range", signature_too_large, false},
    {"zv_make_circular_signature of a huge length", "out-of-range", circular_signature_too_large, false},
    {"zv_member through an equal? method that raises", "bad-equal", member_bad_equal, false},
    {"zv_assoc through an equal? method that raises", "bad-equal", assoc_bad_equal, false},
    {"zv_is_equal through an equal? method that raises", "bad-equal", is_equal_bad_equal, false},
    {"zv_is_equivalent through an equal? method that raises", "bad-equal", is_equivalent_bad_equal, false},
    {"zv_append of a dotted list", "wrong-type-arg", append_dotted, false},

    {"zv_make_ratio over zero", "division-by-zero", make_ratio_zero, false},
    {"zv_number_to_integer of a string", "wrong-type-arg", number_to_integer_string, false},
    {"zv_number_to_integer_with_caller of #f", "wrong-type-arg", number_to_integer_caller, false},
    {"zv_number_to_real of a string", "wrong-type-arg", number_to_real_string, false},
    {"zv_number_to_real_with_caller of ()", "wrong-type-arg", number_to_real_caller, false},
    {"zv_random_state of a negative seed", "out-of-range", random_state_negative, false},
    {"zv_random_state_to_list of a non-state", "wrong-type-arg", random_state_to_list_non_state, false},
    {"zv_make_string_with_length of a negative length", "out-of-range", string_negative_length, false},
    {"zv_make_string_with_length of a huge length", "out-of-range", string_too_large, false},
    {"zv_c_pointer_with_type of a non-pointer", "wrong-type-arg", c_pointer_non_pointer, false},
    {"zv_c_pointer_with_type of another type", "wrong-type-arg", c_pointer_other_type, false},

    {"zv_open_input_file of a missing file", "io-error", open_input_file_missing, false},
    {"zv_open_output_file in a missing directory", "io-error", open_output_file_bad_dir, false},
    {"zv_read_char of a closed port", "wrong-type-arg", read_char_closed, false},
    {"zv_peek_char of a closed port", "wrong-type-arg", peek_char_closed, false},
    {"zv_write_char to a closed port", "wrong-type-arg", write_char_closed, false},
    {"zv_write to a non-port", "wrong-type-arg", write_non_port, false},
    {"zv_display to a closed port", "wrong-type-arg", display_closed, false},
    {"zv_newline to a closed port", "wrong-type-arg", newline_closed, false},
    {"zv_port_line_number of a non-port", "wrong-type-arg", port_line_number_non_port, false},
    {"zv_object_to_string through a method that raises", "bad-print", object_to_string_bad_method, false},
    {"zv_object_to_c_string through a method that raises", "bad-print", object_to_c_string_bad_method, false},
    {"zv_format with an argument missing", "format-error", format_missing_argument, false},
    {"zv_read of bad syntax", "read-error", read_bad_syntax, false},

    {"zv_make_iterator of a number", "wrong-type-arg", make_iterator_non_sequence, false},
    {"zv_iterator_is_at_end of a number", "wrong-type-arg", iterator_at_end_non_iterator, false},
    {"zv_iterate of a step that raises", "bad-step", iterate_raising_step, false},
    {"zv_copy of a number", "wrong-type-arg", copy_non_sequence, false},
    {"zv_fill of an immutable vector", "immutable-error", fill_immutable, false},
    {"zv_fill of an int-vector with a symbol", "wrong-type-arg", fill_wrong_type, false},

    {"zv_setter of a number", "wrong-type-arg", setter_of_number, false},
    {"zv_set_setter of a number", "wrong-type-arg", set_setter_of_number, false},
    {"zv_set_setter to a number", "wrong-type-arg", set_setter_non_procedure, false},
    {"zv_hook_set_functions of a closure that is no hook", "wrong-type-arg", hook_set_functions_non_hook, false},
    {"zv_hook_set_functions of an integer", "wrong-type-arg", hook_set_functions_integer, false},
    {"zv_hook_functions of an integer", "wrong-type-arg", hook_functions_integer, false},
    {"zv_hook_functions of a closure that is no hook", "wrong-type-arg", hook_functions_closure, false},
    {"zv_apply_function_star with a bad keyword", "wrong-type-arg", apply_star_bad_keyword, false},
    {"zv_apply_function_star with too many arguments", "wrong-number-of-args", apply_star_too_many, false},
    {"zv_make_function_star of unbalanced text", "read-error", make_function_star_bad_text, false},
    {"zv_make_safe_function_star of unbalanced text", "read-error", make_safe_function_star_bad_text, false},
    {"zv_macroexpand of a number", "wrong-type-arg", macroexpand_non_macro, false},
    {"zv_macroexpand of a dotted list", "syntax-error", macroexpand_dotted, false},
    {"zv_macroexpand of a body that raises", "wrong-type-arg", macroexpand_raising, false},
    {"zv_arity through a method that raises", "bad-arity", arity_bad_method, false},
    {"zv_is_aritable through a method that raises", "bad-arity", is_aritable_bad_method, false},
    {"zv_signature through a method that raises", "bad-signature", signature_bad_method, false},

    {"a chain of zv_optimize that raises", "out-of-range", chain_out_of_range, false},
    {"a chain of zv_float_optimize that raises", "out-of-range", float_chain_out_of_range, false},

    {"zv_eval_c_string of an error", "wrong-type-arg", eval_string_error, false},
    {"zv_eval of an error", "wrong-type-arg", eval_error, false},
    {"zv_call of a C function with too many arguments", "wrong-number-of-args", call_c_function_count, false},
    {"zv_call of a closure that raises", "out-of-range", call_closure_error, false},
    {"zv_call_with_location of a C function that raises", "wrong-type-arg", call_with_location_error, false},
    {"zv_apply_function of a closure that raises", "applied", apply_function_error, false},
    {"zv_call_with_catch of an error of another tag", "wrong-type-arg", call_with_catch_other_tag, false},
    {"zv_dynamic_wind of a body that raises", "wrong-type-arg", dynamic_wind_error, false},
    {"zv_load_c_string of unterminated text", "bad-data", load_string_unterminated, false},
    {"zv_load_c_string of an error", "wrong-type-arg", load_string_error, false},

    {"zv_error", "host-error", error_raised, false},
    {"zv_wrong_type_arg_error", "wrong-type-arg", wrong_type_raised, false},
    {"zv_out_of_range_error", "out-of-range", out_of_range_raised, false},
    {"zv_wrong_number_of_args_error", "wrong-number-of-args", wrong_count_raised, false},

    LOCKED("zv_define_variable", define_variable_locked),
    LOCKED("zv_define_variable_with_documentation", define_variable_doc_locked),
    LOCKED("zv_define_constant", define_constant_locked),
    LOCKED("zv_define_constant_with_documentation", define_constant_doc_locked),
    LOCKED("zv_define_constant_with_environment", define_constant_env_locked),
    LOCKED("zv_define", define_locked),
    LOCKED("zv_make_slot", make_slot_locked),
    LOCKED("zv_varlet", varlet_locked),
    LOCKED("zv_define_function", define_function_locked),
    LOCKED("zv_define_safe_function", define_safe_function_locked),
    LOCKED("zv_define_typed_function", define_typed_function_locked),
    LOCKED("zv_define_unsafe_typed_function", define_unsafe_typed_locked),
    LOCKED("zv_define_semisafe_typed_function", define_semisafe_typed_locked),
    LOCKED("zv_define_macro", define_macro_locked),
    LOCKED("zv_define_function_star", define_function_star_locked),
    LOCKED("zv_define_safe_function_star", define_safe_function_star_locked),
    LOCKED("zv_define_typed_function_star", define_typed_function_star_locked),
    LOCKED("zv_dilambda", dilambda_locked),
    LOCKED("zv_dilambda_with_environment", dilambda_env_locked),
    LOCKED("zv_typed_dilambda", typed_dilambda_locked),
};
/* Taken from the table itself, so adding a row needs no second change. It bounds the loops and the
   case number accepted by main. */
enum { NUM_CALLS = sizeof(calls) / sizeof(calls[0]) };

/* ---- after each call ---- */

/* The interpreter evaluates, collects, catches an error and reports an
 * uncaught one. */
static bool usable(zv_scheme *sc) {
  /* The count is read first so that the end of the function can ask for exactly one more. That
     covers two things at once: the caught error must not be counted as reported, and the uncaught
     one must be. */
  zv_int reported = zv_reported_errors(sc);
  bool ok = zv_integer(ev(sc, "(+ 1 2)")) == 3;
  /* The result is ignored. A collection walks the reachable objects, so damage left by the bad
     call has a chance to show here or in the evaluations that follow. */
  ev(sc, "(gc)");
  ok = ok &&
       ev(sc, "(catch #t (lambda () (vector-ref (vector 1) 5)) (lambda (type info) type))") == sym(sc, "out-of-range");
  /* This raises an error on purpose, so it writes to the current error port and replaces the error
     last recorded. Callers must look at the port and the owlet before they call usable, and no
     error hook may be installed that would take the report. */
  ok = ok && ev(sc, "(car 1)") == sym(sc, "wrong-type-arg") && zv_reported_errors(sc) == reported + 1;
  return ok;
}

/* ---- from main ---- */

/* The process's peak resident size, in kilobytes. */
static long peak_kb(void) {
  struct rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  /* This is a high-water mark that does not fall when memory is freed. A difference between two
     readings shows growth beyond the earlier peak, so a call that reuses memory below that peak
     reads as 0. */
  return usage.ru_maxrss;
}
static double now(void) {
  struct timespec t;
  /* The monotonic clock is not moved by changes to the system time, so a difference of two
     readings is a true duration. */
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}
enum { MEMORY_BOUND_KB = 100 * 1024 };

/* The error port is a string port of its own for each call, kept at loc. */
static zv_int error_port_loc;
static zv_pointer fresh_error_port(zv_scheme *sc) {
  zv_pointer port = zv_open_output_string(sc);
  /* Puts the new port into the one slot that new_interpreter reserved, in place of the previous
     port, so the number of protected objects does not grow with the cases. The slot must exist
     before the first call. */
  zv_gc_protect_via_location(sc, port, error_port_loc);
  zv_set_current_error_port(sc, port);
  return port;
}

static void lock_rootlet_for(zv_scheme *sc, const bad_call_t *c) {
  /* Checks first because several locked cases run in one interpreter and the first of them has
     already locked it. Since each such case locks for itself, it also works when run alone by its
     number. */
  if (c->locked && !zv_is_immutable(zv_rootlet(sc)))
    zv_immutable(zv_rootlet(sc));
}

static void run_from_main(zv_scheme *sc, int i) {
  const bad_call_t *c = &calls[i];
  lock_rootlet_for(sc, c);
  /* Must be set before the call, as the case functions compare with this static while they run. */
  expected = sym(sc, c->error);
  zv_pointer port = fresh_error_port(sc);
  /* Read after the port and the symbol are ready, so that whatever the counters gain belongs to
     the call. */
  zv_int reported = zv_reported_errors(sc), uncaught = zv_uncaught_errors(sc);
  long kb = peak_kb();
  double start = now();
  bool stated = c->call(sc);
  /* The time and the peak are taken at once after the call, before the later checks run
     evaluations and a collection that would be charged to it. An entry that tried to fill 2^40
     elements would fail here even if it ended with the right error. */
  bool cheap = now() - start < 1.0 && peak_kb() - kb < MEMORY_BOUND_KB;
  /* Both counters must rise by exactly one. An entry that raised nothing leaves them as they were,
     and one whose setup raised as well, or that reported the same error twice, gives two. */
  bool counted = zv_reported_errors(sc) == reported + 1 && zv_uncaught_errors(sc) == uncaught + 1;
  /* The port was new before the call, so any text in it comes from this case. This must be read
     before usable, whose own uncaught error writes to the same port. */
  bool written = zv_get_output_string(sc, port)[0] != '\0';
  /* Checks the type of the error itself, which matters for the entries that return 0, false or
     NULL and so do not name it. It has to come before usable, which raises other errors. */
  bool recorded = ev(sc, "((owlet) 'error-type)") == expected;
  bool ok = usable(sc);
  /* The checks are kept in separate variables so that the message can name each one that failed,
     and one bad result does not hide the others. */
  if (!(stated && cheap && counted && written && recorded && ok)) {
    fprintf(stderr, "from main, case %d, %s: failed:%s%s%s%s%s%s\n", i, c->entry, stated ? "" : " result",
            cheap ? "" : " cost", counted ? "" : " counts", written ? "" : " report", recorded ? "" : " owlet",
            ok ? "" : " usable");
    failures++;
  }
}

/* ---- from inside a C function ---- */

/* (bad-call i): makes call i, whose error leaves through the evaluation's
 * jump point; returning means the call did not raise. */
static zv_pointer g_bad_call(zv_scheme *sc, zv_pointer args) {
  /* The result is dropped, since an error leaves this function before there is one. The symbol
     returned below is not an error type in the table, so a call that fails to raise cannot match
     what run_from_c_function expects. */
  calls[zv_integer(zv_car(args))].call(sc);
  return sym(sc, "returned");
}

static void run_from_c_function(zv_scheme *sc, int i) {
  const bad_call_t *c = &calls[i];
  lock_rootlet_for(sc, c);
  expected = sym(sc, c->error);
  char text[128];
  /* For case 7 the text is (catch #t (lambda () (bad-call 7)) (lambda (type info) type)), whose
     value is the type of the caught error. Without the number it has 60 characters, so the buffer
     of 128 holds it for any int. */
  snprintf(text, sizeof text, "(catch #t (lambda () (bad-call %d)) (lambda (type info) type))", i);
  /* The port is not read here. It takes the report of the uncaught error in usable, which would
     otherwise go to the port of the case before. */
  fresh_error_port(sc);
  zv_int reported = zv_reported_errors(sc);
  zv_pointer caught = ev(sc, text);
  /* The order of the conditions counts: the error was caught, so the counter must not have moved,
     and this has to be compared before usable adds its own reported error. */
  bool ok = caught == expected && zv_reported_errors(sc) == reported && usable(sc);
  if (!ok) {
    fprintf(stderr, "from a C function, case %d, %s: failed\n", i, c->entry);
    failures++;
  }
}

/* Makes an interpreter ready for any of the cases; the caller frees it with zv_free. The order
   inside is free, but all of it must be done before a case runs or an error port is made. */
static zv_scheme *new_interpreter(void) {
  zv_scheme *sc = zv_init();
  if (!sc)
    exit(1);
  /* The type is registered with this interpreter, so the static is set anew each time and holds
     the type of the latest one. Two interpreters in use at once would not both be served by it. */
  c_type = zv_make_c_type(sc, "host-object");
  zv_define_function(sc, "bad-call", g_bad_call, 1, 0, false, "(bad-call i) makes bad call i");
  /* Reserves the slot with #f as a placeholder; fresh_error_port puts the real port there later. */
  error_port_loc = zv_gc_protect(sc, zv_f(sc));
  return sc;
}

/* ---- beside the table ---- */

/* An *error-hook* function takes an error raised outside any evaluation in
 * place of the report; the entry still returns the error's type. */
static void error_hook_takes_error(void) {
  zv_scheme *sc = new_interpreter();
  fresh_error_port(sc);
  /* Starting from #f, the later check that hooked is out-of-range proves that the hook ran and saw
     the type. */
  ev(sc, "(define hooked #f)");
  ev(sc, "(set! (hook-functions *error-hook*) (list (lambda (h) (set! hooked (h 'type)))))");
  zv_int reported = zv_reported_errors(sc), uncaught = zv_uncaught_errors(sc);
  CHECK(zv_vector_ref(sc, zv_make_vector(sc, 1), 5) == sym(sc, "out-of-range"));
  /* The error still counts as uncaught but not as reported, because the hook took the place of the
     report. In run_from_main, with no hook, both counters rise. */
  CHECK(zv_reported_errors(sc) == reported && zv_uncaught_errors(sc) == uncaught + 1);
  CHECK(ev(sc, "hooked") == sym(sc, "out-of-range"));
  /* The hook must go before usable, which expects its own error to be reported and would find the
     count unchanged. */
  ev(sc, "(set! (hook-functions *error-hook*) ())");
  CHECK(usable(sc));
  zv_free(sc);
}

/* A continuation taken outside any evaluation has none to resume: calling
 * it, from C or from Scheme, is an error the caller sees. */
static void continuation_from_main(void) {
  zv_scheme *sc = new_interpreter();
  fresh_error_port(sc);
  /* Bound to a global name so that Scheme code can call it as well, and so that it stays reachable
     through the checks. */
  zv_define_variable(sc, "host-k", zv_make_continuation(sc));
  zv_pointer baffled = sym(sc, "baffled!");
  CHECK(zv_call(sc, ev(sc, "host-k"), zv_list(sc, 1, num(sc, 5))) == baffled);
  /* The catch gets an error and its handler returns the type. Had the continuation returned
     normally, the sum would have been a number and not this symbol. */
  CHECK(ev(sc, "(catch #t (lambda () (+ 1 (host-k 7))) (lambda (type info) type))") == baffled);
  CHECK(usable(sc));
  zv_free(sc);
}

/* A flush whose bytes do not reach the file returns false: on a full
 * device the buffered bytes pass to the stream, whose own flush fails. One
 * that reaches it returns true. */
static void flush_to_a_full_device(void) {
  /* Skips the scenario without a failure on a system that lacks these devices. */
  if (access("/dev/full", W_OK) != 0 || access("/dev/null", W_OK) != 0) return;
  zv_scheme *sc = new_interpreter();
  fresh_error_port(sc);
  const char *files[2] = {"/dev/full", "/dev/null"};
  for (int i = 0; i < 2; i++) {
    zv_pointer port = zv_open_output_file(sc, files[i], "w");
    zv_int loc = zv_gc_protect(sc, port);
    /* The text is short and is expected to stay in the port's buffer, so the full device is first
       met by the flush below and not by this write. */
    zv_display(sc, zv_make_string(sc, "some text"), port);
    /* In the first round the file is /dev/full and the flush must give false; in the second it is
       /dev/null and must give true. The second round guards against a flush that simply fails each
       time. */
    CHECK(zv_flush_output_port(sc, port) == (i == 1));
    zv_close_output_port(sc, port);
    zv_gc_unprotect_at(sc, loc);
  }
  CHECK(usable(sc));
  zv_free(sc);
}

/* A warning allowed a huge length takes no more memory than its text. */
static void warning_of_a_huge_length(void) {
  zv_scheme *sc = new_interpreter();
  zv_pointer port = fresh_error_port(sc);
  long kb = peak_kb();
  /* The length is a limit on the message, not its size: the text is the 8 characters of "warned 7"
     while the limit is 2^40. Reserving the limit up front would show in the memory check below. */
  zv_warn(sc, HUGE, "warned %d", 7);
  CHECK(strcmp(zv_get_output_string(sc, port), "warned 7") == 0);
  CHECK(peak_kb() - kb < MEMORY_BOUND_KB);
  zv_warn(sc, 4, "warned %d", 7);
  /* The port still holds the first warning, so the second is appended to it. The limit 4 includes
     the terminating null and leaves three characters, "war", which gives "warned 7war". */
  CHECK(strcmp(zv_get_output_string(sc, port), "warned 7war") == 0);
  zv_free(sc);
}

/* A host's protection frames pushed outside any evaluation past
 * (*zv* 'max-stack-size): the limit is reported, every frame is pushed all
 * the same, and each pop finds its own. */
static void protection_frames_past_limit(void) {
  zv_scheme *sc = new_interpreter();
  fresh_error_port(sc);
  /* A low limit, so that a few thousand frames are enough to pass it. It is set before the counter
     is read, so only the pushes can raise the count. */
  ev(sc, "(set! (*zv* 'max-stack-size) 8192)");
  enum { FRAMES = 3000 };
  zv_int reported = zv_reported_errors(sc);
  /* This frame lies below the 3000 others, so it is the last to be popped, and it alone keeps the
     string alive during the collection. */
  zv_pointer kept = zv_gc_protect_via_stack(sc, zv_make_string(sc, "kept"));
  for (int i = 0; i < FRAMES; i++)
    zv_gc_protect_via_stack(sc, num(sc, i));
  CHECK(zv_reported_errors(sc) > reported);
  /* Collects while the stack is past its limit. The string read afterwards must be intact, which
     needs the collector to follow the frames that were pushed. */
  ev(sc, "(gc)");
  CHECK(strcmp(zv_string(kept), "kept") == 0);
  for (int i = 0; i < FRAMES; i++)
    zv_gc_unprotect_via_stack(sc, zv_nil(sc));
  /* Frames come off in reverse order, so the string's frame is popped after the 3000 integers. If
     the limit had caused a push to be skipped, the pops would no longer match. */
  zv_gc_unprotect_via_stack(sc, kept);
  CHECK(usable(sc));
  zv_free(sc);
}

int main(int argc, char **argv) {
  if (argc > 1) {
    /* Text that is no number becomes 0 with atoi and so runs the first case. A number outside the
       table ends with status 2, apart from the 1 that a failed check gives. */
    int i = atoi(argv[1]);
    if (i < 0 || i >= NUM_CALLS)
      return 2;
    zv_scheme *sc = new_interpreter();
    run_from_main(sc, i);
    zv_free(sc);
    return failures != 0;
  }
  zv_scheme *sc = new_interpreter();
  /* All cases share one interpreter in table order, so damage done by one that its own checks miss
     can still show in the next. */
  for (int i = 0; i < NUM_CALLS; i++)
    run_from_main(sc, i);
  zv_free(sc);
  /* The second pass needs a new interpreter, because the last cases of the first left the rootlet
     immutable and nothing could be defined in it any more. */
  sc = new_interpreter();
  for (int i = 0; i < NUM_CALLS; i++)
    run_from_c_function(sc, i);
  zv_free(sc);
  error_hook_takes_error();
  continuation_from_main();
  protection_frames_past_limit();
  flush_to_a_full_device();
  warning_of_a_huge_length();
  if (failures == 0)
    printf("bad input from C: ok (%d calls)\n", NUM_CALLS);
  return failures != 0;
}
