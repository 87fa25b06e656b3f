/* Generic +, -, * and /: the two-argument kernels over integers, ratios,
 * reals and complex numbers (exact results overflow to reals), the built-ins
 * that fold them, the per-call-site variants, their choosers, and the
 * classification of argument expressions the choosers rely on. */
#include "data/arith.h"

#include <math.h>

#include "core/c_function_record.h"
#include "core/error.h"
#include "core/heap.h"
#include "core/lets.h"
#include "core/opcodes.h"
#include "core/scratch.h"
#include "core/symbols.h"
#include "data/float_order.h"
#include "data/lists.h"
#include "data/numbers.h"
#include "data/strings.h"
#include "zv.h"

/* ---- argument shapes ---- */

static_assert(HOP_SAFE_C_NC == 3 && HOP_SAFE_C_P == 143, "the unchecked safe C call family");

/* A pair classified with an unchecked safe C call code (HOP_SAFE_C_NC ..
 * HOP_SAFE_C_P) and nothing else among its low flags. */
static bool is_hop_safe_c_call(zv_pointer p) {
  if (low_type_bits(p) != OPTIMIZED_PAIR_SFLAG) return false;
  opcode_t op = optimize_op(p);
  // Only odd codes pass. Both ends of the range, 3 and 143, are odd, so a code such as 4 is
  // refused although it lies inside the range.
  return (op & 1) && op >= HOP_SAFE_C_NC && op <= HOP_SAFE_C_P;
}

// Gives the type symbol an argument expression is known to have before it is evaluated, or nullptr
// when nothing is known. A variable is unknown, since its value may differ at each call; a
// constant has its own type; a call has the result type its function declares. That declaration is
// a hint and not a proof, so a variant picked from it must still test the values it receives.
zv_pointer argument_type(zv_scheme *sc, zv_pointer arg1) {
  if (is_symbol(arg1)) return nullptr;
  if (!is_pair(arg1)) return zv_type_of(sc, arg1);
  // A quoted datum is as good as a constant, so '3 counts as an integer. A bare (quote) has no
  // datum to look at and stays unknown.
  if (car(arg1) == sc->quote_symbol) return is_pair(cdr(arg1)) ? zv_type_of(sc, cadr(arg1)) : nullptr;
  if (!is_hop_safe_c_call(arg1)) return nullptr;
  // opt1 is read as the called function only after the classification above has passed. The null
  // and type tests then come before c_function_signature, which is asked only about C functions.
  zv_pointer f = arg1->object.cons.opt1;
  if (!f || (type(f) != T_C_FUNCTION && type(f) != T_C_RST_NO_REQ_FUNCTION)) return nullptr;
  zv_pointer sig = c_function_signature(f);
  // The head of the signature describes the result. If it is anything but a single symbol, no one
  // type can be promised and the argument counts as unknown.
  if (sig && is_pair(sig) && is_symbol(car(sig))) return car(sig);
  return nullptr;
}

// Picks a two-argument variant from what argument_type knows of each argument. In the parameter
// names the first letter stands for arg1 and the second for arg2: f is a float, i an integer, x
// anything else. For (* n 2) with a variable n, t1 is nullptr and t2 is the integer symbol, so
// f_2_xi is returned.
zv_pointer chooser_check_arg_types(zv_scheme *sc, zv_pointer arg1, zv_pointer arg2, zv_pointer fallback,
                                   zv_pointer f_2_ff, zv_pointer f_2_ii, zv_pointer f_2_if, zv_pointer f_2_fi,
                                   zv_pointer f_2_xi, zv_pointer f_2_ix, zv_pointer f_2_fx, zv_pointer f_2_xf) {
  zv_pointer t1 = argument_type(sc, arg1), t2 = argument_type(sc, arg2);
  if (!t1 && !t2) return fallback;
  if (t1 == sc->is_float_symbol) {
    if (t2 == sc->is_float_symbol) return f_2_ff;
    // An x variant covers more than the unknown case: a second argument known to be, say, a ratio
    // lands here too. Such variants therefore have to accept every type.
    return (t2 == sc->is_integer_symbol) ? f_2_fi : f_2_fx;
  }
  if (t1 == sc->is_integer_symbol) {
    if (t2 == sc->is_float_symbol) return f_2_if;
    return (t2 == sc->is_integer_symbol) ? f_2_ii : f_2_ix;
  }
  if (t2 == sc->is_float_symbol) return f_2_xf;
  // Reached when arg1 is neither float nor integer. If arg2 is neither as well, no variant has
  // anything to gain and the general fallback is used, even when both types are known.
  return (t2 == sc->is_integer_symbol) ? f_2_xi : fallback;
}

/* ---- addition ---- */

zv_pointer add_if_overflow_to_real_or_big_integer(zv_scheme *sc, zv_int x, zv_int y) {
  zv_int r;
  // Both operands are converted before the addition, so the sum is formed in floating point and
  // cannot wrap. The largest integer plus 1 gives 9223372036854775808.0.
  if (add_overflow(x, y, &r)) return make_real(sc, zv_double(x) + zv_double(y));
  return make_integer(sc, r);
}

/* x an integer cell, y a ratio cell. */
zv_pointer integer_ratio_add_if_overflow_to_real_or_rational(zv_scheme *sc, zv_pointer x, zv_pointer y) {
  // Computes i + n/d as (i*d + n)/d. For 2 + 1/3, id is 6 and sum is 7, giving 7/3. Adding a
  // multiple of d to n brings in no common factor, so a ratio in lowest terms stays in lowest
  // terms.
  zv_int i = integer(x), n = numerator(y), d = denominator(y), id, sum;
  // The || keeps id from being used unless the product fitted. If either step overflows, the
  // answer is the real sum instead.
  if (multiply_overflow(i, d, &id) || add_overflow(id, n, &sum))
    return make_real(sc, rational_to_double(y) + zv_double(i));
  return make_ratio(sc, sum, d);
}

/* n1/d1 + n2/d2 (sign -1: minus), exact unless a product or the sum overflows. */
static zv_pointer add_ratios(zv_scheme *sc, zv_pointer x, zv_pointer y, int sign, zv_pointer caller) {
  // With different denominators the sum is taken over d1*d2: for 1/6 + 1/3, den is 18, a is 3, b
  // is 6 and num is 9, and 9/18 is then left to make_ratio_with_div_check.
  zv_int n1 = numerator(x), d1 = denominator(x), n2 = numerator(y), d2 = denominator(y), num, den, a, b;
  // A shared denominator needs no products, so large ones stay exact: 1/5000000000 + 1/5000000000
  // gives 2/5000000000 before reduction, whereas squaring the denominator would overflow.
  if (d1 == d2) {
    bool over = (sign > 0) ? add_overflow(n1, n2, &num) : subtract_overflow(n1, n2, &num);
    if (over) {
      zv_double s = (sign > 0) ? zv_double(n1) + zv_double(n2) : zv_double(n1) - zv_double(n2);
      return make_real(sc, s / zv_double(d1));
    }
    // The numerators may add up to something that shares a factor with d1, as 1/4 + 1/4 gives 2/4,
    // so the result still has to be reduced.
    return make_ratio_with_div_check(sc, caller, num, d1);
  }
  // The order matters: a and b are both set by the time the last operand combines them. The tests
  // apply to the unreduced products, so a sum can become a real even if its reduced form would
  // have fitted.
  if (multiply_overflow(d1, d2, &den) || multiply_overflow(n1, d2, &a) || multiply_overflow(n2, d1, &b) ||
      ((sign > 0) ? add_overflow(a, b, &num) : subtract_overflow(a, b, &num))) {
    zv_double q1 = rational_to_double(x), q2 = rational_to_double(y);
    return make_real(sc, (sign > 0) ? q1 + q2 : q1 - q2);
  }
  return make_ratio_with_div_check(sc, caller, num, den);
}

