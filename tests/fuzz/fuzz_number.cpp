/* Fuzz target `number`: the bytes after the first as numeric text, read by
 * string->number in the radix that the first byte picks (2 to 16). A number
 * read is written by number->string in every radix; integers and ratios must
 * read back as the same value in the radix they were written in, and reals
 * and complex numbers written in radix 10 as exactly the same value (the
 * writer gives the shortest text that reads back, the reader rounds
 * correctly). */
#include "harness.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>

namespace {

zv_scheme *sc;
zv_pointer to_number, to_string;

zv_pointer call2(zv_pointer f, zv_pointer a, zv_int radix) {
  return zv_call(sc, f, zv_list(sc, 2, a, zv_make_integer(sc, radix)));
}

/* The same double, the sign of a zero included; any NaN matches any NaN. */
bool same(double a, double b) {
  if (isnan(a) || isnan(b)) return isnan(a) && isnan(b);
  return a == b && signbit(a) == signbit(b);
}

[[noreturn]] void mismatch(zv_pointer x, zv_pointer text, zv_int radix, zv_pointer back) {
  char *a = zv_object_to_c_string(sc, x), *t = zv_object_to_c_string(sc, text), *b = zv_object_to_c_string(sc, back);
  fprintf(stderr, "number round trip in radix %lld: %s -> %s -> %s\n", (long long)radix, a, t, b);
  abort();
}

void check_round_trip(zv_pointer x, zv_int radix) {
  zv_pointer text = call2(to_string, x, radix);
  if (!zv_is_string(text)) mismatch(x, text, radix, text);
  zv_int loc = zv_gc_protect(sc, text);
  zv_pointer back = call2(to_number, text, radix);
  if (zv_is_rational(x)) {
    if (!zv_is_eqv(sc, x, back)) mismatch(x, text, radix, back);
  } else if (radix == 10) {
    if (!zv_is_number(back) || !same(zv_real_part(x), zv_real_part(back)) ||
        !same(zv_imag_part(x), zv_imag_part(back)))
      mismatch(x, text, radix, back);
  }
  zv_gc_unprotect_at(sc, loc);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  sc = fuzz_shared_scheme(2000);
  to_number = zv_name_to_value(sc, "string->number");
  to_string = zv_name_to_value(sc, "number->string");
  fuzz_start_budget(sc, 100000);
  zv_int radix = 2 + data[0] % 15;
  zv_pointer text = zv_make_string_with_length(sc, (const char *)data + 1, zv_int(size - 1));
  zv_int loc = zv_gc_protect(sc, text);
  zv_pointer x = call2(to_number, text, radix);
  if (zv_is_number(x)) {
    zv_gc_protect_via_location(sc, x, loc);
    if (radix == 10) zv_call(sc, to_number, zv_list(sc, 1, text));
    for (zv_int r = 2; r <= 16; r++) check_round_trip(x, r);
  }
  zv_gc_unprotect_at(sc, loc);
  fuzz_stop_budget();
  return 0;
}
