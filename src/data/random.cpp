/* Random numbers: random-state cells and their 32-bit multiply-with-carry
 * generator, random over the four number kinds, random-state and
 * random-state->list, and the C interface to the same generator. */
#include "data/arith.h"

#include <math.h>

#include "core/error.h"
#include "core/heap.h"
#include "core/lets.h"
#include "core/scratch.h"
#include "core/symbols.h"
#include "data/lists.h"
#include "data/numbers.h"
#include "data/strings.h"

/* ---- states and the generator ---- */

zv_pointer make_random_state(zv_scheme *sc, uint64_t seed, uint64_t carry) {
  zv_pointer p = new_cell(sc, T_RANDOM_STATE);
  p->object.rng.seed = seed;
  p->object.rng.carry = carry;
  return p;
}

/* t = seed * multiplier + carry in wrapping 64-bit arithmetic; the low 32
 * bits become the seed and the draw, the high 32 bits the carry. */
zv_double next_random(zv_pointer r) {
  uint64_t t = r->object.rng.seed * RANDOM_MULTIPLIER + r->object.rng.carry;
  r->object.rng.seed = t & 0xffffffffULL;
  r->object.rng.carry = t >> 32;
  return zv_double(uint32_t(t)) / RANDOM_DIVISOR;
}

/* (random-state seed (carry plausible-default)) */
static zv_pointer random_state(zv_scheme *sc, zv_pointer args) {
  zv_pointer seed = car(args);
  if (!is_t_integer(seed)) return method_or_bust(sc, seed, sc->random_state_symbol, args, T_INTEGER, 1);
  if (integer(seed) < 0)
    return out_of_range_error_prepackaged(sc, symbol_name_cell(sc->random_state_symbol), int_one, seed,
                                          its_negative_string);
  if (is_null(cdr(args))) return make_random_state(sc, uint64_t(integer(seed)), DEFAULT_RANDOM_CARRY);
  zv_pointer carry = cadr(args);
  if (!is_t_integer(carry)) return method_or_bust(sc, carry, sc->random_state_symbol, args, T_INTEGER, 2);
  if (integer(carry) < 0)
    return out_of_range_error_prepackaged(sc, symbol_name_cell(sc->random_state_symbol), int_two, carry,
                                          its_negative_string);
  return make_random_state(sc, uint64_t(integer(seed)), uint64_t(integer(carry)));
}

/* (random-state->list (r default)): (seed carry), which random-state turns
 * back into a state that continues the same sequence. */
static zv_pointer random_state_to_list(zv_scheme *sc, zv_pointer args) {
  zv_pointer r = is_null(args) ? sc->default_rng : car(args);
  if (!is_random_state(r))
    return method_or_bust_with_type(sc, r, sc->random_state_to_list_symbol, args, a_random_state_object_string, 1);
  /* Fresh cells stay reachable among the collector's recent allocations. */
  zv_pointer carry = make_integer(sc, zv_int(random_carry(r)));
  return list_p_pp(sc, make_integer(sc, zv_int(random_seed(r))), carry);
}

extern "C" {

zv_double zv_random(zv_scheme *sc, zv_pointer state) { return next_random(state ? state : sc->default_rng); }

bool zv_is_random_state(zv_pointer p) { return is_random_state(p); }

void zv_set_default_random_state(zv_scheme *sc, zv_int seed, zv_int carry) {
  sc->default_rng = make_random_state(sc, uint64_t(seed), uint64_t(carry));
}

zv_pointer zv_random_state(zv_scheme *sc, zv_pointer args) {
  return guard_entry(sc, [=] { return random_state(sc, args); });
}

zv_pointer zv_random_state_to_list(zv_scheme *sc, zv_pointer args) {
  return guard_entry(sc, [=] { return random_state_to_list(sc, args); });
}

} /* extern "C" */

zv_pointer g_is_random_state(zv_scheme *sc, zv_pointer args) {
  zv_pointer p = car(args);
  if (is_random_state(p)) return sc->T;
  if (has_active_methods(sc, p)) return apply_boolean_method(sc, p, sc->is_random_state_symbol);
  return sc->F;
}

/* ---- random ---- */