// The kernel behind every form of +. It switches on x's type and then on y's; an inner switch that
// finds no number breaks out to the last line, which blames argument 2, while the outer default
// blames argument 1. If neither is a number, x is therefore the one whose method or error counts.
zv_pointer add_p_pp(zv_scheme *sc, zv_pointer x, zv_pointer y) {
  switch (type(x)) {
  case T_INTEGER:
    switch (type(y)) {
    case T_INTEGER: return add_if_overflow_to_real_or_big_integer(sc, integer(x), integer(y));
    case T_RATIO: return integer_ratio_add_if_overflow_to_real_or_rational(sc, x, y);
    case T_REAL: return make_real(sc, zv_double(integer(x)) + real(y));
    // A non-complex operand shifts only the real part. The imaginary part carries over as it is,
    // so it cannot become zero here and make_complex_not_0i is enough.
    case T_COMPLEX: return make_complex_not_0i(sc, real_part(y) + zv_double(integer(x)), imag_part(y));
    default: break;
    }
    break;
  case T_RATIO:
    switch (type(y)) {
    // The helper wants the integer first. Swapping is harmless because addition commutes.
    case T_INTEGER: return integer_ratio_add_if_overflow_to_real_or_rational(sc, y, x);
    case T_RATIO: return add_ratios(sc, x, y, 1, sc->add_symbol);
    case T_REAL: return make_real(sc, rational_to_double(x) + real(y));
    case T_COMPLEX: return make_complex_not_0i(sc, rational_to_double(x) + real_part(y), imag_part(y));
    default: break;
    }
    break;
  case T_REAL:
    switch (type(y)) {
    case T_INTEGER: return make_real(sc, real(x) + zv_double(integer(y)));
    case T_RATIO: return make_real(sc, real(x) + rational_to_double(y));
    case T_REAL: return make_real(sc, ordered_add(real(x), real(y)));
    case T_COMPLEX: return make_complex_not_0i(sc, real(x) + real_part(y), imag_part(y));
    default: break;
    }
    break;
  case T_COMPLEX:
    switch (type(y)) {
    case T_INTEGER: return make_complex_not_0i(sc, real_part(x) + zv_double(integer(y)), imag_part(x));
    case T_RATIO: return make_complex_not_0i(sc, real_part(x) + rational_to_double(y), imag_part(x));
    case T_REAL: return make_complex_not_0i(sc, real_part(x) + real(y), imag_part(x));
    // Two imaginary parts can cancel, as in (1+2i) + (3-2i), which is 4. This is the one case here
    // that needs make_complex, which allows for a zero imaginary part.
    case T_COMPLEX: return make_complex(sc, real_part(x) + real_part(y), imag_part(x) + imag_part(y));
    default: break;
    }
    break;
  default:
    return method_or_bust_with_type_pp(sc, x, sc->add_symbol, x, y, a_number_string, 1);
  }
  return method_or_bust_with_type_and_loc_pp(sc, y, sc->add_symbol, x, y, a_number_string, 2);
}

// The built-in + for any number of arguments. No arguments give 0, a single number is returned as
// the same cell, and longer lists are folded from the left through add_p_pp, so exactness can be
// lost at any step and then stays lost.
zv_pointer g_add(zv_scheme *sc, zv_pointer args) {
  if (is_null(args)) return int_zero;
  zv_pointer x = car(args), p = cdr(args);
  if (is_null(p)) {
    if (is_number(x)) return x;
    return method_or_bust_with_type_one_arg_p(sc, x, sc->add_symbol, a_number_string);
  }
  if (is_null(cdr(p))) return add_p_pp(sc, x, car(p));
  // error_argnum holds the number of fold steps already done. In (+ 1 2 'a) the kernel sees 'a as
  // its argument 2 while the counter is 1, which together make position 3. It is zeroed first so
  // that the count starts right whatever was left there, and again afterwards so that it does not
  // shift the positions of a later call.
  sc->error_argnum = 0;
  for (; is_pair(p); p = cdr(p)) {
    x = add_p_pp(sc, x, car(p));
    sc->error_argnum++;
  }
  sc->error_argnum = 0;
  return x;
}

// Three-argument + without a list. All integers or all reals are summed without making a cell for
// the partial sum; mixed or other types take two kernel steps.
zv_pointer add_p_ppp(zv_scheme *sc, zv_pointer x, zv_pointer y, zv_pointer z) {
  if (is_t_integer(x) && is_t_integer(y) && is_t_integer(z)) {
    zv_int xy, sum;
    // An overflow in the first step is enough to give a real, even if z would bring the sum back
    // into range. The largest integer plus 1 plus -1 is a real here, as it is when g_add folds the
    // same arguments.
    if (add_overflow(integer(x), integer(y), &xy) || add_overflow(xy, integer(z), &sum))
      return make_real(sc, zv_double(integer(x)) + zv_double(integer(y)) + zv_double(integer(z)));
    return make_integer(sc, sum);
  }
  if (is_t_real(x) && is_t_real(y) && is_t_real(z)) return make_real(sc, ordered_add(ordered_add(real(x), real(y)), real(z)));
  zv_pointer t = add_p_pp(sc, x, y);
  // The kernel sees z as its argument 2, although it is the third of the call. The counter is set
  // for the second step and must go back to 0 afterwards.
  sc->error_argnum = 1;
  zv_pointer r = add_p_pp(sc, t, z);
  sc->error_argnum = 0;
  return r;
}

// Adds an unboxed integer to any x. loc is the position x had in the source call and is used only
// if x is not a number, so a caller that swaps its operands must pass 2.
zv_pointer g_add_xi(zv_scheme *sc, zv_pointer x, zv_int y, int32_t loc) {
  switch (type(x)) {
  case T_INTEGER: return add_if_overflow_to_real_or_big_integer(sc, integer(x), y);
  // The kernel takes cells, so the plain integer is wrapped for it.
  case T_RATIO: return add_p_pp(sc, x, wrap_integer(sc, y));
  case T_REAL: return make_real(sc, real(x) + zv_double(y));
  case T_COMPLEX: return make_complex_not_0i(sc, real_part(x) + zv_double(y), imag_part(x));
  default: return method_or_bust_with_type_pi(sc, x, sc->add_symbol, x, y, a_number_string, loc);
  }
}

// The counterpart of g_add_xi for an unboxed real. Every non-complex x gives a real, so there is
// no overflow test: an exact x loses its exactness anyway.
zv_pointer g_add_xf(zv_scheme *sc, zv_pointer x, zv_double y, int32_t loc) {
  switch (type(x)) {
  case T_INTEGER: return make_real(sc, zv_double(integer(x)) + y);
  case T_RATIO: return make_real(sc, rational_to_double(x) + y);
  case T_REAL: return make_real(sc, real(x) + y);
  case T_COMPLEX: return make_complex_not_0i(sc, real_part(x) + y, imag_part(x));
  default: return method_or_bust_with_type_pf(sc, x, sc->add_symbol, x, y, a_number_string, loc);
  }
}

// Adds 1 to x, where pos says on which side of the call x stood. The sum is the same either way;
// only the default case needs pos.
zv_pointer g_add_x1_1(zv_scheme *sc, zv_pointer x, int32_t pos) {
  switch (type(x)) {
  case T_INTEGER: return add_if_overflow_to_real_or_big_integer(sc, integer(x), 1);
  case T_RATIO: return add_p_pp(sc, x, int_one);
  case T_REAL: return make_real(sc, real(x) + 1.0);
  case T_COMPLEX: return make_complex_not_0i(sc, real_part(x) + 1.0, imag_part(x));
  default:
    // The argument list is rebuilt in call order, so (+ 1 x) passes (1 x) to a method or an error
    // and not (x 1).
    return method_or_bust_with_type(sc, x, sc->add_symbol,
                                    (pos == 1) ? set_plist_2(sc, x, int_one) : set_plist_2(sc, int_one, x),
                                    a_number_string, pos);
  }
}

/* ---- addition: per-call-site variants ---- */

zv_pointer g_add_2(zv_scheme *sc, zv_pointer args) { return add_p_pp(sc, car(args), cadr(args)); }
zv_pointer g_add_3(zv_scheme *sc, zv_pointer args) { return add_p_ppp(sc, car(args), cadr(args), caddr(args)); }

// For calls whose second argument is the constant 1, which is why only the first is read. Ratios
// and non-numbers go to the kernel with int_one in the place of that constant.
zv_pointer g_add_x1(zv_scheme *sc, zv_pointer args) {
  zv_pointer x = car(args);
  switch (type(x)) {
  case T_INTEGER: {
    zv_int r;
    if (add_overflow(integer(x), 1, &r)) return make_real(sc, zv_double(integer(x)) + 1.0);
    return make_integer(sc, r);
  }
  case T_REAL: return make_real(sc, real(x) + 1.0);
  case T_COMPLEX: return make_complex_not_0i(sc, real_part(x) + 1.0, imag_part(x));
  default: return add_p_pp(sc, x, int_one);
  }
}

