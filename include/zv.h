/* zv: an embeddable Scheme interpreter. The public C interface.
 * Every function takes the interpreter record first; values are cells owned
 * by the interpreter's heap (protect one to keep it across further calls).
 *
 * Errors. An entry whose comment says it raises reports the error as every
 * error is reported: on the error port, or to the *error-hook* functions.
 * Inside an evaluation (in a C function that Scheme called) the error then
 * leaves through that evaluation, where a catch may take it. Called while no
 * evaluation runs (straight from the host's main), the entry takes a jump
 * point of its own and returns: the error's type (a symbol such as
 * wrong-type-arg) when its result is a Scheme value, else what its comment
 * gives "on an error". Either way the interpreter stays usable. Entries that
 * say nothing of errors raise none (their arguments are the host's to get
 * right where a comment says they are not checked). */
#ifndef ZV_H
#define ZV_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct zv_scheme zv_scheme;
typedef struct zv_cell *zv_pointer;
typedef int64_t zv_int;
typedef double zv_double;
typedef zv_pointer (*zv_function)(zv_scheme *sc, zv_pointer args);

/* Supplied by the host: called at every dispatch step of the evaluator and on
 * entry to the public evaluation, call and load functions. */
void GL_update(void);

/* ---- cells, heap and collector ---- */

/* Switches the collector's allocation trigger on or off; returns #t or #f.
 * Explicit collections run either way. */
zv_pointer zv_gc_on(zv_scheme *sc, bool on);
/* For a C type's gc_mark method: marks a Scheme value its object holds. */
void zv_mark(zv_pointer p);

/* The unique constants: (), #t, #f, #<undefined>, #<unspecified>, #<eof>. */
zv_pointer zv_nil(zv_scheme *sc);
zv_pointer zv_t(zv_scheme *sc);
zv_pointer zv_f(zv_scheme *sc);
zv_pointer zv_undefined(zv_scheme *sc);
zv_pointer zv_unspecified(zv_scheme *sc);
zv_pointer zv_eof_object(zv_scheme *sc);
bool zv_is_null(zv_scheme *sc, zv_pointer p);
bool zv_is_unspecified(zv_scheme *sc, zv_pointer val);
/* False only for #f. */
bool zv_boolean(zv_scheme *sc, zv_pointer x);
zv_pointer zv_make_boolean(zv_scheme *sc, bool x);
bool zv_is_boolean(zv_pointer x);
bool zv_is_immutable(zv_pointer p);
/* Flags p immutable and returns it. */
zv_pointer zv_immutable(zv_pointer p);

/* Protection: keeps x alive at the returned index until zv_gc_unprotect_at. */
zv_int zv_gc_protect(zv_scheme *sc, zv_pointer x);
void zv_gc_unprotect_at(zv_scheme *sc, zv_int loc);
/* The cell kept at loc, or #<unspecified> for a free or unknown index. */
zv_pointer zv_gc_protected_at(zv_scheme *sc, zv_int loc);
/* Store x in, or #f into, an index obtained from zv_gc_protect (kept reserved). */
zv_pointer zv_gc_protect_via_location(zv_scheme *sc, zv_pointer x, zv_int loc);
zv_pointer zv_gc_unprotect_via_location(zv_scheme *sc, zv_int loc);
/* Push a protection frame for x on the evaluation stack, and pop it again;
 * pair each push with its pop, with nothing else left on the stack between.
 * Outside any evaluation a push past (*zv* 'max-stack-size) reports
 * stack-too-big and is made all the same, so that its pop still pairs. */
zv_pointer zv_gc_protect_via_stack(zv_scheme *sc, zv_pointer x);
zv_pointer zv_gc_unprotect_via_stack(zv_scheme *sc, zv_pointer x);

/* Debugging aids: is arg a live cell of this interpreter; print the let
 * chain (an open let's printing method may raise), the evaluation history
 * and the stack's operations on stderr. */
bool zv_is_valid(zv_scheme *sc, zv_pointer arg);
void zv_show_let(zv_scheme *sc);
void zv_show_history(zv_scheme *sc);
void zv_show_stack(zv_scheme *sc);

/* ---- symbols, keywords, lets and definitions ---- */

/* The interned symbol named by the NUL-terminated name, made on first use;
 * #f for a null name. */
zv_pointer zv_make_symbol(zv_scheme *sc, const char *name);
/* The symbol named name if one exists, else NULL; never makes one. */
zv_pointer zv_symbol_table_find_name(zv_scheme *sc, const char *name);
/* Call symbol_func(name, data) for every symbol of the table, stopping as
 * soon as a call returns true. zv_for_each_symbol_name then offers "#t",
 * "#f", "#<unspecified>", "#<undefined>", "#<eof>", "#true" and "#false" and
 * returns the last call's result; zv_for_each_symbol returns whether a call
 * returned true. */
bool zv_for_each_symbol_name(zv_scheme *sc, bool (*symbol_func)(const char *name, void *data), void *data);
bool zv_for_each_symbol(zv_scheme *sc, bool (*symbol_func)(const char *name, void *data), void *data);
/* A new permanent symbol named "{prefix}-N" (prefix may be NULL) with the
 * first counter value N whose name is not taken yet. */
zv_pointer zv_gensym(zv_scheme *sc, const char *prefix);
bool zv_is_symbol(zv_pointer p);
bool zv_is_syntax(zv_pointer p);
/* The bytes of symbol p's name (p is not checked). */
const char *zv_symbol_name(zv_pointer p);
/* The value of the symbol named name (interned if new) as seen from the
 * current environment. */
zv_pointer zv_name_to_value(zv_scheme *sc, const char *name);

bool zv_is_keyword(zv_pointer obj);
/* The keyword ":key"; an empty or NULL key gives the plain symbol ":". */
zv_pointer zv_make_keyword(zv_scheme *sc, const char *key);
/* The plain symbol of keyword key (key is not checked). */
zv_pointer zv_keyword_to_symbol(zv_scheme *sc, zv_pointer key);

/* Binds symbol to value in let; () or the rootlet mean the top level, where
 * an existing binding is overwritten (immutable or not). Returns the slot.
 * Raises immutable-error for an immutable let, the immutable rootlet or *zv*. */
zv_pointer zv_make_slot(zv_scheme *sc, zv_pointer let, zv_pointer symbol, zv_pointer value);
/* The slot binding symbol as seen from the current let, or #<undefined>. */
zv_pointer zv_slot(zv_scheme *sc, zv_pointer symbol);
zv_pointer zv_slot_value(zv_pointer slot);
/* Plain stores: no immutability test, setter or hook. */
zv_pointer zv_slot_set_value(zv_scheme *sc, zv_pointer slot, zv_pointer value);
/* Stores x in the slot's real cell in place when that cell is a mutable
 * heap real (every holder sees it), else gives the slot a new real. */
void zv_slot_set_real_value(zv_scheme *sc, zv_pointer slot, zv_double x);
/* The symbol's value as seen from the current let (or from let), or #<undefined>. */
zv_pointer zv_symbol_value(zv_scheme *sc, zv_pointer symbol);
zv_pointer zv_symbol_local_value(zv_scheme *sc, zv_pointer symbol, zv_pointer let);
/* Stores value in the binding seen from the current let, if there is one;
 * returns value. */
zv_pointer zv_symbol_set_value(zv_scheme *sc, zv_pointer symbol, zv_pointer value);

/* Binds symbol to value in let (() or the rootlet: the top level). Raises
 * immutable-error for an immutable let, a new name in the immutable rootlet
 * or *zv*; on an error nothing is bound. */
void zv_define(zv_scheme *sc, zv_pointer let, zv_pointer symbol, zv_pointer value);
/* Top-level definitions; these return the symbol. Each raises
 * immutable-error for a new name while the rootlet is immutable, as
 * zv_define does. */
zv_pointer zv_define_variable(zv_scheme *sc, const char *name, zv_pointer value);
zv_pointer zv_define_variable_with_documentation(zv_scheme *sc, const char *name, zv_pointer value,
                                                 const char *help);
/* Constants: the symbol and its slot become immutable. */
zv_pointer zv_define_constant_with_environment(zv_scheme *sc, zv_pointer envir, const char *name,
                                               zv_pointer value);
zv_pointer zv_define_constant(zv_scheme *sc, const char *name, zv_pointer value);
/* Returns the value, not the symbol. */
zv_pointer zv_define_constant_with_documentation(zv_scheme *sc, const char *name, zv_pointer value,
                                                 const char *help);
/* A symbol of that name exists and is bound as seen from the current let. */
bool zv_is_defined(zv_scheme *sc, const char *name);

