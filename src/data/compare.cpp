/* Numeric comparison: the two-argument kernels of =, <, <=, > and >= over
 * every pair of number kinds, their failure paths (methods of open objects,
 * else wrong-type-arg), the generic built-ins, the per-call-site variants
 * with their choosers, and the typed variants on native values. */
#include "data/arith.h"

#include <math.h>

#include "core/error.h"
#include "core/lets.h"
#include "core/scratch.h"
#include "core/symbols.h"
#include "data/lists.h"
#include "data/numbers.h"
#include "data/strings.h"

/* "a real": the description the orderings give in their errors. */
static zv_pointer a_real_description(zv_scheme *sc) { return sc->prepackaged_type_names[T_REAL]; }

static inline zv_pointer make_boolean(zv_scheme *sc, bool b) { return b ? sc->T : sc->F; }

/* ---- failure paths ----
 * The culprit's method gets (x y) and its answer counts as a boolean;
 * without methods the error names position 1 (left) or 2 (right). */

static bool compare_failure(zv_scheme *sc, zv_pointer culprit, zv_pointer sym, zv_pointer x, zv_pointer y,
                            zv_pointer descr, int32_t pos) {
  // The arguments keep their written order even when y is the culprit, so the method sees the same
  // (x y) either way. An answer other than #f counts as true.
  if (has_active_methods(sc, culprit)) return find_and_apply_method(sc, culprit, sym, set_plist_2(sc, x, y)) != sc->F;
  wrong_type_arg_error_prepackaged(sc, symbol_name_cell(sym), (pos == 1) ? int_one : int_two, culprit, sc->unused,
                                   descr);
  return false;
}

// The equality pair describes the expected value as a number, since = accepts complex arguments.
// The orderings below ask for a real instead.
bool eq_out_x(zv_scheme *sc, zv_pointer x, zv_pointer y) {
  return compare_failure(sc, x, sc->num_eq_symbol, x, y, a_number_string, 1);
}
bool eq_out_y(zv_scheme *sc, zv_pointer x, zv_pointer y) {
  return compare_failure(sc, y, sc->num_eq_symbol, x, y, a_number_string, 2);
}

// The sym parameter is pasted after sc->, so it must be the name of a symbol field of zv_scheme.
// ZV_ORDERING_OUT(lt, lt_symbol) defines lt_out_x and lt_out_y, the names that the lt kernel and
// the lt_b_pi variant build by the same pasting.
#define ZV_ORDERING_OUT(op, sym)                                                          \
  bool op##_out_x(zv_scheme *sc, zv_pointer x, zv_pointer y) {                            \
    return compare_failure(sc, x, sc->sym, x, y, a_real_description(sc), 1);              \
  }                                                                                       \
  bool op##_out_y(zv_scheme *sc, zv_pointer x, zv_pointer y) {                            \
    return compare_failure(sc, y, sc->sym, x, y, a_real_description(sc), 2);              \
  }
ZV_ORDERING_OUT(lt, lt_symbol)
ZV_ORDERING_OUT(leq, leq_symbol)
ZV_ORDERING_OUT(gt, gt_symbol)
ZV_ORDERING_OUT(geq, geq_symbol)
#undef ZV_ORDERING_OUT

/* ---- kernels ---- */