// The constant comes first in this form, so x is the second argument and is reported as such.
zv_pointer g_add_1x(zv_scheme *sc, zv_pointer args) { return g_add_x1_1(sc, cadr(args), 2); }

/* args is the call's own argument list (i (random n)), unevaluated; the
 * chooser left n in its opt3. Draws as (random n) would. */
zv_pointer g_add_i_random(zv_scheme *sc, zv_pointer args) {
  // The list is the unevaluated source, so its first element must be an integer constant. It is
  // read without a type test.
  zv_int i = integer(car(args));
  zv_int n = args->object.cons.o3.n;
  zv_double r = next_random(sc->default_rng);
  // The conversion truncates toward zero. With i = 3, n = 10 and a draw of 0.57, the product 5.7
  // becomes k = 5 and the result is 8.
  zv_int k = zv_int(zv_double(n) * r);
  zv_int sum;
  if (add_overflow(i, k, &sum)) return make_real(sc, zv_double(i) + zv_double(k));
  return make_integer(sc, sum);
}

/* The typed-shape variants trust the chooser but re-check the one type
 * test they skip dispatch on, falling back to the kernel: a C function can
 * return a value outside its declared result type through a method. */
zv_pointer g_add_2_ff(zv_scheme *sc, zv_pointer args) {
  zv_pointer x = car(args), y = cadr(args);
  if (is_t_real(x) && is_t_real(y)) return make_real(sc, ordered_add(real(x), real(y)));
  return add_p_pp(sc, x, y);
}

zv_pointer g_add_2_ii(zv_scheme *sc, zv_pointer args) {
  zv_pointer x = car(args), y = cadr(args);
  if (is_t_integer(x) && is_t_integer(y)) return add_if_overflow_to_real_or_big_integer(sc, integer(x), integer(y));
  return add_p_pp(sc, x, y);
}

zv_pointer g_add_2_if(zv_scheme *sc, zv_pointer args) {
  zv_pointer x = car(args), y = cadr(args);
  if (is_t_integer(x) && is_t_real(y)) return make_real(sc, zv_double(integer(x)) + real(y));
  return add_p_pp(sc, x, y);
}

zv_pointer g_add_2_fi(zv_scheme *sc, zv_pointer args) {
  zv_pointer x = car(args), y = cadr(args);
  if (is_t_real(x) && is_t_integer(y)) return make_real(sc, real(x) + zv_double(integer(y)));
  return add_p_pp(sc, x, y);
}

/* The one-known-shape variants decide integers and reals in place; every
 * other pair (ratios, complex numbers, anything with methods) goes to the
 * kernel in call order, so values, methods and errors are those of +. */
zv_pointer g_add_2_xi(zv_scheme *sc, zv_pointer args) {
  zv_pointer x = car(args), y = cadr(args);
  // A ratio or complex x would work in g_add_xi as well, but it is left to the kernel on purpose,
  // as noted above. With x limited to integers and reals, g_add_xi cannot reach its error case.
  if (is_t_integer(y) && (is_t_integer(x) || is_t_real(x))) return g_add_xi(sc, x, integer(y), 1);
  return add_p_pp(sc, x, y);
}

zv_pointer g_add_2_ix(zv_scheme *sc, zv_pointer args) {
  zv_pointer x = car(args), y = cadr(args);
  // The operands change places: y is now the open one and the constant-like integer is unboxed.
  // The location 2 records where y really stood.
  if (is_t_integer(x) && (is_t_integer(y) || is_t_real(y))) return g_add_xi(sc, y, integer(x), 2);
  return add_p_pp(sc, x, y);
}

zv_pointer g_add_2_xf(zv_scheme *sc, zv_pointer args) {
  zv_pointer x = car(args), y = cadr(args);
  if (is_t_real(y) && (is_t_integer(x) || is_t_real(x))) return g_add_xf(sc, x, real(y), 1);
  return add_p_pp(sc, x, y);
}

zv_pointer g_add_2_fx(zv_scheme *sc, zv_pointer args) {
  zv_pointer x = car(args), y = cadr(args);
  // Only a pair of reals is handled in place. (+ 1.5 2) also goes through the kernel, with the
  // same result.
  if (is_t_real(x) && is_t_real(y)) return make_real(sc, ordered_add(real(x), real(y)));
  return add_p_pp(sc, x, y);
}

zv_pointer add_p_pi(zv_scheme *sc, zv_pointer p1, zv_int i1) { return g_add_xi(sc, p1, i1, 1); }
zv_pointer add_p_dd(zv_scheme *sc, zv_double x, zv_double y) { return make_real(sc, x + y); }

/* ---- subtraction and negation ---- */

zv_pointer subtract_if_overflow_to_real_or_big_integer(zv_scheme *sc, zv_int x, zv_int y) {
  zv_int r;
  // Subtracting 1 from the most negative integer does not fit, so the difference is formed in
  // floating point and -9223372036854775808.0 is returned.
  if (subtract_overflow(x, y, &r)) return make_real(sc, zv_double(x) - zv_double(y));
  return make_integer(sc, r);
}

// One-argument minus, also used by subtract_p_pp for an exact 0 minus something. It negates each
// kind of number in its own representation, so exact values stay exact except for one extreme
// numerator.
zv_pointer negate_p_p(zv_scheme *sc, zv_pointer p) {
  switch (type(p)) {
  case T_INTEGER:
    // The positive counterpart of the most negative integer is one above ZV_INT_MAX. An integer
    // raises an error here, unlike the two-argument overflows, which turn into reals.
    if (integer(p) == ZV_INT_MIN)
      return zv_out_of_range_error(sc, "-", 0, p, "most-negative-fixnum can't be negated");
    return make_integer(sc, -integer(p));
  case T_RATIO:
    /* The most negative numerator has no exact negation: the real value. */
    if (numerator(p) == ZV_INT_MIN) return make_real(sc, -rational_to_double(p));
    // Changing the numerator's sign introduces no common factor, so the ratio needs no reduction.
    return make_simple_ratio(sc, -numerator(p), denominator(p));
  case T_REAL: return make_real(sc, -real(p));
  case T_COMPLEX: return make_complex_not_0i(sc, -real_part(p), -imag_part(p));
  default: return method_or_bust_with_type_one_arg_p(sc, p, sc->subtract_symbol, a_number_string);
  }
}

/* i - n/d (flip false) or n/d - i (flip true), exact unless i*d overflows. */
static zv_pointer integer_ratio_subtract(zv_scheme *sc, zv_int i, zv_pointer r, bool flip) {
  // Puts both operands over d. For 2 - 1/3, id is 6 and diff is 5, giving 5/3; with flip the order
  // is reversed, 1 - 6, giving -5/3.
  zv_int n = numerator(r), d = denominator(r), id, diff;
  // Both the product and the difference are tested, and id is used only if the product fitted. As
  // with addition, a multiple of d leaves the fraction in lowest terms.
  if (multiply_overflow(i, d, &id) || (flip ? subtract_overflow(n, id, &diff) : subtract_overflow(id, n, &diff)))
    return make_real(sc, flip ? rational_to_double(r) - zv_double(i) : zv_double(i) - rational_to_double(r));
  return make_ratio(sc, diff, d);
}