/* obj's method named by the symbol method when obj is open, else #<undefined>. */
zv_pointer zv_method(zv_scheme *sc, zv_pointer obj, zv_pointer method);

/* let-ref and let-set!: the binding of symbol (a keyword stands for its
 * plain symbol) as seen from let, honouring open lets' methods and
 * fallbacks (which may raise); let-set! returns the stored value. Both
 * raise wrong-type-arg for a non-let or a non-symbol, and let-set! for a
 * name the let's chain does not bind or a constant. */
zv_pointer zv_let_ref(zv_scheme *sc, zv_pointer let, zv_pointer symbol);
zv_pointer zv_let_set(zv_scheme *sc, zv_pointer let, zv_pointer symbol, zv_pointer value);
/* The top-level let. */
zv_pointer zv_rootlet(zv_scheme *sc);
/* The current let as it is held: () at top level. */
zv_pointer zv_curlet(zv_scheme *sc);
/* Makes let current (the rootlet: the top level); returns the previous one. */
zv_pointer zv_set_curlet(zv_scheme *sc, zv_pointer let);
/* The let enclosing let: the rootlet for a top-level let and for the
 * rootlet. zv_outlet does not test its argument; outlet_p_p raises
 * wrong-type-arg for a non-let. */
zv_pointer zv_outlet(zv_scheme *sc, zv_pointer let);
zv_pointer outlet_p_p(zv_scheme *sc, zv_pointer let);
/* The let that zv_define uses for () or the rootlet (() when none); the
 * setter returns the previous one. */
zv_pointer zv_shadow_rootlet(zv_scheme *sc);
zv_pointer zv_set_shadow_rootlet(zv_scheme *sc, zv_pointer let);
/* A let; an open object (has methods). */
bool zv_is_let(zv_pointer e);
bool zv_is_openlet(zv_pointer e);
/* Sets e's has-methods flag (no checks) and returns e. */
zv_pointer zv_openlet(zv_scheme *sc, zv_pointer e);
/* A new let inside let (a let or ()), binding the items of the list
 * bindings: symbol value pairs, (symbol . value) pairs or lets, as sublet,
 * raising sublet's errors for a bad item. */
zv_pointer zv_sublet(zv_scheme *sc, zv_pointer let, zv_pointer bindings);
/* The same at top level, as inlet (the body of inlet). */
zv_pointer zv_inlet(zv_scheme *sc, zv_pointer bindings);
/* Binds symbol to value in let (the rootlet: defines or sets the global);
 * returns value. Raises wrong-type-arg for a non-let, a non-symbol or a
 * syntactic name, and immutable-error as varlet does (an immutable let,
 * the immutable rootlet for a new global, *zv*). */
zv_pointer zv_varlet(zv_scheme *sc, zv_pointer let, zv_pointer symbol, zv_pointer value);
/* let's bindings as a fresh list of (symbol . value): through an open
 * let's make-iterator method, whose result must be an iterator. Raises
 * wrong-type-arg for a non-let or such a result. */
zv_pointer zv_let_to_list(zv_scheme *sc, zv_pointer let);

/* ---- C pointers ----
 * A c-pointer carries a host address with a type and an info object; the
 * interpreter never dereferences the address. */

bool zv_is_c_pointer(zv_pointer arg);
/* arg is a c-pointer whose type is type (identity). */
bool zv_is_c_pointer_of_type(zv_pointer arg, zv_pointer type);
/* The address of a c-pointer (not checked). */
void *zv_c_pointer(zv_pointer p);
/* p's type, or NULL when p is not a c-pointer. */
zv_pointer zv_c_pointer_type(zv_pointer p);
/* p's address after checking that p is a c-pointer of expected_type (a NULL
 * address passes whatever its type); raises wrong-type-arg naming caller
 * and argnum (0: no position) otherwise. On an error: NULL. */
void *zv_c_pointer_with_type(zv_scheme *sc, zv_pointer p, zv_pointer expected_type, const char *caller,
                             zv_int argnum);
zv_pointer zv_make_c_pointer_with_type(zv_scheme *sc, void *ptr, zv_pointer type, zv_pointer info);
/* A c-pointer with type and info #f. */
zv_pointer zv_make_c_pointer(zv_scheme *sc, void *ptr);

/* ---- pairs and lists ---- */

/* A new pair. The accessors and setters below trust their argument: every
 * pair on the path must exist; they test nothing and raise nothing. */
zv_pointer zv_cons(zv_scheme *sc, zv_pointer a, zv_pointer b);
bool zv_is_pair(zv_pointer p);
zv_pointer zv_car(zv_pointer p);
zv_pointer zv_cdr(zv_pointer p);
zv_pointer zv_caar(zv_pointer p);
zv_pointer zv_cadr(zv_pointer p);
zv_pointer zv_cdar(zv_pointer p);
zv_pointer zv_cddr(zv_pointer p);
zv_pointer zv_caaar(zv_pointer p);
zv_pointer zv_caadr(zv_pointer p);
zv_pointer zv_cadar(zv_pointer p);
zv_pointer zv_caddr(zv_pointer p);
zv_pointer zv_cdaar(zv_pointer p);
zv_pointer zv_cdadr(zv_pointer p);
zv_pointer zv_cddar(zv_pointer p);
zv_pointer zv_cdddr(zv_pointer p);
zv_pointer zv_caaaar(zv_pointer p);
zv_pointer zv_caaadr(zv_pointer p);
zv_pointer zv_caadar(zv_pointer p);
zv_pointer zv_caaddr(zv_pointer p);
zv_pointer zv_cadaar(zv_pointer p);
zv_pointer zv_cadadr(zv_pointer p);
zv_pointer zv_caddar(zv_pointer p);
zv_pointer zv_cadddr(zv_pointer p);
zv_pointer zv_cdaaar(zv_pointer p);
zv_pointer zv_cdaadr(zv_pointer p);
zv_pointer zv_cdadar(zv_pointer p);
zv_pointer zv_cdaddr(zv_pointer p);
zv_pointer zv_cddaar(zv_pointer p);
zv_pointer zv_cddadr(zv_pointer p);
zv_pointer zv_cdddar(zv_pointer p);
zv_pointer zv_cddddr(zv_pointer p);
/* Store q in the car (cdr) of p and return q. */
zv_pointer zv_set_car(zv_pointer p, zv_pointer q);
zv_pointer zv_set_cdr(zv_pointer p, zv_pointer q);

/* p is a pair or (). */
bool zv_is_list(zv_scheme *sc, zv_pointer p);
/* n for a proper list of n elements, -k for a dotted list of k pairs, 0 for
 * a circular list, () or a non-list. */
zv_int zv_list_length(zv_scheme *sc, zv_pointer a);
bool zv_is_proper_list(zv_scheme *sc, zv_pointer lst);
/* Every maker of a list below gives () for a length or count of 0 or less,
 * and raises out-of-range for one above (*zv* 'max-list-length), as
 * make-list does, before it allocates or reads a cell. */
/* A fresh list of the num_values cells that follow. */
zv_pointer zv_list(zv_scheme *sc, zv_int num_values, ...);
/* The same, with the cells followed by a NULL pointer: a NULL among them,
 * or none after them, raises wrong-number-of-args. */
zv_pointer zv_list_nl(zv_scheme *sc, zv_int num_values, ...);
/* A fresh list of len elements, each init. A length that memory cannot
 * hold raises out-of-memory. */
zv_pointer zv_make_list(zv_scheme *sc, zv_int len, zv_pointer init);

/* Permanent signature lists: the result type, then one entry per argument
 * (#t, #f, a non-keyword symbol or a list of them). The circular form
 * repeats the entries from cycle_point on for any number of arguments. The
 * length is checked as a list's above. */
zv_pointer zv_make_signature(zv_scheme *sc, zv_int len, ...);
zv_pointer zv_make_circular_signature(zv_scheme *sc, zv_int cycle_point, zv_int len, ...);

/* The element at position num of lst, or () when num is negative or the list
 * has no pair there. zv_list_set stores val there when that pair exists (no
 * immutability test) and returns val in every case. */
zv_pointer zv_list_ref(zv_scheme *sc, zv_pointer lst, zv_int num);
zv_pointer zv_list_set(zv_scheme *sc, zv_pointer lst, zv_int num, zv_pointer val);
/* The first element of the association list x whose car is eq? (equal?) to
 * obj, else #f; non-pair elements are skipped, circular lists give #f.
 * equal? may run an open object's method, which may raise. */