bool num_eq_b_7pp(zv_scheme *sc, zv_pointer x, zv_pointer y) {
  // x is classified before y, so when neither argument is a number the left one is the culprit: (=
  // 'a 'b) goes to eq_out_x and y's type is not looked at.
  switch (type(x)) {
  case T_INTEGER:
    switch (type(y)) {
    case T_INTEGER: return integer(x) == integer(y);
    // Answering without arithmetic relies on a ratio cell not holding a whole value. A cell with 4
    // over 2 would wrongly differ from the integer 2 here.
    case T_RATIO: return false;
    // The integer is converted to zv_double first, so a very large one may be rounded and then
    // equal a real that differs from its exact value. The mirrored case under T_REAL converts the
    // same way, which keeps = symmetric.
    case T_REAL: return zv_double(integer(x)) == real(y);
    case T_COMPLEX: return false;
    default: return eq_out_y(sc, x, y);
    }
  case T_RATIO:
    switch (type(y)) {
    case T_INTEGER: return false;
    // Comparing field by field is enough when ratios are stored in lowest terms with the sign kept
    // in one place; 1/2 and an unreduced 2/4 would come out different.
    case T_RATIO: return numerator(x) == numerator(y) && denominator(x) == denominator(y);
    case T_REAL: return rational_to_double(x) == real(y);
    case T_COMPLEX: return false;
    default: return eq_out_y(sc, x, y);
    }
  case T_REAL:
    switch (type(y)) {
    case T_INTEGER: return real(x) == zv_double(integer(y));
    case T_RATIO: return real(x) == rational_to_double(y);
    // Floating-point equality applies: a NaN is unequal to itself, while 0.0 equals -0.0.
    case T_REAL: return real(x) == real(y);
    case T_COMPLEX: return false;
    default: return eq_out_y(sc, x, y);
    }
  case T_COMPLEX:
    switch (type(y)) {
    case T_INTEGER:
    case T_RATIO:
    case T_REAL: return false;
    // Both parts must match, so a NaN in either part makes a complex number unequal even to
    // itself.
    case T_COMPLEX: return real_part(x) == real_part(y) && imag_part(x) == imag_part(y);
    default: return eq_out_y(sc, x, y);
    }
  default: return eq_out_x(sc, x, y);
  }
}

/* One design for the four orderings: integers compare exactly with each
 * other; every other pair compares as doubles (false with a NaN). */
#define ZV_ORDERING_KERNEL(op, cop)                                                       \
  bool op##_b_7pp(zv_scheme *sc, zv_pointer x, zv_pointer y) {                            \
    switch (type(x)) {                                                                    \
    case T_INTEGER:                                                                       \
      switch (type(y)) {                                                                  \
      case T_INTEGER: return integer(x) cop integer(y);                                   \
      case T_RATIO: return zv_double(integer(x)) cop rational_to_double(y);               \
      case T_REAL: return zv_double(integer(x)) cop real(y);                              \
      default: return op##_out_y(sc, x, y);                                               \
      }                                                                                   \
    case T_RATIO:                                                                         \
      switch (type(y)) {                                                                  \
      case T_INTEGER: return rational_to_double(x) cop zv_double(integer(y));             \
      case T_RATIO: return rational_to_double(x) cop rational_to_double(y);               \
      case T_REAL: return rational_to_double(x) cop real(y);                              \
      default: return op##_out_y(sc, x, y);                                               \
      }                                                                                   \
    case T_REAL:                                                                          \
      switch (type(y)) {                                                                  \
      case T_INTEGER: return real(x) cop zv_double(integer(y));                           \
      case T_RATIO: return real(x) cop rational_to_double(y);                             \
      case T_REAL: return real(x) cop real(y);                                            \
      default: return op##_out_y(sc, x, y);                                               \
      }                                                                                   \
    default: return op##_out_x(sc, x, y);                                                 \
    }                                                                                     \
  }
// A complex argument on either side falls into the default branches and is treated like a
// non-number, because the orderings cover reals. Each operator gets its own kernel since none can
// be had by negating another: with a NaN operand both < and >= are false. Ratios that round to the
// same double are neither < nor > each other, yet satisfy <= and >=.
ZV_ORDERING_KERNEL(lt, <)
ZV_ORDERING_KERNEL(leq, <=)
ZV_ORDERING_KERNEL(gt, >)
ZV_ORDERING_KERNEL(geq, >=)
#undef ZV_ORDERING_KERNEL

/* ---- generic built-ins ---- */

bool is_real_via_method_1(zv_scheme *sc, zv_pointer p) {
  // The object's own real? method decides. Without one the object does not count as real, and a
  // method answer other than #f means yes. The callers in this file test has_active_methods before
  // they come here.
  zv_pointer f = find_method(sc, find_let(sc, p), sc->is_real_symbol);
  if (f == sc->undefined) return false;
  return apply_method(sc, f, sc->is_real_symbol, set_plist_1(sc, p)) != sc->F;
}