// The kernel behind every form of -, laid out like add_p_pp: inner breaks blame y as argument 2,
// the outer default blames x as argument 1. Because the operands cannot be swapped, mixed cases
// either write out both orders or pass a flip flag.
zv_pointer subtract_p_pp(zv_scheme *sc, zv_pointer x, zv_pointer y) {
  switch (type(x)) {
  case T_INTEGER:
    // An exact 0 minus y is treated as negation, which matters for a real zero: (- 0 0.0) is -0.0,
    // where 0.0 - 0.0 would give 0.0. It also means that 0 minus the most negative integer raises
    // negate_p_p's error.
    if (integer(x) == 0) return negate_p_p(sc, y);
    switch (type(y)) {
    case T_INTEGER: return subtract_if_overflow_to_real_or_big_integer(sc, integer(x), integer(y));
    case T_RATIO: return integer_ratio_subtract(sc, integer(x), y, false);
    case T_REAL: return make_real(sc, zv_double(integer(x)) - real(y));
    // The imaginary part changes sign because y is the operand being taken away. When x is the
    // complex one and y has no imaginary part, it stays as it is.
    case T_COMPLEX: return make_complex_not_0i(sc, zv_double(integer(x)) - real_part(y), -imag_part(y));
    default: break;
    }
    break;
  case T_RATIO:
    switch (type(y)) {
    case T_INTEGER: return integer_ratio_subtract(sc, integer(y), x, true);
    case T_RATIO: return add_ratios(sc, x, y, -1, sc->subtract_symbol);
    case T_REAL: return make_real(sc, rational_to_double(x) - real(y));
    case T_COMPLEX: return make_complex_not_0i(sc, rational_to_double(x) - real_part(y), -imag_part(y));
    default: break;
    }
    break;
  case T_REAL:
    switch (type(y)) {
    case T_INTEGER: return make_real(sc, real(x) - zv_double(integer(y)));
    case T_RATIO: return make_real(sc, real(x) - rational_to_double(y));
    case T_REAL: return make_real(sc, real(x) - real(y));
    case T_COMPLEX: return make_complex_not_0i(sc, real(x) - real_part(y), -imag_part(y));
    default: break;
    }
    break;
  case T_COMPLEX:
    switch (type(y)) {
    case T_INTEGER: return make_complex_not_0i(sc, real_part(x) - zv_double(integer(y)), imag_part(x));
    case T_RATIO: return make_complex_not_0i(sc, real_part(x) - rational_to_double(y), imag_part(x));
    case T_REAL: return make_complex_not_0i(sc, real_part(x) - real(y), imag_part(x));
    // Equal imaginary parts cancel, as in (3+2i) - (1+2i), so make_complex is used to allow for a
    // zero imaginary part.
    case T_COMPLEX: return make_complex(sc, real_part(x) - real_part(y), imag_part(x) - imag_part(y));
    default: break;
    }
    break;
  default:
    return method_or_bust_with_type_pp(sc, x, sc->subtract_symbol, x, y, a_number_string, 1);
  }
  return method_or_bust_with_type_and_loc_pp(sc, y, sc->subtract_symbol, x, y, a_number_string, 2);
}

// Needs at least one argument, since the first is read without a test. One argument is negated;
// more are taken off from the left, so (- 10 1 2) goes 9, then 7.
zv_pointer g_subtract(zv_scheme *sc, zv_pointer args) {
  zv_pointer x = car(args), p = cdr(args);
  if (is_null(p)) return negate_p_p(sc, x);
  sc->error_argnum = 0;
  for (; is_pair(p); p = cdr(p)) {
    x = subtract_p_pp(sc, x, car(p));
    // Counts finished steps in the same way as g_add, so that a bad argument late in the list can
    // be placed correctly.
    sc->error_argnum++;
  }
  sc->error_argnum = 0;
  return x;
}

// x - 1 for any x. The cases that need no ratio work are done directly; a ratio goes through the
// kernel with int_one.
zv_pointer minus_c1(zv_scheme *sc, zv_pointer x) {
  switch (type(x)) {
  case T_INTEGER: return subtract_if_overflow_to_real_or_big_integer(sc, integer(x), 1);
  case T_RATIO: return subtract_p_pp(sc, x, int_one);
  case T_REAL: return make_real(sc, real(x) - 1.0);
  case T_COMPLEX: return make_complex_not_0i(sc, real_part(x) - 1.0, imag_part(x));
  default: return method_or_bust_with_type_pp(sc, x, sc->subtract_symbol, x, int_one, a_number_string, 1);
  }
}

// x minus an unboxed integer. There is no location parameter as in g_add_xi, because x cannot
// change sides in a subtraction and is argument 1 in any error.
zv_pointer g_sub_xi(zv_scheme *sc, zv_pointer x, zv_int y) {
  switch (type(x)) {
  case T_INTEGER: return subtract_if_overflow_to_real_or_big_integer(sc, integer(x), y);
  // The helper takes the integer first, so flip is set to get ratio minus integer.
  case T_RATIO: return integer_ratio_subtract(sc, y, x, true);
  case T_REAL: return make_real(sc, real(x) - zv_double(y));
  case T_COMPLEX: return make_complex_not_0i(sc, real_part(x) - zv_double(y), imag_part(x));
  default: return method_or_bust_with_type_pi(sc, x, sc->subtract_symbol, x, y, a_number_string, 1);
  }
}

/* ---- subtraction: per-call-site variants ---- */

zv_pointer g_subtract_1(zv_scheme *sc, zv_pointer args) { return negate_p_p(sc, car(args)); }
zv_pointer g_subtract_2(zv_scheme *sc, zv_pointer args) { return subtract_p_pp(sc, car(args), cadr(args)); }

zv_pointer g_subtract_3(zv_scheme *sc, zv_pointer args) {
  zv_pointer t = subtract_p_pp(sc, car(args), cadr(args));
  // For the second step the kernel calls the third argument number 2; the counter accounts for the
  // step already done.
  sc->error_argnum = 1;
  zv_pointer r = subtract_p_pp(sc, t, caddr(args));
  sc->error_argnum = 0;
  return r;
}

// For calls whose second argument is the constant 1. Integers are handled on the spot, with the
// most negative one turning into a real; everything else is left to minus_c1.
zv_pointer g_subtract_x1(zv_scheme *sc, zv_pointer args) {
  zv_pointer x = car(args);
  if (is_t_integer(x)) {
    zv_int r;
    if (subtract_overflow(integer(x), 1, &r)) return make_real(sc, zv_double(integer(x)) - 1.0);
    return make_integer(sc, r);
  }
  return minus_c1(sc, x);
}

/* x - r, r the real constant second argument. */
zv_pointer g_subtract_2f(zv_scheme *sc, zv_pointer args) {
  zv_pointer x = car(args), y = cadr(args);
  /* (- 0 y) is the negation of y, as subtract_p_pp gives it: (- 0 0.0) is -0.0 */
  if (!is_t_real(y) || (is_t_integer(x) && integer(x) == 0)) return subtract_p_pp(sc, x, y);
  // From here on y is a real and x is not an exact 0, so plain floating-point subtraction gives
  // the same values as the kernel.
  zv_double r = real(y);
  switch (type(x)) {
  case T_INTEGER: return make_real(sc, zv_double(integer(x)) - r);
  case T_RATIO: return make_real(sc, rational_to_double(x) - r);
  case T_REAL: return make_real(sc, real(x) - r);
  case T_COMPLEX: return make_complex_not_0i(sc, real_part(x) - r, imag_part(x));
  default: return method_or_bust_with_type(sc, x, sc->subtract_symbol, args, a_number_string, 1);
  }
}

/* r - x, r the real constant first argument. */
zv_pointer g_subtract_f2(zv_scheme *sc, zv_pointer args) {
  // The names are the reverse of the positions: y is the first argument and x the second, which is
  // why the error below reports position 2. The exact-zero test of g_subtract_2f has no
  // counterpart, since the first argument is a real by the time r is read.
  zv_pointer y = car(args), x = cadr(args);
  if (!is_t_real(y)) return subtract_p_pp(sc, y, x);
  zv_double r = real(y);
  switch (type(x)) {
  case T_INTEGER: return make_real(sc, r - zv_double(integer(x)));
  case T_RATIO: return make_real(sc, r - rational_to_double(x));
  case T_REAL: return make_real(sc, r - real(x));
  case T_COMPLEX: return make_complex_not_0i(sc, r - real_part(x), -imag_part(x));
  default: return method_or_bust_with_type(sc, x, sc->subtract_symbol, args, a_number_string, 2);
  }
}

// Chooses a subtraction variant for one call site by argument count and, if ops allows looking at
// the expression, by its constants. expr includes the operator, so its arguments start at cadr.
zv_pointer subtract_chooser(zv_scheme *sc, zv_pointer f, int32_t args, zv_pointer expr, bool ops) {
  if (args == 1) return sc->subtract_1;
  if (args == 3) return sc->subtract_3;
  if (args != 2) return f;
  if (!ops) return sc->subtract_2;
  zv_pointer a1 = cadr(expr), a2 = caddr(expr);
  // Compares cells and not values, so a 1 held in another cell misses this shortcut and gets the
  // same answer from another variant. The test comes before the real ones, so (- 1.5 1) takes
  // subtract_x1.
  if (a2 == int_one) return sc->subtract_x1;
  // When both arguments are real constants, this test wins and the first one is treated as the
  // fixed operand.
  if (is_t_real(a1)) return sc->subtract_f2;
  if (is_t_real(a2)) return sc->subtract_2f;
  return sc->subtract_2;
}