/* The value that (random n) yields for the draw r: n * r truncated. The
 * product is smaller in magnitude than n, so the conversion is exact-range. */
static inline zv_int random_integer(zv_int n, zv_double r) { return zv_int(zv_double(n) * r); }

/* A ratio between 0 and p/q. Very small ratios keep (or grow) the
 * denominator; the others are rationalized from the scaled double. */
static zv_pointer random_ratio(zv_scheme *sc, zv_pointer num, zv_pointer state) {
  zv_int p = numerator(num), q = denominator(num);
  zv_double x = zv_double(p) / zv_double(q);
  if (x > -1e-10 && x < 1e-10) {
    if (p <= -11) return make_ratio(sc, -zv_int(floor(zv_double(-p) * next_random(state))), q);
    if (p >= 11) return make_ratio(sc, zv_int(floor(zv_double(p) * next_random(state))), q);
    zv_int m = ZV_INT_MAX - q;
    if (m <= 99) return make_ratio(sc, p, q);
    zv_int grow = zv_int(floor(zv_double(m) * next_random(state))), den;
    if (add_overflow(q, grow, &den)) den = ZV_INT_MAX;
    return make_ratio_with_div_check(sc, sc->random_symbol, p, den);
  }
  zv_double err = (x > -1e-6 && x < 1e-6) ? 1e-18 : 1e-12;
  zv_int n = 0, d = 1;
  c_rationalize(x * next_random(state), err, &n, &d);
  return make_ratio_with_div_check(sc, sc->random_symbol, n, d);
}

zv_pointer g_random(zv_scheme *sc, zv_pointer args) {
  zv_pointer num = car(args), state;
  if (is_pair(cdr(args))) {
    state = cadr(args);
    if (!is_random_state(state))
      return method_or_bust_with_type(sc, state, sc->random_symbol, args, a_random_state_object_string, 2);
  } else
    state = sc->default_rng;
  switch (type(num)) {
  case T_INTEGER: return make_integer(sc, random_integer(integer(num), next_random(state)));
  case T_REAL: return make_real(sc, real(num) * next_random(state));
  case T_RATIO: return random_ratio(sc, num, state);
  case T_COMPLEX: {
    zv_double r1 = next_random(state);
    zv_double r2 = next_random(state);
    return make_complex(sc, real_part(num) * r1, imag_part(num) * r2);
  }
  default: return method_or_bust_with_type(sc, num, sc->random_symbol, args, a_number_string, 1);
  }
}

zv_int random_i_7i(zv_scheme *sc, zv_int i) { return random_integer(i, next_random(sc->default_rng)); }
zv_double random_d_7d(zv_scheme *sc, zv_double x) { return x * next_random(sc->default_rng); }

zv_pointer random_p_p(zv_scheme *sc, zv_pointer num) {
  if (is_t_integer(num)) return make_integer(sc, random_i_7i(sc, integer(num)));
  if (is_t_real(num)) return make_real(sc, random_d_7d(sc, real(num)));
  return g_random(sc, set_plist_1(sc, num));
}

/* ---- per-call-site variants ---- */

zv_pointer g_random_i(zv_scheme *sc, zv_pointer args) {
  zv_pointer num = car(args);
  if (!is_t_integer(num)) return g_random(sc, args);
  return make_integer(sc, random_i_7i(sc, integer(num)));
}

zv_pointer g_random_f(zv_scheme *sc, zv_pointer args) {
  zv_pointer num = car(args);
  if (!is_t_real(num)) return g_random(sc, args);
  return make_real(sc, random_d_7d(sc, real(num)));
}

zv_pointer g_random_1(zv_scheme *sc, zv_pointer args) {
  zv_pointer num = car(args);
  if (is_t_integer(num)) return make_integer(sc, random_i_7i(sc, integer(num)));
  if (is_t_real(num)) return make_real(sc, random_d_7d(sc, real(num)));
  return g_random(sc, args);
}

zv_pointer random_chooser(zv_scheme *sc, zv_pointer f, int32_t args, zv_pointer expr, bool ops) {
  if (args != 1 || !ops) return f;
  zv_pointer a = cadr(expr);
  if (is_t_integer(a)) return sc->random_i;
  if (is_t_real(a)) return sc->random_f;
  return sc->random_1;
}