bool is_number_via_method(zv_scheme *sc, zv_pointer p) {
  // Same lookup as is_real_via_method_1, but through number?, for the arguments of =.
  zv_pointer f = find_method(sc, find_let(sc, p), sc->is_number_symbol);
  if (f == sc->undefined) return false;
  return apply_method(sc, f, sc->is_number_symbol, set_plist_1(sc, p)) != sc->F;
}

/* Once the answer is #f, every remaining argument must still be a real
 * (a number for =): compares nothing, names the true position. */
static void check_remaining_arguments(zv_scheme *sc, zv_pointer args, zv_pointer rest, zv_pointer sym, bool numbers) {
  // The walk starts after the pair that settled the answer, because the kernel has already checked
  // both members of that pair.
  for (zv_pointer q = rest; is_pair(q); q = cdr(q)) {
    zv_pointer e = car(q);
    if (numbers ? t_number_p[type(e)] : t_real_p[type(e)]) continue;
    // An object with methods passes if it claims to be a real or a number. Its comparison method
    // is not called here, since the result is already #f.
    if (has_active_methods(sc, e) && (numbers ? is_number_via_method(sc, e) : is_real_via_method_1(sc, e))) continue;
    // The position is counted from the start of args, not from rest. In (< 3 2 'a) the pair 3, 2
    // fails, rest holds just the symbol, and the error names the third argument.
    wrong_type_arg_error_prepackaged(sc, symbol_name_cell(sym), make_integer(sc, position_of(q, args)), e,
                                     sc->unused, numbers ? a_number_string : a_real_description(sc));
  }
}

/* The generic fold: orderings compare each adjacent pair; = compares every
 * later argument with the first. */
template <bool (*kernel)(zv_scheme *, zv_pointer, zv_pointer), bool is_num_eq>
static zv_pointer generic_compare(zv_scheme *sc, zv_pointer args, zv_pointer sym) {
  // args must hold at least two values, because cdr(p) is read before p is tested for being a
  // pair.
  zv_pointer x = car(args), p = cdr(args);
  if (is_null(cdr(p))) return make_boolean(sc, kernel(sc, x, car(p)));
  for (; is_pair(p); p = cdr(p)) {
    // The kernel may itself call a method or raise an error, so arguments are handled strictly
    // left to right. For (< 1 2 2) the first pair holds, x becomes 2, and 2 < 2 ends the loop with
    // #f.
    if (!kernel(sc, x, car(p))) {
      check_remaining_arguments(sc, args, cdr(p), sym, is_num_eq);
      return sc->F;
    }
    // An ordering moves on to the next adjacent pair, while = leaves x at the first argument. The
    // difference matters because equality through doubles is not transitive for large integers.
    if (!is_num_eq) x = car(p);
  }
  return sc->T;
}

zv_pointer g_num_eq(zv_scheme *sc, zv_pointer args) {
  return generic_compare<num_eq_b_7pp, true>(sc, args, sc->num_eq_symbol);
}
zv_pointer g_less(zv_scheme *sc, zv_pointer args) { return generic_compare<lt_b_7pp, false>(sc, args, sc->lt_symbol); }
zv_pointer g_less_or_equal(zv_scheme *sc, zv_pointer args) {
  return generic_compare<leq_b_7pp, false>(sc, args, sc->leq_symbol);
}
zv_pointer g_greater(zv_scheme *sc, zv_pointer args) {
  return generic_compare<gt_b_7pp, false>(sc, args, sc->gt_symbol);
}
zv_pointer g_greater_or_equal(zv_scheme *sc, zv_pointer args) {
  return generic_compare<geq_b_7pp, false>(sc, args, sc->geq_symbol);
}

/* ---- ratio against integer ---- */

/* The largest denominator for which y * d is tried exactly. */
static constexpr zv_int RATIO_EXACT_DENOMINATOR_LIMIT = 2147483646;