zv_pointer subtract_p_ii(zv_scheme *sc, zv_int x, zv_int y) {
  return subtract_if_overflow_to_real_or_big_integer(sc, x, y);
}

zv_pointer subtract_p_dd(zv_scheme *sc, zv_double x, zv_double y) { return make_real(sc, x - y); }

/* ---- multiplication ---- */

zv_pointer multiply_if_overflow_to_real_or_big_integer(zv_scheme *sc, zv_int a, zv_int b) {
  zv_int r;
  // The factors are converted first, so 5000000000 times itself comes out as 2.5e19 instead of
  // wrapping.
  if (multiply_overflow(a, b, &r)) return make_real(sc, zv_double(a) * zv_double(b));
  return make_integer(sc, r);
}

zv_pointer integer_ratio_multiply_if_overflow_to_real_or_ratio(zv_scheme *sc, zv_int a, zv_pointer y) {
  zv_int p;
  if (multiply_overflow(a, numerator(y), &p)) return make_real(sc, rational_to_double(y) * zv_double(a));
  // Unlike an added integer, a factor may share a divisor with the denominator: 3 times 2/3 gives
  // 6 over 3, which has to be reduced to 2.
  return make_ratio(sc, p, denominator(y));
}

/* No factors are cancelled first: the overflow test is on the raw products. */
static zv_pointer multiply_ratios(zv_scheme *sc, zv_pointer x, zv_pointer y) {
  zv_int den, num;
  // For 2/3 times 3/4, den is 12 and num is 6, and 6/12 is reduced afterwards. If either product
  // overflows, both ratios are multiplied as reals.
  if (multiply_overflow(denominator(x), denominator(y), &den) || multiply_overflow(numerator(x), numerator(y), &num))
    return make_real(sc, rational_to_double(x) * rational_to_double(y));
  return make_ratio_with_div_check(sc, sc->multiply_symbol, num, den);
}

// The kernel behind every form of *, with the same error layout as add_p_pp. All its complex
// results go through make_complex, because multiplication can remove an imaginary part: a factor
// of 0 does so, and so does i times i.
zv_pointer multiply_p_pp(zv_scheme *sc, zv_pointer x, zv_pointer y) {
  switch (type(x)) {
  case T_INTEGER:
    switch (type(y)) {
    case T_INTEGER: return multiply_if_overflow_to_real_or_big_integer(sc, integer(x), integer(y));
    case T_RATIO: return integer_ratio_multiply_if_overflow_to_real_or_ratio(sc, integer(x), y);
    case T_REAL: return make_real(sc, real(y) * zv_double(integer(x)));
    case T_COMPLEX: {
      zv_double d = zv_double(integer(x));
      return make_complex(sc, real_part(y) * d, imag_part(y) * d);
    }
    default: break;
    }
    break;
  case T_RATIO:
    switch (type(y)) {
    case T_INTEGER: return integer_ratio_multiply_if_overflow_to_real_or_ratio(sc, integer(y), x);
    case T_RATIO: return multiply_ratios(sc, x, y);
    case T_REAL: return make_real(sc, rational_to_double(x) * real(y));
    case T_COMPLEX: {
      zv_double f = rational_to_double(x);
      return make_complex(sc, f * real_part(y), f * imag_part(y));
    }
    default: break;
    }
    break;
  case T_REAL:
    switch (type(y)) {
    case T_INTEGER: return make_real(sc, real(x) * zv_double(integer(y)));
    case T_RATIO: return make_real(sc, rational_to_double(y) * real(x));
    case T_REAL: return make_real(sc, ordered_mul(real(x), real(y)));
    case T_COMPLEX: return make_complex(sc, real(x) * real_part(y), real(x) * imag_part(y));
    default: break;
    }
    break;
  case T_COMPLEX:
    switch (type(y)) {
    case T_INTEGER: {
      zv_double d = zv_double(integer(y));
      return make_complex(sc, real_part(x) * d, imag_part(x) * d);
    }
    case T_RATIO: {
      zv_double f = rational_to_double(y);
      return make_complex(sc, real_part(x) * f, imag_part(x) * f);
    }
    case T_REAL: return make_complex(sc, real_part(x) * real(y), imag_part(x) * real(y));
    case T_COMPLEX: {
      zv_double r1 = real_part(x), i1 = imag_part(x), r2 = real_part(y), i2 = imag_part(y);
      // For (1+2i)(3+4i) the real part is 3 - 8 = -5 and the imaginary part 4 + 6 = 10.
      return make_complex(sc, r1 * r2 - i1 * i2, r1 * i2 + r2 * i1);
    }
    default: break;
    }
    break;
  default:
    return method_or_bust_with_type_pp(sc, x, sc->multiply_symbol, x, y, a_number_string, 1);
  }
  return method_or_bust_with_type_and_loc_pp(sc, y, sc->multiply_symbol, x, y, a_number_string, 2);
}

// Always two kernel steps, with the counter set in between so that an error in z is placed at
// argument 3.
zv_pointer multiply_p_ppp(zv_scheme *sc, zv_pointer x, zv_pointer y, zv_pointer z) {
  zv_pointer t = multiply_p_pp(sc, x, y);
  sc->error_argnum = 1;
  zv_pointer r = multiply_p_pp(sc, t, z);
  sc->error_argnum = 0;
  return r;
}

// No arguments give 1, the neutral factor, and a single number comes back as the same cell. The
// rest is a left fold with the same step counting as g_add.
zv_pointer g_multiply(zv_scheme *sc, zv_pointer args) {
  if (is_null(args)) return int_one;
  zv_pointer x = car(args), p = cdr(args);
  if (is_null(p)) {
    if (is_number(x)) return x;
    return method_or_bust_with_type_one_arg_p(sc, x, sc->multiply_symbol, a_number_string);
  }
  sc->error_argnum = 0;
  for (; is_pair(p); p = cdr(p)) {
    x = multiply_p_pp(sc, x, car(p));
    sc->error_argnum++;
  }
  sc->error_argnum = 0;
  return x;
}

// x times an unboxed integer. loc is the position x had in the call and matters only for a
// non-number.
zv_pointer g_mul_xi(zv_scheme *sc, zv_pointer x, zv_int n, int32_t loc) {
  switch (type(x)) {
  case T_INTEGER: return multiply_if_overflow_to_real_or_big_integer(sc, integer(x), n);
  case T_RATIO: return integer_ratio_multiply_if_overflow_to_real_or_ratio(sc, n, x);
  case T_REAL: return make_real(sc, real(x) * zv_double(n));
  case T_COMPLEX: return make_complex(sc, real_part(x) * zv_double(n), imag_part(x) * zv_double(n));
  default: return method_or_bust_with_type_pi(sc, x, sc->multiply_symbol, x, n, a_number_string, loc);
  }
}

zv_pointer g_mul_xf(zv_scheme *sc, zv_pointer x, zv_double d, int32_t loc) {
  switch (type(x)) {
  case T_INTEGER: return make_real(sc, zv_double(integer(x)) * d);
  // The numerator is multiplied first and there is one division at the end: 3/4 with d = 2.0 is
  // 6.0 / 4.0 = 1.5.
  case T_RATIO: return make_real(sc, (zv_double(numerator(x)) * d) / zv_double(denominator(x)));
  case T_REAL: return make_real(sc, real(x) * d);
  case T_COMPLEX: return make_complex(sc, real_part(x) * d, imag_part(x) * d);
  default: return method_or_bust_with_type_pf(sc, x, sc->multiply_symbol, x, d, a_number_string, loc);
  }
}

zv_pointer multiply_p_pi(zv_scheme *sc, zv_pointer x, zv_int n) { return g_mul_xi(sc, x, n, 1); }

/* ---- multiplication: per-call-site and typed variants ---- */

zv_pointer g_multiply_2(zv_scheme *sc, zv_pointer args) { return multiply_p_pp(sc, car(args), cadr(args)); }

