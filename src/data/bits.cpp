/* Bitwise operations on the 64-bit two's-complement value of integers:
 * logior, logxor, logand, lognot, logbit? and ash, with their typed
 * variants. Every result is again a 64-bit integer. */
#include "data/arith.h"

#include "core/error.h"
#include "core/lets.h"
#include "core/scratch.h"
#include "core/symbols.h"
#include "data/lists.h"
#include "data/numbers.h"
#include "data/strings.h"

/* ---- logior, logxor, logand ---- */

/* One fold per operation. A non-integer goes to its method with the rest
 * of the list from that argument, preceded by the accumulator unless it
 * still holds its start value (the arguments folded so far are not passed
 * again). */
template <zv_int start, zv_int (*combine)(zv_int, zv_int)>
static zv_pointer fold_bits(zv_scheme *sc, zv_pointer args, zv_pointer sym) {
  zv_int acc = start;
  for (zv_pointer p = args; is_pair(p); p = cdr(p)) {
    zv_pointer x = car(p);
    if (!is_t_integer(x)) {
      zv_pointer margs = (acc == start) ? p : set_ulist_1(sc, make_integer(sc, acc), p);
      return method_or_bust(sc, x, sym, margs, T_INTEGER, position_of(p, args));
    }
    acc = combine(acc, integer(x));
  }
  return make_integer(sc, acc);
}

zv_pointer g_logior(zv_scheme *sc, zv_pointer args) { return fold_bits<0, logior_i_ii>(sc, args, sc->logior_symbol); }
zv_pointer g_logxor(zv_scheme *sc, zv_pointer args) { return fold_bits<0, logxor_i_ii>(sc, args, sc->logxor_symbol); }
zv_pointer g_logand(zv_scheme *sc, zv_pointer args) { return fold_bits<-1, logand_i_ii>(sc, args, sc->logand_symbol); }

zv_pointer g_lognot(zv_scheme *sc, zv_pointer args) {
  zv_pointer x = car(args);
  if (is_t_integer(x)) return make_integer(sc, ~integer(x));
  return method_or_bust_one_arg(sc, x, sc->lognot_symbol, args, T_INTEGER);
}

/* ---- logbit? ---- */

/* Positions 63 and up read as the sign bit. */
bool logbit_b_7ii(zv_scheme *sc, zv_int n, zv_int index) {
  if (index < 0) {
    out_of_range_error_prepackaged(sc, symbol_name_cell(sc->logbit_symbol), int_two, wrap_integer(sc, index),
                                   its_negative_string);
    return false;
  }
  if (index >= 63) return n < 0;
  return ((uint64_t(n) >> index) & 1) != 0;
}

bool logbit_b_7pp(zv_scheme *sc, zv_pointer n, zv_pointer index) {
  if (!is_t_integer(n))
    return method_or_bust(sc, n, sc->logbit_symbol, set_plist_2(sc, n, index), T_INTEGER, 1) != sc->F;
  if (!is_t_integer(index))
    return method_or_bust(sc, index, sc->logbit_symbol, set_plist_2(sc, n, index), T_INTEGER, 2) != sc->F;
  return logbit_b_7ii(sc, integer(n), integer(index));
}

zv_pointer g_logbit(zv_scheme *sc, zv_pointer args) {
  zv_pointer n = car(args), index = cadr(args);
  if (!is_t_integer(n)) return method_or_bust(sc, n, sc->logbit_symbol, args, T_INTEGER, 1);
  if (!is_t_integer(index)) return method_or_bust(sc, index, sc->logbit_symbol, args, T_INTEGER, 2);
  return logbit_b_7ii(sc, integer(n), integer(index)) ? sc->T : sc->F;
}

/* ---- ash ---- */

/* Left shifts keep the low 64 bits, for positive and negative values alike
 * (bits shifted past the sign are lost); right shifts round toward minus
 * infinity. */
zv_int c_ash(zv_scheme *sc, zv_int n, zv_int k) {
  if (n == 0) return 0;
  if (k >= 63) {
    if (n == -1 && k == 63) return ZV_INT_MIN;
    out_of_range_error_prepackaged(sc, symbol_name_cell(sc->ash_symbol), int_two, wrap_integer(sc, k),
                                   its_too_large_string);
    return 0;
  }
  if (k <= -64) return (n < 0) ? -1 : 0;
  if (k < 0) return n >> -k;
  return zv_int(uint64_t(n) << k);
}

zv_int ash_i_7ii(zv_scheme *sc, zv_int n, zv_int k) { return c_ash(sc, n, k); }

zv_pointer g_ash(zv_scheme *sc, zv_pointer args) {
  zv_pointer n = car(args), k = cadr(args);
  if (!is_t_integer(n)) return method_or_bust(sc, n, sc->ash_symbol, args, T_INTEGER, 1);
  if (!is_t_integer(k)) return method_or_bust(sc, k, sc->ash_symbol, args, T_INTEGER, 2);
  return make_integer(sc, c_ash(sc, integer(n), integer(k)));
}