// Decides n/d < y as n < y * d, which is exact and keeps its direction because d is positive. For
// 7/2 < 4 the product is 8, and 7 < 8 gives true.
bool ratio_lt_pi(zv_pointer x, zv_int y) {
  zv_int n = numerator(x), d = denominator(x), yd;
  // Opposite signs, or a zero y, settle the answer without multiplying. Past these two tests a
  // nonzero n has the same sign as y.
  if (y >= 0 && n < 0) return true;
  if (y <= 0 && n > 0) return false;
  // The size test comes first and short-circuits, leaving yd unset. That is harmless because this
  // branch returns without reading it; both a large denominator and an overflowing product fall
  // back to comparing doubles.
  if (d > RATIO_EXACT_DENOMINATOR_LIMIT || multiply_overflow(y, d, &yd)) return rational_to_double(x) < zv_double(y);
  return n < yd;
}

// Works as ratio_lt_pi does. For -7/2 <= -4 the product is -8, and -7 <= -8 gives false. With a
// ratio in lowest terms n cannot equal yd, so the exact path then agrees with the strict test.
bool ratio_leq_pi(zv_pointer x, zv_int y) {
  zv_int n = numerator(x), d = denominator(x), yd;
  if (y >= 0 && n < 0) return true;
  if (y <= 0 && n > 0) return false;
  if (d > RATIO_EXACT_DENOMINATOR_LIMIT || multiply_overflow(y, d, &yd)) return rational_to_double(x) <= zv_double(y);
  return n <= yd;
}


/* ---- per-call-site variants ---- */

zv_pointer g_num_eq_2(zv_scheme *sc, zv_pointer args) {
  zv_pointer x = car(args), y = cadr(args);
  // Two integers are compared in place. This is the same test the kernel makes, so the shortcut
  // saves the dispatch without changing an answer.
  if (is_t_integer(x) && is_t_integer(y)) return make_boolean(sc, integer(x) == integer(y));
  return make_boolean(sc, num_eq_b_7pp(sc, x, y));
}

// These forms read exactly two arguments and ignore further ones, so they may be installed just
// where the call has two. The choosers below check that count.
zv_pointer g_less_2(zv_scheme *sc, zv_pointer args) { return make_boolean(sc, lt_b_7pp(sc, car(args), cadr(args))); }
zv_pointer g_leq_2(zv_scheme *sc, zv_pointer args) { return make_boolean(sc, leq_b_7pp(sc, car(args), cadr(args))); }
zv_pointer g_geq_2(zv_scheme *sc, zv_pointer args) { return make_boolean(sc, geq_b_7pp(sc, car(args), cadr(args))); }

zv_pointer g_greater_2(zv_scheme *sc, zv_pointer args) {
  zv_pointer x = car(args), y = cadr(args);
  // The four pairings of integer and real are settled here with the kernel's own conversions.
  // Ratios, complex numbers and non-numbers go on to gt_b_7pp, which owns the failure path.
  uint8_t tx = type(x), ty = type(y);
  if (tx == T_INTEGER && ty == T_INTEGER) return make_boolean(sc, integer(x) > integer(y));
  if (tx == T_REAL && ty == T_REAL) return make_boolean(sc, real(x) > real(y));
  if (tx == T_INTEGER && ty == T_REAL) return make_boolean(sc, zv_double(integer(x)) > real(y));
  if (tx == T_REAL && ty == T_INTEGER) return make_boolean(sc, real(x) > zv_double(integer(y)));
  return make_boolean(sc, gt_b_7pp(sc, x, y));
}

/* (op x n) with n a literal integer in -2147483647 .. 2147483646. Integers
 * and reals are decided here; a ratio or anything else goes to the kernel,
 * so answers, method values and errors are those of the built-in. */
#define ZV_INTEGER_CONSTANT_VARIANT(name, cop, kernel)                               \
  zv_pointer name(zv_scheme *sc, zv_pointer args) {                                  \
    zv_pointer x = car(args), y = cadr(args);                                        \
    if (is_t_integer(x)) return make_boolean(sc, integer(x) cop integer(y));         \
    if (is_t_real(x)) return make_boolean(sc, real(x) cop zv_double(integer(y)));    \
    return make_boolean(sc, kernel(sc, x, y));                                       \
  }
ZV_INTEGER_CONSTANT_VARIANT(g_less_xi, <, lt_b_7pp)
ZV_INTEGER_CONSTANT_VARIANT(g_leq_xi, <=, leq_b_7pp)
ZV_INTEGER_CONSTANT_VARIANT(g_greater_xi, >, gt_b_7pp)
ZV_INTEGER_CONSTANT_VARIANT(g_geq_xi, >=, geq_b_7pp)
#undef ZV_INTEGER_CONSTANT_VARIANT