zv_pointer g_mul_2_ff(zv_scheme *sc, zv_pointer args) {
  zv_pointer x = car(args), y = cadr(args);
  if (is_t_real(x) && is_t_real(y)) return make_real(sc, ordered_mul(real(x), real(y)));
  return multiply_p_pp(sc, x, y);
}

zv_pointer g_mul_2_ii(zv_scheme *sc, zv_pointer args) {
  zv_pointer x = car(args), y = cadr(args);
  if (is_t_integer(x) && is_t_integer(y)) return multiply_if_overflow_to_real_or_big_integer(sc, integer(x), integer(y));
  return multiply_p_pp(sc, x, y);
}

zv_pointer g_mul_2_if(zv_scheme *sc, zv_pointer args) {
  zv_pointer x = car(args), y = cadr(args);
  if (is_t_integer(x) && is_t_real(y)) return make_real(sc, real(y) * zv_double(integer(x)));
  return multiply_p_pp(sc, x, y);
}

zv_pointer g_mul_2_fi(zv_scheme *sc, zv_pointer args) {
  zv_pointer x = car(args), y = cadr(args);
  if (is_t_real(x) && is_t_integer(y)) return make_real(sc, real(x) * zv_double(integer(y)));
  return multiply_p_pp(sc, x, y);
}

/* As for +: integers and reals in place, the rest through the kernel. */
zv_pointer g_mul_2_xi(zv_scheme *sc, zv_pointer args) {
  zv_pointer x = car(args), y = cadr(args);
  // With y an integer and x an integer or real, g_mul_xi stays in its two simplest cases and
  // cannot reach its error case.
  if (is_t_integer(y) && (is_t_integer(x) || is_t_real(x))) return g_mul_xi(sc, x, integer(y), 1);
  return multiply_p_pp(sc, x, y);
}

zv_pointer g_mul_2_ix(zv_scheme *sc, zv_pointer args) {
  zv_pointer x = car(args), y = cadr(args);
  // Only two integers are decided here; a real y goes to the kernel. The operands are swapped for
  // g_mul_xi, so the location given is 2.
  if (is_t_integer(x) && is_t_integer(y)) return g_mul_xi(sc, y, integer(x), 2);
  return multiply_p_pp(sc, x, y);
}

zv_pointer g_mul_2_xf(zv_scheme *sc, zv_pointer args) {
  zv_pointer x = car(args), y = cadr(args);
  if (is_t_real(y) && is_t_real(x)) return make_real(sc, ordered_mul(real(x), real(y)));
  return multiply_p_pp(sc, x, y);
}

zv_pointer g_mul_2_fx(zv_scheme *sc, zv_pointer args) {
  zv_pointer x = car(args), y = cadr(args);
  if (is_t_real(x) && is_t_real(y)) return make_real(sc, ordered_mul(real(x), real(y)));
  return multiply_p_pp(sc, x, y);
}

zv_pointer multiply_chooser(zv_scheme *sc, zv_pointer f, int32_t args, zv_pointer expr, bool ops) {
  if (args != 2) return f;
  if (!ops) return sc->multiply_2;
  // The variants must be passed in the parameter order of chooser_check_arg_types, since they all
  // have the same type and a mix-up would compile. (* 2 y) with an unknown y selects mul_2_ix.
  return chooser_check_arg_types(sc, cadr(expr), caddr(expr), sc->multiply_2, sc->mul_2_ff, sc->mul_2_ii,
                                 sc->mul_2_if, sc->mul_2_fi, sc->mul_2_xi, sc->mul_2_ix, sc->mul_2_fx, sc->mul_2_xf);
}

// The result is a plain integer, so there is no real to fall back on. ZV_INT_MAX stands for an
// overflow in either direction, and a caller cannot tell it from a true product of that value.
zv_int multiply_i_ii(zv_int i1, zv_int i2) {
  zv_int r;
  return multiply_overflow(i1, i2, &r) ? ZV_INT_MAX : r;
}

zv_int multiply_i_iii(zv_int i1, zv_int i2, zv_int i3) {
  zv_int r1, r2;
  // r1 is used only if the first product fitted. An overflow there settles the result, whatever i3
  // is.
  if (multiply_overflow(i1, i2, &r1) || multiply_overflow(r1, i3, &r2)) return ZV_INT_MAX;
  return r2;
}

zv_pointer mul_p_dd(zv_scheme *sc, zv_double x1, zv_double x2) { return make_real(sc, x1 * x2); }

/* ---- division ---- */

/* x / (0 or 0.0): the error names the call (caller x y). */
static zv_pointer divide_by_zero(zv_scheme *sc, zv_pointer x, zv_pointer y) {
  return division_by_zero_error(sc, sc->divide_symbol, list_p_pp(sc, x, y));
}

/* ---- complex quotients ----
 * The plain formulas go through 1 / (c^2 + d^2). When an intermediate value
 * of theirs overflows or underflows for finite operands (parts above about
 * 1e154 or below about 1e-154), the quotient is taken by scaled_quotient
 * instead, so that an ordinary result stays ordinary; every other quotient
 * keeps the plain formula to the last bit. */

/* (a + bi) / (c + di), c + di finite and not 0: both operands are scaled by
 * powers of two to parts below 2, divided by Smith's method, and the
 * quotient is scaled back (over- or underflowing only when the result does). */
static void scaled_quotient(zv_double a, zv_double b, zv_double c, zv_double d, zv_double *re, zv_double *im) {
  // Traced for 1/(3+4i): kx is 0 and ky is 2, so c = 0.75 and d = 1. As |c| < |d|, t = 0.75, den =
  // 1.5625, p = 0.48 and q = -0.64. Scaling back by 2^-2 gives 0.12 - 0.16i.
  zv_double xm = fmax(fabs(a), fabs(b));
  // ilogb of 0 is a special value and not an exponent, so a zero numerator is given scale 0. The
  // divisor needs no such test only because callers must not pass 0 for it.
  int kx = (xm == 0.0) ? 0 : ilogb(xm), ky = ilogb(fmax(fabs(c), fabs(d)));
  a = ldexp(a, -kx);
  b = ldexp(b, -kx);
  c = ldexp(c, -ky);
  d = ldexp(d, -ky);
  zv_double p, q;
  // Dividing by the larger part keeps |t| at most 1. The two terms of den then have the same sign,
  // so they cannot cancel and den cannot be 0.
  if (fabs(c) >= fabs(d)) {
    zv_double t = d / c, den = c + d * t;
    p = (a + b * t) / den;
    q = (b - a * t) / den;
  } else {
    zv_double t = c / d, den = c * t + d;
    p = (a * t + b) / den;
    q = (b * t - a) / den;
  }
  *re = ldexp(p, kx - ky);
  *im = ldexp(q, kx - ky);
}

static inline bool all_finite(zv_double a, zv_double b, zv_double c, zv_double d) {
  return isfinite(a) && isfinite(b) && isfinite(c) && isfinite(d);
}

/* n = c^2 + d^2 was formed without overflow or underflow (so it is normal). */
static inline bool clean_norm(zv_double c, zv_double d, zv_double cc, zv_double dd, zv_double n) {
  // Two finite squares can still add up to infinity, for example 1e308 twice, so the sum is tested
  // separately.
  return is_clean_product(cc, c, c) && is_clean_product(dd, d, d) && isfinite(n);
}

/* q / y for a real numerator q and a complex y. */
static zv_pointer complex_divisor(zv_scheme *sc, zv_double q, zv_pointer y) {
  // Multiplies by the conjugate: q*(re - im*i) / (re^2 + im^2). For 10/(3+4i), n is 25, p1 is 30
  // and p2 is -40, which gives 1.2 - 1.6i.
  zv_double re = real_part(y), im = imag_part(y);
  zv_double rr = re * re, ii = im * im, n = rr + ii, r = 1.0 / n;
  zv_double p1 = re * q, p2 = q * (-im);
  bool clean = clean_norm(re, im, rr, ii, n) && is_clean_product(r, 1.0, n) && is_clean_product(p1, re, q) &&
               is_clean_product(p2, q, im);
  // The scaled route is taken only for finite operands, since ilogb and ldexp cannot scale an
  // infinity or NaN into range. For those the plain formula stands and its special values pass
  // through.
  if (!clean && all_finite(q, 0.0, re, im)) {
    zv_double qr, qi;
    scaled_quotient(q, 0.0, re, im, &qr, &qi);
    return make_complex(sc, qr, qi);
  }
  return make_complex(sc, p1 * r, p2 * r);
}

