/* Every row of the built-ins' typed-implementation table against its
 * built-in: each implementation, called on the sample arguments whose types
 * its kind takes, gives the value, output and error (type and message) that
 * the built-in gives on the same arguments. Every row must run at least once. */
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <tuple>

#include "core/cell.h"
#include "core/scheme.h"
#include "core/symbols.h"
#include "data/lists.h"
#include "data/numbers.h"
#include "optimizer/typed_impls.h"
#include "init_fixture.h"

namespace {

/* ---- calling an implementation on a list of cells ---- */

/* The argument letters of a kind ("pi" of p_pi_unchecked, "" of d), without the 7. */
std::string argument_letters(opt_func_t k) {
  // The text of the kind's name drives the whole argument check, so the letters must match the
  // order of the implementation's parameters. For "p_pi_unchecked" the result is "pi", for "d_7pi"
  // it is also "pi", and for "b_d" it is "d".
  const char *name = opt_func_names[k];
  // The first underscore separates the result letter from the argument letters. Searching for the
  // last one would land before "unchecked" in a name such as "b_pp_unchecked" and pick up the
  // wrong letters.
  const char *u = strchr(name, '_');
  std::string letters;
  // A name without an underscore, such as "d", is a kind that takes no arguments. The empty string
  // makes arguments_fit accept an empty list and nothing else.
  if (!u) return letters;
  // The scan stops at a second underscore as well as at the end, so the letters of a suffix such
  // as "_unchecked" are not read as arguments. A 7 is skipped because no cell of the argument list
  // corresponds to it: "7pi" needs two cells, not three.
  for (const char *c = u + 1; *c && *c != '_'; c++)
    if (*c != '7') letters += *c;
  return letters;
}

/* Whether args has one cell per letter, each of the letter's type: an
   integer for i, a float for d, anything for p (v: never). */
bool arguments_fit(opt_func_t k, zv_pointer args) {
  // One letter is matched against one cell, left to right, with args as the cursor. The string
  // returned by argument_letters lives until the loop ends, because the range-for keeps its
  // temporary alive.
  for (char c : argument_letters(k)) {
    // Fewer cells than letters means no fit. The test must come before car, since the cursor may
    // already have reached the end of the list.
    if (!is_pair(args)) return false;
    zv_pointer a = car(args);
    // The type tags must match exactly and nothing is converted. The sample (2.0 3) fits p_pp but
    // not d_dd, because 3 is an integer cell, and (2 3) fits i_ii but not d_dd. A p has no test
    // here, so a wrong object still reaches a p kind and its error can be compared with the
    // built-in's. A v refuses whatever the cell holds.
    if ((c == 'i' && type(a) != T_INTEGER) || (c == 'd' && type(a) != T_REAL) || c == 'v') return false;
    args = cdr(args);
  }
  // Cells left over also mean no fit, so (1.5 2.0 3.0) is kept from a d_dd row and goes to a d_ddd
  // row instead.
  return is_null(args);
}

/* The next argument as a parameter of type T; the interpreter for zv_scheme*. */
template <typename T> T take(zv_scheme *sc, zv_pointer &args);
// The interpreter parameter leaves args untouched, so the next parameter still sees the first
// unread cell. The general template has no body: an implementation with a parameter type outside
// these specializations does not link until one is added for it.
template <> zv_scheme *take<zv_scheme *>(zv_scheme *sc, zv_pointer &) { return sc; }
// This is the one place where the cursor moves, and the integer and real versions go through it.
// It must stay above them, because a specialization has to be declared before its first use. There
// is no test for an empty list: arguments_fit has already counted the cells.
template <> zv_pointer take<zv_pointer>(zv_scheme *, zv_pointer &args) {
  zv_pointer a = car(args);
  args = cdr(args);
  return a;
}
// The switch in typed_call instantiates invoke for every kind in the list, so a version for this
// parameter type has to exist for the file to build, even though arguments_fit turns such rows
// away before a call.
template <> void *take<void *>(zv_scheme *, zv_pointer &) { return nullptr; } /* v: never fits */
// The cell is read as an integer on the strength of arguments_fit, which has matched an i letter
// with T_INTEGER; the real version below relies on T_REAL for d in the same way.
template <> zv_int take<zv_int>(zv_scheme *sc, zv_pointer &args) { return integer(take<zv_pointer>(sc, args)); }
template <> zv_double take<zv_double>(zv_scheme *sc, zv_pointer &args) { return real(take<zv_pointer>(sc, args)); }

// The overload is picked by the implementation's C result type, which turns raw results into
// Scheme values that typed-same-value? can compare with the built-in's.
zv_pointer boxed(zv_scheme *sc, zv_double x) { return zv_make_real(sc, x); }
zv_pointer boxed(zv_scheme *sc, zv_int x) { return zv_make_integer(sc, x); }
// A bool needs its own overload. Without it the conversions to zv_int and to zv_double would rank
// equally and the call in invoke would be ambiguous. It also makes a predicate's result #t or #f,
// as the built-in gives, rather than a number.
zv_pointer boxed(zv_scheme *sc, bool x) { return zv_make_boolean(sc, x); }
zv_pointer boxed(zv_scheme *, zv_pointer x) { return x; }

/* Calls f on args, unboxed by its parameter types, and boxes the result.
   The tuple is filled in order (a braced list), so args are taken in order. */
template <typename R, typename... A> zv_pointer invoke(zv_scheme *sc, R (*f)(A...), zv_pointer args) {
  // For parameters (zv_scheme *, zv_pointer, zv_int) and the cells (v 1), this takes sc, then v,
  // then 1. Writing the takes directly as arguments of f would leave their order to the compiler,
  // and since they share one cursor, the vector and the index could change places.
  std::tuple<A...> unboxed{take<A>(sc, args)...};
  (void)args; /* unread when A has no cells */
  // The call happens only after every argument has been unboxed. R is deduced from f, so the
  // matching boxed overload is chosen at compile time.
  return boxed(sc, std::apply(f, unboxed));
}

/* (typed-call row arg ...): the row's implementation on the arguments, or
   'unfit when they do not fit its kind. */
zv_pointer typed_call(zv_scheme *sc, zv_pointer args) {
  // The row number indexes the table without a range check. It has to be one that typed_rows
  // handed out, from 0 to opt_registrations_count - 1. The definition of typed-call requires one
  // argument, so car has a cell to read.
  const opt_registration_t &r = opt_registrations[integer(car(args))];
  // The row number is dropped before the fit is judged, otherwise it would count as the
  // implementation's first argument.
  zv_pointer rest = cdr(args);
  // This must precede the switch, because invoke unboxes cells without looking at their number or
  // type. The Scheme driver asks typed-fits? first, so 'unfit is not expected there; if it did
  // come back, it would be compared as an ordinary value and normally show up as a disagreement.
  if (!arguments_fit(r.kind, rest)) return zv_make_symbol(sc, "unfit");
  // The table keeps r.func without its signature, and a cast needs the type at compile time, so
  // the run-time kind is turned into one case per kind. Each case casts to that kind's function
  // type, from which invoke deduces the parameters to take and the result to box.
  switch (r.kind) {
#define ZV_TEST_INVOKE(kind, tkind, result, params, api) \
  case o_##kind: return invoke(sc, (opt_kind_type_t<o_##kind>)r.func, rest);
    // The cases come from the same list as the kinds, so a kind added there gets its case here
    // without an edit, as long as take and boxed know its types.
    ZV_OPT_KINDS(ZV_TEST_INVOKE)
#undef ZV_TEST_INVOKE
  default: return zv_make_symbol(sc, "unfit");
  }
}

/* (typed-fits? row arg ...): whether the arguments fit the row's kind. */
zv_pointer typed_fits(zv_scheme *sc, zv_pointer args) {
  // This applies the same test as typed_call, so the two cannot disagree on the same arguments.
  // The driver needs the answer separately: it marks a row as run only after this says yes, and a
  // row that no sample fits is reported under never-ran.
  return zv_make_boolean(sc, arguments_fit(opt_registrations[integer(car(args))].kind, cdr(args)));
}

/* (typed-rows): ((row built-in-name kind-name) ...) for every row. */
zv_pointer typed_rows(zv_scheme *sc, zv_pointer) {
  /* the row numbers are shared small integers and the kinds interned
     symbols; the list grows in a protected location */
  zv_int loc = zv_gc_protect(sc, zv_nil(sc));
  // Counting down while adding to the front leaves the list in ascending order, so element i is
  // row i. The driver depends on that when it names a row that never ran with (list-ref
  // (typed-rows) i). Rows that are not registered at start-up are listed too, so their
  // implementations are also compared.
  for (int32_t i = opt_registrations_count - 1; i >= 0; i--) {
    const opt_registration_t &r = opt_registrations[i];
    zv_pointer kind = zv_make_symbol(sc, opt_func_names[r.kind]);
    // The symbol is reached through a pointer to member of the interpreter. The driver uses it as
    // the hash table key that gathers all rows of one built-in, and looks up the built-in's own
    // function by the same name.
    zv_pointer row = zv_list(sc, 3, zv_make_integer(sc, i), sc->*r.symbol, kind);
    // The longer list replaces the shorter one in the same location. The earlier rows stay
    // reachable through the new cell's cdr, so one location is enough for the whole loop.
    zv_gc_protect_via_location(sc, zv_cons(sc, row, zv_gc_protected_at(sc, loc)), loc);
  }
  // The list is fetched before the location is given up, and nothing is allocated between the
  // release and the return, so no collection can start while only this C variable refers to it.
  zv_pointer rows = zv_gc_protected_at(sc, loc);
  // The driver calls typed-rows again for each row that never ran, so a location kept here would
  // be lost on every call.
  zv_gc_unprotect_at(sc, loc);
  return rows;
}

/* ---- the samples ----
 * (built-in sample ...): each sample is a list of expressions, evaluated
 * afresh for every call, that give the arguments. */
const char *const samples = R"scheme((begin
(define typed-samples '(
 (char-ci<? (#\a #\B) (#\b #\A) (#\a 1)) (char-ci<=? (#\a #\A) (#\b #\a) (1 #\a))
 (char-ci>? (#\b #\A) (#\a #\a)) (char-ci>=? (#\a #\A) (#\a #\b)) (char-ci=? (#\a #\A) (#\a #\b) (#\a "a"))
 (string-ci<? ("ab" "AC") ("b" "A") ("a" 'a)) (string-ci<=? ("ab" "AB") ("b" "a"))
 (string-ci>? ("b" "A") ("a" "a")) (string-ci>=? ("ab" "AB") ("a" "b")) (string-ci=? ("ab" "AB") ("a" "b") (1 "a"))
 (char<? (#\a #\b) (#\b #\a) (#\a 'b)) (char<=? (#\a #\a) (#\b #\a)) (char>? (#\b #\a) (#\a #\b))
 (char>=? (#\a #\a) (#\a #\b)) (char=? (#\a #\a) (#\a #\b) (#\a 1))
 (string<? ("ab" "ac") ("b" "a") ("a" #\a)) (string<=? ("ab" "ab") ("b" "a")) (string>? ("b" "a") ("a" "a"))
 (string>=? ("ab" "ab") ("a" "b")) (string=? ("ab" "ab") ("a" "b") ("a" 1))
 (vector-append ((vector 1) (vector 2 3)) ((vector 1) (vector 2) (vector 3)) ((vector 1) 2))
 (append ((list 1) (list 2)) ((list 1) (list 2) 3) (1 (list 2)))
 (integer-length (0) (255) (-256)) (lognot (0) (5))
 (string-length ("abc") ('abc)) (numerator (3/4) (5) (1.5)) (denominator (3/4) (5) ('x))
 (hash-table-entries ((hash-table 'a 1 'b 2)) (1))
 (vector-length ((vector 1 2)) ((float-vector 1.0)) ("ab"))
 (port-line-number ((open-input-string "a\nb")) (1))
 (char->integer (#\a) ("a")) (tree-leaves ((list 1 (list 2 3) 4)) (5))
 (vector->list ((vector 1 2)) (1)) (string->list ("ab") (1)) (cyclic-sequences ((list 1 2)))
 (car ((list 1 2)) (1)) (cdr ((list 1 2)) (1))
 (caar (dl) (1)) (cadr (dl) (1)) (cdar (dl) (1)) (cddr (dl) (1)) (caddr (dl) (1)) (caadr (dl) (1))
 (cadar (dl) (1)) (cdddr (dl) (1)) (cdadr (dl) (1)) (cddar (dl) (1)) (cdaar (dl) (1)) (caaar (dl) (1))
 (caddar (dl) (1)) (caaddr (dl) (1)) (cadddr (dl) (1)) (cadadr (dl) (1))
 (string (#\a) (1)) (string->symbol ("abc") (1)) (symbol->string ('abc) ("abc"))
 (magnitude (-3) (-2.5) (3+4i) ('x)) (asin (0.5) (2) ('x)) (acos (0.5) (2)) (sqrt (4) (2.0) (-4) ('x))
 (type-of (1) ("a")) (iterate ((make-iterator (list 1 2))) (1)) (length ((list 1 2)) ("abc") (1))
 (pair-line-number ((list 1)) (1)) (port-filename ((open-input-string "a")))
 (c-pointer-info ((c-pointer 1 'a 'b)) (1)) (c-pointer-type ((c-pointer 1 'a 'b)) (1))
 (c-pointer-weak1 ((c-pointer 1 'a 'b 'c 'd)) (1)) (c-pointer-weak2 ((c-pointer 1 'a 'b 'c 'd)) (1))
 (char-upcase (#\a) (1)) (read-char ((open-input-string "ab")) (1))
 (signature (car) (1)) (copy ((list 1 2)) ("ab") (1)) (reverse ((list 1 2)) ((vector 1 2)) (1))
 (object->let (1) ((list 1))) (outlet ((inlet 'a 1)) (1)) (real-part (1.5) (1+2i) ('x)) (imag-part (1.5) (1+2i) ('x))
 (exact? (1) (1.5) ('x)) (inexact? (1) (1.5) ('x)) (infinite? (1.5) (+inf.0) ('x)) (nan? (1.5) (+nan.0) ('x))
 (port-closed? ((open-input-string "")) (1)) (iterator? ((make-iterator (list 1))) (1))
 (char-lower-case? (#\a) (#\A) (1)) (char-upper-case? (#\a) (#\A) (1))
 (iterator-at-end? ((make-iterator (list))) ((make-iterator (list 1))) (1))
 (not (#f) (1)) (provided? ('no-such-feature) (1)) (tree-cyclic? ((list 1 2)) (1))
 (directory? ("/") ("/no/such/dir") (1)) (file-exists? ("/") ("/no/such/file") (1))
 (float-vector-ref ((float-vector 1.0 2.5) 1) ((float-vector 1.0) 3) ((vector 1) 0) (fv2 1 0) (fv2 2 0) (fv3 1 0 1)
                   ((float-vector 1.0 2.5) 'x))
 (float-vector-set! ((float-vector 1.0 2.5) 1 4.5) ((float-vector 1.0) 3 4.5) ((vector 1) 0 4.5) (fv2 1 0 4.5)
                    (fv2 1 9 4.5) (fv3 1 0 1 4.5) (fv3 1 0 5 4.5))
 (int-vector-ref ((int-vector 1 2) 1) ((int-vector 1) 3) ((vector 1) 0) (iv2 1 0) (iv2 1 7) (iv3 1 0 1) ((int-vector 1) 'x))
 (int-vector-set! ((int-vector 1 2) 1 5) ((int-vector 1) 3 5) ((vector 1) 0 5) (iv2 1 0 5) (iv2 1 0 'x) (iv3 1 0 1 5)
                  ((int-vector 1) 0 1.5))
 (byte-vector-ref ((byte-vector 1 2) 1) ((byte-vector 1) 3) (bv2 1 0) (bv2 2 0))
 (byte-vector-set! ((byte-vector 1 2) 1 5) ((byte-vector 1) 0 300) ((byte-vector 1) 3 5) (bv2 1 0 5) (bv2 1 0 256))
 (vector-ref ((vector 1 2) 1) ((vector 1 2) 2) ((vector 1 2) -1) ((float-vector 1.0) 0) (1 0) (v2 1 0) (v2 1 5)
             ((vector 1 2) 'x))
 (vector-set! ((vector 1 2) 1 'a) ((vector 1 2) 2 'a) ((vector 1 2) -1 'a) (1 0 'a) (v2 1 0 'a) (v2 5 0 'a)
              ((vector 1 2) 'x 'a) ((float-vector 1.0) 0 'a) ((immutable! (vector 1 2)) 0 'a))
 (list-ref ((list 1 2) 1) ((list 1 2) 2) ((list 1 2) -1) ('() 0) ((list 1 2) 'x))
 (string-ref ("ab" 1) ("ab" 2) ("ab" -1) ('ab 0) ("ab" 'x))
 (list-set! ((list 1 2) 1 'a) ((list 1 2) 2 'a) ((list 1 2) -1 'a) (1 0 'a))
 (string-set! ((string #\a #\b) 1 #\c) ((string #\a #\b) 2 #\c) ((string #\a #\b) -1 #\c) ((string #\a) 0 1)
              ('ab 0 #\c) ("ab" 0 #\c))
 (let-ref ((inlet 'a 1) 'a) ((inlet 'a 1) 'b) (1 'a)) (hash-table-ref ((hash-table 'a 1) 'a) ((hash-table 'a 1) 'b) (1 'a))
 (set-car! ((list 1 2) 'a) (1 'a)) (set-cdr! ((list 1 2) 'a) (1 'a))
 (write-string ("abc" (current-output-port)) (1 (current-output-port)))
 (inlet ('a 1) (1 2)) (cons (1 2)) (string-append ("ab" "cd") ("ab" 1))
 (member (2 (list 1 2 3)) (5 (list 1 2)) (1 1)) (assoc (2 (list (list 1) (list 2))) (2 1))
 (expt (2 10) (2.0 0.5) (0 -1) ('x 2)) (list-tail ((list 1 2 3) 1) ((list 1) 3) ((list 1) 'x))
 (make-list (2 'a) (-1 'a) ('x 'a)) (assq ('b (list (list 'a) (list 'b))) ('a 1)) (assv (2 (list (list 1) (list 2))) (1 1))
 (memq ('b (list 'a 'b)) ('c (list 'a)) ('a 1)) (memv (2 (list 1 2)) (3 (list 1))) (vector (1 2))
 (let-set! ((inlet 'a 1) 'a 2) ((inlet 'a 1) 'b 2) (1 'a 2)) (hash-table-set! ((hash-table 'a 1) 'a 2) (1 'a 2))
 (complex (1 2) (1.5 2.5) (1.5 0.0) ('x 1))
 (number->string (12) (1.5) (255 16) (12 'x) (12 1) ('x))
 (string->number ("12") ("ff" 16) ("zz") (1) ("1" 37))
 (symbol ("abc") ("a" "b") (1)) (display (1) ("a" (current-output-port)) ("a" 1)) (write ("a") ("a" (current-output-port)) ("a" 1))
 (write-char (#\a) (#\a (current-output-port)) (1)) (read-line ((open-input-string "ab\ncd")) ((open-input-string "ab\ncd") #t) (1))
 (newline () ((current-output-port)) (1)) (values () (1)) (open-output-string ())
 (char-position (#\b "abc" 0) (#\b "abc" 2) (#\b "abc" 9) (1 "abc" 0))
 (abs (-1.5) (-3) (3) ('x)) (sin (1.5) (1) (0) ('x)) (cos (1.5) (1) ('x)) (tan (1.5) (1) ('x)) (sinh (1.5) (1) ('x))
 (cosh (1.5) (1) ('x)) (exp (1.5) (1) (0) ('x))
 (rationalize (3) (1.5) (0.1) ('x)) (truncate (3) (2.5) (-2.5) (5/2) (1e300) (+nan.0) ('x)) (round (3) (2.5) (3.5) (5/2) (1e300) ('x))
 (ceiling (3) (2.5) (5/2) (1e300) (+inf.0) ('x)) (floor (3) (2.5) (-5/2) (1e300) (-1e300) ('x))
 (max (1.5 2.5) (1.5 2.5 0.5) (1.5 2.5 0.5 3.5) (1 2) (1 2 3) (1 'x) (1.5 +nan.0))
 (min (1.5 2.5) (1.5 2.5 0.5) (1.5 2.5 0.5 3.5) (1 2) (1 2 3) (1 'x))
 (remainder (7.5 2.0) (7 2) (-7 2) (7 0) (7.5 0.0) (7 'x) (big -1))
 (quotient (7 2) (-7 2) (7 0) (7.5 2) (7 'x) (big -1))
 (modulo (7.5 2.0) (7 2) (-7 2) (7 -2) (7 0) (7.5 0.0) (7 'x) (big -1))
 (* (1.5) (1.5 2.0) (1.5 2.0 3.0) (1.5 2.0 3.0 4.0) (2 3) (2 3 4) (1/2 4) (2 'x) (2.0 3))
 (+ (1.5) (1.5 2.0) (1.5 2.0 3.0) (1.5 2.0 3.0 4.0) (2 3) (2 3 4) (1/2 4) (2 'x) (2.0 3))
 (- (1.5) (1.5 2.0) (1.5 2.0 3.0) (1.5 2.0 3.0 4.0) (2) (2 3) (2 3 4) (1/2 4) (2 'x) ('x) (2.0 3) (big -1))
 (/ (2.0) (1.0 4.0) (2) (1 2) (1 0) (0) (0.0) (1.0 0.0) (1/2 2) ('x) (2 'x))
 (even? (2) (3) (2.0) ('x)) (odd? (2) (3) (2.0) ('x))
 (random (0) (0.0) ('x))
 (float-vector (1.5) ('x)) (int-vector (3) ('x)) (make-string (2) (-1))
 (atan (1.5 2.5) (1 2) ('x 1.0)) (tanh (0.5) (1)) (ash (1 3) (-8 -2) (1 70) (1 -70) (-1 -70) (0 100) (1 'x))
 (logior (1 2) (1 2 4) (1 'x)) (logxor (3 1) (1 2 3)) (logand (3 1) (7 3 1))
 (logbit? (5 0) (5 1) (5 64) (5 -1) ('x 1))
 (boolean? (#t) (1)) (byte? (255) (256)) (byte-vector? ((byte-vector 1)) (1)) (c-object? (1))
 (complex? (1+2i) ('x)) (continuation? (1)) (c-pointer? ((c-pointer 1)) (1)) (dilambda? (car) (1))
 (eof-object? ((read-char (open-input-string ""))) (1)) (float? (1.5) (1)) (float-vector? ((float-vector 1.0)) (1))
 (gensym? ((gensym)) ('a)) (hash-table? ((hash-table)) (1)) (input-port? ((open-input-string "")) (1))
 (integer? (1) (1.5)) (int-vector? ((int-vector 1)) (1)) (keyword? (:a) ('a)) (let? ((inlet)) (1))
 (list? ((list 1)) (1)) (macro? (car) (1)) (number? (1) ('x)) (output-port? ((open-output-string)) (1))
 (null? ('()) (1)) (procedure? (car) (1)) (random-state? ((random-state 1)) (1)) (rational? (1/2) (1.5))
 (real? (1.5) (1+2i)) (sequence? ((list 1)) (1)) (string? ("a") (1)) (symbol? ('a) (1)) (syntax? ('a) (1))
 (vector? ((vector)) (1)) (openlet? ((inlet)) (1)) (immutable? ('a) ((list 1)))
 (char? (#\a) (1)) (pair? ((list 1)) (1))
 (proper-list? ((list 1)) ((cons 1 2))) (char-alphabetic? (#\a) (#\1) (1)) (char-numeric? (#\a) (#\1) (1))
 (char-whitespace? (#\space) (#\a) (1)) (constant? ('pi) ('car) (1))
 (zero? (0) (1) (0.0) (1.5) ('x)) (negative? (-1) (1) (-1.5) (0.0) ('x)) (positive? (1) (-1) (1.5) (0.0) ('x))
 (defined? ('car) ('no-such-name) ('car (rootlet)) (1))
 (tree-memq ('a (list 1 (list 'a))) ('b (list 1))) (aritable? (car 1) (car 3) (1 1))
 (tree-set-memq ((list 'a) (list 1 (list 'a))) ((list 'b) (list 1)))
 (eqv? (1.5 1.5) ("a" "a")) (equal? ("a" "a") (1 2)) (equivalent? (1.0 1.0) (1 2))
 (integer->char (65) (300) ('x)) (list (1) (1 2) (1 2 3))
 (make-int-vector (2 7) (-1 0)) (make-byte-vector (2 7) (2 300))
 (< (1 2) (2 1) (1.5 2) (1.5 2.5) (1 2.5) (1/2 1) ('x 1) (1 'x)) (<= (1 1) (2 1) (1.5 2) (1.5 1.5) ('x 1))
 (> (2 1) (1 2) (2.5 2) (2.5 1.5) (1 'x)) (>= (1 1) (1 2) (2.5 2) (1.5 2.5) ('x 1))
 (= (1 1) (1 2) (1.5 1) (1.5 1.5) (1 1.0) (1+2i 1) ('x 1) (1 'x))
 (eq? ('a 'a) ((list 1) (list 1))) (char=? (#\a #\a) (#\a #\b) (#\a 1))
))

(define dl (list (list (list 1 2) 3) (list 4 (list 5 6) 7) 8 9))
(define big (- (expt 2 62) (expt 2 62) (expt 2 62) (expt 2 62)))
(define fv2 (make-float-vector '(2 2) 1.5))
(define fv3 (make-float-vector '(2 2 2) 1.5))
(define iv2 (make-int-vector '(2 2) 3))
(define iv3 (make-int-vector '(2 2 2) 3))
(define bv2 (make-byte-vector '(2 2) 3))
(define v2 (make-vector '(2 2) 'x))

;; value, output and error of a thunk, the output captured
(define (typed-outcome thunk)
  (catch #t
    (lambda ()
      (let* ((result #f)
             (out (with-output-to-string (lambda () (set! result (thunk))))))
        (list 'value result out)))
    (lambda (type info) (list 'error type (apply format #f info)))))

;; values that are equal, or fresh objects of one type that equal? cannot compare
(define (typed-same-value? a b)
  (or (equal? a b)
      (and (number? a) (number? b) (nan? a) (nan? b))
      (and (or (input-port? a) (output-port? a) (let? a) (iterator? a))
           (eq? (type-of a) (type-of b)))))

;; Rows whose error text differs from the built-in's while the error type
;; agrees: they name the argument position, the divisor list or the caller
;; as their own definitions give them.
(define typed-own-messages
  '((float-vector-ref p_pp) (float-vector-ref d_7pi) (int-vector-ref p_pp) (int-vector-ref i_7pi)
    (byte-vector-ref i_7pi) (byte-vector-set! i_7pii) (byte-vector-set! i_7piii) (string-set! p_pip)
    (string-set! p_pip_unchecked) (number->string p_p) (symbol p_p) (ceiling i_7p) (ceiling i_7d)
    (/ p_i) (/ d_7dd) (/ p_p) (= b_pi)))

(define (typed-same? name kind a b)
  (and (eq? (car a) (car b))
       (if (eq? (car a) 'error)
           (and (eq? (cadr a) (cadr b))
                (or (equal? (caddr a) (caddr b)) (member (list name kind) typed-own-messages)))
           (and (typed-same-value? (cadr a) (cadr b)) (equal? (caddr a) (caddr b))))))

;; Rows whose callers establish the object's type (the unchecked kinds, and
;; the element accessors of the typed vectors, which do not test the vector's
;; kind): they run only on arguments the built-in accepts, or on an index
;; that it finds out of range.
(define (typed-caller-checks? name kind)
  (or (memq kind '(b_pp_unchecked p_pi_unchecked p_pip_unchecked))
      (and (memq name '(float-vector-ref float-vector-set! int-vector-ref int-vector-set! byte-vector-ref))
           (not (memq kind '(p_pp p_ppp))))))

;; Runs every sample through its built-in and each of the built-in's rows.
;; Returns (rows-run . failures).
(define (typed-check-all)
  (let ((by-name (make-hash-table))
        (ran (make-vector (length (typed-rows)) #f))
        (failures '()))
    (for-each (lambda (row) (hash-table-set! by-name (cadr row) (cons row (or (hash-table-ref by-name (cadr row)) '()))))
              (typed-rows))
    (for-each
     (lambda (entry)
       (let ((f (symbol->value (car entry)))
             (rows (hash-table-ref by-name (car entry))))
         (unless rows (set! failures (cons (list 'no-rows (car entry)) failures)))
         (for-each
          (lambda (sample)
            (define (args) (map (lambda (e) (eval e (rootlet))) sample))
            (let ((want (typed-outcome (lambda () (apply f (args))))))
              (for-each
               (lambda (row)
                 (when (and (apply typed-fits? (car row) (args))
                            (or (not (typed-caller-checks? (car entry) (caddr row)))
                                (eq? (car want) 'value)
                                (eq? (cadr want) 'out-of-range)))
                   (vector-set! ran (car row) #t)
                   (let ((got (typed-outcome (lambda () (apply typed-call (car row) (args))))))
                     (unless (typed-same? (car entry) (caddr row) want got)
                       (set! failures (cons (list (car entry) (caddr row) sample 'want want 'got got) failures))))))
               (or rows '()))))
          (cdr entry))))
     typed-samples)
    (let loop ((i 0) (missing '()))
      (if (= i (vector-length ran))
          (append (reverse failures) (if (null? missing) '() (list (cons 'never-ran (reverse missing)))))
          (loop (+ i 1) (if (vector-ref ran i) missing (cons (list-ref (typed-rows) i) missing)))))))
))scheme";

// The class adds nothing to the base fixture. It gives this test a suite name of its own, apart
// from the registry tests.
class TypedImplsBuiltins : public InitScheme {};

// The looping and comparing happen in Scheme; C++ supplies the three functions and reports the
// result. Rows withheld from start-up run here as well, so their samples have to keep to results
// an integer can hold: (- big -1) is -2^63 + 1, which still fits, whereas (- big 1) would not.
TEST_F(TypedImplsBuiltins, EveryRowAgreesWithItsBuiltIn) {
  // One required argument and a rest list: the row number must be given, and the number of
  // arguments after it varies with the kind. The three names have to be bound before
  // typed-check-all runs, since it looks them up then.
  zv_define_function(sc, "typed-call", typed_call, 1, 0, true, "(typed-call row arg ...)");
  zv_define_function(sc, "typed-fits?", typed_fits, 1, 0, true, "(typed-fits? row arg ...)");
  zv_define_function(sc, "typed-rows", typed_rows, 0, 0, false, "(typed-rows)");
  // The text is a single begin form that defines the samples, their helper objects and the driver.
  // The samples are quoted and later evaluated in the root environment, which is why dl, big, fv2
  // and the others have to be global definitions.
  eval_written(samples);
  // The value is a list of disagreements. An entry holds the built-in, the kind, the sample and
  // both outcomes, or starts with no-rows for a sample whose built-in has no row. A last entry
  // starting with never-ran lists the rows that no sample reached.
  zv_pointer failures = eval("(typed-check-all)");
  // The loop below does nothing for a value that is not a pair, so without this check a driver
  // that returned something other than a list would count as full agreement.
  ASSERT_TRUE(is_pair(failures) || is_null(failures)) << written(failures);
  // ADD_FAILURE does not end the test, so one run shows every disagreement. An empty list adds
  // none and the test passes.
  for (zv_pointer p = failures; is_pair(p); p = cdr(p)) ADD_FAILURE() << written(car(p));
}

}  // namespace