/* (< x 0): a sign test for an integer; the rest as the kernel decides. */
zv_pointer g_less_x0(zv_scheme *sc, zv_pointer args) {
  // An integer x is tested without reading the second argument, so this variant is right just
  // where that argument is the literal 0. less_chooser makes sure of it.
  zv_pointer x = car(args);
  if (is_t_integer(x)) return make_boolean(sc, integer(x) < 0);
  return make_boolean(sc, lt_b_7pp(sc, x, cadr(args)));
}

/* (< x r) and (> x r) with r a literal real: reals and integers here, the
 * rest through the kernel. */
zv_pointer g_less_xf(zv_scheme *sc, zv_pointer args) {
  zv_pointer x = car(args);
  // The literal is read as a real before x is examined, so a call site with another kind of second
  // argument must not get this variant. less_chooser sets no range on it; a NaN literal makes the
  // answer #f for real and integer x.
  zv_double y = real(cadr(args));
  if (is_t_real(x)) return make_boolean(sc, real(x) < y);
  if (is_t_integer(x)) return make_boolean(sc, zv_double(integer(x)) < y);
  return make_boolean(sc, lt_b_7pp(sc, x, cadr(args)));
}

zv_pointer g_greater_xf(zv_scheme *sc, zv_pointer args) {
  zv_pointer x = car(args);
  // The same precondition as in g_less_xf holds: the second argument must be a real cell, here one
  // that passed is_small_real_constant.
  zv_double y = real(cadr(args));
  if (is_t_real(x)) return make_boolean(sc, real(x) > y);
  if (is_t_integer(x)) return make_boolean(sc, zv_double(integer(x)) > y);
  return make_boolean(sc, gt_b_7pp(sc, x, cadr(args)));
}

/* (>= x r) with r a literal real. */
zv_pointer g_geq_xf(zv_scheme *sc, zv_pointer args) {
  zv_pointer x = car(args);
  // Just the real case is decided here. An integer x goes to the kernel, which converts it to a
  // double.
  if (is_t_real(x)) return make_boolean(sc, real(x) >= real(cadr(args)));
  return make_boolean(sc, geq_b_7pp(sc, x, cadr(args)));
}

/* (<= i y z) with i a literal integer: the range test lo <= y <= hi. */
zv_pointer g_leq_ixx(zv_scheme *sc, zv_pointer args) {
  zv_pointer y = cadr(args), z = caddr(args);
  // With a y that is not an integer, the generic built-in handles the whole call, including
  // conversions, methods and errors.
  if (!is_t_integer(y)) return g_less_or_equal(sc, args);
  // The lower bound fails, so the answer is #f whatever z holds, but z must still be a real or
  // claim to be one. (<= 5 3 1.0) gives #f, while (<= 5 3 'a) raises an error naming argument 3,
  // just as check_remaining_arguments would.
  if (integer(car(args)) > integer(y)) {
    if (!t_real_p[type(z)] && !(has_active_methods(sc, z) && is_real_via_method_1(sc, z)))
      wrong_type_arg_error_prepackaged(sc, symbol_name_cell(sc->leq_symbol), int_three, z, sc->unused,
                                       a_real_description(sc));
    return sc->F;
  }
  // The lower bound is known to hold here, so the upper one alone decides.
  if (is_t_integer(z)) return make_boolean(sc, integer(y) <= integer(z));
  // A z of another kind restarts in the generic built-in. Repeating the first comparison has no
  // side effects, since both of its operands are integers. (<= 0 3 3.5) takes this route.
  return g_less_or_equal(sc, args);
}

/* x = y for an integer cell y. */
zv_pointer num_eq_xx(zv_scheme *sc, zv_pointer x, zv_pointer y) {
  // y is read as an integer without a test, so callers must guarantee it. Ratios and complex
  // numbers are unequal to an integer by kind, as in num_eq_b_7pp.
  switch (type(x)) {
  case T_INTEGER: return make_boolean(sc, integer(x) == integer(y));
  case T_REAL: return make_boolean(sc, real(x) == zv_double(integer(y)));
  case T_RATIO:
  case T_COMPLEX: return sc->F;
  default: return make_boolean(sc, eq_out_x(sc, x, y));
  }
}