zv_pointer zv_assq(zv_scheme *sc, zv_pointer obj, zv_pointer x);
zv_pointer zv_assoc(zv_scheme *sc, zv_pointer obj, zv_pointer x);
/* The first tail of x whose car is eq? to obj, else #f; circular lists give #f. */
zv_pointer zv_memq(zv_scheme *sc, zv_pointer obj, zv_pointer x);
/* The same with equal? (which may raise, as for zv_assoc); x must not be
 * circular. */
zv_pointer zv_member(zv_scheme *sc, zv_pointer obj, zv_pointer x);

/* Whether sym occurs (by identity) in tree, outside quoted symbols and structure. */
bool zv_tree_memq(zv_scheme *sc, zv_pointer sym, zv_pointer tree);

/* Call f with the first k elements of args (zv_apply_k: args has at least k
 * elements) or with #<undefined> for each missing one (zv_apply_n_k).
 * Elements after the k-th are ignored; f's result is returned as is. */
zv_pointer zv_apply_1(zv_scheme *sc, zv_pointer args, zv_pointer (*f1)(zv_pointer a1));
zv_pointer zv_apply_2(zv_scheme *sc, zv_pointer args, zv_pointer (*f2)(zv_pointer a1, zv_pointer a2));
zv_pointer zv_apply_3(zv_scheme *sc, zv_pointer args,
                      zv_pointer (*f3)(zv_pointer a1, zv_pointer a2, zv_pointer a3));
zv_pointer zv_apply_4(zv_scheme *sc, zv_pointer args,
                      zv_pointer (*f4)(zv_pointer a1, zv_pointer a2, zv_pointer a3, zv_pointer a4));
zv_pointer zv_apply_5(zv_scheme *sc, zv_pointer args,
                      zv_pointer (*f5)(zv_pointer a1, zv_pointer a2, zv_pointer a3, zv_pointer a4,
                                       zv_pointer a5));
zv_pointer zv_apply_6(zv_scheme *sc, zv_pointer args,
                      zv_pointer (*f6)(zv_pointer a1, zv_pointer a2, zv_pointer a3, zv_pointer a4,
                                       zv_pointer a5, zv_pointer a6));
zv_pointer zv_apply_7(zv_scheme *sc, zv_pointer args,
                      zv_pointer (*f7)(zv_pointer a1, zv_pointer a2, zv_pointer a3, zv_pointer a4,
                                       zv_pointer a5, zv_pointer a6, zv_pointer a7));
zv_pointer zv_apply_8(zv_scheme *sc, zv_pointer args,
                      zv_pointer (*f8)(zv_pointer a1, zv_pointer a2, zv_pointer a3, zv_pointer a4,
                                       zv_pointer a5, zv_pointer a6, zv_pointer a7, zv_pointer a8));
zv_pointer zv_apply_9(zv_scheme *sc, zv_pointer args,
                      zv_pointer (*f9)(zv_pointer a1, zv_pointer a2, zv_pointer a3, zv_pointer a4,
                                       zv_pointer a5, zv_pointer a6, zv_pointer a7, zv_pointer a8,
                                       zv_pointer a9));
zv_pointer zv_apply_n_1(zv_scheme *sc, zv_pointer args, zv_pointer (*f1)(zv_pointer a1));
zv_pointer zv_apply_n_2(zv_scheme *sc, zv_pointer args, zv_pointer (*f2)(zv_pointer a1, zv_pointer a2));
zv_pointer zv_apply_n_3(zv_scheme *sc, zv_pointer args,
                        zv_pointer (*f3)(zv_pointer a1, zv_pointer a2, zv_pointer a3));
zv_pointer zv_apply_n_4(zv_scheme *sc, zv_pointer args,
                        zv_pointer (*f4)(zv_pointer a1, zv_pointer a2, zv_pointer a3, zv_pointer a4));
zv_pointer zv_apply_n_5(zv_scheme *sc, zv_pointer args,
                        zv_pointer (*f5)(zv_pointer a1, zv_pointer a2, zv_pointer a3, zv_pointer a4,
                                         zv_pointer a5));
zv_pointer zv_apply_n_6(zv_scheme *sc, zv_pointer args,
                        zv_pointer (*f6)(zv_pointer a1, zv_pointer a2, zv_pointer a3, zv_pointer a4,
                                         zv_pointer a5, zv_pointer a6));
zv_pointer zv_apply_n_7(zv_scheme *sc, zv_pointer args,
                        zv_pointer (*f7)(zv_pointer a1, zv_pointer a2, zv_pointer a3, zv_pointer a4,
                                         zv_pointer a5, zv_pointer a6, zv_pointer a7));
zv_pointer zv_apply_n_8(zv_scheme *sc, zv_pointer args,
                        zv_pointer (*f8)(zv_pointer a1, zv_pointer a2, zv_pointer a3, zv_pointer a4,
                                         zv_pointer a5, zv_pointer a6, zv_pointer a7, zv_pointer a8));
zv_pointer zv_apply_n_9(zv_scheme *sc, zv_pointer args,
                        zv_pointer (*f9)(zv_pointer a1, zv_pointer a2, zv_pointer a3, zv_pointer a4,
                                         zv_pointer a5, zv_pointer a6, zv_pointer a7, zv_pointer a8,
                                         zv_pointer a9));

/* ---- numbers ---- */

zv_pointer zv_make_integer(zv_scheme *sc, zv_int n);
zv_pointer zv_make_real(zv_scheme *sc, zv_double x);
zv_pointer zv_make_mutable_real(zv_scheme *sc, zv_double x);
/* a/b in lowest terms; raises division-by-zero for b 0. */
zv_pointer zv_make_ratio(zv_scheme *sc, zv_int a, zv_int b);
zv_pointer zv_make_complex(zv_scheme *sc, zv_double re, zv_double im);
zv_int zv_integer(zv_pointer p);
zv_double zv_real(zv_pointer p);
zv_int zv_numerator(zv_pointer x);
zv_int zv_denominator(zv_pointer x);
zv_double zv_real_part(zv_pointer p);
zv_double zv_imag_part(zv_pointer p);
/* x's value: zv_number_to_integer raises wrong-type-arg (naming caller,
 * or the function) for anything but an integer, zv_number_to_real for
 * anything but an integer, ratio or real. On an error: 0, 0.0. */
zv_int zv_number_to_integer(zv_scheme *sc, zv_pointer x);
zv_int zv_number_to_integer_with_caller(zv_scheme *sc, zv_pointer x, const char *caller);
zv_double zv_number_to_real(zv_scheme *sc, zv_pointer x);
zv_double zv_number_to_real_with_caller(zv_scheme *sc, zv_pointer x, const char *caller);
bool zv_is_number(zv_pointer p);
bool zv_is_integer(zv_pointer p);
bool zv_is_rational(zv_pointer p);
bool zv_is_ratio(zv_pointer p);
bool zv_is_real(zv_pointer p);
bool zv_is_complex(zv_pointer p);
bool zv_is_bignum(zv_pointer p);
zv_double zv_round(zv_double x);
zv_pointer zv_rationalize(zv_scheme *sc, zv_double x, zv_double error);
/* The number's text in radix 2..16, in memory from malloc that the caller frees. */
char *zv_number_to_string(zv_scheme *sc, zv_pointer obj, zv_int radix);

/* Random numbers: one generator step on state (the default state when
 * state is null), a double in [0, 1). */
zv_double zv_random(zv_scheme *sc, zv_pointer state);
/* The bodies of random-state and random-state->list (args: their
 * arguments), raising their errors. */
zv_pointer zv_random_state(zv_scheme *sc, zv_pointer args);
zv_pointer zv_random_state_to_list(zv_scheme *sc, zv_pointer args);
bool zv_is_random_state(zv_pointer p);
/* Makes a new state from the two words, unchecked, and makes it the default. */
void zv_set_default_random_state(zv_scheme *sc, zv_int seed, zv_int carry);

/* ---- characters and strings ---- */

bool zv_is_string(zv_pointer p);
/* The text and byte count of string p (p is not checked). */
const char *zv_string(zv_pointer p);
zv_int zv_string_length(zv_pointer p);
/* A new string holding a copy of str up to its first NUL; NULL gives the
 * shared empty string. */
zv_pointer zv_make_string(zv_scheme *sc, const char *str);
/* A new string holding a copy of len bytes of str, NULs included. Raises
 * out-of-range for a negative len, a positive one with a NULL str, or one
 * above (*zv* 'max-string-length) as make-string does (before str is
 * read), and out-of-memory for a len memory cannot hold. */
zv_pointer zv_make_string_with_length(zv_scheme *sc, const char *str, zv_int len);
/* A temporary string showing str without copying it: valid until 8 more
 * temporaries have been made, and only while str lives. */
zv_pointer zv_make_string_wrapper(zv_scheme *sc, const char *str);
/* An immutable string holding a copy of str that lives as long as the
 * interpreter; NULL gives the shared empty string. */