/* x / y for two complex numbers whose parts are not NaN and whose divisor has
 * a finite real part. */
static zv_pointer complex_quotient(zv_scheme *sc, zv_double r1, zv_double i1, zv_double r2, zv_double i2) {
  // The numerator is multiplied by the divisor's conjugate. For (1+2i)/(3+4i), n is 25, the
  // products are 3, 8, 6 and 4, s1 is 11 and s2 is 2, so the quotient is 0.44 + 0.08i.
  zv_double rr = r2 * r2, ii = i2 * i2, n = rr + ii, r = 1.0 / n;
  zv_double p1 = r1 * r2, p2 = i1 * i2, p3 = r2 * i1, p4 = r1 * i2;
  zv_double s1 = p1 + p2, s2 = p3 - p4;
  // Every intermediate value has to pass, including the sums, because products that are fine on
  // their own may overflow when added.
  bool clean = clean_norm(r2, i2, rr, ii, n) && is_clean_product(r, 1.0, n) && is_clean_product(p1, r1, r2) &&
               is_clean_product(p2, i1, i2) && is_clean_product(p3, r2, i1) && is_clean_product(p4, r1, i2) &&
               isfinite(s1) && isfinite(s2);
  if (!clean && all_finite(r1, i1, r2, i2)) {
    zv_double qr, qi;
    scaled_quotient(r1, i1, r2, i2, &qr, &qi);
    return make_complex(sc, qr, qi);
  }
  return make_complex(sc, s1 * r, s2 * r);
}

/* x / y for a complex x and a real y (not 0.0): through 1 / y, or part by
 * part when 1 / y overflows (y subnormal) or underflows (|y| above 2^1022). */
static zv_pointer complex_by_real(zv_scheme *sc, zv_pointer x, zv_double y) {
  zv_double r = 1.0 / y;
  // With y = 1e-310 the reciprocal is infinite, yet a part of 1e-300 divided directly gives about
  // 1e10. An infinite y is kept out of this branch; its reciprocal 0 is the right factor.
  if (isfinite(y) && !is_clean_product(r, 1.0, y)) return make_complex(sc, real_part(x) / y, imag_part(x) / y);
  return make_complex(sc, r * real_part(x), r * imag_part(x));
}

/* The infinity constant whose sign is the product of the two signs. */
static zv_pointer signed_infinity(bool negative) { return negative ? real_minus_infinity : real_infinity; }

// The kernel behind every form of /, with the error layout of add_p_pp. Division by an exact 0 or
// by 0.0 raises an error and does not yield an infinity. Exact operands give exact quotients
// unless a product overflows, and several special real cases return shared constants.
zv_pointer divide_p_pp(zv_scheme *sc, zv_pointer x, zv_pointer y) {
  switch (type(x)) {
  case T_INTEGER:
    switch (type(y)) {
    case T_INTEGER:
      if (integer(y) == 0) return divide_by_zero(sc, x, y);
      if (integer(x) == 1) return invert_p_p(sc, y);
      return make_ratio(sc, integer(x), integer(y));
    case T_RATIO: {
      zv_int p;
      // x / (n/d) is x*d / n: for 3 / (2/5), p is 15 and the result 15/2.
      if (multiply_overflow(integer(x), denominator(y), &p))
        return make_real(sc, (zv_double(denominator(y)) / zv_double(numerator(y))) * zv_double(integer(x)));
      // The divisor's numerator becomes the denominator here and may be negative: 3 / (-2/5)
      // arrives as 15 over -2.
      return make_ratio_with_div_check(sc, sc->divide_symbol, p, numerator(y));
    }
    case T_REAL: {
      zv_double d = real(y);
      // NaN is tested first, as it would pass the other two tests unnoticed. An infinite divisor
      // of either sign gives the same real_zero constant.
      if (isnan(d)) return real_NaN;
      if (isinf(d)) return real_zero;
      if (d == 0.0) return divide_by_zero(sc, x, y);
      return make_real(sc, zv_double(integer(x)) / d);
    }
    case T_COMPLEX: return complex_divisor(sc, zv_double(integer(x)), y);
    default: break;
    }
    break;
  case T_RATIO:
    switch (type(y)) {
    case T_INTEGER: {
      zv_int a = numerator(x), b = denominator(x), n = integer(y), p;
      if (n == 0) return divide_by_zero(sc, x, y);
      if (!multiply_overflow(b, n, &p)) return make_ratio_with_div_check(sc, sc->divide_symbol, a, p);
      /* b × n overflows: with the factor a and n share taken out first, the
       * quotient may still fit (2/b ÷ 2 is 1/b) */
      zv_int g = c_gcd(a, n);
      // With g equal to 1, dividing by it would only repeat the product that has just overflowed.
      // If the reduced product overflows too, the quotient becomes a real.
      if (g != 1 && !multiply_overflow(b, n / g, &p)) return make_ratio_with_div_check(sc, sc->divide_symbol, a / g, p);
      return make_real(sc, zv_double(a) / (zv_double(n) * zv_double(b)));
    }
    case T_RATIO: {
      zv_int a = numerator(x), b = denominator(x), u = numerator(y), v = denominator(y), av, bu;
      // Equal denominators cancel, so a/u needs no products and cannot overflow. Otherwise (2/3) /
      // (4/5) is formed as av = 10 over bu = 12.
      if (b == v) return make_ratio_with_div_check(sc, sc->divide_symbol, a, u);
      if (multiply_overflow(a, v, &av) || multiply_overflow(b, u, &bu))
        return make_real(sc, (zv_double(a) / zv_double(b)) * (zv_double(v) / zv_double(u)));
      return make_ratio_with_div_check(sc, sc->divide_symbol, av, bu);
    }
    case T_REAL:
      if (real(y) == 0.0) return divide_by_zero(sc, x, y);
      return make_real(sc, rational_to_double(x) / real(y));
    case T_COMPLEX: return complex_divisor(sc, rational_to_double(x), y);
    default: break;
    }
    break;
  case T_REAL: {
    zv_double rx = real(x);
    switch (type(y)) {
    case T_INTEGER:
      // The exact zero is tested before the NaN, so even NaN / 0 is an error.
      if (integer(y) == 0) return divide_by_zero(sc, x, y);
      if (isnan(rx)) return real_NaN;
      // The signs are compared as two booleans, and the result is negative only if they differ:
      // minus infinity divided by -2 is plus infinity.
      if (isinf(rx)) return signed_infinity((rx < 0.0) != (integer(y) < 0));
      return make_real(sc, rx / zv_double(integer(y)));
    case T_RATIO:
      if (isnan(rx)) return real_NaN;
      // The sign of a ratio is that of its numerator, so the denominator is not consulted.
      if (isinf(rx)) return signed_infinity((rx < 0.0) != (numerator(y) < 0));
      return make_real(sc, rx * (zv_double(denominator(y)) / zv_double(numerator(y))));
    case T_REAL: {
      zv_double ry = real(y);
      // The order of these tests decides the mixed cases. A NaN divisor gives NaN, a NaN dividend
      // over 0.0 is still an error, and infinity over infinity is NaN while anything finite over
      // infinity is real_zero.
      if (isnan(ry)) return real_NaN;
      if (ry == 0.0) return divide_by_zero(sc, x, y);
      if (isnan(rx)) return real_NaN;
      if (isinf(ry)) return isinf(rx) ? real_NaN : real_zero;
      return make_real(sc, rx / ry);
    }
    case T_COMPLEX:
      // Non-finite input is settled here, apart from an infinite rx over a finite divisor, which
      // goes on to complex_divisor and its plain formula.
      if (isnan(rx) || !isfinite(real_part(y)) || !isfinite(imag_part(y))) return complex_NaN;
      return complex_divisor(sc, rx, y);
    default: break;
    }
    break;
  }
  case T_COMPLEX:
    switch (type(y)) {
    case T_INTEGER: {
      if (integer(y) == 0) return divide_by_zero(sc, x, y);
      zv_double r = 1.0 / zv_double(integer(y));
      return make_complex(sc, real_part(x) * r, imag_part(x) * r);
    }
    case T_RATIO: {
      zv_double r = zv_double(denominator(y)) / zv_double(numerator(y));
      return make_complex(sc, r * real_part(x), r * imag_part(x));
    }
    case T_REAL:
      if (real(y) == 0.0) return divide_by_zero(sc, x, y);
      return complex_by_real(sc, x, real(y));
    case T_COMPLEX: {
      zv_double r1 = real_part(x), i1 = imag_part(x), r2 = real_part(y), i2 = imag_part(y);
      // These tests give complex_quotient the input it expects. Their order is visible in the
      // result: a divisor with an infinite real part and a NaN imaginary part gives complex_NaN,
      // while a finite real part with a NaN beside it gives real_NaN. An infinite imaginary part
      // alone is let through.
      if (isnan(r1) || isnan(i1) || isnan(r2)) return real_NaN;
      if (isinf(r2)) return complex_NaN;
      if (isnan(i2)) return real_NaN;
      return complex_quotient(sc, r1, i1, r2, i2);
    }
    default: break;
    }
    break;
  default:
    return method_or_bust_with_type_pp(sc, x, sc->divide_symbol, x, y, a_number_string, 1);
  }
  return method_or_bust_with_type_and_loc_pp(sc, y, sc->divide_symbol, x, y, a_number_string, 2);
}