zv_pointer g_num_eq_xi(zv_scheme *sc, zv_pointer args) { return num_eq_xx(sc, car(args), cadr(args)); }

/* (= k x) with k a literal integer. */
zv_pointer g_num_eq_ix(zv_scheme *sc, zv_pointer args) {
  zv_pointer k = car(args), x = cadr(args);
  // Equality of numbers is symmetric, so the operands can be swapped to share num_eq_xx.
  if (is_number(x)) return num_eq_xx(sc, x, k);
  // A non-number must not take the swapped route: num_eq_xx would report it as argument 1 and hand
  // the method its arguments in reverse. eq_out_y keeps the order (k x) and names position 2.
  return make_boolean(sc, eq_out_y(sc, k, x));
}

/* ---- choosers ---- */

/* Integer constants whose variants may read them as 32-bit-safe values. */
static bool is_small_integer_constant(zv_pointer p) {
  // Both ends are inclusive, so -2147483648 and 2147483647 fall just outside.
  return is_t_integer(p) && integer(p) >= -2147483647 && integer(p) <= 2147483646;
}

static bool is_small_real_constant(zv_pointer p) {
  // The bounds are exclusive and a NaN fails both tests, so a NaN literal is not a small constant
  // and such a call site keeps the plain two-argument variant.
  return is_t_real(p) && real(p) > -2147483648.0 && real(p) < 2147483647.0;
}

// A chooser returns the function to install at one call site, and returning f keeps the current
// one. args is the argument count and expr the unevaluated call, so cadr and caddr are its first
// and second argument expressions. Without ops those expressions are not inspected.
zv_pointer num_eq_chooser(zv_scheme *sc, zv_pointer f, int32_t args, zv_pointer expr, bool ops) {
  if (args != 2) return f;
  if (!ops) return sc->num_eq_2;
  // The second argument is tried first, so (= x 3) and (= 3 4) get num_eq_xi, while (= 3 x) gets
  // num_eq_ix. A variable is a symbol here, not an integer, and leads to num_eq_2.
  if (is_t_integer(caddr(expr))) return sc->num_eq_xi;
  if (is_t_integer(cadr(expr))) return sc->num_eq_ix;
  return sc->num_eq_2;
}

zv_pointer less_chooser(zv_scheme *sc, zv_pointer f, int32_t args, zv_pointer expr, bool ops) {
  if (args != 2) return f;
  if (!ops) return sc->less_2;
  zv_pointer a2 = caddr(expr);
  if (is_t_integer(a2)) {
    // Zero must be tested before the range check, which would accept it too. So 0 selects less_x0,
    // 5 selects less_xi, and 3000000000 is out of range and selects less_2.
    if (integer(a2) == 0) return sc->less_x0;
    return is_small_integer_constant(a2) ? sc->less_xi : sc->less_2;
  }
  if (is_t_real(a2)) return sc->less_xf;
  return sc->less_2;
}

zv_pointer greater_chooser(zv_scheme *sc, zv_pointer f, int32_t args, zv_pointer expr, bool ops) {
  if (args != 2) return f;
  if (!ops) return sc->greater_2;
  zv_pointer a2 = caddr(expr);
  // Both constant tests check the type first, so any expression can be passed to them. 2.5 selects
  // greater_xf, whereas 3e9 is beyond the real range and selects greater_2.
  if (is_small_integer_constant(a2)) return sc->greater_xi;
  if (is_small_real_constant(a2)) return sc->greater_xf;
  return sc->greater_2;
}

zv_pointer geq_chooser(zv_scheme *sc, zv_pointer f, int32_t args, zv_pointer expr, bool ops) {
  if (args != 2) return f;
  if (!ops) return sc->geq_2;
  zv_pointer a2 = caddr(expr);
  // Same order of choices as in greater_chooser; an out-of-range literal or a non-literal ends at
  // geq_2.
  if (is_small_integer_constant(a2)) return sc->geq_xi;
  if (is_small_real_constant(a2)) return sc->geq_xf;
  return sc->geq_2;
}