zv_pointer zv_make_permanent_string(zv_scheme *sc, const char *str);
/* The shared cell of the character with byte value c; never allocates. */
zv_pointer zv_make_character(zv_scheme *sc, uint8_t c);
bool zv_is_character(zv_pointer p);
/* The byte of character p (p is not checked). */
uint8_t zv_character(zv_pointer p);

/* ---- ports, printer and format ---- */

/* What an input function port's callback is asked for. */
typedef enum {
  ZV_READ,          /* one datum */
  ZV_READ_CHAR,     /* a character, or #<eof> */
  ZV_READ_LINE,     /* a line (a string), or #<eof> */
  ZV_PEEK_CHAR,     /* the next character without consuming it */
  ZV_IS_CHAR_READY, /* #f when no character is ready */
  ZV_NUM_READ_CHOICES
} zv_read_t;

/* Opening ports. A failed file open raises io-error. An input string port
 * reads text in place: it must stay valid and unchanged while the port is
 * used (NULL gives an empty port). */
zv_pointer zv_open_input_file(zv_scheme *sc, const char *name, const char *mode);
zv_pointer zv_open_output_file(zv_scheme *sc, const char *name, const char *mode);
zv_pointer zv_open_input_string(zv_scheme *sc, const char *text);
zv_pointer zv_open_output_string(zv_scheme *sc);
/* Function ports: every read or write of the port calls the callback. */
zv_pointer zv_open_input_function(zv_scheme *sc,
                                  zv_pointer (*function)(zv_scheme *sc, zv_read_t request, zv_pointer port));
zv_pointer zv_open_output_function(zv_scheme *sc, void (*function)(zv_scheme *sc, uint8_t c, zv_pointer port));
/* The text written so far to an output string port: NUL-terminated, inside
 * the port's buffer (valid until the port is written to, cleared, closed or
 * collected); zv_output_string returns a new string holding a copy. On an
 * error (no room for the NUL): "". */
const char *zv_get_output_string(zv_scheme *sc, zv_pointer port);
zv_pointer zv_output_string(zv_scheme *sc, zv_pointer port);
/* Closing: zv_close_output_port leaves #f and the standard ports alone. */
void zv_close_input_port(zv_scheme *sc, zv_pointer port);
void zv_close_output_port(zv_scheme *sc, zv_pointer port);
/* Writes an open output file port's buffered bytes and flushes its stream;
 * false whenever the bytes did not reach the file: the stream took fewer
 * than were buffered, or its own flush failed (a full device, say). True
 * for anything else. */
bool zv_flush_output_port(zv_scheme *sc, zv_pointer port);

/* The current ports; each setter stores its port unchecked and returns the
 * previous one. An output port of #f discards output, but an error port of
 * #f only silences warnings: an error's report then goes to the standard
 * error stream, which stays the error port from then on (as after a report
 * that found the error port closed). */
zv_pointer zv_current_input_port(zv_scheme *sc);
zv_pointer zv_set_current_input_port(zv_scheme *sc, zv_pointer port);
zv_pointer zv_current_output_port(zv_scheme *sc);
zv_pointer zv_set_current_output_port(zv_scheme *sc, zv_pointer port);
zv_pointer zv_current_error_port(zv_scheme *sc);
zv_pointer zv_set_current_error_port(zv_scheme *sc, zv_pointer port);

/* Port queries: open or closed ports; the file name of an open port (NULL
 * when it has none, or for anything else); an input port's line number
 * (wrong-type-arg for anything else; on an error: 0). */
bool zv_is_input_port(zv_scheme *sc, zv_pointer p);
bool zv_is_output_port(zv_scheme *sc, zv_pointer p);
zv_int zv_port_line_number(zv_scheme *sc, zv_pointer p);
const char *zv_port_filename(zv_scheme *sc, zv_pointer x);

/* Character input and output; the port and character are not checked.
 * The readers return #<eof> at the end of the port. A closed port, or a
 * function port's callback, raises. */
zv_pointer zv_read_char(zv_scheme *sc, zv_pointer port);
zv_pointer zv_peek_char(zv_scheme *sc, zv_pointer port);
zv_pointer zv_write_char(zv_scheme *sc, zv_pointer c, zv_pointer port);

/* The printer. A port of #f writes nothing; any other port must be an open
 * output port (else wrong-type-arg). write gives the machine form (strings
 * quoted, characters as #\a), display the human form; both return obj. An
 * open object's printing method may raise, here and in zv_object_to_string
 * and zv_object_to_c_string. */
zv_pointer zv_write(zv_scheme *sc, zv_pointer obj, zv_pointer port);
zv_pointer zv_display(zv_scheme *sc, zv_pointer obj, zv_pointer port);
void zv_newline(zv_scheme *sc, zv_pointer port);
/* obj's write form (use_write true) or display form as a new string. */
zv_pointer zv_object_to_string(zv_scheme *sc, zv_pointer obj, bool use_write);
/* obj's write form in memory from malloc (the caller frees it), or NULL
 * when the form is empty. On an error: NULL. */
char *zv_object_to_c_string(zv_scheme *sc, zv_pointer obj);
/* format with the argument list (out str . args): the text of the result
 * string (valid while that string is reachable), or NULL when the result is
 * not a string (out is an output port). Raises format's errors; on an
 * error: NULL. */
const char *zv_format(zv_scheme *sc, zv_pointer args);

/* ---- equality and sequences ---- */

/* eq?: the same cell (the two unspecified objects count as one). */
bool zv_is_eq(zv_pointer obj1, zv_pointer obj2);
/* eqv?: eq?, or two numbers of the same kind and value (a NaN is never eqv?). */
bool zv_is_eqv(zv_scheme *sc, zv_pointer a, zv_pointer b);
/* equal?: structural equality with exact numbers, safe on cyclic data; open
 * objects' equal? methods may raise. On an error: false. */
bool zv_is_equal(zv_scheme *sc, zv_pointer x, zv_pointer y);
/* equivalent?: as equal?, but numbers compare by value within
 * (*zv* 'equivalent-float-epsilon), and open objects may decide (their
 * methods may raise). On an error: false. */
bool zv_is_equivalent(zv_scheme *sc, zv_pointer x, zv_pointer y);

/* A new iterator over e, or the one e's make-iterator method returns;
 * raises wrong-type-arg for what cannot be iterated. */
zv_pointer zv_make_iterator(zv_scheme *sc, zv_pointer e);
/* The next element or #<eof>: the iterator's step function, unchecked (a
 * procedure's or a C type's step may raise). */
zv_pointer zv_iterate(zv_scheme *sc, zv_pointer iter);
bool zv_is_iterator(zv_pointer obj);
/* True once the iterator has reached its end; raises wrong-type-arg for a
 * non-iterator. On an error: false. */
bool zv_iterator_is_at_end(zv_scheme *sc, zv_pointer obj);
/* A new reversed list of the list a (pairs only; () for ()). */
zv_pointer zv_reverse(zv_scheme *sc, zv_pointer a);
/* (fill! obj val [start [end]]) with args that list; the value, or what a
 * method or C type's fill returns. Raises fill!'s errors (an immutable or
 * non-sequence obj, a value the kind cannot hold). */
zv_pointer zv_fill(zv_scheme *sc, zv_pointer args);
/* (append a b): a's pairs copied, b shared; raises wrong-type-arg when a
 * is not a proper list. */
zv_pointer zv_append(zv_scheme *sc, zv_pointer a, zv_pointer b);

/* ---- vectors ---- */

/* True for the four vector kinds, or for one kind only. */
bool zv_is_vector(zv_pointer p);
bool zv_is_int_vector(zv_pointer p);
bool zv_is_float_vector(zv_pointer p);
bool zv_is_byte_vector(zv_pointer p);
/* The element count (the product of the dimensions); vec must be a vector. */
zv_int zv_vector_length(zv_pointer vec);

/* A normal vector of len (); a negative length or one above
 * (*zv* 'max-vector-length) raises the make-vector errors. */
zv_pointer zv_make_vector(zv_scheme *sc, zv_int len);
/* A normal vector with every element fill; len is checked as by
 * zv_make_vector. */
zv_pointer zv_make_and_fill_vector(zv_scheme *sc, zv_int len, zv_pointer fill);
/* Vectors of each kind filled with (), 0, 0.0 or 0; with dims (rank sizes
 * whose product is len) the vector has that shape. len is checked as by
 * zv_make_vector, and with dims a rank above (*zv* 'max-vector-dimensions)
 * raises out-of-range, as make-vector refuses that many dimensions. */