// One-argument division, also used by divide_p_pp for an exact 1 over an integer.
zv_pointer invert_p_p(zv_scheme *sc, zv_pointer p) {
  switch (type(p)) {
  case T_INTEGER:
    if (integer(p) == 0) return division_by_zero_error(sc, sc->divide_symbol, list_p_p(sc, p));
    return make_simple_ratio(sc, 1, integer(p));
  // Swapping the parts of a ratio in lowest terms leaves it in lowest terms, so no common factor
  // has to be looked for.
  case T_RATIO: return make_simple_ratio(sc, denominator(p), numerator(p));
  case T_REAL:
    if (real(p) == 0.0) return division_by_zero_error(sc, sc->divide_symbol, list_p_p(sc, p));
    return make_real(sc, 1.0 / real(p));
  case T_COMPLEX: {
    zv_double re = real_part(p), im = imag_part(p), rr = re * re, ii = im * im, n = rr + ii;
    // With a numerator of 1 the squares and their sum are the only intermediate values that can go
    // wrong, so clean_norm alone decides between the two routes.
    if (isfinite(re) && isfinite(im) && !clean_norm(re, im, rr, ii, n)) {
      zv_double qr, qi;
      scaled_quotient(1.0, 0.0, re, im, &qr, &qi);
      return make_complex(sc, qr, qi);
    }
    // Each part is divided by n directly and no reciprocal of n is formed: 3+4i gives 3/25 = 0.12
    // and -4/25 = -0.16.
    return make_complex(sc, re / n, (-im) / n);
  }
  default:
    /* (/ x) of a non-number: g_divide's error, or its method */
    return method_or_bust_with_type_one_arg_p(sc, p, sc->divide_symbol, a_number_string);
  }
}

// Needs at least one argument. One number is inverted; more are divided from the left, so (/ 12 3
// 2) goes 4, then 2. The step counter works as in g_add.
zv_pointer g_divide(zv_scheme *sc, zv_pointer args) {
  zv_pointer x = car(args), p = cdr(args);
  if (is_null(p)) {
    if (is_number(x)) return invert_p_p(sc, x);
    return method_or_bust_with_type_one_arg_p(sc, x, sc->divide_symbol, a_number_string);
  }
  sc->error_argnum = 0;
  for (; is_pair(p); p = cdr(p)) {
    x = divide_p_pp(sc, x, car(p));
    sc->error_argnum++;
  }
  sc->error_argnum = 0;
  return x;
}

/* ---- division: per-call-site and typed variants ---- */

/* A non-number goes to / itself, whose one-argument error names no position. */
zv_pointer g_invert_1(zv_scheme *sc, zv_pointer args) {
  return is_number(car(args)) ? invert_p_p(sc, car(args)) : g_divide(sc, args);
}
zv_pointer g_divide_2(zv_scheme *sc, zv_pointer args) { return divide_p_pp(sc, car(args), cadr(args)); }

/* (/ 1.0 p) */
zv_pointer g_invert_x(zv_scheme *sc, zv_pointer args) {
  zv_pointer p = cadr(args);
  // The first argument is taken to be 1.0 without a look. Anything but a real divisor goes to the
  // general built-in with the whole list, so the 1.0 still takes part there.
  if (!is_t_real(p)) return g_divide(sc, args);
  zv_double d = real(p);
  if (d == 0.0) return division_by_zero_error(sc, sc->divide_symbol, args);
  if (isnan(d)) return real_NaN;
  return make_real(sc, 1.0 / d);
}

/* (/ x 2) */
zv_pointer g_divide_by_2(zv_scheme *sc, zv_pointer args) {
  zv_pointer x = car(args);
  switch (type(x)) {
  case T_INTEGER: {
    zv_int n = integer(x);
    // An even integer halves exactly and cannot overflow, not even the most negative one. An odd
    // one over 2 is already in lowest terms, so 7 gives 7/2 directly.
    if ((n & 1) == 0) return make_integer(sc, n / 2);
    return make_simple_ratio(sc, n, 2);
  }
  case T_RATIO: {
    zv_int a = numerator(x), b = denominator(x);
    // Below 2^62 the doubled denominator still fits. make_ratio is needed because the numerator
    // may be even: half of 4/3 is 4/6, reduced to 2/3.
    if (b < (zv_int(1) << 62)) return make_ratio(sc, a, 2 * b);
    // When doubling b would overflow, halving an even numerator gives the same value exactly. With
    // an odd numerator neither way fits, and the result becomes a real.
    if ((a & 1) == 0) return make_ratio(sc, a / 2, b);
    return make_real(sc, (zv_double(a) * 0.5) / zv_double(b));
  }
  case T_REAL:
    /* a NaN gives the NaN constant, as (/ x 2) gives it on every other path */
    if (isnan(real(x))) return real_NaN;
    return make_real(sc, real(x) * 0.5);
  case T_COMPLEX: return make_complex(sc, real_part(x) * 0.5, imag_part(x) * 0.5);
  default: return method_or_bust_with_type_pp(sc, x, sc->divide_symbol, x, int_two, a_number_string, 1);
  }
}

// Chooses a division variant. One argument always gets invert_1, while two arguments get a special
// form only if ops allows the expression to be examined; every other call keeps f.
zv_pointer divide_chooser(zv_scheme *sc, zv_pointer f, int32_t args, zv_pointer expr, bool ops) {
  if (args == 1) return sc->invert_1;
  if (args == 2 && ops) {
    zv_pointer a1 = cadr(expr), a2 = caddr(expr);
    // Only a real 1.0 qualifies, not the integer 1. It is tested before the divisor, so (/ 1.0 2)
    // takes invert_x, which passes it on to g_divide.
    if (is_t_real(a1) && real(a1) == 1.0) return sc->invert_x;
    if (is_t_integer(a2) && integer(a2) == 2) return sc->divide_by_2;
    return sc->divide_2;
  }
  return f;
}

zv_double divide_d_7d(zv_scheme *sc, zv_double x) {
  // The function returns a plain double, so whatever division_by_zero_error returns cannot be
  // handed on. The error shows the shared real_zero, since there is no cell for x.
  if (x == 0.0) division_by_zero_error(sc, sc->divide_symbol, list_p_p(sc, real_zero));
  return 1.0 / x;
}

zv_double divide_d_7dd(zv_scheme *sc, zv_double x1, zv_double x2) {
  if (x2 == 0.0) division_by_zero_error(sc, sc->divide_symbol, list_p_p(sc, real_zero));
  return x1 / x2;
}

zv_pointer divide_p_ii(zv_scheme *sc, zv_int x, zv_int y) {
  // The zero divisor must be caught before make_ratio is called. The arguments are plain integers
  // here, so x is wrapped to appear in the error's argument list.
  if (y == 0) return division_by_zero_error(sc, sc->divide_symbol, set_plist_2(sc, wrap_integer(sc, x), int_zero));
  return make_ratio(sc, x, y);
}

zv_pointer divide_p_i(zv_scheme *sc, zv_int x) {
  // The implied numerator is written out, so the error shows the arguments 1 and 0 although the
  // caller passed only x.
  if (x == 0) return division_by_zero_error(sc, sc->divide_symbol, set_plist_2(sc, int_one, int_zero));
  return make_ratio(sc, 1, x);
}