zv_pointer leq_chooser(zv_scheme *sc, zv_pointer f, int32_t args, zv_pointer expr, bool ops) {
  // The three-argument form has to be handled before the count test below, which would return f
  // for it. It is chosen whatever ops says, and requires a literal integer as the first argument,
  // which g_leq_ixx reads unchecked.
  if (args == 3) return is_t_integer(cadr(expr)) ? sc->leq_ixx : f;
  if (args != 2) return f;
  if (!ops) return sc->leq_2;
  // A literal real has no variant of its own for <=, so (<= x 2.5) gets leq_2.
  if (is_small_integer_constant(caddr(expr))) return sc->leq_xi;
  return sc->leq_2;
}

/* ---- typed variants ---- */

#define ZV_TYPED_COMPARISONS(op, name, cop, generic)                                          \
  zv_pointer op##_p_pp(zv_scheme *sc, zv_pointer x, zv_pointer y) {                            \
    return make_boolean(sc, op##_b_7pp(sc, x, y));                                             \
  }                                                                                            \
  zv_pointer op##_p_ii(zv_scheme *sc, zv_int x, zv_int y) { return make_boolean(sc, x cop y); } \
  zv_pointer op##_p_dd(zv_scheme *sc, zv_double x, zv_double y) { return make_boolean(sc, x cop y); }
// The list macro supplies the rows; from each, op names the kernel and the new functions and cop
// is the native operator. The p_pp form goes through the kernel with its methods and errors, while
// p_ii and p_dd compare native values directly and cannot fail.
ZV_NUMERIC_COMPARISONS(ZV_TYPED_COMPARISONS)
#undef ZV_TYPED_COMPARISONS

/* x op y for a cell x and a native integer y; a non-real x takes the left
 * failure path with y as an integer cell. A ratio compares as the kernel
 * compares it, by its double value, so the answer is always the built-in's. */
#define ZV_ORDERING_PI(op, cop)                                              \
  bool op##_b_pi(zv_scheme *sc, zv_pointer x, zv_int y) {                    \
    switch (type(x)) {                                                       \
    case T_INTEGER: return integer(x) cop y;                                 \
    case T_REAL: return real(x) cop zv_double(y);                            \
    case T_RATIO: return rational_to_double(x) cop zv_double(y);             \
    default: return op##_out_x(sc, x, make_integer(sc, y));                  \
    }                                                                        \
  }                                                                          \
  zv_pointer op##_p_pi(zv_scheme *sc, zv_pointer x, zv_int y) {              \
    return make_boolean(sc, op##_b_pi(sc, x, y));                            \
  }
ZV_ORDERING_PI(lt, <)
ZV_ORDERING_PI(leq, <=)
ZV_ORDERING_PI(gt, >)
ZV_ORDERING_PI(geq, >=)
#undef ZV_ORDERING_PI

/* The one comparison that refuses a non-number at once, without methods. */
bool num_eq_b_pi(zv_scheme *sc, zv_pointer x, zv_int y) {
  // Integers compare exactly and a real is compared with y converted to a double, matching the
  // kernel. Ratios and complex numbers are unequal to y by kind.
  switch (type(x)) {
  case T_INTEGER: return integer(x) == y;
  case T_REAL: return real(x) == zv_double(y);
  case T_RATIO:
  case T_COMPLEX: return false;
  default:
    simple_wrong_type_arg_error_prepackaged(sc, symbol_name_cell(sc->num_eq_symbol), x, sc->unused, a_number_string);
    return false;
  }
}

zv_pointer num_eq_p_pi(zv_scheme *sc, zv_pointer x, zv_int y) {
  // The number test comes first so that a non-number does not reach the immediate error in
  // num_eq_b_pi. It goes to eq_out_x instead, where its methods get a chance.
  if (is_number(x)) return make_boolean(sc, num_eq_b_pi(sc, x, y));
  // y is turned into a cell just on this path, because a method or error needs a Scheme value; the
  // numeric path allocates nothing for it.
  return make_boolean(sc, eq_out_x(sc, x, make_integer(sc, y)));
}