zv_pointer zv_make_normal_vector(zv_scheme *sc, zv_int len, zv_int rank, zv_int *dims);
zv_pointer zv_make_int_vector(zv_scheme *sc, zv_int len, zv_int rank, zv_int *dims);
zv_pointer zv_make_float_vector(zv_scheme *sc, zv_int len, zv_int rank, zv_int *dims);
zv_pointer zv_make_byte_vector(zv_scheme *sc, zv_int len, zv_int rank, zv_int *dims);
/* A float-vector over the host's array of len doubles (not copied); the
 * collector frees it with free() when the vector dies only if free_data.
 * len and rank are checked as by zv_make_float_vector; on an error nothing
 * is made, and the array stays the host's. */
zv_pointer zv_make_float_vector_wrapper(zv_scheme *sc, zv_int len, zv_double *data, zv_int rank, zv_int *dims,
                                        bool free_data);

/* The element at index (0 <= index; an index not below the length raises
 * out-of-range), as a cell: a new or shared one for the typed kinds. */
zv_pointer zv_vector_ref(zv_scheme *sc, zv_pointer vec, zv_int index);
/* Stores a at index with the same bound check, through the vector's typer or
 * setter (typed kinds convert or refuse a); returns a. Immutability is not checked. */
zv_pointer zv_vector_set(zv_scheme *sc, zv_pointer vec, zv_int index, zv_pointer a);
/* The element storage of each kind. */
zv_pointer *zv_vector_elements(zv_pointer vec);
zv_int *zv_int_vector_elements(zv_pointer vec);
zv_double *zv_float_vector_elements(zv_pointer vec);
uint8_t *zv_byte_vector_elements(zv_pointer vec);
/* Unchecked element access of the typed kinds (0 <= index < length). */
zv_int zv_int_vector_ref(zv_pointer vec, zv_int index);
zv_int zv_int_vector_set(zv_pointer vec, zv_int index, zv_int value);
zv_double zv_float_vector_ref(zv_pointer vec, zv_int index);
zv_double zv_float_vector_set(zv_pointer vec, zv_int index, zv_double value);
uint8_t zv_byte_vector_ref(zv_pointer vec, zv_int index);
uint8_t zv_byte_vector_set(zv_pointer vec, zv_int index, uint8_t value);

/* Sets every element to a (the typed kinds check and convert a, raising
 * wrong-type-arg; on an error the vector is unchanged). */
void zv_vector_fill(zv_scheme *sc, zv_pointer vec, zv_pointer a);
/* A new vector of the same kind, shape and element typer; NULL for a non-vector. */
zv_pointer zv_vector_copy(zv_scheme *sc, zv_pointer vect);
/* A new list of the elements in order (integer or real cells for the typed kinds). */
zv_pointer zv_vector_to_list(zv_scheme *sc, zv_pointer vect);

/* Shapes: the number of dimensions (1 for a plain vector); the sizes or the
 * strides written into out (at most capacity), returning the rank; one size. */
zv_int zv_vector_rank(zv_pointer vect);
zv_int zv_vector_dimensions(zv_pointer vect, zv_int *out, zv_int capacity);
zv_int zv_vector_dimension(zv_pointer vect, zv_int dim);
zv_int zv_vector_offsets(zv_pointer vect, zv_int *out, zv_int capacity);
/* The element at count indices (zv_int arguments); count must equal the
 * rank (else wrong-number-of-args), and an index outside its dimension
 * raises out-of-range (a single index is not checked: keep it below the
 * length). The setter stores value there and returns it. */
zv_pointer zv_vector_ref_n(zv_scheme *sc, zv_pointer vect, zv_int count, ...);
zv_pointer zv_vector_set_n(zv_scheme *sc, zv_pointer vect, zv_pointer value, zv_int count, ...);
/* A new list of the count cells of array; count is checked as a list's
 * length (zv_list). */
zv_pointer zv_array_to_list(zv_scheme *sc, zv_int count, zv_pointer *array);
/* True for a vector that shares another vector's elements. */
bool zv_is_subvector(zv_pointer g);

/* ---- hash tables ---- */

/* A new empty table comparing keys with equal?, with at least size buckets
 * (a power of two, at least 2). A size of 2^32 or more, or one above
 * (*zv* 'max-vector-length), raises out-of-range as make-hash-table does;
 * a table memory cannot hold raises memory-error. */
zv_pointer zv_make_hash_table(zv_scheme *sc, zv_int size);
bool zv_is_hash_table(zv_pointer p);
/* The value stored under key, or #f. table must be a hash table; its own
 * equality or hash function may raise. */
zv_pointer zv_hash_table_ref(zv_scheme *sc, zv_pointer table, zv_pointer key);
/* Stores value under key (#f removes the key) and returns value. table must
 * be a hash table; a key its fixed key function refuses, or a typed table's
 * typer refusal, raises wrong-type-arg and stores nothing. */
zv_pointer zv_hash_table_set(zv_scheme *sc, zv_pointer table, zv_pointer key, zv_pointer value);
/* The hash code that equal? tables give obj (objects that are equal? have
 * equal codes); eqfunc is ignored. */
zv_int zv_hash_code(zv_scheme *sc, zv_pointer obj, zv_pointer eqfunc);

/* ---- reading and loading ---- */

/* The next datum of an input port, or #<eof> at its end. */
zv_pointer zv_read(zv_scheme *sc, zv_pointer port);
/* Reads and evaluates every form of a file, found as named, with a leading
 * ~/ expanded, or along *load-path*; the value of its last form. NULL when
 * the file is not found or is a directory (nothing is reported). The let e
 * (() or the rootlet: the top level) receives the file's definitions. */
zv_pointer zv_load(zv_scheme *sc, const char *filename);
zv_pointer zv_load_with_environment(zv_scheme *sc, const char *filename, zv_pointer e);
/* The same for the bytes of content, which must have a NUL at content[bytes]
 * (else bad-data) and stay unchanged until the call returns. */
zv_pointer zv_load_c_string(zv_scheme *sc, const char *content, zv_int bytes);
zv_pointer zv_load_c_string_with_environment(zv_scheme *sc, const char *content, zv_int bytes, zv_pointer e);
/* *load-path* as seen from the current let; zv_add_to_load_path puts dir in
 * front of it and returns the new list. */
zv_pointer zv_load_path(zv_scheme *sc);
zv_pointer zv_add_to_load_path(zv_scheme *sc, const char *dir);
/* Autoload: an unbound reference to symbol loads file_or_function (a file
 * name string, or a function called with the current let); the value is
 * stored in the autoload table and returned. */
zv_pointer zv_autoload(zv_scheme *sc, zv_pointer symbol, zv_pointer file_or_function);
/* Registers a table of size (symbol name, file name) pairs, sorted by symbol
 * name, as names[2i] and names[2i + 1]; the table is not copied. */
void zv_autoload_set_names(zv_scheme *sc, const char **names, zv_int size);
/* Adds the feature's symbol to *features*; zv_is_provided tells whether it
 * is in the *features* seen from the current let. */
void zv_provide(zv_scheme *sc, const char *feature);
bool zv_is_provided(zv_scheme *sc, const char *feature);

/* ---- errors and evaluation ---- */

/* Raises an error of the given type (normally a symbol) with info (a list of
 * a format control string and its arguments). Does not return while a C
 * entry holds a jump point. */
zv_pointer zv_error(zv_scheme *sc, zv_pointer type, zv_pointer info);
/* How many errors were reported so far: errors that nothing caught and no
 * *error-hook* function took. A host compares the count around a call to
 * learn whether the call ended in such an error, which text on the error
 * port cannot tell from warnings and other output. */
zv_int zv_reported_errors(zv_scheme *sc);
/* How many errors nothing caught so far, whether reported or taken by an
 * *error-hook* function: a call that raised one has no value to show. */
zv_int zv_uncaught_errors(zv_scheme *sc);
/* Writes a printf-style warning, cut to len - 1 bytes, unless warnings are
 * muffled; it takes no more memory than the text needs, whatever len is.
 * Never raises. */
void zv_warn(zv_scheme *sc, zv_int len, const char *ctrl, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 3, 4)))
#endif
    ;
/* wrong-type-arg: caller's arg_n-th argument (arg_n 0 or less: no position)
 * arg is not what descr describes. */
zv_pointer zv_wrong_type_arg_error(zv_scheme *sc, const char *caller, zv_int arg_n, zv_pointer arg,
                                   const char *descr);
/* out-of-range: caller's arg_n-th argument arg, with the reason descr. */
zv_pointer zv_out_of_range_error(zv_scheme *sc, const char *caller, zv_int arg_n, zv_pointer arg,
                                 const char *descr);
/* wrong-number-of-args naming caller and the arguments it got. The caller
 * text is shown as it is; its first ~S or ~A stands for args (without one,
 * args follow the text). */
zv_pointer zv_wrong_number_of_args_error(zv_scheme *sc, const char *caller, zv_pointer args);

/* Running code. Each entry runs the evaluator and returns its value. An
 * error that nothing catches unwinds to the innermost entry that holds a
 * jump point and on to the outermost one, which returns the error's type:
 * so too when *error-hook* functions took it in place of the report. An
 * entry nested in an evaluation (called by a C function or a begin hook)
 * does not return then, and the C code after it does not run. */
/* code evaluated in e; the rootlet, () or any non-let mean top level. */
zv_pointer zv_eval(zv_scheme *sc, zv_pointer code, zv_pointer e);
/* Whether p, a value that an entry returned, stands for several values: the
 * list of them, as (values 1 2) gives (1 2). Outside any evaluation every
 * entry that runs Scheme code (zv_eval, zv_eval_c_string, zv_call,
 * zv_apply_function, zv_load, zv_load_c_string, zv_dynamic_wind,
 * zv_call_with_catch, and an entry such as zv_append whose work runs an
 * open object's method) gives several values as a fresh plain list, which
 * kept in other data is an ordinary list. Known for the value of the last
 * such entry that no other entry ran. */
bool zv_is_multiple_value(zv_scheme *sc, zv_pointer p);
/* The value of the first form of str (the rest is ignored); a read error
 * returns the error's type without evaluating anything. */
zv_pointer zv_eval_c_string(zv_scheme *sc, const char *str);
zv_pointer zv_eval_c_string_with_environment(zv_scheme *sc, const char *str, zv_pointer e);
/* func applied to the proper list args; a C function's argument count is
 * checked before it is called. */
zv_pointer zv_call(zv_scheme *sc, zv_pointer func, zv_pointer args);
/* Calls init, then body, then finish (init and finish may be #f); finish
 * runs however body is left. Returns body's value. */
zv_pointer zv_dynamic_wind(zv_scheme *sc, zv_pointer init, zv_pointer body, zv_pointer finish);
/* A continuation of the current evaluation. One taken while no evaluation
 * runs has none to resume: calling it raises baffled!. */
zv_pointer zv_make_continuation(zv_scheme *sc);
/* As zv_call; an error report names caller, file and line. */
zv_pointer zv_call_with_location(zv_scheme *sc, zv_pointer func, zv_pointer args, const char *caller,
                                 const char *file, zv_int line);
/* body called with no arguments; an error whose type tag matches (#t: any)
 * is given to error_handler as (type info), and its value returned. */
zv_pointer zv_call_with_catch(zv_scheme *sc, zv_pointer tag, zv_pointer body, zv_pointer error_handler);
/* As zv_call, on the jump point of the entry that is running (its own when
 * none is); zv_apply_function_star fills a C function*'s keyword and
 * default arguments first (a bad keyword or too many arguments raises). */
zv_pointer zv_apply_function(zv_scheme *sc, zv_pointer fnc, zv_pointer args);
zv_pointer zv_apply_function_star(zv_scheme *sc, zv_pointer fnc, zv_pointer args);
/* A hook called before each form of a body but its first (and before the
 * first of a begin form's first run), before the body of a closure call
 * whose body is one form, and before the body of each pass of a do loop
 * whose body has at most one form: so every loop calls it at least once per
 * pass, and sees a hook set while it runs from its next pass on. Setting
 * *stop abandons the evaluation: the outermost entry returns the symbol
 * begin-hook-interrupt, and the owlet's error-code, error-data and outlet
 * give the body about to run, the value of the form finished before it
 * (#<unspecified> before a call's body, #f before a pass's) and its let. */
void (*zv_begin_hook(zv_scheme *sc))(zv_scheme *sc, bool *stop);
void zv_set_begin_hook(zv_scheme *sc, void (*hook)(zv_scheme *sc, bool *stop));
/* Abandons the evaluation in progress: no jump point, an empty stack. */
void zv_quit(zv_scheme *sc);
/* The symbol of obj's type predicate (pair?, let?, ...), or #f. */
zv_pointer zv_type_of(zv_scheme *sc, zv_pointer obj);

/* Stack traces and the history of evaluated code; the trace prints the
 * values it notes (an open object's printing method may raise). */
zv_pointer zv_stacktrace(zv_scheme *sc);
/* Records entry as the newest expression of the history; returns it. */
zv_pointer zv_add_to_history(zv_scheme *sc, zv_pointer entry);
/* The current place of the history ring: the newest entry, then the older
 * ones from the oldest on; () where nothing was recorded yet. */
zv_pointer zv_history(zv_scheme *sc);
bool zv_history_enabled(zv_scheme *sc);
/* Switches recording on or off; returns whether it was on. */
bool zv_set_history_enabled(zv_scheme *sc, bool enabled);

/* ---- procedures ---- */
/* x's documentation (a symbol stands for its help text or its value), or null. */
const char *zv_documentation(zv_scheme *sc, zv_pointer x);
/* Gives sym a copy of new_doc as its help text; returns new_doc (null for a keyword). */
const char *zv_set_documentation(zv_scheme *sc, zv_pointer sym, const char *new_doc);
/* The text `help` shows for obj, or null. */
const char *zv_help(zv_scheme *sc, zv_pointer obj);
/* The value of (signature func); a signature method may raise. */
zv_pointer zv_signature(zv_scheme *sc, zv_pointer func);

/* C functions. f receives the list of its arguments. The name is kept, not
 * copied, so it must outlive the function; doc (may be NULL) is copied.
 * rest_arg: any number of further arguments. The safe and typed forms mark
 * the function safe; a signature (may be NULL) is stored as given. */
zv_pointer zv_make_function(zv_scheme *sc, const char *name, zv_function f, zv_int required_args,
                            zv_int optional_args, bool rest_arg, const char *doc);
zv_pointer zv_make_safe_function(zv_scheme *sc, const char *name, zv_function f, zv_int required_args,
                                 zv_int optional_args, bool rest_arg, const char *doc);
zv_pointer zv_make_typed_function(zv_scheme *sc, const char *name, zv_function f, zv_int required_args,
                                  zv_int optional_args, bool rest_arg, const char *doc, zv_pointer signature);
/* The same, bound at top level; each returns the name's symbol, and raises
 * immutable-error for a new name while the rootlet is immutable. */
zv_pointer zv_define_function(zv_scheme *sc, const char *name, zv_function f, zv_int required_args,
                              zv_int optional_args, bool rest_arg, const char *doc);
zv_pointer zv_define_safe_function(zv_scheme *sc, const char *name, zv_function f, zv_int required_args,
                                   zv_int optional_args, bool rest_arg, const char *doc);
zv_pointer zv_define_typed_function(zv_scheme *sc, const char *name, zv_function f, zv_int required_args,
                                    zv_int optional_args, bool rest_arg, const char *doc, zv_pointer signature);
zv_pointer zv_define_unsafe_typed_function(zv_scheme *sc, const char *name, zv_function f, zv_int required_args,
                                           zv_int optional_args, bool rest_arg, const char *doc,
                                           zv_pointer signature);
zv_pointer zv_define_semisafe_typed_function(zv_scheme *sc, const char *name, zv_function f,
                                             zv_int required_args, zv_int optional_args, bool rest_arg,
                                             const char *doc, zv_pointer signature);
/* C macros: f receives the argument forms unevaluated and returns the form
 * to evaluate in their place. Returns the name's symbol (an error as for
 * zv_define_function). */
zv_pointer zv_define_macro(zv_scheme *sc, const char *name, zv_function f, zv_int required_args,
                           zv_int optional_args, bool rest_arg, const char *doc);

/* C functions with optional and keyword parameters. arglist is the parameter
 * text: white-space separated entries, each a name (default #f) or a list of
 * a name and its default, optionally ending with :allow-other-keys. Text
 * that does not read raises read-error; the definers raise as
 * zv_define_function does, and bind nothing on an error. */
zv_pointer zv_make_function_star(zv_scheme *sc, const char *name, zv_function fnc, const char *arglist,
                                 const char *doc);
zv_pointer zv_make_safe_function_star(zv_scheme *sc, const char *name, zv_function fnc, const char *arglist,
                                      const char *doc);
void zv_define_function_star(zv_scheme *sc, const char *name, zv_function fnc, const char *arglist,
                             const char *doc);
void zv_define_safe_function_star(zv_scheme *sc, const char *name, zv_function fnc, const char *arglist,
                                  const char *doc);
void zv_define_typed_function_star(zv_scheme *sc, const char *name, zv_function fnc, const char *arglist,
                                   const char *doc, zv_pointer signature);

/* An anonymous C function that the collector frees with its cell. */
zv_pointer zv_lambda(zv_scheme *sc, zv_function f, zv_int required_args, zv_int optional_args, bool rest_arg);

/* zv_is_function: a C function (not a C function* or C macro). zv_is_procedure:
 * what procedure? accepts. zv_is_macro: a macro, macro*, bacro, bacro* or C macro. */
bool zv_is_function(zv_pointer p);
bool zv_is_procedure(zv_pointer x);
bool zv_is_macro(zv_scheme *sc, zv_pointer x);
/* The expansion of a call of macro mac with the argument forms args; raises
 * wrong-type-arg for a non-macro, syntax-error for an improper args, and
 * whatever the macro's body raises. */
zv_pointer zv_macroexpand(zv_scheme *sc, zv_pointer mac, zv_pointer args);
/* The body, let and parameter list of a closure or macro; () for anything else. */
zv_pointer zv_closure_body(zv_scheme *sc, zv_pointer p);
zv_pointer zv_closure_let(zv_scheme *sc, zv_pointer p);
zv_pointer zv_closure_args(zv_scheme *sc, zv_pointer p);
/* The value of the name setter becomes the setter of the C function bound to the name getter. */
void zv_function_set_setter(zv_scheme *sc, const char *getter, const char *setter);
/* f takes base_f's function class, so call sites caching base_f accept f. */
void zv_function_set_class(zv_pointer f, zv_pointer base_f);

/* The let a closure or macro runs in (its funclet); the rootlet for anything else. */
zv_pointer zv_funclet(zv_scheme *sc, zv_pointer p);

/* ---- C types and C objects ----
 * zv_make_c_type registers a host type and returns its tag (0, 1, ...).
 * Methods (zv_function) receive a list whose car is the C object itself:
 * ref (obj arg ...), set (obj index value), length (obj) giving an integer
 * or #f, copy and fill the whole argument list of copy and fill!, reverse and
 * to_list (obj), to_string (obj #t) or (obj :readable), is_equal and
 * is_equivalent (obj1 obj2). gc_mark and gc_free are called with the object
 * cell itself in place of the list, and replace mark and free (which get
 * the host data). A null function restores the slot's default. The tag
 * given to the setters and constructors is not checked. */
zv_int zv_make_c_type(zv_scheme *sc, const char *name);
void zv_c_type_set_gc_free(zv_scheme *sc, zv_int tag, zv_function gc_free);
void zv_c_type_set_gc_mark(zv_scheme *sc, zv_int tag, zv_function gc_mark);
void zv_c_type_set_equal(zv_scheme *sc, zv_int tag, bool (*equal)(void *value1, void *value2));
void zv_c_type_set_is_equal(zv_scheme *sc, zv_int tag, zv_function is_equal);
void zv_c_type_set_is_equivalent(zv_scheme *sc, zv_int tag, zv_function is_equivalent);
void zv_c_type_set_copy(zv_scheme *sc, zv_int tag, zv_function copy);
void zv_c_type_set_fill(zv_scheme *sc, zv_int tag, zv_function fill);
void zv_c_type_set_reverse(zv_scheme *sc, zv_int tag, zv_function reverse);
void zv_c_type_set_to_list(zv_scheme *sc, zv_int tag, zv_function to_list);
void zv_c_type_set_to_string(zv_scheme *sc, zv_int tag, zv_function to_string);
void zv_c_type_set_length(zv_scheme *sc, zv_int tag, zv_function length);
void zv_c_type_set_free(zv_scheme *sc, zv_int tag, void (*free_value)(void *value));
void zv_c_type_set_mark(zv_scheme *sc, zv_int tag, void (*mark_value)(void *value));
void zv_c_type_set_set(zv_scheme *sc, zv_int tag, zv_function set);
/* A ref method of its own makes the type's objects made from now on applicable. */
void zv_c_type_set_ref(zv_scheme *sc, zv_int tag, zv_function ref);
/* Procedures (or NULL for #f) the float optimizer may call directly. */
void zv_c_type_set_getter(zv_scheme *sc, zv_int tag, zv_pointer getter);
void zv_c_type_set_setter(zv_scheme *sc, zv_int tag, zv_pointer setter);

/* A new C object holding value. The first two release value (gc_free, else
 * free) when the object is collected; _with_let gives it a let (the rootlet
 * stands for none); _without_gc never releases it. */
zv_pointer zv_make_c_object(zv_scheme *sc, zv_int type, void *value);
zv_pointer zv_make_c_object_with_let(zv_scheme *sc, zv_int type, void *value, zv_pointer let);
zv_pointer zv_make_c_object_without_gc(zv_scheme *sc, zv_int type, void *value);
bool zv_is_c_object(zv_pointer p);
/* The object's tag, or -1 for anything else. */
zv_int zv_c_object_type(zv_pointer obj);
/* The host data, unchecked; the _checked form gives NULL unless obj is a C object of that tag. */
void *zv_c_object_value(zv_pointer obj);
void *zv_c_object_value_checked(zv_pointer obj, zv_int type);
/* The object's let or (), unchecked. */
zv_pointer zv_c_object_let(zv_pointer obj);
/* Gives obj the let e (() for the rootlet); does nothing when obj is
 * immutable or not a C object or e is not a let. Returns e. */
zv_pointer zv_c_object_set_let(zv_scheme *sc, zv_pointer obj, zv_pointer e);

/* ---- setters and dilambdas ---- */

/* (setter obj) seen from the current let, raising setter's errors. */
zv_pointer zv_setter(zv_scheme *sc, zv_pointer obj);
/* Gives p (a symbol's global binding, or a procedure) the setter; returns
 * setter. Raises wrong-type-arg for a p or setter that (set! (setter p)
 * setter) refuses. */
zv_pointer zv_set_setter(zv_scheme *sc, zv_pointer p, zv_pointer setter);
/* A procedure or macro whose setter is a procedure. */
bool zv_is_dilambda(zv_pointer obj);
/* Defines name in envir (() for the top level) as a safe C function getter
 * whose setter is the C function setter, named "[set-name]"; returns the
 * getter, or #f when name is NULL. Raises as zv_define does. */
zv_pointer zv_dilambda_with_environment(zv_scheme *sc, zv_pointer envir, const char *name, zv_function getter,
                                        zv_int get_req_args, zv_int get_opt_args, zv_function setter,
                                        zv_int set_req_args, zv_int set_opt_args, const char *documentation);
zv_pointer zv_dilambda(zv_scheme *sc, const char *name, zv_function getter, zv_int get_req_args, zv_int get_opt_args,
                       zv_function setter, zv_int set_req_args, zv_int set_opt_args, const char *documentation);
/* zv_dilambda, then the signatures (each when not NULL). */
zv_pointer zv_typed_dilambda(zv_scheme *sc, const char *name, zv_function getter, zv_int get_req_args,
                             zv_int get_opt_args, zv_function setter, zv_int set_req_args, zv_int set_opt_args,
                             const char *documentation, zv_pointer get_sig, zv_pointer set_sig);
/* The function list of a hook made by make-hook, and its setter, which
 * ignores a non-list. Both raise wrong-type-arg for anything make-hook did
 * not make (on an error: the error's type). */
zv_pointer zv_hook_functions(zv_scheme *sc, zv_pointer hook);
zv_pointer zv_hook_set_functions(zv_scheme *sc, zv_pointer hook, zv_pointer functions);
/* (copy src), (copy src dest), (copy src dest start end): args is that
 * list; the body of copy, raising its errors. */
zv_pointer zv_copy(zv_scheme *sc, zv_pointer args);

/* (min . max) of the argument counts x accepts (max 536870912 for any
 * number), or #f when x is not applicable; and whether it accepts args. An
 * open C object's arity or aritable? method may raise; zv_is_aritable gives
 * false on an error. */
zv_pointer zv_arity(zv_scheme *sc, zv_pointer x);
bool zv_is_aritable(zv_scheme *sc, zv_pointer x, zv_int args);

/* ---- start-up and settings ---- */

/* A new, independent interpreter with every built-in registered; NULL only
 * when memory runs out. zv_free releases it and everything it owns. */
zv_scheme *zv_init(void);
void zv_free(zv_scheme *sc);
/* A read-eval-print loop on standard input and output; returns at end of input. */
void zv_repl(zv_scheme *sc);
/* Copies "gdb.txt" of the current directory to standard output, naming each
 * cell pointer written after an "="; "" when done or when there is no file,
 * " oops " when the file could not be read whole. */
const char *zv_decode_bt(zv_scheme *sc);

/* The *zv* field that sym (a symbol or keyword) names; #<undefined> when it
 * names none. zv_let_field_set writes it as (set! (*zv* 'sym) v) would,
 * raising the same errors, and returns the write's result. */
zv_pointer zv_let_field_ref(zv_scheme *sc, zv_pointer sym);
zv_pointer zv_let_field_set(zv_scheme *sc, zv_pointer sym, zv_pointer new_value);

/* ---- typed implementations ----
 * A C function may carry implementations on unboxed arguments beside its
 * generic entry, one per kind: the result letter (d zv_double, i zv_int,
 * b bool, p zv_pointer), then one letter per argument (d zv_double, i zv_int,
 * p zv_pointer, v a C object's data pointer; 7 the interpreter). Kinds whose
 * result is a cell also take the interpreter first. Set them on the function
 * object that zv_make_function and its kin return, or on the value that
 * zv_define_function and its kin bind (they return the name); a later
 * setting of a kind replaces the earlier one for the compiles that follow. A getter gives NULL
 * for a kind never set, or when f is not a C function. A setter given an f
 * that is not a C function (or NULL) registers nothing and writes a warning. */

typedef zv_double (*zv_d_t)(void);
typedef zv_double (*zv_d_d_t)(zv_double x);
typedef zv_double (*zv_d_dd_t)(zv_double x1, zv_double x2);
typedef zv_double (*zv_d_ddd_t)(zv_double x1, zv_double x2, zv_double x3);
typedef zv_double (*zv_d_dddd_t)(zv_double x1, zv_double x2, zv_double x3, zv_double x4);
typedef zv_double (*zv_d_v_t)(void *v);
typedef zv_double (*zv_d_vd_t)(void *v, zv_double d);
typedef zv_double (*zv_d_vdd_t)(void *v, zv_double x1, zv_double x2);
typedef zv_double (*zv_d_vid_t)(void *v, zv_int i, zv_double d);
typedef zv_double (*zv_d_p_t)(zv_pointer p);
typedef zv_double (*zv_d_pd_t)(zv_pointer v, zv_double x);
typedef zv_double (*zv_d_7pi_t)(zv_scheme *sc, zv_pointer v, zv_int i);
typedef zv_double (*zv_d_7pid_t)(zv_scheme *sc, zv_pointer v, zv_int i, zv_double d);
typedef zv_double (*zv_d_id_t)(zv_int i, zv_double d);
typedef zv_double (*zv_d_ip_t)(zv_int i, zv_pointer p);
typedef zv_int (*zv_i_i_t)(zv_int x);
typedef zv_int (*zv_i_7d_t)(zv_scheme *sc, zv_double x);
typedef zv_int (*zv_i_ii_t)(zv_int i1, zv_int i2);
typedef zv_int (*zv_i_7p_t)(zv_scheme *sc, zv_pointer p);
typedef bool (*zv_b_p_t)(zv_pointer p);
typedef zv_pointer (*zv_p_d_t)(zv_scheme *sc, zv_double x);
typedef zv_pointer (*zv_p_p_t)(zv_scheme *sc, zv_pointer p);
typedef zv_pointer (*zv_p_pp_t)(zv_scheme *sc, zv_pointer p1, zv_pointer p2);
typedef zv_pointer (*zv_p_ppp_t)(zv_scheme *sc, zv_pointer p1, zv_pointer p2, zv_pointer p3);

void zv_set_d_function(zv_scheme *sc, zv_pointer f, zv_d_t df);
zv_d_t zv_d_function(zv_pointer f);
void zv_set_d_d_function(zv_scheme *sc, zv_pointer f, zv_d_d_t df);
zv_d_d_t zv_d_d_function(zv_pointer f);
void zv_set_d_dd_function(zv_scheme *sc, zv_pointer f, zv_d_dd_t df);
zv_d_dd_t zv_d_dd_function(zv_pointer f);
void zv_set_d_ddd_function(zv_scheme *sc, zv_pointer f, zv_d_ddd_t df);
zv_d_ddd_t zv_d_ddd_function(zv_pointer f);
void zv_set_d_dddd_function(zv_scheme *sc, zv_pointer f, zv_d_dddd_t df);
zv_d_dddd_t zv_d_dddd_function(zv_pointer f);
void zv_set_d_v_function(zv_scheme *sc, zv_pointer f, zv_d_v_t df);
zv_d_v_t zv_d_v_function(zv_pointer f);
void zv_set_d_vd_function(zv_scheme *sc, zv_pointer f, zv_d_vd_t df);
zv_d_vd_t zv_d_vd_function(zv_pointer f);
void zv_set_d_vdd_function(zv_scheme *sc, zv_pointer f, zv_d_vdd_t df);
zv_d_vdd_t zv_d_vdd_function(zv_pointer f);
void zv_set_d_vid_function(zv_scheme *sc, zv_pointer f, zv_d_vid_t df);
zv_d_vid_t zv_d_vid_function(zv_pointer f);
void zv_set_d_p_function(zv_scheme *sc, zv_pointer f, zv_d_p_t df);
zv_d_p_t zv_d_p_function(zv_pointer f);
void zv_set_d_pd_function(zv_scheme *sc, zv_pointer f, zv_d_pd_t df);
zv_d_pd_t zv_d_pd_function(zv_pointer f);
void zv_set_d_7pi_function(zv_scheme *sc, zv_pointer f, zv_d_7pi_t df);
zv_d_7pi_t zv_d_7pi_function(zv_pointer f);
void zv_set_d_7pid_function(zv_scheme *sc, zv_pointer f, zv_d_7pid_t df);
zv_d_7pid_t zv_d_7pid_function(zv_pointer f);
void zv_set_d_id_function(zv_scheme *sc, zv_pointer f, zv_d_id_t df);
zv_d_id_t zv_d_id_function(zv_pointer f);
void zv_set_d_ip_function(zv_scheme *sc, zv_pointer f, zv_d_ip_t df);
zv_d_ip_t zv_d_ip_function(zv_pointer f);
void zv_set_i_i_function(zv_scheme *sc, zv_pointer f, zv_i_i_t df);
zv_i_i_t zv_i_i_function(zv_pointer f);
void zv_set_i_7d_function(zv_scheme *sc, zv_pointer f, zv_i_7d_t df);
zv_i_7d_t zv_i_7d_function(zv_pointer f);
void zv_set_i_ii_function(zv_scheme *sc, zv_pointer f, zv_i_ii_t df);
zv_i_ii_t zv_i_ii_function(zv_pointer f);
void zv_set_i_7p_function(zv_scheme *sc, zv_pointer f, zv_i_7p_t df);
zv_i_7p_t zv_i_7p_function(zv_pointer f);
void zv_set_b_p_function(zv_scheme *sc, zv_pointer f, zv_b_p_t df);
zv_b_p_t zv_b_p_function(zv_pointer f);
void zv_set_p_d_function(zv_scheme *sc, zv_pointer f, zv_p_d_t df);
zv_p_d_t zv_p_d_function(zv_pointer f);
void zv_set_p_p_function(zv_scheme *sc, zv_pointer f, zv_p_p_t df);
zv_p_p_t zv_p_p_function(zv_pointer f);
void zv_set_p_pp_function(zv_scheme *sc, zv_pointer f, zv_p_pp_t df);
zv_p_pp_t zv_p_pp_function(zv_pointer f);
void zv_set_p_ppp_function(zv_scheme *sc, zv_pointer f, zv_p_ppp_t df);
zv_p_ppp_t zv_p_ppp_function(zv_pointer f);
/* The three-integer implementation (i_iii): only the interpreter files those. */
zv_int (*zv_i_iii_function(zv_pointer f))(zv_int i1, zv_int i2, zv_int i3);

/* Compiling an expression into a chain of compiled cells. expr is a holder:
 * a list whose car is the expression; its variables are looked up in the
 * current let, which must be the let the chain runs in. The result runs the
 * chain and returns its value (zv_optimize_nr: a value not to be used), or
 * is NULL when the expression does not compile (or expr is not a pair);
 * it stays valid until the next compile of the same interpreter. A chain
 * that raises an error when run outside any evaluation returns the error's
 * type (a float chain 0.0). */
typedef zv_pointer (*zv_pfunc)(zv_scheme *sc);
typedef zv_double (*zv_float_function)(zv_scheme *sc);
zv_pfunc zv_optimize(zv_scheme *sc, zv_pointer expr);
zv_pfunc zv_optimize_nr(zv_scheme *sc, zv_pointer expr);
/* The same for an expression with a double value, returned unboxed. */
zv_float_function zv_float_optimize(zv_scheme *sc, zv_pointer expr);

#ifdef __cplusplus
}
#endif

#endif
